// The script classes of charts: Chart with its checked setters, values, labels, fill colours and
// parts, ChartAxis with its custom scales, ChartSeries, and the ChartSeriess collection whose
// removal cuts the removed series off.
#include "engine/model/chart.h"
#include "engine/model/enums.h"
#include "engine/model/section.h"
#include "script/scripttest.h"

using namespace vexil;
using namespace vexil::script;
using scripttest::Harness;
using scripttest::ScriptTest;

namespace {

class ChartClasses : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        header = report.GetReportHeaders().Add();
        h.Set("cs", WrapCollection(h.ctx(), &header->Controls, kClsControls));
        h.Run(u"globalThis.c = cs.Add(11).AsChart;");
    }
    using Case = scripttest::EvalCase;
    template <size_t N>
    void Check(const Case (&cases)[N]) { scripttest::CheckEvalCases(h, cases); }

    CVXReport report;
    CVXReportHeader* header = nullptr;
    Harness h;
};

}  // namespace

TEST_F(ChartClasses, CheckedSettersValuesAndLabels) {
    const Case cases[] = {
        {"", "Object.prototype.toString.call(c)", "[object Chart]"},
        {"c.BarWidthPercent = 40; c.BarWidthPercent = 0; c.BarWidthPercent = 101",
         "c.BarWidthPercent", "40"},
        {"c.BarWidthPercent = 100", "c.BarWidthPercent", "100"},
        {"c.SeriesCount = 7; c.SeriesCount = -1", "c.SeriesCount", "7"},
        {"c.SeriesCount = 1000; c.GroupCount = 1001", "c.SeriesCount + ',' + c.GroupCount",
         "1000,5"},
        {"c.SetGroupLabel(3, 'Mar')", "'[' + c.GroupLabel(2) + '][' + c.GroupLabel(3) + ']'",
         "[][Mar]"},
        {"c.SetSeriesLabel(0, 'North'); c.SetValue(0, 1, 12.5)",
         "c.SeriesLabel(0) + ',' + c.Value(0, 1) + ',' + c.Value(1, 1)", "North,12.5,0"},
        {"c.AddFillColor(0x123456)",
         "c.FillColorCount + ',' + c.FillColor(0) + ',' + c.FillColor(1) + ',' + c.FillColor(-1)",
         "1,1193046,0,0"},
        {"c.YAxis.AddCustomScale(10, 'ten')",
         "[c.YAxis.ScaleCount, c.YAxis.GetScaleText(0), c.YAxis.GetScaleValue(0), "
         "'[' + c.YAxis.GetScaleText(1) + ']', c.YAxis.GetScaleValue(-1)].join()",
         "1,ten,10,[],0"},
        {"c.XAxis.Label = 'Month'; c.YAxis.Max = 100",
         "c.XAxis.Label + ',' + c.YAxis.Max + ',' + Object.prototype.toString.call(c.YAxis.LinePen)",
         "Month,100,[object Pen]"},
        {"c.EmptyValues(); c.SeriesCount = 2; c.AddXYValue(1, 3, 4); c.AddXYZValue(5, 1, 1, 1)",
         "c.XYZValueCount(1) + ',' + c.XValue(1, 0) + ',' + c.YValue(1, 0) + ',' + "
         "c.XYZValueCount(5)",
         "1,3,4,0"},
        {"", "c.LoadDataFromXML('<r><row><a>1</a></row></r>', true, false, false)", "true"},
    };
    Check(cases);
    CVXChart* chart = header->Controls.Item(1)->AsChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->GetYAxis()->Max, 100);
    EXPECT_EQ(chart->GroupLabel(3), u"Mar");
}

TEST_F(ChartClasses, SeriesCollectionAndRemoval) {
    const Case cases[] = {
        {"globalThis.ss = c.Series; globalThis.a = ss.Add(); a.ChartType = 3; ss.Add(); ss.Add()",
         "Object.prototype.toString.call(ss) + ',' + ss.Count", "[object ChartSeriess],3"},
        {"ss.ChangeItemOrder(1, 3)", "ss.ItemAt(3).EqualTo(a) + ',' + ss.Item(3).ChartType",
         "true,3"},
        {"a.LabelText = 'v'; a.MarkerSize = 6", "a.LabelText + ',' + a.MarkerSize + ',' + "
                                                "Object.prototype.toString.call(a.BorderPen)",
         "v,6,[object Pen]"},
    };
    Check(cases);
    CVXChart* chart = header->Controls.Item(1)->AsChart();
    ASSERT_EQ(chart->SeriesList.size(), 3u);
    EXPECT_EQ(chart->SeriesList[2], static_cast<CvxChartSeriesImpl*>(chart->Series.GetAt(2)));
    // A removed series and its pens are cut off: using them is a TypeError.
    h.Run(u"globalThis.pen = a.BorderPen; ss.Remove(3);");
    for (const char* stale : {"a.ChartType", "pen.Width"}) {
        const std::string failure = h.Failure(std::string("globalThis.x = ") + stale + ";");
        EXPECT_NE(failure.find("TypeError"), std::string::npos) << stale << ": " << failure;
    }
    EXPECT_EQ(chart->Series.GetCount(), 2);
    EXPECT_EQ(chart->SeriesList.size(), 2u);
    h.Run(u"ss.RemoveAll();");
    EXPECT_TRUE(chart->SeriesList.empty());
}
