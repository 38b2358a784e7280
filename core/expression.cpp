/*
 * Turns an arithmetic text into tokens and computes its value from them. Parse splits the text,
 * gets a term from the derived class for each name or call, and tries out several tokens on the
 * machine with terms as 0 to test their order. Calculate may then run many times: it reads the
 * current number of each token into a parallel array and gives both to a fresh machine. The
 * machine does * / % at once unless a "(" follows, and keeps + and - on its stack until more of
 * the text is known.
 */
#include "core/expression.h"

#include <charconv>
#include <string>

#include "core/format.h"
#include "core/strings.h"

namespace marvane {
namespace {

using Token = CmvExpressionToken;

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
bool IsOperatorChar(char16_t c) {
    return c == u'(' || c == u')' || c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'%';
}

std::u16string TrimBlanks(std::u16string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == u' ') ++b;
    while (e > b && s[e - 1] == u' ') --e;
    return std::u16string(s.substr(b, e - b));
}

// The evaluation machine: a stack of operators, "(" and values, an accumulator and an operand.
class Machine {
public:
    // Keeps references to the tokens and values, so both must outlive the machine; values[i]
    // belongs to tokens[i]. One object serves one run, for Run does not reset state_ or acc_.
    Machine(const std::vector<Token>& tokens, const double* values, bool dryRun)
        : tokens_(tokens), values_(values), dryRun_(dryRun) {}

    // Runs the walk; false when a step finds the expression malformed.
    bool Run(double& result) {
        // In 2+3*4 the + leaves 2 and + on the stack, the * takes the 3 back off it and makes 12,
        // and the closing Reduce adds the 2 for 14.
        size_t n = tokens_.size();
        for (size_t i = 0; i < n && valid_; ++i) {
            int32_t kind = tokens_[i].kind;
            switch (kind) {
                case Token::kPlus:
                case Token::kMinus:
                    // Finish what stands to the left first, so that equal precedence runs from
                    // left to right: 8-3-2 has become 5 on the stack before the second - is
                    // pushed.
                    Reduce();
                    if (state_ == 1) {
                        Push(Token::kNumber, acc_);
                        state_ = 0;
                    }
                    Push(kind, 0);
                    break;
                case Token::kOpen:
                    Push(kind, 0);
                    break;
                case Token::kClose: {
                    Reduce();
                    bool popped = false;
                    if (!stack_.empty() && stack_.back().kind == Token::kOpen) {
                        stack_.pop_back();
                        popped = true;
                    }
                    if (!valid_) break;
                    // The dry run needs only validity, so it folds any operator before the group.
                    // In the real run a + or - has to wait: in 1+(2)*3 the group is multiplied
                    // before the 1 is added.
                    if (dryRun_) {
                        if (popped && !stack_.empty()) Reduce();
                    } else if (!stack_.empty() && stack_.back().kind >= Token::kTimes) {
                        Reduce();
                    }
                    break;
                }
                case Token::kNumber:
                case Token::kName:
                case Token::kFunction:
                    Push(Token::kNumber, values_[i]);
                    break;
                default:  // * / %
                    if (i + 1 == n) {
                        if (dryRun_) valid_ = false;
                        break;
                    }
                    // In 2*(3+4) the 2, the * and the "(" wait on the stack; the ")" later finds
                    // the * on top and folds 2*7.
                    if (tokens_[i + 1].kind == Token::kOpen) {
                        if (state_ == 1) {
                            Push(Token::kNumber, acc_);
                            state_ = 0;
                        }
                        Push(kind, 0);
                        Push(Token::kOpen, 0);
                    } else {
                        // The next token is taken as the operand whatever its kind. In 2*-3 that
                        // is the -, worth 0, and the 3 then stands where Reduce wants an operator,
                        // so the text is invalid.
                        operand_ = values_[i + 1];
                        op_ = kind;
                        if (state_ != 0) {
                            state_ = 3;
                        } else if (stack_.empty()) {
                            state_ = 2;
                        } else {
                            acc_ = stack_.back().value;
                            stack_.pop_back();
                            state_ = 3;
                        }
                        Compute();
                    }
                    ++i;
                    break;
            }
        }
        if (valid_ && !stack_.empty()) Reduce();
        stack_.clear();
        result = acc_;
        return valid_;
    }

private:
    struct Entry {
        int32_t kind;
        double value;
    };

    void Push(int32_t kind, double value) { stack_.push_back({kind, value}); }

    // Pops entries down to the nearest "(" or the bottom. They come off from right to left, so
    // number, operator, number is the expected order, and another kind in one of these places
    // marks the expression invalid. The result of a full triple is the right operand of the next
    // one.
    void Reduce() {
        if (state_ == 1) operand_ = acc_;
        while (!stack_.empty() && stack_.back().kind != Token::kOpen) {
            const Entry& top = stack_.back();
            bool ok;
            if (state_ == 0) {
                operand_ = top.value;
                ok = top.kind == Token::kNumber;
            } else if (state_ == 1) {
                op_ = top.kind;
                ok = top.kind <= Token::kRemainder;
            } else {
                acc_ = top.value;
                ok = top.kind == Token::kNumber;
            }
            valid_ = ok;
            if (!ok) break;
            ++state_;
            stack_.pop_back();
            if (state_ == 3) {
                Compute();
                operand_ = acc_;
            }
        }
        // A lone number just moves into acc_. An operator without a left number, such as the - of
        // -(2), reaches Compute in state 2.
        if (valid_ && state_ >= 1) Compute();
    }

    // acc_ is the left operand and operand_ the right one; the result goes to acc_ and state_
    // returns to 1, on which the callers rely.
    void Compute() {
        if (state_ == 3) {
            switch (op_) {
                case Token::kPlus:
                    acc_ = operand_ + acc_;
                    break;
                case Token::kMinus:
                    acc_ = acc_ - operand_;
                    break;
                case Token::kTimes:
                    acc_ = operand_ * acc_;
                    break;
                case Token::kDivide:
                    acc_ = operand_ == 0 ? 0 : acc_ / operand_;
                    break;
                case Token::kRemainder: {
                    if (operand_ == 0) {
                        acc_ = 0;
                        break;
                    }
                    // Both sides become whole numbers first, so a divisor such as 0.5 turns into 0
                    // and has to be tested again. INT32_MIN % -1 overflows in C++ and is answered
                    // with 0. The sign follows the left side: -7 % 3 is -1.
                    int32_t a = TruncateToInt32(acc_), b = TruncateToInt32(operand_);
                    acc_ = (b == 0 || (b == -1 && a == INT32_MIN)) ? 0 : a % b;
                    break;
                }
                default:
                    acc_ = operand_;
                    break;
            }
        } else if (state_ == 2 && op_ == Token::kMinus) {
            acc_ = -operand_;  // a leading minus before a parenthesis
        } else {
            acc_ = operand_;
        }
        state_ = 1;
    }

    // The machine's stack: short expressions (nearly all) keep it in place, without an
    // allocation for each evaluation.
    class EntryStack {
    public:
        bool empty() const { return size_ == 0; }
        Entry& back() { return size_ <= kInline ? inline_[size_ - 1] : more_[size_ - kInline - 1]; }
        void pop_back() {
            // The test uses the size before the decrement: with 33 entries the last one is in
            // more_, with 32 it is inline.
            if (size_ > kInline) more_.pop_back();
            --size_;
        }
        void push_back(const Entry& e) {
            if (size_ < kInline)
                inline_[size_] = e;
            else
                more_.push_back(e);
            ++size_;
        }
        void clear() {
            more_.clear();
            size_ = 0;
        }

    private:
        static constexpr size_t kInline = 32;
        Entry inline_[kInline];
        std::vector<Entry> more_;
        size_t size_ = 0;
    };

    const std::vector<Token>& tokens_;
    const double* values_;
    bool dryRun_;
    bool valid_ = true;
    // 0 nothing loaded, 1 one value, 2 a right operand and the operator before it, 3 both operands
    // and the operator.
    int state_ = 0;
    double acc_ = 0;
    double operand_ = 0;
    int32_t op_ = Token::kPlus;
    EntryStack stack_;
};

}  // namespace

CmvExpFunDecoder::~CmvExpFunDecoder() = default;

std::u16string CmvExpressionToken::ToText() const {
    static const char16_t* const kSymbols[] = {u"+", u"-", u"*", u"/", u"%", u"(", u")"};
    if (kind >= kPlus && kind <= kClose) return kSymbols[kind];
    if (kind == kNumber) return DoubleToString(value, 9);
    std::u16string s = negate ? u"-" : u"";
    if (term) s += term->GetSourceText();
    return s;
}

CmvExpression::~CmvExpression() = default;

void CmvExpression::Parse(const char16_t* text) {
    tokens_.clear();
    valid_ = true;
    std::u16string_view s = text ? std::u16string_view(text) : std::u16string_view();
    // A unary minus waits here for what follows: a number or a term absorbs it, while before "("
    // it becomes a token of its own, so -(2) gives - ( 2 ).
    bool pendingMinus = false;
    enum class Prev { None, Open, Other } prev = Prev::None;

    auto emitOperator = [&](int32_t kind) {
        if (pendingMinus) {
            tokens_.push_back(Token{0, false, Token::kMinus, nullptr});
            pendingMinus = false;
        }
        tokens_.push_back(Token{0, false, kind, nullptr});
        prev = kind == Token::kOpen ? Prev::Open : Prev::Other;
    };

    size_t i = 0;
    while (i < s.size()) {
        char16_t c = s[i];
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        if (IsAsciiDigit(c) || c == u'.') {
            size_t start = i;
            while (i < s.size() && (IsAsciiDigit(s[i]) || s[i] == u'.')) ++i;
            std::string narrow;
            for (size_t k = start; k < i; ++k) narrow += static_cast<char>(s[k]);
            double v = 0;
            std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);  // stops at a 2nd "."
            if (pendingMinus) {
                v = -v;
                pendingMinus = false;
            }
            tokens_.push_back(Token{v, false, Token::kNumber, nullptr});
            prev = Prev::Other;
            continue;
        }
        if (c == u'-') {
            if (prev == Prev::None || prev == Prev::Open) {
                pendingMinus = true;
                prev = Prev::Other;
            } else {
                emitOperator(Token::kMinus);
            }
            ++i;
            continue;
        }
        if (IsOperatorChar(c)) {
            // The position in this string is the kind: "+" is 0 and ")" is 6, as in the enum.
            static const std::u16string_view kKinds = u"+-*/%()";
            emitOperator(static_cast<int32_t>(kKinds.find(c)));
            ++i;
            continue;
        }

        // A term.
        bool negate = pendingMinus;
        pendingMinus = false;
        std::u16string name;
        if (c == u'[') {
            // A "]" closes the name only if an operator or the end follows, with blanks allowed
            // between, so [a]b]+1 names "a]b". The cut includes those blanks: "[Net price] *2"
            // yields "Net price] ", trimmed before the "]" is dropped.
            size_t start = i + 1;
            size_t j = start < s.size() ? start + 1 : start;  // the first character always counts
            size_t end = s.size();
            for (; j < s.size(); ++j) {
                if (s[j] != u']') continue;
                size_t k = j + 1;
                while (k < s.size() && IsSpace(s[k])) ++k;
                if (k == s.size() || IsOperatorChar(s[k])) {
                    end = k;
                    break;
                }
            }
            name = TrimBlanks(s.substr(start, end - start));
            if (!name.empty() && name.back() == u']') name.pop_back();
            i = end;
        } else {
            size_t j = i;
            while (j < s.size() && !IsOperatorChar(s[j])) ++j;
            name = TrimBlanks(s.substr(i, j - i));
            i = j;
        }
        Token token{0, negate, Token::kName, nullptr};
        if (i < s.size() && s[i] == u'(') {
            // The argument text is passed on unparsed up to the matching ")", inner parentheses
            // included: f(a,(b)) hands over "a,(b)". Without a matching ")" the rest of the text
            // is the argument.
            int depth = 1;
            size_t k = i + 1;
            for (; k < s.size(); ++k) {
                if (s[k] == u'(') {
                    ++depth;
                } else if (s[k] == u')' && --depth == 0) {
                    break;
                }
            }
            std::u16string args = TrimBlanks(s.substr(i + 1, k - (i + 1)));
            i = k < s.size() ? k + 1 : s.size();
            token.kind = Token::kFunction;
            token.term = CreateFunctionTerm(name, args);
        } else {
            token.term = CreateNameTerm(name);
        }
        if (!token.term) {
            valid_ = false;
            return;
        }
        tokens_.push_back(token);
        prev = Prev::Other;
    }

    valid_ = valid_ && !tokens_.empty();
    if (!valid_) return;
    // Calculate answers a single token without the machine. The test is also needed because a lone
    // "(" would pass the dry run: Reduce stops at it without looking for a number.
    if (tokens_.size() == 1) {
        int32_t k = tokens_[0].kind;
        valid_ = k == Token::kNumber || k == Token::kName || k == Token::kFunction;
        return;
    }
    // Dry run: terms count as 0.
    std::vector<double> values(tokens_.size());
    for (size_t k = 0; k < tokens_.size(); ++k)
        values[k] = tokens_[k].kind == Token::kNumber ? tokens_[k].value : 0;
    double ignored;
    valid_ = Machine(tokens_, values.data(), true).Run(ignored);
}

double CmvExpression::Calculate() {
    if (!valid_) return 0;
    auto valueOf = [](const Token& t) {
        if (t.kind != Token::kName && t.kind != Token::kFunction) return t.value;
        const double v = t.term ? t.term->Evaluate() : 0;
        return t.negate ? -v : v;
    };
    const size_t n = tokens_.size();
    if (n == 1) return valueOf(tokens_[0]);
    // The operands of a short expression stay on this stack (a term's own evaluation may come
    // back here for another expression, so they are not kept between calls).
    constexpr size_t kInline = 16;
    double inlineValues[kInline];
    std::vector<double> moreValues;
    double* values = inlineValues;
    if (n > kInline) {
        moreValues.resize(n);
        values = moreValues.data();
    }
    // Each term is evaluated once per call, in token order, before any arithmetic is done.
    for (size_t k = 0; k < n; ++k) values[k] = valueOf(tokens_[k]);
    double result = 0;
    // The verdict of Run is not needed, since Parse has tested these tokens.
    Machine(tokens_, values, false).Run(result);
    return result;
}

}  // namespace marvane
