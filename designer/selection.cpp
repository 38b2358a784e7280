/*
 * Keeps the ordered list of selected objects in step with each object's mark, the list version and
 * the controller's mouse state. Selecting goes through SelectImpl, which replaces or extends the
 * list, sets the marks, raises version_, fits the mouse state and then calls NotifyChanged.
 * Removing goes through TakeOut and then FixLastMark, which falls back to the design report when
 * nothing is left. In a batch NotifyChanged only notes the change, and EndUpdate sends the one
 * broadcast. The kept lock answers depend on version_, so code that changes objects_ must raise it
 * too.
 */
#include "designer/selection.h"

#include <algorithm>

#include "designer/controller.h"
#include "designer/model/controls.h"
#include "designer/model/host.h"
#include "designer/model/object.h"
#include "designer/view.h"

namespace vexil {

namespace selection_detail {

constexpr int32_t kKindReport = 1;
constexpr int32_t kKindControl = 6;
constexpr int32_t kKindFreeGridColumn = 50;
constexpr int32_t kKindFreeGridRow = 51;
constexpr int32_t kKindFreeGridCell = 52;
constexpr int32_t kControlFreeGrid = 13;

// The free grid of a free-grid part (column, row: the parent; cell: the parent's parent).
CDSObject* FreeGridOf(const CDSObject& part) {
    // A cell's parent stands between it and the grid, so a cell goes up one level more; a cell
    // without a parent gives null.
    CDSObject* parent = part.GetParentObject();
    if (part.GetObjectType() == kKindFreeGridCell && parent) return parent->GetParentObject();
    return parent;
}

// The free grid when the object is a free-grid control.
CDSObject* AsFreeGridControl(CDSObject& object) {
    auto* control = dynamic_cast<CDSControl*>(&object);
    return control && control->GetControlType() == kControlFreeGrid ? control : nullptr;
}

bool IsFreeGridPart(int32_t kind) {
    return kind == kKindFreeGridColumn || kind == kKindFreeGridRow || kind == kKindFreeGridCell;
}

}  // namespace selection_detail

using namespace selection_detail;

int32_t CDSSelection::GetObjectType() const {
    return objects_.empty() ? kKindReport : objects_.front()->GetObjectType();
}

bool CDSSelection::IsMultiControlSelection() const {
    // SelectImpl starts the list anew for an object of another kind, so the kind of the first
    // object holds for all of them.
    return GetObjectType() == kKindControl && objects_.size() >= 2;
}

bool CDSSelection::Contains(const CDSObject& object) const {
    return std::find(objects_.begin(), objects_.end(), &object) != objects_.end();
}

bool CDSSelection::AnyIs(bool (CDSObject::*question)() const) const {
    return std::any_of(objects_.begin(), objects_.end(),
                       [question](const CDSObject* o) { return (o->*question)(); });
}

bool CDSSelection::AllUnlocked() const {
    return std::all_of(objects_.begin(), objects_.end(),
                       [](const CDSObject* o) { return o->IsUnlocked(); });
}

bool CDSSelection::AnyObjectLocked() const {
    return AnyIs(&CDSObject::IsObjectLocked);
}

bool CDSSelection::AnyDataLocked() const {
    return AnyIs(&CDSObject::IsDataLocked);
}

bool CDSSelection::AnyDataActionLocked() const {
    return AnyIs(&CDSObject::IsDataActionLocked);
}

const CDSSelection::LockSummary& CDSSelection::Summary() const {
    const uint64_t stamp = controller_.GetChangeStamp();
    // The kept version and stamp start as all ones, so the first question computes the answers;
    // later ones do so only after version_ or the stamp has moved.
    if (summary_.version == version_ && summary_.stamp == stamp) return summary_;
    summary_.version = version_;
    summary_.stamp = stamp;
    summary_.anyFullyLocked = AnyIs(&CDSObject::IsAllLocked);
    summary_.allDeletable = std::all_of(objects_.begin(), objects_.end(), [](CDSObject* o) {
        return o->IsUnlocked() && o->GetDeleteTarget() != nullptr;
    });
    return summary_;
}

bool CDSSelection::AnyFullyLocked() const {
    return Summary().anyFullyLocked;
}

bool CDSSelection::AllSelectedDeletable() const {
    return Summary().allDeletable;
}

void CDSSelection::Select(CDSObject& object, bool extend) {
    SelectImpl(object, extend);
}

void CDSSelection::SelectImpl(CDSObject& object, bool extend) {
    // Read before the list is touched, because UpdateMouseState compares it with the kind after
    // the change.
    const int32_t previous = GetObjectType();
    const int32_t kind = object.GetObjectType();
    if (extend && kind == previous && !objects_.empty()) {
        // Parts of two free grids never stand in one selection.
        if (IsFreeGridPart(kind) && FreeGridOf(object) != FreeGridOf(*objects_.front())) return;
    } else {
        for (CDSObject* o : objects_) o->SetSelectionMark(0);
        objects_.clear();
    }
    // Taken out first, so that a reselected object moves to the end without standing in the list
    // twice: extending A, B with A gives B, A with marks 1 and 2, and B is now the primary object.
    if (object.GetSelectionMark() != 0 || Contains(object)) TakeOut(object);
    // The former last object goes down to 1 before the new one gets 2, which keeps a single 2 in
    // the list.
    if (!objects_.empty()) objects_.back()->SetSelectionMark(1);
    object.SetSelectionMark(objects_.empty() ? 1 : 2);
    objects_.push_back(&object);
    ++version_;
    UpdateMouseState(previous);
    NotifyChanged();
}

// Leaves the marks of the other objects alone and broadcasts nothing; the callers do both
// afterwards.
void CDSSelection::TakeOut(CDSObject& object) {
    auto it = std::find(objects_.begin(), objects_.end(), &object);
    if (it != objects_.end()) objects_.erase(it);
    object.SetSelectionMark(0);
    ++version_;
}

void CDSSelection::NotifyChanged() {
    if (inBatch_) {
        changedInBatch_ = true;
        return;
    }
    controller_.NotifyObject(kChangeSelection, nullptr);
    changedInBatch_ = false;
    controller_.RefreshToolbarState();
}

void CDSSelection::SelectReport() {
    // Without a design report the selection stays as it is.
    CDSObject* report = controller_.GetDesignReport();
    if (!report) return;
    if (objects_.size() == 1 && objects_.front() == report) return;
    const int32_t previous = GetObjectType();
    Clear();
    report->SetSelectionMark(1);
    objects_.push_back(report);
    ++version_;
    UpdateMouseState(previous);
    NotifyChanged();
}

void CDSSelection::SelectList(const std::vector<CDSObject*>& objects) {
    if (objects.empty()) {
        SelectReport();
        return;
    }
    inBatch_ = true;
    bool first = true;
    // An object of another kind than those before it drops them, and a repeated one moves to the
    // end. The entries must not be null.
    for (CDSObject* o : objects) {
        SelectImpl(*o, !first);
        first = false;
    }
    EndUpdate();
}

void CDSSelection::EndUpdate() {
    // Lowered first, otherwise NotifyChanged would only take another note.
    inBatch_ = false;
    if (changedInBatch_) NotifyChanged();
}

void CDSSelection::FixLastMark() {
    if (objects_.empty()) {
        SelectReport();
        return;
    }
    // The object that is now last may still carry 1: with A, B, C at 1, 1, 2, taking out C leaves
    // B last, and it is raised to 2. A lone object goes back to 1.
    objects_.back()->SetSelectionMark(objects_.size() == 1 ? 1 : 2);
    NotifyChanged();
}

void CDSSelection::Remove(CDSObject& object) {
    if (!Contains(object)) return;
    TakeOut(object);
    FixLastMark();
}

void CDSSelection::RemoveList(const std::vector<CDSObject*>& objects) {
    bool removed = false;
    controller_.LockNotifications();
    for (CDSObject* o : objects)
        if (o && Contains(*o)) {
            TakeOut(*o);
            removed = true;
        }
    // Unlocked before FixLastMark, so that its broadcast, one for the whole list, comes after the
    // lock has ended.
    controller_.UnlockNotifications();
    if (removed) FixLastMark();
}

void CDSSelection::Clear() {
    for (CDSObject* o : objects_) o->SetSelectionMark(0);
    objects_.clear();
    ++version_;
}

void CDSSelection::UpdateMouseState(int32_t previousKind) {
    const int32_t kind = GetObjectType();
    const DSMouseState current = controller_.GetMouseState();
    CDSObject* first = GetFirst();
    // A new kind picks the state anew. Within one kind only controls may need another state, for
    // example when a second control joins a lone free grid.
    bool change = kind != previousKind;
    if (!change && first) {
        if (kind == kKindControl) {
            CDSObject* grid = objects_.size() == 1 ? AsFreeGridControl(*first) : nullptr;
            if (grid) {
                change =
                    current != DSMouseState::FreeGrid || controller_.GetFreeGridStateGrid() != grid;
            } else {
                change = current != DSMouseState::Selected;
            }
        } else if (IsFreeGridPart(kind)) {
            // The mouse state is kept; only its grid is renewed, as the new part may belong to a
            // different one.
            controller_.SetFreeGridStateGrid(FreeGridOf(*first));
        }
    }
    if (change) PickMouseState();
}

void CDSSelection::PickMouseState() {
    const int32_t kind = GetObjectType();
    CDSObject* first = GetFirst();
    if (first && kind == kKindControl) {
        // A free grid counts only when it stands alone; among several controls it is treated like
        // the others.
        if (CDSObject* grid = objects_.size() == 1 ? AsFreeGridControl(*first) : nullptr)
            controller_.ActivateFreeGrid(*grid);
        else
            controller_.SetMouseState(DSMouseState::Selected);
    } else if (first && IsFreeGridPart(kind)) {
        controller_.SetFreeGridStateGrid(FreeGridOf(*first));
        controller_.SetMouseState(DSMouseState::FreeGrid);
    } else {
        controller_.SetMouseState(DSMouseState::Usual);
    }
}

}  // namespace vexil
