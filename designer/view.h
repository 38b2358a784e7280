// What the layout controller asks of the designer's windows: the drag metrics of the system, the
// mouse capture of a section window, the toolbar's state, the layout panel with its section
// windows and rulers (IDSLayoutPanel), the explorer and the inspector. The designer control
// window fills it; tests record it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "designer/model/host.h"

namespace vexil {

class CDSObject;
class CDSReport;
struct PathStep;

class IDesignerView : public IDSLayoutPanel {
public:
    // The rectangle (pixels across and down) the mouse may move in after a press before a drag
    // begins.
    virtual void GetDragMetrics(int32_t& cx, int32_t& cy) const = 0;
    // The mouse captured for the window of the pressed section or cell, and released.
    virtual void CaptureMouse(CDSObject& pressed) = 0;
    virtual void ReleaseMouse() = 0;
    // The toolbar's buttons asked to read their enabled states again.
    virtual void RefreshToolbarState() = 0;

    // The whole layout window repainted (background erased).
    virtual void RepaintDesigner() = 0;
    // An item for the object under `parent` in the explorer tree; the new item.
    virtual DSTreeItem AddObjectToExplorerTree(DSTreeItem parent, CDSObject& object) = 0;
    virtual void AddObjectToInspectorList(CDSObject& object) = 0;
    // The inspector's pending edit committed and in-place quick editing ended.
    virtual void CommitPendingEdits() = 0;

    // ---- Dialogs the designer actions open (modal; they record their own changes) ----
    // The dialog service of the design model (query, image list, generation options, and the
    // column title layout editor beside it); null while the designer offers none.
    virtual IDesignDialogs* GetDialogs() = 0;
    // The paper settings of the design report.
    virtual void ShowPaperSettingsDialog(CDSReport& report) = 0;
    // The collection dialog of an object's collection property ("Parameters" of the report,
    // "Groups" and "Columns" of the detail grid, "Fields" of a recordset).
    virtual void ShowCollectionDialog(CDSObject& owner, const std::u16string& property) = 0;
    // The report's event scripts as one text, each opened for editing from it.
    virtual void BrowseScriptCode() = 0;
    virtual void ShowZoomDialog() = 0;
    // In the active text editor (the quick editors' in-place edit, else the current quick
    // editor's edit) all text selected and the caret scrolled into view; false when none is open.
    virtual bool SelectAllInTextEditor() = 0;

    // ---- The designer window's own parts that the design tree drives ----
    // Whether the designer window exists: the design tree is built from then on.
    virtual bool HasDesignerWindow() const = 0;
    // Message 2025 posted to the designer window with the path of a sub-report control
    // (CDSObject::AppendObjectPath); once it arrives the window hands the path to
    // CDesignTree::OnSubReportRequest.
    virtual void PostSubReportRequest(const std::vector<PathStep>& path) = 0;
    // Both preview viewers stop.
    virtual void StopPreviews() = 0;
    // The view tab bar's leave-sub-report button shown or hidden.
    virtual void ShowLeaveSubReportButton(bool shown) = 0;
    // The view tab bar shows the zoom factor again.
    virtual void UpdateZoomText() = 0;
    // The windows show the view mode: toolbar, rulers, the viewer of a preview mode (its
    // preview report prepared, the viewer started), the focus and the tab bar.
    virtual void ShowViewMode(int32_t mode) = 0;
};

}  // namespace vexil
