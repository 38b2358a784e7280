/*
 * Displays a template grid inside a container cell, with one set of rows and cells built and
 * cached for each record. Drawing or measuring goes through BuildRows, which on a cache miss
 * creates the cells, resolves spans, settles row heights and hands the set to LayoutCells for its
 * final place. The columns and the grid's own rectangle are shared by the cached sets, while row
 * tops, row heights and cell rectangles belong to one set. Hit tests and cursor lookups only read
 * the cache, so a record must have been built before they find anything in it.
 */
#include "viewer/display/dispfreegrid.h"

#include <algorithm>

#include "engine/model/controls/control.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/values/values.h"
#include "include/vexil/enums.h"
#include "render/graphics/graphics.h"

namespace vexil {

namespace {

VXRect FreeGridVX(const RECT& r) {
    return VXRect{r.left, r.top, r.right, r.bottom};
}

// Right and bottom edges are excluded, so a point on the edge shared by two adjoining cells
// belongs to just one of them.
bool ContainsPoint(const RECT& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// MulDiv: a x b / c rounded to the nearest integer.
int32_t MulDivRound(int32_t a, int32_t b, int32_t c) {
    if (c == 0) return 0;
    // The product is formed in 64 bits because two large display sizes can exceed 32. Half the
    // divisor is added away from zero before dividing: 5 x 1 / 2 becomes (5 + 1) / 2 = 3, and -5 x
    // 1 / 2 becomes -3.
    const int64_t p = int64_t{a} * b;
    const int64_t q = p >= 0 ? (p + c / 2) / c : (p - c / 2) / c;
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

}  // namespace

CDispFreeGridColumn::CDispFreeGridColumn(CDispFreeGrid* grid, CVXFreeGridColumn* column)
    : CDispObject(grid, column) {
    // A hidden column stays in the list with width 0, so positions in the list still match the
    // template's column numbers and spans can run across it.
    width = column->Visible ? ToDispX(column->Width) : 0;
}

CDispFreeGridRow::CDispFreeGridRow(CDispFreeGrid* grid, CVXFreeGridRow* row)
    : CDispObject(grid, row) {
    // laidOutHeight keeps the template's height as the reference for growing and shrinking; height
    // is the value BuildRows may change for one record.
    laidOutHeight = row->Visible ? ToDispY(row->Height) : 0;
    height = laidOutHeight;
}

CDispFreeGrid& CDispFreeGridRow::GetGrid() const {
    return *static_cast<CDispFreeGrid*>(parent_);
}

CVXFreeGridRow& CDispFreeGridRow::GetRow() const {
    return *static_cast<CVXFreeGridRow*>(engine_);
}

CDispFreeGridCell::CDispFreeGridCell(CDispFreeGridRow* row, CVXFreeGridCell* cell)
    : CDispCellBase(row, cell, kDispFreeGridCell) {
    // This is a pointer into the template cell, not a copy, so the template cell must outlive the
    // display cell.
    font = &cell->Font;
    freeLayout = cell->GetFreeCell();
    canGrow = cell->GetCanGrow();
    canShrink = cell->GetCanShrink();
    CreateChildren(cell->Controls);
}

CVXFreeGridCell& CDispFreeGridCell::GetCell() const {
    return *static_cast<CVXFreeGridCell*>(engine_);
}

CDispFreeGrid& CDispFreeGridCell::GetGrid() const {
    return static_cast<CDispFreeGridRow*>(parent_)->GetGrid();
}

uint32_t CDispFreeGridCell::GetBackColor() {
    return GetCell().BackColor;
}

int32_t CDispFreeGridCell::GetRowNo() {
    // The grid has no record position of its own: its cells take the row number of the container
    // the grid lies in.
    return GetGrid().CurrentRecord();
}

void CDispFreeGridCell::Paint() {
    if (IsRectEmpty(rect)) return;
    CvxGraphicsBase* g = GetGraphics();
    if (!g) return;
    PaintCell();
    CVXFreeGridCell& cell = GetCell();
    CDispFreeGrid& grid = GetGrid();
    CVXFreeGrid& fg = grid.GetFreeGrid();
    if (cell.BorderCustom) {
        // A cell with a custom border gets that border around its outer rectangle and no grid
        // lines, even when the border turns out not to be visible.
        if (const CVXBorder* border = cell.GetBorder(); border && DispBorderVisible(*border))
            g->DrawBorder(outer, *border);
        return;
    }
    const int32_t lastRight =
        grid.columns.empty() ? 0 : grid.columns.back()->left + grid.columns.back()->width;
    // LayoutCells may widen the last column's outer rectangle by the column line, so reaching or
    // passing the right end of the columns counts as last.
    const bool lastColumn = !(outer.right < lastRight);
    const int32_t colLine = fg.ShowColLine ? DispRound(fg.ColLinePen.Width * 256) : 0;
    if (fg.ShowColLine && !lastColumn) {
        g->SetPen(fg.ColLinePen);
        g->DrawInnerVertLine(rect.right, rect.top, rect.bottom);
    }
    if (fg.ShowRowLine) {
        const CVXControl& control = grid.GetControl();
        const int32_t contentBottom = grid.rect.bottom -
                                      DispBorderSide(control.Border, CVXBorder::kSideBottom, true) -
                                      DispRound(control.PaddingBottom * 256.0);
        // The row line is left out where the cell reaches the bottom of the grid's content area,
        // so it only separates rows and does not double the grid's own bottom border.
        if (outer.bottom < contentBottom) {
            g->SetPen(fg.RowLinePen);
            // Except in the last column, the row line runs on by the width of the column line,
            // which closes the gap where the two cross.
            g->DrawInnerHorzLine(rect.bottom, rect.left, rect.right + (lastColumn ? 0 : colLine));
        }
    }
}

// ---- CDispFreeGrid ----------------------------------------------------------------------------

CDispFreeGrid::CDispFreeGrid(CDispCellRoot* container, CVXControl* control)
    : CDispControl(container, control) {
    // The grid can always grow and shrink, because its height follows the rows of the record
    // shown; the template height set below is only the starting value.
    canGrow = true;
    canShrink = true;
    CVXFreeGrid& fg = GetFreeGrid();
    height = laidOutHeight = fg.CalcHeight();
    // Columns are created once here and shared by all records; rows and cells wait for BuildRows.
    for (int32_t j = 1; j <= fg.ColumnCount; ++j)
        if (CVXFreeGridColumn* column = fg.ColumnAt(j))
            columns.push_back(std::make_unique<CDispFreeGridColumn>(this, column));
}

CDispFreeGrid::~CDispFreeGrid() = default;

CVXFreeGrid& CDispFreeGrid::GetFreeGrid() const {
    return *static_cast<CVXFreeGrid*>(engine_);
}

int32_t CDispFreeGrid::CurrentRecord() const {
    return GetContainer().GetRowNo();
}

void CDispFreeGrid::TrimAround(int32_t record) {
    // Nothing is dropped until the cache exceeds twice the kept distance, so small moves between
    // records do not discard sets.
    if (rowSets_.size() <= static_cast<size_t>(2 * kKeptRecordDistance)) return;
    for (auto it = rowSets_.begin(); it != rowSets_.end();) {
        // Compared in 64 bits so that adding or subtracting the distance cannot overflow for
        // extreme record numbers.
        if (int64_t{it->first} < int64_t{record} - kKeptRecordDistance ||
            int64_t{it->first} > int64_t{record} + kKeptRecordDistance)
            it = rowSets_.erase(it);
        else
            ++it;
    }
}

CDispFreeGrid::RowSet& CDispFreeGrid::BuildRows(int32_t record) {
    // A cached set is returned as it stands, without a new layout; after the grid's rectangle
    // changes, RelayoutRows has to place the current record's cells again.
    if (auto it = rowSets_.find(record); it != rowSets_.end()) return *it->second;
    CVXFreeGrid& fg = GetFreeGrid();
    const int32_t columnCount = static_cast<int32_t>(columns.size());
    int32_t x = 0;
    for (auto& column : columns) {
        column->left = x;
        x += column->width;
    }
    auto owned = std::make_unique<RowSet>();
    RowSet& rows = *owned;
    for (int32_t i = 1; i <= fg.RowCount; ++i) {
        CVXFreeGridRow* row = fg.RowAt(i);
        if (!row) continue;
        auto r = std::make_unique<CDispFreeGridRow>(this, row);
        // Every row gets an entry for each column. Entries covered by another cell's span keep a
        // null cell, which is why later loops test the pointer first.
        r->cells.resize(static_cast<size_t>(columnCount));
        rows.push_back(std::move(r));
    }
    const int32_t rowCount = static_cast<int32_t>(rows.size());
    for (int32_t i = 0; i < rowCount; ++i) {
        for (int32_t j = 0; j < columnCount; ++j) {
            CDispFreeGridRow::Entry& entry = rows[i]->cells[j];
            if (entry.covered) continue;
            CVXFreeGridCell* cell = fg.CellAt(i + 1, j + 1);
            if (!cell) continue;
            entry.cell = std::make_unique<CDispFreeGridCell>(rows[i].get(), cell);
            CDispFreeGridCell& c = *entry.cell;
            if (c.hasSizingChild) rows[i]->hasSizingCell = true;
            // Spans are first limited to the grid: a ColSpan of 5 in the second of three columns
            // leaves 2.
            const int32_t cs = std::min(cell->ColSpan, columnCount - j);
            const int32_t rs = std::min(cell->RowSpan, rowCount - i);
            int32_t lastColumn = j, lastRow = i;
            if (cs > 1 || rs >= 2) {
                lastColumn = j + std::max(cs, 1) - 1;
                lastRow = i + std::max(rs, 1) - 1;
                bool cut = false;
                // The span may not overlap places already taken by an earlier cell. This pass
                // narrows the columns: if the cell above column 2 reaches down into this row, a
                // cell starting at column 0 with ColSpan 3 finds column 2 covered and ends at
                // column 1, spanning 2. The next pass shortens the rows within the narrowed width.
                for (int32_t k = i; k <= lastRow && !cut; ++k)
                    for (int32_t m = j; m <= lastColumn; ++m)
                        if (!(k == i && m == j) && rows[k]->cells[m].covered) {
                            lastColumn = m - 1;
                            cut = true;
                            break;
                        }
                cut = false;
                for (int32_t m = j; m <= lastColumn && !cut; ++m)
                    for (int32_t k = i; k <= lastRow; ++k)
                        if (!(k == i && m == j) && rows[k]->cells[m].covered) {
                            lastRow = k - 1;
                            cut = true;
                            break;
                        }
                lastColumn = std::max(lastColumn, j);
                lastRow = std::max(lastRow, i);
                // The reduced span is written back to the template cell, so sets built later for
                // other records start from the corrected value.
                if (cell->ColSpan != lastColumn - j + 1) cell->ColSpan = lastColumn - j + 1;
                if (cell->RowSpan != lastRow - i + 1) cell->RowSpan = lastRow - i + 1;
                // Marking the covered places now makes the outer loops skip them, so no second
                // cell is created under this one.
                for (int32_t k = i; k <= lastRow; ++k)
                    for (int32_t m = j; m <= lastColumn; ++m)
                        if (!(k == i && m == j)) rows[k]->cells[m].covered = true;
            }
            c.columnSpan = lastColumn - j + 1;
            c.rowSpan = lastRow - i + 1;
        }
    }
    // Tops and span sizes here are provisional, measured from 0 with template row heights; they
    // only serve the growth calculation, and LayoutCells sets the final positions.
    int32_t y = 0;
    for (auto& r : rows) {
        r->top = y;
        y += r->height;
    }
    for (int32_t i = 0; i < rowCount; ++i)
        for (int32_t j = 0; j < columnCount; ++j)
            if (CDispFreeGridCell* c = rows[i]->cells[j].cell.get()) {
                const CDispFreeGridColumn& lastCol = *columns[j + c->columnSpan - 1];
                const CDispFreeGridRow& lastRow = *rows[i + c->rowSpan - 1];
                c->spanWidth = lastCol.left + lastCol.width - columns[j]->left;
                c->spanHeight = lastRow.top + lastRow.height - rows[i]->top;
                c->grownHeight = c->spanHeight;
            }
    for (int32_t i = 0; i < rowCount; ++i) {
        if (!rows[i]->hasSizingCell) continue;
        for (int32_t j = 0; j < columnCount; ++j)
            if (CDispFreeGridCell* c = rows[i]->cells[j].cell.get(); c && c->hasSizingChild) {
                const int32_t top = rows[i]->top;
                // LayoutGrow's result is a difference added to the spanned height: a cell 1000
                // high with a result of 300 wants 1300.
                c->grownHeight =
                    c->spanHeight + c->LayoutGrow(RECT{0, top, c->spanWidth, top + c->spanHeight}, 0);
            }
    }
    // Rows are settled from the bottom up, because a spanning cell asks its first row only for
    // what the rows below do not already provide, and their heights must be final by then.
    for (int32_t i = rowCount - 1; i >= 0; --i) {
        CDispFreeGridRow& row = *rows[i];
        if (!row.hasSizingCell) continue;
        int32_t best = -1;
        for (int32_t j = 0; j < columnCount; ++j) {
            CDispFreeGridCell* c = row.cells[j].cell.get();
            if (!c || !c->hasSizingChild) continue;
            if (c->canGrow && c->grownHeight > row.laidOutHeight) {
                int32_t below = 0;
                for (int32_t k = i + 1; k < i + c->rowSpan; ++k) below += rows[k]->height;
                // With two rows of 1000 and a spanning cell grown to 2600, the lower row provides
                // 1000 and the upper is asked for 1600. Had the lower row grown to 1800, only 800
                // would remain, which is below the upper row's 1000 and makes no proposal.
                const int32_t proposal = c->grownHeight - below;
                if (proposal > row.laidOutHeight) best = std::max(best, proposal);
            } else if (!c->canGrow && c->canShrink && c->grownHeight < row.laidOutHeight) {
                best = std::max(best, c->grownHeight);
            }
        }
        // The largest proposal wins. The start value -1 means that no cell made one, so a shrink
        // to height 0 is still honoured.
        row.height = best >= 0 ? best : row.laidOutHeight;
    }
    auto [it, inserted] = rowSets_.emplace(record, std::move(owned));
    (void)inserted;
    LayoutCells(*it->second);
    RowSet& result = *it->second;
    // Trimming cannot remove the set just built, since its distance from the record is 0, so the
    // returned reference stays valid. References to sets of distant records may not.
    TrimAround(record);
    return result;
}

void CDispFreeGrid::LayoutCells(RowSet& rows) {
    CVXFreeGrid& fg = GetFreeGrid();
    CVXControl& control = GetControl();
    VXRect c = control.CalcContentRect(FreeGridVX(rect));
    int64_t sum = 0, flexible = 0;
    for (size_t j = 0; j < columns.size(); ++j) {
        sum += columns[j]->width;
        CVXFreeGridColumn* column = static_cast<CVXFreeGridColumn*>(columns[j]->GetEngineObject());
        if (!column->FixedWidth) flexible += columns[j]->width;
    }
    const int32_t dock = control.Dock;
    if ((dock == vxdsTop || dock == vxdsBottom || dock == vxdsFill) && flexible > 0) {
        if (sum != c.Width()) {
            // Docked grids fill the content width: fixed columns keep their width and flexible
            // ones share the rest in proportion. With content 1100, one fixed column of 100 and
            // three flexible ones of 100, room is 1000 and each gets 333.
            const int32_t room = static_cast<int32_t>(c.Width() - (sum - flexible));
            int32_t given = 0;
            CDispFreeGridColumn* lastFlexible = nullptr;
            for (auto& column : columns) {
                auto* template_ = static_cast<CVXFreeGridColumn*>(column->GetEngineObject());
                if (template_->FixedWidth || column->width == 0) continue;
                column->width =
                    MulDivRound(room, column->width, static_cast<int32_t>(flexible));
                given += column->width;
                lastFlexible = column.get();
            }
            // The last flexible column takes the rounding remainder, 334 in that case, so that the
            // widths add up to the content width.
            if (lastFlexible) lastFlexible->width = std::max(0, lastFlexible->width + room - given);
        }
    } else {
        // Without flexible docking the columns decide: the grid's rectangle is fitted to their sum
        // plus the frame, and the content rectangle has to be taken again from it.
        rect.right = rect.left + control.AddFrameWidth(static_cast<int32_t>(sum));
        c = control.CalcContentRect(FreeGridVX(rect));
    }
    int32_t x = c.left;
    for (auto& column : columns) {
        column->left = x;
        x += column->width;
    }
    int32_t y = c.top;
    for (auto& row : rows) {
        row->top = y;
        y += row->height;
    }
    const int32_t rowLine = fg.ShowRowLine ? DispRound(fg.RowLinePen.Width * 256) : 0;
    const int32_t colLine = fg.ShowColLine ? DispRound(fg.ColLinePen.Width * 256) : 0;
    // The row line is taken off only while the grid draws it (as the pages do).
    if (!rows.empty()) rect.bottom = rect.top + control.AddFrameHeight(y - c.top - rowLine);
    const int32_t columnCount = static_cast<int32_t>(columns.size());
    const int32_t rowCount = static_cast<int32_t>(rows.size());
    for (int32_t i = 0; i < rowCount; ++i)
        for (int32_t j = 0; j < columnCount; ++j) {
            CDispFreeGridCell* cell = rows[i]->cells[j].cell.get();
            if (!cell) continue;
            const int32_t lastColumn = j + cell->columnSpan - 1;
            const int32_t lastRow = i + cell->rowSpan - 1;
            RECT outer{columns[j]->left, rows[i]->top,
                       columns[lastColumn]->left + columns[lastColumn]->width,
                       rows[lastRow]->top + rows[lastRow]->height};
            if (lastColumn == columnCount - 1 && fg.ShowColLine) outer.right += colLine;
            if (cell->GetCell().BorderCustom && lastRow == rowCount - 1 && fg.ShowRowLine)
                outer.bottom -= rowLine;
            cell->outer = outer;
            const VXRect inner = fg.ApplyBorderInsets(cell->GetCell(), FreeGridVX(outer));
            cell->Layout(RECT{inner.left, inner.top, inner.right, inner.bottom}, 0, 0);
        }
}

void CDispFreeGrid::ForgetRowText() {
    // Drops the whole set and not just its texts, because changed text can change row heights; the
    // next BuildRows for this record starts afresh.
    rowSets_.erase(CurrentRecord());
}

void CDispFreeGrid::RelayoutRows() {
    if (auto it = rowSets_.find(CurrentRecord()); it != rowSets_.end()) LayoutCells(*it->second);
}

// The point is in 1/256 units, like the outer rectangles, and is divided by 256 for the cell. A
// record without a cached set gives null, as does a cell without free layout.
CDispControl* CDispFreeGrid::ControlAt(int32_t x, int32_t y, int32_t record) {
    auto it = rowSets_.find(record);
    if (it == rowSets_.end()) return nullptr;
    for (auto& row : *it->second)
        for (auto& entry : row->cells)
            if (entry.cell && ContainsPoint(entry.cell->outer, x, y)) {
                if (!entry.cell->freeLayout) return nullptr;
                return entry.cell->ControlAt(x / 256, y / 256, record);
            }
    return nullptr;
}

bool CDispFreeGrid::SetCursor(int32_t x, int32_t y, int32_t row) {
    auto it = rowSets_.find(CurrentRecord());
    if (it == rowSets_.end()) return false;
    for (auto& r : *it->second)
        for (auto& entry : r->cells)
            if (entry.cell && ContainsPoint(entry.cell->outer, x * 256, y * 256))
                return entry.cell->SetCursorAt(x, y, row);
    return false;
}

void CDispFreeGrid::Offset(int32_t dx, int32_t dy) {
    CDispControl::Offset(dx, dy);
    if (rowSets_.empty()) return;
    for (auto& row : *rowSets_.begin()->second) {
        row->top -= dy;
        for (auto& entry : row->cells)
            if (entry.cell) {
                entry.cell->outer = OffsetRect(entry.cell->outer, -dx, -dy);
                entry.cell->Offset(dx, dy);
            }
    }
    // The columns are shared by the rows, so they are moved once, outside the row loop.
    for (auto& column : columns) column->left -= dx;
}

void CDispFreeGrid::CalcContentSize(int32_t& w, int32_t& h) {
    RowSet& rows = BuildRows(CurrentRecord());
    // Read only after BuildRows, since laying out a new set can change rect.right.
    w = rect.right - rect.left;
    h = 0;
    if (rows.empty()) return;
    CVXFreeGrid& fg = GetFreeGrid();
    h = GetControl().AddFrameHeight(rows.back()->top + rows.back()->height - rows.front()->top);
    // The last row's line is not part of the height, in step with the bottom edge LayoutCells
    // computes.
    if (fg.ShowRowLine) h -= DispRound(fg.RowLinePen.Width * 256);
}

void CDispFreeGrid::Draw() {
    CvxGraphicsBase* g = GetGraphics();
    if (!g) return;
    CvxDispFontScope font(*g);
    CVXControl& control = GetControl();
    control.Font.ApplyPendingData();
    font.Select(control.Font.GetEffectiveFont());
    marvane::CmvFont* gridFont = g->state().font;
    RowSet& rows = BuildRows(CurrentRecord());
    for (auto& row : rows) {
        CVXFreeGridRow& r = row->GetRow();
        r.Font.ApplyPendingData();
        marvane::CmvFont* rowFont = r.Font.GetEffectiveFont();
        // The font is set again for each row, so a row without one falls back to the grid's font
        // and not to that of the row before.
        g->state().font = rowFont ? rowFont : gridFont;
        for (auto& entry : row->cells)
            if (entry.cell) entry.cell->Paint();
    }
}

}  // namespace vexil
