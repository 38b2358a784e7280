/*
 * Builds a detail grid's columns together with their cells: a column has a content cell in one row
 * and a title cell in another, and title cells can be nested in group titles. Creating a column
 * makes and links both cells; destroying it removes them. A title cell is owned by the list that
 * holds it, so regrouping means detaching it from one list and appending it to another. Templates
 * pair cell elements with columns by name, copies between grids pair them by position, so in both
 * cases the columns must exist before the rows are filled.
 */
#include "engine/model/grid/columns.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "core/report.h"
#include "core/strings.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"
#include "engine/model/values/units.h"

namespace vexil {

// An object without a report is measured in centimetres.
int32_t ReportUnit(const CVXObject& object) {
    const CVXReport* report = object.GetOwnerReport();
    return report ? report->Unit : vxmuCm;
}

// The column to which a cell element of the template belongs: the first column of the element's
// name (the empty name matching unnamed columns) whose cell of the kind was not read yet, a name
// written in the same letter case first, so columns whose names differ only in case keep their
// cells; else the first column of that name. Each look-up costs what the columns of that name
// cost, whatever the number of columns.
class CvxColumnCellMatcher {
public:
    // Both maps are filled in column order, so "first" means the lowest position. Plain pointers
    // are kept: no column may be deleted while the matcher is in use.
    explicit CvxColumnCellMatcher(const CVXColumns& columns) {
        for (int32_t i = 0; i < columns.GetCount(); ++i) {
            CVXColumn* column = columns.GetAt(i);
            exact_[column->Name].columns.push_back(column);
            folded_[Fold(column->Name)].columns.push_back(column);
        }
    }

    // Null when no column has the name; the column found counts as read.
    CVXColumn* Take(const std::u16string& name) {
        // With columns "Qty" and "qty", an element "qty" takes the second column by its exact
        // name; an element "QTY" has no exact match and takes "Qty", the first unread one of the
        // folded name.
        if (auto it = exact_.find(name); it != exact_.end())
            if (CVXColumn* column = FirstUnread(it->second)) return MarkRead(column);
        auto it = folded_.find(Fold(name));
        if (it == folded_.end()) return nullptr;
        if (CVXColumn* column = FirstUnread(it->second)) return MarkRead(column);
        // All columns of the name are read already: a surplus element is read over the first of
        // them instead of failing.
        return it->second.columns.front();
    }

private:
    struct Named {
        std::vector<CVXColumn*> columns;
        size_t next = 0;  // the columns before it are read
    };
    // Folds A to Z only; other letters must be written alike to match.
    static std::u16string Fold(const std::u16string& name) {
        std::u16string folded = name;
        for (char16_t& c : folded)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        return folded;
    }
    CVXColumn* FirstUnread(Named& named) {
        // A column may have been taken through the other map, so read_ is asked, not just the
        // index. The index moves forward only, which keeps many columns of one name cheap.
        while (named.next < named.columns.size() && read_.count(named.columns[named.next]))
            ++named.next;
        return named.next < named.columns.size() ? named.columns[named.next] : nullptr;
    }
    CVXColumn* MarkRead(CVXColumn* column) {
        read_.insert(column);
        return column;
    }

    std::unordered_map<std::u16string, Named> exact_;
    std::unordered_map<std::u16string, Named> folded_;
    std::unordered_set<const CVXColumn*> read_;
};

namespace {

// The column of `grid` paired with a column of another grid: the one at the same position. A
// column of the same grid is itself.
CVXColumn* PairedColumn(const CVXDetailGrid& grid, const CVXColumn* source) {
    if (!source) return nullptr;
    const CVXDetailGrid* sourceGrid = source->GetDetailGrid();
    // Within one grid the source is its own partner; the position look-up is for two different
    // grids.
    if (sourceGrid == &grid) return const_cast<CVXColumn*>(source);
    return grid.Columns.Item(sourceGrid->Columns.IndexOf(source));
}

// With the decoder at the opening of a cell element: reads its first item, which must be the
// name-value item `key`.
bool ReadFirstItem(CvxPropertyDecoderDocBase& decoder, const char16_t* key) {
    // The item is consumed even when it is not the wanted one, so a caller must give up reading on
    // false. The key has to match in letter case.
    return decoder.Next() && decoder.IsAtomProp() && decoder.GetName() == key;
}

}  // namespace

// ---- CVXColumnCell ----------------------------------------------------------------------------

CVXColumnCell::CVXColumnCell(CVXSection* section, int32_t cellKind, int32_t innerControlType,
                             CVXColumn* column)
    : CVXCellBase(section, &section->Font, cellKind, innerControlType), column_(column) {}

std::u16string CVXColumnCell::GetNameText() const {
    return column_ ? column_->Name : std::u16string();
}

void CVXColumnCell::SetNameText(const char16_t* name) {
    // Writes through to the column: a rename by way of one cell shows in the column and in its
    // other cell.
    if (column_) column_->Name = name ? name : u"";
}

const std::u16string* CVXColumnCell::GetNameRef() const {
    return column_ ? &column_->Name : nullptr;
}

CVXDetailGrid* CVXColumnCell::GetDetailGrid() const {
    // The cast holds because both kinds of column cell are constructed with a row derived from
    // CVXColumnSection.
    return static_cast<CVXColumnSection*>(GetSection())->GetDetailGrid();
}

// ---- CVXColumnContentCell ---------------------------------------------------------------------

CVXColumnContentCell::CVXColumnContentCell(CVXColumnContent* row, CVXColumn* column)
    : CVXColumnCell(row, kContainerColumnContent, vxctFieldBox, column) {}

CVXColumnContentCell::~CVXColumnContentCell() {
    // Clears the column's pointer so that its destructor does not delete this cell a second time.
    // The comparison leaves the column alone if it was never linked to this cell, as when
    // NewColumn fails halfway.
    if (column_ && column_->contentCell_ == this) column_->contentCell_ = nullptr;
}

CVXColumnContent* CVXColumnContentCell::GetColumnContent() const {
    return static_cast<CVXColumnContent*>(GetSection());
}

std::u16string CVXColumnContentCell::GetDataField() const {
    // For a free cell the text stands in for the field name, but SetDataField does nothing on such
    // a cell, so the two are not symmetrical.
    if (GetFreeCell()) return GetFreeCellText();
    CVXControl* inner = GetInnerControl();
    CVXFieldBox* box = inner ? inner->AsFieldBox() : nullptr;
    return box ? box->DataField : std::u16string();
}

void CVXColumnContentCell::SetDataField(const char16_t* dataField) {
    if (GetFreeCell()) return;
    if (CVXControl* inner = GetInnerControl())
        if (CVXFieldBox* box = inner->AsFieldBox()) box->DataField = dataField ? dataField : u"";
}

void CVXColumnContentCell::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXCellBase::Assign(other);
    auto* cell = dynamic_cast<const CVXColumnContentCell*>(&other);
    if (!cell) return;
    if (GetFreeCell()) {
        // The present controls go first, as the copies would otherwise be added to them. A cell
        // that is not free takes over just the field name.
        Controls.RemoveAll();
        Controls.AppendCopies(cell->Controls);
    } else {
        SetDataField(cell->GetDataField().c_str());
    }
}

bool CVXColumnContentCell::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    // Reset before reading, so an element without a colour key ends with the default and not with
    // an earlier colour.
    BackColor = GetDefaultBackColor();
    {
        // The block limits the push to the reading of the items; AfterDecode runs when this object
        // is no longer on the decoder's stack.
        VXScopedObjectPush push(decoder, this, GetPropertyTable());
        if (!ReadCellItemLoop(decoder)) return false;
    }
    AfterDecode();
    return true;
}

void CVXColumnContentCell::EncodeProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    e.BeginObject();
    // Has to stay the first item: ReadCells reads it to find the cell before the cell reads the
    // rest itself.
    e.EncodeString(u"Column", GetNameText());
    CVXCellBase::EncodeProperties();
    e.EndObject();
}

const VXPropertyTable& CVXColumnContentCell::GetPropertyTable() {
    return PropertyTableOf<CVXColumnContentCell>();
}

void CVXColumnContentCell::InitPropertyTable() {
    VXPropertyTableBuilder<CVXColumnContentCell> b(PropertyTableOf<CVXColumnContentCell>());
    b.Parent<CVXCellBase>(CVXCellBase::GetPropertyTable())
        .TextSetter<&CVXColumnContentCell::SetDataFieldProp>(u"DataField")
        .Ignored(u"Column");
}

// ---- CVXColumnTitleCell -----------------------------------------------------------------------

CVXColumnTitleCell::CVXColumnTitleCell(CVXColumnTitle* row, CVXColumn* column)
    : CVXColumnCell(row, kContainerColumnTitle, vxctMemoBox, column), groupTitle_(!column) {
    // A cell made without a column is a group title, and only a group title gets a sub-title list.
    // Much of the code below takes a non-null list as the sign of a group.
    if (groupTitle_) subTitles_ = std::make_unique<CVXColumnTitleCells>(row, this);
}

CVXColumnTitleCell::~CVXColumnTitleCell() {
    if (column_ && column_->titleCell_ == this) column_->titleCell_ = nullptr;
}

CVXColumnTitle* CVXColumnTitleCell::GetColumnTitle() const {
    return static_cast<CVXColumnTitle*>(GetSection());
}

std::u16string CVXColumnTitleCell::GetNameText() const {
    // A group title has a name of its own, whereas the title of a column always shows the column's
    // name.
    return groupTitle_ ? ownName_ : CVXColumnCell::GetNameText();
}

void CVXColumnTitleCell::SetNameText(const char16_t* name) {
    if (groupTitle_)
        ownName_ = name ? name : u"";
    else
        CVXColumnCell::SetNameText(name);
}

const std::u16string* CVXColumnTitleCell::GetNameRef() const {
    return groupTitle_ ? &ownName_ : CVXColumnCell::GetNameRef();
}

bool CVXColumnTitleCell::GetVisible() const {
    if (groupTitle_) return ownVisible_;
    // The title of a column has no visibility of its own: hiding the title through SetVisible
    // hides the column.
    return column_ ? column_->Visible : ownVisible_;
}

void CVXColumnTitleCell::SetVisible(bool visible) {
    if (groupTitle_ || !column_)
        ownVisible_ = visible;
    else
        column_->Visible = visible;
}

std::u16string CVXColumnTitleCell::GetText() const {
    if (GetFreeCell()) return GetFreeCellText();
    CVXControl* inner = GetInnerControl();
    CVXMemoBox* memo = inner ? inner->AsMemoBox() : nullptr;
    return memo ? memo->Text : std::u16string();
}

void CVXColumnTitleCell::SetText(const char16_t* text) {
    if (GetFreeCell()) return;
    if (CVXControl* inner = GetInnerControl())
        if (CVXMemoBox* memo = inner->AsMemoBox()) memo->Text = text ? text : u"";
}

CVXColumnTitleCell* CVXColumnTitleCell::GetSupCell() const {
    // Null both for a cell on the top level, whose list has no enclosing cell, and for a cell that
    // is in no list at the moment.
    return holder_ ? holder_->GetEnclosing() : nullptr;
}

CVXColumnTitleCell* CVXColumnTitleCell::AddSubGroupTitle(const char16_t* name,
                                                         const char16_t* title) {
    return subTitles_ ? subTitles_->AddGroup(name, title) : nullptr;
}

void CVXColumnTitleCell::EncloseTitleCell(CVXColumnTitleCell* cell) {
    // Does nothing on a column's title, which cannot enclose, or for a null cell or the cell
    // itself. The enclosed cell becomes the last sub title, so the order of calls gives the order
    // shown.
    if (!subTitles_ || !cell || cell == this) return;
    GetColumnTitle()->MoveToEnd(cell, *subTitles_);
}

void CVXColumnTitleCell::EncloseColumn(int32_t index) {
    if (CVXColumn* column = GetDetailGrid()->Columns.Item(index))
        EncloseTitleCell(column->GetTitleCell());
}

void CVXColumnTitleCell::EncloseColumn(const char16_t* name) {
    if (CVXColumn* column = GetDetailGrid()->Columns.ItemByName(name))
        EncloseTitleCell(column->GetTitleCell());
}

void CVXColumnTitleCell::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXCellBase::Assign(other);
    auto* cell = dynamic_cast<const CVXColumnTitleCell*>(&other);
    if (!cell) return;
    Height = cell->Height;
    if (groupTitle_) {
        // Copied for groups only; for a column's title both values belong to the column, and
        // CVXColumn::Assign copies them.
        ownName_ = cell->GetNameText();
        ownVisible_ = cell->GetVisible();
    }
    if (GetFreeCell()) {
        Controls.RemoveAll();
        Controls.AppendCopies(cell->Controls);
    } else {
        SetText(cell->GetText().c_str());
    }
    if (!groupTitle_ || !cell->subTitles_) return;
    CVXDetailGrid* grid = GetDetailGrid();
    for (int32_t i = 0; i < cell->subTitles_->GetCount(); ++i) {
        CVXColumnTitleCell* source = cell->subTitles_->GetAt(i);
        if (source->groupTitle_) {
            // The nested Assign copies the deeper levels in the same way. The copies are added
            // behind what this group holds already.
            subTitles_->NewGroup(nullptr, nullptr)->Assign(*source);
            continue;
        }
        CVXColumn* column = PairedColumn(*grid, source->GetColumn());
        if (!column || !column->GetTitleCell()) continue;
        // The paired column's existing title cell is moved here, not duplicated, because a column
        // points to a single title cell. If the source group holds columns 2 and 3, this grid's
        // titles 2 and 3 end up under this group in that order.
        GetColumnTitle()->MoveToEnd(column->GetTitleCell(), *subTitles_);
        column->GetTitleCell()->Assign(*source);
    }
}

bool CVXColumnTitleCell::ReadCellArray(CvxPropertyDecoderDocBase&, const std::u16string& name) {
    // Only a group accepts nested title cells; the same array inside a column's title makes
    // reading fail.
    return subTitles_ && name == u"ColumnTitleCell" && subTitles_->DecodeProperties();
}

bool CVXColumnTitleCell::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    BackColor = GetDefaultBackColor();
    {
        VXScopedObjectPush push(decoder, this, GetPropertyTable());
        if (!ReadCellItemLoop(decoder)) return false;
    }
    AfterDecode();
    return true;
}

void CVXColumnTitleCell::EncodeProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    e.BeginObject();
    // The reader expects "GroupTitle" first and, for a column's title, "Column" right after it,
    // since it picks or makes the cell from these two before reading the rest.
    e.EncodeBool(u"GroupTitle", groupTitle_);
    if (groupTitle_) {
        e.EncodeStringIfNotEmpty(u"Name", ownName_);
        if (!ownVisible_) e.EncodeBool(u"Visible", false);
        if (std::fabs(Height) > kEncodeTolerance) e.EncodeFloat(u"Height", Height);
        // Writes the sub titles, recursively, and nothing for an empty group.
        subTitles_->EncodeProperties();
    } else {
        e.EncodeString(u"Column", GetNameText());
    }
    CVXCellBase::EncodeProperties();
    e.EndObject();
}

const VXPropertyTable& CVXColumnTitleCell::GetPropertyTable() {
    return PropertyTableOf<CVXColumnTitleCell>();
}

void CVXColumnTitleCell::InitPropertyTable() {
    VXPropertyTableBuilder<CVXColumnTitleCell> b(PropertyTableOf<CVXColumnTitleCell>());
    b.Parent<CVXCellBase>(CVXCellBase::GetPropertyTable())
        .TextSetter<&CVXColumnTitleCell::SetNameProp>(u"Name")
        .BooleanSetter<&CVXColumnTitleCell::SetVisibleProp>(u"Visible")
        .Number<&CVXColumnTitleCell::Height>(u"Height", kTemplateSize)
        .TextSetter<&CVXColumnTitleCell::SetTextProp>(u"Text")
        .Ignored(u"GroupTitle")
        .Ignored(u"Column");
}

// ---- CVXColumn --------------------------------------------------------------------------------

CVXColumn::CVXColumn(CVXDetailGrid* grid) : CVXObject(grid, kObjectColumn), grid_(grid) {
    Width = GetDefaultWidth();
}

CVXColumn::~CVXColumn() {
    // Either side can go first. A cell destroyed before its column has cleared the pointer tested
    // here, and a cell deleted here clears it from its own destructor.
    if (contentCell_) grid_->ColumnContent.ContentCells.Delete(contentCell_);
    if (titleCell_)
        if (CVXColumnTitleCells* holder = CVXColumnTitleCells::FindHolder(titleCell_))
            holder->Delete(titleCell_);
}

double CVXColumn::GetDefaultWidth() const {
    // The constant is in centimetres, so the default differs with the report's unit; the
    // constructor and the encoder both take it from here.
    return ConvertCmToUnit(kDefaultColumnWidthCm, ReportUnit(*this));
}

void CVXColumn::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXObject::Assign(other);
    auto* column = dynamic_cast<const CVXColumn*>(&other);
    if (!column) return;
    // Copies the column's own values only. The cells are copied by the Assign of the two rows,
    // which look for the partner column by position.
    Name = column->Name;
    Width = column->Width;
    Visible = column->Visible;
    FixedWidth = column->FixedWidth;
}

void CVXColumn::ConvertUnit(int32_t fromUnit, int32_t toUnit) {
    Width = ConvertLengthUnit(Width, fromUnit, toUnit);
}

bool CVXColumn::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return DecodeAtomItemsToEnd(decoder);
}

void CVXColumn::EncodeProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    e.BeginObject();
    CVXObject::EncodeProperties();
    e.EncodeStringIfNotEmpty(u"Name", Name);
    // Left out when it equals the default, which the constructor supplies again on reading.
    if (std::fabs(Width - GetDefaultWidth()) > kEncodeTolerance) e.EncodeFloat(u"Width", Width);
    if (FixedWidth) e.EncodeBool(u"FixedWidth", true);
    if (!Visible) e.EncodeBool(u"Visible", false);
    e.EndObject();
}

const VXPropertyTable& CVXColumn::GetPropertyTable() {
    return PropertyTableOf<CVXColumn>();
}

void CVXColumn::InitPropertyTable() {
    VXPropertyTableBuilder<CVXColumn> b(PropertyTableOf<CVXColumn>());
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        .Text<&CVXColumn::Name>(u"Name")
        .Number<&CVXColumn::Width>(u"Width", kTemplateSize)
        .Boolean<&CVXColumn::FixedWidth>(u"FixedWidth")
        .Boolean<&CVXColumn::Visible>(u"Visible");
}

// ---- CVXColumns -------------------------------------------------------------------------------

CVXColumns::CVXColumns(CVXDetailGrid* grid) : CVXObjects(grid), grid_(grid) {}

const std::u16string* CVXColumns::ItemNameOf(const CVXObject& item) const {
    return &static_cast<const CVXColumn&>(item).Name;
}

CVXColumn* CVXColumns::NewColumn() {
    auto owned = std::make_unique<CVXColumn>(grid_);
    CVXColumn* column = owned.get();
    // The cells are made first, so a failure leaves nothing behind.
    auto content = std::make_unique<CVXColumnContentCell>(&grid_->ColumnContent, column);
    auto title = std::make_unique<CVXColumnTitleCell>(&grid_->ColumnTitle, column);
    title->SetText(u"");
    // The pointers are set before the column itself joins the list: if that last step throws, the
    // column's destructor removes the cells already in the rows.
    column->contentCell_ = grid_->ColumnContent.ContentCells.Append(std::move(content));
    // Set before the title is moved away. Should Append throw, the dying cell resets this pointer
    // itself.
    column->titleCell_ = title.get();
    grid_->ColumnTitle.TitleCells.Append(std::move(title));
    return static_cast<CVXColumn*>(AppendItem(std::move(owned)));
}

CVXColumn* CVXColumns::Add() {
    return marvane::RunGuarded("Columns::Add", static_cast<CVXColumn*>(nullptr),
                               [this] { return NewColumn(); });
}

CVXColumn* CVXColumns::GetAt(int32_t index) const {
    // GetAt counts from 0 and ItemAt from 1, so GetAt(0) asks for item 1.
    return static_cast<CVXColumn*>(ItemAt(index + 1));
}

CVXColumn* CVXColumns::ItemByName(const char16_t* name) const {
    return static_cast<CVXColumn*>(FindByName(name));
}

// ---- CVXColumnContentCells --------------------------------------------------------------------

CVXColumnContentCells::CVXColumnContentCells(CVXColumnContent* row) : CVXObjects(row) {}

const std::u16string* CVXColumnContentCells::ItemNameOf(const CVXObject& item) const {
    return static_cast<const CVXColumnContentCell&>(item).GetNameRef();
}

CVXColumnContentCell* CVXColumnContentCells::GetAt(int32_t index) const {
    return static_cast<CVXColumnContentCell*>(ItemAt(index + 1));
}

CVXColumnContentCell* CVXColumnContentCells::Append(std::unique_ptr<CVXColumnContentCell> cell) {
    return static_cast<CVXColumnContentCell*>(AppendItem(std::move(cell)));
}

void CVXColumnContentCells::Delete(CVXColumnContentCell* cell) {
    Remove(IndexOf(cell));
}

// ---- CVXColumnTitleCells ----------------------------------------------------------------------

CVXColumnTitleCells::CVXColumnTitleCells(CVXColumnTitle* row, CVXColumnTitleCell* enclosing)
    : CVXObjects(enclosing ? static_cast<CVXObject*>(enclosing) : row),
      row_(row),
      enclosing_(enclosing) {}

const std::u16string* CVXColumnTitleCells::ItemNameOf(const CVXObject& item) const {
    return static_cast<const CVXColumnTitleCell&>(item).GetNameRef();
}

CVXColumnTitleCell* CVXColumnTitleCells::GetAt(int32_t index) const {
    return static_cast<CVXColumnTitleCell*>(ItemAt(index + 1));
}

void CVXColumnTitleCells::Append(std::unique_ptr<CVXColumnTitleCell> cell) {
    CVXColumnTitleCell* added = cell.get();
    AppendItem(std::move(cell));
    // holder_ must name the list that owns the cell at all times, as moving, deleting and
    // GetSupCell all start from it. It is set only after the cell is really in the list.
    added->holder_ = this;
}

void CVXColumnTitleCells::Insert(int32_t position, std::unique_ptr<CVXColumnTitleCell> cell) {
    // Positions count from 0. With three cells, position 1 inserts before the second, while -1 or
    // 3 appends.
    if (position < 0 || position >= GetCount()) {
        Append(std::move(cell));
        return;
    }
    CVXColumnTitleCell* added = cell.get();
    items_.insert(items_.begin() + position, std::move(cell));
    added->holder_ = this;
}

std::unique_ptr<CVXColumnTitleCell> CVXColumnTitleCells::Detach(CVXColumnTitleCell* cell) {
    // Searched from the end: a cell moved before sits there.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        if (it->get() != cell) continue;
        // Moved out before the erase, so that the erase drops an empty pointer and not the cell.
        std::unique_ptr<CVXObject> taken = std::move(*it);
        // A reverse iterator's base is one element further on: in A, B, C with it at B, it.base()
        // is C and std::next(it).base() is B, the element to erase.
        items_.erase(std::next(it).base());
        cell->holder_ = nullptr;
        return std::unique_ptr<CVXColumnTitleCell>(static_cast<CVXColumnTitleCell*>(taken.release()));
    }
    // Only this level is searched; a cell inside one of its groups gives null and stays where it
    // is.
    return nullptr;
}

std::vector<std::unique_ptr<CVXColumnTitleCell>> CVXColumnTitleCells::TakeAll() {
    std::vector<std::unique_ptr<CVXColumnTitleCell>> taken;
    // Room is reserved up front, so no allocation can fail between the release of a cell and its
    // new owner taking it.
    taken.reserve(items_.size());
    for (auto& item : items_) {
        auto* cell = static_cast<CVXColumnTitleCell*>(item.release());
        cell->holder_ = nullptr;
        taken.emplace_back(cell);
    }
    items_.clear();
    return taken;
}

void CVXColumnTitleCells::Delete(CVXColumnTitleCell* cell) {
    // The report is told while the cell still exists, and only if it is directly in this list. For
    // any other cell Detach returns null and nothing is deleted.
    if (cell && IndexOf(cell) > 0) NotifyDestroyed(*cell);
    Detach(cell).reset();
}

void CVXColumnTitleCells::DeleteColumnCells() {
    // Empties the level and puts back the groups alone, in their old order, after clearing them in
    // the same way. Columns lose their title cells, but the grouping stays.
    std::vector<std::unique_ptr<CVXColumnTitleCell>> cells = TakeAll();
    for (auto& cell : cells) {
        if (!cell->GetGroupTitle()) {
            NotifyDestroyed(*cell);
            cell.reset();
            continue;
        }
        cell->GetSubTitles()->DeleteColumnCells();
        Append(std::move(cell));
    }
}

CVXColumnTitleCell* CVXColumnTitleCells::NewGroup(const char16_t* name, const char16_t* title) {
    auto cell = std::make_unique<CVXColumnTitleCell>(row_, nullptr);
    cell->SetOwnName(name ? name : u"");
    // A null title becomes an empty text, as a null name does above.
    if (!cell->GetFreeCell()) cell->SetText(title);
    CVXColumnTitleCell* added = cell.get();
    Append(std::move(cell));
    return added;
}

CVXColumnTitleCell* CVXColumnTitleCells::AddGroup(const char16_t* name, const char16_t* title) {
    return marvane::RunGuarded("ColumnTitleCells::AddGroup",
                               static_cast<CVXColumnTitleCell*>(nullptr),
                               [&] { return NewGroup(name, title); });
}

void CVXColumnTitleCells::RemoveGroupAt(int32_t index) {
    CVXColumnTitleCell* group = Item(index);
    if (!group || !group->GetGroupTitle()) return;
    std::vector<CVXColumnTitleCell*> columns;
    // Collected before anything moves, because moving a cell changes the lists that would be
    // walked.
    group->GetSubTitles()->CollectColumnCells(columns);
    // Saves the columns' titles, which would otherwise die with the group; nested groups do go.
    // Removing G from A, G(B, H(C)), D leaves A, D, B, C.
    for (CVXColumnTitleCell* cell : columns) row_->MoveToEnd(cell, *this);
    Delete(group);
}

void CVXColumnTitleCells::RemoveGroup(const char16_t* name) {
    RemoveGroupAt(IndexByName(name));
}

CVXColumnTitleCells* CVXColumnTitleCells::FindHolder(const CVXColumnTitleCell* cell) {
    return cell ? cell->holder_ : nullptr;
}

CVXColumnTitleCell* CVXColumnTitleCells::FindGroupTitleCell(const char16_t* name) const {
    const int32_t index = IndexByName(name);
    // This level comes before the deeper ones, which are then searched group by group. The title
    // of a column does not count even if it has the name.
    if (CVXColumnTitleCell* hit = Item(index); hit && hit->GetGroupTitle()) return hit;
    for (const auto& item : items_) {
        auto* c = static_cast<CVXColumnTitleCell*>(item.get());
        if (c->GetSubTitles())
            if (CVXColumnTitleCell* found = c->GetSubTitles()->FindGroupTitleCell(name))
                return found;
    }
    return nullptr;
}

// Walks the tree depth first, so A, G(B, C), D yields A, B, C, D. Groups are left out, an empty
// one adds nothing, and out is extended without being cleared.
void CVXColumnTitleCells::CollectColumnCells(std::vector<CVXColumnTitleCell*>& out) const {
    for (const auto& item : items_) {
        auto* c = static_cast<CVXColumnTitleCell*>(item.get());
        if (c->GetSubTitles())
            c->GetSubTitles()->CollectColumnCells(out);
        else
            out.push_back(c);
    }
}

bool CVXColumnTitleCells::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *row_->GetPropertyDecoder();
    // Nested lists share the title row's single matcher, so a column read inside a group is not
    // offered again as unread on another level.
    CvxColumnCellMatcher* matcher = row_->GetMatcher();
    if (!matcher) return false;  // only read as a part of its title row
    while (decoder.Next()) {
        if (decoder.IsEnd()) return true;
        if (!decoder.IsItemBegin() || !ReadFirstItem(decoder, u"GroupTitle")) return false;
        CVXColumnTitleCell* cell;
        if (decoder.ValueAsBool()) {
            cell = NewGroup(nullptr, nullptr);
        } else {
            if (!ReadFirstItem(decoder, u"Column")) return false;
            CVXColumn* column = matcher->Take(decoder.GetValue());
            // A name that no column has fails the whole read; title cells are never made for
            // missing columns.
            if (!column || !column->GetTitleCell()) return false;
            cell = column->GetTitleCell();
            // The cell exists since its column was made; it is only moved to the place where the
            // template lists it, before its own items are read.
            row_->PlaceReadCell(cell, *this);
        }
        if (!cell->DecodeProperties()) return false;
    }
    // The input ended before the array was closed. Cells placed so far stay, and the title row
    // puts back the rest.
    return false;
}

void CVXColumnTitleCells::EncodeProperties() {
    // An empty list writes no array at all.
    if (items_.empty()) return;
    CvxPropertyEncoderBase& e = *row_->GetPropertyEncoder();
    e.BeginArrayProp(u"ColumnTitleCell");
    for (const auto& item : items_) item->EncodeProperties();
    e.EndArray();
}

// ---- CVXColumnSection -------------------------------------------------------------------------

CVXColumnSection::CVXColumnSection(CVXDetailGrid* grid, int32_t sectionType)
    : CVXSection(grid, sectionType, &grid->Font), grid_(grid) {}

uint32_t CVXColumnSection::GetDefaultBackColor() const {
    return grid_->BackColor;
}

double CVXColumnSection::GetDefaultHeight() const {
    return ConvertCmToUnit(kDefaultRowHeightCm, ReportUnit(*this));
}

// ---- CVXColumnContent -------------------------------------------------------------------------

CVXColumnContent::CVXColumnContent(CVXDetailGrid* grid)
    : CVXColumnSection(grid, vxstColumnContent), ContentCells(this) {
    // The defaults of the section come first; the alternating colour then starts as the grid's
    // back colour.
    ResetToDefaults();
    AlternatingBackColor = GetDefaultBackColor();
}

CVXColumnContent::~CVXColumnContent() = default;

void CVXColumnContent::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXSection::Assign(other);
    auto* row = dynamic_cast<const CVXColumnContent*>(&other);
    if (!row) return;
    AlternatingBackColor = row->AlternatingBackColor;
    AdjustRowHeight = row->AdjustRowHeight;
    SmartRowHeight = row->SmartRowHeight;
    RowsIncludeGroup = row->RowsIncludeGroup;
    GrowToNextRow = row->GrowToNextRow;
    RowsPerPage = row->RowsPerPage;
    for (int32_t i = 0; i < row->ContentCells.GetCount(); ++i) {
        const CVXColumnContentCell* source = row->ContentCells.GetAt(i);
        // No cells are made here. A source cell whose column has no partner in this grid is
        // skipped.
        CVXColumn* column = PairedColumn(*grid_, source->GetColumn());
        if (column && column->GetContentCell()) column->GetContentCell()->Assign(*source);
    }
}

void CVXColumnContent::SetCellsBackColor(uint32_t colour) {
    for (int32_t i = 0; i < ContentCells.GetCount(); ++i) ContentCells.GetAt(i)->BackColor = colour;
}

void CVXColumnContent::SetCellsForeColor(uint32_t colour) {
    for (int32_t i = 0; i < ContentCells.GetCount(); ++i) {
        CVXControls& controls = ContentCells.GetAt(i)->Controls;
        for (int32_t j = 0; j < controls.GetCount(); ++j) controls.GetAt(j)->ForeColor = colour;
    }
}

void CVXColumnContent::ConvertUnit(int32_t fromUnit, int32_t toUnit) {
    // Cell widths are missing here on purpose of the data model: they belong to the columns, which
    // convert their own Width.
    Height = ConvertLengthUnit(Height, fromUnit, toUnit);
    for (int32_t i = 0; i < ContentCells.GetCount(); ++i)
        ContentCells.GetAt(i)->Controls.ConvertUnit(fromUnit, toUnit);
}

bool CVXColumnContent::DecodeProperties() {
    // Both colours start from the grid's, so the grid's back colour must be known by now.
    // EncodeSectionItems relies on this when it leaves out an alternating colour equal to it.
    BackColor = AlternatingBackColor = grid_->BackColor;
    return CVXSection::DecodeProperties();
}

bool CVXColumnContent::ReadSectionItems(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

bool CVXColumnContent::ReadArray(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) {
    // An array of another name makes reading fail.
    return name == u"ColumnContentCell" && ReadCells(decoder);
}

// Fills the cells that came with the columns, so the elements may stand in any order and may be
// missing; a missing one leaves its cell as it was.
bool CVXColumnContent::ReadCells(CvxPropertyDecoderDocBase& decoder) {
    CvxColumnCellMatcher matcher(grid_->Columns);
    while (decoder.Next()) {
        if (decoder.IsEnd()) return true;
        if (!decoder.IsItemBegin() || !ReadFirstItem(decoder, u"Column")) return false;
        CVXColumn* column = matcher.Take(decoder.GetValue());
        if (!column || !column->GetContentCell()) return false;
        if (!column->GetContentCell()->DecodeProperties()) return false;
    }
    // Reached only when the input ends before the array is closed.
    return false;
}

void CVXColumnContent::EncodeSectionItems() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    EncodeBaseSectionItems();
    // Values are written only where they differ from their default. Each condition must agree with
    // the member's default, or a value left out would come back changed.
    if (!AdjustRowHeight) e.EncodeBool(u"AdjustRowHeight", false);
    if (SmartRowHeight) e.EncodeBool(u"SmartRowHeight", true);
    if (RowsIncludeGroup) e.EncodeBool(u"RowsIncludeGroup", true);
    if (GrowToNextRow) e.EncodeBool(u"GrowToNextRow", true);
    if (AlternatingBackColor != grid_->BackColor)
        e.EncodeColor(u"AlternatingBackColor", AlternatingBackColor);
    if (RowsPerPage != 0) e.EncodeInteger(u"RowsPerPage", RowsPerPage);
    if (ContentCells.GetCount() == 0) return;
    e.BeginArrayProp(u"ColumnContentCell");
    for (int32_t i = 0; i < ContentCells.GetCount(); ++i) ContentCells.GetAt(i)->EncodeProperties();
    e.EndArray();
}

const VXPropertyTable& CVXColumnContent::GetPropertyTable() {
    return PropertyTableOf<CVXColumnContent>();
}

void CVXColumnContent::InitPropertyTable() {
    VXPropertyTableBuilder<CVXColumnContent> b(PropertyTableOf<CVXColumnContent>());
    b.Parent<CVXSection>(CVXSection::GetPropertyTable())
        .Boolean<&CVXColumnContent::AdjustRowHeight>(u"AdjustRowHeight")
        .Boolean<&CVXColumnContent::SmartRowHeight>(u"SmartRowHeight")
        .Boolean<&CVXColumnContent::RowsIncludeGroup>(u"RowsIncludeGroup")
        .Boolean<&CVXColumnContent::GrowToNextRow>(u"GrowToNextRow")
        .Color<&CVXColumnContent::AlternatingBackColor>(u"AlternatingBackColor")
        .Integer<&CVXColumnContent::RowsPerPage>(u"RowsPerPage", kTemplateIndex)
        .Ignored(u"CanGrow");
}

// ---- CVXColumnTitle ---------------------------------------------------------------------------

CVXColumnTitle::CVXColumnTitle(CVXDetailGrid* grid)
    : CVXColumnSection(grid, vxstColumnTitle), TitleCells(this, nullptr) {
    ResetToDefaults();
}

CVXColumnTitle::~CVXColumnTitle() = default;

void CVXColumnTitle::MoveToEnd(CVXColumnTitleCell* cell, CVXColumnTitleCells& target) {
    // The cell may come from any level. One that is in no list is left alone; one that is already
    // in target goes to its end.
    CVXColumnTitleCells* holder = TitleCells.FindHolder(cell);
    if (!holder) return;
    target.Append(holder->Detach(cell));
}

void CVXColumnTitle::Flatten() {
    // Every cell is taken out of the tree, then the columns' cells come back in column order;
    // the group title cells, emptied, are deleted.
    std::vector<std::unique_ptr<CVXColumnTitleCell>> taken;
    std::function<void(CVXColumnTitleCells&)> takeLevel = [&](CVXColumnTitleCells& level) {
        for (auto& cell : level.TakeAll()) {
            // The sub level is emptied before its group is put aside, so deleting the group later
            // takes no column's title with it. For C, G(B, A) the order taken is C, B, A, G.
            if (cell->GetSubTitles()) takeLevel(*cell->GetSubTitles());
            taken.push_back(std::move(cell));
        }
    };
    takeLevel(TitleCells);
    // Maps each cell to its index in taken, which spares a search through the list for each
    // column.
    std::unordered_map<const CVXColumnTitleCell*, size_t> position;
    for (size_t i = 0; i < taken.size(); ++i) position.emplace(taken[i].get(), i);
    for (int32_t i = 0; i < grid_->Columns.GetCount(); ++i) {
        auto found = position.find(grid_->Columns.GetAt(i)->GetTitleCell());
        // The move leaves a null entry, so what is still set afterwards belongs to no column;
        // these are the emptied groups. In the example above the columns A, B, C bring back A, B,
        // C, and G remains.
        if (found != position.end()) TitleCells.Append(std::move(taken[found->second]));
    }
    CVXReport* report = GetOwnerReport();
    // The report hears of each cell before clear() destroys it.
    for (auto& cell : taken)
        if (cell && report) report->NotifyObjectDestroyed(cell.get());
    taken.clear();
}

std::vector<CVXColumnTitleCell*> CVXColumnTitle::GetShowOrder() const {
    std::vector<CVXColumnTitleCell*> cells;
    // This is the order in which the title tree shows the columns, which grouping can make
    // different from the order in Columns.
    TitleCells.CollectColumnCells(cells);
    return cells;
}

void CVXColumnTitle::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXSection::Assign(other);
    auto* row = dynamic_cast<const CVXColumnTitle*>(&other);
    if (!row) return;
    RepeatStyle = row->RepeatStyle;
    BeforeHeaders = row->BeforeHeaders;
    for (int32_t i = 0; i < row->TitleCells.GetCount(); ++i) {
        const CVXColumnTitleCell* source = row->TitleCells.GetAt(i);
        if (source->GetGroupTitle()) {
            TitleCells.NewGroup(nullptr, nullptr)->Assign(*source);
            continue;
        }
        CVXColumn* column = PairedColumn(*grid_, source->GetColumn());
        if (!column || !column->GetTitleCell()) continue;
        // Moving one title after the other to the end rebuilds the source's order. Titles without
        // a partner in the source are never moved and so end up in front.
        MoveToEnd(column->GetTitleCell(), TitleCells);
        column->GetTitleCell()->Assign(*source);
    }
}

namespace {

void ForEachTitleCell(const CVXColumnTitleCells& level, void (*visit)(CVXColumnTitleCell&, uint32_t),
                      uint32_t colour) {
    for (int32_t i = 0; i < level.GetCount(); ++i) {
        CVXColumnTitleCell* cell = level.GetAt(i);
        // Groups are visited as well as columns' titles, each group before its sub titles.
        visit(*cell, colour);
        if (cell->GetSubTitles()) ForEachTitleCell(*cell->GetSubTitles(), visit, colour);
    }
}

void ConvertTitleCells(const CVXColumnTitleCells& level, int32_t fromUnit, int32_t toUnit) {
    for (int32_t i = 0; i < level.GetCount(); ++i) {
        CVXColumnTitleCell* cell = level.GetAt(i);
        cell->Controls.ConvertUnit(fromUnit, toUnit);
        // The row height applies to a column's title, so only a group has a height of its own to
        // convert and a level below to enter.
        if (!cell->GetGroupTitle()) continue;
        cell->Height = ConvertLengthUnit(cell->Height, fromUnit, toUnit);
        ConvertTitleCells(*cell->GetSubTitles(), fromUnit, toUnit);
    }
}

}  // namespace

void CVXColumnTitle::SetCellsBackColor(uint32_t colour) {
    ForEachTitleCell(
        TitleCells, [](CVXColumnTitleCell& cell, uint32_t c) { cell.BackColor = c; }, colour);
}

void CVXColumnTitle::SetCellsForeColor(uint32_t colour) {
    ForEachTitleCell(
        TitleCells,
        [](CVXColumnTitleCell& cell, uint32_t c) {
            for (int32_t j = 0; j < cell.Controls.GetCount(); ++j)
                cell.Controls.GetAt(j)->ForeColor = c;
        },
        colour);
}

void CVXColumnTitle::ConvertUnit(int32_t fromUnit, int32_t toUnit) {
    Height = ConvertLengthUnit(Height, fromUnit, toUnit);
    ConvertTitleCells(TitleCells, fromUnit, toUnit);
}

bool CVXColumnTitle::DecodeProperties() {
    BackColor = grid_->BackColor;
    // The cells wait outside the tree; each one read is placed at once, the others go back to
    // the front of the top level at the end, whatever the outcome.
    waiting_ = TitleCells.TakeAll();
    // A sorted list of cell addresses with their places in waiting_, so PlaceReadCell can use a
    // binary search for each element.
    waitingIndex_.clear();
    waitingIndex_.reserve(waiting_.size());
    for (size_t i = 0; i < waiting_.size(); ++i) waitingIndex_.emplace_back(waiting_[i].get(), i);
    // std::less orders unrelated pointers reliably, which the plain operator does not promise.
    // PlaceReadCell must search with the same order.
    std::sort(waitingIndex_.begin(), waitingIndex_.end(),
              [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
    CvxColumnCellMatcher matcher(grid_->Columns);
    matcher_ = &matcher;
    // Declared after the matcher and so destroyed before it: matcher_ never points to a dead
    // object, and the waiting cells return even after a failed read or an exception.
    struct Restore {
        CVXColumnTitle* row;
        ~Restore() {
            row->matcher_ = nullptr;
            row->RestoreWaitingCells();
        }
    } restore{this};
    return CVXSection::DecodeProperties();
}

void CVXColumnTitle::PlaceReadCell(CVXColumnTitleCell* cell, CVXColumnTitleCells& target) {
    auto found = std::lower_bound(
        waitingIndex_.begin(), waitingIndex_.end(), cell,
        [](const auto& entry, const CVXColumnTitleCell* c) { return std::less<>()(entry.first, c); });
    // An empty entry means that the cell was placed earlier, by another element of the same
    // column.
    if (found != waitingIndex_.end() && found->first == cell && waiting_[found->second]) {
        target.Append(std::move(waiting_[found->second]));
        return;
    }
    // Reached by a cell placed before, or by one that still sits inside a group which is itself
    // waiting; both have a list to be moved from.
    MoveToEnd(cell, target);
}

void CVXColumnTitle::RestoreWaitingCells() {
    // The cells already read are taken out once more so that the unread ones can go in front. With
    // columns A, B, C and a template listing C, B, the row becomes A, C, B.
    std::vector<std::unique_ptr<CVXColumnTitleCell>> placed = TitleCells.TakeAll();
    for (auto& cell : waiting_)
        if (cell) TitleCells.Append(std::move(cell));
    for (auto& cell : placed) TitleCells.Append(std::move(cell));
    waiting_.clear();
    waitingIndex_.clear();
}

bool CVXColumnTitle::ReadSectionItems(CvxPropertyDecoderDocBase& decoder) {
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadItemLoop(decoder);
}

bool CVXColumnTitle::ReadArray(CvxPropertyDecoderDocBase&, const std::u16string& name) {
    return name == u"ColumnTitleCell" && TitleCells.DecodeProperties();
}

void CVXColumnTitle::EncodeSectionItems() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    EncodeBaseSectionItems();
    // Left out at vxrsNone, so reading must start from that value.
    if (RepeatStyle != vxrsNone) e.EncodeEnum(u"RepeatStyle", kVXRepeatStyleNames, RepeatStyle);
    if (BeforeHeaders) e.EncodeBool(u"BeforeHeaders", true);
    TitleCells.EncodeProperties();
}

const VXPropertyTable& CVXColumnTitle::GetPropertyTable() {
    return PropertyTableOf<CVXColumnTitle>();
}

void CVXColumnTitle::InitPropertyTable() {
    // The title cells have no entry here; they arrive as an array through ReadArray.
    VXPropertyTableBuilder<CVXColumnTitle> b(PropertyTableOf<CVXColumnTitle>());
    b.Parent<CVXSection>(CVXSection::GetPropertyTable())
        .Enum<&CVXColumnTitle::RepeatStyle>(u"RepeatStyle", kVXRepeatStyleNames)
        .Boolean<&CVXColumnTitle::BeforeHeaders>(u"BeforeHeaders");
}

}  // namespace vexil
