// The status list of a detail grid's row entries (detail rows, group headers and group footers in
// display order): per entry, whether it is shown, how many shown entries and shown detail rows
// come before it. The viewer steps through shown rows with it, the page engine lays rows out with
// it, and the report's row-number system variables count with it.
//
// The list reads the grid through IvxRowEntrySource, which the detail grid's row layout
// implements. A status is -1 (not determined), 0 (hidden) or above 0 (shown; pages and the viewer
// store measured heights there). Record operations expect an index within 0 .. count - 1 (the
// negative index of the two getters aside); nothing here throws except what the source throws
// while it evaluates an entry, and then the grid's position is restored all the same.
#pragma once

#include <cstdint>
#include <memory>

namespace vexil {

class CVXRecordset;

// Row-entry kinds.
enum : int32_t { kRowEntryDetail = 1, kRowEntryGroupHeader = 2, kRowEntryGroupFooter = 3 };

// What the status list needs of a detail grid's row entries.
class IvxRowEntrySource {
public:
    virtual ~IvxRowEntrySource();
    virtual int32_t GetRowEntryCount() = 0;
    // kRowEntryDetail, kRowEntryGroupHeader or kRowEntryGroupFooter.
    virtual int32_t GetRowEntryKind(int32_t index) = 0;
    // Whether the grid numbers its rows for this run.
    virtual bool GetRowNumbersNeeded() = 0;
    // Makes the entry the current one, positions the data at it, runs the format script of its
    // section and tells whether that section is shown.
    virtual bool IsRowEntryVisible(int32_t index) = 0;
    virtual int32_t GetCurrentRowEntry() = 0;
    virtual void SetCurrentRowEntry(int32_t index) = 0;
    // The grid's recordset (null when it has none).
    virtual CVXRecordset* GetRowRecordset() = 0;
};

// Keeps the grid's current row entry and its recordset's current record, and puts both back when
// it goes out of scope (evaluating an entry moves them).
class CvxRowPositionKeeper {
public:
    explicit CvxRowPositionKeeper(IvxRowEntrySource& source);
    ~CvxRowPositionKeeper();
    CvxRowPositionKeeper(const CvxRowPositionKeeper&) = delete;
    CvxRowPositionKeeper& operator=(const CvxRowPositionKeeper&) = delete;

private:
    IvxRowEntrySource& source_;
    int32_t rowEntry_;
    int32_t recordNo_;
};

struct CvxDetailRowStatus {
    int32_t ordinal = -1;           // shown entries (of any kind) before this one
    int32_t shownDetailBefore = -1;  // shown detail rows before this one
    int32_t status = -1;            // -1 not determined, 0 hidden, above 0 shown
};

class CvxDetailRowStatusList {
public:
    // `source` may be null (no grid): the list stays empty.
    explicit CvxDetailRowStatusList(IvxRowEntrySource* source);
    ~CvxDetailRowStatusList();
    CvxDetailRowStatusList(const CvxDetailRowStatusList&) = delete;
    CvxDetailRowStatusList& operator=(const CvxDetailRowStatusList&) = delete;

    IvxRowEntrySource* GetSource() const { return source_; }
    void SetSource(IvxRowEntrySource* source) { source_ = source; }

    // One record per row entry of the grid, every field -1; no storage for no entries.
    void Reset();
    // Fills ordinals and shown-detail counts by evaluating every entry, when the grid numbers its
    // rows; the grid's current entry and record are restored afterwards. Statuses stay as they are.
    void Rebuild();

    // The first shown index after `index`, else the count.
    int32_t NextVisibleRow(int32_t index);
    // The last shown index before `index`, else -1; a negative index comes back unchanged.
    int32_t PrevVisibleRow(int32_t index);
    // A stored status of 0 or above decides; a status not determined asks the grid (not stored).
    bool IsRowVisible(int32_t index);
    // 0 for a negative index.
    int32_t GetOrdinal(int32_t index) const;
    int32_t GetShownDetailRowsBefore(int32_t index) const;
    // The entry's status becomes -1 and the list counts as valid only up to the entry before.
    void Invalidate(int32_t index);

    int32_t GetCount() const { return count_; }
    // The last index whose record the owner has settled (-1: none).
    int32_t GetValidUpTo() const { return validUpTo_; }
    void SetValidUpTo(int32_t index) { validUpTo_ = index; }
    // Whether storage is held.
    bool HasStorage() const { return records_ != nullptr; }
    // Stores a status (pages and the viewer store measured heights, the rows they decided).
    void SetStatus(int32_t index, int32_t status) { records_[index].status = status; }
    const CvxDetailRowStatus& GetRecord(int32_t index) const { return records_[index]; }

private:
    IvxRowEntrySource* source_;
    int32_t validUpTo_ = -1;
    int32_t count_ = 0;
    std::unique_ptr<CvxDetailRowStatus[]> records_;
};

}  // namespace vexil
