// Encoders of PDF fonts: the fixed table of encoding names, the rule that picks an encoding for a
// font, the single-byte encoders with their code tables and /Differences, the Identity CMap
// encoders, and the ToUnicode CMaps of the two-byte fonts.
//
// Failures: a character a single-byte encoder cannot represent throws CpdfException 0x1103 with
// the character as its value. Encoders are shared by every document and thread; their reverse
// look-up is built aside and published complete, so encoding never sees it half made.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace marvane {

class CpdfStream;

// Positions in the fixed table of encoding names.
enum CpdfEncodingNameIndex : int {
    kPdfEncFontEmb = 0,
    kPdfEncIdentityH = 1,
    kPdfEncFontSpecific = 2,
    kPdfEncStandard = 3,
    kPdfEncMacRoman = 4,
    kPdfEncWinAnsi = 5,
    // 6-19 ISO8859-2 .. ISO8859-16, 20-28 CP1250 .. CP1258, 29 KOI8-R
    kPdfEncKoi8R = 29,
    kPdfEncGbk = 30,
    kPdfEncBig5 = 31,
    kPdfEncJapanese = 32,
    kPdfEncKorean = 33,
    kPdfEncNotdef = 34,  // the glyph name ".notdef"
    kPdfEncNameCount = 35,
};

// The name at a position of the table; every encoder and cache key points into the table, so
// equal names are equal pointers.
const char* PdfEncodingName(int index);
// The table's pointer for a name text, or null when the table has no such name.
const char* FindPdfEncodingName(const char* text);

// Generated code tables: the Unicode value of each code 32-255 (0 = no character).
inline constexpr int kPdfCodeTableCount = 28;
struct CpdfCodeTableRow {
    const char* name;
    const char* baseEncoding;
    uint16_t codes[224];
};
extern const CpdfCodeTableRow kPdfCodeTables[kPdfCodeTableCount];

// Generated glyph names of /Differences, sorted by Unicode value.
struct CpdfGlyphName {
    uint16_t value;
    const char* name;
};
extern const CpdfGlyphName kPdfGlyphNames[];
extern const size_t kPdfGlyphNameCount;
// The glyph name of a Unicode value; ".notdef" for 0 and for values the table lacks.
const char* PdfGlyphName(uint32_t value);

class CpdfEncoder {
public:
    enum Kind : int { kSingleByte = 0, kCMap = 1 };

    CpdfEncoder(const char* name, int kind) : name_(name), kind_(kind) {}
    virtual ~CpdfEncoder();
    CpdfEncoder(const CpdfEncoder&) = delete;
    CpdfEncoder& operator=(const CpdfEncoder&) = delete;

    // The font dictionary's /Encoding entry (nothing for a CMap encoder).
    virtual void WriteEncoding(CpdfStream& out) const = 0;
    // The code of a code point; 0 when it cannot be encoded.
    virtual uint32_t EncodeChar(uint32_t codePoint) const = 0;
    // Builds what makes encoding fast; later calls do nothing.
    virtual void Prepare() = 0;

    const char* name() const { return name_; }
    int kind() const { return kind_; }

private:
    const char* name_;
    int kind_;
};

// One byte per character through a named code table.
class CpdfBasicEncoder : public CpdfEncoder {
public:
    // `name` points into the table of encoding names.
    CpdfBasicEncoder(const char* name, const CpdfCodeTableRow& row);
    ~CpdfBasicEncoder() override;

    void WriteEncoding(CpdfStream& out) const override;
    uint32_t EncodeChar(uint32_t codePoint) const override;
    void Prepare() override;

    // The codes of the text, one byte per code point, appended to `out`. Throws 0x1103 for a
    // code point the table lacks (U+0000 and the controls below U+0020 always fail). Returns
    // the number of code points.
    size_t EncodeText(const char16_t* text, size_t length, std::string& out) const;

    const char* baseEncoding() const { return baseEncoding_; }
    int firstCode() const { return firstCode_; }
    int lastCode() const { return lastCode_; }
    // The Unicode value of a code (0 = no character).
    uint16_t CodeValue(int code) const { return table_[code & 0xFF]; }
    bool IsDifference(int code) const { return differences_[code & 0xFF] != 0; }
    bool hasDifferences() const { return hasDifferences_; }
    bool IsPrepared() const { return reverse_.load(std::memory_order_acquire) != nullptr; }

private:
    struct Reverse;
    uint8_t Lookup(uint32_t codePoint) const;

    const char* baseEncoding_;
    int firstCode_ = 32;
    int lastCode_ = 255;
    uint16_t table_[256] = {};
    uint8_t differences_[256] = {};
    bool hasDifferences_ = false;
    std::atomic<const Reverse*> reverse_{nullptr};
};

// Two-byte codes through a CMap; everything is encodable.
class CpdfCMapEncoder : public CpdfEncoder {
public:
    CpdfCMapEncoder(const char* name, const char* registry, const char* ordering, int supplement)
        : CpdfEncoder(name, kCMap), registry_(registry), ordering_(ordering),
          supplement_(supplement) {}

    void WriteEncoding(CpdfStream&) const override {}
    uint32_t EncodeChar(uint32_t) const override { return 1; }
    void Prepare() override {}

    const char* registry() const { return registry_; }
    const char* ordering() const { return ordering_; }
    int supplement() const { return supplement_; }

private:
    const char* registry_;
    const char* ordering_;
    int supplement_;
};

// Embedded subsets: "FontEmb", Adobe-Identity-0.
class CpdfEmbEncoder : public CpdfCMapEncoder {
public:
    CpdfEmbEncoder();
};

// Fonts that are not embedded and show glyph indexes: "Identity-H", Adobe-Identity-0.
class CpdfIdentityHEncoder : public CpdfCMapEncoder {
public:
    CpdfIdentityHEncoder();
};

// The encoding of a font: embedded -> "FontEmb"; all Unicode -> "Identity-H"; else by the
// Windows charset (0 WinAnsi, 2 MacRoman, 161 CP1253, 162 CP1254, 177 CP1255, 178 CP1256,
// 186 CP1257, 204 CP1251, 238 CP1250, anything else Identity-H). The CJK code-page CMaps are
// never chosen: CJK text is written as two-byte glyph codes.
const char* ChooseEncodingName(bool embed, bool allUnicode, int charset);
// The encoder of a name from the table: "FontEmb", a single-byte table row, else Identity-H.
std::unique_ptr<CpdfEncoder> CreateEncoder(const char* name);

// One line of a ToUnicode CMap: the font's code (a CID or glyph index) and its code point.
struct CpdfToUnicodeEntry {
    uint16_t code;
    uint32_t codePoint;
};
// Writes a ToUnicode CMap (lines end in CR LF) with the entries in the given order.
// `cmapName` goes after "/CMapName /"; `wideRange` is the codespace end written when the font
// has shown a character outside the Basic Multilingual Plane ("000FFFFF" or "0000FFFF").
// Code points are written as UTF-16BE: 4 digits in the plane, a surrogate pair (8 digits)
// beyond it.
void WriteToUnicodeCMap(CpdfStream& out, const char* cmapName, bool supplementary,
                        const char* wideRange, const std::vector<CpdfToUnicodeEntry>& entries);

}  // namespace marvane
