// The image file encoders judged by Pillow and identify: format, size, resolution and pixels of
// each kind, pictures with alpha laid on white, several TIFF pages in one file, images taller
// than libpng's default limit written band by band, and the sizes each format refuses.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/memory.h"
#include "render/graphics/imageencode.h"
#include "support/barcode_png.h"
#include "support/imagejudge.h"

using namespace vexil;

namespace {

// Pixels in cairo's layout: a native 0xAARRGGBB word each, rows `stride` bytes apart.
struct Pixels {
    int width, height, stride;
    std::vector<uint32_t> words;
    Pixels(int w, int h) : width(w), height(h), stride(w * 4), words(size_t(w) * h, 0xFFFFFFFF) {}
    uint32_t& at(int x, int y) { return words[size_t(y) * width + x]; }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(words.data()); }
};

uint32_t Opaque(int r, int g, int b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

std::string WriteStream(const std::string& path, const marvane::CmvMemoryStream& s) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(s.data()), s.size());
    return path;
}

struct Kind {
    ImageFileKind kind;
    const char* format;    // Pillow's name
    const char* identify;  // identify's (a BMP with the 40-byte header is Windows 3's)
    const char* ext;
    int tolerance;  // per channel
};
const Kind kKinds[] = {{ImageFileKind::Bmp, "BMP", "BMP3", "bmp", 0},
                       {ImageFileKind::Png, "PNG", "PNG", "png", 0},
                       {ImageFileKind::Jpeg, "JPEG", "JPEG", "jpg", 24},
                       {ImageFileKind::Tiff, "TIFF", "TIFF", "tif", 0}};

}  // namespace

// Each format: the size, 24-bit colour, the resolution in the file and the pixels in their
// places (an odd width tests the BMP rows' padding; the blocks are flat for JPEG's sake).
TEST(ImageEncode, EachFormatKeepsSizeResolutionAndPixels) {
    vxtest::TempDir dir;
    Pixels px(37, 21);
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            px.at(x, y) = x < 16 ? (y < 8 ? Opaque(220, 20, 20) : Opaque(20, 20, 220))
                                 : (y < 8 ? Opaque(20, 200, 40) : Opaque(250, 250, 250));
    const std::vector<std::pair<int, int>> points = {{4, 3}, {4, 15}, {30, 3}, {30, 15}};
    const vxtest::RgbPixel expected[] = {{220, 20, 20}, {20, 20, 220}, {20, 200, 40},
                                         {250, 250, 250}};
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.format);
        marvane::CmvMemoryStream out;
        out.WriteString("prefix");  // an encoder appends to what the stream holds
        EncodeImage(k.kind, px.data(), px.width, px.height, px.stride, false, 200, out);
        marvane::CmvMemoryStream file;
        file.Write(out.data() + 6, out.size() - 6);
        ASSERT_EQ(std::memcmp(out.data(), "prefix", 6), 0);
        const std::string path = WriteStream(dir.File(std::string("a.") + k.ext), file);
        const vxtest::ImageFacts facts = vxtest::ReadImageFacts(path);
        EXPECT_EQ(facts.format, k.format);
        ASSERT_EQ(facts.frames.size(), 1u);
        EXPECT_EQ(facts.frames[0].width, 37);
        EXPECT_EQ(facts.frames[0].height, 21);
        EXPECT_EQ(facts.frames[0].mode, "RGB");
        EXPECT_NEAR(facts.frames[0].dpiX, 200, 0.01);
        EXPECT_NEAR(facts.frames[0].dpiY, 200, 0.01);
        const std::vector<std::string> seen = vxtest::IdentifyFrames(path);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], std::string(k.identify) + " 37x21 200 200");
        const std::vector<vxtest::RgbPixel> got = vxtest::ReadImagePixels(path, 0, points);
        ASSERT_EQ(got.size(), points.size());
        for (size_t i = 0; i < points.size(); ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[i][c], expected[i][c], k.tolerance) << "point " << i;
    }
}

// Pictures with alpha (premultiplied, as cairo keeps them) are laid on white; an RGB24 surface's
// unused byte means nothing.
TEST(ImageEncode, CairoSurfacesWithAlphaAreLaidOnWhite) {
    vxtest::TempDir dir;
    struct Case {
        cairo_format_t format;
        double alpha;               // of the red square
        vxtest::RgbPixel square;    // as the file shows it
        vxtest::RgbPixel untouched; // the surface's cleared pixels
    } cases[] = {
        {CAIRO_FORMAT_ARGB32, 1.0, {255, 0, 0}, {255, 255, 255}},
        {CAIRO_FORMAT_ARGB32, 0.5, {255, 127, 127}, {255, 255, 255}},
        {CAIRO_FORMAT_RGB24, 0.5, {128, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        cairo_surface_t* surface = cairo_image_surface_create(c.format, 10, 10);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgba(cr, 1, 0, 0, c.alpha);
        cairo_rectangle(cr, 0, 0, 5, 5);
        cairo_fill(cr);
        cairo_destroy(cr);
        marvane::CmvMemoryStream out;
        EncodeImage(ImageFileKind::Png, surface, 96, out);
        cairo_surface_destroy(surface);
        const std::string path = WriteStream(dir.File("alpha.png"), out);
        const std::vector<vxtest::RgbPixel> got =
            vxtest::ReadImagePixels(path, 0, {{2, 2}, {8, 8}});
        ASSERT_EQ(got.size(), 2u);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(got[0][ch], c.square[ch], 1);
            EXPECT_EQ(got[1][ch], c.untouched[ch]);
        }
    }
    // A surface without pixels of its kind is refused.
    cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4);
    marvane::CmvMemoryStream out;
    EXPECT_THROW(EncodeImage(ImageFileKind::Jpeg, a8, 96, out), marvane::CmvException);
    cairo_surface_destroy(a8);
}

// A TIFF file holds one page per image, each with its own size and resolution, LZW-compressed;
// the file is complete only after Finish.
TEST(ImageEncode, TiffHoldsSeveralPagesInOneFile) {
    vxtest::TempDir dir;
    marvane::CmvMemoryStream out;
    std::unique_ptr<CvxImageEncoder> tiff = CreateImageEncoder(ImageFileKind::Tiff, out);
    const struct Page {
        int width, height, dpi;
        uint32_t colour;
    } pages[] = {{30, 40, 96, Opaque(255, 0, 0)},
                 {50, 20, 200, Opaque(0, 128, 0)},
                 {8, 8, 72, Opaque(0, 0, 255)}};
    for (const Page& p : pages) {
        Pixels px(p.width, p.height);
        for (uint32_t& w : px.words) w = p.colour;
        tiff->BeginImage(p.width, p.height, p.dpi);
        // In bands, as the image pass hands them over.
        tiff->WriteRows(px.data(), px.stride, 3, false);
        tiff->WriteRows(px.data() + 3 * px.stride, px.stride, p.height - 3, false);
        tiff->EndImage();
    }
    tiff->Finish();
    const std::string path = WriteStream(dir.File("pages.tif"), out);
    const vxtest::ImageFacts facts = vxtest::ReadImageFacts(path);
    EXPECT_EQ(facts.format, "TIFF");
    ASSERT_EQ(facts.frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(facts.frames[i].width, pages[i].width) << i;
        EXPECT_EQ(facts.frames[i].height, pages[i].height) << i;
        EXPECT_NEAR(facts.frames[i].dpiX, pages[i].dpi, 0.01) << i;
        EXPECT_EQ(facts.frames[i].compression, "tiff_lzw") << i;
        const std::vector<vxtest::RgbPixel> got =
            vxtest::ReadImagePixels(path, static_cast<int>(i), {{1, 1}});
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0][1], int(pages[i].colour >> 8 & 0xFF)) << i;
    }
    const std::vector<std::string> seen = vxtest::IdentifyFrames(path);
    const std::vector<std::string> expected = {"TIFF 30x40 96 96", "TIFF 50x20 200 200",
                                               "TIFF 8x8 72 72"};
    EXPECT_EQ(seen, expected);
}

// An image taller than libpng's default limit of a million rows, handed over band by band (an
// all-in-one export of many pages); BMP writes its rows bottom-up from rows given top first.
TEST(ImageEncode, TallImagesAreWrittenBandByBand) {
    vxtest::TempDir dir;
    const int kRows = 1000003;
    const uint32_t band[4] = {Opaque(255, 0, 0), Opaque(0, 255, 0), Opaque(0, 0, 255),
                              Opaque(9, 9, 9)};
    for (ImageFileKind kind : {ImageFileKind::Png, ImageFileKind::Bmp}) {
        marvane::CmvMemoryStream out;
        std::unique_ptr<CvxImageEncoder> encoder = CreateImageEncoder(kind, out);
        encoder->BeginImage(1, kRows, 96);
        for (int y = 0; y < kRows; y += 4)
            encoder->WriteRows(reinterpret_cast<const uint8_t*>(band), 4, std::min(4, kRows - y),
                               false);
        encoder->EndImage();
        const std::string path =
            WriteStream(dir.File(kind == ImageFileKind::Png ? "tall.png" : "tall.bmp"), out);
        const vxtest::ImageFacts facts = vxtest::ReadImageFacts(path);
        ASSERT_EQ(facts.frames.size(), 1u) << path;
        EXPECT_EQ(facts.frames[0].height, kRows);
        const std::vector<vxtest::RgbPixel> got =
            vxtest::ReadImagePixels(path, 0, {{0, 0}, {0, 5}, {0, kRows - 1}});
        const std::vector<vxtest::RgbPixel> expected = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        EXPECT_EQ(got, expected) << path;
    }
}

// What a format cannot hold is refused before any byte is written; misuse of the row count is
// refused too.
TEST(ImageEncode, SizesBeyondTheFormatAreRefusedUpFront) {
    struct Case {
        const char* why;
        ImageFileKind kind;
        int width, height, dpi;
        const char* message;  // a part of the exception's text
    } cases[] = {
        {"JPEG's 65500 rows", ImageFileKind::Jpeg, 100, 65501, 96, "at most 65500 pixels a side"},
        {"JPEG's 65500 columns", ImageFileKind::Jpeg, 65501, 10, 96, "65501 x 10"},
        {"a BMP beyond 2 GB", ImageFileKind::Bmp, 40000, 20000, 96, "bytes"},
        {"no width", ImageFileKind::Png, 0, 10, 96, "at least 1"},
        {"no resolution", ImageFileKind::Tiff, 10, 10, 0, "at least 1"},
    };
    for (const Case& c : cases) {
        marvane::CmvMemoryStream out;
        std::unique_ptr<CvxImageEncoder> encoder = CreateImageEncoder(c.kind, out);
        try {
            encoder->BeginImage(c.width, c.height, c.dpi);
            ADD_FAILURE() << c.why << ": accepted";
        } catch (const marvane::CmvException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.why << ": " << e.what();
        }
        EXPECT_EQ(out.size(), 0) << c.why;
    }
    marvane::CmvMemoryStream out;
    std::unique_ptr<CvxImageEncoder> png = CreateImageEncoder(ImageFileKind::Png, out);
    png->BeginImage(2, 2, 96);
    const uint32_t row[2] = {Opaque(1, 2, 3), Opaque(4, 5, 6)};
    EXPECT_THROW(png->EndImage(), marvane::CmvException) << "rows missing";
    png->WriteRows(reinterpret_cast<const uint8_t*>(row), 0, 2, false);
    EXPECT_THROW(png->WriteRows(reinterpret_cast<const uint8_t*>(row), 0, 1, false),
                 marvane::CmvException)
        << "a row too many";
    png->EndImage();
}
