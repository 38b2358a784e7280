// Value text helpers: the boolean texts that parameters accept, the split of an embedded
// expression into expression and display format, the syntax of sort specifications ("Name
// DESC;Amount ASC CASE"), the builders of expression texts for fields, summary functions and
// system variables, and three small services (lenient JSON parse, narrow file paths, the
// product's data folder). The enumeration look-ups live in enumtables.h.
//
// None keeps state, and none throws for bad input: unknown values give false or an empty text,
// malformed JSON gives false with a message. Only running out of memory throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marvane {
class CmvBaseJson;
}

namespace vexil {

// True for "T" or "true" (ASCII letters in any case), the process-wide default true text
// (compared after lower-casing) and "1"; everything else, a null text among them, is false.
bool ParseBooleanText(const char16_t* text);

// Splits "Amount:0.00" into the expression and the display format after the first colon that
// does not stand inside square brackets ("[a:b]:0.00" gives "[a:b]" and "0.00"). Without such a
// colon the whole text is the expression and `format` is left untouched.
void SplitExpressionFormat(const std::u16string& text, std::u16string& expression,
                           std::u16string& format);

// One item of a sort list.
struct VXSortItem {
    std::u16string fieldName;
    bool ascending = true;
    bool caseSensitive = false;
};

// Appends the items of a sort list: items separated by ";", words by " " (empty pieces
// skipped); the first word is the field name, the further words ASC, DESC, CASE and CASEIN
// (any ASCII case; others ignored, a later word overriding an earlier one) change the defaults.
void ParseSortFields(const char16_t* sortText, bool defaultAscending,
                     bool defaultCaseSensitive, std::vector<VXSortItem>& out);

// "[#" text "#]".
std::u16string WrapAsEmbeddedExpression(const std::u16string& text);
// "[#name#]", or "[#name:format#]" when a format is given.
std::u16string MakeMemoFieldText(const std::u16string& name, const char16_t* format);
// "{" text "}".
std::u16string WrapInBraces(const std::u16string& text);

// The expression text of a summary function over an argument: "Max(Amount,Name)" for Min and
// Max with a display field, "MinN(Amount,3)" for MinN and MaxN, else "Sum(Amount)". An unlisted
// function gives an empty name ("(Amount)").
std::u16string BuildSummaryFunctionText(int32_t summaryFun, const std::u16string& argument,
                                        int32_t parameter, const std::u16string& displayField);
// "SystemVar(GroupNo,2)" for the group and bookmark variables (20 to 28), else
// "SystemVar(PageNumber)".
std::u16string BuildSystemVarExpressionText(int32_t systemVar, int32_t index);
// False for the counting, distinct, string and joining functions; true for the others.
bool IsNumericSummaryFun(int32_t summaryFun);

// Parses `text` into the document: true, or false with the exception's message.
bool TryParseJson(marvane::CmvBaseJson& document, const char16_t* text, int32_t length,
                  std::u16string& message);
// A path for file functions that take narrow paths (UTF-8 on this system).
std::string PathToNarrow(const char16_t* path, int32_t length);

}  // namespace vexil
