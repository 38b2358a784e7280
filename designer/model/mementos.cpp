/*
 * Carries out the undo steps of the designer. CreateStepMemento builds a memento that records an
 * object by its path, with a former value or a saved state text; UndoChange later looks the object
 * up again by that path, because design objects may have been replaced since. Most steps swap:
 * they put the recorded value back and keep the one it replaced, so that the next run reverses the
 * last. Added and deleted objects have a separate RedoChange, and share the helpers that save and
 * delete an object or make it anew and load it. A step generally overwrites its own record last,
 * after the calls that can throw.
 */
#include "designer/model/mementos.h"

#include <algorithm>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "designer/model/cellbase.h"
#include "designer/model/cells.h"
#include "designer/model/chart.h"
#include "designer/model/controls.h"
#include "designer/model/detailgrid.h"
#include "designer/model/freegrid.h"
#include "designer/model/graphicboxes.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designer/model/textboxes.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enums.h"

namespace vexil {

namespace mementos_detail {

// Path-step kinds of controls (in every kind of cell).
constexpr int32_t kFirstControlStep = 22;
// Both ends belong to the range: CObjectTextAlignMemento treats kinds 22 to 31 as controls and
// tries any other object as a cell.
constexpr int32_t kLastControlStep = 31;
// The alignment a free cell reports (middle left).
constexpr int32_t kFreeCellAlign = 33;

// The object of the path as the class the step stands for; CvxException naming the kind for an
// object of another class.
template <class T>
T& FindAs(IDesignerHost& host, const ObjectPath& path, const char16_t* what) {
    // Throws by itself when nothing stands at the path, so the cast below only has to tell a wrong
    // class from the right one.
    CDSObject& object = FindStepObject(host, path);
    if (auto* typed = dynamic_cast<T*>(&object)) return *typed;
    // With `what` given as "column" the message ends in "is no longer a column."
    throw marvane::CvxException(u"The object this step changed is no longer a " +
                                std::u16string(what) + u".");
}

// Holds the host's notifications for the life of the scope.
class NotificationHold : public marvane::CmvNonCopyable {
public:
    // The lock is a count, so holds may nest. The destructor releases it on an exception too; a
    // missed unlock would leave the designer's notifications queued for good.
    explicit NotificationHold(IDesignerHost& host) : host_(host) { host_.LockNotifications(); }
    ~NotificationHold() { host_.UnlockNotifications(); }

private:
    IDesignerHost& host_;
};

// Sets the history's title-cell switch for the life of the scope.
class NestedTitleCellsOmitted : public marvane::CmvNonCopyable {
public:
    // A null history is allowed, as an object may have none; the scope then does nothing.
    explicit NestedTitleCellsOmitted(CUndoManager* history) : history_(history) {
        if (history_) {
            // The former setting is kept instead of assuming false, so that an inner scope ending
            // does not switch the omission off for an outer one.
            before_ = history_->OmitsNestedTitleCells();
            history_->SetOmitNestedTitleCells(true);
        }
    }
    ~NestedTitleCellsOmitted() {
        if (history_) history_->SetOmitNestedTitleCells(before_);
    }

private:
    CUndoManager* history_;
    bool before_ = false;
};

// A missing root and a root object that is no report end in the same exception, so callers can use
// the result unchecked.
CDSReport& DesignReportOf(IDesignerHost& host) {
    IDSRoot* root = host.GetDesignRoot();
    auto* report = root ? dynamic_cast<CDSReport*>(&root->GetRootObject()) : nullptr;
    if (!report) throw marvane::CvxException(u"The designer holds no design report.");
    return *report;
}

// The object recorded by `path` after it moved: the path rebuilt from the object's place.
ObjectPath PathOf(const CDSObject& object) {
    ObjectPath path;
    object.AppendObjectPath(path);
    return path;
}

// For objects whose add call takes no position: they are made first and then moved to the place
// the path recorded.
void AppendAt(CDSObject& made, int32_t position) {
    made.MoveToPosition(position);
}

// A new empty object at the path's last step under the object `parent`; null for kinds that
// cannot be made there.
CDSObject* MakeChild(CDSObject& parent, const PathStep& step) {
    // A section of one cell stands in paths for its cell.
    CDSCellRoot* sectionCell = nullptr;
    // Without this the cast to a cell below would see the section itself, and a control recorded
    // under it could not be put back.
    if (auto* section = dynamic_cast<CDSSingleCellSection*>(&parent))
        sectionCell = section->GetCell(0);
    if (auto* cell = sectionCell ? sectionCell : dynamic_cast<CDSCellRoot*>(&parent)) {
        // The cell says which step kind its controls have; a step of another kind was recorded in
        // a different sort of cell and gives null. The position goes in with the insertion, so no
        // later move is needed.
        if (step.kind == cell->GetControlPathKind())
            return &cell->InsertControlAt(step.objectType, step.position);
        return nullptr;
    }
    if (auto* grid = dynamic_cast<CDSDetailGrid*>(&parent)) {
        // Under a detail grid, kind 12 makes a column and kind 17 a group. The new column goes
        // through the grid's own MoveColumn to reach its place, the group through MoveToPosition.
        if (step.kind == 12) {
            CDSColumn& column = grid->InsertColumn(false);
            grid->MoveColumn(column, step.position);
            return &column;
        }
        if (step.kind == 17) {
            CDSGroup& group = grid->AddGroup();
            AppendAt(group, step.position);
            return &group;
        }
        return nullptr;
    }
    // A report has one detail grid at most. If one is there already the answer is null, which
    // RecreateObjectAt turns into an exception, and the present grid stays untouched.
    if (auto* report = dynamic_cast<CDSReport*>(&parent); report && step.kind == 9)
        return report->GetDetailGrid() ? nullptr : &report->CreateDetailGrid();
    // The detail grid's recordset stands in its fields' paths for itself.
    if (auto* report = dynamic_cast<CDSReport*>(&parent); report && step.kind == 11)
        if (CDSRecordset* recordset = report->GetDetailRecordset()) return MakeChild(*recordset, step);
    // Reached for a recordset as the parent itself, and by the call above for the report's detail
    // recordset.
    if (auto* recordset = dynamic_cast<CDSRecordset*>(&parent)) {
        if (step.kind != 11) return nullptr;
        CDSField& field = recordset->AddNewField();
        AppendAt(field, step.position);
        return &field;
    }
    if (auto* chart = dynamic_cast<CDSChart*>(&parent)) {
        if (step.kind != 34) return nullptr;
        CDSChartSeries& series = chart->AddSeries();
        AppendAt(series, step.position);
        return &series;
    }
    // RecreateObjectAt reports this null as a place that is no longer in the design.
    return nullptr;
}

// Loads a state text into an object just made for it; a text that cannot be read takes the
// object away again, so that a failed step leaves no empty object behind.
void LoadIntoNew(CDSObject& made, const std::u16string& text) {
    try {
        made.LoadStateText(text, 1);
    } catch (...) {
        // The new object is removed before the exception goes on, and the caller has not yet
        // cleared its text, so the step keeps what it needs for another try.
        made.DeselectAndDelete();
        throw;
    }
}

// Saves the object's state and deletes it; the parent is run after a child was removed.
void SaveAndDelete(IDesignerHost& host, const ObjectPath& path, CDSObject& object,
                   std::u16string& text, CDSObject*& parent) {
    // Saved into a local first: `text` and `parent` are the memento's own fields and stay as they
    // were if saving or deleting throws.
    std::u16string saved;
    object.SaveStateText(saved, 1);
    // Read before the deletion, as the object must not be used after it.
    CDSObject* from = object.GetParentObject();
    // The report's detail grid goes through the report (its section structure changes).
    auto* report = dynamic_cast<CDSReport*>(from);
    if (report && report->GetDetailGrid() == &object) {
        // The selection holds pointers to design objects, so the grid has to leave it before it is
        // deleted; the other branch does both in one call.
        host.RemoveFromSelection(object);
        report->DeleteDetailGrid();
    } else {
        object.DeselectAndDelete();
    }
    // An object whose list does not let it go is still found where it was.
    IDSRoot* root = host.GetDesignRoot();
    // Compares addresses instead of testing for null, because a following sibling may have moved
    // up to the same path. The object itself is not read here, as it may be gone.
    if (root && root->FindObjectByPath(path) == &object)
        throw marvane::CvxException(u"The object of this step cannot be removed from its place.");
    // From here on the removal is certain, so the memento's record may change.
    text = std::move(saved);
    parent = from;
    if (parent) parent->RealignControls();
}

}  // namespace mementos_detail


// ---- Helpers ----------------------------------------------------------------------------------

CDSObject& FindStepObject(IDesignerHost& host, const ObjectPath& path) {
    // The lookup is done anew for each run of a step, since a rebuilt design tree replaces its
    // objects and a kept pointer would dangle. The result is never null: a missing root and a path
    // that leads nowhere both throw.
    IDSRoot* root = host.GetDesignRoot();
    CDSObject* object = root ? root->FindObjectByPath(path) : nullptr;
    if (!object)
        throw marvane::CvxException(
            u"The object that this step changed is no longer in the design.");
    return *object;
}

// An object that is already marked keeps its selection, and observers hear of the edit through
// kChangeUndo instead. Otherwise the object is selected, and the history decides whether it joins
// the selection or replaces it.
void SelectOrNotify(IDesignerHost& host, CDSObject& object) {
    if (object.GetSelectionMark() != 0)
        host.Notify(kChangeUndo, nullptr);
    else
        object.Select(host.GetUndoManager().AddsToSelection());
}

// The form for recording a step: unlike SelectOrNotify it announces nothing for an object that is
// already selected.
void SelectUnlessSelected(IDesignerHost& host, CDSObject& object) {
    if (object.GetSelectionMark() == 0) object.Select(host.GetUndoManager().AddsToSelection());
}

CDSObject& RecreateObjectAt(IDesignerHost& host, const ObjectPath& path) {
    IDSRoot* root = host.GetDesignRoot();
    // An empty path means the root object, which has no parent to be made under; the code below
    // also needs a last step to read and cut off.
    if (!root || path.empty())
        throw marvane::CvxException(u"The designer holds no design to put the object back into.");
    // The root gets the first chance to make the object; MakeChild is the fallback for what it
    // answers with null.
    if (CDSObject* made = root->RecreateObjectAtPath(path)) return *made;
    // The path without its last step leads to the parent. A path of one step leaves nothing, and
    // the parent is then the root object itself.
    const ObjectPath parentPath(path.begin(), path.end() - 1);
    CDSObject* parent =
        parentPath.empty() ? &root->GetRootObject() : root->FindObjectByPath(parentPath);
    CDSObject* made = parent ? mementos_detail::MakeChild(*parent, path.back()) : nullptr;
    if (!made)
        throw marvane::CvxException(
            u"The place the object of this step stood in is no longer in the design.");
    // The object stands in its place but is still empty; the caller loads the saved state into it.
    return *made;
}

// ---- Single values ----------------------------------------------------------------------------

CObjectOrderMemento::CObjectOrderMemento(CDSObject& object, int32_t formerPosition)
    : position_(formerPosition) {
    // The path is that of the object's present place, while the former position comes from the
    // caller. The step is therefore recorded after the move.
    object.AppendObjectPath(path);
    parent = object.GetParentObject();
    if (IDesignerHost* host = object.GetHost()) SelectUnlessSelected(*host, object);
}

void CObjectOrderMemento::UndoChange(IDesignerHost& host) {
    if (path.empty()) throw marvane::CvxException(u"The report itself has no position to undo.");
    CDSObject& object = FindStepObject(host, path);
    // For an object moved from position 1 to 4 the path ends in 4 and position_ is 1. Undo moves
    // it to 1, sets position_ to 4 and rebuilds the path to end in 1, so the next run finds it
    // there and moves it back to 4. With the old path it would find whichever object now stands at
    // 4.
    const int32_t present = path.back().position;
    object.MoveToPosition(position_);
    position_ = present;
    path = mementos_detail::PathOf(object);
    SelectOrNotify(host, object);
}

// Reads the height the section has now, so the step must be recorded before the height changes.
CSectionHeightMemento::CSectionHeightMemento(CDSObject& section) {
    section.AppendObjectPath(path);
    auto* s = dynamic_cast<CDSSection*>(&section);
    // The 0.0 for an object that is no section is never applied, as UndoChange checks the class
    // before it uses the height.
    height_ = s ? s->Height.units : 0.0;
    if (IDesignerHost* host = section.GetHost()) SelectUnlessSelected(*host, section);
}

void CSectionHeightMemento::UndoChange(IDesignerHost& host) {
    auto& section = mementos_detail::FindAs<CDSSection>(host, path, u"section");
    const double present = section.Height.units;
    section.SetHeightValue(height_);  // 24214 before anything changes
    // Swapped only after the height was accepted, so a refused value leaves the step as it was.
    height_ = present;
    SelectOrNotify(host, section);
}

// As with section heights, the width is read from the column now, so recording has to come before
// the change.
CColumnWidthMemento::CColumnWidthMemento(CDSObject& column) {
    column.AppendObjectPath(path);
    auto* c = dynamic_cast<CDSColumn*>(&column);
    width_ = c ? c->Width.units : 0.0;
    if (IDesignerHost* host = column.GetHost()) SelectUnlessSelected(*host, column);
}

void CColumnWidthMemento::UndoChange(IDesignerHost& host) {
    auto& column = mementos_detail::FindAs<CDSColumn>(host, path, u"column");
    const double present = column.Width.units;
    // Equal widths skip the range check and the relayout, but the step still ends with the
    // selection below.
    if (width_ != present) {
        CDSReport& report = mementos_detail::DesignReportOf(host);
        const DSUnitFactors& factors = report.GetUnitFactors();
        const double device = width_ * factors.horizontal + 0.5;
        // The negated comparison refuses NaN as well as negative widths. The upper limit is
        // checked in device units with a half added: at a factor of 4 and a paper extent of 800, a
        // width of 199 gives 796.5 and passes, while 200 gives 800.5 and is refused.
        if (!(width_ >= 0) || device > static_cast<double>(report.GetHorizontalPaperExtent()))
            RefuseInvalidValue();
        column.Width.SetUnitsX(width_, factors);
        // SetUnitsX changes only this column's value, so the grid has to lay out its columns
        // again.
        column.GetGrid().UpdateColumnLayout();
    }
    width_ = present;
    SelectOrNotify(host, column);
}

// Recorded before the change too, from the column's current width.
CFreeGridColumnWidthMemento::CFreeGridColumnWidthMemento(CDSObject& column) {
    column.AppendObjectPath(path);
    auto* c = dynamic_cast<CDSFreeGridColumn*>(&column);
    width_ = c ? c->Width.units : 0.0;
    if (IDesignerHost* host = column.GetHost()) SelectUnlessSelected(*host, column);
}

void CFreeGridColumnWidthMemento::UndoChange(IDesignerHost& host) {
    auto& column = mementos_detail::FindAs<CDSFreeGridColumn>(host, path, u"free-grid column");
    const double present = column.Width.units;
    column.SetWidthInUnits(width_);  // its own range check, before anything changes
    // Reached only when the width was taken; otherwise the step still holds the width to restore.
    width_ = present;
    SelectOrNotify(host, column);
}

CObjectTextAlignMemento::CObjectTextAlignMemento(CDSObject& object, int32_t alignToRestore)
    : align_(alignToRestore) {
    // The alignment to restore is handed in, so unlike the width and height steps this one does
    // not depend on being recorded before the change.
    object.AppendObjectPath(path);
    if (IDesignerHost* host = object.GetHost()) SelectUnlessSelected(*host, object);
}

void CObjectTextAlignMemento::UndoChange(IDesignerHost& host) {
    CDSObject& object = FindStepObject(host, path);
    // An empty path has no last step to read; 0 lies outside the control range and sends the
    // object to the cell test.
    const int32_t kind = path.empty() ? 0 : path.back().kind;
    int32_t present = align_;
    if (kind >= mementos_detail::kFirstControlStep && kind <= mementos_detail::kLastControlStep) {
        auto* box = dynamic_cast<CDSTextBox*>(&object);
        if (!box) throw marvane::CvxException(u"The control of this step shows no text.");
        // The shown alignment is what gets kept for the next run, read before SetTextAlign
        // replaces it.
        present = box->GetShownTextAlign();
        box->SetTextAlign(align_);
    } else if (auto* cell = dynamic_cast<CDSCellBase*>(&object)) {
        // A free cell has no text of its own to align, so its box is ignored: nothing is set and
        // the step keeps 33 as the present alignment. A cell without a content box is treated the
        // same way.
        CDSTextBox* box = cell->FreeCell ? nullptr : cell->GetContentBox();
        present = box ? box->GetShownTextAlign() : mementos_detail::kFreeCellAlign;
        if (box && box->GetShownTextAlign() != align_) box->SetTextAlign(align_);
    } else {
        throw marvane::CvxException(u"The object of this step has no text alignment.");
    }
    align_ = present;
    object.Invalidate();
    SelectOrNotify(host, object);
}

// Part 1 means the label font when the object is a character grid box; in all other cases the step
// deals with the object's own font. UndoChange makes the same choice, and the two must agree.
CObjectFontMemento::CObjectFontMemento(CDSObject& object, int32_t fontPart) : fontPart_(fontPart) {
    object.AppendObjectPath(path);
    const marvane::CmvFont* font = object.GetFont();
    if (fontPart == 1)
        if (auto* grid = dynamic_cast<CDSCharGridBox*>(&object)) font = grid->GetLabelFont();
    // A copy, so that later changes to the object's font do not reach the step. Where there is no
    // font, font_ stays null, and undo hands that null back to the object.
    if (font) font_ = std::make_unique<marvane::CmvFont>(*font);
}

// Defined here, where CmvFont is a complete type, as deleting through the unique_ptr requires.
CObjectFontMemento::~CObjectFontMemento() = default;

// Exchanges ownership without copying: the object's font is detached, the step's font moves into
// the object, and the detached one becomes the step's. Detaching has to come first, or the present
// font would be lost for the next run.
void CObjectFontMemento::UndoChange(IDesignerHost& host) {
    CDSObject& object = FindStepObject(host, path);
    std::unique_ptr<marvane::CmvFont> detached;
    auto* grid = fontPart_ == 1 ? dynamic_cast<CDSCharGridBox*>(&object) : nullptr;
    if (grid) {
        detached = grid->DetachLabelFont();
        grid->SetLabelFont(std::move(font_));
    } else {
        detached = object.DetachFont();
        object.SetFont(std::move(font_));
    }
    font_ = std::move(detached);
    // The caches may still hold what was made from the exchanged font, so they are dropped before
    // the object is repainted.
    if (IDSRoot* root = host.GetDesignRoot())
        if (auto* report = dynamic_cast<CDSReport*>(&root->GetRootObject()))
            report->InvalidateFontCaches();
    object.Invalidate();
    SelectOrNotify(host, object);
}

// ---- Added and deleted objects ----------------------------------------------------------------

CDeleteObjectMemento::CDeleteObjectMemento(CDSObject& object) {
    // Everything is read from the living object, so the step must be recorded before the deletion.
    // The binding records are kept apart from the state text because they are put back through the
    // root, after the object exists again.
    object.AppendObjectPath(path);
    parent = object.GetParentObject();
    object.SaveStateText(stateText, 1);
    object.CollectBindingRecords(references_);
}

void CDeleteObjectMemento::UndoChange(IDesignerHost& host) {
    // Declared first and so released last: observers hear of the change once the object is loaded,
    // bound, laid out and selected, not while it is still empty.
    mementos_detail::NotificationHold hold(host);
    CDSObject& made = RecreateObjectAt(host, path);
    mementos_detail::LoadIntoNew(made, stateText);
    // Cleared only after a successful load; RedoChange saves the state afresh when it deletes the
    // object again.
    stateText.clear();
    // The bindings wait until the object is back with its loaded state, since they need something
    // to refer to.
    if (IDSRoot* root = host.GetDesignRoot()) RestoreBindingRecords(*root, references_);
    references_.clear();
    made.OnLayoutChanged();
    // The relayout may have replaced the tree: the path finds the object standing for it.
    CDSObject& object = FindStepObject(host, path);
    parent = object.GetParentObject();
    object.Select(host.GetUndoManager().AddsToSelection());
}

void CDeleteObjectMemento::RedoChange(IDesignerHost& host) {
    CDSObject& object = FindStepObject(host, path);
    // Collected before the deletion, while the object can still be asked, and stored in the step
    // only once the deletion has succeeded.
    std::vector<BindingRecord> references;
    object.CollectBindingRecords(references);
    mementos_detail::SaveAndDelete(host, path, object, stateText, parent);
    references_ = std::move(references);
}

CAddObjectMemento::CAddObjectMemento(CDSObject& object) {
    // The object must already stand in its place, as its path is read here. No state is saved yet:
    // undo does that just before it deletes, so later edits to the object are kept for redo.
    object.AppendObjectPath(path);
    parent = object.GetParentObject();
}

void CAddObjectMemento::UndoChange(IDesignerHost& host) {
    CDSObject& object = FindStepObject(host, path);
    // Deleting the added object may mean deleting another one that stands for it; a null target
    // means that it cannot be deleted at all.
    CDSObject* target = object.GetDeleteTarget();
    if (!target) throw marvane::CvxException(u"The object this step added cannot be deleted.");
    // Taken while the target still stands in the tree. It becomes the step's path below, because
    // redo has to recreate the object that was actually deleted.
    ObjectPath targetPath = mementos_detail::PathOf(*target);
    mementos_detail::SaveAndDelete(host, targetPath, *target, stateText, parent);
    path = std::move(targetPath);
}

void CAddObjectMemento::RedoChange(IDesignerHost& host) {
    CDSObject& made = RecreateObjectAt(host, path);
    mementos_detail::LoadIntoNew(made, stateText);
    stateText.clear();
    made.OnLayoutChanged();
    // Looked up again because the relayout may have replaced the tree, which would leave `made`
    // dangling.
    CDSObject& object = FindStepObject(host, path);
    parent = object.GetParentObject();
    object.Select(host.GetUndoManager().AddsToSelection());
}

// ---- Snapshots --------------------------------------------------------------------------------

CDetailGridMemento::CDetailGridMemento(CDSObject& grid) {
    // Taken before the grid changes. An empty state text is reserved for a report without a detail
    // grid.
    grid.AppendObjectPath(path);
    grid.SaveStateText(stateText, 1);
    grid.CollectBindingRecords(references_);
}

void CDetailGridMemento::UndoChange(IDesignerHost& host) {
    // The grid is reached through the report and not by the path, because there may be no grid at
    // the moment.
    CDSReport& report = mementos_detail::DesignReportOf(host);
    // Stays empty when the report has no grid. It is saved before anything is touched, as both the
    // failure branch and the next run depend on it.
    std::u16string present;
    std::vector<BindingRecord> presentReferences;
    if (CDSObject* grid = report.GetDetailGrid()) {
        grid->SaveStateText(present, 1);
        grid->CollectBindingRecords(presentReferences);
    }
    if (stateText.empty()) {
        // The step stands for a report without a detail grid.
        report.DeleteDetailGrid();
    } else {
        CDSObject& grid = report.CreateDetailGrid();
        try {
            grid.LoadStateText(stateText, 1);
        } catch (...) {
            // Back to the grid the design had.
            if (present.empty())
                report.DeleteDetailGrid();
            else
                report.CreateDetailGrid().LoadStateText(present, 1);
            throw;
        }
        // Nothing is changed between the two calls: the pair is there for its effect, which lets
        // the report take up the sections of the loaded grid before the bindings are restored.
        report.BeginSectionChange();
        report.EndSectionChange();
        RestoreBindingRecords(report, references_);
    }
    // If the report had no grid before this run, the step now holds an empty text, and the next
    // run deletes the grid that was just restored.
    stateText = std::move(present);
    references_ = std::move(presentReferences);
    if (CDSObject* grid = report.GetDetailGrid())
        grid->Select(host.GetUndoManager().AddsToSelection());
}

CFreeGridMemento::CFreeGridMemento(CDSObject& grid) {
    // Both the place and the whole state are recorded, so this has to run before the grid is
    // edited.
    grid.AppendObjectPath(path);
    grid.SaveStateText(stateText, 1);
}

void CFreeGridMemento::UndoChange(IDesignerHost& host) {
    auto& grid = mementos_detail::FindAs<CDSFreeGrid>(host, path, u"free grid");
    CDSCellRoot& cell = grid.GetCell();
    // Read before the deletion. A grid at index 2 is replaced by one at index 2, which keeps the
    // step's path valid and the drawing order of the cell's controls unchanged.
    const int32_t position = cell.GetControlIndex(grid);
    std::u16string present;
    grid.SaveStateText(present, 1);
    // Keeps observers from acting on the cell while it has no grid or an empty one.
    mementos_detail::NotificationHold hold(host);
    // From here on `grid` must not be used; the new control takes over its place.
    grid.DeselectAndDelete();
    CDSControl& made = cell.InsertControlAt(vxctFreeGrid, position);
    try {
        made.LoadStateText(stateText, 1);
    } catch (...) {
        made.LoadStateText(present, 1);  // the grid it replaced
        throw;
    }
    // The replaced grid's state becomes the record only after the load succeeded, so a failed run
    // can be repeated.
    stateText = std::move(present);
    // Still queued at this point, and delivered when the hold ends, after the new grid is
    // selected.
    host.Notify(kChangeLayout, &cell);
    made.Select(host.GetUndoManager().AddsToSelection());
}

CFreeCellMemento::CFreeCellMemento(CDSObject& cell) {
    cell.AppendObjectPath(path);
    // Stands before the save, because the switch affects what is written, and falls back to its
    // former setting when the constructor ends.
    mementos_detail::NestedTitleCellsOmitted omit(cell.GetUndoManager());
    cell.SaveStateText(stateText, 1);
}

void CFreeCellMemento::UndoChange(IDesignerHost& host) {
    auto& cell = mementos_detail::FindAs<CDSCellBase>(host, path, u"cell");
    // Covers the save as well as the load, so that the text kept for the next run is written in
    // the same form as the one recorded first.
    mementos_detail::NestedTitleCellsOmitted omit(&host.GetUndoManager());
    std::u16string present;
    cell.SaveStateText(present, 1);
    // The cell itself stays and only its content is exchanged. The controls are deleted from the
    // last to the first, so the indices of those still to go do not shift.
    mementos_detail::NotificationHold hold(host);
    while (cell.GetControlCount() > 0) cell.DeleteControl(cell.GetControl(cell.GetControlCount() - 1));
    try {
        cell.LoadStateText(stateText, 1);
    } catch (...) {
        cell.LoadStateText(present, 1);
        throw;
    }
    stateText = std::move(present);
    // Arranges the loaded controls before the queued layout notification reaches the observers.
    cell.ArrangeControls(0, 0);
    host.Notify(kChangeLayout, &cell);
    cell.Select(host.GetUndoManager().AddsToSelection());
}

CReportMemento::CReportMemento(CDSObject& report) {
    // The state text covers the whole report, so this step suits changes that no narrower step can
    // describe.
    report.AppendObjectPath(path);
    report.SaveStateText(stateText, 1);
}

void CReportMemento::UndoChange(IDesignerHost& host) {
    CDSReport& report = mementos_detail::DesignReportOf(host);
    std::u16string present;
    // Saved before ReplaceDesignReport, which exchanges the design tree; `report` must not be used
    // after that call.
    report.SaveStateText(present, 1);
    CVXReport& scratch = host.GetScratchReport();
    // Empties the shared scratch report on every way out, exceptions included, so that its next
    // user finds no leftovers.
    struct ResetScratch {
        CVXReport& report;
        ~ResetScratch() { report.ResetToEmpty(); }
    } reset{scratch};
    scratch.ResetToEmpty();
    // The decoder gets a pointer into stateText, so the text is left unchanged until decoding and
    // replacing are done.
    scratch.PrepareJsonDecoder(stateText.data(), stateText.size());
    // A failure here comes before the design is touched: the current report and the step both stay
    // as they were.
    if (!DecodeNextEngineObject(scratch, scratch))
        throw marvane::CvxException(u"The saved state of the report cannot be read back.");
    host.ReplaceDesignReport(scratch);
    stateText = std::move(present);
    // The root is asked for again, since the tree is a new one. Selecting without extending makes
    // the report the only selected object, as earlier selections belonged to the replaced tree.
    if (IDSRoot* root = host.GetDesignRoot()) root->GetRootObject().Select(false);
}

// ---- The recording entry ----------------------------------------------------------------------

std::unique_ptr<CMemento> CreateStepMemento(DSStepKind kind, CDSObject& object,
                                            int32_t argument) {
    // The argument counts for three kinds: the former position for Order, the alignment to restore
    // for TextAlign and the font part for Font. The others ignore it. Kinds that read their value
    // from the object must be asked for before the change, Add and Order after it.
    switch (kind) {
        case DSStepKind::Delete:
            return std::make_unique<CDeleteObjectMemento>(object);
        case DSStepKind::Add:
            return std::make_unique<CAddObjectMemento>(object);
        case DSStepKind::DetailGrid:
            return std::make_unique<CDetailGridMemento>(object);
        case DSStepKind::FreeGrid:
            return std::make_unique<CFreeGridMemento>(object);
        case DSStepKind::FreeCell:
            return std::make_unique<CFreeCellMemento>(object);
        case DSStepKind::Report:
            return std::make_unique<CReportMemento>(object);
        case DSStepKind::Order:
            return std::make_unique<CObjectOrderMemento>(object, argument);
        case DSStepKind::TextAlign:
            return std::make_unique<CObjectTextAlignMemento>(object, argument);
        case DSStepKind::Font:
            return std::make_unique<CObjectFontMemento>(object, argument);
        case DSStepKind::SectionHeight:
            return std::make_unique<CSectionHeightMemento>(object);
        case DSStepKind::FreeGridRowHeight:
            return std::make_unique<CFreeGridRowHeightMemento>(object);
        case DSStepKind::ColumnWidth:
            return std::make_unique<CColumnWidthMemento>(object);
        case DSStepKind::FreeGridColumnWidth:
            return std::make_unique<CFreeGridColumnWidthMemento>(object);
    }
    // Reached only by a value outside the cases above, so callers never receive a null memento.
    throw marvane::CvxException(u"An undo step of an unknown kind was asked for.");
}

}  // namespace vexil
