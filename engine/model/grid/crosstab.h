// The cross table of a detail grid: its settings (the grid's "CrossTab" object, present exactly
// while the grid's IsCrossTab is on) and the expansion that turns the grid (the template grid)
// and its records into a second, ordinary detail grid (the generated grid). The template grid
// describes one horizontal item: its leading list columns are copied once, its data columns once
// per distinct combination of the horizontal cross fields (an item, suffix "_1", "_2" ...), its
// trailing total columns once. Each distinct combination of the vertical cross fields becomes
// one generated record holding every item's values and the row totals. The report lays out and
// prints the generated grid in place of the template grid until its data run ends.
//
// Failures: settings are plain stores without checks; wrong values surface when the grid
// expands. A template the expansion cannot use (no horizontal field, no data column, both
// resorts off, more generated fields than the cap, a period or calendar kind) shows one
// information message and the report shows the template grid as an ordinary grid; nothing is
// thrown for it. An expansion past its budget (VXCrossTabLimits) shows its first items and rows
// with one information message. Errors of the fields and record stores used propagate to the caller of the
// grid's row layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/report/object.h"

namespace vexil {

class CVXBarcode;
class CVXCellBase;
class CVXColumn;
class CVXColumnTitleCell;
class CVXColumnTitleCells;
class CVXControl;
class CVXControls;
class CVXDetailGrid;
class CVXField;
class CVXFreeGrid;
class CVXGroup;
class CVXGroupSection;
class CVXMemoBox;
class CVXRecordset;
class CVXSummaryBox;
struct CrossCellTarget;
struct CrossTabWork;
struct CrossColumnFlags;
struct CrossValueItem;

// The names of a generated value: the field name under which the generated field exists (and
// content cells bind to it) and the reference name used inside expressions (in brackets when
// it is not a plain name).
struct VXGeneratedName {
    std::u16string field;
    std::u16string reference;
};

// Percentage flags of a value item or a column (the 0x40 bit marks a numeric value item).
enum VXCrossPercentFlag : int32_t {
    kCrossPctHorizontal = 0x01,         // "_hp" in data columns
    kCrossPctVertical = 0x02,           // "_vp" in data columns
    kCrossPctTotalHorizontal = 0x04,    // "_htp"
    kCrossPctTotalVertical = 0x08,      // "_vtp"
    kCrossPctSubtotalHorizontal = 0x10, // "_hp" in subtotal columns
    kCrossPctSubtotalVertical = 0x20,   // "_vp" in subtotal columns
    kCrossPctNumeric = 0x40,
};

// Aggregate bits of the total and subtotal values.
enum VXCrossAggregate : int32_t {
    kCrossAggSum = 0x01,
    kCrossAggAverage = 0x02,
    kCrossAggAverageNonEmpty = 0x04,
    kCrossAggCount = 0x08,
    kCrossAggCountNonEmpty = 0x10,
    kCrossAggMinimum = 0x20,
    kCrossAggMaximum = 0x40,
};

// A generated group's shares of one value item: the boxes whose group values are divided by the
// total box's value when an instance of the group ends.
struct VXGroupPercentEntry {
    CVXGroup* group = nullptr;
    std::u16string baseName;
    CVXSummaryBox* total = nullptr;
    std::vector<CVXSummaryBox*> parts;
};

// The most fields and columns one expansion may generate for its horizontal items.
inline constexpr int64_t kMaxCrossGeneratedParts = 50000;
// The most rows a calendar may generate over all its outer groups.
inline constexpr int64_t kMaxCalendarRows = 200000;

// The budget of one expansion (process-wide; CrossTab.MaxItems and CrossTab.MaxGeneratedCells):
// the horizontal items it generates (distinct values or periods; the periods are walked no
// further) and its generated cells (generated rows times the values of a row). Past either the
// table shows what fits, its first items and its first rows, and says so once.
struct VXCrossTabLimits {
    int32_t maxItems = 2000;
    int64_t maxGeneratedCells = 1'000'000;
};
void SetCrossTabLimits(const VXCrossTabLimits& limits);
VXCrossTabLimits GetCrossTabLimits();

// The names of a generated value (see VXGeneratedName) for a summary function (0: none), a
// suffix (null: none; "": totals; "_S" + k: subtotal k; "_" + n: item n), the percentage flags
// of the column or item and the base name.
VXGeneratedName BuildGeneratedName(int32_t summaryFun, const std::u16string* suffix,
                                   int32_t percentFlags, const std::u16string& base);

class CVXCrossTab : public CVXObject {
public:
    // The defaults, linked to its grid (the template grid).
    explicit CVXCrossTab(CVXDetailGrid* grid);
    // Releases the generated grid (its script objects cut off first).
    ~CVXCrossTab() override;

    // The object base and the 21 settings; no run state.
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"CrossTab"; }
    // Moves the decoder into the object, then reads it (DecodeAsChild).
    bool DecodeProperties() override;
    // Reads the settings of the object whose opening the decoder has just met, up to its end;
    // the cross table has no child objects.
    bool DecodeAsChild();
    // Encode without opening the object (the caller has).
    void EncodeProperties() override { Encode(false); }
    // The settings that differ from their defaults ("PercentFormat" whenever it is not empty),
    // in their fixed order, then the object is closed; opened as "CrossTab" first when asked.
    void Encode(bool beginObject);

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    CVXDetailGrid* GetDetailGrid() const { return grid_; }
    // The generated grid of the last expansion and its recordset; null before the first.
    CVXDetailGrid* GetGeneratedGrid() const { return generated_.get(); }
    CVXRecordset* GetRecordset() const;

    // The item-add markers: the template record store's offset at which the next record is
    // appended (0 without a store). Records a FetchRecord script appends between HBeginAddItem
    // and HEndAddItem take part in the horizontal items but make no rows; those between
    // VBeginAddItem and VEndAddItem make rows but no items. Every expansion unsets them.
    void HBeginAddItem();
    void HEndAddItem();
    void VBeginAddItem();
    void VEndAddItem();
    // The begin of the period being processed, and the begin of the next one plus a day (date
    // seconds as CmvDateTime counts them).
    int64_t GetCurPeriodBeginDate() const { return periodBegin_; }
    int64_t GetCurPeriodEndDate() const;

    // Builds the generated grid from the template grid and its records, installs it as the
    // report's grid in effect and lays its rows out (the template grid's row layout).
    void Expand();
    // Divides the group values of the group's share boxes by their total box's (0 when it is
    // 0) and sets the total box's to 1; the group calls it when an instance ends.
    void ComputeGroupPercents(CVXGroup* group);
    // Drops the generated grid: the report stops running it, its script objects are cut off,
    // and it is deleted unless something else still holds it.
    void ReleaseGeneratedGrid();

    // ---- Settings
    std::u16string PercentFormat = u"0.##%";
    bool HTotalAtFirst = false;
    bool HResort = true;
    bool HSortAsc = true;
    bool VResort = true;
    bool VSortAsc = true;
    bool GroupAutoSum = true;
    std::u16string HCrossFields;
    std::u16string VCrossFields;
    std::u16string DisabledSumFields;
    int32_t ListCols = 1;
    int32_t TotalCols = 0;
    int32_t SubtotalCols = 0;
    std::u16string HPercentColumns;
    std::u16string VPercentColumns;
    std::u16string TotalHPercentColumns;
    std::u16string TotalVPercentColumns;
    std::u16string TotalExcludeColumns;
    int32_t HCrossPeriodType = 0;
    std::u16string BeginDateParameter;
    std::u16string EndDateParameter;

private:
    // ---- Expansion (crosstab.cpp)
    bool Validate();
    void ResolveLists();
    void AnalyseTemplate();
    void ScanTitleCells(CVXColumnTitleCells& level, int32_t depth, int32_t& position,
                        int32_t& topIndex);
    void ScanGroupCells();
    int32_t ColumnClass(int32_t position) const;
    // The flags a column of the class gives its value sources.
    CrossColumnFlags PrepareSourceFlags(const CVXColumn* column, int32_t columnClass,
                                        const std::u16string& cellName) const;
    void CollectFromControl(CVXControl* control, int32_t columnClass, CrossColumnFlags& flags,
                            const CVXFreeGrid* freeGrid, int32_t row, int32_t column);
    void AddValueItem(CVXField* field, CVXBarcode* barcode, const std::u16string& baseName,
                      const CrossColumnFlags& flags);
    void CollectFieldReferences(const std::u16string& expression, const CrossColumnFlags& flags);
    // Collects the horizontal items of the record order (record map and item spans); false
    // (after the message) when they would make more generated parts than the cap.
    bool ScanHorizontalItems();
    // The record order of the horizontal scan: by the horizontal fields when HResort is set.
    void SortRecordOrder();
    // Removes the generated fields of the value items, the group controls copied per column,
    // the columns and the group titles; pairs the remaining fields with the template's.
    void PrepareGeneratedGrid();
    void GenerateStructure();
    void GenerateItem(int32_t number);
    // A subtotal over the items since the previous one: its fields and its title copies.
    void GenerateSubtotal();
    // Whether the item about to start leaves the title group of the previous one.
    bool IsSubtotalBoundary() const;
    CVXField* NewPercentField(const std::u16string& name);
    // Registers a generated field under its name; a field copied from the template under that
    // name leaves the generated recordset (a template field named like a generated one, such
    // as Amount_1, made two fields of one name).
    CVXField* KeepGenerated(CVXField* field);
    void AddTotalField(CrossValueItem& item, const std::u16string& baseName,
                       const std::u16string& suffix);
    void CopyTitles(int32_t firstTitle, int32_t lastTitle, const std::u16string* suffix);
    void BuildMergeChains();
    void InstallGrid(bool expanded);
    bool IsInColumnList(int32_t list, const CVXColumn* column) const;

    // ---- Periods and calendars (crosstabperiod.cpp)
    // Both date parameters exist, are date-time parameters and have values (else a message).
    bool CheckPeriodParameters();
    // The periods stay within the cap on generated fields (else a message naming the range).
    bool CheckPeriodCount();
    // Set the current and next period begins; true while the current one begins before the
    // range end.
    bool FirstPeriod();
    bool NextPeriod();
    // The label of the current period ("第2周", "1月中旬", "24-2季度" ...); empty for the kinds
    // without labels.
    std::u16string PeriodLabel() const;
    bool HasPeriodLabels() const;
    // One item per period, the records mapped to the period of their date.
    void ScanPeriods();
    bool ValidateCalendar();
    bool CheckCalendarRows();
    bool CalendarRange();
    // The record order and its blocks [first, end) of equal outer-group values.
    std::vector<std::pair<size_t, size_t>> CalendarBlocks(std::vector<int32_t>& order);
    void BuildCalendarStructure();
    // A memo showing the date field alone shows the item's date (suffix "G": the row's date).
    bool RetargetCalendarMemo(CVXMemoBox* memo, const std::u16string& suffix);
    void FillCalendarRows();

    // ---- Title, content and group cells (crosstabcells.cpp)
    // `onChain`: the cell lies on the first-child path of its top-level title, where the
    // title's merge chain applies.
    void CopyTitleCell(CVXColumnTitleCell* source, CVXColumnTitleCell* parent,
                       CVXColumnTitleCells& target, const std::u16string* suffix, int32_t level,
                       bool forceNew, int32_t topIndex, bool onChain = true);
    void CopyTitleCellContent(CVXColumnTitleCell* source, CVXColumnTitleCell* target);
    void RetargetContentCell(CVXCellBase* cell, CrossColumnFlags& flags,
                             const std::u16string* suffix, int32_t copyClass,
                             const CrossCellTarget& target);
    void RetargetControls(CVXControls& controls, CrossColumnFlags& flags,
                          const std::u16string* suffix, int32_t copyClass,
                          const CrossCellTarget& target, bool single);
    // Copies the group controls aligned to the template column into the generated groups,
    // bound to the column's generated values.
    void CopyGroupCells(const std::u16string& suffix, const CrossCellTarget& target,
                        bool vertical);
    void CopyAlignedGroupControls(CVXGroupSection& from, CVXGroupSection& to,
                                  const std::u16string& suffix, const CrossCellTarget& target,
                                  int32_t percentFlags);
    // Group summary boxes for a rebound content control, in the groups that have none aligned
    // to the template column.
    void AddGroupSumBoxes(const CVXControl* control, const std::u16string& name,
                          const std::u16string& format, const std::u16string& base,
                          const CrossCellTarget& target, bool single, bool noBracket);
    // A Sum box of `name` in the section (null when the section is hidden or too low), shaped
    // after the template control in the generated column when there is one.
    CVXSummaryBox* AddGroupSummaryBox(CVXGroupSection& section, const CVXControl* control,
                                      const CVXColumn* column, const std::u16string& name,
                                      bool single, bool noBracket);
    // Registers a share box (a total box for a total column) of the generated group.
    void AddGroupPercentBox(CVXGroup* group, const std::u16string& baseName, CVXSummaryBox* box,
                            bool total);
    // The hidden total boxes of the share entries that have none.
    void AddMissingGroupTotals();
    // The flags of a copied column, in the layout of a value item.
    CrossColumnFlags PrepareColumnFlags(const CVXColumn* column, int32_t copyClass) const;
    // The memo text with its expressions bound to generated references; `single` receives
    // the rebuilt expression and its format when the text holds exactly one.
    std::u16string RewriteMemoText(const std::u16string& text, const std::u16string* suffix,
                                   int32_t percentFlags,
                                   std::pair<std::u16string, std::u16string>* single = nullptr);
    void RetargetSubReport(CVXControl* box, const std::u16string& suffix);

    // ---- Rows (crosstabfill.cpp)
    void FillRows();
    void AccumulateRecord(int32_t item);
    void FinishRow();
    // The shares of the column totals, the subtotal columns and the grand totals, once every
    // row is made.
    void ComputeVerticalPercents();
    // Writes the aggregates of value item `v` over items first..last into `out` from the
    // cursor on.
    void WriteAggregates(int32_t first, int32_t last, const CrossValueItem& item,
                         int32_t aggregates, double value, const std::vector<CVXField*>& out,
                         size_t& cursor);

    CVXDetailGrid* grid_;
    std::shared_ptr<CVXDetailGrid> generated_;
    CVXRecordset* generatedRecordset_ = nullptr;
    std::unique_ptr<CrossTabWork> work_;
    // Kept with the generated grid: its groups compute their shares while pages are made.
    std::vector<VXGroupPercentEntry> groupPercents_;
    int32_t itemCounter_ = 0;
    int32_t hBegin_ = -1;
    int32_t hEnd_ = -1;
    int32_t vBegin_ = -1;
    int32_t vEnd_ = -1;
    int64_t rangeBegin_ = 0;
    int64_t rangeEnd_ = 0;
    int64_t periodBegin_ = 0;
    int64_t nextPeriodBegin_ = 0;
    // The periods a walk has made (FirstPeriod starts it), and whether the budget ended one.
    int32_t periodSteps_ = 0;
    bool periodsCut_ = false;
};

}  // namespace vexil
