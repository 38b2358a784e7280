// The property lists of the free grid, its columns and its cells (rows show the section list).
#include "core/fonts.h"
#include "designer/model/freegrid.h"
#include "designer/model/properties.h"
#include "designer/model/report.h"
#include "designer/model/undo.h"

namespace vexil {

namespace freegridprops_detail {

// The casts here and in the two helpers below are unchecked, so an accessor that uses one belongs
// only in the property list of the class it casts to. Handing a cell to Grid, for example, would
// be undefined behaviour.
CDSFreeGrid& Grid(CDSObject& o) { return static_cast<CDSFreeGrid&>(o); }
CDSFreeGridCell& Cell(CDSObject& o) { return static_cast<CDSFreeGridCell&>(o); }
CDSFreeGridColumn& Column(CDSObject& o) { return static_cast<CDSFreeGridColumn&>(o); }

// A count: refused (24214) outside 1..High; then stored, a new layout and change 2.
template <auto Member, int32_t High>
void SetCount(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    // Member and High are template arguments, so one body serves both counts and the two lambdas
    // need no captures.
    ChangePropertyMember(
        property, object, &(Grid(object).*Member), value,
        [](int32_t v) {
            // Both limits are inclusive: 1 and High pass, 0 and High + 1 are refused. The property
            // list can therefore not leave a grid without rows or columns.
            if (v < 1 || v > High) RefuseInvalidValue();
        },
        [](CDSObject& o) {
            // The grid is told before the host, so a host that reacts at once meets a grid that
            // already knows about its new count.
            Grid(o).NotifyContentChanged();
            o.NotifyHost(kChangeLayout, &o);
        });
}

// The upper limit depends on the grid, because at least one row must remain that is not a title
// row. With RowCount 5 the values 0 to 4 pass and 5 is refused; with RowCount 1 only 0 passes.
void SetTitleRows(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    const int32_t rows = Grid(object).RowCount;
    ChangePropertyMember(property, object, &Grid(object).TitleRows, value, [rows](int32_t v) {
        if (v < 0 || v > rows - 1) RefuseInvalidValue();
    }, kNoFollowUp);
}

// One grid with TitleRepeat off makes TitleRows read-only for the whole selection. Null entries
// are skipped, and an empty selection counts as editable.
int32_t TitleRowsState(const DSObjectList& objects) {
    for (CDSObject* o : objects)
        if (o && !Grid(*o).TitleRepeat) return kStateReadOnly;
    return kStateEditable;
}

// Both values of a flag are valid, so there is no check. The follow-up reports changed content,
// not just a repaint.
template <auto Member>
void SetLineFlag(const CPropertyBase& property, CDSObject& object, const bool& value) {
    ChangePropertyMember(property, object, &(Grid(object).*Member), value, kNoCheck,
                         [](CDSObject& o) { Grid(o).NotifyContentChanged(); });
}

void GetGridFont(CDSObject& object, marvane::CmvFontData& value) {
    // Without a font the value is left as the caller passed it, so the caller must hand in an
    // initialised one.
    if (const marvane::CmvFont* font = object.GetFont()) value = *font;
}

// Unlike the setters above, this one neither compares the values nor records an undo step; the
// whole change is handed to the report.
void SetGridFont(const CPropertyBase&, CDSObject& object, const marvane::CmvFontData& value) {
    Grid(object).GetReport().ApplyFontValue(object, value);
}

// The font counts as inherited when the grid has none of its own, or when its own equals the
// cell's font. An own font beside a cell without a font is not inherited.
bool IsInheritedGridFont(CDSObject& object) {
    const CDSFreeGrid& g = Grid(object);
    const marvane::CmvFont* own = g.GetOwnFont();
    const marvane::CmvFont* cell = g.GetCell().GetCellFont();
    // The cast selects the comparison of the font data, so two separate font objects with the same
    // data are equal.
    return !own || (cell && static_cast<const marvane::CmvFontData&>(*own) == *cell);
}

// A span: refused (24214) unless above 0 and within the grid from the cell; then stored and the
// grid laid out again.
template <bool Columns>
void SetSpan(const CPropertyBase& property, CDSObject& object, const int32_t& value) {
    CDSFreeGridCell& c = Cell(object);
    // The limits are held in 64 bits so that a span near the int32 maximum cannot overflow the sum
    // in the check and slip through.
    const int64_t first = Columns ? c.GetColumnIndex() : c.GetRowIndex();
    const int64_t count = Columns ? c.GetGrid().ColumnCount : c.GetGrid().RowCount;
    ChangePropertyMember(
        property, object, Columns ? &c.ColSpan : &c.RowSpan, value,
        [first, count](int32_t v) {
            // The sum is the index of the last column or row covered, counted from 1. At index 4
            // of 5 a span of 2 ends on 5 and passes, while 3 ends on 6 and is refused.
            if (v < 1 || first + v - 1 > count) RefuseInvalidValue();
        },
        [](CDSObject& o) { Cell(o).OnSpanChanged(); });
}

void GetCellText(CDSObject& object, std::u16string& value) { value = Cell(object).GetText(); }

void SetCellText(const CPropertyBase& property, CDSObject& object, const std::u16string& value) {
    CDSFreeGridCell& c = Cell(object);
    // A free cell ignores the text silently, which matches CellTextState below. An equal text also
    // returns here, so it adds no undo step.
    if (c.FreeCell || c.GetText() == value) return;
    // The step must come before SetText, while the cell still holds the old text.
    RecordPropertyStep(property, object);
    c.SetText(value);
}

// A single free cell in the selection makes the text not applicable to all the selected cells.
int32_t CellTextState(const DSObjectList& objects) {
    for (CDSObject* o : objects)
        if (o && Cell(*o).FreeCell) return kStateNotApplicable;
    return kStateEditable;
}

void GetColumnWidth(CDSObject& object, double& value) { value = Column(object).Width.units; }

// The width step is the grid column's own (recorded before the limits are checked).
void SetColumnWidth(const CPropertyBase&, CDSObject& object, const double& value) {
    CDSFreeGridColumn& c = Column(object);
    // The comparison is exact and in units, the same figure GetColumnWidth shows, so entering the
    // shown width again adds no undo step.
    if (c.Width.units == value) return;
    RecordStep(DSStepKind::FreeGridColumnWidth, c);
    c.SetWidthInUnits(value);
}

// One selected column with a locked layout is enough to make the width read-only for the whole
// selection.
int32_t ColumnWidthState(const DSObjectList& objects) {
    for (CDSObject* o : objects)
        if (o && o->IsLayoutLocked()) return kStateReadOnly;
    return kStateEditable;
}

CIntegerProperty& AddInteger(DSPropertyBuilder& builder, const char16_t* name, int32_t display,
                             int32_t description, DSClassId id, int32_t category, int32_t flags,
                             CTypedProperty<int32_t>::Getter get,
                             CTypedProperty<int32_t>::Setter set, DSDefaultPredicate standard) {
    auto p = builder.Make<CIntegerProperty>(name, display, description, id, category, flags);
    p->SetAccessors(get, set);
    p->SetDefaultPredicate(standard);
    // The builder takes over the property, and p is empty afterwards. Callers must go on with the
    // returned reference, as the chained AddOptions and SetStatePredicate calls do.
    return builder.Add(std::move(p));
}

}  // namespace freegridprops_detail

void CDSFreeGrid::BuildProperties(DSPropertyBuilder& builder) {
    using namespace freegridprops_detail;
    using G = CDSFreeGrid;
    const DSClassId id = dsclass::kFreeGrid;
    const int32_t ap = kCategoryAppearance;
    AddInteger(builder, u"ColumnCount", 22361, 24390, id, ap, kRefreshRestored,
               GetMemberValue<&G::ColumnCount>,
               SetCount<&G::ColumnCount, CDSFreeGrid::kMaxColumnCount>,
               IsMemberValue<&G::ColumnCount, 5>)
        .AddOptions(kOptionRelayout);
    AddInteger(builder, u"RowCount", 22362, 24391, id, ap, kRefreshRestored,
               GetMemberValue<&G::RowCount>,
               SetCount<&G::RowCount, CDSFreeGrid::kMaxRowCount>,
               IsMemberValue<&G::RowCount, 5>)
        .AddOptions(kOptionRelayout);
    // The group is added first because the flag and the pen properties below need a reference to
    // it as their parent.
    CNormalGroupProperty& colLine = builder.Add(
        builder.Make<CNormalGroupProperty>(u"ColLine", 22334, 24361, id, ap, kRefreshRedraw));
    AddBooleanProperty(builder, u"ShowColLine", 22179, 24083, id, ap, kRefreshRedraw,
                       GetMemberValue<&G::ShowColLine>, SetLineFlag<&G::ShowColLine>,
                       IsMemberValue<&G::ShowColLine, true>, &colLine)
        .AddOptions(kOptionRelayout);
    AddPenProperties(builder, id, colLine);
    CNormalGroupProperty& rowLine = builder.Add(
        builder.Make<CNormalGroupProperty>(u"RowLine", 22335, 24362, id, ap, kRefreshRedraw));
    AddBooleanProperty(builder, u"ShowRowLine", 22180, 24084, id, ap, kRefreshRedraw,
                       GetMemberValue<&G::ShowRowLine>, SetLineFlag<&G::ShowRowLine>,
                       IsMemberValue<&G::ShowRowLine, true>, &rowLine)
        .AddOptions(kOptionRelayout);
    // The grid has two pens in one list. The column line uses the first set of pen properties and
    // the row line the second, so the two calls must not be swapped or made alike.
    AddSecondPenProperties(builder, id, rowLine);
    auto font = builder.Make<CFontProperty>(u"Font", 22002, 24112, id, ap, kRefreshRedraw);
    font->SetAccessors(GetGridFont, SetGridFont);
    font->SetDefaultPredicate(IsInheritedGridFont);
    builder.Add(std::move(font));
    AddInteger(builder, u"TitleRows", 22363, 24392, id, kCategoryAction, kRefreshRedraw,
               GetMemberValue<&G::TitleRows>, SetTitleRows, IsMemberValue<&G::TitleRows, 1>)
        .SetStatePredicate(TitleRowsState);
    // TitleRowsState reads this flag: switching it off makes TitleRows read-only but leaves its
    // number stored.
    AddBooleanProperty(builder, u"TitleRepeat", 22364, 24393, id, kCategoryAction, kRefreshNotify,
                       GetMemberValue<&G::TitleRepeat>, SetMemberValue<&G::TitleRepeat>,
                       IsMemberValue<&G::TitleRepeat, false>);
    AddBooleanProperty(builder, u"GrowToBottom", 22200, 24210, id, kCategoryAction,
                       kRefreshRedraw, GetMemberValue<&G::GrowToBottom>,
                       SetMemberValue<&G::GrowToBottom>, IsMemberValue<&G::GrowToBottom, false>);
}

void CDSFreeGridCell::BuildProperties(DSPropertyBuilder& builder) {
    using namespace freegridprops_detail;
    using C = CDSFreeGridCell;
    const DSClassId id = dsclass::kFreeGridCell;
    AddInteger(builder, u"ColSpan", 22365, 24394, id, kCategoryLayout, kRefreshRestored,
               GetMemberValue<&C::ColSpan>, SetSpan<true>, IsMemberValue<&C::ColSpan, 1>);
    AddInteger(builder, u"RowSpan", 22366, 24395, id, kCategoryLayout, kRefreshRestored,
               GetMemberValue<&C::RowSpan>, SetSpan<false>, IsMemberValue<&C::RowSpan, 1>);
    auto text = builder.Make<CCommandStringProperty>(u"Text", 22084, 24048, id, kCategoryData,
                                                     kRefreshRedraw);
    text->SetAccessors(GetCellText, SetCellText);
    text->SetDialog(ShowMemoTextDialog);
    // The text never counts as a default value, not even when it is empty. DataName below follows
    // the same rule.
    text->SetDefaultPredicate([](CDSObject&) { return false; });
    text->SetStatePredicate(CellTextState);
    builder.Add(std::move(text));
    auto data = builder.Make<CStringProperty>(u"DataName", 22400, 24429, id, kCategoryDesign,
                                              kRefreshRedraw);
    data->SetAccessors(GetMemberValue<&C::DataName>, SetMemberValue<&C::DataName>);
    data->SetDefaultPredicate([](CDSObject&) { return false; });
    builder.Add(std::move(data));
}

void CDSFreeGridColumn::BuildProperties(DSPropertyBuilder& builder) {
    using namespace freegridprops_detail;
    using C = CDSFreeGridColumn;
    const DSClassId id = dsclass::kFreeGridColumn;
    auto width =
        builder.Make<CFloatProperty>(u"Width", 22018, 24026, id, kCategoryLayout, kRefreshRestored);
    width->SetAccessors(GetColumnWidth, SetColumnWidth);
    // Device lengths are compared here, not units, so two unit values that lead to the same device
    // length both count as the default width.
    width->SetDefaultPredicate([](CDSObject& o) {
        return Column(o).Width.device == Column(o).GetDefaultWidth().device;
    });
    width->SetStatePredicate(ColumnWidthState);
    builder.Add(std::move(width));
    AddBooleanProperty(builder, u"FixedWidth", 22410, 24439, id, kCategoryLayout, kRefreshRedraw,
                       GetMemberValue<&C::FixedWidth>, SetMemberValue<&C::FixedWidth>,
                       IsMemberValue<&C::FixedWidth, false>);
    AddBooleanProperty(builder, u"Visible", 22005, 24008, id, kCategoryAction, kRefreshRedraw,
                       GetMemberValue<&C::Visible>, SetMemberValue<&C::Visible>,
                       IsMemberValue<&C::Visible, true>);
}

}  // namespace vexil
