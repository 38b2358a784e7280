/*
 * Wraps the single surface of a device context in a cairo graphics object, and marks the whole
 * clip dirty up front because the drawing happens after the return.
 */
#include "ui/gdi/screengraphics.h"

#include "render/graphics/cairographics.h"
#include "ui/gdi/gdiimpl.h"
#include "ui/gdi/uifonts.h"

namespace vexil::ui {

using namespace gdiimpl;

std::unique_ptr<CvxCairoScreenGraphics> CreateScreenGraphics(HDc hdc,
                                                             marvane::FontCache* fontCache) {
    DcRecord* dc = LookupDc(hdc);
    // The object draws on one surface, so the screen context and contexts with no target or
    // several are refused.
    if (!dc || dc->kind == DcKind::Screen || dc->targets.size() != 1) return nullptr;
    Target& t = Targets(*dc)[0];
    if (!t.surface) return nullptr;
    try {
        auto g = std::make_unique<CvxCairoScreenGraphics>(
            fontCache ? fontCache : GetUiFontCache(), t.surface, t.origin.x + dc->state.viewport.x,
            t.origin.y + dc->state.viewport.y, t.clip.native());
        // Whatever it draws may change the clip's part of the surface.
        t.dirty = t.dirty.Union(t.clip.Bounds());
        return g;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace vexil::ui
