/*
 * Adds, removes, moves and fits parts of a report design, leaving undo steps for each change. Most
 * changes to a detail grid's columns and title cells run through WithGridStep, which records the
 * whole grid first and wraps step and change in one macro. A new part gets its Add step once it
 * exists; a moved group or section gets an Order step after the move, with the index it came from.
 * Column generation builds its own memento instead, because only afterwards is it known whether a
 * step is wanted.
 */
#include <algorithm>
#include <memory>
#include <type_traits>

#include "designer/editops.h"
#include "designer/model/cells.h"
#include "designer/model/controls.h"
#include "designer/model/textboxes.h"

#include "designer/model/detailgrid.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designer/model/undo.h"
#include "engine/model/values/enums.h"

namespace vexil {

CDSObject* InsertReportPartWithUndo(CDSReport& report, int32_t action) {
    CDSObject* part = nullptr;
    switch (action) {
        case 401:
            part = &report.AddReportHeader();
            break;
        case 402:
            part = &report.AddReportFooter();
            break;
        // The page header, page footer and detail grid are made only when the getter finds none,
        // so a second one leaves part null and the call ends with no step and no change of
        // selection.
        case 403:
            if (!report.GetPageHeader()) part = &report.CreatePageHeader();
            break;
        case 404:
            if (!report.GetPageFooter()) part = &report.CreatePageFooter();
            break;
        case 405:
            if (!report.GetDetailGrid()) part = &report.CreateDetailGrid();
            break;
        default:
            break;
    }
    if (!part) return nullptr;
    RecordStep(DSStepKind::Add, *part);
    part->Select(false);
    return part;
}

namespace editstructure_detail {

// Runs the change of the grid's structure after the grid's step, as one: a failure takes the
// step and what the change did so far back out.
template <class F>
auto WithGridStep(CDSDetailGrid& grid, F&& change) {
    CUndoManager* history = grid.GetUndoManager();
    // The macro opens before the step is recorded, so that CancelMacro in the handler takes back
    // the step together with the partial change.
    if (history) history->BeginMacro(false);
    try {
        RecordStep(DSStepKind::DetailGrid, grid);
        if constexpr (std::is_void_v<decltype(change())>) {
            change();
            if (history) history->EndMacro();
        } else {
            auto result = change();
            if (history) history->EndMacro();
            return result;
        }
    } catch (...) {
        if (history) history->CancelMacro();
        throw;
    }
}

}  // namespace editstructure_detail

using editstructure_detail::WithGridStep;

CDSColumn& InsertColumnWithUndo(CDSDetailGrid& grid) {
    // The lambda hands back an address because WithGridStep returns by value; returning the column
    // itself would copy it. Selecting and scrolling follow once the macro is closed.
    CDSColumn& column = *WithGridStep(grid, [&] { return &grid.InsertColumn(true); });
    column.Select(false);
    grid.EnsureColumnVisible(column);
    return column;
}

void DeleteColumnsWithUndo(const std::vector<CDSColumn*>& columns) {
    if (columns.empty()) return;
    // The grid comes from the first column alone, so the columns passed must all belong to the
    // same grid.
    CDSDetailGrid& grid = columns.front()->GetGrid();
    WithGridStep(grid, [&] { grid.DeleteColumns(columns); });
}

CDSColumnTitleCell& AddColumnTitleCellWithUndo(CDSDetailGrid& grid) {
    return *WithGridStep(grid, [&] { return &grid.AddTitleGroupCell(); });
}

void DeleteColumnWithUndo(CDSColumn& column) {
    // Fetched before the deletion, since the column cannot be asked for its grid afterwards.
    CDSDetailGrid& grid = column.GetGrid();
    WithGridStep(grid, [&] { grid.DeleteColumn(column, true); });
    grid.SetFirstVisibleColumn(grid.GetFirstVisibleColumn());
}

void DeleteTitleGroupCellWithUndo(CDSColumnTitleCell& cell) {
    CDSDetailGrid& grid = cell.GetGrid();
    WithGridStep(grid, [&] { grid.DeleteTitleGroupCell(cell, true); });
}

bool AutoGenerateColumnsWithUndo(CDSDetailGrid& grid) {
    CUndoManager* history = grid.GetUndoManager();
    // The grid as it was, kept only when the generation changed it: a cancelled dialog or a
    // recordset without fields leaves no trace in the history.
    std::unique_ptr<CMemento> step =
        history ? CreateStepMemento(DSStepKind::DetailGrid, grid) : nullptr;
    bool generated = false;
    try {
        generated = grid.AutoGenerateColumns();
    } catch (...) {
        // What the generation did before it failed stays undoable.
        if (history) history->AddMemento(std::move(step));
        throw;
    }
    if (generated && history) history->AddMemento(std::move(step));
    return generated;
}

CDSGroup& AddGroupWithUndo(CDSDetailGrid& grid) {
    CDSGroup& group = grid.AddGroup();
    RecordStep(DSStepKind::Add, group);
    group.Select(false);
    return group;
}

void MoveGroupWithUndo(CDSGroup& group, int32_t position) {
    CDSDetailGrid& grid = group.GetGrid();
    const int32_t from = grid.GetGroupIndex(group);
    if (from == position) return;
    grid.MoveGroup(group, position);
    // The step keeps the former place and finds the group at its new one.
    RecordStep(DSStepKind::Order, group, from);
}

namespace editstructure_detail {

// The position of a report header or footer in its report's list, and the list's length; false
// for another object.
bool SectionPlace(const CDSObject& object, int32_t& index, int32_t& count) {
    if (auto* header = dynamic_cast<const CDSReportHeader*>(&object)) {
        const CDSReport& report = header->GetReport();
        index = report.IndexOfReportHeader(*header);
        count = static_cast<int32_t>(report.GetReportHeaderCount());
        return true;
    }
    if (auto* footer = dynamic_cast<const CDSReportFooter*>(&object)) {
        const CDSReport& report = footer->GetReport();
        index = report.IndexOfReportFooter(*footer);
        count = static_cast<int32_t>(report.GetReportFooterCount());
        return true;
    }
    return false;
}

// Static boxes and memo boxes fit their text.
bool SizesToText(const CDSObject& object) {
    auto* control = dynamic_cast<const CDSControl*>(&object);
    return control &&
           (control->GetControlType() == vxctStaticBox || control->GetControlType() == vxctMemoBox);
}

}  // namespace editstructure_detail

bool CanMoveSection(const CDSObject& section, int32_t step) {
    int32_t index = 0, count = 0;
    if (!editstructure_detail::SectionPlace(section, index, count) || section.IsLayoutLocked())
        return false;
    // Computed in 64 bits so that a large step cannot overflow. With three headers, index 2 and
    // step 1 give 3, which is not below the count and is refused; step -1 gives 1 and is allowed.
    const int64_t to = int64_t{index} + step;
    return index < count && to >= 0 && to < count;
}

void MoveSectionWithUndo(CDSObject& section, int32_t step) {
    if (!CanMoveSection(section, step)) return;
    int32_t from = 0, count = 0;
    editstructure_detail::SectionPlace(section, from, count);
    // CanMoveSection has already placed the target within the list. The former index is read
    // before the move because the list no longer tells it afterwards.
    section.MoveToPosition(from + step);
    RecordStep(DSStepKind::Order, section, from);
}

bool CanAutoSizeControls(const std::vector<CDSObject*>& objects) {
    // The first object's type stands for the whole selection. Locks are tested with IsAllLocked
    // here but with IsLayoutLocked when sizing, so a true answer does not promise that a box will
    // change.
    if (objects.empty() || objects.front()->GetObjectType() != 6) return false;
    if (std::any_of(objects.begin(), objects.end(),
                    [](const CDSObject* o) { return o->IsAllLocked(); }))
        return false;
    return std::any_of(objects.begin(), objects.end(),
                       [](const CDSObject* o) { return editstructure_detail::SizesToText(*o); });
}

void AutoSizeControlsWithUndo(const std::vector<CDSObject*>& objects) {
    std::vector<CDSTextBox*> boxes;
    // The filter admits just static and memo boxes, which the static_cast to CDSTextBox relies on.
    // With no box left, no macro is opened.
    for (CDSObject* o : objects)
        if (editstructure_detail::SizesToText(*o) && !o->IsLayoutLocked())
            boxes.push_back(static_cast<CDSTextBox*>(o));
    if (boxes.empty()) return;
    CUndoManager* history = boxes.front()->GetUndoManager();
    DSUndoMacroScope macro(history, true);
    for (CDSTextBox* box : boxes) {
        // The bounds step must come before AutoSize, as it keeps the bounds that undo restores.
        box->RecordBoundsStep();
        box->AutoSize();
        box->NotifyHost(kChangeUndo, nullptr);
    }
}

}  // namespace vexil
