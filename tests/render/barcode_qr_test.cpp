#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <qrcodegen/qrcodegen.h>

#include "render/barcode/barcode.h"
#include "render/barcode/symbology.h"
#include "support/barcode_png.h"

using namespace vexil;

namespace barcode_qr_test {

namespace {

struct Symbol {
    std::string hex;
    int size = 0;
    std::string data;
};

Symbol EncodeQr(bool gs1, const std::string& data, int version = 0, int level = 1, int mask = 0) {
    CvxQRCodeCore core(gs1, version, level, mask);
    core.SetData(data);
    Symbol s;
    int cols = 0, rows = 0;
    s.hex = core.Encode(cols, rows);
    EXPECT_EQ(cols, rows);
    s.size = cols;
    s.data = core.data();
    return s;
}

// The error correction level (0 L, 1 M, 2 Q, 3 H) and the mask from the format information
// next to the top-left finder pattern.
void ReadFormat(const Symbol& s, int& level, int& mask) {
    auto at = [&](int x, int y) { return BarcodeMatrixModule(s.hex, s.size, s.size, y, x); };
    int bits = 0;
    auto put = [&](int i, bool dark) { bits |= (dark ? 1 : 0) << i; };
    for (int i = 0; i <= 5; ++i) put(i, at(8, i));
    put(6, at(8, 7));
    put(7, at(8, 8));
    put(8, at(7, 8));
    for (int i = 9; i < 15; ++i) put(i, at(14 - i, 8));
    const int data = (bits ^ 0x5412) >> 10;
    static constexpr int kLevels[4] = {1, 0, 3, 2};  // format bits 00 M, 01 L, 10 H, 11 Q
    level = kLevels[data >> 3];
    mask = data & 7;
}

// Modules in which the own encoder's symbol and qrcodegen's differ.
int Differing(const QrSymbolEncoder& own, const uint8_t* qr) {
    int n = 0;
    for (int y = 0; y < own.size(); ++y)
        for (int x = 0; x < own.size(); ++x) n += own.Module(y, x) != qrcodegen_getModule(qr, x, y);
    return n;
}

vxtest::ZXingResult Read(const Symbol& s, const std::string& png) {
    EXPECT_TRUE(vxtest::WriteMatrixBarcodePng(png, s.hex, s.size, s.size, 4, 4));
    return vxtest::ReadWithZXing(png, "QRCode");
}

}  // namespace

// The own encoder builds the same symbol as qrcodegen for the same segment, version, level and
// mask: data capacity, blocks, Reed-Solomon codewords, interleaving, function patterns,
// version and format information and masking, for every version and level.
TEST(QrSymbolEncoder, SameSymbolAsQrcodegen) {
    static constexpr qrcodegen_Ecc kEcc[4] = {qrcodegen_Ecc_LOW, qrcodegen_Ecc_MEDIUM,
                                              qrcodegen_Ecc_QUARTILE, qrcodegen_Ecc_HIGH};
    std::vector<uint8_t> temp(qrcodegen_BUFFER_LEN_MAX), qr(qrcodegen_BUFFER_LEN_MAX);
    for (int version = 1; version <= 40; ++version)
        for (int level = 0; level < 4; ++level) {
            const int mask = (version + level) % 8;
            // Byte data that fills the version: lower case letters are one byte segment.
            const int length = QrSymbolEncoder::DataCodewords(version, level) - 3;
            std::string data;
            for (int i = 0; i < length; ++i) data.push_back(static_cast<char>('a' + i % 26));
            QrSymbolEncoder own(false);
            ASSERT_TRUE(own.QrEncodeData(level, 0, mask, data)) << version << " " << level;
            ASSERT_EQ(own.version(), version);
            ASSERT_EQ(own.segments().size(), 1u);

            std::vector<uint8_t> buffer(
                qrcodegen_calcSegmentBufferSize(qrcodegen_Mode_BYTE, data.size()));
            const qrcodegen_Segment seg = qrcodegen_makeBytes(
                reinterpret_cast<const uint8_t*>(data.data()), data.size(), buffer.data());
            ASSERT_TRUE(qrcodegen_encodeSegmentsAdvanced(&seg, 1, kEcc[level], version, version,
                                                         static_cast<qrcodegen_Mask>(mask), false,
                                                         temp.data(), qr.data()));
            ASSERT_EQ(qrcodegen_getSize(qr.data()), own.size());
            EXPECT_EQ(Differing(own, qr.data()), 0) << "version " << version << " level " << level;
        }

    // Numeric and alphanumeric segments too.
    for (const std::string data : {"0123456789012345678901234567", "HELLO WORLD $%*+-./:"}) {
        QrSymbolEncoder own(false);
        ASSERT_TRUE(own.QrEncodeData(2, 3, 5, data));
        ASSERT_TRUE(qrcodegen_encodeText(data.c_str(), temp.data(), qr.data(),
                                         qrcodegen_Ecc_QUARTILE, 3, 3, qrcodegen_Mask_5, false));
        EXPECT_EQ(Differing(own, qr.data()), 0) << data;
    }
}

TEST(QrSymbolEncoder, CapacitiesAndVersionChoice) {
    // Data codewords of the standard's table.
    EXPECT_EQ(QrSymbolEncoder::DataCodewords(1, 0), 19);
    EXPECT_EQ(QrSymbolEncoder::DataCodewords(1, 3), 9);
    EXPECT_EQ(QrSymbolEncoder::DataCodewords(10, 1), 216);
    EXPECT_EQ(QrSymbolEncoder::DataCodewords(40, 0), 2956);
    EXPECT_EQ(QrSymbolEncoder::DataCodewords(40, 3), 1276);

    // 17 bytes fit version 1-L exactly (4 + 8 + 136 bits); 18 need version 2.
    QrSymbolEncoder e(false);
    ASSERT_TRUE(e.QrEncodeData(0, 0, -1, std::string(17, 'x')));
    EXPECT_EQ(e.version(), 1);
    EXPECT_EQ(e.size(), 21);
    ASSERT_TRUE(e.QrEncodeData(0, 0, -1, std::string(18, 'x')));
    EXPECT_EQ(e.version(), 2);
    // A version asked for is used when the data fits it, and fails when too small.
    ASSERT_TRUE(e.QrEncodeData(0, 5, -1, std::string(18, 'x')));
    EXPECT_EQ(e.version(), 5);
    EXPECT_FALSE(e.QrEncodeData(0, 1, -1, std::string(18, 'x')));
    EXPECT_EQ(e.size(), 0);
    // Count indicators grow with version 10: 230 bytes still fit version 9-L (232 codewords),
    // 231 go to version 10, written with 16-bit counts.
    ASSERT_TRUE(e.QrEncodeData(0, 0, -1, std::string(230, 'x')));
    EXPECT_EQ(e.version(), 9);
    ASSERT_TRUE(e.QrEncodeData(0, 0, -1, std::string(231, 'x')));
    EXPECT_EQ(e.version(), 10);
    // The most bytes version 40-L holds, then one more.
    ASSERT_TRUE(e.QrEncodeData(0, 0, -1, std::string(2953, 'x')));
    EXPECT_EQ(e.version(), 40);
    EXPECT_FALSE(e.QrEncodeData(0, 0, -1, std::string(2954, 'x')));
    // Settings outside the tables.
    EXPECT_FALSE(e.QrEncodeData(4, 0, -1, "x"));
    EXPECT_FALSE(e.QrEncodeData(0, 41, -1, "x"));
    EXPECT_FALSE(e.QrEncodeData(0, 0, 8, "x"));
}

TEST(QrSymbolEncoder, Segments) {
    using M = QrSymbolEncoder;
    struct Case {
        std::string data;
        std::vector<std::pair<M::Mode, int>> segments;
    } cases[] = {
        {"12345", {{M::kNumeric, 5}}},
        {"ABC123", {{M::kAlphanumeric, 6}}},  // cheaper as one alphanumeric segment
        {"ABCDEFGH1234567890123", {{M::kAlphanumeric, 8}, {M::kNumeric, 13}}},
        {"abc", {{M::kByte, 3}}},
        {"abcDEF", {{M::kByte, 6}}},             // a short alphanumeric run joins bytes
        {"\x93\xfa\x96\x7b", {{M::kKanji, 4}}},  // Shift JIS double-byte characters
        {"\x93\x20", {{M::kByte, 2}}},           // no Shift JIS second byte
    };
    for (const auto& c : cases) {
        QrSymbolEncoder e(false);
        ASSERT_TRUE(e.QrEncodeData(1, 0, -1, c.data)) << c.data;
        std::vector<std::pair<M::Mode, int>> got;
        for (const auto& s : e.segments()) got.emplace_back(s.mode, s.length);
        EXPECT_EQ(got, c.segments) << c.data;
    }

    // In GS1 data a '%' (FNC1, or "%%" for a '%') never goes into a byte segment, where
    // readers would take it as a literal '%'.
    QrSymbolEncoder gs1(true);
    const std::string element = "10ab%21cd%%ef%91x";
    ASSERT_TRUE(gs1.QrEncodeData(0, 0, -1, element));
    size_t pos = 0;
    for (const auto& s : gs1.segments()) {
        const std::string part = element.substr(pos, static_cast<size_t>(s.length));
        if (part.find('%') != std::string::npos) {
            EXPECT_EQ(s.mode, M::kAlphanumeric) << part;
        }
        pos += static_cast<size_t>(s.length);
    }
    EXPECT_EQ(pos, element.size());
    // The same data without GS1 merges into one byte segment.
    QrSymbolEncoder plain(false);
    ASSERT_TRUE(plain.QrEncodeData(0, 0, -1, element));
    EXPECT_EQ(plain.segments().size(), 1u);
}

TEST(QrCode, PlainVersionLevelMask) {
    // 12345 is one numeric segment in version 1, raised to level H because it still fits.
    Symbol s = EncodeQr(false, "12345");
    ASSERT_EQ(s.size, 21);
    int level = -1, mask = -1;
    ReadFormat(s, level, mask);
    EXPECT_EQ(level, 3);
    // Level settings: 2, 3, 4 give M, Q, H; 1 and below L, above 4 H (without boost room).
    const std::string fill(100, 'x');  // version 5 at L leaves no room to raise the level
    struct LevelCase {
        int setting, level;
    } levels[] = {{-3, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {9, 3}};
    for (const auto& c : levels) {
        s = EncodeQr(false, fill, 0, c.setting);
        ASSERT_FALSE(s.hex.empty());
        ReadFormat(s, level, mask);
        EXPECT_EQ(level, c.level) << c.setting;
    }
    // QRCodeMask 3 draws mask pattern 2 in both encoders; 0 and 9 choose one.
    s = EncodeQr(false, "MASK", 0, 1, 3);
    ReadFormat(s, level, mask);
    EXPECT_EQ(mask, 2);
    s = EncodeQr(true, "(10)MASK", 0, 1, 3);
    ReadFormat(s, level, mask);
    EXPECT_EQ(mask, 2);
    for (int setting : {1, 2, 3, 4, 5, 6, 7, 8}) {
        ReadFormat(EncodeQr(true, "(10)MASK", 2, 1, setting), level, mask);
        EXPECT_EQ(mask, setting - 1);
        ReadFormat(EncodeQr(false, "MASK", 2, 1, setting), level, mask);
        EXPECT_EQ(mask, setting - 1);
    }
    EXPECT_FALSE(EncodeQr(false, "MASK", 0, 1, 9).hex.empty());
    // A fixed version.
    EXPECT_EQ(EncodeQr(false, "12345", 7).size, 45);
    EXPECT_EQ(EncodeQr(true, "(10)1", 7).size, 45);
}

TEST(QrCode, AutomaticMaskIsTheOneQrcodegenChooses) {
    // The symbol is made with mask 0 and masked by the library's penalty outside it: it must
    // equal the library's own automatic choice, module for module, for every version, level
    // and kind of text.
    static constexpr qrcodegen_Ecc kEcc[4] = {qrcodegen_Ecc_LOW, qrcodegen_Ecc_MEDIUM,
                                              qrcodegen_Ecc_QUARTILE, qrcodegen_Ecc_HIGH};
    std::vector<uint8_t> temp(qrcodegen_BUFFER_LEN_MAX), qr(qrcodegen_BUFFER_LEN_MAX);
    const std::string kinds[] = {"0123456789", "HELLO WORLD $%*+-./:", "Mixed case, bytes ~!"};
    int masks[8] = {};
    std::vector<int> lengths;
    for (int n = 1; n <= 400; n += 3) lengths.push_back(n);
    lengths.insert(lengths.end(), {800, 1501});  // up to 161 modules a side
    int largest = 0;
    for (int n : lengths) {
        for (int level = 1; level <= 4; ++level) {
            const std::string& kind = kinds[static_cast<size_t>(n % 3)];
            std::string text;
            for (int i = 0; i < n; ++i)
                text += kind[static_cast<size_t>((i * 7 + n) % kind.size())];
            SCOPED_TRACE(std::to_string(n) + " characters, level " + std::to_string(level));
            const Symbol own = EncodeQr(false, text, 0, level);
            ASSERT_TRUE(qrcodegen_encodeText(text.c_str(), temp.data(), qr.data(), kEcc[level - 1],
                                             1, 40, qrcodegen_Mask_AUTO, true));
            const int size = qrcodegen_getSize(qr.data());
            ASSERT_EQ(own.size, size);
            largest = std::max(largest, size);
            int differing = 0;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    differing += BarcodeMatrixModule(own.hex, size, size, y, x) !=
                                 qrcodegen_getModule(qr.data(), x, y);
            ASSERT_EQ(differing, 0);
            int lv = 0, mask = 0;
            ReadFormat(own, lv, mask);
            ++masks[mask];
        }
    }
    // Every mask was chosen somewhere, so the comparison covered them all, and symbols of more
    // than 128 modules a side were among them.
    for (int k = 0; k < 8; ++k) EXPECT_GT(masks[k], 0) << k;
    EXPECT_GT(largest, 128);
}

TEST(QrCode, TooMuchDataOrBadSettings) {
    // GS1 QR Code with version 1 and data needing version 2 draws nothing; so does plain QR
    // Code with version 1 and too much data.
    const std::string gs1Data = "(01)09501101530003(10)ABCDEFGHIJKLMNOP";
    EXPECT_FALSE(EncodeQr(true, gs1Data).hex.empty());
    EXPECT_GT(EncodeQr(true, gs1Data).size, 21);
    EXPECT_TRUE(EncodeQr(true, gs1Data, 1).hex.empty());
    EXPECT_TRUE(EncodeQr(false, std::string(50, 'x'), 1).hex.empty());
    EXPECT_TRUE(EncodeQr(false, std::string(3000, 'x')).hex.empty());
    EXPECT_TRUE(EncodeQr(true, "(10)" + std::string(3000, 'x')).hex.empty());
    // Versions above 40 are outside the tables.
    EXPECT_TRUE(EncodeQr(false, "1", 41).hex.empty());
    EXPECT_TRUE(EncodeQr(true, "(10)1", 41).hex.empty());
    // GS1 data must be bracketed; empty data and data ending at once draw nothing.
    EXPECT_TRUE(EncodeQr(true, "0109501101530003").hex.empty());
    EXPECT_TRUE(EncodeQr(false, "").hex.empty());
    EXPECT_TRUE(EncodeQr(false, std::string("\0abc", 4)).hex.empty());
    // The text ends at its first zero byte.
    EXPECT_EQ(EncodeQr(false, std::string("abc\0def", 7)).hex, EncodeQr(false, "abc").hex);
}

TEST(QrCode, ReadersDecodeRenderedSymbols) {
    const std::string gtin = "09501101530003";
    const std::string gs = "\x1D";
    struct Case {
        bool gs1;
        std::string data;
        int version, level;
        std::string bytes;       // what the reader finds
        std::string identifier;  // "]Q3" for GS1, "]Q1" for plain text
        std::string ecLevel;
        // ZXingReader 1.4 drops everything after a "%%" of GS1 data; zbarimg judges those.
        bool zxingReadsBytes = true;
        std::string zbarText = {};  // when zbarimg shows other than the bytes
    } cases[] = {
        {false, "12345", 0, 1, "12345", "]Q1", "H"},
        {false, "Hello, QR Code! https://example.org/?a=1&b=2", 0, 2,
         "Hello, QR Code! https://example.org/?a=1&b=2", "]Q1", ""},
        {false, std::string(1000, 'Z'), 0, 1, std::string(1000, 'Z'), "]Q1", ""},
        // GS1: FNC1 first, the element strings joined where the AIs have predefined lengths.
        {true, "(01)" + gtin + "(17)251231(10)AB-123", 0, 1,
         "01" + gtin +
             "17251231"
             "10AB-123",
         "]Q3", ""},
        {true, "(10)AB-123(01)" + gtin, 0, 1, "10AB-123" + gs + "01" + gtin, "]Q3", ""},
        // A '%' in a value is written %% and read as '%'.
        {true, "(10)A%B(21)X%", 0, 1, "10A%B" + gs + "21X%", "]Q3", "", false},
        // Separators between byte-mode values stay FNC1.
        {true, "(10)ab(21)cd(91)efgh", 0, 1, "10ab" + gs + "21cd" + gs + "91efgh", "]Q3", ""},
        {true, "(10)lower case text(21)more lower case(240)x", 0, 2,
         "10lower case text" + gs + "21more lower case" + gs + "240x", "]Q3", ""},
        {true, "(01)" + gtin + "(10)" + std::string(400, '7') + "(21)abc", 0, 4,
         "01" + gtin + "10" + std::string(400, '7') + gs + "21abc", "]Q3", "H"},
        // Kanji segments (Shift JIS) and the other modes around them.
        {true,
         "(91)\x93\xfa\x96\x7b"
         "ABC12345678",
         0, 1,
         "91\x93\xfa\x96\x7b"
         "ABC12345678",
         "]Q3", "", true,
         "91\xE6\x97\xA5\xE6\x9C\xAC"
         "ABC12345678"},
    };
    vxtest::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    int n = 0;
    for (const auto& c : cases) {
        const Symbol s = EncodeQr(c.gs1, c.data, c.version, c.level);
        ASSERT_FALSE(s.hex.empty()) << n;
        const vxtest::ZXingResult r = Read(s, dir.File("qr" + std::to_string(n) + ".png"));
        ASSERT_EQ(r.status, 0) << "ZXingReader failed or missing: case " << n;
        EXPECT_EQ(r.format, "QRCode") << n;
        if (c.zxingReadsBytes) {
            EXPECT_EQ(r.bytes, c.bytes) << n;
        }
        EXPECT_EQ(r.identifier, c.identifier) << n;
        if (!c.ecLevel.empty()) {
            EXPECT_EQ(r.ecLevel, c.ecLevel) << n;
        }
        // zbarimg reads QR Code too, FNC1 separators included.
        std::string out;
        ASSERT_EQ(vxtest::ReadWithZbar(dir.File("qr" + std::to_string(n) + ".png"), out), 0)
            << "zbarimg failed or missing: case " << n;
        EXPECT_EQ(out, "QR-Code:" + (c.zbarText.empty() ? c.bytes : c.zbarText) + "\n") << n;
        ++n;
    }
}

}  // namespace barcode_qr_test
