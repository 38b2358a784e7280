/*
 * Holds two process-wide hooks, a text measurer and a line breaker, and gives the drawing surface
 * its default behaviour. The drawing layer installs the hooks at start-up; later calls load them
 * atomically and pass the work on, or throw when the hook is null. The surface defaults let a
 * surface implement just the pure virtual operations. Separate from both, a geometry helper places
 * the control points of smooth curves.
 */
#include "engine/model/controls/graphics.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "core/exceptions.h"

namespace vexil {

namespace {
// Not owned. The release store and acquire load pair up, so a thread that sees the pointer also
// sees the object as it was set up before installation.
std::atomic<IvxTextMeasurer*> g_measurer{nullptr};
std::atomic<VXWrapTextIntoLines> g_wrap{nullptr};
}  // namespace

void SetWrapTextIntoLines(VXWrapTextIntoLines wrap) {
    g_wrap.store(wrap, std::memory_order_release);
}

void WrapTextIntoLines(const char16_t* text, int32_t length, marvane::CmvFont* font,
                       const CVXTextFormat* format, int32_t width, int32_t height,
                       std::vector<VXTextLine>& out) {
    // Loaded once into a local, so the null test and the call use the same function even if
    // another thread replaces the hook between them.
    VXWrapTextIntoLines wrap = g_wrap.load(std::memory_order_acquire);
    if (!wrap) throw marvane::CvxException("Text measuring is not available.");
    wrap(text, length, font, format, width, height, out);
}

IvxGraphics::~IvxGraphics() = default;

// A surface without the custom-drawing primitives ignores them.
void IvxGraphics::PathOp(PathOperation) {}
void IvxGraphics::MoveTo(int32_t, int32_t) {}
void IvxGraphics::LineTo(int32_t, int32_t) {}
void IvxGraphics::Rectangle(const VXRect&) {}
void IvxGraphics::RoundRect(const VXRect&, int32_t, int32_t) {}
void IvxGraphics::Ellipse(const VXRect&) {}
void IvxGraphics::Arc(int32_t, int32_t, int32_t, double, double, bool) {}
void IvxGraphics::EllipseArc(const VXRect&, double, double, bool) {}
void IvxGraphics::CurveTo(const VXPoint&, const VXPoint&, const VXPoint&) {}
void IvxGraphics::DrawPixel(int32_t, int32_t, uint32_t) {}
void IvxGraphics::FillRect(const VXRect&, uint32_t) {}
void IvxGraphics::GradientFillRect(const VXRect&, uint32_t, uint32_t, int32_t) {}
void IvxGraphics::DrawMarker(const VXRect&, int32_t) {}
void IvxGraphics::DrawEllipsePie(const VXRect&, double, double, bool, bool) {}
void IvxGraphics::DrawCirclePie(int32_t, int32_t, int32_t, double, double, bool, bool) {}
void IvxGraphics::DrawRotateText(const std::u16string&, int32_t, int32_t, double) {}
void IvxGraphics::DrawFormatText(const std::u16string&, const VXRect&, const CVXTextFormat&) {}
void IvxGraphics::DrawLabelText(const std::u16string&, int32_t, int32_t) {}
void IvxGraphics::DrawFormatTextShrinkToFit(const std::u16string&, const VXRect&,
                                            const CVXTextFormat&) {}
void IvxGraphics::PushClipRect(const VXRect&) {}
void IvxGraphics::PopClipRect() {}
// A constant 0 agrees with the empty push and pop: code that pops until an earlier depth is
// reached stops at once instead of looping.
int32_t IvxGraphics::GetClipDepth() const {
    return 0;
}
void IvxGraphics::StateSave() {}
void IvxGraphics::StateRestore() {}
void IvxGraphics::FontPointChangeTo(double) {}
void IvxGraphics::FontPointRestore() {}
uint32_t IvxGraphics::GetFillColor() const {
    return 0xFFFFFF;
}
void IvxGraphics::SetFillColor(uint32_t) {}
uint32_t IvxGraphics::GetTextColor() const {
    return 0;
}
void IvxGraphics::SetTextColor(uint32_t) {}
void IvxGraphics::SetTextAngle(double) {}
void IvxGraphics::SetTextWidthRatio(double) {}
// Null tells measuring code that there is no font to measure with.
marvane::CmvFont* IvxGraphics::GetFont() const {
    return nullptr;
}
void IvxGraphics::SetFont(marvane::CmvFont*) {}
IvxTextMeasurer::~IvxTextMeasurer() = default;

void SetTextMeasurer(IvxTextMeasurer* measurer) {
    g_measurer.store(measurer, std::memory_order_release);
}

IvxTextMeasurer* GetTextMeasurer() {
    return g_measurer.load(std::memory_order_acquire);
}

std::unique_ptr<CvxTextLayoutBase> CreateFormatTextLayout(const char16_t* text, int32_t length,
                                                          const CVXTextFormat& format,
                                                          const marvane::CmvFont& font) {
    IvxTextMeasurer* measurer = GetTextMeasurer();
    if (!measurer) throw marvane::CvxException("Text measuring is not available.");
    std::unique_ptr<CvxTextLayoutBase> layout =
        measurer->CreateFormatTextLayout(text, length, format, font);
    // A measurer that returns nothing counts as a missing one, so callers can use the result
    // without a null test.
    if (!layout) throw marvane::CvxException("Text measuring is not available.");
    return layout;
}

void CalcBezierControlPoints(const VXPoint& p0, const VXPoint& p1, const VXPoint& p2,
                             VXPoint& before, VXPoint& after) {
    // Widened to double before subtracting, because the difference of two 32-bit coordinates can
    // overflow.
    const double d1 = std::hypot(double(p1.x) - p0.x, double(p1.y) - p0.y);
    const double d2 = std::hypot(double(p2.x) - p1.x, double(p2.y) - p1.y);
    double f1 = 1, f2 = 1;
    // Guards against 0 / 0 when all three points coincide; dx and dy are then 0 too, so both
    // control points land on p1. For (0,0), (300,0), (300,100) the distances are 300 and 100,
    // giving factors 0.3 and 0.1.
    if (d1 + d2 > 0) {
        f1 = 0.4 * d1 / (d1 + d2);
        f2 = 0.4 * d2 / (d1 + d2);
    }
    const double dx = double(p2.x) - p0.x;
    const double dy = double(p2.y) - p0.y;
    // Far-apart points can put a control point beyond the 32-bit range: it stops at the edge.
    auto coordinate = [](double v) {
        v += 0.5;
        // The limits are tested before the cast, since converting a double outside the 32-bit
        // range is undefined.
        if (v >= 2147483647.0) return INT32_MAX;
        if (v <= -2147483648.0) return INT32_MIN;
        return static_cast<int32_t>(v);
    };
    // With the factors 0.3 and 0.1 from above, before is (210, -29) and after is (330, 10): -30 +
    // 0.5 is -29.5, which truncates toward zero.
    before = VXPoint{coordinate(p1.x - dx * f1), coordinate(p1.y - dy * f1)};
    after = VXPoint{coordinate(p1.x + dx * f2), coordinate(p1.y + dy * f2)};
}

}  // namespace vexil
