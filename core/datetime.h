// The engine's date-time value: seconds on a proleptic Gregorian time line (0 is
// 0000-01-01 00:00:00), with OLE automation date conversion, calendar fields, the free
// date-time text reader and the time-directive formatter used by date-time pictures.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace vexil::platform {
class LocaleInfo;
}

namespace marvane {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kOleDateDayZero = 693958;         // 1899-12-30
constexpr int64_t kUnixEpochValue = 62167132800LL;  // 1970-01-01 00:00:00

// Calendar fields of a value. `valid` is false for a negative value (year -1 then).
struct DateTimeFields {
    int64_t year = 0;
    int month = 0;    // 0-11
    int day = 1;      // 1-31
    int hour = 0;     // 0-23
    int minute = 0;   // 0-59
    int second = 0;   // 0-59
    int weekday = 0;  // 0-6, 0 = Sunday
    int yearDay = 0;  // 0-365
    bool valid = true;
};

bool IsLeapYear(int64_t year);
// Day number of a date; a month outside 1-12 carries over into the year.
int64_t DayNumber(int year, int month, int day);
// Seconds of a date and time. Day, hour, minute and second are not range-checked: values beyond
// their range carry over into the next unit.
int64_t ValueFromFields(int year, int month, int day, int hour, int minute, int second);
DateTimeFields DecodeDateTimeValue(int64_t value);

double DateTimeValueToOleDate(int64_t value);
// The nearest second; a date that is not a number or lies beyond the time line gives an
// invalid (negative) value.
int64_t OleDateToDateTimeValue(double oleDate);

// The local wall-clock time now, daylight saving time included.
int64_t CurrentDateTimeValue();
// The local wall-clock value of a Unix time (seconds since 1970 UTC) in the process's time zone.
int64_t LocalDateTimeValue(std::time_t unixSeconds);

// Reads a free date-time text ("2024-1-5", "24/1/5", "25/12/2024", "2024年十二月5日",
// "10:20:30 2024-1-5"); texts of another form go to the locale's lenient date reader.
// -1 when the text is null, empty or not a date. Without a locale the process's locale
// settings are used.
int64_t ParseDateTimeText(const char16_t* text);
int64_t ParseDateTimeText(const char16_t* text, const vexil::platform::LocaleInfo& locale);

// Formats the fields with time directives (%Y %m %d %H %M %S %a %A %b %B %p %x %X %c %j ...;
// "#" after "%" removes leading zeros of numbers and selects the long date for %#x and %#c).
// Names and layouts come from the locale. Unknown directives are copied as they stand.
std::u16string FormatTimeFields(const char16_t* pattern, const DateTimeFields& fields,
                                const vexil::platform::LocaleInfo& locale);
// As FormatTimeFields, appending to `out`.
void AppendTimeFields(std::u16string& out, const char16_t* pattern, const DateTimeFields& fields,
                      const vexil::platform::LocaleInfo& locale);

class CmvDateTime {
public:
    CmvDateTime() = default;
    CmvDateTime(const CmvDateTime& other) : value_(other.value_) {}
    CmvDateTime& operator=(const CmvDateTime& other);
    virtual ~CmvDateTime();

    int64_t GetValue() const { return value_; }
    void SetValue(int64_t value);
    void SetDateTime(int year, int month, int day, int hour, int minute, int second);
    void SetDate(int year, int month, int day) { SetDateTime(year, month, day, 0, 0, 0); }
    void SetFromText(const char16_t* text);
    void TruncateToDate();
    void AddDays(int32_t days);
    CmvDateTime SubtractDays(double days) const;

    double GetAsFloat() const { return DateTimeValueToOleDate(value_); }
    int GetYear() const;
    int GetMonth() const;  // 1-12
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1-7, 1 = Sunday
    int GetDayOfYear() const;  // 1-366
    void GetDate(int& year, int& month, int& day) const;
    bool IsValid() const { return value_ >= 0; }

    // "yyyy/M/d H:m:s", or "yyyy/M/d" at midnight, in the given or the process's locale.
    std::u16string ToText() const;
    std::u16string ToText(const vexil::platform::LocaleInfo& locale) const;
    // Four-two-two digit date with the locale's date separator, and at other times than
    // midnight a space and a two-digit time with its time separator; empty when invalid.
    std::u16string GetDefaultText() const;
    std::u16string GetDefaultText(const vexil::platform::LocaleInfo& locale) const;
    // The fields formatted with time directives in the C locale (or the given locale), at most
    // 255 units; empty when invalid.
    std::u16string FormatWcsftime(const char16_t* pattern) const;
    std::u16string FormatWcsftime(const char16_t* pattern,
                                  const vexil::platform::LocaleInfo& locale) const;
    // As FormatWcsftime, replacing the text of `out` (its buffer is reused).
    void FormatWcsftimeInto(std::u16string& out, const char16_t* pattern,
                            const vexil::platform::LocaleInfo& locale) const;

    const DateTimeFields& Fields() const;

private:
    int64_t value_ = 0;
    mutable std::unique_ptr<DateTimeFields> fields_;
};

}  // namespace marvane
