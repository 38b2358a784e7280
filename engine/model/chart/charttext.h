// Chart label and tooltip texts: a template is plain text with embedded parts written
// "[#" expression ":" format "#]"; an expression is arithmetic over chart variables
// (ChartVar(YVal) and the other eight names) and report parameters ({Name} or Name), evaluated by
// the core expression evaluator and shown with the core number formats. A builder parses its
// template once and then builds the text of any (series, group) pair of its chart.
//
// Failure rules: a part that does not parse (an unknown function or variable, a name that is no
// parameter, nothing between the markers) stays in the text as written; division by a total of
// 0 gives 0. Building a text throws only what the chart's data reading throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexil {

class CvxChartBaseImpl;
class CVXReport;
class CvxChartTextExpression;

// Chart variable numbers (the name table kChartVarNames holds their names).
enum VXChartVar : int32_t {
    kChartVarXVal = 1,
    kChartVarYVal = 2,
    kChartVarZVal = 3,
    kChartVarYVal100ByGroup = 4,
    kChartVarYVal100BySeries = 5,
    kChartVarYValTotalByGroup = 6,
    kChartVarYValTotalBySeries = 7,
    kChartVarSeriesLabel = 8,
    kChartVarGroupLabel = 9,
};

class CvxChartTextBuilder {
public:
    CvxChartTextBuilder(std::u16string templateText, CvxChartBaseImpl* chart);
    virtual ~CvxChartTextBuilder();
    CvxChartTextBuilder(const CvxChartTextBuilder&) = delete;
    CvxChartTextBuilder& operator=(const CvxChartTextBuilder&) = delete;

    // Parameters of the builder's report (the handle is opaque; null: no such parameter).
    virtual const void* FindParameter(const std::u16string& name) = 0;
    virtual std::u16string GetParameterName(const void* handle) = 0;
    virtual std::u16string GetParameterDisplayText(const void* handle) = 0;
    virtual bool IsParameterNull(const void* handle) = 0;
    virtual double GetParameterValue(const void* handle) = 0;

    // Splits the template into literal runs and parts; once, before the first BuildText.
    void ParseChartLabelText();
    // The finished text of a series and a group (an XY chart: a point index).
    std::u16string BuildText(int32_t series, int32_t group);

    const std::u16string& GetTemplate() const { return Template; }
    CvxChartBaseImpl* GetChart() const { return Chart; }
    int32_t GetPartCount() const { return static_cast<int32_t>(Parts.size()); }

    // The pair of the text being built; -1 at construction.
    int32_t CurrentSeries = -1;
    int32_t CurrentGroup = -1;

    // A variable's value and text for the current pair.
    double GetVariableValue(int32_t variable);
    std::u16string GetVariableText(int32_t variable);

private:
    std::u16string Template;
    std::vector<std::unique_ptr<CvxChartTextExpression>> Parts;
    CvxChartBaseImpl* Chart;
};

// The engine's builder: the parameters of the report that owns the chart.
class CvxEngineChartTextBuilder : public CvxChartTextBuilder {
public:
    CvxEngineChartTextBuilder(std::u16string templateText, CvxChartBaseImpl* chart,
                              CVXReport* report);
    const void* FindParameter(const std::u16string& name) override;
    std::u16string GetParameterName(const void* handle) override;
    std::u16string GetParameterDisplayText(const void* handle) override;
    bool IsParameterNull(const void* handle) override;
    double GetParameterValue(const void* handle) override;

private:
    CVXReport* report_;
};

}  // namespace vexil
