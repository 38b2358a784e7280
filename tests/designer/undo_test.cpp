// The undo history: its bounds, macros, the property step and failing steps.
#include <gtest/gtest.h>

#include "core/fonts.h"
#include "core/lang.h"
#include "core/recordingui.h"
#include "designer/model/properties.h"
#include "designer/model/undo.h"
#include "designtest.h"

using namespace designtest;

namespace undo_test {

// A step that logs its runs, weighs what it is told and refuses when told to.
class LogStep : public CMemento {
public:
    LogStep(std::vector<std::string>& log, std::string name, int64_t size = 4)
        : log_(log), name_(std::move(name)), size_(size) {}
    int64_t GetSize() const override { return size_; }
    void UndoChange(IDesignerHost&) override {
        if (refuseUndo) throw marvane::CvxException(u"refused");
        log_.push_back("undo " + name_);
    }
    void RedoChange(IDesignerHost&) override {
        if (refuseRedo) throw marvane::CvxException(u"refused");
        log_.push_back("redo " + name_);
    }
    bool refuseUndo = false;
    bool refuseRedo = false;

private:
    std::vector<std::string>& log_;
    std::string name_;
    int64_t size_;
};

class DesignUndo : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitDesignTestEnvironment();
        BuildDesignPropertyTables();
    }
    std::unique_ptr<LogStep> Step(std::string name, int64_t size = 4) {
        return std::make_unique<LogStep>(log, std::move(name), size);
    }
    int64_t HeldBytes() const {
        int64_t total = 0;
        for (size_t i = 0; i < host.history.GetStepCount(); ++i)
            total += host.history.GetStep(i).GetSize();
        return total;
    }
    // The pen width descriptor that AddPenProperties makes (relays out after an undo).
    const CFloatProperty& PenWidth() {
        if (pens.empty()) {
            DSPropertyBuilder builder(pens);
            CNormalGroupProperty& group =
                builder.Add(builder.Make<CNormalGroupProperty>(u"Pen", 22356, 24385, 67, 4, 0));
            AddPenProperties(builder, 67, group);
        }
        return static_cast<const CFloatProperty&>(pens.at(1));
    }
    // The messages shown so far that report a failed task under `task`.
    int TaskFailures(const char16_t* task) const {
        int n = 0;
        for (const auto& s : messages.ui.shown)
            if (s.text.find(std::u16string(u"‘") + task + u"’") != std::u16string::npos) ++n;
        return n;
    }

    std::vector<std::string> log;
    RecordingHost host;
    TestDesign design{&host};
    CDesignPropertyList pens;
    testutil::ScopedRecordingUI messages;
};

TEST_F(DesignUndo, AHundredStepsAtMost) {
    LogStep* first = nullptr;
    for (int i = 0; i < 101; ++i) {
        auto step = Step("s" + std::to_string(i));
        if (i == 0) first = step.get();
        host.history.AddMemento(std::move(step));
    }
    EXPECT_EQ(host.history.GetStepCount(), 100u);
    EXPECT_EQ(host.history.GetCurrentIndex(), 99);
    EXPECT_NE(&host.history.GetStep(0), static_cast<CMemento*>(first));
    EXPECT_EQ(host.history.GetByteTotal(), 400);
    EXPECT_EQ(host.modified, 101);
    EXPECT_EQ(host.dataChanges, 101);
    EXPECT_EQ(host.toolbarRefreshes, 101);
    host.history.Undo();
    EXPECT_EQ(log, std::vector<std::string>{"undo s100"});
}

// Above 2 MiB the oldest steps go until five remain or the total is back within the budget;
// once it is, the history holds a hundred again.
TEST_F(DesignUndo, TheByteBudgetTrimsToFive) {
    const int64_t kib = 1024;
    for (int i = 0; i < 7; ++i) host.history.AddMemento(Step("m" + std::to_string(i), 300 * kib));
    EXPECT_EQ(host.history.GetStepCount(), 6u);  // 2100 KiB: one went, 1800 KiB are left
    EXPECT_EQ(host.history.GetByteTotal(), 1800 * kib);
    EXPECT_EQ(host.history.GetCurrentIndex(), 5);

    host.history.AddMemento(Step("big", 3 * 1024 * kib));
    EXPECT_EQ(host.history.GetStepCount(), 5u);  // still above the budget: five stay
    EXPECT_EQ(host.history.GetByteTotal(), HeldBytes());
    for (int i = 0; i < 4; ++i) host.history.AddMemento(Step("small"));
    EXPECT_EQ(host.history.GetStepCount(), 5u);  // the big step is among the five
    host.history.AddMemento(Step("small"));
    EXPECT_EQ(host.history.GetStepCount(), 5u);  // it went now; the total is within budget
    EXPECT_EQ(host.history.GetByteTotal(), 20);
    for (int i = 0; i < 200; ++i) host.history.AddMemento(Step("small"));
    EXPECT_EQ(host.history.GetStepCount(), 100u);
    EXPECT_EQ(host.history.GetByteTotal(), 400);
    EXPECT_EQ(host.history.GetCurrentIndex(), 99);
}

TEST_F(DesignUndo, ANewStepAfterUndosDropsTheUndoneOnes) {
    host.history.AddMemento(Step("a", 10));
    host.history.AddMemento(Step("b", 20));
    host.history.AddMemento(Step("c", 30));
    host.history.Undo();
    host.history.Undo();
    EXPECT_TRUE(host.history.CanRedo());
    int modified = host.modified;
    host.history.AddMemento(Step("d", 40));
    EXPECT_EQ(host.history.GetStepCount(), 2u);
    EXPECT_EQ(host.history.GetByteTotal(), 50);
    EXPECT_FALSE(host.history.CanRedo());
    EXPECT_EQ(host.modified, modified + 1);  // undo and redo left the mark alone
    host.history.Undo();
    host.history.Undo();
    host.history.Undo();  // at index -1: nothing
    host.history.Redo();
    EXPECT_EQ(log, (std::vector<std::string>{"undo c", "undo b", "undo d", "undo a", "redo a"}));
    host.history.Clear();
    host.history.Undo();
    EXPECT_FALSE(host.history.CanUndo());
    EXPECT_EQ(host.history.GetByteTotal(), 0);
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(DesignUndo, MacrosStoreTwoOrMoreStepsAsOne) {
    host.history.BeginMacro(false);
    host.history.EndMacro();
    EXPECT_EQ(host.history.GetStepCount(), 0u);  // no trace
    EXPECT_EQ(host.dataChanges, 0);
    EXPECT_EQ(host.modified, 0);

    host.history.BeginMacro(false);
    auto single = Step("one");
    CMemento* one = single.get();
    host.history.AddMemento(std::move(single));
    EXPECT_EQ(host.history.GetStepCount(), 0u);
    host.history.EndMacro();
    ASSERT_EQ(host.history.GetStepCount(), 1u);
    EXPECT_EQ(&host.history.GetStep(0), one);  // stored alone, not as a macro

    // Macros nest by count: the inner pair adds its steps to the outer macro.
    host.history.BeginMacro(false);
    host.history.AddMemento(Step("x"));
    host.history.BeginMacro(false);
    host.history.AddMemento(Step("y"));
    host.history.EndMacro();
    EXPECT_TRUE(host.history.IsMacroOpen());
    host.history.AddMemento(Step("z"));
    host.history.EndMacro();
    ASSERT_EQ(host.history.GetStepCount(), 2u);
    auto& macro = dynamic_cast<CMacroMemento&>(host.history.GetStep(1));
    EXPECT_EQ(macro.StepCount(), 3u);
    EXPECT_EQ(macro.GetSize(), 12);
    host.history.Undo();
    host.history.Redo();
    EXPECT_EQ(log, (std::vector<std::string>{"undo z", "undo y", "undo x", "redo x", "redo y",
                                             "redo z"}));
    host.history.EndMacro();  // none open: nothing
    EXPECT_EQ(host.history.GetStepCount(), 2u);
}

TEST_F(DesignUndo, AMacrosChangeWordIsQueuedThenDelivered) {
    TestBox& box = design.AddBox(u"Box1");
    host.history.BeginMacro(true);
    box.NotifyChanged();
    host.history.AddMemento(Step("a"));
    host.history.AddMemento(Step("b"));
    EXPECT_TRUE(host.delivered.empty());
    host.history.EndMacro();
    EXPECT_EQ(host.TakeDelivered(),
              (std::vector<RecordingHost::Note>{{kChangeObject, &box}, {kChangeUndo, nullptr}}));
    EXPECT_EQ(host.lockDepth, 0);
}

// The property step: undo brings back the state text it saved, redo the changed one, each time
// with the refresh the property asks for.
TEST_F(DesignUndo, ThePropertyStepSwapsStateTextsAndRefreshes) {
    TestBox& box = design.AddBox(u"Box1");
    box.pen = {2, 0xFF, 1};
    std::u16string before;
    box.SaveStateText(before);
    PenWidth().Write(box, 5.0);
    ASSERT_EQ(host.history.GetStepCount(), 1u);
    EXPECT_EQ(box.pen.width, 5.0);
    host.TakeDelivered();

    host.history.Undo();
    std::u16string restored;
    box.SaveStateText(restored);
    EXPECT_EQ(restored, before);
    EXPECT_EQ(box.pen.width, 2.0);
    EXPECT_EQ(box.redraws, 1);    // refresh 1
    EXPECT_EQ(box.relayouts, 1);  // the pen width relays out
    EXPECT_EQ(host.selection, std::vector<CDSObject*>{&box});
    EXPECT_EQ(host.TakeDelivered(), (std::vector<RecordingHost::Note>{{kChangeUndo, nullptr}}));
    host.history.Redo();
    EXPECT_EQ(box.pen.width, 5.0);
    EXPECT_EQ(box.pen.color, 0xFFu);
    EXPECT_EQ(box.relayouts, 2);
    EXPECT_EQ(host.scratch.GetReportHeaders().GetCount(), 0);
}

TEST_F(DesignUndo, EachRefreshFlagActs) {
    TestBox& box = design.AddBox(u"Box1");
    const struct {
        int32_t flags;
        int redraws, restored, rebuilds;
        std::vector<RecordingHost::Note> notes;
    } rows[] = {
        {0x01, 1, 0, 0, {{kChangeUndo, nullptr}}},
        {0x02, 0, 1, 0, {{kChangeUndo, nullptr}}},
        {0x04, 0, 0, 0, {{kChangeObject, &box}, {kChangeUndo, nullptr}}},
        {0x08, 0, 0, 0, {{kChangeName, &box}, {kChangeUndo, nullptr}}},
        {0x10, 0, 0, 1, {{kChangeUndo, nullptr}}},
        {0x1F, 1, 1, 1, {{kChangeObject, &box}, {kChangeName, &box}, {kChangeUndo, nullptr}}},
    };
    for (const auto& r : rows) {
        box.redraws = box.restored = host.rebuilds = 0;
        box.AddPropertyMemento(r.flags, 0);
        host.TakeDelivered();
        host.history.Undo();
        EXPECT_EQ(box.redraws, r.redraws) << r.flags;
        EXPECT_EQ(box.restored, r.restored) << r.flags;
        EXPECT_EQ(host.rebuilds, r.rebuilds) << r.flags;
        EXPECT_EQ(host.TakeDelivered(), r.notes) << r.flags;
    }
}

// Undoing a macro selects the object of its last step alone and adds the others.
TEST_F(DesignUndo, AMacrosUndoSelectsItsLastObjectAndAddsTheRest) {
    TestBox& a = design.AddBox(u"A");
    TestBox& b = design.AddBox(u"B");
    TestBox& c = design.AddBox(u"C");
    c.Select(false);
    host.history.BeginMacro(true);
    PenWidth().Write(a, 3.0);
    PenWidth().Write(b, 3.0);
    host.history.EndMacro();
    host.history.Undo();
    EXPECT_EQ(host.selection, (std::vector<CDSObject*>{&b, &a}));
    EXPECT_EQ(b.GetSelectionMark(), 1);
    EXPECT_EQ(a.GetSelectionMark(), 2);
    EXPECT_EQ(c.GetSelectionMark(), 0);
    EXPECT_EQ(a.pen.width, 1.0);
    EXPECT_EQ(b.pen.width, 1.0);
}

// A step that refuses inside a macro: the steps already reverted apply again, notifications are
// resumed, the failure is reported under "Undo" and the history stays at its index.
TEST_F(DesignUndo, AMacroWithARefusingStepStaysAsItWas) {
    TestBox& a = design.AddBox(u"A");
    TestBox& b = design.AddBox(u"B");
    host.history.BeginMacro(true);
    PenWidth().Write(a, 3.0);
    auto refusing = Step("refusing");
    LogStep* second = refusing.get();
    host.history.AddMemento(std::move(refusing));
    PenWidth().Write(b, 4.0);
    host.history.EndMacro();
    host.TakeDelivered();
    second->refuseUndo = true;

    host.history.Undo();
    EXPECT_EQ(a.pen.width, 3.0);
    EXPECT_EQ(b.pen.width, 4.0);  // reverted, then applied again
    EXPECT_EQ(host.history.GetCurrentIndex(), 0);
    EXPECT_EQ(host.lockDepth, 0);
    EXPECT_EQ(TaskFailures(u"Undo"), 1);
    EXPECT_TRUE(host.queued.empty());

    second->refuseUndo = false;
    host.history.Undo();
    EXPECT_EQ(a.pen.width, 1.0);
    EXPECT_EQ(b.pen.width, 1.0);
    EXPECT_EQ(host.history.GetCurrentIndex(), -1);
    second->refuseRedo = true;
    host.history.Redo();
    EXPECT_EQ(a.pen.width, 1.0);  // re-applied, then reverted again
    EXPECT_EQ(b.pen.width, 1.0);
    EXPECT_EQ(host.history.GetCurrentIndex(), -1);
    EXPECT_EQ(host.lockDepth, 0);
    EXPECT_EQ(TaskFailures(u"Redo"), 1);
}

TEST_F(DesignUndo, AStepWhoseObjectIsGoneIsReportedAndKept) {
    TestBox& box = design.AddBox(u"Box1");
    PenWidth().Write(box, 3.0);
    box.RemoveFromParent();
    host.history.Undo();
    EXPECT_EQ(TaskFailures(u"Undo"), 1);
    EXPECT_EQ(host.history.GetCurrentIndex(), 0);
    EXPECT_EQ(host.history.GetStepCount(), 1u);

    // A stored text that cannot be read is reported; the step still selects and refreshes.
    TestBox& other = design.AddBox(u"Other");
    auto step = std::make_unique<CObjectPropertyMemento>(other, nullptr, kRefreshRedraw, 0);
    step->stateText = u"{\"Type\":[";
    host.history.AddMemento(std::move(step));
    host.history.Undo();
    EXPECT_EQ(TaskFailures(u"Undo"), 2);
    EXPECT_EQ(other.redraws, 1);
    EXPECT_EQ(host.selection, std::vector<CDSObject*>{&other});
    EXPECT_EQ(host.history.GetCurrentIndex(), 0);
}

// The font command's step gives the former font back on undo and the new one on redo.
TEST_F(DesignUndo, TheFontStepSwapsTheFonts) {
    TestBox& box = design.AddBox(u"Box1");
    marvane::CmvFontData data;
    data.faceName = u"Arial";
    data.size = 12;
    ApplyObjectFontWithUndo(box, std::make_unique<marvane::CmvFont>(data));
    ASSERT_NE(box.font, nullptr);
    EXPECT_EQ(box.font->faceName, u"Arial");
    EXPECT_EQ(box.invalidates, 1);
    EXPECT_EQ(host.TakeDelivered(), (std::vector<RecordingHost::Note>{{kChangeUndo, nullptr}}));
    ASSERT_EQ(host.history.GetStepCount(), 1u);
    host.history.Undo();
    EXPECT_TRUE(messages.ui.shown.empty());
    EXPECT_EQ(host.history.GetCurrentIndex(), -1);
    EXPECT_EQ(box.font, nullptr);  // it had none of its own
    EXPECT_EQ(box.invalidates, 2);
    EXPECT_EQ(host.selection, std::vector<CDSObject*>{&box});
    host.history.Redo();
    ASSERT_NE(box.font, nullptr);
    EXPECT_EQ(box.font->faceName, u"Arial");
    EXPECT_EQ(box.font->size, 12);
}

}  // namespace undo_test
