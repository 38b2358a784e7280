// Exact decimal numbers: any number of digits before and after the decimal point, exact
// addition, subtraction and multiplication, and division to a settable number of fraction
// digits (`DDBits`, default 8) rounded half up.
//
// Failures: a division by zero throws CvxException "Unsupport Operation: Divided by 0."; a text
// whose exponent has no digits, lies outside the 64-bit range or beyond +-10000 throws
// std::invalid_argument or std::out_of_range. Both leave the value unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace marvane {

// The largest exponent magnitude a number text may carry ("1e10000").
constexpr int64_t kMaxBigNumExponent = 10000;
// A division keeps at most this many fraction digits, whatever DDBits says.
constexpr int64_t kMaxBigNumDivisionDigits = 100000;

class BigDecimal {
public:
    BigDecimal() = default;
    explicit BigDecimal(int32_t value);
    explicit BigDecimal(int64_t value);
    // Reads "[+-]digits[.digits][e[+-]digits]"; a text of another form gives a zero without
    // digits. Throws for a bad exponent (see above).
    explicit BigDecimal(std::string_view text);
    // From digit sequences; a byte that is not a digit empties its sequence from there on.
    // Positive; DDBits 8 or the fraction length when longer.
    BigDecimal(std::string_view integerDigits, std::string_view fractionDigits);

    void Assign(const BigDecimal& other) { *this = other; }

    BigDecimal Plus(const BigDecimal& b) const;
    BigDecimal Minus(const BigDecimal& b) const;
    BigDecimal Times(const BigDecimal& b) const;
    BigDecimal DividedBy(const BigDecimal& b) const;
    void Add(const BigDecimal& b) { Assign(Plus(b)); }
    void Subtract(const BigDecimal& b) { Assign(Minus(b)); }
    void Multiply(const BigDecimal& b) { Assign(Times(b)); }
    void Divide(const BigDecimal& b) { Assign(DividedBy(b)); }

    BigDecimal Negated() const;
    BigDecimal Abs() const;
    bool Equals(const BigDecimal& b) const;
    bool LessThan(const BigDecimal& b) const;
    bool IsZero() const;
    // Times 10^n and divided by 10^n; DDBits unchanged.
    BigDecimal ShiftLeft(int64_t n) const;
    BigDecimal ShiftRight(int64_t n) const;
    // The whole-number quotient (negative when the signs differ) and the remainder (with the
    // dividend's sign).
    void DivideWithRemainder(const BigDecimal& b, BigDecimal& quotient,
                             BigDecimal& remainder) const;
    void Normalize();
    void SetDDBits(int64_t bits) { ddBits_ = bits; }
    void SetSign(bool positive) { sign_ = positive; }

    bool sign() const { return sign_; }
    int64_t ddBits() const { return ddBits_; }
    const std::string& integerDigits() const { return int_; }
    const std::string& fractionDigits() const { return frac_; }

    static bool IsZeroDigits(const std::string& integerDigits);

private:
    bool sign_ = true;  // true: positive
    std::string int_;   // ASCII digits, most significant first
    std::string frac_;  // ASCII digits, the first after the point first
    int64_t ddBits_ = 8;
};

// The "%f" text of a double (six fraction digits).
std::string FormatDoubleF(double value);

class CmvBigNum {
public:
    CmvBigNum();
    CmvBigNum(const CmvBigNum& other);
    CmvBigNum& operator=(const CmvBigNum& other);
    virtual ~CmvBigNum();

    void Assign(const CmvBigNum& other);
    void SetText(std::string_view text);
    void SetInteger(int32_t value);
    void SetDouble(double value);
    void SetDDBits(int32_t bits) { value_->SetDDBits(bits); }
    void SetSign(bool positive) { value_->SetSign(positive); }

    void Add(const CmvBigNum& other);
    void Subtract(const CmvBigNum& other);
    void Multiply(const CmvBigNum& other);
    void Divide(const CmvBigNum& other);
    void AddDouble(double value);
    void SubtractDouble(double value);
    void MultiplyDouble(double value);
    void DivideDouble(double value);

    // "-" for a negative value other than zero, the integer digits ("0" when none), and "."
    // with the fraction digits when there are any.
    std::string ToText() const;
    double ToDouble() const;
    // The integer digits (fraction dropped), saturated to the 32-bit range.
    int32_t ToInteger() const;
    // The digits laid out by a numeric format ("#,##0.00", "$$" ...).
    std::u16string Format(const char16_t* format) const;

    bool sign() const { return value_->sign(); }
    int64_t ddBits() const { return value_->ddBits(); }
    const BigDecimal& value() const { return *value_; }

private:
    std::unique_ptr<BigDecimal> value_;
};

}  // namespace marvane
