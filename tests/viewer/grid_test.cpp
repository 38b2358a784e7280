// The display detail grid's building and layout (fixed columns, title levels, centring, groups,
// occupied columns, column fitting) and its screen pages.
#include <gtest/gtest.h>

#include "engine/model/grid/rowstatus.h"
#include "engine/model/report/report.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/dispreport.h"
#include "viewer/display/pagehelper.h"
#include "viewer/viewertest.h"

using namespace vexil;

namespace grid_test {

// A display whose template lengths are pixels.
std::unique_ptr<viewertest::ViewerDisplay> PixelDisplay(const viewertest::GridSpec& spec, int rows,
                                                        int width = 640, int height = 480,
                                                        const char* gridKeysDefault = nullptr) {
    // The first field changes once in three rows and the others with each row: rows 0 to 2 get A0
    // and rows 3 to 5 get A1, while B runs B0, B1, B2 and on. Grouping by A therefore gives
    // instances of three records, grouping by B instances of one.
    std::vector<std::vector<std::string>> data;
    for (int i = 0; i < rows; ++i) {
        std::vector<std::string> row;
        for (size_t f = 0; f < spec.fields.size(); ++f)
            row.push_back(spec.fields[f] + std::to_string(i / (f == 0 ? 3 : 1)));
        data.push_back(row);
    }
    auto report = viewertest::MakeReport(viewertest::GridTemplate(spec),
                                         viewertest::RowsXml(spec.fields, data));
    // Set before the display takes the report over, so that the layout done by Start already works
    // with one pixel per template unit. Grid coordinates are still display units, 256 to a pixel.
    report->PixelsPerUnitX = report->PixelsPerUnitY = 1.0;
    (void)gridKeysDefault;
    return std::make_unique<viewertest::ViewerDisplay>(std::move(report), width, height);
}

// Columns 100 pixels wide with rows and titles of 20. Callers change the spec afterwards, before
// it is turned into a template.
viewertest::GridSpec PixelSpec(std::vector<std::string> fields) {
    viewertest::GridSpec spec;
    spec.fields = std::move(fields);
    spec.width = 100;
    spec.rowHeight = 20;
    spec.titleHeight = 20;
    return spec;
}

TEST(ViewerGrid, FixedColumnsAreClampedToTheColumns) {
    // With three columns, 5 is cut to 3 and -2 is raised to 0, while 2 lies in range and stays.
    struct Case {
        int fix, expected;
    } cases[] = {{5, 3}, {-2, 0}, {2, 2}};
    for (const Case& c : cases) {
        viewertest::GridSpec spec = PixelSpec({"A", "B", "C"});
        // gridKeys is raw JSON text placed among the grid's keys, so it is written without braces
        // or a closing comma.
        spec.gridKeys = "\"FixCols\":" + std::to_string(c.fix);
        auto d = PixelDisplay(spec, 2);
        ASSERT_TRUE(d->Start());
        EXPECT_EQ(d->Grid().GetFixedCount(), c.expected) << c.fix;
    }
}

TEST(ViewerGrid, TitleLevelsHeightsAndPrunedGroups) {
    // Outer, Inner and A lie below one another, which makes three title levels, although B needs
    // only two of them and C one. The title height of 100 units does not divide by three; the 102
    // expected is 3 levels of 34, the smallest multiple of three not below 100.
    viewertest::GridSpec spec = PixelSpec({"A", "B", "C"});
    spec.titleHeight = 100.0 / 256;  // 100 display units
    spec.titleCellsJson = R"(
        {"GroupTitle":true,"Name":"Outer","Text":"Outer","ColumnTitleCell":[
            {"GroupTitle":true,"Name":"Inner","Text":"Inner","ColumnTitleCell":[
                {"GroupTitle":false,"Column":"A","Text":"A"}]},
            {"GroupTitle":false,"Column":"B","Text":"B"}]},
        {"GroupTitle":true,"Name":"Empty","Text":"Empty"},
        {"GroupTitle":false,"Column":"C","Text":"C"})";
    auto d = PixelDisplay(spec, 2);
    ASSERT_TRUE(d->Start());
    CDispDetailGrid& g = d->Grid();
    EXPECT_EQ(g.GetTitle().levels, 3);
    EXPECT_EQ(g.GetTitleHeight(), 102);
    // The group without any column left the tree.
    EXPECT_EQ(g.GetTitle().cells.size(), 2u);
    // Asking for the name of a pruned title group answers false, just as for something not shown.
    EXPECT_FALSE(g.GetColumnVisible(u"Empty"));

    viewertest::GridSpec hidden = PixelSpec({"A", "B"});
    hidden.gridKeys = R"("ShowRowLine":false)";
    std::string t = viewertest::GridTemplate(hidden);
    // The 15 characters replaced are exactly the key, its colon and the opening brace; they are
    // written back with the Visible key behind them, so the title's other keys stay. If the
    // template text changed its spelling, find would return npos and replace would throw
    // std::out_of_range.
    t.replace(t.find("\"ColumnTitle\":{"), 15, "\"ColumnTitle\":{\"Visible\":false,");
    auto report = viewertest::MakeReport(t, viewertest::RowsXml(hidden.fields, {{"1", "2"}}));
    report->PixelsPerUnitX = report->PixelsPerUnitY = 1.0;
    viewertest::ViewerDisplay h(std::move(report));
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.Grid().GetTitleHeight(), 0);
    // A hidden title takes no height at all, so the first row starts at the very top of the inner
    // rectangle.
    EXPECT_EQ(h.Grid().GetVisibleRows().front().top, h.Grid().GetInnerRect().top);
}

TEST(ViewerGrid, CentredViewAndGroupsWithOccupiedColumns) {
    // Two columns of 100 pixels leave room in the 640-pixel view and are centred: half of the free
    // width goes to their left. Two of 500 need 1000 pixels, and then the first column starts at
    // the left edge, since centring would give it a negative offset.
    for (bool wide : {false, true}) {
        viewertest::GridSpec spec = PixelSpec({"A", "B"});
        if (wide) spec.width = 500;
        auto d = PixelDisplay(spec, 2);
        ASSERT_TRUE(d->Start());
        CDispDetailGrid& g = d->Grid();
        const RECT inner = g.GetInnerRect();
        const int32_t sum = g.SumColumnWidths();
        EXPECT_EQ(g.GetColumns()[0]->left,
                  wide ? inner.left : inner.left + (inner.right - inner.left - sum) / 2);
    }
    viewertest::GridSpec spec = PixelSpec({"A", "B", "C"});
    // (GridLeft) resolves to the first column and (GridRight) to the last. Nothing matches no
    // column and is dropped from the list without spoiling the entry before it.
    spec.groupsJson = R"J([
        {"Name":"Pages","ByFields":"A","PageGroup":true},
        {"Name":"Left","ByFields":"A","GroupHeader":{"Height":20,"OccupyColumn":true,"OccupiedColumns":"(GridLeft)"},"GroupFooter":{"Height":20}},
        {"Name":"Right","ByFields":"B","GroupHeader":{"Height":20,"OccupyColumn":true,"OccupiedColumns":"(GridRight);Nothing"},"GroupFooter":{"Height":20}}])J";
    auto d = PixelDisplay(spec, 6);
    ASSERT_TRUE(d->Start());
    const auto& groups = d->Grid().GetGroups();
    ASSERT_EQ(groups.size(), 3u);
    // The page group keeps its place as a null entry, so indexes still follow the template's
    // order. Code that walks this list has to test for null.
    EXPECT_EQ(groups[0], nullptr);
    ASSERT_NE(groups[1]->occupyHeader, nullptr);
    EXPECT_EQ(groups[1]->occupyHeader->occupiedColumns,
              std::vector<CDispColumn*>{d->Grid().GetColumns().front()});
    EXPECT_EQ(groups[2]->occupyHeader->occupiedColumns,
              std::vector<CDispColumn*>{d->Grid().GetColumns().back()});
    EXPECT_EQ(d->Grid().GetInnermostGroup(), groups[2].get());
}

TEST(ViewerGrid, FittingColumnsToAWidth) {
    viewertest::GridSpec spec = PixelSpec({"A", "B", "C"});
    std::string t = viewertest::GridTemplate(spec);
    auto report = viewertest::MakeReport(t, viewertest::RowsXml(spec.fields, {{"1", "2", "3"}}));
    // One template unit becomes one display unit, a 256th of a pixel, which keeps the widths so
    // small that the rounding of single units shows.
    report->PixelsPerUnitX = report->PixelsPerUnitY = 1.0 / 256;
    viewertest::ViewerDisplay d(std::move(report));
    ASSERT_TRUE(d.Start());
    CDispDetailGrid& g = d.Grid();
    const int32_t widths[] = {100, 100, 101};
    for (int i = 0; i < 3; ++i) g.GetColumns()[i]->templateWidth = widths[i];
    // The template widths add up to 301. The first two columns get 100 * 200 / 301 = 66.4, rounded
    // to 66, and the last takes what is left, 200 - 132 = 68, instead of its own share of 67.1.
    // That way the sum is exactly the width asked for.
    g.FitColumnsToWidth(200);
    EXPECT_EQ(g.GetColumns()[0]->width, 66);
    EXPECT_EQ(g.GetColumns()[1]->width, 66);
    EXPECT_EQ(g.GetColumns()[2]->width, 68);
    // The host hears of the new widths once for the whole fitting, not once per column.
    EXPECT_EQ(d.host.columnLayoutChanges, 1);
    EXPECT_EQ(d.report->DisplayMode, CVXReport::kDisplayIdle);

    // Ten columns of 10 into 5: each of the first nine rounds up to 1; the last keeps 0, not -4.
    viewertest::GridSpec ten = PixelSpec({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"});
    auto r2 = viewertest::MakeReport(viewertest::GridTemplate(ten), "");
    viewertest::ViewerDisplay d2(std::move(r2));
    ASSERT_TRUE(d2.Start());
    for (CDispColumn* c : d2.Grid().GetColumns()) c->templateWidth = 10;
    // Each share is 10 * 5 / 100 = 0.5. The nine rounded columns already take 9, so the fitted sum
    // may exceed the width asked for when columns are this narrow.
    d2.Grid().FitColumnsToWidth(5);
    EXPECT_EQ(d2.Grid().GetColumns().back()->width, 0);
}

TEST(ViewerGrid, AnIdleReportIsIdleAgainAfterLayoutAndDrawing) {
    auto d = PixelDisplay(PixelSpec({"A", "B"}), 30);
    ASSERT_TRUE(d->Start());
    EXPECT_EQ(d->report->DisplayMode, CVXReport::kDisplayIdle);
    d->Grid().LayoutRows(5);
    EXPECT_EQ(d->report->DisplayMode, CVXReport::kDisplayIdle);
    d->Paint();
    EXPECT_EQ(d->report->DisplayMode, CVXReport::kDisplayIdle);
    // The addresses are compared: after layout and drawing the report must point at the detail
    // grid's own status list again, not at another list with equal content.
    EXPECT_EQ(d->report->GetCurrentRowStatusList(), &d->report->GetDetailGrid()->GetRowStatusList());
}

// ---- Screen pages -------------------------------------------------------------------------------

TEST(ViewerPages, FixedRowsPerPage) {
    // Pages count from 0 and the end row is exclusive. Page 2 of 25 rows runs from 20 to 25 and
    // holds 5; 30 rows fill three pages with no empty fourth; no rows still make one empty page.
    // Row 19 is the last of page 1, as 19 / 10 = 1.
    struct Case {
        int perPage, rows, page;
        int pages, first, end, count, pageOf19;
    } cases[] = {
        {10, 25, 2, 3, 20, 25, 5, 1},
        {10, 30, 2, 3, 20, 30, 10, 1},
        {1, 0, 0, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.perPage) + " per page, " + std::to_string(c.rows) + " rows");
        auto d = PixelDisplay(PixelSpec({"A"}), c.rows);
        d->host.settings.RowsPerPage = c.perPage;
        ASSERT_TRUE(d->Start());
        CDispDetailGrid& g = d->Grid();
        g.SetCurrentPage(c.page);
        CBasePageHelper& h = g.GetPageHelper();
        EXPECT_EQ(h.GetPageCount(), c.pages);
        EXPECT_EQ(g.GetCurrentPage(), c.page);
        EXPECT_EQ(h.GetPageFirstRow(), c.first);
        EXPECT_EQ(h.GetPageEndRow(), c.end);
        EXPECT_EQ(h.GetPageRowCount(), c.count);
        // Row 19 exists only in the longer lists, so the empty one is not asked for its page.
        if (c.rows > 19) {
            EXPECT_EQ(h.GetPageOfRow(19), c.pageOf19);
        }
    }
}

TEST(ViewerPages, AutomaticPagesFollowRowHeights) {
    // Heights are in pixels, ends are exclusive. In 70 pixels two rows of 30 fit and a third would
    // reach 90. A row of 100 is taller than the page and still gets one to itself, so paging goes
    // on. A row of height 0 costs nothing, so the page of 30, 0 and 30 ends at 3.
    struct Case {
        std::vector<int> heights;
        std::vector<int32_t> ends;
    } cases[] = {
        {{30, 30, 30, 30}, {2, 4}},
        {{100, 30, 30}, {1, 3}},
        {{30, 0, 30, 30}, {3, 4}},
    };
    for (const Case& c : cases) {
        viewertest::GridSpec spec = PixelSpec({"A"});
        spec.gridKeys = R"("ShowRowLine":false)";
        std::string t = viewertest::GridTemplate(spec);
        t.replace(t.find("\"ColumnTitle\":{"), 15, "\"ColumnTitle\":{\"Visible\":false,");
        std::vector<std::vector<std::string>> rows(c.heights.size(), {"x"});
        auto report = viewertest::MakeReport(t, viewertest::RowsXml(spec.fields, rows));
        report->PixelsPerUnitX = report->PixelsPerUnitY = 1.0;
        // A border of one pixel above and below: 70 pixels of data.
        viewertest::ViewerDisplay d(std::move(report), 300, 72);
        // -1 asks for automatic pages; the cast to CAutoRowsPageHelper further down is valid only
        // with this setting.
        d.host.settings.RowsPerPage = -1;
        // A grid that may shrink would follow its rows, and the data height would no longer be the
        // fixed 70 pixels.
        d.host.settings.GridCanShrink = false;
        ASSERT_TRUE(d.Start());
        CDispDetailGrid& g = d.Grid();
        ASSERT_EQ(g.GetDataHeight(), 70 * 256);
        for (size_t i = 0; i < c.heights.size(); ++i)
            g.GetRowStatusList().SetStatus(static_cast<int32_t>(i), c.heights[i] * 256);
        auto& h = static_cast<CAutoRowsPageHelper&>(g.GetPageHelper());
        // The row heights were changed behind the helper's back after Start. Reset comes first so
        // that Prepare works the page ends out again from the new heights.
        h.Reset();
        h.Prepare();
        EXPECT_EQ(h.GetPageEnds(), c.ends);
    }
}

TEST(ViewerPages, DisplayedPageCountWhileBatchesArrive) {
    for (bool grouped : {false, true}) {
        viewertest::GridSpec spec = PixelSpec({"A"});
        if (grouped) spec.groupsJson = R"([{"Name":"G","ByFields":"A"}])";
        auto d = PixelDisplay(spec, 30);
        d->host.settings.RowsPerPage = 10;
        d->host.settings.BatchFinished = false;
        // Only 30 of 95 records have arrived. Without groups the total gives the final count, 95 /
        // 10 rounded up to 10 pages. With groups the pages known so far are shown and flagged as
        // an estimate.
        d->host.settings.TotalRecord = 95;
        ASSERT_TRUE(d->Start());
        bool estimated = false;
        const int32_t shown = d->Grid().GetPageHelper().GetDisplayPageCount(estimated);
        if (grouped) {
            EXPECT_TRUE(estimated);
            EXPECT_EQ(shown, d->Grid().GetPageHelper().GetPageCount());
        } else {
            EXPECT_FALSE(estimated);
            EXPECT_EQ(shown, 10);
        }
    }
}

}  // namespace grid_test
