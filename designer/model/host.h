// What the design model needs of the designer that hosts it, as narrow interfaces. The designer
// (its layout controller and windows) implements them; the model never includes a window
// header. One object implements the whole host (IDesignerHost); the dialogs are a service of
// their own that a host may lack, and a dialog asked for without one answers "not accepted".
//
// All of it runs on the designer's window thread; nothing here is locked.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

class CDSObject;
class CUndoManager;
class CVXReport;
class IDSRoot;

// Change words of the designer's notifications.
enum DSChange : uint32_t {
    kChangeSections = 0x01,   // the report's section structure (no sender)
    kChangeLayout = 0x02,     // a container's children or layout (sender: the container)
    kChangeObject = 0x04,     // an object's values (sender: the object)
    kChangeName = 0x08,       // an object's name (sender: the object)
    kChangeSelection = 0x10,  // the selection
    kChangeUndo = 0x20,       // an undoable edit, an undo or a redo (no sender)
    kChangeUnits = 0x40,      // units, margins or the design grid
};

// An item of the designer's explorer tree, as the designer hands it out.
using DSTreeItem = void*;

// Change notifications. While suspended (a count: each lock needs its unlock) notifications are
// queued in order; the last unlock delivers the queue.
class IDesignNotifications {
public:
    virtual ~IDesignNotifications() = default;
    // Delivers `change` with `sender` (null: none) to every observer whose interest mask
    // matches, or queues it while suspended.
    virtual void Notify(uint32_t change, CDSObject* sender) = 0;
    virtual void LockNotifications() = 0;
    virtual void UnlockNotifications() = 0;
};

// The designer's selection of design objects (the first is the primary one).
class IDesignSelection {
public:
    virtual ~IDesignSelection() = default;
    // Adds the object to the selection when `extend` is set, else makes it the only one.
    virtual void SelectObject(CDSObject& object, bool extend) = 0;
    // Takes the object out of the selection and clears its mark (nothing when not selected).
    virtual void RemoveFromSelection(CDSObject& object) = 0;
};

// What the design objects show of themselves.
class IDesignView {
public:
    virtual ~IDesignView() = default;
    // Repaints the whole layout window (background erased).
    virtual void RepaintDesigner() = 0;
    // Adds an item for the object under `parent` in the explorer tree; the new item.
    virtual DSTreeItem AddObjectToExplorerTree(DSTreeItem parent, CDSObject& object) = 0;
    virtual void AddObjectToInspectorList(CDSObject& object) = 0;
    // Whether the designer shows localized type and property names (else the English ones).
    virtual bool ShowsLocalizedNames() const = 0;
    // The designer's option word (VXDesignerOption bits).
    virtual uint32_t GetOptions() const = 0;
};

// The document the design tree stands for.
class IDesignDocument {
public:
    virtual ~IDesignDocument() = default;
    // The modified mark that posting and the Dirty property read.
    virtual void SetModified() = 0;
    // The preview no longer shows the design: the next preview regenerates it.
    virtual void MarkPreviewStale() = 0;
    // The designer control's DataChange event.
    virtual void RaiseDataChange() = 0;
    // Raises InspectorChange and refreshes the enabled and pressed toolbar buttons.
    virtual void RefreshToolbarState() = 0;
    // Rebuilds the whole design tree from the engine report: every design object is replaced.
    virtual void RebuildDesignTree() = 0;
    // The engine report that only carries values: state texts are written and read through it,
    // and it is reset to empty after each use.
    virtual CVXReport& GetScratchReport() = 0;
    // The current design root (null while there is none).
    virtual IDSRoot* GetDesignRoot() = 0;
    // The designer's undo history.
    virtual CUndoManager& GetUndoManager() = 0;
};

// What a modal dialog gives back: the edited text, when the user confirmed.
struct DSDialogResult {
    bool accepted = false;
    std::u16string text;
};

// The designer's modal dialogs that the property lists open.
class IDesignDialogs {
public:
    virtual ~IDesignDialogs() = default;
    // The text dialog: the text to edit (line feeds shown as line breaks); accepted only when
    // the user confirmed a changed text.
    virtual DSDialogResult ShowTextLoadDialog(const std::u16string& text) = 0;
};

class IDesignerHost : public IDesignNotifications,
                      public IDesignSelection,
                      public IDesignView,
                      public IDesignDocument {
public:
    // The dialog service; null while the designer offers none.
    virtual IDesignDialogs* GetDialogs() { return nullptr; }
};

}  // namespace vexil
