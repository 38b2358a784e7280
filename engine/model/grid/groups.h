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
#include <memory>
#include <string>

#include "engine/model/controls/section.h"

namespace vexil {

class CVXControls;
class CVXDetailGrid;
class CVXField;
class CVXGroup;
class CVXParameter;
class CVXRecordset;
class CvxMemoText;
struct VXGroupRunData;
struct VXSummaryDescriptor;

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
    // The main-recordset record the section stands for at the group recordset's current
    // instance: the first record for a header, the last for a footer (0 when unknown).
    virtual int32_t GetInstanceRecordNo() const = 0;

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
    int32_t GetInstanceRecordNo() const override;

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
    int32_t GetInstanceRecordNo() const override;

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

    // ---- Run data: one record per group instance in the group's own recordset ("_BgNo",
    // "_EdNo", a field "F<n>" per summary and captured parameter, "_bvr" twice when row numbers
    // are needed, "_BgPg" and "_EdPg" when page numbers are). The calls of one run, in order:
    // PrepareRun, AddNumberingFields, then per instance BeginGroup, AccumulateRecord per record
    // and EndGroup; ReleaseRunData when the grid's data close.

    // Creates the group recordset and collects the summaries and parameters of the header's and
    // footer's controls; nothing when the recordset exists already.
    void PrepareRun();
    // Adds the numbering fields the flags ask for and opens the recordset's store.
    void AddNumberingFields();
    // Bits of numbering needed: 1 page numbers, 2 row numbers within instances.
    int32_t NumberingFlags = 0;
    // An instance starts at the main recordset's current record; `rowEntryCount` is the number
    // of entries of the grid's row list so far.
    void BeginGroup(int32_t rowEntryCount);
    void AccumulateRecord();
    // The instance ends at the main recordset's current record.
    void EndGroup(int32_t rowEntryCount);
    // Whether an instance is being built (between BeginGroup and EndGroup).
    bool IsInInstance() const;
    // Records added to the current instance.
    int32_t GetRecordsInInstance() const;
    int32_t GetInstanceCount() const;
    // Moves the group recordset to the instance holding main-recordset record `recordNo`.
    void SeekInstanceForRecord(int32_t recordNo);
    // The group recordset to instance `instance`, the main recordset to the section's record.
    void PositionSectionRecords(CVXGroupSection& section, int32_t instance);
    // When the grid's current row entry is a header or footer of this group (not a page
    // group): PositionSectionRecords at the entry's instance. Boxes of group sections call it
    // before they read group fields.
    void PositionDataForEntry(CVXGroupSection& section);
    int32_t GetHeaderRecordNo() const;
    int32_t GetFooterRecordNo() const;
    // Null before PrepareRun and after ReleaseRunData.
    CVXRecordset* GetRecordset() const;
    // The fields of the group recordset that the run keeps ("_bvr" twice for the first and
    // last content row of an instance, "_BgPg" and "_EdPg"); null while not kept.
    CVXField* GetFirstRowField() const;
    CVXField* GetLastRowField() const;
    CVXField* GetFirstPageField() const;
    CVXField* GetLastPageField() const;
    void ResetRunState();
    void ReleaseRunData();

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

private:
    friend struct VXGroupRunData;
    void CollectGroupItems(CVXControls& controls);
    // The summaries and parameters of a memo, barcode or character-grid text.
    void CollectMemoItems(CvxMemoText* memo);
    // A summary item with its result field "F<n>"; GroupSumAcc also joins the outer group.
    CVXField* AddSummaryItem(const VXSummaryDescriptor& descriptor, const std::u16string& format);
    // A captured value of the parameter in a field "F<n>" (null when the field was refused).
    CVXField* AddParameterCapture(CVXParameter* parameter);
    // The nearest group before this one that is not a page group; null when none.
    CVXGroup* OuterPlainGroup() const;

    std::unique_ptr<VXGroupRunData> run_;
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
