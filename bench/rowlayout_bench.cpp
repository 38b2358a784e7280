// The row layout pass over a grid of N rows in N / 20 groups, each group with a Count and a Sum
// footer: the time should grow linearly with N.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/model/grid/rowlayout.h"
#include "include/vexil/enums.h"

using namespace vexil;

// Builds a fresh grouped report for each iteration with the clock stopped, then times
// PrepareRowLayout and the reading of its entry count. The group's run data is released in a
// second pause, while the layout and the report are destroyed at the end of the body, after timing
// resumes.
static void BM_PrepareRowLayout(benchmark::State& state) {
    InitEnumTables();
    InitEngineTables();
    const int32_t rows = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CVXReport report;
        CVXRecordset* rs = report.EnsureDetailGrid()->GetRecordset();
        CVXField* key = rs->AddField(u"Key", kFieldInteger);
        CVXField* amount = rs->AddField(u"Amount", kFieldFloat);
        rs->OpenStore(true);
        for (int32_t i = 0; i < rows; ++i) {
            rs->Append();
            // Integer division puts twenty neighbouring rows under one key: rows 0 to 19 get 0,
            // rows 20 to 39 get 1, and 10,000 rows end at key 499.
            key->SetAsInteger(i / 20);
            amount->SetAsFloat(i % 7);
            rs->Post();
        }
        CVXGroup* g = report.GetDetailGrid()->Groups.Add();
        g->ByFields = u"Key";
        auto* count = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
        count->SummaryFun = vxsfCount;
        auto* sum = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
        // SummaryFun keeps its default here, unlike in the count box above.
        sum->DataField = u"Amount";
        CvxDetailRowLayout layout(report.GetDetailGrid());
        state.ResumeTiming();
        layout.PrepareRowLayout();
        benchmark::DoNotOptimize(layout.GetRowEntryCount());
        state.PauseTiming();
        g->ReleaseRunData();
        state.ResumeTiming();
    }
    // Complexity() fits its growth curve to the times of both row counts using this N.
    state.SetComplexityN(rows);
}
BENCHMARK(BM_PrepareRowLayout)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
