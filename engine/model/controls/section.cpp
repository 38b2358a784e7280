/*
 * Holds the settings of a report's sections, copies them, and reads and writes them as template
 * properties. Reading pushes the section with its class's property table and runs one shared loop,
 * which sends simple values through the table and nested objects and arrays to ReadSubObject and
 * ReadArray. Writing goes down the same class chain and leaves out values equal to their defaults,
 * so a section has to be at its defaults before it is read. The report header and footer lists
 * create, copy and write their sections through the same methods.
 */
#include "engine/model/controls/section.h"

#include <cmath>

#include "core/fonts.h"
#include "core/report.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/values/units.h"

namespace vexil {

// ---- CVXSection -------------------------------------------------------------------------------

CVXSection::CVXSection(CVXObject* parent, int32_t sectionType, CVXFont* parentFont)
    : CVXObject(parent, kObjectSectionBase + static_cast<uint32_t>(sectionType)),
      Font(GetOwnerReport(), parentFont) {}

CVXSection::~CVXSection() = default;

// Looked up at each call, so both ResetToDefaults and the encoder's comparison depend on the
// report's BackColor at that moment. Without a report it is 0xFFFFFF.
uint32_t CVXSection::GetDefaultBackColor() const {
    const CVXReport* report = GetOwnerReport();
    return report ? report->BackColor : 0xFFFFFF;
}

// The 1.5 cm are expressed in the report's current unit, so the number changes with Unit; without
// a report it stays in centimetres.
double CVXSection::GetDefaultHeight() const {
    const CVXReport* report = GetOwnerReport();
    return ConvertCmToUnit(1.5, report ? report->Unit : vxmuCm);
}

// Leaves BookmarkText, FormatScript and the font as they are. The colour and height come from the
// owner report, so its BackColor and Unit should be set before this runs.
void CVXSection::ResetToDefaults() {
    BookmarkLevel = 0;
    Cursor = 0;
    Visible = true;
    KeepTogether = true;
    ShiftModeOnHide = vxsmNever;
    BackColor = GetDefaultBackColor();
    Height = GetDefaultHeight();
}

void CVXSection::Assign(const CVXObject& otherObject) {
    if (&otherObject == this) return;
    CVXObject::Assign(otherObject);
    // A source that is not a section has by now given what CVXObject copies; the section's own
    // settings stay unchanged.
    auto* otherPtr = dynamic_cast<const CVXSection*>(&otherObject);
    if (!otherPtr) return;
    // Copying resolves the source font's pending data, a cache of the source.
    CVXSection& other = const_cast<CVXSection&>(*otherPtr);
    Visible = other.Visible;
    KeepTogether = other.KeepTogether;
    ShiftModeOnHide = other.ShiftModeOnHide;
    BackColor = other.BackColor;
    Height = other.Height;
    BookmarkText = other.BookmarkText;
    BookmarkLevel = other.BookmarkLevel;
    FormatScript = other.FormatScript;
    Cursor = other.Cursor;
    Font.Assign(other.Font);
}

bool CVXSection::DecodeProperties() {
    return ReadSectionItems(*GetPropertyDecoder());
}

// The push makes this section and its table the target of the values decoded while the loop runs,
// and it lasts until the loop has returned.
bool CVXSection::ReadSectionItems(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

// True only when the section's end is met. A nested item that fails, or input that runs out first,
// makes the whole read fail.
bool CVXSection::ReadItemLoop(CvxPropertyDecoderDocBase& decoder) {
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) {
            decoder.DecodeAtomProp();
            continue;
        }
        if (decoder.IsObjectProp() || decoder.IsArrayProp()) {
            // Copy the name: reading the child replaces it.
            std::u16string name = decoder.GetName();
            // The child reads its own items up to its end, so the following Next continues with
            // this section's items.
            bool ok =
                decoder.IsObjectProp() ? ReadSubObject(decoder, name) : ReadArray(decoder, name);
            if (!ok) return false;
            continue;
        }
        // Any item that is not a value, an object or an array has to be the end of the section;
        // anything else is a failure.
        return decoder.IsEnd();
    }
    return false;
}

// "Font" is the one nested object a section accepts; another name fails the read instead of being
// skipped.
bool CVXSection::ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) {
    if (name != u"Font") return false;
    std::unique_ptr<marvane::CmvFontData> data = decoder.DecodeFont();
    if (!data) return false;
    // The reset comes first so that nothing of an earlier font mixes with the new data. The data
    // is only stored here and is applied later, for example by ApplyPendingData in the encoder.
    Font.ToDefault();
    Font.SetPendingData(std::move(data));
    return true;
}

// A plain section has no arrays, so meeting one fails the read; CVXNormalSection accepts its
// controls here.
bool CVXSection::ReadArray(CvxPropertyDecoderDocBase&, const std::u16string&) {
    return false;
}

void CVXSection::EncodeProperties() {
    EncodeSection(true);
}

// A section standing alone is written under its type name. Report headers and footers pass false,
// because they are elements of an array that already carries the name.
void CVXSection::EncodeSection(bool named) {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    e.BeginObjectProp(named ? GetTypeName() : nullptr);
    EncodeSectionItems();
    e.EndObject();
}

void CVXSection::EncodeSectionItems() {
    EncodeBaseSectionItems();
}

// Writes only what differs from the defaults. The names must match those in InitPropertyTable, or
// a written value would not be found again on reading.
void CVXSection::EncodeBaseSectionItems() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    CVXObject::EncodeProperties();
    if (!Visible) e.EncodeBool(u"Visible", false);
    if (!KeepTogether) e.EncodeBool(u"KeepTogether", false);
    if (ShiftModeOnHide != vxsmNever)
        e.EncodeEnum(u"ShiftModeOnHide", kVXShiftModeNames, ShiftModeOnHide);
    if (BackColor != GetDefaultBackColor()) e.EncodeColor(u"BackColor", BackColor);
    // Unit conversion leaves small rounding differences, so heights are compared with a tolerance:
    // with a default of 1.5, a height of 1.500001 is left out and 1.51 is written.
    if (std::fabs(Height - GetDefaultHeight()) > 1e-5) e.EncodeFloat(u"Height", Height);
    e.EncodeStringIfNotEmpty(u"BookmarkText", BookmarkText);
    if (BookmarkLevel != 0) e.EncodeInteger(u"BookmarkLevel", BookmarkLevel);
    e.EncodeStringIfNotEmpty(u"FormatScript", FormatScript);
    if (Cursor != 0) e.EncodeEnum(u"Cursor", kVXDisplayCursorNames, Cursor);
    // Font data read from a template may still be pending, so it is applied before asking whether
    // the section has a font of its own. Without one no Font is written.
    Font.ApplyPendingData();
    if (Font.GetOwnFont()) e.EncodeFont(Font, u"Font");
}

// InitPropertyTable fills this table, so it must have run before a section is read.
const VXPropertyTable& CVXSection::GetPropertyTable() {
    return PropertyTableOf<CVXSection>();
}

// Font has no entry because it arrives as a nested object and goes through ReadSubObject. Height
// and BookmarkLevel carry ranges that start at 0, which keeps negative template values out.
void CVXSection::InitPropertyTable() {
    VXPropertyTableBuilder<CVXSection> b(PropertyTableOf<CVXSection>());
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        .Boolean<&CVXSection::Visible>(u"Visible")
        .Boolean<&CVXSection::KeepTogether>(u"KeepTogether")
        .Enum<&CVXSection::ShiftModeOnHide>(u"ShiftModeOnHide", kVXShiftModeNames)
        .Color<&CVXSection::BackColor>(u"BackColor")
        .Number<&CVXSection::Height>(u"Height", ClampedTo(0, kMaxTemplateLength))
        .Script<&CVXSection::BookmarkText>(u"BookmarkText")
        .Integer<&CVXSection::BookmarkLevel>(u"BookmarkLevel", ClampedTo(0, kMaxTemplateCount))
        .Script<&CVXSection::FormatScript>(u"FormatScript")
        .Enum<&CVXSection::Cursor>(u"Cursor", kVXDisplayCursorNames);
}

// ---- CVXNormalSection -------------------------------------------------------------------------

CVXNormalSection::CVXNormalSection(CVXObject* parent, int32_t sectionType, CVXFont* parentFont,
                                   int32_t containerKind)
    : CVXSection(parent, sectionType, parentFont), Controls(this, containerKind, &Font) {}

CVXNormalSection::~CVXNormalSection() = default;

// Controls are added through AppendCopies after the plain settings.
// CVXReportSectionList::AssignFrom calls this on sections it has just made.
void CVXNormalSection::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXSection::Assign(other);
    auto* section = dynamic_cast<const CVXNormalSection*>(&other);
    if (!section) return;
    CanGrow = section->CanGrow;
    CanShrink = section->CanShrink;
    Controls.AppendCopies(section->Controls);
}

void CVXNormalSection::EncodeSectionItems() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    EncodeBaseSectionItems();
    if (CanGrow) e.EncodeBool(u"CanGrow", true);
    if (CanShrink) e.EncodeBool(u"CanShrink", true);
    Controls.EncodeProperties();
}

// Pushes this class's own table; the one of CVXSection has no entries for CanGrow and CanShrink.
bool CVXNormalSection::ReadSectionItems(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

// The controls come as an array named "Control" and the collection reads them itself. Any other
// array name gives false, which ends the section's read.
bool CVXNormalSection::ReadArray(CvxPropertyDecoderDocBase&, const std::u16string& name) {
    return name == u"Control" && Controls.DecodeProperties();
}

const VXPropertyTable& CVXNormalSection::GetPropertyTable() {
    return PropertyTableOf<CVXNormalSection>();
}

void CVXNormalSection::InitPropertyTable() {
    VXPropertyTableBuilder<CVXNormalSection> b(PropertyTableOf<CVXNormalSection>());
    b.Parent<CVXSection>(CVXSection::GetPropertyTable())
        .Boolean<&CVXNormalSection::CanGrow>(u"CanGrow")
        .Boolean<&CVXNormalSection::CanShrink>(u"CanShrink");
}

// ---- Page header and footer -------------------------------------------------------------------

CVXPageHeader::CVXPageHeader(CVXReport* report)
    : CVXNormalSection(report, vxstPageHeader, &report->Font, kContainerSection) {}

bool CVXPageHeader::ReadSectionItems(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

const VXPropertyTable& CVXPageHeader::GetPropertyTable() {
    return PropertyTableOf<CVXPageHeader>();
}

// A page header adds no properties; its table only links to the parent's, through which CanGrow,
// Height and the others are reached.
void CVXPageHeader::InitPropertyTable() {
    VXPropertyTableBuilder<CVXPageHeader> b(PropertyTableOf<CVXPageHeader>());
    b.Parent<CVXNormalSection>(CVXNormalSection::GetPropertyTable());
}

CVXPageFooter::CVXPageFooter(CVXReport* report)
    : CVXNormalSection(report, vxstPageFooter, &report->Font, kContainerSection) {}

bool CVXPageFooter::ReadSectionItems(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

const VXPropertyTable& CVXPageFooter::GetPropertyTable() {
    return PropertyTableOf<CVXPageFooter>();
}

void CVXPageFooter::InitPropertyTable() {
    VXPropertyTableBuilder<CVXPageFooter> b(PropertyTableOf<CVXPageFooter>());
    b.Parent<CVXNormalSection>(CVXNormalSection::GetPropertyTable());
}

// ---- Report headers and footers ---------------------------------------------------------------

CVXReportSection::CVXReportSection(CVXReport* report, int32_t sectionType)
    : CVXNormalSection(report, sectionType, &report->Font, kContainerSection) {}

// Twice the height of other sections. The encoder leaves out a height equal to the default, so
// changing this value would change how templates without a Height are read.
double CVXReportSection::GetDefaultHeight() const {
    const CVXReport* report = GetOwnerReport();
    return ConvertCmToUnit(3, report ? report->Unit : vxmuCm);
}

// Each level copies its own part: a page header as the source gives its common settings and
// controls, while Name, NewPage and the other fields below stay as they were.
void CVXReportSection::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXNormalSection::Assign(other);
    auto* section = dynamic_cast<const CVXReportSection*>(&other);
    if (!section) return;
    Name = section->Name;
    NewPage = section->NewPage;
    RepeatOnPage = section->RepeatOnPage;
    CenterWithDetailGrid = section->CenterWithDetailGrid;
}

// Unnamed, since CVXReportSectionList::EncodeProperties writes these sections as elements of a
// named array.
void CVXReportSection::EncodeProperties() {
    EncodeSection(false);
}

void CVXReportSection::EncodeSectionItems() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    e.EncodeStringIfNotEmpty(u"Name", Name);
    if (NewPage != vxnpsNone) e.EncodeEnum(u"NewPage", kVXNewPageStyleNames, NewPage);
    if (RepeatOnPage) e.EncodeBool(u"RepeatOnPage", true);
    // This setting is on by default, unlike RepeatOnPage, so only false is written.
    if (!CenterWithDetailGrid) e.EncodeBool(u"CenterWithDetailGrid", false);
    CVXNormalSection::EncodeSectionItems();
}

const VXPropertyTable& CVXReportSection::GetPropertyTable() {
    return PropertyTableOf<CVXReportSection>();
}

void CVXReportSection::InitPropertyTable() {
    VXPropertyTableBuilder<CVXReportSection> b(PropertyTableOf<CVXReportSection>());
    b.Parent<CVXNormalSection>(CVXNormalSection::GetPropertyTable())
        .Text<&CVXReportSection::Name>(u"Name")
        .Enum<&CVXReportSection::NewPage>(u"NewPage", kVXNewPageStyleNames)
        .Boolean<&CVXReportSection::RepeatOnPage>(u"RepeatOnPage")
        .Boolean<&CVXReportSection::CenterWithDetailGrid>(u"CenterWithDetailGrid");
}

CVXReportHeader::CVXReportHeader(CVXReport* report) : CVXReportSection(report, vxstReportHeader) {}

// CVXReportSection has no reader of its own, so the header and the footer each push their own
// table and share the inherited loop.
bool CVXReportHeader::ReadSectionItems(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

const VXPropertyTable& CVXReportHeader::GetPropertyTable() {
    return PropertyTableOf<CVXReportHeader>();
}

void CVXReportHeader::InitPropertyTable() {
    VXPropertyTableBuilder<CVXReportHeader> b(PropertyTableOf<CVXReportHeader>());
    b.Parent<CVXReportSection>(CVXReportSection::GetPropertyTable());
}

CVXReportFooter::CVXReportFooter(CVXReport* report) : CVXReportSection(report, vxstReportFooter) {}

void CVXReportFooter::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXReportSection::Assign(other);
    if (auto* footer = dynamic_cast<const CVXReportFooter*>(&other)) {
        PrintAtBottom = footer->PrintAtBottom;
        AppendBlankRowExclude = footer->AppendBlankRowExclude;
    }
}

// The footer's own items follow the inherited ones. The reader goes by name, so it does not depend
// on this order.
void CVXReportFooter::EncodeSectionItems() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    CVXReportSection::EncodeSectionItems();
    if (PrintAtBottom) e.EncodeBool(u"PrintAtBottom", true);
    if (AppendBlankRowExclude) e.EncodeBool(u"AppendBlankRowExclude", true);
}

bool CVXReportFooter::ReadSectionItems(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

const VXPropertyTable& CVXReportFooter::GetPropertyTable() {
    return PropertyTableOf<CVXReportFooter>();
}

void CVXReportFooter::InitPropertyTable() {
    VXPropertyTableBuilder<CVXReportFooter> b(PropertyTableOf<CVXReportFooter>());
    b.Parent<CVXReportSection>(CVXReportSection::GetPropertyTable())
        .Boolean<&CVXReportFooter::PrintAtBottom>(u"PrintAtBottom")
        .Boolean<&CVXReportFooter::AppendBlankRowExclude>(u"AppendBlankRowExclude");
}

// ---- The collections --------------------------------------------------------------------------

namespace {
// The context text Add passes to RunGuarded. The header list uses this general form and the footer
// list the specialisation below.
template <class S>
constexpr const char* kAddContext = "ReportHeader::Add";
template <>
constexpr const char* kAddContext<CVXReportFooter> = "ReportFooters::Add";
}  // namespace

template <class S>
CVXReportSectionList<S>::CVXReportSectionList(CVXReport* report)
    : CVXObjects(report), report_(report) {}

// The list owns the new section and the returned pointer is only borrowed. Until AppendItem takes
// the section over, the unique_ptr frees it if a step throws; the result is then null.
template <class S>
S* CVXReportSectionList<S>::Add() {
    return marvane::RunGuarded(kAddContext<S>, static_cast<S*>(nullptr), [this] {
        auto section = std::make_unique<S>(report_);
        // Defaults are set before the section joins the list, so no section without them is ever
        // found there.
        section->ResetToDefaults();
        return static_cast<S*>(AppendItem(std::move(section)));
    });
}

// The self test matters because RemoveAll would otherwise empty the source. Copies are made by
// this list's Add and so belong to its report; a section that could not be added is skipped, which
// leaves the list shorter than the source.
template <class S>
void CVXReportSectionList<S>::AssignFrom(const CVXReportSectionList& other) {
    if (&other == this) return;
    RemoveAll();
    for (int32_t i = 0; i < other.GetCount(); ++i)
        if (S* copy = Add()) copy->Assign(*other.GetAt(i));
}

// The array takes its name from the first section, so an empty list must return before front() is
// called, and it writes nothing at all.
template <class S>
void CVXReportSectionList<S>::EncodeProperties() {
    if (items_.empty()) return;
    CvxPropertyEncoderBase& e = *report_->GetPropertyEncoder();
    e.BeginArrayProp(items_.front()->GetTypeName());
    for (const auto& section : items_) section->EncodeProperties();
    e.EndArray();
}

// The member templates are defined in this source file, so only the types instantiated here can be
// linked elsewhere; a list of another section type needs its own line.
template class CVXReportSectionList<CVXReportHeader>;
template class CVXReportSectionList<CVXReportFooter>;

}  // namespace vexil
