// The designer's action table: for a selection of every kind the enabled action codes are
// exactly the expected ones (every code from 1 to 10199 is asked), and the settings, option bits
// and locks switch their rows off and on.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "designclip.h"
#include "designer/controller.h"
#include "designer/model/chart.h"
#include "designer/model/crosstab.h"
#include "designer/model/detailgrid.h"
#include "designer/model/freegrid.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designer/model/undo.h"
#include "designer/selection.h"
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
class ActionTable : public DesignPartsTest {
protected:
    void SetUp() override {
        DesignPartsTest::SetUp();
        report = std::make_unique<CDSReport>(&c, nullptr);
        c.SetDesignReport(report.get());
        c.SetTreeOwner(&owner);
        SetA4Paper(*report);
        pageHeader = &report->CreatePageHeader();
        pageFooter = &report->CreatePageFooter();
        header = &report->AddReportHeader();
        header->SetHeightValue(8.0);
        header->LayoutCells(true);
        lastHeader = &report->AddReportHeader();
        footer = &report->AddReportFooter();
        CDSCellRoot& cell = header->GetTrickCell();
        box = &Add(cell, vxctStaticBox, 0);
        box2 = &Add(cell, vxctStaticBox, 3000);
        memo = &Add(cell, vxctMemoBox, 6000);
        freeGrid = static_cast<CDSFreeGrid*>(&Add(cell, vxctFreeGrid, 9000));
        freeGrid->UpdateLayout();
        chart = static_cast<CDSChart*>(&Add(cell, vxctChart, 20000));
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
        c.ClearMouseState();
        c.SetTreeOwner(nullptr);
        report.reset();
        DesignPartsTest::TearDown();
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
    // The codes the action table has rows for.
    static Codes WithRows(const Codes& codes) {
        Codes out;
        for (int32_t code : codes)
            if (CLayoutController::HasActionRow(code)) out.insert(code);
        return out;
    }
    // The enabled codes equal the expected ones, over the codes the table has rows for.
    void ExpectEnabled(const Codes& expected, const std::string& label) {
        EXPECT_EQ(Text(Enabled()), Text(WithRows(expected))) << label;
    }

public:
    MemoryClipboard clipboard;
    RecordingView view;
    RecordingEvents events;
    RecordingTreeOwner owner;
    CLayoutController c{view, events, clipboard};
    std::unique_ptr<CDSReport> report;
    CDSObject* pageHeader = nullptr;
    CDSObject* pageFooter = nullptr;
    CDSReportHeader* header = nullptr;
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
        {"content band", {&grid->GetContentBand()}, kAlways + kCopyCutDelete + kFont},
        {"title band", {&grid->GetTitleBand()}, kAlways + kCopyCutDelete + kFont},
        {"group", {group}, kAlways + kCopyCutDelete},
        {"group header", {&group->GetHeader()}, kAlways + kCopyCutDelete + kFont},
        {"group footer", {&group->GetFooter()}, kAlways + kCopyCutDelete + kFont},
        // A recordset or a field: its own field generation and query.
        {"recordset", {&grid->GetDesignRecordset()}, kAlways + kCopyCutDelete + Parse("207 311")},
        {"field", {field}, kAlways + kCopyCutDelete + Parse("207 311")},
        {"chart's recordset",
         {&chart->GetRecordset()},
         kAlways + kCopyCutDelete + Parse("207 311")},
        {"parameter", {parameter}, kAlways + kCopyCutDelete},
        {"cross table", {&grid->GetCrossTab()}, kAlways + kCopyCutDelete},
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
        {"report object-locked", false, [](ActionTable& t) { t.report->Lock = kDSLockObject; },
         Parse("103 106 202 203 206 207 401 402 406-409")},
        {"report data-locked", false, [](ActionTable& t) { t.report->Lock = kDSLockData; },
         Parse("103 106 202 203 206 207 302 310 311 401 402 406-409")},
        {"detail grid layout-locked", false, [](ActionTable& t) { t.grid->Lock = kDSLockLayout; },
         Parse("103 106 202 203 207 406-408")},
        // One control locked against everything: the rows marked for it, auto-size, cut and
        // delete.
        {"a box locked against everything", true, [](ActionTable& t) { t.memo->Lock = kDSLockAll; },
         Parse("103 106 201 501-511 513 514 516-521 600-612 621-627")},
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
        EXPECT_EQ(Text(SymmetricDifference(Enabled(), WithRows(before))), Text(WithRows(k.flipped)))
            << k.label;
    }
}

}  // namespace actiontable_test
