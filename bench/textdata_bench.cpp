// Data texts into a report: 100,000 generated rows of seven fields (two texts, Integer, Float,
// Currency, DateTime, Boolean) as an XML and as a JSON text in memory, loaded into a detail grid
// with matching fields. Besides the time, the counter "peak_heap_per_text_byte" gives the peak of
// the heap during the load, the text included, divided by the text's size in bytes (the target is
// below 3).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/data/textadaptor.h"
#include "engine/data/textdata.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/report.h"

// ---- A counting heap ---------------------------------------------------------------------------

namespace {
// Replacing the global new and delete sends their allocations through Count and Uncount, which
// keep a running total and a high mark; direct malloc calls are not seen. Load builds a text and a
// grid, sets the mark back to the current total, runs the timed load and turns the mark into the
// ratio. MakeXml and MakeJson write the same rows from MakeRow, under the field names that Grid
// adds.
std::atomic<int64_t> g_heapNow{0};
std::atomic<int64_t> g_heapPeak{0};

// Counts the usable size of the block, not the requested one, because Uncount can read the same
// figure back from the pointer alone.
void* Count(void* p) {
    if (!p) throw std::bad_alloc();
    const int64_t now = g_heapNow += static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = g_heapPeak.load();
    // A failed exchange reloads peak. With now at 500, a peak raised to 450 by another thread
    // means another try, and one raised to 600 ends the loop.
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void Uncount(void* p) {
    // The size must be read before the block is freed.
    if (p) g_heapNow -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}
}  // namespace

void* operator new(size_t n) {
    // malloc(0) may return null, which Count would report as out of memory, so one byte is
    // requested instead.
    return Count(std::malloc(n ? n : 1));
}
void* operator new[](size_t n) {
    return Count(std::malloc(n ? n : 1));
}
void operator delete(void* p) noexcept {
    Uncount(p);
}
void operator delete[](void* p) noexcept {
    Uncount(p);
}
// The size passed in is ignored, since subtracting it instead of the usable size would make the
// total drift.
void operator delete(void* p, size_t) noexcept {
    Uncount(p);
}
void operator delete[](void* p, size_t) noexcept {
    Uncount(p);
}

using namespace vexil;

namespace {

constexpr int kRows = 100000;

struct Row {
    std::u16string name, code, qty, price, amount, day, flag;
};

// Row 12345 becomes Customer 2372, C-112345, quantity 345, price 345.45, amount 86415.25, day
// 2024-10-26 and flag false.
Row MakeRow(int i) {
    auto n = [](int64_t v) {
        const std::string digits = std::to_string(v);
        return std::u16string(digits.begin(), digits.end());
    };
    Row r;
    r.name = u"Customer " + n(i % 9973);
    r.code = u"C-" + n(100000 + i);
    r.qty = n(i % 500);
    r.price = n(i % 1000) + u"." + n(i % 100);
    r.amount = n(i * 7 % 100000) + u".25";
    // Days stop at 28, so the date exists in every month. Months and days have no leading zero.
    r.day = u"2024-" + n(1 + i % 12) + u"-" + n(1 + i % 28) + u" 10:30:00";
    r.flag = (i % 3) ? u"true" : u"false";
    return r;
}

std::u16string MakeXml() {
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data>\n";
    for (int i = 0; i < kRows; ++i) {
        const Row r = MakeRow(i);
        // Nothing is escaped: the values hold only letters, digits, spaces and simple punctuation
        // that XML and JSON strings accept as they are.
        text += u"<row><Name>" + r.name + u"</Name><Code>" + r.code + u"</Code><Qty>" + r.qty +
                u"</Qty><Price>" + r.price + u"</Price><Amount>" + r.amount + u"</Amount><Day>" +
                r.day + u"</Day><Flag>" + r.flag + u"</Flag></row>\n";
    }
    text += u"</data>\n";
    return text;
}

std::u16string MakeJson() {
    std::u16string text = u"{\"Title\":\"List\",\"rows\":[\n";
    for (int i = 0; i < kRows; ++i) {
        const Row r = MakeRow(i);
        // Numbers and the flag go in without quotes, so they must stay valid JSON literals. The
        // last row gets no comma.
        text += u"{\"Name\":\"" + r.name + u"\",\"Code\":\"" + r.code + u"\",\"Qty\":" + r.qty +
                u",\"Price\":" + r.price + u",\"Amount\":" + r.amount + u",\"Day\":\"" + r.day +
                u"\",\"Flag\":" + r.flag + (i + 1 < kRows ? u"},\n" : u"}\n");
    }
    text += u"]}\n";
    return text;
}

struct Grid {
    CVXReport report;
    // Not owned: it points to the recordset of the report's detail grid.
    CVXRecordset* rs;
    Grid() {
        rs = report.EnsureDetailGrid()->GetRecordset();
        rs->AddField(u"Name", kFieldString);
        rs->AddField(u"Code", kFieldString);
        rs->AddField(u"Qty", kFieldInteger);
        rs->AddField(u"Price", kFieldFloat);
        rs->AddField(u"Amount", kFieldCurrency);
        rs->AddField(u"Day", kFieldDateTime);
        rs->AddField(u"Flag", kFieldBoolean);
    }
};

void Load(benchmark::State& state, std::u16string (*make)()) {
    InitEngineTables();
    double ratio = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Taken before the text exists, so the ratio covers the text, the grid and whatever the
        // load allocates.
        const int64_t before = g_heapNow.load();
        auto text = std::make_unique<std::u16string>(make());
        auto grid = std::make_unique<Grid>();
        const double textBytes = static_cast<double>(text->size() * sizeof(char16_t));
        // Drops the peak left from building the text, whose growing string briefly needs more
        // memory than the result.
        g_heapPeak.store(g_heapNow.load());
        state.ResumeTiming();
        CvxTextDataLoadAdaptor adaptor(&grid->report, grid->rs);
        // The row count is checked too, so that a partial load cannot pass for a fast one.
        if (!LoadTextData(adaptor, text->data(), text->size(), kTextDataRecognise, nullptr) ||
            grid->rs->RecordCount() != kRows)
            state.SkipWithError("the text did not load");
        state.PauseTiming();
        // Overwritten in each iteration, so the counter shows the last one.
        ratio = static_cast<double>(g_heapPeak.load() - before) / textBytes;
        grid.reset();
        text.reset();
        state.ResumeTiming();
    }
    state.counters["peak_heap_per_text_byte"] = ratio;
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_LoadXml(benchmark::State& state) {
    Load(state, &MakeXml);
}
void BM_LoadJson(benchmark::State& state) {
    Load(state, &MakeJson);
}

}  // namespace

BENCHMARK(BM_LoadXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJson)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
