// What the layout controller asks of the designer's windows: the drag metrics of the system,
// the mouse capture of a section window, the toolbar's state. The designer control window fills it; tests record it.
#pragma once

#include <cstdint>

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
};

}  // namespace vexil
