// Display formats: numeric pictures ("#,##0.00;(#,##0.00);0", "e0.00", "$$", "{1=a,2=b}",
// "!rm" ...), date-time patterns ("yyyy-MM-dd HH:mm"), boolean texts ("Y:N"), colour texts
// ("rgb(255,0,0)") and value-map lists.
//
// Formatting takes its locale (separators, currency symbol, names) and its numeral tables per
// call; the overloads without them use the process-wide settings of core/numerals.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/datetime.h"

namespace vexil::platform {
class LocaleInfo;
}

namespace marvane {

struct NumeralTables;

// ---------------------------------------------------------------------------------------------
// Colour texts and value maps.

// "rgb(R,G,B)" at the start of the text, each number 0-255 in decimal digits: stores
// R + 256 G + 65536 B and returns the position after ")"; otherwise null, colour unchanged.
const char16_t* ParseColorText(const char16_t* text, uint32_t& color);
// The inline colour markup "[_color#=rgb(R,G,B)]" that starts a formatted text.
std::u16string ColorMarkup(uint32_t color);
// The colour markup at the start of a text: the position after it, with the colour stored; null
// when the text does not start with one (`unclosed`, when given, tells whether it starts with
// "[_color#=" and a colour text that no "]" follows).
const char16_t* ParseColorMarkup(const char16_t* text, uint32_t& color, bool* unclosed = nullptr);

using FormatMap = std::map<int32_t, std::u16string>;
// "{key=text,...}"; anything else gives an empty map. Keys read like StrToInt; a later entry
// with the same key replaces an earlier one; entries without "=" are ignored.
FormatMap ParseFormatMapList(const char16_t* text);
std::u16string BuildFormatMapListText(const FormatMap& map);
std::u16string LookupFormatMap(const FormatMap& map, int32_t value);

// ---------------------------------------------------------------------------------------------
// Digits of a double as a fixed-point conversion gives them: no leading zeros, the first n
// digits are integer digits (n <= 0: -n zeros follow the decimal point first). False for a
// value that is not finite.
bool FixedPointDigits(double x, int decimals, std::string& digits, int& n, bool& negative);
// Rounds a digit text (the first n digits are integer digits, n >= 0) half up to at most
// `fractionDigits` fraction digits; a carry out of the first digit adds a leading "1".
void RoundDigitText(std::string& digits, int& n, int fractionDigits);
// A double truncated toward zero; NaN and values beyond the 32-bit range give -2147483648.
int32_t TruncateToInt32(double x);

// One section of a numeric picture.
class NumericFormatSection {
public:
    int32_t maxDecimals = 9;
    int32_t minDecimals = 0;
    int32_t minIntegerDigits = 1;
    bool explicitSign = false;
    bool signLeads = true;
    bool parentheses = false;
    int32_t groupSize = 0;
    bool currency = false;
    bool percent = false;
    bool blank = false;
    bool currencyBeforeSign = true;
    bool exponentForm = false;
    uint32_t color = 0;  // 0x00BBGGRR, 0 = none
    std::u16string prefix;
    std::u16string suffix;

    void Reset() { *this = NumericFormatSection(); }
    void ParsePicture(std::u16string_view text);

    // Each appends to `out`.
    void FormatDouble(double x, const vexil::platform::LocaleInfo& locale,
                      std::u16string& out) const;
    // FormatDouble without the shortcut for values whose places fit 64-bit integers: every
    // value through the full digit conversion. Both give the same text.
    void FormatDoubleInFull(double x, const vexil::platform::LocaleInfo& locale,
                            std::u16string& out) const;
    // FormatDouble's text of a picture of digits alone (at most a leading "-", no colour,
    // percent or exponent, up to three places) for a value below 2^53 where the locale's
    // separators are a unit or none: appended, and true. False, with nothing written, for the
    // others, which FormatDouble writes.
    bool FormatPlainFixed(double x, const vexil::platform::LocaleInfo& locale,
                          std::u16string& out) const;
    // FormatDouble of a whole number.
    void FormatInteger(int64_t value, const vexil::platform::LocaleInfo& locale,
                       std::u16string& out) const;
    void FormatDigits(std::string digits, int n, bool negative,
                      const vexil::platform::LocaleInfo& locale, std::u16string& out) const;
    void Compose(std::string_view digits, int n, bool negative,
                 const vexil::platform::LocaleInfo& locale, std::u16string& out) const;

    // Cuts the digit text after maxDecimals fraction digits, rounding half up (a carry out of
    // the first digit adds a digit and raises n).
    void RoundDigits(std::string& digits, int& n) const;
    std::u16string DigitPicture() const;
    std::u16string ExcelText(const std::u16string& currencySymbol) const;
    std::u16string ToFormatText() const;
    // True when every count and flag (colour included) has its default.
    bool IsDefault() const;

private:
    void FormatDoubleAs(double x, const vexil::platform::LocaleInfo& locale, std::u16string& out,
                        bool shortcut) const;
    void FormatPlain(double x, const vexil::platform::LocaleInfo& locale, std::u16string& out,
                     bool shortcut) const;
    // Compose for the number whole + fraction / 10^decimals, given exactly, where
    // FitsComposeFixed: at most 19 places, no more than 24 integer places asked for, short
    // separators.
    bool FitsComposeFixed(int decimals, const vexil::platform::LocaleInfo& locale) const;
    void ComposeFixed(uint64_t whole, uint64_t fraction, int decimals, bool negative,
                      const vexil::platform::LocaleInfo& locale, std::u16string& out) const;
    // Prefix, currency and sign before the digits (true when a "(" was opened), and what
    // follows them.
    bool ComposeLead(bool negative, bool hasDigits, const std::u16string& cur,
                     std::u16string& out) const;
    void ComposeTrail(bool negative, bool openParen, const std::u16string& cur,
                      std::u16string& out) const;
};

class NumericFormat {
public:
    enum Kind : int32_t {
        kPicture = 0,
        kCapitalDigits = 1,    // "$$$"
        kMoneyWords = 2,       // "$$"
        kChineseNumerals = 3,  // "$$" followed by a picture
        kValueMap = 4,         // "{...}"
        kLowerChinese = 5,     // "!hz"
        kRoman = 6,            // "!rm"
        kCircled = 7,          // "!c"
        kParenthesized = 8,    // "!b"
        kLowerLetter = 9,      // "!a"
        kUpperLetter = 10,     // "!A"
    };

    NumericFormat();
    NumericFormat(const NumericFormat& other);
    NumericFormat& operator=(const NumericFormat& other);
    ~NumericFormat();

    void Reset();
    void SetFormat(const char16_t* text);

    // The text stays valid until the next call on this object.
    const char16_t* Format(double x);
    const char16_t* Format(double x, const vexil::platform::LocaleInfo& locale);
    const char16_t* Format(double x, const vexil::platform::LocaleInfo& locale,
                           const NumeralTables& numerals);
    // The text of Format(double(value), locale), without the conversion of a fraction.
    const char16_t* FormatInteger(int32_t value, const vexil::platform::LocaleInfo& locale);
    // Format and FormatInteger with the process's numeral tables, replacing the text of `out`
    // (its room is reused); text() is left as it was.
    void FormatInto(double x, const vexil::platform::LocaleInfo& locale, std::u16string& out) const;
    void FormatIntegerInto(int32_t value, const vexil::platform::LocaleInfo& locale,
                           std::u16string& out) const;
    // Exact decimal numbers: integer and fraction digit texts (ASCII digits, either may be
    // empty) and the sign.
    const char16_t* FormatDigits(std::string_view integerDigits, std::string_view fractionDigits,
                                 bool positive);
    const char16_t* FormatDigits(std::string_view integerDigits, std::string_view fractionDigits,
                                 bool positive, const vexil::platform::LocaleInfo& locale,
                                 const NumeralTables& numerals);
    // The text of the last Format or FormatDigits call.
    const std::u16string& text() const { return result_; }

    std::u16string ToFormatText() const;
    std::u16string GetExcelFormatText() const;
    std::u16string GetExcelFormatText(const vexil::platform::LocaleInfo& locale) const;

    Kind kind() const { return kind_; }
    const NumericFormatSection& positiveSection() const { return positive_; }
    const NumericFormatSection* negativeSection() const {
        return negative_ ? &*negative_ : nullptr;
    }
    const NumericFormatSection* zeroSection() const { return zero_ ? &*zero_ : nullptr; }
    const FormatMap* valueMap() const { return map_.get(); }

private:
    void ParseSections(std::u16string_view text);
    std::u16string SectionsText() const;
    const NumericFormatSection& ChooseSection(double x) const;
    void FormatTo(double x, const vexil::platform::LocaleInfo& locale,
                  const NumeralTables& numerals, std::u16string& out) const;

    Kind kind_ = kPicture;
    NumericFormatSection positive_;
    std::optional<NumericFormatSection> negative_;
    std::optional<NumericFormatSection> zero_;
    std::unique_ptr<FormatMap> map_;
    std::u16string result_;
};

class DateTimeFormat {
public:
    DateTimeFormat();
    // Converts the pattern into time directives; "/" and ":" become the locale's separators.
    void SetFormat(const char16_t* text);
    void SetFormat(const char16_t* text, const vexil::platform::LocaleInfo& locale);
    // With mmm or mmmm in the pattern the C locale's (English) names are used, otherwise the
    // given locale's (or the process's) names and layouts.
    std::u16string Format(const CmvDateTime& value) const;
    std::u16string Format(const CmvDateTime& value,
                          const vexil::platform::LocaleInfo& locale) const;
    // As Format, replacing the text of `out` (its buffer is reused).
    void FormatInto(std::u16string& out, const CmvDateTime& value,
                    const vexil::platform::LocaleInfo& locale) const;

    const std::u16string& formatText() const { return text_; }
    const std::u16string& pattern() const { return pattern_; }
    bool usesCurrentLocale() const { return currentLocale_; }

private:
    bool currentLocale_ = false;
    std::u16string text_;
    std::u16string pattern_;
};

class BooleanFormat {
public:
    BooleanFormat();
    // "yes:no" gives the two texts; a text without ":" is the true text and an empty false
    // text; null or empty restores the default texts.
    void SetFormat(const char16_t* text);

    const std::u16string& formatText() const { return text_; }
    const std::u16string& trueText() const { return trueText_; }
    const std::u16string& falseText() const { return falseText_; }
    const std::u16string& Format(bool value) const { return value ? trueText_ : falseText_; }

private:
    std::u16string text_;
    std::u16string trueText_;
    std::u16string falseText_;
};

// The text a number picture gives a value it cannot write in digits (NaN, an infinity); writers
// of plain text write such a value as an empty text.
inline constexpr char16_t kNumberNotFiniteText[] = u"_fcvt failed";

// Helpers that format through temporary format objects.
std::u16string FormatNumberText(double value, const char16_t* format);
std::u16string FormatNumberDigitsText(std::string_view integerDigits,
                                      std::string_view fractionDigits, bool positive,
                                      const char16_t* format);
std::u16string FormatDateTimeText(const CmvDateTime& value, const char16_t* format);
std::u16string FormatDateTimeText(const CmvDateTime& value, const char16_t* format,
                                  const vexil::platform::LocaleInfo& locale);
// As FormatDateTimeText with the process's locale, replacing the text of `out`. The picture last
// parsed on the calling thread is kept, so a caller formatting many values with one picture
// parses it once and, once `out` has grown, allocates nothing.
void FormatDateTimeTextInto(std::u16string& out, const CmvDateTime& value, const char16_t* format);
std::u16string DateTimeToDefaultText(const CmvDateTime& value);
// The finest unit a date-time format shows: 4 minutes ("m"), 3 hours ("H"), 2 days ("d"),
// 1 months ("M"), 0 years ("y"), else 5 (also for null).
int DateFormatFinestUnit(const char16_t* format);

}  // namespace marvane
