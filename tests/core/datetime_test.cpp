// Date-time values, calendar fields, OLE dates, the free date-time reader, date-time pictures
// and the local clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "core/datetime.h"
#include "core/encodings.h"
#include "core/format.h"
#include "core/numerals.h"
#include "core_test_util.h"
#include "platform/locale.h"

using namespace marvane;
using vexil::platform::LocaleInfo;

using vxtest::U8;

namespace {

// Checks date-time values, which count whole seconds and are invalid when negative, through
// calendar fields, arithmetic, OLE dates, text reading, pictures and the local clock. V builds
// expected values with ValueFromFields, while the first test holds SetDate against day numbers
// computed elsewhere. Pictures work in two stages: SetFormat turns one into a wcsftime-style
// pattern with the separators of a locale, and formatting then expands that pattern. Tests that
// change the TZ variable or the process locale settings put them back before they end.
int64_t V(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    return ValueFromFields(y, m, d, hh, mm, ss);
}

// Sets TZ for one test and restores it afterwards.
class ScopedTimeZone {
public:
    // setenv changes the whole process, so no other thread may read the environment while this
    // runs.
    explicit ScopedTimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // Copied before the setenv below, which may overwrite or release the storage that getenv
        // points to.
        if (had_) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ now; without it, local time conversions could go
        // on using the zone read earlier.
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells an unset TZ from an empty one. The two can mean different zones, so the destructor
    // must remove the variable rather than set it to "".
    bool had_ = false;
    std::string old_;
};

}  // namespace

// Calendar facts computed with Python's proleptic Gregorian `datetime.date`: year, month, day,
// toordinal(), weekday (0 = Sunday) and day of year.
TEST(DateTime, CalendarAgreesWithIndependentTable) {
    // Several rows sit on the leap year rules: 1600 and 2000 have a 29 February, while 1900 goes
    // from 28 February (693654) straight to 1 March (693655).
    const struct {
        int y, m, d;
        int64_t ordinal;
        int weekday, yearDay;
    } rows[] = {
        {1, 1, 1, 1, 1, 1},
        {4, 2, 29, 1155, 0, 60},
        {100, 3, 1, 36219, 1, 60},
        {1582, 10, 15, 577736, 5, 288},
        {1600, 2, 29, 584082, 2, 60},
        {1899, 12, 30, 693594, 6, 364},
        {1900, 2, 28, 693654, 3, 59},
        {1900, 3, 1, 693655, 4, 60},
        {1970, 1, 1, 719163, 4, 1},
        {2000, 2, 29, 730179, 2, 60},
        {2024, 12, 31, 739251, 2, 366},
        {2026, 12, 15, 739965, 2, 349},
        {9999, 12, 31, 3652059, 5, 365},
        {9402, 2, 16, 3433691, 2, 47},
        {4287, 1, 1, 1565430, 6, 1},
        {2386, 11, 19, 871426, 3, 323},
        {7705, 12, 12, 2814174, 6, 346},
        {5233, 1, 9, 1910958, 0, 9},
        {8010, 4, 24, 2925341, 6, 114},
        {6784, 9, 18, 2477701, 2, 262},
    };
    for (const auto& r : rows) {
        CmvDateTime dt;
        dt.SetDate(r.y, r.m, r.d);
        // Day 0 of the ordinal count is 0000-12-31 here: year 0 has 365 days on this time line.
        EXPECT_EQ(dt.GetValue(), (r.ordinal + 364) * kSecondsPerDay) << r.y << "-" << r.m;
        EXPECT_EQ(dt.GetYear(), r.y);
        EXPECT_EQ(dt.GetMonth(), r.m);
        EXPECT_EQ(dt.GetDay(), r.d);
        // GetDayOfWeek counts from 1 for Sunday, the table from 0.
        EXPECT_EQ(dt.GetDayOfWeek(), r.weekday + 1) << r.y << "-" << r.m << "-" << r.d;
        EXPECT_EQ(dt.GetDayOfYear(), r.yearDay) << r.y << "-" << r.m << "-" << r.d;
    }
}

TEST(DateTime, DecodingInvertsEveryDayFromYearOne) {
    // Every day of years 1 to 3000 and a few far years, with a time of day.
    int64_t first = V(1, 1, 1), last = V(3001, 1, 1);
    // The added 3723 seconds are 01:02:03, three different non-zero parts, so swapped time fields
    // would show.
    for (int64_t v = first + 3723; v < last; v += kSecondsPerDay) {
        DateTimeFields f = DecodeDateTimeValue(v);
        // Decoded months count from 0 and ValueFromFields takes them from 1, hence the + 1. ASSERT
        // ends the test at the first mismatch, where EXPECT could report about a million.
        ASSERT_EQ(ValueFromFields(static_cast<int>(f.year), f.month + 1, f.day, f.hour, f.minute,
                                  f.second),
                  v);
    }
    // The last second of a year is where an error of one in the year estimate would tip the result
    // into the next year.
    for (int y : {9999, 10000, 123456, 2000000}) {
        DateTimeFields f = DecodeDateTimeValue(V(y, 12, 31, 23, 59, 59));
        EXPECT_EQ(f.year, y);
        EXPECT_EQ(f.month, 11);
        EXPECT_EQ(f.day, 31);
        EXPECT_EQ(f.second, 59);
    }
}

TEST(DateTime, ValuesAndArithmetic) {
    CmvDateTime dt;
    // A default value is 0, the start of year 0, and is valid; only negative values are not.
    EXPECT_EQ(dt.GetValue(), 0);
    EXPECT_EQ(dt.GetYear(), 0);
    dt.SetDate(1899, 12, 30);
    EXPECT_EQ(dt.GetAsFloat(), 0.0);
    dt.SetDate(1970, 1, 1);
    EXPECT_EQ(dt.GetValue(), kUnixEpochValue);
    dt.SetDate(1, 1, 1);
    // 365 days of 86400 seconds, because year 0 fills days 0 to 364.
    EXPECT_EQ(dt.GetValue(), 31536000);

    dt.SetDateTime(2024, 1, 40, 12, 0, 0);  // carries into February
    EXPECT_EQ(dt.GetValue(), V(2024, 2, 9, 12));
    dt.SetDateTime(2024, 13, 1, 0, 0, 0);  // a month beyond December carries into the year
    EXPECT_EQ(dt.GetValue(), V(2025, 1, 1));
    // Month 0 is the December before the given year.
    dt.SetDateTime(2024, 0, 1, 0, 0, 0);
    EXPECT_EQ(dt.GetValue(), V(2023, 12, 1));
    // The carries run upward: 61 seconds leave 1, 61 + 1 minutes leave 2, and 25 + 1 hours leave 2
    // on the next day.
    dt.SetDateTime(2024, 3, 5, 25, 61, 61);
    EXPECT_EQ(dt.GetValue(), V(2024, 3, 6, 2, 2, 1));

    dt.SetDate(1900, 2, 28);
    dt.AddDays(1);
    EXPECT_EQ(dt.GetMonth(), 3);
    EXPECT_EQ(dt.GetDay(), 1);

    dt.SetDateTime(2024, 3, 5, 8, 7, 6);
    int y, m, d;
    dt.GetDate(y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240305);
    // SubtractDays returns a new value and leaves dt alone, which is why the truncation below
    // still gives 5 March.
    CmvDateTime earlier = dt.SubtractDays(1.5);
    EXPECT_EQ(earlier.GetValue(), V(2024, 3, 3, 20, 7, 6));
    dt.TruncateToDate();
    EXPECT_EQ(dt.GetValue(), V(2024, 3, 5));

    // Copies carry the value, not the cached fields of the old value.
    CmvDateTime copy;
    // Reading the year first makes this object decode its fields for value 0; the assignment below
    // must not leave them in use.
    EXPECT_EQ(copy.GetYear(), 0);
    copy = dt;
    EXPECT_EQ(copy.GetYear(), 2024);
    copy = copy;
    EXPECT_EQ(copy.GetYear(), 2024);

    // Extreme values saturate instead of overflowing.
    dt.SetValue(std::numeric_limits<int64_t>::max() - 10);
    dt.AddDays(5);
    EXPECT_EQ(dt.GetValue(), std::numeric_limits<int64_t>::max());
    // The product in seconds is far outside int64_t, so it has to be clamped before it is
    // converted to an integer.
    EXPECT_EQ(dt.SubtractDays(-1e300).GetValue(), std::numeric_limits<int64_t>::max());
    EXPECT_GT(dt.GetYear(), 2000000);
}

TEST(DateTime, InvalidValue) {
    CmvDateTime dt;
    // An invalid value answers -1 for the year and an empty text for each format, and
    // TruncateToDate leaves it as it is instead of moving it to a day boundary.
    dt.SetValue(-5);
    EXPECT_FALSE(dt.IsValid());
    EXPECT_EQ(dt.GetYear(), -1);
    EXPECT_EQ(dt.GetDefaultText(*LocaleInfo::Classic()), u"");
    EXPECT_EQ(dt.ToText(*LocaleInfo::Classic()), u"");
    EXPECT_EQ(dt.FormatWcsftime(u"%Y"), u"");
    dt.TruncateToDate();
    EXPECT_EQ(dt.GetValue(), -5);
}

TEST(DateTime, OleDates) {
    EXPECT_EQ(DateTimeValueToOleDate(OleDateToDateTimeValue(45000.5)), 45000.5);
    EXPECT_EQ(OleDateToDateTimeValue(0.0), V(1899, 12, 30));
    // The fraction runs back in time along with the whole days, so a day and a quarter before 30
    // December is 18:00 on the 28th.
    EXPECT_EQ(OleDateToDateTimeValue(-1.25), V(1899, 12, 28, 18));
    // The difference of 0.00000001 day is under a thousandth of a second. Rounding to the nearest
    // second gives noon, where cutting off would give 11:59:59.
    EXPECT_EQ(OleDateToDateTimeValue(45000.49999999), OleDateToDateTimeValue(45000.5));
    // Not-a-number and dates outside the range of int64_t become invalid values; they do not
    // saturate as AddDays does.
    EXPECT_LT(OleDateToDateTimeValue(std::nan("")), 0);
    EXPECT_LT(OleDateToDateTimeValue(1e300), 0);
    EXPECT_LT(OleDateToDateTimeValue(-1e300), 0);
}

TEST(DateTime, ParseDateTimeText) {
    auto en = LocaleInfo::Create("en_US");
    // A two-digit year 24 means 2024, but 0024 is year 24. In 25/12/2024 and 12/25/2024 the number
    // above 12 must be the day. The names for December and November end in those for February and
    // January, so the longer names have to win. The time may stand before or after the date.
    struct Case {
        const char16_t* text;
        int64_t want;
    } cases[] = {
        {u"2024-1-5", V(2024, 1, 5)},
        {u"24/1/5", V(2024, 1, 5)},
        {u"0024-1-5", V(24, 1, 5)},
        {u"2024年1月5日", V(2024, 1, 5)},
        {u"25/12/2024", V(2024, 12, 25)},
        {u"12/25/2024", V(2024, 12, 25)},
        {u"10:20:30 2024-1-5", V(2024, 1, 5, 10, 20, 30)},
        {u"2024-01-05 10:20:30", V(2024, 1, 5, 10, 20, 30)},
        {u"2024年十二月5日", V(2024, 12, 5)},
        {u"2024年十一月5日", V(2024, 11, 5)},
        {u"2024年十月5日", V(2024, 10, 5)},
        {u"2024年三月5日", V(2024, 3, 5)},
        {u"2024年三月", -1},  // no day
        // Texts of other forms go to the locale's own layouts.
        {u"March 5, 2024", V(2024, 3, 5)},
        {u"Tuesday, March 5, 2024", V(2024, 3, 5)},
        {u"Mar 5, 2024 10:20:30 AM", V(2024, 3, 5, 10, 20, 30)},
        {u"10:20", V(1899, 12, 30, 10, 20)},
        {u"", -1},
        {u"hello", -1},
    };
    // Unreadable, incomplete and empty texts all give -1, an invalid value. A time alone lands on
    // 30 December 1899, the zero day of OLE dates.
    for (const auto& c : cases) EXPECT_EQ(ParseDateTimeText(c.text, *en), c.want) << U8(c.text);
    EXPECT_EQ(ParseDateTimeText(nullptr, *en), -1);

    CmvDateTime dt;
    dt.SetFromText(u"2024-3-5 8:07:06");
    EXPECT_EQ(dt.GetValue(), V(2024, 3, 5, 8, 7, 6));
}

TEST(DateTime, DefaultTexts) {
    auto zh = LocaleInfo::Create("zh_CN");
    auto de = LocaleInfo::Create("de_DE");
    CmvDateTime dt;
    // At midnight both texts leave the time out. ToText writes numbers without padding,
    // GetDefaultText with two digits.
    dt.SetDate(2024, 3, 5);
    EXPECT_EQ(U8(dt.ToText(*zh)), "2024/3/5");
    EXPECT_EQ(U8(dt.GetDefaultText(*zh)), "2024/03/05");
    dt.SetDateTime(2024, 3, 5, 8, 7, 6);
    EXPECT_EQ(U8(dt.ToText(*zh)), "2024/3/5 8:7:6");
    EXPECT_EQ(U8(dt.GetDefaultText(*zh)), "2024/03/05 08:07:06");
    // The locale changes the separator only; the order stays year, month, day for German too.
    EXPECT_EQ(U8(dt.GetDefaultText(*de)), "2024.03.05 08:07:06");
    EXPECT_EQ(U8(dt.GetDefaultText(*LocaleInfo::Classic())), "2024-03-05 08:07:06");
}

TEST(DateTimeFormat, PatternConversion) {
    auto zh = LocaleInfo::Create("zh_CN");
    auto fi = LocaleInfo::Create("fi_FI");  // time separator "."
    auto de = LocaleInfo::Create("de_DE");  // date separator "."
    // A single "/" or ":" becomes the locale's separator, a doubled "//" a plain slash, and "-"
    // stays. One-letter fields get the # flag, which drops leading zeros. Lowercase m and mm are
    // minutes, but mmm and mmmm are month names. If nothing is left, as with HHHsss, the pattern
    // falls back to %c.
    struct Case {
        const char16_t* format;
        // Borrowed: the handles zh, fi and de above keep their locales alive for the whole loop.
        const LocaleInfo* locale;
        const char16_t* want;
        bool currentLocale;
    } cases[] = {
        {u"yyyy-MM-dd HH:mm:ss", LocaleInfo::Classic().get(), u"%Y-%m-%d %H:%M:%S", false},
        {u"yyyy-MM-dd HH:mm:ss", fi.get(), u"%Y-%m-%d %H.%M.%S", false},
        {u"yyyy/M/d", zh.get(), u"%Y/%#m/%#d", false},
        {u"yyyy/M/d", de.get(), u"%Y.%#m.%#d", false},
        {u"yyyy//M", de.get(), u"%Y/%#m", false},
        {u"d-mmm-yy", zh.get(), u"%#d-%b-%y", true},
        {u"mmmm", zh.get(), u"%B", true},
        {u"yyy y MMMM MMM dddd ddd h hh tt", zh.get(), u"%#Y %#y %B %b %A %a %#I %I %p", false},
        {u"HHHsss", zh.get(), u"%c", false},
        {u"hhhh:m", zh.get(), u":%#M", false},  // runs of three convert to nothing
        {u"%d %t %g %q%", zh.get(), u"%x %X %c %q%", false},
        {u"年月日T", zh.get(), u"年月日T", false},
        {u"", zh.get(), u"%c", false},
    };
    for (const auto& c : cases) {
        DateTimeFormat f;
        f.SetFormat(c.format, *c.locale);
        EXPECT_EQ(U8(f.pattern()), U8(c.want)) << U8(c.format);
        // In this table the flag is set just for the lowercase month names. The next test shows
        // its effect: mmm gives "Mar" even when a Chinese locale is passed.
        EXPECT_EQ(f.usesCurrentLocale(), c.currentLocale) << U8(c.format);
    }
    DateTimeFormat f;
    f.SetFormat(nullptr);
    EXPECT_EQ(U8(f.pattern()), "%c");
    f.SetFormat(std::u16string(200, u'x').c_str());  // the pattern holds at most 127 units
    EXPECT_EQ(f.pattern().size(), 127u);
}

TEST(DateTimeFormat, Formatting) {
    auto zh = LocaleInfo::Create("zh_CN");
    auto en = LocaleInfo::Create("en_US");
    const LocaleInfo& c = *LocaleInfo::Classic();
    CmvDateTime morning, evening, early;
    morning.SetDateTime(2024, 3, 5, 8, 7, 6);
    evening.SetDateTime(2024, 12, 31, 20, 0, 9);
    // Year 24 tells the year letters apart: yyyy pads it to 0024, and the shorter runs give 24.
    early.SetDateTime(24, 1, 2, 0, 0, 0);
    struct Case {
        const CmvDateTime* value;
        const char16_t* format;
        const LocaleInfo* locale;
        std::string want;
    } cases[] = {
        {&morning, u"yyyy-MM-dd HH:mm:ss", &c, "2024-03-05 08:07:06"},
        {&morning, u"yyyy/M/d H:m:s", zh.get(), "2024/3/5 8:7:6"},
        {&morning, u"yyyy年M月d日", zh.get(), "2024年3月5日"},
        {&morning, u"dddd, MMMM d, yyyy", en.get(), "Tuesday, March 5, 2024"},
        {&morning, u"dddd MMMM", zh.get(), "星期二 三月"},
        {&morning, u"ddd MMM", zh.get(), "周二 3月"},
        {&morning, u"d-mmm-yy", zh.get(), "5-Mar-24"},  // mmm: C-locale names
        {&morning, u"hh:mm tt", &c, "08:07 AM"},
        {&evening, u"h:mm tt", &c, "8:00 PM"},
        {&evening, u"h:mm tt", zh.get(), "8:00 下午"},
        {&evening, u"%d", zh.get(), "2024/12/31"},
        {&evening, u"%d %t", en.get(), "12/31/24 8:00:09 PM"},
        {&evening, u"%g", &c, "12/31/24 20:00:09"},
        {&evening, u"", &c, "12/31/24 20:00:09"},
        {&early, u"yyyy yyy yy y", &c, "0024 24 24 24"},
        {&early, u"yy", &c, "24"},
    };
    for (const auto& k : cases) {
        DateTimeFormat f;
        // The locale is needed twice: here for the separators that go into the pattern, and in
        // Format for the names and the layouts of %x, %X and %c.
        f.SetFormat(k.format, *k.locale);
        EXPECT_EQ(U8(f.Format(*k.value, *k.locale)), k.want) << U8(k.format);
    }
    CmvDateTime invalid;
    invalid.SetValue(-1);
    EXPECT_EQ(FormatDateTimeText(invalid, u"yyyy", c), u"");
}

TEST(DateTimeFormat, TheKeptPictureFollowsTheTextAndTheProcessLocale) {
    // The formatter keeps the last picture per thread; a new text or a new locale setting
    // (whose separators the picture holds) must not reuse it.
    CmvDateTime dt;
    dt.SetDateTime(2024, 2, 29, 13, 5, 9);
    const std::u16string plain = FormatDateTimeText(dt, u"yyyy/MM/dd");
    ASSERT_EQ(plain.size(), 10u);
    // Starts longer than the result, so that a tail left behind by an incomplete overwrite would
    // show.
    std::u16string out = u"a previous text longer than the result";
    FormatDateTimeTextInto(out, dt, u"yyyy/MM/dd");
    EXPECT_EQ(out, plain);
    // The picture text stays the same, so only noticing the new settings can turn the slashes into
    // dots.
    SetLocaleSettings(LocaleInfo::Create("de_DE"));
    FormatDateTimeTextInto(out, dt, u"yyyy/MM/dd");
    EXPECT_EQ(U8(out), "2024.02.29");
    SetLocaleSettings(LocaleInfo::Create("de_DE"));  // equal settings, a new object
    FormatDateTimeTextInto(out, dt, u"yyyy/MM/dd");
    EXPECT_EQ(U8(out), "2024.02.29");
    FormatDateTimeTextInto(out, dt, u"HH:mm");
    EXPECT_EQ(U8(out), "13:05");
    // A null picture must not pick up the "HH:mm" kept from the call before.
    FormatDateTimeTextInto(out, dt, nullptr);
    EXPECT_EQ(out, FormatDateTimeText(dt, nullptr));
    // Puts the default settings back for later tests, and checks the switch in this direction as
    // well.
    SetLocaleSettings(nullptr);
    FormatDateTimeTextInto(out, dt, u"yyyy/MM/dd");
    EXPECT_EQ(out, plain);
    CmvDateTime invalid;
    invalid.SetValue(-1);
    // out still holds the previous date here, so an invalid value has to clear it, not just return
    // early.
    FormatDateTimeTextInto(out, invalid, u"yyyy/MM/dd");
    EXPECT_EQ(out, u"");
}

TEST(DateTimeFormat, TimeDirectives) {
    auto en = LocaleInfo::Create("en_US");
    CmvDateTime dt;
    dt.SetDateTime(2024, 1, 7, 0, 5, 9);  // a Sunday
    // Hour 0 prints as 12 in the 12-hour directives. The # flag drops leading zeros, but on %x and
    // %c it selects the long date. Sunday is 0 for %w and 7 for %u. %z and %Z print nothing, while
    // an unknown directive and a lone % at the end are kept as written.
    struct Case {
        const char16_t* pattern;
        std::string want;
    } cases[] = {
        {u"%d %#d %m %#m %H %#H %I %#I %M %#M %S %#S", "07 7 01 1 00 0 12 12 05 5 09 9"},
        {u"%j %#j %U %W %w %u %y %#y %C", "007 7 01 01 0 7 24 24 20"},
        {u"%a %A %b %B %h %p", "Sun Sunday Jan January Jan AM"},
        {u"%D %F %R %T %e|%#e", "01/07/24 2024-01-07 00:05 00:05:09  7|7"},
        {u"%V %G %g", "01 2024 24"},
        {u"%x|%#x|%X", "1/7/24|Sunday, January 7, 2024|12:05:09 AM"},
        {u"%#c", "Sunday, January 7, 2024 12:05:09 AM"},
        {u"100%% %z%Z %q %", "100%  %q %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U8(dt.FormatWcsftime(c.pattern, *en)), c.want) << U8(c.pattern);
    // ISO weeks at year ends.
    dt.SetDate(2021, 1, 3);
    // An ISO week belongs to the year that holds its Thursday. 3 January 2021 is a Sunday in the
    // week of Thursday 31 December 2020, and 30 December 2024 is a Monday in the week of Thursday
    // 2 January 2025.
    EXPECT_EQ(U8(dt.FormatWcsftime(u"%G-%V")), "2020-53");
    dt.SetDate(2024, 12, 30);
    EXPECT_EQ(U8(dt.FormatWcsftime(u"%G-%V")), "2025-01");
    // Results are cut at 255 units.
    EXPECT_EQ(dt.FormatWcsftime(std::u16string(300, u'x').c_str()).size(), 255u);
}

TEST(DateTimeFormat, FinestUnit) {
    // Units rank from 0 for years to 5 for seconds, and the finest one in the picture counts. A
    // null picture, or one without a known field, ranks as seconds.
    EXPECT_EQ(DateFormatFinestUnit(nullptr), 5);
    EXPECT_EQ(DateFormatFinestUnit(u"yyyy-MM-dd HH:mm"), 4);
    EXPECT_EQ(DateFormatFinestUnit(u"HH"), 3);
    EXPECT_EQ(DateFormatFinestUnit(u"dd"), 2);
    EXPECT_EQ(DateFormatFinestUnit(u"MM"), 1);
    EXPECT_EQ(DateFormatFinestUnit(u"yy"), 0);
    EXPECT_EQ(DateFormatFinestUnit(u"abc"), 5);
}

TEST(DateTime, LocalClockKeepsDaylightSavingTime) {
    {
        // Central European time: +1 hour in winter, +2 hours in summer.
        ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
        CmvDateTime summer, winter;
        // Fixed UTC instants keep the result independent of the season in which the test runs.
        summer.SetValue(LocalDateTimeValue(1719835200));  // 2024-07-01 12:00:00 UTC
        winter.SetValue(LocalDateTimeValue(1704110400));  // 2024-01-01 12:00:00 UTC
        EXPECT_EQ(summer.GetValue(), V(2024, 7, 1, 14));
        EXPECT_EQ(winter.GetValue(), V(2024, 1, 1, 13));
    }
    {
        // Daylight saving time all year round: the clock is two hours ahead of UTC, never one.
        ScopedTimeZone tz("AAA-1BBB,J1/0,J365/25");
        // UTC is read before the local clock, so time passing in between can only raise the
        // difference. The offset is 7200 seconds, one hour of zone and one of daylight saving, and
        // two more are allowed for the delay.
        int64_t utc = static_cast<int64_t>(std::time(nullptr)) + kUnixEpochValue;
        int64_t offset = CurrentDateTimeValue() - utc;
        EXPECT_GE(offset, 7200);
        EXPECT_LE(offset, 7202);
    }
    {
        // The zone of the block before was restored when its scope closed, so the two settings
        // never overlap.
        ScopedTimeZone tz("UTC0");
        int64_t utc = static_cast<int64_t>(std::time(nullptr)) + kUnixEpochValue;
        int64_t offset = CurrentDateTimeValue() - utc;
        EXPECT_GE(offset, 0);
        EXPECT_LE(offset, 2);
    }
}
