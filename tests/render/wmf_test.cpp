// Windows metafiles: sizes from both header forms (placeable sizes against Pillow's reading),
// each record kind played onto a recording surface, pixels on cairo images with the rotate
// modes, and broken files that must neither crash nor hang.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/fonts.h"
#include "engine/model/controls/picture.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/image.h"
#include "render/graphics/wmf.h"
#include "support/barcode_png.h"
#include "support/imagejudge.h"
#include "support/recordinggraphics.h"
#include "support/referencepage.h"
#include "support/wmfwriter.h"

using namespace vexil;
using vxtest::WmfWriter;

namespace {

// Installs the decoder before each load, so a test needs no setup of its own. The outcome of the
// load is not checked here: broken bytes still give back a picture, and the caller asks
// IsValidImage.
std::unique_ptr<CvxPicture> Picture(const std::vector<uint8_t>& bytes) {
    InstallPictureDecoder();
    auto p = std::make_unique<CvxPicture>();
    p->LoadFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
    return p;
}

// Plays the metafile into r on a recording surface; the log lines.
std::vector<std::string> Played(const std::vector<uint8_t>& bytes, const RECT& r, int rotate = 0) {
    vxtest::EnsureDrawingEnvironment();
    auto picture = Picture(bytes);
    vxtest::RecordingGraphics g;
    // The cast gives null when the picture holds no metafile, and the log then stays empty.
    if (auto* wmf = dynamic_cast<CvxWmfImage*>(picture->GetImage())) wmf->Play(g, r, rotate);
    return g.log;
}

// Compares whole lines at any position, so "Stroke w=1 c=0 s=0" is not satisfied by a StrokeFill
// line, and the order of the lines is not checked.
bool Has(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// A 100 x 50 unit picture (placeable, 100 units an inch: 96 x 48 pixels).
WmfWriter Frame() {
    WmfWriter w;
    w.SetWindowOrg(0, 0).SetWindowExt(100, 50);
    return w;
}

// Records the size of each picture it is asked to draw.
struct PictureSizes : vxtest::RecordingGraphics {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    // The picture passed in is the one made for the bitmap record, so its size tells how many
    // pixels were made for it, while r tells where they go. The size is noted before the base
    // class logs the call.
    void DrawImage(CvxPicture& picture, const RECT& r, int t, int rotate) override {
        sizes.emplace_back(picture.GetWidth(), picture.GetHeight());
        vxtest::RecordingGraphics::DrawImage(picture, r, t, rotate);
    }
};

// The subscript uses w, which ReadPixels fills in; C++17 evaluates the call before the index, so w
// is already set. The whole surface is read for each call, and x and y must lie inside it.
uint32_t Pixel(cairo_surface_t* s, int x, int y) {
    int w = 0, h = 0;
    return vxtest::ReadPixels(s, w, h)[static_cast<size_t>(y * w + x)];
}

}  // namespace

TEST(Wmf, SizesOfBothHeaderForms) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int width, height;  // 0: undecodable
    };
    // A placeable size is the box divided by the units per inch, times 96: the offset box is (900
    // + 300) / 600 = 2 inches wide, 192 pixels, and (1500 - 600) / 600 = 1.5 inches high, 144
    // pixels. A plain header has no box, so the window extent is used in the units of the map
    // mode: 2540 hundredths of a millimetre and 1440 twips are both one inch, 96 pixels.
    const Case cases[] = {
        {"placeable: bounding box / units per inch x 96",
         Frame().Rectangle(0, 0, 10, 10).Finish(true, 0, 0, 1440, 720, 1440), 96, 48},
        {"placeable with an offset box", WmfWriter().Finish(true, -300, 600, 900, 1500, 600), 192,
         144},
        {"plain, text map mode: the window extent in pixels",
         WmfWriter().SetWindowOrg(10, 10).SetWindowExt(200, 100).Finish(false), 200, 100},
        {"plain, 0.01 mm map mode",
         WmfWriter().SetMapMode(3).SetWindowExt(2540, 1270).Finish(false), 96, 48},
        {"plain, twips", WmfWriter().SetMapMode(6).SetWindowExt(1440, 2880).Finish(false), 96, 192},
        {"plain without a window extent", WmfWriter().Rectangle(0, 0, 9, 9).Finish(false), 0, 0},
        {"placeable with 0 units per inch", WmfWriter().Finish(true, 0, 0, 100, 100, 0), 0, 0},
        {"placeable with an empty box", WmfWriter().Finish(true, 0, 0, 0, 100, 1440), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = Picture(c.bytes);
        // A width of 0 in the table marks a picture that must not decode; its type is then 0
        // instead of 10.
        EXPECT_EQ(p->IsValidImage(), c.width > 0);
        EXPECT_EQ(p->GetWidth(), c.width);
        EXPECT_EQ(p->GetHeight(), c.height);
        EXPECT_EQ(p->GetImageType(), c.width > 0 ? 10 : 0);
    }
    // A broken metafile header: nothing decodes.
    std::vector<uint8_t> bad = Frame().Finish(true, 0, 0, 100, 50, 100);
    // The placeable header takes 22 bytes and the type word two more, so byte 24 is the low byte
    // of the header size, which is 9 words in a sound file.
    bad[24] = 7;  // header size
    EXPECT_FALSE(Picture(bad)->IsValidImage());
}

// Writes each metafile to disk so that Pillow reads the same bytes the decoder gets from memory.
TEST(Wmf, PlaceableSizesMatchPillow) {
    // Pillow reads the placeable header at 72 pixels an inch; the picture counts 96.
    vxtest::TempDir dir;
    // The boxes are chosen to divide evenly at both resolutions, so no rounding blurs the
    // comparison: the second is 1200 / 300 = 4 inches wide, 384 pixels here and 288 in Pillow, and
    // 900 / 300 = 3 inches high, 288 against 216.
    const struct {
        int left, top, right, bottom, inch;
    } boxes[] = {{0, 0, 1440, 720, 1440}, {100, 200, 1300, 1100, 300}, {0, 0, 2540, 1905, 2540}};
    int n = 0;
    for (const auto& b : boxes) {
        const std::vector<uint8_t> bytes =
            Frame().Rectangle(0, 0, 10, 10).Finish(true, b.left, b.top, b.right, b.bottom, b.inch);
        const std::string path = dir.File("p" + std::to_string(n++) + ".wmf");
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the file is read back.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const vxtest::ImageFacts facts = vxtest::ReadImageFacts(path);
        ASSERT_EQ(facts.format, "WMF") << path;
        // Asserted rather than expected, because frames[0] is indexed below.
        ASSERT_EQ(facts.frames.size(), 1u);
        auto p = Picture(bytes);
        // 96 / 72 is 4 / 3, so the sizes are compared crosswise in whole numbers: 96 x 3 = 72 x 4.
        EXPECT_EQ(p->GetWidth() * 3, facts.frames[0].width * 4) << path;
        EXPECT_EQ(p->GetHeight() * 3, facts.frames[0].height * 4) << path;
    }
}

TEST(Wmf, RecordsPlayedOntoARecordingSurface) {
    // The frame maps 100 x 50 units onto 0..25600 x 0..12800 (256 output units a unit).
    const RECT r{0, 0, 25600, 12800};
    // The expected lines must each occur somewhere in the log; other lines may stand between them.
    struct Case {
        const char* what;
        std::function<void(WmfWriter&)> records;
        std::vector<std::string> expected;  // lines the log holds
    };
    // Logged coordinates are units times 256 as long as the window is the frame's. The round
    // rectangle's corner ellipse of 10 x 6 halves to 5 x 3 units, logged as 1280 768. A window of
    // 50 x 25 at (50, 0) doubles the scale to 512, so x = 60 lands at (60 - 50) x 512 = 5120 and y
    // = 5 at 2560. A viewport origin of 10 shifts x by 2560.
    const std::vector<Case> cases = {
        {"lines in the selected pen (width scaled)",
         [](WmfWriter& w) {
             // Objects take the lowest free slot, so the first one created is number 0. One unit
             // is 256 output units, which is one pixel, so the pen of 2 units strokes with w=2.
             w.CreatePen(0, 2, 0x0000FF)
                 .SelectObject(0)
                 .MoveTo(10, 10)
                 .LineTo(20, 10)
                 .LineTo(20, 20);
         },
         {"MoveTo 2560 2560", "LineTo 5120 2560", "LineTo 5120 5120", "Stroke w=2 c=FF s=0"}},
        {"a rectangle in the default pen and brush",
         [](WmfWriter& w) { w.Rectangle(10, 10, 30, 20); },
         {"Rectangle 2560 2560 7680 5120", "StrokeFill FFFFFF w=1 c=0 s=0"}},
        {"a hollow brush only strokes, a null pen only fills",
         [](WmfWriter& w) {
             // Brush style 1 is hollow, which leaves the default black pen to stroke alone.
             w.CreateBrush(1, 0).SelectObject(0).Ellipse(0, 0, 10, 10);
             // Pen style 5 draws nothing. The hollow brush still holds slot 0, so this pen is
             // object 1 and the green brush object 2; the second ellipse is then filled without a
             // stroke.
             w.CreatePen(5, 0, 0).CreateBrush(0, 0x00FF00).SelectObject(1).SelectObject(2);
             w.Ellipse(0, 0, 10, 10);
         },
         {"Ellipse 0 0 2560 2560", "Stroke w=1 c=0 s=0", "Fill FF00"}},
        {"a round rectangle with its corner ellipse halved",
         [](WmfWriter& w) { w.RoundRect(0, 0, 40, 20, 10, 6); },
         {"RoundRect 0 0 10240 5120 1280 768"}},
        {"polygons and polylines",
         [](WmfWriter& w) {
             // The polygon's last point (10, 10) is logged as 2560 2560 and is followed by the
             // closing line; the polyline ends at (5, 5), logged as 1280 1280.
             w.Polygon({{0, 0}, {10, 0}, {10, 10}}).Polyline({{0, 0}, {5, 5}});
         },
         {"LineTo 2560 2560", "ClosePath", "LineTo 1280 1280"}},
        {"a pie: from the centre along the arc, closed; counter-clockwise from 0 to 90 degrees",
         [](WmfWriter& w) { w.ArcLike(0x081A, 0, 0, 20, 20, 20, 10, 10, 0); },
         {"MoveTo 2560 2560", "EllipseArc 0 0 5120 5120 0 90 connect", "ClosePath"}},
        {"a chord and an arc",
         [](WmfWriter& w) {
             // The last four numbers are the start and end points, turned into angles around the
             // centre (10, 10). The chord starts at the top, 90 degrees, and ends at the right, 0
             // degrees, which is given as 360 so that the end stays above the start. The arc runs
             // from the left, 180, to the bottom, 270.
             w.ArcLike(0x0830, 0, 0, 20, 20, 10, 0, 20, 10)
                 .ArcLike(0x0817, 0, 0, 20, 20, 0, 10, 10, 20);
         },
         {"EllipseArc 0 0 5120 5120 90 360", "EllipseArc 0 0 5120 5120 180 270"}},
        {"the window moves and scales the drawing",
         [](WmfWriter& w) { w.SetWindowOrg(50, 0).SetWindowExt(50, 25).Rectangle(50, 0, 60, 5); },
         {"Rectangle 0 0 5120 2560"}},
        {"the viewport moves the drawing inside the frame",
         [](WmfWriter& w) { w.SetViewportOrg(10, 0).Rectangle(0, 0, 10, 10); },
         {"Rectangle 2560 0 5120 2560"}},
        {"SaveDC and RestoreDC bring the pen back",
         [](WmfWriter& w) {
             // The red pen is selected after the save, so restoring the latest saved state brings
             // back the default black pen, and the line is logged with c=0 instead of c=FF.
             w.CreatePen(0, 0, 0x0000FF)
                 .SaveDC()
                 .SelectObject(0)
                 .RestoreDC(-1)
                 .MoveTo(0, 0)
                 .LineTo(1, 0);
         },
         {"Stroke w=1 c=0 s=0"}},
        {"IntersectClipRect clips until RestoreDC",
         [](WmfWriter& w) {
             w.SaveDC().IntersectClipRect(10, 10, 20, 20).Rectangle(0, 0, 5, 5).RestoreDC(-1);
         },
         {"SetClip 2560 2560 5120 5120", "ResetClip"}},
        {"a deleted object's slot is taken by the next one",
         [](WmfWriter& w) {
             // Deleting object 0 leaves the second pen in slot 1; the third pen goes into the
             // freed slot 0 and not into a new slot 2.
             w.CreatePen(0, 0, 0xFF)
                 .CreatePen(0, 0, 0xFF00)
                 .DeleteObject(0)
                 .CreatePen(0, 0, 0xFF0000);
             // Selecting object 0 must therefore give the colour FF0000 of the third pen, not the
             // FF of the deleted one.
             w.SelectObject(0).MoveTo(0, 0).LineTo(1, 1);
         },
         {"Stroke w=1 c=FF0000 s=0"}},
        {"text at its reference point with the font's colour",
         [](WmfWriter& w) {
             // A negative height asks for the character height rather than the cell height. The
             // second number is the escapement, 0 for level text.
             w.CreateFont(-10, 0, 400, 0, "DejaVu Sans").SelectObject(0).SetTextColor(0xFF);
             // Background mode 1 is transparent, so nothing is filled behind the text. The five
             // letters are logged as units=5.
             w.SetBkMode(1).SetTextAlign(0).TextOut(10, 10, "Hello");
         },
         {"RotateText 2560 2560 0 units=5"}},
        {"escapement turns the text; an opaque background is filled behind it",
         [](WmfWriter& w) {
             // Escapement counts tenths of a degree: 900 is logged as 90. The background mode is
             // left alone, and its default is opaque, hence the white fill.
             w.CreateFont(-10, 900, 400, 0, "DejaVu Sans").SelectObject(0);
             w.TextOut(10, 40, "Up");
         },
         {"RotateText 2560 10240 90 units=2", "Fill FFFFFF"}},
        {"GB2312 text through code page 936",
         [](WmfWriter& w) {
             // Character set 134 is GB2312; it selects the code page by which the bytes of the
             // text are read.
             w.CreateFont(-10, 0, 400, 134, "\xCB\xCE\xCC\xE5").SelectObject(0).SetBkMode(1);
             // Four bytes become two UTF-16 units, so units=2 shows that the bytes were taken in
             // pairs. With options 0 the rectangle of zeros plays no part.
             w.ExtTextOut(0, 0, 0, 0, 0, 0, 0, "\xD6\xD0\xCE\xC4");  // two characters
         },
         {"RotateText 0 0 0 units=2"}},
        {"an opaque, clipped ExtTextOut fills and clips its rectangle",
         [](WmfWriter& w) {
             // Options 6 is opaque (2) plus clipped (4). The background mode is transparent, so
             // the fill in the background colour can come only from the opaque option.
             w.SetBkColor(0x00FFFF).SetBkMode(1).ExtTextOut(0, 0, 6, 0, 0, 20, 10, "Hi");
         },
         {"Rectangle 0 0 5120 2560", "Fill FFFF", "SetClip 0 0 5120 2560", "ResetClip"}},
        {"a bitmap stretched into its rectangle",
         [](WmfWriter& w) {
             // The third and fourth numbers are a width and a height, not a corner: 10 + 40 = 50
             // units gives 12800 and 10 + 20 = 30 gives 7680.
             w.StretchDib(10, 10, 40, 20,
                          vxtest::MakeDib24(4, 2, [](int x, int) { return x ? 0xFFu : 0u; }));
         },
         {"Image 2560 2560 12800 7680 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new writer for each case, so object numbers start again at 0 and no window or pen
        // carries over.
        WmfWriter w = Frame();
        c.records(w);
        const std::vector<std::string> log = Played(w.Finish(true, 0, 0, 100, 50, 100), r);
        for (const std::string& line : c.expected)
            EXPECT_TRUE(Has(log, line)) << line << "\n" << testing::PrintToString(log);
        // The picture is clipped to its rectangle, and the clip is taken back.
        EXPECT_EQ(log.front(), "SetClip 0 0 25600 12800");
        EXPECT_EQ(log.back(), "ResetClip");
    }
}

TEST(Wmf, PixelsOnACairoImageInEveryRotateMode) {
    vxtest::EnsureDrawingEnvironment();
    // Red left half, blue right half with a green square in its top corner.
    WmfWriter w = Frame();
    // The null pen keeps outlines out of the picture, so the pixels checked come from the brushes
    // alone.
    w.CreatePen(5, 0, 0).SelectObject(0);
    // Metafile colours hold red in the low byte, so the brush 0x0000FF reads back as the pixel
    // value 0xFF0000.
    w.CreateBrush(0, 0x0000FF).SelectObject(1).Rectangle(0, 0, 50, 50);
    w.CreateBrush(0, 0xFF0000).SelectObject(2).Rectangle(50, 0, 100, 50);
    // Drawn last, over the blue half, so that one corner differs from the others and turns can be
    // told from mirrorings.
    w.CreateBrush(0, 0x00FF00).SelectObject(3).Rectangle(90, 0, 100, 10);
    auto picture = Picture(w.Finish(true, 0, 0, 100, 50, 100));
    const uint32_t red = 0xFF0000, blue = 0x0000FF, green = 0x00FF00;
    // The green square tells the modes apart. The point (96, 3) of the upright picture lands near
    // (3, 3) when turned left and near (46, 96) when turned right. Mode 3 flips top and bottom:
    // red stays left and green goes to the lower right. Mode 4 flips left and right. Modes 1 and 2
    // swap width and height.
    struct Case {
        int rotate, width, height;
        std::vector<std::pair<std::pair<int, int>, uint32_t>> points;  // output pixels
    } cases[] = {
        {0, 100, 50, {{{10, 25}, red}, {{70, 25}, blue}, {{96, 3}, green}}},
        // Turned left: the top edge is now the left edge, the right half the top.
        {1, 50, 100, {{{25, 90}, red}, {{25, 30}, blue}, {{3, 3}, green}}},
        {2, 50, 100, {{{25, 10}, red}, {{25, 70}, blue}, {{46, 96}, green}}},
        {3, 100, 50, {{{10, 25}, red}, {{96, 46}, green}}},
        {4, 100, 50, {{{90, 25}, red}, {{3, 3}, green}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotate);
        // Leaves a margin of 10 pixels on each side of the picture, in which drawing outside the
        // rectangle would show; the points below are shifted by the same 10.
        CvxCairoImageGraphics g(nullptr, c.width + 20, c.height + 20);
        g.FillRect(RECT{0, 0, (c.width + 20) * 256, (c.height + 20) * 256}, 0xFFFFFF);
        g.DrawImage(*picture, RECT{10 * 256, 10 * 256, (10 + c.width) * 256, (10 + c.height) * 256},
                    0, c.rotate);
        // Cairo may hold back drawing, so the surface is flushed before its memory is read.
        g.FlushSurface();
        for (const auto& [point, colour] : c.points)
            EXPECT_EQ(Pixel(g.surface(), point.first + 10, point.second + 10), colour)
                << point.first << "," << point.second;
        // Nothing outside the rectangle.
        EXPECT_EQ(Pixel(g.surface(), 5, 5), 0xFFFFFFu);
        EXPECT_EQ(Pixel(g.surface(), c.width + 14, c.height + 14), 0xFFFFFFu);
    }
    // Writers that need pixels get the picture drawn at its size.
    CvxImage* raster = GetPictureImage(*picture);
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->GetWidth(), 96);
    EXPECT_EQ(raster->GetHeight(), 48);
    // Column 10 of 96 lies well inside the red left half.
    const VXRgbQuad c = raster->GetPixelColor(10, 24);
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(c.blue, 0);
}

TEST(Wmf, TextFarLargerThanThePictureIsDrawnAtTwiceItsSize) {
    vxtest::EnsureDrawingEnvironment();
    // The font sizes the texts are drawn with, in points.
    class FontSizes : public vxtest::RecordingGraphics {
    public:
        // Takes the place of the base method without calling it, so the texts leave sizes and no
        // log lines. A text drawn with no font set counts as 0.
        void DrawRotateText(const char16_t*, int, int32_t, int32_t, double) override {
            sizes.push_back(state().font ? state().font->size : 0);
        }
        std::vector<double> sizes;
    };
    WmfWriter w = Frame();
    w.CreateFont(-20, 0, 400, 0, "DejaVu Sans").SelectObject(0).TextOut(0, 0, "a");
    // At 0.4 pixels a unit this font would be 12000 pixels high in a picture 40 pixels wide.
    w.CreateFont(-30000, 0, 400, 0, "DejaVu Sans").SelectObject(1).TextOut(0, 0, "b");
    auto picture = Picture(w.Finish(true, 0, 0, 100, 50, 100));
    auto* wmf = dynamic_cast<CvxWmfImage*>(picture->GetImage());
    ASSERT_NE(wmf, nullptr);
    FontSizes g;
    // 100 x 50 units into 40 x 20 pixels: 0.4 pixels a unit.
    wmf->Play(g, RECT{0, 0, 40 * 256, 20 * 256}, 0);
    // Both texts must arrive: the oversized one is drawn smaller, not dropped.
    ASSERT_EQ(g.sizes.size(), 2u);
    // 0.75 turns pixels at 96 an inch into points at 72: 20 units are 8 pixels, which is 6 points.
    // The second font is held at twice 40 pixels, so 80 pixels or 60 points.
    EXPECT_DOUBLE_EQ(g.sizes[0], 20 * 0.4 * 0.75);
    EXPECT_DOUBLE_EQ(g.sizes[1], 2 * 40 * 0.75);  // not 30000 x 0.4 pixels
}

TEST(Wmf, AlternateFillLeavesHolesInPolyPolygons) {
    vxtest::EnsureDrawingEnvironment();
    // Two rings drawn the same way round: the alternate rule leaves the inner one empty, the
    // winding rule fills it.
    const std::vector<std::vector<std::pair<int, int>>> rings = {
        {{0, 0}, {50, 0}, {50, 50}, {0, 50}}, {{10, 10}, {40, 10}, {40, 40}, {10, 40}}};
    // Mode 1 is alternate and mode 2 is winding.
    for (int mode : {1, 2}) {
        WmfWriter w;
        w.SetWindowExt(50, 50).CreatePen(5, 0, 0).SelectObject(0).CreateBrush(0, 0);
        w.SelectObject(1).SetPolyFillMode(mode).PolyPolygon(rings);
        // With the plain header the picture takes its size from the window extent, so one unit is
        // one pixel on the 50 x 50 surface.
        auto picture = Picture(w.Finish(false));
        CvxCairoImageGraphics g(nullptr, 50, 50);
        g.FillRect(RECT{0, 0, 50 * 256, 50 * 256}, 0xFFFFFF);
        g.DrawImage(*picture, RECT{0, 0, 50 * 256, 50 * 256}, 0, 0);
        g.FlushSurface();
        // The point (5, 5) lies between the rings and is filled under both rules. The centre is
        // enclosed twice in the same direction: two crossings are even, so alternate leaves it
        // white, while a winding number of 2 is not zero, so winding paints it black.
        EXPECT_EQ(Pixel(g.surface(), 5, 5), 0u) << mode;
        EXPECT_EQ(Pixel(g.surface(), 25, 25), mode == 1 ? 0xFFFFFFu : 0u) << mode;
    }
}

// A small metafile of many huge bitmaps: each is made no larger than it shows, none is kept,
// and the bitmaps of one play stay within the picture's pixel budget (those past it are left
// out).
TEST(Wmf, BitmapsStayWithinTheirBudgetAndTheSizeTheyShow) {
    vxtest::EnsureDrawingEnvironment();
    WmfWriter w = Frame();
    for (int i = 0; i < 40; ++i) w.StretchDib(0, 0, 100, 50, vxtest::MakeRleDib8(8000, 8000));
    const std::vector<uint8_t> bytes = w.Finish(true, 0, 0, 100, 50, 100);
    // Forty bitmaps in under 4000 bytes: the run-length data is tiny, so the file's size gives no
    // hint of the pixels it declares.
    EXPECT_LT(bytes.size(), 4000u);
    auto picture = Picture(bytes);
    auto* wmf = dynamic_cast<CvxWmfImage*>(picture->GetImage());
    ASSERT_NE(wmf, nullptr);
    PictureSizes g;
    wmf->Play(g, RECT{0, 0, 200 * 256, 100 * 256}, 0);
    // 64 million pixels each, 2^26 in all: the first fits, the others do not.
    ASSERT_EQ(g.sizes.size(), 1u);
    // The drawing area is 200 x 100 pixels, and the 8000 x 8000 source is reduced to three times
    // that on each side.
    EXPECT_EQ(g.sizes[0], (std::pair<int32_t, int32_t>{600, 300})) << "three times what it shows";
    // Played again, the budget starts afresh; a smaller budget lets fewer bitmaps through.
    const int64_t saved = GetWmfBitmapPixelBudget();
    // The budget is charged with the declared 8000 x 8000 pixels, not with the reduced 600 x 300.
    // It holds exactly three such bitmaps, so one that uses it up to the last pixel still passes
    // and the fourth does not.
    SetWmfBitmapPixelBudget(int64_t{8000} * 8000 * 3);
    PictureSizes again;
    wmf->Play(again, RECT{0, 0, 200 * 256, 100 * 256}, 0);
    EXPECT_EQ(again.sizes.size(), 3u);
    SetWmfBitmapPixelBudget(saved);
    // Drawn on pixels, the run of white shows at the bottom left, the rest stays black.
    CvxCairoImageGraphics image(nullptr, 200, 100);
    image.DrawImage(*picture, RECT{0, 0, 200 * 256, 100 * 256}, 0, 0);
    // The mask drops the top byte, so the colour alone is compared.
    EXPECT_EQ(Pixel(image.surface(), 100, 50) & 0xFFFFFF, 0u);

    // A bitmap stretched ten times past the picture: only the part that shows is made, and its
    // pixels land where the whole bitmap would put them (red up to source column 50, blue on).
    WmfWriter wide = Frame();
    // One source pixel covers one unit and two output pixels, so the 100 x 50 units of the window
    // show just the top left 100 x 50 of the 1000 x 500 source pixels.
    wide.StretchDib(0, 0, 1000, 500, vxtest::MakeDib24(1000, 500, [](int x, int) {
        return x < 50 ? 0x0000FFu : 0xFF0000u;
    }));
    auto widePicture = Picture(wide.Finish(true, 0, 0, 100, 50, 100));
    PictureSizes part;
    dynamic_cast<CvxWmfImage*>(widePicture->GetImage())->Play(part, RECT{0, 0, 200 * 256, 100 * 256}, 0);
    ASSERT_EQ(part.sizes.size(), 1u);
    EXPECT_EQ(part.sizes[0], (std::pair<int32_t, int32_t>{100, 50})) << "the 100 x 50 that show";
    CvxCairoImageGraphics drawn(nullptr, 200, 100);
    drawn.DrawImage(*widePicture, RECT{0, 0, 200 * 256, 100 * 256}, 0, 0);
    // The colours meet at source column 50, which is output column 100. Output 90 comes from
    // source column 45 and 110 from column 55, one on each side.
    EXPECT_EQ(Pixel(drawn.surface(), 90, 50) & 0xFFFFFF, 0xFF0000u) << "red (ARGB)";
    EXPECT_EQ(Pixel(drawn.surface(), 110, 50) & 0xFFFFFF, 0x0000FFu) << "blue (ARGB)";
}

// Coordinates that map far outside 32 bits are held where sums and differences of two still
// fit (the sanitizer build checks every sum): shapes, texts and bitmaps at the extremes.
TEST(Wmf, ExtremeCoordinatesDrawWithoutOverflow) {
    vxtest::EnsureDrawingEnvironment();
    WmfWriter w;
    w.SetWindowOrg(0, 0).SetWindowExt(1, 1);
    w.CreatePen(0, 1, 0).SelectObject(0).CreateBrush(0, 0xFF).SelectObject(1);
    // One unit becomes 32767 viewport units, so a coordinate of 32767 is already about 2^30 before
    // it is scaled to output units, 256 to the pixel, which carries it past 32 bits.
    w.SetViewportExt(32767, 32767).SetViewportOrg(-32768, 32767);
    // Covers the kinds of record that derive further values from their corners, such as widths,
    // centres, radii and angles, where two extreme values are added or subtracted.
    w.Rectangle(-32768, -32768, 32767, 32767)
        .Ellipse(-32768, -32768, 32767, 32767)
        .RoundRect(-32768, -32768, 32767, 32767, 32767, 32767)
        .ArcLike(0x081A, -32768, -32768, 32767, 32767, 0, 32767, 32767, 0)
        .Polygon({{-32768, -32768}, {32767, 0}, {0, 32767}})
        .MoveTo(-32768, -32768)
        .LineTo(32767, 32767)
        .ExtTextOut(32767, -32768, 6, -32768, -32768, 32767, 32767, "far")
        .StretchDib(-32768, -32768, 32767, 32767,
                    vxtest::MakeDib24(2, 2, [](int, int) { return 0xFF00u; }));
    auto picture = Picture(w.Finish(true, 0, 0, 1, 1, 1));
    ASSERT_TRUE(picture->IsValidImage());
    // Each rotate mode maps the coordinates in its own way, so all five are drawn.
    for (int rotate = 0; rotate <= 4; ++rotate) {
        CvxCairoImageGraphics g(nullptr, 40, 40);
        g.DrawImage(*picture, RECT{0, 0, 40 * 256, 40 * 256}, 0, rotate);
        // A cairo context keeps its first error, so one check at the end covers the whole drawing.
        EXPECT_EQ(cairo_status(g.context()), CAIRO_STATUS_SUCCESS);
    }
}

TEST(Wmf, BrokenMetafilesNeitherCrashNorHang) {
    vxtest::EnsureDrawingEnvironment();
    // Gives a fresh writer for each case, so records added for one do not reach the next.
    auto body = [] {
        WmfWriter w = Frame();
        w.CreatePen(0, 1, 0).SelectObject(0).Rectangle(0, 0, 10, 10);
        return w;
    };
    const std::vector<uint8_t> good = body().Finish(true, 0, 0, 100, 50, 100);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool decodes;
    };
    std::vector<Case> cases;
    // The placeable header takes 22 bytes and the metafile header 18, so 40 bytes are needed to
    // decode. The cuts fall inside the first header, right after it, one byte short of the second,
    // one byte into the first record, and near the end of the file. Once both headers are whole
    // the picture decodes, even if its records break off.
    for (size_t cut : {size_t{10}, size_t{22}, size_t{39}, size_t{41}, good.size() - 7})
        cases.push_back(
            {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + cut), cut >= 40});
    // A Rectangle record that carries none of its four coordinates.
    cases.push_back(
        {"a record of 0 words", body().RecordBytes(0x041B, {}).Finish(true, 0, 0, 9, 9, 9), true});
    {
        std::vector<uint8_t> zero = good;
        // The first record's size word set to 0: the records end there.
        zero[40] = zero[41] = zero[42] = zero[43] = 0;
        cases.push_back({"a frame of 0 words", zero, true});
    }
    {
        std::vector<uint8_t> huge = good;
        // Makes the size 0xFFFFFF, about 16.7 million words, in a file of a few dozen bytes. The
        // picture still decodes, because its size comes from the placeable box and not from a
        // record.
        huge[40] = huge[41] = huge[42] = 0xFF;
        cases.push_back({"a frame past the end", huge, true});
    }
    cases.push_back(
        {"object indexes outside the table",
         body().SelectObject(700).DeleteObject(65535).SelectObject(-1).Finish(true, 0, 0, 9, 9, 9),
         true});
    // A polygon of 30000 points with a single one present, a polyline of 65535 points with none,
    // and two polygons of 30000 points each with two words left for them. The counts have to be
    // checked against the record before the points are read.
    cases.push_back({"point counts larger than the record",
                     Frame()
                         .Record(0x0324, {30000, 1, 2})
                         .Record(0x0325, {65535})
                         .Record(0x0538, {2, 30000, 30000, 1, 1})
                         .Finish(true, 0, 0, 9, 9, 9),
                     true});
    {
        WmfWriter deep = Frame();
        // Each level holds a clip of its own, so levels past the cap must not leave clips behind.
        for (int i = 0; i < 5000; ++i) deep.SaveDC().IntersectClipRect(0, 0, 50, 50);
        // A thousand more restores than saves, so the last ones find nothing to restore. The calls
        // after them try a level and a distance that do not exist, and 0.
        for (int i = 0; i < 6000; ++i) deep.RestoreDC(-1);
        deep.RestoreDC(30000).RestoreDC(-30000).RestoreDC(0);
        cases.push_back(
            {"SaveDC nested deeper than the cap", deep.Finish(true, 0, 0, 9, 9, 9), true});
    }
    {
        std::vector<uint8_t> dib = vxtest::MakeDib24(2, 2, [](int, int) { return 0u; });
        // Bytes 4 to 7 of the bitmap header are its width. The top byte stays 0, which keeps the
        // number positive: 0xFFFFFF is 16,777,215, while four bytes of FF would be -1.
        dib[4] = dib[5] = dib[6] = 0xFF;  // 16 million pixels wide, without the pixels
        cases.push_back({"a bitmap larger than its bytes",
                         Frame().StretchDib(0, 0, 10, 10, dib).Finish(true, 0, 0, 9, 9, 9), true});
    }
    // The font record stops after its height, the first text announces 9000 bytes and holds none,
    // and the second also has options 6, which call for a rectangle that is not there.
    cases.push_back({"a font and texts with counts past their records",
                     Frame()
                         .Record(0x02FB, {-10})
                         .Record(0x0521, {9000})
                         .Record(0x0A32, {0, 0, 9000, 6})
                         .Finish(true, 0, 0, 9, 9, 9),
                     true});
    // Coordinates are divided by the window extent, so 0 needs handling of its own. The picture's
    // size comes from the box and is not affected.
    cases.push_back({"window and viewport extents of 0",
                     Frame()
                         .SetWindowExt(0, 0)
                         .SetViewportExt(0, 5)
                         .Rectangle(0, 0, 5, 5)
                         .Finish(true, 0, 0, 9, 9, 9),
                     true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A heap block of exactly the bytes, so that a read past the end is caught.
        std::vector<uint8_t> exact(c.bytes);
        auto picture = Picture(exact);
        EXPECT_EQ(picture->IsValidImage(), c.decodes);
        CvxCairoImageGraphics g(nullptr, 40, 40);
        // Pictures that did not decode are drawn too, since a caller may do the same.
        g.DrawImage(*picture, RECT{0, 0, 40 * 256, 40 * 256}, 0, 0);
        g.DrawImage(*picture, RECT{0, 0, 40 * 256, 40 * 256}, 0, 1);
        EXPECT_EQ(cairo_status(g.context()), CAIRO_STATUS_SUCCESS);
        // Records may end between a clip and its release, so playing has to take back what it
        // pushed, whatever the point at which it stops.
        EXPECT_TRUE(g.clipStack().empty());
    }
}
