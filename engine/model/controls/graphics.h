// The drawing and measuring seams of the object model. Controls draw through the abstract
// surface IvxGraphics and measure text through text layouts made by the installed text measurer;
// the drawing layer implements both and installs the measurer at start-up, so the model links
// and tests without it. Coordinates are drawing coordinates: 1/256 of a drawing unit (96 per
// inch); colours are 0x00BBGGRR.
//
// Failure rules: the operations of a surface and of a layout may throw CmvException family
// failures; the callers of the model report them under their own context text. Without an
// installed measurer, making a layout throws CvxException "Text measuring is not available.".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/controls/textlayout.h"

namespace marvane {
class CmvFont;
}

namespace vexil {

class CVXFont;
class CVXImageList;
class CVXPen;
class CVXTextFormat;
class CvxPicture;
struct CvxBarcodeBaseImpl;
class CvxChartBaseImpl;

struct VXRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const VXRect&) const = default;
};

// Pixels (1/96 inch) as drawing coordinates (1/256 pixel), rounded half up.
inline int32_t ToDrawing(double pixels) {
    return static_cast<int32_t>(pixels * 256 + 0.5);
}

// A drawing length computed in 64 bits, held to the range of a drawing coordinate.
inline int32_t SaturatedLength(int64_t length) {
    return length > INT32_MAX   ? INT32_MAX
           : length < INT32_MIN ? INT32_MIN
                                : static_cast<int32_t>(length);
}

struct VXSize {
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const VXSize&) const = default;
};

struct VXPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const VXPoint&) const = default;
};

// The two control points at p1 of a smooth curve through p0, p1, p2: with d1 = |p1 - p0| and
// d2 = |p2 - p1|, `before` = p1 - (p2 - p0) x 0.4 d1 / (d1 + d2) and `after` = p1 + (p2 - p0) x
// 0.4 d2 / (d1 + d2) (factors 1 when d1 + d2 is 0), each coordinate + 0.5 and truncated.
void CalcBezierControlPoints(const VXPoint& p0, const VXPoint& p1, const VXPoint& p2,
                             VXPoint& before, VXPoint& after);

// What a character grid box draws: its text one character (or icon tag) per cell, in a row of
// cells laid out from the right, with an optional caption above them and a class line.
struct VXCharGrid {
    std::u16string text;
    std::u16string label;  // the caption; empty: none
    const CVXPen* gridLine = nullptr;   // null: no grid lines
    const CVXPen* classLine = nullptr;  // null: no class line
    int32_t classPos = 0;   // cells from the right after which the class line stands; 0 none
    int32_t gridCount = 0;  // 0 or less: as many cells as fit
    double gridSpacing = 0;  // report units
    double gridWidth = 0;    // report units; 0: derived
    int32_t unit = 1;        // the report unit: 1 centimetre, anything else inch
    marvane::CmvFont* font = nullptr;       // the characters' font; null: the surface's
    marvane::CmvFont* labelFont = nullptr;  // the caption's font; null: the characters'
    // Where icon numbers of 1 or more find their pictures (1-based); null: nowhere.
    const CVXImageList* images = nullptr;
};

class IvxGraphics;

// The drawing surface every control draws on (a page recorder, a cell recorder, PDF, an image,
// the screen or a printer).
class IvxGraphics {
public:
    enum DeviceType : int32_t {
        kPageRecorder = 0,
        kCellRecorder = 1,
        kPdf = 2,
        kImage = 3,
        kScreen = 4,
        kPrinter = 5,
    };

    virtual ~IvxGraphics();
    virtual int32_t GetDeviceType() const = 0;

    // The pen of the line operations; a surface may skip the change when it already holds that
    // very pen object.
    virtual void SetPen(const CVXPen& pen) = 0;
    virtual const CVXPen* GetPen() const = 0;
    virtual void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    // The fast paths of axis-parallel lines.
    virtual void DrawHorzLine(int32_t y, int32_t x1, int32_t x2) = 0;
    virtual void DrawVertLine(int32_t x, int32_t y1, int32_t y2) = 0;
    // A shape of the shape-type values (1 circle ... 7 line); filled when fillStyle is 1.
    virtual void DrawShape(int32_t shapeType, const VXRect& r, const CVXPen& pen,
                           uint32_t fillColor, int32_t fillStyle, int32_t radiusX,
                           int32_t radiusY) = 0;
    // Fills the rectangle unless the colour is white.
    virtual void FillBackRect(const VXRect& r, uint32_t color) = 0;
    virtual void DrawPicture(CvxPicture& picture, int32_t alignment, int32_t sizeMode,
                             const VXRect& r, uint32_t background, int32_t backStyle,
                             int32_t transparentMode, int32_t rotateMode) = 0;
    // A system image (negative system-image values: -1 checked ...).
    virtual void DrawSystemIcon(int32_t image, int32_t alignment, int32_t sizeMode, const VXRect& r,
                                uint32_t background, int32_t backStyle,
                                int32_t transparentMode) = 0;
    // `codePage` turns the text into bytes; `narrowBarWidth` is in drawing coordinates (0:
    // automatic).
    virtual void DrawBarcode(const CvxBarcodeBaseImpl& settings, const VXRect& r,
                             const std::u16string& text, int32_t codePage, int32_t narrowBarWidth,
                             uint32_t backColor, uint32_t foreColor, uint32_t background) = 0;
    // A chart drawn into r with paths and texts (render/chart/chartdraw.h): `font` is the
    // control's font, titleFont and valueFont the chart's (null keeps the surface's font).
    virtual void DrawChart(CvxChartBaseImpl& chart, const VXRect& r, marvane::CmvFont* font,
                           marvane::CmvFont* titleFont, marvane::CmvFont* valueFont) = 0;
    // A character grid box's cells and characters in its content box.
    virtual void DrawCharGrid(const VXCharGrid& grid, const VXRect& r) = 0;
    // A whole text layout, or `lineCount` lines of it from the 0-based `firstLine`.
    virtual void DrawTextLayout(CvxTextLayoutBase& layout, const VXRect& r) = 0;
    virtual void DrawTextLayoutLines(CvxTextLayoutBase& layout, const VXRect& r, int32_t firstLine,
                                     int32_t lineCount) = 0;

    // ---- The primitives of the graphics object (custom drawing). A surface that has no such
    // primitive (a test double) ignores the call and reads neutral values. Shapes and lines
    // are added to the current path; the path operations paint or clip it.
    enum PathOperation : int32_t {
        kClosePath = 0,
        kStrokePath = 1,
        kFillPath = 2,
        kStrokeAndFillPath = 3,
        kClipPath = 4,
        // Drops a path that was built and never painted (nothing else changes).
        kDropPath = 5,
    };
    virtual void PathOp(PathOperation operation);
    virtual void MoveTo(int32_t x, int32_t y);
    virtual void LineTo(int32_t x, int32_t y);
    virtual void Rectangle(const VXRect& r);
    virtual void RoundRect(const VXRect& r, int32_t radiusX, int32_t radiusY);
    virtual void Ellipse(const VXRect& r);
    // Angles in degrees; `connect` joins the arc to the current point of the path.
    virtual void Arc(int32_t cx, int32_t cy, int32_t radius, double beginAngle, double endAngle,
                     bool connect);
    virtual void EllipseArc(const VXRect& r, double beginAngle, double endAngle, bool connect);
    virtual void CurveTo(const VXPoint& control1, const VXPoint& control2, const VXPoint& end);
    // Painted at once with the current pen and fill colour.
    virtual void DrawPixel(int32_t x, int32_t y, uint32_t color);
    virtual void FillRect(const VXRect& r, uint32_t color);
    virtual void GradientFillRect(const VXRect& r, uint32_t beginColor, uint32_t endColor,
                                  int32_t mode);
    virtual void DrawMarker(const VXRect& r, int32_t style);
    virtual void DrawEllipsePie(const VXRect& r, double beginAngle, double endAngle, bool stroke,
                                bool fill);
    virtual void DrawCirclePie(int32_t cx, int32_t cy, int32_t radius, double beginAngle,
                               double endAngle, bool stroke, bool fill);
    // Texts in the current font, text colour, angle and width ratio; nothing without a font.
    virtual void DrawRotateText(const std::u16string& text, int32_t x, int32_t y, double angle);
    virtual void DrawFormatText(const std::u16string& text, const VXRect& r,
                                const CVXTextFormat& format);
    // The text in a box of its measured size at (x, y), top left.
    virtual void DrawLabelText(const std::u16string& text, int32_t x, int32_t y);
    // The text with the font shrunk (and narrowed) until it fits the box.
    virtual void DrawFormatTextShrinkToFit(const std::u16string& text, const VXRect& r,
                                           const CVXTextFormat& format);
    // Clip rectangles (intersected with the current clip) and their depth.
    virtual void PushClipRect(const VXRect& r);
    virtual void PopClipRect();
    virtual int32_t GetClipDepth() const;
    // The drawing state (colours, pen, text angle and ratio, font, device state): one saved copy
    // on the surface, nested device saves.
    virtual void StateSave();
    virtual void StateRestore();
    virtual void FontPointChangeTo(double points);
    virtual void FontPointRestore();
    virtual uint32_t GetFillColor() const;
    virtual void SetFillColor(uint32_t color);
    virtual uint32_t GetTextColor() const;
    virtual void SetTextColor(uint32_t color);
    virtual void SetTextAngle(double degrees);
    virtual void SetTextWidthRatio(double ratio);
    virtual marvane::CmvFont* GetFont() const;
    virtual void SetFont(marvane::CmvFont* font);
};

// Makes text layouts for measuring.
class IvxTextMeasurer {
public:
    virtual ~IvxTextMeasurer();
    // A format-text layout of the text with the text format in the font.
    virtual std::unique_ptr<CvxTextLayoutBase> CreateFormatTextLayout(
        const char16_t* text, int32_t length, const CVXTextFormat& format,
        const marvane::CmvFont& font) = 0;
};

// Installs the process-wide measurer (owned by the caller, alive until replaced); null removes
// it. Set at start-up, read afterwards by any thread.
void SetTextMeasurer(IvxTextMeasurer* measurer);
IvxTextMeasurer* GetTextMeasurer();
// A layout from the installed measurer; throws when none is installed.
std::unique_ptr<CvxTextLayoutBase> CreateFormatTextLayout(const char16_t* text, int32_t length,
                                                          const CVXTextFormat& format,
                                                          const marvane::CmvFont& font);

// One line of a text broken into lines: its first unit and its unit count.
struct VXTextLine {
    int32_t start;
    int32_t length;
};
// The drawing layer's line breaking: appends the lines the text takes when laid out at `width`
// in the font and format (null: the default format); with the format's word wrap on, the lines
// that fit `height` together make one entry; without a font the text is one line. Widths and
// heights in drawing coordinates.
using VXWrapTextIntoLines = void (*)(const char16_t* text, int32_t length, marvane::CmvFont* font,
                                     const CVXTextFormat* format, int32_t width, int32_t height,
                                     std::vector<VXTextLine>& out);
// Installs the line breaking (null removes it); set at start-up, read by any thread.
void SetWrapTextIntoLines(VXWrapTextIntoLines wrap);
// Through the installed line breaking; throws CvxException "Text measuring is not available."
// when none is installed.
void WrapTextIntoLines(const char16_t* text, int32_t length, marvane::CmvFont* font,
                       const CVXTextFormat* format, int32_t width, int32_t height,
                       std::vector<VXTextLine>& out);

}  // namespace vexil
