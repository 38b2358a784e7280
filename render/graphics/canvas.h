// The canvas layer: surfaces that draw glyphs themselves (the cairo surfaces, the PDF surface).
// CvxCanvasGraphics hands the text operations of CvxGraphicsBase to the text engine
// (render/text/glyphgraphics.h), which lays the text out and draws it back through the
// glyph-level interface ItlGraphicsBase that the same object implements: path and clip
// operations in pixels, and glyph runs in six placements.
//
// Failure rules: DrawChar passes on the shaper's exceptions (CmvException "CtlChar" for a
// character that does not shape to one glyph); DrawRotateText, DrawTextLayout and
// DrawTextLayoutLines pass on the text engine's exceptions after turning the transform back and
// clearing the current layout and the width ratio they set. The ShowLine operations read the
// lines of the current layout (nothing is drawn without one). The glyph placements raise
// nothing.
#pragma once

#include <cstdint>

#include "render/graphics/graphics.h"
#include "render/text/glyphgraphics.h"

namespace vexil {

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
    const CtlGlyphRun& GetLayoutLineRun(int line) { return LayoutLineRun(currentLayout_, line); }

    TextBlockLayout* currentLayout_ = nullptr;

private:
    // What a text drawing sets on this canvas for its duration.
    CtlCanvasTextState TextState() {
        return CtlCanvasTextState{currentLayout_, state_.textWidthRatio};
    }
};

}  // namespace vexil
