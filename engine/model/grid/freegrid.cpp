/*
 * Keeps the grid sparsely: a column, row or cell object comes into being when it is asked for,
 * read or copied, and an index without one counts with the default size. Public access, template
 * reading and copying all go through the GetOrCreate methods, which keep the objects in ordered
 * maps by index or by row and column. A cell is built on its row, so the row has to exist before
 * its cells and outlive them. Writing leaves out default objects and whatever lies outside
 * ColumnCount and RowCount. Column widths and row heights are in the report's unit, pens, paddings
 * and borders in pixels; PixelsPerUnit joins the two.
 */
#include "engine/model/grid/freegrid.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "core/report.h"
#include "core/strings.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/values/units.h"

namespace vexil {

namespace {

// The space a border side takes, in screen pixels: the pen when the side is drawn, the inner
// line and its indent when that is drawn, and the shadow on the right and the bottom.
double BorderSideWidth(const CVXBorder& border, int32_t side) {
    double width = 0;
    if (border.Styles & side) width += border.Pen.Width;
    if (border.InnerStyles & side) width += border.InnerIndent + border.InnerPen.Width;
    // The shadow does not depend on the side's own pen: a right side with neither its line nor its
    // inner line drawn still takes ShadowWidth.
    if (border.Shadow && (side == CVXBorder::kSideRight || side == CVXBorder::kSideBottom))
        width += border.ShadowWidth;
    return width;
}

// Reads the elements of an array whose opening the decoder has just met; `readItem` reads one
// element (with the decoder at its opening) up to its end.
template <class F>
bool ReadElements(CvxPropertyDecoderDocBase& decoder, F&& readItem) {
    while (decoder.Next()) {
        if (decoder.IsEnd()) return true;
        // `readItem` has to consume the element's own end as well, otherwise the loop would take
        // that end for the end of the array and stop early.
        if (!decoder.IsItemBegin() || !readItem()) return false;
    }
    // The input ran out before the array was closed, which counts as a failure even when every
    // element so far was read.
    return false;
}

}  // namespace

// ---- CVXFreeGridColumn ------------------------------------------------------------------------

CVXFreeGridColumn::CVXFreeGridColumn(CVXFreeGrid* grid, int32_t columnIndex)
    : CVXObject(grid, kObjectFreeGridColumn), ColumnIndex(columnIndex), grid_(grid) {
    Width = GetDefaultWidth();
}

// The default is fixed in centimetres and converted on each call, so it follows the unit the
// report has at that moment and can be compared directly with Width.
double CVXFreeGridColumn::GetDefaultWidth() const {
    return ConvertCmToUnit(kDefaultColumnWidthCm, ReportUnit(*this));
}

// ColumnIndex and the owning grid are not copied: the column keeps its place in its own grid and
// takes over only the settings. A source of another type still passes through the base copy.
void CVXFreeGridColumn::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXObject::Assign(other);
    auto* column = dynamic_cast<const CVXFreeGridColumn*>(&other);
    if (!column) return;
    Width = column->Width;
    Visible = column->Visible;
    FixedWidth = column->FixedWidth;
}

std::u16string CVXFreeGridColumn::GetName() const {
    return grid_->Name + u"::Column(" + marvane::IntToString(ColumnIndex) + u")";
}

// This can only raise the lock. True lifts a Lock below vxltLayout to that level and leaves a
// higher one alone; false changes nothing, so it does not unlock.
void CVXFreeGridColumn::SetLockedProp(bool locked) {
    if (locked && Lock < vxltLayout) Lock = vxltLayout;
}

// The grid does not write a column for which this is true. A property added to EncodeProperties
// therefore needs its test here too, or it is lost whenever it is the only one that was changed.
bool CVXFreeGridColumn::IsDefault() const {
    return !FixedWidth && Lock == kLockInherited && Visible &&
           std::fabs(Width - GetDefaultWidth()) <= kEncodeTolerance && Tag.empty();
}

bool CVXFreeGridColumn::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    // While the push is in force, the decoder applies simple properties to this column through its
    // own property table.
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) {
            decoder.DecodeAtomProp();
            continue;
        }
        // A column has no child objects or arrays, so the first thing that is not a simple
        // property must be its end; otherwise reading fails.
        return decoder.IsEnd();
    }
    return false;
}

void CVXFreeGridColumn::EncodeProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    // The index is part of the element because default columns are left out: the position in the
    // array says nothing about which column it is.
    e.EncodeIndexItem(ColumnIndex);
    CVXObject::EncodeProperties();
    // Uses the same tolerance as IsDefault, so rounding left by a unit conversion does not cause a
    // width to be written.
    if (std::fabs(Width - GetDefaultWidth()) > kEncodeTolerance) e.EncodeFloat(u"Width", Width);
    if (!Visible) e.EncodeBool(u"Visible", false);
    if (FixedWidth) e.EncodeBool(u"FixedWidth", true);
    e.EndObject();
}

const VXPropertyTable& CVXFreeGridColumn::GetPropertyTable() {
    return PropertyTableOf<CVXFreeGridColumn>();
}

void CVXFreeGridColumn::InitPropertyTable() {
    VXPropertyTableBuilder<CVXFreeGridColumn> b(PropertyTableOf<CVXFreeGridColumn>());
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        .Number<&CVXFreeGridColumn::Width>(u"Width", kTemplateSize)
        .Boolean<&CVXFreeGridColumn::Visible>(u"Visible")
        .Boolean<&CVXFreeGridColumn::FixedWidth>(u"FixedWidth")
        .BooleanSetter<&CVXFreeGridColumn::SetLockedProp>(u"Locked");
}

// ---- CVXFreeGridRow ---------------------------------------------------------------------------

CVXFreeGridRow::CVXFreeGridRow(CVXFreeGrid* grid, int32_t rowIndex)
    : CVXSection(grid, vxstFreeGridRow, &grid->Font), RowIndex(rowIndex), grid_(grid) {
    ResetToDefaults();
}

// The colour is read from the grid on each call. Since IsDefault compares with it, a row that
// keeps its BackColor can turn from default to changed when the grid's BackColor changes.
uint32_t CVXFreeGridRow::GetDefaultBackColor() const {
    return grid_->BackColor;
}

double CVXFreeGridRow::GetDefaultHeight() const {
    return ConvertCmToUnit(kDefaultRowHeightCm, ReportUnit(*this));
}

std::u16string CVXFreeGridRow::GetName() const {
    return grid_->Name + u"::Row(" + marvane::IntToString(RowIndex) + u")";
}

void CVXFreeGridRow::SetLockedProp(bool locked) {
    if (locked && Lock < vxltLayout) Lock = vxltLayout;
}

bool CVXFreeGridRow::IsDefault() const {
    // ApplyPendingData works on a non-const font, hence the cast in a const method. It has to run
    // before GetOwnFont is asked below, so that the answer takes the pending data into account.
    CVXFont& font = const_cast<CVXFont&>(Font);
    font.ApplyPendingData();
    return Lock == kLockInherited && Tag.empty() && Visible && KeepTogether &&
           ShiftModeOnHide == vxsmNever && BackColor == GetDefaultBackColor() &&
           std::fabs(Height - GetDefaultHeight()) <= kEncodeTolerance && BookmarkText.empty() &&
           BookmarkLevel == 0 && FormatScript.empty() && Cursor == 0 && !font.GetOwnFont();
}

void CVXFreeGridRow::EncodeProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    e.EncodeIndexItem(RowIndex);
    EncodeBaseSectionItems();
    e.EndObject();
}

bool CVXFreeGridRow::ReadSectionItems(CvxPropertyDecoderDocBase& decoder) {
    // The row pushes its own table rather than the section's, which is what makes "Locked" known
    // while the shared item loop of the base reads the row.
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

const VXPropertyTable& CVXFreeGridRow::GetPropertyTable() {
    return PropertyTableOf<CVXFreeGridRow>();
}

void CVXFreeGridRow::InitPropertyTable() {
    VXPropertyTableBuilder<CVXFreeGridRow> b(PropertyTableOf<CVXFreeGridRow>());
    b.Parent<CVXSection>(CVXSection::GetPropertyTable())
        .BooleanSetter<&CVXFreeGridRow::SetLockedProp>(u"Locked");
}

// ---- CVXFreeGridCell --------------------------------------------------------------------------

CVXFreeGridCell::CVXFreeGridCell(CVXFreeGridRow* row)
    : CVXCellBase(row, &row->Font, kContainerFreeGridCell, vxctMemoBox), row_(row) {}

std::u16string CVXFreeGridCell::GetName() const {
    return GetFreeGrid()->Name + u"::Cell(" + marvane::IntToString(RowIndex) + u"," +
           marvane::IntToString(ColumnIndex) + u")";
}

// For a cell that is not free the text lives in its inner control. The result is empty when there
// is no such control or when it is not a memo box.
std::u16string CVXFreeGridCell::GetText() const {
    if (GetFreeCell()) return GetFreeCellText();
    CVXControl* first = GetInnerControl();
    CVXMemoBox* memo = first ? first->AsMemoBox() : nullptr;
    return memo ? memo->Text : std::u16string();
}

// A free cell refuses the text and the refusal is reported. Otherwise null is stored as empty
// text, and a cell whose inner control is missing or is not a memo box ignores the call without a
// report.
void CVXFreeGridCell::SetText(const char16_t* text) {
    if (GetFreeCell()) {
        marvane::ShowTaskPreconditionError("FreeGridCell::Text put", nullptr);
        return;
    }
    if (CVXControl* inner = GetInnerControl())
        if (CVXMemoBox* memo = inner->AsMemoBox()) memo->Text = text ? text : u"";
}

void CVXFreeGridCell::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXCellBase::Assign(other);
    auto* cell = dynamic_cast<const CVXFreeGridCell*>(&other);
    if (!cell) return;
    ColSpan = cell->ColSpan;
    RowSpan = cell->RowSpan;
    DataName = cell->DataName;
    // The branch depends on this cell's state after the base copy, not on the source's. RowIndex
    // and ColumnIndex stay as they are, since they must match the cell's key in the grid's map.
    if (GetFreeCell()) {
        // The present controls go first, so that the copies replace them instead of being added to
        // them.
        Controls.RemoveAll();
        Controls.AppendCopies(cell->Controls);
    } else {
        SetText(cell->GetText().c_str());
    }
}

bool CVXFreeGridCell::IsDefault() const {
    // A free cell is written even when all its settings are default, because its being free has to
    // survive in the template.
    if (GetFreeCell()) return false;
    CVXFont& font = const_cast<CVXFont&>(Font);
    font.ApplyPendingData();
    if (BackColor != GetDefaultBackColor() || BorderCustom || GetCanGrow() || GetCanShrink() ||
        ColSpan != 1 || RowSpan != 1 || !DataName.empty() || font.GetOwnFont() ||
        Lock != kLockInherited || !Tag.empty())
        return false;
    CVXTextBox* box = GetInnerTextBox();
    // A cell without an inner text box has nothing more to write and counts as default.
    return !box || box->IsPlainText();
}

bool CVXFreeGridCell::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    {
        // The inner block ends the push before AfterDecode runs, so the decoder no longer points
        // at this cell by then. AfterDecode is skipped when reading fails.
        VXScopedObjectPush push(decoder, this, GetPropertyTable());
        if (!ReadCellItemLoop(decoder)) return false;
    }
    AfterDecode();
    return true;
}

void CVXFreeGridCell::EncodeProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    e.EncodeCellItem(RowIndex, ColumnIndex);
    CVXCellBase::EncodeProperties();
    if (ColSpan != 1) e.EncodeInteger(u"ColSpan", ColSpan);
    if (RowSpan != 1) e.EncodeInteger(u"RowSpan", RowSpan);
    e.EncodeStringIfNotEmpty(u"DataName", DataName);
    e.EndObject();
}

const VXPropertyTable& CVXFreeGridCell::GetPropertyTable() {
    return PropertyTableOf<CVXFreeGridCell>();
}

void CVXFreeGridCell::InitPropertyTable() {
    // Both spans have 1 as their lower bound, the value of a cell that covers only itself, and the
    // largest int32_t as their upper bound. EncodeProperties leaves out a span of 1.
    VXPropertyTableBuilder<CVXFreeGridCell> b(PropertyTableOf<CVXFreeGridCell>());
    b.Parent<CVXCellBase>(CVXCellBase::GetPropertyTable())
        .Integer<&CVXFreeGridCell::ColSpan>(u"ColSpan", ClampedTo(1, 2147483647.0))
        .Integer<&CVXFreeGridCell::RowSpan>(u"RowSpan", ClampedTo(1, 2147483647.0))
        .Text<&CVXFreeGridCell::DataName>(u"DataName")
        .ScriptSetter<&CVXFreeGridCell::SetTextProp>(u"Text");
}

// ---- CVXFreeGrid: stored objects ----------------------------------------------------------------

CVXFreeGrid::CVXFreeGrid(CVXControls* container) : CVXControl(container, vxctFreeGrid) {}

// Clears explicitly instead of leaving it to member destruction, so that cells go before rows
// whatever the order in which the maps are declared.
CVXFreeGrid::~CVXFreeGrid() {
    ClearStored();
}

void CVXFreeGrid::ClearStored() {
    columns_.clear();
    // The cells live in the rows: they go first.
    cells_.clear();
    rows_.clear();
}

// The index is not checked against ColumnCount. The map holds the column through a pointer, so the
// address returned stays valid while other columns are added and ends with ClearStored.
CVXFreeGridColumn* CVXFreeGrid::GetOrCreateColumn(int32_t index) {
    auto& slot = columns_[index];
    if (!slot) slot = std::make_unique<CVXFreeGridColumn>(this, index);
    return slot.get();
}

CVXFreeGridRow* CVXFreeGrid::GetOrCreateRow(int32_t index) {
    auto& slot = rows_[index];
    if (!slot) slot = std::make_unique<CVXFreeGridRow>(this, index);
    return slot.get();
}

CVXFreeGridCell* CVXFreeGrid::GetOrCreateCell(int32_t row, int32_t column) {
    auto found = cells_.find({row, column});
    if (found != cells_.end()) return found->second.get();
    // The row comes first because the cell takes its container and font from it. A stored cell
    // therefore implies a stored row, while its column may well have no object.
    CVXFreeGridRow* owner = GetOrCreateRow(row);
    auto cell = std::make_unique<CVXFreeGridCell>(owner);
    CVXFreeGridCell* result = cell.get();
    cells_.emplace(std::make_pair(row, column), std::move(cell));
    // The plain pointer was taken before the move, as `cell` is empty by now.
    RegisterCell(result, row, column);
    return result;
}

// Repeats the map key inside the cell. GetName, CellByDataName and the cell's EncodeProperties
// read these fields instead of the key, so the two must stay equal.
void CVXFreeGrid::RegisterCell(CVXFreeGridCell* cell, int32_t row, int32_t column) {
    cell->RowIndex = row;
    cell->ColumnIndex = column;
}

// The Find methods never create anything. Null means that nothing is stored at the index, not that
// the index lies outside the grid.
CVXFreeGridColumn* CVXFreeGrid::FindColumn(int32_t index) const {
    auto found = columns_.find(index);
    return found == columns_.end() ? nullptr : found->second.get();
}

CVXFreeGridRow* CVXFreeGrid::FindRow(int32_t index) const {
    auto found = rows_.find(index);
    return found == rows_.end() ? nullptr : found->second.get();
}

CVXFreeGridCell* CVXFreeGrid::FindCell(int32_t row, int32_t column) const {
    auto found = cells_.find({row, column});
    return found == cells_.end() ? nullptr : found->second.get();
}

// ---- CVXFreeGrid: public members ----------------------------------------------------------------

CVXFreeGridCell* CVXFreeGrid::CellAt(int32_t row, int32_t column) {
    return marvane::RunGuarded(
        "FreeGrid::CellAt", static_cast<CVXFreeGridCell*>(nullptr), [&]() -> CVXFreeGridCell* {
            // A position outside the counts gives null without a reported failure and leaves
            // nothing behind in the maps.
            if (row < 1 || row > RowCount || column < 1 || column > ColumnCount) return nullptr;
            return GetOrCreateCell(row, column);
        });
}

// Unlike CellAt, this accepts an index above ColumnCount. With a count of 5, ColumnAt(7) stores a
// column that the design width and the template leave out until the count reaches 7. RowAt does
// the same for rows.
CVXFreeGridColumn* CVXFreeGrid::ColumnAt(int32_t index) {
    return marvane::RunGuarded("FreeGrid::ColumnAt", static_cast<CVXFreeGridColumn*>(nullptr),
                               [&] { return GetOrCreateColumn(index); });
}

CVXFreeGridRow* CVXFreeGrid::RowAt(int32_t index) {
    return marvane::RunGuarded("FreeGrid::RowAt", static_cast<CVXFreeGridRow*>(nullptr),
                               [&] { return GetOrCreateRow(index); });
}

// The result is the leftmost match of the last row that has one. With the same name at (1,2),
// (3,1) and (3,4) it goes from (1,2) to (3,1) and stays there. A null or empty name finds nothing.
CVXFreeGridCell* CVXFreeGrid::CellByDataName(const char16_t* name) const {
    if (!name) return nullptr;
    const std::u16string wanted(name);
    CVXFreeGridCell* result = nullptr;
    // The map is ordered by row, then column: the first match of each row replaces the match
    // of an earlier row.
    for (auto it = cells_.lower_bound({1, 1}); it != cells_.end(); ++it) {
        const auto [row, column] = it->first;
        if (row > RowCount) break;
        // The lower bound of {1, 1} only rules out columns below 1 in the first row; a key such as
        // (2,0) sorts after it. The columns are therefore tested one by one, while a row past the
        // count can end the loop.
        if (column < 1 || column > ColumnCount) continue;
        CVXFreeGridCell* cell = it->second.get();
        // Once a row has given a match, the rest of that row is passed over; only a later row can
        // replace the result.
        if (result && result->RowIndex == row) continue;
        if (!cell->DataName.empty() && marvane::StringEqualNoCase(cell->DataName, wanted))
            result = cell;
    }
    return result;
}

// ---- CVXFreeGrid: sizes ------------------------------------------------------------------------

double CVXFreeGrid::PixelsPerUnit() const {
    // At 96 pixels per inch, unit 1 (centimetres) gives about 37.8 pixels per unit; any other unit
    // is taken as inches.
    return ReportUnit(*this) == 1 ? 96.0 / 2.54 : 96.0;
}

double CVXFreeGrid::SideWidth(int32_t side) const {
    return BorderSideWidth(Border, side);
}

namespace {

// The sizes of the stored objects with an index within 1..count, plus the default size for each
// index without one: a walk over what is stored, whatever the count.
template <class Map, class SizeOf>
double SumWithinCount(const Map& stored, int32_t count, double defaultSize, SizeOf sizeOf) {
    // With count 5, default size 2 and stored sizes 3 at index 2, 1 at index 4 and 9 at index 7,
    // the walk adds 3 and 1 and stops at 7. Three indexes are missing, so the result is 4 + 3 * 2
    // = 10. A count of 0 or less gives 0.
    double sum = 0;
    int64_t found = 0;
    for (auto it = stored.lower_bound(1); it != stored.end() && it->first <= count; ++it) {
        sum += sizeOf(*it->second);
        ++found;
    }
    const int64_t missing = count > 0 ? count - found : 0;
    return sum + static_cast<double>(missing) * defaultSize;
}

}  // namespace

// Adds up the stored widths whether or not a column is visible, so hiding a column does not narrow
// the design width.
double CVXFreeGrid::GetDesignWidth() const {
    const double sum = SumWithinCount(columns_, ColumnCount,
                                      ConvertCmToUnit(kDefaultColumnWidthCm, ReportUnit(*this)),
                                      [](const CVXFreeGridColumn& c) { return c.Width; });
    // The frame is in pixels and is converted before it joins the sum. With no padding, two border
    // sides of 1 pixel and a column line of 1 pixel it is 1 pixel, about 0.026 cm.
    const double frame = PaddingLeft + PaddingRight + SideWidth(CVXBorder::kSideLeft) +
                         SideWidth(CVXBorder::kSideRight) - ColLinePen.Width;
    return sum + frame / PixelsPerUnit();
}

// Works as GetDesignWidth does, with the row heights, the top and bottom sides and the row line.
double CVXFreeGrid::GetDesignHeight() const {
    const double sum =
        SumWithinCount(rows_, RowCount, ConvertCmToUnit(kDefaultRowHeightCm, ReportUnit(*this)),
                       [](const CVXFreeGridRow& r) { return r.Height; });
    const double frame = PaddingTop + PaddingBottom + SideWidth(CVXBorder::kSideTop) +
                         SideWidth(CVXBorder::kSideBottom) - RowLinePen.Width;
    return sum + frame / PixelsPerUnit();
}

int32_t CVXFreeGrid::CalcWidth() const {
    return ToDrawing(GetDesignWidth() * PixelsPerUnit());
}

int32_t CVXFreeGrid::CalcHeight() const {
    return ToDrawing(GetDesignHeight() * PixelsPerUnit());
}

// The answer is fixed and asks neither rows nor cells; whether a single cell grows or shrinks is
// that cell's own setting.
void CVXFreeGrid::GetCanGrowShrink(bool& canGrow, bool& canShrink) const {
    canGrow = canShrink = true;
}

VXRect CVXFreeGrid::ApplyBorderInsets(const CVXFreeGridCell& cell, const VXRect& rect) const {
    VXRect r = rect;
    // A custom border replaces the grid lines altogether: its four sides are taken off and the
    // line pens play no part.
    if (cell.BorderCustom && cell.GetBorder()) {
        const CVXBorder& b = *cell.GetBorder();
        r.left += ToDrawing(BorderSideWidth(b, CVXBorder::kSideLeft));
        r.top += ToDrawing(BorderSideWidth(b, CVXBorder::kSideTop));
        r.right -= ToDrawing(BorderSideWidth(b, CVXBorder::kSideRight));
        r.bottom -= ToDrawing(BorderSideWidth(b, CVXBorder::kSideBottom));
        return r;
    }
    // A cell gives room only to the lines on its right and bottom; those on its left and top come
    // out of the neighbouring cells.
    if (ShowColLine) r.right -= ToDrawing(ColLinePen.Width);
    if (ShowRowLine) r.bottom -= ToDrawing(RowLinePen.Width);
    return r;
}

VXRect CVXFreeGrid::AddBorderInsets(const CVXFreeGridCell& cell, const VXRect& rect) const {
    const VXRect in = ApplyBorderInsets(cell, VXRect{});
    return {rect.left - in.left, rect.top - in.top, rect.right - in.right, rect.bottom - in.bottom};
}

void CVXFreeGrid::ConvertUnit(int32_t fromUnit, int32_t toUnit) {
    if (fromUnit == toUnit) return;
    // Objects beyond the counts are converted too, as they show up again when a count grows.
    // Indexes without an object need nothing, because their default size is worked out in the
    // report's unit.
    for (auto& [index, column] : columns_)
        column->Width = ConvertLengthUnit(column->Width, fromUnit, toUnit);
    for (auto& [index, row] : rows_) row->Height = ConvertLengthUnit(row->Height, fromUnit, toUnit);
    for (auto& [position, cell] : cells_) cell->Controls.ConvertUnit(fromUnit, toUnit);
}

// ---- CVXFreeGrid: copying ----------------------------------------------------------------------

void CVXFreeGrid::Assign(const CVXObject& other) {
    // This test is essential: ClearStored below would otherwise empty the very maps that are about
    // to be copied.
    if (&other == this) return;
    CVXControl::Assign(other);
    auto* grid = dynamic_cast<const CVXFreeGrid*>(&other);
    if (!grid) return;
    ColumnCount = grid->ColumnCount;
    RowCount = grid->RowCount;
    ShowColLine = grid->ShowColLine;
    ShowRowLine = grid->ShowRowLine;
    GrowToBottom = grid->GrowToBottom;
    TitleRows = grid->TitleRows;
    TitleRepeat = grid->TitleRepeat;
    ColLinePen.CopyFrom(grid->ColLinePen);
    RowLinePen.CopyFrom(grid->RowLinePen);
    ClearStored();
    // The copies are created in this grid under the source's indexes, so they belong to this grid
    // and its rows. Objects outside the counts are copied as well.
    for (const auto& [index, column] : grid->columns_) GetOrCreateColumn(index)->Assign(*column);
    for (const auto& [index, row] : grid->rows_) GetOrCreateRow(index)->Assign(*row);
    for (const auto& [position, cell] : grid->cells_)
        GetOrCreateCell(position.first, position.second)->Assign(*cell);
}

// ---- CVXFreeGrid: template ---------------------------------------------------------------------

bool CVXFreeGrid::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) {
            ReadAtomItem(decoder);
            continue;
        }
        if (decoder.IsObjectProp()) {
            // The name is copied before the child is read, since reading moves the decoder on.
            std::u16string name = decoder.GetName();
            if (!ReadSubObject(decoder, name)) return false;
            continue;
        }
        if (decoder.IsArrayProp()) {
            std::u16string name = decoder.GetName();
            // The three arrays may come in any order, but an array with another name makes the
            // whole read fail.
            bool ok = name == u"FreeGridColumn" ? ReadColumns(decoder)
                      : name == u"FreeGridRow"  ? ReadRows(decoder)
                      : name == u"FreeGridCell" ? ReadCells(decoder)
                                                : false;
            if (!ok) return false;
            continue;
        }
        return decoder.IsEnd();
    }
    return false;
}

bool CVXFreeGrid::ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) {
    if (name == u"ColLine") return ColLinePen.DecodeProperties(decoder);
    if (name == u"RowLine") return RowLinePen.DecodeProperties(decoder);
    return CVXControl::ReadSubObject(decoder, name);
}

// The stored index picks the column, so gaps are fine. An index that occurs twice is read into the
// same object, and what the later element holds is applied on top of the earlier one.
bool CVXFreeGrid::ReadColumns(CvxPropertyDecoderDocBase& decoder) {
    return ReadElements(decoder, [&] {
        int32_t index = 0;
        return decoder.ReadIndexItem(index) && GetOrCreateColumn(index)->DecodeProperties();
    });
}

bool CVXFreeGrid::ReadRows(CvxPropertyDecoderDocBase& decoder) {
    return ReadElements(decoder, [&] {
        int32_t index = 0;
        return decoder.ReadIndexItem(index) && GetOrCreateRow(index)->DecodeProperties();
    });
}

bool CVXFreeGrid::ReadCells(CvxPropertyDecoderDocBase& decoder) {
    return ReadElements(decoder, [&] {
        int32_t row = 0, column = 0;
        // A cell may come before its row: GetOrCreateCell then creates the row with its defaults,
        // and ReadRows later fills that same object.
        return decoder.ReadCellItem(row, column) &&
               GetOrCreateCell(row, column)->DecodeProperties();
    });
}

void CVXFreeGrid::EncodeProperties(bool embedded) {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    // An embedded grid does not open its object here, yet EndObject at the bottom runs in both
    // cases. The caller must therefore have opened the object before an embedded call.
    if (!embedded) e.BeginObject();
    EncodeTypeAndProperties(embedded);
    // An item that is left out keeps the value a new grid starts with, so the literals 5, 5 and 1
    // have to agree with the initial values of these fields.
    if (ColumnCount != 5) e.EncodeInteger(u"ColumnCount", ColumnCount);
    if (RowCount != 5) e.EncodeInteger(u"RowCount", RowCount);
    if (TitleRows != 1) e.EncodeInteger(u"TitleRows", TitleRows);
    if (TitleRepeat) e.EncodeBool(u"TitleRepeat", true);
    if (GrowToBottom) e.EncodeBool(u"GrowToBottom", true);
    if (!ShowColLine) e.EncodeBool(u"ShowColLine", false);
    if (!ShowRowLine) e.EncodeBool(u"ShowRowLine", false);
    if (!ColLinePen.IsDefault()) ColLinePen.EncodeProperties(e, u"ColLine");
    if (!RowLinePen.IsDefault()) RowLinePen.EncodeProperties(e, u"RowLine");
    Font.ApplyPendingData();
    if (Font.GetOwnFont()) e.EncodeFont(Font, u"Font");
    // Only what lies within the counts is written, in index (row, column) order.
    e.BeginArrayProp(u"FreeGridColumn");
    for (auto it = columns_.lower_bound(1); it != columns_.end() && it->first <= ColumnCount; ++it)
        if (!it->second->IsDefault()) it->second->EncodeProperties();
    e.EndArray();
    e.BeginArrayProp(u"FreeGridRow");
    for (auto it = rows_.lower_bound(1); it != rows_.end() && it->first <= RowCount; ++it)
        if (!it->second->IsDefault()) it->second->EncodeProperties();
    e.EndArray();
    e.BeginArrayProp(u"FreeGridCell");
    // Here too only the row can end the loop; a column outside the count skips just that cell,
    // since valid cells of the next row may follow.
    for (auto it = cells_.lower_bound({1, 1}); it != cells_.end() && it->first.first <= RowCount;
         ++it) {
        const int32_t column = it->first.second;
        if (column < 1 || column > ColumnCount || it->second->IsDefault()) continue;
        it->second->EncodeProperties();
    }
    e.EndArray();
    e.EndObject();
}

const VXPropertyTable& CVXFreeGrid::GetPropertyTable() {
    return PropertyTableOf<CVXFreeGrid>();
}

void CVXFreeGrid::InitPropertyTable() {
    VXPropertyTableBuilder<CVXFreeGrid> b(PropertyTableOf<CVXFreeGrid>());
    // The two line pens are missing from the table because they are child objects, which
    // ReadSubObject reads by name.
    b.Parent<CVXControl>(CVXControl::GetPropertyTable())
        .Integer<&CVXFreeGrid::ColumnCount>(u"ColumnCount")
        .Integer<&CVXFreeGrid::RowCount>(u"RowCount")
        .Integer<&CVXFreeGrid::TitleRows>(u"TitleRows")
        .Boolean<&CVXFreeGrid::ShowColLine>(u"ShowColLine")
        .Boolean<&CVXFreeGrid::ShowRowLine>(u"ShowRowLine")
        .Boolean<&CVXFreeGrid::GrowToBottom>(u"GrowToBottom")
        .Boolean<&CVXFreeGrid::TitleRepeat>(u"TitleRepeat");
}

}  // namespace vexil
