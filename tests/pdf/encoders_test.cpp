/*
 * Checks how text becomes character codes in a PDF font: which encoding is chosen for a charset,
 * how characters map to codes, and what is written as the /Encoding entry and the ToUnicode map.
 * The first tests follow the path from ChooseEncodingName and the font cache to an encoder and its
 * EncodeText. Others walk the shared code tables and the glyph name table row by row, so that a
 * wrong entry shows up even for a rarely used charset. The check of the generated tables starts a
 * Python script.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "export/pdf/pdfencoders.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdfobjects.h"
#include "pdf_test_util.h"

using namespace marvane;
using namespace pdftest;

namespace {

// Fetches the cached encoder for a charset that must have a single-byte encoding; the kind is
// checked because the static_cast itself checks nothing. EXPECT is used since gtest's ASSERT
// macros work only in functions that return void. The cache keeps the encoder, so callers must not
// delete it.
CpdfBasicEncoder* Basic(CpdfFontCache& cache, int charset) {
    CpdfEncoder* e = cache.GetEncoder(nullptr, false, false, charset);
    EXPECT_EQ(e->kind(), CpdfEncoder::kSingleByte) << charset;
    return static_cast<CpdfBasicEncoder*>(e);
}

}  // namespace

TEST(PdfEncoders, EncodingChoice) {
    const struct {
        bool embed, allUnicode;
        int charset;
        const char* name;
    } cases[] = {
        {true, true, 0, "FontEmb"},  // embedding wins over everything
        {false, true, 0, "Identity-H"},
        {false, false, 0, "WinAnsiEncoding"},
        {false, false, 2, "MacRomanEncoding"},
        {false, false, 161, "CP1253"},
        {false, false, 162, "CP1254"},
        {false, false, 177, "CP1255"},
        {false, false, 178, "CP1256"},
        {false, false, 186, "CP1257"},
        {false, false, 204, "CP1251"},
        {false, false, 238, "CP1250"},
        {false, false, 0x100 + 204, "CP1251"},  // only the low byte counts
        // the CJK charsets get two-byte glyph codes, never a code-page CMap
        {false, false, 128, "Identity-H"},
        {false, false, 129, "Identity-H"},
        {false, false, 134, "Identity-H"},
        {false, false, 136, "Identity-H"},
        {false, false, 1, "Identity-H"},
    };
    for (const auto& c : cases) {
        // The arguments are weighed in order: embed decides first, then allUnicode, and the
        // charset counts only when both are false. Charset 0 therefore yields three different
        // names in the first three rows.
        const char* name = ChooseEncodingName(c.embed, c.allUnicode, c.charset);
        EXPECT_STREQ(name, c.name) << c.charset;
        // every name handed out is the table's own pointer, so cache keys compare by pointer
        EXPECT_EQ(name, FindPdfEncodingName(c.name));
    }
    CpdfFontCache cache;
    EXPECT_EQ(cache.GetEncoder(nullptr, false, false, 204), cache.GetEncoder(nullptr, false, false, 204));
    EXPECT_EQ(cache.GetEncoder(nullptr, false, false, 0), cache.GetEncoder(nullptr, false, false, 0));
    // Four requests with two distinct charsets leave two encoders: a repeated request returns the
    // same object.
    EXPECT_EQ(cache.encoderCount(), 2u);
    // A code-page CMap name is not kept: the encoder made for it carries the Identity-H name,
    // again as the table's own pointer.
    EXPECT_EQ(CreateEncoder("GBK-EUC-H")->name(), PdfEncodingName(kPdfEncIdentityH));
    auto emb = CreateEncoder("FontEmb");
    ASSERT_EQ(emb->kind(), CpdfEncoder::kCMap);
    EXPECT_STREQ(static_cast<CpdfCMapEncoder*>(emb.get())->ordering(), "Identity");
    // The first character given to this fresh encoder gets code 1, although its value lies beyond
    // 16 bits. The code is thus not derived from the character value.
    EXPECT_EQ(emb->EncodeChar(0x1F600), 1u);
}

TEST(PdfEncoders, TextToCodes) {
    CpdfFontCache cache;
    // The same character can have different codes: the euro sign is 0x80 for charsets 0 and 161
    // but 0x88 for 204. Some literals are split, as in "\xDF" "e", because a hex escape would
    // otherwise swallow the following e or d as another digit. The NUL row uses the count
    // constructor, since a string built from a plain literal would end before the NUL.
    const struct {
        int charset;
        std::u16string text;
        std::string codes;  // empty: 0x1103 expected with `failing` as its value
        int failing;
    } cases[] = {
        {0, u"€", "\x80", 0},
        {161, u"€", "\x80", 0},
        {204, u"€", "\x88", 0},
        {0, u"\u00A0", "\xA0", 0},
        {0, u"Grüße", "Gr\xFC\xDF" "e", 0},
        {204, u"Жж", "\xC6\xE6", 0},
        {238, u"Łódź", "\xA3\xF3" "d\x9F", 0},
        {2, u"é", "\x8E", 0},  // the symbol charset writes Mac OS Roman
        {0, u"a\tb", "", 9},
        {0, u"Ж", "", 0x416},
        {204, u"\U0001F600", "", 0x1F600},  // a pair decodes to one code point
        {0, std::u16string(1, u'\0'), "", 0},
    };
    for (const auto& c : cases) {
        for (bool prepared : {false, true}) {
            CpdfBasicEncoder* e = Basic(cache, c.charset);
            if (prepared) cache.PrepareEncoder(e);
            std::string out;
            if (c.codes.empty()) {
                try {
                    // The length is passed explicitly, so a NUL inside the text is seen as a
                    // character and rejected like the others.
                    e->EncodeText(c.text.data(), c.text.size(), out);
                    ADD_FAILURE() << "no error for charset " << c.charset;
                } catch (const CpdfException& ex) {
                    EXPECT_EQ(ex.pdfError(), kPdfErrCannotEncode);
                    // The detail is the code point that could not be encoded: 9 for the tab, 0x416
                    // for the Cyrillic letter, and 0x1F600 for the surrogate pair as a whole.
                    EXPECT_EQ(ex.detail(), c.failing);
                }
            } else {
                EXPECT_EQ(e->EncodeText(c.text.data(), c.text.size(), out), c.text.size());
                EXPECT_EQ(out, c.codes) << c.charset;
            }
        }
    }
}

// The reverse look-up and the linear search give the same code for every character of every
// table, and a tab fails in all of them.
TEST(PdfEncoders, PreparedLookupAgreesWithSearch) {
    for (const CpdfCodeTableRow& row : kPdfCodeTables) {
        // Two encoders are built from the same row and only one is prepared, so a difference
        // between them can come only from the way they look characters up.
        CpdfBasicEncoder linear(FindPdfEncodingName(row.name), row);
        CpdfBasicEncoder prepared(FindPdfEncodingName(row.name), row);
        prepared.Prepare();
        ASSERT_TRUE(prepared.IsPrepared());
        for (int code = 32; code < 256; ++code) {
            uint16_t u = linear.CodeValue(code);
            // Zero marks a code without a character, so there is nothing to look up.
            if (!u) continue;
            EXPECT_EQ(linear.EncodeChar(u), prepared.EncodeChar(u)) << row.name << " " << code;
            // The round trip compares characters, not codes: if a table holds a character at two
            // codes, the search may return the other one and still be right.
            EXPECT_EQ(linear.CodeValue(linear.EncodeChar(u)), u) << row.name;
        }
        // A character that the table lacks gives 0 from EncodeChar, while EncodeText throws for
        // one, as the tab shows below.
        EXPECT_EQ(prepared.EncodeChar(0x4F60), 0u);
        std::string out;
        EXPECT_THROW(prepared.EncodeText(u"\t", 1, out), CpdfException) << row.name;
        EXPECT_THROW(linear.EncodeText(u"\t", 1, out), CpdfException) << row.name;
    }
}

TEST(PdfEncoders, EncodingEntries) {
    const struct {
        const char* name;
        const char* expected;  // the whole entry, or its start when `prefix`
        bool prefix;
    } cases[] = {
        {"FontSpecific", "", false},
        {"WinAnsiEncoding", "/Encoding /WinAnsiEncoding\n", false},
        {"MacRomanEncoding", "/Encoding /MacRomanEncoding\n", false},
        {"StandardEncoding", "/Encoding /StandardEncoding\n", false},
        {"CP1252", "/Encoding /WinAnsiEncoding\n", false},  // no differences at all
        {"CP1251",
         "/Encoding <<\n/Type /Encoding\n/BaseEncoding /WinAnsiEncoding\n"
         "/Differences [128 /afii10051/afii10052",
         true},
    };
    for (const auto& c : cases) {
        auto e = CreateEncoder(FindPdfEncodingName(c.name));
        CpdfStream out;
        e->WriteEncoding(out);
        std::string text = StreamText(out);
        if (c.prefix)
            EXPECT_EQ(text.substr(0, std::strlen(c.expected)), c.expected) << c.name;
        else
            EXPECT_EQ(text, c.expected) << c.name;
    }
    // In /Differences a number sets the code and the names after it take consecutive codes. Here
    // 161, 162 and 163 become Aogonek, breve and Lslash.
    auto iso2 = CreateEncoder(FindPdfEncodingName("ISO8859-2"));
    CpdfStream out;
    iso2->WriteEncoding(out);
    std::string text = StreamText(out);
    EXPECT_NE(text.find("\n161 /Aogonek/breve/Lslash"), std::string::npos) << text;
    // codes 128-159 have no character in the ISO parts: they differ from WinAnsi as .notdef
    // (129, 141, 143, 144 and 157 have none in WinAnsi either)
    EXPECT_NE(text.find("[128 /.notdef\n130 /.notdef/.notdef"), std::string::npos) << text;
    // The last run starts at 254 because code 253 is the same letter in both encodings. The names
    // cover 254 and 255, and then the array and the dictionary are closed.
    const std::string end = "\n254 /tcedilla/dotaccent\n]\n>>\n";
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

TEST(PdfEncoders, GlyphNames) {
    const struct {
        uint32_t value;
        const char* name;
    } cases[] = {
        {0x0000, ".notdef"},  {0x0020, "space"},      {0x00A0, "space"},
        {0x00AD, "hyphen"},   {0x0401, "afii10023"},  {0x2206, "Delta"},
        {0xF6C3, "commaaccent"}, {0x20AC, "Euro"},    {0x0104, "Aogonek"},
        {0x4F60, ".notdef"},  {0x1F600, ".notdef"},   {0xFB4B, "afii57700"},
    };
    for (const auto& c : cases) EXPECT_STREQ(PdfGlyphName(c.value), c.name) << std::hex << c.value;
    // Strictly rising values rule out duplicates as well as disorder. The loop starts at 1 because
    // each entry is compared with the one before it.
    for (size_t i = 1; i < kPdfGlyphNameCount; ++i)
        ASSERT_LT(kPdfGlyphNames[i - 1].value, kPdfGlyphNames[i].value) << "sorted, one per value";
    // every character of every code table has a name, so /Differences never hides one
    for (const CpdfCodeTableRow& row : kPdfCodeTables) {
        if (std::strcmp(row.name, "FontSpecific") == 0) continue;
        for (uint16_t u : row.codes) {
            // Zero means that the code has no character; its name is .notdef, so it would fail the
            // check without being a gap in the names.
            if (u) {
                EXPECT_STRNE(PdfGlyphName(u), ".notdef") << row.name << " U+" << std::hex << u;
            }
        }
    }
}

TEST(PdfEncoders, GeneratedTablesAreCurrent) {
    // VX_SOURCE_DIR has to be a string literal from the build, since it is joined to the path at
    // compile time. The script's output is shown when its exit status is not 0.
    ToolResult r = RunTool({"/usr/bin/python3", VX_SOURCE_DIR "/tools/pdfenc/genpdfenc.py", "--check"});
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(PdfEncoders, ToUnicodeCMap) {
    std::vector<CpdfToUnicodeEntry> entries = {{1, 0x48}, {2, 0x4F60}, {3, 0x1D400}};
    CpdfStream bmp;
    WriteToUnicodeCMap(bmp, "Adobe-Identity-UCS", false, "000FFFFF", {{1, 0x48}});
    // With the third argument false, the codespace ends at FFFF and the limit passed as text is
    // not used; with true, as below, that text becomes the upper bound.
    EXPECT_EQ(StreamText(bmp),
              "/CIDInit /ProcSet findresource begin\r\n12 dict begin\r\nbegincmap\r\n"
              "/CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> def\r\n"
              "/CMapName /Adobe-Identity-UCS def\r\n/CMapType 2 def\r\n"
              "1 begincodespacerange\r\n<0000> <FFFF>\r\nendcodespacerange\r\n"
              "1 beginbfchar\r\n<0001> <0048>\r\nendbfchar\r\nendcmap\r\n"
              "CMapName currentdict /CMap defineresource pop\r\nend\r\nend\r\n");
    CpdfStream wide;
    WriteToUnicodeCMap(wide, "Adobe-Identity-UCS", true, "000FFFFF", entries);
    std::string text = StreamText(wide);
    EXPECT_NE(text.find("<0000> <000FFFFF>\r\n"), std::string::npos);
    // A value beyond 16 bits is written as a surrogate pair: 0x1D400 less 0x10000 is 0xD400, whose
    // upper ten bits are 0x35 and lower ten 0, giving D835 DC00.
    EXPECT_NE(text.find("3 beginbfchar\r\n<0001> <0048>\r\n<0002> <4F60>\r\n<0003> <D835DC00>\r\n"),
              std::string::npos)
        << text;
    // at most 100 entries per section
    std::vector<CpdfToUnicodeEntry> many;
    // The cast is needed because the sum is an int, and braces do not allow it to narrow to
    // uint32_t.
    for (uint16_t i = 1; i <= 150; ++i) many.push_back({i, static_cast<uint32_t>(0x4E00 + i)});
    CpdfStream sections;
    WriteToUnicodeCMap(sections, "X", false, "0000FFFF", many);
    text = StreamText(sections);
    EXPECT_NE(text.find("100 beginbfchar\r\n<0001> <4E01>"), std::string::npos);
    // Entry 101 opens the second section: its code is 0x65 and its value 0x4E00 + 0x65 = 0x4E65.
    // The 150 entries split into 100 and 50.
    EXPECT_NE(text.find("endbfchar\r\n50 beginbfchar\r\n<0065> <4E65>"), std::string::npos);
}
