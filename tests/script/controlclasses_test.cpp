// The script classes of controls and cells: Control with its casts and placement, the Controls
// collection, Barcode, CharGridBox and the cell base of grid cells.
#include "engine/model/cell.h"
#include "engine/model/columns.h"
#include "engine/model/controltypes.h"
#include "engine/model/detailgrid.h"
#include "engine/model/enums.h"
#include "engine/model/section.h"
#include "script/scripttest.h"

using namespace vexil;
using namespace vexil::script;
using scripttest::Harness;
using scripttest::ScriptTest;

namespace {

class ControlClasses : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        header = report.GetReportHeaders().Add();
        h.Set("cs", WrapCollection(h.ctx(), &header->Controls, kClsControls));
    }
    // Evaluates each expression after running its statements.
    struct Case {
        const char* statements;
        const char* expression;
        const char* expected;
    };
    template <size_t N>
    void Check(const Case (&cases)[N]) {
        for (const auto& t : cases) {
            h.Run(marvane::Utf8ToUtf16(t.statements));
            EXPECT_EQ(h.Eval(t.expression), t.expected) << t.statements << " / " << t.expression;
        }
    }

    CVXReport report;
    CVXReportHeader* header = nullptr;
    Harness h;
};

}  // namespace

TEST_F(ControlClasses, ControlTypesCastsAndTheCollection) {
    const Case cases[] = {
        {"globalThis.s = cs.Add(1)", "s.ControlType + ',' + Object.prototype.toString.call(s)",
         "1,[object StaticBox]"},
        {"globalThis.b = cs.Add(12)", "b.ControlType + ',' + Object.prototype.toString.call(b)",
         "12,[object Barcode]"},
        // A value that names no other control type makes a system-variable box.
        {"globalThis.v6 = cs.Add(6); globalThis.v99 = cs.Add(99)",
         "v6.ControlType + ',' + v99.ControlType + ',' + Object.prototype.toString.call(v99)",
         "3,3,[object SystemVarBox]"},
        {"globalThis.m = cs.Add(8); globalThis.p = cs.Add(7)",
         "Object.prototype.toString.call(m.AsTextBox) + ',' + p.AsTextBox + ',' + s.AsBarcode",
         "[object MemoBox],null,null"},
        {"", "b.AsBarcode.EqualTo(b) + ',' + p.AsPictureBox.EqualTo(p)", "true,true"},
        {"", "cs.Count", "6"},
        {"s.Name = 'First'; s.SendToBack(); b.BringToFront()",
         "cs.Item(1).Name + ',' + cs.Item(6).ControlType + ',' + cs.IndexByName('First')", "First,12,1"},
    };
    Check(cases);
    // A control removed from its collection is cut off, with its font and border.
    h.Run(u"globalThis.f = s.Font; globalThis.bd = s.Border; cs.Remove(1);");
    for (const char* stale : {"s.Left", "f.Name", "bd.Styles"})
        EXPECT_NE(h.Failure(std::string("globalThis.x = ") + stale + ";").find("no longer valid"),
                  std::string::npos)
            << stale;
    EXPECT_EQ(header->Controls.GetCount(), 5);
    h.Run(u"cs.RemoveAll();");
    EXPECT_NE(h.Failure("b.Text = 'x';").find("no longer valid"), std::string::npos);
    EXPECT_EQ(header->Controls.GetCount(), 0);
}

TEST_F(ControlClasses, PlacementAnchorsAndSettings) {
    const Case cases[] = {
        {"globalThis.s = cs.Add(1); s.SetBounds(5, 6, 1, 2)",
         "[s.Left, s.Top, s.Width, s.Height].join()", "1,2,4,4"},
        {"s.Anchor = 2; s.SetAnchorSide(5, true)", "s.Anchor + ',' + s.GetAnchorSide(8)", "7,false"},
        {"s.SetAnchorSide(1, false)", "s.Anchor + ',' + s.GetAnchorSide(4)", "6,true"},
        {"s.BackColor = 0x80FF00FF; s.Dock = 5; s.CustomDrawScript = 'not ( valid'",
         "s.BackColor + ',' + s.Dock + ',' + s.CustomDrawScript", "2164195583,5,not ( valid"},
        {"globalThis.b = cs.Add(12); b.Text = 'AB12'; b.BarcodeType = 21; b.BarRatio = 2.5",
         "b.DisplayText + ',' + b.BarcodeType + ',' + b.BarRatio", "AB12,21,2.5"},
        {"globalThis.g = cs.Add(14); g.Text = 'ABC'; g.LabelText = 'L'; g.GridCount = 4",
         "g.DisplayText + g.DisplayLabelText + g.GridCount + ',' + "
         "Object.prototype.toString.call(g.GridLinePen)",
         "ABCL4,[object Pen]"},
    };
    Check(cases);
    EXPECT_EQ(static_cast<CVXBarcode*>(header->Controls.Item(2))->BarcodeType, 21);
}

TEST_F(ControlClasses, CellTextPropertiesBorderAndFreeCells) {
    CVXDetailGrid* grid = report.EnsureDetailGrid();
    CVXColumn* column = grid->AddColumn(u"C1", u"Title", u"", 3);
    ASSERT_NE(column, nullptr);
    CVXCellBase* cell = column->GetContentCell();
    h.Set("c", WrapEngineObject(h.ctx(), cell, kClsCellBase));
    h.Set("t", WrapEngineObject(h.ctx(), column->GetTitleCell(), kClsCellBase));
    const Case cases[] = {
        {"c.PaddingBottom = 7; c.PaddingRight = 3", "c.PaddingBottom + ',' + c.PaddingRight", "7,3"},
        // The title cell shows its static box's text.
        {"", "t.DisplayText", "Title"},
        {"", "Object.prototype.toString.call(c.TextFormat)", "[object TextFormat]"},
        {"c.BorderCustom = true; globalThis.own = c.Border; c.BorderCustom = true",
         "c.BorderCustom + ',' + own.Styles", "true,12"},
    };
    Check(cases);
    CVXBorder* first = cell->GetBorder();
    ASSERT_NE(first, nullptr);
    h.Run(u"c.Border.Styles = 15; c.BorderCustom = true;");
    EXPECT_EQ(cell->GetBorder(), first);
    h.Run(u"c.BorderCustom = false;");
    EXPECT_EQ(cell->GetBorder(), nullptr);
    EXPECT_NE(h.Failure("own.Styles = 1;").find("no longer valid"), std::string::npos);
    EXPECT_EQ(h.Eval("c.Border.Styles"), "12");

    // A free cell has no inner text box: its text properties are neutral and writes are lost.
    const Case freeCases[] = {
        {"c.FreeCell = true; c.DisplayText = 'lost'; c.PaddingTop = 9",
         "[c.FreeCell, JSON.stringify(c.DisplayText), c.PaddingTop, c.PrintType, "
         "c.SpanpageOptimize, c.TextFormat].join()",
         "true,\"\",0,2,1,"},
        {"c.Controls.Add(1).Name = 'Inner'", "c.Controls.Count + c.Controls.Item(1).Name", "1Inner"},
    };
    Check(freeCases);
    EXPECT_EQ(cell->Controls.GetCount(), 1);
}
