/*
 * Keeps track of which parts of windows need painting, and gives out cairo contexts to paint them.
 * Region wraps a cairo region; each top-level window owns one image surface that its whole tree of
 * children draws on, so coordinates are converted between client, window and top-level space
 * throughout. Invalidation adds to a window's update region and SetNeedsPaint counts the window in
 * its thread's queue; FindWindowToPaint then picks one, BeginPaint takes the update region and
 * clips to it, and EndPaint presents the result. The window tree and its paint state are touched
 * under the Sys() lock, while messages and presentation happen outside it.
 */
#include "ui/core/paint.h"

#include <cmath>
#include <cstring>

#include "platform/cairolibrary.h"
#include "ui/core/windowimpl.h"

namespace vexil::ui {

// ---- Region

namespace {

cairo_rectangle_int_t ToCairo(const Rect& r) {
    return cairo_rectangle_int_t{r.left, r.top, r.Width(), r.Height()};
}

}  // namespace

// A null region_ means empty, so an empty Region costs nothing and needs no cairo library. Every
// member has to accept that form.
Region::Region() : region_(nullptr) {}

Region::Region(const Rect& rect) : region_(nullptr) {
    Union(rect);
}

Region::Region(const Region& other)
    : region_(other.region_ ? cairo_region_copy(other.region_) : nullptr) {}

Region::Region(Region&& other) noexcept : region_(other.region_) {
    other.region_ = nullptr;
}

Region& Region::operator=(const Region& other) {
    // Without this test, Clear would destroy the very region about to be copied.
    if (this == &other) return *this;
    Clear();
    if (other.region_) region_ = cairo_region_copy(other.region_);
    return *this;
}

Region& Region::operator=(Region&& other) noexcept {
    if (this == &other) return *this;
    Clear();
    region_ = other.region_;
    other.region_ = nullptr;
    return *this;
}

Region::~Region() {
    Clear();
}

// Emptiness has two forms: no cairo region, or one whose rectangles have all been subtracted away.
bool Region::IsEmpty() const {
    return !region_ || cairo_region_is_empty(region_);
}

Rect Region::Bounds() const {
    if (IsEmpty()) return Rect{};
    cairo_rectangle_int_t e;
    cairo_region_get_extents(region_, &e);
    return Rect::FromSize(e.x, e.y, e.width, e.height);
}

int Region::RectCount() const {
    return region_ ? cairo_region_num_rectangles(region_) : 0;
}

// An index out of range gives an empty rectangle; this also covers the null region, whose count is
// 0.
Rect Region::RectAt(int index) const {
    if (index < 0 || index >= RectCount()) return Rect{};
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region_, index, &r);
    return Rect::FromSize(r.x, r.y, r.width, r.height);
}

bool Region::Contains(Point p) const {
    return region_ && cairo_region_contains_point(region_, p.x, p.y);
}

// An empty rectangle counts as contained, even in an empty region. A partial overlap does not
// count.
bool Region::ContainsRect(const Rect& r) const {
    if (r.IsEmpty()) return true;
    if (!region_) return false;
    cairo_rectangle_int_t c = ToCairo(r);
    return cairo_region_contains_rectangle(region_, &c) == CAIRO_REGION_OVERLAP_IN;
}

void Region::Clear() {
    if (region_) cairo_region_destroy(region_);
    region_ = nullptr;
}

void Region::Union(const Rect& r) {
    if (r.IsEmpty()) return;
    if (!region_) {
        // A region's first cairo call happens here, so the library is loaded at this point; the
        // other members reach cairo only through an existing region_. If loading fails, the region
        // stays empty.
        if (!LoadCairoLibrary()) return;
        cairo_rectangle_int_t c = ToCairo(r);
        region_ = cairo_region_create_rectangle(&c);
        return;
    }
    cairo_rectangle_int_t c = ToCairo(r);
    cairo_region_union_rectangle(region_, &c);
}

void Region::Union(const Region& other) {
    if (other.IsEmpty()) return;
    // `other` is known not to be empty, so its region_ is not null and can be copied.
    if (!region_) {
        region_ = cairo_region_copy(other.region_);
        return;
    }
    cairo_region_union(region_, other.region_);
}

void Region::Subtract(const Rect& r) {
    if (!region_ || r.IsEmpty()) return;
    cairo_rectangle_int_t c = ToCairo(r);
    cairo_region_subtract_rectangle(region_, &c);
}

void Region::Subtract(const Region& other) {
    if (!region_ || other.IsEmpty()) return;
    cairo_region_subtract(region_, other.region_);
}

void Region::Intersect(const Rect& r) {
    if (!region_) return;
    if (r.IsEmpty()) {
        Clear();
        return;
    }
    cairo_rectangle_int_t c = ToCairo(r);
    cairo_region_intersect_rectangle(region_, &c);
}

void Region::Intersect(const Region& other) {
    if (!region_) return;
    if (other.IsEmpty()) {
        Clear();
        return;
    }
    cairo_region_intersect(region_, other.region_);
}

void Region::Offset(int32_t dx, int32_t dy) {
    if (region_) cairo_region_translate(region_, dx, dy);
}

// Empty regions are settled first, so that a null one equals one emptied by subtraction, and
// cairo_region_equal gets two real regions.
bool Region::operator==(const Region& other) const {
    if (IsEmpty() || other.IsEmpty()) return IsEmpty() == other.IsEmpty();
    return cairo_region_equal(region_, other.region_);
}

namespace impl {

namespace {

// The whole window, frame included, in the coordinates of its top-level window.
Rect WindowRectInTop(const WindowRecord* w) {
    Point o = WindowOriginInTop(w);
    return Rect::FromSize(o.x, o.y, w->rect.Width(), w->rect.Height());
}

// A cairo context on a surface, clipped to `clip` (top-level coordinates) and translated to
// `origin`.
cairo_t* MakeCairo(cairo_surface_t* surface, const Region& clip, Point origin) {
    // The clip rectangles are added before the translation because they are in top-level
    // coordinates. An empty `clip` leaves an empty path to clip to, so nothing drawn through the
    // context shows. The caller destroys the context.
    cairo_t* cr = cairo_create(surface);
    cairo_new_path(cr);
    for (int i = 0; i < clip.RectCount(); ++i) {
        Rect r = clip.RectAt(i);
        cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    }
    cairo_clip(cr);
    cairo_translate(cr, origin.x, origin.y);
    return cr;
}

// Copies the pixels of `dest` (top-level coordinates) from where they lie (dx, dy) away.
void MovePixels(cairo_surface_t* surface, double scale, const Region& dest, int32_t dx,
                int32_t dy) {
    // Goes through a temporary image because source and destination usually overlap in a scroll.
    // If that image cannot be made, the pixels stay as they are.
    if (dest.IsEmpty()) return;
    cairo_surface_flush(surface);
    const Rect b = dest.Bounds().Offset(-dx, -dy);
    const int32_t sw = cairo_image_surface_get_width(surface);
    const int32_t sh = cairo_image_surface_get_height(surface);
    const int32_t stride = cairo_image_surface_get_stride(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    // Rounded outwards to whole device pixels so that fractional scales lose no edge: at 1.5,
    // logical 5 to 9 is 7.5 to 13.5, and 7 to 14 is copied.
    int32_t x0 = static_cast<int32_t>(std::floor(b.left * scale));
    int32_t y0 = static_cast<int32_t>(std::floor(b.top * scale));
    int32_t x1 = static_cast<int32_t>(std::ceil(b.right * scale));
    int32_t y1 = static_cast<int32_t>(std::ceil(b.bottom * scale));
    // Only what lies on the surface can be read. The temporary image keeps the unclipped size, so
    // its top left still stands for (x0, y0).
    const int32_t cx0 = std::max(x0, 0), cy0 = std::max(y0, 0);
    const int32_t cx1 = std::min(x1, sw), cy1 = std::min(y1, sh);
    if (!data || cx1 <= cx0 || cy1 <= cy0) return;
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, x1 - x0, y1 - y0);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return;
    }
    uint8_t* out = cairo_image_surface_get_data(copy);
    const int32_t outStride = cairo_image_surface_get_stride(copy);
    // Rows are addressed by stride, which may exceed the width; an RGB24 pixel takes 4 bytes.
    for (int32_t y = cy0; y < cy1; ++y)
        std::memcpy(
            out + static_cast<size_t>(y - y0) * outStride + static_cast<size_t>(cx0 - x0) * 4,
            data + static_cast<size_t>(y) * stride + static_cast<size_t>(cx0) * 4,
            static_cast<size_t>(cx1 - cx0) * 4);
    // Cairo has to be told of pixels written behind its back before it uses the image as a source.
    cairo_surface_mark_dirty(copy);
    cairo_surface_set_device_scale(copy, scale, scale);
    cairo_t* cr = MakeCairo(surface, dest, Point{});
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Places the image in logical units, moved by the scroll. At scale 2, a destination from 15
    // with dx = 5 was read from 10, so x0 = 20 and the image goes to 20 / 2 + 5 = 15.
    cairo_set_source_surface(cr, copy, x0 / scale + dx, y0 / scale + dy);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(copy);
}

// Searches depth first, a window before its children and the lowest child first, so that those on
// top are painted later. A hidden window ends the search of its subtree. Children of another
// thread's queue are passed over, but their own children are still searched.
WindowRecord* FindToPaintIn(ThreadQueue* q, WindowRecord* w) {
    if (!(w->style & WS_VISIBLE)) return nullptr;
    if (w->needsPaint && w->queue.load(std::memory_order_relaxed) == q && CanPaint(w)) return w;
    for (WindowRecord* c = w->lastChild; c; c = c->above)
        if (WindowRecord* r = FindToPaintIn(q, c)) return r;
    return nullptr;
}

// A top-level window's surface holds at most this many device pixels a side (a 4K screen at
// twice the scale fits); what lies beyond is not painted.
constexpr double kMaxSurfaceSide = 8192;

cairo_surface_t* NewSurface(int32_t width, int32_t height, double scale) {
    // Rounded up and kept between 1 and the limit, so a window of zero size still gets a valid
    // surface: 801 at scale 1.5 gives 1202 pixels, 5000 at scale 2 is cut from 10000 to 8192.
    int32_t pw = static_cast<int32_t>(std::clamp(std::ceil(width * scale), 1.0, kMaxSurfaceSide));
    int32_t ph = static_cast<int32_t>(std::clamp(std::ceil(height * scale), 1.0, kMaxSurfaceSide));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // A surface starts white, the window colour.
    std::memset(cairo_image_surface_get_data(s), 0xFF,
                static_cast<size_t>(cairo_image_surface_get_stride(s)) * static_cast<size_t>(ph));
    cairo_surface_mark_dirty(s);
    // From here on drawing uses logical pixels, and cairo multiplies by the scale.
    cairo_surface_set_device_scale(s, scale, scale);
    return s;
}

}  // namespace

void PresentSurface(HWnd top, cairo_surface_t* surface, const Rect& dirty) {
    if (dirty.IsEmpty() || !surface) return;
    cairo_surface_flush(surface);
    if (Backend* b = GetBackend()) b->Present(top, surface, dirty);
}

std::vector<ScreenSurface> VisibleTopSurfaces(uint32_t threadId) {
    std::vector<ScreenSurface> out;
    std::lock_guard lock(Sys().lock);
    for (WindowRecord* t = Sys().desktop->firstChild; t; t = t->below) {
        if (!CanPaint(t) || !t->surface || !t->surface->surface) continue;
        ThreadQueue* q = t->queue.load(std::memory_order_relaxed);
        if (!q || q->threadId != threadId) continue;
        ScreenSurface s;
        s.top = t->Handle();
        // The extra reference keeps the surface alive after the lock is released, even if the
        // window is resized or destroyed.
        s.surface = cairo_surface_reference(t->surface->surface);
        s.scale = t->surface->scale;
        s.screen = t->rect;
        s.visible = Region(Rect{0, 0, t->rect.Width(), t->rect.Height()});
        // Siblings run from the top of the z-order down, so the windows before `t` are those
        // covering it. Windows of other threads count here too, though their surfaces are not
        // returned.
        for (WindowRecord* a = Sys().desktop->firstChild; a != t; a = a->below)
            if (CanPaint(a)) s.visible.Subtract(a->rect.Offset(-t->rect.left, -t->rect.top));
        out.push_back(std::move(s));
    }
    return out;
}

// The caller holds the lock. A child counts as unpaintable while its top-level window is
// minimised.
bool CanPaint(const WindowRecord* w) {
    if (!IsVisibleLocked(w)) return false;
    const WindowRecord* top = w;
    while (top && !top->IsTopLevel()) top = top->parent;
    return top && !(top->style & WS_MINIMIZE);
}

// The part of a window, or of its client area, that its drawing may touch, in top-level
// coordinates. Other top-level windows are not considered, since each has its own surface.
Region VisibleRegion(const WindowRecord* w, bool client) {
    if (!CanPaint(w)) return Region();
    Rect area = client ? ClientRectOf(w).Offset(ClientOriginInTop(w).x, ClientOriginInTop(w).y)
                       : WindowRectInTop(w);
    Region vis(area);
    // Each step up cuts the region to the parent's client area and, if that level clips siblings,
    // takes out the visible siblings above it. Transparent siblings are not taken out, as what
    // lies beneath must be painted for them to show.
    for (const WindowRecord* a = w; !a->IsTopLevel(); a = a->parent) {
        const WindowRecord* p = a->parent;
        Point po = ClientOriginInTop(p);
        vis.Intersect(ClientRectOf(p).Offset(po.x, po.y));
        if (a->style & WS_CLIPSIBLINGS)
            for (const WindowRecord* s = a->above; s; s = s->above)
                if ((s->style & WS_VISIBLE) && !(s->exStyle & WS_EX_TRANSPARENT))
                    vis.Subtract(WindowRectInTop(s));
    }
    if (w->style & WS_CLIPCHILDREN)
        for (const WindowRecord* c = w->firstChild; c; c = c->below)
            if ((c->style & WS_VISIBLE) && !(c->exStyle & WS_EX_TRANSPARENT))
                vis.Subtract(WindowRectInTop(c));
    return vis;
}

// Must follow every change to update, frameDirty or internalPaint. Only a change of the combined
// state touches paintCount, so a window counts once however often it is invalidated, and the queue
// is woken only for new work.
void SetNeedsPaint(WindowRecord* w) {
    bool needs = !w->update.IsEmpty() || w->frameDirty || w->internalPaint;
    if (needs == w->needsPaint) return;
    w->needsPaint = needs;
    ThreadQueue* q = w->queue.load(std::memory_order_acquire);
    if (!q) return;
    if (needs) {
        q->paintCount.fetch_add(1, std::memory_order_acq_rel);
        Wake(q);
    } else {
        q->paintCount.fetch_sub(1, std::memory_order_acq_rel);
    }
}

// Adds a region in client coordinates (null: the whole client area) to a window's update region,
// then spreads it to children and, unless the call came from a relative, to the parent and
// siblings that share the pixels. The caller holds the lock. Windows that are hidden or have
// redraw turned off collect nothing.
void InvalidateLocked(WindowRecord* w, const Region* region, bool erase, uint32_t rdwFlags,
                      bool fromParent) {
    if (!w || w->IsDesktop() || w->noRedraw || !CanPaint(w)) return;
    const Rect client = ClientRectOf(w);
    Region r = region ? *region : Region(client);
    r.Intersect(client);
    if (rdwFlags & RDW_FRAME) w->frameDirty = true;
    if (rdwFlags & RDW_INTERNALPAINT) w->internalPaint = true;
    if (!r.IsEmpty()) {
        w->update.Union(r);
        if (erase) w->erase = true;
    }
    SetNeedsPaint(w);
    // A call for the frame or an internal paint alone ends here: it concerns no area that other
    // windows could share.
    if (r.IsEmpty()) return;
    const bool allChildren = (rdwFlags & RDW_ALLCHILDREN) ||
                             (!(rdwFlags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    // Frame and internal paint requests apply to the window itself and are not handed down.
    const uint32_t childFlags = rdwFlags & (RDW_ALLCHILDREN | RDW_NOCHILDREN);
    for (WindowRecord* c = w->firstChild; c; c = c->below) {
        if (!(c->style & WS_VISIBLE)) continue;
        // A clipping parent's paint leaves its children alone, except the transparent ones.
        if (!allChildren && !(c->exStyle & WS_EX_TRANSPARENT)) continue;
        Region rc = r;
        rc.Intersect(c->rect);
        if (rc.IsEmpty()) continue;
        // From the parent's client coordinates to the child's window and then its client
        // coordinates. With the child at x = 50 and its client area 2 further in, parent x = 60
        // becomes 10, then 8.
        rc.Offset(-c->rect.left, -c->rect.top);
        // Checked between the two shifts, in window coordinates: an area reaching beyond the
        // client area touches the frame.
        if (!Region(c->client).ContainsRect(rc.Bounds())) c->frameDirty = true;
        rc.Offset(-c->client.left, -c->client.top);
        InvalidateLocked(c, &rc, erase, childFlags, true);
    }
    // Calls made from here pass fromParent, so they only go down the tree. Without that, two
    // overlapping siblings would invalidate each other without end.
    if (fromParent || w->IsTopLevel()) return;
    // The area in the parent's client coordinates.
    Region rp = r;
    rp.Offset(w->rect.left + w->client.left, w->rect.top + w->client.top);
    auto invalidateSibling = [&](WindowRecord* s, uint32_t flags) {
        if (!(s->style & WS_VISIBLE)) return;
        Region rs = rp;
        rs.Intersect(s->rect);
        if (rs.IsEmpty()) return;
        // The overlap was tested against the whole window, so it may touch the sibling's frame as
        // well.
        s->frameDirty = true;
        rs.Offset(-s->rect.left - s->client.left, -s->rect.top - s->client.top);
        InvalidateLocked(s, &rs, erase, flags, true);
    };
    if (w->exStyle & WS_EX_TRANSPARENT) {
        // What lies beneath shows through: the parent and the siblings below paint it first.
        InvalidateLocked(w->parent, &rp, erase, 0, true);
        for (WindowRecord* s = w->below; s; s = s->below) invalidateSibling(s, 0);
    }
    if (!(w->style & WS_CLIPSIBLINGS)) {
        // Its paint may cover the siblings above it: they paint again after it.
        for (WindowRecord* s = w->above; s; s = s->above) invalidateSibling(s, RDW_ALLCHILDREN);
    }
}

// Null validates the whole client area and also drops a pending internal paint; a region only
// takes its part away. The pending erase goes once nothing is left to paint. A dirty frame stays
// dirty in both cases.
void ValidateLocked(WindowRecord* w, const Region* region) {
    if (!region) {
        w->update.Clear();
        w->erase = false;
        w->internalPaint = false;
    } else {
        w->update.Subtract(*region);
        if (w->update.IsEmpty()) w->erase = false;
    }
    SetNeedsPaint(w);
}

// Stronger than ValidateLocked: it clears the frame as well, through the whole subtree.
void ValidateTree(WindowRecord* w) {
    w->update.Clear();
    w->erase = w->frameDirty = w->internalPaint = false;
    SetNeedsPaint(w);
    for (WindowRecord* c = w->firstChild; c; c = c->below) ValidateTree(c);
}

// With a filter, only that window and its descendants are searched. Otherwise the top-level
// windows are tried from the bottom of the z-order up. The caller holds the lock.
WindowRecord* FindWindowToPaint(ThreadQueue* q, WindowRecord* filter) {
    if (filter) return FindToPaintIn(q, filter);
    System& s = Sys();
    for (WindowRecord* t = s.desktop->lastChild; t; t = t->above)
        if (WindowRecord* r = FindToPaintIn(q, t)) return r;
    return nullptr;
}

void MakeSurface(WindowRecord* w) {
    auto ts = std::make_unique<TopSurface>();
    ts->width = w->rect.Width();
    ts->height = w->rect.Height();
    ts->scale = Sys().scale;
    // May be null when the image cannot be made. The TopSurface is kept all the same, which is why
    // users test both w->surface and w->surface->surface.
    ts->surface = NewSurface(ts->width, ts->height, ts->scale);
    w->surface = std::move(ts);
}

void ResizeSurface(WindowRecord* w) {
    if (!w->surface) {
        MakeSurface(w);
        return;
    }
    TopSurface& ts = *w->surface;
    const double scale = Sys().scale;
    // A missing image is tried again even if size and scale are unchanged.
    if (ts.width == w->rect.Width() && ts.height == w->rect.Height() && ts.scale == scale &&
        ts.surface)
        return;
    cairo_surface_t* fresh = NewSurface(w->rect.Width(), w->rect.Height(), scale);
    // The old picture is carried over so that the window does not flash white before it repaints.
    // Sizes are logical, so after a change of scale the picture is stretched to match; newly
    // gained area stays white.
    if (fresh && ts.surface) {
        cairo_t* cr = cairo_create(fresh);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, ts.surface, 0, 0);
        cairo_rectangle(cr, 0, 0, std::min(ts.width, w->rect.Width()),
                        std::min(ts.height, w->rect.Height()));
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    if (ts.surface) cairo_surface_destroy(ts.surface);
    ts.surface = fresh;
    ts.width = w->rect.Width();
    ts.height = w->rect.Height();
    ts.scale = scale;
}

void DropSurface(WindowRecord* w) {
    // The image has to be released by hand before its holder is dropped.
    if (w->surface && w->surface->surface) cairo_surface_destroy(w->surface->surface);
    w->surface.reset();
}

}  // namespace impl

using namespace impl;

// ---- Invalidation

bool InvalidateRect(HWnd hwnd, const Rect* rect, bool erase) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w || w->IsDesktop()) return false;
    // A null `rect` means the whole client area, while an empty one invalidates nothing.
    if (rect) {
        Region r(*rect);
        InvalidateLocked(w, &r, erase, 0, false);
    } else {
        InvalidateLocked(w, nullptr, erase, 0, false);
    }
    return true;
}

bool InvalidateRgn(HWnd hwnd, const Region& region, bool erase) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w || w->IsDesktop()) return false;
    InvalidateLocked(w, &region, erase, 0, false);
    return true;
}

bool ValidateRect(HWnd hwnd, const Rect* rect) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w || w->IsDesktop()) return false;
    if (rect) {
        Region r(*rect);
        ValidateLocked(w, &r);
    } else {
        ValidateLocked(w, nullptr);
    }
    return true;
}

bool ValidateRgn(HWnd hwnd, const Region& region) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w || w->IsDesktop()) return false;
    ValidateLocked(w, &region);
    return true;
}

bool GetUpdateRect(HWnd hwnd, Rect* out) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w) return false;
    // In client coordinates. Reading the region does not validate it; BeginPaint or a validate
    // call does that.
    Rect b = w->update.Bounds();
    if (out) *out = b;
    return !b.IsEmpty();
}

bool GetUpdateRgn(HWnd hwnd, Region* out) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w) return false;
    if (out) *out = w->update;
    return !w->update.IsEmpty();
}

bool UpdateWindow(HWnd hwnd) {
    bool needs;
    {
        std::lock_guard lock(Sys().lock);
        WindowRecord* w = LookupOwn(hwnd);
        if (!w) return false;
        needs = w->needsPaint && CanPaint(w);
    }
    // Sent after the lock is released, because the handler calls BeginPaint, which takes it. The
    // call succeeds even when nothing needed painting.
    if (needs) SendMessage(hwnd, WM_PAINT, 0, 0);
    return true;
}

bool RedrawWindow(HWnd hwnd, const Rect* rect, const Region* region, uint32_t flags) {
    std::vector<HWnd> paintNow;
    {
        std::lock_guard lock(Sys().lock);
        WindowRecord* w = LookupOrFail(hwnd);
        if (!w || w->IsDesktop()) return false;
        // `region` takes precedence over `rect`. With neither, `r` is null and stands for the
        // whole client area.
        Region area;
        if (region)
            area = *region;
        else if (rect)
            area = Region(*rect);
        const Region* r = (region || rect) ? &area : nullptr;
        if (flags & (RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_FRAME)) {
            uint32_t f = flags & (RDW_ALLCHILDREN | RDW_NOCHILDREN | RDW_FRAME | RDW_INTERNALPAINT);
            if (flags & RDW_INVALIDATE)
                InvalidateLocked(w, r, (flags & RDW_ERASE) != 0, f, false);
            else
                InvalidateLocked(w, &area, false, f, false);
        }
        // Runs after the invalidation, so with both flags set the validation wins.
        if (flags & RDW_VALIDATE) {
            ValidateLocked(w, r);
            if (flags & RDW_ALLCHILDREN)
                for (WindowRecord* c = w->firstChild; c; c = c->below) ValidateTree(c);
        }
        if (flags & RDW_UPDATENOW) {
            // Visits the window and its direct children; deeper levels only with RDW_ALLCHILDREN.
            // Children are pushed from the lowest up, so the topmost is popped first. Only handles
            // are collected, as painting has to wait for the lock to be released.
            std::vector<WindowRecord*> stack{w};
            while (!stack.empty()) {
                WindowRecord* x = stack.back();
                stack.pop_back();
                if (x->needsPaint && IsOwn(x) && CanPaint(x)) paintNow.push_back(x->Handle());
                if (x == w || (flags & RDW_ALLCHILDREN))
                    for (WindowRecord* c = x->lastChild; c; c = c->above) stack.push_back(c);
            }
        }
    }
    // One window's paint handler may destroy or validate another; UpdateWindow looks each handle
    // up again and checks whether it still needs paint.
    for (HWnd h : paintNow) UpdateWindow(h);
    return true;
}

// ---- Painting

cairo_t* BeginPaint(HWnd hwnd, PaintStruct* ps) {
    *ps = PaintStruct{};
    HWnd top;
    cairo_surface_t* surface = nullptr;
    Region clip, frame;
    Point clientOrigin, windowOrigin;
    bool erase;
    {
        std::lock_guard lock(Sys().lock);
        WindowRecord* w = LookupOwn(hwnd);
        if (!w || w->IsDesktop()) return nullptr;
        const bool frameDirty = w->frameDirty;
        // The paint state is taken and cleared before any drawing, so whatever a handler
        // invalidates meanwhile is kept for the next paint. It is cleared even when there is no
        // surface to draw on; otherwise the window would keep asking for paint.
        Region update = w->update;
        erase = w->erase;
        w->update.Clear();
        w->erase = w->frameDirty = w->internalPaint = false;
        SetNeedsPaint(w);
        WindowRecord* t = TopLevelOf(w);
        if (!t || !t->surface || !t->surface->surface || !IsOwn(t)) return nullptr;
        top = t->Handle();
        surface = t->surface->surface;
        clientOrigin = ClientOriginInTop(w);
        windowOrigin = WindowOriginInTop(w);
        clip = VisibleRegion(w, true);
        // The update region is in client coordinates, the visible region in top-level ones, so it
        // is shifted before the two are intersected.
        update.Offset(clientOrigin.x, clientOrigin.y);
        clip.Intersect(update);
        Rect in = WindowInsets(w);
        // A window without insets has no frame to paint. Otherwise the frame is what is visible of
        // the window outside its client area.
        if (frameDirty && in != Rect{}) {
            frame = VisibleRegion(w, false);
            frame.Subtract(ClientRectOf(w).Offset(clientOrigin.x, clientOrigin.y));
        }
        // Messages are sent below without the lock, and a handler may resize the window, which
        // drops the surface. This reference keeps it alive until the context holds it.
        cairo_surface_reference(surface);
    }
    // The frame has its own context, handed over in wParam and valid only during the message. It
    // is presented at once, since EndPaint covers only the client area.
    if (!frame.IsEmpty()) {
        cairo_t* fcr = MakeCairo(surface, frame, windowOrigin);
        SendMessage(hwnd, WM_NCPAINT, reinterpret_cast<WParam>(fcr), 0);
        cairo_destroy(fcr);
        PresentSurface(top, surface, frame.Bounds());
    }
    cairo_t* cr = MakeCairo(surface, clip, clientOrigin);
    cairo_surface_destroy(surface);  // the context holds it
    ps->cr = cr;
    ps->paint = clip.Bounds().Offset(-clientOrigin.x, -clientOrigin.y);
    // Shifting empty bounds would leave an empty rectangle away from the origin; callers get a
    // plain one instead.
    if (clip.IsEmpty()) ps->paint = Rect{};
    // A handler that returns 0 has not erased the background, and ps->erase passes that on to the
    // painting code.
    if (erase && !clip.IsEmpty())
        ps->erase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WParam>(cr), 0) == 0;
    return cr;
}

namespace {

// Ends a context on a window's surface and shows what it drew: `paint` (client coordinates),
// or with none what of the whole window is visible.
void FinishCairo(HWnd hwnd, cairo_t* cr, const Rect* paint) {
    cairo_surface_t* surface = cairo_get_target(cr);
    // Taken before the context is destroyed, because the context may hold the last reference to
    // the surface.
    cairo_surface_reference(surface);
    cairo_destroy(cr);
    HWnd top;
    Rect dirty;
    {
        std::lock_guard lock(Sys().lock);
        WindowRecord* w = Lookup(hwnd);
        WindowRecord* t = w ? TopLevelOf(w) : nullptr;
        // If the window was destroyed or given a new surface during painting, the drawing went to
        // the old one. `top` then stays empty and nothing is presented.
        if (t && t->surface && t->surface->surface == surface) {
            top = t->Handle();
            const Point o = ClientOriginInTop(w);
            dirty = paint ? paint->Offset(o.x, o.y) : VisibleRegion(w, false).Bounds();
        }
    }
    if (top) PresentSurface(top, surface, dirty);
    cairo_surface_destroy(surface);
}

}  // namespace

bool EndPaint(HWnd hwnd, const PaintStruct* ps) {
    if (!ps || !ps->cr) return false;
    // Destroys the context; `ps` is const, so its `cr` is left dangling and must not be used
    // again.
    FinishCairo(hwnd, ps->cr, &ps->paint);
    return true;
}

cairo_t* GetCairo(HWnd hwnd, bool wholeWindow) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOwn(hwnd);
    if (!w || w->IsDesktop()) return nullptr;
    WindowRecord* t = TopLevelOf(w);
    if (!t || !t->surface || !t->surface->surface || !IsOwn(t)) return nullptr;
    // Clipped to what is visible, not to the update region, and nothing is validated. The context
    // has to go back through ReleaseCairo, which presents the visible part of the window.
    Region clip = VisibleRegion(w, !wholeWindow);
    return MakeCairo(t->surface->surface, clip,
                     wholeWindow ? WindowOriginInTop(w) : ClientOriginInTop(w));
}

bool ReleaseCairo(HWnd hwnd, cairo_t* cr) {
    if (!cr) return false;
    FinishCairo(hwnd, cr, nullptr);
    return true;
}

// ---- Scrolling

bool ScrollWindowEx(HWnd hwnd, int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip,
                    Region* update, Rect* updateRect, uint32_t flags) {
    HWnd top;
    cairo_surface_t* surface = nullptr;
    Region invalid, moved;
    {
        std::lock_guard lock(Sys().lock);
        WindowRecord* w = LookupOwn(hwnd);
        if (!w || w->IsDesktop()) return false;
        const Rect client = ClientRectOf(w);
        const Rect s = scroll ? scroll->Intersect(client) : client;
        // `s` is what moves and `area` is where results may land: the clip within `s`, or `s`
        // itself without one.
        const Rect area = (clip ? clip->Intersect(client) : s).Intersect(s);
        const Point co = ClientOriginInTop(w);
        // Has to be taken before any child moves, since a clipping parent's visible region depends
        // on where its children are.
        Region before = VisibleRegion(w, true);
        before.Offset(-co.x, -co.y);
        // The pixels that are right now and move.
        Region valid = before;
        valid.Intersect(s);
        valid.Subtract(w->update);
        std::vector<WindowRecord*> children;
        if (flags & SW_SCROLLCHILDREN) {
            for (WindowRecord* c = w->firstChild; c; c = c->below) {
                if (c->rect.Intersect(s).IsEmpty()) continue;
                c->rect = c->rect.Offset(dx, dy);
                children.push_back(c);
            }
        }
        Region after = VisibleRegion(w, true);
        after.Offset(-co.x, -co.y);
        after.Intersect(area);
        // With a client area 100 high and dy = -20, rows 0 to 100 move to -20 to 80 and are cut to
        // 0 to 80. Rows 80 to 100 have no source and become invalid. An area already waiting for
        // paint is missing from `valid`, so its new place turns up in `invalid` as well.
        moved = valid;
        moved.Offset(dx, dy);
        moved.Intersect(after);
        invalid = after;
        invalid.Subtract(moved);
        // The invalid parts inside the scrolled area move along.
        Region inside = w->update;
        inside.Intersect(s);
        if (!inside.IsEmpty()) {
            // Rows 50 to 60 waiting for paint become 30 to 40 with dy = -20, following the content
            // they belong to.
            w->update.Subtract(s);
            inside.Offset(dx, dy);
            inside.Intersect(area);
            w->update.Union(inside);
            SetNeedsPaint(w);
        }
        WindowRecord* t = TopLevelOf(w);
        if (t && t->surface && t->surface->surface && CanPaint(w)) {
            Region dest = moved;
            dest.Offset(co.x, co.y);
            MovePixels(t->surface->surface, t->surface->scale, dest, dx, dy);
            top = t->Handle();
            surface = t->surface->surface;
            cairo_surface_reference(surface);
            // From here `moved` is in top-level coordinates, as PresentSurface expects; `invalid`
            // stays in client coordinates for the caller.
            moved.Offset(co.x, co.y);
        }
        // Without SW_INVALIDATE the uncovered area is only reported through `update` and
        // `updateRect`, and painting it is up to the caller.
        if (flags & SW_INVALIDATE) {
            InvalidateLocked(w, &invalid, (flags & SW_ERASE) != 0, 0, false);
            for (WindowRecord* c : children) {
                // A moved child repaints completely, frame and descendants included. It passes
                // fromParent because the area around it is already in `invalid`.
                c->frameDirty = true;
                InvalidateLocked(c, nullptr, true, RDW_ALLCHILDREN, true);
            }
        }
    }
    if (surface) {
        PresentSurface(top, surface, moved.Bounds());
        cairo_surface_destroy(surface);
    }
    if (update) *update = invalid;
    if (updateRect) *updateRect = invalid.Bounds();
    return true;
}

// ---- Surfaces

cairo_surface_t* GetWindowSurface(HWnd hwnd) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    WindowRecord* t = w ? TopLevelOf(w) : nullptr;
    if (!t || !t->surface) return nullptr;
    // Flushed so that the pixels can be read directly. No reference is added: the window still
    // owns the surface, and a resize destroys it.
    if (t->surface->surface) cairo_surface_flush(t->surface->surface);
    return t->surface->surface;
}

int64_t GetPixel(HWnd hwnd, Point client) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    WindowRecord* t = w ? TopLevelOf(w) : nullptr;
    if (!t || !t->surface || !t->surface->surface) return -1;
    if (!ClientRectOf(w).Contains(client)) return -1;
    cairo_surface_t* s = t->surface->surface;
    cairo_surface_flush(s);
    const Point o = ClientOriginInTop(w);
    const double scale = t->surface->scale;
    // The top left device pixel of the logical one: with the client origin at x = 8, client x = 11
    // and scale 1.5, 19 * 1.5 = 28.5 gives 28.
    const int32_t x = static_cast<int32_t>(std::floor((o.x + client.x) * scale));
    const int32_t y = static_cast<int32_t>(std::floor((o.y + client.y) * scale));
    // A surface may be smaller than its window because of the size limit in NewSurface.
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) ||
        y >= cairo_image_surface_get_height(s))
        return -1;
    const uint8_t* data = cairo_image_surface_get_data(s);
    uint32_t px;
    std::memcpy(&px,
                data + static_cast<size_t>(y) * cairo_image_surface_get_stride(s) +
                    static_cast<size_t>(x) * 4,
                4);
    // The unused top byte of an RGB24 pixel is masked off. The result is 0x00RRGGBB, the reverse
    // of the order used for system colours.
    return px & 0xFFFFFF;
}

}  // namespace vexil::ui
