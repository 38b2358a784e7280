// Recorded pages played onto cairo image surfaces: a reviewed reference page, an inserted
// clipped sub-page at its offset, and turned playback inside its rectangle.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <string>

#include "core/fonts.h"
#include "engine/model/controls/picture.h"
#include "engine/pages/metaplayer.h"
#include "pages/pagestest.h"
#include "render/graphics/cairographics.h"
#include "support/referencepage.h"

using namespace vexil;
using namespace pagestest;

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 160;

// Reads one pixel straight from the surface's memory, so drawing is flushed first. Rows are stride
// bytes apart, which may exceed width * 4. The mask drops the top byte, leaving only colour to
// compare. Recorded colours have red in the low byte, the reverse of this result: a fill of
// 0x0080FF is read back as 0xFF8000.
uint32_t PixelAt(CvxCairoGraphics& g, int x, int y) {
    g.FlushSurface();
    cairo_surface_t* s = g.surface();
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    uint32_t v;
    std::memcpy(&v, data + y * stride + x * 4, 4);
    return v & 0xFFFFFF;  // 0x00RRGGBB
}

// Writes the difference of two images (white where equal, the difference darkened elsewhere).
void WriteDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int w, int h,
                     const std::string& path) {
    // RGB24 still takes 4 bytes a pixel with the top byte unused, so the loop may leave that byte
    // 0.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Both vectors are indexed row by row without padding and must hold at least w * h
            // entries.
            const uint32_t p = a[static_cast<size_t>(y * w + x)];
            const uint32_t q = b[static_cast<size_t>(y * w + x)];
            uint32_t out = 0;
            // Each 8-bit channel is handled alone: 0xFF against 0xF0 differs by 15 and gives 240,
            // while equal channels give 255.
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                       static_cast<int>((q >> shift) & 0xFF));
                out |= static_cast<uint32_t>(255 - d) << shift;
            }
            std::memcpy(data + y * stride + x * 4, &out, 4);
        }
    // cairo has to be told that the pixels were changed behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

}  // namespace

TEST(PagePlaybackImage, ReferencePage) {
    vxtest::EnsureDrawingEnvironment();
    InitMetafilePlayback();
    marvane::CmvFont* sans = TestFont(u"DejaVu Sans", 12);
    marvane::CmvFont* serif = TestFont(u"Liberation Serif", 14, true);
    ASSERT_NE(sans, nullptr);
    ASSERT_NE(serif, nullptr);

    // The sub-page: a fill clipped to its top-left 30 pixels, and a word.
    Recording sub;
    sub.recorder.PushClipRect(RECT{0, 0, 30 * P, 30 * P});
    sub.recorder.FillRect(RECT{0, 0, 60 * P, 60 * P}, 0x0080FF);
    // Popped before the word is recorded, so that only the fill is cut.
    sub.recorder.PopClipRect();
    sub.recorder.state().font = sans;
    sub.recorder.state().textColor = 0x800000;
    sub.recorder.DrawTextAt(u"sub", 3, 2 * P, 32 * P);
    MetafilePage& subPage = sub.End();

    // This recording is given the address of sub's metafile and later inserts subPage, so sub is
    // declared first and outlives it.
    Recording rec(false, &sub.metafile);
    CvxMetaCanvasGraphics& g = rec.recorder;
    g.state().pen = Pen(2, 0xFF0000, 0);
    g.DrawLine(10 * P, 10 * P, 230 * P, 10 * P);
    g.state().pen = Pen(1, 0x000000, 1);
    g.DrawLine(10 * P, 150 * P, 230 * P, 20 * P);
    g.AddInnerVertLine(120 * P, 0, 160 * P, Pen(1, 0x808080, 0));
    // The fill reaches from 10 to 80 pixels but only 20 to 60 may show. The clip has to be popped
    // before the texts, which start at x 70 and would otherwise fall outside it.
    g.PushClipRect(RECT{20 * P, 20 * P, 60 * P, 60 * P});
    g.FillRect(RECT{10 * P, 10 * P, 80 * P, 80 * P}, 0x00C000);
    g.PopClipRect();
    g.state().font = sans;
    g.state().textColor = 0x0000FF;
    g.DrawTextAt(u"Vexil", 5, 70 * P, 25 * P);
    g.state().font = serif;
    g.state().textColor = 0x000000;
    g.DrawTextInRect(u"Pages", 5, RECT{70 * P, 50 * P, 200 * P, 80 * P}, 0x22);
    CvxPicture picture;
    const std::vector<uint8_t> png = SolidPng(4, 4, 0xFF00FF);
    picture.ConstructFromBytes(png.data(), static_cast<int32_t>(png.size()));
    g.DrawPicture(&picture, 1, 2, RECT{20 * P, 90 * P, 60 * P, 130 * P}, 0xFFFFFF, 0, 0, 0);
    g.InsertRecordedPage(subPage, 150 * P, 90 * P);
    MetafilePage& page = rec.End();

    CvxCairoImageGraphics out(nullptr, kWidth, kHeight);
    page.Play(out);
    out.FlushSurface();
    // cairo's drawing calls return no errors; the context keeps the first failure, so one check
    // after playback covers the whole page.
    ASSERT_EQ(cairo_status(out.context()), CAIRO_STATUS_SUCCESS);

    const std::string reference = std::string(VX_FIXTURES_DIR) + "/pages/reference_page.png";
    // Setting the variable to anything, even 0 or an empty value, overwrites the reference with
    // the current drawing. The comparison below then reads back the image just written.
    if (std::getenv("VX_UPDATE_REFERENCES")) {
        ASSERT_EQ(cairo_surface_write_to_png(out.surface(), reference.c_str()),
                  CAIRO_STATUS_SUCCESS);
    }
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    // For a missing or unreadable file cairo returns a surface in an error state, not null, so the
    // status is what tells.
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << reference;
    int w1, h1, w2, h2;
    const std::vector<uint32_t> want = vxtest::ReadPixels(expected, w1, h1);
    const std::vector<uint32_t> got = vxtest::ReadPixels(out.surface(), w2, h2);
    // The pixels are already held in want, so the surface can go before the comparison.
    cairo_surface_destroy(expected);
    int largest = 0;
    const int different = vxtest::CountDifferentPixels(want, got, 24, &largest);
    EXPECT_EQ(different, 0) << "largest channel difference " << largest;
    if (different != 0) {
        const std::string actual = std::string(VX_BUILD_DIR) + "/pages_reference_actual.png";
        const std::string diff = std::string(VX_BUILD_DIR) + "/pages_reference_difference.png";
        cairo_surface_write_to_png(out.surface(), actual.c_str());
        // A negative count also fails the test but writes no difference image, since
        // WriteDifference indexes both vectors by the size of got.
        if (different > 0) WriteDifference(want, got, w2, h2, diff);
        ADD_FAILURE() << "the page drawn now: " << actual << ", the difference: " << diff;
    }
    // The inserted sub-page lies at its offset, clip and drawing together.
    EXPECT_EQ(PixelAt(out, 160, 100), 0xFF8000u);
    // Less the offset of 150, 90 this is 35, 35 in the sub-page: inside its 60 pixel fill but
    // outside its 30 pixel clip.
    EXPECT_EQ(PixelAt(out, 185, 125), 0xFFFFFFu);
}

TEST(PagePlaybackImage, InsertedPageClipsAtItsOffset) {
    vxtest::EnsureDrawingEnvironment();
    InitMetafilePlayback();
    Recording sub;
    sub.recorder.PushClipRect(RECT{0, 0, 20 * P, 20 * P});
    sub.recorder.FillRect(RECT{0, 0, 40 * P, 40 * P}, 0x0000FF);
    sub.recorder.PopClipRect();
    MetafilePage& subPage = sub.End();
    Recording rec(false, &sub.metafile);
    rec.recorder.InsertRecordedPage(subPage, 30 * P, 30 * P);
    MetafilePage& page = rec.End();
    CvxCairoImageGraphics out(nullptr, 100, 100);
    page.Play(out);
    // Drawn and clipped at 30..50: a clip moved twice would leave 30..60 white and paint 60..70.
    EXPECT_EQ(PixelAt(out, 35, 35), 0xFF0000u);
    EXPECT_EQ(PixelAt(out, 45, 45), 0xFF0000u);
    // 55 is 25 in the sub-page, past the clip at 20 but still within the fill of 40, so only the
    // clip keeps it white.
    EXPECT_EQ(PixelAt(out, 55, 55), 0xFFFFFFu);
    EXPECT_EQ(PixelAt(out, 65, 65), 0xFFFFFFu);
}

TEST(PagePlaybackImage, TurnedPagesFillTheirRectangle) {
    vxtest::EnsureDrawingEnvironment();
    InitMetafilePlayback();
    // A page 200 x 100 pixels with a red mark in its top-left corner.
    Recording rec;
    // PlayInRect scales by the paper size and refuses a page without one, so it is set before
    // playback. Here 200 x 100 goes into 100 x 50, or 50 x 100 when turned sideways, so the 20
    // pixel mark shrinks to 10 and is probed near its middle, 5 pixels from the edges.
    rec.metafile.PageInfoAt(0).paperWidth = 200 * P;
    rec.metafile.PageInfoAt(0).paperHeight = 100 * P;
    rec.recorder.FillRect(RECT{0, 0, 20 * P, 20 * P}, 0x0000FF);
    MetafilePage& page = rec.End();
    const struct {
        int rotation;
        RECT r;          // the rectangle it is played into
        int markX, markY;  // where the mark lands
    } cases[] = {
        {0, RECT{0, 0, 100 * P, 50 * P}, 5, 5},
        {1, RECT{0, 0, 50 * P, 100 * P}, 5, 95},  // counter-clockwise: top left to bottom left
        {2, RECT{0, 0, 100 * P, 50 * P}, 95, 45},
        {3, RECT{0, 0, 50 * P, 100 * P}, 45, 5},
    };
    for (const auto& c : cases) {
        // A new image for each case keeps the mark of an earlier rotation from being found.
        CvxCairoImageGraphics out(nullptr, 100, 100);
        page.PlayInRect(out, c.r, nullptr, c.rotation);
        EXPECT_EQ(PixelAt(out, c.markX, c.markY), 0xFF0000u) << c.rotation;
        // The opposite corner of the rectangle is white.
        const int w = c.r.right / P, h = c.r.bottom / P;
        // For rotation 1 the rectangle is 50 x 100 and the mark is at 5, 95, so this probes 44, 4.
        EXPECT_EQ(PixelAt(out, w - 1 - c.markX, h - 1 - c.markY), 0xFFFFFFu)
            << c.rotation;
    }
}

TEST(PagePlaybackImage, WildArcSweepsDrawOneTurn) {
    vxtest::EnsureDrawingEnvironment();
    InitMetafilePlayback();
    // Arcs whose angles lie 1e12 degrees apart (cairo alone would trace 65536 turns).
    Recording rec;
    rec.recorder.state().pen = Pen(2, 0x0000FF, 0);
    // Centre 20, 20 and radius 10 put the circle's right edge at x 30, where it is probed below.
    rec.recorder.Arc(20 * P, 20 * P, 10 * P, 0, 1e12, false);
    rec.recorder.StrokePath();
    // The angles are swapped here, so a huge sweep is tried in the falling direction too. The box
    // is centred on x 70 with its top at y 10.
    rec.recorder.EllipseArc(RECT{50 * P, 10 * P, 90 * P, 30 * P}, 1e12, 0, false);
    rec.recorder.StrokePath();
    MetafilePage& page = rec.End();
    CvxCairoImageGraphics out(nullptr, 100, 40);
    page.Play(out);
    // Red must be full, while green and blue may reach 0x3F, which leaves room for smoothed edges.
    auto red = [&](int x, int y) {
        const uint32_t v = PixelAt(out, x, y);
        return (v >> 16) == 0xFF && (v & 0xFF) < 0x40 && ((v >> 8) & 0xFF) < 0x40;
    };
    EXPECT_TRUE(red(30, 20));                    // the circle's right
    // White here shows that the arc was stroked as an outline and not filled.
    EXPECT_EQ(PixelAt(out, 20, 20), 0xFFFFFFu);  // its centre
    EXPECT_TRUE(red(70, 10));                    // the ellipse's top
}
