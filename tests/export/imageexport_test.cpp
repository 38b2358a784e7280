// The image pass end to end: reports whose pages the page engine generates (a small generator
// draws a red box and a line of text on each page, or real templates) exported through the
// report's entry points as BMP, PNG, JPEG and TIFF, judged by Pillow, identify and poppler's
// rendering of the PDF export of the same report: sizes and resolutions, where things land, the
// page box, the background picture, all pages in one image, files per page, kept pages, refused
// settings and four reports exported at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "core/lang.h"
#include "core/package.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/report.h"
#include "engine/model/report/reportexport.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "export/exportservice.h"
#include "export/imageexport.h"
#include "model/modeltest.h"
#include "pdf/pdf_font_util.h"
#include "pdf/pdf_image_util.h"
#include "pdf/pdf_test_util.h"
#include "render/graphics/image.h"
#include "support/imagejudge.h"

using namespace vexil;

namespace {

class ImageModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        pdftest::EnsureTextEngine();
        InstallPictureDecoder();
        InitMetafilePlayback();
        InitPageEngine();
        InstallExportEntryPoints();
        // The image type's message is a language text.
        marvane::InitLanguageTexts(marvane::LanguageFlavour::Server);
    }
};
[[maybe_unused]] ::testing::Environment* const g_imageModule =
    ::testing::AddGlobalTestEnvironment(new ImageModuleEnvironment);

constexpr int32_t kUnit = 256;  // length units a pixel

// What the generator puts on each page: a red box 200 x 30 pixels at (100, 10) of the first
// band and the line "Page n" below it.
struct BoxPagesSpec {
    int pages = 1;
    RECT* firstBand = nullptr;  // where the first page's band lies (page units)
    std::function<void(int)> onPage;  // at the start of each page of the output pass
    std::atomic<int>* runs = nullptr;  // counts the generator's runs
};

class BoxPagesReport : public CpgReport {
public:
    BoxPagesReport(CvxPageEngineImpl& e, CVXReport& r, BoxPagesSpec spec)
        : CpgReport(e, r), spec_(spec) {
        if (spec_.runs) ++*spec_.runs;
    }
    void Generate() override {
        CvxPageEngineImpl& e = engine();
        marvane::CmvFontData data;
        data.faceName = u"DejaVu Sans";
        data.size = 12;
        marvane::CmvFont* font = report().GetFontPool().GetFont(data);
        for (int p = 1; p <= spec_.pages; ++p) {
            e.StartNewPage();
            e.PlaceBand(80 * kUnit, false);
            CvxMetaPageGraphics* g = e.GetRecorder();
            if (!g) continue;
            if (p == 1 && spec_.firstBand) *spec_.firstBand = e.GetBandRect();
            if (spec_.onPage) spec_.onPage(p);
            g->FillRect(RECT{100 * kUnit, 10 * kUnit, 300 * kUnit, 40 * kUnit}, 0x0000FF);
            g->state().font = font;
            g->state().textColor = 0;
            const std::u16string line = u"Page " + marvane::Utf8ToUtf16(std::to_string(p));
            g->DrawTextAt(line.data(), static_cast<int>(line.size()), 0, 70 * kUnit);
        }
    }

private:
    BoxPagesSpec spec_;
};

// Sets the image options inside ExportBegin.
class ImageOptionsHandler : public IvxReportHost {
public:
    std::function<void(CVXE2IMGOption&)> adjust;
    void OnExportBegin(CVXReport*, CVXExportOption* o) override {
        if (adjust && o && o->GetAsE2IMGOption()) adjust(*o->GetAsE2IMGOption());
    }
};

// A report whose engine generates BoxPagesReport (or a template's pages when loaded).
struct ImageJob {
    explicit ImageJob(BoxPagesSpec spec = {}) {
        report.SetHostLink(&handler);
        engine = dynamic_cast<CvxPageEngineImpl*>(&report.GetPageEngine());
        engine->SetGeneratorFactory([spec](CvxPageEngineImpl& e, CVXReport& r) {
            return std::make_unique<BoxPagesReport>(e, r, spec);
        });
    }
    // The blocks of ExportDirectToBinaryObject (none after a failure).
    std::vector<std::string> Export(int kind = 7) {
        std::vector<std::string> blocks;
        if (CVXBinaryObject* result = report.ExportDirectToBinaryObject(kind))
            for (int32_t i = 0; i < result->ItemCount(); ++i)
                blocks.emplace_back(reinterpret_cast<const char*>(result->GetItemBuf(i)),
                                    static_cast<size_t>(result->GetItemSize(i)));
        return blocks;
    }
    ImageOptionsHandler handler;
    CVXReport report;
    CvxPageEngineImpl* engine = nullptr;
};

class ImageExport : public modeltest::ModelTest {
protected:
    // Other tests of this program install services of their own.
    void SetUp() override {
        ModelTest::SetUp();
        InstallExportEntryPoints();
    }
    std::string Shown() {
        std::string all;
        for (const auto& s : recording.ui.shown) all += marvane::Utf16ToUtf8(s.text) + "\n";
        return all;
    }
    pdftest::TempDir dir;
};

// The pixel of an image of `imageWidth` pixels where a page point of (x, y) pixels lands: the
// page is scaled into the image less its last column and row.
std::pair<int, int> Scaled(double x, double y, int imageWidth, int imageHeight, double pageWidth,
                           double pageHeight) {
    return {static_cast<int>(x * (imageWidth - 1) / pageWidth),
            static_cast<int>(y * (imageHeight - 1) / pageHeight)};
}

bool IsRed(const vxtest::RgbPixel& p) {
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
}
bool IsWhite(const vxtest::RgbPixel& p) {
    return p[0] > 245 && p[1] > 245 && p[2] > 245;
}

}  // namespace

// An A4 page in each image type and at two resolutions: the image's format, size and resolution;
// export kinds outside 1..6 are image exports with the image defaults (TIFF at 96 DPI); an image
// type without a format and resolutions no image can have are refused with a clear message and
// nothing.
TEST_F(ImageExport, TypesSizesAndResolutions) {
    struct Case {
        int kind;
        int imageType;  // -1: the default (TIFF)
        int dpi;        // -1: the default (96)
        const char* format;  // Pillow's name; null when refused
        int width, height;
        const char* message;  // what the refusal says
    } cases[] = {
        {7, 1, 96, "BMP", 794, 1123, nullptr},
        {7, 2, 96, "PNG", 794, 1123, nullptr},
        {7, 3, 200, "JPEG", 1654, 2339, nullptr},
        {7, 5, 200, "TIFF", 1654, 2339, nullptr},
        {0, -1, -1, "TIFF", 794, 1123, nullptr},
        {8, -1, -1, "TIFF", 794, 1123, nullptr},
        {7, 4, 96, nullptr, 0, 0, "无效的图像类型"},
        {7, 2, 0, nullptr, 0, 0, "at least 1 DPI; it is 0 DPI"},
        {7, 2, 5000, nullptr, 0, 0,
         "Page 1 at 5000 DPI would be an image of 41339 x 58465 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + ": " + std::to_string(c.imageType) + " at " +
                     std::to_string(c.dpi));
        recording.ui.shown.clear();
        CVXReport report;  // an empty A4 page
        ImageOptionsHandler handler;
        handler.adjust = [&](CVXE2IMGOption& o) {
            if (c.imageType >= 0) o.ImageType = c.imageType;
            if (c.dpi >= 0) o.DPI = c.dpi;
        };
        report.SetHostLink(&handler);
        CVXBinaryObject* result = report.ExportDirectToBinaryObject(c.kind);
        if (!c.format) {
            EXPECT_EQ(result, nullptr);
            EXPECT_NE(Shown().find(c.message), std::string::npos) << Shown();
            EXPECT_NE(Shown().find("ExportToImage"), std::string::npos) << Shown();
            continue;
        }
        ASSERT_NE(result, nullptr) << Shown();
        EXPECT_EQ(result->ItemCount(), 1);
        const std::string file = dir.Write(
            "page", std::string(reinterpret_cast<const char*>(result->DataBuf()),
                                static_cast<size_t>(result->DataSize())));
        const vxtest::ImageFacts facts = vxtest::ReadImageFacts(file);
        EXPECT_EQ(facts.format, c.format);
        ASSERT_EQ(facts.frames.size(), 1u);
        EXPECT_EQ(facts.frames[0].width, c.width);
        EXPECT_EQ(facts.frames[0].height, c.height);
        EXPECT_EQ(facts.frames[0].mode, "RGB");
        const int dpi = c.dpi >= 0 ? c.dpi : 96;
        EXPECT_NEAR(facts.frames[0].dpiX, dpi, 0.05);  // pixels per metre are whole numbers
        EXPECT_NEAR(facts.frames[0].dpiY, dpi, 0.05);
        EXPECT_EQ(Shown(), "");
    }
}

// The red box lands where the page puts it at 96 and 200 DPI.
TEST_F(ImageExport, ThingsLandAtTheirScaledPlaces) {
    RECT band{};
    BoxPagesSpec spec;
    spec.firstBand = &band;
    ImageJob job(spec);
    for (int dpi : {96, 200}) {
        SCOPED_TRACE(dpi);
        job.handler.adjust = [dpi](CVXE2IMGOption& o) {
            o.ImageType = 2;
            o.DPI = dpi;
        };
        const std::vector<std::string> pages = job.Export();
        ASSERT_EQ(pages.size(), 1u) << Shown();
        const std::string file = dir.Write("page.png", pages[0]);
        const vxtest::ImageFacts facts = vxtest::ReadImageFacts(file);
        ASSERT_EQ(facts.frames.size(), 1u);
        const int w = facts.frames[0].width, h = facts.frames[0].height;
        const double pageW = 21 / 2.54 * 96, pageH = 29.7 / 2.54 * 96;
        const double left = band.left / 256.0, top = band.top / 256.0;
        const std::vector<std::pair<int, int>> points = {
            Scaled(left + 105, top + 15, w, h, pageW, pageH),  // inside the box's corners
            Scaled(left + 295, top + 35, w, h, pageW, pageH),
            Scaled(left + 95, top + 25, w, h, pageW, pageH),  // just beside it
            Scaled(left + 305, top + 25, w, h, pageW, pageH),
            Scaled(left + 200, top + 5, w, h, pageW, pageH),  // just above and below
            Scaled(left + 200, top + 45, w, h, pageW, pageH)};
        const std::vector<vxtest::RgbPixel> seen = vxtest::ReadImagePixels(file, 0, points);
        ASSERT_EQ(seen.size(), points.size());
        EXPECT_TRUE(IsRed(seen[0]) && IsRed(seen[1]));
        for (size_t i = 2; i < seen.size(); ++i) EXPECT_TRUE(IsWhite(seen[i])) << i;
    }
}

// The sample report's first page at 96 DPI against poppler's rendering of its PDF export: they
// differ by anti-aliasing only (thin lines and glyph edges a pixel apart, which a blur of two
// pixels evens out), far less than the page differs from a blank page or from poppler's page
// moved by 3 pixels.
TEST_F(ImageExport, ThePageIsWhatPopplerRendersOfThePdfExport) {
    const std::string samples = std::string(VX_SOURCE_DIR) + "/samples/";
    const std::u16string data =
        marvane::Utf8ToUtf16(pdftest::ReadFileBytes(samples + "orders.xml"));
    CVXReport report;
    ImageOptionsHandler handler;
    handler.adjust = [](CVXE2IMGOption& o) {
        o.ImageType = 2;
        o.DrawPageBox = false;
    };
    report.SetHostLink(&handler);
    ASSERT_TRUE(report.LoadFromFile(marvane::Utf8ToUtf16(samples + "orders.vxf").c_str()));
    // Data loaded by the program serves one export.
    auto exported = [&](int kind) {
        EXPECT_TRUE(report.LoadDataFromXML(data.c_str()));
        CVXBinaryObject* result = report.ExportDirectToBinaryObject(kind);
        EXPECT_NE(result, nullptr) << Shown();
        return result ? std::string(reinterpret_cast<const char*>(result->GetItemBuf(0)),
                                    static_cast<size_t>(result->GetItemSize(0)))
                      : std::string();
    };
    const std::string page1 = dir.Write("orders.png", exported(7));
    const std::string pdfFile = dir.Write("orders.pdf", exported(5));
    pdftest::RunTool({"pdftoppm", "-r", "96", "-png", "-f", "1", "-l", "1", "-singlefile",
                      pdfFile, dir.path() + "/poppler"});
    const std::string rendered = dir.path() + "/poppler.png";
    pdftest::RunTool({"/usr/bin/convert", rendered, "-roll", "+3+0", dir.path() + "/moved.png"});
    // A blank page of the same paper.
    CVXReport empty;
    empty.SetHostLink(&handler);
    CVXBinaryObject* blank = empty.ExportDirectToBinaryObject(7);
    ASSERT_NE(blank, nullptr) << Shown();
    const std::string blankFile = dir.Write(
        "blank.png", std::string(reinterpret_cast<const char*>(blank->DataBuf()),
                                 static_cast<size_t>(blank->DataSize())));
    const double difference = vxtest::MeanImageDifference(page1, rendered, 2);
    const double ink = vxtest::MeanImageDifference(page1, blankFile, 2);
    const double moved = vxtest::MeanImageDifference(page1, dir.path() + "/moved.png", 2);
    std::printf("mean difference from poppler %.3f, from a blank page %.3f, moved %.3f\n",
                difference, ink, moved);
    EXPECT_GE(difference, 0) << "the sizes differ";
    EXPECT_LT(difference, 5.0);
    EXPECT_LT(difference * 4, ink);
    EXPECT_LT(difference * 1.5, moved);
}

// The page box: an outline one pixel inside the last column and row, none without DrawPageBox;
// the report's background picture fills the page behind its content.
TEST_F(ImageExport, PageBoxAndBackground) {
    struct Case {
        const char* why;
        bool box;
        bool background;
        std::vector<std::pair<int, int>> points;
        std::vector<vxtest::RgbPixel> colours;
    } cases[] = {
        {"box", true, false,
         {{0, 500}, {1, 500}, {792, 500}, {793, 500}, {400, 0}, {400, 1121}, {400, 1122}},
         {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0},
          {255, 255, 255}}},
        {"no box", false, false, {{0, 500}, {792, 500}, {400, 1121}},
         {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}}},
        {"background", false, true, {{30, 30}, {400, 500}, {760, 1090}},
         {{192, 192, 192}, {192, 192, 192}, {192, 192, 192}}},
    };
    pdftest::PngSpec grey;
    grey.width = grey.height = 40;
    grey.rows = std::vector<uint8_t>(40 * 40 * 3, 0xC0);
    const std::string picture = pdftest::MakePng(grey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CVXReport report;  // an empty A4 page
        if (c.background) {
            report.LoadBackImageFromMemory(picture.data(), static_cast<int32_t>(picture.size()));
            report.BackImagePrint = true;
        }
        ImageOptionsHandler handler;
        handler.adjust = [&](CVXE2IMGOption& o) {
            o.ImageType = 1;
            o.DrawPageBox = c.box;
        };
        report.SetHostLink(&handler);
        CVXBinaryObject* result = report.ExportDirectToBinaryObject(7);
        ASSERT_NE(result, nullptr) << Shown();
        const std::string file = dir.Write(
            "page.bmp", std::string(reinterpret_cast<const char*>(result->DataBuf()),
                                    static_cast<size_t>(result->DataSize())));
        EXPECT_EQ(vxtest::ReadImagePixels(file, 0, c.points), c.colours);
    }
}

// All pages in one image: a portrait page, the landscape pages of a solo subreport, a portrait
// page again. The image is as wide as the widest page and as tall as the pages and the gaps; a
// gap is grey as wide as the page above it, white beyond; a narrower page has white beside it.
// A negative gap counts as none; an image beyond its format or beyond any sensible size is
// refused with nothing attached.
TEST_F(ImageExport, AllPagesInOneImage) {
    const std::filesystem::path folder = dir.path();
    std::ofstream(folder / "child.vxf")
        << R"({"Version":"7.0.0.0","Printer":{"Oriention":"Landscape"},"ReportHeader":[{"Height":1,
        "Control":[{"Type":"StaticBox","Name":"C","Width":4,"Height":1,"Text":"Child"}]}]})";
    std::ofstream(folder / "main.vxf")
        << R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},"ReportHeader":[
        {"Height":1,"Control":[{"Type":"StaticBox","Name":"B","Width":4,"Height":1,"Text":"Before"}]},
        {"Height":1,"Control":[{"Type":"SubReport","Name":"S","Width":12,"Height":1,
        "ParentPageSettings":false,"ReportFile":"child.vxf"}]},
        {"Height":1,"Control":[{"Type":"StaticBox","Name":"A","Width":4,"Height":1,"Text":"After"}]}]})";
    CVXReport report;
    ASSERT_TRUE(report.LoadFromFile(marvane::Utf8ToUtf16((folder / "main.vxf").string()).c_str()));
    int gap = 10;
    ImageOptionsHandler handler;
    handler.adjust = [&](CVXE2IMGOption& o) {
        o.ImageType = 2;
        o.AllInOne = true;
        o.VertGap = gap;
    };
    report.SetHostLink(&handler);
    CVXBinaryObject* result = report.ExportDirectToBinaryObject(7);
    ASSERT_NE(result, nullptr) << Shown();
    EXPECT_EQ(result->ItemCount(), 1);
    auto* engine = dynamic_cast<CvxPageEngineImpl*>(&report.GetPageEngine());
    EXPECT_EQ(engine->GetPageMetafile(), nullptr) << "the pages made for the export are released";
    std::string file = dir.Write("all.png", std::string(reinterpret_cast<const char*>(
                                                            result->DataBuf()),
                                                        static_cast<size_t>(result->DataSize())));
    vxtest::ImageFacts facts = vxtest::ReadImageFacts(file);
    ASSERT_EQ(facts.frames.size(), 1u);
    EXPECT_EQ(facts.frames[0].width, 1123);
    ASSERT_EQ(facts.frames[0].height, 1123 + 10 + 794 + 10 + 1123);
    const int gap2 = 1123 + 10 + 794;  // the gap below the landscape page
    const std::vector<std::pair<int, int>> points = {
        {400, 1125}, {793, 1132}, {794, 1125}, {1100, 1130},  // below the portrait page
        {5, gap2 + 2}, {1121, gap2 + 9},                      // below the landscape page
        {1000, 500}, {1000, gap2 + 500},                      // beside the portrait pages
        {400, 1133}, {1121, 1500}};                           // the landscape page's box
    const vxtest::RgbPixel grey{128, 128, 128}, white{255, 255, 255}, black{0, 0, 0};
    const std::vector<vxtest::RgbPixel> expected = {grey,  grey,  white, white, grey,
                                                    grey,  white, white, black, black};
    EXPECT_EQ(vxtest::ReadImagePixels(file, 0, points), expected);

    // No gap, for a negative one too.
    gap = -5;
    result = report.ExportDirectToBinaryObject(7);
    ASSERT_NE(result, nullptr) << Shown();
    file = dir.Write("nogap.png", std::string(reinterpret_cast<const char*>(result->DataBuf()),
                                              static_cast<size_t>(result->DataSize())));
    facts = vxtest::ReadImageFacts(file);
    ASSERT_EQ(facts.frames.size(), 1u);
    EXPECT_EQ(facts.frames[0].height, 1123 + 794 + 1123);

    // Refused: a JPEG taller than 65500 rows (60 pages), a gap that no image can hold.
    struct Refusal {
        int imageType, pages, gap;
        const char* message;
    } refusals[] = {
        {3, 60, 0,
         "The all-in-one image of 60 pages at 96 DPI would be 794 x 67380 pixels: A JPEG image "
         "holds at most 65500 pixels a side"},
        {2, 2, 2000000000, "An all-in-one image holds at most 2147483648 pixels"},
        {1, 2, 1000000, "would take 2389354518 bytes"},  // a BMP beyond 2 GB
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        recording.ui.shown.clear();
        BoxPagesSpec spec;
        spec.pages = r.pages;
        ImageJob job(spec);
        job.handler.adjust = [&](CVXE2IMGOption& o) {
            o.ImageType = r.imageType;
            o.AllInOne = true;
            o.VertGap = r.gap;
        };
        EXPECT_TRUE(job.Export().empty());
        EXPECT_EQ(job.report.GetExportResult(), nullptr);
        EXPECT_NE(Shown().find(r.message), std::string::npos) << Shown();
        EXPECT_EQ(job.engine->GetPageMetafile(), nullptr);
    }
}

// A TIFF export is one file with one image per page, each at the resolution, LZW-compressed.
TEST_F(ImageExport, TiffHoldsEveryPage) {
    BoxPagesSpec spec;
    spec.pages = 3;
    ImageJob job(spec);
    job.handler.adjust = [](CVXE2IMGOption& o) { o.DPI = 150; };  // TIFF is the default type
    const std::vector<std::string> blocks = job.Export();
    ASSERT_EQ(blocks.size(), 1u) << Shown();
    const std::string file = dir.Write("pages.tif", blocks[0]);
    const vxtest::ImageFacts facts = vxtest::ReadImageFacts(file);
    EXPECT_EQ(facts.format, "TIFF");
    ASSERT_EQ(facts.frames.size(), 3u);
    for (const vxtest::ImageFrame& f : facts.frames) {
        EXPECT_EQ(f.width, 1240);
        EXPECT_EQ(f.height, 1754);
        EXPECT_NEAR(f.dpiX, 150, 0.01);
        EXPECT_EQ(f.compression, "tiff_lzw");
    }
    const std::vector<std::string> frames = vxtest::IdentifyFrames(file);
    EXPECT_EQ(frames, std::vector<std::string>(3, "TIFF 1240x1754 150 150"));
}

// One file per page: a.png, a_1.png, a_2.png from ExportDirect; three items, each a PNG, from
// the binary export.
TEST_F(ImageExport, OneFilePerPage) {
    BoxPagesSpec spec;
    spec.pages = 3;
    ImageJob job(spec);
    job.handler.adjust = [](CVXE2IMGOption& o) { o.ImageType = 2; };
    const std::string a = dir.path() + "/a.png";
    ASSERT_TRUE(job.report.ExportDirect(7, marvane::Utf8ToUtf16(a).c_str(), false, false))
        << Shown();
    for (const char* name : {"a.png", "a_1.png", "a_2.png"}) {
        const vxtest::ImageFacts facts = vxtest::ReadImageFacts(dir.path() + "/" + name);
        EXPECT_EQ(facts.format, "PNG") << name;
        EXPECT_EQ(facts.frames.size(), 1u) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/a_3.png"));
    const std::vector<std::string> blocks = job.Export();
    ASSERT_EQ(blocks.size(), 3u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::string file = dir.Write("item.png", blocks[i]);
        EXPECT_EQ(vxtest::ReadImageFacts(file).format, "PNG") << i;
        // The same bytes as the file of the page.
        EXPECT_EQ(blocks[i], pdftest::ReadFileBytes(dir.path() + (i ? "/a_" + std::to_string(i)
                                                                       : std::string("/a")) +
                                                    ".png"))
            << i;
    }
}

// Pages a preview generated first are played as they are and stay; pages the pass generated
// are released after it, also after a run that failed (which reported itself, and nothing else).
TEST_F(ImageExport, KeptPagesStayAndGeneratedPagesGo) {
    std::atomic<int> runs{0};
    BoxPagesSpec spec;
    spec.pages = 2;
    spec.runs = &runs;
    for (bool allInOne : {false, true}) {
        SCOPED_TRACE(allInOne ? "all in one" : "one per page");
        runs = 0;
        ImageJob job(spec);
        job.handler.adjust = [&](CVXE2IMGOption& o) {
            o.ImageType = 2;
            o.AllInOne = allInOne;
        };
        ASSERT_TRUE(job.engine->GeneratePagesDefault(3, false));
        EXPECT_EQ(job.Export().size(), allInOne ? 1u : 2u) << Shown();
        EXPECT_EQ(runs.load(), 1) << "no second run";
        EXPECT_EQ(job.engine->GetPageCount(), 2);
        job.engine->ReleasePageMetafile();
        EXPECT_EQ(job.Export().size(), allInOne ? 1u : 2u) << Shown();
        EXPECT_EQ(runs.load(), 2);
        EXPECT_EQ(job.engine->GetPageMetafile(), nullptr);
    }
    recording.ui.shown.clear();
    spec.pages = 3;
    BoxPagesSpec aborting = spec;
    CVXReport* toAbort = nullptr;
    aborting.onPage = [&](int page) {
        if (page == 2) toAbort->Abort();
    };
    ImageJob job(aborting);
    toAbort = &job.report;
    EXPECT_TRUE(job.Export().empty());
    EXPECT_EQ(job.report.GetExportResult(), nullptr);
    EXPECT_EQ(job.engine->GetPageMetafile(), nullptr);
    EXPECT_EQ(Shown().find("ExportToImage"), std::string::npos) << Shown();
    EXPECT_NE(Shown().find("aborted"), std::string::npos) << Shown();
}

// Four reports exported to PNG at once give the bytes each gives alone.
TEST(ImageExportThreads, FourReportsExportedAtOnceGiveTheBytesOfOneByOne) {
    modeltest::InitTables();
    InstallExportEntryPoints();
    const int pages[] = {3, 5, 2, 4};
    auto exportOne = [](int n) {
        BoxPagesSpec spec;
        spec.pages = n;
        ImageJob job(spec);
        job.handler.adjust = [](CVXE2IMGOption& o) { o.ImageType = 2; };
        return job.Export();
    };
    std::vector<std::vector<std::string>> alone, together(4);
    for (int n : pages) alone.push_back(exportOne(n));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { together[i] = exportOne(pages[i]); });
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(alone[i].size(), static_cast<size_t>(pages[i])) << i;
        EXPECT_TRUE(alone[i] == together[i]) << "report " << i << " differs";
    }
}
