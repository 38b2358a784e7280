/*
 * Keeps device contexts that draw on cairo image surfaces. A context is a record in a slot table,
 * with a state of objects, colours, origins and clip, and a list of targets: one surface for a
 * window, cairo or memory context, one per visible top-level window for the screen. Drawing code
 * takes the targets from Targets, which brings stale clips up to date, and encloses its work in
 * OpenPixels and ClosePixels or OpenCairo and CloseCairo, which collect the dirty area. Selected
 * objects stay pinned while a state refers to them, and a handle works only on the thread that
 * made it.
 */
#include "ui/gdi/dc.h"

#include <cmath>

#include "platform/cairolibrary.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/core/windowimpl.h"
#include "ui/gdi/gdiimpl.h"

namespace vexil::ui {

namespace gdiimpl {

namespace {

// Each copy of a state, the live one and the saved ones alike, holds its own pins, so each call
// needs one matching UnpinState.
void PinState(const DcState& s) {
    Pin(s.pen);
    Pin(s.brush);
    Pin(s.font);
}

void UnpinState(const DcState& s) {
    Unpin(s.pen);
    Unpin(s.brush);
    Unpin(s.font);
}

// Each target owns one reference to its surface, given back here. The clip is marked stale because
// targets added later have none computed yet.
void DropTargets(DcRecord& dc) {
    for (Target& t : dc.targets)
        if (t.surface) cairo_surface_destroy(t.surface);
    dc.targets.clear();
    dc.clipStale = true;
}

// Answers null without the cairo library or a free slot. The record starts with stock objects,
// pinned like any others so that FreeDc can treat all alike, and with the display's scale, which
// callers replace when their target has its own.
DcRecord* NewDc(DcKind kind) {
    if (!LoadCairoLibrary()) return nullptr;
    DcState initial;
    initial.pen = StockObject(BLACK_PEN);
    initial.brush = StockObject(WHITE_BRUSH);
    initial.font = StockObject(SYSTEM_FONT);
    DcRecord* dc;
    {
        std::lock_guard lock(Dcs().mutex);
        dc = Dcs().Allocate();
    }
    if (!dc) return nullptr;
    dc->kind = kind;
    dc->thread = GetCurrentThreadId();
    dc->state = initial;
    PinState(dc->state);
    dc->scale = GetDisplayScale();
    return dc;
}

void ReleaseBitmap(DcRecord& dc) {
    if (!dc.bitmap) return;
    {
        std::lock_guard lock(Objects().mutex);
        // Ownership is given up only where this context holds it; a stock bitmap is never given an
        // owner by SelectObject. With owner 0 another context may select the bitmap.
        if (dc.bitmap->owner == dc.handle.load(std::memory_order_relaxed)) dc.bitmap->owner = 0;
    }
    Unpin(dc.bitmap);
    dc.bitmap = nullptr;
}

// The slot is used again, so whatever it refers to is released and reset first. Free comes last
// because ReleaseBitmap still compares the handle. The cairo context in cr is only forgotten, not
// released: ReleaseDC takes it out beforehand.
void FreeDc(DcRecord* dc) {
    UnpinState(dc->state);
    for (const DcState& s : dc->saved) UnpinState(s);
    ReleaseBitmap(*dc);
    DropTargets(*dc);
    dc->saved.clear();
    dc->state = DcState{};
    dc->hwnd = HWnd{};
    dc->cr = nullptr;
    dc->wholeWindow = false;
    std::lock_guard lock(Dcs().mutex);
    Dcs().Free(dc);
}

HDc DcHandle(const DcRecord* dc) {
    return HDc{dc ? dc->handle.load(std::memory_order_relaxed) : 0};
}

// The target a cairo context of the window system draws on: its image surface, where its
// translation puts (0, 0) and its clip (as rectangles of the surface).
bool TargetFromCairo(cairo_t* cr, Target* t) {
    if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
    cairo_surface_t* surface = cairo_get_target(cr);
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    // Both formats store 32 bits a pixel; other image formats are turned away.
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return false;
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(surface, &sx, &sy);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    t->surface = cairo_surface_reference(surface);
    t->scale = sx > 0 ? sx : 1;
    // Only the translation of the matrix is used, rounded to whole units; a scale or rotation set
    // on the context is not carried over.
    t->origin =
        Point{static_cast<int32_t>(std::lround(m.x0)), static_cast<int32_t>(std::lround(m.y0))};
    // The surface measures itself in pixels, the target in units: 300 pixels at scale 1.5 are 200
    // units.
    const Rect whole{0, 0, static_cast<int32_t>(cairo_image_surface_get_width(surface) / t->scale),
                     static_cast<int32_t>(cairo_image_surface_get_height(surface) / t->scale)};
    t->base.Clear();
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    if (list && list->status == CAIRO_STATUS_SUCCESS) {
        for (int i = 0; i < list->num_rectangles; ++i) {
            const cairo_rectangle_t& r = list->rectangles[i];
            // Cairo reports the clip in user coordinates, so the origin is added to reach the
            // surface: an edge at 5 under a translation of 20 lies at 25.
            const int32_t l = static_cast<int32_t>(std::lround(r.x)) + t->origin.x;
            const int32_t tp = static_cast<int32_t>(std::lround(r.y)) + t->origin.y;
            t->base.Union(Rect{l, tp, l + static_cast<int32_t>(std::lround(r.width)),
                               tp + static_cast<int32_t>(std::lround(r.height))});
        }
    } else {
        // Reached when the clip cannot be told as rectangles. Its extents are taken instead,
        // rounded outwards, so the base may cover more than the real clip but cuts nothing off.
        double x1, y1, x2, y2;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        t->base = Region(Rect{static_cast<int32_t>(std::floor(x1)) + t->origin.x,
                              static_cast<int32_t>(std::floor(y1)) + t->origin.y,
                              static_cast<int32_t>(std::ceil(x2)) + t->origin.x,
                              static_cast<int32_t>(std::ceil(y2)) + t->origin.y});
    }
    // Cairo hands out a list even with an error status, and that one has to be destroyed too.
    if (list) cairo_rectangle_list_destroy(list);
    t->base.Intersect(whole);
    return true;
}

// Borrows the window's cairo context and keeps it in the record until ReleaseDC. Every failure
// after GetCairo has to give it back with ReleaseCairo.
HDc WindowDc(HWnd hwnd, bool wholeWindow) {
    cairo_t* cr = GetCairo(hwnd, wholeWindow);
    if (!cr) return HDc{};
    DcRecord* dc = NewDc(DcKind::Window);
    Target t;
    if (!dc || !TargetFromCairo(cr, &t)) {
        if (dc) FreeDc(dc);
        ReleaseCairo(hwnd, cr);
        return HDc{};
    }
    t.top = GetAncestor(hwnd, GA_ROOT);
    dc->hwnd = hwnd;
    dc->cr = cr;
    dc->wholeWindow = wholeWindow;
    dc->scale = t.scale;
    dc->targets.push_back(std::move(t));
    return DcHandle(dc);
}

HDc ScreenDc() {
    DcRecord* dc = NewDc(DcKind::Screen);
    if (!dc) return HDc{};
    for (impl::ScreenSurface& s : impl::VisibleTopSurfaces(GetCurrentThreadId())) {
        Target t;
        t.top = s.top;
        t.surface = s.surface;  // the reference passes to the target
        t.scale = s.scale;
        // The context's coordinates are those of the screen. For a window at (100, 50) the origin
        // is (-100, -50), so the point (120, 60) lands at (20, 10) of its surface.
        t.origin = Point{-s.screen.left, -s.screen.top};
        t.base = std::move(s.visible);
        dc->targets.push_back(std::move(t));
    }
    return DcHandle(dc);
}

// The target takes a reference of its own, so the surface stays while the context draws on it. The
// context's scale becomes the bitmap's, which CreateCompatibleDC undoes for its first bitmap.
void SetMemoryTarget(DcRecord& dc, ObjectRecord* bitmap) {
    DropTargets(dc);
    Target t;
    t.surface = cairo_surface_reference(bitmap->surface);
    t.scale = bitmap->scale;
    t.mono = bitmap->mono;
    t.base = Region(Rect{0, 0, bitmap->width, bitmap->height});
    dc.scale = bitmap->scale;
    dc.targets.push_back(std::move(t));
}

// Presents what a context drew on windows (the screen context's; the others are shown by the
// paint cycle's own ending).
void PresentDirty(DcRecord& dc) {
    for (Target& t : dc.targets) {
        if (t.top && !t.dirty.IsEmpty()) impl::PresentSurface(t.top, t.surface, t.dirty);
        // Emptied so that the same area is not presented a second time.
        t.dirty = Rect{};
    }
}

int RegionKind(const Region& r) {
    if (r.IsEmpty()) return NULLREGION;
    return r.RectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The clip region of the state, or the whole device when it has none, in device coordinates.
Region StateClipOrAll(const DcRecord& dc) {
    if (dc.state.clipped) return dc.state.clip;
    Region all;
    for (const Target& t : dc.targets) {
        Region b = t.base;
        b.Offset(-t.origin.x, -t.origin.y);
        all.Union(b);
    }
    return all;
}

// The clip is kept in device coordinates, so moving the viewport afterwards does not move it.
int SetClip(DcRecord& dc, Region clip) {
    dc.state.clip = std::move(clip);
    dc.state.clipped = true;
    dc.clipStale = true;
    return RegionKind(dc.state.clip);
}

}  // namespace

SlotTable<DcRecord>& Dcs() {
    // Allocated once and not deleted, so handles can still be looked up while static objects are
    // destroyed at exit.
    static SlotTable<DcRecord>* table = new SlotTable<DcRecord>;
    return *table;
}

// A handle of another thread is treated like an unknown one. The functions here rely on this when
// they change a record without holding the table's lock.
DcRecord* LookupDc(HDc hdc) {
    DcRecord* dc = Dcs().Lookup(hdc.value);
    if (!dc || dc->thread != GetCurrentThreadId()) return nullptr;
    return dc;
}

// Computes the clips only after something marked them stale, so code that changes the clip or the
// targets must set clipStale. Drawing has to get its targets here, since the clips in the record
// may be out of date.
std::vector<Target>& Targets(DcRecord& dc) {
    if (!dc.clipStale) return dc.targets;
    for (Target& t : dc.targets) {
        t.clip = t.base;
        if (dc.state.clipped) {
            Region c = dc.state.clip;
            // The state's clip is in device coordinates and the target's in surface units; the
            // origin is the difference.
            c.Offset(t.origin.x, t.origin.y);
            t.clip.Intersect(c);
        }
        t.deviceClip.clear();
        const Rect bounds{0, 0, cairo_image_surface_get_width(t.surface),
                          cairo_image_surface_get_height(t.surface)};
        for (int i = 0; i < t.clip.RectCount(); ++i) {
            // Scaling can round a rectangle past the edge of the surface, and pixel code writes to
            // memory by these, so they are cut to its size in pixels. Empty ones are dropped, so
            // an empty list means there is nothing to draw.
            const Rect d = DeviceRectOf(t.clip.RectAt(i), t.scale).Intersect(bounds);
            if (!d.IsEmpty()) t.deviceClip.push_back(d);
        }
    }
    dc.clipStale = false;
    return dc.targets;
}

bool OpenPixels(Target& target, PixelTarget* out) {
    if (!target.surface || target.deviceClip.empty()) return false;
    // Cairo requires a flush before its pixels are touched directly, or pending drawing could be
    // missing from them.
    cairo_surface_flush(target.surface);
    uint8_t* data = cairo_image_surface_get_data(target.surface);
    if (!data) return false;
    out->data = data;
    out->stride = cairo_image_surface_get_stride(target.surface);
    out->width = cairo_image_surface_get_width(target.surface);
    out->height = cairo_image_surface_get_height(target.surface);
    out->scale = target.scale;
    out->mono = target.mono;
    // Points into the target's own list, so the pixel target may be used only until Targets
    // computes the clips anew or the targets are dropped.
    out->clip = target.deviceClip.data();
    out->clipCount = target.deviceClip.size();
    out->touched = Rect{};
    return true;
}

void ClosePixels(Target& target, const PixelTarget& pixels) {
    const Rect& d = pixels.touched;
    if (d.IsEmpty()) return;
    // Tells cairo that the pixels changed behind its back, the counterpart of the flush in
    // OpenPixels.
    cairo_surface_mark_dirty_rectangle(target.surface, d.left, d.top, d.Width(), d.Height());
    const double s = target.scale;
    // Pixels back to units, rounded outwards so that no drawn pixel is left out: at scale 1.5,
    // pixels 4 to 10 become units 2 to 7.
    target.dirty = target.dirty.Union(Rect{static_cast<int32_t>(std::floor(d.left / s)),
                                           static_cast<int32_t>(std::floor(d.top / s)),
                                           static_cast<int32_t>(std::ceil(d.right / s)),
                                           static_cast<int32_t>(std::ceil(d.bottom / s))});
}

// Answers null when the clip leaves nothing to draw, and the caller then skips CloseCairo.
// Otherwise the new context belongs to the caller until CloseCairo destroys it.
cairo_t* OpenCairo(const DcRecord& dc, const Target& target) {
    if (!target.surface || target.clip.IsEmpty()) return nullptr;
    cairo_surface_flush(target.surface);
    cairo_t* cr = cairo_create(target.surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        // On failure cairo_create returns a context in an error state rather than null, so it is
        // still destroyed.
        cairo_destroy(cr);
        return nullptr;
    }
    cairo_new_path(cr);
    for (int i = 0; i < target.clip.RectCount(); ++i) {
        const Rect r = target.clip.RectAt(i);
        cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    }
    // The clip is in surface units and so has to be set before the translation, which would shift
    // it. After that a logical x of 10 with an origin of 20 and a viewport of 5 draws at 35.
    cairo_clip(cr);
    cairo_translate(cr, target.origin.x + dc.state.viewport.x,
                    target.origin.y + dc.state.viewport.y);
    return cr;
}

void CloseCairo(Target& target, cairo_t* cr, const Rect& logicalBounds) {
    cairo_destroy(cr);
    cairo_surface_flush(target.surface);
    // The bounds are joined without adding the origin or the viewport, so they must come in the
    // same units as target.clip.
    target.dirty = target.dirty.Union(logicalBounds.Intersect(target.clip.Bounds()));
}

const ObjectRecord* CurrentPen(const DcRecord& dc) {
    return dc.state.pen;
}

const ObjectRecord* CurrentBrush(const DcRecord& dc) {
    return dc.state.brush;
}

const UiFont* CurrentFont(const DcRecord& dc) {
    return dc.state.font ? dc.state.font->font : nullptr;
}

bool CurrentBrushColour(const DcRecord& dc, ColorRef* out) {
    const ObjectRecord* b = dc.state.brush;
    // The stock object is a marker recognised by its address; its colour belongs to each context,
    // so the record itself cannot tell it.
    if (b && b == StockObject(DC_BRUSH)) {
        *out = dc.state.dcBrush;
        return true;
    }
    return BrushColour(b, out);
}

ColorRef CurrentPenColour(const DcRecord& dc) {
    const ObjectRecord* p = dc.state.pen;
    if (p && p == StockObject(DC_PEN)) return dc.state.dcPen;
    return p ? p->pen.colour : 0;
}

}  // namespace gdiimpl

using namespace gdiimpl;

// ---- Getting one

HDc GetDC(HWnd hwnd) {
    return hwnd ? WindowDc(hwnd, false) : ScreenDc();
}

HDc GetWindowDC(HWnd hwnd) {
    return hwnd ? WindowDc(hwnd, true) : ScreenDc();
}

// Takes only contexts of GetDC and GetWindowDC, with the window they were asked for; a screen
// context has none, so a null window must be given.
bool ReleaseDC(HWnd hwnd, HDc hdc) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || (dc->kind != DcKind::Window && dc->kind != DcKind::Screen) || dc->hwnd != hwnd)
        return false;
    // Read before FreeDc clears it. Presenting also comes first, because FreeDc drops the targets
    // with their dirty areas.
    cairo_t* cr = dc->cr;
    if (dc->kind == DcKind::Screen) PresentDirty(*dc);
    FreeDc(dc);
    if (cr) ReleaseCairo(hwnd, cr);
    return true;
}

// When the window's painting has begun but no context can be made, the answer is null while
// ps->cairo stays open, so EndPaint is still needed.
HDc BeginPaint(HWnd hwnd, PaintDc* ps) {
    if (!ps) return HDc{};
    *ps = PaintDc{};
    cairo_t* cr = BeginPaint(hwnd, &ps->cairo);
    if (!cr) return HDc{};
    ps->paint = ps->cairo.paint;
    ps->erase = ps->cairo.erase;
    HDc hdc = CreateDcForCairo(cr);
    if (DcRecord* dc = LookupDc(hdc)) {
        dc->hwnd = hwnd;
        for (Target& t : dc->targets) t.top = GetAncestor(hwnd, GA_ROOT);
    }
    ps->hdc = hdc;
    return hdc;
}

bool EndPaint(HWnd hwnd, const PaintDc* ps) {
    if (!ps) return false;
    // The context goes first, giving back its reference to the surface before the window's
    // painting ends. A handle that is no longer known is skipped, and the painting ends all the
    // same.
    if (DcRecord* dc = LookupDc(ps->hdc)) FreeDc(dc);
    return EndPaint(hwnd, &ps->cairo);
}

// Reads the translation and the clip of cr once, so later changes to it are not seen. Only its
// surface is referenced; cr stays the caller's.
HDc CreateDcForCairo(cairo_t* cr) {
    // Needed before TargetFromCairo, which calls cairo ahead of the check in NewDc.
    if (!LoadCairoLibrary()) return HDc{};
    Target t;
    if (!TargetFromCairo(cr, &t)) return HDc{};
    DcRecord* dc = NewDc(DcKind::Cairo);
    if (!dc) {
        cairo_surface_destroy(t.surface);
        return HDc{};
    }
    dc->scale = t.scale;
    dc->targets.push_back(std::move(t));
    return DcHandle(dc);
}

// A null handle means the display's scale, but a handle that is not null and unknown fails. The
// context starts on the stock bitmap, so it has a target before the caller selects one.
HDc CreateCompatibleDC(HDc hdc) {
    double scale = GetDisplayScale();
    if (hdc) {
        DcRecord* other = LookupDc(hdc);
        if (!other) return HDc{};
        scale = other->scale;
    }
    ObjectRecord* bitmap = StockObject(DEFAULT_BITMAP);
    if (!bitmap) return HDc{};
    DcRecord* dc = NewDc(DcKind::Memory);
    if (!dc) return HDc{};
    Pin(bitmap);
    dc->bitmap = bitmap;
    SetMemoryTarget(*dc, bitmap);
    // SetMemoryTarget has just set the stock bitmap's scale. The source's is put back so that
    // CreateCompatibleBitmap on this context makes bitmaps of the right resolution.
    dc->scale = scale;
    return DcHandle(dc);
}

bool DeleteDC(HDc hdc) {
    DcRecord* dc = LookupDc(hdc);
    // Window and screen contexts are refused, since ending them takes the presenting and the
    // release done in ReleaseDC.
    if (!dc || (dc->kind != DcKind::Memory && dc->kind != DcKind::Cairo)) return false;
    FreeDc(dc);
    return true;
}

HWnd WindowFromDC(HDc hdc) {
    DcRecord* dc = LookupDc(hdc);
    return dc ? dc->hwnd : HWnd{};
}

HBitmap CreateCompatibleBitmap(HDc hdc, int32_t width, int32_t height) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return HBitmap{};
    // A memory context answers for the bitmap selected in it, so while that is monochrome the new
    // one is too; all other kinds give a colour bitmap.
    const bool mono = dc->kind == DcKind::Memory && dc->bitmap && dc->bitmap->mono;
    cairo_surface_t* s = NewPixelSurface(width, height, dc->scale, mono ? 0 : 0xFFFFFF);
    return MakeBitmap(s, width, height, dc->scale, mono);
}

// ---- Saved states

int SaveDC(HDc hdc) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return 0;
    dc->saved.push_back(dc->state);
    PinState(dc->state);
    return static_cast<int>(dc->saved.size());
}

bool RestoreDC(HDc hdc, int level) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || dc->saved.empty()) return false;
    const int count = static_cast<int>(dc->saved.size());
    // -1 stands for the latest save.
    if (level == -1) level = count;
    if (level < 1 || level > count) return false;
    UnpinState(dc->state);
    // The pins of the saved copy pass to the live state, so that copy is not unpinned. With three
    // saves and level 2, saved[1] becomes live, saved[2] is unpinned, and one save remains.
    dc->state = dc->saved[static_cast<size_t>(level - 1)];
    for (int i = level; i < count; ++i) UnpinState(dc->saved[static_cast<size_t>(i)]);
    dc->saved.resize(static_cast<size_t>(level - 1));
    dc->clipStale = true;
    return true;
}

// ---- Objects

HGdiObj SelectObject(HDc hdc, HGdiObj object) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return HGdiObj{};
    ObjectRecord* r;
    uint32_t type;
    {
        // Lookup, ownership and pin happen under one lock, so another thread cannot free the
        // object or claim the bitmap in between.
        std::lock_guard lock(Objects().mutex);
        r = LookupObject(object);
        if (!r) return HGdiObj{};
        type = r->type;
        if (type == OBJ_BITMAP) {
            const uint64_t me = dc->handle.load(std::memory_order_relaxed);
            // Bitmaps go only into memory contexts and into one at a time; the stock bitmap is
            // shared and exempt.
            if (dc->kind != DcKind::Memory || (!r->stock && r->owner != 0 && r->owner != me))
                return HGdiObj{};
            if (!r->stock) r->owner = me;
        }
        ++r->pins;
    }
    ObjectRecord** slot = nullptr;
    switch (type) {
        case OBJ_PEN:
        case OBJ_EXTPEN:
            slot = &dc->state.pen;
            break;
        case OBJ_BRUSH:
            slot = &dc->state.brush;
            break;
        case OBJ_FONT:
            slot = &dc->state.font;
            break;
        case OBJ_BITMAP: {
            ObjectRecord* previous = dc->bitmap;
            const HGdiObj old{previous ? previous->handle.load(std::memory_order_relaxed) : 0};
            // The bitmap is already selected and pinned, so only the extra pin of this call is
            // dropped.
            if (previous == r) {
                Unpin(r);
                return old;
            }
            // Works on dc->bitmap, so it has to run before the new bitmap is stored there.
            ReleaseBitmap(*dc);
            dc->bitmap = r;
            SetMemoryTarget(*dc, r);
            return old;
        }
        default:
            Unpin(r);
            return HGdiObj{};
    }
    ObjectRecord* previous = *slot;
    // Read before the unpin below, after which the previous record may no longer be there.
    // Selecting the same object again leaves its pins as they were, one added and one dropped.
    const HGdiObj old{previous ? previous->handle.load(std::memory_order_relaxed) : 0};
    *slot = r;
    Unpin(previous);
    return old;
}

HPen SelectObject(HDc hdc, HPen pen) {
    // The cast picks the HGdiObj version; without it this overload would call itself. The same
    // holds for the three below.
    return HPen{SelectObject(hdc, static_cast<HGdiObj>(pen))};
}
HBrush SelectObject(HDc hdc, HBrush brush) {
    return HBrush{SelectObject(hdc, static_cast<HGdiObj>(brush))};
}
HFont SelectObject(HDc hdc, HFont font) {
    return HFont{SelectObject(hdc, static_cast<HGdiObj>(font))};
}
HBitmap SelectObject(HDc hdc, HBitmap bitmap) {
    return HBitmap{SelectObject(hdc, static_cast<HGdiObj>(bitmap))};
}

HGdiObj GetCurrentObject(HDc hdc, uint32_t type) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return HGdiObj{};
    const ObjectRecord* r = nullptr;
    switch (type) {
        case OBJ_PEN:
            r = dc->state.pen;
            break;
        case OBJ_BRUSH:
            r = dc->state.brush;
            break;
        case OBJ_FONT:
            r = dc->state.font;
            break;
        case OBJ_BITMAP:
            r = dc->bitmap;
            break;
        default:
            break;
    }
    return HGdiObj{r ? r->handle.load(std::memory_order_relaxed) : 0};
}

// ---- Colours and modes

namespace {

template <class T>
T SwapValue(T& slot, T value) {
    T old = slot;
    slot = value;
    return old;
}

}  // namespace

ColorRef SetTextColor(HDc hdc, ColorRef colour) {
    DcRecord* dc = LookupDc(hdc);
    // Cutting the colour to 24 bits keeps CLR_INVALID from ever being stored, so that answer
    // always means a failure.
    return dc ? SwapValue(dc->state.text, colour & 0xFFFFFF) : CLR_INVALID;
}

ColorRef GetTextColor(HDc hdc) {
    DcRecord* dc = LookupDc(hdc);
    return dc ? dc->state.text : CLR_INVALID;
}

ColorRef SetBkColor(HDc hdc, ColorRef colour) {
    DcRecord* dc = LookupDc(hdc);
    return dc ? SwapValue(dc->state.background, colour & 0xFFFFFF) : CLR_INVALID;
}

ColorRef GetBkColor(HDc hdc) {
    DcRecord* dc = LookupDc(hdc);
    return dc ? dc->state.background : CLR_INVALID;
}

int SetBkMode(HDc hdc, int mode) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    return SwapValue(dc->state.backgroundMode, mode);
}

int GetBkMode(HDc hdc) {
    DcRecord* dc = LookupDc(hdc);
    return dc ? dc->state.backgroundMode : 0;
}

ColorRef SetDCBrushColor(HDc hdc, ColorRef colour) {
    DcRecord* dc = LookupDc(hdc);
    return dc ? SwapValue(dc->state.dcBrush, colour & 0xFFFFFF) : CLR_INVALID;
}

ColorRef SetDCPenColor(HDc hdc, ColorRef colour) {
    DcRecord* dc = LookupDc(hdc);
    return dc ? SwapValue(dc->state.dcPen, colour & 0xFFFFFF) : CLR_INVALID;
}

// ---- Origins

bool SetViewportOrgEx(HDc hdc, int32_t x, int32_t y, Point* previous) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return false;
    if (previous) *previous = dc->state.viewport;
    // The clip does not go stale here: it is kept in device coordinates, and the viewport is added
    // only when drawing or converting points.
    dc->state.viewport = Point{x, y};
    return true;
}

bool OffsetViewportOrgEx(HDc hdc, int32_t dx, int32_t dy, Point* previous) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return false;
    if (previous) *previous = dc->state.viewport;
    dc->state.viewport = Point{dc->state.viewport.x + dx, dc->state.viewport.y + dy};
    return true;
}

bool GetViewportOrgEx(HDc hdc, Point* out) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !out) return false;
    *out = dc->state.viewport;
    return true;
}

bool SetBrushOrgEx(HDc hdc, int32_t x, int32_t y, Point* previous) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return false;
    if (previous) *previous = dc->state.brushOrigin;
    dc->state.brushOrigin = Point{x, y};
    return true;
}

// ---- Clipping

int SelectClipRgn(HDc hdc, const Region* region) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return RGN_ERROR;
    // A null region removes the clip, whereas an empty one sets a clip that lets nothing through.
    if (!region) {
        dc->state.clipped = false;
        dc->state.clip.Clear();
        dc->clipStale = true;
        return SIMPLEREGION;
    }
    // Taken as it is, in device coordinates, unlike the rectangles of the two functions below.
    return SetClip(*dc, *region);
}

int IntersectClipRect(HDc hdc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return RGN_ERROR;
    Region clip = StateClipOrAll(*dc);
    const Point v = dc->state.viewport;
    // The rectangle is logical and the clip is not: with the viewport at x = 10, an extent of 0 to
    // 50 cuts the clip to 10 to 60.
    clip.Intersect(Rect{left, top, right, bottom}.Offset(v.x, v.y));
    return SetClip(*dc, std::move(clip));
}

int ExcludeClipRect(HDc hdc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return RGN_ERROR;
    Region clip = StateClipOrAll(*dc);
    const Point v = dc->state.viewport;
    clip.Subtract(Rect{left, top, right, bottom}.Offset(v.x, v.y));
    return SetClip(*dc, std::move(clip));
}

// Measures what can really be drawn on, the clip within the targets, so it goes through Targets.
// The result is logical, with both the origin and the viewport taken off.
int GetClipBox(HDc hdc, Rect* out) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !out) return RGN_ERROR;
    Region all;
    for (Target& t : Targets(*dc)) {
        Region c = t.clip;
        c.Offset(-t.origin.x - dc->state.viewport.x, -t.origin.y - dc->state.viewport.y);
        all.Union(c);
    }
    *out = all.Bounds();
    return RegionKind(all);
}

// Answers only the clip that was set, in device coordinates. False also means that none is set,
// and out is then empty.
bool GetClipRgn(HDc hdc, Region* out) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !out) return false;
    if (!dc->state.clipped) {
        out->Clear();
        return false;
    }
    *out = dc->state.clip;
    return true;
}

bool PtVisible(HDc hdc, int32_t x, int32_t y) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return false;
    // Visible on one target is enough, which matters for the screen context with its several
    // windows.
    for (Target& t : Targets(*dc))
        if (t.clip.Contains(ToSurface(*dc, t, Point{x, y}))) return true;
    return false;
}

// ---- Device capabilities

int GetDeviceCaps(HDc hdc, int index) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return 0;
    switch (index) {
        case TECHNOLOGY:
            return DT_RASDISPLAY;
        case HORZRES:
            return GetSystemMetrics(SM_CXSCREEN);
        case VERTRES:
            return GetSystemMetrics(SM_CYSCREEN);
        case BITSPIXEL:
            return dc->kind == DcKind::Memory && dc->bitmap && dc->bitmap->mono ? 1 : 32;
        case PLANES:
            return 1;
        case NUMCOLORS:
            return -1;
        case LOGPIXELSX:
        case LOGPIXELSY:
            // Fixed whatever the context's scale, which is applied apart from the logical units.
            return 96;
        default:
            return 0;
    }
}

}  // namespace vexil::ui
