/*
 * Works out which row entries of a grid fall on its current screen page and how many pages there
 * are, either by dividing with a fixed page size or from a list of page ends built by summing row
 * heights. First and end rows are taken through CurrentPage, which holds the grid's own page
 * number inside the page count. The list of ends is built on first use and then kept, so a change
 * of rows or heights shows only after Reset has emptied it.
 */
#include "viewer/display/pagehelper.h"

#include <algorithm>

#include "engine/model/grid/detailgrid.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/displayhost.h"

namespace vexil {

CBasePageHelper::~CBasePageHelper() = default;

int32_t CBasePageHelper::RowCount() const {
    return grid_->GetRowEntryCount();
}

int32_t CBasePageHelper::CurrentPage() {
    return std::clamp(grid_->GetCurrentPage(), 0, std::max(GetPageCount() - 1, 0));
}

// ---- Fixed rows per page ------------------------------------------------------------------------

int32_t CFixRowsPageHelper::GetPageCount() {
    const int32_t rows = RowCount();
    // Rounds up: at 10 rows a page, 20 rows give 19 / 10 + 1 = 2 pages and 21 give 3. Without rows
    // the division can give 0 (-1 / 1 + 1), which the max lifts to 1.
    return std::max((rows - 1) / rowsPerPage_ + 1, 1);
}

int32_t CFixRowsPageHelper::GetPageFirstRow() {
    return CurrentPage() * rowsPerPage_;
}

int32_t CFixRowsPageHelper::GetPageEndRow() {
    return std::min((CurrentPage() + 1) * rowsPerPage_, RowCount());
}

int32_t CFixRowsPageHelper::GetPageRowCount() {
    // The rows the page holds, end - first: the empty page of a grid without rows holds none.
    return std::max(GetPageEndRow() - GetPageFirstRow(), 0);
}

int32_t CFixRowsPageHelper::GetPageOfRow(int32_t row) {
    return std::clamp(row / rowsPerPage_, 0, GetPageCount() - 1);
}

int32_t CFixRowsPageHelper::GetDisplayPageCount(bool& estimated) {
    const VXDisplaySettings& s = grid_->GetSettings();
    estimated = false;
    if (s.BatchFinished) return GetPageCount();
    // A record total can stand for the row count only without groups, because group headers and
    // footers are row entries too.
    if (s.TotalRecord >= 0 && grid_->GetEngineGrid().Groups.GetCount() == 0)
        return std::max((s.TotalRecord - 1) / rowsPerPage_ + 1, 1);
    estimated = true;
    return GetPageCount();
}

// ---- Automatic pages ----------------------------------------------------------------------------

void CAutoRowsPageHelper::EnsureEnds() {
    if (pageEnds_.empty()) Prepare();
}

int32_t CAutoRowsPageHelper::GetPageCount() {
    EnsureEnds();
    return std::max(static_cast<int32_t>(pageEnds_.size()), 1);
}

int32_t CAutoRowsPageHelper::GetPageFirstRow() {
    EnsureEnds();
    const int32_t p = CurrentPage();
    // A page starts where the one before it ends: with ends {4, 9}, page 1 holds rows 4 to 8.
    return p == 0 || pageEnds_.empty() ? 0 : pageEnds_[static_cast<size_t>(p - 1)];
}

int32_t CAutoRowsPageHelper::GetPageEndRow() {
    EnsureEnds();
    if (pageEnds_.empty()) return 0;
    return pageEnds_[static_cast<size_t>(CurrentPage())];
}

int32_t CAutoRowsPageHelper::GetPageRowCount() {
    return GetPageEndRow() - GetPageFirstRow();
}

int32_t CAutoRowsPageHelper::GetPageOfRow(int32_t row) {
    EnsureEnds();
    // The first end greater than the row marks its page: with ends {4, 9}, row 3 is on page 0 and
    // row 4 on page 1. Rows past the last end count as the last page.
    auto it = std::upper_bound(pageEnds_.begin(), pageEnds_.end(), row);
    if (it == pageEnds_.end()) return std::max(static_cast<int32_t>(pageEnds_.size()) - 1, 0);
    return static_cast<int32_t>(it - pageEnds_.begin());
}

int32_t CAutoRowsPageHelper::GetDisplayPageCount(bool& estimated) {
    const VXDisplaySettings& s = grid_->GetSettings();
    estimated = false;
    if (s.BatchFinished) return GetPageCount();
    estimated = true;
    // Takes the first page's row count for all pages: 100 records with 8 rows on page 0 give 99 /
    // 8 + 1 = 13.
    if (!pageEnds_.empty() && pageEnds_.front() > 0 && s.TotalRecord >= 0)
        return std::max((s.TotalRecord - 1) / pageEnds_.front() + 1, 1);
    return GetPageCount();
}

void CAutoRowsPageHelper::Prepare() {
    if (!pageEnds_.empty()) return;
    const int32_t rows = RowCount();
    if (rows == 0) {
        // This one end keeps the list from being empty, so EnsureEnds does not come back here for
        // a grid without rows.
        pageEnds_.push_back(0);
        return;
    }
    const int64_t available = grid_->GetDataHeight();
    int64_t sum = grid_->GetRowHeight(0);
    for (int32_t i = 1; i < rows; ++i) {
        const int32_t h = grid_->GetRowHeight(i);
        sum += h;
        // The row that overflows opens the next page and its height starts the new sum: with 100
        // available and heights 40, 40 and 30, row 2 brings 110, so 2 is stored and the sum
        // restarts at 30. A row taller than the area still gets a page, as row 0 is never tested.
        if (sum > available) {
            pageEnds_.push_back(i);
            sum = h;
        }
    }
    pageEnds_.push_back(rows);
    const int32_t selected = grid_->GetSelectedRow();
    if (selected >= 0) {
        // The ends must be complete before this call, which goes through EnsureEnds and would
        // otherwise enter Prepare again.
        const int32_t end = GetPageEndRow();
        grid_->SelectCell(selected >= end ? end : selected, grid_->GetSelectedColumn(), false);
    }
    if (grid_->IsOwnReport()) {
        grid_->GetHost().NotifyStatusChange();
        grid_->GetHost().UpdateToolbarState();
    }
}

}  // namespace vexil
