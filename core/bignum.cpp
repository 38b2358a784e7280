/*
 * Does exact decimal arithmetic on numbers held as a sign (true for positive), a string of integer
 * digits and a string of fraction digits. Sums work on the digit strings directly; products and
 * quotients first scale both operands to plain integers, then put the decimal point back.
 * Normalize brings results to the one form that IsZero, Equals and LessThan rely on. Each number
 * also carries ddBits_, which tells DividedBy how many fraction digits to keep. CmvBigNum owns one
 * BigDecimal on the heap and passes calls on to it, turning doubles into text first.
 */
#include "core/bignum.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/exceptions.h"
#include "core/format.h"
#include "core/strings.h"

namespace marvane {
namespace {

// Shifts beyond this are refused (they could only come from a caller's own bad count).
constexpr int64_t kMaxShift = 100000000;

// Called before any digits are moved, so a huge count throws instead of asking for a string of
// that many zeros.
void CheckShift(int64_t n) {
    if (n > kMaxShift || n < -kMaxShift) throw std::length_error("BigDecimal shift too large");
}

// Both divisions check for this before any digit work: with an empty divisor the subtraction loop
// of LongDivide would never end.
[[noreturn]] void ThrowDivideByZero() {
    throw CvxException(u"Unsupport Operation: Divided by 0.");
}

// Integer digit strings without leading zeros ("" for zero).
std::string Stripped(std::string s) {
    size_t z = s.find_first_not_of('0');
    if (z == std::string::npos) return std::string();
    s.erase(0, z);
    return s;
}

// With no leading zeros the longer string is the larger number, and at equal length the character
// order is the numeric order. A leading zero would break this: "099" would rank above "99".
int CompareIntegers(const std::string& a, const std::string& b) {  // both Stripped
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// a -= b for integer digit strings with a >= b (a keeps its length).
void SubtractInPlace(std::string& a, const std::string& b) {
    int borrow = 0;
    size_t i = a.size(), j = b.size();
    while (i > 0) {
        --i;
        // Once b has run out, only the borrow is still taken off. 100 - 1 goes 9, 9, 0 from the
        // right and leaves "099", so callers that compare the result must strip it.
        int d = a[i] - '0' - borrow - (j > 0 ? b[--j] - '0' : 0);
        borrow = d < 0 ? 1 : 0;
        a[i] = static_cast<char>('0' + (d + 10) % 10);
        if (j == 0 && borrow == 0) break;
    }
}

// Quotient digits of (dividend followed by `extraZeros` zeros) / divisor, and the remainder;
// divisor non-zero, both Stripped.
std::string LongDivide(const std::string& dividend, int64_t extraZeros, const std::string& divisor,
                       std::string& remainder) {
    // Schoolbook division that yields one quotient digit per dividend digit, leading zeros
    // included, so the length of q is always the dividend's plus extraZeros. 7 / 2 with one extra
    // zero: 7 gives 3 and leaves 1, then 10 gives 5, so q is "35" and the remainder is empty.
    std::string q;
    q.reserve(dividend.size() + static_cast<size_t>(extraZeros));
    std::string r;
    int64_t total = static_cast<int64_t>(dividend.size()) + extraZeros;
    for (int64_t k = 0; k < total; ++k) {
        char d = k < static_cast<int64_t>(dividend.size()) ? dividend[static_cast<size_t>(k)] : '0';
        // A zero is not appended to an empty remainder, which keeps r in the stripped form
        // CompareIntegers needs.
        if (!r.empty() || d != '0') r += d;
        int count = 0;
        // r was below the divisor before the new digit came in, so this runs at most nine times
        // and count stays a single digit.
        while (CompareIntegers(r, divisor) >= 0) {
            SubtractInPlace(r, divisor);
            r = Stripped(std::move(r));
            ++count;
        }
        q += static_cast<char>('0' + count);
    }
    remainder = r;
    return q;
}

// Sum of two magnitudes given as integer and fraction digits.
void AddMagnitudes(const BigDecimal& a, const BigDecimal& b, std::string& ip, std::string& fp) {
    // The outputs are overwritten while a and b are still being read, so ip and fp must not be the
    // digit strings of either operand.
    const std::string& fa = a.fractionDigits();
    const std::string& fb = b.fractionDigits();
    size_t flen = std::max(fa.size(), fb.size());
    fp.assign(flen, '0');
    int carry = 0;
    for (size_t k = flen; k > 0; --k) {
        size_t i = k - 1;
        bool ha = i < fa.size(), hb = i < fb.size();
        if (ha && hb) {
            int s = (fa[i] - '0') + (fb[i] - '0') + carry;
            fp[i] = static_cast<char>('0' + s % 10);
            carry = s / 10;
        } else {
            // A position held by one operand only copies its digit (no carry can arrive here:
            // the positions past the shorter fraction are the last ones).
            fp[i] = ha ? fa[i] : fb[i];
        }
    }
    // The carry out of the first fraction digit goes on into the integer part: 0.5 + 0.5 leaves
    // fraction "0" and carry 1, which makes the integer part 1.
    const std::string& ia = a.integerDigits();
    const std::string& ib = b.integerDigits();
    size_t ilen = std::max(ia.size(), ib.size());
    ip.assign(ilen, '0');
    for (size_t k = 0; k < ilen; ++k) {
        int da = k < ia.size() ? ia[ia.size() - 1 - k] - '0' : 0;
        int db = k < ib.size() ? ib[ib.size() - 1 - k] - '0' : 0;
        int s = da + db + carry;
        ip[ilen - 1 - k] = static_cast<char>('0' + s % 10);
        carry = s / 10;
    }
    if (carry) ip.insert(ip.begin(), static_cast<char>('0' + carry));
}

// The magnitude as one integer digit string scaled by 10^scale (scale >= fraction length).
std::string ScaledInteger(const BigDecimal& v, size_t scale) {
    // 1.5 at scale 3 becomes "1500". A scale below the fraction length would wrap the unsigned
    // subtraction in the next step into an enormous count.
    std::string s = v.integerDigits() + v.fractionDigits();
    s.append(scale - v.fractionDigits().size(), '0');
    return Stripped(std::move(s));
}

// Product of two integer digit strings in base 10^4 limbs.
std::string MultiplyIntegers(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return std::string();
    // Limbs hold four digits each, lowest first: "12345" becomes 2345, 1. The position of a
    // product is then simply i + j.
    auto limbs = [](const std::string& s) {
        std::vector<uint32_t> v;
        for (size_t end = s.size(); end > 0;) {
            size_t start = end >= 4 ? end - 4 : 0;
            uint32_t x = 0;
            for (size_t i = start; i < end; ++i) x = x * 10 + static_cast<uint32_t>(s[i] - '0');
            v.push_back(x);
            end = start;
        }
        return v;
    };
    std::vector<uint32_t> x = limbs(a), y = limbs(b);
    // A product needs at most x.size() + y.size() limbs, so the extra one makes sure no carry is
    // lost at the top.
    std::vector<uint64_t> acc(x.size() + y.size() + 1, 0);
    for (size_t i = 0; i < x.size(); ++i) {
        uint64_t xi = x[i];
        if (!xi) continue;
        for (size_t j = 0; j < y.size(); ++j) acc[i + j] += xi * y[j];
        // Keep the accumulators small enough for the next rows.
        if ((i & 1023) == 1023) {
            // One product is below 10^8, so 1024 rows add about 10^11 to a limb, far from the
            // 64-bit limit.
            uint64_t carry = 0;
            for (auto& limb : acc) {
                limb += carry;
                carry = limb / 10000;
                limb %= 10000;
            }
        }
    }
    // Each limb must be below 10000 before it is written out, as exactly four digits are taken
    // from it.
    uint64_t carry = 0;
    for (auto& limb : acc) {
        limb += carry;
        carry = limb / 10000;
        limb %= 10000;
    }
    std::string out;
    for (size_t k = acc.size(); k > 0; --k) {
        char buf[5];
        uint64_t v = acc[k - 1];
        for (int d = 3; d >= 0; --d) {
            buf[d] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        // Inner limbs need their leading zeros (limbs 5, 1 stand for 10005), so all are written at
        // full width and only the front of the whole is stripped.
        out.append(buf, 4);
    }
    return Stripped(std::move(out));
}

// Reads an exponent like std::stoll: blanks, a sign, digits up to the first other character.
int64_t ReadExponent(std::string_view s) {
    // Text after the digits is ignored, so "12abc" reads as 12, but a missing digit throws. Beyond
    // 64 bits it throws out_of_range; a value that fits but exceeds kMaxBigNumExponent throws
    // invalid_argument, whichever its sign.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i >= s.size() || !IsAsciiDigit(s[i])) throw std::invalid_argument("stoll");
    uint64_t v = 0;
    bool overflow = false;
    for (; i < s.size() && IsAsciiDigit(s[i]); ++i) {
        // Tested before multiplying, so v * 10 + 9 cannot wrap. Once the flag is set v stands
        // still while the remaining digits are skipped.
        if (v > (UINT64_MAX - 9) / 10) overflow = true;
        if (!overflow) v = v * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    if (overflow || v > (neg ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX)))
        throw std::out_of_range("stoll");
    if (v > static_cast<uint64_t>(kMaxBigNumExponent))
        throw std::invalid_argument("number exponent out of range");
    return neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// BigDecimal

BigDecimal::BigDecimal(int32_t value) : BigDecimal(int64_t{value}) {}

BigDecimal::BigDecimal(int64_t value) {
    sign_ = value > 0;
    // Negating as unsigned also works for INT64_MIN, whose magnitude 2^63 does not fit in int64_t.
    // Zero gets a false sign, which the comparisons and ToText allow for.
    uint64_t m = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    if (m) int_ = std::to_string(m);
}

BigDecimal::BigDecimal(std::string_view text) {
    // Text that is empty, starts with a wrong character, has a second point or a stray character
    // leaves the default value without an error. A bad exponent does throw, and it is read before
    // the rest of the mantissa is checked.
    if (text.empty()) return;
    char c0 = text[0];
    if (!(c0 == '+' || c0 == '-' || c0 == '.' || IsAsciiDigit(c0))) return;
    int64_t exponent = 0;
    size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos) {
        exponent = ReadExponent(text.substr(e + 1));
        text = text.substr(0, e);
    }
    int points = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') {
            if (++points > 1) return;
        } else if (i > 0 && !IsAsciiDigit(c)) {
            return;
        }
    }
    // Built apart from this object, which changes only when the whole text has been taken.
    BigDecimal v;
    bool inFraction = false;
    for (char c : text) {
        if (c == '.')
            inFraction = true;
        else if (c == '+')
            v.sign_ = true;
        else if (c == '-')
            v.sign_ = false;
        else
            (inFraction ? v.frac_ : v.int_) += c;
    }
    if (exponent) v = v.ShiftLeft(exponent);
    // Counted before Normalize trims trailing zeros, so "1.1000000000" keeps ten division digits
    // although its fraction becomes "1". With an exponent, ShiftLeft has already trimmed them.
    // Eight digits or fewer leave ddBits_ at its default.
    if (v.frac_.size() > 8) v.ddBits_ = static_cast<int64_t>(v.frac_.size());
    v.Normalize();
    *this = std::move(v);
}

BigDecimal::BigDecimal(std::string_view integerDigits, std::string_view fractionDigits) {
    // One character that is not a digit empties that whole part. Nothing is normalized here, so
    // callers that pass leading or trailing zeros must do it themselves.
    auto copy = [](std::string_view s) {
        for (char c : s)
            if (!IsAsciiDigit(c)) return std::string();
        return std::string(s);
    };
    int_ = copy(integerDigits);
    frac_ = copy(fractionDigits);
    if (frac_.size() > 8) ddBits_ = static_cast<int64_t>(frac_.size());
}

bool BigDecimal::IsZeroDigits(const std::string& integerDigits) {
    return integerDigits.empty() || integerDigits == "0";
}

bool BigDecimal::IsZero() const {
    // Only "" and "0" count as a zero integer part and only an empty fraction as a zero one, so
    // "00" or a fraction "0" must go through Normalize first.
    return IsZeroDigits(int_) && frac_.empty();
}

// Leaves at least "0" before the point and no zeros at the end of the fraction. The sign is not
// touched, so a zero may be marked negative.
void BigDecimal::Normalize() {
    size_t z = int_.find_first_not_of('0');
    int_.erase(0, z == std::string::npos ? int_.size() : z);
    if (int_.empty()) int_ = "0";
    size_t last = frac_.find_last_not_of('0');
    frac_.resize(last == std::string::npos ? 0 : last + 1);
}

BigDecimal BigDecimal::Negated() const {
    BigDecimal r = *this;
    r.sign_ = !sign_;
    return r;
}

BigDecimal BigDecimal::Abs() const {
    BigDecimal r = *this;
    r.sign_ = true;
    return r;
}

bool BigDecimal::Equals(const BigDecimal& b) const {
    // Zeros are equal whatever their signs; for other values the strings are compared as they are,
    // which is right only in normalized form.
    if (IsZero() && b.IsZero()) return true;
    return sign_ == b.sign_ && int_ == b.int_ && frac_ == b.frac_;
}

bool BigDecimal::LessThan(const BigDecimal& b) const {
    if (IsZero() && b.IsZero()) return false;
    if (sign_ != b.sign_) return !sign_;
    // Compare magnitudes; for negative values the order is reversed.
    std::string ia = Stripped(int_), ib = Stripped(b.int_);
    int c = CompareIntegers(ia, ib);
    if (c == 0) {
        // With no trailing zeros, a fraction that continues a shared beginning is the larger one:
        // .53 is above .5.
        size_t n = std::min(frac_.size(), b.frac_.size());
        int f = frac_.compare(0, n, b.frac_, 0, n);
        if (f != 0)
            c = f < 0 ? -1 : 1;
        else if (frac_.size() != b.frac_.size())
            c = frac_.size() < b.frac_.size() ? -1 : 1;
    }
    if (c == 0) return false;
    return sign_ ? c < 0 : c > 0;
}

BigDecimal BigDecimal::ShiftLeft(int64_t n) const {
    if (n == 0) return *this;
    if (n < 0) return ShiftRight(-n);
    CheckShift(n);
    BigDecimal r = *this;
    // Multiplies by 10^n by moving digits over the point and filling up with zeros: 1.25 shifted
    // by 4 moves "25" and adds two zeros, giving 12500.
    size_t k = static_cast<size_t>(n);
    size_t moved = std::min(k, r.frac_.size());
    r.int_.append(r.frac_, 0, moved);
    r.frac_.erase(0, moved);
    r.int_.append(k - moved, '0');
    r.Normalize();
    return r;
}

BigDecimal BigDecimal::ShiftRight(int64_t n) const {
    if (n == 0) return *this;
    if (n < 0) return ShiftLeft(-n);
    CheckShift(n);
    BigDecimal r = *this;
    size_t k = static_cast<size_t>(n);
    if (k < r.int_.size()) {
        // The digits must be copied into the fraction before they are cut off the integer part.
        // 123.4 shifted by 2 becomes 1.234.
        r.frac_.insert(0, r.int_, r.int_.size() - k, k);
        r.int_.resize(r.int_.size() - k);
    } else {
        // Zeros fill the gap when the shift is longer than the integer part: 5 shifted by 3 gets
        // "00" in front and becomes 0.005.
        std::string lead(k - r.int_.size(), '0');
        r.frac_.insert(0, lead + r.int_);
        r.int_.clear();
    }
    r.Normalize();
    return r;
}

BigDecimal BigDecimal::Plus(const BigDecimal& b) const {
    if (b.IsZero()) return *this;
    // Opposite signs turn into a subtraction of magnitudes, the positive operand first. Both
    // arguments of Minus are then positive, so the two methods cannot call each other endlessly.
    if (sign_ != b.sign_) return sign_ ? Minus(b.Abs()) : b.Minus(Abs());
    BigDecimal r;
    AddMagnitudes(*this, b, r.int_, r.frac_);
    r.sign_ = sign_;
    r.ddBits_ = std::max(ddBits_, b.ddBits_);
    r.Normalize();
    return r;
}

BigDecimal BigDecimal::Minus(const BigDecimal& b) const {
    if (b.IsZero()) return *this;
    // Taking equal values out here leaves a strict order for the cases below.
    if (Equals(b)) return BigDecimal(int32_t{0});
    // Each case here reduces to a sum of equal signs or to a larger positive number minus a
    // smaller one, since SubtractInPlace cannot go below zero. 3 - 5 is worked out as -(5 - 3).
    if (sign_ && b.sign_ && LessThan(b)) return b.Minus(*this).Negated();
    if (!sign_ && !b.sign_) return Plus(b.Abs());
    if (!sign_ && b.sign_) return Abs().Plus(b).Negated();
    if (sign_ && !b.sign_) return b.Abs().Plus(*this);
    // Both positive, this >= b: subtract the fractions, then the integer parts.
    size_t flen = std::max(frac_.size(), b.frac_.size());
    std::string fa = frac_, fb = b.frac_;
    fa.append(flen - fa.size(), '0');
    fb.append(flen - fb.size(), '0');
    size_t ilen = std::max(int_.size(), b.int_.size());
    std::string ia = std::string(ilen - int_.size(), '0') + int_;
    std::string ib = std::string(ilen - b.int_.size(), '0') + b.int_;
    // Both numbers are padded to the same digits on each side of the point, so one subtraction
    // covers them and borrows cross the point: 5.2 - 3.75 is 520 - 375 = 145, split after ilen = 1
    // digit into 1.45.
    std::string all = ia + fa;
    SubtractInPlace(all, ib + fb);
    BigDecimal r(std::string_view(all).substr(0, ilen), std::string_view(all).substr(ilen));
    r.Normalize();
    r.ddBits_ = std::max(ddBits_, b.ddBits_);
    r.Normalize();
    return r;
}

BigDecimal BigDecimal::Times(const BigDecimal& b) const {
    size_t fa = frac_.size(), fb = b.frac_.size();
    std::string product = MultiplyIntegers(ScaledInteger(*this, fa), ScaledInteger(b, fb));
    BigDecimal r;
    // The product has as many fraction digits as both operands together. 0.05 * 0.3 is 5 * 3 =
    // "15" with three places, so a zero is put in front and the result is 0.015.
    size_t point = fa + fb;
    if (product.size() > point) {
        r.int_ = product.substr(0, product.size() - point);
        r.frac_ = product.substr(product.size() - point);
    } else {
        r.frac_ = std::string(point - product.size(), '0') + product;
    }
    r.sign_ = sign_ == b.sign_;
    r.ddBits_ = std::max(ddBits_, b.ddBits_);
    r.Normalize();
    return r;
}

void BigDecimal::DivideWithRemainder(const BigDecimal& b, BigDecimal& quotient,
                                     BigDecimal& remainder) const {
    // Cuts the quotient toward zero and gives the remainder the sign of this value: -7.5 by 2 is
    // scaled to 75 and 20, giving -3 and -1.5. The quotient is written while this value and b are
    // still needed, so it must be neither of them.
    if (b.IsZero()) ThrowDivideByZero();
    size_t m = std::max(frac_.size(), b.frac_.size());
    std::string A = ScaledInteger(*this, m), B = ScaledInteger(b, m);
    if (CompareIntegers(A, B) < 0) {
        quotient = BigDecimal();
        remainder = *this;
        return;
    }
    std::string r;
    std::string q = Stripped(LongDivide(A, 0, B, r));
    quotient = BigDecimal(std::string_view(q), std::string_view());
    quotient.sign_ = sign_ == b.sign_;
    BigDecimal rem{std::string_view(r), std::string_view()};
    // The remainder was found on operands scaled by 10^m and has to be scaled back; the quotient
    // needs no such step because the scale cancels out.
    rem = rem.ShiftRight(static_cast<int64_t>(m));
    rem.sign_ = sign_;
    remainder = rem;
}

BigDecimal BigDecimal::DividedBy(const BigDecimal& b) const {
    if (b.IsZero()) ThrowDivideByZero();
    size_t m = std::max(frac_.size(), b.frac_.size());
    std::string A = ScaledInteger(*this, m), B = ScaledInteger(b, m);
    BigDecimal r;
    std::string rem;
    // Only the precision of the dividend counts; that of b is ignored, and the result inherits the
    // dividend's.
    if (ddBits_ < 0) {
        // No fraction digit is kept: the whole-number quotient.
        r.int_ = LongDivide(A, 0, B, rem);
    } else {
        int64_t p = std::min(ddBits_, kMaxBigNumDivisionDigits);
        // P + 1 fraction digits, then half up on the magnitude at the last one.
        std::string q = LongDivide(A, p + 1, B, rem);
        // At least one fraction digit was asked for, so q is not empty. With p = 2, 2 / 3 gives
        // "0666"; the last 6 is dropped and rounds the rest up to "067", which is 0.67.
        bool up = q.back() >= '5';
        q.pop_back();
        if (up) {
            size_t i = q.size();
            while (i > 0 && q[i - 1] == '9') q[--i] = '0';
            // Here all the digits were nines and are now zeros, so the number grows by a digit:
            // "99" becomes "100".
            if (i == 0)
                q.insert(q.begin(), '1');
            else
                ++q[i - 1];
        }
        size_t fp = static_cast<size_t>(p);
        if (q.size() < fp) q.insert(0, fp - q.size(), '0');
        r.int_ = q.substr(0, q.size() - fp);
        r.frac_ = q.substr(q.size() - fp);
    }
    r.sign_ = sign_ == b.sign_;
    r.ddBits_ = ddBits_;
    r.Normalize();
    return r;
}

// Every double given to CmvBigNum goes through this text and is then parsed, so it takes part with
// the digits written here and not with its exact binary value.
std::string FormatDoubleF(double value) {
    return FormatFixed(value, 6);
}

// ---------------------------------------------------------------------------------------------
// CmvBigNum

CmvBigNum::CmvBigNum() : value_(std::make_unique<BigDecimal>()) {}
// Copies the number itself, so two objects never share one BigDecimal.
CmvBigNum::CmvBigNum(const CmvBigNum& other)
    : value_(std::make_unique<BigDecimal>(*other.value_)) {}
CmvBigNum& CmvBigNum::operator=(const CmvBigNum& other) {
    Assign(other);
    return *this;
}
CmvBigNum::~CmvBigNum() = default;

void CmvBigNum::Assign(const CmvBigNum& other) {
    if (this != &other) value_->Assign(*other.value_);
}

void CmvBigNum::SetText(std::string_view text) {
    value_->Assign(BigDecimal(text));
}
void CmvBigNum::SetInteger(int32_t value) {
    value_->Assign(BigDecimal(value));
}
void CmvBigNum::SetDouble(double value) {
    value_->Assign(BigDecimal(FormatDoubleF(value)));
}

void CmvBigNum::Add(const CmvBigNum& other) {
    value_->Add(*other.value_);
}
void CmvBigNum::Subtract(const CmvBigNum& other) {
    value_->Subtract(*other.value_);
}
void CmvBigNum::Multiply(const CmvBigNum& other) {
    value_->Multiply(*other.value_);
}
void CmvBigNum::Divide(const CmvBigNum& other) {
    value_->Divide(*other.value_);
}
void CmvBigNum::AddDouble(double v) {
    value_->Add(BigDecimal(FormatDoubleF(v)));
}
void CmvBigNum::SubtractDouble(double v) {
    value_->Subtract(BigDecimal(FormatDoubleF(v)));
}
void CmvBigNum::MultiplyDouble(double v) {
    value_->Multiply(BigDecimal(FormatDoubleF(v)));
}
// The divisor is v as its text has it, so a v too small to show in that text counts as zero.
void CmvBigNum::DivideDouble(double v) {
    value_->Divide(BigDecimal(FormatDoubleF(v)));
}

std::string CmvBigNum::ToText() const {
    const BigDecimal& v = *value_;
    std::string s;
    // A zero may carry a negative sign, for instance after subtracting equal values, and must not
    // be written as "-0".
    bool nonZero = v.integerDigits().find_first_not_of('0') != std::string::npos ||
                   v.fractionDigits().find_first_not_of('0') != std::string::npos;
    if (!v.sign() && nonZero) s += '-';
    s += v.integerDigits().empty() ? "0" : v.integerDigits();
    if (!v.fractionDigits().empty()) {
        s += '.';
        s += v.fractionDigits();
    }
    return s;
}

double CmvBigNum::ToDouble() const {
    std::string s = ToText();
    double d = 0;
    // Reads independently of the locale, so the point ToText writes is always understood. When the
    // value is out of range from_chars leaves d unchanged, which is why it is set by hand below.
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero, as the C library's conversion does.
        bool large = value_->integerDigits().find_first_not_of('0') != std::string::npos;
        d = large ? HUGE_VAL : 0.0;
        if (!value_->sign()) d = -d;
    }
    return d;
}

int32_t CmvBigNum::ToInteger() const {
    int64_t v = 0;
    // The fraction is dropped, so -2.9 gives -2.
    for (char c : value_->integerDigits()) {
        v = v * 10 + (c - '0');
        // Stopping here keeps v far from overflow however long the number is. One above INT32_MAX
        // is let through because its negative is INT32_MIN; anything beyond is clamped, so
        // 99999999999 gives 2147483647.
        if (v > int64_t{INT32_MAX} + 1) break;
    }
    if (!value_->sign()) v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

std::u16string CmvBigNum::Format(const char16_t* format) const {
    return FormatNumberDigitsText(value_->integerDigits(), value_->fractionDigits(), value_->sign(),
                                  format);
}

}  // namespace marvane
