// Printer settings on a print backend: no printer (a CUPS server that is not there), a fake
// backend with printers, states, papers and capabilities, and the file sink judged by qpdf and
// pdfinfo.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/tempfolder.h"
#include "engine/model/report/appdata.h"
#include "engine/model/printer/printdefaults.h"
#include "engine/model/printer/printer.h"
#include "modeltest.h"
#include "printtest.h"

namespace {

using namespace vexil;
using platform::PrinterInfo;
using platform::PrinterPaper;

using printtest::FakeBackend;
using printtest::Office;
using printtest::Paper;
using printtest::ClosedPort;
using printtest::ScopedBackend;
using printtest::TestCupsDaemon;


// Base fixture for tests that install a backend of their own. It adds one language text to
// ModelTest, because the no-printer test compares the shown messages word for word with that text.
class Printing : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        marvane::SetLangText(26010, u"未安装打印机，任务不能继续进行。");
    }
};

TEST_F(Printing, WithoutCupsServerThereIsNoPrinter) {
    // CUPS_SERVER is set before the backend is made, so that whenever the CUPS library reads it,
    // it finds this address and not a server of the machine the test runs on.
    const std::string server = "127.0.0.1:" + std::to_string(ClosedPort());
    setenv("CUPS_SERVER", server.c_str(), 1);
    ScopedBackend backend(platform::CreateCupsPrintBackend(2000));
    EXPECT_TRUE(platform::GetPrintBackend().EnumPrinters().empty());

    CVXReport report;
    CVXPrinter& p = report.GetPrinter();
    EXPECT_FALSE(p.CheckPrinterInstalled(false));
    EXPECT_EQ(p.GetPrinterName(), u"");
    // Without a printer the settings still answer with a usable paper: kind 9, 21 by 29.7 cm.
    // Layout code can therefore ask for a size without checking for a printer first.
    EXPECT_EQ(p.GetPaperSize(), 9);
    EXPECT_DOUBLE_EQ(p.GetPaperWidth(), 21);
    EXPECT_DOUBLE_EQ(p.GetPaperLength(), 29.7);
    EXPECT_EQ(p.GetPaperName(), u"A4");
    EXPECT_FALSE(p.GetCanCollate());
    EXPECT_FALSE(p.GetCanDuplex());
    EXPECT_FALSE(p.SupportCustomPaper());
    EXPECT_FALSE(p.GetOnline());

    // Empties the record so that the three messages counted below are exactly one for each dialog.
    recording.ui.shown.clear();
    EXPECT_FALSE(p.PrintDialog());
    EXPECT_FALSE(p.PageSetupDialog());
    EXPECT_FALSE(p.PrinterSetupDialog());
    ASSERT_EQ(recording.ui.shown.size(), 3u);
    for (const auto& s : recording.ui.shown) EXPECT_EQ(s.text, u"未安装打印机，任务不能继续进行。");

    // The device stands in without a document; nothing can be started.
    p.AcquireDC();
    EXPECT_FALSE(p.HasPrinterDC());
    EXPECT_EQ(p.GetPhysicalWidth(), 0);
    EXPECT_FALSE(p.StartDoc(u"x"));
    // AcquireDC is paired with ReleaseDC even when no device came of it; the use count has to
    // return to 0 here as well.
    p.ReleaseDC();
    EXPECT_EQ(p.GetDCUseCount(), 0);
    // The environment belongs to the whole process, so later tests would inherit the dead server
    // address.
    unsetenv("CUPS_SERVER");
}

TEST_F(Printing, BuiltInPaperTable) {
    // Table sizes are in tenths of a millimetre: 1100 by 2200 is a sheet of 110 by 220 mm.
    const PaperSizeEntry* e = FindPaperSizeEntry(100);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->width, 1100);
    EXPECT_EQ(e->length, 2200);
    // A kind without an entry gives null, so callers have to test the pointer before they read a
    // size.
    EXPECT_EQ(FindPaperSizeEntry(2), nullptr);
    e = FindPaperSizeEntry(97);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->width, 1020);
    EXPECT_EQ(e->length, 1760);
    // The count is an out parameter. It is pinned here, so adding or removing a table entry means
    // changing this number too.
    int32_t count = 0;
    platform::GetPaperSizeTable(&count);
    EXPECT_EQ(count, 79);
    // Media of the printer map to the table within 1 mm; the first entry of a size wins.
    e = platform::FindPaperSizeEntryBySize(2095, 2975);
    // 2095 is 5 below the 2100 of A4 and 2975 is 5 above its 2970. Both are off by half a
    // millimetre, so the entry still fits.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, 9);
    EXPECT_EQ(platform::FindPaperSizeEntryBySize(2159, 2794)->kind, 1);
    // The width misses 2100 by 11 tenths of a millimetre, one more than the tolerance. The exact
    // length does not make up for it.
    EXPECT_EQ(platform::FindPaperSizeEntryBySize(2089, 2970), nullptr);
}

// Being online takes three things together: a state that is not stopped, accepting jobs, and no
// offline reason. The last two rows keep the printer idle to show that the state alone does not
// decide.
TEST_F(Printing, OnlineMeansReady) {
    const struct {
        int32_t state;
        bool accepting, offline, online;
    } cases[] = {
        {platform::kPrinterIdle, true, false, true},
        {platform::kPrinterProcessing, true, false, true},
        {platform::kPrinterStopped, true, false, false},
        {platform::kPrinterIdle, false, false, false},  // not accepting jobs
        {platform::kPrinterIdle, true, true, false},    // "offline" state reason
    };
    for (const auto& c : cases) {
        auto fake = std::make_unique<FakeBackend>();
        PrinterInfo info = Office();
        info.state = c.state;
        info.acceptingJobs = c.accepting;
        info.offlineReason = c.offline;
        fake->printers[u"Office"] = info;
        fake->defaultName = u"Office";
        // The backend lives for one pass of the loop. It is declared before the report, so the
        // report is destroyed first, while its backend is still installed.
        ScopedBackend backend(std::move(fake));
        CVXReport report;
        EXPECT_EQ(report.GetPrinter().GetOnline(), c.online)
            << c.state << " " << c.accepting << " " << c.offline;
    }
}

// Fixture with two printers that differ in every capability the tests look at: Office collates,
// has no duplex and lists papers; Other is the reverse. Switching between them shows whether a
// setting follows the printer or stays.
class FakePrinting : public Printing {
protected:
    void SetUp() override {
        Printing::SetUp();
        auto fake = std::make_unique<FakeBackend>();
        fake->printers[u"Office"] = Office();
        PrinterInfo other = Office();
        other.name = u"Other";
        other.canCollate = false;
        other.canDuplex = true;
        // With no papers listed, a paper lookup on Other can be answered by the built-in table
        // alone.
        other.papers.clear();
        fake->printers[u"Other"] = other;
        fake->defaultName = u"Office";
        backend_ = std::make_unique<ScopedBackend>(std::move(fake));
    }
    // The reports are locals of the test bodies, so they are already gone when the backend is
    // dropped here.
    void TearDown() override { backend_.reset(); }
    std::unique_ptr<ScopedBackend> backend_;
};

TEST_F(FakePrinting, DefaultPrinterAndCapabilities) {
    CVXReport report;
    CVXPrinter& p = report.GetPrinter();
    EXPECT_TRUE(p.CheckPrinterInstalled(false));
    EXPECT_EQ(p.GetPrinterName(), u"Office");
    // Kind 1 comes from the printer. With no printer installed, the same call gives 9.
    EXPECT_EQ(p.GetPaperSize(), 1);
    EXPECT_EQ(p.GetPaperName(), u"Letter");
    EXPECT_TRUE(p.GetCanCollate());
    EXPECT_FALSE(p.GetCanDuplex());
    // The capabilities have to be read again when the name changes; values kept from Office would
    // fail both checks below.
    p.SetPrinterName(u"Other");
    EXPECT_EQ(p.GetPrinterName(), u"Other");
    EXPECT_FALSE(p.GetCanCollate());
    EXPECT_TRUE(p.GetCanDuplex());
    // An unknown printer falls back to the default one.
    p.SetPrinterName(u"Nowhere");
    EXPECT_EQ(p.GetPrinterName(), u"Office");
}

// The name is looked up in steps: an exact match in any case, then the first paper that begins
// with the text, and finally the user-defined kind 256. After a match GetPaperName gives back the
// text as it was passed in, "a4" and not the printer's spelling.
TEST_F(FakePrinting, SetPaperNamePrefersExactMatch) {
    const struct {
        const char16_t* name;
        int32_t kind;
        const char16_t* formName;
    } cases[] = {
        {u"a4", 9, u"a4"},       // exact in any case, though "A4 Extra" comes first
        {u"A4 E", 53, u"A4 E"},  // a prefix in any case
        {u"let", 1, u"let"},     // the first paper the prefix fits
        {u"Tabloid", 256, u""},  // no paper: user-defined with the present size
    };
    // A new report for each row keeps the paper of one row from influencing the next.
    for (const auto& c : cases) {
        CVXReport report;
        CVXPrinter& p = report.GetPrinter();
        p.SetPaperSize(70);  // A6: the size a user-defined paper keeps
        p.SetPaperName(c.name);
        EXPECT_EQ(p.GetPaperSize(), c.kind) << marvane::Utf16ToUtf8(std::u16string(c.name));
        // The user-defined row is judged by its size instead of its name: 1050 by 1480 is the 105
        // by 148 mm of the A6 set before the lookup.
        if (c.kind == 256) {
            EXPECT_EQ(p.GetDevModePaperWidth(), 1050);
            EXPECT_EQ(p.GetDevModePaperLength(), 1480);
        } else {
            EXPECT_EQ(p.GetPaperName(), c.formName);
        }
    }
}

TEST_F(FakePrinting, SetPaperSizeTakesTableThenDriver) {
    CVXReport report;
    CVXPrinter& p = report.GetPrinter();
    p.SetPaperSize(100);  // the table knows it
    EXPECT_EQ(p.GetDevModePaperWidth(), 1100);
    EXPECT_EQ(p.GetDevModePaperLength(), 2200);
    p.SetPaperSize(257);  // only the printer knows it
    EXPECT_EQ(p.GetDevModePaperWidth(), 1000);
    EXPECT_EQ(p.GetDevModePaperLength(), 1500);
    EXPECT_EQ(p.GetPaperName(), u"Label 10x15");
    p.SetPrinterName(u"Other");  // lists no papers
    // Gives the paper a known size first, so that the next call has something to leave unchanged.
    p.SetPaperSize(9);
    // No size is found for this code, since Other lists no papers. Width and length therefore stay
    // at the 2100 by 2970 of kind 9 and do not drop to zero.
    p.SetPaperSize(258);
    EXPECT_EQ(p.GetDevModePaperWidth(), 2100);
    EXPECT_EQ(p.GetDevModePaperLength(), 2970);
}

TEST_F(FakePrinting, TemplatePaperIsAppliedWhenNeeded) {
    CVXReport report;
    ASSERT_TRUE(
        modeltest::LoadPlainJson(report,
                                 u"{\"Version\":\"7.0.0.0\",\"Printer\":{\"Size\":256,\"Width\":30,"
                                 u"\"Oriention\":\"Landscape\"}}"));
    CVXPrinter& p = report.GetPrinter();
    EXPECT_TRUE(p.IsDesignPending());
    // Loading only marks the design paper as pending. This first read applies it and clears the
    // mark, so the order of the three checks matters.
    EXPECT_EQ(p.GetPaperSize(), 256);
    EXPECT_FALSE(p.IsDesignPending());
    // The template gives its width in centimetres, so 30 becomes 3000 tenths of a millimetre. It
    // names no length, which stays at the 29.7 cm of A4.
    EXPECT_EQ(p.GetDevModePaperWidth(), 3000);
    EXPECT_EQ(p.GetDevModePaperLength(), 2970);
    EXPECT_EQ(p.GetPaperOrientation(), 2);

    // Setting a design value to what it is marks nothing; a change does.
    CVXReport fresh;
    CVXPrinter& f = fresh.GetPrinter();
    // A fresh report already has design kind 9, so this call changes nothing and must not cause
    // the paper to be applied again.
    f.SetDesignPaperSize(9);
    EXPECT_FALSE(f.IsDesignPending());
    f.SetDesignPaperSize(11);
    EXPECT_TRUE(f.IsDesignPending());
    EXPECT_EQ(f.GetPaperSize(), 11);
    // 1480 is the 148 mm width of A5, which shows that reading the paper size applied the pending
    // kind 11.
    EXPECT_EQ(f.GetDevModePaperWidth(), 1480);
}

// The design paper kind takes every paper code a device mode can hold, drivers' own codes above
// 256 included; a code outside 1-32767 is refused with a report and changes nothing.
TEST_F(FakePrinting, DesignPaperKindTakesEveryDeviceCode) {
    CVXReport report;
    CVXPrinter& p = report.GetPrinter();
    const struct {
        int32_t kind;
        bool taken;
    } cases[] = {{300, true}, {32767, true}, {1, true}, {0, false}, {32768, false}, {-9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Assigned to the field directly, past the setter's check, so that each row starts from
        // the same value and a refused code has a 9 to leave in place.
        p.DesignPaperSize = 9;
        recording.ui.shown.clear();
        p.SetDesignPaperSize(c.kind);
        EXPECT_EQ(p.DesignPaperSize, c.taken ? c.kind : 9);
        // A refusal shows exactly one message. The assertion stops the test on a wrong count,
        // before the first entry is read.
        ASSERT_EQ(recording.ui.shown.size(), c.taken ? 0u : 1u);
        if (!c.taken) {
            // Looks for the limits alone, so the rest of the message may be reworded.
            EXPECT_NE(recording.ui.shown[0].text.find(u"1-32767"), std::u16string::npos);
        }
    }
}

TEST_F(FakePrinting, CustomSizeRefusesValuesThatDoNotFit) {
    CVXReport report;
    CVXPrinter& p = report.GetPrinter();
    p.SetCustomPaperSize(10, 20);
    EXPECT_EQ(p.GetDevModePaperWidth(), 1000);
    // Each bad width comes with a valid length, so the width alone causes the refusal. NaN is
    // false in every ordered comparison and slips through a check that merely asks for too small
    // or too large; 1e300 has no integer value to be converted to.
    for (double bad : {std::nan(""), 1e300, -5.0, 0.0}) {
        p.SetCustomPaperSize(bad, 20);
        EXPECT_EQ(p.GetDevModePaperWidth(), 1000) << bad;
    }
}

TEST_F(FakePrinting, ResetToDefaultsClearsDesignNames) {
    CVXReport report;
    CVXPrinter& p = report.GetPrinter();
    // Names and kind are set together to a paper of the printer's own. If a name outlived the
    // reset, it would contradict the default kind 9.
    p.DesignPrinterName = u"Office";
    p.DesignPaperName = u"Label 10x15";
    p.DesignPaperSize = 257;
    p.ResetToDefaults();
    EXPECT_EQ(p.DesignPrinterName, u"");
    EXPECT_EQ(p.DesignPaperName, u"");
    EXPECT_EQ(p.DesignPaperSize, 9);
}

// The copies are split between sending the pages again (passes) and asking the printer for them
// (jobCopies), and the product must be the number wanted. Three in both places would give nine.
TEST(PrintingPlans, CopiesAreNeverSquared) {
    for (int copies : {1, 3})
        for (bool collate : {false, true})
            for (bool canCollate : {false, true}) {
                VXCopyPlan plan = PlanCopies(copies, collate, canCollate);
                EXPECT_EQ(plan.passes * plan.jobCopies, copies) << copies << collate << canCollate;
                // The printer collates only what it can.
                if (collate && !canCollate) {
                    // A printer that cannot collate would stack equal pages, so three collated
                    // copies become three passes of one copy each.
                    EXPECT_EQ(plan.jobCopies, 1);
                }
            }
}

// The first number is a choice and not a count of pages: 3 stands for a grid of 2 by 2, 5 for 4 by
// 2 and 6 for 4 by 4. Values outside the known choices give 1 by 1, so a caller never gets an
// empty grid.
TEST(PrintingPlans, PagesPerSheetGrid) {
    const struct {
        int32_t sheetPages, columns, rows;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 2, 1}, {3, 2, 2},
                 {4, 3, 2}, {5, 4, 2}, {6, 4, 4}, {7, 1, 1}};
    for (const auto& c : cases) {
        // Starting from 0 shows that the function writes both values in the fallback cases too.
        int32_t columns = 0, rows = 0;
        GetPagesPerSheetGrid(c.sheetPages, columns, rows);
        EXPECT_EQ(columns, c.columns) << c.sheetPages;
        EXPECT_EQ(rows, c.rows) << c.sheetPages;
    }
}

// Has to be called between StartPage and EndPage, when there is a page to draw on. The cairo
// context holds its own reference to the surface, and destroying it leaves the surface to the
// document.
void DrawBox(platform::IvxPrintDocument* doc) {
    cairo_t* cr = cairo_create(doc->GetPageSurface());
    cairo_rectangle(cr, 96, 96, 200, 100);  // 1 inch in, user units of 1/96 inch
    cairo_fill(cr);
    cairo_destroy(cr);
}

TEST_F(Printing, FileSinkWritesOnePdfPerJobWithPageSizes) {
    testutil::TempFolder folder;
    ScopedBackend backend(platform::CreateFileSinkPrintBackend(folder.path16()));
    CVXReport report;
    CVXPrinter& p = report.GetPrinter();
    ASSERT_TRUE(p.CheckPrinterInstalled(false));
    EXPECT_EQ(p.GetPrinterName(), platform::kFileSinkPrinterName);
    EXPECT_TRUE(p.GetOnline());

    p.AcquireDC();
    ASSERT_TRUE(p.HasPrinterDC());
    EXPECT_EQ(p.GetDpiX(), 600);
    // 210 / 25.4 * 600 is 4960.6, rounded to 4961 dots.
    EXPECT_EQ(p.GetPhysicalWidth(), 4961);  // 210 mm at 600 dpi
    ASSERT_TRUE(p.StartDoc(u"Three pages"));
    ASSERT_TRUE(p.StartPage());
    DrawBox(p.GetPrintDocument());
    ASSERT_TRUE(p.EndPage());
    p.SetPaperOrientation(2);
    // A paper change between pages takes two steps: the setting, then the reset that hands it to
    // the open device. The width is now the long side, 297 / 25.4 * 600 = 7015.7, rounded to 7016.
    p.ResetDeviceContext();
    EXPECT_EQ(p.GetPhysicalWidth(), 7016);
    ASSERT_TRUE(p.StartPage());
    DrawBox(p.GetPrintDocument());
    ASSERT_TRUE(p.EndPage());
    // Back to upright before the paper changes, or the A5 page would come out lying on its side.
    p.SetPaperOrientation(1);
    p.SetPaperSize(11);  // A5
    p.ResetDeviceContext();
    ASSERT_TRUE(p.StartPage());
    DrawBox(p.GetPrintDocument());
    ASSERT_TRUE(p.EndPage());
    ASSERT_TRUE(p.EndDoc());
    p.ReleaseDC();

    // No slash is added, so the folder path has to end with one.
    const std::string pdf = folder.path() + "1.pdf";
    ASSERT_TRUE(folder.Exists("1.pdf"));
    int status = -1;
    // Error output is merged into the captured text, so a failed check shows what qpdf complained
    // about.
    std::string check = testutil::RunCommand("qpdf --check '" + pdf + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(testutil::PdfPageCount(pdf), 3);
    // Sizes are in points, 72 to the inch: 210 mm is 595.28, 297 mm is 841.89 and 148 mm is
    // 419.53. The second pair is turned because that page was landscape.
    EXPECT_EQ(
        testutil::PdfPageSizesDiffer(pdf, {{595.28, 841.89}, {841.89, 595.28}, {419.53, 595.28}}),
        "");
}

TEST_F(Printing, FileSinkDropsAbortedAndEmptyDocuments) {
    testutil::TempFolder folder;
    ScopedBackend backend(platform::CreateFileSinkPrintBackend(folder.path16()));
    CVXReport report;
    CVXPrinter& p = report.GetPrinter();
    p.AcquireDC();
    ASSERT_TRUE(p.StartDoc(u"aborted"));
    ASSERT_TRUE(p.StartPage());
    ASSERT_TRUE(p.EndPage());
    // Aborting drops the document but not the device, so the next StartDoc works without another
    // AcquireDC.
    p.AbortDoc();
    ASSERT_TRUE(p.StartDoc(u"released while open"));
    ASSERT_TRUE(p.StartPage());
    p.ReleaseDC();  // the last use drops the open document
    p.AcquireDC();
    ASSERT_TRUE(p.StartDoc(u"empty"));
    EXPECT_FALSE(p.EndPage());  // no page started
    p.EndDoc();
    p.ReleaseDC();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << folder.path();
}

}  // namespace

// ---- A CUPS daemon of the test's own --------------------------------------------------------


TEST_F(Printing, CupsJobArrivesAsOnePdfWithItsPages) {
    if (geteuid() != 0 || !std::filesystem::exists("/usr/sbin/cupsd"))
        GTEST_SKIP() << "needs root and cupsd (package cups-daemon)";
    // Declared before the backend and the report, so it is destroyed after them and the server
    // outlives its users.
    TestCupsDaemon daemon;
    ASSERT_TRUE(daemon.ready()) << daemon.Log();
    setenv("CUPS_SERVER", daemon.server().c_str(), 1);
    ScopedBackend backend(platform::CreateCupsPrintBackend(2000));

    CVXReport report;
    CVXPrinter& p = report.GetPrinter();
    ASSERT_TRUE(p.CheckPrinterInstalled(false)) << daemon.Log();
    EXPECT_EQ(p.GetPrinterName(), u"vexil-raw");
    EXPECT_TRUE(p.GetOnline());
    EXPECT_EQ(p.GetPaperSize(), 9);  // a raw queue lists no media: the A4 of the device mode

    // An aborted document is never submitted.
    p.AcquireDC();
    ASSERT_TRUE(p.StartDoc(u"aborted"));
    ASSERT_TRUE(p.StartPage());
    ASSERT_TRUE(p.EndPage());
    p.AbortDoc();
    ASSERT_TRUE(p.StartDoc(u"three"));
    for (int page = 0; page < 3; ++page) {
        // The middle page lies on its side and the others stand upright, so the page sizes in the
        // finished file show whether each page got its own setting.
        p.SetPaperOrientation(page == 1 ? 2 : 1);
        p.ResetDeviceContext();
        ASSERT_TRUE(p.StartPage());
        DrawBox(p.GetPrintDocument());
        ASSERT_TRUE(p.EndPage());
    }
    EXPECT_TRUE(p.EndDoc()) << daemon.Log();
    p.ReleaseDC();

    std::vector<std::string> jobs;
    // The spool file may turn up some time after EndDoc, so the folder is polled up to 100 times,
    // 0.1 seconds apart, which is about 10 seconds at most.
    for (int i = 0; i < 100 && jobs.empty(); ++i) {
        jobs = daemon.JobFiles();
        if (jobs.empty()) usleep(100000);
    }
    // Exactly one file: a second one would mean that the aborted document was sent or that the
    // pages went out as separate jobs.
    ASSERT_EQ(jobs.size(), 1u) << daemon.Log();
    auto sizes = testutil::PdfPageSizes(jobs[0], 3);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_NEAR(sizes[1].first, 841.89, 0.05);
    unsetenv("CUPS_SERVER");
}

// Commas and spaces both separate, and empty parts are skipped. A reversed range is put in order,
// 7-4 becoming 4 to 7. An open end does not run to the last page: "5-" is page 5 alone. A leading
// minus is a sign, so "-2" gives page -2; the parser does not limit numbers to real pages.
TEST(PrintingPlans, PageRangeText) {
    const struct {
        const char16_t* text;
        std::vector<VXPageRange> ranges;
    } cases[] = {
        {u"1-3,5", {{1, 3}, {5, 5}}},
        {u"7-4 9", {{4, 7}, {9, 9}}},
        {u"1, 3", {{1, 1}, {3, 3}}},
        {u"5-", {{5, 5}}},
        {u"-2", {{-2, -2}}},
        {u",, ,", {}},
        {u"x-2", {{0, 2}}},                            // nothing readable is 0
        {u"99999999999", {{2147483647, 2147483647}}},  // digits saturate, never wrap
        {u"-99999999999", {{-2147483647 - 1, -2147483647 - 1}}},
    };
    // The table writes the smallest 32-bit number as -2147483647 - 1, because 2147483648 does not
    // fit an int and the minus would be applied only afterwards.
    for (const auto& c : cases) {
        std::vector<VXPageRange> ranges;
        ParsePageRangeText(c.text, ranges);
        EXPECT_EQ(ranges, c.ranges) << marvane::Utf16ToUtf8(std::u16string(c.text));
    }
}

// Range type 1 takes all pages, 2 the current one and 3 the selection; page type 2 then keeps odd
// pages and 3 even ones. So "2-4" with type 3 on five pages goes from 2, 3, 4 to 2, 4. A range up
// to 2147483647 must end at the last page, as a 32-bit counter could not step past it.
TEST(PrintingPlans, PageListIsClippedToThePages) {
    const struct {
        int32_t rangeType, current;
        const char16_t* selection;
        int32_t pageType, pageCount;
        std::vector<int32_t> pages;
    } cases[] = {
        {3, 0, u"2-4", 3, 5, {2, 4}},  // even pages of the selection
        {3, 0, u"2-4", 2, 5, {3}},     // odd pages
        {3, 0, u"10-12", 1, 5, {}},    // nothing to print
        {3, 0, u"1-2147483647", 1, 5, {1, 2, 3, 4, 5}},
        {3, 0, u"99999999999", 1, 5, {}},
        {3, 0, u"4-5,1", 1, 5, {4, 5, 1}},  // text order
        {1, 0, u"", 1, 3, {1, 2, 3}},
        {2, 2, u"", 1, 3, {2}},
        {2, 7, u"", 1, 3, {}},
        {9, 0, u"1", 1, 3, {}},  // unknown range type
        {1, 0, u"", 4, 3, {}},   // unknown page type
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildPrintPageList(c.rangeType, c.current, c.selection, c.pageType, c.pageCount),
                  c.pages)
            << marvane::Utf16ToUtf8(std::u16string(c.selection)) << " " << c.rangeType;
}

TEST_F(FakePrinting, SavedPrintOffsetIsLoadedForThePrinter) {
    testutil::TempFolder config;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the text getenv points to may not survive the setenv below. After
    // that the old pointer is used just to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    CVXReport report;
    CVXPrinter& p = report.GetPrinter();
    p.PrintOffsetSaveToLocal = true;
    // The process's option file is made once; the record goes into whichever file it uses.
    ASSERT_TRUE(CVXAppData::Instance().SetPrintOffset(u"Office", 1, 0.25, -0.5));
    p.LoadSavedPrintOffset();
    EXPECT_DOUBLE_EQ(p.PrintOffsetX, 0.25);
    EXPECT_DOUBLE_EQ(p.PrintOffsetY, -0.5);
    p.SetPrinterName(u"Other");
    // A value other than 0 shows the difference between an offset left alone and one reset for
    // want of a record.
    p.PrintOffsetX = 1;
    p.LoadSavedPrintOffset();  // nothing stored for this printer
    EXPECT_DOUBLE_EQ(p.PrintOffsetX, 1);
    // A variable that was not set is removed again, since an empty one is not the same as none.
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(FakePrinting, DialogChoiceOfAnotherPrinterKeepsPaperAndJobSettings) {
    CVXReport report;
    CVXPrinter& p = report.GetPrinter();
    p.SetPaperSize(9);
    p.SetPaperOrientation(2);
    p.SetCopies(3);
    // A copy in which just the device name changes, so whatever differs afterwards comes from
    // applying it and not from the choice itself.
    VXDEVMODE chosen = *p.GetDevMode();
    chosen.deviceName = u"Other";
    p.ApplyDevModeAndNames(&chosen, u"Other");
    EXPECT_EQ(p.GetPrinterName(), u"Other");
    EXPECT_EQ(p.GetPaperSize(), 9);
    EXPECT_EQ(p.GetPaperOrientation(), 2);
    EXPECT_EQ(p.GetCopies(), 3);
    // The sizes of a listed paper are filled again when read.
    EXPECT_EQ(p.GetDevModePaperWidth(), 2100);
    EXPECT_EQ(p.GetDevModePaperLength(), 2970);

    p.SelectionPrintPages = u"1-2";
    p.PrintRangeType = 3;
    p.PrintPageType = 2;
    // The reset reaches beyond the page range: the three copies that survived the change of
    // printer go back to one as well.
    p.ResetPrintRange();
    EXPECT_EQ(p.SelectionPrintPages, u"");
    EXPECT_EQ(p.PrintRangeType, 1);
    EXPECT_EQ(p.PrintPageType, 1);
    EXPECT_EQ(p.PageCount, -1);
    EXPECT_EQ(p.GetCopies(), 1);
}
