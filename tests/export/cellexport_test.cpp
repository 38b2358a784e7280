// The cell pass: the writer factory, the pass over a report and its separately exported
// subreports, pictures handed to the writer, failures that leave nothing behind, and exports on
// several threads. The grid-dumping writer stands in for the kinds' writers.
#include <gtest/gtest.h>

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
#include "engine/data/http.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "export/cellexport.h"
#include "export/cellwriter.h"
#include "export/exportservice.h"
#include "model/modeltest.h"
#include "pdf/pdf_font_util.h"
#include "pdf/pdf_image_util.h"
#include "render/graphics/image.h"
#include "tools/cellgriddump.h"

using namespace vexil;

namespace cellexport_test {

class CellModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        pdftest::EnsureTextEngine();
        InstallPictureDecoder();
        modeltest::InitTables();
        InitDataLayer();
        InitMetafilePlayback();
        InitPageEngine();
        InstallExportEntryPoints();
    }
};
[[maybe_unused]] ::testing::Environment* const g_cellModule =
    ::testing::AddGlobalTestEnvironment(new CellModuleEnvironment);

std::u16string U16(const std::string& s) {
    return marvane::Utf8ToUtf16(s);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes NAME.xml with a row per name and NAME.vxf, a one-column list of them; `printer` and
// `title` are the template's Printer and the grid's ColumnTitle when given.
void WriteNameList(const testutil::TempFolder& dir, const std::string& name,
                   const std::vector<std::string>& names, const std::string& printer = "",
                   const std::string& title = "") {
    std::string rows;
    for (const std::string& n : names) rows += "<row><Name>" + n + "</Name></row>";
    dir.Write(name + ".xml", "<r>" + rows + "</r>");
    dir.Write(name + ".vxf",
              R"({"Version":"7.0.0.0","Title":")" + name + "\"," +
                  (printer.empty() ? "" : R"("Printer":)" + printer + ",") +
                  R"("DetailGrid":{"Recordset":{"ConnectionString":"XML","QuerySQL":")" +
                  dir.path() + name + R"(.xml","Field":[{"Name":"Name"}]},
                  "Column":[{"Name":"Name","Width":4}],)" +
                  (title.empty() ? "" : R"("ColumnTitle":)" + title + ",") +
                  R"("ColumnContent":{"Height":0.6,"ColumnContentCell":[
                    {"Column":"Name","DataField":"Name"}]}}})");
}

// Installs the grid-dumping writer for every cell kind while it lives.
struct DumpWriters {
    DumpWriters() {
        for (int kind : {1, 2, 3, 4, 6})
            saved[kind] = SetCellWriterMaker(kind, &cellgrid::MakeGridDumpWriter);
    }
    ~DumpWriters() {
        for (int kind : {1, 2, 3, 4, 6}) SetCellWriterMaker(kind, saved[kind]);
    }
    CellWriterMaker saved[7] = {};
};

// The pictures the last writer of MakeWatchedWriter was handed.
std::vector<std::string> g_lastImages;
class WatchedWriter : public cellgrid::GridDumpWriter {
public:
    using GridDumpWriter::GridDumpWriter;
    ~WatchedWriter() override { g_lastImages = images; }
};
std::unique_ptr<CvxE2CellWriter> MakeWatchedWriter(CVXE2CellOption& option,
                                                   marvane::CmvBinDataPackage& output) {
    g_lastImages.clear();
    return std::make_unique<WatchedWriter>(option, output);
}

// A writer that fails on its third cell, after writing a first block.
class FailingWriter : public cellgrid::GridDumpWriter {
public:
    using GridDumpWriter::GridDumpWriter;
    void BeginDocument() override { output().AppendBlock("started", 7); }
    void WriteCell() override {
        if (++cells == 3) throw marvane::CvxException("The writer failed.");
        GridDumpWriter::WriteCell();
    }
    int cells = 0;
};
std::unique_ptr<CvxE2CellWriter> MakeFailingWriter(CVXE2CellOption& option,
                                                   marvane::CmvBinDataPackage& output) {
    return std::make_unique<FailingWriter>(option, output);
}

// The sample report with its data, exported to kind `kind`: the dump, or "" after a failure.
// What the export of `kind` wrote (the grid dump with DumpWriters); empty when it failed.
std::string ExportLog(CVXReport& report, int kind) {
    const CVXBinaryObject* out = report.ExportDirectToBinaryObject(kind);
    return out ? std::string(reinterpret_cast<const char*>(out->data()), size_t(out->size)) : "";
}

std::string ExportSample(int kind, CVXReport& report) {
    const std::string samples = std::string(VX_SOURCE_DIR) + "/samples/";
    if (!report.LoadFromFile(U16(samples + "orders.vxf").c_str())) return "";
    if (!report.LoadDataFromXML(U16(ReadText(samples + "orders.xml")).c_str())) return "";
    return ExportLog(report, kind);
}

int CountLines(const std::string& log, const std::string& prefix) {
    int n = 0;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find('\n', at);
        if (log.compare(at, prefix.size(), prefix) == 0) ++n;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return n;
}

// The sample exported as CSV through the entry points: one page, a row per record plus the
// title, a header and a footer per customer and the grand total, every text in its column.
TEST(CellExport, SampleGivesARowPerRecordPlusTitlesGroupsAndTotals) {
    DumpWriters writers;
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    const std::string log = ExportSample(6, report);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(CountLines(log, "page "), 1);
    EXPECT_EQ(CountLines(log, "box [0,8) code 36"), 37);  // content rows
    EXPECT_EQ(CountLines(log, "box [0,8) code 35"), 1);   // the title, once
    EXPECT_EQ(CountLines(log, "box [0,8) code 37"), 5);   // group headers
    EXPECT_EQ(CountLines(log, "box [0,8) code 38"), 5);   // group footers
    EXPECT_EQ(CountLines(log, "row "), 37 + 1 + 5 + 5 + 1);
    EXPECT_EQ(CountLines(log, "row "), CountLines(log, "end"));
    for (const char* line : {"text [1,2)x[2,3) \"SO-1001\"", "text [0,1)x[0,1) \"Customer\"",
                             "text [0,4)x[1,2) \"Acme Tools\"", "text [6,8)x[9,10) \"1,280.30\"",
                             "text [6,8)x[48,49) \"10,726.10\""})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_TRUE(ui.ui.shown.empty());
    // The pass freed what it generated.
    EXPECT_FALSE(dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine()).HasGeneratorObjects());
}

// A cross table exports the grid it generates in place of the template grid: a column per
// horizontal item and the total, a row per vertical item, an empty cell where an item has no
// value.
TEST(CellExport, ACrossTableExportsItsGeneratedGrid) {
    DumpWriters writers;
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    ASSERT_TRUE(report.LoadFromStr(U16(R"({"Version":"7.0.0.0","DetailGrid":{"IsCrossTab":true,
        "Recordset":{"Field":[{"Name":"Region"},{"Name":"Month"},{"Name":"Amount","Type":"Float"}]},
        "Column":[{"Name":"Region","Width":2},{"Name":"Amount","Width":2},{"Name":"Total","Width":2}],
        "ColumnContent":{"ColumnContentCell":[{"Column":"Region","DataField":"Region"},
          {"Column":"Amount","DataField":"Amount"},{"Column":"Total","DataField":"Amount"}]},
        "ColumnTitle":{"ColumnTitleCell":[{"GroupTitle":false,"Column":"Region","Text":"Region"},
          {"GroupTitle":false,"Column":"Amount","Text":"M[#Month#]"},
          {"GroupTitle":false,"Column":"Total","Text":"Sum"}]},
        "CrossTab":{"HCrossFields":"Month","VCrossFields":"Region","TotalCols":1}}})")
                                       .c_str()));
    ASSERT_TRUE(report.LoadDataFromXML(
        u"{\"rows\":[{\"Region\":\"North\",\"Month\":\"1\",\"Amount\":5},"
        u"{\"Region\":\"South\",\"Month\":\"2\",\"Amount\":7},"
        u"{\"Region\":\"North\",\"Month\":\"2\",\"Amount\":3}]}"));
    const std::string log = ExportLog(report, 6);
    ASSERT_FALSE(log.empty());
    for (const char* rowCells :
         {"text [0,1)x[0,1) \"Region\"\ntext [1,2)x[0,1) \"M1\"\ntext [2,3)x[0,1) \"M2\"\n"
          "text [3,4)x[0,1) \"Sum\"\n",
          "text [0,1)x[1,2) \"North\"\ntext [1,2)x[1,2) \"5\"\ntext [2,3)x[1,2) \"3\"\n"
          "text [3,4)x[1,2) \"8\"\n",
          "text [0,1)x[2,3) \"South\"\ntext [1,2)x[2,3) \"\"\ntext [2,3)x[2,3) \"7\"\n"
          "text [3,4)x[2,3) \"7\"\n"})
        EXPECT_NE(log.find(rowCells), std::string::npos) << rowCells << "\n" << log;
    EXPECT_EQ(CountLines(log, "row "), 3) << log;
    EXPECT_TRUE(ui.ui.shown.empty());
}

// A preview's pages stay as they were through a cell export, and the export of a kind without
// a writer fails with a report naming the kind, generating nothing.
TEST(CellExport, PreviewPagesStayAndMissingWritersAreReported) {
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    {
        DumpWriters writers;
        ASSERT_FALSE(ExportSample(3, report).empty());
    }
    auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
    ASSERT_TRUE(report.GenerateData());
    ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
    const PageMetafile* preview = engine.GetPageMetafile();
    const int32_t pages = engine.GetPageCount();
    ASSERT_GT(pages, 0);
    marvane::CmvBinDataPackage package;
    std::unique_ptr<CVXExportOption> option(CVXExportOption::Create(6, &report));
    {
        DumpWriters writers;
        EXPECT_TRUE(ExportToCell(report, *option->GetAsE2CellOption(), package));
    }
    EXPECT_EQ(engine.GetPageMetafile(), preview);
    EXPECT_EQ(engine.GetPageCount(), pages);
    EXPECT_FALSE(engine.HasGeneratorObjects());
    const CellWriterMaker saved = SetCellWriterMaker(6, nullptr);
    package.Clear();
    EXPECT_FALSE(ExportToCell(report, *option->GetAsE2CellOption(), package));
    SetCellWriterMaker(6, saved);
    report.DestroyData();
    EXPECT_EQ(package.size, 0);
    ASSERT_FALSE(ui.ui.shown.empty());
    const std::string shown = marvane::Utf16ToUtf8(ui.ui.shown.back().text);
    EXPECT_NE(shown.find("'CSV'"), std::string::npos) << shown;
    EXPECT_NE(shown.find("ExportToCell"), std::string::npos) << shown;
}

// A writer that fails while writing fails the export: reported, nothing left in the package.
TEST(CellExport, AFailureLeavesThePackageEmpty) {
    const CellWriterMaker saved = SetCellWriterMaker(6, &MakeFailingWriter);
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    EXPECT_EQ(ExportSample(6, report), "");
    SetCellWriterMaker(6, saved);
    std::string shown;
    for (const auto& s : ui.ui.shown) shown += marvane::Utf16ToUtf8(s.text) + "\n";
    EXPECT_NE(shown.find("The writer failed."), std::string::npos) << shown;
    EXPECT_NE(shown.find("CvxPageEngine::ExportToCell"), std::string::npos) << shown;
    EXPECT_EQ(report.GetExportResult(), nullptr);
    EXPECT_FALSE(dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine()).HasGeneratorObjects());
}

// A spreadsheet export writes the solo subreports marked ToNewExcelSheet after the main report,
// each through the same writer with pages of its own; one whose data fails is reported and
// skipped, and the others are still written.
TEST(CellExport, SubReportsOnSheetsOfTheirOwnFollowTheReport) {
    testutil::TempFolder dir;
    WriteNameList(dir, "first", {"Alpha", "Beta"});
    WriteNameList(dir, "third", {"Gamma"});
    // The second's column title does not fit its page: its generation fails.
    WriteNameList(dir, "second", {"Delta"},
                  R"({"Size":256,"Width":10,"Height":3,"TopMargin":1,"BottomMargin":1})",
                  R"({"Height":5})");
    const auto sheet = [](const std::string& file) {
        return R"({"Height":1,"Control":[{"Type":"SubReport","Name":")" + file +
               R"(","Width":8,"Height":1,"ParentPageSettings":false,"ToNewExcelSheet":true,
               "ReportFile":")" +
               file + R"(.vxf"}]})";
    };
    dir.Write("main.vxf",
              R"({"Version":"7.0.0.0","Title":"main","Font":{"Name":"DejaVu Sans","Point":10},
        "ReportHeader":[{"Height":1,"Control":[{"Type":"StaticBox","Name":"m","Width":4,
          "Height":1,"Text":"Main"}]},)" +
                  sheet("first") + "," + sheet("second") + "," + sheet("third") + "]}");
    DumpWriters writers;
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    ASSERT_TRUE(report.LoadFromFile(U16(dir.path() + "main.vxf").c_str()));
    const std::string log = ExportLog(report, 1);
    ASSERT_FALSE(log.empty());
    // The main report's part and pages, then each subreport's part and pages in order.
    const size_t mainPart = log.find("part main"), main = log.find("\"Main\"");
    const size_t firstPart = log.find("part first"), alpha = log.find("\"Alpha\"");
    const size_t thirdPart = log.find("part third"), gamma = log.find("\"Gamma\"");
    ASSERT_NE(gamma, std::string::npos) << log;
    EXPECT_LT(mainPart, main);
    EXPECT_LT(main, firstPart);
    EXPECT_LT(firstPart, alpha);
    EXPECT_LT(alpha, log.find("\"Beta\""));
    EXPECT_LT(alpha, thirdPart);
    EXPECT_LT(thirdPart, gamma);
    EXPECT_EQ(log.find("part second"), std::string::npos) << log;
    EXPECT_EQ(CountLines(log, "columns"), 3);  // one grid per report written
    EXPECT_EQ(log.find("Delta"), std::string::npos) << log;
    EXPECT_FALSE(ui.ui.shown.empty());  // the second's generation failed, reported
    // The subreports' data was released and their engines hold nothing.
    for (const char16_t* name : {u"first", u"third"}) {
        auto* box = static_cast<CVXSubReport*>(report.ControlByName(name));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetReport()->RunCounter, 0);
        EXPECT_FALSE(dynamic_cast<CvxPageEngineImpl&>(box->GetReport()->GetPageEngine())
                         .HasGeneratorObjects());
    }
    // Other exports write the subreports' pages among the report's, in one grid.
    const std::string textLog = ExportLog(report, 2);
    ASSERT_FALSE(textLog.empty());
    EXPECT_EQ(CountLines(textLog, "columns"), 1) << textLog;
    EXPECT_LT(textLog.find("\"Main\""), textLog.find("\"Alpha\""));
    EXPECT_LT(textLog.find("\"Alpha\""), textLog.find("\"Gamma\""));
}

// Picture cells: a JPEG picture box hands its own bytes to the writer, a shape box an image drawn
// at one pixel per page pixel (scaled down to the largest image there is); exported as plain
// text, the picture box is an empty middle-left cell. Writers that take no pictures (text, CSV)
// get no cell for either.
TEST(CellExport, PicturesReachTheWriterAsBytesOrImages) {
    const std::string jpeg =
        pdftest::MakeJpeg(4, 3, 3, false, std::vector<uint8_t>(4 * 3 * 3, 0x80));
    struct Case {
        int kind;
        bool pureText;
        double shapeWidth;  // cm
        std::vector<std::string> images;
        int pictureCells;
    } cases[] = {
        {3, false, 3, {"data 3 " + std::to_string(jpeg.size()), "image 113x38"}, 2},
        {3, true, 3, {}, 0},
        {6, false, 3, {}, 0},
        // 900 cm are 34,016 pixels: drawn scaled down to the image kit's 32,767.
        {1, false, 900, {"data 3 " + std::to_string(jpeg.size()), "image 32767x36"}, 2},
    };
    for (const Case& c : cases) {
        const std::string json =
            R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},
            "ReportHeader":[{"Height":2,"Control":[
              {"Type":"PictureBox","Name":"pic","Left":0,"Top":0,"Width":2,"Height":1},
              {"Type":"ShapeBox","Name":"shape","Left":4,"Top":0,"Width":)" +
            std::to_string(c.shapeWidth) + R"(,"Height":1}]}]})";
        CVXReport report;
        ASSERT_TRUE(report.LoadFromStr(U16(json).c_str()));
        auto* pic = report.ControlByName(u"pic")->AsPictureBox();
        ASSERT_TRUE(pic->ReplacePictureFromMemory(jpeg.data(), static_cast<int32_t>(jpeg.size())));
        const CellWriterMaker saved = SetCellWriterMaker(c.kind, &MakeWatchedWriter);
        std::unique_ptr<CVXExportOption> option(CVXExportOption::Create(c.kind, &report));
        option->GetAsE2CellOption()->OnlyExportPureText = c.pureText;
        marvane::CmvBinDataPackage package;
        ASSERT_TRUE(report.GenerateData());
        const bool done = ExportToCell(report, *option->GetAsE2CellOption(), package);
        report.DestroyData();
        SetCellWriterMaker(c.kind, saved);
        ASSERT_TRUE(done) << c.kind;
        EXPECT_EQ(g_lastImages, c.images) << c.kind << c.pureText;
        const std::string log(reinterpret_cast<const char*>(package.data()), size_t(package.size));
        EXPECT_EQ(CountLines(log, "picture "), c.pictureCells) << log;
        // As plain text the picture box keeps its place with an empty cell.
        if (c.pureText) {
            EXPECT_EQ(CountLines(log, "text [0,1)x[0,1) \"\""), 1) << log;
        }
    }
}

// Two cell exports on two threads give the grid that one export gives.
TEST(CellExportThreads, TwoExportsGiveTheGridOfOne) {
    DumpWriters writers;
    std::string reference;
    {
        CVXReport report;
        reference = ExportSample(6, report);
    }
    ASSERT_FALSE(reference.empty());
    std::string results[2];
    std::thread workers[2];
    for (int i = 0; i < 2; ++i)
        workers[i] = std::thread([&, i] {
            CVXReport report;
            results[i] = ExportSample(6, report);
        });
    for (std::thread& t : workers) t.join();
    EXPECT_EQ(results[0], reference);
    EXPECT_EQ(results[1], reference);
}

// An embedded subreport's cells are recorded by its own run and inserted into the parent's
// page where the subreport stands; its run is one of the export's report parts.
TEST(CellExport, EmbeddedSubReportCellsJoinTheParentsPage) {
    testutil::TempFolder dir;
    WriteNameList(dir, "child", {"Alpha", "Beta"});
    dir.Write("main.vxf",
              R"({"Version":"7.0.0.0","Title":"main","Font":{"Name":"DejaVu Sans","Point":10},
        "ReportHeader":[{"Height":3,"CanGrow":true,"Control":[
          {"Type":"StaticBox","Name":"m","Width":4,"Height":1,"Text":"Before"},
          {"Type":"SubReport","Name":"S","Top":1,"Width":8,"Height":1,"ReportFile":"child.vxf"}]},
          {"Height":1,"Control":[{"Type":"StaticBox","Name":"a","Width":4,"Height":1,
           "Text":"After"}]}]})");
    DumpWriters writers;
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    ASSERT_TRUE(report.LoadFromFile(U16(dir.path() + "main.vxf").c_str()));
    const std::string log = ExportLog(report, 6);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(CountLines(log, "columns"), 1) << log;
    EXPECT_EQ(CountLines(log, "part "), 2) << log;
    const size_t before = log.find("\"Before\""), alpha = log.find("\"Alpha\""),
                 beta = log.find("\"Beta\""), after = log.find("\"After\"");
    ASSERT_NE(after, std::string::npos) << log;
    EXPECT_LT(before, alpha);
    EXPECT_LT(alpha, beta);
    EXPECT_LT(beta, after);
    EXPECT_TRUE(ui.ui.shown.empty());
}

// A subreport on sheets of its own inside a solo subreport that is measured and then drawn (it
// continues the page numbers) is met twice while the tree is built, and written once.
TEST(CellExport, ASubReportMetTwiceIsWrittenOnce) {
    testutil::TempFolder dir;
    WriteNameList(dir, "leaf", {"Leaf"});
    const auto solo = [](const std::string& file, const std::string& more) {
        return R"({"Height":1,"Control":[{"Type":"SubReport","Name":")" + file +
               R"(","Width":8,"Height":1,"ParentPageSettings":false,)" + more +
               R"("ReportFile":")" + file + R"(.vxf"}]})";
    };
    dir.Write("mid.vxf", R"({"Version":"7.0.0.0","Title":"mid","ReportHeader":[
        {"Height":1,"Control":[{"Type":"StaticBox","Name":"t","Width":4,"Height":1,
         "Text":"Middle"}]},)" +
                             solo("leaf", R"("ToNewExcelSheet":true,)") + "]}");
    dir.Write("main.vxf", R"({"Version":"7.0.0.0","Title":"main","ReportHeader":[)" +
                              solo("mid", R"("ResetPageNumber":false,)") + "]}");
    DumpWriters writers;
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    ASSERT_TRUE(report.LoadFromFile(U16(dir.path() + "main.vxf").c_str()));
    const std::string log = ExportLog(report, 1);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.find("\"Middle\""), std::string::npos) << log;
    EXPECT_EQ(CountLines(log, "part leaf"), 1) << log;
    EXPECT_EQ(log.find("\"Leaf\""), log.rfind("\"Leaf\"")) << log;
    EXPECT_NE(log.find("\"Leaf\""), std::string::npos) << log;
}


// A one-column list of `rows` rows "n0", "n1", ... `height` cm tall each, its data made here.
bool LoadTallList(CVXReport& report, int rows, double height) {
    std::string json = "{\"rows\":[";
    for (int i = 0; i < rows; ++i)
        json += (i ? ",{\"Name\":\"n" : "{\"Name\":\"n") + std::to_string(i) + "\"}";
    json += "]}";
    return report.LoadFromStr(U16(R"({"Version":"7.0.0.0","DetailGrid":{
               "Recordset":{"Field":[{"Name":"Name"}]},"Column":[{"Name":"Name","Width":4}],
               "ColumnContent":{"Height":)" + std::to_string(height) + R"(,"ColumnContentCell":[
               {"Column":"Name","DataField":"Name"}]}}})")
                                  .c_str()) &&
           report.LoadDataFromXML(U16(json).c_str());
}

// The endless page of a cell export holds every row: 6,000 rows of 20 cm reach further down
// than a drawn page may (2^30 units, about 5,550 such rows or 220,000 rows of half a
// centimetre), and every kind of cell export still writes them all, in order.
TEST(CellExport, RowsBelowTheDeepestDrawnPositionAreAllWritten) {
    constexpr int kRows = 6000;
    struct Case {
        int kind;
        bool xlsx;
        const char* name;
    };
    for (const Case& c : {Case{6, false, "CSV"}, Case{2, false, "text"}, Case{3, false, "HTML"},
                          Case{4, false, "RTF"}, Case{1, false, "XLS"},
                          Case{1, true, "XLSX"}}) {
        testutil::ScopedRecordingUI ui;
        CVXReport report;
        ASSERT_TRUE(LoadTallList(report, kRows, 20)) << c.name;
        std::unique_ptr<CVXExportOption> option(CVXExportOption::Create(c.kind, &report));
        if (c.kind == 1) option->GetAsE2XLSOption()->ToXlsxFormat = c.xlsx;
        marvane::CmvBinDataPackage package;
        ASSERT_TRUE(ExportToCell(report, *option->GetAsE2CellOption(), package)) << c.name;
        std::string shown;
        for (const auto& s : ui.ui.shown) shown += marvane::Utf16ToUtf8(s.text) + "\n";
        EXPECT_EQ(shown, "") << c.name;
        const std::string out(reinterpret_cast<const char*>(package.data()), size_t(package.size));
        if (c.kind == 6) {
            // A line per row, the rows in order.
            std::string expected;
            for (int i = 0; i < kRows; ++i) expected += "\"n" + std::to_string(i) + "\"\r\n";
            const size_t first = out.find("\"n0\"");
            ASSERT_NE(first, std::string::npos);
            EXPECT_EQ(out.substr(first), expected);
        } else if (c.kind != 1) {
            const size_t last = out.find("n" + std::to_string(kRows - 1));
            EXPECT_NE(last, std::string::npos) << c.name;
            EXPECT_LT(out.find("n" + std::to_string(kRows - 2)), last) << c.name;
        } else {
            EXPECT_GT(package.size, kRows) << c.name;
        }
    }
}

// Rows past the deepest position the page engine has (2^31 units: 12,000 rows of 20 cm) end
// the export with a message that says so; nothing is written.
TEST(CellExport, AReportLongerThanThePositionsGoFailsClearly) {
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    ASSERT_TRUE(LoadTallList(report, 12000, 20));
    std::unique_ptr<CVXExportOption> option(CVXExportOption::Create(6, &report));
    marvane::CmvBinDataPackage package;
    EXPECT_FALSE(ExportToCell(report, *option->GetAsE2CellOption(), package));
    EXPECT_EQ(package.size, 0);
    std::string shown;
    for (const auto& s : ui.ui.shown) shown += marvane::Utf16ToUtf8(s.text) + "\n";
    EXPECT_NE(shown.find("too long for a cell export"), std::string::npos) << shown;
}

}  // namespace cellexport_test
