// The design chart: a chart control with its three axes (X, Y, Y2), its list of series (never
// empty) and its own design recordset. The chart data part is the engine's (the same mixins as
// the engine chart, built in design mode, so that a chart without data is drawn with sample
// data); the design classes add the fonts, the axis and series pens, the bindings of the chart's
// SeriesField and GroupField and of each series' X, Y and Z value fields to fields of the chart's
// own recordset (live: a renamed field shows its new name, a deleted one leaves them unbound),
// and the copies to and from the engine chart.
//
// Copy in reads the engine's stored labels and values within GroupCount and SeriesCount (never
// every index below the counts, which may be as large as the template says); copy out writes the
// design maps' entries within the counts, and X-Y charts (first series of type 5, 6, 8 or 9)
// write no labels. Point lists are copied in neither direction.
//
// Failures: the property setters refuse BarWidthPercent outside 1..100 (24165), GroupCount and
// SeriesCount outside 1..1000 (24163, 24164) and a field name the recordset lacks (26563) with
// CvxException before anything changes. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/bindings.h"
#include "designer/model/controls.h"
#include "engine/model/chart/chartbase.h"

namespace vexil {

class CDSChart;
class CDSRecordset;

// The chart data dialog (group labels, series labels, values): the designer's dialog service
// implements it beside IDesignDialogs. True when the user confirmed a change.
class IDSChartDataEditor {
public:
    virtual ~IDSChartDataEditor() = default;
    virtual bool EditChartData(CDSChart& chart) = 0;
};

class CDSChartAxis : public CDSObject, public CvxChartAxisImpl {
public:
    // `which`: 0 X, 1 Y, 2 Y2.
    CDSChartAxis(CDSChart& chart, int32_t which);

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 30; }
    std::u16string GetTypeName() const override { return u"ChartAxis"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kChartAxis; }
    void Invalidate() override;
    // The X axis of a new engine chart in the scratch report, whichever axis asks.
    CVXObject* CreateEngineObject() override;
    // The chart's steps, then {33, 0, 0 X / 1 Y / 2 Y2}.
    void AppendObjectPath(ObjectPath& path) const override;
    // The chart's name and the letter in brackets: "Chart1[Y2]".
    std::u16string GetDisplayName() const override;
    std::u16string GetFullDisplayName() const override { return GetDisplayName(); }
    // "轴[Y2]".
    std::u16string GetCaption() const;
    CDSObject* GetDeleteTarget() override { return nullptr; }
    void Select(bool extend) override;
    DSPen* GetPen() override { return &linePen_; }
    DSPen* GetSecondPen() override { return &coordLinePen_; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    void OnPropertyRestored(const CPropertyBase*) override { Invalidate(); }

    const char16_t* GetLetter() const;
    // Whether every value of the Axis collection's default test holds.
    bool HoldsDefaults() const;
    // The pens into the data part, before a drawing.
    void SyncPens();

    static void BuildProperties(DSPropertyBuilder& builder);

private:
    CDSChart& chart_;
    int32_t which_;
    DSPen linePen_;
    DSPen coordLinePen_;
};

class CDSChartSeries : public CDSObject, public CvxChartSeriesImpl, public CObjectAttachee {
public:
    // Binding keys of the value fields.
    enum : int32_t { kKeyXValueField = 0, kKeyYValueField = 1, kKeyZValueField = 2 };

    explicit CDSChartSeries(CDSChart& chart);
    // The bindings leave their fields' referrer lists.
    ~CDSChartSeries() override;

    std::u16string GetTypeText() const override;
    int32_t GetObjectType() const override { return 31; }
    std::u16string GetTypeName() const override { return u"ChartSeries"; }
    std::u16string GetTypeDisplayName() const override;
    DSClassId GetClassId() const override { return dsclass::kChartSeries; }
    void Invalidate() override;
    // The chart's MoveSeries for itself.
    void MoveToPosition(int32_t position) override;
    // A new series of a new engine chart in the scratch report.
    CVXObject* CreateEngineObject() override;
    // The chart's steps, then {34, 0, position}.
    void AppendObjectPath(ObjectPath& path) const override;
    // "Chart1[0]".
    std::u16string GetDisplayName() const override;
    std::u16string GetFullDisplayName() const override { return GetDisplayName(); }
    // "序列[0]", then "(SeriesName)" when there is one.
    std::u16string GetCaption() const;
    // Itself while the chart holds more than one series.
    CDSObject* GetDeleteTarget() override;
    void Select(bool extend) override;
    DSPen* GetPen() override { return &borderPen_; }
    DSPen* GetSecondPen() override { return &markerPen_; }
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // Out of the chart's list, deleted; a repaint and change 2 with the chart.
    void RemoveFromParent() override;
    void OnPropertyRestored(const CPropertyBase*) override { Invalidate(); }
    // A reload leaves the fields' lists first and joins those it is bound to then.
    void BeforeLoad() override { Detach(); }
    void AfterLoad() override { Reattach(); }

    // ---- CObjectAttachee: the three value fields ----
    void ReleaseIfAttachedTo(CObjectAttacher& dying) override;
    void OnObjectAdded(CDSObject& object, int32_t kind, int32_t key) override;
    void Reattach() override;
    void Detach() override;

    // The value field bindings (fields of the chart's recordset).
    DSTargetBinding XValue{kKeyXValueField, nullptr, {}};
    DSTargetBinding YValue{kKeyYValueField, nullptr, {}};
    DSTargetBinding ZValue{kKeyZValueField, nullptr, {}};

    // The 0-based position in the chart's list.
    int32_t GetPosition() const;
    CDSChart& GetChart() const { return chart_; }
    void SyncPens();

    static void BuildProperties(DSPropertyBuilder& builder);

private:
    CDSChart& chart_;
    DSPen borderPen_;
    DSPen markerPen_;
};

class CDSChart : public CDSControl, public CvxChartBaseImpl {
public:
    // Binding keys of the chart's fields.
    enum : int32_t { kKeySeriesField = 11, kKeyGroupField = 13 };

    explicit CDSChart(CDSCellRoot& cell);
    // The bindings leave their fields' lists before the series and the recordset go.
    ~CDSChart() override;

    DSClassId GetClassId() const override { return dsclass::kChart; }
    // The recordset, the X, Y and Y2 axes, then each series.
    void AddChildrenToExplorerTree(DSTreeItem parentItem) override;
    void AddChildrenToInspectorList() override;
    // The series at the step's position, clamped to the last.
    CDSObject* FindChildByPathStep(const PathStep& step) override;
    void CopyFromEngine(CVXObject& engine, int32_t copyScope) override;
    void CopyToEngine(CVXObject& engine, int32_t copyScope) override;
    // The engine's chart drawing with the chart's fonts.
    void DrawContent(const VXRect& padded) override;
    // SeriesField and GroupField, handled with the control's own bindings.
    DSOwnBindings GetOwnBindings() override { return {{&SeriesField, &GroupField}, nullptr}; }

    // ---- CvxChartBaseImpl ----
    // A builder that finds parameters in the design report.
    std::unique_ptr<CvxChartTextBuilder> CreateTextBuilder(const std::u16string& text) override;

    // ---- Series ----
    size_t GetSeriesCount() const { return series_.size(); }
    CDSChartSeries& GetSeries(size_t index) const { return *series_[index]; }
    // A new series appended; change 2 with the chart and the design marked modified.
    CDSChartSeries& AddSeries();
    // Out of the list and in again at the 0-based position in the list without it; a position
    // outside the list is clamped to it. Change 2 with the chart.
    void MoveSeries(CDSChartSeries& series, int32_t position);
    // Out of the list and deleted; a repaint, change 2.
    void DeleteSeries(CDSChartSeries& series);
    int32_t IndexOfSeries(const CDSChartSeries& series) const;

    CDSChartAxis& GetAxis(int32_t which) const { return *axes_[which]; }
    CDSRecordset& GetRecordset() const { return *recordset_; }
    // Whether the first series is of type 5, 6, 8 or 9.
    bool IsXYChart() const;

    // 0 the control's font, 1 TitleFont, 2 ValueFont: the own one, else the chart's, else the
    // parent's.
    const marvane::CmvFont* GetFontAt(int32_t index) const;
    void SetFontAt(int32_t index, std::unique_ptr<marvane::CmvFont> font);
    std::unique_ptr<marvane::CmvFont> DetachFontAt(int32_t index);

    // The fields that sort the data into series and groups (fields of the chart's recordset).
    DSTargetBinding SeriesField{kKeySeriesField, nullptr, {}};
    DSTargetBinding GroupField{kKeyGroupField, nullptr, {}};

    static void BuildProperties(DSPropertyBuilder& builder);

private:
    void SyncSeriesList();

    std::unique_ptr<CDSRecordset> recordset_;
    std::vector<std::unique_ptr<CDSChartSeries>> series_;
    std::unique_ptr<CDSChartAxis> axes_[3];
    std::unique_ptr<marvane::CmvFont> titleFont_;
    std::unique_ptr<marvane::CmvFont> valueFont_;
};


}  // namespace vexil
