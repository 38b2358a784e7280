// The free-grid actions of the layout controller: merge and split, columns and rows inserted,
// moved and deleted, averaged sizes, the section fitted to its grid, the clamped width and
// height, and when each action is enabled.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/lang.h"
#include "core/recordingui.h"
#include "designer/controller.h"
#include "designer/editops.h"
#include "designer/model/freegrid.h"
#include "designer/model/undo.h"
#include "designer/selection.h"
#include "designhost.h"

using namespace designtest;

namespace editfreegrid_test {

// A report header of 4 cm whose cell holds a static box and a 5 x 5 free grid at (20, 20)
// pixels; row 1 reads "C1".."C5", column 1 below it "R2".."R5"; the controller is the host.
class FreeGridEdits : public HostedReport {
protected:
    // Runs before each test and is also called by hand in the enabling test, so it rebuilds
    // everything it touches: report, options, box and grid. The undo history and the recorded
    // events are cleared last, so that the steps and events a test counts are its own.
    void SetUp() override {
        DesignPartsTest::SetUp();
        HostReport(4.0);
        // The only option set is the one for deleting. Deleting selected columns or rows depends
        // on it, as the move and delete test shows by setting the options to 0.
        c.Settings().options = vxdoCanDeleteObject;
        box = &cell->AddControl(vxctStaticBox, true);
        box->SetBounds(0, 0, 2000, 1000);
        auto* grid = static_cast<CDSFreeGrid*>(&cell->AddControl(vxctFreeGrid, true));
        // Positions are counted in 256ths of a pixel, so 20 * 256 = 5120 is the left and top edge
        // and 100 * 256 = 25600 the width and height asked for.
        grid->SetBounds(20 * 256, 20 * 256, 100 * 256, 100 * 256);
        grid->UpdateLayout();
        for (int32_t col = 1; col <= 5; ++col) grid->CellAt(1, col).SetText(u"C" + Digit(col));
        // Starts at row 2 because (1,1) already holds "C1"; both Across() and Down() therefore
        // begin with "C1" on an untouched grid.
        for (int32_t row = 2; row <= 5; ++row) grid->CellAt(row, 1).SetText(u"R" + Digit(row));
        c.GetUndoManager().Clear();
        events.fired.clear();
    }
    // Gives one character, so n must lie between 0 and 9.
    static std::u16string Digit(int32_t n) { return std::u16string(1, char16_t(u'0' + n)); }

    // The grid as it stands (an undo of a structure step puts a new one in place).
    CDSFreeGrid& G() const {
        // The search is repeated on each call, and Cell(), Column() and Row() go through it too. A
        // pointer or reference taken before an undo or redo must not be used after it; fetch the
        // part again.
        for (size_t i = 0; i < cell->GetControlCount(); ++i)
            if (auto* grid = dynamic_cast<CDSFreeGrid*>(&cell->GetControl(i))) return *grid;
        // Fails the test with a message instead of handing back a reference to nothing.
        throw std::runtime_error("no free grid");
    }
    // The grid's whole saved state as text. Two equal texts are how the tests show that an undo
    // gave everything back or that a refused action changed nothing.
    std::string GridText() const {
        std::u16string t;
        G().SaveStateText(t, 1);
        return U8(t);
    }
    // A position with no cell and a cell with empty text both read "_", so callers cannot tell the
    // two apart.
    std::string CellText(int32_t row, int32_t col) const {
        const CDSFreeGridCell* found = G().FindCell(row, col);
        return found && !found->GetText().empty() ? U8(found->GetText()) : "_";
    }
    // Row 1 across, column 1 down.
    std::string Across() const {
        std::string out;
        // Runs to the current ColumnCount, so the number of entries shows the count as well: after
        // an insertion a five-column grid reads as six entries, such as "C1 C2 _ C3 C4 C5".
        for (int32_t col = 1; col <= G().ColumnCount; ++col)
            out += (col > 1 ? " " : "") + CellText(1, col);
        return out;
    }
    std::string Down() const {
        std::string out;
        for (int32_t row = 1; row <= G().RowCount; ++row)
            out += (row > 1 ? " " : "") + CellText(row, 1);
        return out;
    }
    // Selects the objects, the first alone.
    void Select(std::initializer_list<CDSObject*> objects) {
        // The first object replaces the old selection and the later ones extend it, so the
        // selection keeps the order of the list.
        bool extend = false;
        for (CDSObject* o : objects) {
            o->Select(extend);
            extend = true;
        }
    }
    CDSFreeGridCell* Cell(int32_t row, int32_t col) const { return &G().CellAt(row, col); }
    CDSFreeGridColumn* Column(int32_t index) const { return &G().ColumnAt(index); }
    CDSFreeGridRow* Row(int32_t index) const { return &G().RowAt(index); }
    size_t Steps() { return c.GetUndoManager().GetStepCount(); }

    CDSControl* box = nullptr;
    // Collects the messages shown while a test runs; the column limit test reads the refusal from
    // it.
    testutil::ScopedRecordingUI messages;
};

// Takes a block of six cells through merge, undo, redo, split and undo again, comparing the saved
// text at each stage with the one taken before or after the merge.
TEST_F(FreeGridEdits, MergingTwoByThreeIsOneStepAndSplittingSelectsTheSixAgain) {
    const std::string before = GridText();
    std::vector<CDSObject*> six;
    // Rows outside, columns inside: the split must later select the cells in exactly this order,
    // since the two vectors are compared element by element.
    for (int32_t row = 2; row <= 3; ++row)
        for (int32_t col = 2; col <= 4; ++col) six.push_back(Cell(row, col));
    c.GetSelection().SelectList(six);
    DSFreeGridCellRange range;
    ASSERT_TRUE(GetSelectedFreeGridCellRange(six, range));
    EXPECT_EQ(range.firstRow, 2);
    EXPECT_EQ(range.lastRow, 3);
    EXPECT_EQ(range.firstColumn, 2);
    EXPECT_EQ(range.lastColumn, 4);

    ASSERT_TRUE(c.IsActionEnabled(351));
    c.DoAction(351);
    // The cell at the first row and column of the range takes the spans: rows 2 to 3 give 3 - 2 +
    // 1 = 2, columns 2 to 4 give 4 - 2 + 1 = 3. The reference holds only until the undo below.
    CDSFreeGridCell& anchor = *Cell(2, 2);
    EXPECT_EQ(anchor.RowSpan, 2);
    EXPECT_EQ(anchor.ColSpan, 3);
    // (3,4) is the last position inside the area, 2 + 2 - 1 down and 2 + 3 - 1 across. (3,5) lies
    // just outside, where the answer is null.
    EXPECT_EQ(G().CoveringCellAt(3, 4), &anchor);
    EXPECT_EQ(G().CoveringCellAt(3, 5), nullptr);
    EXPECT_EQ(c.GetSelectedObjects(), std::vector<CDSObject*>{&anchor});
    EXPECT_EQ(Steps(), 1u);
    const std::string merged = GridText();
    EXPECT_NE(merged, before);

    c.DoAction(101);
    EXPECT_EQ(GridText(), before);
    EXPECT_EQ(Cell(2, 2)->RowSpan, 1);
    EXPECT_EQ(G().CoveringCellAt(3, 4), nullptr);
    c.DoAction(102);
    EXPECT_EQ(GridText(), merged);

    Select({Cell(2, 2)});
    ASSERT_TRUE(c.IsActionEnabled(352));
    c.DoAction(352);
    EXPECT_EQ(Cell(2, 2)->RowSpan, 1);
    EXPECT_EQ(Cell(2, 2)->ColSpan, 1);
    EXPECT_EQ(c.GetSelectedObjects(), six);  // row by row, the split cell first
    EXPECT_EQ(GridText(), before);
    EXPECT_EQ(Steps(), 2u);
    c.DoAction(101);
    EXPECT_EQ(GridText(), merged);
}

// The merged area has 200 * 100 = 20000 positions. Splitting it must not select them all, nor
// store a cell for each.
TEST_F(FreeGridEdits, SplittingAHugeAreaLeavesTheCellAloneSelected) {
    G().RowCount = 200;
    G().ColumnCount = 100;
    Cell(1, 1)->RowSpan = 200;
    Cell(1, 1)->ColSpan = 100;
    // The spans were assigned straight to the fields, so the grid has to be told of them before
    // anything relies on the merged area.
    Cell(1, 1)->OnSpanChanged();
    const size_t stored = G().GetStoredCellCount();
    Select({Cell(1, 1)});
    c.DoAction(352);
    EXPECT_EQ(Cell(1, 1)->RowSpan, 1);
    EXPECT_EQ(Cell(1, 1)->ColSpan, 1);
    EXPECT_EQ(c.GetSelectedObjects(), std::vector<CDSObject*>{Cell(1, 1)});
    // The count was taken after the spans were set, so the difference is what the split and the
    // lookups added. Storing a cell for each position would add nearly 20000 and break the bound.
    EXPECT_LT(G().GetStoredCellCount(), stored + 10000);
}

// Runs structure and averaging actions, then the two size functions, against a grid locked for
// layout and expects the same saved text after each.
TEST_F(FreeGridEdits, ALayoutLockedGridKeepsItsStructure) {
    // The merged cell is made before the lock is set, so that action 352 has something to split.
    Cell(1, 1)->ColSpan = 2;
    Cell(1, 1)->OnSpanChanged();
    G().Lock = kDSLockLayout;
    const struct {
        int32_t action;
        std::function<void()> select;
    } cases[] = {
        {351,
         [&] {
             Select({Cell(3, 3), Cell(3, 4)});
         }},
        {352, [&] { Select({Cell(1, 1)}); }},
        {353, [&] { Select({Column(2)}); }},
        {359, [&] { Select({Cell(2, 2)}); }},
        {356, [&] { Select({Column(2)}); }},
        {360, [&] { Select({Row(3)}); }},
        {363, [&] { Select({Cell(2, 2)}); }},
        {365,
         [&] {
             Select({Row(1), Row(2)});
         }},
        {366,
         [&] {
             Select({Column(1), Column(2)});
         }},
    };
    // Both sizes are set before the snapshot, so the comparisons below measure only the actions
    // and the two calls with undo.
    Column(1)->SetWidth(1000);
    Row(1)->SetHeight(300);
    const std::string sized = GridText();
    for (const auto& k : cases) {
        k.select();
        // Whether the action is enabled is deliberately not asked: what counts is that running it
        // leaves the text and the history alone.
        c.DoAction(k.action);
        EXPECT_EQ(GridText(), sized) << k.action;
    }
    EXPECT_EQ(Steps(), 0u);
    // Called directly, without passing through an action, so the lock has to hold inside these
    // functions as well.
    SetFreeGridColumnWidthWithUndo(*Column(1), 5000);
    SetFreeGridRowHeightWithUndo(*Row(1), 5000);
    EXPECT_EQ(GridText(), sized);
}

TEST_F(FreeGridEdits, MergeRefusesCellsThatDoNotFillARectangleFromAnUncoveredCorner) {
    // (1,1) covers (1,2), (2,1) and (2,2).
    Cell(1, 1)->ColSpan = 2;
    Cell(1, 1)->RowSpan = 2;
    Cell(1, 1)->OnSpanChanged();
    // A selection is rectangular when it fills the box around it and its first corner is not
    // covered. The L has 3 cells in a box of 2 x 2 = 4, the two apart have 2 in a box of 1 x 3.
    // The third fills its box, but (2,2) belongs to the area of (1,1). The last fills its box and
    // starts at the free (1,3).
    const struct {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> cells;
        bool rectangular;
    } cases[] = {
        {"an L of three", {{3, 3}, {3, 4}, {4, 3}}, false},
        {"two apart", {{3, 3}, {3, 5}}, false},
        {"a square from a covered corner", {{2, 2}, {2, 3}, {3, 2}, {3, 3}}, false},
        {"a square beside the merged area", {{1, 3}, {1, 4}, {2, 3}, {2, 4}}, true},
    };
    for (const auto& k : cases) {
        std::vector<CDSObject*> cells;
        for (auto [row, col] : k.cells) cells.push_back(Cell(row, col));
        c.GetSelection().SelectList(cells);
        EXPECT_EQ(IsFreeGridSelectionRectangular(cells), k.rectangular) << k.what;
        EXPECT_EQ(c.IsActionEnabled(351), k.rectangular) << k.what;
        if (k.rectangular) continue;
        const std::string before = GridText();
        // Called past the enabling check, so the function itself must refuse the cells and record
        // no step.
        MergeFreeGridCellsWithUndo(cells);
        EXPECT_EQ(GridText(), before) << k.what;
        EXPECT_EQ(Steps(), 0u) << k.what;
    }
    // Columns are no cells; one cell alone is a rectangle but nothing to merge.
    std::vector<CDSObject*> columns{Column(1), Column(2)};
    EXPECT_FALSE(IsFreeGridSelectionRectangular(columns));
    Select({Cell(4, 4)});
    EXPECT_TRUE(IsFreeGridSelectionRectangular(c.GetSelectedObjects()));
    EXPECT_FALSE(c.IsActionEnabled(351));
}

TEST_F(FreeGridEdits, InsertedColumnsAndRowsLandBesideThePartAndUndoGivesTheGridBack) {
    // Actions 353 and 358 insert before the part, 354 and 359 after it: at column 3 the new one
    // gets index 3 or 4. A cell stands for its column or its row, depending on the action.
    // Inserting before (2,1) makes column 1 the empty one, so all of Down() reads "_". An index of
    // 0 is not used by its case.
    const struct {
        int32_t action;
        bool columnPart, cellPart;
        int32_t row, col;  // the column's or row's index in `col` / `row`
        const char* across;
        const char* down;
        int32_t selectedIndex;
    } cases[] = {
        {353, true, false, 0, 3, "C1 C2 _ C3 C4 C5", "C1 R2 R3 R4 R5", 3},
        {354, true, false, 0, 3, "C1 C2 C3 _ C4 C5", "C1 R2 R3 R4 R5", 4},
        {353, false, true, 2, 1, "_ C1 C2 C3 C4 C5", "_ _ _ _ _", 1},
        {354, false, true, 2, 5, "C1 C2 C3 C4 C5 _", "C1 R2 R3 R4 R5", 6},
        {358, false, false, 2, 0, "C1 C2 C3 C4 C5", "C1 _ R2 R3 R4 R5", 2},
        {359, false, false, 2, 0, "C1 C2 C3 C4 C5", "C1 R2 _ R3 R4 R5", 3},
        {358, false, true, 1, 3, "_ _ _ _ _", "_ C1 R2 R3 R4 R5", 1},
        {359, false, true, 5, 3, "C1 C2 C3 C4 C5", "C1 R2 R3 R4 R5 _", 6},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.action) + " at " + std::to_string(k.row) + "," +
                     std::to_string(k.col));
        const std::string before = GridText();
        // cellPart is looked at first, then columnPart; with both false the part is a row.
        CDSObject* part = k.cellPart     ? static_cast<CDSObject*>(Cell(k.row, k.col))
                          : k.columnPart ? static_cast<CDSObject*>(Column(k.col))
                                         : static_cast<CDSObject*>(Row(k.row));
        Select({part});
        c.GetUndoManager().Clear();
        ASSERT_TRUE(c.IsActionEnabled(k.action));
        c.DoAction(k.action);
        EXPECT_EQ(Across(), k.across);
        EXPECT_EQ(Down(), k.down);
        EXPECT_EQ(Steps(), 1u);
        const bool columns = k.action == 353 || k.action == 354;
        // Fetched by index after the action, because the selection must hold the new column or row
        // and not the part it was inserted beside.
        CDSObject* inserted = columns ? static_cast<CDSObject*>(Column(k.selectedIndex))
                                      : static_cast<CDSObject*>(Row(k.selectedIndex));
        EXPECT_EQ(c.GetSelectedObjects(), std::vector<CDSObject*>{inserted});
        // The new part is laid out: the grid grew by a default column or row.
        EXPECT_GT(columns ? G().GetColumnWidth(6) : G().GetRowHeight(6), 0);
        const std::string after = GridText();
        // Undo, redo and a last undo: the final one brings back the five by five grid that the
        // next case starts from.
        c.DoAction(101);
        EXPECT_EQ(GridText(), before);
        c.DoAction(102);
        EXPECT_EQ(GridText(), after);
        c.DoAction(101);
    }
}

TEST_F(FreeGridEdits, AnInsertedColumnStartsEmptyAndTheLimitIsRefused) {
    // Column 5 still holds "C5" after the count was lowered; a new fifth column is empty.
    G().ColumnCount = 4;
    // The count was assigned directly, so the layout is brought up to date before the next action
    // works on the grid.
    G().UpdateLayout();
    Select({Column(4)});
    c.DoAction(354);
    EXPECT_EQ(Across(), "C1 C2 C3 C4 _");
    // The same for rows: row 4 held "R4" before the count was lowered to 3, and the row inserted
    // after row 3 must read "_".
    G().RowCount = 3;
    G().UpdateLayout();
    Select({Cell(3, 1)});
    c.DoAction(359);
    EXPECT_EQ(Down(), "C1 R2 R3 _");

    // At the largest column count an insertion is refused with a message; the count stays and no
    // step is recorded.
    G().ColumnCount = CDSFreeGrid::kMaxColumnCount;
    G().UpdateLayout();
    c.GetUndoManager().Clear();
    Select({Cell(1, 1)});
    c.DoAction(353);
    EXPECT_EQ(G().ColumnCount, CDSFreeGrid::kMaxColumnCount);
    EXPECT_EQ(Steps(), 0u);
    // Exactly one message in the whole test, so the two insertions that worked showed none.
    ASSERT_EQ(messages.ui.shown.size(), 1u);
    EXPECT_NE(messages.ui.shown[0].text.find(marvane::GetLangText(24214)), std::u16string::npos)
        << U8(messages.ui.shown[0].text);
}

// Moves by one place and to a given index, then deletes through cells, rows and columns, going
// back to the starting text by undo after each group.
TEST_F(FreeGridEdits, ColumnsAndRowsMoveByOnePlaceAndDeleteInOneStep) {
    const std::string before = GridText();
    Select({Column(2)});
    // The selection follows the moved column from index 2 to index 1, which is why the same action
    // is off straight afterwards.
    c.DoAction(355);
    EXPECT_EQ(Across(), "C2 C1 C3 C4 C5");
    EXPECT_EQ(c.GetSelectedObjects(), std::vector<CDSObject*>{Column(1)});
    EXPECT_FALSE(c.IsActionEnabled(355));  // at index 1 now
    // The column "C2" goes from index 1 to 2 and then to 3; together with the first move that
    // makes three steps, all undone below.
    c.DoAction(356);
    c.DoAction(356);
    EXPECT_EQ(Across(), "C1 C3 C2 C4 C5");
    EXPECT_EQ(Steps(), 3u);
    for (int i = 0; i < 3; ++i) c.DoAction(101);
    EXPECT_EQ(GridText(), before);

    Select({Row(5)});
    EXPECT_FALSE(c.IsActionEnabled(361));
    c.DoAction(360);
    EXPECT_EQ(Down(), "C1 R2 R3 R5 R4");
    // The target is an index, not a direction: "R5" goes from row 4 to row 1 and the rows between
    // shift down by one.
    MoveFreeGridRowWithUndo(*Row(4), 1);
    EXPECT_EQ(Down(), "R5 C1 R2 R3 R4");
    // Valid targets run from 1 to the count, here 5. Both 6 and 0 throw and leave the order as it
    // was.
    EXPECT_THROW(MoveFreeGridRowWithUndo(*Row(1), 6), std::exception);
    EXPECT_THROW(MoveFreeGridColumnWithUndo(*Column(1), 0), std::exception);
    EXPECT_EQ(Down(), "R5 C1 R2 R3 R4");
    // Two undos are enough for the two row moves, so the calls that threw left no step behind.
    c.DoAction(101);
    c.DoAction(101);
    EXPECT_EQ(GridText(), before);

    // With a cell selected its column goes, as one step; with columns the delete action runs.
    c.GetUndoManager().Clear();
    Select({Cell(3, 2)});
    c.DoAction(363);
    EXPECT_EQ(Across(), "C1 C3 C4 C5");
    EXPECT_EQ(Steps(), 1u);
    c.DoAction(101);
    EXPECT_EQ(GridText(), before);
    Select({Cell(2, 4)});
    c.DoAction(364);
    EXPECT_EQ(Down(), "C1 R3 R4 R5");
    c.DoAction(101);
    EXPECT_EQ(GridText(), before);

    // Whole rows selected: action 364 hands over to the general delete action 106, so both events
    // are raised, and one undo still brings both rows back.
    Select({Row(3), Row(4)});
    events.fired.clear();
    c.DoAction(364);
    EXPECT_EQ(Down(), "C1 R2 R5");
    EXPECT_EQ(events.Count("BeforeDoAction 364"), 1);
    EXPECT_EQ(events.Count("BeforeDoAction 106"), 1);
    c.DoAction(101);
    EXPECT_EQ(GridText(), before);
    // The delete action off: the columns stay.
    c.Settings().options = 0;
    Select({Column(1)});
    c.DoAction(363);
    EXPECT_EQ(G().ColumnCount, 5);
}

// The columns sum to 1000 + 2001 + 3001 = 6002, and 6002 / 3 gives 2000 with the remainder
// dropped. The rows give (500 + 700) / 2 = 600.
TEST_F(FreeGridEdits, AveragedSizesUseIntegerDivisionInOneStep) {
    Column(1)->SetWidth(1000);
    Column(2)->SetWidth(2001);
    Column(3)->SetWidth(3001);
    Row(1)->SetHeight(500);
    Row(2)->SetHeight(700);
    // The sizes above are only the starting point; clearing here keeps them out of the two steps
    // counted below.
    c.GetUndoManager().Clear();
    const std::string before = GridText();
    Select({Column(1), Column(2), Column(3)});
    ASSERT_TRUE(c.IsActionEnabled(366));
    c.DoAction(366);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(Column(i)->Width.device, 2000) << i;
    EXPECT_EQ(G().GetColumnWidth(2), 2000);
    // Selected from the lower row up, which must make no difference to the average.
    Select({Row(2), Row(1)});
    c.DoAction(365);
    EXPECT_EQ(Row(1)->Height.device, 600);
    EXPECT_EQ(Row(2)->Height.device, 600);
    EXPECT_EQ(Steps(), 2u);
    c.DoAction(101);
    c.DoAction(101);
    EXPECT_EQ(GridText(), before);
    EXPECT_EQ(Column(3)->Width.device, 3001);
    // Checks the laid out width as well as the stored one, so an undo that restored the value
    // without a new layout would fail here.
    EXPECT_EQ(G().GetColumnWidth(3), 3001);
}

TEST_F(FreeGridEdits, TheSectionFitsItsGridAndSizesAreClamped) {
    const int32_t before = header->Height.device;
    // The lower edge of the grid, measured from the top of the section's cell; the action must
    // make the section exactly this high.
    const int32_t bottom = G().Top.device + G().Height.device;
    // If the section already had this height, the action would have nothing to change and the step
    // count below would prove nothing.
    ASSERT_NE(bottom, before);
    Select({Cell(2, 2)});
    ASSERT_TRUE(c.IsActionEnabled(370));
    c.DoAction(370);
    EXPECT_EQ(header->Height.device, bottom);
    EXPECT_EQ(Steps(), 1u);
    c.DoAction(101);
    EXPECT_EQ(header->Height.device, before);
    // The grid itself selected: its state is current too.
    Select({&G()});
    c.DoAction(370);
    EXPECT_EQ(header->Height.device, bottom);
    Select({box});
    EXPECT_FALSE(c.IsActionEnabled(370));

    // A4 with 2.5 cm margins: 16 cm usable across.
    const int32_t usable = report->GetHorizontalPaperExtent() - report->GetLayoutLeftMargin() -
                           report->GetLayoutRightMargin();
    // Widths are cut to the range from 0 to the usable width. The last case leaves the column at
    // exactly the usable width, which the check for no further step below relies on.
    const struct {
        int32_t asked, width;
    } widths[] = {{usable + 5000, usable}, {-10, 0}, {1234, 1234}, {usable, usable}};
    for (const auto& k : widths) {
        SetFreeGridColumnWidthWithUndo(*Column(2), k.asked);
        EXPECT_EQ(Column(2)->Width.device, k.width) << k.asked;
        EXPECT_EQ(G().GetColumnWidth(2), k.width) << k.asked;
    }
    const size_t steps = Steps();
    SetFreeGridColumnWidthWithUndo(*Column(2), usable + 1);  // cut to what it is: no step
    EXPECT_EQ(Steps(), steps);
    SetFreeGridRowHeightWithUndo(*Row(3), -50);
    EXPECT_EQ(Row(3)->Height.device, 0);
    SetFreeGridRowHeightWithUndo(*Row(3), 900);
    EXPECT_EQ(G().GetRowHeight(3), 900);
    // Takes back only the change to 900, so the height returns to the 0 that the refused negative
    // value had become.
    c.DoAction(101);
    EXPECT_EQ(Row(3)->Height.device, 0);
}

TEST_F(FreeGridEdits, TheActionsAreEnabledByKindCountIndexAndSpans) {
    const std::set<int32_t> none;
    // The selections are functions because SetUp builds a new report for each case; pointers
    // stored in the table would belong to an earlier one. Moving back (355, 360) is off at index
    // 1, moving on (356, 361) at the last index, and 357 with a single column. Rows 4 and 5
    // together still allow 361, although row 5 is the last. Averaging (365, 366) needs at least
    // two.
    const struct {
        const char* what;
        std::function<void()> select;
        std::set<int32_t> enabled;
    } cases[] = {
        {"column 1", [&] { Select({Column(1)}); }, {353, 354, 356, 357, 363, 370}},
        {"columns 2 and 3",
         [&] {
             Select({Column(2), Column(3)});
         },
         {353, 354, 355, 356, 357, 363, 366, 370}},
        {"the last column", [&] { Select({Column(5)}); }, {353, 354, 355, 357, 363, 370}},
        {"the only column",
         [&] {
             G().ColumnCount = 1;
             G().UpdateLayout();
             Select({Column(1)});
         },
         {353, 354, 363, 370}},
        {"row 1", [&] { Select({Row(1)}); }, {358, 359, 361, 362, 364, 370}},
        {"rows 4 and 5",
         [&] {
             Select({Row(4), Row(5)});
         },
         {358, 359, 360, 361, 362, 364, 365, 370}},
        {"one cell", [&] { Select({Cell(1, 1)}); }, {353, 354, 358, 359, 363, 364, 370}},
        {"two cells side by side",
         [&] {
             Select({Cell(1, 1), Cell(1, 2)});
         },
         {351, 353, 354, 358, 359, 363, 364, 370}},
        {"a merged cell",
         [&] {
             Cell(1, 1)->RowSpan = 2;
             Cell(1, 1)->OnSpanChanged();
             Select({Cell(1, 1)});
         },
         {352, 353, 354, 358, 359, 363, 364, 370}},
        {"a merged and a single cell: positions, not spans, make the rectangle",
         [&] {
             // The positions (1,1) and (1,2) fill a box of 1 x 2, so 351 is on although the first
             // cell also reaches into row 2. 352 is off with two cells selected.
             Cell(1, 1)->RowSpan = 2;
             Cell(1, 1)->OnSpanChanged();
             Select({Cell(1, 1), Cell(1, 2)});
         },
         {351, 353, 354, 358, 359, 363, 364, 370}},
        {"the grid", [&] { Select({&G()}); }, {370}},
        {"a static box", [&] { Select({box}); }, none},
        {"the report", [&] { c.GetSelection().SelectReport(); }, none},
    };
    // Some cases change counts or spans, so each one starts from a freshly built report and ends
    // by taking it down.
    for (const auto& k : cases) {
        SetUp();
        k.select();
        std::set<int32_t> enabled;
        // Asks for each code in the range, so a code that is in no set, such as 367, has to be off
        // in each case.
        for (int32_t code = 351; code <= 370; ++code)
            if (c.IsActionEnabled(code)) enabled.insert(code);
        EXPECT_EQ(enabled, k.enabled) << k.what;
        TearDown();
    }
    // The test framework calls TearDown once more after the body, and this gives it a report to
    // take down.
    SetUp();
}

// Actions 357 and 362 announce themselves and change nothing: no new state, no step, and the same
// selection.
TEST_F(FreeGridEdits, MoveToActionsOnlyRaiseBeforeDoAction) {
    const std::string before = GridText();
    for (auto [code, part] : {std::pair<int32_t, CDSObject*>{357, Column(2)}, {362, Row(2)}}) {
        Select({part});
        // Cleared after selecting, so that the list compared below holds what the action raised
        // and nothing else.
        events.fired.clear();
        ASSERT_TRUE(c.IsActionEnabled(code));
        c.DoAction(code);
        EXPECT_EQ(events.fired, std::vector<std::string>{"BeforeDoAction " + std::to_string(code)});
        EXPECT_EQ(GridText(), before);
        EXPECT_EQ(Steps(), 0u);
        EXPECT_EQ(c.GetSelectedObjects(), std::vector<CDSObject*>{part});
    }
}

}  // namespace editfreegrid_test
