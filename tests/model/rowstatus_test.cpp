/*
 * Exercises CvxDetailRowStatusList against a fake grid whose entries carry a preset kind and shown
 * flag. The fixture builds a real five-record recordset, and the fake moves it as a side effect of
 * evaluating an entry, so the tests can tell whether the list puts the position back. A test fills
 * the entries, calls Reset to size the list and, where numbering matters, Rebuild to walk the
 * rows. It then reads the stored records or steps between visible rows. The evaluation counter
 * shows whether an answer came from a stored status or from asking the grid.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/data/recordset.h"
#include "engine/model/report/report.h"
#include "engine/model/grid/rowstatus.h"
#include "modeltest.h"

using namespace vexil;

namespace {

// Row entries of a grid: a kind and a shown flag each; evaluating an entry moves the recordset
// to the entry's record (its index, or the last record) and makes it current, as the grid does.
class FakeRows : public IvxRowEntrySource {
public:
    struct Entry {
        int32_t kind;
        bool shown;
    };
    std::vector<Entry> entries;
    bool numbersNeeded = true;
    int32_t current = -1;
    // Counts visibility queries; tests zero it or compare it to prove that the grid was or was not
    // asked.
    int evaluations = 0;
    CVXRecordset* recordset = nullptr;

    int32_t GetRowEntryCount() override { return static_cast<int32_t>(entries.size()); }
    int32_t GetRowEntryKind(int32_t i) override { return entries[i].kind; }
    bool GetRowNumbersNeeded() override { return numbersNeeded; }
    bool IsRowEntryVisible(int32_t i) override {
        ++evaluations;
        current = i;
        // With five records, entry 7 would land on record 4. The move is deliberate disturbance: a
        // caller that does not save and restore the position leaves the recordset on the last
        // entry evaluated.
        if (recordset) recordset->MoveToRecord(std::min(i, recordset->GetRecordCount() - 1));
        return entries[i].shown;
    }
    int32_t GetCurrentRowEntry() override { return current; }
    void SetCurrentRowEntry(int32_t i) override { current = i; }
    CVXRecordset* GetRowRecordset() override { return recordset; }
};

class RowStatus : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        CVXRecordset* rs = report.EnsureDetailGrid()->GetRecordset();
        // The field is added before the store opens, and the records are appended afterwards
        // through the same field pointer.
        CVXField* n = rs->AddField(u"N", kFieldInteger);
        rs->OpenStore(true);
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(rs->Append());
            n->SetAsInteger(i);
            ASSERT_TRUE(rs->Post());
        }
        rows.recordset = rs;
    }
    int32_t CurrentRecord() { return rows.recordset->GetStore()->GetRecordNo(); }

    // Declared before rows, so it is destroyed after them; rows keeps a raw pointer to a recordset
    // obtained from this report's grid.
    CVXReport report;
    FakeRows rows;
};

}  // namespace

TEST_F(RowStatus, WithoutRowNumbersTheCountsStayUndetermined) {
    rows.entries = {{kRowEntryDetail, true}, {kRowEntryDetail, false}};
    rows.numbersNeeded = false;
    CvxDetailRowStatusList list(&rows);
    list.Reset();
    list.Rebuild();
    ASSERT_EQ(list.GetCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(list.GetRecord(i).ordinal, -1);
        EXPECT_EQ(list.GetRecord(i).shownDetailBefore, -1);
        EXPECT_EQ(list.GetRecord(i).status, -1);
    }
    // Rebuild must not touch the grid when numbers are not needed, so -1 here means "not
    // computed", unlike a real count of 0.
    EXPECT_EQ(rows.evaluations, 0);
}

TEST_F(RowStatus, ShownRowsAreSteppedAndNumbered) {
    // header (shown), detail 1 (shown), detail 2 (hidden), detail 3 (shown), footer (hidden)
    rows.entries = {{kRowEntryGroupHeader, true},
                    {kRowEntryDetail, true},
                    {kRowEntryDetail, false},
                    {kRowEntryDetail, true},
                    {kRowEntryGroupFooter, false}};
    CvxDetailRowStatusList list(&rows);
    list.Reset();
    // Record 2 and entry 3 differ from each other and from where a full walk would end (record 4,
    // entry 4), so a missed restore of either one shows up.
    rows.recordset->MoveToRecord(2);
    rows.current = 3;
    list.Rebuild();
    // The grid's position is where it was.
    EXPECT_EQ(CurrentRecord(), 2);
    EXPECT_EQ(rows.current, 3);
    struct Expect {
        int32_t ordinal, shownDetailBefore;
    } expected[] = {{0, 0}, {1, 0}, {2, 1}, {2, 1}, {3, 2}};
    // Both values count only what precedes the entry. For entry 3, the header and detail 1 are
    // shown before it, giving ordinal 2, but only one of those is a detail row, giving 1. The
    // hidden detail 2 adds to neither.
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list.GetOrdinal(i), expected[i].ordinal) << i;
        EXPECT_EQ(list.GetShownDetailRowsBefore(i), expected[i].shownDetailBefore) << i;
        EXPECT_EQ(list.GetRecord(i).status, -1) << i;  // Rebuild stores no status
    }
    EXPECT_EQ(list.GetOrdinal(-1), 0);
    EXPECT_EQ(list.GetShownDetailRowsBefore(-3), 0);

    EXPECT_EQ(list.NextVisibleRow(1), 3);
    EXPECT_EQ(list.PrevVisibleRow(3), 1);
    EXPECT_EQ(list.NextVisibleRow(3), 5);  // none after: the count
    EXPECT_EQ(list.NextVisibleRow(4), 5);
    EXPECT_EQ(list.PrevVisibleRow(0), -1);
    // A start below zero comes back unchanged, whereas a search that runs out from a valid row
    // ends at -1.
    EXPECT_EQ(list.PrevVisibleRow(-2), -2);
    EXPECT_EQ(list.NextVisibleRow(-1), 0);
}

TEST_F(RowStatus, StoredStatusesDecideWithoutEvaluating) {
    rows.entries = {{kRowEntryDetail, true}, {kRowEntryDetail, false}, {kRowEntryDetail, true}};
    CvxDetailRowStatusList list(&rows);
    list.Reset();
    list.Rebuild();
    EXPECT_EQ(list.GetOrdinal(2), 1);
    EXPECT_EQ(list.NextVisibleRow(0), 2);
    EXPECT_EQ(list.PrevVisibleRow(2), 0);
    // Pages store measured heights: any status above 0 is shown, 0 is hidden.
    list.SetStatus(0, 0);
    // The statuses contradict the shown flags on all three entries, so the results below can only
    // come from the stored values.
    list.SetStatus(1, 372);
    list.SetStatus(2, 0);
    // The earlier rebuild has already queried the grid, so the count restarts here.
    rows.evaluations = 0;
    EXPECT_FALSE(list.IsRowVisible(0));
    EXPECT_TRUE(list.IsRowVisible(1));
    EXPECT_EQ(list.NextVisibleRow(0), 1);
    EXPECT_EQ(list.PrevVisibleRow(2), 1);
    EXPECT_EQ(rows.evaluations, 0);
    // Invalidating makes the entry undetermined again (the grid is asked) and the list valid up
    // to the entry before at most.
    list.SetValidUpTo(2);
    // Dropping the 372 lets the entry's own flag, false, decide again at the cost of one
    // evaluation. The valid mark falls from 2 to 0, and invalidating entry 2 later cannot raise it
    // to 1.
    list.Invalidate(1);
    EXPECT_FALSE(list.IsRowVisible(1));
    EXPECT_EQ(rows.evaluations, 1);
    EXPECT_EQ(list.GetValidUpTo(), 0);
    list.Invalidate(2);
    EXPECT_EQ(list.GetValidUpTo(), 0);
}

TEST_F(RowStatus, AnEmptyGridHoldsNoStorage) {
    CvxDetailRowStatusList list(&rows);
    list.Reset();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.HasStorage());
    // With no rows, "none after" is the count, which is 0 here, so callers must compare the result
    // with the count before using it as an index.
    EXPECT_EQ(list.NextVisibleRow(0), 0);
    EXPECT_EQ(list.PrevVisibleRow(0), -1);
    // A grid that loses its rows frees the storage on the next reset.
    rows.entries = {{kRowEntryDetail, true}};
    list.Reset();
    EXPECT_TRUE(list.HasStorage());
    rows.entries.clear();
    list.Reset();
    EXPECT_FALSE(list.HasStorage());
    // A null source is accepted and behaves as a grid without rows.
    CvxDetailRowStatusList noGrid(nullptr);
    noGrid.Reset();
    noGrid.Rebuild();
    EXPECT_EQ(noGrid.GetCount(), 0);
}

TEST_F(RowStatus, AFailingEvaluationStillRestoresThePosition) {
    struct Throwing : FakeRows {
        bool IsRowEntryVisible(int32_t i) override {
            // The base call runs first so that the record and current entry have already moved
            // when the exception leaves; throwing earlier would leave less to restore.
            FakeRows::IsRowEntryVisible(i);
            if (i == 1) throw std::runtime_error("format script failed");
            return true;
        }
    } failing;
    failing.entries = {{kRowEntryDetail, true}, {kRowEntryDetail, true}, {kRowEntryDetail, true}};
    failing.recordset = rows.recordset;
    failing.recordset->MoveToRecord(4);
    failing.current = 0;
    CvxDetailRowStatusList list(&failing);
    list.Reset();
    EXPECT_THROW(list.Rebuild(), std::runtime_error);
    // The throw happens with the recordset on record 1 and entry 1 current, so 4 and 0 prove that
    // the restore also runs while the exception propagates.
    EXPECT_EQ(CurrentRecord(), 4);
    EXPECT_EQ(failing.current, 0);
}
