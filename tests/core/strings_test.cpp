#include <gtest/gtest.h>

#include <locale.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "core/strings.h"

using namespace marvane;

namespace {
std::string Ascii(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}
}  // namespace

TEST(StringFormat, Directives) {
    struct Case {
        std::u16string got;
        const char16_t* want;
    } cases[] = {
        {StringFormat(u"%d%%", 50), u"50%"},
        {StringFormat(u"%.3d", 7), u"007"},
        {StringFormat(u"%.3d", -5), u"0-5"},
        {StringFormat(u"%.3d", 12345), u"345"},
        {StringFormat(u"0X%.4x, %d", 0x1021, 7), u"0X1021, 7"},
        {StringFormat(u"%.2x", 0x1234), u"34"},
        {StringFormat(u"%.10x", 0xABCDEF01u), u"00ABCDEF01"},
        {StringFormat(u"%.0x", 0x1F), u"0000001F"},
        {StringFormat(u"%8x", 0xFF), u"000000FF"},
        {StringFormat(u"%5.2f", 3.14159), u"3.14"},
        {StringFormat(u"%5f", 2.7), u"3"},
        {StringFormat(u"%f", 2.7), u"2.700000"},
        {StringFormat(u"%.0f", 0.4), u"0"},
        {StringFormat(u"%5d|", 42), u"42|"},
        {StringFormat(u"%s-%s", u"a", std::u16string(u"b")), u"a-b"},
        {StringFormat(u"%s", static_cast<const char16_t*>(nullptr)), u""},
        {StringFormat(u"%S", "ascii"), u"ascii"},
        {StringFormat("narrow %d %s", 3, u"x"), u"narrow 3 x"},
        {StringFormat(u"plain"), u"plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << Ascii(c.got);
}

TEST(StringFormat, FailuresReplaceWhatWasFormatted) {
    EXPECT_EQ(StringFormat(u"ab%cd", 1), u"StringFormat 'ab%cd' failed d");
    EXPECT_EQ(StringFormat(u"%x", 1), u"StringFormat '%x' failed ");
    EXPECT_EQ(StringFormat(u"x%.2s", u"a"), u"StringFormat 'x%.2s' failed ");
    EXPECT_EQ(StringFormat(u"a%"), u"StringFormat 'a%' failed ");
    // narrow bytes above 0x7F are widened by sign extension
    EXPECT_EQ(StringFormat("\xE9%q"),
              std::u16string(u"StringFormat '") + char16_t(0xFFE9) + u"%q' failed ");
}

TEST(StringFormat, ArgumentsAreTypeChecked) {
    // A missing or mismatching argument fails like a bad directive instead of reading garbage.
    EXPECT_EQ(StringFormat(u"%d and %d", 1), u"StringFormat '%d and %d' failed ");
    EXPECT_EQ(StringFormat(u"%d", u"text"), u"StringFormat '%d' failed ");
    EXPECT_EQ(StringFormat(u"%s", 5), u"StringFormat '%s' failed ");
    // the mismatching argument is consumed, so the next directive gets the next argument
    EXPECT_EQ(StringFormat(u"%s %d", 5, 6), u"StringFormat '%s %d' failed  6");
}

TEST(NumberTexts, Table) {
    EXPECT_EQ(IntToString(-42), u"-42");
    EXPECT_EQ(IntToZeroPaddedString(7, 3), u"007");
    EXPECT_EQ(IntToZeroPaddedNarrow(12345, 3), "345");
    EXPECT_EQ(IntToHexString(0xA5, 2), u"A5");
    EXPECT_EQ(IntToHexString(0x1A5, 0), u"000001A5");
    EXPECT_EQ(DoubleToString(100, 2), u"100");
    EXPECT_EQ(DoubleToString(0.5, 4), u"0.5");
    EXPECT_EQ(DoubleToString(2.50, 4), u"2.5");
    EXPECT_EQ(DoubleToString(3.0, 1), u"3");
    EXPECT_EQ(DoubleToNarrowString(-1.125, 2), "-1.12");  // the C library's exact binary value
    EXPECT_EQ(DoubleToFixedStringN(2.5, 0), u"2");
    EXPECT_EQ(DoubleToFixedStringN(1.0, 3), u"1.000");
    EXPECT_EQ(DoubleToFixedString(1.5), u"1.500000");
}

TEST(NumberTexts, IndependentOfProcessLocale) {
    const char* old = setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") || setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        EXPECT_EQ(DoubleToString(1.5, 2), u"1.5");
        EXPECT_DOUBLE_EQ(StrToDouble(u"2.25"), 2.25);
    }
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Splitting, Table) {
    std::vector<std::u16string> v;
    SplitText(u",,a,,b,", u',', v);
    EXPECT_EQ(v, (std::vector<std::u16string>{u"a", u"b"}));
    v.clear();
    SplitTextByAny(u"a;b\r\nc", u";\r\n", v);
    EXPECT_EQ(v, (std::vector<std::u16string>{u"a", u"b", u"c"}));
    v.clear();
    SplitLines(u"a\r\n\nb\n", v);
    EXPECT_EQ(v, (std::vector<std::u16string>{u"a", u"", u"b"}));
    v.clear();
    SplitLines(u"a\rb", v);
    EXPECT_EQ(v, (std::vector<std::u16string>{u"a", u"b"}));
    // results are appended
    SplitText(u"z", u',', v);
    EXPECT_EQ(v.size(), 3u);
    SplitText(nullptr, u',', v);
    EXPECT_EQ(v.size(), 3u);
}

TEST(Splitting, NameValue) {
    std::u16string n = u"old", val = u"old";
    EXPECT_FALSE(SplitNameValue(u"no equals", n, val));
    EXPECT_EQ(n, u"old");
    EXPECT_TRUE(SplitNameValue(u"  key = value  ", n, val));
    EXPECT_EQ(n, u"key");
    EXPECT_EQ(val, u"value");
    // several "=": the first one splits (language texts contain "=")
    EXPECT_TRUE(SplitNameValue(u"26000=a=b", n, val));
    EXPECT_EQ(n, u"26000");
    EXPECT_EQ(val, u"a=b");
    std::u16string l, r;
    SplitAtFirstChar(u" a : b : c ", u':', l, r);
    EXPECT_EQ(l, u"a");
    EXPECT_EQ(r, u"b : c");
    SplitAtFirstChar(u" whole ", u':', l, r);
    EXPECT_EQ(l, u"whole");
    EXPECT_EQ(r, u"");
    SplitAtFirstChar(nullptr, u':', l, r);
    EXPECT_TRUE(l.empty() && r.empty());
}

TEST(Trimming, OnlyBlanks) {
    std::u16string s = u"  a\tb  ";
    TrimSpaces(s);
    EXPECT_EQ(s, u"a\tb");
    s = u"   ";
    TrimSpaces(s);
    EXPECT_EQ(s, u"");
    s = u" x ";
    TrimRightSpaces(s);
    EXPECT_EQ(s, u" x");
    std::string n = "  y ";
    TrimSpacesNarrow(n);
    EXPECT_EQ(n, "y");
}

TEST(Comparing, Table) {
    EXPECT_EQ(StrCompare(u"abc", u"abd"), 'c' - 'd');
    EXPECT_EQ(StrCompare(u"abc", u"abc"), 0);
    EXPECT_GT(StrCompare(u"abc", u"ab"), 0);
    EXPECT_EQ(StrCompareAscii(u"abc", "abc"), 0);
    EXPECT_EQ(StrCompareN(u"abX", u"abY", 2), 0);
    EXPECT_EQ(StrCompareNoCase(u"Straße", u"STRASSE") != 0, true);
    EXPECT_EQ(StrCompareNoCase(u"ÄBC", u"äbc"), 0);
    EXPECT_EQ(StrCompareAsciiNoCase(u"CoLoR", "color"), 0);
    EXPECT_EQ(StrCompareAsciiNoCaseN(u"CMx", "cmy", 2), 0);
    EXPECT_TRUE(StrEqualNoCase(u"Cm", u"cM"));
    EXPECT_FALSE(StrEqualNoCase(u"Ä", u"ä"));  // ASCII folding only
    EXPECT_TRUE(StringEqualNoCase(u"Ä", u"ä"));
    EXPECT_TRUE(StringEqualAscii(u"abc", "abc"));
    EXPECT_TRUE(StringNotEqualAscii(u"abc", "ab"));
    EXPECT_LT(StringCompareNoCase(u"apple", u"Banana"), 0);
    EXPECT_LT(StrCompareLocale(u"a", u"B"), 0);  // collation, not code units
    EXPECT_EQ(StrCompareLocaleNoCase(u"abc", u"ABC"), 0);
    SettingsMap m;
    m[u"Key"] = u"1";
    EXPECT_EQ(m.count(u"KEY"), 1u);
}

TEST(Searching, Table) {
    const char16_t* t = u"aaab";
    EXPECT_EQ(StrFind(t, u"aab"), t + 1);
    EXPECT_EQ(StrFind(t, u""), t);
    EXPECT_EQ(StrFind(u"", u""), nullptr);
    EXPECT_EQ(StrFind(t, u"x"), nullptr);
    EXPECT_EQ(StrFindAscii(t, "ab"), t + 2);
    EXPECT_EQ(StrFindN(t, u"ab", 3), nullptr);
    EXPECT_EQ(StrFindN(t, u"ab", 0), t + 2);
    const char16_t* x = u"xAbC";
    EXPECT_EQ(StrFindNoCase(x, u"abc", 0), x + 1);
    EXPECT_EQ(StrFindChar(x, u'C'), x + 3);
    std::u16string s = u"aaaa";
    ReplaceAll(s, u"aa", u"b");
    EXPECT_EQ(s, u"bb");
    ReplaceAll(s, u"", u"z");
    EXPECT_EQ(s, u"bb");
    ReplaceAll(s, nullptr, u"z");
    EXPECT_EQ(s, u"bb");
    char16_t buf[8];
    StrCopyN(buf, u"abcdef", 3);
    EXPECT_EQ(std::u16string(buf), u"abc");
    StrCopyAscii(buf, "xyz");
    EXPECT_EQ(std::u16string(buf), u"xyz");
    EXPECT_EQ(StrLength(buf), 3u);
}

TEST(Widening, SignExtension) {
    EXPECT_EQ(AsciiToUtf16("\xE9"), std::u16string(1, char16_t(0xFFE9)));
    EXPECT_EQ(AsciiToUtf16("abcdef", 3), u"abc");
    EXPECT_EQ(AsciiToUtf16(nullptr, 3), u"");
    std::u16string s;
    AssignAsciiBytes(s, "hello", 0);
    EXPECT_EQ(s, u"");
    AppendAsciiN(s, "hello", 2);
    EXPECT_EQ(s, u"he");
    EXPECT_EQ(ConcatAscii(u"/dir/", "file.txt"), u"/dir/file.txt");
    EXPECT_EQ(Utf16ToAscii(u"A\u0142"), std::string("A\x42"));
}

TEST(Rounding, Table) {
    struct Case {
        double x;
        int n;
        double up, even;
    } cases[] = {
        {2.5, 0, 3, 2},         {3.5, 0, 4, 4},    {2.75, 0, 3, 3},        {1.2501, 1, 1.3, 1.2},
        {1.3501, 1, 1.4, 1.4},  {-2.5, 0, -2, -2}, {-1.26, 1, -1.3, -1.3}, {-3.5, 0, -3, -4},
        {0.125, 2, 0.13, 0.12}, {0, 2, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(RoundHalfUp(c.x, c.n), c.up, 1e-9) << c.x << " n=" << c.n;
        EXPECT_NEAR(RoundHalfToEven(c.x, c.n), c.even, 1e-9) << c.x << " n=" << c.n;
    }
}

// StrToDouble reads as strtod in the C locale, to the bit: the plain decimal numbers it reads
// itself, and everything it leaves to strtod (blanks, signs, hexadecimal, infinities, numbers out
// of range, long texts, texts ending at a non-ASCII unit).
TEST(SmallHelpers, StrToDoubleReadsAsStrtod) {
    const char* const texts[] = {
        "0", "-0", "2.25", "24.50", "0.1", "-0.3", "123456789012345678901234567890",
        "9007199254740993", "1.7976931348623157e308", "1e308x", "1e309", "-1e309", "4.9e-324",
        "2.4703282292062328e-324", "1e-400", "1.5e+3", "1.5E-3", "1e", "1e+", ".5", "-.5", ".",
        "-", "", "5.", "1,5", "0x1p3", "-0X10", "0x", "+7", " 8", "\t9", "--5", "inf", "-infinity",
        "nan", "12abc", "00012.5000",
        "0.000000000000000000000000000000000000001234567890123456789",  // past the buffer
        "3.14159265358979323846264338327950288419716939937510"};
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    for (const char* t : texts) {
        const std::string text = t;
        const double expected = strtod_l(text.c_str(), nullptr, c);
        const double got = StrToDouble(std::u16string(text.begin(), text.end()).c_str());
        // A view ends the text where it ends, whatever follows it in memory.
        const std::u16string longer = std::u16string(text.begin(), text.end()) + u"97e3";
        const double inView = StrToDouble(std::u16string_view(longer).substr(0, text.size()));
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got)) << text;
            EXPECT_TRUE(std::isnan(inView)) << text;
        } else {
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text << " " << got;
            EXPECT_EQ(std::memcmp(&inView, &expected, sizeof got), 0) << text << " " << inView;
        }
    }
    // Short decimals are read without the full conversion: a seeded sweep of digit texts of
    // every length up to 20, the point anywhere, signs, leading and trailing zeros, compared to
    // the bit with strtod.
    std::mt19937_64 random(20261219);
    for (int i = 0; i < 200000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        const int length = 1 + static_cast<int>(random() % 20);
        const int point = static_cast<int>(random() % (length + 2));  // past the end: none
        for (int k = 0; k < length; ++k) {
            if (k == point) text += '.';
            const uint64_t r = random() % 10;
            text += static_cast<char>('0' + (k < 3 && random() % 3 == 0 ? 0 : r));
        }
        if (random() % 50 == 0) text += "e" + std::to_string(static_cast<int>(random() % 40) - 20);
        const double expected = strtod_l(text.c_str(), nullptr, c);
        const std::u16string units(text.begin(), text.end());
        const double got = StrToDouble(units.c_str());
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text << " " << got;
        const std::u16string longer = units + u"5.5";
        const double inView = StrToDouble(std::u16string_view(longer).substr(0, units.size()));
        ASSERT_EQ(std::memcmp(&inView, &expected, sizeof got), 0) << text << " " << inView;
    }
    freelocale(c);
    EXPECT_EQ(StrToDouble(u"12\u00B75"), 12.0);  // the number ends at the first non-ASCII unit
    EXPECT_EQ(StrToDouble(nullptr), 0.0);
}

TEST(SmallHelpers, Conversions) {
    EXPECT_EQ(ColorToGray(0x0000FF), 0x636363u);
    EXPECT_EQ(ColorToGray(0xFFFFFF), 0xFFFFFFu);
    EXPECT_EQ(StrToInt(u"-12ab"), -12);
    EXPECT_EQ(StrToInt(u"+5"), 0);
    EXPECT_EQ(StrToInt(u""), 0);
    EXPECT_EQ(StrToInt(u" 5"), 0);
    // Views end where they end; a NUL inside one ends it as well.
    const std::u16string digits(u"-1234\0""56", 8);
    const std::u16string_view view(digits);
    const struct {
        size_t length;
        int32_t integer;
        double number;
    } views[] = {{0, 0, 0.0}, {1, 0, 0.0}, {3, -12, -12.0}, {5, -1234, -1234.0}, {8, -1234, -1234.0}};
    for (const auto& v : views) {
        EXPECT_EQ(StrToInt(view.substr(0, v.length)), v.integer) << v.length;
        EXPECT_EQ(StrToDouble(view.substr(0, v.length)), v.number) << v.length;
    }
    EXPECT_EQ(StrToDouble(std::u16string_view(u"2.5e3", 3)), 2.5);
    EXPECT_EQ(StrToDouble(std::u16string_view(u"1e3000", 5)), 1e300);
    EXPECT_DOUBLE_EQ(StrToDouble(u"  1.5e2xyz"), 150.0);
    EXPECT_DOUBLE_EQ(StrToDouble(u"abc"), 0.0);
    EXPECT_EQ(AsciiToInt64("  -9000000000"), -9000000000LL);
    EXPECT_EQ(IntToNarrowString(-7), "-7");
    std::u16string s = u"aBc-Ä";
    ToUpperAscii(s);
    EXPECT_EQ(s, u"ABC-Ä");
    ToLowerAscii(s);
    EXPECT_EQ(s, u"abc-Ä");
}

TEST(SmallHelpers, Identifiers) {
    EXPECT_TRUE(IsValidIdentifier(u"Field_1"));
    EXPECT_TRUE(IsValidIdentifier(u"名称"));
    EXPECT_FALSE(IsValidIdentifier(u"1Field"));
    EXPECT_FALSE(IsValidIdentifier(nullptr));
    EXPECT_FALSE(IsValidIdentifier(u""));
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {{u"Field_1", u"Field_1"},
                 {u"1Field", u"[1Field]"},
                 {u"order total", u"[order total]"},
                 {u"", u"[]"}};
    for (const auto& c : cases) {
        std::u16string t = c.in;
        BracketIfNotName(t);
        EXPECT_EQ(t, c.out);
    }
}

TEST(SmallHelpers, Tables) {
    static const ValueTableEntry values[] = {{"sum", 1}, {"avg", 2}, {"SUM", 3}, {nullptr, 0}};
    int32_t v = 0;
    EXPECT_TRUE(FindNamedValue(u"SUM", values, v));
    EXPECT_EQ(v, 3);  // the last matching record
    EXPECT_FALSE(FindNamedValue(u"max", values, v));
    static const TextTableEntry texts[] = {{u"one", 1}, {u"uno", 1}, {nullptr, 0}};
    std::u16string t;
    EXPECT_TRUE(FindTextById(1, texts, t));
    EXPECT_EQ(t, u"uno");
    EXPECT_FALSE(FindTextById(2, texts, t));
}

TEST(SmallHelpers, SettingsTexts) {
    SettingsMap m{{u"Server", u""}, {u"Port", u""}, {u"Database", u""}};
    ParseConnectionString(u"Server = db1 ; port=3306\r\nUser=x;junk", m);
    EXPECT_EQ(m[u"Server"], u"db1");
    EXPECT_EQ(m[u"Port"], u"3306");
    EXPECT_EQ(m.size(), 3u);  // "User" is not added
    EXPECT_EQ(BuildNameValueText(m), u"Port=3306;\r\nServer=db1;\r\n");
}
