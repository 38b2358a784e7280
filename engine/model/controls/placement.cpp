/*
 * Adjusts rectangles in place and keeps no state between calls. DockControlRect shrinks the
 * caller's area with each docked control, so the order of the calls decides who gets the space: an
 * earlier control takes its strip first, a later one gets what remains. ApplyAnchorResize hands
 * both axes to one helper, which treats left and top alike as the low edge.
 */
#include "engine/model/controls/placement.h"

#include <algorithm>

namespace vexil {

namespace {
constexpr int32_t kDockLeft = 1, kDockTop = 2, kDockRight = 3, kDockBottom = 4, kDockFill = 5;
constexpr int32_t kAnchorLeft = 1, kAnchorTop = 2, kAnchorRight = 4, kAnchorBottom = 8;

// One axis of ApplyAnchorResize: `low`/`high` are the edges, `dockLow`/`dockHigh` whether the
// control is docked to that side.
void FollowAxis(int32_t& low, int32_t& high, bool anchorLow, bool anchorHigh, bool dockLow,
                bool dockHigh, int32_t d) {
    // With both sides anchored the size grows by d: 100..300 with d = 50 becomes 50..300 when
    // docked high and 100..350 otherwise.
    if (anchorLow && anchorHigh) {
        if (dockHigh)
            low -= d;
        else
            high += d;
    } else if (anchorLow) {
        if (dockHigh) low -= d;
    } else if (anchorHigh) {
        // Anchored high only: an undocked control moves whole and keeps its size, one docked low
        // stretches, and one docked high stays as it is.
        if (dockLow) {
            high += d;
        } else if (!dockHigh) {
            low += d;
            high += d;
        }
    }
}
}  // namespace

void DockControlRect(VXRect& r, int32_t dock, VXRect& area) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    switch (dock) {
    case kDockLeft:
        r.top = area.top;
        r.bottom = area.bottom;
        r.left = area.left;
        // The 64-bit sum cannot overflow before it is clipped. In an area 0..1000 a width of 1200
        // ends at 1000, and the area is left with no width.
        r.right = static_cast<int32_t>(std::min<int64_t>(area.right, int64_t{area.left} + w));
        area.left = r.right;
        break;
    case kDockTop:
        r.left = area.left;
        r.right = area.right;
        r.top = area.top;
        r.bottom = static_cast<int32_t>(std::min<int64_t>(area.bottom, int64_t{area.top} + h));
        area.top = r.bottom;
        break;
    case kDockRight:
        r.top = area.top;
        r.bottom = area.bottom;
        r.left = static_cast<int32_t>(std::max<int64_t>(area.left, int64_t{area.right} - w));
        r.right = area.right;
        area.right = r.left;
        break;
    case kDockBottom:
        r.left = area.left;
        r.right = area.right;
        r.top = static_cast<int32_t>(std::max<int64_t>(area.top, int64_t{area.bottom} - h));
        r.bottom = area.bottom;
        area.bottom = r.top;
        break;
    case kDockFill:
        r = area;
        area.left = area.right;
        area.top = area.bottom;
        break;
    default:
        break;
    }
}

void ApplyAnchorResize(VXRect& r, int32_t anchor, int32_t dock, int32_t dx, int32_t dy) {
    const bool left = anchor & kAnchorLeft, right = anchor & kAnchorRight;
    const bool top = anchor & kAnchorTop, bottom = anchor & kAnchorBottom;
    // Fill passes both tests and follows as an undocked control does.
    if ((left || right) && dock != kDockTop && dock != kDockBottom)
        FollowAxis(r.left, r.right, left, right, dock == kDockLeft, dock == kDockRight, dx);
    if ((top || bottom) && dock != kDockLeft && dock != kDockRight)
        FollowAxis(r.top, r.bottom, top, bottom, dock == kDockTop, dock == kDockBottom, dy);
}

void CenterRectIn(VXRect& r, int32_t center, bool skip, const VXRect& container) {
    if (skip) return;
    if (center == 1 || center == 3) {
        const int32_t w = r.right - r.left;
        // A control 200 wide in 0..1000 gets left 400; one 1200 wide gets -100 and overhangs both
        // sides equally.
        r.left = static_cast<int32_t>((int64_t{container.left} + container.right - w) / 2);
        r.right = r.left + w;
    }
    if (center == 2 || center == 3) {
        const int32_t h = r.bottom - r.top;
        r.top = static_cast<int32_t>((int64_t{container.top} + container.bottom - h) / 2);
        r.bottom = r.top + h;
    }
}

}  // namespace vexil
