// Template coding of the chart control, its axes and its series: the property tables, the readers
// (with the older single-series keys of format version 5 and earlier), the writers, and the text
// forms of the label lists (labels joined by carriage returns) and of the value list (the grid,
// series by series, joined by commas).
#include <cmath>
#include <memory>
#include <string>

#include "core/engineui.h"
#include "core/fonts.h"
#include "core/format.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/recordset.h"
#include "engine/model/chart/chart.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enums.h"
#include "engine/model/template/decoder.h"
#include "engine/model/template/encoder.h"
#include "engine/model/template/proptable.h"

namespace vexil {

namespace {

// Numbers closer than this to their default are not written.
constexpr double kTolerance = 1e-5;
// The first format version whose templates keep their series in "ChartSeries".
constexpr int32_t kSeriesArrayVersion = 6;
// The label template of the older "ValueVisible" and "ValueAsPercent" keys.
constexpr char16_t kValueLabel[] = u"[#ChartVar(YVal)#]";
// Both this and kValueLabel end up in the LabelText of the first series, so if a template holds
// both older keys, the one read last decides.
constexpr char16_t kPercentLabel[] = u"[#ChartVar(YVal100ByGroup)#]";

// Tells the writers whether a number is worth storing: 35.000001 against 35 is within kTolerance
// and is left out, while 35.1 is written. With a NaN the comparison is false, so a NaN is not
// written either.
bool Differs(double value, double defaultValue) {
    return std::fabs(value - defaultValue) > kTolerance;
}

// A pen at its defaults produces no key at all, and the reader then leaves the pen of its target
// object as it stood.
void EncodePen(CvxPropertyEncoderBase& e, const CVXPen& pen, const char16_t* name) {
    if (!pen.IsDefault()) pen.EncodeProperties(e, name);
}

// Reads the items of an axis or series object up to its end: atoms through the object's table,
// pens by name; anything else fails.
template <class Pens>
bool ReadPartItems(CvxPropertyDecoderDocBase& decoder, Pens pens) {
    // The caller must have pushed its own object and table first, since DecodeAtomProp is given no
    // target here. The `pens` callback maps a name to a pen of the caller's object, or to null for
    // a name it does not know, which ends the read with failure.
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) {
            decoder.DecodeAtomProp();
            continue;
        }
        if (decoder.IsObjectProp()) {
            CVXPen* pen = pens(decoder.GetName());
            if (!pen || !pen->DecodeProperties(decoder)) return false;
            continue;
        }
        // The end marker is itself an item delivered by Next, so true means the object was
        // properly closed. An array or another stray item gives false.
        return decoder.IsEnd();
    }
    // Next gave out before the end marker, so the object is incomplete and counts as a failed
    // read.
    return false;
}

// Writes one position for each index below count, so a missing label still leaves its separator
// and later labels keep their places. With count 3 and only label 1 set to "B" the text is
// "\rB\r". Labels stored at or past count are left out.
std::u16string JoinLabels(const std::map<int32_t, std::u16string>& labels, int32_t count,
                          bool& anyLabel) {
    // The text alone cannot show whether there is anything to store, because a count of 3 gives
    // two separators even without labels. The writers look at this flag instead.
    anyLabel = false;
    std::u16string text;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) text += u'\r';
        auto it = labels.find(i);
        if (it == labels.end()) continue;
        text += it->second;
        anyLabel = anyLabel || !it->second.empty();
    }
    return text;
}

// Labels past the largest count are never drawn or written.
void SplitLabels(const std::u16string& text, std::map<int32_t, std::u16string>& labels) {
    // Piece i becomes label i, empty pieces included: "A\r\rC" gives "A", "" and "C". An empty
    // text still stores one empty label at 0, and a trailing carriage return adds an empty last
    // one.
    labels.clear();
    size_t start = 0;
    for (int32_t index = 0; index < kChartMaxCount; ++index) {
        const size_t cut = text.find(u'\r', start);
        // With no separator left, npos is handed on as the length, which substr takes as the rest
        // of the text.
        labels[index] = text.substr(start, cut == std::u16string::npos ? cut : cut - start);
        if (cut == std::u16string::npos) break;
        start = cut + 1;
    }
}

}  // namespace

// ---- Label and value lists ----------------------------------------------------------------------

void CVXChart::SetGroupLabelListProp(const std::u16string& text) {
    SplitLabels(text, GroupLabels);
}

void CVXChart::SetSeriesLabelListProp(const std::u16string& text) {
    SplitLabels(text, SeriesLabels);
}

// Piece k lands in series k / GroupCount, group k % GroupCount. With GroupCount 3 the text
// "1,,2,4" stores 1 at (0,0), 2 at (0,2) and 4 at (1,0). The division uses the count held at this
// moment, so GroupCount has to be set before the list.
void CVXChart::SetValueListProp(const std::u16string& text) {
    Values.clear();
    // Without groups no grid position exists: nothing is stored.
    if (GroupCount <= 0) return;
    size_t start = 0;
    // k is 64 bits wide because the series limit times a large GroupCount can pass 32 bits. The
    // loop has no condition of its own: it ends after the last piece or at the series limit.
    for (int64_t k = 0;; ++k) {
        const size_t cut = text.find(u',', start);
        const int64_t series = k / GroupCount;
        // An empty piece means 0, as an absent value does; series past the largest count are
        // never drawn or written.
        if (series >= kChartMaxCount) break;
        // cut == start is an empty piece before a comma; start at the end of the text is the empty
        // piece after a trailing comma, or an empty text. Neither stores a value.
        if (cut != start && start < text.size()) {
            const std::u16string piece =
                text.substr(start, cut == std::u16string::npos ? cut : cut - start);
            SetValueAt(static_cast<int32_t>(series), static_cast<int32_t>(k % GroupCount),
                       marvane::StrToDouble(piece.c_str()));
        }
        if (cut == std::u16string::npos) break;
        start = cut + 1;
    }
}

std::u16string CVXChart::BuildGroupLabelListText(bool& anyLabel) const {
    return JoinLabels(GroupLabels, GroupCount, anyLabel);
}

std::u16string CVXChart::BuildSeriesLabelListText(bool& anyLabel) const {
    return JoinLabels(SeriesLabels, SeriesCount, anyLabel);
}

// The reverse of SetValueListProp: SeriesCount times GroupCount pieces, where missing, zero and
// non-finite values stay empty. With 2 series of 2 groups and only 7 at (1,0) the text is ",,7,".
// Cells outside the two counts are not written.
std::u16string CVXChart::BuildValueListText(bool& anyValue) const {
    anyValue = false;
    std::u16string text;
    marvane::NumericFormat number;
    // This flag, and not an empty text, decides about the comma: the text can still be empty after
    // the first cell, and testing it would lose a separator and shift the later values.
    bool first = true;
    for (int32_t s = 0; s < SeriesCount; ++s)
        for (int32_t g = 0; g < GroupCount; ++g) {
            if (!first) text += u',';
            first = false;
            auto it = Values.find({s, g});
            if (it == Values.end() || it->second == 0 || !std::isfinite(it->second)) continue;
            text += number.Format(it->second);
            anyValue = true;
        }
    return text;
}

// ---- Older keys ---------------------------------------------------------------------------------

void CVXChart::SetChartTypeProp(int32_t type) {
    // ReadProperties adds a series before it reads a template older than kSeriesArrayVersion, so
    // these setters have a target. When GetFirstSeries returns null, the key has no effect.
    if (CVXChartSeries* s = GetFirstSeries()) s->ChartType = type;
}
void CVXChart::SetValueVisibleProp(bool) {
    if (CVXChartSeries* s = GetFirstSeries()) s->LabelText = kValueLabel;
}
void CVXChart::SetValueAsPercentProp(bool) {
    if (CVXChartSeries* s = GetFirstSeries()) s->LabelText = kPercentLabel;
}
// The table binds this setter to both "ValueFormat" and "ZValueFormat"; if a template holds both,
// the later one stays.
void CVXChart::SetValueFormatProp(const std::u16string& format) {
    if (CVXChartSeries* s = GetFirstSeries()) s->ValueFormat = format;
}
// One gap becomes four separate paddings. They are written again under their own keys by
// CVXControl::EncodePaddings, not as "MarginGap".
void CVXChart::SetMarginGapProp(int32_t gap) {
    PaddingLeft = PaddingRight = PaddingTop = PaddingBottom = gap;
}
// This and the following axis setters store straight into the axis objects. The values are written
// again as part of those objects, no longer as keys of the chart.
void CVXChart::SetXAxisVisibleProp(bool on) {
    xAxis_->LineVisible = on;
}
void CVXChart::SetXAxisLabelProp(const std::u16string& text) {
    xAxis_->Label = text;
}
void CVXChart::SetXAxisMaximumProp(double value) {
    xAxis_->Max = value;
}
void CVXChart::SetXAxisMinimumProp(double value) {
    xAxis_->Min = value;
}
void CVXChart::SetXAxisSpaceProp(double value) {
    xAxis_->Space = value;
}
void CVXChart::SetXAxisTextFormatProp(const std::u16string& text) {
    xAxis_->TextFormat = text;
}
// The older key is a whole number, while the axis writes TextAngle with EncodeFloat and can hold
// fractions.
void CVXChart::SetXAxisTextAngleProp(int32_t angle) {
    xAxis_->TextAngle = angle;
}
void CVXChart::SetXAxisTextVisibleProp(bool on) {
    xAxis_->TextVisible = on;
}
void CVXChart::SetYAxisVisibleProp(bool on) {
    yAxis_->LineVisible = on;
}
void CVXChart::SetYAxisLabelProp(const std::u16string& text) {
    yAxis_->Label = text;
}
void CVXChart::SetYAxisMaximumProp(double value) {
    yAxis_->Max = value;
}
void CVXChart::SetYAxisMinimumProp(double value) {
    yAxis_->Min = value;
}
void CVXChart::SetYAxisSpaceProp(double value) {
    yAxis_->Space = value;
}
void CVXChart::SetYAxisTextFormatProp(const std::u16string& text) {
    yAxis_->TextFormat = text;
}
void CVXChart::SetYAxisTextVisibleProp(bool on) {
    yAxis_->TextVisible = on;
}
// One older switch serves both axes. The second y axis is not touched and keeps its own setting.
void CVXChart::SetCoordLineVisibleProp(bool on) {
    xAxis_->CoordLineVisible = yAxis_->CoordLineVisible = on;
}
// Only the colour of the two pens changes; their other settings stay.
void CVXChart::SetCoordLineColorProp(uint32_t colour) {
    xAxis_->CoordLinePen.Color = yAxis_->CoordLinePen.Color = colour;
}
// The older line weight is kept as the width of the first series's border pen, and the point
// weight below as its marker size.
void CVXChart::SetLineWeightProp(int32_t weight) {
    if (CVXChartSeries* s = GetFirstSeries()) s->BorderPen.Width = weight;
}
void CVXChart::SetPointWeightProp(int32_t weight) {
    if (CVXChartSeries* s = GetFirstSeries()) s->MarkerSize = weight;
}

// ---- Property tables ----------------------------------------------------------------------------

const VXPropertyTable& CVXChart::GetPropertyTable() {
    return PropertyTableOf<CVXChart>();
}

// Binds the keys of a chart to fields and setters. A new stored value needs an entry here and a
// write in EncodeProperties under the same key, and for an enum with the same name table, or it
// will not survive saving and loading.
void CVXChart::InitPropertyTable() {
    using C = CVXChart;
    // One range for both counts; its upper end is the same limit at which the label, value and
    // series readers stop storing.
    const VXValueRange counts = ListedIn(0, kChartMaxCount);
    VXPropertyTableBuilder<C> b(PropertyTableOf<C>());
    // The parent table brings in the keys of CVXControl. The label and value lists go through
    // setters because one text fills a whole map. "BarSingleSeriesColor" is a second name for
    // SingleSeriesColored, which is written under the longer-listed key above.
    b.Parent<CVXControl>(CVXControl::GetPropertyTable())
        .Boolean<&C::Chart3D>(u"Chart3D")
        .Text<&C::Title>(u"Title")
        .Boolean<&C::LegendVisible>(u"LegendVisible")
        .Boolean<&C::LegendValueVisible>(u"LegendValueVisible")
        .Boolean<&C::LegendShowSum>(u"LegendShowSum")
        .Text<&C::LegendSumLabel>(u"LegendSumLabel")
        .Boolean<&C::LegendAtBottom>(u"LegendAtBottom")
        .Integer<&C::LegendColumnCount>(u"LegendColumnCount")
        .Integer<&C::GroupCount>(u"GroupCount", counts)
        .Integer<&C::SeriesCount>(u"SeriesCount", counts)
        .Enum<&C::SeriesCursor>(u"SeriesCursor", kVXDisplayCursorNames)
        .Enum<&C::LegendCursor>(u"LegendCursor", kVXDisplayCursorNames)
        .Integer<&C::BarWidthPercent>(u"BarWidthPercent")
        .Boolean<&C::NegativeAsZero>(u"NegativeAsZero")
        .Boolean<&C::NegativeValueAbs>(u"NegativeValueAbs")
        .Color<&C::NegativeValueColor>(u"NegativeValueColor")
        .Boolean<&C::SingleSeriesColored>(u"SingleSeriesColored")
        .Number<&C::BubbleScalePerCm>(u"BubbleScalePerCm")
        .Number<&C::Chart3DViewAngle>(u"Chart3DViewAngle")
        .Number<&C::Bar3DAxisDepth>(u"Bar3DAxisDepth")
        .Number<&C::Pie3DHeightDepth>(u"Pie3DHeightDepth")
        .ScriptSetter<&C::SetGroupLabelListProp>(u"GroupLabel")
        .ScriptSetter<&C::SetSeriesLabelListProp>(u"SeriesLabel")
        .ScriptSetter<&C::SetValueListProp>(u"Value")
        .Text<&C::SeriesField>(u"SeriesField")
        .Text<&C::GroupField>(u"GroupField")
        .Boolean<&C::SeriesAuto>(u"SeriesAuto")
        .Boolean<&C::GroupAuto>(u"GroupAuto")
        // Older keys.
        .EnumSetter<&C::SetChartTypeProp>(u"ChartType", kVXChartTypeNames)
        .BooleanSetter<&C::SetValueVisibleProp>(u"ValueVisible")
        .BooleanSetter<&C::SetValueAsPercentProp>(u"ValueAsPercent")
        .TextSetter<&C::SetValueFormatProp>(u"ValueFormat")
        .TextSetter<&C::SetValueFormatProp>(u"ZValueFormat")
        .IntegerSetter<&C::SetMarginGapProp>(u"MarginGap", kTemplateSize)
        .BooleanSetter<&C::SetXAxisVisibleProp>(u"XAxisVisible")
        .TextSetter<&C::SetXAxisLabelProp>(u"XAxisLabel")
        .NumberSetter<&C::SetXAxisMaximumProp>(u"XAxisMaximum")
        .NumberSetter<&C::SetXAxisMinimumProp>(u"XAxisMinimum")
        .NumberSetter<&C::SetXAxisSpaceProp>(u"XAxisSpace")
        .TextSetter<&C::SetXAxisTextFormatProp>(u"XAxisTextFormat")
        .IntegerSetter<&C::SetXAxisTextAngleProp>(u"XAxisTextAngle")
        .BooleanSetter<&C::SetXAxisTextVisibleProp>(u"XAxisTextVisible")
        .BooleanSetter<&C::SetYAxisVisibleProp>(u"YAxisVisible")
        .TextSetter<&C::SetYAxisLabelProp>(u"YAxisLabel")
        .NumberSetter<&C::SetYAxisMaximumProp>(u"YAxisMaximum")
        .NumberSetter<&C::SetYAxisMinimumProp>(u"YAxisMinimum")
        .NumberSetter<&C::SetYAxisSpaceProp>(u"YAxisSpace")
        .TextSetter<&C::SetYAxisTextFormatProp>(u"YAxisTextFormat")
        .BooleanSetter<&C::SetYAxisTextVisibleProp>(u"YAxisTextVisible")
        .BooleanSetter<&C::SetCoordLineVisibleProp>(u"CoordLineVisible")
        .ColorSetter<&C::SetCoordLineColorProp>(u"CoordLineColor")
        .IntegerSetter<&C::SetLineWeightProp>(u"LineWeight", kTemplateSize)
        .IntegerSetter<&C::SetPointWeightProp>(u"PointWeight")
        .Boolean<&C::SingleSeriesColored>(u"BarSingleSeriesColor");
}

const VXPropertyTable& CVXChartAxis::GetPropertyTable() {
    return PropertyTableOf<CVXChartAxis>();
}

void CVXChartAxis::InitPropertyTable() {
    using A = CVXChartAxis;
    VXPropertyTableBuilder<A> b(PropertyTableOf<A>());
    // LinePen and CoordLinePen have no entry because they are objects, not atoms; DecodeProperties
    // hands them out by name.
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        .Text<&A::Label>(u"Label")
        .Text<&A::TextFormat>(u"TextFormat")
        .Number<&A::TextAngle>(u"TextAngle")
        .Boolean<&A::TextVisible>(u"TextVisible")
        .Number<&A::Max>(u"Max")
        .Number<&A::Min>(u"Min")
        .Number<&A::Space>(u"Space")
        .Boolean<&A::DateTimeAxis>(u"DateTimeAxis")
        .Boolean<&A::MaxAtScale>(u"MaxAtScale")
        .Boolean<&A::LineVisible>(u"LineVisible")
        .Boolean<&A::CoordLineVisible>(u"CoordLineVisible")
        .Integer<&A::MarginBeginWeight>(u"MarginBeginWeight")
        .Integer<&A::MarginEndWeight>(u"MarginEndWeight");
}

const VXPropertyTable& CVXChartSeries::GetPropertyTable() {
    return PropertyTableOf<CVXChartSeries>();
}

void CVXChartSeries::InitPropertyTable() {
    using S = CVXChartSeries;
    VXPropertyTableBuilder<S> b(PropertyTableOf<S>());
    // These keys belong to one element of "ChartSeries". "ChartType" and "ValueFormat" also stand
    // in the chart's own table, where they reach the first series instead.
    b.Parent<CVXObject>(CVXObject::GetPropertyTable())
        .Enum<&S::ChartType>(u"ChartType", kVXChartTypeNames)
        .Boolean<&S::ByY2Axis>(u"ByY2Axis")
        .Text<&S::SeriesName>(u"SeriesName")
        .Color<&S::FillColor>(u"FillColor")
        .Boolean<&S::FillColorAuto>(u"FillColorAuto")
        .Text<&S::XValueField>(u"XValueField")
        .Text<&S::YValueField>(u"YValueField")
        .Text<&S::ZValueField>(u"ZValueField")
        .Text<&S::ValueFormat>(u"ValueFormat")
        .Script<&S::LabelText>(u"LabelText")
        .Number<&S::LabelTextAngle>(u"LabelTextAngle")
        .Boolean<&S::LabelAsGroup>(u"LabelAsGroup")
        .Boolean<&S::LabelInBar>(u"LabelInBar")
        .Script<&S::TooltipText>(u"TooltipText")
        .Enum<&S::MarkerStyle>(u"MarkerStyle", kVXPointMarkerStyleNames)
        .Integer<&S::MarkerSize>(u"MarkerSize")
        .Color<&S::MarkerColor>(u"MarkerColor")
        .Boolean<&S::MarkerColorAuto>(u"MarkerColorAuto")
        .Boolean<&S::MarkerLegendShow>(u"MarkerLegendShow");
}

// ---- Readers ------------------------------------------------------------------------------------

bool CVXChart::ReadProperties(CvxPropertyDecoderDocBase& decoder) {
    // Older templates name the settings of their one series on the chart itself.
    if (decoder.GetFormatVersion() < kSeriesArrayVersion) Series.NewSeries();
    // Makes the chart and its table the target of atom items until the method returns. The axes
    // and series push their own in the same way while they are read.
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    while (decoder.Next()) {
        if (decoder.IsAtomProp()) {
            ReadAtomItem(decoder);
            continue;
        }
        if (decoder.IsObjectProp() || decoder.IsArrayProp()) {
            // Copy the name: reading the child replaces it.
            const std::u16string name = decoder.GetName();
            // The one array a chart accepts is "ChartSeries"; an array of another name, or a child
            // that fails, fails the whole read.
            const bool ok = decoder.IsObjectProp()
                                ? ReadSubObject(decoder, name)
                                : name == u"ChartSeries" && ReadSeriesArray(decoder);
            if (!ok) return false;
            continue;
        }
        return decoder.IsEnd();
    }
    return false;
}

bool CVXChart::ReadSubObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name) {
    // The two fonts differ from the other children: DecodeFont hands back the data, and the font
    // holds it as pending until it is applied, as EncodeOwnFont does before writing.
    CVXFont* font = name == u"TitleFont" ? &TitleFont : name == u"ValueFont" ? &ValueFont : nullptr;
    if (font) {
        std::unique_ptr<marvane::CmvFontData> data = decoder.DecodeFont();
        // The font is reset only once decoding has succeeded, so a failed read leaves it
        // unchanged.
        if (!data) return false;
        font->ToDefault();
        font->SetPendingData(std::move(data));
        return true;
    }
    if (name == u"Recordset") return recordset_->DecodeProperties();
    // The axes exist already and are read in place, so a key missing from the template leaves the
    // value the axis has.
    if (name == u"XAxis") return xAxis_->DecodeProperties();
    if (name == u"YAxis") return yAxis_->DecodeProperties();
    if (name == u"Y2Axis") return y2Axis_->DecodeProperties();
    // Names not handled above, among them the chart's own "Font", are left to the base class, and
    // its result decides.
    return CVXControl::ReadSubObject(decoder, name);
}

bool CVXChart::ReadSeriesArray(CvxPropertyDecoderDocBase& decoder) {
    // Series past the most a chart has are read (the template goes on after them) and left out.
    int32_t dropped = 0;
    // The destructor runs on each way out of the method, so the message appears once and with the
    // final count, even when a later item fails to decode.
    struct Report {
        const CVXChart& chart;
        // A reference, because the count still grows after the report object is made. `dropped` is
        // declared first and so outlives it.
        int32_t& dropped;
        ~Report() {
            if (dropped > 0)
                marvane::ShowMessageBoxIfAllowed(
                    marvane::StringFormat(u"The chart %s names %d series past the 1000 a chart "
                                          u"may have; they are left out.",
                                          chart.GetName(), static_cast<int>(dropped)),
                    marvane::kMbIconInformation);
        }
    } report{*this, dropped};
    while (decoder.Next()) {
        if (decoder.IsEnd()) return true;
        if (!decoder.IsItemBegin()) return false;
        // The limit counts the series already in the chart, not the items of this array. Starting
        // from an empty chart, 1003 items give 1000 series and 3 dropped ones.
        if (Series.GetCount() < kChartMaxCount) {
            if (!Series.NewSeries()->DecodeProperties()) return false;
            continue;
        }
        // A series that is not kept must still be decoded to its end, or the next call of Next
        // would land inside it.
        CVXChartSeries scratch(this);
        if (!scratch.DecodeProperties()) return false;
        ++dropped;
    }
    return false;
}

bool CVXChartAxis::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    // Pens are read into the axis's own pen objects. A name other than these two returns null and
    // makes ReadPartItems fail.
    return ReadPartItems(decoder, [this](const std::u16string& name) -> CVXPen* {
        if (name == u"LinePen") return &LinePen;
        if (name == u"CoordLinePen") return &CoordLinePen;
        return nullptr;
    });
}

bool CVXChartSeries::DecodeProperties() {
    CvxPropertyDecoderDocBase& decoder = *GetPropertyDecoder();
    VXScopedObjectPush push(decoder, this, GetPropertyTable());
    return ReadPartItems(decoder, [this](const std::u16string& name) -> CVXPen* {
        if (name == u"BorderPen") return &BorderPen;
        if (name == u"MarkerPen") return &MarkerPen;
        return nullptr;
    });
}

// ---- Writers ------------------------------------------------------------------------------------

void CVXChart::EncodeProperties(bool embedded) {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    // With embedded set, the caller has already opened the object and the type is left out.
    // EndObject below runs in both cases, so such a caller must not close the object itself.
    if (!embedded) e.BeginObject();
    EncodeTypeAndProperties(embedded);
    // A value equal to the one tested is not written, and the reader then keeps what the chart
    // starts with. These constants and the starting values must therefore change together, or
    // saved templates change their meaning.
    if (Chart3D) e.EncodeBool(u"Chart3D", true);
    e.EncodeStringIfNotEmpty(u"Title", Title);
    EncodeOwnFont(e, Font, u"Font");
    EncodeOwnFont(e, TitleFont, u"TitleFont");
    EncodeOwnFont(e, ValueFont, u"ValueFont");
    if (!LegendVisible) e.EncodeBool(u"LegendVisible", false);
    if (LegendValueVisible) e.EncodeBool(u"LegendValueVisible", true);
    if (LegendShowSum) e.EncodeBool(u"LegendShowSum", true);
    e.EncodeStringIfNotEmpty(u"LegendSumLabel", LegendSumLabel);
    if (LegendAtBottom) e.EncodeBool(u"LegendAtBottom", true);
    if (LegendColumnCount != 0) e.EncodeInteger(u"LegendColumnCount", LegendColumnCount);
    // Has to come before "Value" below, because SetValueListProp divides by GroupCount while it
    // places the values.
    if (GroupCount != 5) e.EncodeInteger(u"GroupCount", GroupCount);
    if (SeriesCount != 2) e.EncodeInteger(u"SeriesCount", SeriesCount);
    if (SeriesCursor != 0) e.EncodeEnum(u"SeriesCursor", kVXDisplayCursorNames, SeriesCursor);
    if (LegendCursor != 0) e.EncodeEnum(u"LegendCursor", kVXDisplayCursorNames, LegendCursor);
    if (BarWidthPercent != 70) e.EncodeInteger(u"BarWidthPercent", BarWidthPercent);
    if (NegativeAsZero) e.EncodeBool(u"NegativeAsZero", true);
    if (NegativeValueAbs) e.EncodeBool(u"NegativeValueAbs", true);
    if (NegativeValueColor != 0xFF0000) e.EncodeColor(u"NegativeValueColor", NegativeValueColor);
    if (!SingleSeriesColored) e.EncodeBool(u"SingleSeriesColored", false);
    if (Differs(BubbleScalePerCm, 0)) e.EncodeFloat(u"BubbleScalePerCm", BubbleScalePerCm);
    if (Differs(Chart3DViewAngle, 35)) e.EncodeFloat(u"Chart3DViewAngle", Chart3DViewAngle);
    if (Differs(Bar3DAxisDepth, 25)) e.EncodeFloat(u"Bar3DAxisDepth", Bar3DAxisDepth);
    if (Differs(Pie3DHeightDepth, 25)) e.EncodeFloat(u"Pie3DHeightDepth", Pie3DHeightDepth);
    e.EncodeStringIfNotEmpty(u"SeriesField", SeriesField);
    e.EncodeStringIfNotEmpty(u"GroupField", GroupField);
    if (!SeriesAuto) e.EncodeBool(u"SeriesAuto", false);
    if (!GroupAuto) e.EncodeBool(u"GroupAuto", false);
    bool any = false;
    // Each builder resets the flag first, so one variable serves all three lists. A list of bare
    // separators leaves it false and writes no key.
    std::u16string text = BuildGroupLabelListText(any);
    if (any) e.EncodeString(u"GroupLabel", text);
    text = BuildSeriesLabelListText(any);
    if (any) e.EncodeString(u"SeriesLabel", text);
    text = BuildValueListText(any);
    if (any) e.EncodeString(u"Value", text);
    recordset_->EncodeNamed(u"Recordset");
    xAxis_->EncodeProperties();
    yAxis_->EncodeProperties();
    y2Axis_->EncodeProperties();
    if (Series.GetCount() > 0) {
        e.BeginArrayProp(u"ChartSeries");
        for (int32_t i = 0; i < Series.GetCount(); ++i) Series.GetAt(i)->EncodeProperties();
        e.EndArray();
    }
    e.EndObject();
}

void CVXChartAxis::EncodeProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    // One class writes all three axes. The name must be one that CVXChart::ReadSubObject knows:
    // "XAxis", "YAxis" or "Y2Axis".
    e.BeginObjectProp(templateName_);
    CVXObject::EncodeProperties();
    e.EncodeStringIfNotEmpty(u"Label", Label);
    if (Differs(TextAngle, 0)) e.EncodeFloat(u"TextAngle", TextAngle);
    if (!TextVisible) e.EncodeBool(u"TextVisible", false);
    // Written empty too: a new axis's format is "0.##".
    e.EncodeString(u"TextFormat", TextFormat);
    // Zero is the unwritten value here, so a limit set to 0 and one never set look the same in the
    // template.
    if (Differs(Max, 0)) e.EncodeFloat(u"Max", Max);
    if (Differs(Min, 0)) e.EncodeFloat(u"Min", Min);
    if (Differs(Space, 0)) e.EncodeFloat(u"Space", Space);
    if (DateTimeAxis) e.EncodeBool(u"DateTimeAxis", true);
    if (MaxAtScale) e.EncodeBool(u"MaxAtScale", true);
    if (!LineVisible) e.EncodeBool(u"LineVisible", false);
    EncodePen(e, LinePen, u"LinePen");
    if (CoordLineVisible) e.EncodeBool(u"CoordLineVisible", true);
    // Read over the axis's own light colour: always written, with its colour.
    CoordLinePen.EncodeProperties(e, u"CoordLinePen", true);
    if (MarginBeginWeight != 25) e.EncodeInteger(u"MarginBeginWeight", MarginBeginWeight);
    if (MarginEndWeight != 25) e.EncodeInteger(u"MarginEndWeight", MarginEndWeight);
    e.EndObject();
}

void CVXChartSeries::EncodeProperties() {
    CvxPropertyEncoderBase& e = *GetPropertyEncoder();
    // An unnamed object, since it is an array element; ReadSeriesArray expects an item begin for
    // each series.
    e.BeginObject();
    CVXObject::EncodeProperties();
    if (ChartType != 1) e.EncodeEnum(u"ChartType", kVXChartTypeNames, ChartType);
    if (ByY2Axis) e.EncodeBool(u"ByY2Axis", true);
    e.EncodeStringIfNotEmpty(u"SeriesName", SeriesName);
    // Colour and automatic flag are written independently, so a colour chosen while FillColorAuto
    // is on is not lost by saving.
    if (FillColor != 0) e.EncodeColor(u"FillColor", FillColor);
    if (!FillColorAuto) e.EncodeBool(u"FillColorAuto", false);
    EncodePen(e, BorderPen, u"BorderPen");
    e.EncodeStringIfNotEmpty(u"XValueField", XValueField);
    e.EncodeStringIfNotEmpty(u"YValueField", YValueField);
    e.EncodeStringIfNotEmpty(u"ZValueField", ZValueField);
    // Written empty too: a new series's format is "0.##".
    e.EncodeString(u"ValueFormat", ValueFormat);
    if (!LabelText.empty()) e.EncodeString(u"LabelText", LabelText);
    if (Differs(LabelTextAngle, 0)) e.EncodeFloat(u"LabelTextAngle", LabelTextAngle);
    if (LabelAsGroup) e.EncodeBool(u"LabelAsGroup", true);
    if (LabelInBar) e.EncodeBool(u"LabelInBar", true);
    if (!TooltipText.empty()) e.EncodeString(u"TooltipText", TooltipText);
    if (MarkerStyle != 0) e.EncodeEnum(u"MarkerStyle", kVXPointMarkerStyleNames, MarkerStyle);
    // As in the chart, the numbers tested here must match what a new series holds.
    if (MarkerSize != 4) e.EncodeInteger(u"MarkerSize", MarkerSize);
    if (MarkerColor != 0xFFFFFF) e.EncodeColor(u"MarkerColor", MarkerColor);
    if (!MarkerColorAuto) e.EncodeBool(u"MarkerColorAuto", false);
    if (!MarkerLegendShow) e.EncodeBool(u"MarkerLegendShow", false);
    EncodePen(e, MarkerPen, u"MarkerPen");
    e.EndObject();
}

}  // namespace vexil
