// Sections and controls through the C functions, as a program calls them: the control factory and
// the typed views, bounds, anchors, drawing order, system images, sub-reports and the object
// base; and what a program may not do: a sub-report that would contain itself, a report released
// while a sub-report box holds it, and deletions from the report's tree while it runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/encodings.h"
#include "server/capitest.h"
#include "vexil/vxsrvlib.h"

namespace {

using capitest::CountShown;
using capitest::Str;
std::string Utf8(const std::u16string& t) { return marvane::Utf16ToUtf8(t); }

VXControlsHandle ControlsOf(void* section) {
    return VXSectionGetControls(static_cast<VXSectionHandle>(section));
}

class SectionsApi : public testing::Test {
protected:
    void SetUp() override {
        report_ = VXReportCreate();
        ASSERT_NE(report_, nullptr);
        header_ = VXReportHeadersAdd(VXReportGetReportHeaders(report_));
        ASSERT_NE(header_, nullptr);
        controls_ = ControlsOf(header_);
        ASSERT_NE(controls_, nullptr);
    }
    void TearDown() override { VXReportRelease(report_); }

    testutil::ScopedRecordingUI recording_;
    VXReportHandle report_ = nullptr;
    VXReportHeaderHandle header_ = nullptr;
    VXControlsHandle controls_ = nullptr;
};

TEST_F(SectionsApi, TheFactoryMakesEachTypeAndTheViewsMatchIt) {
    const struct {
        int32_t type;    // given to VXControlsAdd
        int32_t made;    // the ControlType of the new control
        const char16_t* typeName;
        bool textBox;
    } cases[] = {
        {1, 1, u"StaticBox", true},    {2, 2, u"ShapeBox", false},
        {3, 3, u"SystemVarBox", true}, {4, 4, u"FieldBox", true},
        {5, 5, u"SummaryBox", true},   {7, 7, u"PictureBox", false},
        {8, 8, u"MemoBox", true},      {9, 9, u"SubReport", false},
        {10, 10, u"Line", false},      {12, 12, u"Barcode", false},
        {14, 14, u"CharGridBox", false},
        // Types without a class of their own give a system-variable box.
        {6, 3, u"SystemVarBox", true}, {0, 3, u"SystemVarBox", true},
        {99, 3, u"SystemVarBox", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        VXControlHandle ctl = VXControlsAdd(controls_, c.type);
        ASSERT_NE(ctl, nullptr);
        EXPECT_EQ(VXControlGetControlType(ctl), c.made);
        EXPECT_EQ(Str(VXObjectGetTypeName(reinterpret_cast<VXObjectHandle>(ctl))), c.typeName);
        void* const self = ctl;
        // Each view gives the same handle for its own type and null for any other.
        const std::vector<std::pair<int32_t, void*>> views = {
            {1, VXControlGetAsStaticBox(ctl)},  {2, VXControlGetAsShapeBox(ctl)},
            {3, VXControlGetAsSystemVarBox(ctl)}, {4, VXControlGetAsFieldBox(ctl)},
            {5, VXControlGetAsSummaryBox(ctl)}, {7, VXControlGetAsPictureBox(ctl)},
            {8, VXControlGetAsMemoBox(ctl)},    {9, VXControlGetAsSubReport(ctl)},
            {10, VXControlGetAsLine(ctl)},      {11, VXControlGetAsChart(ctl)},
            {12, VXControlGetAsBarcode(ctl)},   {13, VXControlGetAsFreeGrid(ctl)},
            {14, VXControlGetAsCharGridBox(ctl)},
        };
        for (const auto& [type, view] : views) EXPECT_EQ(view, type == c.made ? self : nullptr) << type;
        EXPECT_EQ(static_cast<void*>(VXControlGetAsTextBox(ctl)), c.textBox ? self : nullptr);
        // A control is held by its section.
        EXPECT_EQ(static_cast<void*>(VXObjectGetParent(reinterpret_cast<VXObjectHandle>(ctl))),
                  static_cast<void*>(header_));
    }
    EXPECT_EQ(VXControlsGetCount(controls_), 14);
}

TEST_F(SectionsApi, BoundsAnchorsAndDrawingOrder) {
    VXControlHandle box = VXControlsAdd(controls_, 1);
    VXControlSetBounds(box, 5, 4, 2, 1);
    EXPECT_EQ(VXControlGetLeft(box), 2);
    EXPECT_EQ(VXControlGetTop(box), 1);
    EXPECT_EQ(VXControlGetWidth(box), 3);
    EXPECT_EQ(VXControlGetHeight(box), 3);
    // A line's size comes from its end points.
    VXControlHandle lineControl = VXControlsAdd(controls_, 10);
    VXLineHandle line = VXControlGetAsLine(lineControl);
    VXControlSetBounds(lineControl, 1, 1, 4, 3);
    VXLineSetX2(line, 6);
    EXPECT_EQ(VXControlGetWidth(lineControl), 5);
    EXPECT_EQ(VXLineGetX1(line), 1);

    const struct {
        int32_t anchor;  // Anchor before
        int32_t side;
        int32_t toAnchor;
        int32_t after;    // Anchor after SetAnchorSide
        int32_t anySet;   // GetAnchorSide(side) before
    } cases[] = {
        {1 | 2, 1 | 2, 0, 0, 1},          // two bits cleared at once
        {1, 1 | 4, 0, 0, 1},              // one of the two was set: true
        {2, 4 | 8, 1, 2 | 4 | 8, 0},
        {1 | 2 | 4 | 8, 4, 0, 1 | 2 | 8, 1},
    };
    for (const auto& c : cases) {
        VXControlSetAnchor(box, c.anchor);
        EXPECT_EQ(VXControlGetAnchorSide(box, c.side), c.anySet) << c.anchor << "/" << c.side;
        VXControlSetAnchorSide(box, c.side, c.toAnchor);
        EXPECT_EQ(VXControlGetAnchor(box), c.after) << c.anchor << "/" << c.side;
    }

    VXControlHandle third = VXControlsAdd(controls_, 1);
    EXPECT_EQ(VXControlsItemAt(controls_, 3), third);
    VXControlBringToFront(third);  // the last one already: nothing moves
    EXPECT_EQ(VXControlsItemAt(controls_, 1), box);
    EXPECT_EQ(VXControlsItemAt(controls_, 3), third);
    VXControlSendToBack(third);
    EXPECT_EQ(VXControlsItemAt(controls_, 1), third);
    VXControlBringToFront(box);
    EXPECT_EQ(VXControlsItemAt(controls_, 3), box);
    EXPECT_EQ(VXControlsItemAt(controls_, 2), lineControl);
}

TEST_F(SectionsApi, PictureBoxesSubReportsAndTheObjectBase) {
    VXPictureBoxHandle picture = VXControlGetAsPictureBox(VXControlsAdd(controls_, 7));
    VXPictureBoxAttachSystemImage(picture, -1);  // checked
    EXPECT_EQ(VXPictureBoxGetImageIndex(picture), -1);
    EXPECT_EQ(VXPictureBoxGetPicture(picture), nullptr);

    VXSubReportHandle sub = VXControlGetAsSubReport(VXControlsAdd(controls_, 9));
    VXReportHandle child = VXSubReportGetReport(sub);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(VXSubReportGetReport(sub), child);
    EXPECT_EQ(VXReportGetParentReport(child), report_);
    EXPECT_EQ(VXReportGetIsBlank(child), 1);
    VXSubReportSetReport(sub, nullptr);
    VXReportHandle fresh = VXSubReportGetReport(sub);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(VXReportGetIsBlank(fresh), 1);

    auto* object = reinterpret_cast<VXObjectHandle>(header_);
    EXPECT_EQ(Str(VXObjectGetTypeName(object)), u"ReportHeader");
    EXPECT_EQ(VXSectionGetSectionType(reinterpret_cast<VXSectionHandle>(header_)), 2);
    EXPECT_EQ(VXObjectGetParent(object), reinterpret_cast<VXObjectHandle>(report_));
    EXPECT_EQ(VXObjectGetParent(reinterpret_cast<VXObjectHandle>(report_)), nullptr);
    EXPECT_EQ(VXObjectGetOwnerReport(object), report_);
    VXReportSectionSetName(reinterpret_cast<VXReportSectionHandle>(header_), u"Head");
    EXPECT_EQ(Str(VXObjectGetViewName(object)), u"Head");
    EXPECT_EQ(VXObjectEqualTo(object, reinterpret_cast<VXObjectHandle>(header_)), 1);
    EXPECT_EQ(VXObjectEqualTo(object, reinterpret_cast<VXObjectHandle>(report_)), 0);

    // Growth flags belong to sections with controls.
    auto* section = reinterpret_cast<VXSectionHandle>(header_);
    VXSectionSetCanGrow(section, 5);
    EXPECT_EQ(VXSectionGetCanGrow(section), 1);
    EXPECT_EQ(VXSectionGetCanShrink(section), 0);

    // Assign copies an object of the same kind and refuses any other.
    VXReportHeaderHandle second = VXReportHeadersAdd(VXReportGetReportHeaders(report_));
    VXSectionSetHeight(section, 4.5);
    VXObjectAssign(reinterpret_cast<VXObjectHandle>(second), object);
    EXPECT_EQ(VXSectionGetHeight(reinterpret_cast<VXSectionHandle>(second)), 4.5);
    EXPECT_EQ(VXControlsGetCount(ControlsOf(second)), 2);
    recording_.ui.shown.clear();
    VXObjectAssign(object, reinterpret_cast<VXObjectHandle>(sub));
    EXPECT_EQ(CountShown(recording_.ui, u"Object::Assign"), 1);
    EXPECT_EQ(VXControlsGetCount(controls_), 2);
}

// A sub-report's report may not be one that encloses the box: the chain of parent reports would
// never end. Nothing changes.
TEST_F(SectionsApi, ASubReportRefusesAReportThatEnclosesIt) {
    VXSubReportHandle outer = VXControlGetAsSubReport(VXControlsAdd(controls_, 9));
    VXReportHandle inner = VXSubReportGetReport(outer);
    VXReportHeaderHandle innerHeader = VXReportHeadersAdd(VXReportGetReportHeaders(inner));
    VXSubReportHandle nested = VXControlGetAsSubReport(VXControlsAdd(ControlsOf(innerHeader), 9));
    VXReportHandle nestedChild = VXSubReportGetReport(nested);
    VXReportHandle own = VXReportCreate();
    VXSubReportHandle held = VXControlGetAsSubReport(VXControlsAdd(controls_, 9));
    VXSubReportSetReport(held, own);
    ASSERT_EQ(VXSubReportGetReport(held), own);

    const struct {
        const char* what;
        VXSubReportHandle box;
        VXReportHandle report;
        VXReportHandle kept;
    } cases[] = {
        {"its own report", outer, report_, inner},
        {"the report one level up", nested, inner, nestedChild},
        {"the report two levels up", nested, report_, nestedChild},
        {"a report another box holds", nested, own, nestedChild},
        {"another box's own report", outer, nestedChild, inner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recording_.ui.shown.clear();
        VXSubReportSetReport(c.box, c.report);
        EXPECT_EQ(CountShown(recording_.ui, u"SubReport::Report Write"), 1);
        EXPECT_EQ(VXSubReportGetReport(c.box), c.kept);
    }
    EXPECT_EQ(VXReportGetParentReport(report_), nullptr);
    EXPECT_EQ(VXReportGetParentReport(inner), report_);
    // The chain still ends: saving walks every level.
    EXPECT_FALSE(Str(VXReportSaveToStr(report_)).empty());
    VXSubReportSetReport(held, nullptr);
    EXPECT_EQ(VXReportGetParentReport(own), nullptr);
    VXReportRelease(own);
}

// A program's report attached to a box and released by the program leaves the box first: the
// box makes a new empty report when asked, and the holder's report still saves and releases.
TEST_F(SectionsApi, AReleasedReportLeavesTheBoxThatHeldIt) {
    VXSubReportHandle box = VXControlGetAsSubReport(VXControlsAdd(controls_, 9));
    VXReportHandle own = VXReportCreate();
    VXReportSetTitle(own, u"kept by the program");
    VXSubReportSetReport(box, own);
    EXPECT_EQ(VXReportGetParentReport(own), report_);
    VXReportRelease(own);
    VXReportHandle after = VXSubReportGetReport(box);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(Str(VXReportGetTitle(after)), u"");
    EXPECT_FALSE(Str(VXReportSaveToStr(report_)).empty());
    // Released the other way round, the box lets the program's report go unharmed.
    VXReportHandle second = VXReportCreate();
    VXSubReportSetReport(box, second);
    VXReportRelease(report_);
    report_ = VXReportCreate();
    EXPECT_EQ(VXReportGetParentReport(second), nullptr);
    VXReportRelease(second);
}

// ---- Deleting parts while the report runs ------------------------------------------------------

VXReportHeadersHandle Headers(VXReportHandle r) { return VXReportGetReportHeaders(r); }
VXReportFootersHandle Footers(VXReportHandle r) { return VXReportGetReportFooters(r); }
VXRecordsetHandle Data(VXReportHandle r) {
    return VXDetailGridGetRecordset(VXReportGetDetailGrid(r));
}
// The sub-report box of the header "Head"; null when it is gone.
VXSubReportHandle SubOf(VXReportHandle r) {
    VXReportHeaderHandle head = VXReportHeadersItemAt(Headers(r), VXReportHeadersIndexByName(Headers(r), u"Head"));
    return head ? VXControlGetAsSubReport(VXControlsItemAt(ControlsOf(head), 3)) : nullptr;
}

// A report built through the functions: a detail grid of four rows; the report header "Head"
// with a box showing the parameter Period, a note and a sub-report box whose report has a
// parameter of its own; a header "Spare" with one box; a report footer with a summary box.
class RunReport {
public:
    RunReport() {
        VXDetailGridHandle grid = VXReportInsertDetailGrid(report);
        VXRecordsetHandle rs = VXDetailGridGetRecordset(grid);
        VXRecordsetAddField(rs, u"Name", 1);
        VXRecordsetAddField(rs, u"Amount", 3);
        VXDetailGridAddColumn(grid, u"Name", u"Name", u"Name", 3);
        VXDetailGridAddColumn(grid, u"Amount", u"Amount", u"Amount", 3);
        VXColumnTitleCellEncloseColumn(VXDetailGridAddGroupTitle(grid, u"Money", u"Money"),
                                       u"Amount");
        VXGroupSetByFields(VXGroupsAdd(VXDetailGridGetGroups(grid)), u"Name");
        VXReportAddParameter(report, u"Period", 1);
        VXReportHeaderHandle head = VXReportHeadersAdd(Headers(report));
        VXReportSectionSetName(reinterpret_cast<VXReportSectionHandle>(head), u"Head");
        VXStaticBoxSetParameter(VXControlGetAsStaticBox(VXControlsAdd(ControlsOf(head), 1)),
                                u"Period");
        VXControlSetName(VXControlsAdd(ControlsOf(head), 1), u"Note");
        VXSubReportHandle sub = VXControlGetAsSubReport(VXControlsAdd(ControlsOf(head), 9));
        VXReportAddParameter(VXSubReportGetReport(sub), u"Inner", 1);
        VXReportHeaderHandle spare = VXReportHeadersAdd(Headers(report));
        VXReportSectionSetName(reinterpret_cast<VXReportSectionHandle>(spare), u"Spare");
        VXControlsAdd(ControlsOf(spare), 1);
        VXControlsAdd(ControlsOf(VXReportFootersAdd(Footers(report))), 5);
        VXReportPrepareLoadData(report);
        for (int i = 1; i <= 4; ++i) {
            VXRecordsetAppend(rs);
            VXFieldSetAsString(VXRecordsetFieldByName(rs, u"Name"), i % 2 ? u"odd" : u"even");
            VXFieldSetAsFloat(VXRecordsetFieldByName(rs, u"Amount"), 100.0 * i);
            VXRecordsetPost(rs);
        }
    }
    ~RunReport() { VXReportRelease(report); }
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // What the deletions below change, found anew each time (-1: not there).
    std::vector<int32_t> Counts() const {
        int32_t headerControls = 0;
        for (int32_t i = 1; i <= VXReportHeadersGetCount(Headers(report)); ++i)
            headerControls += VXControlsGetCount(ControlsOf(VXReportHeadersItemAt(Headers(report), i)));
        VXReportFooterHandle foot = VXReportFootersItemAt(Footers(report), 1);
        VXSubReportHandle sub = SubOf(report);
        VXDetailGridHandle grid = VXReportGetDetailGrid(report);
        VXCellBaseHandle nameCell = reinterpret_cast<VXCellBaseHandle>(
            VXColumnGetContentCell(VXColumnsItemAt(VXDetailGridGetColumns(grid), 1)));
        return {headerControls,
                foot ? VXControlsGetCount(ControlsOf(foot)) : -1,
                VXFieldsGetCount(VXRecordsetGetFields(Data(report))),
                VXParametersGetCount(VXReportGetParameters(report)),
                VXReportHeadersGetCount(Headers(report)),
                VXReportFootersGetCount(Footers(report)),
                sub ? VXParametersGetCount(VXReportGetParameters(VXSubReportGetReport(sub))) : -1,
                VXDetailGridGetRecordset(VXReportGetDetailGrid(report)) ? 2 : 0,
                VXColumnsGetCount(VXDetailGridGetColumns(grid)),
                VXGroupsGetCount(VXDetailGridGetGroups(grid)),
                VXDetailGridFindGroupTitleCell(grid, u"Money") ? 1 : 0,
                VXDetailGridGetIsCrossTab(grid),
                nameCell ? VXCellBaseGetFreeCell(nameCell) : -1};
    }

    VXReportHandle report = VXReportCreate();
};

// What a handler tries at its first call (a sub-report's events come to the handler of its
// parent's report too); one deletion at a time, chosen by the test.
void (*g_deletion)(VXReportHandle) = nullptr;
int g_calls = 0;
void TryDeletion(VXReportHandle report) {
    if (++g_calls == 1 && g_deletion) g_deletion(report);
}

TEST(SectionsApiRun, DeletionsFromHandlersAreRefusedOnceTheRunUsesTheParts) {
    const struct {
        const char* what;
        void (*deletion)(VXReportHandle);
        const char16_t* task;
        int changed;  // the entry of RunReport::Counts that the deletion changes in ProcessBegin
    } cases[] = {
        {"Controls.Remove",
         [](VXReportHandle r) { VXControlsRemove(ControlsOf(VXReportHeadersItemAt(Headers(r), 1)), 2); },
         u"Collection::Remove", 0},
        {"Controls.RemoveAll",
         [](VXReportHandle r) { VXControlsRemoveAll(ControlsOf(VXReportFootersItemAt(Footers(r), 1))); },
         u"Collection::RemoveAll", 1},
        {"Parameters.Remove", [](VXReportHandle r) { VXParametersRemove(VXReportGetParameters(r), 1); },
         u"Collection::Remove", 3},
        {"ReportHeaders.Remove", [](VXReportHandle r) { VXReportHeadersRemove(Headers(r), 1); },
         u"Collection::Remove", 4},
        {"ReportFooters.RemoveAll", [](VXReportHandle r) { VXReportFootersRemoveAll(Footers(r)); },
         u"Collection::RemoveAll", 5},
        {"SubReport.Report write", [](VXReportHandle r) { VXSubReportSetReport(SubOf(r), nullptr); },
         u"SubReport::Report Write", 6},
        {"Assign into a section",
         [](VXReportHandle r) {
             VXObjectAssign(reinterpret_cast<VXObjectHandle>(VXReportHeadersItemAt(Headers(r), 1)),
                            reinterpret_cast<VXObjectHandle>(VXReportHeadersItemAt(Headers(r), 2)));
         },
         u"Object::Assign", 0},
        // The detail recordset holds the records of the run from its start: its fields stay.
        {"Fields.Remove", [](VXReportHandle r) { VXFieldsRemove(VXRecordsetGetFields(Data(r)), 2); },
         u"Collection::Remove", -1},
        {"Recordset.RemoveAllFields", [](VXReportHandle r) { VXRecordsetRemoveAllFields(Data(r)); },
         u"RemoveAllFields", -1},
        {"DetailGrid.ClearColumns", [](VXReportHandle r) { VXDetailGridClearColumns(VXReportGetDetailGrid(r)); },
         u"DetailGrid::ClearColumns", -1},
        {"Columns.Remove", [](VXReportHandle r) { VXColumnsRemove(VXDetailGridGetColumns(VXReportGetDetailGrid(r)), 2); },
         u"Collection::Remove", 8},
        {"Groups.Remove", [](VXReportHandle r) { VXGroupsRemove(VXDetailGridGetGroups(VXReportGetDetailGrid(r)), 1); },
         u"Collection::Remove", 9},
        {"DetailGrid.ClearGroupTitles",
         [](VXReportHandle r) { VXDetailGridClearGroupTitles(VXReportGetDetailGrid(r)); },
         u"DetailGrid::ClearGroupTitles", 10},
        {"ColumnTitleCells.RemoveGroup",
         [](VXReportHandle r) {
             VXColumnTitleCellsHandle top =
                 VXColumnTitleGetTitleCells(VXDetailGridGetColumnTitle(VXReportGetDetailGrid(r)));
             VXColumnTitleCellsRemoveGroup(top, VXColumnTitleCellsIndexByName(top, u"Money"));
         },
         u"ColumnTitleCells::RemoveGroup", 10},
        {"CellBase.FreeCell",
         [](VXReportHandle r) {
             VXCellBaseSetFreeCell(reinterpret_cast<VXCellBaseHandle>(VXColumnGetContentCell(
                                       VXColumnsItemAt(VXDetailGridGetColumns(VXReportGetDetailGrid(r)), 1))),
                                   1);
         },
         u"Cell::FreeCell Write", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testutil::ScopedRecordingUI recording;
        g_deletion = c.deletion;
        // While pages are generated the deletion is refused: every part stays and the export
        // completes.
        {
            RunReport run;
            const std::vector<int32_t> before = run.Counts();
            VXAttachEventPageStart2(run.report, TryDeletion);
            g_calls = 0;
            VXBinaryObjectHandle pdf = VXReportExportDirectToBinaryObject(run.report, 5);
            if (!pdf)
                for (const auto& shown : recording.ui.shown) ADD_FAILURE() << Utf8(shown.text);
            ASSERT_NE(pdf, nullptr);
            EXPECT_GT(VXBinaryObjectGetDataSize(pdf), 0);
            EXPECT_GT(g_calls, 0);
            EXPECT_EQ(run.Counts(), before);
            EXPECT_GE(CountShown(recording.ui, c.task), 1);
        }
        // ProcessBegin comes before the run uses any part: there the deletion goes through.
        if (c.changed >= 0) {
            RunReport run;
            const std::vector<int32_t> before = run.Counts();
            VXAttachEventProcessBegin2(run.report, TryDeletion);
            g_calls = 0;
            recording.ui.shown.clear();
            EXPECT_NE(VXReportExportDirectToBinaryObject(run.report, 5), nullptr);
            EXPECT_NE(run.Counts()[c.changed], before[c.changed]);
            EXPECT_EQ(CountShown(recording.ui, c.task), 0);
        }
    }
    g_deletion = nullptr;
}

}  // namespace
