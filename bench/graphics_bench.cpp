// Custom drawing through the graphics object. Goals: at least 2 million shape and path calls a
// second through the C API onto the page recorder on one core (the counter `calls_per_second`,
// timed inside the ControlCustomDraw function, so page generation around it is not counted);
// a 10,000-row list whose custom-drawn box draws a rectangle, a line and a label per row by
// script exported to PDF in under 1.5 s (the wall time of one export).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "vexil/vxsrvlib.h"

namespace {

constexpr int kCallsPerDraw = 400000;  // below the cap one custom drawing may record
double g_seconds = 0;
long g_calls = 0;

// Rectangles, path segments and curves in turn: four calls a round.
void DrawMany(VXReportHandle, VXControlHandle, VXGraphicsHandle g) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCallsPerDraw / 4; ++i) {
        const double x = i % 200;
        VXGraphicsRectangle(g, x, 2, 10, 5, i & 1);
        VXGraphicsMoveTo(g, x, 0);
        VXGraphicsLineTo(g, x + 3, 8);
        VXGraphicsEllipse(g, x, 1, 4, 4, 0);
    }
    g_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_calls += kCallsPerDraw;
}

void BM_CApiShapeCallsOntoThePageRecorder(benchmark::State& state) {
    VXReportHandle report = VXReportCreate();
    VXReportHeaderHandle header = VXReportHeadersAdd(VXReportGetReportHeaders(report));
    VXSectionSetHeight(reinterpret_cast<VXSectionHandle>(header), 5);
    VXControlHandle box = VXControlsAdd(VXSectionGetControls(reinterpret_cast<VXSectionHandle>(header)), 2);
    VXControlSetBounds(box, 1, 1, 9, 4);
    VXControlSetCustomDraw(box, 1);
    VXAttachEventControlCustomDraw2(report, DrawMany);
    for (auto _ : state) {
        g_seconds = 0;
        g_calls = 0;
        // Page generation runs the custom drawing on the page recorder; only the drawing
        // function's own time counts.
        benchmark::DoNotOptimize(VXReportExportDirectToBinaryObject(report, 5));
        state.SetIterationTime(g_seconds > 0 ? g_seconds : 1e-9);
    }
    state.counters["calls_per_second"] = g_seconds > 0 ? g_calls / g_seconds : 0;
    VXReportRelease(report);
}
BENCHMARK(BM_CApiShapeCallsOntoThePageRecorder)->UseManualTime()->Unit(benchmark::kMillisecond);

// A list of `rows` rows whose free cell holds a shape box drawn by its script.
std::u16string ListTemplate() {
    const char* json = R"({
 "Version": "7.0.0.0",
 "Font": {"Name": "DejaVu Sans", "Point": 9},
 "DetailGrid": {
  "Recordset": {"Field": [{"Name": "n", "Type": "Integer"}]},
  "Column": [{"Name": "N", "Width": 3}, {"Name": "Drawn", "Width": 8}],
  "ColumnContent": {
   "Height": 0.6,
   "ColumnContentCell": [
    {"Column": "N", "DataField": "n"},
    {"Column": "Drawn", "FreeCell": true, "Control": [{
      "Type": "ShapeBox", "Name": "Box", "Width": 8, "Height": 0.6, "CustomDraw": true,
      "CustomDrawScript": "var g = Report.Graphics; g.Rectangle(1, 1, 100, 18, false); g.MoveTo(110, 10); g.LineTo(200, 10); g.DrawLabelText('row', 210, 2);"
    }]}
   ]
  }
 }
})";
    std::u16string out;
    for (const char* p = json; *p; ++p) out.push_back(static_cast<char16_t>(*p));
    return out;
}

void BM_ScriptedCustomDrawList(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    VXReportHandle report = VXReportCreate();
    if (VXReportLoadFromStr(report, ListTemplate().c_str()) != 1) {
        state.SkipWithError("the template does not load");
        VXReportRelease(report);
        return;
    }
    VXDetailGridHandle grid = VXReportGetDetailGrid(report);
    VXRecordsetHandle rs = VXDetailGridGetRecordset(grid);
    VXFieldHandle n = VXRecordsetFieldByName(rs, u"n");
    double bytes = 0;
    for (auto _ : state) {
        // An export takes the rows the program loaded: each one gets them anew.
        state.PauseTiming();
        VXReportPrepareLoadData(report);
        for (int i = 0; i < rows; ++i) {
            VXRecordsetAppend(rs);
            VXFieldSetAsInteger(n, i);
            VXRecordsetPost(rs);
        }
        state.ResumeTiming();
        VXBinaryObjectHandle pdf = VXReportExportDirectToBinaryObject(report, 5);
        if (!pdf || VXBinaryObjectGetDataSize(pdf) == 0) state.SkipWithError("no PDF");
        bytes = pdf ? VXBinaryObjectGetDataSize(pdf) : 0;
    }
    state.counters["pdf_bytes"] = bytes;
    // A list of 10,000 drawn rows is far larger than an empty page: a smaller file times nothing.
    if (bytes < 100000) state.SkipWithError("the list came out empty");
    VXReportRelease(report);
}
BENCHMARK(BM_ScriptedCustomDrawList)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
