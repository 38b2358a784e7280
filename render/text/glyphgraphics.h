// The glyph-level drawing interface of the text engine, ItlGraphicsBase, and the text drawings
// made on it. The text engine lays a text out, places its glyph runs and hands them, with the
// path and clip operations of underlines, strike-outs and clipped lines, to a surface that
// implements the interface (the canvas layer, render/graphics/canvas.h): it knows no surface
// beyond it. Coordinates are pixels; colours are 0x00BBGGRR values.
//
// Failure rules: DrawCanvasChar passes on the shaper's exceptions (CmvException "CtlChar" for a
// character that does not shape to one glyph); DrawCanvasRotateText, DrawCanvasTextLayout and
// DrawCanvasTextLayoutLines pass on the text engine's exceptions after turning the surface's
// transform back and clearing the current layout and the width ratio they set. The glyph
// placements raise nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory.h"
#include "render/text/glyph.h"

namespace marvane {
class CmvFont;
}

namespace vexil {

class SimpleTextRun;
class TextBlockLayout;

// The glyph-level drawing interface of the text engine. Coordinates are pixels.
class ItlGraphicsBase : public marvane::CmvNonCopyable {
public:
    virtual ~ItlGraphicsBase();

    virtual void SetFont(marvane::CmvFont* font) = 0;
    virtual void SetTextAngle(double angle) = 0;
    // The pen of underline and strike-out lines: {size / 14.25, text colour, solid}.
    virtual void PrepareTextPen() = 0;
    virtual uint32_t GetTextColor() = 0;
    virtual void SetTextColor(uint32_t colour) = 0;
    // Moves the coordinate system by (dx, dy) pixels.
    virtual void TranslateF(double dx, double dy) = 0;
    // Rotates the coordinate system by the angle (degrees, counter-clockwise on the page).
    virtual void RotateF(double angle) = 0;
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
    // The ShowLine operations show the lines of the surface's current layout (see
    // CtlCanvasTextState); nothing without one.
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

// The state of a canvas that a text drawing sets for its duration and turns back after it, also
// when it throws: its current layout (the layout whose lines its ShowLine operations show) and
// its text width ratio (the layout format's while the layout draws).
struct CtlCanvasTextState {
    TextBlockLayout*& layout;
    double& widthRatio;
};

// The text operations of a canvas (CvxCanvasGraphics), drawn back through `g`; boxes are left,
// top, right, bottom in pixels.
// One character aligned in the box (alignFlags: a text alignment value), turned by `angle`.
void DrawCanvasChar(ItlGraphicsBase& g, uint32_t codePoint, marvane::CmvFont* font,
                    const double box[4], int alignFlags, double angle);
// The text with its top-left corner at (x, y), turned by `angle` about that corner; nothing
// without a font or for an angle that is no number.
void DrawCanvasRotateText(ItlGraphicsBase& g, CtlCanvasTextState state, marvane::CmvFont* font,
                          const char16_t* text, int length, double x, double y, double angle);
// The layout in the box, turned by its format's text angle (anchored as
// ComputeRotatedTextAnchor says); nothing for an angle that is no number.
void DrawCanvasTextLayout(ItlGraphicsBase& g, CtlCanvasTextState state, const double box[4],
                          TextBlockLayout& layout);
// Lines [firstLine, endLine) of a wrapped (complex) layout in the box; nothing for any other
// layout or one that is not usable.
void DrawCanvasTextLayoutLines(ItlGraphicsBase& g, CtlCanvasTextState state, const double box[4],
                               TextBlockLayout& layout, int firstLine, int endLine);
// The glyph run of line `line` of the layout; an empty run for no layout or a line without one.
const CtlGlyphRun& LayoutLineRun(const TextBlockLayout* layout, int line);

}  // namespace vexil
