/*
 * Keeps icons and image lists as cairo ARGB32 surfaces behind handles, draws them into device
 * contexts, and runs the one drag image of the process. PNG bytes and bitmaps are first turned
 * into premultiplied surfaces; NewIcon or AddImages then takes over the reference, and PaintImage
 * does the drawing for icons and lists alike. Icon records are read under their table's mutex, and
 * a surface needed for longer gets a reference of its own. A drag goes from ImageListBeginDrag
 * through enter, move, show and leave to ImageListEndDrag. Each change of it repaints the windows
 * beneath, and VisitDragOverlay hands the image to whoever composes the display.
 */
#include "ui/gdi/imagelist.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/cairolibrary.h"
#include "render/graphics/cairographics.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/window.h"
#include "ui/core/resources.h"
#include "ui/gdi/gdiimpl.h"

namespace vexil::ui {

namespace gdiimpl {

namespace {

// One icon. A live record owns one reference to its image, which is never null because NewIcon
// turns null images away.
struct IconRecord {
    std::atomic<uint64_t> handle{0};
    uint32_t index = 0;
    uint32_t generation = 0;
    cairo_surface_t* image = nullptr;  // ARGB32, premultiplied, scale 1
    Point hotSpot;
};

// One image list. Each entry of `images` is one owned reference, and the position in the vector is
// the index callers use.
struct ImageListRecord {
    std::atomic<uint64_t> handle{0};
    uint32_t index = 0;
    uint32_t generation = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    uint32_t flags = 0;
    int grow = 1;
    // A count reported to callers, raised by AddImages so that it is never below the number of
    // images; the vector manages its own memory.
    int capacity = 0;
    std::vector<cairo_surface_t*> images;  // ARGB32 cx x cy
};

// The table is made on first use and never freed, so it can still be used while other static
// objects are being destroyed at exit.
SlotTable<IconRecord>& Icons() {
    static SlotTable<IconRecord>* table = new SlotTable<IconRecord>;
    return *table;
}

SlotTable<ImageListRecord>& Lists() {
    static SlotTable<ImageListRecord>* table = new SlotTable<ImageListRecord>;
    return *table;
}

// A new transparent surface that the caller owns, or null for a side outside 1 .. 4096 or when
// cairo cannot be loaded. Cairo reports a failed creation through the status of the surface it
// returns, not by a null pointer, hence the check and the destroy.
cairo_surface_t* NewImage(int32_t w, int32_t h) {
    if (w < 1 || h < 1 || w > 4096 || h > 4096 || !LoadCairoLibrary()) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// The premultiplied ARGB image of a bitmap's part (logical pixels), transparent where
// `transparent` says.
template <class Transparent>
cairo_surface_t* ImageOfBitmap(const ObjectRecord& bitmap, int32_t x0, int32_t w, int32_t h,
                               Transparent&& transparent) {
    // The result is w x h at scale 1 whatever the bitmap's scale. The part starts at column x0 and
    // always at row 0, because a strip holds its images side by side.
    cairo_surface_t* image = NewImage(w, h);
    if (!image) return nullptr;
    // Finishes cairo's pending drawing before the pixels are read directly from memory.
    cairo_surface_flush(bitmap.surface);
    const uint8_t* src = cairo_image_surface_get_data(bitmap.surface);
    const int32_t srcStride = cairo_image_surface_get_stride(bitmap.surface);
    uint8_t* dst = cairo_image_surface_get_data(image);
    const int32_t dstStride = cairo_image_surface_get_stride(image);
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = 0;
            // Points beyond the bitmap read as black and still go through `transparent`. A 16-row
            // image cut from a bitmap 12 rows high gets rows 12 .. 15 opaque black, unless the
            // mask or key colour makes them clear.
            if (src && x0 + x < bitmap.width && y < bitmap.height) {
                // Takes the device pixel at the logical pixel's top left corner: at scale 1.5,
                // logical x 3 gives floor(4.5) = 4.
                const int32_t dx = static_cast<int32_t>(std::floor((x0 + x) * bitmap.scale));
                const int32_t dy = static_cast<int32_t>(std::floor(y * bitmap.scale));
                p = reinterpret_cast<const uint32_t*>(src +
                                                      static_cast<size_t>(dy) * srcStride)[dx] &
                    0xFFFFFF;
            }
            // The callback gets bitmap coordinates, not image ones, so a mask strip lines up with
            // its image strip. Alpha comes out as 0 or 255 only, so the colour needs no
            // multiplying to be premultiplied.
            out[x] = transparent(x0 + x, y, p) ? 0 : (0xFF000000u | p);
        }
    }
    // Tells cairo that the pixels were changed behind its back; direct writes need this before the
    // surface is drawn from.
    cairo_surface_mark_dirty(image);
    return image;
}

// The pixel of a bitmap at a logical point (0x00RRGGBB).
uint32_t BitmapPixel(const ObjectRecord& bitmap, int32_t x, int32_t y) {
    const uint8_t* data = cairo_image_surface_get_data(bitmap.surface);
    // Outside the bitmap the answer is 0, which ImageListAdd takes as opaque: a mask smaller than
    // its image hides nothing beyond its own edge.
    if (!data || x >= bitmap.width || y >= bitmap.height) return 0;
    const int32_t dx = static_cast<int32_t>(std::floor(x * bitmap.scale));
    const int32_t dy = static_cast<int32_t>(std::floor(y * bitmap.scale));
    return reinterpret_cast<const uint32_t*>(
               data +
               static_cast<size_t>(dy) * cairo_image_surface_get_stride(bitmap.surface))[dx] &
           0xFFFFFF;
}

// A copy of an image at another size.
cairo_surface_t* Resized(cairo_surface_t* image, int32_t w, int32_t h) {
    // The caller gets a reference to release in either case. At equal size it is the same surface,
    // shared with the icon; that works because the code here draws only into surfaces it has just
    // made, never into stored ones.
    const int32_t iw = cairo_image_surface_get_width(image),
                  ih = cairo_image_surface_get_height(image);
    if (iw == w && ih == h) {
        cairo_surface_reference(image);
        return image;
    }
    cairo_surface_t* out = NewImage(w, h);
    if (!out) return nullptr;
    cairo_t* cr = cairo_create(out);
    // The factor is target over source: a 32-pixel icon going into a 16-pixel list is scaled by
    // 0.5.
    cairo_scale(cr, static_cast<double>(w) / iw, static_cast<double>(h) / ih);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}

// Callers hold Icons().mutex, and may use the record only as long as they hold it.
IconRecord* LookupIcon(HIcon icon) {
    return Icons().Lookup(icon.value);
}

// Takes over the caller's reference to `image`, even on failure. A null image gives a null handle,
// so callers can pass on the result of a failed conversion unchecked.
HIcon NewIcon(cairo_surface_t* image, Point hotSpot) {
    if (!image) return HIcon{};
    std::lock_guard lock(Icons().mutex);
    IconRecord* r = Icons().Allocate();
    if (!r) {
        cairo_surface_destroy(image);
        return HIcon{};
    }
    r->image = image;
    r->hotSpot = hotSpot;
    return HIcon{r->handle.load(std::memory_order_relaxed)};
}

// The pinned bitmap record of a handle (unpin it afterwards).
ObjectRecord* PinnedBitmap(HBitmap bitmap) {
    // The pin is taken under the table's mutex, so the record can go on being read after the mutex
    // is released. Every non-null result needs its own Unpin.
    std::lock_guard lock(Objects().mutex);
    ObjectRecord* r = LookupObject(bitmap);
    if (!r || r->type != OBJ_BITMAP || !r->surface) return nullptr;
    ++r->pins;
    return r;
}

enum class Look { Normal, Mask, Disabled };

// Lays an ARGB image over a device context at (x, y) in cx x cy: as it is, blended with the
// highlight colour (`blend` 0 .. 1), as its shape in black, or in the disabled look.
void PaintImage(DcRecord& dc, cairo_surface_t* image, int32_t x, int32_t y, int32_t cx, int32_t cy,
                Look look, double blend) {
    const int32_t iw = cairo_image_surface_get_width(image),
                  ih = cairo_image_surface_get_height(image);
    // A size of 0 or less means the image's own size, each side for itself.
    if (cx <= 0) cx = iw;
    if (cy <= 0) cy = ih;
    for (Target& t : Targets(dc)) {
        cairo_t* cr = OpenCairo(dc, t);
        if (!cr) continue;
        // Leaves a cairo_save open that the user of `place` must close with cairo_restore.
        // Afterwards image pixels are the units: a 16-pixel image drawn 32 wide gets a factor of
        // 2.
        auto place = [&](double dx, double dy) {
            cairo_save(cr);
            cairo_translate(cr, x + dx, y + dy);
            cairo_scale(cr, static_cast<double>(cx) / iw, static_cast<double>(cy) / ih);
        };
        auto paint = [&](double dx, double dy, const double* rgb) {
            place(dx, dy);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
            // Whole-number scales keep the image's pixels sharp.
            const double s = t.scale * cx / iw;
            // `s` counts device pixels per image pixel. A 16-pixel image drawn 16 wide on a target
            // of scale 2 gives 2 and the nearest filter; scale 1.5 gives 1.5 and keeps cairo's
            // smoothing default. The tolerance absorbs rounding in the division.
            if (std::fabs(s - std::round(s)) < 1e-9)
                cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
            // With a colour, only the image's alpha counts: the colour is painted through its
            // shape.
            if (rgb) {
                cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
                cairo_mask(cr, pattern);
            } else {
                cairo_set_source(cr, pattern);
                cairo_paint(cr);
            }
            cairo_pattern_destroy(pattern);
            cairo_restore(cr);
        };
        auto rgbOf = [](ColorRef c, double* out) {
            out[0] = RedOf(c) / 255.0;
            out[1] = GreenOf(c) / 255.0;
            out[2] = BlueOf(c) / 255.0;
        };
        double rgb[3];
        switch (look) {
            case Look::Mask:
                rgb[0] = rgb[1] = rgb[2] = 0;
                paint(0, 0, rgb);
                break;
            // The highlight shape goes first, one pixel down and right, and the shadow shape over
            // it, leaving the highlight visible only as an edge. The other order would cover the
            // shadow.
            case Look::Disabled:
                rgbOf(GetSysColor(COLOR_BTNHIGHLIGHT), rgb);
                paint(1, 1, rgb);
                rgbOf(GetSysColor(COLOR_BTNSHADOW), rgb);
                paint(0, 0, rgb);
                break;
            case Look::Normal:
                paint(0, 0, nullptr);
                if (blend > 0) {
                    // The highlight laid over the image's own pixels only.
                    place(0, 0);
                    const ColorRef h = GetSysColor(COLOR_HIGHLIGHT);
                    cairo_set_source_rgba(cr, RedOf(h) / 255.0, GreenOf(h) / 255.0,
                                          BlueOf(h) / 255.0, blend);
                    // The image's alpha masks the highlight, so transparent pixels stay untouched.
                    // At blend 0.5, an opaque channel of 200 under a highlight channel of 0
                    // becomes about 100.
                    cairo_mask_surface(cr, image, 0, 0);
                    cairo_restore(cr);
                }
                break;
        }
        const Point o = ToSurface(dc, t, Point{x, y});
        // One column and row more than the image, because the disabled look reaches one pixel
        // further right and down.
        CloseCairo(t, cr, Rect::FromSize(o.x, o.y, cx + 1, cy + 1));
    }
}

// Takes over the references in `images` and returns the index of the first one added, or -1 when
// there are none.
int AddImages(ImageListRecord& list, std::vector<cairo_surface_t*> images) {
    if (images.empty()) return -1;
    const int first = static_cast<int>(list.images.size());
    for (cairo_surface_t* image : images) {
        // Grows in steps: with capacity 4 and grow 3, the fifth image raises it to 7. One step is
        // enough for one image because CreateImageList keeps `grow` at 1 or more.
        if (static_cast<int>(list.images.size()) >= list.capacity) list.capacity += list.grow;
        list.images.push_back(image);
    }
    return first;
}

// Releases the list's references but leaves the capacity as it was.
void ClearList(ImageListRecord& list) {
    for (cairo_surface_t* image : list.images) cairo_surface_destroy(image);
    list.images.clear();
}

}  // namespace

}  // namespace gdiimpl

using namespace gdiimpl;

// ---- Icons

HIcon CreateIconFromPng(const uint8_t* bytes, size_t size, Point hotSpot) {
    // The upper limit keeps the size within the int32_t that the decoder takes.
    if (!bytes || size == 0 || size > 0x7FFFFFFF || !LoadCairoLibrary()) return HIcon{};
    cairo_surface_t* png = DecodePngWithCairo(bytes, static_cast<int32_t>(size));
    if (!png) return HIcon{};
    // Into the premultiplied ARGB format whatever the PNG's own.
    cairo_surface_t* image =
        NewImage(cairo_image_surface_get_width(png), cairo_image_surface_get_height(png));
    if (image) {
        cairo_t* cr = cairo_create(image);
        cairo_set_source_surface(cr, png, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(png);
    // A PNG with a side over 4096 leaves `image` null here, and the result is a null handle.
    return NewIcon(image, hotSpot);
}

// Pixels that match the key colour exactly become transparent, the others opaque. The hot spot is
// (0, 0).
HIcon CreateIconFromBitmap(HBitmap bitmap, ColorRef transparent) {
    ObjectRecord* r = PinnedBitmap(bitmap);
    if (!r) return HIcon{};
    // Pixels are compared as 0x00RRGGBB while a ColorRef has red in its low byte, so the key is
    // converted first: pure red is 0x0000FF as a ColorRef and 0xFF0000 as a pixel.
    const uint32_t key = PixelOf(transparent);
    cairo_surface_t* image = ImageOfBitmap(
        *r, 0, r->width, r->height, [key](int32_t, int32_t, uint32_t p) { return p == key; });
    Unpin(r);
    return NewIcon(image, Point{});
}

// The surface is released and the fields reset before the record goes back to the table. A drawing
// in progress, or a list sharing the surface, holds its own reference and is not affected.
bool DestroyIcon(HIcon icon) {
    std::lock_guard lock(Icons().mutex);
    IconRecord* r = LookupIcon(icon);
    if (!r) return false;
    cairo_surface_destroy(r->image);
    r->image = nullptr;
    r->hotSpot = Point{};
    Icons().Free(r);
    return true;
}

bool GetIconSize(HIcon icon, Size* out) {
    std::lock_guard lock(Icons().mutex);
    IconRecord* r = LookupIcon(icon);
    if (!r || !out) return false;
    *out = Size{cairo_image_surface_get_width(r->image), cairo_image_surface_get_height(r->image)};
    return true;
}

bool GetIconHotSpot(HIcon icon, Point* out) {
    std::lock_guard lock(Icons().mutex);
    IconRecord* r = LookupIcon(icon);
    if (!r || !out) return false;
    *out = r->hotSpot;
    return true;
}

// Draws the image itself when DI_IMAGE is set, otherwise its shape in black. A cx or cy of 0 or
// less uses the icon's own size.
bool DrawIconEx(HDc hdc, int32_t x, int32_t y, HIcon icon, int32_t cx, int32_t cy, uint32_t flags) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !(flags & DI_NORMAL)) return false;
    cairo_surface_t* image;
    {
        std::lock_guard lock(Icons().mutex);
        IconRecord* r = LookupIcon(icon);
        if (!r) return false;
        // The extra reference keeps the surface alive once the mutex is released, so another
        // thread may destroy the icon during the painting, which runs without the lock.
        image = cairo_surface_reference(r->image);
    }
    PaintImage(*dc, image, x, y, cx, cy, (flags & DI_IMAGE) ? Look::Normal : Look::Mask, 0);
    cairo_surface_destroy(image);
    return true;
}

// Falls back to the main image when a small one is asked for but the resource has none. An unknown
// module or id gives a null handle.
HIcon LoadIconResource(std::string_view module, int32_t id, bool small) {
    const ResourceModule* m = FindResourceModule(module);
    const ImageResource* image = m ? m->FindImage(ImageKind::Icon, id) : nullptr;
    if (!image) return HIcon{};
    if (small && image->smallPng) return CreateIconFromPng(image->smallPng, image->smallSize);
    return CreateIconFromPng(image->png, image->size);
}

HBitmap LoadBitmapResource(std::string_view module, int32_t id) {
    const ResourceModule* m = FindResourceModule(module);
    const ImageResource* image = m ? m->FindImage(ImageKind::Bitmap, id) : nullptr;
    return image ? CreateBitmapFromPng(image->png, image->size) : HBitmap{};
}

// ---- Image lists

HImageList CreateImageList(int32_t cx, int32_t cy, uint32_t flags, int initial, int grow) {
    // A list's images are 1 .. 256 pixels a side; `initial` and `grow` may be 0, and a grow of 0
    // is stored as 1.
    if (cx < 1 || cy < 1 || cx > 256 || cy > 256 || initial < 0 || grow < 0 || !LoadCairoLibrary())
        return HImageList{};
    std::lock_guard lock(Lists().mutex);
    ImageListRecord* r = Lists().Allocate();
    if (!r) return HImageList{};
    r->cx = cx;
    r->cy = cy;
    r->flags = flags;
    r->grow = std::max(1, grow);
    r->capacity = initial;
    return HImageList{r->handle.load(std::memory_order_relaxed)};
}

namespace {

ImageListRecord* LookupList(HImageList list) {
    return Lists().Lookup(list.value);
}

}  // namespace

bool DestroyImageList(HImageList list) {
    std::lock_guard lock(Lists().mutex);
    ImageListRecord* r = LookupList(list);
    if (!r) return false;
    // The list must be emptied before Free, since CreateImageList does not clear `images` in the
    // record it is given.
    ClearList(*r);
    r->capacity = 0;
    Lists().Free(r);
    return true;
}

namespace {

// Cuts the bitmap into images of the list's width, from left to right, and returns the index of
// the first, or -1 if nothing was added.
template <class Transparent>
int AddFromBitmap(HImageList list, HBitmap image, Transparent&& transparent) {
    ImageListRecord* l = LookupList(list);
    if (!l) return -1;
    ObjectRecord* b = PinnedBitmap(image);
    if (!b) return -1;
    std::vector<cairo_surface_t*> images;
    // Only whole images count: a bitmap 70 wide with cx 16 gives 4 images, and the last 6 columns
    // are ignored. One narrower than cx gives none, hence -1.
    const int count = b->width / l->cx;
    for (int i = 0; i < count; ++i)
        if (cairo_surface_t* s = ImageOfBitmap(*b, i * l->cx, l->cx, l->cy, transparent))
            images.push_back(s);
    Unpin(b);
    return AddImages(*l, std::move(images));
}

}  // namespace

// Where the mask is not black the image becomes transparent; without a mask all of it is opaque. A
// mask handle that is given but names no bitmap fails the call before anything is added.
int ImageListAdd(HImageList list, HBitmap image, HBitmap mask) {
    ObjectRecord* m = mask ? PinnedBitmap(mask) : nullptr;
    if (mask && !m) return -1;
    const int result = AddFromBitmap(list, image, [m](int32_t x, int32_t y, uint32_t) {
        return m && BitmapPixel(*m, x, y) != 0;
    });
    Unpin(m);
    return result;
}

int ImageListAddMasked(HImageList list, HBitmap image, ColorRef mask) {
    const uint32_t key = PixelOf(mask);
    return AddFromBitmap(list, image, [key](int32_t, int32_t, uint32_t p) { return p == key; });
}

int ImageListAddIcon(HImageList list, HIcon icon) {
    return ImageListReplaceIcon(list, -1, icon);
}

// Index -1 appends, any other index must already exist. The icon is scaled to the list's size, and
// its hot spot is not kept.
int ImageListReplaceIcon(HImageList list, int index, HIcon icon) {
    ImageListRecord* l = LookupList(list);
    if (!l || index < -1 || index >= static_cast<int>(l->images.size())) return -1;
    cairo_surface_t* image;
    {
        std::lock_guard lock(Icons().mutex);
        IconRecord* r = LookupIcon(icon);
        if (!r) return -1;
        image = Resized(r->image, l->cx, l->cy);
    }
    // The new image is ready before the old one is released, so a failure leaves the list as it
    // was.
    if (!image) return -1;
    if (index == -1) return AddImages(*l, {image});
    cairo_surface_destroy(l->images[static_cast<size_t>(index)]);
    l->images[static_cast<size_t>(index)] = image;
    return index;
}

// Index -1 removes all images. Otherwise the later ones move down: after removing 1, the image
// that was 2 is 1, so indexes kept by callers shift. The capacity does not shrink.
bool ImageListRemove(HImageList list, int index) {
    ImageListRecord* l = LookupList(list);
    if (!l || index < -1 || index >= static_cast<int>(l->images.size())) return false;
    if (index == -1) {
        ClearList(*l);
        return true;
    }
    cairo_surface_destroy(l->images[static_cast<size_t>(index)]);
    l->images.erase(l->images.begin() + index);
    return true;
}

int ImageListGetImageCount(HImageList list) {
    ImageListRecord* l = LookupList(list);
    return l ? static_cast<int>(l->images.size()) : 0;
}

int ImageListGetCapacity(HImageList list) {
    ImageListRecord* l = LookupList(list);
    return l ? l->capacity : 0;
}

bool ImageListGetIconSize(HImageList list, Size* out) {
    ImageListRecord* l = LookupList(list);
    if (!l || !out) return false;
    *out = Size{l->cx, l->cy};
    return true;
}

bool ImageListDraw(HImageList list, int index, HDc hdc, int32_t x, int32_t y, uint32_t style) {
    ImageListRecord* l = LookupList(list);
    DcRecord* dc = LookupDc(hdc);
    if (!l || !dc || index < 0 || index >= static_cast<int>(l->images.size())) return false;
    cairo_surface_t* image = l->images[static_cast<size_t>(index)];
    // ILD_MASK is tested first and rules out blending; of the two blend styles, ILD_BLEND50 wins
    // when both are set.
    if (style & ILD_MASK) {
        PaintImage(*dc, image, x, y, l->cx, l->cy, Look::Mask, 0);
        return true;
    }
    const double blend = (style & ILD_BLEND50) ? 0.5 : (style & ILD_BLEND25) ? 0.25 : 0;
    PaintImage(*dc, image, x, y, l->cx, l->cy, Look::Normal, blend);
    return true;
}

bool ImageListDrawDisabled(HImageList list, int index, HDc hdc, int32_t x, int32_t y) {
    ImageListRecord* l = LookupList(list);
    DcRecord* dc = LookupDc(hdc);
    if (!l || !dc || index < 0 || index >= static_cast<int>(l->images.size())) return false;
    PaintImage(*dc, l->images[static_cast<size_t>(index)], x, y, l->cx, l->cy, Look::Disabled, 0);
    return true;
}

// ---- The drag image
namespace {

constexpr double kDragAlpha = 0.7;

// The single drag of the process. A non-null `image` means that a drag is in progress, whether
// shown or not; `lock` guards the other fields.
struct DragState {
    std::mutex lock;
    cairo_surface_t* image = nullptr;  // a copy of the list's image
    Point hold;                        // inside the image
    HWnd lockWindow;                   // DragEnter's window (null: the screen)
    Point at;                          // the hold point, screen coordinates
    bool shown = false;
};

DragState& Drag() {
    static DragState* drag = new DragState;
    return *drag;
}

// Where the image lies on the screen.
Rect DragRect(const DragState& d) {
    // Needs a non-null image and the drag's lock. With the hold point (5, 5) at screen (100, 80),
    // the image's top left corner is at (95, 75).
    return Rect::FromSize(d.at.x - d.hold.x, d.at.y - d.hold.y, cairo_image_surface_get_width(d.image),
                          cairo_image_surface_get_height(d.image));
}

// The windows under a screen rectangle paint it again, so that a display draws the drag image
// there anew (or no more).
void RepaintUnder(const Rect& screen) {
    if (screen.IsEmpty()) return;
    for (HWnd top = GetTopWindow(GetDesktopWindow()); top; top = GetWindow(top, GW_HWNDNEXT)) {
        Rect placed;
        if (!IsWindowVisible(top) || !GetWindowRect(top, &placed)) continue;
        const Rect common = placed.Intersect(screen);
        if (common.IsEmpty()) continue;
        // From screen to window coordinates: for a window placed at (100, 50), a part starting at
        // (120, 60) becomes (20, 10).
        const Rect local = common.Offset(-placed.left, -placed.top);
        RedrawWindow(top, &local, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_NOERASE);
    }
}

// Changes the drag under its lock, then repaints where the image was and where it is.
template <class F>
bool ChangeDrag(F&& change) {
    DragState& d = Drag();
    Rect before, after;
    bool ok;
    {
        std::lock_guard hold(d.lock);
        // Without a drag in progress every change fails here, so `change` and DragRect can rely on
        // an image.
        if (!d.image) return false;
        if (d.shown) before = DragRect(d);
        ok = change(d);
        if (d.shown) after = DragRect(d);
    }
    // Runs after the lock is released, because painting that reaches VisitDragOverlay takes the
    // same non-recursive mutex. A hidden image leaves its rectangle at the default, so showing and
    // hiding count as changes, while a move to the same place repaints nothing.
    if (before != after) {
        RepaintUnder(before);
        RepaintUnder(after);
    }
    return ok;
}

// A null window, or one whose rectangle cannot be read, gives (0, 0), so the caller's coordinates
// then count as screen coordinates.
Point LockOrigin(HWnd lock) {
    Rect r;
    if (lock && GetWindowRect(lock, &r)) return Point{r.left, r.top};
    return Point{};
}

}  // namespace

// (dx, dy) is the hold point inside the image. The drag starts hidden and stays so until
// ImageListDragEnter or ImageListDragShowNolock shows it.
bool ImageListBeginDrag(HImageList list, int index, int32_t dx, int32_t dy) {
    cairo_surface_t* copy = nullptr;
    {
        ImageListRecord* l = LookupList(list);
        if (!l || index < 0 || index >= static_cast<int>(l->images.size())) return false;
        // A copy, so that the list can be changed or destroyed during the drag.
        copy = NewImage(l->cx, l->cy);
        if (!copy) return false;
        cairo_t* cr = cairo_create(copy);
        cairo_set_source_surface(cr, l->images[static_cast<size_t>(index)], 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(copy);
    }
    DragState& d = Drag();
    std::lock_guard hold(d.lock);
    // Only one drag at a time: a second begin fails and leaves the first as it is until
    // ImageListEndDrag.
    if (d.image) {
        cairo_surface_destroy(copy);
        return false;
    }
    d.image = copy;
    d.hold = Point{dx, dy};
    d.shown = false;
    d.lockWindow = HWnd{};
    return true;
}

bool ImageListDragEnter(HWnd lock, int32_t x, int32_t y) {
    const Point origin = LockOrigin(lock);
    return ChangeDrag([&](DragState& d) {
        d.lockWindow = lock;
        // Stored in screen coordinates: (10, 20) in a window at (200, 100) becomes (210, 120).
        d.at = Point{origin.x + x, origin.y + y};
        d.shown = true;
        return true;
    });
}

bool ImageListDragMove(int32_t x, int32_t y) {
    // The window is read in a locked section of its own, since ChangeDrag takes the same mutex
    // again. Its origin is looked up on each move, so the coordinates stay right when the window
    // itself has moved.
    HWnd lock;
    {
        DragState& d = Drag();
        std::lock_guard hold(d.lock);
        lock = d.lockWindow;
    }
    const Point origin = LockOrigin(lock);
    return ChangeDrag([&](DragState& d) {
        d.at = Point{origin.x + x, origin.y + y};
        return true;
    });
}

// Shows or hides the image without touching its position or window, so it comes back where it was
// last put.
bool ImageListDragShowNolock(bool show) {
    return ChangeDrag([&](DragState& d) {
        d.shown = show;
        return true;
    });
}

// Only hides the image, whichever window is given; the drag goes on and ImageListDragEnter can
// show it again.
bool ImageListDragLeave(HWnd) {
    return ChangeDrag([](DragState& d) {
        d.shown = false;
        return true;
    });
}

void ImageListEndDrag() {
    // Hiding comes first, while the image still exists: ChangeDrag needs its size to repaint the
    // place it covered.
    ImageListDragLeave(HWnd{});
    DragState& d = Drag();
    std::lock_guard hold(d.lock);
    if (d.image) cairo_surface_destroy(d.image);
    d.image = nullptr;
    d.shown = false;
    d.lockWindow = HWnd{};
}

// The visitor runs with the drag's lock held, which keeps the surface alive during the call. It
// must not call the drag functions, which would wait for the same mutex, and needs its own
// reference to keep the surface longer.
bool VisitDragOverlay(DragOverlayVisitor visit, void* context) {
    DragState& d = Drag();
    std::lock_guard hold(d.lock);
    if (!d.image || !d.shown || !visit) return false;
    visit(context, d.image, DragRect(d), kDragAlpha);
    return true;
}

// Draws the part of the drag image that falls into `area`, a screen rectangle whose top left
// corner is the origin of `cr`.
void PaintDragOverlay(cairo_t* cr, const Rect& area) {
    if (!cr) return;
    struct Target {
        cairo_t* cr;
        Rect area;
    } target{cr, area};
    VisitDragOverlay(
        [](void* context, cairo_surface_t* image, const Rect& screen, double alpha) {
            const Target& t = *static_cast<const Target*>(context);
            if (screen.Intersect(t.area).IsEmpty()) return;
            cairo_save(t.cr);
            // The clip keeps the image inside the area, and cairo_restore lifts it again. An image
            // at screen x 130 in an area starting at 100 is drawn at 30.
            cairo_rectangle(t.cr, 0, 0, t.area.Width(), t.area.Height());
            cairo_clip(t.cr);
            cairo_set_source_surface(t.cr, image, screen.left - t.area.left, screen.top - t.area.top);
            cairo_paint_with_alpha(t.cr, alpha);
            cairo_restore(t.cr);
        },
        &target);
}

}  // namespace vexil::ui
