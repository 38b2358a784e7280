// Orientation dispatchers and the line painters of the simple and multi-paragraph layouts.
#include <algorithm>
#include <cmath>

#include "core/fonts.h"
#include "engine/model/report/textoptions.h"
#include "engine/model/values/values.h"
#include "render/text/glyphgraphics.h"
#include "render/text/layout.h"
#include "render/text/shaper.h"
#include "render/text/textdraw.h"

using marvane::CmvFont;

namespace vexil {

namespace {

// Distance from a line's top edge to its baseline as the painters use it. The 180 degree case
// works with the unscaled FaceAscent0 instead, so the two values are not interchangeable.
double ScaledAscent(const CmvFont& f) {
    return marvane::LineHeightScale(FaceAscent0(f));
}

// Derived from the already scaled ascent, not from FaceAscent0. It sets how far an underline lies
// from the baseline and how far upright runs sit above the line's edge in orientation 38.
double GapOf(const CmvFont& f) {
    return marvane::LineGapScale(ScaledAscent(f));
}

// Restores the text angle and balances a pushed clip when a drawing step throws.
class DrawingGuard {
public:
    // A zero angle leaves the surface's angle alone, so PaintLine can use a guard just for its
    // clip while its caller's guard still holds the text angle.
    DrawingGuard(ItlGraphicsBase& g, double angle) : g_(g), angle_(angle) {
        if (angle_ != 0) g_.SetTextAngle(angle_);
    }
    // The clip goes first and the angle last, the reverse of the order in which they were set up.
    // The angle returns to 0, not to an earlier value, so guards with an angle must not be nested.
    ~DrawingGuard() {
        if (clipped_) g_.PopClipRect();
        if (angle_ != 0 || angleChanged_) g_.SetTextAngle(0);
    }
    // One flag tracks one clip, so a second Push needs a Pop before it. The flag is set after the
    // call, so a push that throws is not popped later.
    void Push(const double r[4]) {
        g_.PushClipRect(r);
        clipped_ = true;
    }
    // Does nothing without a clip, so callers need not test first. Clearing the flag keeps the
    // destructor from popping the same clip twice.
    void Pop() {
        if (clipped_) g_.PopClipRect();
        clipped_ = false;
    }
    // For angles set after construction: DrawComplex turns the surface run by run in orientation
    // 38 and reports here whether a nonzero angle is in force.
    void AngleChanged(bool changed) { angleChanged_ = changed; }

private:
    ItlGraphicsBase& g_;
    double angle_;
    bool clipped_ = false;
    bool angleChanged_ = false;
};

}  // namespace

// ---- Decorations and run wrappers ----------------------------------------------------------

static void StrokeLine(ItlGraphicsBase& g, double x1, double y1, double x2, double y2) {
    g.MoveTo(x1, y1);
    g.LineTo(x2, y2);
    g.StrokePath();
}

// Draws along the whole line, with x, y as its start on the baseline and length as its painted
// extent. The offsets change sign or axis with the placement because the glyphs are turned: with y
// = 100, G = 2 and h = 12, L2R underlines at 102 and strikes out at 94, while R2L uses 98 and 106.
void DrawDecorations(ItlGraphicsBase& g, GlyphPlacement placement, double x, double y,
                     double length, CmvFont* font) {
    if (!font || (!font->underline && !font->strikeout)) return;
    // One pen serves both strokes. It is prepared only after the early return, so undecorated text
    // does not touch the pen.
    g.PrepareTextPen();
    const double G = GapOf(*font);
    const double h = FaceHeight(*font);
    const double L = length;
    if (font->underline) {
        switch (placement) {
            case GlyphPlacement::L2R: StrokeLine(g, x, y + G, x + L, y + G); break;
            case GlyphPlacement::R2L: StrokeLine(g, x, y - G, x + L, y - G); break;
            case GlyphPlacement::HCentered: StrokeLine(g, x, y, x + L, y); break;
            case GlyphPlacement::VCentered: StrokeLine(g, x, y, x, y + L); break;
            case GlyphPlacement::U2D: StrokeLine(g, x - G, y, x - G, y + L); break;
            case GlyphPlacement::D2U: StrokeLine(g, x + G, y, x + G, y + L); break;
        }
    }
    if (font->strikeout) {
        switch (placement) {
            case GlyphPlacement::L2R:
            case GlyphPlacement::HCentered: StrokeLine(g, x, y - h / 2, x + L, y - h / 2); break;
            case GlyphPlacement::R2L: StrokeLine(g, x, y + h / 2, x + L, y + h / 2); break;
            case GlyphPlacement::VCentered:
            case GlyphPlacement::U2D: StrokeLine(g, x + h / 2, y, x + h / 2, y + L); break;
            case GlyphPlacement::D2U: StrokeLine(g, x - h / 2, y, x - h / 2, y + L); break;
        }
    }
}

// Hands the run to the surface call for its placement. The extent goes only to R2L and D2U, which
// count back from the far end of the line; for the others callers may pass 0.
void DrawRun(ItlGraphicsBase& g, GlyphPlacement placement, double x, double y,
             const CtlLineRun& run, double spacing, double extent, CmvFont* primary) {
    switch (placement) {
        case GlyphPlacement::L2R: g.ShowRunL2R(x, y, run, spacing); break;
        case GlyphPlacement::R2L: g.ShowRunR2L(x, y, run, spacing, extent); break;
        case GlyphPlacement::HCentered: g.ShowRunHCentered(x, y, run, spacing); break;
        case GlyphPlacement::VCentered: g.ShowRunVCentered(x, y, run, spacing); break;
        case GlyphPlacement::D2U: g.ShowRunD2U(x, y, run, spacing, extent); break;
        case GlyphPlacement::U2D: g.ShowRunU2D(x, y, run, spacing); break;
    }
    if (placement != GlyphPlacement::L2R || run.font || !primary || !GetMissingCharBox()) return;
    // Boxes for characters no installed face has, standing on the baseline, 0.8 h high.
    const double h = FaceHeight(*primary);
    // A tenth of the height is the margin: with h = 20 and an advance of 12, the box starts 2 in,
    // is 8 wide and 16 high.
    const double f = h / 10;
    double acc = 0;
    bool any = false;
    const int n = run.GetGlyphCount();
    for (int i = 0; i < n; ++i) {
        const CtlGlyph& e = run.glyphs[i];
        // The sentinel makes i + 1 valid for the last glyph too. An entry that shares its x with
        // the next one has d = 0 and gets no box.
        const double d = run.glyphs[i + 1].x - e.x;
        if (d > 0) {
            g.Rectangle(x + e.x + acc + f, y + e.y - (h - 2 * f), d - 2 * f, h - 2 * f);
            any = true;
        }
        // Spacing is added only before an entry that is not a continuation, the same rule as in
        // PlaceGlyphRun, so boxes keep step with spaced glyphs.
        if (run.glyphs[i + 1].continuation == 0) acc += spacing;
    }
    if (any) {
        g.PrepareTextPen();
        g.StrokePath();
    }
}

// ---- Dispatcher -------------------------------------------------------------------------------

CtlODispatcherBase::~CtlODispatcherBase() = default;

// Orientation 58 takes the default of 180. Orientation 38 reports 0 because DrawComplex picks its
// angle for each run.
double CtlODispatcherBase::TextAngle() const {
    switch (orientation_) {
        case 22: return 90;
        case 25: return 270;
        case 54: return 90;
        case 0:
        case 5:
        case 9:
        case 38: return 0;
        default: return 180;
    }
}

double CtlODispatcherBase::RunLength(const CtlGlyphRun& run) const {
    if (run.glyphs.empty()) return 0;
    double w = run.GetWidth();
    const double spacing = owner_->format()->CharacterSpacing;
    // Spacing lies between gaps, not after the last: 5 gaps at 2 pixels add 8. The test for 0 also
    // avoids a first count of the glyphs.
    if (spacing != 0) w += (run.GetGapCount() - 1) * spacing;
    return w + owner_->font()->GetItalicOverhang();
}

// Extent along the text of the longest row. Null and empty rows add nothing, so a layout without
// glyphs measures 0.
double CtlODispatcherBase::LongestRow() {
    CtlLayoutBase* layout = owner_->layout();
    double best = 0;
    for (int i = 0; i < layout->GetLineCount(); ++i) {
        const CtlGlyphRun* run = layout->GetLineRun(i);
        if (run && !run->glyphs.empty()) best = std::max(best, RunLength(*run));
    }
    return best;
}

// Extent across the rows: 3 rows 12 thick with a gap of 4 give 2 * 16 + 12 = 44. Without ranges it
// still allows for one row. DrawMulti takes the larger of the two spacings in the same way, and
// the two must agree.
double CtlODispatcherBase::RowStack(double thickness) const {
    const CVXTextFormat* f = owner_->format();
    const double rowGap = std::max(f->LineSpacing, f->ParagraphSpacing);
    const int n = std::max<int>(1, static_cast<int>(owner_->ranges().size()));
    return (n - 1) * (rowGap + thickness) + thickness;
}

// Extent across the wrapped lines, kept in the layout after the first call. The kept value does
// not record the cells argument; this works because a given orientation reaches here with just one
// value of it, through either ComplexHeight or ComplexWidth.
double CtlODispatcherBase::LineStack(bool cells) {
    auto* layout = static_cast<CtlLayoutComplex*>(owner_->layout());
    double& cached = layout->cachedHeight();
    // A negative value means not measured yet. The reference makes the assignment at the end reach
    // the layout.
    if (cached >= 0) return cached;
    const CVXTextFormat* f = owner_->format();
    const double lh = owner_->font()->GetLineHeight();
    const double cell = lh * f->FontWidthRatio;
    const double paragraphGap = f->ParagraphSpacing != 0 ? f->ParagraphSpacing : f->LineSpacing;
    const auto& lines = layout->lines();
    double sum = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const CtlLine* line = lines[i].get();
        const bool last = i + 1 == lines.size();
        // A null entry stands for a line without content and still takes the primary font's line
        // height. Below it counts as the end of a paragraph, as in DrawComplex.
        const double thickness = cells ? cell : (line ? line->GetLineHeight() : lh);
        sum += thickness;
        if (!last) sum += (!line || line->endsParagraph) ? paragraphGap : f->LineSpacing;
    }
    cached = sum;
    return sum;
}

double CtlODispatcherBase::LongestLine() {
    auto* layout = static_cast<CtlLayoutComplex*>(owner_->layout());
    const auto& lines = layout->lines();
    double best = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i]) continue;
        // A line that does not end its paragraph was wrapped, so the block fills the wrap width
        // and the remaining lines need no measuring.
        if (!lines[i]->endsParagraph) return layout->wrapWidth();
        best = std::max(best, layout->GetLineWidth(static_cast<int>(i)));
    }
    return best;
}

// Size down the page: one line's thickness for horizontal text, the run's length for columns.
double CtlODispatcherBase::SimpleHeight() {
    switch (orientation_) {
        case 0:
        case 54:
        case 58: return owner_->font()->GetLineHeight();
        // DrawSimple and DrawMulti paint nothing in orientation 38, so the simple and multi
        // measures report 0 for it. Only the complex layout gives it a size.
        case 38: return 0;
        default: {
            const CtlGlyphRun* run = owner_->layout()->GetLineRun(0);
            return run ? RunLength(*run) : 0;
        }
    }
}

// The counterpart of SimpleHeight: columns are one line thick here, and horizontal text is as wide
// as its run. Orientations 5 and 9 scale the thickness by the font width ratio.
double CtlODispatcherBase::SimpleWidth() {
    const CtlGlyphRun* run = owner_->layout()->GetLineRun(0);
    const double lh = owner_->font()->GetLineHeight();
    switch (orientation_) {
        case 22:
        case 25: return lh;
        case 5:
        case 9: return lh * owner_->format()->FontWidthRatio;
        case 38: return 0;
        default: return run ? RunLength(*run) : 0;
    }
}

// Rows are stacked down the page for horizontal text. For columns the height is that of the
// longest one.
double CtlODispatcherBase::MultiHeight() {
    const double lh = owner_->font()->GetLineHeight();
    switch (orientation_) {
        case 0:
        case 58: return RowStack(lh);
        case 54: return RowStack(lh * owner_->format()->FontWidthRatio);
        case 38: return 0;
        default: return LongestRow();
    }
}

double CtlODispatcherBase::MultiWidth() {
    const double lh = owner_->font()->GetLineHeight();
    switch (orientation_) {
        case 22:
        case 25: return RowStack(lh);
        case 5:
        case 9: return RowStack(lh * owner_->format()->FontWidthRatio);
        case 38: return 0;
        default: return LongestRow();
    }
}

// Orientation 38 stacks fixed cells here like 54, and takes its width from LongestLine through the
// default of ComplexWidth.
double CtlODispatcherBase::ComplexHeight() {
    switch (orientation_) {
        case 0:
        case 58: return LineStack(false);
        case 54:
        case 38: return LineStack(true);
        default: return LongestLine();
    }
}

double CtlODispatcherBase::ComplexWidth() {
    switch (orientation_) {
        case 22:
        case 25: return LineStack(false);
        case 5:
        case 9: return LineStack(true);
        default: return LongestLine();
    }
}

// Works out spacing, painted extent and start offset of one line within length. PaintLine and
// PlaceSimpleRun both rely on it, so a run placed without drawing lands where a drawn one would.
inline CtlODispatcherBase::LinePlace CtlODispatcherBase::PlaceLine(const CtlGlyphRun& run,
                                                                    double length,
                                                                    int align) const {
    const CVXTextFormat* f = owner_->format();
    const int o = orientation_;
    const bool alongHorizontal = o == 0 || o == 58 || o == 54;
    const double span = run.GetWidth();
    LinePlace place;
    // The gaps (counted on first use) only for justified or spaced text.
    double spacing = f->CharacterSpacing;
    if (alongHorizontal && (align & 0x80)) {
        const int gaps = run.GetGapCount();
        // Justifying replaces the format's spacing: length 200, span 180 and 6 gaps give 20 / 5 =
        // 4. A span longer than length gives a negative value and squeezes the line. Below two
        // gaps there is nothing to divide by, so the spacing is 0.
        spacing = gaps >= 2 ? (length - span) / (gaps - 1) : 0;
    }
    double w = span;
    if (spacing != 0) w += (run.GetGapCount() - 1) * spacing;
    // The overhang is added after the spacing was worked out, so a justified line has an extent of
    // length plus the overhang.
    w += owner_->font()->GetItalicOverhang();
    // Horizontal text reads the low alignment bits and columns read the 0x20 and 0x40 bits, so one
    // align value can carry both.
    const int centre = alongHorizontal ? 0x02 : 0x20;
    const int far = alongHorizontal ? 0x04 : 0x40;
    // The indent counts only for text at the near edge. Centred and far-aligned lines overwrite
    // it.
    double offset = f->FirstCharIndent;
    if (align & centre)
        offset = (length - w) * 0.5;
    else if (align & far)
        offset = length - w;
    place.spacing = spacing;
    place.extent = w;
    place.offset = offset;
    return place;
}

// Paints one line whose box starts at x, y and runs for length. DrawSimple and DrawMulti have set
// the text angle before and have chosen x, y for the orientation; here only the offset, the
// baseline and a clip for overlong text are added.
void CtlODispatcherBase::PaintLine(ItlGraphicsBase& g, double x, double y, double length,
                                   int line) {
    CtlLayoutBase* layout = owner_->layout();
    const CtlGlyphRun* run = layout->GetLineRun(line);
    if (!run || run->glyphs.empty()) return;
    CmvFont* font = owner_->font();
    const int o = orientation_;
    const bool alongHorizontal = o == 0 || o == 58 || o == 54;
    const LinePlace place = PlaceLine(*run, length, owner_->EffectiveAlign());
    const double spacing = place.spacing, w = place.extent, offset = place.offset;
    // The line height only for a clipped line and the placements that use it.
    const bool clipped = w > length + 1;
    // The two orientations named here are the ones that read lh in the switch below. Another case
    // that needs it must be added to this test, or it gets 0.
    const double lh = clipped || o == 58 || o == 54 ? font->GetLineHeight() : 0.0;
    const double ascent = ScaledAscent(*font);
    DrawingGuard guard(g, 0);
    if (clipped) {
        double clip[4];
        if (alongHorizontal) {
            // The clip cuts at the length of the line but leaves 8 pixels beyond the line height.
            clip[0] = x, clip[1] = y, clip[2] = x + length, clip[3] = y + lh + 8;
        } else {
            clip[0] = x, clip[1] = y, clip[2] = x + lh + 8, clip[3] = y + length;
        }
        guard.Push(clip);
    }
    switch (o) {
        case 0:
            g.ShowLineL2R(x + offset, y + ascent, line, spacing);
            DrawDecorations(g, GlyphPlacement::L2R, x + offset, y + ascent, w, font);
            break;
        case 58: {
            // Upside-down text has its ascent pointing down the page, so the baseline is measured
            // up from the line's bottom edge.
            const double by = y + lh - FaceAscent0(*font);
            g.ShowLineR2L(x + offset, by, line, spacing, w);
            DrawDecorations(g, GlyphPlacement::R2L, x + offset, by, w, font);
            break;
        }
        case 54:
            // The glyphs are turned by 90 degrees within a horizontal line, so the ascent shifts
            // them along the line. The decoration has no such shift and starts at the plain
            // offset.
            g.ShowLineHCentered(x + offset + ascent, y + lh, line, spacing);
            DrawDecorations(g, GlyphPlacement::HCentered, x + offset, y + lh, w, font);
            break;
        case 5:
        case 9:
            // The ascent moves from the top of the column to the first character's baseline, while
            // the decoration starts at the column's top.
            g.ShowLineVCentered(x, y + offset + ascent, line, spacing);
            DrawDecorations(g, GlyphPlacement::VCentered, x, y + offset, w, font);
            break;
        case 22: {
            const double start = y + offset;
            g.ShowLineD2U(x + ascent, start, line, spacing, w);
            DrawDecorations(g, GlyphPlacement::D2U, x + ascent, start, w, font);
            break;
        }
        case 25:
            // Here x is the right edge of the column, as DrawSimple and DrawMulti pass it, so the
            // baseline lies to its left.
            g.ShowLineU2D(x - ascent, y + offset, line, spacing);
            DrawDecorations(g, GlyphPlacement::U2D, x - ascent, y + offset, w, font);
            break;
        default: break;
    }
    guard.Pop();
}

// Draws the single run of a simple layout into the box r (left, top, right, bottom). Orientation
// 38 and empty runs paint nothing and leave the surface untouched.
void CtlODispatcherBase::DrawSimple(ItlGraphicsBase& g, const double r[4]) {
    const CtlGlyphRun* run = owner_->layout()->GetLineRun(0);
    if (!run || run->glyphs.empty() || orientation_ == 38) return;
    const CmvFont& P = *owner_->font();
    const double width = r[2] - r[0], height = r[3] - r[1];
    bool clip = false;
    double x = r[0], y = r[1], length = width;
    // The face's height across a line, its widest advance across a column.
    switch (orientation_) {
        case 0:
        // The box must be more than one pixel too small before it clips: a face 15 high fits a box
        // of 14 but is clipped in one of 13.9.
        case 58: clip = height + 1 < FaceHeight(P); break;
        case 54: clip = height + 1 < FaceMaxAdvance(P); break;
        case 22: clip = width + 1 < FaceMaxAdvance(P), length = height; break;
        case 5:
        case 9:
            clip = width + 1 < FaceMaxAdvance(P) * owner_->format()->FontWidthRatio;
            length = height;
            break;
        case 25: clip = width + 1 < FaceMaxAdvance(P), x = r[2], length = height; break;
        default: break;
    }
    DrawingGuard guard(g, TextAngle());
    if (clip) guard.Push(r);
    // PaintLine may push a clip of its own inside this one. Each has its own guard, so they are
    // popped in reverse order.
    PaintLine(g, x, y, length, 0);
    guard.Pop();
}

// Gives the position, spacing and clips that DrawSimple would use in orientation 0, without
// drawing. The caller must make sure that the orientation is 0 and the layout is a
// CtlLayoutSimple, as neither is checked. On false, for empty or decorated text, out is left
// unchanged and the text has to be drawn the normal way.
bool CtlODispatcherBase::PlaceSimpleRun(const double r[4], int align,
                                        SingleLineText& out) const {
    const CtlGlyphRun& run = static_cast<CtlLayoutSimple*>(owner_->layout())->run();
    const CmvFont& font = *owner_->font();
    if (run.glyphs.empty() || font.underline || font.strikeout) return false;
    // DrawSimple's and PaintLine's clips, in their order.
    const double width = r[2] - r[0], height = r[3] - r[1];
    out.clips = 0;
    // Must stay the same test as case 0 in DrawSimple, and the one on place.extent below the same
    // as in PaintLine, or the two ways of drawing would cut text differently.
    if (height + 1 < FaceHeight(font)) {
        double* c = out.clip[out.clips++];
        c[0] = r[0], c[1] = r[1], c[2] = r[2], c[3] = r[3];
    }
    const LinePlace place = PlaceLine(run, width, align);
    if (place.extent > width + 1) {
        const double x = r[0], y = r[1], length = width, lh = font.GetLineHeight();
        double* c = out.clip[out.clips++];
        c[0] = x, c[1] = y, c[2] = x + length, c[3] = y + lh + 8;
    }
    // Points into the layout, so the result is valid only while the layout lives and its run is
    // unchanged.
    out.run = &run;
    out.x = r[0] + place.offset;
    out.y = r[1] + ScaledAscent(font);
    out.spacing = place.spacing;
    return true;
}

// Paints one row per range, moving the cursor p across the box from row to row. PaintLine does the
// work within a row.
void CtlODispatcherBase::DrawMulti(ItlGraphicsBase& g, const double r[4]) {
    if (orientation_ == 38) return;
    CtlLayoutBase* layout = owner_->layout();
    const CVXTextFormat* f = owner_->format();
    const double lh = owner_->font()->GetLineHeight();
    const double rowGap = std::max(f->LineSpacing, f->ParagraphSpacing);
    const int n = layout->GetLineCount();
    DrawingGuard guard(g, TextAngle());
    const double width = r[2] - r[0], height = r[3] - r[1];
    double p = 0;
    switch (orientation_) {
        case 0: p = r[1]; break;
        case 58:
        // Turned rows are stacked upwards, so the first one starts at the bottom of the block: in
        // a box 100 high, a layout of 60 starts 60 below the top, and one of 150 starts at 100.
        case 54: p = r[1] + std::min(height, layout->GetHeight()); break;
        case 25: p = r[2]; break;
        default: p = r[0]; break;
    }
    for (int k = 0; k < n; ++k) {
        // The cursor moves right for orientation 9 as for 5, so reading the rows backwards puts
        // the first one rightmost.
        const int i = orientation_ == 9 ? n - 1 - k : k;
        const CtlGlyphRun* run = layout->GetLineRun(i);
        // An empty row still takes up its place: p moves on, but nothing is drawn and the overflow
        // test has no effect.
        const bool paint = run && !run->glyphs.empty();
        bool clip = false;
        double x = r[0], y = r[1], length = width, next = p;
        switch (orientation_) {
            case 0:
                y = p, clip = p + lh > r[3] + 1, next = p + lh + rowGap;
                break;
            case 58:
                // p becomes the top of the row here, so only the gap is left to subtract for the
                // next one. Case 54 keeps p and subtracts both at once.
                p -= lh;
                y = p, clip = p < r[1] - 1, next = p - rowGap;
                break;
            case 54: {
                const double q = p - lh;
                y = q, clip = q < r[1] - 1, next = p - (lh + rowGap);
                break;
            }
            case 22:
            case 5:
            case 9:
                x = p, length = height, clip = p + lh > r[2] + 1, next = p + lh + rowGap;
                break;
            case 25:
                x = p, length = height, clip = p - lh < r[0] - 1, next = p - (lh + rowGap);
                break;
            default: break;
        }
        if (paint) {
            // The first row that overflows is drawn clipped and ends the loop, since later rows
            // lie further out.
            if (clip) guard.Push(r);
            PaintLine(g, x, y, length, i);
            if (clip) {
                guard.Pop();
                break;
            }
        }
        p = next;
    }
}

// Draws the lines from firstLine up to, but not including, endLine, with the first of them at the
// box's starting edge, so a caller can give each part of a long text its own box. The range is cut
// to the lines that exist. The primary font must be current on the surface at entry, because runs
// in that font do not select it.
void CtlODispatcherBase::DrawComplex(ItlGraphicsBase& g, const double r[4], int firstLine,
                                     int endLine) {
    auto* layout = static_cast<CtlLayoutComplex*>(owner_->layout());
    const auto& lines = layout->lines();
    endLine = std::min(endLine, static_cast<int>(lines.size()));
    if (firstLine < 0) firstLine = 0;
    const CVXTextFormat* f = owner_->format();
    CmvFont* P = owner_->font();
    const double lh = P->GetLineHeight();
    const double cell = lh * f->FontWidthRatio;
    // The same choice as in LineStack: paragraph spacing of 0 falls back to line spacing. The two
    // must match, or the measured block and the drawn one differ.
    const double paragraphGap = f->ParagraphSpacing != 0 ? f->ParagraphSpacing : f->LineSpacing;
    const int o = orientation_;
    const bool horizontal = owner_->IsHorizontal();
    const int align = owner_->EffectiveAlign();
    double boxLen = layout->wrapWidth();
    if (o == 0 && firstLine == 0 && layout->firstLineOffset() > 0)
        boxLen = layout->wrapWidth() - layout->firstLineOffset();
    const double height = r[3] - r[1];
    double p = 0;
    switch (o) {
        case 0: p = r[1]; break;
        case 58:
        case 54:
        // These orientations stack upwards from the end of the block, or from the bottom of the
        // box when the block is higher.
        case 38: p = r[1] + std::min(height, layout->GetHeight()); break;
        case 25:
        case 9: p = r[2]; break;
        default: p = r[0]; break;
    }
    DrawingGuard guard(g, o == 38 ? 0 : TextAngle());
    // The runs of a line share one baseline, that of the primary font, whichever face draws them.
    const double A = ScaledAscent(*P), A0 = FaceAscent0(*P), G = GapOf(*P);
    // Top-down lines that only move down are drawn where the surface shows them: a text that
    // runs over many pages costs each page its own lines, not the whole text. A line's glyphs
    // may reach a line height past its box.
    double visible[4];
    // Negative heights or gaps could bring a later line back into view, which would make leaving
    // the loop early wrong, so they turn the culling off.
    const bool culled =
        o == 0 && lh >= 0 && f->LineSpacing >= 0 && paragraphGap >= 0 && g.GetVisibleBox(visible);
    CmvFont* lastFont = P;
    double currentAngle = 0;
    // Direction in which p moves from line to line: down or right for 1, up or left for -1.
    const int stackSign = (o == 0 || o == 22 || o == 5) ? 1 : -1;
    for (int i = firstLine; i < endLine; ++i) {
        const CtlLine* line = lines[i].get();
        if (!line) {
            p += stackSign * (lh + paragraphGap);
            continue;
        }
        // Thickness across the line: the line's own height, or a fixed cell for orientations 5, 9,
        // 54 and 38. This is the split that LineStack makes with its cells argument.
        const double T = (o == 0 || o == 22 || o == 25 || o == 58) ? line->GetLineHeight() : cell;
        if (culled) {
            // Lines only go further down from here, so the loop can end. With lh = 16 and a
            // visible bottom of 800, it stops once p is over 816.
            if (p - lh > visible[3]) break;
            if (p + T + lh < visible[1]) {
                // A skipped line moves the cursor by the same step as a drawn one, so the visible
                // lines keep their positions.
                p += T + (line->endsParagraph ? paragraphGap : f->LineSpacing);
                continue;
            }
        }
        const double W = layout->GetLineWidth(i);
        const int gaps = line->GetGapCount();
        double s = f->CharacterSpacing;
        bool justify = false;
        // Two gaps are the least that can be spread, and the test keeps the division below from a
        // zero divisor. The 0x80 bit also stretches the last line of a paragraph, while the global
        // option stretches only wrapped lines, and horizontal ones only when wider than 150.
        if (gaps >= 2) {
            if (horizontal)
                justify = (align & 0x80) ||
                          (!line->endsParagraph && GetTextWrapToJustify() && W > 150);
            else
                justify = !line->endsParagraph && GetTextWrapToJustify();
        }
        // With boxLen = 300, W = 280 and 11 gaps, s is 2, and the extent t comes to exactly 300.
        if (justify) s = (boxLen - W) / (gaps - 1);
        const double t = (gaps - 1) * s + W;
        double a = horizontal ? r[0] : r[1];
        if (horizontal) {
            if (align & 0x02)
                a += (boxLen - t) / 2;
            else if (align & 0x04)
                a += boxLen - t;
        } else {
            if (align & 0x20)
                a += (boxLen - t) / 2;
            else if (align & 0x40)
                a += boxLen - t;
        }
        // In orientation 9 p comes in as the right edge of the column and becomes its left edge
        // before drawing. That is why the step at the end of the loop subtracts only the gap.
        if (o == 9) p -= T;
        bool clipped = W > boxLen + 1;
        switch (o) {
            case 0: clipped |= p + T > r[3] + 1; break;
            case 58:
            case 54:
            case 38: clipped |= p - T < r[1] - 1; break;
            case 22:
            case 5: clipped |= p + T > r[2] + 1; break;
            case 25: clipped |= p - T < r[0] - 1; break;
            case 9: clipped |= p < r[0] - 1; break;
            default: break;
        }
        if (clipped) guard.Push(r);
        // Glyph positions already run on from one run to the next along the line. Only the spacing
        // added by earlier runs has to be carried: after a run of 4 gaps with s = 2, the next one
        // shifts by 8.
        double acc = 0;
        for (const auto& runPtr : line->runs) {
            const CtlLineRun& run = *runPtr;
            CmvFont* rf = run.font ? run.font : P;
            if (rf != lastFont) {
                g.SetFont(rf);
                lastFont = rf;
            }
            switch (o) {
                case 0: DrawRun(g, GlyphPlacement::L2R, a + acc, p + A, run, s, 0, P); break;
                // The surface counts back from the far end, so the carried spacing is subtracted
                // and the extent t of the whole line is passed, not that of the run. Orientation
                // 22 does the same on the vertical axis.
                case 58: DrawRun(g, GlyphPlacement::R2L, a - acc, p - A0, run, s, t, P); break;
                case 54:
                    DrawRun(g, GlyphPlacement::HCentered, a + acc + A, p, run, s, 0, P);
                    break;
                case 38: {
                    // The run's first character decides for the whole run: ideographs are turned
                    // and centred, other text stays upright just above the line's edge.
                    const int c = run.glyphs.empty() ? 0 : run.glyphs[0].character;
                    const std::u16string_view text = owner_->text();
                    const bool ideograph =
                        c >= 0 && c < static_cast<int>(text.size()) && IsCjkIdeograph(text[c]);
                    const double want = ideograph ? 90 : 0;
                    if (want != currentAngle) {
                        g.SetTextAngle(want);
                        currentAngle = want;
                        guard.AngleChanged(want != 0);
                    }
                    if (ideograph)
                        DrawRun(g, GlyphPlacement::HCentered, a + acc + A, p, run, s, 0, P);
                    else
                        DrawRun(g, GlyphPlacement::L2R, a + acc, p - G, run, s, 0, P);
                    break;
                }
                case 22: DrawRun(g, GlyphPlacement::D2U, p + A, a - acc, run, s, t, P); break;
                case 5:
                case 9:
                    DrawRun(g, GlyphPlacement::VCentered, p, a + acc + A, run, s, 0, P);
                    break;
                case 25: DrawRun(g, GlyphPlacement::U2D, p - A, a + acc, run, s, 0, P); break;
                default: break;
            }
            acc += run.GetGapCount() * s;
        }
        // The decoration and the next line expect an unturned surface, so the angle is reset
        // before either is drawn.
        if (o == 38 && currentAngle != 0) {
            g.SetTextAngle(0);
            currentAngle = 0;
            guard.AngleChanged(false);
        }
        // The decoration's baseline comes from the height and deepest descent of this line, so it
        // takes in all faces on it, while the glyphs keep to the primary font's ascent.
        const double AL = marvane::LineHeightScale(line->GetUnscaledHeight() - line->GetMaxDescent());
        // In these two orientations the last selected face decides whether and how the line is
        // decorated; elsewhere the primary font does.
        CmvFont* decoFont = (o == 38 || o == 54) ? lastFont : P;
        switch (o) {
            case 0: DrawDecorations(g, GlyphPlacement::L2R, a, p + AL, t, decoFont); break;
            case 58: DrawDecorations(g, GlyphPlacement::R2L, a, p - AL, t, decoFont); break;
            case 54:
            case 38: DrawDecorations(g, GlyphPlacement::HCentered, a, p, t, decoFont); break;
            case 22: DrawDecorations(g, GlyphPlacement::D2U, p + AL, a, t, decoFont); break;
            case 5:
            case 9: DrawDecorations(g, GlyphPlacement::VCentered, p, a, t, decoFont); break;
            case 25: DrawDecorations(g, GlyphPlacement::U2D, p - AL, a, t, decoFont); break;
            default: break;
        }
        if (clipped) {
            guard.Pop();
            break;
        }
        const double gap = line->endsParagraph ? paragraphGap : f->LineSpacing;
        if (o == 9)
            p -= gap;
        else
            p += stackSign * (T + gap);
    }
    // Hands the surface back with the primary font selected, as it was at entry.
    if (lastFont != P) g.SetFont(P);
}

}  // namespace vexil
