#include <algorithm>
#include <cstdint>
#include <vector>

#include "designer/editops.h"
#include "designer/model/controls.h"
#include "designer/model/freegrid.h"
#include "designer/model/host.h"
#include "designer/model/properties.h"
#include "designer/model/report.h"
#include "designer/model/undo.h"

namespace vexil {

namespace editfreegrid_detail {

constexpr int32_t kDeleteAction = 106;
// A split selects the cells it uncovers only up to this many (a huge area would flood the
// selection and every window that lists it).
constexpr int64_t kMaxSplitSelection = 10000;

// The objects as cells of one free grid; empty when any of them is something else.
std::vector<CDSFreeGridCell*> CellsOf(const std::vector<CDSObject*>& objects) {
    std::vector<CDSFreeGridCell*> cells;
    cells.reserve(objects.size());
    for (CDSObject* o : objects) {
        auto* cell = dynamic_cast<CDSFreeGridCell*>(o);
        if (!cell || (!cells.empty() && &cell->GetGrid() != &cells.front()->GetGrid())) return {};
        cells.push_back(cell);
    }
    return cells;
}

template <class T>
std::vector<T*> PartsOf(const std::vector<CDSObject*>& objects) {
    std::vector<T*> parts;
    parts.reserve(objects.size());
    for (CDSObject* o : objects)
        if (auto* part = dynamic_cast<T*>(o)) parts.push_back(part);
    return parts;
}

template <class T>
bool AnyLayoutLocked(const std::vector<T*>& parts) {
    return std::any_of(parts.begin(), parts.end(), [](const T* p) { return p->IsLayoutLocked(); });
}

// One broadcast for the selections made during the scope.
class SelectionBatch {
public:
    explicit SelectionBatch(IDesignerHost* host) : host_(host) {
        if (host_) host_->BeginSelectionUpdate();
    }
    ~SelectionBatch() {
        if (host_) host_->EndSelectionUpdate();
    }
    SelectionBatch(const SelectionBatch&) = delete;
    SelectionBatch& operator=(const SelectionBatch&) = delete;

private:
    IDesignerHost* host_;
};

void NotifyProperty(CDSObject& object) {
    if (IDesignerHost* host = object.GetHost()) host->Notify(kChangeUndo, nullptr);
}

int32_t UsableLayoutWidth(const CDSReport& report) {
    const int64_t width = int64_t{report.GetHorizontalPaperExtent()} -
                          report.GetLayoutLeftMargin() - report.GetLayoutRightMargin();
    return static_cast<int32_t>(std::clamp<int64_t>(width, 0, INT32_MAX));
}

void MoveColumnBy(const std::vector<CDSObject*>& objects, int32_t step) {
    auto* column = objects.empty() ? nullptr : dynamic_cast<CDSFreeGridColumn*>(objects.front());
    if (column && CanMoveFreeGridPart(*column, step))
        MoveFreeGridColumnWithUndo(*column, column->GetIndex() + step);
}

void MoveRowBy(const std::vector<CDSObject*>& objects, int32_t step) {
    auto* row = objects.empty() ? nullptr : dynamic_cast<CDSFreeGridRow*>(objects.front());
    if (row && CanMoveFreeGridPart(*row, step))
        MoveFreeGridRowWithUndo(*row, row->GetIndex() + step);
}

// Deletes the first cell's column or row (`part` of it), or has the designer delete the
// selected columns or rows.
template <class Part>
void DeletePartOfSelection(const std::vector<CDSObject*>& objects,
                           Part& (*partOfCell)(CDSFreeGridCell& cell)) {
    if (objects.empty()) return;
    CDSObject& first = *objects.front();
    if (auto* cell = dynamic_cast<CDSFreeGridCell*>(&first)) {
        Part& part = partOfCell(*cell);
        if (!part.IsUnlocked()) return;
        RunInUndoMacro(part.GetUndoManager(), true, [&part] { CDSObject::Delete(part); });
    } else if (dynamic_cast<Part*>(&first)) {
        if (IDesignerHost* host = first.GetHost()) host->DoAction(kDeleteAction);
    }
}

CDSFreeGridColumn& ColumnOfCell(CDSFreeGridCell& cell) {
    return cell.GetGrid().ColumnAt(cell.GetColumnIndex());
}

CDSFreeGridRow& RowOfCell(CDSFreeGridCell& cell) {
    return cell.GetGrid().RowAt(cell.GetRowIndex());
}

}  // namespace editfreegrid_detail

using namespace editfreegrid_detail;

bool GetSelectedFreeGridCellRange(const std::vector<CDSObject*>& objects,
                                  DSFreeGridCellRange& range) {
    const std::vector<CDSFreeGridCell*> cells = CellsOf(objects);
    if (cells.empty()) return false;
    DSFreeGridCellRange r{cells.front()->GetRowIndex(), cells.front()->GetColumnIndex(),
                          cells.front()->GetRowIndex(), cells.front()->GetColumnIndex()};
    for (const CDSFreeGridCell* cell : cells) {
        r.firstRow = std::min(r.firstRow, cell->GetRowIndex());
        r.lastRow = std::max(r.lastRow, cell->GetRowIndex());
        r.firstColumn = std::min(r.firstColumn, cell->GetColumnIndex());
        r.lastColumn = std::max(r.lastColumn, cell->GetColumnIndex());
    }
    range = r;
    const int64_t positions =
        (int64_t{r.lastRow} - r.firstRow + 1) * (int64_t{r.lastColumn} - r.firstColumn + 1);
    return positions == static_cast<int64_t>(cells.size()) &&
           !cells.front()->GetGrid().CoveringCellAt(r.firstRow, r.firstColumn);
}

bool IsFreeGridSelectionRectangular(const std::vector<CDSObject*>& objects) {
    DSFreeGridCellRange range;
    return GetSelectedFreeGridCellRange(objects, range);
}

bool AllFreeGridCellsMerged(const std::vector<CDSObject*>& objects) {
    const std::vector<CDSFreeGridCell*> cells = CellsOf(objects);
    return !cells.empty() && std::all_of(cells.begin(), cells.end(), [](const CDSFreeGridCell* c) {
        return c->ColSpan > 1 || c->RowSpan > 1;
    });
}

bool CanMoveFreeGridPart(const CDSObject& part, int32_t step) {
    int32_t index = 0, count = 0;
    if (auto* column = dynamic_cast<const CDSFreeGridColumn*>(&part)) {
        index = column->GetIndex();
        count = column->GetGrid().ColumnCount;
    } else if (auto* row = dynamic_cast<const CDSFreeGridRow*>(&part)) {
        index = row->GetIndex();
        count = row->GetGrid().RowCount;
    } else {
        return false;
    }
    const int64_t to = int64_t{index} + step;
    return step != 0 && index >= 1 && index <= count && to >= 1 && to <= count;
}

int32_t GetFreeGridPartCount(const CDSObject& part) {
    if (auto* column = dynamic_cast<const CDSFreeGridColumn*>(&part))
        return column->GetGrid().ColumnCount;
    if (auto* row = dynamic_cast<const CDSFreeGridRow*>(&part)) return row->GetGrid().RowCount;
    return 0;
}

CDSFreeGrid* FreeGridOfObject(CDSObject& object) {
    if (auto* grid = dynamic_cast<CDSFreeGrid*>(&object)) return grid;
    if (auto* column = dynamic_cast<CDSFreeGridColumn*>(&object)) return &column->GetGrid();
    if (auto* row = dynamic_cast<CDSFreeGridRow*>(&object)) return &row->GetGrid();
    if (auto* cell = dynamic_cast<CDSFreeGridCell*>(&object)) return &cell->GetGrid();
    return nullptr;
}

void MergeFreeGridCellsWithUndo(const std::vector<CDSObject*>& objects) {
    DSFreeGridCellRange r;
    if (!GetSelectedFreeGridCellRange(objects, r)) return;
    CDSFreeGrid& grid = static_cast<CDSFreeGridCell*>(objects.front())->GetGrid();
    CDSFreeGridCell& anchor = grid.CellAt(r.firstRow, r.firstColumn);
    if (anchor.IsLayoutLocked()) return;
    const int32_t columns = r.lastColumn - r.firstColumn + 1, rows = r.lastRow - r.firstRow + 1;
    anchor.AddPropertyMemento(kRefreshRestored, 2);
    if (anchor.ColSpan != columns || anchor.RowSpan != rows) {
        anchor.ColSpan = columns;
        anchor.RowSpan = rows;
        anchor.OnSpanChanged();
    }
    anchor.Select(false);
}

void SplitFreeGridCellsWithUndo(const std::vector<CDSObject*>& objects) {
    auto* cell = objects.empty() ? nullptr : dynamic_cast<CDSFreeGridCell*>(objects.front());
    if (!cell || cell->IsLayoutLocked()) return;
    CDSFreeGrid& grid = cell->GetGrid();
    const int32_t row = cell->GetRowIndex(), column = cell->GetColumnIndex();
    const int32_t lastRow = cell->GetLastRow(), lastColumn = cell->GetLastColumn();
    cell->AddPropertyMemento(kRefreshRestored, 2);
    if (cell->ColSpan != 1 || cell->RowSpan != 1) {
        cell->ColSpan = 1;
        cell->RowSpan = 1;
        cell->OnSpanChanged();
    }
    const int64_t area = (int64_t{lastRow} - row + 1) * (int64_t{lastColumn} - column + 1);
    if (area <= 1 || area > kMaxSplitSelection) return;
    SelectionBatch batch(cell->GetHost());
    for (int32_t r = row; r <= lastRow; ++r)
        for (int32_t c = column; c <= lastColumn; ++c) grid.CellAt(r, c).Select(true);
}

void InsertFreeGridColumnWithUndo(CDSObject& part, bool left) {
    int32_t index = 0;
    CDSFreeGrid* grid = FreeGridOfObject(part);
    if (auto* column = dynamic_cast<CDSFreeGridColumn*>(&part))
        index = column->GetIndex();
    else if (auto* cell = dynamic_cast<CDSFreeGridCell*>(&part))
        index = cell->GetColumnIndex();
    else
        return;
    if (grid->IsLayoutLocked()) return;
    const int32_t at = left ? index : index + 1;
    if (!grid->CanInsertColumn(at)) RefuseInvalidValue();
    RecordStep(DSStepKind::FreeGrid, *grid);
    grid->InsertColumn(at);
}

void InsertFreeGridRowWithUndo(CDSObject& part, bool above) {
    int32_t index = 0;
    CDSFreeGrid* grid = FreeGridOfObject(part);
    if (auto* row = dynamic_cast<CDSFreeGridRow*>(&part))
        index = row->GetIndex();
    else if (auto* cell = dynamic_cast<CDSFreeGridCell*>(&part))
        index = cell->GetRowIndex();
    else
        return;
    if (grid->IsLayoutLocked()) return;
    const int32_t at = above ? index : index + 1;
    if (!grid->CanInsertRow(at)) RefuseInvalidValue();
    RecordStep(DSStepKind::FreeGrid, *grid);
    grid->InsertRow(at);
}

void MoveFreeGridColumnWithUndo(CDSFreeGridColumn& column, int32_t index) {
    CDSFreeGrid& grid = column.GetGrid();
    const int32_t from = column.GetIndex();
    if (from < 1 || from > grid.ColumnCount || index < 1 || index > grid.ColumnCount)
        RefuseInvalidValue();
    if (from == index || column.IsLayoutLocked()) return;
    RecordStep(DSStepKind::FreeGrid, grid);
    grid.MoveColumn(from, index);
}

void MoveFreeGridRowWithUndo(CDSFreeGridRow& row, int32_t index) {
    CDSFreeGrid& grid = row.GetGrid();
    const int32_t from = row.GetIndex();
    if (from < 1 || from > grid.RowCount || index < 1 || index > grid.RowCount)
        RefuseInvalidValue();
    if (from == index || row.IsLayoutLocked()) return;
    RecordStep(DSStepKind::FreeGrid, grid);
    grid.MoveRow(from, index);
}

void MoveFreeGridColumnLeft(const std::vector<CDSObject*>& objects) {
    MoveColumnBy(objects, -1);
}
void MoveFreeGridColumnRight(const std::vector<CDSObject*>& objects) {
    MoveColumnBy(objects, 1);
}
void MoveFreeGridRowUp(const std::vector<CDSObject*>& objects) {
    MoveRowBy(objects, -1);
}
void MoveFreeGridRowDown(const std::vector<CDSObject*>& objects) {
    MoveRowBy(objects, 1);
}

void DeleteFreeGridColumn(const std::vector<CDSObject*>& objects) {
    DeletePartOfSelection<CDSFreeGridColumn>(objects, ColumnOfCell);
}

void DeleteFreeGridRow(const std::vector<CDSObject*>& objects) {
    DeletePartOfSelection<CDSFreeGridRow>(objects, RowOfCell);
}

void AverageFreeGridColumnWidthsWithUndo(const std::vector<CDSObject*>& objects) {
    const std::vector<CDSFreeGridColumn*> columns = PartsOf<CDSFreeGridColumn>(objects);
    if (columns.empty() || AnyLayoutLocked(columns)) return;
    int64_t sum = 0;
    for (const CDSFreeGridColumn* c : columns) sum += c->Width.device;
    const auto mean = static_cast<int32_t>(sum / static_cast<int64_t>(columns.size()));
    RunInUndoMacro(columns.front()->GetUndoManager(), true, [&] {
        for (CDSFreeGridColumn* c : columns) {
            c->AddPropertyMemento(kRefreshRestored, 1);
            c->SetWidth(mean);
        }
    });
}

void AverageFreeGridRowHeightsWithUndo(const std::vector<CDSObject*>& objects) {
    const std::vector<CDSFreeGridRow*> rows = PartsOf<CDSFreeGridRow>(objects);
    if (rows.empty() || AnyLayoutLocked(rows)) return;
    int64_t sum = 0;
    for (const CDSFreeGridRow* r : rows) sum += r->Height.device;
    const auto mean = static_cast<int32_t>(sum / static_cast<int64_t>(rows.size()));
    RunInUndoMacro(rows.front()->GetUndoManager(), true, [&] {
        for (CDSFreeGridRow* r : rows) {
            r->AddPropertyMemento(kRefreshRestored, 1);
            r->SetHeight(mean);
        }
    });
}

void FitSectionToFreeGridWithUndo(CDSFreeGrid& grid) {
    CDSSection& section = grid.GetCell().GetSection();
    if (section.IsLayoutLocked()) return;
    const int64_t bottom = int64_t{grid.Top.device} + grid.Height.device;
    if (bottom < 0 || bottom > section.GetHeightLimit()) RefuseInvalidValue();
    if (bottom == section.Height.device) return;
    RecordStep(DSStepKind::SectionHeight, section);
    section.SetHeight(static_cast<int32_t>(bottom));
    NotifyProperty(section);
}

void SetFreeGridColumnWidthWithUndo(CDSFreeGridColumn& column, int32_t width) {
    if (column.IsLayoutLocked()) return;
    const int32_t w = std::clamp(width, 0, UsableLayoutWidth(column.GetGrid().GetReport()));
    if (w == column.Width.device) return;
    RecordStep(DSStepKind::FreeGridColumnWidth, column);
    column.SetWidth(w);
    NotifyProperty(column);
}

void SetFreeGridRowHeightWithUndo(CDSFreeGridRow& row, int32_t height) {
    if (row.IsLayoutLocked()) return;
    const int32_t h = std::clamp(height, 0, std::max(0, row.GetHeightLimit()));
    if (h == row.Height.device) return;
    RecordStep(DSStepKind::FreeGridRowHeight, row);
    row.SetHeight(h);
    NotifyProperty(row);
}

}  // namespace vexil
