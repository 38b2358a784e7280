// Column titles under the mouse (sorting clicks, dragging, resizing) by pointer calls injected
// into the grid, the sort text and writing the column layout back into the template.
#include <gtest/gtest.h>

#include "engine/data/recordset.h"
#include "engine/model/grid/columns.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/textlayout.h"
#include "viewer/display/dispcontrols.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/dispreport.h"
#include "viewer/viewertest.h"

using namespace vexil;

namespace columns_test {

class SortSink : public IvxReportHost {
public:
    void OnBeforeSort(CVXReport*, CVXRecordset* rs, const char16_t* fields) override {
        seen.push_back(fields);
        seenOnRecordset.push_back(rs->SortFields);
    }
    std::vector<std::u16string> seen;
    std::vector<std::u16string> seenOnRecordset;
};

struct ColumnsBench {
    explicit ColumnsBench(const std::string& contentCells = "", const std::string& gridKeys = "") {
        viewertest::GridSpec spec;
        spec.fields = {"Name", "Amount", "City"};
        spec.width = 100;
        spec.rowHeight = 20;
        spec.titleHeight = 20;
        spec.contentCellsJson = contentCells;
        spec.gridKeys = gridKeys;
        auto report = viewertest::MakeReport(
            viewertest::GridTemplate(spec),
            viewertest::RowsXml(spec.fields, {{"b", "20", "Oslo"}, {"a", "30", "Kyoto"},
                                              {"c", "10", "Oslo"}, {"a", "10", "Accra"}}));
        report->PixelsPerUnitX = report->PixelsPerUnitY = 1.0;
        report->SetHostLink(&sink);
        d = std::make_unique<viewertest::ViewerDisplay>(std::move(report));
        d->host.settings.Resortable = true;
        d->host.settings.GridCenterView = false;
    }
    ~ColumnsBench() { d->report->SetHostLink(nullptr); }
    CDispDetailGrid& G() { return d->Grid(); }
    // A click in the middle of a column's title (shift flags as the view passes them).
    void ClickTitle(int column, int flags = 0) {
        const CDispColumn& c = *G().GetColumns()[column];
        const int x = (c.left + c.width / 2) / 256, y = G().GetInnerRect().top / 256 + 10;
        G().OnMouseDown(flags, x, y);
        G().OnMouseUp(flags, x, y);
    }
    std::u16string Cell(int row, int column) {
        G().SelectCell(row, column, false);
        return G().GetCellText(column);
    }
    std::u16string Column(int column) {
        std::u16string out;
        for (int r = 0; r < 4; ++r) out += (r ? u"," : u"") + Cell(r, column);
        return out;
    }
    SortSink sink;
    std::unique_ptr<viewertest::ViewerDisplay> d;
};

TEST(ViewerColumns, ClicksSortUpDownAndAddKeys) {
    ColumnsBench b;
    ASSERT_TRUE(b.d->Start());
    b.d->Paint();
    b.ClickTitle(1);
    EXPECT_EQ(b.G().GetSortColumnsText(), u"Amount");
    EXPECT_EQ(b.Column(1), u"10,10,20,30");
    // What was laid out for a record before the sort is not drawn for the record there now.
    b.d->Paint();
    b.G().SelectCell(0, 1, false);
    auto& box = static_cast<CDispTextBox&>(*b.G().GetColumns()[1]->contentCell->children.at(0));
    ASSERT_NE(box.GetTextLayout(), nullptr);
    EXPECT_EQ(box.GetTextLayout()->GetText(), u"10");
    b.ClickTitle(1);
    EXPECT_EQ(b.G().GetSortColumnsText(), u"Amount DESC");
    EXPECT_EQ(b.Column(1), u"30,20,10,10");
    b.ClickTitle(0, 1);  // Shift: a second key
    EXPECT_EQ(b.G().GetSortColumnsText(), u"Amount DESC;Name");
    EXPECT_EQ(b.Column(0), u"a,b,a,c");
    b.ClickTitle(0);  // plain click on the second key: it alone, reversed
    EXPECT_EQ(b.G().GetSortColumnsText(), u"Name DESC");
    EXPECT_EQ(b.Column(0), u"c,b,a,a");
    // The recordset's sort setting is back after every sort; BeforeSort saw the sort text.
    EXPECT_EQ(b.d->report->GetDetailGrid()->GetRecordset()->SortFields, u"");
    ASSERT_EQ(b.sink.seen.size(), 4u);
    EXPECT_EQ(b.sink.seen[2], u"Amount DESC;Name");
    EXPECT_EQ(b.sink.seenOnRecordset[2], u"Amount DESC;Name");
}

TEST(ViewerColumns, SortTextAndTitlesThatDoNotSort) {
    ColumnsBench b;
    ASSERT_TRUE(b.d->Start());
    b.G().SetSortColumnsText(u"Amount DESC;Nothing");
    EXPECT_EQ(b.G().GetSortColumnsText(), u"Amount DESC");
    EXPECT_EQ(b.Column(1), u"30,20,10,10");

    ColumnsBench p(R"({"Column":"Name","FreeCell":true,"Control":[{"Type":"PictureBox","Name":"P","Width":1,"Height":0.5}]},
                    {"Column":"Amount","FreeCell":true,"Control":[{"Type":"FieldBox","Name":"F1","DataField":"Amount","Width":1,"Height":0.5},{"Type":"StaticBox","Name":"S","Width":1,"Height":0.5}]},
                    {"Column":"City","DataField":"City"})");
    ASSERT_TRUE(p.d->Start());
    p.ClickTitle(0);
    p.ClickTitle(1);
    EXPECT_EQ(p.G().GetSortColumnsText(), u"");
    EXPECT_TRUE(p.sink.seen.empty());
    p.ClickTitle(2);
    EXPECT_EQ(p.G().GetSortColumnsText(), u"City");
}

TEST(ViewerColumns, PressesThatMoveStillSortUnlessTheyDrag) {
    for (bool move : {true, false}) {
        ColumnsBench b;
        b.d->host.settings.ColumnMove = move;
        ASSERT_TRUE(b.d->Start());
        CDispDetailGrid& g = b.G();
        const CDispColumn& c = *g.GetColumns()[1];
        const int x = (c.left + c.width / 2) / 256, y = g.GetInnerRect().top / 256 + 10;
        g.OnMouseDown(0, x, y);
        g.OnMouseMove(0, x + 1, y);  // inside the drag rectangle
        g.OnMouseMove(0, x + 20, y);
        g.OnMouseUp(0, x + 20, y);
        EXPECT_EQ(g.GetSortColumnsText(), move ? u"" : u"Amount") << move;
        EXPECT_EQ(g.GetStateKind(), 0);
    }
}

TEST(ViewerColumns, DraggingTitles) {
    ColumnsBench b("", R"("FixCols":1)");
    ASSERT_TRUE(b.d->Start());
    CDispDetailGrid& g = b.G();
    const int y = g.GetInnerRect().top / 256 + 10;
    auto centre = [&](int i) {
        const CDispColumn& c = *g.GetColumns()[i];
        return (c.left + c.width / 2) / 256;
    };
    // A fixed column does not drag.
    g.OnMouseDown(0, centre(0), y);
    g.OnMouseMove(0, centre(0) + 30, y);
    EXPECT_EQ(g.GetStateKind(), 0);
    g.OnMouseUp(0, centre(0) + 30, y);
    EXPECT_TRUE(b.d->host.feedbackLines.empty());
    // A drop on itself changes nothing; the marker is drawn and erased alike.
    b.d->host.columnLayoutChanges = 0;
    g.OnMouseDown(0, centre(1), y);
    g.OnMouseMove(0, centre(1) + 10, y);
    EXPECT_EQ(g.GetStateKind(), 1);
    g.OnMouseUp(0, centre(1) + 10, y);
    ASSERT_EQ(b.d->host.feedbackLines.size(), 2u);
    EXPECT_EQ(b.d->host.feedbackLines[0], b.d->host.feedbackLines[1]);
    EXPECT_EQ(b.d->host.feedbackLines[0].penWidth, 4);
    EXPECT_EQ(b.d->host.columnLayoutChanges, 0);
    // Amount dragged onto City moves it after City; not among the fixed columns.
    g.OnMouseDown(0, centre(1), y);
    g.OnMouseMove(0, centre(1) + 10, y);
    g.OnMouseMove(0, centre(0), y);
    g.OnMouseMove(0, centre(2) + 20, y);
    g.OnMouseUp(0, centre(2) + 20, y);
    ASSERT_EQ(g.GetColumns().size(), 3u);
    EXPECT_EQ(g.GetColumns()[1]->GetColumn().Name, u"City");
    EXPECT_EQ(g.GetColumns()[2]->GetColumn().Name, u"Amount");
    EXPECT_EQ(b.d->host.columnLayoutChanges, 1);
    // The template keeps its order until the layout is posted.
    CVXColumnTitleCells& cells = b.d->report->GetDetailGrid()->ColumnTitle.TitleCells;
    EXPECT_EQ(cells.Item(2)->GetNameText(), u"Amount");
}

TEST(ViewerColumns, ResizingAndPostingTheLayout) {
    ColumnsBench b;
    ASSERT_TRUE(b.d->Start());
    CDispDetailGrid& g = b.G();
    const int y = g.GetInnerRect().top / 256 + 10;
    const CDispColumn& name = *g.GetColumns()[0];
    const int edge = (name.left + name.width) / 256;
    // Drag the edge 40 pixels right: 140 pixels wide.
    g.OnMouseDown(0, edge - 1, y);
    g.OnMouseMove(0, edge + 20, y);  // leaves the drag rectangle: the resizing starts
    EXPECT_EQ(g.GetStateKind(), 2);
    g.OnMouseMove(0, edge + 40, y);
    g.OnMouseUp(0, edge + 40, y);
    EXPECT_EQ(g.GetColumns()[0]->width, 140 * 256);
    // Past the column's own left edge: width 0.
    const CDispColumn& amount = *g.GetColumns()[1];
    const int aEdge = (amount.left + amount.width) / 256, aLeft = amount.left / 256;
    g.OnMouseDown(0, aEdge, y);
    g.OnMouseMove(0, aLeft, y);
    g.OnMouseMove(0, aLeft - 30, y);
    g.OnMouseUp(0, aLeft - 30, y);
    EXPECT_EQ(g.GetColumns()[1]->width, 0);
    // Move City first, then post: the template's titles in display order, widths in report units.
    auto& cells = b.d->report->GetDetailGrid()->ColumnTitle.TitleCells;
    g.SetColumnVisible(u"Amount", false);
    g.PostColumnLayout();
    EXPECT_EQ(cells.Item(1)->GetNameText(), u"Name");
    EXPECT_FALSE(cells.Item(2)->GetVisible());
    EXPECT_DOUBLE_EQ(b.d->report->GetDetailGrid()->ColumnByName(u"Name")->Width, 140.0);
    EXPECT_DOUBLE_EQ(b.d->report->GetDetailGrid()->ColumnByName(u"Amount")->Width, 0.0);
    EXPECT_DOUBLE_EQ(b.d->report->GetDetailGrid()->ColumnByName(u"City")->Width, 100.0);
}

TEST(ViewerColumns, CursorsOverTitles) {
    ColumnsBench b;
    ASSERT_TRUE(b.d->Start());
    CDispDetailGrid& g = b.G();
    const int y = g.GetInnerRect().top / 256 + 10;
    const CDispColumn& c = *g.GetColumns()[0];
    EXPECT_TRUE(g.SetCursorForPoint((c.left + c.width) / 256, y));
    EXPECT_EQ(b.d->host.cursor, kDispCursorSizeWE);
    EXPECT_TRUE(g.SetCursorForPoint(c.left / 256 + 20, y));
    EXPECT_EQ(b.d->host.cursor, kDispCursorDragColumn);
    b.d->host.settings.ColumnMove = false;
    EXPECT_FALSE(g.SetCursorForPoint(c.left / 256 + 20, y));
}

}  // namespace columns_test
