/*
 * Turns glyph runs into positioned glyphs for the six placements, and draws text layouts on a
 * canvas, turned if need be. The layout functions enter the layout and its width ratio in the
 * caller's state slots through a scope object, move and rotate the surface when there is an angle,
 * and then let the layout draw. The scope has to live until the drawing is done, as its destructor
 * undoes these steps.
 */
#include "render/text/glyphgraphics.h"

#include <cmath>

#include "core/fonts.h"
#include "engine/model/values/values.h"
#include "render/text/layout.h"
#include "render/text/shaper.h"

namespace vexil {

ItlGraphicsBase::~ItlGraphicsBase() = default;

// Appends to out without clearing it. Placeholders and entries with a negative index are not
// output, but they still count for the spacing and as the predecessor of a continuation.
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
        // The first entry has no predecessor to be placed against, so its flag is ignored.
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
                    // A continuation is set against the entry before it, moved by that entry's
                    // advance, instead of being centred by itself.
                    gy = py - run.glyphs[i - 1].advance;
                } else {
                    gx = x + e.x + acc;
                    // Centres the advance in the line height: H = 20 and an advance of 12 leave 4
                    // on either side.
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
        // For the last glyph this reads the sentinel, so a run must end with one.
        if (run.glyphs[i + 1].continuation == 0) acc += spacing;
        if (e.glyph >= 0 && e.glyph != kPlaceholderGlyph)
            out.push_back(PlacedGlyph{e.glyph, gx, gy});
    }
}

// Gives the point to move the origin to before rotating, and whether the text runs nearer to the
// vertical, so that the box's width and height change places. At 90 degrees that is x = right - H,
// y = bottom, with the sides swapped.
RotatedTextAnchor ComputeRotatedTextAnchor(double angle, double left, double top, double right,
                                           double bottom, double lineHeight) {
    // From 0 up to 360, in one step for any finite angle (a loop of 360s never ends for
    // angles too large to change by them).
    double a = std::fmod(angle, 360.0);
    if (a < 0) a += 360;
    // A tiny negative angle plus 360 can round to exactly 360, which would fall outside the range
    // the branches expect.
    if (a >= 360) a = 0;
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

void DrawCanvasChar(ItlGraphicsBase& g, uint32_t codePoint, marvane::CmvFont* font,
                    const double box[4], int alignFlags, double angle) {
    CtlChar character(codePoint, font);
    character.Draw(g, RectF{box[0], box[1], box[2], box[3]}, alignFlags, angle);
}

namespace {

// Makes a layout current on the canvas for one drawing and undoes everything the drawing set up
// (current layout, text width ratio, transform) also when it throws.
class CurrentLayoutScope {
public:
    CurrentLayoutScope(ItlGraphicsBase& canvas, CtlCanvasTextState state, TextBlockLayout& layout)
        : slot_(state.layout), ratioSlot_(state.widthRatio), ratio_(state.widthRatio),
          canvas_(canvas) {
        slot_ = &layout;
        ratioSlot_ = layout.format()->FontWidthRatio;
    }
    // Rotates back before moving back, the reverse of Turn. The layout slot becomes null, not its
    // earlier value, so these scopes must not be nested on one state.
    ~CurrentLayoutScope() {
        if (turned_) {
            canvas_.RotateF(-angle_);
            canvas_.TranslateF(-dx_, -dy_);
        }
        slot_ = nullptr;
        ratioSlot_ = ratio_;
    }
    // Moving before rotating makes the text turn about the point dx, dy.
    void Turn(double dx, double dy, double angle) {
        canvas_.TranslateF(dx, dy);
        canvas_.RotateF(angle);
        dx_ = dx, dy_ = dy, angle_ = angle, turned_ = true;
    }

private:
    TextBlockLayout*& slot_;
    double& ratioSlot_;
    double ratio_;
    ItlGraphicsBase& canvas_;
    bool turned_ = false;
    double dx_ = 0, dy_ = 0, angle_ = 0;
};

}  // namespace

void DrawCanvasRotateText(ItlGraphicsBase& g, CtlCanvasTextState state, marvane::CmvFont* font,
                          const char16_t* text, int length, double x, double y, double angle) {
    if (!font || !std::isfinite(angle)) return;
    CVXTextFormat format;
    TextBlockLayout layout(text, length, &format, font);
    // Declared after the layout, so it is destroyed first and the slot never points to a dead
    // layout.
    CurrentLayoutScope scope(g, state, layout);
    scope.Turn(x, y, angle);
    const TextExtent e = layout.Measure(0);
    const double box[4] = {0, 0, e.width, e.height};
    layout.Draw(g, box, 0);
}

void DrawCanvasTextLayout(ItlGraphicsBase& g, CtlCanvasTextState state, const double box[4],
                          TextBlockLayout& layout) {
    CurrentLayoutScope scope(g, state, layout);
    const double L = box[0], T = box[1], R = box[2], B = box[3];
    const double a = layout.format()->TextAngle;
    if (a == 0 || !std::isfinite(a)) {
        if (!std::isfinite(a)) return;
        layout.Draw(g, box, 0);
        return;
    }
    const RotatedTextAnchor anchor =
        ComputeRotatedTextAnchor(a, L, T, R, B, FaceHeight(*layout.font()));
    const double w = R - L, h = B - T;
    scope.Turn(anchor.x, anchor.y, anchor.angle);
    // The box now starts at the moved origin. One of 200 by 50 at 90 degrees becomes 50 wide and
    // 200 high, as lines run along the short side.
    const double turned[4] = {0, 0, anchor.turned ? h : w, anchor.turned ? w : h};
    layout.Draw(g, turned, 0);
}

void DrawCanvasTextLayoutLines(ItlGraphicsBase& g, CtlCanvasTextState state, const double box[4],
                               TextBlockLayout& layout, int firstLine, int endLine) {
    // Only the complex layout can draw a range of lines. The kind test is what makes the cast
    // below valid; other kinds draw nothing.
    if (layout.layout()->GetKind() != kLayoutComplex || !layout.IsUsable()) return;
    CurrentLayoutScope scope(g, state, layout);
    static_cast<CtlLayoutComplex*>(layout.layout())->DrawLines(g, box, firstLine, endLine);
}

// A null layout or missing line gives a shared empty run, so callers need no null test. Otherwise
// the reference belongs to the layout and lasts no longer than it.
const CtlGlyphRun& LayoutLineRun(const TextBlockLayout* layout, int line) {
    static const CtlGlyphRun empty;
    if (!layout) return empty;
    const CtlGlyphRun* run = layout->layout()->GetLineRun(line);
    return run ? *run : empty;
}

}  // namespace vexil
