// The designer's selection: order and marks while extending, kinds that restart it, free-grid
// parts of another grid, one broadcast per change or batch, the report when nothing is left,
// the mouse state it picks, and the lock questions over the selected objects.
#include <gtest/gtest.h>

#include <functional>

#include "designclip.h"
#include "designer/controller.h"
#include "designer/model/freegrid.h"
#include "designer/selection.h"
#include "designreport.h"
#include "designview.h"
#include "engine/model/values/enums.h"

using namespace designtest;

namespace selection_test {

// Checks how a designer's selection reacts to selecting, extending, removing and clearing, and how
// the controller's mouse state follows it. The fixture puts three boxes and two free grids into
// one report, hands that to a controller and registers a counter that goes up by one per selection
// broadcast. The tests then drive the selection or the controller and compare names and marks,
// mouse state and the running count. The count is never reset within a test, so an expected number
// includes the earlier broadcasts of that test.
class SelectionWords : public CdsObserverBase {
public:
    void OnSelectionChanged() override { ++count; }
    int count = 0;
};

// GoogleTest builds a new fixture for each test, so marks, mouse state and broadcast count start
// afresh and the tests can run in any order.
class DesignSelection : public DesignPartsTest {
protected:
    DesignSelection() {
        c.SetDesignReport(&d.report);
        c.AddObserver(words, 0x7F);
        one = &d.AddControl(vxctStaticBox, u"One", 0, 0, 4000, 2000);
        two = &d.AddControl(vxctStaticBox, u"Two", 5000, 0, 4000, 2000);
        three = &d.AddControl(vxctStaticBox, u"Three", 10000, 0, 4000, 2000);
        gridA = static_cast<CDSFreeGrid*>(&d.AddControl(vxctFreeGrid, u"A", 0, 3000, 20000, 6000));
        gridB = static_cast<CDSFreeGrid*>(&d.AddControl(vxctFreeGrid, u"B", 0, 10000, 20000, 6000));
        gridA->UpdateLayout();
        gridB->UpdateLayout();
    }
    // The selected objects' names with their marks: "One:1 Two:2".
    std::string Listed() const {
        // Follows the selection's own order, so one comparison catches a wrong order as well as a
        // wrong mark.
        std::string out;
        for (CDSObject* o : s.GetObjects())
            out += (out.empty() ? "" : " ") + U8(o->GetName()) + ":" +
                   std::to_string(o->GetSelectionMark());
        return out;
    }

    // Declaration order matters from here on: the designer and the controller take references to
    // the members above them, and the selection reference is bound to the controller's own
    // selection.
    MemoryClipboard clipboard;
    ClipDesigner d{clipboard};
    RecordingView view;
    RecordingEvents events;
    CLayoutController c{view, events, clipboard};
    CDSSelection& s = c.GetSelection();
    SelectionWords words;
    CDSControl *one = nullptr, *two = nullptr, *three = nullptr;
    CDSFreeGrid *gridA = nullptr, *gridB = nullptr;
};

TEST_F(DesignSelection, ExtendingKeepsTheOrderAndTheMarks) {
    EXPECT_EQ(s.GetObjectType(), 1);  // empty: the report's kind
    s.Select(*one, false);
    EXPECT_EQ(c.GetMouseState(), DSMouseState::Selected);
    s.Select(*two, true);
    EXPECT_EQ(Listed(), "One:1 Two:2");
    EXPECT_TRUE(s.IsMultiControlSelection());
    // One is already selected with mark 1; selecting it again closes the gap, so Two drops from 2
    // to 1 and One takes 2. This still counts as a change, the third broadcast.
    s.Select(*one, true);  // moves to the end, never deselected this way
    EXPECT_EQ(Listed(), "Two:1 One:2");
    EXPECT_EQ(words.count, 3);
    EXPECT_EQ(view.toolbarRefreshes, 3);
    // Another kind restarts the selection.
    d.header->SetName(u"Header");
    // Extending is asked for, but a section cannot join controls, so both boxes lose their marks
    // and the header starts again at 1.
    s.Select(*d.header, true);
    EXPECT_EQ(Listed(), "Header:1");
    EXPECT_EQ(one->GetSelectionMark(), 0);
    EXPECT_EQ(two->GetSelectionMark(), 0);
    EXPECT_EQ(c.GetMouseState(), DSMouseState::Usual);
    // One free grid: its own state, working on it.
    s.Select(*gridA, false);
    EXPECT_EQ(c.GetMouseState(), DSMouseState::FreeGrid);
    EXPECT_EQ(c.GetFreeGridStateGrid(), gridA);
    s.Select(*gridB, false);
    EXPECT_EQ(c.GetFreeGridStateGrid(), gridB);
    // Grid B is still selected and counts as a control here, so adding One makes a mixed pair and
    // the free-grid state ends.
    s.Select(*one, true);  // two controls: the selected state
    EXPECT_EQ(c.GetMouseState(), DSMouseState::Selected);
}

TEST_F(DesignSelection, PartsOfAnotherFreeGridAreIgnoredWhileExtending) {
    s.Select(gridA->CellAt(1, 1), false);
    s.Select(gridA->CellAt(1, 2), true);
    EXPECT_EQ(s.GetCount(), 2u);
    EXPECT_EQ(c.GetMouseState(), DSMouseState::FreeGrid);
    EXPECT_EQ(c.GetFreeGridStateGrid(), gridA);
    // Taken after both cells of grid A are selected, so the later comparison isolates the ignored
    // call.
    const int before = words.count;
    s.Select(gridB->CellAt(1, 1), true);
    EXPECT_EQ(s.GetCount(), 2u);
    EXPECT_EQ(gridB->CellAt(1, 1).GetSelectionMark(), 0);
    EXPECT_EQ(words.count, before);  // nothing broadcast
    s.Select(gridB->CellAt(1, 1), false);
    EXPECT_EQ(c.GetFreeGridStateGrid(), gridB);
}

TEST_F(DesignSelection, ListsRemovalsAndTheReport) {
    // A list is marked differently from single selections: the first two objects share mark 1 and
    // the third gets 2. The removal that follows renumbers from 1, giving One:1 Two:2.
    s.SelectList({one, two, three});
    EXPECT_EQ(words.count, 1);
    EXPECT_EQ(Listed(), "One:1 Two:1 Three:2");
    s.Remove(*three);
    EXPECT_EQ(Listed(), "One:1 Two:2");
    s.Remove(*three);  // not selected: nothing
    EXPECT_EQ(words.count, 2);
    // The header is not selected and is passed over; the whole list costs one broadcast.
    s.RemoveList({one, d.header});
    EXPECT_EQ(Listed(), "Two:1");
    EXPECT_EQ(words.count, 3);
    // Dropping Two and falling back to the report count as one change, taking the count from 3 to
    // 4.
    s.Remove(*two);  // the last one: the report
    d.report.SetName(u"Report");
    EXPECT_EQ(Listed(), "Report:1");
    EXPECT_EQ(words.count, 4);
    s.SelectReport();  // already alone: no broadcast
    s.SelectList({});
    EXPECT_EQ(words.count, 4);
    // This broadcast is the fifth. The two selections inside the update are held back, and closing
    // it sends a single sixth one for both.
    s.SelectList({one});
    s.BeginUpdate();
    s.Select(*two, true);
    s.Select(*three, true);
    EXPECT_EQ(words.count, 5);
    s.EndUpdate();
    EXPECT_EQ(words.count, 6);
    // Unlike removing the last object, clearing does not fall back to the report, so the count of
    // objects really is zero.
    s.Clear();  // no broadcast, no marks
    EXPECT_EQ(words.count, 6);
    EXPECT_EQ(s.GetCount(), 0u);
    EXPECT_EQ(one->GetSelectionMark() + two->GetSelectionMark() + three->GetSelectionMark(), 0);
}

TEST_F(DesignSelection, LockQuestions) {
    s.SelectList({one, two});
    EXPECT_TRUE(s.AllSelectedDeletable());
    // Only Two gets the lock while One stays free, so a single locked object must decide each
    // answer. The levels build on each other: a data lock also answers as an object lock, while a
    // layout lock only ends the unlocked and deletable answers.
    const struct {
        int32_t lock;
        bool unlocked, object, data, dataAction, all;
    } cases[] = {
        {kDSLockLayout, false, false, false, false, false},
        {kDSLockObject, false, true, false, false, false},
        {kDSLockData, false, true, true, false, false},
        {kDSLockDataAction, false, true, true, true, false},
        {kDSLockAll, false, true, true, true, true},
    };
    for (const auto& k : cases) {
        SetLock(c, *two, k.lock);
        EXPECT_EQ(s.AllUnlocked(), k.unlocked) << k.lock;
        EXPECT_EQ(s.AnyObjectLocked(), k.object) << k.lock;
        EXPECT_EQ(s.AnyDataLocked(), k.data) << k.lock;
        EXPECT_EQ(s.AnyDataActionLocked(), k.dataAction) << k.lock;
        EXPECT_EQ(s.AnyFullyLocked(), k.all) << k.lock;
        EXPECT_FALSE(s.AllSelectedDeletable()) << k.lock;
    }
    // Two now takes its lock from above, where this test has locked nothing, so it counts as
    // unlocked again.
    SetLock(c, *two, kDSLockInherited);
    EXPECT_TRUE(s.AllUnlocked());
}

}  // namespace selection_test

namespace selection_test {

// The mouse state after the creation of a control is cancelled fits the selection; a cleared
// state leaves nothing selected; the usual state selects the report alone.
TEST_F(DesignSelection, TheMouseStateFollowsTheSelection) {
    // Each row pairs a selection with the state and grid expected afterwards; for a row or cell
    // that is the grid owning it.
    const struct {
        const char* what;
        std::function<void()> select;
        DSMouseState state;
        std::function<CDSObject*()> grid;
    } cases[] = {
        {"two controls",
         [&] {
             s.SelectList({one, two});
         },
         DSMouseState::Selected, [] { return nullptr; }},
        {"a free grid", [&] { s.SelectList({gridB}); }, DSMouseState::FreeGrid,
         [&] { return gridB; }},
        {"a free-grid row", [&] { s.SelectList({&gridA->RowAt(1)}); }, DSMouseState::FreeGrid,
         [&]() -> CDSObject* { return gridA; }},
        {"a cell", [&] { s.SelectList({&gridB->CellAt(1, 1)}); }, DSMouseState::FreeGrid,
         [&]() -> CDSObject* { return gridB; }},
        {"a section", [&] { s.SelectList({d.header}); }, DSMouseState::Usual,
         [] { return nullptr; }},
    };
    for (const auto& k : cases) {
        k.select();
        // Entering the creating state first makes the old state let go of its grid, so the grid
        // found after cancelling must have been worked out from the selection.
        c.SetMouseState(DSMouseState::Creating);
        EXPECT_EQ(c.GetFreeGridStateGrid(), nullptr) << k.what;  // let go when leaving
        c.CancelInsertControl();
        EXPECT_EQ(c.GetMouseState(), k.state) << k.what;
        EXPECT_EQ(c.GetFreeGridStateGrid(), k.grid()) << k.what;
    }
    // The header is still selected from the last case and would give the usual state, so staying
    // in the selected state shows that the cancel did nothing.
    c.SetMouseState(DSMouseState::Selected);
    c.CancelInsertControl();  // not creating: nothing
    EXPECT_EQ(c.GetMouseState(), DSMouseState::Selected);

    s.SelectList({gridA});
    c.ClearMouseState();
    EXPECT_EQ(c.GetMouseState(), DSMouseState::None);
    EXPECT_EQ(c.GetFreeGridStateGrid(), nullptr);
    EXPECT_EQ(s.GetCount(), 0u);
    EXPECT_EQ(gridA->GetSelectionMark(), 0);
    // Gives the reset a pressed object to drop. The selection is empty at this point, so the
    // report found at the end was selected by the reset itself.
    c.RecordButtonDown(*d.header, {1, 1});
    c.ResetToUsualState();
    EXPECT_EQ(c.GetMouseState(), DSMouseState::Usual);
    EXPECT_EQ(c.GetPressedObject(), nullptr);
    ASSERT_EQ(s.GetCount(), 1u);
    EXPECT_EQ(s.GetFirst(), &d.report);
}

}  // namespace selection_test
