// Script classes of the grids: DetailGrid, Column, the column cells (ColumnCell,
// ColumnContentCell, ColumnTitleCell), the column bands (ColumnSection, ColumnContent,
// ColumnTitle), CrossTab, and the free grid with its cells, columns and rows (FreeGrid,
// FreeGridCell, FreeGridColumn, FreeGridRow). The collections sit with the other collections.
//
// Failure rules:
// - Engine operations report their own failures and give neutral values (null, nothing done).
// - Columns that go away (`ClearColumns`) are cut off their script objects with their cells
//   first, and so are group title cells that go away (`ClearGroupTitles`, `RemoveGroup`);
//   `IsCrossTab` turned off cuts off the cross table's script object, and a deleted detail grid
//   or free grid takes the script objects of all its parts along.
// - A free grid's `ColumnAt` and `RowAt` below 1 give null and store nothing.
// - CrossTab's Recordset is the generated grid's recordset (null before the first expansion);
//   an expansion that replaces the generated grid cuts off the script objects over it.
//
// The member lists, argument conversions and forwarders are generated into gen/grids.inc by
// tools/api/genscript.py; this file keeps the members written by hand.
#include "core/exceptions.h"
#include "core/report.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/columns.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/report.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// The script objects of a cell (its font, border and controls, the inner text box among them).
void CutOffCell(CVXCellBase* cell) {
    if (!cell) return;
    CutOffControls(cell->Controls);
    InvalidateWrappersWithin(cell, sizeof(CVXCellBase));
}

// The script objects of a group title cell and of the group title cells nested in it (the
// column title cells below them stay: they move, they are not deleted).
void CutOffGroupTitle(CVXColumnTitleCell* group) {
    if (!group || !group->GetGroupTitle()) return;
    if (CVXColumnTitleCells* subs = group->GetSubTitles()) {
        for (int32_t i = 1; i <= subs->GetCount(); ++i) CutOffGroupTitle(subs->Item(i));
        InvalidateWrappers(subs);
    }
    CutOffCell(group);
    InvalidateWrappersWithin(group, sizeof(CVXColumnTitleCell));
}

void CutOffGroupTitles(CVXColumnTitleCells& cells) {
    for (int32_t i = 1; i <= cells.GetCount(); ++i) CutOffGroupTitle(cells.Item(i));
}

// ---- DetailGrid -------------------------------------------------------------------------------

// The engine refuses these deletions while the report runs; the script objects of what goes are
// cut off just before.
void CutOffGroupTitleHook(CVXObject& cell) {
    CutOffGroupTitle(dynamic_cast<CVXColumnTitleCell*>(&cell));
}

JSValueRef DetailGridSetIsCrossTab(MemberCall& c) {
    const bool v = c.Bool(0);
    c.This<CVXDetailGrid>(kClsDetailGrid)->ChangeIsCrossTab(v, CutOffItemHook);
    return c.Undefined();
}

JSValueRef DetailGridClearColumns(MemberCall& c) {
    c.This<CVXDetailGrid>(kClsDetailGrid)->RemoveColumns(CutOffItemHook);
    return c.Undefined();
}

JSValueRef DetailGridClearGroupTitles(MemberCall& c) {
    c.This<CVXDetailGrid>(kClsDetailGrid)->RemoveGroupTitles(CutOffGroupTitleHook);
    return c.Undefined();
}

}  // namespace

// The script objects of a free grid's rows, columns and cells (with what they hold) and of its
// own members.
void CutOffFreeGrid(CVXFreeGrid* grid) {
    if (!grid) return;
    for (const auto& [key, cell] : grid->GetCells()) CutOffCell(cell.get());
    for (const auto& [key, row] : grid->GetRows()) {
        if (CVXControls* controls = row->GetControls()) CutOffControls(*controls);
        InvalidateWrappersWithin(row.get(), sizeof(CVXFreeGridRow));
    }
    for (const auto& [key, column] : grid->GetColumns())
        InvalidateWrappersWithin(column.get(), sizeof(CVXFreeGridColumn));
    InvalidateWrappersWithin(grid, sizeof(CVXFreeGrid));
}

// The script objects of a column and its two cells (with their fonts, borders and controls).
void CutOffColumn(CVXColumn* column) {
    if (!column) return;
    CutOffCell(column->GetContentCell());
    if (CVXColumnTitleCell* title = column->GetTitleCell()) {
        CutOffCell(title);
        InvalidateWrappersWithin(title, sizeof(CVXColumnTitleCell));
    }
    InvalidateWrappersWithin(column, sizeof(CVXColumn));
}

void CutOffDetailGrid(CVXDetailGrid* grid) {
    if (!grid) return;
    CutOffGroupTitles(grid->ColumnTitle.TitleCells);
    for (int32_t i = 1; i <= grid->Columns.GetCount(); ++i) CutOffItem(grid->Columns.ItemAt(i));
    for (int32_t i = 1; i <= grid->Groups.GetCount(); ++i) CutOffItem(grid->Groups.ItemAt(i));
    if (CVXCrossTab* crossTab = grid->GetCrossTab()) InvalidateWrappers(crossTab);
    CutOffRecordset(grid->GetRecordset());
    InvalidateWrappersWithin(grid, sizeof(CVXDetailGrid));
}

bool CutOffGridPart(CVXObject* part) {
    if (auto* grid = dynamic_cast<CVXDetailGrid*>(part)) {
        CutOffDetailGrid(grid);
    } else if (auto* column = dynamic_cast<CVXColumn*>(part)) {
        CutOffColumn(column);
    } else if (auto* title = dynamic_cast<CVXColumnTitleCell*>(part)) {
        if (title->GetGroupTitle()) {
            CutOffGroupTitle(title);
        } else {
            CutOffCell(title);
            InvalidateWrappersWithin(title, sizeof(CVXColumnTitleCell));
        }
    } else if (auto* content = dynamic_cast<CVXColumnContentCell*>(part)) {
        CutOffCell(content);
    } else if (auto* crossTab = dynamic_cast<CVXCrossTab*>(part)) {
        InvalidateWrappersWithin(crossTab, sizeof(CVXCrossTab));
    } else {
        return false;
    }
    return true;
}

#include "engine/script/gen/grids.inc"

}  // namespace vexil::script
