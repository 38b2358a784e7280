// Report drawing over a device context: a screen graphics object of render/ (CvxGraphicsBase, in
// 1/256 pixel) on the surface the device context draws on, with its (0, 0) at the device
// context's (0, 0) and clipped as the device context is (a child window's paint: its client
// origin, its update region). It draws with cairo, antialiased, and holds no lock: it opens a
// drawing scope of its own thread (core/fontfiles.h), so that exports on other threads run on
// while a window paints. Its FlushSurface ends its pending drawing, after which the device
// context's own drawing follows in call order (and the other way round).
//
// The object must not outlive the device context (nor be used after the context's state that
// it took, origin and clip, changed); it belongs to the device context's thread.
#pragma once

#include <memory>

#include "ui/gdi/dc.h"

namespace marvane {
class FontCache;
}

namespace vexil {
class CvxCairoScreenGraphics;
}

namespace vexil::ui {

// Null for a stale device context, the screen device context or a surface cairo cannot draw on.
// `fontCache` null: the UI font pool.
std::unique_ptr<CvxCairoScreenGraphics> CreateScreenGraphics(
    HDc hdc, marvane::FontCache* fontCache = nullptr);

}  // namespace vexil::ui
