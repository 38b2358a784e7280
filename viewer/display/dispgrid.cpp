/*
 * Builds the display side of a detail grid from its engine model, then measures and places its
 * columns, titles, group bands and rows. Build creates title cells, which own their columns, and
 * collects the shown ones into columns_, a list of plain pointers in show order. A new rectangle
 * then drives the page helper, the scroll bars, LayoutColumns and LayoutRows in that order, since
 * each reads what the one before settled. Row heights are measured on demand and cached per row in
 * rowStatus_, so changes to data or widths must drop that cache before rows are laid out again.
 */
#include "viewer/display/dispgrid.h"

#include <algorithm>
#include <climits>

#include "core/strings.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/grid/rowlayout.h"
#include "engine/model/grid/rowstatus.h"
#include "engine/model/report/report.h"
#include "engine/model/values/valuetexts.h"
#include "include/vexil/enums.h"
#include "viewer/display/dispcontrols.h"
#include "viewer/display/displayhost.h"
#include "viewer/display/dispreport.h"
#include "viewer/display/gridstates.h"
#include "viewer/display/pagehelper.h"
#include "viewer/display/reportbox.h"

namespace vexil {

namespace {

// A cell without its own border keeps the given rectangle, which already leaves out the grid
// lines. A cell with one is inset by its border sides and gets the line widths back on the right
// and bottom, so its border takes the place of the lines. With r.right 1000, a right side of 40
// and a column line of 20, the content ends at 980.
RECT ArrangedRect(const CVXCellBase& cell, const RECT& r, int32_t colLine, int32_t rowLine) {
    if (!cell.BorderCustom || !cell.GetBorder()) return r;
    const CVXBorder& b = *cell.GetBorder();
    return RECT{r.left + DispBorderSide(b, CVXBorder::kSideLeft, false),
                r.top + DispBorderSide(b, CVXBorder::kSideTop, false),
                r.right - DispBorderSide(b, CVXBorder::kSideRight, true) + colLine,
                r.bottom - DispBorderSide(b, CVXBorder::kSideBottom, true) + rowLine};
}

// Gives the smallest multiple of n that is not below h: for h 10 and n 4, v is 13 and 13 - 1 gives
// 12. With n of 1 or less h comes back unchanged, which also avoids a division by zero.
int32_t RoundUpToMultiple(int32_t h, int32_t n) {
    if (n <= 1) return h;
    const int32_t v = h + n - 1;
    return v - v % n;
}

// Only ASCII letters are folded; other characters must match exactly.
bool NameIs(const std::u16string& a, const std::u16string& b) {
    return marvane::EqualAsciiNoCase(a, b);
}

}  // namespace

// ---- Cells, columns, sections -------------------------------------------------------------------

CDispColumn::CDispColumn(CDispObject* parent, CVXColumn* column) : CDispObject(parent, column) {
    // Both widths start equal. Only width changes later, and the difference between the two is
    // handed to the cell layouts as the amount by which the controls have to adapt.
    width = templateWidth = ToDispX(column->Width);
}

CDispColumn::~CDispColumn() = default;

CVXColumn& CDispColumn::GetColumn() const {
    return *static_cast<CVXColumn*>(engine_);
}

// The parent column must already have its engine object, and the grow and shrink flags are copied
// here once. Build may clear canShrink afterwards, so the display flag and the engine's setting
// can differ.
CDispColumnContentCell::CDispColumnContentCell(CDispColumn* column_, CVXColumnContentCell* cell)
    : CDispCellBase(column_, cell, kDispContentCell), column(column_) {
    font = &cell->Font;
    freeLayout = cell->GetFreeCell();
    canGrow = cell->GetCanGrow();
    canShrink = cell->GetCanShrink();
    CreateChildren(cell->Controls);
}

CVXColumnContentCell& CDispColumnContentCell::GetCell() const {
    return *static_cast<CVXColumnContentCell*>(engine_);
}

CDispDetailGrid& CDispColumnContentCell::GetGrid() const {
    return *GetDisplayReport()->GetGrid();
}

// dx and dy are how much wider and taller the cell is than its template, not an offset of the
// rectangle.
void CDispColumnContentCell::Arrange(const RECT& r, int32_t dx, int32_t dy) {
    CDispDetailGrid& grid = GetGrid();
    Layout(ArrangedRect(GetCell(), r, grid.GetColLineWidth(), grid.GetRowLineWidth()), dx, dy);
}

// The measuring twin of Arrange: it uses the same border handling, so that the returned growth
// fits the rectangle Arrange will later use.
int32_t CDispColumnContentCell::ArrangeGrow(const RECT& r, int32_t dx) {
    CDispDetailGrid& grid = GetGrid();
    return LayoutGrow(ArrangedRect(GetCell(), r, grid.GetColLineWidth(), grid.GetRowLineWidth()),
                      dx);
}

// The store counts records from 0 and the result counts from 1, which leaves 0 free to mean that
// there is no recordset or store.
int32_t CDispColumnContentCell::GetRowNo() {
    CVXRecordset* rs = GetGrid().GetRecordset();
    return rs && rs->GetStore() ? rs->GetStore()->GetRecordNo() + 1 : 0;
}

// One content cell serves all the rows of its column, so before it is used for a row it has to be
// moved there. Nothing happens when the row is not laid out or has no height.
void CDispColumnContentCell::PlaceInRow(int32_t row) {
    CDispDetailGrid& grid = GetGrid();
    const int32_t i = grid.FindVisibleRow(row);
    if (i < 0) return;
    const VXDispRow& r = grid.GetVisibleRows()[static_cast<size_t>(i)];
    // The engine grid must stand on this row before the layout below, so that the controls work
    // with this row's record.
    grid.GetEngineGrid().MoveToRow(row);
    const int32_t rowLine = grid.GetRowLineWidth(), colLine = grid.GetColLineWidth();
    const int32_t h = r.height - rowLine + (GetCell().BorderCustom ? colLine : 0);
    // The last shown column has no line to its right, so its cell takes the full width. A cell
    // with its own border still gives up the line here, because ArrangedRect adds it back.
    const bool last = !grid.GetColumns().empty() && grid.GetColumns().back() == column;
    const int32_t right = column->left + column->width -
                          (last && !GetCell().BorderCustom ? 0 : colLine);
    // The last argument is the height gained over the template. Without a custom border h is the
    // row height less the line, so a row of 1200 over a template of 1000 gives 200.
    Arrange(RECT{column->left, r.top, right, r.top + h}, column->width - column->templateWidth,
            rowLine + h - grid.GetContent().height);
}

CDispColumnTitleCell::CDispColumnTitleCell(CDispObject* parent, CVXColumnTitleCell* cell,
                                           CDispColumnTitleCell* parentCell_)
    : CDispCellBase(parent, cell, kDispTitleCell), parentCell(parentCell_) {
    font = &cell->Font;
    freeLayout = cell->GetFreeCell();
    canGrow = cell->GetCanGrow();
    canShrink = cell->GetCanShrink();
    visible = cell->GetVisible();
    CreateChildren(cell->Controls);
}

CDispColumnTitleCell::~CDispColumnTitleCell() = default;

CVXColumnTitleCell& CDispColumnTitleCell::GetCell() const {
    return *static_cast<CVXColumnTitleCell*>(engine_);
}

// Searches depth first from the left. A hidden cell hides everything below it, so its columns are
// passed over even when they are marked visible themselves.
CDispColumn* CDispColumnTitleCell::FirstShownColumn() const {
    if (column) return visible ? column : nullptr;
    if (!visible) return nullptr;
    for (auto& sub : subCells)
        if (CDispColumn* c = sub->FirstShownColumn()) return c;
    return nullptr;
}

// The mirror of FirstShownColumn, searching from the right. LayoutTitleCell uses it to tell
// whether a group title ends at the grid's right edge.
CDispColumn* CDispColumnTitleCell::LastShownColumn() const {
    if (column) return visible ? column : nullptr;
    if (!visible) return nullptr;
    for (auto it = subCells.rbegin(); it != subCells.rend(); ++it)
        if (CDispColumn* c = (*it)->LastShownColumn()) return c;
    return nullptr;
}

void CDispColumnTitleCell::Arrange(const RECT& r, int32_t dx, int32_t dy) {
    CDispDetailGrid& grid = *GetDisplayReport()->GetGrid();
    Layout(ArrangedRect(GetCell(), r, grid.GetColLineWidth(), grid.GetRowLineWidth()), dx, dy);
}

int32_t CDispColumnTitleCell::ArrangeGrow(const RECT& r, int32_t dx) {
    CDispDetailGrid& grid = *GetDisplayReport()->GetGrid();
    return LayoutGrow(ArrangedRect(GetCell(), r, grid.GetColLineWidth(), grid.GetRowLineWidth()),
                      dx);
}

CDispColumnTitle::~CDispColumnTitle() = default;

CVXSection& CDispColumnContent::GetSection() const {
    return *static_cast<CVXSection*>(engine_);
}

CVXSection& CDispColumnTitle::GetSection() const {
    return *static_cast<CVXSection*>(engine_);
}

// The height is taken from the section once, here. MeasureRow starts from this stored height for
// each row and adds the growth to it.
CDispGroupSection::CDispGroupSection(CDispGroup* group, CVXGroupSection* section)
    : CDispCellRoot(group, section, kDispGroupSection) {
    canGrow = section->CanGrow;
    canShrink = section->CanShrink;
    font = &section->Font;
    height = ToDispY(section->Height);
    CreateChildren(section->Controls);
}

CVXGroupSection& CDispGroupSection::GetSection() const {
    return *static_cast<CVXGroupSection*>(engine_);
}

// The cast relies on the constructor, which accepts only a CDispGroup as parent.
CDispGroup& CDispGroupSection::GetGroup() const {
    return *static_cast<CDispGroup*>(parent_);
}

CDispDetailGrid& CDispGroupSection::GetGrid() const {
    return *static_cast<CDispDetailGrid*>(GetGroup().GetParent());
}

int32_t CDispGroupSection::GetRowNo() {
    CVXRecordset* rs = GetGroup().GetGroup().GetRecordset();
    return rs && rs->GetStore() ? rs->GetStore()->GetRecordNo() + 1 : 0;
}

// Only top and bottom are set here. Left and right stay as LayoutGroupBands or
// ResetColumnPositions left them, so the columns must have been laid out first.
void CDispGroupSection::PlaceInRow(int32_t row) {
    CDispDetailGrid& grid = GetGrid();
    const int32_t i = grid.FindVisibleRow(row);
    if (i < 0) return;
    const VXDispRow& r = grid.GetVisibleRows()[static_cast<size_t>(i)];
    grid.GetEngineGrid().MoveToRow(row);
    const int32_t rowLine = grid.GetRowLineWidth();
    const int32_t h = r.height - rowLine;
    rect.top = r.top;
    rect.bottom = r.top + h;
    // A row no taller than its line leaves no room for controls, so they are not laid out. The
    // last argument again comes to the row height less the band's own height.
    if (h > 0) Layout(rect, 0, rowLine + h - height);
}

// Finds the block holding a row by binary search, which needs blocks sorted by firstRow and not
// overlapping; BuildOccupyBlocks does the sorting. With blocks 0 to 4 and 6 to 9, row 5 steps back
// to the first block, fails the lastRow test and gives -1.
int32_t CDispOccupyColumnGroupHeader::FindBlock(int32_t row) const {
    auto it = std::upper_bound(blocks.begin(), blocks.end(), row,
                               [](int32_t r, const Block& b) { return r < b.firstRow; });
    if (it == blocks.begin()) return -1;
    --it;
    return row <= it->lastRow ? static_cast<int32_t>(it - blocks.begin()) : -1;
}

CDispGroup::CDispGroup(CDispDetailGrid* grid, CVXGroup* group, int32_t index_)
    : CDispObject(grid, group), index(index_) {}

CDispGroup::~CDispGroup() = default;

CVXGroup& CDispGroup::GetGroup() const {
    return *static_cast<CVXGroup*>(engine_);
}

// ---- The grid: construction and access --------------------------------------------------------

CDispDetailGrid::CDispDetailGrid(CDispReport* root, CVXDetailGrid* grid)
    : CDispObject(root, grid), grid_(grid) {
    // The three states are created once and live as long as the grid; state_ only points at the
    // current one and owns nothing.
    ReadWheelSetting();
    states_[0] = std::make_unique<CDispDetailGridNormalState>(this);
    states_[1] = std::make_unique<CDispDetailGridDragingColumnState>(this);
    states_[2] = std::make_unique<CDispDetailGridResizingColumnState>(this);
    state_ = states_[0].get();
    rowStatus_ = std::make_unique<CvxDetailRowStatusList>(&grid->GetRowLayout());
}

CDispDetailGrid::~CDispDetailGrid() {
    // The host is told first, while the grid is still whole. Groups go before the title because
    // occupying headers hold plain pointers to columns, and the title's cells own those columns.
    if (registered_ && context_ && context_->GetHost()) context_->GetHost()->UnregisterGrid(this);
    groups_.clear();
    title_.reset();
    content_.reset();
}

void CDispDetailGrid::ReadWheelSetting() {
    if (context_ && context_->GetHost()) wheelScrollLines = context_->GetHost()->GetWheelScrollLines();
}

CVXDetailGrid& CDispDetailGrid::GetEngineGrid() const {
    return *grid_;
}

CVXRecordset* CDispDetailGrid::GetRecordset() const {
    return grid_->GetRecordset();
}

// Needs a context with a host; callers that may run without one test for it before they call.
IvxDisplayHost& CDispDetailGrid::GetHost() const {
    return *context_->GetHost();
}

VXDisplaySettings& CDispDetailGrid::GetSettings() const {
    return context_->GetSettings();
}

bool CDispDetailGrid::IsOwnReport() const {
    return context_ && context_->IsOwnReport();
}

// Counts every entry of the row layout, group headers and footers included, and not just the
// detail records.
int32_t CDispDetailGrid::GetRowEntryCount() const {
    return static_cast<int32_t>(grid_->GetRowLayout().GetRows().size());
}

int32_t CDispDetailGrid::GetRowKind(int32_t row) const {
    const auto& rows = grid_->GetRowLayout().GetRows();
    return row >= 0 && row < static_cast<int32_t>(rows.size()) ? rows[static_cast<size_t>(row)].kind
                                                                 : 0;
}

// Gives -1 for a row outside the layout, so callers can pass the result of a failed search without
// a check of their own.
int32_t CDispDetailGrid::GetRowRecord(int32_t row) const {
    const auto& rows = grid_->GetRowLayout().GetRows();
    return row >= 0 && row < static_cast<int32_t>(rows.size())
               ? rows[static_cast<size_t>(row)].number
               : -1;
}

int32_t CDispDetailGrid::GetRowGroup(int32_t row) const {
    const auto& rows = grid_->GetRowLayout().GetRows();
    return row >= 0 && row < static_cast<int32_t>(rows.size()) ? rows[static_cast<size_t>(row)].group
                                                                 : -1;
}

IvxDispScrollBar* CDispDetailGrid::GetScrollBar(bool vertical) const {
    return vertical ? vBar_.get() : hBar_.get();
}

// A line that is switched off has no width, so the layout code can subtract the result without
// asking whether lines are shown. The factor of 256 is the one that also turns the host's scroll
// bar sizes into display units.
int32_t CDispDetailGrid::GetColLineWidth() const {
    return grid_->ShowColLine ? DispRound(grid_->ColLinePen.Width * 256) : 0;
}

int32_t CDispDetailGrid::GetRowLineWidth() const {
    return grid_->ShowRowLine ? DispRound(grid_->RowLinePen.Width * 256) : 0;
}

int32_t CDispDetailGrid::BorderLeft() const {
    return DispBorderSide(grid_->Border, CVXBorder::kSideLeft, false);
}
int32_t CDispDetailGrid::BorderTop() const {
    return DispBorderSide(grid_->Border, CVXBorder::kSideTop, false);
}
int32_t CDispDetailGrid::BorderRight() const {
    return DispBorderSide(grid_->Border, CVXBorder::kSideRight, true);
}
int32_t CDispDetailGrid::BorderBottom() const {
    return DispBorderSide(grid_->Border, CVXBorder::kSideBottom, true);
}

// When there are no rows to show, LayoutRows leaves one entry for row 0 with no height, so a
// result of 0 does not prove that a row is on screen. FindVisibleRow does make that distinction.
int32_t CDispDetailGrid::FirstVisibleRow() const {
    return visibleRows_.empty() ? -1 : visibleRows_.front().row;
}

int32_t CDispDetailGrid::LastVisibleRow() const {
    return visibleRows_.empty() ? -1 : visibleRows_.back().row;
}

// Returns an index into visibleRows_, not a row number. The binary search works because FillRows
// adds rows in rising order, and the height test rejects the empty entry that LayoutRows leaves
// when there is nothing to show.
int32_t CDispDetailGrid::FindVisibleRow(int32_t row) const {
    auto it = std::lower_bound(visibleRows_.begin(), visibleRows_.end(), row,
                               [](const VXDispRow& r, int32_t v) { return r.row < v; });
    if (it == visibleRows_.end() || it->row != row || it->height <= 0) return -1;
    return static_cast<int32_t>(it - visibleRows_.begin());
}

// The search includes the given row. Since it asks for heights, it can measure rows that were
// never laid out, and so move the engine grid's current row. The row count comes back when no
// shown row follows.
int32_t CDispDetailGrid::NextShownRow(int32_t row) {
    const int32_t count = GetRowEntryCount();
    for (int32_t r = std::max(row, 0); r < count; ++r)
        if (GetRowHeight(r) > 0) return r;
    return count;
}

// Also includes the given row, and a row past the end is pulled back to the last one. Gives -1
// when no shown row is found.
int32_t CDispDetailGrid::PrevShownRow(int32_t row) {
    for (int32_t r = std::min(row, GetRowEntryCount() - 1); r >= 0; --r)
        if (GetRowHeight(r) > 0) return r;
    return -1;
}

// Added up in 64 bits and capped, so that very wide columns cannot wrap round to a negative sum.
int32_t CDispDetailGrid::SumColumnWidths() const {
    int64_t sum = 0;
    for (const CDispColumn* c : columns_) sum += c->width;
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

// ---- Building -----------------------------------------------------------------------------------

void CDispDetailGrid::CreatePageHelper() {
    // Zero rows per page, or a grid that is not in the own report, means one page; a positive
    // number gives fixed pages and a negative one pages chosen automatically. The new helper still
    // needs Prepare before its page numbers are used, which is left to the callers.
    const int32_t n = GetSettings().RowsPerPage;
    if (n == 0 || !IsOwnReport())
        pageHelper_ = std::make_unique<CSinglePageHelper>(this);
    else if (n > 0)
        pageHelper_ = std::make_unique<CFixRowsPageHelper>(this, n);
    else
        pageHelper_ = std::make_unique<CAutoRowsPageHelper>(this);
    currentPage_ = 0;
}

void CDispDetailGrid::ResetRowStatus() {
    // Drops the cached heights, so GetRowHeight measures each row again when it is next asked for.
    rowStatus_->Reset();
    rowStatus_->Rebuild();
}

std::unique_ptr<CDispColumnTitleCell> CDispDetailGrid::BuildTitleCell(
    CVXColumnTitleCell* cell, CDispColumnTitleCell* parentCell) {
    // Works recursively through the engine's title tree. A group cell gets sub cells, a leaf gets
    // a column together with its content cell, and a cell that is neither gives null and is left
    // out. Both title_ and content_ must exist already, because their grow flags are raised on the
    // way.
    if (!cell) return nullptr;
    if (!cell->GetGroupTitle() && !cell->GetColumn()) return nullptr;
    auto d = std::make_unique<CDispColumnTitleCell>(title_.get(), cell, parentCell);
    if (d->canGrow || d->canShrink) title_->grow = true;
    if (cell->GetGroupTitle()) {
        // -1 marks a group title without a height of its own; LayoutTitleCell then gives it the
        // common level height.
        d->explicitHeight = cell->Height > 0 ? ToDispY(cell->Height) : -1;
        if (CVXColumnTitleCells* subs = cell->GetSubTitles())
            for (int32_t i = 1; i <= subs->GetCount(); ++i)
                if (auto sub = BuildTitleCell(subs->Item(i), d.get())) d->subCells.push_back(std::move(sub));
        return d;
    }
    CVXColumn* column = cell->GetColumn();
    // The title cell owns the column, and the other lists hold plain pointers. Hiding a column or
    // changing the order therefore never destroys it.
    d->ownedColumn = std::make_unique<CDispColumn>(this, column);
    d->column = d->ownedColumn.get();
    d->column->titleCell = d.get();
    d->column->contentCell =
        std::make_unique<CDispColumnContentCell>(d->column, column->GetContentCell());
    CDispColumnContentCell& content = *d->column->contentCell;
    // One cell that can change its height is enough to make MeasureDetailRow look at the cells of
    // each row; otherwise all detail rows share the template height.
    if (content.canGrow || content.canShrink || content.hasSizingChild) content_->grow = true;
    return d;
}

// Works from the bottom up: a group is erased once its own sub cells are gone, so a chain of
// nested empty groups disappears completely. The result tells the caller whether any cell is left
// at this level. Hidden cells count as present, since they may be shown later.
bool CDispDetailGrid::PruneTitleCells(std::vector<std::unique_ptr<CDispColumnTitleCell>>& cells) {
    bool anyLeaf = false;
    for (auto it = cells.begin(); it != cells.end();) {
        CDispColumnTitleCell& c = **it;
        if (c.IsGroup() && !PruneTitleCells(c.subCells)) {
            it = cells.erase(it);
            continue;
        }
        anyLeaf = true;
        ++it;
    }
    return anyLeaf;
}

namespace {

// Counts the levels of the tree, hidden cells included: 0 for an empty list, 1 for plain columns
// and 2 for a group that holds columns.
int32_t TitleDepth(const std::vector<std::unique_ptr<CDispColumnTitleCell>>& cells) {
    int32_t depth = 0;
    for (auto& c : cells) depth = std::max(depth, 1 + TitleDepth(c->subCells));
    return depth;
}

// Needed for columns below a hidden group: they are missing from columns_, so LayoutColumns would
// never reset their flag.
void ClearInView(CDispColumnTitleCell& cell) {
    if (cell.column) cell.column->inView = false;
    for (auto& sub : cell.subCells) ClearInView(*sub);
}

}  // namespace

void CDispDetailGrid::CollectShowOrder(
    const std::vector<std::unique_ptr<CDispColumnTitleCell>>& cells) {
    // Walks the tree from left to right, which makes the order of the title cells the show order
    // of the columns.
    for (auto& c : cells) {
        if (c->column) {
            if (c->visible) {
                columns_.push_back(c->column);
            } else {
                c->column->inView = false;
            }
        } else if (c->visible) {
            CollectShowOrder(c->subCells);
        } else {
            ClearInView(*c);
        }
    }
}

// Must run again after visibility or order has changed, before the columns are laid out. The fixed
// count is clamped afresh because it must not exceed the number of shown columns.
void CDispDetailGrid::CollectShowOrder() {
    columns_.clear();
    CollectShowOrder(title_->cells);
    fixedCount_ = std::clamp(grid_->FixCols, 0, static_cast<int32_t>(columns_.size()));
}

void CDispDetailGrid::BuildGroups() {
    // The columns point at headers that the next line destroys, so the pointers are cleared first.
    for (CDispColumn* c : columns_) c->occupyHeader = nullptr;
    groups_.clear();
    occupyGroups_.clear();
    innermost_ = nullptr;
    for (int32_t i = 0; i < grid_->Groups.GetCount(); ++i) {
        CVXGroup* g = grid_->Groups.GetAt(i);
        if (!g || g->PageGroup) {
            // The empty place keeps positions in groups_ equal to the engine's group indexes,
            // which the row entries and column spans refer to. Any loop over groups_ therefore has
            // to test for null.
            groups_.push_back(nullptr);
            continue;
        }
        auto group = std::make_unique<CDispGroup>(this, g, i);
        if (g->Header.OccupyColumn && g->Header.Visible) {
            auto header = std::make_unique<CDispOccupyColumnGroupHeader>(group.get(), &g->Header);
            header->vAlign = g->Header.VAlign;
            header->includeFooter = g->Header.IncludeFooter;
            header->sameAsColumn = g->Header.SameAsColumn;
            // Such a header starts from the detail row's height instead of its own; FillRows may
            // ask for more after measuring the occupied columns.
            if (header->sameAsColumn) header->height = content_->height;
            std::vector<std::u16string> names;
            // Names are separated by semicolons, and a name that matches no column is ignored.
            // Title cells and columns_ must be complete by now, since FindColumnByName searches
            // both.
            marvane::SplitText(g->Header.OccupiedColumns.c_str(), u';', names);
            for (const std::u16string& name : names)
                if (CDispColumn* column = FindColumnByName(name)) {
                    column->occupyHeader = header.get();
                    header->occupiedColumns.push_back(column);
                }
            group->occupyHeader = header.get();
            group->header = std::move(header);
            occupyGroups_.push_back(group.get());
        } else {
            group->header = std::make_unique<CDispGroupHeader>(group.get(), &g->Header);
        }
        group->footer = std::make_unique<CDispGroupFooter>(group.get(), &g->Footer);
        // Overwritten by each group in turn, so it ends as the last group that is not a page
        // group.
        innermost_ = group.get();
        groups_.push_back(std::move(group));
    }
    BuildOccupyBlocks();
}

// Takes the row ranges from the engine's row layout, so it must run again whenever the rows
// change. Draw list entries refer to blocks by index and are out of date until LayoutRows has
// followed.
void CDispDetailGrid::BuildOccupyBlocks() {
    for (CDispGroup* g : occupyGroups_) g->occupyHeader->blocks.clear();
    for (const VXColumnSpan& span : grid_->GetRowLayout().GetSpans()) {
        // Spans of unknown groups, page groups and groups whose header occupies no column are
        // skipped.
        if (span.group < 0 || span.group >= static_cast<int32_t>(groups_.size())) continue;
        CDispGroup* g = groups_[static_cast<size_t>(span.group)].get();
        if (!g || !g->occupyHeader) continue;
        g->occupyHeader->blocks.push_back({span.instance, span.firstRow, span.lastRow});
    }
    for (CDispGroup* g : occupyGroups_) {
        auto& b = g->occupyHeader->blocks;
        // FindBlock searches by halving and needs this order.
        std::sort(b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.firstRow < y.firstRow;
        });
    }
}

// With exactly one field box in the cell it is clear which field a click on the title would sort
// by; with several controls it would not be.
bool CDispDetailGrid::IsSortableColumn(const CDispColumn* column) {
    if (!column || !column->contentCell) return false;
    const auto& children = column->contentCell->children;
    return children.size() == 1 && children.front()->GetControl().GetControlType() == vxctFieldBox;
}

// Marks the columns that show the order the recordset already has. The marks follow the show order
// of the columns, not the order of the sort fields, and the first sort item that matches a
// column's field decides.
void CDispDetailGrid::InitialSortMarks() {
    sortColumns_.clear();
    CVXRecordset* rs = GetRecordset();
    if (!rs || rs->SortFields.empty() || !GetSettings().Resortable) return;
    std::vector<VXSortItem> items;
    ParseSortFields(rs->SortFields.c_str(), rs->SortAsc, GetSettings().ResortCaseSensitive, items);
    for (CDispColumn* column : columns_) {
        if (!IsSortableColumn(column)) continue;
        const std::u16string& field =
            column->contentCell->children.front()->GetControl().AsFieldBox()->DataField;
        for (const VXSortItem& item : items)
            if (NameIs(item.fieldName, field)) {
                sortColumns_.push_back({column, item.ascending, item.caseSensitive});
                break;
            }
    }
}

void CDispDetailGrid::Build() {
    CreatePageHelper();
    if (context_ && context_->GetHost()) {
        context_->GetHost()->RegisterGrid(this);
        registered_ = true;
    }
    // The content comes before the title cells because BuildTitleCell writes to content_ for each
    // column it creates.
    content_ = std::make_unique<CDispColumnContent>(this, &grid_->ColumnContent);
    content_->height = ToDispY(grid_->ColumnContent.Height);
    content_->font = &grid_->ColumnContent.Font;
    content_->backColor = grid_->ColumnContent.BackColor;
    content_->alternatingBackColor = grid_->ColumnContent.AlternatingBackColor;
    title_ = std::make_unique<CDispColumnTitle>(this, &grid_->ColumnTitle);
    title_->font = &grid_->ColumnTitle.Font;
    title_->templateHeight = ToDispY(grid_->ColumnTitle.Height);
    title_->visible = grid_->ColumnTitle.Visible;
    CVXColumnTitleCells& top = grid_->ColumnTitle.TitleCells;
    // The engine's collection counts from 1.
    for (int32_t i = 1; i <= top.GetCount(); ++i)
        if (auto cell = BuildTitleCell(top.Item(i), nullptr)) title_->cells.push_back(std::move(cell));
    PruneTitleCells(title_->cells);
    // Counted after pruning, so that empty groups add no level. At least one level is kept because
    // the title height is divided by this number.
    title_->levels = std::max(1, TitleDepth(title_->cells));
    // The height is made divisible by the number of levels, so that the levels can share it
    // without a remainder.
    title_->titleHeight =
        title_->visible ? RoundUpToMultiple(title_->templateHeight, title_->levels) : 0;
    CollectShowOrder();
    // Groups come after the columns, as their headers look up the columns they occupy by name.
    BuildGroups();
    if (context_ && context_->GetHost()) {
        hBar_ = context_->GetHost()->CreateScrollBar(false);
        vBar_ = context_->GetHost()->CreateScrollBar(true);
    }
    ResetRowStatus();
    InitialSortMarks();
    const int32_t colLine = GetColLineWidth(), rowLine = GetRowLineWidth();
    // A detail row can only become lower if each of its cells can. One shown column that cannot
    // shrink therefore switches shrinking off for all of them; with no columns at all the result
    // is false too.
    bool allShrink = !columns_.empty();
    for (CDispColumn* c : columns_) {
        // A first layout at template size, with zero differences, before any real position is
        // known.
        c->contentCell->Arrange(RECT{0, 0, c->width - colLine, content_->height - rowLine}, 0, 0);
        allShrink = allShrink && c->contentCell->canShrink;
    }
    if (!allShrink)
        for (CDispColumn* c : columns_) c->contentCell->canShrink = false;
}

// ---- Rectangles ---------------------------------------------------------------------------------

RECT CDispDetailGrid::GetInnerRect() const {
    // The space inside the scroll bars and the border. It depends on which bars are shown now, so
    // anything derived from it is stale after UpdateScrollBars has changed them.
    RECT r = rect_;
    if (context_ && context_->GetHost()) {
        if (hShown_) r.bottom -= context_->GetHost()->GetSystemMetric(kDispCyHScroll) * 256;
        if (vShown_) r.right -= context_->GetHost()->GetSystemMetric(kDispCxVScroll) * 256;
    }
    r.left += BorderLeft();
    r.top += BorderTop();
    r.right -= BorderRight();
    r.bottom -= BorderBottom();
    return r;
}

int32_t CDispDetailGrid::GetTitleHeight() const {
    return title_ ? title_->titleHeight : 0;
}

// Can be zero or negative when the grid is lower than its title; FillRows then lays out nothing.
int32_t CDispDetailGrid::GetDataHeight() const {
    const RECT r = GetInnerRect();
    return r.bottom - r.top - GetTitleHeight();
}

// The area the laid-out rows really cover, cut off at the inner rectangle because the last column
// and row may reach beyond it. Empty when no column is in view or no rows have been laid out.
RECT CDispDetailGrid::GetRowsRect() const {
    const RECT inner = GetInnerRect();
    if (columnsInView_.empty() || visibleRows_.empty()) return RECT{};
    const VXDispRow& last = visibleRows_.back();
    const CDispColumn& lastColumn = *columnsInView_.back();
    return RECT{columnsInView_.front()->left, visibleRows_.front().top,
                std::min(lastColumn.left + lastColumn.width, inner.right),
                std::min(last.top + last.height, inner.bottom)};
}

RECT CDispDetailGrid::GetTitleRect() const {
    const RECT inner = GetInnerRect();
    if (columnsInView_.empty()) return RECT{};
    const CDispColumn& lastColumn = *columnsInView_.back();
    return RECT{columnsInView_.front()->left, inner.top,
                std::min(lastColumn.left + lastColumn.width, inner.right),
                inner.top + GetTitleHeight()};
}

// ---- Row heights --------------------------------------------------------------------------------

int32_t CDispDetailGrid::MeasureDetailRow(int32_t, bool onlyOccupied,
                                          const CDispOccupyColumnGroupHeader* header) {
    // Measures either the columns a given header occupies or, with onlyOccupied false, the columns
    // no header occupies. Occupied columns stay out of the normal row height because their text
    // spreads over the whole block. The grid must already stand on the row.
    int32_t h = content_->height;
    if (!content_->grow) return h;
    const int32_t colLine = GetColLineWidth(), rowLine = GetRowLineWidth();
    // The start value means that no cell was measured. Starting from 0 would lose shrinking: with
    // a height of 1000 and growths of -200 and -50, the larger one wins and the row becomes 950.
    int32_t best = INT32_MIN;
    for (CDispColumn* c : columns_) {
        if (onlyOccupied ? c->occupyHeader != header : c->occupyHeader != nullptr) continue;
        CDispColumnContentCell& cell = *c->contentCell;
        if (!cell.canGrow && !cell.canShrink) continue;
        const int32_t growth =
            cell.ArrangeGrow(RECT{c->left, 0, c->left + c->width - colLine, h - rowLine},
                             c->width - c->templateWidth);
        best = std::max(best, growth);
    }
    if (best != INT32_MIN) h += best;
    // A height of 0 would mean a hidden row, so a shown row keeps at least 1.
    return std::max(h, 1);
}

// Gives the uncached height of a row, with 0 for a hidden one. It moves the engine grid to the row
// and fires the section's format event, so it changes state; go through GetRowHeight to avoid
// repeating that.
int32_t CDispDetailGrid::MeasureRow(int32_t row) {
    CvxDetailRowLayout& layout = grid_->GetRowLayout();
    const auto& rows = layout.GetRows();
    if (row < 0 || row >= static_cast<int32_t>(rows.size())) return 0;
    const VXRowEntry e = rows[static_cast<size_t>(row)];
    layout.SetCurrentRowEntry(row);
    CVXReport* report = GetReport();
    if (e.kind == kRowEntryDetail) {
        grid_->MoveToRow(row);
        if (report) report->FireSectionFormat(&grid_->ColumnContent);
        // Read after the event, so that a handler which hides the section for this row takes
        // effect.
        if (!grid_->ColumnContent.Visible || grid_->ColumnContent.Height <= 0) return 0;
        return MeasureDetailRow(row, false, nullptr);
    }
    if (e.group < 0 || e.group >= static_cast<int32_t>(groups_.size())) return 0;
    CDispGroup* g = groups_[static_cast<size_t>(e.group)].get();
    // Page groups have an empty place in groups_ and take no room in the grid.
    if (!g) return 0;
    CDispGroupSection& band = e.kind == kRowEntryGroupHeader
                                  ? static_cast<CDispGroupSection&>(*g->header)
                                  : static_cast<CDispGroupSection&>(*g->footer);
    grid_->MoveToRow(row);
    CVXGroupSection& section = band.GetSection();
    if (report) report->FireSectionFormat(&section);
    if (!section.Visible || section.Height <= 0) return 0;
    int32_t h = band.height;
    if (band.canGrow || band.canShrink) {
        RECT r = band.rect;
        // Measured as if the band stood at the top. Its width is the one from the last column
        // layout, which decides how texts wrap.
        r.top = 0;
        r.bottom = band.height - GetRowLineWidth();
        h += band.LayoutGrow(r, 0);
    }
    return std::max(h, 1);
}

int32_t CDispDetailGrid::GetRowHeight(int32_t row) {
    if (row < 0 || row >= GetRowEntryCount()) return 0;
    // A status list whose size differs from the row layout belongs to older rows, so it is rebuilt
    // before its heights are used.
    if (!rowStatus_->HasStorage() || rowStatus_->GetCount() != GetRowEntryCount()) ResetRowStatus();
    if (rowStatus_->HasStorage()) {
        const int32_t cached = rowStatus_->GetRecord(row).status;
        // A negative status means not measured yet; 0 is a valid result and stands for a hidden
        // row.
        if (cached >= 0) return cached;
    }
    const int32_t h = MeasureRow(row);
    if (rowStatus_->HasStorage()) rowStatus_->SetStatus(row, h);
    return h;
}

// ---- Laying rows out ----------------------------------------------------------------------------

void CDispDetailGrid::LayoutRows(int32_t first) {
    // Rebuilds the list of rows on screen from the given row on. The column layout and the page
    // helper must be up to date, because the row heights and the page limits come from them.
    visibleRows_.clear();
    queue_.clear();
    if (pageHelper_ && pageHelper_->GetPageRowCount() > 0 && !columns_.empty()) {
        CvxScreenViewScope scope(GetReport(), rowStatus_.get());
        FillRows(first);
    }
    if (visibleRows_.empty()) {
        const RECT inner = GetInnerRect();
        // An entry without height, placed just below the title, keeps the list filled, so that
        // callers can read its first and last entry. FindVisibleRow never reports it.
        visibleRows_.push_back({0, inner.top + GetTitleHeight(), 0});
    }
}

void CDispDetailGrid::FillRows(int32_t first) {
    const int32_t pageFirst = pageHelper_->GetPageFirstRow();
    const int32_t pageEnd = std::min(pageHelper_->GetPageEndRow(), GetRowEntryCount());
    if (pageFirst >= pageEnd) return;
    // The scroll position may point past a page that has become shorter, so the first row is
    // pulled back into the page.
    first = std::clamp(first, pageFirst, pageEnd - 1);
    const int32_t dataHeight = GetDataHeight();
    if (dataHeight <= 0) return;
    CDispOccupyColumnGroupHeader* outer =
        occupyGroups_.empty() ? nullptr : occupyGroups_.front()->occupyHeader;
    // An occupying cell spans its whole block, so when the view starts in the middle of one, the
    // rows above it are queued too. For a block from row 3 to 9 and first 6, the queue starts at 3
    // but only rows from 6 on fill the view. The outermost group is used, as its blocks enclose
    // those of the inner ones.
    int32_t start = first;
    if (outer) {
        const int32_t b = outer->FindBlock(first);
        if (b >= 0) start = std::max(outer->blocks[static_cast<size_t>(b)].firstRow, pageFirst);
    }
    int64_t sum = 0;
    int32_t r = start;
    for (; r < pageEnd; ++r) {
        const int32_t h = GetRowHeight(r);
        if (h <= 0) continue;
        queue_.push_back({r, 0, h});
        // Rows above the view are queued for their heights only and must not use up the visible
        // space.
        if (r >= first) {
            sum += h;
            if (sum >= dataHeight) break;
        }
    }
    // The block of the last queued row is followed to its end or the end of the page, since its
    // full height is needed even when its last rows lie below the view.
    if (outer && !queue_.empty()) {
        const int32_t b = outer->FindBlock(queue_.back().row);
        if (b >= 0) {
            const int32_t end = std::min(outer->blocks[static_cast<size_t>(b)].lastRow, pageEnd - 1);
            for (int32_t k = queue_.back().row + 1; k <= end; ++k) {
                const int32_t h = GetRowHeight(k);
                if (h > 0) queue_.push_back({k, 0, h});
            }
        }
    }
    // Occupy blocks, innermost group first.
    for (auto it = occupyGroups_.rbegin(); it != occupyGroups_.rend(); ++it) {
        // Working from the inside out lets an outer block see the rows its inner blocks have
        // already stretched. Draw lists are rebuilt from scratch on each pass.
        CDispOccupyColumnGroupHeader& header = *(*it)->occupyHeader;
        header.drawList.clear();
        size_t q = 0;
        while (q < queue_.size()) {
            const int32_t b = header.FindBlock(queue_[q].row);
            if (b < 0) {
                ++q;
                continue;
            }
            const auto& block = header.blocks[static_cast<size_t>(b)];
            const size_t begin = q;
            int64_t rowsHeight = 0;
            size_t lastDetail = SIZE_MAX;
            for (; q < queue_.size() && queue_[q].row <= block.lastRow; ++q) {
                rowsHeight += queue_[q].height;
                if (GetRowKind(queue_[q].row) == kRowEntryDetail) lastDetail = q;
            }
            int32_t needed = header.height;
            if (header.sameAsColumn && GetRowKind(block.firstRow) == kRowEntryDetail) {
                // The occupied columns are measured with the record of the block's first row, so
                // the grid has to move there first.
                grid_->MoveToRow(block.firstRow);
                needed = std::max(needed, MeasureDetailRow(block.firstRow, true, &header));
            }
            // When the rows are too low for the header, the block's last detail row takes the
            // difference: with 3000 needed and two rows of 1000, the second becomes 2000. A block
            // without a queued detail row is left as it is. The extra height lives only in the
            // queue, so GetRowHeight still gives the plain height.
            if (rowsHeight < needed && lastDetail != SIZE_MAX) {
                const int32_t diff = static_cast<int32_t>(needed - rowsHeight);
                queue_[lastDetail].height += diff;
                rowsHeight += diff;
                // The inner headers are already finished, so each of their entries that contains
                // the stretched row must grow by the same amount to stay level with it.
                for (auto done = occupyGroups_.rbegin(); done != it; ++done)
                    for (auto& entry : (*done)->occupyHeader->drawList) {
                        const auto& eb = (*done)->occupyHeader->blocks[static_cast<size_t>(entry.block)];
                        if (queue_[lastDetail].row >= eb.firstRow && queue_[lastDetail].row <= eb.lastRow)
                            entry.height += diff;
                    }
            }
            if (rowsHeight > 0)
                header.drawList.push_back({b, 0, static_cast<int32_t>(rowsHeight),
                                           static_cast<int32_t>(begin)});
        }
    }
    const RECT inner = GetInnerRect();
    const int32_t titleBottom = inner.top + GetTitleHeight();
    int64_t hidden = 0;
    // prefix[q] is the height of all queued rows before q, which gives the start of any block
    // without adding up again.
    std::vector<int64_t> prefix(queue_.size() + 1, 0);
    for (size_t q = 0; q < queue_.size(); ++q) {
        prefix[q + 1] = prefix[q] + queue_[q].height;
        if (queue_[q].row < first) hidden += queue_[q].height;
    }
    for (CDispGroup* g : occupyGroups_) {
        CDispOccupyColumnGroupHeader& header = *g->occupyHeader;
        header.hiddenHeight = static_cast<int32_t>(hidden);
        // Entries start relative to the first visible row, so a block that begins above the view
        // gets a top above the title's lower edge. If 500 of it is scrolled off, it starts 500
        // higher. This must wait until all stretching is done, as any change of height moves the
        // later blocks.
        for (auto& entry : header.drawList)
            entry.top = static_cast<int32_t>(titleBottom + prefix[static_cast<size_t>(entry.firstQueued)] -
                                             hidden);
    }
    int64_t y = titleBottom;
    for (const VXDispRow& row : queue_) {
        if (row.row < first) continue;
        // The test comes before the row is added, so the last row may stick out below the inner
        // rectangle.
        if (y >= inner.bottom) break;
        visibleRows_.push_back({row.row, static_cast<int32_t>(y), row.height});
        y += row.height;
    }
    // From here on the firstQueued values in the draw lists no longer refer to anything.
    queue_.clear();
}

// ---- Refreshing ---------------------------------------------------------------------------------

void CDispDetailGrid::RefreshRows(bool keepLayout) {
    // The rows' records changed (a sort, a new batch): texts cached under record numbers are
    // another record's now.
    for (CDispColumn* c : columns_) c->contentCell->ClearTextCaches();
    for (auto& g : groups_)
        if (g) {
            g->header->ClearTextCaches();
            g->footer->ClearTextCaches();
        }
    ResetRowStatus();
    // The page division depends on the number and heights of rows, so it is worked out only after
    // the cached heights are gone.
    pageHelper_->Reset();
    pageHelper_->Prepare();
    currentPage_ = std::clamp(currentPage_, 0, std::max(pageHelper_->GetPageCount() - 1, 0));
    const int32_t count = GetRowEntryCount();
    // With no rows left this gives -1, which means no selection.
    if (selectedRow_ >= count) selectedRow_ = count - 1;
    if (CVXRecordset* rs = GetRecordset(); rs && rs->GetStore() && rs->GetRecordCount() > 0)
        rs->MoveToRecord(0);
    // With keepLayout the visible rows, scroll bars and occupy blocks still describe the old rows,
    // and the caller has to bring them up to date before drawing.
    if (keepLayout) return;
    UpdateScrollBars();
    BuildOccupyBlocks();
    // The scroll position counts from the start of the page, so the page's first row is added to
    // get a row of the whole grid.
    LayoutRows(GetVertPos() + pageHelper_->GetPageFirstRow());
    if (context_) context_->InvalidateRect(rect_);
}

void CDispDetailGrid::ResetPages() {
    // For a change of the paging itself: the old row selection is dropped and a new helper is
    // chosen from the current setting. The view goes back to the start of the first page.
    selectedRow_ = -1;
    CreatePageHelper();
    if (CDispReport* root = GetDisplayReport()) root->Relayout();
    pageHelper_->Prepare();
    currentPage_ = std::clamp(currentPage_, 0, std::max(pageHelper_->GetPageCount() - 1, 0));
    UpdateScrollBars();
    LayoutRows(pageHelper_->GetPageFirstRow());
    if (context_) context_->InvalidateAll();
    if (IsOwnReport()) GetHost().NotifyStatusChange();
}

void CDispDetailGrid::SetCurrentPage(int32_t page) {
    if (GetSettings().RowsPerPage == 0 || !IsOwnReport()) return;
    bool force = false;
    // Asking for the last known page, or one beyond it, while more data is to come fetches the
    // next batch first. With 5 pages this happens from page 4 on, as pages count from 0.
    if (!GetSettings().BatchFinished && page >= pageHelper_->GetPageCount() - 1) {
        GetHost().FetchNextBatch();
        force = true;
    }
    // Clamped after the fetch, because the batch may have added pages that make the wanted one
    // valid.
    page = std::clamp(page, 0, std::max(pageHelper_->GetPageCount() - 1, 0));
    // After a fetch the layout is redone even for the same page, since that page may have received
    // more rows.
    if (page == currentPage_ && !force) return;
    currentPage_ = page;
    UpdateScrollBars();
    LayoutRows(GetVertPos() + pageHelper_->GetPageFirstRow());
    if (context_) context_->InvalidateAll();
    GetHost().NotifyStatusChange();
}

// Has no effect in a grid without paging, where SetCurrentPage returns at once.
void CDispDetailGrid::MoveToPageOfRow(int32_t row) {
    SetCurrentPage(pageHelper_->GetPageOfRow(row));
}

void CDispDetailGrid::SetRect(const RECT& r) {
    rect_ = r;
    gridHeight_ = r.bottom - r.top;
    pageHelper_->Prepare();
    currentPage_ = std::clamp(currentPage_, 0, std::max(pageHelper_->GetPageCount() - 1, 0));
    // The bars come before the columns because they narrow the inner rectangle that the columns
    // are laid out in.
    UpdateScrollBars();
    const int32_t titleBefore = GetTitleHeight();
    LayoutColumns();
    // Laying out the columns can change the height of a growing title and with it the room for
    // rows, so the bars are worked out a second time.
    if (GetTitleHeight() != titleBefore) UpdateScrollBars();
    LayoutRows(GetVertPos() + pageHelper_->GetPageFirstRow());
}

// ---- Columns ------------------------------------------------------------------------------------

void CDispDetailGrid::ResetColumnPositions() {
    // Lines up all shown columns from 0, without scrolling, centring or fixed columns, and gives
    // each band one span over the full width. LayoutColumns replaces these positions with those on
    // screen.
    int32_t x = 0;
    for (CDispColumn* c : columns_) {
        c->left = x;
        x += c->width;
    }
    for (auto& g : groups_) {
        if (!g) continue;
        for (CDispGroupSection* band : {static_cast<CDispGroupSection*>(g->header.get()),
                                        static_cast<CDispGroupSection*>(g->footer.get())}) {
            band->spans.assign(1, {0, x});
            band->rect.left = 0;
            band->rect.right = x;
        }
    }
}

void CDispDetailGrid::LayoutColumns() {
    columnsInView_.clear();
    laidOutTitles_.clear();
    if (columns_.empty()) return;
    const RECT inner = GetInnerRect();
    const int32_t sum = SumColumnWidths();
    // Centring applies only while all columns fit; wider grids start at the left edge so that
    // scrolling works.
    int32_t x = inner.left;
    if (GetSettings().GridCenterView && sum < inner.right - inner.left)
        x = inner.left + (inner.right - inner.left - sum) / 2;
    const int32_t count = static_cast<int32_t>(columns_.size());
    // The horizontal position counts whole columns after the fixed ones, not display units.
    const int32_t hpos = std::clamp(GetHorzPos(), 0, std::max(count - fixedCount_, 0));
    scrolledWidth_ = 0;
    for (int32_t i = fixedCount_; i < std::min(fixedCount_ + hpos, count); ++i)
        scrolledWidth_ += columns_[static_cast<size_t>(i)]->width;
    for (int32_t i = 0; i < fixedCount_; ++i) {
        CDispColumn* c = columns_[static_cast<size_t>(i)];
        c->left = x;
        c->inView = true;
        x += c->width;
        columnsInView_.push_back(c);
    }
    int32_t leftEdge = x;
    // Columns scrolled off are placed backwards from the right edge of the fixed ones. They are
    // not drawn, but title cells and bands that reach across them need consistent positions. With
    // one fixed column and a position of 2, columns 2 and 1 are placed here and column 3 follows
    // the fixed one.
    for (int32_t i = std::min(fixedCount_ + hpos, count) - 1; i >= fixedCount_; --i) {
        CDispColumn* c = columns_[static_cast<size_t>(i)];
        c->left = leftEdge - c->width;
        c->inView = false;
        leftEdge = c->left;
    }
    for (int32_t i = std::min(fixedCount_ + hpos, count); i < count; ++i) {
        CDispColumn* c = columns_[static_cast<size_t>(i)];
        c->left = x;
        // A column counts as in view if it starts before the right edge, even when part of it is
        // cut off.
        c->inView = c->left < inner.right;
        x += c->width;
        if (c->inView) columnsInView_.push_back(c);
    }
    const int32_t colLine = GetColLineWidth(), rowLine = GetRowLineWidth();
    for (CDispColumn* c : columnsInView_) {
        const bool last = c == columns_.back() && !c->contentCell->GetCell().BorderCustom;
        c->contentCell->Arrange(RECT{c->left, 0, c->left + c->width - (last ? 0 : colLine),
                                     content_->height - rowLine},
                                c->width - c->templateWidth, 0);
    }
    // Both steps read the columns' left and inView values, so they have to come last.
    LayoutGroupBands();
    LayoutTitles();
}

void CDispDetailGrid::LayoutGroupBands() {
    if (columnsInView_.empty()) return;
    // The bands are as wide as all the columns together and move left by the scrolled width.
    const int32_t spanLeft = columnsInView_.front()->left - scrolledWidth_;
    const int32_t spanRight = spanLeft + SumColumnWidths();
    std::vector<std::pair<int32_t, int32_t>> spans{{spanLeft, spanRight}};
    for (auto& g : groups_) {
        if (!g) continue;
        const auto before = spans;
        if (g->occupyHeader) {
            for (CDispColumn* c : g->occupyHeader->occupiedColumns) {
                if (!c->inView) continue;
                const int32_t cl = c->left, cr = c->left + c->width;
                std::vector<std::pair<int32_t, int32_t>> cut;
                // Cuts the column out of each span: a span from 0 to 1000 and a column from 300 to
                // 500 leave 0 to 300 and 500 to 1000. A column at the edge of a span leaves one
                // piece, and one that covers it leaves none.
                for (auto [l, r] : spans) {
                    if (r <= cl || l >= cr) {
                        cut.push_back({l, r});
                        continue;
                    }
                    if (l < cl) cut.push_back({l, cl});
                    if (r > cr) cut.push_back({cr, r});
                }
                spans.swap(cut);
            }
            // The cut spans carry over to the groups that follow, so inner bands leave out the
            // columns the outer headers occupy.
            g->header->spans = spans;
        } else {
            g->header->spans = spans;
        }
        // The footer runs through the group's own occupied columns unless the header is set to
        // include it; cuts made by earlier groups apply either way.
        g->footer->spans = g->occupyHeader && g->occupyHeader->includeFooter ? spans : before;
        for (CDispGroupSection* band : {static_cast<CDispGroupSection*>(g->header.get()),
                                        static_cast<CDispGroupSection*>(g->footer.get())}) {
            band->rect.left = spanLeft;
            band->rect.right = spanRight;
        }
    }
}

bool CDispDetailGrid::AnyExplicitTitleHeight(
    const std::vector<std::unique_ptr<CDispColumnTitleCell>>& cells) const {
    for (auto& c : cells)
        if (c->explicitHeight >= 0 || AnyExplicitTitleHeight(c->subCells)) return true;
    return false;
}

// The result is in growthPerLevel, which holds the largest growth found at each depth; the return
// value carries nothing. Entries start at 0, so cells never make a level lower. Only cells on
// screen are measured.
int32_t CDispDetailGrid::MeasureTitleGrowth(CDispColumnTitleCell& cell, int32_t level,
                                            std::vector<int32_t>& growthPerLevel) {
    if (!cell.visible) return 0;
    if (static_cast<size_t>(level) >= growthPerLevel.size()) growthPerLevel.resize(level + 1, 0);
    if (cell.canGrow && cell.onScreen) {
        const int32_t colLine = GetColLineWidth(), rowLine = GetRowLineWidth();
        const int32_t dx = cell.column ? cell.column->width - cell.column->templateWidth : 0;
        const int32_t g = cell.ArrangeGrow(RECT{cell.left, cell.top, cell.left + cell.width - colLine,
                                                cell.top + cell.height - rowLine},
                                           dx);
        growthPerLevel[static_cast<size_t>(level)] =
            std::max(growthPerLevel[static_cast<size_t>(level)], g);
    }
    for (auto& sub : cell.subCells) MeasureTitleGrowth(*sub, level + 1, growthPerLevel);
    return 0;
}

void CDispDetailGrid::LayoutTitles() {
    const RECT inner = GetInnerRect();
    const int32_t levels = std::max(title_->levels, 1);
    if (!title_->visible) {
        title_->titleHeight = 0;
        return;
    }
    // A growing title is laid out twice: once to give the cells the positions and widths they are
    // measured with, and once more at the final height.
    if (title_->grow) {
        laidOutTitles_.clear();
        const int32_t h = title_->titleHeight;
        for (auto& c : title_->cells) LayoutTitleCell(*c, inner.top, h, h / levels);
        std::vector<int32_t> growth;
        for (auto& c : title_->cells) MeasureTitleGrowth(*c, 0, growth);
        int32_t extra = 0;
        // With explicit heights the levels can differ, so each level's growth is simply added.
        // Otherwise all levels share one height and each needs the largest growth: growths of 300
        // and 100 on two levels give 400 in the first case and 600 in the second.
        if (AnyExplicitTitleHeight(title_->cells)) {
            for (int32_t g : growth) extra += std::max(g, 0);
        } else {
            int32_t best = 0;
            for (int32_t g : growth) best = std::max(best, g);
            extra = best * levels;
        }
        title_->titleHeight =
            RoundUpToMultiple(title_->templateHeight + (extra != 0 ? extra : 0), levels);
    }
    // The measuring pass has filled the list too, so it is emptied to avoid holding each cell
    // twice.
    laidOutTitles_.clear();
    const int32_t h = title_->titleHeight;
    for (auto& c : title_->cells) LayoutTitleCell(*c, inner.top, h, h / levels);
}

// A leaf takes all the height that is left, while a group takes its own strip at the top and
// passes the rest down. Sub cells are laid out first, as the group's width and visibility come
// from them, so they stand before their group in laidOutTitles_.
void CDispDetailGrid::LayoutTitleCell(CDispColumnTitleCell& cell, int32_t top, int32_t height,
                                      int32_t levelHeight) {
    // Reset first, so that a cell that has been hidden does not keep values from an earlier
    // layout.
    cell.onScreen = false;
    cell.hiddenLeft = cell.hiddenRight = 0;
    if (!cell.visible) return;
    const int32_t colLine = GetColLineWidth(), rowLine = GetRowLineWidth();
    const bool ownBorder = cell.GetCell().BorderCustom;
    if (cell.column) {
        CDispColumn& c = *cell.column;
        cell.left = c.left;
        cell.width = c.width;
        cell.top = top;
        cell.height = height;
        cell.onScreen = c.inView;
        const bool last = !columns_.empty() && columns_.back() == &c && !ownBorder;
        cell.Arrange(RECT{cell.left, top, cell.left + cell.width - (last ? 0 : colLine),
                          top + height - rowLine},
                     c.width - c.templateWidth, 0);
        if (cell.onScreen) laidOutTitles_.push_back(&cell);
        return;
    }
    const int32_t own = cell.explicitHeight >= 0 ? cell.explicitHeight : levelHeight;
    cell.top = top;
    cell.height = own;
    int32_t width = 0;
    // Indexes of the first and last sub cell on screen; -1 means that the whole group is scrolled
    // out of view.
    int32_t firstOn = -1, lastOn = -1;
    for (size_t i = 0; i < cell.subCells.size(); ++i) {
        CDispColumnTitleCell& sub = *cell.subCells[i];
        LayoutTitleCell(sub, top + own, height - own, levelHeight);
        if (!sub.visible) continue;
        width += sub.width;
        if (sub.onScreen) {
            if (firstOn < 0) firstOn = static_cast<int32_t>(i);
            lastOn = static_cast<int32_t>(i);
        }
    }
    cell.width = width;
    cell.onScreen = firstOn >= 0;
    if (!cell.onScreen) return;
    // Widths of the shown sub cells on either side of the part on screen. Together with the hidden
    // parts of the outermost visible sub cells they give hiddenLeft and hiddenRight.
    int32_t before = 0, after = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(cell.subCells.size()); ++i) {
        const CDispColumnTitleCell& sub = *cell.subCells[static_cast<size_t>(i)];
        if (!sub.visible) continue;
        if (i < firstOn) before += sub.width;
        if (i > lastOn) after += sub.width;
    }
    const CDispColumnTitleCell& firstSub = *cell.subCells[static_cast<size_t>(firstOn)];
    cell.left = firstSub.left - firstSub.hiddenLeft - before;
    cell.hiddenLeft = before + firstSub.hiddenLeft;
    cell.hiddenRight = after + cell.subCells[static_cast<size_t>(lastOn)]->hiddenRight;
    const CDispColumn* lastColumn = cell.LastShownColumn();
    const bool last = lastColumn && !columns_.empty() && columns_.back() == lastColumn && !ownBorder;
    cell.Arrange(RECT{cell.left, top, cell.left + cell.width - (last ? 0 : colLine),
                      top + own - rowLine},
                 0, 0);
    laidOutTitles_.push_back(&cell);
}

// For changes of column visibility or order; SetColumnVisible only sets flags and relies on a call
// like this one. Row heights and texts are kept, in contrast to RelayoutAndRepaint.
void CDispDetailGrid::RelayoutColumns() {
    CollectShowOrder();
    LayoutColumns();
    if (CDispReport* root = GetDisplayReport()) root->Relayout();
    if (context_) context_->InvalidateAll();
    if (IsOwnReport()) GetHost().FireColumnLayoutChange();
}

// For changed column widths. Texts wrap differently now, so the cached texts and row heights are
// dropped before the bars, columns and rows are worked out again.
void CDispDetailGrid::RelayoutAndRepaint() {
    for (CDispColumn* c : columns_) c->contentCell->ClearTextCaches();
    ResetRowStatus();
    UpdateScrollBars();
    LayoutColumns();
    LayoutRows(GetVertPos() + pageHelper_->GetPageFirstRow());
    if (CDispReport* root = GetDisplayReport()) root->Relayout();
    if (context_) context_->InvalidateAll();
    if (IsOwnReport()) GetHost().FireColumnLayoutChange();
}

void CDispDetailGrid::SetColumnWidth(CDispColumn* column, int32_t width) {
    if (!column || column->width == width) return;
    column->width = width;
    RelayoutAndRepaint();
}

void CDispDetailGrid::AutoFitColumn(CDispColumn* column) {
    if (!column || !column->contentCell) return;
    CDispColumnContentCell& cell = *column->contentCell;
    // The natural width of the text equals the width the column needs only if a single text box
    // fills the cell, so other cells are left alone.
    if (cell.children.size() != 1 || !cell.children.front()->IsTextBox() ||
        cell.children.front()->GetControl().Dock != vxdsFill)
        return;
    const int32_t w =
        static_cast<CDispTextBox&>(*cell.children.front()).CalcNaturalWidth() + GetColLineWidth();
    if (w != column->width) SetColumnWidth(column, w);
}

// Shares the width in proportion to the template widths, so repeated calls do not build up
// rounding errors.
void CDispDetailGrid::FitColumnsToWidth(int32_t width) {
    if (columns_.empty()) return;
    double sum = 0;
    for (CDispColumn* c : columns_) sum += c->templateWidth;
    if (sum == width || sum <= 0) return;
    int64_t given = 0;
    for (size_t i = 0; i + 1 < columns_.size(); ++i) {
        CDispColumn* c = columns_[i];
        // Three equal columns in a width of 1000 get 333, 333 and, as the rest, 334.
        c->width = DispRound(static_cast<double>(width) * c->templateWidth / sum);
        given += c->width;
    }
    // The last column takes the rest, but never less than nothing.
    columns_.back()->width = static_cast<int32_t>(std::max<int64_t>(0, width - given));
    RelayoutAndRepaint();
}

void CDispDetailGrid::ResizeColumnToFit() {
    const RECT inner = GetInnerRect();
    FitColumnsToWidth(inner.right - inner.left);
}

void CDispDetailGrid::ResizeColumnToFitPage() {
    CVXReport* report = GetReport();
    if (!report) return;
    double w = 0, h = 0;
    report->GetPaperSizeInUnit(w, h);
    FitColumnsToWidth(ToDispX(w));
}

// Only widens columns; one that is already wide enough, or has no positive measured width, stays
// as it is. The widths come back in the order of columns_, so both are read with the same index.
void CDispDetailGrid::ResizeColumnToFitText() {
    std::vector<CVXColumn*> engineColumns;
    for (CDispColumn* c : columns_) engineColumns.push_back(&c->GetColumn());
    std::vector<int32_t> widths;
    {
        CvxScreenViewScope scope(GetReport(), rowStatus_.get());
        CVXTextBox::CalcContentCellControlFullViewWidth(*grid_, engineColumns, widths);
    }
    const int32_t colLine = GetColLineWidth();
    bool changed = false;
    for (size_t i = 0; i < columns_.size() && i < widths.size(); ++i)
        if (widths[i] > 0 && columns_[i]->width < widths[i] + colLine) {
            columns_[i]->width = widths[i] + colLine;
            changed = true;
        }
    if (changed) RelayoutAndRepaint();
}

// Searches all title cells from left to right, hidden columns included. The two special names are
// tried only after no column has matched, and they stand for the first and last shown column.
CDispColumn* CDispDetailGrid::FindColumnByName(const std::u16string& name) const {
    std::vector<const CDispColumnTitleCell*> stack;
    // Pushed in reverse so that the leftmost cell is taken from the stack first.
    for (auto it = title_->cells.rbegin(); it != title_->cells.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        const CDispColumnTitleCell* c = stack.back();
        stack.pop_back();
        if (c->column) {
            if (NameIs(c->column->GetColumn().Name, name)) return c->column;
            continue;
        }
        for (auto it = c->subCells.rbegin(); it != c->subCells.rend(); ++it) stack.push_back(it->get());
    }
    if (columns_.empty()) return nullptr;
    if (NameIs(name, u"(GridLeft)")) return columns_.front();
    if (NameIs(name, u"(GridRight)")) return columns_.back();
    return nullptr;
}

// A column that is not shown gives the number of shown columns, so check the result before using
// it as an index.
int32_t CDispDetailGrid::ColumnIndex(const CDispColumn* column) const {
    auto it = std::find(columns_.begin(), columns_.end(), column);
    return static_cast<int32_t>(it - columns_.begin());
}

namespace {

// A cell is compared before its sub cells, so a group title wins over a column of the same name
// below it. Visibility plays no part in the search.
CDispColumnTitleCell* FindTitleByName(
    const std::vector<std::unique_ptr<CDispColumnTitleCell>>& cells, const std::u16string& name) {
    for (auto& c : cells) {
        if (marvane::EqualAsciiNoCase(c->GetCell().GetNameText(), name)) return c.get();
        if (CDispColumnTitleCell* sub = FindTitleByName(c->subCells, name)) return sub;
    }
    return nullptr;
}

}  // namespace

// Tells only the cell's own setting: a column below a hidden group still counts as visible here.
bool CDispDetailGrid::GetColumnVisible(const std::u16string& name) const {
    const CDispColumnTitleCell* c = FindTitleByName(title_->cells, name);
    return c && c->visible;
}

// Sets the flags without touching columns_ or the layout; the change shows after CollectShowOrder
// and a new column layout. An unknown name is ignored.
void CDispDetailGrid::SetColumnVisible(const std::u16string& name, bool visible) {
    if (CDispColumnTitleCell* c = FindTitleByName(title_->cells, name)) {
        c->visible = visible;
        if (c->column) c->column->inView = visible;
    }
}

// Shortens the grid to its rows when all of them fit, and returns the new height or -1 if it must
// keep its size. Rows must be laid out already. It stores the new bottom in rect_ itself, except
// with no rows at all, where only the needed height is returned.
int32_t CDispDetailGrid::CalcShrunkHeight() {
    const VXDisplaySettings& s = GetSettings();
    if (s.AlwaysShowHScrollBar || s.AlwaysShowVScrollBar) return -1;
    const int32_t count = GetRowEntryCount();
    if (IsOwnReport() && s.RowsPerPage != 0) return -1;
    if (count == 0) return GetTitleHeight() + BorderBottom() + BorderTop();
    // The first and last row of the whole grid must both be laid out, otherwise there is more to
    // scroll to.
    if (FirstVisibleRow() != 0 || LastVisibleRow() != count - 1) return -1;
    const VXDispRow& last = visibleRows_.back();
    // The line below the last row is left out because the grid's own border follows there.
    int32_t bottom = last.top + last.height + BorderBottom() - GetRowLineWidth();
    if (hShown_ && context_ && context_->GetHost())
        bottom += context_->GetHost()->GetSystemMetric(kDispCyHScroll) * 256;
    // The present bottom is the limit, so the grid can only become lower, never higher.
    const int32_t h = std::max(std::min(bottom, rect_.bottom) - rect_.top, 0);
    rect_.bottom = rect_.top + h;
    gridHeight_ = h;
    UpdateScrollBars();
    return h;
}

}  // namespace vexil
