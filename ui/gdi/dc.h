// Device contexts: the drawing state (pen, brush, font, colours, background mode, raster
// operation, origin, clip, saved states) over a window's surface, a bitmap or the screen.
//
// - A window device context wraps the cairo context the paint cycle hands out (BeginPaint,
//   GetCairo): it draws on the top-level window's surface at the window's client origin (its
//   window origin for GetWindowDC), clipped as that context is (the update region, what of the
//   window is visible). CreateDcForCairo wraps any such context (WM_ERASEBKGND, WM_NCPAINT).
// - A memory device context draws on the bitmap selected into it (first a 1 x 1 monochrome one).
// - The screen device context (GetDC with no window) draws in screen coordinates onto the
//   visible top-level windows of the calling thread, each where it is not covered by the ones
//   above it.
// Coordinates are logical pixels; a surface at a display scale above 1 gets more device pixels
// for each, drawn exactly (the raster rules of ui/gdi/raster.h hold per logical pixel).
//
// A device context belongs to the thread that made it; calls from another thread, and calls with
// a released or stale handle, fail (false, 0, null) and change nothing. Drawing shows on the
// display when the context is released (ReleaseDC, EndPaint, DeleteDC).
#pragma once

#include <cstdint>

#include "ui/core/messages.h"
#include "ui/core/paint.h"
#include "ui/gdi/gdiobjects.h"

namespace vexil::ui {

struct HDc {
    uint64_t value = 0;
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(HDc, HDc) = default;
};

// ---- Getting one
// The client area of a window of the calling thread; with a null window the screen.
HDc GetDC(HWnd hwnd);
// The whole window, frame included.
HDc GetWindowDC(HWnd hwnd);
bool ReleaseDC(HWnd hwnd, HDc hdc);

// The paint cycle with a device context: BeginPaint of ui/core/paint.h wrapped.
struct PaintDc {
    HDc hdc;
    Rect paint;  // the bounds of what is to be painted, client coordinates
    bool erase = false;
    PaintStruct cairo;  // the paint cycle's own record
};
HDc BeginPaint(HWnd hwnd, PaintDc* ps);
bool EndPaint(HWnd hwnd, const PaintDc* ps);

// A device context over a cairo context of the window system (its target must be a window's
// surface or another image surface); the context stays the caller's and must outlive it.
HDc CreateDcForCairo(cairo_t* cr);
// A memory device context compatible with `hdc` (null: the display), with the 1 x 1 monochrome
// default bitmap selected.
HDc CreateCompatibleDC(HDc hdc);
// Ends a memory context or one of CreateDcForCairo (the others are released).
bool DeleteDC(HDc hdc);
// The window of a window device context (null for the others).
HWnd WindowFromDC(HDc hdc);

// A colour bitmap of width x height logical pixels at the device context's scale; a memory
// device context with a monochrome bitmap selected gives a monochrome one.
HBitmap CreateCompatibleBitmap(HDc hdc, int32_t width, int32_t height);

// ---- Saved states
// Saves the whole drawing state; returns its level (1, 2, ...), 0 on failure.
int SaveDC(HDc hdc);
// A level above 0 restores that state (dropping the ones saved after it), -1 the last one.
bool RestoreDC(HDc hdc, int level);

// ---- Objects
// Selects a pen, brush, font or bitmap (memory contexts only; a bitmap selected elsewhere is
// refused) and returns the one it replaces; null on failure.
HGdiObj SelectObject(HDc hdc, HGdiObj object);
HPen SelectObject(HDc hdc, HPen pen);
HBrush SelectObject(HDc hdc, HBrush brush);
HFont SelectObject(HDc hdc, HFont font);
HBitmap SelectObject(HDc hdc, HBitmap bitmap);
// The object of the type selected now (OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP).
HGdiObj GetCurrentObject(HDc hdc, uint32_t type);

// ---- Colours and modes (each returns the previous value; CLR_INVALID or 0 on failure)
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
ColorRef SetTextColor(HDc hdc, ColorRef colour);
ColorRef GetTextColor(HDc hdc);
ColorRef SetBkColor(HDc hdc, ColorRef colour);
ColorRef GetBkColor(HDc hdc);
int SetBkMode(HDc hdc, int mode);
int GetBkMode(HDc hdc);
ColorRef SetDCBrushColor(HDc hdc, ColorRef colour);
ColorRef SetDCPenColor(HDc hdc, ColorRef colour);

// ---- Origins (logical coordinates = device coordinates - viewport origin)
bool SetViewportOrgEx(HDc hdc, int32_t x, int32_t y, Point* previous);
bool OffsetViewportOrgEx(HDc hdc, int32_t dx, int32_t dy, Point* previous);
bool GetViewportOrgEx(HDc hdc, Point* out);
bool SetBrushOrgEx(HDc hdc, int32_t x, int32_t y, Point* previous);

// ---- Clipping. The clip region is in device coordinates (those of the window's client area,
// unmoved by the viewport origin); the rectangle calls take logical coordinates. Results:
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
// A copy of the region becomes the clip (null: no clip of its own).
int SelectClipRgn(HDc hdc, const Region* region);
int IntersectClipRect(HDc hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int ExcludeClipRect(HDc hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The bounds of what can be drawn (the clip with the window's visible part), logical.
int GetClipBox(HDc hdc, Rect* out);
// The clip region of the device context's own; false (and an empty region) without one.
bool GetClipRgn(HDc hdc, Region* out);
bool PtVisible(HDc hdc, int32_t x, int32_t y);

// ---- Device capabilities
constexpr int TECHNOLOGY = 2;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int DT_RASDISPLAY = 1;
// LOGPIXELSX/Y are 96 (coordinates are logical pixels); BITSPIXEL 32 (1 for a memory context
// with a monochrome bitmap); HORZRES/VERTRES the primary monitor; 0 for an unknown index.
int GetDeviceCaps(HDc hdc, int index);

}  // namespace vexil::ui
