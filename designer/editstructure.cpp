#include "designer/editops.h"

#include "designer/model/detailgrid.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designer/model/undo.h"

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

CDSColumn& InsertColumnWithUndo(CDSDetailGrid& grid) {
    CUndoManager* history = grid.GetUndoManager();
    // The grid's step and the insertion stand or fall together.
    if (history) history->BeginMacro(false);
    try {
        RecordStep(DSStepKind::DetailGrid, grid);
        CDSColumn& column = grid.InsertColumn(true);
        if (history) history->EndMacro();
        column.Select(false);
        grid.EnsureColumnVisible(column);
        return column;
    } catch (...) {
        if (history) history->CancelMacro();
        throw;
    }
}

void DeleteColumnsWithUndo(const std::vector<CDSColumn*>& columns) {
    if (columns.empty()) return;
    CDSDetailGrid& grid = columns.front()->GetGrid();
    CUndoManager* history = grid.GetUndoManager();
    if (history) history->BeginMacro(false);
    try {
        RecordStep(DSStepKind::DetailGrid, grid);
        grid.DeleteColumns(columns);
    } catch (...) {
        if (history) history->CancelMacro();
        throw;
    }
    if (history) history->EndMacro();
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

}  // namespace vexil
