#include <algorithm>

#include "designer/editops.h"
#include "designer/model/cells.h"
#include "designer/model/controls.h"
#include "designer/model/host.h"
#include "designer/model/undo.h"

namespace vexil {

void SetObjectRectWithUndo(CDSControl& control, const VXRect& rect) {
    if (control.IsLayoutLocked()) return;
    control.RecordBoundsStep();
    control.SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (IDesignerHost* host = control.GetHost()) host->Notify(kChangeUndo, nullptr);
}

namespace editformat_detail {

// The rectangle `r` aligned or sized to `a` by the action.
VXRect AlignedRect(const VXRect& a, VXRect r, int32_t action) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    auto moveX = [&](int32_t left) { r.left = left, r.right = left + w; };
    auto moveY = [&](int32_t top) { r.top = top, r.bottom = top + h; };
    switch (action) {
    case 501: moveX(a.left); break;
    case 502: moveX(a.right - w); break;
    case 503: moveX(static_cast<int32_t>((int64_t{a.left} + a.right - w) / 2)); break;
    case 504: moveY(a.top); break;
    case 505: moveY(static_cast<int32_t>((int64_t{a.top} + a.bottom - h) / 2)); break;
    case 506: moveY(a.bottom - h); break;
    case 508: r.right = r.left + (a.right - a.left); break;
    case 509: r.bottom = r.top + (a.bottom - a.top); break;
    case 510:
        r.right = r.left + (a.right - a.left);
        r.bottom = r.top + (a.bottom - a.top);
        break;
    default: break;
    }
    return r;
}

}  // namespace editformat_detail

void AlignControlsWithUndo(const std::vector<CDSObject*>& objects, int32_t action) {
    std::vector<CDSControl*> controls;
    controls.reserve(objects.size());
    for (CDSObject* o : objects)
        if (auto* control = dynamic_cast<CDSControl*>(o)) controls.push_back(control);
    if (controls.empty()) return;
    const VXRect anchor = controls.front()->GetRect();
    CUndoManager* history = controls.front()->GetUndoManager();
    if (history) history->BeginMacro(true);
    try {
        for (CDSControl* control : controls) {
            const VXRect r = control->GetRect();
            const VXRect target = editformat_detail::AlignedRect(anchor, r, action);
            if (target.left != r.left || target.top != r.top || target.right != r.right ||
                target.bottom != r.bottom)
                SetObjectRectWithUndo(*control, target);
        }
    } catch (...) {
        if (history) history->CancelMacro();
        throw;
    }
    if (history) history->EndMacro();
}

namespace editformat_detail {

void MoveInCellWithUndo(CDSControl& control, bool toBack) {
    CDSCellRoot& cell = control.GetCell();
    const int32_t from = cell.GetControlIndex(control);
    const int32_t to = toBack ? 0 : static_cast<int32_t>(cell.GetControlCount()) - 1;
    if (from < 0 || from == to) return;
    control.MoveToPosition(to);
    // The step keeps the former place and finds the control at its new one.
    RecordStep(DSStepKind::Order, control, from);
}

}  // namespace editformat_detail

void MoveToBackWithUndo(CDSControl& control) {
    editformat_detail::MoveInCellWithUndo(control, true);
}

void MoveToFrontWithUndo(CDSControl& control) {
    editformat_detail::MoveInCellWithUndo(control, false);
}

}  // namespace vexil
