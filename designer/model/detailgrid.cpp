// The design-time detail grid family: construction, creation of columns, title group cells and
// groups, the title tree and the column order, copying to and from the engine grid.
#include "designer/model/detailgrid.h"

#include <algorithm>

#include "core/exceptions.h"
#include "core/lang.h"
#include "core/strings.h"
#include "designer/model/controls.h"
#include "designer/model/crosstab.h"
#include "designer/model/host.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/textboxes.h"
#include "designer/model/undo.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/columns.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enums.h"
#include "engine/model/values/units.h"

namespace vexil {

namespace detailgrid_detail {

// Image indexes of the family in the explorer.
enum : int32_t {
    kImageGrid = 6,
    kImageTitle = 7,
    kImageContent = 8,
    kImageTitleCell = 9,
    kImageContentCell = 10,
    kImageColumn = 12,
    kImageGroup = 13,
    kImageHeader = 14,
    kImageFooter = 15,
    kImageColumns = 43,
    kImageGroups = 44,
};

// Casts through EngineObjectAs, handing it the text that names this family of objects, so the copy
// methods below need no cast of their own.
template <class T>
T& EngineAs(CVXObject& engine) {
    return EngineObjectAs<T>(engine, u"detail grid object");
}

// Pulls an index into 0 to size - 1: with size 3, index 7 gives 2 and index -4 gives 0. The size
// must not be 0, since std::clamp needs its upper bound to be no lower than the lower one; the
// callers test for an empty list first.
int32_t ClampIndex(int32_t index, size_t size) {
    return std::clamp(index, 0, static_cast<int32_t>(size) - 1);
}

// Depth first, the leaf cells' columns.
void CollectTitleTreeColumns(const std::vector<CDSColumnTitleCell*>& list,
                             std::vector<CDSColumn*>& out) {
    for (CDSColumnTitleCell* cell : list) {
        // A group cell has no column of its own and only passes on what its children hold, so an
        // empty group adds nothing. A leaf without a column is passed over, which keeps null
        // pointers out of the result.
        if (cell->IsGroup())
            CollectTitleTreeColumns(cell->Children(), out);
        else if (cell->GetColumn())
            out.push_back(cell->GetColumn());
    }
}

// Gives the depth of the title tree; rows is the number of rows already above this list. For a
// column beside a group of two columns, the call with 0 counts row 1, the group's children are
// counted with 1 and make 2, and 2 is returned. An empty list still counts as one row, so a grid
// without titles has one and an empty group has one below it.
int32_t CountTitleRows(const std::vector<CDSColumnTitleCell*>& list, int32_t rows) {
    ++rows;
    int32_t deepest = rows;
    for (const CDSColumnTitleCell* cell : list)
        if (cell->IsGroup()) deepest = std::max(deepest, CountTitleRows(cell->Children(), rows));
    return deepest;
}

// The root counts as part of its own subtree. SetTitleChildren relies on this to refuse putting a
// cell into itself as well as into one of its descendants.
bool IsInSubtree(const CDSColumnTitleCell& root, const CDSColumnTitleCell& cell) {
    if (&root == &cell) return true;
    for (const CDSColumnTitleCell* child : root.Children())
        if (IsInSubtree(*child, cell)) return true;
    return false;
}

const DSUnitFactors& Factors(const CDSReport& report) {
    return report.GetUnitFactors();
}

// The detail grid of the object's scratch report (made when missing); null outside a designer.
CVXDetailGrid* ScratchGrid(const CDSObject& object) {
    IDesignerHost* host = object.GetHost();
    if (!host) return nullptr;
    CVXReport& scratch = host->GetScratchReport();
    return scratch.GetDetailGrid() ? scratch.GetDetailGrid() : scratch.InsertDetailGrid();
}

// Each call adds another column to the scratch grid, so the result is a fresh object that no
// earlier caller holds. Null comes back when there is no host, and callers pass that on.
CVXColumn* ScratchColumn(const CDSObject& object) {
    CVXDetailGrid* grid = ScratchGrid(object);
    CVXColumn* column = grid ? grid->AddColumn(u"", u"", u"", 1.0) : nullptr;
    // A state text leaves out a default width: the column reading it starts from that width.
    if (column) column->Width = column->GetDefaultWidth();
    return column;
}

// Adds a new group to the scratch grid on each call; null without a host.
CVXGroup* ScratchGroup(const CDSObject& object) {
    CVXDetailGrid* grid = ScratchGrid(object);
    return grid ? grid->Groups.Add() : nullptr;
}

}  // namespace detailgrid_detail

using namespace detailgrid_detail;

// ---- CDSColumn ----------------------------------------------------------------------------------

CDSColumn::CDSColumn(CDSDetailGrid& grid)
    : CDSBindTargetObject(&grid, &grid.GetReport(), kImageColumn), grid_(grid) {
    const CDSReport& report = grid.GetReport();
    // A new column is 3 cm wide, whatever unit the report uses: the length is first converted to
    // the report's unit and then set with the report's factors, because Width carries both a value
    // in units and one in device pixels.
    Width.SetUnitsX(ConvertCmToUnit(3.0, report.Unit), Factors(report));
}

CDSColumn::~CDSColumn() = default;

std::u16string CDSColumn::GetTypeText() const {
    return u"Column";
}

std::u16string CDSColumn::GetTypeDisplayName() const {
    return marvane::GetLangText(23008);
}

// Kind 12 is the step that CDSDetailGrid::FindChildByPathStep resolves back to a column.
// IndexOfColumn gives the column count for a column that is not in the list, and the lookup clamps
// that to the last column.
void CDSColumn::AppendObjectPath(ObjectPath& path) const {
    grid_.AppendObjectPath(path);
    path.push_back({12, 0, grid_.IndexOfColumn(*this)});
}

CVXObject* CDSColumn::CreateEngineObject() {
    return ScratchColumn(*this);
}

// Both cells answer GetName with the column's name, so a rename of the column changes what they
// show and has to be announced for them too.
void CDSColumn::Rename(const std::u16string& newName) {
    CDSObject::Rename(newName);
    NotifyHost(kChangeName, contentCell_);
    NotifyHost(kChangeName, titleCell_);
}

// Sets the width in device units as one undoable step. The value is held between 0 and the usable
// page width: with 600 usable, a wish for 750 becomes 600, and if the column is 600 wide already
// the method ends without an undo step. The inner max keeps the upper bound of the clamp from
// falling below 0.
void CDSColumn::SetWidthWithUndo(int32_t device) {
    if (IsLayoutLocked()) return;
    const int32_t width = std::clamp(device, 0, std::max(0, grid_.GetUsablePageWidth()));
    if (width == Width.device) return;
    // The memento has to be taken before the width changes, as it records the state that undo goes
    // back to.
    AddPropertyMemento(kRefreshRestored, 0);
    Width.SetDeviceX(width, Factors(grid_.GetReport()));
    grid_.UpdateColumnLayout();
    NotifyHost(kChangeUndo, nullptr);
}

// The cells leave the selection first, because DeleteColumn destroys them and the host would keep
// pointers to dead objects. DeleteColumn also destroys this column, so nothing may touch a member
// after that call.
void CDSColumn::RemoveFromParent() {
    if (IDesignerHost* host = GetHost()) {
        if (titleCell_) host->RemoveFromSelection(*titleCell_);
        if (contentCell_) host->RemoveFromSelection(*contentCell_);
    }
    grid_.DeleteColumn(*this, true);
}

// Adds up the widths of the columns that stand before this one in the content band: with widths
// 80, 60 and 100 the third column starts at 140. Hidden columns are counted here, unlike in
// GetTotalColumnWidth. If the column's cell is not in the band, the sum runs over the whole band.
int32_t CDSColumn::GetLeftOffset() const {
    int32_t left = 0;
    const CDSColumnContent& band = grid_.GetContentBand();
    for (int32_t i = 0; i < band.GetCellCount(); ++i) {
        auto* cell = static_cast<CDSColumnContentCell*>(band.GetCell(i));
        if (cell == contentCell_) break;
        if (cell->GetColumn()) left += cell->GetColumn()->Width.device;
    }
    return left;
}

// Takes over the column's own values only; its two cells are copied by the bands, which find the
// column through the grid's copy pairs. The device width is worked out anew from the engine's
// units.
void CDSColumn::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyFromEngine(engine, copyScope);
    auto& c = EngineAs<CVXColumn>(engine);
    SetName(c.Name);
    Width.SetUnitsX(c.Width, Factors(grid_.GetReport()));
    FixedWidth = c.FixedWidth;
    Visible = c.Visible;
}

void CDSColumn::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyToEngine(engine, copyScope);
    auto& c = EngineAs<CVXColumn>(engine);
    c.Name = GetName();
    // Only the width in units goes to the engine; the device value is derived from it and is
    // worked out again when it is read back.
    c.Width = Width.units;
    c.FixedWidth = FixedWidth;
    c.Visible = Visible;
}

// ---- CDSColumnSection ---------------------------------------------------------------------------

CDSColumnSection::CDSColumnSection(CDSDetailGrid& grid, int32_t imageIndex)
    : CDSMultiCellSection(grid.GetReport(), imageIndex), grid_(grid) {
    BackColor = grid.BackColor;
    const CDSReport& report = grid.GetReport();
    // Both bands start 0.58 cm high, converted to the report's unit so that the height is the same
    // in every unit.
    Height.SetUnitsY(ConvertCmToUnit(0.58, report.Unit), Factors(report));
}

CDSColumnSection::~CDSColumnSection() = default;

CDSObject* CDSColumnSection::GetParentObject() const {
    return &grid_;
}

void CDSColumnSection::AppendObjectPath(ObjectPath& path) const {
    grid_.AppendObjectPath(path);
    path.push_back({GetPathKind(), 0, 0});
}

// Path kind 13 is the content band and the other kind here is the title band; both exist in the
// scratch grid from the start, so nothing is added to it.
CVXObject* CDSColumnSection::CreateEngineObject() {
    CVXDetailGrid* grid = ScratchGrid(*this);
    if (!grid) return nullptr;
    return GetPathKind() == 13 ? static_cast<CVXObject*>(&grid->ColumnContent)
                               : static_cast<CVXObject*>(&grid->ColumnTitle);
}

uint32_t CDSColumnSection::GetBackColor() const {
    return grid_.BackColor;
}

// A cell without a font of its own ends up here, and the grid in turn falls back to the report's
// font.
const marvane::CmvFont* CDSColumnSection::GetParentFont() const {
    return grid_.GetFont();
}

// Passes a new band colour on to those cells that still had the old one, and leaves cells with a
// colour of their own alone. If the band goes from white to grey, its white cells turn grey and a
// yellow one stays yellow.
void CDSColumnSection::PropagateBackColor() {
    // The band's colour before the setter stored the new one (kept by the designer's history).
    const CUndoManager* history = GetUndoManager();
    // Without a history the former colour is unknown, and cells that followed the band can't be
    // told from those that were coloured on purpose, so none is changed.
    if (!history) return;
    const uint32_t previous = history->GetPreviousBackColor();
    for (auto& cell : cells_) {
        auto& c = static_cast<CDSCellBase&>(*cell);
        if (c.BackColor == previous) c.BackColor = BackColor;
    }
    Invalidate();
}

// The position is that in cells_, the flat list of owned cells. For the title band this need not
// be the order of the title tree. The result -1 also tells SetTitleChildren that a cell belongs to
// another band.
int32_t CDSColumnSection::IndexOfCell(const CDSCellRoot& cell) const {
    for (size_t i = 0; i < cells_.size(); ++i)
        if (cells_[i].get() == &cell) return static_cast<int32_t>(i);
    return -1;
}

// Erasing destroys the cell, and its destructor clears the link in its column. The title tree
// holds plain pointers to the same cells and is not touched here, so a title cell must be taken
// out of the tree before this call.
void CDSColumnSection::DeleteCell(CDSCellRoot& cell) {
    const auto it =
        std::find_if(cells_.begin(), cells_.end(), [&](const auto& c) { return c.get() == &cell; });
    if (it != cells_.end()) cells_.erase(it);
}

// Hands all cells with their ownership to the caller and leaves the band empty.
// SyncColumnsFromTitleTree puts them back in a new order; whatever the caller does not put back
// dies with the returned list.
std::vector<std::unique_ptr<CDSCellRoot>> CDSColumnSection::TakeCells() {
    return std::exchange(cells_, {});
}

// ---- CDSColumnContent ---------------------------------------------------------------------------

CDSColumnContent::CDSColumnContent(CDSDetailGrid& grid)
    : CDSColumnSection(grid, kImageContent), AlternatingBackColor(grid.BackColor) {}

std::u16string CDSColumnContent::GetTypeText() const {
    return u"ColumnContent";
}

std::u16string CDSColumnContent::GetTypeDisplayName() const {
    return marvane::GetLangText(23014);
}

// Appends a cell that the band owns; the cell's constructor ties it to the column. The reference
// stays good when cells_ grows, since the list holds pointers and the cell itself does not move.
CDSColumnContentCell& CDSColumnContent::NewContentCell(CDSColumn& column) {
    auto cell = std::make_unique<CDSColumnContentCell>(*this, column);
    CDSColumnContentCell& made = *cell;
    cells_.push_back(std::move(cell));
    return made;
}

void CDSColumnContent::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSSection::CopyFromEngine(engine, copyScope);
    auto& s = EngineAs<CVXColumnContent>(engine);
    AdjustRowHeight = s.AdjustRowHeight;
    SmartRowHeight = s.SmartRowHeight;
    RowsIncludeGroup = s.RowsIncludeGroup;
    GrowToNextRow = s.GrowToNextRow;
    AlternatingBackColor = s.AlternatingBackColor;
    RowsPerPage = s.RowsPerPage;
    // Scope 1 includes the children; any other scope copies the band's own properties and leaves
    // the cells as they are.
    if (copyScope != 1) return;
    for (int32_t i = 0; i < s.ContentCells.GetCount(); ++i) {
        CVXColumnContentCell* engineCell = s.ContentCells.GetAt(i);
        // The lookup works only while the grid's CopyFromEngine holds its copy pairs. At other
        // times it gives null for every column, and no cell would be made.
        CDSColumn* column = grid_.DesignColumnOf(engineCell->GetColumn());
        // A second cell of one column (the engine keeps one) or a cell without column is
        // not designed.
        if (!column || column->GetContentCell()) continue;
        NewContentCell(*column).ReloadFromEngine(*engineCell, copyScope);
    }
}

void CDSColumnContent::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSSection::CopyToEngine(engine, copyScope);
    auto& s = EngineAs<CVXColumnContent>(engine);
    s.AdjustRowHeight = AdjustRowHeight;
    s.SmartRowHeight = SmartRowHeight;
    s.RowsIncludeGroup = RowsIncludeGroup;
    s.GrowToNextRow = GrowToNextRow;
    s.AlternatingBackColor = AlternatingBackColor;
    s.RowsPerPage = RowsPerPage;
    if (copyScope != 1) return;
    for (auto& cell : cells_) {
        auto& c = static_cast<CDSColumnContentCell&>(*cell);
        // No cell is added on the engine side: the engine column brings its content cell with it,
        // and this fills it in. A column that the engine did not create has no pair and is passed
        // over.
        if (CVXColumn* column = grid_.EngineColumnOf(c.GetColumn()))
            if (column->GetContentCell()) c.SaveToEngine(*column->GetContentCell(), copyScope);
    }
}

// ---- CDSColumnTitle -----------------------------------------------------------------------------

CDSColumnTitle::CDSColumnTitle(CDSDetailGrid& grid) : CDSColumnSection(grid, kImageTitle) {}

// topLevel_ only borrows cells that cells_ in the base class owns, so it is emptied before the
// base class destroys them.
CDSColumnTitle::~CDSColumnTitle() {
    topLevel_.clear();
}

std::u16string CDSColumnTitle::GetTypeText() const {
    return u"ColumnTitle";
}

std::u16string CDSColumnTitle::GetTypeDisplayName() const {
    return marvane::GetLangText(23015);
}

// The position counts along the top level of the tree. An empty tree has to be caught first,
// because ClampIndex can't work with size 0.
CDSObject* CDSColumnTitle::FindChildByPathStep(const PathStep& step) {
    if (topLevel_.empty()) return nullptr;
    return topLevel_[static_cast<size_t>(ClampIndex(step.position, topLevel_.size()))];
}

// Goes over the top level and not over cells_, which holds nested cells too. Those are added by
// their group cell, below its own node.
void CDSColumnTitle::AddChildrenToExplorerTree(DSTreeItem parentItem) {
    for (CDSColumnTitleCell* cell : topLevel_) cell->AddToExplorerTree(parentItem);
}

void CDSColumnTitle::AddChildrenToInspectorList() {
    for (CDSColumnTitleCell* cell : topLevel_) cell->AddToInspectorList();
}

// Makes a cell owned by the flat list and tells it its parent, but does not enter it in any child
// list. The caller must add it to topLevel_ or to the parent's children, or the tree never reaches
// it.
CDSColumnTitleCell& CDSColumnTitle::NewTreeCell(CDSColumnTitleCell* parent, CDSColumn* column,
                                                bool group) {
    auto cell = std::make_unique<CDSColumnTitleCell>(*this, parent, column, group);
    CDSColumnTitleCell& made = *cell;
    cells_.push_back(std::move(cell));
    return made;
}

// The new cell goes to the end of the top level. The column must not have a title cell yet, since
// the constructor overwrites the column's link with the new cell.
CDSColumnTitleCell& CDSColumnTitle::NewColumnTitleCell(CDSColumn& column) {
    CDSColumnTitleCell& cell = NewTreeCell(nullptr, &column, false);
    topLevel_.push_back(&cell);
    return cell;
}

// The group cell starts without children at the end of the top level; SetTitleChildren or a copy
// from the engine fills it.
CDSColumnTitleCell& CDSColumnTitle::NewTitleGroupCell() {
    CDSColumnTitleCell& cell = NewTreeCell(nullptr, nullptr, true);
    topLevel_.push_back(&cell);
    return cell;
}

// The count is stored and not kept up to date by changes to the tree, so whoever changes the tree
// has to call this afterwards. UpdateColumnLayout compares the stored value with the new one.
int32_t CDSColumnTitle::RecountTitleRows() {
    rowCount_ = CountTitleRows(topLevel_, 0);
    return rowCount_;
}

void CDSColumnTitle::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSSection::CopyFromEngine(engine, copyScope);
    auto& s = EngineAs<CVXColumnTitle>(engine);
    RepeatStyle = s.RepeatStyle;
    BeforeHeaders = s.BeforeHeaders;
    if (copyScope != 1) return;
    for (int32_t i = 0; i < s.TitleCells.GetCount(); ++i) {
        CVXColumnTitleCell* engineCell = s.TitleCells.GetAt(i);
        // A group cell is made first and then builds its own nested cells while it reloads, so
        // this loop only deals with the top level.
        if (engineCell->GetGroupTitle()) {
            NewTitleGroupCell().ReloadFromEngine(*engineCell, copyScope);
            continue;
        }
        CDSColumn* column = grid_.DesignColumnOf(engineCell->GetColumn());
        // A column has one title cell in the design. A second engine cell for it, or a cell whose
        // column has no partner, is left out.
        if (!column || column->GetTitleCell()) continue;
        NewColumnTitleCell(*column).ReloadFromEngine(*engineCell, copyScope);
    }
    // The depth is known only when all nested cells are there, so the rows are counted after the
    // loop.
    RecountTitleRows();
}

// Writes the tree in its own order. Group cells are created anew in the engine, which is why the
// grid clears the old group titles before it calls this; column cells exist already with their
// engine columns and are only moved and filled.
void CDSColumnTitle::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSSection::CopyToEngine(engine, copyScope);
    auto& s = EngineAs<CVXColumnTitle>(engine);
    s.RepeatStyle = RepeatStyle;
    s.BeforeHeaders = BeforeHeaders;
    if (copyScope != 1) return;
    CVXDetailGrid* grid = s.GetDetailGrid();
    for (CDSColumnTitleCell* cell : topLevel_) {
        if (cell->IsGroup()) {
            if (CVXColumnTitleCell* target = grid->AddGroupTitle(cell->GetName().c_str(), u""))
                cell->SaveToEngine(*target, copyScope);
        } else if (CVXColumn* column = grid_.EngineColumnOf(cell->GetColumn())) {
            if (CVXColumnTitleCell* target = column->GetTitleCell()) {
                // Moving each cell to the end in turn gives the engine list the order of the tree.
                // With engine cells A, B and the design order B, A, moving B leaves A, B, and
                // moving A then gives B, A.
                s.MoveToEnd(target, s.TitleCells);
                cell->SaveToEngine(*target, copyScope);
            }
        }
    }
}

// ---- CDSColumnCell ------------------------------------------------------------------------------

CDSColumnCell::CDSColumnCell(CDSColumnSection& band, int32_t cellKind, int32_t imageIndex)
    : CDSCellBase(band, cellKind, imageIndex), band_(band) {
    // The cell starts with the band's colour, which is what lets PropagateBackColor recognise it
    // later as a cell that follows the band.
    BackColor = band.BackColor;
}

CDSObject* CDSColumnCell::GetParentObject() const {
    return &band_;
}

void CDSColumnCell::Select(bool extend) {
    IDesignerHost* host = GetHost();
    if (!host) return;
    // Selecting with extend works as a switch: a cell that is marked already leaves the selection,
    // and the view does not move.
    if (extend && GetSelectionMark() != 0) {
        host->RemoveFromSelection(*this);
        return;
    }
    host->SelectObject(*this, extend);
    // The column shows: a group cell's is its first leaf's, down the first children.
    const CDSColumnCell* cell = this;
    // For a content cell the cast gives null and the loop ends at once with the cell itself. For a
    // title cell it goes down until it meets one that is not a group.
    while (const auto* title = dynamic_cast<const CDSColumnTitleCell*>(cell)) {
        if (!title->IsGroup()) break;
        // An empty group has no column to bring into view; the selection made above still stands.
        if (title->Children().empty()) return;
        cell = title->Children().front();
    }
    if (cell->GetColumn()) GetGrid().EnsureColumnVisible(*cell->GetColumn());
}

// A change in one cell invalidates all bands of the grid, group sections included, and not just
// the cell's own band.
void CDSColumnCell::NotifyChanged() {
    GetGrid().InvalidateBands();
}

std::u16string CDSColumnCell::GetFullDisplayName() const {
    return band_.GetFullDisplayName() + u"." + GetDisplayName();
}

// A title cell takes neither summary boxes nor subreports. A content cell takes a subreport, and a
// summary box only while the grid is a cross table.
bool CDSColumnCell::CanAcceptControl(int32_t controlType) const {
    if (GetCellKind() == kColumnTitleCell)
        return controlType != vxctSummaryBox && controlType != vxctSubReport;
    return controlType != vxctSummaryBox || GetGrid().IsCrossTab;
}

int32_t CDSColumnCell::GetCellPosition() const {
    return band_.IndexOfCell(*this);
}

// Goes round at the end: with 4 cells, position 3 leads to (3 + 1) % 4 = 0. The test for 0 cells
// guards the division.
void CDSColumnCell::SelectNextCell() {
    const int32_t count = band_.GetCellCount();
    if (count == 0) return;
    band_.GetCell((GetCellPosition() + 1) % count)->Select(false);
}

// Going back from position 0 leads to the last cell. The test with <= also catches -1, the
// position of a cell that is not in the band.
void CDSColumnCell::SelectPreviousCell() {
    const int32_t count = band_.GetCellCount();
    if (count == 0) return;
    const int32_t p = GetCellPosition();
    band_.GetCell(p <= 0 ? count - 1 : p - 1)->Select(false);
}

void CDSColumnCell::ResetCellValues() {
    BackColor = band_.BackColor;
    BorderCustom = false;
    CanGrow = CanShrink = false;
    if (GetCellKind() == kColumnTitleCell) {
        // A title cell and its column share one visible state, so resetting the cell has to show
        // the column as well, in the same way as SetColumnVisibleLinked changes both. A group cell
        // has no column, hence the test.
        auto& title = static_cast<CDSColumnTitleCell&>(*this);
        title.Visible = true;
        if (column_) column_->Visible = true;
    }
}

// Judged by the place in the band's list and not by coordinates.
bool CDSColumnCell::IsAtRightEdge() const {
    return GetCellPosition() == band_.GetCellCount() - 1;
}

// The line counts only if it is switched on and its pen has a width; with width 0 the cell behaves
// as if there were no line.
bool CDSColumnCell::HasColumnLine() const {
    return GetGrid().ShowColLine && GetGrid().ColLinePen.width > 0;
}

bool CDSColumnCell::HasRowLine() const {
    return GetGrid().ShowRowLine && GetGrid().RowLinePen.width > 0;
}

DSPen CDSColumnCell::GetColumnLinePen() const {
    return GetGrid().ColLinePen;
}

DSPen CDSColumnCell::GetRowLinePen() const {
    return GetGrid().RowLinePen;
}

// ---- CDSColumnContentCell -----------------------------------------------------------------------

CDSColumnContentCell::CDSColumnContentCell(CDSColumnContent& band, CDSColumn& column)
    : CDSColumnCell(band, kColumnContentCell, kImageContentCell) {
    // Cell and column point at each other from here on. The column's former link is overwritten,
    // so callers that copy check first that the column has no content cell yet.
    column_ = &column;
    column.contentCell_ = this;
}

// The link is cleared only if it still leads to this cell, so the death of an old cell does not
// cut off a newer one. The column must still be alive at this point, and therefore cells are
// deleted before their column.
CDSColumnContentCell::~CDSColumnContentCell() {
    if (column_ && column_->contentCell_ == this) column_->contentCell_ = nullptr;
}

std::u16string CDSColumnContentCell::GetTypeText() const {
    return u"ColumnContentCell";
}

std::u16string CDSColumnContentCell::GetTypeDisplayName() const {
    return marvane::GetLangText(23009);
}

// The step hangs directly below the grid and skips the band; the grid resolves kind 15 with the
// position in the content band.
void CDSColumnContentCell::AppendObjectPath(ObjectPath& path) const {
    GetGrid().AppendObjectPath(path);
    path.push_back({15, 0, GetCellPosition()});
}

CVXObject* CDSColumnContentCell::CreateEngineObject() {
    CVXColumn* column = ScratchColumn(*this);
    return column ? column->GetContentCell() : nullptr;
}

// The cell has no name of its own: it shows the column's name, and Rename sends a new name to the
// column, which then notifies for both cells.
const std::u16string& CDSColumnContentCell::GetName() const {
    return column_ ? column_->GetName() : CDSObject::GetName();
}

void CDSColumnContentCell::Rename(const std::u16string& newName) {
    if (column_) column_->Rename(newName);
}

// Dropping a field binds the cell's box to it by name. The column's name stays, and a cell without
// a content box ignores the drop.
void CDSColumnContentCell::ApplyDataNode(CDSObject& node) {
    if (CDSTextBox* box = GetContentBox()) box->SetDataField(node.GetName());
}

// The title cell has the opposite test, so a node of any kind is taken either by content cells or
// by title cells, but not by both.
bool CDSColumnContentCell::CanTakeDataNode(int32_t kind) const {
    return kind == 1;
}

// Brings the cell to the state of holding a field box as its first control. A cell that starts
// with another kind of control is emptied completely; one that starts with a field box keeps its
// controls. Dock, back style and alignment are set in both cases, so a caller that wants another
// alignment sets it after this call.
void CDSColumnContentCell::EnsureContentBox() {
    // Deletion runs from the last control to the first and asks for the count each time, because
    // every call shortens the list.
    if (GetControlCount() > 0 && GetControl(0).GetControlType() != vxctFieldBox)
        while (GetControlCount() > 0) GetControl(GetControlCount() - 1).DeselectAndDelete();
    if (GetControlCount() == 0) CreateControl(vxctFieldBox);
    // The steps above leave a field box in first place, which this unchecked cast depends on.
    auto& box = static_cast<CDSTextBox&>(GetControl(0));
    box.Dock = vxdsFill;
    box.BackStyle = vxbkTransparent;
    box.SetTextAlign(vxtaMiddleLeft);
}

// ---- CDSColumnTitleCell -------------------------------------------------------------------------

CDSColumnTitleCell::CDSColumnTitleCell(CDSColumnTitle& band, CDSColumnTitleCell* parent,
                                       CDSColumn* column, bool group)
    : CDSColumnCell(band, kColumnTitleCell, kImageTitleCell), group_(group), parentCell_(parent) {
    // A group cell never takes a column, even if one is passed. For a leaf cell both links are
    // set, and they stay a pair until one of the two cells or columns goes.
    if (!group && column) {
        column_ = column;
        column->titleCell_ = this;
    }
}

// The same guard as in the content cell: only a link that still leads here is cleared, and the
// column must outlive the cell.
CDSColumnTitleCell::~CDSColumnTitleCell() {
    if (column_ && column_->titleCell_ == this) column_->titleCell_ = nullptr;
}

std::u16string CDSColumnTitleCell::GetTypeText() const {
    return u"ColumnTitleCell";
}

std::u16string CDSColumnTitleCell::GetTypeDisplayName() const {
    return marvane::GetLangText(23010);
}

// The position is that in the band's flat list, so nested cells have a path of their own without
// their group cells in it. The grid resolves kind 16 in the same list.
void CDSColumnTitleCell::AppendObjectPath(ObjectPath& path) const {
    GetGrid().AppendObjectPath(path);
    path.push_back({16, 0, GetCellPosition()});
}

// Column cells use a group title of the scratch grid as well, so no scratch column is needed for
// them.
CVXObject* CDSColumnTitleCell::CreateEngineObject() {
    CVXDetailGrid* grid = ScratchGrid(*this);
    return grid ? grid->AddGroupTitle(u"", u"") : nullptr;
}

// A cell that stands for a column shows the column's name; only a group cell stores one itself.
// Rename makes the same distinction, and both must agree or a new name would not show.
const std::u16string& CDSColumnTitleCell::GetName() const {
    return !group_ && column_ ? column_->GetName() : CDSObject::GetName();
}

void CDSColumnTitleCell::Rename(const std::u16string& newName) {
    if (!group_ && column_)
        column_->Rename(newName);
    else
        CDSObject::Rename(newName);
}

// Deleting a title cell that stands for a column means deleting the column, while a group cell
// goes by itself and leaves its columns in place.
CDSObject* CDSColumnTitleCell::GetDeleteTarget() {
    return group_ ? this : static_cast<CDSObject*>(column_);
}

// Does nothing for a column's cell, whose delete target is the column. For a group cell the call
// destroys this object, so no member may be used after it.
void CDSColumnTitleCell::RemoveFromParent() {
    if (group_) GetGrid().DeleteTitleGroupCell(*this, true);
}

void CDSColumnTitleCell::AddChildrenToExplorerTree(DSTreeItem parentItem) {
    CDSCellBase::AddChildrenToExplorerTree(parentItem);
    for (CDSColumnTitleCell* child : children_) child->AddToExplorerTree(parentItem);
}

void CDSColumnTitleCell::AddChildrenToInspectorList() {
    CDSCellBase::AddChildrenToInspectorList();
    for (CDSColumnTitleCell* child : children_) child->AddToInspectorList();
}

// The title text is that of a memo box in first place. Free cells, empty cells and cells that
// start with another control have no title text and give an empty string.
std::u16string CDSColumnTitleCell::GetTitleText() const {
    if (FreeCell || GetControlCount() == 0) return {};
    if (auto* memo = dynamic_cast<CDSMemoBox*>(&GetControl(0))) return memo->Text;
    return {};
}

// Applies under the same conditions as GetTitleText and otherwise does nothing. Equal text is left
// alone, which saves a new text layout and a repaint.
void CDSColumnTitleCell::SetTitleText(const std::u16string& text) {
    if (FreeCell || GetControlCount() == 0) return;
    if (auto* memo = dynamic_cast<CDSMemoBox*>(&GetControl(0)); memo && memo->Text != text) {
        memo->SetText(text);
        memo->DiscardTextLayoutAndInvalidate();
    }
}

void CDSColumnTitleCell::ApplyDataNode(CDSObject& node) {
    SetTitleText(node.GetName());
}

bool CDSColumnTitleCell::CanTakeDataNode(int32_t kind) const {
    return kind != 1;
}

void CDSColumnTitleCell::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    auto& c = EngineAs<CVXColumnTitleCell>(engine);
    // Only groups take the name from the cell. For a column's cell the name belongs to the column,
    // which has been copied before.
    if (group_) SetName(c.GetNameText());
    Height.SetUnitsY(c.Height, Factors(GetReport()));
    Visible = c.GetVisible();
    CDSCellBase::CopyFromEngine(engine, copyScope);
    // Nested cells follow only for a group, only in scope 1, and only when OmitsNestedTitleCells
    // does not ask to leave them out. The cell's own values are in place by then.
    if (group_ && copyScope == 1 && !OmitsNestedTitleCells(*this)) CopyChildrenFromEngine(c);
}

// Builds the nested cells of a group by recursion: each child is created with this cell as parent,
// entered in children_ and reloaded, and a child that is a group comes back here for its own
// children. The flat list of the band owns them all, whatever their depth.
void CDSColumnTitleCell::CopyChildrenFromEngine(CVXColumnTitleCell& engine) {
    CVXColumnTitleCells* subTitles = engine.GetSubTitles();
    if (!subTitles) return;
    auto& band = static_cast<CDSColumnTitle&>(band_);
    for (int32_t i = 0; i < subTitles->GetCount(); ++i) {
        CVXColumnTitleCell* child = subTitles->GetAt(i);
        CDSColumnTitleCell* cell = nullptr;
        if (child->GetGroupTitle()) {
            cell = &band.NewTreeCell(this, nullptr, true);
        } else {
            CDSColumn* column = GetGrid().DesignColumnOf(child->GetColumn());
            // Columns without a partner and columns that already have a title cell are passed
            // over, as at the top level, so that each column shows up in the tree once.
            if (!column || column->GetTitleCell()) continue;
            cell = &band.NewTreeCell(this, column, false);
        }
        children_.push_back(cell);
        cell->ReloadFromEngine(*child, 1);
    }
}

void CDSColumnTitleCell::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    auto& c = EngineAs<CVXColumnTitleCell>(engine);
    c.Height = Height.units;
    c.SetVisible(Visible);
    // The name of a column's cell is written with the column, so only a group sets it here.
    if (group_) c.SetOwnName(GetName());
    CDSCellBase::CopyToEngine(engine, copyScope);
    if (group_ && copyScope == 1 && !OmitsNestedTitleCells(*this)) CopyChildrenToEngine(c);
}

// The counterpart one level down of what the title band does for its top level: nested groups are
// created, and the title cells of columns are moved into this group's list. Children are visited
// in order and each goes to the end, so the engine list takes the order of children_.
void CDSColumnTitleCell::CopyChildrenToEngine(CVXColumnTitleCell& engine) {
    CVXColumnTitleCells* subTitles = engine.GetSubTitles();
    if (!subTitles) return;
    for (CDSColumnTitleCell* child : children_) {
        if (child->IsGroup()) {
            // The new engine group is filled by the same copy, which descends further if the child
            // has children.
            if (CVXColumnTitleCell* target = engine.AddSubGroupTitle(child->GetName().c_str(), u""))
                child->SaveToEngine(*target, 1);
        } else if (CVXColumn* column = GetGrid().EngineColumnOf(child->GetColumn())) {
            if (CVXColumnTitleCell* target = column->GetTitleCell()) {
                engine.GetColumnTitle()->MoveToEnd(target, *subTitles);
                child->SaveToEngine(*target, 1);
            }
        }
    }
}

// ---- Group sections -----------------------------------------------------------------------------

namespace detailgrid_detail {

// The one cell of a group header or footer. It leaves to its section which controls it accepts and
// which path kind its controls get, so that one class can serve both sections; only the class id
// is passed in.
class CDSGroupSectionCell : public CDSTrickCell {
public:
    CDSGroupSectionCell(CDSGroupSection& section, DSClassId classId)
        : CDSTrickCell(section, kGroupSectionCell, 0), classId_(classId), section_(section) {}
    DSClassId GetClassId() const override { return classId_; }
    int32_t GetControlPathKind() const override { return section_.GetSectionKind(); }
    bool CanAcceptControl(int32_t controlType) const override {
        return section_.AcceptsControlType(controlType);
    }
    // A header can draw itself across its occupied columns; if it reports that it has, the normal
    // painting is skipped so as not to draw over it. A footer fails the cast and is painted
    // normally.
    void Paint() override {
        auto* header = dynamic_cast<CDSGroupHeader*>(&section_);
        if (!header || !header->PaintOccupiedColumns()) CDSTrickCell::Paint();
    }

private:
    DSClassId classId_;
    CDSGroupSection& section_;
};

}  // namespace detailgrid_detail

CDSGroupSection::CDSGroupSection(CDSGroup& group, int32_t imageIndex)
    : CDSSingleCellSection(group.GetGrid().GetReport(), imageIndex), group_(group) {
    BackColor = group.GetGrid().BackColor;
    const CDSReport& report = group.GetGrid().GetReport();
    // Headers and footers start 1.2 cm high, converted to the report's unit.
    Height.SetUnitsY(ConvertCmToUnit(1.2, report.Unit), Factors(report));
}

CDSGroupSection::~CDSGroupSection() = default;

CDSObject* CDSGroupSection::GetParentObject() const {
    return &group_;
}

// Object type 15 stands for the header and the other type for the footer. Each call adds a group
// to the scratch grid and uses one of its two sections.
CVXObject* CDSGroupSection::CreateEngineObject() {
    CVXGroup* group = ScratchGroup(*this);
    if (!group) return nullptr;
    return GetObjectType() == 15 ? static_cast<CVXObject*>(&group->Header)
                                 : static_cast<CVXObject*>(&group->Footer);
}

// Header and footer share the group's name and store none. CDSGroup::Rename therefore notifies for
// them as well.
const std::u16string& CDSGroupSection::GetName() const {
    return group_.GetName();
}

uint32_t CDSGroupSection::GetBackColor() const {
    return group_.GetGrid().BackColor;
}

const marvane::CmvFont* CDSGroupSection::GetParentFont() const {
    return group_.GetGrid().GetFont();
}

// Gives 26 for the header and 27 for the footer; the section's cell reports this as the path kind
// of its controls.
int32_t CDSGroupSection::GetSectionKind() const {
    return GetObjectType() == 15 ? 26 : 27;
}

void CDSGroupSection::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSSingleCellSection::CopyFromEngine(engine, copyScope);
    auto& s = EngineAs<CVXGroupSection>(engine);
    CanGrow = s.GetCanGrow();
    CanShrink = s.GetCanShrink();
    NewPage = s.NewPage;
    NewPageColumn = s.NewPageColumn;
    PrintGridBorder = s.PrintGridBorder;
    HNewPageFixed = s.HNewPageFixed;
    RepeatOnPage = s.RepeatOnPage;
}

void CDSGroupSection::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSSingleCellSection::CopyToEngine(engine, copyScope);
    auto& s = EngineAs<CVXGroupSection>(engine);
    s.SetCanGrow(CanGrow);
    s.SetCanShrink(CanShrink);
    s.NewPage = NewPage;
    s.NewPageColumn = NewPageColumn;
    s.PrintGridBorder = PrintGridBorder;
    s.HNewPageFixed = HNewPageFixed;
    s.RepeatOnPage = RepeatOnPage;
}

CDSGroupHeader::CDSGroupHeader(CDSGroup& group)
    : CDSGroupSection(group, kImageHeader), CObjectAttachee(static_cast<CDSObject&>(*this)) {
    cell_ = std::make_unique<CDSGroupSectionCell>(*this, dsclass::kGroupHeaderCell);
}

// The list lets go of the columns before it is destroyed, so no column is left with a link to a
// dead header.
CDSGroupHeader::~CDSGroupHeader() {
    OccupiedColumns.DetachAll();
}

std::u16string CDSGroupHeader::GetTypeText() const {
    return u"GroupHeader";
}

std::u16string CDSGroupHeader::GetTypeDisplayName() const {
    return marvane::GetLangText(23011);
}

// The step carries the group's index and not a position of the header, since a group has exactly
// one. The grid finds the group with it and then picks the header by kind 18.
void CDSGroupHeader::AppendObjectPath(ObjectPath& path) const {
    group_.GetGrid().AppendObjectPath(path);
    path.push_back({18, 0, group_.GetGrid().GetGroupIndex(group_)});
}

void CDSGroupHeader::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSGroupSection::CopyFromEngine(engine, copyScope);
    auto& s = EngineAs<CVXGroupHeader>(engine);
    VAlign = s.VAlign;
    GroupKeepTogether = s.GroupKeepTogether;
    IncludeFooter = s.IncludeFooter;
    OccupyColumn = s.OccupyColumn;
    SameAsColumn = s.SameAsColumn;
    // The names resolve against the columns present at this moment. In a full copy the grid
    // assigns the list again at its end, when columns without a name have received one.
    OccupiedColumns.Assign(GetReport(), s.OccupiedColumns);
}

void CDSGroupHeader::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSGroupSection::CopyToEngine(engine, copyScope);
    auto& s = EngineAs<CVXGroupHeader>(engine);
    s.VAlign = VAlign;
    s.GroupKeepTogether = GroupKeepTogether;
    s.IncludeFooter = IncludeFooter;
    s.OccupyColumn = OccupyColumn;
    s.SameAsColumn = SameAsColumn;
    // The engine receives the list as text, not as links to columns.
    s.OccupiedColumns = OccupiedColumns.GetText();
}

// The header's links to columns live in OccupiedColumns, so this call and the three after it only
// forward to that list.
void CDSGroupHeader::ReleaseIfAttachedTo(CObjectAttacher& dying) {
    OccupiedColumns.ReleaseObject(dying);
}

void CDSGroupHeader::OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) {
    OccupiedColumns.OnColumnAdded(object, kind, key);
}

void CDSGroupHeader::Reattach() {
    OccupiedColumns.ReattachAll();
}

void CDSGroupHeader::Detach() {
    OccupiedColumns.DetachAll();
}

CDSGroupFooter::CDSGroupFooter(CDSGroup& group) : CDSGroupSection(group, kImageFooter) {
    cell_ = std::make_unique<CDSGroupSectionCell>(*this, dsclass::kGroupFooterCell);
}

std::u16string CDSGroupFooter::GetTypeText() const {
    return u"GroupFooter";
}

std::u16string CDSGroupFooter::GetTypeDisplayName() const {
    return marvane::GetLangText(23012);
}

void CDSGroupFooter::AppendObjectPath(ObjectPath& path) const {
    group_.GetGrid().AppendObjectPath(path);
    path.push_back({19, 0, group_.GetGrid().GetGroupIndex(group_)});
}

void CDSGroupFooter::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSGroupSection::CopyFromEngine(engine, copyScope);
    auto& s = EngineAs<CVXGroupFooter>(engine);
    PrintAtBottom = s.PrintAtBottom;
    AppendBlankRowExclude = s.AppendBlankRowExclude;
}

void CDSGroupFooter::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSGroupSection::CopyToEngine(engine, copyScope);
    auto& s = EngineAs<CVXGroupFooter>(engine);
    s.PrintAtBottom = PrintAtBottom;
    s.AppendBlankRowExclude = AppendBlankRowExclude;
}

// ---- CDSGroup -----------------------------------------------------------------------------------

CDSGroup::CDSGroup(CDSDetailGrid& grid)
    : CDSObject(&grid, &grid.GetReport(), kImageGroup),
      CObjectAttachee(static_cast<CDSObject&>(*this)),
      grid_(grid) {
    // Both sections live as long as the group, so the other methods use them without a null test.
    header_ = std::make_unique<CDSGroupHeader>(*this);
    footer_ = std::make_unique<CDSGroupFooter>(*this);
}

// The field links go first, then the sections; the header drops its column links in its own
// destructor.
CDSGroup::~CDSGroup() {
    ByFields.DetachAll();
    footer_.reset();
    header_.reset();
}

std::u16string CDSGroup::GetTypeText() const {
    return u"Group";
}

std::u16string CDSGroup::GetTypeDisplayName() const {
    return marvane::GetLangText(23013);
}

void CDSGroup::AppendObjectPath(ObjectPath& path) const {
    grid_.AppendObjectPath(path);
    path.push_back({17, 0, grid_.GetGroupIndex(*this)});
}

void CDSDetailGrid::Select(bool extend) {
    if (IDesignerHost* host = GetHost()) host->SelectObject(*this, extend);
}

void CDSGroup::Select(bool extend) {
    if (IDesignerHost* host = GetHost()) host->SelectObject(*this, extend);
}

void CDSGroup::MoveToPosition(int32_t position) {
    grid_.MoveGroup(*this, position);
}

CVXObject* CDSGroup::CreateEngineObject() {
    return ScratchGroup(*this);
}

// The sections show the group's name, so each of them is announced along with the group.
void CDSGroup::Rename(const std::u16string& newName) {
    CDSObject::Rename(newName);
    NotifyHost(kChangeName, this);
    NotifyHost(kChangeName, header_.get());
    NotifyHost(kChangeName, footer_.get());
}

void CDSGroup::AddChildrenToExplorerTree(DSTreeItem parentItem) {
    header_->AddToExplorerTree(parentItem);
    footer_->AddToExplorerTree(parentItem);
}

void CDSGroup::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyFromEngine(engine, copyScope);
    auto& g = EngineAs<CVXGroup>(engine);
    SetName(g.Name);
    SortAsc = g.SortAsc;
    PageGroup = g.PageGroup;
    LimitsPerPage = g.LimitsPerPage;
    GroupBeginScript = g.GroupBeginScript;
    GroupEndScript = g.GroupEndScript;
    // Outside scope 1 the sections with their controls stay as they are, and only the group's own
    // values change.
    if (copyScope == 1) {
        header_->ReloadFromEngine(g.Header, copyScope);
        footer_->ReloadFromEngine(g.Footer, copyScope);
    }
    // The field names are looked up in the grid's recordset, which must be loaded by then. The
    // grid's CopyFromEngine reloads the recordset before it makes the groups.
    ByFields.Assign(grid_.GetRecordset(), g.ByFields);
    SortSummaryBox = g.SortSummaryBox;
}

void CDSGroup::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyToEngine(engine, copyScope);
    auto& g = EngineAs<CVXGroup>(engine);
    g.Name = GetName();
    g.PageGroup = PageGroup;
    g.LimitsPerPage = LimitsPerPage;
    g.ByFields = ByFields.GetText();
    g.SortSummaryBox = SortSummaryBox;
    g.SortAsc = SortAsc;
    g.GroupBeginScript = GroupBeginScript;
    g.GroupEndScript = GroupEndScript;
    if (copyScope == 1) {
        header_->SaveToEngine(g.Header, copyScope);
        footer_->SaveToEngine(g.Footer, copyScope);
    }
}

void CDSGroup::RemoveFromParent() {
    grid_.DeleteGroup(*this);
}

// The group restores its field links and has the header restore its column links. BeforeLoad
// undoes both in the same order, so the two methods have to be kept in step.
void CDSGroup::AfterLoad() {
    Reattach();
    header_->AfterLoad();
}

void CDSGroup::BeforeLoad() {
    Detach();
    header_->BeforeLoad();
}

// The group's own links are those to its fields; this call and the next three work on ByFields, as
// the header's do on its columns.
void CDSGroup::ReleaseIfAttachedTo(CObjectAttacher& dying) {
    ByFields.ReleaseObject(dying);
}

void CDSGroup::OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) {
    ByFields.OnFieldAdded(object, kind, key);
}

void CDSGroup::Reattach() {
    ByFields.ReattachAll();
}

void CDSGroup::Detach() {
    ByFields.DetachAll();
}

// ---- CDSDetailGrid ------------------------------------------------------------------------------

CDSDetailGrid::CDSDetailGrid(CDSReport& report)
    : CDSObject(&report, &report, kImageGrid),
      CDSBand(static_cast<CDSObject&>(*this)),
      CObjectAttachee(static_cast<CDSObject&>(*this)),
      BackColor(report.BackColor),
      report_(report),
      columnsNode_(report, kImageColumns, 1002, u"Columns", 23016),
      groupsNode_(report, kImageGroups, 1003, u"Groups", 23017) {
    Border.ownerKind = 1;
    Border.styles = 15;
    // The bands read the grid's BackColor and report in their constructors. Both are set in the
    // initializer list above, so the parts can be built here, although the grid itself is still
    // under construction.
    content_ = std::make_unique<CDSColumnContent>(*this);
    title_ = std::make_unique<CDSColumnTitle>(*this);
    recordset_ = std::make_unique<CDSRecordset>(*this, report);
    crossTab_ = std::make_unique<CDSCrossTab>(*this);
}

// The order matters: title and content cells clear the links in their columns when they die, and
// group headers let go of their occupied columns, so bands and groups must be gone before columns_
// is cleared.
CDSDetailGrid::~CDSDetailGrid() {
    crossTab_.reset();
    recordset_.reset();
    title_.reset();
    content_.reset();
    groups_.clear();
    columns_.clear();
}

// The report destroys this grid in the call, so nothing may follow it.
void CDSDetailGrid::RemoveFromParent() {
    report_.DeleteDetailGrid();
}

CVXObject* CDSDetailGrid::CreateEngineObject() {
    return ScratchGrid(*this);
}

std::u16string CDSDetailGrid::GetTypeText() const {
    return u"DetailGrid";
}

std::u16string CDSDetailGrid::GetTypeDisplayName() const {
    return marvane::GetLangText(23007);
}

// Turns a path step back into an object; the kinds are those written by the AppendObjectPath
// methods. Positions are clamped, so a path recorded when there were more objects still finds a
// neighbour: position 5 among 3 columns gives the third. Without columns or groups the result is
// null, while an empty band stands in for its missing cell.
CDSObject* CDSDetailGrid::FindChildByPathStep(const PathStep& step) {
    const auto clamp = [&](size_t size) {
        return static_cast<size_t>(ClampIndex(step.position, size));
    };
    switch (step.kind) {
        case 10:
            return recordset_.get();
        case 12:
            return columns_.empty() ? nullptr : columns_[clamp(columns_.size())].get();
        case 13:
            return content_.get();
        case 14:
            return title_.get();
        case 15:
            if (content_->GetCellCount() == 0) return content_.get();
            return content_->GetCell(
                static_cast<int32_t>(clamp(static_cast<size_t>(content_->GetCellCount()))));
        case 16:
            if (title_->GetCellCount() == 0) return title_.get();
            return title_->GetCell(
                static_cast<int32_t>(clamp(static_cast<size_t>(title_->GetCellCount()))));
        // Group, header and footer steps all carry the group's index; the kind then decides which
        // of the three is returned.
        case 17:
        case 18:
        case 19: {
            if (groups_.empty()) return nullptr;
            CDSGroup& group = *groups_[clamp(groups_.size())];
            if (step.kind == 18) return &group.GetHeader();
            if (step.kind == 19) return &group.GetFooter();
            return &group;
        }
        case 20:
            return crossTab_.get();
        default:
            return nullptr;
    }
}

void CDSDetailGrid::AddChildrenToExplorerTree(DSTreeItem parentItem) {
    DSTreeItem columns = columnsNode_.AddSelfToExplorerTree(parentItem);
    for (auto& column : columns_) column->AddToExplorerTree(columns);
    content_->AddToExplorerTree(parentItem);
    title_->AddToExplorerTree(parentItem);
    DSTreeItem groups = groupsNode_.AddSelfToExplorerTree(parentItem);
    for (auto& group : groups_) group->AddToExplorerTree(groups);
    recordset_->AddToExplorerTree(parentItem);
    // The cross table object exists in every grid, but it is listed only while the grid is one.
    // The inspector list follows the same rule.
    if (IsCrossTab) crossTab_->AddToExplorerTree(parentItem);
}

void CDSDetailGrid::AddChildrenToInspectorList() {
    for (auto& column : columns_) column->AddToInspectorList();
    content_->AddToInspectorList();
    title_->AddToInspectorList();
    for (auto& group : groups_) group->AddToInspectorList();
    recordset_->AddToInspectorList();
    if (IsCrossTab) crossTab_->AddToInspectorList();
}

// Without a font of its own the grid shows the report's, and its bands take over whichever is
// returned here.
const marvane::CmvFont* CDSDetailGrid::GetFont() const {
    return font_ ? font_.get() : report_.GetFont();
}

// The grid takes ownership, and null means going back to the report's font. Cells without their
// own font inherit this one, so every band has to lay out its text again.
void CDSDetailGrid::SetFont(std::unique_ptr<marvane::CmvFont> font) {
    font_ = std::move(font);
    MarkBandsForRelayout();
}

// The caller becomes the owner. The move leaves font_ null, so the bands are laid out again with
// the report's font.
std::unique_ptr<marvane::CmvFont> CDSDetailGrid::DetachFont() {
    std::unique_ptr<marvane::CmvFont> font = std::move(font_);
    MarkBandsForRelayout();
    return font;
}

void CDSDetailGrid::CollectBindingRecords(std::vector<BindingRecord>& records) {
    for (auto& column : columns_) column->CollectBindingRecords(records);
    recordset_->CollectBindingRecords(records);
}

IBindTarget* CDSDetailGrid::FindColumnByName(const std::u16string& name) {
    const int32_t index = FindColumnIndex(name);
    return index < 0 ? nullptr : columns_[static_cast<size_t>(index)].get();
}

IFieldContainer* CDSDetailGrid::GetRecordset() {
    return recordset_.get();
}

// A column that is not in the grid gives the column count and not -1. Callers test with >=
// GetColumnCount(), unlike those of FindColumnIndex.
int32_t CDSDetailGrid::IndexOfColumn(const CDSColumn& column) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].get() == &column) return static_cast<int32_t>(i);
    return GetColumnCount();
}

// Follows the same convention as IndexOfColumn: the group count means not found.
int32_t CDSDetailGrid::GetGroupIndex(const CDSGroup& group) const {
    for (size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].get() == &group) return static_cast<int32_t>(i);
    return GetGroupCount();
}

// Upper and lower case are treated as equal and the first match wins; -1 means that no column has
// the name.
int32_t CDSDetailGrid::FindColumnIndex(const std::u16string& name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (marvane::StringCompareNoCase(columns_[i]->GetName(), name) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// Going over the title cells covers column names and title group names at once, because a column's
// cell answers with the column's name. A new name thus differs from both kinds.
std::u16string CDSDetailGrid::NewColumnName() const {
    DSNewName name(u"Column");
    for (int32_t i = 0; i < title_->GetCellCount(); ++i)
        name.Consider(title_->GetCell(i)->GetName());
    return name.Result();
}

// Creates a column at the end together with its content cell and title cell, so that every column
// has both. With notify false the caller has to run UpdateColumnLayout and send the notifications
// itself, which allows several columns to be added with one update.
CDSColumn& CDSDetailGrid::InsertColumn(bool notify) {
    auto owned = std::make_unique<CDSColumn>(*this);
    CDSColumn& column = *owned;
    // The name is needed before the title cell exists, since the title text is taken from it
    // further down.
    column.SetName(NewColumnName());
    columns_.push_back(std::move(owned));
    CDSColumnContentCell& content = content_->NewContentCell(column);
    content.FreeCell = false;
    content.EnsureContentBox();
    CDSColumnTitleCell& title = title_->NewColumnTitleCell(column);
    // FreeCell has to be off and a box present before the text is set; SetTitleText does nothing
    // otherwise.
    title.FreeCell = false;
    title.EnsureContentBox();
    title.SetTitleText(column.GetName());
    // Titles are centred. This must come after EnsureContentBox, which may set an alignment of its
    // own.
    if (CDSTextBox* box = title.GetContentBox()) box->SetTextAlign(vxtaMiddleCenter);
    if (notify) {
        UpdateColumnLayout();
        NotifyHost(kChangeLayout, &columnsNode_);
        NotifyHost(kChangeLayout, title_.get());
        NotifyHost(kChangeLayout, content_.get());
    }
    return column;
}

CDSColumnTitleCell& CDSDetailGrid::AddTitleGroupCell() {
    // The name is chosen while the new cell is not yet in the band, so the cell does not take part
    // in the search for its own name.
    const std::u16string name = NewColumnName();
    CDSColumnTitleCell& cell = title_->NewTitleGroupCell();
    cell.SetName(name);
    if (cell.FreeCell) {
        cell.FreeCell = false;
        cell.EnsureContentBox();
    }
    cell.SetTitleText(name);
    NotifyHost(kChangeLayout, title_.get());
    return cell;
}

// The new group goes to the end of the list. Adding and naming it happen between the report's two
// section change calls, which have to stay paired.
CDSGroup& CDSDetailGrid::AddGroup() {
    report_.BeginSectionChange();
    groups_.push_back(std::make_unique<CDSGroup>(*this));
    CDSGroup& group = *groups_.back();
    group.SetName(report_.NewGroupName());
    report_.EndSectionChange();
    return group;
}

// The title tree decides the order: columns_ and the content cells are rearranged to match its
// leaves from left to right. With columns A, B, C and a tree of C followed by a group of A and B,
// both lists become C, A, B. An order set in columns_ alone is therefore replaced by the next
// call.
void CDSDetailGrid::SyncColumnsFromTitleTree() {
    std::vector<CDSColumn*> order;
    CollectTitleTreeColumns(title_->TopLevel(), order);
    // Columns the tree does not reach keep their place after the others (the tree always
    // reaches every column while the invariants hold).
    for (auto& column : columns_)
        if (std::find(order.begin(), order.end(), column.get()) == order.end())
            order.push_back(column.get());
    // Ownership moves out of columns_ and back in, one column at a time. Every column is in the
    // order list exactly once, so none is lost; the emptied pointers in the old list no longer
    // match anything.
    std::vector<std::unique_ptr<CDSColumn>> owned = std::exchange(columns_, {});
    for (CDSColumn* column : order)
        for (auto& c : owned)
            if (c.get() == column) columns_.push_back(std::move(c));
    // The content cells follow the new column order in the same way.
    std::vector<std::unique_ptr<CDSCellRoot>> cells = content_->TakeCells();
    for (auto& column : columns_)
        for (auto& c : cells)
            if (c && c.get() == column->GetContentCell()) content_->PutCell(std::move(c));
    // Cells that no column claims are put back at the end, because leaving them in the local list
    // would destroy them.
    for (auto& c : cells)
        if (c) content_->PutCell(std::move(c));
}

// To be called after any change to the columns or the title tree. The old row count is read before
// the recount; only if it differs is the whole designer repainted, and otherwise invalidating the
// bands is enough.
void CDSDetailGrid::UpdateColumnLayout() {
    SyncColumnsFromTitleTree();
    const int32_t rows = title_->GetTitleRowCount();
    if (title_->RecountTitleRows() != rows && GetHost()) GetHost()->RepaintDesigner();
    InvalidateBands();
}

void CDSDetailGrid::MoveColumn(CDSColumn& column, int32_t position) {
    const int32_t from = IndexOfColumn(column);
    // An index equal to the count means the column is not in this grid, and nothing is moved.
    if (from >= GetColumnCount()) return;
    std::unique_ptr<CDSColumn> owned = std::move(columns_[static_cast<size_t>(from)]);
    columns_.erase(columns_.begin() + from);
    // The position counts in the list without the moved column. Moving A in A, B, C, D to 2 leaves
    // B, C, D and gives B, C, A, D. Too large a position means the end, since the clamp allows the
    // shortened count itself.
    const int32_t to = std::clamp(position, 0, GetColumnCount());
    columns_.insert(columns_.begin() + to, std::move(owned));
}

void CDSDetailGrid::MoveGroup(CDSGroup& group, int32_t position) {
    const int32_t from = GetGroupIndex(group);
    // This exit lies before the section change begins, so that BeginSectionChange never runs
    // without its end.
    if (from >= GetGroupCount()) return;
    report_.BeginSectionChange();
    std::unique_ptr<CDSGroup> owned = std::move(groups_[static_cast<size_t>(from)]);
    groups_.erase(groups_.begin() + from);
    // As with columns, the position refers to the list after the group has been taken out.
    groups_.insert(groups_.begin() + std::clamp(position, 0, GetGroupCount()), std::move(owned));
    report_.EndSectionChange();
}

void CDSDetailGrid::DeleteGroup(CDSGroup& group) {
    const int32_t at = GetGroupIndex(group);
    if (at >= GetGroupCount()) return;
    report_.BeginSectionChange();
    // Destroys the group with its header and footer; the reference passed in is dead from here on.
    groups_.erase(groups_.begin() + at);
    report_.EndSectionChange();
}

// Takes the pointer out of whichever child list holds it, searching the groups depth first. The
// cell stays alive, as the band owns it, and its parent link is not changed; the caller sets that
// or deletes the cell.
bool CDSDetailGrid::RemoveTitleCellFromTree(std::vector<CDSColumnTitleCell*>& list,
                                            CDSColumnTitleCell& cell) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == &cell) {
            list.erase(it);
            // The erase has made the iterator invalid, so the loop must not go on.
            return true;
        }
        if ((*it)->IsGroup() && RemoveTitleCellFromTree((*it)->Children(), cell)) return true;
    }
    return false;
}

// Order is essential: the tree forgets the title cell before the cell is destroyed, and both cells
// die before the column, because their destructors write to it. The column reference is dead after
// the erase. With notify false the layout update is left to the caller.
void CDSDetailGrid::DeleteColumn(CDSColumn& column, bool notify) {
    if (CDSColumnTitleCell* title = column.GetTitleCell()) {
        RemoveTitleCellFromTree(title_->TopLevel(), *title);
        title_->DeleteCell(*title);
    }
    if (CDSColumnContentCell* content = column.GetContentCell()) content_->DeleteCell(*content);
    const int32_t index = IndexOfColumn(column);
    if (index < GetColumnCount()) columns_.erase(columns_.begin() + index);
    if (notify) {
        NotifyHost(kChangeLayout, title_.get());
        NotifyHost(kChangeLayout, content_.get());
        NotifyHost(kChangeLayout, &columnsNode_);
        UpdateColumnLayout();
    }
}

// Deletes several columns with one round of notifications and one layout update at the end. Null
// entries and columns of another grid are passed over, and if nothing was deleted nobody is
// notified.
void CDSDetailGrid::DeleteColumns(const std::vector<CDSColumn*>& columns) {
    bool deleted = false;
    for (CDSColumn* column : columns)
        if (column && IndexOfColumn(*column) < GetColumnCount()) {
            DeleteColumn(*column, false);
            deleted = true;
        }
    if (!deleted) return;
    NotifyHost(kChangeLayout, title_.get());
    NotifyHost(kChangeLayout, content_.get());
    NotifyHost(kChangeLayout, &columnsNode_);
    UpdateColumnLayout();
}

// The commands are an optional side of the host; null comes back without a host or when the host
// does not offer them.
IDSDetailGridCommands* CDSDetailGrid::GetCommands() const {
    return dynamic_cast<IDSDetailGridCommands*>(GetHost());
}

// Dissolves a group cell: its children take its place in the same list and order, and no column is
// deleted. In A, G, D with B and C inside G, the children go in before G, giving A, B, C, G, D,
// and then G leaves.
void CDSDetailGrid::DeleteTitleGroupCell(CDSColumnTitleCell& cell, bool notify) {
    CDSColumnTitleCell* parent = cell.GetParentCell();
    std::vector<CDSColumnTitleCell*>& list = parent ? parent->Children() : title_->TopLevel();
    // The children are taken out of the cell first, so they are no longer reachable through it
    // when it is searched for and deleted.
    const std::vector<CDSColumnTitleCell*> children = std::exchange(cell.Children(), {});
    auto at = std::find(list.begin(), list.end(), &cell);
    if (at != list.end()) {
        for (CDSColumnTitleCell* child : children) child->SetParentCell(parent);
        list.insert(at, children.begin(), children.end());
        // The insert has made the iterator invalid, so the cell is looked up again instead of
        // being erased through it.
        RemoveTitleCellFromTree(list, cell);
    } else {
        // A cell outside the tree: its children go to the end of the top level.
        RemoveTitleCellFromTree(title_->TopLevel(), cell);
        for (CDSColumnTitleCell* child : children) child->SetParentCell(nullptr);
        title_->TopLevel().insert(title_->TopLevel().end(), children.begin(), children.end());
    }
    title_->DeleteCell(cell);
    NotifyHost(kChangeLayout, title_.get());
    if (notify) UpdateColumnLayout();
}

// Moves cells into a group cell, behind the children it already has: a group holding X that is
// given A and B ends up with X, A, B. A cell that is already a child of the group moves to the
// end.
bool CDSDetailGrid::SetTitleChildren(CDSColumnTitleCell& cell,
                                     const std::vector<CDSColumnTitleCell*>& children) {
    // All tests run before the first change, so a refusal leaves the tree as it was. Refused are a
    // target that is no group, cells that are not in this title band, and a child that is the
    // target or contains it, which would close a loop in the tree.
    if (!cell.IsGroup() || title_->IndexOfCell(cell) < 0) return false;
    for (CDSColumnTitleCell* child : children)
        if (!child || title_->IndexOfCell(*child) < 0 || IsInSubtree(*child, cell)) return false;
    for (CDSColumnTitleCell* child : children) {
        // Each cell leaves its old place before it is appended, so it is never in two lists at
        // once.
        RemoveTitleCellFromTree(title_->TopLevel(), *child);
        cell.Children().push_back(child);
        child->SetParentCell(&cell);
    }
    UpdateColumnLayout();
    NotifyHost(kChangeLayout, title_.get());
    return true;
}

// Keeps column and title cell on the same visible state; the early return needs both to have it
// already. Nothing is repainted or notified here, so that is up to the caller.
void CDSDetailGrid::SetColumnVisibleLinked(CDSColumn& column, bool visible) {
    CDSColumnTitleCell* title = column.GetTitleCell();
    if (column.Visible == visible && (!title || title->Visible == visible)) return;
    column.Visible = visible;
    if (title) title->Visible = visible;
}

void CDSDetailGrid::InvalidateBands() {
    title_->Invalidate();
    content_->Invalidate();
    for (auto& group : groups_) {
        group->GetHeader().Invalidate();
        group->GetFooter().Invalidate();
    }
}

void CDSDetailGrid::MarkBandsForRelayout() {
    title_->MarkForRelayout();
    content_->MarkForRelayout();
    for (auto& group : groups_) {
        group->GetHeader().MarkForRelayout();
        group->GetFooter().MarkForRelayout();
    }
}

// Counts visible columns only and in device units: 80, a hidden 60 and 100 give 180.
int32_t CDSDetailGrid::GetTotalColumnWidth() const {
    int32_t width = 0;
    for (const auto& column : columns_)
        if (column->Visible) width += column->Width.device;
    return width;
}

// Converts the stored lengths and works out the device values again from the result. The factors
// come from the report, so they must already fit toUnit when this is called.
void CDSDetailGrid::ConvertLengthUnits(int32_t fromUnit, int32_t toUnit) {
    title_->ConvertUnits(fromUnit, toUnit);
    content_->ConvertUnits(fromUnit, toUnit);
    for (auto& column : columns_)
        column->Width.SetUnitsX(ConvertLengthUnit(column->Width.units, fromUnit, toUnit),
                                Factors(report_));
    PageColumnSpacing.SetUnitsX(ConvertLengthUnit(PageColumnSpacing.units, fromUnit, toUnit),
                                Factors(report_));
    for (auto& group : groups_) {
        group->GetHeader().ConvertUnits(fromUnit, toUnit);
        group->GetFooter().ConvertUnits(fromUnit, toUnit);
    }
}

// Visits the grid, then its recordset and cross table, the columns, both bands with their cells
// and controls, and the groups. Title cells come from the flat list, so nested ones are met once
// each. The loops run over the live lists, so a visitor must not add or delete columns, cells or
// groups.
void CDSDetailGrid::ForEachObject(DSObjectVisitor visitor, void* context) {
    visitor(*this, context);
    visitor(*recordset_, context);
    visitor(*crossTab_, context);
    for (auto& column : columns_) visitor(*column, context);
    for (CDSColumnSection* band : {static_cast<CDSColumnSection*>(title_.get()),
                                   static_cast<CDSColumnSection*>(content_.get())}) {
        visitor(*band, context);
        for (int32_t i = 0; i < band->GetCellCount(); ++i) {
            CDSCellRoot& cell = *band->GetCell(i);
            visitor(cell, context);
            for (size_t c = 0; c < cell.GetControlCount(); ++c)
                visitor(cell.GetControl(c), context);
        }
    }
    for (auto& group : groups_) {
        visitor(*group, context);
        report_.ForEachObjectInSection(group->GetHeader(), visitor, context);
        report_.ForEachObjectInSection(group->GetFooter(), visitor, context);
    }
}

// copyPairs_ is filled only while a full copy is running, in either direction; outside one, this
// gives null for every column.
CDSColumn* CDSDetailGrid::DesignColumnOf(const CVXColumn* engineColumn) const {
    if (!engineColumn) return nullptr;
    for (const auto& [engine, design] : copyPairs_)
        if (engine == engineColumn) return design;
    return nullptr;
}

CVXColumn* CDSDetailGrid::EngineColumnOf(const CDSColumn* column) const {
    if (!column) return nullptr;
    for (const auto& [engine, design] : copyPairs_)
        if (design == column) return const_cast<CVXColumn*>(engine);
    return nullptr;
}

// Gives each column the cells that a copy did not bring, so that the rule of one content cell and
// one title cell per column holds. Columns must have their names by then, as the title text is
// taken from them.
void CDSDetailGrid::CompleteColumnCells() {
    for (auto& column : columns_) {
        if (!column->GetContentCell()) {
            CDSColumnContentCell& cell = content_->NewContentCell(*column);
            cell.FreeCell = false;
            cell.EnsureContentBox();
        }
        if (!column->GetTitleCell()) {
            CDSColumnTitleCell& cell = title_->NewColumnTitleCell(*column);
            cell.FreeCell = false;
            cell.EnsureContentBox();
            cell.SetTitleText(column->GetName());
        }
    }
}

void CDSDetailGrid::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    auto& g = EngineAs<CVXDetailGrid>(engine);
    CDSObject::CopyFromEngine(engine, copyScope);
    // Kept before IsCrossTab is overwritten, so that the change can be noticed below.
    const bool wasCrossTab = IsCrossTab;
    report_.CopyFontFromEngine(g.Font, font_);
    BackColor = g.BackColor;
    FixCols = g.FixCols;
    CenterView = g.CenterView;
    ShowColLine = g.ShowColLine;
    ShowRowLine = g.ShowRowLine;
    BorderPrintType = g.BorderPrintType;
    GridLinePrintType = g.GridLinePrintType;
    PageColumnCount = g.PageColumnCount;
    PageColumnDirection = g.PageColumnDirection;
    PageColumnGroupNA = g.PageColumnGroupNA;
    PrintAdaptMethod = g.PrintAdaptMethod;
    PrintAdaptRepeat = g.PrintAdaptRepeat;
    PrintAdaptFitText = g.PrintAdaptFitText;
    PrintAdaptRFCStep = g.PrintAdaptRFCStep;
    PrintAdaptTryToOnePage = g.PrintAdaptTryToOnePage;
    NewPage = g.NewPage;
    AppendBlankRow = g.AppendBlankRow;
    AppendBlankRowAtLast = g.AppendBlankRowAtLast;
    AppendBlankCol = g.AppendBlankCol;
    AppendBlankColWidth = g.AppendBlankColWidth;
    GrowToBottom = g.GrowToBottom;
    DetailToLastPage = g.DetailToLastPage;
    IsCrossTab = g.GetIsCrossTab();
    CopyBorderFromEngine(g.Border);
    CopyPenFromEngine(g.ColLinePen, ColLinePen);
    CopyPenFromEngine(g.RowLinePen, RowLinePen);
    PageColumnSpacing.SetUnitsX(g.PageColumnSpacing, Factors(report_));
    // A copy without children stops here. The cross table node depends on IsCrossTab, so a changed
    // value has to be announced as a change of layout.
    if (copyScope != 1) {
        if (IsCrossTab != wasCrossTab) NotifyHost(kChangeLayout, this);
        return;
    }
    // The recordset comes first, because the groups look up their fields in it.
    if (g.GetRecordset()) recordset_->ReloadFromEngine(*g.GetRecordset(), copyScope);
    copyPairs_.clear();
    // The columns must exist before the bands are copied: each pair lets a band find the design
    // column that belongs to an engine cell's column.
    for (int32_t i = 0; i < g.Columns.GetCount(); ++i) {
        columns_.push_back(std::make_unique<CDSColumn>(*this));
        columns_.back()->ReloadFromEngine(*g.Columns.GetAt(i), copyScope);
        copyPairs_.emplace_back(g.Columns.GetAt(i), columns_.back().get());
    }
    for (int32_t i = 0; i < g.Groups.GetCount(); ++i) {
        groups_.push_back(std::make_unique<CDSGroup>(*this));
        groups_.back()->ReloadFromEngine(*g.Groups.GetAt(i), copyScope);
    }
    content_->ReloadFromEngine(g.ColumnContent, copyScope);
    title_->ReloadFromEngine(g.ColumnTitle, copyScope);
    // The pairs hold pointers into the engine grid and are dropped as soon as the bands are done,
    // so that none outlives the copy.
    copyPairs_.clear();
    // Naming waits until the title cells are there, because NewColumnName searches those. A name
    // given to one column is then seen when the next is named.
    for (auto& column : columns_)
        if (column->GetName().empty()) column->SetName(NewColumnName());
    // The last steps build on each other: missing cells are made, then the lists are ordered by
    // the now complete tree, and then its rows are counted.
    CompleteColumnCells();
    SyncColumnsFromTitleTree();
    title_->RecountTitleRows();
    // The group headers' column lists resolve once every column is there and named.
    for (int32_t i = 0; i < g.Groups.GetCount() && i < GetGroupCount(); ++i)
        GetGroup(i).GetHeader().OccupiedColumns.Assign(report_,
                                                       g.Groups.GetAt(i)->Header.OccupiedColumns);
    // So do the cross table's.
    if (IsCrossTab && g.GetCrossTab()) crossTab_->ReloadFromEngine(*g.GetCrossTab(), copyScope);
}

void CDSDetailGrid::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    auto& g = EngineAs<CVXDetailGrid>(engine);
    CDSObject::CopyToEngine(engine, copyScope);
    CDSReport::CopyFontToEngine(font_.get(), report_.GetFont(), g.Font);
    g.BackColor = BackColor;
    g.FixCols = FixCols;
    g.CenterView = CenterView;
    g.ShowColLine = ShowColLine;
    g.ShowRowLine = ShowRowLine;
    g.BorderPrintType = BorderPrintType;
    g.GridLinePrintType = GridLinePrintType;
    g.PageColumnCount = PageColumnCount;
    g.PageColumnDirection = PageColumnDirection;
    g.PageColumnGroupNA = PageColumnGroupNA;
    g.PrintAdaptMethod = PrintAdaptMethod;
    g.PrintAdaptRepeat = PrintAdaptRepeat;
    g.PrintAdaptFitText = PrintAdaptFitText;
    g.PrintAdaptRFCStep = PrintAdaptRFCStep;
    g.PrintAdaptTryToOnePage = PrintAdaptTryToOnePage;
    g.NewPage = NewPage;
    g.AppendBlankRow = AppendBlankRow;
    g.AppendBlankRowAtLast = AppendBlankRowAtLast;
    g.AppendBlankCol = AppendBlankCol;
    g.AppendBlankColWidth = AppendBlankColWidth;
    g.GrowToBottom = GrowToBottom;
    g.DetailToLastPage = DetailToLastPage;
    g.PageColumnSpacing = PageColumnSpacing.units;
    CopyBorderToEngine(g.Border);
    CopyPenToEngine(ColLinePen, g.ColLinePen);
    CopyPenToEngine(RowLinePen, g.RowLinePen);
    // The engine's switch is applied only on a real change, and before the cross table is saved,
    // which needs the engine's cross table to be there.
    if (IsCrossTab != g.GetIsCrossTab()) {
        g.SetIsCrossTab(IsCrossTab);
        g.ApplyIsCrossTab();
    }
    if (copyScope != 1) return;
    if (g.GetRecordset()) recordset_->SaveToEngine(*g.GetRecordset(), copyScope);
    if (IsCrossTab && g.GetCrossTab()) crossTab_->SaveToEngine(*g.GetCrossTab(), copyScope);
    // In scope 1 the engine's columns and title groups are rebuilt from nothing, so whatever was
    // there before does not mix with the design.
    g.ClearGroupTitles();
    g.ClearColumns();
    copyPairs_.clear();
    for (auto& column : columns_) {
        // The arguments are placeholders; the column's SaveToEngine sets the real name and width
        // right after.
        CVXColumn* target = g.AddColumn(u"", u"", u"", 1.0);
        if (!target) continue;
        column->SaveToEngine(*target, copyScope);
        copyPairs_.emplace_back(target, column.get());
    }
    // The bands need both the new engine columns and the pairs, so they are saved between the
    // building and the clearing of copyPairs_.
    content_->SaveToEngine(g.ColumnContent, copyScope);
    title_->SaveToEngine(g.ColumnTitle, copyScope);
    copyPairs_.clear();
    // The groups are rebuilt in the same way, in the order of groups_.
    g.Groups.RemoveAll();
    for (auto& group : groups_)
        if (CVXGroup* target = g.Groups.Add()) group->SaveToEngine(*target, copyScope);
}

// The recordset is made ready before the groups and the cross table restore their links.
void CDSDetailGrid::AfterLoad() {
    recordset_->AfterLoad();
    for (auto& group : groups_) group->AfterLoad();
    crossTab_->Reattach();
}

void CDSDetailGrid::BeforeLoad() {
    // Nothing of the children: each one a copy-in reaches reloads itself (and leaves its lists
    // first), and a copy without children (a property step's) must keep theirs.
}

// ---- The part -----------------------------------------------------------------------------------

namespace detailgrid_detail {

// The cast is unchecked: the object has to be one that this part's first function created.
CDSDetailGrid& Grid(CDSObject& object) {
    return static_cast<CDSDetailGrid&>(object);
}

// The table of functions through which the report drives its detail grid without knowing the
// class. The order of the entries must match the fields of DSDetailGridPart, as they are filled in
// by position. Both copy entries use scope 1, so they include the children.
const DSDetailGridPart kPart = {
    [](CDSReport& report) -> std::unique_ptr<CDSObject> {
        return std::make_unique<CDSDetailGrid>(report);
    },
    [](CDSObject& grid, CVXDetailGrid& engine) { Grid(grid).CopyFromEngine(engine, 1); },
    [](CDSObject& grid, CVXDetailGrid& engine) { Grid(grid).SaveToEngine(engine, 1); },
    [](CDSObject& grid, DSObjectVisitor visitor, void* context) {
        Grid(grid).ForEachObject(visitor, context);
    },
    [](CDSObject& grid, int32_t fromUnit, int32_t toUnit) {
        Grid(grid).ConvertLengthUnits(fromUnit, toUnit);
    },
    [](CDSObject& grid) { Grid(grid).MarkBandsForRelayout(); },
    [](CDSObject& grid) -> int32_t {
        const CDSDetailGrid& g = Grid(grid);
        // With several page columns the total column width gives no usable answer, and -1 says so.
        // One page column and a visible width of 180 give 180.
        return g.PageColumnCount > 1 ? -1 : g.GetTotalColumnWidth();
    },
};

}  // namespace detailgrid_detail

const DSDetailGridPart& GetDesignDetailGridPart() {
    return kPart;
}

// Hands over the address of kPart, which stays valid because the table is static.
void RegisterDesignDetailGrid() {
    RegisterDesignParts(GetControlsPart(), &kPart);
}

}  // namespace vexil
