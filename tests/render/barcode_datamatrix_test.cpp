#include <gtest/gtest.h>

#include "render/barcode/barcode.h"
#include "support/barcode_png.h"

using namespace vexil;

namespace {

struct Symbol {
    std::string hex;
    int cols = 0;
    int rows = 0;
    std::string data;
};

Symbol EncodeDm(bool gs1, const std::string& data, int encoding = 2, int size = 2,
                int moduleSize = 0) {
    CvxDmtxCore core(gs1, encoding, size, moduleSize);
    core.SetData(data);
    Symbol s;
    s.hex = core.Encode(s.cols, s.rows);
    s.data = core.data();
    return s;
}

std::string WritePng(const vxtest::TempDir& dir, const Symbol& s, int n) {
    const std::string png = dir.File("dm" + std::to_string(n) + ".png");
    EXPECT_TRUE(vxtest::WriteMatrixBarcodePng(png, s.hex, s.cols, s.rows, 5, 5, 3));
    return png;
}

}  // namespace

TEST(DataMatrix, Sizes) {
    struct Case {
        int setting;
        int rows, cols;
    } cases[] = {
        {2, 12, 12},     // automatic square size for "Hello"
        {5, 12, 12},     // 12 x 12
        {27, 144, 144},  // the largest square size
        {28, 8, 18},     // the rectangular sizes
        {29, 8, 32},    {33, 16, 48},
    };
    for (const auto& c : cases) {
        const Symbol s = EncodeDm(false, "Hello", 2, c.setting);
        ASSERT_FALSE(s.hex.empty()) << c.setting;
        EXPECT_EQ(s.rows, c.rows) << c.setting;
        EXPECT_EQ(s.cols, c.cols) << c.setting;
        EXPECT_EQ(s.hex.size(), static_cast<size_t>(s.rows) * ((s.cols + 7) / 8) * 2);
        // The finder pattern: a solid left column and bottom row.
        for (int r = 0; r < s.rows; ++r)
            EXPECT_TRUE(BarcodeMatrixModule(s.hex, s.cols, s.rows, r, 0));
        for (int col = 0; col < s.cols; ++col)
            EXPECT_TRUE(BarcodeMatrixModule(s.hex, s.cols, s.rows, s.rows - 1, col));
        EXPECT_FALSE(BarcodeMatrixModule(s.hex, s.cols, s.rows, 0, 1));  // alternating top row
    }
    // 10 x 10 holds three ASCII characters; more data than fits fails.
    EXPECT_EQ(EncodeDm(false, "ABC", 2, 4).rows, 10);
    EXPECT_TRUE(EncodeDm(false, "ABCDEFGHIJKLMNOP", 2, 4).hex.empty());
    // Size 3 leaves the shape to libdmtx.
    EXPECT_FALSE(EncodeDm(false, "Hello", 2, 3).hex.empty());
    // The module size does not change the symbol.
    EXPECT_EQ(EncodeDm(false, "Hello", 2, 2, 7).hex, EncodeDm(false, "Hello", 2, 2, 0).hex);
}

TEST(DataMatrix, BadInputGivesNothing) {
    EXPECT_TRUE(EncodeDm(false, "").hex.empty());
    // GS1 data must be bracketed.
    EXPECT_TRUE(EncodeDm(true, "0109501101530003").hex.empty());
    // Settings outside libdmtx's schemes and sizes.
    for (int encoding : {-5, 0, 1, 9, 1000})
        EXPECT_TRUE(EncodeDm(false, "ABC", encoding).hex.empty());
    for (int size : {-1, 0, 1, 34, 1000}) EXPECT_TRUE(EncodeDm(false, "ABC", 2, size).hex.empty());
    // With FNC1 on (GS1, or data starting with the FNC1 byte 232), data ending with 232 is
    // refused: libdmtx would abort the process on it.
    for (int encoding = 2; encoding <= 8; ++encoding) {
        EXPECT_TRUE(EncodeDm(false, "\xE8", encoding).hex.empty()) << encoding;
        EXPECT_TRUE(EncodeDm(false,
                             "\xE8"
                             "AB\xE8",
                             encoding)
                        .hex.empty())
            << encoding;
        EXPECT_TRUE(EncodeDm(true, "(10)AB\xE8", encoding).hex.empty()) << encoding;
    }
    EXPECT_FALSE(EncodeDm(false, "AB\xE8").hex.empty());  // no FNC1: an ordinary byte
    // Too much data for the largest symbol.
    EXPECT_TRUE(EncodeDm(false, std::string(4000, 'x')).hex.empty());
    // Data that an encodation cannot take (lower case in X12) gives nothing or a symbol;
    // either way no crash, for every encodation and some awkward bytes.
    const std::string awkward[] = {"abc",
                                   std::string("\0\x01\xFF\xE8", 4),
                                   "~~~~~",
                                   std::string(300, '\x80'),
                                   "\xE8"
                                   "AB",
                                   "A\xE8"
                                   "B"};
    for (int encoding = 2; encoding <= 8; ++encoding)
        for (const auto& d : awkward) {
            const Symbol s = EncodeDm(false, d, encoding);
            if (!s.hex.empty()) {
                EXPECT_EQ(s.hex.size(), static_cast<size_t>(s.rows) * ((s.cols + 7) / 8) * 2);
            }
        }
}

TEST(DataMatrix, ReadersDecodeRenderedSymbols) {
    const std::string gtin = "09501101530003";
    const std::string gs = "\x1D";
    struct Case {
        bool gs1;
        std::string data;
        int encoding, size;
        std::string bytes;       // what the readers find
        std::string identifier;  // "]d2" for GS1
        bool dmtxread;           // read by dmtxread as well
    } cases[] = {
        {false, "Hello, Data Matrix 123", 2, 2, "Hello, Data Matrix 123", "]d1", true},
        {false, "ASCII 0123456789", 3, 2, "ASCII 0123456789", "]d1", true},
        {false, "C40 UPPER CASE 2024", 4, 2, "C40 UPPER CASE 2024", "]d1", true},
        {false, "text lower case", 5, 2, "text lower case", "]d1", true},
        {false, "X12*DATA>123 ABC", 6, 2, "X12*DATA>123 ABC", "]d1", true},
        {false, "EDIFACT: A-Z 0-9 ;<=>?@", 7, 2, "EDIFACT: A-Z 0-9 ;<=>?@", "]d1", true},
        {false, "Base 256 \x01\x80\xFF", 8, 2, "Base 256 \x01\x80\xFF", "]d1", false},
        {false, "Rectangle", 2, 31, "Rectangle", "]d1", true},
        {false, std::string(1500, '7'), 2, 2, std::string(1500, '7'), "]d1", false},
        // GS1: FNC1 first, the separator after a variable-length value.
        {true, "(01)" + gtin + "(10)ABC(21)X", 2, 2, "01" + gtin + "10ABC" + gs + "21X", "]d2",
         false},
        {true, "(01)" + gtin + "(17)251231", 2, 2, "01" + gtin + "17251231", "]d2", false},
        // Data that starts with the FNC1 byte is GS1 data too.
        {false,
         "\xE8"
         "0109501101530003",
         2, 2, "01" + gtin, "]d2", false},
    };
    vxtest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    int n = 0;
    for (const auto& c : cases) {
        const Symbol s = EncodeDm(c.gs1, c.data, c.encoding, c.size);
        ASSERT_FALSE(s.hex.empty()) << n;
        const std::string png = WritePng(dir, s, n);
        const vxtest::ZXingResult r = vxtest::ReadWithZXing(png, "DataMatrix");
        ASSERT_EQ(r.status, 0) << "ZXingReader failed or missing: case " << n;
        EXPECT_EQ(r.format, "DataMatrix") << n;
        EXPECT_EQ(r.bytes, c.bytes) << n;
        EXPECT_EQ(r.identifier, c.identifier) << n;
        if (c.dmtxread) {
            std::string out;
            ASSERT_EQ(vxtest::RunProgram({"dmtxread", "-N1", png}, out), 0)
                << "dmtxread failed or missing: case " << n;
            EXPECT_EQ(out, c.bytes) << n;
        }
        ++n;
    }
}
