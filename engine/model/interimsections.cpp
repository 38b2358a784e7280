#include "engine/model/interimsections.h"

#include "engine/model/enums.h"
#include "engine/model/report.h"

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

CVXControls::CVXControls(CVXObject* owner, int32_t containerKind)
    : owner_(owner), containerKind_(containerKind) {}

CVXControls::~CVXControls() = default;

CVXControl* CVXControls::Add(int32_t controlType) {
    items_.push_back(std::make_unique<CVXControl>(this, controlType));
    return items_.back().get();
}

CVXControl* CVXControls::GetAt(int32_t index) const {
    return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].get() : nullptr;
}

void CVXControls::Assign(const CVXControls& other) {
    if (&other == this) return;
    items_.clear();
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
