/*
 * Places and draws a data grid's row list page by page. Prepare takes the template over into
 * columns, title cells and groups, LayoutColumns lets the page adapt strategy position the
 * columns, and Generate walks the entries in order, handing each to the row section or a group
 * section. A section without room calls back into the grid, which ends the page or page column
 * with its closing sections and frame and opens the next one with titles and repeated headers. The
 * current entry, the cached row heights, the page column and the started-frame flag are shared by
 * all sections, so the order of these steps matters.
 */
#include "engine/pages/gridgen.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/strings.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/cell.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"
#include "engine/model/grid/rowlayout.h"
#include "engine/pages/cellgraphics.h"
#include "engine/pages/cellsink.h"
#include "engine/pages/controlgen.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/pagemath.h"
#include "engine/pages/pagetexts.h"
#include "engine/pages/textgen.h"

namespace vexil {

namespace {

// RepeatStyle bits: on every page, on every page column, with the group header.
constexpr int32_t kRepeatOnPage = 2;
constexpr int32_t kRepeatOnPageColumn = 4;
constexpr int32_t kRepeatWithHeader = 8;


// A pen or border width in pixels as length units.
int32_t PenUnits(double width) {
    // Written as a negated comparison so that a NaN width also gives 0. A pixel is 256 units: a
    // pen of 1.5 pixels becomes 384.
    if (!(width > 0)) return 0;
    return Clamp32(static_cast<int64_t>(width * 256 + 0.5));
}

bool BreaksBefore(int32_t style) {
    return style == CpgSection::kNewPageBefore || style == CpgSection::kNewPageBeforeAfter;
}

bool BreaksAfterStyle(int32_t style) {
    return style == CpgSection::kNewPageAfter || style == CpgSection::kNewPageBeforeAfter;
}

}  // namespace

// ---- Arithmetic -------------------------------------------------------------------------------

int32_t NormalizeAdaptMethod(int32_t method, bool occupyGroups, int32_t pageColumns,
                             int32_t fixedColumns, bool columnsFit) {
    // The folds run in sequence and build on each other. Method 8 becomes 7 first; with one page
    // column and no fixed columns it then becomes 5, and with two page columns it becomes 1.
    if (method == 6) method = 5;
    if (method == 8) method = 7;
    if ((method == 2 || method == 9) && occupyGroups) method = 1;
    if (pageColumns <= 1) {
        if (method == 7 && fixedColumns <= 0) method = 5;
    } else if (method == 5 || method == 7) {
        method = 1;
    }
    // Columns that fit need no adapting, and only method 3 survives that. A 4 is turned into 3
    // after this test, so a template method 4 whose columns fit still gives 0.
    if (columnsFit && method != 3) return 0;
    if (method == 4) method = 3;
    return method;
}

int32_t ShareOfBudget(int32_t budget, int32_t rows, int32_t k) {
    if (rows <= 0) return budget;
    // The difference of two running totals, each rounded down, so the shares add up to the budget
    // without a rest. A budget of 100 over 3 rows gives 33, 33 and 34.
    const int64_t b = budget;
    return Clamp32(b * (k + 1) / rows - b * k / rows);
}

PageColumnRange ComputePageColumnRange(int32_t contentLeft, int32_t contentWidth, int32_t n,
                                       int32_t spacing, bool sharedBorders, int32_t leftBorder,
                                       int32_t a) {
    if (n <= 1) return {contentLeft, Clamp32(int64_t{contentLeft} + contentWidth)};
    const int64_t left = contentLeft, right = int64_t{contentLeft} + contentWidth;
    // Neighbouring columns overlap by one border. A content width of 1000 with a border of 10 and
    // two columns gives a column width of 505 and a step of 495: the first runs from 0 to 505, the
    // second from 495 to 1000.
    if (sharedBorders) {
        const int64_t c = static_cast<int64_t>(
            static_cast<double>(int64_t{contentWidth} + int64_t{leftBorder} * (n - 1)) / n + 0.5);
        const int64_t step = c - leftBorder;
        int64_t start = left + a * step + (a > 0 ? leftBorder : 0);
        int64_t end = left + (a + 1) * step + leftBorder;
        // A later column's frame starts one border to the left: its left side is the previous
        // column's right side.
        if (a > 0) start -= leftBorder;
        // The column width is rounded, so the last column could end past the content; its end is
        // held at the right edge.
        return {Clamp32(start), Clamp32(std::min(end, right))};
    }
    const int64_t s = std::max(spacing, 0);
    const int64_t c = static_cast<int64_t>(
        static_cast<double>(int64_t{contentWidth} - s * (n - 1)) / n + 0.5);
    // Columns are a width plus a gap apart. A width of 1000 with a spacing of 20 and three columns
    // gives 320 each, starting at 0, 340 and 680. The last one ends at the content's right edge
    // and so takes the rounding rest.
    const int64_t start = left + a * (c + s);
    const int64_t end = a == n - 1 ? right : left + (a + 1) * (c + s) - s;
    return {Clamp32(start), Clamp32(end)};
}

int32_t EqualRowsPerColumn(int32_t remainingRows, int32_t columns, int32_t capacity,
                           int32_t current) {
    if (columns <= 0 || capacity <= 0) return current;
    // Rows are evened out only when they do not fill all columns. Ten rows over three columns of
    // capacity 5 stay below 15 and give 4 rows per column, rounded up; fifteen or more keep the
    // current setting.
    if (int64_t{remainingRows} < int64_t{capacity} * columns)
        return (remainingRows + columns - 1) / columns;
    return current;
}

int64_t GroupSectionKey(int32_t entry, int32_t passPage, bool pageGroup, bool repeatedCopy) {
    // The three kinds of key use separate ranges and cannot meet: page groups take small negative
    // numbers, repeated copies lie at or below minus 2 to the 32nd, and ordinary sections are not
    // negative. On page 2 at entry 4 the keys are -2, -(2 x 2^32 + 5) and 5.
    if (pageGroup) return -int64_t{std::max(passPage, 1)};
    if (repeatedCopy)
        return -((int64_t{std::max(passPage, 1)} << 32) + (int64_t{entry} + 1));
    return int64_t{entry} + 1;
}

CvxDetailRowLayout* LayoutRows(CVXDetailGrid& grid) {
    // The report's data run lays the rows out once for all passes; a grid generated outside a
    // run is laid out here, on each preparation.
    const CVXReport* report = grid.GetOwnerReport();
    if (!report || report->GetRunRowLayout() != &grid.GetRowLayout()) grid.PrepareRowLayout();
    return &grid.GetRowLayout();
}

// ---- Columns and title cells ----------------------------------------------------------------

CpgColumnContentCell::CpgColumnContentCell(CpgColumnContent& content, CVXCellBase* model)
    : CpgCellBase(&content.grid(), model, content.engine()), content_(content) {}

uint32_t CpgColumnContentCell::GetBackColor() const {
    return cellTemplate() ? content_.CellBackColor(*cellTemplate()) : 0xFFFFFF;
}

CpgColumn::CpgColumn(CpgDetailGrid& grid, CVXColumn* column)
    : CpgObject(&grid, column, grid.engine()), model(column) {
    name = column->Name;
    const CVXReport* report = grid.model.GetOwnerReport();
    const double factor = report ? report->PixelsPerUnitX : 96.0 / 2.54;
    // The design width stays as read while width may be changed by fitting texts or by the
    // strategy. The difference of the two is what the controls of the column are widened by.
    width = designWidth = ToLengthUnits(column->Width, factor);
    if (CVXColumnContentCell* m = column->GetContentCell()) {
        cell = std::make_unique<CpgColumnContentCell>(grid.content, m);
        cell->ownerSection = &grid.content;
        cell->font = &m->Font;
        cell->CreateControls(&m->Controls);
    }
}

CpgColumn::~CpgColumn() = default;

bool CpgColumnTitleCell::HasLeaf() const {
    // A group title counts as long as some cell below it, at whatever depth, has a column. Prepare
    // drops the cells for which this is false, so an empty branch takes no title space.
    if (!groupTitle) return column != nullptr;
    for (const auto& c : children)
        if (c->HasLeaf()) return true;
    return false;
}

// ---- Sections of the grid -------------------------------------------------------------------

CpgDetailChildSection::CpgDetailChildSection(CpgDetailGrid& grid, CVXSection* model)
    : CpgSection(&grid, model, grid.engine()), grid_(grid) {}

void CpgDetailChildSection::FinishPage() {
    grid_.EndOfPage();
}

void CpgDetailChildSection::BreakBefore() {
    // The first entry does not break, so a grid whose first section asks for a new page stays
    // where it starts. BreakPageOnce skips the break on a page that is still empty as well.
    if (grid_.currentEntry > 0) grid_.BreakPageOnce();
}

int32_t CpgDetailChildSection::GetPlacedHeight() {
    return GetHeight() - grid_.rowLineWidth;
}

void CpgDetailChildSection::BeforeBand() {
    // Has to run before the band is placed, since the top border moves the page position the band
    // starts from.
    if (PrintsGridBorder()) grid_.PlaceTopBorder();
}

void CpgDetailChildSection::SettleHeight() {
    // Only the section PrepareOccupiedRow picked grows. The pointer is cleared first, so the
    // stretch is used once and does not reach the next row; repeated copies leave it alone.
    if (grid_.stretchSection_ != this || repeatedCopy) return;
    grid_.stretchSection_ = nullptr;
    GrowTo(grid_.stretchHeight_);
}

void CpgDetailChildSection::GrowTo(int32_t need) {
    if (height_ <= 0 || GetHeight() >= need) return;
    // A row drawn once per segment is that many times its own height.
    const int64_t times = std::max<int64_t>(GetHeight() / height_, 1);
    // Rounded up, so that the full height is not below the need. A height of 100 drawn over two
    // segments counts 200; a need of 250 gives (250 + 1) / 2 = 125 per segment, which is 250
    // again.
    height_ = Clamp32((int64_t{need} + times - 1) / times);
    Prepare();
}

void CpgDetailChildSection::ContinueOnNewPage(int32_t left, int32_t room) {
    // The rest of a split row may be too low for the header beside it. The row then grows by what
    // is lacking, and its new height is stored because GenerateRowEntry reads it back to correct
    // the open areas.
    if (repeatedCopy) return;
    const int32_t rest = grid_.ReopenOccupiedPart(*this, left, room);
    if (rest <= left) return;
    GrowTo(GetHeight() + (rest - left));
    const int32_t entry = grid_.currentEntry;
    if (entry >= 0 && entry < static_cast<int32_t>(grid_.rowHeights.size()))
        grid_.rowHeights[entry] = GetHeight();
}

int32_t CpgDetailChildSection::GetTopReserve() {
    const CpgReport& g = grid_.generator;
    // Adds up what a fresh page puts above a row: the report's repeated headers, the top border,
    // repeated group headers, page group headers and a title that repeats. Anything new that
    // StartOfPage or AfterPageStart places has to be counted here too.
    int64_t h = int64_t{g.SumRepeatedHeaderHeights()} + grid_.topBorder;
    for (CpgGroupSection* s : grid_.repeatedHeaders) h += s->GetVisibleHeight();
    for (CpgGroup* pg : grid_.pageGroups) h += pg->header->GetVisibleHeight();
    if (grid_.title.IsRepeatedPart()) h += grid_.title.GetVisibleHeight();
    return Clamp32(h);
}

int32_t CpgDetailChildSection::GetBottomReserve() {
    // The counterpart at the page's foot: the report's repeated footers, the bottom border, the
    // repeated group footers and the page group footers, each by its visible height.
    int64_t h = int64_t{grid_.generator.SumRepeatedFooterHeights()} + grid_.bottomBorder;
    for (CpgGroupSection* s : grid_.repeatedFooters) h += s->GetVisibleHeight();
    for (CpgGroup* pg : grid_.pageGroups) h += pg->footer->GetVisibleHeight();
    return Clamp32(h);
}

CpgColumnTitle::CpgColumnTitle(CpgDetailGrid& grid)
    : CpgDetailChildSection(grid, &grid.model.ColumnTitle) {}

int32_t CpgColumnTitle::GetRoom() {
    return grid_.GetRemainingHeight();
}

int64_t CpgColumnTitle::GetRecordKey() {
    // The key changes as often as the title is placed anew: a single title has one key, a title
    // per page takes the page count, and a title per page column takes pageCounter, which
    // StartOfPage raises for pages and page columns alike.
    switch (repeatStyle) {
        case 1: return 0;
        case 2: return -int64_t{engine().GetPassPageCount()};
        case 4: return -1 - int64_t{grid_.pageCounter};
        default: return -1 - int64_t{grid_.currentEntry};
    }
}

int32_t CpgColumnTitle::GetHeight() {
    return Clamp32(int64_t{height_} * std::max<int64_t>(grid_.segments.size(), 1));
}

bool CpgColumnTitle::NeedsClip() {
    return levelCount > 1 ||
           (grid_.adaptMethod == 1 && grid_.GetFullWidth() > grid_.GetPrintableWidth());
}

// What the leaf columns under a title cell gained in width over their design widths.
static int32_t TitleWidthChange(const CpgDetailGrid& grid, const CpgColumnTitleCell& c) {
    // Reads firstLeaf and lastLeaf, so the cell must have been laid out by Prepare before. For a
    // group title over a column widened from 100 to 130 and an unchanged one the result is 30.
    int64_t dx = 0;
    for (int32_t i = std::max(c.firstLeaf, 0);
         i <= c.lastLeaf && i < static_cast<int32_t>(grid.columns.size()); ++i)
        dx += grid.columns[i]->width - grid.columns[i]->designWidth;
    return Clamp32(dx);
}

void CpgColumnTitle::Measure() {
    // The cells measure in their design rectangles.
    for (CpgColumnTitleCell* c : allCells) c->explicitHeight = c->designExplicitHeight;
    // Goes back to the design height first, so that growth from an earlier measuring does not pile
    // up, and lays the cells out at it because the growth below is computed from their rectangles.
    height_ = designHeight_;
    Prepare();
    // The largest change per title level; a cell of explicit height takes its change itself,
    // and the levels then add up.
    std::vector<int32_t> levels(static_cast<size_t>(std::max(levelCount, 1)), INT32_MIN);
    bool summed = false;
    for (CpgColumnTitleCell* c : allCells) {
        if (!c->cell || !c->cell->hasGrowingControls) continue;
        size_t level = 0;
        for (const CpgColumnTitleCell* p = c->parent; p; p = p->parent) ++level;
        if (level >= levels.size()) levels.resize(level + 1, INT32_MIN);
        const int32_t change = c->cell->ComputeGrowth(c->cell->rect, TitleWidthChange(grid_, *c),
                                                      false);
        // INT32_MIN stands for a level without growing cells, so that a real negative change is
        // kept as a level's largest; the sums below count such a level as 0.
        levels[level] = std::max(levels[level], change);
        if (c->explicitHeight >= 0) {
            c->explicitHeight = std::max(c->explicitHeight + change, 0);
            summed = true;
        }
    }
    int64_t change = 0;
    // With explicit heights each level changes by its own amount. Otherwise Prepare divides the
    // total evenly among the levels, so the largest change has to be granted to each: two levels
    // with a largest change of 50 add 100.
    if (summed) {
        for (int32_t v : levels) change += v == INT32_MIN ? 0 : v;
    } else {
        int32_t largest = INT32_MIN;
        for (int32_t v : levels) largest = std::max(largest, v == INT32_MIN ? 0 : v);
        change = int64_t{largest} * std::max(levelCount, 1);
    }
    height_ = Clamp32(std::max<int64_t>(int64_t{designHeight_} + change, 0));
    Prepare();
}

void CpgColumnTitle::Prepare() {
    const int32_t h = height_;
    const int32_t line = grid_.rowLineWidth;
    // Lays a cell out at (x, y) with the height a; returns its width.
    struct Layout {
        CpgDetailGrid& grid;
        int32_t levels;
        int32_t total;
        int32_t line;
        int32_t Cell(CpgColumnTitleCell& c, int32_t x, int32_t y, int32_t a) {
            int32_t width = 0;
            int32_t height = 0;
            if (c.groupTitle) {
                // A group title takes one band and leaves the rest of the height to its children.
                // With a total of 300 and three levels the group takes 100, and a leaf directly
                // below it gets the remaining 200, so leaves end at the same bottom.
                const int32_t band = c.explicitHeight >= 0 ? c.explicitHeight
                                                           : total / std::max(levels, 1);
                height = band - line;
                int32_t cx = x;
                c.firstLeaf = INT32_MAX;
                c.lastLeaf = -1;
                for (auto& child : c.children) {
                    const int32_t w = Cell(*child, cx, y + band, a - band);
                    cx += w;
                    c.firstLeaf = std::min(c.firstLeaf, child->firstLeaf);
                    c.lastLeaf = std::max(c.lastLeaf, child->lastLeaf);
                }
                width = cx - x;
            } else {
                width = c.column ? c.column->width : 0;
                height = a - line;
                c.firstLeaf = c.lastLeaf = c.column ? c.column->index : 0;
            }
            // The returned width still contains the column line while the rectangle leaves it out,
            // so the next cell starts behind the line.
            const int32_t full = width;
            bool last = c.lastLeaf >= 0 && c.lastLeaf < static_cast<int32_t>(grid.columns.size()) &&
                        grid.IsLastShownColumn(*grid.columns[c.lastLeaf]);
            if (!last) width -= grid.colLineWidth;
            c.rect = RECT{x, y, x + width, y + height};
            if (c.cell) {
                c.cell->rect = c.rect;
                c.cell->LayoutControls(c.rect, TitleWidthChange(grid, c), 0);
            }
            return full;
        }
    } layout{grid_, levelCount, h, line};
    int32_t x = grid_.columns.empty() ? 0 : grid_.columns.front()->x;
    for (auto& c : cells) x += layout.Cell(*c, x, 0, h);
}

void CpgColumnTitle::AfterPlace() {
    // A title that shows counts as a started frame, so the rows after it do not place the top
    // border again.
    if (visible && GetHeight() > 0) grid_.frameStarted = true;
    CpgSection::AfterPlace();
}

void CpgColumnTitle::NewPage() {
    // With rows running across (direction 2) a title in the first page column gains nothing from
    // the next one, which starts at the same top, so it moves to a new page. Before the second
    // entry it also takes a new page.
    if (grid_.pageColumnCount > 1 && grid_.currentEntry > 0 &&
        (grid_.pageColumnDirection != 2 || grid_.pageColumn > 0))
        grid_.NextPageColumn();
    else
        grid_.BreakPage();
}

CpgColumnContent::CpgColumnContent(CpgDetailGrid& grid)
    : CpgDetailChildSection(grid, &grid.model.ColumnContent) {}

int32_t CpgColumnContent::GetDefaultOutlineLevel() {
    // Kept for the run: the rows lie below every bookmarked group.
    if (outlineLevel == 0) outlineLevel = 1 + grid_.CountBookmarkedGroups(grid_.groups.size());
    return outlineLevel;
}

int32_t CpgColumnContent::GetRoom() {
    int32_t room = grid_.GetRemainingHeight();
    // The last group's footer spans all page columns and comes below them, so every column keeps
    // that much room free.
    if (grid_.groupColumnMode && grid_.lastGroup)
        room -= grid_.lastGroup->footer->GetVisibleHeight();
    return room;
}

// The room comes from the page position and the grid's own sections, which only the placing
// changes (what runs between, the record's move and its page-record event, changes templates,
// which the sections take only when formatted); repeated report footers are formatted and
// measured at each asking.
bool CpgColumnContent::RoomHoldsUntilPlaced() {
    return !grid_.generator.HasRepeatedFooters();
}

int64_t CpgColumnContent::GetRecordKey() {
    return int64_t{grid_.currentEntry} + 1;
}

int32_t CpgColumnContent::GetHeight() {
    return Clamp32(int64_t{height_} * std::max<int64_t>(grid_.segments.size(), 1));
}

bool CpgColumnContent::NeedsClip() {
    return grid_.adaptMethod == 1 && grid_.GetFullWidth() > grid_.GetPrintableWidth();
}

void CpgColumnContent::BeforeMeasure() {
    grid_.MoveToEntry(grid_.currentEntry);
}

int32_t CpgColumnContent::GetCellCount() {
    return static_cast<int32_t>(grid_.columns.size());
}

CpgCellRoot* CpgColumnContent::GetCell(int32_t i) {
    return grid_.columns[i]->cell.get();
}

void CpgColumnContent::Prepare() {
    const int32_t dy = height_ - designHeight_;
    for (auto& c : grid_.columns) {
        if (!c->cell) continue;
        // The last shown column has no line on its right and keeps its whole width; the other
        // cells leave the column line's width uncovered so that their background does not run into
        // it.
        const bool last = grid_.IsLastShownColumn(*c);
        c->cell->rect = RECT{c->x, 0, c->x + c->width - (last ? 0 : grid_.colLineWidth),
                             height_ - grid_.rowLineWidth};
        c->cell->LayoutControls(c->cell->rect, c->width - c->designWidth, dy);
    }
}

void CpgColumnContent::Measure() {
    const int32_t b = rowsPerPage;
    const int32_t across = grid_.pageColumnDirection == 2 ? grid_.pageColumnCount : 1;
    // GenerateRow leaves a full page open when a group footer comes next. If another row follows
    // on that page after all, this moves it on before it is measured, since the change of page
    // resets the row count and the budget.
    if (b > 0 && rowsOnPage >= int64_t{b} * across) NewPage();
    int32_t h = Clamp32(std::max<int64_t>(int64_t{designHeight_} + MeasureCells(), 0));
    if (b > 0 && adjustRowHeight) {
        // The budget is taken once, at the first row of a page or page column, and kept for the
        // rows after it. Taking it again per row would divide a room that earlier rows have
        // already used up.
        if (rowsOnPage == 0 || budget < 0) budget = grid_.GetRemainingHeight();
        // With a budget the measured height gives way to the share: 1000 over three rows gives
        // 333, 333 and 334. A single row per page may still be taller than the budget, and rows
        // running across take the plain quotient.
        if (grid_.pageColumnDirection == 2)
            h = budget / b;
        else if (b == 1)
            h = std::max(h, budget);
        else
            h = ShareOfBudget(budget, b, rowsOnPage % b);
    }
    height_ = h;
    Prepare();
}

int32_t CpgColumnContent::MeasureCells() {
    // The largest change of the cells that change height: a row shrinks only when every such
    // cell shrinks (Prepare leaves CanShrink on all cells or on none).
    bool any = false;
    int32_t change = INT32_MIN;
    for (auto& c : grid_.columns) {
        if (!c->cell || !c->cell->hasGrowingControls) continue;
        // Covered columns are not drawn within the row, so their text must not make it taller. The
        // room the covering header needs comes from stretching the instance's last rows instead.
        if (c->occupiedBy && !c->occupiedBy->coveredColumns.empty()) continue;
        const bool last = grid_.IsLastShownColumn(*c);
        const RECT r{c->x, 0, c->x + c->width - (last ? 0 : grid_.colLineWidth),
                     designHeight_ - grid_.rowLineWidth};
        change = std::max(change, c->cell->ComputeGrowth(r, c->width - c->designWidth, false));
        any = true;
    }
    return any ? change : 0;
}

void CpgColumnContent::BeforeBand() {
    CpgDetailChildSection::BeforeBand();
    // After the border on purpose: the areas take the current position as their top, and placing
    // the top border moves it.
    grid_.NoteOccupiedRowTop();
}

void CpgColumnContent::BeforePlace() {
    CpgSection::BeforePlace();
    // Sets the data to this entry again, so that the host's event and the page group totals below
    // read this row whatever was printed since it was measured.
    grid_.MoveToEntry(grid_.currentEntry);
    CVXReport& report = grid_.generator.report();
    if (IvxReportHost* host = report.GetHostLinkFor(IvxReportHost::kHearsPageProcessRecord))
        host->OnPageProcessRecord(&report);
    // Totals per page are gathered while measuring and only read back in the output pass; adding
    // them in both passes would count each row twice.
    if (!engine().IsOutputPass() && visible)
        for (CpgGroup* pg : grid_.pageGroups) pg->model->AccumulateRecord();
    // Stores the height as placed, 0 for a hidden row. Later estimates and the open occupied areas
    // read it in place of the measured height.
    if (grid_.currentEntry >= 0 && grid_.currentEntry < static_cast<int32_t>(grid_.rowHeights.size()))
        grid_.rowHeights[grid_.currentEntry] = visible ? GetHeight() : 0;
}

void CpgColumnContent::AfterPlace() {
    if (visible && GetHeight() > 0) grid_.frameStarted = true;
    CpgSection::AfterPlace();
    // Page columns of a group end at different heights; the lowest bottom tells where the next
    // section over the full width may start.
    if (grid_.groupPageColumns)
        grid_.lowestBottom = std::max(grid_.lowestBottom, engine().GetCurrentPosition());
}

void CpgColumnContent::NewPage() {
    // A row running across that does not fit in the first page column would not fit in the next
    // one either, as that starts at the same top. Only from the second page column on does it step
    // sideways.
    if (grid_.pageColumnCount > 1 && grid_.currentEntry > 0 &&
        (grid_.pageColumnDirection != 2 || grid_.pageColumn > 0))
        grid_.NextPageColumn();
    else
        grid_.BreakPage();
    // The budget belonged to the room left behind; -1 makes the next measuring take it afresh.
    budget = -1;
}

void CpgColumnContent::FillBlankRows(int32_t reserve) {
    CvxPageEngineImpl& e = engine();
    if (!e.IsPageOpen()) return;
    // Taken from the template and not from rowsPerPage, which may have been set to -1 or to a
    // number worked out for the page columns.
    const int32_t target = grid_.model.ColumnContent.RowsPerPage;
    const bool toBottom = target <= 0 || rowsPerPage < 0;
    if (toBottom && grid_.generator.report().ContinuePrint) return;
    // Blank rows continue the shares of the page budget where the data rows stopped, so that both
    // together come out at the budget; without a budget they take the design height.
    const int32_t h = !toBottom && adjustRowHeight && budget > 0 && target > 0
                          ? ShareOfBudget(budget, target, rowsOnPage % target)
                          : designHeight_;
    int64_t room = int64_t{grid_.GetRemainingHeight()} - reserve;
    if (h <= 0 || h > room) return;
    // Across the page columns (direction 2) a line of the band holds one row per page column;
    // the open line is completed first.
    const int32_t across = grid_.pageColumnDirection == 2 ? std::max(grid_.pageColumnCount, 1) : 1;
    // Counts whole lines of the band first. With three page columns, a target of 4, seven rows
    // placed and page column 1 open, two lines are left, which is 2 x 3 - 1 = 5 rows and makes 12
    // in all.
    int64_t n = toBottom ? room / h : int64_t{target} - rowsOnPage / across;
    if (across > 1) n = n * across - grid_.pageColumn;
    for (int64_t i = 0; i < n; ++i) {
        // Each new line of the band notes its top, because StepAcross returns to rowsTop for the
        // following page columns.
        if (across > 1 && grid_.pageColumn == 0) grid_.rowsTop = e.GetCurrentPosition();
        if (grid_.GetRemainingHeight() - reserve < h) break;
        PlaceBlankRow(h);
        if (across > 1) grid_.StepAcross();
    }
    grid_.frameStarted = true;
}

void CpgColumnContent::PlaceBlankRow(int32_t h) {
    CvxPageEngineImpl& e = engine();
    const int32_t saved = height_;
    // The section takes the blank row's height while the row is placed and recorded, and gets its
    // own back below, so the measured height of the data row is not lost.
    height_ = h;
    grid_.PlaceTopBorder();
    e.PlaceBand(h, false);
    if (CvxMetaCellGraphics* cells = e.GetCellRecorder()) {
        // A blank row of cells: an empty text over the first control of each column.
        for (const AdaptSegment& seg : grid_.segments) grid_.RecordSegmentBox(*this, seg, h);
        for (auto& c : grid_.columns)
            if (c->cell && !c->cell->controls.empty() && !c->occupiedBy)
                cells->AddEmptyCell(*c->cell->controls.front(), nullptr);
    } else if (CvxMetaPageGraphics* g = GetRecorder()) {
        // A blank row: the cells' backgrounds and lines, no data.
        for (auto& c : grid_.columns) {
            const bool last = grid_.IsLastShownColumn(*c);
            const RECT r{c->x, 0, c->x + c->width - (last ? 0 : grid_.colLineWidth),
                         h - grid_.rowLineWidth};
            if (c->cell && e.GetGenerateStyle() != 2) g->FillBackRect(r, c->cell->GetBackColor());
            grid_.DrawCellLines(r, last);
        }
    }
    // Blank rows count like data rows: the alternating colours run on over them, and the limit of
    // rows per page includes them.
    ++rowsInRun;
    ++rowsOnPage;
    height_ = saved;
    grid_.frameStarted = true;
    grid_.generator.SetPageEmpty(false);
    // The group's columns close below their longest one.
    if (grid_.groupPageColumns)
        grid_.lowestBottom = std::max(grid_.lowestBottom, e.GetCurrentPosition());
}

void CpgColumnContent::AppendBlankRows(int32_t reserve) {
    if (!engine().IsPageOpen()) return;
    // Page columns down the page: every column from the current one fills to its bottom; the
    // last keeps the room of the sections that follow.
    if (grid_.pageColumnCount > 1 && grid_.pageColumnDirection != 2 && grid_.pageGroups.empty() &&
        !grid_.groupPageColumns)
        while (grid_.pageColumn < grid_.pageColumnCount - 1) {
            FillBlankRows(0);
            // NextPageColumn may end in a page break, which goes back to page column 0. The
            // comparison ends the loop when no later column was reached, so the filling cannot go
            // round for ever.
            const int32_t before = grid_.pageColumn;
            grid_.NextPageColumn();
            if (grid_.pageColumn <= before) break;
        }
    FillBlankRows(reserve);
}

uint32_t CpgColumnContent::CellBackColor(const CVXCellBase& cell) const {
    const CVXColumnContent& row = grid_.model.ColumnContent;
    const uint32_t own = cell.BackColor;
    // Alternation replaces only the row's own colour. A cell whose colour differs from the row's
    // keeps it in every row, and equal row colours switch the alternation off.
    if (own != row.BackColor || row.AlternatingBackColor == row.BackColor) return own;
    const int32_t n = std::max(grid_.pageColumnCount, 1);
    // The counts are those before the row is added.
    if (grid_.pageColumnDirection == 2) {
        const int32_t band = (rowsInRun + n) / n;
        return band % 2 == 1 ? own : row.AlternatingBackColor;
    }
    // Here the count starts anew in each page column, since StartOfPage clears rowsOnPage, so
    // every column begins with the row's own colour. The case below counts on through the group
    // instance instead.
    if (grid_.pageColumnDirection == 3) return rowsOnPage % 2 == 1 ? row.AlternatingBackColor : own;
    return rowsInRun % 2 == 1 ? row.AlternatingBackColor : own;
}

void CpgColumnContent::GenerateRow(int32_t record) {
    recordNo = record;
    // rowPlaced is true only between the counting and the return. A page change made in that span
    // then sees the row as done, and NextUnplacedEntry goes on from the entry after it. The guard
    // clears it on early returns and exceptions as well.
    rowPlaced = false;
    Generate();
    if (visible) {
        ++rowsInRun;
        ++rowsOnPage;
    }
    rowPlaced = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{rowPlaced};
    const int32_t b = rowsPerPage;
    const int32_t across = grid_.pageColumnDirection == 2 ? grid_.pageColumnCount : 1;
    if (b <= 0 || rowsOnPage < int64_t{b} * across) return;
    // Only the trailing footers left: they close this page.
    const auto& rows = grid_.Rows();
    int32_t next = grid_.currentEntry + 1;
    bool detailLeft = false;
    for (int32_t i = next; i < grid_.RowCount(); ++i)
        if (rows[i].kind != kRowEntryGroupFooter) {
            detailLeft = true;
            break;
        }
    if (!detailLeft) return;
    // The footer belongs to the rows above it, so the full page stays open for it unless the
    // template counts group sections in. The next row then breaks the page in Measure.
    if (next < grid_.RowCount() && rows[next].kind == kRowEntryGroupFooter &&
        !grid_.model.ColumnContent.RowsIncludeGroup)
        return;
    NewPage();
}

// ---- Group sections ---------------------------------------------------------------------------

CpgGroupSectionCell::CpgGroupSectionCell(CpgSection& section, CVXGroupSection* model)
    : CpgCellRoot(&section, model, section.engine(), kGroupSectionCell), model_(model) {}

uint32_t CpgGroupSectionCell::GetBackColor() const {
    return model_->BackColor;
}

CpgGroupSection::CpgGroupSection(CpgGroup& g, CVXGroupSection* section, bool isHeader)
    : CpgDetailChildSection(g.grid, section),
      cell(*this, section),
      group(g),
      model(section),
      header(isHeader) {
    cell.ownerSection = this;
    cell.CreateControls(&section->Controls);
    NoteControlFlags();
    newPageStyle = section->NewPage;
    newPageColumn = section->NewPageColumn;
    repeatOnPage = section->RepeatOnPage;
    printGridBorder = section->PrintGridBorder;
    keepTogether = section->KeepTogether;
    if (isHeader)
        groupKeepTogether = static_cast<CVXGroupHeader*>(section)->GroupKeepTogether;
    const CVXBorder& b = g.grid.model.Border;
    // Only a grid whose border is an outer border alone may leave it out of group sections.
    const bool outerOnly = b.Styles != 0 && b.Pen.Width > 0 &&
                           !(b.InnerStyles != 0 && b.InnerPen.Width != 0) && !b.Shadow;
    if (!outerOnly) printGridBorder = true;
}

int32_t CpgGroupSection::GetRoom() {
    if (header) {
        int32_t room = grid_.GetRemainingHeight();
        // GetRemainingHeight has already taken the top border off because the frame is not
        // started. For a header printed inside the border that amount is given back here.
        if (printGridBorder && !grid_.frameStarted && !repeatedCopy) room += grid_.topBorder;
        return room;
    }
    int64_t room = engine().GetRemainingPageHeight();
    // The list runs from the outer groups to the inner ones, so the loop stops at this group and
    // takes off only the footers of groups around it, which still have to fit below this footer.
    for (const auto& g : grid_.groups) {
        if (g.get() == &group) break;
        if (g->pageGroup || g->footer->repeatOnPage) room -= g->footer->GetVisibleHeight();
    }
    room -= grid_.generator.SumRepeatedFooterHeights();
    if (!grid_.allRowsPlaced) {
        if (printGridBorder && grid_.bottomBorder - grid_.rowLineWidth >= 0)
            room -= grid_.bottomBorder - grid_.rowLineWidth;
        if (!grid_.frameStarted) room -= grid_.topBorder;
    }
    return Clamp32(room);
}

int64_t CpgGroupSection::GetRecordKey() {
    return GroupSectionKey(grid_.currentEntry, engine().GetPassPageCount(), group.pageGroup,
                           repeatedCopy);
}

int32_t CpgGroupSection::GetHeight() {
    // Method 2 draws the section once per segment, one below the other, so its height on the page
    // is the single height times the number of segments. DrawContent makes as many copies.
    if (grid_.adaptMethod == 2)
        return Clamp32(int64_t{height_} * std::max<int64_t>(grid_.segments.size(), 1));
    return height_;
}

bool CpgGroupSection::BreaksAfter() {
    // After the last entry no break is made, so a break-after style does not leave an empty page
    // behind the grid.
    return grid_.currentEntry < grid_.RowCount() - 1;
}

bool CpgGroupSection::IsRepeatedPart() {
    return repeatOnPage || group.pageGroup;
}

void CpgGroupSection::BeforeMeasure() {
    // Repeated copies and page group sections have had their records set by PlaceRepeated and
    // PlacePageGroupSection. Moving to the current entry here would undo that.
    if (!repeatedCopy && !group.pageGroup) grid_.MoveToEntry(grid_.currentEntry);
}

void CpgGroupSection::BeforePlace() {
    CpgDetailGrid& g = grid_;
    CpgReport& gen = g.generator;
    if (header) {
        // A new group instance starts its alternating colours from the beginning.
        g.content.rowsInRun = 0;
        if (g.currentEntry > 0) {
            if (repeatOnPage && BreaksBefore(newPageStyle))
                g.BreakPageOnce();
            else if (BreaksBefore(newPageColumn) && !gen.IsPageEmpty())
                g.NextPageColumn();
        }
        if (group.limitsPerPage > 0 && model->Visible) {
            // With a limit of 3 the fourth header on a page finds the count at 3 and breaks.
            // AfterPageStart sets the count to 0, and the header then counts itself as the first
            // on the new page.
            if (group.instancesOnPage >= group.limitsPerPage) g.BreakPageOnce();
            ++group.instancesOnPage;
        }
    }
    // The steps for a footer depend on each other: blank rows fill the room above it first, a
    // break may then change the page column, and pushing to the bottom comes last because it
    // measures the room that is left at that point.
    if (!header) g.FillBlankRowsAtFooter(*this, false);
    CpgSection::BeforePlace();
    if (!header && BreaksBefore(newPageColumn) && !gen.IsPageEmpty()) g.NextPageColumn();
    if (!header && visible) PushToBottom();
    if (header && visible && repeatOnPage && !gen.IsPageEmpty() &&
        g.currentEntry + 1 < g.RowCount()) {
        // A repeated header does not stay alone at the bottom of a page.
        const int64_t needed = int64_t{GetHeight()} + g.GetRowEntryHeight(g.currentEntry + 1);
        // The tolerance keeps rounding differences of a few units from breaking a page whose room
        // is practically enough.
        if (g.GetRemainingHeight() < needed - kFitTolerance) g.BreakPage();
    }
    if (header && visible && groupKeepTogether > 1 && g.currentEntry > 0 && !gen.IsPageEmpty() &&
        !InstanceFits(groupKeepTogether == 2)) {
        // The instance (or its start) moves to a fresh page; one taller than a page runs on
        // from there.
        g.BreakPageOnce();
        // The height was measured for the page just left. It is dropped and taken anew, since a
        // measured section may come out differently at the new position.
        if (measuredHeight) {
            DropCachedHeight();
            UpdateHeight();
        }
    }
    // A section outside the grid border closes the frame above it, without growing to the page
    // bottom. The next section inside the border opens a new one.
    if (visible && !printGridBorder && GetHeight() > 0) g.CloseFrame(false);
    // Stored after all the breaks above, when the page the header lands on is settled.
    if (header) group.StoreFirstPage(engine().GetPageNumber());
    if (g.currentEntry >= 0 && g.currentEntry < static_cast<int32_t>(g.rowHeights.size()))
        g.rowHeights[g.currentEntry] = visible ? GetHeight() : 0;
}

bool CpgGroupSection::InstanceFits(bool toFirstRow) {
    CpgDetailGrid& g = grid_;
    CvxPageEngineImpl& e = engine();
    const int32_t position = e.GetCurrentPosition();
    const bool frame = g.frameStarted;
    // The sections are tried down the rest of the page; the position and the frame come back.
    struct Restore {
        // Holds the state the trial changes. The destructor puts it back on each of the returns
        // below, so asking whether the instance fits leaves the page as it was.
        CvxPageEngineImpl& e;
        CpgDetailGrid& g;
        int32_t position;
        bool frame;
        ~Restore() {
            e.SetCurrentPosition(position);
            g.frameStarted = frame;
        }
    } restore{e, g, position, frame};
    // Moves the page position down after each section that fits, so the room asked for next is
    // already smaller. With 250 left and rows of 100, two pass and the third fails.
    const auto place = [&](int64_t h, int64_t room, bool startsFrame) {
        if (h - kFitTolerance > room) return false;
        e.SetCurrentPosition(Clamp32(int64_t{e.GetCurrentPosition()} + h));
        if (startsFrame && h > 0) g.frameStarted = true;
        return true;
    };
    // A header outside the border is tried together with the top border, which the rows after it
    // still have to place.
    if (!place(int64_t{GetHeight()} + (printGridBorder ? 0 : g.topBorder), GetRoom(),
               printGridBorder))
        return false;
    if (this == g.titleHeader && g.title.visible &&
        !place(g.title.GetHeight(), g.title.GetRoom(), true))
        return false;
    std::vector<int32_t> tried;
    bool fits = true;
    for (int32_t i = g.currentEntry + 1; fits && i < g.RowCount(); ++i) {
        const VXRowEntry& r = g.Rows()[i];
        // A header of this group or an outer one, or an outer footer, ends the instance.
        if (r.kind == kRowEntryGroupHeader && r.group <= group.index) break;
        if (r.kind == kRowEntryGroupFooter && r.group < group.index) break;
        const bool detail = r.kind == kRowEntryDetail;
        const CpgGroup* owner = detail ? nullptr : g.groups[static_cast<size_t>(r.group)].get();
        if (owner && owner->pageGroup) continue;  // placed at the top and bottom of the page
        // Entries that have no height yet are measured here against the rest of this page. They
        // are remembered so that a failed trial can clear exactly these and leave heights known
        // before untouched.
        if (g.rowHeights[i] < 0) tried.push_back(i);
        const int32_t h = g.GetRowEntryHeight(i);
        fits = place(h, detail ? g.content.GetRoom() : g.GetRemainingHeight(),
                     detail || (r.kind == kRowEntryGroupHeader ? owner->header : owner->footer)
                                   ->printGridBorder);
        // In this mode the header needs company only from its first detail row, so the trial ends
        // after that row.
        if (toFirstRow && detail) break;
    }
    // Heights measured for this page's rest do not hold on the next page.
    if (!fits)
        for (int32_t i : tried) g.rowHeights[i] = -1;
    return fits;
}

void CpgGroupSection::AfterPlace() {
    CpgDetailGrid& g = grid_;
    if (!header && group.limitsPerPage > 0 && !group.model->Header.Visible) {
        // With the header hidden the instances are counted at their footers.
        if (++group.instancesOnPage >= group.limitsPerPage && BreaksAfter()) {
            group.instancesOnPage = 0;
            g.BreakPage();
        }
    }
    if (!header) {
        // A footer that shows nothing at the top of a page still belongs to the page before.
        const bool nothingShown = !visible || GetHeight() <= 0;
        const int32_t page = engine().GetPageNumber();
        group.StoreLastPage(nothingShown && g.generator.IsPageEmpty() ? page - 1 : page);
        if (visible) g.FillBlankRowsAtFooter(*this, true);
        // Rows after a footer start a new run of alternating colours, whatever group they belong
        // to.
        g.content.rowsInRun = 0;
    }
    if (printGridBorder && visible && GetHeight() > 0) g.frameStarted = true;
    // Comes after the frame has been marked as started, so the title below the header continues
    // that frame instead of placing a second top border.
    if (header && visible && this == g.titleHeader) g.PlaceTitleBelowHeader();
    CpgSection::AfterPlace();
}

void CpgGroupSection::NewPage() {
    // With group page columns a section spans every page column: it moves to the next page.
    if (grid_.pageColumnCount > 1 && !grid_.groupPageColumns)
        grid_.NextPageColumn();
    else
        grid_.BreakPage();
}

void CpgGroupSection::PlaceRepeated() {
    CpgDetailGrid& g = grid_;
    // While the flag is set, GetRecordKey gives the copy a key of its own, a pending row stretch
    // is not spent on it, and the page-limit and blank-row steps pass it by. The destructor clears
    // it even when placing throws.
    repeatedCopy = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{repeatedCopy};
    // The instance around the current entry's record.
    if (g.currentEntry >= 0 && g.currentEntry < g.RowCount()) {
        // The grid's data is set to the current entry first, because the group's instance is
        // looked up by the record the grid then stands on.
        g.MoveToEntry(g.currentEntry);
        if (CVXRecordset* rs = g.model.GetRecordset())
            group.model->SeekInstanceForRecord(rs->RecordNo());
    }
    CVXReport& report = g.generator.report();
    if (IvxReportHost* host = report.GetHostLinkFor(IvxReportHost::kHearsSectionFormat))
        host->OnSectionFormat(&report, model);
    visible = model->Visible;
    if (!visible) return;
    if (!printGridBorder && GetHeight() > 0) g.CloseFrame(false);
    UpdateHeight();
    if (GetHeight() > 0) PlaceWhole();
    if (printGridBorder && GetHeight() > 0) g.frameStarted = true;
    // Leaves the data on the entry being generated, which the row or section waiting for this page
    // still has to print.
    g.MoveToEntry(g.currentEntry);
}

void CpgGroupSection::PushToBottom() {
    CpgDetailGrid& g = grid_;
    const CVXReport& report = g.generator.report();
    if (header || !static_cast<CVXGroupFooter*>(model)->PrintAtBottom || report.ContinuePrint ||
        g.endlessPage)
        return;
    // Fewer entries left than there are groups is taken as a sign that only closing footers
    // follow, so this footer stands near the end of the grid and may go to the page bottom.
    const int32_t left = g.RowCount() - 1 - g.currentEntry;
    const int32_t next = g.currentEntry + 1;
    bool applies = group.pageGroup || repeatOnPage || BreaksAfterStyle(newPageStyle) ||
                   BreaksAfterStyle(newPageColumn) ||
                   left < static_cast<int32_t>(g.groups.size());
    // Looks one entry ahead: when the next section starts a new page, this footer is the last on
    // its own page and is pushed down too.
    if (!applies && next < g.RowCount() && g.Rows()[next].kind != kRowEntryDetail) {
        const CpgGroup& ng = *g.groups[static_cast<size_t>(g.Rows()[next].group)];
        const CpgGroupSection& ns =
            g.Rows()[next].kind == kRowEntryGroupHeader ? *ng.header : *ng.footer;
        applies = BreaksBefore(ns.newPageStyle);
    }
    if (!applies) return;
    CvxPageEngineImpl& e = engine();
    const int64_t space = int64_t{g.GetRemainingHeight()} - GetHeight();
    if (space <= g.rowLineWidth) return;
    const int32_t top = e.GetPageContentRect().top;
    // Starts one row line higher, so that the gap takes in the line under the last row, but not
    // above the content top on a page where nothing has been placed.
    e.SetCurrentPosition(std::max(top, e.GetCurrentPosition() - g.rowLineWidth));
    e.PlaceBand(Clamp32(space), false);
    if (model == nullptr || !g.model.GrowToBottom) return;
    // The pushed footer leaves an empty area above it. With GrowToBottom the column lines run on
    // through it, so the grid looks closed down to the footer.
    g.ExtendColumnLines(Clamp32(space));
}

void CpgGroupSection::PlacePageGroupSection() {
    CVXReport& report = grid_.generator.report();
    CvxPageEngineImpl& e = engine();
    // Between the header's BeginGroup and the footer's EndGroup the rows of the page add
    // themselves through AccumulateRecord. That is why a page header can show totals in the output
    // pass that were not known when it was measured.
    if (!e.IsOutputPass()) {
        // Measuring: the group's record of this page collects the page's rows.
        if (header)
            group.model->BeginGroup(grid_.currentEntry);
        else
            group.model->EndGroup(grid_.currentEntry);
    } else if (CVXRecordset* rs = group.model->GetRecordset()) {
        // On the first page the header comes while pageCounter is still 0 and the footer when it
        // is 1; both give record 0. On the second page the counter is 2 and the record 1.
        const int32_t record = std::max(grid_.pageCounter - 1, 0);
        if (record < rs->RecordCount()) rs->MoveTo(record);
    }
    if (IvxReportHost* host = report.GetHostLinkFor(IvxReportHost::kHearsSectionFormat))
        host->OnSectionFormat(&report, model);
    visible = model->Visible;
    // Page group sections keep their design height: their visible heights are reserved on each
    // page before the rows are placed.
    height_ = designHeight_;
    if (!visible || GetHeight() <= 0) return;
    if (!printGridBorder) grid_.CloseFrame(false);
    PushToBottom();
    PlaceWhole();
    if (printGridBorder) grid_.frameStarted = true;
}

// The first column of the horizontal part being printed (0 outside parts), when the section
// follows the parts rather than showing the grid's left on each of them.
static int32_t PartFirstColumn(const CpgDetailGrid& g, bool fixedLeft) {
    if (fixedLeft || g.segments.empty()) return 0;
    const int32_t first = g.segments.front().first;
    return first > 0 && first < static_cast<int32_t>(g.columns.size()) ? first : 0;
}

// The cell's area: the grid's columns, widened by the side borders when the section leaves
// the grid border out. The controls keep their places from the grid's left; on a later part
// the area reaches to the right end of that part's columns. With group page columns the section
// spans every page column: the grid's width inside its borders, or all of it without them.
static RECT GroupCellArea(CpgDetailGrid& g, int32_t height, bool printGridBorder,
                          bool fixedLeft) {
    const int32_t bottom = height - (printGridBorder ? g.rowLineWidth : 0);
    if (g.groupPageColumns) {
        const int32_t width = g.GetGridWidth();
        if (!printGridBorder) return RECT{0, 0, width, bottom};
        return RECT{g.leftBorder, 0, width - (g.rightBorder - g.colLineWidth), bottom};
    }
    int32_t left = g.columns.empty() ? 0 : g.columns.front()->x;
    // On a later part the right edge is counted from that part's first column while the left edge
    // stays at the grid's left. Columns at 0, 100 and 200 with a part of width 80 starting at the
    // third give an area from 0 to 280.
    const int32_t partFirst = PartFirstColumn(g, fixedLeft);
    int32_t right = (partFirst > 0 ? g.columns[partFirst]->x : left) +
                    (g.segments.empty() ? g.GetColumnsWidth() : g.segments.front().width);
    if (!printGridBorder) {
        left -= g.leftBorder;
        right += g.rightBorder - g.colLineWidth;
    }
    return RECT{left, 0, right, bottom};
}

void CpgGroupSection::Prepare() {
    cell.rect = GroupCellArea(grid_, height_, printGridBorder, model->HNewPageFixed);
    cell.LayoutControls(cell.rect, 0, height_ - designHeight_);
}

int32_t CpgGroupSection::MeasureEntry() {
    // Only a section at rest whose height comes from its data can be measured ahead. One being
    // formatted, or one whose height depends on its position, is estimated at its design height.
    if (!measuredHeight || positionDependentHeight || phase() != 0 || repeatedCopy)
        return designHeight();
    // Measured for the grid's current entry; the section keeps the height it has, which the
    // page's reserves for repeated sections read.
    const int32_t kept = height_;
    // Works on the entry GetRowEntryHeight has put into currentEntry for the time of the call. The
    // section's own height and layout are put back below.
    BeforeMeasure();
    Measure();
    const int32_t h = GetHeight();
    height_ = kept;
    Prepare();
    return h;
}

void CpgGroupSection::Measure() {
    // Growth is computed from the design height and not from the current one, so measuring the
    // same section again gives the same result.
    const RECT r = GroupCellArea(grid_, designHeight_, printGridBorder, model->HNewPageFixed);
    height_ = designHeight_ + (cell.hasGrowingControls ? cell.ComputeGrowth(r, 0, false) : 0);
    Prepare();
}

void CpgGroupSection::DrawContent() {
    CvxMetaPageGraphics* gr = GetRecorder();
    if (!gr) return;
    CpgDetailGrid& g = grid_;
    // HNewPageFixed: on every horizontal part the section shows the left of the grid, where
    // the first part has it.
    if (CvxPageAdaptStrategy* s = engine().GetAdaptStrategy(); s && !model->HNewPageFixed)
        s->ApplyPartOffset(g.view());
    // On a later part the columns of the parts before lie left of the page's content: nothing
    // of the section is drawn there.
    const int32_t partFirst = PartFirstColumn(g, model->HNewPageFixed);
    if (partFirst > 0)
        gr->PushClipRect(RECT{g.columns[partFirst]->x - g.colLineWidth, 0, INT32_MAX / 2,
                              Clamp32(int64_t{height_} + g.rowLineWidth)});
    // One copy per segment under method 2, otherwise a single one. This has to agree with
    // GetHeight, which reserves the band for the same number of copies.
    const size_t copies = g.adaptMethod == 2 ? std::max<size_t>(g.segments.size(), 1) : 1;
    CvxMetaCellGraphics* cells = engine().GetCellRecorder();
    for (size_t k = 0; k < copies; ++k) {
        if (cells)
            cells->AddBox(model,
                          RECT{cell.rect.left, cell.rect.top, cell.rect.right,
                               Clamp32(int64_t{cell.rect.bottom} + g.rowLineWidth)},
                          model->BackColor);
        cell.Draw();
        if (printGridBorder) g.DrawCellLines(cell.rect, true);
        // Moves the origin left by the width of the segment just drawn and down by one section
        // height, so the next segment's columns come out below the first ones at the same left
        // edge.
        if (k + 1 < copies) gr->OffsetOrigin(-g.segments[k].width, height_);
    }
    if (partFirst > 0) gr->PopClipRect();
}

int32_t CpgGroupSection::GetDefaultOutlineLevel() {
    size_t before = 0;
    while (before < grid_.groups.size() && grid_.groups[before].get() != &group) ++before;
    return 1 + grid_.CountBookmarkedGroups(before);
}

int32_t CpgDetailGrid::CountBookmarkedGroups(size_t count) const {
    int32_t n = 0;
    for (size_t i = 0; i < count && i < groups.size(); ++i) {
        const CpgGroup& g = *groups[i];
        // A group takes an outline level only when its header or footer has a bookmark text. With
        // a bookmarked outer group and a plain one inside it, a third group gets level 1 + 1 = 2,
        // without a gap.
        if (!g.header->bookmarkText.empty() || !g.footer->bookmarkText.empty()) ++n;
    }
    return n;
}

CpgGroup::CpgGroup(CpgDetailGrid& g, CVXGroup* group, int32_t i)
    : CpgObject(&g, group, g.engine()), grid(g), model(group), index(i) {
    limitsPerPage = group->LimitsPerPage;
    pageGroup = group->PageGroup;
    if (pageGroup) {
        // One record per page, filled while the pages are measured.
        group->ReleaseRunData();
        group->PrepareRun();
        group->AddNumberingFields();
    }
    header = std::make_unique<CpgGroupSection>(*this, &group->Header, true);
    footer = std::make_unique<CpgGroupSection>(*this, &group->Footer, false);
}

// Writes one page field of the group recordset's current record.
static void StoreGroupPage(CVXGroup& group, CVXField* field, int32_t page, bool onlyWhenNull) {
    CVXRecordset* rs = group.GetRecordset();
    // Nothing is written without a record to write to, or while the recordset is in the middle of
    // appending one.
    if (!field || !rs || !rs->GetStore() || rs->IsAppending() || rs->GetRecordCount() == 0)
        return;
    // Keeps the first page once it is known, however often the header is placed. The last page is
    // written without this test, so the latest footer wins.
    if (onlyWhenNull && !field->IsNull()) return;
    rs->SetEditState();
    field->SetAsInteger(page);
    rs->Post();
}

// Needed before every measuring pass: the first page is written only into empty fields, so numbers
// left from an earlier pass would otherwise stay. The recordset goes back to the record it stood
// on.
void CpgGroup::ClearPageNumbers() {
    CVXField* first = model->GetFirstPageField();
    CVXField* last = model->GetLastPageField();
    CVXRecordset* rs = model->GetRecordset();
    if (!first || !last || !rs || !rs->GetStore() || rs->IsAppending()) return;
    const int32_t kept = rs->GetStore()->GetRecordNo();
    for (int32_t k = 0; k < rs->GetRecordCount(); ++k) {
        rs->MoveToRecord(k);
        rs->SetEditState();
        first->Clear();
        last->Clear();
        rs->Post();
    }
    if (kept >= 0 && kept < rs->GetRecordCount()) rs->MoveToRecord(kept);
}

void CpgGroup::StoreFirstPage(int32_t page) {
    StoreGroupPage(*model, model->GetFirstPageField(), page, true);
}

void CpgGroup::StoreLastPage(int32_t page) {
    StoreGroupPage(*model, model->GetLastPageField(), page, false);
}

// ---- The grid ---------------------------------------------------------------------------------

CpgDetailGrid::CpgDetailGrid(CpgReport& gen, CVXDetailGrid& grid, CvxPageEngineImpl& engine)
    : CpgObject(nullptr, &grid, engine),
      model(grid),
      generator(gen),
      title(*this),
      content(*this) {}

CpgDetailGrid::~CpgDetailGrid() = default;

// Before Prepare has set a layout the grid behaves as one without rows, so RowCount and the loops
// over it need no test of their own.
const std::vector<VXRowEntry>& CpgDetailGrid::Rows() const {
    static const std::vector<VXRowEntry> kNone;
    return layout_ ? layout_->GetRows() : kNone;
}

int32_t CpgDetailGrid::RowCount() const {
    return static_cast<int32_t>(Rows().size());
}

void CpgDetailGrid::MoveToEntry(int32_t entry) {
    if (layout_ && entry >= 0 && entry < RowCount()) layout_->MoveToRow(entry);
}

void CpgDetailGrid::BuildTitleCell(const CVXColumnTitleCell& m, CpgColumnTitleCell* parent,
                                   std::vector<std::unique_ptr<CpgColumnTitleCell>>& into) {
    // A hidden title cell takes everything below it along: neither its sub titles nor their
    // columns are built.
    if (!m.GetVisible()) return;
    auto cell = std::make_unique<CpgColumnTitleCell>();
    cell->model = const_cast<CVXColumnTitleCell*>(&m);
    cell->parent = parent;
    cell->groupTitle = m.GetGroupTitle();
    // Each title cell has its own controls and font, and belongs to the title section although it
    // is owned by the tree of title cells.
    cell->cell = std::make_unique<CpgCellBase>(this, cell->model, engine());
    cell->cell->ownerSection = &title;
    cell->cell->font = &cell->model->Font;
    cell->cell->CreateControls(&cell->model->Controls);
    const CVXReport* report = model.GetOwnerReport();
    const double fy = report ? report->PixelsPerUnitY : 96.0 / 2.54;
    if (cell->groupTitle) {
        // -1 means no height of its own; the cell then takes an equal share of the title. The
        // design copy lets Measure start from the same value each time.
        cell->explicitHeight = cell->designExplicitHeight =
            m.Height > 0 ? ToLengthUnits(m.Height, fy) : -1;
        if (CVXColumnTitleCells* subs = m.GetSubTitles())
            for (int32_t i = 0; i < subs->GetCount(); ++i)
                BuildTitleCell(*subs->GetAt(i), cell.get(), cell->children);
    } else if (CVXColumn* column = m.GetColumn()) {
        auto c = std::make_unique<CpgColumn>(*this, column);
        cell->column = c.get();
        // Columns are made as the title tree is walked, so their order is that of the leaf titles
        // from left to right. The grid owns them and the title cell only points to its column.
        columns.push_back(std::move(c));
    }
    into.push_back(std::move(cell));
}

void CpgDetailGrid::ComputeBorders() {
    const CVXBorder& b = model.Border;
    // Adds the outer pen, the inner indent and pen, and for right and bottom the shadow. An outer
    // pen of 1 pixel, an indent of 2, an inner pen of 1 and a shadow of 3 make 4 pixels (1024
    // units) on the left and 7 (1792) on the right.
    auto side = [&b](int32_t s) {
        double w = 0;
        if (b.Styles & s) w += b.Pen.Width;
        if (b.InnerStyles & s) w += b.InnerIndent + b.InnerPen.Width;
        if ((s == CVXBorder::kSideRight || s == CVXBorder::kSideBottom) && b.Shadow)
            w += b.ShadowWidth;
        return PenUnits(w);
    };
    leftBorder = side(CVXBorder::kSideLeft);
    topBorder = side(CVXBorder::kSideTop);
    rightBorder = side(CVXBorder::kSideRight);
    bottomBorder = side(CVXBorder::kSideBottom);
    colLineWidth = model.ShowColLine ? PenUnits(model.ColLinePen.Width) : 0;
    rowLineWidth = model.ShowRowLine ? PenUnits(model.RowLinePen.Width) : 0;
}

void CpgDetailGrid::BuildGroups() {
    groups.clear();
    pageGroups.clear();
    limitedGroups.clear();
    repeatedHeaders.clear();
    repeatedFooters.clear();
    for (int32_t i = 0; i < model.Groups.GetCount(); ++i)
        groups.push_back(std::make_unique<CpgGroup>(*this, model.Groups.GetAt(i), i));
    for (auto& g : groups) {
        // Page groups are kept apart from the repeated lists, because they are placed by the page
        // itself at its top and bottom. Their break styles are set to 1, which breaks nothing.
        if (g->pageGroup) {
            pageGroups.push_back(g.get());
            for (CpgGroupSection* s : {g->header.get(), g->footer.get()})
                s->newPageStyle = s->newPageColumn = 1;
        } else {
            if (g->header->repeatOnPage) repeatedHeaders.push_back(g->header.get());
            if (g->footer->repeatOnPage) repeatedFooters.push_back(g->footer.get());
        }
        if (g->limitsPerPage > 0) limitedGroups.push_back(g.get());
        if (pageColumnCount <= 1)
            for (CpgGroupSection* s : {g->header.get(), g->footer.get()}) {
                // With a single page column a break to the next column can only mean a new page. A
                // page style the section already has goes before it.
                if (s->newPageColumn != 1 && s->newPageStyle == 1) s->newPageStyle = s->newPageColumn;
                s->newPageColumn = 1;
            }
    }
}

void CpgDetailGrid::Prepare() {
    CVXReport& report = generator.report();
    // The row layout comes first, since the height and fit tables below get one element per entry.
    // The heights start at -1, not measured.
    layout_ = LayoutRows(model);
    rowHeights.assign(static_cast<size_t>(RowCount()), -1);
    rowFits_.assign(static_cast<size_t>(RowCount()), RowFit{});
    ComputeBorders();
    newPage = model.NewPage;
    appendBlankRow = model.AppendBlankRow;
    endlessPage = false;
    pageColumnCount = std::max(model.PageColumnCount, 1);
    pageColumnSpacing = ToLengthUnits(model.PageColumnSpacing, report.PixelsPerUnitX);
    pageColumnDirection = model.PageColumnDirection;
    title.repeatStyle = model.ColumnTitle.RepeatStyle;
    title.keepTogether = model.ColumnTitle.KeepTogether;
    content.keepTogether = model.ColumnContent.KeepTogether;

    columns.clear();
    blankColumnsAdded_ = false;
    title.cells.clear();
    for (int32_t i = 0; i < model.ColumnTitle.TitleCells.GetCount(); ++i)
        BuildTitleCell(*model.ColumnTitle.TitleCells.GetAt(i), nullptr, title.cells);
    // Group title cells left without a visible column disappear.
    std::function<void(std::vector<std::unique_ptr<CpgColumnTitleCell>>&)> prune =
        [&](std::vector<std::unique_ptr<CpgColumnTitleCell>>& list) {
            for (auto& c : list) prune(c->children);
            std::erase_if(list, [](const auto& c) { return !c->HasLeaf(); });
        };
    prune(title.cells);
    // Runs after the pruning, so the levels count only titles that remain. It also numbers the
    // columns, and the occupied columns below are stored by these numbers.
    title.levelCount = CollectTitleCells();

    // A row shrinks only when all its cells can: with some but not all of them, none does.
    const auto canShrink = [](const auto& c) { return c->cell && c->cell->canShrink; };
    const auto withCell = [](const auto& c) { return c->cell != nullptr; };
    if (std::any_of(columns.begin(), columns.end(), canShrink) &&
        std::count_if(columns.begin(), columns.end(), canShrink) !=
            std::count_if(columns.begin(), columns.end(), withCell))
        for (auto& c : columns) {
            if (!c->cell) continue;
            c->cell->canShrink = false;
            if (c->cell->controls.size() == 1) c->cell->controls.front()->canShrink = false;
        }
    // -1 stands for no limit of rows; continuous printing uses it whatever the template says.
    content.rowsPerPage = report.ContinuePrint ? -1 : model.ColumnContent.RowsPerPage;
    content.adjustRowHeight = model.ColumnContent.AdjustRowHeight && !report.ContinuePrint;
    title.NoteControlFlags();
    content.NoteControlFlags();
    // A row that shares out the page budget gets its height from Measure even when none of its
    // controls can grow.
    content.measuredHeight =
        content.measuredHeight || (content.rowsPerPage > 0 && content.adjustRowHeight);
    BuildGroups();
    for (auto& g : groups) {
        g->occupying = !g->pageGroup && g->model->Header.Visible && g->model->Header.OccupyColumn;
        if (!g->occupying) continue;
        // "Name;(GridRight)": each name covers its column.
        const std::u16string& list = g->model->Header.OccupiedColumns;
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(u';', start);
            if (end == std::u16string::npos) end = list.size();
            if (CpgColumn* c = FindAlignColumn(list.substr(start, end - start))) {
                // The column remembers the group that covers it, and the group lists the column by
                // number. The numbers are sorted below, since the names may come in any order
                // while the drawing takes front and back as the leftmost and rightmost columns.
                if (!c->occupiedBy) g->coveredColumns.push_back(c->index);
                c->occupiedBy = g.get();
            }
            start = end + 1;
        }
        std::sort(g->coveredColumns.begin(), g->coveredColumns.end());
        if (!g->coveredColumns.empty()) pageColumnDirection = 1;
        // A header repeated on page shows its columns' values whole on every page: their text
        // boxes (static, system variable, field, summary and memo boxes) keep no text per row
        // to continue on the next page.
        if (g->model->Header.SameAsColumn && g->header->repeatOnPage)
            for (int32_t index : g->coveredColumns)
                if (CpgColumn& c = *columns[static_cast<size_t>(index)]; c.cell)
                    for (auto& control : c.cell->controls)
                        if (auto* box = dynamic_cast<CpgTextBox*>(control.get())) box->DropPageSpan();
        // An occupying header is not placed as a section of its own at the page top.
        // DrawOccupiedArea shows it beside the rows on each part, so a repeated copy as well would
        // print it twice.
        std::erase(repeatedHeaders, g->header.get());
    }
    lastGroup = nullptr;
    // Picks the innermost group that is neither a page group nor an occupying one. Its instances
    // are what the page columns are then filled with.
    if (model.PageColumnGroupNA && pageColumnCount > 1)
        for (auto it = groups.rbegin(); it != groups.rend() && !lastGroup; ++it)
            if (!(*it)->pageGroup && !(*it)->occupying) lastGroup = it->get();
    groupPageColumns = lastGroup != nullptr;
    groupColumnMode = false;
    if (groupPageColumns) {
        title.repeatStyle = kRepeatOnPageColumn | kRepeatWithHeader;
        // A new page column of a section becomes a new page.
        for (auto& g : groups)
            for (CpgGroupSection* sec : {g->header.get(), g->footer.get()})
                if (sec->newPageColumn != 1) {
                    sec->newPageStyle = sec->newPageColumn;
                    sec->newPageColumn = 1;
                }
        // In this mode each instance's rows are spread evenly over the page columns by
        // CountGroupRowsPerColumn. Filling down (direction 1) allows it only while the last
        // group's sections start and end no pages.
        groupColumnMode = pageColumnDirection == 3 ||
                          (pageColumnDirection == 1 && lastGroup->header->newPageStyle == 1 &&
                           lastGroup->footer->newPageStyle == 1);
    }
    // A row that closes an occupied instance may grow to its header's height.
    for (auto& g : groups)
        if (g->occupying && !g->coveredColumns.empty()) content.measuredHeight = true;
    if (report.ContinuePrint && pageColumnDirection == 1) pageColumnCount = 1;
    const int32_t count = static_cast<int32_t>(columns.size());
    // At least one column stays free, so that a template fixing all of them still leaves something
    // to move on from part to part.
    fixCols = std::clamp(model.FixCols, 0, std::max(count - 1, 0));
    for (int32_t i = 0; i < fixCols; ++i) columns[i]->fixed = true;
    if (pageColumnCount < 2) pageColumnDirection = 1;
    if (model.PrintAdaptFitText && model.PrintAdaptMethod != 3) {
        // Columns widen to show their texts in full.
        std::vector<CVXColumn*> models;
        for (const auto& c : columns) models.push_back(c->model);
        std::vector<int32_t> needed;
        CVXTextBox::CalcContentCellControlFullViewWidth(model, models, needed);
        for (size_t i = 0; i < columns.size() && i < needed.size(); ++i)
            if (needed[i] > 0)
                columns[i]->width = std::max(columns[i]->width,
                                             Clamp32(int64_t{needed[i]} + colLineWidth));
        MoveToEntry(0);
    }

    // The width the columns have: the page (or first page column) less the side borders.
    CvxPageEngineImpl& e = engine();
    int32_t contentLeft = 0, contentRight = 0;
    e.GetHorizontalContentEdges(contentLeft, contentRight);
    const int32_t pageWidth = contentRight - contentLeft;
    // Shared borders are passed as false because they are settled only further down, from the
    // adapt method that this width helps to choose.
    const PageColumnRange first =
        ComputePageColumnRange(0, pageWidth, pageColumnCount, pageColumnSpacing, false, 0, 0);
    const int64_t available = int64_t{first.right - first.left} - leftBorder - rightBorder;
    const bool fit = GetColumnsWidth() <= available;
    adaptMethod = NormalizeAdaptMethod(model.PrintAdaptMethod, false, pageColumnCount, fixCols, fit);
    // Group page columns use method 3 whatever the template asks and whether or not the columns
    // fit.
    if (groupPageColumns) adaptMethod = 3;
    if (CvxCellSink* writer = e.IsCellRun() ? e.GetTopExportWriter() : nullptr) {
        const CvxCellSink::Options& o = writer->options();
        if (!o.sameAsPrint && pageColumnCount <= 1) PrepareCellLayout(o.exportPageBreak);
        // The title repeats on the pages of a cell export only where the export asks for it.
        if (pageColumnCount == 1 && (title.repeatStyle & kRepeatOnPage)) {
            const bool repeats = writer->IsSpreadsheetExport()
                                     ? !o.columnTitleForbidRepeat
                                     : o.exportPageBreak && !o.onlyExportDetailGrid;
            if (!repeats) title.repeatStyle = 1;
        }
    }
    // Tested after the cell layout above, which may itself have made the page endless. Breaks,
    // limits and blank rows have to be switched off in both cases.
    if (const PageMetafile* recording = e.GetRecordingMetafile();
        recording && recording->IsUnbounded()) {
        // One endless page: nothing breaks a page, and no blank rows fill one.
        endlessPage = true;
        appendBlankRow = false;
        newPage = 1;
        for (auto& g : groups) {
            g->limitsPerPage = 0;
            for (CpgGroupSection* sec : {g->header.get(), g->footer.get()})
                sec->newPageStyle = sec->newPageColumn = 1;
        }
        limitedGroups.clear();
    }

    // A title placed in each page column would appear a second time in the first one if the new
    // page placed it too, so the page bit gives way.
    if ((pageColumnDirection == 2 || groupPageColumns) && (title.repeatStyle & kRepeatOnPageColumn))
        title.repeatStyle &= ~kRepeatOnPage;
    // With one page column a title per column is a title per page.
    if (pageColumnCount == 1 && title.repeatStyle == kRepeatOnPageColumn)
        title.repeatStyle = kRepeatOnPage;
    // Borders are shared when the page columns stand side by side without a gap and the grid fills
    // its page column, either because method 3 fits it in or because its columns are wider than
    // the share.
    sharedBorders = pageColumnCount > 1 && pageColumnSpacing == 0 &&
                    (adaptMethod == 3 || pageWidth / pageColumnCount < GetColumnsWidth());
    SettleTitleHeader();
    if (title.repeatStyle == 0) title.repeatStyle = 1;

    view_ = AdaptGridView{};
    view_.fixCols = fixCols;
    view_.leftBorderWidth = leftBorder;
    view_.centerView = model.CenterView;
    view_.groupPageColumns = groupPageColumns;
    view_.adaptRepeat = model.PrintAdaptRepeat;
    view_.rfcStep = model.PrintAdaptRFCStep;
    view_.borderPrintType = model.BorderPrintType;
    view_.templateMethod = model.PrintAdaptMethod;
    // Comes last because it reads the break styles and appendBlankRow, which the steps above may
    // still have changed.
    SettleBlankRowMode();
}

void CpgDetailGrid::PrepareCellLayout(bool pageBreaks) {
    CvxPageEngineImpl& e = engine();
    adaptMethod = 1;
    if (PageMetafile* recording = e.GetRecordingMetafile(); recording && GetColumnsWidth() > 0) {
        // The page is as wide as the columns, or as far as the undocked controls of the
        // report's own sections reach beyond them (a chart beside the grid stays in the
        // export); without page breaks it is endless.
        int64_t width = GetColumnsWidth();
        generator.ForEachSection(
            [&](CpgSection& section) {
                for (int32_t i = 0; i < section.GetCellCount(); ++i)
                    if (CpgCellRoot* cell = section.GetCell(i))
                        for (const auto& c : cell->controls)
                            if (c->control().Dock == vxdsNone && c->left != CpgControl::kOffPageLeft)
                                width = std::max(width, int64_t{c->left} + c->width);
            },
            kSectionAll & ~kSectionDetailGrid);
        // The paper is made to measure: both margins plus the widest content. Without page breaks
        // the height becomes practically unlimited, and the row limit is lifted so that nothing
        // ends the page.
        MetafilePageInfo& info = recording->PageInfoAt(0);
        info.paperWidth = Clamp32(int64_t{info.leftMargin} + info.rightMargin + width);
        if (!pageBreaks) {
            recording->SetUnbounded(true);
            info.paperHeight = 0x3FFFFFFF;
            content.rowsPerPage = -1;
        }
    }
    // Cells hold each group section once: none repeats, no page groups or limits, no blank rows.
    pageGroups.clear();
    limitedGroups.clear();
    repeatedHeaders.clear();
    repeatedFooters.clear();
    for (auto& g : groups)
        for (CpgGroupSection* sec : {g->header.get(), g->footer.get()}) sec->repeatOnPage = false;
    appendBlankRow = false;
}

void CpgDetailGrid::SettleTitleHeader() {
    titleHeader = nullptr;
    if (!(title.repeatStyle & kRepeatWithHeader)) return;
    // Group page columns carry the title on the last group's header even when that header does not
    // show. TitleFollowsFooters then places the title in another way.
    if (lastGroup) {
        titleHeader = lastGroup->header.get();
        return;
    }
    const auto shows = [](const CpgGroup& g) {
        return g.model->Header.Visible && g.header->designHeight() > 0;
    };
    // The innermost group with a header of its own that shows, else the outermost page group.
    for (auto it = groups.rbegin(); it != groups.rend() && !titleHeader; ++it)
        if (!(*it)->pageGroup && !(*it)->occupying && shows(**it)) titleHeader = (*it)->header.get();
    for (auto it = groups.begin(); it != groups.end() && !titleHeader; ++it)
        if ((*it)->pageGroup && shows(**it)) titleHeader = (*it)->header.get();
    // Without a header to carry it the title stays at the top of the grid.
    if (!titleHeader) title.repeatStyle &= ~kRepeatWithHeader;
}

void CpgDetailGrid::PlaceTitleBelowHeader() {
    // Remembered before the title is placed: PlaceRowEntry lets the instance's page columns start
    // at this point, above the title.
    headerBottom_ = engine().GetCurrentPosition();
    if (!title.visible || title.designHeight() <= 0) return;
    // Asks for the title together with one row, so that a title does not stand alone at the page
    // bottom.
    const int64_t needed = int64_t{title.GetHeight()} + content.GetHeight() - 64;
    const bool fits = needed <= GetRemainingHeight();
    if (!fits) BreakPageOnce();
    // A title that repeats on every page has been placed by the new page already.
    if (fits || !(title.repeatStyle & kRepeatOnPage)) PlaceTitle();
}

bool CpgDetailGrid::TitleFollowsFooters() const {
    // True when the last group's header shows nothing and so cannot carry the title. The title is
    // then placed at the start and again after each footer, provided that the footer does not end
    // the page or repeat.
    if (!groupPageColumns || !lastGroup || !(title.repeatStyle & kRepeatWithHeader)) return false;
    const CpgGroupSection& header = *lastGroup->header;
    const CpgGroupSection& footer = *lastGroup->footer;
    const bool headerShows = lastGroup->model->Header.Visible && header.designHeight() > 0;
    return !headerShows && !footer.repeatOnPage && footer.newPageStyle != CpgSection::kNewPageAfter;
}

void CpgDetailGrid::SettleBlankRowMode() {
    const CVXReport& report = generator.report();
    blankRowsAtEnd = model.AppendBlankRowAtLast && appendBlankRow;
    blankRowsAtBreaks = false;
    if (!appendBlankRow) return;
    // Walks from the innermost group outwards and stops at the first one that ends or fills pages.
    // A page group counts only when its footer is printed at the page bottom, since otherwise
    // there is no gap to fill.
    for (auto it = groups.rbegin(); it != groups.rend() && !blankRowsAtBreaks; ++it) {
        const CpgGroup& g = **it;
        const CpgGroupSection& h = *g.header;
        const CpgGroupSection& f = *g.footer;
        if (g.pageGroup) {
            blankRowsAtBreaks = static_cast<CVXGroupFooter*>(f.model)->PrintAtBottom &&
                                !report.ContinuePrint;
            continue;
        }
        blankRowsAtBreaks =
            f.newPageStyle == CpgSection::kNewPageAfter ||
            f.newPageStyle == CpgSection::kNewPageBeforeAfter || f.repeatOnPage ||
            (!g.occupying && (h.newPageStyle == CpgSection::kNewPageBefore ||
                              h.newPageStyle == CpgSection::kNewPageBeforeAfter)) ||
            (pageColumnCount > 1 && f.newPageColumn == CpgSection::kNewPageAfter);
    }
}

int32_t CpgDetailGrid::FooterReserve(int32_t entry) {
    const auto& rows = Rows();
    int64_t h = 0;
    // Adds up the unbroken run of footers from the given entry on. For footers of groups 2 and 1
    // followed by a header it reserves the first two, so the blank rows leave room for both.
    for (int32_t i = std::max(entry, 0); i < RowCount() && rows[i].kind == kRowEntryGroupFooter;
         ++i) {
        const CpgGroup& g = *groups[static_cast<size_t>(rows[i].group)];
        // These footers are already taken off by GetRemainingHeight; counting them here would
        // reserve their room twice.
        if (g.pageGroup || g.footer->repeatOnPage) continue;
        h += GetRowEntryHeight(i);
    }
    return Clamp32(h);
}

bool CpgGroupSection::ShouldFillBeforeFooter() const {
    const CpgDetailGrid& g = grid_;
    // With group page columns every instance of the last group fills its columns, unless
    // none of its rows is on this page and the footer shows nothing.
    if (g.groupPageColumns && &group == g.lastGroup)
        return g.content.rowsOnPage > 0 || g.pageColumn > 0 || model->Visible;
    const bool atEnd = g.blankRowsAtEnd || (group.occupying && group.model->Header.IncludeFooter);
    const int32_t r = g.currentEntry >= 0 && g.currentEntry < g.RowCount()
                          ? g.Rows()[g.currentEntry].number
                          : -1;
    // Instance numbers count from 0, so the last of five instances has number 4. Without a current
    // entry the number is -1.
    const bool lastInstance = r + 1 >= group.model->GetInstanceCount();
    const CpgGroupSection& h = *group.header;
    const auto around = [](int32_t style) {
        return style == kNewPageAfter || style == kNewPageBeforeAfter;
    };
    const auto before = [](int32_t style) {
        return style == kNewPageBefore || style == kNewPageBeforeAfter;
    };
    bool fill;
    // A group that starts or ends pages is filled at each instance, except at the last one of the
    // outermost group when blank rows go at the end of the grid. Other groups are filled only at
    // their last instance, and not at all in that mode.
    if (around(newPageStyle) || around(newPageColumn) || before(h.newPageStyle) ||
        before(h.newPageColumn))
        fill = !(atEnd && lastInstance && group.index == 0);
    else
        fill = !atEnd && lastInstance;
    // Nothing is filled when the page holds no row and the footer is hidden, which would otherwise
    // give a page of blank rows only.
    return fill && (g.content.rowsOnPage > 0 || model->Visible);
}

bool CpgDetailGrid::BlankRowsAtFooter(const CpgGroupSection& footer, bool after) const {
    // Page groups, repeated copies and the closing pass after a repeated footer do not fill: their
    // rows are handled where the page itself is closed.
    if (!appendBlankRow || footer.group.pageGroup || footerPass || footer.repeatedCopy)
        return false;
    // Each footer asks twice, before and after it is placed. This setting together with the grid's
    // own decides which of the two calls fills, so exactly one of them can.
    const bool includeFooter =
        footer.group.occupying && footer.group.model->Header.IncludeFooter;
    // Blank rows go above the footer, or below it when they go only at the end.
    if ((blankRowsAtEnd || includeFooter) != after) return false;
    return footer.ShouldFillBeforeFooter();
}

void CpgDetailGrid::FillBlankRowsAtFooter(CpgGroupSection& footer, bool after) {
    // PlaceRowEntry may have filled already, before it closed the page columns. The flag keeps the
    // footer's own placing from adding the same rows once more.
    if (!after && footerBlankRowsDone_) return;
    if (!BlankRowsAtFooter(footer, after)) return;
    // Above a footer the rows stop short of it and of the footers directly following; below it
    // nothing needs to be kept free.
    const int32_t reserve = after ? 0 : FooterReserve(currentEntry);
    if (!after && groupPageColumns && pageColumnDirection != 2 && &footer.group == lastGroup)
        FillGroupColumns(reserve);
    // A footer that ends its page fills the page's remaining page columns as well.
    else if (!after && footer.newPageStyle == CpgSection::kNewPageAfter)
        content.AppendBlankRows(reserve);
    else
        content.FillBlankRows(reserve);
}

void CpgDetailGrid::LayoutColumns() {
    // The strategy works on a plain copy of the widths and positions, built anew on every call, so
    // that a second layout starts from the current columns.
    view_.columns.clear();
    for (auto& c : columns) view_.columns.push_back({c->width, c->x, c->model->FixedWidth});
    view_.printableWidth = GetPrintableWidth();
    view_.fixedColumnsWidth = GetFixedColumnsWidth();
    RunAdaptStrategy();
    // Blank columns are appended once per preparation; laying out again would otherwise add more
    // each time. The sections are prepared afterwards, as their rectangles come from the final
    // widths and positions.
    if (model.AppendBlankCol && !blankColumnsAdded_) AppendBlankColumns();
    PrepareSections();
}

void CpgDetailGrid::RunAdaptStrategy() {
    if (CvxPageAdaptStrategy* s = engine().GetAdaptStrategy()) {
        s->Adapt(view_);
    } else {
        // Without a strategy the columns are placed side by side and form one segment, so the code
        // that walks the segments needs no special case.
        CvxPageAdaptStrategy::PlaceColumns(view_);
        CvxPageAdaptStrategy::SetSingleSegment(view_);
    }
    // Takes the outcome back into the columns. Segments and left offset follow, so all the
    // geometry functions agree with what the strategy decided.
    for (size_t i = 0; i < columns.size() && i < view_.columns.size(); ++i) {
        columns[i]->width = view_.columns[i].width;
        columns[i]->x = view_.columns[i].x;
    }
    segments = view_.segments;
    gridLeft = view_.leftOffset;
}

int32_t CpgDetailGrid::CollectTitleCells() {
    title.allCells.clear();
    int32_t levels = 1;
    std::function<void(CpgColumnTitleCell&, int32_t)> flatten = [&](CpgColumnTitleCell& c,
                                                                     int32_t depth) {
        title.allCells.push_back(&c);
        // Only leaf cells count towards the levels. A single column under two nested group titles
        // makes three levels.
        if (!c.groupTitle) levels = std::max(levels, depth);
        for (auto& child : c.children) flatten(*child, depth + 1);
    };
    for (auto& c : title.cells) flatten(*c, 1);
    // Renumbered on every call, because appending blank columns lengthens the list, and segments,
    // covered columns and title leaves refer to columns by number.
    for (size_t i = 0; i < columns.size(); ++i) columns[i]->index = static_cast<int32_t>(i);
    return levels;
}

int32_t BlankColumnWidth(int32_t templateWidth, const std::vector<int32_t>& widths) {
    // The template's own width wins, else the last column wider than 5 units, else the first one,
    // else 20. Widths of 300 and 4 with no template width give 300. The result is above 0, which
    // the loop adding the columns relies on to end.
    if (templateWidth > 0) return templateWidth;
    for (auto it = widths.rbegin(); it != widths.rend(); ++it)
        if (*it > 5) return *it;
    if (!widths.empty() && widths.front() > 0) return widths.front();
    return 20;
}

void CpgDetailGrid::AppendBlankColumns() {
    if (columns.empty()) return;
    const CVXReport* report = model.GetOwnerReport();
    const double fx = report ? report->PixelsPerUnitX : 96.0 / 2.54;
    std::vector<int32_t> widths;
    for (const auto& c : columns) widths.push_back(c->width);
    const int32_t w = BlankColumnWidth(ToLengthUnits(model.AppendBlankColWidth, fx), widths);
    const CvxPageAdaptStrategy* strategy = engine().GetAdaptStrategy();
    const int32_t used = strategy ? strategy->GetLastPartWidth(view_)
                                  : (segments.empty() ? 0 : segments.back().width);
    const int64_t room = int64_t{GetPrintableWidth()} - used;
    // The leaf title cell of the last column: blank columns go right after it, under the same
    // parent, and copy its model (their controls replaced by ones that draw nothing).
    std::function<CpgColumnTitleCell*(std::vector<std::unique_ptr<CpgColumnTitleCell>>&)> find =
        [&](std::vector<std::unique_ptr<CpgColumnTitleCell>>& list) -> CpgColumnTitleCell* {
        for (auto& c : list) {
            if (c->column == columns.back().get()) return c.get();
            if (CpgColumnTitleCell* f = find(c->children)) return f;
        }
        return nullptr;
    };
    CpgColumnTitleCell* last = find(title.cells);
    if (!last) return;
    std::vector<std::unique_ptr<CpgColumnTitleCell>>& siblings =
        last->parent ? last->parent->children : title.cells;
    const CVXColumnTitleCell& source = *last->model;
    CpgColumnTitleCell* parent = last->parent;
    size_t at = 0;
    while (siblings[at].get() != last) ++at;
    // The strategies start a new band or part at a column that reaches the room exactly, so
    // a blank column is added only while it stays below it.
    int64_t added = 0;
    while (added + w < room) {
        std::vector<std::unique_ptr<CpgColumnTitleCell>> built;
        BuildTitleCell(source, parent, built);
        // Building gives no column when the copied title is hidden or has none. The loop stops
        // then, since no width would be used up and it could not end by itself.
        if (built.empty() || !built.front()->column) break;
        CpgColumnTitleCell& cell = *built.front();
        cell.cell->ReplaceByNullControls();
        if (cell.column->cell) cell.column->cell->ReplaceByNullControls();
        cell.column->width = cell.column->designWidth = w;
        // An index is kept instead of an iterator, which the insertion could invalidate. It is
        // raised before use, so each blank column goes right after the one added before it.
        siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(++at), std::move(built.front()));
        view_.columns.push_back({w, 0, true});
        added += w;
    }
    blankColumnsAdded_ = true;
    if (added == 0) return;
    // The list of title cells and the column numbers are out of date after the insertions and are
    // rebuilt before the strategy runs again.
    CollectTitleCells();
    // The strategy places the widened grid again: the blank columns end its last band.
    RunAdaptStrategy();
}

void CpgDetailGrid::PrepareSections() {
    title.Prepare();
    content.Prepare();
    for (auto& g : groups) {
        g->header->Prepare();
        g->footer->Prepare();
    }
}

// ---- Geometry -----------------------------------------------------------------------------------

int32_t CpgDetailGrid::GetColumnsWidth() const {
    int64_t sum = 0;
    for (const auto& c : columns) sum += c->width;
    return Clamp32(sum);
}

void CpgDetailGrid::GetColumnWidthSums(int32_t& fixedWidth, int32_t& others) const {
    int64_t f = 0, o = 0;
    for (const auto& c : columns) (c->model->FixedWidth ? f : o) += c->width;
    fixedWidth = Clamp32(f);
    others = Clamp32(o);
}

int32_t CpgDetailGrid::GetFixedColumnsWidth() const {
    int64_t sum = 0;
    for (const auto& c : columns)
        if (c->fixed) sum += c->width;
    return Clamp32(sum);
}

int32_t CpgDetailGrid::GetFullWidth() const {
    // The last column's line falls into the right border, so the smaller of the two widths is
    // counted only once.
    return Clamp32(int64_t{GetColumnsWidth()} + leftBorder + rightBorder -
                  std::min(colLineWidth, rightBorder));
}

PageColumnRange CpgDetailGrid::GetPageColumnRange(int32_t a) const {
    int32_t left = 0, right = 0;
    engine().GetHorizontalContentEdges(left, right);
    return ComputePageColumnRange(left, right - left, pageColumnCount, pageColumnSpacing,
                                  sharedBorders, leftBorder, a);
}

int32_t CpgDetailGrid::GetPrintableWidth() const {
    const PageColumnRange r = GetPageColumnRange(0);
    return Clamp32(int64_t{r.right} - r.left - leftBorder - rightBorder);
}

int32_t CpgDetailGrid::GetGridWidth() const {
    // These modes span the whole content width whatever the columns take up.
    if (adaptMethod == 2 || adaptMethod == 9 || groupPageColumns) {
        int32_t left = 0, right = 0;
        engine().GetHorizontalContentEdges(left, right);
        return right - left;
    }
    if (sharedBorders) {
        const PageColumnRange r = GetPageColumnRange(pageColumn);
        return r.right - r.left;
    }
    // Columns of 1000 with borders of 10 on both sides and a column line of 5 make 1015: the last
    // column's line is not drawn beside the border and so is taken off.
    int64_t w = segments.empty() ? GetColumnsWidth() : segments.front().width;
    w += leftBorder + rightBorder;
    if (colLineWidth <= rightBorder) w -= colLineWidth;
    // Under method 7 the fixed columns are printed again on every step-th part, counted from part
    // 0, and widen the grid there. A step below 1 counts as 1, which also keeps the remainder from
    // dividing by zero.
    if (adaptMethod == 7 && !engine().IsFixedColumnPass() &&
        engine().GetPartIndex() % std::max(model.PrintAdaptRFCStep, 1) == 0)
        w += GetFixedColumnsWidth();
    return Clamp32(w);
}

int32_t CpgDetailGrid::GetPageColumnRemainder() const {
    int32_t left = 0, right = 0;
    engine().GetHorizontalContentEdges(left, right);
    const int64_t n = std::max(pageColumnCount, 1);
    int64_t w = int64_t{right} - left;
    if (pageColumnSpacing > 0)
        w -= int64_t{pageColumnSpacing} * (n - 1);
    else if (sharedBorders)
        w += int64_t{leftBorder} * (n - 1);
    // The column width is rounded to the nearest unit, so the rest can have either sign: 1000 over
    // three columns leaves 1000 - 999 = 1, and 1001 leaves 1001 - 1002 = -1.
    const int64_t c = static_cast<int64_t>(static_cast<double>(w) / n + 0.5);
    return Clamp32(w - n * c);
}

CpgColumn* CpgDetailGrid::FindAlignColumn(const std::u16string& name) const {
    std::u16string lower = name;
    marvane::ToLowerAscii(lower);
    for (const auto& c : columns) {
        std::u16string n = c->name;
        marvane::ToLowerAscii(n);
        // A real column goes before the two fixed names below, so a column called like one of them
        // is found by name. Column names are compared without regard to ASCII case, the fixed
        // names exactly.
        if (n == lower) return c.get();
    }
    if (columns.empty()) return nullptr;
    if (name == u"(GridLeft)") return columns.front().get();
    if (name == u"(GridRight)") return columns.back().get();
    return nullptr;
}

bool CpgDetailGrid::FindAlignColumn(std::u16string_view name, CpgGridColumnView& column) const {
    const CpgColumn* c = FindAlignColumn(std::u16string(name));
    return c && GetColumnView(c->index, column);
}

bool CpgDetailGrid::GetColumnView(int32_t index, CpgGridColumnView& column) const {
    if (index < 0 || index >= static_cast<int32_t>(columns.size())) return false;
    const CpgColumn& c = *columns[index];
    column.left = c.x;
    column.right = c.x + c.width;
    column.first = index == 0;
    column.last = IsLastShownColumn(c);
    column.index = index;
    return true;
}

bool CpgDetailGrid::GetAdaptRepeat() const {
    return model.PrintAdaptRepeat;
}

bool CpgDetailGrid::IsColumnInCurrentSegment(int32_t index) const {
    if (segments.empty()) return index >= 0 && index < static_cast<int32_t>(columns.size());
    for (const AdaptSegment& s : segments)
        if (index >= s.first && index <= s.last) return true;
    return false;
}

int32_t CpgDetailGrid::GetPartOffset() const {
    const CvxPageAdaptStrategy* s = engine().GetAdaptStrategy();
    return s ? s->GetPartOffset(view_) : 0;
}

bool CpgDetailGrid::SectionPrintsGridBorder(const CpgSection* section) const {
    const auto* s = dynamic_cast<const CpgDetailChildSection*>(section);
    return s && s->PrintsGridBorder();
}

bool CpgDetailGrid::GetSectionStartCorrection(const CpgSection* section, int32_t& down,
                                              int32_t& marginUp) const {
    down = marginUp = 0;
    const auto* s = dynamic_cast<const CpgDetailChildSection*>(section);
    if (!s || &s->grid() != this) return false;
    // Inside a started frame the band already lies below the border and the row line above;
    // a section that starts the frame begins with the top border, so its content starts below
    // it; a section outside the border lets the content's pages reach up over it.
    if (frameStarted) return true;
    if (s->PrintsGridBorder())
        down = topBorder;
    else
        marginUp = topBorder;
    return true;
}

bool CpgDetailGrid::IsLastShownColumn(const CpgColumn& column) const {
    // Under methods 5 and 7 a part ends with its own last column, which then carries no column
    // line. In the pass for the fixed columns the last column of the whole grid is meant.
    if ((adaptMethod == 5 || (adaptMethod == 7 && !engine().IsFixedColumnPass())) &&
        !segments.empty())
        return column.index == segments.front().last;
    return !columns.empty() && &column == columns.back().get();
}

// ---- Heights ------------------------------------------------------------------------------------

int32_t CpgDetailGrid::SumHeights(const std::vector<CpgGroupSection*>& list) const {
    int64_t sum = 0;
    for (CpgGroupSection* s : list) sum += s->GetVisibleHeight();
    return Clamp32(sum);
}

int32_t CpgDetailGrid::SumPageGroupSections(bool headers) const {
    int64_t sum = 0;
    for (CpgGroup* g : pageGroups) sum += (headers ? g->header : g->footer)->GetVisibleHeight();
    return Clamp32(sum);
}

int32_t CpgDetailGrid::GetRemainingHeight() {
    int64_t h = engine().GetRemainingPageHeight();
    // Sections that close the page are taken off only while they are still to come; the flags turn
    // their reserve off once they are placed. With 1000 left, a page footer of 100, a repeated
    // footer of 50, a top border of 10 not yet placed, a bottom border of 10 and a row line of 4,
    // the result is 834.
    if (!pageGroupsClosed && !allRowsPlaced) h -= SumPageGroupSections(false);
    if (!repeatFootersPlaced) h -= SumHeights(repeatedFooters);
    h -= generator.SumRepeatedFooterHeights();
    if (allRowsPlaced) return Clamp32(h);
    if (!frameStarted) h -= topBorder;
    // The bottom border starts where the last row's line lies, so only the part of it beyond that
    // line needs room.
    if (bottomBorder >= rowLineWidth) h -= int64_t{bottomBorder} - rowLineWidth;
    return Clamp32(h);
}

int32_t CpgDetailGrid::GetRowEntryHeight(int32_t entry) {
    if (entry < 0 || entry >= RowCount()) return 0;
    // A height of 0 or more is final for this pass. -1 means not measured, or dropped again after
    // a trial that did not fit.
    if (rowHeights[entry] >= 0) return rowHeights[entry];
    const VXRowEntry& e = Rows()[entry];
    const int32_t saved = currentEntry;
    const int32_t savedRow = layout_->GetCurrentRowEntry();
    int32_t h = 0;
    // Hidden entries count 0 and are not measured. The layout's current entry is put back right
    // after the question, so looking ahead does not change which entry is being printed.
    const bool visibleEntry = layout_->IsRowEntryVisible(entry);
    layout_->SetCurrentRowEntry(savedRow);
    if (visibleEntry) {
        // The entry's data, and its key for the controls' size caches: the placement of the
        // entry later finds the sizes measured here.
        currentEntry = entry;
        MoveToEntry(entry);
        if (e.kind == kRowEntryDetail) {
            h = content.designHeight();
            // The row section can be measured ahead only while it is at rest. When it is being
            // formatted, for instance during a break in the middle of a row, the design height has
            // to serve.
            if (content.phase() == 0) h = std::max(h + content.MeasureCells(), 0);
            if (content.adjustRowHeight && content.budget > 0 && content.rowsPerPage > 0)
                h = ShareOfBudget(content.budget, content.rowsPerPage,
                                  content.rowsOnPage % content.rowsPerPage);
            h = Clamp32(int64_t{h} * std::max<int64_t>(segments.size(), 1));
        } else {
            CpgGroup& g = *groups[static_cast<size_t>(e.group)];
            h = (e.kind == kRowEntryGroupHeader ? g.header : g.footer)->MeasureEntry();
        }
        // Returns the grid to the entry it was on. Before the first entry this is -1, for which
        // MoveToEntry does nothing.
        currentEntry = saved;
        MoveToEntry(saved);
    }
    rowHeights[entry] = h;
    return h;
}

// ---- Frame and lines ----------------------------------------------------------------------------

void CpgDetailGrid::PlaceTopBorder() {
    // Safe to call before every band, since it acts once per frame. With group page columns the
    // frame is opened by the first column alone and encloses all of them.
    if (frameStarted || (groupPageColumns && pageColumn != 0)) return;
    CvxPageEngineImpl& e = engine();
    // Kept for DrawBottomBorder: the frame is drawn in one piece from here when it closes, because
    // its height is not known earlier.
    gridTopOnPage = e.GetCurrentPosition();
    frameStarted = true;
    if (topBorder > 0) e.SetCurrentPosition(Clamp32(int64_t{gridTopOnPage} + topBorder));
    if (groupPageColumns) rowsTop = e.GetCurrentPosition();
}

void CpgDetailGrid::DrawCellLines(const RECT& r, bool isLast) {
    DrawCellLines(r, isLast, GetGridWidth() - rightBorder);
}

void CpgDetailGrid::DrawCellLines(const RECT& r, bool isLast, int32_t innerRight) {
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g) return;
    CvxPageEngineImpl& e = engine();
    // Style 4 shows what style 3 shows.
    if (!e.DrawsEverything() && e.GetGenerateStyle() != model.GridLinePrintType) return;
    // No column line at the right end, where the border stands. A grid of several segments still
    // draws one at a segment's end unless it meets the border, and the pass for the fixed columns
    // draws it even there.
    if (colLineWidth > 0 && (!isLast || segments.size() > 1) &&
        (r.right != innerRight || e.IsFixedColumnPass())) {
        g->SetPen(model.ColLinePen);
        // Lines are given by their middle, so half the width is added. The line runs on through
        // the row line's height, which closes the crossing of the two.
        const int32_t x = r.right + colLineWidth / 2;
        g->DrawLine(x, r.top, x, r.bottom + rowLineWidth);
    }
    if (rowLineWidth > 0) {
        g->SetPen(model.RowLinePen);
        const int32_t y = r.bottom + rowLineWidth / 2;
        g->DrawLine(r.left, y, r.right + (isLast ? 0 : colLineWidth), y);
    }
}

void CpgDetailGrid::RecordSegmentBox(CpgSection& section, const AdaptSegment& seg, int32_t height) {
    CvxMetaCellGraphics* cells = engine().GetCellRecorder();
    CVXSection* templ = section.sectionTemplate();
    if (!cells || !templ || seg.first < 0 || seg.last >= static_cast<int32_t>(columns.size()) ||
        seg.first > seg.last)
        return;
    const CpgColumn& first = *columns[seg.first];
    const CpgColumn& last = *columns[seg.last];
    // The first segment's box starts at 0 and so takes the left border in; later segments start at
    // their own first column.
    const int32_t left = seg.first == 0 ? 0 : first.x;
    cells->AddBox(templ, RECT{left, 0, Clamp32(int64_t{last.x} + last.width + rightBorder), height},
                  templ->BackColor);
}

void CpgDetailGrid::ExtendColumnLines(int32_t height) {
    CvxMetaPageGraphics* g = GetRecorder();
    // Grids wrapped into several segments are left out, as one empty area cannot show the lines of
    // several bands.
    if (!g || colLineWidth <= 0 || segments.size() != 1) return;
    CvxPageEngineImpl& e = engine();
    if (CvxMetaCellGraphics* cells = e.GetCellRecorder()) {
        // The empty area below the rows: an empty cell per column, as high as the area.
        const AdaptSegment& s = segments.front();
        for (int32_t i = s.first; i <= s.last && i < static_cast<int32_t>(columns.size()); ++i) {
            const CpgColumn& c = *columns[i];
            if (c.occupiedBy || !c.cell || c.cell->controls.empty()) continue;
            CpgControl& first = *c.cell->controls.front();
            RECT r = first.GetExportRect();
            r.top = 0;
            r.bottom = height;
            cells->AddEmptyCell(first, &r);
        }
        return;
    }
    if (!e.DrawsEverything() && e.GetGenerateStyle() != model.GridLinePrintType) return;
    g->SetPen(model.ColLinePen);
    const AdaptSegment& s = segments.front();
    for (int32_t i = s.first; i < s.last && i < static_cast<int32_t>(columns.size()); ++i) {
        const CpgColumn& c = *columns[i];
        // The line occupies the last units of the column's width. A column at 0 of width 100 with
        // a line of 4 puts its middle at 100 - 4 + 2 = 98.
        const int32_t x = c.x + c.width - colLineWidth + colLineWidth / 2;
        g->DrawLine(x, 0, x, height);
    }
}

namespace {
// Outer sides with a pen, inner sides with an inner pen, or a shadow.
bool HasVisibleBorder(const CVXBorder& b) {
    return (b.Styles != 0 && b.Pen.Width > 0) || (b.InnerStyles != 0 && b.InnerPen.Width > 0) ||
           b.Shadow;
}
}  // namespace

void CpgDetailGrid::DrawBottomBorder(int32_t y) {
    CvxPageEngineImpl& e = engine();
    // Steps back over the last row's line, so the bottom border takes its place instead of
    // following below it.
    e.SetCurrentPosition(y - rowLineWidth);
    const CVXBorder& b = model.Border;
    const bool anyBorder = HasVisibleBorder(b);
    if (anyBorder) e.SetCurrentPosition(Clamp32(int64_t{e.GetCurrentPosition()} + bottomBorder));
    CvxMetaPageGraphics* g = GetRecorder();
    CvxPageAdaptStrategy* s = e.GetAdaptStrategy();
    if (!g || !anyBorder || (s && !s->DrawsGridBorder(view_))) return;
    const int32_t bottom = e.GetCurrentPosition();
    // Opens a band over the whole frame again, so that the border can be drawn from the grid's top
    // on this page down to its bottom in coordinates starting at 0.
    e.PlaceBandAt(gridTopOnPage, bottom);
    const bool laterShared = sharedBorders && pageColumn > 0;
    const int32_t width = GetGridWidth() + (laterShared ? leftBorder : 0);
    const RECT frame{0, 0, width, bottom - gridTopOnPage};
    if (laterShared) {
        // The previous page column's right side is this column's left side.
        CVXBorder copy(CVXBorder::kGridBorder);
        // The side is removed from a copy, since the template's border is still needed for the
        // other page columns.
        copy.AssignWithKind(b);
        copy.Styles &= ~CVXBorder::kSideLeft;
        copy.InnerStyles &= ~CVXBorder::kSideLeft;
        g->DrawBorder(frame, copy);
    } else {
        g->DrawBorder(frame, b);
    }
}

void CpgDetailGrid::CloseFrame(bool grow) {
    if (!frameStarted) return;
    CvxPageEngineImpl& e = engine();
    if (groupPageColumns) {
        // The frame closes below the lowest of the page columns.
        SetPageColumn(0);
        e.SetCurrentPosition(std::max(e.GetCurrentPosition(), lowestBottom));
    }
    int32_t y = e.GetCurrentPosition();
    lowestBottom = std::max(lowestBottom, y);
    int32_t bottomEdge = y;
    // A bottom border thinner than the row line would leave a piece of that line uncovered, so the
    // frame closes lower by the difference.
    if (bottomBorder < rowLineWidth) bottomEdge += rowLineWidth - bottomBorder;
    // The frame grows only in the output pass, and only on pages with a real bottom: neither
    // continuous printing nor an endless page has one to grow to.
    if (grow && model.GrowToBottom && !generator.report().ContinuePrint && e.IsOutputPass() &&
        !endlessPage) {
        int64_t f = GetRemainingHeight();
        if (!repeatFootersPlaced) f += SumHeights(repeatedFooters);
        if (!frameStarted) f += topBorder;
        if (bottomBorder >= rowLineWidth) f += int64_t{bottomBorder} - rowLineWidth;
        if (f > 0) {
            f += rowLineWidth;
            // When the grid ends here, the report sections after it keep their room.
            if (closingAtEnd_) {
                const int64_t following = generator.GetFollowingSectionsHeight();
                if (following > 0 && f > following) {
                    // Where the frame's bottom edge would end (the bottom border drawn below
                    // the grown area) against where the sections must start.
                    const int64_t bottom = int64_t{y} - 2 * int64_t{rowLineWidth} + f +
                                           (HasVisibleBorder(model.Border) ? bottomBorder : 0);
                    const int64_t limit = int64_t{y} + e.GetRemainingPageHeight() -
                                          generator.SumRepeatedFooterHeights() - following;
                    // Takes off exactly what would reach into the room of the following sections,
                    // but not more than there is, so the grown height does not turn negative.
                    if (bottom > limit) f -= std::min(f, bottom - limit);
                }
            }
            e.SetCurrentPosition(y - rowLineWidth);
            e.PlaceBand(Clamp32(f), false);
            ExtendColumnLines(Clamp32(f));
            bottomEdge = e.GetCurrentPosition();
        }
    }
    DrawBottomBorder(bottomEdge);
    frameStarted = false;
}

// ---- Page flow ----------------------------------------------------------------------------------

void CpgDetailGrid::SetPageColumn(int32_t a) {
    // A number out of range means the first page column. Callers also use this function to return
    // to the full-width position after the columns.
    if (a >= pageColumnCount || a < 0) a = 0;
    pageColumn = a;
    CvxPageEngineImpl& e = engine();
    if (pageColumnCount <= 1) {
        int32_t left = 0, right = 0;
        e.GetHorizontalContentEdges(left, right);
        e.SetHorizontalRange(left + gridLeft, Clamp32(int64_t{left} + gridLeft + GetGridWidth()));
        return;
    }
    const PageColumnRange r = GetPageColumnRange(a);
    const int32_t start = r.left + gridLeft;
    e.SetHorizontalRange(start, Clamp32(int64_t{start} + GetGridWidth()));
}

void CpgDetailGrid::StepAcross() {
    CvxPageEngineImpl& e = engine();
    lowestBottom = std::max(lowestBottom, e.GetCurrentPosition());
    if (pageColumn < pageColumnCount - 1) {
        SetPageColumn(pageColumn + 1);
        e.SetCurrentPosition(rowsTop);
    } else {
        SetPageColumn(0);
        e.SetCurrentPosition(lowestBottom);
    }
}

void CpgDetailGrid::CloseBandLine() {
    if (pageColumnDirection != 2 || pageColumnCount <= 1 || pageColumn == 0) return;
    // Without appended blank rows the open line is completed with blank rows as high as its
    // tallest row, so it ends with cells in all columns. The loop ends because StepAcross returns
    // to page column 0.
    if (!appendBlankRow && engine().IsPageOpen()) {
        const int32_t line = lowestBottom - rowsTop;
        const int32_t h = line > 0 ? line : content.designHeight();
        while (pageColumn != 0) {
            content.PlaceBlankRow(h);
            StepAcross();
        }
        return;
    }
    SetPageColumn(0);
    engine().SetCurrentPosition(lowestBottom);
}

void CpgDetailGrid::ComputeRowsPerPageColumn() {
    if (pageColumnCount <= 1 || groupColumnMode) return;
    // Group page columns filled down: a page column stops where the last group's footer
    // still fits below the columns, when the instance's rest fits the columns that way.
    const bool downToFooter = pageColumnDirection == 1 && lastGroup &&
                              !lastGroup->footer->repeatOnPage;
    if (pageColumnDirection != 3 && !downToFooter) return;
    if (pageColumnDirection == 3 && groupPageColumns) return;
    const int32_t next = NextUnplacedEntry();
    const int32_t rowHeight = content.designHeight();
    // The rows of design height the page can still take, counted in one page column. Rows that
    // grow take more, so this is an estimate.
    const int32_t capacity = rowHeight > 0 ? GetRemainingHeight() / rowHeight : 0;
    int32_t left = std::max(RowCount() - next, 0);
    // A group whose instances start or end pages shares the rest of its instance: its detail
    // rows up to the instance's footer (counted only as far as the page could hold).
    const CpgGroup* breaking = nullptr;
    for (auto it = groups.rbegin(); it != groups.rend() && !breaking; ++it)
        if (!(*it)->pageGroup && !(*it)->occupying &&
            ((*it)->header->newPageStyle == CpgSection::kNewPageBefore ||
             (*it)->footer->newPageStyle == CpgSection::kNewPageAfter))
            breaking = it->get();
    if (breaking) {
        const auto& rows = Rows();
        const int64_t limit = int64_t{capacity} * pageColumnCount;
        int32_t count = 0;
        // Counting stops once there are more rows than the page can hold, because any larger
        // number leads to the same decision.
        for (int32_t i = next; i < RowCount() && count <= limit; ++i) {
            if (rows[i].kind == kRowEntryGroupFooter && rows[i].group == breaking->index) break;
            if (rows[i].kind == kRowEntryDetail) ++count;
        }
        left = count;
    }
    if (downToFooter) {
        int64_t room = int64_t{GetRemainingHeight()} - lastGroup->footer->GetVisibleHeight();
        if (title.visible && (title.repeatStyle & (kRepeatOnPage | kRepeatOnPageColumn)))
            room -= title.GetHeight();
        // The headers about to open the rows take their room first.
        for (int32_t i = next; i < RowCount() && Rows()[i].kind == kRowEntryGroupHeader; ++i)
            if (!groups[static_cast<size_t>(Rows()[i].group)]->pageGroup)
                room -= GetRowEntryHeight(i);
        const int64_t fit = rowHeight > 0 ? std::max<int64_t>(room, 0) / rowHeight : 0;
        // With room for 10 rows and two page columns, 15 remaining rows fit into 20 places and
        // each column is limited to 10. Otherwise the template's own number stays in force.
        content.rowsPerPage = fit * pageColumnCount >= left && fit > 0 ? Clamp32(fit)
                                                                      : savedRowsPerPage_;
        content.adjustRowHeight = savedAdjust_ && savedRowsPerPage_ > 0;
        return;
    }
    // A page the rest does not fit keeps the template's rows per page.
    const int32_t rows = EqualRowsPerColumn(left, pageColumnCount, capacity, savedRowsPerPage_);
    content.rowsPerPage = rows;
    // Rows per page set by the grid share no page budget.
    content.adjustRowHeight = savedAdjust_ && (rows == savedRowsPerPage_ || savedRowsPerPage_ > 0);
}

int32_t CpgDetailGrid::NextUnplacedEntry() const {
    // A break can come before or after the current entry has been placed. Phase 3 of the section,
    // or rowPlaced, means it is done and counting starts at the next one.
    const bool placed =
        content.rowPlaced || (currentSection && currentSection->phase() == 3);
    return std::max(currentEntry, 0) + (currentEntry >= 0 && placed ? 1 : 0);
}

bool CpgDetailGrid::TitleWaitsForHeader() const {
    if (!groupPageColumns || pageColumn != 0 || !titleHeader ||
        !(title.repeatStyle & kRepeatWithHeader) || TitleFollowsFooters())
        return false;
    const auto& rows = Rows();
    // Looks through the headers directly ahead. If the one that carries the title is among them it
    // will bring the title itself, and the new page must not place one before it.
    for (int32_t i = NextUnplacedEntry(); i < RowCount() && rows[i].kind == kRowEntryGroupHeader;
         ++i)
        if (groups[static_cast<size_t>(rows[i].group)]->header.get() == titleHeader) return true;
    return false;
}

void CpgDetailGrid::CountGroupRowsPerColumn(bool atHeader) {
    if (!groupColumnMode || !lastGroup) return;
    rowsInPageColumn = 0;
    // Only the header of an instance counts its rows; hidden ones are left out. After a page break
    // the number is kept, and the rest is worked out from the rows placed since.
    if (atHeader) {
        // The detail rows of the instance the header opens.
        const auto& rows = Rows();
        instanceRows_ = instanceRowsPlaced_ = 0;
        for (int32_t i = currentEntry + 1; i < RowCount(); ++i) {
            if (rows[i].group == lastGroup->index && rows[i].kind != kRowEntryDetail) break;
            if (rows[i].kind == kRowEntryDetail && layout_->IsRowEntryVisible(i)) ++instanceRows_;
        }
    }
    // Rounded up, so that the columns hold all rows: ten rows over three page columns give four
    // per column. After a break with six of them placed, the four that are left give two per
    // column. INT32_MAX means no limit.
    const int32_t left = instanceRows_ - instanceRowsPlaced_;
    rowsPerPageColumn =
        left > 0 ? Clamp32((int64_t{left} + pageColumnCount - 1) / pageColumnCount) : INT32_MAX;
}

void CpgDetailGrid::CloseGroupColumns() {
    if (!groupPageColumns) return;
    CvxPageEngineImpl& e = engine();
    if (!e.IsPageOpen()) return;
    if (pageColumn != 0 && groupColumnMode && !appendBlankRow && rowsPerPageColumn != INT32_MAX) {
        // The open columns take blank rows up to the instance's rows per column.
        const int32_t h = content.designHeight();
        while (h > 0) {
            // Each column is filled up to the common number of rows as far as its room allows,
            // then the next one starts again at the rows' top, so the instance ends with columns
            // of equal length.
            while (rowsInPageColumn < rowsPerPageColumn && content.GetRoom() >= h) {
                content.PlaceBlankRow(h);
                ++rowsInPageColumn;
            }
            lowestBottom = std::max(lowestBottom, e.GetCurrentPosition());
            if (pageColumn >= pageColumnCount - 1) break;
            e.SetCurrentPosition(rowsTop);
            SetPageColumn(pageColumn + 1);
            rowsInPageColumn = 0;
        }
    }
    lowestBottom = std::max(lowestBottom, e.GetCurrentPosition());
    // Draws the side lines while lowestBottom still belongs to this instance. After that the
    // position goes below the longest column at full width, ready for the next section.
    DrawPageColumnBorders();
    SetPageColumn(0);
    e.SetCurrentPosition(lowestBottom);
}

void CpgDetailGrid::ResetColumnFill() {
    columnFill_.assign(static_cast<size_t>(std::max(pageColumnCount, 1)), ColumnFill{});
}

void CpgDetailGrid::FillGroupColumns(int32_t reserve) {
    CvxPageEngineImpl& e = engine();
    const int32_t h = content.designHeight();
    const int32_t target = model.ColumnContent.RowsPerPage;
    if (!groupPageColumns || !e.IsPageOpen() || h <= 0) return;
    if (target <= 0 && generator.report().ContinuePrint) return;
    const auto fill = [&] {
        // The template's number of rows is the limit when it is set, otherwise the room above the
        // reserve. Both are tested before each row.
        while ((target <= 0 || content.rowsOnPage < target) &&
               int64_t{GetRemainingHeight()} - reserve >= h)
            content.PlaceBlankRow(h);
    };
    const int32_t current = pageColumn;
    // The state of the current column is kept, because filling the earlier columns overwrites the
    // position and both row counts, which are shared.
    const ColumnFill now{e.GetCurrentPosition(), content.rowsOnPage, content.rowsInRun};
    // A column goes on from its own counts (its alternating colours run on).
    const auto resume = [&](const ColumnFill& c) {
        e.SetCurrentPosition(c.bottom);
        content.rowsOnPage = c.rows;
        content.rowsInRun = c.run;
    };
    for (int32_t k = 0; k < current && k < static_cast<int32_t>(columnFill_.size()); ++k) {
        ColumnFill& c = columnFill_[static_cast<size_t>(k)];
        if (c.bottom < 0) continue;
        SetPageColumn(k);
        resume(c);
        fill();
        // Written back so that another call on the same page goes on below the rows just added.
        c = ColumnFill{e.GetCurrentPosition(), content.rowsOnPage, content.rowsInRun};
    }
    SetPageColumn(current);
    resume(now);
    fill();
    // The page columns the rows did not reach are filled from their top, each getting its own
    // title through NextPageColumn where the title repeats per column.
    while (pageColumn < pageColumnCount - 1) {
        NextPageColumn();
        fill();
    }
}

void CpgDetailGrid::DrawPageColumnBorders() {
    CvxPageEngineImpl& e = engine();
    if (!groupPageColumns || !columnsOpen_ || !e.IsOutputPass() || !e.IsPageOpen()) return;
    // Cleared before drawing, so the lines appear once per set of columns even though both the end
    // of a page and the end of an instance ask for them.
    columnsOpen_ = false;
    const CVXBorder& b = model.Border;
    const bool outer = (b.Styles & CVXBorder::kSideLeft) && b.Pen.Width > 0;
    const bool inner = (b.InnerStyles & CVXBorder::kSideLeft) && b.InnerPen.Width > 0;
    if (!outer && !inner) return;
    const int32_t bottom = std::max(e.GetCurrentPosition(), lowestBottom);
    const int32_t h = bottom - groupColumnsTop;
    CvxMetaPageGraphics* g = GetRecorder();
    if (h <= 0 || !g) return;
    const int32_t current = pageColumn;
    const int32_t y = e.GetCurrentPosition();
    SetPageColumn(0);
    e.PlaceBandAt(groupColumnsTop, bottom);
    g->SetPen(b.Pen);
    const int32_t origin = GetPageColumnRange(0).left;
    for (int32_t i = 0; i < pageColumnCount; ++i) {
        const PageColumnRange r = GetPageColumnRange(i);
        // Positions are relative to the first page column, whose band is open. With shared borders
        // the line moves left by one border, onto the side both columns have in common.
        if (i > 0) {
            const int32_t x = r.left - origin - (sharedBorders ? leftBorder : 0);
            g->DrawLine(x, 0, x, h);
        }
        // With a gap between the columns each one also needs a line on its own right side; without
        // a gap the next column's left line serves for both.
        if (i < pageColumnCount - 1 && pageColumnSpacing > 0) {
            const int32_t x = r.right - origin - leftBorder;
            g->DrawLine(x, 0, x, h);
        }
    }
    SetPageColumn(current);
    e.SetCurrentPosition(y);
}

void CpgDetailGrid::PlaceTitle() {
    if (!title.visible || title.designHeight() <= 0) return;
    const bool saved = titlePlacing;
    // If the title itself needs a new page, StartOfPage and AfterPageStart see this flag and do
    // not place another title above it.
    titlePlacing = true;
    currentSection = &title;
    title.Generate();
    currentSection = nullptr;
    titlePlacing = saved;
}

void CpgDetailGrid::OpenPageGroups() {
    for (CpgGroup* g : pageGroups) g->header->PlacePageGroupSection();
    // Marks the groups as open, so that the room for their footers is reserved from here on.
    // Without page groups there is nothing to close.
    pageGroupsClosed = pageGroups.empty();
}

void CpgDetailGrid::ClosePageGroups(int32_t blankReserve) {
    if (pageGroupsClosed) return;
    // Blank rows run down to the page-group footers (or follow them when they go at the end).
    if (blankRowsAtBreaks && !blankRowsAtEnd) content.FillBlankRows(blankReserve);
    // Set after the blank rows, which still had to respect the reserve for these footers, and
    // before the footers, which need that very room. It also makes a second call do nothing.
    pageGroupsClosed = true;
    for (CpgGroup* g : pageGroups) g->footer->PlacePageGroupSection();
    if (blankRowsAtBreaks && blankRowsAtEnd) content.FillBlankRows(blankReserve);
}

void CpgDetailGrid::PlaceRepeatedFooters() {
    if (repeatedFooters.empty() || currentEntry < 0 || footerPass) return;
    const auto& rows = Rows();
    // A page that ends at a header or a row closes what the entry before it left open: after
    // a repeated footer only the footers of the groups outside it still run on.
    int32_t entry = currentEntry;
    if (rows[entry].kind != kRowEntryGroupFooter && entry > 0) entry = entry - 1;
    size_t upTo = repeatedFooters.size();
    // A page that ends at the footer of a repeated group leaves that footer and the inner ones
    // out. With groups 0, 1 and 2 all repeated and a page ending at the footer of group 1, only
    // the footer of group 0 is placed.
    if (rows[entry].kind == kRowEntryGroupFooter) {
        CpgGroupSection* f = groups[static_cast<size_t>(rows[entry].group)]->footer.get();
        auto it = std::find(repeatedFooters.begin(), repeatedFooters.end(), f);
        if (it != repeatedFooters.end()) upTo = static_cast<size_t>(it - repeatedFooters.begin());
    }
    // The footers of the groups whose instance goes on past this page, innermost first.
    for (size_t k = upTo; k-- > 0;) {
        CpgGroupSection* f = repeatedFooters[k];
        if (rows[entry].kind == kRowEntryGroupFooter && rows[entry].group < f->group.index)
            continue;
        f->PlaceRepeated();
    }
    repeatFootersPlaced = true;
}

void CpgDetailGrid::EndOfPage() {
    CvxPageEngineImpl& e = engine();
    // The closing sections placed below can themselves ask for a page end. The flag turns such
    // calls into nothing, and the guard clears it even after an exception.
    if (!e.IsPageOpen() || finishingPage) return;
    finishingPage = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{finishingPage};
    // Drawn first, since the areas take the current position as the bottom of this part, and blank
    // rows and footers would move it.
    for (OccupiedArea& a : areas_) DrawOccupiedArea(a, false);
    DrawPageColumnBorders();
    // A page that a group break ends is filled with blank rows down to its closing sections.
    if (blankRowsAtBreaks && pageColumnCount <= 1 && !allRowsPlaced) content.FillBlankRows(0);
    if (!allRowsPlaced) ClosePageGroups();
    // Page columns filled down the page have a frame each, closed before the footers are placed at
    // full width. In the other modes one frame encloses the footers as well and closes after them.
    const bool framePerColumn = pageColumnCount > 1 && pageColumnDirection != 2 && !groupPageColumns;
    if (framePerColumn) CloseFrame(true);
    SetPageColumn(0);
    if (!allRowsPlaced && !repeatFootersPlaced) {
        // Set before placing, so that GetRemainingHeight no longer keeps the footers' room from
        // the footers themselves.
        repeatFootersPlaced = true;
        const bool saved = footerPass;
        PlaceRepeatedFooters();
        footerPass = saved;
    }
    if (!framePerColumn) CloseFrame(true);
    e.ResetHorizontalRange();
    e.FinishPage();
}

void CpgDetailGrid::StartOfPage() {
    if (pageColumnDirection != 3 && !groupPageColumns)
        content.rowsPerPage =
            generator.report().ContinuePrint ? -1 : model.ColumnContent.RowsPerPage;
    // Counts pages and page columns alike, because NextPageColumn comes through here too. The
    // title's keys rely on this number being different for each of them.
    ++pageCounter;
    titleTop_ = -1;
    content.rowsOnPage = 0;
    content.budget = -1;
    pageGroupsClosed = pageGroups.empty();
    repeatFootersPlaced = repeatedFooters.empty();
    rowsInPageColumn = 0;
    // Rows running across and the columns of a group share one top and one frame, so only their
    // first page column sets these. In the other modes every page column starts its own.
    if ((pageColumnDirection != 2 && !groupPageColumns) || pageColumn == 0) {
        rowsTop = engine().GetCurrentPosition();
        frameStarted = false;
    }
    if ((title.repeatStyle & kRepeatOnPageColumn) && !titlePlacing && !TitleWaitsForHeader())
        PlaceTitle();
}

void CpgDetailGrid::AfterPageStart() {
    // On a new page the title comes either here or after the repeated headers, and the page group
    // headers and repeated headers lie in between. GetTopReserve counts the same parts.
    if (!titlePlacing && (title.repeatStyle & kRepeatOnPage) && model.ColumnTitle.BeforeHeaders)
        PlaceTitle();
    if (pageColumnCount <= 1 && !allRowsPlaced) OpenPageGroups();
    // The headers of the groups around the current entry come back.
    if (currentEntry >= 0 && currentEntry < RowCount()) {
        const VXRowEntry& e = Rows()[currentEntry];
        for (CpgGroupSection* h : repeatedHeaders) {
            const int32_t gi = h->group.index;
            // A detail row lies inside all groups, a header or footer only inside the groups
            // outside its own. A footer also brings its own group's header back when it has
            // something to show under it.
            bool encloses = e.kind == kRowEntryDetail || gi < e.group ||
                            (e.kind == kRowEntryGroupFooter && gi == e.group &&
                             groups[gi]->footer->GetVisibleHeight() > 0);
            if (encloses) h->PlaceRepeated();
        }
    }
    lowestBottom = 0;
    for (CpgGroup* g : limitedGroups) g->instancesOnPage = 0;
    if (!titlePlacing && (title.repeatStyle & kRepeatOnPage) && !model.ColumnTitle.BeforeHeaders)
        PlaceTitle();
    // The page columns start below everything the new page has placed so far, and counts kept for
    // columns of the page before no longer apply.
    if (groupPageColumns) {
        groupColumnsTop = engine().GetCurrentPosition();
        ResetColumnFill();
    }
    // Comes last, as the rows per column depend on the room that titles and headers have left.
    ComputeRowsPerPageColumn();
    CountGroupRowsPerColumn(false);
}

void CpgDetailGrid::BreakPage() {
    // While a page is being ended, a section that finds no room must not start another one.
    if (finishingPage) return;
    CvxPageEngineImpl& e = engine();
    EndOfPage();
    // Reset without moving, since no page is open at this point; SetPageColumn sets the horizontal
    // range once the new page exists.
    if (pageColumnCount > 1) pageColumn = 0;
    e.StartNewPage();
    SetPageColumn(0);
    StartOfPage();
    AfterPageStart();
    // The title and headers just placed do not count as content. Declaring the page empty after
    // them lets BreakPageOnce skip a second break before a row is placed.
    generator.SetPageEmpty(true);
}

void CpgDetailGrid::BreakPageOnce() {
    if (generator.IsPageEmpty()) return;
    BreakPage();
}

void CpgDetailGrid::NextPageColumn() {
    CvxPageEngineImpl& e = engine();
    if (e.IsPageOpen() && pageColumn < pageColumnCount - 1) {
        if (pageColumnDirection != 2 && !groupPageColumns) CloseFrame(true);
        // Keeps where this column ended and its row counts, which FillGroupColumns needs when it
        // comes back to fill the column with blank rows.
        if (groupPageColumns && pageColumn < static_cast<int32_t>(columnFill_.size()))
            columnFill_[static_cast<size_t>(pageColumn)] =
                ColumnFill{e.GetCurrentPosition(), content.rowsOnPage, content.rowsInRun};
        // The position goes up first, because StartOfPage may take the current position as the top
        // of the new column.
        e.SetCurrentPosition(rowsTop);
        SetPageColumn(pageColumn + 1);
        StartOfPage();
        // As after a page break, a column that holds only its title is empty, so no further break
        // is made from it.
        generator.SetPageEmpty(true);
        return;
    }
    BreakPage();
}

// ---- Generation ---------------------------------------------------------------------------------

void CpgDetailGrid::NoteOccupiedRowTop() {
    // A negative top means that the area has no part on this page yet. The first band placed sets
    // it for all open areas at once, and drawing a part resets it.
    for (OccupiedArea& a : areas_)
        if (a.top < 0) a.top = engine().GetCurrentPosition();
}

void CpgDetailGrid::DrawOccupiedArea(OccupiedArea& a, bool final) {
    if (!a.span || a.top < 0) return;
    const VXColumnSpan& span = *a.span;
    CvxPageEngineImpl& e = engine();
    const int32_t bottom = e.GetCurrentPosition();
    const int32_t partHeight = bottom - a.top;
    CvxMetaPageGraphics* g = GetRecorder();
    CpgGroup& group = *groups[static_cast<size_t>(span.group)];
    CVXGroupHeader& model = group.model->Header;
    if (g && partHeight > 0 && !group.coveredColumns.empty()) {
        // Opens the band of the whole part again, over the rows already placed in it, so that the
        // coordinates below count from the top of the part.
        e.PlaceBandAt(a.top, bottom);
        if (CvxPageAdaptStrategy* s = e.GetAdaptStrategy()) s->ApplyPartOffset(view_);
        // A header repeated on page shows its text on every part at least a line of its font
        // high, placed in that part; otherwise the text sits in the whole instance (its full
        // height from the heights the rows were placed with) and is drawn on one part. On the
        // cell recorder every part is a cell of its own, its text stretched over the part.
        const bool cells = g->GetDeviceType() == kDeviceCellRecorder;
        const bool repeated = group.header->repeatOnPage || cells;
        // A text centred or set at the bottom is placed within the whole instance, so the total
        // covers all parts. It is at least what has been shown up to here, in case the stored
        // heights fall short of it.
        const int64_t total = repeated || model.VAlign == 1
                                  ? partHeight
                                  : std::max<int64_t>(a.rowsHeight, int64_t{a.drawn} + partHeight);
        const int32_t above = repeated ? 0 : a.drawn;
        // A header whose one control spans its cell spans the whole area: the control aligns
        // its text itself, and a repeated one shows on every part, however low.
        const bool spanning = !model.SameAsColumn && group.header->cell.SingleFillControl();
        int64_t lineHeight = 0;
        if (repeated && !spanning && !cells)
            if (marvane::CmvFont* font = model.Font.GetEffectiveFont())
                lineHeight = std::llround(font->GetLineHeight() * 256.0 * 96.0 / 72.0);
        const int32_t headerText = Clamp32(
            std::max<int64_t>((spanning || cells ? total : a.headerHeight) - rowLineWidth, 0));
        const int32_t first = group.coveredColumns.front();
        // Where a column's text of the given height sits, and whether it is drawn on this part.
        const auto place = [&](int32_t textHeight, int64_t& y) {
            int64_t at = 0;
            switch (model.VAlign) {
                case 2: at = (total - rowLineWidth - textHeight) / 2; break;
                case 3: at = total - rowLineWidth - textHeight; break;
                default: break;
            }
            // Turned into the coordinates of this part by taking off what earlier pages showed. In
            // an instance of 900, split at 400 and without row lines, a centred text of 100 starts
            // at 400: that is 0 on the second part.
            y = std::max<int64_t>(at, 0) - above;
            if (cells) {
                y = 0;
                return true;
            }
            if (repeated) return partHeight >= lineHeight;
            if (a.textDrawn) return false;
            bool draw;
            if (model.VAlign == 1) {
                draw = a.drawn == 0;
            } else if (model.VAlign == 3) {
                draw = final;
            } else {
                // Draws on the part that holds the text whole or holds its middle, and at the
                // latest on the last part, so the text appears even if no part suits it.
                const int64_t middle = y + textHeight / 2;
                draw = (y >= 0 && y + textHeight <= partHeight) ||
                       (middle >= 0 && middle < partHeight) || final;
            }
            // A text taller than the part (one spanning a split area) stays where it is, the
            // part showing its share of it; a lower one moves inside the part.
            if (draw && !(spanning && textHeight > partHeight))
                y = std::clamp<int64_t>(y, 0, std::max(partHeight - textHeight, 0));
            return draw;
        };
        int64_t y = 0;
        const bool draw = place(headerText, y);
        bool drawnAny = false;
        size_t k = 0;
        // Qualified because the local name model stands for the group header here; the grid's own
        // recordset is meant. Its record is put back after the columns are drawn.
        CVXRecordset* rs = CpgDetailGrid::model.GetRecordset();
        const int32_t savedRecord = rs ? rs->RecordNo() : 0;
        // The texts show the data of the instance's first row, whichever row the page happens to
        // end at.
        if (span.firstRow < RowCount()) MoveToEntry(span.firstRow);
        for (int32_t index : group.coveredColumns) {
            CpgColumn& c = *columns[static_cast<size_t>(index)];
            const bool last = IsLastShownColumn(c);
            const RECT area{c.x, 0, c.x + c.width - (last ? 0 : colLineWidth),
                            partHeight - rowLineWidth};
            if (cells)
                g->state().fillColor = model.BackColor;
            else
                g->FillBackRect(area, model.BackColor);
            if (model.SameAsColumn && c.cell) {
                // The column's value for the instance, merged over its rows, as tall as the
                // column needs for it (a cell: as tall as the part).
                const int32_t textHeight =
                    !cells && k < a.textHeights.size() ? a.textHeights[k] : headerText;
                int64_t ty = 0;
                if (place(textHeight, ty)) {
                    const RECT text{area.left, Clamp32(ty), area.right, Clamp32(ty + textHeight)};
                    // The column's cell is borrowed: its rectangle and controls are laid out for
                    // the merged area here and put back by content.Prepare below.
                    c.cell->rect = text;
                    c.cell->LayoutControls(text, c.width - c.designWidth,
                                           textHeight + rowLineWidth - content.designHeight());
                    // Drawn under the key of the instance's first row, which its size was
                    // measured with: a text kept per key is the instance's, never that of the
                    // row the part happens to end at.
                    const int32_t savedEntry = currentEntry;
                    currentEntry = span.firstRow;
                    g->PushClipRect(area);
                    c.cell->DrawWithFont();
                    g->PopClipRect();
                    currentEntry = savedEntry;
                    drawnAny = true;
                }
            } else if (draw && !model.SameAsColumn && index == first) {
                const CpgColumn& lastCovered = *columns[group.coveredColumns.back()];
                const RECT text{c.x, Clamp32(y), lastCovered.x + lastCovered.width - colLineWidth,
                                Clamp32(y + headerText)};
                group.header->cell.rect = text;
                group.header->cell.LayoutControls(text, 0, 0);
                // A cell's control covers the whole part.
                if (cells)
                    for (auto& control : group.header->cell.controls) {
                        control->rect.top = text.top;
                        control->rect.bottom = text.bottom;
                    }
                g->PushClipRect(area);
                group.header->cell.Draw();
                g->PopClipRect();
                drawnAny = true;
            }
            ++k;
            DrawCellLines(area, last);
        }
        if (drawnAny) a.textDrawn = true;
        if (rs) rs->MoveTo(savedRecord);
        // The cells of the columns and of the header still have the area's layout. Both sections
        // are prepared again, or the next row would be drawn with it.
        content.Prepare();
        group.header->Prepare();
    }
    // Adds this part to what has been shown, and clears the top so that the first band on the next
    // page starts a new part.
    a.drawn += std::max(partHeight, 0);
    a.top = -1;
}

void CpgDetailGrid::GenerateRowEntry(int32_t index) {
    currentEntry = index;
    // The occupied instances that start at this entry (outer ones first).
    const auto& spans = layout_->GetSpans();
    // The spans are in row order, so the index only moves forward and each span is looked at once
    // per pass. One that already ended before this entry is passed over.
    while (spanIndex_ < spans.size() && spans[spanIndex_].firstRow <= index) {
        const VXColumnSpan& span = spans[spanIndex_++];
        if (span.lastRow < index) continue;
        OccupiedArea area;
        // Points into the layout's own list of spans, which must stay unchanged while areas are
        // open. FindOccupiedRows also works out the span's place in the list from this pointer.
        area.span = &span;
        for (int32_t i = span.firstRow; i <= span.lastRow && i < RowCount(); ++i)
            area.rowsHeight += std::max(rowHeights[i], 0);
        MeasureOccupiedHeader(area);
        FindOccupiedRows(area);
        areas_.push_back(area);
        // Called after the area has joined the list, so the decision can take the instances around
        // it into account.
        if (index == span.firstRow) BreakBeforeInstance(areas_.back());
    }
    PrepareOccupiedRow(index);
    const int32_t heightBefore = std::max(rowHeights[index], 0);
    CpgDetailChildSection* stretched = stretchSplit_ ? stretchSection_ : nullptr;
    const bool keep = stretched && stretched->keepTogether;
    // A row stretched to what the areas still need may be split over pages.
    if (stretched) stretched->keepTogether = false;
    PlaceRowEntry(index);
    if (stretched) stretched->keepTogether = keep;
    stretchSection_ = nullptr;
    lastRowSection_ = nullptr;
    // The open instances see the height the entry was placed with.
    const int32_t heightPlaced = std::max(rowHeights[index], 0);
    // The area was set up with the heights known at that time. A row expected at 100 and placed at
    // 130 raises each open area by 30, which keeps texts centred on the real height.
    for (OccupiedArea& a : areas_) a.rowsHeight += heightPlaced - heightBefore;
    // The instances that end here, innermost first.
    while (!areas_.empty() && areas_.back().span->lastRow <= index) {
        // Copied and taken off the list before the break below. That break ends the page and draws
        // all areas still listed, and this one is already finished.
        OccupiedArea done = areas_.back();
        DrawOccupiedArea(done, true);
        areas_.pop_back();
        BreakAfterInstance(*done.span);
    }
}

void CpgDetailGrid::FindOccupiedRows(OccupiedArea& area) {
    const VXColumnSpan& span = *area.span;
    // Trailing entries of height 0 show nothing and cannot be stretched, so the area's last row is
    // the last one with a height.
    for (int32_t i = std::min(span.lastRow, RowCount() - 1); i >= span.firstRow; --i)
        if (GetRowEntryHeight(i) > 0) {
            area.lastVisible = i;
            break;
        }
    // The nearest group inside this one with instances of its own, and its last instance
    // within this one: the spans are in row order, an outer span before the inner ones that
    // start with it, so the walk back from the end of the range meets the nested instances of
    // the last one only.
    const auto& spans = layout_->GetSpans();
    const size_t own = static_cast<size_t>(area.span - spans.data());
    int32_t inner = INT32_MAX;
    for (size_t k = own + 1; k < spans.size() && spans[k].firstRow <= span.lastRow; ++k)
        if (spans[k].group > span.group) {
            inner = spans[k].group;
            break;
        }
    // Without a nested group lastInnerEnd keeps its starting value, and the row before the end is
    // then judged by its own height alone.
    if (inner == INT32_MAX) return;
    auto it = std::upper_bound(spans.begin() + static_cast<std::ptrdiff_t>(own) + 1, spans.end(),
                               span.lastRow,
                               [](int32_t row, const VXColumnSpan& s) { return row < s.firstRow; });
    while (it != spans.begin() + static_cast<std::ptrdiff_t>(own) + 1) {
        --it;
        if (it->group == inner) {
            area.lastInnerEnd = it->lastRow;
            return;
        }
    }
}

int32_t CpgDetailGrid::ReopenOccupiedPart(const CpgDetailChildSection& section, int32_t left,
                                          int32_t room) {
    // Rows shared out by a page budget keep their shares.
    if (&section != lastRowSection_ || (content.rowsPerPage > 0 && content.adjustRowHeight))
        return left;
    int64_t need = left;
    for (const OccupiedArea& a : areas_) {
        // Only an instance that ends with this row has no further rows to give its header more
        // room, so the others ask for nothing.
        if (a.lastVisible != currentEntry) continue;
        const CpgGroup& g = *groups[static_cast<size_t>(a.span->group)];
        const int32_t height =
            g.model->Header.SameAsColumn ? content.designHeight() : a.headerHeight;
        // A header repeated on page needs its full height on each part, any other only what
        // earlier parts have not shown: a height of 500 with 300 drawn leaves 200.
        need = std::max<int64_t>(need, g.header->repeatOnPage ? height : int64_t{height} - a.drawn);
    }
    // Capped at the page: the rest then ends here and the split cannot run on for ever.
    return Clamp32(std::min<int64_t>(need, std::max(room, left)));
}

int32_t CpgDetailGrid::ChainNeed() {
    const int32_t y = engine().GetCurrentPosition();
    int64_t need = 0;
    for (const OccupiedArea& a : areas_) {
        const CpgGroup& g = *groups[static_cast<size_t>(a.span->group)];
        // The header has been shown in full on earlier pages and needs no more room, except one
        // aligned at the bottom, whose text is still to come.
        if (!g.header->repeatOnPage && a.drawn > 0 && a.headerHeight < a.drawn &&
            g.model->Header.VAlign != 3)
            continue;
        const int32_t top = a.top >= 0 ? a.top : y;
        // How far the header reaches below the current position. An area that started at 1000 with
        // a header of 400 needs another 250 at position 1150.
        need = std::max(need, int64_t{top} + a.headerHeight - y);
    }
    return Clamp32(need);
}

void CpgDetailGrid::PrepareOccupiedRow(int32_t index) {
    stretchSection_ = nullptr;
    lastRowSection_ = nullptr;
    if (areas_.empty() || static_cast<size_t>(index) >= rowFits_.size() || !engine().IsPageOpen())
        return;
    const VXRowEntry& entry = Rows()[index];
    CpgDetailChildSection* section = &content;
    if (entry.kind != kRowEntryDetail) {
        CpgGroup& g = *groups[static_cast<size_t>(entry.group)];
        if (g.pageGroup) return;
        section = entry.kind == kRowEntryGroupHeader ? g.header.get() : g.footer.get();
    }
    for (const OccupiedArea& a : areas_)
        if (a.lastVisible == index) lastRowSection_ = section;
    RowFit& fit = rowFits_[static_cast<size_t>(index)];
    // The decisions are made while measuring and kept per entry. The output pass only repeats
    // them, so both passes break and stretch at the same rows and the page counts agree.
    if (!engine().IsOutputPass()) {
        fit = RowFit{};
        // The height is read before the possible break below. An entry that takes no height needs
        // neither a break nor a stretch.
        const int32_t h = GetRowEntryHeight(index);
        if (h <= 0) return;
        // Rows shared out by a page budget keep their shares.
        const bool canStretch = content.rowsPerPage <= 0 || !content.adjustRowHeight;
        bool stretch = false;
        bool last = false;
        for (const OccupiedArea& a : areas_) {
            if (a.lastVisible != index) continue;
            last = true;
            const CpgGroup& g = *groups[static_cast<size_t>(a.span->group)];
            if (g.header->repeatOnPage || g.model->Header.VAlign != 1) stretch = canStretch;
        }
        OccupiedArea& a = areas_.back();
        const CpgGroupSection& header = *groups[static_cast<size_t>(a.span->group)]->header;
        if (last) {
            // The closing row of an instance moves on as a whole when it does not fit, unless the
            // page is still empty and a new one would offer nothing better.
            fit.breakFirst =
                !generator.IsPageEmpty() && GetRemainingHeight() < int64_t{h} - kFitTolerance;
        } else if (a.checking && index > a.lastInnerEnd && index < a.lastVisible) {
            if (!header.repeatOnPage) a.checking = false;
            // After nested instances the row counts at least what the areas still need.
            const int64_t counted = a.lastInnerEnd >= 0 ? std::max(h, ChainNeed()) : h;
            // Looks one row ahead: when the next row will not fit on this page any more, this one
            // becomes the last of the part and is stretched to what the header still needs.
            if (GetRemainingHeight() < counted + GetRowEntryHeight(index + 1) - kFitTolerance) {
                stretch = canStretch;
                a.checking = false;
            }
        }
        // A new page, or the next page column.
        if (fit.breakFirst) section->NewPage();
        // The need is worked out after the break above, because the break draws the open areas and
        // changes both the position and what they have shown.
        if (stretch) {
            const int32_t need = ChainNeed();
            if (need > h) fit.stretch = need;
            fit.split = true;
        } else if (last && canStretch) {
            // The area ends at least as tall as its header, counting what earlier pages showed.
            const int32_t y = engine().GetCurrentPosition();
            int64_t need = 0;
            for (const OccupiedArea& o : areas_)
                if (o.lastVisible == index)
                    need = std::max<int64_t>(need, int64_t{o.headerHeight} - o.drawn -
                                                       (o.top >= 0 ? y - o.top : 0));
            if (need > h) fit.stretch = Clamp32(need);
        }
    } else if (fit.breakFirst) {
        section->NewPage();
    }
    // Handed over through these members: SettleHeight picks the stretch up when the section
    // settles its height, and GenerateRowEntry clears what is left.
    if (fit.stretch > 0) {
        stretchSection_ = section;
        stretchHeight_ = fit.stretch;
        stretchSplit_ = fit.split;
    }
}

int32_t CpgDetailGrid::InstanceHeight(const VXColumnSpan& span, int32_t headerHeight) {
    int64_t h = 0;
    // Measures every entry of the instance, so a long instance is costly here; the heights are
    // kept and the rows use them again later.
    for (int32_t i = span.firstRow; i <= span.lastRow && i < RowCount(); ++i)
        h += GetRowEntryHeight(i);
    return Clamp32(std::max<int64_t>(h, headerHeight));
}

void CpgDetailGrid::MeasureOccupiedHeader(OccupiedArea& area) {
    const CpgGroup& g = *groups[static_cast<size_t>(area.span->group)];
    area.headerHeight = g.header->designHeight();
    if (!g.model->Header.SameAsColumn || area.span->firstRow >= RowCount()) return;
    const int32_t row = content.designHeight();
    CVXRecordset* rs = model.GetRecordset();
    const int32_t savedRecord = rs ? rs->RecordNo() : 0;
    MoveToEntry(area.span->firstRow);
    int32_t largest = 0;
    area.textHeights.reserve(g.coveredColumns.size());
    for (int32_t index : g.coveredColumns) {
        CpgColumn& c = *columns[static_cast<size_t>(index)];
        int32_t change = 0;
        if (c.cell && c.cell->hasGrowingControls) {
            const bool last = IsLastShownColumn(c);
            const RECT r{c.x, 0, c.x + c.width - (last ? 0 : colLineWidth), row - rowLineWidth};
            change = c.cell->ComputeGrowth(r, c.width - c.designWidth, false);
        }
        // One height per covered column in the order of the list, which the drawing walks in step.
        // A row of 200 with a change of 50 and a line of 4 gives a text of 246 and asks for a
        // header of 250.
        area.textHeights.push_back(std::max(row + change - rowLineWidth, 0));
        largest = std::max(largest, change);
    }
    // A header drawn taller than the row keeps its own height.
    area.headerHeight = std::max(area.headerHeight, row + largest);
    // Measuring moved the data to the instance's first row; the grid continues from the record it
    // was on.
    if (rs) rs->MoveTo(savedRecord);
}

void CpgDetailGrid::BreakBeforeInstance(const OccupiedArea& area) {
    const VXColumnSpan& span = *area.span;
    if (generator.IsPageEmpty() || !engine().IsPageOpen()) return;
    const CpgGroupSection& header = *groups[static_cast<size_t>(span.group)]->header;
    const int32_t style = header.newPageStyle;
    if ((style == CpgSection::kNewPageBefore || style == CpgSection::kNewPageBeforeAfter) &&
        !header.repeatOnPage) {
        // An instance at the very first entry stays where it is, so the grid does not begin with a
        // page break.
        if (span.firstRow > 0) BreakPage();
        return;
    }
    bool breaks;
    // With a limit of rows the instance is kept whole as far as its row count goes: 8 rows on the
    // page and an instance of 5 exceed a limit of 10, so it starts on a new page or page column.
    if (content.rowsPerPage > 0)
        breaks = int64_t{content.rowsOnPage} + (span.lastRow - span.firstRow + 1) >
                 content.rowsPerPage;
    else if (header.groupKeepTogether == 3 && span.instance > 0) {
        // An outer instance kept together already decided where this one goes.
        bool outerKeeps = false;
        for (const OccupiedArea& a : areas_)
            if (a.span != &span &&
                groups[static_cast<size_t>(a.span->group)]->header->groupKeepTogether == 3)
                outerKeeps = true;
        breaks = !outerKeeps && InstanceHeight(span, area.headerHeight) > GetRemainingHeight();
    }
    else
        breaks = area.headerHeight > GetRemainingHeight();
    // Out of room: the rows go on as rows do, in the next page column when there is one.
    if (breaks) content.NewPage();
}

void CpgDetailGrid::BreakAfterInstance(const VXColumnSpan& span) {
    const CpgGroup& g = *groups[static_cast<size_t>(span.group)];
    const int32_t style = g.header->newPageStyle;
    if (style != CpgSection::kNewPageAfter && style != CpgSection::kNewPageBeforeAfter) return;
    // No break after the last instance, as the page would otherwise end before what follows the
    // grid.
    if (span.instance + 1 >= g.model->GetInstanceCount()) return;
    if (generator.IsPageEmpty() || !engine().IsPageOpen()) return;
    BreakPage();
}

void CpgDetailGrid::PlaceRowEntry(int32_t index) {
    CvxPageEngineImpl& e = engine();
    if (layout_) layout_->SetCurrentRowEntry(index);
    // The page can be closed here, for instance after a repeated footer has ended it. BreakPage
    // then skips the closing steps and opens a new page with its titles and headers.
    if (!e.IsPageOpen()) BreakPage();
    const VXRowEntry& entry = Rows()[index];
    if (entry.kind == kRowEntryDetail) {
        if (pageColumnDirection == 2 && pageColumnCount > 1) {
            // Rows go across the page columns; a band is as tall as its row.
            const int32_t h = GetRowEntryHeight(index);
            // The test is made once per line, before its first row. The other rows of the line go
            // beside it and compare with the same top.
            if (pageColumn == 0) {
                if (GetRemainingHeight() < h - kFitTolerance) BreakPage();
                rowsTop = e.GetCurrentPosition();
            }
            MoveToEntry(index);
            content.GenerateRow(entry.number);
            StepAcross();
            return;
        }
        MoveToEntry(index);
        currentSection = &content;
        content.GenerateRow(entry.number);
        currentSection = nullptr;
        // Tells DrawPageColumnBorders that there are columns to draw lines for; an instance
        // without rows gets none.
        columnsOpen_ = groupPageColumns;
        if (groupColumnMode && content.visible) {
            ++instanceRowsPlaced_;
            // Moves on as soon as the column has its share of the instance. The last page column
            // does not move on, and takes what is left.
            if (++rowsInPageColumn >= rowsPerPageColumn && pageColumn < pageColumnCount - 1)
                NextPageColumn();
        }
        return;
    }
    CpgGroup& g = *groups[static_cast<size_t>(entry.group)];
    footerBlankRowsDone_ = false;
    if (entry.kind == kRowEntryGroupFooter && pageColumnCount > 1 &&
        (pageColumnDirection == 2 ? pageColumn != 0 : groupPageColumns && &g == lastGroup)) {
        // The blank rows before the footer complete the open band line, or the instance's
        // group page columns, before those are closed.
        FillBlankRowsAtFooter(*g.footer, false);
        footerBlankRowsDone_ = true;
    }
    // Both close what the rows have left open across the page, so that the section starts below
    // all page columns and at the full width.
    CloseBandLine();
    CloseGroupColumns();
    CpgGroupSection* s = entry.kind == kRowEntryGroupHeader ? g.header.get() : g.footer.get();
    if (g.pageGroup) return;  // placed at the top and bottom of every page
    currentSection = s;
    MoveToEntry(index);
    // -1 tells below whether the header placed a title: PlaceTitleBelowHeader sets it only when
    // this header carries the title.
    headerBottom_ = -1;
    s->Generate();
    currentSection = nullptr;
    footerBlankRowsDone_ = false;
    if (lastGroup == &g && s == g.header.get()) {
        // The instance's columns start below its header (above the title it carries).
        rowsTop = groupColumnsTop = headerBottom_ >= 0 ? headerBottom_
                                    : titleTop_ >= 0    ? titleTop_
                                                        : e.GetCurrentPosition();
        titleTop_ = -1;
        // The columns of a new instance begin with no counts, and the rows per column are worked
        // out from the instance this header opens.
        ResetColumnFill();
        CountGroupRowsPerColumn(true);
    }
    if (entry.kind == kRowEntryGroupFooter) EndPageAfterRepeatedFooter(index);
    if (entry.kind == kRowEntryGroupFooter && lastGroup == &g && index + 1 < RowCount() &&
        TitleFollowsFooters())
        PlaceTitleForNextInstance();
}

void CpgDetailGrid::PlaceTitleForNextInstance() {
    int32_t top = engine().GetCurrentPosition();
    // A change of this counter shows that the title went to another page, where the top noted
    // before no longer holds; -1 then lets the position after the header decide.
    const int32_t page = pageCounter;
    const bool started = frameStarted;
    PlaceTitle();
    // The columns start below the top border the title put down; a title moved to a new page
    // starts them there.
    if (!started && frameStarted) top += topBorder;
    titleTop_ = pageCounter == page ? top : -1;
}

void CpgDetailGrid::EndPageAfterRepeatedFooter(int32_t index) {
    // The outermost repeated footer closes its page when enough entries follow that more
    // than the trailing footers are left; the copies it would repeat are not placed again.
    if (repeatedFooters.empty() || Rows()[index].kind != kRowEntryGroupFooter) return;
    CpgGroupSection* f = groups[static_cast<size_t>(Rows()[index].group)]->footer.get();
    if (f != repeatedFooters.front()) return;
    const int64_t after = int64_t{RowCount()} - 1 - index;
    const int64_t trailing = static_cast<int64_t>(groups.size()) -
                             static_cast<int64_t>(repeatedFooters.size());
    // With three groups and one repeated footer two trailing entries may still follow on this
    // page. From three on something else comes as well, and the page is ended.
    if (after <= 0 || after <= trailing) return;
    const bool saved = footerPass;
    // Keeps EndOfPage from placing the repeated footers again, as the outermost one has just been
    // printed in its regular place. The next entry then finds no open page and starts one.
    footerPass = true;
    EndOfPage();
    footerPass = saved;
}

void CpgDetailGrid::Generate() {
    // A grid without visible columns places nothing at all, not even its page break or its frame.
    if (columns.empty()) return;
    CvxPageEngineImpl& e = engine();
    CvxMetaPageGraphics* g = GetRecorder();
    marvane::CmvFont* savedFont = g ? g->state().font : nullptr;
    if (g) g->state().font = model.Font.GetEffectiveFont();
    // Puts the recorder's font back when the function is left, on an exception as well, so the
    // grid's font does not carry over to the sections after it.
    struct FontBack {
        CvxMetaPageGraphics* g;
        marvane::CmvFont* font;
        ~FontBack() {
            if (g) g->state().font = font;
        }
    } fontBack{g, savedFont};

    if (CvxPageAdaptStrategy* s = e.GetAdaptStrategy()) {
        // The strategy may show different columns on each horizontal part, so the segments are
        // taken over and the sections prepared again before anything is placed.
        s->BeginPart(view_);
        segments = view_.segments;
        PrepareSections();
    }
    const int64_t segs = std::max<int64_t>(segments.size(), 1);
    if (!e.IsOutputPass()) {
        // The page must hold the title, the borders and the sections repeated on every page.
        const int64_t usable = int64_t{e.GetPrintableHeight()} -
                               generator.SumRepeatedHeaderHeights() -
                               generator.SumRepeatedFooterHeights();
        int64_t needed = int64_t{topBorder} + bottomBorder;
        if (title.visible) needed += int64_t{title.designHeight()} * segs;
        for (CpgGroupSection* h : repeatedHeaders) needed += int64_t{h->GetVisibleHeight()} * segs;
        for (CpgGroupSection* f : repeatedFooters) needed += int64_t{f->GetVisibleHeight()} * segs;
        // Without this check such a page would have no room for a row, and page after page would
        // be opened in vain.
        if (usable < needed) throw marvane::CvxException(kTextPageTooSmall);
        // The heights are cleared in the measuring pass alone. The output pass starts with the
        // heights the rows were placed with, which is what lets it estimate totals and reserves
        // ahead.
        std::fill(rowHeights.begin(), rowHeights.end(), -1);
        for (auto& group : groups)
            if (!group->pageGroup) group->ClearPageNumbers();
    }
    if (BreaksBefore(newPage)) e.FinishPage();
    if (!e.IsPageOpen()) e.StartNewPage();

    allRowsPlaced = false;
    frameStarted = false;
    pageCounter = 0;
    lowestBottom = 0;
    rowsTop = e.GetCurrentPosition();
    // Together with the page count this tells at the end whether the grid has placed anything that
    // needs a frame.
    startPosition_ = rowsTop;
    startPassPage_ = e.GetPassPageCount();
    pageGroupsClosed = pageGroups.empty();
    repeatFootersPlaced = repeatedFooters.empty();
    currentEntry = -1;
    areas_.clear();
    spanIndex_ = 0;
    content.rowsInRun = 0;
    content.rowsOnPage = 0;
    content.budget = -1;
    pageColumn = 0;
    rowsPerPageColumn = INT32_MAX;
    rowsInPageColumn = 0;
    instanceRows_ = instanceRowsPlaced_ = 0;
    groupColumnsTop = rowsTop;
    columnsOpen_ = false;
    ResetColumnFill();
    SetPageColumn(0);
    // ComputeRowsPerPageColumn overwrites both values as pages go by. They are kept so that the
    // next pass starts from the template's settings again.
    const int32_t savedRowsPerPage = content.rowsPerPage;
    const bool savedAdjust = content.adjustRowHeight;

    if (CVXRecordset* rs = model.GetRecordset()) rs->MoveTo(0);
    // The title opens the grid unless a group header carries it. If that header shows nothing the
    // title is placed here all the same.
    const bool titleFirst = !(title.repeatStyle & kRepeatWithHeader) || TitleFollowsFooters();
    if (titleFirst && model.ColumnTitle.BeforeHeaders) PlaceTitle();
    OpenPageGroups();
    content.rowsOnPage = 0;
    for (CpgGroup* lg : limitedGroups) lg->instancesOnPage = 0;
    titleTop_ = -1;
    if (titleFirst && !model.ColumnTitle.BeforeHeaders) {
        if (TitleFollowsFooters())
            PlaceTitleForNextInstance();
        else
            PlaceTitle();
    }
    // Raised only now, after the first page's headers: PlacePageGroupSection takes both 0 and 1 as
    // the first record.
    ++pageCounter;

    const int32_t n = RowCount();
    savedRowsPerPage_ = savedRowsPerPage;
    savedAdjust_ = savedAdjust;
    ComputeRowsPerPageColumn();
    // The trailing footers sit below the blank rows and the page-group footers of the last page.
    int32_t trailing = 0;
    // These footers are held back from the main loop, so that blank rows and page group footers
    // can go above them. When blank rows go at the end, nothing is held back.
    if ((!pageGroups.empty() || appendBlankRow) && !blankRowsAtEnd)
        for (int32_t i = n - 1; i >= 0 && Rows()[i].kind == kRowEntryGroupFooter; --i) {
            if (groups[Rows()[i].group]->pageGroup) break;
            ++trailing;
        }
    // With all entries counted as trailing the main loop runs zero times, and the loops over the
    // trailing footers are skipped for this style, so only titles, blank rows and borders are
    // left.
    if (e.GetGenerateStyle() == 1) trailing = n;  // the form alone: no data rows
    // An endless page holds every row: once the first rows (a 64th, at least 16) show what a
    // row records, room for all of them is taken in one step.
    const size_t startBytes = g ? g->pendingRecords().size() : 0;
    const int32_t sample = std::max<int32_t>(16, n / 64);
    for (int32_t i = 0; i < n - trailing; ++i) {
        GenerateRowEntry(i);
        if (g && endlessPage && i + 1 == sample && n > sample) {
            const size_t used = g->pendingRecords().size();
            // The average per entry of the sample, plus one byte. With 6400 entries the sample is
            // 100; room for the other 6300 is taken with an eighth to spare, which avoids repeated
            // growing of the buffer.
            const size_t perEntry = (used - std::min(used, startBytes)) / size_t(sample) + 1;
            g->ReserveAhead(used + perEntry * size_t(n - sample) * 9 / 8);
        }
    }
    // Of the trailing footers, those of groups outside the last page group (the last ones in
    // the list) follow the page-group footers; the others come before them.
    int32_t lastPageGroup = -1;
    for (CpgGroup* pg : pageGroups) lastPageGroup = std::max(lastPageGroup, pg->index);
    int32_t outer = 0;
    // Splits the held-back footers in two. Those of groups outside the last page group are counted
    // from the end, and are placed after the page group footers.
    if (e.GetGenerateStyle() != 1)
        while (outer < trailing && Rows()[n - 1 - outer].group < lastPageGroup) ++outer;
    int64_t trailingHeight = 0, outerHeight = 0;
    if (e.GetGenerateStyle() != 1)
        for (int32_t i = n - trailing; i < n; ++i) {
            trailingHeight += GetRowEntryHeight(i);
            if (i >= n - outer) outerHeight += GetRowEntryHeight(i);
        }
    if (appendBlankRow) {
        // The blank rows stop above the trailing footers and, with one page column, above the
        // report sections that follow the grid when they fit below the footers.
        int64_t reserve = trailingHeight;
        if (pageColumnCount <= 1 && e.IsPageOpen()) {
            const int64_t following = generator.GetFollowingSectionsReserve();
            // The room is kept only when the following sections would fit on this page anyway;
            // otherwise they go to the next page and the blank rows may use it.
            if (following > 0 && reserve + following <= GetRemainingHeight())
                reserve += following;
        }
        content.AppendBlankRows(Clamp32(reserve));
    }
    if (e.GetGenerateStyle() != 1)
        for (int32_t i = n - trailing; i < n - outer; ++i) GenerateRowEntry(i);
    // Blank rows placed along with the page group footers still leave room for the outer footers
    // to come.
    ClosePageGroups(Clamp32(outerHeight));
    // From here on GetRemainingHeight keeps no room for closing sections or borders, so the outer
    // footers can use the page to its end.
    allRowsPlaced = true;
    if (e.GetGenerateStyle() != 1)
        for (int32_t i = n - outer; i < n; ++i) GenerateRowEntry(i);
    allRowsPlaced = true;
    CloseBandLine();
    CloseGroupColumns();
    titleTop_ = -1;
    // A frame is closed only if the grid went on to another page or moved more than one pixel
    // down; an empty grid leaves no border behind.
    if (e.IsPageOpen() && (e.GetPassPageCount() > startPassPage_ ||
                           e.GetCurrentPosition() > startPosition_ + 256)) {
        closingAtEnd_ = true;
        // closingAtEnd_ makes the frame leave room for the report sections that follow. It must
        // not stay set after a failure, or frames in the middle of a later run would shrink too.
        try {
            CloseFrame(true);
        } catch (...) {
            closingAtEnd_ = false;
            throw;
        }
        closingAtEnd_ = false;
    }
    e.ResetHorizontalRange();
    if (BreaksAfterStyle(newPage)) {
        e.FinishPage();
    } else if (pageColumnCount > 1 && e.GetCurrentPosition() < lowestBottom) {
        // The page columns may end at different heights, so what follows the grid starts below the
        // longest one and its border.
        e.SetCurrentPosition(lowestBottom + bottomBorder - rowLineWidth);
    }
    content.rowsPerPage = savedRowsPerPage;
    content.adjustRowHeight = savedAdjust;
    // Takes the grid off its rows, so that position queries after the run do not refer to the last
    // entry.
    currentEntry = -1;
    if (layout_) layout_->SetCurrentRowEntry(-1);
}

// ---- Drawing ------------------------------------------------------------------------------------

void CpgColumnContent::DrawContent() {
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g) return;
    CpgDetailGrid& grid = grid_;
    if (CvxPageAdaptStrategy* s = engine().GetAdaptStrategy()) s->ApplyPartOffset(grid.view());
    const int32_t h = height_;
    // These methods show the columns in several bands below each other, and each band is led by
    // the fixed columns.
    const bool wrapped = grid.adaptMethod == 2 || grid.adaptMethod == 9;
    // Cells first, then their lines, so that no cell covers a neighbour's line (the grid's
    // width is the same for all of them).
    // A grid without column and row lines draws none for any cell: the lines' pass is skipped.
    const bool lines = grid.colLineWidth > 0 || grid.rowLineWidth > 0;
    auto drawColumns = [&](int32_t first, int32_t last) {
        int32_t innerRight = 0;
        // The right edge of the grid is worked out once before the lines' pass, since it is the
        // same for all cells of the row.
        for (int pass = 0; pass < (lines ? 2 : 1); ++pass) {
            if (pass == 1) innerRight = grid.GetGridWidth() - grid.rightBorder;
            for (int32_t i = first; i <= last && i < static_cast<int32_t>(grid.columns.size());
                 ++i) {
                CpgColumn& c = *grid.columns[i];
                // Covered columns show neither text nor lines here; DrawOccupiedArea fills them
                // when the part ends.
                if (c.occupiedBy && !c.occupiedBy->coveredColumns.empty()) continue;
                if (pass == 0) {
                    if (c.cell) c.cell->DrawWithFont();
                    continue;
                }
                const bool isLast = grid.IsLastShownColumn(c);
                const RECT r{c.x, 0, c.x + c.width - (isLast ? 0 : grid.colLineWidth),
                             h - grid.rowLineWidth};
                grid.DrawCellLines(r, isLast, innerRight);
            }
        }
    };
    for (size_t k = 0; k < grid.segments.size(); ++k) {
        const AdaptSegment& seg = grid.segments[k];
        grid.RecordSegmentBox(*this, seg, h);
        if (wrapped && grid.fixCols > 0) {
            // The fixed columns lead every copy of the row.
            const int32_t shift = seg.first > 0 ? grid.columns[seg.first]->x - grid.columns[0]->x -
                                                      grid.GetFixedColumnsWidth()
                                                : 0;
            // Moves the fixed columns to just left of this segment. With one fixed column of 100
            // at 0 and a segment starting at 300 the shift is 200, so the fixed column is drawn
            // from 200 to 300, and the origin is put back afterwards.
            g->OffsetOrigin(shift, 0);
            drawColumns(0, grid.fixCols - 1);
            g->OffsetOrigin(-shift, 0);
        }
        drawColumns(seg.first, seg.last);
        // The next segment comes one row height lower and starts at the same left edge, because
        // the width of this one is taken off the origin.
        if (k + 1 < grid.segments.size()) g->OffsetOrigin(-seg.width, h);
    }
}

void CpgColumnTitle::DrawContent() {
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g) return;
    CpgDetailGrid& grid = grid_;
    if (CvxPageAdaptStrategy* s = engine().GetAdaptStrategy()) s->ApplyPartOffset(grid.view());
    for (size_t k = 0; k < grid.segments.size(); ++k) {
        const AdaptSegment& seg = grid.segments[k];
        grid.RecordSegmentBox(*this, seg, height_);
        // Backgrounds and texts of all title cells come first and the lines second, so no cell
        // paints over the line of its neighbour.
        for (int pass = 0; pass < 2; ++pass)
            for (CpgColumnTitleCell* c : allCells) {
                // A cell is drawn in each segment its leaf columns touch, so a group title over
                // columns 2 to 5 appears in both bands when the grid wraps after column 3.
                if (c->firstLeaf > seg.last || c->lastLeaf < seg.first) continue;
                if (pass == 0) {
                    if (c->cell) c->cell->DrawWithFont();
                    continue;
                }
                const bool last = c->lastLeaf >= 0 &&
                                  c->lastLeaf < static_cast<int32_t>(grid.columns.size()) &&
                                  grid.IsLastShownColumn(*grid.columns[c->lastLeaf]);
                grid.DrawCellLines(c->rect, last);
            }
        if (k + 1 < grid.segments.size()) g->OffsetOrigin(-seg.width, height_);
    }
}

}  // namespace vexil
