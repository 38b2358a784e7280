/*
 * Passes drawing calls on to writer_, while state_ holds the pen, fill colour and font until a
 * stroke, fill or text call hands them over. Page, transform and save calls change two things in
 * step: the writer's own graphics state and transform_, a y-down copy that exists so
 * GetVisibleBounds can map the page back into drawing coordinates. Text arrives as layouts, lines,
 * runs or single glyphs, is reduced to a range of characters and a point, and ends in the writer's
 * ShowTextInState. Pictures are keyed by content before they reach the writer. Saves and clips
 * must be paired with restores.
 */
#include "export/pdfgraphics.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/version.h"
#include "engine/model/controls/picture.h"
#include "export/pdf/pdfencrypt.h"
#include "render/graphics/image.h"
#include "render/graphics/wmf.h"
#include "render/text/layout.h"
#include "render/text/shaper.h"

namespace vexil {

namespace {


CvxPDFRect ToPdfRect(const RECT& r) {
    return CvxPDFRect{r.left, r.top, r.right, r.bottom};
}

// A picture of the engine as the writer reads it: its own bytes when they are a JPEG or PNG
// file, else its decoded pixels.
class PictureSource : public CvxPDFPictureSource {
public:
    // Holds a reference to the picture, not a copy, so a source must not outlive it; DrawImage
    // makes one on the stack for a single DrawPicture call.
    PictureSource(CvxPicture& picture, uint64_t key) : picture_(picture), key_(key) {}
    uint64_t PictureKey() const override { return key_; }
    int GetImageType() const override {
        int32_t size = 0;
        const uint8_t* bytes = picture_.GetBytes(size);
        // A picture without bytes has type 0, the same answer as having no file type to go by.
        return bytes && size > 0 ? DetectPictureType(bytes, static_cast<size_t>(size)) : 0;
    }
    const uint8_t* Bytes(size_t& size) const override {
        int32_t count = 0;
        const uint8_t* bytes = picture_.GetBytes(count);
        size = count > 0 ? static_cast<size_t>(count) : 0;
        return bytes;
    }
    bool DecodeRgba(std::vector<uint8_t>& pixels, int& width, int& height) const override {
        CvxImage* image = GetPictureImage(picture_);
        // On failure the output arguments are left untouched, so the caller must look at the
        // result before it uses the sizes.
        if (!image || !image->IsValid()) return false;
        width = image->GetWidth();
        height = image->GetHeight();
        // The cast comes first so that the whole product is computed in size_t: 20000 x 30000
        // pixels need 2,400,000,000 bytes, which a 32-bit int cannot hold.
        pixels.resize(static_cast<size_t>(width) * height * 4);
        uint8_t* out = pixels.data();
        // The kit's rows are bottom-up; the writer's top-down.
        for (int y = height - 1; y >= 0; --y) {
            for (int x = 0; x < width; ++x) {
                // Four bytes go out per pixel in the order red, green, blue, alpha, the alpha
                // being taken from the quad's reserved byte.
                const VXRgbQuad c = image->GetPixelColor(x, y);
                *out++ = c.red;
                *out++ = c.green;
                *out++ = c.blue;
                *out++ = c.reserved;
            }
        }
        return true;
    }

private:
    CvxPicture& picture_;
    uint64_t key_;
};

// Pictures are told apart by the SHA-256 digest of their bytes: two pictures with the same
// bytes share one image object, and a picture object freed and replaced at the same address
// never takes over another picture's image.
using PictureDigest = std::array<uint8_t, 32>;

PictureDigest DigestOf(const CvxPicture& picture) {
    int32_t size = 0;
    const uint8_t* bytes = picture.GetBytes(size);
    PictureDigest digest;
    // A negative size counts as 0, since the cast to size_t would otherwise turn it into a huge
    // length.
    marvane::PdfSha256(bytes, static_cast<size_t>(size > 0 ? size : 0), digest.data());
    return digest;
}

// Keeps the code point DrawChar shows while the text engine draws its glyph.
class PendingCodePoint {
public:
    // The slot goes back to 0 when the scope ends, also when drawing throws, so a later glyph
    // cannot pick up an old character. Scopes do not nest: the end of an inner one clears the slot
    // instead of bringing back the outer value.
    PendingCodePoint(uint32_t& slot, uint32_t value) : slot_(slot) { slot_ = value; }
    ~PendingCodePoint() { slot_ = 0; }

private:
    uint32_t& slot_;
};

}  // namespace

// The header only declares this type, which keeps the digest map out of it. Keys are handed out
// from 1 upwards in order of first use and last as long as the graphics object, so they hold
// across pages.
struct CvxPDFGraphicsPictureKeys {
    std::map<PictureDigest, uint64_t> keys;
};

CvxPDFGraphics::CvxPDFGraphics(marvane::FontCache* fontPool, marvane::CmvBinDataPackage* target)
    : CvxCanvasGraphics(fontPool), writer_(target) {
    const std::u16string product = marvane::GetProductVersionText();
    writer_.title = u"Vexil7 PDF";
    writer_.subject = u"Vexil" + product + u" Export PDF";
    writer_.author = u"Vexil report engine";
    writer_.creator =
        u"Vexil " + marvane::GetComponentDescription() + u" " + marvane::GetPlatformText();
    writer_.producer = u"Vexil" + marvane::GetFileVersionText();
}

// Defined here and not in the header because the unique_ptr member needs the complete
// CvxPDFGraphicsPictureKeys to delete it.
CvxPDFGraphics::~CvxPDFGraphics() = default;

// ---- Document ---------------------------------------------------------------------------------

void CvxPDFGraphics::BeginPage(int32_t width, int32_t height) {
    // Dividing by 256.0 keeps fractions of a pixel: 203264 units become 794 pixels, and 203392
    // become 794.5.
    BeginPageInPixels(width / 256.0, height / 256.0);
}

void CvxPDFGraphics::BeginPageInPixels(double width, double height) {
    // Transforms and saved transforms of the previous page are dropped, so a save left open there
    // cannot shift the visible bounds of this one.
    origin_ = POINT{0, 0};
    transform_ = Transform{};
    savedTransforms_.clear();
    pageWidth_ = width;
    pageHeight_ = height;
    state_ = GetDefaultDrawingState();
    const marvane::CmvFont* defaultFont = marvane::GetDefaultFont();
    // Without a font cache or a default font the current font is null, and text draws nothing
    // until a font is set.
    state_.font = fontCache_ && defaultFont ? fontCache_->GetFont(*defaultFont) : nullptr;
    writer_.BeginPage(width, height);
}

void CvxPDFGraphics::EndPage() {
    InitDrawingState();
    writer_.EndPage();
}

// ---- Paths ------------------------------------------------------------------------------------

void CvxPDFGraphics::MoveTo(int32_t x, int32_t y) {
    writer_.MoveTo(x, y);
}

void CvxPDFGraphics::LineTo(int32_t x, int32_t y) {
    writer_.LineTo(x, y);
}

void CvxPDFGraphics::Rectangle(const RECT& r) {
    writer_.Rectangle(ToPdfRect(r));
}

void CvxPDFGraphics::RoundRect(const RECT& r, int32_t radiusX, int32_t radiusY) {
    if (IsRectEmpty(r)) return;
    writer_.RoundRect(ToPdfRect(r), radiusX, radiusY);
}

void CvxPDFGraphics::Arc(int32_t cx, int32_t cy, int32_t radius, double beginAngle, double endAngle,
                         bool connect) {
    writer_.Arc(cx, cy, radius, beginAngle, endAngle, connect ? 1 : 0);
}

void CvxPDFGraphics::Ellipse(const RECT& r) {
    writer_.Ellipse(ToPdfRect(r));
}

void CvxPDFGraphics::EllipseArc(const RECT& r, double beginAngle, double endAngle, bool connect) {
    writer_.EllipseArc(ToPdfRect(r), beginAngle, endAngle, connect ? 1 : 0);
}

void CvxPDFGraphics::CurveTo(const POINT& c1, const POINT& c2, const POINT& end) {
    writer_.CurveTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
}

void CvxPDFGraphics::DrawPixel(int32_t x, int32_t y, COLORREF colour) {
    // The pen in state_ stays changed after the call, so a caller that needs its former pen must
    // set it again. The path runs 256 units to the right, which is one pixel, and with the pen 1
    // wide it covers a square once stroked.
    state_.pen.Width = 1.0;
    state_.pen.Color = colour;
    state_.pen.Style = 0;
    writer_.MoveTo(x, y);
    writer_.LineTo(x + 256, y);
}

void CvxPDFGraphics::ClipPath() {
    writer_.ClipPath();
}

void CvxPDFGraphics::ClosePath() {
    writer_.ClosePath();
}

void CvxPDFGraphics::ApplyPen() {
    // The pen reaches the writer only here, just before a stroke, so what counts is the pen at the
    // time of the stroke and not the one in force while the path was built.
    writer_.SetLineWidth(state_.pen.Width);
    writer_.SetDashStyle(state_.pen.Style);
    writer_.SetStrokeColor(state_.pen.Color);
}

void CvxPDFGraphics::StrokePath() {
    ApplyPen();
    writer_.StrokePath();
}

void CvxPDFGraphics::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    ApplyPen();
    writer_.StrokeSegment(x1, y1, x2, y2);
}

void CvxPDFGraphics::FillPath() {
    writer_.SetFillColor(state_.fillColor);
    writer_.FillPath();
}

void CvxPDFGraphics::StrokeAndFillPath() {
    ApplyPen();
    writer_.SetFillColor(state_.fillColor);
    writer_.StrokeAndFillPath();
}

// ---- Clips and transforms ---------------------------------------------------------------------

void CvxPDFGraphics::SetClipRect(const RECT& r) {
    // A PDF clip can only be narrowed, never widened, so the state is saved first and ResetClip
    // gets the old clip back by restoring it. Each SetClipRect therefore needs its own ResetClip,
    // and transforms made in between are undone with it.
    Save();
    writer_.Rectangle(ToPdfRect(r));
    writer_.ClipPath();
}

void CvxPDFGraphics::Rotate(double angle) {
    if (!std::isfinite(angle)) return;
    // The sign is turned because the writer's y axis points up. For 90 degrees t is -pi/2: the
    // writer gets (0, -1, 1, 0) and transform_ gets a=0, b=1, c=-1, d=0, which takes the point (1,
    // 0) to (0, 1), a quarter turn clockwise on a y-down page.
    const double t = -angle * std::numbers::pi / 180.0;
    writer_.Transform(std::cos(t), std::sin(t), -std::sin(t), std::cos(t), 0, 0);
    // With y downwards the same turn reads with the angle's own sign.
    Concat(Transform{std::cos(t), -std::sin(t), std::sin(t), std::cos(t), 0, 0});
}

void CvxPDFGraphics::Scale(double sx, double sy) {
    // A scale by 0 (or by something that is no number) would make everything after it vanish.
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx == 0 || sy == 0) return;
    writer_.Transform(sx, 0, 0, sy, 0, 0);
    Concat(Transform{sx, 0, 0, sy, 0, 0});
}

void CvxPDFGraphics::Translate(int32_t dx, int32_t dy) {
    // The writer takes the 1/256 pixel units with y reversed, while transform_ is in pixels with y
    // down: a move by (512, 256) goes to the writer as (512, -256) and into transform_ as e=2,
    // f=1.
    writer_.Translate(dx, -dy);
    Concat(Transform{1, 0, 0, 1, dx / 256.0, dy / 256.0});
}

void CvxPDFGraphics::TranslateF(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    writer_.TranslateF(dx, -dy);
    Concat(Transform{1, 0, 0, 1, dx, dy});
}

void CvxPDFGraphics::Concat(const Transform& t) {
    const Transform& m = transform_;
    // The new value is built completely before it is assigned, which matters because m refers to
    // transform_ itself. Example: after a move by 10 pixels in x, a scale by 2 gives a=2 and e=10,
    // so x=3 lands at 2*3+10=16; the scale applies first and the earlier move is not scaled.
    transform_ =
        Transform{m.a * t.a + m.c * t.b, m.b * t.a + m.d * t.b,       m.a * t.c + m.c * t.d,
                  m.b * t.c + m.d * t.d, m.a * t.e + m.c * t.f + m.e, m.b * t.e + m.d * t.f + m.f};
}

void CvxPDFGraphics::Save() {
    savedOrigin_ = origin_;
    // Transforms are stacked, one for each save, to follow the writer's own nesting of saved
    // states. Changing one without the other would make GetVisibleBounds disagree with what is
    // drawn.
    savedTransforms_.push_back(transform_);
    writer_.SaveGraphicsState();
}

void CvxPDFGraphics::Restore() {
    writer_.RestoreGraphicsState();
    origin_ = savedOrigin_;
    // With nothing on the stack the current transform simply stays; the writer's restore and the
    // origin have been carried out by then.
    if (!savedTransforms_.empty()) {
        transform_ = savedTransforms_.back();
        savedTransforms_.pop_back();
    }
}

bool CvxPDFGraphics::GetVisibleBounds(RECT& bounds) {
    const Transform& m = transform_;
    const double det = m.a * m.d - m.b * m.c;
    // A determinant of 0 means the transform flattens the page and cannot be inverted. The result
    // is then false and bounds is left as it was, as it is before a page with a size has begun.
    if (!std::isfinite(det) || det == 0 || pageWidth_ <= 0 || pageHeight_ <= 0) return false;
    // The page's corners taken back into drawing pixels.
    double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
    for (const auto& [px, py] : {std::pair{0.0, 0.0}, std::pair{pageWidth_, 0.0},
                                 std::pair{0.0, pageHeight_}, std::pair{pageWidth_, pageHeight_}}) {
        const double u = px - m.e, v = py - m.f;
        // This is the inverse of the transform. On an 800 x 600 page under a scale by 2, det is 4
        // and the corner (800, 600) goes back to (400, 300). All four corners are needed because
        // under a rotation any of them can be the extreme one; the box then covers more than the
        // page itself.
        const double x = (m.d * u - m.c * v) / det, y = (m.a * v - m.b * u) / det;
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
    }
    bounds = CoveringUnitsRect(x1, y1, x2, y2);
    return true;
}

// ---- Pictures ---------------------------------------------------------------------------------

void CvxPDFGraphics::DrawImage(CvxPicture& picture, const RECT& r, int transparentMode,
                               int rotateMode) {
    // Only a width or height of exactly 0 is dropped; a rectangle with its edges swapped goes on
    // to the writer as it is.
    if (r.right == r.left || r.bottom == r.top || !picture.HasBytes()) return;
    // A metafile is played as drawing (also in the font scan, which must see its texts); its
    // transparency mode changes nothing.
    if (DrawWmfPicture(*this, picture, r, rotateMode)) return;
    if (writer_.scanOnly) return;
    const PictureDigest digest = DigestOf(picture);
    if (!pictureKeys_) pictureKeys_ = std::make_unique<CvxPDFGraphicsPictureKeys>();
    // emplace leaves an existing entry alone, so a known digest gives back its old key. Two
    // different pictures get keys 1 and 2; when the first comes again, the offered 3 is discarded
    // and the key is 1.
    auto [it, added] = pictureKeys_->keys.emplace(digest, pictureKeys_->keys.size() + 1);
    PictureSource source(picture, it->second);
    writer_.DrawPicture(source, ToPdfRect(r), transparentMode != 0, rotateMode);
}

// ---- Glyph-level path operations --------------------------------------------------------------

void CvxPDFGraphics::MoveTo(double x, double y) {
    writer_.MoveToF(x, y);
}

void CvxPDFGraphics::LineTo(double x, double y) {
    writer_.LineToF(x, y);
}

void CvxPDFGraphics::Rectangle(double x, double y, double width, double height) {
    writer_.RectangleXYWH(x, y, width, height);
}

void CvxPDFGraphics::PushClipRect(const double rect[4]) {
    // The clip is undone by PopClipRect, which restores the state saved here, so pushes and pops
    // must balance.
    Save();
    writer_.RectangleF(CvxPDFRectF{rect[0], rect[1], rect[2], rect[3]});
    writer_.ClipPath();
}

// ---- Text -------------------------------------------------------------------------------------

void CvxPDFGraphics::OutputText(const char16_t* text, int length, double x, double y) {
    if (!state_.font || length <= 0) return;
    writer_.ShowTextInState(*state_.font, state_.textColor, state_.characterSpacing,
                            state_.textAngle, state_.textWidthRatio, text, length, x, y);
}

std::u16string_view CvxPDFGraphics::LayoutText() const {
    // With no current layout the view is empty; CharacterRange then clamps each range to length 0
    // and OutputText draws nothing.
    return currentLayout_ ? currentLayout_->text() : std::u16string_view();
}

namespace {

// The characters [from, to) of the text, or the range the other way round for right-to-left
// runs (whose character indexes fall); clamped to the text. Inline: every text drawn asks for it.
[[gnu::always_inline]] inline void CharacterRange(int first, int end, int textLength, int& start,
                                                  int& length) {
    // Indexes 2 to 5 give start 2 and length 3. Falling indexes from 5 to 2 stand for the
    // characters 5, 4 and 3, so both ends move up by one: start 3, length 3. A right-to-left run
    // that reaches the start of the text may end at -1, which becomes 0.
    int lo = first, hi = end;
    if (end < first) {
        lo = end + 1;
        hi = first + 1;
    }
    lo = std::clamp(lo, 0, textLength);
    hi = std::clamp(hi, lo, textLength);
    start = lo;
    length = hi - lo;
}

}  // namespace

void CvxPDFGraphics::OutputRun(std::u16string_view text, const CtlGlyphRun& run, RunOutput output,
                               double x, double y, double spacing) {
    const int n = run.GetGlyphCount();
    if (n <= 0 || !state_.font) return;
    const int textLength = static_cast<int>(text.size());
    int start = 0, length = 0;
    if (output == RunOutput::AtPoint) {
        // The run's letter spacing is the state's while its text is written, and only then:
        // texts drawn later do not inherit it.
        struct SpacingScope {
            double& slot;
            double saved;
            ~SpacingScope() { slot = saved; }
        } scope{state_.characterSpacing, state_.characterSpacing};
        state_.characterSpacing = spacing;
        // Reads the entry after the last counted glyph, here and in the cluster loop: glyphs needs
        // a closing element whose character tells where the last glyph's text ends.
        CharacterRange(run.glyphs[0].character, run.glyphs[n].character, textLength, start, length);
        OutputText(text.data() + start, length, x, y);
        return;
    }
    // Cluster by cluster, each centred across the line height (scaled by the width ratio for
    // upright characters down a column).
    double L = state_.font->GetLineHeight();
    if (output == RunOutput::ClustersDown) L *= state_.textWidthRatio;
    double s = 0;
    for (int i = 0; i < n;) {
        // A cluster is a glyph with the continuation glyphs after it. Their advances are added up
        // and their characters are written as one text, so marks stay with their base.
        int next = i + 1;
        double extent = run.glyphs[i].advance;
        while (next < n && run.glyphs[next].continuation != 0) extent += run.glyphs[next++].advance;
        CharacterRange(run.glyphs[i].character, run.glyphs[next].character, textLength, start,
                       length);
        // The glyph's own x gives the place along the line, and s adds the letter spacing of the
        // clusters already written, so the third one is moved by twice the spacing. With a line
        // height of 20 and an extent of 12, the cluster is shifted by (20 - 12) / 2 = 4 across the
        // line.
        const double p = run.glyphs[i].x;
        if (output == RunOutput::ClustersAcross)
            OutputText(text.data() + start, length, x + p + s, y - (L - extent) / 2);
        else
            OutputText(text.data() + start, length, x + (L - extent) / 2, y + p + s);
        s += spacing;
        i = next;
    }
}

inline void CvxPDFGraphics::OutputSingleLine(TextBlockLayout& layout,
                                             const SingleLineText& line) {
    // What the canvas's drawing comes to for it: the run's characters at the point, in the
    // line's spacing, the format's width ratio and the markup colour if any.
    const std::u16string_view text = layout.text();
    const CtlGlyphRun& run = *line.run;
    const int n = run.GetGlyphCount();
    int start = 0, length = 0;
    CharacterRange(run.glyphs[0].character, run.glyphs[n].character,
                   static_cast<int>(text.size()), start, length);
    if (length <= 0) return;
    const int32_t markup = layout.markupColor();
    // Colour, spacing and ratio go in as arguments, so state_ is not changed and nothing has to be
    // put back. The caller must have checked that there is a current font. A markup colour of -1
    // means none is set.
    writer_.ShowTextInState(*state_.font,
                            markup != -1 ? static_cast<COLORREF>(markup) : state_.textColor,
                            line.spacing, state_.textAngle, layout.format()->FontWidthRatio,
                            text.data() + start, length, line.x, line.y);
}

void CvxPDFGraphics::DrawTextLayout(const RECT& r, TextBlockLayout& layout) {
    SingleLineText line;
    if (state_.font) {
        const double box[4] = {UnitsToPixels(r.left), UnitsToPixels(r.top),
                               UnitsToPixels(r.right), UnitsToPixels(r.bottom)};
        // When the layout cannot be placed as a single line, or there is no font, control falls
        // through to the canvas's general drawing.
        if (layout.PlaceSingleLine(box, line)) {
            if (line.clips == 0) {
                OutputSingleLine(layout, line);
                return;
            }
            // The clips end as the line painter's end, also when the text fails.
            struct Clips {
                CvxPDFGraphics& g;
                int pushed = 0;
                ~Clips() {
                    while (pushed-- > 0) g.PopClipRect();
                }
            } clips{*this};
            // The count goes up only after a push has returned, so the destructor pops just the
            // clips that were completed.
            for (; clips.pushed < line.clips; ++clips.pushed) PushClipRect(line.clip[clips.pushed]);
            OutputSingleLine(layout, line);
            return;
        }
    }
    CvxCanvasGraphics::DrawTextLayout(r, layout);
}

void CvxPDFGraphics::DrawChar(uint32_t codePoint, const RECT& r, int alignFlags) {
    PendingCodePoint pending(pendingCodePoint_, codePoint);
    CvxCanvasGraphics::DrawChar(codePoint, r, alignFlags);
}

void CvxPDFGraphics::ShowGlyph(const CtlGlyph& glyph, double x, double y) {
    // The text is written from the character and not from the glyph index, so outside DrawChar,
    // where the slot is 0, there is nothing to write.
    if (pendingCodePoint_ == 0 || glyph.glyph < 0) return;
    // Two units are enough for one code point: U+0041 takes one, U+1F600 takes a surrogate pair.
    char16_t units[2];
    const int n = marvane::IteratorUtf32ToUtf16(pendingCodePoint_, units);
    OutputText(units, n, x, y);
}

void CvxPDFGraphics::ShowGlyphRun(SimpleTextRun& run, double x, double y) {
    OutputText(run.text().data(), static_cast<int>(run.text().size()), x, y);
}

void CvxPDFGraphics::ShowLineL2R(double x, double y, int line, double spacing) {
    OutputRun(LayoutText(), GetLayoutLineRun(line), RunOutput::AtPoint, x, y, spacing);
}

void CvxPDFGraphics::ShowLineR2L(double x, double y, int line, double spacing, double extent) {
    // The text is anchored at the far end of the line: x=50 with an extent of 200 starts at 250.
    OutputRun(LayoutText(), GetLayoutLineRun(line), RunOutput::AtPoint, x + extent, y, spacing);
}

void CvxPDFGraphics::ShowLineHCentered(double x, double y, int line, double spacing) {
    OutputRun(LayoutText(), GetLayoutLineRun(line), RunOutput::ClustersAcross, x, y, spacing);
}

void CvxPDFGraphics::ShowLineVCentered(double x, double y, int line, double spacing) {
    OutputRun(LayoutText(), GetLayoutLineRun(line), RunOutput::ClustersDown, x, y, spacing);
}

void CvxPDFGraphics::ShowLineD2U(double x, double y, int line, double spacing, double extent) {
    OutputRun(LayoutText(), GetLayoutLineRun(line), RunOutput::AtPoint, x, y + extent, spacing);
}

void CvxPDFGraphics::ShowLineU2D(double x, double y, int line, double spacing) {
    OutputRun(LayoutText(), GetLayoutLineRun(line), RunOutput::AtPoint, x, y, spacing);
}

namespace {
double FirstPosition(const CtlGlyphRun& run) {
    // The offset of a run within its line. The AtPoint calls below must add it themselves, as
    // OutputRun writes the whole run at the given point; the centred ones must not, since
    // OutputRun adds each cluster's x and the offset would count twice.
    return run.glyphs.empty() ? 0.0 : run.glyphs[0].x;
}
}  // namespace

void CvxPDFGraphics::ShowRunL2R(double x, double y, const CtlGlyphRun& run, double spacing) {
    OutputRun(LayoutText(), run, RunOutput::AtPoint, x + FirstPosition(run), y, spacing);
}

void CvxPDFGraphics::ShowRunR2L(double x, double y, const CtlGlyphRun& run, double spacing,
                                double extent) {
    // The offset is measured from the far end here, so it is subtracted: x=50, an extent of 200
    // and a first position of 30 give 220. ShowRunD2U does the same along y.
    OutputRun(LayoutText(), run, RunOutput::AtPoint, x + extent - FirstPosition(run), y, spacing);
}

void CvxPDFGraphics::ShowRunHCentered(double x, double y, const CtlGlyphRun& run, double spacing) {
    OutputRun(LayoutText(), run, RunOutput::ClustersAcross, x, y, spacing);
}

void CvxPDFGraphics::ShowRunVCentered(double x, double y, const CtlGlyphRun& run, double spacing) {
    OutputRun(LayoutText(), run, RunOutput::ClustersDown, x, y, spacing);
}

void CvxPDFGraphics::ShowRunD2U(double x, double y, const CtlGlyphRun& run, double spacing,
                                double extent) {
    OutputRun(LayoutText(), run, RunOutput::AtPoint, x, y + extent - FirstPosition(run), spacing);
}

void CvxPDFGraphics::ShowRunU2D(double x, double y, const CtlGlyphRun& run, double spacing) {
    OutputRun(LayoutText(), run, RunOutput::AtPoint, x, y + FirstPosition(run), spacing);
}

}  // namespace vexil
