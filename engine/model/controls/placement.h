// Placing a control inside its container: docking into the area the container has left,
// following the container's growth by the anchor sides, and centring. Rectangles are in drawing
// coordinates (1/256 pixel); dock styles and anchor bits are the public enumerations' values
// (dock 0 none, 1 left, 2 top, 3 right, 4 bottom, 5 fill; anchor 1 left, 2 top, 4 right,
// 8 bottom; centre 1 horizontal, 2 vertical, 3 both). Nothing here fails.
#pragma once

#include <cstdint>

#include "engine/model/controls/graphics.h"

namespace vexil {

// Places a docked control in `area` and takes the space it uses from the area: left and right
// keep the control's width, top and bottom its height (never beyond the area), fill takes the
// whole area and leaves it empty. Dock 0 (or any other value) changes nothing.
void DockControlRect(VXRect& r, int32_t dock, VXRect& area);

// Moves or stretches `r` after its container grew by (dx, dy), by the anchor sides and the dock
// style (a control docked top or bottom does not follow horizontally, one docked left or right
// not vertically).
void ApplyAnchorResize(VXRect& r, int32_t anchor, int32_t dock, int32_t dx, int32_t dy);

// Centres `r` in `container` horizontally (1), vertically (2) or both (3); nothing when `skip`.
void CenterRectIn(VXRect& r, int32_t center, bool skip, const VXRect& container);

}  // namespace vexil
