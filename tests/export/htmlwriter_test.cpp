// The HTML writer: cell texts and attributes over cell pages made here, fonts, tables and
// pictures of reports exported through the entry points. Every page is judged by xmllint and by
// the DOM that headless Chromium builds of it (tests/fixtures/export/htmldom.py, which also
// reads the pictures with Pillow).
#include <gtest/gtest.h>

#include <deque>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "core/package.h"
#include "core/recordingui.h"
#include "core/tempfolder.h"
#include "core/version.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "engine/pages/metafile.h"
#include "export/cellpages.h"
#include "export/exportservice.h"
#include "export/htmlwriter.h"
#include "pdf/pdf_image_util.h"

using namespace vexil;
using cellpages::Spec;

namespace htmlwriter_test {

constexpr int32_t U = 2048;

std::u16string U16(const std::string& s) {
    return marvane::Utf8ToUtf16(s);
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// xmllint's complaints about the page (empty when it passes).
std::string Xmllint(const std::string& path) {
    int status = 0;
    std::string out = testutil::RunCommand("xmllint --html --noout '" + path + "' 2>&1", &status);
    return status == 0 ? out : out + "(status " + std::to_string(status) + ")";
}

// What htmldom.py finds in the page as Chromium builds it.
std::string Dom(const testutil::TempFolder& dir, const std::string& page) {
    return testutil::RunCommand("/usr/bin/python3 '" + std::string(VX_FIXTURES_DIR) +
                                "/export/htmldom.py' '" + page + "' '" + dir.path() +
                                "profile' 2>&1");
}

// The lines of a DOM report without the table cells' texts.
std::string WithoutCells(const std::string& dom) {
    std::string out;
    size_t at = 0;
    while (at < dom.size()) {
        size_t end = dom.find('\n', at);
        end = end == std::string::npos ? dom.size() : end + 1;
        if (dom.compare(at, 3, "td ") != 0) out += dom.substr(at, end - at);
        at = end;
    }
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sets the component kind while it lives.
struct ComponentKindScope {
    explicit ComponentKindScope(marvane::ComponentKind kind) : saved(marvane::GetComponentKind()) {
        marvane::SetComponentKind(kind);
    }
    ~ComponentKindScope() { marvane::SetComponentKind(saved); }
    marvane::ComponentKind saved;
};

Spec Cell(int32_t left, int32_t right, int32_t row, std::u16string text, uint8_t align = 33) {
    Spec s{0, RECT{left * U, row * 8192, right * U, (row + 1) * 8192}, std::move(text)};
    s.alignment = align;
    return s;
}

// Texts, escapes and the attributes of a text cell, over cell pages made here (no report: no
// font list, no box, a white table).
TEST(HtmlWriter, CellTextsAttributesAndEscapes) {
    Spec redOnYellow = Cell(0, 8, 2, u"R", 68);  // bottom right
    redOnYellow.textColor = 0x0000FF;
    redOnYellow.fill = 0x00FFFF;
    const std::vector<Spec> cells = {
        Cell(0, 16, 0, u"a<b"),  // one cell over the whole width
        Cell(0, 8, 1, u"a b"),   Cell(8, 16, 1, u"x\r\ny"), redOnYellow,
        Cell(8, 16, 2, u"", 18),  // top centre, empty
        Cell(0, 8, 3, u"\"q\" & 'p' >"), Cell(8, 16, 3, u"l1\nl2\rl3"),
    };
    std::unique_ptr<CVXExportOption> option(CVXExportOption::Create(3, nullptr));
    PageMetafile metafile{nullptr, nullptr, false, false};
    std::deque<cellgrid::CodedObject> objects;
    cellpages::AppendCellPages(metafile, cells, 0, objects);
    marvane::CmvBinDataPackage package;
    std::unique_ptr<CvxE2CellWriter> writer =
        MakeHTMWriter(*option->GetAsE2CellOption(), package);
    writer->Prepare();
    writer->BeginDocument();
    writer->WriteAllPages(metafile);
    writer->EndDocument();
    ASSERT_EQ(package.GetItemCount(), 1);
    const std::string page(reinterpret_cast<const char*>(package.data()), size_t(package.size));
    for (const char* part : {
             "<table border=0 width=\"128\" cellspacing=\"0\" bgcolor=#ffffff>\r\n<tr height=32>",
             "<td  colspan=\"2\"><p>a&lt;b</td>\r\n",
             "<td width=\"64\"><p>a&nbsp;b</td>\r\n",
             "<td width=\"64\"><p>x<br>y</td>\r\n",
             "<td width=\"64\" bgcolor=#ffff00 valign=\"bottom\"><p align=\"right\">"
             "<font color=#ff0000>R</font></td>\r\n",
             "<td width=\"64\" valign=\"top\"><p align=\"center\">&nbsp;</td>\r\n",
             "<p>&quot;q&quot;&nbsp;&amp;&nbsp;'p'&nbsp;&gt;</td>",
             "<p>l1<br>l2<br>l3</td>",
             "</tr>\r\n</table>\r\n</body>\r\n</html>\r\n",
         })
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    EXPECT_EQ(Count(page, "<tr "), 4) << page;
    testutil::TempFolder dir;
    dir.Write("t.htm", page);
    EXPECT_EQ(Xmllint(dir.path() + "t.htm"), "");
    EXPECT_EQ(Dom(dir, dir.path() + "t.htm"),
              "table\ntd \"a<b\"\ntd \"a b\"\ntd \"x\\ny\"\ntd \"R\"\ntd \" \"\n"
              "td \"\\\"q\\\" & 'p' >\"\ntd \"l1\\nl2\\nl3\"\n");
}

// A report of a detail grid (title, rows, group footers) and a report footer: two tables. The
// report's font has a class; a font of ten boxes is listed ten times and every box names the
// first of its classes; a font name made to end the style block stays inside it.
TEST(HtmlWriter, FontsClassesAndTablesOfAReport) {
    std::string boxes;
    for (int i = 0; i < 10; ++i)
        boxes += R"({"Type":"StaticBox","Name":"s)" + std::to_string(i) + R"(","Left":0,"Top":)" +
                 std::to_string(i * 0.5) +
                 R"(,"Width":3,"Height":0.5,"Font":{"Name":"Liberation Serif","Point":11},
                 "Text":"serif )" + std::to_string(i) + R"("},)";
    const std::string json =
        R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":9},
        "DetailGrid":{"Recordset":{"Field":[{"Name":"Name"},{"Name":"Amount","Type":"Float"}]},
          "Column":[{"Name":"Name","Width":4},{"Name":"Amount","Width":3}],
          "ColumnTitle":{"Height":0.6,"ColumnTitleCell":[
            {"GroupTitle":false,"Column":"Name","Text":"Name"},
            {"GroupTitle":false,"Column":"Amount","Text":"Amount"}]},
          "ColumnContent":{"Height":0.6,"ColumnContentCell":[
            {"Column":"Name","DataField":"Name"},
            {"Column":"Amount","DataField":"Amount","TextAlign":"MiddleRight"}]},
          "Group":[{"Name":"ByName","ByFields":"Name","GroupFooter":{"Height":0.6,"Control":[
            {"Type":"SummaryBox","Name":"Sum","Left":4,"Width":3,"Height":0.6,
             "DataField":"Amount","TextAlign":"MiddleRight"}]}}]},
        "ReportFooter":[{"Name":"F","Height":6,"Control":[)" +
        boxes +
        R"({"Type":"StaticBox","Name":"h","Left":4,"Top":0,"Width":3,"Height":0.5,
            "Font":{"Name":"x</style><script>document.title='owned'</script>","Point":9},
            "Text":"hostile"}]}]})";
    InstallExportEntryPoints();  // other suites of this program replace the service
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    ASSERT_TRUE(report.LoadFromStr(U16(json).c_str()));
    ASSERT_TRUE(report.LoadDataFromXML(
        u"<r><row><Name>a&lt;b</Name><Amount>1.5</Amount></row>"
        u"<row><Name>x y</Name><Amount>2</Amount></row></r>"));
    const CVXBinaryObject* out = report.ExportDirectToBinaryObject(3);
    ASSERT_NE(out, nullptr);
    const std::string page(reinterpret_cast<const char*>(out->data()), size_t(out->size));
    EXPECT_EQ(Count(page, "<table "), 2) << page;
    // The style block: the report's font, and the serif font ten times in a row.
    std::vector<std::string> serif;
    int reportFont = 0;
    for (size_t at = page.find("\n.vxcss"); at != std::string::npos;
         at = page.find("\n.vxcss", at + 1)) {
        const std::string line = page.substr(at + 7, page.find('\r', at) - at - 7);
        const size_t family = line.find(" font-family: "), size = line.find("; font-size: ");
        ASSERT_NE(family, std::string::npos) << line;
        ASSERT_NE(size, std::string::npos) << line;
        const std::string number = line.substr(0, line.find(' '));
        const std::string name = line.substr(family + 14, size - family - 14);
        const std::string points = line.substr(size + 13, line.find("pt", size) - size - 13);
        if (name == "\"Liberation Serif\"" && points == "11.000000") serif.push_back(number);
        if (name == "\"DejaVu Sans\"" && points == "9.000000" && !reportFont)
            reportFont = std::stoi(number);
    }
    EXPECT_GT(reportFont, 0) << page;
    ASSERT_EQ(serif.size(), 10u) << page;
    for (size_t i = 0; i < serif.size(); ++i) EXPECT_EQ(std::stoi(serif[i]), std::stoi(serif[0]) + int(i));
    EXPECT_EQ(Count(page, "<p class=\"vxcss" + serif[0] + "\""), 10) << page;
    for (size_t i = 1; i < serif.size(); ++i)
        EXPECT_EQ(Count(page, "class=\"vxcss" + serif[i] + "\""), 0) << serif[i];
    // The grid's table has the report's font (the grid inherits it).
    EXPECT_NE(page.find("class=\"vxcss" + std::to_string(reportFont) + "\">\r\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find(R"(font-family: "x\3c /style\3e \3c script\3e document.title='owned'\3c /script\3e ")"),
              std::string::npos)
        << page;
    testutil::TempFolder dir;
    dir.Write("r.htm", page);
    EXPECT_EQ(Xmllint(dir.path() + "r.htm"), "");
    const std::string dom = Dom(dir, dir.path() + "r.htm");
    EXPECT_EQ(Count(dom, "\nscript"), 0) << dom;
    EXPECT_EQ(Count(dom, "table\n"), 2) << dom;
    for (const char* text : {"td \"Name\"\ntd \"Amount\"\n", "td \"a<b\"\ntd \"1.5\"\n",
                             "td \"x y\"\ntd \"2\"\n", "td \"serif 0\"", "td \"serif 9\"",
                             "td \"hostile\""})
        EXPECT_NE(dom.find(text), std::string::npos) << text << "\n" << dom;
    EXPECT_TRUE(ui.ui.shown.empty());
}

// One picture shown twice is one entry: the desktop component writes it once as
// img/vximg1.jpg beside the page, both img elements name it; a PNG with transparency becomes a
// JPEG laid on white. The server component writes one page with the pictures as data URLs.
TEST(HtmlWriter, PicturesAsFilesOrInlineData) {
    const std::string jpeg =
        pdftest::MakeJpeg(4, 3, 3, false, std::vector<uint8_t>(4 * 3 * 3, 0x80));
    pdftest::PngSpec spec;
    spec.width = 16;
    spec.height = 16;
    spec.colorType = 6;  // RGBA: the left half transparent red, the right half opaque blue
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            spec.rows.insert(spec.rows.end(), {uint8_t(x < 8 ? 255 : 0), 0,
                                               uint8_t(x < 8 ? 0 : 255), uint8_t(x < 8 ? 0 : 255)});
    const std::string png = pdftest::MakePng(spec);
    const std::string json =
        R"({"Version":"7.0.0.0","ReportHeader":[{"Height":2,"Control":[
          {"Type":"PictureBox","Name":"p1","Left":0,"Top":0,"Width":2,"Height":1},
          {"Type":"PictureBox","Name":"p2","Left":3,"Top":0,"Width":2,"Height":1},
          {"Type":"PictureBox","Name":"p3","Left":6,"Top":0,"Width":2,"Height":1}]}]})";
    InstallExportEntryPoints();
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    ASSERT_TRUE(report.LoadFromStr(U16(json).c_str()));
    for (const char16_t* name : {u"p1", u"p2"})
        ASSERT_TRUE(report.ControlByName(name)->AsPictureBox()->ReplacePictureFromMemory(
            jpeg.data(), int32_t(jpeg.size())));
    ASSERT_TRUE(report.ControlByName(u"p3")->AsPictureBox()->ReplacePictureFromMemory(
        png.data(), int32_t(png.size())));
    testutil::TempFolder dir;
    {
        ComponentKindScope desktop(marvane::ComponentKind::Desktop);
        ASSERT_TRUE(report.ExportDirect(3, U16(dir.path() + "d/r.htm").c_str(), false, false));
    }
    const std::string page = ReadFile(dir.path() + "d/r.htm");
    EXPECT_EQ(Count(page, "<img src=\"img/vximg1.jpg\""), 2) << page;
    EXPECT_EQ(Count(page, "<img src=\"img/vximg2.jpg\""), 1) << page;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() + "d"))
        if (entry.is_regular_file())
            files.push_back(entry.path().string().substr(dir.path().size()));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"d/img/vximg1.jpg", "d/img/vximg2.jpg", "d/r.htm"}));
    EXPECT_EQ(Xmllint(dir.path() + "d/r.htm"), "");
    EXPECT_EQ(WithoutCells(Dom(dir, dir.path() + "d/r.htm")),
              "table\nimg file vximg1.jpg JPEG 4x3\nimg file vximg1.jpg JPEG 4x3\n"
              "img file vximg2.jpg JPEG 16x16\n");
    // The transparent pixel is white, the opaque ones blue (JPEG keeps them close).
    EXPECT_EQ(testutil::RunCommand(
                  "/usr/bin/python3 -c \"from PIL import Image; i = Image.open('" + dir.path() +
                  "d/img/vximg2.jpg').convert('RGB'); print(*[int(all(abs(a - b) < 48 for a, b "
                  "in zip(i.getpixel(p), c))) for p, c in (((2, 8), (255, 255, 255)), ((13, 8), "
                  "(0, 0, 255)))])\""),
              "1 1\n");

    ComponentKindScope server(marvane::ComponentKind::Server);
    const CVXBinaryObject* out = report.ExportDirectToBinaryObject(3);
    ASSERT_NE(out, nullptr);
    const std::string inlined(reinterpret_cast<const char*>(out->data()), size_t(out->size));
    EXPECT_EQ(Count(inlined, "<img src=\"data:image/jpeg;base64,"), 2);
    dir.Write("s.htm", inlined);
    EXPECT_EQ(Xmllint(dir.path() + "s.htm"), "");
    EXPECT_EQ(WithoutCells(Dom(dir, dir.path() + "s.htm")),
              "table\nimg data image/jpeg JPEG 4x3\nimg data image/jpeg JPEG 4x3\n"
              "img data image/png PNG 16x16\n");
    EXPECT_TRUE(ui.ui.shown.empty());
}

// What the report says reaches the page: the page's title is the report's title; controls of a
// section that lie right of the detail grid (a text and a picture beside the grid's width) are
// written as in every other format; an absolute PicturePath puts the pictures where the page's
// img elements look for them. xmllint reads the title, Chromium the cells and pictures.
TEST(HtmlWriter, TitleControlsBesideTheGridAndAbsolutePicturePath) {
    const std::string jpeg =
        pdftest::MakeJpeg(4, 3, 3, false, std::vector<uint8_t>(4 * 3 * 3, 0x80));
    const std::string json =
        R"({"Version":"7.0.0.0","Title":"Sales <Q4> & more","Font":{"Name":"DejaVu Sans","Point":9},
        "DetailGrid":{"Recordset":{"Field":[{"Name":"Name"}]},
          "Column":[{"Name":"Name","Width":4}],
          "ColumnContent":{"Height":0.6,"ColumnContentCell":[{"Column":"Name","DataField":"Name"}]}},
        "ReportFooter":[{"Name":"F","Height":2,"Control":[
          {"Type":"StaticBox","Name":"inside","Left":0,"Top":0,"Width":3,"Height":0.6,"Text":"inside"},
          {"Type":"StaticBox","Name":"beside","Left":6,"Top":0,"Width":3,"Height":0.6,"Text":"beside"},
          {"Type":"PictureBox","Name":"picture","Left":10,"Top":0,"Width":2,"Height":1}]}]})";
    InstallExportEntryPoints();
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    ASSERT_TRUE(report.LoadFromStr(U16(json).c_str()));
    ASSERT_TRUE(report.LoadDataFromXML(u"<r><row><Name>row one</Name></row></r>"));
    ASSERT_TRUE(report.ControlByName(u"picture")->AsPictureBox()->ReplacePictureFromMemory(
        jpeg.data(), int32_t(jpeg.size())));
    testutil::TempFolder dir;
    const std::string pictures = dir.path() + "elsewhere/pictures";
    {
        ComponentKindScope desktop(marvane::ComponentKind::Desktop);
        CVXExportOption* option = report.PrepareExport(3);
        ASSERT_NE(option, nullptr);
        option->GetAsE2HTMOption()->PicturePath = U16(pictures);
        option->FileName = U16(dir.path() + "page/r.htm");
        ASSERT_TRUE(report.Export(false));
    }
    const std::string page = dir.path() + "page/r.htm";
    EXPECT_EQ(Xmllint(page), "");
    EXPECT_EQ(testutil::RunCommand("xmllint --html --xpath 'string(//title)' '" + page + "' 2>&1"),
              "Sales <Q4> & more\n");
    const std::string dom = Dom(dir, page);
    for (const char* text : {"td \"row one\"", "td \"inside\"", "td \"beside\"",
                             "img file vximg1.jpg JPEG 4x3"})
        EXPECT_NE(dom.find(text), std::string::npos) << text << "\n" << dom;
    EXPECT_TRUE(std::filesystem::exists(pictures + "/vximg1.jpg"));
    EXPECT_NE(ReadFile(page).find("<img src=\"" + pictures + "/vximg1.jpg\""), std::string::npos)
        << ReadFile(page);
    EXPECT_TRUE(ui.ui.shown.empty());
}

// A font name becomes a CSS string that no text can leave.
TEST(HtmlWriter, CssStringsEscapeWhatCouldEndThem) {
    EXPECT_EQ(CssString(u"Arial"), u"\"Arial\"");
    EXPECT_EQ(CssString(u"a\"b\\c</style>\n&"), u"\"a\\22 b\\5c c\\3c /style\\3e \\a \\26 \"");
}

// Two exports of each kind on two threads give the bytes of one.
TEST(TableWritersThreads, TwoExportsOfEachKindGiveTheBytesOfOne) {
    const std::string samples = std::string(VX_SOURCE_DIR) + "/samples/";
    const std::u16string xml = U16(ReadFile(samples + "orders.xml"));
    auto exportSample = [&](int kind) {
        CVXReport report;
        if (!report.LoadFromFile(U16(samples + "orders.vxf").c_str())) return std::string();
        if (!report.LoadDataFromXML(xml.c_str())) return std::string();
        const CVXBinaryObject* out = report.ExportDirectToBinaryObject(kind);
        return out ? std::string(reinterpret_cast<const char*>(out->data()), size_t(out->size))
                   : std::string();
    };
    InstallExportEntryPoints();
    for (int kind : {2, 3, 6}) {
        const std::string reference = exportSample(kind);
        ASSERT_FALSE(reference.empty()) << kind;
        std::string results[2];
        std::thread workers[2];
        for (int i = 0; i < 2; ++i) workers[i] = std::thread([&, i] { results[i] = exportSample(kind); });
        for (std::thread& t : workers) t.join();
        EXPECT_EQ(results[0], reference) << kind;
        EXPECT_EQ(results[1], reference) << kind;
    }
}

}  // namespace htmlwriter_test
