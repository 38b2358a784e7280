#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/encodings.h"
#include "render/barcode/barcode.h"
#include "render/barcode/symbology.h"
#include "support/barcode_png.h"

using namespace vexil;

namespace {

struct Encoded {
    std::string pattern;
    std::string data;  // the data after encoding (check digits, leading zeros)
    int cols = 0;
    int rows = 0;
};

Encoded EncodeLinear(int type, const std::string& data, bool checkSum = false) {
    Cvx1DBarcodeCore core(type, checkSum);
    core.SetData(data);
    Encoded e;
    e.pattern = core.Encode(e.cols, e.rows);
    e.data = core.data();
    return e;
}

// The pattern as modules, '1' dark and '0' light, the widths 1, r, 1.5r and 2r rounded.
std::string Modules(const std::string& pattern, double ratio = 2) {
    const double factors[4] = {1, ratio, 1.5 * ratio, 2 * ratio};
    std::string out;
    for (char c : pattern)
        out.append(static_cast<size_t>(std::lround(factors[marvane::HexCharValue(c) & 3])),
                   marvane::HexCharValue(c) >> 2 ? '1' : '0');
    return out;
}

// The kinds of the bars, spaces left out: F full, s short, G guard, U upper half, L lower half.
std::string BarKinds(const std::string& pattern) {
    std::string out;
    for (char c : pattern) {
        const int kind = marvane::HexCharValue(c) >> 2;
        if (kind) out.push_back(" FsGUL"[kind]);
    }
    return out;
}

}  // namespace

TEST(LinearBarcode, PatternAlphabet) {
    // Every linear pattern uses only '0'-'9' and 'A'-'N'; cols is its length and rows 1.
    for (int type = vxbtCode25Intlv; type <= vxbtPharmacode_2T; ++type) {
        const Encoded e = EncodeLinear(type, type == vxbtCodeCodabar ? "A123B" : "12345");
        ASSERT_FALSE(e.pattern.empty()) << type;
        EXPECT_EQ(e.cols, static_cast<int>(e.pattern.size())) << type;
        EXPECT_EQ(e.rows, 1) << type;
        for (char c : e.pattern)
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'N')) << type << " " << c;
    }
}

TEST(LinearBarcode, DataRewrittenWithCheckDigitsAndZeros) {
    struct Case {
        int type;
        std::string input;
        bool checkSum;
        std::string data;
    } cases[] = {
        {vxbtCodeEAN13, "590123412345", true, "5901234123457"},
        {vxbtCodeEAN13, "5901234123450", true, "5901234123450"},   // 13 digits stay, even wrong
        {vxbtCodeEAN13, "590-1234-12345", true, "5901234123457"},  // non-digits removed
        {vxbtCodeEAN13, "123", false, "0000000000123"},
        {vxbtCodeEAN8, "1234567", true, "12345670"},
        {vxbtCodeEAN8, "123", false, "00000123"},
        {vxbtCodeEAN8, "123456789", false, "12345678"},
        {vxbtCodeUPC_A, "3600029145", true, "036000291452"},
        {vxbtCodeUPC_A, "36000291452", false, "036000291452"},
        // The UPC-E check digit is the one of the UPC-A number the six digits stand for
        // (06510000432 and 14252000006); over the six digits alone it would be 1 and 0.
        {vxbtCodeUPC_E0, "654321", true, "6543217"},
        {vxbtCodeUPC_E1, "425261", true, "4252611"},
        {vxbtCodeUPC_E0, "12345", false, "0012345"},
        {vxbtCodeUPC_Supp2, "12", true, "125"},
        {vxbtCodeUPC_Supp5, "52495", true, "524951"},
        {vxbtCodeUPC_Supp5, "52495", false, "52495"},
        {vxbtITF_14, "1234567890123", false, "01234567890123"},
        {vxbtCode39, "ABC", true, "ABC"},     // the check character is not added to the data
        {vxbtCode39X, "a+B%", true, "a+B%"},  // nor the full ASCII expansion
        {vxbtCodeCodabar, "12345", false, "12345"},
        {vxbtCodeMSI, "12a34", false, "1234"},
    };
    for (const auto& c : cases) {
        const Encoded e = EncodeLinear(c.type, c.input, c.checkSum);
        EXPECT_FALSE(e.pattern.empty()) << c.type << " " << c.input;
        EXPECT_EQ(e.data, c.data) << c.type << " " << c.input;
    }
}

TEST(LinearBarcode, Code128CodeSets) {
    const std::string gtin = "09501101530003";
    struct Case {
        std::string data;
        bool gs1;
        std::vector<int> values;
    } cases[] = {
        // Start B, A, B, Code C, 12, 34, Code B, C, D.
        {"AB1234CD", false, {104, 33, 34, 99, 12, 34, 100, 35, 36}},
        // Start C, 12, 34, Code B, 5.
        {"12345", false, {105, 12, 34, 100, 21}},
        {"A B", false, {104, 33, 0, 34}},
        // A final odd digit run gives its first digit to the set B run before it.
        {"AB12345", false, {104, 33, 34, 17, 99, 23, 45}},
        // An odd run in the middle gives its last digit to the set B run after it.
        {"12345AB", false, {105, 12, 34, 100, 21, 33, 34}},
        {"AB123CD", false, {104, 33, 34, 17, 18, 19, 35, 36}},
        // GS1: FNC1 after the start, nine digit pairs, Code B, A, B, C.
        {"01" + gtin + "10ABC", true, {105, 102, 1, 9, 50, 11, 1, 53, 0, 3, 10, 100, 33, 34, 35}},
        // In GS1 mode the separator (a space) is FNC1.
        {"10AB 21X", true, {104, 102, 17, 16, 33, 34, 102, 18, 17, 56}},
    };
    for (const auto& c : cases) EXPECT_EQ(Code128AutoValues(c.data, c.gs1), c.values) << c.data;

    // GS1-128 of a bracketed text runs in GS1 mode; a text without brackets does not.
    const Encoded gs1 = EncodeLinear(vxbtGS1Code128, "(01)" + gtin + "(10)ABC");
    EXPECT_EQ(gs1.data, "01" + gtin + "10ABC");
    const Encoded plain = EncodeLinear(vxbtGS1Code128, "01" + gtin + "10ABC");
    EXPECT_NE(gs1.pattern, plain.pattern);
    EXPECT_EQ(gs1.pattern.size(), plain.pattern.size() + 6);  // one FNC1 more
}

TEST(LinearBarcode, PatternTablesOfSymbologiesWithoutReader) {
    struct Case {
        int type;
        std::string data;
        bool checkSum;
        std::string modules;  // with bar ratio 2
    } cases[] = {
        // MSI: start 110, each bit 100 (0) or 110 (1), the check digit, stop 1001. The check
        // digit of 1234567 is 4: the digits at odd places from the right (7, 5, 3, 1) make
        // 1357, doubled 2714, digit sum 14, plus 2 + 4 + 6 gives 26.
        {vxbtCodeMSI, "1234567", false,
         "110"
         "100100100110"
         "100100110100"
         "100100110110"
         "100110100100"
         "100110100110"
         "100110110100"
         "100110110110"
         "100110100100"
         "1001"},
        // An even length: 1234 -> 2 and 4 make 24, doubled 48, 12, plus 1 + 3 -> check 4.
        {vxbtCodeMSI, "1234", false,
         "110"
         "100100100110"
         "100100110100"
         "100100110110"
         "100110100100"
         "100110100100"
         "1001"},
        // Two-digit add-on 12: 12 mod 4 = 0, both digits in set A.
        {vxbtCodeUPC_Supp2, "12", false,
         "1011"
         "0011001"
         "01"
         "0010011"},
        // Five-digit add-on 52495, check digit 1: sets B A B A A.
        {vxbtCodeUPC_Supp5, "52495", false,
         "1011"
         "0111001"
         "01"
         "0010011"
         "01"
         "0011101"
         "01"
         "0001011"
         "01"
         "0110001"},
        // Industrial 2 of 5 of 1 (wide narrow narrow narrow wide): wide bars 2 modules here.
        {vxbtCode25Ind, "1", false,
         "110110"
         "10"
         "110"
         "10"
         "10"
         "10"
         "110"
         "110"
         "10"
         "110"},
        // Matrix 2 of 5 of 1.
        {vxbtCode25Matrix, "1", false,
         "11101010"
         "11010110"
         "1110101"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Modules(EncodeLinear(c.type, c.data, c.checkSum).pattern), c.modules)
            << c.type << " " << c.data;

    // POSTNET: frame bars around five bars a digit, two of them full; narrow bars with spaces
    // of the bar ratio between them.
    const Encoded postnet = EncodeLinear(vxbtCodePostNet, "12345");
    EXPECT_EQ(BarKinds(postnet.pattern),
              "F"
              "sssFF"
              "ssFsF"
              "ssFFs"
              "sFssF"
              "sFsFs"
              "F");
    std::string bars = "1";
    for (int i = 1; i < 27; ++i) bars += "001";
    EXPECT_EQ(Modules(postnet.pattern), bars);
}

TEST(LinearBarcode, Pharmacode) {
    // One track: 91 generates narrow, narrow, wide, wide, wide, narrow and is drawn reversed.
    EXPECT_EQ(EncodeLinear(vxbtPharmacode_1T, "91").pattern, "40606060404");
    EXPECT_EQ(EncodeLinear(vxbtPharmacode_1T, "1").pattern, "4");
    EXPECT_EQ(EncodeLinear(vxbtPharmacode_1T, "2").pattern, "6");
    // Two tracks: 1234 = lower, full, lower, full, upper, lower, lower from the last bar.
    const Encoded two = EncodeLinear(vxbtPharmacode_2T, "1234");
    EXPECT_EQ(two.pattern, "K0K0G040K040K");
    EXPECT_EQ(BarKinds(two.pattern), "LLUFLFL");
    // 0, no digits and values beyond 64 bits draw nothing.
    EXPECT_TRUE(EncodeLinear(vxbtPharmacode_1T, "0").pattern.empty());
    EXPECT_TRUE(EncodeLinear(vxbtPharmacode_2T, "abc").pattern.empty());
    EXPECT_TRUE(EncodeLinear(vxbtPharmacode_1T, "99999999999999999999").pattern.empty());
}

TEST(LinearBarcode, GuardBars) {
    // EAN-13: the three guard patterns are guard bars, the digits plain bars.
    const Encoded ean = EncodeLinear(vxbtCodeEAN13, "5901234123457");
    EXPECT_EQ(BarKinds(ean.pattern),
              "GG" + std::string(12, 'F') + "GG" + std::string(12, 'F') + "GG");
    // UPC-A: the bars of the first and the last digit are raised to guard bars too.
    const Encoded upc = EncodeLinear(vxbtCodeUPC_A, "036000291452");
    EXPECT_EQ(BarKinds(upc.pattern),
              "GGGG" + std::string(10, 'F') + "GG" + std::string(10, 'F') + "GGGG");
    EXPECT_EQ(Modules(ean.pattern).size(), 95u);
    EXPECT_EQ(Modules(EncodeLinear(vxbtCodeEAN8, "12345670").pattern).size(), 67u);
    EXPECT_EQ(Modules(EncodeLinear(vxbtCodeUPC_E0, "1234565").pattern).size(), 51u);
}

TEST(LinearBarcode, InterleavedOddLength) {
    // An odd last digit is not encoded: 12345 gives the symbol of 1234.
    EXPECT_EQ(EncodeLinear(vxbtCode25Intlv, "12345").pattern,
              EncodeLinear(vxbtCode25Intlv, "1234").pattern);
    EXPECT_EQ(EncodeLinear(vxbtCode25Intlv, "12345").data, "12345");
    // A single digit leaves only start and stop.
    EXPECT_EQ(Modules(EncodeLinear(vxbtCode25Intlv, "7").pattern, 3),
              "1010"
              "1110"
              "1");
}

TEST(LinearBarcode, UnencodableData) {
    struct Case {
        int type;
        std::string data;
    } cases[] = {
        {vxbtCodeEAN13, "ABC"},                                // no digits left
        {vxbtCodeMSI, ""},          {vxbtCode93, "abc"},       // lower case is not in Code 93
        {vxbtCodeCodabar, "12E45"},                            // E is not in Codabar
        {vxbtCode39X, "A\xC8"},                                // full ASCII ends at 127
        {vxbtCode93X, "\x80"},      {vxbtCode128A, "AB\xFF"},  // set A has nothing above 127
        {vxbtCode128, ""},
    };
    for (const auto& c : cases) {
        const Encoded e = EncodeLinear(c.type, c.data);
        EXPECT_TRUE(e.pattern.empty()) << c.type << " " << c.data;
    }
    // Code 39 skips characters outside its table; the check counts only the encoded ones.
    EXPECT_EQ(EncodeLinear(vxbtCode39, "AbC", true).pattern,
              EncodeLinear(vxbtCode39, "AC", true).pattern);
}

// Each symbol is painted into a PNG and read back by zbarimg and by ZXingReader.
TEST(LinearBarcode, ReadersDecodeRenderedSymbols) {
    const std::string gtin = "09501101530003";
    const std::string gs = "\x1D";
    struct Case {
        int type;
        std::string input;
        bool checkSum;
        double ratio;
        std::string zbar;         // "TYPE:data", empty when zbarimg cannot read the type
        std::string zxingFormat;  // empty when only zbarimg is asked
        std::string zxingBytes;
        std::string zxingIdentifier;
    } cases[] = {
        {vxbtCodeEAN13, "590123412345", true, 2, "EAN-13:5901234123457", "EAN-13", "5901234123457",
         ""},
        {vxbtCodeEAN13, "4006381333931", false, 2, "EAN-13:4006381333931", "EAN-13",
         "4006381333931", ""},
        {vxbtCodeEAN8, "1234567", true, 2, "EAN-8:12345670", "EAN-8", "12345670", ""},
        {vxbtCodeUPC_A, "03600029145", true, 2, "UPC-A:036000291452", "UPC-A", "036000291452", ""},
        {vxbtCodeUPC_E0, "654321", true, 2, "UPC-E:06543217", "UPC-E", "06543217", ""},
        {vxbtCodeUPC_E1, "425261", true, 2, "", "UPC-E", "14252611", ""},
        {vxbtCode128, "AB1234CD", false, 2, "CODE-128:AB1234CD", "Code128", "AB1234CD", "]C0"},
        {vxbtCode128, "Hello, World! 0123456789", false, 2, "CODE-128:Hello, World! 0123456789",
         "Code128", "Hello, World! 0123456789", "]C0"},
        {vxbtCode128A, "HELLO\t1", false, 2, "CODE-128:HELLO\t1", "Code128", "HELLO\t1", ""},
        {vxbtCode128B, "Mixed Case 42", false, 2, "CODE-128:Mixed Case 42", "Code128",
         "Mixed Case 42", ""},
        {vxbtCode128C, "12345", false, 2, "CODE-128:12345", "Code128", "12345", ""},
        {vxbtGS1Code128, "(01)" + gtin + "(10)ABC(21)X", false, 2,
         "CODE-128:01" + gtin + "10ABC" + gs + "21X", "Code128", "01" + gtin + "10ABC" + gs + "21X",
         "]C1"},
        {vxbtCode39, "CODE-39 $/+%.", false, 3, "CODE-39:CODE-39 $/+%.", "Code39", "CODE-39 $/+%.",
         ""},
        // The check character of ABC is X (10 + 11 + 12 = 33); readers show it.
        {vxbtCode39, "ABC", true, 3, "CODE-39:ABCX", "Code39", "ABCX", ""},
        // Full ASCII as Code 39 character pairs.
        {vxbtCode39X, "a+B%", false, 3, "CODE-39:+A/KB/E", "Code39", "+A/KB/E", ""},
        {vxbtCode93, "CODE 93-$/+%.", false, 2, "CODE-93:CODE 93-$/+%.", "Code93", "CODE 93-$/+%.",
         ""},
        {vxbtCode93X, "a+B%-~\x7F", false, 2, "CODE-93:a+B%-~\x7F", "Code93", "a+B%-~\x7F", ""},
        {vxbtCode25Intlv, "1234567", false, 3, "I2/5:123456", "ITF", "123456", ""},
        {vxbtCode25Intlv, "12345678", false, 2.5, "I2/5:12345678", "ITF", "12345678", ""},
        {vxbtITF_14, "1234567890123", false, 3, "I2/5:01234567890123", "ITF", "01234567890123", ""},
        {vxbtCodeCodabar, "12345", false, 3, "Codabar:A12345B", "Codabar", "", ""},
        {vxbtCodeCodabar, "C-$:/.+0D", false, 3, "Codabar:C-$:/.+0D", "", "", ""},
    };
    vxtest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    int n = 0;
    for (const auto& c : cases) {
        const Encoded e = EncodeLinear(c.type, c.input, c.checkSum);
        ASSERT_FALSE(e.pattern.empty()) << c.input;
        const std::string png = dir.File("linear" + std::to_string(n++) + ".png");
        ASSERT_TRUE(vxtest::WriteLinearBarcodePng(png, e.pattern, 3, c.ratio, 120));
        if (!c.zbar.empty()) {
            std::string out;
            ASSERT_EQ(vxtest::ReadWithZbar(png, out), 0)
                << "zbarimg failed or missing: " << c.input;
            EXPECT_EQ(out, c.zbar + "\n") << c.input;
        }
        if (!c.zxingFormat.empty()) {
            const vxtest::ZXingResult r = vxtest::ReadWithZXing(png, c.zxingFormat);
            ASSERT_EQ(r.status, 0) << "ZXingReader failed or missing: " << c.input;
            EXPECT_EQ(r.format, c.zxingFormat) << c.input;
            if (!c.zxingBytes.empty()) {
                EXPECT_EQ(r.bytes, c.zxingBytes) << c.input;
            }
            if (!c.zxingIdentifier.empty()) {
                EXPECT_EQ(r.identifier, c.zxingIdentifier) << c.input;
            }
        }
    }
}

// Whole character sets, so that every table entry is read back once.
TEST(LinearBarcode, ReadersDecodeWholeCharacterSets) {
    std::string ascii, printable, control;
    for (int c = 1; c < 128; ++c) ascii.push_back(static_cast<char>(c));
    for (int c = 32; c < 127; ++c) printable.push_back(static_cast<char>(c));
    for (int c = 1; c < 32; ++c) control.push_back(static_cast<char>(c));
    std::string pairs;
    for (int v = 0; v < 100; ++v) pairs += std::to_string(v / 10) + std::to_string(v % 10);
    struct Case {
        int type;
        std::string data;
        double ratio;
        std::string format;
        std::string bytes;
    } cases[] = {
        {vxbtCode39, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", 3, "Code39",
         "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"},
        {vxbtCode93X, ascii, 2, "Code93", ascii},
        {vxbtCode128, printable, 2, "Code128", printable},
        {vxbtCode128A, control + "ABC_", 2, "Code128", control + "ABC_"},
        {vxbtCode128C, pairs, 2, "Code128", pairs},
        {vxbtCodeCodabar, "A0123456789-$:/.+B", 3, "Codabar", "0123456789-$:/.+"},
        {vxbtCode25Intlv,
         "00112233445566778899"
         "0918273645",
         3, "ITF",
         "00112233445566778899"
         "0918273645"},
    };
    vxtest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    int n = 0;
    for (const auto& c : cases) {
        const Encoded e = EncodeLinear(c.type, c.data);
        ASSERT_FALSE(e.pattern.empty()) << n;
        const std::string png = dir.File("set" + std::to_string(n) + ".png");
        ASSERT_TRUE(vxtest::WriteLinearBarcodePng(png, e.pattern, 2, c.ratio, 80));
        const vxtest::ZXingResult r = vxtest::ReadWithZXing(png, c.format);
        ASSERT_EQ(r.status, 0) << "ZXingReader failed or missing: case " << n;
        EXPECT_EQ(r.bytes, c.bytes) << n;
        ++n;
    }

    // EAN-13 with every leading digit (the parity table) and UPC-E with every check digit
    // (its parity table): the readers recompute the check digits from what they read.
    std::set<char> upcChecks;
    for (int i = 0; i < 60 && (upcChecks.size() < 10 || i < 10); ++i) {
        std::string png = dir.File("ean" + std::to_string(i) + ".png");
        if (i < 10) {
            const Encoded ean = EncodeLinear(
                vxbtCodeEAN13, std::to_string(i) + "0246813579" + std::to_string(9 - i), true);
            ASSERT_TRUE(vxtest::WriteLinearBarcodePng(png, ean.pattern, 3, 2, 100));
            const vxtest::ZXingResult r = vxtest::ReadWithZXing(png, "EAN-13");
            ASSERT_EQ(r.status, 0) << "ZXingReader failed or missing";
            EXPECT_EQ(r.bytes, ean.data);
        }
        const Encoded upce =
            EncodeLinear(vxbtCodeUPC_E0, std::to_string(100000 + i * 7919 % 900000), true);
        upcChecks.insert(upce.data.back());
        png = dir.File("upce" + std::to_string(i) + ".png");
        ASSERT_TRUE(vxtest::WriteLinearBarcodePng(png, upce.pattern, 3, 2, 100));
        const vxtest::ZXingResult r = vxtest::ReadWithZXing(png, "UPC-E");
        ASSERT_EQ(r.status, 0) << "ZXingReader failed or missing";
        EXPECT_EQ(r.bytes, "0" + upce.data);
    }
    EXPECT_EQ(upcChecks.size(), 10u);
}
