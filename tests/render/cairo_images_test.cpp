// Pictures on the cairo image surface: the PNG path keeps alpha, the pixel path at every depth,
// turns, the transparency modes, icons, degenerate rectangles and the export copy.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <string>

#include "core/exceptions.h"
#include "engine/model/controls/picture.h"
#include "picturefixtures.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/image.h"
#include "support/referencepage.h"

using namespace vexil;
using picturetest::Grid;
using picturetest::Rgba;

namespace cairo_images_test {

namespace {

constexpr int32_t P = 256;
constexpr COLORREF kGreen = 0x00FF00;
constexpr uint32_t kGreenPixel = 0x00FF00;
// Each image pixel becomes kCell x kCell page pixels; the cell's centre pixel is sampled.
constexpr int kCell = 11;

uint32_t PixelAt(CvxCairoGraphics& g, int x, int y) {
    g.FlushSurface();
    const unsigned char* data = cairo_image_surface_get_data(g.surface());
    const int stride = cairo_image_surface_get_stride(g.surface());
    return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
}

uint32_t PixelOf(const Rgba& c) {
    return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

// A 2 x 2 picture: red, a transparent black, blue, white (top row first).
Grid Quad() {
    Grid g{2, 2, std::vector<Rgba>(4)};
    g.at(0, 0) = Rgba{255, 0, 0, 255};
    g.at(1, 0) = Rgba{0, 0, 0, 0};
    g.at(0, 1) = Rgba{0, 0, 255, 255};
    g.at(1, 1) = Rgba{255, 255, 255, 255};
    return g;
}

// Draws the picture bytes kCell times enlarged over green and returns the centres of the cells.
std::vector<uint32_t> DrawCells(const std::string& bytes, int cols, int rows, int transparentMode,
                                int rotateMode) {
    vxtest::EnsureDrawingEnvironment();
    CvxPicture picture;
    picture.LoadFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
    const int w = rotateMode == 1 || rotateMode == 2 ? rows : cols;
    const int h = rotateMode == 1 || rotateMode == 2 ? cols : rows;
    CvxCairoImageGraphics g(nullptr, w * kCell, h * kCell);
    g.FillRect(RECT{0, 0, w * kCell * P, h * kCell * P}, kGreen);
    g.DrawImage(picture, RECT{0, 0, w * kCell * P, h * kCell * P}, transparentMode, rotateMode);
    EXPECT_EQ(cairo_status(g.context()), CAIRO_STATUS_SUCCESS);
    std::vector<uint32_t> cells;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            cells.push_back(PixelAt(g, x * kCell + kCell / 2, y * kCell + kCell / 2));
    return cells;
}

// Cells equal within a small tolerance per channel (the image is filtered when stretched).
::testing::AssertionResult CellsMatch(const std::vector<uint32_t>& got,
                                      const std::vector<uint32_t>& want) {
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "cell count";
    for (size_t i = 0; i < got.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            int a = (got[i] >> shift) & 0xFF, b = (want[i] >> shift) & 0xFF;
            if (std::abs(a - b) > 8)
                return ::testing::AssertionFailure()
                       << "cell " << i << ": " << std::hex << got[i] << " instead of " << want[i];
        }
    return ::testing::AssertionSuccess();
}

picturetest::BmpOptions Bmp(int bpp) {
    picturetest::BmpOptions o;
    o.bpp = bpp;
    return o;
}

}  // namespace

TEST(CairoImages, TransparencyAndTurns) {
    const Grid quad = Quad();
    const uint32_t red = 0xFF0000, black = 0, blue = 0x0000FF, white = 0xFFFFFF;
    struct Case {
        const char* name;
        std::string bytes;
        int transparentMode, rotateMode;
        std::vector<uint32_t> want;  // cells row by row, top row first
    } cases[] = {
        {"PNG with alpha shows the page through",
         picturetest::WritePng(quad, picturetest::PngKind::Rgba),
         0,
         0,
         {red, kGreenPixel, blue, white}},
        {"the same as BMP has no transparency",
         picturetest::WriteBmp(quad, Bmp(24)),
         0,
         0,
         {red, black, blue, white}},
        {"PNG turned a quarter left, without transparency",
         picturetest::WritePng(quad, picturetest::PngKind::Rgba),
         0,
         1,
         {black, white, red, blue}},
        {"turned right", picturetest::WriteBmp(quad, Bmp(24)), 0, 2, {blue, red, white, black}},
        {"flipped", picturetest::WriteBmp(quad, Bmp(24)), 0, 3, {blue, white, red, black}},
        {"mirrored", picturetest::WriteBmp(quad, Bmp(24)), 0, 4, {black, red, white, blue}},
        // Multiply: white vanishes, red on green darkens to black.
        {"overlying", picturetest::WriteBmp(quad, Bmp(24)), 1, 0, {black, black, 0, kGreenPixel}},
        // The bottom-left colour (blue) is the key.
        {"background key",
         picturetest::WriteBmp(quad, Bmp(24)),
         2,
         0,
         {red, black, kGreenPixel, white}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(CellsMatch(DrawCells(c.bytes, 2, 2, c.transparentMode, c.rotateMode), c.want))
            << c.name;

    // An icon drawn with transparentMode 0 leaves its bottom-left colour out.
    Grid opaque = quad;
    opaque.at(1, 0).a = 255;
    EXPECT_TRUE(CellsMatch(DrawCells(picturetest::WriteIcoBmp(opaque, 24), 2, 2, 0, 0),
                           {red, black, kGreenPixel, white}));
}

// A picture stretched over a box keeps its colour up to the box's edges (it does not fade into
// what lies under it there), and paints nothing outside the box: the pixel path and the PNG
// path alike.
TEST(CairoImages, StretchedPicturesKeepTheirColourToTheEdges) {
    vxtest::EnsureDrawingEnvironment();
    Grid red{2, 2, std::vector<Rgba>(4, Rgba{255, 0, 0, 255})};
    red.at(1, 1) = Rgba{255, 0, 0, 254};  // the PNG keeps an alpha channel: cairo's own path
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"BMP", picturetest::WriteBmp(red, Bmp(24))},
                 {"PNG with alpha", picturetest::WritePng(red, picturetest::PngKind::Rgba)}};
    for (const auto& c : cases) {
        CvxPicture picture;
        picture.LoadFromMemory(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        CvxCairoImageGraphics g(nullptr, 44, 44);
        g.FillRect(RECT{0, 0, 44 * P, 44 * P}, kGreen);
        g.DrawImage(picture, RECT{2 * P, 2 * P, 42 * P, 42 * P}, 0, 0);
        for (int i : {2, 10, 21, 33, 41}) {
            for (auto [x, y] : {std::pair{2, i}, std::pair{41, i}, std::pair{i, 2}, std::pair{i, 41}})
                EXPECT_TRUE(CellsMatch({PixelAt(g, x, y)}, {0xFF0000}))
                    << c.name << " at " << x << "," << y;
            for (auto [x, y] : {std::pair{1, i}, std::pair{42, i}, std::pair{i, 1}, std::pair{i, 42}})
                EXPECT_EQ(PixelAt(g, x, y), kGreenPixel) << c.name << " at " << x << "," << y;
        }
    }
}

TEST(CairoImages, PaletteDepths) {
    // Three columns: 4-bit rows of odd width end in a high nibble.
    const Grid two = picturetest::MakeGrid(3, 2, 2, 0);
    const Grid many = picturetest::MakeGrid(3, 2, 6, 0);
    struct Case {
        int bpp;
        const Grid& grid;
    } cases[] = {{1, two}, {4, many}, {8, many}, {24, many}};
    for (const auto& c : cases) {
        std::vector<uint32_t> want;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) want.push_back(PixelOf(c.grid.at(x, y)));
        EXPECT_TRUE(
            CellsMatch(DrawCells(picturetest::WriteBmp(c.grid, Bmp(c.bpp)), 3, 2, 0, 0), want))
            << c.bpp << " bits";
    }
}

TEST(CairoImages, NothingForEmptyRectanglesOrNoImage) {
    vxtest::EnsureDrawingEnvironment();
    const std::string png = picturetest::WritePng(Quad(), picturetest::PngKind::Rgba);
    CvxPicture picture;
    picture.LoadFromMemory(png.data(), static_cast<int32_t>(png.size()));
    CvxCairoImageGraphics g(nullptr, 8, 8);
    g.DrawImage(picture, RECT{2 * P, 2 * P, 2 * P, 6 * P}, 0, 0);
    g.DrawImage(picture, RECT{2 * P, 2 * P, 6 * P, 2 * P}, 2, 1);
    CvxPicture broken;
    broken.LoadFromMemory(png.data(), 20);
    g.DrawImage(broken, RECT{0, 0, 8 * P, 8 * P}, 0, 0);
    EXPECT_EQ(cairo_status(g.context()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(PixelAt(g, 3, 3), 0xFFFFFFu);
    g.FillRect(RECT{0, 0, 8 * P, 8 * P}, 0x0000FF);
    EXPECT_EQ(PixelAt(g, 3, 3), 0xFF0000u);
}

TEST(CairoImages, CopyToCxImage) {
    CvxCairoImageGraphics g(nullptr, 3, 2);
    g.FillRect(RECT{0, 0, P, P}, 0x0000FF);              // top-left red
    g.FillRect(RECT{2 * P, P, 3 * P, 2 * P}, 0xFF0000);  // bottom-right blue
    std::unique_ptr<CvxImage> image = g.CopyToCxImage();
    ASSERT_TRUE(image && image->IsValid());
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetBpp(), 24);
    // Kit rows are bottom-up: row 1 is the top row.
    EXPECT_EQ(image->GetBits(1)[0], 0);
    EXPECT_EQ(image->GetBits(1)[2], 255) << "red of the top-left pixel";
    EXPECT_EQ(image->GetBits(0)[6], 255) << "blue of the bottom-right pixel";
    EXPECT_EQ(image->GetBits(0)[8], 0);

    // A context in an error state gives an error, not a picture.
    cairo_restore(g.context());  // unbalanced: cairo's error state
    EXPECT_THROW(g.CopyToCxImage(), marvane::CvxException);
}

}  // namespace cairo_images_test
