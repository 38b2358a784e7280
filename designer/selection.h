// The designer's selection: the selected design objects in the order they were selected. The
// first is the primary object (its kind is the selection's kind, the anchor of alignments), the
// last the most recent. The selection keeps every object's selection mark (0 not selected, 1
// selected, 2 the most recent of two or more), picks the controller's mouse state that fits and
// broadcasts change word 0x10. It is never empty for long: losing the last object selects the
// design report; only Clear (a design tree dropped) empties it. Designer window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexil {

class CDSObject;
class CLayoutController;

class CDSSelection {
public:
    explicit CDSSelection(CLayoutController& controller) : controller_(controller) {}

    // ---- Queries ----
    // The first object's kind (VXSelectionObjectType); 1 (report) when empty.
    int32_t GetObjectType() const;
    bool IsSingle() const { return objects_.size() == 1; }
    bool IsMultiControlSelection() const;
    size_t GetCount() const { return objects_.size(); }
    CDSObject& GetObject(size_t i) const { return *objects_[i]; }
    CDSObject* GetFirst() const { return objects_.empty() ? nullptr : objects_.front(); }
    CDSObject* GetLast() const { return objects_.empty() ? nullptr : objects_.back(); }
    const std::vector<CDSObject*>& GetObjects() const { return objects_; }
    bool Contains(const CDSObject& object) const;

    // ---- Locks over the listed objects ----
    bool AllUnlocked() const;
    bool AnyObjectLocked() const;
    bool AnyDataLocked() const;
    bool AnyDataActionLocked() const;
    // The two the action table asks most are kept until the list changes or the controller's
    // change stamp moves (CLayoutController::GetChangeStamp).
    bool AnyFullyLocked() const;
    // Every object unlocked and deletable; true when empty.
    bool AllSelectedDeletable() const;

    // ---- Changes ----
    // Without `extend`, or for an object of another kind, the object alone; with it, appended
    // (an already selected one moves to the end). Free-grid parts of another grid than the
    // first object's are ignored while extending.
    void Select(CDSObject& object, bool extend);
    void SelectOnly(CDSObject& object) { Select(object, false); }
    // The design report alone; nothing when it is already the only object.
    void SelectReport();
    // The objects as one change (one broadcast); an empty list selects the report.
    void SelectList(const std::vector<CDSObject*>& objects);
    // Takes the object out; the report is selected when nothing is left.
    void Remove(CDSObject& object);
    void RemoveList(const std::vector<CDSObject*>& objects);
    // Empties the list without a broadcast.
    void Clear();
    // A batch: the broadcast waits for EndUpdate (batches do not nest).
    void BeginUpdate() { inBatch_ = true; }
    void EndUpdate();
    // Makes the controller's mouse state the one that fits the selection: one free grid or a
    // free grid's parts its free-grid state, other controls the selected state, else usual.
    void PickMouseState();

private:
    void SelectImpl(CDSObject& object, bool extend);
    // After a change: the selection's broadcast, or, in a batch, a note for its end.
    void NotifyChanged();
    void UpdateMouseState(int32_t previousKind);
    // The last object's mark after a removal.
    void FixLastMark();
    void TakeOut(CDSObject& object);
    // Whether the lock question answers true for any listed object.
    bool AnyIs(bool (CDSObject::*question)() const) const;

    // The kept lock answers, and the list version and change stamp they hold for.
    struct LockSummary {
        uint64_t version = ~uint64_t{0}, stamp = ~uint64_t{0};
        bool anyFullyLocked = false, allDeletable = true;
    };
    const LockSummary& Summary() const;

    CLayoutController& controller_;
    uint64_t version_ = 0;  // counts the changes of the list
    mutable LockSummary summary_;
    bool inBatch_ = false;
    bool changedInBatch_ = false;
    std::vector<CDSObject*> objects_;
};

}  // namespace vexil
