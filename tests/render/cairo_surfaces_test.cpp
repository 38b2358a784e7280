// The cairo surfaces: what reaches the cairo context (dashes, font matrices, sources), what the
// pixels show (gradients, bars at device resolution, the reference page), and that degenerate
// input leaves the context usable.
#include <gtest/gtest.h>

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "render/bridge/environment.h"
#include "render/graphics/cairographics.h"
#include "support/referencepage.h"

using namespace vexil;

namespace cairo_surfaces_test {

namespace {

// Units per pixel in the RECTs and coordinates given to the graphics: 2 * P is two pixels, and P /
// 2 would be half of one.
constexpr int32_t P = 256;

CVXPen Pen(double width, int style = 0) {
    CVXPen pen;
    pen.Width = width;
    pen.Style = style;
    return pen;
}

// Takes x and y in surface pixels, not in units of P, so a surface with a device scale needs
// scaled positions. The flush has to come before the direct read, since cairo may still hold
// drawing back. The stride counts bytes, so the row is found on the byte pointer before the cast
// to 32-bit pixels. The mask drops the top byte, which holds no colour.
uint32_t PixelAt(CvxCairoGraphics& g, int x, int y) {
    g.FlushSurface();
    cairo_surface_t* s = g.surface();
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
}

// An undashed context has a dash count of 0 and gives an empty vector, which is what the solid pen
// styles are compared with.
std::vector<double> Dashes(cairo_t* cr) {
    std::vector<double> d(static_cast<size_t>(cairo_get_dash_count(cr)));
    if (!d.empty()) cairo_get_dash(cr, d.data(), nullptr);
    return d;
}

// Red in cairo's pixel (0x00RRGGBB) of the COLORREF 0x0000FF.
constexpr uint32_t kRedPixel = 0xFF0000;

// After a degenerate call: the context is fine and a fill still paints.
void ExpectStillPaints(CvxCairoImageGraphics& g, const char* what) {
    // A cairo error stays with its context and turns later drawing into nothing, so the status is
    // checked first and then a real pixel.
    EXPECT_EQ(cairo_status(g.context()), CAIRO_STATUS_SUCCESS) << what;
    g.FillRect(RECT{0, 0, 4 * P, 4 * P}, 0x0000FF);
    EXPECT_EQ(PixelAt(g, 1, 1), kRedPixel) << what;
    // Back to white, so that the red of this call cannot satisfy the pixel check of the next one.
    g.FillRect(RECT{0, 0, 4 * P, 4 * P}, 0xFFFFFF);
}

// A new ARGB32 surface is fully transparent; the callers need a valid PNG of known size, not a
// picture. Cairo hands over the file in several pieces, which the callback appends to the string
// in order.
std::string PngBytes(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int n) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), n);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

}  // namespace

TEST(CairoSurfaces, CreationFailures) {
    // Zero and negative sides, and one beyond the 32767 pixels that a cairo image surface allows.
    // The constructor has to throw for each; reaching the line after it is the failure.
    for (auto [w, h] :
         {std::pair{0, 10}, std::pair{10, 0}, std::pair{-1, 5}, std::pair{40000, 2}}) {
        try {
            CvxCairoImageGraphics g(nullptr, w, h);
            ADD_FAILURE() << w << " x " << h << " made a surface";
        } catch (const marvane::CvxException& e) {
            EXPECT_EQ(e.message(), u"cairo surface create failed!");
        }
    }
    CvxCairoImageGraphics g(nullptr, 3, 2);
    EXPECT_EQ(g.GetDeviceType(), kDeviceImage);
    EXPECT_EQ(PixelAt(g, 2, 1), 0xFFFFFFu) << "a new image is white";
}

// The expected lengths are multiples of the pen width, with widths under 1 counted as 1. Style 1
// is 3 and 1 widths, so width 2 gives 6 and 2, while width 0.5 gives 3 and 1 although the line
// itself stays 0.5 wide. Styles 0 and 7 give no dashes.
TEST(CairoSurfaces, DashesFollowThePenStyle) {
    struct Case {
        double width;
        int style;
        std::vector<double> want;
    } cases[] = {
        {2, 1, {6, 2}}, {0.5, 1, {3, 1}}, {1, 4, {3, 1, 1, 1, 1, 1}},
        {3, 2, {3, 3}}, {1, 7, {}},       {1, 0, {}},
    };
    for (const auto& c : cases) {
        // A fresh context for each case, because dash lengths outlive a change of width, as the
        // end of this test shows.
        CvxCairoImageGraphics g(nullptr, 20, 20);
        g.state().pen = Pen(c.width, c.style);
        g.DrawLine(0, 0, 10 * P, 10 * P);
        EXPECT_EQ(Dashes(g.context()), c.want) << c.width << " " << c.style;
        EXPECT_EQ(cairo_get_line_width(g.context()), c.width);
    }
    CvxCairoImageGraphics g(nullptr, 20, 20);
    // A width change under the same style keeps the lengths made for the earlier width.
    g.state().pen = Pen(2, 1);
    g.DrawLine(0, 0, P, P);
    g.state().pen = Pen(4, 1);
    g.DrawLine(0, 0, P, P);
    // Lengths made afresh for width 4 would be 12 and 4.
    EXPECT_EQ(Dashes(g.context()), (std::vector<double>{6, 2}));
}

// Detects a repeated set of the source without looking at pixels. Setting a colour gives the cairo
// context a new pattern object, so a marker attached to the current pattern survives only while
// that pattern is left in place.
TEST(CairoSurfaces, SameColourSetsTheSourceOnce) {
    CvxCairoImageGraphics g(nullptr, 8, 8);
    // Cairo tells user data apart by the address of the key, not by its contents.
    static cairo_user_data_key_t key;
    int marker = 0;
    g.FillRect(RECT{0, 0, P, P}, 0x123456);
    // No destroy function is given, since the marker is a local variable that cairo must not free.
    cairo_pattern_set_user_data(cairo_get_source(g.context()), &key, &marker, nullptr);
    g.FillRect(RECT{P, P, 2 * P, 2 * P}, 0x123456);
    EXPECT_EQ(cairo_pattern_get_user_data(cairo_get_source(g.context()), &key), &marker)
        << "the same colour is not set again";
    g.FillRect(RECT{P, P, 2 * P, 2 * P}, 0x654321);
    EXPECT_EQ(cairo_pattern_get_user_data(cairo_get_source(g.context()), &key), nullptr);
    // The cairo fill leaves the drawing state's fill colour alone.
    EXPECT_EQ(g.state().fillColor, 0xFFFFFFu);
}

// Nested saves each give back the colour cache of their own Save: a fill after the outer
// Restore takes its colour, not the one the cairo source had before the outer Save.
TEST(CairoSurfaces, NestedSavesRestoreTheirOwnColourCache) {
    // The outer Save happens with grey as the source colour, the inner one with white. After both
    // Restores cairo's source is grey again, so the remembered colour must be grey too. If it were
    // still the white of the inner Save, the last fill would be taken for a repeated colour, and
    // would paint grey. The pixel read was grey from the first fill, so white proves that the
    // source was really set.
    CvxCairoImageGraphics g(nullptr, 8, 8);
    g.FillRect(RECT{0, 0, 8 * P, 8 * P}, 0xC8C8C8);
    g.Save();
    g.FillRect(RECT{0, 0, P, P}, 0xFFFFFF);
    g.Save();
    g.FillRect(RECT{0, 0, P, P}, 0x000080);
    g.Restore();
    g.Restore();
    g.FillRect(RECT{2 * P, 2 * P, 4 * P, 4 * P}, 0xFFFFFF);
    EXPECT_EQ(PixelAt(g, 3, 3), 0xFFFFFFu);
}

TEST(CairoSurfaces, Gradients) {
    CvxCairoImageGraphics g(nullptr, 40, 40);
    // Mode 7 runs from the bottom-right corner (begin) to the top-left (end).
    g.GradientFillRect(RECT{0, 0, 40 * P, 40 * P}, 0x0000FF, 0xFF0000, 7);
    // The corner pixels are sampled at their centres, slightly inside the ends of the gradient, so
    // the checks ask for nearly full red and blue rather than exactly 255.
    EXPECT_GT((PixelAt(g, 39, 39) >> 16) & 0xFF, 240u) << "begin colour (red) bottom right";
    EXPECT_GT(PixelAt(g, 0, 0) & 0xFF, 240u) << "end colour (blue) top left";
    // Mode 9 paints nothing.
    CvxCairoImageGraphics blank(nullptr, 10, 10);
    // Both colours are black, so anything painted would show on the white image.
    blank.GradientFillRect(RECT{0, 0, 10 * P, 10 * P}, 0, 0, 9);
    EXPECT_EQ(PixelAt(blank, 5, 5), 0xFFFFFFu);
    // Mode 0 is a plain fill with the begin colour.
    blank.GradientFillRect(RECT{0, 0, 10 * P, 10 * P}, 0x0000FF, 0, 0);
    EXPECT_EQ(PixelAt(blank, 5, 5), kRedPixel);
}

// One graphics object goes through all the cases, so damage left by one call would carry over into
// the next. The check after each case ties a failure to the case that caused it.
TEST(CairoSurfaces, DegenerateInputKeepsTheContextUsable) {
    vxtest::ReferenceFonts fonts = vxtest::GetReferenceFonts();
    ASSERT_NE(fonts.regular, nullptr);
    CtlGlyphRun run;
    run.glyphs.push_back(CtlGlyph{0, 0, 5, 36, 0, 0});
    run.AppendSentinel(5, 1);

    CvxCairoImageGraphics g(nullptr, 16, 16);
    struct Case {
        const char* name;
        // A plain function pointer accepts only lambdas without captures, which is why the
        // graphics, the glyph run and the drawing state come in as arguments.
        void (*act)(CvxCairoImageGraphics&, const CtlGlyphRun&, vexil::VXDrawingState&);
    };
    Case cases[] = {
        {"ellipse of an empty rectangle",
         [](CvxCairoImageGraphics& g, const CtlGlyphRun&, VXDrawingState&) {
             g.Ellipse(RECT{P, P, P, 3 * P});
             g.StrokePath();
         }},
        {"elliptic arc of an empty rectangle",
         [](CvxCairoImageGraphics& g, const CtlGlyphRun&, VXDrawingState&) {
             g.EllipseArc(RECT{P, P, 3 * P, P}, 0, 90, true);
             g.StrokePath();
         }},
        {"round rectangle with radius 0",
         [](CvxCairoImageGraphics& g, const CtlGlyphRun&, VXDrawingState&) {
             g.RoundRect(RECT{P, P, 8 * P, 8 * P}, 0, 2 * P);
             g.StrokePath();
         }},
        {"scale by 0",
         [](CvxCairoImageGraphics& g, const CtlGlyphRun&, VXDrawingState&) { g.Scale(0, 1); }},
        {"scale by no number",
         [](CvxCairoImageGraphics& g, const CtlGlyphRun&, VXDrawingState&) {
             g.Scale(std::numeric_limits<double>::quiet_NaN(), 2);
         }},
        {"rotation by infinity",
         [](CvxCairoImageGraphics& g, const CtlGlyphRun&, VXDrawingState&) {
             g.Rotate(std::numeric_limits<double>::infinity());
             g.RotateF(std::numeric_limits<double>::quiet_NaN());
         }},
        {"text width ratio 0, negative, not finite",
         [](CvxCairoImageGraphics& g, const CtlGlyphRun& run, VXDrawingState& s) {
             for (double ratio : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity()}) {
                 s.textWidthRatio = ratio;
                 g.ShowRunL2R(2, 12, run, 0);
             }
             // The state is shared with the cases that follow, so the ratio goes back to normal.
             s.textWidthRatio = 1;
         }},
        {"arc with an angle that is no number",
         [](CvxCairoImageGraphics& g, const CtlGlyphRun&, VXDrawingState&) {
             g.Arc(4 * P, 4 * P, 2 * P, std::numeric_limits<double>::quiet_NaN(), 90, false);
             g.StrokePath();
         }},
    };
    g.SetFont(fonts.regular);
    for (const auto& c : cases) {
        c.act(g, run, g.state());
        ExpectStillPaints(g, c.name);
    }
    // The straight path of a radius-0 round rectangle is its rectangle.
    g.state().pen = Pen(1);
    g.RoundRect(RECT{2 * P, 2 * P, 12 * P, 12 * P}, 0, 0);
    g.StrokePath();
    // A 1-pixel line centred on x = 2 covers only half of pixel 2, so the check asks for a mark,
    // not for full black.
    EXPECT_NE(PixelAt(g, 2, 7), 0xFFFFFFu);
}

TEST(CairoSurfaces, TruncatedPngGivesAReadErrorNotAnException) {
    std::string png = PngBytes(6, 5);
    ASSERT_GT(png.size(), 40u);
    // A PNG starts with an 8-byte signature, followed by a header chunk that ends at byte 33, and
    // ends with a 12-byte end chunk. The cuts therefore leave the signature alone, stop within the
    // header chunk's checksum, stop at the start of the end chunk, and lose just the final byte.
    // The size check above keeps the subtractions from wrapping round.
    for (size_t cut : {size_t(8), size_t(30), png.size() - 10, png.size() - 1}) {
        cairo_surface_t* image = nullptr;
        EXPECT_NO_THROW(image = DecodePngWithCairo(reinterpret_cast<const uint8_t*>(png.data()),
                                                   static_cast<int32_t>(cut)));
        EXPECT_EQ(image, nullptr) << "cut at " << cut;
        // Only reached with a surface when the check above has failed; the caller owns what the
        // decoder returns.
        if (image) cairo_surface_destroy(image);
    }
    cairo_surface_t* whole = DecodePngWithCairo(reinterpret_cast<const uint8_t*>(png.data()),
                                                static_cast<int32_t>(png.size()));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(whole), 6);
    cairo_surface_destroy(whole);

    CvxCairoImageGraphics g(nullptr, 8, 8);
    ExpectStillPaints(g, "after a truncated PNG");
}

// Reads back the matrix with which cairo drew the glyphs. Each change of angle or font is followed
// by ShowRunL2R before the matrix is read, so the values compared are those used for drawing and
// not merely those requested.
TEST(CairoSurfaces, FontMatrixFollowsAngleAndFont) {
    vxtest::ReferenceFonts fonts = vxtest::GetReferenceFonts();
    ASSERT_NE(fonts.regular, nullptr);
    CtlGlyphRun run;
    run.glyphs.push_back(CtlGlyph{0, 0, 5, 36, 0, 0});
    run.AppendSentinel(5, 1);
    CvxCairoImageGraphics g(nullptr, 40, 40);
    auto matrix = [&] {
        cairo_matrix_t m;
        cairo_get_font_matrix(g.context(), &m);
        return m;
    };
    g.SetFont(fonts.regular);
    g.ShowRunL2R(10, 20, run, 0);
    const cairo_matrix_t start = matrix();
    // Points to pixels at 96 per inch: 12 points are 12 * 4 / 3 = 16 pixels.
    const double size = fonts.regular->size * 4.0 / 3.0;
    EXPECT_DOUBLE_EQ(start.xx, size);
    EXPECT_DOUBLE_EQ(start.yy, size);

    g.SetTextAngle(90);
    g.ShowRunL2R(10, 20, run, 0);
    cairo_matrix_t turned = matrix();
    EXPECT_NEAR(turned.xx, 0, 1e-9);
    // With y growing downwards, a negative yx sends the glyphs' baseline up the page, so 90
    // degrees is a turn to the left.
    EXPECT_NEAR(turned.yx, -size, 1e-9);
    EXPECT_NEAR(turned.xy, size, 1e-9);
    EXPECT_NEAR(turned.yy, 0, 1e-9);

    g.SetTextAngle(0);
    g.ShowRunL2R(10, 20, run, 0);
    cairo_matrix_t back = matrix();
    // The way back to 0 is compared with a tolerance, since sines and cosines may leave tiny
    // remainders.
    EXPECT_NEAR(back.xx, start.xx, 1e-9);
    EXPECT_NEAR(back.yx, start.yx, 1e-9);
    EXPECT_NEAR(back.xy, start.xy, 1e-9);
    EXPECT_NEAR(back.yy, start.yy, 1e-9);

    // A font change builds the matrix afresh: a second font at 90 degrees is turned once.
    marvane::CmvFontData other = *fonts.regular;
    other.size = 12;
    marvane::CmvFont* second = marvane::GetDefaultFontCache()->GetFont(other);
    g.SetTextAngle(90);
    // Drawn once with the first font, so that the matrix is already turned when the font changes.
    // A second turn on top of it would make 180 degrees, with xx = -16 and xy = 0 instead of 0 and
    // 16.
    g.ShowRunL2R(10, 20, run, 0);
    g.SetFont(second);
    g.ShowRunL2R(10, 20, run, 0);
    cairo_matrix_t fresh = matrix();
    EXPECT_NEAR(fresh.xy, 16, 1e-9);
    EXPECT_NEAR(fresh.yx, -16, 1e-9);
    EXPECT_NEAR(fresh.xx, 0, 1e-9);

    // Synthetic italic slants the glyphs: xy = -0.342 xx.
    g.SetTextAngle(0);
    g.SetFont(fonts.syntheticItalic);
    g.ShowRunL2R(10, 20, run, 0);
    cairo_matrix_t slanted = matrix();
    // Glyph tops have negative y in cairo's font space, so a negative xy moves them to the right.
    EXPECT_NEAR(slanted.xy, -0.342 * slanted.xx, 1e-9);
    EXPECT_EQ(cairo_status(g.context()), CAIRO_STATUS_SUCCESS);

    // An angle too large to change by 360 (a recorded page may hold any number) turns the
    // glyphs at once instead of counting turns for ever.
    g.SetFont(fonts.regular);
    g.SetTextAngle(1e300);
    g.ShowRunL2R(10, 20, run, 0);
    EXPECT_EQ(cairo_status(g.context()), CAIRO_STATUS_SUCCESS);
}

TEST(CairoSurfaces, BarsAtPrinterResolutionHaveNoGreyEdges) {
    // The sizes are pixels at 96 per inch: 60 * 300 / 96 = 187.5, rounded up to the 188 device
    // pixels checked below.
    CvxImagePrintTarget target(60, 40, 300);
    CvxCairoPrinterGraphics printer(nullptr, target);
    EXPECT_EQ(printer.GetDeviceType(), kDevicePrinter);
    EXPECT_EQ(printer.resolutionX(), 300);
    printer.OffsetOrigin(3 * P + 77, 2 * P);  // an origin that is not a whole device pixel
    GdiBarcodePainter bars(printer);
    bars.Begin(300);
    // Bars are given in whole device pixels, not in units of P. Each is 3 wide with 4 left free
    // before the next, so a bar widened by rounding would change the count of black pixels.
    for (int i = 0; i < 12; ++i) bars.FillBar(RECT{10 + i * 7, 10, 13 + i * 7, 90}, 0);
    bars.FillBar(RECT{5, 5, 5, 50}, 0);  // under one device pixel wide: skipped
    bars.End();
    // The place lies within the page, so painting it would add 10 * 80 black pixels to the count.
    bars.FillBar(RECT{150, 10, 160, 90}, 0);  // not painting: nothing
    int w = 0, h = 0;
    std::vector<uint32_t> pixels = vxtest::ReadPixels(target.GetPageSurface(), w, h);
    ASSERT_EQ(w, 188);
    int black = 0;
    for (uint32_t p : pixels) {
        // Any other value would be a partly covered pixel, the grey edge that antialiasing gives
        // to a bar off the pixel grid.
        ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << std::hex << p;
        if (p == 0) ++black;
    }
    // Twelve bars of 3 x 80 device pixels.
    EXPECT_EQ(black, 12 * 3 * 80);
    // The origin (3 pixels + 77 units, 2 pixels) is 10 and 6 device pixels at 300 dpi.
    EXPECT_EQ(pixels[16 * w + 20], 0u);
    // The first bar starts at 10 in both directions, which with the origin makes column 20 and row
    // 16. The pixels just left of it and just above it must stay white.
    EXPECT_EQ(pixels[16 * w + 19], 0xFFFFFFu);
    EXPECT_EQ(pixels[15 * w + 20], 0xFFFFFFu);
}

TEST(CairoSurfaces, ScreenSurfaceDrawsAtTheScreenScale) {
    // 192 per inch is twice the usual 96, so 10 logical pixels become 20 on the surface. The
    // desktop size of 0 comes back as 1.
    SetScreenMetrics(192, 192, 0, 0);
    EXPECT_EQ(GetScreenMetrics().desktopWidth, 1);
    {
        CvxCairoScreenGraphics screen(nullptr, 10, 10);
        EXPECT_EQ(screen.GetDeviceType(), kDeviceScreen);
        EXPECT_EQ(cairo_image_surface_get_width(screen.surface()), 20);
        screen.FillRect(RECT{0, 0, 5 * P, 5 * P}, 0x0000FF);
        // Five logical pixels are surface pixels 0 to 9, so 9 is the last red one and 10 the first
        // white one.
        EXPECT_EQ(PixelAt(screen, 9, 9), kRedPixel);
        EXPECT_EQ(PixelAt(screen, 10, 10), 0xFFFFFFu);
    }
    // The metrics outlive the graphics object, so later tests would otherwise draw at twice the
    // size.
    SetScreenMetrics(96, 96, 1, 1);
}

TEST(CairoSurfaces, ScreenSurfaceOnAGivenSurfaceKeepsItsOriginAndClip) {
    // A surface of 40 x 30 pixels at scale 2, green, of which the screen graphics may touch the
    // region (10, 5)-(30, 15) and (10, 20)-(20, 25), with its (0, 0) at (10, 5).
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 80, 60);
    cairo_surface_set_device_scale(surface, 2, 2);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    // Gives back the context's reference to the surface, without which the count at the end could
    // not be 1.
    cairo_destroy(cr);
    cairo_region_t* clip = cairo_region_create();
    const cairo_rectangle_int_t parts[2] = {{10, 5, 20, 10}, {10, 20, 10, 5}};
    for (const cairo_rectangle_int_t& r : parts) cairo_region_union_rectangle(clip, &r);
    // Takes logical positions on the whole surface, not relative to the graphics' origin, and
    // doubles them for the device scale of 2.
    auto pixel = [&](int x, int y) {
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        return reinterpret_cast<const uint32_t*>(data + y * 2 * cairo_image_surface_get_stride(surface))[x * 2] & 0xFFFFFF;
    };
    {
        CvxCairoScreenGraphics g(nullptr, surface, 10, 5, clip);
        // The region is released while the graphics is still in use, so the clip must hold without
        // the caller keeping it alive.
        cairo_region_destroy(clip);
        EXPECT_EQ(g.GetDeviceType(), kDeviceScreen);
        EXPECT_EQ(pixel(0, 0), 0x00FF00u) << "the surface's pixels stay";
        // Larger than the whole surface, so only the given clip limits what is painted.
        g.FillRect(RECT{0, 0, 100 * P, 100 * P}, 0x0000FF);
        EXPECT_EQ(pixel(10, 5), kRedPixel) << "(0, 0) is the origin";
        EXPECT_EQ(pixel(29, 14), kRedPixel);
        EXPECT_EQ(pixel(30, 14), 0x00FF00u) << "clipped";
        EXPECT_EQ(pixel(12, 17), 0x00FF00u) << "between the clip's parts";
        EXPECT_EQ(pixel(15, 22), kRedPixel);
        // A clip of its own is still inside the given one, also after it is popped.
        g.PushClipRect(RECT{5 * P, 0, 200 * P, 200 * P});
        g.FillRect(RECT{0, 0, 100 * P, 100 * P}, 0xFF0000);
        EXPECT_EQ(pixel(12, 6), kRedPixel) << "left of the pushed clip";
        EXPECT_EQ(pixel(16, 6), 0x0000FFu);
        EXPECT_EQ(pixel(35, 6), 0x00FF00u) << "beyond the given clip";
        g.PopClipRect();
        g.FillRect(RECT{0, 0, 100 * P, 100 * P}, 0x000000);
        EXPECT_EQ(pixel(35, 6), 0x00FF00u) << "the given clip after the pop";
        // Black here shows that the pushed clip is gone, since this pixel lay to its left.
        EXPECT_EQ(pixel(12, 6), 0u);
    }
    // Read after the block has destroyed the graphics, so only the test's own reference may
    // remain.
    EXPECT_EQ(cairo_surface_get_reference_count(surface), 1u) << "the graphics let go of it";
    cairo_surface_destroy(surface);
}

TEST(CairoSurfaces, ReferencePage) {
    vxtest::EnsureDrawingEnvironment();
    vxtest::ReferenceFonts fonts = vxtest::GetReferenceFonts();
    // The bold and italic of the page are synthetic only when the face has no such style.
    ASSERT_NE(fonts.syntheticBold, nullptr);
    ASSERT_NE(fonts.syntheticItalic, nullptr);
    EXPECT_EQ(fonts.syntheticBold->GetFontFace()->ftFace()->style_flags & FT_STYLE_FLAG_BOLD, 0);
    EXPECT_EQ(fonts.syntheticItalic->GetFontFace()->ftFace()->style_flags & FT_STYLE_FLAG_ITALIC,
              0);
    CvxCairoImageGraphics g(nullptr, vxtest::kReferencePageWidth, vxtest::kReferencePageHeight);
    vxtest::DrawReferencePage(g);
    ASSERT_EQ(cairo_status(g.context()), CAIRO_STATUS_SUCCESS);
    const std::string reference = std::string(VX_FIXTURES_DIR) + "/render/reference_page.png";
    // With this variable set, the page drawn now replaces the stored picture before the
    // comparison, so such a run compares the drawing with itself and says nothing about changes.
    if (std::getenv("VX_UPDATE_REFERENCES")) {
        ASSERT_EQ(cairo_surface_write_to_png(g.surface(), reference.c_str()), CAIRO_STATUS_SUCCESS);
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    // Cairo reports a missing or unreadable file through the status of the returned surface, not
    // through a null pointer.
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << reference;
    int w1, h1, w2, h2;
    std::vector<uint32_t> want = vxtest::ReadPixels(expected, w1, h1);
    std::vector<uint32_t> got = vxtest::ReadPixels(g.surface(), w2, h2);
    cairo_surface_destroy(expected);
    int largest = 0;
    int different = vxtest::CountDifferentPixels(want, got, 24, &largest);
    EXPECT_EQ(different, 0) << "largest channel difference " << largest;
    if (different != 0) {
        // Keeps the differing page in the build directory, leaving the stored picture as it was
        // for comparison by eye.
        std::string out = std::string(VX_BUILD_DIR) + "/reference_page_actual.png";
        cairo_surface_write_to_png(g.surface(), out.c_str());
        ADD_FAILURE() << "the page drawn now: " << out;
    }
}

TEST(CairoSurfaces, FontStateOperations) {
    vxtest::EnsureDrawingEnvironment();
    marvane::FontCache* cache = marvane::GetDefaultFontCache();
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 14.25;
    marvane::CmvFont* font = cache->GetFont(data);
    ASSERT_NE(font, nullptr);

    // A 14.25-point font underlines with a 1-pixel pen in the text colour.
    CvxCairoImageGraphics g(cache, 4, 4);
    g.SetFont(font);
    g.SetTextColor(0x0000FF);
    g.PrepareTextPen();
    EXPECT_DOUBLE_EQ(g.state().pen.Width, 1.0);
    EXPECT_EQ(g.state().pen.Color, 0x0000FFu);
    EXPECT_EQ(g.state().pen.Style, 0);

    // FontPointChangeTo and FontPointRestore return to the very font object of before.
    g.FontPointChangeTo(20);
    ASSERT_NE(g.state().font, nullptr);
    EXPECT_NE(g.state().font, font);
    EXPECT_DOUBLE_EQ(g.state().font->size, 20);
    EXPECT_EQ(g.state().font->faceName, u"DejaVu Sans");
    g.FontPointRestore();
    // Compares addresses: an equal font made anew would not pass.
    EXPECT_EQ(g.state().font, font);
    g.FontPointRestore();  // nothing remembered: the font stays
    EXPECT_EQ(g.state().font, font);
}

TEST(CairoSurfaces, PixelAlignedRectangleIsSharp) {
    CvxCairoImageGraphics g(nullptr, 12, 12);
    // The left edge at 2.23 and the top at 2.39 both round to 2, and the bottom is 9 already.
    // Moved onto pixel centres, a 1-pixel line at 2.5 covers exactly the span from 2 to 3.
    g.AddPixelAlignedRectangle(RECT{2 * P + 60, 2 * P + 100, 9 * P + 200, 9 * P});
    g.state().pen = Pen(1);
    g.StrokePath();
    // Edges on the centres of pixels 2 and 9 (the right edge 9.78 rounds to 10): fully black.
    EXPECT_EQ(PixelAt(g, 2, 5), 0u);
    EXPECT_EQ(PixelAt(g, 10, 5), 0u);
    EXPECT_EQ(PixelAt(g, 5, 2), 0u);
    EXPECT_EQ(PixelAt(g, 5, 9), 0u);
    // White on both sides of the left edge shows that the line does not spread over two
    // half-covered pixels.
    EXPECT_EQ(PixelAt(g, 3, 5), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(g, 1, 5), 0xFFFFFFu);
}

}  // namespace cairo_surfaces_test
