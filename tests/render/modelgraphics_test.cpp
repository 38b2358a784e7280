// The object model's drawing surface on a cairo image: lines, shapes, back rectangles and text
// layouts handed through CvxModelGraphics land on the pixels their 1/256-pixel coordinates name;
// empty rectangles paint nothing and leave the surface usable.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"
#include "engine/model/controls/picture.h"
#include "engine/model/values/values.h"
#include "render/bridge/modelgraphics.h"
#include "render/graphics/boxlayout.h"
#include "render/graphics/cairographics.h"
#include "support/referencepage.h"

using namespace vexil;

namespace modelgraphics_test {

namespace {

// Model units per pixel: 10 * P + P / 2 is 2688, which is 10.5 pixels.
constexpr int32_t P = 256;
constexpr int kWidth = 40, kHeight = 32;
// White reads the same in either byte order, so this constant serves both as a model colour and as
// an expected pixel.
constexpr uint32_t kWhite = 0xFFFFFF;

// A white image surface.
struct Surface {
    // Must stay declared before model: members are constructed in declaration order, and model is
    // built from g.
    CvxCairoImageGraphics g{nullptr, kWidth, kHeight};
    CvxModelGraphics model{g};
    Surface() { g.FillRect(RECT{0, 0, kWidth * P, kHeight * P}, kWhite); }
    // 0x00RRGGBB of one pixel.
    uint32_t At(int x, int y) {
        // Cairo may hold back drawing, so the surface has to be flushed before its pixels are read
        // directly.
        g.FlushSurface();
        int w, h;
        // The call fills in w before the subscript uses it, an order C++17 guarantees. Nothing
        // checks x and y, so callers must stay inside the image.
        return vxtest::ReadPixels(g.surface(), w, h)[y * w + x];
    }
    // Pixels darker than mid grey, as (x, y) pairs.
    std::vector<std::pair<int, int>> Dark() {
        g.FlushSurface();
        int w, h;
        const std::vector<uint32_t> px = vxtest::ReadPixels(g.surface(), w, h);
        std::vector<std::pair<int, int>> out;
        // Only the low byte, blue, is compared with 0x80. That settles it for greys, but pure red
        // would count as dark and pure blue as light, so callers should draw black on white.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((px[y * w + x] & 0xFF) < 0x80) out.emplace_back(x, y);
        return out;
    }
};

// Model colours hold red in the low byte, the reverse of the pixels that At returns: 0x0000FF here
// shows up as 0xFF0000.
CVXPen Pen(double width, uint32_t colour = 0) {
    CVXPen pen;
    pen.Width = width;
    pen.Color = colour;
    return pen;
}

}  // namespace

// Each line runs the full width or height of the surface, so every sampled point along it must
// show the pen's colour.
TEST(ModelGraphics, LinesLandOnThePixelTheirUnitsName) {
    // A 1-pixel pen centred on x.5 pixels covers exactly one pixel column (or row).
    struct Case {
        const char* what;
        void (*draw)(IvxGraphics&);
        bool vertical;
        int at;  // the pixel column or row
    } cases[] = {
        {"DrawVertLine", [](IvxGraphics& m) { m.DrawVertLine(10 * P + P / 2, 0, kHeight * P); },
         true, 10},
        {"DrawHorzLine", [](IvxGraphics& m) { m.DrawHorzLine(7 * P + P / 2, 0, kWidth * P); },
         false, 7},
        {"DrawLine",
         [](IvxGraphics& m) { m.DrawLine(25 * P + P / 2, 0, 25 * P + P / 2, kHeight * P); }, true,
         25},
    };
    for (const Case& c : cases) {
        Surface s;
        const CVXPen red = Pen(1, 0x0000FF);
        s.model.SetPen(red);
        // The surface keeps its own copy: a control's pen is handed over every time.
        ASSERT_NE(s.model.GetPen(), &red);
        EXPECT_EQ(s.model.GetPen()->Color, 0x0000FFu);
        EXPECT_EQ(s.model.GetPen()->Width, 1.0);
        c.draw(s.model);
        for (int i = 0; i < 5; ++i) {
            // Samples positions 3, 7, 11, 15 and 19, which lie inside both the width of 40 and the
            // height of 32.
            const int along = 3 + i * 4;
            auto at = [&](int across) {
                return c.vertical ? s.At(across, along) : s.At(along, across);
            };
            // Exact colours can be expected because a 1-pixel pen centred on 10.5 spans 10.0 to
            // 11.0, leaving no partly covered pixel to be blended into the neighbours.
            EXPECT_EQ(at(c.at), 0xFF0000u) << c.what;
            EXPECT_EQ(at(c.at - 1), kWhite) << c.what;
            EXPECT_EQ(at(c.at + 1), kWhite) << c.what;
        }
    }
}

TEST(ModelGraphics, ShapesFillOnlyWithFillStyleOne) {
    struct Case {
        int shapeType;
        int fillStyle;
        uint32_t centre;  // expected pixel in the middle
        uint32_t corner;  // expected pixel just inside the top-left corner
    } cases[] = {
        {3, 1, 0x00FF00, 0x000000},  // rectangle: black outline, green inside
        {3, 2, kWhite, 0x000000},    // not filled
        {2, 1, 0x00FF00, kWhite},    // ellipse: the corner lies outside it
        {1, 0, kWhite, kWhite},      // circle outline only
    };
    for (const auto& c : cases) {
        Surface s;
        // Pixel-aligned box 4..20 x 4..20 with a 2-pixel pen, so the outline covers whole pixels.
        s.model.DrawShape(c.shapeType, VXRect{4 * P, 4 * P, 20 * P, 20 * P}, Pen(2), 0x00FF00,
                          c.fillStyle, 0, 0);
        // (12, 12) is the middle of the 4..20 box and (4, 4) its first pixel, which a rectangle's
        // outline covers but an ellipse or circle leaves white.
        EXPECT_EQ(s.At(12, 12), c.centre) << c.shapeType << "/" << c.fillStyle;
        EXPECT_EQ(s.At(4, 4), c.corner) << c.shapeType << "/" << c.fillStyle;
        EXPECT_EQ(s.At(30, 12), kWhite) << "nothing outside the box";
        // A cairo context keeps its first error, so one check at the end covers all the drawing
        // before it.
        EXPECT_EQ(cairo_status(s.g.context()), CAIRO_STATUS_SUCCESS);
    }
}

TEST(ModelGraphics, BackRectPaintsExceptWhite) {
    Surface s;
    s.model.FillBackRect(VXRect{2 * P, 3 * P, 6 * P, 8 * P}, 0xFF0000);  // blue
    // The right and bottom edges are exclusive: the box 2..6 by 3..8 paints (5, 7) as its last
    // pixel, while (6, 7) and (5, 8) stay white.
    EXPECT_EQ(s.At(2, 3), 0x0000FFu);
    EXPECT_EQ(s.At(5, 7), 0x0000FFu);
    EXPECT_EQ(s.At(6, 7), kWhite);
    EXPECT_EQ(s.At(5, 8), kWhite);
    // White is not painted over what is there.
    s.model.FillBackRect(VXRect{0, 0, 10 * P, 10 * P}, 0xFFFFFF);
    EXPECT_EQ(s.At(3, 4), 0x0000FFu);
    // One step away from white is painted, so only the exact value is skipped. The low byte FE is
    // red, hence the pixel 0xFEFFFF.
    s.model.FillBackRect(VXRect{0, 0, 10 * P, 10 * P}, 0xFFFFFE);
    EXPECT_EQ(s.At(3, 4), 0xFEFFFFu);
}

TEST(ModelGraphics, EmptyRectanglesPaintNothingAndTheSurfaceStaysUsable) {
    // Right lies left of left, giving a width of -10 pixels; the next two have a width and a
    // height of exactly zero.
    const VXRect inverted{20 * P, 4 * P, 10 * P, 14 * P};
    const VXRect noWidth{12 * P, 4 * P, 12 * P, 14 * P};
    const VXRect noHeight{10 * P, 8 * P, 20 * P, 8 * P};
    struct Case {
        const char* what;
        void (*draw)(IvxGraphics&, const VXRect&);
    } cases[] = {
        {"FillBackRect", [](IvxGraphics& m, const VXRect& r) { m.FillBackRect(r, 0); }},
        {"filled ellipse",
         [](IvxGraphics& m, const VXRect& r) { m.DrawShape(2, r, Pen(0), 0, 1, 0, 0); }},
        {"filled round rectangle",
         [](IvxGraphics& m, const VXRect& r) { m.DrawShape(4, r, Pen(0), 0, 1, 4 * P, 4 * P); }},
        {"system icon",
         [](IvxGraphics& m, const VXRect& r) { m.DrawSystemIcon(-1, 0, 0, r, 0, 1, 0); }},
    };
    for (const auto& c : cases) {
        for (const VXRect& r : {inverted, noWidth, noHeight}) {
            // A fresh surface for each pairing of shape and rectangle, so an error left by one
            // cannot affect the next.
            Surface s;
            c.draw(s.model, r);
            EXPECT_TRUE(s.Dark().empty()) << c.what << " " << r.left << "," << r.right;
            EXPECT_EQ(cairo_status(s.g.context()), CAIRO_STATUS_SUCCESS) << c.what;
            // Once a cairo context is in error, later drawing is silently ignored. A normal fill
            // that shows up proves the empty rectangle left no such state behind.
            s.model.FillBackRect(VXRect{0, 0, 4 * P, 4 * P}, 0x0000FF);
            EXPECT_EQ(s.At(1, 1), 0xFF0000u) << c.what << ": a fill still paints";
        }
    }
}

TEST(ModelGraphics, BarcodesAreDrawnInsideTheirRectangle) {
    Surface s;
    CvxBarcodeBaseImpl settings;
    settings.BarcodeType = vxbtCode128;
    // Without a caption, the dark pixels checked below come from the bars alone.
    settings.CaptionPosition = vxbcpNone;
    const VXRect box{4 * P, 2 * P, 36 * P, 12 * P};
    s.model.DrawBarcode(settings, box, u"12", 65001, 0, kWhite, 0, kWhite);
    const auto dark = s.Dark();
    // Without this, a barcode that drew nothing would pass, as the loop below would have no pixels
    // to check.
    ASSERT_FALSE(dark.empty());
    for (const auto& [x, y] : dark) {
        EXPECT_GE(x, 4);
        EXPECT_LT(x, 36);
        EXPECT_GE(y, 2);
        EXPECT_LT(y, 12);
    }
}

TEST(ModelGraphics, TextLayoutsDrawInsideTheirRectangle) {
    vxtest::EnsureDrawingEnvironment();
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 9;
    marvane::CmvFont* font = marvane::GetDefaultFontCache()->GetFont(data);
    ASSERT_NE(font, nullptr);
    CVXTextFormat format;
    format.SetWordWrap(true);
    const std::u16string text = u"H\nH";
    auto layout = CreateTextLayout(text.data(), static_cast<int>(text.size()), &format, font);
    const VXRect box{20 * P, 0, 34 * P, kHeight * P};
    // Truncating and adding one gives a whole-pixel band no shorter than the line: a height of
    // 10.4 becomes 11.
    const int lineHeight = static_cast<int>(font->GetLineHeight()) + 1;
    ASSERT_LE(2 * lineHeight, kHeight) << "two lines must fit the box";

    struct Case {
        const char* what;
        // In this table a count of 0 selects DrawTextLayout for the whole layout; other counts go
        // to DrawTextLayoutLines, where -1 must draw nothing.
        int32_t first, count;
        bool upper, lower;  // ink expected in the first and second line's band
    } cases[] = {
        {"whole layout", 0, 0, true, true},
        {"second line alone, at the top", 1, 1, true, false},
        {"both lines", 0, 2, true, true},
        {"no lines", 0, -1, false, false},
    };
    for (const Case& c : cases) {
        Surface s;
        // The font is set again for each case because every case starts with a new surface and so
        // a new state.
        s.g.state().font = font;
        if (c.count == 0)
            s.model.DrawTextLayout(*layout, box);
        else
            s.model.DrawTextLayoutLines(*layout, box, c.first, c.count);
        EXPECT_EQ(cairo_status(s.g.context()), CAIRO_STATUS_SUCCESS) << c.what;
        bool upper = false, lower = false;
        for (auto [x, y] : s.Dark()) {
            EXPECT_GE(x, 20) << c.what << ": ink left of the box";
            EXPECT_LT(x, 34) << c.what << ": ink right of the box";
            (y < lineHeight ? upper : lower) = true;
        }
        EXPECT_EQ(upper, c.upper) << c.what;
        EXPECT_EQ(lower, c.lower) << c.what;
    }
}

}  // namespace modelgraphics_test
