// The property lists of the design chart, its axes and its series.
#include <memory>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "designer/model/chart.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/undo.h"
#include "engine/model/chart/charttext.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"

namespace vexil {

namespace chartprops_detail {

// These three casts make no run-time check, so a caller must already know the object's class. The
// accessors and state tests below rely on being attached to the property list of the matching
// class. A chart routine put in the series list would compile and then read the wrong object.
CDSChart& Chart(CDSObject& o) { return static_cast<CDSChart&>(o); }
CDSChartAxis& Axis(CDSObject& o) { return static_cast<CDSChartAxis&>(o); }
CDSChartSeries& Series(CDSObject& o) { return static_cast<CDSChartSeries&>(o); }

// A member of the chart's data part.
template <auto Member>
void GetChartValue(CDSObject& o, typename DSMemberTraits<Member>::Value& value) {
    // Member points into the engine's data part, so the design object is first viewed as that
    // base. One template instance per member gives a plain function, which is what the accessor
    // slots take.
    value = static_cast<CvxChartBaseImpl&>(Chart(o)).*Member;
}
template <auto Member>
void SetChartValue(const CPropertyBase& property, CDSObject& o,
                   const typename DSMemberTraits<Member>::Value& value) {
    // Neither a check nor a follow-up is passed, so any value of the type is accepted here and no
    // Invalidate is requested by this setter, unlike SetChartRange and the axis and series
    // setters.
    ChangePropertyMember(property, o, &(static_cast<CvxChartBaseImpl&>(Chart(o)).*Member), value,
                         kNoCheck, kNoFollowUp);
}
// Default test by exact equality with a value fixed at compile time, so Chart3DViewAngle counts as
// default at 35.0 and not at 35.1. Floating-point standards used as template arguments need C++20.
template <auto Member, auto Standard>
bool IsChartValue(CDSObject& o) {
    return static_cast<CvxChartBaseImpl&>(Chart(o)).*Member == Standard;
}

// A count or percentage refused outside Low..High with its own text.
template <auto Member, int32_t Low, int32_t High, int32_t Text>
void SetChartRange(const CPropertyBase& property, CDSObject& o, const int32_t& value) {
    // The limits and the text number are template arguments, so the check can use them without a
    // capture. Both ends are allowed: with BarWidthPercent (1, 100, 24165), the values 1 and 100
    // pass, while 0 and 101 throw with text 24165.
    ChangePropertyMember(
        property, o, &(static_cast<CvxChartBaseImpl&>(Chart(o)).*Member), value,
        [](int32_t v) {
            if (v < Low || v > High) throw marvane::CvxException(marvane::GetLangText(Text));
        },
        [](CDSObject& c) { c.Invalidate(); });
}

// The name table is fixed to the cursor names, so this setter fits SeriesCursor and LegendCursor
// but no other enum. Another enum needs its own table in the check, as ChartType and MarkerStyle
// have further down.
template <auto Member>
void SetChartEnum(const CPropertyBase& property, CDSObject& o, const int32_t& value) {
    ChangePropertyMember(
        property, o, &(static_cast<CvxChartBaseImpl&>(Chart(o)).*Member), value,
        [](int32_t v) { CheckEnumValue(&kVXDisplayCursorNames, v); }, kNoFollowUp);
}

template <auto Member>
void GetAxisValue(CDSObject& o, typename DSMemberTraits<Member>::Value& value) {
    value = static_cast<CvxChartAxisImpl&>(Axis(o)).*Member;
}
template <auto Member>
void SetAxisValue(const CPropertyBase& property, CDSObject& o,
                  const typename DSMemberTraits<Member>::Value& value) {
    // Every value is taken, and the follow-up then invalidates the axis. It gets the object as a
    // parameter instead of capturing it, which keeps the lambda free of state.
    ChangePropertyMember(property, o, &(static_cast<CvxChartAxisImpl&>(Axis(o)).*Member), value,
                         kNoCheck, [](CDSObject& a) { a.Invalidate(); });
}
template <auto Member, auto Standard>
bool IsAxisValue(CDSObject& o) {
    return static_cast<CvxChartAxisImpl&>(Axis(o)).*Member == Standard;
}

template <auto Member>
void GetSeriesValue(CDSObject& o, typename DSMemberTraits<Member>::Value& value) {
    value = static_cast<CvxChartSeriesImpl&>(Series(o)).*Member;
}
template <auto Member>
void SetSeriesValue(const CPropertyBase& property, CDSObject& o,
                    const typename DSMemberTraits<Member>::Value& value) {
    // Used for the series members that need a repaint and nothing else. Members with derived data
    // or a shown name (ValueFormat, LabelText, SeriesName) have their own setters in the series
    // list, because a repaint alone would not bring those up to date.
    ChangePropertyMember(property, o, &(static_cast<CvxChartSeriesImpl&>(Series(o)).*Member),
                         value, kNoCheck, [](CDSObject& s) { s.Invalidate(); });
}
template <auto Member, auto Standard>
bool IsSeriesValue(CDSObject& o) {
    return static_cast<CvxChartSeriesImpl&>(Series(o)).*Member == Standard;
}

// Default test for free texts, field lists and the Chart Data entry: they do not count as default
// even when they are empty.
bool Never(CDSObject&) { return false; }

// The header gives the same four numbers for IsXYChart, so the two must be kept in step. This one
// judges a given series by its own type, while IsXYChart judges the whole chart by its first
// series.
bool IsXYType(int32_t t) { return t == 5 || t == 6 || t == 8 || t == 9; }

// Not available unless the first series of every inspected chart is not of an X-Y type.
int32_t XYRule(const DSObjectList& objects) {
    // One X-Y chart in a selection is enough to switch the property off: charts whose first series
    // have types 1 and 5 give not applicable together. A null entry does the same, and an empty
    // list comes out as editable.
    for (CDSObject* o : objects)
        if (!o || Chart(*o).IsXYChart()) return kStateNotApplicable;
    return kStateEditable;
}

int32_t ChartDataState(const DSObjectList& objects) {
    // The dialog edits a single chart, so several selected charts switch the entry off. The test
    // also catches the empty list, for which XYRule would answer editable.
    if (objects.size() != 1) return kStateNotApplicable;
    return XYRule(objects);
}

// Available while every inspected series' type passes.
template <bool (*Passes)(int32_t)>
int32_t TypeState(const DSObjectList& objects) {
    // Each series is judged by its own type, not by the chart's first one. With types 9 and 5
    // selected, IsXYType passes both and XValueField stays editable, but IsBubble fails on 5, so
    // ZValueField is not applicable.
    for (CDSObject* o : objects)
        if (!o || !Passes(Series(*o).ChartType)) return kStateNotApplicable;
    return kStateEditable;
}
// Type 9 is also one of the X-Y types, so a series that offers ZValueField offers XValueField as
// well.
bool IsBubble(int32_t t) { return t == 9; }
bool IsLabelAsGroupType(int32_t t) { return t == 1 || t == 11; }
// This set includes both types of IsLabelAsGroupType. Types 1 and 11 therefore offer LabelAsGroup
// and LabelInBar, while 4, 10, 12 and 13 offer LabelInBar alone.
bool IsLabelInBarType(int32_t t) {
    return t == 1 || t == 4 || t == 10 || t == 11 || t == 12 || t == 13;
}

// Goes by the axis's IsValueAxis flag and not by its letter, so the properties offered follow the
// flag if X and Y trade roles.
int32_t ValueAxisState(const DSObjectList& objects) {
    for (CDSObject* o : objects)
        if (!o || !Axis(*o).IsValueAxis) return kStateNotApplicable;
    return kStateEditable;
}
// The counterpart of ValueAxisState. When a value axis and a category axis are selected together,
// both tests fail, and neither the scale properties nor the margin weights are available.
int32_t CategoryAxisState(const DSObjectList& objects) {
    for (CDSObject* o : objects)
        if (!o || Axis(*o).IsValueAxis) return kStateNotApplicable;
    return kStateEditable;
}

// A fixed fill colour can be edited only while the automatic colour is off. One series in the
// selection with FillColorAuto set switches FillColor off for all of them.
int32_t FillColorState(const DSObjectList& objects) {
    for (CDSObject* o : objects)
        if (!o || Series(*o).FillColorAuto) return kStateNotApplicable;
    return kStateEditable;
}
// Same rule as FillColorState, but tied to MarkerColorAuto. The two switches are independent, so a
// series may have an automatic fill and a fixed marker colour.
int32_t MarkerColorState(const DSObjectList& objects) {
    for (CDSObject* o : objects)
        if (!o || Series(*o).MarkerColorAuto) return kStateNotApplicable;
    return kStateEditable;
}

// Field bindings: the name held (or the same one) nothing; a name the chart's recordset lacks
// refused with 26563 naming it; else the undo step, then bound (an empty name unbinds).
void SetFieldBinding(const CPropertyBase& property, CDSObject& o, CObjectAttachee& owner,
                     CDSChart& chart, DSTargetBinding& binding, const std::u16string& value) {
    // Compares with the name the binding gives now, so entering the current name again returns
    // before anything is recorded and leaves no empty step in the undo history.
    if (owner.GetFieldName(binding) == value) return;
    CDSRecordset& recordset = chart.GetRecordset();
    // An empty name skips the lookup on purpose, since it is the request to unbind and must reach
    // the attach call below. The throw comes before the undo step, so a refused name leaves both
    // the binding and the history as they were.
    if (!value.empty() && !recordset.FindFieldByName(value)) {
        std::u16string text = marvane::GetLangText(26563);
        // The two characters of the placeholder are replaced by the refused name. A language text
        // without the placeholder is still thrown, just without the name.
        const size_t at = text.find(u"%s");
        if (at != std::u16string::npos) text.replace(at, 2, value);
        throw marvane::CvxException(text);
    }
    // Recorded while the old binding is still in place. After the attach call the previous field
    // name would no longer be there for the step to keep.
    RecordPropertyStep(property, o);
    owner.AttachFieldChecked(binding, &recordset, value);
}
template <DSTargetBinding CDSChart::*Member>
void GetChartField(CDSObject& o, std::u16string& v) {
    // The name is asked of the binding on each read and not kept in the property, which is how a
    // renamed field shows up under its new name.
    v = Chart(o).GetFieldName(Chart(o).*Member);
}
template <DSTargetBinding CDSChart::*Member>
void SetChartField(const CPropertyBase& p, CDSObject& o, const std::u16string& v) {
    // The chart is passed twice because it plays two parts: it owns the binding, and its recordset
    // is where the name is looked up.
    SetFieldBinding(p, o, Chart(o), Chart(o), Chart(o).*Member, v);
}
template <DSTargetBinding CDSChartSeries::*Member>
void GetValueField(CDSObject& o, std::u16string& v) {
    v = Series(o).GetFieldName(Series(o).*Member);
}
template <DSTargetBinding CDSChartSeries::*Member>
void SetValueField(const CPropertyBase& p, CDSObject& o, const std::u16string& v) {
    // Here the two parts differ. The series owns the binding, but the field must come from the
    // recordset of its chart, since a series has none of its own.
    SetFieldBinding(p, o, Series(o), Series(o).GetChart(), Series(o).*Member, v);
}

// Fills the list for chart and series properties alike. With several objects selected, the names
// come from the first one's chart alone, and a name picked there may still be refused by another
// chart's setter. An empty list or a null first entry adds nothing.
void ChartFieldNames(const DSObjectList& objects, std::vector<std::u16string>& names) {
    if (objects.empty() || !objects.front()) return;
    CDSObject& first = *objects.front();
    CDSChart* chart = dynamic_cast<CDSChart*>(&first);
    // Whatever is not a chart is taken to be a series without a check, so this filler must not be
    // attached to a property of another class, an axis included.
    if (!chart) chart = &Series(first).GetChart();
    const CDSRecordset& rs = chart->GetRecordset();
    for (size_t i = 0; i < rs.GetFieldCount(); ++i) names.push_back(rs.GetField(i).GetName());
}

// Common set-up of the five field properties. The returned reference lets the caller chain a state
// test, as GroupField, XValueField and ZValueField do; without one, the field is not restricted by
// type.
CListStringProperty& AddFieldList(DSPropertyBuilder& builder, const char16_t* name,
                                  int32_t display, int32_t description, DSClassId id,
                                  CTypedProperty<std::u16string>::Getter get,
                                  CTypedProperty<std::u16string>::Setter set) {
    auto p = builder.Make<CListStringProperty>(name, display, description, id, kCategoryData,
                                               kRefreshRedraw);
    p->SetAccessors(get, set);
    p->SetListFiller(ChartFieldNames, true);
    p->SetDefaultPredicate(Never);
    return builder.Add(std::move(p));
}

// Fonts by index: 0 the chart's own, 1 TitleFont, 2 ValueFont.
template <int32_t Index>
void GetChartFont(CDSObject& o, marvane::CmvFontData& value) {
    // With no font to be found at any level, the value is left as the caller passed it.
    if (const marvane::CmvFont* f = Chart(o).GetFontAt(Index)) value = *f;
}
template <int32_t Index>
void SetChartFont(const CPropertyBase& property, CDSObject& o, const marvane::CmvFontData& v) {
    // The chart's own font is handed to the report's ApplyFontValue, and nothing more is done
    // here. The undo step and the notification further down serve TitleFont and ValueFont, which
    // the chart holds itself.
    if (Index == 0) {
        Chart(o).GetReport().ApplyFontValue(o, v);
        return;
    }
    const marvane::CmvFont* now = Chart(o).GetFontAt(Index);
    // GetFontAt also returns inherited fonts, so choosing for TitleFont exactly what it inherits
    // changes nothing and creates no own font. The title then keeps following later changes of the
    // chart's font.
    if (now && static_cast<const marvane::CmvFontData&>(*now) == v) return;
    // The index tells the step which font is meant, and the step must come before SetFontAt, while
    // the old font is still held.
    RecordStep(DSStepKind::Font, o, Index);
    Chart(o).SetFontAt(Index, std::make_unique<marvane::CmvFont>(v));
    o.Invalidate();
    o.NotifyHost(kChangeUndo, nullptr);
}
// The base differs by index: the chart's own font is measured against the cell's font, TitleFont
// and ValueFont against the font the chart uses.
template <int32_t Index>
bool IsInheritedChartFont(CDSObject& o) {
    const CDSChart& c = Chart(o);
    const marvane::CmvFont* own = c.GetFontAt(Index);
    const marvane::CmvFont* base =
        Index == 0 ? c.GetCell().GetCellFont() : c.GetFontAt(0);
    if (Index == 0 && !c.GetOwnFont()) return true;
    // Equal pointers mean that the lookup fell through to the base, or that there is no font at
    // all. Otherwise the values are compared, so an own font that looks the same as the base also
    // counts as inherited.
    return own == base || (own && base && static_cast<const marvane::CmvFontData&>(*own) == *base);
}

// The chart data dialog; a confirmed change is one undoable step (the chart's state from before
// the dialog), a repaint and change 0x20.
bool RunChartData(const CPropertyBase& property, CDSObject& first) {
    IDesignerHost* host = first.GetHost();
    // The editor is a second interface on the host's dialog service, so it has to be found by a
    // cast at run time. Without a host, or with a service that lacks the interface, the result is
    // false and nothing is changed.
    auto* editor = host ? dynamic_cast<IDSChartDataEditor*>(host->GetDialogs()) : nullptr;
    if (!editor) return false;
    CUndoManager* history = first.GetUndoManager();
    std::unique_ptr<CObjectPropertyMemento> before;
    // The state is captured before the dialog opens because the dialog works on the chart itself.
    // Afterwards the old data would be gone.
    if (history)
        before = std::make_unique<CObjectPropertyMemento>(first, &property, kRefreshRedraw, 0);
    // On cancel the captured state is simply dropped with its pointer, so the history gets no
    // step.
    if (!editor->EditChartData(Chart(first))) return false;
    // Reached only after a confirmed change. Without an undo manager the change still stands and
    // is announced, but it cannot be undone.
    if (history) history->AddMemento(std::move(before));
    first.Invalidate();
    first.NotifyHost(kChangeUndo, nullptr);
    return true;
}

// Shared by an axis's TextFormat and a series' ValueFormat. The dialog starts from the first
// object's format, whatever the others in the selection hold.
DSDialogResult RunFormatDialog(const CPropertyBase&, const DSObjectList& objects) {
    IDesignerHost* host = objects.empty() || !objects.front() ? nullptr
                                                               : objects.front()->GetHost();
    IDesignDialogs* dialogs = host ? host->GetDialogs() : nullptr;
    // Returning here also covers an empty list and a null first entry, since both leave the host
    // null. The dereference that follows depends on this.
    if (!dialogs) return {};
    CDSObject& o = *objects.front();
    // The date-time format dialog for a date-time axis, else the numeric one.
    if (auto* axis = dynamic_cast<CDSChartAxis*>(&o))
        return dialogs->ShowFormatDialog(axis->DateTimeAxis ? vxftDateTime : vxftFloat,
                                         axis->TextFormat);
    // Anything that is not an axis is treated as a series here, so the routine must not be set on
    // a property of a third class.
    return dialogs->ShowFormatDialog(vxftFloat, Series(o).ValueFormat);
}

CBooleanProperty& Bool(DSPropertyBuilder& b, const char16_t* name, int32_t display,
                       int32_t description, DSClassId id, int32_t category, int32_t flags,
                       CTypedProperty<bool>::Getter get, CTypedProperty<bool>::Setter set,
                       DSDefaultPredicate standard, CPropertyBase* group = nullptr) {
    return AddBooleanProperty(b, name, display, description, id, category, flags, get, set,
                              standard, group);
}

// P is the property class and T its value type. Both must be written out at each call, because T
// appears only inside the accessor types, from which the compiler cannot deduce it.
template <class P, class T>
P& Plain(DSPropertyBuilder& b, const char16_t* name, int32_t display, int32_t description,
         DSClassId id, int32_t category, int32_t flags, typename CTypedProperty<T>::Getter get,
         typename CTypedProperty<T>::Setter set, DSDefaultPredicate standard,
         CPropertyBase* group = nullptr, DSStatePredicate state = nullptr) {
    auto p = b.Make<P>(name, display, description, id, category, flags);
    p->SetAccessors(get, set);
    p->SetDefaultPredicate(standard);
    // Without a state test the setter is not called at all, and the property keeps whatever state
    // rule its class starts with.
    if (state) p->SetStatePredicate(state);
    return b.Add(std::move(p), group);
}

}  // namespace chartprops_detail

// The order of the calls matters: each group is added before its members, as they take its
// address. The calls lean on the templates above for access, default tests and availability, so a
// new plain member of the data part usually needs one more call here and no new function.
void CDSChart::BuildProperties(DSPropertyBuilder& b) {
    using namespace chartprops_detail;
    using C = CvxChartBaseImpl;
    const DSClassId id = dsclass::kChart;
    const int32_t ap = kCategoryAppearance, da = kCategoryData, misc = kCategoryMisc;
    Bool(b, u"Chart3D", 22247, 24275, id, ap, 1, GetChartValue<&C::Chart3D>,
         SetChartValue<&C::Chart3D>, IsChartValue<&C::Chart3D, false>);
    Plain<CStringProperty, std::u16string>(b, u"Title", 22028, 24139, id, ap, 1,
                                           GetChartValue<&C::Title>, SetChartValue<&C::Title>,
                                           Never);
    // The reference is used for the calls that follow, while more properties are being added, so
    // the builder must not move or free a property once it has been added.
    CNormalGroupProperty& legend =
        b.Add(b.Make<CNormalGroupProperty>(u"Legend", 22311, 24338, id, ap, 1));
    Bool(b, u"LegendVisible", 22145, 24152, id, ap, 1, GetChartValue<&C::LegendVisible>,
         SetChartValue<&C::LegendVisible>, IsChartValue<&C::LegendVisible, true>, &legend);
    Bool(b, u"LegendValueVisible", 22146, 24174, id, ap, 1, GetChartValue<&C::LegendValueVisible>,
         SetChartValue<&C::LegendValueVisible>, IsChartValue<&C::LegendValueVisible, false>,
         &legend);
    Bool(b, u"LegendShowSum", 22303, 24330, id, ap, 1, GetChartValue<&C::LegendShowSum>,
         SetChartValue<&C::LegendShowSum>, IsChartValue<&C::LegendShowSum, false>, &legend);
    Plain<CStringProperty, std::u16string>(b, u"LegendSumLabel", 22379, 24408, id, ap, 1,
                                           GetChartValue<&C::LegendSumLabel>,
                                           SetChartValue<&C::LegendSumLabel>, Never, &legend);
    Bool(b, u"LegendAtBottom", 22304, 24331, id, ap, 1, GetChartValue<&C::LegendAtBottom>,
         SetChartValue<&C::LegendAtBottom>, IsChartValue<&C::LegendAtBottom, false>, &legend);
    Plain<CIntegerProperty, int32_t>(b, u"LegendColumnCount", 22305, 24332, id, ap, 1,
                                     GetChartValue<&C::LegendColumnCount>,
                                     SetChartValue<&C::LegendColumnCount>,
                                     IsChartValue<&C::LegendColumnCount, 0>, &legend);
    CNormalGroupProperty& special =
        b.Add(b.Make<CNormalGroupProperty>(u"Special", 22312, 24339, id, ap, 1));
    // 70 is the default and lies inside the accepted 1 to 100. If either limit or the default is
    // changed, the default must stay in range, or the setter would refuse it.
    Plain<CIntegerProperty, int32_t>(b, u"BarWidthPercent", 22155, 24159, id, ap, 1,
                                     GetChartValue<&C::BarWidthPercent>,
                                     SetChartRange<&C::BarWidthPercent, 1, 100, 24165>,
                                     IsChartValue<&C::BarWidthPercent, 70>, &special);
    Bool(b, u"NegativeAsZero", 22265, 24293, id, ap, 1, GetChartValue<&C::NegativeAsZero>,
         SetChartValue<&C::NegativeAsZero>, IsChartValue<&C::NegativeAsZero, false>, &special);
    Bool(b, u"NegativeValueAbs", 22436, 24461, id, ap, 1, GetChartValue<&C::NegativeValueAbs>,
         SetChartValue<&C::NegativeValueAbs>, IsChartValue<&C::NegativeValueAbs, false>,
         &special);
    Plain<CColorProperty, uint32_t>(b, u"NegativeValueColor", 22437, 24462, id, ap, 1,
                                    GetChartValue<&C::NegativeValueColor>,
                                    SetChartValue<&C::NegativeValueColor>,
                                    IsChartValue<&C::NegativeValueColor, 0xFF0000u>, &special);
    Bool(b, u"SingleSeriesColored", 22156, 24173, id, ap, 1,
         GetChartValue<&C::SingleSeriesColored>, SetChartValue<&C::SingleSeriesColored>,
         IsChartValue<&C::SingleSeriesColored, true>, &special);
    Plain<CFloatProperty, double>(b, u"BubbleScalePerCm", 22159, 24264, id, ap, 1,
                                  GetChartValue<&C::BubbleScalePerCm>,
                                  SetChartValue<&C::BubbleScalePerCm>,
                                  IsChartValue<&C::BubbleScalePerCm, 0.0>, &special);
    Plain<CFloatProperty, double>(b, u"Chart3DViewAngle", 22440, 24465, id, ap, 1,
                                  GetChartValue<&C::Chart3DViewAngle>,
                                  SetChartValue<&C::Chart3DViewAngle>,
                                  IsChartValue<&C::Chart3DViewAngle, 35.0>, &special);
    Plain<CFloatProperty, double>(b, u"Bar3DAxisDepth", 22439, 24464, id, ap, 1,
                                  GetChartValue<&C::Bar3DAxisDepth>,
                                  SetChartValue<&C::Bar3DAxisDepth>,
                                  IsChartValue<&C::Bar3DAxisDepth, 25.0>, &special);
    Plain<CFloatProperty, double>(b, u"Pie3DHeightDepth", 22438, 24463, id, ap, 1,
                                  GetChartValue<&C::Pie3DHeightDepth>,
                                  SetChartValue<&C::Pie3DHeightDepth>,
                                  IsChartValue<&C::Pie3DHeightDepth, 25.0>, &special);
    // Not applicable for X-Y charts by XYRule. SeriesCount right after it has no such rule and
    // stays available for them.
    Plain<CIntegerProperty, int32_t>(b, u"GroupCount", 22147, 24153, id, da, 1,
                                     GetChartValue<&C::GroupCount>,
                                     SetChartRange<&C::GroupCount, 1, 1000, 24163>,
                                     IsChartValue<&C::GroupCount, 5>, nullptr, XYRule);
    Plain<CIntegerProperty, int32_t>(b, u"SeriesCount", 22148, 24154, id, da, 1,
                                     GetChartValue<&C::SeriesCount>,
                                     SetChartRange<&C::SeriesCount, 1, 1000, 24164>,
                                     IsChartValue<&C::SeriesCount, 2>);
    auto data = b.Make<CCustomProperty>(u"Chart Data", 22232, 24155, id, da, 1);
    data->SetDialog(RunChartData);
    data->SetStatePredicate(ChartDataState);
    data->SetDefaultPredicate(Never);
    // The single-object option is set in addition to the size test in ChartDataState. RunChartData
    // accordingly receives one chart and not a list.
    b.Add(std::move(data)).AddOptions(kOptionSingleObject);
    AddFieldList(b, u"SeriesField", 22396, 24425, id, GetChartField<&CDSChart::SeriesField>,
                 SetChartField<&CDSChart::SeriesField>);
    Bool(b, u"SeriesAuto", 22398, 24427, id, da, 0, GetChartValue<&C::SeriesAuto>,
         SetChartValue<&C::SeriesAuto>, IsChartValue<&C::SeriesAuto, true>);
    // Grouping does not apply to X-Y charts, so GroupField and GroupAuto carry XYRule, while
    // SeriesField and SeriesAuto above do not.
    AddFieldList(b, u"GroupField", 22397, 24426, id, GetChartField<&CDSChart::GroupField>,
                 SetChartField<&CDSChart::GroupField>)
        .SetStatePredicate(XYRule);
    Bool(b, u"GroupAuto", 22399, 24428, id, da, 0, GetChartValue<&C::GroupAuto>,
         SetChartValue<&C::GroupAuto>, IsChartValue<&C::GroupAuto, true>)
        .SetStatePredicate(XYRule);
    // The index in the three template arguments must agree within a property: 0, 1 and 2 select
    // the font in the getter, the setter and the default test alike.
    Plain<CFontProperty, marvane::CmvFontData>(b, u"Font", 22002, 24112, id, ap, 1,
                                               GetChartFont<0>, SetChartFont<0>,
                                               IsInheritedChartFont<0>);
    Plain<CFontProperty, marvane::CmvFontData>(b, u"TitleFont", 22126, 24160, id, ap, 2,
                                               GetChartFont<1>, SetChartFont<1>,
                                               IsInheritedChartFont<1>);
    Plain<CFontProperty, marvane::CmvFontData>(b, u"ValueFont", 22378, 24334, id, ap, 2,
                                               GetChartFont<2>, SetChartFont<2>,
                                               IsInheritedChartFont<2>);
    // Only the listing routine is given. The chart has exactly three axes in a fixed array, so
    // there is nothing to add, delete or reorder.
    auto axes = b.Make<CCollectionProperty>(u"Axis", 22315, 24342, id, misc, 1);
    axes->SetRoutines({[](CDSObject& owner, std::vector<CDSObject*>& items) {
                           for (int32_t i = 0; i < 3; ++i) items.push_back(&Chart(owner).GetAxis(i));
                       },
                       nullptr, nullptr, nullptr});
    // The collection counts as default only if all three axes do; one changed Y2 axis is enough to
    // make it differ.
    axes->SetDefaultPredicate([](CDSObject& o) {
        for (int32_t i = 0; i < 3; ++i)
            if (!Chart(o).GetAxis(i).HoldsDefaults()) return false;
        return true;
    });
    b.Add(std::move(axes));
    auto series = b.Make<CCollectionProperty>(u"Series", 22316, 24343, id, misc, 1);
    series->SetRoutines(
        {[](CDSObject& owner, std::vector<CDSObject*>& items) {
             for (size_t i = 0; i < Chart(owner).GetSeriesCount(); ++i)
                 items.push_back(&Chart(owner).GetSeries(i));
         },
         [](CDSObject& owner) -> CDSObject* {
             // The series is created first and the step recorded after it, the reverse of a value
             // change, because the Add step refers to an object that must already exist.
             CDSChartSeries& s = Chart(owner).AddSeries();
             RecordStep(DSStepKind::Add, s);
             s.Select(false);
             return &s;
         },
         [](CDSObject&, CDSObject& item) { DeleteDesignObjects({&item}); },
         [](CDSObject& owner, CDSObject& item, int32_t position) {
             auto& s = Series(item);
             // Read before the move, as GetPosition afterwards gives the new place. Moving A to
             // position 2 in A, B, C gives B, C, A, and the Order step gets from = 0, the place an
             // undo has to return it to.
             const int32_t from = s.GetPosition();
             Chart(owner).MoveSeries(s, position);
             RecordStep(DSStepKind::Order, s, from);
         }});
    // True only for an empty list, which the header rules out, so the Series collection does not
    // count as default.
    series->SetDefaultPredicate([](CDSObject& o) { return Chart(o).GetSeriesCount() == 0; });
    b.Add(std::move(series));
    // The items offered and the check in SetChartEnum use the same name table. They must stay the
    // same, or the list would offer values that the setter refuses.
    Plain<CEnumProperty, int32_t>(b, u"SeriesCursor", 22153, 24182, id, misc, 1,
                                  GetChartValue<&C::SeriesCursor>,
                                  SetChartEnum<&C::SeriesCursor>,
                                  IsChartValue<&C::SeriesCursor, 0>)
        .SetItems(&kVXDisplayCursorNames);
    Plain<CEnumProperty, int32_t>(b, u"LegendCursor", 22154, 24183, id, misc, 1,
                                  GetChartValue<&C::LegendCursor>,
                                  SetChartEnum<&C::LegendCursor>,
                                  IsChartValue<&C::LegendCursor, 0>)
        .SetItems(&kVXDisplayCursorNames);
}

// The list serves both kinds of axis, and the state tests divide it: scale limits, text format,
// date-time and MaxAtScale need a value axis, the two margin weights a category axis. The rest,
// such as the label, the text angle and the pens, is there for both.
void CDSChartAxis::BuildProperties(DSPropertyBuilder& b) {
    using namespace chartprops_detail;
    using A = CvxChartAxisImpl;
    const DSClassId id = dsclass::kChartAxis;
    const int32_t ap = kCategoryAppearance, da = kCategoryData;
    Plain<CStringProperty, std::u16string>(b, u"Label", 22297, 24324, id, da, 1,
                                           GetAxisValue<&A::Label>, SetAxisValue<&A::Label>,
                                           Never);
    Plain<CFloatProperty, double>(b, u"Max", 22300, 24327, id, da, 1, GetAxisValue<&A::Max>,
                                  SetAxisValue<&A::Max>, IsAxisValue<&A::Max, 0.0>, nullptr,
                                  ValueAxisState);
    Plain<CFloatProperty, double>(b, u"Min", 22301, 24328, id, da, 1, GetAxisValue<&A::Min>,
                                  SetAxisValue<&A::Min>, IsAxisValue<&A::Min, 0.0>, nullptr,
                                  ValueAxisState);
    Plain<CFloatProperty, double>(b, u"Space", 22302, 24329, id, da, 1, GetAxisValue<&A::Space>,
                                  SetAxisValue<&A::Space>, IsAxisValue<&A::Space, 0.0>, nullptr,
                                  ValueAxisState);
    auto format = b.Make<CCommandStringProperty>(u"TextFormat", 22298, 24325, id, ap, 1);
    format->SetAccessors(GetAxisValue<&A::TextFormat>, SetAxisValue<&A::TextFormat>);
    format->SetDialog(RunFormatDialog);
    // Written as a lambda because a string literal cannot be a template argument, so IsAxisValue
    // does not fit here.
    format->SetDefaultPredicate([](CDSObject& o) { return Axis(o).TextFormat == u"0.##"; });
    format->SetStatePredicate(ValueAxisState);
    b.Add(std::move(format));
    Plain<CFloatProperty, double>(b, u"TextAngle", 22106, 24187, id, ap, 1,
                                  GetAxisValue<&A::TextAngle>, SetAxisValue<&A::TextAngle>,
                                  IsAxisValue<&A::TextAngle, 0.0>);
    Bool(b, u"TextVisible", 22299, 24326, id, ap, 1, GetAxisValue<&A::TextVisible>,
         SetAxisValue<&A::TextVisible>, IsAxisValue<&A::TextVisible, true>);
    CNormalGroupProperty& line =
        b.Add(b.Make<CNormalGroupProperty>(u"AxisLine", 22380, 24409, id, ap, 1));
    Bool(b, u"LineVisible", 22381, 24410, id, ap, 1, GetAxisValue<&A::LineVisible>,
         SetAxisValue<&A::LineVisible>, IsAxisValue<&A::LineVisible, true>, &line);
    // The first pen goes under AxisLine because an axis returns its line pen from GetPen. The
    // second pen, used for the coordinate lines, goes under CoordLine below.
    AddPenProperties(b, id, line);
    CNormalGroupProperty& coord =
        b.Add(b.Make<CNormalGroupProperty>(u"CoordLine", 22321, 24348, id, ap, 1));
    Bool(b, u"CoordLineVisible", 22128, 24259, id, ap, 1, GetAxisValue<&A::CoordLineVisible>,
         SetAxisValue<&A::CoordLineVisible>, IsAxisValue<&A::CoordLineVisible, false>, &coord);
    AddSecondPenProperties(b, id, coord);
    // This switch also decides which dialog TextFormat opens, as RunFormatDialog reads it. The
    // setter does not touch the format text, so a numeric format stays in place when the axis
    // turns to dates.
    Bool(b, u"DateTimeAxis", 22413, 24442, id, ap, 1, GetAxisValue<&A::DateTimeAxis>,
         SetAxisValue<&A::DateTimeAxis>, IsAxisValue<&A::DateTimeAxis, false>)
        .SetStatePredicate(ValueAxisState);
    Bool(b, u"MaxAtScale", 22414, 24443, id, ap, 1, GetAxisValue<&A::MaxAtScale>,
         SetAxisValue<&A::MaxAtScale>, IsAxisValue<&A::MaxAtScale, false>)
        .SetStatePredicate(ValueAxisState);
    Plain<CIntegerProperty, int32_t>(b, u"MarginBeginWeight", 22382, 24411, id, ap, 1,
                                     GetAxisValue<&A::MarginBeginWeight>,
                                     SetAxisValue<&A::MarginBeginWeight>,
                                     IsAxisValue<&A::MarginBeginWeight, 25>, nullptr,
                                     CategoryAxisState);
    Plain<CIntegerProperty, int32_t>(b, u"MarginEndWeight", 22383, 24412, id, ap, 1,
                                     GetAxisValue<&A::MarginEndWeight>,
                                     SetAxisValue<&A::MarginEndWeight>,
                                     IsAxisValue<&A::MarginEndWeight, 25>, nullptr,
                                     CategoryAxisState);
}

void CDSChartSeries::BuildProperties(DSPropertyBuilder& b) {
    using namespace chartprops_detail;
    using S = CvxChartSeriesImpl;
    const DSClassId id = dsclass::kChartSeries;
    const int32_t ap = kCategoryAppearance, da = kCategoryData;
    // The type steers which other series properties are available, and the first series' type also
    // drives XYRule on the chart. The setter changes the type alone: going from 9 to 1 makes
    // XValueField and ZValueField not applicable but leaves their bindings in place.
    Plain<CEnumProperty, int32_t>(b, u"ChartType", 22125, 24138, id, kCategoryAction, 4,
                                  GetSeriesValue<&S::ChartType>,
                                  [](const CPropertyBase& p, CDSObject& o, const int32_t& v) {
                                      ChangePropertyMember(
                                          p, o, &Series(o).ChartType, v,
                                          [](int32_t t) { CheckEnumValue(&kVXChartTypeNames, t); },
                                          [](CDSObject& s) { s.Invalidate(); });
                                  },
                                  IsSeriesValue<&S::ChartType, 1>)
        .SetItems(&kVXChartTypeNames);
    Bool(b, u"ByY2Axis", 22310, 24335, id, kCategoryAction, 1, GetSeriesValue<&S::ByY2Axis>,
         SetSeriesValue<&S::ByY2Axis>, IsSeriesValue<&S::ByY2Axis, false>);
    Plain<CStringProperty, std::u16string>(
        b, u"SeriesName", 22264, 24292, id, da, 1, GetSeriesValue<&S::SeriesName>,
        [](const CPropertyBase& p, CDSObject& o, const std::u16string& v) {
            // The follow-up announces a changed name instead of asking for a repaint itself, since
            // the name is part of the series' caption, as in "序列[0](Sales)".
            ChangePropertyMember(p, o, &Series(o).SeriesName, v, kNoCheck,
                                 [](CDSObject& s) { s.NotifyHost(kChangeName, &s); });
        },
        Never);
    AddFieldList(b, u"XValueField", 22318, 24336, id, GetValueField<&CDSChartSeries::XValue>,
                 SetValueField<&CDSChartSeries::XValue>)
        .SetStatePredicate(TypeState<IsXYType>);
    // The Y field has no state test because it serves every chart type. X needs an X-Y type and Z
    // needs type 9.
    AddFieldList(b, u"YValueField", 22319, 24337, id, GetValueField<&CDSChartSeries::YValue>,
                 SetValueField<&CDSChartSeries::YValue>);
    AddFieldList(b, u"ZValueField", 22309, 24344, id, GetValueField<&CDSChartSeries::ZValue>,
                 SetValueField<&CDSChartSeries::ZValue>)
        .SetStatePredicate(TypeState<IsBubble>);
    auto format = b.Make<CCommandStringProperty>(u"ValueFormat", 22149, 24156, id, da, 1);
    format->SetAccessors(GetSeriesValue<&S::ValueFormat>,
                         [](const CPropertyBase& p, CDSObject& o, const std::u16string& v) {
                             ChangePropertyMember(p, o, &Series(o).ValueFormat, v, kNoCheck,
                                                  [](CDSObject& s) {
                                                      // Rebuilt before the repaint, because the drawing
                                                      // works with a form derived from the format text.
                                                      // With the order reversed or the call left out, the
                                                      // old format could still be shown.
                                                      Series(s).RebuildValueFormat();
                                                      s.Invalidate();
                                                  });
                         });
    format->SetDialog(RunFormatDialog);
    format->SetDefaultPredicate([](CDSObject& o) { return Series(o).ValueFormat == u"0.##"; });
    b.Add(std::move(format));
    CNormalGroupProperty& label =
        b.Add(b.Make<CNormalGroupProperty>(u"DataLabel", 22395, 24424, id, ap, 1));
    auto text = b.Make<CCommandStringProperty>(u"LabelText", 22391, 24420, id, ap, 1);
    text->SetAccessors(GetSeriesValue<&S::LabelText>,
                       [](const CPropertyBase& p, CDSObject& o, const std::u16string& v) {
                           ChangePropertyMember(p, o, &Series(o).LabelText, v, kNoCheck,
                                                [](CDSObject& s) {
                                                    // Drops the builder that belongs to the old label
                                                    // text, so that a new one has to be made from the
                                                    // new text. If it were kept, the labels would go on
                                                    // showing the former text.
                                                    Series(s).LabelBuilder.reset();
                                                    s.Invalidate();
                                                });
                       });
    text->SetDialog(ShowMemoTextDialog);
    text->SetDefaultPredicate(Never);
    b.Add(std::move(text), &label);
    Plain<CFloatProperty, double>(b, u"LabelTextAngle", 22377, 24406, id, ap, 1,
                                  GetSeriesValue<&S::LabelTextAngle>,
                                  SetSeriesValue<&S::LabelTextAngle>,
                                  IsSeriesValue<&S::LabelTextAngle, 0.0>, &label);
    // LabelAsGroup and LabelInBar have type tests, but LabelText and its angle do not, so a label
    // can be set for any type while its placing depends on the type.
    Bool(b, u"LabelAsGroup", 22392, 24421, id, ap, 1, GetSeriesValue<&S::LabelAsGroup>,
         SetSeriesValue<&S::LabelAsGroup>, IsSeriesValue<&S::LabelAsGroup, false>, &label)
        .SetStatePredicate(TypeState<IsLabelAsGroupType>);
    Bool(b, u"LabelInBar", 22393, 24422, id, ap, 1, GetSeriesValue<&S::LabelInBar>,
         SetSeriesValue<&S::LabelInBar>, IsSeriesValue<&S::LabelInBar, false>, &label)
        .SetStatePredicate(TypeState<IsLabelInBarType>);
    auto tip = b.Make<CCommandStringProperty>(u"TooltipText", 22394, 24423, id, ap, 1);
    tip->SetAccessors(GetSeriesValue<&S::TooltipText>, SetSeriesValue<&S::TooltipText>);
    tip->SetDialog(ShowMemoTextDialog);
    tip->SetDefaultPredicate(Never);
    b.Add(std::move(tip));
    CNormalGroupProperty& graph =
        b.Add(b.Make<CNormalGroupProperty>(u"ChartGraph", 22390, 24419, id, ap, 1));
    // The default 0 is compared with the stored colour even while FillColorAuto is on. A colour
    // set earlier therefore still counts as changed, although it cannot be edited until the
    // automatic colour is switched off.
    Plain<CColorProperty, uint32_t>(b, u"FillColor", 22115, 24066, id, ap, 1,
                                    GetSeriesValue<&S::FillColor>, SetSeriesValue<&S::FillColor>,
                                    IsSeriesValue<&S::FillColor, 0u>, &graph, FillColorState);
    Bool(b, u"FillColorAuto", 22388, 24417, id, ap, 5, GetSeriesValue<&S::FillColorAuto>,
         SetSeriesValue<&S::FillColorAuto>, IsSeriesValue<&S::FillColorAuto, true>, &graph);
    AddPenProperties(b, id, graph);
    CNormalGroupProperty& marker =
        b.Add(b.Make<CNormalGroupProperty>(u"PointMarker", 22384, 24413, id, ap, 1));
    Plain<CEnumProperty, int32_t>(b, u"MarkerStyle", 22385, 24414, id, ap, 1,
                                  GetSeriesValue<&S::MarkerStyle>,
                                  [](const CPropertyBase& p, CDSObject& o, const int32_t& v) {
                                      ChangePropertyMember(
                                          p, o, &Series(o).MarkerStyle, v,
                                          [](int32_t t) {
                                              // The check uses the same table as SetItems below,
                                              // so the values offered and the values accepted
                                              // agree. SetChartEnum cannot be used, as it checks
                                              // cursor names and writes to the chart.
                                              CheckEnumValue(&kVXPointMarkerStyleNames, t);
                                          },
                                          [](CDSObject& s) { s.Invalidate(); });
                                  },
                                  IsSeriesValue<&S::MarkerStyle, 0>, &marker)
        .SetItems(&kVXPointMarkerStyleNames);
    Plain<CIntegerProperty, int32_t>(b, u"MarkerSize", 22386, 24415, id, ap, 1,
                                     GetSeriesValue<&S::MarkerSize>,
                                     SetSeriesValue<&S::MarkerSize>,
                                     IsSeriesValue<&S::MarkerSize, 4>, &marker);
    Plain<CColorProperty, uint32_t>(b, u"MarkerColor", 22387, 24416, id, ap, 1,
                                    GetSeriesValue<&S::MarkerColor>,
                                    SetSeriesValue<&S::MarkerColor>,
                                    IsSeriesValue<&S::MarkerColor, 0xFFFFFFu>, &marker,
                                    MarkerColorState);
    Bool(b, u"MarkerColorAuto", 22389, 24418, id, ap, 5, GetSeriesValue<&S::MarkerColorAuto>,
         SetSeriesValue<&S::MarkerColorAuto>, IsSeriesValue<&S::MarkerColorAuto, true>, &marker);
    Bool(b, u"MarkerLegendShow", 22268, 24296, id, ap, 1, GetSeriesValue<&S::MarkerLegendShow>,
         SetSeriesValue<&S::MarkerLegendShow>, IsSeriesValue<&S::MarkerLegendShow, true>,
         &marker);
    // For a series the second pen is the marker's, so it belongs to PointMarker, while the border
    // pen was added under ChartGraph. Swapping the two groups would show each pen under the wrong
    // heading.
    AddSecondPenProperties(b, id, marker);
}

}  // namespace vexil
