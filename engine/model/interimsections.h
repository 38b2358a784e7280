// Interim forms of controls and sections: enough for the report to own, copy, walk and delete
// them (a name, a type, a control collection per section). The full control family and the
// section classes replace them; until then their template objects cannot be read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/object.h"

namespace vexil {

class CVXReport;
class CVXControls;

// A control (interim: name and control type).
class CVXControl : public CVXObject {
public:
    CVXControl(CVXControls* container, int32_t controlType);

    void Assign(const CVXObject& other) override;
    std::u16string GetName() const override { return Name; }
    const char16_t* GetTypeName() const override;
    // Fails: control reading is not available in the interim form.
    bool DecodeProperties() override;
    // An element of the "Control" array: "Type" by name, the object-base keys and "Name".
    void EncodeProperties() override;

    int32_t GetControlType() const { return controlType_; }
    CVXControls* GetContainer() const { return container_; }

    std::u16string Name;

private:
    CVXControls* container_;
    int32_t controlType_;
};

// An ordered collection of owned controls. Container kinds: 5 for the report's floating
// controls.
class CVXControls {
public:
    CVXControls(CVXObject* owner, int32_t containerKind);
    ~CVXControls();
    CVXControls(const CVXControls&) = delete;
    CVXControls& operator=(const CVXControls&) = delete;

    // Appends a new control of the type and returns it.
    CVXControl* Add(int32_t controlType);
    int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
    // 0-based.
    CVXControl* GetAt(int32_t index) const;
    void Clear() { items_.clear(); }
    // Empties this collection, then adds a copy of every control of `other`.
    void Assign(const CVXControls& other);
    // The "Control" array with every control; nothing for an empty collection.
    void EncodeProperties();

    CVXObject* GetOwner() const { return owner_; }
    int32_t GetContainerKind() const { return containerKind_; }

private:
    CVXObject* owner_;
    int32_t containerKind_;
    std::vector<std::unique_ptr<CVXControl>> items_;
};

// A section with its controls (interim).
class CVXSection : public CVXObject {
public:
    CVXSection(CVXObject* parent, int32_t sectionType);

    void Assign(const CVXObject& other) override;
    // Fails: section reading is not available in the interim form.
    bool DecodeProperties() override;
    // Page header and footer: the object named by the type word; report headers and footers:
    // an array element. Inside it the object-base keys, the name and the controls.
    void EncodeProperties() override;

    int32_t GetSectionType() const { return sectionType_; }
    CVXControls& GetControls() { return controls_; }
    const CVXControls& GetControls() const { return controls_; }
    // Back to the section defaults (the interim section has no settings besides its controls,
    // which a reset keeps).
    void ResetToDefaults() {}

private:
    int32_t sectionType_;
    CVXControls controls_;
};

class CVXPageHeader : public CVXSection {
public:
    explicit CVXPageHeader(CVXReport* report);
    const char16_t* GetTypeName() const override { return u"PageHeader"; }
};

class CVXPageFooter : public CVXSection {
public:
    explicit CVXPageFooter(CVXReport* report);
    const char16_t* GetTypeName() const override { return u"PageFooter"; }
};

// Report headers and footers carry a name.
class CVXReportSection : public CVXSection {
public:
    using CVXSection::CVXSection;
    void Assign(const CVXObject& other) override;
    std::u16string GetName() const override { return Name; }

    std::u16string Name;
};

class CVXReportHeader : public CVXReportSection {
public:
    explicit CVXReportHeader(CVXReport* report);
    const char16_t* GetTypeName() const override { return u"ReportHeader"; }
};

class CVXReportFooter : public CVXReportSection {
public:
    explicit CVXReportFooter(CVXReport* report);
    const char16_t* GetTypeName() const override { return u"ReportFooter"; }
};

// An ordered collection of owned report sections.
template <class S>
class CVXSectionList {
public:
    explicit CVXSectionList(CVXReport* report) : report_(report) {}
    CVXSectionList(const CVXSectionList&) = delete;
    CVXSectionList& operator=(const CVXSectionList&) = delete;

    S* Add() {
        items_.push_back(std::make_unique<S>(report_));
        return items_.back().get();
    }
    int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
    S* GetAt(int32_t index) const {
        return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].get()
                                                : nullptr;
    }
    void Clear() { items_.clear(); }
    // The array named by the section's type word, one element per section.
    void EncodeProperties() {
        if (items_.empty()) return;
        std::vector<CVXSection*> sections;
        for (const auto& item : items_) sections.push_back(item.get());
        EncodeSectionArray(items_.front()->GetTypeName(), sections);
    }

private:
    CVXReport* report_;
    std::vector<std::unique_ptr<S>> items_;
};

// Writes the named array of report sections; nothing when there is none.
void EncodeSectionArray(const char16_t* name, const std::vector<CVXSection*>& sections);

using CVXReportHeaders = CVXSectionList<CVXReportHeader>;
using CVXReportFooters = CVXSectionList<CVXReportFooter>;

}  // namespace vexil
