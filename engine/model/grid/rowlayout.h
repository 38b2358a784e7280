// The row layout of a detail grid: one pass over the grid's recordset that lists the content
// rows, group headers and group footers in printing order, decides where each group instance
// begins and ends, fills the groups' run data and the summaries of the report's own sections,
// and fires ProcessRecord and ProcessEnd. Printing and viewing then position the data through
// MoveToRow and ask IsRowEntryVisible.
//
// The grid owns one layout (CVXDetailGrid::GetRowLayout) whose row list stays valid until the
// next layout or until the grid's data close; the grid's own layout operations (PrepareRowLayout,
// PrepareForDisplay, StartNewGroup, MoveToRow, IsRowEntryVisible, the numbering notes and
// EnsureDetailRowStatus) are defined in rowlayout.cpp.
//
// Failures: StartNewGroup outside a layout pass, for an unknown group or for a page group shows
// the precondition message (text 26532, "IVXDetailGrid::StartNewGroup") and changes nothing.
// Exceptions of event handlers pass to the caller of PrepareRowLayout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/grid/rowstatus.h"

namespace vexil {

class CVXDetailGrid;
class CVXField;
class CVXGroup;
class CVXColumnTitleCells;
class CVXControls;
class CVXSummaryBox;
class CvxMemoText;
class SummaryAccumulator;

struct VXRowEntry {
    int32_t kind;    // kRowEntryDetail, kRowEntryGroupHeader, kRowEntryGroupFooter
    int32_t group;   // 0-based group index; -1 for content rows
    int32_t number;  // record number (content) or instance number (header, footer)
    bool operator==(const VXRowEntry&) const = default;
};

// A header that occupies columns stands for rows firstRow..lastRow of the list.
struct VXColumnSpan {
    int32_t group;
    int32_t instance;
    int32_t firstRow;
    int32_t lastRow;
};

class CvxDetailRowLayout : public IvxRowEntrySource {
public:
    explicit CvxDetailRowLayout(CVXDetailGrid* grid);
    ~CvxDetailRowLayout() override;

    // Prepares the run (numbering flags, report-section summaries, group run data) and lays
    // the grid out.
    void PrepareRowLayout();
    // Within the ProcessRecord event of a pass: ends the instance of the group at `groupIndex`
    // (1-based) and of every inner group, and begins new ones at the current record. False after
    // the precondition message.
    bool StartNewGroup(int32_t groupIndex);
    bool StartNewGroupByName(const std::u16string& name);
    // Positions the grid's recordset (and for headers and footers the group recordset) on an
    // entry; nothing outside the list.
    void MoveToRow(int32_t index);
    void NoteRowNumbersUsed() { rowNumbersNeeded_ = true; }
    // Forgets the row list and the spans (the grid's data were closed).
    void Clear();

    const std::vector<VXRowEntry>& GetRows() const { return rows_; }
    const std::vector<VXColumnSpan>& GetSpans() const { return spans_; }
    bool IsRunning() const { return running_; }

    // IvxRowEntrySource.
    int32_t GetRowEntryCount() override { return static_cast<int32_t>(rows_.size()); }
    int32_t GetRowEntryKind(int32_t index) override;
    bool GetRowNumbersNeeded() override { return rowNumbersNeeded_; }
    bool IsRowEntryVisible(int32_t index) override;
    int32_t GetCurrentRowEntry() override { return currentRow_; }
    void SetCurrentRowEntry(int32_t index) override { currentRow_ = index; }
    CVXRecordset* GetRowRecordset() override;

private:
    struct GroupState;
    void Prepare();
    void CollectReportItems();
    void BeginGroupRow(GroupState& state);
    void EndGroupRow(GroupState& state);
    // Ends the instances of states from `first` on (innermost first) at the previous record
    // and begins new ones (outermost first) at the current one.
    void RestartFrom(size_t first);
    void SaveFieldValues();
    // Readies the run of the controls of a section or cell: summaries of report sections join
    // the report items (with `reportItems`), memo, barcode and character-grid texts are
    // prepared, free grids are walked cell by cell.
    void PrepareControls(CVXControls& controls, bool reportItems);
    void CollectMemoItems(CvxMemoText* memo);
    // The controls of the free title cells of a level of the title tree and below.
    void PrepareTitleCells(CVXColumnTitleCells& level);
    // Reorders the instances of the state's group by its sort summary box; true when at least
    // one run of instances was found.
    bool SortBySummary(GroupState& state);
    // Rewrites the entries of a run from `runStart` in the order of the (start, end) items;
    // occupied-column spans of group `g` and inner groups move with their items.
    void MoveRun(size_t runStart, int32_t g, const std::vector<std::pair<size_t, size_t>>& order);
    // Makes record numbers follow the row order.
    void Renumber();

    CVXDetailGrid* grid_;
    std::vector<VXRowEntry> rows_;
    std::vector<VXColumnSpan> spans_;
    std::vector<std::unique_ptr<GroupState>> states_;
    std::vector<SummaryAccumulator> reportItems_;
    struct ReportBoxItem;
    std::vector<std::unique_ptr<ReportBoxItem>> reportBoxes_;
    int32_t recordIndex_ = 0;
    int32_t currentRow_ = -1;
    bool inScript_ = false;
    bool running_ = false;
    bool rowNumbersNeeded_ = false;
};

}  // namespace vexil
