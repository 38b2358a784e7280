// The spreadsheet export: the mappings of the workbook model (borders, colours, number formats,
// sheet names, tall rows), the writer's sheets and rows over cells made here, and reports
// exported to .xlsx and .xls read back by independent readers: openpyxl (.xlsx), xlrd with
// formatting info (.xls) and LibreOffice Calc (both, to CSV).
#include <gtest/gtest.h>
#include <zlib.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/lang.h"
#include "core/package.h"
#include "core/tempfolder.h"
#include "core/version.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/report.h"
#include "engine/pages/metafile.h"
#include "engine/pages/metarecord.h"
#include "export/exportservice.h"
#include "export/xlsbook.h"
#include "export/xlswriter.h"
#include "pdf/pdf_image_util.h"
#include "support/wmfwriter.h"
#include "tools/cellgriddump.h"

using namespace vexil;

namespace xlswriter_test {

std::u16string U16(const std::string& s) {
    return marvane::Utf8ToUtf16(s);
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

uint32_t Bgr(uint32_t r, uint32_t g, uint32_t b) {
    return r | g << 8 | b << 16;
}

// What the readers found in the files, one value per path (xlsdump.py --flat):
// "<file>.sheets.<sheet>.cells.<row>,<column>.<what>" and so on, values as JSON.
using Judged = std::map<std::string, std::string>;

Judged Judge(const std::vector<std::string>& files) {
    std::string command = "/usr/bin/python3 " +
                          Quoted(std::string(VX_FIXTURES_DIR) + "/export/xlsdump.py") + " --flat";
    for (const std::string& f : files) command += " " + Quoted(f);
    std::istringstream lines(testutil::RunCommand(command + " 2>&1"));
    Judged judged;
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) judged[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return judged;
}

std::string At(const Judged& j, const std::string& path) {
    const auto it = j.find(path);
    return it == j.end() ? "(none)" : it->second;
}

// ---- The model's mappings

TEST(XlsBook, BorderStylesColoursAndNumberFormats) {
    struct Pen {
        double width;
        int32_t style, expected;
    };
    for (const Pen& p : {Pen{0, 0, 0}, Pen{1, 0, 1}, Pen{1, 1, 3}, Pen{1, 2, 4}, Pen{1.5, 3, 10},
                         Pen{2, 1, 8}, Pen{2, 4, 12}, Pen{2, 0, 2}, Pen{3, 3, 5}, Pen{3, 0, 5}})
        EXPECT_EQ(BorderStyleForPen(p.width, p.style), p.expected) << p.width << " " << p.style;
    for (bool xlsx : {true, false}) {
        CvxXlsBook book(xlsx);
        EXPECT_EQ(book.ColorIndex(0), kXlsBlack);
        EXPECT_EQ(book.ColorIndex(0xFFFFFF), kXlsWhite);
        // An exact colour reads back as itself in both forms (the .xls one through its palette).
        const int32_t red = book.ColorIndex(Bgr(0xC0, 0x10, 0x20));
        EXPECT_EQ(book.RgbOfColor(red), 0xC01020u) << xlsx;
    }
    struct Code {
        const char16_t* code;
        const char16_t* integral;
    };
    for (const Code& c : {Code{u"0.##", u"0"}, Code{u"#,##0.##", u"#,##0"},
                          Code{u"0.#;(0.#)", u"0;(0)"}, Code{u"0.00", u""}, Code{u"0", u""},
                          Code{u"0.0#", u""}})
        EXPECT_EQ(IntegralNumberFormat(c.code), c.integral) << marvane::Utf16ToUtf8(c.code);
}

// In the .xls form a full palette maps a colour to the first entry at most 48 away, else to
// the closest.
TEST(XlsBook, AFullPaletteTakesTheFirstCloseEntryElseTheClosest) {
    CvxXlsBook book(false);
    // Entries 10 and 11: 64 and 49 away from (50, 50, 50); 12 and 13: 48 and 1 away from
    // (150, 150, 150); the rest far from both.
    EXPECT_EQ(book.ColorIndex(Bgr(50, 50, 58)), 10);
    EXPECT_EQ(book.ColorIndex(Bgr(50, 50, 57)), 11);
    EXPECT_EQ(book.ColorIndex(Bgr(154, 154, 154)), 12);
    EXPECT_EQ(book.ColorIndex(Bgr(151, 150, 150)), 13);
    for (uint32_t i = 0; book.paletteUsed() < 56; ++i) book.ColorIndex(Bgr(255, i, 0));
    EXPECT_EQ(book.ColorIndex(Bgr(50, 50, 50)), 11);     // 49 away: the closest
    EXPECT_EQ(book.ColorIndex(Bgr(150, 150, 150)), 12);  // 48 away: the first that close
    EXPECT_EQ(book.ColorIndex(Bgr(50, 50, 58)), 10);     // a colour it holds
}

TEST(XlsBook, SheetNames) {
    int major = 0, minor = 0;
    marvane::GetProductVersionNumbers(major, minor);
    const std::u16string thirtyOne(31, u'x');
    struct Case {
        std::u16string title, expected;
    };
    for (const Case& c : {Case{u"Q1: a/b?", u"Q1 ab"}, Case{u"", u"vexil" + U16(std::to_string(major))},
                          Case{u"[]*?", u"vexil" + U16(std::to_string(major))},
                          Case{u"'quoted'", u"quoted"}, Case{u"a\xFF1A" u"b\xFF1F" u"c", u"abc"},
                          Case{thirtyOne + u"yz", thirtyOne},
                          // A cut never splits a surrogate pair.
                          Case{std::u16string(30, u'x') + u"\xD83D\xDE00", std::u16string(30, u'x')}})
        EXPECT_EQ(CvxE2XLSWriter::SheetNameOfTitle(c.title), c.expected)
            << marvane::Utf16ToUtf8(c.title);

    // Equal names ignoring case are numbered; a number never pushes a name past 31.
    CvxXlsBook book(true);
    for (const std::u16string& name : {std::u16string(u"Sales"), std::u16string(u"Sales"),
                                       std::u16string(u"sales"), std::u16string(u"Other"),
                                       thirtyOne, thirtyOne})
        book.AddSheet().name = name;
    book.RenameDuplicateSheets();
    std::vector<std::u16string> names;
    for (const auto& s : book.sheets()) names.push_back(s->name);
    const std::vector<std::u16string> expected = {u"Sales", u"Sales(2)", u"sales(3)", u"Other",
                                                  thirtyOne, std::u16string(28, u'x') + u"(2)"};
    EXPECT_EQ(names, expected);
}

// An .xls row over 128,000 units is split into rows of equal parts; what lies below moves down
// and the row's cells are merged over the new rows.
TEST(XlsBook, TallRowsOfTheBinaryFormAreSplit) {
    CvxXlsBook book(false);
    CvxXlsSheet& sheet = book.AddSheet();
    sheet.SetRowHeight(1, 600 * 256);
    sheet.SetRowHeight(2, 4000);
    sheet.AddStringCell(0, 1, -1, u"tall");
    sheet.AddStringCell(1, 1, -1, u"merged");
    sheet.AddMerge(1, 1, 1, 2);
    sheet.AddStringCell(0, 2, -1, u"below");
    sheet.pageBreaks.push_back(2);
    sheet.SplitTallRows();
    EXPECT_EQ(sheet.GetRowHeight(1), 300 * 256);
    EXPECT_EQ(sheet.GetRowHeight(2), 300 * 256);
    EXPECT_EQ(sheet.GetRowHeight(3), 4000);
    EXPECT_EQ(sheet.cells[2].row, 3);
    EXPECT_EQ(sheet.pageBreaks, std::vector<int32_t>{3});
    ASSERT_EQ(sheet.merges.size(), 2u);
    EXPECT_EQ(sheet.merges[0].lastRow, 2);  // the merge that was there grows
    EXPECT_EQ(sheet.merges[1].firstRow, 1);  // the lone cell gets one
    EXPECT_EQ(sheet.merges[1].lastRow, 2);
    EXPECT_EQ(sheet.merges[1].firstColumn, 0);
    // A text over 32,767 units is cut at a whole character.
    std::u16string longText(32766, u'a');
    longText += u"\xD83D\xDE00tail";
    sheet.AddStringCell(0, 9, -1, longText);
    EXPECT_EQ(book.Text(sheet.cells.back()).size(), 32766u);
}

// An .xls workbook holds at most 4,000 cell formats: one more fails the save, naming the limit.
TEST(XlsBook, TooManyFormatsFailTheBinaryForm) {
    for (int32_t formats : {4000, 4001}) {
        CvxXlsBook book(false);
        CvxXlsSheet& sheet = book.AddSheet();
        sheet.name = u"s";
        for (int32_t i = 0; i < formats; ++i) {
            CvxXlsFormatKey key;
            key.rotation = i % 180;
            key.indent = i / 180;
            sheet.AddBlankCell(0, i, book.AddFormat(key));
        }
        marvane::CmvBinDataPackage out;
        std::string failure;
        try {
            book.SaveToMemory(out);
        } catch (const marvane::CvxException& e) {
            failure = marvane::Utf16ToUtf8(e.message());
        }
        if (formats == 4000) {
            EXPECT_EQ(failure, "");
            EXPECT_GT(out.size, 0);
        } else {
            EXPECT_NE(failure.find("Add excel format failed."), std::string::npos) << failure;
            EXPECT_NE(failure.find("4,000"), std::string::npos) << failure;
            EXPECT_EQ(out.size, 0);
        }
    }
}

// ---- The writer over cells made here

struct Cell {
    RECT r;
    std::u16string text = u"x";
    int page = 0;
};

struct XlsRun {
    std::unique_ptr<CVXExportOption> option{CVXExportOption::Create(1, nullptr)};
    marvane::CmvBinDataPackage package;
    PageMetafile metafile{nullptr, nullptr, false, false};
    std::deque<cellgrid::CodedObject> objects;
    std::unique_ptr<CvxE2XLSWriter> writer;
    MetafilePageInfo page;

    CVXE2XLSOption& xls() { return *option->GetAsE2XLSOption(); }

    // Sweeps the cells; with `save` the workbook is saved into the package.
    void Write(const std::vector<Cell>& cells, int pages = 1, bool save = true) {
        for (const Cell& c : cells) pages = std::max(pages, c.page + 1);
        std::vector<std::vector<uint8_t>> bytes{size_t(pages)};
        for (const Cell& c : cells) {
            CellRecordFields f;
            f.rect = c.r;
            f.object = &objects.emplace_back(kObjectControlBase + 1);
            f.text = c.text.data();
            f.textUnits = static_cast<int32_t>(c.text.size());
            AppendCellRecord(bytes[size_t(c.page)], f);
        }
        for (auto& b : bytes)
            metafile.AppendPage(std::make_unique<MetafilePage>(
                0, std::move(b), std::vector<int32_t>{}, nullptr, &metafile));
        writer = std::make_unique<CvxE2XLSWriter>(*option->GetAsE2CellOption(), package);
        writer->Prepare();
        writer->SetPageSetting(page);
        writer->BeginDocument();
        writer->WriteAllPages(metafile);
        if (save) writer->EndDocument();
    }
    const CvxXlsSheet& Sheet(size_t i) { return *writer->book().sheets().at(i); }
};

// One row of `n` cells side by side.
std::vector<Cell> RowOfColumns(int n) {
    std::vector<Cell> cells;
    for (int i = 0; i < n; ++i) cells.push_back(Cell{RECT{i * 5000, 0, i * 5000 + 5000, 5000}});
    return cells;
}

// `n` rows of one cell each, 5,000 units high.
std::vector<Cell> ColumnOfRows(int n) {
    std::vector<Cell> cells;
    for (int i = 0; i < n; ++i)
        cells.push_back(Cell{RECT{0, i * 5000, 10000, i * 5000 + 5000}, U16(std::to_string(i))});
    return cells;
}

// An .xls sheet takes 256 columns and an .xlsx sheet 16,384; a wider grid fails the export
// with language text 26556 (naming the form's limit).
TEST(XlsWriter, ColumnLimitsOfTheForms) {
    struct Case {
        bool xlsx;
        int columns;
        bool fails;
    };
    for (const Case& c : {Case{false, 256, false}, Case{false, 257, true}, Case{true, 257, false},
                          Case{true, 16384, false}, Case{true, 16385, true}}) {
        SCOPED_TRACE(std::to_string(c.columns) + (c.xlsx ? " xlsx" : " xls"));
        XlsRun run;
        run.xls().ToXlsxFormat = c.xlsx;
        std::u16string failure;
        try {
            run.Write(RowOfColumns(c.columns));
        } catch (const marvane::CvxException& e) {
            failure = e.message();
        }
        if (!c.fails) {
            EXPECT_EQ(failure, u"");
            EXPECT_GT(run.package.size, 0);
            continue;
        }
        const std::u16string text26556 = marvane::GetLangText(26556);
        if (c.xlsx) {
            EXPECT_NE(failure.find(u"16384"), std::u16string::npos) << marvane::Utf16ToUtf8(failure);
        } else {
            EXPECT_EQ(failure, text26556);
        }
        EXPECT_EQ(run.package.size, 0);
    }
}

// New sheets: after NewSheetRows rows in both forms, after 60,001 grid rows in the .xls form;
// each named after the first with its number.
TEST(XlsWriter, SheetsEndAtTheirRowLimits) {
    for (bool xlsx : {true, false}) {
        XlsRun run;
        run.xls().ToXlsxFormat = xlsx;
        run.xls().NewSheetRows = 100;
        run.Write(ColumnOfRows(150), 1, false);
        ASSERT_EQ(run.writer->book().sheets().size(), 2u) << xlsx;
        EXPECT_EQ(run.Sheet(0).LastRow(), 99);
        const CvxXlsSheet& second = run.Sheet(1);
        ASSERT_FALSE(second.cells.empty());
        EXPECT_EQ(second.cells[0].row, 0);
        EXPECT_EQ(run.writer->book().Text(second.cells[0]), u"100");
        EXPECT_EQ(second.name, run.Sheet(0).name + u"2");
        run.writer->EndDocument();
        EXPECT_GT(run.package.size, 0);
    }
    XlsRun run;
    run.xls().ToXlsxFormat = false;
    run.Write(ColumnOfRows(60002), 1, false);
    ASSERT_EQ(run.writer->book().sheets().size(), 2u);
    EXPECT_EQ(run.Sheet(0).LastRow(), 60000);
    ASSERT_EQ(run.Sheet(1).cells.size(), 1u);
    EXPECT_EQ(run.writer->book().Text(run.Sheet(1).cells[0]), u"60001");
    EXPECT_EQ(run.Sheet(1).cells[0].row, 0);
}

// With page breaks, a sheet takes 1,023 of them; the 1,024th starts the next sheet.
TEST(XlsWriter, TheThousandTwentyFourthPageBreakStartsASheet) {
    XlsRun run;
    run.xls().ExportPageBreak = true;
    std::vector<Cell> cells;
    for (int p = 0; p < 1100; ++p) cells.push_back(Cell{RECT{0, 0, 10000, 5000}, u"p", p});
    run.Write(cells, 1, false);
    ASSERT_EQ(run.writer->book().sheets().size(), 2u);
    EXPECT_EQ(run.Sheet(0).pageBreaks.size(), 1023u);
    EXPECT_EQ(run.Sheet(0).pageBreaks.front(), 1);
    // The breaks after page 1,025 (the 1,024th break started the sheet).
    EXPECT_EQ(run.Sheet(1).pageBreaks.size(), 75u);
}

// ExpandRowHeight makes rows a quarter higher and halves the top margin, at most 0.5 cm; the
// right margin is the option's alone.
TEST(XlsWriter, ExpandedRowsAndMargins) {
    XlsRun run;
    run.xls().ExpandRowHeight = true;
    run.page.paperWidth = 816 * 256;
    run.page.paperHeight = 1056 * 256;
    run.page.leftMargin = run.page.rightMargin = run.page.topMargin = 96 * 256;  // 1 inch
    run.page.bottomMargin = 96 * 256;
    run.xls().ExportPageBreak = false;
    run.Write(ColumnOfRows(2), 1, false);
    const CvxXlsSheet& sheet = run.Sheet(0);
    EXPECT_EQ(sheet.GetRowHeight(0), 6250);
    EXPECT_EQ(sheet.topMargin, 0.19685039370078738);
    EXPECT_EQ(sheet.bottomMargin, 0.19685039370078738);
    EXPECT_EQ(sheet.leftMargin, 1.0);
    EXPECT_EQ(sheet.rightMargin, 0.0);
}

// The .xlsx paper field takes codes up to 255: a user size (256 and above) prints on the
// printer's default paper instead of another code; orientation follows the page.
TEST(XlsWriter, PaperOfTheOpenXmlForm) {
    struct Case {
        int32_t paper, orientation;
        const char* judgedPaper;
        const char* judgedLandscape;
    };
    testutil::TempFolder dir;
    for (const Case& c : {Case{9, 1, "9", "false"}, Case{8, 2, "8", "true"},
                          Case{256, 1, "null", "false"}, Case{265, 1, "null", "false"}}) {
        SCOPED_TRACE(c.paper);
        XlsRun run;
        run.page.paperSize = c.paper;
        run.page.orientation = c.orientation;
        run.Write(ColumnOfRows(1));
        dir.Write("p.xlsx", std::string(reinterpret_cast<const char*>(run.package.data()),
                                        size_t(run.package.size)));
        const Judged j = Judge({dir.path() + "p.xlsx"});
        EXPECT_EQ(At(j, "0.sheets.0.paper"), c.judgedPaper);
        EXPECT_EQ(At(j, "0.sheets.0.landscape"), c.judgedLandscape);
    }
}

// ---- Reports exported to both forms, read back by the judges

std::string ExportXls(CVXReport& report, bool xlsx) {
    CVXExportOption* option = report.PrepareExport(1);
    if (!option) return "";
    option->GetAsE2XLSOption()->ToXlsxFormat = xlsx;
    const CVXBinaryObject* out = report.ExportToBinaryObject();
    return out ? std::string(reinterpret_cast<const char*>(out->data()), size_t(out->size)) : "";
}

std::string SampleWorkbook(bool xlsx) {
    const std::string samples = std::string(VX_SOURCE_DIR) + "/samples/";
    CVXReport report;
    if (!report.LoadFromFile(U16(samples + "orders.vxf").c_str())) return "";
    std::ifstream in(samples + "orders.xml", std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!report.LoadDataFromXML(U16(xml).c_str())) return "";
    return ExportXls(report, xlsx);
}

const char* const kForms[] = {"xlsx", "xls"};

class XlsReports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InstallExportEntryPoints();  // other suites of this program replace the service
        dir_ = new testutil::TempFolder;
        const std::string jpeg =
            pdftest::MakeJpeg(8, 6, 3, false, std::vector<uint8_t>(8 * 6 * 3, 0x80));
        for (const char* form : kForms) {
            const bool xlsx = std::string(form) == "xlsx";
            dir_->Write(std::string("sample.") + form, SampleWorkbook(xlsx));
            // Looks: colours, number formats, the grid's lines around a fill-docked control,
            // empty texts.
            {
                CVXReport report;
                report.LoadFromStr(U16(R"({"Version":"7.0.0.0","Title":"Looks","Font":{"Name":"DejaVu Sans","Point":10},
                  "ReportHeader":[{"Height":1,"Control":[
                    {"Type":"StaticBox","Name":"black","Left":0,"Width":3,"Height":1,"Text":"black"},
                    {"Type":"StaticBox","Name":"red","Left":3,"Width":3,"Height":1,"Text":"red",
                     "ForeColor":"Red","BackColor":"Yellow","BackStyle":"Normal"},
                    {"Type":"StaticBox","Name":"empty","Left":6,"Width":3,"Height":1,"Text":"",
                     "BackColor":"Lime","BackStyle":"Normal"},
                    {"Type":"StaticBox","Name":"formula","Left":9,"Width":3,"Height":1,"Text":"=1+1"},
                    {"Type":"StaticBox","Name":"top","Left":12,"Width":3,"Height":1,"Text":"top",
                     "TextAlign":"TopLeft"},
                    {"Type":"StaticBox","Name":"middle","Left":15,"Width":3,"Height":1,
                     "Text":"middle","TextAlign":"MiddleCenter"}]}],
                  "DetailGrid":{"ColLineColor":"Red","ColLineWidth":2,"RowLineColor":"Lime","RowLineWidth":1,
                  "Recordset":{"Field":[{"Name":"V","Type":"Float"},{"Name":"W","Type":"Float"},
                    {"Name":"N","Type":"Float"}]},
                  "Column":[{"Name":"A","Width":3},{"Name":"V","Width":3}],
                  "ColumnTitle":{"Visible":false},
                  "ColumnContent":{"Height":1,"ColumnContentCell":[
                    {"Column":"A","FreeCell":true,"Control":[{"Type":"StaticBox","Name":"f","Dock":"Fill",
                      "Text":"fill"}]},
                    {"Column":"V","DataField":"V"}]}},
                  "ReportFooter":[{"Height":1,"Control":[
                    {"Type":"SummaryBox","Name":"whole","Left":0,"Width":3,"Height":1,
                     "DataField":"V","Format":"0.##"},
                    {"Type":"SummaryBox","Name":"fraction","Left":3,"Width":3,"Height":1,
                     "DataField":"W","Format":"0.##"},
                    {"Type":"SummaryBox","Name":"negative","Left":6,"Width":3,"Height":1,
                     "DataField":"N","Format":"0.##"}]}]})")
                                       .c_str());
                // The sums: 5, 5.25 and -3.5.
                report.LoadDataFromXML(u"<r><row><V>2</V><W>2.25</W><N>-1.5</N></row>"
                                       u"<row><V>3</V><W>3</W><N>-2</N></row></r>");
                dir_->Write(std::string("looks.") + form, ExportXls(report, xlsx));
            }
            // Texts that a workbook must carry safely.
            {
                CVXReport report;
                report.LoadFromStr(U16(R"({"Version":"7.0.0.0","Title":"Texts","Font":{"Name":"DejaVu Sans","Point":10},
                  "ReportHeader":[{"Height":1,"Control":[
                    {"Type":"StaticBox","Name":"control","Left":0,"Width":3,"Height":1,"Text":"c"},
                    {"Type":"StaticBox","Name":"lone","Left":3,"Width":3,"Height":1,"Text":"l"},
                    {"Type":"StaticBox","Name":"long","Left":6,"Width":3,"Height":1,"Text":"g"}]}]})")
                                       .c_str());
                static_cast<CVXStaticBox*>(report.ControlByName(u"control"))->Text = u"a\x0001z";
                static_cast<CVXStaticBox*>(report.ControlByName(u"lone"))->Text = u"a\xD800z";
                static_cast<CVXStaticBox*>(report.ControlByName(u"long"))->Text =
                    std::u16string(40000, u'w');
                dir_->Write(std::string("texts.") + form, ExportXls(report, xlsx));
            }
            // One JPEG in two picture boxes, a drawn shape and a metafile.
            {
                CVXReport report;
                report.LoadFromStr(U16(R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},
                  "ReportHeader":[{"Height":3,"Control":[
                    {"Type":"PictureBox","Name":"p1","Left":0,"Top":0,"Width":2,"Height":1},
                    {"Type":"PictureBox","Name":"p2","Left":3,"Top":0,"Width":2,"Height":1},
                    {"Type":"ShapeBox","Name":"shape","Left":6,"Top":0,"Width":3,"Height":1},
                    {"Type":"PictureBox","Name":"wmf","Left":0,"Top":1.5,"Width":6,"Height":1.5}]}]})")
                                       .c_str());
                for (const char16_t* name : {u"p1", u"p2"})
                    report.ControlByName(name)->AsPictureBox()->ReplacePictureFromMemory(
                        jpeg.data(), static_cast<int32_t>(jpeg.size()));
                report.ControlByName(u"wmf")->AsPictureBox()->ReplacePictureFromMemory(
                    Metafile().data(), static_cast<int32_t>(Metafile().size()));
                dir_->Write(std::string("pictures.") + form, ExportXls(report, xlsx));
            }
        }
        // The CSV of every sheet by LibreOffice, one call for all (UTF-8, comma separated).
        const std::string d = dir_->path();
        for (const char* name : {"sample", "looks", "texts", "pictures"})
            for (const char* form : kForms)
                // LibreOffice names its output after the input: the forms go to folders apart.
                dir_->Write(std::string(form) + "/" + name + "." + form,
                            dir_->Read(std::string(name) + "." + form));
        for (const char* form : kForms)
            testutil::RunCommand("cd " + Quoted(d) + " && HOME=" + Quoted(d) +
                                 " soffice -env:UserInstallation=file://" + d +
                                 "profile --headless --norestore --convert-to "
                                 "'csv:Text - txt - csv (StarCalc):44,34,76' --outdir " +
                                 Quoted(d + "csv-" + form) + " " +
                                 Quoted(d + form) + "/*." + form + " 2>&1");
        // The pictures of both forms as LibreOffice prints them.
        for (const char* form : kForms)
            testutil::RunCommand("cd " + Quoted(d) + " && HOME=" + Quoted(d) +
                                 " soffice -env:UserInstallation=file://" + d +
                                 "profile --headless --norestore --convert-to pdf --outdir " +
                                 Quoted(d + (std::string(form) == "xls" ? "pdf" : "pdf-xlsx")) +
                                 " " + Quoted(d + form + "/pictures." + form) + " 2>&1");
        std::vector<std::string> paths;
        for (const char* name : {"sample", "looks", "texts", "pictures"})
            for (const char* form : kForms) paths.push_back(d + name + "." + form);
        judged_ = new Judged(Judge(paths));
    }
    static void TearDownTestSuite() {
        delete judged_;
        delete dir_;
    }
    // A placeable metafile of 200 x 100 units at 100 an inch: a red left half, a blue right half.
    static const std::vector<uint8_t>& Metafile() {
        static const std::vector<uint8_t> bytes = [] {
            vxtest::WmfWriter w;
            w.SetWindowOrg(0, 0).SetWindowExt(200, 100);
            w.CreatePen(5, 0, 0).SelectObject(0);
            w.CreateBrush(0, 0x0000FF).SelectObject(1).Rectangle(0, 0, 100, 100);
            w.CreateBrush(0, 0xFF0000).SelectObject(2).Rectangle(100, 0, 200, 100);
            return w.Finish(true, 0, 0, 200, 100, 100);
        }();
        return bytes;
    }
    // The index of a file among those judged.
    static std::string Index(const std::string& name, const std::string& form) {
        static const char* const names[] = {"sample", "looks", "texts", "pictures"};
        for (int i = 0; i < 4; ++i)
            if (name == names[i]) return std::to_string(i * 2 + (form == "xls" ? 1 : 0));
        return "?";
    }
    // The judged value at `path` of file `name` in `form`, e.g. J("looks", "xls", "sheets.0.name").
    static std::string J(const std::string& name, const std::string& form,
                         const std::string& path) {
        return At(*judged_, Index(name, form) + "." + path);
    }
    static std::string Csv(const std::string& name, const std::string& form) {
        return dir_->Read("csv-" + form + "/" + name + ".csv");
    }
    // "row,column" of the first cell of the first sheet whose value is `value` (JSON); "" when
    // none.
    static std::string Find(const std::string& name, const std::string& form,
                            const std::string& value) {
        const std::string prefix = Index(name, form) + ".sheets.0.cells.";
        for (auto it = judged_->lower_bound(prefix);
             it != judged_->end() && it->first.rfind(prefix, 0) == 0; ++it) {
            const std::string& path = it->first;
            if (it->second == value && path.size() > prefix.size() + 2 &&
                path.compare(path.size() - 2, 2, ".v") == 0)
                return path.substr(prefix.size(), path.size() - 2 - prefix.size());
        }
        return "";
    }
    static testutil::TempFolder* dir_;
    static Judged* judged_;
};
testutil::TempFolder* XlsReports::dir_ = nullptr;
Judged* XlsReports::judged_ = nullptr;

// The sample in both forms: an .xls file is a compound file, an .xlsx file a zip package; the
// readers find the records and the group totals as numbers with their format, and LibreOffice
// converts both.
TEST_F(XlsReports, TheSampleReadsBackInBothForms) {
    EXPECT_EQ(dir_->Read("sample.xls").substr(0, 4), "\xD0\xCF\x11\xE0");
    EXPECT_EQ(dir_->Read("sample.xlsx").substr(0, 2), "PK");
    for (const char* form : kForms) {
        SCOPED_TRACE(form);
        EXPECT_EQ(J("sample", form, "sheets.0.name"), "\"Orders by customer\"");
        const std::string subtotal = Find("sample", form, "1280.3");
        ASSERT_NE(subtotal, "");
        EXPECT_EQ(J("sample", form, "sheets.0.cells." + subtotal + ".t"), "\"n\"");
        EXPECT_EQ(J("sample", form, "sheets.0.cells." + subtotal + ".fmt"), "\"#,##0.00\"");
        EXPECT_NE(Find("sample", form, "\"SO-1001\""), "");
        EXPECT_NE(Find("sample", form, "\"北京星河贸易\""), "");
        const std::string csv = Csv("sample", form);
        for (const char* text : {"SO-1001", "北京星河贸易", "Subtotal 小计", "\"1,280.30\""})
            EXPECT_NE(csv.find(text), std::string::npos) << text << "\n" << csv;
    }
}

// Colours, fills, number formats, borders and blanks as the readers see them.
TEST_F(XlsReports, LooksReadBack) {
    for (const char* form : kForms) {
        SCOPED_TRACE(form);
        const std::string black = Find("looks", form, "\"black\"");
        const std::string red = Find("looks", form, "\"red\"");
        ASSERT_NE(black, "");
        ASSERT_NE(red, "");
        EXPECT_EQ(J("looks", form, "sheets.0.cells." + black + ".font.color"), "null");
        // The report's 10 points (twips in the .xls: 200 of them).
        EXPECT_EQ(J("looks", form, "sheets.0.cells." + black + ".font.size"), "10.0");
        EXPECT_EQ(J("looks", form, "sheets.0.cells." + black + ".fill"), "null");
        EXPECT_EQ(J("looks", form, "sheets.0.cells." + red + ".font.color"), "\"FF0000\"");
        EXPECT_EQ(J("looks", form, "sheets.0.cells." + red + ".fill"), "\"FFFF00\"");
        // Top and middle alignment, each as it is.
        const std::string top = Find("looks", form, "\"top\""),
                          middle = Find("looks", form, "\"middle\"");
        ASSERT_NE(top, "");
        ASSERT_NE(middle, "");
        EXPECT_EQ(J("looks", form, "sheets.0.cells." + top + ".v_align"), "\"top\"");
        EXPECT_EQ(J("looks", form, "sheets.0.cells." + middle + ".v_align"), "\"center\"");
        // "=1+1" stays a text.
        const std::string formula = Find("looks", form, "\"=1+1\"");
        ASSERT_NE(formula, "");
        EXPECT_EQ(J("looks", form, "sheets.0.cells." + formula + ".t"), "\"s\"");
        // The empty text is a blank cell with its fill.
        const int emptyColumn = std::stoi(red.substr(red.find(',') + 1)) + 1;
        const std::string empty = red.substr(0, red.find(',') + 1) + std::to_string(emptyColumn);
        EXPECT_EQ(J("looks", form, "sheets.0.cells." + empty + ".t"), "\"b\"");
        EXPECT_EQ(J("looks", form, "sheets.0.cells." + empty + ".fill"), "\"00FF00\"");
        // «0.##»: 5 with «0», 5.25 with «0.##».
        const std::string five = Find("looks", form, form == std::string("xls") ? "5.0" : "5");
        const std::string fraction = Find("looks", form, "5.25");
        ASSERT_NE(five, "");
        ASSERT_NE(fraction, "");
        EXPECT_EQ(J("looks", form, "sheets.0.cells." + five + ".fmt"), "\"0\"");
        EXPECT_EQ(J("looks", form, "sheets.0.cells." + fraction + ".fmt"), "\"0.##\"");
        // A negative sum is a number cell too.
        const std::string negative = Find("looks", form, "-3.5");
        ASSERT_NE(negative, "");
        EXPECT_EQ(J("looks", form, "sheets.0.cells." + negative + ".t"), "\"n\"");
        // The fill-docked control: four medium sides, left and right in the column lines'
        // colour, top and bottom in the row lines'.
        const std::string fill = Find("looks", form, "\"fill\"");
        ASSERT_NE(fill, "");
        const std::string cell = "sheets.0.cells." + fill + ".border.";
        EXPECT_EQ(J("looks", form, cell + "left"), "[\"medium\", \"FF0000\"]");
        EXPECT_EQ(J("looks", form, cell + "right"), "[\"medium\", \"FF0000\"]");
        EXPECT_EQ(J("looks", form, cell + "top"), "[\"medium\", \"00FF00\"]");
        EXPECT_EQ(J("looks", form, cell + "bottom"), "[\"medium\", \"00FF00\"]");
    }
}

// A control character, a lone surrogate and a 40,000-unit text give workbooks every reader
// opens: the text is cut to 32,767 units.
TEST_F(XlsReports, HardTextsGiveWorkbooksEveryReaderOpens) {
    for (const char* form : kForms) {
        SCOPED_TRACE(form);
        EXPECT_EQ(J("texts", form, "error"), "(none)");
        EXPECT_EQ(J("texts", form, "sheets.0.name"), "\"Texts\"");
        EXPECT_NE(Find("texts", form, "\"" + std::string(32767, 'w') + "\""), "");
        const std::string csv = Csv("texts", form);
        EXPECT_NE(csv.find(std::string(32767, 'w')), std::string::npos);
        EXPECT_EQ(csv.find(std::string(32768, 'w')), std::string::npos);
        EXPECT_NE(csv.find("a"), std::string::npos);
    }
    // LibreOffice reads the control character and U+FFFD for the lone surrogate in both forms;
    // openpyxl shows the .xlsx control character in the file's escaped form.
    for (const char* form : kForms) {
        EXPECT_EQ(Csv("texts", form).substr(0, 10), "a\x01z,a\uFFFDz,") << form;
        EXPECT_NE(Find("texts", form, "\"a\uFFFDz\""), "") << form;
    }
    EXPECT_NE(Find("texts", "xls", "\"a\\u0001z\""), "");
    EXPECT_NE(Find("texts", "xlsx", "\"a_x0001_z\""), "");
}

// One JPEG in two picture boxes is one picture of the .xlsx package placed twice; the shape
// drawn is another, the metafile (drawn into a PNG) a third. The .xls keeps the metafile as a
// metafile blip.
TEST_F(XlsReports, PicturesArePlacedAtTheirCells) {
    EXPECT_EQ(J("pictures", "xlsx", "media"), "3");
    EXPECT_EQ(J("pictures", "xlsx", "sheets.0.images.count"), "4");
    EXPECT_EQ(J("pictures", "xlsx", "sheets.0.images.0"), "[0, 0]");
    EXPECT_EQ(J("pictures", "xls", "error"), "(none)");

    // The metafile blip: its record, the metafile header (the metafile's size, the placeable
    // header's bounds, the size in EMUs at 100 units an inch, the saved size, deflated, no
    // filter), then the zlib stream of the metafile without its placeable header.
    const std::string xls = dir_->Read("pictures.xls");
    const size_t at = xls.find(std::string("\x60\x21\x1B\xF0", 4));
    ASSERT_NE(at, std::string::npos);
    const std::string body(Metafile().begin() + 22, Metafile().end());
    auto u32 = [&](size_t offset) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(xls[at + offset + size_t(i)]);
        return v;
    };
    ASSERT_GE(xls.size(), at + 58);
    const uint32_t saved = u32(52);
    EXPECT_EQ(u32(4), 16 + 34 + saved);
    const std::vector<uint32_t> header = {u32(24), u32(28), u32(32), u32(36),
                                          u32(40), u32(44), u32(48)};
    const std::vector<uint32_t> expected = {uint32_t(body.size()), 0, 0, 200, 100, 1828800, 914400};
    EXPECT_EQ(header, expected);
    EXPECT_EQ(uint8_t(xls[at + 56]), 0x00);
    EXPECT_EQ(uint8_t(xls[at + 57]), 0xFE);
    ASSERT_GE(xls.size(), at + 58 + saved);
    std::string inflated(body.size() + 16, '\0');
    uLongf n = inflated.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &n,
                         reinterpret_cast<const Bytef*>(xls.data() + at + 58), saved),
              Z_OK);
    inflated.resize(n);
    EXPECT_EQ(inflated, body);

    // Each .xlsx picture spans the rows it covers, whatever their heights (the sheet's three
    // rows, of 1, 0.5 and 1.5 cm in the report, none of the default height): its anchors over
    // the sheet's row heights put its edges on the edges of its rows (within two pixels: the
    // drawn shape and the metafile keep the pixel size they were drawn at, as in the .xls).
    double row[3];
    for (int r = 0; r < 3; ++r)
        row[r] = std::atof(J("pictures", "xlsx", "sheets.0.heights." + std::to_string(r)).c_str());
    EXPECT_GT(row[1], 10);
    EXPECT_GT(row[2], 2 * row[1]);
    const std::vector<std::pair<double, double>> spans = {
        {0, row[0]}, {0, row[0]}, {0, row[0]}, {row[0] + row[1], row[0] + row[1] + row[2]}};
    ASSERT_EQ(J("pictures", "xlsx", "sheets.0.spans.count"), "4");
    for (size_t i = 0; i < spans.size(); ++i) {
        const std::string span = J("pictures", "xlsx", "sheets.0.spans." + std::to_string(i));
        double top = -1, bottom = -1;
        ASSERT_EQ(std::sscanf(span.c_str(), "[%lf, %lf]", &top, &bottom), 2) << span;
        EXPECT_NEAR(top, spans[i].first, 1.6) << i << ": " << span;
        EXPECT_NEAR(bottom, spans[i].second, 1.6) << i << ": " << span;
    }

    // LibreOffice prints the JPEG twice and the shape as images, the metafile as its drawing:
    // red on the left, blue on the right; the metafile as high from the .xlsx as from the .xls.
    std::map<std::string, long> redHeight;
    for (const char* form : kForms) {
        const std::string pdf =
            dir_->path() + (std::string(form) == "xls" ? "pdf" : "pdf-xlsx") + "/pictures";
        testutil::RunCommand("pdftoppm -png -r 60 -f 1 -l 1 -singlefile " + Quoted(pdf + ".pdf") +
                             " " + Quoted(pdf) + " 2>&1");
        const std::string seen = testutil::RunCommand(
            "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
            "im = Image.open(sys.argv[1]).convert(\"RGB\"); w, h = im.size; px = im.load()\n"
            "r = [y for y in range(h) for x in range(w) if px[x, y][0] > 200 and max(px[x, y][1:]) < 60]\n"
            "print(max(r) - min(r) + 1 if r else 0)' " +
            Quoted(pdf + ".png") + " 2>&1");
        redHeight[form] = std::atol(seen.c_str());
        EXPECT_GT(redHeight[form], 20) << form << ": " << seen;
    }
    EXPECT_NEAR(redHeight["xlsx"], redHeight["xls"], 2);

    const std::string pdf = dir_->path() + "pdf/pictures.pdf";
    const std::string images = testutil::RunCommand("pdfimages -list " + Quoted(pdf) + " 2>&1");
    int count = 0;
    std::istringstream lines(images);
    for (std::string line; std::getline(lines, line);)
        count += line.find(" image ") != std::string::npos;
    EXPECT_EQ(count, 3) << images;
    const std::string page = dir_->path() + "pdf/pictures";
    testutil::RunCommand("pdftoppm -png -r 60 -f 1 -l 1 -singlefile " + Quoted(pdf) + " " +
                         Quoted(page) + " 2>&1");
    // Pixels clearly red or blue: how many, and their mean x.
    const std::string seen = testutil::RunCommand(
        "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert(\"RGB\"); w, h = im.size; px = im.load()\n"
        "r = [x for y in range(h) for x in range(w) if px[x, y][0] > 200 and max(px[x, y][1:]) < 60]\n"
        "b = [x for y in range(h) for x in range(w) if px[x, y][2] > 200 and max(px[x, y][:2]) < 60]\n"
        "print(len(r), len(b), sum(r) // max(len(r), 1), sum(b) // max(len(b), 1))' " +
        Quoted(page + ".png") + " 2>&1");
    std::istringstream in(seen);
    long red = 0, blue = 0, redX = 0, blueX = 0;
    ASSERT_TRUE(in >> red >> blue >> redX >> blueX) << seen;
    EXPECT_GT(red, 200) << seen;
    EXPECT_GT(blue, 200) << seen;
    EXPECT_LT(redX, blueX) << seen;
}

// A subreport marked ToNewExcelSheet gets a sheet of its own after the report's.
TEST(XlsSubReports, ASubReportOnASheetOfItsOwnFollowsTheReport) {
    InstallExportEntryPoints();
    testutil::TempFolder dir;
    dir.Write("sub.xml", "<r><row><Name>Alpha</Name></row></r>");
    dir.Write("sub.vxf", R"({"Version":"7.0.0.0","Title":"Sub",
      "DetailGrid":{"Recordset":{"ConnectionString":"XML","QuerySQL":")" + dir.path() +
                             R"(sub.xml","Field":[{"Name":"Name"}]},
      "Column":[{"Name":"Name","Width":4}],
      "ColumnContent":{"Height":0.6,"ColumnContentCell":[{"Column":"Name","DataField":"Name"}]}}})");
    dir.Write("main.vxf", R"({"Version":"7.0.0.0","Title":"Main","Font":{"Name":"DejaVu Sans","Point":10},
      "ReportHeader":[{"Height":1,"Control":[{"Type":"StaticBox","Name":"m","Width":4,
        "Height":1,"Text":"Main text"}]},
        {"Height":1,"Control":[{"Type":"SubReport","Name":"s","Width":8,"Height":1,
         "ParentPageSettings":false,"ToNewExcelSheet":true,"ReportFile":"sub.vxf"}]}]})");
    for (const char* form : kForms) {
        SCOPED_TRACE(form);
        CVXReport report;
        ASSERT_TRUE(report.LoadFromFile(U16(dir.path() + "main.vxf").c_str()));
        dir.Write(std::string("out.") + form, ExportXls(report, form == std::string("xlsx")));
        const Judged j = Judge({dir.path() + "out." + form});
        EXPECT_EQ(At(j, "0.sheets.count"), "2");
        EXPECT_EQ(At(j, "0.sheets.0.name"), "\"Main\"");
        EXPECT_EQ(At(j, "0.sheets.1.name"), "\"Sub\"");
        bool alpha = false;
        for (const auto& [path, value] : j)
            alpha |= path.rfind("0.sheets.1.cells.", 0) == 0 && value == "\"Alpha\"";
        EXPECT_TRUE(alpha);
    }
}

// Two exports of each form at once read back as the same exports made one after the other.
TEST(XlsExportThreads, TwoOfEachFormAtOnceReadBackAsOne) {
    InstallExportEntryPoints();
    testutil::TempFolder dir;
    std::vector<std::string> reference;
    for (const char* form : kForms) {
        dir.Write(std::string("one.") + form, SampleWorkbook(form == std::string("xlsx")));
        reference.push_back(dir.path() + "one." + form);
    }
    std::string results[4];
    std::thread workers[4];
    for (int i = 0; i < 4; ++i)
        workers[i] = std::thread([&, i] { results[i] = SampleWorkbook(i % 2 == 0); });
    for (std::thread& t : workers) t.join();
    const Judged one = Judge(reference);
    ASSERT_GT(one.size(), 100u);
    for (int i = 0; i < 4; ++i) {
        const char* form = kForms[i % 2];
        dir.Write("at-once-" + std::to_string(i) + "." + form, results[i]);
        const Judged j = Judge({dir.path() + "at-once-" + std::to_string(i) + "." + form});
        size_t same = 0, compared = 0;
        for (const auto& [path, value] : one) {
            if (path.rfind(std::to_string(i % 2) + ".", 0) != 0) continue;
            ++compared;
            same += At(j, "0" + path.substr(1)) == value;
        }
        EXPECT_GT(compared, 100u);
        EXPECT_EQ(same, compared) << i;
    }
    // The binary form is the same bytes.
    EXPECT_EQ(results[1], dir.Read("one.xls"));
    EXPECT_EQ(results[3], dir.Read("one.xls"));
}

}  // namespace xlswriter_test
