// The canvas layer: surfaces that draw glyphs themselves (the cairo surfaces, the PDF surface).
// CvxCanvasGraphics routes the text operations of CvxGraphicsBase into the text layout engine,
// which draws back through the glyph-level interface ItlGraphicsBase that the same object
// implements: path and clip operations in pixels, and glyph runs in six placements.
//
// Failure rules: DrawChar passes on the shaper's exceptions (CmvException "CtlChar" for a
// character that does not shape to one glyph); DrawRotateText, DrawTextLayout and
// DrawTextLayoutLines pass on the text engine's exceptions after turning the transform back and
// clearing the current layout and the width ratio they set. The ShowLine operations read the
// lines of the current layout (nothing is drawn without one). The glyph placements raise
// nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "render/graphics/graphics.h"
#include "render/text/glyph.h"

namespace vexil {

class SimpleTextRun;

// The glyph-level drawing interface of the text engine. Coordinates are pixels.
class ItlGraphicsBase : public marvane::CmvNonCopyable {
public:
    virtual ~ItlGraphicsBase();

    virtual void SetFont(marvane::CmvFont* font) = 0;
    virtual void SetTextAngle(double angle) = 0;
    // The pen of underline and strike-out lines: {size / 14.25, text colour, solid}.
    virtual void PrepareTextPen() = 0;
    virtual COLORREF GetTextColor() = 0;
    virtual void SetTextColor(COLORREF colour) = 0;
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void Rectangle(double x, double y, double width, double height) = 0;
    virtual void StrokePath() = 0;
    // rect: left, top, right, bottom in pixels.
    virtual void PushClipRect(const double rect[4]) = 0;
    virtual void PopClipRect() = 0;
    // The part of the surface that drawing can still mark (left, top, right, bottom in pixels of
    // the current coordinates); false when the surface cannot tell. A text draws only the lines
    // that reach it.
    virtual bool GetVisibleBox(double box[4]) {
        (void)box;
        return false;
    }
    virtual void ShowGlyph(const CtlGlyph& glyph, double x, double y) = 0;
    virtual void ShowGlyphRun(SimpleTextRun& run, double x, double y) = 0;
    virtual void ShowLineL2R(double x, double y, int line, double spacing) = 0;
    virtual void ShowLineR2L(double x, double y, int line, double spacing, double extent) = 0;
    virtual void ShowLineHCentered(double x, double y, int line, double spacing) = 0;
    virtual void ShowLineVCentered(double x, double y, int line, double spacing) = 0;
    virtual void ShowLineD2U(double x, double y, int line, double spacing, double extent) = 0;
    virtual void ShowLineU2D(double x, double y, int line, double spacing) = 0;
    virtual void ShowRunL2R(double x, double y, const CtlGlyphRun& run, double spacing) = 0;
    virtual void ShowRunR2L(double x, double y, const CtlGlyphRun& run, double spacing,
                            double extent) = 0;
    virtual void ShowRunHCentered(double x, double y, const CtlGlyphRun& run, double spacing) = 0;
    virtual void ShowRunVCentered(double x, double y, const CtlGlyphRun& run, double spacing) = 0;
    virtual void ShowRunD2U(double x, double y, const CtlGlyphRun& run, double spacing,
                            double extent) = 0;
    virtual void ShowRunU2D(double x, double y, const CtlGlyphRun& run, double spacing) = 0;
};

// The six ways a glyph run is placed.
enum class GlyphPlacement { L2R, R2L, HCentered, VCentered, D2U, U2D };

struct PlacedGlyph {
    int32_t glyph = 0;
    double x = 0;
    double y = 0;
};

// The origins of a run's glyphs (the sentinel excluded) for a placement, appended to `out`.
// lineHeight is the line height of the font (HCentered and VCentered centre across it);
// widthRatio scales it for VCentered. Placeholder entries (0xFFFF) take part in the placement
// but are not appended.
void PlaceGlyphRun(GlyphPlacement placement, double x, double y, const CtlGlyphRun& run,
                   double spacing, double extent, double lineHeight, double widthRatio,
                   std::vector<PlacedGlyph>& out);

// Where a turned text box is anchored and whether its width and height exchange places:
// `angle` in degrees (brought into [0, 360)), the box edges in pixels, H the design line height
// of the font at its size.
struct RotatedTextAnchor {
    double x = 0;
    double y = 0;
    bool turned = false;
    double angle = 0;  // the normalised angle
};
RotatedTextAnchor ComputeRotatedTextAnchor(double angle, double left, double top, double right,
                                           double bottom, double lineHeight);

class CvxCanvasGraphics : public CvxGraphicsBase, public ItlGraphicsBase {
public:
    explicit CvxCanvasGraphics(marvane::FontCache* fontCache) : CvxGraphicsBase(fontCache) {}
    ~CvxCanvasGraphics() override;

    using CvxGraphicsBase::LineTo;
    using CvxGraphicsBase::MoveTo;
    using CvxGraphicsBase::PushClipRect;
    using CvxGraphicsBase::Rectangle;
    using ItlGraphicsBase::LineTo;
    using ItlGraphicsBase::MoveTo;
    using ItlGraphicsBase::Rectangle;

    // Text through the text layout engine.
    void DrawChar(uint32_t codePoint, const RECT& r, int alignFlags) override;
    void DrawRotateText(const char16_t* text, int length, int32_t x, int32_t y,
                        double angle) override;
    void DrawTextLayout(const RECT& r, TextBlockLayout& layout) override;
    void DrawTextLayoutLines(const RECT& r, TextBlockLayout& layout, int firstLine,
                             int endLine) override;

    // Moves the coordinate system by (dx, dy) pixels.
    virtual void TranslateF(double dx, double dy) = 0;
    // Rotates the coordinate system by the angle (degrees, counter-clockwise on the page).
    virtual void RotateF(double angle) = 0;

    // ItlGraphicsBase: the drawing state.
    void SetFont(marvane::CmvFont* font) override { state_.font = font; }
    void SetTextAngle(double angle) override { state_.textAngle = angle; }
    void PrepareTextPen() override;
    COLORREF GetTextColor() override { return state_.textColor; }
    void SetTextColor(COLORREF colour) override { state_.textColor = colour; }
    void StrokePath() override = 0;
    void PushClipRect(const double rect[4]) override;
    void PopClipRect() override { CvxGraphicsBase::PopClipRect(); }
    // The surface's visible bounds (GetVisibleBounds) in pixels.
    bool GetVisibleBox(double box[4]) override;

    TextBlockLayout* currentLayout() const { return currentLayout_; }

protected:
    // The glyph run of a line of the current layout.
    const CtlGlyphRun& GetLayoutLineRun(int line);

    TextBlockLayout* currentLayout_ = nullptr;
};

}  // namespace vexil
