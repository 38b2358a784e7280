// The report's graphics object drawing through the model surface onto a recording surface: unit
// conversion, the current point and path mode, what a custom drawing leaves open being closed at
// its end, the contexts of failing calls, the drawing-call cap and the unbound object.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/recordingui.h"
#include "engine/model/controls/graphicsobject.h"
#include "engine/model/report/report.h"
#include "render/bridge/modelgraphics.h"
#include "support/recordinggraphics.h"

using namespace vexil;

namespace graphicsobject_test {

namespace {

// Surface coordinates are whole numbers of 1/256 pixel, so the area's left edge of 100 pixels is
// 25600 and its width of 76800 units reads back as 300 pixels.
constexpr int32_t P = 256;
// The control's drawing area: 100 pixels in, 200 down, 300 x 150 pixels.
const VXRect kArea{100 * P, 200 * P, 400 * P, 350 * P};

// Writes a point the way the recording surface logs it, so the expected strings can be built from
// L, T and offsets instead of absolute numbers.
std::string Pt(int32_t x, int32_t y) {
    return std::to_string(x) + " " + std::to_string(y);
}

// A custom drawing on a recording surface: the graphics object bound for the test's lifetime
// unless the test ends the binding itself.
struct Drawing {
    // The order of these members matters: model is built on surface and g refers to an object
    // inside report, so both must be constructed first. The destructor body ends the binding while
    // all of them still exist.
    CVXReport report;
    vxtest::RecordingGraphics surface;
    CvxModelGraphics model{surface};
    CVXGraphics& g = *report.GetGraphicsObject();
    // What BeginCustomDrawBinding returned has to be kept, because EndCustomDrawBinding takes it
    // back as the state to return to.
    CVXGraphics::Binding previous;
    bool bound = true;

    // No control is passed, so these drawings run without an owner; only the cap test at the end
    // binds one.
    Drawing() { previous = g.BeginCustomDrawBinding(&model, kArea, nullptr); }
    ~Drawing() { End(); }
    // May be called early by a test and again by the destructor: the flag lets just the first call
    // after a binding reach EndCustomDrawBinding. A test that binds again by hand must set both
    // previous and bound, or the new binding is never ended.
    void End() {
        if (bound) g.EndCustomDrawBinding(previous);
        bound = false;
    }
};

}  // namespace

// Each row draws on a fresh binding and compares the surface's log.
TEST(GraphicsObject, MembersDrawTheirPrimitivesInDrawingCoordinates) {
    // ByUnit in a centimetre report: 1 cm = 37.795 px = 9676 units (rounded), 2 cm = 19351.
    const int32_t cm1 = 9676, cm2 = 19351;
    // Drawing coordinates start at the area's top left corner, so each expected position is this
    // corner plus the converted offset.
    const int32_t L = kArea.left, T = kArea.top;
    struct Case {
        const char* what;
        std::function<void(CVXGraphics&)> draw;
        std::string expected;
    };
    // The expected text is the whole log joined with "; ", so an additional, missing or reordered
    // surface call fails the row as much as a wrong coordinate.
    const std::vector<Case> cases = {
        {"ByUnit rectangle: a 75.59-pixel square 37.8 pixels in",
         [](CVXGraphics& g) {
             g.ByUnit = true;
             // The last two numbers are a width and a height: the right edge is expected at 9676 +
             // 19351 = 29027 units from the area's left, not at 19351.
             g.Rectangle(1, 1, 2, 2, false);
         },
         "Rectangle " + Pt(L + cm1, T + cm1) + " " + Pt(L + cm1 + cm2, T + cm1 + cm2) +
             "; Stroke w=1 c=0 s=0"},
        {"filled rectangle strokes and fills",
         [](CVXGraphics& g) {
             g.SetFillColor(0xFF);
             // With the fill flag set, one StrokeFill paints both parts; the fill colour is the
             // one just set and the outline uses the default pen of width 1.
             g.Rectangle(0, 0, 10, 10, true);
         },
         "Rectangle " + Pt(L, T) + " " + Pt(L + 10 * P, T + 10 * P) +
             "; StrokeFill FF w=1 c=0 s=0"},
        {"SelectPen widths stay pixels with ByUnit off",
         [](CVXGraphics& g) {
             g.SelectPen(2, 0xFF0000, 1);
             // No MoveTo came before, so the line starts at the current point of a new binding,
             // the area's corner.
             g.LineTo(1, 0);
         },
         "MoveTo " + Pt(L, T) + "; LineTo " + Pt(L + P, T) + "; Stroke w=2 c=FF0000 s=1"},
        {"SelectPen widths stay pixels with ByUnit on",
         [](CVXGraphics& g) {
             g.ByUnit = true;
             g.SelectPen(2, 0, 0);
             // The end point is converted from 1 cm to 9676 units while the pen keeps width 2; a
             // converted pen would be logged as about 75.6.
             g.LineTo(1, 0);
         },
         "MoveTo " + Pt(L, T) + "; LineTo " + Pt(L + cm1, T) + "; Stroke w=2 c=0 s=0"},
        {"two LineTo join from the last MoveTo",
         [](CVXGraphics& g) {
             g.MoveTo(1, 1);
             g.LineTo(2, 2);
             // Outside path mode LineTo moves the current point to its own end, so this line
             // starts at (2, 2) and gets a MoveTo and a stroke of its own.
             g.LineTo(3, 1);
         },
         "MoveTo " + Pt(L + P, T + P) + "; LineTo " + Pt(L + 2 * P, T + 2 * P) +
             "; Stroke w=1 c=0 s=0; MoveTo " + Pt(L + 2 * P, T + 2 * P) + "; LineTo " +
             Pt(L + 3 * P, T + P) + "; Stroke w=1 c=0 s=0"},
        {"in path mode LineTo extends the path and leaves the current point; the painted-at-once "
         "members draw nothing",
         [](CVXGraphics& g) {
             // From here to FillPath, MoveTo, LineTo and Rectangle add to the path without
             // painting, and the six calls between LineTo and Rectangle leave no trace in the log.
             g.BeginPath();
             g.MoveTo(4, 4);
             g.LineTo(5, 5);
             g.FillRect(0, 0, 9, 9, 0xFF);
             g.GradientFillRect(0, 0, 9, 9, 0, 0xFF, 0);
             g.Pie(5, 5, 2, 0, 90, true);
             g.EllipsePie(0, 0, 4, 4, 0, 90, true);
             g.DrawPixel(1, 1, 0);
             g.DrawPointMarker(0, 3, 3, 2);
             // The fill flag has no effect in path mode: only the outline is added, and FillPath
             // decides how it is painted.
             g.Rectangle(0, 0, 1, 1, true);
             g.FillPath();
             // FillPath has ended path mode, so this line is stroked at once. It starts at (4, 4),
             // set by MoveTo, because LineTo(5, 5) did not move the current point while the path
             // was open.
             g.LineTo(6, 4);
         },
         "MoveTo " + Pt(L + 4 * P, T + 4 * P) + "; LineTo " + Pt(L + 5 * P, T + 5 * P) +
             "; Rectangle " + Pt(L, T) + " " + Pt(L + P, T + P) + "; Fill FFFFFF; MoveTo " +
             Pt(L + 4 * P, T + 4 * P) + "; LineTo " + Pt(L + 6 * P, T + 4 * P) +
             "; Stroke w=1 c=0 s=0"},
        {"a second ClipPath while the first holds does nothing; PopClipRect ends it",
         [](CVXGraphics& g) {
             g.BeginPath();
             g.Ellipse(0, 0, 8, 8, false);
             // The first clip is wrapped in a Save, which is why PopClipRect below is logged as
             // Restore and not as ResetClip.
             g.ClipPath();
             g.BeginPath();
             g.Rectangle(0, 0, 2, 2, false);
             // Nothing is logged here and the path survives: StrokePath on the next line still
             // strokes the second rectangle.
             g.ClipPath();
             g.StrokePath();
             g.PopClipRect();
         },
         "Ellipse " + Pt(L, T) + " " + Pt(L + 8 * P, T + 8 * P) + "; Save; ClipPath; Rectangle " +
             Pt(L, T) + " " + Pt(L + 2 * P, T + 2 * P) + "; Stroke w=1 c=0 s=0; Restore"},
        {"ClipPath and ClosePath outside path mode do nothing",
         [](CVXGraphics& g) {
             g.ClipPath();
             g.ClosePath();
         },
         ""},
        {"arc, curve and elliptic arc stroke at once outside path mode and join inside",
         [](CVXGraphics& g) {
             g.Arc(10, 10, 5, 0, 90);
             g.BeginPath();
             g.MoveTo(0, 0);
             g.CurveTo(1, 0, 2, 1, 2, 2);
             // Within the path the arc is logged with "connect", joining it to the end of the
             // curve; the Arc above, outside path mode, has no such mark.
             g.EllipseArc(0, 0, 4, 2, 90, 180);
             g.StrokeAndFillPath();
         },
         "Arc " + Pt(L + 10 * P, T + 10 * P) + " " + std::to_string(5 * P) +
             " 0 90; Stroke w=1 c=0 s=0; MoveTo " + Pt(L, T) + "; CurveTo " + Pt(L + P, T) + " " +
             Pt(L + 2 * P, T + P) + " " + Pt(L + 2 * P, T + 2 * P) + "; EllipseArc " + Pt(L, T) +
             " " + Pt(L + 4 * P, T + 2 * P) + " 90 180 connect; StrokeFill FFFFFF w=1 c=0 s=0"},
        {"fills, gradient and pixel outside path mode",
         [](CVXGraphics& g) {
             g.FillRect(1, 1, 2, 2, 0xFF);
             g.GradientFillRect(0, 0, 4, 4, 0xFF, 0xFF00, 1);
             g.DrawPixel(3, 3, 0xFF);
             g.FillRect(1, 1, 0, 2, 0xFF);  // empty: nothing
         },
         "Rectangle " + Pt(L + P, T + P) + " " + Pt(L + 3 * P, T + 3 * P) + "; Fill FF; Gradient " +
             Pt(L, T) + " " + Pt(L + 4 * P, T + 4 * P) + " FF FF00 1; DrawPixel " +
             Pt(L + 3 * P, T + 3 * P) + " FF"},
        {"texts: DrawText keeps the low 12 bits of the alignment; empty texts draw nothing",
         [](CVXGraphics& g) {
             // 0x7022 & 0xFFF = 0x22, which is the alignment that arrives in the log.
             g.DrawText(u"ab", 0, 0, 10, 5, 0x7022, true);
             g.DrawText(u"", 0, 0, 10, 5, 0x22, true);
             g.DrawFormatText(nullptr, 0, 0, 10, 5, nullptr);
             // Without a format object the text gets alignment 0x21. The right edge is 1 + 10 = 11
             // pixels, again a width added to a position.
             g.DrawFormatText(u"abc", 1, 1, 10, 5, nullptr);
             g.DrawRotateText(u"x", 2, 3, 45);
         },
         "Text " + Pt(L, T) + " " + Pt(L + 10 * P, T + 5 * P) + " align=22 units=2; Text " +
             Pt(L + P, T + P) + " " + Pt(L + 11 * P, T + 6 * P) + " align=21 units=3; RotateText " +
             Pt(L + 2 * P, T + 3 * P) + " 45 units=1"},
        {"StateRestore without a save of the drawing does nothing",
         [](CVXGraphics& g) {
             // Of these four calls only the middle two reach the surface: a restore is passed on
             // only while a save made by this drawing is open.
             g.StateRestore();
             g.StateSave();
             g.StateRestore();
             g.StateRestore();
         },
         "Save; Restore"},
    };
    // The log is compared before d is destroyed, so whatever the end of the binding adds to close
    // open state never shows up in a row's result.
    for (const Case& c : cases) {
        Drawing d;
        c.draw(d.g);
        EXPECT_EQ(d.surface.Joined(), c.expected) << c.what;
    }
}

// Clips pushed, a save left open and a path never painted are closed when the drawing ends;
// the pen it set stays, and ByUnit starts false in the next drawing.
TEST(GraphicsObject, TheEndOfACustomDrawingClosesWhatItLeftOpen) {
    // The binding made by the constructor is ended first, so that the page's clip is already on
    // the stack when the drawing under test begins; otherwise it would count as the drawing's own.
    Drawing d;
    d.End();
    d.surface.PushClipRect(RECT{0, 0, 1000 * P, 1000 * P});  // the page's own clip
    d.surface.Clear();
    d.previous = d.g.BeginCustomDrawBinding(&d.model, kArea, nullptr);
    d.bound = true;
    d.g.ByUnit = true;
    d.g.SetPen(3, 0xFF, 0);
    // The stack goes from 1 to 3 with the two pushes and back to 1 with two pops; the third pop
    // must leave it at 1.
    d.g.PushClipRect(0, 0, 1, 1);
    d.g.PushClipRect(0, 0, 1, 1);
    d.g.PopClipRect();
    d.g.PopClipRect();
    d.g.PopClipRect();  // the page's clip is not the drawing's to pop
    EXPECT_EQ(d.surface.clipStack().size(), 1u);
    // Three things are now left open on purpose: a clip, a saved state and a path with a rectangle
    // in it.
    d.g.PushClipRect(0, 0, 1, 1);
    d.g.StateSave();
    d.g.BeginPath();
    d.g.Rectangle(0, 0, 1, 1, false);
    EXPECT_TRUE(d.g.GetInPath());
    // Emptied here so that the log below holds only what the end of the binding does.
    d.surface.Clear();
    d.End();
    // Closing runs in a fixed order: Restore ends the open save, ResetClip pops the clip, and the
    // last three calls drop the path. It becomes a clip inside a save, and the restore removes
    // that clip again, so nothing is stroked or filled.
    EXPECT_EQ(d.surface.Joined(), "Restore; ResetClip; Save; ClipPath; Restore");
    EXPECT_EQ(d.surface.clipStack().size(), 1u);
    EXPECT_EQ(d.surface.state().pen.Width, 3);
    EXPECT_EQ(d.g.GetSurface(), nullptr);

    // A third binding on the same object shows that ByUnit, left true above, and path mode do not
    // carry over.
    d.previous = d.g.BeginCustomDrawBinding(&d.model, kArea, nullptr);
    d.bound = true;
    EXPECT_FALSE(d.g.ByUnit);
    EXPECT_FALSE(d.g.GetInPath());
}

TEST(GraphicsObject, PropertiesAndContext) {
    Drawing d;
    // Left and top are relative to the drawing area, hence 0 although the area lies 100 and 200
    // pixels into the page.
    EXPECT_EQ(d.g.GetLeft(), 0);
    EXPECT_EQ(d.g.GetTop(), 0);
    EXPECT_DOUBLE_EQ(d.g.GetWidth(), 300);
    EXPECT_DOUBLE_EQ(d.g.GetHeight(), 150);
    d.g.ByUnit = true;
    // 96 / 2.54 = 37.795 pixels per centimetre, so 300 pixels read as 7.9375 cm.
    EXPECT_NEAR(d.g.GetWidth(), 300 / (96 / 2.54), 1e-9);
    // Outside page generation the paper position is 0; during it the area's offset.
    EXPECT_EQ(d.g.GetLeftInPaper(), 0);
    d.g.ByUnit = false;
    d.report.DisplayMode = 2;
    EXPECT_DOUBLE_EQ(d.g.GetLeftInPaper(), 100);
    EXPECT_DOUBLE_EQ(d.g.GetTopInPaper(), 200);
    d.report.DisplayMode = 3;
    CVXH5Context2D* context = d.g.GetContext(u"2d");
    // The kind of context asked for makes no difference: "webgl" and null give the same object as
    // "2d".
    EXPECT_EQ(d.g.GetContext(u"webgl"), context);
    EXPECT_EQ(d.g.GetContext(nullptr), context);
    EXPECT_EQ(context->GetCanvas(), &d.g);
}

// Bad arguments are reported under the member's context and draw nothing.
TEST(GraphicsObject, FailingCallsAreReportedUnderTheirContext) {
    // Collects the messages the failing calls report, so that they can be counted and searched
    // below.
    testutil::ScopedRecordingUI ui;
    Drawing d;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::function<void(CVXGraphics&)> call;
        // Searched for within the message. It is not always the name of the method called:
        // GradientFillRect reports as FillRect, DrawLabelText as DrawTextEx and MoveTo as _MoveTo.
        const char16_t* context;
    };
    // Besides NaN, infinity and null, two rows test the 32-bit range. 1e12 pixels leave it at
    // once. 8388600 x 256 = 2147481600 still fits below 2147483647, but adding the area's left
    // edge of 25600 goes past it.
    const std::vector<Case> cases = {
        {[&](CVXGraphics& g) { g.Rectangle(nan, 0, 1, 1, false); }, u"Graphics::Rectangle"},
        {[&](CVXGraphics& g) { g.LineTo(0, inf); }, u"Graphics::LineTo"},
        {[&](CVXGraphics& g) { g.MoveTo(1e12, 0); }, u"Graphics::_MoveTo"},
        {[&](CVXGraphics& g) { g.Arc(0, 0, 1, nan, 90); }, u"Graphics::Arc"},
        {[&](CVXGraphics& g) { g.GradientFillRect(0, 0, -inf, 1, 0, 0, 0); },
         u"Graphics::FillRect"},
        {[&](CVXGraphics& g) { g.DrawLabelText(u"x", nan, 0); }, u"Graphics::DrawTextEx"},
        {[&](CVXGraphics& g) { g.DrawPicture(nullptr, 0, 0, 1, 1, 0, 0, 0); },
         u"Graphics::DrawPicture"},
        {[&](CVXGraphics& g) { g.SetFont(nullptr); }, u"Graphics::SetFont"},
        {[&](CVXGraphics& g) { g.SelectFont(nullptr); }, u"Graphics::SelectFont"},
        // The area plus a length inside the range can still leave it.
        {[&](CVXGraphics& g) { g.DrawPixel(8388600, 0, 0); }, u"Graphics::DrawPixel"},
    };
    for (const Case& c : cases) {
        // The binding and the message list are shared by all rows, so both logs are emptied before
        // each call.
        ui.ui.shown.clear();
        d.surface.Clear();
        c.call(d.g);
        EXPECT_TRUE(d.surface.log.empty()) << d.surface.Joined();
        // Exactly one message per call. This has to be an ASSERT because the next line reads the
        // first element; the number printed on failure is the length of the context name, a hint
        // to the row.
        ASSERT_EQ(ui.ui.shown.size(), 1u) << std::u16string(c.context).size();
        EXPECT_NE(ui.ui.shown[0].text.find(c.context), std::u16string::npos);
    }
}

// Calls on an object with no surface are silently ignored rather than treated as errors: state
// does not change, measurements and sizes are 0, and the message list stays empty.
TEST(GraphicsObject, UnboundCallsDoNothingAndMeasureNothingWithoutAFont) {
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    CVXGraphics& g = *report.GetGraphicsObject();
    g.Rectangle(0, 0, 1, 1, true);
    g.BeginPath();
    // BeginPath must not switch to path mode without a binding.
    EXPECT_FALSE(g.GetInPath());
    g.PushClipRect(0, 0, 1, 1);
    g.StateSave();
    g.SetPen(2, 0, 0);
    g.DrawText(u"a", 0, 0, 1, 1, 0, false);
    EXPECT_EQ(g.CalcLabelTextWidth(u"abc"), 0);
    EXPECT_EQ(g.CalcDrawFormatTextHeight(u"abc", 10, nullptr), 0);
    EXPECT_EQ(g.CalcTextOutLen(10, 10, u"abc", false), 0);
    EXPECT_EQ(g.GetWidth(), 0);
    EXPECT_TRUE(ui.ui.shown.empty());
}

namespace {

// Counts pixels only: the cap is about the number of calls, not what they draw.
struct CountingSurface : IvxGraphics {
    int64_t pixels = 0;
    int32_t GetDeviceType() const override { return kPageRecorder; }
    void SetPen(const CVXPen&) override {}
    const CVXPen* GetPen() const override { return nullptr; }
    void DrawLine(int32_t, int32_t, int32_t, int32_t) override {}
    void DrawHorzLine(int32_t, int32_t, int32_t) override {}
    void DrawVertLine(int32_t, int32_t, int32_t) override {}
    void DrawShape(int32_t, const VXRect&, const CVXPen&, uint32_t, int32_t, int32_t,
                   int32_t) override {}
    void FillBackRect(const VXRect&, uint32_t) override {}
    void DrawPicture(CvxPicture&, int32_t, int32_t, const VXRect&, uint32_t, int32_t, int32_t,
                     int32_t) override {}
    void DrawSystemIcon(int32_t, int32_t, int32_t, const VXRect&, uint32_t, int32_t,
                        int32_t) override {}
    void DrawBarcode(const CvxBarcodeBaseImpl&, const VXRect&, const std::u16string&, int32_t,
                     int32_t, uint32_t, uint32_t, uint32_t) override {}
    void DrawChart(CvxChartBaseImpl&, const VXRect&, marvane::CmvFont*, marvane::CmvFont*,
                   marvane::CmvFont*) override {}
    void DrawCharGrid(const VXCharGrid&, const VXRect&) override {}
    void DrawTextLayout(CvxTextLayoutBase&, const VXRect&) override {}
    void DrawTextLayoutLines(CvxTextLayoutBase&, const VXRect&, int32_t, int32_t) override {}
    // The one drawing call the cap test makes, and so the only override that does anything.
    void DrawPixel(int32_t, int32_t, uint32_t) override { ++pixels; }
};

}  // namespace

// A drawing loop stops recording at the cap; one report per run names the control, and the
// next custom drawing records again.
TEST(GraphicsObject, OneCustomDrawingRecordsAtMostTheCap) {
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    CVXGraphics& g = *report.GetGraphicsObject();
    CVXControl* control = report.EnsureFloatControls()->Add(1);
    ASSERT_NE(control, nullptr);
    // The name is what the test later looks for in the message.
    control->Name = u"Spiral";
    CountingSurface surface;
    for (int run = 0; run < 2; ++run) {
        CVXGraphics::Binding previous = g.BeginCustomDrawBinding(&surface, kArea, control);
        // Ten calls more than allowed, so the last ten of each run must not reach the surface.
        for (int64_t i = 0; i < CVXGraphics::kMaxDrawCalls + 10; ++i) g.DrawPixel(0, 0, 0);
        g.EndCustomDrawBinding(previous);
    }
    // Twice the cap shows that a new binding starts counting from zero; a count kept from the
    // first run would leave the total at one cap.
    EXPECT_EQ(surface.pixels, 2 * CVXGraphics::kMaxDrawCalls);
    // One message in total, although 20 calls were dropped over two drawings.
    ASSERT_EQ(ui.ui.shown.size(), 1u);
    EXPECT_NE(ui.ui.shown[0].text.find(u"Spiral"), std::u16string::npos);
}

}  // namespace graphicsobject_test
