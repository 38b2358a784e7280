// Drawing helpers of the orientation dispatchers: the glyph-run wrappers (the L2R wrapper adds
// the missing-character boxes of runs without a font) and the underline and strike-out lines
// of each glyph placement. Coordinates are pixels; nothing is raised of its own.
#pragma once

#include "render/text/glyphgraphics.h"
#include "render/text/paragraph.h"

namespace vexil {

// Underline and strike-out of `font` from (x, y) over `length` for the placement.
void DrawDecorations(ItlGraphicsBase& g, GlyphPlacement placement, double x, double y,
                     double length, marvane::CmvFont* font);
// Shows the run by the placement; for L2R runs without a font, with MissingCharBox on, strokes
// one box per character on the baseline (sized by `primary`).
void DrawRun(ItlGraphicsBase& g, GlyphPlacement placement, double x, double y,
             const CtlLineRun& run, double spacing, double extent, marvane::CmvFont* primary);

}  // namespace vexil
