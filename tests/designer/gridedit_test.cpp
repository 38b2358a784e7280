// The detail grid as the designer's windows and dialogs use it: the Columns and Groups
// collections through the designer's structure commands, the title layout, format and percent
// format dialogs, deleting columns, groups and group cells, scrolling a column into view, and
// where the bands' windows and the column ruler are placed.
#include <gtest/gtest.h>

#include "core/lang.h"
#include "core/recordingui.h"
#include "designcontrols.h"
#include "designer/model/crosstab.h"
#include "designer/model/detailgrid.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/textboxes.h"
#include "designreport.h"
#include "designtest.h"

using namespace designtest;

namespace gridedit_test {

// A designer whose structure commands record their calls and run the grid's operations.
struct CommandHost : RecordingHost, IDSDetailGridCommands {
    // The new column is selected without extending the selection, so after several inserts the one
    // added last is at the back of host.selection.
    CDSColumn* InsertColumnWithUndo(CDSDetailGrid& grid) override {
        commands.push_back("insert column");
        CDSColumn& column = grid.InsertColumn(true);
        SelectObject(column, false);
        return &column;
    }
    // The call is logged before the deletion, with the number of columns. The grid is taken from
    // the first column, so the columns of one call must belong to the same grid. An empty list is
    // still logged but deletes nothing, because front() of an empty vector is undefined.
    void DeleteColumnsWithUndo(const std::vector<CDSColumn*>& columns) override {
        commands.push_back("delete " + std::to_string(columns.size()) + " columns");
        if (!columns.empty()) columns.front()->GetGrid().DeleteColumns(columns);
    }
    CDSGroup* AddGroupWithUndo(CDSDetailGrid& grid) override {
        commands.push_back("add group");
        return &grid.AddGroup();
    }
    // The entry is built from the group's name and the target position before the move runs, for
    // example "move Group2 to 0".
    void MoveGroupWithUndo(CDSGroup& group, int32_t position) override {
        commands.push_back("move " + U8(group.GetName()) + " to " + std::to_string(position));
        group.GetGrid().MoveGroup(group, position);
    }
    std::vector<std::string> commands;
};

// A dialog service that also implements the title layout interface. Plain RecordingDialogs lacks
// that second interface, and the dialog test uses the difference to show both outcomes. The answer
// is whatever `accept` holds; the grid itself is left as it was.
struct LayoutDialogs : RecordingDialogs, IDSTitleLayoutEditor {
    bool EditTitleLayout(CDSDetailGrid& grid) override {
        asked.push_back("title layout of " + std::to_string(grid.GetColumnCount()) + " columns");
        return accept;
    }
};

// A band's window as the designer makes it: where it was put.
struct FakeView : IDSSectionView {
    // Only the last rectangle and erase flag are kept, so a test has to check the count as well to
    // know that there was a single repaint.
    void InvalidateRect(const VXRect& rect, bool erase) override {
        ++invalidations;
        invalidated = rect;
        erased = erase;
    }
    // Rectangle and visibility are stored as one value, so a test can compare them directly with
    // what PlaceWindow returns.
    void SetPlacement(const VXRect& rect, bool shown) override { placement = {rect, shown}; }
    VXPoint GetOriginInPanel() const override { return {0, 0}; }
    DSWindowPlacement placement;
    int invalidations = 0;
    VXRect invalidated{};
    bool erased = false;
};

// Shared set-up for the grid tests: a host with the structure commands above, recording dialogs,
// and helpers that reach the grid's collections through the property tables, the way the property
// list does.
class GridEdit : public DesignGridTestOf<CommandHost> {
protected:
    // The base set-up has to run first, since the grid is dereferenced right after it.
    void SetUp() override {
        DesignGridTestOf<CommandHost>::SetUp();
        host.dialogs = &dialogs;
        grid->ShowColLine = grid->ShowRowLine = false;
        grid->Border.styles = 0;
    }
    // The dialogs are a member of this class and are destroyed before the host in the base class,
    // so the host has to let go of them first.
    void TearDown() override {
        host.dialogs = nullptr;
        DesignGridTestOf<CommandHost>::TearDown();
    }
    // The cast is unchecked: the name must be that of a collection property of the detail grid,
    // such as Columns or Groups.
    const CCollectionProperty& Collection(const char16_t* name) {
        return static_cast<const CCollectionProperty&>(PropertyOf(name, dsclass::kDetailGrid));
    }
    // The items come in the order in which the collection's own list routine gives them, so
    // comparing the result also checks the order.
    std::vector<CDSObject*> List(const char16_t* name) {
        std::vector<CDSObject*> items;
        Collection(name).GetRoutines().list(*grid, items);
        return items;
    }
    // Columns 40000 units wide on a surface 160000 units wide.
    void FourCentimetreColumns(int count) {
        // 160000 / 40000 = 4 columns fit side by side. With eight columns, the last one is
        // therefore fully in view once column 4 is the first visible one.
        report.LayoutWidth = 160000;
        for (int i = 0; i < count; ++i)
            grid->InsertColumn(false).Width.SetDeviceX(40000, report.GetUnitFactors());
        // The widths are written straight into the columns after they are inserted, so the layout
        // is brought up to date once, after the last one.
        grid->UpdateColumnLayout();
    }

    LayoutDialogs dialogs;
};

TEST_F(GridEdit, ColumnsAndGroupsCollectionsRunTheDesignersCommands) {
    const CCollectionProperty& columns = Collection(u"Columns");
    const CCollectionProperty& groups = Collection(u"Groups");
    EXPECT_TRUE(columns.IsDefaultValue(*grid));
    EXPECT_TRUE(groups.IsDefaultValue(*grid));
    EXPECT_EQ(U8(columns.GetValueText({}, true)), "(" + U8(marvane::GetLangText(22010)) + ")");

    // The pointer from the first add is compared with column 0 after two more adds: new columns go
    // to the end and leave existing ones in place.
    CDSObject* added = columns.GetRoutines().add(*grid);
    ASSERT_NE(added, nullptr);
    columns.GetRoutines().add(*grid);
    columns.GetRoutines().add(*grid);
    EXPECT_EQ(added, &grid->GetColumn(0));
    EXPECT_EQ(host.selection.back(), &grid->GetColumn(2));
    EXPECT_EQ(List(u"Columns"), (std::vector<CDSObject*>{&grid->GetColumn(0), &grid->GetColumn(1),
                                                         &grid->GetColumn(2)}));
    EXPECT_FALSE(columns.IsDefaultValue(*grid));
    // Columns offer no move routine, so a caller has to test the pointer before using it; groups
    // do have one.
    EXPECT_EQ(columns.GetRoutines().move, nullptr);
    // Removing the middle one of three leaves Column1 and Column3: names are not renumbered, and
    // the title band loses the matching cell.
    columns.GetRoutines().remove(*grid, grid->GetColumn(1));
    EXPECT_EQ(grid->GetColumnCount(), 2);
    EXPECT_EQ(U8(grid->GetColumn(1).GetName()), "Column3");
    EXPECT_EQ(grid->GetTitleBand().GetCellCount(), 2);

    CDSObject* first = groups.GetRoutines().add(*grid);
    CDSObject* second = groups.GetRoutines().add(*grid);
    ASSERT_TRUE(first && second);
    // The target is an index from zero, so position 0 puts the second group in front of the first.
    groups.GetRoutines().move(*grid, *second, 0);
    EXPECT_EQ(List(u"Groups"), (std::vector<CDSObject*>{second, first}));
    // A group goes through the generic delete, as an undo step of its own.
    groups.GetRoutines().remove(*grid, *second);
    EXPECT_EQ(List(u"Groups"), (std::vector<CDSObject*>{first}));
    EXPECT_TRUE(host.history.CanUndo());
    // The remove routine hands over a list of one, hence "delete 1 columns". The removed group has
    // no entry, which shows that its deletion does not pass through these commands.
    EXPECT_EQ(host.commands,
              (std::vector<std::string>{"insert column", "insert column", "insert column",
                                        "delete 1 columns", "add group", "add group",
                                        "move Group2 to 0"}));
}

TEST_F(GridEdit, WithoutTheDesignersCommandsTheCollectionsChangeNothing) {
    // This host does not implement IDSDetailGridCommands, so the add and remove routines find
    // nothing to run and add returns null.
    RecordingHost plain;
    CDSReport other(&plain, nullptr);
    plain.root = &other;
    auto& g = static_cast<CDSDetailGrid&>(other.CreateDetailGrid());
    // Inserted directly on the grid, without the collection, so the count of 1 at the end proves
    // that the remove routine left it alone.
    g.InsertColumn(false);
    // The property descriptions belong to the class and not to one grid, so those looked up
    // through the fixture work on a grid of another report too.
    const CCollectionProperty& columns = Collection(u"Columns");
    EXPECT_EQ(columns.GetRoutines().add(g), nullptr);
    columns.GetRoutines().remove(g, g.GetColumn(0));
    EXPECT_EQ(Collection(u"Groups").GetRoutines().add(g), nullptr);
    EXPECT_EQ(g.GetColumnCount(), 1);
    EXPECT_EQ(g.GetGroupCount(), 0);
    // The report is declared after the host and so is destroyed before it; the host must not keep
    // pointing at it.
    plain.root = nullptr;
}

TEST_F(GridEdit, DialogsOfTheGridTheCellAndTheCrossTable) {
    // The title layout dialog of the dialog service, when it offers one.
    grid->InsertColumn(false);
    const auto& layout =
        static_cast<const CCustomProperty&>(PropertyOf(u"TitleLayout", dsclass::kDetailGrid));
    EXPECT_EQ(U8(layout.GetValueText({}, true)), "(" + U8(marvane::GetLangText(22233)) + ")");
    dialogs.accept = true;
    EXPECT_TRUE(layout.RunDialog(*grid));
    dialogs.accept = false;
    EXPECT_FALSE(layout.RunDialog(*grid));
    // This service offers no title layout editor, so the property's dialog returns false without
    // asking anything.
    RecordingDialogs without;
    host.dialogs = &without;
    EXPECT_FALSE(layout.RunDialog(*grid));
    host.dialogs = &dialogs;

    // A content cell's format dialog is that of its field's type; the cross table's percent
    // format the numeric one.
    CDSField& price = grid->GetDesignRecordset().AppendField(u"price");
    // Type and format of the field both reach the dialog: type 3 with "0.00" is recorded below as
    // "format 3:0.00".
    price.Type = 3;
    price.Format = u"0.00";
    CDSColumnContentCell& cell = *grid->GetColumn(0).GetContentCell();
    cell.GetControl(0).SetDataField(u"price");
    const auto& format = static_cast<const CCommandStringProperty&>(
        PropertyOf(u"Format", dsclass::kColumnContentCell));
    dialogs.accept = true;
    dialogs.text = u"#,##0.0";
    const DSDialogResult result = format.RunDialog({&cell});
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(U8(result.text), "#,##0.0");
    const auto& percent = static_cast<const CCommandStringProperty&>(
        PropertyOf(u"PercentFormat", dsclass::kCrossTab));
    percent.RunDialog({&grid->GetCrossTab()});
    // Two title layout entries, because the declined dialog was asked as well, while the service
    // without an editor added none. The percent format is asked with the same type 3 as the price
    // field.
    EXPECT_EQ(dialogs.asked,
              (std::vector<std::string>{"title layout of 1 columns", "title layout of 1 columns",
                                        "format 3:0.00", "format 3:0.##%"}));
    // A cell bound to no field asks nothing.
    cell.GetControl(0).SetDataField(u"");
    EXPECT_FALSE(format.RunDialog({&cell}).accepted);
    EXPECT_EQ(dialogs.asked.size(), 4u);
}

TEST_F(GridEdit, DeletingColumnsGroupsAndGroupCells) {
    for (int i = 0; i < 4; ++i) grid->InsertColumn(false);
    // An empty list changes nothing and says nothing.
    grid->DeleteColumns({});
    EXPECT_TRUE(host.TakeDelivered().empty());
    // Both columns are looked up before anything is deleted, so the indexes refer to the
    // four-column state: 0 and 2 are Column1 and Column3.
    grid->DeleteColumns({&grid->GetColumn(0), &grid->GetColumn(2)});
    EXPECT_EQ(grid->GetColumnCount(), 2);
    EXPECT_EQ(U8(grid->GetColumn(0).GetName() + u" " + grid->GetColumn(1).GetName()),
              "Column2 Column4");
    // Three notes for one call that deletes two columns. The inserts contribute none, as the empty
    // list checked above shows.
    const std::vector<RecordingHost::Note> notes = host.TakeDelivered();
    EXPECT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], (RecordingHost::Note{kChangeLayout, &grid->GetTitleBand()}));

    // The delete command on a content cell deletes its column (its cells leave the selection);
    // on a title group cell it dissolves the cell; on a group it deletes the group.
    CDSColumnContentCell* cell = grid->GetColumn(0).GetContentCell();
    // Selected first, so that the empty selection afterwards shows that the deletion removed the
    // cell from it.
    cell->Select(false);
    CDSObject::Delete(*cell);
    EXPECT_EQ(grid->GetColumnCount(), 1);
    EXPECT_TRUE(host.selection.empty());
    CDSColumnTitleCell& group = grid->AddTitleGroupCell();
    // The column's title cell moves from the top level under the group. Deleting the group brings
    // it back there, and the column survives.
    ASSERT_TRUE(grid->SetTitleChildren(group, {grid->GetColumn(0).GetTitleCell()}));
    CDSObject::Delete(group);
    EXPECT_EQ(grid->GetTitleBand().GetCellCount(), 1);
    EXPECT_EQ(grid->GetTitleBand().TopLevel().front(), grid->GetColumn(0).GetTitleCell());
    EXPECT_EQ(grid->GetColumnCount(), 1);
    CDSGroup& g = grid->AddGroup();
    // Earlier calls are dropped so that the exact comparison below sees only those of the group's
    // deletion.
    host.calls.clear();
    CDSObject::Delete(g);
    EXPECT_EQ(grid->GetGroupCount(), 0);
    // Inside the section-change bracket: the windows go before and come back after.
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"destroy windows", "rebuild windows", "update layout"}));
    EXPECT_TRUE(messages.ui.shown.empty());
}

TEST_F(GridEdit, SelectingACellScrollsItsColumnIntoView) {
    FourCentimetreColumns(8);
    struct Case {
        const char* what;
        int column;
        int first;  // the first visible column afterwards
    };
    // Four columns are visible at a time. Column 3 ends at 4 x 40000 = 160000 and needs no
    // scrolling; column 5 needs columns 2 to 5, so the first becomes 2. A column to the left
    // becomes the first one itself.
    const Case cases[] = {
        {"ends at the surface's right edge", 3, 0},
        {"two columns past it", 5, 2},
        {"left of the visible part", 1, 1},
        {"the last column", 7, 4},
        {"already visible", 5, 4},
    };
    // The order of the cases matters: each starts from the scroll position the one before it left,
    // so "already visible" relies on the 4 reached by "the last column".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid->GetColumn(c.column).GetContentCell()->Select(false);
        EXPECT_EQ(grid->GetFirstVisibleColumn(), c.first);
    }
    // A group title cell scrolls to its first leaf; an empty one scrolls nothing.
    CDSColumnTitleCell& group = grid->AddTitleGroupCell();
    group.Select(false);
    EXPECT_EQ(grid->GetFirstVisibleColumn(), 4);
    ASSERT_TRUE(grid->SetTitleChildren(
        group, {grid->GetColumn(1).GetTitleCell(), grid->GetColumn(2).GetTitleCell()}));
    // The tree moved columns 1 and 2 to the end: the first leaf is now the seventh column.
    ASSERT_EQ(
        grid->IndexOfColumn(*grid->GetTitleBand().TopLevel().back()->Children()[0]->GetColumn()),
        6);
    // Back to the start, so the group's first leaf at index 6 lies past the right edge. It comes
    // into view as the last of columns 3 to 6; the second leaf at index 7 stays outside.
    grid->SetFirstVisibleColumn(0);
    group.Select(false);
    EXPECT_EQ(grid->GetFirstVisibleColumn(), 3);
    // A column wider than the rest of the surface stops at the last column.
    grid->GetColumn(7).Width.SetDeviceX(400000, report.GetUnitFactors());
    grid->SetFirstVisibleColumn(0);
    // At 400000 units the column is wider than the whole surface of 160000, so no position shows
    // it in full. The scrolling ends with the column itself as the first visible one.
    grid->EnsureColumnVisible(grid->GetColumn(7));
    EXPECT_EQ(grid->GetFirstVisibleColumn(), 7);
}

TEST_F(GridEdit, BandWindowsAndTheColumnRulerArePlaced) {
    FourCentimetreColumns(2);
    grid->PageColumnCount = 2;
    grid->PageColumnSpacing.SetDeviceX(10000, report.GetUnitFactors());
    CDSGroup& group = grid->AddGroup();
    FakeView content, header, ruler;
    grid->GetContentBand().AttachView(&content);
    group.GetHeader().AttachView(&header);
    grid->AttachColumnRuler(&ruler);
    // Rounds to the nearest pixel. At 150 % a page column of 75000 units gives 439.45, so 439, and
    // the full 160000 units give 937.5, so 938.
    const auto px = [](int32_t units, double zoom) {
        return static_cast<int32_t>(units / 256.0 * zoom + 0.5);
    };
    const int32_t contentUnits = grid->GetContentBand().Height.device;
    const int32_t headerUnits = group.GetHeader().Height.device;
    const int32_t contentHeight = px(contentUnits, 1), headerHeight = px(headerUnits, 1);
    const int32_t margin = px(report.GetLayoutLeftMargin(), 1);

    // The settings of one case and the placements expected for a top of 100. In normal view a
    // shown window starts 18 pixels lower, at 118; in page-design view it starts at 100 and is
    // moved right by the left margin.
    struct Case {
        const char* what;
        double zoom;
        int32_t viewMode;
        bool gridExpanded, groupNA, showsRuler;
        DSWindowPlacement content, header, ruler;
        // 18 pixels, plus 24 for the ruler when it is shown: 42. Collapsed or without a ruler 18
        // remain, and in page-design view 0. The ruler's 24 pixels do not grow with the zoom.
        int32_t gridBandHeight;
    };
    // One page column is (160000 - 10000) / 2 = 75000 units: 293 pixels at zoom 1.
    const Case cases[] = {
        {"normal view",
         1.0,
         vxvmInNormalDesign,
         true,
         false,
         true,
         {{0, 118, 293, 118 + contentHeight}, true},
         {{0, 118, 293, 118 + headerHeight}, true},
         {{0, 118, 293, 142}, true},
         42},
        {"groups across the page columns, at 150 %",
         1.5,
         vxvmInNormalDesign,
         true,
         true,
         true,
         {{0, 118, 439, 118 + px(contentUnits, 1.5)}, true},
         {{0, 118, 938, 118 + px(headerUnits, 1.5)}, true},
         {{0, 118, 439, 142}, true},
         42},
        {"the grid's band collapsed",
         1.0,
         vxvmInNormalDesign,
         false,
         false,
         true,
         {{0, 100, 293, 100 + contentHeight}, false},
         {{0, 100, 293, 100 + headerHeight}, false},
         {{0, 118, 293, 142}, false},
         18},
        {"no ruler",
         1.0,
         vxvmInNormalDesign,
         true,
         false,
         false,
         {{0, 118, 293, 118 + contentHeight}, true},
         {{0, 118, 293, 118 + headerHeight}, true},
         {{0, 118, 293, 142}, false},
         18},
        {"page-design view",
         1.0,
         vxvmInPageDesign,
         false,
         false,
         true,
         {{margin, 100, margin + 293, 100 + contentHeight}, true},
         {{margin, 100, margin + 293, 100 + headerHeight}, true},
         {{margin, 100, margin + 293, 124}, true},
         0},
    };
    // Each case sets the zoom, view mode, options, expansion and group setting anew, so nothing
    // carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.zoom = c.zoom;
        host.viewMode = c.viewMode;
        host.options = c.showsRuler ? vxdoShowDetailGridColumnRuler : 0;
        grid->SetExpanded(c.gridExpanded);
        grid->PageColumnGroupNA = c.groupNA;
        // Content band, group header and ruler are all given the same top, so each is checked for
        // its own offset and not as part of a stack. The returned placement must equal the one the
        // attached window received.
        EXPECT_EQ(grid->GetContentBand().PlaceWindow(100), c.content);
        EXPECT_EQ(content.placement, c.content);
        EXPECT_EQ(group.GetHeader().PlaceWindow(100), c.header);
        EXPECT_EQ(header.placement, c.header);
        EXPECT_EQ(grid->PlaceWindow(100), c.ruler);
        EXPECT_EQ(ruler.placement, c.ruler);
        EXPECT_EQ(grid->GetTop(), 100);
        EXPECT_EQ(grid->GetBandHeight(), c.gridBandHeight);
    }
    // A column selected or deselected repaints its span of the ruler (scrolled, at the zoom);
    // the grid its caption bar.
    host.zoom = 1.0;
    // With column 1 the first visible one, its span on the ruler starts at 0 and ends at 40000 /
    // 256 = 156.25, so 156.
    grid->SetFirstVisibleColumn(1);
    grid->GetColumn(1).SetSelectionMark(1);
    // The count runs from the moment the ruler was attached, so placing and scrolling must not
    // have asked this window for a repaint.
    EXPECT_EQ(ruler.invalidations, 1);
    EXPECT_EQ(ruler.invalidated, (VXRect{0, 0, 156, 24}));  // 40000 units
    EXPECT_FALSE(ruler.erased);
    host.calls.clear();
    grid->SetSelectionMark(1);
    ASSERT_EQ(host.calls.size(), 1u);
    // Checks only that the single call begins with "panel ": the repaint goes to the panel and not
    // to the ruler's window.
    EXPECT_EQ(host.calls[0].rfind("panel ", 0), 0u) << host.calls[0];
    // The three windows are locals of this test while the grid lives on in the fixture, so they
    // are detached before they go out of scope.
    grid->GetContentBand().AttachView(nullptr);
    group.GetHeader().AttachView(nullptr);
    grid->AttachColumnRuler(nullptr);
}

}  // namespace gridedit_test
