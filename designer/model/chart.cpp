/*
 * Builds the design-time chart control with its three axes and its list of series, and copies
 * their values to and from the engine's chart. The chart owns axes, series and a recordset, while
 * the drawing base it derives from sees the same objects through raw pointers, which must be
 * refreshed whenever the series list changes. Pens exist in two forms: the design pens that are
 * edited, and the engine-form pens that copying and drawing read, so SyncPens has to run before
 * either use. Loading goes recordset first, then axes and series, because value fields are bound
 * by name to that recordset. Painting hands the design chart itself to the shared chart drawing
 * code.
 */
#include "designer/model/chart.h"

#include <algorithm>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/strings.h"
#include "designer/model/cells.h"
#include "designer/model/parameters.h"
#include "designer/model/recordset.h"
#include "designer/model/object.h"
#include "designer/model/report.h"
#include "engine/data/recordset.h"
#include "engine/model/chart/chart.h"
#include "engine/model/chart/charttext.h"
#include "engine/model/values/enums.h"
#include "render/chart/chartdraw.h"
#include "render/graphics/graphics.h"

namespace vexil {

namespace chart_detail {

// Indexed by an axis's `which_`, so the order must match the order of the chart's axes: 0, 1 and 2
// for X, Y and Y2.
constexpr char16_t const* kLetters[3] = {u"X", u"Y", u"Y2"};

// Widening char by char is enough here, since the decimal text holds only ASCII digits and perhaps
// a minus sign.
std::u16string Number(int64_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Two things can fail, the object not being a control and the control not being a chart; both end
// in the same exception, so callers can use the reference without a check.
CVXChart& EngineChart(CVXObject& engine) {
    auto* control = dynamic_cast<CVXControl*>(&engine);
    CVXChart* chart = control ? control->AsChart() : nullptr;
    if (!chart)
        throw marvane::CvxException(u"A design chart was given an engine control that is no "
                                    u"chart.");
    return *chart;
}

// Creates an engine chart only to get at its parts: axes and series have no engine object outside
// a chart. The result is null when no chart could be created, and callers pass that on.
CVXChart* NewScratchChart(CDSChart& chart) {
    auto* control = dynamic_cast<CVXControl*>(chart.CreateEngineObject());
    return control ? control->AsChart() : nullptr;
}

void ToEnginePen(const DSPen& from, CVXPen& to) { CopyPenToEngine(from, to); }

// The axis values the designer edits, in either direction (custom scales and coordinate lines
// stay as they are).
void CopyAxisValues(const CvxChartAxisImpl& from, CvxChartAxisImpl& to) {
    // Both sides are taken as the common base type, which is what lets one function serve loading
    // and saving. A new axis value must be added to this list, or it is lost in both directions.
    // The pens copied here are the engine-form ones, not the design pens.
    to.Label = from.Label;
    to.TextFormat = from.TextFormat;
    to.TextAngle = from.TextAngle;
    to.TextVisible = from.TextVisible;
    to.Max = from.Max;
    to.Min = from.Min;
    to.Space = from.Space;
    to.DateTimeAxis = from.DateTimeAxis;
    to.MaxAtScale = from.MaxAtScale;
    to.LineVisible = from.LineVisible;
    to.LinePen = from.LinePen;
    to.CoordLineVisible = from.CoordLineVisible;
    to.CoordLinePen = from.CoordLinePen;
    to.MarginBeginWeight = from.MarginBeginWeight;
    to.MarginEndWeight = from.MarginEndWeight;
}

// The series values, in either direction.
void CopySeriesValues(const CvxChartSeriesImpl& from, CvxChartSeriesImpl& to) {
    // The X, Y and Z value fields are missing here on purpose of type: the design side holds
    // bindings and the engine side holds names, so the series' own copy methods translate them.
    to.ChartType = from.ChartType;
    to.ByY2Axis = from.ByY2Axis;
    to.SeriesName = from.SeriesName;
    to.FillColor = from.FillColor;
    to.FillColorAuto = from.FillColorAuto;
    to.BorderPen = from.BorderPen;
    to.ValueFormat = from.ValueFormat;
    to.LabelText = from.LabelText;
    to.LabelTextAngle = from.LabelTextAngle;
    to.LabelAsGroup = from.LabelAsGroup;
    to.LabelInBar = from.LabelInBar;
    to.TooltipText = from.TooltipText;
    to.MarkerStyle = from.MarkerStyle;
    to.MarkerSize = from.MarkerSize;
    to.MarkerColor = from.MarkerColor;
    to.MarkerColorAuto = from.MarkerColorAuto;
    to.MarkerLegendShow = from.MarkerLegendShow;
    to.MarkerPen = from.MarkerPen;
}

// The parameters of the design report, for label templates.
class DesignTextBuilder : public CvxChartTextBuilder {
public:
    DesignTextBuilder(std::u16string text, CDSChart& chart)
        : CvxChartTextBuilder(std::move(text), &chart), chart_(chart) {}
    // The returned pointer serves as the handle for the other methods, so a null result must not
    // be passed back to them. An empty name finds nothing without a search.
    const void* FindParameter(const std::u16string& name) override {
        if (name.empty()) return nullptr;
        return chart_.GetReport().FindParameterByName(name);
    }
    std::u16string GetParameterName(const void* handle) override {
        return Parameter(handle).GetName();
    }
    std::u16string GetParameterDisplayText(const void* handle) override {
        return Parameter(handle).Value;
    }
    // A design parameter keeps its value as text, so empty text is what counts as null.
    bool IsParameterNull(const void* handle) override { return Parameter(handle).Value.empty(); }
    double GetParameterValue(const void* handle) override {
        return marvane::StrToDouble(Parameter(handle).Value.c_str());
    }

private:
    // The cast is unchecked: the handle must be a non-null one that FindParameter returned, and
    // the parameter must still exist.
    static const CDSParameter& Parameter(const void* handle) {
        return *static_cast<const CDSParameter*>(handle);
    }
    CDSChart& chart_;
};

}  // namespace chart_detail

using namespace chart_detail;

// ---- Axis ---------------------------------------------------------------------------------------

CDSChartAxis::CDSChartAxis(CDSChart& chart, int32_t which)
    : CDSObject(&chart, chart.GetRoot(), 0), chart_(chart), which_(which) {
    // Axis 0 (X) is the only one that is not a value axis; Y and Y2 are. `which` must stay within
    // 0 to 2, because it also indexes the letter table.
    IsValueAxis = which != 0;
}

std::u16string CDSChartAxis::GetTypeText() const { return LocalizedTypeText(*this); }
std::u16string CDSChartAxis::GetTypeDisplayName() const { return marvane::GetLangText(23044); }
const char16_t* CDSChartAxis::GetLetter() const { return kLetters[which_]; }
void CDSChartAxis::Invalidate() { chart_.Invalidate(); }

// The scratch chart's X axis serves for Y and Y2 as well, since all three copy to and from the
// same engine type. The axis returned is a part of that chart, not an object of its own.
CVXObject* CDSChartAxis::CreateEngineObject() {
    CVXChart* c = NewScratchChart(chart_);
    return c ? c->GetXAxis() : nullptr;
}

// The step repeats the kind that FindChildByPathStep tests for axes, with the axis's place as
// position, so Y2 adds {33, 0, 2}. Both places must change together.
void CDSChartAxis::AppendObjectPath(ObjectPath& path) const {
    chart_.AppendObjectPath(path);
    path.push_back({33, 0, which_});
}

// For a chart named Chart1 the Y2 axis gives "Chart1[Y2]".
std::u16string CDSChartAxis::GetDisplayName() const {
    return chart_.GetName() + u"[" + GetLetter() + u"]";
}

std::u16string CDSChartAxis::GetCaption() const {
    return marvane::GetLangText(23057) + u"[" + GetLetter() + u"]";
}

void CDSChartAxis::Select(bool extend) {
    if (IDesignerHost* host = GetHost()) host->SelectObject(*this, extend);
}

// True only when every value tested here is at its default; one difference is enough for false.
// The pen test reads the design pen, so it does not depend on an earlier SyncPens.
bool CDSChartAxis::HoldsDefaults() const {
    return Label.empty() && Tag.empty() && Lock == kDSLockInherited && Max == 0 && Min == 0 &&
           Space == 0 && TextAngle == 0 && TextFormat == u"0.##" && TextVisible && LineVisible &&
           !DateTimeAxis && !MaxAtScale && MarginBeginWeight == 25 && MarginEndWeight == 25 &&
           coordLinePen_.width == 1.0 && coordLinePen_.color == 0 && coordLinePen_.style == 0;
}

// Overwrites the engine-form pens with the design pens. The direction matters: a change made only
// to LinePen or CoordLinePen is lost at the next call.
void CDSChartAxis::SyncPens() {
    ToEnginePen(linePen_, LinePen);
    ToEnginePen(coordLinePen_, CoordLinePen);
}

void CDSChartAxis::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyFromEngine(engine, copyScope);
    auto& a = EngineObjectAs<CVXChartAxis>(engine, u"A design chart axis");
    CopyAxisValues(a, *this);
    // The design pens are filled from the engine as well; otherwise the next SyncPens would put
    // the old design pens over the values just loaded.
    CopyPenFromEngine(a.LinePen, linePen_);
    CopyPenFromEngine(a.CoordLinePen, coordLinePen_);
}

void CDSChartAxis::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyToEngine(engine, copyScope);
    // Must come before the copy, which takes the engine-form pens; without it pen edits would not
    // reach the engine.
    SyncPens();
    CopyAxisValues(*this, EngineObjectAs<CVXChartAxis>(engine, u"A design chart axis"));
}

// ---- Series -------------------------------------------------------------------------------------

CDSChartSeries::CDSChartSeries(CDSChart& chart)
    : CDSObject(&chart, chart.GetRoot(), 0), CObjectAttachee(static_cast<CDSObject&>(*this)),
      chart_(chart) {
    // The axes get this pointer from the chart's constructor, but a series can be created at any
    // time and so sets its own.
    Chart = &chart;
}

// Detaches while the three bindings still exist, as members are destroyed only after this body has
// run.
CDSChartSeries::~CDSChartSeries() { CDSChartSeries::Detach(); }

// This and the next three methods walk the same three bindings, by address so that the members
// themselves are changed. A further value field would have to be added to all four lists.
void CDSChartSeries::ReleaseIfAttachedTo(CObjectAttacher& dying) {
    for (DSTargetBinding* b : {&XValue, &YValue, &ZValue}) ReleaseIfAttachedToField(*b, dying);
}

void CDSChartSeries::OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) {
    for (DSTargetBinding* b : {&XValue, &YValue, &ZValue}) OnFieldAdded(*b, object, kind, key);
}

void CDSChartSeries::Reattach() {
    for (DSTargetBinding* b : {&XValue, &YValue, &ZValue}) ReattachField(*b);
}

void CDSChartSeries::Detach() {
    for (DSTargetBinding* b : {&XValue, &YValue, &ZValue}) DetachField(*b);
}

std::u16string CDSChartSeries::GetTypeText() const { return LocalizedTypeText(*this); }
std::u16string CDSChartSeries::GetTypeDisplayName() const { return marvane::GetLangText(23045); }
void CDSChartSeries::Invalidate() { chart_.Invalidate(); }
// The chart owns the order, so a series only forwards the request and stores no index of its own.
void CDSChartSeries::MoveToPosition(int32_t position) { chart_.MoveSeries(*this, position); }
// Looked up on each call, so it follows moves and deletions. It is 0-based, and -1 while the
// series is not in the chart's list, as during its construction.
int32_t CDSChartSeries::GetPosition() const { return chart_.IndexOfSeries(*this); }

CVXObject* CDSChartSeries::CreateEngineObject() {
    CVXChart* c = NewScratchChart(chart_);
    return c ? c->Series.Add() : nullptr;
}

// The step holds the present position, so a stored path may lead to another series after a move or
// a deletion.
void CDSChartSeries::AppendObjectPath(ObjectPath& path) const {
    chart_.AppendObjectPath(path);
    path.push_back({34, 0, GetPosition()});
}

std::u16string CDSChartSeries::GetDisplayName() const {
    return chart_.GetName() + u"[" + Number(GetPosition()) + u"]";
}

// Position 1 with the name Sales gives the localized word followed by "[1](Sales)"; without a name
// the round brackets are left out.
std::u16string CDSChartSeries::GetCaption() const {
    std::u16string caption = marvane::GetLangText(23056) + u"[" + Number(GetPosition()) + u"]";
    if (!SeriesName.empty()) caption += u"(" + SeriesName + u")";
    return caption;
}

// The last series offers no delete target, which keeps at least one in the chart. DeleteSeries
// itself does not check this.
CDSObject* CDSChartSeries::GetDeleteTarget() {
    return chart_.GetSeriesCount() > 1 ? this : nullptr;
}

void CDSChartSeries::Select(bool extend) {
    if (IDesignerHost* host = GetHost()) host->SelectObject(*this, extend);
}

// Destroys this series before it returns, so nothing may use the object after the call.
void CDSChartSeries::RemoveFromParent() { chart_.DeleteSeries(*this); }

void CDSChartSeries::SyncPens() {
    ToEnginePen(borderPen_, BorderPen);
    ToEnginePen(markerPen_, MarkerPen);
}

void CDSChartSeries::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyFromEngine(engine, copyScope);
    auto& s = EngineObjectAs<CVXChartSeries>(engine, u"A design chart series");
    CopySeriesValues(s, *this);
    CopyPenFromEngine(s.BorderPen, borderPen_);
    CopyPenFromEngine(s.MarkerPen, markerPen_);
    // Dropped because LabelText has just been replaced, and a builder kept from before would
    // belong to the old text.
    LabelBuilder.reset();
    // The value fields travel as names, bound to the chart's recordset (a name it lacks is kept
    // unresolved and written back).
    CDSRecordset& rs = chart_.GetRecordset();
    LookupFieldInRecordset(XValue, &rs, s.XValueField);
    LookupFieldInRecordset(YValue, &rs, s.YValueField);
    LookupFieldInRecordset(ZValue, &rs, s.ZValueField);
    // Runs after the copy above, so that it works from the newly loaded values.
    RebuildValueFormat();
}

void CDSChartSeries::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSObject::CopyToEngine(engine, copyScope);
    SyncPens();
    auto& s = EngineObjectAs<CVXChartSeries>(engine, u"A design chart series");
    CopySeriesValues(*this, s);
    // The names come from the bindings, not from the values copied above, so a changed binding is
    // what gets saved.
    s.XValueField = GetFieldName(XValue);
    s.YValueField = GetFieldName(YValue);
    s.ZValueField = GetFieldName(ZValue);
}

// ---- Chart --------------------------------------------------------------------------------------

CDSChart::CDSChart(CDSCellRoot& cell)
    : CDSControl(cell, vxctChart, 24), CvxChartBaseImpl(true),
      recordset_(std::make_unique<CDSRecordset>(*this, cell.GetReport())) {
    // A new chart starts with one series, and loading relies on it: index 0 is used there without
    // being created.
    series_.push_back(std::make_unique<CDSChartSeries>(*this));
    for (int32_t i = 0; i < 3; ++i) axes_[i] = std::make_unique<CDSChartAxis>(*this, i);
    XAxis = axes_[0].get();
    YAxis = axes_[1].get();
    Y2Axis = axes_[2].get();
    // The drawing base finds the axes through the three raw pointers above, and each axis finds
    // its chart through this one; ownership stays with `axes_`.
    for (auto& a : axes_) a->Chart = this;
    SyncSeriesList();
}

CDSChart::~CDSChart() {
    Detach();
    // The base class outlives the members that own the series and axes, so its raw pointers are
    // cleared before those objects are destroyed.
    SeriesList.clear();
    DrawSeries.clear();
    SeriesGroups.clear();
    XAxis = YAxis = Y2Axis = nullptr;
}

// Rebuilds the base's list of raw pointers in the order of `series_`. Every change to `series_`
// must be followed by this call, or drawing would see a missing, misplaced or destroyed series.
void CDSChart::SyncSeriesList() {
    SeriesList.clear();
    for (auto& s : series_) SeriesList.push_back(s.get());
}

int32_t CDSChart::IndexOfSeries(const CDSChartSeries& series) const {
    for (size_t i = 0; i < series_.size(); ++i)
        if (series_[i].get() == &series) return static_cast<int32_t>(i);
    return -1;
}

// The first series alone decides for the whole chart; the types of later series are not looked at.
// A chart without series counts as not XY.
bool CDSChart::IsXYChart() const {
    if (series_.empty()) return false;
    const int32_t t = series_.front()->ChartType;
    return t == 5 || t == 6 || t == 8 || t == 9;
}

CDSChartSeries& CDSChart::AddSeries() {
    series_.push_back(std::make_unique<CDSChartSeries>(*this));
    SyncSeriesList();
    NotifyHost(kChangeLayout, this);
    if (IDesignerHost* host = GetHost()) host->SetModified();
    // The reference stays valid when the vector grows later, because the series lives on the heap
    // and only its owning pointer moves.
    return *series_.back();
}

// The position counts in the list without the moved series: with A, B, C, moving A to 1 leaves B,
// C and then gives B, A, C. Positions out of range are clamped to the start or the end, and a
// series of another chart is ignored.
void CDSChart::MoveSeries(CDSChartSeries& series, int32_t position) {
    const int32_t from = IndexOfSeries(series);
    if (from < 0) return;
    // Ownership is taken out first; erasing the slot while it still owned the series would destroy
    // it.
    std::unique_ptr<CDSChartSeries> taken = std::move(series_[static_cast<size_t>(from)]);
    series_.erase(series_.begin() + from);
    const auto at = static_cast<size_t>(
        std::clamp<int64_t>(position, 0, static_cast<int64_t>(series_.size())));
    series_.insert(series_.begin() + static_cast<std::ptrdiff_t>(at), std::move(taken));
    SyncSeriesList();
    NotifyHost(kChangeLayout, this);
}

void CDSChart::DeleteSeries(CDSChartSeries& series) {
    const int32_t at = IndexOfSeries(series);
    if (at < 0) return;
    // Keeps the series alive until the base's lists no longer refer to it. The order is: out of
    // `series_`, lists rebuilt or cleared, then destroyed, then the repaint and the notification,
    // which see only the remaining series.
    std::unique_ptr<CDSChartSeries> dying = std::move(series_[static_cast<size_t>(at)]);
    series_.erase(series_.begin() + at);
    SyncSeriesList();
    DrawSeries.clear();
    SeriesGroups.clear();
    // From here on the `series` parameter refers to a destroyed object and must not be used.
    dying.reset();
    Invalidate();
    NotifyHost(kChangeLayout, this);
}

void CDSChart::AddChildrenToExplorerTree(DSTreeItem parentItem) {
    recordset_->AddToExplorerTree(parentItem);
    for (auto& a : axes_) a->AddToExplorerTree(parentItem);
    for (auto& s : series_) s->AddToExplorerTree(parentItem);
}

void CDSChart::AddChildrenToInspectorList() {
    recordset_->AddToInspectorList();
    for (auto& a : axes_) a->AddToInspectorList();
    for (auto& s : series_) s->AddToInspectorList();
}

CDSObject* CDSChart::FindChildByPathStep(const PathStep& step) {
    // The axes by their place (X, Y, Y2), the series by their position.
    if (step.kind == 33) {
        // An axis position out of range finds nothing, unlike a series position, which is clamped
        // below.
        const auto count = static_cast<int32_t>(std::size(axes_));
        return step.position >= 0 && step.position < count
                   ? axes_[static_cast<size_t>(step.position)].get()
                   : nullptr;
    }
    if (step.kind != 34 || series_.empty()) return nullptr;
    // With three series, position 5 gives the last one (index 2) and -1 gives the first. The empty
    // list was ruled out above, so the upper bound is never negative.
    const auto at = static_cast<size_t>(
        std::clamp<int64_t>(step.position, 0, static_cast<int64_t>(series_.size()) - 1));
    return series_[at].get();
}

// Index 1 is the title font, 2 the value font, and any other index the control's font. Without an
// own title or value font the control's font is returned, so the result does not tell whether an
// own font is set.
const marvane::CmvFont* CDSChart::GetFontAt(int32_t index) const {
    if (index == 1 && titleFont_) return titleFont_.get();
    if (index == 2 && valueFont_) return valueFont_.get();
    return GetFont();
}

// Takes ownership. Passing null for index 1 or 2 removes the own font, and GetFontAt then falls
// back to the control's font.
void CDSChart::SetFontAt(int32_t index, std::unique_ptr<marvane::CmvFont> font) {
    if (index == 1)
        titleFont_ = std::move(font);
    else if (index == 2)
        valueFont_ = std::move(font);
    else
        SetFont(std::move(font));
}

// Hands the own font to the caller and leaves none behind. The result is null for index 1 or 2
// when only the fallback was in use.
std::unique_ptr<marvane::CmvFont> CDSChart::DetachFontAt(int32_t index) {
    if (index == 1) return std::move(titleFont_);
    if (index == 2) return std::move(valueFont_);
    return DetachFont();
}

std::unique_ptr<CvxChartTextBuilder> CDSChart::CreateTextBuilder(const std::u16string& text) {
    return std::make_unique<DesignTextBuilder>(text, *this);
}

void CDSChart::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyFromEngine(engine, copyScope);
    CVXChart& c = EngineChart(engine);
    CDSReport& report = GetReport();
    Chart3D = c.Chart3D;
    CopyOwnFontFromEngine(c.Font);
    Title = c.Title;
    report.CopyFontFromEngine(c.TitleFont, titleFont_);
    report.CopyFontFromEngine(c.ValueFont, valueFont_);
    LegendVisible = c.LegendVisible;
    LegendValueVisible = c.LegendValueVisible;
    LegendShowSum = c.LegendShowSum;
    LegendSumLabel = c.LegendSumLabel;
    LegendAtBottom = c.LegendAtBottom;
    LegendColumnCount = c.LegendColumnCount;
    // The counts must be loaded before the label and value maps below, which are filtered against
    // them.
    GroupCount = c.GroupCount;
    SeriesCount = c.SeriesCount;
    SeriesCursor = c.SeriesCursor;
    LegendCursor = c.LegendCursor;
    BarWidthPercent = c.BarWidthPercent;
    NegativeAsZero = c.NegativeAsZero;
    NegativeValueAbs = c.NegativeValueAbs;
    NegativeValueColor = c.NegativeValueColor;
    SingleSeriesColored = c.SingleSeriesColored;
    BubbleScalePerCm = c.BubbleScalePerCm;
    Chart3DViewAngle = c.Chart3DViewAngle;
    Bar3DAxisDepth = c.Bar3DAxisDepth;
    Pie3DHeightDepth = c.Pie3DHeightDepth;
    SeriesAuto = c.SeriesAuto;
    GroupAuto = c.GroupAuto;
    // Scope 1 also loads the recordset, axes and series; with another scope those keep their
    // present state. The recordset goes first, because each series binds its value fields to it
    // while loading.
    if (copyScope == 1) {
        if (CVXRecordset* rs = c.GetRecordset()) recordset_->ReloadFromEngine(*rs, 1);
        axes_[0]->ReloadFromEngine(*c.GetXAxis(), 1);
        axes_[1]->ReloadFromEngine(*c.GetYAxis(), 1);
        axes_[2]->ReloadFromEngine(*c.GetY2Axis(), 1);
        for (int32_t i = 0; i < c.Series.GetCount(); ++i) {
            // Existing series are reused and new ones added only past the end, so an engine chart
            // with three series loaded into a new design chart reuses one and creates two.
            if (i > 0 && static_cast<size_t>(i) >= series_.size())
                series_.push_back(std::make_unique<CDSChartSeries>(*this));
            series_[static_cast<size_t>(i)]->ReloadFromEngine(*c.Series.GetAt(i), 1);
        }
        // Needed once after the loop, as it may have appended to `series_`.
        SyncSeriesList();
    }
    // Bound by name to the chart's recordset (a name it lacks is kept unresolved).
    LookupFieldInRecordset(SeriesField, recordset_.get(), c.SeriesField);
    LookupFieldInRecordset(GroupField, recordset_.get(), c.GroupField);
    // What the engine stores within the counts; all empty (all 0) is no map.
    const auto within = [](int32_t index, int32_t count) { return index >= 0 && index < count; };
    // With GroupCount 3, a label at index 1 is kept and one at index 5 dropped. If every kept
    // label is empty the map is cleared; a single non-empty label keeps the empty ones too.
    GroupLabels.clear();
    bool anyLabel = false;
    for (const auto& [g, text] : c.GroupLabels)
        if (within(g, GroupCount)) {
            GroupLabels[g] = text;
            anyLabel |= !text.empty();
        }
    if (!anyLabel) GroupLabels.clear();
    SeriesLabels.clear();
    anyLabel = false;
    for (const auto& [s, text] : c.SeriesLabels)
        if (within(s, SeriesCount)) {
            SeriesLabels[s] = text;
            anyLabel |= !text.empty();
        }
    if (!anyLabel) SeriesLabels.clear();
    Values.clear();
    bool anyValue = false;
    // Keys are (series, group). With 2 series and 3 groups, (1, 2) is kept and (2, 0) is dropped.
    // Zeros stay as long as one kept value is not 0.
    for (const auto& [key, value] : c.Values)
        if (within(key.first, SeriesCount) && within(key.second, GroupCount)) {
            Values[key] = value;
            anyValue |= value != 0;
        }
    if (!anyValue) Values.clear();
    XYZValues.clear();
}

void CDSChart::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    CDSControl::CopyToEngine(engine, copyScope);
    CVXChart& c = EngineChart(engine);
    CopyOwnFontToEngine(c.Font);
    c.Chart3D = Chart3D;
    c.Title = Title;
    // The control's font is passed as the second choice, for when the title or value has no font
    // of its own.
    CDSReport::CopyFontToEngine(titleFont_.get(), GetFont(), c.TitleFont);
    CDSReport::CopyFontToEngine(valueFont_.get(), GetFont(), c.ValueFont);
    c.LegendVisible = LegendVisible;
    c.LegendValueVisible = LegendValueVisible;
    c.LegendShowSum = LegendShowSum;
    c.LegendSumLabel = LegendSumLabel;
    c.LegendAtBottom = LegendAtBottom;
    c.LegendColumnCount = LegendColumnCount;
    // The unsigned cast makes one test cover both ends: -1 becomes 4294967295 and fails like 1001
    // does. A count outside 0 to 1000 is not written, and the engine chart keeps the one it has.
    if (static_cast<uint32_t>(GroupCount) <= 1000) c.GroupCount = GroupCount;
    if (static_cast<uint32_t>(SeriesCount) <= 1000) c.SeriesCount = SeriesCount;
    c.SeriesCursor = SeriesCursor;
    c.LegendCursor = LegendCursor;
    // A width outside 1 to 100 is likewise skipped rather than clamped.
    if (BarWidthPercent >= 1 && BarWidthPercent <= 100) c.BarWidthPercent = BarWidthPercent;
    c.NegativeAsZero = NegativeAsZero;
    c.NegativeValueAbs = NegativeValueAbs;
    c.NegativeValueColor = NegativeValueColor;
    c.SingleSeriesColored = SingleSeriesColored;
    c.BubbleScalePerCm = BubbleScalePerCm;
    c.Chart3DViewAngle = Chart3DViewAngle;
    c.Bar3DAxisDepth = Bar3DAxisDepth;
    c.Pie3DHeightDepth = Pie3DHeightDepth;
    c.SeriesAuto = SeriesAuto;
    c.GroupAuto = GroupAuto;
    c.SeriesField = GetFieldName(SeriesField);
    c.GroupField = GetFieldName(GroupField);
    if (copyScope == 1) {
        // Recordset, axes and series are written only with scope 1, the counterpart of loading.
        if (CVXRecordset* rs = c.GetRecordset()) recordset_->SaveToEngine(*rs, 1);
        axes_[0]->SaveToEngine(*c.GetXAxis(), 1);
        axes_[1]->SaveToEngine(*c.GetYAxis(), 1);
        axes_[2]->SaveToEngine(*c.GetY2Axis(), 1);
        // One engine series is added for each design series in list order. When Add returns null,
        // that series is skipped and the rest still follow.
        for (auto& s : series_)
            if (CVXChartSeries* e = c.Series.Add()) s->SaveToEngine(*e, 1);
    }
    // The stored entries within the counts (an absent label or value is written as empty or 0).
    const bool xy = IsXYChart();
    // An XY chart gets neither group nor series labels, whatever the maps hold; the values below
    // are written for either kind.
    if (!xy)
        for (const auto& [g, text] : GroupLabels)
            if (g >= 0 && g < GroupCount) c.SetGroupLabel(g, text.c_str());
    if (!xy)
        for (const auto& [s, text] : SeriesLabels)
            if (s >= 0 && s < SeriesCount) c.SetSeriesLabel(s, text.c_str());
    // The range is tested again here because the counts may have been lowered since loading, while
    // the map still holds entries beyond them.
    for (const auto& [key, value] : Values)
        if (key.first >= 0 && key.first < SeriesCount && key.second >= 0 &&
            key.second < GroupCount)
            c.SetValue(key.first, key.second, value);
}

void CDSChart::DrawContent(const VXRect& padded) {
    CvxGraphicsBase* g = GetReport().GetPaintSurface();
    if (!g) return;
    // Drawing reads the engine-form pens, so pens edited since the last copy would otherwise be
    // painted with their old look.
    for (auto& a : axes_) a->SyncPens();
    for (auto& s : series_) s->SyncPens();
    auto* font = const_cast<marvane::CmvFont*>(GetFont());
    if (!font) return;
    // Title and value fonts are passed as they are, null when the chart has no own one; only the
    // control's font is required.
    DrawChart(*this, *g, {padded.left, padded.top, padded.right, padded.bottom}, font,
              titleFont_.get(), valueFont_.get());
}

}  // namespace vexil
