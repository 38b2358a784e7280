/*
 * Turns rectangles and points from units into pixels and hands the text to the text engine's free
 * functions, passing this object as the surface they draw back on. Font, colours, angle and pen
 * are shared through state_, which those callbacks and the surface's own primitives both use.
 * Visible bounds are also given out in pixels, while clip boxes come in as pixels and go back to
 * units.
 */
#include "render/graphics/canvas.h"

#include "core/fonts.h"

namespace vexil {

CvxCanvasGraphics::~CvxCanvasGraphics() = default;

namespace {

// A rectangle of units as a box of pixels (left, top, right, bottom).
struct PixelBox {
    // The array lives as long as the temporary holding it, so box is valid until the call it is
    // passed to returns.
    explicit PixelBox(const RECT& r)
        : box{UnitsToPixels(r.left), UnitsToPixels(r.top), UnitsToPixels(r.right),
              UnitsToPixels(r.bottom)} {}
    double box[4];
};

}  // namespace

void CvxCanvasGraphics::DrawChar(uint32_t codePoint, const RECT& r, int alignFlags) {
    DrawCanvasChar(*this, codePoint, state_.font, PixelBox(r).box, alignFlags, state_.textAngle);
}

void CvxCanvasGraphics::DrawRotateText(const char16_t* text, int length, int32_t x, int32_t y,
                                       double angle) {
    DrawCanvasRotateText(*this, TextState(), state_.font, text, length, UnitsToPixels(x),
                         UnitsToPixels(y), angle);
}

void CvxCanvasGraphics::DrawTextLayout(const RECT& r, TextBlockLayout& layout) {
    DrawCanvasTextLayout(*this, TextState(), PixelBox(r).box, layout);
}

void CvxCanvasGraphics::DrawTextLayoutLines(const RECT& r, TextBlockLayout& layout, int firstLine,
                                            int endLine) {
    DrawCanvasTextLayoutLines(*this, TextState(), PixelBox(r).box, layout, firstLine, endLine);
}

void CvxCanvasGraphics::PrepareTextPen() {
    // Without a font the width is 0.
    state_.pen.Width = state_.font ? state_.font->GetUnderlineWidth() : 0.0;
    state_.pen.Color = state_.textColor;
    state_.pen.Style = 0;
}

bool CvxCanvasGraphics::GetVisibleBox(double box[4]) {
    RECT bounds;
    // On false the caller's box is left unwritten.
    if (!GetVisibleBounds(bounds)) return false;
    box[0] = UnitsToPixels(bounds.left);
    box[1] = UnitsToPixels(bounds.top);
    box[2] = UnitsToPixels(bounds.right);
    box[3] = UnitsToPixels(bounds.bottom);
    return true;
}

void CvxCanvasGraphics::PushClipRect(const double rect[4]) {
    CvxGraphicsBase::PushClipRect(RECT{PixelsToUnits(rect[0]), PixelsToUnits(rect[1]),
                                       PixelsToUnits(rect[2]), PixelsToUnits(rect[3])});
}

}  // namespace vexil
