// The member functions of the report, the export options and the binary object, called as a
// program calls them (through the C functions, on reports made by VXReportCreate).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/tempfolder.h"
#include "engine/model/controls/controltypes.h"
#include "engine/data/recordset.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "export/cellexport.h"
#include "server/events.h"
#include "tools/cellgriddump.h"
#include "vexil/vxsrvlib.h"

namespace {

std::u16string Text(const VXChar* t) { return t ? std::u16string(t) : u"<null>"; }

class ReportApi : public testing::Test {
protected:
    void SetUp() override {
        report_ = VXReportCreate();
        ASSERT_NE(report_, nullptr);
    }
    void TearDown() override { VXReportRelease(report_); }
    vexil::CVXReport* Engine() { return reinterpret_cast<vexil::CVXReport*>(report_); }

    VXReportHandle report_ = nullptr;
};

TEST_F(ReportApi, UnitsAndPixels) {
    struct Case {
        int32_t unit;
        double pixelsToUnit96;   // PixelsToUnit(96)
        double unitToPixels1;    // UnitToPixels(1.0)
    };
    const Case kCases[] = {
        {2, 1.0, 96.0},                                  // inches
        {1, 96 / (96 / 2.54), 37.79527559055118},        // centimetres
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.unit);
        VXReportSetUnit(report_, c.unit);
        EXPECT_EQ(VXReportGetUnit(report_), c.unit);
        EXPECT_DOUBLE_EQ(VXReportPixelsToUnit(report_, 96), c.pixelsToUnit96);
        EXPECT_DOUBLE_EQ(VXReportUnitToPixels(report_, 1.0), c.unitToPixels1);
    }
    // Setting the unit it has again leaves the sizes alone; a change converts them.
    VXReportSetUnit(report_, 1);
    const double leftMargin = Engine()->GetPrinter().LeftMargin;
    VXReportSetUnit(report_, 1);
    EXPECT_EQ(Engine()->GetPrinter().LeftMargin, leftMargin);
    VXReportSetUnit(report_, 2);
    EXPECT_NEAR(Engine()->GetPrinter().LeftMargin, leftMargin / 2.54, 1e-9);
}

TEST_F(ReportApi, TextsBooleansAndObjects) {
    // A boolean setter takes any nonzero value as true; the getter gives exactly 0 or 1.
    for (int32_t v : {2, -1, 1}) {
        VXReportSetAbortOnError(report_, v);
        EXPECT_EQ(VXReportGetAbortOnError(report_), 1) << v;
    }
    VXReportSetAbortOnError(report_, 0);
    EXPECT_EQ(VXReportGetAbortOnError(report_), 0);

    // A null text sets the empty text; the getter never gives null.
    VXReportSetTitle(report_, u"月报");
    EXPECT_EQ(Text(VXReportGetTitle(report_)), u"月报");
    VXReportSetTitle(report_, nullptr);
    ASSERT_NE(VXReportGetTitle(report_), nullptr);
    EXPECT_EQ(Text(VXReportGetTitle(report_)), u"");

    ASSERT_NE(VXReportGetOption(report_, u"NeverSet"), nullptr);
    EXPECT_EQ(Text(VXReportGetOption(report_, u"NeverSet")), u"");
    EXPECT_EQ(Text(VXReportGetVersion(report_)), u"7.0.0.0");
    EXPECT_EQ(Text(VXReportGetReportVersion(report_)), u"7.0.0.0");

    EXPECT_EQ(VXReportGetFiringReport(report_), nullptr);
    EXPECT_EQ(VXReportGetIsBlank(report_), 1);
    EXPECT_EQ(VXReportGetPageHeader(report_), nullptr);
    VXPageHeaderHandle header = VXReportInsertPageHeader(report_);
    EXPECT_NE(header, nullptr);
    EXPECT_EQ(VXReportGetPageHeader(report_), header);
    EXPECT_EQ(VXReportGetIsBlank(report_), 0);
    EXPECT_EQ(VXReportGetFiringReport(report_), nullptr);
    // Objects made on the first request are the same on the next.
    EXPECT_EQ(VXReportGetUtility(report_), VXReportGetUtility(report_));
    EXPECT_NE(VXReportGetUtility(report_), nullptr);
    EXPECT_EQ(VXReportGetRunning(report_), 0);
}

TEST_F(ReportApi, ComputedTextsShareTheReportsResultText) {
    VXReportSetTitle(report_, u"A longer title for the first text");
    const VXChar* first = VXReportSaveToStr(report_);
    const std::u16string firstText = Text(first);
    EXPECT_FALSE(firstText.empty());
    VXReportSetTitle(report_, u"B");
    const VXChar* second = VXReportSaveToStr(report_);
    const std::u16string secondText = Text(second);
    EXPECT_NE(secondText, firstText);
    // The first pointer now shows the second text.
    EXPECT_EQ(second, first);
    EXPECT_EQ(Text(first), secondText);
    // Another report keeps its own result text.
    VXReportHandle other = VXReportCreate();
    EXPECT_NE(VXReportGetVersion(other), first);
    EXPECT_EQ(Text(first), secondText);
    VXReportRelease(other);
}

TEST_F(ReportApi, BackImageAndWatermarkKeepThePictureTheyHold) {
    vexil::CVXPicture picture(Engine());
    VXPictureHandle handle = reinterpret_cast<VXPictureHandle>(&picture);
    VXReportSetBackImage(report_, handle);
    VXReportSetWatermark(report_, handle);
    EXPECT_EQ(picture.GetUseCount(), 2);
    // Assigning the picture already held keeps it and its count.
    VXReportSetBackImage(report_, handle);
    VXReportSetWatermark(report_, handle);
    EXPECT_EQ(picture.GetUseCount(), 2);
    EXPECT_EQ(VXReportGetBackImage(report_), handle);
    VXReportSetBackImage(report_, nullptr);
    VXReportSetWatermark(report_, nullptr);
    EXPECT_EQ(picture.GetUseCount(), 0);
    EXPECT_EQ(VXReportGetWatermark(report_), nullptr);
}

// ---- Export options

TEST_F(ReportApi, OptionViewsAnswerTheirKinds) {
    // Export type -> which views give the handle back (XLS TXT HTM RTF PDF CSV IMG Cell).
    struct Case {
        int32_t type;
        const char* views;
    };
    const Case kCases[] = {
        {1, "X......C"}, {2, ".T.....C"}, {3, "..H....C"}, {4, "...R...C"},
        {5, "....P..."}, {6, ".....V.C"}, {7, "......I."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        VXExportOptionHandle o = VXReportPrepareExport(report_, c.type);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(VXExportOptionGetExportType(o), c.type);
        const void* views[] = {
            VXExportOptionGetAsE2XLSOption(o), VXExportOptionGetAsE2TXTOption(o),
            VXExportOptionGetAsE2HTMOption(o), VXExportOptionGetAsE2RTFOption(o),
            VXExportOptionGetAsE2PDFOption(o), VXExportOptionGetAsE2CSVOption(o),
            VXExportOptionGetAsE2IMGOption(o), VXExportOptionGetAsE2CellOption(o)};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(views[i], c.views[i] == '.' ? nullptr : static_cast<const void*>(o)) << i;
        VXReportUnprepareExport(report_);
    }
}

TEST_F(ReportApi, OneHandleServesEveryListingOfItsObject) {
    // The engine object's address is the handle of its base part too.
    VXExportOptionHandle o = VXReportPrepareExport(report_, 6);
    auto* csv = static_cast<vexil::CVXE2CSVOption*>(reinterpret_cast<vexil::CVXExportOption*>(o));
    EXPECT_EQ(static_cast<void*>(static_cast<vexil::CVXExportOption*>(csv)),
              static_cast<void*>(csv));
    EXPECT_EQ(static_cast<void*>(static_cast<vexil::CVXE2CellOption*>(csv)),
              static_cast<void*>(csv));
    VXE2CellOptionHandle cell = VXExportOptionGetAsE2CellOption(o);
    VXE2CSVOptionHandle asCsv = VXExportOptionGetAsE2CSVOption(o);
    VXE2CellOptionSetOnlyExportDetailGrid(cell, 7);
    VXE2CSVOptionSetDelimiterChar(asCsv, u";");
    VXExportOptionSetFileName(o, nullptr);
    auto* engine = reinterpret_cast<vexil::CVXE2CSVOption*>(o);
    EXPECT_TRUE(engine->OnlyExportDetailGrid);
    EXPECT_EQ(VXE2CellOptionGetOnlyExportDetailGrid(cell), 1);
    EXPECT_EQ(Text(VXE2CSVOptionGetDelimiterChar(asCsv)), u";");
    EXPECT_EQ(Text(VXExportOptionGetFileName(o)), u"");
}

TEST_F(ReportApi, PdfPermissions) {
    VXE2PDFOptionHandle pdf =
        VXExportOptionGetAsE2PDFOption(VXReportPrepareExport(report_, 5));
    ASSERT_NE(pdf, nullptr);
    VXE2PDFOptionSetDocPermission(pdf, 1, 0);  // print off beforehand
    struct Step {
        int32_t permission, enabled;  // the change
        const char* flags;            // GetDocPermission of 1..4 and 9 afterwards
    };
    const Step kSteps[] = {
        {3, 1, "01110"},  // copy on; print keeps what it was
        {9, 0, "01110"},  // outside the four: nothing changes
        {3, 0, "01010"},
        {1, 5, "11010"},  // any nonzero is true
    };
    for (const Step& s : kSteps) {
        SCOPED_TRACE(std::to_string(s.permission) + "/" + std::to_string(s.enabled));
        VXE2PDFOptionSetDocPermission(pdf, s.permission, s.enabled);
        std::string flags;
        for (int32_t p : {1, 2, 3, 4, 9})
            flags += static_cast<char>('0' + VXE2PDFOptionGetDocPermission(pdf, p));
        EXPECT_EQ(flags, s.flags);
    }
    EXPECT_EQ(VXE2PDFOptionGetCompressed(pdf), 1);
    VXE2PDFOptionSetUserPassword(pdf, u"secret");
    EXPECT_EQ(Text(VXE2PDFOptionGetUserPassword(pdf)), u"secret");
}

// ---- Binary objects and export results

TEST_F(ReportApi, BinaryObjectItems) {
    vexil::CVXBinaryObject* engine = vexil::CVXBinaryObject::Create(Engine());
    ASSERT_NE(engine, nullptr);
    auto* b = reinterpret_cast<VXBinaryObjectHandle>(engine);
    EXPECT_EQ(VXBinaryObjectGetDataBuf(b), nullptr);  // empty: null, not a pointer to nothing
    EXPECT_EQ(VXBinaryObjectGetDataSize(b), 0);
    const unsigned char first[] = {1, 2, 3};
    const unsigned char second[] = {'h', 'i'};
    EXPECT_EQ(VXBinaryObjectLoadFromMemory(b, first, 3), 1);
    EXPECT_EQ(VXBinaryObjectLoadFromMemory(b, second, 2), 1);
    EXPECT_EQ(VXBinaryObjectLoadFromMemory(b, nullptr, 4), 0);
    EXPECT_EQ(VXBinaryObjectGetItemCount(b), 2);
    EXPECT_EQ(VXBinaryObjectGetDataSize(b), 5);
    struct Case {
        int32_t index;
        int32_t size;  // -1: outside the items
        const unsigned char* bytes;
    };
    const Case kCases[] = {{-1, -1, nullptr}, {0, 3, first}, {1, 2, second}, {2, -1, nullptr}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(VXBinaryObjectGetItemSize(b, c.index), c.size);
        const unsigned char* buf = VXBinaryObjectGetItemBuf(b, c.index);
        if (c.size < 0) {
            EXPECT_EQ(buf, nullptr);
        } else {
            ASSERT_NE(buf, nullptr);
            EXPECT_EQ(std::memcmp(buf, c.bytes, static_cast<size_t>(c.size)), 0);
        }
    }
    EXPECT_FALSE(Text(VXBinaryObjectGetAsBase64Text(b)).empty());
    VXBinaryObjectEmpty(b);
    EXPECT_EQ(VXBinaryObjectGetDataBuf(b), nullptr);
    EXPECT_EQ(VXBinaryObjectLoadFromBase64Text(b, u"aGk="), 1);
    EXPECT_EQ(VXBinaryObjectGetDataSize(b), 2);
    EXPECT_EQ(VXBinaryObjectLoadFromField(b, nullptr), 0);

    // Free takes a listed object off the report's list; anything else is left alone.
    const size_t listed = Engine()->GetCreatedObjects().GetCount();
    vexil::CVXBinaryObject unlisted(Engine());
    VXBinaryObjectFree(reinterpret_cast<VXBinaryObjectHandle>(&unlisted));  // not deleted
    EXPECT_EQ(Engine()->GetCreatedObjects().GetCount(), listed);
    VXBinaryObjectFree(b);
    EXPECT_EQ(Engine()->GetCreatedObjects().GetCount(), listed - 1);
}

// ExportBegin handlers written in C: the option handle they get is the one the C functions
// take; VXReportAbort in the handler ends that export.
int g_beginCalls = 0;
void AbortingExportBegin(VXReportHandle report, VXExportOptionHandle option) {
    ++g_beginCalls;
    VXE2PDFOptionSetFontEmbedding(VXExportOptionGetAsE2PDFOption(option), 0);
    VXReportAbort(report);
}

TEST_F(ReportApi, FailedOrAbortedBinaryExportsGiveNull) {
    VXReportInsertPageHeader(report_);
    // A workbook export gives bytes; an aborted export after it gives null, not the stale
    // workbook.
    VXBinaryObjectHandle workbook = VXReportExportDirectToBinaryObject(report_, 1);
    ASSERT_NE(workbook, nullptr);
    EXPECT_EQ(std::memcmp(VXBinaryObjectGetDataBuf(workbook), "PK", 2), 0);
    g_beginCalls = 0;
    VXAttachEventExportBegin2(report_, AbortingExportBegin);
    EXPECT_EQ(VXReportExportDirectToBinaryObject(report_, 5), nullptr);
    EXPECT_EQ(g_beginCalls, 1);
    EXPECT_EQ(VXReportExportToBinaryObject(report_), nullptr);  // nothing prepared
}

// The export result belongs to the report: VXBinaryObjectFree leaves it alone, and it stays
// readable until the next export replaces it.
TEST_F(ReportApi, FreeLeavesTheExportResultAlone) {
    VXReportInsertPageHeader(report_);
    VXBinaryObjectHandle result = VXReportExportDirectToBinaryObject(report_, 5);
    ASSERT_NE(result, nullptr);
    const int32_t size = VXBinaryObjectGetDataSize(result);
    ASSERT_GT(size, 0);
    const size_t listed = Engine()->GetCreatedObjects().GetCount();
    VXBinaryObjectFree(result);
    EXPECT_EQ(Engine()->GetCreatedObjects().GetCount(), listed);
    EXPECT_EQ(VXBinaryObjectGetDataSize(result), size);
    EXPECT_EQ(std::memcmp(VXBinaryObjectGetDataBuf(result), "%PDF-", 5), 0);
}

// The sample template and its data text, loaded through the C functions: every row reaches the
// detail grid's recordset; null and malformed texts.
TEST_F(ReportApi, LoadsTemplateAndDataText) {
    const std::string samples = std::string(VX_SOURCE_DIR) + "/samples/";
    ASSERT_EQ(VXReportLoadFromFile(report_, marvane::Utf8ToUtf16(samples + "orders.vxf").c_str()),
              1);
    std::ifstream in(samples + "orders.xml", std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(VXReportLoadDataFromXML(report_, marvane::Utf8ToUtf16(xml).c_str()), 1);
    vexil::CVXRecordset* rs = Engine()->GetDetailGrid()->GetRecordset();
    EXPECT_EQ(rs->RecordCount(), 37);
    EXPECT_EQ(VXReportLoadDataFromXML(report_, nullptr), 1);
    EXPECT_EQ(VXReportLoadDataFromXML(report_, u"<xml><row><Qty>1</Qty></row>"), 0);
    EXPECT_EQ(VXReportGetDataLoaded(report_), 1);
    EXPECT_EQ(VXReportLoadFromFile(report_, u"/nonexistent/x.vxf"), 0);
}

// A ProcessRecord handler that calls VXReportAbort ends the run at the event's check.
void AbortingProcessRecord(VXReportHandle report) { VXReportAbort(report); }

TEST_F(ReportApi, AbortInAProcessRecordHandlerEndsTheRun) {
    ASSERT_NE(VXReportInsertDetailGrid(report_), nullptr);
    vexil::CVXRecordset* recordset = Engine()->GetDetailGrid()->GetRecordset();
    Engine()->FireProcessRecord(recordset);  // no handler: nothing stops
    VXAttachEventProcessRecord2(report_, AbortingProcessRecord);
    std::string message;
    try {
        Engine()->FireProcessRecord(recordset);
    } catch (const std::exception& e) {
        message = e.what();
    }
    EXPECT_NE(message.find("at ProcessRecordScript."), std::string::npos) << message;
    VXAttachEventProcessRecord2(report_, nullptr);
    Engine()->FireProcessRecord(recordset);  // the request was used up
}

}  // namespace

namespace reportapi_cells {

int CountLines(const std::string& log, const std::string& prefix) {
    int n = 0;
    for (size_t at = 0; at < log.size();) {
        if (log.compare(at, prefix.size(), prefix) == 0) ++n;
        const size_t end = log.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return n;
}

}  // namespace reportapi_cells

// The sample exported as CSV through the C functions, with the grid-dumping writer in place of
// the CSV writer: one endless page, a row per record plus the title, the customers' headers and
// subtotals and the grand total, every text in its column.
TEST_F(ReportApi, CellExportOfTheSampleGivesItsRowsInPlace) {
    const std::string samples = std::string(VX_SOURCE_DIR) + "/samples/";
    ASSERT_EQ(VXReportLoadFromFile(report_, marvane::Utf8ToUtf16(samples + "orders.vxf").c_str()),
              1);
    std::ifstream in(samples + "orders.xml", std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(VXReportLoadDataFromXML(report_, marvane::Utf8ToUtf16(xml).c_str()), 1);
    const vexil::CellWriterMaker saved =
        vexil::SetCellWriterMaker(6, &cellgrid::MakeGridDumpWriter);
    VXBinaryObjectHandle result = VXReportExportDirectToBinaryObject(report_, 6);
    vexil::SetCellWriterMaker(6, saved);
    ASSERT_NE(result, nullptr);
    const std::string log(reinterpret_cast<const char*>(VXBinaryObjectGetDataBuf(result)),
                          static_cast<size_t>(VXBinaryObjectGetDataSize(result)));
    using reportapi_cells::CountLines;
    EXPECT_EQ(CountLines(log, "page "), 1);
    EXPECT_EQ(CountLines(log, "row "), 37 + 1 + 5 + 5 + 1) << log;
    EXPECT_EQ(CountLines(log, "text [1,2)"), 37 + 1);  // every order number and its title
    for (const char* line : {"text [0,1)x[0,1) \"Customer\"", "text [1,2)x[2,3) \"SO-1001\"",
                             "text [7,8)x[2,3) \"637.00\"", "text [4,6)x[9,10) \"Subtotal 小计\"",
                             "text [6,8)x[48,49) \"10,726.10\""})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// The server library's HTML export writes one file: its pictures are inside the page as data.
TEST_F(ReportApi, HtmlExportWritesOnePageWithItsPicturesInside) {
    ASSERT_EQ(VXReportLoadFromStr(report_, uR"({"Version":"7.0.0.0","ReportHeader":[{"Height":2,
        "Control":[{"Type":"PictureBox","Name":"pic","Width":3,"Height":1.5},
        {"Type":"StaticBox","Name":"s","Left":4,"Width":3,"Height":1,"Text":"beside"}]}]})"),
              1);
    std::ifstream in(std::string(VX_FIXTURES_DIR) + "/pages/grid_grouped.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(png.empty());
    ASSERT_TRUE(Engine()->ControlByName(u"pic")->AsPictureBox()->ReplacePictureFromMemory(
        png.data(), static_cast<int32_t>(png.size())));
    testutil::TempFolder dir;
    const std::u16string page = marvane::Utf8ToUtf16(dir.path() + "d/r.htm");
    ASSERT_EQ(VXReportExportDirect(report_, 3, page.c_str(), 0, 0), 1);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() + "d"))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"r.htm"});
    std::ifstream written(dir.path() + "d/r.htm", std::ios::binary);
    const std::string html((std::istreambuf_iterator<char>(written)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("<img src=\"data:image/png;base64,"), std::string::npos) << html;
    EXPECT_NE(html.find("<p>beside</td>"), std::string::npos) << html;
}

// A program's event handler cannot delete the detail grid, the page header or the page footer,
// clear the report or load another template while the report runs (the run walks its parts),
// as a script cannot: each is refused with a report and the export goes on with its parts; ProcessBegin is an event of the run too.
// Outside a run the parts can be deleted.
namespace reportapi_deletions {
std::vector<std::string>* g_refusals = nullptr;
void DeleteParts(VXReportHandle report) {
    VXReportDeleteDetailGrid(report);
    VXReportDeletePageHeader(report);
    VXReportDeletePageFooter(report);
    VXReportClear(report);
    VXReportLoadFromStr(report, u"{\"Version\":\"7.0.0.0\"}");
    if (g_refusals)
        g_refusals->push_back(std::string(VXReportGetDetailGrid(report) ? "grid" : "-") +
                              (VXReportGetPageHeader(report) ? " header" : " -") +
                              (VXReportGetPageFooter(report) ? " footer" : " -"));
}
}  // namespace reportapi_deletions

TEST_F(ReportApi, HandlersOfARunCannotDeleteTheReportsParts) {
    using reportapi_deletions::DeleteParts;
    const struct {
        const char* event;
        void (*attach)(VXReportHandle, VXGeneralEventFunc);
    } cases[] = {{"ProcessBegin", VXAttachEventProcessBegin2},
                 {"PageStart", VXAttachEventPageStart2},
                 {"PageEnd", VXAttachEventPageEnd2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        ASSERT_EQ(VXReportLoadFromStr(report_, uR"({"Version":"7.0.0.0",
            "PageHeader":{"Height":1,"Control":[{"Type":"StaticBox","Name":"h","Width":3,"Height":0.8,"Text":"head"}]},
            "PageFooter":{"Height":1,"Control":[{"Type":"StaticBox","Name":"f","Width":3,"Height":0.8,"Text":"foot"}]},
            "DetailGrid":{"Recordset":{"Field":[{"Name":"a"}]},"Column":[{"Name":"A","Width":3}],
              "ColumnContent":{"ColumnContentCell":[{"Column":"A","DataField":"a"}]}}})"),
                  1);
        ASSERT_EQ(VXReportLoadDataFromXML(report_, u"<r><row><a>x</a></row><row><a>y</a></row></r>"),
                  1);
        std::vector<std::string> seen;
        reportapi_deletions::g_refusals = &seen;
        c.attach(report_, DeleteParts);
        VXBinaryObjectHandle result = VXReportExportDirectToBinaryObject(report_, 5);
        c.attach(report_, nullptr);
        reportapi_deletions::g_refusals = nullptr;
        EXPECT_NE(result, nullptr);
        ASSERT_FALSE(seen.empty());
        for (const std::string& s : seen) EXPECT_EQ(s, "grid header footer");
        EXPECT_NE(VXReportGetDetailGrid(report_), nullptr);
    }
    // Outside a run the same calls delete.
    DeleteParts(report_);
    EXPECT_EQ(VXReportGetDetailGrid(report_), nullptr);
    EXPECT_EQ(VXReportGetPageHeader(report_), nullptr);
    EXPECT_EQ(VXReportGetPageFooter(report_), nullptr);
}
