// The image kit: decoding judged by Pillow, turns, and pictures decoding through the kit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "picturefixtures.h"
#include "render/graphics/image.h"
#include "support/barcode_png.h"

using namespace vexil;
using picturetest::BmpOptions;
using picturetest::Grid;
using picturetest::MakeGrid;
using picturetest::PngKind;
using picturetest::Rgba;

namespace {

// Drops Decode's result; callers test IsValid on the returned image instead.
CvxImage Decode(const std::string& bytes) {
    CvxImage image;
    image.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return image;
}

// The image as seen, top row first, alpha 255 where it has none.
Grid Seen(const CvxImage& image) {
    // Pixels are appended row by row, so the pixel at column x and seen row y is px[y * w + x],
    // the order in which the comparisons below walk both grids.
    Grid g{image.GetWidth(), image.GetHeight(), {}};
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            // The image counts rows from the bottom: with a height of 4, seen row 0 is read from
            // row 3. The reserved member carries alpha.
            const VXRgbQuad c = image.GetPixelColor(x, g.h - 1 - y);
            g.px.push_back(Rgba{c.red, c.green, c.blue, c.reserved});
        }
    return g;
}

// The defaults give an uncompressed bottom-up bitmap with the 40-byte header, so a table entry
// spells out just what differs.
BmpOptions Bmp(int bpp, int header = 40, bool topDown = false, bool rle = false,
               bool bitFields = false) {
    BmpOptions o;
    o.bpp = bpp;
    o.header = header;
    o.topDown = topDown;
    o.rle = rle;
    o.bitFields = bitFields;
    return o;
}

// One written picture with what decoding it must give. The name doubles as the file name in the
// temporary folder, so two cases must not share one.
struct DecodeCase {
    std::string name;
    std::string bytes;
    // Type is 1 for BMP, 2 GIF, 3 JPEG, 4 PNG, 5 icon and 6 TIFF. The depth is that of the decoded
    // image, not of the file: a 1-bit palette PNG is expected at 8.
    int type, bpp;
    bool alpha;
    int tolerance;                 // per channel: 0 for lossless formats
    bool colourWhereOpaque;        // colours compared only where alpha is 255 (premultiplied data)
    // Not owned, so the grid pointed to must outlive the returned table.
    const Grid* source = nullptr;  // judged by the pixels written instead of by Pillow
};

std::vector<DecodeCase> DecodeCases() {
    const Grid colours6 = MakeGrid(5, 4, 6, 0);
    const Grid alpha3 = MakeGrid(5, 4, 6, 3);
    const Grid alpha2 = MakeGrid(5, 4, 6, 2);
    const Grid big = MakeGrid(11, 9, 7, 0);  // larger than one interlace block
    const Grid twoColours = MakeGrid(13, 3, 2, 0);
    // Static because one entry keeps a pointer to it after the function returns. The other grids
    // may be locals, as the entries hold just the bytes written from them.
    static const Grid nine = MakeGrid(5, 3, 9, 0);  // odd width at 4 bits
    // A gentle ramp, which JPEG keeps closely enough for a tolerance of 3. The largest values, 7 *
    // 30 = 210 and 120 + 7 * 5 = 155, fit a byte.
    const Grid smooth = [] {
        Grid g{8, 8, {}};
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                g.px.push_back(Rgba{static_cast<uint8_t>(x * 30), static_cast<uint8_t>(y * 30),
                                    static_cast<uint8_t>(120 + x * 5), 255});
        return g;
    }();
    // Expected depths follow a pattern: BMPs of 16 and 32 bits become 24; PNGs and GIFs with
    // transparency become 24 with an alpha plane, while those with a plain palette stay at 8;
    // icons of 4 and 8 bits keep their palette beside the alpha plane.
    return {
        {"png-rgba.png", WritePng(alpha3, PngKind::Rgba), 4, 24, true, 0, false},
        {"png-rgb16-interlaced.png", WritePng(big, PngKind::Rgb16, true), 4, 24, false, 0, false},
        {"png-palette.png", WritePng(colours6, PngKind::Palette), 4, 8, false, 0, false},
        {"png-palette-1bit.png", WritePng(twoColours, PngKind::Palette), 4, 8, false, 0, false},
        {"png-palette-trns.png", WritePng(alpha3, PngKind::PaletteTrns), 4, 24, true, 0, false},
        {"png-grey.png", WritePng(colours6, PngKind::Grey), 4, 8, false, 0, false},
        {"png-grey-alpha.png", WritePng(alpha3, PngKind::GreyAlpha), 4, 24, true, 0, false},
        {"gif.gif", WriteGif(colours6, false), 2, 8, false, 0, false},
        {"gif-interlaced.gif", WriteGif(big, false, true), 2, 8, false, 0, false},
        {"gif-transparent.gif", WriteGif(alpha2, true), 2, 24, true, 0, true},
        {"jpeg.jpg", WriteJpeg(smooth), 3, 24, false, 3, false},
        {"jpeg-grey.jpg", WriteJpeg(smooth, true), 3, 8, false, 3, false},
        {"jpeg-cmyk.jpg", WriteJpeg(smooth, false, false, true), 3, 24, false, 3, false},
        {"jpeg-progressive.jpg", WriteJpeg(smooth, false, true), 3, 24, false, 3, false},
        {"tiff.tif", WriteTiff(colours6, false, false), 6, 24, false, 0, false},
        {"tiff-lzw-alpha.tif", WriteTiff(alpha2, true, true), 6, 24, true, 0, true},
        {"bmp-1.bmp", WriteBmp(twoColours, Bmp(1)), 1, 1, false, 0, false},
        {"bmp-4-odd-width.bmp", WriteBmp(nine, Bmp(4)), 1, 4, false, 0, false},
        {"bmp-8-core-header.bmp", WriteBmp(colours6, Bmp(8, 12)), 1, 8, false, 0, false},
        {"bmp-8-v4-header.bmp", WriteBmp(colours6, Bmp(8, 108)), 1, 8, false, 0, false},
        {"bmp-24.bmp", WriteBmp(colours6, Bmp(24)), 1, 24, false, 0, false},
        {"bmp-24-top-down.bmp", WriteBmp(colours6, Bmp(24, 40, true)), 1, 24, false, 0, false},
        {"bmp-8-top-down.bmp", WriteBmp(nine, Bmp(8, 40, true)), 1, 8, false, 0, false},
        {"bmp-32.bmp", WriteBmp(colours6, Bmp(32)), 1, 24, false, 0, false},
        {"bmp-32-v5-alpha.bmp", WriteBmp(alpha3, Bmp(32, 124, false, false, true)), 1, 24, true, 0,
         false},
        {"bmp-16.bmp", WriteBmp(colours6, Bmp(16)), 1, 24, false, 0, false},
        {"bmp-16-565.bmp", WriteBmp(colours6, Bmp(16, 40, false, false, true)), 1, 24, false, 0,
         false},
        {"bmp-rle8.bmp", WriteBmp(big, Bmp(8, 40, false, true)), 1, 8, false, 0, false},
        // Pillow 9.4 drops the last nibble of an odd-length RLE4 literal run.
        {"bmp-rle4-odd-width.bmp", WriteBmp(nine, Bmp(4, 40, false, true)), 1, 4, false, 0, false,
         &nine},
        {"ico-bmp-4.ico", WriteIcoBmp(MakeGrid(5, 3, 9, 2), 4), 5, 4, true, 0, false},
        {"ico-bmp-8.ico", WriteIcoBmp(alpha2, 8), 5, 8, true, 0, false},
        {"ico-bmp-24.ico", WriteIcoBmp(alpha2, 24), 5, 24, true, 0, false},
        {"ico-bmp-32.ico", WriteIcoBmp(alpha3, 32), 5, 24, true, 0, false},
        {"ico-png.ico", WriteIcoPng(alpha3), 5, 24, true, 0, false},
    };
}

// The difference is taken as int, so 3 against 5 is 2 and does not wrap. The bound is inclusive:
// with tolerance 3, 100 matches 103 but not 104.
bool Close(uint8_t a, uint8_t b, int tolerance) {
    return std::abs(int{a} - int{b}) <= tolerance;
}

// The picture decoder is one setting shared by the whole process. Each test of this fixture starts
// with the real one installed and leaves none behind, whatever it set in between. The ImageKit
// tests decode directly and do not need it.
class PictureKit : public ::testing::Test {
protected:
    void SetUp() override { InstallPictureDecoder(); }
    void TearDown() override { SetPictureDecoder(nullptr); }
};

}  // namespace

// Writes the pictures to files, has Pillow read them in one run, then compares type, depth,
// palette size and pixels case by case.
TEST(ImageKit, DecodesEveryFormatAsPillowDoes) {
    const std::vector<DecodeCase> cases = DecodeCases();
    vxtest::TempDir dir;
    std::vector<std::string> paths;
    for (const auto& c : cases) {
        paths.push_back(dir.File(c.name));
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // Pillow opens the file.
        std::ofstream(paths.back(), std::ios::binary) << c.bytes;
    }
    const auto pillow = picturetest::ReadWithPillow(paths);
    // Stops here when the counts differ, since the loop below looks up a result for each path.
    ASSERT_EQ(pillow.size(), cases.size()) << "Pillow (python3-pil) did not read the fixtures";

    for (size_t i = 0; i < cases.size(); ++i) {
        const DecodeCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const CvxImage image = Decode(c.bytes);
        ASSERT_TRUE(image.IsValid());
        // The type found from the leading bytes alone must agree with the one the decoded image
        // reports.
        EXPECT_EQ(
            DetectPictureType(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
            c.type);
        EXPECT_EQ(image.GetImageType(), c.type);
        EXPECT_EQ(image.GetBpp(), c.bpp);
        EXPECT_EQ(image.HasAlpha(), c.alpha);
        // The palette has the full size for its depth, whatever number of colours the file lists:
        // 2, 16 or 256, and 0 at 24 bits.
        EXPECT_EQ(image.GetNumColors(), c.bpp <= 8 ? 1 << c.bpp : 0);
        const Grid& expected = c.source ? *c.source : pillow.at(paths[i]);
        ASSERT_GT(expected.w, 0) << "Pillow could not read the fixture";
        const Grid got = Seen(image);
        ASSERT_EQ(got.w, expected.w);
        ASSERT_EQ(got.h, expected.h);
        int wrong = 0;
        for (size_t k = 0; k < got.px.size(); ++k) {
            const Rgba a = got.px[k], b = expected.px[k];
            // With colourWhereOpaque set, a pixel that is not fully opaque in the expected grid
            // passes on colour without comparison. Alpha has no such exception and no tolerance;
            // the next test compares it exactly.
            const bool colour = c.colourWhereOpaque && b.a != 255
                                    ? true
                                    : Close(a.r, b.r, c.tolerance) &&
                                          Close(a.g, b.g, c.tolerance) &&
                                          Close(a.b, b.b, c.tolerance);
            if (!colour || a.a != b.a) {
                // Details are printed for the first three wrong pixels to keep the log short,
                // while the count goes on for the final check.
                if (++wrong <= 3)
                    ADD_FAILURE() << "pixel " << k % got.w << "," << k / got.w << ": ours "
                                  << int{a.r} << " " << int{a.g} << " " << int{a.b} << " "
                                  << int{a.a} << ", Pillow " << int{b.r} << " " << int{b.g} << " "
                                  << int{b.b} << " " << int{b.a};
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A 3 x 2 image seen as
//   A B C
//   D E F
// lands as the tables below show after each operation (seen top row first).
TEST(ImageKit, TurnsFlipsAndMirrorsEveryDepth) {
    struct Op {
        const char* name;
        // A member function pointer, so one loop body runs the four operations.
        bool (CvxImage::*apply)();
        int w, h;
        const char* seen;  // letters of the result, top row first
    };
    // For the left turn, the right-hand column C F becomes the top row, then B E, then A D, which
    // reads CFBEAD. Turns swap width and height; flip and mirror keep them.
    const Op ops[] = {
        {"left", &CvxImage::RotateLeft, 2, 3, "CFBEAD"},
        {"right", &CvxImage::RotateRight, 2, 3, "DAEBFC"},
        {"flip", &CvxImage::Flip, 3, 2, "DEFABC"},
        {"mirror", &CvxImage::Mirror, 3, 2, "CBAFED"},
    };
    for (int bpp : {1, 4, 8, 24}) {
        // Six distinct values where the depth allows; at 1 bit, each letter alone set.
        std::vector<std::vector<int>> labelings;
        // One bit has two values, so six letters cannot differ at once. Six images with a single
        // letter set each show together where every letter lands.
        if (bpp == 1)
            for (int k = 0; k < 6; ++k) {
                std::vector<int> v(6, 0);
                v[static_cast<size_t>(k)] = 1;
                labelings.push_back(v);
            }
        else
            labelings.push_back({1, 2, 3, 9, 10, 12});
        for (const auto& values : labelings)
            for (const Op& op : ops) {
                SCOPED_TRACE(std::string(op.name) + " at " + std::to_string(bpp) + " bits");
                CvxImage image;
                // The last argument is the image type; 4 is checked again after the operation,
                // which must not lose it.
                ASSERT_TRUE(image.Create(3, 2, bpp, 4));
                // Red and blue depend on the index, so a wrong index or a changed palette shows up
                // in the colours. At 24 bits there are no palette entries and the loop does
                // nothing.
                for (int i = 0; i < image.GetNumColors(); ++i)
                    image.SetPaletteColor(i, static_cast<uint8_t>(i), 7,
                                          static_cast<uint8_t>(255 - i));
                // The alpha plane must exist before set writes into it through GetAlphaBits.
                image.AlphaCreate();
                // Puts a letter at a position as seen, turning the row around: seen row 0 is y 1.
                // At 24 bits the value 12 becomes 12, 24, 36, so swapped channels are noticed.
                // Alpha is 100 plus the letter, distinct even at 1 bit where colours repeat.
                auto set = [&](int letter, int x, int seenRow) {
                    const int v = values[static_cast<size_t>(letter)];
                    const int y = 1 - seenRow;
                    if (bpp == 24)
                        image.SetPixelColor(x, y, static_cast<uint8_t>(v),
                                            static_cast<uint8_t>(v * 2),
                                            static_cast<uint8_t>(v * 3));
                    else
                        image.SetPixelIndex(x, y, static_cast<uint8_t>(v));
                    image.GetAlphaBits(y)[x] = static_cast<uint8_t>(100 + letter);
                };
                for (int i = 0; i < 6; ++i) set(i, i % 3, i / 3);
                // The operations work in place, so the colours to expect are read from this copy.
                const CvxImage original = image;

                ASSERT_TRUE((image.*op.apply)());
                ASSERT_EQ(image.GetWidth(), op.w);
                ASSERT_EQ(image.GetHeight(), op.h);
                EXPECT_EQ(image.GetBpp(), bpp);
                EXPECT_EQ(image.GetImageType(), 4);
                EXPECT_EQ(image.GetNumColors(), original.GetNumColors());
                if (bpp <= 8) {
                    const int last = image.GetNumColors() - 1;  // palette kept
                    EXPECT_EQ(image.GetPaletteColor(last).red, last);
                    EXPECT_EQ(image.GetPaletteColor(last).blue, 255 - last);
                }
                // For the left turn, i = 1 is the letter F, number 5: it is expected at x 1, y 2
                // of the result and came from x 2, y 0 of the original.
                for (int i = 0; i < 6; ++i) {
                    const int letter = op.seen[i] - 'A';
                    const int x = i % op.w, y = op.h - 1 - i / op.w;
                    const VXRgbQuad want = original.GetPixelColor(letter % 3, 1 - letter / 3);
                    const VXRgbQuad got = image.GetPixelColor(x, y);
                    EXPECT_EQ(got.red, want.red) << "position " << i;
                    EXPECT_EQ(got.green, want.green) << "position " << i;
                    EXPECT_EQ(got.blue, want.blue) << "position " << i;
                    EXPECT_EQ(got.reserved, 100 + letter) << "alpha at position " << i;
                }
                // Row padding stays clear, also for odd widths at 1 and 4 bits.
                for (int y = 0; y < image.GetHeight(); ++y) {
                    const uint8_t* row = image.GetBits(y);
                    // The leftmost pixel sits in the highest bit of a byte, so bits are counted
                    // from the left. Three pixels at 1 bit use bits 0 to 2, and checking starts at
                    // bit 3 and runs to the end of the row.
                    const int usedBits = image.GetWidth() * bpp;
                    for (int bit = usedBits; bit < image.GetEffWidth() * 8; ++bit)
                        EXPECT_EQ((row[bit / 8] >> (7 - bit % 8)) & 1, 0) << "padding bit " << bit;
                }
            }
    }
}

// Pillow clips 16-bit grey levels instead of scaling them, so the source grid judges these.
TEST(ImageKit, SixteenBitSamplesBecomeEight) {
    const Grid grid = MakeGrid(5, 4, 6, 0);
    for (PngKind kind : {PngKind::Grey16, PngKind::Rgb16}) {
        const CvxImage image = Decode(WritePng(grid, kind));
        ASSERT_TRUE(image.IsValid());
        // Grey keeps a single channel and ends as an 8-bit palette image; colour ends at 24 bits.
        EXPECT_EQ(image.GetBpp(), kind == PngKind::Grey16 ? 8 : 24);
        const Grid got = Seen(image);
        for (size_t k = 0; k < grid.px.size(); ++k) {
            const Rgba want = grid.px[k];
            EXPECT_EQ(got.px[k].r, want.r);
            // The grey picture's level is expected to be the source's red value, so all three
            // channels are held against it.
            EXPECT_EQ(got.px[k].g, kind == PngKind::Grey16 ? want.r : want.g);
            EXPECT_EQ(got.px[k].b, kind == PngKind::Grey16 ? want.r : want.b);
        }
    }
}

TEST(ImageKit, TurnsUndoEachOther) {
    const std::string bytes = WriteBmp(MakeGrid(5, 3, 9, 0), Bmp(4));
    const CvxImage original = Decode(bytes);
    ASSERT_TRUE(original.IsValid());
    // Compares raw rows, padding included, so it relies on the padding being clear after each
    // operation. The size check comes first: a 3 x 5 image has other rows than the 5 x 3 original,
    // and memcmp would read rows that do not match. The palette is not compared.
    auto same = [&](const CvxImage& image) {
        if (image.GetWidth() != original.GetWidth() || image.GetHeight() != original.GetHeight())
            return false;
        for (int y = 0; y < original.GetHeight(); ++y)
            if (std::memcmp(image.GetBits(y), original.GetBits(y),
                            static_cast<size_t>(original.GetEffWidth())) != 0)
                return false;
        return true;
    };
    CvxImage image = original;
    ASSERT_TRUE(image.RotateLeft());
    // Shows that same can tell images apart; without it, the checks below could pass on a turn
    // that does nothing.
    EXPECT_FALSE(same(image));
    ASSERT_TRUE(image.RotateRight());
    EXPECT_TRUE(same(image));
    // Four quarter turns must come back to the start, with no bits lost at the odd width of 5
    // pixels at 4 bits.
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(image.RotateLeft());
    EXPECT_TRUE(same(image));
    ASSERT_TRUE(image.Flip());
    ASSERT_TRUE(image.Flip());
    ASSERT_TRUE(image.Mirror());
    ASSERT_TRUE(image.Mirror());
    EXPECT_TRUE(same(image));

    // An image that was never created has no rows to move, so the operations must report failure.
    CvxImage invalid;
    EXPECT_FALSE(invalid.RotateLeft());
    EXPECT_FALSE(invalid.Flip());
}

TEST(ImageKit, CreateRefusesSizesBeyondTheLimits) {
    struct Case {
        int w, h, bpp;
        bool ok;
    };
    // The side limit and the pixel limit are tested apart: 32768 x 1 has few pixels but too long a
    // side, while 8193 x 8192 has allowed sides and 8192 pixels too many.
    const Case cases[] = {
        {32767, 1, 24, true},   {32768, 1, 24, false},
        {1, 32768, 8, false},   {8192, 8192, 1, true},  // exactly 2^26 pixels
        {8193, 8192, 1, false}, {0, 5, 24, false},
        {5, -1, 24, false},     {3, 3, 2, false},  // no 2-bit images
        {3, 3, 32, true},                          // 32 is kept as 24 bits
    };
    for (const Case& c : cases) {
        CvxImage image;
        EXPECT_EQ(image.Create(c.w, c.h, c.bpp), c.ok) << c.w << "x" << c.h << "@" << c.bpp;
        // A refused Create must leave the image invalid, not half set up.
        EXPECT_EQ(image.IsValid(), c.ok);
    }
    CvxImage image;
    ASSERT_TRUE(image.Create(3, 3, 32));
    EXPECT_EQ(image.GetBpp(), 24);
    // Three pixels of 3 bytes are 9 bytes, padded to 12. Four bytes a pixel would give 12 too, so
    // the depth check above is what shows the conversion.
    EXPECT_EQ(image.GetEffWidth(), 12);
}

TEST(ImageKit, MetafilesAndUnknownBytesAreNoImage) {
    // The length is given because the data contains zero bytes, at the first of which a plain C
    // string would end.
    const std::string placeable("\xD7\xCD\xC6\x9A\x00\x00\x00\x00\x00\x00\x10\x00\x10\x00", 14);
    // Recognising a type does not mean it can be decoded: this one is reported as 10, yet the loop
    // below gets no image from it.
    EXPECT_EQ(
        DetectPictureType(reinterpret_cast<const uint8_t*>(placeable.data()), placeable.size()),
        10);
    for (const std::string& bytes : {placeable, std::string("hello, world"), std::string()}) {
        // A failed decode still returns an object, an invalid one with width and type 0, so a
        // caller must ask IsValid and not test for null. The empty string covers a count of 0.
        auto decoded = DecodePicture(reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<int32_t>(bytes.size()));
        ASSERT_NE(decoded, nullptr);
        EXPECT_FALSE(decoded->IsValid());
        EXPECT_EQ(decoded->GetWidth(), 0);
        EXPECT_EQ(decoded->GetImageType(), 0);
    }
}

// ---- Pictures through the kit -----------------------------------------------------------------

namespace {

int g_calls = 0;
// Counts the call and passes it on to the real decoder, so pictures behave as usual while the test
// sees how often they decode.
std::unique_ptr<CvxDecodedImage> CountingDecoder(const uint8_t* bytes, int32_t count) {
    ++g_calls;
    return DecodePicture(bytes, count);
}

}  // namespace

// Follows g_calls through the life of several pictures: it rises when an answer needs an image
// that is not there, and stays put when the image is kept or there are no bytes.
TEST_F(PictureKit, DecodesOnDemandOnceAndAgainAfterFreeing) {
    SetPictureDecoder(&CountingDecoder);
    // Reset here because the counter is global and would carry over into a repeated run.
    g_calls = 0;

    CvxPicture empty;
    const VXPictureSize none = empty.GetImageSize();
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(none.cy, 0);
    // PeekImage shows what is held and starts no decoding, which is why it can be used here
    // without disturbing the count.
    EXPECT_EQ(empty.PeekImage(), nullptr);
    EXPECT_EQ(g_calls, 0);

    CvxPicture random;
    const uint8_t ten[10] = {0x13, 0x99, 0x02, 0xFE, 0x41, 0x00, 0x7C, 0xB3, 0x58, 0x21};
    random.ConstructFromBytes(ten, 10);
    EXPECT_FALSE(random.IsValidImage());
    EXPECT_FALSE(random.IsValidImage());
    EXPECT_EQ(random.GetImageType(), 0);
    EXPECT_EQ(g_calls, 1);  // bytes that failed are not decoded again

    const std::string png = WritePng(MakeGrid(7, 3, 4, 3), PngKind::Rgba);
    CvxPicture decoded;
    decoded.ConstructFromBytes(png.data(), static_cast<int32_t>(png.size()));
    // The first question decodes the bytes, and the type and image asked for afterwards come from
    // the kept result, so the count rises by one, to 2.
    const VXPictureSize size = decoded.GetImageSize();
    EXPECT_EQ(size.cx, 7);
    EXPECT_EQ(size.cy, 3);
    EXPECT_EQ(decoded.GetImageType(), 4);
    ASSERT_NE(GetPictureImage(decoded), nullptr);
    EXPECT_TRUE(GetPictureImage(decoded)->HasAlpha());
    EXPECT_EQ(g_calls, 2);

    // A copy gets the bytes, not the image, and decodes by itself.
    CvxPicture copy;
    copy.CopyFrom(decoded);
    EXPECT_EQ(copy.PeekImage(), nullptr);
    // Asking for the width is what makes the copy decode, bringing the count to 3; the two
    // pictures then hold separate images.
    EXPECT_EQ(copy.GetWidth(), 7);
    EXPECT_EQ(g_calls, 3);
    EXPECT_NE(copy.PeekImage(), decoded.PeekImage());

    // A freed image is decoded again on the next use.
    decoded.FreeImage();
    EXPECT_EQ(decoded.PeekImage(), nullptr);
    // Freeing drops the image but not the bytes, so the height is still found, at the price of a
    // fourth decode.
    EXPECT_EQ(decoded.GetHeight(), 3);
    EXPECT_EQ(g_calls, 4);

    // Clear returns to empty; loading other bytes decodes those.
    decoded.Clear();
    EXPECT_EQ(decoded.GetImageSize().cx, 0);
    EXPECT_EQ(GetPictureImage(decoded), nullptr);
    const std::string gif = WriteGif(MakeGrid(2, 5, 3, 0), false);
    marvane::CmvMemory block(static_cast<int32_t>(gif.size()));
    std::memcpy(block.data(), gif.data(), gif.size());
    decoded.LoadFromMemoryBlock(block);
    // The type changes from 4 to 2, so nothing of the earlier PNG is reused.
    EXPECT_EQ(decoded.GetImageType(), 2);
    EXPECT_EQ(decoded.GetImageSize().cy, 5);
    int32_t n = 0;
    // Both overloads return the same pointer; the one with a parameter also stores the byte count
    // in it.
    EXPECT_EQ(decoded.GetBytes(n), decoded.GetBytes());
    EXPECT_EQ(n, static_cast<int32_t>(gif.size()));
}

// Checks that a report's picture gets its size and type by decoding through the decoder that SetUp
// installed; 4 is PNG.
TEST_F(PictureKit, ReportPicturesReportTheirSizeAndType) {
    CVXReport report;
    const std::string png = WritePng(MakeGrid(6, 4, 5, 0), PngKind::Rgb);
    auto picture =
        CreatePictureFromMemory(&report, png.data(), static_cast<int32_t>(png.size()), true);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 6);
    EXPECT_EQ(picture->Height(), 4);
    EXPECT_EQ(picture->Type(), 4);
}

TEST(ParseIconTag, Grammar) {
    struct Case {
        const char16_t* text;
        int number;
        int position;  // -1: null
    };
    // The position is where reading stopped, counted in char16_t from the start: "<icon>-3</icon>"
    // is 6 + 2 + 7 = 15, and the AB after it is left alone. The number is handed out only when the
    // closing tag is complete, so "<icon>7</icon" stops at 13 with 0. Tag names match in either
    // case.
    const Case cases[] = {
        {u"<icon>-3</icon>AB", -3, 15},
        {u"<ICON>12</Icon>", 12, 15},
        {u"<icon>x", 0, -1},
        {u"<icon>5", 0, 7},          // no closing tag: stops after the digits
        {u"<icon>-</icon>", 0, 14},  // a lone minus sign is 0
        {u"<icon>7</icox>", 0, 9},   // wrong closing name: after "</"
        {u"<icon>7<b>", 0, 9},       // no slash: also after "</"
        {u"<icon>7</icon", 0, 13},   // only the final ">" missing
        {u"<icon>7<", 0, 8},         // never past the end of the text
        {u"<ico>1</ico>", 0, -1},
        {u"x<icon>1</icon>", 0, -1},
        {u"<icon>", 0, -1},
        {u"", 0, -1},
        {u"<icon>99999999999</icon>", 2147483647, 24},  // held at the largest number
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a path that forgets to set the number fails.
        int32_t number = 77;
        const char16_t* end = ParseIconTag(c.text, number);
        // Narrows the text character by character for the trace message, which works because the
        // texts are plain ASCII.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        EXPECT_EQ(number, c.number);
        if (c.position < 0)
            EXPECT_EQ(end, nullptr);
        else
            EXPECT_EQ(end, c.text + c.position);
    }
    // Null text gives a null result, and the number is still set to 0, replacing the 5.
    int32_t number = 5;
    EXPECT_EQ(ParseIconTag(nullptr, number), nullptr);
    EXPECT_EQ(number, 0);
}
