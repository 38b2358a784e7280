// The arithmetic of free grid generation, apart from the page objects: which cells a grid has
// once merges are cut back where they run into earlier merges, which rows are tied into row
// blocks that never break apart, how a docked grid shares its width among its columns, and how
// the running y of a block's rows stays within the page body below repeated title rows.
//
// Failure rules: a merge that starts in a repeated title row and reaches a normal row, a grid
// with more positions than generation handles, and a page body no taller than the title rows are
// thrown as CvxException (the page engine reports them and the run fails); nothing else throws.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vexil {

class CVXFreeGrid;

// One cell that is not covered by an earlier merge (0-based place, effective spans >= 1).
struct FreeGridCellPlace {
    int32_t row = 0;
    int32_t column = 0;
    int32_t colSpan = 1;
    int32_t rowSpan = 1;
};

struct FreeGridPlan {
    int32_t rowCount = 0;
    int32_t columnCount = 0;
    // Rows repeated at the top of every page (0 when the titles do not repeat).
    int32_t titleRows = 0;
    // Row-major, each place once.
    std::vector<FreeGridCellPlace> cells;
    // Per place (row x columnCount + column): the index in `cells` of the cell covering it.
    std::vector<int32_t> cover;
    // Row blocks from the first row after the titles on: [first, end) rows tied by row spans.
    std::vector<std::pair<int32_t, int32_t>> blocks;

    int32_t CellIndexAt(int32_t row, int32_t column) const {
        return cover[static_cast<size_t>(row) * columnCount + column];
    }
    // Covered by a merge that starts at another place.
    bool IsMerged(int32_t row, int32_t column) const;
};

// The most places (RowCount x ColumnCount) a free grid is generated with.
inline constexpr int64_t kMaxFreeGridPlaces = 1000000;

// Template spans of the cell at (row, column), both from 1.
using FreeGridSpanReader = std::function<void(int32_t row, int32_t column, int32_t& colSpan,
                                              int32_t& rowSpan)>;

// Builds the grid: effective spans (kept within the grid), merge areas cut back where they meet
// places merged before (first the columns, scanning each row of the area; then the rows,
// scanning each column; a row whose first place is already merged ends the area above it), row
// blocks, and the check that no merge ties the last title row to a normal row.
FreeGridPlan PlanFreeGrid(int32_t rowCount, int32_t columnCount, int32_t titleRows,
                          const FreeGridSpanReader& spans);
// The plan of a template grid (title rows when TitleRows > 0 and TitleRepeat is set); the cells
// whose spans differ from the ones generated (cut back, or kept within the grid) get them
// written back as their ColSpan and RowSpan.
FreeGridPlan PlanFreeGrid(CVXFreeGrid& grid);

// a x b / c rounded half away from zero; 0 when c is 0.
int32_t MulDivRound(int64_t a, int64_t b, int64_t c);

// A docked grid's columns share `available` (the control width less its frame): the columns
// without FixedWidth are scaled in proportion to their widths so that all columns add up to
// available + the column line width; the rounding rest goes to the last of them. Nothing changes
// when no column is free to change or the widths already fit.
void DistributeDockedWidths(std::vector<int32_t>& widths, const std::vector<bool>& fixed,
                            int32_t available, int32_t columnLineWidth);

// The running y after a row of `height` of a block whose rows started at `top` (the page's
// content top), on pages whose body is `bodyHeight` with `titleHeight` taken by repeated title
// rows: the y wraps within the room below the titles. Throws language text 26534 when the title
// rows leave no room.
int32_t AdvanceBlockY(int32_t y, int32_t top, int32_t height, int32_t bodyHeight,
                      int32_t titleHeight);

}  // namespace vexil
