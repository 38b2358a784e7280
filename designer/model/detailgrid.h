// The design-time detail grid: the grid with its columns, the two column bands (the title band
// and the content band, one title cell and one content cell per column), the tree of column
// title cells in which group title cells hold further title cells (the multi-level title), and
// the groups, each with a header and a footer band of one cell.
//
// Ownership: the grid owns its columns, groups, both bands and its recordset; the title band owns
// every title cell of every level (flat); the content band every content cell; each group its
// header and footer. Columns own nothing of their cells, group cells do not own their children.
//
// Invariants the operations keep: every column has exactly one leaf title cell and one content
// cell, each pointing back to it; the column list is the depth-first order of the leaf title
// cells of the title tree, and the content band's cells follow the column list; a leaf title
// cell shows its column's Visible.
//
// Copy-in pairs each engine cell with the design column made for the engine column the cell
// belongs to (not by name), so two columns of one name or unnamed columns keep one cell each;
// copy-out pairs in the same way through the engine column made for each design column.
//
// The grid also owns its cross table's settings (crosstab.h), copied in and out while IsCrossTab
// is set and shown in the explorer only then.
//
// Failures: the operations report nothing. Designer window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/bindings.h"
#include "designer/model/cellbase.h"
#include "designer/model/gridcommands.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"

namespace vexil {

class CDSColumn;
class CDSColumnCell;
class CDSColumnContent;
class CDSColumnContentCell;
class CDSColumnTitle;
class CDSColumnTitleCell;
class CDSCrossTab;
class CDSDetailGrid;
class CDSGroup;
class CDSRecordset;
class DSPropertyBuilder;
class CVXColumn;
class CVXColumnTitleCell;
class CVXColumnTitleCells;
class CVXDetailGrid;

// The column title layout dialog over a grid: the designer's dialog service implements it beside
// IDesignDialogs. True when the user changed the grid.
class IDSTitleLayoutEditor {
public:
    virtual ~IDSTitleLayoutEditor() = default;
    virtual bool EditTitleLayout(CDSDetailGrid& grid) = 0;
};

// ---- Columns ----

class CDSColumn : public CDSBindTargetObject {
public:
    explicit CDSColumn(CDSDetailGrid& grid);
    ~CDSColumn() override;

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 9; }
    std::u16string GetTypeName() const override { return u"Column"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kColumn; }
    // A new column of the scratch report's detail grid.
    CVXObject* CreateEngineObject() override;
    // {12, 0, position in the column list}.
    void AppendObjectPath(ObjectPath& path) const override;
    // The base rename, then change 8 with the content cell and with the title cell as senders.
    void Rename(const std::u16string& newName) override;
    // Name, Width (report units), FixedWidth and Visible.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // Its cells leave the selection; the grid deletes the column (and this object) with
    // notification.
    void RemoveFromParent() override;
    // Its part of the column ruler is repainted.
    void RepaintSelection() override;

    DSLength Width;  // horizontal
    bool FixedWidth = false;
    bool Visible = true;

    // The class's property list.
    static void BuildProperties(DSPropertyBuilder& builder);
    CDSDetailGrid& GetGrid() const { return grid_; }
    CDSColumnTitleCell* GetTitleCell() const { return titleCell_; }
    CDSColumnContentCell* GetContentCell() const { return contentCell_; }
    // The sum of the widths of the columns whose content cells stand before this one's.
    int32_t GetLeftOffset() const;
    // A new width (design units, kept within 0 and the usable page width) as one undo step;
    // nothing for a layout-locked column.
    void SetWidthWithUndo(int32_t device);

private:
    friend class CDSColumnTitleCell;
    friend class CDSColumnContentCell;
    CDSDetailGrid& grid_;
    CDSColumnTitleCell* titleCell_ = nullptr;
    CDSColumnContentCell* contentCell_ = nullptr;
};

// ---- The two column bands ----

class CDSColumnSection : public CDSMultiCellSection {
public:
    CDSColumnSection(CDSDetailGrid& grid, int32_t imageIndex);
    ~CDSColumnSection() override;

    CDSObject* GetParentObject() const override;
    // A band goes only with its grid.
    CDSObject* GetDeleteTarget() override { return nullptr; }
    void AppendObjectPath(ObjectPath& path) const override;
    // Always alone, whatever `extend` says.
    void Select(bool) override { SelectAlone(*this); }
    // The scratch report's detail grid's band.
    CVXObject* CreateEngineObject() override;

    // ---- CDSSection ----
    uint32_t GetBackColor() const override;
    double GetDefaultHeightCm() const override { return 0.58; }
    // The grid's own font, else the report's.
    const marvane::CmvFont* GetParentFont() const override;
    // The cells side by side from the left border, shifted left by the scrolled width; the
    // title band's group cells over their children, one title row high unless their Height
    // says otherwise.
    void LayoutCells(bool force) override;
    // Cells whose colour was the band's former colour take the new one.
    void PropagateBackColor() override;
    // The grid's borders and the back colour right of the last cell, then the cells.
    void PaintContent() override;

    // ---- CDSBand ----
    // The base caption while the grid's band is expanded, else none.
    int32_t GetTitleBarHeight() const override;
    // Expanded, and the grid's band too; or the page-design view.
    bool IsWindowShown() const override;

    CDSDetailGrid& GetGrid() const { return grid_; }
    // The position of the cell in the cell list; -1 when absent.
    int32_t IndexOfCell(const CDSCellRoot& cell) const;
    // Erases and deletes the cell from the list.
    void DeleteCell(CDSCellRoot& cell);
    // The cell whose right edge lies within 3 pixels (at zoom 1) of the window point, the last
    // cell first; none while the grid is layout-locked.
    CDSColumnCell* HitColumnEdge(int32_t x, int32_t y) const;
    // A resize ended at `lineX` (design units) over `edge`: the column of the cell takes the
    // snapped width from its left edge (never left of it). False for a cell without column.
    bool ResizeColumnAt(CDSColumnCell& edge, int32_t lineX);
    // Takes every cell out of the list without deleting, in order.
    std::vector<std::unique_ptr<CDSCellRoot>> TakeCells();
    void PutCell(std::unique_ptr<CDSCellRoot> cell) { cells_.push_back(std::move(cell)); }

protected:
    // One page column wide.
    VXRect ComputeWindowRect(int32_t y) const override;
    virtual int32_t GetPathKind() const = 0;
    CDSDetailGrid& grid_;
};

class CDSColumnContent : public CDSColumnSection {
public:
    explicit CDSColumnContent(CDSDetailGrid& grid);

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 12; }
    std::u16string GetTypeName() const override { return u"ColumnContent"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kColumnContent; }
    // The section values and AdjustRowHeight .. RowsPerPage; with children the content cells,
    // each paired with the design column of its engine column (see CDSDetailGrid).
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;

    // The class's property list.
    static void BuildProperties(DSPropertyBuilder& builder);
    // The column's new content cell, appended.
    CDSColumnContentCell& NewContentCell(CDSColumn& column);

    bool AdjustRowHeight = true;
    bool SmartRowHeight = false;
    bool RowsIncludeGroup = false;
    bool GrowToNextRow = false;
    uint32_t AlternatingBackColor = 0xFFFFFF;
    int32_t RowsPerPage = 0;

protected:
    int32_t GetPathKind() const override { return 13; }
};

class CDSColumnTitle : public CDSColumnSection {
public:
    explicit CDSColumnTitle(CDSDetailGrid& grid);
    ~CDSColumnTitle() override;

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 13; }
    std::u16string GetTypeName() const override { return u"ColumnTitle"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kColumnTitle; }
    // The top-level title cell at the index, clamped to the last; null for an empty list.
    CDSObject* FindChildByPathStep(const PathStep& step) override;
    void AddChildrenToExplorerTree(DSTreeItem parentItem) override;
    void AddChildrenToInspectorList() override;
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;

    // The class's property list.
    static void BuildProperties(DSPropertyBuilder& builder);
    // The column's new leaf title cell, appended to the cell list and the top-level list.
    CDSColumnTitleCell& NewColumnTitleCell(CDSColumn& column);
    // A new group cell without column or parent, appended to both lists.
    CDSColumnTitleCell& NewTitleGroupCell();
    // A cell of the tree below `parent` (top level: null), appended to the cell list only.
    CDSColumnTitleCell& NewTreeCell(CDSColumnTitleCell* parent, CDSColumn* column, bool group);

    int32_t RepeatStyle = 1;
    bool BeforeHeaders = false;

    std::vector<CDSColumnTitleCell*>& TopLevel() { return topLevel_; }
    const std::vector<CDSColumnTitleCell*>& TopLevel() const { return topLevel_; }
    int32_t GetTitleRowCount() const { return rowCount_; }
    // The height cut down to a multiple of the title rows, then the relayout.
    void OnHeightChanged() override;
    // The rows recounted from the tree: 1 plus the deepest nesting of group cells.
    int32_t RecountTitleRows();

protected:
    int32_t GetPathKind() const override { return 14; }

private:
    std::vector<CDSColumnTitleCell*> topLevel_;
    int32_t rowCount_ = 1;
};

// ---- The two column cells ----

class CDSColumnCell : public CDSCellBase {
public:
    CDSColumnCell(CDSColumnSection& band, int32_t cellKind, int32_t imageIndex);

    CDSObject* GetParentObject() const override;
    // The cell itself, then its column scrolled into view (a group cell's first leaf's, down
    // the first children); extending a selection that holds it takes it out.
    void Select(bool extend) override;
    // Repaints the grid's bands.
    void NotifyChanged() override;
    // The band's full name, "." and the cell's display name.
    std::u16string GetFullDisplayName() const override;

    // ---- CDSCellRoot ----
    int32_t GetControlPathKind() const override { return 20; }
    bool CanAcceptControl(int32_t controlType) const override;
    const marvane::CmvFont* GetPaintFont() const override { return GetCellFont(); }

    // ---- CDSCellBase ----
    int32_t GetCellPosition() const override;
    // The next cell of the band (the first after the last), selected.
    void SelectNextCell() override;
    void SelectPreviousCell() override;
    void ResetCellValues() override;
    bool IsAtRightEdge() const override;
    bool IsAtBottomEdge() const override { return true; }
    bool HasColumnLine() const override;
    bool HasRowLine() const override;
    DSPen GetColumnLinePen() const override;
    DSPen GetRowLinePen() const override;

    CDSColumnSection& GetBand() const { return band_; }
    CDSDetailGrid& GetGrid() const { return band_.GetGrid(); }
    // Null for a title group cell.
    CDSColumn* GetColumn() const { return column_; }
    // The column the cell stands for: its own, or a group cell's last leaf's (none when a group
    // on the way has no children).
    CDSColumn* GetCellColumn() const;

protected:
    CDSColumnSection& band_;
    CDSColumn* column_ = nullptr;
};

class CDSColumnContentCell : public CDSColumnCell {
public:
    CDSColumnContentCell(CDSColumnContent& band, CDSColumn& column);
    ~CDSColumnContentCell() override;

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 10; }
    std::u16string GetTypeName() const override { return u"ColumnContentCell"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kColumnContentCell; }
    void AppendObjectPath(ObjectPath& path) const override;
    // The content cell of a new column of the scratch report's detail grid.
    CVXObject* CreateEngineObject() override;
    // The column's name.
    const std::u16string& GetName() const override;
    void Rename(const std::u16string& newName) override;
    CDSObject* GetDeleteTarget() override { return column_; }
    // A field binds the content box.
    void ApplyDataNode(CDSObject& node) override;
    bool CanTakeDataNode(int32_t kind) const override;
    // The class's property list.
    static void BuildProperties(DSPropertyBuilder& builder);
    // A field box filling the cell.
    void EnsureContentBox() override;
};

class CDSColumnTitleCell : public CDSColumnCell {
public:
    // A leaf cell of `column`, or a group cell (column null).
    CDSColumnTitleCell(CDSColumnTitle& band, CDSColumnTitleCell* parent, CDSColumn* column,
                       bool group);
    ~CDSColumnTitleCell() override;

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 11; }
    std::u16string GetTypeName() const override { return u"ColumnTitleCell"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kColumnTitleCell; }
    void AppendObjectPath(ObjectPath& path) const override;
    // A new title group cell of the scratch report's detail grid.
    CVXObject* CreateEngineObject() override;
    // A group cell's own name, a leaf cell's column's.
    const std::u16string& GetName() const override;
    void Rename(const std::u16string& newName) override;
    CDSObject* GetDeleteTarget() override;
    // A group cell is dissolved (DeleteTitleGroupCell with notification); a leaf cell goes with
    // its column, its delete target.
    void RemoveFromParent() override;
    void AddChildrenToExplorerTree(DSTreeItem parentItem) override;
    void AddChildrenToInspectorList() override;
    // Name (group cells), Height, Visible and the cell values; with children a group cell's
    // children in order.
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // A field or parameter gives the title its name.
    void ApplyDataNode(CDSObject& node) override;
    bool CanTakeDataNode(int32_t kind) const override;

    DSLength Height;  // vertical; 0: from the title rows
    bool Visible = true;

    bool IsGroup() const { return group_; }
    // The class's property list.
    static void BuildProperties(DSPropertyBuilder& builder);
    CDSColumnTitleCell* GetParentCell() const { return parentCell_; }
    void SetParentCell(CDSColumnTitleCell* parent) { parentCell_ = parent; }
    std::vector<CDSColumnTitleCell*>& Children() { return children_; }
    const std::vector<CDSColumnTitleCell*>& Children() const { return children_; }
    // The text of the content box (empty for a free cell).
    std::u16string GetTitleText() const;
    void SetTitleText(const std::u16string& text);

private:
    // The engine children of `engine` into this group cell (with children).
    void CopyChildrenFromEngine(CVXColumnTitleCell& engine);
    void CopyChildrenToEngine(CVXColumnTitleCell& engine);

    bool group_;
    CDSColumnTitleCell* parentCell_;
    std::vector<CDSColumnTitleCell*> children_;
};

// ---- Groups ----

class CDSGroupSection : public CDSSingleCellSection {
public:
    CDSGroupSection(CDSGroup& group, int32_t imageIndex);
    ~CDSGroupSection() override;

    CDSObject* GetParentObject() const override;
    // A group's header or footer goes only with its group.
    CDSObject* GetDeleteTarget() override { return nullptr; }
    // Always alone, whatever `extend` says.
    void Select(bool) override { SelectAlone(*this); }
    // The header or footer of a new group of the scratch report's detail grid.
    CVXObject* CreateEngineObject() override;
    // The group's name.
    const std::u16string& GetName() const override;
    std::u16string GetDisplayName() const override { return GetTypeDisplayName(); }
    std::u16string GetNameOrTypeName() const override { return GetTypeName(); }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;

    uint32_t GetBackColor() const override;
    double GetDefaultHeightCm() const override { return 1.2; }
    const marvane::CmvFont* GetParentFont() const override;
    // The cell over the columns (shifted by the scrolled width), inside the grid's borders when
    // PrintGridBorder is set; the usable page width without columns.
    void LayoutCells(bool force) override;
    // With PrintGridBorder the cell's column and row lines and the grid's borders; then the cell.
    void PaintContent() override;
    int32_t GetSectionKind() const override;

    // ---- CDSBand: as the column bands' ----
    int32_t GetTitleBarHeight() const override;
    bool IsWindowShown() const override;

    int32_t NewPage = 1;
    int32_t NewPageColumn = 1;
    bool PrintGridBorder = true;
    bool HNewPageFixed = false;
    bool RepeatOnPage = false;

    // The class's property list.
    static void BuildProperties(DSPropertyBuilder& builder);
    CDSGroup& GetGroup() const { return group_; }

protected:
    // The group band's width.
    VXRect ComputeWindowRect(int32_t y) const override;
    CDSGroup& group_;
};

class CDSGroupHeader : public CDSGroupSection, public CObjectAttachee {
public:
    explicit CDSGroupHeader(CDSGroup& group);
    ~CDSGroupHeader() override;

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 15; }
    std::u16string GetTypeName() const override { return u"GroupHeader"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kGroupHeader; }
    void AppendObjectPath(ObjectPath& path) const override;
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    void AfterLoad() override { Reattach(); }
    void BeforeLoad() override { Detach(); }

    // ---- CObjectAttachee: OccupiedColumns ----
    void ReleaseIfAttachedTo(CObjectAttacher& dying) override;
    void OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) override;
    void Reattach() override;
    void Detach() override;

    // An occupy-column header of a group that is no page group paints its cell itself: the
    // occupied columns in the header's colour and the others grey (all grey with SameAsColumn),
    // then the controls. False: the cell paints as any cell.
    bool PaintOccupiedColumns();

    int32_t VAlign = 1;
    int32_t GroupKeepTogether = 1;
    bool IncludeFooter = false;
    bool OccupyColumn = false;
    bool SameAsColumn = true;
    ObjectRelList OccupiedColumns{*this, 1};
    // The class's property list.
    static void BuildProperties(DSPropertyBuilder& builder);
};

class CDSGroupFooter : public CDSGroupSection {
public:
    explicit CDSGroupFooter(CDSGroup& group);

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 16; }
    std::u16string GetTypeName() const override { return u"GroupFooter"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kGroupFooter; }
    void AppendObjectPath(ObjectPath& path) const override;
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;

    bool PrintAtBottom = false;
    bool AppendBlankRowExclude = false;
    // The class's property list.
    static void BuildProperties(DSPropertyBuilder& builder);
};

class CDSGroup : public CDSObject, public CObjectAttachee {
public:
    explicit CDSGroup(CDSDetailGrid& grid);
    ~CDSGroup() override;

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 14; }
    std::u16string GetTypeName() const override { return u"Group"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kGroup; }
    void AppendObjectPath(ObjectPath& path) const override;
    // A new group of the scratch report's detail grid.
    CVXObject* CreateEngineObject() override;
    // The base rename, then change 8 for the group, its header and its footer.
    void Rename(const std::u16string& newName) override;
    void AddChildrenToExplorerTree(DSTreeItem parentItem) override;
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    void AfterLoad() override;
    void BeforeLoad() override;
    // The grid deletes the group (and this object) inside the section-change bracket.
    void RemoveFromParent() override;
    // The group joins the selection (alone without `extend`).
    void Select(bool extend) override;
    // The grid's MoveGroup: the undo of a move in the group list.
    void MoveToPosition(int32_t position) override;

    // ---- CObjectAttachee: ByFields and the sort summary box ----
    void ReleaseIfAttachedTo(CObjectAttacher& dying) override;
    void OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) override;
    void Reattach() override;
    void Detach() override;

    bool SortAsc = false;
    bool PageGroup = false;
    int32_t LimitsPerPage = 0;
    std::u16string GroupBeginScript, GroupEndScript;
    ObjectRelOptionList ByFields{*this, 1, true};
    // The name of a summary box of the header or footer cell that sorts the groups; kept as a
    // name (an absent box's name survives a round through the designer).
    std::u16string SortSummaryBox;

    // The class's property list.
    static void BuildProperties(DSPropertyBuilder& builder);
    CDSDetailGrid& GetGrid() const { return grid_; }
    CDSGroupHeader& GetHeader() const { return *header_; }
    CDSGroupFooter& GetFooter() const { return *footer_; }

private:
    CDSDetailGrid& grid_;
    std::unique_ptr<CDSGroupHeader> header_;
    std::unique_ptr<CDSGroupFooter> footer_;
};

// ---- The grid ----

class CDSDetailGrid : public CDSObject,
                      public CDSBand,
                      public CObjectAttachee,
                      public IDetailGridBinding {
public:
    explicit CDSDetailGrid(CDSReport& report);
    ~CDSDetailGrid() override;

    // ---- CDSObject ----
    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 8; }
    // The grid joins the selection (alone without `extend`).
    void Select(bool extend) override;
    std::u16string GetTypeName() const override { return u"DetailGrid"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kDetailGrid; }
    void AppendObjectPath(ObjectPath& path) const override { path.push_back({9, 0, 0}); }
    // The scratch report's detail grid (made when it has none).
    CVXObject* CreateEngineObject() override;
    // The report lets its detail grid go (DeleteDetailGrid): the grid is deleted.
    void RemoveFromParent() override;
    // Kinds 10 (recordset), 12 (column), 13, 14 (bands), 15 (content cell), 16 (title cell),
    // 17, 18, 19 (group, header, footer), 20 (cross table); the index clamped to the last
    // element.
    CDSObject* FindChildByPathStep(const PathStep& step) override;
    // The Columns node, both bands, the Groups node, the recordset; the cross table while
    // IsCrossTab is set.
    void AddChildrenToExplorerTree(DSTreeItem parentItem) override;
    // The columns, both bands, the groups, the recordset; the cross table while IsCrossTab.
    void AddChildrenToInspectorList() override;
    bool HasFont() const override { return true; }
    // The own font, else the report's.
    const marvane::CmvFont* GetFont() const override;
    void SetFont(std::unique_ptr<marvane::CmvFont> font) override;
    std::unique_ptr<marvane::CmvFont> DetachFont() override;
    DSBorder* GetBorder() override { return &Border; }
    DSPen* GetPen() override { return &ColLinePen; }
    DSPen* GetSecondPen() override { return &RowLinePen; }
    void NotifyChanged() override { InvalidateBands(); }
    // The caption bar is repainted.
    void RepaintSelection() override { InvalidateCaption(); }
    void CollectBindingRecords(std::vector<BindingRecord>& records) override;
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // The recordset, the groups and the cross table join their related objects' lists again.
    void AfterLoad() override;
    // Nothing: the children reloaded leave their lists themselves.
    void BeforeLoad() override;

    // ---- CDSBand: a caption bar without a window of its own, over the column ruler ----
    // The y last given to PlaceWindow.
    int32_t GetTop() const override { return rulerTop_; }
    // The caption, and the ruler's 24 pixels while it is shown in the normal view.
    int32_t GetBandHeight() const override;
    bool HasWindow() const override { return false; }
    // Places the column ruler (PlaceColumnRuler).
    DSWindowPlacement PlaceWindow(int32_t y) override { return PlaceColumnRuler(y); }
    int32_t GetWindowHeight() const override { return 0; }

    // ---- CObjectAttachee: none of its own ----
    void ReleaseIfAttachedTo(CObjectAttacher&) override {}
    void OnObjectAdded(CDSObject&, int32_t, int32_t) override {}
    void Reattach() override {}
    void Detach() override {}

    // ---- IDetailGridBinding ----
    CDSObject& GetGridObject() override { return *this; }
    IBindTarget* FindColumnByName(const std::u16string& name) override;
    CObjectAttacher& GetEdgeReferrers() override { return edgeReferrers_; }
    IFieldContainer* GetRecordset() override;

    // ---- Values ----
    uint32_t BackColor = 0xFFFFFF;
    bool ShowColLine = true, ShowRowLine = true;
    int32_t BorderPrintType = 1, GridLinePrintType = 1;
    int32_t FixCols = 0;
    bool CenterView = false;
    bool IsCrossTab = false;
    int32_t PageColumnCount = 1, PageColumnDirection = 1;
    DSLength PageColumnSpacing;  // horizontal
    bool PageColumnGroupNA = false;
    int32_t PrintAdaptMethod = 4;
    bool PrintAdaptRepeat = true, PrintAdaptFitText = false;
    int32_t PrintAdaptRFCStep = 1;
    bool PrintAdaptTryToOnePage = true;
    int32_t NewPage = 1;
    bool AppendBlankRow = false, AppendBlankRowAtLast = false, AppendBlankCol = false;
    double AppendBlankColWidth = 0;
    bool GrowToBottom = false, DetailToLastPage = false;
    DSBorder Border;
    DSPen ColLinePen, RowLinePen;

    // The class's property list.
    static void BuildProperties(DSPropertyBuilder& builder);
    CDSReport& GetReport() const { return report_; }
    const marvane::CmvFont* GetOwnFont() const { return font_.get(); }
    CDSColumnTitle& GetTitleBand() const { return *title_; }
    CDSColumnContent& GetContentBand() const { return *content_; }
    CDSRecordset& GetDesignRecordset() const { return *recordset_; }
    CDSCrossTab& GetCrossTab() const { return *crossTab_; }
    CDSRootNodeWrap& GetColumnsNode() { return columnsNode_; }
    CDSRootNodeWrap& GetGroupsNode() { return groupsNode_; }
    int32_t GetColumnCount() const { return static_cast<int32_t>(columns_.size()); }
    CDSColumn& GetColumn(int32_t index) const { return *columns_[static_cast<size_t>(index)]; }
    int32_t GetGroupCount() const { return static_cast<int32_t>(groups_.size()); }
    CDSGroup& GetGroup(int32_t index) const { return *groups_[static_cast<size_t>(index)]; }
    // 0-based; the count when absent.
    int32_t IndexOfColumn(const CDSColumn& column) const;
    int32_t GetGroupIndex(const CDSGroup& group) const;
    // The position of the first column of the name (case ignored); -1 when none.
    int32_t FindColumnIndex(const std::u16string& name) const;

    // ---- Creation ----
    // A new column named NewColumnName with a text title cell (its name, centred) and a text
    // content cell, appended. With `notify`: the column layout is updated and change 2 goes out
    // with the Columns node, the title band and the content band.
    CDSColumn& InsertColumn(bool notify);
    // A new top-level title group cell named from the column names; change 2 with the title band.
    CDSColumnTitleCell& AddTitleGroupCell();
    // A new innermost group inside the report's section-change bracket.
    CDSGroup& AddGroup();
    // "Column" and one more than the largest number after "Column" (any case, digits only)
    // among the title band's cell names; Column1 when there is none.
    std::u16string NewColumnName() const;

    // Columns from the recordset's fields, one per field in field order, each bound to its
    // field, named and titled after it (numeric fields right-aligned). With columns present the
    // options dialog chooses: update (keep the columns whose field box names a field, drop the
    // others), regenerate or supplement. A taken name gets the smallest free number from 2 on.
    // No fields: message 26015 and false before any dialog; cancelled: false, nothing changed.
    bool AutoGenerateColumns();

    // ---- Structure ----
    // The column list from the leaf cells of the title tree, the content cells following.
    void SyncColumnsFromTitleTree();
    // Sync, recount the title rows, repaint the bands.
    void UpdateColumnLayout();
    // Out of the list and in again at the position counted after the removal (the end allowed,
    // later positions clamp to it); no layout follows.
    void MoveColumn(CDSColumn& column, int32_t position);
    void MoveGroup(CDSGroup& group, int32_t position);
    // Out of the list and deleted inside the report's section-change bracket.
    void DeleteGroup(CDSGroup& group);
    // Takes the column's title cell out of the tree, deletes both cells and the column; with
    // `notify` change 2 with the title band, the content band and the Columns node, then the
    // column layout.
    void DeleteColumn(CDSColumn& column, bool notify);
    // Each column of the list as DeleteColumn without notification, then change 2 with the
    // title band, the content band and the Columns node and the column layout; nothing for an
    // empty list. Columns of another grid are skipped.
    void DeleteColumns(const std::vector<CDSColumn*>& columns);
    // Dissolves a title group cell: its children stand where it stood, under its parent.
    void DeleteTitleGroupCell(CDSColumnTitleCell& cell, bool notify);
    // One operation for a nesting: `cell` (a group cell of the band) gets `children` in order,
    // each taken from wherever it stood and given `cell` as its parent; then the column layout.
    // False (nothing changed) when a child is the cell itself, an ancestor of it, or not a cell
    // of the band.
    bool SetTitleChildren(CDSColumnTitleCell& cell,
                          const std::vector<CDSColumnTitleCell*>& children);
    // A column's Visible and its leaf title cell's together.
    static void SetColumnVisibleLinked(CDSColumn& column, bool visible);
    // The cell taken out of the list or, recursively, its group cells' children (first match).
    static bool RemoveTitleCellFromTree(std::vector<CDSColumnTitleCell*>& list,
                                        CDSColumnTitleCell& cell);

    // ---- Bands ----
    // Repaints the title band, the content band and every group band.
    void InvalidateBands();
    // Marks the bands' fonts stale.
    void MarkBandsForRelayout();
    // The sum of the visible columns' widths (design units).
    int32_t GetTotalColumnWidth() const;
    // Border widths (design units): the outer and inner pens and indent at the left; at the
    // right also the shadow.
    int32_t GetLeftBorderWidth() const;
    int32_t GetRightBorderWidth() const;
    // The columns and both borders, less one column line.
    int32_t GetTotalWidth() const;
    // The widths of the columns left of the first visible one.
    int32_t GetScrolledWidth() const;
    // The design surface's width, and one page column's share of it.
    int32_t GetUsablePageWidth() const;
    int32_t GetPageColumnWidth() const;
    // The band's vertical borders over a window `width` x `height` (design units) on the paint
    // surface, the grid's BackColor right of `contentRight`; only the colour without `draw`.
    void PaintGridBorders(int32_t width, int32_t height, int32_t contentRight, bool draw) const;
    // Scrolls the bands to the column (clamped to the columns; 0 without) and repaints them.
    void SetFirstVisibleColumn(int32_t index);
    // Scrolls so that the column shows: to it when it begins left of the visible part, else
    // by as many columns from the first visible one as its right edge lies past the page
    // column width (stopping at the last column).
    void EnsureColumnVisible(const CDSColumn& column);
    // One page column's width, or the usable page width for groups that span the page columns.
    int32_t GetGroupBandWidth() const;
    // The column ruler under the grid's caption bar at `y` (panel pixels): one page column wide
    // and 24 pixels high (x the left layout margin in the page-design view, where it has no
    // caption), shown while the designer shows the ruler and the band is expanded or in the
    // page-design view; handed to the ruler's window when one is attached.
    DSWindowPlacement PlaceColumnRuler(int32_t y);
    // The column ruler's window: attached by the designer when it makes it, detached before it
    // goes.
    void AttachColumnRuler(IDSSectionView* view) { rulerView_ = view; }
    // Asks the ruler to repaint the column's span (ruler pixels, its whole height, not erased).
    void InvalidateColumnOnRuler(const CDSColumn& column) const;
    IDSSectionView* GetColumnRuler() const { return rulerView_; }
    int32_t GetFirstVisibleColumn() const { return firstVisibleColumn_; }
    void ConvertLengthUnits(int32_t fromUnit, int32_t toUnit);
    // The visitor on the grid, its bands, every column and cell with their controls, each group
    // with its sections and their controls.
    void ForEachObject(DSObjectVisitor visitor, void* context);

    // The designer's structure commands; null without a designer or when it offers none.
    IDSDetailGridCommands* GetCommands() const;

private:
    friend class CDSColumnTitle;
    friend class CDSColumnContent;
    friend class CDSColumnTitleCell;
    // Copy-in: the design column made for the engine column (null when none).
    CDSColumn* DesignColumnOf(const CVXColumn* engineColumn) const;
    // Copy-out: the engine column made for the design column (null when none).
    CVXColumn* EngineColumnOf(const CDSColumn* column) const;
    // Columns left without a cell get a fresh one.
    void CompleteColumnCells();

    CDSReport& report_;
    std::unique_ptr<marvane::CmvFont> font_;
    std::vector<std::unique_ptr<CDSColumn>> columns_;
    std::vector<std::unique_ptr<CDSGroup>> groups_;
    std::unique_ptr<CDSColumnContent> content_;
    std::unique_ptr<CDSColumnTitle> title_;
    std::unique_ptr<CDSRecordset> recordset_;
    std::unique_ptr<CDSCrossTab> crossTab_;
    CDSRootNodeWrap columnsNode_;
    CDSRootNodeWrap groupsNode_;
    CObjectAttacher edgeReferrers_;
    int32_t firstVisibleColumn_ = 0;
    int32_t rulerTop_ = 0;
    IDSSectionView* rulerView_ = nullptr;
    // The pairs of a copy in progress, engine column to design column.
    std::vector<std::pair<const CVXColumn*, CDSColumn*>> copyPairs_;
};

// The detail grid's part of a design report (see RegisterDesignParts).
const DSDetailGridPart& GetDesignDetailGridPart();
// Registers the part beside the controls' part registered now.
void RegisterDesignDetailGrid();

}  // namespace vexil
