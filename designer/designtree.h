// The designer's design tree: the engine report being designed (the host's, or one the designer
// made and owns), the design report built from it (the root) and the design report now edited
// (the root, or the one of the innermost sub-report entered), the stack of sub-reports entered,
// the modified and preview marks, the zoom factor, the view mode with the modes allowed, and the
// layout controller that edits the tree. This is the window-free half of the designer control:
// the designer window reaches its windows through IDesignerView and raises the host's events
// through IDesignerEvents.
//
// Write-back: the design reaches the engine reports only through Post, ExitSubReport (a modified
// sub-report before it is left) and RebuildDesignTree (through the scratch report); SetReport,
// Reload and every LoadDesignTree drop what was not posted. The undo history is emptied whenever
// a tree is loaded, a sub-report entered or left, and by Post.
//
// Failures: a design tree that cannot be built from an engine report (a CvxException naming
// what the design model cannot take) leaves the tree that was there; UpdateFull reports its own
// failures under "CVXDesigner::UpdateFull" and still announces the rebuilt tree. Designer window
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/controller.h"

namespace vexil {

class CDSReport;
class CDSSubReport;
struct PathStep;

class CDesignTree : public IDesignTreeOwner {
public:
    // View modes (VXDesignerViewMode) and the allowed-mode styles (VXDesignerViewStyle).
    enum : int32_t { kNormalDesign = 1, kPageDesign = 2, kPrintPreview = 4, kDisplayPreview = 8 };

    CDesignTree(IDesignerView& view, IDesignerEvents& events, IDesignClipboard& clipboard);
    ~CDesignTree() override;
    CDesignTree(const CDesignTree&) = delete;
    CDesignTree& operator=(const CDesignTree&) = delete;

    CLayoutController& GetController() { return *controller_; }
    // The engine report being designed; null until SetReport or LoadDesignTree.
    CVXReport* GetReport() const { return engine_; }
    bool OwnsReport() const { return owned_ != nullptr; }
    CDSReport* GetRootDesignReport() const { return root_.get(); }
    CDSReport* GetCurrentDesignReport() const { return current_; }
    size_t GetSubReportDepth() const { return stack_.size(); }

    // ---- The design tree ----
    // With a report: it is designed, not owned (an owned one goes); with none: a new empty
    // report, owned. Once the designer window exists the tree is loaded from it; before, a tree
    // of the former report is dropped.
    void SetReport(CVXReport* report);
    // A new root design report from the engine report (an empty owned one when there is none):
    // the history emptied, not modified, the preview stale, the sub-reports left (back to the
    // normal design view when it is allowed). Throws CvxException when the engine report holds
    // what the design model cannot take; the former tree then stays.
    void LoadDesignTree();
    // A design report of this designer over the engine report, copied in, made current and laid
    // out (UpdateFull); the caller installs it.
    std::unique_ptr<CDSReport> BuildDesignReport(CVXReport& engine);
    // The current design report's windows and states anew, with notifications locked: no mouse
    // state and no selection, the section windows rebuilt, the layout updated, then the usual
    // state with the report selected. A failure is reported; 0x41 follows in every case.
    void UpdateFull();
    // Writes the design into the engine reports when modified (the sub-reports entered from
    // the innermost outwards, then the root), empties the history, clears the modified mark.
    void Post();
    // Both previews stop; with the designer window the tree is loaded again, dropping what was
    // not posted.
    void Reload();

    // ---- IDesignTreeOwner ----
    // The current design report through the scratch report into its engine report, and a tree
    // built from that in its place; the objects selected before are selected again by their
    // paths. Throws CvxException without a current design report.
    void RebuildDesignTree() override;
    // The current design report's engine report takes over `content`; a tree built from it
    // replaces the current one; the design is marked modified.
    void ReplaceDesignReport(CVXReport& content) override;
    // Over the sub-reports entered, from the innermost outwards: the first non-empty connection
    // text of the report around it (its own, then its detail grid recordset's); empty for none.
    std::u16string FindOuterConnectionString() override;
    CVXReport* GetMainEngineReport() override { return engine_; }
    double GetZoomFactor() const override { return zoom_; }

    // ---- Sub-reports ----
    // The sub-report controls named by the parts of a path ("\n" between them, empty parts
    // skipped) are entered one inside the other; the last control of the name in visiting
    // order is taken; a part that names none is skipped.
    void EnterSubReport(const std::u16string& path);
    // Designs the control's own report (an empty one made when it has none): the history
    // emptied, the control pushed, its design report (built on first entry) current. Throws
    // CvxException for a control of another design report than the current one.
    void EnterSubReportObject(CDSSubReport& control);
    // Message 2025 arrived with the path of a sub-report control: the control at exactly that
    // place of the current design report is entered; nothing when no sub-report stands there
    // any more. A failure is reported.
    void OnSubReportRequest(const std::vector<PathStep>& path);
    // Leaves the innermost sub-report: a modified design is written into its report first (the
    // designer stays modified: the root still has to be posted); the outer design report becomes
    // current with the control left selected. Nothing outside a sub-report.
    void ExitSubReport() override;
    bool IsDesigningSubReport() const override { return !stack_.empty(); }
    // The names of the sub-report controls entered, outermost first, joined by "\n".
    std::u16string GetDesigningSubReportName() const;

    // ---- Flags ----
    bool IsDirty() const { return controller_->Settings().dirty; }
    // The Dirty property: stored; true also makes the preview stale.
    void SetDirty(bool dirty);
    bool IsPreviewStale() const { return controller_->Settings().previewStale; }
    void SetPreviewStale(bool stale) { controller_->Settings().previewStale = stale; }
    // Set whenever the tree was rebuilt or replaced in place; the reader clears it.
    bool IsTreeReplaced() const { return treeReplaced_; }
    void SetTreeReplaced(bool value) { treeReplaced_ = value; }
    bool IsOnlyLayout() const { return controller_->Settings().onlyLayout; }
    void SetOnlyLayout(bool value) { controller_->Settings().onlyLayout = value; }
    uint32_t GetOptions() const { return controller_->Settings().options; }
    // Stores the option word; the bits that changed, for the windows to follow.
    uint32_t SetOptions(uint32_t options);

    // ---- Zoom ----
    double GetZoomPercent() const { return zoom_ * 100; }
    // A new factor (1.0 = 100 %): the layout redone, the tab bar's zoom text, the current design
    // report's device lengths for it, ControlChange 1. Nothing when equal; a factor that is not
    // a positive finite number is refused (false).
    bool SetZoomFactor(double factor);
    bool SetZoomPercent(double percent) { return SetZoomFactor(percent / 100); }

    // ---- Views ----
    bool GetAsDetailGridWidth() const { return controller_->Settings().asDetailGridWidth; }
    // Stored; when it changed the layout is redone and ControlChange 2 raised.
    void SetAsDetailGridWidth(bool value);
    int32_t GetViewMode() const { return controller_->Settings().viewMode; }
    int32_t GetViewStyle() const { return viewStyle_; }
    bool IsViewModeAllowed(int32_t mode) const;
    // Nothing for a mode the style does not allow; before the preview viewers are attached the
    // mode waits (PendingViewMode). Otherwise the mode is taken (the normal design view shows
    // no float section), the layout redone in the design modes, the windows show it, and
    // InspectorChange with the toolbar refreshed follows.
    void SetViewMode(int32_t mode);
    // A style of the enumeration (1, 2, 3, 5, 6, 7, 13, 14, 15); another is refused (false). A
    // mode the new style does not allow gives way to the first allowed of 1, 2, 4, else 8.
    bool SetViewStyle(int32_t style);
    int32_t GetPendingViewMode() const { return pendingViewMode_; }
    // The preview viewers attached (or let go) by the designer window.
    void SetPreviewViewersAttached(bool attached) { viewersAttached_ = attached; }
    // Once the child windows exist: a mode asked for before is applied, and the wait ends.
    void ApplyPendingViewMode();

private:
    struct Entry {
        CVXReport* outer;       // the engine report of the design report the control lies in
        CDSSubReport* control;  // owns the engine report and the design report designed
    };
    // The design report made current (the controller designs it).
    void MakeCurrent(CDSReport* design);
    // Puts a tree built over the current design report's engine report in its place.
    void InstallInPlace(std::unique_ptr<CDSReport> design);
    // The design report the stack's entry designs (the root's for none).
    CDSReport* DesignOf(const Entry* entry) const;
    // Back to the normal design view when another one shows and the style allows it.
    void ReturnToNormalDesign();
    // Lets go of the tree without building another (no designer window to show one).
    void DropDesignTree();

    IDesignerView& view_;
    IDesignerEvents& events_;
    // Destroyed in the reverse order: the design reports before the controller they report to,
    // the engine report they stand over last.
    std::unique_ptr<CVXReport> owned_;
    CVXReport* engine_ = nullptr;
    std::unique_ptr<CLayoutController> controller_;
    std::unique_ptr<CDSReport> root_;
    CDSReport* current_ = nullptr;
    std::vector<Entry> stack_;
    double zoom_ = 1.0;
    int32_t viewStyle_ = 15;
    int32_t pendingViewMode_ = 0;
    bool viewersAttached_ = false;
    bool treeReplaced_ = false;
};

}  // namespace vexil
