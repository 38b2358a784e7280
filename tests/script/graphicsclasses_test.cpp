// The Graphics script class in custom drawing (its origin, ByUnit at each drawing, path mode,
// null and wrong arguments, what a drawing leaves open) and the inert canvas context classes.
#include <gtest/gtest.h>

#include <string>

#include "core/encodings.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "model/recordinggraphics.h"
#include "script/scripttest.h"

using namespace vexil;
using namespace vexil::script;
using scripttest::Harness;
using scripttest::ScriptTest;

namespace {

class GraphicsClasses : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        header = report.GetReportHeaders().Add();
        shape = header->Controls.Add(vxctShapeBox);
        shape->CustomDraw = true;
    }
    // Runs the script as the shape's custom drawing on a fresh recording surface at `area`;
    // gives what the script appended to Report.Tag.
    std::string Draw(const std::string& script, const VXRect& area = VXRect{2560, 5120, 7680,
                                                                           10240}) {
        report.DestroyScriptHost();
        report.Tag.clear();
        shape->CustomDrawScript = marvane::Utf8ToUtf16(script.c_str());
        surface = modeltest::RecordingGraphics{};
        report.FireControlCustomDraw(shape, &surface, area);
        return marvane::Utf16ToUtf8(report.Tag);
    }
    std::string Calls() const {
        std::string out;
        for (const std::string& c : surface.calls) out += (out.empty() ? "" : "; ") + c;
        return out;
    }

    CVXReport report;
    CVXReportHeader* header = nullptr;
    CVXControl* shape = nullptr;
    modeltest::RecordingGraphics surface;
};

}  // namespace

TEST_F(GraphicsClasses, OriginUnitAndContextInEveryDrawing) {
    const std::string script =
        "var g = Report.Graphics;"
        "Report.Tag += g.Left + ',' + g.Top + ',' + g.ByUnit + ',' + g.Width + ';';"
        "g.ByUnit = true;"
        "var c = g.getContext('2d');"
        "c.lineWidth = 5; c.fillStyle = 'red'; c.beginPath(); c.arc(); c.arcTo();"
        "Report.Tag += c.lineWidth + ',' + JSON.stringify(c.fillStyle) + ',' +"
        "  c.imageSmoothingEnabled + ',' + c.canvas.ByUnit + ',' +"
        "  (g.getContext('webgl').canvas.Width === g.Width) + ';';";
    // Left and Top are 0 wherever the control stands; ByUnit is false again in the next one.
    EXPECT_EQ(Draw(script), "0,0,false,20;0,\"\",true,true,true;");
    EXPECT_EQ(Draw(script, VXRect{25600, 0, 51200, 2560}), "0,0,false,100;0,\"\",true,true,true;");
    // The canvas context is kept with the graphics object.
    EXPECT_EQ(report.GetGraphicsObject()->GetContext(nullptr),
              report.GetGraphicsObject()->GetContext(u"2d"));
}

TEST_F(GraphicsClasses, PathModeDrawsOnlyThePathAndAnUnpaintedPathIsDropped) {
    const std::string tag = Draw(
        "var g = Report.Graphics; g.BeginPath();"
        "g.FillRect(0, 0, 5, 5, 255); g.Pie(2, 2, 1, 0, 90, true);"
        "g.EllipsePie(0, 0, 4, 4, 0, 90, true); g.GradientFillRect(0, 0, 5, 5, 0, 255, 0);"
        "g.DrawPixel(1, 1, 0); g.DrawPointMarker(0, 2, 2, 2);"
        "g.Rectangle(0, 0, 1, 1, false); g.LineTo(2, 2);"
        "Report.Tag += g.InPath;");
    EXPECT_EQ(tag, "true");
    EXPECT_EQ(Calls(), "Rectangle 2560,5120,2816,5376; LineTo 3072,5632; PathOp 5");
    EXPECT_EQ(Draw("Report.Tag += Report.Graphics.InPath;"), "false");
}

// A null text format is the default one; a null font or picture is reported under its member
// and draws nothing; an object of another class is refused by the call itself.
TEST_F(GraphicsClasses, NullAndWrongObjectArguments) {
    EXPECT_EQ(Draw("var g = Report.Graphics;"
                   "g.DrawFormatText('ab', 1, 0, 4, 2, null);"
                   "g.SelectFont(null); g.SetFont(undefined); g.DrawPicture(null, 0, 0, 1, 1, 0, 0, 0);"
                   "Report.Tag += g.CalcDrawFormatTextWidth('ab', null);"),
              "0");
    EXPECT_EQ(Calls(), "DrawFormatText ab 2816,5120,3840,5632 align 33");
    EXPECT_EQ(CountShown(u"Graphics::SelectFont"), 1);
    EXPECT_EQ(CountShown(u"Graphics::SetFont"), 1);
    EXPECT_EQ(CountShown(u"Graphics::DrawPicture"), 1);
    const int scriptErrors = CountShown(u"运行报表脚本");
    Draw("Report.Graphics.SetFont(Report.Graphics);");
    EXPECT_EQ(CountShown(u"运行报表脚本"), scriptErrors + 1);
}

TEST_F(GraphicsClasses, TextMetricsIsInert) {
    Harness h;
    // No member hands out a text metrics object; the class's one property reads 0 whatever is
    // written.
    h.Set("m", WrapValue(h.ctx(), report.GetGraphicsObject(), kClsH5TextMetrics));
    h.Run(u"m.width = 3;");
    EXPECT_EQ(h.Eval("m.width"), "0");
}
