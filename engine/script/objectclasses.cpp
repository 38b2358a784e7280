// Script classes of the report tree: Object, Parameter, the section classes, the detail grid's
// groups with their sections, and the collections Parameters, Groups, Fields, Controls, Columns,
// ColumnContentCells, ColumnTitleCells, ReportHeaders and ReportFooters.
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

CVXObject* ObjThis(MemberCall& c) {
    return c.This<CVXObject>(kClsObject);
}

const ScriptMember kObjectMembers[] = {
    VX_SCRIPT_FIELD(kClsObject, CVXObject, Lock),
    VX_SCRIPT_GETTER("OwnerReport",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, ObjThis(c)->GetOwnerReport(), kClsReport);
                     }),
    VX_SCRIPT_GETTER("Parent",
                     [](MemberCall& c) {
                         CVXObject* self = ObjThis(c);
                         CVXObject* parent = self->GetParent();
                         // The report is its own parent in the engine; scripts see none.
                         return WrapEngineObject(c.ctx, parent == self ? nullptr : parent,
                                                 kClsObject);
                     }),
    VX_SCRIPT_FIELD(kClsObject, CVXObject, Tag),
    VX_SCRIPT_GETTER("TypeName",
                     [](MemberCall& c) {
                         return c.Result(std::u16string(ObjThis(c)->GetTypeName()));
                     }),
    VX_SCRIPT_GETTER("ViewName", [](MemberCall& c) { return c.Result(ObjThis(c)->GetName()); }),
    VX_SCRIPT_METHOD("Assign",
                     [](MemberCall& c) {
                         CVXObject* self = ObjThis(c);
                         CVXObject* other = c.ObjArg<CVXObject>(0, kClsObject, "Obj");
                         // The engine copies assuming the same kind: another kind is refused.
                         if (other->GetTypeCode() != self->GetTypeCode())
                             throw ScriptTypeError{"Object.Assign: argument 1 (Obj) is a " +
                                                   std::string(ScriptClassName(ScriptClassFor(
                                                       other->GetTypeCode(), kClsObject))) +
                                                   " object, not one of the same kind as this."};
                         if (other != self) self->Assign(*other);
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("EqualTo",
                     [](MemberCall& c) {
                         CVXObject* self = ObjThis(c);
                         CVXObject* other = c.ObjArg<CVXObject>(0, kClsObject, "BaseObject");
                         return c.Result(self == other);
                     }),
};

// ---- Parameter --------------------------------------------------------------------------------

CVXParameter* ParThis(MemberCall& c) {
    return c.This<CVXParameter>(kClsParameter);
}

const ScriptMember kParameterMembers[] = {
    VX_SCRIPT_PROPERTY(
        "AsBoolean", [](MemberCall& c) { return c.Result(ParThis(c)->GetAsBoolean()); },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            ParThis(c)->SetAsBoolean(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "AsDateTime", [](MemberCall& c) { return c.Result(ParThis(c)->GetAsDateTime()); },
        [](MemberCall& c) {
            const int64_t v = c.Int64(0);
            ParThis(c)->SetAsDateTime(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "AsFloat", [](MemberCall& c) { return c.Result(ParThis(c)->GetAsFloat()); },
        [](MemberCall& c) {
            const double v = c.Num(0);
            ParThis(c)->SetAsFloat(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "AsInteger", [](MemberCall& c) { return c.Result(ParThis(c)->GetAsInteger()); },
        [](MemberCall& c) {
            const int32_t v = c.Int(0);
            ParThis(c)->SetAsInteger(v);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "AsString", [](MemberCall& c) { return c.Result(ParThis(c)->GetAsString()); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            ParThis(c)->SetAsString(v.c_str());
            return c.Undefined();
        }),
    VX_SCRIPT_FIELD(kClsParameter, CVXParameter, DataType),
    VX_SCRIPT_GETTER("DisplayText",
                     [](MemberCall& c) { return c.Result(ParThis(c)->DisplayText()); }),
    VX_SCRIPT_FIELD(kClsParameter, CVXParameter, Format),
    VX_SCRIPT_GETTER("IsNull", [](MemberCall& c) { return c.Result(ParThis(c)->IsNull()); }),
    VX_SCRIPT_FIELD(kClsParameter, CVXParameter, Name),
    // The value as text, both ways.
    VX_SCRIPT_PROPERTY(
        "Value", [](MemberCall& c) { return c.Result(ParThis(c)->GetAsString()); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            ParThis(c)->SetAsString(v.c_str());
            return c.Undefined();
        }),
    VX_SCRIPT_METHOD("Clear",
                     [](MemberCall& c) {
                         ParThis(c)->Clear();
                         return c.Undefined();
                     }),
};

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

// The collection contract: 1-based positions, Item by position or name, out-of-range positions
// give null or are ignored. Items that go away are cut off their script objects first.
template <ScriptClassId Coll, ScriptClassId ItemCls>
struct CollectionMembers {
    static CVXObjects* Self(MemberCall& c) { return c.This<CVXObjects>(Coll); }
    static JSValueRef Count(MemberCall& c) { return c.Result(Self(c)->GetCount()); }
    static JSValueRef Item(MemberCall& c) {
        int32_t index = -1;
        std::u16string name;
        const bool byPosition = c.IsScriptInteger(0);
        if (byPosition)
            index = c.Int(0);
        else
            name = c.Text(0);
        CVXObjects* self = Self(c);
        if (!byPosition) index = self->IndexByName(name.c_str());
        return WrapEngineObject(c.ctx, self->ItemAt(index), ItemCls);
    }
    static JSValueRef ItemAt(MemberCall& c) {
        const int32_t index = c.Int(0);
        return WrapEngineObject(c.ctx, Self(c)->ItemAt(index), ItemCls);
    }
    static JSValueRef IndexByName(MemberCall& c) {
        const std::u16string name = c.Text(0);
        return c.Result(Self(c)->IndexByName(name.c_str()));
    }
    static JSValueRef Remove(MemberCall& c) {
        const int32_t index = c.Int(0);
        CVXObjects* self = Self(c);
        if (RefuseTreeDeletion(self->GetOwner(), "Collection::Remove")) return c.Undefined();
        if (CVXObject* item = self->ItemAt(index)) {
            CutOffItem(item);
            self->Remove(index);
        }
        return c.Undefined();
    }
    static JSValueRef RemoveAll(MemberCall& c) {
        CVXObjects* self = Self(c);
        if (RefuseTreeDeletion(self->GetOwner(), "Collection::RemoveAll")) return c.Undefined();
        for (int32_t i = 1; i <= self->GetCount(); ++i) CutOffItem(self->ItemAt(i));
        self->RemoveAll();
        return c.Undefined();
    }
    static JSValueRef ChangeItemOrder(MemberCall& c) {
        const int32_t index = c.Int(0);
        const int32_t order = c.Int(1);
        Self(c)->ChangeItemOrder(index, order);
        return c.Undefined();
    }
};

template <class C, ScriptClassId Coll, ScriptClassId ItemCls>
JSValueRef AddItem(MemberCall& c) {
    return WrapEngineObject(c.ctx, c.This<C>(Coll)->Add(), ItemCls);
}

// The look-ups every collection has, the changes of the collections that own their items, and
// the whole contract with an Add without arguments.
#define VX_SCRIPT_LOOKUPS(COLL, ITEM)                                                          \
    VX_SCRIPT_GETTER("Count", (CollectionMembers<COLL, ITEM>::Count)),                         \
        VX_SCRIPT_METHOD("Item", (CollectionMembers<COLL, ITEM>::Item)),                       \
        VX_SCRIPT_METHOD("ItemAt", (CollectionMembers<COLL, ITEM>::ItemAt)),                   \
        VX_SCRIPT_METHOD("IndexByName", (CollectionMembers<COLL, ITEM>::IndexByName))
#define VX_SCRIPT_REMOVALS(COLL, ITEM)                                                         \
    VX_SCRIPT_METHOD("Remove", (CollectionMembers<COLL, ITEM>::Remove)),                       \
        VX_SCRIPT_METHOD("RemoveAll", (CollectionMembers<COLL, ITEM>::RemoveAll)),             \
        VX_SCRIPT_METHOD("ChangeItemOrder", (CollectionMembers<COLL, ITEM>::ChangeItemOrder))
#define VX_SCRIPT_COLLECTION(C, COLL, ITEM)                                                   \
    VX_SCRIPT_LOOKUPS(COLL, ITEM), VX_SCRIPT_METHOD("Add", (AddItem<C, COLL, ITEM>)),           \
        VX_SCRIPT_REMOVALS(COLL, ITEM)

const ScriptMember kParametersMembers[] = {
    VX_SCRIPT_COLLECTION(CVXParameters, kClsParameters, kClsParameter)};
// Controls.Add takes the control type; a value that names no other type makes a system-variable
// box.
JSValueRef AddControl(MemberCall& c) {
    const int32_t type = c.Int(0);
    return WrapEngineObject(c.ctx, c.This<CVXControls>(kClsControls)->Add(type), kClsControl);
}

const ScriptMember kControlsMembers[] = {
    VX_SCRIPT_LOOKUPS(kClsControls, kClsControl),
    VX_SCRIPT_METHOD("Add", AddControl),
    VX_SCRIPT_REMOVALS(kClsControls, kClsControl),
};
const ScriptMember kColumnsMembers[] = {VX_SCRIPT_COLLECTION(CVXColumns, kClsColumns, kClsColumn)};
// The cells of the column bands: look-ups; the title cells add and remove group title cells.
const ScriptMember kColumnContentCellsMembers[] = {
    VX_SCRIPT_LOOKUPS(kClsColumnContentCells, kClsColumnContentCell)};
const ScriptMember kColumnTitleCellsMembers[] = {
    VX_SCRIPT_LOOKUPS(kClsColumnTitleCells, kClsColumnTitleCell),
    VX_SCRIPT_METHOD("ChangeItemOrder",
                     (CollectionMembers<kClsColumnTitleCells, kClsColumnTitleCell>::ChangeItemOrder)),
    VX_SCRIPT_METHOD("AddGroup",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0), title = c.Text(1);
                         return WrapEngineObject(
                             c.ctx,
                             c.This<CVXColumnTitleCells>(kClsColumnTitleCells)
                                 ->AddGroup(name.c_str(), title.c_str()),
                             kClsColumnTitleCell);
                     }),
    // The column title cells below the group move to the end of this collection; the group
    // with the groups nested in it is deleted.
    VX_SCRIPT_METHOD("RemoveGroup",
                     [](MemberCall& c) {
                         const int32_t index = c.Int(0);
                         auto* cells = c.This<CVXColumnTitleCells>(kClsColumnTitleCells);
                         if (RefuseTreeDeletion(cells->GetOwner(), "ColumnTitleCells::RemoveGroup"))
                             return c.Undefined();
                         CutOffTitleGroupAt(*cells, index);
                         cells->RemoveGroupAt(index);
                         return c.Undefined();
                     }),
};
const ScriptMember kFieldsMembers[] = {VX_SCRIPT_COLLECTION(CVXFields, kClsFields, kClsField)};
const ScriptMember kGroupsMembers[] = {VX_SCRIPT_COLLECTION(CVXGroups, kClsGroups, kClsGroup)};
const ScriptMember kReportHeadersMembers[] = {
    VX_SCRIPT_COLLECTION(CVXReportHeaders, kClsReportHeaders, kClsReportHeader)};
const ScriptMember kReportFootersMembers[] = {
    VX_SCRIPT_COLLECTION(CVXReportFooters, kClsReportFooters, kClsReportFooter)};

// ---- Sections ---------------------------------------------------------------------------------

CVXSection* SecThis(MemberCall& c) {
    return c.This<CVXSection>(kClsSection);
}

const ScriptMember kSectionMembers[] = {
    VX_SCRIPT_FIELD(kClsSection, CVXSection, BackColor),
    VX_SCRIPT_FIELD(kClsSection, CVXSection, BookmarkLevel),
    VX_SCRIPT_FIELD(kClsSection, CVXSection, BookmarkText),
    // Sections without controls (the detail grid's column bands) have no growth flags.
    VX_SCRIPT_PROPERTY(
        "CanGrow",
        [](MemberCall& c) {
            auto* s = dynamic_cast<CVXNormalSection*>(SecThis(c));
            return c.Result(s && s->CanGrow);
        },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            if (auto* s = dynamic_cast<CVXNormalSection*>(SecThis(c))) s->CanGrow = v;
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "CanShrink",
        [](MemberCall& c) {
            auto* s = dynamic_cast<CVXNormalSection*>(SecThis(c));
            return c.Result(s && s->CanShrink);
        },
        [](MemberCall& c) {
            const bool v = c.Bool(0);
            if (auto* s = dynamic_cast<CVXNormalSection*>(SecThis(c))) s->CanShrink = v;
            return c.Undefined();
        }),
    VX_SCRIPT_GETTER("Controls",
                     [](MemberCall& c) {
                         return WrapCollection(c.ctx, SecThis(c)->GetControls(), kClsControls);
                     }),
    VX_SCRIPT_FIELD(kClsSection, CVXSection, Cursor),
    VX_SCRIPT_GETTER("Font",
                     [](MemberCall& c) { return WrapValue(c.ctx, &SecThis(c)->Font, kClsFont); }),
    VX_SCRIPT_FIELD(kClsSection, CVXSection, FormatScript),
    VX_SCRIPT_FIELD(kClsSection, CVXSection, Height),
    VX_SCRIPT_FIELD(kClsSection, CVXSection, KeepTogether),
    VX_SCRIPT_GETTER("SectionType",
                     [](MemberCall& c) { return c.Result(SecThis(c)->GetSectionType()); }),
    VX_SCRIPT_FIELD(kClsSection, CVXSection, ShiftModeOnHide),
    VX_SCRIPT_FIELD(kClsSection, CVXSection, Visible),
};

const ScriptMember kReportSectionMembers[] = {
    VX_SCRIPT_FIELD(kClsReportSection, CVXReportSection, CenterWithDetailGrid),
    VX_SCRIPT_FIELD(kClsReportSection, CVXReportSection, Name),
    VX_SCRIPT_FIELD(kClsReportSection, CVXReportSection, NewPage),
    VX_SCRIPT_FIELD(kClsReportSection, CVXReportSection, RepeatOnPage),
};

const ScriptMember kReportFooterMembers[] = {
    VX_SCRIPT_FIELD(kClsReportFooter, CVXReportFooter, AppendBlankRowExclude),
    VX_SCRIPT_FIELD(kClsReportFooter, CVXReportFooter, PrintAtBottom),
};

// ---- Groups -----------------------------------------------------------------------------------

CVXGroup* GroupThis(MemberCall& c) {
    return c.This<CVXGroup>(kClsGroup);
}

const ScriptMember kGroupMembers[] = {
    VX_SCRIPT_FIELD(kClsGroup, CVXGroup, ByFields),
    VX_SCRIPT_GETTER("DetailGrid",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, GroupThis(c)->GetDetailGrid(),
                                                 kClsDetailGrid);
                     }),
    VX_SCRIPT_GETTER("Footer",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, &GroupThis(c)->Footer, kClsGroupFooter);
                     }),
    VX_SCRIPT_FIELD(kClsGroup, CVXGroup, GroupBeginScript),
    VX_SCRIPT_FIELD(kClsGroup, CVXGroup, GroupEndScript),
    VX_SCRIPT_GETTER("Header",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, &GroupThis(c)->Header, kClsGroupHeader);
                     }),
    VX_SCRIPT_FIELD(kClsGroup, CVXGroup, LimitsPerPage),
    VX_SCRIPT_FIELD(kClsGroup, CVXGroup, Name),
    VX_SCRIPT_FIELD(kClsGroup, CVXGroup, PageGroup),
    VX_SCRIPT_FIELD(kClsGroup, CVXGroup, SortAsc),
    VX_SCRIPT_FIELD(kClsGroup, CVXGroup, SortSummaryBox),
};

const ScriptMember kGroupSectionMembers[] = {
    VX_SCRIPT_GETTER("Group",
                     [](MemberCall& c) {
                         return WrapEngineObject(
                             c.ctx, c.This<CVXGroupSection>(kClsGroupSection)->GetGroup(),
                             kClsGroup);
                     }),
    VX_SCRIPT_FIELD(kClsGroupSection, CVXGroupSection, HNewPageFixed),
    VX_SCRIPT_FIELD(kClsGroupSection, CVXGroupSection, NewPage),
    VX_SCRIPT_FIELD(kClsGroupSection, CVXGroupSection, NewPageColumn),
    VX_SCRIPT_FIELD(kClsGroupSection, CVXGroupSection, PrintGridBorder),
    VX_SCRIPT_FIELD(kClsGroupSection, CVXGroupSection, RepeatOnPage),
};

const ScriptMember kGroupHeaderMembers[] = {
    VX_SCRIPT_FIELD(kClsGroupHeader, CVXGroupHeader, GroupKeepTogether),
    VX_SCRIPT_FIELD(kClsGroupHeader, CVXGroupHeader, IncludeFooter),
    VX_SCRIPT_FIELD(kClsGroupHeader, CVXGroupHeader, OccupiedColumns),
    VX_SCRIPT_FIELD(kClsGroupHeader, CVXGroupHeader, OccupyColumn),
    VX_SCRIPT_FIELD(kClsGroupHeader, CVXGroupHeader, SameAsColumn),
    VX_SCRIPT_FIELD(kClsGroupHeader, CVXGroupHeader, VAlign),
};

const ScriptMember kGroupFooterMembers[] = {
    VX_SCRIPT_FIELD(kClsGroupFooter, CVXGroupFooter, AppendBlankRowExclude),
    VX_SCRIPT_FIELD(kClsGroupFooter, CVXGroupFooter, PrintAtBottom),
};

}  // namespace

// The script objects over a section and what it holds: its embedded members (font, control
// collection) and its controls.
void CutOffSection(CVXSection& section, size_t size) {
    if (CVXControls* controls = section.GetControls()) CutOffControls(*controls);
    InvalidateWrappersWithin(&section, size);
}

ScriptMemberList ObjectClassMembers(ScriptClassId cls) {
    switch (cls) {
        case kClsObject:
            return ListOf(kObjectMembers);
        case kClsParameter:
            return ListOf(kParameterMembers);
        case kClsParameters:
            return ListOf(kParametersMembers);
        case kClsSection:
            return ListOf(kSectionMembers);
        case kClsReportSection:
            return ListOf(kReportSectionMembers);
        case kClsReportFooter:
            return ListOf(kReportFooterMembers);
        case kClsGroup:
            return ListOf(kGroupMembers);
        case kClsGroups:
            return ListOf(kGroupsMembers);
        case kClsFields:
            return ListOf(kFieldsMembers);
        case kClsControls:
            return ListOf(kControlsMembers);
        case kClsColumns:
            return ListOf(kColumnsMembers);
        case kClsColumnContentCells:
            return ListOf(kColumnContentCellsMembers);
        case kClsColumnTitleCells:
            return ListOf(kColumnTitleCellsMembers);
        case kClsGroupSection:
            return ListOf(kGroupSectionMembers);
        case kClsGroupHeader:
            return ListOf(kGroupHeaderMembers);
        case kClsGroupFooter:
            return ListOf(kGroupFooterMembers);
        case kClsReportHeaders:
            return ListOf(kReportHeadersMembers);
        case kClsReportFooters:
            return ListOf(kReportFootersMembers);
        default:
            return {};
    }
}

}  // namespace vexil::script
