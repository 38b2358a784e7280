// Drawing units and the small value types of every graphics operation. Coordinates and lengths
// are 32-bit integers in 1/256 pixel (a pixel is 1/96 inch); colours are 0x00BBGGRR values.
#pragma once

#include <cstdint>

namespace vexil {

using COLORREF = uint32_t;

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const RECT&) const = default;
};

struct POINT {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const POINT&) const = default;
};

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;
};

// Units per pixel.
inline constexpr int32_t kUnitsPerPixel = 256;

// Pixels to units: int(v x 256 + 0.5), truncated toward zero.
inline int32_t PixelsToUnits(double pixels) {
    return static_cast<int32_t>(pixels * 256.0 + 0.5);
}
inline double UnitsToPixels(int32_t units) {
    return units / 256.0;
}

inline bool IsRectEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// The intersection of two rectangles; the empty rectangle {0, 0, 0, 0} when they do not overlap.
RECT IntersectRects(const RECT& a, const RECT& b);
// The smallest rectangle of units that covers the pixel box (x1, y1)-(x2, y2), held inside the
// 32-bit range (a coordinate that is no number goes to the far end on its side).
RECT CoveringUnitsRect(double x1, double y1, double x2, double y2);

inline RECT OffsetRect(const RECT& r, int32_t dx, int32_t dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

}  // namespace vexil
