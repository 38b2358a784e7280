// The display object tree: containers placing, growing and shifting their controls, hit tests,
// cursors, column alignment, text boxes, and the free grid's spans, widths and lines.
#include <gtest/gtest.h>

#include <climits>

#include "engine/model/controls/control.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/controls/section.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/report.h"
#include "include/vexil/enums.h"
#include "viewer/display/dispcontrols.h"
#include "viewer/display/dispfreegrid.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/dispreport.h"
#include "viewer/viewertest.h"

using namespace vexil;

namespace tree_test {

// A container over a report header whose lengths are display units (1 report unit = 1/256
// pixel), with controls whose content wants a given height.
class TestContainer : public CDispCellRoot {
public:
    using CDispCellRoot::CDispCellRoot;
    uint32_t GetBackColor() override { return 0xFFFFFF; }
};

// A control whose content height is given by the test, so the growth to expect is known without
// measuring any text.
class SizedControl : public CDispControl {
public:
    // A wanted height of 0 makes a control that cannot grow; it can only be pushed by others.
    SizedControl(CDispCellRoot* c, CVXControl* control, int32_t wanted) : CDispControl(c, control), wanted_(wanted) {
        canGrow = wanted > 0;
    }
    void CalcContentSize(int32_t& w, int32_t& h) override {
        // The content asks for just the width the control already has, which leaves height as the
        // only thing that can change.
        w = rect.right - rect.left;
        h = wanted_;
    }

private:
    int32_t wanted_;
};

// Puts a box, a root object and a container together by hand around an empty report header, with
// no template or grid. Tests add model controls with Add and then create display controls for
// them, either through CreateChildren or directly.
struct TreeBench {
    TreeBench() {
        viewertest::StartViewerEngine();
        // A report length of 20 becomes 20/256 pixel, which is 20 display units, so the expected
        // values can be read straight from the lengths given to Add.
        report.PixelsPerUnitX = report.PixelsPerUnitY = 1.0 / 256;
        box.SetHost(&host);
        box.SetReport(&report);
        root = std::make_unique<CDispObject>(nullptr, &report, &box);
        section = report.GetReportHeaders().Add();
        container = std::make_unique<TestContainer>(root.get(), section, kDispReportSection);
    }
    // Adds to the report section only. The container has no display control for it until one is
    // created.
    CVXControl* Add(double left, double top, double width, double height) {
        CVXControl* c = section->Controls.Add(vxctShapeBox);
        c->Left = left;
        c->Top = top;
        c->Width = width;
        c->Height = height;
        return c;
    }
    // Members are destroyed in reverse order, so the container and the root go before the box, the
    // host and the report they were given pointers to. Keep the report first.
    CVXReport report;
    CvxWindowlessDisplayHost host;
    CGDReportBox box;
    std::unique_ptr<CDispObject> root;
    // Belongs to the report's header list; the bench only points to it.
    CVXReportHeader* section;
    std::unique_ptr<TestContainer> container;
};

// Control a is 20 high and wants 50, so it grows by 30. The cases vary where b stands and how it
// may shift, and check both the push on b and the growth returned for the container.
TEST(ViewerTree, GrowingControlsShiftTheOnesBelow) {
    struct Case {
        const char* name;
        // Control a covers 0 to 50 across and b is 50 wide: a bLeft of 40 overlaps it by 10, while
        // 100 stands clear of it. The bTop values of 2 and 4 lie on either side of the small
        // tolerance below which b counts as level with a.
        int32_t bLeft, bTop, mode;
        bool containerGrows;
        // shift is how far b moves down. growth is what LayoutGrow returns, which is 0 for a
        // container that cannot grow even though b is still pushed inside it.
        int32_t shift, growth;
    } cases[] = {
        {"always, below", 0, 30, vxsmAlways, true, 30, 30},
        {"when overlapped, beside", 100, 30, vxsmWhenOverLapped, true, 0, 30},
        {"when overlapped, overlapping", 40, 30, vxsmWhenOverLapped, true, 30, 30},
        {"2 units below the top is not pushed", 0, 2, vxsmAlways, true, 0, 30},
        {"4 units below the top is pushed", 0, 4, vxsmAlways, true, 30, 30},
        {"never", 0, 30, vxsmNever, true, 0, 30},
        {"a container that cannot grow", 0, 30, vxsmAlways, false, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeBench t;
        CVXControl* a = t.Add(0, 0, 50, 20);
        CVXControl* b = t.Add(c.bLeft, c.bTop, 50, 10);
        b->ShiftMode = c.mode;
        // The display controls are made here rather than by CreateChildren, because only
        // SizedControl has a fixed wanted height.
        t.container->children.push_back(std::make_unique<SizedControl>(t.container.get(), a, 50));
        t.container->children.push_back(std::make_unique<SizedControl>(t.container.get(), b, 0));
        t.container->canGrow = c.containerGrows;
        // The rectangle is 100 high and b ends at 70 at the latest, yet a growth of 30 is
        // expected: free room at the bottom is not used up first.
        const int32_t growth = t.container->LayoutGrow(RECT{0, 0, 200, 100}, 0);
        const CDispControl& da = *t.container->children[0];
        const CDispControl& db = *t.container->children[1];
        EXPECT_EQ(da.rect.bottom - da.rect.top, 50);
        EXPECT_EQ(db.shift, c.shift);
        EXPECT_EQ(db.rect.top, c.bTop + c.shift);
        EXPECT_EQ(growth, c.growth);
    }
}

TEST(ViewerTree, ClippingHitsAndTouchingControls) {
    TreeBench p;
    // One unit is now one pixel, or 256 display units, which is why the rectangles given to Layout
    // are multiplied by 256.
    p.report.PixelsPerUnitX = p.report.PixelsPerUnitY = 1.0;  // lengths in pixels
    p.Add(10, 10, 20, 20);
    CVXControl* top = p.Add(10, 10, 20, 20);
    // CreateChildren must come before Layout, which places the children, and Layout before
    // ChildAt, which looks at where they were placed.
    p.container->CreateChildren(p.section->Controls);
    p.container->Layout(RECT{0, 0, 50 * 256, 50 * 256}, 0, 0);
    // Both controls end at 30 in a container 50 wide and high, so nothing needs cutting off.
    EXPECT_FALSE(p.container->clipChildren);
    // Two children over one point: the one created last is hit.
    ASSERT_NE(p.container->ChildAt(15, 15, 0), nullptr);
    EXPECT_EQ(&p.container->ChildAt(15, 15, 0)->GetControl(), top);
    // The point lies above and to the left of both controls, which start at 10.
    EXPECT_EQ(p.container->ChildAt(5, 5, 0), nullptr);
    // A control sticking out of its container turns clipping on.
    p.Add(25, 0, 30, 5);
    // The display children are rebuilt from the section so that the new control gets one too. It
    // runs from 25 to 55, 5 pixels past the right edge.
    p.container->children.clear();
    p.container->CreateChildren(p.section->Controls);
    p.container->Layout(RECT{0, 0, 50 * 256, 50 * 256}, 0, 0);
    EXPECT_TRUE(p.container->clipChildren);
    // Controls that touch in the template touch on screen, whatever the rounding.
    TreeBench r;
    // About 37.8 pixels per unit makes the edges fall between whole display units. The first
    // control ends at 0.3333 + 0.7777 = 1.111, where the second starts. Cutting left and width to
    // whole units separately would give 3224 + 7524 = 10748 against 10749, a gap of one unit.
    r.report.PixelsPerUnitX = r.report.PixelsPerUnitY = 96 / 2.54;
    r.Add(0.3333, 0, 0.7777, 1);
    r.Add(1.111, 0, 0.9, 1);
    r.container->CreateChildren(r.section->Controls);
    r.container->Layout(RECT{0, 0, 100000, 100000}, 0, 0);
    EXPECT_EQ(r.container->children[0]->rect.right, r.container->children[1]->rect.left);
}

// Numbers without a cursor map to kDispCursorNone. A cell with a cursor of its own passes it to
// the host and returns true; a cell without one returns false and leaves the host alone.
TEST(ViewerTree, CellCursorsAndLoadDisplayCursor) {
    EXPECT_EQ(LoadDisplayCursor(0), kDispCursorNone);
    EXPECT_EQ(LoadDisplayCursor(3), kDispCursorFinger);
    EXPECT_EQ(LoadDisplayCursor(9), kDispCursorNone);
    viewertest::GridSpec spec;
    spec.fields = {"A", "B"};
    spec.contentCellsJson =
        R"({"Column":"A","DataField":"A"},{"Column":"B","DataField":"B","Cursor":"Finger"})";
    viewertest::ViewerDisplay d(viewertest::MakeReport(
        viewertest::GridTemplate(spec), viewertest::RowsXml(spec.fields, {{"1", "2"}})));
    ASSERT_TRUE(d.Start());
    const auto& columns = d.Grid().GetColumns();
    // A value that no cursor here uses, so an untouched host can be told from one that was set to
    // "none".
    d.host.cursor = -1;
    EXPECT_FALSE(columns[0]->contentCell->SetCursor());
    EXPECT_EQ(d.host.cursor, -1);
    EXPECT_TRUE(columns[1]->contentCell->SetCursor());
    EXPECT_EQ(d.host.cursor, kDispCursorFinger);
}

// The same kind of control is put in three places. In the report header it becomes a real sub
// report; in a group header and in a content cell, which are shown once per group or row, it
// becomes a CDispDisabledSubReport.
TEST(ViewerTree, SubReportsInRepeatedPartsArePlaceholders) {
    viewertest::GridSpec spec;
    spec.fields = {"A", "B"};
    spec.extraKeys = R"("ReportHeader":[{"Name":"Top","Height":1,"Control":[{"Type":"SubReport","Name":"Shown","Width":3,"Height":0.8}]}])";
    spec.groupsJson = R"([{"Name":"G","ByFields":"A","GroupHeader":{"Height":0.8,"Control":[{"Type":"SubReport","Name":"InGroup","Width":3,"Height":0.7}]},"GroupFooter":{"Height":0.5}}])";
    spec.contentCellsJson = R"({"Column":"A","FreeCell":true,"Control":[{"Type":"SubReport","Name":"InCell","Width":2,"Height":0.5}]},{"Column":"B","DataField":"B"})";
    viewertest::ViewerDisplay d(viewertest::MakeReport(
        viewertest::GridTemplate(spec), viewertest::RowsXml(spec.fields, {{"x", "1"}, {"y", "2"}})));
    ASSERT_TRUE(d.Start());
    ASSERT_EQ(d.Root().GetHeaders().size(), 1u);
    EXPECT_NE(dynamic_cast<CDispSubReport*>(d.Root().GetHeaders()[0]->children.at(0).get()), nullptr);
    const auto& groups = d.Grid().GetGroups();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_NE(dynamic_cast<CDispDisabledSubReport*>(groups[0]->header->children.at(0).get()), nullptr);
    EXPECT_NE(dynamic_cast<CDispDisabledSubReport*>(
                  d.Grid().GetColumns()[0]->contentCell->children.at(0).get()),
              nullptr);
    // Painting has to get through the real sub report as well as the placeholders.
    d.Paint();
}

TEST(ViewerTree, ColumnAlignmentAgainstGridBorderAndLines) {
    // Column A is the first column, B the second of three shown; D is hidden; the grid's
    // border is 1 pixel, the column lines 1 pixel.
    viewertest::GridSpec spec;
    spec.fields = {"A", "B", "C", "D"};
    spec.extraKeys = R"("ReportHeader":[{"Name":"H","Height":1,"Control":[
        {"Type":"StaticBox","Name":"OnA","AlignColumn":"A","Width":1,"Height":0.5,
         "Border":{"Styles":"[DrawLeft]","Pen":{"Width":2}}},
        {"Type":"StaticBox","Name":"OnB","AlignColumn":"B","Width":1,"Height":0.5},
        {"Type":"StaticBox","Name":"OnHidden","AlignColumn":"D","Width":1,"Height":0.5}]}])";
    std::string t = viewertest::GridTemplate(spec);
    // GridTemplate writes widths with std::to_string, which gives six decimals, so the text must
    // read 2.540000. If it did not match, find would return npos and replace would throw.
    const std::string hidden = R"({"Name":"D","Width":2.540000})";
    t.replace(t.find(hidden), hidden.size(), R"({"Name":"D","Width":2.54,"Visible":false})");
    viewertest::ViewerDisplay d(
        viewertest::MakeReport(t, viewertest::RowsXml(spec.fields, {{"1", "2", "3", "4"}})));
    ASSERT_TRUE(d.Start());
    // The children stand in the order of the template's Control list: OnA, OnB, OnHidden.
    const auto& children = d.Root().GetHeaders().at(0)->children;
    CDispDetailGrid& g = d.Grid();
    const CDispColumn& a = *g.GetColumns().at(0);
    const CDispColumn& b = *g.GetColumns().at(1);
    // Outside the grid: a left border starts the control at the grid's border (1 pixel left).
    EXPECT_EQ(children[0]->rect.left, a.left - 256);
    // No right border and not the last column: the control ends a column line before the edge.
    EXPECT_EQ(children[1]->rect.right, b.left + b.width - g.GetColLineWidth());
    // The column line is taken off at the right edge only; the left edge is flush with the column.
    EXPECT_EQ(children[1]->rect.left, b.left);
    // A control aligned to a hidden column lies out of view and is never hit.
    EXPECT_EQ(children[2]->rect.left, -100000);
    EXPECT_FALSE(children[2]->HitTest(-100000, children[2]->rect.top));
}

// Column A may shrink and column B may grow and wrap. Row 0 has an empty A and a short B, row 1 a
// B too long for its column, so the two rows show the height kept and the height grown.
TEST(ViewerTree, TextBoxGrowShrinkTooltipAndWholeWords) {
    viewertest::GridSpec spec;
    spec.fields = {"A", "B"};
    spec.rowHeight = 1.5;
    spec.contentCellsJson =
        R"({"Column":"A","DataField":"A","CanShrink":true},{"Column":"B","DataField":"B","CanGrow":true,"WordWrap":true})";
    viewertest::ViewerDisplay d(viewertest::MakeReport(
        viewertest::GridTemplate(spec),
        viewertest::RowsXml(spec.fields, {{"", "short"}, {"x", "a long text that wraps over several lines of this narrow column for sure"}})));
    ASSERT_TRUE(d.Start());
    CDispDetailGrid& g = d.Grid();
    // The designed height of a content row, against which both rows are measured.
    const int32_t design = g.GetContent().height;
    // Row 0: nothing grows, B does not shrink, so the row keeps its height.
    EXPECT_EQ(g.GetRowHeight(0), design);
    // Row 1: B grows.
    EXPECT_GT(g.GetRowHeight(1), design);
    g.SelectCell(0, 1, false);
    auto& box = static_cast<CDispTextBox&>(*g.GetColumns()[1]->contentCell->children.at(0));
    EXPECT_FALSE(box.NeedsTooltip(1));
    // An underscore counts as part of a word, so "foo" inside "foo_x" does not match, but the
    // separate "foo" after it does. In the next line that last word is "foox", and nothing
    // matches.
    EXPECT_TRUE(DispTextMatches(u"foo_x foo", u"foo", true, true));
    EXPECT_FALSE(DispTextMatches(u"foo_x foox", u"foo", true, true));
    // When case is ignored, the search text is passed in already folded, while the searched text
    // is not. Folding turns ß into ss, so both sides read "strasse".
    EXPECT_TRUE(DispTextMatches(u"Straße", DispFoldCase(u"STRASSE"), false, false));
}

// ---- Free grids -------------------------------------------------------------------------------

struct FreeGridBench {
    // Like TreeBench, but with a free grid as the only control. Tests set up the grid's model
    // first and call Build afterwards. Model cells, rows and columns are counted from 1, the
    // display's rows and columns from 0.
    explicit FreeGridBench(int columns, int rows) {
        viewertest::StartViewerEngine();
        box.SetHost(&host);
        box.SetReport(&report);
        root = std::make_unique<CDispObject>(nullptr, &report, &box);
        section = report.GetReportHeaders().Add();
        grid = static_cast<CVXFreeGrid*>(section->Controls.Add(vxctFreeGrid));
        grid->ColumnCount = columns;
        grid->RowCount = rows;
        container = std::make_unique<TestContainer>(root.get(), section, kDispReportSection);
    }
    // The cast relies on the first child being the free grid added in the constructor. The
    // container owns the returned object.
    CDispFreeGrid& Build() {
        container->CreateChildren(section->Controls);
        return static_cast<CDispFreeGrid&>(*container->children.at(0));
    }
    CVXReport report;
    CvxWindowlessDisplayHost host;
    CGDReportBox box;
    std::unique_ptr<CDispObject> root;
    CVXReportHeader* section;
    CVXFreeGrid* grid;
    std::unique_ptr<TestContainer> container;
};

// Spans may not reach past the grid or into cells that an earlier merge has taken, and hidden rows
// and columns get no size.
TEST(ViewerFreeGrid, SpansAreCutToTheGridAndToEarlierMerges) {
    FreeGridBench b(5, 3);
    // Starting in column 4 of 5, a span of 5 can cover only columns 4 and 5, so it is cut to 2.
    b.grid->CellAt(1, 4)->ColSpan = 5;
    b.grid->CellAt(2, 1)->ColSpan = 3;
    b.grid->CellAt(2, 1)->RowSpan = 2;
    b.grid->CellAt(1, 2)->RowSpan = 3;  // covers (2,2) and (3,2) first
    b.grid->ColumnAt(3)->Visible = false;
    b.grid->RowAt(3)->Visible = false;
    CDispFreeGrid& g = b.Build();
    CDispFreeGrid::RowSet& rows = g.BuildRows(0);
    // Read from the report's own cell, not the display's: the cut span is written back to the
    // model.
    EXPECT_EQ(b.grid->CellAt(1, 4)->ColSpan, 2);
    // (2,1) meets the covered (2,2): its span stops before it.
    EXPECT_EQ(b.grid->CellAt(2, 1)->ColSpan, 1);
    // Display row 1, cell 0 is model cell (2,1); the cell beside it is (2,2), covered from above.
    EXPECT_EQ(rows[1]->cells[0].cell->columnSpan, 1);
    EXPECT_TRUE(rows[1]->cells[1].covered);
    // A hidden column keeps its place with a width of 0, as the hidden row does with its height,
    // so the indexes still match the model.
    EXPECT_EQ(g.columns[2]->width, 0);
    EXPECT_EQ(rows[2]->height, 0);
}

// A docked grid stretches its columns to fill its width, while a grid that is not docked takes its
// size from its cells.
TEST(ViewerFreeGrid, FittingWidthsAndHeights) {
    {
        FreeGridBench b(3, 1);
        b.grid->Dock = vxdsFill;
        // The fixed column keeps its 50 pixels. The other two share the remaining 600 in the ratio
        // of their widths, 100 to 300, which gives 150 and 450.
        b.grid->ColumnAt(3)->FixedWidth = true;
        CDispFreeGrid& g = b.Build();
        // The widths are set on the display columns after Build, so the numbers are round and do
        // not depend on the template's units.
        g.columns[0]->width = 100 * 256;
        g.columns[1]->width = 300 * 256;
        g.columns[2]->width = 50 * 256;
        // The frame is added on top so that exactly 650 pixels are left for the columns.
        g.rect = RECT{0, 0, 650 * 256 + g.GetControl().GetFrameWidth(), 100 * 256};
        CDispFreeGrid::RowSet& rows = g.BuildRows(0);
        g.LayoutCells(rows);
        EXPECT_EQ(g.columns[0]->width, 150 * 256);
        EXPECT_EQ(g.columns[1]->width, 450 * 256);
        EXPECT_EQ(g.columns[2]->width, 50 * 256);
    }
    struct Case {
        bool showRowLine;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showRowLine ? "row lines" : "no row lines");
        FreeGridBench b(2, 2);
        b.grid->ShowRowLine = c.showRowLine;
        // A pen 2 pixels wide is 512 display units, the amount taken off the height below.
        b.grid->RowLinePen.Width = 2;
        CDispFreeGrid& g = b.Build();
        // Only a starting rectangle; LayoutCells replaces its width and height with those of the
        // cells.
        g.rect = RECT{0, 0, 1000, 1000};
        CDispFreeGrid::RowSet& rows = g.BuildRows(0);
        g.LayoutCells(rows);
        // The columns are added up after LayoutCells, so the sum holds their final widths.
        const int32_t sum = g.columns[0]->width + g.columns[1]->width;
        // Not docked: the grid takes its columns' width plus its frame.
        EXPECT_EQ(g.rect.right - g.rect.left, g.GetControl().AddFrameWidth(sum));
        const int32_t rowsHeight = rows[0]->height + rows[1]->height;
        // The row line is taken off only while the grid shows row lines.
        EXPECT_EQ(g.rect.bottom - g.rect.top,
                  g.GetControl().AddFrameHeight(rowsHeight - (c.showRowLine ? 512 : 0)));
    }
}

// Each record asked for gets its own set of rows. After 2000 records, only those within
// kKeptRecordDistance on either side of a record, and the record itself, may remain.
TEST(ViewerFreeGrid, RowSetsStayAFewScreensAroundTheRecordsShown) {
    FreeGridBench b(2, 2);
    CDispFreeGrid& g = b.Build();
    g.rect = RECT{0, 0, 1000, 1000};
    for (int32_t record = 1; record <= 2000; ++record) g.BuildRows(record);
    EXPECT_LE(g.GetRowSetCount(), static_cast<size_t>(2 * CDispFreeGrid::kKeptRecordDistance + 1));
    // Rules out a cache that meets the limit by keeping nothing.
    EXPECT_GT(g.GetRowSetCount(), 0u);
}

}  // namespace tree_test
