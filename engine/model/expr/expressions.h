// Report expressions and memo texts. A run-time expression (`CvxRunTimeExpression`) is the
// core evaluator over one report: each name becomes a term that reads a recordset field, a
// parameter or a text box, each call a summary, math or system-variable term. A memo text
// (`CvxMemoText`) is literal text with embedded expressions "[#expression:format#]", each an
// owned `CvxMemoBoxExpression`.
//
// Failures: an unknown name, function or system variable makes the expression invalid (nothing
// thrown); a memo part that does not parse stays literal. Evaluating a math function with the
// wrong number of arguments throws CvxException of text 26514; callers of BuildText report it.
// Argument expressions nested deeper than 64 levels make the outer expression invalid.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/expression.h"
#include "core/format.h"

namespace vexil {

class CVXField;
class CVXParameter;
class CVXReport;
class CVXTextBox;
class CvxRunTimeExpression;

// The term kinds.
enum VXExpTermKind : int32_t {
    kExpTermField = 0,
    kExpTermParameter = 1,
    kExpTermTextBox = 2,
    kExpTermSummary = 3,
    kExpTermMath = 4,
    kExpTermSystemVar = 5,
};

class CvxExpressionField : public marvane::CmvExpFunDecoder {
public:
    explicit CvxExpressionField(int32_t kind) : kind_(kind) {}
    int32_t GetKind() const { return kind_; }
    // The value as CmvDateTime seconds; by default Evaluate read as an OLE date.
    virtual int64_t GetDateTimeValue();
    virtual std::u16string GetDisplayText() = 0;
    virtual std::u16string GetDefaultFormat() { return {}; }
    virtual std::u16string GetExcelFormatText() { return {}; }
    virtual bool IsDateTime() { return false; }
    virtual bool IsTextResult() { return false; }
    virtual bool IsNumeric() { return false; }
    virtual bool IsNull() { return false; }

private:
    int32_t kind_;
};

class CvxExpRecordsetField : public CvxExpressionField {
public:
    explicit CvxExpRecordsetField(CVXField* field) : CvxExpressionField(kExpTermField), field_(field) {}
    double Evaluate() override;
    std::u16string GetSourceText() override;
    int64_t GetDateTimeValue() override;
    std::u16string GetDisplayText() override;
    std::u16string GetDefaultFormat() override;
    std::u16string GetExcelFormatText() override;
    bool IsDateTime() override;
    bool IsNumeric() override;
    bool IsNull() override;
    CVXField* GetField() const { return field_; }

private:
    CVXField* field_;
};

class CvxExpParameterField : public CvxExpressionField {
public:
    explicit CvxExpParameterField(CVXParameter* parameter)
        : CvxExpressionField(kExpTermParameter), parameter_(parameter) {}
    double Evaluate() override;
    std::u16string GetSourceText() override;
    int64_t GetDateTimeValue() override;
    std::u16string GetDisplayText() override;
    std::u16string GetDefaultFormat() override;
    std::u16string GetExcelFormatText() override;
    bool IsDateTime() override;
    bool IsNumeric() override;
    bool IsNull() override;
    CVXParameter* GetParameter() const { return parameter_; }
    // The owner may make the term read a field in place of the parameter (null: the parameter).
    CVXField** BoundFieldPlace() { return &boundField_; }

private:
    CVXParameter* parameter_;
    CVXField* boundField_ = nullptr;
};

class CvxExpTextControlField : public CvxExpressionField {
public:
    explicit CvxExpTextControlField(CVXTextBox* box) : CvxExpressionField(kExpTermTextBox), box_(box) {}
    double Evaluate() override;
    std::u16string GetSourceText() override;
    std::u16string GetDisplayText() override;

private:
    CVXTextBox* box_;
};

class CvxExpSummaryFunField : public CvxExpressionField {
public:
    // `level` is the nesting depth of the expression that holds the term.
    CvxExpSummaryFunField(CVXReport* report, int32_t summaryFun, const std::u16string& argumentText,
                          int32_t level);
    ~CvxExpSummaryFunField() override;
    double Evaluate() override;
    std::u16string GetSourceText() override;
    std::u16string GetDisplayText() override;
    std::u16string GetDefaultFormat() override;
    std::u16string GetExcelFormatText() override;
    bool IsDateTime() override;
    bool IsTextResult() override;
    bool IsNumeric() override { return true; }
    // False when an argument was nested too deeply to parse.
    bool IsUsable() const { return usable_; }

    int32_t N = 0;
    double ResultValue = 0;
    std::u16string ResultText;
    int32_t SummaryFun;
    std::unique_ptr<CvxRunTimeExpression> Argument;
    CVXField* DisplayField = nullptr;
    CVXField* ValueField = nullptr;

private:
    // The single field the argument consists of, else null.
    CVXField* SingleArgumentField() const;
    bool usable_ = true;
};

class CvxExpMathFunField : public CvxExpressionField {
public:
    CvxExpMathFunField(CVXReport* report, int32_t mathFun, const std::u16string& argumentText,
                       int32_t level);
    ~CvxExpMathFunField() override;
    double Evaluate() override;
    std::u16string GetSourceText() override;
    std::u16string GetDisplayText() override { return {}; }
    std::u16string GetDefaultFormat() override;
    std::u16string GetExcelFormatText() override;
    bool IsNumeric() override { return true; }
    bool IsUsable() const { return usable_; }

    int32_t MathFun;
    std::vector<std::unique_ptr<CvxRunTimeExpression>> Arguments;

private:
    CVXField* SingleArgumentField() const;
    bool usable_ = true;
};

class CvxExpSystemVarField : public CvxExpressionField {
public:
    CvxExpSystemVarField(int32_t systemVar, int32_t index, CVXReport* report)
        : CvxExpressionField(kExpTermSystemVar), systemVar_(systemVar), index_(index), report_(report) {}
    double Evaluate() override;
    std::u16string GetSourceText() override;
    std::u16string GetDisplayText() override;
    bool IsDateTime() override;
    bool IsTextResult() override;
    bool IsNumeric() override;
    int32_t GetSystemVar() const { return systemVar_; }
    int32_t GetIndex() const { return index_; }

private:
    int32_t systemVar_;
    int32_t index_;
    CVXReport* report_;
};

// The math functions' number for a name (ASCII case ignored); -1 when unknown.
int32_t FindMathFunction(const std::u16string& name);
const char16_t* MathFunctionName(int32_t mathFun);

// An expression over one report.
class CvxRunTimeExpression : public marvane::CmvExpression {
public:
    // Parses the text; `level` counts the argument expressions around this one.
    CvxRunTimeExpression(CVXReport* report, const std::u16string& text, int32_t level = 0);
    ~CvxRunTimeExpression() override;

    marvane::CmvExpFunDecoder* CreateFunctionTerm(const std::u16string& name,
                                                  const std::u16string& argumentText) override;
    marvane::CmvExpFunDecoder* CreateNameTerm(const std::u16string& name) override;
    CvxExpressionField* CreateFieldTerm(const std::u16string& name);

    // Whether a field or parameter the expression reads is null.
    bool HasNullOperand();
    // The single term's display text, else the value in fixed notation with nine decimals.
    std::u16string EvaluateToText();
    // The term when the expression is one term and nothing else (no leading minus).
    CvxExpressionField* GetSingleTerm() const;

    const std::u16string& GetText() const { return text_; }
    const std::vector<std::unique_ptr<CvxExpressionField>>& GetTerms() const { return terms_; }
    CVXReport* GetReport() const { return report_; }
    // A call nested deeper than the bound was met while parsing.
    bool IsTooDeep() const { return tooDeep_; }

protected:
    void SetText(const std::u16string& text) { text_ = text; }
    // Parses the text; the derived part calls it once its members stand.
    void ParseText();
    // Each newly created term passes here.
    virtual void NoteTerm(CvxExpressionField*) {}

private:
    CvxExpressionField* Keep(std::unique_ptr<CvxExpressionField> term);

    std::u16string text_;
    CVXReport* report_;
    int32_t level_;
    bool tooDeep_ = false;
    std::vector<std::unique_ptr<CvxExpressionField>> terms_;
};

// One "[#expression:format#]" of a memo text.
class CvxMemoBoxExpression : public CvxRunTimeExpression {
public:
    CvxMemoBoxExpression(CVXReport* report, std::vector<CvxExpressionField*>* memoTerms,
                         const std::u16string& memoText, size_t start, size_t end);
    ~CvxMemoBoxExpression() override;

    std::u16string GetText();
    std::u16string GetExcelFormatText();

    size_t GetStart() const { return start_; }
    size_t GetEnd() const { return end_; }
    const std::u16string& GetFormat() const { return format_; }
    bool HasDateTimeFormat() const { return dateFormat_ != nullptr; }

protected:
    void NoteTerm(CvxExpressionField* term) override;

private:
    size_t start_;
    size_t end_;
    std::u16string format_;
    std::vector<CvxExpressionField*>* memoTerms_;
    std::unique_ptr<marvane::DateTimeFormat> dateFormat_;
    marvane::NumericFormat numericFormat_;
};

// What a summary term offers to the owner that feeds it.
struct VXSummaryDescriptor {
    int32_t N = 0;
    int32_t function = 0;
    double* resultValue = nullptr;
    std::u16string* resultText = nullptr;
    CvxRunTimeExpression* argument = nullptr;
    CVXField* displayField = nullptr;
};

class CvxMemoText {
public:
    CvxMemoText() = default;
    CvxMemoText(const CvxMemoText&) = delete;
    CvxMemoText& operator=(const CvxMemoText&) = delete;
    ~CvxMemoText();

    void Parse(const std::u16string& text, CVXReport* report);
    std::u16string BuildText();
    void Clear();
    bool UsesPageNumbers() const;
    // Exactly one part spanning the whole text.
    bool IsSingleExpression() const;

    void CollectFieldTerms(std::vector<CVXField*>& fields) const;
    void CollectParameterTerms(std::vector<CVXParameter*>& parameters,
                               std::vector<CVXField**>& boundFieldPlaces) const;
    void CollectSummaryTerms(std::vector<VXSummaryDescriptor>& summaries,
                             std::vector<CVXField**>& valueFieldPlaces) const;

    const std::u16string& GetText() const { return text_; }
    const std::vector<CvxExpressionField*>& GetTerms() const { return terms_; }
    const std::vector<std::unique_ptr<CvxMemoBoxExpression>>& GetParts() const { return parts_; }

private:
    std::u16string text_;
    std::vector<CvxExpressionField*> terms_;
    std::vector<std::unique_ptr<CvxMemoBoxExpression>> parts_;
};

// Rewrites every "[#{oldName}#]" of a memo text to "[#{newName}#]"; the empty text when none.
std::u16string ReplaceNameInMemoText(const std::u16string& memoText, const std::u16string& oldName,
                                     const std::u16string& newName);

}  // namespace vexil
