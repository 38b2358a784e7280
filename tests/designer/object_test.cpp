// The design object base: the lock rule, names, deletion and state texts.
#include <gtest/gtest.h>

#include "core/encodings.h"
#include "core/lang.h"
#include "core/recordingui.h"
#include "designer/model/object.h"
#include "designtest.h"
#include "engine/model/report/report.h"

using namespace designtest;

namespace object_test {

class DesignObjects : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitDesignTestEnvironment(); }
    RecordingHost host;
    TestDesign design{&host};
    testutil::ScopedRecordingUI messages;
};

// Each row: the object's own Lock, the root's Lock, and the six answers in the order
// unlocked, object, data, data action, layout, all.
TEST_F(DesignObjects, LockQuestionsFollowTheOwnValueOrTheParents) {
    const struct {
        int32_t own, parent;
        bool unlocked, object, data, action, layout, all;
    } rows[] = {
        // The own value decides whatever the parent holds.
        {0, 10, true, false, false, false, false, false},
        {2, 0, false, false, false, false, true, false},  // Layout locks only the layout
        {3, 0, false, true, false, false, false, false},  // Object does not lock the layout
        {4, 10, false, true, true, false, false, false},
        {5, 0, false, true, true, true, false, false},
        {10, 0, false, true, true, true, true, true},
        // Inherited asks the root, which takes 0 and 1 alike as unlocked.
        {1, 0, true, false, false, false, false, false},
        {1, 1, true, false, false, false, false, false},
        {1, 2, false, false, false, false, true, false},
        {1, 3, false, true, false, false, false, false},
        {1, 4, false, true, true, false, false, false},
        {1, 5, false, true, true, true, false, false},
        {1, 10, false, true, true, true, true, true},
    };
    TestBox& box = design.AddBox(u"Box");
    for (const auto& r : rows) {
        box.Lock = r.own;
        design.Lock = r.parent;
        SCOPED_TRACE(testing::Message() << "own " << r.own << ", root " << r.parent);
        EXPECT_EQ(box.IsUnlocked(), r.unlocked);
        EXPECT_EQ(box.IsObjectLocked(), r.object);
        EXPECT_EQ(box.IsDataLocked(), r.data);
        EXPECT_EQ(box.IsDataActionLocked(), r.action);
        EXPECT_EQ(box.IsLayoutLocked(), r.layout);
        EXPECT_EQ(box.IsAllLocked(), r.all);
    }
    // Inherited through three levels: a field of the grid's recordset.
    TestTarget& field = design.EnsureGrid().recordset.AddField(u"Amount");
    design.Lock = 10;
    EXPECT_TRUE(field.IsAllLocked());
    design.grid->Lock = 3;  // the grid's own value stops the question there
    EXPECT_TRUE(field.IsObjectLocked());
    EXPECT_FALSE(field.IsLayoutLocked());
}

TEST_F(DesignObjects, RenameAlwaysNotifiesAndSetNameNever) {
    TestBox& box = design.AddBox(u"Box1");
    box.Rename(u"Box1");
    box.Rename(u"Box2");
    EXPECT_EQ(box.GetName(), u"Box2");
    box.SetName(u"Box3");
    box.RefreshName();
    const std::vector<RecordingHost::Note> expected = {{8, &box}, {8, &box}, {8, &box}};
    EXPECT_EQ(host.TakeDelivered(), expected);
    EXPECT_EQ(box.GetName(), u"Box3");

    box.SetSelectionMark(1);
    box.SetSelectionMark(1);
    box.SetSelectionMark(0);
    EXPECT_EQ(box.selectionRepaints, 2);  // an unchanged mark does not repaint
}

TEST_F(DesignObjects, NamesForDisplayScriptsAndDialogs) {
    TestBox& box = design.AddBox(u"Box1");
    EXPECT_EQ(box.GetDisplayName(), u"Box1(图形框)");
    host.localized = false;
    EXPECT_EQ(box.GetDisplayName(), u"Box1(ShapeBox)");
    EXPECT_EQ(box.GetNameReference(), u"[#Box1#]");
    box.SetName(u"my box");
    EXPECT_EQ(box.GetNameReference(), u"[#[my box]#]");

    TestGrid& grid = design.EnsureGrid();
    TestTarget& field = grid.recordset.AddField(u"Amount");
    EXPECT_EQ(grid.GetNameOrTypeName(), u"DetailGrid");
    EXPECT_EQ(grid.GetFullDisplayName(), u"DetailGrid");  // under the root: no parent part
    EXPECT_EQ(field.GetFullDisplayName(), u"Recordset.Amount");
    // The recordset has neither name nor type name: it adds nothing to the dotted name.
    EXPECT_EQ(grid.recordset.GetDottedName(), u"Report.DetailGrid");
    EXPECT_EQ(field.GetDottedName(), u"Report.DetailGrid.Amount");
    EXPECT_EQ(design.GetDottedName(), u"Report");

    EXPECT_TRUE(box.IsNameUnique(u"Other"));
    EXPECT_FALSE(box.IsNameUnique(u"AMOUNT"));  // any object of the tree, letter case ignored
    EXPECT_FALSE(box.IsNameUnique(u"My Box"));  // the object itself included

    DSTreeItem item = design.AddToExplorerTree(nullptr);
    box.AddToInspectorList();
    ASSERT_EQ(host.explorer.size(), 1u);
    EXPECT_EQ(host.explorer[0].second, &design);
    EXPECT_NE(item, nullptr);
    EXPECT_EQ(host.inspector, std::vector<CDSObject*>{&box});
}

TEST_F(DesignObjects, DeleteRecordsTheStepAndAnObjectWithoutTargetStays) {
    TestBox& box = design.AddBox(u"Box1");
    box.Select(false);
    CDSObject::Delete(box);
    EXPECT_TRUE(design.boxes.empty());
    EXPECT_TRUE(host.selection.empty());
    ASSERT_EQ(host.history.GetStepCount(), 1u);
    EXPECT_EQ(host.modified, 1);

    TestGrid& grid = design.EnsureGrid();
    CDSObject::Delete(grid.recordset);
    ASSERT_EQ(messages.ui.shown.size(), 1u);
    EXPECT_EQ(messages.ui.shown[0].text, marvane::GetLangText(26053));
    EXPECT_EQ(messages.ui.shown[0].type, 64);
    EXPECT_EQ(host.history.GetStepCount(), 1u);
    EXPECT_TRUE(design.grid);
}

TEST_F(DesignObjects, DeletingSeveralIsOneStepThenOneLayoutChangePerParent) {
    TestBox& a = design.AddBox(u"A");
    TestBox& b = design.AddBox(u"B");
    TestGrid& grid = design.EnsureGrid();
    TestTarget& column = grid.AddColumn(u"C");
    host.TakeDelivered();
    DeleteDesignObjects({&a, &grid.recordset, &column, &b});
    EXPECT_TRUE(design.boxes.empty());
    EXPECT_TRUE(grid.columns.empty());
    EXPECT_EQ(messages.ui.shown.size(), 1u);  // the recordset: 26053, the others still go
    ASSERT_EQ(host.history.GetStepCount(), 1u);
    auto& macro = dynamic_cast<CMacroMemento&>(host.history.GetStep(0));
    EXPECT_EQ(macro.StepCount(), 3u);
    const std::vector<RecordingHost::Note> expected = {
        {kChangeUndo, nullptr}, {kChangeLayout, &design}, {kChangeLayout, &grid}};
    EXPECT_EQ(host.TakeDelivered(), expected);
    EXPECT_EQ(host.lockDepth, 0);

    DeleteDesignObjects({});
    EXPECT_TRUE(host.TakeDelivered().empty());
    EXPECT_EQ(host.history.GetStepCount(), 1u);
}

// A state text carries the object's values through its engine counterpart and back; the
// scratch report is empty after each use, also after a text it cannot read.
TEST_F(DesignObjects, StateTextsRoundTripThroughTheScratchReport) {
    TestBox& shape = design.AddBox(u"Box1");
    shape.Lock = 3;
    shape.Tag = u"标识 tag";
    shape.pen = {2.5, 0x00FF00, 2};
    TestBox& field = design.AddBox(u"Box2", TestBox::Engine::Field);
    field.border.styles = 5;
    field.border.innerPen.width = 3;
    field.border.shadow = true;
    std::u16string shapeText, fieldText;
    shape.SaveStateText(shapeText);
    field.SaveStateText(fieldText);
    EXPECT_EQ(host.scratch.GetReportHeaders().GetCount(), 0);
    EXPECT_NE(shapeText.find(u"\"Name\":\"Box1\""), std::u16string::npos) << U8(shapeText);

    shape.Lock = 1;
    shape.Tag.clear();
    shape.pen = DSPen();
    shape.SetName(u"Other");
    field.border = DSBorder();
    shape.LoadStateText(shapeText);
    field.LoadStateText(fieldText);
    EXPECT_EQ(shape.GetName(), u"Box1");
    EXPECT_EQ(shape.Lock, 3);
    EXPECT_EQ(shape.Tag, u"标识 tag");
    EXPECT_EQ(shape.pen.width, 2.5);
    EXPECT_EQ(shape.pen.color, 0x00FF00u);
    EXPECT_EQ(shape.pen.style, 2);
    EXPECT_EQ(field.border.styles, 5);
    EXPECT_EQ(field.border.innerPen.width, 3);
    EXPECT_TRUE(field.border.shadow);
    EXPECT_EQ(host.scratch.GetReportHeaders().GetCount(), 0);
    std::u16string again;
    shape.SaveStateText(again);
    EXPECT_EQ(again, shapeText);

    EXPECT_THROW(shape.LoadStateText(u"{\"Type\":"), marvane::CvxException);
    EXPECT_EQ(shape.GetName(), u"Box1");
    EXPECT_EQ(host.scratch.GetReportHeaders().GetCount(), 0);

    TestDesign outside(nullptr);  // no designer: no scratch report to write through
    TestBox& lone = outside.AddBox(u"Lone");
    EXPECT_THROW(lone.SaveStateText(again), marvane::CvxException);
}

}  // namespace object_test
