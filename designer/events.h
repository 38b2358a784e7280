// The designer's callbacks to the program that hosts the designer control: the control raises
// its events through them. The designer itself never implements them; the control does, tests
// record them.
#pragma once

#include <cstdint>

namespace vexil {

class CVXReport;

class IDesignerEvents {
public:
    virtual ~IDesignerEvents() = default;
    virtual void FireLayoutPanelContextMenu() = 0;
    virtual void FireInspectorContextMenu() = 0;
    virtual void FireExplorerContextMenu() = 0;
    // After every change of the selection or the view.
    virtual void FireInspectorChange() = 0;
    // 1 zoom changed, 2 the design width setting switched, 10 the usable fonts changed, 11 the
    // toolbar's font box changed.
    virtual void FireControlChange(int32_t typeId) = 0;
    virtual void FireDataChange() = 0;
    virtual void FireOpenReport() = 0;
    virtual void FireSaveReport() = 0;
    // Before an enabled action runs; the host may cancel it by clearing the designer's
    // DefaultAction (CLayoutController::SetDefaultAction(false)) during the call.
    virtual void FireBeforeDoAction(int32_t action) = 0;
    // The preview report wants its data.
    virtual void FireRequestData(CVXReport& preview) = 0;
    // The control registers itself with a newly made preview report.
    virtual void AttachPreviewReport(CVXReport& preview) = 0;
};

}  // namespace vexil
