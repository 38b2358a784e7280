// The cost of one call of the C API through the shared library, as a program pays it: plain
// accessors (a call, a null check, one read) and the result-text getters, which hand their text
// out in the report's result text. Goals: a plain accessor under 5 ns; a result-text getter
// without allocation once the result text has grown to the texts it holds. The counter
// `allocations` is the number of heap allocations per call, counted by this program's own
// operator new (which the library's calls reach too).
#include <benchmark/benchmark.h>

#include "allocations.h"
#include "vexil/vxsrvlib.h"

namespace {

// A report with a static box in a report header, a detail grid with one column and a recordset
// with an integer field and a text field, appending one record that holds values, and a
// date-time the utility object made.
struct Fixture {
    Fixture() {
        report = VXReportCreate();
        VXReportHeaderHandle header = VXReportHeadersAdd(VXReportGetReportHeaders(report));
        control = VXControlsAdd(VXSectionGetControls(reinterpret_cast<VXSectionHandle>(header)), 1);
        VXControlSetLeft(control, 2.5);
        VXDetailGridHandle grid = VXReportInsertDetailGrid(report);
        column = VXDetailGridAddColumn(grid, u"Number", u"Number", u"Number", 2.5);
        VXRecordsetHandle rs = VXDetailGridGetRecordset(grid);
        number = VXRecordsetAddField(rs, u"Number", 2);
        text = VXRecordsetAddField(rs, u"Text", 1);
        VXReportPrepareLoadData(report);
        VXRecordsetAppend(rs);
        VXFieldSetAsInteger(number, 123456);
        VXFieldSetAsString(text, u"A customer name longer than any short-string buffer");
        pen = VXBorderGetPen(VXControlGetBorder(control));
        VXPenSetColor(pen, 0x00336699);
        date = VXUtilityCreateDateTime(VXReportGetUtility(report));
        VXDateTimeValueFromDateTime(date, 2024, 2, 29, 13, 5, 9);
    }
    ~Fixture() { VXReportRelease(report); }

    VXReportHandle report = nullptr;
    VXControlHandle control = nullptr;
    VXFieldHandle number = nullptr;
    VXFieldHandle text = nullptr;
    VXColumnHandle column = nullptr;
    VXPenHandle pen = nullptr;
    VXDateTimeHandle date = nullptr;
};

template <class F>
void Run(benchmark::State& state, F&& call) {
    RunCountingAllocations<Fixture>(state, call);
}

void BM_ControlGetLeft(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXControlGetLeft(f.control)); });
}
BENCHMARK(BM_ControlGetLeft);

void BM_FieldGetAsInteger(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXFieldGetAsInteger(f.number)); });
}
BENCHMARK(BM_FieldGetAsInteger);

void BM_FieldGetAsString(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXFieldGetAsString(f.text)); });
}
BENCHMARK(BM_FieldGetAsString);

// A number turned into text on every call.
void BM_FieldGetAsStringOfNumber(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXFieldGetAsString(f.number)); });
}
BENCHMARK(BM_FieldGetAsStringOfNumber);

void BM_ColumnGetWidth(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXColumnGetWidth(f.column)); });
}
BENCHMARK(BM_ColumnGetWidth);

void BM_PenGetColor(benchmark::State& state) {
    Run(state, [](Fixture& f) { benchmark::DoNotOptimize(VXPenGetColor(f.pen)); });
}
BENCHMARK(BM_PenGetColor);

// A result text computed through a date-time format picture.
void BM_DateTimeFormat(benchmark::State& state) {
    Run(state, [](Fixture& f) {
        benchmark::DoNotOptimize(VXDateTimeFormat(f.date, u"yyyy-MM-dd HH:mm:ss"));
    });
}
BENCHMARK(BM_DateTimeFormat);

}  // namespace

BENCHMARK_MAIN();
