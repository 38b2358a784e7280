// Exact decimal numbers: reading, arithmetic, division rounding, failures and formatting.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/bignum.h"
#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/numerals.h"

using namespace marvane;

namespace {

// Feeds decimal texts into CmvBigNum, and the BigDecimal beneath it, and compares the text, sign
// and DDBits that come out. Num reads one value and Div runs one division, so the case tables can
// stay plain strings. DDBits is the number of fraction digits a value works with: in the reading
// cases it is 8 or more, and division rounds its quotient to it. Failures are checked together
// with the value they leave behind, which has to be the old one.
CmvBigNum Num(const char* text) {
    CmvBigNum n;
    n.SetText(text);
    return n;
}

// The default -1000 keeps the DDBits that reading gave the dividend. It can't be -1, because a
// negative DDBits is itself a case in the division table.
std::string Div(const char* a, const char* b, int ddBits = -1000) {
    CmvBigNum x = Num(a);
    if (ddBits != -1000) x.SetDDBits(ddBits);
    x.Divide(Num(b));
    return x.ToText();
}

}  // namespace

TEST(BigNum, ReadingTexts) {
    CmvBigNum fresh;
    EXPECT_EQ(fresh.ToText(), "0");
    // sign() is true for values that are not negative, so a fresh zero counts as positive.
    EXPECT_TRUE(fresh.sign());
    EXPECT_EQ(fresh.ddBits(), 8);

    // DDBits comes out as the larger of 8 and the number of fraction digits written, after the
    // exponent has moved the point: 1e-10 needs ten, while 0012.3400 has four and stays at 8. A
    // malformed number, blanks included, reads as 0 and does not throw.
    struct Case {
        const char* text;
        std::string want;
        int64_t ddBits;
    } cases[] = {
        {"0012.3400", "12.34", 8},
        {".", "0", 8},
        {"-.5", "-0.5", 8},
        {"+7", "7", 8},
        {"1.5e2", "150", 8},
        {"1e-3", "0.001", 8},
        {"2E3", "2000", 8},
        {"1.5e+1x", "15", 8},  // the exponent stops at the first non-digit
        {"1e-10", "0.0000000001", 10},
        {"0.1234567890", "0.123456789", 10},  // trailing zeros count toward DDBits
        {"0.1", "0.1", 8},
        {"-0", "0", 8},
        {" 1", "0", 8},
        {"1 ", "0", 8},
        {"1.2.3", "0", 8},
        {"1-2", "0", 8},
        {"abc", "0", 8},
        {"", "0", 8},
        {"123456789012345678901234567890.000000000000000000001",
         "123456789012345678901234567890.000000000000000000001", 21},
    };
    for (const auto& c : cases) {
        CmvBigNum n = Num(c.text);
        EXPECT_EQ(n.ToText(), c.want) << c.text;
        EXPECT_EQ(n.ddBits(), c.ddBits) << c.text;
    }
    EXPECT_TRUE(Num("abc").sign());
    EXPECT_TRUE(Num("abc").value().integerDigits().empty());  // a zero without digits
}

TEST(BigNum, BadExponentsFailAndKeepTheValue) {
    CmvBigNum n = Num("42");
    // A bad exponent throws where a bad number reads as 0. "1ex" fails because no digit follows
    // the e, unlike "1.5e+1x" above. SetText may not touch the old value before the exponent has
    // been accepted.
    for (const char* bad : {"1e", "1ex", "1e+", "5E-"}) {
        EXPECT_THROW(n.SetText(bad), std::invalid_argument) << bad;
        EXPECT_EQ(n.ToText(), "42");
    }
    // This exponent does not fit even a 64-bit integer, and it fails with another exception type
    // than one that is merely past the limit.
    EXPECT_THROW(n.SetText("1e99999999999999999999"), std::out_of_range);
    // Exponents beyond +-10000 are refused at once instead of building their digits.
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(n.SetText("1e999999999"), std::invalid_argument);
    EXPECT_THROW(n.SetText("1e-10001"), std::invalid_argument);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(n.ToText(), "42");
    // The limit itself is accepted: a 1 and 10000 zeros make 10001 characters, and "0." with 10000
    // decimals makes 10002.
    n.SetText("1e10000");
    EXPECT_EQ(n.ToText().size(), 10001u);
    n.SetText("1e-10000");
    EXPECT_EQ(n.ddBits(), 10000);
    EXPECT_EQ(n.ToText().size(), 10002u);
}

TEST(BigNum, Arithmetic) {
    CmvBigNum a, b;
    // Doubles enter as decimals of at most six places, so the sum is exactly 0.3 and carries no
    // binary residue such as 0.30000000000000004.
    a.SetDouble(0.1);
    a.AddDouble(0.2);
    EXPECT_EQ(a.ToText(), "0.3");

    a = Num("1.25");
    a.MultiplyDouble(-0.2);
    EXPECT_EQ(a.ToText(), "-0.25");

    // Products checked with Python's decimal module.
    a = Num("123456789.987654321");
    // A product keeps all its digits, here 9 + 9 = 18 decimals, although DDBits stays at 9. DDBits
    // does not round a multiplication.
    a.Multiply(Num("-987654321.123456789"));
    EXPECT_EQ(a.ToText(), "-121932632103337905.662094193112635269");
    EXPECT_EQ(a.ddBits(), 9);
    a = Num("98765432109876543210.5");
    a.Multiply(Num("0.0000123"));
    EXPECT_EQ(a.ToText(), "1214814814951481.48148915");

    // The rows cover mixed signs, operands of unequal length and long carries: 999.999 + 0.001
    // ripples through all six digits, and 0 * -5 must not print as "-0".
    struct Case {
        const char* a;
        char op;
        const char* b;
        std::string want;
    } cases[] = {
        {"999.999", '+', "0.001", "1000"},
        {"-5", '+', "3", "-2"},
        {"5", '+', "-7.5", "-2.5"},
        {"-1.5", '+', "-2.25", "-3.75"},
        {"1000", '-', "0.001", "999.999"},
        {"3", '-', "5", "-2"},
        {"-3", '-', "5", "-8"},
        {"-3", '-', "-5", "2"},
        {"3", '-', "-5", "8"},
        {"0.1", '-', "0.10", "0"},
        {"0", '*', "-5", "0"},
        {"-2", '*', "-3.5", "7"},
        {"100000000000000000000000000000000000000000000000001", '*',
         "100000000000000000000000000000000000000000000000001",
         "10000000000000000000000000000000000000000000000000200000000000000000000000000000000000000"
         "000000000001"},
    };
    for (const auto& c : cases) {
        CmvBigNum x = Num(c.a);
        CmvBigNum y = Num(c.b);
        if (c.op == '+') x.Add(y);
        if (c.op == '-') x.Subtract(y);
        if (c.op == '*') x.Multiply(y);
        EXPECT_EQ(x.ToText(), c.want) << c.a << c.op << c.b;
    }

    // x - x is a zero with the sign clear.
    for (const char* t : {"7.25", "-3", "0.5"}) {
        CmvBigNum x = Num(t);
        x.Subtract(Num(t));
        EXPECT_EQ(x.ToText(), "0");
        // A clear sign otherwise marks a negative number, so ToText has to leave the minus off a
        // zero.
        EXPECT_FALSE(x.sign()) << t;
        EXPECT_EQ(x.ddBits(), 8);
    }
}

TEST(BigNum, Division) {
    // Rounding works on the magnitude, so -5/3 ends in 7 just as 5/3 would. 199999999/200000000 is
    // 0.999999995, whose ninth decimal 5 carries all the way up to 1. With DDBits 0, 5/2 rounds to
    // 3; with -1, 7/2 = 3.5 is cut to 3.
    struct Case {
        const char* a;
        const char* b;
        int ddBits;  // -1000: as read
        std::string want;
    } cases[] = {
        // Checked with Python's decimal module, ROUND_HALF_UP.
        {"1", "3", -1000, "0.33333333"},
        {"2", "3", -1000, "0.66666667"},
        {"-2", "3", -1000, "-0.66666667"},
        {"-5", "3", -1000, "-1.66666667"},
        {"10", "4", -1000, "2.5"},
        {"199999999", "200000000", -1000, "1"},
        {"22", "7", 20, "3.14285714285714285714"},
        {"98765432109876543210.5", "0.0000123", -1000, "8029709927632239285406504.06504065"},
        {"-1", "-7", 12, "0.142857142857"},
        {"1.000000001", "3", -1000, "0.333333334"},  // nine fraction digits: DDBits 9
        {"5", "2", 0, "3"},
        {"4", "3", 0, "1"},
        {"7", "2", -1, "3"},  // negative DDBits: the whole-number quotient
        {"0", "-5", -1000, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Div(c.a, c.b, c.ddBits), c.want) << c.a << "/" << c.b;

    CmvBigNum x = Num("7");
    x.SetDDBits(2);
    // The addition lifts DDBits from 2 back to 8, so a narrower setting has to be made after it,
    // right before the division. Divide then leaves it at 2: 8/3 gives 2.67.
    x.AddDouble(1.0);
    EXPECT_EQ(x.ddBits(), 8);
    x.SetDDBits(2);
    x.Divide(Num("3"));
    EXPECT_EQ(x.ToText(), "2.67");
    EXPECT_EQ(x.ddBits(), 2);

    BigDecimal q, r;
    // The quotient is cut toward zero: -7.5 is -3 times 2 with 1.5 left over. A floor would give
    // -4. Only the digits of the remainder are compared, not its sign.
    BigDecimal(std::string_view("-7.5")).DivideWithRemainder(BigDecimal(int32_t{2}), q, r);
    EXPECT_EQ(q.integerDigits(), "3");
    EXPECT_FALSE(q.sign());
    EXPECT_EQ(r.integerDigits() + "." + r.fractionDigits(), "1.5");
}

TEST(BigNum, DivisionByZeroIsAnEngineFailure) {
    CmvBigNum one = Num("1");
    // Each spelling of zero has to be caught, including "abc", which reads as a zero without any
    // digits.
    for (const char* zero : {"0", "0.000", "-0", "abc"}) {
        try {
            one.Divide(Num(zero));
            ADD_FAILURE() << "no failure for " << zero;
        } catch (const CmvException& e) {
            EXPECT_EQ(Utf16ToUtf8(e.message()), "Unsupport Operation: Divided by 0.");
        }
        EXPECT_EQ(one.ToText(), "1");
    }
    EXPECT_THROW(one.DivideDouble(0.0), CmvException);
    EXPECT_THROW(one.DivideDouble(1e-7), CmvException);  // six decimals make it 0
    BigDecimal q, r;
    EXPECT_THROW(BigDecimal(int32_t{5}).DivideWithRemainder(BigDecimal(), q, r), CmvException);
}

TEST(BigNum, Conversions) {
    // The fraction is cut toward zero, and values outside the 32-bit range stop at its ends.
    EXPECT_EQ(Num("-7.9").ToInteger(), -7);
    EXPECT_EQ(Num("123456789012").ToInteger(), 2147483647);
    EXPECT_EQ(Num("-123456789012").ToInteger(), -2147483647 - 1);
    EXPECT_EQ(Num("-2.5").ToDouble(), -2.5);
    // Beyond the range of a double, large values become infinity and tiny ones 0, without an
    // exception.
    EXPECT_TRUE(std::isinf(Num("1e400").ToDouble()));
    EXPECT_EQ(Num("1e-400").ToDouble(), 0.0);

    CmvBigNum n;
    n.SetInteger(-12);
    EXPECT_EQ(n.ToText(), "-12");
    n.SetInteger(0);
    EXPECT_FALSE(n.sign());
    EXPECT_EQ(n.ToText(), "0");
    n.SetDouble(1e-7);
    EXPECT_EQ(n.ToText(), "0");
    n.SetDouble(std::nan(""));
    EXPECT_EQ(n.ToText(), "0");
    // Rounded to six decimals, .5678916 becomes .567892.
    n.SetDouble(-1234.5678916);
    EXPECT_EQ(n.ToText(), "-1234.567892");

    CmvBigNum copy;
    copy.Assign(Num("5.5"));
    copy.Assign(copy);
    EXPECT_EQ(copy.ToText(), "5.5");

    // A zero read from "0" equals one without digits, and neither is less than the other. Among
    // negatives the larger magnitude is the smaller number. Fractions compare digit by digit from
    // the point, so .25 is below .3 although 25 is more than 3.
    EXPECT_TRUE(BigDecimal(std::string_view("0")).Equals(BigDecimal()));
    EXPECT_TRUE(BigDecimal(std::string_view("-1")).LessThan(BigDecimal(std::string_view("0.5"))));
    EXPECT_TRUE(BigDecimal(std::string_view("-2")).LessThan(BigDecimal(std::string_view("-1.5"))));
    EXPECT_TRUE(BigDecimal(std::string_view("1.25")).LessThan(BigDecimal(std::string_view("1.3"))));
    EXPECT_FALSE(BigDecimal(int32_t{0}).LessThan(BigDecimal()));
    EXPECT_EQ(BigDecimal("12", "3x").fractionDigits(), "");  // a non-digit empties its sequence
}

TEST(BigNum, Format) {
    // Drops locale settings an earlier test may have left in the process, so that the expected
    // separators hold.
    SetLocaleSettings(nullptr);
    EXPECT_EQ(Utf16ToUtf8(Num("1234.5").Format(u"#,##0.00")), "1,234.50");
    EXPECT_EQ(Utf16ToUtf8(Num("-1234.567").Format(u"#,##0.00")), "-1,234.57");
    EXPECT_EQ(Utf16ToUtf8(Num("0.001").Format(u"0.00")), "0.00");
    EXPECT_EQ(Utf16ToUtf8(Num("2").Format(u"0.00")), "2.00");
    EXPECT_EQ(Utf16ToUtf8(Num("-12.5").Format(u"$$")), "负壹拾贰元伍角整");
    // The value has more digits than a double can hold, and rounding .995 to two places carries
    // through all the nines in front.
    EXPECT_EQ(Utf16ToUtf8(Num("99999999999999999999.995").Format(u"0.00")),
              "100000000000000000000.00");
    CmvBigNum third = Num("2");
    third.Divide(Num("3"));
    EXPECT_EQ(Utf16ToUtf8(third.Format(u"0.0000")), "0.6667");
    EXPECT_EQ(Utf16ToUtf8(third.Format(nullptr)), "0.66666667");
}
