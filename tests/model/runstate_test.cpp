/*
 * Checks how a report handles abort requests, numbers its system variables, moves through detail
 * rows, decides page breaks and converts its lengths between units. Tests built on the fixture act
 * on a fresh report member, and those that need records fill its detail grid through a shared
 * helper. The thread test and the page-break cases build their own reports instead. Several tests
 * first ask their question without a detail grid and then add one, so the order of calls inside
 * them matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "core/datetime.h"
#include "core/exceptions.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "modeltest.h"
#include "platform/printing.h"

using namespace vexil;

namespace {

class RunState : public modeltest::ModelTest {
protected:
    // A detail grid whose recordset holds `count` records with the integer field N = 1 .. count.
    CVXRecordset* FillGrid(int count) {
        // EnsureDetailGrid supplies the grid, so callers can first test the report without one.
        // The field is added before the store is opened, and a record takes its value between
        // Append and Post.
        CVXRecordset* rs = report.EnsureDetailGrid()->GetRecordset();
        CVXField* n = rs->AddField(u"N", kFieldInteger);
        rs->OpenStore(true);
        for (int i = 1; i <= count; ++i) {
            EXPECT_TRUE(rs->Append());
            n->SetAsInteger(i);
            EXPECT_TRUE(rs->Post());
        }
        // Puts the cursor back on N = 1, the starting point the record number checks rely on.
        rs->First();
        return rs;
    }
    static int32_t CurrentN(CVXRecordset* rs) { return rs->FieldByName(u"N")->GetAsInteger(); }

    CVXReport report;
};

}  // namespace

TEST_F(RunState, AbortIsThrownOnceAtTheNextCheck) {
    // With no request pending the check must return quietly; an exception here would end the test.
    report.CheckAbort(u"PageStart");  // nothing pending
    report.Abort();
    try {
        report.CheckAbort(u"PageStart");
        FAIL() << "no abort thrown";
    } catch (const marvane::CvxException& e) {
        EXPECT_EQ(e.message(), u"report running has aborted by call Abort method at PageStart.");
    }
    // The throw consumed the request, so the same check passes the second time.
    EXPECT_NO_THROW(report.CheckAbort(u"PageStart"));
}

// The worker waits for looping before it calls Abort, so the request arrives while the main thread
// is already inside its checking loop. The exception is raised in the thread that calls
// CheckAbort, not in the one that calls Abort.
TEST(RunStateThreads, AbortFromAnotherThreadStopsACheckingLoop) {
    CVXReport report;
    std::atomic<bool> looping{false};
    std::atomic<long> checks{0};
    std::thread canceller([&] {
        while (!looping.load()) std::this_thread::yield();
        report.Abort();
    });
    bool aborted = false;
    // Bounds the loop, so an abort that is never seen fails the test after 20 seconds instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    try {
        while (std::chrono::steady_clock::now() < deadline) {
            looping.store(true);
            report.CheckAbort(u"ProcessRecord");
            ++checks;
        }
    } catch (const marvane::CvxException&) {
        aborted = true;
    }
    // The worker must be joined before its std::thread is destroyed, otherwise the program
    // terminates. It has always been released by then, because looping is set before the first
    // check.
    canceller.join();
    EXPECT_TRUE(aborted);
    EXPECT_FALSE(report.AbortRequested.load());
}

// Older codes carry the group level in the number itself: 5, 6 and 7 become vxsvGroupRowNo with
// index 1, 2 and 3, and 16 to 18 do the same for vxsvGroupNo. NormalizeSystemVar rewrites both
// arguments in place.
TEST_F(RunState, OlderSystemVariableCodes) {
    struct Case {
        int32_t code;
        bool normalizes;
        int32_t named;
        int32_t index;
    } cases[] = {
        {5, true, vxsvGroupRowNo, 1},       {6, true, vxsvGroupRowNo, 2},
        {7, true, vxsvGroupRowNo, 3},       {10, true, vxsvGroupPageNo, 1},
        {12, true, vxsvGroupPageNo, 3},     {13, true, vxsvGroupPageCount, 1},
        {15, true, vxsvGroupPageCount, 3},  {16, true, vxsvGroupNo, 1},
        {18, true, vxsvGroupNo, 3},         {vxsvRecordNo, true, vxsvRecordNo, 7},
        {9, false, 9, 7},  // no detail grid: nothing is mapped
    };
    for (const Case& c : cases) {
        // Index starts at 7, a value none of the mapped codes produces, so an untouched index can
        // be told from a written one. Code 12 must turn it into 3, while vxsvRecordNo succeeds and
        // leaves it at 7.
        int32_t code = c.code, index = 7;
        EXPECT_EQ(report.NormalizeSystemVar(code, index), c.normalizes) << c.code;
        EXPECT_EQ(code, c.named) << c.code;
        EXPECT_EQ(index, c.normalizes && c.code != vxsvRecordNo ? c.index : 7) << c.code;
    }
    // Without a grid: code 9 is the group number of no group, the group row number 0.
    EXPECT_EQ(report.SystemVarValue(9), 1);
    EXPECT_EQ(report.SystemVarValue(6), 0);
    EXPECT_EQ(report.SystemVarValue(17), 1);
    // With a grid, code 9 names its innermost group (none here).
    report.EnsureDetailGrid();
    int32_t code = 9, index = 7;
    EXPECT_TRUE(report.NormalizeSystemVar(code, index));
    EXPECT_EQ(code, vxsvGroupNo);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(report.SystemVarValue(9), 1);
    EXPECT_EQ(report.SystemVarValue(vxsvGroupCount), 0);
}

TEST_F(RunState, RecordVariablesFollowTheGrid) {
    EXPECT_EQ(report.SystemVarValue(vxsvRecordNo), 1);  // no grid
    EXPECT_EQ(report.SystemVarValue(vxsvRecordCount), 0);
    CVXRecordset* rs = FillGrid(4);
    EXPECT_EQ(report.SystemVarValue(vxsvRecordCount), 4);
    EXPECT_EQ(report.SystemVarValue(vxsvRecordNo), 1);
    rs->MoveToRecord(2);
    // The variable counts from 1 and the recordset from 0: after MoveToRecord(2) it gives 3, while
    // GetRunningRecordNo gives 2.
    EXPECT_EQ(report.SystemVarValue(vxsvRecordNo), 3);
    EXPECT_EQ(report.GetRunningRecordNo(), 2);
    // Page count marks its use; the unnamed codes and BookmarkText give 0.
    report.PageCountUsed = false;
    EXPECT_EQ(report.SystemVarValue(vxsvPageCount), 0);
    EXPECT_TRUE(report.PageCountUsed);
    report.PageCountUsed = false;
    EXPECT_EQ(report.SystemVarValue(vxsvGroupPageNo), 0);
    EXPECT_TRUE(report.PageCountUsed);
    EXPECT_EQ(report.SystemVarValue(vxsvBookmarkText), 0);
    EXPECT_EQ(report.SystemVarValue(29), 0);
    EXPECT_EQ(report.SystemVarValue(-3), 0);
    // The current date and time as an OLE date, to the second.
    const double before = marvane::DateTimeValueToOleDate(marvane::CurrentDateTimeValue());
    // The reading is taken between two clock readings converted the same way, so the check holds
    // however slowly the test runs.
    const double now = report.SystemVarValue(vxsvCurrentDateTime);
    const double after = marvane::DateTimeValueToOleDate(marvane::CurrentDateTimeValue());
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_GT(now, 40000);  // after 2009
}

// Detail rows count from 1. Zero, negative numbers and numbers past the last row leave the cursor
// where it is.
TEST_F(RunState, MoveToDetailRow) {
    report.MoveToDetailRow(1);  // no grid: nothing
    CVXRecordset* rs = FillGrid(3);
    // The rows are the grid's row entries: none before a layout.
    report.MoveToDetailRow(1);
    EXPECT_EQ(rs->RecordNo(), 0);
    report.GetDetailGrid()->PrepareRowLayout();
    // Starts from N = 3, so that a call wrongly clamped to the first row would show up as 1.
    rs->MoveToRecord(2);
    report.MoveToDetailRow(0);
    EXPECT_EQ(CurrentN(rs), 3);
    report.MoveToDetailRow(-4);
    EXPECT_EQ(CurrentN(rs), 3);
    report.MoveToDetailRow(1);
    EXPECT_EQ(CurrentN(rs), 1);
    report.MoveToDetailRow(2);
    EXPECT_EQ(CurrentN(rs), 2);
    report.MoveToDetailRow(4);  // beyond the rows: stays
    EXPECT_EQ(CurrentN(rs), 2);
}

TEST_F(RunState, ForceNewPageAndPageQuestionsWhileIdle) {
    report.ForceNewPage();
    report.DisplayMode = CVXReport::kDisplayScreen;
    report.ForceNewPage();
    EXPECT_TRUE(recording.ui.shown.empty());
    EXPECT_EQ(report.GetPageBlankHeight(), 0);  // no page being generated
    EXPECT_TRUE(report.GetFirstPass());
    // Nonzero starting values prove that GetPageOffset writes both results even when no page is
    // being generated.
    int32_t x = 5, y = 5;
    report.GetPageOffset(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(report.GetBookmarkText(1), u"");
}

// In these cases NewPage 2 breaks before the part, 3 after it, 4 on both sides and 1 on neither.
// The start is decided by the first part present in the order header, grid, footer, and the end by
// the first present in the reverse order. For {4, 3, 1} the header gives a start break and the
// footer's 1 prevents an end break, although the grid has 3.
TEST_F(RunState, NewPageAtTheStartAndTheEnd) {
    EXPECT_FALSE(report.StartsWithNewPage());
    EXPECT_FALSE(report.EndsWithNewPage());
    struct Case {
        int header, grid, footer;  // 0: the part is missing
        bool starts, ends;
    } cases[] = {
        {3, 2, 0, false, false},  // the header decides the start even when the grid breaks before
        {3, 3, 0, false, true},   // and the grid the end
        {0, 2, 0, true, false},
        {0, 4, 0, true, true},
        {0, 0, 2, true, false},
        {0, 0, 4, true, true},
        {2, 1, 1, true, false},  // the footer decides the end
        {4, 3, 1, true, false},
        {1, 2, 3, false, true},
        {2, 0, 0, true, false},
        {3, 0, 0, false, true},
        {0, 3, 2, false, false},  // the grid decides the start, the footer the end
    };
    for (const Case& c : cases) {
        CVXReport r;
        if (c.header) r.GetReportHeaders().Add()->NewPage = c.header;
        // For {2, 0, 0} this second header would make the report end with a new page if it were
        // consulted.
        if (c.header) r.GetReportHeaders().Add()->NewPage = 4;  // only the first one counts
        if (c.grid) r.EnsureDetailGrid()->NewPage = c.grid;
        if (c.footer) r.GetReportFooters().Add()->NewPage = c.footer;
        SCOPED_TRACE(testing::Message() << c.header << c.grid << c.footer);
        EXPECT_EQ(r.StartsWithNewPage(), c.starts);
        EXPECT_EQ(r.EndsWithNewPage(), c.ends);
    }
}

TEST_F(RunState, UnitChangeConvertsEveryLength) {
    CVXReportHeader* header = report.GetReportHeaders().Add();
    // The lengths are multiples or halves of 2.54 cm, so they become round numbers in inches: 7.62
    // gives 3 and 1.27 gives 0.5.
    header->Height = 2.54;
    CVXControl* inHeader = header->Controls.Add(vxctStaticBox);
    inHeader->Left = 5.08;
    CVXPageFooter* footer = report.EnsurePageFooter();
    footer->Height = 1.27;
    CVXControl* floating = report.EnsureFloatControls()->Add(vxctStaticBox);
    floating->Left = 2.54;
    floating->Top = 7.62;
    report.GetPrinter().LeftMargin = 2.54;

    EXPECT_FALSE(report.ChangeUnit(3));  // refused, nothing changes
    EXPECT_EQ(report.Unit, vxmuCm);
    // The refusal shows one message; ASSERT stops the test before shown[0] is read from an empty
    // list.
    ASSERT_EQ(recording.ui.shown.size(), 1u);
    EXPECT_NE(recording.ui.shown[0].text.find(u"Report::Unit Write"), std::u16string::npos);

    ASSERT_TRUE(report.ChangeUnit(vxmuInch));
    EXPECT_EQ(report.Unit, vxmuInch);
    EXPECT_DOUBLE_EQ(report.PixelsPerUnitX, 96);
    EXPECT_DOUBLE_EQ(header->Height, 1);
    EXPECT_DOUBLE_EQ(inHeader->Left, 2);
    EXPECT_DOUBLE_EQ(footer->Height, 0.5);
    EXPECT_DOUBLE_EQ(floating->Left, 1);
    EXPECT_DOUBLE_EQ(floating->Top, 3);
    EXPECT_DOUBLE_EQ(report.GetPrinter().LeftMargin, 1);
    // The same unit again changes nothing; back to centimetres restores the lengths.
    ASSERT_TRUE(report.ChangeUnit(vxmuInch));
    EXPECT_DOUBLE_EQ(floating->Left, 1);
    ASSERT_TRUE(report.ChangeUnit(vxmuCm));
    EXPECT_DOUBLE_EQ(floating->Left, 2.54);
    EXPECT_DOUBLE_EQ(header->Height, 2.54);
    EXPECT_NEAR(report.PixelsPerUnitX, 96 / 2.54, 1e-12);
}

TEST_F(RunState, PrintableSizeOfTheDefaultPaper) {
    // Without a printer the paper is A4 (21 x 29.7 cm) with 2.5 cm margins.
    platform::SetPrintBackend(platform::CreateNoPrinterBackend());
    double w = 0, h = 0;
    report.GetPaperSizeInUnit(w, h);
    // Both margins come off each side: 21 - 2 * 2.5 = 16 and 29.7 - 2 * 2.5 = 24.7.
    EXPECT_NEAR(w, 16, 1e-9);
    EXPECT_NEAR(h, 24.7, 1e-9);
    // Orientation 2 swaps width and height; the margins are equal on all sides, so the printable
    // sizes simply trade places.
    report.GetPrinter().SetPaperOrientation(2);
    report.GetPaperSizeInUnit(w, h);
    EXPECT_NEAR(w, 24.7, 1e-9);
    EXPECT_NEAR(h, 16, 1e-9);
    ASSERT_TRUE(report.ChangeUnit(vxmuInch));
    report.GetPaperSizeInUnit(w, h);
    EXPECT_NEAR(w, 24.7 / 2.54, 1e-9);
    EXPECT_NEAR(h, 16 / 2.54, 1e-9);
}

TEST_F(RunState, TitleAndProgress) {
    // The language text stands in for the title only while Title is empty.
    marvane::SetLangText(29023, u"你的报表标题");
    EXPECT_EQ(report.GetTitleOrDefault(), u"你的报表标题");
    report.Title = u"Sales";
    EXPECT_EQ(report.GetTitleOrDefault(), u"Sales");
}
