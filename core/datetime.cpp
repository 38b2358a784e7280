/*
 * Keeps a moment as one count of seconds since 0000-01-01 00:00 in the Gregorian calendar, without
 * a time zone, and turns it into calendar fields and text and back. Numbers, clock readings and
 * parsed text mostly meet in ValueFromFields, which builds on DayNumber; DecodeDateTimeValue goes
 * the other way. A negative count stands for no valid date: parsing returns -1 for it and the
 * formatters here that check it give an empty text. CmvDateTime holds the count, decodes it at the
 * first question about a field and keeps the fields until SetValue changes the count.
 */
#include "core/datetime.h"

#include <climits>
#include <cmath>

#include "core/format.h"
#include "core/numerals.h"
#include "core/strings.h"
#include "platform/locale.h"

namespace marvane {
namespace {

// Days of the year before each month, counted from 0; the second row is for leap years.
constexpr int kMonthStart[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    // Addition overflows only when both operands have the same sign, so the sign of b tells which
    // end to stop at.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

// A double truncated toward zero; NaN gives 0, values beyond the 64-bit range saturate.
int64_t TruncateToInt64(double x) {
    if (std::isnan(x)) return 0;
    // As a double this literal is 2^63, the first value the cast below could not hold, hence >=
    // rather than >.
    if (x >= 9223372036854775807.0) return INT64_MAX;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(x);
}

// Appends the sign, then the digits padded with zeros to `width`. The width counts digits only, so
// -5 at width 2 gives "-05". With trimZeros there is no padding, but zero still gives "0".
void AppendNumber(std::u16string& out, int64_t value, int width, bool trimZeros) {
    char buf[32];
    bool neg = value < 0;
    // Negating in unsigned arithmetic also gives the right magnitude for INT64_MIN, which has no
    // positive counterpart in int64_t.
    uint64_t v = neg ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (neg) out += u'-';
    if (!trimZeros)
        for (int i = n; i < width; ++i) out += u'0';
    while (n) out += static_cast<char16_t>(buf[--n]);
}

// ISO 8601 week number and its year.
void IsoWeek(const DateTimeFields& f, int64_t& isoYear, int& week) {
    int wdMon = (f.weekday + 6) % 7;  // 0 = Monday
    // yearDay counts from 0. For Friday 2021-01-01 this is (0 - 4 + 10) / 7 = 0, so the day
    // belongs to the last week of 2020: (366 - 4 + 10) / 7 = 53.
    int w = (f.yearDay - wdMon + 10) / 7;
    isoYear = f.year;
    if (w < 1) {
        isoYear = f.year - 1;
        int prevLen = IsLeapYear(isoYear) ? 366 : 365;
        int yd = f.yearDay + prevLen;
        w = (yd - wdMon + 10) / 7;
    } else {
        int len = IsLeapYear(f.year) ? 366 : 365;
        // For Monday 2024-12-30 the Thursday is at 364 - 0 + 3 = 367, past the 366 days of 2024,
        // so the result is week 1 of 2025.
        if (f.yearDay - wdMon + 3 >= len) {  // the Thursday of this week is in the next year
            isoYear = f.year + 1;
            w = 1;
        }
    }
    week = w;
}

// Expands a strftime-like pattern onto the end of `out`. Directives that stand for a whole pattern
// call this again with depth + 1 and add nothing when depth is not 0, so a locale pattern that
// names itself cannot recurse without end.
void FormatInto(std::u16string& out, const char16_t* p, const DateTimeFields& f,
                const vexil::platform::LocaleInfo& loc, int depth) {
    for (; *p; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        const char16_t* start = p;
        bool alt = false;
        // "#" drops the zero padding of numbers and picks the long date for %c and %x. Afterwards
        // p stands on the "#", so p[1] is the directive letter in both cases.
        if (p[1] == u'#') {
            alt = true;
            ++p;
        }
        char16_t c = p[1];
        if (!c) {  // a lone "%" at the end
            // Copies "%" or "%#" as written. Leaving the loop here matters, since another step
            // would move p past the terminator.
            out.append(start, static_cast<size_t>(p - start + 1));
            break;
        }
        ++p;
        int hour12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
        switch (c) {
            case u'a':
                out += loc.dayAbbreviation(f.weekday);
                break;
            case u'A':
                out += loc.dayName(f.weekday);
                break;
            case u'b':
            case u'h':
                out += loc.monthAbbreviation(f.month);
                break;
            case u'B':
                out += loc.monthName(f.month);
                break;
            case u'c':
                if (depth == 0) {
                    FormatInto(out,
                               alt ? loc.longDatePattern().c_str() : loc.shortDatePattern().c_str(),
                               f, loc, depth + 1);
                    out += u' ';
                    FormatInto(out, loc.timePattern().c_str(), f, loc, depth + 1);
                }
                break;
            case u'x':
                if (depth == 0)
                    FormatInto(out,
                               alt ? loc.longDatePattern().c_str() : loc.shortDatePattern().c_str(),
                               f, loc, depth + 1);
                break;
            case u'X':
                if (depth == 0) FormatInto(out, loc.timePattern().c_str(), f, loc, depth + 1);
                break;
            case u'C':
                AppendNumber(out, f.year / 100, 2, alt);
                break;
            case u'd':
                AppendNumber(out, f.day, 2, alt);
                break;
            case u'e':
                if (!alt && f.day < 10) out += u' ';
                AppendNumber(out, f.day, 1, true);
                break;
            case u'D':
                if (depth == 0) FormatInto(out, u"%m/%d/%y", f, loc, depth + 1);
                break;
            case u'F':
                if (depth == 0) FormatInto(out, u"%Y-%m-%d", f, loc, depth + 1);
                break;
            case u'g':
            case u'G': {
                int64_t isoYear;
                int week;
                IsoWeek(f, isoYear, week);
                // The ISO year can be -1 in the first days of year 0; the second modulo brings it
                // into 0..99, here 99.
                if (c == u'g')
                    AppendNumber(out, ((isoYear % 100) + 100) % 100, 2, alt);
                else
                    AppendNumber(out, isoYear, 4, alt);
                break;
            }
            case u'H':
                AppendNumber(out, f.hour, 2, alt);
                break;
            case u'I':
                AppendNumber(out, hour12, 2, alt);
                break;
            case u'j':
                AppendNumber(out, f.yearDay + 1, 3, alt);
                break;
            case u'm':
                AppendNumber(out, f.month + 1, 2, alt);
                break;
            case u'M':
                AppendNumber(out, f.minute, 2, alt);
                break;
            case u'n':
                out += u'\n';
                break;
            case u'p':
                out += f.hour < 12 ? loc.amText() : loc.pmText();
                break;
            case u'r':
                if (depth == 0) FormatInto(out, u"%I:%M:%S %p", f, loc, depth + 1);
                break;
            case u'R':
                if (depth == 0) FormatInto(out, u"%H:%M", f, loc, depth + 1);
                break;
            case u'S':
                AppendNumber(out, f.second, 2, alt);
                break;
            case u't':
                out += u'\t';
                break;
            case u'T':
                if (depth == 0) FormatInto(out, u"%H:%M:%S", f, loc, depth + 1);
                break;
            case u'u':
                AppendNumber(out, f.weekday == 0 ? 7 : f.weekday, 1, alt);
                break;
            case u'U':
                // Weeks start on Sunday and the days before the first Sunday are week 0: Monday
                // 2024-01-01 gives (0 + 7 - 1) / 7 = 0, Sunday the 7th gives (6 + 7 - 0) / 7 = 1.
                AppendNumber(out, (f.yearDay + 7 - f.weekday) / 7, 2, alt);
                break;
            case u'V': {
                int64_t isoYear;
                int week;
                IsoWeek(f, isoYear, week);
                AppendNumber(out, week, 2, alt);
                break;
            }
            case u'w':
                AppendNumber(out, f.weekday, 1, alt);
                break;
            case u'W':
                // The same count with weeks that start on Monday, so 2024-01-01 is already in week
                // 1.
                AppendNumber(out, (f.yearDay + 7 - (f.weekday + 6) % 7) / 7, 2, alt);
                break;
            case u'y':
                AppendNumber(out, ((f.year % 100) + 100) % 100, 2, alt);
                break;
            case u'Y':
                AppendNumber(out, f.year, 4, alt);
                break;
            case u'z':
            case u'Z':
                break;  // values carry no time zone
            case u'%':
                out += u'%';
                break;
            default:  // not a directive: copied as it stands
                // `start` still points at the "%", so a "#" between it and the letter is copied
                // too.
                out.append(start, static_cast<size_t>(p - start + 1));
                break;
        }
    }
}

}  // namespace

bool IsLeapYear(int64_t year) {
    // Year 0 counts as a leap year through the 400 rule; the year >= 1 test keeps the 4-year rule
    // from earlier years.
    return (year >= 1 && year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Numbers days so that 0001-01-01 is 366. A month outside 1..12 moves the year, and the day is
// added unchecked, so day 0 is the last day of the month before.
int64_t DayNumber(int year, int month, int day) {
    int64_t y = year;
    int64_t m = month;
    if (m < 1 || m > 12) {  // carry whole years out of the month
        // Division truncates toward zero, so months below 1 need their own form. Month 13 gives
        // shift 1 and January of the next year; month 0 gives shift -1 and December of the year
        // before.
        int64_t shift = (m - 1) >= 0 ? (m - 1) / 12 : -((12 - m) / 12);
        y += shift;
        m -= shift * 12;
    }
    return kMonthStart[IsLeapYear(y) ? 1 : 0][m - 1] + 365 * y + day + (y - 1) / 4 - (y - 1) / 100 +
           (y - 1) / 400;
}

// Takes fields outside their usual range and carries them: hour 24 is midnight of the next day.
// One day is subtracted because DayNumber gives 1 for 0000-01-01, which has to be value 0.
int64_t ValueFromFields(int year, int month, int day, int hour, int minute, int second) {
    return DayNumber(year, month, day) * kSecondsPerDay + int64_t{hour} * 3600 +
           int64_t{minute} * 60 + second - kSecondsPerDay;
}

// Splits a value into fields with month, weekday (0 = Sunday) and yearDay counted from 0 and day
// from 1. A negative value is decoded as 0, marked invalid and given year -1, so its other fields
// are those of the first day.
DateTimeFields DecodeDateTimeValue(int64_t value) {
    DateTimeFields f;
    int64_t v = value;
    if (v < 0) {
        v = 0;
        f.valid = false;
    }
    int64_t days = v / kSecondsPerDay;
    f.weekday = static_cast<int>(days % 7);
    int64_t year, r;
    if (days < 365) {  // year 0 has 365 days on this time line
        year = 0;
        r = days;
    } else {
        // Days since 0001-01-01 in 400-, 100-, 4- and 1-year cycles of the Gregorian calendar.
        int64_t d = days - 365;
        int64_t n400 = d / 146097;
        d %= 146097;
        // The last day of a 400-year cycle would start a fifth century: for 2000-12-31 d is
        // 146096, and 146096 / 36524 is 4. The limit of 3 keeps it in its own century, and the
        // limit on n1 does the same for the last day of a leap year.
        int64_t n100 = std::min<int64_t>(d / 36524, 3);
        d -= n100 * 36524;
        int64_t n4 = d / 1461;
        d %= 1461;
        int64_t n1 = std::min<int64_t>(d / 365, 3);
        d -= n1 * 365;
        year = 1 + 400 * n400 + 100 * n100 + 4 * n4 + n1;
        r = d;
    }
    const int* start = kMonthStart[IsLeapYear(year) ? 1 : 0];
    // A first guess that is never too early, as no month is shorter than 28 days; the loop then
    // steps back. Day 59 guesses March, which stays in a common year (start 59) but becomes
    // February 29 in a leap year (start 60).
    int month = r > 307 ? 11 : static_cast<int>(r / 28);
    if (month > 11) month = 11;
    while (month > 0 && start[month] > r) --month;
    f.year = year;
    f.month = month;
    f.day = static_cast<int>(r - start[month] + 1);
    f.yearDay = static_cast<int>(r);
    int64_t s = v - days * kSecondsPerDay;
    f.hour = static_cast<int>(s / 3600);
    f.minute = static_cast<int>(s % 3600 / 60);
    f.second = static_cast<int>(s % 60);
    if (!f.valid) f.year = -1;
    return f;
}

// OLE dates count days with the time as the fraction; kOleDateDayZero is the day of this count on
// which they begin.
double DateTimeValueToOleDate(int64_t value) {
    return static_cast<double>(value) / 86400.0 - static_cast<double>(kOleDateDayZero);
}

int64_t OleDateToDateTimeValue(double oleDate) {
    // The half second makes the cast below round a non-negative value to the nearest second, since
    // a day fraction seldom holds a second exactly.
    double x = (oleDate + static_cast<double>(kOleDateDayZero)) * 86400.0 + 0.5;
    // Casting NaN, an infinity or a value outside the 64-bit range is undefined, so these return
    // INT64_MIN, a negative and thus invalid value.
    if (!std::isfinite(x) || x >= 9223372036854775807.0 || x <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(x);
}

// Gives the local wall-clock time. When localtime_r cannot convert the time, the result is UTC,
// shifted from the Unix epoch to this count.
int64_t LocalDateTimeValue(std::time_t unixSeconds) {
    std::tm tm{};
    if (!localtime_r(&unixSeconds, &tm))
        return SaturatingAdd(static_cast<int64_t>(unixSeconds), kUnixEpochValue);
    return ValueFromFields(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                           tm.tm_sec);
}

int64_t CurrentDateTimeValue() {
    // localtime_r, unlike localtime, need not read the zone settings by itself.
    tzset();  // pick up changed time-zone settings
    return LocalDateTimeValue(std::time(nullptr));
}

int64_t ParseDateTimeText(const char16_t* text) {
    return ParseDateTimeText(text, *GetLocaleSettings());
}

// Collects up to six digit runs, whatever separates them, and decides from their order and size
// which is the year, month and day. Texts this cannot settle, such as "20240315" with its single
// run, go to the locale's parser. Returns -1 for a null or empty text and when that parser fails
// too.
int64_t ParseDateTimeText(const char16_t* text, const vexil::platform::LocaleInfo& locale) {
    if (!text || !*text) return -1;
    // Up to six numbers; missing ones count as 0.
    int64_t num[6] = {0, 0, 0, 0, 0, 0};
    char16_t afterFirst = 0;
    int firstDigits = 0;
    const char16_t* p = text;
    for (int i = 0; i < 6; ++i) {
        while (*p && !IsAsciiDigit(*p)) ++p;
        if (!*p) break;
        int64_t v = 0;
        int digits = 0;
        // A run with more than nine significant digits becomes 1000000000 and stays there, which
        // still fits the casts to int below.
        for (; IsAsciiDigit(*p); ++p, ++digits)
            if (v < 100000000)
                v = v * 10 + (*p - u'0');  // longer runs are no date part
            else
                v = 1000000000;
        num[i] = v;
        if (i == 0) {
            afterFirst = *p;
            firstDigits = digits;
        }
    }
    // A colon right after the first number puts the time first, as in "10:30:00 3/15/2024".
    bool timeFirst = afterFirst == u':';
    int64_t a, b, c, hour, minute, second;
    if (timeFirst) {
        hour = num[0], minute = num[1], second = num[2];
        a = num[3], b = num[4], c = num[5];
    } else {
        a = num[0], b = num[1], c = num[2];
        hour = num[3], minute = num[4], second = num[5];
    }
    int64_t year, month, day;
    bool yearIsFirst = false;
    // A third number below 32 is taken as the day, so "2024-3-15" has its year first; otherwise
    // the order is month, day, year, as in "3/15/2024".
    if (c < 32) {
        year = a, month = b, day = c;
        yearIsFirst = !timeFirst;
    } else {
        month = a, day = b, year = c;
    }
    // "24-3-15" means 2024, while "0024-3-15" keeps year 24 because its year was written with four
    // digits.
    if (yearIsFirst && year < 100 && firstDigits <= 2) year += 2000;
    // Accepts the day before the month where the numbers prove it: "15/3/2024" is March 15.
    if (month > 12) std::swap(month, day);
    auto result = [&](int64_t m, int64_t d) {
        return ValueFromFields(static_cast<int>(year), static_cast<int>(m), static_cast<int>(d),
                               static_cast<int>(hour), static_cast<int>(minute),
                               static_cast<int>(second));
    };
    // The day is not checked against its month, so 2024-2-30 carries over to March 1. Hours,
    // minutes and seconds carry in the same way.
    if (month >= 1 && month <= 12 && day >= 1 && day <= 31) return result(month, day);

    // A Chinese month word at the sixth unit ("2024年十二月5日").
    int64_t dayToUse = day != 0 ? day : month;
    // Counts no further than needed. With six units or more, text[5] is a character and text[6] at
    // worst the terminator, so both may be read.
    size_t len = 0;
    while (text[len] && len < 7) ++len;
    if (len >= 6) {
        static constexpr char16_t kNumerals[] = u"一二三四五六七八九十零";
        int chineseMonth = 0;
        for (int i = 0; i < 10; ++i)
            if (text[5] == kNumerals[i]) chineseMonth = i + 1;
        // Ten may be the first character of eleven or twelve, so the next character decides.
        if (chineseMonth == 10) {
            if (text[6] == u'一')
                chineseMonth = 11;
            else if (text[6] == u'二')
                chineseMonth = 12;
        }
        // With the month in words, the day is the second number and was first read as the month.
        // It is still there for 5, but 15 was swapped into `day`, which is why dayToUse looks at
        // both.
        if (chineseMonth >= 1 && dayToUse >= 1 && dayToUse <= 31)
            return result(chineseMonth, dayToUse);
    }

    vexil::platform::DateTimeParts parts;
    if (!locale.ParseDateText(std::u16string_view(text), parts)) return -1;
    return ValueFromFields(parts.year, parts.month, parts.day, parts.hour, parts.minute,
                           parts.second);
}

std::u16string FormatTimeFields(const char16_t* pattern, const DateTimeFields& fields,
                                const vexil::platform::LocaleInfo& locale) {
    std::u16string out;
    AppendTimeFields(out, pattern, fields, locale);
    return out;
}

// Adds to `out` without clearing it; a null pattern adds nothing.
void AppendTimeFields(std::u16string& out, const char16_t* pattern, const DateTimeFields& fields,
                      const vexil::platform::LocaleInfo& locale) {
    if (pattern) FormatInto(out, pattern, fields, locale, 0);
}

// ---------------------------------------------------------------------------------------------
// CmvDateTime

CmvDateTime::~CmvDateTime() = default;

// Copies only the value; the fields are decoded again when asked for.
CmvDateTime& CmvDateTime::operator=(const CmvDateTime& other) {
    if (this != &other) SetValue(other.value_);
    return *this;
}

// The one place here that writes the value, so that the cached fields can never belong to an older
// one.
void CmvDateTime::SetValue(int64_t value) {
    value_ = value;
    fields_.reset();
}

void CmvDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetValue(ValueFromFields(year, month, day, hour, minute, second));
}

void CmvDateTime::SetFromText(const char16_t* text) {
    SetValue(ParseDateTimeText(text));
}

void CmvDateTime::TruncateToDate() {
    // A negative value is left alone: it is no date, and its remainder would be negative too.
    if (value_ >= 0) SetValue(value_ - value_ % kSecondsPerDay);
}

void CmvDateTime::AddDays(int32_t days) {
    // The product of a 32-bit day count always fits in 64 bits, so only the sum needs to saturate.
    SetValue(SaturatingAdd(value_, int64_t{days} * kSecondsPerDay));
}

// Takes fractions of a day: 1.5 subtracts 129600 seconds. NaN subtracts nothing, and a result out
// of range stops at the nearest limit.
CmvDateTime CmvDateTime::SubtractDays(double days) const {
    int64_t seconds = TruncateToInt64(days * 86400.0 + 0.5);
    CmvDateTime result;
    int64_t r;
    if (__builtin_sub_overflow(value_, seconds, &r)) r = seconds > 0 ? INT64_MIN : INT64_MAX;
    result.SetValue(r);
    return result;
}

// Decodes on first use. The reference lasts until the next SetValue. The cache is filled in a
// const method without a lock, so threads that share an object must synchronize even to read it.
const DateTimeFields& CmvDateTime::Fields() const {
    if (!fields_) fields_ = std::make_unique<DateTimeFields>(DecodeDateTimeValue(value_));
    return *fields_;
}

int CmvDateTime::GetYear() const {
    int64_t y = Fields().year;
    // A large 64-bit value reaches years beyond int, which are cut to INT_MAX; an invalid value
    // gives -1.
    return y > INT_MAX ? INT_MAX : static_cast<int>(y);
}
int CmvDateTime::GetMonth() const {
    return Fields().month + 1;
}
int CmvDateTime::GetDay() const {
    return Fields().day;
}
int CmvDateTime::GetHour() const {
    return Fields().hour;
}
int CmvDateTime::GetMinute() const {
    return Fields().minute;
}
int CmvDateTime::GetSecond() const {
    return Fields().second;
}
int CmvDateTime::GetDayOfWeek() const {
    // Callers get 1 for Sunday to 7 for Saturday.
    return Fields().weekday + 1;
}
int CmvDateTime::GetDayOfYear() const {
    return Fields().yearDay + 1;
}

void CmvDateTime::GetDate(int& year, int& month, int& day) const {
    year = GetYear();
    month = GetMonth();
    day = GetDay();
}

std::u16string CmvDateTime::ToText() const {
    return ToText(*GetLocaleSettings());
}

std::u16string CmvDateTime::ToText(const vexil::platform::LocaleInfo& locale) const {
    const DateTimeFields& f = Fields();
    bool midnight = f.hour == 0 && f.minute == 0 && f.second == 0;
    // This pattern is in the notation of FormatDateTimeText, not the "%" directives above; the
    // time is left out at exactly midnight.
    return FormatDateTimeText(*this, midnight ? u"yyyy/M/d" : u"yyyy/M/d H:m:s", locale);
}

std::u16string CmvDateTime::GetDefaultText() const {
    return GetDefaultText(*GetLocaleSettings());
}

// Unlike ToText, pads every part and takes the separators from the locale: with "/" and ":" a
// value reads "2024/03/05 09:07:00". The time is left out at midnight, and an invalid value gives
// an empty text.
std::u16string CmvDateTime::GetDefaultText(const vexil::platform::LocaleInfo& locale) const {
    if (value_ < 0) return std::u16string();
    const DateTimeFields& f = Fields();
    std::u16string out;
    AppendNumber(out, f.year, 4, false);
    out += locale.dateSeparator();
    AppendNumber(out, f.month + 1, 2, false);
    out += locale.dateSeparator();
    AppendNumber(out, f.day, 2, false);
    if (f.hour || f.minute || f.second) {
        out += u' ';
        AppendNumber(out, f.hour, 2, false);
        out += locale.timeSeparator();
        AppendNumber(out, f.minute, 2, false);
        out += locale.timeSeparator();
        AppendNumber(out, f.second, 2, false);
    }
    return out;
}

std::u16string CmvDateTime::FormatWcsftime(const char16_t* pattern) const {
    return FormatWcsftime(pattern, *vexil::platform::LocaleInfo::Classic());
}

std::u16string CmvDateTime::FormatWcsftime(const char16_t* pattern,
                                           const vexil::platform::LocaleInfo& locale) const {
    std::u16string out;
    FormatWcsftimeInto(out, pattern, locale);
    return out;
}

// Replaces the content of `out`, which stays empty for an invalid value.
void CmvDateTime::FormatWcsftimeInto(std::u16string& out, const char16_t* pattern,
                                     const vexil::platform::LocaleInfo& locale) const {
    out.clear();
    if (value_ < 0) return;
    AppendTimeFields(out, pattern, Fields(), locale);
    // Keeps at most 255 UTF-16 units. If the last one kept would be the first half of a surrogate
    // pair, it is dropped as well, so that no character is split.
    if (out.size() > 255) out.resize(out[254] >= 0xD800 && out[254] < 0xDC00 ? 254 : 255);
}

}  // namespace marvane
