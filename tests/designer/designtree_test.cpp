// The designer's design tree over a real engine report: Post and what it writes, Reload, the
// sub-reports entered by path and left, the history emptied on every load, entry and exit, the
// tree rebuilt with its selection, a failing UpdateFull, the sub-report request by path, and
// the zoom and width settings with their events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "designclip.h"
#include "designer/designtree.h"
#include "designer/model/graphicboxes.h"
#include "designer/model/undo.h"
#include "designer/selection.h"
#include "designreport.h"
#include "designview.h"

using namespace designtest;

namespace designtree_test {

// A report header holding a static box and two sub-reports named A, the first blank, the last
// designing a report whose header holds the sub-report B, whose report holds one static box.
constexpr const char16_t* kTemplate =
    uR"({
	"Version":"7.0.0.0",
	"Title":"Outer",
	"ReportHeader":[
		{
			"Name":"Top",
			"Height":4,
			"Control":[
				{ "Type":"StaticBox", "Name":"Label", "Left":4, "Width":3, "Height":1, "Text":"y" },
				{ "Type":"SubReport", "Name":"A", "Width":3, "Height":1 },
				{ "Type":"SubReport", "Name":"A", "Top":1.5, "Width":3, "Height":1,
"Report":{
	"Version":"7.0.0.0",
	"Title":"Middle",
	"ReportHeader":[
		{
			"Name":"MiddleHeader",
			"Height":3,
			"Control":[
				{ "Type":"SubReport", "Name":"B", "Width":3, "Height":1,
"Report":{
	"Version":"7.0.0.0",
	"Title":"Inner",
	"ReportHeader":[
		{ "Name":"InnerHeader", "Height":2,
		  "Control":[ { "Type":"StaticBox", "Name":"Deep", "Width":2, "Height":1, "Text":"x" } ] }
	]
}
				}
			]
		}
	]
}
				}
			]
		}
	]
})";

// A view whose section windows fail to rebuild while `failRebuild` is set.
class FailingView : public RecordingView {
public:
    void RebuildSectionWindows() override {
        RecordingView::RebuildSectionWindows();
        if (failRebuild) throw marvane::CvxException(u"no section windows");
    }
    bool failRebuild = false;
};

class Words : public CdsObserverBase {
public:
    void OnSectionsChanged() override { ++sections; }
    void OnMetricsChanged() override { ++metrics; }
    int sections = 0, metrics = 0;
};

class DesignTree : public DesignPartsTest {
protected:
    void SetUp() override {
        DesignPartsTest::SetUp();
        ASSERT_TRUE(engine.LoadFromStr(kTemplate));
        tree.SetReport(&engine);
        ASSERT_NE(tree.GetRootDesignReport(), nullptr);
        loaded = PlainTemplateText(engine);
    }
    CLayoutController& C() { return tree.GetController(); }
    CDSReport& Current() { return *tree.GetCurrentDesignReport(); }
    CUndoManager& History() { return C().GetUndoManager(); }
    // What the design report writes out, as the engine saves it.
    static std::u16string CopyOut(CDSReport& design) {
        CVXReport out;
        design.SaveToEngine(out, 1);
        return PlainTemplateText(out);
    }
    // The object of the name ForEachObject visits last in the current design report.
    CDSObject* Find(const std::u16string& name) {
        struct Search {
            const std::u16string* name;
            CDSObject* found;
        } search{&name, nullptr};
        Current().ForEachObject(
            [](CDSObject& o, void* ctx) {
                auto* s = static_cast<Search*>(ctx);
                if (o.GetName() == *s->name) s->found = &o;
            },
            &search);
        return search.found;
    }
    // Adds a report header to the current design report as one undo step.
    void EditCurrent() {
        C().DoAction(401);
        ASSERT_TRUE(tree.IsDirty());
        ASSERT_TRUE(History().CanUndo());
    }

    MemoryClipboard clipboard;
    FailingView view;
    RecordingEvents events;
    testutil::ScopedRecordingUI messages;
    CVXReport engine;
    CDesignTree tree{view, events, clipboard};
    std::u16string loaded;
};

TEST_F(DesignTree, PostWritesNothingWhenCleanAndTheDesignsCopyOutAfterEdits) {
    // A value set on the engine report alone shows whether Post wrote the design over it.
    engine.Title = u"set by the host";
    tree.Post();
    EXPECT_EQ(engine.Title, u"set by the host");

    tree.Reload();
    loaded = PlainTemplateText(engine);
    EditCurrent();
    C().DoAction(403);                             // a page header
    EXPECT_EQ(PlainTemplateText(engine), loaded);  // not yet posted
    tree.Post();
    EXPECT_FALSE(tree.IsDirty());
    EXPECT_FALSE(History().CanUndo());
    EXPECT_EQ(History().GetStepCount(), 0u);
    const std::u16string posted = PlainTemplateText(engine);
    EXPECT_NE(posted, loaded);
    EXPECT_EQ(posted, CopyOut(*tree.GetRootDesignReport()));
    EXPECT_NE(posted.find(u"\"PageHeader\""), std::u16string::npos);
}

TEST_F(DesignTree, SubReportPathsEnterByNameAndNameBack) {
    struct Case {
        const char16_t* path;
        const char16_t* entered;
        const char16_t* innerTitle;
    };
    const Case cases[] = {
        {u"A\nB", u"A\nB", u"Inner"},
        {u"\nA\n\nB\n", u"A\nB", u"Inner"},  // empty parts skipped
        {u"A\nZ\nB", u"A\nB", u"Inner"},     // a part without a match skipped
        {u"A", u"A", u"Middle"},             // the last A in visiting order
        {u"B", u"", u"Outer"},               // B lies inside A only
        {u"", u"", u"Outer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.path));
        tree.Reload();
        tree.EnterSubReport(c.path);
        EXPECT_EQ(U8(tree.GetDesigningSubReportName()), U8(c.entered));
        EXPECT_EQ(U8(Current().GetEngineReport()->Title), U8(c.innerTitle));
        EXPECT_EQ(C().GetDesignReport(), &Current());
        // The current design report is the one selected.
        ASSERT_EQ(C().GetSelection().GetCount(), 1u);
        EXPECT_EQ(C().GetSelection().GetFirst(), &Current());
    }
}

TEST_F(DesignTree, HistoryIsEmptiedOnLoadEntryAndExit) {
    EditCurrent();
    tree.EnterSubReport(u"A");
    EXPECT_FALSE(History().CanUndo());
    EXPECT_EQ(tree.GetSubReportDepth(), 1u);
    EXPECT_EQ(view.calls.back(), "stop previews");

    EditCurrent();
    tree.ExitSubReport();
    EXPECT_FALSE(History().CanUndo());
    EXPECT_EQ(tree.GetSubReportDepth(), 0u);
    EXPECT_EQ(&Current(), tree.GetRootDesignReport());
    // The control left is selected alone.
    ASSERT_EQ(C().GetSelection().GetCount(), 1u);
    EXPECT_EQ(U8(C().GetSelection().GetFirst()->GetName()), "A");

    EditCurrent();
    tree.Reload();
    EXPECT_FALSE(History().CanUndo());
    EXPECT_FALSE(tree.IsDirty());
    EXPECT_TRUE(tree.IsPreviewStale());
}

TEST_F(DesignTree, LeavingAModifiedSubReportKeepsTheRootDirtyUntilPosted) {
    tree.EnterSubReport(u"A");
    EditCurrent();  // "ReportHeader1" beside MiddleHeader
    tree.ExitSubReport();
    EXPECT_TRUE(tree.IsDirty());
    EXPECT_EQ(PlainTemplateText(engine), loaded);
    // Entering again shows the design as it was left.
    tree.EnterSubReport(u"A");
    EXPECT_EQ(Current().GetReportHeaderCount(), 2u);
    tree.ExitSubReport();

    tree.Post();
    EXPECT_FALSE(tree.IsDirty());
    const std::u16string posted = PlainTemplateText(engine);
    EXPECT_NE(posted.find(u"ReportHeader1"), std::u16string::npos);
    EXPECT_EQ(posted, CopyOut(*tree.GetRootDesignReport()));
}

TEST_F(DesignTree, PostFromInsideNestedSubReportsCarriesTheInnermostEditOut) {
    tree.EnterSubReport(u"A\nB");
    EditCurrent();
    tree.Post();
    EXPECT_FALSE(tree.IsDirty());
    EXPECT_EQ(tree.GetSubReportDepth(), 2u);  // still designing B
    // The new header of B's report reached the main engine report through A's.
    CVXReport reread;
    ASSERT_TRUE(reread.LoadFromStr(PlainTemplateText(engine).c_str()));
    CDesignTree other{view, events, clipboard};
    other.SetReport(&reread);
    other.EnterSubReport(u"A\nB");
    ASSERT_EQ(other.GetSubReportDepth(), 2u);
    EXPECT_EQ(other.GetCurrentDesignReport()->GetReportHeaderCount(), 2u);
}

TEST_F(DesignTree, RebuildDesignTreeKeepsTheSelectionByPath) {
    CDSObject* label = Find(u"Label");
    CDSObject* secondA = Find(u"A");
    ASSERT_TRUE(label && secondA);
    label->Select(false);
    secondA->Select(true);
    CDSReport* before = tree.GetRootDesignReport();
    tree.SetTreeReplaced(false);

    tree.RebuildDesignTree();
    EXPECT_TRUE(tree.IsTreeReplaced());
    EXPECT_NE(tree.GetRootDesignReport(), before);
    EXPECT_EQ(&Current(), tree.GetRootDesignReport());
    const CDSSelection& s = C().GetSelection();
    ASSERT_EQ(s.GetCount(), 2u);
    EXPECT_EQ(s.GetFirst(), Find(u"Label"));
    EXPECT_EQ(s.GetLast(), Find(u"A"));  // the second A, not the first
    EXPECT_EQ(C().GetScratchReport().GetIsBlank(), true);
}

TEST_F(DesignTree, AFailingUpdateFullIsReportedAndStillAnnouncesTheTree) {
    Words words;
    C().AddObserver(words, 0x7F);
    view.failRebuild = true;
    messages.ui.shown.clear();
    tree.UpdateFull();
    ASSERT_EQ(messages.ui.shown.size(), 1u);
    EXPECT_NE(messages.ui.shown[0].text.find(u"CVXDesigner::UpdateFull"), std::u16string::npos);
    EXPECT_NE(messages.ui.shown[0].text.find(u"no section windows"), std::u16string::npos);
    EXPECT_EQ(words.sections, 1);
    EXPECT_EQ(words.metrics, 1);
    EXPECT_EQ(C().GetLockCount(), 0);
    // Still usable: the usual state, the report selected.
    EXPECT_EQ(C().GetMouseState(), DSMouseState::Usual);
    EXPECT_EQ(C().GetSelection().GetFirst(), &Current());
    C().RemoveObserver(words);
}

TEST_F(DesignTree, ASubReportRequestGoesByPathAndFindsNothingOnceTheControlIsGone) {
    auto* control = dynamic_cast<CDSSubReport*>(Find(u"A"));
    ASSERT_NE(control, nullptr);
    control->EditContent();
    ASSERT_EQ(view.subReportRequests.size(), 1u);
    tree.OnSubReportRequest(view.subReportRequests[0]);
    EXPECT_EQ(U8(tree.GetDesigningSubReportName()), "A");
    EXPECT_EQ(U8(Current().GetEngineReport()->Title), "Middle");
    tree.ExitSubReport();

    // Deleted before the request arrives: its place is empty, and the first A, the last control
    // of the cell now, does not stand in for it.
    control = dynamic_cast<CDSSubReport*>(Find(u"A"));
    control->EditContent();
    ASSERT_EQ(view.subReportRequests.size(), 2u);
    CDSObject::Delete(*control);
    messages.ui.shown.clear();
    tree.OnSubReportRequest(view.subReportRequests[1]);
    EXPECT_EQ(tree.GetSubReportDepth(), 0u);
    EXPECT_EQ(&Current(), tree.GetRootDesignReport());
    EXPECT_TRUE(messages.ui.shown.empty());

    // A path into nothing at all.
    tree.OnSubReportRequest({{6, 0, 40}, {22, 9, 7}});
    EXPECT_EQ(tree.GetSubReportDepth(), 0u);
    EXPECT_TRUE(messages.ui.shown.empty());
}

TEST_F(DesignTree, ReloadAfterUnpostedChangesShowsTheEngineReportAsItWas) {
    const size_t headers = Current().GetReportHeaderCount();
    EditCurrent();
    tree.EnterSubReport(u"A");
    EditCurrent();
    view.calls.clear();
    tree.Reload();
    EXPECT_EQ(tree.GetSubReportDepth(), 0u);
    EXPECT_NE(std::find(view.calls.begin(), view.calls.end(), "hide leave button"),
              view.calls.end());
    EXPECT_EQ(Current().GetReportHeaderCount(), headers);
    EXPECT_EQ(CopyOut(Current()), loaded);
    EXPECT_EQ(PlainTemplateText(engine), loaded);
    EXPECT_FALSE(History().CanUndo());
}

TEST_F(DesignTree, ZoomAndDesignWidthRaiseTheirControlChange) {
    events.fired.clear();
    EXPECT_TRUE(tree.SetZoomPercent(200));
    EXPECT_TRUE(tree.SetZoomPercent(200));  // unchanged: no second event
    for (double refused : {0.0, -50.0, std::nan("")}) EXPECT_FALSE(tree.SetZoomPercent(refused));
    EXPECT_EQ(tree.GetZoomPercent(), 200);
    EXPECT_EQ(events.Count("ControlChange 1"), 1);
    // The controller draws and drags at the tree's zoom: one pixel at 200 % is 128 units.
    EXPECT_EQ(C().GetZoom(), 2.0);
    C().RecordButtonDown(Current(), {10, 10});
    C().DragMove({11, 10});
    int32_t dx = 0, dy = 0;
    C().GetDragOffset(dx, dy);
    EXPECT_EQ(dx, 128);

    tree.SetAsDetailGridWidth(false);
    tree.SetAsDetailGridWidth(false);
    EXPECT_EQ(events.Count("ControlChange 2"), 1);
    EXPECT_FALSE(C().WidensForDetailGrid());
}

TEST_F(DesignTree, ViewModesFollowTheStyleAndWaitForTheViewers) {
    EXPECT_FALSE(tree.SetViewStyle(0));
    EXPECT_FALSE(tree.SetViewStyle(4));  // previews alone are no style
    tree.SetViewMode(2);                 // no viewers yet: it waits
    EXPECT_EQ(tree.GetViewMode(), 1);
    EXPECT_EQ(tree.GetPendingViewMode(), 2);
    tree.SetPreviewViewersAttached(true);
    tree.ApplyPendingViewMode();
    EXPECT_EQ(tree.GetViewMode(), 2);
    EXPECT_EQ(tree.GetPendingViewMode(), 0);
    EXPECT_EQ(view.calls.back(), "view mode 2");
    EXPECT_TRUE(C().IsFreeLayout());

    // Leaving a sub-report goes back to the normal design view.
    tree.EnterSubReport(u"A");
    tree.ExitSubReport();
    EXPECT_EQ(tree.GetViewMode(), 1);
    // A style without the current mode moves to its first allowed one.
    EXPECT_TRUE(tree.SetViewStyle(6));
    EXPECT_EQ(tree.GetViewMode(), 2);
    tree.SetViewMode(1);
    EXPECT_EQ(tree.GetViewMode(), 2);
}

TEST_F(DesignTree, AReportTheModelRefusesLeavesTheTreeItHad) {
    // Without the detail grid's part a report with a detail grid cannot be designed.
    RegisterDesignParts(&GetDesignControlsPart(), nullptr);
    CVXReport gridReport;
    ASSERT_TRUE(gridReport.LoadFromStr(uR"({"Version":"7.0.0.0","DetailGrid":{}})"));
    ASSERT_NE(gridReport.GetDetailGrid(), nullptr);
    CDSReport* before = tree.GetRootDesignReport();
    EXPECT_FALSE(RefusalOf([&] { tree.SetReport(&gridReport); }).empty());
    EXPECT_EQ(tree.GetReport(), &engine);
    EXPECT_EQ(tree.GetRootDesignReport(), before);
    EXPECT_EQ(&Current(), before);
    // A whole-report replacement the model refuses leaves the engine report as it was.
    EXPECT_FALSE(RefusalOf([&] { tree.ReplaceDesignReport(gridReport); }).empty());
    EXPECT_EQ(PlainTemplateText(engine), loaded);
    EXPECT_EQ(&Current(), before);
    EXPECT_FALSE(tree.IsDirty());

    // An owned report made for none replaces the host's.
    tree.SetReport(nullptr);
    EXPECT_TRUE(tree.OwnsReport());
    EXPECT_TRUE(Current().IsBlank());
    // Before the designer window exists a new report only drops the tree; its creation loads it.
    view.windowExists = false;
    tree.SetReport(&engine);
    EXPECT_FALSE(tree.OwnsReport());
    EXPECT_EQ(tree.GetRootDesignReport(), nullptr);
    EXPECT_EQ(tree.GetCurrentDesignReport(), nullptr);
    tree.LoadDesignTree();
    ASSERT_NE(tree.GetRootDesignReport(), nullptr);
    EXPECT_EQ(CopyOut(Current()), loaded);
}

TEST_F(DesignTree, ReplaceDesignReportPutsTheContentIntoTheEngineReportAndTheTree) {
    CVXReport content;
    ASSERT_TRUE(
        content.LoadFromStr(uR"({"Version":"7.0.0.0","Title":"Pasted",
        "ReportHeader":[{"Name":"Only","Height":1}]})"));
    tree.SetTreeReplaced(false);
    tree.ReplaceDesignReport(content);
    EXPECT_TRUE(tree.IsTreeReplaced());
    EXPECT_TRUE(tree.IsDirty());
    EXPECT_EQ(engine.Title, u"Pasted");
    EXPECT_EQ(&Current(), tree.GetRootDesignReport());
    ASSERT_EQ(Current().GetReportHeaderCount(), 1u);
    EXPECT_EQ(U8(Current().GetReportHeader(0).GetName()), "Only");
    EXPECT_EQ(C().GetSelection().GetFirst(), &Current());
}

TEST_F(DesignTree, FindOuterConnectionStringLooksOutwardsFromTheInnermost) {
    EXPECT_EQ(tree.FindOuterConnectionString(), u"");
    engine.ConnectionString = u"outer";
    tree.EnterSubReport(u"A\nB");
    EXPECT_EQ(tree.FindOuterConnectionString(), u"outer");
    // The middle report's own connection comes first.
    tree.ExitSubReport();
    tree.ExitSubReport();
    tree.EnterSubReport(u"A");
    Current().GetEngineReport()->ConnectionString = u"middle";
    tree.EnterSubReport(u"B");
    EXPECT_EQ(tree.FindOuterConnectionString(), u"middle");
    EXPECT_EQ(C().FindOuterConnectionString(), u"middle");
}

TEST_F(DesignTree, AWholeReportPasteAndItsUndoReplaceTheTreeInPlace) {
    ASSERT_EQ(C().GetSelection().GetFirst(), &Current());
    ASSERT_TRUE(C().IsActionEnabled(105));
    C().DoAction(105);  // the whole report copied
    const std::u16string copied = CopyOut(Current());
    EditCurrent();
    const std::u16string edited = CopyOut(Current());
    ASSERT_NE(edited, copied);
    tree.SetTreeReplaced(false);
    C().DoAction(104);  // pasted over the edited design
    EXPECT_TRUE(tree.IsTreeReplaced());
    EXPECT_EQ(CopyOut(Current()), copied);
    C().DoAction(101);
    EXPECT_EQ(CopyOut(Current()), edited);
    C().DoAction(102);
    EXPECT_EQ(CopyOut(Current()), copied);
    EXPECT_EQ(C().GetSelection().GetFirst(), &Current());
    EXPECT_TRUE(C().GetScratchReport().GetIsBlank());
}

TEST_F(DesignTree, WithoutADesignTreeTheCallsDoNothingOrRefuse) {
    FailingView windowless;
    windowless.windowExists = false;
    CDesignTree empty{windowless, events, clipboard};
    empty.SetDirty(true);
    empty.Post();
    empty.EnterSubReport(u"A");
    empty.OnSubReportRequest({{6, 0, 0}, {22, 9, 0}});
    empty.ExitSubReport();
    empty.UpdateFull();
    EXPECT_EQ(empty.GetCurrentDesignReport(), nullptr);
    EXPECT_EQ(empty.GetSubReportDepth(), 0u);
    EXPECT_FALSE(RefusalOf([&] { empty.RebuildDesignTree(); }).empty());
    CVXReport content;
    EXPECT_FALSE(RefusalOf([&] { empty.ReplaceDesignReport(content); }).empty());
    EXPECT_EQ(empty.FindOuterConnectionString(), u"");
    EXPECT_EQ(empty.GetDesigningSubReportName(), u"");
}

TEST_F(DesignTree, TheLeaveActionLeavesOneSubReportAtATime) {
    EXPECT_FALSE(C().IsActionEnabled(309));
    tree.EnterSubReport(u"A\nB");
    ASSERT_TRUE(C().IsActionEnabled(309));
    C().DoAction(309);
    EXPECT_EQ(U8(tree.GetDesigningSubReportName()), "A");
    EXPECT_EQ(events.Count("BeforeDoAction 309"), 1);
    C().DoAction(309);
    EXPECT_EQ(tree.GetSubReportDepth(), 0u);
    EXPECT_EQ(C().GetDesignReport(), tree.GetRootDesignReport());
    EXPECT_FALSE(C().IsActionEnabled(309));
}

}  // namespace designtree_test
