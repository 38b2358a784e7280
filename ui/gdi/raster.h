// Lines, shapes, fills and blits on a device context, with the pixel rules the desktop code is
// written against:
//   - a filled rectangle covers [left, right) x [top, bottom): right and bottom stay outside;
//   - a line covers its first point and not its last, so the segments of a polyline meet without
//     touching a pixel twice;
//   - Rectangle and Ellipse outline with the pen inside their rectangle (a one-pixel pen on the
//     pixels left .. right - 1, top .. bottom - 1) and fill the inside with the brush;
//   - one-pixel (cosmetic) pens draw exact pixels, never antialiased; wider (geometric) pens
//     draw their outline, ends and joins aliased as well.
// Under a raster operation other than R2_COPYPEN (SetROP2) a shape is rasterised to an aliased
// mask and the operation is applied to every pixel it covers, bit by bit on the colour channels:
// drawing a shape twice under R2_NOTXORPEN (or R2_XORPEN, R2_NOT) restores every byte. PatBlt,
// BitBlt, StretchBlt, InvertRect and DrawFocusRect are exact bit operations too.
//
// Failure rules: a stale device context, an empty shape or a count below the minimum draws
// nothing and answers false; nothing throws.
#pragma once

#include <cstdint>

#include "ui/gdi/dc.h"

namespace vexil::ui {

// ---- Raster operations of pens and brushes (SetROP2): the result for pen P and pixel D.
constexpr int R2_BLACK = 1;         // 0
constexpr int R2_NOTMERGEPEN = 2;   // ~(P | D)
constexpr int R2_MASKNOTPEN = 3;    // ~P & D
constexpr int R2_NOTCOPYPEN = 4;    // ~P
constexpr int R2_MASKPENNOT = 5;    // P & ~D
constexpr int R2_NOT = 6;           // ~D
constexpr int R2_XORPEN = 7;        // P ^ D
constexpr int R2_NOTMASKPEN = 8;    // ~(P & D)
constexpr int R2_MASKPEN = 9;       // P & D
constexpr int R2_NOTXORPEN = 10;    // ~(P ^ D)
constexpr int R2_NOP = 11;          // D
constexpr int R2_MERGENOTPEN = 12;  // ~P | D
constexpr int R2_COPYPEN = 13;      // P
constexpr int R2_MERGEPENNOT = 14;  // P | ~D
constexpr int R2_MERGEPEN = 15;     // P | D
constexpr int R2_WHITE = 16;        // 1
// Returns the previous one; 0 for a stale context or a value outside 1 .. 16.
int SetROP2(HDc hdc, int rop2);
int GetROP2(HDc hdc);

// ---- Raster operations of blits: any of the 256 ternary operations of pattern (the brush),
// source and destination; these are the named ones.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t SRCERASE = 0x00440328;
constexpr uint32_t NOTSRCCOPY = 0x00330008;
constexpr uint32_t NOTSRCERASE = 0x001100A6;
constexpr uint32_t MERGECOPY = 0x00C000CA;
constexpr uint32_t MERGEPAINT = 0x00BB0226;
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t PATPAINT = 0x00FB0A09;
constexpr uint32_t PATINVERT = 0x005A0049;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;

// ---- Lines
bool MoveToEx(HDc hdc, int32_t x, int32_t y, Point* previous);
// From the current position to (x, y), which becomes the current position.
bool LineTo(HDc hdc, int32_t x, int32_t y);
bool Polyline(HDc hdc, const Point* points, int count);  // count >= 2

// ---- Shapes (pen outline, brush inside)
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
int SetPolyFillMode(HDc hdc, int mode);
bool Rectangle(HDc hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool Ellipse(HDc hdc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool RoundRect(HDc hdc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
               int32_t height);
bool Polygon(HDc hdc, const Point* points, int count);  // count >= 2, closed

// ---- Fills with a brush (a brush handle, or a system colour value SysColorBrushValue)
bool FillRect(HDc hdc, const Rect& rect, HBrush brush);
// A one-pixel frame inside the rectangle.
bool FrameRect(HDc hdc, const Rect& rect, HBrush brush);
// Inverts every colour bit of the rectangle's pixels.
bool InvertRect(HDc hdc, const Rect& rect);
// The one-pixel frame of a focus rectangle, every other pixel inverted (the frame is
// SM_CXFOCUSBORDER wide); drawing it again removes it.
bool DrawFocusRect(HDc hdc, const Rect& rect);
// A rectangle under a raster operation that needs no source (PATCOPY, PATINVERT, DSTINVERT,
// BLACKNESS, WHITENESS, ...).
bool PatBlt(HDc hdc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop);

// ---- Blits. Monochrome and colour meet as GDI converts them: a monochrome source draws its
// black pixels in the destination's text colour and its white ones in the destination's
// background colour; a colour source becomes white where it equals the source context's
// background colour and black elsewhere in a monochrome destination.
bool BitBlt(HDc dest, int32_t x, int32_t y, int32_t width, int32_t height, HDc source,
            int32_t sourceX, int32_t sourceY, uint32_t rop);
// The source rectangle stretched to the destination rectangle (each destination pixel takes the
// source pixel under its centre); negative sizes are refused.
bool StretchBlt(HDc dest, int32_t x, int32_t y, int32_t width, int32_t height, HDc source,
                int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                uint32_t rop);
// As StretchBlt with SRCCOPY, leaving the destination where the source has the transparent
// colour.
bool TransparentBlt(HDc dest, int32_t x, int32_t y, int32_t width, int32_t height, HDc source,
                    int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                    ColorRef transparent);

// ---- Pixels
// CLR_INVALID outside what the context can draw on.
ColorRef GetPixel(HDc hdc, int32_t x, int32_t y);
// Returns the colour set (CLR_INVALID when clipped away).
ColorRef SetPixel(HDc hdc, int32_t x, int32_t y, ColorRef colour);

// ---- Gradients (16-bit channels: 0xFF00 is full)
struct TriVertex {
    int32_t x = 0;
    int32_t y = 0;
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    uint16_t alpha = 0;
};
struct GradientRect {
    uint32_t upperLeft = 0;  // vertex indexes
    uint32_t lowerRight = 0;
};
constexpr uint32_t GRADIENT_FILL_RECT_H = 0;
constexpr uint32_t GRADIENT_FILL_RECT_V = 1;
// Each rectangle from its upper-left vertex's colour to its lower-right one's, left to right
// (H) or top to bottom (V). False for another mode or an index beyond the vertices.
bool GradientFill(HDc hdc, const TriVertex* vertices, uint32_t vertexCount,
                  const GradientRect* rects, uint32_t rectCount, uint32_t mode);

}  // namespace vexil::ui
