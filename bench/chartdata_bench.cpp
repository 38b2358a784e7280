// The data side of a chart in a group footer: 12,000 detail rows in 1,000 groups of 12 months,
// the chart copying its group's detail records (two series by month) for every footer record
// and keeping a snapshot of each. Times the fetches and snapshots of all 1,000 footers (goal:
// under 0.1 s) and reports the bytes of one 12 x 2 snapshot (goal: under 1 KB).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/chart/chart.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/model/grid/rowlayout.h"
#include "include/vexil/enums.h"

using namespace vexil;

namespace {

const char16_t* const kMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                     u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// The report with its data generated; the chart in the group footer.
struct ChartReport {
    explicit ChartReport(int32_t groups) {
        CVXDetailGrid* grid = report.EnsureDetailGrid();
        CVXRecordset* rs = grid->GetRecordset();
        CVXField* key = rs->AddField(u"Customer", kFieldInteger);
        CVXField* month = rs->AddField(u"Month", kFieldString);
        CVXField* amount = rs->AddField(u"Amount", kFieldFloat);
        CVXField* cost = rs->AddField(u"Cost", kFieldFloat);
        grid->OpenRecordStore();
        for (int32_t i = 0; i < groups * 12; ++i) {
            rs->Append();
            key->SetAsInteger(i / 12);
            month->SetAsString(kMonths[i % 12]);
            amount->SetAsFloat(i % 97);
            cost->SetAsFloat(i % 13);
            rs->Post();
        }
        group = grid->Groups.Add();
        group->ByFields = u"Customer";
        chart = group->Footer.Controls.Add(vxctChart)->AsChart();
        chart->GroupField = u"Month";
        CVXRecordset* own = chart->GetRecordset();
        own->AddField(u"Month", kFieldString);
        own->AddField(u"Amount", kFieldFloat);
        own->AddField(u"Cost", kFieldFloat);
        chart->Series.Add()->YValueField = u"Amount";
        chart->Series.Add()->YValueField = u"Cost";
        report.GenerateData();
    }
    ~ChartReport() { report.DestroyData(); }

    // Draws the chart's data side at every group footer, as the page generator does.
    int32_t FetchAll() {
        CVXDetailGrid* grid = report.GetDetailGrid();
        CvxDetailRowLayout& layout = grid->GetRowLayout();
        int32_t footers = 0;
        for (int32_t i = 0; i < layout.GetRowEntryCount(); ++i) {
            if (layout.GetRows()[static_cast<size_t>(i)].kind != kRowEntryGroupFooter) continue;
            grid->IsRowEntryVisible(i);
            chart->PrepareData();
            ++footers;
        }
        return footers;
    }

    CVXReport report;
    CVXGroup* group = nullptr;
    CVXChart* chart = nullptr;
};

void BM_GroupFooterChartData(benchmark::State& state) {
    InitEnumTables();
    InitEngineTables();
    const int32_t groups = static_cast<int32_t>(state.range(0));
    ChartReport run(groups);
    int32_t footers = 0;
    for (auto _ : state) {
        // A new preparation pass: the snapshots of the last go.
        ++run.report.PreparationNumber;
        footers = run.FetchAll();
    }
    const CvxChartSnapShot* snap = run.chart->SnapShots.empty() ? nullptr : run.chart->SnapShots[0].get();
    state.counters["footers"] = footers;
    state.counters["snapshots"] = run.chart->GetSnapShotCount();
    state.counters["snapshot_groups"] = snap ? snap->GetGroupCount() : 0;
    state.counters["snapshot_series"] = snap ? snap->GetSeriesCount() : 0;
    state.counters["snapshot_bytes"] = snap ? static_cast<double>(snap->GetMemorySize()) : 0;
}
BENCHMARK(BM_GroupFooterChartData)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
