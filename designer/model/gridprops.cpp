// The property lists of the detail grid family: the grid, its columns, the two column bands,
// the column cells, the groups and their header and footer.
#include <cmath>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "designer/model/controls.h"
#include "designer/model/crosstab.h"
#include "designer/model/detailgrid.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/units.h"

namespace vexil {

namespace gridprops_detail {

// Numbers of the message texts that the setters throw. A setter throws before it records its undo
// step, so a refused value leaves neither a change nor an empty step behind.
constexpr int kTextInvalidValue = 24214;
constexpr int kTextPageColumnCount = 26564;
constexpr int kTextNoSummaryBox = 24380;
constexpr int kTextNoParameter = 26562;
// Goes with a refused name into the exception, as the length argument for the text to be quoted.
constexpr int kQuotedNameLength = 256;
// The field type whose format dialog is the numeric one (Float).
constexpr int32_t kNumericFormatType = 3;

// The cast is unchecked, here and in the similar helpers below. It holds only while an accessor is
// registered for the class it casts to, so a property must not be moved to another class without
// changing its accessors.
CDSDetailGrid& AsGrid(CDSObject& o) {
    return static_cast<CDSDetailGrid&>(o);
}

// An integer member kept within [low, high]; `text` refuses the others.
template <auto Member, int32_t Low, int32_t High, int Text = kTextInvalidValue>
void SetRangedMember(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    // Both bounds are allowed: with 0 and 20, as for FixCols, 20 is taken and 21 refused. Bounds
    // and text number are template arguments, so the check captures nothing and the instantiated
    // setter has the plain signature that AddInteger expects.
    ChangePropertyMember(
        property, object, &(static_cast<typename DSMemberTraits<Member>::Object&>(object).*Member),
        value,
        [](int32_t v) {
            if (v < Low || v > High) throw marvane::CvxException(Text);
        },
        kNoFollowUp);
}

// The getter is generated from the member, but the setter comes from the caller, who thereby
// decides whether a range applies. The returned reference is to the property now held by the
// builder, so options can still be chained to it.
template <auto Member>
CIntegerProperty& AddInteger(DSPropertyBuilder& builder, const char16_t* name, int32_t nameId,
                             int32_t descriptionId, DSClassId id, int32_t category,
                             CTypedProperty<int32_t>::Setter setter, DSDefaultPredicate isDefault,
                             CPropertyBase* group = nullptr, int32_t refresh = kRefreshRedraw) {
    auto p = builder.Make<CIntegerProperty>(name, nameId, descriptionId, id, category, refresh);
    p->SetAccessors(GetMemberValue<Member>, setter);
    p->SetDefaultPredicate(isDefault);
    return builder.Add(std::move(p), group);
}

// Standard is the value that counts as the default, and it must match what the object starts with,
// or an untouched object would show as changed. Reading, writing and the default test all come
// from the one member.
template <auto Member, bool Standard>
CBooleanProperty& AddBool(DSPropertyBuilder& builder, const char16_t* name, int32_t nameId,
                          int32_t descriptionId, DSClassId id, int32_t category,
                          CPropertyBase* group = nullptr, int32_t refresh = kRefreshRedraw) {
    return AddBooleanProperty(builder, name, nameId, descriptionId, id, category, refresh,
                              GetMemberValue<Member>, SetMemberValue<Member>,
                              IsMemberValue<Member, Standard>, group);
}

// Standard is the enum's numeric value. The same table serves the property and its setter, so the
// names offered and the values checked cannot drift apart. The refresh is fixed to a redraw; enums
// that need another one call AddEnumProperty directly.
template <auto Member, const EnumTable* Table, int32_t Standard>
CEnumProperty& AddEnum(DSPropertyBuilder& builder, const char16_t* name, int32_t nameId,
                       int32_t descriptionId, DSClassId id, int32_t category,
                       CPropertyBase* group = nullptr) {
    return AddEnumProperty(builder, name, nameId, descriptionId, id, category, kRefreshRedraw,
                           Table, GetMemberValue<Member>, SetEnumMemberValue<Member, Table>,
                           IsMemberValue<Member, Standard>, group);
}

// Name, one object at a time.
CStringProperty& AddNameProperty(DSPropertyBuilder& builder, DSClassId id) {
    auto name =
        builder.Make<CStringProperty>(u"Name", 22003, 24006, id, kCategoryDesign, kRefreshName);
    name->SetAccessors(GetNameValue, SetNameValue);
    name->AddOptions(kOptionSingleObject);
    return builder.Add(std::move(name));
}

// Returns the group so that the caller can pass its address as the parent of the properties that
// belong under it. The group therefore has to be added before its members.
CNormalGroupProperty& AddGroupProperty(DSPropertyBuilder& builder, const char16_t* name,
                                       int32_t nameId, int32_t descriptionId, DSClassId id,
                                       int32_t category) {
    return builder.Add(builder.Make<CNormalGroupProperty>(name, nameId, descriptionId, id, category,
                                                          kRefreshRedraw));
}

// A length in report units held as a horizontal DSLength.
void SetPageColumnSpacing(const CPropertyBase& property, CDSObject& object, const double& value) {
    // The limit is converted into the report's unit, as the value is given in that unit; the 1e-9
    // lets a value exactly at the limit pass in spite of rounding in the conversion. The negated
    // comparison refuses NaN as well as negative values.
    CDSDetailGrid& g = AsGrid(object);
    if (g.PageColumnSpacing.units == value) return;
    const double limit = ConvertLengthUnit(5.0, 1, g.GetReport().Unit);
    if (!(value >= 0) || value > limit + 1e-9) throw marvane::CvxException(kTextInvalidValue);
    RecordPropertyStep(property, object);
    g.PageColumnSpacing.SetUnitsX(value, g.GetReport().GetUnitFactors());
    // The spacing enters GetPageColumnWidth and with it the width of the bands, so a repaint would
    // not be enough and the host lays out again.
    if (IDesignerHost* host = g.GetHost()) host->UpdateLayout();
}

// Reads the font in effect, not just one set on the grid itself. Without any font `value` stays as
// the caller passed it.
void GetGridFont(CDSObject& object, marvane::CmvFontData& value) {
    if (const marvane::CmvFont* font = AsGrid(object).GetFont()) value = *font;
}

// Compares only the font data, through the base type, with the font in effect; an equal value is
// dropped. No step is recorded here, unlike in the setters around it: the change is handed whole
// to the report's ApplyFontValue.
void SetGridFont(const CPropertyBase&, CDSObject& object, const marvane::CmvFontData& value) {
    CDSDetailGrid& g = AsGrid(object);
    const marvane::CmvFont* current = g.GetFont();
    if (current && static_cast<const marvane::CmvFontData&>(*current) == value) return;
    g.GetReport().ApplyFontValue(g, value);
}

// ---- Columns ----

CDSColumn& AsColumn(CDSObject& o) {
    return static_cast<CDSColumn&>(o);
}

void GetColumnWidth(CDSObject& object, double& value) {
    value = AsColumn(object).Width.units;
}

// Not negative, and not wider than the paper across the design surface.
void SetColumnWidth(const CPropertyBase& property, CDSObject& object, const double& value) {
    // Compares first, checks second and records third, the order the setters here share: an
    // unchanged value makes no undo step, and a refused one throws before anything is touched.
    CDSColumn& column = AsColumn(object);
    if (column.Width.units == value) return;
    const CDSReport& report = column.GetGrid().GetReport();
    // The limit is tested on the rounded device width, so a column exactly as wide as the paper is
    // accepted. The 64-bit cast keeps a product beyond the 32-bit range comparable. NaN fails the
    // first test and never reaches the cast.
    if (!(value >= 0) || static_cast<int64_t>(value * report.GetUnitFactors().horizontal + 0.5) >
                             report.GetHorizontalPaperExtent())
        throw marvane::CvxException(kTextInvalidValue);
    RecordPropertyStep(property, object);
    column.Width.SetUnitsX(value, report.GetUnitFactors());
    // The cells take their places from the column widths, so every column to the right of this one
    // moves and the grid's column layout is updated as a whole.
    column.GetGrid().UpdateColumnLayout();
}

void GetColumnVisible(CDSObject& object, bool& value) {
    value = AsColumn(object).Visible;
}

// Visible of a column and its leaf title cell together, or of a title group cell alone.
void SetVisibleLinked(const CPropertyBase& property, CDSObject& object, CDSColumn* column,
                      CDSColumnTitleCell* cell, bool value) {
    // One of the two pointers must be set, and the column wins when both are. The step is recorded
    // on the object being edited, be it column or title cell, while the change reaches both
    // through SetColumnVisibleLinked.
    if ((column ? column->Visible : cell->Visible) == value) return;
    RecordPropertyStep(property, object);
    if (column)
        CDSDetailGrid::SetColumnVisibleLinked(*column, value);
    else
        cell->Visible = value;
    (column ? column->GetGrid() : cell->GetGrid()).InvalidateBands();
}

// Passes no title cell: the column alone is enough for the linked change to find its partner.
void SetColumnVisible(const CPropertyBase& property, CDSObject& object, const bool& value) {
    SetVisibleLinked(property, object, &AsColumn(object), nullptr, value);
}

// ---- Cells ----

CDSColumnCell& AsCell(CDSObject& o) {
    return static_cast<CDSColumnCell&>(o);
}

// One free cell in the selection switches the property off for all of it. An empty selection
// counts as editable here, which is why CellFormatState tests for that itself.
int32_t FreeCellState(const DSObjectList& objects) {
    for (CDSObject* o : objects)
        if (AsCell(*o).FreeCell) return kStateNotApplicable;
    return kStateEditable;
}

// The recordset field the content cell's first control is bound to; null when none.
CDSField* BoundField(CDSObject& object) {
    // Only the first control counts, as that is the one DataField reads and writes. The name is
    // looked up in the design recordset by exact comparison and the first match is taken. A name
    // that is bound but not among the fields also gives null.
    CDSColumnCell& cell = AsCell(object);
    if (cell.FreeCell || cell.GetControlCount() == 0) return nullptr;
    const std::u16string name = cell.GetControl(0).GetAttachedFieldName();
    if (name.empty()) return nullptr;
    CDSRecordset& recordset = cell.GetGrid().GetDesignRecordset();
    for (size_t i = 0; i < recordset.GetFieldCount(); ++i)
        if (recordset.GetField(i).GetName() == name) return &recordset.GetField(i);
    return nullptr;
}

// A cell without controls reads as an empty string, the same as one whose control is not bound.
void GetDataField(CDSObject& object, std::u16string& value) {
    CDSColumnCell& cell = AsCell(object);
    value = cell.GetControlCount() > 0 ? cell.GetControl(0).GetAttachedFieldName() : u"";
}

// Free cells and cells without a control are passed over silently, so that a multiple selection
// does not fail on them. The step is recorded on the cell, although the value is kept by its first
// control.
void SetDataField(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    CDSColumnCell& cell = AsCell(object);
    if (cell.FreeCell || cell.GetControlCount() == 0) return;
    if (cell.GetControl(0).GetAttachedFieldName() == value) return;
    RecordPropertyStep(property, object);
    cell.GetControl(0).SetDataField(value);
}

// Offers the fields of the first cell's grid only, and appends to `items` without clearing it.
void FillFieldNames(const DSObjectList& objects, std::vector<std::u16string>& items) {
    if (objects.empty()) return;
    CDSRecordset& recordset = AsCell(*objects.front()).GetGrid().GetDesignRecordset();
    for (size_t i = 0; i < recordset.GetFieldCount(); ++i)
        items.push_back(recordset.GetField(i).GetName());
}

// Editable only when every cell is bound to a field and all fields share one type among
// Integer, Float, Currency, Boolean and DateTime.
int32_t CellFormatState(const DSObjectList& objects) {
    // Type 0 stands for none seen yet, which works because accepted types start at 2. Two fields
    // of type 3 leave the format editable; a 3 followed by a 4 does not, since one dialog could
    // not serve both.
    if (FreeCellState(objects) != kStateEditable) return kStateNotApplicable;
    int32_t type = 0;
    for (CDSObject* o : objects) {
        CDSField* field = BoundField(*o);
        if (!field || field->Type < 2 || field->Type > 6 || (type && field->Type != type))
            return kStateNotApplicable;
        type = field->Type;
    }
    return objects.empty() ? kStateNotApplicable : kStateEditable;
}

// The format is the field's, not the cell's, so two cells bound to the same field show the same
// one. Empty when no field is bound.
void GetCellFormat(CDSObject& object, std::u16string& value) {
    CDSField* field = BoundField(object);
    value = field ? field->Format : u"";
}

// The step is recorded on the field, because that is the object that changes; recorded on the cell
// it would not cover the value. Other cells may show the same field, so all the grid's bands are
// repainted.
void SetCellFormat(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    CDSField* field = BoundField(object);
    if (!field || field->Format == value) return;
    RecordPropertyStep(property, *field);
    field->Format = value;
    AsCell(object).GetGrid().InvalidateBands();
}

CDSColumnTitleCell& AsTitleCell(CDSObject& o) {
    return static_cast<CDSColumnTitleCell&>(o);
}

// Judged by the first cell alone. Name and Height use it, as both apply to title groups and not to
// the leaf cells of columns.
int32_t TitleCellNameState(const DSObjectList& objects) {
    return !objects.empty() && AsTitleCell(*objects.front()).IsGroup() ? kStateEditable
                                                                       : kStateNotApplicable;
}

void GetTitleHeight(CDSObject& object, double& value) {
    value = AsTitleCell(object).Height.units;
}

// Zero is allowed and means no height of its own: LayoutTitleCell then gives the group an equal
// share of the band. Negative values and NaN are refused before the step.
void SetTitleHeight(const CPropertyBase& property, CDSObject& object, const double& value) {
    CDSColumnTitleCell& cell = AsTitleCell(object);
    if (cell.Height.units == value) return;
    if (!(value >= 0)) throw marvane::CvxException(kTextInvalidValue);
    RecordPropertyStep(property, object);
    cell.Height.SetUnitsY(value, cell.GetReport().GetUnitFactors());
    // A group's height moves every cell below it, so the whole title band is laid out anew, by
    // force, before it is repainted.
    cell.GetBand().LayoutCells(true);
    cell.GetBand().Invalidate();
}

void GetTitleText(CDSObject& object, std::u16string& value) {
    value = AsTitleCell(object).GetTitleText();
}

// Free cells are left alone without an error, as they have no plain title text to set; the state
// predicate of Text switches it off for them as well.
void SetTitleText(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    CDSColumnTitleCell& cell = AsTitleCell(object);
    if (cell.FreeCell || cell.GetTitleText() == value) return;
    RecordPropertyStep(property, object);
    cell.SetTitleText(value);
}

void GetTitleVisible(CDSObject& object, bool& value) {
    value = AsTitleCell(object).Visible;
}

// A leaf hands over its column, so the column and the title cell change together. For a title
// group GetColumn has nothing to give and only the cell's own flag is changed.
void SetTitleVisible(const CPropertyBase& property, CDSObject& object, const bool& value) {
    CDSColumnTitleCell& cell = AsTitleCell(object);
    SetVisibleLinked(property, object, cell.GetColumn(), &cell, value);
}

// ---- Groups ----

CDSGroup& AsGroup(CDSObject& o) {
    return static_cast<CDSGroup&>(o);
}

// Takes a header or a footer alike, through their common section class, so the state tests below
// serve both.
CDSGroup& GroupOfSection(CDSObject& o) {
    return static_cast<CDSGroupSection&>(o).GetGroup();
}

// A single page group in the selection disables the property for all. ByFields and SortAsc use
// this directly, SortSummaryBox through the next function.
int32_t GroupsPageGroupState(const DSObjectList& objects) {
    for (CDSObject* o : objects)
        if (AsGroup(*o).PageGroup) return kStateNotApplicable;
    return kStateEditable;
}

// One group at a time, because the names to choose from are those of that group's own controls and
// would mean nothing in another.
int32_t SortSummaryBoxState(const DSObjectList& objects) {
    return objects.size() > 1 ? kStateNotApplicable : GroupsPageGroupState(objects);
}

// The same rule as for groups, but for a selection of headers and footers, whose owning group is
// asked.
int32_t SectionsPageGroupState(const DSObjectList& objects) {
    for (CDSObject* o : objects)
        if (GroupOfSection(*o).PageGroup) return kStateNotApplicable;
    return kStateEditable;
}

// The selection may mix headers and footers, hence the dynamic cast: a footer is tested for its
// page group only, while a header that occupies columns also rules out a break to a new page
// column.
int32_t NewPageColumnState(const DSObjectList& objects) {
    for (CDSObject* o : objects) {
        if (GroupOfSection(*o).PageGroup) return kStateNotApplicable;
        if (auto* header = dynamic_cast<CDSGroupHeader*>(o); header && header->OccupyColumn)
            return kStateNotApplicable;
    }
    return kStateEditable;
}

// Each header must occupy columns and belong to no page group, the condition under which
// PaintOccupiedColumns draws anything. An empty selection gives not applicable, unlike in the
// tests above.
int32_t OccupiedColumnsState(const DSObjectList& objects) {
    for (CDSObject* o : objects) {
        auto& header = static_cast<CDSGroupHeader&>(*o);
        if (!header.OccupyColumn || header.GetGroup().PageGroup) return kStateNotApplicable;
    }
    return objects.empty() ? kStateNotApplicable : kStateEditable;
}

void GetByFields(CDSObject& object, std::u16string& value) {
    value = AsGroup(object).ByFields.GetText();
}

void SetByFields(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    CDSGroup& group = AsGroup(object);
    if (group.ByFields.GetText() == value) return;
    // Refused (26563) before the step for a field that is not in the recordset.
    std::vector<DSRelOptionItem> resolved;
    // A trial run whose result is thrown away: it exists to raise the error while nothing has
    // changed yet. SetText then parses the same text again after the step, so both calls must be
    // given the same recordset.
    group.ByFields.ParseText(group.GetGrid().GetRecordset(), value, resolved, false);
    RecordPropertyStep(property, object);
    group.ByFields.SetText(group.GetGrid().GetRecordset(), value);
}

// The controls of the group's header and footer cells, in this order.
template <class F>
void ForEachGroupControl(CDSGroup& group, F f) {
    // The casts to the common base give the list one element type, which the loop needs. The
    // callback gets the controls by reference and cannot stop the walk, so a search has to keep
    // its own flag.
    for (CDSCellRoot* cell : {static_cast<CDSCellRoot*>(&group.GetHeader().GetTrickCell()),
                              static_cast<CDSCellRoot*>(&group.GetFooter().GetTrickCell())})
        for (size_t i = 0; i < cell->GetControlCount(); ++i) f(cell->GetControl(i));
}

void GetSortSummaryBox(CDSObject& object, std::u16string& value) {
    value = AsGroup(object).SortSummaryBox;
}

// The name has to belong to a control of type 5 in the group's header or footer. An empty name
// skips the search and clears the setting.
void SetSortSummaryBox(const CPropertyBase& property, CDSObject& object,
                       const std::u16string& value) {
    CDSGroup& group = AsGroup(object);
    if (group.SortSummaryBox == value) return;
    if (!value.empty()) {
        bool found = false;
        ForEachGroupControl(group, [&](CDSControl& c) {
            // The flag is tested first, so after a match the remaining controls are passed over
            // without comparing names.
            if (!found && c.GetControlType() == 5 && c.GetName() == value) found = true;
        });
        if (!found) throw marvane::CvxException(kTextNoSummaryBox, value.c_str(), 256);
    }
    RecordPropertyStep(property, object);
    group.SortSummaryBox = value;
}

// Lists the header's controls before the footer's, taken from the first group; the property is
// limited to one group, so no other can be meant.
void FillGroupControls(const DSObjectList& objects, std::vector<std::u16string>& items) {
    if (objects.empty()) return;
    ForEachGroupControl(AsGroup(*objects.front()),
                        [&](CDSControl& c) { items.push_back(c.GetName()); });
}

void GetOccupiedColumns(CDSObject& object, std::u16string& value) {
    value = static_cast<CDSGroupHeader&>(object).OccupiedColumns.GetText();
}

void SetOccupiedColumns(const CPropertyBase& property, CDSObject& object,
                        const std::u16string& value) {
    auto& header = static_cast<CDSGroupHeader&>(object);
    if (header.OccupiedColumns.GetText() == value) return;
    // Refused (26561) before the step for a name that is no column.
    std::vector<IBindTarget*> columns;
    // The parsed columns are discarded; the call only serves to throw early. Names are resolved
    // against the report here and in SetText below, so what passes the check is found again.
    ParseColumnNameList(header.GetReport(), value, columns, false);
    RecordPropertyStep(property, object);
    header.OccupiedColumns.SetText(header.GetReport(), value);
    // PaintOccupiedColumns colours its strips from this list, so the bands must be repainted for
    // the new choice to show.
    header.GetGroup().GetGrid().InvalidateBands();
}

// The columns offered are those of the grid that owns the first header, in column order. Appends
// to `out`.
void ColumnCandidates(const DSObjectList& objects, std::vector<CDSObject*>& out) {
    if (objects.empty()) return;
    CDSDetailGrid& grid = static_cast<CDSGroupHeader&>(*objects.front()).GetGroup().GetGrid();
    for (int32_t i = 0; i < grid.GetColumnCount(); ++i) out.push_back(&grid.GetColumn(i));
}

// The fields come from the design recordset of the first group's grid, so groups of different
// grids would be offered that one's fields.
void FieldCandidates(const DSObjectList& objects, std::vector<CDSObject*>& out) {
    if (objects.empty()) return;
    CDSRecordset& recordset = AsGroup(*objects.front()).GetGrid().GetDesignRecordset();
    for (size_t i = 0; i < recordset.GetFieldCount(); ++i) out.push_back(&recordset.GetField(i));
}

// ---- The grid's dialogs ----

void ColumnsCollectionList(CDSObject& owner, std::vector<CDSObject*>& items) {
    // Hands out pointers to the grid's own columns. They stay the grid's, and the list has to be
    // fetched again after a column is added or deleted.
    for (int32_t i = 0; i < AsGrid(owner).GetColumnCount(); ++i)
        items.push_back(&AsGrid(owner).GetColumn(i));
}

// Null both when no commands are installed and when the command refuses, so the caller cannot tell
// the two apart and must take null as nothing added. The undo step belongs to the command.
CDSObject* ColumnsCollectionAdd(CDSObject& owner) {
    IDSDetailGridCommands* commands = AsGrid(owner).GetCommands();
    return commands ? commands->InsertColumnWithUndo(AsGrid(owner)) : nullptr;
}

// The command takes a list, so the one column is wrapped in one. Without commands nothing happens;
// the column is not removed behind the undo history's back.
void ColumnsCollectionDelete(CDSObject& owner, CDSObject& item) {
    if (IDSDetailGridCommands* commands = AsGrid(owner).GetCommands())
        commands->DeleteColumnsWithUndo({&static_cast<CDSColumn&>(item)});
}

void GroupsCollectionList(CDSObject& owner, std::vector<CDSObject*>& items) {
    for (int32_t i = 0; i < AsGrid(owner).GetGroupCount(); ++i)
        items.push_back(&AsGrid(owner).GetGroup(i));
}

CDSObject* GroupsCollectionAdd(CDSObject& owner) {
    IDSDetailGridCommands* commands = AsGrid(owner).GetCommands();
    return commands ? commands->AddGroupWithUndo(AsGrid(owner)) : nullptr;
}

// Unlike adding, moving needs no owner beyond finding the commands: the group itself knows its
// grid.
void GroupsCollectionMove(CDSObject& owner, CDSObject& item, int32_t position) {
    if (IDSDetailGridCommands* commands = AsGrid(owner).GetCommands())
        commands->MoveGroupWithUndo(static_cast<CDSGroup&>(item), position);
}

// The column title layout dialog of the designer's dialog service.
bool TitleLayoutEditor(const CPropertyBase&, CDSObject& first) {
    // The dialog service need not offer the title layout editor, so the interface is asked for at
    // run time. No host, no dialogs and no editor all end in false, as the cast of a null pointer
    // is null.
    IDesignerHost* host = first.GetHost();
    auto* editor = host ? dynamic_cast<IDSTitleLayoutEditor*>(host->GetDialogs()) : nullptr;
    return editor && editor->EditTitleLayout(AsGrid(first));
}

// The format dialog of the type of the field the first cell is bound to.
DSDialogResult ShowCellFormatDialog(const CPropertyBase& property, const DSObjectList& objects) {
    // The bound field's type chooses the dialog, and only the first cell is asked: CellFormatState
    // has already made sure that the fields of a selection share one type. Without dialogs or a
    // field the result is an empty one.
    IDesignDialogs* dialogs = GetPropertyDialogs(property, objects);
    CDSField* field = dialogs ? BoundField(*objects.front()) : nullptr;
    return field ? dialogs->ShowFormatDialog(field->Type, field->Format) : DSDialogResult{};
}

// ---- The cross table ----

CDSCrossTab& AsCrossTab(CDSObject& o) {
    return static_cast<CDSCrossTab&>(o);
}

// A field list of the cross table, as the member pointer names it.
using CrossFieldList = ObjectRelOptionList CDSCrossTab::*;
using CrossColumnList = ObjectRelList CDSCrossTab::*;

// The list is a template argument, so each of the cross table's field lists gets its own function
// with the common getter signature and no code has to be repeated.
template <CrossFieldList List>
void GetCrossFields(CDSObject& object, std::u16string& value) {
    value = (AsCrossTab(object).*List).GetText();
}

// Refused (26563) before the step for a name that is no field of the grid's recordset.
template <CrossFieldList List>
void SetCrossFields(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    // Follows SetByFields: compare, parse on trial, record, then set. The recordset is fetched
    // once and used for both parses, so the check and the change look at the same fields.
    CDSCrossTab& cross = AsCrossTab(object);
    ObjectRelOptionList& list = cross.*List;
    if (list.GetText() == value) return;
    IFieldContainer* recordset = cross.GetGrid().GetRecordset();
    std::vector<DSRelOptionItem> resolved;
    list.ParseText(recordset, value, resolved, false);
    RecordPropertyStep(property, object);
    list.SetText(recordset, value);
}

template <CrossColumnList List>
void GetCrossColumns(CDSObject& object, std::u16string& value) {
    value = (AsCrossTab(object).*List).GetText();
}

// Refused (26561) before the step for a name that is no column of the grid.
template <CrossColumnList List>
void SetCrossColumns(const CPropertyBase& property, CDSObject& object,
                     const std::u16string& value) {
    // As with the occupied columns, the trial parse throws for an unknown name before the step
    // exists. The names are resolved through the report that holds the cross table, in the check
    // as in the change.
    CDSCrossTab& cross = AsCrossTab(object);
    ObjectRelList& list = cross.*List;
    if (list.GetText() == value) return;
    std::vector<IBindTarget*> columns;
    ParseColumnNameList(*cross.GetRoot(), value, columns, false);
    RecordPropertyStep(property, object);
    list.SetText(*cross.GetRoot(), value);
}

// All the field lists share this one, so each offers every field of the grid's design recordset.
void CrossFieldCandidates(const DSObjectList& objects, std::vector<CDSObject*>& out) {
    if (objects.empty()) return;
    CDSRecordset& recordset = AsCrossTab(*objects.front()).GetGrid().GetDesignRecordset();
    for (size_t i = 0; i < recordset.GetFieldCount(); ++i) out.push_back(&recordset.GetField(i));
}

void CrossColumnCandidates(const DSObjectList& objects, std::vector<CDSObject*>& out) {
    if (objects.empty()) return;
    CDSDetailGrid& grid = AsCrossTab(*objects.front()).GetGrid();
    for (int32_t i = 0; i < grid.GetColumnCount(); ++i) out.push_back(&grid.GetColumn(i));
}

// The binding holds its target, not a name; the name shown is asked of the cross table each time,
// and the setter compares against that same name.
template <DSTargetBinding CDSCrossTab::*Binding>
void GetCrossParameter(CDSObject& object, std::u16string& value) {
    CDSCrossTab& cross = AsCrossTab(object);
    value = cross.GetParameterName(cross.*Binding);
}

// An empty name unrelates; a name that is no parameter of the report is refused (26562) before
// the step.
template <DSTargetBinding CDSCrossTab::*Binding>
void SetCrossParameter(const CPropertyBase& property, CDSObject& object,
                       const std::u16string& value) {
    CDSCrossTab& cross = AsCrossTab(object);
    // Compared by name, so choosing the parameter already bound makes no step, and neither does
    // clearing an empty binding.
    if (value == cross.GetParameterName(cross.*Binding)) return;
    // The lookup is skipped for an empty name, which would otherwise be refused as unknown instead
    // of clearing the binding.
    if (!value.empty() && !cross.GetRoot()->FindParameter(value))
        throw marvane::CvxException(kTextNoParameter, value.c_str(), kQuotedNameLength);
    RecordPropertyStep(property, object);
    cross.SetParameterByName(cross.*Binding, value);
}

// The names come from the report the first object belongs to; an empty selection or a null first
// entry leaves the list as it is.
void FillCrossParameters(const DSObjectList& objects, std::vector<std::u16string>& items) {
    if (!objects.empty() && objects.front()) AddParameterNames(*objects.front(), items);
}

// The date parameters apply to a period cross only.
int32_t CrossPeriodState(const DSObjectList& objects) {
    // Period type 0 switches the two date parameters off; any other value leaves them editable.
    // Only the first cross table is asked, and an empty selection counts as editable.
    return !objects.empty() && AsCrossTab(*objects.front()).HCrossPeriodType == 0
               ? kStateNotApplicable
               : kStateEditable;
}

// The numeric format dialog on the percent format.
DSDialogResult ShowPercentFormatDialog(const CPropertyBase& property, const DSObjectList& objects) {
    // A percentage is not tied to a field, so there is no field type to choose the dialog by and
    // the numeric one is passed as a constant.
    IDesignDialogs* dialogs = GetPropertyDialogs(property, objects);
    return dialogs ? dialogs->ShowFormatDialog(kNumericFormatType,
                                               AsCrossTab(*objects.front()).PercentFormat)
                   : DSDialogResult{};
}

template <CrossFieldList List>
void AddCrossFieldList(DSPropertyBuilder& builder, const char16_t* name, int32_t nameId,
                       int32_t descriptionId) {
    // Refresh 0, since the field lists are not a matter of appearance for the redraw setting. The
    // default predicate is constantly false, so the list is treated as set even when it is empty.
    auto p = builder.Make<CMultiObjRelProperty>(name, nameId, descriptionId, dsclass::kCrossTab,
                                                kCategoryAction, 0);
    p->SetAccessors(GetCrossFields<List>, SetCrossFields<List>);
    p->SetCandidates(CrossFieldCandidates);
    p->SetDefaultPredicate([](CDSObject&) { return false; });
    builder.Add(std::move(p));
}

template <CrossColumnList List>
void AddCrossColumnList(DSPropertyBuilder& builder, const char16_t* name, int32_t nameId,
                        int32_t descriptionId, CPropertyBase& group) {
    // Differs from the field lists in its candidates, the grid's columns, and in always standing
    // under a property group, which is why the group is a reference and not an optional pointer.
    auto p = builder.Make<CMultiObjRelProperty>(name, nameId, descriptionId, dsclass::kCrossTab,
                                                kCategoryAction, 0);
    p->SetAccessors(GetCrossColumns<List>, SetCrossColumns<List>);
    p->SetCandidates(CrossColumnCandidates);
    p->SetDefaultPredicate([](CDSObject&) { return false; });
    builder.Add(std::move(p), &group);
}

template <DSTargetBinding CDSCrossTab::*Binding>
void AddCrossParameter(DSPropertyBuilder& builder, const char16_t* name, int32_t nameId,
                       int32_t descriptionId, CPropertyBase& group) {
    // One registration serves both date parameters, told apart by the binding given as template
    // argument. The state predicate ties them to the period type, so they become editable once a
    // period is chosen.
    auto p = builder.Make<CListStringProperty>(name, nameId, descriptionId, dsclass::kCrossTab,
                                               kCategoryAction, kRefreshRedraw);
    p->SetAccessors(GetCrossParameter<Binding>, SetCrossParameter<Binding>);
    p->SetListFiller(FillCrossParameters, true);
    p->SetStatePredicate(CrossPeriodState);
    p->SetDefaultPredicate([](CDSObject&) { return false; });
    builder.Add(std::move(p), &group);
}

}  // namespace gridprops_detail

// Each property is made, given its accessors and predicates, and then moved into the builder;
// after the move the local pointer is empty, so all settings must come before Add. A group is
// added ahead of its members, which need its address.
void CDSDetailGrid::BuildProperties(DSPropertyBuilder& builder) {
    using namespace gridprops_detail;
    const DSClassId id = dsclass::kDetailGrid;
    auto back = builder.Make<CColorProperty>(u"BackColor", 22000, 24000, id, kCategoryAppearance,
                                             kRefreshRedraw);
    back->SetAccessors(GetMemberValue<&CDSDetailGrid::BackColor>,
                       SetMemberValue<&CDSDetailGrid::BackColor>);
    // The default is relative: the colour counts as unchanged while it equals the report's, so
    // changing the report's colour can change the answer without the grid being touched.
    back->SetDefaultPredicate(
        [](CDSObject& o) { return AsGrid(o).BackColor == AsGrid(o).GetReport().BackColor; });
    builder.Add(std::move(back));

    CNormalGroupProperty& border =
        AddGroupProperty(builder, u"Border", 22314, 24341, id, kCategoryAppearance);
    AddBorderProperties(builder, id, border, 15, false);

    auto font =
        builder.Make<CFontProperty>(u"Font", 22002, 24112, id, kCategoryAppearance, kRefreshRedraw);
    font->SetAccessors(GetGridFont, SetGridFont);
    // The getter shows the font in effect, but the default is judged by the grid's own font: none,
    // or one with the same data as the report's, counts as default. An own font with no report
    // font to compare with does not.
    font->SetDefaultPredicate([](CDSObject& o) {
        const marvane::CmvFont* own = AsGrid(o).GetOwnFont();
        const marvane::CmvFont* parent = AsGrid(o).GetReport().GetFont();
        return !own || (parent && static_cast<const marvane::CmvFontData&>(*own) == *parent);
    });
    builder.Add(std::move(font));

    // The grid holds two pens. The column line's goes through AddPenProperties and the row line's
    // through AddSecondPenProperties, so the two sets must not be exchanged between the groups.
    CNormalGroupProperty& colLine =
        AddGroupProperty(builder, u"ColLine", 22334, 24361, id, kCategoryAppearance);
    AddBool<&CDSDetailGrid::ShowColLine, true>(builder, u"ShowColLine", 22179, 24083, id,
                                               kCategoryAppearance, &colLine);
    AddPenProperties(builder, id, colLine);
    CNormalGroupProperty& rowLine =
        AddGroupProperty(builder, u"RowLine", 22335, 24362, id, kCategoryAppearance);
    AddBool<&CDSDetailGrid::ShowRowLine, true>(builder, u"ShowRowLine", 22180, 24084, id,
                                               kCategoryAppearance, &rowLine);
    AddSecondPenProperties(builder, id, rowLine);

    CNormalGroupProperty& printType =
        AddGroupProperty(builder, u"PrintType", 22095, 24057, id, kCategoryAction);
    AddEnum<&CDSDetailGrid::BorderPrintType, &kVXPrintTypeNames, 1>(
        builder, u"BorderPrintType", 22262, 24290, id, kCategoryAction, &printType);
    AddEnum<&CDSDetailGrid::GridLinePrintType, &kVXPrintTypeNames, 1>(
        builder, u"GridLinePrintType", 22263, 24291, id, kCategoryAction, &printType);
    AddEnum<&CDSDetailGrid::NewPage, &kVXNewPageStyleNames, 1>(builder, u"NewPage", 22059, 24039,
                                                               id, kCategoryAction);
    AddBool<&CDSDetailGrid::GrowToBottom, false>(builder, u"GrowToBottom", 22200, 24210, id,
                                                 kCategoryAction);
    // Not made with AddBool, because the flag needs a follow-up: the host is told of a layout
    // change after the member is set.
    AddBooleanProperty(
        builder, u"IsCrossTab", 22176, 24243, id, kCategoryAction, kRefreshRedraw,
        GetMemberValue<&CDSDetailGrid::IsCrossTab>,
        [](const CPropertyBase& p, CDSObject& o, const bool& v) {
            ChangePropertyMember(p, o, &AsGrid(o).IsCrossTab, v, kNoCheck,
                                 [](CDSObject& g) { g.NotifyHost(kChangeLayout, &g); });
        },
        IsMemberValue<&CDSDetailGrid::IsCrossTab, false>);
    // From 0 to 20 fixed columns, where 0, the default, means none.
    AddInteger<&CDSDetailGrid::FixCols>(builder, u"FixCols", 22177, 24077, id, kCategoryAction,
                                        SetRangedMember<&CDSDetailGrid::FixCols, 0, 20>,
                                        IsMemberValue<&CDSDetailGrid::FixCols, 0>);
    AddBool<&CDSDetailGrid::CenterView, false>(builder, u"CenterView", 22178, 24080, id,
                                               kCategoryAction);

    CNormalGroupProperty& pageColumn =
        AddGroupProperty(builder, u"PageColumn", 22293, 24321, id, kCategoryAction);
    // From 1 to 50, with a message of its own: 0 and 51 are both refused. The count divides the
    // usable page width in GetPageColumnWidth, so after a change the host has to lay out the
    // surface again.
    AddInteger<&CDSDetailGrid::PageColumnCount>(
        builder, u"PageColumnCount", 22190, 24093, id, kCategoryAction,
        [](const CPropertyBase& p, CDSObject& o, const int32_t& v) {
            ChangePropertyMember(
                p, o, &AsGrid(o).PageColumnCount, v,
                [](int32_t value) {
                    if (value < 1 || value > 50) throw marvane::CvxException(kTextPageColumnCount);
                },
                [](CDSObject& g) {
                    if (IDesignerHost* host = g.GetHost()) host->UpdateLayout();
                });
        },
        IsMemberValue<&CDSDetailGrid::PageColumnCount, 1>, &pageColumn);
    auto spacing = builder.Make<CFloatProperty>(u"PageColumnSpacing", 22191, 24094, id,
                                                kCategoryAction, kRefreshRedraw);
    // The getter returns the length in the report's unit, the same number the setter compares
    // with; the device value is derived from it in SetUnitsX.
    spacing->SetAccessors([](CDSObject& o, double& v) { v = AsGrid(o).PageColumnSpacing.units; },
                          SetPageColumnSpacing);
    spacing->SetDefaultPredicate(
        [](CDSObject& o) { return AsGrid(o).PageColumnSpacing.units == 0; });
    builder.Add(std::move(spacing), &pageColumn);
    AddEnum<&CDSDetailGrid::PageColumnDirection, &kVXPageColumnDirectionNames, 1>(
        builder, u"PageColumnDirection", 22189, 24092, id, kCategoryAction, &pageColumn);
    // Decides between page width and page column width in GetGroupBandWidth, and so applies to the
    // group bands and not to the columns.
    AddBool<&CDSDetailGrid::PageColumnGroupNA, false>(builder, u"PageColumnGroupNA", 22150, 24157,
                                                      id, kCategoryAction, &pageColumn);

    CNormalGroupProperty& adapt =
        AddGroupProperty(builder, u"PrintAdapt", 22342, 24322, id, kCategoryAction);
    AddEnum<&CDSDetailGrid::PrintAdaptMethod, &kVXColumnPrintAdaptMethodNames, 4>(
        builder, u"PrintAdaptMethod", 22193, 24096, id, kCategoryAction, &adapt);
    AddBool<&CDSDetailGrid::PrintAdaptRepeat, true>(builder, u"PrintAdaptRepeat", 22194, 24126, id,
                                                    kCategoryAction, &adapt);
    AddBool<&CDSDetailGrid::PrintAdaptFitText, false>(builder, u"PrintAdaptFitText", 22195, 24232,
                                                      id, kCategoryAction, &adapt);
    // The range starts at 1, which is also the default, so a step of 0 can never be entered here.
    AddInteger<&CDSDetailGrid::PrintAdaptRFCStep>(
        builder, u"PrintAdaptRFCStep", 22240, 24269, id, kCategoryAction,
        SetRangedMember<&CDSDetailGrid::PrintAdaptRFCStep, 1, 10>,
        IsMemberValue<&CDSDetailGrid::PrintAdaptRFCStep, 1>, &adapt);
    AddBool<&CDSDetailGrid::PrintAdaptTryToOnePage, true>(builder, u"PrintAdaptTryToOnePage", 22340,
                                                          24367, id, kCategoryAction, &adapt);

    // The group and its first member share one name and the same text numbers but are two
    // properties: the group only holds the others together, the member carries the value. A lookup
    // by name has to allow for both.
    CNormalGroupProperty& blankRow =
        AddGroupProperty(builder, u"AppendBlankRow", 22196, 24097, id, kCategoryAction);
    AddBool<&CDSDetailGrid::AppendBlankRow, false>(builder, u"AppendBlankRow", 22196, 24097, id,
                                                   kCategoryAction, &blankRow);
    AddBool<&CDSDetailGrid::AppendBlankRowAtLast, false>(builder, u"AppendBlankRowAtLast", 22197,
                                                         24240, id, kCategoryAction, &blankRow);
    CNormalGroupProperty& blankCol =
        AddGroupProperty(builder, u"AppendBlankCol", 22198, 24242, id, kCategoryAction);
    AddBool<&CDSDetailGrid::AppendBlankCol, false>(builder, u"AppendBlankCol", 22198, 24242, id,
                                                   kCategoryAction, &blankCol);
    // Held as a plain number and not as a DSLength, so the generic member accessors suffice and no
    // device value has to be kept in step.
    auto blankWidth = builder.Make<CFloatProperty>(u"AppendBlankColWidth", 22199, 24252, id,
                                                   kCategoryAction, kRefreshRedraw);
    blankWidth->SetAccessors(GetMemberValue<&CDSDetailGrid::AppendBlankColWidth>,
                             SetMemberValue<&CDSDetailGrid::AppendBlankColWidth>);
    blankWidth->SetDefaultPredicate(
        [](CDSObject& o) { return AsGrid(o).AppendBlankColWidth == 0; });
    builder.Add(std::move(blankWidth), &blankCol);

    // The last routine, for moving an item, is null: the columns cannot be reordered through this
    // property, whereas the groups below can.
    auto columns = builder.Make<CCollectionProperty>(u"Columns", 22010, 24109, id, kCategoryMisc,
                                                     kRefreshRedraw);
    columns->SetRoutines(
        {ColumnsCollectionList, ColumnsCollectionAdd, ColumnsCollectionDelete, nullptr});
    columns->SetDefaultPredicate([](CDSObject& o) { return AsGrid(o).GetColumnCount() == 0; });
    builder.Add(std::move(columns));
    auto groups = builder.Make<CCollectionProperty>(u"Groups", 22012, 24111, id, kCategoryMisc,
                                                    kRefreshRedraw);
    // Adding and moving go through the grid's commands, but deleting a group uses the general
    // deletion of design objects, and so works even when no commands are installed.
    groups->SetRoutines({GroupsCollectionList, GroupsCollectionAdd,
                         [](CDSObject&, CDSObject& item) { DeleteDesignObjects({&item}); },
                         GroupsCollectionMove});
    groups->SetDefaultPredicate([](CDSObject& o) { return AsGrid(o).GetGroupCount() == 0; });
    builder.Add(std::move(groups));
    // Carries no value, only the dialog; it has neither accessors nor a default predicate.
    auto layout = builder.Make<CCustomProperty>(u"TitleLayout", 22233, 24114, id, kCategoryMisc,
                                                kRefreshRedraw);
    layout->SetDialog(TitleLayoutEditor);
    builder.Add(std::move(layout));
}

void CDSColumn::BuildProperties(DSPropertyBuilder& builder) {
    using namespace gridprops_detail;
    const DSClassId id = dsclass::kColumn;
    // A column's name is also what OccupiedColumns and the cross table's column lists are written
    // with, so it has to be usable there.
    AddNameProperty(builder, id);

    auto width =
        builder.Make<CFloatProperty>(u"Width", 22018, 24026, id, kCategoryLayout, kRefreshRestored);
    width->SetAccessors(GetColumnWidth, SetColumnWidth);
    // The standard width of 3 cm is converted to the report's unit at every call, so the answer
    // stays right after the unit changes. Conversion seldom gives an exact number, hence the
    // comparison within 1e-9 and not by equality.
    width->SetDefaultPredicate([](CDSObject& o) {
        const double standard = ConvertCmToUnit(3.0, AsColumn(o).GetGrid().GetReport().Unit);
        return std::fabs(AsColumn(o).Width.units - standard) < 1e-9;
    });
    builder.Add(std::move(width));
    AddBool<&CDSColumn::FixedWidth, false>(builder, u"FixedWidth", 22410, 24439, id,
                                           kCategoryLayout);
    // Uses its own setter in place of the generic one, which would change the column and leave its
    // title cell as it was.
    AddBooleanProperty(builder, u"Visible", 22005, 24008, id, kCategoryLayout, kRefreshRedraw,
                       GetColumnVisible, SetColumnVisible,
                       IsMemberValue<&CDSColumn::Visible, true>);
}

void CDSColumnContent::BuildProperties(DSPropertyBuilder& builder) {
    using namespace gridprops_detail;
    const DSClassId id = dsclass::kColumnContent;
    auto alternating = builder.Make<CColorProperty>(u"AlternatingBackColor", 22186, 24089, id,
                                                    kCategoryAppearance, kRefreshRedraw);
    alternating->SetAccessors(GetMemberValue<&CDSColumnContent::AlternatingBackColor>,
                              SetMemberValue<&CDSColumnContent::AlternatingBackColor>);
    // Compared with the grid's back colour and not with a fixed one: when the two are equal, the
    // rows do not alternate visibly, and that counts as the default.
    alternating->SetDefaultPredicate([](CDSObject& o) {
        auto& band = static_cast<CDSColumnContent&>(o);
        return band.AlternatingBackColor == band.GetGrid().BackColor;
    });
    builder.Add(std::move(alternating));
    AddBool<&CDSColumnContent::AdjustRowHeight, true>(builder, u"AdjustRowHeight", 22183, 24116, id,
                                                      kCategoryAction);
    AddBool<&CDSColumnContent::SmartRowHeight, false>(builder, u"SmartRowHeight", 22435, 24460, id,
                                                      kCategoryAction);
    AddBool<&CDSColumnContent::RowsIncludeGroup, false>(builder, u"RowsIncludeGroup", 22346, 24374,
                                                        id, kCategoryAction);
    AddBool<&CDSColumnContent::GrowToNextRow, false>(builder, u"GrowToNextRow", 22184, 24237, id,
                                                     kCategoryAction);
    // From 0 to 200 rows, both included; 0 is the default.
    AddInteger<&CDSColumnContent::RowsPerPage>(
        builder, u"RowsPerPage", 22185, 24086, id, kCategoryAction,
        SetRangedMember<&CDSColumnContent::RowsPerPage, 0, 200>,
        IsMemberValue<&CDSColumnContent::RowsPerPage, 0>);
}

void CDSColumnTitle::BuildProperties(DSPropertyBuilder& builder) {
    using namespace gridprops_detail;
    const DSClassId id = dsclass::kColumnTitle;
    AddEnum<&CDSColumnTitle::RepeatStyle, &kVXRepeatStyleNames, 1>(builder, u"RepeatStyle", 22192,
                                                                   24095, id, kCategoryAction);
    AddBool<&CDSColumnTitle::BeforeHeaders, false>(builder, u"BeforeHeaders", 22277, 24087, id,
                                                   kCategoryAction);
}

// Holds what headers and footers have in common, registered under the section class. Their own
// BuildProperties add only what is special to each and do not call this one.
void CDSGroupSection::BuildProperties(DSPropertyBuilder& builder) {
    using namespace gridprops_detail;
    const DSClassId id = dsclass::kGroupSection;
    AddBool<&CDSSection::CanGrow, false>(builder, u"CanGrow", 22062, 24042, id, kCategoryAction);
    AddBool<&CDSSection::CanShrink, false>(builder, u"CanShrink", 22063, 24043, id,
                                           kCategoryAction);
    // AddEnum returns the property, so the state predicate can be chained on after it has been
    // added. For sections of a page group the page break setting does not apply.
    AddEnum<&CDSGroupSection::NewPage, &kVXNewPageStyleNames, 1>(builder, u"NewPage", 22059, 24039,
                                                                 id, kCategoryAction)
        .SetStatePredicate(SectionsPageGroupState);
    AddEnum<&CDSGroupSection::NewPageColumn, &kVXNewPageColumnStyleNames, 1>(
        builder, u"NewPageColumn", 22213, 24107, id, kCategoryAction)
        .SetStatePredicate(NewPageColumnState);
    AddBooleanProperty(
        builder, u"PrintGridBorder", 22206, 24003, id, kCategoryAction, kRefreshRedraw,
        GetMemberValue<&CDSGroupSection::PrintGridBorder>,
        [](const CPropertyBase& p, CDSObject& o, const bool& v) {
            auto& s = static_cast<CDSGroupSection&>(o);
            // The flag takes part in LayoutCells, where it shifts the cell's left edge, its right
            // edge and its bottom. The cell must therefore be laid out by force before the
            // repaint, or it would be drawn with the new borders at its old place.
            ChangePropertyMember(p, o, &s.PrintGridBorder, v, kNoCheck, [](CDSObject& section) {
                auto& g = static_cast<CDSGroupSection&>(section);
                g.LayoutCells(true);
                g.Invalidate();
            });
        },
        IsMemberValue<&CDSGroupSection::PrintGridBorder, true>);
    AddBool<&CDSGroupSection::HNewPageFixed, false>(builder, u"HNewPageFixed", 22287, 24315, id,
                                                    kCategoryAction);
    AddBool<&CDSGroupSection::RepeatOnPage, false>(builder, u"RepeatOnPage", 22061, 24041, id,
                                                   kCategoryAction)
        .SetStatePredicate(SectionsPageGroupState);
}

// Both properties reach through the cell to something else: DataField to its first control, Format
// to the recordset field that control is bound to. Changing DataField can therefore change the
// Format shown and whether it is editable.
void CDSColumnContentCell::BuildProperties(DSPropertyBuilder& builder) {
    using namespace gridprops_detail;
    const DSClassId id = dsclass::kColumnContentCell;
    auto field = builder.Make<CListStringProperty>(u"DataField", 22096, 24070, id, kCategoryData,
                                                   kRefreshRedraw);
    field->SetAccessors(GetDataField, SetDataField);
    field->SetListFiller(FillFieldNames, true);
    field->SetStatePredicate(FreeCellState);
    // Constantly false, so a binding is always treated as set, even an empty one.
    field->SetDefaultPredicate([](CDSObject&) { return false; });
    builder.Add(std::move(field));

    auto format = builder.Make<CCommandStringProperty>(u"Format", 22009, 24046, id, kCategoryData,
                                                       kRefreshRedraw);
    format->SetAccessors(GetCellFormat, SetCellFormat);
    format->SetDialog(ShowCellFormatDialog);
    // Stricter than the predicate of DataField: the cell also needs a bound field of a type that
    // has a format.
    format->SetStatePredicate(CellFormatState);
    format->SetDefaultPredicate([](CDSObject&) { return false; });
    builder.Add(std::move(format));
}

void CDSColumnTitleCell::BuildProperties(DSPropertyBuilder& builder) {
    using namespace gridprops_detail;
    const DSClassId id = dsclass::kColumnTitleCell;
    // Leaf cells cannot be named; the predicate leaves Name to the title groups.
    AddNameProperty(builder, id).SetStatePredicate(TitleCellNameState);

    auto height = builder.Make<CFloatProperty>(u"Height", 22019, 24027, id, kCategoryLayout,
                                               kRefreshRestored);
    height->SetAccessors(GetTitleHeight, SetTitleHeight);
    // Zero is the default, as it leaves the group's height to the equal division of the title
    // band.
    height->SetDefaultPredicate([](CDSObject& o) { return AsTitleCell(o).Height.units == 0; });
    height->SetStatePredicate(TitleCellNameState);
    builder.Add(std::move(height));

    auto text = builder.Make<CCommandStringProperty>(u"Text", 22084, 24048, id, kCategoryData,
                                                     kRefreshRedraw);
    // The namespace must be spelled out: inside this member function the class's own GetTitleText
    // and SetTitleText would be found first and hide the free functions.
    text->SetAccessors(gridprops_detail::GetTitleText, gridprops_detail::SetTitleText);
    text->SetStatePredicate(FreeCellState);
    text->SetDialog(ShowMemoTextDialog);
    text->SetDefaultPredicate([](CDSObject&) { return false; });
    builder.Add(std::move(text));

    // The default test reads the cell's own flag even for a leaf, whose setter goes through the
    // column. This is right only as long as the linked change keeps both flags equal.
    AddBooleanProperty(builder, u"Visible", 22005, 24008, id, kCategoryAction, kRefreshRedraw,
                       GetTitleVisible, SetTitleVisible,
                       IsMemberValue<&CDSColumnTitleCell::Visible, true>);
}

void CDSGroup::BuildProperties(DSPropertyBuilder& builder) {
    using namespace gridprops_detail;
    const DSClassId id = dsclass::kGroup;
    AddNameProperty(builder, id);

    // Refreshes with kRefreshNotify, like OccupyColumn and HCrossPeriodType: the state predicates
    // of other properties read these values, so more than this one entry is affected.
    AddBooleanProperty(
        builder, u"PageGroup", 22203, 24100, id, kCategoryAction, kRefreshNotify,
        GetMemberValue<&CDSGroup::PageGroup>,
        [](const CPropertyBase& p, CDSObject& o, const bool& v) {
            // The header is repainted because PaintOccupiedColumns draws nothing special for a
            // page group, whatever OccupyColumn says.
            ChangePropertyMember(p, o, &AsGroup(o).PageGroup, v, kNoCheck,
                                 [](CDSObject& g) { AsGroup(g).GetHeader().Invalidate(); });
        },
        IsMemberValue<&CDSGroup::PageGroup, false>);
    AddInteger<&CDSGroup::LimitsPerPage>(builder, u"LimitsPerPage", 22294, 24369, id,
                                         kCategoryAction, SetMemberValue<&CDSGroup::LimitsPerPage>,
                                         IsMemberValue<&CDSGroup::LimitsPerPage, 0>);

    // The fields can be typed as text or picked from the candidates, and both end in SetByFields
    // with its check. A page group has no fields to break on, so the property is off for it.
    auto byFields = builder.Make<CMultiObjRelProperty>(u"ByFields", 22202, 24099, id,
                                                       kCategoryAction, kRefreshRedraw);
    byFields->SetAccessors(GetByFields, SetByFields);
    byFields->SetCandidates(FieldCandidates);
    byFields->SetStatePredicate(GroupsPageGroupState);
    byFields->SetDefaultPredicate([](CDSObject&) { return false; });
    builder.Add(std::move(byFields));

    auto sortBox = builder.Make<CListStringProperty>(u"SortSummaryBox", 22352, 24381, id,
                                                     kCategoryAction, kRefreshRedraw);
    sortBox->SetAccessors(GetSortSummaryBox, SetSortSummaryBox);
    sortBox->SetListFiller(FillGroupControls, true);
    // Adds to the page group rule that a single group must be selected.
    sortBox->SetStatePredicate(SortSummaryBoxState);
    sortBox->SetDefaultPredicate([](CDSObject&) { return false; });
    builder.Add(std::move(sortBox));

    // Ascending is off by default, so an untouched group counts as sorting in the other direction.
    AddBool<&CDSGroup::SortAsc, false>(builder, u"SortAsc", 22070, 24176, id, kCategoryAction)
        .SetStatePredicate(GroupsPageGroupState);
    AddScriptProperty(builder, u"GroupBeginScript", 22204, 24197, id,
                      GetMemberValue<&CDSGroup::GroupBeginScript>,
                      SetMemberValue<&CDSGroup::GroupBeginScript>);
    AddScriptProperty(builder, u"GroupEndScript", 22205, 24198, id,
                      GetMemberValue<&CDSGroup::GroupEndScript>,
                      SetMemberValue<&CDSGroup::GroupEndScript>);
}

// The merged-cell properties hang together: OccupyColumn switches the others on through
// OccupiedColumnsState, and a page group switches off all of them, OccupyColumn included.
void CDSGroupHeader::BuildProperties(DSPropertyBuilder& builder) {
    using namespace gridprops_detail;
    const DSClassId id = dsclass::kGroupHeader;
    CNormalGroupProperty& merged =
        AddGroupProperty(builder, u"GroupCellMerged", 22157, 24333, id, kCategoryLayout);
    AddBool<&CDSGroupHeader::OccupyColumn, false>(builder, u"OccupyColumn", 22207, 24101, id,
                                                  kCategoryLayout, &merged, kRefreshNotify)
        .SetStatePredicate(SectionsPageGroupState);
    // Refresh 0, because SetOccupiedColumns repaints the grid's bands itself.
    auto occupied = builder.Make<CMultiObjRelProperty>(u"OccupiedColumns", 22208, 24102, id,
                                                       kCategoryLayout, 0);
    occupied->SetAccessors(GetOccupiedColumns, SetOccupiedColumns);
    occupied->SetCandidates(ColumnCandidates);
    occupied->SetStatePredicate(OccupiedColumnsState);
    occupied->SetDefaultPredicate([](CDSObject&) { return false; });
    builder.Add(std::move(occupied), &merged);
    // On by default, which paints the whole cell grey; the choice of single columns shows in the
    // designer only once this is off.
    AddBool<&CDSGroupHeader::SameAsColumn, true>(builder, u"SameAsColumn", 22209, 24103, id,
                                                 kCategoryLayout, &merged, 0)
        .SetStatePredicate(OccupiedColumnsState);
    // Written out in place of AddEnum, which would fix the refresh to a redraw; here it is 0.
    AddEnumProperty(builder, u"VAlign", 22211, 24105, id, kCategoryLayout, 0,
                    &kVXOCGroupHeaderVAlignNames, GetMemberValue<&CDSGroupHeader::VAlign>,
                    SetEnumMemberValue<&CDSGroupHeader::VAlign, &kVXOCGroupHeaderVAlignNames>,
                    IsMemberValue<&CDSGroupHeader::VAlign, 1>, &merged)
        .SetStatePredicate(OccupiedColumnsState);
    AddBool<&CDSGroupHeader::IncludeFooter, false>(builder, u"IncludeFooter", 22210, 24104, id,
                                                   kCategoryLayout, &merged, 0)
        .SetStatePredicate(OccupiedColumnsState);
    AddEnum<&CDSGroupHeader::GroupKeepTogether, &kVXGrpKpTogetherStyleNames, 1>(
        builder, u"GroupKeepTogether", 22212, 24106, id, kCategoryAction)
        .SetStatePredicate(SectionsPageGroupState);
}

// Neither property has a state predicate, so both stay editable in a footer of a page group,
// unlike the breaks of the common section.
void CDSGroupFooter::BuildProperties(DSPropertyBuilder& builder) {
    using namespace gridprops_detail;
    const DSClassId id = dsclass::kGroupFooter;
    AddBool<&CDSGroupFooter::PrintAtBottom, false>(builder, u"PrintAtBottom", 22060, 24040, id,
                                                   kCategoryAction);
    AddBool<&CDSGroupFooter::AppendBlankRowExclude, false>(builder, u"AppendBlankRowExclude", 22246,
                                                           24274, id, kCategoryAction);
}

}  // namespace vexil

namespace vexil {

// The count, field and column settings use the plain setters or the list setters with their trial
// parse; nothing here lays out the grid, as the cross table's settings do not enter the band
// layout.
void CDSCrossTab::BuildProperties(DSPropertyBuilder& builder) {
    using namespace gridprops_detail;
    const DSClassId id = dsclass::kCrossTab;
    using C = CDSCrossTab;
    // The counts go through the plain member setter, so no range is enforced at this point and
    // whatever reads them cannot rely on one.
    AddInteger<&C::ListCols>(builder, u"ListCols", 22223, 24239, id, kCategoryAction,
                             SetMemberValue<&C::ListCols>, IsMemberValue<&C::ListCols, 1>);
    AddInteger<&C::SubtotalCols>(builder, u"SubtotalCols", 22241, 24270, id, kCategoryAction,
                                 SetMemberValue<&C::SubtotalCols>,
                                 IsMemberValue<&C::SubtotalCols, 0>);
    AddInteger<&C::TotalCols>(builder, u"TotalCols", 22224, 24245, id, kCategoryAction,
                              SetMemberValue<&C::TotalCols>, IsMemberValue<&C::TotalCols, 0>);
    AddCrossFieldList<&C::HCrossFields>(builder, u"HCrossFields", 22221, 24244);
    AddCrossFieldList<&C::VCrossFields>(builder, u"VCrossFields", 22222, 24238);
    AddCrossFieldList<&C::DisabledSumFields>(builder, u"DisabledSumFields", 22271, 24297);

    CNormalGroupProperty& sort =
        AddGroupProperty(builder, u"CrosstabSort", 22152, 24265, id, kCategoryAction);
    // The four sort flags default to true and pass 0 for the refresh in place of AddBool's redraw.
    AddBool<&C::HResort, true>(builder, u"HResort", 22217, 24257, id, kCategoryAction, &sort, 0);
    AddBool<&C::HSortAsc, true>(builder, u"HSortAsc", 22218, 24228, id, kCategoryAction, &sort, 0);
    AddBool<&C::VResort, true>(builder, u"VResort", 22245, 24226, id, kCategoryAction, &sort, 0);
    AddBool<&C::VSortAsc, true>(builder, u"VSortAsc", 22219, 24229, id, kCategoryAction, &sort, 0);

    CNormalGroupProperty& period =
        AddGroupProperty(builder, u"HCrossPeriod", 22375, 24404, id, kCategoryAction);
    // Called directly in order to pass kRefreshNotify: CrossPeriodState reads this value, so the
    // two date parameters below have to follow when it changes to or from 0.
    AddEnumProperty(builder, u"HCrossPeriodType", 22229, 24241, id, kCategoryAction, kRefreshNotify,
                    &kVXPeriodTypeNames, GetMemberValue<&C::HCrossPeriodType>,
                    SetEnumMemberValue<&C::HCrossPeriodType, &kVXPeriodTypeNames>,
                    IsMemberValue<&C::HCrossPeriodType, 0>, &period);
    AddCrossParameter<&C::BeginDateParameter>(builder, u"BeginDateParameter", 22230, 24250, period);
    AddCrossParameter<&C::EndDateParameter>(builder, u"EndDateParameter", 22231, 24251, period);

    CNormalGroupProperty& horz =
        AddGroupProperty(builder, u"HorzSummary", 22371, 24400, id, kCategoryAction);
    // The column lists refer to the grid's columns by name, while the field lists above refer to
    // recordset fields; the two are checked by different parsers.
    AddCrossColumnList<&C::HPercentColumns>(builder, u"HPercentColumns", 22225, 24246, horz);
    AddCrossColumnList<&C::TotalHPercentColumns>(builder, u"TotalHPercentColumns", 22227, 24248,
                                                 horz);
    AddCrossColumnList<&C::TotalExcludeColumns>(builder, u"TotalExcludeColumns", 22370, 24399,
                                                horz);
    AddBool<&C::HTotalAtFirst, false>(builder, u"HTotalAtFirst", 22216, 24236, id, kCategoryAction,
                                      &horz, 0);

    CNormalGroupProperty& vert =
        AddGroupProperty(builder, u"VertSummary", 22372, 24401, id, kCategoryAction);
    AddCrossColumnList<&C::VPercentColumns>(builder, u"VPercentColumns", 22226, 24247, vert);
    AddCrossColumnList<&C::TotalVPercentColumns>(builder, u"TotalVPercentColumns", 22228, 24249,
                                                 vert);
    AddBool<&C::GroupAutoSum, true>(builder, u"GroupAutoSum", 22220, 24234, id, kCategoryAction,
                                    &vert, 0);

    // Compared as exact text with the standard format, so an equivalent one written differently
    // counts as changed. With two optional decimals, 0.125 reads 12.5%.
    auto format = builder.Make<CCommandStringProperty>(u"PercentFormat", 22215, 24235, id,
                                                       kCategoryData, kRefreshRedraw);
    format->SetAccessors(GetMemberValue<&C::PercentFormat>, SetMemberValue<&C::PercentFormat>);
    format->SetDialog(ShowPercentFormatDialog);
    format->SetDefaultPredicate(
        [](CDSObject& o) { return AsCrossTab(o).PercentFormat == u"0.##%"; });
    builder.Add(std::move(format));
}

}  // namespace vexil
