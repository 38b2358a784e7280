#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "render/barcode/barcode.h"
#include "render/barcode/pdf417_patterns.h"
#include "render/barcode/symbology.h"
#include "support/barcode_png.h"

using namespace vexil;

namespace barcode_pdf417_test {

namespace {

struct Symbol {
    std::string hex;
    int cols = 0;
    int rows = 0;
};

Symbol EncodePdf417(const std::string& data, int rows = 0, int columns = 0, int level = 0,
                    bool compact = false, double aspect = 6) {
    CvxPDF417Core core(rows, columns, level, compact, aspect);
    core.SetData(data);
    Symbol s;
    s.hex = core.Encode(s.cols, s.rows);
    return s;
}

// Data columns of a symbol from its width in modules.
int DataColumns(const Symbol& s, bool compact = false) {
    return (s.cols - (compact ? 35 : 69)) / 17;
}

vxtest::ZXingResult Read(const Symbol& s, const std::string& png) {
    EXPECT_TRUE(vxtest::WriteMatrixBarcodePng(png, s.hex, s.cols, s.rows, 2, 6));
    return vxtest::ReadWithZXing(png, "PDF417");
}

bool Contains(const std::vector<int>& v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

}  // namespace

TEST(Pdf417, CodewordPatternTable) {
    // Every pattern has four bars and four spaces of 1-6 modules and belongs to its cluster;
    // no pattern repeats.
    std::set<uint32_t> seen;
    for (int k = 0; k < 3; ++k)
        for (int cw = 0; cw < 929; ++cw) {
            const uint32_t p = 0x10000u | kPdf417Patterns[k][cw];
            int widths[8] = {}, n = 0, bit = 16;
            while (bit >= 0 && n < 8) {
                const uint32_t v = (p >> bit) & 1;
                while (bit >= 0 && ((p >> bit) & 1) == v) {
                    ++widths[n];
                    --bit;
                }
                EXPECT_EQ(v, n % 2 == 0 ? 1u : 0u);
                ++n;
            }
            ASSERT_EQ(n, 8) << k << " " << cw;
            ASSERT_LT(bit, 0) << k << " " << cw;
            for (int w : widths) EXPECT_TRUE(w >= 1 && w <= 6) << k << " " << cw;
            EXPECT_EQ((widths[0] - widths[2] + widths[4] - widths[6] + 9) % 9, 3 * k) << cw;
            EXPECT_TRUE(seen.insert(p).second) << k << " " << cw;
        }
}

TEST(Pdf417, Compaction) {
    // 13 digits inside text are compacted numerically, 12 stay in text compaction.
    std::vector<int> cw = Pdf417DataCodewords("ABC1234567890123DEF");
    EXPECT_TRUE(Contains(cw, 902));
    cw = Pdf417DataCodewords("ABC123456789012DEF");
    EXPECT_FALSE(Contains(cw, 902));
    // Only digits: numeric from eight on.
    EXPECT_EQ(Pdf417DataCodewords("12345678")[1], 902);
    EXPECT_NE(Pdf417DataCodewords("1234567")[1], 902);
    // Text first needs no latch: "AB" is one codeword 30 x 0 + 1.
    EXPECT_EQ(Pdf417DataCodewords("AB"), (std::vector<int>{0, 1}));
    // Bytes: 924 for a multiple of six, else 901; six bytes make five codewords.
    cw = Pdf417DataCodewords(std::string(6, '\x80'));
    EXPECT_EQ(cw.size(), 7u);
    EXPECT_EQ(cw[1], 924);
    cw = Pdf417DataCodewords(std::string(7, '\x80'));
    EXPECT_EQ(cw.size(), 8u);
    EXPECT_EQ(cw[1], 901);
    EXPECT_EQ(cw[7], 0x80);
    // One byte between text runs is shifted within text compaction.
    cw = Pdf417DataCodewords("Hello\x80World");
    EXPECT_TRUE(Contains(cw, 913));
    EXPECT_FALSE(Contains(cw, 901));
}

TEST(Pdf417, Limits) {
    // The most digits that fit: 61 groups of 44 and 26 more take 924 codewords with the
    // latch, plus the length descriptor; one digit more needs a codeword more.
    const std::string fits(2710, '7');
    EXPECT_EQ(Pdf417DataCodewords(fits).size(), 926u);
    EXPECT_TRUE(Pdf417DataCodewords(fits + "7").empty());
    const Symbol big = EncodePdf417(fits);
    ASSERT_FALSE(big.hex.empty());
    EXPECT_EQ(DataColumns(big) * big.rows, 928);
    EXPECT_TRUE(EncodePdf417(fits + "7").hex.empty());
    // Texts beyond 5,420 bytes are refused before compaction; those up to it that do not fit
    // fail in compaction.
    EXPECT_TRUE(EncodePdf417(std::string(5420, 'A')).hex.empty());
    EXPECT_TRUE(EncodePdf417(std::string(5421, '1')).hex.empty());
    EXPECT_TRUE(EncodePdf417("").hex.empty());
    // The text ends at its first zero byte.
    EXPECT_EQ(EncodePdf417(std::string("ABC\0DEF", 7)).hex, EncodePdf417("ABC").hex);
    EXPECT_TRUE(EncodePdf417(std::string("\0ABC", 4)).hex.empty());
}

TEST(Pdf417, Sizes) {
    const std::string text = "PDF417 sizes and limits, 1234567890123456 and some more text.";
    // A fixed rectangle that holds the data keeps its size.
    Symbol s = EncodePdf417(text, 20, 6);
    EXPECT_EQ(s.rows, 20);
    EXPECT_EQ(DataColumns(s), 6);
    EXPECT_EQ(s.cols, 17 * 6 + 69);
    EXPECT_EQ(s.hex.size(), static_cast<size_t>(s.rows) * ((s.cols + 7) / 8) * 2);
    // Three rows of two columns do not: the rows grow from the columns.
    s = EncodePdf417(std::string(300, 'x'), 3, 2);
    EXPECT_EQ(DataColumns(s), 2);
    EXPECT_GT(s.rows, 3);
    const int needed = static_cast<int>(Pdf417DataCodewords(std::string(300, 'x')).size());
    EXPECT_GE(2 * s.rows, needed + 2);
    // Fixed columns, fixed rows.
    s = EncodePdf417(text, 0, 4);
    EXPECT_EQ(DataColumns(s), 4);
    s = EncodePdf417(text, 5, 0);
    EXPECT_EQ(s.rows, 5);
    // Rows and columns beyond their ranges are clamped: at least 3 rows, at most 30 columns.
    s = EncodePdf417("A", 1, 40);
    EXPECT_EQ(s.rows, 3);
    EXPECT_EQ(DataColumns(s), 30);
    // A rectangle above 928 codewords becomes the largest square one.
    s = EncodePdf417(text, 90, 30);
    EXPECT_EQ(DataColumns(s), 29);
    EXPECT_EQ(s.rows, 32);
    s = EncodePdf417(text, 90, 12);
    EXPECT_EQ(DataColumns(s), 16);
    EXPECT_EQ(s.rows, 58);
    // The aspect of the box: a wide box gives more columns than a tall one.
    const Symbol wide = EncodePdf417(text, 0, 0, 0, false, 30);
    const Symbol tall = EncodePdf417(text, 0, 0, 0, false, 1);
    EXPECT_GT(DataColumns(wide), DataColumns(tall));
    EXPECT_FALSE(EncodePdf417(text, 0, 0, 0, false, -5).hex.empty());
    // A compact symbol is 34 modules narrower than a normal one with the same columns.
    const Symbol normal = EncodePdf417(text, 0, 5);
    const Symbol compact = EncodePdf417(text, 0, 5, 0, true);
    EXPECT_EQ(normal.cols - compact.cols, 34);
    EXPECT_EQ(normal.rows, compact.rows);
}

TEST(Pdf417, ReadersDecodeRenderedSymbols) {
    std::string printable;
    for (int c = 32; c < 127; ++c) printable.push_back(static_cast<char>(c));
    std::string allBytes;
    for (int c = 1; c < 256; ++c) allBytes.push_back(static_cast<char>(c));
    struct Case {
        std::string data;
        int rows, columns, level;
        bool compact;
        std::string ecLevel;  // expected, when not empty
    } cases[] = {
        {"Hello, World! 1234567890123", 0, 0, 0, false, ""},
        {"Hello, World! 1234567890123", 0, 0, 0, true, ""},
        // Every sub-mode change of text compaction.
        {printable + "\t\r\n" + printable, 0, 0, 0, false, ""},
        {"aBcD eF;<>@ xy!z 12ab:CD/e", 0, 0, 0, true, ""},
        {"abc"
         "DEF"
         "ghi"
         "!!"
         "jk"
         "("
         "LM"
         "&"
         "no"
         "~~~"
         "P",
         0, 8, 0, false, ""},
        // Bytes: 901 and 924, and a byte shifted inside text.
        {allBytes, 0, 0, 0, false, ""},
        {std::string(12, '\xA5'), 0, 0, 0, false, ""},
        {"Hello\x80World", 0, 0, 0, false, ""},
        // Long digit runs.
        {std::string(2710, '7'), 0, 0, 0, false, "0"},
        {"Total 123456789012345678901234567890 units", 0, 3, 0, true, ""},
        // The automatic level at each edge of its codeword bands (codeword 0 and two upper-case
        // letters per codeword): up to 40 codewords 2, up to 160 3, up to 320 4, then 5.
        {std::string(78, 'A'), 0, 0, 0, false, "2"},
        {std::string(80, 'A'), 0, 0, 0, false, "3"},
        {std::string(318, 'A'), 0, 0, 0, false, "3"},
        {std::string(320, 'A'), 0, 0, 0, false, "4"},
        {std::string(638, 'A'), 0, 0, 0, false, "4"},
        {std::string(640, 'A'), 0, 0, 0, false, "5"},
        // A requested level on a large symbol still gets the highest level that fits.
        {"ABC", 30, 30, 2, false, "8"},
        {"ABC", 3, 2, 0, false, ""},
    };
    vxtest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    int n = 0;
    for (const auto& c : cases) {
        const Symbol s = EncodePdf417(c.data, c.rows, c.columns, c.level, c.compact);
        ASSERT_FALSE(s.hex.empty()) << n;
        const vxtest::ZXingResult r = Read(s, dir.File("pdf" + std::to_string(n) + ".png"));
        ASSERT_EQ(r.status, 0) << "ZXingReader failed or missing: case " << n;
        EXPECT_EQ(r.format, "PDF417") << n;
        EXPECT_EQ(r.bytes, c.data) << n;
        if (!c.ecLevel.empty()) {
            EXPECT_EQ(r.ecLevel, c.ecLevel) << n;
        }
        ++n;
    }
}

}  // namespace barcode_pdf417_test
