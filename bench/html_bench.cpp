// HTML box text.
//
// BM_HtmlSnippets / BM_PlainSnippets: two-line snippets (bold, a coloured span, a date) made into
// a box layout, laid out at a cell width and measured, on 1 and 4 threads; the plain snippets
// are the same words without markup through the format-text layout (the ratio of the two is the
// cost of HTML). items_per_second is per thread count. The one-thread figures run first, in a
// process that has no other thread yet; BM_HtmlSnippetsBesideAThread is the one-thread figure
// again with a second thread waiting, as the engine always has (its page-playing and
// compression threads): libstdc++ counts shared references with atomic instructions only once
// a process has started a thread, and litehtml counts them for every element it makes, so the
// scaling of four threads is the four-thread figure against that one. bench_html runs on
// tcmalloc, as vxbatchrun does; bench_html_system is the same program on glibc's malloc, what a
// program embedding the library has unless it links another allocator. With bench/alloccount.c
// preloaded into bench_html_system the one-thread figures count the heap allocations a snippet
// takes (counter allocations).
//
// BM_HtmlListExport: the PDF export of a list of N rows whose note column holds such a snippet
// (HtmlTags), the whole road from the filled recordset to the file's bytes.
//
// BM_HtmlBadInput: the texts that pass a bound (100,000 nested div, 20 nested tables, colspan
// 10^9, 5 MB, broken UTF-8 and tags) made and measured; counter peak_kb is the peak resident
// size of the process after the case.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "benchmodule.h"
#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "export/exportservice.h"
#include "render/graphics/boxlayout.h"
#include "render/html/htmllayout.h"

using namespace vexil;

namespace {

marvane::CmvFont* BenchFont() {
    benchmodule::StartModule(InstallExportEntryPoints);
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 9;
    return marvane::GetDefaultFontCache()->GetFont(data);
}

std::u16string Snippet(int i, bool html) {
    const std::u16string n = marvane::Utf8ToUtf16(std::to_string(100000 + i).c_str());
    if (!html) return u"Order " + n + u" shipped to Nordic Supply on 2026-12-18 by sea";
    return u"<b>Order " + n + u"</b> shipped to <span style=\"color:#c00000\">Nordic Supply</span>"
           u" on <i>2026-12-18</i> by sea";
}

void Snippets(benchmark::State& state, bool html) {
    marvane::CmvFont* font = BenchFont();
    CVXTextFormat format;
    format.SetWordWrap(true);
    format.SetHtmlTags(html);
    std::vector<std::u16string> texts;
    for (int i = 0; i < 1000; ++i) texts.push_back(Snippet(i + state.thread_index() * 1000, html));
    size_t i = 0;
    int lines = 0;
    // With bench/alloccount.c preloaded (bench_html_system only: tcmalloc's own functions would
    // not be counted), one thread's heap allocations per snippet.
    using Counter = unsigned long long (*)();
    const auto allocations = state.threads() == 1 ? reinterpret_cast<Counter>(
                                                        dlsym(RTLD_DEFAULT, "vxbench_heap_allocations"))
                                                  : nullptr;
    const unsigned long long allocationsBefore = allocations ? allocations() : 0;
    for (auto _ : state) {
        const std::u16string& t = texts[i++ % texts.size()];
        auto layout = CreateTextLayout(t.data(), static_cast<int>(t.size()), &format, font);
        int32_t w = 0, h = 0;
        layout->MeasureForWidth(190 * 256, w, h);
        benchmark::DoNotOptimize(h);
        if (html && i == 1) lines = static_cast<CvxHtmlDocLayout*>(layout.get())->GetLineCount();
    }
    state.SetItemsProcessed(state.iterations());
    if (html) state.counters["lines"] = lines;
    if (allocations && state.iterations() > 0)
        state.counters["allocations"] =
            static_cast<double>(allocations() - allocationsBefore) /
            static_cast<double>(state.iterations());
}

void BM_HtmlSnippets(benchmark::State& state) {
    Snippets(state, true);
}
BENCHMARK(BM_HtmlSnippets)->Threads(1)->Threads(4)->UseRealTime();

void BM_HtmlSnippetsBesideAThread(benchmark::State& state) {
    static const bool started = [] {
        std::thread([] {
            for (;;) pause();
        }).detach();
        return true;
    }();
    benchmark::DoNotOptimize(started);
    Snippets(state, true);
}
BENCHMARK(BM_HtmlSnippetsBesideAThread)->UseRealTime();

void BM_PlainSnippets(benchmark::State& state) {
    Snippets(state, false);
}
BENCHMARK(BM_PlainSnippets)->Threads(1)->Threads(4)->UseRealTime();

void FillHtmlList(CVXReport& report, int32_t rows) {
    report.Title = u"Orders";
    CVXDetailGrid* grid = report.InsertDetailGrid();
    CVXRecordset* rs = grid->GetRecordset();
    CVXField* order = rs->AddField(u"OrderNo", kFieldInteger);
    CVXField* amount = rs->AddField(u"Amount", kFieldFloat);
    CVXField* note = rs->AddField(u"Note", kFieldString);
    grid->AddColumn(u"OrderNo", u"Order", u"OrderNo", 2.5);
    grid->AddColumn(u"Amount", u"Amount", u"Amount", 2.5);
    CVXColumn* noteColumn = grid->AddColumn(u"Note", u"Note", u"Note", 9);
    CVXColumnContentCell* cell = noteColumn->GetContentCell();
    CVXTextBox* box = cell->GetInnerTextBox();
    box->TextFormat.SetWordWrap(true);
    box->TextFormat.SetHtmlTags(true);
    cell->SetCanGrow(true);
    rs->OpenStore(true);
    for (int32_t i = 0; i < rows; ++i) {
        rs->Append();
        order->SetAsInteger(100000 + i);
        amount->SetAsFloat(0.25 * (1 + i % 17));
        note->SetAsString(Snippet(i, true).c_str());
        rs->Post();
    }
}

void BM_HtmlListExport(benchmark::State& state) {
    benchmodule::StartModule(InstallExportEntryPoints);
    const int32_t rows = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CVXReport report;
        FillHtmlList(report, rows);
        state.ResumeTiming();
        CVXBinaryObject* pdf = report.ExportDirectToBinaryObject(5);
        if (!pdf) {
            state.SkipWithError("the export failed");
            break;
        }
        state.counters["bytes"] = static_cast<double>(pdf->DataSize());
    }
}
BENCHMARK(BM_HtmlListExport)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string Repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

void BM_HtmlBadInput(benchmark::State& state) {
    marvane::CmvFont* font = BenchFont();
    static const char* const kNames[] = {"100k nested div", "20 nested tables", "colspan 1e9",
                                         "5 MB", "broken UTF-8 and tags"};
    const int which = static_cast<int>(state.range(0));
    std::u16string text;
    switch (which) {
        case 0: text = marvane::Utf8ToUtf16(Repeat("<div>", 100000).c_str()); break;
        case 1: text = marvane::Utf8ToUtf16((Repeat("<table><tr><td>", 20) + "x").c_str()); break;
        case 2:
            text = u"<table><tr><td colspan=1000000000>x</td><td rowspan=1000000000>y</td></tr>"
                   u"</table>";
            break;
        case 3: text = std::u16string(5u << 20, u'a'); break;
        default: {
            // Lone surrogates stand for broken UTF-8 that a data source let through.
            text = u"<b><i>x</b></i><td><<>>&bogus; <p";
            text += static_cast<char16_t>(0xD800);
            break;
        }
    }
    state.SetLabel(kNames[which]);
    CVXTextFormat format;
    format.SetWordWrap(true);
    format.SetHtmlTags(true);
    for (auto _ : state) {
        auto layout = CreateTextLayout(text.data(), static_cast<int>(text.size()), &format, font);
        int32_t w = 0, h = 0;
        layout->MeasureForWidth(300 * 256, w, h);
        benchmark::DoNotOptimize(h);
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_kb"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(BM_HtmlBadInput)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
