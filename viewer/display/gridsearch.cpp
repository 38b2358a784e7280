// Text search over the display grid: detail rows cell by cell, group bands as one cell each, in
// row entry order forwards or backwards with wrap-around; the first cell whose shown text
// matches is highlighted. Case is folded (full folding) in both the search text and the cell
// texts; a whole-word search tries every occurrence in a text. One pass over the shown cells
// ends a search that finds nothing, also when its start row has been hidden meanwhile.
#include <algorithm>

#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/rowlayout.h"
#include "viewer/display/dispcontrols.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/pagehelper.h"
#include "viewer/display/reportbox.h"

namespace vexil {

// Fixes the start position and the search settings; FindNext does the walking. The text is stored
// already folded when case is ignored, which is the form Search compares against and the cells are
// tested with.
void CDispDetailGrid::StartSearch(const std::u16string& text, bool caseSensitive, bool wholeWord,
                                  bool upward, bool fromSelection) {
    const int32_t rows = GetRowEntryCount();
    const int32_t columns = static_cast<int32_t>(columns_.size());
    if (fromSelection) {
        searchStartRow_ = selectedRow_;
        searchStartColumn_ = selectedColumn_;
    } else if (upward) {
        searchStartRow_ = rows - 1;
        searchStartColumn_ = columns - 1;
    } else {
        searchStartRow_ = 0;
        searchStartColumn_ = 0;
    }
    // On an empty grid an upward search computes row -1 here, and a selection may be negative too;
    // both become 0, so the stored start is never negative.
    searchStartRow_ = std::max(searchStartRow_, 0);
    searchStartColumn_ = std::max(searchStartColumn_, 0);
    searchText_ = caseSensitive ? text : DispFoldCase(text);
    searchCase_ = caseSensitive;
    searchWholeWord_ = wholeWord;
    searchUpward_ = upward;
    // Makes the next FindNext test the start position itself, even if foundRow_ still holds an
    // earlier hit.
    searchRestart_ = true;
    searchWrapped_ = false;
}

// Repeating a call with the same text and options continues from the last hit. A changed text,
// case, whole-word or direction setting starts again, while a change of fromSelection alone does
// not. The text is folded before comparing, so without case "Abc" after "abc" still continues.
bool CDispDetailGrid::Search(const std::u16string& text, bool caseSensitive, bool wholeWord,
                             bool upward, bool fromSelection, bool newSearch) {
    const std::u16string folded = caseSensitive ? text : DispFoldCase(text);
    if (newSearch || caseSensitive != searchCase_ || wholeWord != searchWholeWord_ ||
        upward != searchUpward_ || folded != searchText_)
        StartSearch(text, caseSensitive, wholeWord, upward, fromSelection);
    return FindNext();
}

// Makes the row current in both the grid and its row layout before any cell is asked for its text.
// A detail row is tested at the given column; for a band the column is ignored.
bool CDispDetailGrid::TestPosition(int32_t row, int32_t column) {
    const int32_t kind = GetRowKind(row);
    grid_->MoveToRow(row);
    grid_->GetRowLayout().SetCurrentRowEntry(row);
    if (kind == kRowEntryDetail) {
        if (column < 0 || column >= static_cast<int32_t>(columns_.size())) return false;
        return columns_[static_cast<size_t>(column)]->contentCell->FindText(searchText_, searchCase_,
                                                                           searchWholeWord_);
    }
    const int32_t group = GetRowGroup(row);
    if (group < 0 || group >= static_cast<int32_t>(groups_.size())) return false;
    CDispGroup* g = groups_[static_cast<size_t>(group)].get();
    if (!g) return false;
    CDispCellRoot& band = kind == kRowEntryGroupHeader ? static_cast<CDispCellRoot&>(*g->header)
                                                       : static_cast<CDispCellRoot&>(*g->footer);
    return band.FindText(searchText_, searchCase_, searchWholeWord_);
}

// Moves one position on in the search direction and returns true when the pass is over. With three
// columns, forward from detail row 4, column 2 leads to column 0 of the next shown row from 5 on;
// a band is left after one step whatever the column.
bool CDispDetailGrid::Advance(int32_t& row, int32_t& column) {
    const int32_t rows = GetRowEntryCount();
    const int32_t last = static_cast<int32_t>(columns_.size()) - 1;
    if (!searchUpward_) {
        if (GetRowKind(row) == kRowEntryDetail && column < last) {
            ++column;
        } else {
            column = 0;
            row = NextShownRow(row + 1);
            if (row >= rows) {
                row = NextShownRow(0);
                searchWrapped_ = true;
            }
        }
    } else {
        if (GetRowKind(row) == kRowEntryDetail && column > 0) {
            --column;
        } else {
            row = PrevShownRow(row - 1);
            if (row < 0) {
                row = PrevShownRow(rows - 1);
                searchWrapped_ = true;
            }
            column = GetRowKind(row) == kRowEntryDetail ? last : 0;
        }
    }
    // The wrap found no shown row either. This must come before the row kind is read below.
    if (row < 0 || row >= rows) return true;
    const bool group = GetRowKind(row) != kRowEntryDetail;
    // A band has a single position, so reaching its row is enough: the start may have been stored
    // as column 2 while the walk enters the band at 0.
    if (row == searchStartRow_ && (group || column == searchStartColumn_)) return true;
    // Before the wrap, positions beyond the start are still to be tested, so only an exact return
    // to the start ends the pass.
    if (!searchWrapped_) return false;
    // Past the start after a wrap: the start row was hidden meanwhile, the pass is over.
    if (!searchUpward_)
        return row > searchStartRow_ ||
               (row == searchStartRow_ && (group || column >= searchStartColumn_));
    return row < searchStartRow_ || (row == searchStartRow_ && (group || column <= searchStartColumn_));
}

// Tests a position first and then advances, so the start cell is tested too. When continuing from
// a hit it advances first, otherwise the same cell would be found again.
bool CDispDetailGrid::FindNext() {
    const int32_t rows = GetRowEntryCount();
    if (searchText_.empty() || rows == 0 || columns_.empty()) return false;
    CvxScreenViewScope scope(GetReport(), rowStatus_.get());
    int32_t row, column;
    if (searchRestart_ || foundRow_ < 0) {
        if (searchRestart_) searchWrapped_ = false;
        row = std::min(searchStartRow_, rows - 1);
        column = std::min(searchStartColumn_, static_cast<int32_t>(columns_.size()) - 1);
        if (GetRowHeight(row) <= 0) {
            // The start is hidden: the walk begins at the nearest shown cell in its direction.
            int32_t moved = searchUpward_ ? PrevShownRow(row) : NextShownRow(row);
            if (moved < 0 || moved >= rows) {
                moved = searchUpward_ ? PrevShownRow(rows - 1) : NextShownRow(0);
                searchWrapped_ = true;
            }
            if (moved < 0 || moved >= rows) return false;
            row = moved;
            // As in Advance, an upward walk enters a detail row at its last column and a band at
            // 0.
            column = searchUpward_ && GetRowKind(row) == kRowEntryDetail
                         ? static_cast<int32_t>(columns_.size()) - 1
                         : 0;
        }
    } else {
        row = foundRow_;
        column = foundColumn_;
        if (Advance(row, column)) {
            searchRestart_ = false;
            return false;
        }
    }
    for (;;) {
        if (TestPosition(row, column)) {
            const int32_t oldFound = foundRow_;
            foundRow_ = row;
            // A band hit is stored as column 0 even if the walk began there with another column.
            foundColumn_ = GetRowKind(row) == kRowEntryDetail ? column : 0;
            ShowRow(row);
            if (GetRowKind(row) == kRowEntryDetail && !IsColumnFullyInView(column))
                ScrollColumnIntoView(column);
            (void)oldFound;
            // The whole inner area is repainted, which covers the previous highlight as well as
            // the new one.
            if (context_) context_->InvalidateRect(GetInnerRect());
            searchRestart_ = false;
            return true;
        }
        if (Advance(row, column)) {
            searchRestart_ = false;
            return false;
        }
    }
}

}  // namespace vexil
