// The RTF writer: the exact pieces it writes for cells made here (texts in the code pages of
// their fonts, vertical merges, page breaks), and reports exported to RTF judged by independent
// readers: unrtf parses the documents, LibreOffice turns them into text and PDF.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "core/package.h"
#include "core/tempfolder.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/report.h"
#include "engine/pages/metafile.h"
#include "engine/pages/metarecord.h"
#include "export/rtfwriter.h"
#include "pdf/pdf_image_util.h"
#include "platform/codepage.h"
#include "render/graphics/image.h"
#include "tools/cellgriddump.h"

using namespace vexil;

namespace rtfwriter_test {

std::u16string U16(const std::string& s) {
    return marvane::Utf8ToUtf16(s);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The rows of a document's body, each from its "\trowd".
std::vector<std::string> Rows(const std::string& rtf) {
    std::vector<std::string> rows;
    for (size_t at = rtf.find("\\trowd"); at != std::string::npos;) {
        const size_t next = rtf.find("\\trowd", at + 1);
        rows.push_back(rtf.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    return rows;
}

// ---- Cells made here

struct Cell {
    RECT r;
    std::u16string text;
    int32_t font = 0;
    int page = 0;
    // A picture cell of drawing N of the run's drawings (1 on), 0: a text cell.
    size_t drawing = 0;
};

struct RtfRun {
    std::unique_ptr<CVXExportOption> option{CVXExportOption::Create(4, nullptr)};
    marvane::CmvBinDataPackage package;
    PageMetafile metafile{nullptr, nullptr, false, false};
    std::deque<cellgrid::CodedObject> objects;
    // Drawings handed to the writer before the pages, and the references it gave them.
    std::vector<CvxImage> drawings;
    std::vector<intptr_t> refs;

    std::string Write(const std::vector<Cell>& cells, const std::vector<CellFontEntry>& fonts,
                      bool pageBreaks = false) {
        CVXE2CellOption& cellOption = *option->GetAsE2CellOption();
        cellOption.ExportPageBreak = pageBreaks;
        CvxE2RTFWriter writer(cellOption, package);
        for (const CvxImage& drawing : drawings) refs.push_back(writer.RegisterImage(drawing));
        int pages = 1;
        for (const Cell& c : cells) pages = std::max(pages, c.page + 1);
        for (int p = 0; p < pages; ++p) {
            std::vector<uint8_t> bytes;
            for (const Cell& c : cells) {
                if (c.page != p) continue;
                CellRecordFields f;
                f.rect = c.r;
                f.object = &objects.emplace_back(kObjectControlBase + 1);
                f.font = c.font;
                f.text = c.text.data();
                f.textUnits = static_cast<int32_t>(c.text.size());
                if (c.drawing) {
                    f.type = kRecCellPicture;
                    f.image = refs.at(c.drawing - 1);
                }
                AppendCellRecord(bytes, f);
            }
            metafile.AppendPage(std::make_unique<MetafilePage>(
                0, std::move(bytes), std::vector<int32_t>{}, nullptr, &metafile));
        }
        for (const CellFontEntry& font : fonts) writer.FindOrAddFont(font);
        writer.Prepare();
        writer.BeginDocument();
        writer.WriteAllPages(metafile);
        writer.EndDocument();
        return std::string(reinterpret_cast<const char*>(package.data()), size_t(package.size));
    }
};

// Texts are written in the code page of their font's charset whatever the process's legacy
// code page is: every byte from 0x80 and the special characters as \'hh, the rest as signed \u
// numbers each with one replacement byte.
TEST(RtfWriter, TextsAreWrittenInTheCodePageOfTheirFont) {
    struct Case {
        CellFontEntry font;
        std::u16string text;
        const char* piece;
    };
    const Case cases[] = {
        {{u"宋体", 10.5, 134}, u"中文", "\\fs20\\cf1\\sb0\\li0\\fi0\\expnd0\\expndtw0\\sl0\\slmult0 "
                                          "\\'D6\\'D0\\'CE\\'C4\\cell}"},
        // An emoji: two surrogates, each above 32767, as negative numbers.
        {{u"宋体", 9, 134}, u"a😀b", " a\\u-10179?\\u-8704?b\\cell}"},
        // A Shift-JIS trail byte that is a backslash stays inside \'hh.
        {{u"MS Gothic", 9, 128}, u"表", " \\'95\\'5C\\cell}"},
        {{u"Arial", 9, 0}, u"é", " \\'E9\\cell}"},
        // Charset 0 is read as Windows-1252: Chinese in it goes to \u.
        {{u"Arial", 9, 0}, u"中文", " \\u20013?\\u25991?\\cell}"},
        {{u"Arial", 9, 0}, u"a\\b{c}d;", " a\\'5Cb\\'7Bc\\'7Dd;\\cell}"},
        {{u"Arial", 9, 0}, u"l1\r\nl2\nl3\tx", " l1\\par\r\nl2\\par\r\nl3\\'09x\\cell}"},
        // A charset without a known code page: all beyond ASCII as \u.
        {{u"Symbol", 9, 2}, u"aé", " a\\u233?\\cell}"},
    };
    const int legacy = platform::GetLegacyCodePage();
    for (int codePage : {936, 1252}) {
        ASSERT_TRUE(platform::SetLegacyCodePage(codePage));
        for (const Case& c : cases) {
            RtfRun run;
            const std::string rtf = run.Write({{{0, 0, 20480, 5120}, c.text}}, {c.font});
            EXPECT_NE(rtf.find(c.piece), std::string::npos)
                << codePage << " " << marvane::Utf16ToUtf8(c.text) << "\n" << rtf;
        }
    }
    platform::SetLegacyCodePage(legacy);
    // Face names go through the same conversion.
    RtfRun run;
    const std::string rtf =
        run.Write({{{0, 0, 20480, 5120}, u"x", 0}, {{20480, 0, 40960, 5120}, u"y", 1}},
                  {{u"宋体", 9, 134}, {u"A{b};c", 9, 0}});
    EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fcharset134 \\'CB\\'CE\\'CC\\'E5;}"
                       "{\\f1\\fcharset0 A\\'7Bb\\'7D\\'3Bc;}}"),
              std::string::npos)
        << rtf;
    // The header: \uc1 once, the colour table starting with black and white.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\uc1\n", 0), 0u) << rtf;
    EXPECT_EQ(Count(rtf, "\\uc"), 1);
    EXPECT_NE(rtf.find("{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;}"),
              std::string::npos);
}

// A cell over three rows: \clvmgf in its first row and one \clvmrg cell at its columns in each
// of the next two, after the cells left of it and before those right of it.
TEST(RtfWriter, ACellOverThreeRowsMergesVertically) {
    std::vector<Cell> cells;
    cells.push_back({{20480, 0, 40960, 15360}, u"tall"});
    for (int row = 0; row < 3; ++row) {
        cells.push_back({{0, row * 5120, 20480, (row + 1) * 5120}, u"L" + U16(std::to_string(row))});
        cells.push_back({{40960, row * 5120, 61440, (row + 1) * 5120}, u"R" + U16(std::to_string(row))});
    }
    RtfRun run;
    const std::string rtf = run.Write(cells, {{u"Arial", 9, 0}});
    const std::vector<std::string> rows = Rows(rtf);
    ASSERT_EQ(rows.size(), 3u) << rtf;
    EXPECT_EQ(Count(rows[0], "\\clvmgf"), 1) << rows[0];
    EXPECT_EQ(Count(rows[0], "\\clvmrg"), 0) << rows[0];
    // Columns end at 1200, 2400 and 3600 twips.
    const std::regex defs(R"(\\cellx1200.*\\cellx2400.*\\cellx3600)");
    EXPECT_TRUE(std::regex_search(rows[0], defs)) << rows[0];
    for (int r : {1, 2}) {
        const std::string& row = rows[size_t(r)];
        EXPECT_EQ(Count(row, "\\clvmrg"), 1) << row;
        EXPECT_EQ(Count(row, "\\clvmgf"), 0) << row;
        EXPECT_NE(row.find("\\cellx1200\\clvmrg\\clvertalc\\cltxlrtb\\cellx2400\\clvertalc"),
                  std::string::npos)
            << row;
        // The contents in the same order: the left text, the merged cell, the right text.
        const std::string l = " L" + std::to_string(r) + "\\cell}\n\\ql{\\cell}\n";
        EXPECT_NE(row.find(l), std::string::npos) << row;
        EXPECT_LT(row.find(l), row.find(" R" + std::to_string(r) + "\\cell}")) << row;
        EXPECT_EQ(Count(row, "tall"), 0);
    }
}

// A drawing met again with the same pixels (a page header's logo on every page) is encoded once
// and its picture written wherever it recurs; one pixel or a transparent part different makes a
// picture of its own, and each cell shows its own drawing's picture.
TEST(RtfWriter, RepeatedDrawingsShareTheirEncodedPicture) {
    const auto drawing = [](uint8_t shade) {
        CvxImage image;
        EXPECT_TRUE(image.Create(6, 4, 24));
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                image.SetPixelColor(x, y, uint8_t(shade + 40 * x), uint8_t(30 * y), 200);
        return image;
    };
    RtfRun run;
    run.drawings = {drawing(10), drawing(10), drawing(10), drawing(10)};
    run.drawings[2].SetPixelColor(5, 3, 0, 0, 0);  // one pixel
    run.drawings[3].AlphaCreate();                 // a transparent corner
    run.drawings[3].GetAlphaBits(0)[0] = 0;
    std::vector<Cell> cells;
    for (size_t k = 1; k <= run.drawings.size(); ++k)
        cells.push_back(Cell{{0, 0, 25600, 25600}, u"", 0, int(k - 1), k});
    const std::string rtf = run.Write(cells, {});
    ASSERT_EQ(run.refs.size(), 4u);
    EXPECT_GT(run.refs[0], 0);
    EXPECT_EQ(run.refs[1], run.refs[0]);
    EXPECT_NE(run.refs[2], run.refs[0]);
    EXPECT_NE(run.refs[3], run.refs[0]);
    EXPECT_NE(run.refs[3], run.refs[2]);
    // The blips in page order: the first twice, then two others, each the drawing's JPEG.
    std::vector<std::string> blips;
    for (size_t at = rtf.find("\\jpegblip\n"); at != std::string::npos;
         at = rtf.find("\\jpegblip\n", at + 1)) {
        const size_t from = at + 10;
        std::string hex = rtf.substr(from, rtf.find('}', from) - from);
        std::erase(hex, '\n');
        blips.push_back(hex);
    }
    ASSERT_EQ(blips.size(), 4u) << rtf;
    for (size_t k = 0; k < 4; ++k) {
        std::vector<uint8_t> jpeg;
        ASSERT_TRUE(EncodeCellPicture(run.drawings[k], false, jpeg));
        std::string hex;
        for (uint8_t b : jpeg) {
            hex += "0123456789ABCDEF"[b >> 4];
            hex += "0123456789ABCDEF"[b & 0xF];
        }
        EXPECT_EQ(blips[k], hex) << "drawing " << k;
    }
    EXPECT_NE(blips[2], blips[0]);
    EXPECT_NE(blips[3], blips[0]);
}

// With page breaks: one section break between pages, none after the last; without: none.
TEST(RtfWriter, PageBreaksSeparatePages) {
    std::vector<Cell> cells;
    for (int page = 0; page < 3; ++page)
        cells.push_back({{0, 0, 20480, 5120}, u"p" + U16(std::to_string(page)), 0, page});
    for (bool breaks : {true, false}) {
        RtfRun run;
        const std::string rtf = run.Write(cells, {{u"Arial", 9, 0}}, breaks);
        EXPECT_EQ(Count(rtf, "\\pard\\sect\n"), breaks ? 2 : 0) << rtf;
        EXPECT_EQ(Count(rtf, "\\trowd"), 3) << rtf;
        EXPECT_EQ(rtf.substr(rtf.size() - 19), "\\pard\\intbl{\\row}\n}") << rtf;
    }
}

// ---- Reports exported to RTF, judged by unrtf and LibreOffice

std::string Export(CVXReport& report, int kind = 4) {
    const CVXBinaryObject* out = report.ExportDirectToBinaryObject(kind);
    return out ? std::string(reinterpret_cast<const char*>(out->data()), size_t(out->size)) : "";
}

std::string SampleRtf() {
    const std::string samples = std::string(VX_SOURCE_DIR) + "/samples/";
    CVXReport report;
    if (!report.LoadFromFile(U16(samples + "orders.vxf").c_str())) return "";
    if (!report.LoadDataFromXML(U16(ReadFile(samples + "orders.xml")).c_str())) return "";
    return Export(report);
}

// The creation time masked.
std::string Masked(const std::string& rtf) {
    return std::regex_replace(rtf, std::regex(R"(\\creatim[^}]*)"), "\\creatim");
}

std::string Shell(const std::string& command, int* status = nullptr) {
    return testutil::RunCommand(command, status);
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// The colour table reference of a colour (0 when it is not in the table).
int ColorRef(const std::string& rtf, int r, int g, int b) {
    const size_t start = rtf.find("{\\colortbl;");
    const std::string table = rtf.substr(start, rtf.find('}', start) - start);
    const std::string entry = "\\red" + std::to_string(r) + "\\green" + std::to_string(g) +
                              "\\blue" + std::to_string(b) + ";";
    const size_t at = table.find(entry);
    return at == std::string::npos ? 0 : Count(table.substr(0, at + entry.size()), ";") - 1;
}

const char kThreePages[] = "threepages";

class RtfReports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testutil::TempFolder;
        const std::string jpeg =
            pdftest::MakeJpeg(4, 3, 3, false, std::vector<uint8_t>(4 * 3 * 3, 0x80));
        pdftest::PngSpec png;
        png.width = 3;
        png.height = 2;
        png.rows = std::vector<uint8_t>(2 * (1 + 3 * 3), 0x40);
        png.rows[0] = png.rows[10] = 0;  // filter bytes
        const std::string pngBytes = pdftest::MakePng(png);
        // The sample.
        dir_->Write("sample.rtf", SampleRtf());
        // The mended texts and a title that would break the information block.
        {
            CVXReport report;
            report.LoadFromStr(U16(R"({"Version":"7.0.0.0","Title":"a}b\\c",
              "Font":{"Name":"Arial","Point":10},
              "ReportHeader":[{"Height":2,"Control":[
                {"Type":"StaticBox","Name":"latin","Left":0,"Top":0,"Width":4,"Height":1,
                 "Text":"café é"},
                {"Type":"StaticBox","Name":"chinese","Left":5,"Top":0,"Width":4,"Height":1,
                 "Text":"中文数据"}]}]})")
                                   .c_str());
            dir_->Write("mends.rtf", Export(report));
        }
        // Pictures: a JPEG and a PNG picture box and a shape.
        {
            CVXReport report;
            report.LoadFromStr(U16(R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},
              "ReportHeader":[{"Height":2,"Control":[
                {"Type":"PictureBox","Name":"jpeg","Left":0,"Top":0,"Width":2,"Height":1},
                {"Type":"PictureBox","Name":"png","Left":3,"Top":0,"Width":2,"Height":1},
                {"Type":"ShapeBox","Name":"shape","Left":6,"Top":0,"Width":3,"Height":1}]}]})")
                                   .c_str());
            report.ControlByName(u"jpeg")->AsPictureBox()->ReplacePictureFromMemory(
                jpeg.data(), static_cast<int32_t>(jpeg.size()));
            report.ControlByName(u"png")->AsPictureBox()->ReplacePictureFromMemory(
                pngBytes.data(), static_cast<int32_t>(pngBytes.size()));
            const std::string rtf = Export(report);
            dir_->Write("pictures.rtf", rtf);
        }
        // A list of three pages, exported to PDF by the engine as well.
        {
            std::string rows;
            for (int i = 0; i < 110; ++i) rows += "<row><Name>name " + std::to_string(i) + "</Name></row>";
            for (int kind : {4, 5}) {
                CVXReport report;
                report.LoadFromStr(U16(R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},
                  "DetailGrid":{"Recordset":{"Field":[{"Name":"Name"}]},
                  "Column":[{"Name":"Name","Width":4}],
                  "ColumnContent":{"Height":0.6,"ColumnContentCell":[
                    {"Column":"Name","DataField":"Name"}]}}})")
                                       .c_str());
                report.LoadDataFromXML(U16("<r>" + rows + "</r>").c_str());
                dir_->Write(kind == 4 ? std::string(kThreePages) + ".rtf" : "engine.pdf",
                            Export(report, kind));
            }
        }
        const std::string d = dir_->path();
        const std::string files = Quoted(d + "sample.rtf") + " " + Quoted(d + "mends.rtf") + " " +
                                  Quoted(d + "pictures.rtf") + " " +
                                  Quoted(d + kThreePages + ".rtf");
        const std::string soffice = "cd " + Quoted(d) +
                                    " && HOME=" + Quoted(d) +
                                    " soffice -env:UserInstallation=file://" + d +
                                    "profile --headless --norestore --convert-to ";
        Shell(soffice + "pdf --outdir " + Quoted(d + "pdf") + " " + files + " 2>&1");
        Shell(soffice + "'txt:Text (encoded):UTF8' --outdir " + Quoted(d + "txt") + " " + files +
              " 2>&1");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string Path(const std::string& relative) { return dir_->path() + relative; }
    // unrtf writes the pictures it meets into its working folder: the test's folder.
    static std::string Unrtf(const std::string& file) {
        return "cd " + Quoted(dir_->path()) + " && unrtf --text " + Quoted(file);
    }
    static int Pages(const std::string& pdf) {
        const std::string info = Shell("pdfinfo " + Quoted(Path(pdf)) + " 2>/dev/null");
        std::smatch m;
        return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1]) : -1;
    }
    static testutil::TempFolder* dir_;
};
testutil::TempFolder* RtfReports::dir_ = nullptr;

// unrtf parses every document; the information block keeps the title whatever it holds.
TEST_F(RtfReports, UnrtfParsesEveryDocument) {
    for (const char* name : {"sample", "mends", "pictures", kThreePages}) {
        int status = -1;
        const std::string text =
            Shell(Unrtf(std::string(name) + ".rtf") + " 2>&1", &status);
        EXPECT_EQ(status, 0) << name << "\n" << text;
        EXPECT_NE(text.find("-----------------"), std::string::npos) << name << "\n" << text;
    }
    EXPECT_NE(Shell(Unrtf("sample.rtf")).find("SO-1037"),
              std::string::npos);
    EXPECT_NE(Shell(Unrtf("mends.rtf")).find("TITLE: a}b\\c"),
              std::string::npos);
    EXPECT_NE(dir_->Read("mends.rtf").find("{\\title a\\'7Db\\'5Cc}"), std::string::npos);
}

// LibreOffice reads the sample's titles, every record's texts, the group totals and the
// Chinese names, in the report's order, and lays it out on the pages the engine makes.
TEST_F(RtfReports, LibreOfficeReadsTheSampleInOrder) {
    const std::string text = dir_->Read("txt/sample.txt");
    ASSERT_FALSE(text.empty()) << "LibreOffice converted nothing";
    std::vector<std::string> expected = {"Orders by customer 客户订单汇总", "Page 1 of 2",
                                         "Customer", "Order", "Date", "Product", "Qty", "Price",
                                         "Amount"};
    // The records in the data's order (grouped by customer), each customer's subtotal after
    // its records.
    const std::string xml = ReadFile(std::string(VX_SOURCE_DIR) + "/samples/orders.xml");
    const std::regex row(
        "<Customer>([^<]*)</Customer><OrderNo>([^<]*)</OrderNo><OrderDate>([^<]*)</OrderDate>"
        "<Product>([^<]*)</Product><Qty>([^<]*)</Qty><Price>([^<]*)</Price>"
        "<Amount>([^<]*)</Amount>");
    std::string customer;
    int records = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), row); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        if (m[1] != customer) {
            if (!customer.empty()) expected.push_back("Subtotal 小计");
            customer = m[1];
            expected.push_back(customer);
        }
        for (int field = 1; field <= 5; ++field) expected.push_back(m[field]);
        ++records;
    }
    EXPECT_EQ(records, 37);
    for (const char* total : {"Subtotal 小计", "Grand total 总计", "10,726.10"})
        expected.push_back(total);
    size_t at = 0;
    for (const std::string& piece : expected) {
        const size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "'" << piece << "' after " << at << "\n" << text;
        at = found + piece.size();
    }
    for (const char* subtotal : {"1,280.30", "1,072.50"})
        EXPECT_NE(text.find(subtotal), std::string::npos) << subtotal;
    EXPECT_EQ(Pages("pdf/sample.pdf"), 2);
    // The page setup: the bottom margin of a document with page breaks is one twip.
    EXPECT_NE(dir_->Read("sample.rtf").find("\\margbsxn1\n"), std::string::npos);
    EXPECT_EQ(Count(dir_->Read("sample.rtf"), "\\pard\\sect"), 1);
}

// A report of three pages gives three pages through LibreOffice.
TEST_F(RtfReports, PagesStayPages) {
    ASSERT_EQ(Pages("engine.pdf"), 3);
    EXPECT_EQ(Pages(std::string("pdf/") + kThreePages + ".pdf"), 3);
    EXPECT_EQ(Count(dir_->Read(std::string(kThreePages) + ".rtf"), "\\pard\\sect"), 2);
}

// "é" in a charset-0 font and Chinese in the same font read back right; the title with a
// brace and a backslash leaves a document LibreOffice opens.
TEST_F(RtfReports, LatinAndChineseInAnAnsiFontReadBackRight) {
    const std::string text = dir_->Read("txt/mends.txt");
    EXPECT_NE(text.find("café é"), std::string::npos) << text;
    EXPECT_NE(text.find("中文数据"), std::string::npos) << text;
    EXPECT_EQ(Pages("pdf/mends.pdf"), 1);
}

// A JPEG picture box, a PNG one and a shape: three pictures in LibreOffice's PDF.
TEST_F(RtfReports, PicturesReachLibreOffice) {
    const std::string rtf = dir_->Read("pictures.rtf");
    EXPECT_EQ(Count(rtf, "\\jpegblip"), 2) << rtf.substr(0, 2000);  // the JPEG and the shape
    EXPECT_EQ(Count(rtf, "\\pngblip"), 1);
    // The picture boxes' bytes unchanged.
    EXPECT_NE(rtf.find("\\pict\\picw4\\pich3"), std::string::npos);
    EXPECT_NE(rtf.find("\\pict\\picw3\\pich2"), std::string::npos);
    const std::string list = Shell("pdfimages -list " + Quoted(Path("pdf/pictures.pdf")));
    const std::regex image(R"((^|\n) *1 +\d+ +image )");
    EXPECT_EQ(std::distance(std::sregex_iterator(list.begin(), list.end(), image),
                            std::sregex_iterator()),
              3)
        << list;
}

// Cell borders from the detail grid's lines: a control docked to fill its cell takes the
// column lines left and right and the row lines top and bottom, with the wider pen and the
// column line's colour; another control takes the sides it lies within the tolerances of, the
// row pen winning; a control away from every edge takes none.
TEST(RtfWriter, BordersFollowTheGridLines) {
    CVXReport report;
    ASSERT_TRUE(report.LoadFromStr(U16(R"({"Version":"7.0.0.0","Font":{"Name":"Arial","Point":9},
      "DetailGrid":{"ColLineColor":"Red","ColLineWidth":2,"RowLineColor":"Lime","RowLineWidth":1,
      "Recordset":{"Field":[{"Name":"A"}]},
      "Column":[{"Name":"A","Width":3},{"Name":"B","Width":3},{"Name":"C","Width":3}],
      "ColumnTitle":{"Visible":false},
      "ColumnContent":{"Height":2,"ColumnContentCell":[
        {"Column":"A","FreeCell":true,"Control":[{"Type":"StaticBox","Name":"f","Dock":"Fill",
          "Text":"fill"}]},
        {"Column":"B","FreeCell":true,"Control":[{"Type":"StaticBox","Name":"h","Left":0,
          "Top":0,"Width":1.5,"Height":2,"Text":"half"}]},
        {"Column":"C","FreeCell":true,"Control":[{"Type":"StaticBox","Name":"i","Left":1,
          "Top":0.5,"Width":1,"Height":0.5,"Text":"inner"}]}]}}})")
                                       .c_str()));
    ASSERT_TRUE(report.LoadDataFromXML(u"<r><row><A>x</A></row></r>"));
    const std::string rtf = Export(report);
    ASSERT_FALSE(rtf.empty());
    const int red = ColorRef(rtf, 255, 0, 0), green = ColorRef(rtf, 0, 255, 0);
    ASSERT_GT(red, 2) << rtf;
    ASSERT_GT(green, 2) << rtf;
    // The definitions of the cell whose contents hold `text`, and its row's.
    auto definitionsOf = [&](const std::string& text) {
        for (const std::string& row : Rows(rtf)) {
            const size_t split = row.find("\\pard\\intbl\n");
            const std::string contents = row.substr(split);
            const size_t at = contents.find(" " + text + "\\cell}");
            if (at == std::string::npos) continue;
            const int index = Count(contents.substr(0, at), "\\cell}");
            std::string definitions = row.substr(0, split);
            definitions = definitions.substr(definitions.find("\\trgaph30") + 9);
            for (int i = 0; i < index; ++i) {
                definitions = definitions.substr(definitions.find("\\cellx") + 6);
                definitions = definitions.substr(definitions.find_first_not_of("0123456789"));
            }
            return definitions.substr(0, definitions.find("\\cellx"));
        }
        return std::string("none");
    };
    auto side = [](const char* name, int width, int color) {
        return std::string("\\clbrdr") + name + "\\brdrs\\brdrw" + std::to_string(width) +
               "\\brdrcf" + std::to_string(color);
    };
    EXPECT_EQ(definitionsOf("fill"), "\\clvmgf\\clvertalc" + side("t", 40, red) +
                                         side("l", 40, red) + side("b", 40, red) +
                                         side("r", 40, red) + "\\cltxlrtb")
        << rtf;
    EXPECT_EQ(definitionsOf("half"), "\\clvmgf\\clvertalc" + side("t", 20, green) +
                                         side("l", 20, green) + side("b", 20, green) +
                                         "\\cltxlrtb")
        << rtf;
    const std::string inner = definitionsOf("inner");
    EXPECT_NE(inner, "none") << rtf;
    EXPECT_EQ(Count(inner, "\\clbrdr"), 0) << inner << "\n" << rtf;
}

// The body is held in pieces: rows that fill pieces, a row larger than a piece and small rows
// after it give the same document in memory and through a spool file beside a target (whose
// missing folders are made), and the bytes are the header, the rows in order and "}".
TEST(RtfDocument, PiecesInMemoryAndSpooledGiveOneDocument) {
    std::vector<std::string> rows;
    for (int i = 0; i < 1500; ++i) rows.push_back(std::string(4000, char('a' + i % 26)) + "\n");
    rows.push_back(std::string(9u << 20, 'L'));
    for (int i = 0; i < 3; ++i) rows.push_back("\\row" + std::to_string(i) + "\n");
    std::string body;
    for (const std::string& row : rows) body += row;

    testutil::TempFolder dir;
    const std::string target = dir.path() + "new/sub/doc.rtf";
    std::string documents[2];
    for (bool spooled : {false, true}) {
        CvxE2RTFDocument doc;
        if (spooled) doc.SpoolTo(U16(target));
        for (const std::string& row : rows) doc.AppendBody(row);
        marvane::CmvBinDataPackage package;
        doc.Finish(package);
        EXPECT_EQ(package.fileWritten, spooled);
        if (spooled) {
            EXPECT_EQ(package.size, 0);
        }
        documents[spooled] = spooled ? ReadFile(target)
                                     : std::string(reinterpret_cast<const char*>(package.data()),
                                                   size_t(package.size));
    }
    ASSERT_EQ(documents[0].size(), documents[1].size());
    EXPECT_TRUE(documents[0] == documents[1]);
    const size_t head = documents[0].size() - body.size() - 1;
    EXPECT_EQ(documents[0].substr(0, 16), "{\\rtf1\\ansi\\uc1\n");
    EXPECT_TRUE(documents[0].compare(head, body.size(), body) == 0);
    EXPECT_EQ(documents[0].back(), '}');
    // The spool had no name: the target's folder holds the document alone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() + "new/sub"),
                            std::filesystem::directory_iterator()),
              1);
}

// Full pieces go to the spool file on helper threads while the next ones fill: a body of many
// pieces, each row a different length and letter, arrives whole and in order, with the rows
// that follow the last full piece.
TEST(RtfDocumentThreads, PiecesSpooledBesideTheWriterKeepTheirOrder) {
    testutil::TempFolder dir;
    const std::string target = dir.path() + "doc.rtf";
    std::string body;
    {
        CvxE2RTFDocument doc;
        doc.SpoolTo(U16(target));
        for (int i = 0; i < 40; ++i) {
            const std::string row(size_t(700000 + 997 * i), char('A' + i % 26));
            doc.AppendBody(row);
            body += row;
        }
        doc.AppendBody("\\row\n");
        body += "\\row\n";
        marvane::CmvBinDataPackage package;
        doc.Finish(package);
        EXPECT_TRUE(package.fileWritten);
    }
    const std::string document = ReadFile(target);
    ASSERT_GT(document.size(), body.size());
    const size_t head = document.size() - body.size() - 1;
    EXPECT_EQ(document.substr(0, 16), "{\\rtf1\\ansi\\uc1\n");
    EXPECT_TRUE(document.compare(head, body.size(), body) == 0);
    EXPECT_EQ(document.back(), '}');
}

// An export to a file writes the document straight to it: the bytes of the export to a binary
// object. A target that cannot be written fails with a report and leaves no file.
TEST(RtfDocument, ExportToAFileWritesTheDocumentItself) {
    const std::string samples = std::string(VX_SOURCE_DIR) + "/samples/";
    CVXReport report;
    ASSERT_TRUE(report.LoadFromFile(U16(samples + "orders.vxf").c_str()));
    ASSERT_TRUE(report.LoadDataFromXML(U16(ReadFile(samples + "orders.xml")).c_str()));
    testutil::TempFolder dir;
    const std::string path = dir.path() + "out/orders.rtf";
    ASSERT_TRUE(report.ExportDirect(4, U16(path).c_str(), false, false));
    const std::string inMemory = Masked(SampleRtf());
    ASSERT_FALSE(inMemory.empty());
    EXPECT_TRUE(Masked(ReadFile(path)) == inMemory);
    // The writer wrote the file itself: the package names it and holds nothing.
    {
        CVXReport again;
        ASSERT_TRUE(again.LoadFromFile(U16(samples + "orders.vxf").c_str()));
        ASSERT_TRUE(again.LoadDataFromXML(U16(ReadFile(samples + "orders.xml")).c_str()));
        ASSERT_NE(again.PrepareExport(4), nullptr);
        marvane::CmvBinDataPackage package;
        package.targetFile = U16(dir.path() + "direct.rtf");
        EXPECT_TRUE(again.ExportToPackage(package));
        again.UnprepareExport();
        EXPECT_TRUE(package.fileWritten);
        EXPECT_EQ(package.size, 0);
        EXPECT_TRUE(Masked(ReadFile(dir.path() + "direct.rtf")) == inMemory);
    }

    // A folder in the target's place; a file where its folder should be.
    std::filesystem::create_directories(dir.path() + "taken.rtf");
    dir.Write("plain", "x");
    for (const std::string& bad : {dir.path() + "taken.rtf", dir.path() + "plain/sub/x.rtf"}) {
        EXPECT_FALSE(report.ExportDirect(4, U16(bad).c_str(), false, false)) << bad;
        EXPECT_FALSE(std::filesystem::is_regular_file(bad)) << bad;
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "taken.rtf"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "taken.rtf"));
}

// Two exports on two threads give the bytes of one (the creation time masked).
TEST(RtfExportThreads, TwoExportsGiveTheBytesOfOne) {
    const std::string reference = Masked(SampleRtf());
    ASSERT_FALSE(reference.empty());
    std::string results[2];
    std::thread workers[2];
    for (int i = 0; i < 2; ++i) workers[i] = std::thread([&, i] { results[i] = Masked(SampleRtf()); });
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(results[0], reference);
    EXPECT_EQ(results[1], reference);
}

}  // namespace rtfwriter_test
