/*
 * Draws one fixed test page through the cairo graphics class and compares the resulting pixels
 * with a stored PNG. DrawReferencePage paints onto a surface, fetching its fonts through
 * GetReferenceFonts, which brings the drawing environment up on demand. CompareWithReferencePng
 * then turns that surface and the stored picture into plain RGB vectors with ReadPixels and hands
 * them to CountDifferentPixels. The coordinates, colours and drawing order are all part of the
 * stored picture, so a visible change to the page needs new references.
 */
#include "support/referencepage.h"

#include <cairo.h>

#include <cstdlib>
#include <mutex>

#include "core/fontfiles.h"
#include "core/fonts.h"
#include "render/bridge/environment.h"
#include "render/graphics/cairographics.h"

namespace vxtest {

using namespace vexil;

void EnsureDrawingEnvironment() {
    if (IsDrawingEnvironmentReady()) return;
    InitDrawingEnvironment(nullptr);
    // Torn down before the leak check at exit.
    static bool registered = false;
    // The flag outlives a shutdown, so a later initialisation does not register the exit handler a
    // second time.
    if (!registered) {
        registered = true;
        std::atexit([] { ShutdownDrawingEnvironment(); });
    }
}

namespace {

marvane::CmvFont* FontOf(const char16_t* face, double size, bool bold, bool italic) {
    marvane::CmvFontData data;
    data.faceName = face;
    data.size = size;
    data.bold = bold;
    data.italic = italic;
    return marvane::GetDefaultFontCache()->GetFont(data);
}

// A run of the characters of `text` in `font`, each advancing by its glyph's advance.
CtlGlyphRun MakeRun(marvane::CmvFont* font, const char* text) {
    CtlGlyphRun run;
    marvane::FontFace* face = font->GetFontFace();
    double x = 0;
    int i = 0;
    for (const char* p = text; *p; ++p, ++i) {
        CtlGlyph g;
        g.x = x;
        g.glyph = static_cast<int32_t>(face->GetCharIndex(static_cast<unsigned char>(*p)));
        // A fixed advance computed from the font size, not read from the face, so the layout does
        // not depend on font metrics. At size 9 it is 9 * 4 / 3 * 0.6 = 7.2, which puts the glyphs
        // of "Agx" at 0, 7.2 and 14.4.
        g.advance = font->size * 4.0 / 3.0 * 0.6;
        g.character = i;
        run.glyphs.push_back(g);
        x += g.advance;
    }
    // The sentinel takes the end position and the character count, 21.6 and 3 for "Agx" at size 9.
    run.AppendSentinel(x, i);
    return run;
}

CVXPen Pen(double width, COLORREF colour, int style) {
    CVXPen pen;
    pen.Width = width;
    pen.Color = colour;
    pen.Style = style;
    return pen;
}

// Path coordinates are in 1/256 of a pixel, so n * P is pixel n. The ShowRun calls of the page
// take plain pixels and must not be multiplied.
constexpr int32_t P = 256;

}  // namespace

ReferenceFonts GetReferenceFonts() {
    // The environment has to be up first, because FontOf goes straight to the default font cache.
    EnsureDrawingEnvironment();
    ReferenceFonts fonts;
    fonts.regular = FontOf(u"DejaVu Sans", 9, false, false);
    fonts.syntheticBold = FontOf(u"WenQuanYi Zen Hei", 9, true, false);
    fonts.syntheticItalic = FontOf(u"WenQuanYi Zen Hei", 9, false, true);
    return fonts;
}

// Pen, colours, font, angle and width ratio live in the graphics state and carry over from one
// block to the next, so moving a block also changes what it inherits.
void DrawReferencePage(CvxCairoGraphics& g) {
    // Paths: a stroked rectangle, a filled round rectangle, an ellipse, a curve.
    g.state().pen = Pen(1, 0x000000, 0);
    g.Rectangle(RECT{4 * P, 4 * P, 60 * P, 30 * P});
    g.StrokePath();
    g.state().fillColor = 0x00C0FF;
    g.state().pen = Pen(2, 0x800000, 0);
    g.RoundRect(RECT{64 * P, 4 * P, 120 * P, 30 * P}, 6 * P, 4 * P);
    g.StrokeAndFillPath();
    g.Ellipse(RECT{124 * P, 4 * P, 170 * P, 30 * P});
    g.FillPath();
    g.state().pen = Pen(1.5, 0x008000, 0);
    g.MoveTo(174 * P, 28 * P);
    g.CurveTo(POINT{190 * P, 0}, POINT{210 * P, 40 * P}, POINT{234 * P, 6 * P});
    g.StrokePath();

    // Dashed pens of the four styles, thin and wide.
    for (int style = 1; style <= 4; ++style) {
        g.state().pen = Pen(1, 0, style);
        // Styles 1 to 4 land on rows 38, 42, 46 and 50. The wide pens below use the same rows
        // further right.
        g.DrawLine(4 * P, (34 + style * 4) * P, 100 * P, (34 + style * 4) * P);
    }
    for (int style = 1; style <= 4; ++style) {
        g.state().pen = Pen(2, 0x0000C0, style);
        g.DrawLine(110 * P, (34 + style * 4) * P, 234 * P, (34 + style * 4) * P);
    }

    // Gradients, modes 1 to 7.
    for (int mode = 1; mode <= 7; ++mode) {
        // Each swatch is 30 pixels wide with a gap of 3: mode 1 starts at 4 and mode 7 at 202,
        // ending at 232, inside the page width of 240.
        int32_t left = (4 + (mode - 1) * 33) * P;
        g.GradientFillRect(RECT{left, 56 * P, left + 30 * P, 76 * P}, 0xFF0000, 0x00FFFF, mode);
    }

    // Arcs and pies.
    g.state().pen = Pen(1, 0x404040, 0);
    g.state().fillColor = 0x80FF80;
    g.DrawCirclePie(20 * P, 96 * P, 14 * P, 30, 300, true, true);
    g.DrawEllipsePie(RECT{40 * P, 82 * P, 80 * P, 110 * P}, 90, -45, true, true);
    g.Arc(100 * P, 96 * P, 12 * P, 0, 180, false);
    g.StrokePath();
    g.Arc(100 * P, 96 * P, 8 * P, 180, 90, false);
    g.StrokePath();

    // Glyph runs in the six placements, then synthetic bold and italic.
    ReferenceFonts fonts = GetReferenceFonts();
    g.state().textColor = 0x000000;
    g.SetFont(fonts.regular);
    // Glyph indexes are valid only for the face they were looked up in, so this run may be shown
    // only while fonts.regular is selected. The later runs are built from the same font that is
    // set just before them.
    CtlGlyphRun run = MakeRun(fonts.regular, "Agx");
    g.ShowRunL2R(120, 92, run, 1);
    g.ShowRunR2L(120, 106, run, 1, 40);
    g.SetTextColor(0x0000A0);
    g.ShowRunHCentered(170, 100, run, 0);
    g.ShowRunVCentered(190, 84, run, 0);
    g.SetTextAngle(90);
    g.ShowRunD2U(210, 84, run, 0, 30);
    g.SetTextAngle(270);
    g.ShowRunU2D(222, 84, run, 0);
    // Back to horizontal before the remaining left-to-right runs, which would otherwise inherit
    // the angle of 270.
    g.SetTextAngle(0);
    g.SetTextColor(0);
    g.SetFont(fonts.syntheticBold);
    g.ShowRunL2R(8, 140, MakeRun(fonts.syntheticBold, "Bold"), 0);
    g.SetFont(fonts.syntheticItalic);
    g.ShowRunL2R(60, 140, MakeRun(fonts.syntheticItalic, "Italic"), 0);
    g.state().textWidthRatio = 0.6;
    g.SetFont(fonts.regular);
    g.ShowRunL2R(120, 140, MakeRun(fonts.regular, "Narrow"), 0);
    g.state().textWidthRatio = 1;
    g.FlushSurface();
}

std::vector<uint32_t> ReadPixels(cairo_surface_t* surface, int& width, int& height) {
    // Cairo may hold back pending drawing, so the surface is flushed before its memory is read
    // directly.
    cairo_surface_flush(surface);
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by the stride in bytes, which can be larger than width * 4. Each pixel
        // is read as a native 32-bit word, so the surface must have a 32-bit format such as ARGB32
        // or RGB24.
        const uint32_t* row =
            reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) pixels.push_back(row[x] & 0xFFFFFF);
    }
    return pixels;
}

int CountDifferentPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                         int tolerance, int* largest) {
    // Only the lengths are compared here, and 2 x 3 and 3 x 2 pictures have equal lengths, so
    // callers compare width and height themselves. On this return `largest` is left untouched.
    if (a.size() != b.size()) return -1;
    int count = 0, worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int d = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            int ca = (a[i] >> shift) & 0xFF, cb = (b[i] >> shift) & 0xFF;
            // A pixel counts by its worst channel, not by the sum. For 0x102030 against 0x122038
            // the differences are 2, 0 and 8, so d is 8: counted at tolerance 7, not at 8.
            d = std::max(d, std::abs(ca - cb));
        }
        worst = std::max(worst, d);
        if (d > tolerance) ++count;
    }
    if (largest) *largest = worst;
    return count;
}

ReferenceComparison CompareWithReferencePng(cairo_surface_t* surface,
                                            const std::string& referencePath, int tolerance,
                                            const std::string& actualPath) {
    ReferenceComparison result;
    cairo_surface_flush(surface);
    // The mere presence of the variable triggers the update, even with an empty value. The new
    // file is then read back and compared like any other reference.
    if (std::getenv("VX_UPDATE_REFERENCES") &&
        cairo_surface_write_to_png(surface, referencePath.c_str()) != CAIRO_STATUS_SUCCESS) {
        result.error = "cannot write " + referencePath;
        return result;
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(referencePath.c_str());
    if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS) {
        // Cairo returns an error surface rather than null, so it is released like a normal one.
        // `different` stays at -1 beside the error text.
        cairo_surface_destroy(expected);
        result.error = "cannot read " + referencePath;
        return result;
    }
    int w1, h1, w2, h2;
    const std::vector<uint32_t> want = ReadPixels(expected, w1, h1);
    const std::vector<uint32_t> got = ReadPixels(surface, w2, h2);
    cairo_surface_destroy(expected);
    result.different = (w1 == w2 && h1 == h2)
                           ? CountDifferentPixels(want, got, tolerance, &result.largest)
                           : -1;
    // This also covers -1, so a picture of the wrong size is written out too. Differences within
    // the tolerance leave the count at 0 and write nothing.
    if (result.different != 0 && !actualPath.empty())
        cairo_surface_write_to_png(surface, actualPath.c_str());
    return result;
}

}  // namespace vxtest
