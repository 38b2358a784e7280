// What the design model needs of the designer that hosts it, as narrow interfaces. The designer
// (its layout controller and windows) implements them; the model never includes a window
// header. One object implements the whole host (IDesignerHost): notifications, selection, the
// explorer and inspector, the design surface (zoom, view mode, rulers, the section windows that
// attach themselves to their sections), the designer's actions and the document. The dialogs and
// the data sources of the data tools are services of their own that a host may lack: a dialog
// asked for without one answers "not accepted", a data source "none".
//
// All of it runs on the designer's window thread; nothing here is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/controls/graphics.h"

namespace vexil {

class CDSImageList;
class CDSObject;
class CUndoManager;
class CVXReport;
class IDSQuickEditWindows;
class IDSRoot;
struct DSQueryDialog;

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

// Rectangles and points of the design surface, in window pixels or in design units (1/256
// screen pixel at 100 % zoom) as the user of one says: the engine's (left and top inside, right
// and bottom outside).
inline bool RectIsEmpty(const VXRect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}
inline bool RectContains(const VXRect& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The window that shows one section (a band) on the design surface. A section holds one while
// its window exists (AttachView); without one nothing of the section is repainted, placed or
// marked on the rulers.
class IDSSectionView {
public:
    virtual ~IDSSectionView() = default;
    // Requests a repaint of a rectangle (window pixels) of the window.
    virtual void InvalidateRect(const VXRect& rect, bool erase) = 0;
    // Puts the window at a rectangle of the layout panel (panel pixels), shown or hidden.
    virtual void SetPlacement(const VXRect& panelRect, bool shown) = 0;
    // The window's top-left corner in layout-panel pixels.
    virtual VXPoint GetOriginInPanel() const = 0;
};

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
    // A batch of selection changes: announced once when the outermost batch ends. Nothing
    // unless the designer batches.
    virtual void BeginSelectionUpdate() {}
    virtual void EndSelectionUpdate() {}
    // The selected objects, the primary one first.
    virtual std::vector<CDSObject*> GetSelectedObjects() const = 0;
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

// The designer's layout panel with its section windows and rulers, and the keyboard state it
// sees: what the design surface asks of the designer's windows.
class IDSLayoutPanel {
public:
    virtual ~IDSLayoutPanel() = default;
    // Whether Shift is held now (it suspends snapping to the design grid).
    virtual bool IsShiftDown() const = 0;
    // The layout panel's client width in pixels.
    virtual int32_t GetPanelWidth() const = 0;
    // Requests a repaint of a rectangle (panel pixels) of the layout panel.
    virtual void InvalidatePanelRect(const VXRect& rect, bool erase) = 0;
    // The horizontal ruler XOR-draws position marks at two x positions, the vertical one at two
    // y positions (panel pixels).
    virtual void MarkOnHorzRuler(int32_t first, int32_t second) = 0;
    virtual void MarkOnVertRuler(int32_t first, int32_t second) = 0;
    // The section windows of the layout panel: destroyed before the section structure changes,
    // rebuilt in display order after it.
    virtual void DestroySectionWindows() = 0;
    virtual void RebuildSectionWindows() = 0;
    // Recomputes the design report's page width and re-arranges the bands.
    virtual void UpdateLayout() = 0;
};

// The design surface: the designer's layout panel, its section windows and rulers, as sections
// and cells read and ask them.
class IDesignSurface : public IDSLayoutPanel {
public:
    // Window pixels per screen pixel of the design (1.0 at 100 %).
    virtual double GetZoom() const = 0;
    // VXDesignerViewMode (2: the page-design view).
    virtual int32_t GetViewMode() const = 0;
    virtual uint32_t GetGridDotColor() const = 0;
    // The colour of the edges a cell without grid lines shows.
    virtual uint32_t GetEdgeColor() const = 0;
    // A system colour by its index (15 button face, 17 grey text); the usual light-theme colours
    // unless the designer says otherwise.
    virtual uint32_t GetSystemColor(int32_t index) const;
    // How many objects are selected.
    virtual size_t GetSelectionCount() const = 0;
    // The designer's state the report reads: insertion of controls blocked; the free layout of
    // the page-design view; the design surface may widen for a wide detail grid; the floating
    // section is shown.
    virtual bool BlocksInsertion() const = 0;
    virtual bool IsFreeLayout() const = 0;
    virtual bool WidensForDetailGrid() const = 0;
    virtual bool ShowsFloatSection() const = 0;
    // The designer edits the layout only (OnlyLayout): nothing is pasted.
    virtual bool IsOnlyLayout() const = 0;
};

// The designer's actions and its place among the engine reports.
class IDesignActions {
public:
    virtual ~IDesignActions() = default;
    virtual bool IsActionEnabled(int32_t action) = 0;
    virtual void DoAction(int32_t action) = 0;
    // The first non-empty ConnectionString of the engine reports around the design (the
    // innermost first); empty when there is none.
    virtual std::u16string FindOuterConnectionString() = 0;
    // The designer's main engine report, whose template relative file names of the design
    // resolve against; null when there is none.
    virtual CVXReport* GetMainEngineReport() = 0;
    // A double click asked to design the sub-report control's own report: the designer opens it
    // once the current input is handled, looking the control up again by its place in the tree
    // (nothing when it is gone by then). Nothing while the designer designs no sub-reports.
    virtual void RequestSubReportDesign(CDSObject& control) { (void)control; }
};

// A data source opened for the designer's data tools: the fields a query gives (the report's
// own query, or a recordset's). Made by the host's factory (IDataDriverSchemes).
class CvxDataDriverScheme {
public:
    struct Field {
        std::u16string name;
        int32_t type = 1;  // VXFieldType
    };
    virtual ~CvxDataDriverScheme() = default;
    // Opens the data source; false after a reported failure.
    virtual bool Open() = 0;
    // Reads the query's fields into `fields`, in query order; false after a reported failure.
    virtual bool ReadFields() = 0;

    std::vector<Field> fields;
};

class IDataDriverSchemes {
public:
    virtual ~IDataDriverSchemes() = default;
    // A scheme for the data source kind of the connection text, whose query has its parameters
    // resolved for the owner (the design report for its own query, else a design recordset:
    // RealizeDesignQuery); null when the connection names no kind it knows.
    virtual std::unique_ptr<CvxDataDriverScheme> CreateScheme(CDSObject& owner, bool reportOwner,
                                                              const std::u16string& connection,
                                                              const std::u16string& query) = 0;
    // Whether the database of the connection writes date literals between '#' (false when it
    // cannot be asked); the engine's probe unless a host knows better.
    virtual bool UsesHashDateLiterals(const std::u16string& connection);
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
    // The current design report's engine report takes over the content of `content` (a report
    // read into the scratch report: a whole-report paste or its undo), and a design tree built
    // from it replaces the current one; the designer is marked modified.
    virtual void ReplaceDesignReport(CVXReport& content) = 0;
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

// The designer's modal dialogs that the property lists open. A dialog the designer does not
// offer answers not accepted (mode 3 for the generation options).
class IDesignDialogs {
public:
    virtual ~IDesignDialogs() = default;
    // The text dialog: the text to edit (line feeds shown as line breaks); accepted only when
    // the user confirmed a changed text.
    virtual DSDialogResult ShowTextLoadDialog(const std::u16string& text) = 0;
    // The memo text dialog (bookmark texts).
    virtual DSDialogResult ShowMemoTextDialog(const std::u16string& text);
    // The event script editor titled with the language text `titleTextId`.
    virtual DSDialogResult ShowEventScriptDialog(const std::u16string& script, int32_t titleTextId);
    // The display format dialog of a data type (VXFieldType: 2, 3 and 4 numbers, 5 booleans,
    // 6 date-times).
    virtual DSDialogResult ShowFormatDialog(int32_t dataType, const std::u16string& format);
    // The multi-select dialog of the installed font families over a ';'-separated list.
    virtual DSDialogResult ShowUsableFontsDialog(const std::u16string& current);
    // The picture file dialog: the chosen path.
    virtual DSDialogResult ShowOpenPictureFileDialog();
    // The open-file dialog for files of a kind (its description and extension): the chosen path.
    virtual DSDialogResult ShowOpenFileDialog(const std::u16string& fileType,
                                              const std::u16string& extension);
    // The expression builder on an expression: the edited expression.
    virtual DSDialogResult ShowExpressionBuilder(const std::u16string& expression);
    // The image list dialog on the list; true when the user confirmed (the list then holds the
    // edited pictures).
    virtual bool ShowImageListDialog(CDSImageList& images);
    // The database query dialog on its data (DSQueryDialog: the model's side of it); true when
    // the user confirmed.
    virtual bool ShowDBQueryDialog(DSQueryDialog& dialog);
    // The regeneration options of fields or parameters (the object word a language text): 0
    // update, 1 complete, 2 supplement, 3 cancelled.
    virtual int32_t ShowAutoGenOptionDialog(int32_t objectWordTextId);
};

class IDesignerHost : public IDesignNotifications,
                      public IDesignSelection,
                      public IDesignView,
                      public IDesignSurface,
                      public IDesignActions,
                      public IDesignDocument {
public:
    // The dialog service; null while the designer offers none.
    virtual IDesignDialogs* GetDialogs() { return nullptr; }
    // The data sources of the data tools; null while the designer offers none.
    virtual IDataDriverSchemes* GetDataSchemes() { return nullptr; }
    // The windows of the quick editors (quickedit.h); null while the designer offers none.
    virtual IDSQuickEditWindows* GetQuickEditWindows() { return nullptr; }
};

}  // namespace vexil
