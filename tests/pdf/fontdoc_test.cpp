/*
 * Checks the fonts that a CpdfDocument creates and the PDF output that comes from them. A test
 * requests fonts from a document or builds a file with BuildTextPdf; encoding text fills a font's
 * map of codes, from which width arrays, ToUnicode maps and font files follow. Results are
 * compared directly, through maps, names and written dictionaries, and from outside, through qpdf,
 * pdffonts, pdftotext and ttx run on the saved file. Parsed faces live in a CpdfFontCache that
 * several documents can share, while codes and subset tags start again with a new document.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "core/exceptions.h"
#include "export/pdf/pdfencoders.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdffonts.h"
#include "export/pdf/pdfttfont.h"
#include "pdf_font_util.h"
#include "pdf_test_util.h"

using namespace marvane;
using namespace pdftest;

namespace {

CmvFontData FontData(const char16_t* name, int charset = 0, double size = 12) {
    CmvFontData d;
    d.faceName = name;
    d.charset = charset;
    d.size = size;
    return d;
}

std::string Written(CpdfObject* o) {
    CpdfStream out;
    o->Write(out, nullptr);
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(out.size()));
}

// pdffonts' line of a font whose name contains `name`, spaces collapsed.
std::string FontsLine(const std::string& pdffonts, const std::string& name) {
    std::istringstream in(pdffonts);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(name) == std::string::npos) continue;
        // pdffonts pads its columns with spaces, so runs of them shrink to one and several columns
        // can be compared as a single string.
        return std::regex_replace(line, std::regex(" +"), " ");
    }
    // Without a match the result lacks the expected columns, so the caller's search fails instead
    // of reading another font's line.
    return "<missing " + name + ">";
}

class PdfFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureTextEngine(); }
    // Takes out what earlier tests logged, so that a test counting messages sees its own.
    void SetUp() override { TakeLogs(); }
};

}  // namespace

TEST_F(PdfFonts, FontTableKeys) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    CmvFont small(FontData(u"DejaVu Sans", 0, 9)), large(FontData(u"DejaVu Sans", 0, 30));
    CmvFont cyrillic(FontData(u"DejaVu Sans", 204));
    // A font is found by face, charset and whether it is embedded; the size takes no part. The
    // calls below use three such keys, charset 0, charset 204 and charset 0 embedded, so the table
    // ends with 3 fonts made from one parsed face.
    CpdfTTFont* a = doc.GetEmbeddedFont(small, false, false);
    EXPECT_EQ(doc.GetEmbeddedFont(large, false, false), a) << "sizes share one font";
    EXPECT_NE(doc.GetEmbeddedFont(cyrillic, false, false), a) << "charsets do not";
    CpdfTTFont* embedded = doc.GetEmbeddedFont(small, true, false);
    EXPECT_NE(embedded, a);
    EXPECT_EQ(doc.GetEmbeddedFont(large, true, false), embedded);
    EXPECT_EQ(doc.fontCount(), 3u);
    EXPECT_EQ(cache.fontDefCount(), 1u) << "one parse per face";
    // classes by encoder
    EXPECT_NE(dynamic_cast<CpdfBasicTTFont*>(a), nullptr);
    EXPECT_NE(dynamic_cast<CpdfEmbFont*>(embedded), nullptr);
    // the key has no all-Unicode part: the first font of {face, charset, embed} stays
    EXPECT_EQ(doc.GetEmbeddedFont(small, false, true), a);
    // In a document of its own the all-Unicode request comes first, and there the flag does decide
    // the class.
    CpdfDocument unicodeDoc(&cache);
    EXPECT_NE(dynamic_cast<CpdfUnicodeFont*>(unicodeDoc.GetEmbeddedFont(small, false, true)), nullptr);
    // The embedded font carries a six-letter subset tag and keeps the comma before the style; the
    // name of the font that is not embedded has neither.
    EXPECT_STREQ(embedded->GetBaseFontName(), "MVPDFA+DejaVuSans,Book");
    EXPECT_STREQ(a->GetBaseFontName(), "DejaVuSansBook");
    // the writing pass: every font of a face shares the font of the first encoder
    CpdfDocument second(&cache);
    // GetFont takes the encoder as an argument, so that is fetched first. The Cyrillic font passes
    // its own encoder and still gets the font made for the first one.
    CpdfEncoder* win = second.GetFontEncoder(small);
    EXPECT_TRUE(static_cast<CpdfBasicEncoder*>(win)->IsPrepared());
    CpdfTTFont* shared = second.GetFont(small, win);
    EXPECT_EQ(second.GetFont(cyrillic, second.GetFontEncoder(cyrillic)), shared);
}

// The last letter of the tag counts from A to Z and then carries into the letter before it: index
// 25 ends in FZ, 26 in GA and 27 in GB.
TEST_F(PdfFonts, SubsetTagsCountInBase26) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    std::vector<std::string> names;
    // Fonts under 28 keys: CreateFont makes one for each whatever the face.
    FontFace* face = CmvFont(FontData(u"DejaVu Sans")).GetFontFace();
    CpdfEncoder* encoder = cache.GetEncoder(face, true, false, 0);
    for (int charset = 0; charset < 28; ++charset)
        names.push_back(doc.CreateFont(face, charset, true, encoder)->GetBaseFontName());
    EXPECT_EQ(names[0], "MVPDFA+DejaVuSans,Book");
    EXPECT_EQ(names[25], "MVPDFZ+DejaVuSans,Book");
    EXPECT_EQ(names[26], "MVPDGA+DejaVuSans,Book");
    EXPECT_EQ(names[27], "MVPDGB+DejaVuSans,Book");
}

TEST_F(PdfFonts, CompositeGlyphBringsItsComponentsFirst) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    CmvFont font(FontData(u"DejaVu Sans"));
    auto* emb = static_cast<CpdfEmbFont*>(doc.GetEmbeddedFont(font, true, false));
    CpdfStream out;
    // The first é takes CIDs 1 and 2 for its components and 3 for itself, "e" takes 4, and the
    // second é finds 3 again. CID 0 belongs to glyph 0.
    emb->EncodeText(out, u"éeé", 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), out.size()),
              "<000300040003>");
    const auto& map = emb->subsetMap();
    ASSERT_EQ(map.size(), 4u);
    // components (e, acute) under private-use codes, then the composite; "e" shown later
    // gets its own CID
    EXPECT_EQ(map.at(0xE000).cid, 1);
    // A mark of -1 tells that the entry is present as a component and not as shown text.
    EXPECT_EQ(map.at(0xE000).mark, -1);
    EXPECT_EQ(map.at(0xE001).cid, 2);
    EXPECT_EQ(map.at(0xE9).cid, 3);
    EXPECT_EQ(map.at(0xE9).mark, 1);
    EXPECT_EQ(map.at('e').cid, 4);
    // One source glyph can thus stand in the subset twice, under different CIDs.
    EXPECT_EQ(map.at(0xE000).glyph, map.at('e').glyph);
    // Codes already met are written again the same, over more codes than one written piece.
    CpdfStream longer;
    // The length counts UTF-16 units: 70 times "e" and one é make 71 codes, or 284 hex digits
    // between the brackets.
    emb->EncodeText(longer, std::u16string(70, u'e').append(u"\u00E9").c_str(), 71);
    std::string expected = "<";
    for (int i = 0; i < 70; ++i) expected += "0004";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(longer.data()), longer.size()),
              expected + "0003>");
}

// The two-byte codes of a text are the font's codes of its code points, whether a character is
// met for the first time or again, below the quick table's range or above it, a pair of
// surrogates or not, in a text of one written piece or of several.
TEST_F(PdfFonts, HexCodesOfEachCodePoint) {
    // The text ends up with 218 UTF-16 units: 150 letters, 22 times two characters above the
    // table, 5 surrogate pairs and 14 characters from U+00C0 upwards.
    std::u16string text;
    for (int i = 0; i < 150; ++i) {
        text += static_cast<char16_t>(u'a' + i % 26);
        if (i % 7 == 0) text += u"\u0100\u20AC";     // above the table
        if (i % 31 == 0) text += u"\U0001D400";       // a surrogate pair
        if (i % 11 == 0) text += static_cast<char16_t>(0xC0 + i % 40);
    }
    for (const bool embed : {true, false}) {
        CpdfFontCache cache;
        CpdfDocument doc(&cache);
        CmvFont font(FontData(u"DejaVu Sans"));
        // One font serves the six lengths and both rounds, so the longer texts mix characters it
        // already knows with new ones.
        CpdfTTFont* pdfFont = doc.GetEmbeddedFont(font, embed, true);
        auto* emb = dynamic_cast<CpdfEmbFont*>(pdfFont);
        // An embedded font writes CIDs from its subset map, the other kind glyph indexes from its
        // glyph map. The pointer for the kind not requested is null and stays unused below.
        auto* uni = dynamic_cast<CpdfUnicodeFont*>(pdfFont);
        ASSERT_TRUE(embed ? emb != nullptr : uni != nullptr) << embed;
        for (const size_t length : {size_t{1}, size_t{62}, size_t{63}, size_t{64}, size_t{127},
                                    text.size()}) {
            // A pair is not cut in two.
            size_t n = length;
            if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) ++n;
            // The first round may add characters to the font's map, the second finds them there;
            // both must write the same codes.
            for (int round = 0; round < 2; ++round) {
                CpdfStream out;
                pdfFont->EncodeText(out, text.data(), n);
                std::string expected = "<";
                for (size_t i = 0; i < n; ++i) {
                    uint32_t cp = text[i];
                    // A high surrogate takes the next unit with it, and ++i steps over that unit.
                    // In hex, D835 DC00 gives 10000 + (35 << 10) + 0 = 1D400.
                    if (cp >= 0xD800 && cp < 0xDC00)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
                    // The expected code comes from the font's own map, so this checks how codes
                    // are written and not how they are assigned. at() throws if encoding left a
                    // code point out of the map.
                    const uint32_t code = embed ? emb->subsetMap().at(cp).cid : uni->glyphMap().at(cp);
                    char digits[8];
                    // The mask keeps the code to four digits, which fit the buffer together with
                    // the terminator.
                    std::snprintf(digits, sizeof digits, "%04X", code & 0xFFFF);
                    expected += digits;
                }
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), out.size()),
                          expected + ">")
                    << "embed " << embed << " length " << n << " round " << round;
            }
        }
    }
}

// The W array gives a first code and then the widths of that code and its successors, in
// thousandths of an em. Glyphs as wide as glyph 0 are left out, so "H" and a space give 1 [752
// 318], while a font with a single width gives an empty array.
TEST_F(PdfFonts, WidthArrays) {
    const struct {
        const char16_t* face;
        bool embed;
        // The order of the text sets the codes of an embedded TrueType font, which start at 1 for
        // the first character. Without embedding they are glyph indexes, so "ZA" is listed as A at
        // 36 and Z at 36 + 25 = 61.
        std::u16string text;
        const char* w;  // the W entry of the descendant
    } cases[] = {
        {u"DejaVu Sans", true, u"H", "/W [1 [752]]"},
        {u"DejaVu Sans", true, u"HH H", "/W [1 [752 318]]"},
        // "ɐ" is as wide as glyph 0: it ends the run, and "A" starts another at its own CID
        {u"DejaVu Sans", true, u"H\u0250A", "/W [1 [752] 3 [684]]"},
        {u"WenQuanYi Zen Hei", true, u"你", "/W [1 [1000]]"},
        // every glyph as wide as glyph 0
        {u"DejaVu Sans Mono", true, u"Hé", "/W []"},
        // CFF outlines: the codes are glyph ids (name-keyed) or CIDs (CID-keyed), runs break
        // where the codes do
        {u"C059", true, u"AV", "/W [34 [722] 55 [722]]"},
        {u"Noto Sans CJK SC", true, u"A你B", "/W [34 [608 657]]"},
        // not embedded: glyph indexes in code point order, runs of consecutive indexes
        {u"DejaVu Sans", false, u"BA", "/W [36 [684 686]]"},
        {u"DejaVu Sans", false, u"ZA", "/W [36 [684] 61 [685]]"},
    };
    for (const auto& c : cases) {
        CpdfFontCache cache;
        CmvFont font(FontData(c.face));
        BuiltPdf pdf = BuildTextPdf(cache, {{&font, nullptr, c.embed, true, c.text}});
        // The cases ask for an all-Unicode font, which is a composite one with a descendant; the
        // static cast relies on that.
        auto* cid = static_cast<CpdfCIDTTFont*>(pdf.fonts[0]);
        ASSERT_NE(cid->descendant(), nullptr);
        std::string d = Written(cid->descendant());
        EXPECT_NE(d.find(std::string(c.w) + "\n"), std::string::npos) << d;
        // The unnamed TempDir lives until the end of the full expression, and so until qpdf has
        // read the file.
        EXPECT_EQ(QpdfCheck(TempDir().Write("w.pdf", pdf.bytes)), "");
    }
}

TEST_F(PdfFonts, SimpleFontDictionary) {
    CpdfFontCache cache;
    CmvFont font(FontData(u"DejaVu Sans", 204));
    BuiltPdf pdf = BuildTextPdf(cache, {{&font, nullptr, false, false, u"Жук"}});
    std::string dict = Written(pdf.fonts[0]);
    EXPECT_NE(dict.find("/Subtype /TrueType\n/FirstChar 32\n/LastChar 255\n"), std::string::npos);
    // 16 widths a line; "H" (72) is the 9th value of the line of codes 64-79
    EXPECT_NE(dict.find("/Widths [\n318 "), std::string::npos) << dict;
    EXPECT_NE(dict.find("\n1000 684 686 698 770 632 575 775 752 295 "), std::string::npos) << dict;
    // Differences starts at code 128, so the codes below it keep their meaning from the base
    // encoding.
    EXPECT_NE(dict.find("/Differences [128 /afii10051/afii10052"), std::string::npos);
    std::string descriptor = Written(pdf.fonts[0]->descriptor());
    // Heights are in thousandths of an em. With 2048 units per em, the 1493 units of "H" give 729,
    // and the 1120 units of "x" give 546.875, rounded to 547.
    for (const char* entry : {"/FontName /DejaVuSansBook", "/CapHeight 729", "/XHeight 547",
                              "/MissingWidth 600", "/Flags 32", "/ItalicAngle 0"})
        EXPECT_NE(descriptor.find(entry), std::string::npos) << entry << "\n" << descriptor;
    EXPECT_EQ(descriptor.find("FontFile2"), std::string::npos);
    CpdfStream out;
    try {
        // This character has no code in the font's charset, so encoding must throw instead of
        // writing a substitute, and the detail names the character, U+4F60. Unlike FAIL,
        // ADD_FAILURE does not leave the test.
        pdf.fonts[0]->EncodeText(out, u"你", 1);
        ADD_FAILURE() << "encoded";
    } catch (const CpdfException& e) {
        EXPECT_EQ(e.pdfError(), kPdfErrCannotEncode);
        EXPECT_EQ(e.detail(), 0x4F60);
    }
}

// Embedded subsets as independent tools see them: qpdf's structure check, pdffonts' font
// list, pdftotext's text and ttx on every font file, with and without compressed font files.
TEST_F(PdfFonts, EmbeddedSubsetsPassOutsideJudges) {
    for (int compression : {0, static_cast<int>(kPdfCompressFonts)}) {
        CpdfFontCache cache;
        CmvFont dejavu(FontData(u"DejaVu Sans")), wqy(FontData(u"WenQuanYi Zen Hei"));
        BuiltPdf pdf = BuildTextPdf(cache, {{&dejavu, nullptr, true, false, u"Grüße é€Ж"},
                                            {&wqy, nullptr, true, false, u"你好，世界"}},
                                    compression);
        TempDir dir;
        std::string file = dir.Write("emb.pdf", pdf.bytes);
        EXPECT_EQ(QpdfCheck(file), "");
        EXPECT_EQ(CheckLayout(pdf.bytes), "");
        ToolResult fonts = RunTool({"pdffonts", file});
        // The last three columns say embedded, subset and has a ToUnicode map. Tags follow the
        // order in which the fonts were made: A for the first, B for the second.
        EXPECT_NE(FontsLine(fonts.output, "MVPDFA+DejaVuSans,Book")
                      .find("CID TrueType Identity-H yes yes yes"),
                  std::string::npos)
            << fonts.output;
        EXPECT_NE(FontsLine(fonts.output, "MVPDFB+WenQuanYiZenHei")
                      .find("CID TrueType Identity-H yes yes yes"),
                  std::string::npos)
            << fonts.output;
        ToolResult text = RunTool({"pdftotext", "-enc", "UTF-8", file, "-"});
        EXPECT_NE(text.output.find("Grüße é€Ж"), std::string::npos) << text.output;
        EXPECT_NE(text.output.find("你好，世界"), std::string::npos) << text.output;
        for (CpdfTTFont* font : pdf.fonts) {
            auto* ff = font->descriptor()->Get<CpdfStreamDict>("FontFile2", kPdfKindDict);
            ASSERT_NE(ff, nullptr);
            // qpdf removes the stream's filters, so the data is the plain font file in both rounds
            // and its size must equal length1 whether or not the stream was compressed.
            ToolResult data = RunTool({"qpdf", "--show-object=" + std::to_string(ff->number()),
                                       "--filtered-stream-data", file});
            ASSERT_EQ(data.status, 0);
            EXPECT_EQ(data.output.size(),
                      static_cast<size_t>(static_cast<CpdfEmbFont*>(font)->length1()));
            std::string ttf = dir.Write("f" + std::to_string(ff->number()) + ".ttf", data.output);
            ToolResult ttx = RunTool({"ttx", "-q", "-o", ttf + ".ttx", ttf});
            EXPECT_EQ(ttx.status, 0) << ttx.output;
            // The messages are searched as well as the status, since ttx can report a problem with
            // one table and still finish.
            EXPECT_EQ(ttx.output.find("ERROR"), std::string::npos) << ttx.output;
        }
    }
}

TEST_F(PdfFonts, FontsThatAreNotEmbedded) {
    CpdfFontCache cache;
    CmvFont ansi(FontData(u"DejaVu Sans")), unicode(FontData(u"DejaVu Serif"));
    // The two flags of an entry are embedding and all-Unicode. The first font therefore writes
    // single-byte codes, the second glyph indexes.
    BuiltPdf pdf = BuildTextPdf(cache, {{&ansi, nullptr, false, false, u"Grüße €"},
                                        {&unicode, nullptr, false, true, u"Привет мир"}});
    TempDir dir;
    std::string file = dir.Write("plain.pdf", pdf.bytes);
    EXPECT_EQ(QpdfCheck(file), "");
    ToolResult fonts = RunTool({"pdffonts", file});
    // The simple font is read through its WinAnsi encoding and has no ToUnicode map, hence the
    // third "no". The composite font below needs one, because glyph indexes alone do not tell
    // which text they show.
    EXPECT_NE(FontsLine(fonts.output, "DejaVuSansBook").find("DejaVuSansBook TrueType WinAnsi no no no"),
              std::string::npos)
        << fonts.output;
    EXPECT_NE(FontsLine(fonts.output, "DejaVuSerif").find("CID TrueType Identity-H no no yes"),
              std::string::npos)
        << fonts.output;
    ToolResult text = RunTool({"pdftotext", "-enc", "UTF-8", file, "-"});
    EXPECT_NE(text.output.find("Grüße €"), std::string::npos) << text.output;
    EXPECT_NE(text.output.find("Привет мир"), std::string::npos) << text.output;
}

// A face whose licence forbids embedding is shown with a font that is not embedded; the
// document logs it once.
TEST_F(PdfFonts, RestrictedLicenceIsWrittenWithoutTheFont) {
    std::string bytes = ReadFileBytes(kDejaVuSans);
    // The embedding rights, fsType, lie 8 bytes into the OS/2 table, and 0x0002 there forbids
    // embedding.
    Put16(bytes, TableOffset(bytes, "OS/2") + 8, 0x0002);
    TestFace restricted(bytes);
    ASSERT_TRUE(restricted.face());
    CpdfFontCache cache;
    // Both entries ask for embedding and not for all-Unicode, yet must get a CpdfUnicodeFont. The
    // first text mixes Latin and Cyrillic letters, so it also shows that the replacement is not
    // tied to one charset.
    BuiltPdf pdf = BuildTextPdf(cache, {{nullptr, restricted.face(), true, false, u"Grüße Жук"},
                                        {nullptr, restricted.face(), true, false, u"again"}});
    EXPECT_NE(dynamic_cast<CpdfUnicodeFont*>(pdf.fonts[0]), nullptr);
    EXPECT_NE(dynamic_cast<CpdfUnicodeFont*>(pdf.fonts[1]), nullptr);
    // Two texts used the face, but the message must not be repeated for the second.
    EXPECT_EQ(TakeLogs().size(), 1u);
    TempDir dir;
    std::string file = dir.Write("restricted.pdf", pdf.bytes);
    EXPECT_EQ(QpdfCheck(file), "");
    EXPECT_EQ(pdf.bytes.find("FontFile2"), std::string::npos);
    ToolResult fonts = RunTool({"pdffonts", file});
    EXPECT_NE(FontsLine(fonts.output, "DejaVuSans").find("CID TrueType Identity-H no no yes"),
              std::string::npos)
        << fonts.output;
    ToolResult text = RunTool({"pdftotext", "-enc", "UTF-8", file, "-"});
    EXPECT_NE(text.output.find("Grüße Жук"), std::string::npos) << text.output;
}

TEST_F(PdfFonts, ToUnicodeOfSupplementaryCharacters) {
    CpdfFontCache cache;
    CmvFont font(FontData(u"DejaVu Sans"));
    // U+1D400 MATHEMATICAL BOLD CAPITAL A is in DejaVu Sans
    BuiltPdf pdf = BuildTextPdf(cache, {{&font, nullptr, true, false, u"A\U0001D400B"}});
    auto* emb = static_cast<CpdfEmbFont*>(pdf.fonts[0]);
    EXPECT_TRUE(emb->hasSupplementary());
    std::string cmap = StreamData(pdf.bytes, emb->toUnicode()->number());
    EXPECT_NE(cmap.find("<0000> <000FFFFF>"), std::string::npos) << cmap;
    // The character is second in the text, hence code 0002. Its value is a surrogate pair: 1D400 -
    // 10000 = D400 in hex, whose upper bits 35 give D835 and whose lower ten bits 0 give DC00.
    EXPECT_NE(cmap.find("<0002> <D835DC00>"), std::string::npos) << cmap;
    TempDir dir;
    std::string file = dir.Write("supp.pdf", pdf.bytes);
    EXPECT_EQ(QpdfCheck(file), "");
    ToolResult text = RunTool({"pdftotext", "-enc", "UTF-8", file, "-"});
    EXPECT_NE(text.output.find("A\U0001D400B"), std::string::npos) << text.output;
}

TEST_F(PdfFonts, SimulatedStylesNameTheFont) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    CmvFontData bold = FontData(u"WenQuanYi Zen Hei", 134);
    bold.bold = true;
    bold.italic = true;
    CmvFont simulated(bold);
    // The face has neither style of its own, so both are simulated and each is appended to the
    // name after a comma.
    CpdfTTFont* font = doc.GetEmbeddedFont(simulated, false, false);
    EXPECT_TRUE(font->IsBoldSimulated());
    EXPECT_TRUE(font->IsItalicSimulated());
    EXPECT_STREQ(font->GetBaseFontName(), "WenQuanYiZenHei,Bold,Italic");
    CmvFontData real = FontData(u"DejaVu Sans");
    real.bold = true;
    CmvFont dejavuBold(real);
    // Here a bold face is installed, so nothing is simulated and the name comes from that face.
    CpdfTTFont* own = doc.GetEmbeddedFont(dejavuBold, false, false);
    EXPECT_FALSE(own->IsBoldSimulated()) << "the face is bold itself";
    EXPECT_STREQ(own->GetBaseFontName(), "DejaVuSansBold");
}

// No face is opened, so the fixture is not needed. The first check holds only while nothing else
// in the process has created the shared cache; the other tests here use caches of their own.
TEST(PdfFontCache, ProcessCacheLivesFromCreateToDestroy) {
    EXPECT_EQ(GetPdfFontCache(), nullptr);
    CpdfFontCache* cache = CreatePdfFontCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(CreatePdfFontCache(), cache);
    EXPECT_EQ(GetPdfFontCache(), cache);
    // Creation is not counted: one call ends the cache although it was requested twice.
    DestroyPdfFontCache();
    EXPECT_EQ(GetPdfFontCache(), nullptr);
}
