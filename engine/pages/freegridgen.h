// Free grid generation: a free grid is a composite control with a page engine of its own over
// the same report. That engine calls back into the grid (GenerateHostedPass) to lay the rows out
// page by page on the sub pages cut out of the parent page; the pages are replayed into the
// parent's pages like a subreport's.
//
// The run-time grid: columns with their widths and x positions (docked grids share their width),
// one row section per template row, one cell per place not covered by a merge (merges cut back
// as freegridplan.h does), and row blocks that tie the rows of a row span together so they never
// break apart. Title rows repeat at the top of every page when TitleRepeat is set. Grid lines
// are recorded as held-back inner lines; no row line is drawn under a cell a page break cut.
//
// Failure rules: a title-row merge reaching a normal row, a grid over 1,000,000 places and title
// rows that fill the page body stop the run (the engine reports them); a failed grid run leaves
// the control empty for that record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/pages/freegridplan.h"
#include "engine/pages/pagecells.h"
#include "engine/pages/subreportgen.h"

namespace vexil {

class CVXFreeGrid;
class CVXFreeGridCell;
class CVXFreeGridRow;
class CpgFreeGrid;

class CpgFreeGridColumn : public CpgObject {
public:
    CpgFreeGridColumn(CpgFreeGrid& grid, CvxPageEngineImpl& engine);
    // Length units; 0 for a column that is not Visible.
    int32_t width = 0;
    bool fixedWidth = false;
    // Left edge inside the grid.
    int32_t x = 0;
};

class CpgFreeGridCell : public CpgCellBase {
public:
    CpgFreeGridCell(CpgObject* parent, CVXFreeGridCell& templ, CvxPageEngineImpl& engine,
                    const FreeGridCellPlace& place);
    bool IsFreeGridCell() const override { return true; }
    CVXFreeGridCell& freeCell() const { return cell_; }
    const FreeGridCellPlace place;
    // The outer rectangle (lines included), band coordinates of the section placing it.
    RECT outer;

private:
    CVXFreeGridCell& cell_;
};

class CpgFreeGridRowBase : public CpgSection {
public:
    CpgFreeGridRowBase(CpgFreeGrid& grid, CVXSection* templ, CvxPageEngineImpl& engine);
    void NewPage() override;
    // Generates the row as the grid's output row; a page with no room left is ended first.
    void Generate() override;
    CpgFreeGrid& grid() const { return grid_; }

protected:
    // Draws the cells (background, controls, lines) that lie in the visible band.
    void DrawCells(const std::vector<CpgFreeGridCell*>& cells);
    // On the cell recorder: a box over the row's band, from the first column to the last
    // column's right edge less the column line, for the row template `templ`.
    void RecordRowBox(CVXSection* templ);

    CpgFreeGrid& grid_;
};

class CpgFreeGridRow : public CpgFreeGridRowBase {
public:
    CpgFreeGridRow(CpgFreeGrid& grid, CVXFreeGridRow& templ, CvxPageEngineImpl& engine,
                   int32_t index);
    int64_t GetRecordKey() override;
    bool IsRepeatedPart() override;
    int32_t GetCellCount() override { return static_cast<int32_t>(cells.size()); }
    CpgCellRoot* GetCell(int32_t i) override;
    void BeforePlace() override {}
    void DrawContent() override;
    // The row's height for the current content: design height plus the growth of its cells.
    void MeasureRow();
    // Cell rectangles for the current row heights.
    void Arrange();

    const int32_t index;
    // y inside its block (or 0 for a title row).
    int32_t top = 0;
    bool rowVisible = true;
    // Cells that start in this row.
    std::vector<std::unique_ptr<CpgFreeGridCell>> cells;
};

class CpgFreeGridBlockRow : public CpgFreeGridRowBase {
public:
    CpgFreeGridBlockRow(CpgFreeGrid& grid, CvxPageEngineImpl& engine, int32_t first, int32_t end);
    int32_t GetTopReserve() override;
    int32_t GetCellCount() override { return static_cast<int32_t>(cells.size()); }
    CpgCellRoot* GetCell(int32_t i) override;
    int32_t GetHeight() override;
    void BeforePlace() override;
    void DrawContent() override;
    // Row tops from the rows' heights; the block's height.
    void Stack();

    const int32_t first, end;
    bool hasVisibleRow = false;
    std::vector<CpgFreeGridCell*> cells;
};

class CpgFreeGrid : public CpgSimpleCompositControl, public IvxEngineHost {
public:
    CpgFreeGrid(CpgCellRoot& cell, CVXControl& control);
    ~CpgFreeGrid() override;

    // ---- The composite
    void GenerateSubPages() override;
    bool HasSubPages() override { return run_.HasSubPages(); }
    void MergeSubBookmarks() override {}
    void ReleaseSubPages() override { run_.ReleaseSubPages(); }
    void ForgetCachedSize() override;
    CpgSize MeasureContent() override;
    void DrawContent() override;
    RECT GetVisibleRect() const override;

    // ---- The engine host
    CvxPageEngineImpl& GetParentEngine() const override { return engine(); }
    bool IsSubReportHost() const override { return false; }
    MetafilePageInfo GetHostPageInfo() const override { return run_.SubPageInfo(); }
    int32_t GetHostStartY() const override { return startY; }
    void PrepareHostedRun(CvxPageEngineImpl& e) override;
    void GenerateHostedPass(CvxPageEngineImpl& e) override;

    // ---- The grid
    void ClearGrid();
    void BuildGrid();
    void LayoutColumns();
    void GenerateRows();
    void OverlapRowLine();
    // Title rows output at the top of a new grid page; throws 26534 when they fill the body.
    void RepeatTitles();
    int32_t TitleHeight() const;

    CVXFreeGrid& freeGrid() const { return grid_; }
    CvxPageEngineImpl& gridEngine() const { return *ownEngine; }
    const FreeGridPlan& plan() const { return plan_; }
    int32_t columnLineWidth() const { return colLine_; }
    int32_t rowLineWidth() const { return rowLine_; }
    // Where the grid engine's current page ends for the current key (measuring pass: none).
    bool PageEndOfCurrentPage(int32_t& end) const;

    std::vector<std::unique_ptr<CpgFreeGridColumn>> columns;
    std::vector<std::unique_ptr<CpgFreeGridRow>> rows;
    std::vector<std::unique_ptr<CpgFreeGridBlockRow>> blocks;
    // The row or block being output (null outside output).
    CpgFreeGridRowBase* outputRow = nullptr;
    // Set while the row being output is split over pages.
    bool outputSplit = false;

private:
    CVXFreeGrid& grid_;
    FreeGridPlan plan_;
    CpgCompositeRun run_;
    int32_t colLine_ = 0, rowLine_ = 0;
    int32_t gridWidth_ = 0;
};

}  // namespace vexil
