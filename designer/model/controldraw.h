// How the design controls look on the design surface: the few colours of their marks (the design
// palette) and the padlock that stands in for the handles of a layout-locked control. The
// controls' Draw and DrawContent bodies are in controldraw.cpp; they paint onto the surface
// the design report holds for the paint (CDSReport::SetPaintSurface), in design units of the
// section, and draw nothing without one.
#pragma once

#include <cstdint>

#include "designer/model/object.h"

namespace vexil {

class CvxGraphicsBase;

// The colours of the designer's marks (0x00BBGGRR).
struct DSDesignPalette {
    // The selection colours: the primary selection's handles are filled with `highlightText`
    // and framed with `highlight`, the other selected objects' the other way round.
    uint32_t highlight = 0xD77800;
    uint32_t highlightText = 0xFFFFFF;
    // The padlock: its shackle, its body and its keyhole.
    uint32_t lockShackle = 0x707070;
    uint32_t lockBody = 0x20A5DA;
    uint32_t lockKeyhole = 0x202020;
    // The focus frame of a selected cell.
    uint32_t focus = 0x000000;
};
const DSDesignPalette& GetDesignPalette();

// The padlock's size in design units (at 100 % zoom: 8 by 10 pixels).
inline constexpr int32_t kLockMarkWidth = 8 * 256;
inline constexpr int32_t kLockMarkHeight = 10 * 256;
// Draws the padlock with its top-left corner at (x, y), design units of the surface.
void DrawLockMark(CvxGraphicsBase& g, int32_t x, int32_t y);

}  // namespace vexil
