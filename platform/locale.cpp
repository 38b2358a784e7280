/*
 * Builds the formatting data of a locale from ICU: number symbols, month and day names, date
 * layouts as time-formatting directives, collation order and date reading. Classic makes the
 * shared fixed "C" data, which Create returns for classic ids and when libicui18n cannot be
 * loaded, and which also fills gaps in ICU's answers. Create sets the text fields up front, while
 * the collators wait for the first Compare and the date readers for the first ParseDateText. These
 * two lazy parts live in Icu, under a once flag and a mutex, since the finished object is handed
 * out shared and const.
 */
#include "platform/locale.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <strings.h>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/icui18n.h"

namespace vexil::platform {

// Owners of the C objects of libicui18n.
struct CollatorClose {
    void operator()(UCollator* c) const { i18n::ucol_close(c); }
};
struct DateFormatClose {
    void operator()(UDateFormat* f) const { i18n::udat_close(f); }
};
struct CalendarClose {
    void operator()(UCalendar* c) const { i18n::ucal_close(c); }
};
struct NumberFormatClose {
    void operator()(UNumberFormat* f) const { i18n::unum_close(f); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorClose>;
using DateFormatPtr = std::unique_ptr<UDateFormat, DateFormatClose>;
using CalendarPtr = std::unique_ptr<UCalendar, CalendarClose>;
using NumberFormatPtr = std::unique_ptr<UNumberFormat, NumberFormatClose>;

// Everything here that holds ICU objects of libicui18n exists only once that library is loaded.
struct LocaleInfo::Icu {
    icu::Locale locale;
    // The collators of `collation`, made by the first comparison (ICU's collation data is a
    // fair part of a module start that never compares).
    icu::Locale collation;
    // Both collators are made by one thread while others wait. A failed load is not tried again,
    // and the null collators left then send Compare to its plain comparison.
    std::once_flag collatorsMade;
    CollatorPtr collator[2];  // case-sensitive, case-insensitive
    const UCollator* Collator(bool ignoreCase) {
        std::call_once(collatorsMade, [this] {
            if (!i18n::Load()) return;
            for (int i = 0; i < 2; ++i) {
                UErrorCode status = U_ZERO_ERROR;
                collator[i].reset(i18n::ucol_open(collation.getName(), &status));
                if (U_FAILURE(status))
                    collator[i].reset();
                else
                    i18n::ucol_setStrength(collator[i].get(), i ? UCOL_SECONDARY : UCOL_TERTIARY);
            }
        });
        return collator[ignoreCase ? 1 : 0].get();
    }
    // Readers for ParseDateText, made on first use. Parsing with a format is not safe to share,
    // so a reader is used under this object's own lock.
    std::mutex parseLock;
    // A format with the calendar it parses into. The pair is reused from call to call, so neither
    // may be touched without parseLock. A timeOnly reader supplies hours, minutes and seconds but
    // no day.
    struct Reader {
        DateFormatPtr format;
        CalendarPtr calendar;
        bool timeOnly;
    };
    std::vector<Reader> readers;
    bool readersMade = false;
};

namespace {

bool IsClassicLocale(const icu::Locale& loc) {
    const char* lang = loc.getLanguage();
    // An empty language is the root locale, which belongs to no real place; the variant test
    // catches ids such as "en_US_POSIX", whose language alone looks ordinary.
    return lang[0] == 0 || strcasecmp(lang, "c") == 0 || strcasecmp(lang, "posix") == 0 ||
           std::strcmp(loc.getVariant(), "POSIX") == 0;
}

// "C", "POSIX", "C.UTF-8" and the like.
bool IsClassicId(std::string_view id) {
    // Encoding and modifier are cut off first: "C.UTF-8" and "C@x" both leave "C", while "C_X"
    // stays whole and is not classic.
    std::string base(id.substr(0, id.find_first_of(".@")));
    return strcasecmp(base.c_str(), "C") == 0 || strcasecmp(base.c_str(), "POSIX") == 0;
}

bool IsPatternLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Converts an ICU date pattern ("EEEE, MMMM d, y", "HH:mm:ss") into time-formatting
// directives. Fields without a directive (era, time zone, fractions of seconds) are left out.
std::u16string ConvertIcuPattern(const std::u16string& p) {
    // The pattern is read left to right as quoted text, literal characters or runs of one letter.
    // "EEEE, MMMM d, y" becomes "%A, %B %#d, %Y": four E give the full day name, a single d the
    // day without a leading zero, and the commas and blanks are copied.
    std::u16string out;
    size_t i = 0;
    while (i < p.size()) {
        char16_t c = p[i];
        if (c == u'\'') {
            ++i;
            if (i < p.size() && p[i] == u'\'') {  // '' is a quote
                out += u'\'';
                ++i;
                continue;
            }
            while (i < p.size()) {
                if (p[i] == u'\'') {
                    if (i + 1 < p.size() && p[i + 1] == u'\'') {
                        out += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += p[i] == u'%' ? std::u16string(u"%%") : std::u16string(1, p[i]);
                ++i;
            }
            continue;
        }
        if (!IsPatternLetter(c)) {
            if (c == u'%')
                out += u"%%";
            else if (c == 0x202F || c == 0x00A0)  // narrow and no-break spaces: a plain blank
                out += u' ';
            else
                out += c;
            ++i;
            continue;
        }
        size_t n = 1;
        while (i + n < p.size() && p[i + n] == c) ++n;
        // The whole run is consumed before the switch, so a letter without a directive vanishes
        // with its full length.
        i += n;
        switch (c) {
            case u'y':
            case u'u':
                out += n == 2 ? u"%y" : u"%Y";
                break;
            case u'M':
            case u'L':
                // One letter gives the number without a leading zero, two the number with it, four
                // the full name; three, five or more give the short name.
                out += n == 1 ? u"%#m" : n == 2 ? u"%m" : n == 4 ? u"%B" : u"%b";
                break;
            case u'd':
                out += n == 1 ? u"%#d" : u"%d";
                break;
            case u'E':
            case u'c':
            case u'e':
                out += n >= 4 ? u"%A" : u"%a";
                break;
            case u'a':
            case u'b':
            case u'B':
                out += u"%p";
                break;
            case u'H':
            case u'k':
                out += n == 1 ? u"%#H" : u"%H";
                break;
            case u'h':
            case u'K':
                out += n == 1 ? u"%#I" : u"%I";
                break;
            case u'm':
                out += n == 1 ? u"%#M" : u"%M";
                break;
            case u's':
                out += n == 1 ? u"%#S" : u"%S";
                break;
            default:
                break;  // era, zone, fractions, week fields: no directive
        }
    }
    // A field left out may leave blanks at the ends.
    while (!out.empty() && out.back() == u' ') out.pop_back();
    // Leading blanks go too: "G y" loses its era, leaving " %Y", and ends as "%Y"; a layout of
    // blanks alone ends empty.
    size_t start = out.find_first_not_of(u' ');
    return start == std::u16string::npos ? std::u16string() : out.substr(start);
}

// The literal text after the first field of an ICU pattern that is followed by the field
// letter `next` ("M/d/yy" gives "/"); `fallback` when there is none.
std::u16string FieldSeparator(const std::u16string& p, const char16_t* firstLetters,
                              const char16_t* nextLetters, const char16_t* fallback) {
    // With "M/d/yy" the run of M ends at j = 1, the literal text at k = 2, and p[2] is d, one of
    // the next letters, so "/" is the answer. Quoted text between two fields breaks the match, and
    // the search goes on from the end of the first field.
    size_t i = 0;
    while (i < p.size()) {
        if (p[i] == u'\'') {  // skip quoted text
            size_t close = p.find(u'\'', i + 1);
            if (close == std::u16string::npos) break;
            i = close + 1;
            continue;
        }
        if (IsPatternLetter(p[i]) &&
            std::u16string_view(firstLetters).find(p[i]) != std::u16string_view::npos) {
            size_t j = i;
            while (j < p.size() && p[j] == p[i]) ++j;
            size_t k = j;
            while (k < p.size() && !IsPatternLetter(p[k]) && p[k] != u'\'') ++k;
            if (k > j && k < p.size() &&
                std::u16string_view(nextLetters).find(p[k]) != std::u16string_view::npos) {
                std::u16string sep = p.substr(j, std::min<size_t>(k - j, 15));
                for (auto& ch : sep)
                    if (ch == 0x202F || ch == 0x00A0) ch = u' ';
                return sep;
            }
            i = j;
            continue;
        }
        ++i;
    }
    return fallback;
}

// A text an ICU function writes into a buffer: `write(buffer, capacity, status)` answers the
// text's length. Empty when the function fails.
template <typename Write>
std::u16string ReadText(Write write) {
    std::u16string text(64, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = write(text.data(), static_cast<int32_t>(text.size()), &status);
    // On overflow ICU still reports the full length n, so the second call gets a buffer of exactly
    // that size. It leaves no room for a terminating null, which ICU answers with a warning and
    // not a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR && n > 0) {
        text.assign(static_cast<size_t>(n), u'\0');
        status = U_ZERO_ERROR;
        n = write(text.data(), n, &status);
    }
    if (U_FAILURE(status) || n < 0) return std::u16string();
    text.resize(std::min(static_cast<size_t>(n), text.size()));
    return text;
}

// The layout of a date format (empty when it has none).
std::u16string IcuPattern(const UDateFormat* f) {
    return ReadText([f](UChar* out, int32_t capacity, UErrorCode* status) {
        // false asks for the standard pattern letters, not the locale's own ones;
        // ConvertIcuPattern and FieldSeparator know only the standard set.
        return i18n::udat_toPattern(f, false, out, capacity, status);
    });
}

// The names of a kind (months, weekdays, ...) a date format has; none when it has none.
std::vector<std::u16string> DateSymbols(const UDateFormat* f, UDateFormatSymbolType type) {
    std::vector<std::u16string> names;
    const int32_t count = f ? i18n::udat_countSymbols(f, type) : 0;
    for (int32_t i = 0; i < count; ++i)
        names.push_back(ReadText([=](UChar* out, int32_t capacity, UErrorCode* status) {
            return i18n::udat_getSymbols(f, type, i, out, capacity, status);
        }));
    return names;
}

DateFormatPtr OpenDateFormat(UDateFormatStyle date, UDateFormatStyle time, const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes the time style ahead of the date style, the reverse of this function's parameters;
    // swapping them still compiles, as both have the same type.
    DateFormatPtr f(i18n::udat_open(time, date, locale, nullptr, 0, nullptr, 0, &status));
    if (U_FAILURE(status)) f.reset();
    return f;
}

// A Gregorian calendar (also before 1582) in UTC.
CalendarPtr MakeCalendar(const icu::Locale& loc) {
    UErrorCode status = U_ZERO_ERROR;
    // A fixed zone has no daylight saving changes, so no time of day read from a text falls in a
    // skipped hour and gets moved.
    CalendarPtr cal(i18n::ucal_open(u"GMT", -1, loc.getName(), UCAL_GREGORIAN, &status));
    if (U_FAILURE(status) || !cal) return nullptr;
    // The switch from the Julian calendar is moved far before any usable date, so old dates too
    // follow Gregorian rules, without the ten-day gap of October 1582.
    i18n::ucal_setGregorianChange(cal.get(), -1.0e300, &status);
    i18n::ucal_setAttribute(cal.get(), UCAL_LENIENT, 1);
    return cal;
}

const char16_t* const kEnglishMonths[12] = {u"January",   u"February", u"March",    u"April",
                                            u"May",       u"June",     u"July",     u"August",
                                            u"September", u"October",  u"November", u"December"};
const char16_t* const kEnglishDays[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                         u"Thursday", u"Friday", u"Saturday"};

}  // namespace

LocaleInfo::LocaleInfo() : icu_(std::make_unique<Icu>()) {}
LocaleInfo::~LocaleInfo() = default;

std::shared_ptr<const LocaleInfo> LocaleInfo::Classic() {
    // Made once, even with several threads asking, and then shared; nothing in it needs
    // libicui18n, so Create can fall back to it when that library fails to load.
    static const std::shared_ptr<const LocaleInfo> classic = [] {
        std::shared_ptr<LocaleInfo> info(new LocaleInfo());
        info->id_ = "C";
        info->classic_ = true;
        info->decimal_ = u".";
        info->group_ = u",";
        info->dateSeparator_ = u"-";
        info->timeSeparator_ = u":";
        for (int m = 0; m < 12; ++m) {
            info->months_[m] = kEnglishMonths[m];
            info->monthsShort_[m] = info->months_[m].substr(0, 3);
        }
        for (int d = 0; d < 7; ++d) {
            info->days_[d] = kEnglishDays[d];
            info->daysShort_[d] = info->days_[d].substr(0, 3);
        }
        info->am_ = u"AM";
        info->pm_ = u"PM";
        info->shortDate_ = u"%m/%d/%y";
        info->longDate_ = u"%A, %B %d, %Y";
        info->time_ = u"%H:%M:%S";
        // Dates are read with the English layouts; order is that of the root collation.
        info->icu_->locale = icu::Locale("en_US");
        info->icu_->collation = icu::Locale::getRoot();
        return std::shared_ptr<const LocaleInfo>(std::move(info));
    }();
    return classic;
}

std::string UserDefaultLocaleId() {
    return icu::Locale::getDefault().getName();
}

std::shared_ptr<const LocaleInfo> LocaleInfo::Create(std::string_view id) {
    // Classic ids are settled before ICU sees the text. An empty id is no classic id but asks for
    // ICU's default locale, which may still turn out classic in the test below.
    if (!id.empty() && IsClassicId(id)) return Classic();
    icu::Locale loc = id.empty() ? icu::Locale::getDefault()
                                 : icu::Locale::createCanonical(std::string(id).c_str());
    if (loc.isBogus() || IsClassicLocale(loc)) return Classic();

    std::shared_ptr<LocaleInfo> info(new LocaleInfo());
    info->id_ = loc.getName();
    info->icu_->locale = loc;
    const LocaleInfo& classic = *Classic();

    // Without libicui18n no locale has data of its own.
    if (!i18n::Load()) return Classic();
    UErrorCode status = U_ZERO_ERROR;
    NumberFormatPtr numbers(
        i18n::unum_open(UNUM_DECIMAL, nullptr, 0, loc.getName(), nullptr, &status));
    if (U_FAILURE(status)) numbers.reset();
    auto numberSymbol = [&](UNumberFormatSymbol symbol) {
        return ReadText([&](UChar* out, int32_t capacity, UErrorCode* status) {
            return i18n::unum_getSymbol(numbers.get(), symbol, out, capacity, status);
        });
    };
    if (numbers) {
        info->decimal_ = numberSymbol(UNUM_DECIMAL_SEPARATOR_SYMBOL);
        info->group_ = numberSymbol(UNUM_GROUPING_SEPARATOR_SYMBOL);
        info->currency_ = numberSymbol(UNUM_CURRENCY_SYMBOL);
    } else {
        info->decimal_ = classic.decimal_;
        info->group_ = classic.group_;
    }
    if (info->decimal_.size() > 15) info->decimal_.resize(15);
    if (info->group_.size() > 15) info->group_.resize(15);
    // Only a symbol that is exactly the yen sign U+00A5 is replaced, by its full-width form
    // U+FFE5; a longer one such as "JP¥" stays as it is.
    if (info->currency_ == u"\u00A5") info->currency_ = u"\uFFE5";

    // The names are the Gregorian calendar's, whatever calendar the locale uses by default.
    icu::Locale gregorian(loc);
    status = U_ZERO_ERROR;
    gregorian.setKeywordValue("calendar", "gregorian", status);
    DateFormatPtr names = OpenDateFormat(UDAT_SHORT, UDAT_NONE, gregorian.getName());
    const std::vector<std::u16string> m = DateSymbols(names.get(), UDAT_MONTHS);
    const std::vector<std::u16string> ms = DateSymbols(names.get(), UDAT_SHORT_MONTHS);
    for (size_t i = 0; i < 12; ++i) {
        info->months_[i] = i < m.size() ? m[i] : classic.months_[i];
        info->monthsShort_[i] = i < ms.size() ? ms[i] : classic.monthsShort_[i];
    }
    // Weekday names are indexed 1 (Sunday) to 7.
    const std::vector<std::u16string> d = DateSymbols(names.get(), UDAT_WEEKDAYS);
    const std::vector<std::u16string> ds = DateSymbols(names.get(), UDAT_SHORT_WEEKDAYS);
    for (size_t i = 0; i < 7; ++i) {
        // Shifted by one against ICU's list: days_[0] is d[1], Sunday, and days_[6] is d[7], so a
        // list needs eight entries to fill the week without classic names.
        info->days_[i] = i + 1 < d.size() ? d[i + 1] : classic.days_[i];
        info->daysShort_[i] = i + 1 < ds.size() ? ds[i + 1] : classic.daysShort_[i];
    }
    const std::vector<std::u16string> ampm = DateSymbols(names.get(), UDAT_AM_PMS);
    info->am_ = ampm.size() >= 2 ? ampm[0] : classic.am_;
    info->pm_ = ampm.size() >= 2 ? ampm[1] : classic.pm_;

    DateFormatPtr shortDate = OpenDateFormat(UDAT_SHORT, UDAT_NONE, loc.getName());
    DateFormatPtr longDate = OpenDateFormat(UDAT_FULL, UDAT_NONE, loc.getName());
    DateFormatPtr timeOfDay = OpenDateFormat(UDAT_NONE, UDAT_MEDIUM, loc.getName());
    std::u16string shortIcu = shortDate ? IcuPattern(shortDate.get()) : std::u16string();
    std::u16string timeIcu = timeOfDay ? IcuPattern(timeOfDay.get()) : std::u16string();
    info->shortDate_ = shortIcu.empty() ? classic.shortDate_ : ConvertIcuPattern(shortIcu);
    info->longDate_ = longDate ? ConvertIcuPattern(IcuPattern(longDate.get())) : std::u16string();
    if (info->longDate_.empty()) info->longDate_ = classic.longDate_;
    info->time_ = timeIcu.empty() ? classic.time_ : ConvertIcuPattern(timeIcu);
    // Both searches read the ICU patterns, not the converted layouts: "dd.MM.yy" gives "." and
    // "HH:mm:ss" gives ":". An empty pattern, as after a failed open, yields the fallback.
    info->dateSeparator_ = FieldSeparator(shortIcu, u"yMLd", u"yMLd", u"-");
    info->timeSeparator_ = FieldSeparator(timeIcu, u"Hhkm", u"ms", u":");

    info->icu_->collation = loc;
    return std::shared_ptr<const LocaleInfo>(std::move(info));
}

int LocaleInfo::Compare(std::u16string_view a, std::u16string_view b, bool ignoreCase) const {
    // Without a collator (no libicui18n, or no collation data) texts compare unit by unit.
    if (const UCollator* c = icu_->Collator(ignoreCase)) {
        UCollationResult r = i18n::ucol_strcoll(c, a.data(), static_cast<int32_t>(a.size()),
                                                b.data(), static_cast<int32_t>(b.size()));
        return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
    }
    int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool LocaleInfo::ParseDateText(std::u16string_view text, DateTimeParts& out) const {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t')) ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t')) --e;
    if (b == e) return false;
    const std::u16string_view s = text.substr(b, e - b);
    const int32_t length = static_cast<int32_t>(s.size());

    // Held to the end of the call, because making the readers changes the list and each parse
    // writes to a reader's calendar. Threads parsing with one locale object take turns.
    std::lock_guard<std::mutex> guard(icu_->parseLock);
    if (!icu_->readersMade) {
        // Set ahead of the load: a failure leaves the list empty for good, and later calls skip
        // this block and answer false without trying again.
        icu_->readersMade = true;
        // Without libicui18n there is no reader: no text is a date in the locale's layouts.
        if (!i18n::Load()) return false;
        const char* locale = icu_->locale.getName();
        const UDateFormatStyle dateStyles[] = {UDAT_FULL, UDAT_LONG, UDAT_MEDIUM, UDAT_SHORT};
        const UDateFormatStyle timeStyles[] = {UDAT_MEDIUM, UDAT_SHORT};
        auto add = [&](DateFormatPtr f, bool timeOnly) {
            if (!f) return;
            Icu::Reader r;
            r.format = std::move(f);
            r.calendar = MakeCalendar(icu_->locale);
            if (!r.calendar) return;
            i18n::udat_setLenient(r.format.get(), true);
            r.timeOnly = timeOnly;
            icu_->readers.push_back(std::move(r));
        };
        // The order of adding is the order of trying, and the first reader that takes the text
        // wins. There are at most 16: eight with date and time, four with a date alone, two with
        // the locale's time and two with a 24-hour time.
        for (auto ds : dateStyles)
            for (auto ts : timeStyles) add(OpenDateFormat(ds, ts, locale), false);
        for (auto ds : dateStyles) add(OpenDateFormat(ds, UDAT_NONE, locale), false);
        for (auto ts : timeStyles) add(OpenDateFormat(UDAT_NONE, ts, locale), true);
        // A 24-hour time also in locales whose own layouts want a day period.
        for (const char16_t* p : {u"H:mm:ss", u"H:mm"}) {
            UErrorCode status = U_ZERO_ERROR;
            DateFormatPtr f(
                i18n::udat_open(UDAT_PATTERN, UDAT_PATTERN, locale, nullptr, 0, p, -1, &status));
            if (U_SUCCESS(status)) add(std::move(f), true);
        }
    }
    for (auto& r : icu_->readers) {
        UCalendar* cal = r.calendar.get();
        // Removes what an earlier text or an earlier failed parse left in this calendar; otherwise
        // a date-only layout could return an old time of day.
        i18n::ucal_clear(cal);
        int32_t pos = 0;
        UErrorCode status = U_ZERO_ERROR;
        i18n::udat_parseCalendar(r.format.get(), cal, s.data(), length, &pos, &status);
        // The whole text must be used up: a layout that stops after "1/2/24" in "1/2/24 x" has pos
        // 6 of 8 and is passed over.
        if (U_FAILURE(status) || pos != length) continue;
        DateTimeParts p;
        if (r.timeOnly) {
            // A time alone is placed on the fixed day 1899-12-30, so "10:30" gives 1899-12-30
            // 10:30:00.
            p.year = 1899;
            p.month = 12;
            p.day = 30;
        } else {
            // The extended year runs on without eras: 1 BC is 0 and 2 BC is -1, so no era field
            // has to be read.
            p.year = i18n::ucal_get(cal, UCAL_EXTENDED_YEAR, &status);
            p.month = i18n::ucal_get(cal, UCAL_MONTH, &status) + 1;
            p.day = i18n::ucal_get(cal, UCAL_DATE, &status);
        }
        p.hour = i18n::ucal_get(cal, UCAL_HOUR_OF_DAY, &status);
        p.minute = i18n::ucal_get(cal, UCAL_MINUTE, &status);
        p.second = i18n::ucal_get(cal, UCAL_SECOND, &status);
        // ICU functions do nothing once status holds a failure, so this one test covers all the
        // reads above, and out is written only after it.
        if (U_FAILURE(status)) continue;
        out = p;
        return true;
    }
    return false;
}

}  // namespace vexil::platform
