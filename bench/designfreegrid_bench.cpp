// The design free grid and chart:
// - BM_LimitGrid: an engine template's free grid at the limits (32,768 rows by 1,000 columns)
//   with 50 merged areas and 200 stored cells, copied into a design report, laid out and its
//   visible part painted onto a 1920 x 1080 image; the time of the three and the resident
//   memory they add, and the cells the design grid made (goal: under 20 ms, under 10 MB).
// - BM_Layout20x10: UpdateLayout of a 20 x 10 grid (goal: under 0.2 ms).
// - BM_ChartPreview: the design preview of a 12-group, 3-series chart at 600 x 400 pixels, and
//   the engine chart's own drawing of the same data on the same surface as the anchor (goal:
//   the preview within 10 % of the anchor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "core/fonts.h"
#include "designer/model/chart.h"
#include "designer/model/freegrid.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designtest.h"
#include "engine/model/chart/chart.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/report.h"
#include "peakmemory.h"
#include "render/chart/chartdraw.h"
#include "render/graphics/cairographics.h"

using namespace designtest;

namespace {

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_LimitGrid(benchmark::State& state) {
    InitDesignTestEnvironment();
    RegisterDesignControls();
    double ms = 0, addedKb = 0, cells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CVXReport engine;
        CVXSection* section = engine.GetReportHeaders().Add();
        section->Height = 25.0;
        CVXFreeGrid* g = section->GetControls()->Add(vxctFreeGrid)->AsFreeGrid();
        g->RowCount = 32768;
        g->ColumnCount = 1000;
        for (int i = 0; i < 50; ++i) g->GetOrCreateCell(1 + i * 600, 1 + i * 19)->ColSpan = 3;
        for (int i = 0; i < 200; ++i)
            g->GetOrCreateCell(2 + i * 160, 2 + i * 4)->SetText(u"stored");
        RecordingHost host;
        CvxCairoImageGraphics image(nullptr, 1920, 1080);
        const long before = benchutil::StatusKb("VmRSS:");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        CDSReport design(&host, &engine);
        host.root = &design;
        design.ReloadFromEngine(engine, 1);
        CDSReportHeader& header = design.GetReportHeader(0);
        header.LayoutCells(true);
        auto& grid = static_cast<CDSFreeGrid&>(header.GetTrickCell().GetControl(0));
        grid.UpdateLayout();
        design.SetPaintSurface(&image);
        grid.DrawWithSelection();
        design.SetPaintSurface(nullptr);
        ms = Ms(std::chrono::steady_clock::now() - start);
        addedKb = static_cast<double>(benchutil::StatusKb("VmRSS:") - before);
        cells = static_cast<double>(grid.GetStoredCellCount());
        state.PauseTiming();
        host.root = nullptr;
        state.ResumeTiming();
    }
    state.counters["ms"] = ms;
    state.counters["added_MB"] = addedKb / 1024;
    state.counters["cells_made"] = cells;
}
BENCHMARK(BM_LimitGrid)->Iterations(5)->Unit(benchmark::kMillisecond);

// A design report with one report header of the height (cm), hosted.
struct HostedHeader {
    explicit HostedHeader(double height) {
        InitDesignTestEnvironment();
        RegisterDesignControls();
        host.root = &report;
        SetA4Paper(report);
        header.SetHeight(static_cast<int32_t>(height / 2.54 * 96 * 256));
        header.LayoutCells(true);
    }
    ~HostedHeader() { host.root = nullptr; }
    CDSControl& Add(int32_t type) { return header.GetTrickCell().AddControl(type, true); }

    RecordingHost host;
    CDSReport report{&host, nullptr};
    CDSReportHeader& header = report.AddReportHeader();
};

void BM_Layout20x10(benchmark::State& state) {
    HostedHeader h(8.0);
    auto& grid = static_cast<CDSFreeGrid&>(h.Add(vxctFreeGrid));
    grid.RowCount = 20;
    grid.ColumnCount = 10;
    grid.UpdateLayout();
    for (auto _ : state) grid.UpdateLayout();
    state.counters["cells_made"] = static_cast<double>(grid.GetStoredCellCount());
}
BENCHMARK(BM_Layout20x10)->Unit(benchmark::kMicrosecond);

template <class Chart>
void Fill(Chart& c) {
    c.GroupCount = 12;
    c.SeriesCount = 3;
    for (int s = 0; s < 3; ++s)
        for (int g = 0; g < 12; ++g) c.SetValueAt(s, g, 10 + (s * 7 + g * 13) % 40);
}

void BM_ChartPreview(benchmark::State& state) {
    HostedHeader h(8.0);
    CDSReport& report = h.report;
    auto& chart = static_cast<CDSChart&>(h.Add(vxctChart));
    chart.SetBounds(0, 0, 600 * 256, 400 * 256);
    chart.AddSeries();
    chart.AddSeries();
    Fill(chart);
    CVXReport engineReport;
    CVXChart* engine =
        engineReport.GetReportHeaders().Add()->GetControls()->Add(vxctChart)->AsChart();
    for (int i = 0; i < 3; ++i) engine->Series.Add();
    Fill(*engine);
    CvxCairoImageGraphics image(&report.GetFontPool(), 640, 440);
    auto* font = const_cast<marvane::CmvFont*>(chart.GetFont());
    double preview = 0, anchor = 0;
    int64_t n = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        report.SetPaintSurface(&image);
        chart.DrawWithSelection();
        report.SetPaintSurface(nullptr);
        preview += Ms(std::chrono::steady_clock::now() - start);
        start = std::chrono::steady_clock::now();
        DrawChart(*engine, image, {0, 0, 600 * 256, 400 * 256}, font, nullptr, nullptr);
        anchor += Ms(std::chrono::steady_clock::now() - start);
        ++n;
    }
    state.counters["preview_ms"] = preview / static_cast<double>(n);
    state.counters["anchor_ms"] = anchor / static_cast<double>(n);
    state.counters["ratio"] = anchor > 0 ? preview / anchor : 0;
}
BENCHMARK(BM_ChartPreview)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
