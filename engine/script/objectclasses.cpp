// Script classes of the report tree: Object, Parameter, the section classes, the detail grid's
// groups with their sections, and the collections Parameters, Groups, Fields, Controls, Columns,
// ColumnContentCells, ColumnTitleCells, ReportHeaders and ReportFooters.
//
// The member lists, argument conversions and forwarders are generated into gen/objects.inc by
// tools/api/genscript.py; this file keeps the members written by hand.
#include "core/report.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/modelops.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/model/chart/chart.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- Object -----------------------------------------------------------------------------------

// An argument of another kind is a script type error here; the engine's copy refuses it too.
JSValueRef ObjectAssign(MemberCall& c) {
    CVXObject* self = c.This<CVXObject>(kClsObject);
    CVXObject* other = c.ObjArg<CVXObject>(0, kClsObject, "Obj");
    if (other->GetTypeCode() != self->GetTypeCode())
        throw ScriptTypeError{"Object.Assign: argument 1 (Obj) is a " +
                              std::string(ScriptClassName(
                                  ScriptClassFor(other->GetTypeCode(), kClsObject))) +
                              " object, not one of the same kind as this."};
    self->AssignFrom(other);
    return c.Undefined();
}

}  // namespace

// ---- Cutting off removed items ---------------------------------------------------------------

// Before a collection deletes an item: its script objects and those over the parts it owns.
void CutOffItem(CVXObject* item) {
    if (CutOffGridPart(item)) return;
    if (auto* group = dynamic_cast<CVXGroup*>(item)) {
        CutOffSection(group->Header, sizeof(CVXGroupHeader));
        CutOffSection(group->Footer, sizeof(CVXGroupFooter));
        InvalidateWrappersWithin(group, sizeof(CVXGroup));
    } else if (auto* header = dynamic_cast<CVXReportHeader*>(item)) {
        CutOffSection(*header, sizeof(CVXReportHeader));
    } else if (auto* footer = dynamic_cast<CVXReportFooter*>(item)) {
        CutOffSection(*footer, sizeof(CVXReportFooter));
    } else if (auto* pageHeader = dynamic_cast<CVXPageHeader*>(item)) {
        CutOffSection(*pageHeader, sizeof(CVXPageHeader));
    } else if (auto* pageFooter = dynamic_cast<CVXPageFooter*>(item)) {
        CutOffSection(*pageFooter, sizeof(CVXPageFooter));
    } else if (auto* rs = dynamic_cast<CVXRecordset*>(item)) {
        CutOffRecordset(rs);
    } else if (auto* control = dynamic_cast<CVXControl*>(item)) {
        CutOffControl(control);
    } else if (auto* series = dynamic_cast<CVXChartSeries*>(item)) {
        // Its pens are parts of it.
        InvalidateWrappersWithin(series, sizeof(CVXChartSeries));
    } else {
        InvalidateWrappers(item);
    }
}

namespace {

// The column title cells below the group move to the end of this collection; the group with the
// groups nested in it is deleted.
JSValueRef ColumnTitleCellsRemoveGroup(MemberCall& c) {
    const int32_t index = c.Int(0);
    RemoveTitleGroup(*c.This<CVXColumnTitleCells>(kClsColumnTitleCells), index, CutOffItemHook);
    return c.Undefined();
}

}  // namespace

// The script objects over a section and what it holds: its embedded members (font, control
// collection) and its controls.
void CutOffSection(CVXSection& section, size_t size) {
    if (CVXControls* controls = section.GetControls()) CutOffControls(*controls);
    InvalidateWrappersWithin(&section, size);
}

#include "engine/script/gen/objects.inc"

}  // namespace vexil::script
