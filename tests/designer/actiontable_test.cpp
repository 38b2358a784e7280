// The designer's action table: for a selection of every kind the enabled action codes are
// exactly the expected ones (every code from 1 to 10199 is asked), and the settings, option bits
// and locks switch their rows off and on.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "designer/controller.h"
#include "designer/editops.h"
#include "designer/model/chart.h"
#include "designer/model/crosstab.h"
#include "designer/model/detailgrid.h"
#include "designer/model/freegrid.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designer/model/textboxes.h"
#include "designer/model/undo.h"
#include "designer/selection.h"
#include "designhost.h"
#include "designreport.h"
#include "designview.h"
#include "engine/model/values/enums.h"

using namespace designtest;

namespace actiontable_test {

using Codes = std::set<int32_t>;

// "101 105-107" as a set of codes.
Codes Parse(const std::string& text) {
    Codes out;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const size_t dash = item.find('-');
        const int32_t first = std::stoi(item.substr(0, dash));
        const int32_t last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        for (int32_t code = first; code <= last; ++code) out.insert(code);
    }
    return out;
}

Codes operator+(Codes a, const Codes& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// What either holds and the other does not.
Codes SymmetricDifference(const Codes& a, const Codes& b) {
    Codes out;
    for (int32_t code : a)
        if (!b.count(code)) out.insert(code);
    for (int32_t code : b)
        if (!a.count(code)) out.insert(code);
    return out;
}

std::string Text(const Codes& codes) {
    std::string out;
    for (int32_t code : codes) out += (out.empty() ? "" : " ") + std::to_string(code);
    return out;
}

// Rows whatever is selected, with every option on, nothing locked, a detail grid, a page header
// and a page footer, an empty history and clipboard: select-all, column generation, field
// generation, parameter generation, paper, the detail query, the collections, title layout,
// script code, the parameter query, zoom, image list, report header and footer, group, field,
// column and parameter inserts. 403-405 stay off: the report has its page header, page footer
// and detail grid.
const Codes kAlways = Parse("107 202 203 206 301-308 310 313 314 401 402 406-409");
const Codes kCopy = Parse("105");
const Codes kCopyCutDelete = Parse("103 105 106");
const Codes kFont = Parse("600-603");
const Codes kTextAlign = Parse("604-612 621-627");
const Codes kOrientation = Parse("613-620");
// Controls whose cell holds two or more: grid snapping, grid sizing, z-order.
const Codes kFullCell = Parse("507 511 520 521");
// Two or more controls: alignment, same size, spacing except the equal gaps.
const Codes kSeveral = Parse("501-506 508-510 513 514 516-519");

// A design hosted by the controller holding an object of every selection kind: a page header
// and footer, two report headers, one report footer; in the first header two static boxes, a
// memo box, a free grid and a chart; a detail grid with two columns, a group, a field in its
// recordset; a parameter.
class ActionTable : public HostedReport {
protected:
    void SetUp() override {
        DesignPartsTest::SetUp();
        HostReport(8.0);
        c.SetTreeOwner(&owner);
        pageHeader = &report->CreatePageHeader();
        pageFooter = &report->CreatePageFooter();
        lastHeader = &report->AddReportHeader();
        footer = &report->AddReportFooter();
        box = &Add(*cell, vxctStaticBox, 0);
        box2 = &Add(*cell, vxctStaticBox, 3000);
        memo = &Add(*cell, vxctMemoBox, 6000);
        freeGrid = static_cast<CDSFreeGrid*>(&Add(*cell, vxctFreeGrid, 9000));
        freeGrid->UpdateLayout();
        chart = static_cast<CDSChart*>(&Add(*cell, vxctChart, 20000));
        grid = static_cast<CDSDetailGrid*>(&report->CreateDetailGrid());
        grid->InsertColumn(true);
        grid->InsertColumn(true);
        group = &grid->AddGroup();
        field = &grid->GetDesignRecordset().AddNewField();
        parameter = &report->AddNewParameter();
        c.GetUndoManager().Clear();
        c.GetSelection().SelectReport();
    }
    void TearDown() override {
        c.SetTreeOwner(nullptr);
        HostedReport::TearDown();
    }
    static CDSControl& Add(CDSCellRoot& cell, int32_t type, int32_t left) {
        CDSControl& control = cell.AddControl(type, true);
        control.SetBounds(left, 0, 2500, 1200);
        return control;
    }
    Codes Enabled() {
        Codes out;
        for (int32_t code = 1; code < 10200; ++code)
            if (c.IsActionEnabled(code)) out.insert(code);
        return out;
    }
    // The enabled codes equal the expected ones.
    void ExpectEnabled(const Codes& expected, const std::string& label) {
        EXPECT_EQ(Text(Enabled()), Text(expected)) << label;
    }

public:
    // The cases' lambdas reach the design through the fixture.
    using HostedReport::c;
    using HostedReport::report;
    // The detail grid now: an undo or redo of a grid step puts a new one in its place.
    CDSDetailGrid& Grid() const { return *static_cast<CDSDetailGrid*>(report->GetDetailGrid()); }

    RecordingTreeOwner owner;
    CDSObject* pageHeader = nullptr;
    CDSObject* pageFooter = nullptr;
    CDSReportHeader* lastHeader = nullptr;
    CDSReportFooter* footer = nullptr;
    CDSControl* box = nullptr;
    CDSControl* box2 = nullptr;
    CDSControl* memo = nullptr;
    CDSFreeGrid* freeGrid = nullptr;
    CDSChart* chart = nullptr;
    CDSDetailGrid* grid = nullptr;
    CDSGroup* group = nullptr;
    CDSField* field = nullptr;
    CDSParameter* parameter = nullptr;
};

// The designer's actions: every one has its row, and no other code has one.
TEST_F(ActionTable, EveryActionHasItsRowAndNoOtherCodeHasOne) {
    const Codes actions =
        Parse("101-107 201-207 301-311 313 314 351-366 370 401-409 501-521 600-627");
    Codes rows;
    for (int32_t code = 1; code < 10200; ++code)
        if (CLayoutController::HasActionRow(code)) rows.insert(code);
    EXPECT_EQ(Text(rows), Text(actions));
}

TEST_F(ActionTable, EveryKindEnablesItsRows) {
    CDSColumn& column = grid->GetColumn(0);
    const struct Case {
        const char* label;
        std::vector<CDSObject*> selection;
        Codes expected;
    } cases[] = {
        // The report stands for itself but is never deleted: no cut, no delete.
        {"report", {report.get()}, kAlways + kCopy + kFont},
        {"page header", {pageHeader}, kAlways + kCopyCutDelete + kFont},
        {"page footer", {pageFooter}, kAlways + kCopyCutDelete + kFont},
        // The first of two report headers only moves down, the last only up.
        {"first report header", {header}, kAlways + kCopyCutDelete + kFont + Parse("205")},
        {"last report header", {lastHeader}, kAlways + kCopyCutDelete + kFont + Parse("204")},
        {"only report footer", {footer}, kAlways + kCopyCutDelete + kFont},
        // One control: sizing to its text and everything for a cell holding several, but no
        // alignment to another control.
        {"static box",
         {box},
         kAlways + kCopyCutDelete + kFont + kTextAlign + kFullCell + Parse("201")},
        {"memo box",
         {memo},
         kAlways + kCopyCutDelete + kFont + kTextAlign + kOrientation + kFullCell + Parse("201")},
        // A static box and a memo box: orientation needs memo boxes only; equal gaps three.
        {"two boxes",
         {box, memo},
         kAlways + kCopyCutDelete + kFont + kTextAlign + kFullCell + kSeveral + Parse("201")},
        {"three boxes",
         {box, box2, memo},
         kAlways + kCopyCutDelete + kFont + kTextAlign + kFullCell + kSeveral +
             Parse("201 512 515")},
        // A free grid alone makes the free-grid state current (370); no text alignment.
        {"free grid", {freeGrid}, kAlways + kCopyCutDelete + kFont + kFullCell + Parse("370")},
        {"chart", {chart}, kAlways + kCopyCutDelete + kFont + kFullCell},
        // A static box and a chart: the chart takes no text alignment, no box is a memo box.
        {"box and chart",
         {box, chart},
         kAlways + kCopyCutDelete + kFont + kFullCell + kSeveral + Parse("201")},
        {"detail grid", {grid}, kAlways + kCopyCutDelete + kFont},
        {"column", {&column}, kAlways + kCopyCutDelete},
        // A column's cells stand for the column when deleted; text cells take alignment.
        {"content cell", {column.GetContentCell()}, kAlways + kCopyCutDelete + kFont + kTextAlign},
        {"title cell", {column.GetTitleCell()}, kAlways + kCopyCutDelete + kFont + kTextAlign},
        // Bands, a group's sections, a recordset and the cross table go only with what holds
        // them: copied, never cut or deleted alone.
        {"content band", {&grid->GetContentBand()}, kAlways + kCopy + kFont},
        {"title band", {&grid->GetTitleBand()}, kAlways + kCopy + kFont},
        {"group", {group}, kAlways + kCopyCutDelete},
        {"group header", {&group->GetHeader()}, kAlways + kCopy + kFont},
        {"group footer", {&group->GetFooter()}, kAlways + kCopy + kFont},
        // A recordset or a field: its own field generation and query.
        {"recordset", {&grid->GetDesignRecordset()}, kAlways + kCopy + Parse("207 311")},
        {"field", {field}, kAlways + kCopyCutDelete + Parse("207 311")},
        {"chart's recordset", {&chart->GetRecordset()}, kAlways + kCopy + Parse("207 311")},
        {"parameter", {parameter}, kAlways + kCopyCutDelete},
        {"cross table", {&grid->GetCrossTab()}, kAlways + kCopy},
        // Axes and a chart's last series are never deleted.
        {"chart axis", {&chart->GetAxis(1)}, kAlways + kCopy},
        {"only series", {&chart->GetSeries(0)}, kAlways + kCopy},
        // Free-grid parts keep the free-grid state current (370). Column 1 moves right only;
        // row 1 down only; a cell is never deleted alone (no cut, no delete), but its column
        // and row are.
        {"free-grid column 1",
         {&freeGrid->ColumnAt(1)},
         kAlways + kCopyCutDelete + Parse("353 354 356 357 363 370")},
        {"free-grid columns 2, 5",
         {&freeGrid->ColumnAt(2), &freeGrid->ColumnAt(5)},
         kAlways + kCopyCutDelete + Parse("353-357 363 366 370")},
        {"free-grid row 1",
         {&freeGrid->RowAt(1)},
         kAlways + kCopyCutDelete + kFont + Parse("358 359 361 362 364 370")},
        {"free-grid rows 3, 5",
         {&freeGrid->RowAt(3), &freeGrid->RowAt(5)},
         kAlways + kCopyCutDelete + kFont + Parse("358-362 364 365 370")},
        {"free-grid cell",
         {&freeGrid->CellAt(1, 1)},
         kAlways + kCopy + kFont + kTextAlign + Parse("353 354 358 359 363 364 370")},
        // Two neighbours fill their rectangle: they merge; two apart cannot be copied.
        {"free-grid cells side by side",
         {&freeGrid->CellAt(2, 2), &freeGrid->CellAt(2, 3)},
         kAlways + kCopy + kFont + kTextAlign + Parse("351 353 354 358 359 363 364 370")},
        {"free-grid cells apart",
         {&freeGrid->CellAt(1, 1), &freeGrid->CellAt(3, 3)},
         kAlways + kFont + kTextAlign + Parse("353 354 358 359 363 364 370")},
    };
    for (const Case& k : cases) {
        c.GetSelection().SelectList(k.selection);
        ASSERT_EQ(c.GetSelection().GetObjects(), k.selection) << k.label;
        ExpectEnabled(k.expected, k.label);
    }
}

TEST_F(ActionTable, SettingsOptionsAndLocksSwitchTheirRows) {
    // Each case on a fresh design with a field selected (or a static box and a memo box): the
    // codes that change.
    const Codes fieldRows = kAlways + kCopyCutDelete + Parse("207 311");
    const Codes boxRows =
        kAlways + kCopyCutDelete + kFont + kTextAlign + kFullCell + kSeveral + Parse("201");
    struct Case {
        const char* label;
        bool boxes;
        void (*apply)(ActionTable&);
        Codes flipped;
    };
    const Case cases[] = {
        {"OnlyLayout", false, [](ActionTable& t) { t.c.Settings().onlyLayout = true; },
         Parse("103 106 202 203 206 207 301-308 310 311 401 402 406-409")},
        {"no deleting", false,
         [](ActionTable& t) { t.c.Settings().options &= ~uint32_t{vxdoCanDeleteObject}; },
         Parse("103 106")},
        {"no column generation", false,
         [](ActionTable& t) { t.c.Settings().options &= ~uint32_t{vxdoCanAutoGenColumns}; },
         Parse("202")},
        {"no field generation", false,
         [](ActionTable& t) { t.c.Settings().options &= ~uint32_t{vxdoCanAutoGenFields}; },
         Parse("203")},
        {"no parameter generation", false,
         [](ActionTable& t) { t.c.Settings().options &= ~uint32_t{vxdoCanAutoGenParameters}; },
         Parse("206")},
        {"no database settings", false,
         [](ActionTable& t) { t.c.Settings().options &= ~uint32_t{vxdoCanModifyDBSettings}; },
         Parse("207 302 310 311")},
        // A lock switches the rows of the locked object and of every object inheriting it: an
        // object lock leaves the data rows, a data lock takes them too.
        {"report object-locked", false,
         [](ActionTable& t) { SetLock(t.c, *t.report, kDSLockObject); },
         Parse("103 106 202 203 206 207 401 402 406-409")},
        {"report data-locked", false, [](ActionTable& t) { SetLock(t.c, *t.report, kDSLockData); },
         Parse("103 106 202 203 206 207 302 310 311 401 402 406-409")},
        {"detail grid layout-locked", false,
         [](ActionTable& t) { SetLock(t.c, *t.grid, kDSLockLayout); },
         Parse("103 106 202 203 207 406-408")},
        // One control locked against everything: the rows marked for it, auto-size, cut and
        // delete.
        {"a box locked against everything", true,
         [](ActionTable& t) { SetLock(t.c, *t.memo, kDSLockAll); },
         Parse("103 106 201 501-511 513 514 516-521 600-612 621-627")},
        // The kept lock answers follow a step recorded before the change as well.
        {"a box locked after its step", true,
         [](ActionTable& t) {
             t.memo->AddPropertyMemento(0, 0);
             t.memo->Lock = kDSLockAll;
         },
         Parse("101 103 106 201 501-511 513 514 516-521 600-612 621-627")},
        {"a sub-report entered", false, [](ActionTable& t) { t.owner.inSubReport = true; },
         Parse("309")},
        {"an undo step", false, [](ActionTable& t) { t.parameter->AddPropertyMemento(0, 0); },
         Parse("101")},
    };
    for (const Case& k : cases) {
        TearDown();
        c.Settings() = DSDesignerSettings{};
        owner.inSubReport = false;
        SetUp();
        c.GetSelection().SelectList(k.boxes ? std::vector<CDSObject*>{box, memo}
                                            : std::vector<CDSObject*>{field});
        const Codes before = k.boxes ? boxRows : fieldRows;
        ExpectEnabled(before, std::string(k.label) + " (before)");
        k.apply(*this);
        EXPECT_EQ(Text(SymmetricDifference(Enabled(), before)), Text(k.flipped))
            << k.label;
    }
}

TEST_F(ActionTable, DialogActionsOpenTheirDialogsOnTheirObjects) {
    CDSRecordset& detail = grid->GetDesignRecordset();
    const struct Case {
        int32_t code;
        CDSObject* selected;
        const char* call;
        CDSObject* queried;
    } cases[] = {
        {301, report.get(), "paper settings", nullptr},
        {302, box, "query recordset", &detail},
        {303, box, "collection Parameters of 1", nullptr},
        {304, box, "collection Groups of 8", nullptr},
        {305, box, "collection Columns of 8", nullptr},
        {306, box, "collection Fields of 17", nullptr},
        {307, box, "title layout", nullptr},
        {308, box, "script code", nullptr},
        {310, box, "query report", report.get()},
        // The query of the selected recordset, or of the selected field's.
        {311, &chart->GetRecordset(), "query recordset", &chart->GetRecordset()},
        {311, field, "query recordset", &detail},
        {313, box, "zoom", nullptr},
        {314, box, "image list", nullptr},
    };
    for (const Case& k : cases) {
        k.selected->Select(false);
        view.calls.clear();
        events.fired.clear();
        view.dialogs.queried = nullptr;
        c.DoAction(k.code);
        EXPECT_EQ(view.calls, (std::vector<std::string>{"commit edits", k.call})) << k.code;
        EXPECT_EQ(view.dialogs.queried, k.queried) << k.code;
        EXPECT_EQ(events.Count("BeforeDoAction " + std::to_string(k.code)), 1) << k.code;
        // Nothing confirmed: nothing recorded.
        EXPECT_EQ(c.GetUndoManager().GetStepCount(), 0u) << k.code;
    }
    // Leaving the sub-report goes to the tree's owner.
    owner.inSubReport = true;
    c.DoAction(309);
    EXPECT_EQ(owner.exits, 1);
    EXPECT_FALSE(c.IsActionEnabled(309));
}

TEST_F(ActionTable, InsertActionsAddOneStepAndSelectWhatTheyAdded) {
    const struct Case {
        int32_t code;
        size_t (*count)(ActionTable&);
        int32_t kind;
    } cases[] = {
        {406, [](ActionTable& t) { return static_cast<size_t>(t.Grid().GetGroupCount()); }, 14},
        {407, [](ActionTable& t) { return t.Grid().GetDesignRecordset().GetFieldCount(); }, 18},
        {408, [](ActionTable& t) { return static_cast<size_t>(t.Grid().GetColumnCount()); }, 9},
        {409, [](ActionTable& t) { return t.report->GetParameterCount(); }, 19},
    };
    for (const Case& k : cases) {
        box->Select(false);
        const size_t before = k.count(*this);
        const size_t steps = c.GetUndoManager().GetStepCount();
        c.DoAction(k.code);
        EXPECT_EQ(k.count(*this), before + 1) << k.code;
        EXPECT_EQ(c.GetUndoManager().GetStepCount(), steps + 1) << k.code;
        ASSERT_EQ(c.GetSelection().GetCount(), 1u) << k.code;
        EXPECT_EQ(c.GetSelection().GetObjectType(), k.kind) << k.code;
        c.DoAction(101);
        EXPECT_EQ(k.count(*this), before) << k.code;
        c.DoAction(102);
        EXPECT_EQ(k.count(*this), before + 1) << k.code;
    }
    // A locked report takes no parameter, even when asked directly past the table.
    SetLock(c, *report, kDSLockObject);
    EXPECT_FALSE(c.IsActionEnabled(409));
}

TEST_F(ActionTable, ReportHeadersMoveOnePlaceInOneStep) {
    lastHeader->Select(false);
    c.DoAction(204);
    EXPECT_EQ(report->IndexOfReportHeader(*lastHeader), 0);
    EXPECT_EQ(report->IndexOfReportHeader(*header), 1);
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 1u);
    // The moved header stays selected: it moves on down again, not further up.
    EXPECT_EQ(c.GetSelection().GetObjects(), std::vector<CDSObject*>{lastHeader});
    EXPECT_FALSE(c.IsActionEnabled(204));
    EXPECT_TRUE(c.IsActionEnabled(205));
    c.DoAction(101);
    EXPECT_EQ(report->IndexOfReportHeader(*lastHeader), 1);
    // A single footer and a layout-locked header do not move.
    MoveSectionWithUndo(*footer, -1);
    SetLock(c, *lastHeader, kDSLockLayout);
    MoveSectionWithUndo(*lastHeader, -1);
    EXPECT_EQ(report->IndexOfReportHeader(*lastHeader), 1);
    EXPECT_EQ(c.GetUndoManager().GetCurrentIndex(), -1);
}

TEST_F(ActionTable, AutoSizeFitsTheTextBoxesInOneStep) {
    static_cast<CDSStaticBox*>(box)->SetText(u"A much longer text than the box holds");
    static_cast<CDSTextBox*>(box)->DiscardTextLayout();
    const VXRect boxBefore = box->GetRect(), chartBefore = chart->GetRect();
    c.GetSelection().SelectList({box, chart});
    c.DoAction(201);
    const VXSize needed = static_cast<CDSTextBox*>(box)->MeasureContent();
    EXPECT_EQ(box->GetRect().right - box->GetRect().left, needed.cx);
    EXPECT_GT(needed.cx, boxBefore.right - boxBefore.left);
    EXPECT_EQ(chart->GetRect().right, chartBefore.right);  // not a text box
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 1u);
    c.DoAction(101);
    EXPECT_EQ(box->GetRect().right, boxBefore.right);
    EXPECT_EQ(box->GetRect().bottom, boxBefore.bottom);
}

TEST_F(ActionTable, ColumnGenerationKeepsAStepOnlyWhenItGenerated) {
    // Columns present: the options dialog is asked, cancelled, nothing recorded.
    c.DoAction(202);
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 0u);
    EXPECT_EQ(Grid().GetColumnCount(), 2);
    DeleteColumnsWithUndo({&Grid().GetColumn(0), &Grid().GetColumn(1)});
    c.GetUndoManager().Clear();
    // No columns: one per field, as one step that undo takes back.
    c.DoAction(202);
    EXPECT_EQ(Grid().GetColumnCount(), 1);
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 1u);
    c.DoAction(101);
    EXPECT_EQ(Grid().GetColumnCount(), 0);
}

TEST_F(ActionTable, SelectAllAddsWhatBelongsToTheKind) {
    // A control inside a free cell of the free grid, never among the report's or the section's.
    CDSFreeGridCell& freeCell = freeGrid->CellAt(2, 2);
    freeCell.SetFreeCell(true);
    CDSControl& inGrid = freeCell.AddControl(vxctStaticBox, true);
    grid->AddGroup();
    grid->GetDesignRecordset().AddNewField();
    report->AddNewParameter();
    chart->AddSeries();
    using List = std::vector<CDSObject*>;
    const List sectionControls = {box, box2, memo, freeGrid, chart};
    auto cellsOf = [](CDSWinSection& band) {
        List out;
        for (int32_t i = 0; i < band.GetCellCount(); ++i) out.push_back(band.GetCell(i));
        return out;
    };
    auto parts = [&](int32_t kind) {
        List out;
        for (int32_t r = 1; r <= freeGrid->RowCount; ++r)
            for (int32_t k = 1; k <= freeGrid->ColumnCount; ++k) {
                if (kind == 52) out.push_back(&freeGrid->CellAt(r, k));
            }
        if (kind == 51)
            for (int32_t r = 1; r <= freeGrid->RowCount; ++r) out.push_back(&freeGrid->RowAt(r));
        return out;
    };
    CDSRecordset& rs = grid->GetDesignRecordset();
    const struct Case {
        const char* label;
        List selection;
        List after;
    } cases[] = {
        {"report", {report.get()}, sectionControls},
        {"two sections", {lastHeader, header}, sectionControls},
        {"a control", {memo}, {memo, box, box2, freeGrid, chart}},
        {"a control in a free cell", {&inGrid}, {&inGrid}},
        {"a column", {&grid->GetColumn(1)}, {&grid->GetColumn(1), &grid->GetColumn(0)}},
        {"a content cell", {grid->GetColumn(0).GetContentCell()}, cellsOf(grid->GetContentBand())},
        {"the title band", {&grid->GetTitleBand()}, cellsOf(grid->GetTitleBand())},
        {"a group", {group}, {group, &grid->GetGroup(1)}},
        {"the recordset", {&rs}, {&rs.GetField(0), &rs.GetField(1)}},
        {"a field", {&rs.GetField(1)}, {&rs.GetField(1), &rs.GetField(0)}},
        {"a parameter", {parameter}, {parameter, &report->GetParameter(1)}},
        // What was selected stays first.
        {"an axis",
         {&chart->GetAxis(2)},
         {&chart->GetAxis(2), &chart->GetAxis(0), &chart->GetAxis(1)}},
        {"a series", {&chart->GetSeries(0)}, {&chart->GetSeries(0), &chart->GetSeries(1)}},
        {"a free-grid column",
         {&freeGrid->ColumnAt(3)},
         {&freeGrid->ColumnAt(3), &freeGrid->ColumnAt(1), &freeGrid->ColumnAt(2),
          &freeGrid->ColumnAt(4), &freeGrid->ColumnAt(5)}},
        {"a free-grid row", {&freeGrid->RowAt(1)}, parts(51)},
        {"a free-grid cell", {&freeGrid->CellAt(1, 1)}, parts(52)},
        {"the cross table", {&grid->GetCrossTab()}, {&grid->GetCrossTab()}},
    };
    for (const Case& k : cases) {
        c.GetSelection().SelectList(k.selection);
        events.fired.clear();
        c.DoAction(107);
        EXPECT_EQ(c.GetSelection().GetObjects(), k.after) << k.label;
        // One change of the selection at most.
        EXPECT_LE(events.Count("InspectorChange"), 1) << k.label;
    }
    // An open text editor takes select-all for its text; the selection stays.
    view.textEditorOpen = true;
    box->Select(false);
    view.calls.clear();
    c.DoAction(107);
    EXPECT_EQ(view.calls, std::vector<std::string>{"select all text"});
    EXPECT_EQ(c.GetSelection().GetObjects(), List{box});
}

TEST_F(ActionTable, GridAndOrderEditsAreOneStepEach) {
    auto titles = [&] { return Grid().GetTitleBand().TopLevel().size(); };
    ASSERT_EQ(titles(), 2u);
    // A title group cell added, then dissolved: each one step, each undone exactly.
    CDSColumnTitleCell& groupCell = AddColumnTitleCellWithUndo(Grid());
    EXPECT_EQ(titles(), 3u);
    DeleteTitleGroupCellWithUndo(groupCell);
    EXPECT_EQ(titles(), 2u);
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 2u);
    c.DoAction(101);
    EXPECT_EQ(titles(), 3u);
    c.DoAction(101);
    EXPECT_EQ(titles(), 2u);
    // A column deleted with its cells; the undo brings both back.
    Grid().GetColumn(1).SetName(u"Second");
    DeleteColumnWithUndo(Grid().GetColumn(0));
    ASSERT_EQ(Grid().GetColumnCount(), 1);
    EXPECT_EQ(Grid().GetColumn(0).GetName(), u"Second");
    EXPECT_EQ(titles(), 1u);
    c.DoAction(101);
    EXPECT_EQ(Grid().GetColumnCount(), 2);
    EXPECT_EQ(titles(), 2u);

    // The drawing order: a position past the end is the end; a layout-locked control stays.
    c.GetUndoManager().Clear();
    SetObjectOrderWithUndo(*box, 99);
    EXPECT_EQ(cell->GetControlIndex(*box), static_cast<int32_t>(cell->GetControlCount()) - 1);
    SetObjectOrderWithUndo(*box, cell->GetControlIndex(*box));  // there already: no step
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 1u);
    c.DoAction(101);
    EXPECT_EQ(cell->GetControlIndex(*box), 0);
    SetLock(c, *memo, kDSLockLayout);
    SetObjectOrderWithUndo(*memo, 0);
    EXPECT_EQ(cell->GetControlIndex(*memo), 2);
    EXPECT_EQ(c.GetUndoManager().GetCurrentIndex(), -1);
}

TEST_F(ActionTable, DeletingTheDetailGridIsOneStep) {
    grid->Select(false);
    ASSERT_TRUE(c.IsActionEnabled(106));
    c.DoAction(106);
    EXPECT_EQ(report->GetDetailGrid(), nullptr);
    EXPECT_EQ(c.GetSelection().GetObjects(), std::vector<CDSObject*>{report.get()});
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 1u);
    c.DoAction(101);
    ASSERT_NE(report->GetDetailGrid(), nullptr);
    EXPECT_EQ(Grid().GetColumnCount(), 2);
    c.DoAction(102);
    EXPECT_EQ(report->GetDetailGrid(), nullptr);
}

}  // namespace actiontable_test
