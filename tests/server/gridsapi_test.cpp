// The grids through the C functions, as a program calls them: cells in text and free mode, cell
// borders, the cross table switch and its generated recordset, the free grid's look-ups, the
// collections of columns, groups and title cells, and starting a new group from a handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/capitest.h"
#include "vexil/vxsrvlib.h"

namespace {

using capitest::CountShown;
using capitest::Str;

// Goes through void* so that content, title and free-grid cell handles can all be passed to the
// VXCellBase functions. The compiler no longer checks the kind, so pass nothing but cell handles.
VXCellBaseHandle Cell(void* cell) { return static_cast<VXCellBaseHandle>(cell); }

// Gives each test a fresh report whose detail grid has three columns. Positions count from 1: Name
// is 1, Amount 2, Share 3, and the tests rely on that order.
class GridsApi : public testing::Test {
protected:
    // A failed ASSERT here ends the set-up, and GoogleTest then skips the test body, so the tests
    // use the handles without checking them again.
    void SetUp() override {
        report_ = VXReportCreate();
        ASSERT_NE(report_, nullptr);
        grid_ = VXReportInsertDetailGrid(report_);
        ASSERT_NE(grid_, nullptr);
        // One text serves as all three names of a column, so column 1 also has the data field
        // "Name", which a test reads back.
        for (const char16_t* name : {u"Name", u"Amount", u"Share"})
            ASSERT_NE(VXDetailGridAddColumn(grid_, name, name, name, 3), nullptr);
        columns_ = VXDetailGridGetColumns(grid_);
    }
    // Only the report is released; the grid and the columns were obtained from it and have no
    // release of their own here.
    void TearDown() override { VXReportRelease(report_); }

    // Takes a position from 1 to 3 and looks the cell up anew on each call. Outside that range
    // VXColumnsItemAt returns null, which would go straight into the next call.
    VXColumnContentCellHandle ContentCell(int32_t column) {
        return VXColumnGetContentCell(VXColumnsItemAt(columns_, column));
    }

    // As a member it exists before SetUp and is destroyed after TearDown, so messages shown while
    // the report is made or released are recorded as well.
    testutil::ScopedRecordingUI recording_;
    VXReportHandle report_ = nullptr;
    VXDetailGridHandle grid_ = nullptr;
    VXColumnsHandle columns_ = nullptr;
};

// Writes all four sides before reading any, each with a different number, so a setter or getter
// that touched a neighbouring side would show up.
TEST_F(GridsApi, EachPaddingSideReadsItsOwnValue) {
    VXCellBaseHandle cell = Cell(ContentCell(2));
    VXCellBaseSetPaddingBottom(cell, 5);
    VXCellBaseSetPaddingRight(cell, 2);
    VXCellBaseSetPaddingTop(cell, 7);
    VXCellBaseSetPaddingLeft(cell, 1);
    EXPECT_EQ(VXCellBaseGetPaddingBottom(cell), 5);
    EXPECT_EQ(VXCellBaseGetPaddingRight(cell), 2);
    EXPECT_EQ(VXCellBaseGetPaddingTop(cell), 7);
    EXPECT_EQ(VXCellBaseGetPaddingLeft(cell), 1);
}

TEST_F(GridsApi, AFreeCellReadsNeutralValuesAndIgnoresTextWrites) {
    VXCellBaseHandle cell = Cell(ContentCell(1));
    // Remembered before the first write, so the comparison at the end needs no fixed number for
    // the default.
    const int32_t defaultPadding = VXCellBaseGetPaddingLeft(cell);
    VXCellBaseSetPaddingLeft(cell, 4);
    VXCellBaseSetForeColor(cell, 0x0000FF);
    EXPECT_EQ(Str(VXColumnContentCellGetDataField(ContentCell(1))), u"Name");
    ASSERT_NE(VXCellBaseGetTextFormat(cell), nullptr);
    // The switch drops the text side of the cell: padding and colour read as 0, the text as empty,
    // the format as null, and the cell holds no controls yet.
    VXCellBaseSetFreeCell(cell, 1);
    EXPECT_EQ(VXCellBaseGetFreeCell(cell), 1);
    EXPECT_EQ(VXCellBaseGetPaddingLeft(cell), 0);
    EXPECT_EQ(Str(VXCellBaseGetDisplayText(cell)), u"");
    EXPECT_EQ(VXCellBaseGetTextFormat(cell), nullptr);
    EXPECT_EQ(VXControlsGetCount(VXCellBaseGetControls(cell)), 0);
    // Writes to a free cell have no effect and raise no message; the reads below still give 0 and
    // an empty text.
    VXCellBaseSetPaddingLeft(cell, 9);
    VXCellBaseSetForeColor(cell, 0x00FF00);
    VXCellBaseSetDisplayText(cell, u"ignored");
    EXPECT_EQ(VXCellBaseGetPaddingLeft(cell), 0);
    EXPECT_EQ(VXCellBaseGetForeColor(cell), 0u);
    EXPECT_EQ(Str(VXCellBaseGetDisplayText(cell)), u"");
    // Back in text mode the cell has a new inner box: nothing written in free mode reached it.
    VXCellBaseSetFreeCell(cell, 0);
    // In text mode the inner box counts as the cell's one control.
    EXPECT_EQ(VXControlsGetCount(VXCellBaseGetControls(cell)), 1);
    // Neither the 4 written before the switch nor the 9 written during it comes back, so going to
    // free mode and back loses the earlier settings.
    EXPECT_EQ(VXCellBaseGetPaddingLeft(cell), defaultPadding);
    EXPECT_NE(VXCellBaseGetForeColor(cell), 0x00FF00u);
    EXPECT_TRUE(recording_.ui.shown.empty());
}

TEST_F(GridsApi, ACellBorderIsMadeOnFirstReadAndDeletedWithBorderCustom) {
    VXCellBaseHandle cell = Cell(VXColumnGetTitleCell(VXColumnsItemAt(columns_, 1)));
    EXPECT_EQ(VXCellBaseGetBorderCustom(cell), 0);
    VXBorderHandle border = VXCellBaseGetBorder(cell);
    ASSERT_NE(border, nullptr);
    // A second read returns the same handle, so the border is made once and not on each read.
    EXPECT_EQ(VXCellBaseGetBorder(cell), border);
    EXPECT_EQ(VXBorderGetStyles(border), 12);  // right and bottom
    // 15 sets the two lower bits beside the 12 of the default, so a kept border can be told from a
    // newly made one.
    VXBorderSetStyles(border, 15);
    // Turning BorderCustom on keeps the border there is; off deletes it: the next read makes a
    // new one with the cell's default sides.
    VXCellBaseSetBorderCustom(cell, 1);
    EXPECT_EQ(VXCellBaseGetBorderCustom(cell), 1);
    EXPECT_EQ(VXBorderGetStyles(VXCellBaseGetBorder(cell)), 15);
    // The variable `border` refers to a deleted object from here on, which is why the next check
    // asks the cell for its border again.
    VXCellBaseSetBorderCustom(cell, 0);
    EXPECT_EQ(VXCellBaseGetBorderCustom(cell), 0);
    EXPECT_EQ(VXBorderGetStyles(VXCellBaseGetBorder(cell)), 12);
    // On from off without a border makes one.
    VXCellBaseSetBorderCustom(cell, 0);
    VXCellBaseSetBorderCustom(cell, 1);
    EXPECT_NE(VXCellBaseGetBorder(cell), nullptr);
}

TEST_F(GridsApi, TitleTextAndContentDataFieldStoreTheInnerBoxText) {
    VXColumnHandle column = VXColumnsItemAt(columns_, 2);
    VXColumnTitleCellHandle title = VXColumnGetTitleCell(column);
    VXColumnTitleCellSetText(title, u"Money");
    EXPECT_EQ(Str(VXColumnTitleCellGetText(title)), u"Money");
    // The data field may mix a field in [#...#] with plain text; it is stored and returned
    // unchanged.
    VXColumnContentCellSetDataField(VXColumnGetContentCell(column), u"[#Amount#] EUR");
    EXPECT_EQ(Str(VXColumnContentCellGetDataField(VXColumnGetContentCell(column))),
              u"[#Amount#] EUR");
    // A null text is accepted and stored as an empty one.
    VXColumnTitleCellSetText(title, nullptr);
    EXPECT_EQ(Str(VXColumnTitleCellGetText(title)), u"");
    // Each cell knows its column, the column its grid.
    EXPECT_EQ(VXColumnCellGetColumn(reinterpret_cast<VXColumnCellHandle>(title)), column);
    EXPECT_EQ(VXColumnGetDetailGrid(column), grid_);
    // A column section colours every cell it holds.
    VXColumnSectionSetCellsForeColor(
        reinterpret_cast<VXColumnSectionHandle>(VXDetailGridGetColumnContent(grid_)), 0x112233);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(VXCellBaseGetForeColor(Cell(ContentCell(i))), 0x112233u);
}

TEST_F(GridsApi, IsCrossTabMakesOneCrossTableAndDeletesIt) {
    EXPECT_EQ(VXDetailGridGetCrossTab(grid_), nullptr);
    VXDetailGridSetIsCrossTab(grid_, 1);
    VXCrossTabHandle cross = VXDetailGridGetCrossTab(grid_);
    ASSERT_NE(cross, nullptr);
    // This text marks the cross table: finding it again after the second switch-on shows that the
    // object was kept, not replaced.
    VXCrossTabSetHCrossFields(cross, u"Month");
    // Any non-zero value is meant as on: 7 reads back as 1, and a cross table that exists already
    // is left alone.
    VXDetailGridSetIsCrossTab(grid_, 7);
    EXPECT_EQ(VXDetailGridGetIsCrossTab(grid_), 1);
    EXPECT_EQ(VXDetailGridGetCrossTab(grid_), cross);
    EXPECT_EQ(Str(VXCrossTabGetHCrossFields(cross)), u"Month");
    // No expansion yet: no generated recordset.
    EXPECT_EQ(VXCrossTabGetRecordset(cross), nullptr);
    VXDetailGridSetIsCrossTab(grid_, 0);
    EXPECT_EQ(VXDetailGridGetCrossTab(grid_), nullptr);
    EXPECT_TRUE(recording_.ui.shown.empty());
}

// Turning the cross table off from a handler while pages are made is refused.
void TurnCrossTabOff(VXReportHandle report) {
    // The handler receives just the report, so it fetches the grid from there. The refusal shows
    // as a recorded message and an unchanged cross table handle.
    VXDetailGridSetIsCrossTab(VXReportGetDetailGrid(report), 0);
}

// Two records with two regions and two months are spread out by Month across and Region down, with
// an attempt to switch the cross table off during the run.
TEST(GridsApiCrossTab, TheRecordsetIsTheGeneratedGridsAfterARun) {
    testutil::ScopedRecordingUI recording;
    VXReportHandle report = VXReportCreate();
    ASSERT_TRUE(VXReportLoadFromStr(report, uR"({"Version":"7.0.0.0","DetailGrid":{"IsCrossTab":true,
        "Recordset":{"Field":[{"Name":"Region"},{"Name":"Month"},{"Name":"Amount","Type":"Float"}]},
        "Column":[{"Name":"Region","Width":2},{"Name":"Amount","Width":2}],
        "ColumnContent":{"ColumnContentCell":[{"Column":"Region","DataField":"Region"},
          {"Column":"Amount","DataField":"Amount"}]},
        "ColumnTitle":{"ColumnTitleCell":[{"GroupTitle":false,"Column":"Region","Text":"Region"},
          {"GroupTitle":false,"Column":"Amount","Text":"M[#Month#]"}]},
        "CrossTab":{"HCrossFields":"Month","VCrossFields":"Region"}}})"));
    // The data is JSON although the function's name says XML; the call takes this text as well.
    ASSERT_TRUE(VXReportLoadDataFromXML(
        report, u"{\"rows\":[{\"Region\":\"North\",\"Month\":\"1\",\"Amount\":5},"
                u"{\"Region\":\"South\",\"Month\":\"2\",\"Amount\":7}]}"));
    VXCrossTabHandle cross = VXDetailGridGetCrossTab(VXReportGetDetailGrid(report));
    ASSERT_NE(cross, nullptr);
    // Loading the template and the data is not enough: the generated recordset appears with the
    // export.
    EXPECT_EQ(VXCrossTabGetRecordset(cross), nullptr);
    // Attached before the export, because the pages are made inside that call.
    VXAttachEventPageStart2(report, TurnCrossTabOff);
    ASSERT_NE(VXReportExportDirectToBinaryObject(report, 5), nullptr);
    // At least one, not exactly one: the handler runs at each page start, and the number of pages
    // is not fixed here.
    EXPECT_GE(CountShown(recording.ui, u"DetailGrid::IsCrossTab Write"), 1);
    EXPECT_EQ(VXDetailGridGetCrossTab(VXReportGetDetailGrid(report)), cross);
    VXRecordsetHandle generated = VXCrossTabGetRecordset(cross);
    ASSERT_NE(generated, nullptr);
    // The region beside one amount field per month.
    VXFieldsHandle fields = VXRecordsetGetFields(generated);
    // Region plus an amount for month 1 and one for month 2 makes 3 fields; the check allows
    // further ones.
    EXPECT_GE(VXFieldsGetCount(fields), 3);
    EXPECT_NE(VXRecordsetFieldByName(generated, u"Region"), nullptr);
    EXPECT_NE(generated, VXDetailGridGetRecordset(VXReportGetDetailGrid(report)));
    VXReportRelease(report);
}

TEST_F(GridsApi, TheFreeGridFindsCellsColumnsAndRowsInsideItsCounts) {
    VXControlsHandle controls =
        VXSectionGetControls(reinterpret_cast<VXSectionHandle>(VXReportHeadersAdd(VXReportGetReportHeaders(report_))));
    // Adding a control of kind 13 has to give a free grid; for another kind the conversion would
    // not pass the check below.
    VXFreeGridHandle free = VXControlGetAsFreeGrid(VXControlsAdd(controls, 13));
    ASSERT_NE(free, nullptr);
    VXFreeGridSetColumnCount(free, 3);
    VXFreeGridSetRowCount(free, 2);
    // With 2 rows and 3 columns, the pairs also catch swapped arguments: row 3, column 1 must fail
    // although 1,3 exists, and 2,3 must succeed although 3,2 does not.
    const struct {
        int32_t row, column;
        bool found;
    } cases[] = {{0, 1, false}, {1, 0, false}, {1, 4, false}, {3, 1, false},
                 {-1, -1, false}, {1, 1, true}, {2, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        VXFreeGridCellHandle cell = VXFreeGridCellAt(free, c.row, c.column);
        EXPECT_EQ(cell != nullptr, c.found);
        if (!cell) continue;
        EXPECT_EQ(VXFreeGridCellAt(free, c.row, c.column), cell);
        EXPECT_EQ(VXFreeGridCellGetRowIndex(cell), c.row);
        EXPECT_EQ(VXFreeGridCellGetColumnIndex(cell), c.column);
        EXPECT_EQ(VXFreeGridCellGetFreeGrid(cell), free);
    }
    VXFreeGridCellSetDataName(VXFreeGridCellAt(free, 2, 2), u"total");
    // The look-up ignores case: "TOTAL" finds the cell named "total".
    EXPECT_EQ(VXFreeGridCellByDataName(free, u"TOTAL"), VXFreeGridCellAt(free, 2, 2));
    EXPECT_EQ(VXFreeGridCellByDataName(free, u"none"), nullptr);
    // Columns and rows from 1 on; nothing below.
    EXPECT_EQ(VXFreeGridColumnAt(free, 0), nullptr);
    EXPECT_EQ(VXFreeGridRowAt(free, 0), nullptr);
    VXFreeGridColumnHandle column = VXFreeGridColumnAt(free, 2);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(VXFreeGridColumnGetColumnIndex(column), 2);
    EXPECT_EQ(VXFreeGridColumnGetFreeGrid(column), free);
    VXFreeGridRowHandle row = VXFreeGridRowAt(free, 2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(VXFreeGridRowGetRowIndex(row), 2);
    EXPECT_EQ(VXFreeGridRowGetFreeGrid(row), free);
    // A free-grid cell's text in text mode; in free mode the first box's text.
    VXFreeGridCellHandle cell = VXFreeGridCellAt(free, 1, 1);
    VXFreeGridCellSetText(cell, u"Plain");
    EXPECT_EQ(Str(VXFreeGridCellGetText(cell)), u"Plain");
    // Going to free mode drops "Plain". The text is empty until a control is added, then it is
    // read from the static box.
    VXCellBaseSetFreeCell(Cell(cell), 1);
    EXPECT_EQ(Str(VXFreeGridCellGetText(cell)), u"");
    VXStaticBoxSetText(VXControlGetAsStaticBox(VXControlsAdd(VXCellBaseGetControls(Cell(cell)), 1)),
                       u"From the box");
    EXPECT_EQ(Str(VXFreeGridCellGetText(cell)), u"From the box");
}

TEST_F(GridsApi, CollectionsAndTitleGroups) {
    // Out-of-range positions give null or change nothing.
    EXPECT_EQ(VXColumnsItemAt(columns_, 0), nullptr);
    EXPECT_EQ(VXColumnsItemAt(columns_, 4), nullptr);
    VXColumnsRemove(columns_, 4);
    VXColumnsRemove(columns_, 0);
    EXPECT_EQ(VXColumnsGetCount(columns_), 3);
    VXColumnContentCellsHandle contents =
        VXColumnContentGetContentCells(VXDetailGridGetColumnContent(grid_));
    EXPECT_EQ(VXColumnContentCellsGetCount(contents), 3);
    EXPECT_EQ(VXColumnContentCellsItemAt(contents, 4), nullptr);
    // Looks up without regard to case and returns a position from 1, so "amount" gives 2.
    EXPECT_EQ(VXColumnContentCellsIndexByName(contents, u"amount"), 2);

    // A group title over two columns; removing the group keeps its columns' title cells.
    VXColumnTitleCellHandle money = VXDetailGridAddGroupTitle(grid_, u"Money", u"Money");
    ASSERT_NE(money, nullptr);
    VXColumnTitleCellEncloseColumn(money, u"Amount");
    VXColumnTitleCellEncloseColumn(money, u"Share");
    // An unknown column name is ignored: the group still has 2 sub-titles afterwards.
    VXColumnTitleCellEncloseColumn(money, u"NoSuchColumn");
    VXColumnTitleCellsHandle top = VXColumnTitleGetTitleCells(VXDetailGridGetColumnTitle(grid_));
    // Three column cells and the group make 4; enclosing moves two of them under the group, which
    // leaves Name and Money at the top.
    EXPECT_EQ(VXColumnTitleCellsGetCount(top), 2);
    EXPECT_EQ(VXColumnTitleCellsGetCount(VXColumnTitleCellGetSubTitles(money)), 2);
    EXPECT_EQ(VXColumnTitleCellGetSupCell(VXColumnGetTitleCell(VXColumnsItemAt(columns_, 2))), money);
    VXColumnTitleCellsRemoveGroup(top, 1);  // the Name column's cell: no group, nothing happens
    EXPECT_EQ(VXColumnTitleCellsGetCount(top), 2);
    // The position is looked up by name. Removing the group takes one cell away and brings its two
    // back to the top: 2 - 1 + 2 = 3. The handle `money` is not used after this.
    VXColumnTitleCellsRemoveGroup(top, VXColumnTitleCellsIndexByName(top, u"Money"));
    EXPECT_EQ(VXColumnTitleCellsGetCount(top), 3);
    EXPECT_EQ(VXDetailGridFindGroupTitleCell(grid_, u"Money"), nullptr);
    EXPECT_EQ(VXColumnTitleCellGetSupCell(VXColumnGetTitleCell(VXColumnsItemAt(columns_, 2))), nullptr);
    EXPECT_EQ(VXColumnsGetCount(columns_), 3);

    // Show order (from 0): moving an unknown column changes nothing; a known one goes last.
    VXDetailGridColumnMoveToEnd(grid_, u"NoSuchColumn");
    EXPECT_EQ(VXDetailGridColumnByShowOrder(grid_, 2), VXColumnsItemAt(columns_, 3));
    VXDetailGridColumnMoveToEnd(grid_, u"Name");
    // The show order is now Amount, Share, Name, while the collection keeps Name, Amount, Share.
    // So show position 2 is item 1, and show position 0 is item 2.
    EXPECT_EQ(VXDetailGridColumnByShowOrder(grid_, 2), VXColumnsItemAt(columns_, 1));
    EXPECT_EQ(VXDetailGridColumnByShowOrder(grid_, 0), VXColumnsItemAt(columns_, 2));
    EXPECT_EQ(VXDetailGridColumnByShowOrder(grid_, 3), nullptr);

    // Groups: each with its header and footer; removing the first leaves the second.
    VXGroupsHandle groups = VXDetailGridGetGroups(grid_);
    VXGroupHandle first = VXGroupsAdd(groups);
    VXGroupHandle second = VXGroupsAdd(groups);
    VXGroupSetName(second, u"Second");
    EXPECT_EQ(VXGroupSectionGetGroup(reinterpret_cast<VXGroupSectionHandle>(VXGroupGetHeader(first))), first);
    EXPECT_EQ(VXGroupSectionGetGroup(reinterpret_cast<VXGroupSectionHandle>(VXGroupGetFooter(second))), second);
    // Position 3 is past the two groups and changes nothing; removing position 1 then moves the
    // second group up to 1.
    VXGroupsRemove(groups, 3);
    VXGroupsRemove(groups, 1);
    EXPECT_EQ(VXGroupsGetCount(groups), 1);
    EXPECT_EQ(VXGroupsItemAt(groups, 1), second);
    EXPECT_EQ(VXGroupsIndexByName(groups, u"SECOND"), 1);
    EXPECT_TRUE(recording_.ui.shown.empty());
}

// Group 1 exists and group 5 does not, yet both calls are reported alike, because no report is
// being generated. Two calls give two messages.
TEST_F(GridsApi, StartNewGroupOutsideGenerationIsReportedAndChangesNothing) {
    VXGroupHandle group = VXGroupsAdd(VXDetailGridGetGroups(grid_));
    VXGroupSetByFields(group, u"Name");
    VXDetailGridStartNewGroup(grid_, 1);
    VXDetailGridStartNewGroup(grid_, 5);
    EXPECT_EQ(CountShown(recording_.ui, u"IVXDetailGrid::StartNewGroup"), 2);
    EXPECT_EQ(VXGroupsGetCount(VXDetailGridGetGroups(grid_)), 1);
    EXPECT_EQ(Str(VXGroupGetByFields(group)), u"Name");
}

// A report whose one group holds all six records (the same key); a ProcessRecord handler may
// start the group anew at the third record.
int g_groupEnds = 0;
// Global like the counter above, since the handlers are plain functions that receive nothing but
// handles.
int g_records = 0;
void CountGroupEnd(VXReportHandle, VXGroupHandle) { ++g_groupEnds; }
void StartAnewAtTheThird(VXReportHandle report) {
    // Counts before comparing, so the call happens once per run, while the third record is
    // processed. The 1 names the first group, the only one in this report.
    if (++g_records == 3) VXDetailGridStartNewGroup(VXReportGetDetailGrid(report), 1);
}

// Builds the report in code, exports it and returns how many group ends the handlers counted.
int GroupEndsOfARun(bool startAnew) {
    VXReportHandle report = VXReportCreate();
    VXDetailGridHandle grid = VXReportInsertDetailGrid(report);
    VXRecordsetHandle rs = VXDetailGridGetRecordset(grid);
    VXRecordsetAddField(rs, u"Key", 1);
    VXDetailGridAddColumn(grid, u"Key", u"Key", u"Key", 3);
    VXGroupSetByFields(VXGroupsAdd(VXDetailGridGetGroups(grid)), u"Key");
    // The records are written by hand instead of loaded: after this preparation each one is
    // appended, given its key and posted.
    VXReportPrepareLoadData(report);
    for (int i = 0; i < 6; ++i) {
        VXRecordsetAppend(rs);
        // With the same key in all six records, a change of key never ends the group; without the
        // handler only the end of the data does.
        VXFieldSetAsString(VXRecordsetFieldByName(rs, u"Key"), u"same");
        VXRecordsetPost(rs);
    }
    VXAttachEventGroupEnd2(report, CountGroupEnd);
    if (startAnew) VXAttachEventProcessRecord2(report, StartAnewAtTheThird);
    // Needed because the function runs twice in one process: without it the second run would
    // return 1 + 2 = 3.
    g_groupEnds = g_records = 0;
    EXPECT_NE(VXReportExportDirectToBinaryObject(report, 5), nullptr);
    VXReportRelease(report);
    return g_groupEnds;
}

TEST(GridsApiRun, StartNewGroupFromAProcessRecordHandlerEndsTheGroupEarly) {
    testutil::ScopedRecordingUI recording;
    EXPECT_EQ(GroupEndsOfARun(false), 1);
    // The first group ends early at the third record, and the group started there ends with the
    // data, which makes 2.
    EXPECT_EQ(GroupEndsOfARun(true), 2);
    // During generation the call is allowed and shows no message, unlike the calls made outside a
    // run.
    EXPECT_EQ(CountShown(recording.ui, u"StartNewGroup"), 0);
}

}  // namespace
