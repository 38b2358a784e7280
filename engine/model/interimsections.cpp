/*
 * Owns controls and sections as trees and writes them to the template; reading them back is
 * refused. A section holds a control collection, and the collection owns its controls. Copying
 * walks down that tree, each object handling its base class before its own part. Writing takes the
 * same path: a section opens its object, the collection opens an array inside it and each control
 * adds one element, so every Begin call needs its End call before control returns to the level
 * above.
 */
#include "engine/model/interimsections.h"

#include "engine/model/enumnames.h"
#include "engine/model/enums.h"
#include "engine/model/report.h"
#include "engine/model/template/encoder.h"

namespace vexil {

namespace {
// Section type codes of the public section-type enumeration.
constexpr int32_t kSectionPageHeader = vxstPageHeader;
constexpr int32_t kSectionReportHeader = vxstReportHeader;
constexpr int32_t kSectionReportFooter = vxstReportFooter;
constexpr int32_t kSectionPageFooter = vxstPageFooter;
// Control container kind of page and report headers and footers.
constexpr int32_t kContainerReportSection = 0;
}  // namespace

// ---- Controls --------------------------------------------------------------------------------

CVXControl::CVXControl(CVXControls* container, int32_t controlType)
    : CVXObject(container->GetOwner(), kObjectControlBase + static_cast<uint32_t>(controlType)),
      container_(container),
      controlType_(controlType) {}

// The control type and container are fixed at construction and are not copied, so the target must
// already have been made with the right type.
void CVXControl::Assign(const CVXObject& other) {
    CVXObject::Assign(other);
    if (auto* c = dynamic_cast<const CVXControl*>(&other)) Name = c->Name;
}

const char16_t* CVXControl::GetTypeName() const {
    return u"Control";
}

bool CVXControl::DecodeProperties() {
    return false;
}

void CVXControl::EncodeProperties() {
    CvxPropertyEncoderBase* encoder = GetPropertyEncoder();
    encoder->BeginObject();
    encoder->EncodeEnum(u"Type", kVXControlTypeNames, controlType_);
    CVXObject::EncodeProperties();
    encoder->EncodeStringIfNotEmpty(u"Name", Name);
    encoder->EndObject();
}

CVXControls::CVXControls(CVXObject* owner, int32_t containerKind)
    : owner_(owner), containerKind_(containerKind) {}

CVXControls::~CVXControls() = default;

// Each control is held by its own pointer, so the returned address survives later growth of the
// vector. It ends with Clear, Assign or the collection.
CVXControl* CVXControls::Add(int32_t controlType) {
    items_.push_back(std::make_unique<CVXControl>(this, controlType));
    return items_.back().get();
}

CVXControl* CVXControls::GetAt(int32_t index) const {
    return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

void CVXControls::EncodeProperties() {
    if (items_.empty()) return;
    CvxPropertyEncoderBase* encoder = owner_->GetPropertyEncoder();
    encoder->BeginArrayProp(u"Control");
    for (const auto& c : items_) c->EncodeProperties();
    encoder->EndArray();
}

void CVXControls::Assign(const CVXControls& other) {
    // Without this test, assigning a collection to itself would clear the very controls it is
    // about to copy.
    if (&other == this) return;
    items_.clear();
    // Creates each control with the source's type first, because CVXControl::Assign cannot change
    // it.
    for (const auto& c : other.items_) Add(c->GetControlType())->Assign(*c);
}

// ---- Sections --------------------------------------------------------------------------------

CVXSection::CVXSection(CVXObject* parent, int32_t sectionType)
    : CVXObject(parent, kObjectSectionBase + static_cast<uint32_t>(sectionType)),
      sectionType_(sectionType),
      controls_(this, kContainerReportSection) {}

void CVXSection::Assign(const CVXObject& other) {
    CVXObject::Assign(other);
    if (auto* s = dynamic_cast<const CVXSection*>(&other)) controls_.Assign(s->controls_);
}

bool CVXSection::DecodeProperties() {
    return false;
}

void CVXSection::EncodeProperties() {
    CvxPropertyEncoderBase* encoder = GetPropertyEncoder();
    // The class decides the form: report headers and footers are unnamed elements, so the caller
    // must have opened an array, as EncodeSectionArray does. Page headers and footers open an
    // object under their type name.
    auto* reportSection = dynamic_cast<CVXReportSection*>(this);
    if (reportSection)
        encoder->BeginObject();
    else
        encoder->BeginObjectProp(GetTypeName());
    if (reportSection) encoder->EncodeStringIfNotEmpty(u"Name", reportSection->Name);
    CVXObject::EncodeProperties();
    controls_.EncodeProperties();
    encoder->EndObject();
}

void EncodeSectionArray(const char16_t* name, const std::vector<CVXSection*>& sections) {
    if (sections.empty()) return;
    // The first section supplies the encoder that opens and closes the array, so all sections in
    // the list must write to that same encoder.
    CvxPropertyEncoderBase* encoder = sections.front()->GetPropertyEncoder();
    encoder->BeginArrayProp(name);
    for (CVXSection* s : sections) s->EncodeProperties();
    encoder->EndArray();
}

void CVXReportSection::Assign(const CVXObject& other) {
    CVXSection::Assign(other);
    if (auto* s = dynamic_cast<const CVXReportSection*>(&other)) Name = s->Name;
}

CVXPageHeader::CVXPageHeader(CVXReport* report) : CVXSection(report, kSectionPageHeader) {}
CVXPageFooter::CVXPageFooter(CVXReport* report) : CVXSection(report, kSectionPageFooter) {}
CVXReportHeader::CVXReportHeader(CVXReport* report)
    : CVXReportSection(report, kSectionReportHeader) {}
CVXReportFooter::CVXReportFooter(CVXReport* report)
    : CVXReportSection(report, kSectionReportFooter) {}

}  // namespace vexil
