// The chart logic shared by the report's chart control and the designer's chart: the chart-level
// settings, the chart's own data (values by series and group, XYZ points per series, group and
// series labels, the custom fill colours), the axis and series data (CvxChartAxisImpl,
// CvxChartSeriesImpl), the series groups a drawing builds, and the axis arithmetic that needs no
// text measuring (ranges, steps, scale items, category spans). The drawing layer measures the
// axis bands and draws; it reaches the data through the virtual operations of CvxChartBaseImpl.
//
// Units: lengths are drawing coordinates (1/256 pixel); colours are 0x00BBGGRR. Every
// conversion of chart geometry from double to int saturates at the 32-bit range (NaN gives 0),
// and values that are not finite never widen an axis range.
//
// Failure rules: nothing here reports or throws for bad indexes; out-of-range reads give the
// neutral value (0, an empty text, -1 for index look-ups). Only running out of memory throws.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/controls/graphics.h"
#include "engine/model/values/values.h"

namespace marvane {
class CmvFont;
class DateTimeFormat;
class NumericFormat;
}  // namespace marvane

namespace vexil {

class CVXField;
class CvxChartBaseImpl;
class IvxGraphics;
class CvxChartTextBuilder;

// ---- Chart types ---------------------------------------------------------------------------------

// XY types {5, 6, 8, 9}: the data are points and both axes are value axes.
bool IsXYChartType(int32_t type);
// Horizontal bars {11, 12, 13}.
bool IsHorizontalChartType(int32_t type);
// Percent types {2, 10, 13}.
bool IsPercentChartType(int32_t type);
// Stacked types {4, 10, 12, 13}.
bool IsStackedChartType(int32_t type);
// Types drawn in 3-D when asked {1, 2, 4, 10, 11, 12, 13}.
bool Is3DCapableChartType(int32_t type);

// A double as a chart length: truncated toward zero and saturated to the int32 range; NaN 0.
int32_t ChartSaturate(double value);
// int(value + 0.5) with the same saturation (the rounding of chart geometry).
int32_t ChartRound(double value);

// ---- Data records --------------------------------------------------------------------------------

struct CvxChartXYZValue {
    double x = 0;
    double y = 0;
    double z = 0;
};

// A scale item of an axis: its offset from the axis start (units), its value and its text. The
// custom scale list holds items of this form (their Pos is not used).
struct CvxChartScaleItem {
    int32_t Pos = 0;
    double Value = 0;
    std::u16string Text;
};

// A custom coordinate line: a value on the axis, its caption and its pen.
struct CvxChartCoordLine {
    double Value = 0;
    std::u16string Text;
    CVXPen Pen;
};

// ---- Axis ---------------------------------------------------------------------------------------

class CvxChartAxisImpl {
public:
    CvxChartAxisImpl();
    ~CvxChartAxisImpl();
    CvxChartAxisImpl(const CvxChartAxisImpl&) = delete;
    CvxChartAxisImpl& operator=(const CvxChartAxisImpl&) = delete;

    // Copies the settings (not the custom lists, not the computed fields).
    void CopySettingsFrom(const CvxChartAxisImpl& other);

    // ---- Custom scales and coordinate lines (not kept in templates)
    void AddCustomCoordLine(double value, const char16_t* text, double lineWidth, uint32_t colour,
                            int32_t style);
    void EmptyCustomCoordLine() { CustomCoordLines.clear(); }
    void AddCustomScale(double value, const char16_t* text);
    void EmptyCustomScale() { CustomScales.clear(); }
    int32_t ScaleCount() const { return static_cast<int32_t>(CustomScales.size()); }
    // 0-based; an empty text and 0 outside the list.
    std::u16string GetScaleText(int32_t index) const;
    double GetScaleValue(int32_t index) const;

    // ---- Scaling of one drawing
    // Resets the computed fields (range -9e30 .. 9e30 reversed, step 0, not in use, not a value
    // axis) and makes the format object from TextFormat.
    void PrepareAxis(CvxChartBaseImpl* chart);
    // ScaleMin = min(ScaleMin, v), ScaleMax = max(ScaleMax, v); values that are not finite are
    // ignored.
    void WidenRange(double value);
    // Settles the range after the data were scanned.
    void FinishAxisRange();
    // The step for an axis of `length` units, fontHeights font sizes apart; rounds the range
    // out to whole steps unless the range is fixed (Max, Min, MaxAtScale or keepRange). The
    // step is never below (ScaleMax - ScaleMin) / 5000, whatever Space says.
    void ComputeAxisStep(int32_t length, int32_t fontHeights, bool keepRange);
    // The scale items of an axis of `length` units; lastTextCleared tells whether the text of
    // the item before the last was emptied (a value axis ending at its maximum).
    void BuildScaleItems(int32_t length, std::vector<CvxChartScaleItem>& items,
                         bool& lastTextCleared);
    // The text of a scale value: an OLE automation date by the date-time format on a date-time
    // axis, else the number by the numeric format (each made from TextFormat on first need).
    std::u16string FormatScaleText(double value);
    // The offset of a value on a value axis of `length` units (saturated).
    int32_t ValuePosition(double value, int32_t length) const;
    // The span of a group along a category axis of `length` units.
    void GetCategorySpan(int32_t length, int32_t group, int32_t& begin, int32_t& end,
                         int32_t& middle) const;
    // The decimal count of the numeric format (9 for a format without a picture).
    int32_t GetFormatDecimals();

    // ---- Settings (public members of the axis object)
    std::u16string Label;
    double Max = 0;  // 0 = automatic
    double Min = 0;
    double Space = 0;
    std::u16string TextFormat = u"0.##";
    double TextAngle = 0;
    bool TextVisible = true;
    bool LineVisible = true;
    bool CoordLineVisible = false;
    bool DateTimeAxis = false;
    bool MaxAtScale = false;
    int32_t MarginBeginWeight = 25;
    int32_t MarginEndWeight = 25;
    CVXPen LinePen;
    CVXPen CoordLinePen;
    std::vector<CvxChartScaleItem> CustomScales;
    std::vector<CvxChartCoordLine> CustomCoordLines;

    // ---- Computed on every drawing
    bool InUse = false;
    bool IsValueAxis = false;
    double ScaleMax = 100.0;
    double ScaleMin = 0.0;
    double ScaleStep = 20.0;
    std::unique_ptr<marvane::NumericFormat> NumberFormat;
    std::unique_ptr<marvane::DateTimeFormat> DateTimeFormat;
    CvxChartBaseImpl* Chart = nullptr;

private:
    void MakeFormat();
};

// The largest step count of a scale: a step below (ScaleMax - ScaleMin) / this is raised.
inline constexpr double kChartMaxScaleSteps = 5000;

// NiceStep (x, decimals): a step of 1, 2 or 5 (or 10) times a power of ten near x.
double ChartNiceStep(double x, int32_t decimals);

// ---- Series -------------------------------------------------------------------------------------

class CvxChartSeriesImpl {
public:
    CvxChartSeriesImpl();
    ~CvxChartSeriesImpl();
    CvxChartSeriesImpl(const CvxChartSeriesImpl&) = delete;
    CvxChartSeriesImpl& operator=(const CvxChartSeriesImpl&) = delete;

    // Copies every setting of the series table.
    void CopySettingsFrom(const CvxChartSeriesImpl& other);
    // The numeric format of ValueFormat, rebuilt at the start of every drawing (made on first
    // need otherwise).
    marvane::NumericFormat& GetValueFormat();
    void RebuildValueFormat();

    // ---- Settings (public members of the series object)
    int32_t ChartType = 1;  // vxctBarChart
    bool ByY2Axis = false;
    std::u16string SeriesName;
    uint32_t FillColor = 0;
    bool FillColorAuto = true;
    CVXPen BorderPen;
    std::u16string XValueField;
    std::u16string YValueField;
    std::u16string ZValueField;
    std::u16string ValueFormat = u"0.##";
    std::u16string LabelText;
    double LabelTextAngle = 0;
    bool LabelAsGroup = false;
    bool LabelInBar = false;
    std::u16string TooltipText;
    int32_t MarkerStyle = 0;  // vxpmsSquare
    int32_t MarkerSize = 4;
    uint32_t MarkerColor = 0xFFFFFF;
    bool MarkerColorAuto = true;
    bool MarkerLegendShow = true;
    CVXPen MarkerPen;

    // ---- Working state
    CvxChartBaseImpl* Chart = nullptr;
    std::unique_ptr<marvane::NumericFormat> Format;
    // Fields of the chart's recordset named by the value-field settings, resolved when an
    // engine chart is prepared (null otherwise).
    CVXField* XValueFieldRef = nullptr;
    CVXField* YValueFieldRef = nullptr;
    CVXField* ZValueFieldRef = nullptr;
    // Text builders of LabelText and TooltipText (kept while the templates stay the same).
    std::unique_ptr<CvxChartTextBuilder> LabelBuilder;
    std::unique_ptr<CvxChartTextBuilder> TooltipBuilder;
};

// One entry of a series group: the series index and the series whose settings draw it.
struct CvxChartSeriesMember {
    int32_t index = 0;
    CvxChartSeriesImpl* series = nullptr;
};

// Series of one chart type, stacked or placed side by side; the drawing routines work on it.
struct CvxChartSeriesGroup {
    std::vector<CvxChartSeriesMember> Members;
    CvxChartBaseImpl* Chart = nullptr;
    // The ChartType of the first member's series (0 without members).
    int32_t GetChartType() const;
};

// ---- Hit areas ----------------------------------------------------------------------------------

// A series item of one drawing: a bar, point or bubble (Geometry = left, top, right, bottom) or a
// pie slice (centre x, centre y, angles, radius; the angles word holds the begin angle in tenths
// of a degree in its low and the end angle in its high 16 bits). A 3-D slice keeps its x radius
// in Geometry[3] and its y radius in RadiusY, both whole.
struct CvxChartSeriesArea {
    int32_t Series = 0;
    int32_t Group = 0;
    int32_t Geometry[4] = {0, 0, 0, 0};
    int32_t RadiusY = 0;  // 3-D pie slices only
};

// A legend item of one drawing: (series, -1), (0, group) when the chart colours groups, the
// total item (-1, -1), or (0, -1) when the chart colours groups.
struct CvxChartItemArea {
    int32_t Series = 0;
    int32_t Group = 0;
    VXRect Rect;
};

// The areas recorded while the chart was drawn for one record (one row of a view).
struct CvxChartHitAreaSet {
    int32_t RecordNo = 0;
    std::vector<CvxChartSeriesArea> SeriesAreas;
    std::vector<CvxChartItemArea> ItemAreas;
};

// Packs slice angles (degrees) as a pie slice's angles word: tenths, begin low, end high.
int32_t ChartPackSliceAngles(double begin, double end);

// The even-odd crossing test of a point against the quadrilateral p[0..3].
bool ChartPtInQuad(const VXPoint (&quad)[4], const VXPoint& point);

// ---- Chart --------------------------------------------------------------------------------------

class CvxChartBaseImpl {
public:
    explicit CvxChartBaseImpl(bool designMode);
    virtual ~CvxChartBaseImpl();
    CvxChartBaseImpl(const CvxChartBaseImpl&) = delete;
    CvxChartBaseImpl& operator=(const CvxChartBaseImpl&) = delete;

    // ---- Operations of the derived chart
    // Brings the data to draw up to date (start of every drawing).
    virtual void PrepareData() {}
    // A new text builder for a label or tooltip template (not parsed yet).
    virtual std::unique_ptr<CvxChartTextBuilder> CreateTextBuilder(const std::u16string& text) = 0;
    // The data to draw: the live data here.
    virtual double GetDataValue(int32_t series, int32_t group);
    virtual int32_t GetDataXYZValueCount(int32_t series);
    virtual void GetDataXYZValue(int32_t series, int32_t index, double& x, double& y, double& z);

    // ---- Custom fill colours
    void AddFillColor(uint32_t colour) { FillColors.push_back(colour); }
    void EmptyFillColors() { FillColors.clear(); }
    int32_t GetFillColorCount() const { return static_cast<int32_t>(FillColors.size()); }
    uint32_t GetFillColor(int32_t index) const;

    // ---- Values, points and labels (0-based indexes)
    void SetValueAt(int32_t series, int32_t group, double value);
    double GetValueAt(int32_t series, int32_t group) const;
    void AddXYZValue(int32_t series, const CvxChartXYZValue& point);
    int32_t GetXYZValueCount(int32_t series) const;
    void GetXYZValue(int32_t series, int32_t index, double& x, double& y, double& z) const;
    void SetGroupLabel(int32_t group, const std::u16string& text) { GroupLabels[group] = text; }
    void SetSeriesLabel(int32_t series, const std::u16string& text) { SeriesLabels[series] = text; }
    std::u16string GetGroupLabel(int32_t group) const;
    // The stored label when not empty, else the SeriesName of DrawSeries[series].
    std::u16string GetSeriesLabel(int32_t series) const;
    // The index of the first label equal to the text (ascending index order); without one, the
    // text's decimal value when numbers are allowed, the text is digits only and the value is
    // below the count; else -1.
    int32_t GroupIndexByLabel(const std::u16string& text, bool allowNumber) const;
    int32_t SeriesIndexByLabel(const std::u16string& text, bool allowNumber) const;

    // ---- Chart type
    // The first series' ChartType; 0 without series.
    int32_t GetChartType() const;
    // The first series is of an XY type (a chart without series is not XY).
    bool IsXYChart() const { return IsXYChartType(GetChartType()); }
    bool IsHorizontal() const { return IsHorizontalChartType(GetChartType()); }
    bool IsColoredByGroup() const;
    bool HasNegativeRegion() const;
    bool IsAllNegative() const;

    // ---- Colours
    // The fill colour of a series, or of a group when the chart colours groups.
    uint32_t GetItemFillColor(int32_t index) const;
    static uint32_t DarkenColor(uint32_t colour);
    static uint32_t LightenColor(uint32_t colour);

    // ---- Drawing preparation (Draw runs them in this order after PrepareData)
    // Designer sample data; returns the mask of what it created (1 series labels, 2 group
    // labels, 4 values and points); RemoveSampleData removes exactly that.
    int32_t GenerateSampleData();
    void RemoveSampleData(int32_t mask);
    void BuildSeriesGroups();
    // The data part of the axis ranges: prepares the three axes and the series formats,
    // rebuilds ValueMatrix and scans the data into the ranges, sets MaxAxisValue and settles the
    // value axes' ranges. For XY charts zMax and zSum get the largest z and the sum of all z.
    void ScanAxisRanges(double& zMax, double& zSum);
    int32_t CountBarSlots() const;
    int32_t CountColumnSlots() const;

    // ---- Totals (read ValueMatrix; Draw or ScanAxisRanges fills it)
    CvxChartSeriesGroup* FindSeriesGroup(const CvxChartSeriesImpl* series);
    double GetStackTotal(const CvxChartSeriesGroup* seriesGroup, int32_t group) const;
    double GetSeriesTotal(int32_t series);
    double GetGrandTotal();
    // ValueMatrix[group x SeriesCount + series], 0 when there is no such element.
    double GetMatrixValue(int32_t series, int32_t group) const;
    // The font size of DrawFont in units, int(size x 256 + 0.5); 0 without a font.
    int32_t GetDrawFontUnits() const;

    // Nothing is recorded for hit tests; called before the chart is drawn on a page.
    void ResetCachedIndex() { HitPassId = -1; }

    // ---- Hit areas (a view records them; pages never do)
    // Starts the areas of one drawing for a record: a new pass or record 0 drops the old sets.
    void BeginHitAreas(int32_t passId, int32_t recordNo);
    // The set the drawing records into; null when nothing is recorded.
    CvxChartHitAreaSet* GetRecordingHitAreas();
    // Appends a series area to the recording set (nothing when none records).
    void RecordSeriesArea(const CvxChartSeriesArea& area);
    void RecordItemArea(const CvxChartItemArea& area);
    // The series item under a point in pixels, for the areas recorded for recordNo; (-1, -1)
    // when none.
    void HitTest(double x, double y, int32_t recordNo, int32_t& series, int32_t& group) const;
    // The same over the legend items.
    void HitTestItems(double x, double y, int32_t recordNo, int32_t& series,
                      int32_t& group) const;
    // The data label and the tooltip of a series item; empty without a builder.
    std::u16string BuildSeriesLabelText(int32_t series, int32_t group);
    std::u16string BuildSeriesTooltipText(int32_t series, int32_t group);
    // Whether DrawSeries entry `series` has a label text (and so a label builder once the
    // drawing prepared the builders).
    bool HasSeriesLabel(int32_t series) const;
    // Forgets the drawing lists that point at series (a series is going away).
    void DropDrawingLists();

    // ---- Legend texts
    // Groups (coloured by group) or series, plus the total item when it is shown.
    int32_t GetLegendItemCount() const;
    // Whether the legend shows values, and whether it shows the total item.
    bool LegendShowsValues() const;
    bool LegendShowsTotal() const { return LegendShowsValues() && LegendShowSum; }
    std::u16string GetLegendItemText(int32_t index) const;
    std::u16string GetLegendItemValueText(int32_t index);

    // The drawing operation of the surface (render/chart) draws the chart into rect; `font` is
    // the control's font, titleFont and valueFont the title and value fonts (null keeps the
    // surface's font).
    void Draw(const VXRect& rect, IvxGraphics& graphics, marvane::CmvFont* font,
              marvane::CmvFont* titleFont, marvane::CmvFont* valueFont);

    // ---- Settings (public members of the chart)
    bool DesignMode;
    double Chart3DViewAngle = 35.0;
    double Pie3DHeightDepth = 25.0;
    double Bar3DAxisDepth = 25.0;
    bool Chart3D = false;
    std::u16string Title;
    bool LegendVisible = true;
    bool LegendValueVisible = false;
    bool LegendShowSum = false;
    bool LegendAtBottom = false;
    int32_t LegendColumnCount = 0;
    std::u16string LegendSumLabel;
    int32_t GroupCount = 5;
    int32_t SeriesCount = 2;
    bool SeriesAuto = true;
    bool GroupAuto = true;
    int32_t BarWidthPercent = 70;
    bool NegativeAsZero = false;
    bool NegativeValueAbs = false;
    uint32_t NegativeValueColor = 0xFF0000;
    bool SingleSeriesColored = true;
    double BubbleScalePerCm = 0.0;
    int32_t SeriesCursor = 0;
    int32_t LegendCursor = 0;

    // ---- Data (maps iterate in ascending key order)
    std::vector<uint32_t> FillColors;
    std::map<int32_t, std::u16string> GroupLabels;
    std::map<int32_t, std::u16string> SeriesLabels;
    std::map<std::pair<int32_t, int32_t>, double> Values;  // (series, group) -> value
    std::map<int32_t, std::vector<CvxChartXYZValue>> XYZValues;

    // ---- Parts lent by the derived chart (not owned)
    CvxChartAxisImpl* XAxis = nullptr;
    CvxChartAxisImpl* YAxis = nullptr;
    CvxChartAxisImpl* Y2Axis = nullptr;
    std::vector<CvxChartSeriesImpl*> SeriesList;

    // ---- Drawing state (set by each drawing, kept until the next)
    // The drawing pass whose hit areas are recorded; negative: none are recorded.
    int32_t HitPassId = -1;
    int32_t TitleHeight = 0;
    int32_t Depth3DX = 0;
    int32_t Depth3DY = 0;
    bool Is3D = false;
    double BubbleScale = 0;
    VXRect DrawRect;
    marvane::CmvFont* DrawFont = nullptr;
    marvane::CmvFont* DrawTitleFont = nullptr;
    marvane::CmvFont* DrawValueFont = nullptr;
    double MaxAxisValue = 0;
    // GroupCount x SeriesCount values, index group x SeriesCount + series.
    std::vector<double> ValueMatrix;
    std::vector<CvxChartSeriesImpl*> DrawSeries;
    std::vector<std::unique_ptr<CvxChartSeriesGroup>> SeriesGroups;
    // The areas of the drawings of the current view pass, one set per record drawn.
    std::vector<std::unique_ptr<CvxChartHitAreaSet>> HitAreaSets;

private:
    // The axis a series plots against.
    CvxChartAxisImpl* ValueAxisOf(const CvxChartSeriesImpl* series) const;
};

// The built-in palette of item colours (20 entries).
inline constexpr uint32_t kChartPalette[20] = {
    0x339900, 0x0099FF, 0xFF66CC, 0x33CCCC, 0x99CC00, 0x66CCCC, 0x9933FF,
    0x33FF66, 0xFF6633, 0xCCCC00, 0x669999, 0xDDCC99, 0x330099, 0x88CC99,
    0xCC0099, 0xDDCC99, 0xCC6633, 0x99FF88, 0x999966, 0xDD99FF,
};

}  // namespace vexil
