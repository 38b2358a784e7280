// Chinese numerals and money words, the special numerals of numeric formats (circled numbers,
// letters, Roman numerals, lower-case Chinese numerals), and the process-wide locale settings
// and boolean texts that the format pictures use.
//
// Every formatting call takes its numeral tables and its locale as arguments; the process-wide
// values below are only the defaults a call starts from, so formatting is safe on any number
// of threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vexil::platform {
class LocaleInfo;
}

namespace marvane {

class NumericFormatSection;

// The numeral tables of one formatting call (one character per entry).
struct NumeralTables {
    const char16_t* digits;      // 0-9
    const char16_t* negative;    // the negative word
    const char16_t* zeroAmount;  // the amount text of zero
    const char16_t* units;  // 元拾佰仟万拾佰仟亿 (and more entries in the lower-case table)
    const char16_t* endings;  // 整角分
};

const NumeralTables& SimplifiedNumerals();
const NumeralTables& TraditionalNumerals();

// Selects the traditional or the simplified tables as the process default.
void SetChineseNumeralStyle(bool traditional);
bool IsTraditionalNumeralStyle();
const NumeralTables& CurrentNumeralTables();

// The numerals of an integer digit text, without "元": 10005 gives 壹万零伍; only zeros give an
// empty text.
std::u16string IntegerNumerals(std::string_view integerDigits, const NumeralTables& tables);

// Every ASCII digit replaced by its capital digit, every other character dropped.
std::u16string ToCapitalDigits(std::u16string_view text, const NumeralTables& tables);

// The capital amount of a digit text (the first n digits are integer digits; n <= 0 means -n
// zeros stand between the decimal point and the digits), already rounded to two decimals.
std::u16string MoneyWords(std::string_view digits, int n, bool negative,
                          const NumeralTables& tables);
// The amount of a double: below 0.005 the zero amount; never the negative word.
std::u16string MoneyWordsOfDouble(double x, const NumeralTables& tables);
// The amount of exact digit texts, rounded half up to two decimals.
std::u16string MoneyWordsOfDigits(std::string_view integerDigits, std::string_view fractionDigits,
                                  bool negative, const NumeralTables& tables);

// The numeral text with "点" of a digit text (as for MoneyWords), with the section's prefix,
// suffix and minimum decimals.
std::u16string NumeralsWithPicture(const NumericFormatSection& section, std::string_view digits,
                                   int n, bool negative, const NumeralTables& tables);

// kind 5 "!hz", 6 "!rm", 7 "!c", 8 "!b", 9 "!a", 10 "!A".
std::u16string SpecialNumerals(int32_t value, int kind, const NumeralTables& tables);
std::u16string RomanNumerals(int32_t value);

// Capital numerals of a number with `decimals` decimals (伍点零零), and its capital amount.
std::u16string NumberToBigHZText(double value, int decimals);
std::u16string NumberToBigHZAmountText(double value);

// ---------------------------------------------------------------------------------------------
// Process-wide locale settings: the locale that formatting calls use when none is given.
// Until LoadLocaleSettings runs it is the C locale ("." "," no currency, "-" ":").

// Reads the settings of the user's default locale (the environment's locale). Linux has one
// user locale, so the UI language id does not pick another one.
void LoadLocaleSettings(int uiLanguageId);
void SetLocaleSettings(std::shared_ptr<const vexil::platform::LocaleInfo> locale);
std::shared_ptr<const vexil::platform::LocaleInfo> GetLocaleSettings();
// The settings GetLocaleSettings gives, without a lock: each thread keeps the settings it read
// last and reads them again once SetLocaleSettings has run. The reference holds until the same
// thread calls this again after a change, so use it at once and do not keep it across calls
// that may read the settings themselves.
const vexil::platform::LocaleInfo& CurrentLocaleSettings();

// The default true and false texts of boolean formats ("是" and "否" until replaced).
void SetDefaultBooleanTexts(const std::u16string& trueText, const std::u16string& falseText);
std::u16string GetDefaultTrueText();
std::u16string GetDefaultFalseText();

}  // namespace marvane
