// A designer view that records what the layout controller asks of the windows, and the hosting
// program's events as the layout controller raises them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "designer/controller.h"
#include "designer/events.h"
#include "designer/model/detailgrid.h"
#include "designer/model/object.h"
#include "designer/model/recordset.h"
#include "designer/view.h"

namespace designtest {

using namespace vexil;

// The model's dialogs as the designer actions open them, each recorded in `calls` of the view:
// "query report" or "query recordset", "image list", "title layout", "autogen <object word>"; none
// confirms.
class ActionDialogs : public IDesignDialogs, public IDSTitleLayoutEditor {
public:
    // The list is held by reference, so dialog entries fall between the view's own ones and a test
    // can compare the order of both in one vector. The vector must outlive this object.
    explicit ActionDialogs(std::vector<std::string>& calls) : calls_(calls) {}
    DSDialogResult ShowTextLoadDialog(const std::u16string&) override {
        calls_.push_back("text");
        return {};
    }
    bool ShowImageListDialog(CDSImageList&) override {
        calls_.push_back("image list");
        return false;
    }
    bool ShowDBQueryDialog(DSQueryDialog& dialog) override {
        calls_.push_back(dialog.reportQuery ? "query report" : "query recordset");
        // The address is kept without ownership and stays until the next query dialog replaces it,
        // so a test must not follow it once the object is gone.
        queried = dialog.object;
        return false;
    }
    int32_t ShowAutoGenOptionDialog(int32_t objectWordTextId) override {
        // The number of the object word goes into the text as it is: 23008 is recorded as "autogen
        // 23008".
        calls_.push_back("autogen " + std::to_string(objectWordTextId));
        return 3;  // cancelled
    }
    bool EditTitleLayout(CDSDetailGrid&) override {
        calls_.push_back("title layout");
        return false;
    }
    // The object of the last query dialog.
    CDSObject* queried = nullptr;

private:
    std::vector<std::string>& calls_;
};

class RecordingView : public IDesignerView {
public:
    void GetDragMetrics(int32_t& x, int32_t& y) const override {
        x = cx;
        y = cy;
    }
    void CaptureMouse(CDSObject& pressed) override { captured = &pressed; }
    void ReleaseMouse() override {
        captured = nullptr;
        // Counted even when nothing was captured, so `releases` tells how often the controller let
        // go, while `captured` tells whether a press is still held.
        ++releases;
    }
    void RefreshToolbarState() override { ++toolbarRefreshes; }
    void RepaintDesigner() override { ++repaints; }
    void* AddObjectToExplorerTree(void* parent, CDSObject& object) override {
        explorer.push_back({parent, &object});
        // The handle is the number of entries after the push: the first object gets 1, the second
        // 2. It is therefore not null, and a parent handle minus one is the index of the parent's
        // own entry in `explorer`. It is a number in a pointer's type and must not be
        // dereferenced.
        return reinterpret_cast<void*>(explorer.size());
    }
    void AddObjectToInspectorList(CDSObject& object) override { inspector.push_back(&object); }
    void CommitPendingEdits() override { calls.push_back("commit edits"); }
    bool IsShiftDown() const override { return shiftDown; }
    int32_t GetPanelWidth() const override { return panelWidth; }
    void InvalidatePanelRect(const VXRect& r, bool erase) override {
        calls.push_back("panel " + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                        std::to_string(r.right) + "," + std::to_string(r.bottom) +
                        (erase ? " erase" : ""));
    }
    void MarkOnHorzRuler(int32_t a, int32_t b) override {
        calls.push_back("ruler h " + std::to_string(a) + " " + std::to_string(b));
    }
    void MarkOnVertRuler(int32_t a, int32_t b) override {
        calls.push_back("ruler v " + std::to_string(a) + " " + std::to_string(b));
    }
    void DestroySectionWindows() override { calls.push_back("destroy windows"); }
    void RebuildSectionWindows() override { calls.push_back("rebuild windows"); }
    void UpdateLayout() override { calls.push_back("update layout"); }
    IDesignDialogs* GetDialogs() override { return &dialogs; }
    void ShowPaperSettingsDialog(CDSReport&) override { calls.push_back("paper settings"); }
    void ShowCollectionDialog(CDSObject& owner, const std::u16string& property) override {
        calls.push_back("collection " + marvane::Utf16ToUtf8(property) + " of " +
                        std::to_string(owner.GetObjectType()));
    }
    void BrowseScriptCode() override { calls.push_back("script code"); }
    void ShowZoomDialog() override { calls.push_back("zoom"); }
    bool SelectAllInTextEditor() override {
        // Recorded just when the editor takes the command, and the result tells the caller so.
        // With `textEditorOpen` false, the default, nothing is recorded and false comes back.
        if (textEditorOpen) calls.push_back("select all text");
        return textEditorOpen;
    }
    bool HasDesignerWindow() const override { return windowExists; }
    void PostSubReportRequest(const std::vector<PathStep>& path) override {
        calls.push_back("post sub-report request");
        // `calls` keeps the request's place among the other calls, this vector the path itself.
        // Both grow together, so the nth request in `calls` has the nth path here.
        subReportRequests.push_back(path);
    }
    void StopPreviews() override { calls.push_back("stop previews"); }
    void ShowLeaveSubReportButton(bool shown) override {
        calls.push_back(shown ? "show leave button" : "hide leave button");
    }
    void UpdateZoomText() override { calls.push_back("zoom text"); }
    void ShowViewMode(int32_t mode) override {
        calls.push_back("view mode " + std::to_string(mode));
    }

    int32_t cx = 4, cy = 4;
    CDSObject* captured = nullptr;
    int releases = 0;
    int toolbarRefreshes = 0;
    int repaints = 0;
    bool shiftDown = false;
    int32_t panelWidth = 800;
    bool textEditorOpen = false;
    std::vector<std::pair<void*, CDSObject*>> explorer;
    std::vector<CDSObject*> inspector;
    bool windowExists = true;
    std::vector<ObjectPath> subReportRequests;
    // "commit edits", "panel 1,2,3,4 erase", "ruler h 5 6", "destroy windows", "stop previews",
    // "view mode 2", "zoom", "collection Groups of 8" (the owner's selection kind), and the
    // dialogs' calls ...
    std::vector<std::string> calls;
    // `calls` is declared before this member, so it is constructed earlier and destroyed later;
    // the reference inside the dialogs holds through the whole life of the view.
    ActionDialogs dialogs{calls};
};

// The events in order: "DataChange", "InspectorChange", "BeforeDoAction 101", "ControlChange 1".
class RecordingEvents : public IDesignerEvents {
public:
    void FireLayoutPanelContextMenu() override { fired.push_back("LayoutPanelContextMenu"); }
    void FireInspectorContextMenu() override { fired.push_back("InspectorContextMenu"); }
    void FireExplorerContextMenu() override { fired.push_back("ExplorerContextMenu"); }
    void FireInspectorChange() override { fired.push_back("InspectorChange"); }
    void FireControlChange(int32_t typeId) override {
        fired.push_back("ControlChange " + std::to_string(typeId));
    }
    void FireDataChange() override { fired.push_back("DataChange"); }
    void FireOpenReport() override { fired.push_back("OpenReport"); }
    void FireSaveReport() override { fired.push_back("SaveReport"); }
    void FireBeforeDoAction(int32_t action) override {
        fired.push_back("BeforeDoAction " + std::to_string(action));
        // The event is recorded before the callback runs, so events that the callback causes stand
        // after it in `fired`. The test for an empty function is needed, as calling one throws
        // std::bad_function_call.
        if (onBeforeDoAction) onBeforeDoAction(action);
    }
    void FireRequestData(CVXReport&) override { fired.push_back("RequestData"); }
    void AttachPreviewReport(CVXReport&) override { fired.push_back("AttachPreviewReport"); }

    // How often an event was raised.
    int Count(const std::string& event) const {
        int n = 0;
        // The comparison covers the whole text and adds 1 for a match: with "ControlChange 1" and
        // "ControlChange 2" recorded, Count("ControlChange 1") is 1 and Count("ControlChange") is
        // 0.
        for (const std::string& f : fired) n += f == event;
        return n;
    }

    std::vector<std::string> fired;
    std::function<void(int32_t)> onBeforeDoAction;
};

// A lock set as an edit sets it: the value, then change 0x20, which the controller's observers
// and the selection's kept lock answers follow.
inline void SetLock(CLayoutController& c, CDSObject& object, int32_t lock) {
    object.Lock = lock;
    // Sent after the write, so that an observer reading the lock in answer to the change finds the
    // new value and not the old one.
    c.Notify(kChangeUndo);
}

// The design tree's owner: counts what it is asked to do.
struct RecordingTreeOwner : IDesignTreeOwner {
    void RebuildDesignTree() override { ++rebuilds; }
    void ReplaceDesignReport(CVXReport& r) override { replaced = &r; }
    std::u16string FindOuterConnectionString() override { return u"dsn=outer"; }
    // Null until a test sets `main`; the pointer is not owned.
    CVXReport* GetMainEngineReport() override { return main; }
    bool IsDesigningSubReport() const override { return inSubReport; }
    void ExitSubReport() override {
        ++exits;
        // Leaving clears the flag as well as counting, so a later IsDesigningSubReport answers
        // false, as it would once the sub-report is left.
        inSubReport = false;
    }
    int rebuilds = 0, exits = 0;
    bool inSubReport = false;
    CVXReport* replaced = nullptr;
    CVXReport* main = nullptr;
};

}  // namespace designtest
