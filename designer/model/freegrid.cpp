/*
 * Keeps the design-time model of a free grid: its columns, rows and cells, their spans and sizes,
 * and the copying of all this to and from the engine grid. Columns, rows and cells are stored
 * sparsely in maps and made when first asked for, so a missing entry stands for one with default
 * values. Changes to sizes, spans or structure lead to UpdateLayout, which works out the extents
 * and edge positions, has ComputeAreas resolve the spans, and then places the cells in view.
 * Painting and hit testing read the edges and areas left by the last layout. Cells refer to the
 * row object they live in, so cells have to be destroyed before their rows.
 */
#include "designer/model/freegrid.h"

#include <algorithm>

#include "core/exceptions.h"
#include "core/lang.h"
#include "designer/model/object.h"
#include "designer/model/properties.h"
#include "designer/model/quickedit.h"
#include "designer/model/report.h"
#include "designer/model/textboxes.h"
#include "designer/model/undo.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/values/enums.h"

namespace vexil {

namespace freegrid_detail {

constexpr double kColumnWidthCm = 3.0;
constexpr double kRowHeightCm = 0.58;

// Both the class id and the object type must match. Null means the table has no such entry, which
// the two name functions below turn into an empty string.
const DSClassInfo* ClassOf(DSClassId id, int32_t objectType) {
    size_t count = 0;
    const DSClassInfo* table = GetDesignClassTable(count);
    for (size_t i = 0; i < count; ++i)
        if (table[i].id == id && table[i].objectType == objectType) return &table[i];
    return nullptr;
}

std::u16string TypeName(const CDSObject& o) {
    const DSClassInfo* c = ClassOf(o.GetClassId(), o.GetObjectType());
    return c ? std::u16string(c->typeName) : std::u16string();
}

std::u16string TypeDisplayName(const CDSObject& o) {
    const DSClassInfo* c = ClassOf(o.GetClassId(), o.GetObjectType());
    return c && c->typeTextId ? marvane::GetLangText(c->typeTextId) : std::u16string();
}

// A length of centimetres in the report unit.
double CmInUnit(const CDSReport& report, double cm) {
    // Unit 2 is treated as inches and any other value as centimetres, so the 3.0 cm default column
    // width becomes about 1.18 in unit 2 and stays 3.0 otherwise.
    return report.Unit == 2 ? cm / 2.54 : cm;
}

// Throws both when the engine object is no control and when it is a control of another kind, so
// callers can use the reference without a check.
CVXFreeGrid& EngineGrid(CVXObject& engine) {
    auto* control = dynamic_cast<CVXControl*>(&engine);
    CVXFreeGrid* grid = control ? control->AsFreeGrid() : nullptr;
    if (!grid)
        throw marvane::CvxException(u"A design free grid was given an engine control that is no "
                                    u"free grid.");
    return *grid;
}

void PenFromEngine(const CVXPen& from, DSPen& to) { CopyPenFromEngine(from, to); }

// Expects that exactly one of two differing units is 2, since the direction is chosen from toUnit
// alone: 2.54 converted to unit 2 gives 1.0, and 1.0 converted from unit 2 gives 2.54.
double ConvertLength(double value, int32_t fromUnit, int32_t toUnit) {
    if (fromUnit == toUnit) return value;
    return toUnit == 2 ? value / 2.54 : value * 2.54;
}

}  // namespace freegrid_detail

using namespace freegrid_detail;

// ---- Column -------------------------------------------------------------------------------------

CDSFreeGridColumn::CDSFreeGridColumn(CDSFreeGrid& grid, int32_t index)
    : CDSObject(&grid, grid.GetRoot(), 0), grid_(grid), index_(index) {
    Width = GetDefaultWidth();
}

std::u16string CDSFreeGridColumn::GetTypeText() const { return LocalizedTypeText(*this); }
std::u16string CDSFreeGridColumn::GetTypeName() const { return freegrid_detail::TypeName(*this); }
std::u16string CDSFreeGridColumn::GetTypeDisplayName() const {
    return freegrid_detail::TypeDisplayName(*this);
}

// An engine column exists only inside an engine grid, so a scratch grid is made and its column 1
// returned, whatever index_ is. Null if no scratch grid could be had.
CVXObject* CDSFreeGridColumn::CreateEngineObject() {
    CVXFreeGrid* g = grid_.CreateScratchGrid();
    return g ? g->GetOrCreateColumn(1) : nullptr;
}

void CDSFreeGridColumn::AppendObjectPath(ObjectPath& path) const {
    grid_.AppendObjectPath(path);
    // Step kind 35 is what CDSFreeGrid::FindChildByPathStep resolves to a column; the two must
    // stay in step.
    path.push_back({35, 0, index_});
}

std::u16string CDSFreeGridColumn::GetDisplayName() const {
    std::string n = std::to_string(index_);
    return marvane::GetLangText(23053) + u"[" + std::u16string(n.begin(), n.end()) + u"]";
}

// The last remaining column offers no delete target, so a grid cannot lose all its columns this
// way.
CDSObject* CDSFreeGridColumn::GetDeleteTarget() {
    return grid_.ColumnCount >= 2 ? this : nullptr;
}

void CDSFreeGridColumn::Select(bool extend) {
    if (IDesignerHost* host = GetHost()) host->SelectObject(*this, extend);
}

DSLength CDSFreeGridColumn::GetDefaultWidth() const {
    DSLength w;
    w.SetUnitsX(CmInUnit(grid_.GetReport(), kColumnWidthCm), grid_.GetReport().GetUnitFactors());
    return w;
}

// CopyToEngine of the grid leaves out columns that pass this test, so a property not tested here
// would be lost when it is the only one changed. Widths are compared as device values, so a
// difference in units too small to change the device value counts as default.
bool CDSFreeGridColumn::IsDefault() const {
    return Visible && !FixedWidth && Lock == kDSLockInherited && Tag.empty() &&
           Width.device == GetDefaultWidth().device;
}

void CDSFreeGridColumn::SetWidth(int32_t device) {
    if (device == Width.device) return;
    Width.SetDeviceX(device, grid_.GetReport().GetUnitFactors());
    grid_.NotifyContentChanged();
}

// Takes a width in report units and checks its range, unlike SetWidth, which takes a device value
// as it is.
void CDSFreeGridColumn::SetWidthInUnits(double units) {
    if (units == Width.units) return;
    const CDSReport& report = grid_.GetReport();
    const double device = units * report.GetUnitFactors().horizontal;
    // The upper limit is twice the paper extent, less half a device unit for rounding. With a
    // factor of 1000 and an extent of 21000 the limit is 42000: 41.9 units give 41900.5 and pass,
    // while 42 units give 42000.5 and are refused.
    if (units < 0 || device + 0.5 > 2.0 * report.GetHorizontalPaperExtent()) RefuseInvalidValue();
    Width.SetUnitsX(units, report.GetUnitFactors());
    grid_.NotifyContentChanged();
}

void CDSFreeGridColumn::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyFromEngine(engine, copyScope);
    auto& c = EngineObjectAs<CVXFreeGridColumn>(engine, u"A design free grid column");
    Visible = c.Visible;
    FixedWidth = c.FixedWidth;
    Width.SetUnitsX(c.Width, grid_.GetReport().GetUnitFactors());
}

void CDSFreeGridColumn::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyToEngine(engine, copyScope);
    auto& c = EngineObjectAs<CVXFreeGridColumn>(engine, u"A design free grid column");
    c.Visible = Visible;
    c.FixedWidth = FixedWidth;
    c.Width = Width.units;
}

// DeleteColumn destroys this very object, so nothing may touch a member after the call. The index
// is passed by value and outlives the column.
void CDSFreeGridColumn::RemoveFromParent() { grid_.DeleteColumn(index_); }

void CDSFreeGridColumn::OnPropertyRestored(const CPropertyBase*) { grid_.NotifyContentChanged(); }

void CDSFreeGridColumn::RepaintSelection() {
    grid_.InvalidateBand(grid_.GetColumnBand(index_));
}

// ---- Row ----------------------------------------------------------------------------------------

CDSFreeGridRow::CDSFreeGridRow(CDSFreeGrid& grid, int32_t index)
    : CDSSection(grid.GetReport(), grid, 0), grid_(grid), index_(index) {
    // A new row starts with the grid's colour. OnBackColorChanged relies on that equality to tell
    // which rows follow the grid.
    BackColor = grid.BackColor;
    Height.SetUnitsY(CmInUnit(grid.GetReport(), kRowHeightCm), grid.GetReport().GetUnitFactors());
}

std::u16string CDSFreeGridRow::GetTypeName() const { return freegrid_detail::TypeName(*this); }
std::u16string CDSFreeGridRow::GetTypeDisplayName() const {
    return freegrid_detail::TypeDisplayName(*this);
}

CVXObject* CDSFreeGridRow::CreateEngineObject() {
    CVXFreeGrid* g = grid_.CreateScratchGrid();
    return g ? g->GetOrCreateRow(1) : nullptr;
}

void CDSFreeGridRow::AppendObjectPath(ObjectPath& path) const {
    grid_.AppendObjectPath(path);
    path.push_back({36, 0, index_});
}

std::u16string CDSFreeGridRow::GetDisplayName() const {
    std::string n = std::to_string(index_);
    return marvane::GetLangText(23054) + u"[" + std::u16string(n.begin(), n.end()) + u"]";
}

CDSObject* CDSFreeGridRow::GetDeleteTarget() { return grid_.RowCount >= 2 ? this : nullptr; }

// As with a column, this object is gone when DeleteRow returns.
void CDSFreeGridRow::RemoveFromParent() { grid_.DeleteRow(index_); }

uint32_t CDSFreeGridRow::GetBackColor() const { return grid_.BackColor; }

const marvane::CmvFont* CDSFreeGridRow::GetParentFont() const { return grid_.GetFont(); }

// A row cannot be laid out alone, because spans may reach across rows and every later row top
// depends on the heights above it, so the whole grid is laid out.
void CDSFreeGridRow::LayoutCells(bool) { grid_.UpdateLayout(); }

void CDSFreeGridRow::OnHeightChanged() { grid_.NotifyContentChanged(); }

// Resolves the cell step of a path, whose position is read as a packed row and column key. Row and
// column are checked first because CellAtKey would create a cell for whatever key it is given.
CDSObject* CDSFreeGridRow::FindChildByPathStep(const PathStep& step) {
    if (step.kind != 37) return nullptr;
    const auto key = static_cast<uint32_t>(step.position);
    const int32_t column = FreeGridKeyColumn(key);
    if (FreeGridKeyRow(key) != index_ || column < 1 || column > grid_.ColumnCount) return nullptr;
    return &grid_.CellAtKey(key);
}

void CDSFreeGridRow::RepaintSelection() { grid_.InvalidateBand(grid_.GetRowBand(index_)); }

namespace freegrid_detail {

// Runs `each` for the row's uncovered cells while the row lists them (see the header).
template <class F>
void ForListedCells(CDSFreeGridRow& row, F each) {
    CDSFreeGrid& grid = row.GetGrid();
    // Widened to 64 bits so that the product of row index and column count below cannot overflow.
    const int64_t columns = grid.ColumnCount;
    // The limit falls on the product, so later rows of a wide grid list nothing: with 100 columns,
    // row 100 gives 10000 and is listed, row 101 gives 10100 and is not. Listing a row creates the
    // cells it has not stored yet.
    if (columns <= 0 || int64_t{row.GetIndex()} * columns > 10000) return;
    for (int32_t c = 1; c <= grid.ColumnCount; ++c)
        if (!grid.CoveringCellAt(row.GetIndex(), c)) each(grid.CellAt(row.GetIndex(), c));
}

}  // namespace freegrid_detail

void CDSFreeGridRow::AddChildrenToExplorerTree(DSTreeItem parentItem) {
    ForListedCells(*this,
                   [parentItem](CDSFreeGridCell& cell) { cell.AddToExplorerTree(parentItem); });
}

void CDSFreeGridRow::AddChildrenToInspectorList() {
    ForListedCells(*this, [](CDSFreeGridCell& cell) { cell.AddToInspectorList(); });
}

// Rows that pass are not written by the grid's CopyToEngine, so this test has to cover each
// property that must survive saving.
bool CDSFreeGridRow::IsDefault() const {
    DSLength fresh;
    fresh.SetUnitsY(CmInUnit(GetReport(), kRowHeightCm), GetReport().GetUnitFactors());
    return BackColor == grid_.BackColor && BookmarkText.empty() && BookmarkLevel == 0 &&
           FormatScript.empty() && Cursor == 0 && ShiftModeOnHide == vxsmNever &&
           Height.device == fresh.device && Lock == kDSLockInherited && KeepTogether &&
           Visible && Tag.empty() && !GetOwnFont();
}

// ---- Cell ---------------------------------------------------------------------------------------

CDSFreeGridCell::CDSFreeGridCell(CDSFreeGridRow& row, int32_t rowIndex, int32_t columnIndex)
    : CDSCellBase(row, kFreeGridCell, 0), row_(row), rowIndex_(rowIndex),
      columnIndex_(columnIndex) {}

CDSFreeGridCell::~CDSFreeGridCell() { DiscardQuickEditorOf(*this); }

CDSFreeGrid& CDSFreeGridCell::GetGrid() const { return row_.GetGrid(); }

std::u16string CDSFreeGridCell::GetTypeText() const { return LocalizedTypeText(*this); }
std::u16string CDSFreeGridCell::GetTypeName() const { return freegrid_detail::TypeName(*this); }
std::u16string CDSFreeGridCell::GetTypeDisplayName() const {
    return freegrid_detail::TypeDisplayName(*this);
}

// Changes only what the cell knows of its position. The caller must also file the cell under the
// matching key in the grid's map, as the move and delete methods do.
void CDSFreeGridCell::SetKey(int32_t row, int32_t column) {
    rowIndex_ = row;
    columnIndex_ = column;
}

CVXObject* CDSFreeGridCell::CreateEngineObject() {
    CVXFreeGrid* g = GetGrid().CreateScratchGrid();
    return g ? g->GetOrCreateCell(1, 1) : nullptr;
}

// The path runs through the row, so it is resolved in two steps: the grid finds the row by kind
// 36, then the row finds the cell by kind 37.
void CDSFreeGridCell::AppendObjectPath(ObjectPath& path) const {
    row_.AppendObjectPath(path);
    path.push_back({37, 0, GetCellPosition()});
}

std::u16string CDSFreeGridCell::GetDisplayName() const {
    const std::string r = std::to_string(rowIndex_), c = std::to_string(columnIndex_);
    std::u16string name = marvane::GetLangText(23055) + u"[" + std::u16string(r.begin(), r.end()) +
                          u"," + std::u16string(c.begin(), c.end()) + u"]";
    if (!DataName.empty()) name += u"(" + DataName + u")";
    return name;
}

void CDSFreeGridCell::Select(bool extend) {
    if (IDesignerHost* host = GetHost()) host->SelectObject(*this, extend);
}

void CDSFreeGridCell::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSCellBase::CopyFromEngine(engine, copyScope);
    auto& c = EngineObjectAs<CVXFreeGridCell>(engine, u"A design free grid cell");
    ColSpan = c.ColSpan;
    RowSpan = c.RowSpan;
    DataName = c.DataName;
}

void CDSFreeGridCell::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSCellBase::CopyToEngine(engine, copyScope);
    auto& c = EngineObjectAs<CVXFreeGridCell>(engine, u"A design free grid cell");
    c.ColSpan = ColSpan;
    c.RowSpan = RowSpan;
    c.DataName = DataName;
}

void CDSFreeGridCell::OnPropertyRestored(const CPropertyBase*) {
    // Both spans re-lay out the whole grid, so that cells no longer covered show at once.
    OnSpanChanged();
}

// Grids and subreports are kept out, so free grids do not nest.
bool CDSFreeGridCell::CanAcceptControl(int32_t controlType) const {
    return controlType != vxctFreeGrid && controlType != vxctSubReport;
}

CDSWinSection* CDSFreeGridCell::GetSectionWindow() const {
    return GetGrid().GetCell().GetSectionWindow();
}

void CDSFreeGridCell::ApplyDataNode(CDSObject& node) { SetTextWithUndo(node.GetNameReference()); }

std::u16string CDSFreeGridCell::GetText() const {
    auto* box = dynamic_cast<CDSMemoBox*>(GetContentBox());
    return box ? box->Text : std::u16string();
}

// Does nothing if the cell's content is no memo box or the text is unchanged. Otherwise the layout
// belonging to the old text is dropped before the repaint.
void CDSFreeGridCell::SetText(const std::u16string& text) {
    auto* box = dynamic_cast<CDSMemoBox*>(GetContentBox());
    if (!box || box->Text == text) return;
    box->SetText(text);
    box->DiscardTextLayout();
    Invalidate();
}

void CDSFreeGridCell::SetTextWithUndo(const std::u16string& text) {
    // The same tests as in SetText, made up front so that a call that changes nothing leaves no
    // undo step behind.
    if (!dynamic_cast<CDSMemoBox*>(GetContentBox()) || GetText() == text) return;
    // The whole cell with its text box, so that undo gives the text back with its layout.
    AddPropertyMemento(kRefreshRedraw, 1);
    SetText(text);
    NotifyHost(kChangeUndo, nullptr);
}

// Sets fields only. The areas computed from the old spans stay in force until the next layout, and
// DataName is kept.
void CDSFreeGridCell::ResetCellValues() {
    BackColor = row_.BackColor;
    BorderCustom = false;
    ColSpan = 1;
    RowSpan = 1;
}

// The span is cut at the grid's edge: a cell in column 3 with ColSpan 4 in a grid of 5 columns
// ends at min(5, 6) = 5.
int32_t CDSFreeGridCell::GetLastColumn() const {
    return std::min(GetGrid().ColumnCount, columnIndex_ + ColSpan - 1);
}

int32_t CDSFreeGridCell::GetLastRow() const {
    return std::min(GetGrid().RowCount, rowIndex_ + RowSpan - 1);
}

bool CDSFreeGridCell::IsAtRightEdge() const { return GetLastColumn() >= GetGrid().ColumnCount; }
bool CDSFreeGridCell::IsAtBottomEdge() const { return GetLastRow() >= GetGrid().RowCount; }
bool CDSFreeGridCell::HasColumnLine() const {
    return GetGrid().ShowColLine && GetGrid().ColLine.width > 0;
}
bool CDSFreeGridCell::HasRowLine() const {
    return GetGrid().ShowRowLine && GetGrid().RowLine.width > 0;
}
DSPen CDSFreeGridCell::GetColumnLinePen() const { return GetGrid().ColLine; }
DSPen CDSFreeGridCell::GetRowLinePen() const { return GetGrid().RowLine; }

// Decides whether the grid's CopyToEngine may skip the cell. The colour is compared with the
// row's, not the grid's, because a cell takes its default colour from its row.
bool CDSFreeGridCell::IsDefault() const {
    const CDSTextBox* box = GetContentBox();
    return !FreeCell && BackColor == row_.BackColor && !BorderCustom && ColSpan == 1 &&
           RowSpan == 1 && DataName.empty() && !GetOwnFont() && Lock == kDSLockInherited &&
           Tag.empty() &&
           (!box || (GetText().empty() && !box->GetOwnFont() && box->IsDefaultFormat()));
}

// A span decides which other cells are covered, so the whole grid is laid out before the host
// hears of the change, and the host is given the grid rather than the cell.
void CDSFreeGridCell::OnSpanChanged() {
    CDSFreeGrid& grid = GetGrid();
    grid.NotifyContentChanged();
    NotifyHost(kChangeLayout, &grid);
}

// Selects the next cell in the given direction that no area covers, wrapping at the edges. A
// column step takes precedence; the row step counts only when columnStep is 0.
void CDSFreeGridCell::SelectStepping(int32_t rowStep, int32_t columnStep) {
    CDSFreeGrid& grid = GetGrid();
    const int64_t rows = grid.RowCount, columns = grid.ColumnCount;
    if (rows <= 0 || columns <= 0) return;
    // Held in 64 bits, like the counts, so that rows * columns and the steps past an edge do not
    // overflow.
    int64_t r = rowIndex_, c = columnIndex_;
    // At most every position once.
    for (int64_t n = 0; n < rows * columns; ++n) {
        // Leaving a row at its end continues in the next one, and the last row leads back to the
        // first. With 2 rows and 3 columns, stepping on from (1,3) gives (2,1) and from (2,3)
        // gives (1,1).
        if (columnStep != 0) {
            c += columnStep;
            if (c > columns) { c = 1; r = r >= rows ? 1 : r + 1; }
            if (c < 1) { c = columns; r = r <= 1 ? rows : r - 1; }
        } else {
            r += rowStep;
            if (r > rows) { r = 1; c = c >= columns ? 1 : c + 1; }
            if (r < 1) { r = rows; c = c <= 1 ? columns : c - 1; }
        }
        // Covered positions are passed over. With steps of one the final round arrives back at the
        // starting position, so the search ends even if no other cell is free.
        if (grid.CoveringCellAt(static_cast<int32_t>(r), static_cast<int32_t>(c))) continue;
        grid.CellAt(static_cast<int32_t>(r), static_cast<int32_t>(c)).Select(false);
        return;
    }
}

void CDSFreeGridCell::SelectNextCell() { SelectStepping(0, 1); }
void CDSFreeGridCell::SelectPreviousCell() { SelectStepping(0, -1); }
void CDSFreeGridCell::SelectCellBelow() { SelectStepping(1, 0); }
void CDSFreeGridCell::SelectCellAbove() { SelectStepping(-1, 0); }

// ---- Grid ---------------------------------------------------------------------------------------

CDSFreeGrid::CDSFreeGrid(CDSCellRoot& cell) : CDSControl(cell, vxctFreeGrid, 25) {
    Border.styles = 15;
    // Remembered from the start so that the first colour change can already tell which rows and
    // cells had the old colour.
    previousBackColor_ = BackColor;
}

CDSFreeGrid::~CDSFreeGrid() {
    // The areas hold plain pointers to their anchor cells, so they go before the cells do.
    areas_.clear();
    columns_.clear();
    // The cells before the rows they live in.
    cells_.clear();
    rows_.clear();
}

int32_t CDSFreeGrid::DefaultColumnDevice() const {
    DSLength w;
    w.SetUnitsX(CmInUnit(GetReport(), kColumnWidthCm), GetReport().GetUnitFactors());
    return w.device;
}

int32_t CDSFreeGrid::DefaultRowDevice() const {
    DSLength h;
    h.SetUnitsY(CmInUnit(GetReport(), kRowHeightCm), GetReport().GetUnitFactors());
    return h.device;
}

CVXFreeGrid* CDSFreeGrid::CreateScratchGrid() {
    auto* control = dynamic_cast<CVXControl*>(CreateEngineObject());
    return control ? control->AsFreeGrid() : nullptr;
}

// Creates the column if it is not stored and does not check the index against ColumnCount; that is
// up to the caller. Use FindColumn to look without creating. The reference survives later
// insertions into the map but not a deletion of the column.
CDSFreeGridColumn& CDSFreeGrid::ColumnAt(int32_t index) {
    auto& slot = columns_[index];
    if (!slot) slot = std::make_unique<CDSFreeGridColumn>(*this, index);
    return *slot;
}

CDSFreeGridRow& CDSFreeGrid::RowAt(int32_t index) {
    auto& slot = rows_[index];
    if (!slot) slot = std::make_unique<CDSFreeGridRow>(*this, index);
    return *slot;
}

CDSFreeGridCell& CDSFreeGrid::CellAt(int32_t row, int32_t column) {
    return CellAtKey(PackFreeGridKey(row, column));
}

// Creates the cell on first use, together with its row if that is missing too. Like ColumnAt, it
// does not check the counts.
CDSFreeGridCell& CDSFreeGrid::CellAtKey(uint32_t key) {
    auto it = cells_.find(key);
    if (it != cells_.end()) return *it->second;
    const int32_t row = FreeGridKeyRow(key), column = FreeGridKeyColumn(key);
    auto cell = std::make_unique<CDSFreeGridCell>(RowAt(row), row, column);
    CDSFreeGridCell& c = *cell;
    cells_.emplace(key, std::move(cell));
    c.FreeCell = false;
    c.ReduceToSingleControl();
    // Areas are computed only at layout time, so a cell made between two layouts has to ask for
    // its covering cell here.
    c.SetCoveringCell(CoveringCellAt(row, column));
    return c;
}

// Never creates a cell. Null stands both for a position outside the grid and for a cell that is
// not stored yet.
CDSFreeGridCell* CDSFreeGrid::FindCell(int32_t row, int32_t column) const {
    if (row < 1 || column < 1 || row > RowCount || column > ColumnCount) return nullptr;
    auto it = cells_.find(PackFreeGridKey(row, column));
    return it == cells_.end() ? nullptr : it->second.get();
}

CDSFreeGridColumn* CDSFreeGrid::FindColumn(int32_t index) const {
    auto it = columns_.find(index);
    return it == columns_.end() ? nullptr : it->second.get();
}

CDSFreeGridRow* CDSFreeGrid::FindRow(int32_t index) const {
    auto it = rows_.find(index);
    return it == rows_.end() ? nullptr : it->second.get();
}

// The anchor's own position counts as uncovered. The answer comes from areas_, so it is as recent
// as the last ComputeAreas and does not see a span changed since then.
CDSFreeGridCell* CDSFreeGrid::CoveringCellAt(int32_t row, int32_t column) const {
    for (const Area& a : areas_)
        if (row >= a.row && row <= a.lastRow && column >= a.column && column <= a.lastColumn &&
            !(row == a.row && column == a.column))
            return a.anchor;
    return nullptr;
}

// Maps a position inside an area to the anchor that shows there, and any other position to its own
// cell, creating that if needed.
CDSFreeGridCell& CDSFreeGrid::OwnerCellAt(int32_t row, int32_t column) {
    if (CDSFreeGridCell* covering = CoveringCellAt(row, column)) return *covering;
    return CellAt(row, column);
}

// Reads the edges of the last layout; an index outside them gives 0.
int32_t CDSFreeGrid::GetColumnLeft(int32_t index) const {
    if (index < 1 || static_cast<size_t>(index) >= columnLefts_.size()) return 0;
    return columnLefts_[index];
}
// The difference of two neighbouring edges, which works for the last column because one extra
// entry holds its right edge. With lefts 0, 100, 3100, 5100, column 2 is 5100 - 3100 = 2000 wide.
int32_t CDSFreeGrid::GetColumnWidth(int32_t index) const {
    if (index < 1 || static_cast<size_t>(index + 1) >= columnLefts_.size()) return 0;
    return columnLefts_[index + 1] - columnLefts_[index];
}
int32_t CDSFreeGrid::GetRowTop(int32_t index) const {
    if (index < 1 || static_cast<size_t>(index) >= rowTops_.size()) return 0;
    return rowTops_[index];
}
int32_t CDSFreeGrid::GetRowHeight(int32_t index) const {
    if (index < 1 || static_cast<size_t>(index + 1) >= rowTops_.size()) return 0;
    return rowTops_[index + 1] - rowTops_[index];
}

// Turns the cells' spans into areas that do not overlap, correcting spans that reach past the grid
// or into an earlier area. It rewrites ColSpan and RowSpan of the cells concerned, so even a save
// can change them.
void CDSFreeGrid::ComputeAreas() {
    areas_.clear();
    // Cleared for every stored cell, including those beyond the counts, so that no cell keeps a
    // pointer to an anchor that no longer covers it.
    for (auto& [key, cell] : cells_) cell->SetCoveringCell(nullptr);
    // Anchors within the counts in row-major order (the map's order).
    std::vector<CDSFreeGridCell*> anchors;
    for (auto& [key, cell] : cells_) {
        CDSFreeGridCell& c = *cell;
        if (c.GetRowIndex() > RowCount || c.GetColumnIndex() > ColumnCount) continue;
        if (c.ColSpan != 1 || c.RowSpan != 1) anchors.push_back(&c);
    }
    for (CDSFreeGridCell* c : anchors) {
        const int32_t row = c->GetRowIndex(), column = c->GetColumnIndex();
        // An anchor already lying in an earlier area makes no area of its own, and its spans are
        // left as they are. Row-major order thus decides which of two competing anchors wins.
        if (CoveringCellAt(row, column)) continue;
        // A span of zero or less is raised to 1 before the cut at the grid's edge. Suppose a 4 by
        // 4 grid with an area over rows 1-2, columns 3-4, and an anchor at (2,1) with ColSpan 4
        // and RowSpan 3: it starts with last row 4 and last column 4, row 2 meets the area and
        // cuts the last column to 2, and an area of 2 columns by 3 rows remains.
        int32_t lastRow = std::min(RowCount, row + std::max(c->RowSpan, 1) - 1);
        int32_t lastColumn = std::min(ColumnCount, column + std::max(c->ColSpan, 1) - 1);
        // Row by row: an earlier area in the row ends the columns there.
        for (int32_t r = row; r <= lastRow; ++r)
            for (const Area& a : areas_)
                if (r >= a.row && r <= a.lastRow && a.column <= lastColumn &&
                    a.lastColumn >= column)
                    lastColumn = std::max(column, a.column) - 1;
        // Column by column likewise for the rows.
        for (const Area& a : areas_)
            if (a.column <= lastColumn && a.lastColumn >= column && a.row <= lastRow &&
                a.lastRow >= row)
                lastRow = std::max(row, a.row) - 1;
        const int32_t colSpan = lastColumn - column + 1, rowSpan = lastRow - row + 1;
        // The corrected spans are written back to the cell, and the host is told only when they
        // really differ, so repeated layouts of a settled grid stay silent.
        if (colSpan != c->ColSpan || rowSpan != c->RowSpan) {
            c->ColSpan = colSpan;
            c->RowSpan = rowSpan;
            NotifyHost(kChangeUndo, c);
        }
        // A cell cut down to one position covers nothing and needs no area.
        if (colSpan > 1 || rowSpan > 1) areas_.push_back({row, column, lastRow, lastColumn, c});
    }
    if (areas_.empty()) return;
    // The stored cells inside an area learn their covering cell.
    for (const Area& a : areas_)
        for (int32_t r = a.row; r <= a.lastRow; ++r) {
            // The map is ordered row by row, so the stored cells of one row between the area's
            // first and last column form one unbroken run. Positions without a stored cell are not
            // created here.
            auto it = cells_.lower_bound(PackFreeGridKey(r, a.column));
            const auto end = cells_.upper_bound(PackFreeGridKey(r, a.lastColumn));
            for (; it != end; ++it)
                if (it->second.get() != a.anchor) it->second->SetCoveringCell(a.anchor);
        }
}

// Needs the edges and the corrected spans of the current layout, so UpdateLayout calls it last.
void CDSFreeGrid::PlaceCell(CDSFreeGridCell& cell) {
    const int32_t row = cell.GetRowIndex(), column = cell.GetColumnIndex();
    const int32_t lastRow = cell.GetLastRow(), lastColumn = cell.GetLastColumn();
    const int32_t left = GetColumnLeft(column);
    // Right edge of the last spanned column less the left of the first: with lefts 100 and 3100
    // and a second column 2000 wide, a cell over both gets 3100 + 2000 - 100 = 5000.
    const int32_t width = GetColumnLeft(lastColumn) + GetColumnWidth(lastColumn) - left;
    const int32_t top = GetRowTop(row);
    int32_t height = GetRowTop(lastRow) + GetRowHeight(lastRow) - top;
    // UpdateLayout takes one row line off the grid's height, so a cell with its own border that
    // reaches the last row is shortened by the same amount to keep its lower edge inside the grid.
    if (cell.BorderCustom && lastRow >= RowCount && ShowRowLine) height -= PixelsToDesignUnits(RowLine.width);
    cell.SetCellRect(left, top, width, height, true);
}

// Works in a fixed order: total size, the grid's own bounds, centring, edge positions, areas, and
// finally the cells in view. Each step reads results of the ones before it.
void CDSFreeGrid::UpdateLayout() {
    // While a LayoutSuspension is alive the edges and areas stay as they were, so the code that
    // suspends the layout has to call this again afterwards.
    if (suspension_ > 0) return;
    const int32_t columns = std::max(ColumnCount, 0), rows = std::max(RowCount, 0);
    VXRect content = GetPaddedRect();
    const bool docked = Dock == vxdsTop || Dock == vxdsBottom || Dock == vxdsFill;
    // Widths: stored columns carry theirs, the others the default.
    const int32_t defaultWidth = DefaultColumnDevice();
    int64_t w = 0;
    int32_t last = 0;
    {
        int64_t stored = 0, storedWidth = 0;
        for (auto it = columns_.begin(); it != columns_.end() && it->first <= columns; ++it)
            if (it->first >= 1) { ++stored; storedWidth += it->second->Width.device; }
        // Columns not stored are counted, not created: with 5 columns, two of them stored with
        // 2000 and 4000, and a default of 3000, the sum is 6000 + 3 * 3000 = 15000.
        w = storedWidth + (columns - stored) * int64_t{defaultWidth};
    }
    // The outermost column line is not part of the grid's width, so one line comes off the sum.
    if (ShowColLine) w -= PixelsToDesignUnits(ColLine.width);
    // A docked grid has its width given from outside, so the last column takes up the difference.
    // Three columns of 3000 in a content width of 10000 without column lines leave 1000 over, and
    // the last becomes 4000. If the others alone are too wide it shrinks to 0 at the least.
    if (docked && columns > 0 && w != content.Width()) {
        CDSFreeGridColumn& lastColumn = ColumnAt(columns);
        const int64_t grown = lastColumn.Width.device + (int64_t{content.Width()} - w);
        const int32_t width = static_cast<int32_t>(std::clamp<int64_t>(grown, 0, INT32_MAX));
        // Must come before SetDeviceX, since it needs the column's old width.
        w += width - lastColumn.Width.device;
        lastColumn.Width.SetDeviceX(width, GetReport().GetUnitFactors());
    }
    const int32_t defaultHeight = DefaultRowDevice();
    int64_t h = 0;
    {
        int64_t stored = 0, storedHeight = 0;
        for (auto it = rows_.begin(); it != rows_.end() && it->first <= rows; ++it)
            if (it->first >= 1) { ++stored; storedHeight += it->second->Height.device; }
        h = storedHeight + (rows - stored) * int64_t{defaultHeight};
    }
    if (ShowRowLine) h -= PixelsToDesignUnits(RowLine.width);
    {
        DSDeferredBounds deferred(*this);
        const DSUnitFactors& f = GetReport().GetUnitFactors();
        const auto clamp = [](int64_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
        };
        // Only a grid that is not docked takes its width from its columns; the height follows the
        // rows in both cases.
        if (!docked) {
            const int32_t outer = AddHorizontalFrame(clamp(w));
            if (outer != Width.device) Width.SetDeviceX(outer, f);
        }
        const int32_t outer = AddVerticalFrame(clamp(h));
        if (outer != Height.device) Height.SetDeviceY(outer, f);
    }
    if (Center != 0 && Dock == 0) {
        VXRect area = GetCell().GetRect();
        area = {0, 0, area.Width(), area.Height()};
        // The base version is called by name because the override in this class calls UpdateLayout
        // again and would recurse without end.
        CDSControl::ArrangeInCell(area, 0, 0);
        // Centring may have moved the grid, and the edges below start from the content's left and
        // top, so the rectangle is read again.
        content = GetPaddedRect();
    }
    // Lefts and tops.
    columnLefts_.assign(static_cast<size_t>(columns) + 2, 0);
    // Entry 0 is unused, entries 1 to columns hold the left edges, and the entry after them the
    // right edge of the last column. The sum runs in 64 bits and is clamped only when stored.
    int64_t x = content.left;
    for (int32_t c = 1; c <= columns; ++c) {
        columnLefts_[c] = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
        const CDSFreeGridColumn* col = FindColumn(c);
        x += col ? col->Width.device : defaultWidth;
    }
    columnLefts_[columns + 1] = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    rowTops_.assign(static_cast<size_t>(rows) + 2, 0);
    int64_t y = content.top;
    for (int32_t r = 1; r <= rows; ++r) {
        rowTops_[r] = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
        const CDSFreeGridRow* row = FindRow(r);
        y += row ? row->Height.device : defaultHeight;
    }
    rowTops_[rows + 1] = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
    (void)last;
    ComputeAreas();
    // The visible part: rows down to the holding cell's bottom, columns to its right.
    const VXRect& holder = GetCell().GetRect();
    for (int32_t r = 1; r <= rows && rowTops_[r] <= holder.bottom; ++r)
        for (int32_t c = 1; c <= columns && columnLefts_[c] <= holder.right; ++c) {
            if (CoveringCellAt(r, c)) continue;
            // CellAt creates what is missing, so cells come into being as they scroll into the
            // holding cell's extent, while a large grid's cells outside it are neither created nor
            // placed here.
            PlaceCell(CellAt(r, c));
        }
}

void CDSFreeGrid::NotifyContentChanged() {
    UpdateLayout();
    Invalidate();
}

// Used after columns or rows were moved or deleted. Unlike NotifyContentChanged it also tells the
// host, which comes last so that the host finds the new layout.
void CDSFreeGrid::AfterStructureChange() {
    UpdateLayout();
    Invalidate();
    NotifyHost(kChangeLayout, this);
}

// Returns the cell showing at a point, given in the same coordinates as the edges. A point in a
// covered position gives the anchor of its area; one outside the grid gives null.
CDSFreeGridCell* CDSFreeGrid::CellFromPoint(const VXPoint& point) {
    const VXRect r = GetSectionRect();
    if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom)
        return nullptr;
    // Fewer than three entries mean that no layout was made yet or that the grid has no columns or
    // no rows. The search below starts at entry 2 and depends on this.
    if (columnLefts_.size() < 3 || rowTops_.size() < 3) return nullptr;
    // The first column whose right edge is at or right of x (the lefts are ascending).
    const int32_t columns = static_cast<int32_t>(columnLefts_.size()) - 2;
    const int32_t rows = static_cast<int32_t>(rowTops_.size()) - 2;
    // Entry 2 is the right edge of column 1, so the entry found is the right edge of the column
    // hit, and its index less one is the column. With edges 100, 3100, 5100, x = 3100 finds entry
    // 2 and thus column 1, while 3101 finds entry 3 and column 2.
    auto cx = std::lower_bound(columnLefts_.begin() + 2, columnLefts_.end(), point.x);
    auto ry = std::lower_bound(rowTops_.begin() + 2, rowTops_.end(), point.y);
    if (cx == columnLefts_.end() || ry == rowTops_.end()) return nullptr;
    const int32_t c = static_cast<int32_t>(cx - columnLefts_.begin()) - 1;
    const int32_t row = static_cast<int32_t>(ry - rowTops_.begin()) - 1;
    if (c < 1 || c > columns || row < 1 || row > rows) return nullptr;
    return &OwnerCellAt(row, c);
}

// The point is relative to the holding cell, so that cell's origin is added before the search.
CDSCellRoot* CDSFreeGrid::GetCellAt(const VXPoint& point) {
    const VXRect& holder = GetCell().GetRect();
    return CellFromPoint({point.x + holder.left, point.y + holder.top});
}

void CDSFreeGrid::DrawContent(const VXRect&) {
    const VXRect& holder = GetCell().GetRect();
    // The counts come from the last layout, not from RowCount and ColumnCount, so the edges read
    // below exist. Before the first layout both vectors are empty, the counts are -2 and nothing
    // is drawn.
    const int32_t rows = static_cast<int32_t>(rowTops_.size()) - 2;
    const int32_t columns = static_cast<int32_t>(columnLefts_.size()) - 2;
    for (int32_t r = 1; r <= rows && rowTops_[r] <= holder.bottom; ++r)
        for (int32_t c = 1; c <= columns && columnLefts_[c] <= holder.right; ++c) {
            if (GetColumnWidth(c) <= 0 || CoveringCellAt(r, c)) continue;
            CellAt(r, c).Paint();
        }
}

// ---- Order and deletion -------------------------------------------------------------------------

namespace freegrid_detail {

// The index an index in lo..hi takes when `from` moves to `to`.
int32_t MovedIndex(int32_t c, int32_t from, int32_t to) {
    // Moving 5 to 2 sends 5 to 2 and shifts 2, 3, 4 to 3, 4, 5; moving 2 to 5 shifts 3, 4, 5 down
    // instead. No two indices end up alike, so the move methods never overwrite an entry.
    const int32_t lo = std::min(from, to), hi = std::max(from, to);
    if (c < lo || c > hi) return c;
    if (c == from) return to;
    return from < to ? c - 1 : c + 1;
}

}  // namespace freegrid_detail

void CDSFreeGrid::MoveColumn(int32_t from, int32_t to) {
    if (from == to) return;
    // The map's keys cannot be changed in place, so a new map is filled. The objects themselves
    // stay at their addresses and only change owner, which keeps pointers to them valid.
    std::map<int32_t, std::unique_ptr<CDSFreeGridColumn>> columns;
    for (auto& [index, column] : columns_) {
        const int32_t n = MovedIndex(index, from, to);
        column->SetIndex(n);
        columns[n] = std::move(column);
    }
    columns_ = std::move(columns);
    std::map<uint32_t, std::unique_ptr<CDSFreeGridCell>> cells;
    for (auto& [key, cell] : cells_) {
        const int32_t c = MovedIndex(cell->GetColumnIndex(), from, to);
        cell->SetKey(cell->GetRowIndex(), c);
        cells[PackFreeGridKey(cell->GetRowIndex(), c)] = std::move(cell);
    }
    cells_ = std::move(cells);
    AfterStructureChange();
    // A column that was not stored is created here with default values, so there is something to
    // select.
    ColumnAt(to).Select(false);
}

void CDSFreeGrid::MoveRow(int32_t from, int32_t to) {
    if (from == to) return;
    std::map<int32_t, std::unique_ptr<CDSFreeGridRow>> rows;
    for (auto& [index, row] : rows_) {
        const int32_t n = MovedIndex(index, from, to);
        row->SetIndex(n);
        rows[n] = std::move(row);
    }
    rows_ = std::move(rows);
    std::map<uint32_t, std::unique_ptr<CDSFreeGridCell>> cells;
    for (auto& [key, cell] : cells_) {
        const int32_t r = MovedIndex(cell->GetRowIndex(), from, to);
        cell->SetKey(r, cell->GetColumnIndex());
        cells[PackFreeGridKey(r, cell->GetColumnIndex())] = std::move(cell);
    }
    cells_ = std::move(cells);
    AfterStructureChange();
    RowAt(to).Select(false);
}

void CDSFreeGrid::DeleteColumn(int32_t index) {
    // Recorded before anything changes, so that the step holds the grid with the column still in
    // it.
    RecordStep(DSStepKind::FreeGrid, *this);
    // The selection moves to the report first, because the column or one of its cells may be
    // selected and is about to be destroyed.
    if (IDesignerHost* host = GetHost()) host->SelectObject(GetReport(), false);
    --ColumnCount;
    // A span starting left of the column and reaching over it shrinks by one: an anchor in column
    // 2 with ColSpan 3 covers 2 to 4, so deleting column 3 leaves ColSpan 2, while deleting column
    // 5 changes nothing.
    for (auto& [key, cell] : cells_)
        if (cell->GetColumnIndex() < index && cell->GetColumnIndex() + cell->ColSpan > index)
            --cell->ColSpan;
    // Some anchors are destroyed below and the areas point to them, so the areas are dropped now
    // and rebuilt by the layout in AfterStructureChange.
    areas_.clear();
    std::map<int32_t, std::unique_ptr<CDSFreeGridColumn>> columns;
    for (auto& [i, column] : columns_) {
        if (i == index) continue;
        const int32_t n = i > index ? i - 1 : i;
        column->SetIndex(n);
        columns[n] = std::move(column);
    }
    columns_ = std::move(columns);
    std::map<uint32_t, std::unique_ptr<CDSFreeGridCell>> cells;
    for (auto& [key, cell] : cells_) {
        const int32_t c = cell->GetColumnIndex();
        // Skipped cells stay behind in the old map and are destroyed when it is replaced. If one
        // was an anchor, the positions it covered become free again at the next layout.
        if (c == index) continue;
        const int32_t n = c > index ? c - 1 : c;
        cell->SetKey(cell->GetRowIndex(), n);
        cells[PackFreeGridKey(cell->GetRowIndex(), n)] = std::move(cell);
    }
    cells_ = std::move(cells);
    AfterStructureChange();
}

void CDSFreeGrid::DeleteRow(int32_t index) {
    RecordStep(DSStepKind::FreeGrid, *this);
    if (IDesignerHost* host = GetHost()) host->SelectObject(GetReport(), false);
    --RowCount;
    for (auto& [key, cell] : cells_)
        if (cell->GetRowIndex() < index && cell->GetRowIndex() + cell->RowSpan > index)
            --cell->RowSpan;
    areas_.clear();
    // Cells first: they live in the rows.
    std::map<uint32_t, std::unique_ptr<CDSFreeGridCell>> cells;
    // Cells of the deleted row are collected here so that they can be destroyed at a chosen
    // moment, after the other cells are back in cells_ and while their row still exists.
    std::vector<std::unique_ptr<CDSFreeGridCell>> dropped;
    for (auto& [key, cell] : cells_) {
        const int32_t r = cell->GetRowIndex();
        if (r == index) {
            dropped.push_back(std::move(cell));
            continue;
        }
        const int32_t n = r > index ? r - 1 : r;
        cell->SetKey(n, cell->GetColumnIndex());
        cells[PackFreeGridKey(n, cell->GetColumnIndex())] = std::move(cell);
    }
    cells_ = std::move(cells);
    dropped.clear();
    std::map<int32_t, std::unique_ptr<CDSFreeGridRow>> rows;
    for (auto& [i, row] : rows_) {
        if (i == index) continue;
        const int32_t n = i > index ? i - 1 : i;
        row->SetIndex(n);
        rows[n] = std::move(row);
    }
    // The assignment destroys the deleted row, which was left in the old map. By now no cell
    // refers to it.
    rows_ = std::move(rows);
    AfterStructureChange();
}

namespace freegrid_detail {

// Keeps a grid's layout deferred for the life of the scope.
class LayoutSuspension {
public:
    explicit LayoutSuspension(CDSFreeGrid& grid) : grid_(grid) { grid_.SuspendLayout(); }
    ~LayoutSuspension() { grid_.ResumeLayout(); }
    LayoutSuspension(const LayoutSuspension&) = delete;
    LayoutSuspension& operator=(const LayoutSuspension&) = delete;

private:
    CDSFreeGrid& grid_;
};

}  // namespace freegrid_detail

// Removes stored columns and cells from the index on without touching ColumnCount or the layout.
void CDSFreeGrid::DropColumnsFrom(int32_t index) {
    std::erase_if(cells_, [index](const auto& c) { return c.second->GetColumnIndex() >= index; });
    columns_.erase(columns_.lower_bound(index), columns_.end());
}

void CDSFreeGrid::DropRowsFrom(int32_t index) {
    // Cells first: they live in the rows.
    std::erase_if(cells_, [index](const auto& c) { return c.second->GetRowIndex() >= index; });
    rows_.erase(rows_.lower_bound(index), rows_.end());
}

// An index one past the last column is allowed and means appending.
bool CDSFreeGrid::CanInsertColumn(int32_t index) const {
    return ColumnCount >= 0 && ColumnCount < kMaxColumnCount && index >= 1 &&
           index <= ColumnCount + 1;
}

bool CDSFreeGrid::CanInsertRow(int32_t index) const {
    return RowCount >= 0 && RowCount < kMaxRowCount && index >= 1 && index <= RowCount + 1;
}

// Adds the new column at the end and then moves it into place, so MoveColumn does the renumbering.
// Inserting at 2 in a grid of 3 makes column 4 and moves it to 2, whereupon the old 2 and 3 become
// 3 and 4.
void CDSFreeGrid::InsertColumn(int32_t index) {
    if (!CanInsertColumn(index)) RefuseInvalidValue();
    // Columns and cells beyond the count can still be stored from a time when the grid was larger.
    // They are dropped so that the new column starts with default values.
    DropColumnsFrom(ColumnCount + 1);
    ++ColumnCount;
    const bool moves = index != ColumnCount;
    {
        LayoutSuspension deferred(*this);
        // Repaints, sends change 2 and selects the column that moved.
        if (moves) MoveColumn(ColumnCount, index);
    }
    // The layout asked for inside MoveColumn was held back by the suspension, so it is made here,
    // once, with the new count and order.
    UpdateLayout();
    Invalidate();
    // MoveColumn has already told the host and selected the column; only an appended column needs
    // both done here.
    if (moves) return;
    NotifyHost(kChangeLayout, this);
    ColumnAt(index).Select(false);
}

void CDSFreeGrid::InsertRow(int32_t index) {
    if (!CanInsertRow(index)) RefuseInvalidValue();
    // Leftover rows beyond the count would otherwise reappear as the new row, just as with
    // columns.
    DropRowsFrom(RowCount + 1);
    ++RowCount;
    const bool moves = index != RowCount;
    {
        LayoutSuspension deferred(*this);
        if (moves) MoveRow(RowCount, index);
    }
    UpdateLayout();
    Invalidate();
    if (moves) return;
    NotifyHost(kChangeLayout, this);
    RowAt(index).Select(false);
}

// ---- Units, bounds, colours, fonts --------------------------------------------------------------

void CDSFreeGrid::ConvertLengthUnits(int32_t fromUnit, int32_t toUnit) {
    CDSControl::ConvertLengthUnits(fromUnit, toUnit);
    // The length on the surface stays: report units are converted, device values kept.
    for (auto& [i, column] : columns_)
        column->Width.units = ConvertLength(column->Width.units, fromUnit, toUnit);
    for (auto& [i, row] : rows_)
        row->Height.units = ConvertLength(row->Height.units, fromUnit, toUnit);
    for (auto& [key, cell] : cells_) cell->ConvertLengthUnits(fromUnit, toUnit);
}

// The grid's place in the holding cell, and with it each edge and cell rectangle, may have
// changed.
void CDSFreeGrid::ArrangeInCell(VXRect& area, int32_t dx, int32_t dy) {
    CDSControl::ArrangeInCell(area, dx, dy);
    UpdateLayout();
}

// Fits the columns and rows to a size the user gave the grid. Without this, UpdateLayout would set
// a grid that is not docked back to the size of its old columns and rows.
void CDSFreeGrid::OnBoundsSetByUser() {
    if (ColumnCount <= 0 || RowCount <= 0) return;
    const DSUnitFactors& f = GetReport().GetUnitFactors();
    int64_t w = 0;
    for (int32_t c = 1; c <= ColumnCount; ++c) {
        const CDSFreeGridColumn* col = FindColumn(c);
        w += col ? col->Width.device : DefaultColumnDevice();
    }
    if (ShowColLine) w -= PixelsToDesignUnits(ColLine.width);
    int64_t excess = AddHorizontalFrame(static_cast<int32_t>(std::clamp<int64_t>(w, 0, INT32_MAX))) -
                     int64_t{Width.device};
    // A zero or negative excess means the grid was enlarged; subtracting it widens the last column
    // by the missing amount.
    if (excess <= 0) {
        CDSFreeGridColumn& last = ColumnAt(ColumnCount);
        last.Width.SetDeviceX(static_cast<int32_t>(last.Width.device - excess), f);
    } else {
        // Shrinking starts at the last column and passes on what it cannot absorb. With two
        // columns of 3000 and an excess of 3500, column 2 goes to 1024 and takes 1976, and column
        // 1 takes the other 1524 and ends at 1476. Excess left when all columns are at 1024 stays,
        // and the layout then sizes an undocked grid by its columns.
        for (int32_t c = ColumnCount; c >= 1 && excess > 0; --c) {
            CDSFreeGridColumn& col = ColumnAt(c);
            const int32_t width = static_cast<int32_t>(std::max<int64_t>(1024, col.Width.device - excess));
            excess -= col.Width.device - width;
            col.Width.SetDeviceX(width, f);
        }
    }
    int64_t h = 0;
    for (int32_t r = 1; r <= RowCount; ++r) {
        const CDSFreeGridRow* row = FindRow(r);
        h += row ? row->Height.device : DefaultRowDevice();
    }
    if (ShowRowLine) h -= PixelsToDesignUnits(RowLine.width);
    excess = h - Height.device;
    // Rows are treated like the columns: the last row takes any growth, and shrinking runs upwards
    // with the same lower limit of 1024.
    if (excess <= 0) {
        CDSFreeGridRow& last = RowAt(RowCount);
        last.Height.SetDeviceY(static_cast<int32_t>(last.Height.device - excess), f);
    } else {
        for (int32_t r = RowCount; r >= 1 && excess > 0; --r) {
            CDSFreeGridRow& row = RowAt(r);
            const int32_t height = static_cast<int32_t>(std::max<int64_t>(1024, row.Height.device - excess));
            excess -= row.Height.device - height;
            row.Height.SetDeviceY(height, f);
        }
    }
    UpdateLayout();
}

// Rows and cells have no mark for following the grid's colour, so equality with the old colour
// decides. One that was given the same colour on purpose changes along with the others.
void CDSFreeGrid::OnBackColorChanged() {
    const uint32_t before = previousBackColor_;
    // Updated before the loops, with the old value kept aside, so a second call with the same
    // colour returns at once.
    previousBackColor_ = BackColor;
    if (before == BackColor) return;
    for (auto& [i, row] : rows_)
        if (row->BackColor == before) row->BackColor = BackColor;
    for (auto& [key, cell] : cells_)
        if (cell->BackColor == before) cell->BackColor = BackColor;
    Invalidate();
}

void CDSFreeGrid::OnFontChanged() {
    for (auto& [i, row] : rows_) row->MarkForRelayout();
}

void CDSFreeGrid::OnPropertyRestored(const CPropertyBase*) {
    NotifyContentChanged();
    NotifyHost(kChangeLayout, this);
}

void CDSFreeGrid::AfterLoad() {
    CDSControl::AfterLoad();
    const VXRect& holder = GetCell().GetRect();
    // Without an extent of the holding cell there is no visible part to place cells in, so the
    // layout is left to a later call.
    if (holder.right > holder.left && holder.bottom > holder.top) UpdateLayout();
}

// ---- Explorer and paths -------------------------------------------------------------------------

void CDSFreeGrid::AddChildrenToExplorerTree(DSTreeItem parentItem) {
    // Lists columns before rows and creates the ones not stored yet, so after this call there is
    // an object for each index within the counts.
    for (int32_t c = 1; c <= ColumnCount; ++c) ColumnAt(c).AddToExplorerTree(parentItem);
    for (int32_t r = 1; r <= RowCount; ++r) RowAt(r).AddToExplorerTree(parentItem);
}

void CDSFreeGrid::AddChildrenToInspectorList() {
    for (int32_t c = 1; c <= ColumnCount; ++c) ColumnAt(c).AddToInspectorList();
    for (int32_t r = 1; r <= RowCount; ++r) RowAt(r).AddToInspectorList();
}

// Resolves a step in three stages: a stored object, then a new one if the position lies within the
// count, then the stored one with the highest index. Null is left for an empty map or another kind
// of step.
CDSObject* CDSFreeGrid::FindChildByPathStep(const PathStep& step) {
    if (step.kind == 35) {
        if (CDSFreeGridColumn* c = FindColumn(step.position)) return c;
        if (step.position >= 1 && step.position <= ColumnCount) return &ColumnAt(step.position);
        return columns_.empty() ? nullptr : columns_.rbegin()->second.get();
    }
    if (step.kind == 36) {
        if (CDSFreeGridRow* r = FindRow(step.position)) return r;
        if (step.position >= 1 && step.position <= RowCount) return &RowAt(step.position);
        return rows_.empty() ? nullptr : rows_.rbegin()->second.get();
    }
    return nullptr;
}

// ---- Copy in and out ----------------------------------------------------------------------------

void CDSFreeGrid::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    // Kept from before the base copy, so that a colour change can be noticed afterwards and passed
    // on to rows and cells.
    const uint32_t backColor = BackColor;
    CDSControl::CopyFromEngine(engine, copyScope);
    CVXFreeGrid& g = EngineGrid(engine);
    ColumnCount = g.ColumnCount;
    RowCount = g.RowCount;
    ShowColLine = g.ShowColLine;
    ShowRowLine = g.ShowRowLine;
    PenFromEngine(g.ColLinePen, ColLine);
    PenFromEngine(g.RowLinePen, RowLine);
    GrowToBottom = g.GrowToBottom;
    TitleRows = g.TitleRows;
    TitleRepeat = g.TitleRepeat;
    CopyOwnFontFromEngine(g.Font);
    // Any scope other than 1 covers the grid's own properties only, and existing rows and cells
    // then follow a new background colour. With scope 1 they bring their own colours from the
    // engine.
    if (copyScope != 1) {
        if (BackColor != backColor) OnBackColorChanged();
        return;
    }
    previousBackColor_ = BackColor;
    // The areas point into cells_, so they are cleared together with it. They stay empty until the
    // next layout.
    areas_.clear();
    cells_.clear();
    // What the engine stores, within the counts.
    for (const auto& [index, column] : g.GetColumns())
        if (index >= 1 && index <= ColumnCount) ColumnAt(index).ReloadFromEngine(*column, 1);
    for (const auto& [index, row] : g.GetRows())
        if (index >= 1 && index <= RowCount) RowAt(index).ReloadFromEngine(*row, 1);
    for (const auto& [key, cell] : g.GetCells()) {
        const int32_t r = key.first, c = key.second;
        // Columns above 65535 are skipped as well, before a key is packed from them.
        if (r < 1 || c < 1 || r > RowCount || c > ColumnCount || c > 0xFFFF) continue;
        // Made directly and not through CellAt, so the single-control reduction done there is left
        // out and the cell's content comes from the engine. RowAt supplies the row even if the
        // engine stores none for this index.
        auto made = std::make_unique<CDSFreeGridCell>(RowAt(r), r, c);
        CDSFreeGridCell& d = *made;
        cells_[PackFreeGridKey(r, c)] = std::move(made);
        d.ReloadFromEngine(*cell, 1);
    }
}

void CDSFreeGrid::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyToEngine(engine, copyScope);
    CVXFreeGrid& g = EngineGrid(engine);
    g.ColumnCount = ColumnCount;
    g.RowCount = RowCount;
    g.ShowColLine = ShowColLine;
    g.ShowRowLine = ShowRowLine;
    CopyPenToEngine(ColLine, g.ColLinePen);
    CopyPenToEngine(RowLine, g.RowLinePen);
    g.GrowToBottom = GrowToBottom;
    g.TitleRows = TitleRows;
    g.TitleRepeat = TitleRepeat;
    CopyOwnFontToEngine(g.Font);
    // Scope 1 is the only one that also writes columns, rows and cells.
    if (copyScope != 1) return;
    // Covered cells are not written: the areas as they stand now.
    ComputeAreas();
    for (const auto& [index, column] : columns_)
        if (index >= 1 && index <= ColumnCount && !column->IsDefault())
            column->SaveToEngine(*g.GetOrCreateColumn(index), 1);
    for (const auto& [index, row] : rows_)
        if (index >= 1 && index <= RowCount && !row->IsDefault())
            row->SaveToEngine(*g.GetOrCreateRow(index), 1);
    for (const auto& [key, cell] : cells_) {
        const int32_t r = cell->GetRowIndex(), c = cell->GetColumnIndex();
        // Cells beyond the counts stay in the design model but are not written, nor are default
        // cells, which CellAt makes again on demand. The key orders cells by row first, so a
        // column past the count skips one cell and does not end the loop.
        if (r > RowCount || c > ColumnCount || cell->GetCoveringCell() || cell->IsDefault())
            continue;
        cell->SaveToEngine(*g.GetOrCreateCell(r, c), 1);
    }
}

}  // namespace vexil
