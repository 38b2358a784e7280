// The PDF export of list reports and the Flate level of page content.
//
// BM_PdfExportListReport: a list report of N rows (7 columns, about 20 rows per customer,
// grouped by customer with a Sum footer, some Chinese names) exported to PDF through
// ExportDirectToBinaryObject, the whole road from the filled recordset to the file's bytes.
// Counters: pages, bytes of the file, and the process's peak resident size. The goals at 100,000
// rows are well under two seconds and 200 MB.
//
// BM_PdfExportTocReport: the list report of 100,000 rows with a bookmark per customer and a table
// of contents listing them, in front of the list.
//
// BM_PdfExportCjkReport: the same list report with 1,000 rows of Chinese customers and products
// (some 300 different characters), every text in Noto Sans CJK SC (an OpenType face with CFF
// outlines, embedded as a subset). Counters: pages, bytes of the file and of its font programs
// (read from a second, uncompressed export).
//
// BM_FlateLevel: the content streams of the pages of a list report (as above, 1,000 rows, exported
// without compression) compressed by zlib or libdeflate at one level; BM_Deflater: the same pages through the writer's CpdfDeflater. Counters: compressed
// bytes per page and the ratio to the plain content; the time is per page.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "benchmodule.h"
#include "core/package.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "export/exportservice.h"
#include "export/pdf/pdfstream.h"
#include "include/vexil/enums.h"
#include "render/graphics/boxlayout.h"
#include "tocreport.h"

using namespace vexil;

namespace {

const char16_t* const kCustomers[] = {u"Acme Trading", u"北京华通商贸", u"Nordic Supply",
                                      u"上海新世纪", u"Baltic Freight"};

// Chinese customers and products for the CJK list: five and four characters from a pool of
// common ones.
constexpr std::u16string_view kCjkPool =
    u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可也你能而子那得"
    u"着下自之年过发后里道行所然家种事方多经么去法学如都同现当没动面起看定天还进好小部其些主"
    u"样理心她本前开但因只从想实日军者意无力它与长把机十民第公此已工使情明性知全三又关点正业"
    u"外将两高间由问很最重并物手应战向头文体政美相见被利什二等产或新己制身果加西斯月话合回特"
    u"代内信表化老给世位次度门任常先海通教儿原东声提立及比员解水名真论处走义各入几口认条平系";

std::u16string CjkWord(size_t seed, size_t step, size_t length) {
    std::u16string word;
    for (size_t k = 0; k < length; ++k) word += kCjkPool[(seed + k * step) % kCjkPool.size()];
    return word;
}

// `cjk`: every text in Noto Sans CJK SC, the customers and products Chinese.
void FillListReport(CVXReport& report, int32_t rows, bool cjk = false, bool toc = false) {
    if (cjk) report.Font.SetName(u"Noto Sans CJK SC");
    report.Title = u"Orders";
    CVXDetailGrid* grid = report.InsertDetailGrid();
    CVXRecordset* rs = grid->GetRecordset();
    CVXField* customer = rs->AddField(u"Customer", kFieldString);
    CVXField* order = rs->AddField(u"OrderNo", kFieldInteger);
    CVXField* product = rs->AddField(u"Product", kFieldString);
    CVXField* quantity = rs->AddField(u"Quantity", kFieldInteger);
    CVXField* price = rs->AddField(u"Price", kFieldFloat);
    CVXField* amount = rs->AddField(u"Amount", kFieldFloat);
    CVXField* note = rs->AddField(u"Note", kFieldString);
    const char16_t* names[] = {u"Customer", u"OrderNo", u"Product", u"Quantity",
                               u"Price",    u"Amount",  u"Note"};
    for (const char16_t* name : names) grid->AddColumn(name, name, name, 2.5);
    rs->OpenStore(true);
    for (int32_t i = 0; i < rows; ++i) {
        rs->Append();
        const int32_t group = i / 20;
        if (cjk)
            customer->SetAsString(CjkWord(static_cast<size_t>(group) * 37, 11, 5).c_str());
        else
            customer->SetAsString(
                (std::u16string(kCustomers[group % 5]) + u" " +
                 std::u16string(u"0123456789").substr(static_cast<size_t>(group % 10), 1))
                    .c_str());
        order->SetAsInteger(100000 + i);
        if (cjk)
            product->SetAsString(CjkWord(static_cast<size_t>(i) * 7, 5, 4).c_str());
        else
            product->SetAsString(i % 3 ? u"Steel bolts M8" : u"螺丝钉 M8");
        quantity->SetAsInteger(1 + i % 50);
        price->SetAsFloat(0.25 * (1 + i % 17));
        amount->SetAsFloat(0.25 * (1 + i % 17) * (1 + i % 50));
        note->SetAsString(i % 7 ? u"" : u"urgent");
        rs->Post();
    }
    CVXGroup* g = grid->Groups.Add();
    g->ByFields = u"Customer";
    auto* sum = g->Footer.Controls.Add(vxctSummaryBox)->AsSummaryBox();
    sum->DataField = u"Amount";
    if (toc) benchutil::AddTableOfContents(report, *g, u"[#Customer#]");
}

long PeakRssKb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

// Turns off the PDF export's compression as the export begins.
class PlainPdfHost : public IvxReportHost {
public:
    void OnExportBegin(CVXReport*, CVXExportOption* option) override {
        if (option && option->GetAsE2PDFOption()) option->GetAsE2PDFOption()->Compressed = false;
    }
};

// The bytes of the CFF font programs of an uncompressed PDF file.
static size_t FontProgramBytes(const std::string& file) {
    size_t total = 0;
    for (size_t p = file.find("/Subtype /CIDFontType0C"); p != std::string::npos;
         p = file.find("/Subtype /CIDFontType0C", p + 1)) {
        const size_t start = file.find("stream\r\n", p);
        const size_t end = start == std::string::npos ? start : file.find("endstream", start);
        if (end != std::string::npos) total += end - start - 8;
    }
    return total;
}

// The timed export of the list report (CJK or not) and its counters.
static void ExportListReport(benchmark::State& state, bool cjk, bool toc = false) {
    benchmodule::StartModule(InstallExportEntryPoints);
    const int32_t rows = static_cast<int32_t>(state.range(0));
    int32_t pages = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CVXReport report;
        FillListReport(report, rows, cjk, toc);
        state.ResumeTiming();
        CVXBinaryObject* pdf = report.ExportDirectToBinaryObject(5);
        state.PauseTiming();
        if (!pdf) {
            state.SkipWithError("the export failed");
            break;
        }
        bytes = static_cast<size_t>(pdf->DataSize());
        // Pages of the file: one "/Type /Page" per page object ("/Type /Pages" excluded).
        const std::string text(reinterpret_cast<const char*>(pdf->DataBuf()), bytes);
        pages = 0;
        for (size_t p = text.find("/Type /Page"); p != std::string::npos;
             p = text.find("/Type /Page", p + 1))
            if (text.compare(p, 12, "/Type /Pages") != 0) ++pages;
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["peak_rss_mb"] = static_cast<double>(PeakRssKb()) / 1024;
    if (!cjk) return;
    PlainPdfHost host;
    CVXReport plain;
    plain.SetHostLink(&host);
    FillListReport(plain, rows, true);
    if (CVXBinaryObject* pdf = plain.ExportDirectToBinaryObject(5))
        state.counters["font_program_bytes"] = static_cast<double>(
            FontProgramBytes(std::string(reinterpret_cast<const char*>(pdf->DataBuf()),
                                         static_cast<size_t>(pdf->DataSize()))));
}

static void BM_PdfExportListReport(benchmark::State& state) {
    ExportListReport(state, false);
}
BENCHMARK(BM_PdfExportListReport)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The list report with a bookmark per customer (about 5,000 at 100k rows) and a table of
// contents listing them in front: the same goals as the plain list.
static void BM_PdfExportTocReport(benchmark::State& state) {
    ExportListReport(state, false, true);
}
BENCHMARK(BM_PdfExportTocReport)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_PdfExportCjkReport(benchmark::State& state) {
    ExportListReport(state, true);
}
BENCHMARK(BM_PdfExportCjkReport)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);


// The plain content streams of the pages of a 1,000-row list report, as the export writes them
// (the streams that show text: fonts and other streams are left out).
const std::vector<std::string>& ListPageContents() {
    static const std::vector<std::string> contents = [] {
        benchmodule::StartModule(InstallExportEntryPoints);
        PlainPdfHost host;
        CVXReport report;
        report.SetHostLink(&host);
        FillListReport(report, 1000);
        CVXBinaryObject* pdf = report.ExportDirectToBinaryObject(5);
        std::vector<std::string> pages;
        if (!pdf) return pages;
        const std::string file(reinterpret_cast<const char*>(pdf->DataBuf()),
                               static_cast<size_t>(pdf->DataSize()));
        const std::string open = "stream\r\n", close = "endstream";
        for (size_t p = file.find(open); p != std::string::npos; p = file.find(open, p)) {
            p += open.size();
            const size_t e = file.find(close, p);
            if (e == std::string::npos) break;
            std::string stream = file.substr(p, e - p);
            if (stream.find(" Tj\n") != std::string::npos) pages.push_back(std::move(stream));
            p = e;
        }
        return pages;
    }();
    return contents;
}

// Compresses list pages with one library at one level: zlib's compress2 (library 0) or libdeflate's
// whole-buffer zlib_compress (library 1), the compressor made once.
static void BM_FlateLevel(benchmark::State& state) {
    const std::vector<std::string>& pages = ListPageContents();
    if (pages.empty()) {
        state.SkipWithError("no page content");
        return;
    }
    const bool zlib = state.range(0) == 0;
    const int level = static_cast<int>(state.range(1));
    libdeflate_compressor* compressor = zlib ? nullptr : libdeflate_alloc_compressor(level);
    if (!zlib && !compressor) {
        state.SkipWithError("no compressor");
        return;
    }
    size_t plain = 0, packed = 0, count = 0;
    std::vector<Bytef> out;
    for (auto _ : state) {
        const std::string& page = pages[count % pages.size()];
        uLongf size = compressBound(page.size());
        out.resize(size);
        if (zlib) {
            compress2(out.data(), &size, reinterpret_cast<const Bytef*>(page.data()), page.size(),
                      level);
        } else {
            size = libdeflate_zlib_compress(compressor, page.data(), page.size(), out.data(),
                                            out.size());
        }
        plain += page.size();
        packed += size;
        ++count;
    }
    libdeflate_free_compressor(compressor);
    state.SetLabel(zlib ? "zlib" : "libdeflate");
    state.counters["bytes_per_page"] = static_cast<double>(packed) / count;
    state.counters["ratio"] = static_cast<double>(packed) / plain;
}
BENCHMARK(BM_FlateLevel)
    ->ArgsProduct({{0}, {5, 6}})
    ->ArgsProduct({{1}, {1, 2, 3, 4, 5, 6, 9}})
    ->Unit(benchmark::kMicrosecond);

// The writer's own compression of a page's content, appended to a stream, by a deflater kept as
// the compression threads keep theirs.
static void BM_Deflater(benchmark::State& state) {
    const std::vector<std::string>& pages = ListPageContents();
    if (pages.empty()) {
        state.SkipWithError("no page content");
        return;
    }
    marvane::CpdfDeflater deflater;
    size_t plain = 0, packed = 0, count = 0;
    for (auto _ : state) {
        const std::string& page = pages[count % pages.size()];
        marvane::CpdfStream out;
        deflater.Deflate(reinterpret_cast<const uint8_t*>(page.data()), page.size(), out);
        plain += page.size();
        packed += static_cast<size_t>(out.size());
        ++count;
    }
    state.counters["bytes_per_page"] = static_cast<double>(packed) / count;
    state.counters["ratio"] = static_cast<double>(packed) / plain;
}
BENCHMARK(BM_Deflater)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
