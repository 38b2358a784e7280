// Broken picture bytes: cut short, fields overwritten, huge declared sizes, RLE runs past the
// edge. Each gives an invalid image without reading outside the bytes (the sanitizer build
// checks that: every decode gets a buffer of exactly its length) and without a large
// allocation (the sanitizer's allocation hook measures the largest block).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "picturefixtures.h"
#include "render/graphics/image.h"

using namespace vexil;
using picturetest::BmpOptions;
using picturetest::MakeGrid;
using picturetest::PngKind;

#if defined(__SANITIZE_ADDRESS__)
// Declared by hand, under the same condition as the macro below, because the symbol comes from the
// sanitizer runtime and would not link in other builds.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));
// Without this macro nothing updates g_largest, so Result::largest stays 0 and the allocation
// bounds hold trivially; such a build tests validity alone.
#define VX_ALLOCATION_HOOK 1
#endif

namespace {

// Atomic because the hook runs on whichever thread allocates. It holds the largest single request
// since the last reset, not a running total.
std::atomic<size_t> g_largest{0};

// Raises g_largest to size if size is larger. When the exchange fails, seen is reloaded with the
// current value and compared again: with seen 100 and size 500, another thread storing 800 makes
// the exchange fail, seen becomes 800 and the loop ends. The body must not allocate, or the hook
// would call itself.
[[maybe_unused]] void OnMalloc(const volatile void*, size_t size) {
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}
// The hooks are installed as a pair. Frees need no action, since one block's size is measured and
// not the memory in use.
[[maybe_unused]] void OnFree(const volatile void*) {}

// The largest block a broken picture may make the decoder allocate.
constexpr size_t kSmallAllocation = size_t{8} << 20;

struct Result {
    bool valid;
    size_t largest;
};

// Decodes a private copy of the bytes and reports both the outcome and the largest block requested
// meanwhile. The tests that bound allocations go through here, so the order of copy, reset and
// decode matters to them.
Result DecodeExactly(const std::string& bytes) {
#ifdef VX_ALLOCATION_HOOK
    // A static initialiser runs once, so the hooks are registered on the first call and not again
    // for the thousands of decodes that follow.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    (void)installed;
#endif
    // A heap block of exactly the length, so that any read past the end is caught.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    // Reset after the copy is made; otherwise the copy's own block would count as the decoder's.
    g_largest = 0;
    CvxImage image;
    // An empty vector's data() may be null or not, so length 0 is passed as a definite null
    // pointer. The cut to length 0 takes this path for each fixture.
    const bool valid = image.Decode(exact.empty() ? nullptr : exact.data(), exact.size());
    // The return value and the image's own state must agree, for broken input as much as for whole
    // pictures.
    EXPECT_EQ(valid, image.IsValid());
    return {valid, g_largest.load()};
}

struct Fixture {
    std::string name;
    std::string bytes;
    // Trailing bytes the decoder does not need: a GIF's trailer, a PNG's IEND chunk.
    size_t optionalTail;
};

// Builds the whole pictures that the tests below cut and overwrite. A new entry needs its
// optionalTail set to the number of final bytes that can go missing while the picture still
// decodes; too small a value makes the cutting test fail on a picture that is rightly accepted.
std::vector<Fixture> Fixtures() {
    const auto grid = MakeGrid(5, 4, 6, 0);
    const auto alpha = MakeGrid(5, 4, 6, 2);
    const auto nine = MakeGrid(5, 3, 9, 0);
    // Takes the options by position, in the order depth, header size, top-down, RLE, bit fields;
    // the remaining BmpOptions members keep their defaults.
    auto bmp = [](int bpp, int header, bool topDown, bool rle, bool bitFields) {
        BmpOptions o;
        o.bpp = bpp, o.header = header, o.topDown = topDown, o.rle = rle, o.bitFields = bitFields;
        return o;
    };
    return {
        {"png", WritePng(alpha, PngKind::Rgba), 12},
        {"png palette interlaced", WritePng(MakeGrid(9, 9, 5, 0), PngKind::Palette, true), 12},
        {"gif", WriteGif(grid, false), 1},
        {"gif interlaced transparent", WriteGif(alpha, true, true), 1},
        {"jpeg", WriteJpeg(grid), 0},
        {"jpeg progressive", WriteJpeg(grid, false, true), 0},
        {"tiff", WriteTiff(grid, false, false), 0},
        {"tiff lzw alpha", WriteTiff(alpha, true, true), 0},
        {"bmp 1", WriteBmp(MakeGrid(13, 3, 2, 0), bmp(1, 40, false, false, false)), 0},
        {"bmp 4", WriteBmp(nine, bmp(4, 40, false, false, false)), 0},
        {"bmp 8 core", WriteBmp(grid, bmp(8, 12, false, false, false)), 0},
        {"bmp 24 top-down", WriteBmp(grid, bmp(24, 40, true, false, false)), 0},
        {"bmp 32 v5", WriteBmp(alpha, bmp(32, 124, false, false, true)), 0},
        {"bmp 16 565", WriteBmp(grid, bmp(16, 40, false, false, true)), 0},
        {"bmp rle8", WriteBmp(grid, bmp(8, 40, false, true, false)), 0},
        {"bmp rle4", WriteBmp(nine, bmp(4, 40, false, true, false)), 0},
        {"ico bmp 8", WriteIcoBmp(alpha, 8), 0},
        {"ico bmp 32", WriteIcoBmp(alpha, 32), 0},
        {"ico png", WriteIcoPng(alpha), 12},
    };
}

// Writes the low byte first, as BMP, ICO and the TIFF fixture store numbers: 8000 is 0x1F40 and
// becomes 40 1F 00 00. It overwrites in place, so at + 3 must lie inside the string.
void Put32At(std::string& s, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + static_cast<size_t>(k)] = static_cast<char>(v >> (8 * k));
}

// High byte first, the order JPEG uses: 8000 becomes 1F 40.
void Put16BigAt(std::string& s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v >> 8);
    s[at + 1] = static_cast<char>(v & 0xFF);
}

// The CRC-32 that PNG chunks carry, computed bit by bit without a table. The term 0u - (crc & 1u)
// is all ones when the low bit is set and zero otherwise, so the polynomial is applied without a
// branch.
uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    // The loop variable is unsigned because a plain char of 0x80 or more may be negative and would
    // flip the upper 24 bits of crc as well.
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace

// The baseline for the tests below: a fixture that did not decode whole would pass the cutting
// test for the wrong reason.
TEST(BrokenPictures, EveryFixtureDecodesWhole) {
    for (const Fixture& f : Fixtures()) {
        const Result r = DecodeExactly(f.bytes);
        EXPECT_TRUE(r.valid) << f.name;
    }
}

TEST(BrokenPictures, CutShortAtEveryLength) {
    for (const Fixture& f : Fixtures()) {
        // Stops before the cuts that lose nothing but the optional tail: a 100-byte PNG with a
        // tail of 12 is cut to 0 through 87 bytes. The tail is added to n rather than subtracted
        // from the size, so the unsigned arithmetic cannot wrap.
        for (size_t n = 0; n + f.optionalTail < f.bytes.size(); ++n) {
            const Result r = DecodeExactly(f.bytes.substr(0, n));
            EXPECT_FALSE(r.valid) << f.name << " cut to " << n << " of " << f.bytes.size();
            EXPECT_LE(r.largest, kSmallAllocation) << f.name << " cut to " << n;
        }
    }
}

// Every byte of the first 160 overwritten in turn with values that make sizes, counts and
// offsets large, zero or negative: anything may decode, nothing may crash or allocate much.
TEST(BrokenPictures, HeaderBytesOverwritten) {
    for (const Fixture& f : Fixtures()) {
        for (size_t i = 0; i < std::min<size_t>(f.bytes.size(), 160); ++i)
            for (uint8_t v : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x7F}, uint8_t{0x80}}) {
                // A fresh copy each time, so exactly one byte differs from the whole picture and a
                // failure names the byte responsible.
                std::string broken = f.bytes;
                broken[i] = static_cast<char>(v);
                const Result r = DecodeExactly(broken);
                EXPECT_LE(r.largest, kSmallAllocation)
                    << f.name << " byte " << i << " = " << int{v};
            }
    }
}

// Collects named pictures in cases and decodes them in one loop near the end, where each must be
// refused without a large block. Most are small whole pictures with one or two size fields
// patched, so the declared size is far beyond the data present.
TEST(BrokenPictures, HugeDeclaredSizes) {
    const auto grid = MakeGrid(5, 4, 6, 0);
    BmpOptions o24;
    BmpOptions o8;
    o8.bpp = 8;
    const std::string bmp24 = WriteBmp(grid, o24), bmp8 = WriteBmp(grid, o8);
    const std::string ico = WriteIcoBmp(grid, 24);
    const std::string png = WritePng(grid, PngKind::Rgb), gif = WriteGif(grid, false);
    const std::string jpeg = WriteJpeg(grid), tiff = WriteTiff(grid, false, false);

    std::vector<std::pair<std::string, std::string>> cases;
    // Returns a copy with one field replaced; nesting two calls patches two fields. Offsets count
    // from the file's start, the 14-byte file header included: 10 is the pixel offset, 14 the
    // header size, 18 the width, 22 the height and 46 the colour count.
    auto bmpWith = [&](const std::string& base, size_t at, uint32_t v) {
        std::string s = base;
        Put32At(s, at, v);
        return s;
    };
    // 64,000,000 pixels lie below the limit of 2^26 (67,108,864), so this must fail for lack of
    // data, and before the 192 MB that 24-bit rows would need are allocated.
    cases.push_back({"bmp 8000 x 8000", bmpWith(bmpWith(bmp24, 18, 8000), 22, 8000)});
    // Refused for its side, since 40000 is above 32767. The next case has allowed sides but 900
    // million pixels.
    cases.push_back({"bmp 40000 wide", bmpWith(bmp24, 18, 40000)});
    cases.push_back({"bmp 30000 x 30000", bmpWith(bmpWith(bmp24, 18, 30000), 22, 30000)});
    // Both sides allowed, 2^27 pixels in all: the pixel limit refuses it.
    cases.push_back({"bmp 16384 x 8192", bmpWith(bmpWith(bmp24, 18, 16384), 22, 8192)});
    // As a signed 32-bit number this height has no positive counterpart, so turning a top-down
    // height around by negating it would overflow.
    cases.push_back({"bmp height -2^31", bmpWith(bmp24, 22, 0x80000000u)});
    // So close to 2^32 that a 32-bit sum wraps: 0xFFFFFFF0 + 0x20 gives 0x10, which would look
    // like an offset inside the file.
    cases.push_back({"bmp pixel offset past the end", bmpWith(bmp24, 10, 0xFFFFFFF0u)});
    cases.push_back({"bmp header size huge", bmpWith(bmp24, 14, 0xFFFFFFFFu)});
    cases.push_back({"bmp header size 64", bmpWith(bmp24, 14, 64)});
    cases.push_back({"bmp 1000 colours at 8 bits", bmpWith(bmp8, 46, 1000)});
    // Four bytes a colour makes this palette size wrap in 32 bits as well, to 0xFFFFFFFC.
    cases.push_back({"bmp 2^32-1 colours", bmpWith(bmp8, 46, 0xFFFFFFFFu)});
    cases.push_back({"bmp 256 colours, 6 present", bmpWith(bmp8, 46, 256)});
    {
        std::string s = ico;  // the directory claims 65535 entries
        s[4] = '\xFF', s[5] = '\xFF';
        cases.push_back({"ico 65535 entries", s});
        s = ico;
        Put32At(s, 6 + 8, 0xFFFFFFFFu);
        cases.push_back({"ico entry length huge", s});
        s = ico;
        Put32At(s, 6 + 12, 0xFFFFFFF0u);
        cases.push_back({"ico entry offset huge", s});
        s = ico;
        // The directory takes 6 bytes and its single entry 16, so the bitmap header starts at 22.
        // An icon's height field counts the colour rows and the mask rows together, hence 16000
        // for 8000.
        Put32At(s, 22 + 4, 8000);
        Put32At(s, 22 + 8, 16000);
        cases.push_back({"ico bitmap 8000 x 8000", s});
    }
    {
        // PNG with a consistent CRC: the IHDR chunk claims 8000 x 8000, 30000 x 30000 and
        // 16384 x 8192.
        for (const auto& [width, height] : {std::pair{8000u, 8000u}, std::pair{30000u, 30000u},
                                           std::pair{16384u, 8192u}}) {
            // Width is at bytes 16 to 19 and height at 20 to 23, high byte first; k picks the
            // field and b the byte within it.
            std::string s = png;
            for (int k = 0; k < 2; ++k)
                for (int b = 0; b < 4; ++b)
                    s[16 + 4 * k + b] = static_cast<char>((k ? height : width) >> (24 - 8 * b));
            // The CRC covers the 4-byte chunk type and the 13 data bytes, 12 through 28, and is
            // stored at 29. Left stale, it could get the picture refused before its size is looked
            // at.
            const uint32_t crc = Crc32(s.substr(12, 17));
            for (int b = 0; b < 4; ++b) s[29 + b] = static_cast<char>(crc >> (24 - 8 * b));
            cases.push_back({"png " + std::to_string(width) + " x " + std::to_string(height), s});
        }
    }
    // 8000 x 8000 fits the limits but not the data; 16384 x 8192 has both sides allowed and
    // 2^27 pixels in all, which the pixel limit refuses.
    const std::pair<uint16_t, uint16_t> declared[] = {{8000, 8000}, {16384, 8192}};
    const auto put16 = [](std::string& s, size_t at, uint16_t v) {
        s[at] = static_cast<char>(v & 0xFF), s[at + 1] = static_cast<char>(v >> 8);
    };
    for (const auto& [width, height] : declared) {
        const std::string size = std::to_string(width) + " x " + std::to_string(height);
        std::string s = gif;  // the logical screen and the frame
        put16(s, 6, width);
        put16(s, 8, height);
        cases.push_back({"gif screen " + size, s});
        // The marker byte is followed by left and top, two bytes each, which puts width at +5 and
        // height at +7. The first match is taken, so no earlier byte of the fixture may have this
        // value.
        const size_t frame = gif.find('\x2C');  // the image descriptor
        ASSERT_NE(frame, std::string::npos);
        s = gif;
        put16(s, frame + 5, width);
        put16(s, frame + 7, height);
        cases.push_back({"gif frame " + size, s});

        // After the baseline frame marker come a 2-byte length and a 1-byte precision, so height
        // is at +5 and width at +7, height first.
        const size_t sof = jpeg.find("\xFF\xC0", 0, 2);
        ASSERT_NE(sof, std::string::npos);
        s = jpeg;
        Put16BigAt(s, sof + 5, height);
        Put16BigAt(s, sof + 7, width);
        cases.push_back({"jpeg " + size, s});

        // The width and height entries of the TIFF directory (tags 256 and 257).
        s = tiff;
        int patched = 0;
        // The width and height may be stored as 16-bit (type 3) or 32-bit (type 4) values, so both
        // forms are searched for. The pattern is tag, type and a count of 1; the value follows at
        // +8.
        for (uint16_t tag : {uint16_t{256}, uint16_t{257}})
            for (uint16_t type : {uint16_t{3}, uint16_t{4}}) {
                const std::string entry{static_cast<char>(tag & 0xFF),
                                        static_cast<char>(tag >> 8),
                                        static_cast<char>(type),
                                        '\0',
                                        '\1',
                                        '\0',
                                        '\0',
                                        '\0'};
                const size_t at = s.find(entry);
                if (at == std::string::npos) continue;
                const uint16_t v = tag == 256 ? width : height;
                if (type == 3)
                    put16(s, at + 8, v);
                else
                    Put32At(s, at + 8, v);
                ++patched;
            }
        // One width and one height must have been found; otherwise the case would decode a picture
        // that still declares its true size.
        ASSERT_EQ(patched, 2);
        cases.push_back({"tiff " + size, s});
    }
    // Whole pictures whose data is all there: only the size limits refuse them.
    cases.push_back({"whole png 16384 x 8192", picturetest::WriteBlankPng(16384, 8192)});
    // One past the side limit with only 32768 pixels, so the pixel limit cannot be what refuses
    // it.
    cases.push_back({"whole png 32768 x 1", picturetest::WriteBlankPng(32768, 1)});
    for (const auto& [name, bytes] : cases) {
        const Result r = DecodeExactly(bytes);
        EXPECT_FALSE(r.valid) << name;
        EXPECT_LE(r.largest, kSmallAllocation) << name;
    }
    // The limits themselves: 2^26 pixels and 32767 a side are allowed (a blank 1-bit image of
    // 8192 x 8192 is 8 MB, so it is made only here, without decoding a picture of that size).
    const struct {
        int32_t width, height;
        bool allowed;
    } sizes[] = {{8192, 8192, true}, {8193, 8192, false}, {16384, 8192, false},
                 {32767, 1, true},   {32768, 1, false},   {1, 32768, false}};
    for (const auto& c : sizes) {
        CvxImage image;
        EXPECT_EQ(image.Create(c.width, c.height, 1, 0), c.allowed) << c.width << " x " << c.height;
    }
    // The same writer's output decodes at an allowed size, which ties the two refusals above to
    // size and not to the way blank pictures are written.
    EXPECT_TRUE(DecodeExactly(picturetest::WriteBlankPng(8192, 16)).valid);
}

TEST(BrokenPictures, RleRunsInsideTheImage) {
    // A 2 x 2 bitmap at 8 or 4 bits whose RLE data is given.
    auto rleBmp = [](int bpp, const std::string& data) {
        std::string s = "BM";
        auto put32 = [&](uint32_t v) {
            for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>(v >> (8 * k)));
        };
        auto put16 = [&](uint32_t v) {
            s.push_back(static_cast<char>(v & 0xFF));
            s.push_back(static_cast<char>(v >> 8));
        };
        const uint32_t colours = 2;
        // 14 + 40 + 2 * 4 = 62, where the RLE data starts; it must match the bytes put below.
        const uint32_t offset = 14 + 40 + colours * 4;
        put32(offset + static_cast<uint32_t>(data.size()));
        put32(0);
        put32(offset);
        put32(40);
        put32(2);
        put32(2);
        put16(1);
        put16(static_cast<uint32_t>(bpp));
        // Compression 1 is RLE8 and 2 is RLE4.
        put32(bpp == 8 ? 1 : 2);
        put32(static_cast<uint32_t>(data.size()));
        put32(0), put32(0), put32(colours), put32(0);
        put32(0x000000), put32(0xFFFFFF);
        return s + data;
    };
    auto bytes = [](std::initializer_list<int> v) {
        std::string s;
        for (int b : v) s.push_back(static_cast<char>(b));
        return s;
    };
    struct Case {
        const char* name;
        int bpp;
        std::string data;
        bool valid;
    };
    // Data comes in pairs: a count and a value, or 0 and a code. Code 0 ends the row, 1 ends the
    // bitmap, 2 moves by the next two bytes, and 3 or more starts a literal run of that many
    // pixels. In "a move", one pixel lands at x 0, the move goes 0 right and 1 up, and the next
    // pixel lands at x 1 of the second row.
    const Case cases[] = {
        {"two runs, end of bitmap", 8, bytes({2, 1, 0, 0, 2, 1, 0, 1}), true},
        {"a move", 8, bytes({1, 1, 0, 2, 0, 1, 1, 1, 0, 1}), true},
        {"rle4 runs", 4, bytes({2, 0x10, 0, 0, 2, 0x01, 0, 1}), true},
        {"run past the row", 8, bytes({3, 1, 0, 1}), false},
        {"run after moving to the row's end", 8, bytes({0, 2, 2, 0, 1, 1, 0, 1}), false},
        {"literal run past the row", 8, bytes({0, 3, 1, 1, 1, 0, 0, 1}), false},
        {"rle4 literal past the row", 4, bytes({0, 3, 0x11, 0x10, 0, 1}), false},
        {"move past the edge", 8, bytes({0, 2, 5, 0, 0, 1}), false},
        {"move below the image", 8, bytes({0, 2, 0, 9, 0, 1}), false},
        {"a third row", 8, bytes({2, 1, 0, 0, 2, 1, 0, 0, 2, 1, 0, 1}), false},
        {"literal run past the data", 8, bytes({0, 200, 1}), false},
        {"no end mark", 8, bytes({2, 1, 0, 0, 2, 1}), false},
        {"move cut short", 8, bytes({0, 2, 1}), false},
    };
    for (const Case& c : cases) {
        CvxImage image;
        const std::string file = rleBmp(c.bpp, c.data);
        std::vector<uint8_t> exact(file.begin(), file.end());
        EXPECT_EQ(image.Decode(exact.data(), exact.size()), c.valid) << c.name;
    }
    // The moved-over pixels keep index 0; the run lands after the move.
    CvxImage image;
    // From (0, 0) the move goes one right and one up, then a run of one pixel writes index 1 at
    // (1, 1).
    const std::string moved = rleBmp(8, bytes({0, 2, 1, 1, 1, 1, 0, 1}));
    ASSERT_TRUE(image.Decode(reinterpret_cast<const uint8_t*>(moved.data()), moved.size()));
    EXPECT_EQ(image.GetPixelIndex(0, 0), 0);
    EXPECT_EQ(image.GetPixelIndex(0, 1), 0);
    EXPECT_EQ(image.GetPixelIndex(1, 1), 1);
}
