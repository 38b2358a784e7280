// Text layout throughput: short cell texts (8-30 characters, about 5 % CJK) measured one after
// another on one thread, as page generation lays out cells, and a long wrapped memo. The cell
// texts are measured three ways: laying each one out afresh (a Latin and CJK face, and a Latin
// face whose CJK characters come from the pool's fallback faces), and through box layouts as
// page generation makes them, whose sizes the thread remembers.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/fontfiles.h"
#include "core/fonts.h"
#include "engine/model/values/values.h"
#include "render/graphics/boxlayout.h"
#include "render/text/layout.h"
#include "render/text/measurecache.h"
#include "support/referencepage.h"

using namespace vexil;

namespace {

marvane::CmvFont* BenchFont(const char16_t* face) {
    vxtest::EnsureDrawingEnvironment();
    marvane::CmvFontData data;
    data.faceName = face;
    data.size = 9;
    return marvane::GetDefaultFontCache()->GetFont(data);
}

std::vector<std::u16string> CellTexts() {
    std::vector<std::u16string> texts;
    const char16_t* words[] = {u"Total", u"Invoice", u"2026-12-17", u"1,234.50", u"Customer",
                               u"Amount due", u"Region North", u"Qty"};
    for (int i = 0; i < 1000; ++i) {
        std::u16string t = words[i % 8];
        t += u' ';
        t += words[(i * 7 + 3) % 8];
        if (i % 20 == 0) t += u" 合计金额";
        texts.push_back(t.substr(0, 30));
    }
    return texts;
}

void MeasureFresh(benchmark::State& state, const char16_t* face) {
    marvane::CmvFont* font = BenchFont(face);
    const std::vector<std::u16string> texts = CellTexts();
    CVXTextFormat format;
    size_t i = 0;
    for (auto _ : state) {
        const std::u16string& t = texts[i++ % texts.size()];
        TextBlockLayout layout(t.data(), static_cast<int>(t.size()), &format, font);
        benchmark::DoNotOptimize(layout.Measure(0));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ShortCellTexts(benchmark::State& state) {
    MeasureFresh(state, u"WenQuanYi Zen Hei");
}
BENCHMARK(BM_ShortCellTexts);

void BM_ShortCellTextsFallback(benchmark::State& state) {
    MeasureFresh(state, u"DejaVu Sans");
}
BENCHMARK(BM_ShortCellTextsFallback);

// Box layouts made and measured at a cell width, as page generation sizes cells.
void BM_ShortCellTextsRemembered(benchmark::State& state) {
    marvane::CmvFont* font = BenchFont(u"DejaVu Sans");
    const std::vector<std::u16string> texts = CellTexts();
    CVXTextFormat format;
    format.SetWordWrap(true);
    ClearTextMeasureCache();
    size_t i = 0;
    for (auto _ : state) {
        const std::u16string& t = texts[i++ % texts.size()];
        auto layout = CreateTextLayout(t.data(), static_cast<int>(t.size()), &format, font);
        int32_t w = 0, h = 0;
        layout->MeasureForWidth(120 * 256, w, h);
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(state.iterations());
    const TextMeasureCacheStats stats = GetTextMeasureCacheStats();
    state.counters["hit_ratio"] =
        static_cast<double>(stats.hits) / static_cast<double>(stats.hits + stats.misses + 1);
}
BENCHMARK(BM_ShortCellTextsRemembered);

void BM_LongMemo(benchmark::State& state) {
    marvane::CmvFont* font = BenchFont(u"DejaVu Sans");
    std::u16string memo;
    for (int i = 0; i < 200; ++i)
        memo += u"The quarterly report lists every region with its revenue and costs. ";
    CVXTextFormat format;
    format.SetWordWrap(true);
    for (auto _ : state) {
        TextBlockLayout layout(memo.data(), static_cast<int>(memo.size()), &format, font);
        benchmark::DoNotOptimize(layout.Measure(400));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(memo.size()) * 2);
}
BENCHMARK(BM_LongMemo);

}  // namespace

BENCHMARK_MAIN();
