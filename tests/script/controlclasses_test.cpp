// The script classes of controls and cells: Control with its casts and placement, the Controls
// collection, Barcode, CharGridBox and the cell base of grid cells.
#include "engine/model/controls/cell.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enums.h"
#include "engine/model/controls/picture.h"
#include "engine/model/controls/section.h"
#include "model/recordinggraphics.h"
#include "script/scripttest.h"

using namespace vexil;
using namespace vexil::script;
using scripttest::Harness;
using scripttest::ScriptTest;

namespace {

// Each test gets a report with one report header, whose Controls collection scripts reach as the
// global cs. Tests mostly act through script text and then check the engine objects behind it, so
// they cover both the script classes and their link to the model. A test that needs a grid or a
// page header adds it itself.
class ControlClasses : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        header = report.GetReportHeaders().Add();
        h.Set("cs", WrapCollection(h.ctx(), &header->Controls, kClsControls));
    }
    using Case = scripttest::EvalCase;
    // The array length is deduced from the argument, so a case table states no count. A case holds
    // the statements to run, an expression to evaluate and the text expected from it. The cases of
    // a table share one harness, so globals set in one row are used by later rows and the rows
    // cannot be reordered freely.
    template <size_t N>
    void Check(const Case (&cases)[N]) { scripttest::CheckEvalCases(h, cases); }

    CVXReport report;
    CVXReportHeader* header = nullptr;
    // Declared after the report and so destroyed before it, because the script objects in its
    // context wrap parts of that report.
    Harness h;
};

}  // namespace

TEST_F(ControlClasses, ControlTypesCastsAndTheCollection) {
    // The rows build on each other. Six Add calls (1, 12, 6, 99, 8, 7) give the Count of 6. Then s
    // goes to the back and b to the front, which makes them items 1 and 6, since collection order
    // is drawing order counted from 1. A cast that does not fit the control gives null, not an
    // error.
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
    // The barcode behind b survived the first removal, so its failure below comes from RemoveAll.
    h.Run(u"cs.RemoveAll();");
    EXPECT_NE(h.Failure("b.Text = 'x';").find("no longer valid"), std::string::npos);
    EXPECT_EQ(header->Controls.GetCount(), 0);
}

TEST_F(ControlClasses, PlacementAnchorsAndSettings) {
    // SetBounds takes two corners in any order: from (5, 6) and (1, 2) it makes left 1, top 2 and
    // a size of 4 by 4. Anchor is a bit set: 2 with side 5 switched on is 7, and 7 with side 1
    // switched off is 6, which still contains 4. The colour must stay unsigned: 0x80FF00FF reads
    // back as 2164195583, not as a negative number. A custom draw script is stored as plain text,
    // so even one that cannot compile is accepted here.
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
    // The barcode was the second control added. Reading its engine field directly shows that the
    // script's write reached the model.
    EXPECT_EQ(static_cast<CVXBarcode*>(header->Controls.Item(2))->BarcodeType, 21);
}

TEST_F(ControlClasses, CellTextPropertiesBorderAndFreeCells) {
    CVXDetailGrid* grid = report.EnsureDetailGrid();
    CVXColumn* column = grid->AddColumn(u"C1", u"Title", u"", 3);
    ASSERT_NE(column, nullptr);
    CVXCellBase* cell = column->GetContentCell();
    h.Set("c", WrapEngineObject(h.ctx(), cell, kClsCellBase));
    h.Set("t", WrapEngineObject(h.ctx(), column->GetTitleCell(), kClsCellBase));
    // The last row sets BorderCustom to true twice. The border taken in between must still answer,
    // so the second write may not replace it.
    const Case cases[] = {
        {"c.PaddingBottom = 7; c.PaddingRight = 3", "c.PaddingBottom + ',' + c.PaddingRight", "7,3"},
        // The title cell shows its static box's text.
        {"", "t.DisplayText", "Title"},
        {"", "Object.prototype.toString.call(c.TextFormat)", "[object TextFormat]"},
        {"c.BorderCustom = true; globalThis.own = c.Border; c.BorderCustom = true",
         "c.BorderCustom + ',' + own.Styles", "true,12"},
    };
    Check(cases);
    // GetBorder gives the cell's own border, which exists while BorderCustom is on. The pointer is
    // kept to show below that writing true again leaves the same object in place.
    CVXBorder* first = cell->GetBorder();
    ASSERT_NE(first, nullptr);
    h.Run(u"c.Border.Styles = 15; c.BorderCustom = true;");
    EXPECT_EQ(cell->GetBorder(), first);
    // Switching the flag off drops the cell's own border, and with it the script object held in
    // own. Reading c.Border still works afterwards: it gives 12, not the 15 written to the dropped
    // border.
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
    // In the expected text the quotes come from JSON.stringify, which makes the empty DisplayText
    // visible, and the trailing comma comes from TextFormat being null, which join writes as
    // nothing. The written padding of 9 reads back as 0. The cell's Controls collection is usable
    // in this state, as the second row shows.
    Check(freeCases);
    EXPECT_EQ(cell->Controls.GetCount(), 1);
}

TEST_F(ControlClasses, TextBoxesShapesAndLines) {
    // Several expressions join numbers and text without a separator: SystemVar 4, Format '0' and
    // GroupIndex 1 read as 401. For the line, X1 5 and X2 1 give left 1 and width 4, and Y1 4 and
    // Y2 2 give top 2 and height 2, while the four ends read back as they were written.
    const Case cases[] = {
        {"globalThis.s = cs.Add(1); s.Text = 'Hello'; s.Parameter = 'P'",
         "s.Text + s.Parameter + ',' + s.DisplayText", "HelloP,Hello"},
        {"s.CanGrow = true; s.TextFormat.WordWrap = true",
         "s.CanGrow + ',' + s.TextFormat.WordWrap", "true,true"},
        {"globalThis.m = cs.Add(8); m.Text = '12.5'; m.FlowTo = 'Next'", "m.AsFloat + m.FlowTo",
         "12.5Next"},
        {"globalThis.sv = cs.Add(3); sv.SystemVar = 4; sv.Format = '0'",
         "sv.SystemVar + sv.Format + sv.GroupIndex", "401"},
        {"globalThis.sh = cs.Add(2); sh.ShapeType = 1; sh.LinePen.Width = 2",
         "sh.ShapeType + ',' + sh.LinePen.Width", "1,2"},
        // Ends given right to left and bottom to top keep their direction.
        {"globalThis.ln = cs.Add(10); ln.X1 = 5; ln.X2 = 1; ln.Y1 = 4; ln.Y2 = 2",
         "[ln.Left, ln.Width, ln.Top, ln.Height, ln.X1, ln.X2, ln.Y1, ln.Y2].join()",
         "1,4,2,2,5,1,4,2"},
    };
    Check(cases);
}

TEST_F(ControlClasses, PictureBoxesShareAPictureAndNullReleasesIt) {
    CVXPicture* picture = CreateListedPicture(&report);
    h.Set("pic", WrapValue(h.ctx(), picture, kClsPicture));
    // Taken after the script object for the picture is made, so that the checks below count just
    // the uses the two boxes add.
    const int32_t uses = picture->GetUseCount();
    // AttachSystemImage comes after the picture is assigned, to show that choosing an image index
    // leaves the box's own picture and its use count alone.
    h.Run(u"globalThis.p1 = cs.Add(7); globalThis.p2 = cs.Add(7); p1.Picture = pic; "
          u"p2.Picture = pic; p1.AttachSystemImage(-3);");
    auto* box1 = static_cast<CVXPictureBox*>(header->Controls.Item(1));
    auto* box2 = static_cast<CVXPictureBox*>(header->Controls.Item(2));
    EXPECT_EQ(box1->GetOwnPicture(), picture);
    EXPECT_EQ(box2->GetOwnPicture(), picture);
    EXPECT_EQ(box1->ImageIndex, -3);
    EXPECT_EQ(picture->GetUseCount(), uses + 2);
    // Assigning null gives back one use, that of p1. The second box must go on showing the same
    // picture.
    h.Run(u"p1.Picture = null;");
    EXPECT_EQ(box1->GetOwnPicture(), nullptr);
    EXPECT_EQ(picture->GetUseCount(), uses + 1);
    EXPECT_EQ(h.Eval("p1.Picture + ',' + (p2.Picture !== null)"), "null,true");
    EXPECT_EQ(box2->GetOwnPicture(), picture);
    // Stored file locations cannot be written by scripts of untrusted sources.
    {
        // A second harness with the untrusted setting wraps the same picture box, so the one
        // difference from the scripts above is the context they run in. The refusal is seen in two
        // ways: ImageFile stays empty and one message is shown.
        Harness untrusted(true);
        untrusted.Set("p", WrapEngineObject(untrusted.ctx(), box1, kClsControl));
        untrusted.Run(u"p.ImageFile = '/etc/hostname';");
    }
    EXPECT_EQ(box1->ImageFile, u"");
    EXPECT_EQ(CountShown(u"untrusted source"), 1);
}

TEST_F(ControlClasses, SubReportReportIsMadeOnceAndNeverAnAncestorOrAnotherHoldersReport) {
    // The message text is set here so that the refusals can be counted by a fixed phrase below.
    marvane::SetLangText(26532, u"'%s' cannot run now: %s");
    // Reading Report from a script makes the child report if there is none, and a second read must
    // give the same one. The engine's GetChildReport makes nothing, which is why it can be null
    // for the other sub-report further down.
    h.Run(u"globalThis.sub = cs.Add(9); globalThis.child = sub.Report;");
    auto* sub = static_cast<CVXSubReport*>(header->Controls.Item(1));
    ASSERT_NE(sub->GetChildReport(), nullptr);
    EXPECT_EQ(sub->GetChildReport()->GetParentReport(), &report);
    EXPECT_EQ(h.Eval("sub.Report.EqualTo(child)"), "true");
    CVXReport* child = sub->GetChildReport();
    // The enclosing report, a sub-report's own ancestor through a nested sub-report, and a
    // report held by another sub-report are refused.
    h.Run(u"globalThis.inner = child.ReportHeaders.Add().Controls.Add(9);"
          u"globalThis.other = cs.Add(9);");
    // The first two statements would place the outer report below itself, the third would place
    // child inside its own sub-report, and the fourth would give child a second holder. Each must
    // show one message, hence the count of 4.
    for (const char* statement :
         {"sub.Report = sub.OwnerReport;", "inner.Report = sub.OwnerReport;",
          "inner.Report = child;", "other.Report = child;"}) {
        h.Run(marvane::Utf8ToUtf16(statement));
    }
    EXPECT_EQ(CountShown(u"cannot run now"), 4);
    EXPECT_EQ(sub->GetChildReport(), child);
    EXPECT_EQ(static_cast<CVXSubReport*>(header->Controls.Item(2))->GetChildReport(), nullptr);
    // A refused assignment must leave no trace: had the parent link been set before the check, the
    // outermost report would now have a parent.
    EXPECT_EQ(report.GetParentReport(), nullptr);
    // Null drops the owned report; its script object is cut off.
    h.Run(u"sub.Report = null;");
    EXPECT_EQ(sub->GetChildReport(), nullptr);
    EXPECT_NE(h.Failure("child.Title = 'x';").find("no longer valid"), std::string::npos);
}

TEST_F(ControlClasses, DetailGridColumnsAndTheirCutOff) {
    CVXDetailGrid* grid = report.EnsureDetailGrid();
    h.Set("g", WrapEngineObject(h.ctx(), grid, kClsDetailGrid));
    // Moving A to the end makes the show order B, A. A show position with no column, such as 9,
    // gives null, and so does CrossTab while IsCrossTab is false.
    const Case cases[] = {
        {"globalThis.a = g.AddColumn('A', 'Amount', 'Amount', 2.5); g.AddColumn('B', 'B', 'B', 1)",
         "g.Columns.Count + ',' + a.Name + ',' + a.Width + ',' + a.Visible",
         "2,A,2.5,true"},
        {"", "Object.prototype.toString.call(a.TitleCell) + ',' + a.DetailGrid.EqualTo(g)",
         "[object ColumnTitleCell],true"},
        // Show positions count from 0.
        {"g.ColumnMoveToEnd('A')", "g.ColumnByShowOrder(0).Name + g.ColumnByShowOrder(1).Name",
         "BA"},
        {"", "g.ColumnByShowOrder(9)", "null"},
        {"g.ShowColLine = false; g.PageColumnCount = 2; g.ColLinePen.Width = 3",
         "g.ShowColLine + ',' + g.PageColumnCount + ',' + g.ColLinePen.Width", "false,2,3"},
        {"", "Object.prototype.toString.call(g.Recordset) + ',' + g.CrossTab + ',' + g.IsCrossTab",
         "[object Recordset],null,false"},
        {"", "Object.prototype.toString.call(g.ColumnContent)", "[object ColumnContent]"},
    };
    Check(cases);
    EXPECT_FALSE(grid->ShowColLine);
    // Columns that go away take their cells' script objects with them.
    h.Run(u"globalThis.cell = a.TitleCell; globalThis.b = g.Columns.Item('B'); g.Columns.Remove(1);");
    EXPECT_EQ(grid->Columns.GetCount(), 1);
    h.Run(u"g.ClearColumns();");
    EXPECT_EQ(grid->Columns.GetCount(), 0);
    // Both columns are gone by now, one through Remove and one through ClearColumns. The title
    // cell held in cell shows that the cut-off reaches the parts of a column as well.
    for (const char* stale : {"a.Width", "cell.BackColor", "b.Name"})
        EXPECT_NE(h.Failure(std::string("globalThis.x = ") + stale + ";").find("no longer valid"),
                  std::string::npos)
            << stale;
}

// DrawDefault draws the control's own appearance on the target of its running custom drawing;
// outside it, or for another control, nothing is drawn.
TEST_F(ControlClasses, DrawDefaultDrawsOnlyInsideTheControlsCustomDrawing) {
    auto* shape = static_cast<CVXShapeBox*>(header->Controls.Add(vxctShapeBox));
    CVXControl* other = header->Controls.Add(vxctStaticBox);
    other->Name = u"Other";
    shape->CustomDraw = true;
    modeltest::RecordingGraphics surface;
    int defaults = 0;
    // Stands in for the control's default drawing. It counts its calls and also draws on the
    // surface, so a case can check both that it was asked for and that something reached the
    // target.
    auto draw = [&] {
        ++defaults;
        shape->DrawContent(surface, VXRect{0, 0, 2560, 2560});
    };
    const struct {
        const char* script;
        int expected;
    } cases[] = {
        {"Sender.DrawDefault();", 1},
        {"Sender.DrawDefault(); Sender.DrawDefault();", 2},
        {"Report.ControlByName('Other').DrawDefault();", 0},
        {"", 0},
    };
    for (const auto& t : cases) {
        // The host keeps the handlers it has compiled, so it has to be dropped before the next
        // case's script text can take effect.
        report.DestroyScriptHost();
        shape->CustomDrawScript = marvane::Utf8ToUtf16(t.script);
        defaults = 0;
        surface.calls.clear();
        {
            // The scope ties the callback to this shape for the length of the block, and the event
            // must be fired inside it. A DrawDefault call on the control named Other finds no
            // callback of its own and draws nothing.
            CVXGraphics::DefaultDrawingScope scope(*report.GetGraphicsObject(), shape, draw);
            report.FireControlCustomDraw(shape, &surface);
        }
        EXPECT_EQ(defaults, t.expected) << t.script;
        EXPECT_EQ(surface.calls.empty(), t.expected == 0) << t.script;
    }
    // Outside custom drawing.
    h.Set("shape", WrapEngineObject(h.ctx(), shape, kClsControl));
    h.Run(u"shape.DrawDefault();");
    EXPECT_EQ(defaults, 0);
    // A DrawDefault call that draws nothing is silently ignored, not reported as a script failure.
    // This covers the cases above too.
    EXPECT_EQ(CountShown(u"运行报表脚本"), 0);
}

// A deleted control takes the script objects of everything it keeps with it (a shape's pen, a
// text box's format), and a deleted page header those of its controls.
TEST_F(ControlClasses, DeletedControlsAndSectionsCutOffWhatTheyKeep) {
    CVXPageHeader* page = report.EnsurePageHeader();
    page->Controls.Add(vxctMemoBox);
    h.Set("r", WrapEngineObject(h.ctx(), &report, kClsReport));
    // All four objects must be fetched while their owners exist. The pen and the first format then
    // go with RemoveAll, the memo box and its format with DeletePageHeader.
    h.Run(u"globalThis.shape = cs.Add(2); globalThis.pen = shape.LinePen; "
          u"globalThis.fmt = cs.Add(1).TextFormat; globalThis.memo = r.PageHeader.Controls.Item(1);"
          u"globalThis.memoFormat = memo.TextFormat; cs.RemoveAll(); r.DeletePageHeader();");
    for (const char* stale : {"pen.Width", "fmt.WordWrap", "memo.Text", "memoFormat.WordWrap"})
        EXPECT_NE(h.Failure(std::string("globalThis.x = ") + stale + ";").find("no longer valid"),
                  std::string::npos)
            << stale;
    EXPECT_EQ(report.GetPageHeader(), nullptr);
}

// A picture a part owns (a picture box, the image list) and another box shows lives on when its
// owner lets it go: it moves to the created-object list, which frees it once no box shows it.
TEST_F(ControlClasses, AnOwnedPictureAnotherBoxShowsOutlivesItsOwner) {
    // The test needs a picture object, not a drawable image, so four arbitrary bytes do. Its Width
    // reads as 0.
    const unsigned char bytes[] = {1, 2, 3, 4};
    h.Run(u"globalThis.a = cs.Add(7); globalThis.b = cs.Add(7);");
    h.Set("il", WrapValue(h.ctx(), &report.GetImageList(), kClsImageList));
    auto* box1 = static_cast<CVXPictureBox*>(header->Controls.Item(1));
    auto* box2 = static_cast<CVXPictureBox*>(header->Controls.Item(2));
    ASSERT_TRUE(box2->ReplacePictureFromMemory(bytes, 4));
    report.GetImageList().AddFromMemory(bytes, 4);
    // The baseline for the list of created objects. A picture whose owner lets it go while a box
    // shows it raises the count by one, and freeing it brings the count back.
    const size_t listed = report.GetCreatedObjects().GetCount();
    struct Case {
        const char* share;
        const char* release;
    };
    // The two rounds differ in the owner: first box b, then the image list. Each round ends with a
    // showing nothing, so the next one starts from the same state.
    for (const Case& c : {Case{"a.Picture = b.Picture;", "b.Picture = null;"},
                          Case{"a.Picture = il.Item(1);", "il.Remove(1);"}}) {
        SCOPED_TRACE(c.release);
        h.Run(marvane::Utf8ToUtf16(std::string(c.share) + " globalThis.kept = a.Picture;"));
        CVXPicture* shown = box1->GetOwnPicture();
        ASSERT_NE(shown, nullptr);
        h.Run(marvane::Utf8ToUtf16(c.release));
        EXPECT_EQ(report.GetCreatedObjects().GetCount(), listed + 1);
        EXPECT_EQ(box1->GetOwnPicture(), shown);
        EXPECT_EQ(h.Eval("kept.Width + ',' + a.Picture.Width"), "0,0");
        // Once no box shows it, freeing the created objects frees it.
        h.Run(u"a.Picture = null;");
        report.GetCreatedObjects().FreeReleasable();
        EXPECT_EQ(report.GetCreatedObjects().GetCount(), listed);
        // The picture is freed, so the global that still refers to it is removed before the next
        // round.
        h.Run(u"delete globalThis.kept;");
    }
    EXPECT_EQ(report.GetImageList().Count(), 0);
    // The report's back image shows a box's own picture the same way.
    ASSERT_TRUE(box2->ReplacePictureFromMemory(bytes, 4));
    h.Set("r", WrapEngineObject(h.ctx(), &report, kClsReport));
    h.Run(u"r.BackImage = b.Picture; b.Picture = null;");
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), listed + 1);
    EXPECT_EQ(h.Eval("r.BackImage.Width"), "0");
    h.Run(u"r.BackImage = null; delete globalThis.r;");
    report.GetCreatedObjects().FreeReleasable();
    EXPECT_EQ(report.GetCreatedObjects().GetCount(), listed);
}
