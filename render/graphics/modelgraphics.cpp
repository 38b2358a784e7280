/*
 * Passes drawing calls on to the graphics object in graphics_, turning each VXRect into a RECT on
 * the way. The pen is kept by that object, so SetPen and GetPen work on its state. Charts and text
 * layouts run the other way round: they are handed the graphics object and draw themselves on it.
 * Some methods drop boxes that are empty or inside out first, while barcodes, charts and text
 * layouts get their box unchecked.
 */
#include "render/graphics/modelgraphics.h"

#include <algorithm>
#include <climits>

#include "render/chart/chartdraw.h"
#include "render/graphics/graphics.h"

namespace vexil {

namespace {

RECT ToRect(const VXRect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}

}  // namespace

int32_t CvxModelGraphics::GetDeviceType() const {
    return graphics_.GetDeviceType();
}

void CvxModelGraphics::SetPen(const CVXPen& pen) {
    graphics_.SetPen(pen);
}

// The pointer leads into the graphics object's own state, so it must not be used after that object
// is gone.
const CVXPen* CvxModelGraphics::GetPen() const {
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

// A box with left and right both 10 passes the test here, whereas FillBackRect asks IsRectEmpty,
// because a fill needs an area.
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

void CvxModelGraphics::DrawBarcode(const CvxBarcodeBaseImpl& settings, const VXRect& r,
                                   const std::u16string& text, int32_t codePage,
                                   int32_t narrowBarWidth, uint32_t backColor, uint32_t foreColor,
                                   uint32_t background) {
    // The text goes on as a zero-terminated string, so a zero character inside it ends the
    // barcode's text.
    graphics_.DrawBarcode(settings, ToRect(r), text.c_str(), codePage, narrowBarWidth, backColor,
                          foreColor, background);
}

void CvxModelGraphics::DrawChart(CvxChartBaseImpl& chart, const VXRect& r,
                                 marvane::CmvFont* font, marvane::CmvFont* titleFont,
                                 marvane::CmvFont* valueFont) {
    // The qualifier is needed: inside this method the plain name finds the member DrawChart, which
    // hides the free function.
    vexil::DrawChart(chart, graphics_, ToRect(r), font, titleFont, valueFont);
}

void CvxModelGraphics::DrawCharGrid(const VXCharGrid& grid, const VXRect& r) {
    if (r.right < r.left || r.bottom < r.top) return;
    graphics_.DrawCharGrid(grid, ToRect(r));
}

void CvxModelGraphics::DrawTextLayout(CvxTextLayoutBase& layout, const VXRect& r) {
    layout.Draw(graphics_, ToRect(r));
}

void CvxModelGraphics::DrawTextLayoutLines(CvxTextLayoutBase& layout, const VXRect& r,
                                           int32_t firstLine, int32_t lineCount) {
    if (lineCount <= 0) return;
    const int64_t end = static_cast<int64_t>(firstLine) + lineCount;
    layout.DrawLines(graphics_, ToRect(r), firstLine,
                     static_cast<int>(std::min<int64_t>(end, INT_MAX)));
}

}  // namespace vexil
