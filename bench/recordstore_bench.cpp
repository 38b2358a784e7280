// The record store: appending a million five-field rows (Integer, Float, Currency, DateTime and
// an 8-12 character String) through the recordset's public append and post, and sorting them by
// Integer then String, or by the String alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"

using namespace vexil;

namespace {

// One set of random columns is built once and copied into a new recordset in each iteration, so
// generating the data stays outside the measured time. Table creates the report, the recordset and
// its fields, and Fill appends and posts one record per row. BM_Append times both steps, Sort
// stops the clock over them and times Resort alone, and BM_AppendThenSortIntegerString times
// everything together. Entry r of each of the five vectors belongs to row r, so the vectors must
// keep equal lengths.
struct Rows {
    std::vector<int32_t> ints;
    std::vector<double> floats;
    std::vector<int64_t> money;
    std::vector<int64_t> dates;
    std::vector<std::u16string> texts;
};

// Keeps the last set and rebuilds it only when the count differs. The reference points at that
// static set, so a call with another count changes the rows under earlier callers.
const Rows& TestRows(size_t count) {
    static Rows rows;
    if (rows.ints.size() == count) return rows;
    // The fixed seed repeats the same rows in every run, which keeps timings comparable.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int32_t> key(0, 9999);  // about 100 rows share a key
    std::uniform_int_distribution<int> length(8, 12);
    std::uniform_int_distribution<int> letter(0, 51);
    const int64_t base = marvane::ValueFromFields(2020, 1, 1, 0, 0, 0);
    rows = Rows();
    for (size_t i = 0; i < count; ++i) {
        rows.ints.push_back(key(random));
        rows.floats.push_back(key(random) / 7.0);
        rows.money.push_back(static_cast<int64_t>(key(random)) * 137);
        rows.dates.push_back(base + static_cast<int64_t>(key(random)) * 3600);
        std::u16string text(static_cast<size_t>(length(random)), u'a');
        for (char16_t& c : text) {
            int l = letter(random);
            // Numbers 0 to 25 become lower case and 26 to 51 upper case: 27 gives u'B'.
            c = static_cast<char16_t>(l < 26 ? u'a' + l : u'A' + (l - 26));
        }
        rows.texts.push_back(std::move(text));
    }
    return rows;
}

struct Table {
    // Declared before rs, so that the recordset made on this report's grid is destroyed first.
    CVXReport report;
    std::unique_ptr<CVXRecordset> rs;
    Table() {
        InitEngineTables();
        rs = std::make_unique<CVXRecordset>(report.EnsureDetailGrid(),
                                            CVXRecordset::kOwnerDetailGrid);
        // The order of these calls must match the indexes 0 to 4 in Fill, and the names are what
        // the sort specs refer to.
        rs->AddField(u"i", kFieldInteger);
        rs->AddField(u"f", kFieldFloat);
        rs->AddField(u"c", kFieldCurrency);
        rs->AddField(u"d", kFieldDateTime);
        rs->AddField(u"s", kFieldString);
        rs->OpenStore(false);
    }
    void Fill(const Rows& rows) {
        CVXFields& f = rs->GetFields();
        // Fetched once before the loop, so the lookups add nothing per row.
        CVXField* i = f.GetAt(0);
        CVXField* fl = f.GetAt(1);
        CVXField* c = f.GetAt(2);
        CVXField* d = f.GetAt(3);
        CVXField* s = f.GetAt(4);
        for (size_t r = 0; r < rows.ints.size(); ++r) {
            rs->Append();
            i->SetAsInteger(rows.ints[r]);
            fl->SetAsFloat(rows.floats[r]);
            c->SetAsCurrency(rows.money[r]);
            d->SetAsDateTime(rows.dates[r]);
            s->SetAsString(rows.texts[r].c_str());
            rs->Post();
        }
    }
};

constexpr size_t kRows = 1000000;

void BM_Append(benchmark::State& state) {
    const Rows& rows = TestRows(kRows);
    for (auto _ : state) {
        Table table;
        table.Fill(rows);
        benchmark::DoNotOptimize(table.rs->RecordCount());
        state.PauseTiming();
        // Freeing the rows is not timed, but the report inside table is destroyed at the end of
        // the body, with the clock running again.
        table.rs.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kRows));
}

void Sort(benchmark::State& state, const char16_t* spec) {
    const Rows& rows = TestRows(kRows);
    for (auto _ : state) {
        state.PauseTiming();
        // On the heap, so that reset() below can destroy the report as well while the clock is
        // stopped.
        auto table = std::make_unique<Table>();
        table->Fill(rows);
        state.ResumeTiming();
        benchmark::DoNotOptimize(table->rs->Resort(spec, true, false));
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kRows));
}

void BM_AppendThenSortIntegerString(benchmark::State& state) {
    const Rows& rows = TestRows(kRows);
    for (auto _ : state) {
        Table table;
        table.Fill(rows);
        benchmark::DoNotOptimize(table.rs->Resort(u"i;s", true, false));
        state.PauseTiming();
        table.rs.reset();
        state.ResumeTiming();
    }
}

void BM_SortIntegerString(benchmark::State& state) {
    Sort(state, u"i;s");
}

void BM_SortString(benchmark::State& state) {
    Sort(state, u"s");
}

void BM_SortStringCase(benchmark::State& state) {
    Sort(state, u"s CASE");
}

}  // namespace

// A fixed count of three, because the library would otherwise repeat the costly million-row setup
// to find one.
BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortIntegerString)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortString)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortStringCase)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppendThenSortIntegerString)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
