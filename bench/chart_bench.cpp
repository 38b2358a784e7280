// Chart drawing onto a page recorder, as page generation does it for a chart in a band.
//
// BM_BarChartOnRecorder: a 16 x 10 cm bar chart of 12 categories and 2 series, with value labels
// on every bar and a legend at the right. BM_PieOnRecorder: a pie of 6 slices with labels and a
// legend. BM_BarAndPie: both, the pair a report of the kind in chart_batch_bench.py draws. Every
// draw prepares the chart anew (data, axis ranges, label texts), as every group footer does.
// Goal: under 0.3 ms per chart. The recorder ends a page every 20 charts, like a report page.
// Run it on a Release build, on one core (taskset -c N):
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXIL_BENCH=ON -DVEXIL_TESTS=OFF
//   cmake --build build-rel --target bench_chart && taskset -c 2 build-rel/bench/bench_chart
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "benchmodule.h"
#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "engine/model/chart/chart.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/pages/metafile.h"
#include "engine/pages/metagraphics.h"
#include "render/bridge/environment.h"
#include "render/chart/chartdraw.h"

using namespace vexil;

namespace {

const char16_t* const kMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                     u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

// 16 x 10 cm in units.
constexpr int32_t kWidth = static_cast<int32_t>(16 / 2.54 * 96 * 256);
constexpr int32_t kHeight = static_cast<int32_t>(10 / 2.54 * 96 * 256);

marvane::CmvFont* ChartFont() {
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 9;
    return marvane::GetDefaultFontCache()->GetFont(data);
}

CVXChart* BarChart(CVXReport& report) {
    CVXChart* chart = report.EnsurePageHeader()->Controls.Add(vxctChart)->AsChart();
    for (int s = 0; s < 2; ++s) {
        CVXChartSeries* series = chart->Series.Add();
        series->ChartType = 1;
        series->LabelText = u"[#ChartVar(YVal)#]";
    }
    chart->SeriesCount = 2;
    chart->GroupCount = 12;
    chart->Title = u"Sales by month";
    chart->LegendVisible = true;
    chart->SetSeriesLabel(0, u"Revenue");
    chart->SetSeriesLabel(1, u"Cost");
    for (int g = 0; g < 12; ++g) {
        chart->SetGroupLabel(g, kMonths[g]);
        chart->SetValue(0, g, 40 + (g * 37) % 60);
        chart->SetValue(1, g, 10 + (g * 17) % 30);
    }
    return chart;
}

CVXChart* PieChart(CVXReport& report) {
    CVXChart* chart = report.EnsurePageHeader()->Controls.Add(vxctChart)->AsChart();
    for (int s = 0; s < 6; ++s) {
        CVXChartSeries* series = chart->Series.Add();
        series->ChartType = 2;
        series->LabelText = u"[#ChartVar(YVal)#]";
    }
    chart->SeriesCount = 6;
    chart->GroupCount = 1;
    chart->Title = u"Share";
    chart->LegendVisible = true;
    for (int s = 0; s < 6; ++s) {
        chart->SetSeriesLabel(s, kMonths[s]);
        chart->SetValue(s, 0, 5 + s * 3);
    }
    return chart;
}

// Draws the charts once per iteration onto the pages of one recorded metafile.
void DrawOnRecorder(benchmark::State& state, bool bars, bool pie) {
    benchmodule::StartModule();
    CVXReport report;
    CVXChart* bar = bars ? BarChart(report) : nullptr;
    CVXChart* round = pie ? PieChart(report) : nullptr;
    marvane::CmvFont* font = ChartFont();
    PageMetafile metafile(nullptr, nullptr, false, false);
    CvxMetaCanvasGraphics g(nullptr, metafile, false);
    g.BeginPage();
    g.state().font = font;
    int64_t n = 0;
    for (auto _ : state) {
        const RECT r{0, 0, kWidth, kHeight};
        if (bar) DrawChart(*bar, g, r, font, nullptr, nullptr);
        if (round) DrawChart(*round, g, r, font, nullptr, nullptr);
        if (++n % 20 == 0) {
            g.EndPage(&report);
            g.BeginPage();
            g.state().font = font;
        }
    }
    g.EndPage(&report);
    const int64_t charts = n * ((bars ? 1 : 0) + (pie ? 1 : 0));
    int64_t bytes = 0;
    for (int32_t i = 0; i < metafile.GetPageCount(); ++i)
        bytes += metafile.PageAt(i)->GetRecordsSize();
    state.SetItemsProcessed(charts);
    state.counters["record_bytes_per_chart"] =
        static_cast<double>(bytes) / static_cast<double>(std::max<int64_t>(charts, 1));
}

void BM_BarChartOnRecorder(benchmark::State& state) { DrawOnRecorder(state, true, false); }
void BM_PieOnRecorder(benchmark::State& state) { DrawOnRecorder(state, false, true); }
void BM_BarAndPie(benchmark::State& state) { DrawOnRecorder(state, true, true); }
BENCHMARK(BM_BarChartOnRecorder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PieOnRecorder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarAndPie)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
