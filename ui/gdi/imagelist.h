// Icons (images with an alpha channel, and a hot spot when they serve as cursors) and image
// lists (rows of equal images, 16 x 16 for the toolbars and trees), drawn onto device contexts
// with their transparency. Handles carry a generation; calls with a stale one fail (false, -1,
// null). Icons and image lists may be made and drawn on any thread, one call at a time for one
// image list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/gdi/dc.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace vexil::ui {

// ---- Icons
struct HIcon {
    uint64_t value = 0;
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(HIcon, HIcon) = default;
};
// An icon of a PNG image (its alpha kept); null for bytes that are no readable PNG.
HIcon CreateIconFromPng(const uint8_t* bytes, size_t size, Point hotSpot = Point{});
// An icon of a bitmap whose pixels of colour `transparent` become transparent.
HIcon CreateIconFromBitmap(HBitmap bitmap, ColorRef transparent);
bool DestroyIcon(HIcon icon);
bool GetIconSize(HIcon icon, Size* out);
bool GetIconHotSpot(HIcon icon, Point* out);
constexpr uint32_t DI_MASK = 0x0001;
constexpr uint32_t DI_IMAGE = 0x0002;
constexpr uint32_t DI_NORMAL = 0x0003;
// At (x, y) in cx x cy (0: the icon's own size), laid over what is there. DI_MASK alone draws
// the shape in black.
bool DrawIconEx(HDc hdc, int32_t x, int32_t y, HIcon icon, int32_t cx, int32_t cy, uint32_t flags);
inline bool DrawIcon(HDc hdc, int32_t x, int32_t y, HIcon icon) {
    return DrawIconEx(hdc, x, y, icon, 0, 0, DI_NORMAL);
}

// ---- Images of the resource modules (ui/core/resources.h)
// A module's icon (its 16 x 16 image with `small`, when it has one); null for none.
HIcon LoadIconResource(std::string_view module, int32_t id, bool small = false);
// A module's bitmap; null for none.
HBitmap LoadBitmapResource(std::string_view module, int32_t id);

// ---- Image lists
struct HImageList {
    uint64_t value = 0;
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(HImageList, HImageList) = default;
};
constexpr uint32_t ILC_MASK = 0x0001;
constexpr uint32_t ILC_COLOR = 0x0000;
constexpr uint32_t ILC_COLOR4 = 0x0004;
constexpr uint32_t ILC_COLOR8 = 0x0008;
constexpr uint32_t ILC_COLOR16 = 0x0010;
constexpr uint32_t ILC_COLOR24 = 0x0018;
constexpr uint32_t ILC_COLOR32 = 0x0020;
// Images of cx x cy with room for `initial` of them, growing by `grow` (at least 1) each time
// it is full. Null for sizes below 1 or above 256, or counts below 0.
HImageList CreateImageList(int32_t cx, int32_t cy, uint32_t flags, int initial, int grow);
bool DestroyImageList(HImageList list);
// Adds the bitmap's images (its width / cx of them, left to right); with a monochrome mask,
// its white pixels are transparent. Returns the index of the first one, -1 on failure.
int ImageListAdd(HImageList list, HBitmap image, HBitmap mask);
// The pixels of colour `mask` are transparent.
int ImageListAddMasked(HImageList list, HBitmap image, ColorRef mask);
int ImageListAddIcon(HImageList list, HIcon icon);
// Index -1 adds.
int ImageListReplaceIcon(HImageList list, int index, HIcon icon);
// Index -1 removes every image.
bool ImageListRemove(HImageList list, int index);
int ImageListGetImageCount(HImageList list);
// How many images fit before the list grows again.
int ImageListGetCapacity(HImageList list);
bool ImageListGetIconSize(HImageList list, Size* out);
constexpr uint32_t ILD_NORMAL = 0x0000;
constexpr uint32_t ILD_TRANSPARENT = 0x0001;
constexpr uint32_t ILD_BLEND25 = 0x0002;
constexpr uint32_t ILD_FOCUS = ILD_BLEND25;
constexpr uint32_t ILD_BLEND50 = 0x0004;
constexpr uint32_t ILD_SELECTED = ILD_BLEND50;
constexpr uint32_t ILD_MASK = 0x0010;
// The image at (x, y), transparent where it is; ILD_SELECTED / ILD_FOCUS blend it half / a
// quarter with COLOR_HIGHLIGHT; ILD_MASK draws its shape in black.
bool ImageListDraw(HImageList list, int index, HDc hdc, int32_t x, int32_t y, uint32_t style);
// The image in the disabled look (see DrawStateBitmap of ui/gdi/frames.h).
bool ImageListDrawDisabled(HImageList list, int index, HDc hdc, int32_t x, int32_t y);

// ---- The drag image: one per process, an image of a list carried with the mouse while the
// program drags something, drawn by the display above every window (and into screenshots of the
// windows it lies over), a little transparent. The program that drags moves it and ends it; a
// drag that loses the capture (the application lost the activation) is ended by its owner there.
// BeginDrag copies image `index` of the list, held at (dx, dy) inside it; false when a drag is
// under way or there is no such image.
bool ImageListBeginDrag(HImageList list, int index, int32_t dx, int32_t dy);
// Shows it with its hold point at (x, y) of window `lock`'s rectangle (the screen for null).
bool ImageListDragEnter(HWnd lock, int32_t x, int32_t y);
// Moves it: (x, y) in the coordinates DragEnter's window gave.
bool ImageListDragMove(int32_t x, int32_t y);
bool ImageListDragShowNolock(bool show);
// Hides it.
bool ImageListDragLeave(HWnd lock);
// Ends the drag and drops its image.
void ImageListEndDrag();
// The drag image as the display draws it, while it is shown: `visit` gets its pixels (ARGB32,
// premultiplied, logical pixels), its screen rectangle and its opacity, with the drag held still
// for the call (any thread). False, with no call, while nothing is shown.
using DragOverlayVisitor = void (*)(void* context, cairo_surface_t* image, const Rect& screen, double alpha);
bool VisitDragOverlay(DragOverlayVisitor visit, void* context);
// Draws the shown drag image, where it lies over the screen rectangle `area`, onto `cr`, whose
// origin is the area's top left corner and whose unit is one logical pixel.
void PaintDragOverlay(cairo_t* cr, const Rect& area);

}  // namespace vexil::ui
