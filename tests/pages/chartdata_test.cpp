// Charts through a report run: templates with a grouped detail grid and a chart in the group
// footer load XML data, the pages are generated, and each chart's per-record snapshots are read
// back. The footer of a group stands at the group's last record (1-based record numbers).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "engine/data/recordset.h"
#include "engine/model/chart/chart.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "pages/pagestest.h"
#include "support/referencepage.h"

using namespace vexil;

namespace {

void StartUp() {
    pagestest::StartPageEngine();
}

// A detail grid of Sales rows (region, month, amount) grouped by region, with the chart "C" in
// the group footer; `chart` holds the chart's items after its name.
std::string ChartTemplate(const std::string& chart) {
    return "{\"Version\":\"7.0.0.0\",\"Font\":{\"Name\":\"DejaVu Sans\",\"Point\":10},"
           "\"Printer\":{\"LeftMargin\":1,\"RightMargin\":1,\"TopMargin\":1,\"BottomMargin\":1},"
           "\"DetailGrid\":{\"Recordset\":{\"XmlTableName\":\"Sales\",\"Field\":[{\"Name\":"
           "\"region\"},{\"Name\":\"month\"},{\"Name\":\"amount\",\"Type\":\"Float\"}]},"
           "\"Column\":[{\"Name\":\"R\",\"Width\":3},{\"Name\":\"M\",\"Width\":3}],"
           "\"ColumnContent\":{\"Height\":0.6,\"ColumnContentCell\":[{\"Column\":\"R\","
           "\"DataField\":\"region\"},{\"Column\":\"M\",\"DataField\":\"month\"}]},"
           "\"Group\":[{\"Name\":\"G\",\"ByFields\":\"region\",\"GroupFooter\":{\"Height\":3,"
           "\"Control\":[{\"Type\":\"Chart\",\"Name\":\"C\",\"Width\":6,\"Height\":2.5" +
           chart + "}]}}]}}";
}

// A bound chart: groups from `groupField`, values from `valueField` of its own recordset.
std::string BoundChart(const std::string& fields, const std::string& groupField,
                       const std::string& valueField) {
    return ",\"GroupField\":\"" + groupField + "\",\"Recordset\":{\"Field\":[" + fields +
           "]},\"ChartSeries\":[{\"YValueField\":\"" + valueField + "\"}]";
}

const char kSales[] =
    "<Sales><region>A</region><month>Jan</month><amount>1</amount></Sales>"
    "<Sales><region>A</region><month>Feb</month><amount>2</amount></Sales>"
    "<Sales><region>A</region><month>Jan</month><amount>4</amount></Sales>"
    "<Sales><region>B</region><month>Mar</month><amount>8</amount></Sales>";

// The chart's own table: region, label, value.
const char kPoints[] =
    "<Points><region>A</region><label>x</label><value>1</value></Points>"
    "<Points><region>B</region><label>x</label><value>10</value></Points>"
    "<Points><region>A</region><label>y</label><value>2</value></Points>"
    "<Points><region>A</region><label>x</label><value>4</value></Points>";

// Counts ChartRequestData; an unbound chart gets 100 x its record number from it.
struct ChartHost : IvxReportHost {
    void OnChartRequestData(CVXReport*, CVXChart* chart) override {
        ++requests;
        if (!chart->IsBound()) chart->SetValue(0, 0, 100.0 * chart->GetRecordNo());
    }
    int requests = 0;
};

// The engine tables are in place before the report is made.
struct Started {
    Started() { StartUp(); }
};

struct ChartRun : Started {
    explicit ChartRun(const std::string& items, const std::string& data)
        : xml(marvane::Utf8ToUtf16("<r>" + data + "</r>")) {
        const std::u16string text = marvane::Utf8ToUtf16(ChartTemplate(items));
        EXPECT_TRUE(report.LoadTemplateText(text.data(), text.size()));
        report.SetHostLink(&host);
        EXPECT_TRUE(report.LoadDataFromXML(xml.c_str()));
        chart = report.ControlByName(u"C")->AsChart();
    }
    ~ChartRun() { report.SetHostLink(nullptr); }
    bool Generate() {
        auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
        return engine.GeneratePagesDefault(3, false);
    }
    // "label=value ..." of the snapshot of a record (series 0), or "none".
    std::string Snap(int32_t recordNo) {
        CvxChartSnapShot* snap = chart->FindSnapShot(recordNo);
        if (!snap) return "none";
        snap->RestoreInto(*chart);
        std::string out;
        for (int32_t g = 0; g < snap->GetGroupCount(); ++g)
            out += marvane::Utf16ToUtf8(chart->GroupLabel(g)) + "=" +
                   std::to_string(static_cast<int>(snap->GetValue(0, g))) + " ";
        return out;
    }

    std::u16string xml;
    ChartHost host;
    CVXReport report;
    CVXChart* chart = nullptr;
};

}  // namespace

TEST(ChartData, PreloadedRecordsetShowsItsGroupsRecords) {
    ChartRun run(BoundChart("{\"Name\":\"region\"},{\"Name\":\"label\"},{\"Name\":\"value\","
                       "\"Type\":\"Float\"}",
                       "label", "value"),
            std::string(kSales) + kPoints);
    // Table matching gave the chart its own table.
    ASSERT_EQ(run.chart->GetRecordset()->GetRecordCount(), 4);
    ASSERT_TRUE(run.Generate());
    EXPECT_EQ(run.chart->GetSnapShotCount(), 2);
    EXPECT_EQ(run.Snap(3), "x=5 y=2 ");
    EXPECT_EQ(run.Snap(4), "x=10 ");
    EXPECT_EQ(run.host.requests, 0);
    // The preloaded records stay with the recordset after generation.
    EXPECT_EQ(run.chart->GetRecordset()->GetRecordCount(), 4);
}

TEST(ChartData, MissingByFieldShowsAllRecords) {
    ChartRun run(BoundChart("{\"Name\":\"label\"},{\"Name\":\"value\",\"Type\":\"Float\"}", "label",
                       "value"),
            std::string(kSales) + kPoints);
    ASSERT_EQ(run.chart->GetRecordset()->GetRecordCount(), 4);
    ASSERT_TRUE(run.Generate());
    EXPECT_EQ(run.Snap(3), "x=15 y=2 ");
    EXPECT_EQ(run.Snap(4), "x=15 y=2 ");
}

TEST(ChartData, ChartWithoutDataCopiesItsGroupsDetailRecords) {
    ChartRun run(BoundChart("{\"Name\":\"month\"},{\"Name\":\"amount\",\"Type\":\"Float\"}", "month",
                       "amount"),
            kSales);
    ASSERT_TRUE(run.Generate());
    EXPECT_EQ(run.Snap(3), "Jan=5 Feb=2 ");
    EXPECT_EQ(run.Snap(4), "Mar=8 ");
    EXPECT_EQ(run.Snap(1), "none");
    // Asked once per group; the copies are gone afterwards.
    EXPECT_EQ(run.host.requests, 2);
    EXPECT_EQ(run.chart->GetRecordset()->GetRecordCount(), 0);
    EXPECT_EQ(run.chart->DetailFieldMap.size(), 2u);
}

TEST(ChartData, OneFetchPerRecordAndPreparation) {
    // A series without a value field: the chart is not bound, the host sets its values.
    ChartRun run(",\"GroupCount\":1,\"GroupLabel\":\"g\",\"ChartSeries\":[{}]", kSales);
    ASSERT_TRUE(run.Generate());
    EXPECT_EQ(run.host.requests, 2);
    EXPECT_EQ(run.Snap(3), "g=300 ");
    EXPECT_EQ(run.Snap(4), "g=400 ");
    // Drawn again for the same records: the snapshots serve, nothing is fetched.
    ASSERT_TRUE(run.Generate());
    EXPECT_EQ(run.host.requests, 2);
    // The public readers follow the active snapshot.
    run.chart->ActiveSnapShotNo = 4;
    EXPECT_DOUBLE_EQ(run.chart->Value(0, 0), 400);
    run.chart->ActiveSnapShotNo = 0;
    // Data loaded anew: a new preparation drops the snapshots and fetches again.
    run.report.DestroyData();
    ASSERT_TRUE(run.report.LoadDataFromXML(run.xml.c_str()));
    ASSERT_TRUE(run.Generate());
    EXPECT_EQ(run.host.requests, 4);
    EXPECT_EQ(run.chart->GetSnapShotCount(), 2);
}

TEST(ChartDataThreads, EachReportKeepsItsOwnSnapshots) {
    StartUp();
    std::vector<std::string> results(2);
    std::vector<std::thread> threads;
    const std::string data[2] = {
        kSales,
        "<Sales><region>Q</region><month>Apr</month><amount>16</amount></Sales>"
        "<Sales><region>R</region><month>May</month><amount>32</amount></Sales>"
        "<Sales><region>R</region><month>May</month><amount>64</amount></Sales>"};
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int repeat = 0; repeat < 3; ++repeat) {
                ChartRun run(BoundChart("{\"Name\":\"month\"},{\"Name\":\"amount\",\"Type\":\"Float\"}",
                                   "month", "amount"),
                        data[t]);
                if (!run.Generate()) return;
                results[t] = run.Snap(1) + "|" + run.Snap(2) + "|" + run.Snap(3) + "|" + run.Snap(4);
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(results[0], "none|none|Jan=5 Feb=2 |Mar=8 ");
    EXPECT_EQ(results[1], "Apr=16 |none|May=96 |none");
}
