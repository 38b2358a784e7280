// Locale data for number and date-time texts, read from ICU.
//
// A LocaleInfo is an immutable snapshot of one locale: separators, currency symbol, month and
// day names, the date and time layouts, collation and a lenient date-text reader. Formatting
// code takes one as a per-call argument, so threads never switch a process-wide locale.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vexil::platform {

// Calendar fields of a date-time read from text.
struct DateTimeParts {
    int year = 0;
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class LocaleInfo {
public:
    // The locale of an ICU locale id ("zh_CN", "en_US", "de_DE"). An empty id is the user's
    // default locale (from the environment); the C and POSIX locales give Classic().
    static std::shared_ptr<const LocaleInfo> Create(std::string_view id);
    // The C locale: "." and "," separators, no currency symbol, "-" and ":" date and time
    // separators, English names, and the C library's date layouts (%m/%d/%y, %H:%M:%S).
    static std::shared_ptr<const LocaleInfo> Classic();

    ~LocaleInfo();
    LocaleInfo(const LocaleInfo&) = delete;
    LocaleInfo& operator=(const LocaleInfo&) = delete;

    const std::string& id() const { return id_; }
    bool isClassic() const { return classic_; }

    const std::u16string& decimalSeparator() const { return decimal_; }
    const std::u16string& groupSeparator() const { return group_; }
    // U+00A5 is reported as U+FFE5 (the full-width yen sign the engine's texts use).
    const std::u16string& currencySymbol() const { return currency_; }
    const std::u16string& dateSeparator() const { return dateSeparator_; }
    const std::u16string& timeSeparator() const { return timeSeparator_; }

    // month 0-11, weekday 0-6 (0 = Sunday).
    const std::u16string& monthName(int month) const { return months_[month]; }
    const std::u16string& monthAbbreviation(int month) const { return monthsShort_[month]; }
    const std::u16string& dayName(int weekday) const { return days_[weekday]; }
    const std::u16string& dayAbbreviation(int weekday) const { return daysShort_[weekday]; }
    const std::u16string& amText() const { return am_; }
    const std::u16string& pmText() const { return pm_; }

    // Date and time layouts as time-formatting directives (%Y %m %d %#d %H %M %S %p %A %B ...):
    // the short date, the long date (with the day name) and the time of day.
    const std::u16string& shortDatePattern() const { return shortDate_; }
    const std::u16string& longDatePattern() const { return longDate_; }
    const std::u16string& timePattern() const { return time_; }

    // Collation order of the locale: <0, 0, >0.
    int Compare(std::u16string_view a, std::u16string_view b, bool ignoreCase) const;

    // Reads a date, a date with a time, or a time alone in the locale's own layouts (month
    // names included), leniently. A time alone gets the date 1899-12-30. False when the whole
    // text (blanks around it aside) is not such a text.
    bool ParseDateText(std::u16string_view text, DateTimeParts& out) const;

private:
    LocaleInfo();
    struct Icu;

    std::string id_;
    bool classic_ = false;
    std::u16string decimal_, group_, currency_, dateSeparator_, timeSeparator_;
    std::u16string months_[12], monthsShort_[12], days_[7], daysShort_[7], am_, pm_;
    std::u16string shortDate_, longDate_, time_;
    std::unique_ptr<Icu> icu_;
};

// The ICU id of the user's default locale ("en_US_POSIX" for the C locale).
std::string UserDefaultLocaleId();

}  // namespace vexil::platform
