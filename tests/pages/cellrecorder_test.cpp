// The cell recorder and the cell runs of the page engine: what a cell export records of texts,
// numbers, pictures and sections, and how the export's options shape the run (endless page,
// page breaks, repeated titles, the sections it builds). The records are read back through the
// record reader; the sink stands in for an export's writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/fonts.h"
#include "core/recordingui.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/pages/cellgraphics.h"
#include "engine/pages/cellsink.h"
#include "engine/pages/metafile.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "pagestest.h"
#include "render/graphics/image.h"
#include "support/referencepage.h"

using namespace vexil;

namespace cellrecorder_test {

std::u16string U16(const std::string& s) {
    return marvane::Utf8ToUtf16(s);
}

// A sink with the flags a test asks for; it notes the pictures handed to it.
class TestSink : public CvxCellSink {
public:
    TestSink(bool typedNumbers, bool pictureCells, bool measureOverflow = false)
        : CvxCellSink(typedNumbers, pictureCells, measureOverflow) {}
    bool IsSpreadsheetExport() const override { return spreadsheet; }
    intptr_t RegisterImage(const CvxImage& image) override {
        images.push_back("image " + std::to_string(image.GetWidth()) + "x" +
                         std::to_string(image.GetHeight()));
        return static_cast<intptr_t>(images.size());
    }
    intptr_t RegisterImageData(const uint8_t*, int32_t length, int32_t kind) override {
        images.push_back("data " + std::to_string(kind) + " " + std::to_string(length));
        return static_cast<intptr_t>(images.size());
    }
    bool spreadsheet = false;
    std::vector<std::string> images;
};

// One cell record as read back.
struct Cell {
    int32_t type = 0;
    bool fixed = false;
    RECT r;
    std::string text;
    double value = 0;
    int32_t font = -1;
    int32_t align = 0;
    int32_t flags = 0;
    std::string object;  // the report object's name
    intptr_t image = 0;
};

std::vector<Cell> CellsOf(const MetafilePage& page) {
    std::vector<Cell> out;
    MetafileRecordReader reader(page.GetRecords(), page.GetRecordsSize(), nullptr);
    MetafileRecordView v;
    while (reader.Next(v)) {
        if (!IsCellRecordType(v.type)) continue;
        Cell c;
        c.fixed = v.type > kRecCellFixedOffset;
        c.type = c.fixed ? v.type - kRecCellFixedOffset : v.type;
        c.r = v.Rect(8);
        if (const auto* o = static_cast<const CVXObject*>(v.Pointer(kCellObjectOffset)))
            c.object = marvane::Utf16ToUtf8(o->GetName());
        if (c.type != kRecCellBox) {
            c.font = v.Int(kCellFontOffset);
            c.align = v.Byte(kCellAlignOffset);
            c.flags = v.Byte(kCellFlagsOffset);
        }
        if (c.type == kRecCellText) c.text = marvane::Utf16ToUtf8(v.TextFrom(kCellTextHeader));
        if (c.type == kRecCellNumber) {
            c.value = v.Double(kCellPayloadOffset);
            c.text = marvane::Utf16ToUtf8(v.TextFrom(kCellNumberHeader));
        }
        if (c.type == kRecCellPicture) c.image = v.PointerSizedInt(kCellPayloadOffset);
        out.push_back(c);
    }
    return out;
}

// A report loaded from JSON, generated as a cell export into the sink.
struct CellRun {
    explicit CellRun(const std::string& json) {
        pagestest::StartPageEngine();
        report = std::make_unique<CVXReport>();
        EXPECT_TRUE(report->LoadFromStr(U16(json).c_str()));
        engine = dynamic_cast<CvxPageEngineImpl*>(&report->GetPageEngine());
    }
    // Rows of the grid: a (text) and n (a number field with a format).
    void Fill(const std::vector<std::pair<std::string, double>>& rows) {
        CVXDetailGrid* grid = report->GetDetailGrid();
        grid->OpenRecordStore();
        CVXRecordset* rs = grid->GetRecordset();
        for (const auto& [a, n] : rows) {
            ASSERT_TRUE(rs->Append());
            rs->GetFields().Item(1)->SetAsString(U16(a).c_str());
            rs->GetFields().Item(2)->SetAsFloat(n);
            ASSERT_TRUE(rs->Post());
        }
    }
    bool Run(CvxCellSink& sink) {
        engine->SetExportWriter(&sink);
        const bool ok = engine->GeneratePagesForExport(3);
        engine->SetExportWriter(nullptr);
        return ok;
    }
    int32_t Pages() const {
        const PageMetafile* m = engine->GetCellMetafile();
        return m ? m->GetPageCount() : 0;
    }
    std::vector<Cell> Cells(int32_t page) const {
        return CellsOf(*engine->GetCellMetafile()->PageAt(page));
    }
    // The texts of every cell of every page, in order.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (int32_t p = 0; p < Pages(); ++p)
            for (const Cell& c : Cells(p))
                if (c.type == kRecCellText || c.type == kRecCellNumber) out.push_back(c.text);
        return out;
    }
    int Count(const std::string& text) const {
        const auto t = Texts();
        return static_cast<int>(std::count(t.begin(), t.end(), text));
    }
    std::unique_ptr<CVXReport> report;
    CvxPageEngineImpl* engine = nullptr;
};

std::string StaticBox(const std::string& name, const std::string& text, double left,
                      const std::string& extra = "") {
    return R"({"Type":"StaticBox","Name":")" + name + R"(","Text":")" + text + R"(","Left":)" +
           std::to_string(left) + R"(,"Top":0,"Width":3,"Height":0.8)" + extra + "}";
}

// A 12 x 10 cm page (1 cm margins) with a page header "PH", a report header "RH", a report
// footer "RF" (NewPage Before), and a grid of a (3 cm) and n (a number, 3 cm),
// grouped by a with a header that repeats on every page, AppendBlankRow on. `grid` adds grid
// items (no column lines by default); `nFormat` is the number's format.
std::string ListReport(const std::string& grid = R"("ShowColLine":false,)",
                       const std::string& nFormat = "") {
    return R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},
      "Printer":{"Size":256,"Width":12,"Height":10,"LeftMargin":1,"RightMargin":1,
                 "TopMargin":1,"BottomMargin":1},
      "PageHeader":{"Height":0.8,"Control":[)" +
           StaticBox("ph", "PH", 0) + R"(]},
      "ReportHeader":[{"Height":1,"Control":[)" +
           StaticBox("rh", "RH", 0) + R"(]}],
      "ReportFooter":[{"Height":1,"NewPage":"Before","Control":[)" +
           StaticBox("rf", "RF", 0) + R"(]}],
      "DetailGrid":{"ShowRowLine":false,"Border":{"Styles":"[]"},
        "AppendBlankRow":true,)" +
           grid + R"(
        "Recordset":{"Field":[{"Name":"a"},{"Name":"n","Type":"Float","Format":")" +
           nFormat + R"("}]},
        "Column":[{"Name":"A","Width":3},{"Name":"N","Width":3}],
        "ColumnTitle":{"Height":1,"RepeatStyle":"OnPage","ColumnTitleCell":[
          {"GroupTitle":false,"Column":"A","Text":"TA"},
          {"GroupTitle":false,"Column":"N","Text":"TN"}]},
        "ColumnContent":{"Height":1,"ColumnContentCell":[
          {"Column":"A","DataField":"a"},{"Column":"N","DataField":"n"}]},
        "Group":[{"Name":"g","ByFields":"a",
          "GroupHeader":{"Height":1,"RepeatOnPage":true,"Control":[
            {"Type":"FieldBox","Name":"gh","Left":0,"Top":0,"Width":3,"Height":0.8,
             "DataField":"a"}]},
          "GroupFooter":{"Height":1,"Control":[)" +
           StaticBox("gf", "GF", 0) + R"(]}}]}})";
}

std::vector<std::pair<std::string, double>> Rows(int n) {
    std::vector<std::pair<std::string, double>> rows;
    for (int i = 0; i < n; ++i) rows.push_back({i < n / 2 ? "g1" : "g2", 1000.5 + i});
    return rows;
}

// Adds a unit to the text of every field box that shows a number.
class UnitHost : public IvxReportHost {
public:
    void OnTextBoxGetDisplayText(CVXReport*, CVXTextBox* box) override {
        if (box->GetControlType() != vxctFieldBox) return;
        const std::u16string text = box->BuildDisplayText();
        if (!text.empty() && text[0] >= u'0' && text[0] <= u'9')
            box->SetDisplayText((text + u" kg").c_str());
    }
};

// A numeric field whose text shows digits and separators is a number cell for a writer of
// typed numbers and a text cell for the others; with a unit in letters it stays a text cell.
// A field formatted by a picture reports a text value (the model's rule): a text cell.
TEST(CellRecorder, NumberCellsOnlyForTypedNumbers) {
    struct Case {
        const char* why;
        bool typed;
        const char* format;
        bool unit;
        int32_t type;
        const char* text;
    } cases[] = {
        {"typed numbers", true, "", false, kRecCellNumber, "1000.5"},
        {"no typed numbers", false, "", false, kRecCellText, "1000.5"},
        {"a unit in letters", true, "", true, kRecCellText, "1000.5 kg"},
        {"a picture format", true, "#,##0.00", false, kRecCellText, "1,000.50"},
    };
    for (const Case& c : cases) {
        CellRun run(ListReport("", c.format));
        run.Fill({{"g1", 1000.5}});
        UnitHost host;
        if (c.unit) run.report->SetHostLink(&host);
        TestSink sink(c.typed, false);
        ASSERT_TRUE(run.Run(sink)) << c.why;
        run.report->SetHostLink(nullptr);
        bool found = false;
        for (const Cell& cell : run.Cells(0)) {
            if (cell.text != c.text) continue;
            found = true;
            EXPECT_EQ(cell.type, c.type) << c.why;
            if (cell.type == kRecCellNumber) {
                EXPECT_DOUBLE_EQ(cell.value, 1000.5) << c.why;
            }
        }
        EXPECT_TRUE(found) << c.why << ": " << ::testing::PrintToString(run.Texts());
    }
}

// A writer that asks has each text measured against the width of its control's cell: a
// text wider than the 3 cm column is flagged, one that fits is not, and a writer that does
// not ask gets no flag.
TEST(CellRecorder, TextsWiderThanTheirCellAreFlaggedWhenAsked) {
    const std::string wide(40, 'W');
    const struct Case {
        bool measure;
        std::string text;
        bool overflow;
    } cases[] = {
        {true, wide, true},
        {true, "ab", false},
        {false, wide, false},
    };
    for (const Case& c : cases) {
        CellRun run(ListReport());
        run.Fill({{c.text, 1}});
        TestSink sink(false, false, c.measure);
        ASSERT_TRUE(run.Run(sink));
        int seen = 0;
        for (const Cell& cell : run.Cells(0)) {
            if (cell.text != c.text) continue;
            ++seen;
            EXPECT_EQ((cell.flags & kCellFlagOverflow) != 0, c.overflow)
                << c.text << " measured " << c.measure << " in " << cell.object;
        }
        EXPECT_GE(seen, 2) << c.text;  // the group header's field and the grid's content cell
    }
}

// Text drawn into a rectangle narrower than 2048 units (8 pixels) makes no cell. Texts in one
// font share its font table entry; bold, by the flag or by the face, makes another.
TEST(CellRecorder, NarrowRectanglesAndSharedFonts) {
    CellRun setup(ListReport());  // the drawing environment
    PageMetafile metafile(nullptr, nullptr, false, false);
    TestSink sink(false, false);
    CvxMetaCellGraphics g(nullptr, metafile, sink);
    g.BeginPage();
    g.state().font = pagestest::TestFont(u"DejaVu Sans", 10);
    g.DrawTextInRect(u"narrow", 6, RECT{0, 0, 2047, 1000}, 0x21);
    g.DrawTextInRect(u"one", 3, RECT{0, 0, 2048, 1000}, 0x21);
    g.DrawTextInRect(u"two", 3, RECT{4000, 0, 9000, 1000}, 0x22);
    g.state().font = pagestest::TestFont(u"DejaVu Sans", 10, true);
    g.DrawTextInRect(u"bold", 4, RECT{0, 2000, 5000, 3000}, 0x21);
    g.state().font = pagestest::TestFont(u"DejaVu Sans Bold", 10);
    g.DrawTextInRect(u"face", 4, RECT{0, 4000, 5000, 5000}, 0x21);
    g.EndPage(nullptr);
    const std::vector<Cell> cells = CellsOf(*metafile.PageAt(0));
    ASSERT_EQ(cells.size(), 4u);
    const char* texts[] = {"one", "two", "bold", "face"};
    const int32_t fonts[] = {0, 0, 1, 2};
    const int32_t aligns[] = {0x21, 0x22, 0x21, 0x21};
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].text, texts[i]);
        EXPECT_EQ(cells[i].font, fonts[i]) << texts[i];
        EXPECT_EQ(cells[i].align, aligns[i]) << texts[i];
        EXPECT_EQ(cells[i].type, kRecCellText);
    }
    EXPECT_EQ(cells[1].r, (RECT{4000, 0, 9000, 1000}));
    ASSERT_EQ(sink.fonts().size(), 3u);
    EXPECT_EQ(sink.fonts()[0].faceName, u"DejaVu Sans");
    EXPECT_EQ(sink.fonts()[0].size, 10);
    EXPECT_EQ(sink.fonts()[0].bold, 0);
    EXPECT_EQ(sink.fonts()[1].bold, 1);
    EXPECT_EQ(sink.fonts()[2].bold, 1);
}

// The sole control filling a grid cell is recorded with 1000 added to its type (its column
// edges are fixed); a report band's control is not. Boxes record the sections' backgrounds.
TEST(CellRecorder, SoleFillControlsAndSectionBoxes) {
    CellRun run(ListReport());
    run.Fill({{"g1", 1}});
    TestSink sink(false, false);
    ASSERT_TRUE(run.Run(sink));
    std::vector<std::string> boxes;
    bool sawContent = false, sawHeader = false;
    for (const Cell& c : run.Cells(0)) {
        if (c.type == kRecCellBox) boxes.push_back(c.object);
        if (c.text == "1") {
            sawContent = true;
            EXPECT_TRUE(c.fixed);
        }
        if (c.text == "RH") {
            sawHeader = true;
            EXPECT_FALSE(c.fixed);
        }
    }
    EXPECT_TRUE(sawContent);
    EXPECT_TRUE(sawHeader);
    // Report header, title, group header, content, group footer, report footer (no page header:
    // the export leaves page headers and footers out unless asked).
    EXPECT_EQ(boxes.size(), 6u) << ::testing::PrintToString(boxes);
}

// Without SameAsPrint and ExportPageBreak the run is one endless page as wide as the grid: no
// group section repeats, no blank rows, and a report footer with NewPage Before breaks nothing.
// With ExportPageBreak the pages break as printed and the title repeats on each page, unless
// only the grid is exported (or, in a spreadsheet, ColumnTitleForbidRepeat is set).
TEST(CellRecorder, EndlessPageOrPrintedPages) {
    struct Case {
        const char* why;
        bool pageBreaks;
        bool onlyGrid;
        bool spreadsheet;
        bool forbidRepeat;
        bool titleEveryPage;
    } cases[] = {
        {"endless", false, false, false, false, false},
        {"page breaks", true, false, false, false, true},
        {"page breaks, only the grid", true, true, false, false, false},
        {"spreadsheet with page breaks", true, false, true, false, true},
        {"spreadsheet, ColumnTitleForbidRepeat", true, false, true, true, false},
    };
    for (const Case& c : cases) {
        CellRun run(ListReport());
        run.Fill(Rows(40));
        TestSink sink(false, false);
        sink.spreadsheet = c.spreadsheet;
        sink.options().exportPageBreak = c.pageBreaks;
        sink.options().exportPageHeaderFooter = false;
        sink.options().onlyExportDetailGrid = c.onlyGrid;
        sink.options().columnTitleForbidRepeat = c.forbidRepeat;
        ASSERT_TRUE(run.Run(sink)) << c.why;
        const int32_t pages = run.Pages();
        if (!c.pageBreaks) {
            EXPECT_EQ(pages, 1) << c.why;
            const MetafilePageInfo& info = run.engine->GetCellMetafile()->PageAt(0)->GetPageInfo();
            EXPECT_LT(info.paperHeight, 0x3FFFFFFF) << c.why;
            // 1 cm margins on each side and two 3 cm columns.
            EXPECT_NEAR(info.paperWidth, ToLengthUnits(8, 96 / 2.54), 2) << c.why;
            EXPECT_EQ(run.Count("RF"), 1) << c.why;
        } else {
            EXPECT_GT(pages, 5) << c.why;
        }
        // The last page holds the report footer alone (NewPage Before).
        EXPECT_EQ(run.Count("TA"), c.titleEveryPage ? pages - 1 : 1) << c.why;
        // The group header repeats on every printed page, but cells hold it once.
        EXPECT_EQ(run.Count("g1"), 20 + 1) << c.why;
        EXPECT_EQ(run.Count("g2"), 20 + 1) << c.why;
        // No blank rows: every content cell shows a value.
        int empty = 0;
        for (int32_t p = 0; p < pages; ++p)
            for (const Cell& cell : run.Cells(p))
                if (cell.type == kRecCellText && cell.text.empty()) ++empty;
        EXPECT_EQ(empty, 0) << c.why;
    }
}

// The sections a cell run builds: only the grid's (16), all but the float controls (31) with
// the page header and footer, else the report bands and the grid (28).
TEST(CellRecorder, SectionFlagsChooseTheSections) {
    struct Case {
        bool onlyGrid;
        bool headerFooter;
        int32_t flags;
        int header, pageHeader, title;
    } cases[] = {
        {true, true, 16, 0, 0, 1},
        {false, true, 31, 1, 1, 1},
        {false, false, 28, 1, 0, 1},
    };
    for (const Case& c : cases) {
        CellRun run(ListReport());
        run.Fill(Rows(4));
        TestSink sink(false, false);
        sink.options().exportPageBreak = false;
        sink.options().onlyExportDetailGrid = c.onlyGrid;
        sink.options().exportPageHeaderFooter = c.headerFooter;
        EXPECT_EQ(sink.GetSectionFlags(*run.report), c.flags);
        ASSERT_TRUE(run.Run(sink));
        EXPECT_EQ(run.Count("RH"), c.header) << c.flags;
        EXPECT_EQ(run.Count("PH"), c.pageHeader) << c.flags;
        EXPECT_EQ(run.Count("TA"), c.title) << c.flags;
    }
    // A report without a detail grid exports its bands even when only the grid is asked for.
    CellRun bands(R"({"Version":"7.0.0.0","ReportHeader":[{"Height":1,"Control":[)" +
                  StaticBox("rh", "RH", 0) + "]}]}");
    TestSink sink(false, false);
    sink.options().onlyExportDetailGrid = true;
    EXPECT_EQ(sink.GetSectionFlags(*bands.report), 28 + 3);
}

// A cell run keeps its generator for the export and leaves the preview's pages alone; freeing
// the generator objects drops the generators and the cell pages.
TEST(CellRecorder, CellRunsKeepTheirGeneratorsAndLeaveThePreview) {
    CellRun run(ListReport());
    run.Fill(Rows(12));
    ASSERT_TRUE(run.engine->GeneratePagesDefault(3, false));
    const int32_t preview = run.engine->GetPageCount();
    const PageMetafile* previewPages = run.engine->GetPageMetafile();
    ASSERT_GT(preview, 1);
    TestSink sink(false, false);
    ASSERT_TRUE(run.Run(sink));
    EXPECT_EQ(run.engine->GetPageMetafile(), previewPages);
    EXPECT_EQ(run.engine->GetPageCount(), preview);
    ASSERT_EQ(run.engine->GetKeptGenerators().size(), 1u);
    EXPECT_EQ(run.engine->GetKeptGenerator(), run.engine->GetKeptGenerators()[0]);
    EXPECT_TRUE(run.engine->HasGeneratorObjects());
    run.engine->FreeGeneratorObjects();
    EXPECT_FALSE(run.engine->HasGeneratorObjects());
    EXPECT_EQ(run.engine->GetCellMetafile(), nullptr);
    EXPECT_EQ(run.engine->GetPageCount(), preview);
    // A cell run without a writer fails, reported, and records nothing.
    {
        testutil::ScopedRecordingUI ui;
        EXPECT_FALSE(run.engine->GeneratePagesForExport(3));
        EXPECT_FALSE(ui.ui.shown.empty());
        EXPECT_FALSE(run.engine->HasGeneratorObjects());
    }
    // Loading another template drops the kept generators before the objects they refer to.
    ASSERT_TRUE(run.Run(sink));
    ASSERT_TRUE(run.engine->HasGeneratorObjects());
    ASSERT_TRUE(run.report->LoadFromStr(U16(ListReport()).c_str()));
    EXPECT_FALSE(run.engine->HasGeneratorObjects());
    EXPECT_EQ(run.engine->GetPageCount(), 0);
}

// A group header that occupies a column gives one cell over the rows of each instance: the
// column's value merged over them.
TEST(CellRecorder, OccupyingHeaderIsOneCellOverItsRows) {
    for (bool sameAsColumn : {true, false}) {
        std::string json = ListReport();
        const std::string from = R"("Group":[)";
        json = json.substr(0, json.find(from)) + from +
               R"({"Name":"g","ByFields":"a","GroupHeader":{"Height":1,"OccupyColumn":true,
                 "OccupiedColumns":"A","SameAsColumn":)" +
               (sameAsColumn ? "true" : "false") +
               R"(,"Control":[{"Type":"FieldBox","Name":"gh","Left":0,"Top":0,"Width":3,
                 "Height":0.8,"DataField":"a"}]},
                 "GroupFooter":{"Height":0,"Visible":false}}]}})";
        CellRun run(json);
        run.Fill({{"g1", 1}, {"g1", 2}, {"g1", 3}, {"g2", 4}, {"g2", 5}});
        TestSink sink(false, false);
        ASSERT_TRUE(run.Run(sink)) << sameAsColumn;
        std::vector<Cell> g1;
        int32_t rowTop = INT32_MAX, rowBottom = INT32_MIN;
        for (const Cell& c : run.Cells(0)) {
            if (c.text == "g1") g1.push_back(c);
            if (c.text == "1") rowTop = c.r.top;
            if (c.text == "3") rowBottom = c.r.bottom;
        }
        ASSERT_EQ(g1.size(), 1u) << sameAsColumn;
        EXPECT_EQ(run.Count("g2"), 1) << sameAsColumn;
        // The cell runs from the first row's top to the last row's bottom (within a pixel).
        EXPECT_NEAR(g1[0].r.top, rowTop, 256) << sameAsColumn;
        EXPECT_NEAR(g1[0].r.bottom, rowBottom, 256) << sameAsColumn;
    }
}

// HTML texts give one cell of their plain text: tags dropped, line breaks kept, character
// references decoded; what is no tag or reference stays as it is.
TEST(CellRecorder, HtmlTextIsOneCellOfItsPlainText) {
    const struct {
        std::u16string html;
        std::u16string plain;
    } cases[] = {
        {u"<b>Bold</b> &amp; plain", u"Bold & plain"},
        {u"one<br>two<BR/>three", u"one\ntwo\nthree"},
        {u"<p>first</p><p>second</p>", u"first\nsecond"},
        {u"<div>a</div>b<li>c</li>", u"a\nbc"},
        {u"&lt;x&gt; &quot;q&quot; &#65;&#x4E2D;&#x1F600;", u"<x> \"q\" A中\U0001F600"},
        {u"as typed\nkept", u"as typed\nkept"},
        {u"&unknown; &#xD800; &#; & alone", u"&unknown; &#xD800; &#; & alone"},
        {u"cut <b", u"cut "},
        // What a browser does not show stays out: the head with its style sheet and title,
        // scripts, comments and declarations; a '>' in a quoted attribute value ends no tag.
        {u"<!DOCTYPE html><html><head><title>T</title><style>p > b { color: red }</style>"
         u"</head><body><p>shown</p></body></html>",
         u"shown"},
        {u"a<!-- hidden > still <b>hidden</b> -->b<!---->c", u"abc"},
        {u"<span title=\"x > y\" data-z='>'>text</span>", u"text"},
        {u"<SCRIPT type=\"text/javascript\">if (a < b) x(\"</p>\");</SCRIPT>after", u"after"},
        {u"<style>unclosed", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlainTextOfHtml(c.html), c.plain) << marvane::Utf16ToUtf8(c.html);
    CellRun run(R"({"Version":"7.0.0.0","Font":{"Name":"DejaVu Sans","Point":10},
      "ReportHeader":[{"Height":2,"Control":[)" +
                StaticBox("h", "<style>b { color: red }</style><b>Bold</b> &amp; <i>plain</i>", 0,
                          R"(,"HtmlTags":true)") +
                "]}]}");
    TestSink sink(false, false);
    ASSERT_TRUE(run.Run(sink));
    EXPECT_EQ(run.Texts(), std::vector<std::string>{"Bold & plain"});
}

// With SameAsPrint the printed layout stays: blank rows (AppendBlankRow) give an empty cell per
// column, and with GrowToBottom so does the empty area below the rows, as high as the area.
TEST(CellRecorder, BlankRowsAndGridGrownToTheBottomGiveEmptyCells) {
    CellRun run(ListReport(R"("GrowToBottom":true,"ShowColLine":true,)"));
    run.Fill({{"g1", 1}});
    TestSink sink(false, false);
    sink.options().sameAsPrint = true;
    sink.options().exportPageHeaderFooter = false;
    ASSERT_TRUE(run.Run(sink));
    ASSERT_GE(run.Pages(), 1);
    std::vector<Cell> empty;
    for (const Cell& c : run.Cells(0))
        if (c.type == kRecCellText && c.text.empty()) empty.push_back(c);
    // Two blank rows of two columns fill the page above the group footer; the area below it
    // grows to the page's content bottom (9 cm).
    ASSERT_EQ(empty.size(), 6u);
    const int32_t row = ToLengthUnits(1, 96 / 2.54);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(empty[i].r.bottom - empty[i].r.top, row, 2) << i;
    EXPECT_EQ(empty[4].r.top, empty[5].r.top);
    EXPECT_NEAR(empty[4].r.bottom, ToLengthUnits(9, 96 / 2.54), 256);
    EXPECT_LE(empty[4].r.right, empty[5].r.left);
}

// A cell record's top and bottom may lie as deep as the page engine's positions go (the one
// endless page of a cell export); its left and right, and every drawing record, keep the limits
// of a drawn page.
TEST(CellRecorder, CellRowsReachDeeperThanDrawnPages) {
    const struct {
        const char* what;
        RECT r;
        bool valid;
    } cases[] = {
        {"top and bottom past a drawn page", RECT{0, 0x40000000, 9, kMaxCellDepth}, true},
        {"bottom at the saturated maximum", RECT{0, 0, 9, INT32_MAX}, false},
        {"top above a drawn page", RECT{0, -kMaxPageCoordinate - 1, 9, 9}, false},
        {"right past a drawn page", RECT{0, 0, 0x40000000, 9}, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        CellRecordFields f;
        f.type = kRecCellBox;
        f.rect = c.r;
        AppendCellRecord(bytes, f);
        MetafileRecordReader reader(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
        MetafileRecordView view;
        std::string error;
        try {
            EXPECT_TRUE(reader.Next(view)) << c.what;
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (c.valid)
            EXPECT_EQ(error, "") << c.what;
        else
            EXPECT_NE(error.find("a coordinate is out of range"), std::string::npos)
                << c.what << ": " << error;
    }
    // A drawing record keeps the drawn page's limit.
    std::vector<uint8_t> line(16, 0);
    const int32_t head[4] = {kRecLineTo, 16, 0, 0x40000000};
    std::memcpy(line.data(), head, sizeof head);
    MetafileRecordReader reader(line.data(), 16, nullptr);
    MetafileRecordView view;
    EXPECT_THROW(reader.Next(view), std::exception);
}

}  // namespace cellrecorder_test
