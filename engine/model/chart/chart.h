// The chart control of the report (control type 11, template type "Chart"): CVXChart with its
// three axes (CVXChartAxis), its series collection (CVXChartSeriess of CVXChartSeries) and its
// own recordset. The chart logic it shares with the designer is CvxChartBaseImpl
// (chartbase.h); this file adds the report-object side: public members, copying, template
// coding (template/chartcoding.cpp), the XML data loaders (chartxml.cpp), the fetching of data
// before drawing and the per-record snapshots (chartdata.cpp).
//
// A chart in a part of the detail grid that repeats per record (group sections, content cells,
// free-grid cells that repeat) fetches its data once per record and keeps a snapshot of them under
// the record's 1-based number; every later drawing for that record draws from the snapshot. The
// page generator prepares the chart once per preparation pass (EnsurePrepared), draws it, and
// calls CloseRecordset when generation ends.
//
// Failure rules: public methods run guarded under "Chart::<Method>" and give their neutral value
// after a reported failure; out-of-range arguments are ignored or read as the neutral value. The
// template reader refuses (with a report) a GroupCount or SeriesCount outside 0..1000.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/chart/chartbase.h"
#include "engine/model/controls/control.h"

namespace vexil {

class CVXChart;
class CVXField;
class CVXGroup;
class CVXRecordset;

// The largest GroupCount and SeriesCount a chart takes (public setters and templates).
inline constexpr int32_t kChartMaxCount = 1000;

class CVXChartAxis : public CVXObject, public CvxChartAxisImpl {
public:
    // `templateName`: the axis's object name in templates ("XAxis", "YAxis", "Y2Axis").
    CVXChartAxis(CVXChart* chart, const char16_t* templateName);

    // The object base and the axis settings (not the custom lists).
    void Assign(const CVXObject& other) override;
    // The chart's name and "::ChartAxis".
    std::u16string GetName() const override;
    const char16_t* GetTypeName() const override { return u"ChartAxis"; }
    // Reads the axis object whose opening the decoder has just met.
    bool DecodeProperties() override;
    // Writes the axis as its named object.
    void EncodeProperties() override;

    CVXChart* GetChart() const { return chart_; }
    const char16_t* GetTemplateName() const { return templateName_; }

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

private:
    CVXChart* chart_;
    const char16_t* templateName_;
};

class CVXChartSeries : public CVXObject, public CvxChartSeriesImpl {
public:
    explicit CVXChartSeries(CVXChart* chart);

    void Assign(const CVXObject& other) override;
    std::u16string GetName() const override { return SeriesName; }
    const char16_t* GetTypeName() const override { return u"ChartSeries"; }
    // Reads the series element whose opening the decoder has just met.
    bool DecodeProperties() override;
    // Writes the series as an unnamed array element.
    void EncodeProperties() override;

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();
};

// The series of one chart, in drawing order; the chart's SeriesList follows the collection.
class CVXChartSeriess : public CVXObjects {
public:
    explicit CVXChartSeriess(CVXChart* chart);
    ~CVXChartSeriess() override;

    const std::u16string* ItemNameOf(const CVXObject& item) const override;
    void OnRemoveItem(CVXObject& item) override;
    void OnItemOrderChanged() override;

    // A new series with its defaults, appended; null after a reported failure
    // ("ChartSeriess::Add").
    CVXChartSeries* Add();
    // The same without guard.
    CVXChartSeries* NewSeries();
    // 0-based; null out of range.
    CVXChartSeries* GetAt(int32_t index) const;

private:
    void SyncSeriesList();
    CVXChart* chart_;
};

// The data of one record, kept by a chart that repeats per record: counts, labels, the axes'
// fixed ranges and custom scales, and the values (category charts) or points (XY charts), all in
// one block after a small header.
class CvxChartSnapShot {
public:
    // Takes the chart's present data under the record number.
    CvxChartSnapShot(CVXChart& chart, int32_t recordNo);
    ~CvxChartSnapShot();
    CvxChartSnapShot(const CvxChartSnapShot&) = delete;
    CvxChartSnapShot& operator=(const CvxChartSnapShot&) = delete;

    int32_t GetRecordNo() const { return RecordNo; }
    int32_t GetSeriesCount() const { return SeriesCount; }
    int32_t GetGroupCount() const { return GroupCount; }
    bool IsXY() const { return xy_; }
    // The value of a pair, 0 outside the grid (or for an XY snapshot).
    double GetValue(int32_t series, int32_t group) const;
    // The point count of a series, 0 outside 0..SeriesCount-1 (or for a category snapshot).
    int32_t GetPointCount(int32_t series) const;
    // A point; three zeros outside.
    void GetPoint(int32_t series, int32_t index, double& x, double& y, double& z) const;
    // Copies counts, labels and the axes' Max, Min, Space and custom scales into the chart.
    void RestoreInto(CVXChart& chart) const;
    // Bytes the snapshot takes (object and block).
    size_t GetMemorySize() const { return sizeof(*this) + size_; }

    // The axes' settings at the time of the snapshot (X, Y, Y2).
    double AxisMax[3] = {0, 0, 0};
    double AxisMin[3] = {0, 0, 0};
    double AxisSpace[3] = {0, 0, 0};

private:
    // Block offsets of the parts.
    size_t LabelsOffset() const;

    int32_t RecordNo;
    int32_t SeriesCount;
    int32_t GroupCount;
    bool xy_;
    // Data: category: SeriesCount x GroupCount doubles; XY: SeriesCount running point totals
    // (int32), then the points (three doubles each). Then the labels: group label count,
    // series label count, per label its index and length, then the label texts; then per axis
    // the custom scale count, per scale its value and text length, then the scale texts.
    std::unique_ptr<unsigned char[]> block_;
    size_t size_ = 0;
    size_t dataSize_ = 0;
};

class CVXChart : public CVXControl, public CvxChartBaseImpl {
public:
    explicit CVXChart(CVXControls* container);
    ~CVXChart() override;

    // The control base; from another chart also the settings, labels, values, fonts, the
    // recordset, the axes and the series (not the XY points, the fill colours, the legend pen
    // or the snapshots).
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"Chart"; }
    bool ReadProperties(CvxPropertyDecoderDocBase& decoder) override;
    void EncodeProperties() override { EncodeProperties(false); }
    // The class's writer; `embedded`: the caller has opened the object, no "Type" is written.
    void EncodeProperties(bool embedded);

    // ---- Chart logic answers
    void PrepareData() override;
    std::unique_ptr<CvxChartTextBuilder> CreateTextBuilder(const std::u16string& text) override;
    double GetDataValue(int32_t series, int32_t group) override;
    int32_t GetDataXYZValueCount(int32_t series) override;
    void GetDataXYZValue(int32_t series, int32_t index, double& x, double& y, double& z) override;

    // ---- Control operations
    // Clears the snapshots, resolves the field references and, outside the repeated parts of
    // the detail grid, fetches the data once for the pass.
    void Prepare() override;
    // Brings the data of the current record up to date (per-record fetches and snapshots).
    void DrawContent(IvxGraphics& graphics, const VXRect& content) override;

    // ---- Parts
    CVXRecordset* GetRecordset() const { return recordset_.get(); }
    CVXChartAxis* GetXAxis() const { return xAxis_.get(); }
    CVXChartAxis* GetYAxis() const { return yAxis_.get(); }
    CVXChartAxis* GetY2Axis() const { return y2Axis_.get(); }
    // The first series object, null without series.
    CVXChartSeries* GetFirstSeries() const { return Series.GetAt(0); }

    // ---- Checked property writers (other values are ignored)
    void SetBarWidthPercent(int32_t value);  // 1..100
    void SetGroupCount(int32_t value);       // 0..1000
    void SetSeriesCount(int32_t value);      // 0..1000

    // ---- Values and labels of the public interface (0-based indexes)
    void SetValue(int32_t series, int32_t group, double value);  // "Chart::SetValue"
    // The active snapshot's value when ActiveSnapShotNo names one, else the live value.
    double Value(int32_t series, int32_t group);
    void SetGroupLabel(int32_t group, const char16_t* text);   // "Chart::SetGroupLabel"
    void SetSeriesLabel(int32_t series, const char16_t* text);  // "Chart::SetSeriesLabel"
    std::u16string GroupLabel(int32_t group) const;
    // The stored label only (no fallback to the series name).
    std::u16string SeriesLabel(int32_t series) const;
    // Below SeriesCount: appends (x, y, 0); otherwise reports "IVXChart::AddXYValue" as a failed
    // precondition and stores nothing.
    void AddXYValue(int32_t series, double x, double y);
    // Ignored unless 0 <= series < SeriesCount.
    void AddXYZValue(int32_t series, double x, double y, double z);
    // XY chart: empties the points; otherwise the values.
    void EmptyValues();
    // A point of the active snapshot or the live data ("Chart::XYZValue"); zeros outside.
    void XYZValue(int32_t series, int32_t index, double& x, double& y, double& z);
    double XValue(int32_t series, int32_t index);
    double YValue(int32_t series, int32_t index);
    double ZValue(int32_t series, int32_t index);
    // Live points of a series.
    int32_t XYZValueCount(int32_t series) const { return GetXYZValueCount(series); }

    // ---- XML data (chartxml.cpp): rows of a root element, items by child elements or by
    // attributes. False after a reported failure ("Xml data empty." for a text without an
    // element, the reader's report for malformed text); DataChanged is set either way.
    bool LoadDataFromXML(const char16_t* xml, bool firstSeries, bool autoSeries, bool autoGroup);
    bool LoadXYDataFromXML(const char16_t* xml, bool autoSeries);
    bool LoadXYZDataFromXML(const char16_t* xml, bool autoSeries);

    // ---- Data loading (chartdata.cpp)
    // The 1-based number of the detail record the chart is generated for; 0 outside the
    // repeated parts of the detail grid.
    int32_t GetRecordNo() const;
    // Every series has its Y field (XY types also X, bubbles also Z); no series counts too.
    bool IsBound() const;
    void FetchData();
    void LoadValuesFromRecordset();
    void FilterRecordsetByGroup();
    void CopyDetailRecords();
    void SnapShot();
    void PrepareSnapShot();
    // The snapshot of a record number; null for 0 or less or when there is none.
    CvxChartSnapShot* FindSnapShot(int32_t recordNo);
    int32_t GetSnapShotCount() const { return static_cast<int32_t>(SnapShots.size()); }
    // Unless the recordset was preloaded, drops the chart's hold on its record store.
    void CloseRecordset();

    // Setters of the older single-series keys (templates of format version 5 and earlier).
    void SetChartTypeProp(int32_t type);
    void SetValueVisibleProp(bool on);
    void SetValueAsPercentProp(bool on);
    void SetValueFormatProp(const std::u16string& format);
    void SetMarginGapProp(int32_t gap);
    void SetXAxisVisibleProp(bool on);
    void SetXAxisLabelProp(const std::u16string& text);
    void SetXAxisMaximumProp(double value);
    void SetXAxisMinimumProp(double value);
    void SetXAxisSpaceProp(double value);
    void SetXAxisTextFormatProp(const std::u16string& text);
    void SetXAxisTextAngleProp(int32_t angle);
    void SetXAxisTextVisibleProp(bool on);
    void SetYAxisVisibleProp(bool on);
    void SetYAxisLabelProp(const std::u16string& text);
    void SetYAxisMaximumProp(double value);
    void SetYAxisMinimumProp(double value);
    void SetYAxisSpaceProp(double value);
    void SetYAxisTextFormatProp(const std::u16string& text);
    void SetYAxisTextVisibleProp(bool on);
    void SetCoordLineVisibleProp(bool on);
    void SetCoordLineColorProp(uint32_t colour);
    void SetLineWeightProp(int32_t weight);
    void SetPointWeightProp(int32_t weight);
    // The label lists and the value list of templates.
    void SetGroupLabelListProp(const std::u16string& text);
    void SetSeriesLabelListProp(const std::u16string& text);
    void SetValueListProp(const std::u16string& text);
    // The texts the writer gives for them.
    std::u16string BuildGroupLabelListText(bool& anyLabel) const;
    std::u16string BuildSeriesLabelListText(bool& anyLabel) const;
    std::u16string BuildValueListText(bool& anyValue) const;

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    // ---- Fields
    std::u16string SeriesField;
    std::u16string GroupField;
    CVXFont TitleFont;
    CVXFont ValueFont;
    CVXPen LegendBorderPen;  // not kept in templates
    CVXChartSeriess Series;
    int32_t ActiveSnapShotNo = 0;
    bool DataChanged = false;
    bool SnapShotsSorted = false;
    bool RecordsetPreloaded = false;
    int32_t DetailFieldMapState = 0;  // 0 not built, 1 pairs exist, 2 no pair
    CVXField* SeriesFieldRef = nullptr;
    CVXField* GroupFieldRef = nullptr;
    // Chart-recordset field -> detail-grid field, in the chart recordset's field order.
    std::vector<std::pair<CVXField*, CVXField*>> DetailFieldMap;
    std::vector<std::unique_ptr<CvxChartSnapShot>> SnapShots;

protected:
    bool ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) override;

private:
    // Reads the "ChartSeries" array whose opening the decoder has just met.
    bool ReadSeriesArray(CvxPropertyDecoderDocBase& decoder);
    // The snapshot the public value readers use; null for live data.
    CvxChartSnapShot* ActiveSnapShot();
    // The snapshot of the record being drawn; null for live data.
    CvxChartSnapShot* DrawingSnapShot();
    // The group whose section holds the chart (or the sub-report box that shows its report).
    CVXGroup* FindOwnGroup() const;
    // A point's number from a field (0 when null or absent).
    static double FieldNumber(const CVXField* field);
    bool DoLoadXYZDataFromXML(const char16_t* xml, bool autoSeries, int32_t valueColumns);

    std::unique_ptr<CVXRecordset> recordset_;
    std::unique_ptr<CVXChartAxis> xAxis_;
    std::unique_ptr<CVXChartAxis> yAxis_;
    std::unique_ptr<CVXChartAxis> y2Axis_;
};

}  // namespace vexil
