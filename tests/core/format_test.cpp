// Numeric pictures, spreadsheet codes, colour texts and value maps, Chinese numerals and money
// words, special numerals, boolean texts.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/encodings.h"
#include "core/format.h"
#include "core/numerals.h"
#include "core_test_util.h"
#include "platform/locale.h"

using namespace marvane;
using vexil::platform::LocaleInfo;

using vxtest::U8;

namespace {

// Builds a fresh format for each call, so nothing carries over between table rows. The locale and
// the numeral table are passed in explicitly, which keeps the result independent of the
// process-wide settings that other tests switch.
std::string Fmt(const char16_t* format, double x, const LocaleInfo& loc = *LocaleInfo::Classic()) {
    NumericFormat f;
    f.SetFormat(format);
    return U8(f.Format(x, loc, SimplifiedNumerals()));
}

// The markup a picture starting with rgb(255,0,0) puts before the number. Rows add the expected
// sign and digits after it.
const std::string kRed = "[_color#=rgb(255,0,0)]";

// The next value of a seeded xorshift sequence: sweeps of the tests below repeat run to run.
uint64_t NextXorshift(uint64_t& seed) {
    // The state is also the result, and the caller's variable is updated in place. A zero seed
    // would stay zero through all three steps, so the tests start from non-zero ones.
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
}

}  // namespace

// Sections are separated by ";" as positive, negative and zero, and the rounded value decides on
// the zero section: under "0.00;(0.00);0", 0.001 rounds to 0.00 and gives "0", while 0.006 rounds
// to 0.01 and stays in the positive section. In a coloured picture a negative value shows no sign
// unless the picture has one; with "-" in it, positive values get "+".
TEST(NumericFormat, PictureTable) {
    struct Case {
        const char16_t* format;
        double value;
        // The circled numbers of "!c" are not one run of code points: 1 to 20 start at U+2460, 21
        // to 35 at U+3251 and 36 to 50 at U+32B1, with zero at U+24EA. The rows therefore sit at
        // the joins and just past the end. A value map that has no entry for the truncated number
        // writes that number, so -1.9 gives "-1".
        std::string want;
    } cases[] = {
        {u"#,##0.00", 1234567.891, "1,234,567.89"},
        {u"#,##0.00", -5, "-5.00"},
        {u"#,##0.00", 0.005, "0.01"},  // the nudge away from zero rounds the binary 0.005 up
        {u"0.00;(0.00);0", -3, "(3.00)"},
        {u"0.00;(0.00);0", 0.001, "0"},
        {u"0.00;(0.00);0", 0.006, "0.01"},
        {u"0.00;(0.00);0", -0.004, "0"},
        {u"#.##", 0.5, ".5"},
        {u"#.##", 3, "3"},
        {u"#.##", 0, ""},
        {u"#.##", 0.05, ".05"},  // zeros between the point and the first digit
        {u"0.000#", 0.0012, "0.0012"},
        {u"0.0#", 1, "1.0"},  // trailing zeros go down to the minimum, not below
        {u"0.0#", 1.25, "1.25"},
        {u"0.00%", 0.256, "25.60%"},
        {u"0%", 0.5, "50%"},
        {u"e0.00", 12345, "1.23e+4"},
        {u"e0.00", 0.0012, "1.20e-3"},
        {u"e0.00", -12345, "-1.23e+4"},
        {u"e0.0", 0, "0.0e+0"},
        {u"rgb(255,0,0)0.00", -1.5, kRed + "1.50"},
        {u"rgb(255,0,0)-0.00", -1.5, kRed + "-1.50"},
        {u"rgb(255,0,0)-0.00", 1.5, kRed + "+1.50"},
        {u"+0.0", 2, "+2.0"},
        {u"0.00-", -2, "2.00-"},
        {u"0.00+", 2, "2.00+"},
        {u"0000", 42, "0042"},
        {u"#,##0", 1234567, "1,234,567"},
        {u"#,###,##0.0", -1234567.25, "-1,234,567.3"},
        {u"Total 0.0 kg", 2.25, "Total  2.3 kg"},  // a blank anywhere sets the blank flag
        {u"", 1234.5, "1234.5"},
        {u"", 1.0 / 3, "0.333333333"},
        {u"abc", 7, "abc7"},          // no picture characters: the whole text is the prefix
        {u"(0.00)", -0.001, "0.00"},  // rounds to zero: no sign, and no unbalanced ")"
        {u"(0.00)", -2, "(2.00)"},
        {u"0", 1e20, "100000000000000000000"},
        {u"0.00", std::numeric_limits<double>::quiet_NaN(), "_fcvt failed"},
        {u"e0.00", std::numeric_limits<double>::infinity(), "_fcvt failed"},
        // Without a decimal point the digit places end at the last "0" or "#": grouping by three
        // and a trailing sign or currency work there as well.
        {u"#,##0元", 12345678, "12,345,678元"},
        {u"0-", -7, "7-"},
        // Value maps truncate toward zero; special numerals.
        {u"{1=男,2=女}", 2.7, "女"},
        {u"{1=男,2=女}", 5, "5"},
        {u"{1=男,2=女}", -1.9, "-1"},
        {u"!rm", 1994, "\u216F\u216D\u216F\u2169\u216D\u2163"},
        {u"!rm", 12, "\u2169\u2161"},
        // Digits 5 to 8 in every place: the five-letter, then ones (the units one character).
        {u"!rm", 5, "\u2164"},
        {u"!rm", 50, "\u216C"},
        {u"!rm", 500, "\u216E"},
        {u"!rm", 8, "\u2167"},
        {u"!rm", 88, "\u216C\u2169\u2169\u2169\u2167"},
        {u"!rm", 3888, "\u216F\u216F\u216F\u216E\u216D\u216D\u216D\u216C\u2169\u2169\u2169\u2167"},
        {u"!rm", 3999, "\u216F\u216F\u216F\u216D\u216F\u2169\u216D\u2168"},
        {u"!rm", 4000, "N/A"},
        {u"!rm", -1, "N/A"},
        {u"!rm", 0, ""},
        {u"!c", 0, "\u24EA"},
        {u"!c", 1, "\u2460"},
        {u"!c", 21, "\u3251"},
        {u"!c", 36, "\u32B1"},
        {u"!c", 50, "\u32BF"},
        {u"!c", 51, "N/A"},
        {u"!b", 0, "N/A"},
        {u"!b", 20, "\u2487"},
        {u"!a", 1, "a"},
        {u"!A", 26, "Z"},
        {u"!A", 27, "N/A"},
        {u"!hz", 12, "十二"},
        {u"!hz", 10, "十"},
        {u"!hz", 110, "一百一十"},
        {u"!hz", -35.9, "三十五"},
        {u"!hz", 0, "零"},
        {u"!hz", 100005, "一十万零五"},
        {u"!x", 3, "!x3"},  // an unknown "!" text is a plain picture
        // Capital digits, Chinese numerals with a picture, money words.
        {u"$$$#,##0.00", 1234.5, "壹贰叁肆伍零"},
        {u"$$$rgb(255,0,0)0.0", 12.5, kRed + "壹贰伍"},
        {u"$$0.00", 123.456, "壹佰贰拾叁点肆陆"},
        {u"$$0.00", 0.5, "零点伍零"},
        {u"$$0.00", -2, "贰点零零"},
        {u"$$0.##", 7, "柒"},
        {u"$$第0号", 3, "第叁号"},
        {u"$$", 1234.56, "壹仟贰佰叁拾肆元伍角陆分"},
        {u"$$", -12.5, "壹拾贰元伍角整"},
    };
    // The three dollar forms differ. "$$$" turns each digit of the pictured text into its capital
    // and drops point and separators, "$$" with a picture reads the number out with place words
    // and 点, and a bare "$$" writes money words. On this path, from a double, the numeral forms
    // write no minus: -12.5 gives the same words as 12.5.
    for (const auto& c : cases)
        EXPECT_EQ(Fmt(c.format, c.value), c.want) << U8(c.format) << " " << c.value;
}

// Numbers longer than a short text: every digit, zero and separator is kept.
TEST(NumericFormat, LongNumbersKeepEveryPlace) {
    // The picture asks for 120 integer places, so 42 is padded with 118 zeros.
    EXPECT_EQ(Fmt(std::u16string(120, u'0').c_str(), 42), std::string(118, '0') + "42");
    // 0.5 is exact in binary, so every place after the 5 has to be a zero.
    EXPECT_EQ(Fmt(u"0.00000000000000000000", -0.5), "-0.50000000000000000000");
    // 1e100 is written as the C library writes it, grouped by three.
    char buf[128];
    // The double nearest 1e100 is not an exact power of ten, so its 101 digits are taken from the
    // standard library instead of being written out as a one and zeros. to_chars adds no
    // terminator, hence the string is built up to r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, 1e100, std::chars_format::fixed);
    const std::string plain(buf, r.ptr);
    std::string grouped;
    for (size_t i = 0; i < plain.size(); ++i) {
        // A comma goes before a digit when the number of digits left, this one included, is a
        // multiple of three. With 101 digits the first falls at index 2, where 99 are left. The
        // test for i > 0 prevents a leading comma when the length itself divides by three.
        if (i > 0 && (plain.size() - i) % 3 == 0) grouped += ',';
        grouped += plain[i];
    }
    EXPECT_EQ(Fmt(u"#,##0.00", 1e100), grouped + ".00");
    EXPECT_EQ(Fmt(u"#,##0.00", 1e100, *LocaleInfo::Create("de_DE")),
              [&] {
                  // German grouping has the same places and only other characters, so the commas
                  // become points and the decimal comma is added after the swap.
                  std::string s = grouped;
                  for (char& c : s) c = c == ',' ? '.' : c;
                  return s + ",00";
              }());
}

TEST(NumericFormat, LocaleSeparatorsAndCurrencyPerCall) {
    // In a picture "," and "." mark roles and "$" marks the place of the currency symbol; the
    // characters written come from the locale given to each call. The same picture must therefore
    // give different texts here.
    auto zh = LocaleInfo::Create("zh_CN");
    auto de = LocaleInfo::Create("de_DE");
    EXPECT_EQ(Fmt(u"$#,##0.00", 1234, *zh), "￥1,234.00");
    // With no sign in the picture, the minus stands directly before the digits, after a leading
    // currency symbol. When the symbol trails, the minus goes to the very end, as two rows below.
    EXPECT_EQ(Fmt(u"$#,##0.00", -1234, *zh), "￥-1,234.00");
    EXPECT_EQ(Fmt(u"#,##0.00 $", 1234, *zh), "1,234.00 ￥");
    EXPECT_EQ(Fmt(u"#,##0.00 $", -1234, *zh), "1,234.00 ￥-");
    // A sign or bracket written in the picture keeps its own place, here outside the currency
    // symbol.
    EXPECT_EQ(Fmt(u"-$0.00", -5, *zh), "-￥5.00");
    EXPECT_EQ(Fmt(u"($0.00)", -5, *zh), "(￥5.00)");
    EXPECT_EQ(Fmt(u"#,##0.00", 1234567.891, *de), "1.234.567,89");
    EXPECT_EQ(Fmt(u"#,##0.00 $", 12.5, *de), "12,50 €");
    // The C locale has no currency symbol.
    EXPECT_EQ(Fmt(u"$0.00", 3), "3.00");
}

TEST(NumericFormat, ProcessWideLocaleIsTheDefault) {
    // This setting holds for the whole process, so it has to be undone before the test ends.
    // EXPECT_EQ lets the test run on after a mismatch, so the reset with nullptr is still reached,
    // and the last check shows that it brings back the default separators.
    SetLocaleSettings(LocaleInfo::Create("de_DE"));
    EXPECT_EQ(U8(FormatNumberText(1234.5, u"#,##0.00")), "1.234,50");
    SetLocaleSettings(nullptr);
    EXPECT_EQ(U8(FormatNumberText(1234.5, u"#,##0.00")), "1,234.50");
}

TEST(NumericFormat, SectionParsing) {
    NumericFormat f;
    f.SetFormat(u"0.00;;zero");  // empty negative section: not created
    EXPECT_EQ(f.negativeSection(), nullptr);
    ASSERT_NE(f.zeroSection(), nullptr);
    EXPECT_EQ(U8(f.Format(0.0, *LocaleInfo::Classic())), "zero");
    // Without a negative section, -2 falls to the positive one, which adds the minus itself.
    EXPECT_EQ(U8(f.Format(-2.0, *LocaleInfo::Classic())), "-2.00");

    f.SetFormat(u"0;(0);z;extra;more");  // further ";" belong to the zero section
    EXPECT_EQ(U8(f.zeroSection()->prefix), "z;extra;more");

    f.SetFormat(u"#,##0.00");
    // The reference points into f, so it is read before f is given another picture.
    const NumericFormatSection& s = f.positiveSection();
    EXPECT_EQ(s.groupSize, 3);
    EXPECT_EQ(s.minIntegerDigits, 1);
    EXPECT_EQ(s.minDecimals, 2);
    EXPECT_EQ(s.maxDecimals, 2);

    f.SetFormat(u"{1=a");  // no closing brace: a picture
    EXPECT_EQ(f.kind(), NumericFormat::kPicture);
    // A null picture acts like the empty one, with up to nine decimals. That is why 1.0 / 3 comes
    // out as "0.333333333" under "" in PictureTable.
    f.SetFormat(nullptr);
    EXPECT_EQ(f.kind(), NumericFormat::kPicture);
    EXPECT_EQ(f.positiveSection().maxDecimals, 9);
}

// Here the number arrives as digit texts with a sign flag and never becomes a double, so 23
// integer digits come through unchanged. Pictures round the texts with carry: 999.96 under "0.0"
// gives "1000.0". Empty texts count as zero and take the zero section.
TEST(NumericFormat, FormatDigitsOfExactNumbers) {
    struct Case {
        const char16_t* format;
        const char* integerDigits;
        const char* fractionDigits;
        // True stands for a number that is not negative. MoneyWordsOfDigits takes the opposite
        // flag, so the two must not be mixed up. Money words from digits do show the sign as 负,
        // unless the amount rounds to zero, as 0.004 does.
        bool positive;
        std::string want;
    } cases[] = {
        {u"0.0", "999", "96", true, "1000.0"},
        {u"#,##0.00", "1234567", "891", false, "-1,234,567.89"},
        {u"0.00;(0.00)", "3", "", false, "(3.00)"},
        {u"0.00;-0.00;zero", "", "", true, "zero"},
        {u"0.00%", "0", "25", true, "0.25%"},  // no factor on this path, "%" still written
        {u"", "12345678901234567890123", "5", true, "12345678901234567890123.5"},
        {u"$$", "12", "5", false, "负壹拾贰元伍角整"},
        {u"$$", "0", "996", true, "壹元整"},
        {u"$$", "0", "994", true, "玖角玖分"},
        {u"$$", "0", "004", false, "零元整"},
        {u"$$0.00", "5", "", false, "负伍"},  // digit texts are cut, never padded
        {u"$$$0.0", "12", "34", true, "壹贰叁"},
        {u"{1=a,2=b}", "2", "9", true, "b"},
        {u"!rm", "4", "", true, "\u2163"},
    };
    for (const auto& c : cases) {
        NumericFormat f;
        f.SetFormat(c.format);
        EXPECT_EQ(U8(f.FormatDigits(c.integerDigits, c.fractionDigits, c.positive,
                                    *LocaleInfo::Classic(), SimplifiedNumerals())),
                  c.want)
            << U8(c.format) << " " << c.integerDigits << "." << c.fractionDigits;
    }
}

// The digits of a fixed-point conversion agree with the C library's "%.*f" (exactly rounded,
// ties to even) over ties, carries, tiny and huge values, many decimals and random values.
TEST(FixedPointDigits, AgreeWithTheCLibrary) {
    // Turns the library's text into the form FixedPointDigits returns: the digits without leading
    // zeros, and n, the place of the decimal point counted from the first digit. 123.456 to 2
    // places is "12346" with n = 3, 0.0012 to 4 places is "12" with n = -2, and a value that
    // rounds to zero is an empty text with n = 0.
    auto reference = [](double x, int decimals, std::string& digits, int& n) {
        // The longest text comes from 1e300 with 2 decimals: 301 integer digits, the point and two
        // places, 304 characters.
        char buf[600];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(x));
        const std::string s = buf;
        // With 0 decimals "%.*f" writes no point and find returns npos. Taking the smaller of that
        // and the size makes the whole text the integer part.
        const size_t dot = std::min(s.find('.'), s.size());
        const std::string ip = s.substr(0, dot), fp = dot < s.size() ? s.substr(dot + 1) : "";
        digits.clear();
        n = 0;
        // A lone "0" before the point is not a digit of the result. For such values the zeros
        // after the point are counted instead and go into n as a negative number.
        if (ip != "0") {
            digits = ip + fp;
            n = static_cast<int>(ip.size());
        } else if (const size_t z = fp.find_first_not_of('0'); z != std::string::npos) {
            digits = fp.substr(z);
            n = -static_cast<int>(z);
        }
    };
    // Exact ties go to the even digit: 0.125 to 2 places is 0.12, but 0.375 is 0.38. The last
    // entry lies just below one half and must give zero; adding 0.5 and truncating would give 1,
    // because that sum rounds up to 1.0 in a double.
    std::vector<std::pair<double, int>> cases = {
        {0, 2},        {0.5, 0},       {1.5, 0},          {2.5, 0},          {0.125, 2},
        {0.375, 2},    {-0.625, 2},    {9.995, 2},        {0.9999999, 3},    {99.5, 0},
        {1e-7, 5},     {1e-7, 9},      {5e-324, 19},      {5e-324, 100},     {0.1, 19},
        {0.1, 20},     {123.456, 10},  {4503599627370495.5, 0},              {9007199254740991.0, 3},
        {9007199254740992.0, 2},       {1e300, 2},        {-1234567.891, 2}, {0.05, 1},
        {1.0000000001, 9},             {1.0000000001, 10}, {0.49999999999999994, 0},
    };
    uint64_t seed = 88172645463325252ull;
    auto next = [&seed] { return NextXorshift(seed); };
    for (int i = 0; i < 20000; ++i) {
        // The exponent runs from -30 to 49, so the sweep covers values from tiny fractions up to
        // nearly 2^49.
        const double scale = std::ldexp(1.0, static_cast<int>(next() % 80) - 30);
        // Dropping 11 bits leaves 53, as many as a double holds, so the division by 2^53 gives a
        // value in [0, 1) without rounding.
        const double x = static_cast<double>(next() >> 11) / 9007199254740992.0 * scale;
        // Every third value is rounded to hundredths, and the places asked for run from 0 to 21.
        cases.push_back({i % 3 ? x : std::round(x * 100) / 100, static_cast<int>(next() % 22)});
    }
    for (const auto& [x, decimals] : cases) {
        std::string digits, want;
        int n = 0, wantN = 0;
        bool negative = false;
        // A false return would leave nothing to compare, so the test stops there.
        ASSERT_TRUE(FixedPointDigits(x, decimals, digits, n, negative));
        reference(x, decimals, want, wantN);
        EXPECT_EQ(digits, want) << x << " " << decimals;
        EXPECT_EQ(n, wantN) << x << " " << decimals;
        // The digits are those of the magnitude, which is why the reference uses fabs and the sign
        // is checked apart from them.
        EXPECT_EQ(negative, x < 0);
    }
    std::string digits;
    int n = 0;
    bool negative = false;
    // NaN and infinity have no digits and are reported by a false return. PictureTable shows the
    // text that the formats write for such values.
    EXPECT_FALSE(FixedPointDigits(std::nan(""), 2, digits, n, negative));
    EXPECT_FALSE(FixedPointDigits(-HUGE_VAL, 2, digits, n, negative));
}

// The shortcut for values whose places fit 64-bit integers gives the text of the full digit
// conversion: every section of many pictures, in locales with other separators, over ties,
// carries, signed zeros, whole numbers, the 2^53 boundary, huge, tiny and non-finite values and
// a fixed-seed sweep of random values at every scale; and the text of an integer is that of
// its double.
TEST(NumericFormat, ShortcutAgreesWithTheFullConversion) {
    // Plain pictures only: the loop below stops the test at a format of another kind, since only
    // sections have the two conversions to compare.
    const char16_t* const formats[] = {
        u"#,##0.00",   u"0.00;(0.00);0",         u"#.##",        u"0",
        u"",           u"0.000#",                u"#,##0",       u"0.00%",
        u"0%",         u"e0.00",                 u"e#.###",      u"rgb(255,0,0)-0.00",
        u"rgb(0,0,255)0.0", u"$#,##0.00",        u"#,##0.00 $",  u"-$0.00",
        u"($#,##0.00)", u"+0.0",                 u"0.00-",       u"0.00+",
        u"Total 0.0 kg", u"0000",                u"#,###,##0.0", u"#,#0.0",
        u"##,##0.###", u"0.0000000000",          u"0.00000000000", u"0.000000000000000000",
        u"0.0000000000000000000", u"0.00000000000000000000", u"#.###################",
        u"第#,##0.00号", u"#,##0元",             u"0.00;-0.00;zero", u"(0.00)",
        u"00000000000000000000000000.00",         u"#,##0.0#;[0.00]",
        u"#,###.##",   u"#,###",
    };
    // The German locale has to stay at index 1, right after the classic one, because a check at
    // the end of the test uses locales[1].
    std::vector<std::shared_ptr<const LocaleInfo>> locales = {LocaleInfo::Classic()};
    for (const char* id : {"de_DE", "fr_FR", "de_CH", "zh_CN", "ar_EG"})
        locales.push_back(LocaleInfo::Create(id));

    // The listed values have to stay in front of the random ones: a later loop takes only the
    // first 200 entries and relies on finding these among them.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  -0.5,
                                  1.5,
                                  2.5,
                                  0.005,
                                  -0.005,
                                  0.015,
                                  0.125,
                                  1.005,
                                  9.995,
                                  -9.995,
                                  99.995,
                                  999999.995,
                                  0.0049999999,
                                  0.00048828125,   // 2^-11: the last fraction the 64-bit
                                  0.000244140625,  // steps round, and the first they skip
                                  0.0005,
                                  -0.0015,
                                  0.4999999999999999,
                                  0.0000000004,
                                  0.00000000005,
                                  1e-12,
                                  5e-324,
                                  -5e-324,
                                  2.2250738585072014e-308,
                                  1,
                                  -1,
                                  7,
                                  1234567,
                                  -1234567.891,
                                  2147483647,
                                  -2147483648.0,
                                  4503599627370495.5,
                                  4503599627370496.5,
                                  9007199254740991.0,
                                  9007199254740992.0,
                                  -9007199254740993.0,
                                  9007199254740991.75,
                                  1e15 + 0.3,
                                  1e17,
                                  1.8446744073709552e19,
                                  1e20,
                                  1e100,
                                  -1e300,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] { return NextXorshift(seed); };
    for (int i = 0; i < 3000; ++i) {
        // The exponent runs from -35 to 54, so the sweep passes 2^53, above which a double no
        // longer holds every whole number.
        const double scale = std::ldexp(1.0, static_cast<int>(next() % 90) - 35);
        double x = static_cast<double>(next() >> 11) / 9007199254740992.0 * scale;
        switch (i % 5) {
            case 0:  // cents, and the ties between them
                x = std::round(x * 100) / 100 + (i % 10 == 0 ? 0.005 : 0);
                break;
            case 1:  // whole numbers of the 32-bit range
                // The cast keeps the low 32 bits of the draw, so negative numbers come up as well.
                x = static_cast<double>(static_cast<int32_t>(next()));
                break;
            case 2:  // ties at 1 to 12 places
                // An odd number of half units at the chosen place. With floor(x) = 3 and 2 places
                // it is 7 / 100 / 2 = 0.035, midway between 0.03 and 0.04, as near as a double can
                // hold it.
                x = (std::floor(x) * 2 + 1) / std::pow(10.0, static_cast<double>(next() % 12 + 1)) /
                    2;
                break;
            default:
                break;
        }
        // The sign takes a draw of its own. An extra draw anywhere in this loop would shift all
        // the values after it.
        values.push_back(next() & 1 ? -x : x);
    }

    size_t compared = 0;
    for (const char16_t* format : formats) {
        NumericFormat f;
        f.SetFormat(format);
        ASSERT_EQ(f.kind(), NumericFormat::kPicture) << U8(format);
        // The positive section always exists and comes as a reference; the other two are pointers
        // that are null when the picture lacks them. Each section is given every value, also those
        // whose sign would normally lead to another section.
        std::vector<const NumericFormatSection*> sections = {&f.positiveSection()};
        if (f.negativeSection()) sections.push_back(f.negativeSection());
        if (f.zeroSection()) sections.push_back(f.zeroSection());
        for (const auto& locale : locales)
            for (const NumericFormatSection* section : sections)
                for (const double x : values) {
                    // The section calls add to the text they are given. Starting both with the
                    // same words shows up a conversion that cleared its output while the other
                    // kept it.
                    std::u16string quick = u"kept:", full = u"kept:";
                    section->FormatDouble(x, *locale, quick);
                    section->FormatDoubleInFull(x, *locale, full);
                    // A mismatch ends the test at once; going on could print a message for
                    // hundreds of thousands of values.
                    ASSERT_EQ(U8(quick), U8(full))
                        << U8(format) << " " << locale->id() << " " << x;
                    ++compared;
                }
        // The whole format's text (its short way for pictures of digits alone included) is
        // that of the section it takes, converted in full.
        if (!f.zeroSection())
            for (const auto& locale : locales)
                for (const double x : values) {
                    // Choosing by x < 0 is enough only without a zero section, since that one is
                    // picked after rounding. -0.0 is not below zero and so takes the positive
                    // section.
                    const NumericFormatSection& section =
                        x < 0 && f.negativeSection() ? *f.negativeSection() : f.positiveSection();
                    // FormatInto replaces the old text, unlike the section calls, which append.
                    // The longer text put in first would leave a tail behind if it were only
                    // overwritten.
                    std::u16string full, into = u"a longer text kept before";
                    section.FormatDoubleInFull(x, *locale, full);
                    f.FormatInto(x, *locale, into);
                    ASSERT_EQ(U8(into), U8(full)) << U8(format) << " " << locale->id() << " " << x;
                }
    }
    // 39 pictures, 6 locales and over 3,000 values make more than 700,000 comparisons. The bound
    // catches a list that was cut short or a loop that stopped running.
    EXPECT_GT(compared, size_t{500000});

    // Whole numbers of integer fields: FormatInteger writes what Format writes of the double.
    std::vector<int32_t> integers = {0, 1, -1, 9, 10, -10, 999, 1000, 123456789,
                                     std::numeric_limits<int32_t>::max(),
                                     std::numeric_limits<int32_t>::min()};
    // Shifting right by 0 to 30 bits keeps the sign and spreads the numbers over all lengths. In
    // C++17 the left operand of a shift is evaluated first, so the two draws come in a fixed
    // order.
    for (int i = 0; i < 300; ++i)
        integers.push_back(static_cast<int32_t>(next()) >> static_cast<int>(next() % 31));
    std::vector<const char16_t*> integerFormats(std::begin(formats), std::end(formats));
    // Maps, special numerals and capital forms join in here, because the integer calls have to
    // agree with the double calls for every kind of format.
    for (const char16_t* other : {u"$$$#,##0", u"$$", u"$$0.0", u"{1=a,2=b}", u"!rm", u"!hz"})
        integerFormats.push_back(other);
    // Written into a caller's buffer (one holding a longer text first), the texts are the same
    // and the objects' own texts stay those of their last Format calls.
    std::u16string into(200, u'x');
    for (const char16_t* format : integerFormats) {
        // The integer path runs on one object and the double path on another, so a text left in
        // one cannot pass for the result of the other.
        NumericFormat a, b;
        a.SetFormat(format);
        b.SetFormat(format);
        for (const auto& locale : locales) {
            for (const int32_t v : integers) {
                const std::string quick = U8(a.FormatInteger(v, *locale));
                // Every 32-bit integer is exact as a double, so the two texts have no rounding to
                // differ by.
                ASSERT_EQ(quick, U8(b.Format(static_cast<double>(v), *locale)))
                    << U8(format) << " " << locale->id() << " " << v;
                a.FormatIntegerInto(v, *locale, into);
                ASSERT_EQ(U8(into), quick) << U8(format) << " " << locale->id() << " " << v;
                // The buffer is filled again so that the next call, too, starts from a text of 200
                // characters.
                into.assign(200, u'x');
                b.FormatInto(static_cast<double>(v), *locale, into);
                ASSERT_EQ(U8(into), quick) << U8(format) << " " << locale->id() << " " << v;
            }
            for (size_t i = 0; i < 200; ++i) {
                const double x = values[i];
                const std::string whole = U8(a.Format(x, *locale));
                // Formatting 7.0 gives b a known text of its own, copied before FormatInto runs.
                // Afterwards b.text() must still be that text while the result for x stands only
                // in the caller's buffer.
                const std::string kept = U8(b.Format(7.0, *locale));
                b.FormatInto(x, *locale, into);
                ASSERT_EQ(U8(into), whole) << U8(format) << " " << locale->id() << " " << x;
                ASSERT_EQ(U8(b.text()), kept) << U8(format) << " " << locale->id() << " " << x;
            }
        }
    }
    // The texts go through the locale's separators, not fixed ones.
    EXPECT_EQ(Fmt(u"#,##0.00", -1234567.891, *locales[1]), "-1.234.567,89");
    EXPECT_EQ(Fmt(u"#,##0.00", 0.005), "0.01");
    // Negative zero gets no minus.
    EXPECT_EQ(Fmt(u"0.00", -0.0), "0.00");
    // 2^53 + 1 has no double of its own. The literal already becomes 9007199254740992 when
    // compiled, and that is the number written.
    EXPECT_EQ(Fmt(u"#,##0", 9007199254740993.0), "9,007,199,254,740,992");
}

// The text written back is an equivalent picture, not always the one given: the empty picture
// becomes its explicit default, a zero section of words alone gains a "#", map entries come out by
// key, and a sign that was only implied after a trailing currency symbol is spelled out.
TEST(NumericFormat, ToFormatTextNormalises) {
    struct Case {
        const char16_t* format;
        const char16_t* want;
    } cases[] = {
        {u"#,##0.00", u"#,##0.00"},
        {u"", u"0.#########"},
        {u"0.00;(0.00);0", u"0.00;(0.00);0"},
        {u"0.00;;z", u"0.00;;z#"},
        {u"rgb(255,0,0)-0.00", u"rgb(255,0,0)+0.00"},
        {u"e0.00", u"e0.00"},
        {u"0.00%", u"0.00%"},
        {u"#,##0.00 $", u"#,##0.00 $-"},
        {u"$$$#,##0", u"$$$#,##0"},
        {u"$$", u"$$"},
        {u"$$0.00", u"$$0.00"},
        {u"{2=b,1=a}", u"{1=a,2=b}"},
        {u"!hz", u"!hz"},
        {u"!A", u"!A"},
    };
    for (const auto& c : cases) {
        NumericFormat f;
        f.SetFormat(c.format);
        std::u16string text = f.ToFormatText();
        EXPECT_EQ(U8(text), U8(c.want)) << U8(c.format);
        // The written text reads back to the same format.
        NumericFormat again;
        // Comparing the second text with the first, not with the input, checks that normalising is
        // stable: a format saved and loaded again stops changing after the first pass.
        again.SetFormat(text.c_str());
        EXPECT_EQ(U8(again.ToFormatText()), U8(text)) << U8(c.format);
    }
}

// A spreadsheet code of one section applies to all numbers, so a lone "(#,##0.00)" has to be
// written as three sections to keep the brackets off positive values and zero. Formats with no
// such code, such as maps and numerals, give an empty text.
TEST(NumericFormat, ExcelFormatCodes) {
    struct Case {
        const char16_t* format;
        const char16_t* want;
    } cases[] = {
        {u"#,##0.00;(#,##0.00)", u"#,##0.00;-#,##0.00;#,##0.00"},
        {u"(#,##0.00)", u"#,##0.00;(#,##0.00);#,##0.00"},
        {u"0.00", u"0.00"},
        {u"0.00;-0.00;0", u"0.00;-0.00;0"},
        {u";;0", u"0.#########;-0.#########;0"},
        {u"0.0%", u"0.0%"},
        {u"", u""},
        {u"!hz", u""},
        {u"$$", u""},
        {u"{1=a}", u""},
    };
    for (const auto& c : cases) {
        NumericFormat f;
        f.SetFormat(c.format);
        EXPECT_EQ(U8(f.GetExcelFormatText(*LocaleInfo::Classic())), U8(c.want)) << U8(c.format);
    }
    NumericFormat money;
    money.SetFormat(u"$#,##0.00");
    // The code holds the currency symbol of the locale passed in, not the "$" of the picture.
    EXPECT_EQ(U8(money.GetExcelFormatText(*LocaleInfo::Create("zh_CN"))), "￥#,##0.00");
}

TEST(NumericFormat, CopiesAreIndependent) {
    NumericFormat a;
    a.SetFormat(u"{1=x}");
    // The copy is taken while a still holds a value map. After a changes to a picture, b must go
    // on answering from its own map.
    NumericFormat b = a;
    a.SetFormat(u"0.0");
    EXPECT_EQ(U8(b.Format(1, *LocaleInfo::Classic())), "x");
    EXPECT_EQ(U8(a.Format(1, *LocaleInfo::Classic())), "1.0");
}

TEST(ColorText, Parse) {
    // 7 is a marker value: the failing cases below set it again and check that a rejected text
    // leaves the colour as it was.
    uint32_t color = 7;
    const char16_t* text = u"rgb(255,128,0)xyz";
    const char16_t* after = ParseColorText(text, color);
    ASSERT_NE(after, nullptr);
    // "rgb(255,128,0)" has 14 characters, so the result points at the "x" behind the closing
    // bracket and the caller can go on reading from there.
    EXPECT_EQ(after, text + 14);
    // Red is in the lowest byte, green in the next and blue in the third, so pure blue is 0xFF0000
    // and not 0x0000FF.
    EXPECT_EQ(color, 255u + 256u * 128u);
    EXPECT_NE(ParseColorText(u"rgb(0,0,255)", color), nullptr);
    EXPECT_EQ(color, 0xFF0000u);
    // Parsing is strict: lower case only, no blanks or signs, three numbers of 0 to 255 and a
    // closing bracket. 4294967296 is 2^32, which would wrap round to a valid 0 if it were summed
    // up in 32 bits without a check.
    for (const char16_t* bad :
         {u"rgb(256,0,0)", u"RGB(1,2,3)", u"rgb(1, 2, 3)", u"rgb(1,2)", u"rgb(,1,2)", u"rgb(1,2,3",
          u"rgb(-1,2,3)", u"rgb(4294967296,0,0)", u"rgb(", u""}) {
        color = 7;
        EXPECT_EQ(ParseColorText(bad, color), nullptr) << U8(bad);
        EXPECT_EQ(color, 7u) << U8(bad);
    }
    EXPECT_EQ(ParseColorText(nullptr, color), nullptr);
    EXPECT_EQ(U8(ColorMarkup(0x00FF8001)), "[_color#=rgb(1,128,255)]");
}

// Entries are split at commas and each at its first "=", so "1=c=d" maps 1 to "c=d". A later entry
// replaces an earlier one with the same key, entries without "=" are skipped, and a key is read
// from its leading digits: "12x" is 12 and "abc" is 0. A text without braces gives an empty map.
TEST(ValueMap, ParseBuildLookup) {
    struct Case {
        const char16_t* text;
        FormatMap want;
    } cases[] = {
        {u"{1=男,2=女}", {{1, u"男"}, {2, u"女"}}},
        {u"{1=a,,2=b,x}", {{1, u"a"}, {2, u"b"}}},
        {u"{}", {}},
        {u"1=a", {}},
        {u"{-1=none,abc=zero}", {{-1, u"none"}, {0, u"zero"}}},
        {u"{1=a=b,1=c=d}", {{1, u"c=d"}}},
        {u"{12x=t}", {{12, u"t"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseFormatMapList(c.text), c.want) << U8(c.text);
    EXPECT_TRUE(ParseFormatMapList(nullptr).empty());

    FormatMap m = ParseFormatMapList(u"{2=b,1=a}");
    // Entries are written by rising key, whatever order they were read in.
    EXPECT_EQ(U8(BuildFormatMapListText(m)), "{1=a,2=b}");
    EXPECT_EQ(U8(BuildFormatMapListText(FormatMap())), "{}");
    EXPECT_EQ(U8(LookupFormatMap(m, 2)), "b");
    // A number without an entry comes back as its own digits.
    EXPECT_EQ(U8(LookupFormatMap(m, 7)), "7");
}

// Digits are read in groups of four, closed by 万 and 亿. A run of zeros inside the number gives a
// single 零 and an empty group no group word, so 200000005 is 贰亿零伍. Zeros at either end are silent,
// and a number of zeros alone gives an empty text, not 零.
TEST(Numerals, IntegerNumerals) {
    struct Case {
        const char* digits;
        std::string want;
    } cases[] = {
        {"10005", "壹万零伍"},
        {"120000", "壹拾贰万"},
        {"100500", "壹拾万零伍佰"},
        {"1000000", "壹佰万"},
        {"11000000", "壹仟壹佰万"},
        {"1000000000", "壹拾亿"},
        {"200000005", "贰亿零伍"},
        {"100000001", "壹亿零壹"},
        {"101", "壹佰零壹"},
        {"0", ""},
        {"000", ""},
        {"007", "柒"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(IntegerNumerals(c.digits, SimplifiedNumerals())), c.want) << c.digits;
}

// 整 closes an amount that has no 分. A missing 角 between 元 and 分 is read as 零, as in 100.05, but
// amounts below one 元 start directly with their first unit, so 0.05 is just 伍分.
TEST(Numerals, MoneyWords) {
    struct Case {
        double value;
        std::string want;
    } cases[] = {
        {1234.56, "壹仟贰佰叁拾肆元伍角陆分"},
        {100.5, "壹佰元伍角整"},
        {100.05, "壹佰元零伍分"},
        {0.5, "伍角整"},
        {0.05, "伍分"},
        {1, "壹元整"},
        {0.004, "零元整"},
        {-12.5, "壹拾贰元伍角整"},
        {10000, "壹万元整"},
        {123.45, "壹佰贰拾叁元肆角伍分"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(MoneyWordsOfDouble(c.value, SimplifiedNumerals())), c.want) << c.value;
    EXPECT_EQ(U8(MoneyWordsOfDouble(10000, TraditionalNumerals())), "壹萬元整");
    // The third argument is true for a negative amount. Only this form writes the sign; the one
    // taking a double drops it, as the -12.5 row above shows.
    EXPECT_EQ(U8(MoneyWordsOfDigits("12", "5", true, SimplifiedNumerals())), "负壹拾贰元伍角整");
    EXPECT_EQ(U8(MoneyWordsOfDigits("12", "5", true, TraditionalNumerals())), "負壹拾貳元伍角整");
    EXPECT_EQ(U8(MoneyWordsOfDigits("0", "996", false, SimplifiedNumerals())), "壹元整");
    EXPECT_EQ(U8(MoneyWordsOfDigits("0", "994", false, SimplifiedNumerals())), "玖角玖分");
    // Rounding to two places carries into the integer digits: 99.995 becomes 100.00 and is read as
    // 壹佰元整.
    EXPECT_EQ(U8(MoneyWordsOfDigits("99", "995", false, SimplifiedNumerals())), "壹佰元整");
    EXPECT_EQ(U8(MoneyWordsOfDigits("", "", false, SimplifiedNumerals())), "零元整");
}

TEST(Numerals, StyleSwitchAndUtilityHelpers) {
    // These helpers take no numeral table and follow the process-wide style instead. The second
    // argument is the number of decimals, written out even when they are zeros.
    EXPECT_EQ(U8(NumberToBigHZText(5, 2)), "伍点零零");
    EXPECT_EQ(U8(NumberToBigHZText(5, 0)), "伍");
    EXPECT_EQ(U8(NumberToBigHZAmountText(30.2)), "叁拾元贰角整");
    EXPECT_EQ(U8(ToCapitalDigits(u"1,234.50", SimplifiedNumerals())), "壹贰叁肆伍零");
    SetChineseNumeralStyle(true);
    EXPECT_EQ(U8(NumberToBigHZText(3, 0)), "三");  // the traditional table holds 三 at index 3
    EXPECT_EQ(U8(FormatNumberText(10000, u"$$")), "壹萬元整");
    // Puts the simplified style back, as later tests would otherwise get traditional words; the
    // check after it confirms the switch.
    SetChineseNumeralStyle(false);
    EXPECT_EQ(U8(FormatNumberText(10000, u"$$")), "壹万元整");
}

TEST(BooleanFormat, Texts) {
    BooleanFormat b;
    EXPECT_EQ(U8(b.trueText()), "是");
    EXPECT_EQ(U8(b.falseText()), "否");
    b.SetFormat(u"Y:N");
    EXPECT_EQ(U8(b.trueText()), "Y");
    EXPECT_EQ(U8(b.falseText()), "N");
    // Without a colon the whole text belongs to true, and false becomes empty instead of falling
    // back to its default.
    b.SetFormat(u"Yes");
    EXPECT_EQ(U8(b.trueText()), "Yes");
    EXPECT_EQ(U8(b.falseText()), "");
    // Only the first colon separates the two texts; later ones belong to the false text.
    b.SetFormat(u"a:b:c");
    EXPECT_EQ(U8(b.Format(false)), "b:c");
    // The default texts are shared by the whole process. An empty format uses them while its own
    // format text stays empty.
    SetDefaultBooleanTexts(u"True", u"False");
    b.SetFormat(u"");
    EXPECT_EQ(U8(b.formatText()), "");
    EXPECT_EQ(U8(b.Format(true)), "True");
    EXPECT_EQ(U8(b.Format(false)), "False");
    // Restores the texts that the start of this test expects, so that it also passes when run
    // again in the same process.
    SetDefaultBooleanTexts(u"是", u"否");
}
