/*
 * Keeps a tree of design reports standing over the engine report being designed and carries edits
 * between the two. A design report is built from an engine report, made current and laid out
 * first, and is then installed at the root or inside a sub-report control; posting runs the other
 * way, from the innermost sub-report out to the root. current_ and the stack hold raw pointers
 * into the tree that root_ owns, so they are moved on before the objects they name are destroyed.
 * The modified mark and the view mode live in the controller's settings, which both sides share.
 */
#include "designer/designtree.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/exceptions.h"
#include "designer/events.h"
#include "designer/model/graphicboxes.h"
#include "designer/model/object.h"
#include "designer/model/report.h"
#include "designer/model/undo.h"
#include "designer/selection.h"
#include "designer/view.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/report.h"

namespace vexil {

namespace designtree_detail {

// Change word after a whole tree was built: sections and metrics.
constexpr uint32_t kTreeRebuilt = kChangeSections | kChangeUnits;

// The scratch report is empty again when the scope ends, however it ends.
class ScratchScope {
public:
    explicit ScratchScope(CVXReport& scratch) : scratch_(scratch) {}
    ~ScratchScope() { scratch_.Clear(); }
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;

private:
    CVXReport& scratch_;
};

// The name is borrowed and must outlive the visit; found stays null when no control matches.
struct SubReportSearch {
    const std::u16string* name;
    CDSSubReport* found;
};

// The last sub-report control of the name wins: every object is visited.
void MatchSubReportName(CDSObject& object, void* context) {
    auto* search = static_cast<SubReportSearch*>(context);
    if (auto* control = dynamic_cast<CDSSubReport*>(&object);
        control && control->GetName() == *search->name)
        search->found = control;
}

// `what` completes the message, as in "holds no design tree to rebuild." A current design without
// an engine report is refused like a missing one.
CVXReport& EngineReportOf(CDSReport* design, const char* what) {
    if (!design || !design->GetEngineReport())
        throw marvane::CvxException(
            (std::string("The designer holds no design tree to ") + what + ".").c_str());
    return *design->GetEngineReport();
}

}  // namespace designtree_detail

CDesignTree::CDesignTree(IDesignerView& view, IDesignerEvents& events, IDesignClipboard& clipboard)
    : view_(view), events_(events) {
    controller_ = std::make_unique<CLayoutController>(view, events, clipboard);
    // From here on the controller can call back through IDesignTreeOwner, so the destructor has to
    // take the pointer away again.
    controller_->SetTreeOwner(this);
}

CDesignTree::~CDesignTree() {
    // The tree goes while the controller is still fully connected, because dropping it clears the
    // controller's mouse state, history and design.
    DropDesignTree();
    controller_->SetTreeOwner(nullptr);
}

// ---- The design tree ----------------------------------------------------------------------------

void CDesignTree::MakeCurrent(CDSReport* design) {
    // Both pointers are borrowed and have to name the same design. Setting current_ elsewhere
    // would leave the controller editing a different report.
    current_ = design;
    controller_->SetDesignReport(design);
}

// A null entry stands for the root. For a real entry the answer is null when the control has no
// child design or one that is not a CDSReport, which is why Post tests it.
CDSReport* CDesignTree::DesignOf(const Entry* entry) const {
    if (!entry) return root_.get();
    return dynamic_cast<CDSReport*>(entry->control->GetChildDesign());
}

// Whatever may refer to objects of the tree is let go first: mouse state, undo steps, the stack's
// controls and the current design. Resetting root_ earlier would leave those pointers dangling.
void CDesignTree::DropDesignTree() {
    if (!root_) return;
    controller_->ClearMouseState();
    controller_->GetUndoManager().Clear();
    stack_.clear();
    MakeCurrent(nullptr);
    root_.reset();
}

// engine_ is switched before loading because LoadDesignTree reads it. The former owned report
// waits in a local, so it can be put back when the load throws and is otherwise destroyed on
// return.
void CDesignTree::SetReport(CVXReport* report) {
    CVXReport* formerEngine = engine_;
    // An owned report goes only once no tree stands over it any more.
    std::unique_ptr<CVXReport> former = std::move(owned_);
    if (report) {
        engine_ = report;
    } else {
        owned_ = std::make_unique<CVXReport>();
        engine_ = owned_.get();
    }
    // Without a window nothing is built; the old tree still has to go here, since it stands over a
    // report that may be destroyed on return.
    if (!view_.HasDesignerWindow()) {
        DropDesignTree();
        return;
    }
    try {
        LoadDesignTree();
    } catch (...) {
        // Refused: the former report and its tree stay as they were.
        owned_ = std::move(former);
        engine_ = formerEngine;
        throw;
    }
}

// The build comes before any member of the tree is touched, so an exception from it passes through
// with root_, the stack and the history unchanged.
void CDesignTree::LoadDesignTree() {
    if (!engine_) {
        owned_ = std::make_unique<CVXReport>();
        engine_ = owned_.get();
    }
    if (view_.HasDesignerWindow() && current_) {
        controller_->Notify(designtree_detail::kTreeRebuilt);
        view_.RepaintDesigner();
    }
    std::unique_ptr<CDSReport> design = BuildDesignReport(*engine_);
    controller_->GetUndoManager().Clear();
    // Remembered before the stack is emptied, because the button and the view mode are put back
    // only after the new tree stands.
    const bool leftSubReports = !stack_.empty();
    stack_.clear();
    // The former tree (with the design reports of the sub-reports entered) goes after the new
    // one was installed.
    std::unique_ptr<CDSReport> former = std::move(root_);
    // BuildDesignReport has already made the new design current, so destroying the former root
    // next leaves current_ valid. The stack is empty by now too, as its controls lay in the former
    // tree.
    root_ = std::move(design);
    former.reset();
    controller_->Settings().dirty = false;
    SetPreviewStale(true);
    if (leftSubReports) {
        view_.ShowLeaveSubReportButton(false);
        ReturnToNormalDesign();
    }
}

// The engine content is read in before MakeCurrent, so a refused report leaves the former design
// current. After that, current_ points at a design held by the returned pointer alone: the caller
// must install it and not let it go.
std::unique_ptr<CDSReport> CDesignTree::BuildDesignReport(CVXReport& engine) {
    auto design = std::make_unique<CDSReport>(controller_.get(), &engine);
    design->ReloadFromEngine(engine, 1);
    MakeCurrent(design.get());
    UpdateFull();
    return design;
}

void CDesignTree::UpdateFull() {
    CLayoutController& c = *controller_;
    c.LockNotifications();
    // RunReportedTask answers false for a failed task instead of letting the exception out, so the
    // notification and the unlock below are still reached.
    const bool built = RunReportedTask("CVXDesigner::UpdateFull", [&] {
        c.ClearMouseState();
        view_.DestroySectionWindows();
        view_.RebuildSectionWindows();
        if (view_.HasDesignerWindow()) view_.UpdateLayout();
        c.ResetToUsualState();
    });
    // After a failure the designer still takes input: the usual state, the report selected.
    if (!built) RunReportedTask("CVXDesigner::UpdateFull", [&] { c.ResetToUsualState(); });
    // Sent before the unlock, while the lock taken at the start is still held.
    c.Notify(designtree_detail::kTreeRebuilt);
    c.UnlockNotifications();
}

// With two sub-reports entered the order is stack_[1], stack_[0], root. Saving the root first
// would write outer reports that lack the latest inner edits.
void CDesignTree::Post() {
    if (!IsDirty() || !root_) return;
    CUndoManager& history = controller_->GetUndoManager();
    // Inside out: each sub-report's design into its own report, which the design around it
    // then carries outwards.
    for (size_t i = stack_.size(); i > 0; --i) {
        // An entry without a design or engine report is skipped, and the rest is still written.
        CDSReport* design = DesignOf(&stack_[i - 1]);
        if (design && design->GetEngineReport())
            design->SaveToEngine(*design->GetEngineReport(), 1);
    }
    history.Clear();
    root_->SaveToEngine(*engine_, 1);
    // Emptied a second time so that a step recorded during the save cannot remain.
    history.Clear();
    controller_->Settings().dirty = false;
}

// Unlike LoadDesignTree this does nothing to the tree while there is no designer window; the
// previews are stopped in either case.
void CDesignTree::Reload() {
    view_.StopPreviews();
    if (view_.HasDesignerWindow()) LoadDesignTree();
}

// ---- Rebuilt and replaced in place ---------------------------------------------------------

void CDesignTree::InstallInPlace(std::unique_ptr<CDSReport> design) {
    // The stack decides the place: the root when it is empty, otherwise the child design of the
    // innermost control. current_ already names the new design, so the replaced one can be
    // destroyed here.
    if (stack_.empty()) {
        std::unique_ptr<CDSReport> former = std::move(root_);
        root_ = std::move(design);
    } else {
        stack_.back().control->SetChildDesign(std::move(design));
    }
}

void CDesignTree::RebuildDesignTree() {
    CVXReport& engine = designtree_detail::EngineReportOf(current_, "rebuild");
    // Pointers to the selected objects die with the old tree, so the selection is carried over as
    // paths, taken before anything is replaced.
    std::vector<ObjectPath> paths;
    for (CDSObject* object : controller_->GetSelection().GetObjects()) {
        ObjectPath path;
        object->AppendObjectPath(path);
        paths.push_back(std::move(path));
    }
    {
        CVXReport& scratch = controller_->GetScratchReport();
        designtree_detail::ScratchScope emptied(scratch);
        // The design goes through the scratch report and is not saved straight into the engine
        // report, which takes over the finished result in one Assign.
        current_->SaveToEngine(scratch, 1);
        engine.Assign(scratch);
        InstallInPlace(BuildDesignReport(engine));
        treeReplaced_ = true;
    }
    std::vector<CDSObject*> found;
    // An object whose path leads nowhere in the new tree drops out of the selection.
    for (const ObjectPath& path : paths)
        if (CDSObject* object = current_->FindObjectByPath(path)) found.push_back(object);
    controller_->GetSelection().SelectList(found);
}

void CDesignTree::ReplaceDesignReport(CVXReport& content) {
    CVXReport& engine = designtree_detail::EngineReportOf(current_, "replace");
    // A content the design model refuses leaves the engine report as it was.
    CVXReport before;
    before.Assign(engine);
    engine.Assign(content);
    try {
        InstallInPlace(BuildDesignReport(engine));
    } catch (...) {
        engine.Assign(before);
        throw;
    }
    // Reached only after a successful build, so a refused content does not mark the design as
    // replaced or modified.
    treeReplaced_ = true;
    controller_->SetModified();
    controller_->MarkPreviewStale();
}

std::u16string CDesignTree::FindOuterConnectionString() {
    // Index i runs one above the entry, which lets the unsigned counter stop at zero. Each entry
    // is asked for its outer report, so the sub-report being designed is not searched itself.
    for (size_t i = stack_.size(); i > 0; --i) {
        const CVXReport* outer = stack_[i - 1].outer;
        if (!outer) continue;
        if (!outer->ConnectionString.empty()) return outer->ConnectionString;
        const CVXDetailGrid* grid = outer->GetDetailGrid();
        const CVXRecordset* recordset = grid ? grid->GetRecordset() : nullptr;
        if (recordset && !recordset->ConnectionString.empty()) return recordset->ConnectionString;
    }
    return {};
}

// ---- Sub-reports --------------------------------------------------------------------------------

void CDesignTree::EnterSubReport(const std::u16string& path) {
    // Each part is looked up in the design the previous part entered. For "A\nB", A is found in
    // the current design and B inside A's design; if A is missing, B is looked up in the same
    // design instead.
    size_t start = 0;
    // The comparison allows start to equal the size, which yields one last empty part for an empty
    // path or a trailing "\n"; the empty test below skips it.
    while (start <= path.size()) {
        size_t end = path.find(u'\n', start);
        if (end == std::u16string::npos) end = path.size();
        const std::u16string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || !current_) continue;
        designtree_detail::SubReportSearch search{&part, nullptr};
        current_->ForEachObject(designtree_detail::MatchSubReportName, &search);
        if (search.found) EnterSubReportObject(*search.found);
    }
}

void CDesignTree::EnterSubReportObject(CDSSubReport& control) {
    // A control of another design would put an entry on the stack whose outer report is not the
    // one around it.
    if (!current_ || control.GetRoot() != static_cast<IDSRoot*>(current_))
        throw marvane::CvxException(
            u"The sub-report control is not part of the design report being designed.");
    CVXReport& child = control.EnsureChildReport();
    // Pushed before the design changes, because current_ still names the outer design here and its
    // engine report is what the entry must keep.
    stack_.push_back({current_->GetEngineReport(), &control});
    // The control keeps its design report after it is left, so a second entry shows that one again
    // and builds nothing.
    if (auto* design = dynamic_cast<CDSReport*>(control.GetChildDesign())) {
        MakeCurrent(design);
        UpdateFull();
    } else {
        try {
            control.SetChildDesign(BuildDesignReport(child));
        } catch (...) {
            // The build failed before the child became current, so removing the entry restores the
            // former state.
            stack_.pop_back();
            throw;
        }
    }
    controller_->GetUndoManager().Clear();
    view_.ShowLeaveSubReportButton(true);
    SetPreviewStale(true);
    view_.StopPreviews();
}

// The path is resolved when the request arrives, and the control found must give back the same
// path. The returns inside the lambda end just this task, with nothing entered.
void CDesignTree::OnSubReportRequest(const std::vector<PathStep>& path) {
    RunReportedTask("OnSubReportRequest", [&] {
        if (!current_) return;
        // The lookup may answer a neighbour of a place that is gone: only the control standing
        // at exactly that place counts.
        auto* control = dynamic_cast<CDSSubReport*>(current_->FindObjectByPath(path));
        if (!control) return;
        ObjectPath now;
        control->AppendObjectPath(now);
        if (now != path) return;
        EnterSubReportObject(*control);
    });
}

void CDesignTree::ExitSubReport() {
    if (stack_.empty() || !current_) return;
    CUndoManager& history = controller_->GetUndoManager();
    history.Clear();
    // The modified mark stays set after this save, because the outer design and the root have yet
    // to be written by Post.
    if (IsDirty() && current_->GetEngineReport()) {
        current_->SaveToEngine(*current_->GetEngineReport(), 1);
        history.Clear();
    }
    // The control lies in the outer design, which lives on, so the pointer stays good after its
    // entry is popped.
    CDSSubReport* left = stack_.back().control;
    stack_.pop_back();
    MakeCurrent(DesignOf(stack_.empty() ? nullptr : &stack_.back()));
    UpdateFull();
    // Selecting has to follow UpdateFull, whose reset to the usual state would replace the
    // selection.
    controller_->GetSelection().SelectOnly(*left);
    ReturnToNormalDesign();
    view_.ShowLeaveSubReportButton(!stack_.empty());
    SetPreviewStale(true);
    view_.StopPreviews();
}

// Gives the form that EnterSubReport takes, for example "Orders\nLines" for Lines entered inside
// Orders.
std::u16string CDesignTree::GetDesigningSubReportName() const {
    std::u16string names;
    for (const Entry& entry : stack_) {
        if (!names.empty()) names += u'\n';
        names += entry.control->GetName();
    }
    return names;
}

// ---- Flags, zoom and views ----------------------------------------------------------------------

void CDesignTree::SetDirty(bool dirty) {
    controller_->Settings().dirty = dirty;
    if (dirty) SetPreviewStale(true);
}

uint32_t CDesignTree::SetOptions(uint32_t options) {
    uint32_t& stored = controller_->Settings().options;
    // Exclusive or leaves exactly the differing bits: stored 6 and new 3 give 5.
    const uint32_t changed = stored ^ options;
    stored = options;
    return changed;
}

bool CDesignTree::SetZoomFactor(double factor) {
    // The finite test also turns away NaN, which would pass the comparison with zero.
    if (!std::isfinite(factor) || factor <= 0) return false;
    if (factor == zoom_) return true;
    // Stored before the layout and the conversion below, which can read it back through
    // GetZoomFactor.
    zoom_ = factor;
    if (view_.HasDesignerWindow()) view_.UpdateLayout();
    view_.UpdateZoomText();
    // The unit is the same on both sides; the call is made for the device lengths that depend on
    // the zoom.
    if (current_) current_->ConvertLengthUnits(current_->Unit, current_->Unit, false);
    events_.FireControlChange(1);
    return true;
}

void CDesignTree::SetAsDetailGridWidth(bool value) {
    bool& stored = controller_->Settings().asDetailGridWidth;
    if (stored == value) return;
    stored = value;
    if (view_.HasDesignerWindow()) view_.UpdateLayout();
    events_.FireControlChange(2);
}

bool CDesignTree::IsViewModeAllowed(int32_t mode) const {
    // The mode must be exactly one of the four bits. Without this test 3 would pass under style
    // 15, as 15 & 3 is not zero. Style 13 is 1 + 4 + 8 and so refuses page design.
    const bool known = mode == kNormalDesign || mode == kPageDesign || mode == kPrintPreview ||
                       mode == kDisplayPreview;
    return known && (viewStyle_ & mode) != 0;
}

void CDesignTree::SetViewMode(int32_t mode) {
    if (!IsViewModeAllowed(mode)) return;
    // A later request replaces an earlier one that is still waiting; the mode in the settings does
    // not change yet.
    if (!viewersAttached_) {
        pendingViewMode_ = mode;
        return;
    }
    DSDesignerSettings& settings = controller_->Settings();
    settings.viewMode = mode;
    if (mode == kNormalDesign) settings.viewFloatSection = false;
    if ((mode == kNormalDesign || mode == kPageDesign) && view_.HasDesignerWindow())
        view_.UpdateLayout();
    view_.ShowViewMode(mode);
    controller_->RefreshToolbarState();
}

bool CDesignTree::SetViewStyle(int32_t style) {
    // Each listed style contains bit 1 or 2, so the search below finds a design mode at the
    // latest. Going from normal design to style 14 ends in page design.
    constexpr int32_t kStyles[] = {1, 2, 3, 5, 6, 7, 13, 14, 15};
    if (std::find(std::begin(kStyles), std::end(kStyles), style) == std::end(kStyles)) return false;
    if (style == viewStyle_) return true;
    viewStyle_ = style;
    if (!IsViewModeAllowed(GetViewMode())) {
        for (int32_t mode : {kNormalDesign, kPageDesign, kPrintPreview, kDisplayPreview})
            if (IsViewModeAllowed(mode)) {
                SetViewMode(mode);
                break;
            }
    }
    return true;
}

void CDesignTree::ApplyPendingViewMode() {
    const int32_t pending = pendingViewMode_;
    // Cleared before SetViewMode runs, because that call stores the mode here again if the viewers
    // are still not attached.
    pendingViewMode_ = 0;
    if (pending < 1 || pending == GetViewMode()) return;
    // SetViewMode resets the float section on the way into normal design; this covers the way out
    // of it.
    if (GetViewMode() == kNormalDesign) controller_->Settings().viewFloatSection = false;
    SetViewMode(pending);
}

void CDesignTree::ReturnToNormalDesign() {
    // When normal design already shows, a mode that is waiting is left to wait.
    if (GetViewMode() == kNormalDesign || !IsViewModeAllowed(kNormalDesign)) return;
    if (viewersAttached_)
        SetViewMode(kNormalDesign);
    else
        pendingViewMode_ = kNormalDesign;
}

}  // namespace vexil
