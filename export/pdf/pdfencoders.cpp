/*
 * Maps characters to the codes of a PDF font and writes the dictionary and CMap text that maps
 * them back. ChooseEncodingName picks a name and CreateEncoder makes the encoder for it; names
 * travel as pointers into one table, so they can be compared by address. A single-byte encoder
 * merges a code table row with its base row and marks the codes where the two differ. Prepare is
 * optional: it publishes a sorted reverse table, and look-ups give the same answers without it,
 * only slower.
 */
#include "export/pdf/pdfencoders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "export/pdf/pdfobjects.h"
#include "export/pdf/pdfstream.h"

namespace marvane {

namespace {

// The order must match CpdfEncodingNameIndex, whose constants index this array. The last entry is
// a glyph name, kept here for PdfGlyphName to return.
const char* const kEncodingNames[kPdfEncNameCount] = {
    "FontEmb",      "Identity-H",   "FontSpecific", "StandardEncoding", "MacRomanEncoding",
    "WinAnsiEncoding", "ISO8859-2", "ISO8859-3",    "ISO8859-4",        "ISO8859-5",
    "ISO8859-6",    "ISO8859-7",    "ISO8859-8",    "ISO8859-9",        "ISO8859-10",
    "ISO8859-11",   "ISO8859-13",   "ISO8859-14",   "ISO8859-15",       "ISO8859-16",
    "CP1250",       "CP1251",       "CP1252",       "CP1253",           "CP1254",
    "CP1255",       "CP1256",       "CP1257",       "CP1258",           "KOI8-R",
    "GBK-EUC-H",    "ETen-B5-H",    "90msp-RKSJ-H", "KSCms-UHC-H",      ".notdef",
};

const CpdfCodeTableRow* FindRow(const char* name) {
    for (const CpdfCodeTableRow& row : kPdfCodeTables)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

}  // namespace

const char* PdfEncodingName(int index) {
    if (index < 0 || index >= kPdfEncNameCount) return nullptr;
    return kEncodingNames[index];
}

// Returns the table's own pointer, not the caller's, so a name held in a temporary string can be
// exchanged for one that stays valid.
const char* FindPdfEncodingName(const char* text) {
    if (!text) return nullptr;
    for (const char* name : kEncodingNames)
        if (std::strcmp(name, text) == 0) return name;
    return nullptr;
}

const char* PdfGlyphName(uint32_t value) {
    const CpdfGlyphName* end = kPdfGlyphNames + kPdfGlyphNameCount;
    if (value == 0 || value > 0xFFFF) return kEncodingNames[kPdfEncNotdef];
    // The search relies on kPdfGlyphNames being sorted. It stops at the first entry not below the
    // value, which may be the end or a larger value, so both are tested before use.
    const CpdfGlyphName* it = std::lower_bound(
        kPdfGlyphNames, end, value,
        [](const CpdfGlyphName& g, uint32_t v) { return g.value < v; });
    if (it == end || it->value != value) return kEncodingNames[kPdfEncNotdef];
    return it->name;
}

CpdfEncoder::~CpdfEncoder() = default;

// ---------------------------------------------------------------------------------------------
// Single-byte encoders

// Code points with their codes, sorted by code point; one code per code point (the highest).
struct CpdfBasicEncoder::Reverse {
    std::vector<std::pair<uint16_t, uint8_t>> pairs;
};

CpdfBasicEncoder::CpdfBasicEncoder(const char* name, const CpdfCodeTableRow& row)
    : CpdfEncoder(name, kSingleByte), baseEncoding_(row.baseEncoding) {
    const CpdfCodeTableRow* base = row.baseEncoding == row.name ? &row : FindRow(row.baseEncoding);
    if (!base) base = &row;
    for (int code = 32; code < 256; ++code) table_[code] = base->codes[code - 32];
    if (base != &row) {
        for (int code = 32; code < 256; ++code) {
            // A code the row leaves empty can be a difference too: base 0x20AC and own 0 at code
            // 128 give table_[128] = 0 and differences_[128] = 1, and WriteEncoding then names the
            // code .notdef.
            uint16_t own = row.codes[code - 32];
            if (own != table_[code]) {
                table_[code] = own;
                differences_[code] = 1;
                hasDifferences_ = true;
            }
        }
    }
}

CpdfBasicEncoder::~CpdfBasicEncoder() {
    delete reverse_.load(std::memory_order_acquire);
}

void CpdfBasicEncoder::Prepare() {
    if (reverse_.load(std::memory_order_acquire)) return;
    auto reverse = std::make_unique<Reverse>();
    // Sorted pairs rather than a dense map: a code table has at most 224 values.
    std::vector<std::pair<uint16_t, uint8_t>>& pairs = reverse->pairs;
    for (int code = firstCode_; code <= lastCode_; ++code)
        if (table_[code]) pairs.emplace_back(table_[code], static_cast<uint8_t>(code));
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A code point at several codes keeps the highest (the last of its run after the stable
    // sort).
    std::vector<std::pair<uint16_t, uint8_t>> unique;
    for (size_t i = 0; i < pairs.size(); ++i)
        if (i + 1 == pairs.size() || pairs[i + 1].first != pairs[i].first)
            unique.push_back(pairs[i]);
    pairs.swap(unique);
    const Reverse* expected = nullptr;
    // The first thread to finish replaces null with its table and gives up ownership to the
    // encoder, whose destructor deletes it. A slower thread fails the exchange and its unique_ptr
    // frees the duplicate, so a published table is not replaced under a reader.
    if (reverse_.compare_exchange_strong(expected, reverse.get(), std::memory_order_acq_rel))
        reverse.release();
}

// Gives the highest code that holds the code point, by binary search after Prepare and by a scan
// before it. The scan runs downwards so that both ways agree on duplicates; keep them in step.
uint8_t CpdfBasicEncoder::Lookup(uint32_t u) const {
    // Zero marks an empty code in table_, so a search for it would match a gap as if it were a
    // character.
    if (u == 0 || u > 0xFFFF) return 0;
    if (const Reverse* reverse = reverse_.load(std::memory_order_acquire)) {
        auto it = std::lower_bound(
            reverse->pairs.begin(), reverse->pairs.end(), u,
            [](const std::pair<uint16_t, uint8_t>& p, uint32_t v) { return p.first < v; });
        return it != reverse->pairs.end() && it->first == u ? it->second : 0;
    }
    for (int code = lastCode_; code >= firstCode_; --code)
        if (table_[code] == u) return static_cast<uint8_t>(code);
    return 0;
}

uint32_t CpdfBasicEncoder::EncodeChar(uint32_t codePoint) const {
    return Lookup(codePoint);
}

size_t CpdfBasicEncoder::EncodeText(const char16_t* text, size_t length, std::string& out) const {
    size_t count = 0;
    out.reserve(out.size() + length);
    size_t i = 0;
    while (i < length) {
        uint32_t u = 0;
        int used = IteratorUtf16ToUtf32(text + i, length - i, u);
        // At least one unit is consumed per round, so the loop ends even when the decoder reports
        // no progress.
        if (used <= 0) used = 1;
        i += static_cast<size_t>(used);
        // Takes a character whose value equals its code, such as U+0041 at 65, without a search.
        // Such a character keeps that code even where Lookup, and so EncodeChar, would give a
        // higher duplicate. The range test must come first because table_ has 256 entries.
        uint32_t code = u <= 255 && table_[u] == u ? u : Lookup(u);
        if (code == 0) throw CpdfException(kPdfErrCannotEncode, static_cast<int>(u));
        out.push_back(static_cast<char>(code));
        ++count;
    }
    return count;
}

void CpdfBasicEncoder::WriteEncoding(CpdfStream& out) const {
    // Without an /Encoding entry a reader uses the encoding built into the font.
    if (std::strcmp(baseEncoding_, "FontSpecific") == 0) return;
    if (!hasDifferences_) {
        out.WriteText("/Encoding ");
        out.WriteName(baseEncoding_, std::strlen(baseEncoding_));
        out.WriteByte('\n');
        return;
    }
    out.WriteText("/Encoding <<\n/Type /Encoding\n/BaseEncoding ");
    out.WriteName(baseEncoding_, std::strlen(baseEncoding_));
    out.WriteText("\n/Differences [");
    int code = firstCode_;
    while (code <= lastCode_) {
        if (!differences_[code]) {
            ++code;
            continue;
        }
        // In /Differences a number sets the code of the next name, and each further name takes the
        // following code. Differing codes 128, 129 and 131 become 128 with two names, then 131
        // with one.
        out.WriteInt(code);
        out.WriteByte(' ');
        while (code <= lastCode_ && differences_[code]) {
            const char* glyph = PdfGlyphName(table_[code]);
            out.WriteName(glyph, std::strlen(glyph));
            ++code;
        }
        out.WriteByte('\n');
    }
    out.WriteText("]\n>>\n");
}

// ---------------------------------------------------------------------------------------------
// CMap encoders

CpdfEmbEncoder::CpdfEmbEncoder()
    : CpdfCMapEncoder(kEncodingNames[kPdfEncFontEmb], "Adobe", "Identity", 0) {}

CpdfIdentityHEncoder::CpdfIdentityHEncoder()
    : CpdfCMapEncoder(kEncodingNames[kPdfEncIdentityH], "Adobe", "Identity", 0) {}

// ---------------------------------------------------------------------------------------------
// Choice and creation

const char* ChooseEncodingName(bool embed, bool allUnicode, int charset) {
    if (embed) return kEncodingNames[kPdfEncFontEmb];
    if (allUnicode) return kEncodingNames[kPdfEncIdentityH];
    const char* name;
    // Only the low byte counts, so 0x1EE is treated as 238.
    switch (charset & 0xFF) {
        case 0: name = "WinAnsiEncoding"; break;
        case 2: name = "MacRomanEncoding"; break;
        case 161: name = "CP1253"; break;
        case 162: name = "CP1254"; break;
        case 177: name = "CP1255"; break;
        case 178: name = "CP1256"; break;
        case 186: name = "CP1257"; break;
        case 204: name = "CP1251"; break;
        case 238: name = "CP1250"; break;
        default: return kEncodingNames[kPdfEncIdentityH];
    }
    return FindPdfEncodingName(name);
}

std::unique_ptr<CpdfEncoder> CreateEncoder(const char* name) {
    // A null or unknown name gives null here and ends as Identity-H, as does a table name without
    // a code row. The encoder is given own because it stores the pointer without copying the text.
    const char* own = FindPdfEncodingName(name);
    if (own == kEncodingNames[kPdfEncFontEmb]) return std::make_unique<CpdfEmbEncoder>();
    if (own) {
        if (const CpdfCodeTableRow* row = FindRow(own))
            return std::make_unique<CpdfBasicEncoder>(own, *row);
    }
    return std::make_unique<CpdfIdentityHEncoder>();
}

// ---------------------------------------------------------------------------------------------
// ToUnicode CMaps

void WriteToUnicodeCMap(CpdfStream& out, const char* cmapName, bool supplementary,
                        const char* wideRange, const std::vector<CpdfToUnicodeEntry>& entries) {
    out.WriteText(
        "/CIDInit /ProcSet findresource begin\r\n"
        "12 dict begin\r\n"
        "begincmap\r\n"
        "/CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> def\r\n"
        "/CMapName /");
    out.WriteText(cmapName);
    out.WriteText(
        " def\r\n"
        "/CMapType 2 def\r\n"
        "1 begincodespacerange\r\n");
    out.WriteText(supplementary ? "<0000> <" : "<0000> <FFFF");
    if (supplementary) out.WriteText(wideRange);
    out.WriteText(">\r\nendcodespacerange\r\n");
    // A bfchar section holds at most 100 entries.
    for (size_t start = 0; start < entries.size(); start += 100) {
        // 250 entries make sections of 100, 100 and 50, each opening with its own count.
        size_t n = std::min<size_t>(100, entries.size() - start);
        out.WriteInt(static_cast<int>(n));
        out.WriteText(" beginbfchar\r\n");
        for (size_t i = start; i < start + n; ++i) {
            const CpdfToUnicodeEntry& e = entries[i];
            char line[40];
            int len;
            if (e.codePoint > 0xFFFF && e.codePoint <= 0x10FFFF) {
                // U+1F600 leaves v = 0xF600; its upper bits 0x3D give D83D and its lower ten bits
                // 0x200 give DE00, written as <D83DDE00>.
                uint32_t v = e.codePoint - 0x10000;
                len = std::snprintf(line, sizeof line, "<%04X> <%04X%04X>\r\n", e.code,
                                    0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
            } else {
                len = std::snprintf(line, sizeof line, "<%04X> <%04X>\r\n", e.code,
                                    e.codePoint & 0xFFFF);
            }
            out.Write(line, len);
        }
        out.WriteText("endbfchar\r\n");
    }
    // The loop writes nothing for an empty list, so one empty section is written here.
    if (entries.empty()) out.WriteText("0 beginbfchar\r\nendbfchar\r\n");
    out.WriteText(
        "endcmap\r\n"
        "CMapName currentdict /CMap defineresource pop\r\n"
        "end\r\n"
        "end\r\n");
}

}  // namespace marvane
