/*
 * Turns row and column counts and template spans into a plan by walking the places from top left
 * to bottom right: an uncovered place starts a cell, whose span is clamped, cut back against
 * earlier cells and then written into the cover table that later places are tested against. The
 * title check and the row blocks read the finished cover table, so they come after it. The
 * overload for a template grid feeds in its cells' spans and writes the effective ones back. The
 * remaining functions are free-standing 64-bit arithmetic on widths and heights, clamped to 32
 * bits at the end.
 */
#include "engine/pages/freegridplan.h"

#include <algorithm>

#include "core/exceptions.h"
#include "engine/model/grid/freegrid.h"
#include "engine/pages/pagemath.h"
#include "engine/pages/pagetexts.h"

namespace vexil {

namespace {

constexpr const char* kTitleMergeMessage =
    "The page repeated title row of FreeGrid cannot be merged with the normal row after it.";


}  // namespace

bool FreeGridPlan::IsMerged(int32_t row, int32_t column) const {
    const int32_t index = CellIndexAt(row, column);
    if (index < 0) return false;
    const FreeGridCellPlace& cell = cells[static_cast<size_t>(index)];
    return cell.row != row || cell.column != column;
}

FreeGridPlan PlanFreeGrid(int32_t rowCount, int32_t columnCount, int32_t titleRows,
                          const FreeGridSpanReader& spans) {
    FreeGridPlan plan;
    rowCount = std::max(rowCount, 0);
    columnCount = std::max(columnCount, 0);
    if (int64_t{rowCount} * columnCount > kMaxFreeGridPlaces)
        throw marvane::CvxException(
            "The free grid has more than 1000000 cells (RowCount x ColumnCount) and cannot be "
            "generated.");
    plan.rowCount = rowCount;
    plan.columnCount = columnCount;
    plan.titleRows = std::clamp(titleRows, 0, rowCount);
    // -1 marks a place no cell covers yet. When the loops below are done every place holds an
    // index, which the title check and the block pass rely on when they look cells up without
    // testing for -1.
    plan.cover.assign(static_cast<size_t>(rowCount) * columnCount, -1);
    auto covered = [&](int32_t r, int32_t c) { return plan.CellIndexAt(r, c) >= 0; };

    for (int32_t r = 0; r < rowCount; ++r) {
        for (int32_t c = 0; c < columnCount; ++c) {
            if (covered(r, c)) continue;
            int32_t colSpan = 1, rowSpan = 1;
            if (spans) spans(r + 1, c + 1, colSpan, rowSpan);
            colSpan = std::clamp(colSpan, 1, columnCount - c);
            rowSpan = std::clamp(rowSpan, 1, rowCount - r);
            int32_t lastRow = r + rowSpan - 1, lastCol = c + colSpan - 1;
            if (colSpan > 1 || rowSpan > 1) {
                // Columns: each row of the area ends before its first place merged earlier. A
                // row that is merged from its first place on cannot join the area at all.
                for (int32_t rr = r; rr <= lastRow; ++rr) {
                    int32_t cc = c;
                    while (cc <= lastCol && !covered(rr, cc)) ++cc;
                    if (cc > lastCol) continue;
                    // This cannot happen in the starting row r, whose first place was found
                    // uncovered, so lastRow stays at least r and the cell keeps one row or more.
                    if (cc == c) {
                        lastRow = rr - 1;
                        break;
                    }
                    // The narrower width holds for the rows still to be scanned, which keeps the
                    // area a rectangle. With c = 0 and lastCol = 3, a row whose place 2 is covered
                    // cuts lastCol to 1.
                    lastCol = cc - 1;
                }
                // Rows: each column of the area ends before its first place merged earlier.
                for (int32_t cc = c; cc <= lastCol; ++cc)
                    for (int32_t rr = r; rr <= lastRow; ++rr)
                        if (covered(rr, cc)) {
                            lastRow = rr - 1;
                            break;
                        }
            }
            const int32_t index = static_cast<int32_t>(plan.cells.size());
            plan.cells.push_back(FreeGridCellPlace{r, c, lastCol - c + 1, lastRow - r + 1});
            for (int32_t rr = r; rr <= lastRow; ++rr)
                for (int32_t cc = c; cc <= lastCol; ++cc)
                    plan.cover[static_cast<size_t>(rr) * columnCount + cc] = index;
        }
    }

    const int32_t t = plan.titleRows;
    if (t > 0) {
        // Every cell covering the last title row must end within the title rows.
        for (int32_t c = 0; c < columnCount; ++c) {
            const FreeGridCellPlace& cell = plan.cells[size_t(plan.CellIndexAt(t - 1, c))];
            if (cell.row + cell.rowSpan - 1 >= t) throw marvane::CvxException(kTitleMergeMessage);
        }
    }

    // Row blocks: rows tied by the row spans of the cells that start in them.
    int32_t first = t, reach = t - 1;
    for (int32_t r = t; r < rowCount; ++r) {
        for (int32_t c = 0; c < columnCount; ++c) {
            if (plan.IsMerged(r, c)) continue;
            const FreeGridCellPlace& cell = plan.cells[size_t(plan.CellIndexAt(r, c))];
            reach = std::max(reach, cell.row + cell.rowSpan - 1);
        }
        // A block closes once no span seen so far reaches below r. With one title row and a cell
        // of row span 2 starting in row 1, reach is 2: row 1 stays open and row 2 closes the block
        // [1, 3).
        if (reach <= r) {
            plan.blocks.emplace_back(first, r + 1);
            first = r + 1;
        }
    }
    return plan;
}

FreeGridPlan PlanFreeGrid(CVXFreeGrid& grid) {
    const int32_t t = grid.TitleRows > 0 && grid.TitleRepeat ? grid.TitleRows : 0;
    FreeGridPlan plan = PlanFreeGrid(
        grid.RowCount, grid.ColumnCount, t, [&](int32_t row, int32_t column, int32_t& cs,
                                                int32_t& rs) {
            if (const CVXFreeGridCell* cell = grid.FindCell(row, column)) {
                cs = cell->ColSpan;
                rs = cell->RowSpan;
            }
        });
    for (const FreeGridCellPlace& place : plan.cells) {
        CVXFreeGridCell* cell = grid.FindCell(place.row + 1, place.column + 1);
        if (!cell) continue;
        if (cell->ColSpan != place.colSpan || cell->RowSpan != place.rowSpan) {
            cell->ColSpan = place.colSpan;
            cell->RowSpan = place.rowSpan;
        }
    }
    return plan;
}

int32_t MulDivRound(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return 0;
    const int64_t p = a * b;
    const bool negative = (p < 0) != (c < 0);
    const int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -c : c;
    // Works on magnitudes and puts the sign back afterwards, so halves round away from zero on
    // both sides: -5 x 1 / 2 gives (5 + 1) / 2 = 3, returned as -3.
    const int64_t q = (ap + ac / 2) / ac;
    return Clamp32(negative ? -q : q);
}

void DistributeDockedWidths(std::vector<int32_t>& widths, const std::vector<bool>& fixed,
                            int32_t available, int32_t columnLineWidth) {
    int64_t sum = 0, free = 0;
    int32_t last = -1;
    for (size_t i = 0; i < widths.size(); ++i) {
        sum += widths[i];
        if (i < fixed.size() && fixed[i]) continue;
        free += widths[i];
        last = static_cast<int32_t>(i);
    }
    if (free <= 0 || last < 0 || sum == available) return;
    // What the free columns may take together, the fixed ones having been left out. Three free
    // columns of 100 with 100 available and no line give a target of 100: each becomes 33, and the
    // last one gets the missing 1.
    const int64_t target = int64_t{available} + columnLineWidth + free - sum;
    int64_t total = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (i < fixed.size() && fixed[i]) continue;
        widths[i] = MulDivRound(target, widths[i], free);
        total += widths[i];
    }
    widths[static_cast<size_t>(last)] = Clamp32(widths[static_cast<size_t>(last)] + target - total);
}

int32_t AdvanceBlockY(int32_t y, int32_t top, int32_t height, int32_t bodyHeight,
                      int32_t titleHeight) {
    const int64_t room = int64_t{bodyHeight} - titleHeight;
    if (room <= 0) throw marvane::CvxException(kTextPageTooSmall);
    // The offset below the titles, wrapped to one page's room. With top 100, body 1000, titles
    // 200, y 900 and height 300 it is 900 % 800 = 100, so the result is 400. A negative dividend
    // leaves a negative remainder, hence the correction below.
    int64_t v = (int64_t{height} + y - top - titleHeight) % room;
    if (v < 0) v += room;
    return Clamp32(int64_t{top} + v + titleHeight);
}

}  // namespace vexil
