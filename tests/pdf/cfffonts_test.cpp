// OpenType faces with CFF outlines in PDF fonts: what their definitions answer (against the values
// fontTools reads from the same files), their embedded subsets drawn by pdftoppm and mutool
// against cairo drawing the same text from the same file, one subset per font file face, and
// faces that cannot be used.
#include <cairo-ft.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fontfiles.h"
#include "export/pdf/pdfencoders.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdffonts.h"
#include "export/pdf/pdfpage.h"
#include "export/pdf/pdfttfont.h"
#include "pdf_font_util.h"
#include "pdf_test_util.h"

using namespace marvane;
using namespace pdftest;

namespace {

const char* const kInconsolataOtf = "/usr/share/fonts/truetype/inconsolata/Inconsolata.otf";

CmvFontData CffFontData(const char16_t* name, bool bold = false, int charset = 0) {
    CmvFontData d;
    d.faceName = name;
    d.bold = bold;
    d.charset = charset;
    d.size = 12;
    return d;
}

std::string WrittenObject(CpdfObject* o) {
    CpdfStream out;
    o->Write(out, nullptr);
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(out.size()));
}

class CffFonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureTextEngine(); }
    void SetUp() override { TakeLogs(); }
};

// A page of `width` x `height` points with one line of text at 36 points, its baseline at
// (10, 24) from the bottom left.
constexpr int kLineSize = 36, kLineX = 10, kLineBaseline = 24;

std::string LinePdf(CpdfFontCache& cache, const CmvFont& font, const std::u16string& text,
                    int width, int height) {
    CpdfDocument doc(&cache);
    doc.SetCompression(kPdfCompressFonts | kPdfCompressContent);
    CpdfPage* page = doc.AddPage();
    page->SetWidth(width);
    page->SetHeight(height);
    CpdfTTFont* pdfFont = doc.GetEmbeddedFont(font, true, false);
    auto fonts = std::make_unique<CpdfDict>();
    fonts->Add("F1", pdfFont);
    page->Get<CpdfDict>("Resources", kPdfKindDict)->Add("Font", std::move(fonts));
    CpdfStream& content = page->content();
    content.WriteText(("BT /F1 " + std::to_string(kLineSize) + " Tf " + std::to_string(kLineX) +
                       " " + std::to_string(kLineBaseline) + " Td ")
                          .c_str());
    pdfFont->EncodeText(content, text.data(), text.size());
    content.WriteText(" Tj ET\n");
    return Serialize(doc);
}

// The same line drawn by cairo with the face's own file (outlines unhinted, advances unhinted),
// at one pixel a point, written as a PNG.
void CairoLine(FontFace* face, const std::u16string& text, int width, int height,
               const std::string& png) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_face(cr, GetCairoFace(face)->cairoFace);
    cairo_set_font_size(cr, kLineSize);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_move_to(cr, kLineX, height - kLineBaseline);
    cairo_show_text(cr, Utf16ToUtf8(text).c_str());
    cairo_surface_write_to_png(surface, png.c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

struct ImageDiff {
    double diff = 1e9, inkA = 0, inkB = 0;
};

ImageDiff CompareImages(const std::string& a, const std::string& b) {
    ToolResult r = RunTool({"/usr/bin/python3",
                            std::string(VX_FIXTURES_DIR) + "/pdf/image_diff.py", a, b});
    ImageDiff d;
    if (r.status != 0 || std::sscanf(r.output.c_str(), "%lf %lf %lf", &d.diff, &d.inkA,
                                     &d.inkB) != 3)
        ADD_FAILURE() << "image_diff.py: " << r.output;
    return d;
}

}  // namespace

// The definition of a CFF face answers what a TrueType one does: the values are those fontTools
// reads from head, hhea and OS/2; the code of a glyph is its CID in a CID-keyed font and its
// glyph id in a name-keyed one.
TEST_F(CffFonts, DefinitionsAnswerFromTheFontTables) {
    const struct {
        const char16_t* family;
        bool bold;
        const char* baseName;
        bool cidKeyed;
        const char* descriptor[7];  // entries of the font descriptor
        char16_t probe;
        uint32_t code;  // the code of the probe's glyph
    } cases[] = {
        {u"Inconsolata", false, "Inconsolata,Medium", false,
         {"/Ascent 834", "/Descent -176", "/CapHeight 623", "/XHeight 456", "/MissingWidth 500",
          "/Flags 32", "/FontBBox [0 -176 509 834]"},
         u'A', 65},
        {u"C059", false, "C059-Roman,Roman", false,
         {"/Ascent 737", "/Descent -263", "/CapHeight 722", "/XHeight 466", "/MissingWidth 278",
          "/Flags 32", "/FontBBox [-217 -302 1118 1116]"},
         u'V', 55},
        {u"Noto Sans CJK SC", false, "NotoSansCJKsc-Regular", true,
         {"/Ascent 1160", "/Descent -288", "/CapHeight 733", "/XHeight 543",
          "/MissingWidth 1000", "/Flags 32", "/FontBBox [-1002 -1048 2928 1808]"},
         u'你', 9987},
        {u"Noto Serif CJK SC", true, "NotoSerifCJKsc-Bold,Bold", true,
         {"/Ascent 1151", "/Descent -286", "/CapHeight 729", "/XHeight 514",
          "/MissingWidth 1000", "/Flags 262176", "/FontBBox [-1011 -1046 2926 1806]"},
         u'你', 9996},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.family));
        CpdfFontCache cache;
        CmvFont font(CffFontData(c.family, c.bold));
        FontFace* face = font.GetFontFace();
        ASSERT_EQ(face->GetName().rfind(c.family, 0), 0u)
            << "the installed family itself: " << Utf16ToUtf8(face->GetName());
        CpdfTTFontDef* def = cache.GetFontDef(face);
        EXPECT_TRUE(def->isCff());
        EXPECT_STREQ(def->baseName(), c.baseName);
        EXPECT_EQ(def->cidKeyed(), c.cidKeyed);
        EXPECT_EQ(def->CodeOfGlyph(def->GetCharIndex(c.probe)), c.code);
        EXPECT_EQ(def->CodeOfGlyph(0), 0u);
        EXPECT_EQ(def->CodeOfGlyph(def->numGlyphs()), 0u) << "a glyph outside the face";
        std::vector<uint32_t> components;
        EXPECT_FALSE(def->ReadComponents(def->GetCharIndex(c.probe), &components));

        CpdfDocument doc(&cache);
        CpdfTTFont* pdfFont = doc.GetEmbeddedFont(font, true, false);
        CpdfStream codes;
        const std::u16string probe(1, c.probe);
        pdfFont->EncodeText(codes, probe.data(), 1);
        char hex[8];
        std::snprintf(hex, sizeof hex, "<%04X>", c.code);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(codes.data()), codes.size()), hex);
        CpdfStream file;
        doc.WriteTo(file);
        const std::string descriptor = WrittenObject(pdfFont->descriptor());
        for (const char* entry : c.descriptor)
            EXPECT_NE(descriptor.find(entry), std::string::npos) << entry << "\n" << descriptor;
        EXPECT_NE(descriptor.find("/FontFile3 "), std::string::npos) << descriptor;
        const std::string descendant =
            WrittenObject(static_cast<CpdfCIDTTFont*>(pdfFont)->descendant());
        EXPECT_NE(descendant.find("/Subtype /CIDFontType0\n"), std::string::npos) << descendant;
        EXPECT_EQ(descendant.find("CIDToGIDMap"), std::string::npos) << descendant;
        // Not embedded, with a single-byte encoding: a Type1 font.
        CpdfDocument plain(&cache);
        EXPECT_NE(WrittenObject(plain.GetEmbeddedFont(font, false, false)).find("/Subtype /Type1\n"),
                  std::string::npos);
    }
}

// pdftoppm and mutool draw the embedded subset as cairo draws the same text with the same file;
// the same comparison against another face's drawing shows that the measure tells faces apart.
TEST_F(CffFonts, SubsetsDrawLikeTheirFontFile) {
    const struct {
        const char16_t* family;
        std::u16string text;
        const char16_t* other;  // a face whose drawing must differ
    } cases[] = {
        {u"Inconsolata", u"Grüße 0123456789", u"DejaVu Sans Mono"},
        {u"C059", u"Grüße 0123 € Жук", u"Liberation Serif"},
        {u"Noto Sans CJK SC", u"Grüße 0123 € Ж 你好 ①", u"WenQuanYi Zen Hei"},
    };
    constexpr int kWidth = 640, kHeight = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.family));
        CpdfFontCache cache;
        CmvFont font(CffFontData(c.family));
        TempDir dir;
        const std::string pdf = dir.Write("line.pdf", LinePdf(cache, font, c.text, kWidth, kHeight));
        ASSERT_EQ(QpdfCheck(pdf), "");
        const std::string poppler = dir.path() + "/poppler";
        ToolResult r = RunTool({"pdftoppm", "-r", "72", "-png", "-singlefile", pdf, poppler});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string mupdf = dir.path() + "/mupdf.png";
        r = RunTool({"mutool", "draw", "-q", "-r", "72", "-o", mupdf, pdf});
        ASSERT_EQ(r.status, 0) << r.output;
        // mutool complains about what it cannot read (its build also notes a missing colour
        // management, which says nothing about the file)
        EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("FT_"), std::string::npos) << r.output;
        const std::string cairo = dir.path() + "/cairo.png";
        CairoLine(font.GetFontFace(), c.text, kWidth, kHeight, cairo);
        const std::string other = dir.path() + "/other.png";
        CairoLine(CmvFont(CffFontData(c.other)).GetFontFace(), c.text, kWidth, kHeight, other);

        const ImageDiff byPoppler = CompareImages(poppler + ".png", cairo);
        const ImageDiff byMupdf = CompareImages(mupdf, cairo);
        const ImageDiff byOther = CompareImages(other, cairo);
        EXPECT_GT(byPoppler.inkA, 5) << "pdftoppm drew the text";
        EXPECT_GT(byMupdf.inkA, 5) << "mutool drew the text";
        // Seen: 0.0 to 2.8 for the same face, 15.9 and more for another one.
        EXPECT_LT(byPoppler.diff, 5.0) << "pdftoppm";
        EXPECT_LT(byMupdf.diff, 5.0) << "mutool";
        EXPECT_GT(byOther.diff, 3 * std::max(byPoppler.diff, byMupdf.diff)) << "another face";
    }
}

// Embedded fonts are one per font file face: a face drawn bold or italic by the writer and
// fonts of other charsets share the plain face's subset; a face with a file of its own (a real
// bold) has its own. Fonts that are not embedded stay apart (their names carry the styles).
TEST_F(CffFonts, OneSubsetPerFontFileFace) {
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    CmvFont plain(CffFontData(u"WenQuanYi Zen Hei")), bold(CffFontData(u"WenQuanYi Zen Hei", true));
    CmvFont chinese(CffFontData(u"WenQuanYi Zen Hei", true, 134));
    ASSERT_NE(plain.GetFontFace(), bold.GetFontFace());
    ASSERT_TRUE(IsBoldSimulatedFace(bold.GetFontFace()));
    CpdfTTFont* shared = doc.GetEmbeddedFont(plain, true, false);
    EXPECT_EQ(doc.GetEmbeddedFont(bold, true, false), shared);
    EXPECT_EQ(doc.GetEmbeddedFont(chinese, true, false), shared);
    CmvFont notoPlain(CffFontData(u"Noto Sans CJK SC")), notoBold(CffFontData(u"Noto Sans CJK SC", true));
    ASSERT_FALSE(IsBoldSimulatedFace(notoBold.GetFontFace())) << "a bold file of its own";
    CpdfTTFont* noto = doc.GetEmbeddedFont(notoPlain, true, false);
    EXPECT_NE(noto, shared);
    EXPECT_NE(doc.GetEmbeddedFont(notoBold, true, false), noto);
    EXPECT_EQ(doc.fontCount(), 3u);
    // One definition per face asked for; the shared font was made from the first.
    EXPECT_EQ(shared->definition()->face(), plain.GetFontFace());

    CpdfTTFont* plainUnembedded = doc.GetEmbeddedFont(plain, false, true);
    CpdfTTFont* boldUnembedded = doc.GetEmbeddedFont(bold, false, true);
    EXPECT_NE(plainUnembedded, boldUnembedded);
    EXPECT_STREQ(boldUnembedded->GetBaseFontName(), "WenQuanYiZenHei,Bold");
    EXPECT_TRUE(TakeLogs().empty());
}

// A face whose definition fails (here a CFF font without its OS/2 table) is replaced by the
// default font's face for the rest of the document: one log line names the face, the document
// and the replacement. A CFF face whose licence forbids embedding is written without its
// program as a CIDFontType0 font.
TEST_F(CffFonts, FacesThatCannotBeEmbedded) {
    const std::string source = ReadFileBytes(kInconsolataOtf);
    std::string broken = source;
    const size_t os2 = TableRecord(broken, "OS/2");
    ASSERT_NE(os2, std::string::npos);
    broken.replace(os2, 4, "OS/3");
    TestFace face(broken);
    ASSERT_TRUE(face.face());
    CpdfFontCache cache;
    try {
        cache.GetFontDef(face.face());
        ADD_FAILURE() << "parsed";
    } catch (const CpdfException& e) {
        EXPECT_EQ(e.pdfError(), kPdfErrFontTable);
    }
    CpdfDocument doc(&cache);
    doc.SetLogName(u"/tmp/report.pdf");
    CpdfEncoder* encoder = cache.GetEncoder(face.face(), true, false, 0);
    CpdfTTFont* font = doc.CreateFont(face.face(), 0, true, encoder);
    FontFace* replacement = GetDefaultFont()->GetFontFace();
    EXPECT_EQ(font->definition()->face(), replacement);
    EXPECT_EQ(doc.CreateFont(face.face(), 0, true, encoder)->definition()->face(), replacement);
    EXPECT_EQ(TakeLogs(),
              (std::vector<std::u16string>{
                  u"The font 'Test Face' cannot be written into the PDF document "
                  u"'/tmp/report.pdf' (error 0x1060): its text is written in '" +
                  replacement->GetName() + u"'"}));

    std::string restricted = source;
    Put16(restricted, TableOffset(restricted, "OS/2") + 8, 0x0002);
    TestFace licensed(restricted);
    ASSERT_TRUE(licensed.face());
    BuiltPdf pdf = BuildTextPdf(cache, {{nullptr, licensed.face(), true, false, u"Grüße"}});
    auto* unembedded = dynamic_cast<CpdfUnicodeFont*>(pdf.fonts[0]);
    ASSERT_NE(unembedded, nullptr);
    EXPECT_NE(WrittenObject(unembedded->descendant()).find("/Subtype /CIDFontType0\n"),
              std::string::npos);
    EXPECT_EQ(pdf.bytes.find("FontFile"), std::string::npos);
    EXPECT_EQ(TakeLogs(), (std::vector<std::u16string>{
                              u"The font 'Test Face' may not be embedded (fsType 0x0002): it is "
                              u"used without embedding in the PDF document '(untitled)'"}));
    TempDir dir;
    const std::string file = dir.Write("restricted.pdf", pdf.bytes);
    EXPECT_EQ(QpdfCheck(file), "");
    ToolResult text = RunTool({"pdftotext", "-enc", "UTF-8", file, "-"});
    EXPECT_NE(text.output.find("Grüße"), std::string::npos) << text.output;
}
