/*
 * Holds the template side of a detail grid's groups: their settings, copying, unit conversion,
 * reading and writing. A group owns its header and footer by value, and both reach the grid
 * through the group. Reading and writing mirror each other: the encoders here skip settings that
 * stand at their defaults, and the property tables map the same names back to the fields on load.
 * Each level handles its own fields and leaves the rest to its base class, so a new setting has to
 * go into the field list, Assign, the encoder and the table together.
 */
#include "engine/model/grid/groups.h"

#include "core/report.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/values/units.h"

namespace vexil {

namespace {

constexpr double kDefaultSectionHeightCm = 1.2;

}  // namespace

// ---- CVXGroupSection --------------------------------------------------------------------------

CVXGroupSection::CVXGroupSection(CVXGroup* group, int32_t sectionType)
    : CVXNormalSection(group, sectionType, &group->GetDetailGrid()->Font, kContainerGroupSection),
      group_(group) {}

// A group named "City" gives "City GroupHeader" for its header, as GetTypeName resolves to the
// concrete section.
std::u16string CVXGroupSection::GetName() const {
    return group_->Name + u" " + GetTypeName();
}

std::u16string CVXGroupSection::GetGroupName() const {
    return group_->Name;
}

// Read from the grid at each call, so a later change of the grid's colour changes the default too.
uint32_t CVXGroupSection::GetDefaultBackColor() const {
    return group_->GetDetailGrid()->BackColor;
}

double CVXGroupSection::GetDefaultHeight() const {
    const CVXReport* report = GetOwnerReport();
    // Without an owner report the unit is centimetres, so the height is 1.2.
    return ConvertCmToUnit(kDefaultSectionHeightCm, report ? report->Unit : vxmuCm);
}

// Converts the stored numbers in place, so it has to run once per unit change; a second call with
// the same units would scale the height again.
void CVXGroupSection::ConvertUnit(int32_t fromUnit, int32_t toUnit) {
    Height = ConvertLengthUnit(Height, fromUnit, toUnit);
    Controls.ConvertUnit(fromUnit, toUnit);
}

void CVXGroupSection::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXNormalSection::Assign(other);
    // A source of another kind gives only what the base class took over. group_ is not copied: the
    // section stays with the group that holds it.
    auto* section = dynamic_cast<const CVXGroupSection*>(&other);
    if (!section) return;
    NewPage = section->NewPage;
    PrintGridBorder = section->PrintGridBorder;
    HNewPageFixed = section->HNewPageFixed;
    NewPageColumn = section->NewPageColumn;
    RepeatOnPage = section->RepeatOnPage;
}

void CVXGroupSection::EncodeSectionItems() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    CVXNormalSection::EncodeSectionItems();
    // NewPageColumn is not written here, although the field belongs to this class: the header
    // writes it only when it occupies no column, the footer whenever it is set.
    if (NewPage != vxnpsNone) e.EncodeEnum(u"NewPage", kVXNewPageStyleNames, NewPage);
    if (!PrintGridBorder) e.EncodeBool(u"PrintGridBorder", false);
    if (HNewPageFixed) e.EncodeBool(u"HNewPageFixed", true);
    if (RepeatOnPage) e.EncodeBool(u"RepeatOnPage", true);
}

const VXPropertyTable& CVXGroupSection::GetPropertyTable() {
    return PropertyTableOf<CVXGroupSection>();
}

void CVXGroupSection::InitPropertyTable() {
    VXPropertyTableBuilder<CVXGroupSection> b(PropertyTableOf<CVXGroupSection>());
    // The names have to match those the encoders write, or a saved setting is not found again on
    // load. NewPageColumn is listed here for both sections, so it is also read for a header that
    // occupies a column.
    b.Parent<CVXNormalSection>(CVXNormalSection::GetPropertyTable())
        .Enum<&CVXGroupSection::NewPage>(u"NewPage", kVXNewPageStyleNames)
        .Boolean<&CVXGroupSection::PrintGridBorder>(u"PrintGridBorder")
        .Boolean<&CVXGroupSection::HNewPageFixed>(u"HNewPageFixed")
        .Enum<&CVXGroupSection::NewPageColumn>(u"NewPageColumn", kVXNewPageColumnStyleNames)
        .Boolean<&CVXGroupSection::RepeatOnPage>(u"RepeatOnPage");
}

// ---- CVXGroupHeader ---------------------------------------------------------------------------

CVXGroupHeader::CVXGroupHeader(CVXGroup* group) : CVXGroupSection(group, vxstGroupHeader) {
    // Runs from the body, when the base parts and this class's fields are built, so that a virtual
    // call made by the reset reaches this class's overrides; from a base constructor it would not.
    ResetToDefaults();
}

void CVXGroupHeader::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXGroupSection::Assign(other);
    auto* header = dynamic_cast<const CVXGroupHeader*>(&other);
    if (!header) return;
    OccupyColumn = header->OccupyColumn;
    SameAsColumn = header->SameAsColumn;
    IncludeFooter = header->IncludeFooter;
    OccupiedColumns = header->OccupiedColumns;
    VAlign = header->VAlign;
    GroupKeepTogether = header->GroupKeepTogether;
}

void CVXGroupHeader::EncodeSectionItems() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    CVXGroupSection::EncodeSectionItems();
    if (OccupyColumn) e.EncodeBool(u"OccupyColumn", true);
    if (GroupKeepTogether != vxgktsNone)
        e.EncodeEnum(u"GroupKeepTogether", kVXGrpKpTogetherStyleNames, GroupKeepTogether);
    // The settings in this branch are written only together with OccupyColumn, so turning it off
    // drops them at the next save. NewPageColumn is the reverse case: with OccupyColumn on and
    // VAlign 2, VAlign is written and NewPageColumn is not, whatever its value.
    if (OccupyColumn) {
        if (!SameAsColumn) e.EncodeBool(u"SameAsColumn", false);
        if (IncludeFooter) e.EncodeBool(u"IncludeFooter", true);
        e.EncodeStringIfNotEmpty(u"OccupiedColumns", OccupiedColumns);
        if (VAlign != 1) e.EncodeEnum(u"VAlign", kVXOCGroupHeaderVAlignNames, VAlign);
    } else if (NewPageColumn != vxnpsNone) {
        e.EncodeEnum(u"NewPageColumn", kVXNewPageColumnStyleNames, NewPageColumn);
    }
}

bool CVXGroupHeader::ReadSectionItems(CvxPropertyDecoderDocBase& decoder) {
    // The push makes this header and its table the decoder's current target until the method
    // returns, on failure as well.
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

const VXPropertyTable& CVXGroupHeader::GetPropertyTable() {
    return PropertyTableOf<CVXGroupHeader>();
}

void CVXGroupHeader::InitPropertyTable() {
    VXPropertyTableBuilder<CVXGroupHeader> b(PropertyTableOf<CVXGroupHeader>());
    b.Parent<CVXGroupSection>(CVXGroupSection::GetPropertyTable())
        .Boolean<&CVXGroupHeader::OccupyColumn>(u"OccupyColumn")
        .Boolean<&CVXGroupHeader::SameAsColumn>(u"SameAsColumn")
        .Boolean<&CVXGroupHeader::IncludeFooter>(u"IncludeFooter")
        .Text<&CVXGroupHeader::OccupiedColumns>(u"OccupiedColumns")
        .Enum<&CVXGroupHeader::VAlign>(u"VAlign", kVXOCGroupHeaderVAlignNames)
        .Enum<&CVXGroupHeader::GroupKeepTogether>(u"GroupKeepTogether",
                                                  kVXGrpKpTogetherStyleNames);
}

// ---- CVXGroupFooter ---------------------------------------------------------------------------

CVXGroupFooter::CVXGroupFooter(CVXGroup* group) : CVXGroupSection(group, vxstGroupFooter) {
    ResetToDefaults();
}

void CVXGroupFooter::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXGroupSection::Assign(other);
    auto* footer = dynamic_cast<const CVXGroupFooter*>(&other);
    if (!footer) return;
    PrintAtBottom = footer->PrintAtBottom;
    AppendBlankRowExclude = footer->AppendBlankRowExclude;
}

void CVXGroupFooter::EncodeSectionItems() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    CVXGroupSection::EncodeSectionItems();
    if (PrintAtBottom) e.EncodeBool(u"PrintAtBottom", true);
    if (AppendBlankRowExclude) e.EncodeBool(u"AppendBlankRowExclude", true);
    // Unlike in the header this depends on no other setting, as a footer has no OccupyColumn.
    if (NewPageColumn != vxnpsNone)
        e.EncodeEnum(u"NewPageColumn", kVXNewPageColumnStyleNames, NewPageColumn);
}

bool CVXGroupFooter::ReadSectionItems(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

const VXPropertyTable& CVXGroupFooter::GetPropertyTable() {
    return PropertyTableOf<CVXGroupFooter>();
}

void CVXGroupFooter::InitPropertyTable() {
    VXPropertyTableBuilder<CVXGroupFooter> b(PropertyTableOf<CVXGroupFooter>());
    b.Parent<CVXGroupSection>(CVXGroupSection::GetPropertyTable())
        .Boolean<&CVXGroupFooter::PrintAtBottom>(u"PrintAtBottom")
        .Boolean<&CVXGroupFooter::AppendBlankRowExclude>(u"AppendBlankRowExclude");
}

// ---- CVXGroup ---------------------------------------------------------------------------------


CVXDetailGrid* CVXGroup::GetDetailGrid() const {
    // The section constructors call this while the group itself is still being built, since Header
    // and Footer are its members. It may therefore use only the parent kept by the object base.
    return static_cast<CVXDetailGrid*>(GetParent());
}


void CVXGroup::Assign(const CVXObject& other) {
    // Needed for correctness too: with the group as its own source, the RemoveAll calls below
    // would empty the controls that are to be copied.
    if (&other == this) return;
    CVXObject::Assign(other);
    auto* group = dynamic_cast<const CVXGroup*>(&other);
    if (!group) return;
    Name = group->Name;
    ByFields = group->ByFields;
    SortSummaryBox = group->SortSummaryBox;
    SortAsc = group->SortAsc;
    PageGroup = group->PageGroup;
    LimitsPerPage = group->LimitsPerPage;
    GroupBeginScript = group->GroupBeginScript;
    GroupEndScript = group->GroupEndScript;
    // The present controls go before the copies arrive, so that none of them stays among the
    // copied ones.
    Header.Controls.RemoveAll();
    Footer.Controls.RemoveAll();
    Header.Assign(group->Header);
    Footer.Assign(group->Footer);
}

void CVXGroup::ConvertUnit(int32_t fromUnit, int32_t toUnit) {
    Header.ConvertUnit(fromUnit, toUnit);
    Footer.ConvertUnit(fromUnit, toUnit);
}

// Goes through the items until the group's end: plain values are stored through the property
// table, and the two sections read themselves. Items may come in any order, and a failing section
// fails the whole group.
bool CVXGroup::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) {
            decoder.DecodeAtomProp();
            continue;
        }
        if (decoder.IsObjectProp()) {
            const std::u16string name = decoder.GetName();
            CVXGroupSection* section = name == u"GroupHeader"   ? static_cast<CVXGroupSection*>(&Header)
                                       : name == u"GroupFooter" ? &Footer
                                                                : nullptr;
            if (!section || !section->DecodeProperties()) return false;
            continue;
        }
        // Neither a value nor an object: only the end of the group's element is accepted here, so
        // an array, for example, fails the read.
        return decoder.IsEnd();
    }
    // The items ran out before the end of the group was met.
    return false;
}

void CVXGroup::EncodeProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    e.BeginObject();
    CVXObject::EncodeProperties();
    e.EncodeStringIfNotEmpty(u"Name", Name);
    e.EncodeStringIfNotEmpty(u"ByFields", ByFields);
    if (PageGroup) e.EncodeBool(u"PageGroup", true);
    if (LimitsPerPage != 0) e.EncodeInteger(u"LimitsPerPage", LimitsPerPage);
    e.EncodeStringIfNotEmpty(u"SortSummaryBox", SortSummaryBox);
    if (SortAsc) e.EncodeBool(u"SortAsc", true);
    e.EncodeStringIfNotEmpty(u"GroupBeginScript", GroupBeginScript);
    e.EncodeStringIfNotEmpty(u"GroupEndScript", GroupEndScript);
    Header.EncodeSection(true);
    Footer.EncodeSection(true);
    e.EndObject();
}

const VXPropertyTable& CVXGroup::GetPropertyTable() {
    return PropertyTableOf<CVXGroup>();
}

void CVXGroup::InitPropertyTable() {
    VXPropertyTableBuilder<CVXGroup> b(PropertyTableOf<CVXGroup>());
    // Header and Footer have no entries here, since DecodeProperties picks these two objects by
    // name.
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        .Text<&CVXGroup::Name>(u"Name")
        .Text<&CVXGroup::ByFields>(u"ByFields")
        .Text<&CVXGroup::SortSummaryBox>(u"SortSummaryBox")
        .Boolean<&CVXGroup::SortAsc>(u"SortAsc")
        .Boolean<&CVXGroup::PageGroup>(u"PageGroup")
        .Integer<&CVXGroup::LimitsPerPage>(u"LimitsPerPage", kTemplateIndex)
        .Script<&CVXGroup::GroupBeginScript>(u"GroupBeginScript")
        .Script<&CVXGroup::GroupEndScript>(u"GroupEndScript");
}

// ---- CVXGroups --------------------------------------------------------------------------------

CVXGroups::CVXGroups(CVXDetailGrid* grid) : CVXObjects(grid), grid_(grid) {}

// Points at the name inside the group, not at a copy, so it follows a renaming and is valid only
// while the group exists.
const std::u16string* CVXGroups::ItemNameOf(const CVXObject& item) const {
    return &static_cast<const CVXGroup&>(item).Name;
}

// The collection takes ownership; the returned pointer is borrowed and holds only as long as the
// group stays in the collection.
CVXGroup* CVXGroups::NewGroup() {
    return static_cast<CVXGroup*>(AppendItem(std::make_unique<CVXGroup>(grid_)));
}

// The null given here is the result when NewGroup throws inside the guard.
CVXGroup* CVXGroups::Add() {
    return marvane::RunGuarded("Groups::Add", static_cast<CVXGroup*>(nullptr),
                               [this] { return NewGroup(); });
}

CVXGroup* CVXGroups::GetAt(int32_t index) const {
    // ItemAt counts from 1. Item(1) thus becomes GetAt(0) and then ItemAt(1), the outermost group.
    return static_cast<CVXGroup*>(ItemAt(index + 1));
}

}  // namespace vexil
