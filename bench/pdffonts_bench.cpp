// Embedded font subsets written by several threads at once: every thread builds documents that
// show text in two shared faces (DejaVu Sans and WenQuanYi Zen Hei) through one process-wide font
// cache and writes them, subsets included. Documents per second should grow with the threads.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

#include "core/fonts.h"
#include "core/textengine.h"
#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdffonts.h"
#include "export/pdf/pdfpage.h"

using namespace marvane;

namespace {

CpdfFontCache* Cache() {
    static std::once_flag once;
    std::call_once(once, [] {
        InitTextEngine(nullptr, [](const std::u16string&, bool) {}, nullptr);
        CreatePdfFontCache();
    });
    return GetPdfFontCache();
}

void WriteDocument(CpdfFontCache* cache, const CmvFont& latin, const CmvFont& han, int seed) {
    CpdfDocument doc(cache);
    doc.SetCompression(kPdfCompressFonts | kPdfCompressContent);
    CpdfPage* page = doc.AddPage();
    CpdfStream& content = page->content();
    CpdfTTFont* a = doc.GetEmbeddedFont(latin, true, false);
    CpdfTTFont* b = doc.GetEmbeddedFont(han, true, false);
    std::u16string text;
    for (int i = 0; i < 60; ++i) text.push_back(static_cast<char16_t>(u'A' + (seed + i) % 58));
    text += u" Grüße é€Ж";
    std::u16string cjk;
    for (int i = 0; i < 40; ++i) cjk.push_back(static_cast<char16_t>(0x4E00 + (seed * 7 + i * 13) % 2000));
    content.WriteText("BT /F1 12 Tf 40 800 Td ");
    a->EncodeText(content, text.data(), text.size());
    content.WriteText(" Tj ET\nBT /F2 12 Tf 40 780 Td ");
    b->EncodeText(content, cjk.data(), cjk.size());
    content.WriteText(" Tj ET\n");
    CpdfStream out;
    doc.WriteTo(out);
    benchmark::DoNotOptimize(out.size());
}

void BM_EmbeddedSubsets(benchmark::State& state) {
    CpdfFontCache* cache = Cache();
    CmvFontData d;
    d.size = 12;
    d.faceName = u"DejaVu Sans";
    CmvFont latin(d);
    d.faceName = u"WenQuanYi Zen Hei";
    CmvFont han(d);
    int seed = static_cast<int>(state.thread_index()) * 1000;
    for (auto _ : state) WriteDocument(cache, latin, han, seed++);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_EmbeddedSubsets)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

BENCHMARK_MAIN();
