// The design free grid: a control of RowCount rows by ColumnCount columns whose cells hold one
// text each (an inner memo box filling the cell) or, as free cells, any controls; a cell's
// ColSpan and RowSpan merge it with its neighbours to the right and below.
//
// Rows, columns and cells are made on demand and kept in ordered maps by index (cells by their
// packed key, row x 65536 + column as unsigned 32 bits). A position nobody asked for has no
// object: it behaves as a default row, column or cell. So a grid at the limits (32,768 rows by
// 1,000 columns) holds only what its template stores and what was laid out, drawn, selected or
// edited: UpdateLayout computes every column's left and every row's top, but creates cells only
// for the part that shows inside the holding cell.
//
// Merged areas: each stored anchor (a cell with a span above 1) that is not itself covered, in
// row-major order, has its span cut back where it would reach into an earlier area (the cut span
// is stored, change 0x20) and covers the rest of its area. Covering is recomputed by every
// UpdateLayout; a cell made later learns its covering cell from the areas.
//
// Failures: SetWidthInUnits refuses a negative width or one above twice the paper's horizontal
// extent with CvxException 24214; the property setters refuse out-of-range counts and spans with
// 24214 before anything changes. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/cellbase.h"
#include "designer/model/controls.h"
#include "designer/model/sections.h"

namespace vexil {

class CDSFreeGrid;
class CVXFreeGrid;

// The designer's free-grid editing state as the grid asks it (the layout controller implements
// it beside IDesignerHost): which grid is being edited, and the selection's kind and members.
class IDSFreeGridEditing {
public:
    virtual ~IDSFreeGridEditing() = default;
    virtual CDSFreeGrid* GetEditedFreeGrid() = 0;
};

// What lies under a point of a free grid.
enum class DSFreeGridHit : int32_t {
    MoveHandle = 0,    // the grid (while edited)
    ColumnBorder = 1,  // the cell left of a column border that may be dragged
    RowBorder = 2,     // the cell above a row border that may be dragged
    ColumnStrip = 3,   // a column
    RowStrip = 4,      // a row
    Control = 5,       // a control inside a cell
    Cell = 6,          // a cell (the merged one over a covered position)
    None = 7,
};

// The packed cell key: row in the high 16 bits, column in the low 16 bits, unsigned.
inline uint32_t PackFreeGridKey(int32_t row, int32_t column) {
    return (static_cast<uint32_t>(row) << 16) | (static_cast<uint32_t>(column) & 0xFFFFu);
}
inline int32_t FreeGridKeyRow(uint32_t key) { return static_cast<int32_t>(key >> 16); }
inline int32_t FreeGridKeyColumn(uint32_t key) { return static_cast<int32_t>(key & 0xFFFFu); }

class CDSFreeGridColumn : public CDSObject {
public:
    CDSFreeGridColumn(CDSFreeGrid& grid, int32_t index);

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 50; }
    std::u16string GetTypeName() const override;
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kFreeGridColumn; }
    // Column 1 of a new engine grid in the scratch report (it only carries values).
    CVXObject* CreateEngineObject() override;
    // The grid's steps, then {35, 0, index}.
    void AppendObjectPath(ObjectPath& path) const override;
    // "列[index]".
    std::u16string GetDisplayName() const override;
    // Itself while the grid has at least two columns.
    CDSObject* GetDeleteTarget() override;
    void Select(bool extend) override;
    // Lock and Tag, then Visible, FixedWidth and Width (report units).
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // Nothing: the grid's DeleteColumn records the whole grid, which undoes the deletion alone.
    void RecordDeleteUndo() override {}
    // The grid's DeleteColumn.
    void RemoveFromParent() override;
    void OnPropertyRestored(const CPropertyBase* property) override;
    // The column's band is repainted (a selected one shows highlighted).
    void RepaintSelection() override;

    // Nothing when equal; else the device width, then the grid's NotifyContentChanged.
    void SetWidth(int32_t device);
    // Nothing when equal; 24214 for a negative width or one above twice the paper's horizontal
    // extent; else the width, then the grid's NotifyContentChanged.
    void SetWidthInUnits(double units);
    // 3 cm in the report unit.
    DSLength GetDefaultWidth() const;
    // Whether the column writes nothing to the engine.
    bool IsDefault() const;

    CDSFreeGrid& GetGrid() const { return grid_; }
    int32_t GetIndex() const { return index_; }
    void SetIndex(int32_t index) { index_ = index; }

    bool Visible = true;
    bool FixedWidth = false;
    DSLength Width;

    static void BuildProperties(DSPropertyBuilder& builder);

private:
    CDSFreeGrid& grid_;
    int32_t index_;
};

class CDSFreeGridRow : public CDSSection {
public:
    CDSFreeGridRow(CDSFreeGrid& grid, int32_t index);

    int32_t GetObjectType() const override { return 51; }
    std::u16string GetTypeName() const override;
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kFreeGridRow; }
    // Row 1 of a new engine grid in the scratch report.
    CVXObject* CreateEngineObject() override;
    // The grid's steps, then {36, 0, index}.
    void AppendObjectPath(ObjectPath& path) const override;
    // "行[index]".
    std::u16string GetDisplayName() const override;
    CDSObject* GetDeleteTarget() override;
    // Nothing: the grid's DeleteRow records the whole grid.
    void RecordDeleteUndo() override {}
    void RemoveFromParent() override;
    void OnPropertyRestored(const CPropertyBase*) override { OnHeightChanged(); }
    // {37, ., packed key}: the row's cell at the key's column (made as needed); null for a key
    // of another row or a column beyond ColumnCount.
    CDSObject* FindChildByPathStep(const PathStep& step) override;
    // The row's uncovered cells 1..ColumnCount, while row index x ColumnCount is at most 10,000
    // (a huge grid does not flood the explorer); made as needed.
    void AddChildrenToExplorerTree(DSTreeItem parentItem) override;
    void AddChildrenToInspectorList() override;
    // The row's band is repainted.
    void RepaintSelection() override;

    void PaintContent() override {}
    // The grid's BackColor.
    uint32_t GetBackColor() const override;
    double GetDefaultHeightCm() const override { return 0.58; }
    // The grid's own font, else the font of the cell holding the grid.
    const marvane::CmvFont* GetParentFont() const override;
    void LayoutCells(bool force) override;
    // The grid's NotifyContentChanged.
    void OnHeightChanged() override;

    // Whether the row writes nothing to the engine.
    bool IsDefault() const;

    CDSFreeGrid& GetGrid() const { return grid_; }
    int32_t GetIndex() const { return index_; }
    void SetIndex(int32_t index) { index_ = index; }

private:
    CDSFreeGrid& grid_;
    int32_t index_;
};

class CDSFreeGridCell : public CDSCellBase {
public:
    CDSFreeGridCell(CDSFreeGridRow& row, int32_t rowIndex, int32_t columnIndex);
    // A quick editor open on the cell closes uncommitted.
    ~CDSFreeGridCell() override;

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 52; }
    std::u16string GetTypeName() const override;
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kFreeGridCell; }
    // Cell (1, 1) of a new engine grid in the scratch report.
    CVXObject* CreateEngineObject() override;
    // The row's steps, then {37, 0, packed key}.
    void AppendObjectPath(ObjectPath& path) const override;
    // "单元格[row,column]", then "(DataName)" when there is one.
    std::u16string GetDisplayName() const override;
    // Null: cells are never deleted singly.
    CDSObject* GetDeleteTarget() override { return nullptr; }
    void Select(bool extend) override;
    // The cell base, then ColSpan, RowSpan and DataName.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    void OnPropertyRestored(const CPropertyBase* property) override;

    void EnableCanGrow() override {}
    int32_t GetControlPathKind() const override { return 30; }
    // Not free grids, not sub-reports.
    bool CanAcceptControl(int32_t controlType) const override;
    const marvane::CmvFont* GetPaintFont() const override { return GetCellFont(); }
    CDSWinSection* GetSectionWindow() const override;

    // A dropped field or parameter: its reference text as the cell's text.
    void ApplyDataNode(CDSObject& node) override;
    bool CanTakeDataNode(int32_t kind) const override { return kind == 1 || kind == 2; }
    // The packed key.
    int32_t GetCellPosition() const override {
        return static_cast<int32_t>(PackFreeGridKey(rowIndex_, columnIndex_));
    }
    void SelectNextCell() override;
    void SelectPreviousCell() override;
    // Background from the row, no own border, spans 1.
    void ResetCellValues() override;
    bool IsAtRightEdge() const override;
    bool IsAtBottomEdge() const override;
    bool HasColumnLine() const override;
    bool HasRowLine() const override;
    DSPen GetColumnLinePen() const override;
    DSPen GetRowLinePen() const override;

    void SelectCellBelow();
    void SelectCellAbove();
    // min(ColumnCount, column + ColSpan - 1).
    int32_t GetLastColumn() const;
    int32_t GetLastRow() const;
    // Whether the cell writes nothing to the engine.
    bool IsDefault() const;
    // The grid's UpdateLayout, repaint, change 2 with the grid.
    void OnSpanChanged();
    // The inner text box's text; empty for a free cell.
    std::u16string GetText() const;
    // A new text for the inner text box (nothing for a free cell or an equal text): its text
    // layout is discarded and the cell repainted. No undo step.
    void SetText(const std::u16string& text);
    // The same as an undoable edit: an undo step of the whole cell first, then kChangeUndo.
    // Nothing when the text is equal.
    void SetTextWithUndo(const std::u16string& text);
    // The quick editor over the cell (nothing for a free cell or a data-locked one): it becomes
    // the current quick editor, the one before closing uncommitted. False when no editor
    // opened (then the one before stays open).
    bool StartQuickEdit();
    // The memo text dialog on the cell's text, when the cell is not a free cell nor data-locked
    // and the designer's options enable quick editing; a confirmed text is set with undo. The
    // focus then returns to the layout window. Whether the dialog was shown.
    bool EditTextInDialog();

    CDSFreeGrid& GetGrid() const;
    CDSFreeGridRow& GetRow() const { return row_; }
    int32_t GetRowIndex() const { return rowIndex_; }
    int32_t GetColumnIndex() const { return columnIndex_; }
    void SetKey(int32_t row, int32_t column);
    CDSFreeGridCell* GetCoveringCell() const { return covering_; }
    void SetCoveringCell(CDSFreeGridCell* cell) { covering_ = cell; }

    int32_t ColSpan = 1;
    int32_t RowSpan = 1;
    std::u16string DataName;

    static void BuildProperties(DSPropertyBuilder& builder);

private:
    // Moves the selection to the first uncovered cell from the key stepping by `step`.
    void SelectStepping(int32_t rowStep, int32_t columnStep);

    CDSFreeGridRow& row_;
    int32_t rowIndex_;
    int32_t columnIndex_;
    CDSFreeGridCell* covering_ = nullptr;
};

class CDSFreeGrid : public CDSControl {
public:
    explicit CDSFreeGrid(CDSCellRoot& cell);
    ~CDSFreeGrid() override;

    DSClassId GetClassId() const override { return dsclass::kFreeGrid; }
    // NotifyContentChanged.
    void Relayout() override { NotifyContentChanged(); }
    // A new engine grid in the scratch report, as a free grid; null without one.
    CVXFreeGrid* CreateScratchGrid();
    // Columns 1..ColumnCount, then rows 1..RowCount, each with its children.
    void AddChildrenToExplorerTree(DSTreeItem parentItem) override;
    void AddChildrenToInspectorList() override;
    // {35, ., i}: the column i, else the highest stored; {36, ., i}: the same for rows.
    CDSObject* FindChildByPathStep(const PathStep& step) override;
    DSPen* GetPen() override { return &ColLine; }
    DSPen* GetSecondPen() override { return &RowLine; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // The control base's hook, then UpdateLayout unless the holding cell is empty.
    void AfterLoad() override;
    void OnPropertyRestored(const CPropertyBase*) override;
    void ArrangeInCell(VXRect& area, int32_t dx, int32_t dy) override;
    void OnBoundsSetByUser() override;
    // Rows and cells whose back colour was the grid's former one take the present one.
    void OnBackColorChanged() override;
    void OnFontChanged() override;
    // The cell under a point (cell coordinates).
    CDSCellRoot* GetCellAt(const VXPoint& point) override;
    // The visible cells.
    void DrawContent(const VXRect& padded) override;
    // The control's drawing, then the highlight of selected columns or rows, and the move handle
    // and lock marks while edited; a selected grid not being edited shows a hatched frame from
    // 2 window pixels inside to 4 outside.
    void Draw() override;
    // By what lies under the point (window pixels of the section): see freegridedit.cpp.
    void SelectByMouse(uint32_t keys, const VXPoint& windowPoint) override;

    // ---- Editing (freegridedit.cpp); points in design units of the section unless named ----
    bool IsBeingEdited() const;
    // 16 window pixels square at the grid's top-left, kept inside the holding cell.
    VXRect GetMoveHandleRect() const;
    // The cell whose right (column) or bottom (row) border lies under the point; null.
    CDSFreeGridCell* HitTestResizeBorder(const VXPoint& point, bool& columnBorder);
    // The object and code under a window point.
    DSFreeGridHit HitTestPart(const VXPoint& windowPoint, CDSObject*& object);
    // The cursor for a window point; false to leave the cursor as it is (nothing of the grid).
    bool SetMoveCursor(const VXPoint& windowPoint, DSCursor& cursor);
    // A converted window point in the move handle or the grid.
    bool HitTestWindow(const VXPoint& windowPoint) const;
    // Repaints the grid's rectangle widened by 16 window pixels each way, so that the move
    // handle and lock marks outside it go too; nothing without the section's window.
    void InvalidateWithMargin();
    // Selected or no longer: InvalidateWithMargin (the selection frame lies outside the grid).
    void RepaintSelection() override { InvalidateWithMargin(); }
    // Repaints a rectangle of the section (a column's or row's band) in the section's window.
    void InvalidateBand(const VXRect& sectionRect);
    // The band of a column or row (section coordinates).
    VXRect GetColumnBand(int32_t index) const;
    VXRect GetRowBand(int32_t index) const;
    // Dropped fields and parameters to the cell under the point; false without one.
    bool DropObjectsAtPoint(const std::vector<CDSObject*>& nodes, const VXPoint& point,
                            bool testOnly);

    // ---- Rows, columns, cells ----
    // The stored one, created with its defaults when missing (no range check). Never null.
    CDSFreeGridColumn& ColumnAt(int32_t index);
    CDSFreeGridRow& RowAt(int32_t index);
    CDSFreeGridCell& CellAt(int32_t row, int32_t column);
    CDSFreeGridCell& CellAtKey(uint32_t key);
    // Null beyond the counts or when nothing is stored; creates nothing.
    CDSFreeGridCell* FindCell(int32_t row, int32_t column) const;
    CDSFreeGridColumn* FindColumn(int32_t index) const;
    CDSFreeGridRow* FindRow(int32_t index) const;
    // The cell that covers a position (an anchor of a merged area other than the position's
    // own cell), or null. Read from the areas of the last UpdateLayout.
    CDSFreeGridCell* CoveringCellAt(int32_t row, int32_t column) const;
    // The uncovered cell at the position or the one covering it, created as needed.
    CDSFreeGridCell& OwnerCellAt(int32_t row, int32_t column);

    // Objects stored (what loading, layout and the user's looks made).
    size_t GetStoredCellCount() const { return cells_.size(); }
    size_t GetStoredColumnCount() const { return columns_.size(); }
    size_t GetStoredRowCount() const { return rows_.size(); }
    const std::map<uint32_t, std::unique_ptr<CDSFreeGridCell>>& GetCells() const {
        return cells_;
    }

    // The device geometry of the last UpdateLayout (section coordinates): index 1..count.
    int32_t GetColumnLeft(int32_t index) const;
    int32_t GetColumnWidth(int32_t index) const;
    int32_t GetRowTop(int32_t index) const;
    int32_t GetRowHeight(int32_t index) const;

    // Column and row order and deletion (see freegrid.cpp).
    void MoveColumn(int32_t from, int32_t to);
    void MoveRow(int32_t from, int32_t to);
    void DeleteColumn(int32_t index);
    void DeleteRow(int32_t index);
    // A new empty column at the index (1..ColumnCount + 1): the count grows by one and the new
    // last column moves to the index with the layout deferred meanwhile, then UpdateLayout, a
    // repaint, change 2 with the grid and the new column selected. What was still stored beyond
    // the former count (a count lowered earlier) goes first, so that nothing of it comes back in
    // the new column. 24214 at kMaxColumnCount columns or for an index outside the range, before
    // anything changes. No undo step.
    void InsertColumn(int32_t index);
    // The same for rows (kMaxRowCount).
    void InsertRow(int32_t index);
    // Whether InsertColumn (InsertRow) takes the index.
    bool CanInsertColumn(int32_t index) const;
    bool CanInsertRow(int32_t index) const;
    static constexpr int32_t kMaxColumnCount = 1000;
    static constexpr int32_t kMaxRowCount = 32768;

    // Widths, heights and the grid's size, covering and the visible cells' rectangles.
    void UpdateLayout();
    // UpdateLayout, then a repaint.
    void NotifyContentChanged();
    // The control's lengths, then every column width, row height and cell's controls, converted
    // between the report units (1 cm, 2 inch) directly: no limit can stop it half-way.
    void ConvertLengthUnits(int32_t fromUnit, int32_t toUnit) override;
    // The cell under a design point (section coordinates), created as needed, or its owner.
    CDSFreeGridCell* CellFromPoint(const VXPoint& point);

    // Layout suspension: while above zero UpdateLayout does nothing.
    void SuspendLayout() { ++suspension_; }
    void ResumeLayout() { --suspension_; }

    // ---- Values ----
    int32_t ColumnCount = 5;
    int32_t RowCount = 5;
    bool ShowColLine = true;
    bool ShowRowLine = true;
    bool GrowToBottom = false;
    int32_t TitleRows = 1;
    bool TitleRepeat = false;
    DSPen ColLine;
    DSPen RowLine;

    // Device values of the default column width and row height.
    int32_t DefaultColumnDevice() const;
    int32_t DefaultRowDevice() const;

    static void BuildProperties(DSPropertyBuilder& builder);

private:
    struct Area {
        int32_t row, column, lastRow, lastColumn;
        CDSFreeGridCell* anchor;
    };
    // The areas: every stored uncovered anchor's span cut and stored; covering set on stored
    // cells.
    void ComputeAreas();
    // The anchor's rectangle from the column and row geometry.
    void PlaceCell(CDSFreeGridCell& cell);
    // UpdateLayout, a repaint and change 2 with the grid.
    void AfterStructureChange();
    // Drops the stored columns (rows) from the index on, with their cells.
    void DropColumnsFrom(int32_t index);
    void DropRowsFrom(int32_t index);

    std::map<int32_t, std::unique_ptr<CDSFreeGridColumn>> columns_;
    std::map<int32_t, std::unique_ptr<CDSFreeGridRow>> rows_;
    std::map<uint32_t, std::unique_ptr<CDSFreeGridCell>> cells_;
    std::vector<Area> areas_;
    // Index 0 unused; [i] the left (top) of column (row) i, [count + 1] the end.
    std::vector<int32_t> columnLefts_;
    std::vector<int32_t> rowTops_;
    int32_t suspension_ = 0;
    // The BackColor the rows and cells that take the grid's took last.
    uint32_t previousBackColor_ = 0;
};

}  // namespace vexil
