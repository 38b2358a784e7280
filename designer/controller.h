// The designer's layout controller: the change broadcast to the designer's observers and the
// bookkeeping of a mouse press and drag on the design surface.
//
// Broadcast: whoever changes the design sends a change word (DSChange bits of
// designer/model/host.h), optionally about one object (CurrentSender). Each observer has an
// interest mask and receives the word masked by it. While notifications are locked (nestable;
// the undo macros take the lock while they collect steps) words are queued; at the last unlock
// the words about objects are delivered one by one in their order, then the object-less words
// merged into one. An observer that locks while a queued word reaches it gets the remaining
// object words queued again, delivered at its unlock. Observers may be added, removed and may
// broadcast during a delivery. Designer window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vexil {

class CDSObject;
class CDSSelection;
class IDesignerView;

// The mouse states of the design surface: usual, controls selected, creating a control, inside
// a free grid (which keeps the grid it works on).
// None only between ClearMouseState and the next state (a design tree being replaced).
enum class DSMouseState : int32_t { None, Usual, Selected, Creating, FreeGrid };

// An observer of the controller's change words. OnNotify calls the operations for the bits of
// the (already masked) word: sections (0x01), else children (0x02); data binding (0x04); rename
// (0x08); selection (0x10), else property (0x20); metrics (0x40).
class CdsObserverBase {
public:
    virtual ~CdsObserverBase() = default;
    virtual void OnSelectionChanged() {}
    virtual void OnPropertyChanged() {}
    virtual void OnDataBindingChanged() {}
    virtual void OnMetricsChanged() {}
    virtual void OnSectionsChanged() {}
    virtual void OnChildrenChanged() {}
    virtual void OnObjectRenamed() {}
    void OnNotify(uint32_t word);
};

// A point of a section window, in pixels.
struct DSPixelPoint {
    int32_t x = 0, y = 0;
};

class CLayoutController {
public:
    explicit CLayoutController(IDesignerView& view);
    ~CLayoutController();
    CLayoutController(const CLayoutController&) = delete;
    CLayoutController& operator=(const CLayoutController&) = delete;

    IDesignerView& GetView() const { return view_; }
    CDSSelection& GetSelection() const { return *selection_; }
    // The design report now designed (the sub-report's while one is entered); null for none.
    void SetDesignReport(CDSObject* report) { designReport_ = report; }
    CDSObject* GetDesignReport() const { return designReport_; }

    // ---- Mouse states ----
    DSMouseState GetMouseState() const { return mouseState_; }
    // Nothing when the state is current; the free-grid state lets go of its grid when it stops
    // being current.
    void SetMouseState(DSMouseState state);
    // No state, the free-grid state without a grid, an empty selection (before a design tree is
    // dropped).
    void ClearMouseState();
    // The usual state, no press or drag, the design report alone selected.
    void ResetToUsualState();
    // While a control is being created: the state that fits the selection.
    void CancelInsertControl();
    // The free-grid state made current, working on the grid.
    void ActivateFreeGrid(CDSObject& grid);
    CDSObject* GetFreeGridStateGrid() const { return freeGrid_; }
    void SetFreeGridStateGrid(CDSObject* grid) { freeGrid_ = grid; }

    // ---- Change broadcast ----
    // Appends the pair; the same observer may be listed twice.
    void AddObserver(CdsObserverBase& observer, uint32_t mask);
    // Appends the pair unless the observer is listed already.
    void AddObserverOnce(CdsObserverBase& observer, uint32_t mask);
    // Removes the first pair of the observer; nothing when it is not listed.
    void RemoveObserver(CdsObserverBase& observer);
    // Broadcasts the word about CurrentSender (queued while locked).
    void Notify(uint32_t word);
    // Notify with CurrentSender = sender, then none again.
    void NotifyObject(uint32_t word, CDSObject* sender);
    void LockNotifications();
    void UnlockNotifications();
    int32_t GetLockCount() const { return lockCount_; }
    // The object the word being delivered is about; null for object-less words.
    CDSObject* CurrentSender = nullptr;

    // ---- Press and drag ----
    // A press on a section or cell at the point: no drag yet.
    void RecordButtonDown(CDSObject& pressed, DSPixelPoint point);
    // Whether the point of the pressed object lies outside the drag rectangle around the press.
    bool IsBeyondDragThreshold(const CDSObject& object, DSPixelPoint point) const;
    // The drag begun: the mouse captured for the pressed object.
    void BeginDrag();
    // The mouse's point during a drag.
    void DragMove(DSPixelPoint point);
    // With a press recorded: no drag, no press, the capture released.
    void CancelDrag();
    // How far the mouse moved since the press, in design units at the zoom (1 = 100 %).
    void GetDragOffset(int32_t& dx, int32_t& dy) const;
    void SetZoom(double zoom) { zoom_ = zoom > 0 ? zoom : 1.0; }
    bool IsDragging() const { return dragging_; }
    CDSObject* GetPressedObject() const { return pressed_; }

private:
    struct Observer {
        CdsObserverBase* observer;
        uint32_t mask;
    };
    struct Queued {
        CDSObject* sender;
        uint32_t word;
    };
    void Deliver(uint32_t word);

    IDesignerView& view_;
    int32_t lockCount_ = 0;
    int32_t delivering_ = 0;  // deliveries running (observers may broadcast)
    bool dragging_ = false;
    DSPixelPoint press_, current_;
    CDSObject* pressed_ = nullptr;
    double zoom_ = 1.0;
    CDSObject* designReport_ = nullptr;
    DSMouseState mouseState_ = DSMouseState::Usual;
    CDSObject* freeGrid_ = nullptr;
    std::unique_ptr<CDSSelection> selection_;
    std::vector<Queued> queue_;
    std::vector<Observer> observers_;
};

}  // namespace vexil
