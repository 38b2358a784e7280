// Page generation of a list report built in code: 7 columns (two numeric with formats), a group
// every 20 rows with Count and Sum footers, the column title on every page, a page header, a
// "Page N of M" page footer and a grand total. 10k, 50k and 100k
// rows, metafile only (no export), once with the pages kept and once streamed to a consumer
// that drops every sheet. Counters: time per row, pages, metafile bytes per page, and the peak
// resident memory the generation added (the peak is reset through /proc/self/clear_refs before
// the run; 0 where that is not available). Time per row should stay flat from 10k to 100k rows
// and the streamed peak should not grow with the rows. BM_GenerateBookmarked: the 100k list with
// a bookmark per group, without and with a table of contents.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "benchmodule.h"
#include "core/fonts.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/pages/metafile.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "include/vexil/enums.h"
#include "listreport.h"
#include "peakmemory.h"
#include "tocreport.h"
#include "support/referencepage.h"

using namespace vexil;

namespace {

class DroppingConsumer : public IvxSheetConsumer {
public:
    void BeginSheets(int32_t) override {}
    void AddSheet(const MetafilePage& sheet, const MetafilePageInfo&) override {
        ++sheets;
        bytes += sheet.GetRecordsSize();
    }
    void EndSheets(const PageMetafile&) override {}
    int64_t sheets = 0;
    int64_t bytes = 0;
};

void Run(benchmark::State& state, bool streamed, int32_t bookmarks = 0) {
    benchmodule::StartModule();
    const int32_t rows = static_cast<int32_t>(state.range(0));
    int64_t pages = 0, bytes = 0;
    long peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CVXReport> report = benchlist::BuildListReport(rows);
        // 1: a bookmark per group (every 20 rows); 2: the same with a table of contents.
        CVXGroup* group = report->GetDetailGrid()->Groups.Item(1);
        if (bookmarks == 1) {
            group->Header.BookmarkText = u"Customer [#Key#]";
            group->Header.Height = 0.5;
        }
        if (bookmarks == 2) benchutil::AddTableOfContents(*report, *group, u"Customer [#Key#]");
        auto* engine = dynamic_cast<CvxPageEngineImpl*>(&report->GetPageEngine());
        DroppingConsumer consumer;
        const long before = benchutil::StatusKb("VmRSS:");
        const bool peakReset = benchutil::ResetPeak();
        state.ResumeTiming();
        const bool ok = engine->GeneratePages(3, false, false, false, streamed ? &consumer : nullptr);
        state.PauseTiming();
        if (!ok) {
            state.SkipWithError("generation failed");
            break;
        }
        peakKb = peakReset ? benchutil::StatusKb("VmHWM:") - before : 0;
        if (streamed) {
            pages = consumer.sheets;
            bytes = consumer.bytes;
        } else {
            pages = engine->GetPageCount();
            bytes = 0;
            for (int32_t i = 0; i < pages; ++i) bytes += engine->PageAt(i)->GetRecordsSize();
        }
        report.reset();
        state.ResumeTiming();
    }
    state.counters["time_per_row"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate |
                                       benchmark::Counter::kInvert);
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["bytes_per_page"] = pages ? static_cast<double>(bytes) / pages : 0;
    state.counters["peak_added_MB"] = peakKb / 1024.0;
    state.SetComplexityN(rows);
}

void BM_GenerateKept(benchmark::State& state) {
    Run(state, false);
}

void BM_GenerateStreamed(benchmark::State& state) {
    Run(state, true);
}

// The kept run with a bookmark per group (about 5,000 at 100k rows), without (0) and with (1) a
// table of contents listing them: the second should take at most 1.2 times the first.
void BM_GenerateBookmarked(benchmark::State& state) {
    Run(state, false, state.range(1) ? 2 : 1);
}

}  // namespace

BENCHMARK(BM_GenerateBookmarked)->Args({100000, 0})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GenerateKept)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_GenerateStreamed)->Arg(10000)->Arg(50000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
