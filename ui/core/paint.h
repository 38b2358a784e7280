// Invalidation and painting. Every top-level window paints into one cairo image surface of its
// size (times the display scale: the surface has more pixels on a HiDPI display, the window
// system's coordinates stay logical pixels); a child window is a clipped region of its top-level
// window's surface.
//
// A window's update region gathers what InvalidateRect and friends name, in client
// coordinates; a window with a non-empty one gets WM_PAINT when its thread's queue is otherwise
// empty, parents before their children and siblings from the bottom of the z-order up. A parent
// without WS_CLIPCHILDREN invalidates the children under the area it invalidates (its paint may
// cover them); with it, its paint is clipped around them. A window with WS_CLIPSIBLINGS is
// clipped around the siblings above it. A transparent window (WS_EX_TRANSPARENT) clips nothing.
// Hidden windows take no invalidation; showing a window invalidates all of it.
//
// BeginPaint hands a cairo context in client coordinates clipped to the update region (and to
// what of the window is visible), sends WM_NCPAINT when the frame needs drawing and
// WM_ERASEBKGND when the invalidation asked for erasing, and empties the update region.
//
// Failure rules: a stale handle or a window of another thread's painting makes the calls fail
// (false, null); a failing cairo surface paints nothing.
#pragma once

#include <cstdint>

#include "ui/core/messages.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_region cairo_region_t;
typedef struct _cairo_surface cairo_surface_t;

namespace vexil::ui {

// A set of pixels: rectangles without overlap (cairo's regions).
class Region {
public:
    Region();
    explicit Region(const Rect& rect);
    Region(const Region& other);
    Region(Region&& other) noexcept;
    Region& operator=(const Region& other);
    Region& operator=(Region&& other) noexcept;
    ~Region();

    bool IsEmpty() const;
    Rect Bounds() const;
    int RectCount() const;
    Rect RectAt(int index) const;
    bool Contains(Point p) const;
    // Whether the rectangle lies wholly inside.
    bool ContainsRect(const Rect& r) const;
    void Clear();
    void Union(const Rect& r);
    void Union(const Region& other);
    void Subtract(const Rect& r);
    void Subtract(const Region& other);
    void Intersect(const Rect& r);
    void Intersect(const Region& other);
    void Offset(int32_t dx, int32_t dy);
    bool operator==(const Region& other) const;

    cairo_region_t* native() const { return region_; }

private:
    cairo_region_t* region_;
};

// ---- Invalidation (any thread)
// `rect` null: the whole client area. `erase`: WM_ERASEBKGND at the next BeginPaint.
bool InvalidateRect(HWnd hwnd, const Rect* rect, bool erase);
bool InvalidateRgn(HWnd hwnd, const Region& region, bool erase);
bool ValidateRect(HWnd hwnd, const Rect* rect);
bool ValidateRgn(HWnd hwnd, const Region& region);
// The bounds of the update region; false when it is empty.
bool GetUpdateRect(HWnd hwnd, Rect* out);
bool GetUpdateRgn(HWnd hwnd, Region* out);
// Sends WM_PAINT at once when the window's update region is not empty.
bool UpdateWindow(HWnd hwnd);

constexpr uint32_t RDW_INVALIDATE = 0x0001;
constexpr uint32_t RDW_INTERNALPAINT = 0x0002;
constexpr uint32_t RDW_ERASE = 0x0004;
constexpr uint32_t RDW_VALIDATE = 0x0008;
constexpr uint32_t RDW_NOERASE = 0x0020;
constexpr uint32_t RDW_NOCHILDREN = 0x0040;
constexpr uint32_t RDW_ALLCHILDREN = 0x0080;
constexpr uint32_t RDW_UPDATENOW = 0x0100;
constexpr uint32_t RDW_ERASENOW = 0x0200;
constexpr uint32_t RDW_FRAME = 0x0400;
// Invalidates or validates `rect` (or `region`, or the whole client area when both are null),
// the children by RDW_ALLCHILDREN / RDW_NOCHILDREN (else as InvalidateRect does), the frame with
// RDW_FRAME; RDW_UPDATENOW paints them before returning.
bool RedrawWindow(HWnd hwnd, const Rect* rect, const Region* region, uint32_t flags);

// ---- Painting (the window's own thread)
struct PaintStruct {
    cairo_t* cr = nullptr;  // client coordinates, clipped; owned until EndPaint
    Rect paint;             // the bounds of what is to be painted
    bool erase = false;     // the background still needs erasing (WM_ERASEBKGND answered 0)
};
// Null (and an empty `paint`) when the window cannot paint now.
cairo_t* BeginPaint(HWnd hwnd, PaintStruct* ps);
bool EndPaint(HWnd hwnd, const PaintStruct* ps);

// Drawing outside WM_PAINT: a cairo context over the client area (the whole window with
// `wholeWindow`), clipped to what of it is visible; hand it back with ReleaseCairo, which shows
// what was drawn.
cairo_t* GetCairo(HWnd hwnd, bool wholeWindow = false);
bool ReleaseCairo(HWnd hwnd, cairo_t* cr);

// ---- Scrolling
constexpr uint32_t SW_SCROLLCHILDREN = 0x0001;
constexpr uint32_t SW_INVALIDATE = 0x0002;
constexpr uint32_t SW_ERASE = 0x0004;
// Moves what the window shows in `scroll` (null: the client area) by (dx, dy), within `clip`
// (null: `scroll`), together with the update region inside it; the pixels uncovered (and those
// that came from a part that was hidden or invalid) are returned in `update` and, with
// SW_INVALIDATE, invalidated (erased with SW_ERASE). SW_SCROLLCHILDREN moves the children in
// `scroll` along. Returns false for a stale window.
bool ScrollWindowEx(HWnd hwnd, int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip,
                    Region* update, Rect* updateRect, uint32_t flags);

// ---- Surfaces
// The surface of a top-level window (the window's own, or that of its top-level ancestor),
// borrowed; null for a stale window. It holds width x height x the display scale pixels.
cairo_surface_t* GetWindowSurface(HWnd hwnd);
// The colour (0xRRGGBB) of the pixel at a client point, read from the surface; -1 outside.
int64_t GetPixel(HWnd hwnd, Point client);

}  // namespace vexil::ui
