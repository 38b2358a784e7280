// Free grids and subreports generated from small plain-JSON templates: rows placed page by page
// with repeated titles and row-span blocks kept together, merges cut back in the template, the
// title-row merge error, a grid in a page header stopped by its room, and subreports whose child
// runs over several parent pages, or whose ReportFile would nest without end.
//
// The report bands here are a small band section (one cell over the band's template controls):
// the composites read only the section protocol and their cell.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/object.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/report/report.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pagecells.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/subreportgen.h"
#include "core/recordingui.h"
#include "pagestest.h"
#include "render/graphics/cairographics.h"
#include "support/referencepage.h"

using namespace vexil;
using pagestest::Narrow;
using pagestest::SubReportParameter;

namespace {

// One band of the report over its template section: a cell with the section's controls.
class BandSection : public CpgSection {
public:
    // The section has no parent section, and its one cell reads the same template as the section
    // itself. The grow and shrink rules are copied from the template because the cell, not the
    // section, computes the growth in Measure. The controls are created before NoteControlFlags,
    // so the section takes its flags with the cell already filled.
    BandSection(CpgReport& g, CVXNormalSection& t, bool repeated)
        : CpgSection(nullptr, &t, g.engine()), cell_(this, &t, g.engine()), repeated_(repeated) {
        cell_.ownerSection = this;
        cell_.canGrow = t.CanGrow;
        cell_.canShrink = t.CanShrink;
        cell_.CreateControls(t.GetControls());
        NoteControlFlags();
    }
    // A repeated band gets a different key on each page, the negated page count: -1 while the
    // count is 1, -3 while it is 3. A page header drawn again is thus not taken for the same
    // record as on the page before. Bands placed once keep the key 0.
    int64_t GetRecordKey() override {
        return repeated_ ? -int64_t{engine().GetPassPageCount()} : 0;
    }
    bool IsRepeatedPart() override { return repeated_; }
    CpgCellRoot* GetCell(int32_t) override { return &cell_; }
    // Lays the controls out in the section's present height and passes on how far that height is
    // from the designed one. A band designed 1 cm tall and grown to 20 cm passes 19 cm; one that
    // never grew passes 0. It must run again whenever the height changes, which is why Measure
    // ends with it.
    void Prepare() override {
        cell_.ArrangeControls(RECT{0, 0, engine().GetPrintableWidth(), GetHeight()}, 0,
                              GetHeight() - designHeight());
    }
    void Measure() override {
        // The growth is computed from the designed height, not the present one, so measuring a
        // band twice gives the same height and does not add the growth a second time.
        const int32_t g =
            cell_.ComputeGrowth(RECT{0, 0, engine().GetPrintableWidth(), designHeight()}, 0, false);
        // The height is set before Prepare is called, since Prepare reads it back through
        // GetHeight to arrange the controls.
        SetHeight(designHeight() + g);
        Prepare();
    }
    void DrawContent() override { cell_.DrawWithFont(); }

private:
    CpgReportSectionCell cell_;
    bool repeated_;
};

// Report headers placed in order, the page header on every page.
class BandReport : public CpgReport {
public:
    using CpgReport::CpgReport;
    // Wraps the template's bands in sections. ownedSections holds the only owning pointers, while
    // reportHeaders and pageHeader are plain pointers into it, so an entry must not be removed
    // from ownedSections while the other two are in use. A template without a page header leaves
    // pageHeader unset, which StartPage checks for.
    void BuildTree() override {
        CVXReport& r = report();
        // The loop has no count of its own: it ends at the first index for which GetAt returns
        // null, so a report without report headers adds nothing.
        for (int32_t i = 0; CVXReportHeader* h = r.GetReportHeaders().GetAt(i); ++i) {
            ownedSections.push_back(std::make_unique<BandSection>(*this, *h, false));
            reportHeaders.push_back(ownedSections.back().get());
        }
        if (CVXPageHeader* ph = r.GetPageHeader()) {
            ownedSections.push_back(std::make_unique<BandSection>(*this, *ph, true));
            pageHeader = ownedSections.back().get();
        }
    }
    void PrepareSections() override {
        for (auto& s : ownedSections) s->Prepare();
    }
    // The base class starts the page first, and then the page header is handled in a fixed order:
    // its height is brought up to date, the band is placed, and only then is it drawn. Nothing is
    // done outside the output pass, so passes that only measure draw no header.
    void StartPage() override {
        CpgReport::StartPage();
        if (pageHeader && engine().IsOutputPass()) {
            // The page header's grid generates for this page.
            pageHeader->UpdateHeight();
            engine().PlacePageHeaderBand();
            pageHeader->Draw();
        }
    }
};

// Makes the report's engine build a BandReport for its runs, so it has to be called before the
// pages are generated. It affects this one report only: a subreport's child has an engine of its
// own and needs its own call. The cast is to a reference, so an engine of another class throws
// std::bad_cast here.
void UseBands(CVXReport& report) {
    dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine())
        .SetGeneratorFactory([](CvxPageEngineImpl& e, CVXReport& r) {
            return std::make_unique<BandReport>(e, r);
        });
}

std::u16string U(const std::string& s) {
    return marvane::Utf8ToUtf16(s);
}

bool Load(CVXReport& r, const std::string& json) {
    const std::u16string text = U(json);
    return r.LoadTemplateText(text.data(), text.size());
}

// A free grid control: `rows` rows of 1 cm, two columns of 5 cm, the first column's cells
// reading "R<n>", title row 1 reading "Head"; `extra` adds items to the grid object.
std::string GridJson(int rows, const std::string& extra, const std::string& cellsExtra = "") {
    // Row 1 reads "Head" rather than "R1", so a test can search for the title row apart from the
    // numbered rows. With rows equal to 3 the cells read Head, R2 and R3, all in column 1; column
    // 2 stays without text unless cellsExtra fills it.
    std::string cells = "{\"row\":1,\"col\":1,\"Text\":\"Head\"}";
    for (int r = 2; r <= rows; ++r)
        cells += ",{\"row\":" + std::to_string(r) + ",\"col\":1,\"Text\":\"R" +
                 std::to_string(r) + "\"}";
    // The extra cells are appended right behind the last one, so cellsExtra must begin with a
    // comma when it isn't empty. The same goes for extra, which is inserted directly after
    // RowCount.
    cells += cellsExtra;
    std::string rowItems;
    for (int r = 1; r <= rows; ++r)
        rowItems += std::string(r > 1 ? "," : "") + "{\"index\":" + std::to_string(r) +
                    ",\"Height\":1}";
    // The two columns of 5 cm add up to the grid's width of 10 cm, so changing one of these
    // numbers means changing the others too.
    return "{\"Type\":\"FreeGrid\",\"Name\":\"G\",\"Width\":10,\"ColumnCount\":2,\"RowCount\":" +
           std::to_string(rows) + extra +
           ",\"FreeGridColumn\":[{\"index\":1,\"Width\":5},{\"index\":2,\"Width\":5}]," +
           "\"FreeGridRow\":[" + rowItems + "],\"FreeGridCell\":[" + cells + "]}";
}

// A report whose one report header (`height` cm, growing) holds the controls.
std::string ReportJson(const std::string& reportHeaderControls, const std::string& more = "",
                       int height = 1) {
    // The text in more lands at the top level of the template between Printer and ReportHeader and
    // must start with a comma, as in the page header that the thread test passes. The controls are
    // put into the Control array as they are, so several of them need commas between them.
    return "{\"Version\":\"7.0.0.0\",\"Font\":{\"Name\":\"DejaVu Sans\",\"Point\":10}," +
           std::string("\"Printer\":{\"LeftMargin\":1,\"RightMargin\":1,\"TopMargin\":1,"
                       "\"BottomMargin\":1}") +
           more + ",\"ReportHeader\":[{\"Height\":" + std::to_string(height) +
           ",\"CanGrow\":true,\"Control\":[" +
           reportHeaderControls + "]}]}";
}

// The text of every page.
std::vector<std::string> PageTexts(CVXReport& report) {
    // Reads the pages that the last run left in the engine, so it must follow a successful run and
    // come before the report is destroyed.
    auto& e = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
    std::vector<std::string> texts;
    for (int32_t i = 0; i < e.GetPageCount(); ++i) {
        std::u16string text;
        // The rectangle is meant to take in the whole page with plenty to spare. A length unit is
        // 1/256 of a pixel at 96 pixels per inch, about 9676 to the centimetre, so ten million
        // units are over 1000 cm.
        e.PageAt(i)->CollectTextInRect(RECT{-100000, -100000, 10000000, 10000000}, &text);
        texts.push_back(Narrow(text));
    }
    return texts;
}

// The page (from 0) whose text holds the word, -1 when none; -2 when several do.
int PageOf(const std::vector<std::string>& pages, const std::string& word) {
    // The result starts at -1 and takes the page of the first match. Further matches on that same
    // page are fine; a match on another page gives -2. Tests asking for a page of 0 or more
    // therefore reject both a missing word and one that appears on two pages.
    int found = -1;
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string& t = pages[i];
        for (size_t at = t.find(word); at != std::string::npos; at = t.find(word, at + 1)) {
            const size_t end = at + word.size();
            // A match followed by a digit belongs to a longer number and is skipped: a search for
            // "R2" passes over "R25" and goes on to the next match. Only the character behind the
            // word is looked at, so a search for "Text" would also find "ChildText".
            if (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end]))) continue;
            if (found >= 0 && found != static_cast<int>(i)) return -2;
            found = static_cast<int>(i);
        }
    }
    return found;
}

// Sets the band generator and then runs, in that order, because the factory is used to build the
// generator for the run. Tests that call GeneratePagesDefault directly skip this and exercise the
// engine's own generator instead.
bool Generate(CVXReport& report) {
    UseBands(report);
    return dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine()).GeneratePagesDefault(3, false);
}

}  // namespace

TEST(FreeGridGeneration, RowsFlowOverPagesWithTitlesAndRowSpanBlocksKeptTogether) {
    pagestest::StartPageEngine();
    CVXReport report;
    // 60 rows of 1 cm on a 27.7 cm body; rows 25-27 are tied by a row span in column 2.
    ASSERT_TRUE(Load(report, ReportJson(GridJson(60, ",\"TitleRows\":1,\"TitleRepeat\":true",
                                                 ",{\"row\":25,\"col\":2,\"RowSpan\":3,"
                                                 "\"Text\":\"Span\"}"),
                                        "", 60)));
    // A 27.7 cm body holds 27 whole rows. One of them is the repeated title, which leaves 26 for
    // the others, so the 59 rows from R2 to R60 need at least three pages (26, 26 and 7).
    ASSERT_TRUE(Generate(report));
    const std::vector<std::string> pages = PageTexts(report);
    ASSERT_GE(pages.size(), 3u);
    // "Head" stands in the template once, in row 1, so finding it on each page can only come from
    // the title being repeated.
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_NE(pages[i].find("Head"), std::string::npos) << "page " << i << ": " << pages[i];
    int last = 0;
    for (int r = 2; r <= 60; ++r) {
        const int page = PageOf(pages, "R" + std::to_string(r));
        // This stops on -1 for a lost row and on -2 for a row placed on two pages, so together
        // with the order check below each row is known to lie on exactly one page.
        ASSERT_GE(page, 0) << "R" << r;
        EXPECT_GE(page, last) << "R" << r;  // in order
        last = page;
    }
    // Both rows were found in the loop above, so the two sides cannot be equal merely because both
    // are -1.
    EXPECT_EQ(PageOf(pages, "R25"), PageOf(pages, "R27"));
}

TEST(FreeGridGeneration, MergeIsCutBackInTheTemplateAndTitleMergeErrs) {
    pagestest::StartPageEngine();
    {
        // Cell (3,2) covers rows 3 and 4 of column 2. Cell (4,1) asks for columns 1 and 2 of row 4
        // and so would need (4,2), which is already taken.
        CVXReport report;
        // (3,2) spans two rows; (4,1) asks for two columns and meets it.
        ASSERT_TRUE(Load(report, ReportJson(GridJson(6, "", ",{\"row\":3,\"col\":2,\"RowSpan\":2}"
                                                            ",{\"row\":4,\"col\":1,\"ColSpan\":2,"
                                                            "\"Text\":\"Cut\"}"))));
        ASSERT_TRUE(Generate(report));
        // The cut is made in the template's own cells, so it can be read from the report's grid
        // once the run is over. The spans as loaded were 2 for both cells; the one that came first
        // keeps its span and the later one is cut to 1.
        CVXFreeGrid* grid = report.ControlByName(u"G")->AsFreeGrid();
        EXPECT_EQ(grid->FindCell(4, 1)->ColSpan, 1);
        EXPECT_EQ(grid->FindCell(3, 2)->RowSpan, 2);
    }
    {
        CVXReport report;
        // Collects the messages that the run shows, so the test can search them afterwards. It has
        // to exist before Generate and live until the messages have been read.
        testutil::ScopedRecordingUI ui;
        // Cell (1,2) spans rows 1 and 2, but only row 1 is a title row. The merge would tie a row
        // repeated on each page to one that is printed once.
        ASSERT_TRUE(Load(report, ReportJson(GridJson(6, ",\"TitleRows\":1,\"TitleRepeat\":true",
                                                     ",{\"row\":1,\"col\":2,\"RowSpan\":2}"),
                                            "", 6)));
        // The grid's run fails and is reported; the report goes on without the grid.
        EXPECT_TRUE(Generate(report));
        // The title text is missing too, so the grid fails before placing anything and leaves no
        // half-finished rows on the page.
        EXPECT_EQ(PageOf(PageTexts(report), "Head"), -1);
        bool seen = false;
        for (const auto& s : ui.ui.shown)
            seen = seen || Narrow(s.text).find("cannot be merged with the normal row") !=
                               std::string::npos;
        EXPECT_TRUE(seen);
    }
}

TEST(FreeGridGeneration, GridInThePageHeaderStopsWhereItsRoomEnds) {
    pagestest::StartPageEngine();
    CVXReport report;
    // A 3 cm page header over a 4 cm top margin: three rows of the grid's ten fit.
    ASSERT_TRUE(Load(report,
                     "{\"Version\":\"7.0.0.0\",\"Printer\":{\"TopMargin\":4,\"BottomMargin\":1},"
                     "\"PageHeader\":{\"Height\":3,\"Control\":[" +
                         GridJson(10, "") + "]}}"));
    testutil::ScopedRecordingUI ui;
    // Three of the grid's rows, 1 cm each, fill the 3 cm header: Head, R2 and R3. The remaining
    // rows are dropped, not carried over, since a page header has no next page to continue on.
    ASSERT_TRUE(Generate(report));
    // Running out of room in a page header is not an error, so any message shown during the run
    // counts as a failure and is printed with its text.
    for (const auto& s : ui.ui.shown) ADD_FAILURE() << Narrow(s.text);
    const std::vector<std::string> pages = PageTexts(report);
    // A grid that broke to a new page would bring a second page here. The size is asserted before
    // pages[0] is used in the message below.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(PageOf(pages, "Head"), 0) << pages[0];
    EXPECT_EQ(PageOf(pages, "R3"), 0);
    EXPECT_EQ(PageOf(pages, "R5"), -1);
    EXPECT_EQ(PageOf(pages, "R10"), -1);
}

TEST(SubReportGeneration, ChildTallerThanThePageContinuesOnTheNextPages) {
    pagestest::StartPageEngine();
    // The process id in the folder name keeps test programs running at the same time from
    // overwriting each other's templates.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vx_sub_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // Each stream is a temporary that is destroyed at the end of its statement, which writes
        // out and closes the file. Both templates are therefore complete on disk before the report
        // is loaded.
        std::ofstream(dir / "child.vxf") << ReportJson(GridJson(60, ""), "", 60);
        std::ofstream(dir / "main.vxf")
            << ReportJson("{\"Type\":\"SubReport\",\"Name\":\"S\",\"Width\":12,\"Height\":1,"
                          "\"ReportFile\":\"child.vxf\"}");
    }
    CVXReport report;
    // The report is loaded from a file and not from text because ReportFile holds only a bare
    // name, and a template loaded from text would have no folder in which to look for it.
    ASSERT_TRUE(report.LoadFromFile(U((dir / "main.vxf").string()).c_str()));
    // The child report comes from its file (found beside the parent) when the run builds it.
    CVXSubReport* box = static_cast<CVXSubReport*>(report.ControlByName(u"S"));
    // The child is generated by its own engine, so it needs the band generator as well as the
    // parent does. It must be set before the parent's run, which is what starts the child's.
    UseBands(*box->GetReport());
    ASSERT_TRUE(Generate(report));
    const std::vector<std::string> pages = PageTexts(report);
    // The child's 60 rows of 1 cm at 27 whole rows to a page need three pages (27, 27 and 6),
    // although the box in the parent is only 1 cm tall.
    ASSERT_GE(pages.size(), 3u);
    int last = 0;
    for (int r = 2; r <= 60; ++r) {
        const int page = PageOf(pages, "R" + std::to_string(r));
        ASSERT_GE(page, 0) << "R" << r;
        EXPECT_GE(page, last) << "R" << r;
        last = page;
    }
    // The last row lies on the last page, so no empty page is left behind once the child has
    // ended.
    EXPECT_EQ(PageOf(pages, "R60"), static_cast<int>(pages.size()) - 1);
    std::filesystem::remove_all(dir);
}

TEST(SubReportGeneration, ReportFileNamingItsOwnTemplateErrsAndStaysEmpty) {
    pagestest::StartPageEngine();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vx_cyc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The template names itself as its subreport, so following the name would load it again
    // without end. The static box starts at 13 cm, to the right of the 12 cm wide subreport, and
    // shows whether the rest of the band still prints.
    std::ofstream(dir / "self.vxf")
        << ReportJson("{\"Type\":\"SubReport\",\"Name\":\"S\",\"Width\":12,\"Height\":1,"
                      "\"ReportFile\":\"self.vxf\"},{\"Type\":\"StaticBox\",\"Name\":\"T\","
                      "\"Top\":0,\"Left\":13,\"Width\":3,\"Height\":1,\"Text\":\"Outer\"}");
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    ASSERT_TRUE(report.LoadFromFile(U((dir / "self.vxf").string()).c_str()));
    // The run as a whole succeeds: the nested load is reported as a message and the subreport
    // contributes nothing, while the outer page is still made.
    ASSERT_TRUE(Generate(report));
    EXPECT_EQ(PageOf(PageTexts(report), "Outer"), 0);
    bool seen = false;
    for (const auto& s : ui.ui.shown)
        seen = seen || Narrow(s.text).find("is not loaded") != std::string::npos;
    EXPECT_TRUE(seen);
    std::filesystem::remove_all(dir);
}

TEST(SubReportGeneration, SoloSubReportInsertsItsPagesWithTheRootsPageHeaderAndNumbers) {
    pagestest::StartPageEngine();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vx_solo_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The child has no page header; its report header's grid runs over several pages.
    std::ofstream(dir / "child.vxf") << ReportJson(GridJson(60, ""), "", 60);
    // The page header pairs a fixed text with the page number, so a single search per page can
    // check both that the header is there and that the numbering is right.
    const std::string pageHeader =
        ",\"PageHeader\":{\"Height\":0.8,\"Control\":[{\"Type\":\"StaticBox\",\"Name\":\"PH\","
        "\"Width\":3,\"Height\":0.6,\"Text\":\"Header\"},{\"Type\":\"SystemVarBox\","
        "\"Name\":\"PN\",\"Left\":10,\"Width\":3,\"Height\":0.6,\"SystemVar\":\"PageNumber\"}]}";
    std::ofstream(dir / "main.vxf")
        << "{\"Version\":\"7.0.0.0\",\"Font\":{\"Name\":\"DejaVu Sans\",\"Point\":10},"
           "\"Printer\":{\"LeftMargin\":1,\"RightMargin\":1,\"TopMargin\":1.5,\"BottomMargin\":1}" +
               pageHeader +
               ",\"ReportHeader\":[{\"Height\":1,\"Control\":[{\"Type\":\"StaticBox\","
               "\"Name\":\"B\",\"Width\":4,\"Height\":1,\"Text\":\"Before\"}]},"
               "{\"Height\":1,\"Control\":[{\"Type\":\"SubReport\",\"Name\":\"S\",\"Width\":12,"
               "\"Height\":1,\"ParentPageSettings\":false,\"ResetPageNumber\":false,"
               "\"ReportFile\":\"child.vxf\"}]}]}";
    CVXReport report;
    ASSERT_TRUE(report.LoadFromFile(U((dir / "main.vxf").string()).c_str()));
    auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
    // UseBands is not called in this test, so the engine's own generator builds the sections for
    // the parent and the child.
    ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
    const std::vector<std::string> pages = PageTexts(report);
    ASSERT_GE(pages.size(), 3u);
    // The two parent bands take only 2 cm of page 0, so the child's first rows would easily fit
    // below them. That R2 is nevertheless on page 1 shows that such a child starts on a page of
    // its own.
    EXPECT_EQ(PageOf(pages, "Before"), 0);
    // Page 1 is the parent's; the child's pages follow with the root's page header, numbered on.
    EXPECT_EQ(PageOf(pages, "R2"), 1);
    EXPECT_EQ(PageOf(pages, "R60"), static_cast<int>(pages.size()) - 1);
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_NE(pages[i].find("Header"), std::string::npos) << i << ": " << pages[i];
        // The texts of the two boxes are collected with a blank between them, so the page at index
        // 0 must read "Header 1" and the one at index 1 "Header 2". A child that restarted its
        // numbering would fail at index 1.
        EXPECT_NE(pages[i].find("Header " + std::to_string(i + 1)), std::string::npos)
            << i << ": " << pages[i];
    }
    // The pages outlive the child's copy of the root's page header only as long as the child
    // keeps it: they play after the run (the texts above were read then).
    auto* box = static_cast<CVXSubReport*>(report.ControlByName(u"S"));
    EXPECT_NE(box->GetReport()->GetPageHeader(), nullptr);
    std::filesystem::remove_all(dir);
}

TEST(SubReportGeneration, HiddenOnEmptyDataTakesNoSpaceAndParametersComeFromTheParent) {
    pagestest::StartPageEngine();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vx_hide_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // A child without records (its grid's recordset is empty) and a parameter of its own.
    std::ofstream(dir / "child.vxf")
        << "{\"Version\":\"7.0.0.0\",\"Parameter\":[{\"Name\":\"P\",\"Value\":\"own\"}],"
           "\"DetailGrid\":{\"Recordset\":{\"Field\":[{\"Name\":\"a\"}]}},"
           "\"ReportHeader\":[{\"Height\":1,\"Control\":[{\"Type\":\"StaticBox\",\"Name\":\"C\","
           "\"Width\":4,\"Height\":1,\"Text\":\"ChildText\"}]}]}";
    // The template has three bands: Top, a 40 cm band holding the subreport, and After. The tall
    // band turns the question of whether it took space into a page number, which is easier to
    // check than a position.
    auto mainJson = [](bool hide) {
        return "{\"Version\":\"7.0.0.0\",\"Parameter\":[{\"Name\":\"P\",\"Value\":\"FromParent\"}],"
               "\"ReportHeader\":[{\"Height\":1,\"Control\":[{\"Type\":\"StaticBox\","
               "\"Name\":\"T\",\"Width\":4,\"Height\":1,\"Text\":\"Top\"}]},"
               // A band taller than the page: unless it is skipped, what follows moves on.
               "{\"Height\":40,\"Control\":[{\"Type\":\"SubReport\",\"Name\":\"S\",\"Width\":12,"
               "\"Height\":1,\"HideOnRecordsetEmpty\":" +
               std::string(hide ? "true" : "false") +
               ",\"ReportFile\":\"child.vxf\"}]},"
               "{\"Height\":1,\"Control\":[{\"Type\":\"StaticBox\",\"Name\":\"A\",\"Width\":4,"
               "\"Height\":1,\"Text\":\"After\"}]}]}";
    };
    // The main template is rewritten for each round and the report is built afresh, so nothing
    // from the hidden run can reach the shown one. The child's file is the same in both rounds.
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "hidden" : "shown");
        std::ofstream(dir / "main.vxf", std::ios::trunc) << mainJson(hide);
        CVXReport report;
        ASSERT_TRUE(report.LoadFromFile(U((dir / "main.vxf").string()).c_str()));
        auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
        ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
        const std::vector<std::string> pages = PageTexts(report);
        EXPECT_EQ(PageOf(pages, "Top"), 0);
        EXPECT_EQ(PageOf(pages, "ChildText"), hide ? -1 : 0);
        // When the 40 cm band is skipped, After follows Top directly on page 0. When it is kept,
        // the 41 cm of bands above After are more than one page holds, so After lands on page 1.
        EXPECT_EQ(PageOf(pages, "After"), hide ? 0 : 1);
        // Parent and child each have a parameter named P. The child's own value "own" gives way to
        // the parent's, and this holds in the hidden round too, so the value is passed on whether
        // or not the child is printed.
        EXPECT_EQ(SubReportParameter(report, u"S", u"P"), "FromParent");
    }
    std::filesystem::remove_all(dir);
}

// A child report: a detail grid of one column showing the field Name; `recordset` adds to its
// recordset object.
std::string ChildGridJson(const std::string& recordset) {
    // The recordset text is placed directly in front of "Field", so it must end with a comma when
    // it isn't empty. Key has no column of its own; it is there so that a parent can select the
    // child's records by it.
    return "{\"Version\":\"7.0.0.0\",\"DetailGrid\":{\"Recordset\":{" + recordset +
           "\"Field\":[{\"Name\":\"Key\"},{\"Name\":\"Name\"}]},"
           "\"Column\":[{\"Name\":\"Name\",\"Width\":4}],"
           "\"ColumnContent\":{\"Height\":0.6,\"ColumnContentCell\":[{\"Column\":\"Name\","
           "\"DataField\":\"Name\"}]}}}";
}

TEST(SubReportData, ChildWithItsOwnDataSourceShowsItsRecordsAndReleasesThem) {
    pagestest::StartPageEngine();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vx_subdata_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "rows.xml")
        << "<r><row><Key>1</Key><Name>Alpha</Name></row><row><Key>2</Key><Name>Beta</Name></row>"
           "<row><Key>3</Key><Name>Gamma</Name></row></r>";
    // The child carries its own connection and query, here the path of the XML file, so the parent
    // neither supplies nor knows its records.
    std::ofstream(dir / "child.vxf") << ChildGridJson(
        "\"ConnectionString\":\"XML\",\"QuerySQL\":\"" + (dir / "rows.xml").string() + "\",");
    const std::string sub = "{\"Type\":\"SubReport\",\"Name\":\"S\",\"Width\":12,\"Height\":1,"
                            "\"ReportFile\":\"child.vxf\"}";
    std::ofstream(dir / "main.vxf") << ReportJson(sub);
    CVXReport report;
    ASSERT_TRUE(report.LoadFromFile(U((dir / "main.vxf").string()).c_str()));
    auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
    // The second round shows that the release after the first run does no lasting harm: the child
    // has to fetch its records again, because the checks below found its store gone.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(report.GenerateData());
        ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
        // The data is destroyed before the page texts are read, so the finished pages must hold
        // their text themselves and not look it up in the records.
        report.DestroyData();
        const std::vector<std::string> pages = PageTexts(report);
        for (const char* name : {"Alpha", "Beta", "Gamma"}) EXPECT_EQ(PageOf(pages, name), 0) << name;
        // The child fetched its records for its generation and released them with it.
        CVXReport* child = static_cast<CVXSubReport*>(report.ControlByName(u"S"))->GetReport();
        // A counter of 0 means each start of a child run was matched by an end. Together with the
        // cleared flag and the missing store it shows that the child keeps nothing between runs of
        // the parent.
        EXPECT_EQ(child->RunCounter, 0);
        EXPECT_FALSE(child->DataFetched);
        EXPECT_EQ(child->GetDetailRecordset()->GetStore(), nullptr);
    }
    std::filesystem::remove_all(dir);
}

TEST(SubReportData, RelatedChildShowsTheRecordsOfEachParentRecord) {
    pagestest::StartPageEngine();
    // The child's records come with the parent's data (a second table) and are selected per
    // parent record by Key; parent record K2 has no child record.
    const std::string json =
        "{\"Version\":\"7.0.0.0\",\"Font\":{\"Name\":\"DejaVu Sans\",\"Point\":10},"
        "\"Printer\":{\"LeftMargin\":1,\"RightMargin\":1,\"TopMargin\":1,\"BottomMargin\":1},"
        "\"DetailGrid\":{\"Recordset\":{\"XmlTableName\":\"Parent\",\"Field\":[{\"Name\":"
        "\"Key\"}]},\"Column\":[{\"Name\":\"Key\",\"Width\":3},{\"Name\":\"Sub\",\"Width\":8}],"
        "\"ColumnContent\":{\"Height\":0.6,\"ColumnContentCell\":[{\"Column\":\"Key\","
        "\"DataField\":\"Key\"},{\"Column\":\"Sub\",\"FreeCell\":true,\"CanGrow\":true,"
        "\"Control\":[{\"Type\":\"SubReport\",\"Name\":\"S\",\"Width\":8,\"Height\":0.6,"
        "\"RelationFields\":\"Key\",\"Report\":" +
        ChildGridJson("\"XmlTableName\":\"Child\",") + "}]}]}}}";
    CVXReport report;
    ASSERT_TRUE(Load(report, json));
    // The child records are mixed on purpose: K3, K1, K1, K3. A child that simply took the next
    // records in turn would show c3a under K1, so the expected order can only come from selecting
    // by key.
    const std::u16string data =
        u"<r><Parent><Key>K1</Key></Parent><Parent><Key>K2</Key></Parent>"
        u"<Parent><Key>K3</Key></Parent>"
        u"<Child><Key>K3</Key><Name>c3a</Name></Child><Child><Key>K1</Key><Name>c1a</Name></Child>"
        u"<Child><Key>K1</Key><Name>c1b</Name></Child><Child><Key>K3</Key><Name>c3b</Name></Child>"
        u"</r>";
    // One XML text fills both recordsets. XmlTableName tells which elements belong to which:
    // Parent gives three records, Child gives four.
    ASSERT_TRUE(report.LoadDataFromXML(data.c_str()));
    CVXReport* child = static_cast<CVXSubReport*>(report.ControlByName(u"S"))->GetReport();
    // All four child records are there before the run. The same count after the run shows that
    // selecting records for one parent record only filters them and does not remove the others.
    ASSERT_EQ(child->GetDetailRecordset()->GetRecordCount(), 4);
    auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
    ASSERT_TRUE(report.GenerateData());
    ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
    // Between parent records the child's records survive its runs.
    EXPECT_EQ(child->RunCounter, 0);
    EXPECT_EQ(child->GetDetailRecordset()->GetRecordCount(), 4);
    report.DestroyData();
    ASSERT_EQ(engine.GetPageCount(), 1);
    // Each child record lies on the row of its parent record, in the child's order.
    std::u16string text;
    engine.PageAt(0)->CollectTextInRect(RECT{-100000, -100000, 10000000, 10000000}, &text);
    const std::string all = Narrow(text);
    // Gives the position of the first match in the page's text. The order of these positions is
    // what the comparisons below check, so each word is first asserted to be present; a missing
    // one would give npos, the largest value, and confuse the order.
    auto at = [&](const char* word) { return all.find(word); };
    for (const char* word : {"K1", "K2", "K3", "c1a", "c1b", "c3a", "c3b"})
        ASSERT_NE(at(word), std::string::npos) << word << " in " << all;
    EXPECT_LT(at("K1"), at("c1a"));
    EXPECT_LT(at("c1a"), at("c1b"));
    // K2 has no child records, so it must come after the last text of K1 and be followed by K3
    // with no child text of its own.
    EXPECT_LT(at("c1b"), at("K2"));
    EXPECT_LT(at("K2"), at("K3"));
    EXPECT_LT(at("K3"), at("c3a"));
    EXPECT_LT(at("c3a"), at("c3b"));
    // Searches again from just behind the first match, to be sure that c1a is not shown a second
    // time under another parent record.
    EXPECT_EQ(all.find("c1a", at("c1a") + 1), std::string::npos) << "shown once: " << all;
}

TEST(SubReportData, SectionBookmarksAndTheChildsAreRecordedAtPlacement) {
    pagestest::StartPageEngine();
    const std::string child =
        "{\"Version\":\"7.0.0.0\",\"ReportHeader\":[{\"Height\":1,\"BookmarkText\":\"ChildMark\","
        "\"Control\":[{\"Type\":\"StaticBox\",\"Width\":4,\"Height\":1,\"Text\":\"InChild\"}]}]}";
    const std::string json =
        "{\"Version\":\"7.0.0.0\",\"Title\":\"Root\",\"Font\":{\"Name\":\"DejaVu Sans\","
        "\"Point\":10},\"Printer\":{\"Size\":256,\"Width\":10,\"Height\":10,\"LeftMargin\":1,"
        "\"RightMargin\":1,\"TopMargin\":1,\"BottomMargin\":1},\"ReportHeader\":["
        "{\"Height\":1,\"BookmarkText\":\"Intro [#P#]\",\"Control\":[{\"Type\":\"StaticBox\","
        "\"Width\":4,\"Height\":1,\"Text\":\"First\"}]},"
        "{\"Height\":6.5,\"Control\":[{\"Type\":\"StaticBox\",\"Width\":4,\"Height\":1,"
        "\"Text\":\"Filler\"}]},"
        "{\"Height\":1,\"BookmarkText\":\"Second\",\"BookmarkLevel\":2,\"CanGrow\":true,"
        "\"Control\":[{\"Type\":\"SubReport\",\"Name\":\"S\",\"Width\":12,\"Height\":1,"
        "\"Report\":" + child + "}]}],"
        "\"Parameter\":[{\"Name\":\"P\",\"Value\":\"one\"}]}";
    CVXReport report;
    ASSERT_TRUE(Load(report, json));
    auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
    // The page is 10 cm tall with 1 cm margins, which leaves a body of 8 cm. The first two bands
    // take 1 and 6.5 cm, so only 0.5 cm is left and the 1 cm band with the subreport moves to page
    // 2.
    ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
    ASSERT_EQ(engine.GetPageCount(), 2);
    EXPECT_EQ(PageOf(PageTexts(report), "InChild"), 1);
    const std::vector<MetafileBookmarkEntry> marks = engine.GetPageMetafile()->GetBookmarks();
    std::vector<std::string> got;
    for (const MetafileBookmarkEntry& m : marks)
        got.push_back(Narrow(m.text) + "/" + std::to_string(m.level));
    // The child's bookmark goes below the level of the section holding it.
    EXPECT_EQ(got, (std::vector<std::string>{"Root/0", "Intro one/1", "Second/2", "ChildMark/3"}));
    // The comparison above does not stop the test when it fails, so the size is asserted before
    // the entries are used by index.
    ASSERT_EQ(marks.size(), 4u);
    // Bookmarks count pages from 1, whereas PageAt, PageInfoAt and PageOf count from 0. Page 2
    // here is therefore the same page as PageInfoAt(1) below.
    EXPECT_EQ(marks[1].page, 1);
    EXPECT_EQ(marks[2].page, 2);
    // The second bookmark lies where its band starts on page 2: at the top margin.
    EXPECT_EQ(marks[2].position, engine.GetPageMetafile()->PageInfoAt(1).topMargin);
    // The child's bookmark points where its content was placed: page 2, at the band's top.
    EXPECT_EQ(marks[3].page, 2);
    EXPECT_EQ(marks[3].position, marks[2].position);
}

// The top (in length units, within 1024) of the first text on the page holding the word; -1
// when none does.
int32_t TopOf(const MetafilePage& page, const std::string& word) {
    // Goes down the page in strips of 1024 units, about 0.1 cm, and returns the top of the first
    // strip that meets the word. A text starting at 9676 is first met in the strip from 9216 to
    // 10240, so the result is 9216: never below the true top, but up to one strip above it. The
    // scan ends at about 41 cm, beyond the pages used here.
    for (int32_t y = 0; y < 400000; y += 1024) {
        std::u16string text;
        page.CollectTextInRect(RECT{-100000, y, 10000000, y + 1024}, &text);
        if (Narrow(text).find(word) != std::string::npos) return y;
    }
    return -1;
}

TEST(SubReportGeneration, ControlBelowAGrowingSubReportMovesDownWithIt) {
    pagestest::StartPageEngine();
    // A growing 1 cm band: a 0.5 cm subreport over a static box; the child's one band is
    // `childHeight` cm tall. The box moves down by what the subreport grew, onto the next page
    // when the child runs over the page end.
    struct Case {
        double childHeight;
        int boxPage;
    };
    // Length units in a centimetre, about 9676: 96 pixels to the inch, 2.54 cm to the inch and 256
    // units to the pixel.
    const double cm = 96.0 / 2.54 * 256;
    // The cases are a child that grows a little, one that nearly fills the page and one that is
    // taller than the page. With 3 cm the box moves from 0.5 to 3 cm below the child's top, 2.5 cm
    // further down than designed.
    for (const Case& c : {Case{3, 0}, Case{20, 0}, Case{40, 1}}) {
        SCOPED_TRACE(c.childHeight);
        const std::string child =
            "{\"Version\":\"7.0.0.0\",\"ReportHeader\":[{\"Height\":" +
            std::to_string(c.childHeight) +
            ",\"Control\":[{\"Type\":\"StaticBox\",\"Width\":4,\"Height\":1,"
            "\"Text\":\"InChild\"}]}]}";
        const std::string json =
            "{\"Version\":\"7.0.0.0\",\"Font\":{\"Name\":\"DejaVu Sans\",\"Point\":10},"
            "\"ReportHeader\":[{\"Height\":1,\"CanGrow\":true,\"Control\":[{\"Type\":"
            "\"SubReport\",\"Name\":\"S\",\"Width\":12,\"Height\":0.5,\"Report\":" +
            child + "},{\"Type\":\"StaticBox\",\"Name\":\"B\",\"Top\":0.5,\"Width\":4,"
            "\"Height\":0.5,\"Text\":\"Below\"}]}]}";
        CVXReport report;
        ASSERT_TRUE(Load(report, json));
        auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
        ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
        const std::vector<std::string> pages = PageTexts(report);
        // The box is the last thing in the report, so the page it lies on must also be the last
        // page.
        ASSERT_EQ(pages.size(), static_cast<size_t>(c.boxPage + 1));
        EXPECT_EQ(PageOf(pages, "InChild"), 0);
        ASSERT_EQ(PageOf(pages, "Below"), c.boxPage);
        const int32_t childTop = TopOf(*engine.PageAt(0), "InChild");
        const int32_t boxTop = TopOf(*engine.PageAt(c.boxPage), "Below");
        // The child and the box start at the same offset within their strips only by chance, so
        // their difference may be off by one strip of 1024; the rest of the 1536 allows for
        // rounding. In the other branch childTop is taken from page 1, where it marks the top of
        // the body, and stands in for the same height on page 2.
        if (c.boxPage == 0)
            EXPECT_NEAR(boxTop - childTop, c.childHeight * cm, 1536);
        else  // the child's rest on page 2 (40 cm less one page body) lies above the box
            EXPECT_GT(boxTop, childTop + 10 * cm);
    }
}

TEST(SubReportData, ChildStartingOrEndingWithANewPageBreaksTheParentsPage) {
    pagestest::StartPageEngine();
    struct Case {
        const char* childNewPage;  // NewPage of the child's only report header
        int before, inChild, after;
    };
    // The numbers are the pages, from 0, of the texts before, in and after the child. With
    // BeforeAfter the child moves from page 0 to page 1 and pushes what follows to page 2.
    const Case cases[] = {
        {"None", 0, 0, 0}, {"Before", 0, 1, 1}, {"After", 0, 0, 1}, {"BeforeAfter", 0, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.childNewPage);
        const std::string child =
            "{\"Version\":\"7.0.0.0\",\"ReportHeader\":[{\"Height\":1,\"NewPage\":\"" +
            std::string(c.childNewPage) +
            "\",\"Control\":[{\"Type\":\"StaticBox\",\"Width\":4,\"Height\":1,"
            "\"Text\":\"InChild\"}]}]}";
        const std::string json =
            "{\"Version\":\"7.0.0.0\",\"ReportHeader\":["
            "{\"Height\":1,\"Control\":[{\"Type\":\"StaticBox\",\"Width\":4,\"Height\":1,"
            "\"Text\":\"Before\"}]},"
            "{\"Height\":1,\"CanGrow\":true,\"Control\":[{\"Type\":\"SubReport\",\"Name\":\"S\","
            "\"Width\":12,\"Height\":1,\"Report\":" + child + "}]},"
            "{\"Height\":1,\"Control\":[{\"Type\":\"StaticBox\",\"Width\":4,\"Height\":1,"
            "\"Text\":\"After\"}]}]}";
        CVXReport report;
        ASSERT_TRUE(Load(report, json));
        auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
        // All the bands together take 3 cm and would fit on one page, so any page beyond the first
        // comes from the child's NewPage setting acting on the parent's pages.
        ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
        const std::vector<std::string> pages = PageTexts(report);
        EXPECT_EQ(PageOf(pages, "Before"), c.before);
        EXPECT_EQ(PageOf(pages, "InChild"), c.inChild);
        EXPECT_EQ(PageOf(pages, "After"), c.after);
    }
}

namespace {

// The records of every page of a run of the template, as bytes.
std::vector<std::vector<uint8_t>> RunBytes(const std::string& json) {
    // The report lives only within this call, and its pages go with it. That is why the records
    // are copied out and not returned by pointer.
    CVXReport report;
    // A failed load or run gives an empty result. Two failed runs would compare as equal, so the
    // caller has to check that the results it compares against are not empty.
    if (!Load(report, json)) return {};
    auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
    if (!engine.GeneratePagesDefault(3, false)) return {};
    std::vector<std::vector<uint8_t>> pages;
    for (int32_t i = 0; i < engine.GetPageCount(); ++i) {
        const MetafilePage* p = engine.PageAt(i);
        pages.emplace_back(p->GetRecords(), p->GetRecords() + p->GetRecordsSize());
    }
    return pages;
}

}  // namespace

TEST(FreeGridThreads, TwoReportsWithGridsOnTwoThreadsRecordWhatOneThreadRecords) {
    // The engine is started once, before any thread exists, so the two threads do not race to set
    // it up.
    pagestest::StartPageEngine();
    const std::string a = ReportJson(
        GridJson(50, ",\"TitleRows\":1,\"TitleRepeat\":true",
                 ",{\"row\":20,\"col\":2,\"RowSpan\":4,\"Text\":\"Span\"}"),
        ",\"PageHeader\":{\"Height\":0.8,\"Control\":[{\"Type\":\"StaticBox\",\"Width\":4,"
        "\"Height\":0.6,\"Text\":\"Page\"}]}",
        50);
    const std::string b = ReportJson(GridJson(30, ""), "", 30);
    // The runs on one thread come first and serve as the expected result. Report a repeats its
    // title and has a page header and a row span while b is a plain grid, so state leaking from
    // one to the other would change the bytes.
    const auto aAlone = RunBytes(a), bAlone = RunBytes(b);
    ASSERT_GE(aAlone.size(), 2u);
    ASSERT_FALSE(bAlone.empty());
    std::vector<std::vector<uint8_t>> aThread, bThread;
    // Each thread builds its own report, writes only its own result and only reads the shared
    // template text. The results are compared after both joins, when no thread can still be
    // writing them.
    std::thread t1([&] { aThread = RunBytes(a); });
    std::thread t2([&] { bThread = RunBytes(b); });
    t1.join();
    t2.join();
    EXPECT_EQ(aThread, aAlone);
    EXPECT_EQ(bThread, bAlone);
}

TEST(FreeGridGeneration, MergedLinedGridAcrossABreakMatchesItsReference) {
    pagestest::StartPageEngine();
    // A 10 x 8 cm page: title row and five rows per page. Row 1 is a repeated title on silver,
    // (2,1) spans two columns, (4,3) two rows (a block), (6,1) three rows across the break.
    std::string cells = "{\"row\":1,\"col\":1,\"ColSpan\":3,\"BackColor\":\"Silver\","
                        "\"Text\":\"Title\"},{\"row\":2,\"col\":1,\"ColSpan\":2,\"Text\":\"Wide\"},"
                        "{\"row\":4,\"col\":3,\"RowSpan\":2,\"BackColor\":\"Aqua\",\"Text\":\"Tall\"},"
                        "{\"row\":6,\"col\":1,\"RowSpan\":3,\"BackColor\":\"Yellow\"}";
    std::string rowItems;
    for (int r = 1; r <= 9; ++r)
        rowItems += std::string(r > 1 ? "," : "") + "{\"index\":" + std::to_string(r) +
                    ",\"Height\":1}";
    const std::string grid =
        "{\"Type\":\"FreeGrid\",\"Name\":\"G\",\"Width\":9,\"ColumnCount\":3,\"RowCount\":9,"
        "\"TitleRows\":1,\"TitleRepeat\":true,\"ColLine\":{\"Width\":1,\"Color\":\"Red\"},"
        "\"RowLine\":{\"Width\":2,\"Color\":\"Blue\"},\"FreeGridColumn\":[{\"index\":1,"
        "\"Width\":3},{\"index\":2,\"Width\":3},{\"index\":3,\"Width\":3}],\"FreeGridRow\":[" +
        rowItems + "],\"FreeGridCell\":[" + cells + "]}";
    const std::string json =
        "{\"Version\":\"7.0.0.0\",\"Font\":{\"Name\":\"DejaVu Sans\",\"Point\":9},"
        "\"Printer\":{\"Size\":256,\"Width\":10,\"Height\":8,\"LeftMargin\":0.5,"
        "\"RightMargin\":0.5,\"TopMargin\":1,\"BottomMargin\":1},"
        "\"ReportHeader\":[{\"Height\":9,\"CanGrow\":true,\"Control\":[" + grid + "]}]}";
    CVXReport report;
    ASSERT_TRUE(Load(report, json));
    auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
    ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
    // The body is 6 cm: the title and five rows of 1 cm. The eight rows below the title therefore
    // need a second page, which starts with the title again.
    ASSERT_EQ(engine.GetPageCount(), 2);
    // 10 cm are 377.95 pixels and 8 cm are 302.36, rounded to whole pixels. The reference pictures
    // must have this same size.
    const int w = 378, h = 302;  // 10 x 8 cm at 96 pixels per inch
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        CvxCairoImageGraphics out(nullptr, w, h);
        engine.PageAt(i)->Play(out);
        // Cairo may hold back drawing, so the surface is flushed before its pixels are read for
        // the comparison.
        out.FlushSurface();
        const std::string reference = std::string(VX_FIXTURES_DIR) + "/pages/freegrid_break_" +
                                      std::to_string(i + 1) + ".png";
        const std::string actual = std::string(VX_BUILD_DIR) + "/freegrid_break_actual_" +
                                   std::to_string(i + 1) + ".png";
        const vxtest::ReferenceComparison c =
            vxtest::CompareWithReferencePng(out.surface(), reference, 24, actual);
        // The error is checked first, so that a comparison that could not be made is reported as
        // such and not judged by its pixel count.
        ASSERT_EQ(c.error, "");
        EXPECT_EQ(c.different, 0) << "largest channel difference " << c.largest
                                  << "; the page drawn now: " << actual;
    }
}

TEST(FreeGridGeneration, NoRowLineUnderACellThePageBreakCut) {
    pagestest::StartPageEngine();
    // One row of 8 cm on a 6 cm body: the row is cut by the break; its line shows on page 2.
    const std::string grid =
        "{\"Type\":\"FreeGrid\",\"Name\":\"G\",\"Width\":6,\"ColumnCount\":2,\"RowCount\":2,"
        "\"TitleRows\":0,\"RowLine\":{\"Width\":2,\"Color\":\"Blue\"},\"FreeGridColumn\":[{"
        "\"index\":1,\"Width\":3},{\"index\":2,\"Width\":3}],\"FreeGridRow\":[{\"index\":1,"
        "\"Height\":8},{\"index\":2,\"Height\":1}],\"FreeGridCell\":[{\"row\":1,\"col\":1,"
        "\"Text\":\"Cut\"},{\"row\":2,\"col\":1,\"Text\":\"Next\"}]}";
    const std::string json =
        "{\"Version\":\"7.0.0.0\",\"Printer\":{\"Size\":256,\"Width\":10,\"Height\":8,"
        "\"TopMargin\":1,\"BottomMargin\":1},\"ReportHeader\":[{\"Height\":9,\"CanGrow\":true,"
        "\"Control\":[" + grid + "]}]}";
    CVXReport report;
    ASSERT_TRUE(Load(report, json));
    auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
    ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
    // The first row takes the 6 cm of page 1 and its remaining 2 cm go to page 2, where the 1 cm
    // second row follows.
    ASSERT_EQ(engine.GetPageCount(), 2);
    // Plays the page into a log and counts the lines drawn with the grid's row pen, width 2 and
    // blue. The log writes colours with the blue part first, so blue reads FF0000.
    auto rowLines = [&](int32_t page) {
        pagestest::LogTarget t;
        engine.PageAt(page)->Play(t);
        int n = 0;
        for (const std::string& line : t.Lines("Line"))
            if (line.find("pen 2/FF0000") != std::string::npos) ++n;
        return n;
    };
    // A line at the foot of page 1 would make the row look finished there, although it goes on
    // overleaf.
    EXPECT_EQ(rowLines(0), 0);
    // The grid has two columns and the line is drawn per cell, so the cut row gives two. The exact
    // count also shows that the second row, the last of the grid, adds no row line.
    EXPECT_EQ(rowLines(1), 2);  // under both cells of the cut row
}

TEST(SubReportGeneration, SubReportStartingBelowThePageEndStartsOnALaterPage) {
    pagestest::StartPageEngine();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vx_below_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "child.vxf") << ReportJson(GridJson(3, ""), "", 3);
    // A 20 cm band, then a band that may split whose subreport lies 9 cm down: below the end of
    // the 27.7 cm body, so its content starts on page 2.
    std::ofstream(dir / "main.vxf")
        << "{\"Version\":\"7.0.0.0\",\"Printer\":{\"TopMargin\":1,\"BottomMargin\":1},"
           "\"ReportHeader\":[{\"Height\":20,\"Control\":[{\"Type\":\"StaticBox\",\"Name\":\"T\","
           "\"Width\":4,\"Height\":1,\"Text\":\"Top\"}]},{\"Height\":10,\"KeepTogether\":false,"
           "\"CanGrow\":true,\"Control\":[{\"Type\":\"SubReport\",\"Name\":\"S\",\"Top\":9,"
           "\"Width\":12,\"Height\":1,\"ReportFile\":\"child.vxf\"}]}]}";
    CVXReport report;
    ASSERT_TRUE(report.LoadFromFile(U((dir / "main.vxf").string()).c_str()));
    auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
    // The second band starts at 20 cm, so its subreport would start at 29 cm, 1.3 cm below the end
    // of the body. KeepTogether set to false matters here: it lets the band begin on page 1 and be
    // split, so the subreport's start really falls past the page end.
    ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
    const std::vector<std::string> pages = PageTexts(report);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(PageOf(pages, "Top"), 0);
    // The first and the last row of the child are both on page 2, so nothing was drawn in the
    // space below the end of page 1 and no row was lost.
    EXPECT_EQ(PageOf(pages, "Head"), 1);
    EXPECT_EQ(PageOf(pages, "R3"), 1);
    std::filesystem::remove_all(dir);
}

TEST(FreeGridGeneration, TitleRowsFillingThePageStopTheGridWithPageTooSmall) {
    pagestest::StartPageEngine();
    // A 30 cm title row repeated on a 27.7 cm body leaves no room for any row.
    const std::string grid =
        "{\"Type\":\"FreeGrid\",\"Name\":\"G\",\"Width\":6,\"ColumnCount\":1,\"RowCount\":3,"
        "\"TitleRows\":1,\"TitleRepeat\":true,\"FreeGridColumn\":[{\"index\":1,\"Width\":6}],"
        "\"FreeGridRow\":[{\"index\":1,\"Height\":30},{\"index\":2,\"Height\":1},{\"index\":3,"
        "\"Height\":1}],\"FreeGridCell\":[{\"row\":2,\"col\":1,\"Text\":\"Row\"}]}";
    const std::string json =
        "{\"Version\":\"7.0.0.0\",\"Printer\":{\"TopMargin\":1,\"BottomMargin\":1},"
        "\"ReportHeader\":[{\"Height\":32,\"CanGrow\":true,\"Control\":[" + grid +
        "]},{\"Height\":1,\"Control\":[{\"Type\":\"StaticBox\",\"Name\":\"A\",\"Width\":4,"
        "\"Height\":1,\"Text\":\"After\"}]}]}";
    testutil::ScopedRecordingUI ui;
    CVXReport report;
    ASSERT_TRUE(Load(report, json));
    auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
    // The grid's run stops and is reported; the report goes on without the grid.
    ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
    EXPECT_EQ(PageOf(PageTexts(report), "Row"), -1);
    // The second band is printed although the grid in the first one failed. Its page is left open,
    // since only its presence matters here.
    EXPECT_GE(PageOf(PageTexts(report), "After"), 0);
    // Takes the expected text from the exception class itself, so the test does not depend on how
    // the message is worded. Should building the exception throw in turn, the message of what was
    // thrown is used.
    const std::u16string tooSmall = [] {
        try {
            return marvane::CvxException(26534).message();
        } catch (const marvane::CmvException& e) {
            return e.message();
        }
    }();
    bool seen = false;
    for (const auto& s : ui.ui.shown) seen = seen || s.text.find(tooSmall) != std::u16string::npos;
    EXPECT_TRUE(seen);
}

TEST(FreeGridGeneration, TextOfACutCellIsDrawnWholeOnOnePage) {
    pagestest::StartPageEngine();
    // A 12 cm row on a 6 cm body: the break passes through the middle of a middle-aligned text.
    // A transparent text without frame is drawn once, whole, on one page; a framed one is cut
    // (part of it on each page, each page closing its part of the frame).
    for (const bool framed : {false, true}) {
        SCOPED_TRACE(framed ? "framed" : "transparent");
        const std::string border =
            framed ? ",\"Border\":{\"Styles\":\"[DrawLeft|DrawTop|DrawRight|DrawBottom]\"}" : "";
        // The box is docked to fill the 12 cm cell and its text is centred vertically, so the text
        // sits around 6 cm, exactly where the 6 cm body ends. A text aligned to the top would
        // never meet the break.
        const std::string grid =
            "{\"Type\":\"FreeGrid\",\"Name\":\"G\",\"Width\":6,\"ColumnCount\":1,\"RowCount\":1,"
            "\"TitleRows\":0,\"FreeGridColumn\":[{\"index\":1,\"Width\":6}],\"FreeGridRow\":[{"
            "\"index\":1,\"Height\":12}],\"FreeGridCell\":[{\"row\":1,\"col\":1,\"FreeCell\":true,"
            "\"Control\":[{\"Type\":\"StaticBox\",\"Name\":\"T\",\"Dock\":\"Fill\",\"Width\":6,"
            "\"Height\":12,\"BackStyle\":\"Transparent\",\"TextAlign\":\"MiddleLeft\","
            "\"Text\":\"Cut\"" + border + "}]}]}";
        const std::string json =
            "{\"Version\":\"7.0.0.0\",\"Printer\":{\"Size\":256,\"Width\":10,\"Height\":8,"
            "\"TopMargin\":1,\"BottomMargin\":1},\"ReportHeader\":[{\"Height\":13,\"CanGrow\":true,"
            "\"Control\":[" + grid + "]}]}";
        CVXReport report;
        ASSERT_TRUE(Load(report, json));
        auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
        ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
        const std::vector<std::string> pages = PageTexts(report);
        ASSERT_GE(pages.size(), 2u);
        int shown = 0;
        // Adds 1 for each page that holds the text, however often it occurs there. PageOf would
        // not do here, because it gives only -2 once the text is on more than one page.
        for (const std::string& p : pages) shown += p.find("Cut") != std::string::npos;
        EXPECT_EQ(shown, framed ? 2 : 1);
    }
}

TEST(FreeGridGeneration, CellWithItsOwnBorderDrawsItInPlaceOfTheGridLines) {
    pagestest::StartPageEngine();
    // Runs the same two by two grid with or without a border of its own on cell (1,1) and returns
    // the drawing log of its page. As nothing else differs, any difference between the two logs
    // comes from that border.
    auto log = [](bool custom) {
        const std::string own =
            custom ? ",\"BorderCustom\":true,\"Border\":{\"Styles\":\"[DrawLeft|DrawTop|DrawRight|"
                     "DrawBottom]\",\"Pen\":{\"Width\":3,\"Color\":\"Lime\"}}"
                   : "";
        const std::string grid =
            "{\"Type\":\"FreeGrid\",\"Name\":\"G\",\"Width\":6,\"ColumnCount\":2,\"RowCount\":2,"
            "\"TitleRows\":0,\"ColLine\":{\"Width\":1,\"Color\":\"Red\"},\"RowLine\":{\"Width\":2,"
            "\"Color\":\"Blue\"},\"FreeGridColumn\":[{\"index\":1,\"Width\":3},{\"index\":2,"
            "\"Width\":3}],\"FreeGridRow\":[{\"index\":1,\"Height\":1},{\"index\":2,\"Height\":1}],"
            "\"FreeGridCell\":[{\"row\":1,\"col\":1,\"Text\":\"Own\"" + own + "}]}";
        const std::string json =
            "{\"Version\":\"7.0.0.0\",\"ReportHeader\":[{\"Height\":3,\"Control\":[" + grid + "]}]}";
        CVXReport report;
        // The lambda returns a value, and the ASSERT macros of Google Test work only in functions
        // returning void, so EXPECT is used. A failed run then goes on to the page count check,
        // which leaves the log empty.
        EXPECT_TRUE(Load(report, json));
        auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
        EXPECT_TRUE(engine.GeneratePagesDefault(3, false));
        pagestest::LogTarget t;
        if (engine.GetPageCount() == 1) engine.PageAt(0)->Play(t);
        return t.log;
    };
    // Keeps the log lines that start with the prefix: rfind with position 0 can match only at the
    // very start of the line.
    auto only = [](const std::vector<std::string>& log, const char* prefix) {
        std::vector<std::string> out;
        for (const std::string& l : log)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    };
    const std::vector<std::string> plain = log(false), custom = log(true);
    // The cell's own border: all four sides in its pen, around the cell's rectangle.
    const std::vector<std::string> borders = only(custom, "Border ");
    ASSERT_EQ(borders.size(), 1u);
    RECT b{};
    // Reads the four edges from the start of the log line; a result of 4 means that all of them
    // were read. The rectangle is then used to tell which grid lines lie along the cell.
    ASSERT_EQ(std::sscanf(borders[0].c_str(), "Border %d,%d,%d,%d", &b.left, &b.top, &b.right,
                          &b.bottom), 4);
    EXPECT_NE(borders[0].find(" 15 pen 3/00FF00"), std::string::npos) << borders[0];
    EXPECT_TRUE(only(plain, "Border ").empty());
    // The grid lines of the other cells stay; the two along the cell's right and bottom go.
    const std::vector<std::string> plainLines = only(plain, "Line "), customLines = only(custom, "Line ");
    // Exactly two grid lines fewer: the cell's right column line and its bottom row line. As the
    // top left cell it has no grid line of its own above or to the left.
    ASSERT_EQ(plainLines.size(), customLines.size() + 2);
    // Each line that is left must also occur in the plain run with the same coordinates and pen,
    // so the border neither moves nor redraws the lines of the other cells.
    for (const std::string& l : customLines)
        EXPECT_NE(std::find(plainLines.begin(), plainLines.end(), l), plainLines.end()) << l;
    for (const std::string& l : plainLines) {
        // Lines present in both runs are skipped, which leaves the two that the border replaced.
        // Each of these must be either upright over the full height of the cell or level along its
        // bottom from its left edge.
        if (std::find(customLines.begin(), customLines.end(), l) != customLines.end()) continue;
        int32_t x1, y1, x2, y2;
        ASSERT_EQ(std::sscanf(l.c_str(), "Line %d %d %d %d", &x1, &y1, &x2, &y2), 4);
        // The right line runs down the cell, the bottom line along it.
        EXPECT_TRUE((x1 == x2 && y1 == b.top && y2 == b.bottom) ||
                    (y1 == y2 && y1 == b.bottom && x1 == b.left))
            << l << " around " << borders[0];
    }
}

TEST(FreeGridGeneration, FramedGridClosesItsFrameOnEveryPage) {
    pagestest::StartPageEngine();
    CVXReport report;
    ASSERT_TRUE(Load(report, ReportJson(GridJson(40, ",\"Border\":{\"Styles\":\"[DrawLeft|DrawTop|"
                                                     "DrawRight|DrawBottom]\",\"Pen\":{\"Width\":2,"
                                                     "\"Color\":\"Lime\"}}"),
                                        "", 40)));
    auto& engine = dynamic_cast<CvxPageEngineImpl&>(report.GetPageEngine());
    ASSERT_TRUE(engine.GeneratePagesDefault(3, false));
    // Each page draws a closed frame around its part of the grid: from the top margin to just
    // below the page's last row.
    ASSERT_EQ(engine.GetPageCount(), 2);
    const double cm = 96.0 / 2.54 * 256;
    const std::vector<std::string> pages = PageTexts(report);
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        pagestest::LogTarget t;
        engine.PageAt(i)->Play(t);
        const std::vector<std::string> borders = t.Lines("Border ");
        ASSERT_EQ(borders.size(), 1u);
        EXPECT_NE(borders[0].find(" 15 pen 2/00FF00"), std::string::npos) << borders[0];
        RECT b{};
        ASSERT_EQ(std::sscanf(borders[0].c_str(), "Border %d,%d,%d,%d", &b.left, &b.top, &b.right,
                              &b.bottom), 4);
        // Finds the highest numbered row lying on this page. Row 1 is left out because it reads
        // "Head"; the assertion below makes sure that some row was found before its position is
        // looked up.
        int last = 0;
        for (int r = 2; r <= 40; ++r)
            if (PageOf(pages, "R" + std::to_string(r)) == i) last = r;
        ASSERT_GT(last, 0);
        const int32_t lastTop = TopOf(*engine.PageAt(i), "R" + std::to_string(last));
        // The frame starts at the 1 cm top margin on both pages; the 2 units allow for rounding.
        EXPECT_NEAR(b.top, cm, 2);
        EXPECT_GT(b.bottom, lastTop);
        // The row is 1 cm tall and TopOf may report its top up to 1024 units too high, so the
        // frame may end at most that much below the row. A frame running on to the page end on the
        // partly filled second page would fail here.
        EXPECT_LE(b.bottom, lastTop + cm + 1024);
        // The body ends at 28.7 cm: the 1 cm top margin plus 27.7 cm. The frame must not reach
        // into the bottom margin, even on the full first page.
        EXPECT_LE(b.bottom, 28.7 * cm);
    }
}
