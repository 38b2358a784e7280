// Copy, cut and paste through the designer's clipboard block: the block's bytes, blocks from
// outside that are refused, controls placed in their cell, the other kinds' targets and
// questions, and undo and redo of a paste; two designers share one clipboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/lang.h"
#include "core/log.h"
#include "core/strings.h"
#include "designclip.h"
#include "designer/model/chart.h"
#include "designer/model/clipstates.h"
#include "designer/model/crosstab.h"
#include "designer/model/recordset.h"
#include "designer/model/detailgrid.h"
#include "designer/model/freegrid.h"
#include "designer/model/parameters.h"
#include "designer/model/textboxes.h"
#include "designreport.h"
#include "engine/model/values/enums.h"

using namespace designtest;

namespace clipboard_test {

class DesignClipboard : public DesignPartsTest {
protected:

    const std::vector<uint8_t>& Block() { return clipboard.blocks.at(kDesignClipFormat); }
    static int32_t Int32At(const std::vector<uint8_t>& b, size_t at) {
        return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                    static_cast<uint32_t>(b[at + 3]) << 24);
    }
    // The state text of a control with its name taken out.
    static std::u16string Unnamed(CDSControl& c) {
        std::u16string text;
        const std::u16string name = c.GetName();
        c.SetName(u"");
        c.SaveStateText(text, 1);
        c.SetName(name);
        return text;
    }
    // Where two texts first differ: a few lines of each from there.
    static std::string Diff(const std::u16string& x, const std::u16string& y) {
        size_t at = 0;
        while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
        if (at == x.size() && at == y.size()) return "";
        const size_t from = x.rfind(u'\n', at == 0 ? 0 : at - 1);
        const size_t start = from == std::u16string::npos ? 0 : from;
        return "\n--- " + U8(x.substr(start, 300)) + "\n+++ " + U8(y.substr(start, 300));
    }
    static std::string Names(const CDSCellRoot& cell) {
        std::string out;
        for (size_t i = 0; i < cell.GetControlCount(); ++i)
            out += U8(cell.GetControl(i).GetName()) + " ";
        return out;
    }
    static std::string Rect(const CDSControl& c) {
        const VXRect r = c.GetRect();
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
               std::to_string(r.right) + "," + std::to_string(r.bottom);
    }

    // The report's detail grid now (a paste of the grid replaces it).
    CDSDetailGrid& DetailGrid() { return static_cast<CDSDetailGrid&>(*a.report.GetDetailGrid()); }

    testutil::ScopedRecordingUI messages;
    MemoryClipboard clipboard;
    ClipDesigner a{clipboard};
};

// Two static boxes make kind 6, a state of two int32 control types 1 and the plain text as
// UTF-16LE without a terminating zero; a parameter's block has no state.
TEST_F(DesignClipboard, TheBlocksBytes) {
    CDSControl& one = a.AddControl(vxctStaticBox, u"One", 0, 0, 10000, 4000);
    CDSControl& two = a.AddControl(vxctStaticBox, u"Two", 0, 5000, 10000, 4000);
    a.SelectOnly({&one, &two});
    ASSERT_TRUE(a.context.CanCopy());
    a.context.Copy();
    const std::vector<uint8_t>& b = Block();
    ASSERT_GE(b.size(), 20u);
    EXPECT_EQ(Int32At(b, 0), 6);
    EXPECT_EQ(Int32At(b, 4), 8);
    const int32_t t = Int32At(b, 8);
    EXPECT_EQ(b.size(), 12u + 8u + static_cast<size_t>(t));
    EXPECT_EQ(Int32At(b, 12), vxctStaticBox);
    EXPECT_EQ(Int32At(b, 16), vxctStaticBox);
    std::u16string text;
    for (size_t i = 20; i + 1 < b.size(); i += 2)
        text.push_back(static_cast<char16_t>(b[i] | b[i + 1] << 8));
    EXPECT_EQ(static_cast<int32_t>(text.size()) * 2, t);
    EXPECT_NE(text.back(), u'\0');
    EXPECT_NE(text.find(u"\"One\""), std::u16string::npos) << U8(text);
    EXPECT_NE(text.find(u"\"Two\""), std::u16string::npos);
    EXPECT_LT(text.find(u"\"One\""), text.find(u"\"Two\""));
    EXPECT_EQ(a.host.GetScratchReport().GetReportHeaders().GetCount(), 0);

    CDSParameter& p = a.report.AddNewParameter();
    p.Select(false);
    a.context.Copy();
    EXPECT_EQ(Int32At(Block(), 0), kSelParameter);
    EXPECT_EQ(Int32At(Block(), 4), 0);
    EXPECT_EQ(Block().size(), 12u + static_cast<size_t>(Int32At(Block(), 8)));
}

// A copied static box pasted into its own cell lands 8 pixels right and down with a new name,
// the next 8 pixels further; undo gives the report's text before the paste, redo the one after.
TEST_F(DesignClipboard, PastedControlsStepAsideFromEqualOnes) {
    CDSControl& box = a.AddControl(vxctStaticBox, u"Box", 2560, 2560, 10000, 4000);
    a.SelectOnly({&box});
    a.context.Copy();
    ASSERT_TRUE(a.context.CanPaste());
    const std::u16string before = a.Text();
    a.context.Paste();
    ASSERT_EQ(a.cell->GetControlCount(), 2u);
    CDSControl& first = a.cell->GetControl(1);
    EXPECT_EQ(Rect(first), "4608,4608,14608,8608");
    EXPECT_NE(first.GetName(), u"Box");
    const std::u16string after = a.Text();
    a.SelectOnly({&box});
    a.context.Paste();
    ASSERT_EQ(a.cell->GetControlCount(), 3u);
    EXPECT_EQ(Rect(a.cell->GetControl(2)), "6656,6656,16656,10656");
    EXPECT_EQ(Rect(a.cell->GetControl(1)), "4608,4608,14608,8608");
    const std::string names = Names(*a.cell);
    EXPECT_EQ(names, "Box StaticBox1 StaticBox2 ") << names;
    EXPECT_EQ(a.host.history.GetStepCount(), 2u);
    a.host.history.Undo();
    EXPECT_EQ(a.Text(), after);
    a.host.history.Undo();
    EXPECT_EQ(a.Text(), before);
    a.host.history.Redo();
    EXPECT_EQ(a.Text(), after);
    EXPECT_TRUE(messages.ui.shown.empty()) << U8(messages.ui.shown[0].text);
}

// Controls whose union sticks out of the cell on the right move left until their right edge
// meets the cell's, never past its left edge.
TEST_F(DesignClipboard, TheUnionMovesBackIntoTheCell) {
    const int32_t width = a.cell->GetRect().right - a.cell->GetRect().left;
    CDSControl& left = a.AddControl(vxctStaticBox, u"L", width - 6000, 0, 4000, 2000);
    CDSControl& right = a.AddControl(vxctStaticBox, u"R", width - 1000, 0, 4000, 2000);
    a.SelectOnly({&left, &right});
    a.context.Copy();
    ClipDesigner b{clipboard};
    b.report.Select(false);  // the floating section's cell? no: the report header
    b.SelectOnly({b.header});
    b.context.Paste();
    ASSERT_EQ(b.cell->GetControlCount(), 2u);
    // The union ran 3000 past the right edge.
    EXPECT_EQ(b.cell->GetControl(0).GetRect().left, width - 9000);
    EXPECT_EQ(b.cell->GetControl(1).GetRect().right, width);

    // Wider than the cell: it starts at the cell's left edge.
    CDSControl& wide = a.AddControl(vxctStaticBox, u"W", 1000, 0, width + 5000, 2000);
    a.SelectOnly({&wide});
    a.context.Copy();
    b.SelectOnly({b.header});
    b.context.Paste();
    ASSERT_EQ(b.cell->GetControlCount(), 3u);
    EXPECT_EQ(b.cell->GetControl(2).GetRect().left, 0);
}

// A control copied in one designer keeps its name in another whose report does not bear it; its
// state text there equals the original's.
TEST_F(DesignClipboard, AControlPastedIntoAnotherReportKeepsItsName) {
    CDSControl& box = a.AddControl(vxctFieldBox, u"Amount", 1024, 1024, 8000, 3000);
    box.Tag = u"标识";
    a.SelectOnly({&box});
    a.context.Copy();
    ClipDesigner b{clipboard};
    b.SelectOnly({b.header});
    ASSERT_TRUE(b.context.CanPaste());
    b.context.Paste();
    ASSERT_EQ(b.cell->GetControlCount(), 1u);
    CDSControl& pasted = b.cell->GetControl(0);
    EXPECT_EQ(pasted.GetName(), u"Amount");
    EXPECT_EQ(Unnamed(pasted), Unnamed(box));
    EXPECT_EQ(b.host.selection, std::vector<CDSObject*>{&pasted});
    // Into the report it came from: a new name.
    a.SelectOnly({a.header});
    a.context.Paste();
    ASSERT_EQ(a.cell->GetControlCount(), 2u);
    EXPECT_EQ(a.cell->GetControl(1).GetName(), u"FieldBox1");
}

// Blocks from outside that do not make sense are refused: nothing changes, one log record.
TEST_F(DesignClipboard, RefusedBlocksChangeNothing) {
    CDSControl& box = a.AddControl(vxctStaticBox, u"Box", 0, 0, 8000, 3000);
    a.SelectOnly({&box});
    a.context.Copy();
    const std::vector<uint8_t> good = Block();
    auto with = [&](size_t at, int32_t value) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        return b;
    };
    std::vector<uint8_t> fieldText = good;  // the text names a static box, the state a field box
    fieldText[12] = vxctFieldBox;
    std::vector<uint8_t> extraState = with(4, 12);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"shorter than the header", {6, 0, 0, 0, 4}},
        {"negative state length", with(4, -4)},
        {"negative text length", with(8, -2)},
        {"odd text length", with(8, Int32At(good, 8) - 1)},
        {"text beyond the bytes", with(8, Int32At(good, 8) + 2)},
        {"lengths that overflow", with(8, 0x7FFFFFFE)},
        {"state not whole types", with(4, 6)},
        {"unknown control type", with(12, 6)},
        {"type not matching the text", fieldText},
        {"more types than controls", extraState},
        {"state beside a parameter", with(0, kSelParameter)},
        {"kind without a state", with(0, 7)},
        {"text that is not a control", with(8, 0)},
    };
    const std::u16string before = a.Text();
    for (const auto& c : cases) {
        clipboard.blocks[kDesignClipFormat] = c.bytes;
        a.SelectOnly({a.header});
        a.context.Paste();
        EXPECT_EQ(a.Text(), before) << c.what;
        EXPECT_EQ(a.cell->GetControlCount(), 1u) << c.what;
        EXPECT_EQ(a.host.history.GetStepCount(), 0u) << c.what;
        EXPECT_NE(marvane::LogWriter::LastMessageOfThread().find(u"not pasted"), std::u16string::npos)
            << c.what;
    }
    EXPECT_TRUE(messages.ui.shown.empty());
}

// A summary box beside a static box pasted into a column content cell of a detail grid that is
// not a cross table: the static box is pasted and 26086 is shown once.
TEST_F(DesignClipboard, AControlTheCellRefusesIsReported) {
    CDSControl& sum = a.AddControl(vxctSummaryBox, u"Sum", 0, 0, 8000, 3000);
    CDSControl& text = a.AddControl(vxctStaticBox, u"Text", 0, 4000, 8000, 3000);
    a.SelectOnly({&sum, &text});
    a.context.Copy();
    auto& grid = static_cast<CDSDetailGrid&>(a.report.CreateDetailGrid());
    CDSColumnContentCell& content = *grid.InsertColumn(true).GetContentCell();
    ASSERT_FALSE(content.CanAcceptControl(vxctSummaryBox));
    content.Select(false);
    a.context.Paste();
    ASSERT_EQ(content.GetControlCount(), 1u);
    EXPECT_EQ(content.GetControl(0).GetControlType(), vxctStaticBox);
    int refusals = 0;
    for (const auto& m : messages.ui.shown) refusals += m.text == marvane::GetLangText(26086);
    EXPECT_EQ(refusals, 1);
}

// A pasted parameter keeps a free name; a taken one becomes "Parameter" and one more than the
// largest number in use.
TEST_F(DesignClipboard, ParametersKeepFreeNames) {
    CDSParameter& year = a.report.AddNewParameter();
    year.SetName(u"Year");
    year.Value = u"2024";
    CDSParameter& p7 = a.report.AddNewParameter();
    p7.SetName(u"Parameter7");
    a.SelectOnly({&year});
    a.context.Copy();
    a.context.Paste();
    ASSERT_EQ(a.report.GetParameterCount(), 3u);
    EXPECT_EQ(a.report.GetParameter(2).GetName(), u"Parameter8");
    EXPECT_EQ(a.report.GetParameter(2).Value, u"2024");
    ClipDesigner b{clipboard};
    b.SelectOnly({&b.report});
    b.context.Paste();
    ASSERT_EQ(b.report.GetParameterCount(), 1u);
    EXPECT_EQ(b.report.GetParameter(0).GetName(), u"Year");
    b.host.history.Undo();
    EXPECT_EQ(b.report.GetParameterCount(), 0u);
    b.host.history.Redo();
    EXPECT_EQ(b.report.GetParameterCount(), 1u);
}

// A whole report pasted over one that is not blank asks 26048: Cancel changes nothing; OK
// replaces it as one step before the paste, which undo reverts.
TEST_F(DesignClipboard, AReportOverAnotherAsksFirst) {
    a.AddControl(vxctStaticBox, u"Box", 0, 0, 8000, 3000);
    a.report.AddNewParameter().SetName(u"FromA");
    a.SelectOnly({&a.report});
    a.context.Copy();
    ClipDesigner b{clipboard};
    b.AddControl(vxctShapeBox, u"Shape", 0, 0, 8000, 3000);
    const std::u16string before = b.Text();
    messages.ui.okCancelAnswer = marvane::kIdCancel;
    b.SelectOnly({&b.report});
    b.context.Paste();
    ASSERT_EQ(messages.ui.shown.size(), 1u);
    EXPECT_EQ(messages.ui.shown[0].text, marvane::GetLangText(26048));
    EXPECT_EQ(b.Text(), before);
    EXPECT_EQ(b.host.history.GetStepCount(), 0u);
    EXPECT_EQ(b.host.replacements, 0);

    messages.ui.okCancelAnswer = marvane::kIdOk;
    b.context.Paste();
    EXPECT_EQ(b.host.replacements, 1);
    EXPECT_EQ(b.Text(), a.Text());
    EXPECT_EQ(b.host.history.GetStepCount(), 1u);
    b.host.history.Undo();
    EXPECT_EQ(b.Text(), before);
}

// With OnlyLayout nothing is pasted, copying still works; a clipboard that cannot be opened
// leaves the block it holds.
TEST_F(DesignClipboard, OnlyLayoutAndAClosedClipboard) {
    CDSControl& box = a.AddControl(vxctStaticBox, u"Box", 0, 0, 8000, 3000);
    a.SelectOnly({&box});
    a.host.onlyLayout = true;
    a.context.Copy();
    EXPECT_EQ(clipboard.writes, 1);
    EXPECT_FALSE(a.context.CanPaste());
    EXPECT_FALSE(a.context.CanCut());
    a.context.Paste();
    EXPECT_EQ(a.cell->GetControlCount(), 1u);
    a.host.onlyLayout = false;
    EXPECT_TRUE(a.context.CanCut());
    const std::vector<uint8_t> held = Block();
    clipboard.opens = false;
    box.SetName(u"Changed");
    a.context.Copy();
    ASSERT_EQ(messages.ui.shown.size(), 1u);  // reported under "Copy"
    EXPECT_NE(messages.ui.shown[0].text.find(u"Copy"), std::u16string::npos);
    clipboard.opens = true;
    EXPECT_EQ(Block(), held);
    EXPECT_EQ(a.host.GetScratchReport().GetReportHeaders().GetCount(), 0);
    a.context.Cut();
    EXPECT_EQ(a.host.actions, std::vector<int32_t>{106});
}

// A detail grid pasted over an existing one: the old grid's delete step, then the paste's.
TEST_F(DesignClipboard, AGridOverAGridMakesTwoSteps) {
    auto& grid = static_cast<CDSDetailGrid&>(a.report.CreateDetailGrid());
    grid.InsertColumn(true);
    grid.InsertColumn(true);
    a.host.history.Clear();
    a.host.SelectObject(grid, false);  // the grid leaves selecting to the designer
    a.context.Copy();
    a.context.Paste();
    ASSERT_NE(a.report.GetDetailGrid(), nullptr);
    EXPECT_EQ(static_cast<CDSDetailGrid*>(a.report.GetDetailGrid())->GetColumnCount(), 2);
    EXPECT_EQ(a.host.history.GetStepCount(), 2u);
    ASSERT_EQ(messages.ui.shown.size(), 1u);
    EXPECT_EQ(messages.ui.shown[0].text, marvane::GetLangText(26046));
    a.host.history.Undo();
    EXPECT_EQ(a.report.GetDetailGrid(), nullptr);  // the paste's grid went
    a.host.history.Undo();
    ASSERT_NE(a.report.GetDetailGrid(), nullptr);  // the old one came back
    EXPECT_EQ(static_cast<CDSDetailGrid*>(a.report.GetDetailGrid())->GetColumnCount(), 2);
    EXPECT_EQ(messages.ui.shown.size(), 1u);
}

// Free-grid cells pasted near the grid's last row and column are cut there; the area's size
// comes from the block, also in a designer that never copied cells.
TEST_F(DesignClipboard, FreeGridCellsAreCutAtTheEdge) {
    auto& source = static_cast<CDSFreeGrid&>(a.AddControl(vxctFreeGrid, u"Grid", 0, 0, 40000, 8000));
    source.UpdateLayout();
    for (int32_t r = 1; r <= 2; ++r)
        for (int32_t c = 1; c <= 3; ++c) source.CellAt(r, c).Tag = u"r" + marvane::IntToString(r) + u"c" + marvane::IntToString(c);
    std::vector<CDSObject*> cells;
    source.CellAt(1, 1).Select(false);
    for (int32_t r = 1; r <= 2; ++r)
        for (int32_t c = 1; c <= 3; ++c) source.CellAt(r, c).Select(true);
    ASSERT_TRUE(a.context.CanCopy());
    a.context.Copy();

    ClipDesigner b{clipboard};
    auto& target = static_cast<CDSFreeGrid&>(b.AddControl(vxctFreeGrid, u"Target", 0, 0, 40000, 8000));
    target.UpdateLayout();
    target.CellAt(5, 4).Select(false);  // a 5 x 5 grid: 1 row and 2 columns fit
    b.context.Paste();
    EXPECT_EQ(target.CellAt(5, 4).Tag, u"r1c1");
    EXPECT_EQ(target.CellAt(5, 5).Tag, u"r1c2");
    EXPECT_EQ(target.CellAt(4, 4).Tag, u"");
    EXPECT_EQ(b.host.history.GetStepCount(), 2u);  // one step per cell of the area
    b.host.history.Undo();
    EXPECT_TRUE(messages.ui.shown.empty()) << U8(messages.ui.shown[0].text);
    EXPECT_EQ(target.CellAt(5, 5).Tag, u"");
    b.host.history.Undo();
    EXPECT_EQ(target.CellAt(5, 4).Tag, u"");
}

// One report holding every kind: each kind is copied, pasted at its target, and the paste undone
// and redone exactly; the pasted objects equal the copied ones but for their names.
TEST_F(DesignClipboard, EveryKindRoundTrips) {
    CDSReport& r = a.report;
    CDSControl& box = a.AddControl(vxctStaticBox, u"Box", 0, 0, 8000, 3000);
    auto& chart = static_cast<CDSChart&>(a.AddControl(vxctChart, u"Chart", 9000, 0, 20000, 8000));
    chart.AddSeries().Tag = u"second";
    auto& free = static_cast<CDSFreeGrid&>(a.AddControl(vxctFreeGrid, u"Free", 0, 9000, 30000, 8000));
    free.UpdateLayout();
    free.CellAt(1, 1).Tag = u"cell";
    r.CreatePageHeader();
    r.CreatePageFooter();
    r.AddReportFooter();
    CDSParameter& parameter = r.AddNewParameter();
    parameter.Value = u"v";
    auto& grid = static_cast<CDSDetailGrid&>(r.CreateDetailGrid());
    CDSColumn& column = grid.InsertColumn(true);
    grid.InsertColumn(true);
    CDSGroup& group = grid.AddGroup();
    CDSField& field = grid.GetDesignRecordset().AddNewField();
    a.host.history.Clear();

    // The objects are found afresh for each row: a grid's undo step rebuilds the whole grid.
    using Select = std::function<void()>;
    using Find = std::function<CDSObject&()>;
    auto only = [&](Find find) { return [&a = this->a, find] { a.host.SelectObject(find(), false); }; };
    auto it = [](CDSObject& o) { return [&o]() -> CDSObject& { return o; }; };
    struct Row {
        const char* kind;
        Select copy, target;
        std::function<size_t()> count;  // objects of the kind at the target
    };
    const Row rows[] = {
        {"report header", only(it(*a.header)), only(it(r)), [&] { return r.GetReportHeaderCount(); }},
        {"report footer", only([&]() -> CDSObject& { return r.GetReportFooter(0); }), only(it(r)),
         [&] { return r.GetReportFooterCount(); }},
        {"control", only(it(box)), only(it(*a.header)), [&] { return a.cell->GetControlCount(); }},
        {"column", only([&]() -> CDSObject& { return DetailGrid().GetColumn(0); }),
         only([&]() -> CDSObject& { return DetailGrid(); }),
         [&] { return static_cast<size_t>(DetailGrid().GetColumnCount()); }},
        {"field", only([&]() -> CDSObject& { return DetailGrid().GetDesignRecordset().GetField(0); }),
         only([&]() -> CDSObject& { return DetailGrid().GetDesignRecordset().GetField(0); }),
         [&] { return DetailGrid().GetDesignRecordset().GetFieldCount(); }},
        {"parameter", only(it(parameter)), only(it(r)), [&] { return r.GetParameterCount(); }},
        {"chart series", only([&]() -> CDSObject& { return chart.GetSeries(1); }), only(it(chart)),
         [&] { return chart.GetSeriesCount(); }},
    };
    (void)column;
    (void)group;
    (void)field;
    for (const Row& row : rows) {
        row.copy();
        ASSERT_TRUE(a.context.CanCopy()) << row.kind;
        a.context.Copy();
        row.target();
        ASSERT_TRUE(a.context.CanPaste()) << row.kind;
        const size_t count = row.count();
        const std::u16string before = a.Text();
        a.context.Paste();
        EXPECT_EQ(row.count(), count + 1) << row.kind;
        const std::u16string after = a.Text();
        a.host.history.Undo();
        EXPECT_EQ(Diff(a.Text(), before), "") << row.kind;
        a.host.history.Redo();
        EXPECT_EQ(Diff(a.Text(), after), "") << row.kind;
        EXPECT_TRUE(messages.ui.shown.empty()) << row.kind << ": " << U8(messages.ui.shown[0].text);
        messages.ui.shown.clear();
    }
    // A recordset pasted over the grid's: the grid's snapshot before the paste undoes it.
    {
        CDSRecordset& rs = DetailGrid().GetDesignRecordset();
        rs.Tag = u"copied";
        a.host.history.Clear();
        a.host.SelectObject(rs, false);
        a.context.Copy();
        DetailGrid().GetDesignRecordset().Tag = u"changed";
        DetailGrid().GetDesignRecordset().AddNewField();
        const std::u16string before = a.Text();
        a.host.SelectObject(DetailGrid().GetDesignRecordset(), false);
        a.context.Paste();
        EXPECT_EQ(DetailGrid().GetDesignRecordset().Tag, u"copied");
        EXPECT_EQ(DetailGrid().GetDesignRecordset().GetFieldCount(), 2u);
        const std::u16string after = a.Text();
        a.host.history.Undo();
        EXPECT_EQ(Diff(a.Text(), before), "");
        a.host.history.Redo();
        EXPECT_EQ(Diff(a.Text(), after), "");
        ASSERT_EQ(messages.ui.shown.size(), 1u);
        EXPECT_EQ(messages.ui.shown[0].text, marvane::GetLangText(26047));
        messages.ui.shown.clear();
        a.host.history.Clear();
    }
    // A chart axis pasted over another takes its values.
    chart.GetAxis(1).Tag = u"copied axis";
    a.host.SelectObject(chart.GetAxis(1), false);
    a.context.Copy();
    a.host.SelectObject(chart.GetAxis(0), false);
    a.context.Paste();
    EXPECT_EQ(chart.GetAxis(0).Tag, u"copied axis");
    EXPECT_EQ(a.host.history.GetStepCount(), 1u);  // the axis's own step before the paste
    a.host.history.Undo();
    EXPECT_EQ(chart.GetAxis(0).Tag, u"");
    a.host.history.Redo();
    EXPECT_EQ(chart.GetAxis(0).Tag, u"copied axis");
    EXPECT_TRUE(messages.ui.shown.empty()) << U8(messages.ui.shown[0].text);
    a.host.history.Clear();

    // A pasted group: its undo removes it again, its redo brings it back.
    a.host.SelectObject(DetailGrid().GetGroup(0), false);
    a.context.Copy();
    a.host.SelectObject(DetailGrid(), false);
    const std::u16string withoutGroup = a.Text();
    a.context.Paste();
    EXPECT_EQ(DetailGrid().GetGroupCount(), 2);
    const std::u16string withGroup = a.Text();
    a.host.history.Undo();
    EXPECT_EQ(DetailGrid().GetGroupCount(), 1);
    EXPECT_EQ(Diff(a.Text(), withoutGroup), "");
    a.host.history.Redo();
    EXPECT_EQ(DetailGrid().GetGroupCount(), 2);
    EXPECT_EQ(Diff(a.Text(), withGroup), "");
    EXPECT_TRUE(messages.ui.shown.empty()) << U8(messages.ui.shown[0].text);
    a.host.history.Clear();

    // A cross table pasted onto a grid that is not one makes it one with the copied settings,
    // relations included; pasted onto a cross table it takes them over. One step each, the
    // grid's snapshot, undoes the paste exactly; 2 is sent with the grid.
    {
        DetailGrid().IsCrossTab = true;
        CDSCrossTab& copied = DetailGrid().GetCrossTab();
        copied.PercentFormat = u"0.0%";
        copied.ListCols = 3;
        copied.Tag = u"copied cross";
        // The grid's snapshot steps above rebuilt its objects: the field is found afresh.
        const std::u16string fieldName = DetailGrid().GetDesignRecordset().GetField(0).GetName();
        copied.HCrossFields.SetText(&DetailGrid().GetDesignRecordset(), fieldName);
        a.host.SelectObject(copied, false);
        ASSERT_TRUE(a.context.CanCopy());
        a.context.Copy();
        EXPECT_EQ(Int32At(Block(), 0), kSelCrossTab);
        std::u16string copiedText;
        copied.SaveStateText(copiedText, 1);
        for (const bool wasCrossTab : {false, true}) {
            CDSDetailGrid& g = DetailGrid();
            g.IsCrossTab = wasCrossTab;
            g.GetCrossTab().PercentFormat = u"#%";
            g.GetCrossTab().ListCols = 1;
            g.GetCrossTab().Tag = u"";
            g.GetCrossTab().HCrossFields.SetText(&g.GetDesignRecordset(), u"");
            a.host.history.Clear();
            a.host.TakeDelivered();
            a.host.SelectObject(wasCrossTab ? static_cast<CDSObject&>(g.GetCrossTab()) : g, false);
            ASSERT_TRUE(a.context.CanPaste()) << wasCrossTab;
            const std::u16string before = a.Text();
            a.context.Paste();
            EXPECT_TRUE(DetailGrid().IsCrossTab);
            std::u16string pastedText;
            DetailGrid().GetCrossTab().SaveStateText(pastedText, 1);
            EXPECT_EQ(Diff(pastedText, copiedText), "") << wasCrossTab;
            EXPECT_EQ(U8(DetailGrid().GetCrossTab().HCrossFields.GetText()), U8(fieldName));
            const auto sent = a.host.TakeDelivered();
            EXPECT_NE(std::find(sent.begin(), sent.end(),
                                RecordingHost::Note{kChangeLayout, &DetailGrid()}),
                      sent.end())
                << wasCrossTab;
            const std::u16string after = a.Text();
            EXPECT_EQ(a.host.history.GetStepCount(), 1u) << wasCrossTab;
            a.host.history.Undo();
            EXPECT_EQ(DetailGrid().IsCrossTab, wasCrossTab);
            EXPECT_EQ(Diff(a.Text(), before), "") << wasCrossTab;
            a.host.history.Redo();
            EXPECT_EQ(Diff(a.Text(), after), "") << wasCrossTab;
        }
        EXPECT_TRUE(messages.ui.shown.empty()) << U8(messages.ui.shown[0].text);
        a.host.history.Clear();
    }

    // The replacing kinds: each asks first (answered OK) and leaves one object of its kind.
    const struct {
        const char* kind;
        Select copy;
        std::function<bool()> present;
    } replacing[] = {
        {"page header", only([&]() -> CDSObject& { return *r.GetPageHeader(); }),
         [&] { return r.GetPageHeader() != nullptr; }},
        {"page footer", only([&]() -> CDSObject& { return *r.GetPageFooter(); }),
         [&] { return r.GetPageFooter() != nullptr; }},
        {"detail grid", only([&]() -> CDSObject& { return DetailGrid(); }),
         [&] { return r.GetDetailGrid() != nullptr; }},
        {"report", only(it(r)), [&] { return true; }},
    };
    for (const auto& row : replacing) {
        row.copy();
        a.context.Copy();
        a.host.SelectObject(r, false);
        const std::u16string before = a.Text();
        a.context.Paste();
        EXPECT_TRUE(row.present()) << row.kind;
        EXPECT_EQ(messages.ui.shown.size(), 1u) << row.kind << ": " << U8(messages.ui.shown.back().text);  // the question
        const std::u16string after = a.Text();
        // The step before the paste and the paste's own (one for the report).
        const size_t steps = a.host.history.GetStepCount();
        EXPECT_EQ(steps, row.kind == std::string("report") ? 1u : 2u) << row.kind;
        for (size_t i = 0; i < steps; ++i) a.host.history.Undo();
        EXPECT_EQ(Diff(a.Text(), before), "") << row.kind;
        for (size_t i = 0; i < steps; ++i) a.host.history.Redo();
        EXPECT_EQ(Diff(a.Text(), after), "") << row.kind;
        for (size_t i = 1; i < messages.ui.shown.size(); ++i)
            ADD_FAILURE() << row.kind << ": " << U8(messages.ui.shown[i].text);
        a.host.history.Clear();
        messages.ui.shown.clear();
    }
}

// A free-grid column pasted with a column selected lands right after it; with the grid selected,
// after the last column; rows likewise. The grid's snapshot before the paste undoes it.
TEST_F(DesignClipboard, FreeGridColumnsAndRowsLandAfterTheSelection) {
    auto& grid = static_cast<CDSFreeGrid&>(a.AddControl(vxctFreeGrid, u"Grid", 0, 0, 40000, 8000));
    grid.UpdateLayout();
    grid.CellAt(1, 2).Tag = u"copied";
    grid.CellAt(3, 2).Tag = u"below";
    grid.ColumnAt(2).FixedWidth = true;
    a.host.SelectObject(grid.ColumnAt(2), false);
    a.context.Copy();
    a.host.history.Clear();
    const std::u16string before = a.Text();
    a.host.SelectObject(grid.ColumnAt(3), false);
    a.context.Paste();
    auto& now = static_cast<CDSFreeGrid&>(a.cell->GetControl(0));
    EXPECT_EQ(now.ColumnCount, 6);
    EXPECT_EQ(now.CellAt(1, 4).Tag, u"copied");
    EXPECT_EQ(now.CellAt(3, 4).Tag, u"below");
    EXPECT_TRUE(now.ColumnAt(4).FixedWidth);
    EXPECT_EQ(now.CellAt(1, 3).Tag, u"");
    EXPECT_EQ(a.host.history.GetStepCount(), 1u);  // the grid's snapshot
    a.host.history.Undo();
    EXPECT_EQ(a.Text(), before);

    auto& again = static_cast<CDSFreeGrid&>(a.cell->GetControl(0));
    again.UpdateLayout();
    a.host.SelectObject(again, false);
    a.context.Paste();
    auto& end = static_cast<CDSFreeGrid&>(a.cell->GetControl(0));
    EXPECT_EQ(end.ColumnCount, 6);
    EXPECT_EQ(end.CellAt(1, 6).Tag, u"copied");

    end.UpdateLayout();
    end.CellAt(2, 1).Tag = u"row";
    a.host.SelectObject(end.RowAt(2), false);
    a.context.Copy();
    a.host.SelectObject(end.RowAt(1), false);
    a.context.Paste();
    auto& rows = static_cast<CDSFreeGrid&>(a.cell->GetControl(0));
    EXPECT_EQ(rows.RowCount, 6);
    EXPECT_EQ(rows.CellAt(2, 1).Tag, u"row");
    EXPECT_EQ(rows.CellAt(3, 1).Tag, u"row");
    EXPECT_TRUE(messages.ui.shown.empty()) << U8(messages.ui.shown[0].text);
}

}  // namespace clipboard_test
