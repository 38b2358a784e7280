// The printing pass from the report's entry points to the file sink: every page at its real size
// on its own paper, print offsets, several pages on one sheet and a fixed sheet paper. The PDF
// the printer receives is judged by qpdf, pdfinfo and pdftoppm. Each page holds one black bar
// across the top of its content area (1 cm margins, 2 cm high).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/lang.h"
#include "core/recordingui.h"
#include "core/tempfolder.h"
#include "engine/model/printer/printdefaults.h"
#include "engine/model/report/report.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "pagestest.h"

using namespace vexil;
using pagestest::kCm;

namespace {

// `pages` pages, each with a black bar 2 cm high across the top of its content area.
class BarPages : public CpgReport {
public:
    BarPages(CvxPageEngineImpl& engine, CVXReport& report, int32_t pages)
        : CpgReport(engine, report), pages_(pages) {}
    void Generate() override {
        CvxPageEngineImpl& e = engine();
        for (int32_t i = 0; i < pages_; ++i) {
            e.StartNewPage();
            const int32_t height = ToLengthUnits(2, kCm);
            e.PlaceBand(height, false);
            if (CvxMetaPageGraphics* g = e.GetRecorder())
                g->FillRect(RECT{0, 0, e.GetBandRect().right - e.GetBandRect().left, height}, 0);
        }
    }

private:
    int32_t pages_;
};

struct PageCounter : IvxReportHost {
    std::vector<int32_t> printed;
    int ended = 0, aborted = 0;
    void OnPrintPage(CVXReport*, int32_t n) override { printed.push_back(n); }
    void OnPrintEnd(CVXReport*) override { ++ended; }
    void OnPrintAborted(CVXReport*) override { ++aborted; }
};

class PrintPass : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool ready = [] {
            InitPageEngine();
            InitMetafilePlayback();
            return true;
        }();
        (void)ready;
        marvane::SetLangText(29023, u"你的报表标题");
        platform::SetPrintBackend(platform::CreateFileSinkPrintBackend(folder.path16()));
        CvxDefaultPrinterInfo::Forget();
        report = std::make_unique<CVXReport>();
        report->SetHostLink(&events);
        CVXPrinter& p = report->GetPrinter();
        p.LeftMargin = p.RightMargin = p.TopMargin = p.BottomMargin = 1;
        p.DesignLeftMargin = p.DesignRightMargin = p.DesignTopMargin = p.DesignBottomMargin = 1;
        UsePages(1);
    }
    void TearDown() override {
        report.reset();
        platform::SetPrintBackend(platform::CreateNoPrinterBackend());
        CvxDefaultPrinterInfo::Forget();
    }
    void UsePages(int32_t pages) {
        auto& engine = dynamic_cast<CvxPageEngineImpl&>(report->GetPageEngine());
        engine.SetGeneratorFactory([pages](CvxPageEngineImpl& e, CVXReport& r) {
            return std::make_unique<BarPages>(e, r, pages);
        });
    }
    // The job the file sink wrote, checked by qpdf.
    std::string Job(int n = 1) {
        const std::string pdf = folder.path() + std::to_string(n) + ".pdf";
        EXPECT_TRUE(folder.Exists(std::to_string(n) + ".pdf"));
        int status = -1;
        const std::string check = testutil::RunCommand("qpdf --check '" + pdf + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        return pdf;
    }
    // Whether the point (centimetres from the paper's top left) of the rendered page is dark.
    static bool Dark(const testutil::GreyPage& page, double xCm, double yCm) {
        const int x = static_cast<int>(xCm * 48 / 2.54), y = static_cast<int>(yCm * 48 / 2.54);
        return page.At(x, y) < 96;
    }

    testutil::ScopedRecordingUI ui;
    testutil::TempFolder folder;
    PageCounter events;
    std::unique_ptr<CVXReport> report;
};

TEST_F(PrintPass, EachPageIsPrintedOnItsOwnPaperAtRealSize) {
    // Three runs of one report, each on its own paper, gathered into one job.
    CVXPrinter& p = report->GetPrinter();
    ASSERT_TRUE(report->BeginLoopPrint(3, false));
    report->LoopPrint();
    p.DesignPaperOrientation = 2;
    report->LoopPrint();
    p.DesignPaperOrientation = 1;
    p.DesignPaperSize = 11;
    p.DesignPaperWidth = 14.8, p.DesignPaperLength = 21;
    report->LoopPrint();
    report->EndLoopPrint();
    EXPECT_EQ(events.printed, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(events.ended, 1);

    const std::string pdf = Job();
    EXPECT_EQ(testutil::PdfPageCount(pdf), 3);
    EXPECT_EQ(
        testutil::PdfPageSizesDiffer(pdf, {{595.28, 841.89}, {841.89, 595.28}, {419.53, 595.28}}),
        "");
    // Each bar lies 1 cm in from the paper's edges at its real size.
    const double widths[] = {21, 29.7, 14.8};
    for (int i = 0; i < 3; ++i) {
        const testutil::GreyPage page = testutil::RenderPdfPageGrey(pdf, i + 1, 48);
        ASSERT_FALSE(page.pixels.empty());
        EXPECT_TRUE(Dark(page, 1.2, 2)) << i;
        EXPECT_TRUE(Dark(page, widths[i] - 1.2, 2.8)) << i;
        EXPECT_FALSE(Dark(page, 0.8, 2)) << i;
        EXPECT_FALSE(Dark(page, widths[i] - 0.8, 2)) << i;
        EXPECT_FALSE(Dark(page, 5, 3.2)) << i;
    }
    // The printer's paper is what it was before the job.
    EXPECT_EQ(p.GetPaperSize(), 9);
    EXPECT_EQ(p.GetPaperOrientation(), 1);
    EXPECT_EQ(report->GetPageEngine().GetPageCount(), 0);
}

TEST_F(PrintPass, PrintOffsetMovesThePages) {
    CVXPrinter& p = report->GetPrinter();
    p.PrintOffsetX = 1;
    p.PrintOffsetY = 0.5;
    report->Print(false);
    const testutil::GreyPage page = testutil::RenderPdfPageGrey(Job(), 1, 48);
    ASSERT_FALSE(page.pixels.empty());
    EXPECT_TRUE(Dark(page, 2.2, 1.7));
    EXPECT_TRUE(Dark(page, 2.2, 3.3));
    EXPECT_FALSE(Dark(page, 1.8, 2.5));
    EXPECT_FALSE(Dark(page, 2.2, 1.3));
}

TEST_F(PrintPass, PagesShareSheetsScaledIntoTheirCells) {
    const struct {
        const char* name;
        int32_t sheetPages, sheetPaper, pages;
        int sheets;
        double sheetWidth, sheetHeight;  // points
        // Centres of the bars (cm) that must be dark on sheet 1 and on the last sheet, and
        // a point of the last sheet that must stay empty.
        std::vector<std::pair<double, double>> firstSheetBars, lastSheetBars;
        std::pair<double, double> lastSheetEmpty;
    } cases[] = {
        {"four a sheet, row by row",
         3,
         0,
         6,
         2,
         595.28,
         841.89,
         {{3, 1}, {13.5, 1}, {3, 15.85}, {13.5, 15.85}},
         {{3, 1}, {13.5, 1}},
         {3, 15.85}},
        {"two a sheet turn it landscape",
         2,
         0,
         3,
         2,
         841.89,
         595.28,
         {{2, 1.4}, {16.85, 1.4}},
         {{2, 1.4}},
         {16.85, 1.4}},
        {"one page scaled onto A5", 1, 11, 2, 2, 419.53, 595.28, {{2, 1.4}}, {{2, 1.4}}, {2, 3}},
    };
    int job = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsePages(c.pages);
        CVXPrinter& p = report->GetPrinter();
        p.SheetPages = c.sheetPages;
        p.SheetPaperSize = c.sheetPaper;
        report->Print(false);
        const std::string pdf = Job(++job);
        EXPECT_EQ(testutil::PdfPageCount(pdf), c.sheets);
        EXPECT_EQ(testutil::PdfPageSizesDiffer(pdf, {{c.sheetWidth, c.sheetHeight}}), "");
        const testutil::GreyPage first = testutil::RenderPdfPageGrey(pdf, 1, 48);
        const testutil::GreyPage last = testutil::RenderPdfPageGrey(pdf, c.sheets, 48);
        ASSERT_FALSE(first.pixels.empty());
        ASSERT_FALSE(last.pixels.empty());
        for (const auto& [x, y] : c.firstSheetBars) EXPECT_TRUE(Dark(first, x, y)) << x << "," << y;
        for (const auto& [x, y] : c.lastSheetBars) EXPECT_TRUE(Dark(last, x, y)) << x << "," << y;
        EXPECT_FALSE(Dark(last, c.lastSheetEmpty.first, c.lastSheetEmpty.second));
        // The sheet paper and orientation are the printer's again.
        EXPECT_EQ(p.GetPaperSize(), 9);
        EXPECT_EQ(p.GetPaperOrientation(), 1);
    }
}

TEST_F(PrintPass, PagePaperChangesOnlyWhatDiffers) {
    auto& engine = dynamic_cast<CvxPageEngineImpl&>(report->GetPageEngine());
    ASSERT_TRUE(engine.GeneratePagesDefault(3));
    PageMetafile& m = *engine.GetPageMetafile();
    MetafilePageInfo info = m.PageInfoAt(0);  // A4 portrait, the run's paper
    ASSERT_EQ(info.paperSize, 9);
    auto add = [&](int32_t size, double w, double l, int32_t orientation, int32_t source) {
        info.paperSize = size, info.paperWidthInUnit = w, info.paperLengthInUnit = l;
        info.orientation = orientation, info.paperSource = source;
        return m.AppendPageInfo(info);
    };
    const int32_t sameA4 = add(9, 21, 29.7, 1, 7);
    const int32_t turnedA4 = add(9, 21, 29.7, 2, 3);
    const int32_t custom = add(256, 10, 20, 1, 4);
    const int32_t turnedCustom = add(256, 10, 20, 2, 5);
    CVXPrinter& p = report->GetPrinter();
    p.SetPaperSource(1);
    engine.ResetAppliedPageSetting();
    const struct {
        int32_t index, size, width, orientation, source;
    } steps[] = {
        {sameA4, 9, 2100, 1, 1},          // the same paper: nothing changes, not even the source
        {turnedA4, 9, 2100, 2, 1},        // only the orientation
        {custom, 256, 1000, 1, 4},        // a new size brings its paper source
        {turnedCustom, 256, 1000, 2, 4},  // a user-defined paper of the same size: orientation only
        {CvxPageEngine::kRestorePaper, 9, 2100, 1, 1},  // the printer's paper back
    };
    for (const auto& s : steps) {
        engine.ApplyPagePaperSettings(s.index, false);
        EXPECT_EQ(p.GetPaperSize(), s.size) << s.index;
        EXPECT_EQ(p.GetDevModePaperWidth(), s.width) << s.index;
        EXPECT_EQ(p.GetPaperOrientation(), s.orientation) << s.index;
        EXPECT_EQ(p.GetPaperSource(), s.source) << s.index;
    }
}

}  // namespace
