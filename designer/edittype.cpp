// Changing the type of the selected controls: each is rebuilt as a control of the new type
// through a pair of engine controls in the scratch report, which carry the values the two types
// share; a memo box made this way shows what the old box showed as its text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/strings.h"
#include "designer/controller.h"
#include "designer/editops.h"
#include "designer/model/cells.h"
#include "designer/model/clipstates.h"
#include "designer/model/controls.h"
#include "designer/model/scratch.h"
#include "designer/model/undo.h"
#include "designer/selection.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/valuetexts.h"

namespace vexil {

namespace edittype_detail {

// The text a memo box shows for what the engine control `from` shows.
std::u16string MemoTextOf(CVXControl& from) {
    switch (from.GetControlType()) {
        case vxctStaticBox: {
            const CVXStaticBox& box = *from.AsStaticBox();
            return box.Parameter.empty() ? box.Text
                                         : WrapAsEmbeddedExpression(WrapInBraces(box.Parameter));
        }
        case vxctSystemVarBox: {
            const CVXSystemVarBox& box = *from.AsSystemVarBox();
            return WrapAsEmbeddedExpression(
                BuildSystemVarExpressionText(box.SystemVar, box.GroupIndex));
        }
        case vxctFieldBox: {
            const CVXFieldBox& box = *from.AsFieldBox();
            return box.DataField.empty() ? std::u16string()
                                         : WrapAsEmbeddedExpression(box.DataField);
        }
        case vxctSummaryBox: {
            const CVXSummaryBox& box = *from.AsSummaryBox();
            return WrapAsEmbeddedExpression(BuildSummaryFunctionText(box.SummaryFun, box.DataField,
                                                                     box.RankNo, box.DisplayField));
        }
        case vxctBarcode:
            return from.AsBarcode()->Text;
        default:
            return {};
    }
}

// Empties the scratch report when the scope ends, also after a failure.
struct ScratchReset {
    CVXReport& report;
    ~ScratchReset() { report.ResetToEmpty(); }
};

// The history's add-to-selection flag set for the life of the scope.
class AddingToSelection {
public:
    explicit AddingToSelection(CUndoManager& history)
        : history_(history), before_(history.AddsToSelection()) {
        history_.SetAddToSelection(true);
    }
    ~AddingToSelection() { history_.SetAddToSelection(before_); }
    AddingToSelection(const AddingToSelection&) = delete;
    AddingToSelection& operator=(const AddingToSelection&) = delete;

private:
    CUndoManager& history_;
    bool before_;
};

// The control rebuilt as a control of the type in its place; the old one deleted.
CDSControl& ReplaceControl(CVXReport& scratch, CDSControl& old, int32_t controlType) {
    CDSCellRoot& cell = old.GetCell();
    const int32_t position = cell.GetControlIndex(old);
    CDSControl& made = cell.AddControl(controlType, true);
    {
        scratch.ResetToEmpty();
        ScratchReset reset{scratch};
        CVXControl* from = AddScratchControl(scratch, old.GetControlType());
        CVXControl* to = AddScratchControl(scratch, controlType);
        if (!from || !to) throw marvane::CvxException(u"The scratch report made no control.");
        old.SaveToEngine(*from, 0);
        to->Assign(*from);
        if (controlType == vxctMemoBox) to->AsMemoBox()->Text = MemoTextOf(*from);
        made.ReloadFromEngine(*to, 0);
    }
    CDSObject::Delete(old);
    RecordStep(DSStepKind::Add, made);
    // Made last in the list, the control takes the old one's place.
    SetObjectOrderWithUndo(made, position);
    return made;
}

}  // namespace edittype_detail

bool ChangeControlTypeWithUndo(CLayoutController& controller, int32_t controlType) {
    CDSSelection& selection = controller.GetSelection();
    if (selection.GetObjectType() != 6 || controller.IsOnlyLayout()) return false;
    if (!IsDesignControlType(controlType))
        throw marvane::CvxException(u"No control of type " + marvane::IntToString(controlType) +
                                    u" can be made.");
    std::vector<CDSControl*> controls;
    std::vector<CDSCellRoot*> cells;
    for (CDSObject* o : selection.GetObjects())
        if (auto* control = dynamic_cast<CDSControl*>(o)) {
            controls.push_back(control);
            if (std::find(cells.begin(), cells.end(), &control->GetCell()) == cells.end())
                cells.push_back(&control->GetCell());
        }
    selection.SelectReport();
    CUndoManager& history = controller.GetUndoManager();
    bool changed = false;
    RunInUndoMacro(&history, true, [&] {
        const size_t stepsBefore = history.GetOpenMacro()->StepCount();
        // The steps select what they record: the new controls join the selection one by one.
        edittype_detail::AddingToSelection adding(history);
        for (CDSControl* control : controls) {
            // A cell that cannot hold the type (a free grid in a free-grid cell) keeps the control.
            if (control->GetControlType() == controlType ||
                !control->GetCell().CanAcceptControl(controlType))
                continue;
            CDSControl& made = edittype_detail::ReplaceControl(controller.GetScratchReport(),
                                                               *control, controlType);
            selection.Select(made, true);
        }
        changed = history.GetOpenMacro()->StepCount() > stepsBefore;
    });
    for (CDSCellRoot* cell : cells) controller.NotifyObject(kChangeLayout, cell);
    controller.NotifyObject(kChangeSelection, nullptr);
    return changed;
}

}  // namespace vexil
