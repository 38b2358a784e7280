// Small conversions of lengths and rectangles that several parts of page generation share.
#pragma once

#include <cstdint>

#include "engine/model/controls/graphics.h"
#include "render/graphics/geometry.h"

namespace vexil {

inline VXRect ToVXRect(const RECT& r) {
    return VXRect{r.left, r.top, r.right, r.bottom};
}
inline RECT ToRect(const VXRect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}
// The rectangle moved by an origin's offset.
inline RECT Moved(const RECT& r, POINT by) {
    return OffsetRect(r, by.x, by.y);
}

// A section or row counts as fitting when it lacks at most this much room (a quarter pixel).
inline constexpr int32_t kFitTolerance = 64;

}  // namespace vexil
