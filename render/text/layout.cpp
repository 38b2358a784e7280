/*
 * Lays out a text in one font and format, measures it, fits it to a box and hands its lines to a
 * drawing surface. TextBlockLayout holds the text, splits it into paragraph ranges and picks one
 * of three layouts: one run, one run per paragraph, or wrapped lines that can mix fallback fonts.
 * A layout shapes its glyphs on demand and keeps them until it is reset, so a change of text,
 * font, size or width ratio has to go through the TextBlockLayout methods, which reset it. The
 * wrapped layout also needs its lines broken for a width before they are drawn or asked for by
 * number. Orientation-dependent extents and drawing are left to the owner's dispatcher.
 */
#include "render/text/layout.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/format.h"
#include "engine/model/report/textoptions.h"
#include "engine/model/values/values.h"
#include "render/text/glyphgraphics.h"
#include "render/text/shaper.h"

using marvane::CmvFont;

namespace vexil {

namespace {

// Stands for "no width limit" in Layout. It is finite, so subtracting a first-line offset from it
// or comparing it with width_ still works.
constexpr double kUnlimited = 9e20;

// One object is shared by all layouts made without a format, so a value written into it would show
// up in each of them.
CVXTextFormat& DefaultFormat() {
    static CVXTextFormat format;  // constructed in its reset state, never changed
    return format;
}

// Sets flag 1 for orientations 0, 22, 25 and 58 and clears it for the rest, such as 5, 9 and 54.
// The simple and multi layouts store the result in their runs.
uint8_t RunFlagsOf(int orientation) {
    return (orientation == 0 || orientation == 22 || orientation == 25 || orientation == 58) ? 1
                                                                                           : 0;
}

bool Finite(double v) {
    return std::isfinite(v);
}

// A character mapped to glyph 0, the missing-glyph entry of a font, counts as absent, which is
// what sends it to a fallback face.
bool HasGlyph(hb_font_t* font, uint32_t codePoint) {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(font, codePoint, &glyph) && glyph != 0;
}

double ItalicOverhang(const CmvFont* f) {
    return f ? f->GetItalicOverhang() : 0.0;
}

}  // namespace

// Scales the face's largest advance from design units to the font size: 2048 units in a face of
// 2048 units per em at size 12 give 12. A font without a face gives 0.
double FaceMaxAdvance(const CmvFont& font) {
    const marvane::FontFace* face = font.GetFontFace();
    return face ? face->ftFace()->max_advance_width * font.size / face->unitsPerEm() : 0.0;
}

marvane::FontFace* FindFallbackFace(marvane::FontCache& pool, uint32_t codePoint, bool bold,
                                    bool italic) {
    const marvane::FontCache::FallbackFaces& list =
        pool.GetFallbackFaces((bold ? 1 : 0) + (italic ? 2 : 0));
    // The shaper font's character map answers without the face lock; a face the shaper cannot
    // read answers through FreeType, as the pool's own look-up does.
    auto has = [codePoint](marvane::FontFace& face) {
        try {
            return HasGlyph(GetShaperFont(face), codePoint);
        } catch (const marvane::CmvException&) {
            return face.HasGlyph(codePoint);
        }
    };
    for (marvane::FontFace* face : list.faces)
        if (has(*face)) return face;
    if (list.defaultFace && has(*list.defaultFace)) return list.defaultFace;
    // Neither: the faces that stand in whatever the UI language (the default font follows it).
    for (marvane::FontFace* face : pool.GetStandInFaces((bold ? 1 : 0) + (italic ? 2 : 0)))
        if (has(*face)) return face;
    return nullptr;
}

CtlLayoutBase::~CtlLayoutBase() = default;
CtlLayoutComplex::~CtlLayoutComplex() = default;

// ---- Simple -----------------------------------------------------------------------------------

void CtlLayoutSimple::Shape() {
    run_ = CtlGlyphRun();
    const std::u16string_view text = owner_->text();
    if (!text.empty()) {
        CtlRunShaper shaper(owner_->format(), owner_->font(), -1);
        const int n = static_cast<int>(text.size());
        // Character positions count from 0 here because the run covers the whole text; the multi
        // layout passes each paragraph's start instead, so that its positions also refer to the
        // whole text.
        shaper.Shape(text.data(), n, 0, n, 0, false);
        run_.glyphs = shaper.TakeResult();
    }
    run_.flags = RunFlagsOf(owner_->orientation());
    // Set last, so an exception from the shaper does not mark the run as done.
    shaped_ = true;
}

void CtlLayoutSimple::Reset() {
    run_ = CtlGlyphRun();
    shaped_ = false;
}

double CtlLayoutSimple::GetHeight() {
    EnsureShaped();
    return owner_->dispatcher()->SimpleHeight();
}

double CtlLayoutSimple::GetWidth() {
    EnsureShaped();
    return owner_->dispatcher()->SimpleWidth();
}

// The Simple walk of FitLength over one run.
static int WalkFit(const CtlGlyphRun& run, double width, double spacing, int wholeLength) {
    // Finds the first glyph that starts beyond the width and returns the character of the glyph
    // before it, since that one straddles the limit. With starts 0, 10, 20, 30, no spacing and
    // width 25, the glyph at 30 is the first beyond, so the answer is the character of the glyph
    // at 20: what lies before it fits. A limit passed already at the first glyph gives that
    // glyph's own character.
    const int n = run.GetGlyphCount();
    for (int i = 0; i < n; ++i) {
        const double pos = run.glyphs[i].x + i * spacing;
        if (pos > width) return i > 0 ? run.glyphs[i - 1].character : run.glyphs[0].character;
    }
    return wholeLength;
}

int CtlLayoutSimple::FitLength(double width, double height) {
    EnsureShaped();
    const int length = static_cast<int>(owner_->text().size());
    // A box lower than the face height holds nothing. The full width is tested before the walk
    // because the walk looks only at where glyphs start, not at where the last one ends.
    if (height < FaceHeight(*owner_->font())) return 0;
    if (width >= GetLineWidth(0)) return length;
    return WalkFit(run_, width, owner_->format()->CharacterSpacing, length);
}

double CtlLayoutSimple::GetLineWidth(int) {
    EnsureShaped();
    if (run_.glyphs.empty()) return 0;
    double w = run_.GetWidth();
    const double spacing = owner_->format()->CharacterSpacing;
    // Spacing goes between glyphs, not after the last: a gap count of 4 and a spacing of 2 add 6.
    // The italic overhang is then added once for the whole line.
    if (spacing != 0) w += (run_.GetGapCount() - 1) * spacing;
    return w + ItalicOverhang(owner_->font());
}

int CtlLayoutSimple::GetLineCharCount(int) {
    EnsureShaped();
    return run_.GetGlyphCount();
}

// The line number is ignored because there is only one line, and the result is not null even for
// an empty text.
const CtlGlyphRun* CtlLayoutSimple::GetLineRun(int) {
    EnsureShaped();
    return &run_;
}

const char16_t* CtlLayoutSimple::GetLineText(int, int& length) {
    length = static_cast<int>(owner_->text().size());
    return owner_->text().data();
}

void CtlLayoutSimple::ForEachRun(CtlRunCallback callback, void* user) {
    EnsureShaped();
    // The run argument is null here, so the callback has to get at the glyphs through the layout
    // it is given; only the complex layout passes its runs one by one.
    callback(user, *owner_, nullptr);
}

void CtlLayoutSimple::Draw(ItlGraphicsBase& g, const double rect[4]) {
    EnsureShaped();
    owner_->dispatcher()->DrawSimple(g, rect);
}

// Works out the size and ratio by arithmetic from one measurement, without shaping again. On entry
// size and ratio must hold the values the run was shaped with, because the results are scaled from
// them. "Along" is the direction of the line and "across" the one at right angles to it.
void CtlLayoutSimple::FitToBox(double& size, double& ratio, double width, double height) {
    EnsureShaped();
    const bool horizontal = owner_->IsHorizontal();
    const double extentW = GetWidth(), extentH = GetHeight();
    double across = horizontal ? extentH : extentW;
    double acrossLimit = horizontal ? height : width;
    double along = horizontal ? extentW : extentH;
    double alongLimit = horizontal ? width : height;
    const double spacing = owner_->format()->CharacterSpacing;
    const double minRatio = GetShrinkFontMinWidthRatio();
    const int o = owner_->orientation();
    // For these orientations the roles are swapped: too much extent across the line comes off the
    // width ratio, and too much along it comes off the size. The other orientations do the reverse
    // below.
    if (o == 5 || o == 9 || o == 54) {
        if (across > acrossLimit && across > 0) ratio = (acrossLimit * ratio / across) / 1.168;
        // Character spacing does not shrink with the font, so it is taken off both sides before
        // they are compared. An extent of 120 with 20 of spacing in a limit of 70 gives v = 50 /
        // 100 = 0.5; the factor 1.168 cancels out.
        const double s = run_.GetGlyphCount() * spacing;
        const double limit = (alongLimit - s) / 1.168;
        const double extent = (along - s) / 1.168;
        if (limit < extent && extent > 0) {
            const double v = limit / extent;
            size = v * size;
            // The smaller size already narrows the glyphs by v, so the ratio is raised by the same
            // factor to keep their width across the line.
            if (v > 0) ratio = ratio / v;
        }
        // Below the smallest ratio the rest of the narrowing moves into the size, keeping size
        // times ratio the same: size 12 at ratio 0.3 with a minimum of 0.6 becomes size 6 at ratio
        // 0.6. The cap at 1 is needed because the division by v can push the ratio above it.
        if (ratio < minRatio) {
            size = ratio * size / minRatio;
            ratio = minRatio;
        } else if (ratio > 1) {
            ratio = 1;
        }
        return;
    }
    // A smaller size also shortens the line, so the extent along it is scaled by the same factor
    // before the ratio is worked out. Otherwise the text would be narrowed twice.
    if (across > acrossLimit && across > 0) {
        const double f = acrossLimit / across;
        size *= f;
        along *= f;
    }
    const double s = (run_.GetGapCount() - 1) * spacing;
    // Only the glyphs can be narrowed, not the spacing: an extent of 110 with 10 of spacing in a
    // limit of 60 turns ratio 1 into 50 / 100 = 0.5.
    if (along - s > alongLimit - s && along - s > 0) ratio = (alongLimit - s) * ratio / (along - s);
    if (ratio < minRatio) {
        size = ratio * size / minRatio;
        ratio = minRatio;
    }
}

// ---- Multi ------------------------------------------------------------------------------------

void CtlLayoutMulti::EnsureShaped() {
    // A non-null rows_ is the mark that the paragraphs are shaped. The rows are therefore built in
    // a local array and moved in at the end; after an exception rows_ is still null and the next
    // call starts over.
    if (rows_) return;
    const auto& ranges = owner_->ranges();
    auto rows = std::make_unique<CtlGlyphRun[]>(ranges.size());
    const std::u16string_view text = owner_->text();
    const uint8_t flags = RunFlagsOf(owner_->orientation());
    CtlRunShaper shaper(owner_->format(), owner_->font(), -1);
    for (size_t i = 0; i < ranges.size(); ++i) {
        rows[i].flags = flags;
        const int count = ranges[i].end - ranges[i].start;
        // An empty paragraph keeps a row without glyphs, so row numbers and paragraph numbers stay
        // the same.
        if (count <= 0) continue;
        shaper.Shape(text.data() + ranges[i].start, count, 0, count, ranges[i].start, false);
        rows[i].glyphs = shaper.TakeResult();
    }
    rows_ = std::move(rows);
}

double CtlLayoutMulti::GetHeight() {
    EnsureShaped();
    return owner_->dispatcher()->MultiHeight();
}

double CtlLayoutMulti::GetWidth() {
    EnsureShaped();
    return owner_->dispatcher()->MultiWidth();
}

int CtlLayoutMulti::GetLineCount() {
    return static_cast<int>(owner_->ranges().size());
}

// Null for a line outside the text, unlike the simple layout. The pointer goes into rows_ and is
// good only until the rows are dropped.
const CtlGlyphRun* CtlLayoutMulti::GetLineRun(int line) {
    EnsureShaped();
    if (line < 0 || line >= GetLineCount()) return nullptr;
    return &rows_[line];
}

int CtlLayoutMulti::GetLineCharCount(int line) {
    const CtlGlyphRun* run = GetLineRun(line);
    return run ? run->GetGlyphCount() : 0;
}

// The result points into the owner's text and is not terminated at the end of the line, so callers
// must use the length.
const char16_t* CtlLayoutMulti::GetLineText(int line, int& length) {
    const auto& ranges = owner_->ranges();
    if (line < 0 || line >= static_cast<int>(ranges.size())) {
        length = 0;
        return nullptr;
    }
    length = ranges[line].end - ranges[line].start;
    return owner_->text().data() + ranges[line].start;
}

double CtlLayoutMulti::GetLineWidth(int line) {
    const CtlGlyphRun* run = GetLineRun(line);
    if (!run || run->glyphs.empty()) return 0;
    double w = run->GetWidth();
    const double spacing = owner_->format()->CharacterSpacing;
    if (spacing != 0) w += (run->GetGapCount() - 1) * spacing;
    return w + ItalicOverhang(owner_->font());
}

// Walks the paragraphs from the top and stops at the first that is too low or too wide. With a
// line height of 10, no spacing and height 25, the first two rows end at 10 and 20, the third
// would end at 30, beyond 25 + 1, and the answer is the end of the second.
int CtlLayoutMulti::FitLength(double width, double height) {
    EnsureShaped();
    const CVXTextFormat* f = owner_->format();
    const double lh = owner_->font()->GetLineHeight();
    const double step = lh + std::max(f->LineSpacing, f->ParagraphSpacing);
    const int n = GetLineCount();
    double top = 0;
    int previousEnd = 0;
    for (int i = 0; i < n; ++i, top += step) {
        const CtlGlyphRun& row = rows_[i];
        // The loop still adds the step on continue, so an empty paragraph takes up a line but
        // cannot itself end the walk.
        if (row.glyphs.empty()) continue;
        if (top + lh > height + 1) return previousEnd;
        if (GetLineWidth(i) > width)
            return WalkFit(row, width, f->CharacterSpacing, owner_->ranges()[i].end);
        previousEnd = row.glyphs.back().character;
    }
    return static_cast<int>(owner_->text().size());
}

void CtlLayoutMulti::FitToBox(double& size, double& ratio, double width, double height) {
    EnsureShaped();
    const CVXTextFormat* f = owner_->format();
    const bool horizontal = owner_->IsHorizontal();
    const double across = horizontal ? GetHeight() : GetWidth();
    const double acrossLimit = horizontal ? height : width;
    const double alongLimit = horizontal ? width : height;
    // The gaps between the lines do not shrink with the font, so they are taken off both the
    // extent and the limit: 110 with 10 of gaps in a limit of 60 gives m = 50 / 100 = 0.5.
    const double g = (GetLineCount() - 1) * std::max(f->ParagraphSpacing, f->LineSpacing);
    double m = 1;
    if (across - g > acrossLimit - g && across - g > 0) {
        m = (acrossLimit - g) / (across - g);
        size = m * size;
    }
    const double minRatio = GetShrinkFontMinWidthRatio();
    for (int i = 0; i < GetLineCount(); ++i) {
        const CtlGlyphRun& row = rows_[i];
        if (row.glyphs.empty()) continue;
        double u = row.GetWidth();
        // The rows were measured at the old size; after the size is cut by m they have to be
        // compared at their new width.
        if (m < 1) u *= m;
        const double w = alongLimit - (row.GetGapCount() - 1) * f->CharacterSpacing;
        // The row that needs the most narrowing decides for all. The new ratio is scaled from the
        // format's, because the rows were shaped with that one: a row of 200 with room for 100
        // halves it.
        if (u > w && u > 0) ratio = std::min(ratio, w * f->FontWidthRatio / u);
    }
    if (ratio < minRatio) {
        size = ratio * size / minRatio;
        ratio = minRatio;
    }
}

void CtlLayoutMulti::Draw(ItlGraphicsBase& g, const double rect[4]) {
    EnsureShaped();
    owner_->dispatcher()->DrawMulti(g, rect);
}

void CtlLayoutMulti::ForEachRun(CtlRunCallback callback, void* user) {
    EnsureShaped();
    callback(user, *owner_, nullptr);
}

// ---- Complex ----------------------------------------------------------------------------------

void CtlLayoutComplex::Reset() {
    lines_.clear();
    paragraphs_.clear();
    built_ = false;
    width_ = -1;
    cachedHeight_ = -1;
}

// Keeps the shaped paragraphs, so the next Layout only breaks the lines again.
void CtlLayoutComplex::ClearLines() {
    lines_.clear();
    width_ = -1;
    cachedHeight_ = -1;
}

// Cuts each paragraph into runs of one font and shapes it, independently of any width. The result
// serves every later Layout until Reset.
void CtlLayoutComplex::EnsureParagraphs() {
    if (built_) return;
    // An earlier call that threw may have left some paragraphs behind with built_ still false.
    paragraphs_.clear();
    CmvFont* primary = owner_->font();
    const std::u16string_view text = owner_->text();
    marvane::FontFace* primaryFace = primary->GetFontFace();
    hb_font_t* primaryShaper = GetShaperFont(*primaryFace);
    marvane::FontCache* cache = primary->cache() ? primary->cache() : marvane::GetDefaultFontCache();
    const bool bold = primary->bold || primaryFace->isBoldStyle();
    const bool italic = primary->italic || primaryFace->isItalicStyle();
    const bool cuts = owner_->orientation() == 38;
    // Fallback fonts found for this text, by face.
    std::vector<std::pair<marvane::FontFace*, CmvFont*>> fallbackFonts;
    // Looks a face up in three steps, cheapest first: the fonts already found for this text, those
    // the primary font remembers, then the font cache. A null face, for characters that no face
    // has, gives a null font.
    auto fontForFace = [&](marvane::FontFace* face) -> CmvFont* {
        if (!face) return nullptr;
        if (face == primaryFace) return primary;
        for (auto& [f, font] : fallbackFonts)
            if (f == face) return font;
        // The primary font remembers its fallback fonts, so the pool (and its lock) is asked
        // once per face rather than once per text.
        CmvFont* font = primary->FindFallbackFont(face);
        if (!font) {
            // The fallback font takes everything but face name and charset from the primary font,
            // so it comes out in the same size and style.
            marvane::CmvFontData data = *primary;
            data.faceName = face->GetName();
            data.charset = 1;
            font = cache->GetFont(data);
            // Remembered only when both fonts belong to the same cache. A primary font without a
            // cache borrows from the default one and does not keep pointers into it.
            if (primary->cache() == cache) primary->RememberFallbackFont(face, font);
        }
        fallbackFonts.emplace_back(face, font);
        return font;
    };
    for (const ParaRange& r : owner_->ranges()) {
        const int len = r.end - r.start;
        if (len <= 0) {
            // The null entry holds the place of an empty paragraph; Layout turns it into a null
            // line.
            paragraphs_.push_back(nullptr);
            continue;
        }
        const char16_t* p = text.data() + r.start;
        CtlFontRuns runs;
        // The owner found every character in the primary font, so the search by character is
        // skipped.
        if (singleFont_) {
            runs.ends.push_back(len);
            runs.fonts.push_back(primary);
        } else {
            marvane::FontFace* current = nullptr;
            // No character has this value, so the first missing one is always looked up. After
            // that, a repeated missing character reuses the last answer.
            uint32_t lastMissing = 0xFFFFFFFF;
            marvane::FontFace* lastMissingFace = nullptr;
            for (int i = 0; i < len;) {
                uint32_t cp = 0;
                const int n = marvane::IteratorUtf16ToUtf32(p + i, static_cast<size_t>(len - i), cp);
                marvane::FontFace* face = primaryFace;
                if (!HasGlyph(primaryShaper, cp)) {
                    if (cp != lastMissing) {
                        lastMissing = cp;
                        lastMissingFace = FindFallbackFace(*cache, cp, bold, italic);
                    }
                    face = lastMissingFace;
                }
                // A run is closed when the face changes, and ends are offsets from the paragraph
                // start. If in four characters only the third needs a fallback face, the ends are
                // 2, 3 and 4. The step n takes a surrogate pair whole, so a run cannot split one.
                if (i > 0 && face != current) {
                    runs.ends.push_back(i);
                    runs.fonts.push_back(fontForFace(current));
                }
                current = face;
                i += n;
            }
            runs.ends.push_back(len);
            runs.fonts.push_back(fontForFace(current));
        }
        // Orientation 38 also needs a cut wherever ideographs meet other characters. Two letters
        // followed by two ideographs in one font, a single run ending at 4, become runs ending at
        // 2 and 4 with the same font.
        if (cuts) {
            CtlFontRuns merged;
            size_t fi = 0;
            for (int i = 1; i <= len; ++i) {
                const bool fontEnd = runs.ends[fi] == i;
                const bool cut = i < len && IsCjkIdeograph(p[i]) != IsCjkIdeograph(p[i - 1]);
                if (fontEnd || cut || i == len) {
                    merged.ends.push_back(i);
                    merged.fonts.push_back(runs.fonts[fi]);
                }
                // Moves on only after the run that ends here has been stored with its own font;
                // the bound keeps the index valid at the last run.
                if (fontEnd && fi + 1 < runs.ends.size()) ++fi;
            }
            runs = std::move(merged);
        }
        paragraphs_.push_back(std::make_unique<CtlParagraph>(p, len, r.start, runs,
                                                             owner_->format(), primary, level_));
    }
    built_ = true;
}

// Breaks the paragraphs into lines for a width; the same width and offset again cost nothing.
// Zero, negative and undefined widths mean no limit, which is why the test is written as a
// negation.
void CtlLayoutComplex::Layout(double width, double firstLineOffset) {
    if (!(width > 0)) width = kUnlimited;
    if (width == width_ && firstLineOffset == offset_ && built_) return;
    EnsureParagraphs();
    width_ = width;
    offset_ = firstLineOffset;
    cachedHeight_ = -1;
    lines_.clear();
    // The extra 0.1 keeps a line that exactly fills the width from being broken by rounding.
    // Without word wrap the limit is so large that a paragraph stays on one line.
    const double wrap = owner_->format()->GetWordWrap() ? width + 0.1 : 9e11;
    bool first = true;
    for (auto& paragraph : paragraphs_) {
        if (!paragraph) {
            lines_.push_back(nullptr);
            first = false;
            continue;
        }
        // The offset narrows only the first line of the text: width 200 and offset 30 break it at
        // 170.1 and the following lines at 200.1. An empty first paragraph uses the offset up.
        const double offset = first ? firstLineOffset : 0.0;
        first = false;
        lines_.push_back(paragraph->FirstLine(wrap - offset));
        while (auto line = paragraph->NextLine(wrap)) lines_.push_back(std::move(line));
    }
}

double CtlLayoutComplex::GetHeight() {
    EnsureParagraphs();
    if (width_ < 0) Layout(0, 0);
    return owner_->dispatcher()->ComplexHeight();
}

double CtlLayoutComplex::GetWidth() {
    EnsureParagraphs();
    if (width_ < 0) Layout(0, 0);
    return owner_->dispatcher()->ComplexWidth();
}

// A null line is an empty paragraph and so ends one. Paragraph spacing of 0 falls back to the line
// spacing: with 2 and 0 every step is 2, with 2 and 6 the step after a paragraph is 6. The multi
// layout takes the larger of the two instead.
double CtlLayoutComplex::StepAfter(const CtlLine* line) const {
    const CVXTextFormat* f = owner_->format();
    const double paragraphGap = f->ParagraphSpacing != 0 ? f->ParagraphSpacing : f->LineSpacing;
    return (!line || line->endsParagraph) ? paragraphGap : f->LineSpacing;
}

// The width is not looked at because the lines were already broken for it; the owner calls Layout
// first. With line heights of 12, steps of 2 and height 30, two lines reach 26 and a third would
// reach 40, so the answer is the end of the second. The gap below the last line does not count.
int CtlLayoutComplex::FitLength(double, double height) {
    const int length = static_cast<int>(owner_->text().size());
    if (lines_.empty()) return length;
    const double lh = owner_->font()->GetLineHeight();
    double d = 0;
    int fitEnd = 0;
    for (const auto& line : lines_) {
        if (!line) {
            d += lh + StepAfter(nullptr);
            continue;
        }
        const double h = line->GetLineHeight();
        if (d + h > height + 1) return fitEnd;
        fitEnd = line->End();
        d += h + StepAfter(line.get());
    }
    return length;
}

int CtlLayoutComplex::GetLineCharCount(int line) {
    if (line < 0 || line >= GetLineCount() || !lines_[line]) return 0;
    return lines_[line]->GetGapCount();
}

double CtlLayoutComplex::GetLineWidth(int index) {
    if (index < 0 || index >= GetLineCount() || !lines_[index] || lines_[index]->runs.empty())
        return 0;
    const CtlLine& line = *lines_[index];
    // Glyph positions run on through the line's runs, so the last entry of the last run gives the
    // end of the line.
    double w = line.runs.back()->glyphs.back().x;
    CmvFont* f = line.runs.front()->font ? line.runs.front()->font : owner_->font();
    w += ItalicOverhang(f);
    const double spacing = owner_->format()->CharacterSpacing;
    if (spacing != 0) w += (line.GetGapCount() - 1) * spacing;
    return w;
}

double CtlLayoutComplex::GetLineHeight(int index) {
    if (index < 0 || index >= GetLineCount() || !lines_[index])
        return owner_->font()->GetLineHeight();
    return lines_[index]->GetLineHeight();
}

// The width of the box a line is placed in. It is the whole layout width, less the offset on the
// first line, when bit 0x80 is set in the alignment or when wrapped text is justified and the line
// is not the last. Otherwise it is the line's own width, at most the layout width.
double CtlLayoutComplex::GetLineBoxWidth(int index) {
    double w = width_;
    if (index == 0) w -= offset_;
    const int align = owner_->EffectiveAlign();
    const bool last = index == GetLineCount() - 1;
    const double own = GetLineWidth(index);
    if ((align & 0x80) || (!last && GetTextWrapToJustify()) || w < own) return w;
    return own;
}

// Counts how many lines from firstLine on fit into the limit and returns the first that does not,
// or the line count. A result equal to firstLine means that not even one line fits, which a caller
// that loops over pages or boxes has to handle. firstLine must not be negative.
int CtlLayoutComplex::FitLines(int firstLine, double limit, double& used) {
    CmvFont* primary = owner_->font();
    const double rPrimary = FaceHeight(*primary);
    const double g = 0.168 * 1.168 * FaceAscent0(*primary);
    used = 0;
    const int n = GetLineCount();
    double lastStep = 0, lastR = 0;
    for (int i = firstLine; i < n; ++i) {
        const CtlLine* line = lines_[i].get();
        const double r = line ? line->GetUnscaledHeight() : rPrimary;
        if (used + r + g > limit) {
            used = limit;
            return i;
        }
        lastStep = StepAfter(line);
        lastR = r;
        used += r * 1.168 + lastStep;
    }
    // When all lines fit, the last one needs only its unscaled height and no step, plus the margin
    // g above and below. Two lines of r = 10 with steps of 1 and g = 2 add up to 25.36, which
    // becomes 25.36 - 1 - 11.68 + 10 + 4 = 26.68.
    if (n > firstLine) used = used - lastStep - lastR * 1.168 + lastR + 2 * g;
    return n;
}

void CtlLayoutComplex::GetLinesRange(int firstLine, int endLine, int& start, int& end) {
    const int n = GetLineCount();
    start = 0;
    if (firstLine < n && lines_[firstLine]) {
        start = lines_[firstLine]->start;
    } else {
        for (int i = std::min(firstLine, n) - 1; i >= 0; --i) {
            if (lines_[i]) {
                start = lines_[i]->End();
                break;
            }
        }
    }
    end = static_cast<int>(owner_->text().size());
    for (int i = std::max(endLine, 0); i < n; ++i) {
        if (lines_[i]) {
            end = lines_[i]->start;
            break;
        }
    }
}

// Draws the lines as they stand and breaks none; the owner calls Layout for the box first.
void CtlLayoutComplex::Draw(ItlGraphicsBase& g, const double rect[4]) {
    owner_->dispatcher()->DrawComplex(g, rect, 0, GetLineCount());
}

void CtlLayoutComplex::DrawLines(ItlGraphicsBase& g, const double rect[4], int firstLine,
                                 int endLine) {
    owner_->dispatcher()->DrawComplex(g, rect, firstLine, endLine);
}

void CtlLayoutComplex::ForEachRun(CtlRunCallback callback, void* user) {
    if (lines_.empty()) Layout(0, 0);
    for (const auto& line : lines_) {
        if (!line) continue;
        for (const auto& run : line->runs) callback(user, *owner_, run.get());
    }
}

// Searches by trial, because a wrapped text breaks differently at each size and ratio. It first
// narrows the glyphs at the full size and turns to the size only when that is not enough. The
// trials write into the owner's font and format, so the caller must have put private copies there,
// as ShrinkToFit does.
void CtlLayoutComplex::FitToBox(double& size, double& ratio, double width, double height) {
    CmvFont* font = owner_->font();
    CVXTextFormat* format = owner_->format();
    const double formatRatio = format->FontWidthRatio;
    const double originalSize = font->size;
    size = originalSize;
    ratio = formatRatio;
    const bool horizontal = owner_->IsHorizontal();
    const double along = horizontal ? width : height;
    const double acrossLimit = horizontal ? height : width;
    // Only the extent across the lines is tested, since wrapping takes care of the other. The
    // setters reset the layout, so each trial shapes the text again.
    auto fits = [&]() {
        Layout(along, 0);
        const double across = horizontal ? GetHeight() : GetWidth();
        return across <= acrossLimit;
    };
    const double minRatio = GetShrinkFontMinWidthRatio();
    double low = minRatio, high = formatRatio;
    double last = 0, beforeLast = 0;
    bool any = false, lastFit = false;
    // Halves the range of ratios, stepping 0.02 past each one tried so that the loop ends.
    while (low < high) {
        const double mid = (low + high) * 0.5;
        owner_->SetFontWidthRatio(mid);
        beforeLast = any ? last : 0;
        last = mid;
        any = true;
        lastFit = fits();
        if (lastFit)
            low = mid + 0.02;
        else
            high = mid - 0.02;
    }
    double answer = 0;
    // low - 0.02 is the last ratio that fitted, or less than the minimum if none did. Between 0.5
    // and 1, if 0.75 fits, 0.885 does not, 0.8175 does and 0.85125 does not, the answer is 0.8175.
    if (any) answer = lastFit ? last : std::min(beforeLast, low - 0.02);
    if (answer >= minRatio) {
        owner_->SetFontWidthRatio(formatRatio);
        ratio = answer;
        return;
    }
    // Narrowing alone was not enough, so the size is searched at a ratio a third of the way down
    // to the minimum: from 1 with a minimum of 0.4 that is 0.8.
    const double t = formatRatio > minRatio ? formatRatio - (formatRatio - minRatio) / 3
                                            : formatRatio;
    owner_->SetFontWidthRatio(t);
    ratio = t;
    double sLow = 2, sHigh = originalSize;
    double sLast = 0, sBefore = 0;
    bool sAny = false, sFit = false;
    while (sLow < sHigh) {
        const double mid = (sLow + sHigh) * 0.5;
        owner_->SetFontSize(mid);
        sBefore = sAny ? sLast : 0;
        sLast = mid;
        sAny = true;
        sFit = fits();
        if (sFit)
            sLow = mid + 0.5;
        else
            sHigh = mid - 0.5;
    }
    if (sAny)
        size = sFit ? sLast : std::min(sBefore, sLow - 0.5);
    else
        size = std::min(originalSize, 1.5);
    if (size > 1.5 && !sFit && sAny) size = std::min(size, 1.5);
    owner_->SetFontWidthRatio(formatRatio);
    // A smaller size can leave room for the unnarrowed glyphs, so the format's ratio is tried once
    // more.
    if (fits()) ratio = formatRatio;
    owner_->SetFontSize(originalSize);
}

// ---- TextBlockLayout --------------------------------------------------------------------------

namespace {

// The orientation a layout's dispatcher maps its lines for: the format's, when the dispatcher
// knows it, else the inverted one (58).
int DispatchOrientation(const CVXTextFormat* format) {
    const int o = format->GetTextOrientation();
    switch (o) {
        case 0:
        case 5:
        case 9:
        case 22:
        case 25:
        case 38:
        case 54: return o;
        default: return 58;
    }
}

}  // namespace

// Null text or a length of 0 or less gives an empty layout, and a null format the shared default.
// The font and the format are borrowed, not copied, and have to outlive the layout.
TextBlockLayout::TextBlockLayout(const char16_t* text, int length, CVXTextFormat* format,
                                 CmvFont* font)
    : text_(text && length > 0 ? CtlText(text, static_cast<size_t>(length)) : CtlText()),
      format_(format ? format : &DefaultFormat()),
      font_(font),
      dispatcher_(this, DispatchOrientation(format_)) {
    Init();
}

TextBlockLayout::TextBlockLayout(CtlText& text, CVXTextFormat* format, CmvFont* font)
    : format_(format ? format : &DefaultFormat()),
      font_(font),
      dispatcher_(this, DispatchOrientation(format_)) {
    // Takes the caller's string over without copying it and leaves an empty one behind; if the
    // set-up throws, the string is swapped back.
    text_.swap(text);
    try {
        Init();
    } catch (...) {
        text_.swap(text);
        throw;
    }
}

void TextBlockLayout::Init() {
    if (!font_) throw marvane::CmvException("TextBlockLayout: no font.");
    // Half a surrogate pair (from broken data) shows as U+FFFD; the unit count stays the same.
    marvane::ReplaceUnpairedSurrogates(text_.data(), text_.size());
    font_->GetFontFace();
    ChooseLayout();
}

TextBlockLayout::~TextBlockLayout() = default;

// True for 0 and for the orientations with bit 0x20: 38, 54 and 58. The others the dispatcher
// knows, 5, 9, 22 and 25, run vertically.
bool TextBlockLayout::IsHorizontal() const {
    const int o = orientation();
    return o == 0 || (o & 0x20) != 0;
}

// A turned text ignores the format's alignment. With 0x11, AlignBox leaves the box where it is in
// both directions.
int TextBlockLayout::EffectiveAlign() const {
    return format_->TextAngle != 0 ? 0x11 : (format_->GetTextAlign() & 0xFFF);
}

namespace {

// IsUsable's test, also inline in the placement every drawn text asks for.
[[gnu::always_inline]] inline bool UsableNumbers(const CVXTextFormat& f, const CmvFont* font) {
    // An undefined ratio fails the comparison too. The range is the one SetFontWidthRatio accepts.
    const double r = f.FontWidthRatio;
    if (!(r > 0 && r <= 10) || !font) return false;
    const double size = font->size;
    // Asked before every drawing: one test for all the lengths. A finite length times zero is
    // zero, an infinite or undefined one gives an undefined product, and so does the sum.
    const double zero = f.CharacterSpacing * 0.0 + f.LineSpacing * 0.0 +
                        f.ParagraphSpacing * 0.0 + f.FirstCharIndent * 0.0 + f.TextAngle * 0.0 +
                        size * 0.0;
    return zero == 0.0 && size > 0;
}

}  // namespace

bool TextBlockLayout::IsUsable() const {
    return UsableNumbers(*format_, font_);
}

// There are three outcomes: complete markup gives its colour and the text after it, unclosed
// markup gives null and colour -1, and a text without markup gives null and leaves the colour as
// it was.
const char16_t* TextBlockLayout::ParseColorMarkup(const char16_t* text, int32_t& colour) {
    uint32_t c = 0;
    bool unclosed = false;
    const char16_t* rest = marvane::ParseColorMarkup(text, c, &unclosed);
    if (rest)
        colour = static_cast<int32_t>(c);
    else if (unclosed)
        colour = -1;
    return rest;
}

// The break characters belong to no range, CR LF counts as one break, and a break at the end opens
// an empty last paragraph. "a\r\nb\n" gives {0,1}, {3,4} and {5,5}.
void TextBlockLayout::SplitParagraphs(const char16_t* text, int length,
                                      ParaRanges& out) {
    out.clear();
    if (!text || length <= 0) return;
    int start = 0;
    for (int i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (c == u'\n' || c == u'\r' || c == 0x2028) {
            out.push_back(ParaRange{start, i});
            if (c == u'\r' && i + 1 < length && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    out.push_back(ParaRange{start, length});
}

void TextBlockLayout::ChooseLayout() {
    // The ranges and the layout are replaced together once nothing can throw any more.
    std::unique_ptr<CtlLayoutBase> next;
    ParaRanges ranges;
    if (text_.empty()) {
        next = std::make_unique<CtlLayoutSimple>(this);
    } else {
        int32_t colour = markupColor_;
        if (const char16_t* rest = ParseColorMarkup(text_.c_str(), colour)) {
            markupColor_ = colour;
            // Positions in the layout count from after the markup, which a caller that works with
            // its own text has to add back.
            text_.erase(0, static_cast<size_t>(rest - text_.c_str()));
        } else if (colour == -1) {
            markupColor_ = -1;
        }
        const int length = static_cast<int>(text_.size());
        SplitParagraphs(text_.data(), length, ranges);
        marvane::FontFace& face = *font_->GetFontFace();
        bool missing = false;
        for (const ParaRange& r : ranges) {
            // Asks paragraph by paragraph so that the break characters, for which a font may have
            // no glyph, are not looked up.
            missing = !ShaperFontHasGlyphs(face, text_.data() + r.start, r.end - r.start);
            if (missing) break;
        }
        // The order matters: only the complex layout can mix fonts, so a missing glyph decides
        // first. A single character cannot wrap and goes to the cheaper layouts, unless
        // orientation 38 asks for the complex one.
        if (missing)
            next = std::make_unique<CtlLayoutComplex>(this, false);
        else if ((format_->GetWordWrap() && length != 1) || orientation() == 38)
            next = std::make_unique<CtlLayoutComplex>(this, true);
        else if (ranges.size() < 2)
            next = std::make_unique<CtlLayoutSimple>(this);
        else
            next = std::make_unique<CtlLayoutMulti>(this);
    }
    ranges_ = std::move(ranges);
    layout_ = std::move(next);
}

void TextBlockLayout::ResetText(const char16_t* text, int length) {
    // The copy is made before text_ changes, so the argument may point into the layout's own text.
    CtlText next = text && length > 0 ? CtlText(text, static_cast<size_t>(length)) : CtlText();
    marvane::ReplaceUnpairedSurrogates(next.data(), next.size());
    std::swap(text_, next);
    const int32_t oldColor = markupColor_;
    // The markup colour belongs to the old text and must not carry over to a new one without
    // markup.
    markupColor_ = -1;
    try {
        ChooseLayout();
    } catch (...) {
        // A text that cannot be laid out leaves the old one in place.
        std::swap(text_, next);
        markupColor_ = oldColor;
        layout_->Reset();
        throw;
    }
    layout_->Reset();
}

// A null argument keeps the current font or format. The layout is chosen again because the new
// font may lack glyphs and the new format may wrap.
void TextBlockLayout::SetFontAndFormat(CmvFont* font, CVXTextFormat* format) {
    if (!font && !format) return;
    CmvFont* const oldFont = font_;
    CVXTextFormat* const oldFormat = format_;
    if (font) font_ = font;
    if (format) format_ = format;
    try {
        font_->GetFontFace();
        ChooseLayout();
    } catch (...) {
        // The layout keeps the font and format it had; its glyphs may have been made with the
        // new ones.
        SwapInFontAndFormat(oldFont, oldFormat);
        throw;
    }
    layout_->Reset();
}

// Does not choose the layout again, so it suits only a font and format that lead to the same kind,
// such as copies or the previous ones. It must not throw: a destructor and an exception handler
// use it.
void TextBlockLayout::SwapInFontAndFormat(CmvFont* font, CVXTextFormat* format) noexcept {
    font_ = font;
    format_ = format;
    layout_->Reset();
}

// Writes into the borrowed font itself, so whoever else uses that font sees the new size.
void TextBlockLayout::SetFontSize(double points) {
    font_->size = points;
    layout_->Reset();
}

void TextBlockLayout::SetFontWidthRatio(double ratio) {
    if (ratio > 0 && ratio <= 10) format_->SetFontWidthRatio(ratio);
    layout_->Reset();
}

void TextBlockLayout::Relayout(double width, double firstLineIndent) {
    layout_->Layout(width, firstLineIndent);
}

// A negative width keeps the lines as they are. An unusable format or an extent that is not finite
// gives an empty result, so callers do not have to test for it.
TextExtent TextBlockLayout::Measure(double width) {
    if (!layout_ || !IsUsable()) return {};
    if (width >= 0) layout_->Layout(width, 0);
    TextExtent e{layout_->GetWidth(), layout_->GetHeight()};
    if (!Finite(e.width) || !Finite(e.height)) return {};
    return e;
}

int TextBlockLayout::FitLength(double width, double height) {
    if (!IsUsable() || std::isnan(width) || std::isnan(height)) return 0;
    // The complex layout's FitLength reads finished lines and ignores the width, so they have to
    // be broken for it first.
    layout_->Layout(width, 0);
    return layout_->FitLength(width, height);
}

namespace {
// Points a TextBlockLayout at private copies of its font and format for a search and puts the
// borrowed ones back afterwards, also when the search throws.
class PrivateFontAndFormat {
public:
    explicit PrivateFontAndFormat(TextBlockLayout& layout)
        : layout_(layout),
          font_(layout.font()),
          format_(layout.format()),
          fontCopy_(*layout.font()) {
        // The layout is switched over only after both copies are complete; if copying throws, it
        // still has the borrowed pair.
        formatCopy_.Assign(*format_);
        layout_.SwapInFontAndFormat(&fontCopy_, &formatCopy_);
    }
    // The swap also resets the layout, so glyphs shaped at trial sizes do not survive the search.
    // It runs before the copies are destroyed.
    ~PrivateFontAndFormat() { layout_.SwapInFontAndFormat(font_, format_); }

private:
    TextBlockLayout& layout_;
    CmvFont* font_;
    CVXTextFormat* format_;
    CmvFont fontCopy_;
    CVXTextFormat formatCopy_;
};
}  // namespace

// Returns 1 if the size has to shrink, 2 if the width ratio has to, 3 for both. For 0 because the
// text fits or cannot be laid out, size and widthRatio are left untouched. The font and format are
// not changed; applying the results is up to the caller.
int TextBlockLayout::ShrinkToFit(double width, double height, double& size, double& widthRatio) {
    if (!IsUsable() || !(width > 0) || !(height > 0)) return 0;
    const bool horizontal = IsHorizontal();
    const double along = horizontal ? width : height;
    if (along >= 0) layout_->Layout(along, 0);
    const double w = layout_->GetWidth(), h = layout_->GetHeight();
    if (w <= width && h <= height) return 0;
    const double fontSize = font_->size;
    const double formatRatio = format_->FontWidthRatio;
    // The simple and multi layouts scale these starting values, so they must be the current size
    // and ratio.
    double outSize = fontSize, outRatio = formatRatio;
    {
        PrivateFontAndFormat guard(*this);
        layout_->FitToBox(outSize, outRatio, width, height);
    }
    size = outSize;
    widthRatio = outRatio;
    int flags = 0;
    if (outSize < fontSize) flags |= 1;
    if (outRatio < formatRatio) flags |= 2;
    return flags;
}

namespace {

// Moves a text of extent `size` into the box along one axis, whose sides are
// rect[lo] and rect[hi]: centred, or against the rect[hi] side.
inline void AlignAlong(double rect[4], int lo, int hi, double size, bool centre) {
    const double box = rect[hi] - rect[lo];
    // A text larger than the box leaves it alone. In a box from 100 to 200 a text of 40 ends up at
    // 130 to 170 when centred, otherwise at 160 to 200.
    if (size < box) {
        const double d = box - size;
        if (centre) {
            rect[lo] += d / 2;
            rect[hi] -= d / 2;
        } else {
            rect[lo] += d;
        }
    }
}

}  // namespace

// Moves the box only across the lines: up and down for horizontal text, left and right for
// vertical text. It needs the finished extent, so a wrapped text must be laid out before.
void TextBlockLayout::AlignBox(double rect[4]) {
    const int align = EffectiveAlign();
    if (IsHorizontal()) {
        if (align & 0x10) return;
        AlignAlong(rect, 1, 3, layout_->GetHeight(), align & 0x20);
    } else {
        if (align & (0x01 | 0x80)) return;
        AlignAlong(rect, 0, 2, layout_->GetWidth(), align & 0x02);
    }
}

void TextBlockLayout::Draw(ItlGraphicsBase& g, const double rect[4], double firstLineIndent) {
    // Written as negations so that a box with undefined edges draws nothing either, like one under
    // 2 pixels.
    if (!(rect[2] - rect[0] >= 2) || !(rect[3] - rect[1] >= 2) || !layout_ || !IsUsable())
        return;
    double r[4] = {rect[0], rect[1], rect[2], rect[3]};
    // Only the wrapped layout depends on the box, so the first-line indent has an effect only
    // there.
    if (layout_->GetKind() == kLayoutComplex)
        layout_->Layout(IsHorizontal() ? r[2] - r[0] : r[3] - r[1], firstLineIndent);
    AlignBox(r);
    // A colour of -1 means the text had no colour markup. Otherwise the surface's colour is
    // changed for this drawing and put back, also after an exception.
    if (markupColor_ != -1) {
        savedTextColor_ = g.GetTextColor();
        g.SetTextColor(static_cast<uint32_t>(markupColor_));
        try {
            layout_->Draw(g, r);
        } catch (...) {
            g.SetTextColor(savedTextColor_);
            throw;
        }
        g.SetTextColor(savedTextColor_);
        return;
    }
    layout_->Draw(g, r);
}

// A shortcut for unturned, single-run text in orientation 0. False means that nothing was placed
// and the caller has to go through Draw.
bool TextBlockLayout::PlaceSingleLine(const double rect[4], SingleLineText& out) {
    // Draw's own tests first; a box or format it draws nothing for is left to it.
    if (format_->TextAngle != 0 || !(rect[2] - rect[0] >= 2) || !(rect[3] - rect[1] >= 2) ||
        !layout_ || dispatcher_.orientation() != 0 || layout_->GetKind() != kLayoutSimple ||
        !UsableNumbers(*format_, font_))
        return false;
    double r[4] = {rect[0], rect[1], rect[2], rect[3]};
    // The height of a simple left-to-right layout is the font's line height.
    const int align = EffectiveAlign();
    if (!(align & 0x10)) AlignAlong(r, 1, 3, font_->GetLineHeight(), align & 0x20);
    return dispatcher_.PlaceSimpleRun(r, align, out);
}

// Line numbers count only for the wrapped layout; the others return the whole text. The text no
// longer contains the colour markup.
std::u16string TextBlockLayout::GetLinesText(int firstLine, int endLine) {
    if (layout_->GetKind() != kLayoutComplex) return std::u16string(text_.data(), text_.size());
    int start = 0, end = 0;
    static_cast<CtlLayoutComplex*>(layout_.get())->GetLinesRange(firstLine, endLine, start, end);
    if (start > static_cast<int>(text_.size()))
        throw std::out_of_range("TextBlockLayout::GetLinesText");
    return std::u16string(std::u16string_view(text_).substr(
        static_cast<size_t>(start), static_cast<size_t>(std::max(0, end - start))));
}

void TextBlockLayout::ResetComplexLines() {
    if (layout_->GetKind() == kLayoutComplex)
        static_cast<CtlLayoutComplex*>(layout_.get())->ClearLines();
}

void TextBlockLayout::ForEachRun(CtlRunCallback callback, void* user) {
    layout_->ForEachRun(callback, user);
}

// Appends pieces that point into the caller's text, which therefore has to outlive them. With word
// wrap on, a piece holds as many lines as fit into the height; without it, the text is still
// wrapped but each line is its own piece.
void TextBlockLayout::WrapTextIntoLines(const char16_t* text, int length, CVXTextFormat* format,
                                        CmvFont* font, double width, double height,
                                        std::vector<LinePiece>& out) {
    if (!text || length <= 0) return;
    if (length == 1) {
        out.push_back(LinePiece{text, 1});
        return;
    }
    CVXTextFormat local;
    if (format) local.Assign(*format);
    int block = 1;
    if (local.GetWordWrap()) {
        const double hf = FaceHeight(*font);
        const double lh = marvane::LineHeightScale(hf);
        const double divisor = lh + local.LineSpacing;
        // The last line needs only the face height, not a full step. With hf 10, lh 12, spacing 2
        // and height 38 this is (14 - 10 + 38) / 14 = 3: two steps of 14 and a last line of 10.
        const double blocks = (lh + local.LineSpacing - hf + height) / divisor;
        if (!(divisor > 0) || !Finite(blocks)) return;
        // Capped because converting a larger value to int is undefined.
        block = blocks >= 2147483647.0 ? 2147483647 : static_cast<int>(blocks);
    } else {
        local.SetWordWrap(true);
    }
    TextBlockLayout layout(text, length, &local, font);
    if (!layout.IsUsable() || layout.layout()->GetKind() != kLayoutComplex) {
        out.push_back(LinePiece{text, length});
        return;
    }
    auto* complex = static_cast<CtlLayoutComplex*>(layout.layout());
    complex->Layout(width, 0);
    const int n = complex->GetLineCount();
    // Positions in the layout's text (markup removed) map back to the caller's text.
    const int shift = length - static_cast<int>(layout.text().size());
    for (int i = 0; i < n; ++i) {
        int start = 0, end = 0;
        int last = i;
        if (block >= 2) last = std::min(i + block - 1, n - 1);
        complex->GetLinesRange(i, last + 1, start, end);
        out.push_back(LinePiece{text + shift + start, end - start});
        i = last;
    }
}

}  // namespace vexil
