// The display free grid: a table of rows and columns of cells, each cell a container of
// controls, inside any display container. A free grid in the detail grid repeats for every
// record and its cells may grow with their texts, so the display keeps one laid-out set of rows
// per record number; the sets of records far from the one laid out last are dropped and built
// again when asked for (a few screens of records stay).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "viewer/display/dispcontrols.h"

namespace vexil {

class CDispFreeGrid;
class CDispFreeGridRow;
class CVXFreeGrid;
class CVXFreeGridCell;
class CVXFreeGridColumn;
class CVXFreeGridRow;

class CDispFreeGridColumn : public CDispObject {
public:
    CDispFreeGridColumn(CDispFreeGrid* grid, CVXFreeGridColumn* column);
    int32_t width = 0;
    int32_t left = 0;
};

class CDispFreeGridCell : public CDispCellBase {
public:
    CDispFreeGridCell(CDispFreeGridRow* row, CVXFreeGridCell* cell);
    uint32_t GetBackColor() override;
    int32_t GetRowNo() override;
    CVXFreeGridCell& GetCell() const;
    CDispFreeGrid& GetGrid() const;
    void Paint();

    int32_t spanHeight = 0;
    int32_t spanWidth = 0;
    int32_t grownHeight = 0;
    RECT outer;
    // The effective spans.
    int32_t columnSpan = 1;
    int32_t rowSpan = 1;
};

class CDispFreeGridRow : public CDispObject {
public:
    CDispFreeGridRow(CDispFreeGrid* grid, CVXFreeGridRow* row);
    CVXFreeGridRow& GetRow() const;
    CDispFreeGrid& GetGrid() const;

    struct Entry {
        bool covered = false;
        std::unique_ptr<CDispFreeGridCell> cell;
    };
    int32_t height = 0;
    int32_t laidOutHeight = 0;
    int32_t top = 0;
    bool hasSizingCell = false;
    std::vector<Entry> cells;
};

class CDispFreeGrid : public CDispControl {
public:
    using RowSet = std::vector<std::unique_ptr<CDispFreeGridRow>>;

    CDispFreeGrid(CDispCellRoot* container, CVXControl* control);
    ~CDispFreeGrid() override;

    bool SetCursor(int32_t x, int32_t y, int32_t row) override;
    void Offset(int32_t dx, int32_t dy) override;
    void CalcContentSize(int32_t& width, int32_t& height) override;
    void Draw() override;
    // The current record's row set goes (its texts with it) / every row set goes: they are
    // built again from the data when next needed.
    void ForgetRowText() override;
    void ClearTextCache() override { rowSets_.clear(); }

    // The row set of a record, built on first request and kept.
    RowSet& BuildRows(int32_t record);
    void LayoutCells(RowSet& rows);
    // LayoutCells of the current record's row set when it exists.
    void RelayoutRows();
    // The control under a point (display units) in the record's row set; null when none.
    CDispControl* ControlAt(int32_t x, int32_t y, int32_t record);
    CVXFreeGrid& GetFreeGrid() const;
    // The record whose rows are laid out and drawn: the container's current record.
    int32_t CurrentRecord() const;
    size_t GetRowSetCount() const { return rowSets_.size(); }

    // Record sets further than this from the record built last go when more than twice as many
    // are kept.
    static constexpr int32_t kKeptRecordDistance = 160;

    std::vector<std::unique_ptr<CDispFreeGridColumn>> columns;

private:
    void TrimAround(int32_t record);
    std::map<int32_t, std::unique_ptr<RowSet>> rowSets_;
};

}  // namespace vexil
