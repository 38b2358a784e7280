/*
 * Runs a free grid as a page run of its own inside one control of the parent report. A run first
 * rebuilds columns, rows, cells and blocks from the template and sets the column positions, which
 * every cell rectangle depends on. A measuring pass then fires format scripts, finds row heights
 * and notes in pageEnds where each page's content stops; the output pass stacks the rows from
 * those heights and reads pageEnds to decide which lines a page cut suppresses. The parent asks
 * for the content by record key, through MeasureContent or DrawContent, and replays the stored
 * pages.
 */
#include "engine/pages/freegridgen.h"

#include "engine/pages/cellgraphics.h"

#include <algorithm>

#include "core/exceptions.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/report.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/pagemath.h"
#include "engine/pages/pagetexts.h"

namespace vexil {

namespace {

int32_t ShownPenUnits(const CVXPen& pen, bool shown) {
    return shown ? Clamp32(static_cast<int64_t>(pen.Width * 256 + 0.5)) : 0;
}

}  // namespace

// ---- Columns, cells and rows --------------------------------------------------------------------

CpgFreeGridColumn::CpgFreeGridColumn(CpgFreeGrid& grid, CvxPageEngineImpl& engine)
    : CpgObject(&grid, nullptr, engine) {}

CpgFreeGridCell::CpgFreeGridCell(CpgObject* parent, CVXFreeGridCell& templ,
                                 CvxPageEngineImpl& engine, const FreeGridCellPlace& p)
    : CpgCellBase(parent, &templ, engine), place(p), cell_(templ) {}

CpgFreeGridRowBase::CpgFreeGridRowBase(CpgFreeGrid& grid, CVXSection* templ,
                                       CvxPageEngineImpl& engine)
    : CpgSection(&grid, templ, engine), grid_(grid) {}

// The order matters: the position first steps back over the row line, then is noted as the page's
// end, and only then does the page change. Ends are added only while measuring, because the output
// pass reads that list by page number.
void CpgFreeGridRowBase::NewPage() {
    grid_.OverlapRowLine();
    CvxPageEngineImpl& e = engine();
    if (!e.IsOutputPass()) grid_.pageEnds.push_back(e.GetCurrentPosition());
    e.StartNewPage();
    grid_.RepeatTitles();
}

void CpgFreeGridRowBase::DrawCells(const std::vector<CpgFreeGridCell*>& cells) {
    CvxMetaPageGraphics* g = GetRecorder();
    const int32_t colLine = grid_.columnLineWidth(), rowLine = grid_.rowLineWidth();
    const CVXFreeGrid& model = grid_.freeGrid();
    int32_t pageEnd = 0;
    const bool hasEnd = grid_.PageEndOfCurrentPage(pageEnd);
    const int32_t bandTop = engine().GetPageOffsetY();
    for (CpgFreeGridCell* cell : cells) {
        // Cells of a split block that lie wholly outside this page's band are skipped here.
        if (!IntersectsBandClip(cell->outer)) continue;
        cell->DrawWithFont();
        if (!g) continue;
        const RECT& o = cell->outer;
        const CVXFreeGridCell& t = cell->freeCell();
        // A cell with a custom border draws that border only and takes no part in the grid's inner
        // lines; the insets are added back because rect is already reduced by them.
        if (t.BorderCustom) {
            if (const CVXBorder* border = t.GetBorder())
                g->DrawBorder(ToRect(model.AddBorderInsets(t, ToVXRect(cell->rect))), *border);
            continue;
        }
        // Columns count from 0, so in a grid of 4 columns a cell at column 2 spanning 2 gives 2 +
        // 2 >= 4 and touches the right edge, where no column line is drawn.
        const bool rightEdge = cell->place.column + cell->place.colSpan >= grid_.plan().columnCount;
        if (colLine > 0 && !rightEdge)
            g->AddInnerVertLine(o.right - colLine / 2, o.top, o.bottom, model.ColLinePen);
        // A cell's outer rectangle includes its line, so the line's centre sits half a width
        // inside the edge. With a line of 256 and a bottom at 5120 in a band starting at 0, a page
        // end of 4864 still draws the line, while 4000 marks the cell as cut.
        if (rowLine > 0) {
            // A cell a page break cut shows no line under it on this page.
            const bool cut = hasEnd && int64_t{bandTop} + o.bottom - rowLine > pageEnd;
            if (!cut)
                g->AddInnerHorzLine(o.bottom - rowLine / 2, o.left,
                                    o.right + (rightEdge ? 0 : colLine), model.RowLinePen);
        }
    }
}

CpgFreeGridRow::CpgFreeGridRow(CpgFreeGrid& grid, CVXFreeGridRow& templ,
                               CvxPageEngineImpl& engine, int32_t i)
    : CpgFreeGridRowBase(grid, &templ, engine), index(i) {}

// Title rows are output again on each page, so the negated page count gives them a separate key
// per page: -3 on the third. Other rows return 0, the key under which nothing is cached.
int64_t CpgFreeGridRow::GetRecordKey() {
    return IsRepeatedPart() ? -int64_t{grid_.gridEngine().GetPassPageCount()} : 0;
}

bool CpgFreeGridRow::IsRepeatedPart() {
    return index < grid_.plan().titleRows;
}

CpgCellRoot* CpgFreeGridRow::GetCell(int32_t i) {
    return i >= 0 && i < GetCellCount() ? cells[size_t(i)].get() : nullptr;
}

// Sets each cell's outer rectangle from its first and last column and the heights of the visible
// rows it spans. A spanning cell reads rows below its own, so this must run again once their
// heights are known, as Stack does.
void CpgFreeGridRow::Arrange() {
    const CVXFreeGrid& model = grid_.freeGrid();
    const int32_t rowLine = grid_.rowLineWidth();
    for (auto& cell : cells) {
        const FreeGridCellPlace& p = cell->place;
        const CpgFreeGridColumn& c0 = *grid_.columns[size_t(p.column)];
        const CpgFreeGridColumn& c1 = *grid_.columns[size_t(p.column + p.colSpan - 1)];
        int64_t h = 0;
        for (int32_t r = p.row; r < p.row + p.rowSpan; ++r) {
            CpgFreeGridRow& row = *grid_.rows[size_t(r)];
            if (row.rowVisible) h += row.GetHeight();
        }
        RECT o{c0.x, top, Clamp32(int64_t{c1.x} + c1.width), Clamp32(top + h)};
        // A custom bordered cell that reaches the last row gives up the row line's height,
        // matching the last block, which reports its height without that line.
        if (cell->freeCell().BorderCustom && p.row + p.rowSpan >= grid_.plan().rowCount &&
            model.ShowRowLine)
            o.bottom -= rowLine;
        cell->outer = o;
        cell->ArrangeControls(ToRect(model.ApplyBorderInsets(cell->freeCell(), ToVXRect(o))), 0,
                              0);
    }
}

// Takes the largest growth among the cells that start in this row and adds it to the design
// height: 2560 with growths of 0 and 1280 gives 3840. A spanning cell is compared with the design
// heights of all its visible rows, and its whole growth lands on this first row. Growth starts at
// 0, so the row does not drop below its design height; a hidden row gets height 0.
void CpgFreeGridRow::MeasureRow() {
    int32_t growth = 0;
    for (auto& cell : cells) {
        if (!cell->hasGrowingControls) continue;
        const FreeGridCellPlace& p = cell->place;
        int64_t h = 0;
        for (int32_t r = p.row; r < p.row + p.rowSpan; ++r) {
            CpgFreeGridRow& row = *grid_.rows[size_t(r)];
            if (row.rowVisible) h += row.designHeight();
        }
        const CpgFreeGridColumn& c0 = *grid_.columns[size_t(p.column)];
        const CpgFreeGridColumn& c1 = *grid_.columns[size_t(p.column + p.colSpan - 1)];
        const RECT r{c0.x, top, Clamp32(int64_t{c1.x} + c1.width), Clamp32(top + h)};
        growth = std::max(growth, cell->ComputeGrowth(r, 0, false));
    }
    const int32_t h = rowVisible ? Clamp32(int64_t{designHeight()} + growth) : 0;
    if (h != GetHeight()) SetHeight(h);
    Arrange();
}

// Does nothing unless a cell recorder is active. The box ends before the last column's line, and
// the maximum keeps its right side from falling left of its start when the columns have no width.
void CpgFreeGridRowBase::RecordRowBox(CVXSection* templ) {
    CvxMetaCellGraphics* cells = engine().GetCellRecorder();
    if (!cells || !templ || grid_.columns.empty()) return;
    const CpgFreeGridColumn& first = *grid_.columns.front();
    const CpgFreeGridColumn& last = *grid_.columns.back();
    const int64_t right = int64_t{last.x} + last.width - grid_.columnLineWidth();
    cells->AddBox(
        templ,
        RECT{first.x, 0, static_cast<int32_t>(std::max<int64_t>(right, first.x)), GetHeight()},
        templ->BackColor);
}

void CpgFreeGridRow::DrawContent() {
    RecordRowBox(sectionTemplate());
    std::vector<CpgFreeGridCell*> list;
    for (auto& cell : cells) list.push_back(cell.get());
    DrawCells(list);
}

CpgFreeGridBlockRow::CpgFreeGridBlockRow(CpgFreeGrid& grid, CvxPageEngineImpl& engine,
                                         int32_t f, int32_t e)
    : CpgFreeGridRowBase(grid, nullptr, engine), first(f), end(e) {}

// The titles are repeated at the head of each new page, so their height is already taken there
// before the block starts.
int32_t CpgFreeGridBlockRow::GetTopReserve() {
    return grid_.TitleHeight();
}

CpgCellRoot* CpgFreeGridBlockRow::GetCell(int32_t i) {
    return i >= 0 && i < GetCellCount() ? cells[size_t(i)] : nullptr;
}

// The last block leaves out its trailing row line, so a stacked height of 5120 with a line of 256
// is reported as 4864. The other blocks keep theirs.
int32_t CpgFreeGridBlockRow::GetHeight() {
    const bool last = !grid_.blocks.empty() && grid_.blocks.back().get() == this;
    if (last && grid_.freeGrid().ShowRowLine)
        return std::max(0, CpgSection::GetHeight() - grid_.rowLineWidth());
    return CpgSection::GetHeight();
}

// Gives each row its top within the block. Heights 2560, hidden, 1280 give tops 0, 2560 and 2560
// and a block height of 3840. Cells are arranged in a second loop because a spanning cell needs
// the final heights of later rows.
void CpgFreeGridBlockRow::Stack() {
    int64_t y = 0;
    hasVisibleRow = false;
    for (int32_t r = first; r < end; ++r) {
        CpgFreeGridRow& row = *grid_.rows[size_t(r)];
        row.top = Clamp32(y);
        if (row.rowVisible) {
            y += row.GetHeight();
            hasVisibleRow = true;
        }
    }
    SetHeight(Clamp32(y));
    for (int32_t r = first; r < end; ++r) grid_.rows[size_t(r)]->Arrange();
}

// Measures the block at the current position and moves it to a new page if it does not fit. Row
// heights depend on that position, so a moved block is measured again, which also fires its rows'
// format scripts a second time.
void CpgFreeGridBlockRow::BeforePlace() {
    CvxPageEngineImpl& e = engine();
    if (!e.IsPageOpen()) NewPage();
    const bool measuring = !e.IsOutputPass();
    auto measure = [&] {
        const RECT content = e.GetPageContentRect();
        const int32_t body = content.bottom - content.top;
        const int32_t title = grid_.TitleHeight();
        int32_t y = e.GetCurrentPosition();
        CVXReport* report = grid_.freeGrid().GetOwnerReport();
        for (int32_t r = first; r < end; ++r) {
            CpgFreeGridRow& row = *grid_.rows[size_t(r)];
            // The row's FormatScript may hide the row.
            if (CVXSection* t = row.sectionTemplate(); t && report) {
                // Fired only while measuring; the output pass keeps the visibility stored here, so
                // both passes agree on which rows exist.
                report->FireSectionFormat(t);
                row.rowVisible = t->Visible;
            }
            row.MeasureRow();
            // The rows' running y stays within the body below the titles.
            if (row.rowVisible) y = AdvanceBlockY(y, content.top, row.GetHeight(), body, title);
        }
        Stack();
    };
    if (measuring) measure();
    CpgSection* host = grid_.section();
    CpgReport* generator = GetGenerator();
    // A grid in a repeated band starts no further page for lack of room here; GenerateRows stops
    // it instead.
    if (host && host->IsRepeatedPart()) return;
    // On an empty page a move would gain no room, and a block taller than the page would move on
    // without end. Repeated titles do not count as content, since RepeatTitles marks the page
    // empty after them.
    if (generator && generator->IsPageEmpty()) return;
    int32_t room = 0;
    if (CheckRoom(GetHeight(), room)) {
        NewPage();
        if (measuring) measure();
    }
}

// Calls nest: a block that starts a new page generates the title rows from within its own output.
// The previous row is therefore put back afterwards, so OverlapRowLine looks at the split state of
// the right one.
void CpgFreeGridRowBase::Generate() {
    CpgFreeGridRowBase* previous = grid_.outputRow;
    grid_.outputRow = this;
    CpgReport* generator = GetGenerator();
    if (engine().GetRemainingPageHeight() < 1 && generator && !generator->IsPageEmpty())
        NewPage();
    CpgSection::Generate();
    grid_.outputRow = previous;
}

void CpgFreeGridBlockRow::DrawContent() {
    // A block has no template of its own: its box is its first row's.
    if (first >= 0 && first < static_cast<int32_t>(grid_.rows.size()))
        RecordRowBox(grid_.rows[size_t(first)]->sectionTemplate());
    DrawCells(cells);
}

// ---- The grid -----------------------------------------------------------------------------------

CpgFreeGrid::CpgFreeGrid(CpgCellRoot& cell, CVXControl& control)
    : CpgSimpleCompositControl(cell, control),
      grid_(static_cast<CVXFreeGrid&>(control)),
      run_(*this) {
    ownEngine = std::make_unique<CvxPageEngineImpl>(control.GetOwnerReport());
    ownEngine->SetHost(this);
    // A borrowed pointer for the composite base class; ownEngine keeps the ownership.
    subEngine = ownEngine.get();
    width = grid_.CalcWidth();
    designHeight = currentHeight = grid_.CalcHeight();
    // Without Dock the grid counts as measured at its design height.
    if (grid_.Dock == 0) measuredHeight = designHeight;
}

CpgFreeGrid::~CpgFreeGrid() {
    run_.ReleaseSubPages();
    // The rows and cells belong to the grid's engine's run: they go before the engine.
    ClearGrid();
}

// Blocks hold plain pointers to cells owned by the rows, so they are dropped before the rows.
void CpgFreeGrid::ClearGrid() {
    outputRow = nullptr;
    blocks.clear();
    rows.clear();
    columns.clear();
}

// Appends to the vectors, so it must start from a cleared grid. Template lookups count from 1,
// while the plan and the vectors here count from 0.
void CpgFreeGrid::BuildGrid() {
    CvxPageEngineImpl& e = *ownEngine;
    const CVXReport* report = grid_.GetOwnerReport();
    const double fx = report ? report->PixelsPerUnitX : 96.0 / 2.54;
    const double fy = report ? report->PixelsPerUnitY : 96.0 / 2.54;
    plan_ = PlanFreeGrid(grid_);
    colLine_ = ShownPenUnits(grid_.ColLinePen, grid_.ShowColLine);
    rowLine_ = ShownPenUnits(grid_.RowLinePen, grid_.ShowRowLine);
    for (int32_t c = 1; c <= plan_.columnCount; ++c) {
        auto column = std::make_unique<CpgFreeGridColumn>(*this, e);
        // A column without a template is still added, keeping indexes in step with the plan; a
        // hidden one stays in place with width 0.
        if (const CVXFreeGridColumn* t = grid_.ColumnAt(c)) {
            column->width = t->Visible ? ToLengthUnits(t->Width, fx) : 0;
            column->fixedWidth = t->FixedWidth;
        }
        columns.push_back(std::move(column));
    }
    for (int32_t r = 1; r <= plan_.rowCount; ++r) {
        CVXFreeGridRow* t = grid_.RowAt(r);
        if (!t) throw marvane::CvxException("The free grid's row could not be made.");
        auto row = std::make_unique<CpgFreeGridRow>(*this, *t, e, r - 1);
        row->keepTogether = t->KeepTogether;
        row->rowVisible = t->Visible;
        row->SetDesignHeight(t->Visible ? ToLengthUnits(t->Height, fy) : 0);
        rows.push_back(std::move(row));
    }
    for (const FreeGridCellPlace& p : plan_.cells) {
        CVXFreeGridCell* t = grid_.CellAt(p.row + 1, p.column + 1);
        // A planned place without a template cell is left empty, unlike a missing row, which ends
        // the run because rows are reached by index.
        if (!t) continue;
        CpgFreeGridRow& row = *rows[size_t(p.row)];
        auto cell = std::make_unique<CpgFreeGridCell>(&row, *t, e, p);
        cell->ownerSection = &row;
        cell->canGrow = t->GetCanGrow();
        cell->canShrink = t->GetCanShrink();
        cell->CreateControls(&t->Controls);
        row.cells.push_back(std::move(cell));
    }
    // The first row decides whether the whole block is kept together; the flag is cleared on the
    // others. The block only borrows the cells, which remain owned by their rows.
    for (const auto& [first, end] : plan_.blocks) {
        auto block = std::make_unique<CpgFreeGridBlockRow>(*this, e, first, end);
        block->keepTogether = rows[size_t(first)]->keepTogether;
        for (int32_t r = first; r < end; ++r) {
            if (r > first) rows[size_t(r)]->keepTogether = false;
            for (auto& cell : rows[size_t(r)]->cells) block->cells.push_back(cell.get());
        }
        blocks.push_back(std::move(block));
    }
}

// For the three Dock values tested, with some width in non-fixed columns, the columns are fitted
// to the control's width. Otherwise the control takes its width from the columns, less the last
// column line: two columns of 2560 and a line of 256 give 4864 before the frame is added.
void CpgFreeGrid::LayoutColumns() {
    std::vector<int32_t> widths;
    std::vector<bool> fixed;
    int64_t sum = 0;
    for (const auto& c : columns) {
        widths.push_back(c->width);
        fixed.push_back(c->fixedWidth);
        sum += c->width;
    }
    const int32_t dock = grid_.Dock;
    const bool docked = dock == 2 || dock == 4 || dock == 5;
    int64_t freeSum = 0;
    for (size_t i = 0; i < widths.size(); ++i)
        if (!fixed[i]) freeSum += widths[i];
    if (docked && freeSum > 0) {
        // Before the control has been placed its rectangle is empty, so the template width stands
        // in.
        const int32_t controlWidth = rect.right > rect.left ? rect.right - rect.left : width;
        DistributeDockedWidths(widths, fixed, grid_.SubtractFrameWidth(controlWidth), colLine_);
    } else {
        width = grid_.AddFrameWidth(Clamp32(sum - colLine_));
    }
    int64_t x = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i]->width = widths[i];
        columns[i]->x = Clamp32(x);
        x += widths[i];
    }
    gridWidth_ = Clamp32(x);
    for (auto& row : rows) row->Arrange();
}

// The bound on rows.size() gives 0 after ClearGrid, when the plan may still count title rows.
int32_t CpgFreeGrid::TitleHeight() const {
    int64_t h = 0;
    for (int32_t r = 0; r < plan_.titleRows && r < static_cast<int32_t>(rows.size()); ++r)
        if (rows[size_t(r)]->rowVisible) h += rows[size_t(r)]->GetHeight();
    return Clamp32(h);
}

void CpgFreeGrid::RepeatTitles() {
    CvxPageEngineImpl& e = *ownEngine;
    if (plan_.titleRows > 0) {
        const RECT content = e.GetPageContentRect();
        // Titles that fill the body would start page after page without end.
        if (int64_t{content.bottom} - content.top - TitleHeight() <= 0)
            throw marvane::CvxException(kTextPageTooSmall);
        for (int32_t r = 0; r < plan_.titleRows; ++r) rows[size_t(r)]->Generate();
    }
    // Titles alone must not count as content, or a block that does not fit below them would ask
    // for yet another page.
    if (CpgReport* generator = e.GetGenerator()) generator->SetPageEmpty(true);
}

// Moves the position back by one row line, from 10240 to 9984 for a line of 256, so the line under
// the last row takes no room. A row being split is left alone, because its cut is not a row's end.
void CpgFreeGrid::OverlapRowLine() {
    if (outputRow && outputRow->splitIndex() >= 0) return;
    if (grid_.ShowRowLine && rowLine_ > 0)
        ownEngine->SetCurrentPosition(Clamp32(int64_t{ownEngine->GetCurrentPosition()} - rowLine_));
}

void CpgFreeGrid::GenerateRows() {
    CvxPageEngineImpl& e = *ownEngine;
    const bool measuring = !e.IsOutputPass();
    CpgSection* host = section();
    const bool repeatedHost = host && host->IsRepeatedPart();
    // Titles are measured before any block, because their height enters the room calculation of
    // every block that follows.
    for (int32_t r = 0; r < plan_.titleRows; ++r) {
        if (measuring) rows[size_t(r)]->MeasureRow();
        rows[size_t(r)]->Arrange();
    }
    for (auto& block : blocks) {
        // In the output pass nothing is measured, so the tops and rectangles are rebuilt from the
        // heights the rows already hold.
        if (!measuring) block->Stack();
        // Cells were created with their row as owner; the block is what gets placed and split, so
        // it takes over as their section.
        for (CpgFreeGridCell* cell : block->cells) cell->ownerSection = block.get();
    }
    for (int32_t r = 0; r < plan_.titleRows; ++r) rows[size_t(r)]->Generate();
    if (CpgReport* generator = e.GetGenerator()) generator->SetPageEmpty(true);
    for (auto& block : blocks) {
        block->Generate();
        // In a band placed on every page the grid stops where the room ends.
        if (repeatedHost && e.GetRemainingPageHeight() <= 0) break;
    }
}

void CpgFreeGrid::PrepareHostedRun(CvxPageEngineImpl&) {
    ClearGrid();
    BuildGrid();
    LayoutColumns();
}

// While measuring, pageEnds gets one entry per page: NewPage adds one for each page it leaves and
// the last is added here, so two breaks give three entries. The row line must be stepped over
// before that last entry, as NewPage does for the others.
void CpgFreeGrid::GenerateHostedPass(CvxPageEngineImpl& e) {
    const bool measuring = !e.IsOutputPass();
    if (measuring) pageEnds.clear();
    if (!e.IsPageOpen()) e.StartNewPage();
    GenerateRows();
    OverlapRowLine();
    if (measuring) {
        pageEnds.push_back(e.GetCurrentPosition());
        // A grid over several pages makes the cell holding it grow with it.
        if (pageEnds.size() > 1) cell().canGrow = true;
        const int64_t key = GetCacheKey();
        // Key 0 means nothing is cached, so such a run leaves its ends only in pageEnds.
        if (key != 0) pageEndsByKey[key] = pageEnds;
    }
    e.FinishPage();
}

// The page count starts at 1 and the list at 0, so page 1 reads entry 0. Returns false while
// measuring or past the list, and DrawCells then treats no cell as cut.
bool CpgFreeGrid::PageEndOfCurrentPage(int32_t& end) const {
    if (!ownEngine->IsOutputPass()) return false;
    const int64_t i = int64_t{ownEngine->GetPassPageCount()} - 1;
    if (i < 0 || i >= static_cast<int64_t>(pageEnds.size())) return false;
    end = pageEnds[size_t(i)];
    return true;
}

// Style and recorder settings come from the outermost engine, so a grid nested in other composites
// follows the run that started it all.
void CpgFreeGrid::GenerateSubPages() {
    run_.GenerateForKey([this] {
        CvxPageEngineImpl& top = engine().GetTopEngine();
        CvxMetaPageGraphics* g = top.GetRecorder();
        return ownEngine->GeneratePages(top.GetGenerateStyle(), top.IsCellRun(),
                                        g && g->keepEmptyText(), false);
    });
}

// The cached height and the stored pages belong together; dropping only one would pair a height
// with pages of another layout.
void CpgFreeGrid::ForgetCachedSize() {
    CpgSimpleCompositControl::ForgetCachedSize();
    run_.ForgetEntry();
}

CpgSize CpgFreeGrid::MeasureContent() {
    CvxPageEngineImpl& parent = engine();
    // Laid out before a pass runs (section preparation): the content is generated in the pass.
    if (!parent.IsRunning()) return CpgSize{rect.right - rect.left, designHeight};
    const bool output = parent.IsOutputPass();
    // A measuring pass always generates afresh, since the start position may have changed; the
    // output pass reuses the entry and generates only if there is none.
    if (!output) run_.ForgetEntry();
    if (!run_.CurrentEntry()) {
        run_.SetupSubPageLayout(parent.GetCurrentPosition());
        GenerateSubPages();
    }
    return CpgSize{rect.right - rect.left, run_.GetContentHeight(0)};
}

void CpgFreeGrid::DrawContent() {
    if (!run_.CurrentEntry()) {
        // Reached when no measuring made an entry. Taking the control's own top and shift off its
        // rectangle gives the start of its cell on the page: offset 10240, rect.top 3000, top 2000
        // and shift 500 give 10740.
        run_.SetupSubPageLayout(
            Clamp32(int64_t{engine().GetPageOffsetY()} + rect.top - top - shift));
        GenerateSubPages();
    }
    run_.DrawSubPage(nullptr);
}

// For a split section the visible part ends where the grid's content ended on that page, not at
// the band clip. A section part before the grid's first page or after its last gives a rectangle
// of no height.
RECT CpgFreeGrid::GetVisibleRect() const {
    const CpgSection* s = section();
    if (!s || s->splitIndex() < 0) return CpgSimpleCompositControl::GetVisibleRect();
    const auto it = pageEndsByKey.find(GetCacheKey());
    const std::vector<int32_t>& ends = it != pageEndsByKey.end() ? it->second : pageEnds;
    const int64_t i = int64_t{s->splitIndex()} - skippedPages;
    RECT r = rect;
    if (i < 0 || i >= static_cast<int64_t>(ends.size())) {
        r.top = r.bottom = 0;
        return r;
    }
    const RECT& clip = engine().GetBandClip();
    r.top = std::max(clip.top, rect.top);
    // Stored ends are page positions, so the band's offset is taken off: an end of 20480 with an
    // offset of 5120 gives 15360. The bottom inset is added only when some content is visible.
    const int32_t bottom = Clamp32(int64_t{ends[size_t(i)]} - engine().GetPageOffsetY());
    r.bottom = r.top < bottom ? Clamp32(int64_t{bottom} + run_.BottomInset()) : bottom;
    return r;
}

}  // namespace vexil
