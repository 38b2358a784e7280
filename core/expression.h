// A small arithmetic evaluator: numbers, + - * / %, parentheses, a unary minus at the start
// or after "(", and terms (names, "[bracketed names]" and calls "name(argument text)") whose
// values a derived class supplies. The text is turned into tokens once; Calculate evaluates
// them as often as needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marvane {

// A term of an expression: supplies its current number and its text for display.
class CmvExpFunDecoder {
public:
    virtual ~CmvExpFunDecoder();
    virtual double Evaluate() = 0;
    virtual std::u16string GetSourceText() = 0;
};

struct CmvExpressionToken {
    enum Kind : int32_t {
        kPlus = 0,
        kMinus = 1,
        kTimes = 2,
        kDivide = 3,
        kRemainder = 4,
        kOpen = 5,
        kClose = 6,
        kNumber = 7,  // value holds it, negated already after a unary minus
        kName = 8,
        kFunction = 9,
    };
    double value = 0;
    bool negate = false;  // a term preceded by a unary minus
    int32_t kind = kPlus;
    CmvExpFunDecoder* term = nullptr;  // kinds 8 and 9; owned by the derived expression

    // "+" ... ")", a number with up to 9 decimals, or "-" and the term's text.
    std::u16string ToText() const;
};

class CmvExpression {
public:
    CmvExpression() = default;
    CmvExpression(const CmvExpression&) = delete;
    CmvExpression& operator=(const CmvExpression&) = delete;
    virtual ~CmvExpression();

    // The term of a call "name(argument text)" and of a name; null makes the expression
    // invalid. The derived class keeps and frees what it returns.
    virtual CmvExpFunDecoder* CreateFunctionTerm(const std::u16string& name,
                                                 const std::u16string& argumentText) = 0;
    virtual CmvExpFunDecoder* CreateNameTerm(const std::u16string& name) = 0;

    // Replaces the tokens; an unknown term or a malformed expression leaves it invalid.
    void Parse(const char16_t* text);
    // 0 for an invalid expression. Division and remainder by 0 give 0.
    double Calculate();

    bool IsValid() const { return valid_; }
    const std::vector<CmvExpressionToken>& tokens() const { return tokens_; }

private:
    std::vector<CmvExpressionToken> tokens_;
    bool valid_ = false;
};

}  // namespace marvane
