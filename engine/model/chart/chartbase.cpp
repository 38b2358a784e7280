/*
 * Turns a chart's series, labels and values into what a drawing needs: series grouped by type,
 * axis ranges and steps, scale marks, totals and colours. BuildSeriesGroups comes first, because
 * ScanAxisRanges walks its groups to fill ValueMatrix and the axis ranges. ComputeAxisStep then
 * picks a step from the range, and BuildScaleItems turns range and step into marks. Values reach
 * the scan through the virtual GetData methods, so a derived chart can supply them from elsewhere.
 * In design mode GenerateSampleData can fill an empty chart beforehand, and its mask tells
 * RemoveSampleData what to clear.
 */
#include "engine/model/chart/chartbase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/datetime.h"
#include "core/fonts.h"
#include "core/format.h"
#include "core/strings.h"
#include "engine/model/chart/charttext.h"

namespace vexil {

namespace {

// The start range is reversed on purpose, so the first value passed to WidenRange replaces both
// ends. An axis that gets no value keeps the minimum above the maximum, which FinishAxisRange
// detects.
constexpr double kInitialRangeMax = -9e30;
constexpr double kInitialRangeMin = 9e30;
// The low byte is red, as in GetItemFillColor, so this is a light blue with red and green 0xC4 and
// blue 0xFF.
constexpr uint32_t kCoordLineColour = 0xFFC4C4;

// The LCG of the sample data: state x 214013 + 2531011 modulo 2^32, r = (state >> 16) & 0x7FFF.
class SampleRandom {
public:
    explicit SampleRandom(uint32_t seed) : state_(seed) {}
    // The unsigned state wraps modulo 2^32 by the rules of the language. Results lie in 0..32767
    // and depend on the seed alone; seed 0 gives 38 first.
    int32_t Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int32_t>((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_;
};

// "Series1", "Series2" ...: the last character of the first name raised by the index.
std::u16string SampleLabel(const char16_t* first, int32_t index) {
    std::u16string label(first);
    label.back() = static_cast<char16_t>(label.back() + index);
    return label;
}

// An exact label match wins over reading the text as a number, and with duplicate labels the
// lowest index is returned because the map is ordered. A matched label is not compared with count.
// With allowNumber, digits are a 0-based index: for count 5, "3" gives 3 and "5" gives -1.
int32_t LabelIndex(const std::map<int32_t, std::u16string>& labels, const std::u16string& text,
                   bool allowNumber, int32_t count) {
    for (const auto& [index, label] : labels)
        if (label == text) return index;
    if (!allowNumber) return -1;
    for (char16_t c : text)
        if (c < u'0' || c > u'9') return -1;
    // Long digit runs are beyond every count.
    if (text.size() > 9) return -1;
    const int32_t value = marvane::StrToInt(text.c_str());
    return value < count ? value : -1;
}

}  // namespace

// ---- Chart types ---------------------------------------------------------------------------------

bool IsXYChartType(int32_t type) {
    return type == 5 || type == 6 || type == 8 || type == 9;
}
bool IsHorizontalChartType(int32_t type) {
    return type >= 11 && type <= 13;
}
// The type tests overlap: 10 and 13 are both percent and stacked, while 2 is percent but not
// stacked. ScanAxisRanges therefore handles type 2 among the unstacked series and gives it no
// fixed 0..100 range.
bool IsPercentChartType(int32_t type) {
    return type == 2 || type == 10 || type == 13;
}
bool IsStackedChartType(int32_t type) {
    return type == 4 || type == 10 || type == 12 || type == 13;
}
bool Is3DCapableChartType(int32_t type) {
    return type == 1 || type == 2 || type == 4 || (type >= 10 && type <= 13);
}

// Converting a double outside the int32 range is undefined in C++, so the limits and NaN are
// handled before the cast. The cast itself cuts toward zero: 2.9 gives 2.
int32_t ChartSaturate(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Adds a half and lets ChartSaturate cut the fraction, so 2.4 gives 2 and 2.5 gives 3. Huge
// results stop at the int32 limits.
int32_t ChartRound(double value) {
    return ChartSaturate(value + 0.5);
}

// ---- Axis ---------------------------------------------------------------------------------------

CvxChartAxisImpl::CvxChartAxisImpl() {
    CoordLinePen.Color = kCoordLineColour;
}

CvxChartAxisImpl::~CvxChartAxisImpl() = default;

// Copies settings by hand, so a new setting must be added here or copies lose it. The computed
// range, the step and the built formats are left alone; the formats still follow the old
// TextFormat until PrepareAxis or MakeFormat runs.
void CvxChartAxisImpl::CopySettingsFrom(const CvxChartAxisImpl& o) {
    if (&o == this) return;
    Label = o.Label;
    Max = o.Max;
    Min = o.Min;
    Space = o.Space;
    TextFormat = o.TextFormat;
    TextAngle = o.TextAngle;
    TextVisible = o.TextVisible;
    DateTimeAxis = o.DateTimeAxis;
    MaxAtScale = o.MaxAtScale;
    LineVisible = o.LineVisible;
    CoordLineVisible = o.CoordLineVisible;
    MarginBeginWeight = o.MarginBeginWeight;
    MarginEndWeight = o.MarginEndWeight;
    LinePen.CopyFrom(o.LinePen);
    CoordLinePen.CopyFrom(o.CoordLinePen);
}

void CvxChartAxisImpl::AddCustomCoordLine(double value, const char16_t* text, double lineWidth,
                                          uint32_t colour, int32_t style) {
    CvxChartCoordLine line;
    line.Value = value;
    line.Text = text ? text : u"";
    line.Pen.Width = lineWidth;
    line.Pen.Color = colour;
    line.Pen.Style = style;
    CustomCoordLines.push_back(std::move(line));
}

// The position stays 0 because it depends on the axis length, which BuildScaleItems knows. A
// single custom scale is enough to replace all computed marks of a value axis.
void CvxChartAxisImpl::AddCustomScale(double value, const char16_t* text) {
    CustomScales.push_back(CvxChartScaleItem{0, value, text ? text : u""});
}

std::u16string CvxChartAxisImpl::GetScaleText(int32_t index) const {
    if (index < 0 || index >= ScaleCount()) return {};
    return CustomScales[static_cast<size_t>(index)].Text;
}

double CvxChartAxisImpl::GetScaleValue(int32_t index) const {
    if (index < 0 || index >= ScaleCount()) return 0;
    return CustomScales[static_cast<size_t>(index)].Value;
}

// Both formats are dropped first, so that just the one matching DateTimeAxis exists afterwards.
// Changes to TextFormat or DateTimeAxis take effect through this call.
void CvxChartAxisImpl::MakeFormat() {
    NumberFormat.reset();
    DateTimeFormat.reset();
    if (DateTimeAxis) {
        DateTimeFormat = std::make_unique<marvane::DateTimeFormat>();
        DateTimeFormat->SetFormat(TextFormat.c_str());
    } else {
        NumberFormat = std::make_unique<marvane::NumericFormat>();
        NumberFormat->SetFormat(TextFormat.c_str());
    }
}

// Starts a new pass: the results of the last one are dropped, while the fixed Max, Min and Space
// remain. ScanAxisRanges sets InUse and IsValueAxis again after this call, so the order matters.
void CvxChartAxisImpl::PrepareAxis(CvxChartBaseImpl* chart) {
    ScaleMax = kInitialRangeMax;
    ScaleMin = kInitialRangeMin;
    ScaleStep = 0;
    InUse = false;
    IsValueAxis = false;
    Chart = chart;
    MakeFormat();
}

// One infinite value would make the span infinite and every position on the axis meaningless, so
// such values do not count towards the range.
void CvxChartAxisImpl::WidenRange(double value) {
    if (!std::isfinite(value)) return;
    ScaleMin = std::min(ScaleMin, value);
    ScaleMax = std::max(ScaleMax, value);
}

// Max and Min both 0 mean an automatic range; if either is set, both are taken, so Max 50 with Min
// 0 gives 0..50. Otherwise values 20..80 become 0..80, -30..-5 become -30..0, and -30..50 stays
// unless NegativeAsZero lifts the minimum to 0. A date axis keeps its lowest value, because
// starting at 0 would squeeze the dates together at the far end.
void CvxChartAxisImpl::FinishAxisRange() {
    if (ScaleMax < 0) ScaleMax = 0;
    if (Max != 0 || Min != 0) {
        ScaleMin = Min;
        ScaleMax = Max;
    } else {
        // Custom scales can raise the top of an automatic range but do not lower its bottom.
        for (const CvxChartScaleItem& s : CustomScales)
            if (std::isfinite(s.Value)) ScaleMax = std::max(ScaleMax, s.Value);
        if (!DateTimeAxis) {
            if (ScaleMin > 0 && ScaleMax > 0)
                ScaleMin = 0;
            else if (Chart && Chart->NegativeAsZero)
                ScaleMin = 0;
        }
    }
    // Also a range that is not a number.
    if (!(ScaleMin < ScaleMax)) {
        // Reached by an axis without values, by values that are all 0 and by a reversed fixed
        // range such as Min 20 with Max 10. Later divisions rely on a positive span.
        ScaleMin = 0;
        ScaleMax = 100;
    }
}

int32_t CvxChartAxisImpl::GetFormatDecimals() {
    if (!NumberFormat) {
        NumberFormat = std::make_unique<marvane::NumericFormat>();
        NumberFormat->SetFormat(TextFormat.c_str());
    }
    return NumberFormat->positiveSection().maxDecimals;
}

// Rounds x to 1, 2 or 5 times a power of ten, up or down. For 37 the loop gives 0.37 with count 2,
// m is 0.5 and the step is 50; 14 gives 10. Below 1, x is first scaled by the decimals of the
// format: 0.04 with two decimals becomes 4, then 0.4 with count 1, and the step is 0.5 x 10^(1-2)
// = 0.05.
double ChartNiceStep(double x, int32_t decimals) {
    if (x >= 1)
        decimals = 0;
    else
        x *= std::pow(10.0, decimals);
    int32_t count = 0;
    // A step beyond every finite scale stops the loop as well.
    while (x > 1 && count < 400) {
        x /= 10;
        ++count;
    }
    double m;
    if (x < 0.15)
        m = 0.1;
    else if (x < 0.3)
        m = 0.2;
    else if (x < 0.75)
        m = 0.5;
    else
        m = 1.0;
    const int32_t n = decimals > 0 ? count - decimals : count;
    return m * std::pow(10.0, n);
}

// Without a given Space, the step starts from the value span that fontHeights lines of text cover
// on the axis. For a range of 0..80, length 20000, font units 1000 and fontHeights 2 this is 80 x
// 2000 / 20000 = 8, which ChartNiceStep rounds to 10. The range must be finished before this call,
// and the call may widen it.
void CvxChartAxisImpl::ComputeAxisStep(int32_t length, int32_t fontHeights, bool keepRange) {
    double step;
    if (Space != 0) {
        step = Space;
    } else {
        const int32_t fontUnits = Chart ? Chart->GetDrawFontUnits() : 0;
        const double e = (ScaleMax - ScaleMin) * (static_cast<double>(fontHeights) * fontUnits) /
                         std::max(length, 1);
        if (DateTimeAxis) {
            // Date values count in days, so the estimate is converted to the finest unit the
            // format shows, rounded there and converted back. With hours, 0.1 day is 2.4 hours,
            // rounds to 2 and gives 2/24 day. Years and months count as 365 and 30 days, so marks
            // do not follow the calendar.
            switch (marvane::DateFormatFinestUnit(TextFormat.c_str())) {
                case 0:
                    step = ChartNiceStep(e / 365, 0) * 365;
                    break;
                case 1:
                    step = ChartNiceStep(e / 30, 0) * 30;
                    break;
                case 2:
                    step = ChartNiceStep(e, 0);
                    break;
                case 3:
                    step = ChartNiceStep(e * 24, 0) / 24;
                    break;
                case 4:
                    step = ChartNiceStep(e * 1440, 0) / 1440;
                    break;
                default:
                    step = ChartNiceStep(e * 86400, 0) / 86400;
                    break;
            }
        } else {
            step = ChartNiceStep(e, GetFormatDecimals());
        }
    }
    if (!(ScaleMax > ScaleMin)) {
        // A flat or reversed range would give a span of zero or less, so it is made one unit long.
        step = 0.2;
        ScaleMax = ScaleMin + 1;
    }
    // The floor holds for a given Space too: a negative, zero or tiny step would make the scale
    // endless.
    const double floor = (ScaleMax - ScaleMin) / kChartMaxScaleSteps;
    // Written as a negated comparison so that a NaN step is replaced as well.
    if (!(step >= floor)) step = floor;
    ScaleStep = step;
    // Limits given by the user, a maximum that has to be a mark itself, and a range the caller
    // wants kept must not move.
    if (Max != 0 || Min != 0 || MaxAtScale || keepRange) return;
    if (!(step > 0) || !std::isfinite(step)) return;
    // Moves each end outwards to a whole step beyond the data, even when it already lies on one.
    // With step 10, a maximum of 80 becomes 90 and a minimum of -30 becomes -40. An end at 0
    // stays.
    if (ScaleMax > 0) ScaleMax = (std::trunc(ScaleMax / step) + 1) * step;
    if (ScaleMin < 0) ScaleMin = (std::trunc(ScaleMin / step) - 1) * step;
}

// Maps ScaleMin to 0 and ScaleMax to length: in the range 0..80 with length 1000, the value 20
// lies at 250. Values outside the range give positions outside 0..length, and callers have to
// expect them.
int32_t CvxChartAxisImpl::ValuePosition(double value, int32_t length) const {
    const double span = ScaleMax - ScaleMin;
    if (!(span != 0)) return 0;
    return ChartRound((value - ScaleMin) * length / span);
}

// A value on a date axis is an OLE date. The format is built on demand, so the method also works
// before PrepareAxis has run.
std::u16string CvxChartAxisImpl::FormatScaleText(double value) {
    if (DateTimeAxis) {
        if (!DateTimeFormat) MakeFormat();
        marvane::CmvDateTime date;
        date.SetValue(marvane::OleDateToDateTimeValue(value));
        return DateTimeFormat ? DateTimeFormat->Format(date) : std::u16string();
    }
    if (!NumberFormat) MakeFormat();
    return NumberFormat ? std::u16string(NumberFormat->Format(value)) : std::u16string();
}

// Marks come from one of three sources: computed steps on a value axis without custom scales, the
// custom scales, or the group labels of a category axis. Computed marks need the ScaleStep left by
// ComputeAxisStep; a step of 0 yields none.
void CvxChartAxisImpl::BuildScaleItems(int32_t length, std::vector<CvxChartScaleItem>& items,
                                       bool& lastTextCleared) {
    items.clear();
    lastTextCleared = false;
    if (IsValueAxis && CustomScales.empty()) {
        // The tolerance of a ten-thousandth of the span keeps the mark at the end of the range
        // when rounding puts it slightly outside.
        const double eps = (ScaleMax - ScaleMin) / 10000;
        const double step = ScaleStep;
        // Item k lies k steps from its start; the count bounds the loop whatever the doubles do.
        const int64_t maxItems = static_cast<int64_t>(kChartMaxScaleSteps) + 2;
        if (step > 0 && std::isfinite(step)) {
            // A range without positive values is counted down from its top, so the mark nearest
            // zero is exact: -25..0 with step 10 gives 0, -10 and -20. Counting up from -25 would
            // miss 0.
            if (ScaleMax <= 0) {
                for (int64_t k = 0; k < maxItems; ++k) {
                    const double v = ScaleMax - static_cast<double>(k) * step;
                    if (!(v > ScaleMin - eps)) break;
                    items.push_back(CvxChartScaleItem{ValuePosition(v, length), v,
                                                      FormatScaleText(v)});
                }
            } else {
                for (int64_t k = 0; k < maxItems; ++k) {
                    const double v = ScaleMin + static_cast<double>(k) * step;
                    if (!(v < ScaleMax + eps)) break;
                    items.push_back(CvxChartScaleItem{ValuePosition(v, length), v,
                                                      FormatScaleText(v)});
                }
                // With MaxAtScale the maximum gets a mark of its own if the last step does not
                // fall on it. For 0..95 with step 10 and length 1900, the mark 90 lies at 1800 and
                // 95 is added at 1900.
                if (MaxAtScale && !items.empty() && std::fabs(items.back().Value - ScaleMax) > eps) {
                    CvxChartScaleItem last{length, ScaleMax, FormatScaleText(ScaleMax)};
                    const int32_t font = Chart ? Chart->GetDrawFontUnits() : 0;
                    CvxChartScaleItem& previous = items.back();
                    // Texts closer than one font height would overlap, so the earlier one is
                    // emptied and its mark kept. The difference is taken in 64 bits because
                    // saturated positions could overflow int32.
                    if (int64_t{last.Pos} - previous.Pos < font) previous.Text.clear();
                    if (last.Pos < previous.Pos && items.size() >= 2) {
                        CvxChartScaleItem& before = items[items.size() - 2];
                        if (int64_t{last.Pos} - before.Pos < font) before.Text.clear();
                    }
                    // Appending may move the vector's storage, so the references to earlier items
                    // must not be used after this.
                    items.push_back(std::move(last));
                }
            }
        }
    } else if (IsValueAxis) {
        for (const CvxChartScaleItem& s : CustomScales)
            items.push_back(CvxChartScaleItem{ValuePosition(s.Value, length), s.Value, s.Text});
    } else if (Chart) {
        const int32_t groups = std::max(Chart->GroupCount, 0);
        for (int32_t g = 0; g < groups; ++g) {
            int32_t begin, end, middle;
            GetCategorySpan(length, g, begin, end, middle);
            items.push_back(CvxChartScaleItem{middle, 0, Chart->GetGroupLabel(g)});
        }
    }
    // Tests just whether the text before the last is empty, so a custom scale added without text
    // in that place sets the flag too.
    lastTextCleared = IsValueAxis && MaxAtScale && items.size() >= 2 &&
                      items[items.size() - 2].Text.empty();
}

// Works in weights: neighbouring groups start 100 apart, and the last one takes just its bar
// width. With length 1000, five groups, bar width 60 and margins of 20, w is 500, each margin is
// 40 and the inner 920 units stand for weight 460. Group 1 then spans 40 + 200 = 240 to 40 + 320 =
// 360, with its middle at 300. Without bars, begin and end coincide.
void CvxChartAxisImpl::GetCategorySpan(int32_t length, int32_t group, int32_t& begin,
                                       int32_t& end, int32_t& middle) const {
    int32_t slots = 0;
    int32_t groups = 0;
    if (Chart) {
        slots = Chart->IsHorizontal() ? Chart->CountColumnSlots() : Chart->CountBarSlots();
        groups = Chart->GroupCount;
    }
    const int64_t bar = slots > 0 ? Chart->BarWidthPercent : 0;
    const int64_t w = int64_t{MarginEndWeight} + int64_t{groups} * 100 + MarginBeginWeight - 100 + bar;
    int64_t beginMargin = 0, endMargin = 0;
    if (w != 0) {
        beginMargin = int64_t{length} * MarginBeginWeight / w;
        endMargin = int64_t{length} * MarginEndWeight / w;
    }
    const int64_t inner = length - beginMargin - endMargin;
    const int64_t wi = w - MarginBeginWeight - MarginEndWeight;
    // Doubles keep the products of large weights and lengths in range.
    double b = static_cast<double>(beginMargin), e = b;
    // The inner weight is 0 for a single group without bars; the group then stays at the begin
    // margin instead of dividing by zero.
    if (wi > 0) {
        b += std::trunc(static_cast<double>(group) * 100 * static_cast<double>(inner) /
                        static_cast<double>(wi));
        e += std::trunc(static_cast<double>(inner) * (static_cast<double>(bar) + group * 100.0) /
                        static_cast<double>(wi));
    }
    begin = ChartSaturate(b);
    end = ChartSaturate(e);
    middle = ChartSaturate(std::trunc((b + e) / 2));
}

// ---- Series -------------------------------------------------------------------------------------

CvxChartSeriesImpl::CvxChartSeriesImpl() = default;
CvxChartSeriesImpl::~CvxChartSeriesImpl() = default;

// The built Format and the Chart pointer are not copied. Until RebuildValueFormat runs, a series
// that already has a Format keeps formatting by its old ValueFormat.
void CvxChartSeriesImpl::CopySettingsFrom(const CvxChartSeriesImpl& o) {
    if (&o == this) return;
    ChartType = o.ChartType;
    ByY2Axis = o.ByY2Axis;
    SeriesName = o.SeriesName;
    FillColor = o.FillColor;
    FillColorAuto = o.FillColorAuto;
    BorderPen.CopyFrom(o.BorderPen);
    XValueField = o.XValueField;
    YValueField = o.YValueField;
    ZValueField = o.ZValueField;
    ValueFormat = o.ValueFormat;
    LabelText = o.LabelText;
    LabelTextAngle = o.LabelTextAngle;
    LabelAsGroup = o.LabelAsGroup;
    LabelInBar = o.LabelInBar;
    TooltipText = o.TooltipText;
    MarkerStyle = o.MarkerStyle;
    MarkerSize = o.MarkerSize;
    MarkerColor = o.MarkerColor;
    MarkerColorAuto = o.MarkerColorAuto;
    MarkerLegendShow = o.MarkerLegendShow;
    MarkerPen.CopyFrom(o.MarkerPen);
}

void CvxChartSeriesImpl::RebuildValueFormat() {
    if (!Format) Format = std::make_unique<marvane::NumericFormat>();
    Format->SetFormat(ValueFormat.c_str());
}

// Builds the format once and then reuses it, so a later change of ValueFormat shows after
// RebuildValueFormat, which ScanAxisRanges calls for each series in the list.
marvane::NumericFormat& CvxChartSeriesImpl::GetValueFormat() {
    if (!Format) RebuildValueFormat();
    return *Format;
}

// The first member can speak for the group because BuildSeriesGroups puts series of equal type
// together. An empty group reads as type 0.
int32_t CvxChartSeriesGroup::GetChartType() const {
    return Members.empty() || !Members[0].series ? 0 : Members[0].series->ChartType;
}

// ---- Chart: data --------------------------------------------------------------------------------

CvxChartBaseImpl::CvxChartBaseImpl(bool designMode) : DesignMode(designMode) {}

CvxChartBaseImpl::~CvxChartBaseImpl() = default;

// By default this and the two XYZ readers below answer from the live data. The range scan and the
// totals of XY charts read through them, so an override must keep the count and the points
// consistent.
double CvxChartBaseImpl::GetDataValue(int32_t series, int32_t group) {
    return GetValueAt(series, group);
}

int32_t CvxChartBaseImpl::GetDataXYZValueCount(int32_t series) {
    return GetXYZValueCount(series);
}

void CvxChartBaseImpl::GetDataXYZValue(int32_t series, int32_t index, double& x, double& y,
                                       double& z) {
    GetXYZValue(series, index, x, y, z);
}

uint32_t CvxChartBaseImpl::GetFillColor(int32_t index) const {
    if (index < 0 || index >= GetFillColorCount()) return 0;
    return FillColors[static_cast<size_t>(index)];
}

// Values are stored sparsely and without a range check; a pair that was never set reads as 0, and
// setting it again overwrites it.
void CvxChartBaseImpl::SetValueAt(int32_t series, int32_t group, double value) {
    Values[{series, group}] = value;
}

double CvxChartBaseImpl::GetValueAt(int32_t series, int32_t group) const {
    auto it = Values.find({series, group});
    return it == Values.end() ? 0.0 : it->second;
}

void CvxChartBaseImpl::AddXYZValue(int32_t series, const CvxChartXYZValue& point) {
    XYZValues[series].push_back(point);
}

int32_t CvxChartBaseImpl::GetXYZValueCount(int32_t series) const {
    auto it = XYZValues.find(series);
    return it == XYZValues.end() ? 0 : static_cast<int32_t>(it->second.size());
}

// The outputs are cleared first, so an unknown series or an index out of range gives three zeros.
void CvxChartBaseImpl::GetXYZValue(int32_t series, int32_t index, double& x, double& y,
                                   double& z) const {
    x = y = z = 0.0;
    auto it = XYZValues.find(series);
    if (it == XYZValues.end() || index < 0 || static_cast<size_t>(index) >= it->second.size())
        return;
    const CvxChartXYZValue& p = it->second[static_cast<size_t>(index)];
    x = p.x;
    y = p.y;
    z = p.z;
}

std::u16string CvxChartBaseImpl::GetGroupLabel(int32_t group) const {
    auto it = GroupLabels.find(group);
    return it == GroupLabels.end() ? std::u16string() : it->second;
}

// An empty stored label counts as none and falls back to the series name. That needs DrawSeries
// from BuildSeriesGroups. Where the first series stands in for further indexes, they share its
// name: with one series object "A" and SeriesCount 3, all three unlabelled indexes read "A".
std::u16string CvxChartBaseImpl::GetSeriesLabel(int32_t series) const {
    auto it = SeriesLabels.find(series);
    if (it != SeriesLabels.end() && !it->second.empty()) return it->second;
    if (series < 0 || static_cast<size_t>(series) >= DrawSeries.size() || !DrawSeries[series])
        return {};
    return DrawSeries[static_cast<size_t>(series)]->SeriesName;
}

int32_t CvxChartBaseImpl::GroupIndexByLabel(const std::u16string& text, bool allowNumber) const {
    return LabelIndex(GroupLabels, text, allowNumber, GroupCount);
}

int32_t CvxChartBaseImpl::SeriesIndexByLabel(const std::u16string& text, bool allowNumber) const {
    return LabelIndex(SeriesLabels, text, allowNumber, SeriesCount);
}

// The first series decides for the whole chart; ScanAxisRanges uses this type to choose between
// points and the category matrix, whatever types the other series have.
int32_t CvxChartBaseImpl::GetChartType() const {
    return SeriesList.empty() || !SeriesList[0] ? 0 : SeriesList[0]->ChartType;
}

bool CvxChartBaseImpl::IsColoredByGroup() const {
    const int32_t type = GetChartType();
    return SeriesCount == 1 && SingleSeriesColored &&
           (type == 1 || type == 3 || type == 7 || type == 11);
}

// Reads the range of the Y axis, so the answer holds after ScanAxisRanges. One series on the
// second axis is enough for false, and so are negative values shown as absolute ones.
bool CvxChartBaseImpl::HasNegativeRegion() const {
    for (const CvxChartSeriesImpl* s : SeriesList)
        if (s && s->ByY2Axis) return false;
    return YAxis && YAxis->ScaleMax > 0 && YAxis->ScaleMin < 0 && !NegativeValueAbs;
}

bool CvxChartBaseImpl::IsAllNegative() const {
    for (const CvxChartSeriesImpl* s : SeriesList)
        if (s && s->ByY2Axis) return false;
    return YAxis && YAxis->ScaleMax <= 0 && YAxis->ScaleMin < 0;
}

// ---- Chart: colours -----------------------------------------------------------------------------

uint32_t CvxChartBaseImpl::GetItemFillColor(int32_t index) const {
    // A series' own colour is skipped when a single series is coloured item by item, because the
    // index then selects a palette colour rather than a series.
    if (!(SeriesCount == 1 && SingleSeriesColored) && index >= 0 &&
        static_cast<size_t>(index) < DrawSeries.size()) {
        const CvxChartSeriesImpl* s = DrawSeries[static_cast<size_t>(index)];
        if (s && !s->FillColorAuto) return s->FillColor;
    }
    const uint32_t* palette = FillColors.empty() ? kChartPalette : FillColors.data();
    // The 20 bounds the reads from kChartPalette and must not exceed its length.
    const int64_t n = FillColors.empty() ? 20 : static_cast<int64_t>(FillColors.size());
    // Negative indexes take the palette in the same cycle as their absolute position.
    const int64_t i = index < 0 ? -int64_t{index} : index;
    const int64_t position = i % n;
    const int64_t cycle = i / n;
    const uint32_t base = palette[position];
    if (cycle == 0) return base;
    // Past the end of the palette, colours are shifted by position and cycle to differ from the
    // first round. With two fill colours, index 3 has position 1 and cycle 1; a black base gives
    // red 269 % 255 = 14, green 317 % 255 = 62 and blue 207.
    const int64_t r = base & 0xFF, g = (base >> 8) & 0xFF, b = (base >> 16) & 0xFF;
    const int64_t r2 = (r + 73 * position + 196 * cycle) % 255;
    const int64_t g2 = (g + 197 * position + 120 * cycle) % 255;
    const int64_t b2 = (b + 117 * position + 90 * cycle) % 255;
    return static_cast<uint32_t>(r2 | (g2 << 8) | (b2 << 16));
}

// Takes 30/255 off each channel in proportion to its value: 255 becomes 225, 100 becomes 88 and 0
// stays.
uint32_t CvxChartBaseImpl::DarkenColor(uint32_t colour) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double c = (colour >> shift) & 0xFF;
        const double v = std::max(0.0, c - c / 255 * 30);
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

// Moves each channel 120/255 of the way to white: 0 becomes 120, 100 becomes 172 and 255 stays.
uint32_t CvxChartBaseImpl::LightenColor(uint32_t colour) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double c = (colour >> shift) & 0xFF;
        const double v = std::min(255.0, c + (255 - c) / 255 * 120);
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

// ---- Chart: drawing preparation ------------------------------------------------------------------

int32_t CvxChartBaseImpl::GenerateSampleData() {
    // Works in design mode on a chart without values; otherwise 0 is returned and nothing changes.
    // The mask records what was made: 1 series labels, 2 group labels, 4 values. Labels already
    // present are kept and stay out of the mask. Counts that were 0 become 5 and 2 and are not
    // part of the mask either.
    if (!DesignMode) return 0;
    const bool xy = IsXYChart();
    if (xy ? !XYZValues.empty() : !Values.empty()) return 0;
    if (GroupCount == 0) GroupCount = 5;
    if (SeriesCount == 0) SeriesCount = 2;
    int32_t mask = 4;
    const int32_t seriesCount = std::clamp(SeriesCount, 0, 1000);
    const int32_t groupCount = std::clamp(GroupCount, 0, 1000);
    if (SeriesLabels.empty()) {
        for (int32_t s = 0; s < seriesCount; ++s) SeriesLabels[s] = SampleLabel(u"Series1", s);
        mask |= 1;
    }
    if (!xy && GroupLabels.empty()) {
        for (int32_t g = 0; g < groupCount; ++g) GroupLabels[g] = SampleLabel(u"Group1", g);
        mask |= 2;
    }
    if (xy) {
        const int32_t points = GetChartType() == 9 ? 4 : 8;
        for (int32_t s = 0; s < seriesCount; ++s)
            for (int32_t i = 0; i < points; ++i) {
                // A new generator per point, seeded from its indexes, gives the same sample at
                // each drawing. The ranges are 10..1009 for x, 6..605 for y and 1..100 for z.
                SampleRandom random(static_cast<uint32_t>(57 * (s + 1) + 57 * i));
                CvxChartXYZValue p;
                p.x = random.Next() % 1000 + 10;
                p.y = random.Next() % 600 + 6;
                p.z = random.Next() % 100 + 1;
                AddXYZValue(s, p);
            }
    } else {
        int64_t range = 1000;
        double base = 0;
        // A fixed axis maximum moves the samples into the axis range: Min 50 and Max 200 give
        // values 50..199. The span is held to at least 1 because it is the divisor of the modulo
        // below.
        if (YAxis && YAxis->Max != 0) {
            base = YAxis->Min;
            const double span = std::trunc(YAxis->Max - YAxis->Min);
            range = span >= 1 ? (span < 1e9 ? static_cast<int64_t>(span) : 1000000000) : 1;
        }
        for (int32_t s = 0; s < seriesCount; ++s)
            for (int32_t g = 0; g < groupCount; ++g) {
                SampleRandom random(static_cast<uint32_t>(245u * static_cast<uint32_t>(s) +
                                                          3955u * static_cast<uint32_t>(s) *
                                                              static_cast<uint32_t>(g)));
                SetValueAt(s, g, static_cast<double>(random.Next() % range) + base);
            }
    }
    return mask;
}

// Expects the mask of the matching GenerateSampleData call; 0 clears nothing, so real data
// survives.
void CvxChartBaseImpl::RemoveSampleData(int32_t mask) {
    if (mask & 1) SeriesLabels.clear();
    if (mask & 2) GroupLabels.clear();
    if (mask & 4) {
        Values.clear();
        XYZValues.clear();
    }
}

// Rebuilds both lists, so pointers to earlier groups are invalid afterwards. SeriesCount is raised
// to the list size if it is smaller: count 1 with three series becomes 3. Groups stand in the
// order in which their type first appears.
void CvxChartBaseImpl::BuildSeriesGroups() {
    SeriesGroups.clear();
    DrawSeries.clear();
    // Explicit series count as automatic ones do: at most 1000 are drawn.
    if (static_cast<size_t>(std::max(SeriesCount, 0)) < SeriesList.size())
        SeriesCount = static_cast<int32_t>(std::min<size_t>(SeriesList.size(), 1000));
    if (SeriesCount <= 0 || SeriesList.empty()) return;
    DrawSeries.reserve(static_cast<size_t>(SeriesCount));
    for (int32_t i = 0; i < SeriesCount; ++i) {
        // Indexes beyond the list borrow the settings of the first series. The member keeps its
        // own index, since data is looked up by index and not by series object.
        CvxChartSeriesImpl* series =
            static_cast<size_t>(i) < SeriesList.size() ? SeriesList[static_cast<size_t>(i)]
                                                       : SeriesList[0];
        DrawSeries.push_back(series);
        CvxChartSeriesGroup* target = nullptr;
        for (auto& group : SeriesGroups)
            if (group->GetChartType() == series->ChartType) {
                target = group.get();
                break;
            }
        if (!target) {
            SeriesGroups.push_back(std::make_unique<CvxChartSeriesGroup>());
            target = SeriesGroups.back().get();
            target->Chart = this;
        }
        target->Members.push_back(CvxChartSeriesMember{i, series});
    }
}

CvxChartAxisImpl* CvxChartBaseImpl::ValueAxisOf(const CvxChartSeriesImpl* series) const {
    return series && series->ByY2Axis ? Y2Axis : YAxis;
}

// Needs current SeriesGroups. The axes are reset first, then widened by the data and finished
// last, as FinishAxisRange replaces the reversed start range. zMax and zSum stay 0 for category
// charts.
void CvxChartBaseImpl::ScanAxisRanges(double& zMax, double& zSum) {
    zMax = 0;
    zSum = 0;
    for (CvxChartAxisImpl* axis : {XAxis, YAxis, Y2Axis})
        if (axis) axis->PrepareAxis(this);
    for (CvxChartSeriesImpl* s : SeriesList) {
        if (!s) continue;
        s->Chart = this;
        s->RebuildValueFormat();
    }
    if (!XAxis || !YAxis || !Y2Axis) return;
    XAxis->InUse = true;
    XAxis->IsValueAxis = false;
    YAxis->IsValueAxis = true;
    Y2Axis->IsValueAxis = true;
    const int32_t type = GetChartType();
    ValueMatrix.clear();
    if (IsXYChartType(type)) {
        XAxis->IsValueAxis = true;
        // Lets the first finite z replace the initial 0, so that values of -5 and -2 give a
        // maximum of -2 and not 0.
        bool anyZ = false;
        for (const auto& group : SeriesGroups)
            for (const CvxChartSeriesMember& m : group->Members) {
                CvxChartAxisImpl* axis = ValueAxisOf(m.series);
                axis->InUse = true;
                const int32_t count = GetDataXYZValueCount(m.index);
                for (int32_t i = 0; i < count; ++i) {
                    double x, y, z;
                    GetDataXYZValue(m.index, i, x, y, z);
                    axis->WidenRange(y);
                    XAxis->WidenRange(x);
                    if (!std::isfinite(z)) continue;
                    zMax = anyZ ? std::max(zMax, z) : z;
                    anyZ = true;
                    zSum += z;
                }
            }
        XAxis->FinishAxisRange();
    } else {
        // The matrix holds one row per group with a column per series: with three series, series 1
        // of group 2 is at 2 x 3 + 1 = 7. GetMatrixValue uses SeriesCount for the same sum, so the
        // count must not change between the scan and the reads.
        const int32_t groups = std::clamp(GroupCount, 0, 1000000);
        const int32_t series = std::max(SeriesCount, 0);
        ValueMatrix.resize(static_cast<size_t>(groups) * static_cast<size_t>(series));
        for (int32_t g = 0; g < groups; ++g)
            for (int32_t s = 0; s < series; ++s) {
                double v = GetDataValue(s, g);
                if (type == 2 && v < 0) v = 0;
                ValueMatrix[static_cast<size_t>(g) * series + s] = v;
            }
        for (const auto& group : SeriesGroups) {
            if (group->Members.empty()) continue;
            const int32_t groupType = group->GetChartType();
            if (IsStackedChartType(groupType)) {
                // A whole stack lies on the axis of its first member, whatever the other members
                // ask for.
                CvxChartAxisImpl* axis = ValueAxisOf(group->Members[0].series);
                axis->InUse = true;
                if (IsPercentChartType(groupType)) {
                    // A percent stack always fills 0..100, so its raw totals must not widen the
                    // range.
                    axis->ScaleMin = 0;
                    axis->ScaleMax = 100;
                    continue;
                }
                // The axis has to hold the sum of the stack: members of 30 and 50 need a top of
                // 80.
                for (int32_t g = 0; g < groups; ++g) axis->WidenRange(GetStackTotal(group.get(), g));
            } else {
                for (const CvxChartSeriesMember& m : group->Members) {
                    CvxChartAxisImpl* axis = ValueAxisOf(m.series);
                    axis->InUse = true;
                    for (int32_t g = 0; g < groups; ++g) {
                        const double v = GetMatrixValue(m.index, g);
                        axis->WidenRange(NegativeValueAbs ? std::fabs(v) : v);
                    }
                }
            }
        }
    }
    // MaxAxisValue is taken before FinishAxisRange, so it is the highest scanned value (100 for a
    // percent stack) and not a fixed or default axis end. If no series uses an axis, the Y axis is
    // taken.
    if (!YAxis->InUse && !Y2Axis->InUse) {
        YAxis->InUse = true;
        MaxAxisValue = YAxis->ScaleMax;
    } else if (YAxis->InUse && Y2Axis->InUse) {
        MaxAxisValue = std::max(YAxis->ScaleMax, Y2Axis->ScaleMax);
    } else {
        MaxAxisValue = YAxis->InUse ? YAxis->ScaleMax : Y2Axis->ScaleMax;
    }
    YAxis->FinishAxisRange();
    Y2Axis->FinishAxisRange();
}

// Counts the places side by side within one group: each series of type 1 takes its own, while a
// stack of type 4 or 10 shares one. Three series of type 1 and two of type 4 need 3 + 1 = 4. Types
// 11 to 13 are counted the same way in CountColumnSlots.
int32_t CvxChartBaseImpl::CountBarSlots() const {
    int32_t slots = 0;
    for (const auto& group : SeriesGroups) {
        const int32_t type = group->GetChartType();
        if (type == 1)
            slots += static_cast<int32_t>(group->Members.size());
        else if (type == 4 || type == 10)
            ++slots;
    }
    return slots;
}

int32_t CvxChartBaseImpl::CountColumnSlots() const {
    int32_t slots = 0;
    for (const auto& group : SeriesGroups) {
        const int32_t type = group->GetChartType();
        if (type == 11)
            slots += static_cast<int32_t>(group->Members.size());
        else if (type == 12 || type == 13)
            ++slots;
    }
    return slots;
}

// ---- Chart: totals ------------------------------------------------------------------------------

CvxChartSeriesGroup* CvxChartBaseImpl::FindSeriesGroup(const CvxChartSeriesImpl* series) {
    CvxChartSeriesGroup* found = nullptr;
    for (const auto& group : SeriesGroups)
        for (const CvxChartSeriesMember& m : group->Members)
            if (m.series == series) found = group.get();
    return found;
}

double CvxChartBaseImpl::GetMatrixValue(int32_t series, int32_t group) const {
    // The series has to be checked on its own: with three series, series 3 of group 0 would
    // otherwise read index 3, which is series 0 of group 1.
    if (series < 0 || group < 0 || series >= SeriesCount) return 0;
    const size_t index = static_cast<size_t>(group) * static_cast<size_t>(SeriesCount) +
                         static_cast<size_t>(series);
    return index < ValueMatrix.size() ? ValueMatrix[index] : 0;
}

double CvxChartBaseImpl::GetStackTotal(const CvxChartSeriesGroup* seriesGroup,
                                       int32_t group) const {
    // XY charts leave the matrix empty, so they have no stack totals. Members are added with their
    // signs.
    if (!seriesGroup || IsXYChartType(GetChartType())) return 0;
    double total = 0;
    for (const CvxChartSeriesMember& m : seriesGroup->Members)
        total += GetMatrixValue(m.index, group);
    return total;
}

double CvxChartBaseImpl::GetSeriesTotal(int32_t series) {
    // XY charts add up z straight from the data readers. Category charts use the matrix, so
    // ScanAxisRanges must have run, and negative values of a type 2 chart already count as 0.
    double total = 0;
    if (IsXYChart()) {
        const int32_t count = GetDataXYZValueCount(series);
        for (int32_t i = 0; i < count; ++i) {
            double x, y, z;
            GetDataXYZValue(series, i, x, y, z);
            total += z;
        }
        return total;
    }
    const int32_t groups = std::max(GroupCount, 0);
    for (int32_t g = 0; g < groups; ++g) total += GetMatrixValue(series, g);
    return total;
}

double CvxChartBaseImpl::GetGrandTotal() {
    double total = 0;
    for (int32_t s = 0; s < SeriesCount; ++s) total += GetSeriesTotal(s);
    return total;
}

int32_t CvxChartBaseImpl::GetDrawFontUnits() const {
    // A font unit is 1/256 of the font's size unit, so size 9 gives 2304. Without a font the
    // result is 0, which also makes the step estimate in ComputeAxisStep 0.
    return DrawFont ? ChartRound(DrawFont->size * 256) : 0;
}

}  // namespace vexil
