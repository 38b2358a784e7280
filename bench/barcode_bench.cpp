// Barcodes and metafiles on the PDF surface (run it on one core: taskset -c 0).
//
// BM_Ean13WithCaption: EAN-13 symbols with their digits below, drawn one after another onto PDF
// label pages (20 on a page, the document closed at the end). Goal: 20,000 a second.
// BM_QrVersion10: version-10 QR Codes (57 x 57 modules) the same way, each with a text of its
// own (the mask is chosen for each). Goal: 3,000 a second.
// BM_BarcodeListExport: a list of 10,000 rows, each with an EAN-13 and a QR Code of its own,
// exported to PDF through ExportDirectToBinaryObject. Goal: under 3 seconds, and at least five
// times faster than ReportLab drawing the same symbols (bench/barcode_reportlab.py).
// BM_WmfOnPdf: a metafile of 100,000 records without text (lines, rectangles, polygons,
// ellipses, pen and brush changes) played onto a PDF page. Goal: a million records a second.
// The two symbol benchmarks count the CPU time of the whole process: the PDF writer packs
// finished pages on a thread of its own, and on one core that work is part of each symbol.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "benchmodule.h"
#include "core/encodings.h"
#include "core/fonts.h"
#include "core/package.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "export/exportservice.h"
#include "export/pdfgraphics.h"
#include "include/vexil/enums.h"
#include "render/graphics/image.h"
#include "render/graphics/wmf.h"
#include "support/wmfwriter.h"

using namespace vexil;

namespace {

constexpr int32_t kA4Width = 794 * 256, kA4Height = 1123 * 256;

// Draws `draw(surface, i)` once per iteration onto the pages of one PDF document.
template <class Draw>
void DrawOnPdfPages(benchmark::State& state, Draw draw) {
    benchmodule::StartModule(InstallExportEntryPoints);
    marvane::FontCache pool;
    marvane::CmvFontData caption;
    caption.faceName = u"DejaVu Sans";
    caption.size = 9;
    marvane::CmvBinDataPackage out;
    CvxPDFGraphics g(&pool, &out);
    g.OpenDocument();
    g.BeginPage(kA4Width, kA4Height);
    g.state().font = pool.GetFont(caption);
    int64_t n = 0;
    for (auto _ : state) {
        draw(g, n);
        if (++n % 20 == 0) {
            g.EndPage();
            g.BeginPage(kA4Width, kA4Height);
            g.state().font = pool.GetFont(caption);
        }
    }
    g.EndPage();
    g.CloseDocument();
    state.SetItemsProcessed(n);
    state.counters["pdf_bytes"] = static_cast<double>(out.size);
}

// Where symbol i goes on its page: 5 rows of 4 labels.
RECT Slot(int64_t i, int32_t width, int32_t height) {
    const int32_t k = static_cast<int32_t>(i % 20);
    const int32_t x = (k % 4) * (width + 40 * 256), y = (k / 4) * (height + 40 * 256);
    return RECT{x, y, x + width, y + height};
}

void BM_Ean13WithCaption(benchmark::State& state) {
    CvxBarcodeBaseImpl s;
    s.BarcodeType = vxbtCodeEAN13;
    s.CaptionPosition = vxbcpBelow;
    DrawOnPdfPages(state, [&](CvxPDFGraphics& g, int64_t i) {
        const std::u16string text =
            u"5901234" + marvane::Utf8ToUtf16(std::to_string(100000 + i % 900000));
        g.DrawBarcode(s, Slot(i, 150 * 256, 100 * 256), text.c_str(), 65001, 0, 0xFFFFFF, 0,
                      0xFFFFFF);
    });
}
BENCHMARK(BM_Ean13WithCaption)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_QrVersion10(benchmark::State& state) {
    CvxBarcodeBaseImpl s;
    s.BarcodeType = vxbtQRCode;
    s.CaptionPosition = vxbcpNone;
    s.QRCodeVersion = 10;
    // A text of its own for each symbol, as in a list.
    DrawOnPdfPages(state, [&](CvxPDFGraphics& g, int64_t i) {
        const std::u16string text = u"https://example.com/orders/2024/" +
                                    marvane::Utf8ToUtf16(std::to_string(100000 + i)) +
                                    u"?customer=ACME&item=steel-bolts-m8&qty=50";
        g.DrawBarcode(s, Slot(i, 120 * 256, 120 * 256), text.c_str(), 65001, 0, 0xFFFFFF, 0,
                      0xFFFFFF);
    });
}
BENCHMARK(BM_QrVersion10)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// A list of `rows` rows: the order number as text, an EAN-13 of it and a QR Code of its link.
std::string ListTemplate() {
    return R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":8},
  "Printer":{"Size":9,"LeftMargin":1,"RightMargin":1,"TopMargin":1,"BottomMargin":1},
  "DetailGrid":{
    "Recordset":{"Field":[{"Name":"Order"},{"Name":"Ean"},{"Name":"Link"}]},
    "Column":[{"Name":"Order","Width":4},{"Name":"Ean","Width":5},{"Name":"Link","Width":2.4}],
    "ColumnContent":{"Height":2.4,"ColumnContentCell":[
      {"Column":"Order","DataField":"Order"},
      {"Column":"Ean","FreeCell":true,"Control":[{"Type":"Barcode","Name":"E","Width":4.8,
        "Height":2.2,"BarcodeType":"CodeEAN13","CaptionPosition":"Below","Text":"[#Ean#]"}]},
      {"Column":"Link","FreeCell":true,"Control":[{"Type":"Barcode","Name":"Q","Width":2.2,
        "Height":2.2,"BarcodeType":"QRCode","CaptionPosition":"None","Text":"[#Link#]"}]}]}}})";
}

std::u16string ListData(int rows) {
    std::string xml = "<xml>";
    for (int i = 0; i < rows; ++i) {
        const std::string order = std::to_string(100000 + i);
        xml += "<row><Order>SO-" + order + "</Order><Ean>5901234" + std::to_string(100000 + i) +
               "</Ean><Link>https://example.com/o/" + order + "</Link></row>";
    }
    return marvane::Utf8ToUtf16(xml + "</xml>");
}

void BM_BarcodeListExport(benchmark::State& state) {
    benchmodule::StartModule(InstallExportEntryPoints);
    const int rows = static_cast<int>(state.range(0));
    const std::u16string layout = marvane::Utf8ToUtf16(ListTemplate());
    const std::u16string data = ListData(rows);
    double bytes = 0, pages = 0;
    for (auto _ : state) {
        // The template and its data are loaded untimed; the export is timed.
        state.PauseTiming();
        CVXReport report;
        report.LoadFromStr(layout.c_str());
        if (!report.LoadDataFromXML(data.c_str())) {
            state.SkipWithError("the data did not load");
            return;
        }
        state.ResumeTiming();
        CVXBinaryObject* pdf = report.ExportDirectToBinaryObject(vxetPDF);
        state.PauseTiming();
        if (!pdf) {
            state.SkipWithError("the export failed");
            return;
        }
        bytes = static_cast<double>(pdf->DataSize());
        const std::string text(reinterpret_cast<const char*>(pdf->DataBuf()),
                               static_cast<size_t>(pdf->DataSize()));
        pages = 0;
        for (size_t p = text.find("/Type /Page"); p != std::string::npos;
             p = text.find("/Type /Page", p + 1))
            if (text.compare(p, 12, "/Type /Pages") != 0) ++pages;
        state.ResumeTiming();
    }
    state.counters["pdf_bytes"] = bytes;
    state.counters["pages"] = pages;
    state.counters["symbols"] = 2.0 * rows;
}
BENCHMARK(BM_BarcodeListExport)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// 100,000 records: a pen and a brush, then 24,998 rounds of a line, a rectangle, a polygon and
// an ellipse, with the brush changed every 100 rounds.
std::vector<uint8_t> BusyMetafile() {
    vxtest::WmfWriter w;
    w.SetWindowOrg(0, 0).SetWindowExt(1000, 1000);
    w.CreatePen(0, 1, 0x000080).SelectObject(0).CreateBrush(0, 0x00C0FF).SelectObject(1);
    for (int i = 0; w.RecordCount() < 100000; ++i) {
        const int x = (i * 37) % 900, y = (i * 53) % 900;
        w.MoveTo(x, y).LineTo(x + 50, y + 30);
        w.Rectangle(x, y, x + 40, y + 20);
        w.Polygon({{x, y}, {x + 30, y}, {x + 15, y + 25}});
        w.Ellipse(x, y, x + 20, y + 20);
        if (i % 100 == 99) w.SelectObject(1);
    }
    return w.Finish(true, 0, 0, 1000, 1000, 1440);
}

void BM_WmfOnPdf(benchmark::State& state) {
    benchmodule::StartModule(InstallExportEntryPoints);
    const std::vector<uint8_t> bytes = BusyMetafile();
    CvxPicture picture;
    picture.LoadFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
    const auto* wmf = dynamic_cast<const CvxWmfImage*>(picture.GetImage());
    if (!wmf) {
        state.SkipWithError("the metafile did not decode");
        return;
    }
    marvane::FontCache pool;
    for (auto _ : state) {
        marvane::CmvBinDataPackage out;
        CvxPDFGraphics g(&pool, &out);
        g.OpenDocument();
        g.BeginPage(kA4Width, kA4Height);
        g.DrawImage(picture, RECT{0, 0, 600 * 256, 600 * 256}, 0, 0);
        g.EndPage();
        g.CloseDocument();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(wmf->recordCount()));
}
BENCHMARK(BM_WmfOnPdf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
