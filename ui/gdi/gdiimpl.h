// Inside the device contexts, for the files of ui/gdi/ only: the handle tables, the object and
// device context records, the surfaces a device context draws on and the pixel operations.
//
// Pixels: the surfaces are cairo image surfaces of 32-bit words 0x??RRGGBB (RGB24); every
// operation here changes the colour bits and keeps the top byte as it was, so an operation that
// undoes itself (NOT-XOR twice) gives back every byte. A surface is touched after
// cairo_surface_flush and marked dirty afterwards, so that cairo drawing and these operations
// follow one another in call order.
//
// Locks: one mutex guards the object table (creation, deletion, selection counts); the device
// context table is read without a lock (records are never freed, a handle is checked against
// its slot) and each record belongs to one thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/fonts.h"
#include "ui/core/paint.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/gdiobjects.h"

namespace vexil {
class CvxCairoScreenGraphics;
}

namespace vexil::ui::gdiimpl {

// ---- Handle tables: slots in chunks that are never freed, a handle = slot | generation << 32.
template <class Record>
class SlotTable {
public:
    static constexpr uint32_t kChunk = 256;
    static constexpr uint32_t kMaxChunks = 4096;

    // A free record with its next generation and its handle set (caller holds `mutex`); null
    // when every slot is taken.
    Record* Allocate() {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (count_ >= kChunk * kMaxChunks) return nullptr;
            index = count_++;
            if (index % kChunk == 0)
                chunks_[index / kChunk].store(new Record[kChunk], std::memory_order_release);
        }
        Record* r = At(index);
        r->index = index;
        r->generation = r->generation >= 0xFFFFFFF0u ? 1 : r->generation + 1;
        r->handle.store(static_cast<uint64_t>(index) | (static_cast<uint64_t>(r->generation) << 32),
                        std::memory_order_release);
        return r;
    }
    // The live record of a handle, else null.
    Record* Lookup(uint64_t handle) const {
        const uint64_t index = handle & 0xFFFFFFFFu;
        if ((handle >> 32) == 0 || index >= static_cast<uint64_t>(kChunk) * kMaxChunks)
            return nullptr;
        Record* chunk = chunks_[index / kChunk].load(std::memory_order_acquire);
        if (!chunk) return nullptr;
        Record* r = chunk + index % kChunk;
        return r->handle.load(std::memory_order_acquire) == handle ? r : nullptr;
    }
    // Makes the slot free again (caller holds `mutex`, has reset the record).
    void Free(Record* r) {
        r->handle.store(0, std::memory_order_release);
        free_.push_back(r->index);
    }

    std::mutex mutex;

private:
    Record* At(uint32_t index) const {
        return chunks_[index / kChunk].load(std::memory_order_acquire) + index % kChunk;
    }
    std::atomic<Record*> chunks_[kMaxChunks] = {};
    std::vector<uint32_t> free_;
    uint32_t count_ = 0;
};

// ---- Fonts (uifonts.cpp)
// A resolved UI font: the text engine's font and the cell metrics in pixels.
struct UiFont {
    // The pooled font of the UI font cache that draws it. The font registry's faces (and with
    // them the pooled fonts) end when the registry is released, as an engine that stops does:
    // the font is then looked up again, in the cache of the new registry. Null when no face can
    // be found now.
    marvane::CmvFont* Font() const;
    // What the pooled font is looked up by.
    marvane::CmvFontData description;
    mutable std::atomic<marvane::CmvFont*> pooled{nullptr};
    mutable std::atomic<uint64_t> pooledGeneration{0};  // the registry's it was looked up in
    double em = 0;                     // pixels per em
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t height = 0;
    int32_t internalLeading = 0;
    int32_t externalLeading = 0;
    int32_t aveCharWidth = 0;
    int32_t maxCharWidth = 0;
    int32_t weight = 400;
    int32_t underlineOffset = 1;  // below the baseline
    int32_t lineThickness = 1;
    int32_t strikeOffset = 3;  // above the baseline
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    uint8_t pitchAndFamily = 0;  // as TextMetric has it
};
// The font of a LOGFONT, made once per distinct description and kept for the process (its
// pooled font follows the font registry); null when no face at all can be found.
const UiFont* GetUiFont(const marvane::LOGFONTW& logFont);
// Starts the text engine's font registry when nobody has, with the default GUI font as its
// default font, and has the system's fonts read. Called before anything that keeps what the
// registry answers in a value made once: reading the fonts makes the default font through the
// window system's own fonts, which must not find such a value half made.
void EnsureUiFontRegistry();
// The name GetTextFace gives for a font.
std::u16string TextFaceOf(const UiFont& font);
// The charset a font asked for with `requested` has (DEFAULT_CHARSET: the UI language's).
uint8_t RealizedCharSet(uint8_t requested);

// ---- Objects
struct ObjectRecord {
    std::atomic<uint64_t> handle{0};
    uint32_t index = 0;
    uint32_t generation = 0;

    // Under the table's mutex.
    uint32_t type = 0;  // OBJ_PEN, OBJ_EXTPEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP
    bool stock = false;
    bool deletePending = false;
    int pins = 0;        // references from device context states
    uint64_t owner = 0;  // a bitmap: the memory device context it is selected into

    // Fixed once made (a bitmap's pixels change while it is selected).
    LogPen pen;
    int sysColour = -1;  // a system colour brush: its COLOR_ index
    LogBrush brush;
    marvane::LOGFONTW logFont;
    const UiFont* font = nullptr;
    cairo_surface_t* surface = nullptr;  // a bitmap's pixels (RGB24)
    int32_t width = 0;                   // logical pixels
    int32_t height = 0;
    double scale = 1;
    bool mono = false;
};
SlotTable<ObjectRecord>& Objects();
// The record of a live handle (under the mutex or not: the caller keeps it pinned).
ObjectRecord* LookupObject(HGdiObj object);
// Pins and unpins a record for a device context state (takes the mutex); unpinning the last
// pin of a deleted object frees it.
void Pin(ObjectRecord* r);
void Unpin(ObjectRecord* r);
ObjectRecord* StockObject(int index);
// The brush colour of a brush record (system colours as they are now); false for a null brush.
bool BrushColour(const ObjectRecord* brush, ColorRef* out);
// A bitmap record of an RGB24 surface made for it (taken over); null when none can be made.
HBitmap MakeBitmap(cairo_surface_t* surface, int32_t width, int32_t height, double scale,
                   bool mono);
// A new RGB24 surface of width x height logical pixels at `scale`, filled with `pixel`; null
// when cairo cannot make it (or a side is below 1 or beyond 8192 device pixels).
cairo_surface_t* NewPixelSurface(int32_t width, int32_t height, double scale, uint32_t pixel);

// ---- Pixels
// ColorRef 0x00BBGGRR <-> pixel 0x00RRGGBB.
constexpr uint32_t PixelOf(ColorRef c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
constexpr ColorRef ColorRefOf(uint32_t pixel) {
    return ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}
// The binary raster operation (1 .. 16) of pen P and pixel D, on 24 colour bits.
inline uint32_t ApplyRop2(int rop2, uint32_t p, uint32_t d) {
    const uint32_t t = static_cast<uint32_t>(rop2 - 1);
    uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r & 0xFFFFFF;
}
// The ternary raster operation (its index, 0 .. 255) of pattern P, source S and pixel D.
inline uint32_t ApplyRop3(uint32_t index, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (uint32_t bit = 0; bit < 8; ++bit) {
        if (!(index & (1u << bit))) continue;
        r |= ((bit & 4) ? p : ~p) & ((bit & 2) ? s : ~s) & ((bit & 1) ? d : ~d);
    }
    return r & 0xFFFFFF;
}
// Black or white by brightness (a monochrome bitmap's pixels).
inline uint32_t MonoPixel(uint32_t pixel) {
    const uint32_t sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
    return sum >= 384 ? 0xFFFFFF : 0;
}

// What an operation writes: a raster operation with the pen's (or brush's) pixel.
struct PixelOp {
    int rop2 = 13;  // R2_COPYPEN
    uint32_t pixel = 0;
};

// One surface as the pixel operations see it: device pixels and the clip's device rectangles.
struct PixelTarget {
    uint8_t* data = nullptr;
    int32_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
    double scale = 1;
    bool mono = false;
    const Rect* clip = nullptr;  // device pixels, without overlap
    size_t clipCount = 0;
    Rect touched;  // device pixels changed so far

    uint32_t* Row(int32_t y) const {
        return reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    }
};
// Applies the operation to the device rectangle inside the clip.
void FillDeviceRect(PixelTarget& t, const Rect& device, const PixelOp& op);
// One device row from x0 to x1 (excluded).
void FillDeviceSpan(PixelTarget& t, int32_t y, int32_t x0, int32_t x1, const PixelOp& op);
// The device pixels of a logical rectangle of the surface ([left, right) x [top, bottom)).
Rect DeviceRectOf(const Rect& logical, double scale);
// Applies the operation where an A8 mask (aliased: 0 or not) is set; its pixel (0, 0) lies at
// device pixel `at`.
void ApplyMask(PixelTarget& t, cairo_surface_t* mask, Point at, const PixelOp& op);

// ---- Device contexts
enum class DcKind : uint8_t { Window, Cairo, Memory, Screen };

// A surface a device context draws on.
struct Target {
    HWnd top;                            // the top-level window whose surface it is
    cairo_surface_t* surface = nullptr;  // referenced
    double scale = 1;
    bool mono = false;
    Point origin;  // where the device context's (0, 0) lies on the surface, logical pixels
    Region base;   // what the device context may touch, surface logical pixels
    // Made from base and the state's clip when they changed.
    Region clip;                   // surface logical pixels
    std::vector<Rect> deviceClip;  // device pixels
    Rect dirty;                    // surface logical pixels drawn on
};

struct DcState {
    ObjectRecord* pen = nullptr;
    ObjectRecord* brush = nullptr;
    ObjectRecord* font = nullptr;
    ColorRef text = 0;
    ColorRef background = 0xFFFFFF;
    int backgroundMode = OPAQUE;
    int rop2 = 13;
    int polyFillMode = 1;
    uint32_t textAlign = 0;
    ColorRef dcBrush = 0xFFFFFF;
    ColorRef dcPen = 0;
    Point viewport;
    Point brushOrigin;
    Point position;
    bool clipped = false;
    Region clip;  // device coordinates
};

struct DcRecord {
    std::atomic<uint64_t> handle{0};
    uint32_t index = 0;
    uint32_t generation = 0;

    DcKind kind = DcKind::Memory;
    uint32_t thread = 0;
    HWnd hwnd;
    cairo_t* cr = nullptr;  // a window context's cairo context (its own for GetDC)
    bool wholeWindow = false;
    double scale = 1;
    ObjectRecord* bitmap = nullptr;  // a memory context's, pinned
    std::vector<Target> targets;
    bool clipStale = true;
    DcState state;
    std::vector<DcState> saved;
};
SlotTable<DcRecord>& Dcs();
// The record of a live device context of the calling thread, else null.
DcRecord* LookupDc(HDc hdc);
// The targets with their clips brought up to date.
std::vector<Target>& Targets(DcRecord& dc);
// The pixel view of a target (flushed); false when the surface has no pixels to touch.
bool OpenPixels(Target& target, PixelTarget* out);
// Marks what the pixel operations changed dirty for cairo and for showing.
void ClosePixels(Target& target, const PixelTarget& pixels);
// A logical point of the device context on the target's surface (logical pixels).
inline Point ToSurface(const DcRecord& dc, const Target& t, Point p) {
    return Point{p.x + dc.state.viewport.x + t.origin.x, p.y + dc.state.viewport.y + t.origin.y};
}
// A cairo context on the target: clipped to its clip, translated so that the device context's
// logical (0, 0) is user (0, 0). Null when cairo cannot make one.
cairo_t* OpenCairo(const DcRecord& dc, const Target& target);
// Ends it, marking the clip's bounds dirty.
void CloseCairo(Target& target, cairo_t* cr, const Rect& logicalBounds);

// The pen, brush and font of the state (stock ones when a state has none).
const ObjectRecord* CurrentPen(const DcRecord& dc);
const ObjectRecord* CurrentBrush(const DcRecord& dc);
const UiFont* CurrentFont(const DcRecord& dc);
// The brush colour (the DC brush's own colour for DC_BRUSH); false for the null brush.
bool CurrentBrushColour(const DcRecord& dc, ColorRef* out);
ColorRef CurrentPenColour(const DcRecord& dc);

// Logical coordinates lie within +-2^27, as GDI's do: beyond, shapes are refused or cut there.
constexpr int32_t kMaxCoordinate = 1 << 27;
inline bool InCoordinateRange(int64_t v) {
    return v >= -kMaxCoordinate && v <= kMaxCoordinate;
}
inline Rect ClampToCoordinates(const Rect& r) {
    auto c = [](int32_t v) { return std::clamp(v, -kMaxCoordinate, kMaxCoordinate); };
    return Rect{c(r.left), c(r.top), c(r.right), c(r.bottom)};
}
// Fills a rectangle (logical) of the device context under a raster operation, on every target.
void FillLogical(DcRecord& dc, const Rect& logical, const PixelOp& op);
// A brush value (a handle or a system colour value) as a colour; false for none or a null brush.
bool ResolveBrush(HBrush brush, ColorRef* out);

// ---- Text (text.cpp), used by the frames
// The text of "&" prefixes: "&x" gives x (its position goes into `underlines`), "&&" one "&",
// a lone "&" at the end nothing.
std::u16string StripPrefixes(std::u16string_view text, std::vector<int>* underlines);
// The width of a text in a font, in pixels (not rounded).
double MeasureText(const UiFont& font, std::u16string_view text);
// Draws one line of text with its top-left at (x, y) (logical) in a colour, clipped to `clip`
// (logical, null: no clip of its own); an underline under unit `underlineAt` (-1: none).
void DrawTextLine(DcRecord& dc, const UiFont& font, std::u16string_view text, double x, double y,
                  ColorRef colour, const Rect* clip, int underlineAt);

}  // namespace vexil::ui::gdiimpl
