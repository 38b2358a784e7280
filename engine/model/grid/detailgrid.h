// The detail grid: the table of a report that prints one content row per record of its recordset
// under a title row, with groups that insert group headers and footers. The grid is a model object
// of the template: it owns its recordset, its columns (columns.h), its content and title rows, its
// groups (groups.h), its border and line pens and, while it is laid out as a cross table, the
// cross-table settings. It does not draw itself.
//
// Failures: the public members report failures under their task names ("DetailGrid::AddColumn",
// "Columns::Add", ...) and give their neutral value; property accesses do not fail. Template
// reading fails (false) on a child the grid, its rows, columns, cells or groups do not know.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/grid/columns.h"
#include "engine/model/grid/crosstab.h"
#include "engine/model/grid/keptitems.h"
#include "engine/model/values/font.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/object.h"
#include "engine/model/values/values.h"

namespace vexil {

class CVXRecordset;
class CVXReport;
class CvxDetailRowLayout;
class CvxDetailRowStatusList;
class CvxVariant;
struct VXSortEntry;

class CVXDetailGrid : public CVXObject {
public:
    explicit CVXDetailGrid(CVXReport* report);
    ~CVXDetailGrid() override;

    // Copies another grid: settings, pens, border, columns and groups (created anew), font,
    // recordset, content and title rows, and the cross-table settings. Copied columns are paired
    // with the source's by position.
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"DetailGrid"; }
    // Reads the "DetailGrid" object whose opening the decoder has just met.
    bool DecodeProperties() override;
    // Writes the grid as the object "DetailGrid".
    void EncodeProperties() override;

    // ---- Engine operations
    // The grid's data (owner kind detail grid); always present.
    CVXRecordset* GetRecordset() const { return recordset_.get(); }
    // The cross-table settings; null while IsCrossTab is false.
    CVXCrossTab* GetCrossTab() const { return crossTab_.get(); }
    bool GetIsCrossTab() const { return isCrossTab_; }
    // Applies a change at once (ApplyIsCrossTab); the same value again does nothing.
    void SetIsCrossTab(bool isCrossTab);
    // Creates new cross-table settings when IsCrossTab is true (replacing any), deletes them
    // otherwise.
    void ApplyIsCrossTab();
    // Opens a fresh record store for the recordset, preparing the fields unless the grid is a
    // cross table.
    void OpenRecordStore();
    // Closes the recordset with force.
    void CloseRecordset();
    // Releases what a run built over the records (row layout, row states) and keeps the
    // records.
    void ReleaseRunOverRecords();
    // Converts every length of the grid between report units.
    void ConvertUnit(int32_t fromUnit, int32_t toUnit);
    // The row line pen's width in drawing coordinates while ShowRowLine is on, else 0.
    int32_t GetRowLineWidth() const;
    // The sort entries of the groups' ByFields (outermost first, each field once), resolved in
    // `recordset` with the defaults, followed by `entries`: an entry of a group key gives that
    // key its direction and case rule, the others follow the keys.
    void ApplyGroupSortKeys(const CVXRecordset& recordset, bool ascending, bool caseSensitive,
                            std::vector<VXSortEntry>& entries) const;

    // ---- Row layout (rowlayout.cpp): the row list of the last layout, positioning on its
    // entries and the numbering the report's system variables ask for.
    // The grid's layout; its row list is empty until the first layout.
    CvxDetailRowLayout& GetRowLayout() { return *layout_; }
    // Lays the grid out (clearing the row-number flag first); a cross-table grid expands its
    // cross table instead, which lays out the grid it generates.
    void PrepareRowLayout();
    // The same for the display viewer: every group's records are built again (a cross table
    // builds a new generated grid anyway).
    void PrepareForDisplay();
    // Within a ProcessRecord event of a layout: starts the group (1-based index, or a variant
    // holding an index or a name) anew at the current record. Outside a layout, for an unknown
    // group or a page group the precondition failure is shown under
    // "IVXDetailGrid::StartNewGroup" and false returned.
    bool StartNewGroup(int32_t groupIndex);
    bool StartNewGroup(const CvxVariant& group);
    // Positions the data on a row entry (nothing outside the row list).
    void MoveToRow(int32_t index);
    // Makes the entry current, positions the data, fires its section's format event and tells
    // whether the section shows.
    bool IsRowEntryVisible(int32_t index);
    // The grid numbers its rows in this run.
    void NoteRowNumbersUsed();
    // Page numbers (bit 1) or row numbers (bit 2, not for a page group) of the instances of the
    // group at the 1-based index are needed; an index outside the groups is ignored.
    void NoteGroupPageNumbersUsed(int32_t groupIndex);
    void NoteGroupRowNumbersUsed(int32_t groupIndex);
    bool GetRowNumbersNeeded() const;
    // -1 before the first entry was made current.
    int32_t GetCurrentRowEntry() const;
    // The status list kept with the grid's rows; the report reads it while no page generator or
    // viewer supplies its own.
    CvxDetailRowStatusList& GetRowStatusList() { return *rowStatus_; }
    // Once per layout: sets the row-number flag and has the status list the report reads
    // (`list`) reset and rebuilt; afterwards nothing.
    void EnsureDetailRowStatus(CvxDetailRowStatusList& list);

    // ---- Public members
    // A new column with the name, width, data field and title; null after a reported failure
    // ("DetailGrid::AddColumn").
    CVXColumn* AddColumn(const char16_t* name, const char16_t* title, const char16_t* dataField,
                         double width);
    // A new group title cell at the end of the top level of the title tree.
    CVXColumnTitleCell* AddGroupTitle(const char16_t* name, const char16_t* title);
    // Deletes every column with its cells.
    void ClearColumns();
    // Every column title cell to the end of the top level (in column order), then every group
    // title cell deleted.
    void ClearGroupTitles();
    // The object model's ClearColumns, ClearGroupTitles and IsCrossTab write: as above, but
    // refused while the report runs (RefuseTreeDeletion) when they would delete; `beforeDelete`
    // runs just before for each column, for each title cell of the top level, or for the cross
    // table.
    void RemoveColumns(ObjectDeletionHook beforeDelete = nullptr);
    void RemoveGroupTitles(ObjectDeletionHook beforeDelete = nullptr);
    void ChangeIsCrossTab(bool isCrossTab, ObjectDeletionHook beforeDelete = nullptr);
    // The column shown at the 0-based position; null when none.
    CVXColumn* ColumnByShowOrder(int32_t orderNo) const;
    // The 1-based show position of the column; 0 when it is not shown in the tree.
    int32_t GetColumnShowOrder(const CVXColumn* column) const;
    // Moves the column's title cell into the group of the name (the top level for an empty
    // name) at a 0-based position (appended when out of range); nothing when the column or the
    // group is not found.
    void ColumnMoveTo(const char16_t* columnName, const char16_t* groupName, int32_t showOrderNo);
    // Moves the column's title cell (1-based position or name) to the end of the top level.
    void ColumnMoveToEnd(int32_t index);
    void ColumnMoveToEnd(const char16_t* name);
    // The first group title cell of the name in the tree (see CVXColumnTitleCells).
    CVXColumnTitleCell* FindGroupTitleCell(const char16_t* name) const;
    // The first column of the name, ASCII case ignored; null for an empty name.
    CVXColumn* ColumnByName(const char16_t* name) const { return Columns.ItemByName(name); }

    // Setters of the property table.
    void SetIsCrossTabProp(bool value) { SetIsCrossTab(value); }
    void SetBorderStylesProp(int32_t styles) { Border.Styles = styles; }
    void SetBorderColorProp(uint32_t colour) { Border.Pen.Color = colour; }
    void SetBorderWidthProp(double width) { Border.Pen.Width = width; }
    void SetColLineColorProp(uint32_t colour) { ColLinePen.Color = colour; }
    void SetColLineWidthProp(double width) { ColLinePen.Width = width; }
    void SetRowLineColorProp(uint32_t colour) { RowLinePen.Color = colour; }
    void SetRowLineWidthProp(double width) { RowLinePen.Width = width; }
    void SetLineColorProp(uint32_t colour) { ColLinePen.Color = RowLinePen.Color = colour; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    CVXFont Font;
    uint32_t BackColor;
    int32_t FixCols = 0;
    bool CenterView = false;
    bool ShowColLine = true;
    bool ShowRowLine = true;
    int32_t BorderPrintType = 1;    // form
    int32_t GridLinePrintType = 1;  // form
    int32_t PageColumnCount = 1;
    double PageColumnSpacing = 0;
    int32_t PageColumnDirection = 1;  // down across
    bool PageColumnGroupNA = false;
    int32_t PrintAdaptMethod = 4;  // shrink to fit
    bool PrintAdaptRepeat = true;
    bool PrintAdaptFitText = false;
    int32_t PrintAdaptRFCStep = 1;
    bool PrintAdaptTryToOnePage = true;
    int32_t NewPage = 1;  // none
    bool AppendBlankRow = false;
    bool AppendBlankRowAtLast = false;
    bool AppendBlankCol = false;
    double AppendBlankColWidth = 0;
    bool GrowToBottom = false;
    bool DetailToLastPage = false;
    CVXBorder Border{CVXBorder::kGridBorder};
    CVXPen ColLinePen;
    CVXPen RowLinePen;
    CVXColumnContent ColumnContent;
    CVXColumnTitle ColumnTitle;

private:
    bool ReadChildObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name);
    bool ReadChildArray(CvxPropertyDecoderDocBase& decoder, const std::u16string& name);

    bool isCrossTab_ = false;
    std::unique_ptr<CVXRecordset> recordset_;
    std::unique_ptr<CVXCrossTab> crossTab_;
    std::unique_ptr<CvxDetailRowLayout> layout_;
    std::unique_ptr<CvxDetailRowStatusList> rowStatus_;
    bool rowStatusBuilt_ = false;

public:
    // Declared last: columns go first when the grid is deleted, while the rows that hold their
    // cells still exist.
    CVXGroups Groups;
    CVXColumns Columns;
};

}  // namespace vexil
