// The arithmetic of composite controls and free grids: merge cut-back and its write-back, row
// blocks, the title-row merge check, docked column widths, the block row y and the sub page skip
// with their page-too-small guards, the content height, and where a subreport's ReportFile is
// found and when loading it would nest without end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/lang.h"
#include "engine/model/grid/freegrid.h"
#include "vexil/enums.h"
#include "engine/model/report/report.h"
#include "engine/pages/freegridplan.h"
#include "engine/pages/subpagelayout.h"
#include "pagestest.h"

using namespace vexil;
using pagestest::Narrow;

namespace {

struct Span {
    int32_t row, column, colSpan, rowSpan;  // from 1
};

FreeGridSpanReader Spans(std::vector<Span> spans) {
    return [spans](int32_t row, int32_t column, int32_t& cs, int32_t& rs) {
        for (const Span& s : spans)
            if (s.row == row && s.column == column) {
                cs = s.colSpan;
                rs = s.rowSpan;
            }
    };
}

std::string PlanText(const FreeGridPlan& plan) {
    std::string out;
    for (const FreeGridCellPlace& c : plan.cells)
        if (c.colSpan > 1 || c.rowSpan > 1)
            out += "(" + std::to_string(c.row + 1) + "," + std::to_string(c.column + 1) + ")" +
                   std::to_string(c.colSpan) + "x" + std::to_string(c.rowSpan) + " ";
    out += "|";
    for (const auto& [first, end] : plan.blocks)
        out += " " + std::to_string(first + 1) + "-" + std::to_string(end);
    return out;
}

// The message of language text 26534 (page too small), as the exception carries it whether the
// language texts are loaded or not.
std::u16string PageTooSmallText() {
    try {
        return marvane::CvxException(26534).message();
    } catch (const marvane::CmvException& e) {
        return e.message();
    }
}

void ExpectPageTooSmall(const std::function<void()>& run) {
    try {
        run();
        ADD_FAILURE() << "no exception";
    } catch (const marvane::CmvException& e) {
        EXPECT_EQ(Narrow(e.message()), Narrow(PageTooSmallText()));
    }
}

}  // namespace

TEST(FreeGridPlan, MergesAreCutBackAndRowSpansTieRowsIntoBlocks) {
    struct Case {
        const char* why;
        int32_t rows, columns, titles;
        std::vector<Span> spans;
        const char* expected;  // merged cells, then the row blocks (1-based, inclusive-exclusive)
    };
    const Case cases[] = {
        {"no merge: one block per row", 3, 2, 0, {}, "| 1-1 2-2 3-3"},
        {"a later merge runs into an earlier one and ends before it", 4, 4, 0,
         {{2, 3, 2, 2}, {3, 1, 4, 2}}, "(2,3)2x2 (3,1)2x2 | 1-1 2-4"},
        {"a merge reaching past the grid stays within it", 3, 3, 0, {{2, 2, 9, 9}},
         "(2,2)2x2 | 1-1 2-3"},
        {"overlapping row spans chain into one block", 5, 2, 0, {{1, 1, 1, 2}, {2, 2, 1, 3}},
         "(1,1)1x2 (2,2)1x3 | 1-4 5-5"},
        {"title rows stay out of the blocks", 4, 2, 2, {{1, 1, 2, 2}, {3, 2, 1, 2}},
         "(1,1)2x2 (3,2)1x2 | 3-4"},
        {"a merged cell's reach counts from the row it starts in", 4, 3, 0,
         {{1, 1, 3, 3}, {2, 1, 1, 1}}, "(1,1)3x3 | 1-3 4-4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(PlanText(PlanFreeGrid(c.rows, c.columns, c.titles, Spans(c.spans))), c.expected);
    }
}

TEST(FreeGridPlan, EveryPlaceIsCoveredByExactlyTheCellOverIt) {
    const FreeGridPlan plan = PlanFreeGrid(4, 4, 0, Spans({{2, 3, 2, 2}, {3, 1, 4, 2}}));
    // (3,1) was cut to 2 columns: (3,3) and (3,4) stay with the earlier merge, (4,3) is its own.
    EXPECT_TRUE(plan.IsMerged(2, 1));
    EXPECT_FALSE(plan.IsMerged(2, 0));
    EXPECT_EQ(plan.cells[size_t(plan.CellIndexAt(2, 3))].row, 1);
    EXPECT_FALSE(plan.IsMerged(3, 2));
    EXPECT_EQ(plan.cells.size(), 16u - 3u - 3u);
}

TEST(FreeGridPlan, TitleRowMergedWithANormalRowStopsGeneration) {
    try {
        PlanFreeGrid(4, 2, 1, Spans({{1, 2, 1, 2}}));
        ADD_FAILURE() << "no exception";
    } catch (const marvane::CmvException& e) {
        EXPECT_EQ(Narrow(e.message()),
                  "The page repeated title row of FreeGrid cannot be merged with the normal row "
                  "after it.");
    }
    // Within the title rows a merge is fine.
    EXPECT_NO_THROW(PlanFreeGrid(4, 2, 2, Spans({{1, 2, 1, 2}})));
    // A grid too large to generate is refused before anything is allocated for it.
    EXPECT_THROW(PlanFreeGrid(1000000, 5, 0, {}), marvane::CmvException);
}

TEST(FreeGridPlan, TemplateSpansAreRewrittenToTheCutValues) {
    CVXReport report;
    CVXFreeGrid* grid = static_cast<CVXFreeGrid*>(
        report.EnsureFloatControls()->Add(vxctFreeGrid));
    ASSERT_NE(grid, nullptr);
    grid->RowCount = 4;
    grid->ColumnCount = 4;
    grid->TitleRepeat = false;
    CVXFreeGridCell* a = grid->CellAt(2, 3);
    a->ColSpan = 2;
    a->RowSpan = 2;
    CVXFreeGridCell* b = grid->CellAt(3, 1);
    b->ColSpan = 4;
    b->RowSpan = 2;
    CVXFreeGridCell* c = grid->CellAt(1, 1);
    c->ColSpan = 1;
    PlanFreeGrid(*grid);
    EXPECT_EQ(a->ColSpan, 2);
    EXPECT_EQ(a->RowSpan, 2);
    EXPECT_EQ(b->ColSpan, 2);
    EXPECT_EQ(b->RowSpan, 2);
    EXPECT_EQ(c->ColSpan, 1);
}

TEST(FreeGridPlan, DockedWidthIsSharedWithTheRestOnTheLastFreeColumn) {
    struct Case {
        const char* why;
        std::vector<int32_t> widths;
        std::vector<bool> fixed;
        int32_t available, line;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"rounding rest on the last column", {1, 1, 1}, {false, false, false}, 10, 0, {3, 3, 4}},
        {"fixed columns keep their width", {100, 200, 300, 101}, {false, false, true, false}, 1000,
         0, {175, 349, 300, 176}},
        {"the last free column takes the rest, not the last column", {100, 100, 50},
         {false, false, true}, 301, 0, {126, 125, 50}},
        {"the column line width is shared too", {256, 256}, {false, false}, 1024, 256,
         {640, 640}},
        {"all columns fixed: unchanged", {10, 20}, {true, true}, 100, 0, {10, 20}},
        {"already fitting: unchanged", {10, 20}, {false, false}, 30, 0, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<int32_t> widths = c.widths;
        DistributeDockedWidths(widths, c.fixed, c.available, c.line);
        EXPECT_EQ(widths, c.expected);
    }
}

TEST(FreeGridPlan, BlockRowYWrapsBelowTheTitlesAndAPageFullOfTitlesErrs) {
    // Body 1000 with 200 of titles: 800 per page for rows.
    EXPECT_EQ(AdvanceBlockY(200, 0, 300, 1000, 200), 500);
    EXPECT_EQ(AdvanceBlockY(500, 0, 700, 1000, 200), 400);  // 1000 below the titles wraps to 200
    EXPECT_EQ(AdvanceBlockY(100, 100, 50, 1000, 0), 150);
    ExpectPageTooSmall([] { AdvanceBlockY(200, 0, 10, 200, 200); });
    ExpectPageTooSmall([] { AdvanceBlockY(0, 0, 10, 0, 0); });
}

TEST(SubPageLayout, StartBelowThePageSkipsWholeSubPages) {
    int32_t start = 500;
    EXPECT_EQ(SkipSubPages(start, 800, 1000, 100, 100), 0);
    EXPECT_EQ(start, 500);
    start = 1000;  // 200 past the body's end: the next page, 200 below its top margin
    EXPECT_EQ(SkipSubPages(start, 800, 1000, 100, 100), 1);
    EXPECT_EQ(start, 300);
    start = 2500;  // 1700 past: one whole body of 800 more
    EXPECT_EQ(SkipSubPages(start, 800, 1000, 100, 100), 3);
    EXPECT_EQ(start, 200);
    start = 900;
    ExpectPageTooSmall([&] { SkipSubPages(start, 800, 1000, 600, 400); });
}

TEST(SubPageLayout, ContentHeightCountsEveryPageAndOnePixelPerBreak) {
    // One page: the frame insets and the content between start and end.
    EXPECT_EQ(CompositeContentHeight(1, 800, 10, 20, 100, 400, 256), 330);
    // Three pages: two more bodies with their insets, 256 per break.
    EXPECT_EQ(CompositeContentHeight(3, 800, 10, 20, 100, 400, 256), 330 + 2 * 830 + 512);
    EXPECT_EQ(CompositeContentHeight(0, 800, 10, 20, 100, 400, 256), 0);
}

TEST(SubPageLayout, ReportFileIsFoundBesideTheParentTemplate) {
    CVXReport parent;
    parent.LatestLoadedFile = u"/data/reports/main.vxf";
    EXPECT_EQ(Narrow(ResolveSubReportFile(parent, u"child.vxf")), "/data/reports/child.vxf");
    EXPECT_EQ(Narrow(ResolveSubReportFile(parent, u"/abs/child.vxf")), "/abs/child.vxf");
    EXPECT_EQ(Narrow(ResolveSubReportFile(parent, u"http://h/r/c.vxf")), "http://h/r/c.vxf");
    // An embedded report without a file of its own looks further up.
    CVXReport embedded;
    embedded.SetParentReport(&parent);
    EXPECT_EQ(Narrow(ResolveSubReportFile(embedded, u"sub/c.vxf")), "/data/reports/sub/c.vxf");
    CVXReport web;
    web.LatestLoadedFile = u"https://h/r/main.vxf";
    EXPECT_EQ(Narrow(ResolveSubReportFile(web, u"c.vxf")), "https://h/r/c.vxf");
    CVXReport none;
    EXPECT_EQ(Narrow(ResolveSubReportFile(none, u"c.vxf")), "c.vxf");
}

TEST(SubPageLayout, ReportFileOfAnAncestorOrTooDeepANestingErrs) {
    CVXReport root;
    root.LatestLoadedFile = u"/data/reports/main.vxf";
    CVXReport child;
    child.SetParentReport(&root);
    child.LatestLoadedFile = u"/data/reports/child.vxf";
    EXPECT_THROW(CheckSubReportChain(child, u"/data/reports/./main.vxf"), marvane::CmvException);
    EXPECT_THROW(CheckSubReportChain(child, u"/data/reports/child.vxf"), marvane::CmvException);
    EXPECT_NO_THROW(CheckSubReportChain(child, u"/data/reports/other.vxf"));
    // Sixteen levels above: the seventeenth is refused whatever it loads.
    std::vector<std::unique_ptr<CVXReport>> chain;
    chain.push_back(std::make_unique<CVXReport>());
    for (int i = 0; i < 16; ++i) {
        chain.push_back(std::make_unique<CVXReport>());
        chain.back()->SetParentReport(chain[chain.size() - 2].get());
    }
    EXPECT_NO_THROW(CheckSubReportChain(*chain[15], u"/x.vxf"));
    try {
        CheckSubReportChain(*chain[16], u"/x.vxf");
        ADD_FAILURE() << "no exception";
    } catch (const marvane::CmvException& e) {
        EXPECT_NE(Narrow(e.message()).find("16 levels"), std::string::npos);
    }
}
