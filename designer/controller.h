// The designer's layout controller: the design host of the design tree (IDesignerHost), with the
// change broadcast to the designer's observers, the selection, the undo history, the clipboard
// context and the scratch report, and the bookkeeping of a mouse press and drag on the design
// surface.
//
// Host: the windows are reached through IDesignerView, the hosting program through
// IDesignerEvents, the design tree's owner (engine reports, rebuilding and replacing the tree)
// through IDesignTreeOwner; the designer's settings the model reads are the controller's
// DSDesignerSettings. The selection drops every design object that is destroyed.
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
#include <string>
#include <vector>

#include "designer/model/gridcommands.h"
#include "designer/model/host.h"

namespace vexil {

class CCopyCutPasteContext;
class CDSObject;
class CDSSelection;
class CUndoManager;
class CVXReport;
class IDesignClipboard;
class IDesignerEvents;
class IDesignerView;

// What the design tree's owner does for the host: the engine reports around the design, and the
// tree rebuilt or replaced.
class IDesignTreeOwner {
public:
    virtual ~IDesignTreeOwner() = default;
    // Every design object replaced by a tree built from the engine report.
    virtual void RebuildDesignTree() = 0;
    // The current design report's engine report takes over `content`; a tree built from it
    // replaces the current one.
    virtual void ReplaceDesignReport(CVXReport& content) = 0;
    // The first non-empty connection text of the engine reports around the design.
    virtual std::u16string FindOuterConnectionString() = 0;
    virtual CVXReport* GetMainEngineReport() = 0;
    // The designer's zoom factor (1.0 = 100 %).
    virtual double GetZoomFactor() const { return 1.0; }
    // Whether a sub-report is entered (the design report is not the root's).
    virtual bool IsDesigningSubReport() const = 0;
    // Leaves the entered sub-report: its design is written back and the report around it
    // designed again.
    virtual void ExitSubReport() = 0;
};

// The designer's settings that the design objects read.
struct DSDesignerSettings {
    uint32_t options = 0xFFFFFFFF;  // VXDesignerOption bits
    bool onlyLayout = false;        // no delete, insert, generation or data dialogs
    bool asNativeUI = true;         // localized type and property names
    bool asDetailGridWidth = true;  // the surface widens for a wide detail grid
    bool viewFloatSection = false;  // page design shows the float section
    int32_t viewMode = 1;           // VXDesignerViewMode
    uint32_t designGridColor = 0x9998AC;
    uint32_t designEdgeColor = 0xD8E9EC;
    // Marked by every step entering the history; cleared by the tree's owner.
    bool dirty = false;
    bool previewStale = false;
};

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

// A mouse state of the design surface: what the controller forwards of the section windows'
// mouse and keys while the state is current. Flags: 1 Shift, 2 Alt, 4 Ctrl, 8 left button,
// 0x10 right button. The base takes nothing: no drag, no key.
class InterfaceLayoutState {
public:
    virtual ~InterfaceLayoutState() = default;
    // Whether a drag may begin at the recorded press; the state remembers what it drags.
    virtual bool CanBeginDrag() { return false; }
    // Draws the drag feedback at the controller's current point with XOR: drawn again, erased.
    virtual void DrawDragFeedback() {}
    // Applies the drag that ended at the controller's current point.
    virtual void EndDrag() {}
    virtual void OnDoubleClick(uint32_t /*flags*/, DSPixelPoint /*point*/) {}
    virtual void OnButtonDown(CDSObject& /*section*/, uint32_t /*flags*/, DSPixelPoint /*point*/) {}
    // A release without a drag.
    virtual void OnButtonUp(uint32_t /*flags*/, DSPixelPoint /*point*/) {}
    // The caller presets `handled` to true; a key the state does not take sets it to false.
    virtual void OnKeyDown(uint32_t /*modifiers*/, uint32_t /*key*/, bool& handled) {
        handled = false;
    }
    virtual void OnSetCursor(CDSObject& /*section*/, DSPixelPoint /*point*/) {}
};

class CLayoutController : public IDesignerHost, public IDSDetailGridCommands {
public:
    CLayoutController(IDesignerView& view, IDesignerEvents& events, IDesignClipboard& clipboard);
    ~CLayoutController() override;
    CLayoutController(const CLayoutController&) = delete;
    CLayoutController& operator=(const CLayoutController&) = delete;

    IDesignerView& GetView() const { return view_; }
    IDesignerEvents& GetEvents() const { return events_; }
    CDSSelection& GetSelection() const { return *selection_; }
    CCopyCutPasteContext& GetClipboardContext() const { return *clipboard_; }
    // The design report now designed (the sub-report's while one is entered); null for none.
    void SetDesignReport(CDSObject* report) { designReport_ = report; }
    CDSObject* GetDesignReport() const { return designReport_; }
    // Null while the designer has no design tree owner: rebuilding and replacing are refused.
    void SetTreeOwner(IDesignTreeOwner* owner) { owner_ = owner; }
    IDesignTreeOwner* GetTreeOwner() const { return owner_; }
    DSDesignerSettings& Settings() { return settings_; }
    const DSDesignerSettings& Settings() const { return settings_; }
    // Set before each BeforeDoAction; a host clears it during the event to cancel the action.
    void SetDefaultAction(bool value) { defaultAction_ = value; }
    bool GetDefaultAction() const { return defaultAction_; }
    // Whether the action code has a row in the action table (enabled or not).
    static bool HasActionRow(int32_t action);

    // ---- IDesignerHost ----
    void Notify(uint32_t change, CDSObject* sender) override { NotifyObject(change, sender); }
    void SelectObject(CDSObject& object, bool extend) override;
    // Also lets go of the object as the pressed one and as the free-grid state's grid; the
    // design report leaving stops being the report the selection falls back to.
    void RemoveFromSelection(CDSObject& object) override;
    void BeginSelectionUpdate() override;
    void EndSelectionUpdate() override;
    std::vector<CDSObject*> GetSelectedObjects() const override;
    void RepaintDesigner() override;
    DSTreeItem AddObjectToExplorerTree(DSTreeItem parent, CDSObject& object) override;
    void AddObjectToInspectorList(CDSObject& object) override;
    bool ShowsLocalizedNames() const override { return settings_.asNativeUI; }
    uint32_t GetOptions() const override { return settings_.options; }
    // The tree owner's zoom; the one SetZoom gave while there is no owner.
    double GetZoom() const override { return owner_ ? owner_->GetZoomFactor() : zoom_; }
    int32_t GetViewMode() const override { return settings_.viewMode; }
    uint32_t GetGridDotColor() const override { return settings_.designGridColor; }
    uint32_t GetEdgeColor() const override { return settings_.designEdgeColor; }
    bool IsShiftDown() const override;
    int32_t GetPanelWidth() const override;
    void InvalidatePanelRect(const VXRect& rect, bool erase) override;
    void MarkOnHorzRuler(int32_t first, int32_t second) override;
    void MarkOnVertRuler(int32_t first, int32_t second) override;
    void DestroySectionWindows() override;
    void RebuildSectionWindows() override;
    void UpdateLayout() override;
    size_t GetSelectionCount() const override;
    bool BlocksInsertion() const override { return settings_.onlyLayout; }
    bool IsFreeLayout() const override { return settings_.viewMode == 2; }
    bool WidensForDetailGrid() const override { return settings_.asDetailGridWidth; }
    bool ShowsFloatSection() const override { return settings_.viewFloatSection; }
    bool IsOnlyLayout() const override { return settings_.onlyLayout; }
    bool IsActionEnabled(int32_t action) override;
    void DoAction(int32_t action) override;
    std::u16string FindOuterConnectionString() override;
    CVXReport* GetMainEngineReport() override;
    // Posts the control's object path to the designer window (IDesignerView).
    void RequestSubReportDesign(CDSObject& control) override;
    void SetModified() override {
        settings_.dirty = true;
        ++changeStamp_;
    }
    void MarkPreviewStale() override { settings_.previewStale = true; }
    void RaiseDataChange() override;
    // The toolbar reads its states again and the host hears InspectorChange.
    void RefreshToolbarState() override;
    void RebuildDesignTree() override;
    void ReplaceDesignReport(CVXReport& content) override;
    CVXReport& GetScratchReport() override { return *scratch_; }
    IDSRoot* GetDesignRoot() override;
    CUndoManager& GetUndoManager() override { return *history_; }
    IDesignDialogs* GetDialogs() override;

    // ---- IDSDetailGridCommands (editops.h) ----
    CDSColumn* InsertColumnWithUndo(CDSDetailGrid& grid) override;
    void DeleteColumnsWithUndo(const std::vector<CDSColumn*>& columns) override;
    CDSGroup* AddGroupWithUndo(CDSDetailGrid& grid) override;
    void MoveGroupWithUndo(CDSGroup& group, int32_t position) override;

    // ---- Edits ----
    // Deletes the selected objects (what each stands for) in one undo step, then selects the
    // object that took the last one's place, or its parent; a failure is reported under
    // "EditDelete" and what was deleted before it stays. Nothing under OnlyLayout.
    void EditDelete();
    // In the active text editor its whole text; otherwise adds to the selection, as one change,
    // by the selection's kind: the report's controls, each selected section's controls (controls
    // of free-grid cells never); for a control in a free-grid cell the controls of every cell of
    // its grid, for another control its section's; the detail grid's columns; a cell's band's
    // cells, a band's cells; the groups; a recordset's or a field's recordset's fields; the
    // parameters; the chart's three axes or its series; the free grid's columns, rows or cells.
    // Other kinds add nothing.
    void EditSelectAll();
    // Every selected control in selection order to the back (first of its cell) or the front
    // (last), in one undo step; then change 0x02 about the first control's cell.
    void ChangeZOrder(bool toBack);
    // The font size of every selected object in one undo step, while the font actions apply.
    void SetObjectFontPoint(double size);
    // The font face likewise.
    void SetObjectFontName(const std::u16string& name);
    // The back (fore) colour of every selected object in one undo step, by each object's kind;
    // nothing while an object is locked against everything.
    void SetObjectBackColor(uint32_t color);
    void SetObjectForeColor(uint32_t color);
    // The selection's text alignment and orientation; -1 where they do not apply.
    int32_t GetObjectTextAlign() const;
    int32_t GetObjectTextOrientation() const;
    // The selected controls changed into controls of the type (one undo step); a failure is
    // reported under "ChangeControlType". Whether anything changed.
    bool ChangeSelectedControlType(int32_t controlType);

    // ---- Keys ----
    // Modifier bits: 1 Shift, 2 Alt, 4 Ctrl. Esc selects the first selected object's parent
    // (not past the design report), Delete deletes; both keep `handled` as the caller preset it.
    // Any other key goes to the current mouse state; one it does not take, with Ctrl, is a
    // shortcut: A selects all, C copies, V pastes, X cuts, Y redoes, Z undoes; anything else is
    // not handled.
    void OnKeyDown(uint32_t modifiers, uint32_t key, bool& handled);

    // ---- Mouse states ----
    // The state objects: each does nothing until the designer window installs its own (null
    // puts back one that does nothing). The current one gets the forwarded calls.
    void SetStateObject(DSMouseState which, std::unique_ptr<InterfaceLayoutState> state);
    InterfaceLayoutState& GetStateObject(DSMouseState which) const;
    // Null while no state is current.
    InterfaceLayoutState* GetCurrentState() const;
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
    void LockNotifications() override;
    void UnlockNotifications() override;
    int32_t GetLockCount() const { return lockCount_; }
    // Counts the broadcasts (queued ones too) and the recorded steps: the selection keeps its
    // lock answers only while this stays the same. A lock changes only through an edit, which
    // records its step and broadcasts.
    uint64_t GetChangeStamp() const { return changeStamp_; }
    // The object the word being delivered is about; null for object-less words.
    CDSObject* CurrentSender = nullptr;

    // ---- Press and drag ----
    // A press on a section or cell at the point: no drag yet.
    void RecordButtonDown(CDSObject& pressed, DSPixelPoint point);
    // Whether the point of the pressed object lies outside the drag rectangle around the press.
    bool IsBeyondDragThreshold(const CDSObject& object, DSPixelPoint point) const;
    // To the current state.
    void OnButtonDown(CDSObject& object, uint32_t flags, DSPixelPoint point);
    void OnDoubleClick(uint32_t flags, DSPixelPoint point);
    void OnSetCursor(CDSObject& section, DSPixelPoint point);
    // When the current state agrees (CanBeginDrag): the mouse captured for the pressed object,
    // the drag begun and its feedback drawn. Nothing without a press or during a drag.
    void BeginDrag();
    // The mouse's point during a drag; the feedback erased at the old point and drawn at it.
    void DragMove(DSPixelPoint point);
    // The feedback erased, the point taken, the state's EndDrag, then CancelDrag.
    void EndDrag(DSPixelPoint point);
    // A release without a drag: the state's OnButtonUp, then CancelDrag.
    void OnButtonUp(uint32_t flags, DSPixelPoint point);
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
    IDesignerEvents& events_;
    IDesignTreeOwner* owner_ = nullptr;
    DSDesignerSettings settings_;
    bool defaultAction_ = true;
    int32_t lockCount_ = 0;
    uint64_t changeStamp_ = 0;
    int32_t delivering_ = 0;  // deliveries running (observers may broadcast)
    bool dragging_ = false;
    DSPixelPoint press_, current_;
    CDSObject* pressed_ = nullptr;
    double zoom_ = 1.0;
    CDSObject* designReport_ = nullptr;
    DSMouseState mouseState_ = DSMouseState::Usual;
    CDSObject* freeGrid_ = nullptr;
    // Made in this order, deleted in the reverse one.
    std::unique_ptr<CVXReport> scratch_;
    std::unique_ptr<CCopyCutPasteContext> clipboard_;
    std::unique_ptr<CUndoManager> history_;
    // Usual, selected, creating, free grid (DSMouseState - 1).
    std::unique_ptr<InterfaceLayoutState> states_[4];
    std::unique_ptr<CDSSelection> selection_;
    std::vector<Queued> queue_;
    // While EditDelete runs: the objects it still has to reach; destroyed ones become null.
    std::vector<CDSObject*>* tracked_ = nullptr;
    std::vector<Observer> observers_;
};

}  // namespace vexil
