// The design detail grid: new columns, title group cells and groups with their names and
// notifications, the title tree and the column order that follows it, object paths, and the copy
// of a whole grid from an engine report and back (the engine's own plain-JSON encoding judges).
#include <gtest/gtest.h>

#include <functional>

#include "core/encodings.h"
#include "core/lang.h"
#include "core/recordingui.h"
#include "designcontrols.h"
#include "designer/model/controls.h"
#include "designer/model/crosstab.h"
#include "designer/model/detailgrid.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/textboxes.h"
#include "designpaint.h"
#include "designreport.h"
#include "designtest.h"
#include "engine/model/grid/columns.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"

using namespace designtest;

namespace detailgrid_test {

using Note = RecordingHost::Note;

// The grid keeps one column order in three places: the column list, the cells of the content band
// and the title tree. The string helpers below write each of them as text, so that a test can
// compare them and see whether they are still in step. A blank follows every name, the last one
// too: three new columns give "Column1 Column2 Column3 " and an empty grid gives "".
class DetailGridTest : public DesignGridTest {
protected:

    // The names of the columns, of the content band's cells' columns and of the top-level
    // title cells, each joined by blanks.
    static std::string Names(const CDSDetailGrid& g) {
        std::string out;
        for (int32_t i = 0; i < g.GetColumnCount(); ++i) out += U8(g.GetColumn(i).GetName()) + " ";
        return out;
    }
    static std::string ContentOrder(const CDSDetailGrid& g) {
        std::string out;
        const CDSColumnContent& band = g.GetContentBand();
        for (int32_t i = 0; i < band.GetCellCount(); ++i)
            out += U8(static_cast<CDSColumnContentCell*>(band.GetCell(i))->GetName()) + " ";
        return out;
    }
    // Lists the roots of the title tree and does not descend: with Column1 below the group cell
    // Column2 the result is "Column2 ", although the band holds both cells.
    static std::string TopLevel(const CDSDetailGrid& g) {
        std::string out;
        for (const CDSColumnTitleCell* cell : g.GetTitleBand().TopLevel())
            out += U8(cell->GetName()) + " ";
        return out;
    }
    // Centimetres to device units, at 96 pixels an inch and 256 units a pixel. 3 cm are 113.39
    // pixels or 29026.77 units, which the added 0.5 rounds to 29027. Adding 0.5 before the cast
    // rounds correctly for lengths of zero and above, not for negative ones.
    static int32_t CmX(double cm) { return static_cast<int32_t>(cm * 96 / 2.54 * 256 + 0.5); }
};

TEST_F(DetailGridTest, NewGridHasItsDefaults) {
    EXPECT_TRUE(grid->ShowColLine && grid->ShowRowLine);
    EXPECT_EQ(grid->PageColumnCount, 1);
    EXPECT_EQ(grid->PrintAdaptMethod, 4);
    EXPECT_TRUE(grid->PrintAdaptRepeat && grid->PrintAdaptTryToOnePage);
    EXPECT_EQ(grid->NewPage, 1);
    EXPECT_EQ(grid->GetTitleBand().Height.device, CmX(0.58));
    EXPECT_EQ(grid->GetContentBand().Height.device, CmX(0.58));
    EXPECT_EQ(grid->GetColumnCount(), 0);
    EXPECT_EQ(grid->GetGroupCount(), 0);
    // A title band without cells still counts one row, so a height divided by the row count has no
    // zero divisor.
    EXPECT_EQ(grid->GetTitleBand().GetTitleRowCount(), 1);
    // The sides are bits: other tests here use 1 for the left side and 5 for left and right, and
    // 15 sets the four sides together.
    EXPECT_EQ(grid->Border.styles, 15);
    // Compared by address: the report answers with the grid's own recordset object, not with a
    // second one of the same content.
    EXPECT_EQ(report.GetDetailRecordset(), &grid->GetDesignRecordset());
}

TEST_F(DetailGridTest, NewColumnsTakeTheNextColumnNumber) {
    grid->InsertColumn(true);
    grid->InsertColumn(true);
    CDSColumn& third = grid->InsertColumn(true);
    EXPECT_EQ(Names(*grid), "Column1 Column2 Column3 ");
    EXPECT_EQ(ContentOrder(*grid), "Column1 Column2 Column3 ");
    EXPECT_EQ(TopLevel(*grid), "Column1 Column2 Column3 ");
    // Each column has a text title cell showing its name, centred, and a field box content cell.
    CDSColumnTitleCell* title = third.GetTitleCell();
    ASSERT_NE(title, nullptr);
    // The link runs both ways, from the column to its title cell and back. Deleting, moving and
    // resizing start from either end, so both have to agree.
    EXPECT_EQ(title->GetColumn(), &third);
    EXPECT_FALSE(title->FreeCell);
    EXPECT_EQ(U8(title->GetTitleText()), "Column3");
    ASSERT_NE(title->GetContentBox(), nullptr);
    EXPECT_EQ(title->GetContentBox()->GetShownTextAlign(), 34);
    ASSERT_NE(third.GetContentCell(), nullptr);
    ASSERT_EQ(third.GetContentCell()->GetControlCount(), 1u);
    EXPECT_EQ(third.GetContentCell()->GetControl(0).GetControlType(), 4);
    EXPECT_EQ(third.Width.device, CmX(3.0));

    // Gaps and case: the largest number counts.
    grid->GetColumn(0).SetName(u"column7");
    grid->GetColumn(1).SetName(u"Column2");
    EXPECT_EQ(U8(grid->InsertColumn(false).GetName()), "Column8");
    // Title group cells draw from the same sequence.
    EXPECT_EQ(U8(grid->AddTitleGroupCell().GetName()), "Column9");
    EXPECT_EQ(U8(grid->InsertColumn(false).GetName()), "Column10");
}

TEST_F(DetailGridTest, GroupCellThenColumnAfterColumn3) {
    for (int i = 0; i < 3; ++i) grid->InsertColumn(false);
    CDSColumnTitleCell& group = grid->AddTitleGroupCell();
    EXPECT_EQ(U8(group.GetName()), "Column4");
    EXPECT_TRUE(group.IsGroup());
    EXPECT_EQ(U8(group.GetTitleText()), "Column4");
    // The comparison is exact: it also shows that the three silent inserts left no notice behind,
    // and that a new group cell concerns the title band alone, since no column or content cell
    // came with it.
    EXPECT_EQ(host.TakeDelivered(), (std::vector<Note>{{kChangeLayout, &grid->GetTitleBand()}}));
    EXPECT_EQ(U8(grid->InsertColumn(false).GetName()), "Column5");
    // A group cell without children counts one title row more.
    grid->UpdateColumnLayout();
    // The row count is worked out by UpdateColumnLayout, hence the call before it. Column4 stands
    // in row one and, having no children, reserves a second row in which they would go.
    EXPECT_EQ(grid->GetTitleBand().GetTitleRowCount(), 2);
}

// The flag decides about the notices alone; the column is inserted either way. A caller that
// inserts several columns can pass false and notify once at the end. TakeDelivered empties the
// list, so the second comparison sees just the notices of the second insert, in the order columns,
// title band, content band.
TEST_F(DetailGridTest, InsertNotifiesOnlyWithTheFlag) {
    grid->InsertColumn(false);
    EXPECT_TRUE(host.TakeDelivered().empty());
    grid->InsertColumn(true);
    EXPECT_EQ(host.TakeDelivered(), (std::vector<Note>{{kChangeLayout, &grid->GetColumnsNode()},
                                                       {kChangeLayout, &grid->GetTitleBand()},
                                                       {kChangeLayout, &grid->GetContentBand()}}));
}

TEST_F(DetailGridTest, NewGroupsAndTheirBands) {
    CDSGroup& first = grid->AddGroup();
    CDSGroup& second = grid->AddGroup();
    EXPECT_EQ(U8(first.GetName()), "Group1");
    EXPECT_EQ(U8(second.GetName()), "Group2");
    EXPECT_EQ(grid->GetGroupIndex(second), 1);
    EXPECT_EQ(first.GetHeader().Height.device, CmX(1.2));
    EXPECT_EQ(U8(first.GetFooter().GetName()), "Group1");
    // Moving changes the position and not the name: Group2 now has index 0 and Group1 index 1,
    // which is why the path below must end in position 1.
    grid->MoveGroup(second, 0);
    EXPECT_EQ(&grid->GetGroup(0), &second);
    ObjectPath path;
    first.GetFooter().AppendObjectPath(path);
    EXPECT_EQ(path.back().kind, 19);
    EXPECT_EQ(path.back().position, 1);
    // The round trip is the rule that matters: the path a footer writes must lead back to the same
    // object. The last step names the footer by its kind, 19, and by the index of its group, so a
    // path taken before MoveGroup may lead to another group's footer afterwards.
    EXPECT_EQ(report.FindObjectByPath(path), &first.GetFooter());
}

TEST_F(DetailGridTest, InAnInchReportTheDefaultLengthsConvert) {
    report.Unit = 2;
    // Assigning Unit changes just the field. The factors that convert between units and device
    // lengths are brought up to date by this call, and the lengths made below depend on them.
    report.UpdateUnitFactors();
    CDSGroup& group = grid->AddGroup();
    // The defaults are given in centimetres and stored in the report's unit: 1.2 cm become about
    // 0.4724 inches and the 3 cm of a new column about 1.1811. The tolerance allows for the
    // rounding of floating-point division.
    EXPECT_NEAR(group.GetHeader().Height.units, 1.2 / 2.54, 1e-9);
    EXPECT_NEAR(grid->InsertColumn(false).Width.units, 3.0 / 2.54, 1e-9);
}

TEST_F(DetailGridTest, DissolvingAGroupCellKeepsItsChildrenInItsPlace) {
    // A, [B, C], D at the top level.
    CDSColumn& a = grid->InsertColumn(false);
    CDSColumn& b = grid->InsertColumn(false);
    CDSColumn& c = grid->InsertColumn(false);
    CDSColumn& d = grid->InsertColumn(false);
    a.SetName(u"A");
    b.SetName(u"B");
    c.SetName(u"C");
    d.SetName(u"D");
    CDSColumnTitleCell& group = grid->AddTitleGroupCell();
    // The two leaves leave the top level and become children of the group cell, whose own place
    // does not change. The columns follow the leaves of the tree from left to right, which moves B
    // and C behind D.
    ASSERT_TRUE(grid->SetTitleChildren(group, {b.GetTitleCell(), c.GetTitleCell()}));
    // The group cell stands at the end: its leaves follow D.
    EXPECT_EQ(Names(*grid), "A D B C ");
    EXPECT_EQ(grid->GetTitleBand().GetTitleRowCount(), 2);
    EXPECT_EQ(b.GetTitleCell()->GetParentCell(), &group);
    // Moved to stand between A and D.
    auto& top = grid->GetTitleBand().TopLevel();
    // A reference and not a copy: the tree itself is edited. After the erase the top level is A,
    // D, so inserting at index 1 gives A, group, D. The group cell is known to be at the top
    // level, so std::find cannot return end() here, which erase would not accept.
    top.erase(std::find(top.begin(), top.end(), &group));
    top.insert(top.begin() + 1, &group);
    // Editing TopLevel directly changes the tree and nothing else. This call walks the tree again
    // and puts the columns and the content cells into the order of its leaves.
    grid->UpdateColumnLayout();
    EXPECT_EQ(Names(*grid), "A B C D ");

    // Throws away the notices of the preparation, so that the comparison at the end covers the
    // deletion alone.
    host.TakeDelivered();
    // The cell is gone after this call, so `group` is not used below. The band goes from five
    // cells, four leaves and the group cell, to four, and B and C take the group cell's place with
    // no parent.
    grid->DeleteTitleGroupCell(group, true);
    EXPECT_EQ(TopLevel(*grid), "A B C D ");
    EXPECT_EQ(Names(*grid), "A B C D ");
    EXPECT_EQ(ContentOrder(*grid), "A B C D ");
    EXPECT_EQ(b.GetTitleCell()->GetParentCell(), nullptr);
    EXPECT_EQ(grid->GetTitleBand().GetCellCount(), 4);
    EXPECT_EQ(grid->GetTitleBand().GetTitleRowCount(), 1);
    EXPECT_EQ(host.TakeDelivered(), (std::vector<Note>{{kChangeLayout, &grid->GetTitleBand()}}));
}

TEST_F(DetailGridTest, NestingRefusesCyclesAndStrangers) {
    CDSColumn& a = grid->InsertColumn(false);
    CDSColumnTitleCell& outer = grid->AddTitleGroupCell();
    CDSColumnTitleCell& inner = grid->AddTitleGroupCell();
    // The cells are named Column1 for the leaf, Column2 for `outer` and Column3 for `inner`.
    // Nested in this order they make three title rows, and Column2 is left as the one cell at the
    // top level.
    ASSERT_TRUE(grid->SetTitleChildren(outer, {&inner}));
    ASSERT_TRUE(grid->SetTitleChildren(inner, {a.GetTitleCell()}));
    EXPECT_EQ(grid->GetTitleBand().GetTitleRowCount(), 3);
    EXPECT_EQ(TopLevel(*grid), "Column2 ");
    // The outer cell below its own child, a cell under itself, a leaf as a parent.
    EXPECT_FALSE(grid->SetTitleChildren(inner, {&outer}));
    EXPECT_FALSE(grid->SetTitleChildren(outer, {&outer}));
    EXPECT_FALSE(grid->SetTitleChildren(*a.GetTitleCell(), {&inner}));
    // A refused call returns false before it changes anything: the tree is still outer, inner,
    // leaf, with its three rows. Accepting a cycle would leave a tree whose walk has no end.
    EXPECT_EQ(grid->GetTitleBand().GetTitleRowCount(), 3);
    // Deleting the only leaf leaves its group cell without children.
    grid->DeleteColumn(a, true);
    EXPECT_EQ(grid->GetColumnCount(), 0);
    EXPECT_TRUE(inner.Children().empty());
    EXPECT_EQ(grid->GetTitleBand().GetCellCount(), 2);
    EXPECT_EQ(grid->GetContentBand().GetCellCount(), 0);
}

TEST_F(DetailGridTest, MoveColumnAndPathSteps) {
    for (int i = 0; i < 3; ++i) grid->InsertColumn(false);
    CDSColumn& first = grid->GetColumn(0);
    // The target index counts in the list without the moved column. Taking Column1 out leaves two
    // columns, so index 2 is one past the last and means the end.
    grid->MoveColumn(first, 2);  // the size after removal: appended
    EXPECT_EQ(Names(*grid), "Column2 Column3 Column1 ");
    grid->MoveColumn(first, 0);
    EXPECT_EQ(Names(*grid), "Column1 Column2 Column3 ");

    struct Case {
        int32_t kind, position;
        CDSObject* expected;
    };
    // A position beyond the last item gives the last one: 99 in a grid of three columns finds
    // index 2, for columns and for both sorts of cell. Kinds that stand for a single object are
    // asked with position 0, and 17 and 21 find nothing in this grid.
    const Case cases[] = {
        {12, 99, &grid->GetColumn(2)},
        {15, 99, grid->GetColumn(2).GetContentCell()},
        {16, 99, grid->GetTitleBand().GetCell(2)},
        {13, 0, &grid->GetContentBand()},
        {14, 0, &grid->GetTitleBand()},
        {10, 0, &grid->GetDesignRecordset()},
        {17, 0, nullptr},
        {20, 0, &grid->GetCrossTab()},
        {21, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(grid->FindChildByPathStep({c.kind, 0, c.position}), c.expected);
    }
    ObjectPath path;
    grid->GetColumn(1).GetTitleCell()->AppendObjectPath(path);
    // A path written by a title cell is resolved from the report down and must end at the same
    // cell; comparing addresses shows that it is no other cell of equal content.
    EXPECT_EQ(report.FindObjectByPath(path), grid->GetColumn(1).GetTitleCell());

    // An empty grid: the bands stand in for their cells.
    CDSDetailGrid empty(report);
    EXPECT_EQ(empty.FindChildByPathStep({16, 0, 3}), &empty.GetTitleBand());
    EXPECT_EQ(empty.FindChildByPathStep({15, 0, 3}), &empty.GetContentBand());
    // A column has no band to stand in for it, so the result is null here. Callers have to allow
    // for null with a column step, while a cell step on an empty grid still gives an object.
    EXPECT_EQ(empty.FindChildByPathStep({12, 0, 3}), nullptr);
}

TEST_F(DetailGridTest, RenameSendsChangeEightThreeTimes) {
    CDSColumn& column = grid->InsertColumn(false);
    // The same name twice on purpose: the second rename changes nothing in the text and still
    // sends the three notices, so a receiver cannot take a name notice as proof of a new name.
    for (const std::u16string& name : {std::u16string(u"Price"), std::u16string(u"Price")}) {
        column.Rename(name);
        const std::vector<Note> notes = host.TakeDelivered();
        std::vector<Note> names;
        for (const Note& n : notes)
            if (n.change == kChangeName) names.push_back(n);
        // Renaming may send notices of other kinds, hence the filter above. The count is asserted
        // before indexing, as a shorter list would be read past its end. The order is fixed: the
        // content cell second, the title cell third.
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[1].sender, column.GetContentCell());
        EXPECT_EQ(names[2].sender, column.GetTitleCell());
    }
    // The cells answer with the column's name and rename it.
    EXPECT_EQ(U8(column.GetTitleCell()->GetName()), "Price");
    column.GetContentCell()->Rename(u"Cost");
    EXPECT_EQ(U8(column.GetName()), "Cost");
    // The lookup ignores case: the column is called Cost, as the rename through its content cell
    // left it, and is found as COST.
    EXPECT_EQ(grid->FindColumnByName(u"COST"), &column);
}

TEST_F(DetailGridTest, BandColourReachesOnlyCellsOfTheFormerColour) {
    for (int i = 0; i < 3; ++i) grid->InsertColumn(false);
    CDSColumnContent& band = grid->GetContentBand();
    auto cell = [&](int i) { return static_cast<CDSColumnContentCell*>(band.GetCell(i)); };
    band.BackColor = 0xFFFFFF;
    cell(0)->BackColor = 0xFFFFFF;
    cell(1)->BackColor = 0xFF0000;  // blue
    cell(2)->BackColor = 0xFFFFFF;
    // Must run before the band gets its new colour. PropagateBackColor compares the cells with
    // this remembered colour; taken after the assignment it would be yellow, no cell would match
    // and none would follow.
    host.history.SetPreviousBackColor(band.BackColor);  // what the BackColor setter keeps
    band.BackColor = 0x00FFFF;  // yellow
    band.PropagateBackColor();
    EXPECT_EQ(cell(0)->BackColor, 0x00FFFFu);
    EXPECT_EQ(cell(1)->BackColor, 0xFF0000u);
    // The result traced: the band went from white to yellow, cells 0 and 2 were white and follow,
    // and cell 1 was blue and stays. Colours are written blue, green, red, so 0xFF0000 is blue and
    // 0x00FFFF is yellow.
    EXPECT_EQ(cell(2)->BackColor, 0x00FFFFu);
}

// Through the setter, twice: the cells that followed the band's first new colour follow the
// second; a cell left white and one of its own colour keep theirs. The former colour is the
// designer's own, not the process's.
TEST_F(DetailGridTest, BandColourFollowersFollowEachChange) {
    for (int i = 0; i < 3; ++i) grid->InsertColumn(false);
    CDSColumnContent& band = grid->GetContentBand();
    auto cell = [&](int i) { return static_cast<CDSColumnContentCell*>(band.GetCell(i)); };
    band.BackColor = 0xFFFFFF;
    for (int i = 0; i < 3; ++i) cell(i)->BackColor = 0xFFFFFF;
    cell(1)->BackColor = 0xFF0000;
    // The setter remembers white as the former colour and then passes yellow on, so cells 0 and 2
    // turn yellow and cell 1 keeps its blue. An empty string means that the value was accepted.
    EXPECT_EQ(WriteProperty<uint32_t>(u"BackColor", dsclass::kSection, band, 0x00FFFF), u"");
    cell(2)->BackColor = 0xFFFFFF;  // back to white by hand
    // The former colour is yellow now. Cell 0 is yellow and turns green; cell 2 was put back to
    // white and no longer matches, although white was the band's colour at the start.
    EXPECT_EQ(WriteProperty<uint32_t>(u"BackColor", dsclass::kSection, band, 0x00FF00), u"");
    EXPECT_EQ(cell(0)->BackColor, 0x00FF00u);
    EXPECT_EQ(cell(1)->BackColor, 0xFF0000u);
    EXPECT_EQ(cell(2)->BackColor, 0xFFFFFFu);
}

TEST_F(DetailGridTest, FontOfItsOwnAndDetached) {
    CDSColumn& column = grid->InsertColumn(false);
    // A grid without a font of its own answers with the report's font object, and its cells ask
    // through it. Changing the grid's font therefore reaches cells that were never touched
    // themselves.
    EXPECT_EQ(grid->GetFont(), report.GetFont());
    grid->SetFont(report.MakeFont(marvane::CmvFontData{}));
    EXPECT_NE(grid->GetFont(), report.GetFont());
    EXPECT_EQ(grid->GetTitleBand().GetEffectiveFont(), grid->GetFont());
    // A new font changes how texts are measured, so the band is marked as needing a new layout
    // when the font is set.
    EXPECT_TRUE(grid->GetContentBand().NeedsRelayout());
    // Detaching hands back the grid's own font, so the result is not null, and the grid falls back
    // to the report's font. The column's content cell follows without a call of its own.
    EXPECT_NE(grid->DetachFont(), nullptr);
    EXPECT_EQ(grid->GetFont(), report.GetFont());
    EXPECT_EQ(column.GetContentCell()->GetCellFont(), report.GetFont());
}

TEST_F(DetailGridTest, CellsAcceptControlsAndNavigateAround) {
    for (int i = 0; i < 3; ++i) grid->InsertColumn(false);
    CDSColumnTitleCell& title = *grid->GetColumn(0).GetTitleCell();
    CDSColumnContentCell& content = *grid->GetColumn(0).GetContentCell();
    for (int32_t type : {1, 2, 3, 4, 6, 7, 8, 10}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(title.CanAcceptControl(type));
        EXPECT_TRUE(content.CanAcceptControl(type));
    }
    EXPECT_FALSE(title.CanAcceptControl(5));
    EXPECT_FALSE(title.CanAcceptControl(9));
    EXPECT_FALSE(content.CanAcceptControl(5));
    // Control type 5 depends on the grid and not on the cell alone: a content cell takes it once
    // the grid is a cross tab, a title cell refuses it in both states.
    grid->IsCrossTab = true;
    EXPECT_TRUE(content.CanAcceptControl(5));
    EXPECT_FALSE(title.CanAcceptControl(5));
    // Drops: a field on a content cell only, a parameter on a title cell only.
    EXPECT_TRUE(content.CanTakeDataNode(1));
    EXPECT_FALSE(content.CanTakeDataNode(2));
    EXPECT_FALSE(title.CanTakeDataNode(1));
    EXPECT_TRUE(title.CanTakeDataNode(2));

    CDSColumnContentCell& last = *grid->GetColumn(2).GetContentCell();
    // The navigation goes round: from the last content cell the next one is the first, and from
    // the first the previous one is the last. The assertion that follows protects back(), which
    // must not be called on an empty vector.
    last.SelectNextCell();
    ASSERT_FALSE(host.selection.empty());
    EXPECT_EQ(host.selection.back(), &content);
    content.SelectPreviousCell();
    EXPECT_EQ(host.selection.back(), &last);
}

// ---- Band layout ----

class GridLayout : public DetailGridTest {
protected:
    void SetUp() override {
        // Runs first, as the lines below already use the grid that the base fixture provides.
        DetailGridTest::SetUp();
        // No lines and no border: rectangles are the columns' own.
        grid->ShowColLine = grid->ShowRowLine = false;
        grid->Border.styles = 0;
        // The widths are 1000, 2000, 3000 and 4000 units, so the left edges lie at 0, 1000, 3000
        // and 6000 and the last column ends at 10000. The expected rectangles in the tests of this
        // fixture are built from these sums.
        for (int i = 0; i < 4; ++i) grid->InsertColumn(false).Width.SetDeviceX(1000 * (i + 1), f());
    }
    const DSUnitFactors& f() const { return report.GetUnitFactors(); }
    static VXRect Rect(const CDSCellRoot& cell) {
        return static_cast<const CDSCellBase&>(cell).GetOuterRect();
    }
};

TEST_F(GridLayout, TitleRowsShareTheBandHeight) {
    CDSColumnTitle& band = grid->GetTitleBand();
    CDSColumnTitleCell& group = grid->AddTitleGroupCell();
    ASSERT_TRUE(grid->SetTitleChildren(
        group, {grid->GetColumn(0).GetTitleCell(), grid->GetColumn(1).GetTitleCell()}));
    // The group cell first: [Column1, Column2], Column3, Column4.
    auto& top = band.TopLevel();
    // Brings the group cell from the end to the front of the top level, so that its two columns
    // are the first and second again and the layout starts with them.
    top.erase(std::find(top.begin(), top.end(), &group));
    top.insert(top.begin(), &group);
    grid->UpdateColumnLayout();
    struct Case {
        int32_t rows, height, groupHeight, expectHeight, expectGroup;
    };
    // 2 rows: 1000 stays; 3 rows (a nested group) cut to 999; a group cell with Height 0 takes
    // one row, with its own Height that height.
    const Case cases[] = {{2, 1000, 0, 1000, 500}, {2, 600, 0, 600, 300}, {2, 600, 200, 600, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        group.Height.SetDeviceY(c.groupHeight, f());
        // Sets another height first, so that the next call is a real change even when two cases
        // share a height, as the last two do with 600.
        band.SetHeight(c.height + 1);
        band.SetHeight(c.height);
        ASSERT_EQ(band.GetTitleRowCount(), c.rows);
        EXPECT_EQ(band.Height.device, c.expectHeight);
        band.LayoutCells(true);
        // The group cell is as wide as its leaves, 1000 + 2000. In height 1000 over two rows it
        // takes 500 and its leaves lie from 500 to 1000, while Column3, which has no group above
        // it, fills the band from 0 to 1000. With its own height of 200 in a band of 600 the
        // leaves get 200 to 600.
        EXPECT_EQ(Rect(group), (VXRect{0, 0, 3000, c.expectGroup}));
        EXPECT_EQ(Rect(*grid->GetColumn(2).GetTitleCell()),
                  (VXRect{3000, 0, 6000, c.expectHeight}));
        EXPECT_EQ(Rect(*grid->GetColumn(0).GetTitleCell()),
                  (VXRect{0, c.expectGroup, 1000, c.expectHeight}));
    }
    CDSColumnTitleCell& inner = grid->AddTitleGroupCell();
    // This replaces the children and does not add to them. Column1 and Column2 go back to the top
    // level, in front of the group cell, which now holds `inner` alone. An empty group cell counts
    // a row for children to come, hence three rows.
    ASSERT_TRUE(grid->SetTitleChildren(group, {&inner}));
    EXPECT_EQ(band.GetTitleRowCount(), 3);
    band.SetHeight(1000);
    // The height is cut to a multiple of the row count: 1000 / 3 is 333 and 3 * 333 is 999.
    EXPECT_EQ(band.Height.device, 999);
    // A group cell without children is 0 wide: its neighbours close the gap.
    band.LayoutCells(true);
    EXPECT_EQ(Rect(inner).right - Rect(inner).left, 0);
    // Column1 and Column2 end at 3000. The empty cell starts and ends there, and Column3 starts at
    // the same place.
    EXPECT_EQ(Rect(inner).left, 3000);
    EXPECT_EQ(Rect(*grid->GetColumn(2).GetTitleCell()).left, 3000);
}

TEST_F(GridLayout, ScrollingByColumns) {
    grid->Border.styles = 1;  // a left pen of 1 pixel: 256 units
    struct Case {
        int32_t ask, first;
    };
    // A request is held within the existing columns 0 to 3: 99 becomes 3 and -5 becomes 0. The
    // last case asks for 2 once more, because the layout below is checked with that column first.
    for (const Case& c : {Case{2, 2}, Case{99, 3}, Case{-5, 0}, Case{2, 2}}) {
        grid->SetFirstVisibleColumn(c.ask);
        EXPECT_EQ(grid->GetFirstVisibleColumn(), c.first) << c.ask;
    }
    grid->GetContentBand().LayoutCells(true);
    auto left = [&](int i) { return Rect(*grid->GetColumn(i).GetContentCell()).left; };
    // Scrolled columns keep their rectangles and move out to the left. The two columns before
    // index 2 are 3000 wide together, so column 0 starts 3000 left of the border, column 1 follows
    // after its 1000, and column 2 stands right at the border's 256.
    EXPECT_EQ(left(0), 256 - 3000);
    EXPECT_EQ(left(1), 256 - 2000);
    EXPECT_EQ(left(2), 256);
    EXPECT_EQ(left(3), 256 + 3000);
    CDSDetailGrid empty(report);
    empty.SetFirstVisibleColumn(3);
    // Without columns there is no last index to hold the request to, and the first visible column
    // stays 0.
    EXPECT_EQ(empty.GetFirstVisibleColumn(), 0);
}

TEST_F(GridLayout, ColumnEdgesAndResizing) {
    CDSColumnContent& band = grid->GetContentBand();
    band.LayoutCells(true);
    // Window pixels at zoom 1: the first edge at 1000 units (3.9 pixels).
    struct Case {
        int32_t units;
        int expected;  // column index, -1 none
    };
    const Case cases[] = {
        {1000 - 768, 0}, {1000 + 768, 0}, {1000 - 900, -1}, {3000 + 700, 1}, {1500, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        // A window point that converts back to exactly these units.
        const int32_t px = c.units / 256;
        CDSColumnCell* hit = band.HitColumnEdge(px, 1);
        const int32_t back = px * 256;
        // An edge is hit within 768 units, three pixels at zoom 1, to either side. The distance is
        // measured from the whole pixel and not from the unit in the case: 3700 becomes pixel 14,
        // which is 3584 units, 584 away from the edge at 3000 and so a hit.
        const bool near = std::abs(back - 1000) <= 768 || std::abs(back - 3000) <= 768;
        EXPECT_EQ(hit != nullptr, near);
        if (hit) {
            // 2000 lies midway between the two edges that the samples come near, so it decides
            // which column a hit belongs to. The column found is the one left of the edge, whose
            // width a drag would change.
            EXPECT_EQ(hit->GetColumn(), &grid->GetColumn(back < 2000 ? 0 : 1));
        }
    }
    // Pixel 4 is 1024 units, close to the edge at 1000, so it is the lock that makes the hit fail.
    // The lock is taken back at once, since the resizing below needs the edges.
    grid->Lock = kDSLockLayout;
    EXPECT_EQ(band.HitColumnEdge(4, 1), nullptr);
    grid->Lock = kDSLockInherited;

    // A resize ending left of the column's left edge gives width 0.
    report.AlignToGrid = false;
    CDSColumnCell& edge = *band.HitColumnEdge(12, 1);  // the second column's right edge
    ASSERT_EQ(edge.GetColumn(), &grid->GetColumn(1));
    // The new width is the drop position minus the column's left edge. Column2 starts at 1000, so
    // 500 would give -500 and is held at 0, while 4000 further down gives 3000.
    ASSERT_TRUE(band.ResizeColumnAt(edge, 500));
    EXPECT_EQ(grid->GetColumn(1).Width.device, 0);
    // Undo restores the width within the same column, and `edge` is used again afterwards: a
    // resize step must not replace the cells.
    host.history.Undo();
    EXPECT_EQ(grid->GetColumn(1).Width.device, 2000);
    ASSERT_TRUE(band.ResizeColumnAt(edge, 4000));
    EXPECT_EQ(grid->GetColumn(1).Width.device, 3000);
    // A group cell stands for its last leaf's column; without leaves for none.
    CDSColumnTitleCell& group = grid->AddTitleGroupCell();
    EXPECT_EQ(group.GetCellColumn(), nullptr);
    ASSERT_TRUE(grid->SetTitleChildren(
        group, {grid->GetColumn(2).GetTitleCell(), grid->GetColumn(3).GetTitleCell()}));
    // Dragging the right edge of a group cell has to change the column at that edge, which is the
    // last leaf's. An empty group cell gives null, so callers must check before they use the
    // result.
    EXPECT_EQ(group.GetCellColumn(), grid->GetColumn(3).GetTitleCell()->GetColumn());
}

TEST_F(GridLayout, GroupBandsSpanTheColumns) {
    CDSGroup& group = grid->AddGroup();
    CDSGroupHeader& header = group.GetHeader();
    grid->Border.styles = 15;  // 256 at each side
    header.LayoutCells(true);
    // Inside the grid's border the band starts at 256 and spans the 10000 units of the columns.
    // Without the border of its own it starts at 0, while the right edge stays at 10256, so the
    // cell gains the border's width at the left.
    EXPECT_EQ(header.GetTrickCell().GetRect(), (VXRect{256, 0, 256 + 10000, header.Height.device}));
    header.PrintGridBorder = false;
    header.LayoutCells(true);
    EXPECT_EQ(header.GetTrickCell().GetRect(), (VXRect{0, 0, 10000 + 256, header.Height.device}));
}

// ---- Painting the bands ----

TEST_F(DetailGridTest, BandsPaintTitlesBordersAndOccupiedColumns) {
    const DSUnitFactors& f = report.GetUnitFactors();
    for (int i = 0; i < 4; ++i) grid->InsertColumn(false);
    CDSColumnTitleCell& money = grid->AddTitleGroupCell();
    ASSERT_TRUE(grid->SetTitleChildren(
        money, {grid->GetColumn(1).GetTitleCell(), grid->GetColumn(2).GetTitleCell()}));
    auto& top = grid->GetTitleBand().TopLevel();
    top.erase(std::find(top.begin(), top.end(), &money));
    // The title tree becomes Column1, Money with Column2 and Column3 below it, then Column4. The
    // line checks further down need this shape: a line between two leaves that stops at the cell
    // above them.
    top.insert(top.begin() + 1, &money);
    grid->UpdateColumnLayout();
    money.SetTitleText(u"Money");
    // 1.16 cm are two rows of the default 0.58, one for the group cell and one for the leaves
    // under it.
    grid->GetTitleBand().Height.SetUnitsY(1.16, f);
    grid->BackColor = 0xCCFFFF;  // light yellow right of the last column
    grid->Border.styles = 15;
    grid->Border.pen.color = 0x0000FF;  // red
    grid->Border.innerStyles = 5;       // left and right
    grid->Border.innerPen.color = 0x00A000;
    grid->Border.shadow = true;
    grid->Border.shadowColor = 0x404040;
    grid->ColLinePen.color = 0xFF0000;  // blue
    const uint32_t colours[] = {0xE0C0FF, 0xFFFFFF, 0xC0FFC0, 0xFFE0C0};
    for (int i = 0; i < 4; ++i) grid->GetColumn(i).GetContentCell()->BackColor = colours[i];
    CDSGroup& group = grid->AddGroup();
    CDSGroupHeader& header = group.GetHeader();
    header.OccupyColumn = true;
    header.SameAsColumn = false;
    header.BackColor = 0xFFFFFF;
    // Names Column1 as the column the header occupies; the report passed along is what the text is
    // resolved against. The other columns show as grey in the painted header.
    header.OccupiedColumns.SetText(report, u"Column1");
    grid->AddGroup();  // a second group, plain

    // The painting order from top to bottom: title, content, then header and footer of each group.
    // The positions calculated further down rest on this order.
    std::vector<CDSWinSection*> bands = {&grid->GetTitleBand(), &grid->GetContentBand()};
    for (int i = 0; i < grid->GetGroupCount(); ++i) {
        bands.push_back(&grid->GetGroup(i).GetHeader());
        bands.push_back(&grid->GetGroup(i).GetFooter());
    }
    CvxCairoImageGraphics g(&report.GetFontPool(), 960, 880);
    // The fill takes units of 1/256 pixel, hence the factors. The grey is a colour that the bands
    // are not given, so a pixel still showing it was not painted over.
    g.FillRect({0, 0, 960 * 256, 880 * 256}, 0xC8C8C8);
    const int32_t x0 = 10;
    struct Pass {
        double zoom;
        int32_t first, y;
    };
    // Three pictures below each other in one image: plain, at 150 %, and scrolled to column 2. The
    // y values are where each starts, and the pixel checks use the same 10, 240 and 640.
    const Pass passes[] = {{1.0, 0, 10}, {1.5, 0, 240}, {1.0, 2, 640}};
    for (const Pass& pass : passes) {
        host.zoom = pass.zoom;
        grid->SetFirstVisibleColumn(pass.first);
        int32_t y = pass.y;
        // A loop of its own before the painting: zoom and first visible column have just changed,
        // and the rectangles that PaintAt works from would otherwise belong to the pass before.
        for (CDSWinSection* band : bands) band->LayoutCells(true);
        for (CDSWinSection* band : bands) {
            PaintAt(report, *band, g, x0, y);
            // Moves down by the band's height in pixels, rounded, plus a gap of 4. The checks
            // below repeat this sum, so a change here has to be made there too.
            y += static_cast<int32_t>(band->Height.device * pass.zoom / 256 + 0.5) + 4;
        }
    }
    host.zoom = 1.0;
    ASSERT_FALSE(WriteShot(g, "detailgrid_bands.png").empty());

    // Whether a pixel within two of x has the colour's strongest channel clearly above the
    // others (a line of one pixel lies on a pixel edge and shows antialiased).
    const auto lineAt = [&](int32_t x, int32_t y, uint32_t colour) {
        int strongest = 0;
        // Finds the strongest channel by its shift: 16 for 0xFF0000, 8 for 0x00A000. Shift 0 is
        // the starting value and stays for 0x0000FF, as a later channel must be truly larger.
        for (int shift : {8, 16})
            if (((colour >> shift) & 0xFF) > ((colour >> strongest) & 0xFF)) strongest = shift;
        for (int32_t dx = -2; dx <= 2; ++dx) {
            const uint32_t p = PixelAt(g, x + dx, y);
            const int main = static_cast<int>((p >> strongest) & 0xFF);
            // Two limits: the channel reaches 0x90 and leads both others by 0x50. Half red over
            // white gives about FF, 80, 80, a lead of 0x7F, and counts as a line. White and grey
            // have equal channels and no lead, so a plain background is not mistaken for one.
            bool clear = main >= 0x90;
            for (int shift : {0, 8, 16})
                if (shift != strongest)
                    clear = clear && main - static_cast<int>((p >> shift) & 0xFF) >= 0x50;
            if (clear) return true;
        }
        return false;
    };
    // Pixels at zoom 1 (first pass): units to image pixels.
    const auto px = [&](int32_t units) { return x0 + units / 256; };
    const int32_t titleY = 10;
    const int32_t titleH = grid->GetTitleBand().Height.device / 256;
    // The last pass left the grid scrolled to column 2. Scrolling back and laying out again gives
    // the rectangles of the first pass, to which the following pixels belong.
    grid->SetFirstVisibleColumn(0);
    for (CDSWinSection* band : bands) band->LayoutCells(true);
    const VXRect leaf1 = grid->GetColumn(1).GetTitleCell()->GetOuterRect();
    // The column line between the two leaves below "Money", none across the group cell.
    EXPECT_TRUE(lineAt(px(leaf1.right), titleY + titleH * 3 / 4, 0xFF0000));
    // The same x at two heights: three quarters down lies in the row of the leaves, one quarter
    // down inside the Money cell, which spans both columns and must not be cut by their line.
    EXPECT_FALSE(lineAt(px(leaf1.right), titleY + titleH / 4, 0xFF0000));
    // The outer pen at the left, the inner one InnerIndent right of it.
    EXPECT_TRUE(lineAt(x0, titleY + 2, 0x0000FF));
    EXPECT_TRUE(lineAt(x0 + 3, titleY + 2, 0x00A000));
    // At the right end of the band's width: the shadow, the outer and the inner pen.
    const int32_t w = grid->GetPageColumnWidth() / 256;
    // From the right end inwards come the shadow, the outer pen and the inner pen, sampled at 2, 5
    // and 8 pixels. The shadow is a filled area and is compared exactly; the pens are thin lines
    // and need lineAt.
    EXPECT_EQ(PixelAt(g, x0 + w - 2, titleY + 2), 0x404040u);
    EXPECT_TRUE(lineAt(x0 + w - 5, titleY + 2, 0x0000FF));
    EXPECT_TRUE(lineAt(x0 + w - 8, titleY + 2, 0x00A000));
    // Scrolled, nothing is painted left of the band's window.
    EXPECT_EQ(PixelAt(g, x0 - 3, 640 + titleH + 8), 0xC8C8C8u);
    // The grid's back colour right of the last column.
    const int32_t last = grid->GetColumn(3).GetContentCell()->GetOuterRect().right;
    // Twenty pixels beyond the last column and still inside the page column, where no cell lies
    // and the grid's own colour shows.
    EXPECT_EQ(PixelAt(g, px(last) + 20, titleY + 2), 0xCCFFFFu);
    // Content cells in their colours; the occupy-column header white over Column1, grey over
    // the others.
    const int32_t contentY = titleY + titleH + 4;
    const VXRect c0 = grid->GetColumn(0).GetContentCell()->GetRect();
    const VXRect c2 = grid->GetColumn(2).GetContentCell()->GetRect();
    // Sampled 10 pixels right of the cell's left edge and 5 below its top, away from the column
    // and row lines around it.
    EXPECT_EQ(PixelAt(g, px(c0.left) + 10, contentY + 5), colours[0]);
    EXPECT_EQ(PixelAt(g, px(c2.left) + 10, contentY + 5), colours[2]);
    const int32_t headerY = contentY + grid->GetContentBand().Height.device / 256 + 4;
    EXPECT_EQ(PixelAt(g, px(c0.left) + 10, headerY + 10), 0xFFFFFFu);
    // Column3 is not occupied by the header, so the header is grey there, while its own white
    // shows above Column1.
    EXPECT_EQ(PixelAt(g, px(c2.left) + 10, headerY + 10), 0x6D6D6Du);
    // Scrolled to column 2 (third pass): its content cell starts at the left border.
    const int32_t scrolledContentY = 640 + titleH + 4;
    EXPECT_EQ(PixelAt(g, x0 + 10, scrolledContentY + 5), colours[2]);
    // At 150 %: the occupied column still white, the next grey.
    const int32_t bigHeaderY =
        240 + static_cast<int32_t>(grid->GetTitleBand().Height.device * 1.5 / 256 + 0.5) + 4 +
        static_cast<int32_t>(grid->GetContentBand().Height.device * 1.5 / 256 + 0.5) + 4;
    // The rectangle was laid out at zoom 1, so its left edge is multiplied by 1.5 before it
    // becomes a pixel. The 10 pixels added afterwards are image pixels and are not scaled.
    EXPECT_EQ(PixelAt(g, x0 + static_cast<int32_t>(c0.left * 1.5 / 256) + 10, bigHeaderY + 10),
              0xFFFFFFu);
    EXPECT_EQ(PixelAt(g, x0 + static_cast<int32_t>(c2.left * 1.5 / 256) + 10, bigHeaderY + 10),
              0x6D6D6Du);
}

// ---- Properties ----

class GridProperties : public DetailGridTest {
protected:
    void SetUp() override {
        DetailGridTest::SetUp();
        // One column and one group, both kept as pointers for the tests. The column's title reads
        // Column1, which the undo test expects to find again.
        column = &grid->InsertColumn(true);
        group = &grid->AddGroup();
    }
    // The refusal text for a language id. WriteProperty answers with such a text when it refuses a
    // value and with an empty string when it accepts it, so both can be compared as strings.
    static std::string Text(int id) { return U8(marvane::GetLangText(id)); }

    CDSColumn* column = nullptr;
    CDSGroup* group = nullptr;
};

TEST_F(GridProperties, ValuesInAndOutOfRange) {
    using dsclass::kDetailGrid;
    struct Case {
        const char* what;
        std::function<std::u16string()> write;
        int refusal;  // 0: accepted
    };
    auto gridInt = [&](const char16_t* name, int32_t v) {
        // The name and the value are captured by copy, because the returned function runs later in
        // the loop, when the parameters of this lambda are gone.
        return [this, name, v] { return WriteProperty<int32_t>(name, kDetailGrid, *grid, v); };
    };
    auto spacing = [&](double v) {
        return [this, v] {
            return WriteProperty<double>(u"PageColumnSpacing", kDetailGrid, *grid, v);
        };
    };
    auto width = [&](double v) {
        return [this, v] { return WriteProperty<double>(u"Width", dsclass::kColumn, *column, v); };
    };
    const Case cases[] = {
        {"PageColumnCount 0", gridInt(u"PageColumnCount", 0), 26564},
        {"PageColumnCount 51", gridInt(u"PageColumnCount", 51), 26564},
        {"PageColumnCount 50", gridInt(u"PageColumnCount", 50), 0},
        {"FixCols -1", gridInt(u"FixCols", -1), 24214},
        {"FixCols 21", gridInt(u"FixCols", 21), 24214},
        {"FixCols 20", gridInt(u"FixCols", 20), 0},
        {"PrintAdaptRFCStep 0", gridInt(u"PrintAdaptRFCStep", 0), 24214},
        {"PrintAdaptRFCStep 11", gridInt(u"PrintAdaptRFCStep", 11), 24214},
        {"PrintAdaptRFCStep 10", gridInt(u"PrintAdaptRFCStep", 10), 0},
        {"RowsPerPage 201",
         [&] {
             return WriteProperty<int32_t>(u"RowsPerPage", dsclass::kColumnContent,
                                           grid->GetContentBand(), 201);
         },
         24214},
        {"RowsPerPage 200",
         [&] {
             return WriteProperty<int32_t>(u"RowsPerPage", dsclass::kColumnContent,
                                           grid->GetContentBand(), 200);
         },
         0},
        {"PageColumnSpacing 5 cm", spacing(5.0), 0},
        {"PageColumnSpacing 5.01 cm", spacing(5.01), 24214},
        {"PageColumnSpacing -0.1", spacing(-0.1), 24214},
        {"Width wider than the paper", width(21.5), 24214},
        {"Width negative", width(-1), 24214},
        {"Width 0", width(0), 0},
        {"Width as wide as the paper", width(21.0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases run in the order of the table on one grid. For the counts an accepted value
        // comes after the refused ones; for the spacing 5.01 and -0.1 come after 5.0, and the
        // later check for 5.0 shows that a refusal leaves the value as it was.
        EXPECT_EQ(U8(c.write()), c.refusal ? Text(c.refusal) : "");
    }
    EXPECT_EQ(grid->PageColumnCount, 50);
    EXPECT_EQ(grid->FixCols, 20);
    EXPECT_EQ(grid->PrintAdaptRFCStep, 10);
    EXPECT_EQ(grid->GetContentBand().RowsPerPage, 200);
    EXPECT_DOUBLE_EQ(grid->PageColumnSpacing.units, 5.0);
    // Accepted values also have to reach the host as a request for a new layout; setting the field
    // alone would leave the windows as they were.
    EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), "update layout"), host.calls.end());

    // Turned a quarter, the paper's length lies across the design surface.
    report.PrintRotation = 1;
    EXPECT_EQ(U8(WriteProperty<double>(u"Width", dsclass::kColumn, *column, 25.0)), "");
    EXPECT_EQ(U8(WriteProperty<double>(u"Width", dsclass::kColumn, *column, 30.0)), Text(24214));
    // An inch report's spacing limit is 5 cm in inches.
    report.Unit = 2;
    report.UpdateUnitFactors();
    // The limit is converted with the unit: 5 cm are about 1.9685 inches, accepted exactly at the
    // limit, and 0.01 inch more is refused.
    EXPECT_EQ(U8(spacing(5 / 2.54)()), "");
    EXPECT_EQ(U8(spacing(5 / 2.54 + 0.01)()), Text(24214));
}

TEST_F(GridProperties, PropertyStepsUndoThroughTheScratchReport) {
    struct Case {
        const char* what;
        std::function<std::u16string()> write;
        std::function<bool()> changed;
    };
    CDSColumnTitleCell& title = *column->GetTitleCell();
    // One case for each class of object that a property step can belong to: grid, column, title
    // cell, content band, group and footer. The values written differ from the defaults, as
    // otherwise `changed` would still answer true after the undo.
    const Case cases[] = {
        {"grid FixCols",
         [&] { return WriteProperty<int32_t>(u"FixCols", dsclass::kDetailGrid, *grid, 5); },
         [&] { return grid->FixCols == 5; }},
        {"column Width",
         [&] { return WriteProperty<double>(u"Width", dsclass::kColumn, *column, 4.5); },
         [&] { return column->Width.units == 4.5; }},
        {"title Text",
         [&] {
             return WriteProperty<std::u16string>(u"Text", dsclass::kColumnTitleCell, title,
                                                  u"Price");
         },
         [&] { return title.GetTitleText() == u"Price"; }},
        {"content band RowsPerPage",
         [&] {
             return WriteProperty<int32_t>(u"RowsPerPage", dsclass::kColumnContent,
                                           grid->GetContentBand(), 30);
         },
         [&] { return grid->GetContentBand().RowsPerPage == 30; }},
        {"group LimitsPerPage",
         [&] { return WriteProperty<int32_t>(u"LimitsPerPage", dsclass::kGroup, *group, 3); },
         [&] { return group->LimitsPerPage == 3; }},
        {"footer PrintAtBottom",
         [&] {
             return WriteProperty<bool>(u"PrintAtBottom", dsclass::kGroupFooter, group->GetFooter(),
                                        true);
         },
         [&] { return group->GetFooter().PrintAtBottom; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(U8(c.write()), "");
        ASSERT_TRUE(c.changed());
        // Takes back exactly the one write of this case. Since the cases share the grid, a step
        // that took back too much or too little would show in the structure counts or in a later
        // case.
        host.history.Undo();
        EXPECT_FALSE(c.changed());
        // The grid's structure is untouched by the step.
        EXPECT_EQ(grid->GetColumnCount(), 1);
        EXPECT_EQ(grid->GetTitleBand().GetCellCount(), 1);
        EXPECT_EQ(grid->GetContentBand().GetCellCount(), 1);
        EXPECT_EQ(grid->GetGroupCount(), 1);
    }
    EXPECT_EQ(U8(title.GetTitleText()), "Column1");
    // Neither the writes nor the undo steps may show a message: the way through the scratch report
    // must stay unseen by the user.
    EXPECT_TRUE(messages.ui.shown.empty());
}

TEST_F(GridProperties, NamesAndReferences) {
    CDSColumn& other = grid->InsertColumn(true);
    // Another letter case of its own name is no clash; another column's name is.
    EXPECT_EQ(U8(WriteProperty<std::u16string>(u"Name", dsclass::kColumn, *column, u"column1")),
              "");
    EXPECT_EQ(U8(column->GetName()), "column1");
    const std::string clash =
        U8(WriteProperty<std::u16string>(u"Name", dsclass::kColumn, other, u"COLUMN1"));
    // The message must contain the name as it was entered, COLUMN1, while the clash is found with
    // column1, so the comparison ignores case. The refused column keeps its name.
    EXPECT_NE(clash.find("COLUMN1"), std::string::npos) << clash;
    EXPECT_EQ(U8(other.GetName()), "Column2");

    CDSTrickCell& head = group->GetHeader().GetTrickCell();
    // Two boxes of different types. Caption exists and is still refused as SortSummaryBox, because
    // it is not a summary box: the property checks the type and not just the name.
    head.AddControl(vxctStaticBox, true).SetName(u"Caption");
    head.AddControl(vxctSummaryBox, true).SetName(u"Total");
    const std::string missing =
        U8(WriteProperty<std::u16string>(u"SortSummaryBox", dsclass::kGroup, *group, u"Caption"));
    EXPECT_NE(missing.find("Caption"), std::string::npos) << missing;
    EXPECT_EQ(
        U8(WriteProperty<std::u16string>(u"SortSummaryBox", dsclass::kGroup, *group, u"Total")),
        "");
    EXPECT_EQ(U8(group->SortSummaryBox), "Total");

    grid->GetDesignRecordset().AppendField(u"amount").Type = 3;
    CDSColumnContentCell& content = *column->GetContentCell();
    const std::string noField = U8(WriteProperty<std::u16string>(
        u"DataField", dsclass::kColumnContentCell, content, u"absent"));
    EXPECT_NE(noField.find("absent"), std::string::npos) << noField;
    EXPECT_EQ(U8(WriteProperty<std::u16string>(u"DataField", dsclass::kColumnContentCell, content,
                                               u"amount")),
              "");
    // The DataField written to the cell arrives in its first control, which is the one that shows
    // the field. The field had to be in the recordset first, as the refusal of "absent" shows.
    EXPECT_EQ(U8(content.GetControl(0).GetAttachedFieldName()), "amount");

    // Switched on first, because OccupiedColumns belongs to a header that occupies columns; the
    // next test shows how its state depends on this flag.
    group->GetHeader().OccupyColumn = true;
    const std::string noColumn = U8(WriteProperty<std::u16string>(
        u"OccupiedColumns", dsclass::kGroupHeader, group->GetHeader(), u"column1;Nope"));
    // One unknown name refuses the whole list, though column1 is known, and the message says which
    // one it was.
    EXPECT_NE(noColumn.find("Nope"), std::string::npos) << noColumn;
    EXPECT_EQ(U8(WriteProperty<std::u16string>(u"OccupiedColumns", dsclass::kGroupHeader,
                                               group->GetHeader(), u"column1;Column2")),
              "");
    EXPECT_EQ(U8(group->GetHeader().OccupiedColumns.GetText()), "column1;Column2");
    // A column that goes leaves the list.
    grid->DeleteColumn(other, true);
    // The list is kept up to date when a column is deleted. A name left behind would be one that
    // the property itself would refuse.
    EXPECT_EQ(U8(group->GetHeader().OccupiedColumns.GetText()), "column1");
}

TEST_F(GridProperties, StatesOfGroupsHeadersAndCells) {
    CDSGroup& second = grid->AddGroup();
    // GetState takes the whole selection, so the lambda passes a list; a property can be editable
    // for one object and not applicable for two, as SortSummaryBox is.
    auto state = [](const char16_t* name, DSClassId id, DSObjectList objects) {
        return PropertyOf(name, id).GetState(objects);
    };
    using dsclass::kGroup;
    using dsclass::kGroupHeader;
    EXPECT_EQ(state(u"SortSummaryBox", kGroup, {group}), kStateEditable);
    EXPECT_EQ(state(u"SortSummaryBox", kGroup, {group, &second}), kStateNotApplicable);
    EXPECT_EQ(state(u"ByFields", kGroup, {group, &second}), kStateEditable);
    // One page group among the selected is enough to make ByFields not applicable to the pair,
    // which was editable a moment before. The first group, asked alone, is not affected by it.
    second.PageGroup = true;
    EXPECT_EQ(state(u"ByFields", kGroup, {group, &second}), kStateNotApplicable);
    EXPECT_EQ(state(u"SortAsc", kGroup, {group, &second}), kStateNotApplicable);
    EXPECT_EQ(state(u"SortAsc", kGroup, {group}), kStateEditable);

    CDSGroupHeader& header = group->GetHeader();
    const char16_t* merged[] = {u"OccupiedColumns", u"SameAsColumn", u"VAlign", u"IncludeFooter"};
    for (const char16_t* name : merged)
        EXPECT_EQ(state(name, kGroupHeader, {&header}), 2) << U8(name);
    EXPECT_EQ(state(u"NewPageColumn", dsclass::kGroupSection, {&header}), kStateEditable);
    // The flag turns both sides round: the four properties of `merged` go from state 2 to 0, and
    // NewPageColumn goes from editable to not applicable. Code that changes OccupyColumn therefore
    // has to have the other states asked again.
    header.OccupyColumn = true;
    for (const char16_t* name : merged)
        EXPECT_EQ(state(name, kGroupHeader, {&header}), 0) << U8(name);
    EXPECT_EQ(state(u"NewPageColumn", dsclass::kGroupSection, {&header}), kStateNotApplicable);
    EXPECT_EQ(state(u"RepeatOnPage", dsclass::kGroupSection, {&second.GetFooter()}),
              kStateNotApplicable);

    using dsclass::kColumnTitleCell;
    CDSColumnTitleCell& leaf = *column->GetTitleCell();
    CDSColumnTitleCell& groupCell = grid->AddTitleGroupCell();
    for (const char16_t* name : {u"Name", u"Height"}) {
        // A leaf takes its name from its column and shares the band's rows, so Name and Height are
        // closed to it. A group cell has both of its own, as the tests of names and title rows use
        // them.
        EXPECT_EQ(state(name, kColumnTitleCell, {&leaf}), kStateNotApplicable) << U8(name);
        EXPECT_EQ(state(name, kColumnTitleCell, {&groupCell}), kStateEditable) << U8(name);
    }
}

TEST_F(GridProperties, FormatFollowsTheBoundFieldsType) {
    CDSRecordset& recordset = grid->GetDesignRecordset();
    recordset.AppendField(u"text").Type = 1;
    recordset.AppendField(u"count").Type = 2;
    recordset.AppendField(u"when").Type = 6;
    CDSColumnContentCell& first = *column->GetContentCell();
    // A second column, needed for the case of two cells whose fields differ in type.
    CDSColumnContentCell& second = *grid->InsertColumn(false).GetContentCell();
    auto state = [](DSObjectList objects) {
        return PropertyOf(u"Format", dsclass::kColumnContentCell).GetState(objects);
    };
    EXPECT_EQ(state({&first}), kStateNotApplicable);  // unbound
    first.GetControl(0).SetDataField(u"text");
    EXPECT_EQ(state({&first}), kStateNotApplicable);  // a String field
    first.GetControl(0).SetDataField(u"count");
    EXPECT_EQ(state({&first}), kStateEditable);
    second.GetControl(0).SetDataField(u"when");
    // Alone the first cell would be editable. Its field has type 2 and the second cell's type 6,
    // and one format cannot serve both.
    EXPECT_EQ(state({&first, &second}), kStateNotApplicable);  // mixed types
    EXPECT_EQ(
        U8(WriteProperty<std::u16string>(u"Format", dsclass::kColumnContentCell, first, u"#,##0")),
        "");
    // The format is stored in the field and not in the cell: index 1 is `count`, to which the cell
    // is bound. Another cell bound to the same field therefore gets the format as well.
    EXPECT_EQ(U8(recordset.GetField(1).Format), "#,##0");
    first.FreeCell = true;
    // A free cell has no format of this kind, even though its control is still bound to a numeric
    // field as before.
    EXPECT_EQ(state({&first}), kStateNotApplicable);
}

// ---- Columns from the recordset's fields ----

struct GenerationDialogs : RecordingDialogs {
    int32_t ShowAutoGenOptionDialog(int32_t objectWord) override {
        asked.push_back("generate " + std::to_string(objectWord));
        return mode;
    }
    // Starts as the cancelling answer, so a test that does not set a mode cannot change the grid
    // through the dialog by accident.
    int32_t mode = 3;
};

class ColumnGeneration : public DetailGridTest {
protected:
    void SetUp() override {
        DetailGridTest::SetUp();
        host.dialogs = &dialogs;
    }
    void TearDown() override {
        // Withdrawn before the base class clears up, so the host is not left with a pointer to a
        // member that goes with this fixture.
        host.dialogs = nullptr;
        DetailGridTest::TearDown();
    }
    void AddField(const char16_t* name, int32_t type) {
        grid->GetDesignRecordset().AppendField(name).Type = type;
    }
    // A column whose content cell is bound to the field (none for an empty name), titled
    // `title`.
    CDSColumn& BoundColumn(const char16_t* field, const char16_t* title) {
        CDSColumn& column = grid->InsertColumn(false);
        // The first character tells whether a name was given. Without one the control stays
        // unbound and Columns() shows an empty middle part, as in "Column2::Remark".
        if (*field) column.GetContentCell()->GetControl(0).SetDataField(field);
        column.GetTitleCell()->SetTitleText(title);
        return column;
    }
    // Name:field:title of every column.
    std::string Columns() const {
        std::string out;
        for (int32_t i = 0; i < grid->GetColumnCount(); ++i) {
            CDSColumn& c = grid->GetColumn(i);
            out += U8(c.GetName()) + ":" +
                   U8(c.GetContentCell()->GetControl(0).GetAttachedFieldName()) + ":" +
                   U8(c.GetTitleCell()->GetTitleText()) + " ";
        }
        return out;
    }

    GenerationDialogs dialogs;
};

TEST_F(ColumnGeneration, AnEmptyGridGetsOneColumnPerFieldWithoutAsking) {
    AddField(u"ID", 2);
    AddField(u"Name", 1);
    AddField(u"Price", 4);
    ASSERT_TRUE(grid->AutoGenerateColumns());
    // With no columns present there is nothing to replace or to keep, so the question is left out
    // and the fields are taken as they are.
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(Columns(), "ID:ID:ID Name:Name:Name Price:Price:Price ");
    auto align = [&](int32_t i) {
        return grid->GetColumn(i).GetContentCell()->GetContentBox()->GetShownTextAlign();
    };
    // The alignment follows the field's type: 36 for the types 2 and 4 of ID and Price, 33 for the
    // type 1 of Name.
    EXPECT_EQ(align(0), 36);
    EXPECT_EQ(align(1), 33);
    EXPECT_EQ(align(2), 36);
    const std::vector<Note> notes = host.TakeDelivered();
    ASSERT_GE(notes.size(), 3u);
    // Just the last three notices are compared: what comes before them is left open, but the
    // generation has to end with columns, title band and content band. The size check makes end()
    // - 3 valid.
    EXPECT_EQ(std::vector<Note>(notes.end() - 3, notes.end()),
              (std::vector<Note>{{kChangeLayout, &grid->GetColumnsNode()},
                                 {kChangeLayout, &grid->GetTitleBand()},
                                 {kChangeLayout, &grid->GetContentBand()}}));
}

TEST_F(ColumnGeneration, ModesOverExistingColumns) {
    struct Case {
        int32_t mode;
        const char* columns;
    };
    // A column bound to id and one (Remark) bound to no field; fields ID and Name.
    const Case cases[] = {
        {0, "ID:ID:Number Name:Name:Name "},
        {1, "ID:ID:ID Name:Name:Name "},
        {2, "ID:ID:Number Column2::Remark Name:Name:Name "},
    };
    // Mode 0 keeps the column bound to a field with its title Number, drops Remark and adds Name.
    // Mode 1 starts anew, so the title becomes ID. Mode 2 keeps both columns and adds the missing
    // Name at the end. `id` matches the field ID without regard to case, so no second column for
    // ID appears.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The cases change the grid, so each one builds the fixture again and clears it with
        // TearDown below. The expected lists hold only for a grid that starts without columns.
        SetUp();
        AddField(u"ID", 2);
        AddField(u"Name", 1);
        BoundColumn(u"id", u"Number");
        BoundColumn(u"", u"Remark");
        dialogs.asked.clear();
        dialogs.mode = c.mode;
        ASSERT_TRUE(grid->AutoGenerateColumns());
        EXPECT_EQ(dialogs.asked, std::vector<std::string>{"generate 23008"});
        EXPECT_EQ(Columns(), c.columns);
        TearDown();
    }
}

TEST_F(ColumnGeneration, NoFieldsOrCancelChangeNothing) {
    grid->InsertColumn(false);
    // Without fields the call stops with a message before it comes to the dialog, and returns
    // false. The column that is already there makes sure that the shortcut for an empty grid is
    // not what is tested.
    EXPECT_FALSE(grid->AutoGenerateColumns());
    ASSERT_EQ(messages.ui.shown.size(), 1u);
    EXPECT_EQ(U8(messages.ui.shown[0].text), U8(marvane::GetLangText(26015)));
    EXPECT_TRUE(dialogs.asked.empty());

    AddField(u"ID", 2);
    dialogs.mode = 3;
    const std::string before = Columns();
    // Clears what the preparation delivered, so that the empty list at the end shows that
    // cancelling sends nothing.
    host.TakeDelivered();
    EXPECT_FALSE(grid->AutoGenerateColumns());
    EXPECT_EQ(Columns(), before);
    EXPECT_TRUE(host.TakeDelivered().empty());
}

TEST_F(ColumnGeneration, ASupplementedNameThatIsTakenGetsTheSmallestFreeNumber) {
    AddField(u"Name", 1);
    AddField(u"Note", 1);
    CDSColumn& taken = grid->InsertColumn(false);
    taken.SetName(u"Name");  // bound to nothing: it matches no field
    grid->InsertColumn(false).SetName(u"Note3");
    // A group cell's name counts as taken too. With Note and Note3 in use the smallest free name
    // is Note2; going on from the largest number, as InsertColumn does, would give Note4.
    grid->AddTitleGroupCell().SetName(u"Note");
    dialogs.mode = 2;
    ASSERT_TRUE(grid->AutoGenerateColumns());
    EXPECT_EQ(U8(grid->GetColumn(0).GetName()), "Name");
    EXPECT_EQ(U8(grid->GetColumn(1).GetName()), "Note3");
    // After the group cell's (empty) place in the title tree.
    EXPECT_EQ(U8(grid->GetColumn(2).GetName()), "Name2");
    EXPECT_EQ(U8(grid->GetColumn(3).GetName()), "Note2");
    // The column had to become Name2, but its binding keeps the name of the field: the two are
    // independent.
    EXPECT_EQ(U8(grid->GetColumn(2).GetContentCell()->GetControl(0).GetAttachedFieldName()),
              "Name");
}

// ---- Copy in and out ----------------------------------------------------------------------------

class DetailGridCopy : public DesignPartsTest {
protected:

    static std::string Fixture(const char* name) {
        return std::string(VX_FIXTURES_DIR) + "/" + name;
    }
    static void Load(CVXReport& report, const char* name) {
        // A fatal assertion leaves just this function, and it has to return void for that. The
        // test that called it goes on, so a missing fixture also shows in the checks after it.
        ASSERT_TRUE(report.LoadFromFile(marvane::Utf8ToUtf16(Fixture(name)).c_str())) << name;
    }
    std::unique_ptr<CDSReport> Design(CVXReport& engine) {
        auto design = std::make_unique<CDSReport>(&host, &engine);
        // The constructor alone gives no content; this call copies the engine report into the
        // design. The tests then work on the copy and write it back with SaveToEngine.
        design->ReloadFromEngine(engine, 1);
        return design;
    }
    static CDSDetailGrid& GridOf(CDSReport& design) {
        // Dereferences without a check, so it is for reports that have a detail grid, as the
        // fixture file here does.
        return static_cast<CDSDetailGrid&>(*design.GetDetailGrid());
    }

    RecordingHost host;
    testutil::ScopedRecordingUI messages;
};

// Columns of one name and unnamed ones keep their own cells; the unnamed come back with new
// names, everything else as the engine saves it.
TEST_F(DetailGridCopy, TitleTreeGroupsAndColumnsOfOneNameComeBack) {
    CVXReport original;
    Load(original, "designer/grid_titles.json");
    std::unique_ptr<CDSReport> design = Design(original);
    CDSDetailGrid& grid = GridOf(*design);
    ASSERT_EQ(grid.GetColumnCount(), 8);
    EXPECT_EQ(grid.GetTitleBand().GetTitleRowCount(), 3);
    EXPECT_EQ(grid.GetGroupCount(), 2);

    // Every column has its own two cells, each pointing back.
    struct Expect {
        const char* name;
        const char* field;
        const char* title;
    };
    // Columns 4 to 7 of the file. Two came without a name and were given Column1 and Column2. The
    // twins share a name but differ in field and title, so a copy that looked cells up by name
    // would give both the same cells and fail here.
    const Expect expected[] = {{"Column1", "dept", "First unnamed"},
                               {"Column2", "name", "Second unnamed"},
                               {"Twin", "amount", "Left twin"},
                               {"Twin", "dept", "Right twin"}};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CDSColumn& column = grid.GetColumn(4 + i);
        EXPECT_EQ(U8(column.GetName()), expected[i].name);
        ASSERT_NE(column.GetContentCell(), nullptr);
        ASSERT_NE(column.GetTitleCell(), nullptr);
        EXPECT_EQ(column.GetContentCell()->GetColumn(), &column);
        EXPECT_EQ(column.GetTitleCell()->GetColumn(), &column);
        EXPECT_EQ(U8(column.GetContentCell()->GetControl(0).GetAttachedFieldName()),
                  expected[i].field);
        EXPECT_EQ(U8(column.GetTitleCell()->GetTitleText()), expected[i].title);
    }
    EXPECT_EQ(grid.GetContentBand().GetCellCount(), 8);
    // Eight leaves, one for each column, and two group cells, which belong to no column.
    EXPECT_EQ(grid.GetTitleBand().GetCellCount(), 10);
    // The occupied columns resolve by name once every column is there.
    EXPECT_EQ(U8(grid.GetGroup(1).GetHeader().OccupiedColumns.GetText()), "Name;Twin");

    // The engine's own text of the template once its unnamed columns bear the design's names.
    CVXReport reference;
    Load(reference, "designer/grid_titles.json");
    // The engine's copy gets by hand the two names that the design invents, at the same indexes 4
    // and 5. Without this the texts would differ for a reason that is not an error of the copy.
    reference.GetDetailGrid()->Columns.GetAt(4)->Name = u"Column1";
    reference.GetDetailGrid()->Columns.GetAt(5)->Name = u"Column2";
    const std::string text = U8(PlainTemplateText(reference));

    // Looks for three parts in the expected text itself. If the engine did not write them, the
    // comparisons below could agree and still say nothing about twins, renamed columns and
    // occupied columns.
    for (const char* part :
         {"\"Column\":\"Column2\"", "Right twin", "\"OccupiedColumns\":\"Name;Twin\""})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    CVXReport fresh;
    design->SaveToEngine(fresh, 1);
    EXPECT_EQ(U8(PlainTemplateText(fresh)), text);
    // Posted into the report it came from.
    design->SaveToEngine(original, 1);
    EXPECT_EQ(U8(PlainTemplateText(original)), text);
    // A second cycle changes nothing.
    std::unique_ptr<CDSReport> again = Design(fresh);
    CVXReport second;
    again->SaveToEngine(second, 1);
    EXPECT_EQ(U8(PlainTemplateText(second)), text);
    EXPECT_TRUE(messages.ui.shown.empty());
}

TEST_F(DetailGridCopy, NewColumnsAndGroupsSaveAsTheEngineReadsThem) {
    // A design made from nothing, with no engine report behind it, so what is saved below comes
    // from the design alone and not from values that were loaded.
    CDSReport design(&host, nullptr);
    CDSDetailGrid& grid = static_cast<CDSDetailGrid&>(design.CreateDetailGrid());
    for (int i = 0; i < 3; ++i) grid.InsertColumn(false);
    CDSColumnTitleCell& group = grid.AddTitleGroupCell();
    ASSERT_TRUE(grid.SetTitleChildren(
        group, {grid.GetColumn(0).GetTitleCell(), grid.GetColumn(1).GetTitleCell()}));
    grid.AddGroup().GetHeader().OccupyColumn = true;
    CVXReport engine;
    design.SaveToEngine(engine, 1);
    CVXDetailGrid* out = engine.GetDetailGrid();
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Columns.GetCount(), 3);
    // The group cell was added last, so its leaves Column1 and Column2 now follow Column3, and
    // Column3 is the first column that is saved.
    EXPECT_EQ(U8(out->Columns.GetAt(0)->Name), "Column3");
    ASSERT_EQ(out->ColumnTitle.TitleCells.GetCount(), 2);
    CVXColumnTitleCell* top = out->ColumnTitle.TitleCells.GetAt(1);
    // Asserted and not just expected, since the following lines use the sub-titles, which belong
    // to a group title.
    ASSERT_TRUE(top->GetGroupTitle());
    EXPECT_EQ(U8(top->GetNameText()), "Column4");
    ASSERT_EQ(top->GetSubTitles()->GetCount(), 2);
    // Compared by address: the saved leaf points to the engine's own column object at index 1,
    // which is Column1, and not to one that merely bears the same name.
    EXPECT_EQ(top->GetSubTitles()->GetAt(0)->GetColumn(), out->Columns.GetAt(1));
    EXPECT_EQ(U8(top->GetSubTitles()->GetAt(0)->GetText()), "Column1");
    ASSERT_EQ(out->Groups.GetCount(), 1);
    EXPECT_EQ(U8(out->Groups.GetAt(0)->Name), "Group1");
    EXPECT_TRUE(out->Groups.GetAt(0)->Header.OccupyColumn);

    // Read back by the engine from its own text and designed again: the same text.
    const std::u16string text = PlainTemplateText(engine);
    std::unique_ptr<CDSReport> again = Design(engine);
    CVXReport second;
    again->SaveToEngine(second, 1);
    EXPECT_EQ(U8(PlainTemplateText(second)), U8(text));
}

}  // namespace detailgrid_test
