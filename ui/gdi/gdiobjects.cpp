/*
 * Creates, looks up, describes and deletes the pens, brushes, fonts and bitmaps that device
 * contexts select, each a record in one handle table. The create functions check and normalise
 * their arguments, do the slow or failing work (loading cairo, resolving a font, allocating
 * pixels) and then fill a new record under the table's mutex. Stock objects and system colour
 * brushes are made on first demand and are left alone by DeleteObject. Device context states hold
 * records through Pin and Unpin, so deleting an object still in use only marks it, and the last
 * Unpin frees it. The mutex is not recursive: functions ending in Locked expect it held, while
 * Pin, Unpin, MakeBitmap, ResolveBrush and StockObject take it themselves.
 */
#include "ui/gdi/gdiobjects.h"

#include <cmath>
#include <cstring>

#include "platform/cairolibrary.h"
#include "render/graphics/cairographics.h"
#include "ui/core/metrics.h"
#include "ui/gdi/gdiimpl.h"
#include "ui/gdi/uifonts.h"

namespace vexil::ui {

namespace gdiimpl {

namespace {

// A bitmap holds at most this many device pixels a side, as a top-level window's surface does.
constexpr double kMaxBitmapSide = 8192;

// The fonts' entries in `objects` stay null, since StockFont keeps those records itself. `made` is
// read and written under the object table's mutex.
struct StockSet {
    ObjectRecord* objects[22] = {};
    ObjectRecord* sysBrushes[kSysColorCount] = {};
    bool made = false;
};

// Allocated once and never destroyed, so that stock objects can still be reached while other
// statics are being destroyed at process exit.
StockSet& Stock() {
    static StockSet* stock = new StockSet;
    return *stock;
}

// Puts every field back to its default except handle, index and generation: Free needs the index,
// and the next Allocate counts the generation on so that old handles stay dead. The surface
// reference is given up here, whereas the font is only forgotten, because a UiFont is kept for the
// process.
void ResetObject(ObjectRecord* r) {
    if (r->surface) cairo_surface_destroy(r->surface);
    r->surface = nullptr;
    r->type = 0;
    r->stock = r->deletePending = false;
    r->pins = 0;
    r->owner = 0;
    r->pen = LogPen{};
    r->sysColour = -1;
    r->brush = LogBrush{};
    r->logFont = marvane::LOGFONTW{};
    r->font = nullptr;
    r->width = r->height = 0;
    r->scale = 1;
    r->mono = false;
}

// The reset comes first because Free puts the slot on the free list, where the next Allocate may
// take it as it is.
void FreeObjectLocked(ObjectRecord* r) {
    ResetObject(r);
    Objects().Free(r);
}

// Null when the table is full. The other fields already have their defaults, either from
// construction or from the reset before the slot was freed, so callers set only what differs.
ObjectRecord* NewObjectLocked(uint32_t type) {
    ObjectRecord* r = Objects().Allocate();
    if (r) r->type = type;
    return r;
}

HGdiObj ObjectHandle(const ObjectRecord* r) {
    return HGdiObj{r ? r->handle.load(std::memory_order_relaxed) : 0};
}

// Runs its body once; the flag is set before the work. It may call NewPixelSurface with the mutex
// held because that function does not touch the object table. Without a surface the DEFAULT_BITMAP
// entry stays null.
void MakeStockLocked(StockSet& s) {
    if (s.made) return;
    s.made = true;
    auto brush = [&](int index, uint32_t style, ColorRef colour) {
        ObjectRecord* r = NewObjectLocked(OBJ_BRUSH);
        r->stock = true;
        r->brush = LogBrush{style, colour};
        s.objects[index] = r;
    };
    auto pen = [&](int index, uint32_t style, ColorRef colour) {
        ObjectRecord* r = NewObjectLocked(OBJ_PEN);
        r->stock = true;
        r->pen = LogPen{style, 0, colour};
        s.objects[index] = r;
    };
    brush(WHITE_BRUSH, BS_SOLID, 0xFFFFFF);
    brush(LTGRAY_BRUSH, BS_SOLID, 0xC0C0C0);
    brush(GRAY_BRUSH, BS_SOLID, 0x808080);
    brush(DKGRAY_BRUSH, BS_SOLID, 0x404040);
    brush(BLACK_BRUSH, BS_SOLID, 0);
    brush(NULL_BRUSH, BS_NULL, 0);
    brush(DC_BRUSH, BS_SOLID, 0xFFFFFF);
    pen(WHITE_PEN, PS_SOLID, 0xFFFFFF);
    pen(BLACK_PEN, PS_SOLID, 0);
    pen(NULL_PEN, PS_NULL, 0);
    pen(DC_PEN, PS_SOLID, 0);
    for (int i = 0; i < kSysColorCount; ++i) {
        ObjectRecord* r = NewObjectLocked(OBJ_BRUSH);
        r->stock = true;
        // Only the index is stored; the colour is asked for at each use, so the brush follows a
        // change of the system colours while its handle stays the same.
        r->sysColour = i;
        s.sysBrushes[i] = r;
    }
    // The default bitmap of memory device contexts.
    if (cairo_surface_t* surface = NewPixelSurface(1, 1, 1, 0)) {
        ObjectRecord* r = NewObjectLocked(OBJ_BITMAP);
        r->stock = true;
        r->surface = surface;
        r->width = r->height = 1;
        r->mono = true;
        s.objects[DEFAULT_BITMAP] = r;
    }
}

// The stock fonts are made outside the table's lock: resolving a face reads the font registry.
ObjectRecord* StockFont(int index) {
    // Has to come before the call_once: reading the system's fonts can lead back into the window
    // system's own fonts, and entering a call_once again from inside itself would hang.
    EnsureUiFontRegistry();
    static std::once_flag once;
    static ObjectRecord* fonts[2] = {};
    std::call_once(once, [] {
        marvane::LOGFONTW gui, fixed;
        GetDefaultGuiLogFont(&gui);
        MakeLogFont(u"Courier New", 10, false, &fixed);
        const marvane::LOGFONTW* logFonts[2] = {&gui, &fixed};
        for (int i = 0; i < 2; ++i) {
            // A face that cannot be found leaves its entry null, and StockObject then answers null
            // for the indices that map to it. The mutex is taken only afterwards, for the record
            // alone.
            const UiFont* font = GetUiFont(*logFonts[i]);
            if (!font) continue;
            std::lock_guard lock(Objects().mutex);
            ObjectRecord* r = NewObjectLocked(OBJ_FONT);
            if (!r) continue;
            r->stock = true;
            r->logFont = *logFonts[i];
            r->font = font;
            fonts[i] = r;
        }
    });
    // Several stock indices share one record, so their handles compare equal. Null for an index
    // that is no font tells StockObject to look among the other stock objects.
    switch (index) {
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            return fonts[1];
        case ANSI_VAR_FONT:
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT:
        case DEFAULT_GUI_FONT:
            return fonts[0];
        default:
            return nullptr;
    }
}

HGdiObj NewPen(const LogPen& pen, uint32_t type) {
    if (!LoadCairoLibrary()) return HGdiObj{};
    std::lock_guard lock(Objects().mutex);
    ObjectRecord* r = NewObjectLocked(type);
    if (!r) return HGdiObj{};
    r->pen = pen;
    return ObjectHandle(r);
}

}  // namespace

// Like the stock set, never destroyed, so handles can be looked up until the process ends.
SlotTable<ObjectRecord>& Objects() {
    static SlotTable<ObjectRecord>* table = new SlotTable<ObjectRecord>;
    return *table;
}

// The generation in the upper half of the handle tells a reused slot from its former object: slot
// 5 in generation 2 is 0x200000005, and once that object is freed and the slot taken again, the
// live handle is 0x300000005 and the old one finds nothing.
ObjectRecord* LookupObject(HGdiObj object) {
    return Objects().Lookup(object.value);
}

void Pin(ObjectRecord* r) {
    if (!r) return;
    std::lock_guard lock(Objects().mutex);
    ++r->pins;
}

void Unpin(ObjectRecord* r) {
    if (!r) return;
    std::lock_guard lock(Objects().mutex);
    // Counting down and testing deletePending happen under one lock, so a DeleteObject on another
    // thread either sees the pin and leaves the mark, or sees none and frees the record itself.
    if (--r->pins == 0 && r->deletePending) FreeObjectLocked(r);
}

ObjectRecord* StockObject(int index) {
    if (index < 0 || index > DEFAULT_BITMAP) return nullptr;
    // Asked before the lock is taken, because StockFont locks the same mutex when it makes its
    // records. It is called for brushes and pens too, so the first stock object of any type also
    // makes the fonts.
    if (ObjectRecord* font = StockFont(index)) return font;
    StockSet& s = Stock();
    std::lock_guard lock(Objects().mutex);
    MakeStockLocked(s);
    return s.objects[index];
}

// On false `out` is left as it was. The record must stay alive during the call, either pinned or
// with the mutex held, as ResolveBrush does.
bool BrushColour(const ObjectRecord* brush, ColorRef* out) {
    if (!brush || brush->type != OBJ_BRUSH) return false;
    if (brush->sysColour >= 0) {
        *out = GetSysColor(brush->sysColour);
        return true;
    }
    if (brush->brush.style != BS_SOLID) return false;
    *out = brush->brush.colour & 0xFFFFFF;
    return true;
}

cairo_surface_t* NewPixelSurface(int32_t width, int32_t height, double scale, uint32_t pixel) {
    // Written as !(scale > 0) so that a NaN scale is refused along with zero and negative ones.
    if (width < 1 || height < 1 || !(scale > 0) || !LoadCairoLibrary()) return nullptr;
    // Rounded up so that a fractional scale still covers the last logical pixel: 3 pixels at 1.5
    // give 4.5, hence 5 device pixels. The limit is tested on the doubles, before the casts, so a
    // huge size cannot overflow an int32_t.
    const double w = std::ceil(width * scale), h = std::ceil(height * scale);
    if (w > kMaxBitmapSide || h > kMaxBitmapSide) return nullptr;
    const int32_t pw = static_cast<int32_t>(w), ph = static_cast<int32_t>(h);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
    // cairo reports failure through a surface in an error state, not through null, and that
    // surface is destroyed like any other.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    uint8_t* data = cairo_image_surface_get_data(s);
    const int32_t stride = cairo_image_surface_get_stride(s);
    const uint32_t word = 0xFF000000u | (pixel & 0xFFFFFF);
    for (int32_t y = 0; y < ph; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        std::fill(row, row + pw, word);
    }
    cairo_surface_mark_dirty(s);
    // Set after the fill, which counts in device pixels; from here on cairo drawing on the surface
    // counts in logical ones.
    cairo_surface_set_device_scale(s, scale, scale);
    return s;
}

HBitmap MakeBitmap(cairo_surface_t* surface, int32_t width, int32_t height, double scale,
                   bool mono) {
    if (!surface) return HBitmap{};
    std::lock_guard lock(Objects().mutex);
    ObjectRecord* r = NewObjectLocked(OBJ_BITMAP);
    if (!r) {
        // The surface belongs to this function from the call on, so it is released on failure too
        // and callers never clean up after it.
        cairo_surface_destroy(surface);
        return HBitmap{};
    }
    r->surface = surface;
    r->width = width;
    r->height = height;
    r->scale = scale;
    r->mono = mono;
    return HBitmap{ObjectHandle(r)};
}

bool ResolveBrush(HBrush brush, ColorRef* out) {
    // A small value is a COLOR_ index plus one, so 16 means index 15. It cannot be mistaken for a
    // handle: generations start at 1, which puts every live handle at 2^32 or above.
    if (brush.value >= 1 && brush.value <= static_cast<uint64_t>(kSysColorCount)) {
        *out = GetSysColor(static_cast<int>(brush.value - 1));
        return true;
    }
    std::lock_guard lock(Objects().mutex);
    return BrushColour(LookupObject(brush), out);
}

}  // namespace gdiimpl

using namespace gdiimpl;

uint32_t GetObjectType(HGdiObj object) {
    std::lock_guard lock(Objects().mutex);
    const ObjectRecord* r = LookupObject(object);
    return r ? r->type : 0;
}

HPen CreatePen(uint32_t style, int32_t width, ColorRef colour) {
    style &= PS_STYLE_MASK;
    // A style outside the supported ones becomes solid; the call does not fail for it.
    if (style > PS_ALTERNATE || style == 7) style = PS_SOLID;
    LogPen pen{style, width < 0 ? 0 : width, colour & 0xFFFFFF};
    // A wide pen is geometric with round ends and joins; styles other than solid, null and
    // inside-frame draw it solid.
    if (pen.width > 1 && style != PS_NULL && style != PS_INSIDEFRAME) pen.style = PS_SOLID;
    // Widths 0 and 1 keep their style, so a dashed pen of width 1 stays dashed, while one of width
    // 3 has just become solid and now gets the geometric bits. These bits are stored, so GetObject
    // reports them as well.
    if (pen.width > 1) pen.style |= PS_GEOMETRIC | PS_ENDCAP_ROUND | PS_JOIN_ROUND;
    return HPen{NewPen(pen, OBJ_PEN)};
}

HPen ExtCreatePen(uint32_t style, uint32_t width, const LogBrush& brush) {
    if (brush.style != BS_SOLID && (style & PS_STYLE_MASK) != PS_NULL) return HPen{};
    // The width is capped while still unsigned; a value above 0x7FFFFFFF would otherwise turn
    // negative in the cast.
    LogPen pen{style, static_cast<int32_t>(std::min<uint32_t>(width, 4096)),
               brush.colour & 0xFFFFFF};
    if ((style & PS_TYPE_MASK) == PS_GEOMETRIC) {
        if (pen.width < 1) pen.width = 1;
    } else {
        // A pen that is not geometric is one pixel wide whatever was asked, and its end cap and
        // join bits are dropped: width 10 becomes 1.
        pen.style = style & PS_STYLE_MASK;
        pen.width = 1;
    }
    return HPen{NewPen(pen, OBJ_EXTPEN)};
}

HBrush CreateSolidBrush(ColorRef colour) {
    return CreateBrushIndirect(LogBrush{BS_SOLID, colour});
}

HBrush CreateBrushIndirect(const LogBrush& brush) {
    if (brush.style != BS_SOLID && brush.style != BS_NULL) return HBrush{};
    if (!LoadCairoLibrary()) return HBrush{};
    std::lock_guard lock(Objects().mutex);
    ObjectRecord* r = NewObjectLocked(OBJ_BRUSH);
    if (!r) return HBrush{};
    r->brush = LogBrush{brush.style, brush.colour & 0xFFFFFF};
    return HBrush{ObjectHandle(r)};
}

HBrush GetSysColorBrush(int index) {
    if (index < 0 || index >= kSysColorCount) return HBrush{};
    StockSet& s = Stock();
    std::lock_guard lock(Objects().mutex);
    MakeStockLocked(s);
    return HBrush{ObjectHandle(s.sysBrushes[index])};
}

HFont CreateFontIndirect(const marvane::LOGFONTW& logFont) {
    // Resolved before the lock, since it may read the font registry. The record keeps the plain
    // pointer without owning it.
    const UiFont* font = GetUiFont(logFont);
    if (!font) return HFont{};
    std::lock_guard lock(Objects().mutex);
    ObjectRecord* r = NewObjectLocked(OBJ_FONT);
    if (!r) return HFont{};
    r->logFont = logFont;
    r->font = font;
    return HFont{ObjectHandle(r)};
}

HBitmap CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel,
                     const void* bits) {
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return HBitmap{};
    const bool mono = bitsPerPixel == 1;
    // Given bits are laid down one source pixel to one device pixel, so the scale must be 1 for
    // the loops below to index by logical width and height. A bitmap without bits is a drawing
    // surface at the display's scale and starts black if monochrome, white otherwise.
    const double scale = bits ? 1.0 : GetDisplayScale();
    cairo_surface_t* s = NewPixelSurface(width, height, scale, mono ? 0 : 0xFFFFFF);
    if (!s) return HBitmap{};
    if (bits) {
        uint8_t* data = cairo_image_surface_get_data(s);
        const int32_t stride = cairo_image_surface_get_stride(s);
        const uint8_t* in = static_cast<const uint8_t*>(bits);
        // Monochrome source rows are padded to whole 16-bit words: a width of 17 takes 4 bytes, a
        // width of 1 takes 2. NewPixelSurface has already bounded the width, so the sum cannot
        // overflow.
        const size_t monoRow = static_cast<size_t>((width + 15) / 16) * 2;
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int32_t x = 0; x < width; ++x) {
                uint32_t pixel;
                if (mono) {
                    const uint8_t byte = in[static_cast<size_t>(y) * monoRow + x / 8];
                    // The leftmost pixel is the highest bit: x = 10 reads byte 1 of the row with
                    // mask 0x20. A set bit is white.
                    pixel = (byte & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
                } else {
                    // Copied bytewise because the caller's buffer need not be aligned for 32-bit
                    // reads.
                    std::memcpy(&pixel, in + (static_cast<size_t>(y) * width + x) * 4, 4);
                }
                row[x] = 0xFF000000u | (pixel & 0xFFFFFF);
            }
        }
        cairo_surface_mark_dirty(s);
    }
    return MakeBitmap(s, width, height, scale, mono);
}

HBitmap CreateBitmapFromPng(const uint8_t* bytes, size_t size) {
    // The upper bound keeps the cast to int32_t below from going negative.
    if (!bytes || size == 0 || size > 0x7FFFFFFF) return HBitmap{};
    cairo_surface_t* png = DecodePngWithCairo(bytes, static_cast<int32_t>(size));
    if (!png) return HBitmap{};
    const int32_t w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    cairo_surface_t* s = NewPixelSurface(w, h, 1, 0xFFFFFF);
    if (!s) {
        cairo_surface_destroy(png);
        return HBitmap{};
    }
    // Over white: the decoded pixels are premultiplied, so white adds 255 - alpha per channel.
    const bool alpha = cairo_image_surface_get_format(png) == CAIRO_FORMAT_ARGB32;
    cairo_surface_flush(png);
    const uint8_t* src = cairo_image_surface_get_data(png);
    const int32_t srcStride = cairo_image_surface_get_stride(png);
    uint8_t* dst = cairo_image_surface_get_data(s);
    const int32_t dstStride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* in =
            reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * srcStride);
        uint32_t* out = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = in[x];
            if (alpha) {
                // A half transparent red, premultiplied to (128, 0, 0) with alpha 128, has a rest
                // of 127 and becomes (255, 127, 127). A premultiplied channel is at most alpha, so
                // no sum passes 255 and carries into its neighbour.
                const uint32_t rest = 255 - (p >> 24);
                p = ((((p >> 16) & 0xFF) + rest) << 16) | ((((p >> 8) & 0xFF) + rest) << 8) |
                    ((p & 0xFF) + rest);
            }
            out[x] = 0xFF000000u | (p & 0xFFFFFF);
        }
    }
    cairo_surface_mark_dirty(s);
    cairo_surface_destroy(png);
    return MakeBitmap(s, w, h, 1, false);
}

bool GetBitmapInfo(HBitmap bitmap, BitmapInfo* out) {
    std::lock_guard lock(Objects().mutex);
    const ObjectRecord* r = LookupObject(bitmap);
    if (!r || r->type != OBJ_BITMAP || !out) return false;
    *out = BitmapInfo{r->width, r->height, r->mono ? 1u : 32u, r->scale};
    return true;
}

bool GetObject(HPen pen, LogPen* out) {
    std::lock_guard lock(Objects().mutex);
    const ObjectRecord* r = LookupObject(pen);
    if (!r || (r->type != OBJ_PEN && r->type != OBJ_EXTPEN) || !out) return false;
    *out = r->pen;
    return true;
}

bool GetObject(HBrush brush, LogBrush* out) {
    std::lock_guard lock(Objects().mutex);
    const ObjectRecord* r = LookupObject(brush);
    if (!r || r->type != OBJ_BRUSH || !out) return false;
    // Such a brush has only its index set, so it is described as a solid brush in the colour of
    // this moment.
    if (r->sysColour >= 0)
        *out = LogBrush{BS_SOLID, GetSysColor(r->sysColour)};
    else
        *out = r->brush;
    return true;
}

bool GetObject(HFont font, marvane::LOGFONTW* out) {
    std::lock_guard lock(Objects().mutex);
    const ObjectRecord* r = LookupObject(font);
    if (!r || r->type != OBJ_FONT || !out) return false;
    *out = r->logFont;
    return true;
}

// False only for a handle that is not live. A stock object answers true and stays. A pinned object
// keeps its handle valid until the last Unpin, so lookups still find it and deleting it again also
// answers true.
bool DeleteObject(HGdiObj object) {
    std::lock_guard lock(Objects().mutex);
    ObjectRecord* r = LookupObject(object);
    if (!r) return false;
    if (r->stock) return true;
    if (r->pins > 0) {
        r->deletePending = true;
        return true;
    }
    FreeObjectLocked(r);
    return true;
}

HGdiObj GetStockObject(int index) {
    return ObjectHandle(StockObject(index));
}

}  // namespace vexil::ui
