// Sections: horizontal bands of a report page. The page header and footer and the report headers
// and footers belong to the report; the detail grid's bands reuse the base classes. A section
// has a height, a back colour, visibility and growth flags, a bookmark, a format script, a font
// that its controls inherit and (all but the column bands) a control collection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/model/controls/control.h"
#include "engine/model/values/font.h"
#include "engine/model/report/object.h"

namespace vexil {

class CVXReport;
class CvxPropertyDecoderDocBase;
class CvxPropertyEncoderBase;

class CVXSection : public CVXObject {
public:
    // `parentFont` is the font the section inherits (the report's for report-level sections).
    CVXSection(CVXObject* parent, int32_t sectionType, CVXFont* parentFont);
    ~CVXSection() override;

    void Assign(const CVXObject& other) override;
    // Reads the section's items up to the end of its object (the decoder has just met its
    // opening).
    bool DecodeProperties() override;
    // Writes the section: page header and footer as the object named by their type word,
    // report headers and footers as an array element, other sections as an unnamed object.
    void EncodeProperties() override;
    // The section's object, named by the type word when `named`.
    void EncodeSection(bool named);

    // The control collection; null for a section without one.
    virtual CVXControls* GetControls() { return nullptr; }
    // The report's back colour.
    virtual uint32_t GetDefaultBackColor() const;
    // 1.5 cm in the report's unit.
    virtual double GetDefaultHeight() const;
    // BookmarkLevel 0, Cursor 0, Visible, KeepTogether, ShiftModeOnHide 1, the default back
    // colour and height; growth flags, texts, font and controls stay.
    void ResetToDefaults();

    int32_t GetSectionType() const { return static_cast<int32_t>(GetTypeCode()) - 30; }
    // The growth flags of the object model: false for a section without controls (the detail
    // grid's column bands), where setting them changes nothing.
    virtual bool GetCanGrow() const { return false; }
    virtual void SetCanGrow(bool) {}
    virtual bool GetCanShrink() const { return false; }
    virtual void SetCanShrink(bool) {}

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    bool Visible = true;
    bool KeepTogether = true;
    int32_t ShiftModeOnHide = 1;
    std::u16string BookmarkText;
    int32_t BookmarkLevel = 0;
    std::u16string FormatScript;
    uint32_t BackColor = 0xFFFFFF;
    double Height = 0;
    int32_t Cursor = 0;
    CVXFont Font;

protected:
    // The keys of the section after its opening: the report-section keys (report headers and
    // footers), then the section keys, the font, the growth flags and the controls.
    virtual void EncodeSectionItems();
    // The keys of every section (without growth flags and controls).
    void EncodeBaseSectionItems();
    // Each class pushes itself with its own table, then runs the shared loop.
    bool ReadItemLoop(CvxPropertyDecoderDocBase& decoder);
    virtual bool ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name);
    virtual bool ReadArray(CvxPropertyDecoderDocBase& decoder, const std::u16string& name);
    virtual bool ReadSectionItems(CvxPropertyDecoderDocBase& decoder);
};

// A section with controls.
class CVXNormalSection : public CVXSection, public IvxControlHost {
public:
    CVXNormalSection(CVXObject* parent, int32_t sectionType, CVXFont* parentFont,
                     int32_t containerKind);
    ~CVXNormalSection() override;

    void Assign(const CVXObject& other) override;
    CVXControls* GetControls() override { return &Controls; }
    uint32_t GetHostBackColor() const override { return BackColor; }
    bool GetCanGrow() const override { return CanGrow; }
    void SetCanGrow(bool value) override { CanGrow = value; }
    bool GetCanShrink() const override { return CanShrink; }
    void SetCanShrink(bool value) override { CanShrink = value; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    bool CanGrow = false;
    bool CanShrink = false;
    CVXControls Controls;

protected:
    void EncodeSectionItems() override;
    bool ReadArray(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) override;
    bool ReadSectionItems(CvxPropertyDecoderDocBase& decoder) override;
};

class CVXPageHeader : public CVXNormalSection {
public:
    explicit CVXPageHeader(CVXReport* report);
    const char16_t* GetTypeName() const override { return u"PageHeader"; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

protected:
    bool ReadSectionItems(CvxPropertyDecoderDocBase& decoder) override;
};

class CVXPageFooter : public CVXNormalSection {
public:
    explicit CVXPageFooter(CVXReport* report);
    const char16_t* GetTypeName() const override { return u"PageFooter"; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

protected:
    bool ReadSectionItems(CvxPropertyDecoderDocBase& decoder) override;
};

// The base of report headers and footers.
class CVXReportSection : public CVXNormalSection {
public:
    CVXReportSection(CVXReport* report, int32_t sectionType);

    void Assign(const CVXObject& other) override;
    std::u16string GetName() const override { return Name; }
    // 3 cm in the report's unit.
    double GetDefaultHeight() const override;
    // An element of the report's "ReportHeader" or "ReportFooter" array.
    void EncodeProperties() override;

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    std::u16string Name;
    int32_t NewPage = 1;  // none
    bool RepeatOnPage = false;
    bool CenterWithDetailGrid = true;

protected:
    void EncodeSectionItems() override;
};

class CVXReportHeader : public CVXReportSection {
public:
    explicit CVXReportHeader(CVXReport* report);
    const char16_t* GetTypeName() const override { return u"ReportHeader"; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

protected:
    bool ReadSectionItems(CvxPropertyDecoderDocBase& decoder) override;
};

class CVXReportFooter : public CVXReportSection {
public:
    explicit CVXReportFooter(CVXReport* report);
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"ReportFooter"; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    bool PrintAtBottom = false;
    bool AppendBlankRowExclude = false;

protected:
    void EncodeSectionItems() override;
    bool ReadSectionItems(CvxPropertyDecoderDocBase& decoder) override;
};

// The report's ordered, owning lists of report headers and of report footers.
template <class S>
class CVXReportSectionList : public CVXObjects {
public:
    explicit CVXReportSectionList(CVXReport* report);
    ~CVXReportSectionList() override { RemoveAll(); }

    const std::u16string* ItemNameOf(const CVXObject& item) const override {
        return &static_cast<const S&>(item).Name;
    }
    // A new section with the defaults, appended; null after a reported failure.
    S* Add();
    // 0-based; null out of range.
    S* GetAt(int32_t index) const { return static_cast<S*>(ItemAt(index + 1)); }
    void Clear() { RemoveAll(); }
    // Empties this list, then appends a copy of every section of `other`.
    void AssignFrom(const CVXReportSectionList& other);
    // The array named by the sections' type word ("ReportHeader", "ReportFooter"), one element
    // per section; nothing for an empty list.
    void EncodeProperties();

private:
    CVXReport* report_;
};

using CVXReportHeaders = CVXReportSectionList<CVXReportHeader>;
using CVXReportFooters = CVXReportSectionList<CVXReportFooter>;

extern template class CVXReportSectionList<CVXReportHeader>;
extern template class CVXReportSectionList<CVXReportFooter>;

}  // namespace vexil
