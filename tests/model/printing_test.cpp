// The report's printing entry points over a fake print backend (which records the jobs its
// documents hand over) and a fake page engine (which generates a given number of pages and
// records the pages of every sheet it is asked to print): page selection, sheets, copies, the
// print events, aborts and failures while sending, loop printing and pages kept from a preview.
// Also the utility object's printer and paper lists.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "engine/model/report/report.h"
#include "engine/model/report/utility.h"
#include "modeltest.h"
#include "printtest.h"

namespace {

using namespace vexil;
using printtest::FakeBackend;
using printtest::Office;
using printtest::ScopedBackend;

// Generates `pagesToGenerate` pages per run; prints each sheet as one printer page on which it
// fires PrintPage for every page of the sheet. `failAtPage` makes printing that page throw.
class FakePageEngine : public CvxPageEngine {
public:
    using CvxPageEngine::CvxPageEngine;

    int32_t pagesToGenerate = 5;
    int32_t failAtPage = 0;
    // Reported as the number of page settings while the engine holds pages.
    int32_t settings = 2;
    std::vector<int32_t> styles;  // the style of every generation
    // One entry for each finished sheet, with the pages fired on it. A sheet that throws leaves no
    // entry.
    std::vector<std::vector<int32_t>> sheets;
    int32_t restored = 0;  // paper restorations

    // The style is recorded even when no pages result, so the tests can count attempts. With 0
    // pages to generate it returns false.
    bool GeneratePagesDefault(int32_t style) override {
        styles.push_back(style);
        count_ = pagesToGenerate;
        return count_ > 0;
    }
    int32_t GetPageCount() const override { return count_; }
    void Clear() override { count_ = 0; }

    // Both counters start at 0. The visible page count stays there until EndLoopPrint, while the
    // runs add up separately.
    bool BeginLoopPrint(int32_t style) override {
        styles.push_back(style);
        count_ = 0;
        loop_ = 0;
        return true;
    }
    // Each run adds to the total: runs of 2 and 3 pages make 5.
    bool LoopGeneratePages() override {
        loop_ += pagesToGenerate;
        return true;
    }
    bool EndLoopPrint() override {
        count_ = loop_;
        return true;
    }

    // Prints the pages from index start that fit one sheet. With SheetPages 3 the grid is 2 by 2,
    // so for ten pages and start 8 the sheet holds pages 9 and 10. The caller has to advance start
    // by the grid size.
    bool PrintPage(const std::vector<int32_t>& pages, size_t start) override {
        CVXReport& report = *GetOwner();
        CVXPrinter& printer = report.GetPrinter();
        int32_t columns = 1, rows = 1;
        GetPagesPerSheetGrid(printer.SheetPages, columns, rows);
        // Fails when no document accepts a page. The exception keeps the sheet from being counted
        // as printed.
        if (!printer.StartPage()) throw marvane::CvxException(u"no page");
        std::vector<int32_t> sheet;
        for (size_t p = start; p < pages.size() && p < start + size_t(columns * rows); ++p) {
            // A number outside the generated pages fires no event and is not recorded, though it
            // still uses up a place on the sheet.
            if (pages[p] < 1 || pages[p] > count_) continue;
            // Thrown between StartPage and EndPage, so the printer page is still open and the
            // report has to drop the whole document.
            if (pages[p] == failAtPage) throw marvane::CvxException(u"page cannot be played");
            // Reaches the host's OnPrintPage, which may ask for an abort from inside this call.
            report.FirePrintPage(pages[p]);
            sheet.push_back(pages[p]);
        }
        printer.EndPage();
        sheets.push_back(sheet);
        return true;
    }
    int32_t GetPageSettingCount() const override { return count_ > 0 ? settings : 0; }
    // The size is written in either case; the return value tells whether there is a page it
    // belongs to.
    bool GetFirstPageSetting(int32_t& width, int32_t& height) const override {
        width = 21 * 9675, height = 29 * 9675;  // upright
        return count_ > 0;
    }
    // Counts just the calls that restore the paper, so the tests can check that a job does this
    // once.
    void ApplyPagePaperSettings(int32_t index, bool) override {
        if (index == kRestorePaper) ++restored;
    }

    // The fake has no page contents, so the number of pages is all that detaching must preserve.
    struct Kept : CvxDetachedPages {
        int32_t count;
        explicit Kept(int32_t c) : count(c) {}
    };
    // Hands the pages to the caller and leaves the engine empty, so new ones can be generated
    // without losing them. Null means there was nothing to keep.
    std::unique_ptr<CvxDetachedPages> DetachPages() override {
        if (count_ == 0) return nullptr;
        auto kept = std::make_unique<Kept>(count_);
        count_ = 0;
        return kept;
    }
    // The cast relies on the pages having come from DetachPages above, which makes no other type.
    // Null leaves the engine empty.
    void AttachPages(std::unique_ptr<CvxDetachedPages> pages) override {
        count_ = pages ? static_cast<Kept&>(*pages).count : 0;
    }

private:
    // Pages the engine holds now; 0 means there is nothing to print, detach or measure.
    int32_t count_ = 0;
    int32_t loop_ = 0;
};

std::unique_ptr<CvxPageEngine> MakeFakeEngine(CVXReport* owner) {
    return std::make_unique<FakePageEngine>(owner);
}

// The print events in order ("Begin", "Page 2", "End", "Aborted"); `abortAtPage` asks the report
// to stop in that page's PrintPage event.
struct EventLog : IvxReportHost {
    std::vector<std::string> events;
    int32_t abortAtPage = 0;
    void OnPrintBegin(CVXReport*) override { events.push_back("Begin"); }
    void OnPrintEnd(CVXReport*) override { events.push_back("End"); }
    void OnPrintAborted(CVXReport*) override { events.push_back("Aborted"); }
    void OnPrintPage(CVXReport* report, int32_t n) override {
        events.push_back("Page " + std::to_string(n));
        // The event is logged before the abort, so the page that asked to stop still appears in
        // the list.
        if (n == abortAtPage) report->Abort();
    }
    int Count(const std::string& e) const {
        return static_cast<int>(std::count(events.begin(), events.end(), e));
    }
};

// A recording engine UI whose print dialog and preview can be told what to do.
struct PrintUI : testutil::RecordingEngineUI {
    // The answer of the print dialog; false plays a user who cancels.
    bool confirmPrintDialog = true;
    bool ShowPrintDialog(CVXPrinter*) override { return confirmPrintDialog; }
    // The preview generates the report's pages as a viewer does.
    void ShowPrintPreview(CVXReport* report, int style, bool, bool) override {
        report->GetPageEngine().GeneratePagesDefault(style);
    }
};

// Fixture that joins the fakes: the report gets its pages from FakePageEngine, prints to
// FakeBackend, shows messages through PrintUI and sends its events to EventLog. A test sets these
// up, calls a printing method and reads what each one recorded.
class ReportPrinting : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        marvane::SetEngineUI(&ui);
        marvane::SetLangText(26010, u"未安装打印机，任务不能继续进行。");
        marvane::SetLangText(26530, u"报表设定为连续打印时或报表正在运行中，不能进行循环打印。");
        marvane::SetLangText(26538,
                             u"在 '%s' 打印机上执行打印任务失败，请检查打印机是否正确连接与开启。");
        // Set before the report is made, because the report gets its page engine from this
        // factory. The cast further down confirms that it did.
        SetPageEngineFactory(&MakeFakeEngine);
        auto fake = std::make_unique<FakeBackend>();
        fake->printers[u"Office"] = Office();
        platform::PrinterInfo other = Office();
        other.name = u"Other";
        other.canCollate = false;
        fake->printers[u"Other"] = other;
        fake->defaultName = u"Office";
        // Taken before ownership moves away in the next line. The pointer is good as long as that
        // ScopedBackend lives, so tests that replace it set this to null.
        backend = fake.get();
        installed = std::make_unique<ScopedBackend>(std::move(fake));
        report = std::make_unique<CVXReport>();
        report->SetHostLink(&log);
        report->Title = u"Sales";
        engine = dynamic_cast<FakePageEngine*>(&report->GetPageEngine());
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override {
        // The report goes first, while the backend, the factory and the UI it may use are still in
        // place. The UI pointer is cleared because the object behind it dies with the fixture.
        report.reset();
        installed.reset();
        SetPageEngineFactory(nullptr);
        marvane::SetEngineUI(nullptr);
    }

public:
    CVXPrinter& printer() { return report->GetPrinter(); }
    // The texts shown so far.
    std::vector<std::u16string> Shown() const {
        std::vector<std::u16string> out;
        for (const auto& s : ui.shown) out.push_back(s.text);
        return out;
    }

    PrintUI ui;
    EventLog log;
    FakeBackend* backend = nullptr;
    std::unique_ptr<ScopedBackend> installed;
    std::unique_ptr<CVXReport> report;
    FakePageEngine* engine = nullptr;
};

TEST_F(ReportPrinting, ChosenPagesGoOutSheetBySheet) {
    const struct {
        const char* name;
        int32_t rangeType;
        const char16_t* selection;
        int32_t pageType, pageCount, sheetPages;
        std::vector<std::vector<int32_t>> sheets;
    } cases[] = {
        {"even pages of 2-4", 3, u"2-4", 3, 5, 1, {{2}, {4}}},
        {"odd pages of 2-4", 3, u"2-4", 2, 5, 1, {{3}}},
        {"four pages a sheet", 1, u"", 1, 10, 3, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10}}},
        {"a range to 2^31 - 1 stops at the last page",
         3,
         u"1-2147483647",
         1,
         5,
         1,
         {{1}, {2}, {3}, {4}, {5}}},
        {"digits beyond 32 bits do not wrap", 3, u"99999999999", 1, 5, 1, {}},
        {"nothing of 10-12 on five pages", 3, u"10-12", 1, 5, 1, {}},
        {"text order", 3, u"5,1-2", 1, 5, 2, {{5, 1}, {2}}},
    };
    // All rows run on one report, so the records are cleared each time. The print settings must be
    // given again as well, because every job puts them back to their defaults.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.events.clear();
        backend->jobs.clear();
        engine->sheets.clear();
        engine->pagesToGenerate = c.pageCount;
        printer().PrintRangeType = c.rangeType;
        printer().SelectionPrintPages = c.selection;
        printer().PrintPageType = c.pageType;
        printer().SheetPages = c.sheetPages;
        report->Print(false);
        EXPECT_EQ(engine->sheets, c.sheets);
        // A document without pages is no job, yet the print ended as asked.
        ASSERT_EQ(backend->jobs.size(), c.sheets.empty() ? 0u : 1u);
        if (!c.sheets.empty()) {
            // The job counts printer pages, which are sheets here: ten report pages at four a
            // sheet make three.
            EXPECT_EQ(backend->jobs[0].pages, static_cast<int>(c.sheets.size()));
            EXPECT_EQ(backend->jobs[0].name, u"Sales");
        }
        EXPECT_EQ(log.Count("Begin"), 1);
        EXPECT_EQ(log.Count("End"), 1);
        EXPECT_EQ(log.Count("Aborted"), 0);
        // The job settings are back at their defaults; the generated pages are released.
        EXPECT_EQ(printer().PrintRangeType, 1);
        EXPECT_EQ(printer().PrintPageType, 1);
        EXPECT_EQ(printer().SelectionPrintPages, u"");
        EXPECT_EQ(printer().PageCount, -1);
        EXPECT_EQ(printer().GetDCUseCount(), 0);
        EXPECT_EQ(engine->GetPageCount(), 0);
        EXPECT_EQ(engine->restored, 1);
        // Cleared so that the check above finds one restoration per job and not a running total.
        engine->restored = 0;
    }
}

TEST_F(ReportPrinting, CopiesAreMadeOnceEach) {
    engine->pagesToGenerate = 2;
    for (const char16_t* name : {u"Office", u"Other"})  // can collate, cannot
        for (bool collate : {false, true}) {
            backend->jobs.clear();
            // Printer, copies and collation are set inside the loop, since a finished job has
            // reset the copies to one.
            printer().SetPrinterName(name);
            printer().SetCopies(3);
            printer().SetCollate(collate);
            report->Print(false);
            ASSERT_EQ(backend->jobs.size(), 1u);
            const printtest::Job& job = backend->jobs[0];
            // The report has two pages. Six printer pages therefore mean three passes with one
            // copy asked of the printer; two pages mean one pass with three copies asked.
            const int passes = job.pages / 2;
            EXPECT_EQ(passes * job.devMode.copies, 3)
                << marvane::Utf16ToUtf8(std::u16string(name)) << " collate " << collate;
            // Sending the pages again is only for collated copies the printer cannot make.
            EXPECT_EQ(passes, collate && std::u16string(name) == u"Other" ? 3 : 1);
            EXPECT_EQ(printer().GetCopies(), 1);  // back to one after the job
        }
}

// Both cases fail after earlier pages have already gone into the open document. Nothing of it may
// reach the printer: the document is dropped whole and the device use is given back.
TEST_F(ReportPrinting, AbortOrFailureWhileSendingCancelsTheJob) {
    const struct {
        const char* name;
        int32_t abortAt, failAt;
    } cases[] = {{"abort in PrintPage", 2, 0}, {"page that cannot be printed", 0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.events.clear();
        log.abortAtPage = c.abortAt;
        engine->failAtPage = c.failAt;
        // The engine's exception must not leave this call; the report turns it into the Aborted
        // event.
        report->Print(false);
        EXPECT_TRUE(backend->jobs.empty());
        EXPECT_EQ(log.Count("Aborted"), 1);
        EXPECT_EQ(log.Count("End"), 0);
        EXPECT_EQ(printer().GetDCUseCount(), 0);
        EXPECT_EQ(printer().PageCount, -1);
        // The next job prints.
        log.abortAtPage = 0;
        engine->failAtPage = 0;
        // The same report prints again, which shows that the failure left no open document and no
        // abort request behind.
        report->Print(false);
        EXPECT_EQ(backend->jobs.size(), 1u);
        backend->jobs.clear();
    }
}

TEST_F(ReportPrinting, RequestsThatPrintNothingFirePrintAborted) {
    const struct {
        const char* name;
        std::function<void(ReportPrinting&)> setup;
        const char16_t* shown;  // null: nothing
        int generations;
    } cases[] = {
        {"no pages", [](ReportPrinting& t) { t.engine->pagesToGenerate = 0; }, nullptr, 1},
        {"print dialog cancelled", [](ReportPrinting& t) { t.ui.confirmPrintDialog = false; },
         nullptr, 1},
        {"printer refuses the document", [](ReportPrinting& t) { t.backend->refuseJobs = true; },
         u"在 'Office' 打印机上执行打印任务失败，请检查打印机是否正确连接与开启。", 1},
        {"no printer",
         [](ReportPrinting& t) {
             // Reset on its own first. A direct assignment would build the new ScopedBackend
             // before destroying the old one, so the old destructor would run last.
             t.installed.reset();
             t.installed = std::make_unique<ScopedBackend>(platform::CreateNoPrinterBackend());
             // The new report has neither the host link nor the known engine, so both are set up
             // again as in SetUp. The pointer to the fake backend is cleared because that object
             // is gone.
             t.report = std::make_unique<CVXReport>();
             t.report->SetHostLink(&t.log);
             t.engine = dynamic_cast<FakePageEngine*>(&t.report->GetPageEngine());
             t.backend = nullptr;
         },
         u"未安装打印机，任务不能继续进行。", 0},
    };
    // The row without a printer has to stay last: it replaces the backend and the report, and the
    // loop does not bring the fake ones back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup(*this);
        log.events.clear();
        ui.shown.clear();
        report->Print(true);
        EXPECT_EQ(log.Count("Aborted"), 1);
        EXPECT_EQ(log.Count("End"), 0);
        if (c.shown)
            EXPECT_EQ(Shown(), std::vector<std::u16string>{c.shown});
        else
            EXPECT_TRUE(ui.shown.empty());
        // A missing printer is noticed before any page is generated, hence 0. A printer that
        // refuses the document is noticed afterwards, hence 1.
        EXPECT_EQ(static_cast<int>(engine->styles.size()), c.generations);
        EXPECT_EQ(engine->GetPageCount(), 0);  // freshly generated pages are released
        EXPECT_EQ(report->GetPrinter().GetDCUseCount(), 0);
        // The counter has to be back at 0 on every way out, failures included.
        EXPECT_EQ(report->RunCounter, 0);
        engine->styles.clear();
        engine->pagesToGenerate = 5;
        ui.confirmPrintDialog = true;
        // The pointer is null after the row without a printer.
        if (backend) backend->refuseJobs = false;
    }
}

TEST_F(ReportPrinting, PreviewedPagesArePrintedAndKept) {
    report->PrintPreview(true);
    // A preview with true generates in style 3; the later checks count on this being the first
    // entry.
    ASSERT_EQ(engine->styles, std::vector<int32_t>{3});
    report->Print(false);
    EXPECT_EQ(engine->styles.size(), 1u);  // nothing generated again
    EXPECT_EQ(engine->GetPageCount(), 5);  // kept for the preview
    ASSERT_EQ(backend->jobs.size(), 1u);
    EXPECT_EQ(backend->jobs[0].pages, 5);

    // As previewed: content pages generated for the job, the previewed ones put back.
    engine->pagesToGenerate = 4;
    // The five previewed pages are set aside, four are generated in style 2 and printed, and then
    // the five return. That is why the job has 4 pages and the engine 5 again.
    report->PrintEx(4, false);
    EXPECT_EQ(engine->styles, (std::vector<int32_t>{3, 2}));
    ASSERT_EQ(backend->jobs.size(), 2u);
    EXPECT_EQ(backend->jobs[1].pages, 4);
    EXPECT_EQ(engine->GetPageCount(), 5);
}

TEST_F(ReportPrinting, LoopPrintGathersRunsIntoOneJob) {
    engine->pagesToGenerate = 2;
    ASSERT_TRUE(report->BeginLoopPrint(3, false));
    EXPECT_TRUE(report->IsLoopPrinting());
    report->LoopPrint();
    engine->pagesToGenerate = 3;
    report->LoopPrint();
    // Nothing is handed over while the loop is open; the job appears when EndLoopPrint closes it.
    EXPECT_TRUE(backend->jobs.empty());
    report->EndLoopPrint();
    EXPECT_FALSE(report->IsLoopPrinting());
    ASSERT_EQ(backend->jobs.size(), 1u);
    // The two runs of 2 and 3 pages arrive as one document.
    EXPECT_EQ(backend->jobs[0].pages, 5);
    EXPECT_EQ(log.events.front(), "Begin");
    EXPECT_EQ(log.events.back(), "End");
    EXPECT_EQ(engine->GetPageCount(), 0);
    EXPECT_EQ(printer().GetDCUseCount(), 0);
    EXPECT_EQ(report->RunCounter, 0);
}

TEST_F(ReportPrinting, LoopPrintIsRefusedWhenItCannotRun) {
    const std::u16string refused = u"报表设定为连续打印时或报表正在运行中，不能进行循环打印。";
    report->PrintPreview(false);  // the engine holds pages
    EXPECT_FALSE(report->BeginLoopPrint(3, false));
    EXPECT_EQ(Shown(), std::vector<std::u16string>{refused});
    EXPECT_EQ(log.Count("Aborted"), 1);
    EXPECT_FALSE(report->IsLoopPrinting());
    EXPECT_EQ(printer().GetDCUseCount(), 0);

    // Empties the engine so that the next refusal can come from ContinuePrint and not from pages
    // still held.
    engine->Clear();
    engine->styles.clear();
    report->ContinuePrint = true;
    EXPECT_FALSE(report->BeginLoopPrint(3, false));
    report->ContinuePrint = false;

    // A second loop job while one is open.
    ASSERT_TRUE(report->BeginLoopPrint(3, false));
    EXPECT_FALSE(report->BeginLoopPrint(3, false));
    // The refused second start must not take another device use, nor give back the one held by the
    // open job.
    EXPECT_EQ(printer().GetDCUseCount(), 1);
    report->EndLoopPrint();

    // Without an open loop job nothing runs and no device use is given back twice.
    ui.shown.clear();
    log.events.clear();
    backend->jobs.clear();
    report->LoopPrint();
    report->EndLoopPrint();
    // One message for LoopPrint and one for EndLoopPrint; neither fires an event when no loop is
    // open.
    EXPECT_EQ(ui.shown.size(), 2u);
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(backend->jobs.empty());
    // Styles were cleared earlier, so a single entry shows that the refused starts did not get as
    // far as the engine.
    EXPECT_EQ(engine->styles.size(), 1u);  // the loop job begun above
    EXPECT_EQ(printer().GetDCUseCount(), 0);
}

TEST_F(ReportPrinting, AbortInPrintBeginStopsBeforeAnyJob) {
    struct AbortingLog : EventLog {
        void OnPrintBegin(CVXReport* r) override {
            EventLog::OnPrintBegin(r);
            r->Abort();
        }
    } aborting;
    // The report keeps a pointer to this local object, so the fixture's log is linked again before
    // the test ends.
    report->SetHostLink(&aborting);
    report->Print(false);
    EXPECT_EQ(aborting.Count("Aborted"), 1);
    EXPECT_EQ(aborting.Count("End"), 0);
    EXPECT_TRUE(backend->jobs.empty());
    EXPECT_EQ(engine->GetPageCount(), 0);
    // The same abort stops a loop job at its start: no loop stays open and the device use is
    // returned.
    EXPECT_FALSE(report->BeginLoopPrint(3, false));
    EXPECT_FALSE(report->IsLoopPrinting());
    EXPECT_EQ(printer().GetDCUseCount(), 0);
    report->SetHostLink(&log);
}

TEST_F(ReportPrinting, PrintedJobArrivesAtCups) {
    if (geteuid() != 0 || !std::filesystem::exists("/usr/sbin/cupsd"))
        GTEST_SKIP() << "needs root and cupsd (package cups-daemon)";
    printtest::TestCupsDaemon daemon;
    ASSERT_TRUE(daemon.ready()) << daemon.Log();
    setenv("CUPS_SERVER", daemon.server().c_str(), 1);
    // The report made in SetUp is dropped before its backend, and a new one is then built on the
    // CUPS backend. Host link, title and engine pointer belong to the old report and have to be
    // set again.
    report.reset();
    installed.reset();
    installed = std::make_unique<ScopedBackend>(platform::CreateCupsPrintBackend(2000));
    backend = nullptr;
    report = std::make_unique<CVXReport>();
    report->SetHostLink(&log);
    report->Title = u"Sales";
    engine = dynamic_cast<FakePageEngine*>(&report->GetPageEngine());
    engine->pagesToGenerate = 3;
    report->Print(false);
    EXPECT_EQ(log.Count("End"), 1) << daemon.Log();
    std::vector<std::string> jobs;
    // Polls for up to about 10 seconds, since the spool file may appear later than the End event.
    for (int i = 0; i < 100 && jobs.empty(); ++i) {
        jobs = daemon.JobFiles();
        if (jobs.empty()) usleep(100000);
    }
    ASSERT_EQ(jobs.size(), 1u) << daemon.Log();
    EXPECT_EQ(testutil::PdfPageCount(jobs[0]), 3);
    unsetenv("CUPS_SERVER");
}

// ---- The utility object's printers and papers ---------------------------------------------------

TEST_F(ReportPrinting, UtilityListsPrintersAndPapers) {
    CVXUtility& u = *report->GetUtility();
    EXPECT_EQ(u.GetPrinterCount(), 2);
    EXPECT_EQ(u.GetPrinterName(1), u"Office");
    EXPECT_EQ(u.GetPrinterName(2), u"Other");
    // Printers are numbered from 1, so both 0 and one past the last give an empty name and not an
    // error.
    EXPECT_EQ(u.GetPrinterName(0), u"");
    EXPECT_EQ(u.GetPrinterName(3), u"");
    EXPECT_EQ(u.GetDefaultPrinterName(), u"Office");

    // The empty name reads the default printer the first time it is asked.
    backend->infoQueries = 0;
    // The empty name stands for the default printer, whose list is then kept: the second call with
    // the same name is answered without another query.
    EXPECT_EQ(u.GetPrinterPaperCount(u""), 5);
    EXPECT_EQ(u.GetPrinterPaperName(2), u"A4");
    EXPECT_EQ(u.GetPrinterPaperCount(u""), 5);
    EXPECT_EQ(backend->infoQueries, 1);  // read once
    // An unknown name replaces the kept list with an empty one, so no papers of the printer asked
    // before show through.
    EXPECT_EQ(u.GetPrinterPaperCount(u"Nowhere"), 0);
    EXPECT_EQ(u.GetPrinterPaperName(1), u"");
    EXPECT_EQ(u.GetPrinterPaperCount(u"Office"), 5);
    EXPECT_EQ(u.GetPrinterPaperName(5), u"Label 10x15");
    EXPECT_EQ(u.GetPrinterPaperName(6), u"");
    // Three queries in all: the default printer, Nowhere and Office. Reading paper names uses the
    // list kept by the last count and asks nothing.
    EXPECT_EQ(backend->infoQueries, 3);

    // Paper names keep at most 64 characters.
    backend->printers[u"Other"].papers = {
        printtest::Paper(300, 1000, 1000, std::u16string(70, u'x').c_str())};
    // Other has not been asked before, so its changed paper list is read now. The name of 70
    // characters is cut to 64.
    EXPECT_EQ(u.GetPrinterPaperCount(u"Other"), 1);
    EXPECT_EQ(u.GetPrinterPaperName(1), std::u16string(64, u'x'));

    installed.reset();
    installed = std::make_unique<ScopedBackend>(platform::CreateNoPrinterBackend());
    backend = nullptr;
    EXPECT_EQ(u.GetPrinterCount(), 0);
    EXPECT_EQ(u.GetDefaultPrinterName(), u"");
    // Office had five papers earlier; with no printers left the answer must be 0 and not that old
    // list.
    EXPECT_EQ(u.GetPrinterPaperCount(u"Office"), 0);
}

}  // namespace
