// The grid script classes: column cells and bands with the group title tree, and the free grid
// with its cells, columns and rows (the cross table's members are in crosstabclasses_test.cpp).
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enums.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/controls/section.h"
#include "script/scripttest.h"

using namespace vexil;
using namespace vexil::script;
using scripttest::Harness;
using scripttest::ScriptTest;

namespace {

class GridClasses : public ScriptTest {
protected:
    using Case = scripttest::EvalCase;
    template <size_t N>
    void Check(const Case (&cases)[N]) { scripttest::CheckEvalCases(h, cases); }
    bool CutOff(const std::string& expression) {
        return h.Failure("globalThis.x = " + expression + ";").find("no longer valid") !=
               std::string::npos;
    }

    CVXReport report;
    Harness h;
};

}  // namespace

TEST_F(GridClasses, ColumnCellsBandsAndGroupTitles) {
    CVXDetailGrid* grid = report.EnsureDetailGrid();
    h.Set("g", WrapEngineObject(h.ctx(), grid, kClsDetailGrid));
    const Case cases[] = {
        {"globalThis.a = g.AddColumn('A', 'Amount', 'Amt', 2.5); g.AddColumn('B', 'Bee', 'B', 1)",
         "[a.Width, a.TitleCell.Text, a.ContentCell.DataField, "
         "Object.prototype.toString.call(a.ContentCell)].join()",
         "2.5,Amount,Amt,[object ColumnContentCell]"},
        // A content cell is named by its column: renaming it renames the column.
        {"a.ContentCell.Name = 'Total'", "a.Name + ',' + a.TitleCell.Name + ',' + "
                                         "g.ColumnContent.ContentCells.IndexByName('total')",
         "Total,Total,1"},
        // Hiding the title cell hides its column.
        {"a.TitleCell.Visible = false", "a.Visible", "false"},
        {"a.TitleCell.Visible = true; a.ContentCell.DataField = 'Sum'",
         "a.ContentCell.Column.Name + ',' + a.ContentCell.ColumnContent.DetailGrid.Columns.Count",
         "Total,2"},
        {"", "g.FindGroupTitleCell('nope') + ',' + a.TitleCell.SupCell + ',' + "
             "a.TitleCell.GroupTitle",
         "null,null,false"},
        {"globalThis.grp = g.AddGroupTitle('G1', 'Money'); grp.EncloseColumn('Total')",
         "[grp.GroupTitle, grp.Text, grp.SubTitles.Count, a.TitleCell.SupCell.Name, "
         "g.FindGroupTitleCell('g1').Name, g.ColumnTitle.TitleCells.Count].join()",
         "true,Money,1,G1,G1,2"},
        {"globalThis.sub = grp.AddSubGroupTitle('G2', 'Inner')",
         "sub.SupCell.Name + ',' + grp.SubTitles.Count + ',' + g.ColumnTitle.TitleCells.Item('G1').Text",
         "G1,2,Money"},
        {"g.ColumnContent.SetCellsBackColor(0xFF0000); g.ColumnTitle.RepeatStyle = 2",
         "g.Columns.Item(2).ContentCell.BackColor + ',' + g.ColumnTitle.RepeatStyle + ',' + "
         "Object.prototype.toString.call(g.ColumnTitle)",
         "16711680,2,[object ColumnTitle]"},
        {"", "g.CrossTab", "null"},
    };
    Check(cases);
    // Removing the group deletes it with its nested group; the column's title cell moves to the
    // end of the top level and stays usable.
    h.Run(u"g.ColumnTitle.TitleCells.RemoveGroup(g.ColumnTitle.TitleCells.IndexByName('G1'));");
    EXPECT_TRUE(CutOff("grp.Text"));
    EXPECT_TRUE(CutOff("sub.Text"));
    EXPECT_EQ(h.Eval("a.TitleCell.SupCell + ',' + g.ColumnTitle.TitleCells.Count + ',' + "
                     "g.ColumnTitle.TitleCells.Item(2).Name"),
              "null,2,Total");
    EXPECT_EQ(grid->FindGroupTitleCell(u"G1"), nullptr);
    // Out of range, or a column's title cell: nothing.
    h.Run(u"g.ColumnTitle.TitleCells.RemoveGroup(0); g.ColumnTitle.TitleCells.RemoveGroup(1);");
    EXPECT_EQ(grid->ColumnTitle.TitleCells.GetCount(), 2);
    h.Run(u"globalThis.grp = g.AddGroupTitle('G3', 'x'); grp.EncloseColumn('B'); "
          u"g.ClearGroupTitles();");
    EXPECT_TRUE(CutOff("grp.Text"));
    EXPECT_EQ(grid->ColumnTitle.TitleCells.GetCount(), 2);
    // Deleting the whole grid cuts off what was taken from it.
    h.Run(u"globalThis.cell = a.ContentCell; globalThis.band = g.ColumnContent; "
          u"globalThis.cols = g.Columns; globalThis.r = g.OwnerReport; r.DeleteDetailGrid();");
    for (const char* stale : {"cell.DataField", "band.RowsPerPage", "a.Width", "cols.Count"})
        EXPECT_TRUE(CutOff(stale)) << stale;
}

TEST_F(GridClasses, FreeGridCellsColumnsAndRows) {
    CVXPageHeader* header = report.EnsurePageHeader();
    auto* grid = header->Controls.Add(vxctFreeGrid)->AsFreeGrid();
    ASSERT_NE(grid, nullptr);
    h.Set("cs", WrapCollection(h.ctx(), &header->Controls, kClsControls));
    h.Set("fg", WrapEngineObject(h.ctx(), grid, kClsControl));
    const Case cases[] = {
        {"", "Object.prototype.toString.call(fg) + ',' + fg.RowCount + ',' + fg.ColumnCount",
         "[object FreeGrid],5,5"},
        {"", "fg.CellAt(0, 1) + ',' + fg.CellAt(1, 6) + ',' + fg.CellAt(6, 1)", "null,null,null"},
        {"globalThis.c = fg.CellAt(2, 3); c.DataName = 'Total'; c.Text = 'Sum'; c.ColSpan = 2",
         "[c.RowIndex, c.ColumnIndex, c.ColSpan, c.Text, fg.CellByDataName('TOTAL').Text, "
         "fg.CellByDataName('none'), fg.CellAt(2, 3).EqualTo(c), c.FreeGrid.EqualTo(fg)].join()",
         "2,3,2,Sum,Sum,,true,true"},
        // ColumnAt makes columns beyond the count; CellAt there stays null.
        {"globalThis.col = fg.ColumnAt(7); col.Width = 1.5",
         "[Object.prototype.toString.call(col), col.ColumnIndex, col.Width, fg.CellAt(1, 7), "
         "col.FreeGrid.EqualTo(fg)].join()",
         "[object FreeGridColumn],7,1.5,,true"},
        {"globalThis.row = fg.RowAt(2)",
         "Object.prototype.toString.call(row) + row.RowIndex + row.FreeGrid.EqualTo(fg)",
         "[object FreeGridRow]2true"},
        {"fg.RowCount = 1", "fg.CellAt(2, 3) + ',' + c.Text", "null,Sum"},
        {"", "Object.prototype.toString.call(fg.ColLinePen) + (fg.DesignWidth > 0)",
         "[object Pen]true"},
    };
    Check(cases);
    // Numbers below 1 give null and store nothing.
    const size_t columns = grid->GetColumns().size(), rows = grid->GetRows().size();
    EXPECT_EQ(h.Eval("[fg.ColumnAt(0), fg.ColumnAt(-3), fg.RowAt(0), fg.RowAt(-1)].join()"), ",,,");
    EXPECT_EQ(grid->GetColumns().size(), columns);
    EXPECT_EQ(grid->GetRows().size(), rows);
    // A removed free grid takes its parts' script objects with it.
    h.Run(u"globalThis.pen = fg.RowLinePen; cs.Remove(1);");
    for (const char* stale : {"c.Text", "col.Width", "row.RowIndex", "pen.Width", "fg.RowCount"})
        EXPECT_TRUE(CutOff(stale)) << stale;
}
