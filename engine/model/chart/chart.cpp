// The chart control's objects and public members: construction, copying, the series collection,
// the checked property writers and the value, label and point methods.
#include "engine/model/chart/chart.h"

#include <algorithm>
#include <new>

#include "core/exceptions.h"
#include "core/report.h"
#include "engine/data/recordset.h"
#include "engine/model/chart/charttext.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"

namespace vexil {

// ---- Axis ---------------------------------------------------------------------------------------

CVXChartAxis::CVXChartAxis(CVXChart* chart, const char16_t* templateName)
    : CVXObject(chart, kObjectChartAxis), chart_(chart), templateName_(templateName) {}

// The base part is copied from whatever object is given; the axis settings follow only when the
// type code shows a chart axis, which is what makes the downcast valid.
void CVXChartAxis::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXObject::Assign(other);
    if (other.GetTypeCode() != kObjectChartAxis) return;
    CopySettingsFrom(static_cast<const CVXChartAxis&>(other));
}

// The three axes share this name: in a chart named "Chart1" each one answers "Chart1::ChartAxis",
// whatever its template name.
std::u16string CVXChartAxis::GetName() const {
    return chart_->GetName() + u"::ChartAxis";
}

// ---- Series -------------------------------------------------------------------------------------

CVXChartSeries::CVXChartSeries(CVXChart* chart) : CVXObject(chart, kObjectChartSeries) {}

// Works like the axis copy: a source of another type gives only what the base class copies,
// without an error.
void CVXChartSeries::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXObject::Assign(other);
    if (other.GetTypeCode() != kObjectChartSeries) return;
    CopySettingsFrom(static_cast<const CVXChartSeries&>(other));
}

// ---- Series collection --------------------------------------------------------------------------

CVXChartSeriess::CVXChartSeriess(CVXChart* chart) : CVXObjects(chart), chart_(chart) {}

// Emptied here rather than left to the base class: once the base destructor runs, calls no longer
// reach this class's overrides, and OnRemoveItem has to take each series out of the chart's list.
CVXChartSeriess::~CVXChartSeriess() {
    RemoveAll();
}

// Points at the live SeriesName, not at a copy, so the result follows a renaming and is valid only
// as long as the series exists.
const std::u16string* CVXChartSeriess::ItemNameOf(const CVXObject& item) const {
    return &static_cast<const CVXChartSeries&>(item).SeriesName;
}

void CVXChartSeriess::OnRemoveItem(CVXObject& item) {
    auto& list = chart_->SeriesList;
    // SeriesList holds pointers to the CvxChartSeriesImpl part. The item is cast down to the full
    // series first and then to that part, because the parts of one object can lie at different
    // addresses; a direct reinterpretation could match nothing in the list.
    auto* part = static_cast<CvxChartSeriesImpl*>(&static_cast<CVXChartSeries&>(item));
    list.erase(std::remove(list.begin(), list.end(), part), list.end());
    // The lists of the last drawing point at the series.
    chart_->DropDrawingLists();
}

void CVXChartSeriess::OnItemOrderChanged() {
    SyncSeriesList();
}

// Rebuilds the chart's list from items_, which owns the series and decides the order: if items_
// now holds C, A, B, the list becomes C, A, B too.
void CVXChartSeriess::SyncSeriesList() {
    auto& list = chart_->SeriesList;
    list.clear();
    for (const auto& item : items_) list.push_back(static_cast<CVXChartSeries*>(item.get()));
}

// Adds without checking the limit; Add and CVXChart::Assign compare the count with kChartMaxCount
// before they call it.
CVXChartSeries* CVXChartSeriess::NewSeries() {
    // Room is made before the series joins the collection, so an allocation failure here leaves
    // both lists unchanged and the push_back below does not need to allocate.
    chart_->SeriesList.reserve(items_.size() + 1);
    auto* series = static_cast<CVXChartSeries*>(
        AppendItem(std::make_unique<CVXChartSeries>(chart_)));
    chart_->SeriesList.push_back(series);
    return series;
}

CVXChartSeries* CVXChartSeriess::Add() {
    return marvane::RunGuarded("ChartSeriess::Add", static_cast<CVXChartSeries*>(nullptr), [&] {
        // A collection that already holds kChartMaxCount series is refused. The throw stays inside
        // the guarded call, so it is handled there like any other failure of adding.
        if (GetCount() >= kChartMaxCount)
            throw marvane::CvxException(u"A chart has at most 1000 series; no more is added.");
        return NewSeries();
    });
}

// Indexes count from 0 here but from 1 in ItemAt: GetAt(0) asks for item 1.
CVXChartSeries* CVXChartSeriess::GetAt(int32_t index) const {
    return static_cast<CVXChartSeries*>(ItemAt(index + 1));
}

// ---- Chart --------------------------------------------------------------------------------------

CVXChart::CVXChart(CVXControls* container)
    : CVXControl(container, vxctChart),
      CvxChartBaseImpl(false),
      TitleFont(GetOwnerReport(), &Font),
      ValueFont(GetOwnerReport(), &Font),
      Series(this),
      recordset_(std::make_unique<CVXRecordset>(this, CVXRecordset::kOwnerChart)),
      xAxis_(std::make_unique<CVXChartAxis>(this, u"XAxis")),
      yAxis_(std::make_unique<CVXChartAxis>(this, u"YAxis")),
      y2Axis_(std::make_unique<CVXChartAxis>(this, u"Y2Axis")) {
    // These plain pointers only refer to the axes; the unique pointers own them.
    XAxis = xAxis_.get();
    YAxis = yAxis_.get();
    Y2Axis = y2Axis_.get();
}

CVXChart::~CVXChart() {
    // The parts that point into others go first.
    SnapShots.clear();
    DetailFieldMap.clear();
    // Field references are dropped while the recordset still exists; it is the last part to be
    // freed.
    SeriesFieldRef = GroupFieldRef = nullptr;
    Series.RemoveAll();
    XAxis = YAxis = Y2Axis = nullptr;
    xAxis_.reset();
    yAxis_.reset();
    y2Axis_.reset();
    recordset_.reset();
}

// A control of another type passes on only its common control settings. For a chart, the parts are
// assigned into the objects this chart already owns, so XAxis, YAxis and Y2Axis stay valid and
// keep pointing at its own axes.
void CVXChart::Assign(const CVXObject& other) {
    if (&other == this) return;
    CVXControl::Assign(other);
    if (other.GetTypeCode() != GetTypeCode()) return;
    // The source's fonts resolve their pending data while they are copied.
    auto& o = const_cast<CVXChart&>(static_cast<const CVXChart&>(other));
    Chart3D = o.Chart3D;
    Title = o.Title;
    LegendVisible = o.LegendVisible;
    LegendValueVisible = o.LegendValueVisible;
    LegendShowSum = o.LegendShowSum;
    LegendSumLabel = o.LegendSumLabel;
    LegendAtBottom = o.LegendAtBottom;
    LegendColumnCount = o.LegendColumnCount;
    GroupCount = o.GroupCount;
    SeriesCount = o.SeriesCount;
    SeriesCursor = o.SeriesCursor;
    LegendCursor = o.LegendCursor;
    BarWidthPercent = o.BarWidthPercent;
    NegativeAsZero = o.NegativeAsZero;
    NegativeValueAbs = o.NegativeValueAbs;
    NegativeValueColor = o.NegativeValueColor;
    SingleSeriesColored = o.SingleSeriesColored;
    BubbleScalePerCm = o.BubbleScalePerCm;
    Chart3DViewAngle = o.Chart3DViewAngle;
    Bar3DAxisDepth = o.Bar3DAxisDepth;
    Pie3DHeightDepth = o.Pie3DHeightDepth;
    GroupLabels = o.GroupLabels;
    SeriesLabels = o.SeriesLabels;
    Values = o.Values;
    SeriesField = o.SeriesField;
    GroupField = o.GroupField;
    SeriesAuto = o.SeriesAuto;
    GroupAuto = o.GroupAuto;
    TitleFont.Assign(o.TitleFont);
    ValueFont.Assign(o.ValueFont);
    recordset_->Assign(*o.recordset_);
    xAxis_->Assign(*o.xAxis_);
    yAxis_->Assign(*o.yAxis_);
    y2Axis_->Assign(*o.y2Axis_);
    // The old series go first, then each source series is copied into a new one created for this
    // chart. Series beyond kChartMaxCount are left out silently, where Add would throw.
    Series.RemoveAll();
    for (int32_t i = 0; i < o.Series.GetCount(); ++i)
        if (Series.GetCount() < kChartMaxCount) Series.NewSeries()->Assign(*o.Series.GetAt(i));
}

std::unique_ptr<CvxChartTextBuilder> CVXChart::CreateTextBuilder(const std::u16string& text) {
    return std::make_unique<CvxEngineChartTextBuilder>(text, this, GetOwnerReport());
}

// ---- Checked property writers -------------------------------------------------------------------

void CVXChart::SetBarWidthPercent(int32_t value) {
    // A value out of range is ignored and the old width stays: 1 and 100 are taken, 0 and 101 are
    // not.
    if (value >= 1 && value <= 100) BarWidthPercent = value;
}

void CVXChart::SetGroupCount(int32_t value) {
    // Zero is allowed. Only the count changes; values and labels already stored are not touched.
    if (value >= 0 && value <= kChartMaxCount) GroupCount = value;
}

void CVXChart::SetSeriesCount(int32_t value) {
    // AddXYValue and AddXYZValue turn away a series index at or above this count, so set it before
    // adding points: with a count of 2, index 2 is refused.
    if (value >= 0 && value <= kChartMaxCount) SeriesCount = value;
}

// ---- Values, labels and points ------------------------------------------------------------------

CvxChartSnapShot* CVXChart::ActiveSnapShot() {
    // Snapshot numbers start at 1; 0 or less means that none is active. The readers below take
    // null as the sign to use the chart's live data.
    return ActiveSnapShotNo > 0 ? FindSnapShot(ActiveSnapShotNo) : nullptr;
}

void CVXChart::SetValue(int32_t series, int32_t group, double value) {
    marvane::RunGuardedVoid("Chart::SetValue", [&] {
        SetValueAt(series, group, value);
        // Set after the write, so a write that throws does not mark the data as changed.
        DataChanged = true;
    });
}

double CVXChart::Value(int32_t series, int32_t group) {
    // An active snapshot takes precedence over the live values for reading, whereas SetValue does
    // not look at it.
    if (CvxChartSnapShot* snap = ActiveSnapShot()) return snap->GetValue(series, group);
    return GetValueAt(series, group);
}

void CVXChart::SetGroupLabel(int32_t group, const char16_t* text) {
    marvane::RunGuardedVoid("Chart::SetGroupLabel", [&] {
        // The base class must be named: a plain call would find this method again and recurse
        // without end. Null text is stored as an empty label.
        CvxChartBaseImpl::SetGroupLabel(group, text ? text : u"");
    });
}

void CVXChart::SetSeriesLabel(int32_t series, const char16_t* text) {
    marvane::RunGuardedVoid("Chart::SetSeriesLabel", [&] {
        CvxChartBaseImpl::SetSeriesLabel(series, text ? text : u"");
    });
}

std::u16string CVXChart::GroupLabel(int32_t group) const {
    return GetGroupLabel(group);
}

std::u16string CVXChart::SeriesLabel(int32_t series) const {
    // Looked up with find, so asking for a missing label adds no entry to the map and gives an
    // empty text.
    auto it = SeriesLabels.find(series);
    return it == SeriesLabels.end() ? std::u16string() : it->second;
}

void CVXChart::AddXYValue(int32_t series, double x, double y) {
    // Too high an index is reported to the user of this method, while AddXYZValue drops such a
    // point without a message.
    if (series >= SeriesCount) {
        marvane::ShowTaskPreconditionError("IVXChart::AddXYValue", "");
        return;
    }
    marvane::RunGuardedVoid("Chart::AddXYValue", [&] {
        // Both kinds of point share one store, so a plain point gets z 0: x 3 and y 5 are kept as
        // 3, 5, 0.
        CvxChartBaseImpl::AddXYZValue(series, CvxChartXYZValue{x, y, 0});
        DataChanged = true;
    });
}

void CVXChart::AddXYZValue(int32_t series, double x, double y, double z) {
    if (series < 0 || series >= SeriesCount) return;
    marvane::RunGuardedVoid("Chart::AddXYZValue", [&] {
        CvxChartBaseImpl::AddXYZValue(series, CvxChartXYZValue{x, y, z});
        DataChanged = true;
    });
}

void CVXChart::EmptyValues() {
    // Empties only the store that the current chart kind uses; the other store, the labels and the
    // counts remain.
    if (IsXYChart())
        XYZValues.clear();
    else
        Values.clear();
}

void CVXChart::XYZValue(int32_t series, int32_t index, double& x, double& y, double& z) {
    // Zeroed outside the guarded call, so the caller gets defined numbers even when the read fails
    // before writing any.
    x = y = z = 0;
    marvane::RunGuardedVoid("Chart::XYZValue", [&] {
        if (CvxChartSnapShot* snap = ActiveSnapShot())
            snap->GetPoint(series, index, x, y, z);
        else
            GetXYZValue(series, index, x, y, z);
    });
}

double CVXChart::XValue(int32_t series, int32_t index) {
    // Left without initial values because XYZValue sets all three before it does anything else;
    // YValue and ZValue rely on the same.
    double x, y, z;
    XYZValue(series, index, x, y, z);
    return x;
}

double CVXChart::YValue(int32_t series, int32_t index) {
    double x, y, z;
    XYZValue(series, index, x, y, z);
    return y;
}

double CVXChart::ZValue(int32_t series, int32_t index) {
    double x, y, z;
    XYZValue(series, index, x, y, z);
    return z;
}

}  // namespace vexil
