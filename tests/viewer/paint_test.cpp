// The display grid on screen: hit codes, selection colours read back from the painted image,
// alternating rows per group instance, keys, repainted rectangles and scrolling.
#include <gtest/gtest.h>

#include "engine/model/grid/rowstatus.h"
#include "engine/model/report/report.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/dispreport.h"
#include "viewer/display/pagehelper.h"
#include "viewer/viewertest.h"

using namespace vexil;

namespace paint_test {

// Three columns of 100 pixels, rows and titles of 20, grouped by the first field (three records
// per group), columns from the left edge.
struct PaintBench {
    // Builds the display but does not start it, so a test can still change the host's settings
    // before it calls Start.
    explicit PaintBench(const std::string& groupsJson, int rows = 9, const std::string& titles = "",
                        int width = 640, int height = 480, double columnWidth = 100,
                        std::vector<std::string> fields = {"A", "B", "C"}) {
        viewertest::GridSpec spec;
        spec.fields = fields;
        spec.width = columnWidth;
        spec.rowHeight = 20;
        // Passing title cells doubles the title height, which leaves 20 pixels for each level of a
        // two-level title.
        spec.titleHeight = titles.empty() ? 20 : 40;
        spec.groupsJson = groupsJson;
        spec.titleCellsJson = titles;
        spec.contentKeys = R"("AlternatingBackColor":"0000FFFF")";
        std::vector<std::vector<std::string>> data;
        for (int i = 0; i < rows; ++i) {
            std::vector<std::string> row{"g" + std::to_string(i / 3)};
            for (size_t f = 1; f < fields.size(); ++f) row.push_back(fields[f] + std::to_string(i));
            data.push_back(row);
        }
        auto report = viewertest::MakeReport(viewertest::GridTemplate(spec),
                                             viewertest::RowsXml(spec.fields, data));
        report->PixelsPerUnitX = report->PixelsPerUnitY = 1.0;
        d = std::make_unique<viewertest::ViewerDisplay>(std::move(report), width, height);
        // Starting at the left edge puts x = 50, 150 and 250 inside the first, second and third
        // column, and the tests rely on these fixed points.
        d->host.settings.GridCenterView = false;
        d->host.settings.GridCanShrink = false;
    }
    CDispDetailGrid& G() { return d->Grid(); }
    // The pixel centre of a visible row entry (-1 when not visible).
    int RowY(int row) {
        // Row entries include group headers and footers, so with groups an entry number is not a
        // record number. The sum is in display units and is divided by 256 to give pixels.
        const int i = G().FindVisibleRow(row);
        if (i < 0) return -1;
        const VXDispRow& r = G().GetVisibleRows()[i];
        return (r.top + r.height / 2) / 256;
    }
    std::unique_ptr<viewertest::ViewerDisplay> d;
};

const char* kGroups = R"([{"Name":"G","ByFields":"A","GroupHeader":{"Height":20},"GroupFooter":{"Height":20}}])";

TEST(ViewerHitTest, CodesAtPoints) {
    // The group title AB spans A and B on the upper level and the leaf titles of A and B lie below
    // it, so 5 pixels down meets the group title and 30 pixels down a leaf.
    PaintBench b(kGroups, 9,
                 R"({"GroupTitle":true,"Name":"AB","Text":"AB","ColumnTitleCell":[
                     {"GroupTitle":false,"Column":"A","Text":"A"},{"GroupTitle":false,"Column":"B","Text":"B"}]},
                    {"GroupTitle":false,"Column":"C","Text":"C"})");
    ASSERT_TRUE(b.d->Start());
    CDispDetailGrid& g = b.G();
    const CDispColumn& a = *g.GetColumns()[0];
    const int aRight = (a.left + a.width) / 256;
    const int titleTop = g.GetInnerRect().top / 256;
    ASSERT_EQ(g.GetRowKind(0), 2);  // header, detail x3, footer, ...
    // A row in a hit is the entry number plus one, with 0 for no row: entry 2 reports 3. One pixel
    // from a title's right edge counts as the edge and three pixels do not. The right edge of A is
    // no edge of the group title AB, so the same x gives plain code 1 on the upper level.
    struct Case {
        const char* name;
        int x, y, code, row;
    } cases[] = {
        {"1 px left of a leaf title's right edge", aRight - 1, titleTop + 30, 2, 0},
        {"3 px left of it", aRight - 3, titleTop + 30, 0, 0},
        {"group title edge", (g.GetColumns()[1]->left + g.GetColumns()[1]->width) / 256 - 1,
         titleTop + 5, 3, 0},
        {"group title", aRight, titleTop + 5, 1, 0},
        {"detail row", aRight + 50, b.RowY(2), 4, 3},
        {"group header", 50, b.RowY(0), 5, 1},
        {"group footer", 50, b.RowY(4), 6, 5},
        {"outside the inner rectangle", 0, 0, 8, 0},
        {"empty space right of the columns", 500, b.RowY(2), 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VXDispHit hit = g.HitTest(c.x, c.y);
        EXPECT_EQ(hit.code, c.code);
        EXPECT_EQ(hit.row, c.row);
        if (c.code == 4) {
            EXPECT_EQ(hit.object, g.GetColumns()[1]->contentCell.get());
        }
    }
}

TEST(ViewerHitTest, OccupyHeadersAndGridsWithoutColumns) {
    PaintBench b(R"([{"Name":"G","ByFields":"A","GroupHeader":{"Height":20,"OccupyColumn":true,"OccupiedColumns":"A","SameAsColumn":false},"GroupFooter":{"Height":20}}])");
    ASSERT_TRUE(b.d->Start());
    CDispDetailGrid& g = b.G();
    // An occupying header has no row of its own (row entries: d d d f d d d f ...): over its
    // column the point hits the header with its block's first entry.
    ASSERT_EQ(g.GetRowKind(3), 3);
    const VXDispHit hit = g.HitTest(50, b.RowY(5));
    // Entry 5 is the second detail of the second block. The block's first entry is 4, reported as
    // 5 because hit rows count from one.
    EXPECT_EQ(hit.code, 7);
    EXPECT_EQ(hit.row, 5);
    // B is not among the occupied columns, so at the same height the point meets an ordinary
    // detail cell.
    EXPECT_EQ(g.HitTest(150, b.RowY(5)).code, 4);

    viewertest::GridSpec spec;
    spec.fields = {"A"};
    std::string t = viewertest::GridTemplate(spec);
    // The Visible key is slipped in before the first Width key, which belongs to the only column,
    // and the grid is left with no columns. The 8 characters replaced are the quoted name and its
    // colon.
    t.replace(t.find("\"Width\":"), 8, "\"Visible\":false,\"Width\":");
    viewertest::ViewerDisplay none(viewertest::MakeReport(t, viewertest::RowsXml(spec.fields, {{"1"}})));
    ASSERT_TRUE(none.Start());
    EXPECT_TRUE(none.Grid().GetColumns().empty());
    EXPECT_EQ(none.Grid().HitTest(100, 30).code, 9);
    none.Paint();  // draws only the background and the border
}

TEST(ViewerSelection, ColoursOfTheFocusedAndUnfocusedSelection) {
    PaintBench b("", 4);
    b.d->host.settings.SelectionBackColor = 0x0000FF;
    b.d->host.settings.SelectionForeColor = 0xFFFFFF;
    b.d->host.settings.RowSelection = false;
    ASSERT_TRUE(b.d->Start());
    b.G().SelectCell(1, 1, false);
    const int y = b.RowY(1);
    // Without focus the selection is paler: 50 (0x32) is added to each channel of the back colour
    // and stops at 255, so 0x0000FF becomes 0x3232FF. The white text darkens to 0xCCCCCC.
    struct Case {
        bool focus;
        uint32_t back, text;
    } cases[] = {{false, 0x3232FF, 0xCCCCCC}, {true, 0x0000FF, 0xFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus ? "focused" : "unfocused");
        b.d->host.focus = c.focus;
        b.d->Paint();
        // x = 198 lies just inside the right edge of column B, clear of its short text, so a
        // single pixel shows the back colour.
        EXPECT_EQ(b.d->Pixel(198, y), c.back);
        EXPECT_GT(b.d->CountColour(101, y - 9, 199, y + 9, c.back), 500);
        // Glyph edges are blended with the background, and only fully covered pixels have the
        // exact text colour; hence the low bound.
        EXPECT_GT(b.d->CountColour(101, y - 9, 199, y + 9, c.text), 3);
        // The cell beside it is not highlighted (row 1 shows the alternating colour).
        EXPECT_EQ(b.d->Pixel(250, y), 0x00FFFFu);
    }
    // A search hit shows in the system's highlight colours in place of the selection.
    ASSERT_TRUE(b.G().Search(u"C3", false, false, false, false, true));
    b.d->Paint();
    const int hit = b.RowY(3);
    EXPECT_EQ(b.d->Pixel(298, hit), 0xD77800u);
    EXPECT_GT(b.d->CountColour(201, hit - 9, 299, hit + 9, 0xFFFFFF), 0);
    // The cell selected before has fallen back to its row's alternating colour, although the
    // selection itself was not moved.
    EXPECT_EQ(b.d->Pixel(198, y), 0x00FFFFu);
}

TEST(ViewerSelection, AlternatingRowsRestartAtEachGroupInstance) {
    PaintBench b(kGroups, 6);
    // With a white selection colour, a highlighted first row would still read as white and could
    // not upset the expected colours.
    b.d->host.settings.SelectionBackColor = 0xFFFFFF;
    ASSERT_TRUE(b.d->Start());
    b.d->Paint();
    // Entries: header, 3 details, footer, header, 3 details, footer.
    const uint32_t yellow = 0x00FFFF, white = 0xFFFFFF;
    // Entry 6 is the fourth detail in all. If the alternation ran on across groups it would be
    // yellow; it is white because the count starts again with the group instance.
    const std::pair<int, uint32_t> rows[] = {{1, white}, {2, yellow}, {3, white},
                                             {6, white}, {7, yellow}, {8, white}};
    for (auto [row, colour] : rows) EXPECT_EQ(b.d->Pixel(250, b.RowY(row)), colour) << row;
}

TEST(ViewerSelection, KeysMoveTheSelection) {
    // Six columns of 100 pixels in a view of 250 force horizontal scrolling, without which the
    // scroll position could not be tested.
    PaintBench b("", 5, "", 250, 200, 100, {"A", "B", "C", "D", "E", "F"});
    b.d->host.settings.RowSelection = false;
    ASSERT_TRUE(b.d->Start());
    CDispDetailGrid& g = b.G();
    ASSERT_TRUE(g.IsHorzBarShown());
    g.SelectCell(2, 5, true);
    EXPECT_GT(g.GetHorzPos(), 0);
    // Right on the last column wraps to the first and scrolls back.
    EXPECT_TRUE(g.HandleKey(0x27, 0));
    EXPECT_EQ(g.GetSelectedColumn(), 0);
    EXPECT_EQ(g.GetHorzPos(), 0);
    // Wrapping works in both directions and stays in the same row: the next key down leads from
    // row 2 to row 3.
    EXPECT_TRUE(g.HandleKey(0x25, 0));
    EXPECT_EQ(g.GetSelectedColumn(), 5);
    EXPECT_TRUE(g.HandleKey(0x28, 0));
    EXPECT_EQ(g.GetSelectedRow(), 3);
    EXPECT_TRUE(g.HandleKey(0x26, 0));
    EXPECT_EQ(g.GetSelectedRow(), 2);
    EXPECT_TRUE(g.HandleKey(0x46, 4));
    EXPECT_EQ(b.d->host.searchesOpened.size(), 1u);
    // With row selection the cell keys do nothing.
    b.d->host.settings.RowSelection = true;
    // A false result tells the caller that the key was not used. The setting is read when the key
    // arrives, so changing it after Start takes effect at once.
    for (int key : {0x25, 0x27, 0x24, 0x23}) {
        EXPECT_FALSE(g.HandleKey(key, 0)) << key;
        EXPECT_EQ(g.GetSelectedColumn(), 5);
    }
}

TEST(ViewerSelection, AMoveRepaintsOnlyTheOldAndTheNewCell) {
    PaintBench b("", 5);
    b.d->host.settings.RowSelection = false;
    ASSERT_TRUE(b.d->Start());
    CDispDetailGrid& g = b.G();
    g.SelectCell(1, 0, false);
    // Drops the rectangles gathered by Start and by the first selection, so that the next call
    // returns only those of the move.
    b.d->host.TakeInvalidated();
    g.SelectCell(3, 2, false);
    const std::vector<RECT> rects = b.d->host.TakeInvalidated();
    ASSERT_EQ(rects.size(), 2u);
    const auto& rows = g.GetVisibleRows();
    const CDispColumn& a = *g.GetColumns()[0];
    const CDispColumn& c = *g.GetColumns()[2];
    // The old cell is reported first, then the new one. Without groups the entry, the record and
    // the index among the visible rows are the same number here, so rows[1] is record 1.
    EXPECT_EQ(rects[0], DispToPixels(RECT{a.left, rows[1].top, a.left + a.width, rows[1].top + rows[1].height}));
    EXPECT_EQ(rects[1], DispToPixels(RECT{c.left, rows[3].top, c.left + c.width, rows[3].top + rows[3].height}));
    // The host is handed the cell that was left, (1, 0), not the new one, (3, 2).
    EXPECT_EQ(b.d->host.selectionChanges.back(), std::make_pair(1, 0));
}

TEST(ViewerScrolling, AListStillFetchingScrollsFiveScreensOn) {
    PaintBench b("", 5);
    b.d->host.settings.BatchFinished = false;
    ASSERT_TRUE(b.d->Start());
    CDispDetailGrid& g = b.G();
    EXPECT_TRUE(g.IsVertBarShown());
    // Five rows would fit without a bar. While records are still to come, the range reaches about
    // five screens; one of them is in view, which leaves at least four to scroll.
    const int32_t screen = g.GetDataHeight() / g.GetContent().height;
    EXPECT_GE(g.GetMaxVertPos(), 4 * screen);
    g.VScrollRows(3);
    EXPECT_GT(b.d->host.fetches, 0);
}

TEST(ViewerScrolling, ScrollingOntoAHiddenRowSkipsIt) {
    PaintBench b("", 60, "", 640, 200);
    ASSERT_TRUE(b.d->Start());
    CDispDetailGrid& g = b.G();
    ASSERT_TRUE(g.IsVertBarShown());
    // Height 0 hides row 4. Scrolling down by 4 would land on it and moves on to 5; one step up
    // from 5 passes over it again to 3.
    g.GetRowStatusList().SetStatus(4, 0);
    g.VScrollRows(4);
    EXPECT_EQ(g.GetVertPos(), 5);
    EXPECT_EQ(g.FirstVisibleRow(), 5);
    g.VScrollRows(-1);
    EXPECT_EQ(g.FirstVisibleRow(), 3);
    // Page down starts with the row after the last but one shown.
    const int32_t beforeLast = g.GetVisibleRows()[g.GetVisibleRows().size() - 2].row;
    g.ScrollRequest(true, 3);
    EXPECT_EQ(g.FirstVisibleRow(), beforeLast + 1);
}

}  // namespace paint_test
