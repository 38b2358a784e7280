// Design controls: their geometry on the design surface (handles, hit tests, resizing, line ends,
// the position handler, snapping), their placement in cells (Dock, Anchor, Center, alignment to
// detail-grid columns, unit changes) and the setters' refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/lang.h"
#include "designer/model/barcode.h"
#include "designer/model/graphicboxes.h"
#include "designer/model/mementos.h"
#include "designer/model/sections.h"
#include "designcontrols.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"

using namespace designtest;

namespace controls_test {

class DesignControls : public DesignControlTest {
protected:
    // The control at (left, top) with the size, design units.
    template <class T = CDSControl>
    T& Placed(int32_t type, int32_t left, int32_t top, int32_t width, int32_t height) {
        T& c = Add<T>(type);
        c.SetBounds(left, top, width, height);
        return c;
    }
    // Notes of the change word delivered since the last call.
    size_t Delivered(uint32_t change) {
        size_t n = 0;
        for (const auto& note : host.TakeDelivered())
            if (note.change == change) ++n;
        return n;
    }
};

std::string Text(const VXRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Eight 7-pixel handles centred on the corners and edge middles, with their cursors; a box of
// two design units is hit 3 pixels either side of its middle and missed 4 pixels off.
TEST_F(DesignControls, HandlesAndHitTests) {
    CDSControl& box = Placed(vxctShapeBox, 10000, 5000, 20001, 10000);
    ASSERT_EQ(box.GetHandleCount(), 8);
    const int32_t midX = (10000 - 896 + 30001 - 896) / 2, midY = (5000 - 896 + 15000 - 896) / 2;
    const struct {
        int32_t x, y;
        DSCursor cursor;
    } handles[] = {
        {10000 - 896, 5000 - 896, DSCursor::SizeNWSE}, {midX, 5000 - 896, DSCursor::SizeNS},
        {30001 - 896, 5000 - 896, DSCursor::SizeNESW}, {10000 - 896, midY, DSCursor::SizeWE},
        {30001 - 896, midY, DSCursor::SizeWE},         {10000 - 896, 15000 - 896, DSCursor::SizeNESW},
        {midX, 15000 - 896, DSCursor::SizeNS},         {30001 - 896, 15000 - 896, DSCursor::SizeNWSE},
    };
    for (int32_t h = 0; h < 8; ++h) {
        SCOPED_TRACE(h);
        const auto& e = handles[h];
        EXPECT_EQ(Text(box.GetHandleRect(h)), Text({e.x, e.y, e.x + 1792, e.y + 1792}));
        EXPECT_EQ(box.GetHandleCursor(h), e.cursor);
    }

    CDSControl& thin = Placed(vxctStaticBox, 50000, 20000, 2, 2);
    const struct {
        int32_t dx;
        bool hit;
    } points[] = {{0, true}, {-768, true}, {768, true}, {-1024, false}, {1024, false}};
    for (const auto& p : points) {
        EXPECT_EQ(thin.HitTest({50001 + p.dx, 20001}), p.hit) << p.dx;
        EXPECT_EQ(thin.HitTest({50001, 20001 + p.dx}), p.hit) << p.dx;
    }
    // The same through window pixels at zoom 2: 3 pixels are 1.5 at zoom 1.
    host.zoom = 2.0;
    const VXPoint origin = {cell->GetRect().left, cell->GetRect().top};
    const int32_t wx = static_cast<int32_t>((origin.x + 50001) * 2 / 256.0 + 0.5);
    const int32_t wy = static_cast<int32_t>((origin.y + 20001) * 2 / 256.0 + 0.5);
    EXPECT_TRUE(thin.HitTestWindowPoint({wx + 6, wy}));
    EXPECT_FALSE(thin.HitTestWindowPoint({wx + 9, wy}));
}

// A line is hit on its course in every direction, within its pen and 4 pixels; a point 5 pixels
// off a 0-width line is missed.
TEST_F(DesignControls, LineHitTests) {
    const struct {
        const char* what;
        int32_t x1, y1, x2, y2;
    } lines[] = {
        {"right and down", 0, 0, 40000, 20000}, {"left and down", 40000, 0, 0, 20000},
        {"right and up", 0, 20000, 40000, 0},   {"left and up", 40000, 20000, 0, 0},
        {"vertical", 20000, 0, 20000, 30000},   {"horizontal", 0, 10000, 40000, 10000},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l.what);
        auto& line = Add<CDSLine>(vxctLine);
        line.Pen.width = 0;
        const DSUnitFactors& f = report.GetUnitFactors();
        line.SetEndPoint(0, l.x1 / f.horizontal, l.y1 / f.vertical);
        line.SetEndPoint(1, l.x2 / f.horizontal, l.y2 / f.vertical);
        EXPECT_EQ(line.GetX1(), l.x1);
        EXPECT_EQ(line.GetY2(), l.y2);
        const double dx = l.x2 - l.x1, dy = l.y2 - l.y1, length = std::hypot(dx, dy);
        for (double t : {0.25, 0.5, 0.75}) {
            const double x = l.x1 + dx * t, y = l.y1 + dy * t;
            const VXPoint on = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
            EXPECT_TRUE(line.HitTest(on)) << t;
            // 5 pixels off at right angles.
            const VXPoint off = {static_cast<int32_t>(x - dy / length * 1280),
                                 static_cast<int32_t>(y + dx / length * 1280)};
            EXPECT_FALSE(line.HitTest(off)) << t;
            const VXPoint near = {static_cast<int32_t>(x - dy / length * 768),
                                  static_cast<int32_t>(y + dx / length * 768)};
            EXPECT_TRUE(line.HitTest(near)) << t;
        }
        cell->DeleteControl(line);
    }
}

// The handle table's rules; a dragged edge stops at the opposite one.
TEST_F(DesignControls, ResizeRules) {
    const VXRect r = {1000, 2000, 5000, 8000};
    const struct {
        int32_t handle, dx, dy;
        VXRect expected;
    } rows[] = {
        {0, 100, 200, {1100, 2200, 5000, 8000}},  {1, 100, 200, {1000, 2200, 5000, 8000}},
        {2, 100, 200, {1000, 2200, 5100, 8000}},  {3, 100, 200, {1100, 2000, 5000, 8000}},
        {4, 100, 200, {1000, 2000, 5100, 8000}},  {5, 100, 200, {1100, 2000, 5000, 8200}},
        {6, 100, 200, {1000, 2000, 5000, 8200}},  {7, 100, 200, {1000, 2000, 5100, 8200}},
        // Past the opposite edge: a zero width or height there.
        {3, 9000, 0, {5000, 2000, 5000, 8000}},   {4, -9000, 0, {1000, 2000, 1000, 8000}},
        {1, 0, 9000, {1000, 8000, 5000, 8000}},   {6, 0, -9000, {1000, 2000, 5000, 2000}},
        {0, 9000, 9000, {5000, 8000, 5000, 8000}}, {7, -9000, -9000, {1000, 2000, 1000, 2000}},
    };
    CDSControl& box = Placed(vxctStaticBox, r.left, r.top, r.right - r.left, r.bottom - r.top);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.handle);
        EXPECT_EQ(Text(ResizeRectByHandle(r, row.handle, row.dx, row.dy)), Text(row.expected));
        EXPECT_EQ(Text(box.GetResizedRect(row.handle, {row.dx, row.dy})), Text(row.expected));
    }
}

// Dragging a line's end: the bounding rectangle and the direction flags follow; one undo step.
TEST_F(DesignControls, LineEndDrags) {
    host.shiftDown = true;  // no snapping to the design grid
    auto& line = Placed<CDSLine>(vxctLine, 10000, 10000, 20000, 5000);
    ASSERT_EQ(line.GetHandleCount(), 2);
    EXPECT_EQ(line.GetHandleCursor(0), DSCursor::Cross);
    const size_t steps = host.history.GetStepCount();
    // The second end to the left of the first and above it.
    line.DragEndPoint(1, {-30000, -8000});
    EXPECT_EQ(host.history.GetStepCount(), steps + 1);
    EXPECT_FALSE(line.StartAtLeft);
    EXPECT_FALSE(line.StartAtTop);
    EXPECT_EQ(line.Left.device, 0);
    EXPECT_EQ(line.Width.device, 10000);
    EXPECT_EQ(line.Top.device, 7000);
    EXPECT_EQ(line.Height.device, 3000);
    EXPECT_EQ(line.GetX1(), 10000);
    EXPECT_EQ(line.GetX2(), 0);
    EXPECT_EQ(line.GetY1(), 10000);
    EXPECT_EQ(line.GetY2(), 7000);
    EXPECT_EQ(Text(line.GetResizedRect(0, {-15000, 0})), Text({-5000, 7000, 0, 10000}));
    // Undone, the line is back.
    host.history.Undo();
    EXPECT_TRUE(line.StartAtLeft);
    EXPECT_EQ(line.GetX2(), 30000);
    // Handles of a solid horizontal line sit below it by half its pen.
    auto& flat = Placed<CDSLine>(vxctLine, 0, 20000, 10000, 0);
    flat.Pen.width = 2;
    flat.Pen.style = 0;
    EXPECT_EQ(Text(flat.GetHandleRect(0)), Text({-896, 20000 - 896 + 256, 896, 20000 + 896 + 256}));
}

// A sink that records the feedback polylines.
struct Feedback : IDSDragFeedback {
    void DrawPolyline(const std::vector<VXPoint>& points, const DSPen* pen) override {
        lines.push_back(points);
        pens.push_back(pen ? pen->width : -1);
    }
    std::vector<std::vector<VXPoint>> lines;
    std::vector<double> pens;
};

// SetBounds sets the four lengths with the position handler run once; the drag feedback of a
// box is its closed outline, of a line the line with its own pen.
TEST_F(DesignControls, SetBoundsAndDragFeedback) {
    CDSControl& box = Placed(vxctStaticBox, 0, 0, 10000, 5000);
    // Centred, the position handler re-arranges the cell and reports what the arrangement moved.
    box.Center = 1;
    host.TakeDelivered();
    box.SetBounds(2000, 3000, 12000, 6000);
    EXPECT_EQ(Delivered(0x20), 1u);
    const int32_t centred = (cell->GetRect().right - cell->GetRect().left - 12000) / 2;
    EXPECT_NEAR(box.GetRect().left, centred, 1);
    EXPECT_EQ(Text({0, box.GetRect().top, box.GetRect().right - box.GetRect().left, box.GetRect().bottom}),
              Text({0, 3000, 12000, 9000}));
    box.SetBounds(box.GetRect().left, 3000, 12000, 6000);
    EXPECT_EQ(Delivered(0x20), 0u);  // nothing moved
    box.Center = 0;
    // Anchored left and top, a move only repaints.
    box.Anchor = 3;
    box.SetBounds(0, 0, 1000, 1000);
    EXPECT_EQ(Delivered(0x20), 0u);

    Feedback sink;
    box.DrawDragFeedback(sink, -1, {10, 20, 50, 60}, {0, 0});
    ASSERT_EQ(sink.lines.size(), 1u);
    const std::vector<VXPoint> outline = {{10, 20}, {50, 20}, {50, 60}, {10, 60}, {10, 20}};
    ASSERT_EQ(sink.lines[0].size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sink.lines[0][i].x, outline[i].x) << i;
        EXPECT_EQ(sink.lines[0][i].y, outline[i].y) << i;
    }
    EXPECT_EQ(sink.pens[0], -1);
    auto& line = Placed<CDSLine>(vxctLine, 0, 0, 25600, 0);
    line.Pen.width = 3;
    line.DrawDragFeedback(sink, 1, line.GetWindowRect(), {2560, 2560});
    ASSERT_EQ(sink.lines.size(), 2u);
    ASSERT_EQ(sink.lines[1].size(), 2u);
    EXPECT_EQ(sink.lines[1][1].x - sink.lines[1][0].x, 110);  // 100 pixels and the drag's 10
    EXPECT_EQ(sink.lines[1][1].y - sink.lines[1][0].y, 10);
    EXPECT_EQ(sink.pens[1], 3);
}

// A moved rectangle snaps its moved edges to the design grid with one object selected and Shift
// up; Shift held leaves it where the mouse put it.
TEST_F(DesignControls, SnappingAndShift) {
    report.AlignToGrid = true;
    report.GridColsPerUnit = 4;  // 0.25 cm
    report.GridRowsPerUnit = 4;
    const int32_t q = Cm(0.25);
    CDSControl& box = Placed(vxctStaticBox, 0, 0, Cm(2), Cm(1));
    host.selection = {&box};
    const VXRect before = box.GetRect();
    VXRect moved = {before.left + q + 300, before.top + 2 * q - 200, before.right + q + 300,
                    before.bottom + 2 * q - 200};
    VXRect snapped = moved;
    report.SnapMovedRectToGrid(snapped, before);
    EXPECT_NEAR(snapped.left, q, 2);
    EXPECT_NEAR(snapped.top, 2 * q, 2);
    EXPECT_EQ(snapped.right - snapped.left, before.right - before.left);  // the width kept
    host.shiftDown = true;
    VXRect free = moved;
    report.SnapMovedRectToGrid(free, before);
    EXPECT_EQ(Text(free), Text(moved));
    // Two objects selected: no snapping either.
    host.shiftDown = false;
    host.selection = {&box, cell};
    free = moved;
    report.SnapMovedRectToGrid(free, before);
    EXPECT_EQ(Text(free), Text(moved));
}

// Dock, Anchor and Center after the cell grew by (dx, dy), in a 16 x 3 cm cell.
TEST_F(DesignControls, DockAnchorAndCenter) {
    const int32_t w = cell->GetRect().right - cell->GetRect().left;
    const int32_t h = cell->GetRect().bottom - cell->GetRect().top;
    const int32_t dx = 2560, dy = 1280;
    const VXRect start = {1000, 2000, 11000, 7000};
    const int32_t bw = 10000, bh = 5000;
    const struct {
        const char* what;
        int32_t dock, anchor, center;
        VXRect expected;  // after the cell grew
    } rows[] = {
        {"anchor left top", 0, 3, 0, start},
        {"anchor right", 0, 2 | 4, 0, {1000 + dx, 2000, 11000 + dx, 7000}},
        {"anchor left right", 0, 1 | 2 | 4, 0, {1000, 2000, 11000 + dx, 7000}},
        {"anchor bottom", 0, 1 | 8, 0, {1000, 2000 + dy, 11000, 7000 + dy}},
        {"anchor top bottom", 0, 1 | 2 | 8, 0, {1000, 2000, 11000, 7000 + dy}},
        {"dock left", 1, 3, 0, {0, 0, bw, h + dy}},
        {"dock top", 2, 3, 0, {0, 0, w + dx, bh}},
        {"dock right", 3, 3, 0, {w + dx - bw, 0, w + dx, h + dy}},
        {"dock bottom", 4, 3, 0, {0, h + dy - bh, w + dx, h + dy}},
        {"dock fill", 5, 3, 0, {0, 0, w + dx, h + dy}},
        {"center horizontal", 0, 3, 1, {(w + dx - bw) / 2, 2000, (w + dx - bw) / 2 + bw, 7000}},
        {"center vertical", 0, 3, 2, {1000, (h + dy - bh) / 2, 11000, (h + dy - bh) / 2 + bh}},
        {"center both",
         0,
         3,
         3,
         {(w + dx - bw) / 2, (h + dy - bh) / 2, (w + dx - bw) / 2 + bw, (h + dy - bh) / 2 + bh}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        header->SetHeightValue(3.0);
        header->LayoutCells(true);
        const VXRect rect = cell->GetRect();
        ASSERT_EQ(rect.right - rect.left, w);
        CDSControl& c = Placed(vxctStaticBox, start.left, start.top, bw, bh);
        c.Anchor = r.anchor;
        cell->SetRect({rect.left, rect.top, rect.right + dx, rect.bottom + dy}, true);
        // Dock and Center place the control whatever moved the cell; Anchor follows the change.
        c.Dock = r.dock;
        c.Center = r.center;
        if (r.dock || r.center) c.OnBoundsChanged();
        const VXRect got = c.GetRect();
        EXPECT_NEAR(got.left, r.expected.left, 1);
        EXPECT_NEAR(got.top, r.expected.top, 1);
        EXPECT_NEAR(got.right, r.expected.right, 1);
        EXPECT_NEAR(got.bottom, r.expected.bottom, 1);
        cell->DeleteControl(c);
        cell->SetRect(rect, false);
    }
}

// Two docked controls share the cell's area in list order: the first docked at the top takes its
// strip, the second starts below it; the Dock setter moves a control last and records the order
// step with its old place.
TEST_F(DesignControls, DockedControlsShareTheArea) {
    CDSControl& first = Placed(vxctStaticBox, 0, 0, 10000, 4000);
    CDSControl& second = Placed(vxctStaticBox, 0, 0, 10000, 3000);
    CDSControl& third = Placed(vxctStaticBox, 20000, 1000, 4000, 4000);
    ASSERT_EQ(cell->GetControlIndex(first), 0);
    EXPECT_EQ(WriteProperty(u"Dock", dsclass::kControl, first, int32_t{2}), u"");
    EXPECT_EQ(cell->GetControlIndex(first), 2);  // last
    // The history holds the property step and the order step with the old place.
    ASSERT_GE(host.history.GetStepCount(), 2u);
    EXPECT_EQ(WriteProperty(u"Dock", dsclass::kControl, second, int32_t{2}), u"");
    EXPECT_EQ(cell->GetControlIndex(second), 2);
    const int32_t width = cell->GetRect().right - cell->GetRect().left;
    EXPECT_EQ(Text(first.GetRect()), Text({0, 0, width, 4000}));
    EXPECT_EQ(Text(second.GetRect()), Text({0, 4000, width, 7000}));
    EXPECT_EQ(Text(third.GetRect()), Text({20000, 1000, 24000, 5000}));
    EXPECT_EQ(WriteProperty(u"Dock", dsclass::kControl, second, int32_t{6}),
              marvane::GetLangText(24214));
}

// The Dock setter's order step names the control and its former place.
TEST_F(DesignControls, TheDockSettersOrderStep) {
    CDSControl& first = Placed(vxctStaticBox, 0, 0, 10000, 4000);
    Placed(vxctStaticBox, 0, 0, 10000, 3000);
    const size_t steps = host.history.GetStepCount();
    EXPECT_EQ(WriteProperty(u"Dock", dsclass::kControl, first, int32_t{1}), u"");
    ASSERT_EQ(host.history.GetStepCount(), steps + 2);  // the property, then the order
    const auto* order = dynamic_cast<const CObjectOrderMemento*>(&host.history.GetStep(steps + 1));
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->GetPosition(), 0);
}

// Alignment to the columns of the detail grid: which edges follow, the borders' amounts, the
// grid's ends, and no grid or no column unbinding.
TEST_F(DesignControls, ColumnAlignment) {
    FakeGrid& grid = Grid();
    grid.AddColumn(u"ColA", 0, 10000);
    grid.AddColumn(u"ColB", 10000, 8000);
    grid.AddColumn(u"ColC", 18000, 6000);
    grid.leftBorder = 512;
    grid.rightBorder = 768;
    grid.columnLine = 256;
    const std::u16string gridRight = marvane::GetLangText(28335);
    const std::u16string gridLeft = marvane::GetLangText(28334);
    const struct {
        const char* what;
        std::u16string align, alignEx;
        int32_t side;
        bool bordered;
        int32_t left, width;
    } rows[] = {
        {"one column, both edges", u"ColB", u"", 3, false, 10000, 8000 - 256},
        {"columns 2 to 3", u"ColB", u"ColC", 3, false, 10000, 14000},
        {"columns reversed", u"ColC", u"ColB", 3, false, 10000, 14000},
        {"bordered over 2 to 3", u"ColB", u"ColC", 3, true, 10000 - 256, 14000 + 256 + 768},
        {"bordered first column", u"ColA", u"", 3, true, -512, 10000 + 512},
        {"the right end only", u"", gridRight, 3, false, 18000, 6000},
        {"left end to right end", gridLeft, gridRight, 3, false, 0, 24000},
        {"right side keeps the width", u"ColA", u"ColB", 2, false, 18000 - 256 - 3000, 3000},
        {"left side keeps the width", u"ColB", u"", 1, false, 10000, 3000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        CDSControl& c = Placed(vxctStaticBox, 500, 0, 3000, 2000);
        c.AlignColumnSide = r.side;
        if (r.bordered) {
            c.Border.styles = 1 | 4;
            c.Border.pen.width = 1;
        }
        c.SetAlignColumnName(r.align);
        c.SetAlignColumnExName(r.alignEx);
        EXPECT_EQ(c.Left.device, r.left);
        EXPECT_EQ(c.Width.device, r.width);
        cell->DeleteControl(c);
    }
    // A name that is no column is refused with its text; the binding stays.
    CDSControl& c = Placed(vxctStaticBox, 500, 0, 3000, 2000);
    c.SetAlignColumnName(u"ColA");
    EXPECT_NE(RefusalOf([&] { c.SetAlignColumnName(u"Nope"); }).find(u"Nope"),
              std::u16string::npos);
    EXPECT_EQ(c.AlignColumn.column, grid.FindColumnByName(u"ColA"));
    // Aligned with Anchor left and top, a growing cell leaves it; with Anchor bottom it follows.
    const VXRect rect = cell->GetRect();
    cell->SetRect({rect.left, rect.top, rect.right + 2560, rect.bottom + 1280}, true);
    EXPECT_EQ(c.Top.device, 0);
    c.Anchor = 1 | 8;
    cell->SetRect({rect.left, rect.top, rect.right + 2560, rect.bottom + 2560}, true);
    EXPECT_EQ(c.Top.device, 1280);
    EXPECT_EQ(c.Left.device, 0);
    // A grid without columns unbinds at the next re-layout, with change 4 (a column that goes
    // releases its bindings itself).
    c.SetAlignColumnExName(gridRight);
    grid.columns.clear();
    EXPECT_EQ(c.AlignColumn.target, DSAlignBinding::kNone);
    EXPECT_EQ(c.AlignColumnEx.target, DSAlignBinding::kGridRight);
    host.TakeDelivered();
    c.OnBoundsChanged();
    EXPECT_EQ(c.AlignColumnEx.target, DSAlignBinding::kNone);
    EXPECT_GE(Delivered(4), 1u);
}

// The report's unit from centimetre to inch: unit values divided by 2.54, design values kept.
TEST_F(DesignControls, UnitChange) {
    CDSControl& c = Add(vxctStaticBox);
    const DSUnitFactors& f = report.GetUnitFactors();
    c.Left.SetUnitsX(2.54, f);
    c.Width.SetUnitsX(5.08, f);
    c.Top.SetUnitsY(1.27, f);
    c.Height.SetUnitsY(0.5, f);
    const VXRect before = c.GetRect();
    ASSERT_EQ(report.Unit, 1);
    EXPECT_EQ(WriteProperty(u"Unit", dsclass::kReport, report, int32_t{2}), u"");
    EXPECT_NEAR(c.Left.units, 1.0, 1e-9);
    EXPECT_NEAR(c.Width.units, 2.0, 1e-9);
    EXPECT_NEAR(c.Top.units, 0.5, 1e-9);
    EXPECT_NEAR(c.Height.units, 0.5 / 2.54, 1e-9);
    const VXRect after = c.GetRect();
    EXPECT_NEAR(after.left, before.left, 1);
    EXPECT_NEAR(after.right, before.right, 1);
    EXPECT_NEAR(after.bottom, before.bottom, 1);
}

// Values the engine cannot hold are refused with 24214 before anything changes: positions and
// sizes beyond 10,000 report units or not finite, a FlowTo onto the box itself or round a
// cycle, PDF417Columns above 30, an angle outside [0, 360).
TEST_F(DesignControls, RefusedValues) {
    const std::u16string invalid = marvane::GetLangText(24214);
    CDSControl& box = Placed(vxctStaticBox, 0, 0, 1000, 1000);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char16_t* property;
        DSDoublePair value;
        bool accepted;
    } pairs[] = {
        {u"Location", {1, 2}, true},         {u"Location", {-10000, 10000}, true},
        {u"Location", {10000.5, 0}, false},  {u"Location", {0, -10001}, false},
        {u"Location", {nan, 0}, false},      {u"Location", {0, inf}, false},
        {u"Size", {3, 4}, true},             {u"Size", {10001, 1}, false},
        {u"Size", {1, nan}, false},          {u"Size", {-inf, 1}, false},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(U8(p.property) + " " + std::to_string(p.value.first) + "," +
                     std::to_string(p.value.second));
        const VXRect before = box.GetRect();
        const size_t steps = host.history.GetStepCount();
        const std::u16string refusal = WriteProperty(p.property, dsclass::kControl, box, p.value);
        EXPECT_EQ(refusal, p.accepted ? u"" : invalid);
        if (!p.accepted) {
            EXPECT_EQ(Text(box.GetRect()), Text(before));
            EXPECT_EQ(host.history.GetStepCount(), steps);
        }
    }
    EXPECT_NEAR(box.Left.units, -10000, 1e-9);
    EXPECT_NEAR(box.Width.units, 3, 1e-9);

    // FlowTo: the box itself and a box that flows back are refused; another memo is taken.
    auto& a = Add<CDSMemoBox>(vxctMemoBox);
    auto& b = Add<CDSMemoBox>(vxctMemoBox);
    auto& c = Add<CDSMemoBox>(vxctMemoBox);
    EXPECT_EQ(WriteProperty(u"FlowTo", dsclass::kMemoBox, a, a.GetName()), invalid);
    EXPECT_EQ(WriteProperty(u"FlowTo", dsclass::kMemoBox, a, b.GetName()), u"");
    EXPECT_EQ(WriteProperty(u"FlowTo", dsclass::kMemoBox, b, c.GetName()), u"");
    EXPECT_EQ(WriteProperty(u"FlowTo", dsclass::kMemoBox, c, a.GetName()), invalid);
    EXPECT_EQ(WriteProperty(u"FlowTo", dsclass::kMemoBox, b, a.GetName()), invalid);
    EXPECT_EQ(c.GetFlowTarget(), nullptr);
    EXPECT_EQ(a.GetFlowTarget(), &b);
    EXPECT_EQ(b.GetFlowTarget(), &c);
    EXPECT_NE(WriteProperty(u"FlowTo", dsclass::kMemoBox, c, box.GetName()), u"");  // no memo

    auto& code = Add<CDSBarcode>(vxctBarcode);
    EXPECT_EQ(WriteProperty(u"PDF417Columns", dsclass::kBarcode, code, int32_t{30}), u"");
    EXPECT_EQ(WriteProperty(u"PDF417Columns", dsclass::kBarcode, code, int32_t{31}), invalid);
    auto& text = Add<CDSStaticBox>(vxctStaticBox);
    for (double angle : {0.0, 359.5, 45.0})
        EXPECT_EQ(WriteProperty(u"TextAngle", dsclass::kTextBox, text, angle), u"") << angle;
    for (double angle : {360.0, -1.0, 3600.0, nan})
        EXPECT_EQ(WriteProperty(u"TextAngle", dsclass::kTextBox, text, angle), invalid) << angle;
}

// FlowTo links read from a template: a cycle keeps every name but links no box that closes it.
TEST_F(DesignControls, AFlowCycleFromATemplate) {
    CVXReport engine;
    CVXControls& list = engine.GetReportHeaders().Add()->Controls;
    const char16_t* names[] = {u"A", u"B", u"C"};
    const char16_t* targets[] = {u"B", u"C", u"A"};
    for (int i = 0; i < 3; ++i) {
        auto* m = static_cast<CVXMemoBox*>(list.Add(vxctMemoBox));
        m->Name = names[i];
        m->FlowTo = targets[i];
    }
    CDSReport design(&host, &engine);
    design.ReloadFromEngine(engine, 1);
    CDSCellRoot& c = design.GetReportHeader(0).GetTrickCell();
    ASSERT_EQ(c.GetControlCount(), 3u);
    auto& a = static_cast<CDSMemoBox&>(c.GetControl(0));
    auto& b = static_cast<CDSMemoBox&>(c.GetControl(1));
    auto& cc = static_cast<CDSMemoBox&>(c.GetControl(2));
    EXPECT_EQ(a.GetFlowTarget(), &b);
    EXPECT_EQ(b.GetFlowTarget(), &cc);
    EXPECT_EQ(cc.GetFlowTarget(), nullptr);
    EXPECT_EQ(cc.FlowTo, u"A");
    CVXReport out;
    design.SaveToEngine(out, 1);
    CVXControls& written = out.GetReportHeaders().GetAt(0)->Controls;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<CVXMemoBox*>(written.GetAt(i))->FlowTo, targets[i]) << i;
}

}  // namespace controls_test
