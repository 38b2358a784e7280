// The layout controller: its change broadcast (queued words while locked, object words one by
// one, object-less ones merged, masks, the dispatch of a word to an observer's operations, an
// observer locking during a delivery), its press and drag bookkeeping, and the controller as the
// design host of a design tree: selection, undo history, events and settings.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/fonts.h"
#include "designclip.h"
#include "designer/controller.h"
#include "designer/editops.h"
#include "designer/model/undo.h"
#include "designer/selection.h"
#include "designhost.h"
#include "designreport.h"
#include "designview.h"

using namespace designtest;

namespace controller_test {

// The calls an observer got, each as "<operation>@<sender>" with the sender's name ("-": none).
class RecordingObserver : public CdsObserverBase {
public:
    explicit RecordingObserver(CLayoutController& c) : c_(c) {}
    void OnSelectionChanged() override { Log("selection"); }
    void OnPropertyChanged() override { Log("property"); }
    void OnDataBindingChanged() override { Log("binding"); }
    void OnMetricsChanged() override { Log("metrics"); }
    void OnSectionsChanged() override { Log("sections"); }
    void OnChildrenChanged() override { Log("children"); }
    void OnObjectRenamed() override { Log("renamed"); }

    std::string Take() {
        std::string out;
        out.swap(log);
        return out;
    }
    std::string log;
    std::function<void()> onCall;

private:
    void Log(const char* what) {
        log += std::string(what) + "@" +
               (c_.CurrentSender ? U8(c_.CurrentSender->GetName()) : std::string("-")) + " ";
        if (onCall) onCall();
    }
    CLayoutController& c_;
};

class LayoutController : public DesignPartsTest {
protected:
    LayoutController() {
        d.header->SetName(u"Header");
        d.report.SetName(u"Report");
    }
    MemoryClipboard clipboard;
    ClipDesigner d{clipboard};
    RecordingView view;
    RecordingEvents events;
    CLayoutController c{view, events, clipboard};
    RecordingObserver all{c}, property{c};
};

TEST_F(LayoutController, LockedWordsOfObjectsComeOneByOneThenTheOthersMerged) {
    c.AddObserver(all, 0x7F);
    c.AddObserver(property, 0x20);
    c.LockNotifications();
    c.LockNotifications();
    c.NotifyObject(0x04, d.header);
    c.Notify(0x10);
    c.NotifyObject(0x08, d.header);
    c.Notify(0x20);
    c.NotifyObject(0x02, &d.report);
    c.Notify(0x10);
    c.UnlockNotifications();
    EXPECT_EQ(all.Take(), "");  // still locked once
    c.UnlockNotifications();
    EXPECT_EQ(all.Take(), "binding@Header renamed@Header children@Report selection@- ");
    EXPECT_EQ(property.Take(), "property@- ");  // the merged 0x30 masked to 0x20
    EXPECT_EQ(c.CurrentSender, nullptr);
    // An unlock without a lock changes nothing.
    c.UnlockNotifications();
    EXPECT_EQ(c.GetLockCount(), 0);
    c.Notify(0x40);
    EXPECT_EQ(all.Take(), "metrics@- ");
}

TEST_F(LayoutController, AWordReachesTheOperationsOfItsBits) {
    c.AddObserver(all, 0x7F);
    const struct {
        uint32_t word;
        const char* calls;
    } cases[] = {
        {0x03, "sections@- "},
        {0x02, "children@- "},
        {0x30, "selection@- "},
        {0x20, "property@- "},
        {0x7F, "sections@- binding@- renamed@- selection@- metrics@- "},
        {0x80, ""},
    };
    for (const auto& k : cases) {
        c.Notify(k.word);
        EXPECT_EQ(all.Take(), k.calls) << k.word;
    }
}

TEST_F(LayoutController, ObserversAreListedAndRemoved) {
    c.AddObserver(all, 0x10);
    c.AddObserverOnce(all, 0x10);
    c.AddObserver(all, 0x01);
    c.Notify(0x11);
    EXPECT_EQ(all.Take(), "selection@- sections@- ");
    c.RemoveObserver(all);  // the first pair only
    c.Notify(0x11);
    EXPECT_EQ(all.Take(), "sections@- ");
    c.RemoveObserver(all);
    c.RemoveObserver(all);  // not listed: nothing
    c.Notify(0x7F);
    EXPECT_EQ(all.Take(), "");
    // An observer that leaves while it is called: the others still get the word.
    c.AddObserver(property, 0x20);
    c.AddObserver(all, 0x20);
    property.onCall = [&] { c.RemoveObserver(property); };
    c.Notify(0x20);
    EXPECT_EQ(property.Take(), "property@- ");
    EXPECT_EQ(all.Take(), "property@- ");
}

TEST_F(LayoutController, AnObserverLockingDuringADeliveryGetsTheRestAtItsUnlock) {
    c.AddObserver(all, 0x7F);
    bool lockOnce = true;
    all.onCall = [&] {
        if (lockOnce) {
            lockOnce = false;
            c.LockNotifications();
        }
    };
    c.LockNotifications();
    c.NotifyObject(0x04, d.header);
    c.NotifyObject(0x08, d.header);
    c.NotifyObject(0x02, &d.report);
    c.Notify(0x10);
    c.UnlockNotifications();
    EXPECT_EQ(all.Take(), "binding@Header ");
    EXPECT_EQ(c.GetLockCount(), 1);
    c.UnlockNotifications();
    EXPECT_EQ(all.Take(), "renamed@Header children@Report selection@- ");
    // A broadcast during a delivery reaches everybody at once.
    all.onCall = [&] {
        if (c.CurrentSender && all.log == "renamed@Header ") c.Notify(0x40);
    };
    c.NotifyObject(0x08, d.header);
    EXPECT_EQ(all.Take(), "renamed@Header metrics@Header ");
}

// A mouse state that writes what it is asked into a shared log as "<name>: <call>"; the drag
// feedback and the end of a drag with the controller's drag offset at that moment.
class RecordingState : public InterfaceLayoutState {
public:
    RecordingState(const char* name, CLayoutController& c, std::vector<std::string>& log)
        : name_(name), c_(c), log_(log) {}
    bool CanBeginDrag() override {
        Log("can drag");
        return agrees;
    }
    void DrawDragFeedback() override { Log("feedback " + Offset()); }
    void EndDrag() override { Log("end " + Offset()); }
    void OnDoubleClick(uint32_t flags, DSPixelPoint p) override { Log("double", flags, p); }
    void OnButtonDown(CDSObject&, uint32_t flags, DSPixelPoint p) override {
        Log("down", flags, p);
    }
    void OnButtonUp(uint32_t flags, DSPixelPoint p) override { Log("up", flags, p); }
    void OnKeyDown(uint32_t, uint32_t key, bool& handled) override {
        Log("key " + std::to_string(key));
        handled = key == takenKey;
    }
    void OnSetCursor(CDSObject&, DSPixelPoint p) override { Log("cursor", 0, p); }

    bool agrees = true;
    uint32_t takenKey = 0;

private:
    std::string Offset() const {
        int32_t dx = 0, dy = 0;
        c_.GetDragOffset(dx, dy);
        return std::to_string(dx) + "," + std::to_string(dy);
    }
    void Log(const std::string& what) { log_.push_back(name_ + ": " + what); }
    void Log(const char* what, uint32_t flags, DSPixelPoint p) {
        Log(std::string(what) + " " + std::to_string(flags) + " " + std::to_string(p.x) + "," +
            std::to_string(p.y));
    }
    std::string name_;
    CLayoutController& c_;
    std::vector<std::string>& log_;
};

TEST_F(LayoutController, PressAndDrag) {
    std::vector<std::string> log;
    auto owned = std::make_unique<RecordingState>("usual", c, log);
    RecordingState& usual = *owned;
    c.SetStateObject(DSMouseState::Usual, std::move(owned));
    view.cx = 4;
    view.cy = 5;
    c.RecordButtonDown(*d.header, {10, 10});
    // The rectangle around the press: x 8 to 11, y 8 to 12.
    const struct {
        int32_t x, y;
        bool beyond;
    } points[] = {{10, 10, false}, {8, 8, false}, {11, 12, false}, {7, 10, true},
                  {12, 10, true},  {10, 7, true}, {10, 13, true}};
    for (const auto& p : points)
        EXPECT_EQ(c.IsBeyondDragThreshold(*d.header, {p.x, p.y}), p.beyond) << p.x << "," << p.y;
    EXPECT_FALSE(c.IsBeyondDragThreshold(d.report, {100, 100}));  // not the pressed object

    // A state that refuses the drag: no capture, no feedback.
    usual.agrees = false;
    c.BeginDrag();
    EXPECT_FALSE(c.IsDragging());
    EXPECT_EQ(view.captured, nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"usual: can drag"});
    log.clear();
    usual.agrees = true;
    c.BeginDrag();
    EXPECT_TRUE(c.IsDragging());
    EXPECT_EQ(view.captured, d.header);
    c.SetZoom(2.0);
    c.DragMove({11, 10});
    int32_t dx = 0, dy = 0;
    c.GetDragOffset(dx, dy);
    EXPECT_EQ(dx, 128);  // one pixel at 200 %
    EXPECT_EQ(dy, 0);
    c.SetZoom(1.0);
    c.DragMove({13, 5});
    c.GetDragOffset(dx, dy);
    EXPECT_EQ(dx, 768);
    EXPECT_EQ(dy, -1279);  // -1280 + 0.5 truncated
    // Each move erases the feedback where it was drawn and draws it at the new point; the end
    // erases it once more before the state applies the drag.
    c.EndDrag({14, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"usual: can drag", "usual: feedback 0,0",
                                             "usual: feedback 0,0", "usual: feedback 128,0",
                                             "usual: feedback 256,0", "usual: feedback 768,-1279",
                                             "usual: feedback 768,-1279", "usual: end 1024,0"}));
    EXPECT_FALSE(c.IsDragging());
    EXPECT_EQ(c.GetPressedObject(), nullptr);
    EXPECT_EQ(view.captured, nullptr);
    c.CancelDrag();  // no press: nothing released twice
    EXPECT_EQ(view.releases, 1);
    log.clear();
    c.BeginDrag();  // no press: no drag, the state is not asked
    c.DragMove({20, 20});
    EXPECT_FALSE(c.IsDragging());
    EXPECT_TRUE(log.empty());
}

TEST_F(LayoutController, TheCurrentStateGetsTheMouseAndTheKeys) {
    std::vector<std::string> log;
    const DSMouseState kinds[] = {DSMouseState::Usual, DSMouseState::Selected,
                                  DSMouseState::Creating, DSMouseState::FreeGrid};
    const char* names[] = {"usual", "selected", "creating", "free grid"};
    for (int i = 0; i < 4; ++i)
        c.SetStateObject(kinds[i], std::make_unique<RecordingState>(names[i], c, log));
    auto& selected = static_cast<RecordingState&>(c.GetStateObject(DSMouseState::Selected));
    selected.takenKey = 'A';
    c.SetMouseState(DSMouseState::Selected);
    c.RecordButtonDown(*d.header, {1, 2});
    c.OnButtonDown(*d.header, 8 | 1, {1, 2});
    c.OnButtonUp(8, {1, 2});  // a release without a drag lets the press go
    EXPECT_EQ(c.GetPressedObject(), nullptr);
    c.OnDoubleClick(8, {3, 4});
    c.OnSetCursor(*d.header, {5, 6});
    bool handled = true;
    c.OnKeyDown(4, 'A', handled);  // the state takes Ctrl+A: no select-all
    EXPECT_TRUE(handled);
    c.SetMouseState(DSMouseState::Creating);
    c.OnButtonDown(*d.header, 0x10, {7, 8});
    handled = true;
    c.OnKeyDown(0, 'Q', handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(log, (std::vector<std::string>{"selected: down 9 1,2", "selected: up 8 1,2",
                                             "selected: double 8 3,4", "selected: cursor 0 5,6",
                                             "selected: key 65", "creating: down 16 7,8",
                                             "creating: key 81"}));
    // Esc and Delete are the controller's; without a current state nothing is forwarded.
    log.clear();
    handled = true;
    c.OnKeyDown(0, 0x1B, handled);
    c.ClearMouseState();
    c.OnButtonDown(*d.header, 8, {0, 0});
    handled = true;
    c.OnKeyDown(0, 'Q', handled);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(log.empty());
    // A state put back as null is one that does nothing.
    c.SetStateObject(DSMouseState::Usual, nullptr);
    c.SetMouseState(DSMouseState::Usual);
    c.RecordButtonDown(*d.header, {0, 0});
    c.BeginDrag();
    EXPECT_FALSE(c.IsDragging());
    EXPECT_TRUE(log.empty());
}

TEST_F(HostedDesign, TheSelectionDropsDestroyedObjects) {
    report->SetName(u"Report");
    CDSControl& one = cell->GetControl(0);
    CDSControl& two = cell->GetControl(1);
    one.Select(false);
    two.Select(true);
    EXPECT_EQ(Selected(), "One Two");
    EXPECT_EQ(c.GetSelectionCount(), 2u);
    // A press on the deleted box and the free-grid state's grid let go of with it.
    c.RecordButtonDown(two, {5, 5});
    c.BeginDrag();
    CDSObject::Delete(two);
    EXPECT_EQ(Selected(), "One");
    EXPECT_EQ(one.GetSelectionMark(), 1);
    EXPECT_EQ(c.GetPressedObject(), nullptr);
    EXPECT_FALSE(c.IsDragging());
    CDSObject::Delete(one);
    EXPECT_EQ(Selected(), "Report");  // nothing left: the report
    // The undo re-creates both boxes in one step through the action; the selected ones are the
    // new objects, never the deleted ones.
    ASSERT_TRUE(c.IsActionEnabled(101));
    c.DoAction(101);
    c.DoAction(101);
    EXPECT_EQ(cell->GetControlCount(), 2u);
    for (CDSObject* o : c.GetSelectedObjects())
        EXPECT_TRUE(o == report.get() || o == &cell->GetControl(0) || o == &cell->GetControl(1));
    // The whole tree dropped without clearing first: nothing stays selected.
    cell->GetControl(0).Select(false);
    report.reset();
    EXPECT_TRUE(c.GetSelectedObjects().empty());
    EXPECT_EQ(c.GetDesignReport(), nullptr);
    EXPECT_EQ(c.GetDesignRoot(), nullptr);
}

TEST_F(HostedDesign, StepsMarkTheDesignerAndActionsRaiseBeforeDoAction) {
    EXPECT_EQ(c.GetDesignRoot(), report.get());
    EXPECT_FALSE(c.IsActionEnabled(101));  // no step yet
    EXPECT_FALSE(c.IsActionEnabled(102));
    c.DoAction(101);
    EXPECT_TRUE(events.fired.empty());  // a disabled action raises nothing

    CDSObject::Delete(cell->GetControl(0));
    EXPECT_TRUE(c.Settings().dirty);
    EXPECT_TRUE(c.Settings().previewStale);
    EXPECT_EQ(events.Count("DataChange"), 1);
    EXPECT_GE(events.Count("InspectorChange"), 1);

    // A host clearing DefaultAction cancels the built-in effect.
    events.fired.clear();
    view.calls.clear();
    events.onBeforeDoAction = [&](int32_t) { c.SetDefaultAction(false); };
    c.DoAction(101);
    EXPECT_EQ(events.fired, std::vector<std::string>{"BeforeDoAction 101"});
    EXPECT_EQ(cell->GetControlCount(), 1u);
    EXPECT_EQ(view.calls, std::vector<std::string>{"commit edits"});

    // Kept, the undo runs after the event; the redo likewise.
    events.onBeforeDoAction = nullptr;
    events.fired.clear();
    c.DoAction(101);
    ASSERT_FALSE(events.fired.empty());
    EXPECT_EQ(events.fired.front(), "BeforeDoAction 101");
    EXPECT_EQ(events.Count("DataChange"), 1);
    EXPECT_EQ(cell->GetControlCount(), 2u);
    EXPECT_TRUE(c.IsActionEnabled(102));
    c.DoAction(102);
    EXPECT_EQ(cell->GetControlCount(), 1u);
    // Codes without a row, and rows not enabled for a static box, do nothing.
    events.fired.clear();
    for (int32_t code : {0, 100, 108, 312, 357, 362, 9999}) {
        EXPECT_FALSE(c.IsActionEnabled(code)) << code;
        c.DoAction(code);
    }
    EXPECT_TRUE(events.fired.empty());
}

TEST_F(HostedDesign, TheModelReadsTheSettingsAndTheTreeOwner) {
    // Copy and paste of a box through the clipboard actions, which leave the pending edit.
    cell->GetControl(0).Select(false);
    ASSERT_TRUE(c.IsActionEnabled(105));
    c.DoAction(105);
    EXPECT_EQ(clipboard.writes, 1);
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(c.IsActionEnabled(104));
    EXPECT_TRUE(c.IsActionEnabled(103));
    // OnlyLayout: nothing is cut, pasted or inserted.
    c.Settings().onlyLayout = true;
    EXPECT_FALSE(c.IsActionEnabled(104));
    EXPECT_FALSE(c.IsActionEnabled(103));
    EXPECT_FALSE(report->CanInsertControl());
    c.Settings().onlyLayout = false;
    // Without the delete option nothing is cut.
    c.Settings().options &= ~static_cast<uint32_t>(vxdoCanDeleteObject);
    EXPECT_FALSE(c.IsActionEnabled(103));
    // Without an owner the tree cannot be rebuilt or replaced: a clear refusal.
    EXPECT_FALSE(RefusalOf([&] { c.RebuildDesignTree(); }).empty());
    EXPECT_FALSE(RefusalOf([&] { c.ReplaceDesignReport(c.GetScratchReport()); }).empty());
    EXPECT_EQ(c.GetMainEngineReport(), nullptr);
    EXPECT_EQ(c.FindOuterConnectionString(), u"");

    RecordingTreeOwner owner;
    CVXReport main;
    owner.main = &main;
    c.SetTreeOwner(&owner);
    c.RebuildDesignTree();
    c.ReplaceDesignReport(c.GetScratchReport());
    EXPECT_EQ(owner.rebuilds, 1);
    EXPECT_EQ(owner.replaced, &c.GetScratchReport());
    EXPECT_EQ(c.GetMainEngineReport(), &main);
    EXPECT_EQ(c.FindOuterConnectionString(), u"dsn=outer");
    c.SetTreeOwner(nullptr);
}

TEST_F(HostedDesign, EditDeleteIsOneStepAndSelectsWhatTookThePlace) {
    CDSControl& three = cell->AddControl(vxctStaticBox, false);
    three.SetName(u"Three");
    c.GetUndoManager().Clear();
    const std::u16string before = [&] {
        std::u16string t;
        report->SaveStateText(t, 1);
        return t;
    }();
    // Under OnlyLayout, or without the delete option, the action is off and nothing goes.
    cell->GetControl(0).Select(false);
    cell->GetControl(1).Select(true);
    c.Settings().onlyLayout = true;
    EXPECT_FALSE(c.IsActionEnabled(106));
    c.EditDelete();
    EXPECT_EQ(cell->GetControlCount(), 3u);
    c.Settings().onlyLayout = false;
    c.Settings().options = 0;
    EXPECT_FALSE(c.IsActionEnabled(106));
    c.Settings().options = vxdoCanDeleteObject;
    ASSERT_TRUE(c.IsActionEnabled(106));

    // One and Two deleted: Three moves to place 0, no box stands at Two's place 1, so the cell
    // is selected.
    events.fired.clear();
    c.DoAction(106);
    ASSERT_EQ(cell->GetControlCount(), 1u);
    EXPECT_EQ(c.GetSelectedObjects(), std::vector<CDSObject*>{cell});
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 1u);
    EXPECT_EQ(events.Count("DataChange"), 1);
    // Undone as one step: the report's state text as before.
    c.DoAction(101);
    std::u16string after;
    report->SaveStateText(after, 1);
    EXPECT_EQ(U8(after), U8(before));

    // The middle box deleted: the one that took its place is selected.
    ASSERT_EQ(cell->GetControlCount(), 3u);
    cell->GetControl(1).Select(false);
    c.EditDelete();
    EXPECT_EQ(Selected(), "Three");
    // The Delete key's action on the last box: the cell.
    c.DoAction(106);
    EXPECT_EQ(c.GetSelectedObjects(), std::vector<CDSObject*>{cell});
    EXPECT_EQ(cell->GetControlCount(), 1u);
}

TEST_F(HostedDesign, KeysAndSelectAll) {
    report->SetName(u"Report");
    header->SetName(u"Header");
    CDSReportHeader& second = report->AddReportHeader();
    second.SetName(u"Second");
    second.SetHeightValue(2.0);
    second.LayoutCells(true);
    CDSControl& three = second.GetTrickCell().AddControl(vxctStaticBox, false);
    three.SetName(u"Three");
    c.GetUndoManager().Clear();
    auto key = [&](uint32_t modifiers, uint32_t k, bool preset = false) {
        bool handled = preset;
        c.OnKeyDown(modifiers, k, handled);
        return handled;
    };
    // Ctrl+A by kind: the report takes every control, a section its own, a control its
    // section's.
    report->Select(false);
    EXPECT_TRUE(key(4, 'A'));
    EXPECT_EQ(Selected(), "One Two Three");
    header->Select(false);
    c.DoAction(107);
    EXPECT_EQ(Selected(), "One Two");
    three.Select(false);
    c.DoAction(107);
    EXPECT_EQ(Selected(), "Three");
    // Esc: the parent (a control's cell selects its section), never past the report.
    cell->GetControl(1).Select(false);
    EXPECT_TRUE(key(0, 0x1B, true));
    EXPECT_EQ(Selected(), "Header");
    key(0, 0x1B);
    EXPECT_EQ(Selected(), "Report");
    key(0, 0x1B);
    EXPECT_EQ(Selected(), "Report");
    // Delete, then Ctrl+Z and Ctrl+Y.
    three.Select(false);
    key(0, 0x2E, true);
    EXPECT_EQ(second.GetTrickCell().GetControlCount(), 0u);
    EXPECT_TRUE(key(4, 'Z'));
    ASSERT_EQ(second.GetTrickCell().GetControlCount(), 1u);
    EXPECT_TRUE(key(4, 'Y'));
    EXPECT_EQ(second.GetTrickCell().GetControlCount(), 0u);
    // Ctrl+C writes the clipboard, Ctrl+X cuts, Ctrl+V pastes the box back.
    cell->GetControl(0).Select(false);
    EXPECT_TRUE(key(4, 'C'));
    EXPECT_EQ(clipboard.writes, 1);
    EXPECT_TRUE(key(4, 'X'));
    EXPECT_EQ(cell->GetControlCount(), 1u);
    cell->Select(false);
    EXPECT_TRUE(key(4, 'V'));
    EXPECT_EQ(cell->GetControlCount(), 2u);
    // Keys nothing takes are not handled, whatever the caller preset.
    EXPECT_FALSE(key(4, 'Q', true));
    EXPECT_FALSE(key(0, 'A', true));
    EXPECT_FALSE(key(1, 'Z'));
}

TEST_F(HostedDesign, DetailGridStructureCommandsRecordOneStepEach) {
    report->CreateDetailGrid();
    // A grid step's undo and redo put a new grid in place of the old one.
    auto G = [&]() -> CDSDetailGrid& {
        return *static_cast<CDSDetailGrid*>(report->GetDetailGrid());
    };
    c.GetUndoManager().Clear();
    ASSERT_EQ(G().GetCommands(), static_cast<IDSDetailGridCommands*>(&c));
    auto text = [&] {
        std::u16string t;
        report->SaveStateText(t, 1);
        return U8(t);
    };
    const int32_t columns = G().GetColumnCount();
    const std::string before = text();

    CDSColumn* column = c.InsertColumnWithUndo(G());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(G().GetColumnCount(), columns + 1);
    EXPECT_EQ(c.GetSelectedObjects(), std::vector<CDSObject*>{column});
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 1u);
    const std::string withColumn = text();
    c.DoAction(101);
    EXPECT_EQ(text(), before);
    c.DoAction(102);
    EXPECT_EQ(text(), withColumn);

    CDSGroup* first = c.AddGroupWithUndo(G());
    CDSGroup* second = c.AddGroupWithUndo(G());
    ASSERT_EQ(G().GetGroupCount(), 2);
    EXPECT_EQ(c.GetSelectedObjects(), std::vector<CDSObject*>{second});
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 3u);
    c.MoveGroupWithUndo(*second, 0);
    EXPECT_EQ(&G().GetGroup(0), second);
    c.MoveGroupWithUndo(*second, 0);  // already there: no step
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 4u);
    c.DoAction(101);
    EXPECT_EQ(&G().GetGroup(0), first);

    const std::string beforeDelete = text();
    c.DeleteColumnsWithUndo({});
    EXPECT_EQ(text(), beforeDelete);
    std::vector<CDSColumn*> all;
    for (int32_t i = 0; i < G().GetColumnCount(); ++i) all.push_back(&G().GetColumn(i));
    c.DeleteColumnsWithUndo(all);
    EXPECT_EQ(G().GetColumnCount(), 0);
    c.DoAction(101);
    EXPECT_EQ(text(), beforeDelete);
}

std::string RectText(const VXRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

TEST_F(HostedDesign, AlignAndSizeToTheFirstControlAreOneStep) {
    CDSControl& one = cell->GetControl(0);
    CDSControl& two = cell->GetControl(1);
    CDSControl& three = cell->AddControl(vxctStaticBox, false);
    three.SetName(u"Three");
    struct Case {
        int32_t action;
        const char* two;
        const char* three;
    };
    const Case cases[] = {
        {501, "1000,3000,3000,4000", "1000,1000,2000,3000"},   // left edges
        {502, "3000,3000,5000,4000", "4000,1000,5000,3000"},   // right edges (Two is there)
        {503, "2000,3000,4000,4000", "2500,1000,3500,3000"},   // centres
        {504, "3000,500,5000,1500", "6000,500,7000,2500"},     // tops
        {505, "3000,1000,5000,2000", "6000,500,7000,2500"},    // middles
        {506, "3000,1500,5000,2500", "6000,500,7000,2500"},    // bottoms
        {508, "3000,3000,7000,4000", "6000,1000,10000,3000"},  // width
        {509, "3000,3000,5000,5000", "6000,1000,7000,3000"},   // height (Three has it)
        {510, "3000,3000,7000,5000", "6000,1000,10000,3000"},  // both
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.action);
        one.SetBounds(1000, 500, 4000, 2000);
        two.SetBounds(3000, 3000, 2000, 1000);
        three.SetBounds(6000, 1000, 1000, 2000);
        ASSERT_EQ(RectText(two.GetRect()), "3000,3000,5000,4000");
        c.GetUndoManager().Clear();
        one.Select(false);
        two.Select(true);
        three.Select(true);
        std::u16string before, after;
        report->SaveStateText(before, 1);
        events.fired.clear();
        ASSERT_TRUE(c.IsActionEnabled(k.action));
        c.DoAction(k.action);
        EXPECT_EQ(RectText(one.GetRect()), "1000,500,5000,2500");
        EXPECT_EQ(RectText(two.GetRect()), k.two);
        EXPECT_EQ(RectText(three.GetRect()), k.three);
        EXPECT_EQ(c.GetUndoManager().GetStepCount(), 1u);
        EXPECT_EQ(events.Count("DataChange"), 1);
        report->SaveStateText(after, 1);
        // Undo gives the text before exactly, redo the text after.
        c.DoAction(101);
        std::u16string undone, redone;
        report->SaveStateText(undone, 1);
        EXPECT_EQ(U8(undone), U8(before));
        c.DoAction(102);
        report->SaveStateText(redone, 1);
        EXPECT_EQ(U8(redone), U8(after));
    }
    // The rows need two controls, none locked against everything.
    one.Select(false);
    EXPECT_FALSE(c.IsActionEnabled(501));
    three.Select(true);
    EXPECT_TRUE(c.IsActionEnabled(501));
    SetLock(c, three, kDSLockAll);
    EXPECT_FALSE(c.IsActionEnabled(501));
    EXPECT_FALSE(c.IsActionEnabled(510));
    SetLock(c, three, kDSLockLayout);
    EXPECT_TRUE(c.IsActionEnabled(501));
    // A layout-locked control keeps its place.
    const std::string kept = RectText(three.GetRect());
    c.DoAction(501);
    EXPECT_EQ(RectText(three.GetRect()), kept);
    header->Select(false);
    EXPECT_FALSE(c.IsActionEnabled(501));
}

TEST_F(HostedDesign, ChangeZOrderMovesTheSelectionInItsOrder) {
    CDSControl& three = cell->AddControl(vxctStaticBox, false);
    three.SetName(u"Three");
    header->SetName(u"Header");
    c.GetUndoManager().Clear();
    auto order = [&] {
        std::string out;
        for (size_t i = 0; i < cell->GetControlCount(); ++i)
            out += (i ? " " : "") + U8(cell->GetControl(i).GetName());
        return out;
    };
    RecordingObserver children(c);
    c.AddObserver(children, kChangeLayout);
    three.Select(false);
    cell->GetControl(0).Select(true);
    ASSERT_TRUE(c.IsActionEnabled(521));
    c.DoAction(521);  // to the back: Three first, then One before it
    EXPECT_EQ(order(), "One Three Two");
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 1u);
    EXPECT_NE(children.Take().find("children@Header"), std::string::npos);
    c.DoAction(101);
    EXPECT_EQ(order(), "One Two Three");
    c.GetUndoManager().Clear();
    cell->GetControl(0).Select(false);
    c.DoAction(520);
    EXPECT_EQ(order(), "Two Three One");
    c.DoAction(520);  // there already: no step
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 1u);
    // A cell with one control, or a control locked against everything: off.
    SetLock(c, cell->GetControl(0), kDSLockAll);
    cell->GetControl(0).Select(false);
    EXPECT_FALSE(c.IsActionEnabled(520));
    SetLock(c, cell->GetControl(0), kDSLockInherited);
    CDSReportHeader& lone = report->AddReportHeader();
    lone.LayoutCells(true);
    CDSControl& only = lone.GetTrickCell().AddControl(vxctStaticBox, false);
    only.Select(false);
    EXPECT_FALSE(c.IsActionEnabled(521));
    c.RemoveObserver(children);
}

TEST_F(HostedDesign, SpacingSortsByEdgeAndKeepsTheFirst) {
    CDSControl& one = cell->GetControl(0);
    CDSControl& two = cell->GetControl(1);
    CDSControl& three = cell->AddControl(vxctStaticBox, false);
    three.SetName(u"Three");
    const int32_t b =
        static_cast<int32_t>(report->GetUnitFactors().horizontal / report->GridColsPerUnit + 0.5);
    ASSERT_GT(b, 0);
    auto lefts = [&] {
        return std::to_string(one.GetRect().left) + " " + std::to_string(two.GetRect().left) + " " +
               std::to_string(three.GetRect().left);
    };
    struct Case {
        int32_t action;
        std::string lefts;
    };
    const Case cases[] = {
        {515, "0 2500 5000"},  // the gaps (3000) shared out equally
        {516, "0 " + std::to_string(1000 + b) + " " + std::to_string(5000 + 2 * b)},
        {517, "0 " + std::to_string(1000 - b) + " " + std::to_string(5000 - 2 * b)},
        {518, "0 1000 2000"},  // edge to edge
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.action);
        one.SetBounds(0, 0, 1000, 1000);
        two.SetBounds(1000, 1200, 1000, 1000);
        three.SetBounds(5000, 2400, 1000, 1000);
        c.GetUndoManager().Clear();
        three.Select(false);  // the selection's order does not matter
        one.Select(true);
        two.Select(true);
        c.DoAction(k.action);
        EXPECT_EQ(lefts(), k.lefts);
        EXPECT_EQ(c.GetUndoManager().GetStepCount(), 1u);
    }
    // Equal gaps need three controls.
    one.Select(false);
    two.Select(true);
    EXPECT_FALSE(c.IsActionEnabled(515));
    EXPECT_TRUE(c.IsActionEnabled(518));
    // A grid step of 0 moves nothing and records nothing.
    report->GridColsPerUnit = 1000000000;
    c.GetUndoManager().Clear();
    const std::string before = lefts();
    c.DoAction(517);
    EXPECT_EQ(lefts(), before);
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 0u);
    report->GridColsPerUnit = 0;
    c.DoAction(516);
    EXPECT_EQ(lefts(), before);
    // Vertical edge to edge of controls with equal tops: stacked, the first staying.
    one.SetBounds(0, 300, 1000, 1000);
    two.SetBounds(1000, 300, 1000, 700);
    three.SetBounds(2000, 300, 1000, 1000);
    one.Select(false);
    two.Select(true);
    three.Select(true);
    c.DoAction(519);
    EXPECT_EQ(one.GetRect().top, 300);
    EXPECT_EQ(two.GetRect().top, 1300);
    EXPECT_EQ(three.GetRect().top, 2000);
}

TEST_F(HostedDesign, FontActionsToggleFromTheFirstObject) {
    CDSControl& one = cell->GetControl(0);
    CDSControl& two = cell->GetControl(1);
    ASSERT_TRUE(one.HasFont());
    auto fontOf = [](const CDSObject& o) { return *o.GetFont(); };
    marvane::CmvFontData plain = fontOf(one);
    plain.faceName = u"DejaVu Sans";
    plain.bold = false;
    plain.size = 9;
    one.SetFont(std::make_unique<marvane::CmvFont>(plain));
    marvane::CmvFontData boldData = plain;
    boldData.bold = true;
    two.SetFont(std::make_unique<marvane::CmvFont>(boldData));
    c.GetUndoManager().Clear();
    one.Select(false);
    two.Select(true);
    // Bold (601) from the first object's value: both become bold, in one step.
    ASSERT_TRUE(c.IsActionEnabled(601));
    c.DoAction(601);
    EXPECT_TRUE(fontOf(one).bold);
    EXPECT_TRUE(fontOf(two).bold);
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 1u);
    // Again: a bold flag on a face that is not bold by itself goes off.
    c.DoAction(601);
    EXPECT_FALSE(fontOf(one).bold);
    EXPECT_FALSE(fontOf(two).bold);
    c.DoAction(101);
    EXPECT_TRUE(fontOf(one).bold);
    // Strikeout, italic and underline likewise.
    for (int32_t code : {600, 602, 603}) c.DoAction(code);
    EXPECT_TRUE(fontOf(two).strikeout);
    EXPECT_TRUE(fontOf(two).italic);
    EXPECT_TRUE(fontOf(two).underline);
    // The size to the hundredth of a point: 9.004 is 9.00, nothing recorded.
    c.GetUndoManager().Clear();
    c.SetObjectFontPoint(9.004);
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 0u);
    c.SetObjectFontPoint(12);
    EXPECT_EQ(fontOf(one).size, 12);
    EXPECT_EQ(fontOf(two).size, 12);
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 1u);
    // A face bold by itself stays bold: the first object's value counts it as on.
    marvane::CmvFontData black = plain;
    black.faceName = u"DejaVu Sans Bold";
    const marvane::CmvFont probe(black);
    ASSERT_TRUE(probe.GetFontFace()->isBoldStyle());
    one.SetFont(std::make_unique<marvane::CmvFont>(black));
    EXPECT_TRUE(GetFontFlag(one, DSFontFlag::Bold));
    two.SetFont(std::make_unique<marvane::CmvFont>(plain));
    c.DoAction(601);  // off for both: the bold face keeps its look, the plain one stays plain
    EXPECT_FALSE(fontOf(two).bold);
    EXPECT_TRUE(GetFontFlag(one, DSFontFlag::Bold));
    // Locked against everything: the font actions are off and the size stays.
    SetLock(c, two, kDSLockAll);
    EXPECT_FALSE(c.IsActionEnabled(601));
    const double size = fontOf(one).size;
    c.SetObjectFontPoint(20);
    EXPECT_EQ(fontOf(one).size, size);
}

TEST_F(HostedDesign, InsertingReportPartsIsOneStepEach) {
    std::u16string before;
    report->SaveStateText(before, 1);
    for (int32_t code : {401, 402, 403, 404, 405}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(c.IsActionEnabled(code));
        c.DoAction(code);
        ASSERT_EQ(c.GetSelectionCount(), 1u);
        EXPECT_NE(c.GetSelectedObjects().front(), report.get());  // the new part
    }
    EXPECT_EQ(report->GetReportHeaderCount(), 2u);
    EXPECT_NE(report->GetPageHeader(), nullptr);
    EXPECT_NE(report->GetDetailGrid(), nullptr);
    EXPECT_EQ(c.GetUndoManager().GetStepCount(), 5u);
    // One page header, one page footer, one detail grid.
    for (int32_t code : {403, 404, 405}) EXPECT_FALSE(c.IsActionEnabled(code)) << code;
    EXPECT_TRUE(c.IsActionEnabled(401));
    // Undone one by one, the report is as before.
    for (int i = 0; i < 5; ++i) c.DoAction(101);
    std::u16string undone;
    report->SaveStateText(undone, 1);
    EXPECT_EQ(U8(undone), U8(before));
    // OnlyLayout or a locked report: nothing is inserted.
    c.Settings().onlyLayout = true;
    EXPECT_FALSE(c.IsActionEnabled(401));
    c.Settings().onlyLayout = false;
    SetLock(c, *report, kDSLockAll);
    EXPECT_FALSE(c.IsActionEnabled(402));
}

}  // namespace controller_test
