/*
 * Turns mouse input on the display grid into sorting, moving and resizing of columns, through
 * three state objects of which one is current. The normal state records a press on the title; once
 * the pointer leaves the drag tolerance it switches to the moving or resizing state and replays
 * the press there, and that state returns to normal when it refuses or finishes. Feedback lines
 * are removed by drawing them a second time, so a line must be erased before anything its position
 * depends on changes. Positions and widths are kept in 1/256 pixel, while mouse coordinates are
 * whole pixels.
 */
#include "viewer/display/gridstates.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/report.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/columns.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/report.h"
#include "engine/model/values/valuetexts.h"
#include "viewer/display/dispcontrols.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/reportbox.h"

namespace vexil {

CDispDetailGridStateBase::~CDispDetailGridStateBase() = default;

namespace {

// Rounds to the nearest pixel, halves away from zero: 640 units are 2.5 pixels and give 3.
int32_t PixelsOf(int32_t units) {
    return static_cast<int32_t>(std::lround(units / 256.0));
}

}  // namespace

// ---- The grid's side ------------------------------------------------------------------------------

void CDispDetailGrid::OnMouseDown(int32_t flags, int32_t x, int32_t y) {
    state_->OnMouseDown(flags, x, y);
}
void CDispDetailGrid::OnMouseUp(int32_t flags, int32_t x, int32_t y) {
    state_->OnMouseUp(flags, x, y);
}
void CDispDetailGrid::OnDoubleClick(int32_t flags, int32_t x, int32_t y) {
    state_->OnDoubleClick(flags, x, y);
}
void CDispDetailGrid::OnMouseMove(int32_t flags, int32_t x, int32_t y) {
    state_->OnMouseMove(flags, x, y);
}

// Limits the kind to the three existing states, so 5 selects state 2. It does not call Leave: a
// caller must first have removed any feedback line. The states stay owned by states_, so a state
// may switch from inside its own handler.
void CDispDetailGrid::SetState(int32_t kind) {
    kind = std::clamp(kind, 0, 2);
    stateKind_ = kind;
    state_ = states_[kind].get();
}

// Leave runs before the switch so that the abandoned state can erase its line. In state 0 nothing
// happens, and a recorded press is kept.
void CDispDetailGrid::ResetState() {
    if (stateKind_ == 0) return;
    state_->Leave();
    SetState(0);
}

// Uses the same hit codes and settings as the normal state's OnMouseMove, so the cursor promises
// only what a drag there would start. False means that no cursor was set.
bool CDispDetailGrid::SetCursorForPoint(int32_t x, int32_t y) {
    const VXDispHit hit = HitTest(x, y);
    const VXDisplaySettings& s = GetSettings();
    if ((hit.code == 0 || hit.code == 1) && s.ColumnMove) {
        GetHost().SetCursor(kDispCursorDragColumn);
        return true;
    }
    if ((hit.code == 2 || hit.code == 3) && s.ColumnResize) {
        GetHost().SetCursor(kDispCursorSizeWE);
        return true;
    }
    return false;
}

// The result points into sortColumns_ and is invalid once that list changes.
const VXDispSortColumn* CDispDetailGrid::FindSortEntry(const CDispColumn* column) const {
    for (const VXDispSortColumn& e : sortColumns_)
        if (e.column == column) return &e;
    return nullptr;
}

// With A and B both ascending, a plain toggle of B leaves only B, now descending; with add, A
// stays first and B turns descending in its place. A column not yet in the list starts in the
// default direction.
void CDispDetailGrid::ToggleSortColumn(CDispColumn* column, bool add) {
    const VXDisplaySettings& s = GetSettings();
    if (!s.Resortable || !IsSortableColumn(column)) return;
    VXDispSortColumn entry{column, s.ResortDefaultAsc, false};
    auto it = std::find_if(sortColumns_.begin(), sortColumns_.end(),
                           [&](const VXDispSortColumn& e) { return e.column == column; });
    if (!add) {
        // The old direction must be read before assign, which invalidates the iterator.
        if (it != sortColumns_.end()) entry.ascending = !it->ascending;
        sortColumns_.assign(1, entry);
    } else if (it == sortColumns_.end()) {
        sortColumns_.push_back(entry);
    } else {
        it->ascending = !it->ascending;
    }
    SortColumnsChanged();
}

// Builds a text such as "Name;City DESC" from the data fields of the sort columns and re-sorts the
// recordset by it. Each entry must have passed IsSortableColumn, because the first control of its
// content cell is used as a field box without a check. Returns false without a recordset or when
// sorting fails.
bool CDispDetailGrid::SortColumnsChanged() {
    std::u16string text;
    for (const VXDispSortColumn& e : sortColumns_) {
        if (!text.empty()) text += u';';
        text += e.column->contentCell->children.front()->GetControl().AsFieldBox()->DataField;
        if (!e.ascending) text += u" DESC";
    }
    CVXRecordset* rs = GetRecordset();
    if (!rs) return false;
    const std::u16string saved = rs->SortFields;
    bool sorted = false;
    try {
        rs->SortFields = text;
        if (CVXReport* report = GetReport()) report->FireBeforeSort(rs, text.c_str());
        // The fields are read back from the recordset instead of using the local text, so a change
        // made to them during the event takes effect.
        sorted = rs->Resort(rs->SortFields.c_str(), true, GetSettings().ResortCaseSensitive);
    } catch (const std::exception& e) {
        marvane::ShowTaskException(e, "CDispDetailGrid::SortColumnsChanged");
        sorted = false;
    } catch (...) {
        marvane::ShowUnknownTaskException("CDispDetailGrid::SortColumnsChanged");
        sorted = false;
    }
    // Both handlers above swallow the exception, so the recordset's own sort fields are restored
    // after a failure as well.
    rs->SortFields = saved;
    if (!sorted) return false;
    // Groups depend on the record order, so the grid is prepared again before the rows are
    // refreshed.
    if (grid_->Groups.GetCount() > 0) grid_->PrepareForDisplay();
    RefreshRows(false);
    return true;
}

// Writes column names, not the data fields SortColumnsChanged uses, because SetSortColumnsText
// looks the columns up by name.
std::u16string CDispDetailGrid::GetSortColumnsText() const {
    std::u16string text;
    for (const VXDispSortColumn& e : sortColumns_) {
        if (!text.empty()) text += u';';
        text += e.column->GetColumn().Name;
        if (!e.ascending) text += u" DESC";
    }
    return text;
}

// Replaces the whole sort list. Columns that are not sortable are skipped, and of a repeated
// column the first entry counts. The sort runs even if no entry is left, then with an empty text.
void CDispDetailGrid::SetSortColumnsText(const std::u16string& text) {
    const VXDisplaySettings& s = GetSettings();
    std::vector<VXSortItem> items;
    ParseSortFields(text.c_str(), s.ResortDefaultAsc, s.ResortCaseSensitive, items);
    sortColumns_.clear();
    for (const VXSortItem& item : items) {
        CDispColumn* column = FindColumnByName(item.fieldName);
        if (!IsSortableColumn(column) || FindSortEntry(column)) continue;
        sortColumns_.push_back({column, item.ascending, item.caseSensitive});
    }
    SortColumnsChanged();
}

namespace {

// Moving each cell to the end in display order reproduces that order: for engine order A, B, C and
// display order C, A, B the steps give A B C, then B C A, then C A B. Groups repeat this for their
// sub-cells.
void PostTitleLevel(CVXColumnTitle& title, CVXColumnTitleCells& collection,
                    const std::vector<std::unique_ptr<CDispColumnTitleCell>>& cells, double scale) {
    for (const auto& cell : cells) {
        CVXColumnTitleCell& engine = cell->GetCell();
        engine.SetVisible(cell->visible);
        title.MoveToEnd(&engine, collection);
        if (cell->IsGroup()) {
            if (CVXColumnTitleCells* subs = engine.GetSubTitles())
                PostTitleLevel(title, *subs, cell->subCells, scale);
        } else if (cell->column && cell->column->width != cell->column->templateWidth && scale > 0) {
            cell->column->GetColumn().Width = std::max(cell->column->width, 0) / scale;
        }
    }
}

}  // namespace

// The factor 256 is needed because display widths are in 1/256 pixel.
void CDispDetailGrid::PostColumnLayout() {
    PostTitleLevel(grid_->ColumnTitle, grid_->ColumnTitle.TitleCells, title_->cells,
                   ScaleX() * 256);
}

// ---- Normal state -------------------------------------------------------------------------------

void CDispDetailGridNormalState::OnMouseDown(int32_t, int32_t x, int32_t y) {
    const VXDispHit hit = grid_->HitTest(x, y);
    hitCode = hit.code;
    if (hit.code >= 0 && hit.code <= 3) {
        pressX = x;
        pressY = y;
        pressed = true;
        titleCell = static_cast<CDispColumnTitleCell*>(hit.object);
    } else if (hit.code >= 4 && hit.code <= 6) {
        grid_->SelectAtPoint(x, y);
    }
}

// With a drag width of 4 and a press at x 100, positions 98 to 101 still count as a click; 97 or
// 102 starts a drag.
void CDispDetailGridNormalState::OnMouseMove(int32_t flags, int32_t x, int32_t y) {
    if (!pressed) return;
    IvxDisplayHost& host = grid_->GetHost();
    const int32_t w = host.GetSystemMetric(kDispCxDrag), h = host.GetSystemMetric(kDispCyDrag);
    const int32_t left = pressX - w / 2, top = pressY - h / 2, bottom = pressY + h - h / 2;
    if (x >= left && x < left + w && y >= top && y < bottom) return;
    // Only the press flag is cleared. The hit code and cell remain, so if the grid is still in the
    // normal state at release, a press with code 0 sorts.
    pressed = false;
    const VXDisplaySettings& s = grid_->GetSettings();
    if ((hitCode == 0 || hitCode == 1) && s.ColumnMove) {
        grid_->SetState(1);
        // The original press point is passed on, not the current one, so the new state hits what
        // was pressed. It must be fetched after SetState and may switch back to state 0 itself.
        grid_->GetState()->OnMouseDown(flags, pressX, pressY);
    } else if ((hitCode == 2 || hitCode == 3) && s.ColumnResize) {
        grid_->SetState(2);
        grid_->GetState()->OnMouseDown(flags, pressX, pressY);
    }
}

// Only hit code 0 on a cell with a column sorts. Either of the flag bits 1 and 4 adds to the sort
// list instead of replacing it. The press is forgotten in every case.
void CDispDetailGridNormalState::OnMouseUp(int32_t flags, int32_t, int32_t) {
    if (hitCode == 0 && titleCell && titleCell->column)
        grid_->ToggleSortColumn(titleCell->column, (flags & (1 | 4)) != 0);
    Leave();
}

void CDispDetailGridNormalState::OnDoubleClick(int32_t, int32_t x, int32_t y) {
    const VXDispHit hit = grid_->HitTest(x, y);
    if (hit.code == 2)
        grid_->AutoFitColumn(static_cast<CDispColumnTitleCell*>(hit.object)->column);
}

void CDispDetailGridNormalState::Leave() {
    pressed = false;
    // 9 is none of the codes handled here, so a release without a new press does nothing.
    hitCode = 9;
    titleCell = nullptr;
}

// ---- Dragging a column ------------------------------------------------------------------------

std::vector<CDispColumnTitleCell*> CDispDetailGridDragingColumnState::Siblings() const {
    std::vector<CDispColumnTitleCell*> out;
    if (!dragged) return out;
    // A cell moves only among the cells of its own parent, or among the top-level cells if it has
    // none.
    const auto& list = dragged->parentCell ? dragged->parentCell->subCells : grid_->GetTitle().cells;
    for (const auto& c : list) out.push_back(c.get());
    return out;
}

// Decides by the cell's first shown column. With two fixed columns, a group over columns 1 to 3 is
// on the fixed side but straddles the border, as column 3 lies beyond it.
bool CDispDetailGridDragingColumnState::IsFixedSide(CDispColumnTitleCell* cell,
                                                    bool& straddles) const {
    const int32_t fixed = grid_->GetFixedCount();
    const int32_t first = grid_->ColumnIndex(cell->FirstShownColumn());
    const int32_t last = grid_->ColumnIndex(cell->LastShownColumn());
    straddles = (first < fixed) != (last < fixed);
    return first < fixed;
}

// Places the line at the visible left or right edge of the target, down to the end of the rows, or
// of the title cell when there are no rows.
VXFeedbackLine CDispDetailGridDragingColumnState::MarkerLine() const {
    VXFeedbackLine line;
    if (!target) return line;
    const int32_t x = insertBefore ? target->left + target->hiddenLeft
                                   : target->left + target->width - target->hiddenRight;
    RECT rows = grid_->GetRowsRect();
    const int32_t bottom = IsRectEmpty(rows) ? target->top + target->height : rows.bottom;
    line.x1 = line.x2 = PixelsOf(x);
    line.y1 = PixelsOf(target->top);
    line.y2 = PixelsOf(bottom);
    line.penWidth = 4;
    line.penColor = 0;
    return line;
}

// Must not be called while the marker is shown, since a second drawing would remove it.
void CDispDetailGridDragingColumnState::DrawMarker() {
    grid_->GetHost().DrawFeedbackLine(MarkerLine());
    markerShown = true;
}

// Has to run before target, insertBefore or the scroll position changes; otherwise the line is
// computed elsewhere and the old one stays.
void CDispDetailGridDragingColumnState::EraseMarker() {
    if (!markerShown) return;
    grid_->GetHost().DrawFeedbackLine(MarkerLine());
    markerShown = false;
}

// The marker goes first because its position is computed from target.
void CDispDetailGridDragingColumnState::Leave() {
    EraseMarker();
    dragged = target = nullptr;
}

// Goes back to the normal state for a cell without shown columns, in the fixed part or across its
// border. The target starts as the dragged cell itself, so a release without movement reorders
// nothing.
void CDispDetailGridDragingColumnState::OnMouseDown(int32_t, int32_t x, int32_t y) {
    const VXDispHit hit = grid_->HitTest(x, y);
    dragged = hit.code >= 0 && hit.code <= 3 ? static_cast<CDispColumnTitleCell*>(hit.object) : nullptr;
    bool straddles = false;
    if (!dragged || !dragged->FirstShownColumn()) {
        dragged = nullptr;
        grid_->SetState(0);
        return;
    }
    const bool fixed = IsFixedSide(dragged, straddles);
    if ((grid_->GetFixedCount() > 0 && fixed) || straddles) {
        dragged = nullptr;
        grid_->SetState(0);
        return;
    }
    target = dragged;
    insertBefore = true;
    fixedSide = fixed;
    DrawMarker();
}

void CDispDetailGridDragingColumnState::OnMouseMove(int32_t, int32_t px, int32_t) {
    if (!dragged || !target) return;
    const int32_t x = px * 256;
    const RECT inner = grid_->GetInnerRect();
    const std::vector<CDispColumnTitleCell*> siblings = Siblings();
    CDispColumnTitleCell* accepted = nullptr;
    const int32_t targetLeft = target->left + target->hiddenLeft;
    const int32_t targetRight = target->left + target->width - target->hiddenRight;
    for (CDispColumnTitleCell* c : siblings) {
        if (!c->onScreen) continue;
        const int32_t l = c->left + c->hiddenLeft, r = c->left + c->width - c->hiddenRight;
        if (x < l || x >= r) continue;
        bool straddles = false;
        if (IsFixedSide(c, straddles) != fixedSide || straddles) break;
        const bool leftInView = c->hiddenLeft == 0;
        const bool rightInView = c->hiddenRight == 0 && c->left + c->width < inner.right;
        // To the right of the target a cell is accepted only if its right edge is in view, to the
        // left only if its left edge is. A cell cut off on that side leads to the scrolling below
        // instead.
        if ((x > targetRight || leftInView) && (x < targetLeft || rightInView)) accepted = c;
        break;
    }
    if (accepted) {
        if (accepted != target) {
            EraseMarker();
            target = accepted;
            // Cells right of the dragged one receive it behind them, others in front. If it spans
            // 2560 to 5120, a target starting at 5120 gives after and one starting at 0 gives
            // before.
            insertBefore = accepted->left < dragged->left + dragged->width;
            DrawMarker();
        }
        return;
    }
    if (x < targetLeft) {
        // Inside a group, scrolling left goes on only while part of the parent is hidden on that
        // side.
        const bool scroll = dragged->parentCell ? dragged->parentCell->hiddenLeft > 0
                                                : grid_->GetHorzPos() > 0;
        if (!scroll) return;
        // Scrolling moves the target, so the marker is erased at the old position and drawn at the
        // new one. The pause holds back repeated steps.
        EraseMarker();
        grid_->HScrollByColumns(-1);
        DrawMarker();
        grid_->GetHost().Pause(500);
    } else if (x >= targetRight) {
        const CDispColumnTitleCell* lastSibling = siblings.empty() ? nullptr : siblings.back();
        const bool lastInView = lastSibling && lastSibling->onScreen && lastSibling->hiddenRight == 0 &&
                                lastSibling->left + lastSibling->width <= inner.right;
        if (lastInView) return;
        EraseMarker();
        grid_->HScrollByColumns(1);
        DrawMarker();
        grid_->GetHost().Pause(500);
    }
}

// Dragging A onto C in A, B, C, D removes A, finds C in the shortened list, steps past it and
// gives B, C, A, D. The target is looked up after the erase because the erase invalidates
// iterators.
void CDispDetailGridDragingColumnState::OnMouseUp(int32_t, int32_t, int32_t) {
    EraseMarker();
    if (dragged && target && target != dragged) {
        auto& list = dragged->parentCell ? dragged->parentCell->subCells : grid_->title_->cells;
        auto from = std::find_if(list.begin(), list.end(),
                                 [&](const auto& c) { return c.get() == dragged; });
        if (from != list.end()) {
            std::unique_ptr<CDispColumnTitleCell> moving = std::move(*from);
            list.erase(from);
            auto at = std::find_if(list.begin(), list.end(),
                                   [&](const auto& c) { return c.get() == target; });
            if (at != list.end() && !insertBefore) ++at;
            list.insert(at, std::move(moving));
            grid_->RelayoutColumns();
        }
    }
    dragged = target = nullptr;
    grid_->SetState(0);
}

// ---- Resizing a column ------------------------------------------------------------------------

void CDispDetailGridResizingColumnState::DrawLine(int32_t x) {
    const RECT inner = grid_->GetInnerRect();
    if (x <= 0 || x * 256 < inner.left || x * 256 >= inner.right) return;
    RECT rows = grid_->GetRowsRect();
    const int32_t bottom = IsRectEmpty(rows) ? inner.top + grid_->GetTitleHeight() : rows.bottom;
    VXFeedbackLine line;
    line.x1 = line.x2 = x;
    line.y1 = PixelsOf(inner.top);
    line.y2 = PixelsOf(bottom);
    line.penWidth = 1;
    grid_->GetHost().DrawFeedbackLine(line);
}

// An unchanged position must return early, or the line would be drawn twice and vanish. A negative
// lineX means that there is nothing to erase.
void CDispDetailGridResizingColumnState::MoveLine(int32_t x) {
    if (x == lineX) return;
    if (lineX >= 0) DrawLine(lineX);
    lineX = x;
    DrawLine(x);
}

void CDispDetailGridResizingColumnState::OnMouseDown(int32_t, int32_t x, int32_t) {
    column = nullptr;
    const auto& inView = grid_->GetColumnsInView();
    // Accepts a right edge within 512 units, two pixels, of the pointer: an edge at 25600 is
    // caught from x 98 to 102. Going backwards, the later column wins when several edges are in
    // reach.
    for (auto it = inView.rbegin(); it != inView.rend(); ++it) {
        const int32_t right = (*it)->left + (*it)->width;
        if (std::abs(right - x * 256) <= 512) {
            column = *it;
            break;
        }
    }
    if (!column) {
        grid_->SetState(0);
        return;
    }
    lineX = -1;
    MoveLine(x);
}

void CDispDetailGridResizingColumnState::OnMouseMove(int32_t, int32_t x, int32_t) {
    if (column) MoveLine(x);
}

void CDispDetailGridResizingColumnState::Leave() {
    if (lineX >= 0) DrawLine(lineX);
    lineX = -1;
    column = nullptr;
}

void CDispDetailGridResizingColumnState::OnMouseUp(int32_t, int32_t, int32_t) {
    // Both values are copied because Leave clears them.
    CDispColumn* resized = column;
    const int32_t x = lineX;
    Leave();
    grid_->SetState(0);
    if (!resized || x < 0) return;
    const RECT inner = grid_->GetInnerRect();
    // The inner max keeps the clamp's bounds in order when the column starts beyond the view. With
    // left at 5120, releasing at x 50 gives a right edge of 12800 and a width of 7680, or 30
    // pixels; releasing left of the column gives 0.
    const int32_t right = std::clamp(x * 256, resized->left, std::max(resized->left, inner.right - 1));
    grid_->SetColumnWidth(resized, right - resized->left);
}

}  // namespace vexil
