// CVXGraphics: the report's drawing object for custom drawing. While a control with CustomDraw
// on is drawn, the report binds the object to the control's surface (IvxGraphics) and drawing
// area; scripts and C clients then draw with the members below, which convert user coordinates
// (pixels, or the report's unit with ByUnit) to drawing coordinates, keep the object's own
// current point and path mode, and hand each call to the surface. Unbound, the drawing members
// do nothing and the measuring members measure with the saved font.
//
// Failure rules: every member with a context text ("Graphics::Arc" ...) reports its failure
// through the report's failure convention and returns normally (0 for a measuring result). An
// argument that is not a finite number, or a coordinate past the drawing range, is such a
// failure: the member draws nothing. A null font or picture makes the member do nothing; a null
// text format means the default one. One custom drawing records at most kMaxDrawCalls drawing
// calls; past that nothing more is drawn and one report per run names the control.
//
// Thread: the thread that runs the report.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/model/controls/graphics.h"
#include "engine/model/values/values.h"

namespace vexil {

class CVXControl;
class CVXFont;
class CVXPicture;
class CVXReport;
class CVXGraphics;

// The canvas-style 2-D context of a graphics object: it keeps its graphics object and nothing
// else; its properties read neutral values and its members do nothing.
class CVXH5Context2D {
public:
    explicit CVXH5Context2D(CVXGraphics* graphics) : graphics_(graphics) {}
    CVXGraphics* GetCanvas() const { return graphics_; }

private:
    CVXGraphics* graphics_;
};

// The canvas text metrics: no state (its width reads 0); no member hands one out.
class CVXH5TextMetrics {};

class CVXGraphics {
public:
    static constexpr int64_t kMaxDrawCalls = 1000000;

    explicit CVXGraphics(CVXReport* owner);
    virtual ~CVXGraphics();
    CVXGraphics(const CVXGraphics&) = delete;
    CVXGraphics& operator=(const CVXGraphics&) = delete;
    CVXReport* GetOwner() const { return owner_; }

    // ---- Binding (the report's custom-draw event) ----
    // Binds the surface and the control's drawing area (drawing coordinates) for one custom
    // drawing; ByUnit becomes false. End undoes what the drawing left open: a clip path's saved
    // state, saves it did not restore, clip rectangles it pushed and a path it never painted;
    // pen, colour and font changes stay. Bindings nest (a custom drawing inside another).
    struct Binding {
        IvxGraphics* surface = nullptr;
        VXRect area;
        const CVXControl* control = nullptr;
        bool inPath = false;
        bool clipPathSaved = false;
        VXPoint current;
        int32_t clipDepth = 0;
        int32_t saves = 0;
        int64_t drawCalls = 0;
    };
    Binding BeginCustomDrawBinding(IvxGraphics* surface, const VXRect& area,
                                   const CVXControl* control);
    void EndCustomDrawBinding(Binding previous);
    IvxGraphics* GetSurface() const { return bound_.surface; }
    const VXRect& GetArea() const { return bound_.area; }

    // ---- Properties ----
    bool ByUnit = false;
    bool GetInPath() const { return bound_.inPath; }
    double GetLeft() const { return 0; }
    double GetTop() const { return 0; }
    double GetWidth() const;
    double GetHeight() const;
    double GetLeftInPaper() const;
    double GetTopInPaper() const;

    // ---- Path and shapes ----
    void Arc(double x, double y, double r, double beginAngle, double endAngle);
    void BeginPath();
    void ClipPath();
    void ClosePath();
    void CurveTo(double x1, double y1, double x2, double y2, double xEnd, double yEnd);
    void Ellipse(double x, double y, double width, double height, bool toFill);
    void EllipseArc(double x, double y, double width, double height, double beginAngle,
                    double endAngle);
    void EllipsePie(double x, double y, double width, double height, double beginAngle,
                    double endAngle, bool toFill);
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void FillRect(double x, double y, double width, double height, uint32_t color);
    void GradientFillRect(double x, double y, double width, double height, uint32_t beginColor,
                          uint32_t endColor, int32_t mode);
    void LineTo(double x, double y);
    void MoveTo(double x, double y);
    void Pie(double x, double y, double r, double beginAngle, double endAngle, bool toFill);
    void Rectangle(double x, double y, double width, double height, bool toFill);
    void RoundRect(double x, double y, double width, double height, int32_t cornerX,
                   int32_t cornerY, bool toFill);
    void DrawPixel(double x, double y, uint32_t color);
    void DrawPointMarker(int32_t style, double cx, double cy, double size);
    void PushClipRect(double x, double y, double width, double height);
    void PopClipRect();
    void StateSave();
    void StateRestore();

    // ---- Texts and pictures ----
    void DrawFormatText(const char16_t* text, double x, double y, double width, double height,
                        const CVXTextFormat* format);
    void DrawFormatTextShrinkToFit(const char16_t* text, double x, double y, double width,
                                   double height, const CVXTextFormat* format);
    void DrawLabelText(const char16_t* text, double x, double y);
    void DrawRotateText(const char16_t* text, double x, double y, double angle);
    void DrawText(const char16_t* text, double x, double y, double width, double height,
                  int32_t textAlign, bool wordWrap);
    void DrawPicture(CVXPicture* picture, double x, double y, double width, double height,
                     int32_t alignment, int32_t sizeMode, int32_t transparent);

    // ---- Pen, colours, font ----
    void SetPen(double width, uint32_t color, int32_t style);
    void SelectPen(double width, uint32_t color, int32_t style);
    void RestorePen();
    void SetFillColor(uint32_t color);
    void SelectFillColor(uint32_t color);
    void RestoreFillColor();
    void SetTextColor(uint32_t color);
    void SelectTextColor(uint32_t color);
    void RestoreTextColor();
    void SetTextRotateDegree(double degrees);
    void SetTextWidthRatio(double ratio);
    void SetFont(CVXFont* font);
    void SelectFont(CVXFont* font);
    // The control's own pooled font (the binding selects it around the drawing).
    void SelectPooledFont(marvane::CmvFont* font);
    void RestoreFont();
    void FontPointChangeTo(double points);
    void FontPointRestore();

    // ---- Measuring (user units) ----
    double CalcDrawFormatTextHeight(const char16_t* text, double width,
                                    const CVXTextFormat* format);
    double CalcDrawFormatTextWidth(const char16_t* text, const CVXTextFormat* format);
    double CalcLabelTextHeight(const char16_t* text);
    double CalcLabelTextWidth(const char16_t* text);
    int32_t CalcDrawFormatTextOutLen(const char16_t* text, double width, double height,
                                     const CVXTextFormat* format);
    int32_t CalcTextOutLen(double width, double height, const char16_t* text, bool wordWrap);

    CVXH5Context2D* GetContext(const char16_t* contextType);

    // User units of a drawing length.
    double ToUserUnits(int64_t units) const;

    // Draws the default appearance of `control` when its custom drawing runs now; outside it
    // nothing is drawn and the result is false. Drawing failures pass through.
    bool DrawDefault(const CVXControl* control) const;

    // The default drawing of one control for the time of its custom drawing (the page
    // generation sets it around the custom-draw event); the previous one comes back after.
    class DefaultDrawingScope {
    public:
        DefaultDrawingScope(CVXGraphics& graphics, const CVXControl* control,
                            std::function<void()> draw);
        ~DefaultDrawingScope();
        DefaultDrawingScope(const DefaultDrawingScope&) = delete;
        DefaultDrawingScope& operator=(const DefaultDrawingScope&) = delete;

    private:
        CVXGraphics& graphics_;
        const CVXControl* savedControl_;
        std::function<void()> savedDraw_;
    };

private:
    double Factor() const;
    int32_t Length(double v) const;
    VXPoint Point(double x, double y) const;
    VXRect Rect(double x, double y, double width, double height) const;
    // The bound surface when one more drawing call may be recorded, else null.
    IvxGraphics* Drawing();
    // The measuring font: the surface's, else the saved one.
    marvane::CmvFont* MeasuringFont() const;

    CVXReport* owner_;
    Binding bound_;
    uint32_t savedFillColor_ = 0;
    uint32_t savedTextColor_ = 0;
    CVXPen savedPen_;
    marvane::CmvFont* savedFont_ = nullptr;
    std::unique_ptr<CVXH5Context2D> context_;
    int32_t capReportedRun_ = -1;
    const CVXControl* defaultControl_ = nullptr;
    std::function<void()> defaultDraw_;
};

}  // namespace vexil
