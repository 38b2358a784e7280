// The engine's drawing surface: CvxGraphicsBase. Every drawing of a report (controls, borders,
// charts, barcodes, text layouts, the script Graphics object) goes through it. The base keeps
// the drawing state shared by all surfaces (colours, pen, text angle and width ratio, character
// spacing, font), one saved copy of it, the drawing origin and a stack of clip rectangles; it
// composes lines, borders, figures, picture placement and the text operations from the
// primitive path, clip and transform operations that each surface supplies.
//
// Failure rules: the base raises nothing of its own. DrawChar passes on the encoder's exception
// for a code point above 0xEFFFF; the text operations lay text out with the current font (no
// font: nothing is drawn) and pass on the text engine's exceptions; invalid input (no sides, zero-width pens,
// pictures without an image) draws nothing or only the background. A surface is used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "core/memory.h"
#include "engine/model/values/values.h"
#include "render/graphics/geometry.h"

namespace marvane {
class CmvFont;
class FontCache;
}  // namespace marvane

namespace vexil {

class CvxPicture;
struct CvxBarcodeBaseImpl;
struct VXCharGrid;
class TextBlockLayout;
class CvxGraphicsBase;
class ItlTextLayoutRecorder;

// Device type codes of GetDeviceType.
enum VXDeviceType : int32_t {
    kDevicePageRecorder = 0,
    kDeviceCellRecorder = 1,
    kDevicePdf = 2,
    kDeviceImage = 3,
    kDeviceScreen = 4,
    kDevicePrinter = 5,
};

// The drawing state every surface shares.
struct VXDrawingState {
    COLORREF fillColor = 0xFFFFFF;
    COLORREF textColor = 0;
    CVXPen pen;
    double characterSpacing = 0.0;
    double textAngle = 0.0;
    double textWidthRatio = 1.0;
    marvane::CmvFont* font = nullptr;  // borrowed
};

// The process-wide default drawing state (constant).
const VXDrawingState& GetDefaultDrawingState();
// The shared text format of plain texts: every field zero (constant).
CVXTextFormat& GetZeroTextFormat();


// A figure that the picture placement routine places in a rectangle: a picture or a system image.
class CvxDrawingObject {
public:
    virtual ~CvxDrawingObject();
    virtual void Draw(CvxGraphicsBase& graphics, const RECT& r, int transparentMode,
                      int rotateMode) = 0;
    // The figure's size in pixels.
    virtual SIZE GetSize() = 0;
};

class CvxDrawPicutre : public CvxDrawingObject {
public:
    explicit CvxDrawPicutre(CvxPicture* picture) : picture_(picture) {}
    void Draw(CvxGraphicsBase& graphics, const RECT& r, int transparentMode,
              int rotateMode) override;
    SIZE GetSize() override;

private:
    CvxPicture* picture_;
};

class CvxDrawSystemIcon : public CvxDrawingObject {
public:
    CvxDrawSystemIcon(int image, bool bold) : image_(image), bold_(bold) {}
    void Draw(CvxGraphicsBase& graphics, const RECT& r, int transparentMode,
              int rotateMode) override;
    SIZE GetSize() override { return SIZE{16, 16}; }

private:
    int image_;
    bool bold_;
};

class CvxGraphicsBase : public marvane::CmvNonCopyable {
public:
    explicit CvxGraphicsBase(marvane::FontCache* fontCache);
    virtual ~CvxGraphicsBase();

    // ---- Primitives each surface supplies -------------------------------------------------
    virtual int32_t GetDeviceType() const = 0;
    // The recorders' interface for whole text layouts; null on every other surface.
    virtual ItlTextLayoutRecorder* GetTextLayoutRecorder() { return nullptr; }
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    virtual void LineTo(int32_t x, int32_t y) = 0;
    virtual void Rectangle(const RECT& r) = 0;
    // Corners are quarter ellipses with the radii (units); an empty rectangle adds nothing.
    virtual void RoundRect(const RECT& r, int32_t radiusX, int32_t radiusY) = 0;
    // Counter-clockwise when end > begin, clockwise otherwise. Without connect and with a current
    // point the arc starts a new sub-path; otherwise a line joins it to the current point.
    virtual void Arc(int32_t cx, int32_t cy, int32_t radius, double beginAngle, double endAngle,
                     bool connect) = 0;
    virtual void Ellipse(const RECT& r) = 0;
    virtual void EllipseArc(const RECT& r, double beginAngle, double endAngle, bool connect) = 0;
    virtual void CurveTo(const POINT& control1, const POINT& control2, const POINT& end) = 0;
    virtual void DrawPixel(int32_t x, int32_t y, COLORREF colour) = 0;
    // mode is a gradient mode value; 0 fills with the begin colour.
    virtual void GradientFillRect(const RECT& r, COLORREF beginColour, COLORREF endColour,
                                  int mode) = 0;
    virtual void DrawRotateText(const char16_t* text, int length, int32_t x, int32_t y,
                                double angle) = 0;
    virtual void DrawTextLayout(const RECT& r, TextBlockLayout& layout) = 0;
    virtual void DrawTextLayoutLines(const RECT& r, TextBlockLayout& layout, int firstLine,
                                     int endLine) = 0;
    virtual void ClipPath() = 0;
    virtual void ClosePath() = 0;
    virtual void StrokePath() = 0;
    virtual void FillPath() = 0;
    virtual void StrokeAndFillPath() = 0;

    // ---- Operations the base composes -----------------------------------------------------
    // One character aligned in r (alignFlags: a text alignment value, 0x22 centres it).
    virtual void DrawChar(uint32_t codePoint, const RECT& r, int alignFlags);
    // Top-left corner at (x, y), never wrapped, never clipped by its layout box.
    virtual void DrawTextAt(const char16_t* text, int length, int32_t x, int32_t y);
    // alignFlags: the low 12 bits of a text format's flag word.
    virtual void DrawTextInRect(const char16_t* text, int length, const RECT& r, int alignFlags);
    virtual void DrawFormatText(const char16_t* text, int length, const RECT& r,
                                const CVXTextFormat& format);
    virtual void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // sides: 1 left, 2 top, 4 right, 8 bottom; the strokes lie inside r.
    virtual void DrawBorderSides(const RECT& r, int sides, const CVXPen& pen);
    // The base leaves the colour as the fill colour.
    virtual void FillRect(const RECT& r, COLORREF colour);
    virtual void DrawImage(CvxPicture& picture, const RECT& r, int transparentMode, int rotateMode);
    virtual void DrawSystemIcon(int systemImage, int alignment, int sizeMode, const RECT& r,
                                COLORREF backColour, int backStyle, int transparentMode, bool bold);
    virtual void DrawPicture(CvxPicture* picture, int alignment, int sizeMode, const RECT& r,
                             COLORREF backColour, int backStyle, int transparentMode,
                             int rotateMode);
    // The barcode of the text drawn into r by the barcode kit (defined with it, in
    // render/barcode/barcodedraw.cpp); a page recorder records the call. Throws
    // CvxBarcodeTextError for a text its code page cannot hold.
    virtual void DrawBarcode(const CvxBarcodeBaseImpl& settings, const RECT& r,
                             const char16_t* text, int codePage, int moduleWidth,
                             COLORREF spaceColour,
                             COLORREF barColour, COLORREF skipColour);
    // A character grid box's cells, caption, class line and characters or icons in r, composed
    // of lines, text and pictures (render/graphics/chargrid.cpp). Its fonts are the surface's
    // for the call only; the pen stays the last one it set.
    virtual void DrawCharGrid(const VXCharGrid& grid, const RECT& r);
    virtual void ResetDrawingState() {}
    virtual void OnPagePlayed() {}
    // The part of the surface that drawing can still mark (its extent and clip, through the
    // current transform), in the coordinates of the drawing operations (no origin offset); false
    // when the surface cannot tell. Drawing that repeats a figure over a box draws only here.
    virtual bool GetVisibleBounds(RECT& bounds) {
        (void)bounds;
        return false;
    }
    // r carries no origin offset.
    virtual void SetClipRect(const RECT& r) = 0;
    virtual void ResetClip() = 0;
    virtual void Rotate(double angle) = 0;
    virtual void Scale(double sx, double sy) = 0;
    virtual void Translate(int32_t dx, int32_t dy) = 0;
    virtual void Save() = 0;
    virtual void Restore() = 0;

    // ---- Clip stack and drawing state -----------------------------------------------------
    void PushClipRect(const RECT& r);
    void PopClipRect();
    void PopAllClipRects();
    void StateSave();
    void StateRestore();
    void FontPointChangeTo(double points);
    void FontPointRestore();
    void ResetDrawingDefaults();
    void InitDrawingState();
    void OffsetOrigin(int32_t dx, int32_t dy);

    // ---- Figures composed of the operations above ----------------------------------------
    void DrawBorder(const RECT& r, const CVXBorder& border);
    void DrawInnerHorzLine(int32_t y, int32_t x1, int32_t x2);
    void DrawInnerVertLine(int32_t x, int32_t y1, int32_t y2);
    // White (0xFFFFFF) is not painted.
    void FillBackRect(const RECT& r, COLORREF colour);
    void FinishPath(bool stroke, bool fill);
    void DrawMarkerShape(const RECT& r, int style, bool fill);
    // fillColour -1 (0xFFFFFFFF) means no fill.
    void DrawPointMarker(const RECT& r, int style, const CVXPen& pen, COLORREF fillColour);
    void DrawShapeOfType(int shapeType, const RECT& r, bool fill, int32_t radiusX, int32_t radiusY);
    void DrawShape(int shapeType, const RECT& r, const CVXPen& pen, COLORREF fillColour,
                   int fillStyle, int32_t radiusX, int32_t radiusY);
    void DrawSystemImage(int image, const RECT& r, bool bold);
    void DrawEllipsePie(const RECT& r, double beginAngle, double endAngle, bool stroke, bool fill);
    void DrawCirclePie(int32_t cx, int32_t cy, int32_t radius, double beginAngle, double endAngle,
                       bool stroke, bool fill);
    void DrawSmoothCurve(const std::vector<POINT>& points, const CVXPen& pen);
    void AddCenteredCirclePath(const RECT& r);
    void AddCenteredSquarePath(const RECT& r);
    void DrawDrawingObject(CvxDrawingObject& object, int alignment, int sizeMode, const RECT& r,
                           COLORREF backColour, int backStyle, int transparentMode, int rotateMode);

    // ---- Accessors ------------------------------------------------------------------------
    VXDrawingState& state() { return state_; }
    const VXDrawingState& state() const { return state_; }
    const VXDrawingState& savedState() const { return savedState_; }
    POINT origin() const { return origin_; }
    marvane::FontCache* fontCache() const { return fontCache_; }
    const std::deque<RECT>& clipStack() const { return clipStack_; }
    CVXTextFormat* textFormat() const { return textFormat_; }
    void SetTextFormat(CVXTextFormat* format) {
        textFormat_ = format ? format : &GetZeroTextFormat();
    }
    // Makes the pen current (nothing is copied when it is the graphics' own pen).
    void SetPen(const CVXPen& pen);

protected:
    POINT origin_;
    marvane::FontCache* fontCache_;
    VXDrawingState state_;
    VXDrawingState savedState_;
    CVXTextFormat* textFormat_;
    std::deque<RECT> clipStack_;
    marvane::CmvFont* savedFont_ = nullptr;
};

// Shrinks the longer side of r so that r becomes the square centred in it.
void MakeCenteredSquare(RECT& r);
// The two control points at p1 of a smooth curve through p0, p1, p2.
void CalcBezierControlPoints(const POINT& p0, const POINT& p1, const POINT& p2, POINT& before,
                             POINT& after);
// The points at two angles (degrees) on the ellipse inscribed in r.
void EllipsePointAtAngle(const RECT& r, double angle1, double angle2, POINT& p1, POINT& p2);
// One UTF-16 unit per cell of n equal cells of r, each centred: left to right, right to left,
// top to bottom, bottom to top.
void DrawCellTextsL2R(CvxGraphicsBase& g, const char16_t* chars, int n, const RECT& r);
void DrawCellTextsR2L(CvxGraphicsBase& g, const char16_t* chars, int n, const RECT& r);
void DrawCellTextsU2D(CvxGraphicsBase& g, const char16_t* chars, int n, const RECT& r);
void DrawCellTextsD2U(CvxGraphicsBase& g, const char16_t* chars, int n, const RECT& r);

}  // namespace vexil
