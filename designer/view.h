// What the layout controller asks of the designer's windows: the drag metrics of the system, the
// mouse capture of a section window, the toolbar's state, the layout panel with its section
// windows and rulers (IDSLayoutPanel), the explorer and the inspector. The designer control
// window fills it; tests record it.
#pragma once

#include <cstdint>

#include "designer/model/host.h"

namespace vexil {

class CDSObject;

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
};

}  // namespace vexil
