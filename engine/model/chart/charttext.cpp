/*
 * Turns a label template into finished text for one series and group at a time.
 * ParseChartLabelText cuts the template into parts, each holding its parsed tokens and the
 * decoders that supply their values. BuildText stores the wanted pair in the builder and joins the
 * literal runs with the parts' texts; the decoders read that pair back through GetVariableValue
 * and GetVariableText. Parameter names go through virtual calls that the engine's builder answers
 * from its report. Parsing must come first, as an unparsed template has no parts and comes out
 * unchanged.
 */
#include "engine/model/chart/charttext.h"

#include <utility>

#include "core/expression.h"
#include "core/format.h"
#include "core/strings.h"
#include "engine/model/chart/chartbase.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/values/valuetexts.h"

namespace vexil {

namespace {

constexpr char16_t kPercentFormat[] = u"0.00%";

std::u16string FormatNumber(double value, const char16_t* format) {
    marvane::NumericFormat f;
    f.SetFormat(format);
    return f.Format(value);
}

}  // namespace

// A value provider of one name or function token of a part.
class CvxChartExpFunDecoder : public marvane::CmvExpFunDecoder {
public:
    explicit CvxChartExpFunDecoder(CvxChartTextBuilder* builder) : builder_(builder) {}
    virtual std::u16string GetDisplayText() = 0;
    virtual bool IsNull() = 0;

protected:
    CvxChartTextBuilder* builder_;
};

namespace {

class CvxChartVarDecoder : public CvxChartExpFunDecoder {
public:
    CvxChartVarDecoder(CvxChartTextBuilder* builder, int32_t variable)
        : CvxChartExpFunDecoder(builder), variable_(variable) {}
    double Evaluate() override { return builder_->GetVariableValue(variable_); }
    std::u16string GetSourceText() override {
        const char16_t* name = LookupEnumName(variable_, kChartVarNames);
        return name ? u"ChartVar(" + std::u16string(name) + u")" : std::u16string();
    }
    std::u16string GetDisplayText() override { return builder_->GetVariableText(variable_); }
    bool IsNull() override { return false; }

private:
    int32_t variable_;
};

// The value is asked for on each build and not stored here. The handle is never null, because
// CreateNameTerm makes no decoder without one.
class CvxChartParameterDecoder : public CvxChartExpFunDecoder {
public:
    CvxChartParameterDecoder(CvxChartTextBuilder* builder, const void* handle)
        : CvxChartExpFunDecoder(builder), handle_(handle) {}
    double Evaluate() override { return builder_->GetParameterValue(handle_); }
    std::u16string GetSourceText() override { return builder_->GetParameterName(handle_); }
    std::u16string GetDisplayText() override { return builder_->GetParameterDisplayText(handle_); }
    bool IsNull() override { return builder_->IsParameterNull(handle_); }

private:
    const void* handle_;
};

}  // namespace

// One "[#" ... "#]" part of a template.
class CvxChartTextExpression : public marvane::CmvExpression {
public:
    // The end lies just past "#]", so the four marker characters come off the length. For
    // "A[#ChartVar(YVal):0.0#]" start is 1 and end is 23, and the 18 characters from index 3 are
    // "ChartVar(YVal):0.0". The parse runs in this body because the term factories it needs are
    // overrides that use Builder and Decoders, both set up by then.
    CvxChartTextExpression(CvxChartTextBuilder* builder, const std::u16string& text, int32_t start,
                           int32_t end)
        : Start(start), End(end), Builder(builder) {
        const std::u16string inner =
            text.substr(static_cast<size_t>(start) + 2, static_cast<size_t>(end - start - 4));
        SplitExpressionFormat(inner, ExpressionText, FormatText);
        Parse(ExpressionText.c_str());
        Format.SetFormat(FormatText.c_str());
    }

    // The function name is matched without regard to case; null rejects the term and with it the
    // part. Decoders owns the new object, and the raw pointer handed out stays good when the
    // vector grows, since just the owning pointers move.
    marvane::CmvExpFunDecoder* CreateFunctionTerm(const std::u16string& name,
                                                  const std::u16string& argument) override {
        if (!marvane::EqualAsciiNoCase(name, u"ChartVar")) return nullptr;
        int32_t variable = 0;
        if (!LookupEnumValue(argument, variable, kChartVarNames)) return nullptr;
        Decoders.push_back(std::make_unique<CvxChartVarDecoder>(Builder, variable));
        return Decoders.back().get();
    }

    marvane::CmvExpFunDecoder* CreateNameTerm(const std::u16string& text) override {
        std::u16string name = text;
        // The size test keeps front and back off an empty string and the length size - 2 from
        // wrapping.
        if (name.size() >= 2 && name.front() == u'{' && name.back() == u'}')
            name = name.substr(1, name.size() - 2);
        const void* handle = Builder->FindParameter(name);
        if (!handle) return nullptr;
        Decoders.push_back(std::make_unique<CvxChartParameterDecoder>(Builder, handle));
        return Decoders.back().get();
    }

    // A lone function or name without a minus sign shows its own display text; anything else is
    // calculated and formatted as a number. So a group share of 0.25 standing alone gives
    // "25.00%", but inside arithmetic it counts as 0.25 and takes the part's format. An explicit
    // format makes a lone term a number too, and a lone null parameter gives an empty text.
    std::u16string GetText() {
        const auto& t = tokens();
        if (t.size() == 1 && !t[0].negate &&
            (t[0].kind == marvane::CmvExpressionToken::kFunction ||
             t[0].kind == marvane::CmvExpressionToken::kName)) {
            auto* decoder = static_cast<CvxChartExpFunDecoder*>(t[0].term);
            if (t[0].kind == marvane::CmvExpressionToken::kName && decoder->IsNull()) return {};
            if (!FormatText.empty()) return Format.Format(decoder->Evaluate());
            return decoder->GetDisplayText();
        }
        return Format.Format(Calculate());
    }

    int32_t Start;
    int32_t End;
    std::u16string FormatText;
    marvane::NumericFormat Format;
    std::u16string ExpressionText;
    std::vector<std::unique_ptr<CvxChartExpFunDecoder>> Decoders;
    CvxChartTextBuilder* Builder;
};

// ---- Builder ------------------------------------------------------------------------------------

CvxChartTextBuilder::CvxChartTextBuilder(std::u16string templateText, CvxChartBaseImpl* chart)
    : Template(std::move(templateText)), Chart(chart) {}

// Defined here because Parts owns CvxChartTextExpression objects, a type the header merely
// declares, and deleting them needs the complete type.
CvxChartTextBuilder::~CvxChartTextBuilder() = default;

// An invalid part is simply not kept, so BuildText later copies its source as literal text. An
// opening marker without a closing one ends the scan.
void CvxChartTextBuilder::ParseChartLabelText() {
    Parts.clear();
    size_t i = 0;
    while (Template.size() >= i + 2) {
        const size_t e = Template.find(u"[#", i);
        if (e == std::u16string::npos) break;
        // Searching from e + 2 keeps the two markers from sharing a "#": "[#]" is no part, while
        // "[##]" is one with nothing inside, so the length taken in the part's constructor cannot
        // be negative.
        const size_t k = Template.find(u"#]", e + 2);
        if (k == std::u16string::npos) break;
        auto part = std::make_unique<CvxChartTextExpression>(
            this, Template, static_cast<int32_t>(e), static_cast<int32_t>(k + 2));
        if (part->IsValid()) Parts.push_back(std::move(part));
        // Goes on past the closing marker even after an invalid part, so an opening marker inside
        // that part is not tried again.
        i = k + 2;
    }
}

// The pair lives in the builder, so two builds on one builder must not overlap. Parts are in
// template order and apart from each other, hence Start is never below pos.
std::u16string CvxChartTextBuilder::BuildText(int32_t series, int32_t group) {
    CurrentSeries = series;
    CurrentGroup = group;
    // True when a single part covers the template. Its text then keeps a leading colour markup; in
    // a mixed text the markup is cut off and the rest is joined, unless the markup parser returns
    // null and the text stays as it is.
    const bool whole = Parts.size() == 1 && Parts[0]->Start == 0 &&
                       static_cast<size_t>(Parts[0]->End) == Template.size();
    std::u16string result;
    size_t pos = 0;
    for (const auto& part : Parts) {
        result.append(Template, pos, static_cast<size_t>(part->Start) - pos);
        const std::u16string text = part->GetText();
        uint32_t colour = 0;
        const char16_t* rest =
            !whole && !text.empty() && text[0] == u'['
                ? marvane::ParseColorMarkup(text.c_str(), colour)
                : nullptr;
        result += rest ? std::u16string(rest) : text;
        pos = static_cast<size_t>(part->End);
    }
    result.append(Template, pos, std::u16string::npos);
    return result;
}

// Labels have no number and give 0, as do variables the chart kind does not offer, such as the
// ones by group on an XY chart.
double CvxChartTextBuilder::GetVariableValue(int32_t variable) {
    CvxChartBaseImpl& c = *Chart;
    const int32_t s = CurrentSeries, g = CurrentGroup;
    if (c.IsXYChart()) {
        double x, y, z;
        c.GetDataXYZValue(s, g, x, y, z);
        switch (variable) {
            case kChartVarXVal:
                return x;
            case kChartVarYVal:
                return y;
            case kChartVarZVal:
                return z;
            case kChartVarYVal100BySeries: {
                const double total = c.GetSeriesTotal(s);
                return total == 0 ? 0 : z / total;
            }
            case kChartVarYValTotalBySeries:
                return c.GetSeriesTotal(s);
            default:
                return 0;
        }
    }
    const double v = c.GetMatrixValue(s, g);
    // The total at this group of the stack the series belongs to. A series index outside
    // DrawSeries, such as the initial -1, gives 0, and the share below is then 0 as well. A value
    // of 20 in a total of 80 gives 0.25.
    auto groupTotal = [&] {
        const CvxChartSeriesImpl* series =
            s >= 0 && static_cast<size_t>(s) < c.DrawSeries.size() ? c.DrawSeries[s] : nullptr;
        return series ? c.GetStackTotal(c.FindSeriesGroup(series), g) : 0.0;
    };
    switch (variable) {
        case kChartVarYVal:
            return v;
        case kChartVarYVal100ByGroup: {
            const double total = groupTotal();
            return total == 0 ? 0 : v / total;
        }
        case kChartVarYVal100BySeries: {
            const double total = c.GetSeriesTotal(s);
            return total == 0 ? 0 : v / total;
        }
        case kChartVarYValTotalByGroup:
            return groupTotal();
        case kChartVarYValTotalBySeries:
            return c.GetSeriesTotal(s);
        default:
            return 0;
    }
}

// Variables handled alike on both chart kinds are settled first. After that XVal is an axis text
// on an XY chart and the group label on the others, and a variable the kind lacks gives an empty
// text, where GetVariableValue gives 0.
std::u16string CvxChartTextBuilder::GetVariableText(int32_t variable) {
    CvxChartBaseImpl& c = *Chart;
    const int32_t s = CurrentSeries, g = CurrentGroup;
    CvxChartSeriesImpl* series =
        s >= 0 && static_cast<size_t>(s) < c.DrawSeries.size() ? c.DrawSeries[s] : nullptr;
    auto bySeriesFormat = [&](double value) -> std::u16string {
        if (series) return series->GetValueFormat().Format(value);
        return FormatNumber(value, nullptr);
    };
    const double value = GetVariableValue(variable);
    switch (variable) {
        case kChartVarSeriesLabel:
            return c.GetSeriesLabel(s);
        case kChartVarYValTotalBySeries:
            return bySeriesFormat(value);
        case kChartVarYVal100BySeries:
            return FormatNumber(value, kPercentFormat);
        default:
            break;
    }
    if (c.IsXYChart()) {
        switch (variable) {
            case kChartVarXVal:
                return c.XAxis ? c.XAxis->FormatScaleText(value) : bySeriesFormat(value);
            case kChartVarYVal: {
                // A point without a series uses YAxis; if the chosen axis is missing, the value
                // format steps in.
                CvxChartAxisImpl* axis = series && series->ByY2Axis ? c.Y2Axis : c.YAxis;
                return axis ? axis->FormatScaleText(value) : bySeriesFormat(value);
            }
            case kChartVarZVal:
                return bySeriesFormat(value);
            default:
                return {};
        }
    }
    switch (variable) {
        case kChartVarXVal:
        case kChartVarGroupLabel:
            return c.GetGroupLabel(g);
        case kChartVarYVal:
        case kChartVarYValTotalByGroup:
            return bySeriesFormat(value);
        case kChartVarYVal100ByGroup:
            return FormatNumber(value, kPercentFormat);
        default:
            return {};
    }
}

// ---- The engine's builder -----------------------------------------------------------------------

CvxEngineChartTextBuilder::CvxEngineChartTextBuilder(std::u16string templateText,
                                                     CvxChartBaseImpl* chart, CVXReport* report)
    : CvxChartTextBuilder(std::move(templateText), chart), report_(report) {}

// Without a report no name resolves, so parts that use parameters stay as written.
const void* CvxEngineChartTextBuilder::FindParameter(const std::u16string& name) {
    return report_ ? report_->FindParameterByName(name.c_str()) : nullptr;
}

// Here and in the methods below the handle must be one that FindParameter returned and not null,
// as it is cast back unchecked.
std::u16string CvxEngineChartTextBuilder::GetParameterName(const void* handle) {
    return static_cast<const CVXParameter*>(handle)->Name;
}

std::u16string CvxEngineChartTextBuilder::GetParameterDisplayText(const void* handle) {
    return const_cast<CVXParameter*>(static_cast<const CVXParameter*>(handle))->BuildDisplayText();
}

bool CvxEngineChartTextBuilder::IsParameterNull(const void* handle) {
    return const_cast<CVXParameter*>(static_cast<const CVXParameter*>(handle))->IsNull();
}

double CvxEngineChartTextBuilder::GetParameterValue(const void* handle) {
    return const_cast<CVXParameter*>(static_cast<const CVXParameter*>(handle))->GetAsFloat();
}

}  // namespace vexil
