// Reports whose text boxes name installed families, TrueType and OpenType with CFF outlines,
// exported to PDF and judged by qpdf, pdffonts, pdftotext, ttx and fontTools; fallback faces
// embedded once per document; a long CJK report's font program stays a subset.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/fonts.h"
#include "engine/model/report/report.h"
#include "export/exportservice.h"
#include "model/modeltest.h"
#include "pdf/pdf_font_util.h"
#include "pdf/pdf_test_util.h"

using namespace vexil;
using namespace pdftest;

namespace {

class CffExport : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        EnsureTextEngine();
        InstallExportEntryPoints();
    }
    // The report's PDF as a file of the test's folder.
    std::string Export(const std::string& json, const std::string& xml, const std::string& name) {
        CVXReport report;
        EXPECT_TRUE(report.LoadFromStr(marvane::Utf8ToUtf16(json).c_str()));
        if (!xml.empty()) {
            EXPECT_TRUE(report.LoadDataFromXML(marvane::Utf8ToUtf16(xml).c_str()));
        }
        CVXBinaryObject* pdf = report.ExportDirectToBinaryObject(5);
        if (!pdf) {
            ADD_FAILURE() << "no PDF";
            return "";
        }
        return dir.Write(name, std::string(reinterpret_cast<const char*>(pdf->DataBuf()),
                                           static_cast<size_t>(pdf->DataSize())));
    }
    TempDir dir;
};

// A one-box report: the box shows `text` in the family.
std::string BoxReport(const std::string& family, bool bold, const std::string& text) {
    return R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},
        "Printer":{"Size":256,"Width":20,"Length":5,"LeftMargin":1,"RightMargin":1,
        "TopMargin":1,"BottomMargin":1},
        "ReportHeader":[{"Height":2,"Control":[{"Type":"StaticBox","Name":"B","Left":0,"Top":0,
        "Width":18,"Height":1.5,"Font":{"Name":")" +
           family + R"(","Point":16,"Bold":)" + (bold ? "true" : "false") + R"(},"Text":")" + text +
           R"("}]}]})";
}

// The lines of pdffonts' table below its header.
std::vector<std::string> CffFontLines(const std::string& file) {
    const std::string out = RunTool({"pdffonts", file}).output;
    std::vector<std::string> lines;
    size_t at = out.find("---\n");
    for (size_t p = at == std::string::npos ? at : at + 4; p < out.size();) {
        size_t end = out.find('\n', p);
        if (end == std::string::npos) end = out.size();
        lines.push_back(std::regex_replace(out.substr(p, end - p), std::regex(" +"), " "));
        p = end + 1;
    }
    return lines;
}

// The decoded font programs of the file (FontFile2 or FontFile3 streams), each in a file.
std::vector<std::string> CffPrograms(const std::string& file, const std::string& kind) {
    const std::string bytes = ReadFileBytes(file);
    std::vector<std::string> out;
    const std::regex ref("/" + kind + " ([0-9]+) 0 R");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), ref);
         it != std::sregex_iterator(); ++it) {
        const std::string number = (*it)[1];
        ToolResult data =
            RunTool({"qpdf", "--show-object=" + number, "--filtered-stream-data", file});
        EXPECT_EQ(data.status, 0) << data.output;
        const std::string path = file + "." + number + ".font";
        std::ofstream(path, std::ios::binary) << data.output;
        out.push_back(path);
    }
    return out;
}

// fontTools' reading of a bare CFF program, and the CIDs (or glyph ids) the characters of `text`
// have in the original file (face `index`): "cidKeyed glyphs drawn[...] expected[...]".
struct CffProgramView {
    bool cidKeyed = false;
    int glyphs = 0;
    std::set<int> drawn, expected;
};

// The numbers of the JSON list `key` of a line of cff_glyphs.py.
std::set<int> CffListOf(const std::string& json, const std::string& key) {
    std::set<int> values;
    const size_t at = json.find("\"" + key + "\": [");
    if (at == std::string::npos) {
        ADD_FAILURE() << key << " missing in " << json;
        return values;
    }
    const size_t from = json.find('[', at) + 1, to = json.find(']', from);
    std::istringstream items(json.substr(from, to - from));
    std::string item;
    while (std::getline(items, item, ',')) values.insert(std::stoi(item));
    return values;
}

CffProgramView ReadCffProgram(const std::string& program, const std::string& source, int index,
                              const std::u16string& text) {
    ToolResult r = RunTool({"/usr/bin/python3", std::string(VX_FIXTURES_DIR) + "/pdf/cff_glyphs.py",
                            program, source, std::to_string(index), marvane::Utf16ToUtf8(text)});
    EXPECT_EQ(r.status, 0) << r.output;
    CffProgramView v;
    v.cidKeyed = r.output.find("\"cidKeyed\": true") != std::string::npos;
    const size_t glyphs = r.output.find("\"glyphs\": ");
    if (glyphs != std::string::npos) v.glyphs = std::atoi(r.output.c_str() + glyphs + 10);
    v.drawn = CffListOf(r.output, "drawn");
    v.expected = CffListOf(r.output, "expected");
    return v;
}

std::string WithoutSpaces(const std::string& s) {
    std::string out;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

}  // namespace

// A box in each family shows the characters of the test text the face has. Each PDF passes
// qpdf, names the family's font (subset tag and PostScript name) as embedded with a ToUnicode
// map, gives its text back through pdftotext, and embeds a program that fontTools (CFF) or ttx
// (TrueType) reads; a CFF subset holds the text's glyphs and .notdef and nothing else.
TEST_F(CffExport, FamiliesAreEmbeddedAsTheirOwnSubsets) {
    const std::u16string sample = u"Grüße 0123456789 € Ж 你好 ①";
    const struct {
        const char16_t* family;
        bool bold;
        const char* baseFont;
        const char* type;  // pdffonts' type column
        const char* file;  // the face's file and face number
        int index;
    } cases[] = {
        {u"Inconsolata", false, "MVPDFA+Inconsolata,Medium", "CID Type 0C",
         "/usr/share/fonts/truetype/inconsolata/Inconsolata.otf", 0},
        {u"C059", false, "MVPDFA+C059-Roman,Roman", "CID Type 0C",
         "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf", 0},
        {u"Noto Sans CJK SC", false, "MVPDFA+NotoSansCJKsc-Regular", "CID Type 0C",
         "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 2},
        {u"Noto Sans CJK SC", true, "MVPDFA+NotoSansCJKsc-Bold,Bold", "CID Type 0C",
         "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc", 2},
        {u"Noto Serif CJK SC", false, "MVPDFA+NotoSerifCJKsc-Regular", "CID Type 0C",
         "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 2},
        {u"DejaVu Sans", false, "MVPDFA+DejaVuSans,Book", "CID TrueType", nullptr, 0},
        {u"WenQuanYi Zen Hei", false, "MVPDFA+WenQuanYiZenHei", "CID TrueType", nullptr, 0},
    };
    for (const auto& c : cases) {
        const std::string family = marvane::Utf16ToUtf8(c.family);
        SCOPED_TRACE(family + (c.bold ? " bold" : ""));
        marvane::CmvFontData data;
        data.faceName = c.family;
        data.bold = c.bold;
        marvane::FontFace* face = marvane::CmvFont(data).GetFontFace();
        std::u16string text;
        for (char16_t ch : sample)
            if (ch == u' ' || face->HasGlyph(ch)) text += ch;
        ASSERT_GE(text.size(), 16u) << "Latin letters and digits at least";
        const std::string file =
            Export(BoxReport(family, c.bold, marvane::Utf16ToUtf8(text)), "", "box.pdf");
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(QpdfCheck(file), "");
        const std::vector<std::string> fonts = CffFontLines(file);
        ASSERT_EQ(fonts.size(), 1u) << "no fallback face: the face has every character";
        EXPECT_EQ(fonts[0].rfind(std::string(c.baseFont) + " " + c.type + " Identity-H yes yes yes",
                                 0),
                  0u)
            << fonts[0];
        EXPECT_EQ(WithoutSpaces(RunTool({"pdftotext", "-enc", "UTF-8", file, "-"}).output),
                  WithoutSpaces(marvane::Utf16ToUtf8(text)));
        if (!c.file) {
            const std::vector<std::string> programs = CffPrograms(file, "FontFile2");
            ASSERT_EQ(programs.size(), 1u);
            ToolResult ttx = RunTool({"ttx", "-l", programs[0]});
            EXPECT_EQ(ttx.status, 0) << ttx.output;
            EXPECT_NE(ttx.output.find("glyf"), std::string::npos) << ttx.output;
            continue;
        }
        const std::vector<std::string> programs = CffPrograms(file, "FontFile3");
        ASSERT_EQ(programs.size(), 1u);
        const CffProgramView view = ReadCffProgram(programs[0], c.file, c.index, text);
        std::set<int> wanted = view.expected;
        wanted.insert(0);
        for (int drawn : view.drawn)
            EXPECT_TRUE(wanted.count(drawn)) << "glyph " << drawn << " is not the text's";
        if (view.cidKeyed) {
            EXPECT_EQ(view.glyphs, static_cast<int>(wanted.size())) << "the text's glyphs only";
        } else {
            // A name-keyed subset keeps glyph ids: the glyphs between are empty.
            EXPECT_EQ(view.glyphs, *wanted.rbegin() + 1);
        }
    }
}

// Characters a font lacks come from a fallback face, and that face is one subset per document
// whatever font asked for it: a plain and a bold box share it, and the bold box's characters
// are still drawn bold (stroked as well as filled).
TEST_F(CffExport, FallbackFaceIsEmbeddedOnce) {
    const std::string json = R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},
        "AlternateFonts":"WenQuanYi Zen Hei","ReportHeader":[{"Height":3,"Control":[
        {"Type":"StaticBox","Name":"A","Left":0,"Top":0,"Width":10,"Height":1,
         "Font":{"Name":"DejaVu Sans","Point":12},"Text":"Plain 北京"},
        {"Type":"StaticBox","Name":"B","Left":0,"Top":1.5,"Width":10,"Height":1,
         "Font":{"Name":"DejaVu Sans","Point":12,"Bold":true},"Text":"Bold 上海"}]}]})";
    const std::string file = Export(json, "", "fallback.pdf");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(QpdfCheck(file), "");
    const std::vector<std::string> fonts = CffFontLines(file);
    ASSERT_EQ(fonts.size(), 3u) << RunTool({"pdffonts", file}).output;
    int fallback = 0;
    for (const std::string& line : fonts) fallback += line.find("WenQuanYiZenHei") != line.npos;
    EXPECT_EQ(fallback, 1) << fonts[0] << "\n" << fonts[1] << "\n" << fonts[2];
    const std::string text = RunTool({"pdftotext", "-enc", "UTF-8", file, "-"}).output;
    EXPECT_NE(text.find("Plain 北京"), std::string::npos) << text;
    EXPECT_NE(text.find("Bold 上海"), std::string::npos) << text;
    // The content in plain form: the simulated bold of the shared face strokes its text (2 Tr)
    // in the bold box only.
    const std::string plain = file + ".qdf";
    ASSERT_EQ(RunTool({"qpdf", "--qdf", "--object-streams=disable", file, plain}).status, 0);
    const std::string content = ReadFileBytes(plain);
    int stroked = 0;
    for (size_t p = content.find("\n2 Tr\n"); p != std::string::npos;
         p = content.find("\n2 Tr\n", p + 1))
        ++stroked;
    EXPECT_EQ(stroked, 1) << "one run drawn with simulated bold";
}

// A list of 1,000 rows in Noto Sans CJK SC (some 400 different characters): each font program
// is a subset well under 200 KB, not the face's 16 MB of outlines.
TEST_F(CffExport, LongCjkReportKeepsItsFontProgramSmall) {
    // Common characters; the rows combine them.
    const std::u16string pool =
        u"的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可也你能而子那得"
        u"着下自之年过发后里道行所然家种事方多经么去法学如都同现当没动面起看定天还进好小部其些主"
        u"样理心她本前开但因只从想实日军者意无力它与长把机十民第公此已工使情明性知全三又关点正业"
        u"外将两高间由问很最重并物手应战向头文体政美相见被利什二等产或新己制身果加西斯月话合回特"
        u"代内信表化老给世位次度门任常先海通教儿原东声提立及比员解水名真论处走义各入几口认条平系"
        u"气题活尔更别打女变四神总何电数安少报才结反受目太量再感建务做接必场件计管期市直德资命山"
        u"金指克许统区保至队形社便空决治展马科司五基眼书非则听白却界达光放强即像难且权思王象完设"
        u"式色路记南品住告类求据程北边死张该交规万取拉格望觉术领共确传师观清今切院让识候带导争运"
        u"笑飞风步改收根干造言联持组每济车亲极林服快办议往元英士证近失转夫令准布始怎呢存未远叫台";
    const std::string sample = ReadFileBytes(std::string(VX_SOURCE_DIR) + "/samples/orders.vxf");
    ASSERT_FALSE(sample.empty());
    const std::string json = std::regex_replace(sample, std::regex("DejaVu Sans"), "Noto Sans CJK SC");
    std::string xml = "<xml>\n";
    for (int i = 0; i < 1000; ++i) {
        const size_t group = static_cast<size_t>(i / 20);
        std::u16string customer, product;
        for (size_t k = 0; k < 5; ++k) customer += pool[(group * 37 + k * 11) % pool.size()];
        for (size_t k = 0; k < 4; ++k) product += pool[(static_cast<size_t>(i) * 7 + k * 5) % pool.size()];
        xml += "<row><Customer>" + marvane::Utf16ToUtf8(customer) + "</Customer><OrderNo>SO-" +
               std::to_string(10000 + i) + "</OrderNo><OrderDate>2026-03-" +
               std::to_string(10 + i % 18) + "</OrderDate><Product>" +
               marvane::Utf16ToUtf8(product) + "</Product><Qty>" + std::to_string(1 + i % 40) +
               "</Qty><Price>" + std::to_string(1 + i % 90) + ".50</Price><Amount>" +
               std::to_string((1 + i % 40) * (1 + i % 90)) + "</Amount></row>\n";
    }
    xml += "</xml>\n";
    const std::string file = Export(json, xml, "cjk.pdf");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(QpdfCheck(file), "");
    for (const std::string& line : CffFontLines(file))
        EXPECT_NE(line.find("NotoSansCJKsc"), std::string::npos) << line;
    const std::vector<std::string> programs = CffPrograms(file, "FontFile3");
    ASSERT_FALSE(programs.empty());
    for (const std::string& program : programs) {
        const size_t bytes = ReadFileBytes(program).size();
        EXPECT_GT(bytes, 10000u);
        EXPECT_LT(bytes, 200u * 1024) << program;
    }
    const std::string text = RunTool({"pdftotext", "-enc", "UTF-8", "-l", "1", file, "-"}).output;
    EXPECT_NE(text.find("SO-10000"), std::string::npos) << text;
}
