// The display viewer's object tree over the list report of the page benchmarks with 100,000
// rows (5,000 groups, 105,000 row entries): building the display (the report's data run
// included), one 1920 x 1080 screen drawn at entries 0, 50,000 and 99,000 (the three should
// cost the same: nothing on the way to one screen walks all rows), a page down with its drawing,
// a hit test, and the peak resident memory the display adds while it pages through every row
// (its per-row caches stay a few screens around the rows shown). The anchor, in the same run:
// generating the pages of a list that fills one page and playing that page onto an image.
// Run it in the Release tree on one core: taskset -c 0 build-bench/bench/bench_display
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "benchmodule.h"
#include "core/fontfiles.h"
#include "engine/model/report/report.h"
#include "engine/pages/metafile.h"
#include "engine/pages/pageengine.h"
#include "listreport.h"
#include "peakmemory.h"
#include "render/graphics/cairographics.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/displayhost.h"
#include "viewer/display/dispreport.h"
#include "viewer/display/reportbox.h"

using namespace vexil;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int32_t kRows = 100000;

// One display of the 100k list, built once for the benchmarks that share it.
struct ListDisplay {
    ListDisplay() {
        benchmodule::StartModule();
        report = benchlist::BuildListReport(kRows);
        box.SetHost(&host);
        box.SetReport(report.get());
        box.SetRect(RECT{0, 0, kWidth * 256, kHeight * 256});
        const auto start = std::chrono::steady_clock::now();
        box.Start(false);
        buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        surface = std::make_unique<CvxCairoImageGraphics>(marvane::GetDefaultFontCache(), kWidth,
                                                          kHeight);
    }
    ~ListDisplay() { box.Reset(false); }
    CDispDetailGrid& Grid() { return *box.GetRoot()->GetGrid(); }
    void ScrollTo(int32_t entry) {
        Grid().VScrollRows(entry - Grid().FirstVisibleRow());
    }
    void Draw() { box.Draw(*surface); }

    std::unique_ptr<CVXReport> report;
    CvxWindowlessDisplayHost host;
    CGDReportBox box;
    std::unique_ptr<CvxCairoImageGraphics> surface;
    double buildSeconds = 0;
};

ListDisplay& Shared() {
    static ListDisplay display;
    return display;
}

void BM_BuildDisplay(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        benchmodule::StartModule();
        auto report = benchlist::BuildListReport(kRows);
        CvxWindowlessDisplayHost host;
        CGDReportBox box;
        box.SetHost(&host);
        box.SetReport(report.get());
        box.SetRect(RECT{0, 0, kWidth * 256, kHeight * 256});
        state.ResumeTiming();
        box.Start(false);
        state.PauseTiming();
        if (!box.GetRoot()) state.SkipWithError("the display shows nothing");
        state.counters["row_entries"] = box.GetRoot() ? box.GetRoot()->GetGrid()->GetRowEntryCount() : 0;
        box.Reset(false);
        report.reset();
        state.ResumeTiming();
    }
}

void BM_Screen(benchmark::State& state) {
    ListDisplay& d = Shared();
    d.ScrollTo(static_cast<int32_t>(state.range(0)));
    d.Draw();  // the texts of these rows laid out once
    for (auto _ : state) d.Draw();
    state.counters["first_entry"] = d.Grid().FirstVisibleRow();
    state.counters["rows_drawn"] = static_cast<double>(d.Grid().GetVisibleRows().size());
}

void BM_PageDown(benchmark::State& state) {
    ListDisplay& d = Shared();
    d.ScrollTo(0);
    for (auto _ : state) {
        if (d.Grid().GetVertPos() >= d.Grid().GetMaxVertPos()) {
            state.PauseTiming();
            d.ScrollTo(0);
            state.ResumeTiming();
        }
        d.Grid().ScrollRequest(true, 3);
        d.Draw();
    }
}

void BM_HitTest(benchmark::State& state) {
    ListDisplay& d = Shared();
    d.ScrollTo(50000);
    const CDispColumn& c = *d.Grid().GetColumns()[3];
    VXDispRow r = d.Grid().GetVisibleRows()[10];
    for (const VXDispRow& v : d.Grid().GetVisibleRows())
        if (v.row > r.row && d.Grid().GetRowKind(v.row) == 1) {
            r = v;
            break;
        }
    const int x = (c.left + c.width / 2) / 256, y = (r.top + r.height / 2) / 256;
    int32_t code = 0;
    for (auto _ : state) {
        const VXDispHit hit = d.Grid().HitTest(x, y);
        benchmark::DoNotOptimize(code = hit.code);
    }
    state.counters["code"] = code;
    if (code != 4) state.SkipWithError("the point did not hit a cell");
}

// Pages through every row, drawing each screen; the peak the display adds over the report with
// its data prepared.
void BM_PagingMemory(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        benchmodule::StartModule();
        auto report = benchlist::BuildListReport(kRows);
        report->GenerateDataNoReload();
        const long reportKb = benchutil::StatusKb("VmRSS:");
        const bool reset = benchutil::ResetPeak();
        state.ResumeTiming();
        int64_t screens = 0;
        {
            CvxWindowlessDisplayHost host;
            CGDReportBox box;
            box.SetHost(&host);
            box.SetReport(report.get());
            box.SetRect(RECT{0, 0, kWidth * 256, kHeight * 256});
            box.Start(false);
            CvxCairoImageGraphics surface(marvane::GetDefaultFontCache(), kWidth, kHeight);
            CDispDetailGrid& g = *box.GetRoot()->GetGrid();
            for (;;) {
                box.Draw(surface);
                ++screens;
                if (g.GetVertPos() >= g.GetMaxVertPos()) break;
                g.ScrollRequest(true, 3);
            }
            state.PauseTiming();
            state.counters["peak_added_MB"] =
                reset ? (benchutil::StatusKb("VmHWM:") - reportKb) / 1024.0 : 0;
            state.counters["screens"] = static_cast<double>(screens);
            box.Reset(true);
        }
        report->DestroyData();
        report.reset();
        state.ResumeTiming();
    }
}

// The anchor: a list that fills about one page generated and its first page played.
void BM_AnchorOnePage(benchmark::State& state) {
    benchmodule::StartModule();
    for (auto _ : state) {
        state.PauseTiming();
        auto report = benchlist::BuildListReport(40);
        auto* engine = dynamic_cast<CvxPageEngineImpl*>(&report->GetPageEngine());
        state.ResumeTiming();
        if (!engine || !engine->GeneratePages(3, false, false, false, nullptr) ||
            engine->GetPageCount() < 1) {
            state.SkipWithError("generation failed");
            break;
        }
        CvxCairoImageGraphics page(marvane::GetDefaultFontCache(), 794, 1123);
        engine->PageAt(0)->Play(page);
        state.PauseTiming();
        state.counters["pages"] = engine->GetPageCount();
        report.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_BuildDisplay)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Screen)->Arg(0)->Arg(50000)->Arg(99000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PagingMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorOnePage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
