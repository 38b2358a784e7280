#include "render/graphics/canvas.h"

#include <cmath>

#include "core/fonts.h"
#include "render/text/shaper.h"

namespace vexil {

ItlGraphicsBase::~ItlGraphicsBase() = default;
CvxCanvasGraphics::~CvxCanvasGraphics() = default;

void PlaceGlyphRun(GlyphPlacement placement, double x, double y, const CtlGlyphRun& run,
                   double spacing, double extent, double lineHeight, double widthRatio,
                   std::vector<PlacedGlyph>& out) {
    const int n = run.GetGlyphCount();
    const double H = lineHeight;
    const double W = lineHeight * widthRatio;
    double acc = 0;
    double px = 0, py = 0;  // the origin placed just before
    for (int i = 0; i < n; ++i) {
        const CtlGlyph& e = run.glyphs[i];
        const bool continuation = i > 0 && e.continuation != 0;
        double gx = 0, gy = 0;
        switch (placement) {
            case GlyphPlacement::L2R:
                gx = x + e.x + acc;
                gy = y + e.y;
                break;
            case GlyphPlacement::R2L:
                gx = x + extent - e.x - acc;
                gy = y + e.y;
                break;
            case GlyphPlacement::HCentered:
                if (continuation) {
                    gx = px;
                    gy = py - run.glyphs[i - 1].advance;
                } else {
                    gx = x + e.x + acc;
                    gy = y - (H - e.advance) / 2;
                }
                break;
            case GlyphPlacement::VCentered:
                if (continuation) {
                    gx = px + run.glyphs[i - 1].advance;
                    gy = py;
                } else {
                    gx = x + e.y + (W - e.advance) / 2;
                    gy = y + e.x + acc;
                }
                break;
            case GlyphPlacement::D2U:
                gx = x;
                gy = y + extent - e.x - acc;
                break;
            case GlyphPlacement::U2D:
                gx = x + e.y;
                gy = y + e.x + acc;
                break;
        }
        px = gx;
        py = gy;
        if (run.glyphs[i + 1].continuation == 0) acc += spacing;
        if (e.glyph >= 0 && e.glyph != kPlaceholderGlyph)
            out.push_back(PlacedGlyph{e.glyph, gx, gy});
    }
}

RotatedTextAnchor ComputeRotatedTextAnchor(double angle, double left, double top, double right,
                                           double bottom, double lineHeight) {
    double a = angle;
    while (a < 0) a += 360;
    while (a >= 360) a -= 360;
    constexpr double kPi = 3.14159265358979323846;
    const double c = std::cos(a * kPi / 180.0);
    const double s = std::sin(a * kPi / 180.0);
    const double H = lineHeight;
    RotatedTextAnchor anchor;
    anchor.angle = a;
    if (a < 90) {
        anchor.x = left;
        anchor.y = bottom - c * H;
        anchor.turned = a > 45;
    } else if (a < 180) {
        anchor.x = right - s * H;
        anchor.y = bottom;
        anchor.turned = a < 135;
    } else if (a < 270) {
        anchor.x = right;
        anchor.y = top - c * H;
        anchor.turned = a > 225;
    } else {
        anchor.x = left - s * H;
        anchor.y = top;
        anchor.turned = a < 315;
    }
    return anchor;
}

void CvxCanvasGraphics::DrawChar(uint32_t codePoint, const RECT& r, int alignFlags) {
    CtlChar character(codePoint, state_.font);
    character.Draw(*this,
                   RectF{UnitsToPixels(r.left), UnitsToPixels(r.top), UnitsToPixels(r.right),
                         UnitsToPixels(r.bottom)},
                   alignFlags, state_.textAngle);
}

void CvxCanvasGraphics::DrawRotateText(const char16_t*, int, int32_t, int32_t, double) {
    ThrowTextDrawingUnavailable();
}

void CvxCanvasGraphics::DrawTextLayout(const RECT&, TextBlockLayout&) {
    ThrowTextDrawingUnavailable();
}

void CvxCanvasGraphics::DrawTextLayoutLines(const RECT&, TextBlockLayout&, int, int) {
    ThrowTextDrawingUnavailable();
}

const CtlGlyphRun& CvxCanvasGraphics::GetLayoutLineRun(int) {
    ThrowTextDrawingUnavailable();
}

void CvxCanvasGraphics::PrepareTextPen() {
    state_.pen.Width = state_.font ? state_.font->GetUnderlineWidth() : 0.0;
    state_.pen.Color = state_.textColor;
    state_.pen.Style = 0;
}

void CvxCanvasGraphics::PushClipRect(const double rect[4]) {
    CvxGraphicsBase::PushClipRect(RECT{PixelsToUnits(rect[0]), PixelsToUnits(rect[1]),
                                       PixelsToUnits(rect[2]), PixelsToUnits(rect[3])});
}

}  // namespace vexil
