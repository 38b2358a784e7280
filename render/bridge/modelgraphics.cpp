/*
 * Passes the model's drawing calls on to the wrapped surface, turning VXRect and VXPoint into RECT
 * and POINT on the way. Some calls do more: fills and pictures first test their rectangle, text
 * layouts may go straight to a recorder, and label and shrink-to-fit texts are measured here
 * before the surface draws them. Pen, font, colours, text angle and width ratio live in the
 * surface's state and not in the adapter, so a value set here also holds for code that draws on
 * the surface directly.
 */
#include "render/bridge/modelgraphics.h"

#include <algorithm>
#include <climits>
#include <typeinfo>

#include "render/chart/chartdraw.h"
#include "core/fonts.h"
#include "render/graphics/boxlayout.h"
#include "render/graphics/graphics.h"
#include "render/text/layout.h"
#include "render/text/measure.h"

namespace vexil {

namespace {

// The edges are copied without sorting, so a rectangle turned inside out stays so and the tests
// made after the conversion can still catch it.
RECT ToRect(const VXRect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}

POINT ToPoint(const VXPoint& p) {
    return POINT{p.x, p.y};
}

// Clamps the length, so a text beyond INT_MAX characters is cut there and does not turn into a
// negative count.
int TextLength(const std::u16string& text) {
    return static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
}

}  // namespace

int32_t CvxModelGraphics::GetDeviceType() const {
    return graphics_.GetDeviceType();
}

void CvxModelGraphics::SetPen(const CVXPen& pen) {
    graphics_.SetPen(pen);
}

const CVXPen* CvxModelGraphics::GetPen() const {
    // The pointer aims into the surface's live state, not at a copy, so it must not outlive the
    // surface and what it shows can change with later calls.
    return &graphics_.state().pen;
}

void CvxModelGraphics::DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    graphics_.DrawLine(x1, y1, x2, y2);
}

void CvxModelGraphics::DrawHorzLine(int32_t y, int32_t x1, int32_t x2) {
    graphics_.DrawLine(x1, y, x2, y);
}

void CvxModelGraphics::DrawVertLine(int32_t x, int32_t y1, int32_t y2) {
    graphics_.DrawLine(x, y1, x, y2);
}

// The comparisons are strict, unlike the IsRectEmpty tests of the fills: top 10 with bottom 10
// passes, top 10 with bottom 9 does not.
void CvxModelGraphics::DrawShape(int32_t shapeType, const VXRect& r, const CVXPen& pen,
                                 uint32_t fillColor, int32_t fillStyle, int32_t radiusX,
                                 int32_t radiusY) {
    // A box turned inside out holds no shape; a flat one still holds the line shape.
    if (r.right < r.left || r.bottom < r.top) return;
    graphics_.DrawShape(shapeType, ToRect(r), pen, fillColor, fillStyle, radiusX, radiusY);
}

void CvxModelGraphics::FillBackRect(const VXRect& r, uint32_t color) {
    const RECT rect = ToRect(r);
    // cairo would fill a rectangle turned inside out as if it were the right way round.
    if (IsRectEmpty(rect)) return;
    graphics_.FillBackRect(rect, color);
}

void CvxModelGraphics::DrawPicture(CvxPicture& picture, int32_t alignment, int32_t sizeMode,
                                   const VXRect& r, uint32_t background, int32_t backStyle,
                                   int32_t transparentMode, int32_t rotateMode) {
    const RECT rect = ToRect(r);
    if (IsRectEmpty(rect)) return;
    graphics_.DrawPicture(&picture, alignment, sizeMode, rect, background, backStyle,
                          transparentMode, rotateMode);
}

void CvxModelGraphics::DrawSystemIcon(int32_t image, int32_t alignment, int32_t sizeMode,
                                      const VXRect& r, uint32_t background, int32_t backStyle,
                                      int32_t transparentMode) {
    const RECT rect = ToRect(r);
    if (IsRectEmpty(rect)) return;
    graphics_.DrawSystemIcon(image, alignment, sizeMode, rect, background, backStyle,
                             transparentMode, false);
}

// The rectangle goes over untested, and the text goes as a terminated string without a length, so
// a zero character inside it would end it.
void CvxModelGraphics::DrawBarcode(const CvxBarcodeBaseImpl& settings, const VXRect& r,
                                   const std::u16string& text, int32_t codePage,
                                   int32_t narrowBarWidth, uint32_t backColor, uint32_t foreColor,
                                   uint32_t background) {
    graphics_.DrawBarcode(settings, ToRect(r), text.c_str(), codePage, narrowBarWidth, backColor,
                          foreColor, background);
}

void CvxModelGraphics::DrawChart(CvxChartBaseImpl& chart, const VXRect& r,
                                 marvane::CmvFont* font, marvane::CmvFont* titleFont,
                                 marvane::CmvFont* valueFont) {
    // The qualifier is needed: inside the class the plain name would find this method and not the
    // free function.
    vexil::DrawChart(chart, graphics_, ToRect(r), font, titleFont, valueFont);
}

void CvxModelGraphics::DrawCharGrid(const VXCharGrid& grid, const VXRect& r) {
    // Strict like the test in DrawShape, so a flat grid rectangle still reaches the surface.
    if (r.right < r.left || r.bottom < r.top) return;
    graphics_.DrawCharGrid(grid, ToRect(r));
}

ItlTextLayoutRecorder* CvxModelGraphics::DirectRecorder(CvxTextLayoutBase& layout) const {
    // What a format-text layout does on a recorder, without the layout's drawing layers: it
    // hands itself to the recorder as it is. A layout with a font of its own (after shrink-to-fit)
    // lends the surface that font for the call, and a layout of another kind (HTML, or one
    // derived from the format-text layout) draws as it does: those take the general way.
    const int32_t device = graphics_.GetDeviceType();
    if (device != kDevicePageRecorder && device != kDeviceCellRecorder) return nullptr;
    if (!HandsOverAsItIs(layout)) return nullptr;
    // This may be null too; both callers then let the layout draw itself.
    return graphics_.GetTextLayoutRecorder();
}

void CvxModelGraphics::DrawTextLayout(CvxTextLayoutBase& layout, const VXRect& r) {
    // The recorder gets the layout object itself, while Draw below lets the layout issue its own
    // drawing calls on the surface.
    if (ItlTextLayoutRecorder* recorder = DirectRecorder(layout)) {
        recorder->RecordTextLayout(ToRect(r), layout);
        return;
    }
    layout.Draw(graphics_, ToRect(r));
}

void CvxModelGraphics::DrawTextLayoutLines(CvxTextLayoutBase& layout, const VXRect& r,
                                           int32_t firstLine, int32_t lineCount) {
    if (lineCount <= 0) return;
    const int64_t end = static_cast<int64_t>(firstLine) + lineCount;
    const int endLine = static_cast<int>(std::min<int64_t>(end, INT_MAX));
    if (ItlTextLayoutRecorder* recorder = DirectRecorder(layout)) {
        recorder->RecordTextLayoutLines(ToRect(r), layout, firstLine, endLine);
        return;
    }
    layout.DrawLines(graphics_, ToRect(r), firstLine, endLine);
}

// There is no default case, so a value outside the listed operations does nothing.
void CvxModelGraphics::PathOp(PathOperation operation) {
    switch (operation) {
        case kClosePath: graphics_.ClosePath(); break;
        case kStrokePath: graphics_.StrokePath(); break;
        case kFillPath: graphics_.FillPath(); break;
        case kStrokeAndFillPath: graphics_.StrokeAndFillPath(); break;
        case kClipPath: graphics_.ClipPath(); break;
        case kDropPath:
            // Clipping consumes the path; the device restore takes the clip back.
            graphics_.Save();
            // The clip is wanted only because it uses up the path. The Save must come before it,
            // or the clip would go on limiting later drawing.
            graphics_.ClipPath();
            graphics_.Restore();
            break;
    }
}

void CvxModelGraphics::MoveTo(int32_t x, int32_t y) {
    graphics_.MoveTo(x, y);
}

void CvxModelGraphics::LineTo(int32_t x, int32_t y) {
    graphics_.LineTo(x, y);
}

// Unlike FillRect, this and the other rectangle-based shapes down to EllipseArc pass their
// rectangle on untested, even when it is empty or inside out.
void CvxModelGraphics::Rectangle(const VXRect& r) {
    graphics_.Rectangle(ToRect(r));
}

void CvxModelGraphics::RoundRect(const VXRect& r, int32_t radiusX, int32_t radiusY) {
    graphics_.RoundRect(ToRect(r), radiusX, radiusY);
}

void CvxModelGraphics::Ellipse(const VXRect& r) {
    graphics_.Ellipse(ToRect(r));
}

void CvxModelGraphics::Arc(int32_t cx, int32_t cy, int32_t radius, double beginAngle,
                           double endAngle, bool connect) {
    graphics_.Arc(cx, cy, radius, beginAngle, endAngle, connect);
}

void CvxModelGraphics::EllipseArc(const VXRect& r, double beginAngle, double endAngle,
                                  bool connect) {
    graphics_.EllipseArc(ToRect(r), beginAngle, endAngle, connect);
}

void CvxModelGraphics::CurveTo(const VXPoint& control1, const VXPoint& control2,
                               const VXPoint& end) {
    graphics_.CurveTo(ToPoint(control1), ToPoint(control2), ToPoint(end));
}

void CvxModelGraphics::DrawPixel(int32_t x, int32_t y, uint32_t color) {
    graphics_.DrawPixel(x, y, color);
}

void CvxModelGraphics::FillRect(const VXRect& r, uint32_t color) {
    const RECT rect = ToRect(r);
    // Tested for the same reason as in FillBackRect: an inside-out rectangle must not be painted
    // as if it were upright.
    if (IsRectEmpty(rect)) return;
    graphics_.FillRect(rect, color);
}

void CvxModelGraphics::GradientFillRect(const VXRect& r, uint32_t beginColor, uint32_t endColor,
                                        int32_t mode) {
    const RECT rect = ToRect(r);
    if (IsRectEmpty(rect)) return;
    graphics_.GradientFillRect(rect, beginColor, endColor, mode);
}

void CvxModelGraphics::DrawMarker(const VXRect& r, int32_t style) {
    graphics_.DrawMarkerShape(ToRect(r), style, true);
}

void CvxModelGraphics::DrawEllipsePie(const VXRect& r, double beginAngle, double endAngle,
                                      bool stroke, bool fill) {
    graphics_.DrawEllipsePie(ToRect(r), beginAngle, endAngle, stroke, fill);
}

void CvxModelGraphics::DrawCirclePie(int32_t cx, int32_t cy, int32_t radius, double beginAngle,
                                     double endAngle, bool stroke, bool fill) {
    graphics_.DrawCirclePie(cx, cy, radius, beginAngle, endAngle, stroke, fill);
}

void CvxModelGraphics::DrawRotateText(const std::u16string& text, int32_t x, int32_t y,
                                      double angle) {
    graphics_.DrawRotateText(text.c_str(), TextLength(text), x, y, angle);
}

void CvxModelGraphics::DrawFormatText(const std::u16string& text, const VXRect& r,
                                      const CVXTextFormat& format) {
    graphics_.DrawFormatText(text.c_str(), TextLength(text), ToRect(r), format);
}

void CvxModelGraphics::DrawLabelText(const std::u16string& text, int32_t x, int32_t y) {
    // Measured as the graphics object's CalcLabelTextWidth and Height measure it: with the
    // default text format.
    const CVXTextFormat format;
    const TextSize256 size =
        MeasureTextExtent(text.c_str(), TextLength(text), graphics_.state().font, &format);
    // The additions run in 64 bits so that they cannot wrap before SaturatedLength gets them: x
    // 2147483000 plus a width of 1000 is 2147484000, more than an int32_t holds.
    const RECT r{x, y, SaturatedLength(int64_t{x} + size.width),
                 SaturatedLength(int64_t{y} + size.height)};
    constexpr int kTopLeft = 17;
    graphics_.DrawTextInRect(text.c_str(), TextLength(text), r, kTopLeft);
}

// A temporary layout works out how far the text must shrink, the font and the width ratio are
// adjusted from its answer, and the surface then draws the text with them. Without a current font
// nothing is drawn.
void CvxModelGraphics::DrawFormatTextShrinkToFit(const std::u16string& text, const VXRect& r,
                                                 const CVXTextFormat& format) {
    marvane::CmvFont* font = graphics_.state().font;
    if (!font) return;
    // The width ratio may be changed below, so the work is done on a copy and the caller's format
    // stays as it was.
    CVXTextFormat local;
    local.Assign(format);
    double size = 0, ratio = 0;
    int flags = 0;
    {
        // The layout is given the address of local and ends with this block, before the ratio in
        // local is changed.
        TextBlockLayout layout(text.c_str(), TextLength(text), &local, font);
        // Dividing by 256.0 turns 1/256 pixels into whole and fractional pixels: a width of 25600
        // becomes 100.0. The call fills size and ratio, and the flags tell which of them count: 1
        // for the size, 2 for the ratio, 3 for both.
        flags = layout.ShrinkToFit(r.Width() / 256.0, r.Height() / 256.0, size, ratio);
    }
    marvane::CmvFont* shrunk = font;
    if ((flags & 1) && size > 0) {
        // The surface's cache comes first and the font's own is the fallback. With neither, or
        // when GetFont returns null, the text is drawn in the unshrunk font.
        marvane::FontCache* cache = graphics_.fontCache() ? graphics_.fontCache() : font->cache();
        if (cache) {
            // Only the size is changed; the other attributes are carried over from the current
            // font.
            marvane::CmvFontData data = *font;
            data.size = size;
            if (marvane::CmvFont* f = cache->GetFont(data)) shrunk = f;
        }
    }
    // A ratio outside the range above 0 and up to 10 is ignored, and the format then keeps the
    // ratio it came with.
    if ((flags & 2) && ratio > 0 && ratio <= 10) local.SetFontWidthRatio(ratio);
    graphics_.state().font = shrunk;
    // Puts the surface's font back when the method is left, also when DrawFormatText throws;
    // otherwise later texts would be drawn in the shrunk font.
    struct FontBack {
        CvxGraphicsBase& g;
        marvane::CmvFont* font;
        ~FontBack() { g.state().font = font; }
    } back{graphics_, font};
    graphics_.DrawFormatText(text.c_str(), TextLength(text), ToRect(r), local);
}

// Even an empty rectangle is pushed. Leaving it out would make the matching PopClipRect take off a
// rectangle that an earlier call had pushed.
void CvxModelGraphics::PushClipRect(const VXRect& r) {
    graphics_.PushClipRect(ToRect(r));
}

void CvxModelGraphics::PopClipRect() {
    graphics_.PopClipRect();
}

int32_t CvxModelGraphics::GetClipDepth() const {
    return static_cast<int32_t>(graphics_.clipStack().size());
}

// This is the surface's StateSave, a different call from the Save that PathOp uses to drop a path.
void CvxModelGraphics::StateSave() {
    graphics_.StateSave();
}

void CvxModelGraphics::StateRestore() {
    graphics_.StateRestore();
}

void CvxModelGraphics::FontPointChangeTo(double points) {
    graphics_.FontPointChangeTo(points);
}

void CvxModelGraphics::FontPointRestore() {
    graphics_.FontPointRestore();
}

uint32_t CvxModelGraphics::GetFillColor() const {
    return graphics_.state().fillColor;
}

// Written straight into the surface's state with no call on the surface, as are the text settings
// and the font; only the pen goes through a method of its own.
void CvxModelGraphics::SetFillColor(uint32_t color) {
    graphics_.state().fillColor = color;
}

uint32_t CvxModelGraphics::GetTextColor() const {
    return graphics_.state().textColor;
}

void CvxModelGraphics::SetTextColor(uint32_t color) {
    graphics_.state().textColor = color;
}

void CvxModelGraphics::SetTextAngle(double degrees) {
    graphics_.state().textAngle = degrees;
}

void CvxModelGraphics::SetTextWidthRatio(double ratio) {
    graphics_.state().textWidthRatio = ratio;
}

marvane::CmvFont* CvxModelGraphics::GetFont() const {
    return graphics_.state().font;
}

// The adapter does not own the font, so the caller must keep it alive while it is current. Null is
// stored as it comes, and DrawFormatTextShrinkToFit then draws nothing.
void CvxModelGraphics::SetFont(marvane::CmvFont* font) {
    graphics_.state().font = font;
}

}  // namespace vexil
