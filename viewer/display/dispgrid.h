// The display detail grid: the on-screen form of a report's detail grid. It is built once from
// the engine grid (its recordset loaded and its rows laid out) and then answers what the view
// asks: where the columns lie, which row entries (detail records, group headers, group footers)
// are on screen and how high they are, what lies under the mouse, how it draws, scrolls, pages,
// sorts and searches. The grid never changes the records; it moves the recordset's cursor freely
// while it measures and draws, so no other code may use that recordset meanwhile.
//
// Files: dispgrid.cpp (building, column and row layout, widths), gridpaint.cpp (drawing, hit
// tests, selection, keys, scroll bars), gridsearch.cpp (text search), gridstates.cpp (the mouse
// states of the titles, sorting, writing the column layout back), pagehelper.cpp (screen pages).
//
// Row heights are measured lazily, at most once per reset of the row status list, and only as
// far as one screen needs (plus the rest of an occupy block it cuts into), never over all rows,
// except by automatic pages and ResizeColumnToFitText.
//
// Failure rules: the grid reports nothing itself; the report root's drawing and the sort catch
// what the engine throws. Indices from the visible rows, the columns in view and the row entry
// list are checked before use; a grid without columns lays nothing out, hits 9 and draws only
// its background and border.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "viewer/display/dispobject.h"

namespace vexil {

class CBasePageHelper;
class CDispColumn;
class CDispColumnTitleCell;
class CDispDetailGrid;
class CDispDetailGridStateBase;
class CDispGroup;
class CDispOccupyColumnGroupHeader;
class CvxDetailRowStatusList;
class CVXColumn;
class CVXColumnContentCell;
class CVXColumnTitleCell;
class CVXColumnTitleCells;
class CVXDetailGrid;
class CVXGroup;
class CVXGroupSection;
class CVXRecordset;
class CVXSection;
class IvxDispScrollBar;
class IvxDisplayHost;
struct VXDisplaySettings;

// One row on screen: a row entry, its top and height (display units).
struct VXDispRow {
    int32_t row = 0;
    int32_t top = 0;
    int32_t height = 0;
};

struct VXDispSortColumn {
    CDispColumn* column = nullptr;
    bool ascending = true;
    bool caseSensitive = false;
};

// What lies under a point: the hit code (0 leaf title, 1 group title, 2 leaf title's right
// edge, 3 group title's right edge, 4 detail row, 5 group header, 6 group footer, 7 occupy
// header, 8 outside the grid, 9 nothing), the display object and the row entry + 1.
struct VXDispHit {
    int32_t code = 9;
    CDispObject* object = nullptr;
    int32_t row = 0;
};

// The highlight kinds of the row being drawn.
enum : int32_t {
    kDispHighlightNone = 0,
    kDispHighlightFocused = 1,
    kDispHighlightUnfocused = 2,
    kDispHighlightFound = 3,
};

class CDispColumnContentCell : public CDispCellBase {
public:
    CDispColumnContentCell(CDispColumn* column, CVXColumnContentCell* cell);
    uint32_t GetBackColor() override;
    int32_t GetRowNo() override;
    void PlaceInRow(int32_t row) override;
    CDispDetailGrid& GetGrid() const;
    CVXColumnContentCell& GetCell() const;
    // Arranges the controls in a rectangle (less the own border's extents when the cell has one).
    void Arrange(const RECT& r, int32_t dx, int32_t dy);
    int32_t ArrangeGrow(const RECT& r, int32_t dx);

    CDispColumn* column;
};

class CDispColumn : public CDispObject {
public:
    CDispColumn(CDispObject* parent, CVXColumn* column);
    ~CDispColumn() override;
    CVXColumn& GetColumn() const;

    int32_t width = 0;
    int32_t templateWidth = 0;
    int32_t left = 0;
    bool inView = true;
    CDispOccupyColumnGroupHeader* occupyHeader = nullptr;
    CDispColumnTitleCell* titleCell = nullptr;
    std::unique_ptr<CDispColumnContentCell> contentCell;
};

class CDispColumnTitleCell : public CDispCellBase {
public:
    CDispColumnTitleCell(CDispObject* parent, CVXColumnTitleCell* cell,
                         CDispColumnTitleCell* parentCell);
    ~CDispColumnTitleCell() override;
    uint32_t GetBackColor() override;
    CVXColumnTitleCell& GetCell() const;
    bool IsGroup() const { return column == nullptr; }
    // The first and last column of the cell shown in show order (null when none is shown).
    CDispColumn* FirstShownColumn() const;
    CDispColumn* LastShownColumn() const;
    void Arrange(const RECT& r, int32_t dx, int32_t dy);
    int32_t ArrangeGrow(const RECT& r, int32_t dx);
    // The cell and its controls drawn on screen (narrowed to the visible part).
    void Draw();

    CDispColumn* column = nullptr;
    std::unique_ptr<CDispColumn> ownedColumn;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t explicitHeight = -1;
    bool visible = true;
    bool onScreen = false;
    int32_t hiddenLeft = 0;
    int32_t hiddenRight = 0;
    CDispColumnTitleCell* parentCell;
    std::vector<std::unique_ptr<CDispColumnTitleCell>> subCells;
};

class CDispColumnContent : public CDispObject {
public:
    using CDispObject::CDispObject;
    CVXSection& GetSection() const;
    int32_t height = 0;
    bool grow = false;
    CVXFont* font = nullptr;
    uint32_t backColor = 0xFFFFFF;
    uint32_t alternatingBackColor = 0xFFFFFF;
};

class CDispColumnTitle : public CDispObject {
public:
    using CDispObject::CDispObject;
    ~CDispColumnTitle() override;
    CVXSection& GetSection() const;
    int32_t templateHeight = 0;
    bool grow = false;
    CVXFont* font = nullptr;
    int32_t titleHeight = 0;
    int32_t levels = 1;
    bool visible = true;
    std::vector<std::unique_ptr<CDispColumnTitleCell>> cells;
};

class CDispGroupSection : public CDispCellRoot {
public:
    CDispGroupSection(CDispGroup* group, CVXGroupSection* section);
    uint32_t GetBackColor() override;
    int32_t GetRowNo() override;
    void PlaceInRow(int32_t row) override;
    CVXGroupSection& GetSection() const;
    CDispGroup& GetGroup() const;
    CDispDetailGrid& GetGrid() const;

    int32_t height = 0;
    // The horizontal spans the band is drawn in: {left, right}.
    std::vector<std::pair<int32_t, int32_t>> spans;
};

class CDispGroupHeader : public CDispGroupSection {
public:
    using CDispGroupSection::CDispGroupSection;
    virtual bool IsOccupy() const { return false; }
};

class CDispGroupFooter : public CDispGroupSection {
public:
    using CDispGroupSection::CDispGroupSection;
};

class CDispOccupyColumnGroupHeader : public CDispGroupHeader {
public:
    using CDispGroupHeader::CDispGroupHeader;
    bool IsOccupy() const override { return true; }

    struct Block {
        int32_t recordNo;  // the group's instance record
        int32_t firstRow;
        int32_t lastRow;
    };
    struct DrawEntry {
        int32_t block;
        int32_t top;
        int32_t height;
        int32_t firstQueued;  // the queue position of the block's first queued row
    };
    // The block index of a row entry (binary search), -1 when none holds it.
    int32_t FindBlock(int32_t row) const;

    bool includeFooter = false;
    bool sameAsColumn = false;
    int32_t vAlign = 1;
    std::vector<CDispColumn*> occupiedColumns;
    std::vector<Block> blocks;
    std::vector<DrawEntry> drawList;
    int32_t hiddenHeight = 0;
};

class CDispGroup : public CDispObject {
public:
    CDispGroup(CDispDetailGrid* grid, CVXGroup* group, int32_t index);
    ~CDispGroup() override;
    CVXGroup& GetGroup() const;

    int32_t index;
    CDispOccupyColumnGroupHeader* occupyHeader = nullptr;
    std::unique_ptr<CDispGroupHeader> header;
    std::unique_ptr<CDispGroupFooter> footer;
};

class CDispDetailGrid : public CDispObject {
public:
    CDispDetailGrid(CDispReport* root, CVXDetailGrid* grid);
    ~CDispDetailGrid() override;

    // ---- Building and layout (dispgrid.cpp)
    void Build();
    void SetRect(const RECT& rect);
    const RECT& GetRect() const { return rect_; }
    RECT GetInnerRect() const;
    int32_t GetTitleHeight() const;
    int32_t GetDataHeight() const;
    RECT GetRowsRect() const;
    RECT GetTitleRect() const;
    int32_t GetRowHeight(int32_t row);
    void LayoutRows(int32_t first);
    void RefreshRows(bool keepLayout);
    void ResetPages();
    void RelayoutColumns();
    // The columns placed from 0 and the group bands over the total width (the report root's
    // layout, before the grid has its rectangle).
    void ResetColumnPositions();
    void LayoutColumns();
    void SetColumnWidth(CDispColumn* column, int32_t width);
    void AutoFitColumn(CDispColumn* column);
    void FitColumnsToWidth(int32_t width);
    void ResizeColumnToFit();
    void ResizeColumnToFitPage();
    void ResizeColumnToFitText();
    CDispColumn* FindColumnByName(const std::u16string& name) const;
    int32_t ColumnIndex(const CDispColumn* column) const;
    bool GetColumnVisible(const std::u16string& name) const;
    void SetColumnVisible(const std::u16string& name, bool visible);
    // The shrunk height for GridCanShrink (-1: no shrink).
    int32_t CalcShrunkHeight();
    // The border extents of the four sides (display units).
    int32_t BorderLeft() const;
    int32_t BorderTop() const;
    int32_t BorderRight() const;
    int32_t BorderBottom() const;
    int32_t GetColLineWidth() const;
    int32_t GetRowLineWidth() const;
    // The relayout and repaint after a width change.
    void RelayoutAndRepaint();
    // The page after the grid's rows changed: page helper, current page, rows.
    void SetCurrentPage(int32_t page);
    void MoveToPageOfRow(int32_t row);

    // ---- Drawing, hit tests, selection, keys, scrolling (gridpaint.cpp)
    void Draw();
    VXDispHit HitTest(int32_t x, int32_t y);
    bool ContainsPoint(int32_t x, int32_t y) const;
    std::u16string GetCellText(int32_t column);
    void SelectCell(int32_t row, int32_t column, bool scroll);
    void SelectAtPoint(int32_t x, int32_t y);
    bool HandleKey(int32_t key, int32_t flags);
    void InvalidateSelection();
    void InvalidateSelectedRow();
    RECT GetSelectedRect() const;
    void UpdateScrollBars();
    int32_t GetHorzPos() const;
    void SetHorzPos(int32_t pos);
    int32_t GetMaxHorzPos() const;
    int32_t GetPageRightColumns() const;
    int32_t GetPageLeftColumns() const;
    void HScrollBy(int32_t delta);
    void HScrollByColumns(int32_t delta);
    void ScrollColumnIntoView(int32_t column);
    int32_t GetVertPos() const;
    void SetVertPos(int32_t pos);
    int32_t GetMaxVertPos() const;
    int32_t GetLineDownRows();
    int32_t GetLineUpRows();
    int32_t GetPageDownRows() const;
    int32_t GetPageUpRows();
    int32_t GetVertTrackPos() const;
    void VScrollBy(int32_t delta);
    void VScrollRows(int32_t delta);
    void ShowRow(int32_t row);
    void RefreshColumnVisibility();
    // The scroll requests of the bars and the keys (0 line up/left, 1 line down/right, 2 page
    // up/left, 3 page down/right, 5 thumb tracking, 6 top/leftmost, 7 bottom/rightmost).
    void ScrollRequest(bool vertical, int32_t request);
    // The scroll keys the grid's key handling left (Page Up/Down, Home, End, arrows).
    bool ScrollKey(int32_t key, bool ctrl);
    void MouseWheel(int32_t delta);
    // A content cell of the column in view under x; -1 when none.
    int32_t ColumnInViewAt(int32_t x) const;
    int32_t VisibleRowAt(int32_t y) const;

    // The row and column lines of a cell (its own border for a cell that has one).
    void DrawCellLines(const RECT& r, bool last);
    void DrawOwnBorder(CDispCellRoot& cell, const RECT& r);

    // ---- Column states and sorting (gridstates.cpp)
    void OnMouseDown(int32_t flags, int32_t x, int32_t y);
    void OnMouseUp(int32_t flags, int32_t x, int32_t y);
    void OnDoubleClick(int32_t flags, int32_t x, int32_t y);
    void OnMouseMove(int32_t flags, int32_t x, int32_t y);
    void SetState(int32_t kind);
    void ResetState();
    int32_t GetStateKind() const { return stateKind_; }
    CDispDetailGridStateBase* GetState() const { return state_; }
    bool SetCursorForPoint(int32_t x, int32_t y);
    void ToggleSortColumn(CDispColumn* column, bool add);
    // False when the sort failed (reported) or nothing was sorted.
    bool SortColumnsChanged();
    std::u16string GetSortColumnsText() const;
    void SetSortColumnsText(const std::u16string& text);
    void PostColumnLayout();
    const VXDispSortColumn* FindSortEntry(const CDispColumn* column) const;
    static bool IsSortableColumn(const CDispColumn* column);

    // ---- Search (gridsearch.cpp)
    bool Search(const std::u16string& text, bool caseSensitive, bool wholeWord, bool upward,
                bool fromSelection, bool newSearch);
    void StartSearch(const std::u16string& text, bool caseSensitive, bool wholeWord, bool upward,
                     bool fromSelection);
    bool FindNext();
    void RestartSearch() { searchRestart_ = true; }

    // ---- Access
    CVXDetailGrid& GetEngineGrid() const;
    CVXRecordset* GetRecordset() const;
    IvxDisplayHost& GetHost() const;
    VXDisplaySettings& GetSettings() const;
    bool IsOwnReport() const;
    int32_t GetRowEntryCount() const;
    // The kind of a row entry (1 detail, 2 header, 3 footer); 0 outside the list.
    int32_t GetRowKind(int32_t row) const;
    int32_t GetRowRecord(int32_t row) const;
    int32_t GetRowGroup(int32_t row) const;
    CvxDetailRowStatusList& GetRowStatusList() { return *rowStatus_; }
    CBasePageHelper& GetPageHelper() const { return *pageHelper_; }
    int32_t GetCurrentPage() const { return currentPage_; }
    int32_t GetSelectedRow() const { return selectedRow_; }
    int32_t GetSelectedColumn() const { return selectedColumn_; }
    int32_t GetFoundRow() const { return foundRow_; }
    int32_t GetFoundColumn() const { return foundColumn_; }
    const std::vector<VXDispRow>& GetVisibleRows() const { return visibleRows_; }
    const std::vector<CDispColumn*>& GetColumns() const { return columns_; }
    const std::vector<CDispColumn*>& GetColumnsInView() const { return columnsInView_; }
    const std::vector<CDispColumnTitleCell*>& GetLaidOutTitles() const { return laidOutTitles_; }
    const std::vector<VXDispSortColumn>& GetSortColumns() const { return sortColumns_; }
    CDispColumnContent& GetContent() const { return *content_; }
    CDispColumnTitle& GetTitle() const { return *title_; }
    const std::vector<std::unique_ptr<CDispGroup>>& GetGroups() const { return groups_; }
    CDispGroup* GetInnermostGroup() const { return innermost_; }
    int32_t GetFixedCount() const { return fixedCount_; }
    bool IsHorzBarShown() const { return hShown_; }
    bool IsVertBarShown() const { return vShown_; }
    IvxDispScrollBar* GetScrollBar(bool vertical) const;
    int32_t GetHighlightKind() const { return highlightKind_; }
    bool IsDrawingOccupy() const { return drawingOccupy_; }
    int32_t GetScrolledWidth() const { return scrolledWidth_; }
    // The row entry of the first and last visible rows (-1 when none).
    int32_t FirstVisibleRow() const;
    int32_t LastVisibleRow() const;
    // The index in the visible rows of a row entry (binary search), -1 when not visible.
    int32_t FindVisibleRow(int32_t row) const;
    // The next shown row entry at or after `row` (the count when none), the previous at or
    // before (-1 when none).
    int32_t NextShownRow(int32_t row);
    int32_t PrevShownRow(int32_t row);
    int32_t SumColumnWidths() const;
    // The width of the fixed columns together.
    int32_t FixedColumnsWidth() const;

    // The wheel scroll lines (read at construction and again by ReadWheelSetting).
    int32_t wheelScrollLines = 3;
    void ReadWheelSetting();

private:
    friend class CDispDetailGridNormalState;
    friend class CDispDetailGridDragingColumnState;
    friend class CDispDetailGridResizingColumnState;

    // Building.
    std::unique_ptr<CDispColumnTitleCell> BuildTitleCell(CVXColumnTitleCell* cell,
                                                         CDispColumnTitleCell* parentCell);
    bool PruneTitleCells(std::vector<std::unique_ptr<CDispColumnTitleCell>>& cells);
    void CollectShowOrder();
    void CollectShowOrder(const std::vector<std::unique_ptr<CDispColumnTitleCell>>& cells);
    void BuildGroups();
    void BuildOccupyBlocks();
    void InitialSortMarks();
    void CreatePageHelper();
    void ResetRowStatus();
    // Column layout.
    void LayoutGroupBands();
    void LayoutTitles();
    void LayoutTitleCell(CDispColumnTitleCell& cell, int32_t top, int32_t height,
                         int32_t levelHeight);
    int32_t MeasureTitleGrowth(CDispColumnTitleCell& cell, int32_t level,
                               std::vector<int32_t>& growthPerLevel);
    bool AnyExplicitTitleHeight(const std::vector<std::unique_ptr<CDispColumnTitleCell>>& cells)
        const;
    // Row layout.
    int32_t MeasureRow(int32_t row);
    int32_t MeasureDetailRow(int32_t row, bool onlyOccupied, const CDispOccupyColumnGroupHeader*
                                                                 header);
    void FillRows(int32_t first);
    // Drawing (gridpaint.cpp).
    void DrawRows();
    void DrawDetailRow(const VXDispRow& r, int32_t focusKind);
    void DrawGroupRow(const VXDispRow& r, int32_t focusKind);
    void DrawOccupyHeaders();
    void DrawOccupyEntry(CDispGroup& group, const CDispOccupyColumnGroupHeader::DrawEntry& entry,
                         bool first);
    void DrawTitles();
    void InvalidateRows();
    int32_t FocusKind() const;
    bool IsColumnFullyInView(int32_t column) const;
    int32_t LastScreenRows() const;
    // Search.
    bool TestPosition(int32_t row, int32_t column);
    bool Advance(int32_t& row, int32_t& column);

    CVXDetailGrid* grid_;
    int32_t fixedCount_ = 0;
    std::unique_ptr<CDispColumnContent> content_;
    std::unique_ptr<CDispColumnTitle> title_;
    CDispGroup* innermost_ = nullptr;
    std::vector<CDispColumn*> columns_;
    std::vector<std::unique_ptr<CDispGroup>> groups_;
    int32_t currentPage_ = 0;
    int32_t selectedRow_ = -1;
    int32_t selectedColumn_ = 0;
    bool drawingOccupy_ = false;
    int32_t highlightKind_ = kDispHighlightNone;
    RECT rect_;
    int32_t gridHeight_ = 0;
    std::unique_ptr<CvxDetailRowStatusList> rowStatus_;
    std::vector<VXDispRow> visibleRows_;
    std::deque<VXDispRow> queue_;
    std::vector<CDispColumn*> columnsInView_;
    std::vector<CDispColumnTitleCell*> laidOutTitles_;
    std::vector<CDispGroup*> occupyGroups_;
    CDispDetailGridStateBase* state_ = nullptr;
    int32_t stateKind_ = 0;
    std::unique_ptr<CDispDetailGridStateBase> states_[3];
    std::vector<VXDispSortColumn> sortColumns_;
    int32_t scrolledWidth_ = 0;
    bool hShown_ = false;
    bool vShown_ = false;
    std::unique_ptr<IvxDispScrollBar> hBar_;
    std::unique_ptr<IvxDispScrollBar> vBar_;
    // Search state.
    std::u16string searchText_;
    bool searchCase_ = false;
    bool searchWholeWord_ = false;
    bool searchUpward_ = false;
    bool searchRestart_ = false;
    // The walk went past the end (or before the start) since the search began.
    bool searchWrapped_ = false;
    int32_t searchStartRow_ = 0;
    int32_t searchStartColumn_ = 0;
    int32_t foundRow_ = -1;
    int32_t foundColumn_ = -1;
    std::unique_ptr<CBasePageHelper> pageHelper_;
    bool registered_ = false;
};

}  // namespace vexil
