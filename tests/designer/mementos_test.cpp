// The undo steps on a real design report: deletes and adds undone and redone, order and size
// swaps with their refusals, snapshots of a free grid and of the whole report, the macro's change
// words, and steps whose object is gone.
#include <gtest/gtest.h>

#include "core/lang.h"
#include "designcontrols.h"
#include "designer/model/chart.h"
#include "designer/model/detailgrid.h"
#include "designer/model/freegrid.h"
#include "designer/model/mementos.h"
#include "designer/model/parameters.h"
#include "designer/model/textboxes.h"
#include "designreport.h"
#include "engine/model/values/enums.h"

using namespace designtest;

namespace mementos_test {

using Note = RecordingHost::Note;

class DesignMementos : public DesignControlTest {
protected:
    std::u16string ReportText() {
        std::u16string text;
        report.SaveStateText(text, 1);
        return text;
    }
    std::string ParameterNames() const {
        std::string out;
        for (size_t i = 0; i < report.GetParameterCount(); ++i)
            out += U8(report.GetParameter(i).GetName()) + " ";
        return out;
    }
    int TaskFailures(const char16_t* task) const {
        int n = 0;
        for (const auto& m : messages.ui.shown)
            if (m.text.find(std::u16string(u"\u2018") + task + u"\u2019") != std::u16string::npos)
                ++n;
        return n;
    }
    CDSParameter& NamedParameter(const std::u16string& name) {
        CDSParameter& p = report.AddNewParameter();
        p.SetName(name);
        return p;
    }
};

// An undone delete puts the parameter back at its place with its name and values and binds the
// box that referred to it again; redo deletes it again; a second undo restores it once more.
TEST_F(DesignMementos, AnUndoneDeleteRestoresPlaceNameValuesAndReferrers) {
    NamedParameter(u"P1");
    CDSParameter& year = NamedParameter(u"Year");
    NamedParameter(u"P3");
    year.DataType = 2;
    year.Value = u"2024";
    year.Format = u"0000";
    auto& text = Add<CDSStaticBox>(vxctStaticBox);
    text.SetParameterName(u"Year");
    ASSERT_EQ(text.Parameter.target, &year);
    const std::u16string before = ReportText();

    CDSObject::Delete(year);
    EXPECT_EQ(ParameterNames(), "P1 P3 ");
    EXPECT_EQ(text.Parameter.target, nullptr);
    ASSERT_EQ(host.history.GetStepCount(), 1u);
    ASSERT_NE(dynamic_cast<CDeleteObjectMemento*>(&host.history.GetStep(0)), nullptr);

    for (int round = 0; round < 2; ++round) {
        host.history.Undo();
        EXPECT_TRUE(messages.ui.shown.empty()) << U8(messages.ui.shown[0].text);
        ASSERT_EQ(ParameterNames(), "P1 Year P3 ");
        CDSParameter& back = report.GetParameter(1);
        EXPECT_EQ(back.DataType, 2);
        EXPECT_EQ(back.Value, u"2024");
        EXPECT_EQ(back.Format, u"0000");
        EXPECT_EQ(text.Parameter.target, &back);
        EXPECT_EQ(host.selection, std::vector<CDSObject*>{&back});
        EXPECT_EQ(ReportText(), before);
        host.history.Redo();
        EXPECT_EQ(ParameterNames(), "P1 P3 ");
        EXPECT_EQ(text.Parameter.target, nullptr);
    }
}

// Undo then redo of an add leaves one object at its place, also for a control in a cell.
TEST_F(DesignMementos, AddUndoneAndRedoneLeavesOneObject) {
    NamedParameter(u"P1");
    CDSParameter& added = AddParameterWithUndo(report);
    added.Value = u"v";
    const std::u16string name = added.GetName();
    host.history.Undo();
    EXPECT_EQ(report.GetParameterCount(), 1u);
    host.history.Redo();
    ASSERT_EQ(report.GetParameterCount(), 2u);
    EXPECT_EQ(report.GetParameter(1).GetName(), name);
    EXPECT_EQ(report.GetParameter(1).Value, u"v");

    Add(vxctStaticBox).SetName(u"First");
    CDSControl* box = cell->InsertControlWithUndo({256, 256, 10000, 5000}, vxctStaticBox);
    ASSERT_NE(box, nullptr);
    const std::u16string boxName = box->GetName();
    const VXRect rect = box->GetRect();
    host.history.Undo();
    EXPECT_EQ(cell->GetControlCount(), 1u);
    host.history.Redo();
    ASSERT_EQ(cell->GetControlCount(), 2u);
    EXPECT_EQ(cell->GetControl(1).GetName(), boxName);
    EXPECT_EQ(cell->GetControl(1).GetRect().left, rect.left);
    EXPECT_EQ(cell->GetControl(1).GetRect().right, rect.right);
    host.history.Undo();
    host.history.Redo();
    EXPECT_EQ(cell->GetControlCount(), 2u);
    EXPECT_TRUE(messages.ui.shown.empty());
}

// An order step swaps the positions each time it runs.
TEST_F(DesignMementos, OrderStepsSwap) {
    CDSParameter& a = NamedParameter(u"A");
    NamedParameter(u"B");
    NamedParameter(u"C");
    MoveParameterWithUndo(a, 2);
    ASSERT_EQ(ParameterNames(), "B C A ");
    host.history.Undo();
    EXPECT_EQ(ParameterNames(), "A B C ");
    host.history.Redo();
    EXPECT_EQ(ParameterNames(), "B C A ");
    host.history.Undo();
    EXPECT_EQ(ParameterNames(), "A B C ");
    EXPECT_TRUE(messages.ui.shown.empty());
}

// A section height swaps; a stored height the section cannot take now is refused with 24214 and
// the step stays where it was.
TEST_F(DesignMementos, SectionHeightsSwapAndInvalidOnesAreRefused) {
    const double first = header->Height.units;
    host.history.AddMemento(std::make_unique<CSectionHeightMemento>(*header));
    header->SetHeightValue(5.0);
    host.history.Undo();
    EXPECT_DOUBLE_EQ(header->Height.units, first);
    host.history.Redo();
    EXPECT_DOUBLE_EQ(header->Height.units, 5.0);

    // Stored 20 cm; the paper then shrinks to 5 cm down, where a section takes at most 10 cm.
    header->SetHeightValue(20.0);
    host.history.AddMemento(std::make_unique<CSectionHeightMemento>(*header));
    header->SetHeightValue(1.0);
    SetA4Paper(21.0, 5.0);
    const int64_t index = host.history.GetCurrentIndex();
    host.history.Undo();
    EXPECT_EQ(TaskFailures(u"Undo"), 1);
    EXPECT_DOUBLE_EQ(header->Height.units, 1.0);
    EXPECT_EQ(host.history.GetCurrentIndex(), index);
}

// A column width wider than the paper across is refused with 24214 and changes nothing.
TEST_F(DesignMementos, AColumnWiderThanThePaperIsRefused) {
    RegisterDesignDetailGrid();
    auto& grid = static_cast<CDSDetailGrid&>(report.CreateDetailGrid());
    CDSColumn& column = grid.InsertColumn(true);
    column.Width.SetUnitsX(3.0, report.GetUnitFactors());
    host.history.AddMemento(std::make_unique<CColumnWidthMemento>(column));
    column.Width.SetUnitsX(5.0, report.GetUnitFactors());
    host.history.Undo();
    EXPECT_DOUBLE_EQ(column.Width.units, 3.0);
    host.history.Redo();
    EXPECT_DOUBLE_EQ(column.Width.units, 5.0);
    EXPECT_TRUE(messages.ui.shown.empty());

    // The paper narrows below the stored 3 cm: undoing the width fails and nothing changes.
    host.history.Undo();
    ASSERT_DOUBLE_EQ(column.Width.units, 3.0);
    column.Width.SetUnitsX(2.0, report.GetUnitFactors());
    host.history.AddMemento(std::make_unique<CColumnWidthMemento>(column));
    column.Width.SetUnitsX(1.0, report.GetUnitFactors());
    host.history.AddMemento(std::make_unique<CColumnWidthMemento>(column));  // stores 1 cm
    column.Width.SetUnitsX(1.5, report.GetUnitFactors());
    SetA4Paper(0.5, 29.7);  // 0.5 cm across
    const int64_t index = host.history.GetCurrentIndex();
    host.history.Undo();
    EXPECT_EQ(TaskFailures(u"Undo"), 1);
    ASSERT_EQ(messages.ui.shown.size(), 1u);
    EXPECT_NE(messages.ui.shown[0].text.find(marvane::GetLangText(24214)), std::u16string::npos)
        << U8(messages.ui.shown[0].text);
    EXPECT_DOUBLE_EQ(column.Width.units, 1.5);
    EXPECT_EQ(host.history.GetCurrentIndex(), index);
}

// A macro whose steps share one parent cell sends change 2 once for that cell.
TEST_F(DesignMementos, OneLayoutChangePerSharedParent) {
    host.history.BeginMacro(true);
    cell->InsertControlWithUndo({0, 0, 5000, 3000}, vxctStaticBox);
    cell->InsertControlWithUndo({0, 4000, 5000, 3000}, vxctStaticBox);
    CDSParameter& p = AddParameterWithUndo(report);
    CDSObject* parameters = p.GetParentObject();
    host.history.EndMacro();
    ASSERT_EQ(host.history.GetStepCount(), 1u);
    auto& macro = dynamic_cast<CMacroMemento&>(host.history.GetStep(0));
    host.history.Undo();
    EXPECT_EQ(cell->GetControlCount(), 0u);
    EXPECT_EQ(report.GetParameterCount(), 0u);
    host.history.Redo();
    EXPECT_EQ(cell->GetControlCount(), 2u);
    EXPECT_EQ(report.GetParameterCount(), 1u);
    EXPECT_TRUE(messages.ui.shown.empty());
    // The parents, each once, last step first.
    host.TakeDelivered();
    macro.RunAfterChange(host);
    const std::vector<Note> expected = {{kChangeLayout, parameters}, {kChangeLayout, cell}};
    EXPECT_EQ(host.TakeDelivered(), expected);
}

// A step whose object is no longer in the design is reported under "Undo" and changes nothing.
TEST_F(DesignMementos, AStepWhosePathFindsNothingChangesNothing) {
    CDSReportHeader& second = report.AddReportHeader();
    second.SetHeightValue(2.0);
    second.LayoutCells(true);
    CDSControl& box = second.GetTrickCell().AddControl(vxctStaticBox, true);
    host.history.AddMemento(std::make_unique<CObjectOrderMemento>(box, 0));
    report.RemoveReportHeader(second);  // without an undo step
    const std::u16string before = ReportText();
    host.history.Undo();
    EXPECT_EQ(TaskFailures(u"Undo"), 1);
    EXPECT_EQ(host.history.GetCurrentIndex(), 0);
    EXPECT_EQ(ReportText(), before);
}

// The free grid's snapshot puts the grid back with its rows, columns and cell texts.
TEST_F(DesignMementos, TheFreeGridSnapshotRestoresTheGrid) {
    auto& grid = Add<CDSFreeGrid>(vxctFreeGrid);
    grid.SetBounds(0, 0, 40000, 10000);
    std::u16string before;
    grid.SaveStateText(before, 1);
    const std::u16string name = grid.GetName();
    host.history.AddMemento(std::make_unique<CFreeGridMemento>(grid));
    grid.SetName(u"Renamed");
    grid.Tag = u"changed";
    host.history.Undo();
    ASSERT_EQ(cell->GetControlCount(), 1u);
    auto* back = dynamic_cast<CDSFreeGrid*>(&cell->GetControl(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetName(), name);
    std::u16string after;
    back->SaveStateText(after, 1);
    EXPECT_EQ(after, before);
    host.history.Redo();
    EXPECT_EQ(cell->GetControl(0).GetName(), u"Renamed");
    EXPECT_EQ(cell->GetControl(0).Tag, u"changed");

    // A row's height and a column's width swap; the row's, column's and cell's own state texts
    // read back without a complaint about their place in the grid.
    auto& now = static_cast<CDSFreeGrid&>(cell->GetControl(0));
    now.UpdateLayout();
    CDSFreeGridRow& row = now.RowAt(2);
    CDSFreeGridColumn& column = now.ColumnAt(3);
    const double height = row.Height.units, width = column.Width.units;
    host.history.AddMemento(std::make_unique<CFreeGridRowHeightMemento>(row));
    host.history.AddMemento(std::make_unique<CFreeGridColumnWidthMemento>(column));
    row.SetHeightValue(height + 1);
    column.SetWidthInUnits(width + 1);
    host.history.Undo();
    host.history.Undo();
    EXPECT_DOUBLE_EQ(row.Height.units, height);
    EXPECT_DOUBLE_EQ(column.Width.units, width);
    for (CDSObject* part : std::initializer_list<CDSObject*>{&row, &column, &now.CellAt(2, 3)}) {
        part->Tag = u"kept";
        std::u16string text;
        part->SaveStateText(text, 1);
        part->Tag.clear();
        part->LoadStateText(text, 1);
        EXPECT_EQ(part->Tag, u"kept") << U8(text);
    }
    EXPECT_TRUE(messages.ui.shown.empty()) << U8(messages.ui.shown[0].text);
}

// The report's snapshot has the host replace the design; redo replaces it again.
TEST_F(DesignMementos, TheReportSnapshotGoesThroughTheHost) {
    NamedParameter(u"Kept");
    const std::u16string before = ReportText();
    host.history.AddMemento(std::make_unique<CReportMemento>(report));
    NamedParameter(u"Added");
    const std::u16string changed = ReportText();
    std::u16string replacedWith;
    host.onReplace = [&](CVXReport& content) {
        // What a designer does: the design tree is built again from the content.
        report.ReloadFromEngine(content, 1);
        replacedWith = ReportText();
    };
    host.history.Undo();
    EXPECT_EQ(host.replacements, 1);
    EXPECT_EQ(replacedWith, before);
    EXPECT_EQ(ParameterNames(), "Kept ");
    host.history.Redo();
    EXPECT_EQ(host.replacements, 2);
    EXPECT_EQ(ReportText(), changed);
}

// A column content cell turned into a free cell and back: each undo gives its former state with
// its controls, each redo the other.
TEST_F(DesignMementos, TheFreeCellStepRestoresTheCellAndItsControls) {
    RegisterDesignDetailGrid();
    auto& grid = static_cast<CDSDetailGrid&>(report.CreateDetailGrid());
    CDSColumnContentCell& content = *grid.InsertColumn(true).GetContentCell();
    ASSERT_FALSE(content.FreeCell);
    ASSERT_EQ(content.GetControlCount(), 1u);  // the text cell's content box
    content.GetContentBox()->SetTextAlign(vxtaBottomRight);
    auto freeCell = [&] { return WriteProperty<bool>(u"FreeCell", dsclass::kCellBase, content, true); };
    EXPECT_EQ(U8(freeCell()), "");
    ASSERT_TRUE(content.FreeCell);
    content.AddControl(vxctShapeBox, true);
    content.AddControl(vxctLine, true);
    const size_t freeControls = content.GetControlCount();
    host.history.Undo();
    EXPECT_FALSE(content.FreeCell);
    ASSERT_EQ(content.GetControlCount(), 1u);
    ASSERT_NE(content.GetContentBox(), nullptr);
    EXPECT_EQ(content.GetContentBox()->GetShownTextAlign(), vxtaBottomRight);
    host.history.Redo();
    EXPECT_TRUE(content.FreeCell);
    EXPECT_EQ(content.GetControlCount(), freeControls);
    EXPECT_TRUE(messages.ui.shown.empty()) << U8(messages.ui.shown[0].text);
}

// The alignment step swaps a box's alignment, and a text cell's through its content box; a free
// cell reports middle left.
TEST_F(DesignMementos, TheAlignmentStepSwaps) {
    auto& box = Add<CDSStaticBox>(vxctStaticBox);
    box.SetTextAlign(vxtaTopLeft);
    host.history.AddMemento(CreateStepMemento(DSStepKind::TextAlign, box, vxtaTopLeft));
    box.SetTextAlign(vxtaBottomRight);
    host.history.Undo();
    EXPECT_EQ(box.GetShownTextAlign(), vxtaTopLeft);
    host.history.Redo();
    EXPECT_EQ(box.GetShownTextAlign(), vxtaBottomRight);

    RegisterDesignDetailGrid();
    auto& grid = static_cast<CDSDetailGrid&>(report.CreateDetailGrid());
    CDSColumnContentCell& content = *grid.InsertColumn(true).GetContentCell();
    CDSTextBox* inner = content.GetContentBox();
    ASSERT_NE(inner, nullptr);
    const int32_t before = inner->GetShownTextAlign();
    host.history.AddMemento(CreateStepMemento(DSStepKind::TextAlign, content, before));
    inner->SetTextAlign(vxtaMiddleRight);
    host.history.Undo();
    EXPECT_EQ(inner->GetShownTextAlign(), before);
    host.history.Redo();
    EXPECT_EQ(inner->GetShownTextAlign(), vxtaMiddleRight);
    EXPECT_TRUE(messages.ui.shown.empty()) << U8(messages.ui.shown[0].text);
}

// A chart axis's step finds the axis, not a series: its undo gives the axis its values back.
TEST_F(DesignMementos, AChartAxisStepFindsTheAxis) {
    auto& chart = Add<CDSChart>(vxctChart);
    CDSChartAxis& axis = chart.GetAxis(1);
    chart.AddSeries().Tag = u"series";
    axis.AddPropertyMemento(6, 0);
    axis.Tag = u"changed";
    host.history.Undo();
    EXPECT_EQ(axis.Tag, u"");
    EXPECT_EQ(chart.GetSeries(0).Tag, u"");
    EXPECT_EQ(chart.GetSeries(1).Tag, u"series");
    host.history.Redo();
    EXPECT_EQ(axis.Tag, u"changed");
    EXPECT_TRUE(messages.ui.shown.empty()) << U8(messages.ui.shown[0].text);
}

}  // namespace mementos_test
