/*
 * Turns a cursor's PNG into an SDL surface at the display scale. Cairo decodes and scales it, then
 * a loop over the pixels undoes the premultiplied alpha while copying into the SDL surface, which
 * passes to the caller.
 */
#include <algorithm>
#include <cmath>

#include "platform/cairolibrary.h"
#include "render/graphics/cairographics.h"
#include "ui/backend/sdl2/sdlinternal.h"
#include "ui/core/resources.h"

namespace vexil::ui::sdl {

// The hot spot is written only when a surface is returned, and is clamped so that rounding cannot
// put it outside the image.
SDL_Surface* CursorSurface(const ImageResource& image, double scale, int* hotX, int* hotY) {
    // The size limit protects the cast to int32_t below; !(scale > 0) also refuses NaN.
    if (!image.png || image.size == 0 || image.size > 0x7FFFFFFF || !(scale > 0)) return nullptr;
    cairo_surface_t* png = DecodePngWithCairo(image.png, static_cast<int32_t>(image.size));
    if (!png) return nullptr;
    const int pw = cairo_image_surface_get_width(png), ph = cairo_image_surface_get_height(png);
    // 24 pixels at 1.25 give 30; the minimum of 1 keeps a tiny image from vanishing.
    const int w = std::max(1, static_cast<int>(std::lround(pw * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(ph * scale)));
    cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    SDL_Surface* out = nullptr;
    if (cairo_surface_status(scaled) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(scaled);
        // Scales by the rounded size, not by `scale`: 17 pixels at 1.5 become 26, and 26/17 fills
        // them to the edge.
        cairo_scale(cr, static_cast<double>(w) / pw, static_cast<double>(h) / ph);
        cairo_pattern_t* source = cairo_pattern_create_for_surface(png);
        // Whole steps keep the drawn pixels sharp; between them the image is smoothed.
        const bool whole = std::abs(scale - std::round(scale)) < 1e-9;
        cairo_pattern_set_filter(source, whole ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
        cairo_set_source(cr, source);
        cairo_paint(cr);
        cairo_pattern_destroy(source);
        cairo_destroy(cr);
        // Cairo must finish its drawing before the pixels are read directly.
        cairo_surface_flush(scaled);
        out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    }
    if (out) {
        // cairo's pixels carry their colour premultiplied by alpha; SDL takes it plain.
        const uint8_t* src = cairo_image_surface_get_data(scaled);
        // Stride and pitch may differ, so each row is located by its own surface's value.
        const int stride = cairo_image_surface_get_stride(scaled);
        for (int y = 0; y < h; ++y) {
            const uint32_t* in =
                reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * stride);
            uint32_t* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) +
                                                       static_cast<size_t>(y) * out->pitch);
            for (int x = 0; x < w; ++x) {
                const uint32_t p = in[x], a = p >> 24;
                uint32_t plain = 0;
                // Fully transparent pixels stay 0, which also avoids dividing by zero.
                if (a) {
                    // Rounds to nearest: with alpha 128, a stored 64 gives (16320 + 64) / 128 =
                    // 128. The cap at 255 keeps a channel from spilling into its neighbour.
                    auto un = [a](uint32_t c) {
                        return std::min<uint32_t>(255, (c * 255 + a / 2) / a);
                    };
                    plain = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) |
                            un(p & 0xFF);
                }
                to[x] = plain;
            }
        }
        *hotX = std::clamp(static_cast<int>(std::lround(image.hotSpot.x * scale)), 0, w - 1);
        *hotY = std::clamp(static_cast<int>(std::lround(image.hotSpot.y * scale)), 0, h - 1);
    }
    cairo_surface_destroy(scaled);
    cairo_surface_destroy(png);
    return out;
}

}  // namespace vexil::ui::sdl
