// The groups of a detail grid: each splits the grid's records into runs that agree on its
// ByFields and frames every run with a group header and a group footer. Groups are nested in
// collection order, the first being the outermost. This file holds the template settings, the two
// group sections and the collection; what a data run keeps per group instance lives with the
// row layout.
//
// Failures: "Groups::Add" reports a failure and gives null. Template reading fails (false) on a
// child a group or a group section does not know.
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/section.h"

namespace vexil {

class CVXDetailGrid;
class CVXGroup;

class CVXGroupSection : public CVXNormalSection {
public:
    CVXGroupSection(CVXGroup* group, int32_t sectionType);

    void Assign(const CVXObject& other) override;
    // The group's name, a blank and the type word.
    std::u16string GetName() const override;
    // The grid's BackColor.
    uint32_t GetDefaultBackColor() const override;
    // 1.2 cm in the report's unit.
    double GetDefaultHeight() const override;
    CVXGroup* GetGroup() const { return group_; }
    // The name of the group (read for a group section's format script).
    std::u16string GetGroupName() const;
    // Height and controls.
    void ConvertUnit(int32_t fromUnit, int32_t toUnit);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    int32_t NewPage = 1;  // none
    bool PrintGridBorder = true;
    bool HNewPageFixed = false;
    int32_t NewPageColumn = 1;  // none
    bool RepeatOnPage = false;

protected:
    void EncodeSectionItems() override;

private:
    CVXGroup* group_;
};

class CVXGroupHeader : public CVXGroupSection {
public:
    explicit CVXGroupHeader(CVXGroup* group);

    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"GroupHeader"; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    bool OccupyColumn = false;
    bool SameAsColumn = true;
    bool IncludeFooter = false;
    std::u16string OccupiedColumns;
    int32_t VAlign = 1;             // top
    int32_t GroupKeepTogether = 1;  // none

protected:
    void EncodeSectionItems() override;
    bool ReadSectionItems(CvxPropertyDecoderDocBase& decoder) override;
};

class CVXGroupFooter : public CVXGroupSection {
public:
    explicit CVXGroupFooter(CVXGroup* group);

    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"GroupFooter"; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    bool PrintAtBottom = false;
    bool AppendBlankRowExclude = false;

protected:
    void EncodeSectionItems() override;
    bool ReadSectionItems(CvxPropertyDecoderDocBase& decoder) override;
};

class CVXGroup : public CVXObject {
public:
    explicit CVXGroup(CVXDetailGrid* grid);
    ~CVXGroup() override;

    // The object base and the settings, then the header and the footer (settings, font and
    // copies of the controls).
    void Assign(const CVXObject& other) override;
    std::u16string GetName() const override { return Name; }
    const char16_t* GetTypeName() const override { return u"Group"; }
    // Reads the group's element: its keys and the objects "GroupHeader" and "GroupFooter".
    bool DecodeProperties() override;
    // Writes the group as an array element.
    void EncodeProperties() override;

    // The grid (the group's parent).
    CVXDetailGrid* GetDetailGrid() const;
    // The controls and heights of both sections.
    void ConvertUnit(int32_t fromUnit, int32_t toUnit);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    std::u16string Name;
    std::u16string ByFields;
    std::u16string SortSummaryBox;
    bool SortAsc = false;
    bool PageGroup = false;
    int32_t LimitsPerPage = 0;
    std::u16string GroupBeginScript;
    std::u16string GroupEndScript;
    CVXGroupHeader Header;
    CVXGroupFooter Footer;
};

// The grid's groups, outermost first.
class CVXGroups : public CVXObjects {
public:
    explicit CVXGroups(CVXDetailGrid* grid);
    ~CVXGroups() override { RemoveAll(); }

    const std::u16string* ItemNameOf(const CVXObject& item) const override;

    // A new group with its defaults, appended; null after a reported failure ("Groups::Add").
    CVXGroup* Add();
    // The same without guard.
    CVXGroup* NewGroup();
    // 0-based; null out of range.
    CVXGroup* GetAt(int32_t index) const;
    CVXGroup* Item(int32_t index) const { return GetAt(index - 1); }

private:
    CVXDetailGrid* grid_;
};

}  // namespace vexil
