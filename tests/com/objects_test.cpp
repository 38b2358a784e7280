// The grids, charts, printer, utility and graphics by name: items named by position or by name,
// the members that answer Nothing until the engine has the object, a cell's border made on
// request, XYZValue into the caller's variables, the printer dialogs without a printer, the
// utility's own members and response, the inert canvas context, and a custom-draw handler that
// fills its box through the graphics object (the PNG export judged by Pillow).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "com/forward.h"
#include "com/gen/interfaces.h"
#include "comtest.h"
#include "core/lang.h"
#include "core/recordingui.h"
#include "core/report.h"
#include "engine/model/controls/graphicsobject.h"
#include "engine/model/report/report.h"
#include "pdf/pdf_test_util.h"

namespace objects_test {

using namespace comtest;
using namespace vexil;

// The tests drive grids, charts, the printer, the utility and the graphics object through
// IDispatch by member name, and compare the answers with fixed values. The ComObjects tests start
// from a fresh report whose detail grid has the columns A, B and C. The ComCustomDraw tests build
// their own report and connect a sink, whose handler runs inside the export call and counts what
// it managed to do; the count is checked once the export returns. Two reads of one object may give
// different pointers, so identity is asked of EqualTo, and a null on either side counts as not the
// same.
bool Same(IDispatch* a, IDispatch* b) {
    return a && b && Call(a, u"EqualTo", {Var::Object(b)}).result.boolVal == VARIANT_TRUE;
}

class ComObjects : public testing::Test {
protected:
    void SetUp() override {
        report = NewReport();
        ASSERT_NE(report, nullptr);
        grid = GetObject(report, u"InsertDetailGrid");
        ASSERT_NE(grid, nullptr);
        AddColumns();
    }
    // The grid may be null when SetUp stopped at its insertion, hence the test before its release.
    // The report's release must return 0, so a reference to the report that a test body leaves
    // behind fails here.
    void TearDown() override {
        if (grid) grid->Release();
        EXPECT_EQ(report->Release(), 0u);
    }
    // The name serves as both of the first two arguments. SetUp calls this once, and the column
    // move test calls it again after ClearColumns to get back to A, B, C.
    void AddColumns() {
        for (const char16_t* name : {u"A", u"B", u"C"})
            Held(GetObject(grid, u"AddColumn",
                           {Var::Text(name), Var::Text(name), Var::Text(u""), Var::Double(2)}));
    }
    // The columns' names in show order.
    std::u16string ShowOrder() {
        // Positions count from 0 here, and the first one that yields no object ends the loop, so
        // no column count is needed. With A, B and C, positions 0 to 2 build "ABC" and position 3
        // ends it.
        std::u16string out;
        for (int32_t i = 0;; ++i) {
            Held column(GetObject(grid, u"ColumnByShowOrder", {Var::Long(i)}));
            if (!column.p) return out;
            out += Get(column, u"Name").result.AsText();
        }
    }
    // The collection is held just for the lookup; the column goes back to the caller with its
    // reference, so callers put it in a Held.
    IDispatch* Column(const char16_t* name) {
        Held columns(GetObject(grid, u"Columns"));
        return GetObject(columns, u"Item", {Var::Text(name)});
    }
    // Adds a new free grid to the report's floating controls on each call, and the caller owns the
    // reference returned.
    IDispatch* FreeGrid() {
        Held floating(GetObject(report, u"FloatControls"));
        return GetObject(floating, u"Add", {Var::Long(vxctFreeGrid)});
    }

    IDispatch* report = nullptr;
    IDispatch* grid = nullptr;
};

TEST_F(ComObjects, ColumnMoveToEndByPositionOrNameAlike) {
    // A number counts from 1 and a text is matched without regard to letter case. From ABC,
    // position 1 takes A to the end and gives BCA, while "b" or 2.0 takes B and gives ACB. An
    // index that finds no column leaves ABC.
    struct Case {
        const char* what;
        Var index;
        const char16_t* order;
    } cases[] = {
        {"position 1", Var::Long(1), u"BCA"},
        {"the first column's name", Var::Text(u"A"), u"BCA"},
        {"its name in other letter case", Var::Text(u"b"), u"ACB"},
        {"the double 2.0", Var::Double(2.0), u"ACB"},
        {"an unknown name", Var::Text(u"Z"), u"ABC"},
        {"a position beyond the columns", Var::Long(9), u"ABC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The columns are rebuilt for each case because the expected orders all start from ABC.
        // Without this the third case would start from BCA and moving B would give CAB, not ACB.
        Call(grid, u"ClearColumns");
        AddColumns();
        ASSERT_EQ(ShowOrder(), u"ABC");
        // The call answers S_OK even when the index finds no column, so the order checked next is
        // what tells a move from a miss.
        EXPECT_EQ(Call(grid, u"ColumnMoveToEnd", {c.index}).hr, S_OK);
        EXPECT_EQ(ShowOrder(), c.order);
    }
}

TEST_F(ComObjects, StartNewGroupOutsideARunIsReportedUnderItsContext) {
    testutil::ScopedRecordingUI scoped;
    Held groups(GetObject(grid, u"Groups"));
    Held group(GetObject(groups, u"Add"));
    Put(group, u"Name", Var::Text(u"G"));
    // The last index names no group, yet it must give the same single message as the two that do:
    // outside a run the report of the misuse does not depend on finding the group.
    for (Var index : {Var::Text(u"G"), Var::Long(1), Var::Text(u"none")}) {
        // Emptied before each call so that the size of 1 counts this call's message alone.
        scoped.ui.shown.clear();
        EXPECT_EQ(Call(grid, u"StartNewGroup", {index}).hr, S_OK);
        ASSERT_EQ(scoped.ui.shown.size(), 1u);
        EXPECT_NE(scoped.ui.shown[0].text.find(u"IVXDetailGrid::StartNewGroup"),
                  std::u16string::npos)
            << U8(scoped.ui.shown[0].text);
    }
}

TEST_F(ComObjects, TitleCellsGroupsByNameOrPositionAndTheirLevels) {
    Held title(GetObject(grid, u"ColumnTitle"));
    Held cells(GetObject(title, u"TitleCells"));
    Held g1(GetObject(grid, u"AddGroupTitle", {Var::Text(u"G1"), Var::Text(u"First")}));
    Held g2(GetObject(grid, u"AddGroupTitle", {Var::Text(u"G2"), Var::Text(u"Second")}));
    ASSERT_TRUE(g1.p && g2.p);
    // Three column title cells and the two group title cells just added.
    EXPECT_EQ(Get(cells, u"Count").result.lVal, 5);

    // A column's own title cell has no level below and none above at the top.
    Held a(Column(u"A"));
    Held aTitle(GetObject(a, u"TitleCell"));
    EXPECT_TRUE(IsNothing(Get(aTitle, u"SubTitles")));
    EXPECT_TRUE(IsNothing(Get(aTitle, u"SupCell")));
    // A group title cell has a collection below; EncloseColumn takes a name or a position.
    Held sub(GetObject(g1, u"SubTitles"));
    ASSERT_NE(sub.p, nullptr);
    EXPECT_EQ(Get(sub, u"Count").result.lVal, 0);
    // Enclosing a column moves its title cell from the top level into the group. A goes by name
    // and B as position 2, so the group holds 2 cells and the top level falls from 5 to 3.
    Call(g1, u"EncloseColumn", {Var::Text(u"A")});
    Call(g1, u"EncloseColumn", {Var::Long(2)});
    Call(g1, u"EncloseColumn", {Var::Long(7)});  // outside the columns: nothing
    EXPECT_EQ(Get(sub, u"Count").result.lVal, 2);
    Held sup(GetObject(aTitle, u"SupCell"));
    EXPECT_TRUE(Same(sup, g1));
    EXPECT_EQ(Get(cells, u"Count").result.lVal, 3);  // C, G1, G2

    // RemoveGroup by name and by position removes that group title cell; the cells it held
    // stay.
    EXPECT_EQ(Call(cells, u"RemoveGroup", {Var::Text(u"G2")}).hr, S_OK);
    // IndexByName answers -1 for a name it does not find, which is how the test sees that the
    // group is gone. C and G1 remain at the top level.
    EXPECT_EQ(Call(cells, u"IndexByName", {Var::Text(u"G2")}).result.lVal, -1);
    EXPECT_EQ(Get(cells, u"Count").result.lVal, 2);
    // The lookup ignores letter case: "g1" finds G1. The position it gives is passed on to
    // RemoveGroup, so the test stops here if the name was not found.
    const int32_t at = Call(cells, u"IndexByName", {Var::Text(u"g1")}).result.lVal;
    ASSERT_GT(at, 0);
    EXPECT_EQ(Call(cells, u"RemoveGroup", {Var::Long(at)}).hr, S_OK);
    EXPECT_EQ(Call(cells, u"IndexByName", {Var::Text(u"G1")}).result.lVal, -1);
    // A and B were inside G1 when it was removed; three columns in show order prove that they
    // outlived their group.
    EXPECT_EQ(ShowOrder().size(), 3u);
    // Only the members of a reduced collection.
    EXPECT_EQ(IdOf(cells, u"Add"), DISPID_UNKNOWN);
    EXPECT_EQ(IdOf(cells, u"Remove"), DISPID_UNKNOWN);
    Held content(GetObject(grid, u"ColumnContent"));
    Held contentCells(GetObject(content, u"ContentCells"));
    // Member numbers are part of a COM interface, since callers may store a DISPID and call
    // without asking for the name again. Hence the fixed number here and in the other IdOf checks.
    EXPECT_EQ(IdOf(contentCells, u"IndexByName"), 51);
    EXPECT_EQ(IdOf(contentCells, u"Add"), DISPID_UNKNOWN);
    EXPECT_EQ(IdOf(contentCells, u"RemoveAll"), DISPID_UNKNOWN);
    EXPECT_EQ(Get(contentCells, u"Count").result.lVal, 3);
}

TEST_F(ComObjects, CrossTabIsNothingUntilIsCrossTab) {
    EXPECT_TRUE(IsNothing(Get(grid, u"CrossTab")));
    Put(grid, u"IsCrossTab", Var::Bool(true));
    Held cross(GetObject(grid, u"CrossTab"));
    ASSERT_NE(cross.p, nullptr);
    void* as = nullptr;
    // A successful QueryInterface adds a reference, so it is given back at once; the object itself
    // stays alive through cross.
    EXPECT_EQ(cross->QueryInterface(IID_IVXCrossTab, &as), S_OK);
    if (as) static_cast<IUnknown*>(as)->Release();
    Put(cross, u"ListCols", Var::Long(2));
    EXPECT_EQ(Get(cross, u"ListCols").result.lVal, 2);
}

TEST_F(ComObjects, CellsBorderPaddingAndTextFormat) {
    Held a(Column(u"A"));
    Held cell(GetObject(a, u"ContentCell"));
    ASSERT_NE(cell.p, nullptr);
    // The border is made on request; BorderCustom stays as it was.
    EXPECT_EQ(Get(cell, u"BorderCustom").result.boolVal, VARIANT_FALSE);
    Held border(GetObject(cell, u"Border"));
    ASSERT_NE(border.p, nullptr);
    // The styles are written through one reading of Border and read through a second. This shows
    // that the cell keeps the border it made, where a fresh one per request would have lost them.
    Put(border, u"Styles", Var::Long(vxbsDrawLeft | vxbsDrawTop));
    Held again(GetObject(cell, u"Border"));
    EXPECT_EQ(Get(again, u"Styles").result.lVal, vxbsDrawLeft | vxbsDrawTop);
    EXPECT_EQ(Get(cell, u"BorderCustom").result.boolVal, VARIANT_FALSE);
    // Padding reads its own sides.
    Put(cell, u"PaddingBottom", Var::Long(5));
    Put(cell, u"PaddingRight", Var::Long(2));
    EXPECT_EQ(Get(cell, u"PaddingBottom").result.lVal, 5);
    EXPECT_EQ(Get(cell, u"PaddingRight").result.lVal, 2);
    EXPECT_FALSE(IsNothing(Get(cell, u"TextFormat")));

    // A free cell (controls in place of its text): no text format, no padding.
    Put(cell, u"FreeCell", Var::Bool(true));
    EXPECT_TRUE(IsNothing(Get(cell, u"TextFormat")));
    // While the cell is free the written 7 does not come through and the padding reads 0, although
    // 5 was set before. Switching FreeCell off again brings the text format back.
    Put(cell, u"PaddingBottom", Var::Long(7));
    EXPECT_EQ(Get(cell, u"PaddingBottom").result.lVal, 0);
    Put(cell, u"FreeCell", Var::Bool(false));
    EXPECT_FALSE(IsNothing(Get(cell, u"TextFormat")));

    // A free grid's cell has its text format; the row's two numbers keep 201 and 202.
    Held free(FreeGrid());
    ASSERT_NE(free.p, nullptr);
    Held freeCell(GetObject(free, u"CellAt", {Var::Long(1), Var::Long(1)}));
    ASSERT_NE(freeCell.p, nullptr);
    EXPECT_FALSE(IsNothing(Get(freeCell, u"TextFormat")));
    EXPECT_TRUE(Same(Held(GetObject(freeCell, u"FreeGrid")), free));
    Held row(GetObject(free, u"RowAt", {Var::Long(1)}));
    ASSERT_NE(row.p, nullptr);
    EXPECT_EQ(IdOf(row, u"FreeGrid"), 201);
    EXPECT_EQ(IdOf(row, u"RowIndex"), 202);
    EXPECT_EQ(Get(row, u"RowIndex").result.lVal, 1);
    // A free grid is its own interface, and AsFreeGrid gives it.
    Held as(GetObject(free, u"AsFreeGrid"));
    EXPECT_TRUE(Same(as, free));
}

TEST_F(ComObjects, ChartXYZValueIntoTheCallersVariables) {
    Held floating(GetObject(report, u"FloatControls"));
    Held chart(GetObject(floating, u"Add", {Var::Long(vxctChart)}));
    ASSERT_NE(chart.p, nullptr);
    Put(chart, u"SeriesCount", Var::Long(2));
    Call(chart, u"AddXYZValue", {Var::Long(0), Var::Double(1.5), Var::Double(2.5), Var::Double(3.5)});
    // Point positions count from 0, so the point just added is at count - 1, whatever the series
    // held before it.
    const int32_t count = Call(chart, u"XYZValueCount", {Var::Long(0)}).result.lVal;
    ASSERT_GE(count, 1);
    const auto read = [&](int32_t series, int32_t index) {
        // The variables start at 9, a value no case expects. A call that left them untouched would
        // therefore fail, also in the cases that expect zeros.
        double xyz[3] = {9, 9, 9};
        std::vector<Var> args = {Var::Long(series), Var::Long(index), Var(), Var(), Var()};
        for (int k = 0; k < 3; ++k) {
            // Each of the last three arguments refers to a local double, so the method writes its
            // result straight into xyz.
            args[2 + k].vt = VT_BYREF | VT_R8;
            args[2 + k].pdblVal = &xyz[k];
        }
        EXPECT_EQ(Call(chart, u"XYZValue", args).hr, S_OK);
        for (Var& v : args) v.vt = VT_EMPTY;  // the references are not the Var's to clear
        return std::vector<double>(xyz, xyz + 3);
    };
    EXPECT_EQ(read(0, count - 1), (std::vector<double>{1.5, 2.5, 3.5}));
    const std::vector<Var> at = {Var::Long(0), Var::Long(count - 1)};
    EXPECT_EQ(Call(chart, u"XValue", at).result.dblVal, 1.5);
    EXPECT_EQ(Call(chart, u"YValue", at).result.dblVal, 2.5);
    EXPECT_EQ(Call(chart, u"ZValue", at).result.dblVal, 3.5);
    // A series without data, and a position beyond the points: zeros.
    EXPECT_EQ(read(1, 0), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(read(0, count + 3), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(IdOf(chart, u"XYZValue"), 167);

    // Two reads of an axis change one axis; out-of-range scale texts are empty.
    Held x1(GetObject(chart, u"XAxis"));
    Held x2(GetObject(chart, u"XAxis"));
    // Each read of XAxis makes a separate COM object, but both stand for one axis: the label put
    // through x1 is read back through x2.
    EXPECT_NE(x1.p, x2.p);
    Put(x1, u"Label", Var::Text(u"Time"));
    EXPECT_EQ(Get(x2, u"Label").result.AsText(), u"Time");
    for (int32_t index : {-1, 0, 5}) {
        EXPECT_EQ(Call(x1, u"GetScaleText", {Var::Long(index)}).result.AsText(), u"");
        EXPECT_EQ(Call(x1, u"GetScaleValue", {Var::Long(index)}).result.dblVal, 0.0);
    }
    Put(chart, u"BarWidthPercent", Var::Long(40));
    // Values just outside the range are dropped without changing the property: 40 was accepted
    // before, and it is still there after 0 and after 101.
    for (int32_t refused : {0, 101}) {
        Put(chart, u"BarWidthPercent", Var::Long(refused));
        EXPECT_EQ(Get(chart, u"BarWidthPercent").result.lVal, 40);
    }
    Held series(GetObject(chart, u"Series"));
    // The count is read first and compared as before + 1, so the check does not depend on how many
    // series the chart already has.
    const int32_t before = Get(series, u"Count").result.lVal;
    Held added(GetObject(series, u"Add"));
    EXPECT_NE(added.p, nullptr);
    EXPECT_EQ(Get(series, u"Count").result.lVal, before + 1);
}

TEST_F(ComObjects, PrinterDialogsWithoutAPrinter) {
    // CUPS_SERVER names a closed port: no printer.
    ASSERT_NE(getenv("CUPS_SERVER"), nullptr);
    testutil::ScopedRecordingUI scoped;
    Held printer(GetObject(report, u"Printer"));
    ASSERT_NE(printer.p, nullptr);
    // The expected text comes from the language table by its number, so the comparison does not
    // depend on the wording.
    const std::u16string missing = marvane::GetLangText(26010);
    for (const char16_t* dialog : {u"PrintDialog", u"PageSetupDialog", u"PrinterSetupDialog"}) {
        SCOPED_TRACE(U8(dialog));
        scoped.ui.shown.clear();
        Answer a = Call(printer, dialog);
        EXPECT_EQ(a.hr, S_OK);
        EXPECT_EQ(a.result.vt, VT_BOOL);
        EXPECT_EQ(a.result.boolVal, VARIANT_FALSE);
        ASSERT_EQ(scoped.ui.shown.size(), 1u);
        EXPECT_EQ(scoped.ui.shown[0].text, missing);
    }
    // With prompts suppressed: nothing shown, still false.
    Held utility(GetObject(report, u"Utility"));
    Put(utility, u"DisableExceptionMsg", Var::Bool(true));
    scoped.ui.shown.clear();
    EXPECT_EQ(Call(printer, u"PrintDialog").result.boolVal, VARIANT_FALSE);
    EXPECT_TRUE(scoped.ui.shown.empty());
    Put(utility, u"DisableExceptionMsg", Var::Bool(false));
    EXPECT_EQ(IdOf(printer, u"PageSetupDialog"), 51);
    EXPECT_EQ(IdOf(printer, u"PrinterSetupDialog"), 53);
}

TEST_F(ComObjects, UtilitysOwnMembersAndResponse) {
    testutil::ScopedRecordingUI scoped;
    Held utility(GetObject(report, u"Utility"));
    ASSERT_NE(utility.p, nullptr);
    // The hover time is one value of the process.
    EXPECT_EQ(Get(utility, u"TooltipHoverTime").result.lVal, 500);
    IDispatch* other = NewReport();
    {
        Held otherUtility(GetObject(other, u"Utility"));
        // Written through one report's utility and read through another's, which a value kept per
        // report would fail. It is put back to 500 afterwards, because it would otherwise stay
        // changed for later tests in the same process.
        Put(utility, u"TooltipHoverTime", Var::Long(750));
        EXPECT_EQ(Get(otherUtility, u"TooltipHoverTime").result.lVal, 750);
        Put(otherUtility, u"TooltipHoverTime", Var::Long(500));
    }
    EXPECT_EQ(other->Release(), 0u);
    EXPECT_EQ(IdOf(utility, u"TooltipHoverTime"), 14);

    // The response table: members by name, a name set twice keeps the last value.
    Call(utility, u"AppendResponseString", {Var::Text(u"a"), Var::Text(u"x")});
    Call(utility, u"AppendResponseNumber", {Var::Text(u"b"), Var::Double(2)});
    Call(utility, u"AppendResponseBoolean", {Var::Text(u"a"), Var::Bool(true)});
    // The second value for "a" replaces the first and its type as well, from text to boolean.
    // Numbers are written with six decimals. The transfer also empties the table, so the next one
    // gives {}.
    EXPECT_EQ(Call(utility, u"TransferResponse").result.AsText(), u"{\"a\":true,\"b\":2.000000}");
    EXPECT_EQ(Call(utility, u"TransferResponse").result.AsText(), u"{}");

    // Alert shows its text with the information icon; Log, SetSkin and the folder dialog show
    // nothing.
    EXPECT_EQ(Call(utility, u"Alert", {Var::Text(u"Look")}).hr, S_OK);
    ASSERT_EQ(scoped.ui.shown.size(), 1u);
    EXPECT_EQ(scoped.ui.shown[0].text, u"Look");
    EXPECT_EQ(scoped.ui.shown[0].type, 64);
    // The recorder is ready to answer "/tmp", so the empty text returned below shows that the
    // folder dialog was never asked.
    scoped.ui.folderAnswer = u"/tmp";
    EXPECT_EQ(Call(utility, u"Log", {Var::Text(u"quiet")}).hr, S_OK);
    EXPECT_EQ(Call(utility, u"SetSkin", {Var::Long(1), Var::Long(2), Var::Long(3), Var::Long(4)}).hr,
              S_OK);
    Answer folder = Call(utility, u"ShowFolderDialog");
    EXPECT_EQ(folder.result.vt, VT_BSTR);
    EXPECT_EQ(folder.result.AsText(), u"");
    // The save dialog proposes the default file; a cancel gives the empty text.
    scoped.ui.saveAnswer = u"";
    EXPECT_EQ(Call(utility, u"ShowSaveFileDialog",
                   {Var::Text(u"Text"), Var::Text(u"txt"), Var::Text(u"out.txt")})
                  .result.AsText(),
              u"");
    // One entry from Alert and one from the save dialog; Log, SetSkin and the folder dialog added
    // none.
    EXPECT_EQ(scoped.ui.shown.size(), 2u);
    EXPECT_EQ(Call(utility, u"ShowOpenFileDialog", {Var::Text(u"Text"), Var::Text(u"txt"), Var::Text(u"")})
                  .result.AsText(),
              u"");
    // The factories give objects of the report until their Free.
    Held number(GetObject(utility, u"CreateBigNum"));
    ASSERT_NE(number.p, nullptr);
    EXPECT_EQ(Call(number, u"Free").hr, S_OK);
}

TEST_F(ComObjects, GraphicsContextIsInert) {
    // _ObjPtr gives the engine object's address as a 64-bit number. The test needs the engine
    // report itself to fetch its graphics object and wrap it by hand with RetValue.
    CVXReport* engine = reinterpret_cast<CVXReport*>(Get(report, u"_ObjPtr").result.ullVal);
    void* made = nullptr;
    ASSERT_EQ(com::RetValue(report, &made, com::kIfGraphics, engine->GetGraphicsObject()), S_OK);
    Held graphics(static_cast<IDispatch*>(made));
    Held c1(GetObject(graphics, u"getContext", {Var::Text(u"2d")}));
    Held c2(GetObject(graphics, u"getContext", {Var::Text(u"webgl")}));
    ASSERT_TRUE(c1.p && c2.p);
    EXPECT_NE(c1.p, c2.p);
    // The two contexts are separate COM objects over one engine object, and the kind asked for,
    // "2d" or "webgl", makes no difference. The context's canvas leads back to the graphics object
    // it came from.
    EXPECT_EQ(Get(c1, u"_ObjPtr").result.ullVal, Get(c2, u"_ObjPtr").result.ullVal);
    Held canvas(GetObject(c1, u"canvas"));
    EXPECT_EQ(Get(canvas, u"_ObjPtr").result.ullVal, Get(graphics, u"_ObjPtr").result.ullVal);
    // Each written value differs from the one expected back, so a context that stored it would
    // fail: "red" reads as the empty text, 3 as 0.0, and false as true.
    struct Case {
        const char16_t* name;
        Var written;
        VARTYPE type;
    } cases[] = {
        {u"fillStyle", Var::Text(u"red"), VT_BSTR},   {u"font", Var::Text(u"10px serif"), VT_BSTR},
        {u"textBaseline", Var::Double(3), VT_R8},     {u"lineWidth", Var::Double(5), VT_R8},
        {u"imageSmoothingEnabled", Var::Bool(false), VT_BOOL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.name));
        EXPECT_EQ(Put(c1, c.name, c.written).hr, S_OK);
        Answer a = Get(c1, c.name);
        ASSERT_EQ(a.result.vt, c.type);
        if (c.type == VT_BSTR) {
            // An empty text must still be a real BSTR, not a null pointer.
            ASSERT_NE(a.result.bstrVal, nullptr);
            EXPECT_EQ(a.result.AsText(), u"");
        } else if (c.type == VT_R8) {
            EXPECT_EQ(a.result.dblVal, 0.0);
        } else {
            EXPECT_EQ(a.result.boolVal, VARIANT_TRUE);
        }
    }
    EXPECT_EQ(IdOf(c1, u"canvas"), 2);
    EXPECT_EQ(IdOf(c1, u"wordSpacing"), 28);
    for (const char16_t* method : {u"arc", u"arcTo", u"beginPath"})
        EXPECT_EQ(Call(c1, method).hr, S_OK);
    // Nothing as a font changes nothing.
    EXPECT_EQ(Call(graphics, u"SelectFont", {Var::Object(nullptr)}).hr, S_OK);
    EXPECT_EQ(Call(graphics, u"SetFont", {Var::Object(nullptr)}).hr, S_OK);
    EXPECT_EQ(Get(graphics, u"Left").result.dblVal, 0.0);
}

// A chart's request for data hands the chart through its own interface; the handler fills it by
// name.
TEST(ComCustomDraw, ChartRequestDataHandsTheChart) {
    IDispatch* report = NewReport();
    ASSERT_NE(report, nullptr);
    LoadFixture(report);
    Held headers(GetObject(report, u"ReportHeaders"));
    Held header(GetObject(headers, u"Add"));
    Put(header, u"Height", Var::Double(4.0));
    Held controls(GetObject(header, u"Controls"));
    Held chart(GetObject(controls, u"Add", {Var::Long(vxctChart)}));
    ASSERT_NE(chart.p, nullptr);
    Call(chart, u"SetBounds", {Var::Double(0), Var::Double(0), Var::Double(8), Var::Double(3.5)});
    int requests = 0;
    RecordingSink sink;
    sink.onEvent = [&](DISPID id, const DISPPARAMS& params) {
        // The sink receives the report's other events too, so the handler picks its own by DISPID
        // and argument count.
        if (id != DISPID_IVXReportEvents_ChartRequestData || params.cArgs != 1) return;
        IDispatch* sender = params.rgvarg[0].pdispVal;
        void* as = nullptr;
        // The query just proves that the sender is a chart, so its extra reference is dropped at
        // once. The sender itself belongs to the event's caller and is not released here.
        if (!sender || sender->QueryInterface(IID_IVXChart, &as) != S_OK) return;
        static_cast<IUnknown*>(as)->Release();
        Put(sender, u"SeriesCount", Var::Long(1));
        Put(sender, u"GroupCount", Var::Long(2));
        Call(sender, u"SetValue", {Var::Long(0), Var::Long(0), Var::Double(4)});
        if (Call(sender, u"Value", {Var::Long(0), Var::Long(0)}).result.dblVal == 4.0) ++requests;
    };
    const DWORD cookie = Connect(report, &sink);
    ASSERT_NE(cookie, 0u);
    // The export runs the report, and the handler is called before this returns. The data may be
    // requested more than once, so the count is checked as at least 1.
    Call(report, u"ExportDirectToBinaryObject", {Var::Long(vxetPDF)});
    EXPECT_GE(requests, 1);
    // The sink lives on this function's stack, so it is disconnected before the function ends.
    EXPECT_EQ(Disconnect(report, cookie), S_OK);
    // The header, its controls and the chart are still held at this point, so a result of 0 also
    // shows that holding them does not count as a reference to the report.
    EXPECT_EQ(report->Release(), 0u);
}

// A handler of the custom-draw event fills the box red through the graphics object, by name; the
// PNG export shows that red where the box is.
TEST(ComCustomDraw, FillRectByNameShowsInThePngExport) {
    IDispatch* report = NewReport();
    ASSERT_NE(report, nullptr);
    const std::u16string sample = U16(std::string(VX_SOURCE_DIR) + "/samples/orders.vxf");
    ASSERT_EQ(Call(report, u"LoadFromFile", {Var::Text(sample.c_str())}).result.boolVal, VARIANT_TRUE);
    Held headers(GetObject(report, u"ReportHeaders"));
    Held header(GetObject(headers, u"Add"));
    Put(header, u"Height", Var::Double(3.0));
    Held controls(GetObject(header, u"Controls"));
    Held box(GetObject(controls, u"Add", {Var::Long(vxctStaticBox)}));
    ASSERT_NE(box.p, nullptr);
    Put(box, u"CustomDraw", Var::Bool(true));
    // Left, top, right and bottom in centimetres: 7 - 1 = 6 wide and 2.5 - 0.5 = 2 high, which
    // fits in the header's height of 3.
    Call(box, u"SetBounds", {Var::Double(1), Var::Double(0.5), Var::Double(7), Var::Double(2.5)});

    int filled = 0;
    RecordingSink sink;
    sink.onEvent = [&](DISPID id, const DISPPARAMS& params) {
        if (id != DISPID_IVXReportEvents_ControlCustomDraw || params.cArgs != 2) return;
        // COM passes arguments in reverse order, so element 0 is the event's last argument, the
        // graphics object.
        IDispatch* graphics = params.rgvarg[0].pdispVal;
        if (!graphics) return;
        const double w = Get(graphics, u"Width").result.dblVal;
        const double h = Get(graphics, u"Height").result.dblVal;
        // The colour has red in its lowest byte, so 0x0000FF is pure red. The rectangle starts at
        // 0, 0 because the coordinates are the box's own, not the page's.
        if (Call(graphics, u"FillRect", {Var::Double(0), Var::Double(0), Var::Double(w),
                                         Var::Double(h), Var::Long(0x0000FF)})
                .hr == S_OK)
            ++filled;
    };
    const DWORD cookie = Connect(report, &sink);
    ASSERT_NE(cookie, 0u);
    pdftest::TempDir dir;
    const std::string file = dir.path() + "/drawn.png";
    {
        // The options are set on the object that PrepareExport returns, and Export then uses them,
        // so they must all be in place before that call.
        Held option(GetObject(report, u"PrepareExport", {Var::Long(vxetIMG)}));
        ASSERT_NE(option.p, nullptr);
        Put(option, u"ImageType", Var::Long(vxeitPNG));
        Put(option, u"AllInOne", Var::Bool(true));
        Put(option, u"DPI", Var::Long(96));
        Put(option, u"FileName", Var::Text(U16(file).c_str()));
        ASSERT_EQ(Call(report, u"LoadDataFromURL", {Var::Text(SampleData().c_str())}).result.boolVal,
                  VARIANT_TRUE);
        EXPECT_EQ(Call(report, u"Export", {Var::Bool(false)}).result.boolVal, VARIANT_TRUE);
    }
    EXPECT_GE(filled, 1);
    EXPECT_EQ(Disconnect(report, cookie), S_OK);
    // Pillow: the bounding box of the pure red pixels is the box (6 cm by 2 cm at 96 dpi, about
    // 227 by 76 pixels), placed below and right of the page's top left corner.
    const char* script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert('RGB')\n"
        "mask = im.point(lambda v: 255 if v > 250 else 0).split()[0]\n"
        "g = im.split()[1].point(lambda v: 255 if v < 5 else 0)\n"
        "b = im.split()[2].point(lambda v: 255 if v < 5 else 0)\n"
        "from PIL import ImageChops\n"
        "red = ImageChops.multiply(ImageChops.multiply(mask, g), b)\n"
        "box = red.getbbox()\n"
        "print(box[2] - box[0], box[3] - box[1], box[0], box[1]) if box else print('none')\n";
    const pdftest::ToolResult r = pdftest::RunTool({"/usr/bin/python3", "-c", script, file});
    int w = 0, h = 0, x = 0, y = 0;
    // Four numbers are read when red was found. The script prints "none" otherwise, which matches
    // no number, so the test stops and shows the output.
    ASSERT_EQ(std::sscanf(r.output.c_str(), "%d %d %d %d", &w, &h, &x, &y), 4) << r.output;
    // 6 / 2.54 * 96 is about 226.8 and 2 / 2.54 * 96 about 75.6; the margin of 4 pixels leaves
    // room for rounding at the edges.
    EXPECT_NEAR(w, 227, 4) << r.output;
    EXPECT_NEAR(h, 76, 4) << r.output;
    // The box's own offsets of 1 cm and 0.5 cm are already about 38 and 19 pixels, so these lower
    // bounds hold whatever the page margins add.
    EXPECT_GT(x, 30);
    EXPECT_GT(y, 10);
    EXPECT_EQ(report->Release(), 0u);
}

}  // namespace objects_test
