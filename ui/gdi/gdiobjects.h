// Drawing objects of the device contexts: pens, brushes, fonts and bitmaps, with the numbers and
// meanings the desktop code is written against (PS_*, BS_*, the stock objects), behind handles
// that carry a generation as window handles do: a handle whose object is gone names no other
// object, and every call with it fails (null, false).
//
// Colours are 0x00BBGGRR (ColorRef). Objects are process-wide and may be made and deleted on any
// thread. An object deleted while a device context has it selected stays until it is deselected
// (its handle keeps working until then); deleting a stock object does nothing. A bitmap is
// selected into one memory device context at a time.
//
// Bitmaps hold device pixels: one made empty (CreateBitmap without pixels, CreateCompatibleBitmap)
// has the display scale of its time (or of the device context it is compatible with), so that it
// holds width x height logical pixels at that scale; one made from pixels (CreateBitmap with
// pixels, a PNG image) holds them at scale 1. Monochrome bitmaps hold black and white only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/core/messages.h"

namespace marvane {
struct LOGFONTW;
}

namespace vexil::ui {

using ColorRef = uint32_t;
constexpr ColorRef CLR_INVALID = 0xFFFFFFFF;
constexpr ColorRef MakeColorRef(uint32_t r, uint32_t g, uint32_t b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
constexpr uint32_t RedOf(ColorRef c) {
    return c & 0xFF;
}
constexpr uint32_t GreenOf(ColorRef c) {
    return (c >> 8) & 0xFF;
}
constexpr uint32_t BlueOf(ColorRef c) {
    return (c >> 16) & 0xFF;
}

// The handle of any drawing object; the typed handles below convert to it.
struct HGdiObj {
    uint64_t value = 0;
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(HGdiObj, HGdiObj) = default;
};
struct HPen : HGdiObj {};
struct HBrush : HGdiObj {};
struct HFont : HGdiObj {};
struct HBitmap : HGdiObj {};

// The brush values 1 .. 31 stand for the system colours' brushes (COLOR_WINDOW + 1 and so on)
// wherever a brush is taken; no object handle is that small.
constexpr HBrush SysColorBrushValue(int index) {
    return HBrush{{static_cast<uint64_t>(index + 1)}};
}

// ---- Object types (GetObjectType)
constexpr uint32_t OBJ_PEN = 1;
constexpr uint32_t OBJ_BRUSH = 2;
constexpr uint32_t OBJ_DC = 3;
constexpr uint32_t OBJ_FONT = 6;
constexpr uint32_t OBJ_BITMAP = 7;
constexpr uint32_t OBJ_MEMDC = 10;
constexpr uint32_t OBJ_EXTPEN = 11;
// 0 for a stale or null handle.
uint32_t GetObjectType(HGdiObj object);

// ---- Pens
constexpr uint32_t PS_SOLID = 0;
constexpr uint32_t PS_DASH = 1;
constexpr uint32_t PS_DOT = 2;
constexpr uint32_t PS_DASHDOT = 3;
constexpr uint32_t PS_DASHDOTDOT = 4;
constexpr uint32_t PS_NULL = 5;
constexpr uint32_t PS_INSIDEFRAME = 6;
constexpr uint32_t PS_ALTERNATE = 8;
constexpr uint32_t PS_STYLE_MASK = 0x0000000F;
constexpr uint32_t PS_ENDCAP_ROUND = 0x00000000;
constexpr uint32_t PS_ENDCAP_SQUARE = 0x00000100;
constexpr uint32_t PS_ENDCAP_FLAT = 0x00000200;
constexpr uint32_t PS_ENDCAP_MASK = 0x00000F00;
constexpr uint32_t PS_JOIN_ROUND = 0x00000000;
constexpr uint32_t PS_JOIN_BEVEL = 0x00001000;
constexpr uint32_t PS_JOIN_MITER = 0x00002000;
constexpr uint32_t PS_JOIN_MASK = 0x0000F000;
constexpr uint32_t PS_COSMETIC = 0x00000000;
constexpr uint32_t PS_GEOMETRIC = 0x00010000;
constexpr uint32_t PS_TYPE_MASK = 0x000F0000;

struct LogPen {
    uint32_t style = PS_SOLID;  // with the end cap, join and type bits of ExtCreatePen
    int32_t width = 0;          // pixels; 0 and 1 make a cosmetic one-pixel pen
    ColorRef colour = 0;
};

// A pen of one pixel (width 0 or 1, any style) is cosmetic: it draws exact pixels, never
// antialiased. A wider one is geometric with round ends and joins. The styles beyond
// PS_INSIDEFRAME and PS_ALTERNATE make a solid pen.
HPen CreatePen(uint32_t style, int32_t width, ColorRef colour);

// ---- Brushes
constexpr uint32_t BS_SOLID = 0;
constexpr uint32_t BS_NULL = 1;
constexpr uint32_t BS_HOLLOW = BS_NULL;
struct LogBrush {
    uint32_t style = BS_SOLID;
    ColorRef colour = 0;
};
// PS_GEOMETRIC with a solid brush draws with the brush's colour, the cap and join bits as given
// and the width (at least 1); PS_COSMETIC draws one pixel wide whatever the width. False (a null
// handle) for a brush that is not solid.
HPen ExtCreatePen(uint32_t style, uint32_t width, const LogBrush& brush);
HBrush CreateSolidBrush(ColorRef colour);
HBrush CreateBrushIndirect(const LogBrush& brush);
// A stock brush of the system colour (it follows SetSysColors); null for an unknown index.
HBrush GetSysColorBrush(int index);

// ---- Fonts
// Resolves the face name through the UI font table and fontconfig (ui/gdi/uifonts.h). Height:
// below 0 the em size in pixels, above 0 the cell height (ascent + descent), 0 the default UI
// font's height. Escapement and orientation are not drawn.
HFont CreateFontIndirect(const marvane::LOGFONTW& logFont);

// ---- Bitmaps
struct BitmapInfo {
    int32_t width = 0;  // logical pixels
    int32_t height = 0;
    uint32_t bitsPerPixel = 0;  // 1 or 32
    double scale = 1;           // device pixels per logical pixel
};
// bitsPerPixel 1 (monochrome; rows of bits, most significant first, each row padded to 16 bits)
// or 32 (0x00RRGGBB words, rows top down); `bits` may be null for a bitmap of black (mono) or
// white pixels. Null for other depths, sizes below 1 or beyond 8192 a side.
HBitmap CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitsPerPixel,
                     const void* bits);
// A bitmap of a PNG image (alpha laid over white); null for bytes that are no readable PNG.
HBitmap CreateBitmapFromPng(const uint8_t* bytes, size_t size);
bool GetBitmapInfo(HBitmap bitmap, BitmapInfo* out);

// ---- Reading objects back
bool GetObject(HPen pen, LogPen* out);
bool GetObject(HBrush brush, LogBrush* out);
bool GetObject(HFont font, marvane::LOGFONTW* out);

// ---- Deleting
// False for a stale handle; true for a stock object (which stays).
bool DeleteObject(HGdiObj object);

// ---- Stock objects
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DC_BRUSH = 18;  // draws with the colour SetDCBrushColor gave the device context
constexpr int DC_PEN = 19;
// The default bitmap of a memory device context (1 x 1, monochrome).
constexpr int DEFAULT_BITMAP = 21;
// Null for an unknown index.
HGdiObj GetStockObject(int index);

}  // namespace vexil::ui
