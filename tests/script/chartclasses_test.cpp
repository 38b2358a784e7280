// The script classes of charts: Chart with its checked setters, values, labels, fill colours and
// parts, ChartAxis with its custom scales, ChartSeries, and the ChartSeriess collection whose
// removal cuts the removed series off; a group footer's script filling its chart for each group
// of an exported report.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/model/report/report.h"
#include "engine/model/chart/chart.h"
#include "engine/model/values/enums.h"
#include "engine/model/controls/section.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "export/exportservice.h"
#include "script/scripttest.h"

using namespace vexil;
using namespace vexil::script;
using scripttest::Harness;
using scripttest::ScriptTest;

namespace {

// Fixture that gives a test its own report with one chart in a report header. Scripts reach the
// chart as the global `c`, while C++ reaches the same object through `header->Controls`, so a test
// can write from one side and check from the other.
class ChartClasses : public ScriptTest {
protected:
    // The order matters: the header section must exist before its controls are wrapped as `cs`,
    // and `cs` must be set before the script that adds the chart and keeps it as `c`.
    void SetUp() override {
        ScriptTest::SetUp();
        header = report.GetReportHeaders().Add();
        h.Set("cs", WrapCollection(h.ctx(), &header->Controls, kClsControls));
        h.Run(u"globalThis.c = cs.Add(11).AsChart;");
    }
    using Case = scripttest::EvalCase;
    template <size_t N>
    void Check(const Case (&cases)[N]) { scripttest::CheckEvalCases(h, cases); }

    // Declared before `h` so that it is destroyed after it: the harness, with its wrappers around
    // this report's objects, goes first.
    CVXReport report;
    CVXReportHeader* header = nullptr;
    Harness h;
};

}  // namespace

TEST_F(ChartClasses, CheckedSettersValuesAndLabels) {
    // A row holds statements to run, an expression and its expected text. The rows share one chart
    // and run in order, so state carries over. A setter given a value out of range keeps the old
    // one: BarWidthPercent stays 40 after 0 and 101 but takes 100, and SeriesCount takes 1000
    // while GroupCount refuses 1001 and stays 5. Reads outside the stored items give an empty text
    // or 0 instead of an error. FillColor comes back as a plain number, 0x123456 being 1193046.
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
    // Controls are counted from 1, so this is the chart that SetUp added. The checks below show
    // that the script wrote to the engine's object and not to a copy.
    CVXChart* chart = header->Controls.Item(1)->AsChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->GetYAxis()->Max, 100);
    EXPECT_EQ(chart->GroupLabel(3), u"Mar");
}

// Moves the first of three series to the end and then removes it, following it through the script
// variable `a`, which must go on naming the same series after the move.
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
    // The chart keeps `SeriesList` beside the `Series` collection. The two must agree in length
    // and order after adding, moving and removing, which is why both are checked.
    ASSERT_EQ(chart->SeriesList.size(), 3u);
    // `GetAt` and the vector count from 0, so index 2 is the script's item 3, the place `a` was
    // moved to.
    EXPECT_EQ(chart->SeriesList[2], static_cast<CvxChartSeriesImpl*>(chart->Series.GetAt(2)));
    // A removed series and its pens are cut off: using them is a TypeError.
    h.Run(u"globalThis.pen = a.BorderPen; ss.Remove(3);");
    // The pen was fetched before the removal, since a stale series could no longer hand it out.
    // Reading a member of either one must now fail, so cutting off a series has to reach the
    // objects it owns too.
    for (const char* stale : {"a.ChartType", "pen.Width"}) {
        const std::string failure = h.Failure(std::string("globalThis.x = ") + stale + ";");
        EXPECT_NE(failure.find("TypeError"), std::string::npos) << stale << ": " << failure;
    }
    EXPECT_EQ(chart->Series.GetCount(), 2);
    EXPECT_EQ(chart->SeriesList.size(), 2u);
    // Two series are left here, so this checks that clearing the collection empties the parallel
    // list as well.
    h.Run(u"ss.RemoveAll();");
    EXPECT_TRUE(chart->SeriesList.empty());
}

namespace {

// What a command prints on its standard output.
std::string CommandOutput(const std::string& command) {
    // Stays empty when the command cannot be started or prints nothing. The exit status is not
    // passed on, so callers judge by the text alone.
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        // Appends by the count read, so a short last block adds no stale bytes from the buffer; a
        // count of 0 ends the loop.
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

class ChartScripts : public ScriptTest {};

}  // namespace

// An unbound chart in a group footer, filled by the footer's FormatScript from the group's
// records: the exported PDF shows each group's own labels and values under its rows.
TEST_F(ChartScripts, GroupFooterFormatScriptFillsItsChartPerGroup) {
    InitMetafilePlayback();
    InitPageEngine();
    InstallExportEntryPoints();
    // The values come from the length of the region's name, so they tell which group the script
    // ran for: Oslo has 4 letters and gives 41 and 42, Bergen has 6 and gives 61 and 62.
    const std::u16string fill =
        u"const c = Report.ControlByName('C').AsChart;"
        u" const r = Report.FieldByName('Region').AsString;"
        u" c.SeriesCount = 1; c.GroupCount = 2;"
        u" c.SetGroupLabel(0, r + '-first'); c.SetGroupLabel(1, r + '-second');"
        u" c.SetValue(0, 0, r.length * 10 + 1); c.SetValue(0, 1, r.length * 10 + 2);";
    // The script is spliced into a JSON string as it stands, which works only while it holds no
    // double quotes or backslashes; hence its single quotes. The control's name `C` is the one the
    // script looks up, and the series' LabelText prints the Y value, which puts the numbers into
    // the PDF as text.
    const std::u16string layout =
        u"{\"Version\":\"7.0.0.0\",\"Font\":{\"Name\":\"DejaVu Sans\",\"Point\":10},"
        u"\"DetailGrid\":{\"Recordset\":{\"Field\":[{\"Name\":\"Region\"},"
        u"{\"Name\":\"Amount\",\"Type\":\"Float\"}]},"
        u"\"Column\":[{\"Name\":\"Region\",\"Width\":4},{\"Name\":\"Amount\",\"Width\":3}],"
        u"\"ColumnContent\":{\"ColumnContentCell\":[{\"Column\":\"Region\",\"DataField\":"
        u"\"Region\"},{\"Column\":\"Amount\",\"DataField\":\"Amount\"}]},"
        u"\"Group\":[{\"Name\":\"G\",\"ByFields\":\"Region\",\"GroupFooter\":{\"Height\":5,"
        u"\"FormatScript\":\"" + fill + u"\",\"Control\":[{\"Type\":\"Chart\",\"Name\":\"C\","
        u"\"Width\":10,\"Height\":4.8,\"ChartSeries\":[{\"LabelText\":\"[#ChartVar(YVal)#]\"}]}]}}]}}";
    CVXReport r;
    ASSERT_TRUE(r.LoadFromStr(layout.c_str()));
    // The two Oslo rows are adjacent, so grouping by Region gives two groups and two footers. The
    // chart takes nothing from Amount; its numbers come from the script.
    ASSERT_TRUE(r.LoadDataFromXML(u"{\"rows\":[{\"Region\":\"Oslo\",\"Amount\":1},"
                                  u"{\"Region\":\"Oslo\",\"Amount\":2},"
                                  u"{\"Region\":\"Bergen\",\"Amount\":3}]}"));
    CVXBinaryObject* pdf = r.ExportDirectToBinaryObject(5);
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(CountShown(u"运行报表脚本"), 0);
    // The process id keeps test processes running at the same time from sharing a file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("chartscripts_" + std::to_string(getpid()) + ".pdf")).string();
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before pdftotext opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf->DataBuf()), pdf->DataSize());
    const std::string text = CommandOutput("pdftotext -layout '" + path + "' -");
    std::filesystem::remove(path);
    // Oslo's rows, its chart (41, 42), then Bergen's row and chart (61, 62).
    const size_t oslo = text.find("Oslo"), bergen = text.find("Bergen");
    ASSERT_NE(oslo, std::string::npos) << text;
    ASSERT_NE(bergen, std::string::npos) << text;
    // The first "Oslo" and the first "Bergen" split the text into two ranges, and a word must lie
    // strictly inside its own group's range.
    const struct {
        const char* word;
        size_t after, before;
    } shown[] = {{"Oslo-first", oslo, bergen}, {"Oslo-second", oslo, bergen},
                 {"41", oslo, bergen}, {"42", oslo, bergen},
                 {"Bergen-first", bergen, text.size()}, {"Bergen-second", bergen, text.size()},
                 {"61", bergen, text.size()}, {"62", bergen, text.size()}};
    for (const auto& w : shown) {
        // `find` gives the first occurrence, so a Bergen word that already showed up in Oslo's
        // chart would fail the lower bound.
        const size_t at = text.find(w.word);
        EXPECT_TRUE(at != std::string::npos && at > w.after && at < w.before) << w.word << "\n" << text;
    }
}
