// Expression terms, run-time expressions and memo texts.
#include "engine/model/expr/expressions.h"

#include <cmath>
#include <cstdio>

#include "core/datetime.h"
#include "core/exceptions.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enumnames.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/expr/summaries.h"
#include "engine/model/values/valuetexts.h"
#include "include/vexil/enums.h"

namespace vexil {
namespace {

using marvane::CmvExpressionToken;

// Argument expressions nested deeper than this make the outer expression invalid.
constexpr int32_t kMaxNesting = 64;

// The numbers are the positions in kMathNames and the case labels in CvxExpMathFunField::Evaluate,
// so a new function has to be added in all three places. The null entry ends the table.
const marvane::ValueTableEntry kMathFunctions[] = {
    {"round45", 0}, {"round465", 1}, {"abs", 2},       {"acos", 3},      {"asin", 4},
    {"atan", 5},    {"atan2", 6},    {"ceil", 7},      {"cos", 8},       {"exp", 9},
    {"floor", 10},  {"log", 11},     {"maxArray", 12}, {"minArray", 13}, {"pow", 14},
    {"round", 15},  {"sin", 16},     {"sqrt", 17},     {"tan", 18},      {nullptr, 0},
};

// Indexed by function number to turn a term back into text; the order must follow the numbers
// above.
const char16_t* const kMathNames[] = {u"round45", u"round465", u"abs",   u"acos",     u"asin",
                                      u"atan",    u"atan2",    u"ceil",  u"cos",      u"exp",
                                      u"floor",   u"log",      u"maxArray", u"minArray", u"pow",
                                      u"round",   u"sin",      u"sqrt",  u"tan"};

// Splits an argument list at the commas outside parentheses; empty pieces are dropped.
std::vector<std::u16string> SplitArguments(const std::u16string& text) {
    // "a, pow(b,2),,c" gives "a", "pow(b,2)" and "c": the comma inside the parentheses is kept and
    // the empty piece is dropped. A stray ")" does not take the depth below zero, so later commas
    // still split.
    std::vector<std::u16string> out;
    std::u16string piece;
    int depth = 0;
    auto flush = [&] {
        marvane::TrimSpaces(piece);
        if (!piece.empty()) out.push_back(piece);
        piece.clear();
    };
    for (char16_t c : text) {
        if (c == u'(') ++depth;
        if (c == u')' && depth > 0) --depth;
        if (c == u',' && depth == 0) {
            flush();
            continue;
        }
        piece += c;
    }
    // The last argument has no comma after it and is stored only by this call.
    flush();
    return out;
}

int64_t OleToSeconds(double value) {
    return marvane::OleDateToDateTimeValue(value);
}

std::u16string FormatDate(const marvane::DateTimeFormat& format, int64_t seconds) {
    marvane::CmvDateTime dt;
    dt.SetValue(seconds);
    return format.Format(dt);
}

// The text after a leading colour markup; the text itself without one.
std::u16string StripColorMarkup(const std::u16string& text) {
    // Nine is the length of the marker, so only a text that begins with it matches.
    // "[_color#=X]12" gives "12"; without a closing bracket the text is returned whole.
    if (text.compare(0, 9, u"[_color#=") == 0) {
        size_t close = text.find(u']');
        if (close != std::u16string::npos) return text.substr(close + 1);
    }
    return text;
}

}  // namespace

// ---- Terms ------------------------------------------------------------------------------------

int64_t CvxExpressionField::GetDateTimeValue() {
    // By default a term's number is read as an OLE date. Field and parameter terms override this
    // to read the date from their source directly.
    return OleToSeconds(Evaluate());
}

double CvxExpRecordsetField::Evaluate() {
    // A null counts as 0 so that arithmetic can go on; callers that must tell the two apart ask
    // IsNull.
    return field_->IsNull() ? 0 : field_->GetAsFloat();
}
std::u16string CvxExpRecordsetField::GetSourceText() {
    return field_->Name;
}
int64_t CvxExpRecordsetField::GetDateTimeValue() {
    return field_->IsNull() ? 0 : field_->GetAsDateTime();
}
std::u16string CvxExpRecordsetField::GetDisplayText() {
    return field_->BuildDisplayText();
}
std::u16string CvxExpRecordsetField::GetDefaultFormat() {
    return field_->Format;
}
std::u16string CvxExpRecordsetField::GetExcelFormatText() {
    return field_->GetHelper() ? field_->GetHelper()->GetExcelFormatText() : std::u16string();
}
bool CvxExpRecordsetField::IsDateTime() {
    return field_->GetFieldType() == kFieldDateTime;
}
bool CvxExpRecordsetField::IsNumeric() {
    int32_t t = field_->GetFieldType();
    return t == kFieldInteger || t == kFieldFloat || t == kFieldCurrency;
}
bool CvxExpRecordsetField::IsNull() {
    return field_->IsNull();
}

double CvxExpParameterField::Evaluate() {
    // A bound field, once set through the place that CollectParameterTerms hands out, takes over
    // the value, the text and the null state. The format and the data type still come from the
    // parameter.
    if (boundField_) return boundField_->IsNull() ? 0 : boundField_->GetAsFloat();
    return parameter_->GetAsFloat();
}
std::u16string CvxExpParameterField::GetSourceText() {
    return parameter_->Name;
}
int64_t CvxExpParameterField::GetDateTimeValue() {
    if (boundField_) return boundField_->IsNull() ? 0 : boundField_->GetAsDateTime();
    return parameter_->GetAsDateTime();
}
std::u16string CvxExpParameterField::GetDisplayText() {
    return boundField_ ? boundField_->BuildDisplayText() : parameter_->BuildDisplayText();
}
std::u16string CvxExpParameterField::GetDefaultFormat() {
    return parameter_->Format;
}
std::u16string CvxExpParameterField::GetExcelFormatText() {
    return parameter_->GetExcelFormatText();
}
bool CvxExpParameterField::IsDateTime() {
    return parameter_->DataType == vxptDateTime;
}
bool CvxExpParameterField::IsNumeric() {
    return parameter_->IsPlainNumber();
}
bool CvxExpParameterField::IsNull() {
    return boundField_ ? boundField_->IsNull() : parameter_->IsNull();
}

double CvxExpTextControlField::Evaluate() {
    // A control named in an expression contributes the number of its current content, while its
    // display text is calculated afresh.
    return box_->GetNumericValue();
}
std::u16string CvxExpTextControlField::GetSourceText() {
    return box_->Name;
}
std::u16string CvxExpTextControlField::GetDisplayText() {
    return box_->CalcDisplayText();
}

CvxExpSummaryFunField::CvxExpSummaryFunField(CVXReport* report, int32_t summaryFun,
                                             const std::u16string& argumentText, int32_t level)
    : CvxExpressionField(kExpTermSummary), SummaryFun(summaryFun) {
    // For functions other than these four the whole text, commas included, is the argument.
    std::u16string argument = argumentText;
    if (summaryFun == vxsfMinN || summaryFun == vxsfMaxN || summaryFun == vxsfMin ||
        summaryFun == vxsfMax) {
        // The second piece is a count for MinN and MaxN and a field name for Min and Max. With
        // vxsfMinN the text "Price, 3" gives the argument "Price" and N = 3; with vxsfMin the text
        // "Price, Name" makes Name the field to display. Further pieces are ignored.
        std::vector<std::u16string> pieces = SplitArguments(argumentText);
        argument = pieces.empty() ? std::u16string() : pieces[0];
        if (pieces.size() > 1) {
            if (summaryFun == vxsfMinN || summaryFun == vxsfMaxN)
                N = marvane::StrToInt(pieces[1].c_str());
            else if (report)
                DisplayField = report->FindDetailField(pieces[1].c_str());
        }
    }
    // The level grows by one with each argument, which is what lets CreateFunctionTerm stop
    // runaway nesting.
    Argument = std::make_unique<CvxRunTimeExpression>(report, argument, level + 1);
    // An argument cut off by the nesting bound spoils the whole expression; an empty or
    // unknown argument only gives 0.
    usable_ = !Argument->IsTooDeep();
}
CvxExpSummaryFunField::~CvxExpSummaryFunField() = default;

double CvxExpSummaryFunField::Evaluate() {
    // A value field takes precedence over ResultValue. Both are filled from outside, through the
    // pointers that CollectSummary hands out.
    if (ValueField) return ValueField->IsNull() ? 0 : ValueField->GetAsFloat();
    return ResultValue;
}

std::u16string CvxExpSummaryFunField::GetSourceText() {
    const char16_t* name = LookupEnumName(SummaryFun, kVXSummaryFunNames);
    std::u16string text = name ? name : u"";
    text += u'(';
    text += Argument ? Argument->GetText() : std::u16string();
    // The second argument is written back in the form the constructor reads, so that the text
    // parses to an equal term: N = 3 over Price ends in "(Price,3)".
    if (SummaryFun == vxsfMinN || SummaryFun == vxsfMaxN) {
        text += u',';
        text += marvane::AsciiToUtf16(std::to_string(N).c_str());
    } else if ((SummaryFun == vxsfMin || SummaryFun == vxsfMax) && DisplayField) {
        text += u',';
        text += DisplayField->Name;
    }
    text += u')';
    return text;
}

std::u16string CvxExpSummaryFunField::GetDisplayText() {
    if (ValueField) return ValueField->IsNull() ? std::u16string() : ValueField->GetAsString();
    return ResultText;
}

CVXField* CvxExpSummaryFunField::SingleArgumentField() const {
    // Gives a field only if the argument is that field alone and not negated. The format and type
    // of "Price" can be passed on to the summary, those of "Price*2" cannot.
    if (!Argument) return nullptr;
    CvxExpressionField* t = Argument->GetSingleTerm();
    return t && t->GetKind() == kExpTermField ? static_cast<CvxExpRecordsetField*>(t)->GetField()
                                              : nullptr;
}

std::u16string CvxExpSummaryFunField::GetDefaultFormat() {
    // Only a numeric summary has a result of the same kind as its field, so the others have no
    // default format.
    CVXField* f = IsNumericSummaryFun(SummaryFun) ? SingleArgumentField() : nullptr;
    return f ? f->Format : std::u16string();
}
std::u16string CvxExpSummaryFunField::GetExcelFormatText() {
    CVXField* f = IsNumericSummaryFun(SummaryFun) ? SingleArgumentField() : nullptr;
    return f && f->GetHelper() ? f->GetHelper()->GetExcelFormatText() : std::u16string();
}
bool CvxExpSummaryFunField::IsDateTime() {
    CVXField* f = IsNumericSummaryFun(SummaryFun) ? SingleArgumentField() : nullptr;
    return f && f->GetFieldType() == kFieldDateTime;
}
bool CvxExpSummaryFunField::IsTextResult() {
    // Min and Max with a display field show that field's text instead of the extreme value, which
    // makes their result a text.
    return SummaryFun == vxsfStrMin || SummaryFun == vxsfStrMax || SummaryFun == vxsfJoin ||
           SummaryFun == vxsfJoinUnique || DisplayField != nullptr;
}

CvxExpMathFunField::CvxExpMathFunField(CVXReport* report, int32_t mathFun,
                                       const std::u16string& argumentText, int32_t level)
    : CvxExpressionField(kExpTermMath), MathFun(mathFun) {
    // Every argument is an expression of its own, one level deeper. A single one cut off by the
    // nesting bound makes the whole term unusable.
    for (const std::u16string& piece : SplitArguments(argumentText)) {
        Arguments.push_back(std::make_unique<CvxRunTimeExpression>(report, piece, level + 1));
        if (Arguments.back()->IsTooDeep()) usable_ = false;
    }
}
CvxExpMathFunField::~CvxExpMathFunField() = default;

double CvxExpMathFunField::Evaluate() {
    // The count is checked before any argument is read, since Arguments[0] must exist below. Empty
    // pieces were dropped on splitting, so pow with "2," has one argument and throws.
    size_t n = Arguments.size();
    bool countOk;
    switch (MathFun) {
        case 0: case 1: case 6: case 14: countOk = n == 2; break;
        case 12: case 13: countOk = n >= 2; break;
        default: countOk = n == 1; break;
    }
    if (!countOk) {
        std::u16string name = MathFunctionName(MathFun);
        throw marvane::CvxException(26514, name.c_str(), 64);
    }
    double a = Arguments[0]->Calculate();
    // The second argument is calculated once, here; the loop for the largest and smallest value
    // uses b again instead of evaluating it twice.
    double b = n > 1 ? Arguments[1]->Calculate() : 0;
    switch (MathFun) {
        // The cast cuts the number of digits towards zero, so 2.9 means two digits.
        case 0: return marvane::RoundHalfUp(a, static_cast<int>(b));
        case 1: return marvane::RoundHalfToEven(a, static_cast<int>(b));
        case 2: return std::fabs(a);
        // Arguments outside a function's domain raise no exception here: the library's result,
        // such as NaN for acos of 2, is returned as it is.
        case 3: return std::acos(a);
        case 4: return std::asin(a);
        case 5: return std::atan(a);
        case 6: return std::atan2(a, b);
        case 7: return std::ceil(a);
        case 8: return std::cos(a);
        case 9: return std::exp(a);
        case 10: return std::floor(a);
        case 11: return std::log(a);
        case 12:
        case 13: {
            // One loop serves both functions. For 3, 7, 5 the largest value goes from 3 to 7 and
            // stays there, and the smallest stays at 3.
            double best = a;
            for (size_t i = 1; i < n; ++i) {
                double v = i == 1 ? b : Arguments[i]->Calculate();
                if (MathFun == 12 ? v > best : v < best) best = v;
            }
            return best;
        }
        case 14: return std::pow(a, b);
        case 15: return marvane::RoundHalfUp(a, 0);
        case 16: return std::sin(a);
        case 17: return std::sqrt(a);
        case 18: return std::tan(a);
        default: return 0;
    }
}

std::u16string CvxExpMathFunField::GetSourceText() {
    const char16_t* name = MathFunctionName(MathFun);
    // An unknown number gives an empty name and not a null pointer, so reading the first character
    // is allowed.
    if (!*name) return {};
    std::u16string text = name;
    text += u'(';
    for (size_t i = 0; i < Arguments.size(); ++i) {
        if (i) text += u',';
        text += Arguments[i]->GetText();
    }
    text += u')';
    return text;
}

CVXField* CvxExpMathFunField::SingleArgumentField() const {
    // Abs of Price can take over the format of Price, but round45 of Price with 2 digits has two
    // arguments and gets no default format.
    if (Arguments.size() != 1) return nullptr;
    CvxExpressionField* t = Arguments[0]->GetSingleTerm();
    return t && t->GetKind() == kExpTermField ? static_cast<CvxExpRecordsetField*>(t)->GetField()
                                              : nullptr;
}
std::u16string CvxExpMathFunField::GetDefaultFormat() {
    CVXField* f = SingleArgumentField();
    return f ? f->Format : std::u16string();
}
std::u16string CvxExpMathFunField::GetExcelFormatText() {
    CVXField* f = SingleArgumentField();
    return f && f->GetHelper() ? f->GetHelper()->GetExcelFormatText() : std::u16string();
}

double CvxExpSystemVarField::Evaluate() {
    // A term made without a report has no page or bookmark state to read and counts as 0.
    return report_ ? report_->GetSystemVarValue(systemVar_, index_) : 0;
}
std::u16string CvxExpSystemVarField::GetSourceText() {
    const char16_t* name = LookupEnumName(systemVar_, kVXSystemVarTypeNames);
    if (!name) return {};
    return u"SystemVar(" + std::u16string(name) + u")";
}
std::u16string CvxExpSystemVarField::GetDisplayText() {
    return report_ ? report_->GetBookmarkText(index_) : std::u16string();
}
bool CvxExpSystemVarField::IsDateTime() {
    return systemVar_ == vxsvCurrentDateTime;
}
bool CvxExpSystemVarField::IsTextResult() {
    return systemVar_ == vxsvBookmarkText;
}
bool CvxExpSystemVarField::IsNumeric() {
    // Every variable except the current date and time and the bookmark text counts as a number.
    return systemVar_ != vxsvCurrentDateTime && systemVar_ != vxsvBookmarkText;
}

int32_t FindMathFunction(const std::u16string& name) {
    int32_t value = -1;
    return marvane::FindNamedValue(name.c_str(), kMathFunctions, value) ? value : -1;
}

const char16_t* MathFunctionName(int32_t mathFun) {
    // The bound 19 is the number of entries in kMathNames and has to grow with it.
    return mathFun >= 0 && mathFun < 19 ? kMathNames[mathFun] : u"";
}

// ---- Run-time expression ----------------------------------------------------------------------

CvxRunTimeExpression::CvxRunTimeExpression(CVXReport* report, const std::u16string& text,
                                           int32_t level)
    : text_(text), report_(report), level_(level) {
    ParseText();
}

CvxRunTimeExpression::~CvxRunTimeExpression() = default;

void CvxRunTimeExpression::ParseText() {
    // The tokens hold bare pointers to the terms owned here, so tokens from an earlier parse must
    // not be used once the terms are cleared; Parse follows at once.
    terms_.clear();
    tooDeep_ = false;
    Parse(text_.c_str());
}

CvxExpressionField* CvxRunTimeExpression::Keep(std::unique_ptr<CvxExpressionField> term) {
    // The expression owns the term and gives out a bare pointer. It stays valid as the vector
    // grows, because only the owning pointers move.
    terms_.push_back(std::move(term));
    NoteTerm(terms_.back().get());
    return terms_.back().get();
}

marvane::CmvExpFunDecoder* CvxRunTimeExpression::CreateFunctionTerm(const std::u16string& name,
                                                                   const std::u16string& argumentText) {
    // The outermost expression has level 0, so function calls are accepted in levels 0 to 63. A
    // call at level 64 marks its expression as too deep, and each enclosing term then reports
    // itself unusable until the mark reaches the outermost expression.
    if (level_ >= kMaxNesting) {
        tooDeep_ = true;
        return nullptr;
    }
    int32_t fun = 0;
    // Summary names are tried first, then SystemVar, then the math functions, so a name found in
    // an earlier group hides the same name in a later one.
    if (LookupEnumValue(name, fun, kVXSummaryFunNames)) {
        auto term = std::make_unique<CvxExpSummaryFunField>(report_, fun, argumentText, level_);
        // The term is dropped before Keep, so neither this expression nor a memo's term list ever
        // holds it.
        if (!term->IsUsable()) {
            tooDeep_ = true;
            return nullptr;
        }
        return Keep(std::move(term));
    }
    if (marvane::EqualAsciiNoCase(name, u"SystemVar")) {
        std::u16string varName, indexText;
        marvane::SplitAtFirstChar(argumentText.c_str(), u',', varName, indexText);
        marvane::TrimSpaces(varName);
        marvane::TrimSpaces(indexText);
        // The index is optional: "X" means index 1 and "X, 3" means index 3.
        int32_t index = indexText.empty() ? 1 : marvane::StrToInt(indexText.c_str());
        int32_t var = 0;
        if (!LookupEnumValue(varName, var, kVXSystemVarTypeNames)) return nullptr;
        // The report is told only after the variable name has been recognised, so a misspelt name
        // leaves no trace there.
        if (report_) report_->NoteSystemVarUse(var, index);
        return Keep(std::make_unique<CvxExpSystemVarField>(var, index, report_));
    }
    int32_t math = FindMathFunction(name);
    if (math >= 0) {
        auto term = std::make_unique<CvxExpMathFunField>(report_, math, argumentText, level_);
        if (!term->IsUsable()) {
            tooDeep_ = true;
            return nullptr;
        }
        return Keep(std::move(term));
    }
    return nullptr;
}

marvane::CmvExpFunDecoder* CvxRunTimeExpression::CreateNameTerm(const std::u16string& name) {
    return CreateFieldTerm(name);
}

CvxExpressionField* CvxRunTimeExpression::CreateFieldTerm(const std::u16string& name) {
    if (!report_ || name.empty()) return nullptr;
    // Braces stand for a parameter and nothing else. If no parameter has that name, the search
    // ends here and does not go on to fields or controls.
    if (name.size() >= 2 && name.front() == u'{' && name.back() == u'}') {
        std::u16string inner = name.substr(1, name.size() - 2);
        CVXParameter* p = report_->FindParameterByName(inner.c_str());
        return p ? Keep(std::make_unique<CvxExpParameterField>(p)) : nullptr;
    }
    // A bare name is looked up among the detail fields, then the parameters, then the controls. A
    // parameter with the same name as a field can therefore be reached only in braces.
    if (CVXField* f = report_->FindDetailField(name.c_str()))
        return Keep(std::make_unique<CvxExpRecordsetField>(f));
    if (CVXParameter* p = report_->FindParameterByName(name.c_str()))
        return Keep(std::make_unique<CvxExpParameterField>(p));
    if (CVXControl* c = report_->FindControlByName(name.c_str())) {
        // Only controls that show text have a value to use in an expression; the name of any other
        // control counts as unknown.
        switch (c->GetControlType()) {
            case vxctStaticBox:
            case vxctSystemVarBox:
            case vxctFieldBox:
            case vxctSummaryBox:
            case vxctMemoBox:
                return Keep(std::make_unique<CvxExpTextControlField>(c->AsTextBox()));
            default:
                break;
        }
    }
    return nullptr;
}

CvxExpressionField* CvxRunTimeExpression::GetSingleTerm() const {
    const auto& t = tokens();
    // A negated term is refused because callers use the term's own text, field or format, where
    // the sign would be lost.
    if (!IsValid() || t.size() != 1 || t[0].negate) return nullptr;
    if (t[0].kind != CmvExpressionToken::kName && t[0].kind != CmvExpressionToken::kFunction)
        return nullptr;
    return static_cast<CvxExpressionField*>(t[0].term);
}

bool CvxRunTimeExpression::HasNullOperand() {
    // This covers the terms of this expression itself; those in a function's argument belong to
    // the argument's own expression.
    for (const auto& t : terms_)
        if (t->IsNull()) return true;
    return false;
}

std::u16string CvxRunTimeExpression::EvaluateToText() {
    // A lone term gives its own text, so names and dates stay readable. Anything else becomes a
    // number with nine decimals: 1.5 gives "1.500000000".
    if (CvxExpressionField* t = GetSingleTerm()) return t->GetDisplayText();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9f", Calculate());
    return marvane::AsciiToUtf16(buffer);
}

// ---- Memo part --------------------------------------------------------------------------------

CvxMemoBoxExpression::CvxMemoBoxExpression(CVXReport* report,
                                           std::vector<CvxExpressionField*>* memoTerms,
                                           const std::u16string& memoText, size_t start, size_t end)
    : CvxRunTimeExpression(report, std::u16string(), 0),
      start_(start),
      end_(end),
      memoTerms_(memoTerms) {
    // The bounds include both two-character markers, hence the shift by 2 and the length less 4;
    // CvxMemoText::Parse makes sure that the markers do not overlap.
    std::u16string inner = memoText.substr(start + 2, end - start - 4);
    std::u16string expression = inner;
    SplitExpressionFormat(inner, expression, format_);
    // The base class was constructed with an empty text, and the real parse waits until here. Only
    // now do memoTerms_ and this class's NoteTerm exist for the terms to be added to the memo's
    // list.
    SetText(expression);
    ParseText();
    // An invalid part needs no format, since the memo discards it.
    if (!IsValid()) return;
    const auto& t = tokens();
    // Unlike GetSingleTerm this accepts a negated term, so a lone date keeps its date format even
    // with a sign.
    CvxExpressionField* single = t.size() == 1 && (t[0].kind == CmvExpressionToken::kName ||
                                                   t[0].kind == CmvExpressionToken::kFunction)
                                     ? static_cast<CvxExpressionField*>(t[0].term)
                                     : nullptr;
    // Only functions inherit a format. A plain name without one keeps it empty, which tells
    // GetText to use the term's own display text.
    if (single && t[0].kind == CmvExpressionToken::kFunction && !t[0].negate && format_.empty())
        format_ = single->GetDefaultFormat();
    bool dateTime = false;
    if (single && single->IsDateTime()) {
        dateTime = true;
    } else if (!format_.empty() && format_[0] != u'!') {
        bool sawDate = false;
        bool numeric = false;
        // The format decides when the term does not. "yyyy-MM-dd" has date letters and no number
        // sign, so it is a date format; "0 m" stops at the "0" and is numeric in spite of its "m".
        for (char16_t c : format_) {
            if (c == u'#' || c == u'$' || c == u'0' || c == u'e') {
                numeric = true;
                break;
            }
            if (std::u16string_view(u"yMdHhmst").find(c) != std::u16string_view::npos) sawDate = true;
        }
        dateTime = !numeric && sawDate;
    }
    // Just one of the two formatters is set up, and a null dateFormat_ is what later marks the
    // part as numeric.
    if (dateTime) {
        dateFormat_ = std::make_unique<marvane::DateTimeFormat>();
        dateFormat_->SetFormat(format_.c_str());
    } else {
        numericFormat_.SetFormat(format_.c_str());
    }
}

CvxMemoBoxExpression::~CvxMemoBoxExpression() = default;

void CvxMemoBoxExpression::NoteTerm(CvxExpressionField* term) {
    // The list is shared by all parts of the memo. Terms inside function arguments are not added,
    // because those arguments are plain run-time expressions; the collecting methods go down into
    // them.
    if (memoTerms_) memoTerms_->push_back(term);
}

std::u16string CvxMemoBoxExpression::GetText() {
    const auto& t = tokens();
    // A lone term without a sign can give a text, a date or nothing at all. Every other expression
    // is first calculated to a number.
    if (t.size() == 1 && !t[0].negate && t[0].term) {
        auto* term = static_cast<CvxExpressionField*>(t[0].term);
        if (t[0].kind == CmvExpressionToken::kFunction) {
            if (term->GetKind() == kExpTermSummary) {
                int32_t fun = static_cast<CvxExpSummaryFunField*>(term)->SummaryFun;
                // Joined texts come before the date and number cases, because here the format
                // applies to the joining and not to a value.
                if (fun == vxsfJoin || fun == vxsfJoinUnique)
                    return FormatJoinText(term->GetDisplayText(), format_);
            }
            if (dateFormat_) return FormatDate(*dateFormat_, OleToSeconds(term->Evaluate()));
            if (!term->IsTextResult()) return numericFormat_.Format(term->Evaluate());
            return term->GetDisplayText();
        }
        // With a format, a null has to be caught first: Evaluate would turn it into 0 and the memo
        // would show a formatted zero instead of nothing.
        if (!format_.empty()) {
            if (term->IsNull()) return {};
            if (dateFormat_) return FormatDate(*dateFormat_, term->GetDateTimeValue());
            return numericFormat_.Format(term->Evaluate());
        }
        return term->GetDisplayText();
    }
    double value = Calculate();
    if (dateFormat_) return FormatDate(*dateFormat_, OleToSeconds(value));
    return numericFormat_.Format(value);
}

std::u16string CvxMemoBoxExpression::GetExcelFormatText() {
    const auto& t = tokens();
    if (t.size() == 1 && !t[0].negate && t[0].kind == CmvExpressionToken::kName && format_.empty() &&
        memoTerms_ && !memoTerms_->empty())
        return memoTerms_->front()->GetExcelFormatText();
    return numericFormat_.GetExcelFormatText();
}

// ---- Memo text --------------------------------------------------------------------------------

CvxMemoText::~CvxMemoText() = default;

void CvxMemoText::Clear() {
    text_.clear();
    // These are bare pointers to terms that the parts own, so the two lists are always emptied
    // together.
    terms_.clear();
    parts_.clear();
}

void CvxMemoText::Parse(const std::u16string& text, CVXReport* report) {
    Clear();
    text_ = text;
    if (text_.size() < 2) return;
    size_t pos = 0;
    while (pos + 2 <= text_.size()) {
        size_t open = text_.find(u"[#", pos);
        if (open == std::u16string::npos) break;
        // The search starts after the opening marker, so the "#" of "[#]" is not used twice. This
        // keeps every part at least four characters long, as the part's constructor needs.
        size_t close = text_.find(u"#]", open + 2);
        if (close == std::u16string::npos) break;
        size_t end = close + 2;
        // A part adds its terms to the shared list while it is being constructed, before its
        // validity is known, so the old size is kept for taking them back.
        size_t termsBefore = terms_.size();
        auto part = std::make_unique<CvxMemoBoxExpression>(report, &terms_, text_, open, end);
        if (part->IsValid()) {
            parts_.push_back(std::move(part));
        } else {
            // The terms of an invalid part go away with it at the end of this pass, so their
            // pointers are removed first. The part's text is kept, since BuildText copies whatever
            // lies between the valid parts.
            terms_.resize(termsBefore);
        }
        pos = end;
    }
}

bool CvxMemoText::IsSingleExpression() const {
    return parts_.size() == 1 && parts_[0]->GetStart() == 0 && parts_[0]->GetEnd() == text_.size();
}

std::u16string CvxMemoText::BuildText() {
    bool single = IsSingleExpression();
    std::u16string out;
    size_t last = 0;
    for (const auto& part : parts_) {
        out.append(text_, last, part->GetStart() - last);
        std::u16string piece = part->GetText();
        // A leading colour markup is kept only if the expression makes up the whole text. Within
        // other text it would appear as characters in the middle of the line, so it is cut off.
        out += single ? piece : StripColorMarkup(piece);
        last = part->GetEnd();
    }
    // Copies the rest after the last part, or the whole text if there are no parts.
    out.append(text_, last, std::u16string::npos);
    return out;
}

bool CvxMemoText::UsesPageNumbers() const {
    for (CvxExpressionField* t : terms_) {
        // The kind is tested before the cast, since the list mixes all kinds of terms.
        if (t->GetKind() != kExpTermSystemVar) continue;
        int32_t v = static_cast<CvxExpSystemVarField*>(t)->GetSystemVar();
        if (v == vxsvPageCount || v == vxsvPageNumber) return true;
    }
    return false;
}

namespace {

void CollectFields(const std::vector<std::unique_ptr<CvxExpressionField>>& terms,
                   std::vector<CVXField*>& fields) {
    for (const auto& t : terms) {
        if (t->GetKind() == kExpTermField) {
            fields.push_back(static_cast<CvxExpRecordsetField*>(t.get())->GetField());
        } else if (t->GetKind() == kExpTermSummary) {
            auto* s = static_cast<CvxExpSummaryFunField*>(t.get());
            // The fields a summary works on stand inside its argument, so the search goes down
            // into it, through summaries nested in summaries as well. A field used twice is listed
            // twice.
            if (s->Argument) CollectFields(s->Argument->GetTerms(), fields);
        }
    }
}

void CollectSummary(CvxExpressionField* t, std::vector<VXSummaryDescriptor>& summaries,
                    std::vector<CVXField**>& places) {
    if (t->GetKind() == kExpTermSummary) {
        auto* s = static_cast<CvxExpSummaryFunField*>(t);
        // The descriptor points into the term, and whoever computes the summary writes the results
        // straight through it. It is valid only until the memo is parsed again or cleared.
        summaries.push_back({s->N, s->SummaryFun, &s->ResultValue, &s->ResultText,
                             s->Argument.get(), s->DisplayField});
        // Both lists grow together, so the place at an index belongs to the summary at the same
        // index.
        places.push_back(&s->ValueField);
    } else if (t->GetKind() == kExpTermMath) {
        // A summary may stand inside a math function, as in round45 of a sum, so its arguments are
        // searched too. The argument of a summary is not searched for further summaries.
        for (const auto& a : static_cast<CvxExpMathFunField*>(t)->Arguments)
            for (const auto& inner : a->GetTerms()) CollectSummary(inner.get(), summaries, places);
    }
}

}  // namespace

void CvxMemoText::CollectFieldTerms(std::vector<CVXField*>& fields) const {
    for (CvxExpressionField* t : terms_) {
        if (t->GetKind() == kExpTermField) {
            fields.push_back(static_cast<CvxExpRecordsetField*>(t)->GetField());
        } else if (t->GetKind() == kExpTermSummary) {
            auto* s = static_cast<CvxExpSummaryFunField*>(t);
            if (s->Argument) CollectFields(s->Argument->GetTerms(), fields);
        }
    }
}

void CvxMemoText::CollectParameterTerms(std::vector<CVXParameter*>& parameters,
                                        std::vector<CVXField**>& boundFieldPlaces) const {
    for (CvxExpressionField* t : terms_) {
        if (t->GetKind() != kExpTermParameter) continue;
        auto* p = static_cast<CvxExpParameterField*>(t);
        // The two lists run in step. Storing a field at a place makes the parameter term read that
        // field from then on.
        parameters.push_back(p->GetParameter());
        boundFieldPlaces.push_back(p->BoundFieldPlace());
    }
}

void CvxMemoText::CollectSummaryTerms(std::vector<VXSummaryDescriptor>& summaries,
                                      std::vector<CVXField**>& valueFieldPlaces) const {
    for (CvxExpressionField* t : terms_) CollectSummary(t, summaries, valueFieldPlaces);
}

std::u16string ReplaceNameInMemoText(const std::u16string& memoText, const std::u16string& oldName,
                                     const std::u16string& newName) {
    std::u16string out;
    bool replaced = false;
    size_t pos = 0;
    while (pos + 2 <= memoText.size()) {
        // The markers are found in the same way as in CvxMemoText::Parse, but the expressions are
        // not parsed, so no report is needed. An unclosed marker ends the scan and the rest is
        // copied unchanged.
        size_t open = memoText.find(u"[#", pos);
        if (open == std::u16string::npos) break;
        size_t close = memoText.find(u"#]", open + 2);
        if (close == std::u16string::npos) break;
        out.append(memoText, pos, open - pos);
        std::u16string_view inner(memoText.data() + open + 2, close - open - 2);
        // The text between the "{" and the character before the "#]": the "}" included.
        if (!inner.empty() && inner[0] == u'{' && inner.size() >= 2 &&
            inner.substr(1, inner.size() - 2) == oldName) {
            // Only a part that consists of nothing but the braced name gets here: with the old
            // name "P", "[#{P}#]" is replaced, while a part with more around the name is copied as
            // it stands.
            out += WrapAsEmbeddedExpression(WrapInBraces(newName));
            replaced = true;
        } else {
            out.append(memoText, open, close + 2 - open);
        }
        pos = close + 2;
    }
    // The empty result is the sign for no change. It cannot be confused with a real result, since
    // a replaced text holds at least the new reference.
    if (!replaced) return {};
    out.append(memoText, pos, std::u16string::npos);
    return out;
}

}  // namespace vexil
