// The PDF pass end to end: reports whose pages the page engine generates (a small generator
// writes lines of text, a filled box, bookmarks and links) exported through the report's entry
// points and judged by qpdf and poppler; kept pages, the second attempt in Identity-H, the font
// scan, security, failed runs, memory that stays flat in the page count, four reports
// exported at once and four exports of one chart report at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "core/fonts.h"
#include "core/package.h"
#include "core/version.h"
#include "engine/model/controls/cell.h"
#include "engine/model/grid/columns.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/report.h"
#include "engine/model/report/reportexport.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "export/exportservice.h"
#include "export/pdfexport.h"
#include "model/modeltest.h"
#include "pdf/pdf_font_util.h"
#include "pdf/pdf_image_util.h"
#include "pdf/pdf_test_util.h"
#include "render/graphics/image.h"

extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

using namespace vexil;
using namespace pdftest;

namespace {

// The module start-up this executable needs: the page engine, the player, the export service
// and the text engine, before any report exists.
class ModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        EnsureTextEngine();
        InstallPictureDecoder();
        InitMetafilePlayback();
        InitPageEngine();
        InstallExportEntryPoints();
    }
};
[[maybe_unused]] ::testing::Environment* const g_module =
    ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

constexpr int32_t P = 256;

size_t HeapInUse() {
    return __sanitizer_get_current_allocated_bytes ? __sanitizer_get_current_allocated_bytes() : 0;
}

// What the generator puts on every page.
struct ListSpec {
    int pages = 1;
    int rows = 3;
    std::string prefix = "Row";
    // Text in a second font on every page (none when empty).
    std::u16string extra;
    const char16_t* extraFace = u"DejaVu Serif";
    bool bookmarks = false;
    bool links = false;
    // Called at the start of every page of the output pass with the page number.
    std::function<void(int)> onPage;
};

// A report generator writing `pages` pages, each with a red box and one text line per row
// ("Row p.r"); with bookmarks one entry per page, with links one link per page to page 1.
class ListReport : public CpgReport {
public:
    ListReport(CvxPageEngineImpl& e, CVXReport& r, const ListSpec& spec, std::atomic<int>* runs)
        : CpgReport(e, r), spec_(spec) {
        if (runs) ++*runs;
    }
    void Generate() override {
        CvxPageEngineImpl& e = engine();
        marvane::FontCache& pool = report().GetFontPool();
        marvane::CmvFontData sansData;
        sansData.faceName = u"DejaVu Sans";
        sansData.size = 10;
        marvane::CmvFont* sans = pool.GetFont(sansData);
        marvane::CmvFontData extraData = sansData;
        extraData.faceName = spec_.extraFace;
        marvane::CmvFont* extra = pool.GetFont(extraData);
        for (int p = 1; p <= spec_.pages; ++p) {
            e.StartNewPage();
            e.PlaceBand(40 * P + spec_.rows * 16 * P, false);
            CvxMetaPageGraphics* g = e.GetRecorder();
            if (!g) continue;
            if (spec_.onPage) spec_.onPage(p);
            g->FillRect(RECT{0, 0, 200 * P, 20 * P}, 0x0000FF);
            g->state().font = sans;
            g->state().textColor = 0;
            for (int r = 1; r <= spec_.rows; ++r) {
                const std::u16string line = marvane::Utf8ToUtf16(
                    spec_.prefix + " " + std::to_string(p) + "." + std::to_string(r));
                g->DrawTextAt(line.data(), static_cast<int>(line.size()), 0, (24 + 16 * r) * P);
            }
            if (!spec_.extra.empty()) {
                g->state().font = extra;
                g->DrawTextAt(spec_.extra.data(), static_cast<int>(spec_.extra.size()), 300 * P,
                              40 * P);
            }
            PageMetafile* m = e.GetRecordingMetafile();
            if (spec_.bookmarks) {
                const std::u16string text = u"Page " + marvane::Utf8ToUtf16(std::to_string(p));
                m->AddBookmark(1, p, 100 * P, 0, text.data(), static_cast<int32_t>(text.size()));
            }
            if (spec_.links) m->AddLink(1, 0, p, RECT{0, 0, 200 * P, 20 * P});
        }
    }

private:
    ListSpec spec_;
};

// Lets a test change the PDF options inside ExportBegin.
class BeginHandler : public IvxReportHost {
public:
    std::function<void(CVXE2PDFOption&)> adjust;
    void OnExportBegin(CVXReport*, CVXExportOption* o) override {
        if (adjust && o && o->GetAsE2PDFOption()) adjust(*o->GetAsE2PDFOption());
    }
};

// A report whose engine generates with ListReport.
struct ListExport {
    explicit ListExport(ListSpec s) : spec(std::move(s)) {
        report.SetHostLink(&handler);
        engine = dynamic_cast<CvxPageEngineImpl*>(&report.GetPageEngine());
        if (!engine) return;
        engine->SetGeneratorFactory([this](CvxPageEngineImpl& e, CVXReport& r) {
            return std::make_unique<ListReport>(e, r, spec, &runs);
        });
    }
    // The PDF bytes of ExportDirectToBinaryObject (empty after a failure).
    std::string Export() {
        CVXBinaryObject* result = report.ExportDirectToBinaryObject(5);
        if (!result) return {};
        return std::string(reinterpret_cast<const char*>(result->DataBuf()),
                           static_cast<size_t>(result->DataSize()));
    }
    ListSpec spec;
    BeginHandler handler;
    CVXReport report;
    CvxPageEngineImpl* engine = nullptr;
    std::atomic<int> runs{0};  // generator runs
};

std::string Tool(const std::vector<std::string>& argv) {
    return RunTool(argv).output;
}

// The line of pdffonts' table that names the face.
std::string FontLine(const std::string& pdffonts, const std::string& face) {
    size_t at = pdffonts.find(face);
    if (at == std::string::npos) return "<missing>";
    const size_t start = pdffonts.rfind('\n', at) + 1;
    return pdffonts.substr(start, pdffonts.find('\n', at) - start);
}

class PdfExport : public modeltest::ModelTest {
protected:
    // Other tests of this program install services of their own.
    void SetUp() override {
        ModelTest::SetUp();
        InstallExportEntryPoints();
    }
    // Messages the recording UI was shown, joined.
    std::string Shown() {
        std::string all;
        for (const auto& s : recording.ui.shown) all += marvane::Utf16ToUtf8(s.text) + "\n";
        return all;
    }
    TempDir dir;
};

}  // namespace

TEST_F(PdfExport, AnEmptyReportGivesOneA4PageWithTheDocumentTexts) {
    CVXReport report;
    report.Title = u"Orders";
    CVXBinaryObject* result = report.ExportDirectToBinaryObject(5);
    ASSERT_NE(result, nullptr) << Shown();
    const std::string file =
        dir.Write("empty.pdf", std::string(reinterpret_cast<const char*>(result->DataBuf()),
                                           static_cast<size_t>(result->DataSize())));
    EXPECT_EQ(QpdfCheck(file), "");
    const std::string info = Tool({"pdfinfo", file});
    EXPECT_EQ(InfoField(info, "Pages"), "1");
    EXPECT_EQ(InfoField(info, "Page size"), "595.276 x 841.89 pts (A4)");
    EXPECT_EQ(InfoField(info, "Title"), "Orders");
    EXPECT_EQ(InfoField(info, "Producer"),
              "Vexil" + marvane::Utf16ToUtf8(marvane::GetFileVersionText()));
    // The pages made for the export went with it.
    auto* engine = dynamic_cast<CvxPageEngineImpl*>(&report.GetPageEngine());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->GetPageMetafile(), nullptr);
    EXPECT_EQ(Shown(), "");
}

TEST_F(PdfExport, GeneratedPagesCarryTextFillsFontsOutlineAndLinks) {
    ListSpec spec;
    spec.pages = 3;
    spec.bookmarks = spec.links = true;
    ListExport job(spec);
    ASSERT_NE(job.engine, nullptr);
    job.report.Title = u"Ledger";
    // A background picture behind every page.
    PngSpec png;
    png.width = png.height = 2;
    png.rows = std::vector<uint8_t>(12, 0xC0);
    const std::string background = MakePng(png);
    job.report.LoadBackImageFromMemory(background.data(), static_cast<int32_t>(background.size()));
    job.report.BackImagePrint = true;
    job.handler.adjust = [](CVXE2PDFOption& o) { o.Compressed = false; };
    const std::string pdf = job.Export();
    ASSERT_FALSE(pdf.empty()) << Shown();
    const std::string file = dir.Write("list.pdf", pdf);
    EXPECT_EQ(QpdfCheck(file), "");
    EXPECT_EQ(InfoField(Tool({"pdfinfo", file}), "Pages"), "3");
    const std::string text = Tool({"pdftotext", "-layout", file, "-"});
    for (const char* row : {"Row 1.1", "Row 2.3", "Row 3.2"})
        EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
    // Every font is embedded (the default of the options).
    const std::string fonts = Tool({"pdffonts", file});
    EXPECT_NE(FontLine(fonts, "DejaVuSans").find(" yes yes "), std::string::npos) << fonts;
    // The red box as an "r g b rg" fill.
    EXPECT_NE(pdf.find("1 0 0 rg"), std::string::npos);
    // The title is the outline's root; one entry per page; one link per page.
    const std::string outline = Tool({"qpdf", "--json=2", "--json-key=outlines", file});
    for (const char* title : {"\"Ledger\"", "\"Page 1\"", "\"Page 3\""})
        EXPECT_NE(outline.find(title), std::string::npos) << title << "\n" << outline;
    EXPECT_EQ(Count(pdf, "/Subtype /Link"), 3u);
    // The background: one image object, drawn on each of the three pages.
    const std::string images = Tool({"pdfimages", "-list", file});
    EXPECT_EQ(Count(images, " rgb "), 3u) << images;
    EXPECT_EQ(Count(pdf, "/Subtype /Image"), 1u);
    EXPECT_EQ(job.runs.load(), 1);
    EXPECT_EQ(job.engine->GetPageMetafile(), nullptr);
}

// Pages generated before the export (a preview) are played as they are and stay.
TEST_F(PdfExport, KeptPagesArePlayedAndKept) {
    ListSpec spec;
    spec.pages = 2;
    ListExport job(spec);
    ASSERT_TRUE(job.engine->GeneratePagesDefault(3, false));
    ASSERT_EQ(job.engine->GetPageCount(), 2);
    const std::string pdf = job.Export();
    ASSERT_FALSE(pdf.empty()) << Shown();
    const std::string file = dir.Write("kept.pdf", pdf);
    EXPECT_EQ(InfoField(Tool({"pdfinfo", file}), "Pages"), "2");
    EXPECT_NE(Tool({"pdftotext", file, "-"}).find("Row 2.3"), std::string::npos);
    EXPECT_EQ(job.runs.load(), 1);  // no second run
    EXPECT_EQ(job.engine->GetPageCount(), 2);
}

// Cyrillic text in a font of charset 0 without embedding: its single-byte encoding cannot hold
// it. Without the scan the first attempt fails on it and the export is written again with every
// font in Identity-H; with the scan only that font is; with embedding neither is needed.
TEST_F(PdfExport, TextOutsideTheEncodingEndsInIdentityH) {
    struct Case {
        const char* why;
        bool embed, smart;
        int runs;  // page runs of the export
        bool latinFontIdentity;
        bool embedded;
    } cases[] = {
        {"retry in Identity-H", false, false, 2, true, false},
        {"scan, then one writing pass", false, true, 2, false, false},
        {"embedded fonts", true, true, 1, true, true},
    };
    for (const Case& c : cases) {
        recording.ui.shown.clear();
        ListSpec spec;
        spec.pages = 2;
        spec.extra = u"Привет мир";
        ListExport job(spec);
        job.handler.adjust = [&](CVXE2PDFOption& o) {
            o.FontEmbedding = c.embed;
            o.SmartEncode = c.smart;
        };
        const std::string pdf = job.Export();
        ASSERT_FALSE(pdf.empty()) << c.why << "\n" << Shown();
        EXPECT_EQ(Shown(), "") << c.why;
        EXPECT_EQ(job.runs.load(), c.runs) << c.why;
        const std::string file = dir.Write("cyrillic.pdf", pdf);
        EXPECT_EQ(QpdfCheck(file), "") << c.why;
        EXPECT_EQ(InfoField(Tool({"pdfinfo", file}), "Pages"), "2") << c.why;
        const std::string text = Tool({"pdftotext", file, "-"});
        EXPECT_NE(text.find("Привет мир"), std::string::npos) << c.why << "\n" << text;
        EXPECT_NE(text.find("Row 2.1"), std::string::npos) << c.why << "\n" << text;
        const std::string fonts = Tool({"pdffonts", file});
        const std::string serif = FontLine(fonts, "DejaVuSerif");
        const std::string sans = FontLine(fonts, "DejaVuSans");
        EXPECT_NE(serif.find("Identity-H"), std::string::npos) << c.why << "\n" << fonts;
        EXPECT_EQ(sans.find("Identity-H") != std::string::npos, c.latinFontIdentity)
            << c.why << "\n"
            << fonts;
        EXPECT_EQ(serif.find(" yes yes ") != std::string::npos, c.embedded) << c.why << fonts;
    }
}

TEST_F(PdfExport, PasswordsEncryptTheExportAndDenyPermissions) {
    ListExport job(ListSpec{});
    job.handler.adjust = [](CVXE2PDFOption& o) {
        o.OwnerPassword = u"owner";
        o.SetDocPermission(1, false);  // no printing
    };
    const std::string file = dir.Write("locked.pdf", job.Export());
    EXPECT_EQ(QpdfCheck(file), "");
    const std::string encrypted = InfoField(Tool({"pdfinfo", file}), "Encrypted");
    EXPECT_EQ(encrypted.rfind("yes", 0), 0u) << encrypted;
    EXPECT_NE(encrypted.find("print:no"), std::string::npos) << encrypted;
    EXPECT_NE(Tool({"pdftotext", file, "-"}).find("Row 1.1"), std::string::npos);
}

// A run that fails has reported itself: the export adds no report of its own, hands out nothing
// and keeps nothing.
TEST_F(PdfExport, AFailedRunFailsTheExportWithOneReport) {
    ListSpec spec;
    spec.pages = 3;
    ListExport job(spec);
    ASSERT_FALSE(job.Export().empty());
    job.spec.onPage = [&](int page) {
        if (page == 2) job.report.Abort();
    };
    EXPECT_TRUE(job.Export().empty());
    EXPECT_EQ(job.report.GetExportResult(), nullptr);
    EXPECT_EQ(job.engine->GetPageMetafile(), nullptr);
    const std::string shown = Shown();
    // The run's two reports (the abort, pages not generated) and nothing more.
    EXPECT_EQ(recording.ui.shown.size(), 2u) << shown;
    EXPECT_EQ(Count(shown, "aborted"), 1u) << shown;
    EXPECT_EQ(shown.find("ExportToPDF"), std::string::npos) << shown;

    // A report whose engine cannot generate pages says so.
    recording.ui.shown.clear();
    SetPageEngineFactory(nullptr);
    CVXReport plain;
    InitPageEngine();
    EXPECT_EQ(plain.ExportDirectToBinaryObject(5), nullptr);
    EXPECT_NE(Shown().find("Page generation is not available"), std::string::npos) << Shown();
}

// Heap held during an export beyond the file written so far, per page between page 200 and page
// 2,000: each page is written and released as it is finished, so what stays behind per page is
// its page dictionary, not its records or its content. Pages on their way through the writer's
// threads (waiting to be played or compressed) come and go, so each end is the lowest figure over
// a window of pages, not a single reading that may fall on a full queue.
TEST_F(PdfExport, HeapStaysFlatInThePageCount) {
    if (!__sanitizer_get_current_allocated_bytes) GTEST_SKIP() << "no heap counter";
    ListSpec spec;
    spec.pages = 2000;
    spec.rows = 12;
    size_t at200 = SIZE_MAX, at2000 = SIZE_MAX;
    int32_t held = 0;
    CvxPageEngineImpl* engine = nullptr;
    spec.onPage = [&](int page) {
        if (page >= 200 && page < 240) at200 = std::min(at200, HeapInUse());
        if (page > 1960) at2000 = std::min(at2000, HeapInUse());
        held = std::max(held, engine->GetRecordingMetafile()->GetPageCount());
    };
    ListExport job(spec);
    engine = job.engine;
    const std::string pdf = job.Export();
    ASSERT_FALSE(pdf.empty()) << Shown();
    EXPECT_EQ(InfoField(Tool({"pdfinfo", dir.Write("long.pdf", pdf)}), "Pages"), "2000");
    ASSERT_TRUE(at200 != SIZE_MAX && at2000 != SIZE_MAX);
    const double perPage = (static_cast<double>(at2000) - static_cast<double>(at200)) / 1760;
    const double filePerPage = static_cast<double>(pdf.size()) / 2000;
    std::printf("heap per page %.0f, of which file %.0f\n", perPage, filePerPage);
    EXPECT_LT(perPage - filePerPage, 2500) << "bytes held per page beyond the file";
    // No finished page waits in the engine.
    EXPECT_EQ(held, 0);
}

TEST(PdfExportThreads, FourReportsExportedAtOnce) {
    modeltest::InitTables();
    InstallExportEntryPoints();
    struct Job {
        std::string prefix;
        int pages;
        std::string pdf;
    };
    std::vector<Job> jobs{{"Alpha", 3, {}}, {"Bravo", 5, {}}, {"Charlie", 2, {}}, {"Delta", 4, {}}};
    std::vector<std::thread> threads;
    for (Job& j : jobs) {
        threads.emplace_back([&j] {
            ListSpec spec;
            spec.pages = j.pages;
            spec.prefix = j.prefix;
            ListExport job(spec);
            job.report.Title = marvane::Utf8ToUtf16(j.prefix);
            j.pdf = job.Export();
        });
    }
    for (std::thread& t : threads) t.join();
    TempDir dir;
    for (const Job& j : jobs) {
        ASSERT_FALSE(j.pdf.empty()) << j.prefix;
        const std::string file = dir.Write(j.prefix + ".pdf", j.pdf);
        EXPECT_EQ(QpdfCheck(file), "") << j.prefix;
        const std::string info = Tool({"pdfinfo", file});
        EXPECT_EQ(InfoField(info, "Pages"), std::to_string(j.pages)) << j.prefix;
        EXPECT_EQ(InfoField(info, "Title"), j.prefix);
        const std::string text = Tool({"pdftotext", file, "-"});
        EXPECT_NE(text.find(j.prefix + " " + std::to_string(j.pages) + ".3"), std::string::npos)
            << j.prefix << "\n"
            << text;
        for (const Job& other : jobs) {
            if (&other != &j) {
                EXPECT_EQ(text.find(other.prefix), std::string::npos) << j.prefix;
            }
        }
    }
}

namespace {

// Changes the alignment of the report's first content cell at every page start: a handler that
// would race a playback of the page before reading that format on another thread.
class AlignmentFlipper : public IvxReportHost {
public:
    void OnPageStart(CVXReport* report) override {
        CVXDetailGrid* grid = report ? report->GetDetailGrid() : nullptr;
        CVXColumnContentCell* cell = grid ? grid->ColumnContent.ContentCells.Item(1) : nullptr;
        if (CVXTextFormat* format = cell ? cell->GetTextFormat() : nullptr)
            format->SetTextAlign(++pages % 2 ? 0x22 : 0x24);
    }
    int pages = 0;
};

}  // namespace

// Streamed pages are played on a thread of their own while the next page is generated, with or
// without threads that shape their texts ahead, and with room for one page waiting (the
// generating thread waits for room at every page); the file is the one that playing every page on
// the generating thread gives, byte for byte but for the dates and the ID: the grouped sample list (texts that share layouts across pages), a growing
// text split over pages (one layout drawn on a page in flight and measured for the next), the
// sample list with a handler that changes a cell's alignment at every page start, and the sample
// list streamed (no page count) over rows of texts of their own, whose layouts are dropped by
// the hundred and deleted by the threads while the run goes on and as it ends.
TEST(PdfPlaybackThreads, PagesPlayedBesideTheRunGiveTheFileOfPagesPlayedInline) {
    modeltest::InitTables();
    InstallExportEntryPoints();
    const std::string sample = ReadFileBytes(std::string(VX_SOURCE_DIR) + "/samples/orders.vxf");
    std::string data = ReadFileBytes(std::string(VX_SOURCE_DIR) + "/samples/orders.xml");
    ASSERT_FALSE(sample.empty());
    ASSERT_FALSE(data.empty());
    // More orders: the sample's rows again under other customers, for several pages.
    const size_t rowsFrom = data.find("<row>");
    const size_t rowsEnd = data.rfind("</row>") + 6;
    ASSERT_LT(rowsFrom, rowsEnd);
    std::string rows = data.substr(rowsFrom, rowsEnd - rowsFrom), more;
    for (int i = 0; i < 12; ++i) more += rows;
    data.insert(rowsEnd, more);
    // A text growing over the pages of a report that runs no event code: nothing but the
    // hand-overs orders the generating and the playing threads.
    const auto growingText = [](int lines) {
        std::string memo;
        for (int i = 0; i < lines; ++i) memo += "Line " + std::to_string(i) + " of a long memo. ";
        return R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},
        "Printer":{"Size":256,"Width":10,"Length":10,"LeftMargin":1,"RightMargin":1,
        "TopMargin":1,"BottomMargin":1},
        "PageHeader":{"Height":1,"Control":[{"Type":"MemoBox","Name":"N","Left":0,"Top":0,
        "Width":8,"Height":0.8,"Text":"Page [#SystemVar(PageNumber)#]"}]},
        "ReportHeader":[{"Height":2,"CanGrow":true,"Control":[{"Type":"MemoBox","Name":"M",
        "Left":0,"Top":0,"Width":8,"Height":2,"CanGrow":true,"WordWrap":true,"Text":")" +
               memo + R"("}]}]})";
    };
    const std::string growing = growingText(400), longer = growingText(2000);
    std::string streamed = sample;
    const std::string pageCount = " of [#SystemVar(PageCount)#]";
    const size_t pageCountAt = streamed.find(pageCount);
    ASSERT_NE(pageCountAt, std::string::npos);
    streamed.erase(pageCountAt, pageCount.size());
    std::string distinct = "<xml>";
    for (int i = 0; i < 600; ++i) {
        const std::string n = std::to_string(i);
        distinct += "<row><Customer>Customer " + std::to_string(i / 25) + "</Customer><OrderNo>SO-" +
                    n + "</OrderNo><OrderDate>2026-01-" + std::to_string(10 + i % 18) +
                    "</OrderDate><Product>Part " + n + "</Product><Qty>" +
                    std::to_string(1 + i % 97) + "</Qty><Price>" + n + ".25</Price><Amount>" +
                    std::to_string(3 * i) + ".75</Amount></row>";
    }
    distinct += "</xml>";
    struct Case {
        const char* name;
        const std::string* json;
        const std::string* data;  // null: none
        bool flipAlignment;
    } cases[] = {
        {"sample list", &sample, &data, false},
        {"text over pages", &growing, nullptr, false},
        {"text over many pages", &longer, nullptr, false},
        {"handler at every page start", &sample, &data, true},
        {"streamed list of distinct texts", &streamed, &distinct, false},
    };
    // Inline first: the file the others must give.
    const struct Mode {
        const char* name;
        bool thread;
        int preparing;
        int waiting;
    } modes[] = {{"inline", false, 0, -1},
                 {"playing thread", true, 0, -1},
                 {"playing and preparing threads", true, 2, -1},
                 {"playing and preparing threads, one page waiting", true, 2, 1}};
    constexpr size_t kModes = sizeof modes / sizeof modes[0];
    for (const Case& c : cases) {
        std::string files[kModes];
        int pages[kModes] = {};
        for (size_t m = 0; m < kModes; ++m) {
            SCOPED_TRACE(modes[m].name);
            SetPdfPlaybackThread(modes[m].thread);
            SetPdfPreparingThreads(modes[m].preparing);
            SetPdfWaitingSheets(modes[m].waiting);
            CVXReport report;
            AlignmentFlipper flipper;
            if (c.flipAlignment) report.SetHostLink(&flipper);
            ASSERT_TRUE(report.LoadFromStr(marvane::Utf8ToUtf16(*c.json).c_str())) << c.name;
            if (c.data) {
                ASSERT_TRUE(report.LoadDataFromXML(marvane::Utf8ToUtf16(*c.data).c_str()))
                    << c.name;
            }
            CVXBinaryObject* result = report.ExportDirectToBinaryObject(5);
            ASSERT_NE(result, nullptr) << c.name;
            files[m].assign(reinterpret_cast<const char*>(result->DataBuf()),
                                         static_cast<size_t>(result->DataSize()));
            if (c.flipAlignment) {
                EXPECT_GE(flipper.pages, 3) << c.name;
            }
            TempDir dir;
            const std::string file = dir.Write("p.pdf", files[m]);
            EXPECT_EQ(QpdfCheck(file), "") << c.name;
            pages[m] = std::stoi("0" + InfoField(Tool({"pdfinfo", file}), "Pages"));
        }
        SetPdfPlaybackThread(true);
        SetPdfPreparingThreads(-1);
        SetPdfWaitingSheets(-1);
        EXPECT_GE(pages[0], 3) << c.name;
        for (size_t m = 1; m < kModes; ++m) {
            EXPECT_EQ(pages[0], pages[m]) << c.name << ", " << modes[m].name;
            EXPECT_TRUE(WithoutDatesAndId(files[0]) == WithoutDatesAndId(files[m]))
                << c.name << ", " << modes[m].name << ": the file differs from the inline one";
        }
    }
}

// A grouped report with charts of every type in its group footers (their own XML tables filtered
// by the group, or the group's detail records) exported on four threads at once: every file is
// the one a single export gives, byte for byte but for the dates and the ID. The charts draw
// into the page recorders during generation and the PDF passes play them on their own threads.
TEST(ChartExportThreads, FourThreadsExportWhatOneExports) {
    modeltest::InitTables();
    const std::string fixtures = std::string(VX_FIXTURES_DIR) + "/batch/";
    std::string vxf = ReadFileBytes(fixtures + "charts.vxf");
    const std::string xml = ReadFileBytes(fixtures + "charts.xml");
    ASSERT_FALSE(vxf.empty());
    ASSERT_FALSE(xml.empty());
    if (vxf.rfind("\xEF\xBB\xBF", 0) == 0) vxf.erase(0, 3);
    const std::u16string templateText = marvane::Utf8ToUtf16(vxf);
    const std::u16string data = marvane::Utf8ToUtf16(xml);
    const auto exportOnce = [&]() -> std::string {
        CVXReport report;
        if (!report.LoadFromStr(templateText.c_str()) || !report.LoadDataFromXML(data.c_str()))
            return "";
        CVXBinaryObject* result = report.ExportDirectToBinaryObject(5);
        if (!result) return "";
        return WithoutDatesAndId(std::string(reinterpret_cast<const char*>(result->DataBuf()),
                                             static_cast<size_t>(result->DataSize())));
    };
    const std::string alone = exportOnce();
    ASSERT_FALSE(alone.empty());
    TempDir dir;
    const std::string file = dir.Write("alone.pdf", alone);
    EXPECT_EQ(QpdfCheck(file), "");
    const std::string text = Tool({"pdftotext", "-layout", file, "-"});
    for (const char* word : {"BarChart", "PieChart", "StackedColumnChart", "North", "East"})
        EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;

    std::vector<std::string> files(4);
    std::vector<std::thread> threads;
    for (std::string& f : files) threads.emplace_back([&f, &exportOnce] { f = exportOnce(); });
    for (std::thread& t : threads) t.join();
    for (size_t t = 0; t < files.size(); ++t) {
        EXPECT_EQ(files[t].size(), alone.size()) << "thread " << t;
        EXPECT_TRUE(files[t] == alone) << "thread " << t << ": the file differs from the lone export";
    }
}
