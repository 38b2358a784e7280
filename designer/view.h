// What the layout controller asks of the designer's windows: the drag metrics of the system, the
// mouse capture of a section window, the toolbar's state, the layout panel with its section
// windows and rulers, the explorer and the inspector. The designer control window fills it;
// tests record it.
#pragma once

#include <cstdint>

#include "engine/model/controls/graphics.h"

namespace vexil {

class CDSObject;

class IDesignerView {
public:
    virtual ~IDesignerView() = default;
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
    virtual void* AddObjectToExplorerTree(void* parent, CDSObject& object) = 0;
    virtual void AddObjectToInspectorList(CDSObject& object) = 0;
    // The inspector's pending edit committed and in-place quick editing ended.
    virtual void CommitPendingEdits() = 0;
    // Whether Shift is held now.
    virtual bool IsShiftDown() const = 0;
    // The layout panel: its client width in pixels, a repaint of a rectangle of it (panel
    // pixels), the position marks of the rulers, the section windows destroyed and rebuilt, the
    // bands re-arranged.
    virtual int32_t GetPanelWidth() const = 0;
    virtual void InvalidatePanelRect(const VXRect& rect, bool erase) = 0;
    virtual void MarkOnHorzRuler(int32_t first, int32_t second) = 0;
    virtual void MarkOnVertRuler(int32_t first, int32_t second) = 0;
    virtual void DestroySectionWindows() = 0;
    virtual void RebuildSectionWindows() = 0;
    virtual void UpdateLayout() = 0;
};

}  // namespace vexil
