/*
 * Runs the undo history of a designer: steps are collected, weighed, trimmed, reverted and
 * re-applied. A recorded step goes through AddMemento into the open macro if there is one,
 * otherwise straight onto the history; closing the outermost macro pushes what it gathered. index_
 * marks the last applied step, so the steps after it are the ones Redo can run. Steps report back
 * through the host's history, where the add-to-selection flag makes the objects of later steps
 * join the selection of the first.
 */
#include "designer/model/undo.h"

#include <algorithm>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/report.h"
#include "designer/model/properties.h"

namespace vexil {

// ---- Steps ------------------------------------------------------------------------------------

CMemento::~CMemento() = default;

// The flag is set only after the change succeeded, so the step itself still selects by the old
// value and the next one adds to the selection.
void CMemento::Undo(IDesignerHost& host) {
    UndoChange(host);
    host.GetUndoManager().SetAddToSelection(true);
}

void CMemento::Redo(IDesignerHost& host) {
    RedoChange(host);
    host.GetUndoManager().SetAddToSelection(true);
}

int64_t CMacroMemento::GetSize() const {
    int64_t total = 0;
    for (const auto& step : steps_) total += step->GetSize();
    return total;
}

void CMacroMemento::UndoChange(IDesignerHost& host) {
    CUndoManager& history = host.GetUndoManager();
    host.LockNotifications();
    size_t undone = 0;  // the last `undone` steps are reverted
    try {
        // The counter moves on only after a step succeeded, so a failing step is not counted as
        // reverted. With three steps where steps_[0] fails, undone is 2 and the handler re-applies
        // steps_[1], then steps_[2].
        for (; undone < steps_.size(); ++undone) {
            steps_[steps_.size() - 1 - undone]->UndoChange(host);
            history.SetAddToSelection(true);
        }
        RunAfterChange(host);
    } catch (...) {
        // Back to the state the macro stood for: the reverted steps apply themselves again,
        // the earliest first.
        for (size_t i = steps_.size() - undone; i < steps_.size(); ++i)
            RunReportedTask("Undo", [&] { steps_[i]->RedoChange(host); });
        host.UnlockNotifications();
        throw;
    }
    host.UnlockNotifications();
}

void CMacroMemento::RedoChange(IDesignerHost& host) {
    CUndoManager& history = host.GetUndoManager();
    host.LockNotifications();
    size_t redone = 0;  // the first `redone` steps are re-applied
    try {
        for (; redone < steps_.size(); ++redone) {
            steps_[redone]->RedoChange(host);
            history.SetAddToSelection(true);
        }
        RunAfterChange(host);
    } catch (...) {
        // Reverts backwards from the last step that succeeded: when steps_[2] fails, redone is 2
        // and steps_[1] is undone before steps_[0].
        for (size_t i = redone; i > 0; --i)
            RunReportedTask("Redo", [&] { steps_[i - 1]->UndoChange(host); });
        host.UnlockNotifications();
        throw;
    }
    host.UnlockNotifications();
}

// Runs while the macro still holds the notification lock. Parents are compared by pointer, and
// steps without one are passed over.
void CMacroMemento::RunAfterChange(IDesignerHost& host) {
    std::vector<CDSObject*> parents;
    for (size_t i = steps_.size(); i > 0; --i) {
        CDSObject* p = steps_[i - 1]->parent;
        if (p && std::find(parents.begin(), parents.end(), p) == parents.end())
            parents.push_back(p);
    }
    for (CDSObject* p : parents) host.Notify(kChangeLayout, p);
}

// The list is cleared after the move, so the macro is left empty and not holding a null step.
std::unique_ptr<CMemento> CMacroMemento::TakeStep() {
    if (steps_.size() != 1) return nullptr;
    std::unique_ptr<CMemento> step = std::move(steps_.front());
    steps_.clear();
    return step;
}

void CMacroMemento::UndoAndDropFrom(size_t first, IDesignerHost& host) {
    while (steps_.size() > first) {
        // The step leaves the list before it runs, so one that fails is dropped as well and the
        // loop still ends.
        std::unique_ptr<CMemento> step = std::move(steps_.back());
        steps_.pop_back();
        RunReportedTask("Undo", [&] { step->Undo(host); });
    }
}

CObjectPropertyMemento::CObjectPropertyMemento(CDSObject& object, const CPropertyBase* property,
                                               int32_t refreshFlags, int32_t partCode)
    : partCode_(partCode), refreshFlags_(refreshFlags), property_(property) {
    // Path and state are both taken here, so the step must be made while the object is in the tree
    // and still unchanged.
    object.AppendObjectPath(path);
    object.SaveStateText(stateText, partCode);
}

void CObjectPropertyMemento::UndoChange(IDesignerHost& host) {
    IDSRoot* root = host.GetDesignRoot();
    CDSObject* object = root ? root->FindObjectByPath(path) : nullptr;
    if (!object)
        throw marvane::CvxException(
            u"The object that this step changed is no longer in the design.");
    // The present state is saved before anything is replaced: if saving throws, stateText still
    // holds the old state. The swap then comes before the load, so the same function serves as
    // redo, even after a load that failed.
    std::u16string present;
    object->SaveStateText(present, partCode_);
    std::u16string stored = std::move(stateText);
    stateText = std::move(present);
    RunReportedTask("Undo", [&] { object->LoadStateText(stored, partCode_); });
    if (object->GetSelectionMark() == 0) object->Select(host.GetUndoManager().AddsToSelection());
    bool rebuilt = object->ApplyPropertyRefresh(*this);
    if (property_ && (property_->GetOptions() & kOptionRelayout)) {
        // A rebuilt tree holds new objects: the path finds the one that stands for this one.
        if (rebuilt) {
            IDSRoot* now = host.GetDesignRoot();
            object = now ? now->FindObjectByPath(path) : nullptr;
        }
        if (object) object->Relayout();
    }
}

// ---- Recording entries ------------------------------------------------------------------------

void RecordStep(DSStepKind kind, CDSObject& object, int32_t argument) {
    CUndoManager* history = object.GetUndoManager();
    if (!history) return;
    history->AddMemento(CreateStepMemento(kind, object, argument));
}

// The plain function pointer and context keep the handlers out of the template, which only wraps a
// callable. Callers that must react to a failure test the result; the others carry on.
bool RunReportedTask(const char* task, void (*body)(void* context), void* context) {
    try {
        body(context);
        return true;
    } catch (const std::exception& e) {
        marvane::ShowTaskException(e, task);
    } catch (...) {
        marvane::ShowUnknownTaskException(task);
    }
    return false;
}

bool OmitsNestedTitleCells(const CDSObject& object) {
    const CUndoManager* history = object.GetUndoManager();
    return history && history->OmitsNestedTitleCells();
}

DSUndoMacroScope::DSUndoMacroScope(CUndoManager* history, bool notify) : history_(history) {
    if (history_) history_->BeginMacro(notify);
}

DSUndoMacroScope::~DSUndoMacroScope() {
    // A destructor lets nothing through: a failure of the close is reported.
    if (history_) RunReportedTask("Undo", [this] { history_->EndMacro(); });
}

void ApplyObjectFontWithUndo(CDSObject& object, std::unique_ptr<marvane::CmvFont> font) {
    ApplyObjectFontWithUndo(object, std::move(font), 0,
                            [](CDSObject& o, std::unique_ptr<marvane::CmvFont> f) {
                                o.SetFont(std::move(f));
                            });
}

void ApplyObjectFontWithUndo(CDSObject& object, std::unique_ptr<marvane::CmvFont> font,
                             int32_t fontPart, DSFontSetter setFont) {
    // The step is recorded first because it has to capture the font that setFont is about to
    // replace.
    RecordStep(DSStepKind::Font, object, fontPart);
    setFont(object, std::move(font));
    object.Invalidate();
    object.NotifyHost(kChangeUndo, nullptr);
}

// ---- The history ------------------------------------------------------------------------------

CUndoManager::CUndoManager(IDesignerHost& host) : host_(host) {}

CUndoManager::~CUndoManager() = default;

void CUndoManager::Clear() {
    steps_.clear();
    index_ = -1;
    byteTotal_ = 0;
}

void CUndoManager::AddMemento(std::unique_ptr<CMemento> step) {
    if (!step) return;
    if (macro_) {
        macro_->AddStep(std::move(step));
        return;
    }
    PushStep(std::move(step));
}

void CUndoManager::DropBack(size_t keep) {
    while (steps_.size() > keep) {
        // Subtracts the weight counted at the push, not a fresh GetSize: a property step swaps its
        // text on each run, so its present size may differ and the total would drift.
        byteTotal_ -= steps_.back().size;
        steps_.pop_back();
    }
}

void CUndoManager::PushStep(std::unique_ptr<CMemento> step) {
    if (!step) return;
    // Keeps the applied steps only. With five steps and index_ 2, three stay, two redoable ones
    // go, and the new step lands at index 3.
    DropBack(static_cast<size_t>(index_ + 1));
    int64_t size = step->GetSize();
    steps_.push_back({std::move(step), size});
    ++index_;
    byteTotal_ += size;
    // The limit is chosen again before each removal.
    size_t drop = 0;
    // Dropping a heavy old step can lift the limit again. Eight steps of 2.5 MiB whose oldest
    // weighs 1 MiB lose just that one: seven remain at 1.5 MiB, where the limit is 100.
    while (steps_.size() - drop > (byteTotal_ > kByteBudget ? kMaxStepsOverBudget : kMaxSteps)) {
        byteTotal_ -= steps_[drop].size;
        // Follows the removal so that index_ still names the same step once the front is erased in
        // one go.
        if (index_ >= 0) --index_;
        ++drop;
    }
    if (drop) steps_.erase(steps_.begin(), steps_.begin() + static_cast<ptrdiff_t>(drop));
    host_.SetModified();
    host_.MarkPreviewStale();
    host_.RaiseDataChange();
    host_.RefreshToolbarState();
}

void CUndoManager::BeginMacro(bool notify) {
    if (macroDepth_++ == 0) macro_ = std::make_unique<CMacroMemento>();
    // Remembers where this level's steps begin, which is what CancelMacro cuts back to.
    macroStarts_.push_back(macro_->StepCount());
    if (notify) {
        host_.LockNotifications();
        // Locks are counted over all levels and released together when the outermost level closes,
        // not as each inner one ends.
        ++macroLocks_;
    }
}

void CUndoManager::EndMacro() {
    if (macroDepth_ == 0) return;
    macroStarts_.pop_back();
    if (--macroDepth_ > 0) return;
    // The macro is moved out and the depth is already 0, so host callbacks during the push find no
    // macro open.
    std::unique_ptr<CMacroMemento> macro = std::move(macro_);
    int32_t locks = macroLocks_;
    macroLocks_ = 0;
    if (macro->StepCount() >= 2)
        PushStep(std::move(macro));
    else if (std::unique_ptr<CMemento> single = macro->TakeStep())
        PushStep(std::move(single));
    if (locks > 0) {
        host_.Notify(kChangeUndo, nullptr);
        for (int32_t i = 0; i < locks; ++i) host_.UnlockNotifications();
    }
}

void CUndoManager::CancelMacro() {
    if (macroDepth_ == 0) return;
    size_t first = macroStarts_.back();
    macroStarts_.pop_back();
    // The objects being restored are the selected ones: none of them leaves the selection.
    addToSelection_ = true;
    // If the outer level held two steps and this one added three, first is 2 and steps 4, 3 and 2
    // are undone; the outer two stay in the macro.
    macro_->UndoAndDropFrom(first, host_);
    addToSelection_ = false;
    if (--macroDepth_ > 0) return;
    macro_.reset();
    int32_t locks = macroLocks_;
    macroLocks_ = 0;
    if (locks > 0) {
        host_.Notify(kChangeUndo, nullptr);
        for (int32_t i = 0; i < locks; ++i) host_.UnlockNotifications();
    }
}

void CUndoManager::Undo() {
    if (index_ < 0 || IsMacroOpen()) return;
    // Cleared so that the first object selected replaces the old selection; each finished step
    // sets it again.
    addToSelection_ = false;
    CMemento& step = *steps_[static_cast<size_t>(index_)].step;
    // A failure returns before index_ moves, so the same step is tried again at the next Undo.
    if (!RunReportedTask("Undo", [&] { step.Undo(host_); })) return;
    --index_;
    host_.MarkPreviewStale();
    host_.RaiseDataChange();
    host_.RefreshToolbarState();
}

void CUndoManager::Redo() {
    if (!CanRedo() || IsMacroOpen()) return;
    addToSelection_ = false;
    // The step after index_ is the earliest undone one; index_ advances onto it only once it has
    // been re-applied.
    CMemento& step = *steps_[static_cast<size_t>(index_ + 1)].step;
    if (!RunReportedTask("Redo", [&] { step.Redo(host_); })) return;
    ++index_;
    host_.MarkPreviewStale();
    host_.RaiseDataChange();
    host_.RefreshToolbarState();
}

}  // namespace vexil
