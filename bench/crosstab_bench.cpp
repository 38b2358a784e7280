// The expansion of a cross table alone: N rows of (Category: 100 values, Month: 1 to 12, Amount,
// Qty) in a pseudo-random order become 100 generated rows with 12 items of two sums each and a
// total column of the amounts (both resorts on, as templates have them). The timed part is the
// grid's row layout, that is the expansion with the layout of the 100 generated rows; the
// records are loaded before. Counters: time per row and the peak resident memory the expansion
// added (0 where the peak cannot be reset). bench/crosstab_pandas.py times pandas.pivot_table
// on the same rows as an anchor. The period variant makes the same 12 items from Month periods
// of a DateTime field between two report parameters, with a subtotal per quarter (a quarter
// title over the month column) and both shares of the amounts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enumtables.h"
#include "core/datetime.h"
#include "engine/model/grid/columns.h"
#include "engine/model/report/object.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "include/vexil/enums.h"
#include "peakmemory.h"

using namespace vexil;

namespace {

// Row i of the data set (the same formulas as bench/crosstab_pandas.py).
struct Row {
    int32_t category;
    int32_t month;
    double amount;
    int32_t qty;
};
Row RowAt(uint32_t i) {
    const uint32_t mixed = i * 2654435761u;
    return {static_cast<int32_t>(mixed % 100), static_cast<int32_t>((mixed >> 8) % 12) + 1,
            static_cast<double>((i * 37) % 1000) / 10.0, static_cast<int32_t>(i % 9)};
}

std::unique_ptr<CVXReport> BuildCrossTab(int32_t rows, bool periods) {
    auto report = std::make_unique<CVXReport>();
    CVXDetailGrid* grid = report->EnsureDetailGrid();
    CVXRecordset* rs = grid->GetRecordset();
    CVXField* category = rs->AddField(u"Category", kFieldString);
    CVXField* month = rs->AddField(u"Month", kFieldInteger);
    CVXField* amount = rs->AddField(u"Amount", kFieldFloat);
    CVXField* qty = rs->AddField(u"Qty", kFieldInteger);
    CVXField* date = periods ? rs->AddField(u"Date", kFieldDateTime) : nullptr;
    CVXField* quarter = periods ? rs->AddField(u"Quarter", kFieldInteger) : nullptr;
    grid->AddColumn(u"Category", u"Category", u"Category", 3);
    grid->AddColumn(u"Amount", u"[#Month#]", u"Amount", 2);
    grid->AddColumn(u"Qty", u"Qty", u"Qty", 2);
    if (periods) grid->AddColumn(u"Sub", u"Quarter", u"Amount", 2);
    grid->AddColumn(u"Total", u"Total", u"Amount", 2);
    grid->SetIsCrossTab(true);
    CVXCrossTab* cross = grid->GetCrossTab();
    cross->HCrossFields = u"Month";
    cross->VCrossFields = u"Category";
    cross->TotalCols = 1;
    if (periods) {
        CVXColumnTitleCell* q = grid->AddGroupTitle(u"Q", u"[#Quarter#]");
        q->EncloseColumn(u"Amount");
        q->EncloseColumn(u"Qty");
        grid->AddGroupTitle(u"QS", u"[#Quarter#]")->EncloseColumn(u"Sub");
        cross->HCrossFields = u"Date";
        cross->HCrossPeriodType = vxptMonth;
        cross->SubtotalCols = 1;
        cross->HPercentColumns = u"Amount";
        cross->VPercentColumns = u"Amount";
        cross->BeginDateParameter = u"B";
        cross->EndDateParameter = u"E";
        report->AddParameter(u"B", vxptDateTime)->SetAsDateTime(marvane::ValueFromFields(2023, 1, 1, 0, 0, 0));
        report->AddParameter(u"E", vxptDateTime)->SetAsDateTime(marvane::ValueFromFields(2023, 12, 31, 0, 0, 0));
    }
    grid->OpenRecordStore();
    rs->GetStore()->ExpectRecords(rows);
    char16_t name[8] = u"C000";
    for (int32_t i = 0; i < rows; ++i) {
        const Row row = RowAt(static_cast<uint32_t>(i));
        rs->BeginAppendRecord();
        name[1] = static_cast<char16_t>(u'0' + row.category / 100);
        name[2] = static_cast<char16_t>(u'0' + row.category / 10 % 10);
        name[3] = static_cast<char16_t>(u'0' + row.category % 10);
        category->SetAsString(name);
        month->SetAsInteger(row.month);
        amount->SetAsFloat(row.amount);
        qty->SetAsInteger(row.qty);
        if (periods) {
            date->SetAsDateTime(marvane::ValueFromFields(2023, row.month, 1 + i % 28, i % 24, 0, 0));
            quarter->SetAsInteger((row.month + 2) / 3);
        }
        rs->PostAppendedRecord();
    }
    return report;
}

void BM_CrossTabExpand(benchmark::State& state) {
    static const bool ready = [] {
        InitEnumTables();
        InitEngineTables();
        return true;
    }();
    (void)ready;
    const int32_t rows = static_cast<int32_t>(state.range(0));
    const bool periods = state.range(1) != 0;
    long peakKb = 0;
    int32_t generatedRows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CVXReport> report = BuildCrossTab(rows, periods);
        CVXDetailGrid* grid = report->GetDetailGrid();
        const long before = benchutil::StatusKb("VmRSS:");
        const bool peakReset = benchutil::ResetPeak();
        state.ResumeTiming();
        grid->PrepareRowLayout();
        state.PauseTiming();
        // The first pass shows what the expansion adds; later ones reuse the freed pages.
        if (peakReset) peakKb = std::max(peakKb, benchutil::StatusKb("VmHWM:") - before);
        CVXRecordset* generated = grid->GetCrossTab()->GetRecordset();
        generatedRows = generated ? generated->GetRecordCount() : 0;
        if (generatedRows != 100) {
            state.SkipWithError("the expansion did not make 100 rows");
            break;
        }
        report.reset();
        state.ResumeTiming();
    }
    state.counters["time_per_row"] = benchmark::Counter(
        static_cast<double>(rows),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["peak_added_MB"] = peakKb / 1024.0;
    state.counters["generated_rows"] = generatedRows;
    state.SetComplexityN(rows);
}

}  // namespace

// Second argument: 0 the normal variant, 1 the period variant.
BENCHMARK(BM_CrossTabExpand)
    ->ArgNames({"rows", "periods"})
    ->Args({100000, 0})
    ->Args({200000, 0})
    ->Args({400000, 0})
    ->Args({200000, 1})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
