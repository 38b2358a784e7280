/*
 * Stands in for the viewer's window where there is none: what the display tree asks for is
 * recorded in lists and counters, and colours and metrics come from fixed tables. A scroll bar
 * belongs to the caller that had it created, while the host keeps a plain pointer that the bar
 * adds in its constructor and removes in its destructor. The host must therefore outlive its bars.
 * Grids are likewise listed without being owned, and one of them is marked as having the keyboard.
 */
#include "viewer/display/displayhost.h"

#include <algorithm>

namespace vexil {

IvxDispScrollBar::~IvxDispScrollBar() = default;
IvxDisplayHost::~IvxDisplayHost() = default;

CvxWindowlessScrollBar::CvxWindowlessScrollBar(CvxWindowlessDisplayHost* owner, bool vertical)
    : owner_(owner), vertical_(vertical) {
    if (owner_) owner_->NoteScrollBar(this, true);
}

CvxWindowlessScrollBar::~CvxWindowlessScrollBar() {
    if (owner_) owner_->NoteScrollBar(this, false);
}

void CvxWindowlessScrollBar::Place(int32_t x, int32_t y, int32_t width, int32_t height) {
    placement = RECT{x, y, x + width, y + height};
}

void CvxWindowlessScrollBar::SetRange(int32_t minimum, int32_t maximum, int32_t page) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    page_ = std::max(0, page);
    // The old position may lie outside the new range, so it is clamped again; this also ends a
    // thumb drag.
    SetPos(pos_);
}

void CvxWindowlessScrollBar::SetPos(int32_t pos) {
    // With range 0..99 and page 10 the last position is 90. A page larger than the range would put
    // it below the minimum, so it is raised to the minimum, because std::clamp needs ordered
    // bounds.
    const int32_t last = std::max(minimum_, maximum_ - std::max(page_ - 1, 0));
    pos_ = std::clamp(pos, minimum_, last);
    // A negative value makes GetTrackPos answer with the settled position again.
    track_ = -1;
}

void CvxWindowlessDisplayHost::Invalidate(const RECT& pixels, bool) {
    invalidated.push_back(pixels);
}

uint32_t CvxWindowlessDisplayHost::GetSysColor(int32_t index) {
    switch (index) {
    case kDispColorWindow:
        return 0xFFFFFF;
    case kDispColorHighlight:
        return 0xD77800;
    case kDispColorHighlightText:
        return 0xFFFFFF;
    case kDispColorBtnFace:
        return 0xF0F0F0;
    case kDispColor3DLight:
        return 0xE3E3E3;
    default:
        return 0;
    }
}

int32_t CvxWindowlessDisplayHost::GetSystemMetric(int32_t index) {
    switch (index) {
    case kDispCxVScroll:
    case kDispCyHScroll:
        return 17;
    case kDispCxDrag:
    case kDispCyDrag:
        return 4;
    default:
        return 0;
    }
}

void CvxWindowlessDisplayHost::RegisterGrid(CDispDetailGrid* grid) {
    // Registering a grid twice leaves one entry.
    if (std::find(grids.begin(), grids.end(), grid) == grids.end()) grids.push_back(grid);
    if (!keyboardGrid) keyboardGrid = grid;
}

void CvxWindowlessDisplayHost::UnregisterGrid(CDispDetailGrid* grid) {
    grids.erase(std::remove(grids.begin(), grids.end(), grid), grids.end());
    // The first remaining grid takes over, so the pointer never keeps naming a grid that has left
    // the list.
    if (keyboardGrid == grid) keyboardGrid = grids.empty() ? nullptr : grids.front();
}

bool CvxWindowlessDisplayHost::IsKeyboardGrid(const CDispDetailGrid* grid) {
    return grid && grid == keyboardGrid;
}

std::unique_ptr<IvxDispScrollBar> CvxWindowlessDisplayHost::CreateScrollBar(bool vertical) {
    return std::make_unique<CvxWindowlessScrollBar>(this, vertical);
}

void CvxWindowlessDisplayHost::NoteScrollBar(CvxWindowlessScrollBar* bar, bool alive) {
    if (alive)
        bars_.push_back(bar);
    else
        bars_.erase(std::remove(bars_.begin(), bars_.end(), bar), bars_.end());
}

CvxWindowlessScrollBar* CvxWindowlessDisplayHost::LastScrollBar(bool vertical) const {
    // Bars are appended as they are made, so searching from the back finds the newest.
    for (auto it = bars_.rbegin(); it != bars_.rend(); ++it)
        if ((*it)->IsVertical() == vertical) return *it;
    return nullptr;
}

void CvxWindowlessDisplayHost::FireSelectionCellChange(int32_t oldRow, int32_t oldColumn) {
    selectionChanges.emplace_back(oldRow, oldColumn);
}

void CvxWindowlessDisplayHost::FetchNextBatch() {
    // Counted before the callback runs, so the callback already sees its own fetch.
    ++fetches;
    if (onFetch) onFetch(onFetchUser);
}

void CvxWindowlessDisplayHost::OpenSearch(const std::u16string& text) {
    searchesOpened.push_back(text);
}

std::vector<RECT> CvxWindowlessDisplayHost::TakeInvalidated() {
    std::vector<RECT> out;
    out.swap(invalidated);
    return out;
}

}  // namespace vexil
