// The arithmetic evaluator: precedence, unary minus, invalid forms and term names.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/expression.h"

using namespace marvane;

namespace {

// Keeps a pointer to the number and not a copy, so a change made after parsing shows at the next
// Evaluate. The number must outlive the term.
class ValueTerm : public CmvExpFunDecoder {
public:
    ValueTerm(std::u16string text, double* value) : text_(std::move(text)), value_(value) {}
    double Evaluate() override { return *value_; }
    std::u16string GetSourceText() override { return text_; }

private:
    std::u16string text_;
    double* value_;
};

// Names known to the test: a = 2, b = 3, "Unit Price" = 4, "a]b" = 5; every call gives 10.
class TestExpression : public CmvExpression {
public:
    // Parsing calls the virtual Create functions. That works here because the members are already
    // initialised and the object is a TestExpression by the time this body runs; from the base
    // constructor the overrides would not be reached.
    explicit TestExpression(const char16_t* text) { Parse(text); }

    CmvExpFunDecoder* CreateFunctionTerm(const std::u16string& name,
                                         const std::u16string& args) override {
        // The arguments arrive as unparsed text, so nested calls inside them are not reported
        // separately.
        calls.push_back(Utf16ToUtf8(name) + "|" + Utf16ToUtf8(args));
        terms_.push_back(std::make_unique<ValueTerm>(name + u"(" + args + u")", &callValue));
        return terms_.back().get();
    }
    CmvExpFunDecoder* CreateNameTerm(const std::u16string& name) override {
        // Recorded before the lookup, so a name that turns out to be unknown would be listed too.
        names.push_back(Utf16ToUtf8(name));
        auto it = values.find(name);
        // Null marks the name as unknown and makes the expression invalid.
        if (it == values.end()) return nullptr;
        // Entries of a std::map keep their address when others are added, so the pointer stays
        // good.
        terms_.push_back(std::make_unique<ValueTerm>(name, &it->second));
        return terms_.back().get();
    }

    std::map<std::u16string, double> values{{u"a", 2}, {u"b", 3}, {u"Unit Price", 4}, {u"a]b", 5}};
    double callValue = 10;
    std::vector<std::string> names, calls;

private:
    // Owns the terms handed out as raw pointers; the unique_ptr keeps each at its address when the
    // vector grows.
    std::vector<std::unique_ptr<ValueTerm>> terms_;
};

}  // namespace

TEST(Expression, EvaluationTable) {
    // An invalid expression calculates to 0, as does division by zero in a valid one. "%" first
    // turns both sides into 32-bit integers: 7.9 % 3.9 is 7 % 3 = 1, and 5 % 0.5 is 5 % 0 = 0.
    // 10000000000 does not fit and becomes -2147483648, whose remainder by 7 is -2. A second
    // decimal point and what follows it are dropped, so 1.5.5 counts as 1.5.
    struct Case {
        const char16_t* text;
        bool valid;
        double want;
    } cases[] = {
        {u"2 + 3 * 4", true, 14},
        {u"(2 + 3) * 4", true, 20},
        {u"2 * (3 + 4)", true, 14},
        {u"1 - 2 + 3", true, 2},
        {u"8 / 2 / 2", true, 2},
        {u"2 - 3 * 4", true, -10},
        {u"1 + (2) * 3", true, 7},
        {u"-3", true, -3},
        {u"-(2 + 3)", true, -5},
        {u"2 * (3 - (4 - 1)) + 1", true, 1},
        {u"(1 + 2) * (3 + 4)", true, 21},
        {u"10 - (2 - 5)", true, 13},
        {u"(-2) * 3", true, -6},
        {u"7 % 3", true, 1},
        {u"-7 % 3", true, -1},
        {u"7.9 % 3.9", true, 1},
        {u"5 % 0.5", true, 0},
        {u"5 / 0", true, 0},
        {u"5 % 0", true, 0},
        {u"1e20 % 3", false, 0},  // "e20" is an unknown name
        {u"10000000000 % 7", true, -2147483648.0 - 7 * std::trunc(-2147483648.0 / 7)},
        {u"1.5.5 + 1", true, 2.5},
        {u"\t1 +\r\n2 ", true, 3},
        {u"3 * -2", false, 0},
        {u"--1", false, 0},
        {u"2 *", false, 0},
        {u"(1)(2)", false, 0},
        {u"2 (3)", false, 0},
        {u"1 +", false, 0},
        {u"+", false, 0},
        {u"(", false, 0},
        {u"-", false, 0},
        {u"", false, 0},
        {u"   ", false, 0},
        // Terms.
        {u"a * b", true, 6},
        {u"-a + b", true, 1},
        {u"[Unit Price] * 2", true, 8},
        {u"[a]b] + 1", true, 6},
        {u"Sum( Qty ) / a", true, 5},
        {u"a + unknown", false, 0},
    };
    for (const auto& c : cases) {
        TestExpression e(c.text);
        EXPECT_EQ(e.IsValid(), c.valid) << Utf16ToUtf8(c.text);
        EXPECT_DOUBLE_EQ(e.Calculate(), c.want) << Utf16ToUtf8(c.text);
    }
    TestExpression nullText(nullptr);
    EXPECT_FALSE(nullText.IsValid());
}

TEST(Expression, TermNamesAndArguments) {
    // A "]" followed directly by more name text belongs to the name. Blanks inside brackets are
    // kept, as in "x]y]z ", while call arguments are trimmed and end at the matching parenthesis.
    TestExpression e(u"[Unit Price] * 2 + [a]b] + Sum( Qty ) - f(g(1), (2)) + [x]y]z ]");
    EXPECT_EQ(e.names, (std::vector<std::string>{"Unit Price", "a]b", "x]y]z "}));
    EXPECT_EQ(e.calls, (std::vector<std::string>{"Sum|Qty", "f|g(1), (2)"}));

    TestExpression plain(u"  a b  + c d");
    EXPECT_EQ(plain.names, (std::vector<std::string>{"a b"}));  // stops at the unknown name
    EXPECT_FALSE(plain.IsValid());

    TestExpression open(u"Sum(a + (b)");  // an unclosed call runs to the end of the text
    EXPECT_EQ(open.calls, (std::vector<std::string>{"Sum|a + (b)"}));
}

// The text is parsed once: 2 * 10 + 10 is 30, and after both values change the same tokens give 5
// * 10 + 1 = 51.
TEST(Expression, TermsAreEvaluatedAtEveryCalculation) {
    TestExpression e(u"a * 10 + Sum(x)");
    ASSERT_TRUE(e.IsValid());
    EXPECT_EQ(e.Calculate(), 30);
    e.values[u"a"] = 5;
    e.callValue = 1;
    EXPECT_EQ(e.Calculate(), 51);
}

TEST(Expression, TokensAsText) {
    TestExpression e(u"-(1.25 + -a) * 3 % Sum(q)");
    std::string joined;
    // Tokens remain readable for an invalid expression. A minus before "(" or a name is a token of
    // its own.
    for (const auto& t : e.tokens()) joined += Utf16ToUtf8(t.ToText()) + " ";
    EXPECT_EQ(joined, "- ( 1.25 + - a ) * 3 % Sum(q) ");
    EXPECT_FALSE(e.IsValid());  // "+ -a": a unary minus only at the start or after "("

    TestExpression n(u"-0.1234567891 + -a");
    // A leading minus before a number is part of that number's token, and the text shows at most
    // nine decimals here.
    EXPECT_EQ(Utf16ToUtf8(n.tokens()[0].ToText()), "-0.123456789");
}
