/*
 * Spells numbers as Chinese numerals, money amounts and Unicode number characters, and holds the
 * process-wide defaults that formatting starts from. A number travels as a digit text plus the
 * count n of its integer digits: SplitDigits parts it, IntegerNumerals spells the integer side,
 * and MoneyWords or NumeralsWithPicture adds the fraction and the sign. The tables are passed down
 * that path as an argument, so a style change midway cannot mix two character sets. Locale and
 * boolean texts share one mutex, while a change counter lets CurrentLocaleSettings skip the lock
 * as long as nothing has changed.
 */
#include "core/numerals.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/format.h"
#include "platform/locale.h"

namespace marvane {
namespace {

// The positions are fixed by the code that indexes them: units[0] is used for money only, units[1]
// to units[8] by UnitOf, and endings as 0 整, 1 角, 2 分.
constexpr NumeralTables kSimplified = {u"零壹贰叁肆伍陆柒捌玖", u"负", u"零元整",
                                       u"元拾佰仟万拾佰仟亿", u"整角分"};
// The traditional digit table holds 三 at index 3.
constexpr NumeralTables kTraditional = {u"零壹貳三肆伍陸柒捌玖", u"負", u"零元整",
                                        u"元拾佰仟萬拾佰仟億", u"整角分"};
constexpr char16_t kLowerDigits[] = u"零一二三四五六七八九";
// UnitOf reads no further than index 8, so it handles this longer table just like the nine-entry
// ones.
constexpr char16_t kLowerUnits[] = u"元十百千万十百千亿十百千";
constexpr char16_t kDecimalMark = u'点';
constexpr char16_t kNotAvailable[] = u"N/A";

std::atomic<bool> g_traditional{false};

// Guards both LocaleSlot and BooleanSlot; hold it for every access to either. As a function-local
// static it is built on first use, so it also works for calls made while other globals are still
// being initialized.
std::mutex& SettingsLock() {
    static std::mutex lock;
    return lock;
}
std::shared_ptr<const vexil::platform::LocaleInfo>& LocaleSlot() {
    static std::shared_ptr<const vexil::platform::LocaleInfo> locale;
    return locale;
}
// Counts the changes of the locale slot, so that a thread's copy knows when it is out of date.
std::atomic<uint64_t> g_localeChanges{1};
struct BooleanTexts {
    std::u16string trueText = u"是";
    std::u16string falseText = u"否";
};
BooleanTexts& BooleanSlot() {
    static BooleanTexts texts;
    return texts;
}

// A character that is not an ASCII digit is read as zero, which keeps the index within the ten
// entries.
char16_t Digit(const NumeralTables& t, char c) {
    return t.digits[c >= '0' && c <= '9' ? c - '0' : 0];
}

// Unit of digit position j (0 = units digit): none for 0, then 拾 佰 仟 万 拾 佰 仟 亿 and again
// from 拾 (so 9 拾, 12 万, 16 亿).
char16_t UnitOf(const NumeralTables& t, size_t j) {
    // Callers must not append this 0 for the units digit: it would put a null character into the
    // text.
    if (j == 0) return 0;
    if (j <= 8) return t.units[j];
    size_t r = j % 8;
    return t.units[r == 0 ? 8 : r];
}

// Splits a digit text with n integer digits into integer and fraction digits.
void SplitDigits(std::string_view digits, int n, std::string& ip, std::string& fp) {
    // The point may lie beyond either end of the digits. "1234" with n = 2 gives "12" and "34",
    // "5" with n = 3 gives "500" and no fraction, and "5" with n = -1 gives no integer part and
    // "05".
    if (n > 0) {
        size_t ni = static_cast<size_t>(n);
        ip = std::string(digits.substr(0, std::min(ni, digits.size())));
        if (ni > digits.size()) ip.append(ni - digits.size(), '0');
        fp = ni < digits.size() ? std::string(digits.substr(ni)) : std::string();
    } else {
        ip.clear();
        fp = std::string(static_cast<size_t>(-n), '0');
        fp += digits;
    }
}

}  // namespace

const NumeralTables& SimplifiedNumerals() {
    return kSimplified;
}
const NumeralTables& TraditionalNumerals() {
    return kTraditional;
}

void SetChineseNumeralStyle(bool traditional) {
    g_traditional.store(traditional);
}
bool IsTraditionalNumeralStyle() {
    return g_traditional.load();
}
const NumeralTables& CurrentNumeralTables() {
    return g_traditional.load() ? kTraditional : kSimplified;
}

std::u16string IntegerNumerals(std::string_view integerDigits, const NumeralTables& tables) {
    // Built from the units digit upwards; the parts are joined highest first at the end.
    std::vector<std::u16string> parts;
    // Set by a run of zeros and used up by the next nonzero digit above it, so a run of whatever
    // length yields a single 零.
    bool pendingZero = false;
    bool anyText = false;
    size_t seenGroup = SIZE_MAX;
    size_t len = integerDigits.size();
    for (size_t j = 0; j < len; ++j) {
        char d = integerDigits[len - 1 - j];
        if (d < '1' || d > '9') {
            pendingZero = true;
            continue;
        }
        // The part reads digit, unit, group unit, then 零 for the zeros below it. In 10005 the 1 at
        // j = 4 becomes 壹万零, which joins in front of 伍.
        std::u16string part(1, Digit(tables, d));
        if (j > 0) part += UnitOf(tables, j);
        size_t group = j / 4;
        // A group whose lowest digit is zero has no digit that brings 万 or 亿 along, so its first
        // nonzero digit adds it: 100000 has its 1 at j = 5 and gives 壹拾 plus UnitOf(4), 壹拾万. In
        // 120000 the 2 at j = 4 already carries 万, and seenGroup stops the 1 from repeating it.
        if (j >= 4 && group != seenGroup && j % 4 != 0) part += UnitOf(tables, j - j % 4);
        if (j >= 4) seenGroup = group;
        // Without text below, the zeros are trailing and stay silent: 100 is 壹佰.
        if (pendingZero && anyText) part += tables.digits[0];
        pendingZero = false;
        anyText = true;
        parts.push_back(std::move(part));
    }
    std::u16string text;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) text += *it;
    return text;
}

std::u16string ToCapitalDigits(std::u16string_view text, const NumeralTables& tables) {
    std::u16string out;
    for (char16_t c : text)
        if (c >= u'0' && c <= u'9') out += tables.digits[c - u'0'];
    return out;
}

// Reads only the first two fraction digits and does not round, so the digits must come rounded. An
// all-zero amount would come out as a bare 整; the two callers below return the zero amount before
// it gets here.
std::u16string MoneyWords(std::string_view digits, int n, bool negative,
                          const NumeralTables& tables) {
    std::string ip, fp;
    SplitDigits(digits, n, ip, fp);
    std::u16string text = IntegerNumerals(ip, tables);
    if (!text.empty()) text += tables.units[0];  // 元
    char jiao = fp.empty() ? '0' : fp[0];
    if (jiao != '0') {
        text += Digit(tables, jiao);
        text += tables.endings[1];  // 角
    }
    if (fp.size() < 2 || fp[1] == '0') {
        text += tables.endings[0];  // 整
    } else {
        // The 零 marks the skipped 角 only when 元 stands before it: 12.05 is 壹拾贰元零伍分, but 0.05 is
        // just 伍分.
        if (jiao == '0' && !text.empty()) text += tables.digits[0];
        text += Digit(tables, fp[1]);
        text += tables.endings[2];  // 分
    }
    if (negative) text = tables.negative + text;
    return text;
}

std::u16string MoneyWordsOfDouble(double x, const NumeralTables& tables) {
    double a = std::fabs(x);
    if (a < 0.005) return tables.zeroAmount;
    std::string digits;
    int n;
    bool negative;
    // The small addend lifts amounts that binary stores just under a half cent: 1.005 is held as
    // slightly less than 1.005 and would otherwise fall to 1.00. A failed conversion is reported
    // as the returned text, not by an exception.
    if (!FixedPointDigits(a + 1e-11, 2, digits, n, negative)) return u"_fcvt failed";
    return MoneyWords(digits, n, false, tables);
}

std::u16string MoneyWordsOfDigits(std::string_view integerDigits, std::string_view fractionDigits,
                                  bool negative, const NumeralTables& tables) {
    std::string digits(integerDigits);
    digits += fractionDigits;
    int n = static_cast<int>(integerDigits.size());
    RoundDigitText(digits, n, 2);
    // Tested after rounding, because 0.004 becomes zero only then. A negative amount that rounds
    // to zero loses its negative word here as well.
    if (digits.find_first_not_of('0') == std::string::npos) return tables.zeroAmount;
    return MoneyWords(digits, n, negative, tables);
}

std::u16string NumeralsWithPicture(const NumericFormatSection& section, std::string_view digits,
                                   int n, bool negative, const NumeralTables& tables) {
    std::string ip, fp;
    SplitDigits(digits, n, ip, fp);
    std::u16string text = IntegerNumerals(ip, tables);
    if (text.empty()) text = tables.digits[0];
    bool nonZeroFraction = fp.find_first_not_of('0') != std::string::npos;
    // A section with minimum decimals shows the fraction even if it is all zeros; without them,
    // only a fraction holding a nonzero digit appears. Either way all digits of fp are spelled, as
    // minDecimals does not shorten them.
    if ((section.minDecimals >= 1 && !fp.empty()) ||
        (section.minDecimals <= 0 && nonZeroFraction)) {
        text += kDecimalMark;
        for (char c : fp) text += Digit(tables, c);
    }
    // The negative word goes on before the prefix, so it ends up between the prefix and the
    // numerals.
    if (negative) text = tables.negative + text;
    return section.prefix + text + section.suffix;
}

// Zero passes the range check and gives an empty text. 1994 is built as Ⅿ, ⅭⅯ, ⅩⅭ and Ⅳ.
std::u16string RomanNumerals(int32_t value) {
    if (value < 0 || value > 3999) return kNotAvailable;
    std::u16string out;
    auto digit = [&out](int d, char16_t one, char16_t five, char16_t ten) {
        if (d == 9) {
            out += one;
            out += ten;
        } else if (d >= 5) {
            out += five;
            out.append(static_cast<size_t>(d - 5), one);
        } else if (d == 4) {
            out += one;
            out += five;
        } else {
            out.append(static_cast<size_t>(d), one);
        }
    };
    out.append(static_cast<size_t>(value / 1000), u'\u216F');
    digit(value / 100 % 10, u'\u216D', u'\u216E', u'\u216F');
    digit(value / 10 % 10, u'\u2169', u'\u216C', u'\u216D');
    // Units 1 to 9 each have a character of their own from U+2160 on, so 12 is the two characters
    // Ⅹ and Ⅱ.
    if (value % 10) out += static_cast<char16_t>(0x215F + value % 10);
    return out;
}

std::u16string SpecialNumerals(int32_t value, int kind, const NumeralTables& tables) {
    switch (kind) {
        case NumericFormat::kLowerChinese: {
            // The lower-case digit and unit tables stand in for the capital ones for this call.
            NumeralTables lower = tables;
            lower.digits = kLowerDigits;
            lower.units = kLowerUnits;
            // Widened before negating, since the negative of INT32_MIN does not fit in 32 bits.
            int64_t a = value < 0 ? -int64_t{value} : int64_t{value};
            std::string digits = std::to_string(a);
            NumericFormatSection section;
            std::u16string text =
                NumeralsWithPicture(section, digits, static_cast<int>(digits.size()), false, lower);
            if (a >= 10 && a <= 19) text.erase(0, 1);  // 十二, not 一十二
            return text;
        }
        case NumericFormat::kRoman:
            return RomanNumerals(value);
        case NumericFormat::kCircled:
            // Unicode keeps the circled numbers in separate runs: 0 alone, 1 to 20 from U+2460, 21
            // to 35 from U+3251 and 36 to 50 from U+32B1.
            if (value == 0) return u"\u24EA";
            if (value >= 1 && value <= 20)
                return std::u16string(1, static_cast<char16_t>(0x2460 + value - 1));
            if (value >= 21 && value <= 35)
                return std::u16string(1, static_cast<char16_t>(0x3251 + value - 21));
            if (value >= 36 && value <= 50)
                return std::u16string(1, static_cast<char16_t>(0x32B1 + value - 36));
            return kNotAvailable;
        case NumericFormat::kParenthesized:
            if (value >= 1 && value <= 20)
                return std::u16string(1, static_cast<char16_t>(0x2474 + value - 1));
            return kNotAvailable;
        case NumericFormat::kLowerLetter:
        case NumericFormat::kUpperLetter:
            if (value >= 1 && value <= 26)
                return std::u16string(
                    1, static_cast<char16_t>((kind == NumericFormat::kLowerLetter ? u'a' : u'A') +
                                             value - 1));
            return kNotAvailable;
        default:
            return kNotAvailable;
    }
}

// Builds a picture and leaves the work to NumericFormat: 2 decimals give "$$0.00". Counts above
// 100 are taken as 100, and zero or less adds no decimal point.
std::u16string NumberToBigHZText(double value, int decimals) {
    std::u16string format = u"$$0";
    if (decimals > 0) {
        format += u'.';
        format.append(static_cast<size_t>(std::min(decimals, 100)), u'0');
    }
    NumericFormat f;
    f.SetFormat(format.c_str());
    return f.Format(value);
}

std::u16string NumberToBigHZAmountText(double value) {
    NumericFormat f;
    f.SetFormat(u"$$");
    return f.Format(value);
}

// ---------------------------------------------------------------------------------------------
// Process-wide settings

void LoadLocaleSettings(int /*uiLanguageId*/) {
    SetLocaleSettings(vexil::platform::LocaleInfo::Create(std::string_view()));
}

void SetLocaleSettings(std::shared_ptr<const vexil::platform::LocaleInfo> locale) {
    std::lock_guard<std::mutex> guard(SettingsLock());
    LocaleSlot() = std::move(locale);
    // Raised with the lock still held, so a thread that sees the new count and then takes the lock
    // finds the new locale. If it were raised before locking, a thread could file the old locale
    // under the new count and keep it. A null locale brings back the classic one.
    g_localeChanges.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<const vexil::platform::LocaleInfo> GetLocaleSettings() {
    {
        std::lock_guard<std::mutex> guard(SettingsLock());
        if (LocaleSlot()) return LocaleSlot();
    }
    return vexil::platform::LocaleInfo::Classic();
}

namespace {

// The thread's view of the settings: the count of changes it last read and the locale then set,
// which `held` keeps alive. The two plain fields are read on each call; only a change reaches
// the holder, whose destruction at the thread's exit makes it the dearer thread-local.
struct LocaleView {
    // Starts at 0 while g_localeChanges starts at 1, so a thread's first call always fetches the
    // settings and never follows the null pointer.
    uint64_t changes = 0;
    const vexil::platform::LocaleInfo* locale = nullptr;
};
thread_local LocaleView t_localeView;

[[gnu::noinline]] const vexil::platform::LocaleInfo& TakeLocaleSettings(uint64_t changes) {
    thread_local std::shared_ptr<const vexil::platform::LocaleInfo> held;
    // Drops this thread's share of the previous locale, which may destroy it; references returned
    // earlier on this thread end here.
    held = GetLocaleSettings();
    t_localeView = LocaleView{changes, held.get()};
    return *held;
}

}  // namespace

const vexil::platform::LocaleInfo& CurrentLocaleSettings() {
    // The count is read before the slot: a change in between only makes the next call read
    // the slot again.
    const uint64_t changes = g_localeChanges.load(std::memory_order_acquire);
    const LocaleView& view = t_localeView;
    if (view.changes == changes) return *view.locale;
    return TakeLocaleSettings(changes);
}

void SetDefaultBooleanTexts(const std::u16string& trueText, const std::u16string& falseText) {
    std::lock_guard<std::mutex> guard(SettingsLock());
    BooleanSlot().trueText = trueText;
    BooleanSlot().falseText = falseText;
}

// Returns a copy made under the lock, since a reference into the slot could be read while another
// thread replaces the text.
std::u16string GetDefaultTrueText() {
    std::lock_guard<std::mutex> guard(SettingsLock());
    return BooleanSlot().trueText;
}

std::u16string GetDefaultFalseText() {
    std::lock_guard<std::mutex> guard(SettingsLock());
    return BooleanSlot().falseText;
}

}  // namespace marvane
