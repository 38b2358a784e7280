// Script classes of the report tree: Object, Parameter, the section classes, the detail grid's
// groups with their sections, and the collections Parameters, Groups, Fields, Controls, Columns,
// ColumnContentCells, ColumnTitleCells, ReportHeaders and ReportFooters.
//
// The member lists, argument conversions and forwarders are generated into gen/objects.inc by
// tools/api/genscript.py; this file keeps the members written by hand.
#include "core/report.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/columns.h"
#include "engine/model/controltypes.h"
#include "engine/model/detailgrid.h"
#include "engine/model/groups.h"
#include "engine/model/parameter.h"
#include "engine/model/report.h"
#include "engine/model/section.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- Object -----------------------------------------------------------------------------------

// The report is its own parent in the engine; scripts see none.
JSValueRef ObjectGetParent(MemberCall& c) {
    CVXObject* self = c.This<CVXObject>(kClsObject);
    CVXObject* parent = self->GetParent();
    return WrapEngineObject(c.ctx, parent == self ? nullptr : parent, kClsObject);
}

// The engine copies assuming the same kind: another kind is refused.
JSValueRef ObjectAssign(MemberCall& c) {
    CVXObject* self = c.This<CVXObject>(kClsObject);
    CVXObject* other = c.ObjArg<CVXObject>(0, kClsObject, "Obj");
    if (other->GetTypeCode() != self->GetTypeCode())
        throw ScriptTypeError{"Object.Assign: argument 1 (Obj) is a " +
                              std::string(ScriptClassName(
                                  ScriptClassFor(other->GetTypeCode(), kClsObject))) +
                              " object, not one of the same kind as this."};
    if (other != self) self->Assign(*other);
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
    } else {
        InvalidateWrappers(item);
    }
}

bool RefuseTreeDeletion(const CVXObject* inTree, const char* task) {
    if (!inTree) return false;
    // The fields of a recordset that scripts made are no part of any report's tree.
    if (auto* rs = dynamic_cast<const CVXRecordset*>(inTree);
        rs && rs->GetOwnerKind() == CVXRecordset::kOwnerCreated)
        return false;
    const CVXReport* report = dynamic_cast<const CVXReport*>(inTree);
    if (!report) report = inTree->GetOwnerReport();
    if (!report || report->RunCounter <= 0 || report->Initializing) return false;
    const ScriptRuntime* rt = CurrentScriptRuntime();
    if (rt && rt->currentScript && report->GetScriptHost() &&
        rt->currentHost == static_cast<const void*>(report->GetScriptHost()) &&
        std::u16string_view(rt->currentScript) == u"ProcessBeginScript")
        return false;
    marvane::ShowTaskPreconditionError(
        task,
        "The report is running: parts of it can be deleted by its Initialize and ProcessBegin "
        "event scripts only.");
    return true;
}

namespace {

// ---- Collections ------------------------------------------------------------------------------

// The collection contract beyond the table's look-ups: Item by position or by name, and removals
// that cut the items that go away off their script objects first.
template <ScriptClassId Coll, ScriptClassId ItemCls>
JSValueRef CollectionItem(MemberCall& c) {
    int32_t index = -1;
    std::u16string name;
    const bool byPosition = c.IsScriptInteger(0);
    if (byPosition)
        index = c.Int(0);
    else
        name = c.Text(0);
    CVXObjects* self = c.This<CVXObjects>(Coll);
    if (!byPosition) index = self->IndexByName(name.c_str());
    return WrapEngineObject(c.ctx, self->ItemAt(index), ItemCls);
}

template <ScriptClassId Coll>
JSValueRef CollectionRemove(MemberCall& c) {
    const int32_t index = c.Int(0);
    CVXObjects* self = c.This<CVXObjects>(Coll);
    if (RefuseTreeDeletion(self->GetOwner(), "Collection::Remove")) return c.Undefined();
    if (CVXObject* item = self->ItemAt(index)) {
        CutOffItem(item);
        self->Remove(index);
    }
    return c.Undefined();
}

template <ScriptClassId Coll>
JSValueRef CollectionRemoveAll(MemberCall& c) {
    CVXObjects* self = c.This<CVXObjects>(Coll);
    if (RefuseTreeDeletion(self->GetOwner(), "Collection::RemoveAll")) return c.Undefined();
    for (int32_t i = 1; i <= self->GetCount(); ++i) CutOffItem(self->ItemAt(i));
    self->RemoveAll();
    return c.Undefined();
}

// The column title cells below the group move to the end of this collection; the group with the
// groups nested in it is deleted.
JSValueRef ColumnTitleCellsRemoveGroup(MemberCall& c) {
    const int32_t index = c.Int(0);
    auto* cells = c.This<CVXColumnTitleCells>(kClsColumnTitleCells);
    if (RefuseTreeDeletion(cells->GetOwner(), "ColumnTitleCells::RemoveGroup")) return c.Undefined();
    CutOffTitleGroupAt(*cells, index);
    cells->RemoveGroupAt(index);
    return c.Undefined();
}

// ---- Sections ---------------------------------------------------------------------------------

// Sections without controls (the detail grid's column bands) have no growth flags.
template <bool CVXNormalSection::*Flag>
JSValueRef GetGrowthFlag(MemberCall& c) {
    auto* s = dynamic_cast<CVXNormalSection*>(c.This<CVXSection>(kClsSection));
    return c.Result(s && s->*Flag);
}
template <bool CVXNormalSection::*Flag>
JSValueRef SetGrowthFlag(MemberCall& c) {
    const bool v = c.Bool(0);
    if (auto* s = dynamic_cast<CVXNormalSection*>(c.This<CVXSection>(kClsSection))) s->*Flag = v;
    return c.Undefined();
}
constexpr MemberBody SectionGetCanGrow = GetGrowthFlag<&CVXNormalSection::CanGrow>;
constexpr MemberBody SectionSetCanGrow = SetGrowthFlag<&CVXNormalSection::CanGrow>;
constexpr MemberBody SectionGetCanShrink = GetGrowthFlag<&CVXNormalSection::CanShrink>;
constexpr MemberBody SectionSetCanShrink = SetGrowthFlag<&CVXNormalSection::CanShrink>;

}  // namespace

// The script objects over a section and what it holds: its embedded members (font, control
// collection) and its controls.
void CutOffSection(CVXSection& section, size_t size) {
    if (CVXControls* controls = section.GetControls()) CutOffControls(*controls);
    InvalidateWrappersWithin(&section, size);
}

#include "engine/script/gen/objects.inc"

}  // namespace vexil::script
