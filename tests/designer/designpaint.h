// Painting design sections and cells onto an image in the tests, and reading its pixels.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "render/graphics/cairographics.h"

namespace designtest {

using namespace vexil;

// The pixel as 0x00BBGGRR, the design's colours.
inline uint32_t PixelAt(CvxCairoImageGraphics& g, int x, int y) {
    g.FlushSurface();
    const unsigned char* data = cairo_image_surface_get_data(g.surface());
    const int stride = cairo_image_surface_get_stride(g.surface());
    const uint32_t argb = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
    return (argb & 0xFF) << 16 | (argb & 0xFF00) | (argb >> 16 & 0xFF);
}

// Runs `paint` with the surface translated to a panel position (pixels) and scaled by the
// report's zoom, as a section window paints.
template <class F>
void PaintOnSurface(CDSReport& report, CvxGraphicsBase& g, int32_t x, int32_t y, F&& paint) {
    g.Save();
    g.Translate(x * 256, y * 256);
    const double zoom = report.GetZoom();
    if (zoom != 1.0) g.Scale(zoom, zoom);
    report.SetPaintSurface(&g);
    paint();
    report.SetPaintSurface(nullptr);
    g.Restore();
}

// Paints the section as its window would at a panel position (pixels).
inline void PaintAt(CDSReport& report, CDSWinSection& section, CvxGraphicsBase& g, int32_t x,
                    int32_t y) {
    PaintOnSurface(report, g, x, y, [&] { section.PaintContent(); });
}

// Writes the image to shots/designer/NAME of the build; its path.
inline std::string WriteShot(CvxCairoImageGraphics& g, const std::string& name) {
    const std::string folder = std::string(VX_BUILD_DIR) + "/shots/designer";
    std::filesystem::create_directories(folder);
    g.FlushSurface();
    const std::string path = folder + "/" + name;
    return cairo_surface_write_to_png(g.surface(), path.c_str()) == CAIRO_STATUS_SUCCESS ? path
                                                                                          : "";
}

}  // namespace designtest
