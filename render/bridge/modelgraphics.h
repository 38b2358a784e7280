// CvxModelGraphics: the object model's drawing surface (IvxGraphics) on a render surface. The
// controls of the model draw through IvxGraphics; this adapter hands each call to the
// CvxGraphicsBase it wraps (a cairo image, the screen, a printer, PDF or a recorder), so one
// drawing code serves every target. Both sides measure in 1/256 pixel at 96 pixels per inch and
// use 0x00BBGGRR colours, so coordinates and colours pass unchanged.
//
// Failure rules: the wrapped surface's exceptions pass through (text drawing may throw what the
// text engine throws; DrawBarcode CvxBarcodeTextError for a text its code page cannot hold). An
// empty rectangle (no width or no height, or turned inside out) fills nothing and places no
// picture or system image; a shape in a rectangle turned inside out is not
// drawn, a flat one goes to the surface (the line shape lies on its top edge). The adapter
// borrows the surface, which must outlive it; it is used by the surface's thread only.
#pragma once

#include <typeinfo>

#include "engine/model/controls/graphics.h"
#include "render/graphics/boxlayout.h"

namespace vexil {

class CvxGraphicsBase;
class ItlTextLayoutRecorder;

class CvxModelGraphics : public IvxGraphics {
public:
    explicit CvxModelGraphics(CvxGraphicsBase& graphics) : graphics_(graphics) {}

    CvxGraphicsBase& graphics() const { return graphics_; }

    int32_t GetDeviceType() const override;
    void SetPen(const CVXPen& pen) override;
    // The surface's own current pen: a control's pen object is never it, so a control always
    // hands its pen over, and a pen changed by another drawing is never taken for the control's.
    const CVXPen* GetPen() const override;
    void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void DrawHorzLine(int32_t y, int32_t x1, int32_t x2) override;
    void DrawVertLine(int32_t x, int32_t y1, int32_t y2) override;
    void DrawShape(int32_t shapeType, const VXRect& r, const CVXPen& pen, uint32_t fillColor,
                   int32_t fillStyle, int32_t radiusX, int32_t radiusY) override;
    void FillBackRect(const VXRect& r, uint32_t color) override;
    void DrawPicture(CvxPicture& picture, int32_t alignment, int32_t sizeMode, const VXRect& r,
                     uint32_t background, int32_t backStyle, int32_t transparentMode,
                     int32_t rotateMode) override;
    void DrawSystemIcon(int32_t image, int32_t alignment, int32_t sizeMode, const VXRect& r,
                        uint32_t background, int32_t backStyle, int32_t transparentMode) override;
    void DrawBarcode(const CvxBarcodeBaseImpl& settings, const VXRect& r,
                     const std::u16string& text, int32_t codePage, int32_t narrowBarWidth,
                     uint32_t backColor, uint32_t foreColor, uint32_t background) override;
    // The chart's drawing on the wrapped surface (paths and texts).
    void DrawChart(CvxChartBaseImpl& chart, const VXRect& r, marvane::CmvFont* font,
                   marvane::CmvFont* titleFont, marvane::CmvFont* valueFont) override;
    // Nothing in a rectangle turned inside out.
    void DrawCharGrid(const VXCharGrid& grid, const VXRect& r) override;
    void DrawTextLayout(CvxTextLayoutBase& layout, const VXRect& r) override;
    // Draws lines firstLine .. firstLine + lineCount - 1; nothing for a count of 0 or less.
    void DrawTextLayoutLines(CvxTextLayoutBase& layout, const VXRect& r, int32_t firstLine,
                             int32_t lineCount) override;

    // The graphics object's primitives: each is the wrapped surface's operation of that name.
    void PathOp(PathOperation operation) override;
    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;
    void Rectangle(const VXRect& r) override;
    void RoundRect(const VXRect& r, int32_t radiusX, int32_t radiusY) override;
    void Ellipse(const VXRect& r) override;
    void Arc(int32_t cx, int32_t cy, int32_t radius, double beginAngle, double endAngle,
             bool connect) override;
    void EllipseArc(const VXRect& r, double beginAngle, double endAngle, bool connect) override;
    void CurveTo(const VXPoint& control1, const VXPoint& control2, const VXPoint& end) override;
    void DrawPixel(int32_t x, int32_t y, uint32_t color) override;
    // Nothing in an empty rectangle.
    void FillRect(const VXRect& r, uint32_t color) override;
    void GradientFillRect(const VXRect& r, uint32_t beginColor, uint32_t endColor,
                          int32_t mode) override;
    void DrawMarker(const VXRect& r, int32_t style) override;
    void DrawEllipsePie(const VXRect& r, double beginAngle, double endAngle, bool stroke,
                        bool fill) override;
    void DrawCirclePie(int32_t cx, int32_t cy, int32_t radius, double beginAngle, double endAngle,
                       bool stroke, bool fill) override;
    void DrawRotateText(const std::u16string& text, int32_t x, int32_t y, double angle) override;
    void DrawFormatText(const std::u16string& text, const VXRect& r,
                        const CVXTextFormat& format) override;
    // Measured with the surface's font and the default text format.
    void DrawLabelText(const std::u16string& text, int32_t x, int32_t y) override;
    // The shrunk font comes from the surface's font cache; the text is drawn as a format text,
    // so a recorder keeps no layout of it.
    void DrawFormatTextShrinkToFit(const std::u16string& text, const VXRect& r,
                                   const CVXTextFormat& format) override;
    void PushClipRect(const VXRect& r) override;
    void PopClipRect() override;
    int32_t GetClipDepth() const override;
    void StateSave() override;
    void StateRestore() override;
    void FontPointChangeTo(double points) override;
    void FontPointRestore() override;
    uint32_t GetFillColor() const override;
    void SetFillColor(uint32_t color) override;
    uint32_t GetTextColor() const override;
    void SetTextColor(uint32_t color) override;
    void SetTextAngle(double degrees) override;
    void SetTextWidthRatio(double ratio) override;
    marvane::CmvFont* GetFont() const override;
    void SetFont(marvane::CmvFont* font) override;

    // Whether a recorder takes the layout as it is: a format-text layout that lends the surface
    // no font of its own (after shrink-to-fit it does). An HTML layout, or one derived from the
    // format-text layout, draws as it does.
    static bool HandsOverAsItIs(const CvxTextLayoutBase& layout) {
        return typeid(layout) == typeid(CvxFormatTextLayout) &&
               !static_cast<const CvxFormatTextLayout&>(layout).ownFont();
    }

private:
    // The recorder a text layout is handed to straight away (as the layout's own drawing would
    // hand it), or null where the layout draws itself.
    ItlTextLayoutRecorder* DirectRecorder(CvxTextLayoutBase& layout) const;

    CvxGraphicsBase& graphics_;
};

}  // namespace vexil
