#include "platform/locale.h"

#include <unicode/calendar.h>
#include <unicode/coll.h>
#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>

#include <strings.h>
#include <cstring>
#include <mutex>
#include <vector>

namespace vexil::platform {

struct LocaleInfo::Icu {
    icu::Locale locale;
    // The collators of `collation`, made by the first comparison (ICU's collation data is a
    // fair part of a module start that never compares).
    icu::Locale collation;
    std::once_flag collatorsMade;
    std::unique_ptr<icu::Collator> collator[2];  // case-sensitive, case-insensitive
    const icu::Collator* Collator(bool ignoreCase) {
        std::call_once(collatorsMade, [this] {
            for (int i = 0; i < 2; ++i) {
                UErrorCode status = U_ZERO_ERROR;
                collator[i].reset(icu::Collator::createInstance(collation, status));
                if (U_FAILURE(status))
                    collator[i].reset();
                else
                    collator[i]->setStrength(i ? icu::Collator::SECONDARY
                                               : icu::Collator::TERTIARY);
            }
        });
        return collator[ignoreCase ? 1 : 0].get();
    }
    // Readers for ParseDateText, made on first use. DateFormat::parse is not safe to share,
    // so a reader is used under this object's own lock.
    std::mutex parseLock;
    struct Reader {
        std::unique_ptr<icu::DateFormat> format;
        std::unique_ptr<icu::Calendar> calendar;
        bool timeOnly;
    };
    std::vector<Reader> readers;
    bool readersMade = false;
};

namespace {

std::u16string ToU16(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

icu::UnicodeString FromU16(std::u16string_view s) {
    return icu::UnicodeString(s.data(), static_cast<int32_t>(s.size()));
}

bool IsClassicLocale(const icu::Locale& loc) {
    const char* lang = loc.getLanguage();
    return lang[0] == 0 || strcasecmp(lang, "c") == 0 || strcasecmp(lang, "posix") == 0 ||
           std::strcmp(loc.getVariant(), "POSIX") == 0;
}

// "C", "POSIX", "C.UTF-8" and the like.
bool IsClassicId(std::string_view id) {
    std::string base(id.substr(0, id.find_first_of(".@")));
    return strcasecmp(base.c_str(), "C") == 0 || strcasecmp(base.c_str(), "POSIX") == 0;
}

bool IsPatternLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Converts an ICU date pattern ("EEEE, MMMM d, y", "HH:mm:ss") into time-formatting
// directives. Fields without a directive (era, time zone, fractions of seconds) are left out.
std::u16string ConvertIcuPattern(const std::u16string& p) {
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
        i += n;
        switch (c) {
            case u'y':
            case u'u':
                out += n == 2 ? u"%y" : u"%Y";
                break;
            case u'M':
            case u'L':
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
    size_t start = out.find_first_not_of(u' ');
    return start == std::u16string::npos ? std::u16string() : out.substr(start);
}

// The literal text after the first field of an ICU pattern that is followed by the field
// letter `next` ("M/d/yy" gives "/"); `fallback` when there is none.
std::u16string FieldSeparator(const std::u16string& p, const char16_t* firstLetters,
                              const char16_t* nextLetters, const char16_t* fallback) {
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

std::u16string IcuPattern(icu::DateFormat* f) {
    auto* sdf = dynamic_cast<icu::SimpleDateFormat*>(f);
    if (!sdf) return std::u16string();
    icu::UnicodeString p;
    sdf->toPattern(p);
    return ToU16(p);
}

// A Gregorian calendar (also before 1582) in UTC.
std::unique_ptr<icu::Calendar> MakeCalendar(const icu::Locale& loc) {
    UErrorCode status = U_ZERO_ERROR;
    auto cal =
        std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), loc, status);
    if (U_FAILURE(status)) return nullptr;
    cal->setGregorianChange(-1.0e300, status);
    cal->setLenient(true);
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
    if (!id.empty() && IsClassicId(id)) return Classic();
    icu::Locale loc = id.empty() ? icu::Locale::getDefault()
                                 : icu::Locale::createCanonical(std::string(id).c_str());
    if (loc.isBogus() || IsClassicLocale(loc)) return Classic();

    std::shared_ptr<LocaleInfo> info(new LocaleInfo());
    info->id_ = loc.getName();
    info->icu_->locale = loc;
    const LocaleInfo& classic = *Classic();

    UErrorCode status = U_ZERO_ERROR;
    icu::DecimalFormatSymbols numbers(loc, status);
    if (U_SUCCESS(status)) {
        info->decimal_ =
            ToU16(numbers.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        info->group_ =
            ToU16(numbers.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
        info->currency_ = ToU16(numbers.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
    } else {
        info->decimal_ = classic.decimal_;
        info->group_ = classic.group_;
    }
    if (info->decimal_.size() > 15) info->decimal_.resize(15);
    if (info->group_.size() > 15) info->group_.resize(15);
    if (info->currency_ == u"\u00A5") info->currency_ = u"\uFFE5";

    status = U_ZERO_ERROR;
    icu::DateFormatSymbols names(loc, status);
    bool namesOk = U_SUCCESS(status);
    int32_t count = 0;
    const icu::UnicodeString* m = namesOk ? names.getMonths(count, icu::DateFormatSymbols::FORMAT,
                                                            icu::DateFormatSymbols::WIDE)
                                          : nullptr;
    int32_t countShort = 0;
    const icu::UnicodeString* ms = namesOk
                                       ? names.getMonths(countShort, icu::DateFormatSymbols::FORMAT,
                                                         icu::DateFormatSymbols::ABBREVIATED)
                                       : nullptr;
    for (int i = 0; i < 12; ++i) {
        info->months_[i] = m && i < count ? ToU16(m[i]) : classic.months_[i];
        info->monthsShort_[i] = ms && i < countShort ? ToU16(ms[i]) : classic.monthsShort_[i];
    }
    // Weekday arrays are indexed 1 (Sunday) to 7.
    const icu::UnicodeString* d = namesOk ? names.getWeekdays(count, icu::DateFormatSymbols::FORMAT,
                                                              icu::DateFormatSymbols::WIDE)
                                          : nullptr;
    const icu::UnicodeString* ds =
        namesOk ? names.getWeekdays(countShort, icu::DateFormatSymbols::FORMAT,
                                    icu::DateFormatSymbols::ABBREVIATED)
                : nullptr;
    for (int i = 0; i < 7; ++i) {
        info->days_[i] = d && i + 1 < count ? ToU16(d[i + 1]) : classic.days_[i];
        info->daysShort_[i] = ds && i + 1 < countShort ? ToU16(ds[i + 1]) : classic.daysShort_[i];
    }
    const icu::UnicodeString* ampm = namesOk ? names.getAmPmStrings(count) : nullptr;
    info->am_ = ampm && count >= 2 ? ToU16(ampm[0]) : classic.am_;
    info->pm_ = ampm && count >= 2 ? ToU16(ampm[1]) : classic.pm_;

    std::unique_ptr<icu::DateFormat> shortDate(
        icu::DateFormat::createDateInstance(icu::DateFormat::kShort, loc));
    std::unique_ptr<icu::DateFormat> longDate(
        icu::DateFormat::createDateInstance(icu::DateFormat::kFull, loc));
    std::unique_ptr<icu::DateFormat> timeOfDay(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, loc));
    std::u16string shortIcu = shortDate ? IcuPattern(shortDate.get()) : std::u16string();
    std::u16string timeIcu = timeOfDay ? IcuPattern(timeOfDay.get()) : std::u16string();
    info->shortDate_ = shortIcu.empty() ? classic.shortDate_ : ConvertIcuPattern(shortIcu);
    info->longDate_ = longDate ? ConvertIcuPattern(IcuPattern(longDate.get())) : std::u16string();
    if (info->longDate_.empty()) info->longDate_ = classic.longDate_;
    info->time_ = timeIcu.empty() ? classic.time_ : ConvertIcuPattern(timeIcu);
    info->dateSeparator_ = FieldSeparator(shortIcu, u"yMLd", u"yMLd", u"-");
    info->timeSeparator_ = FieldSeparator(timeIcu, u"Hhkm", u"ms", u":");

    info->icu_->collation = loc;
    return std::shared_ptr<const LocaleInfo>(std::move(info));
}

int LocaleInfo::Compare(std::u16string_view a, std::u16string_view b, bool ignoreCase) const {
    const icu::Collator* c = icu_->Collator(ignoreCase);
    if (c) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult r = c->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                        static_cast<int32_t>(b.size()), status);
        if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
    }
    int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool LocaleInfo::ParseDateText(std::u16string_view text, DateTimeParts& out) const {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t')) ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t')) --e;
    if (b == e) return false;
    icu::UnicodeString s = FromU16(text.substr(b, e - b));

    std::lock_guard<std::mutex> guard(icu_->parseLock);
    if (!icu_->readersMade) {
        icu_->readersMade = true;
        const icu::DateFormat::EStyle dateStyles[] = {
            icu::DateFormat::kFull, icu::DateFormat::kLong, icu::DateFormat::kMedium,
            icu::DateFormat::kShort};
        const icu::DateFormat::EStyle timeStyles[] = {icu::DateFormat::kMedium,
                                                      icu::DateFormat::kShort};
        auto add = [&](icu::DateFormat* f, bool timeOnly) {
            if (!f) return;
            Icu::Reader r;
            r.format.reset(f);
            r.calendar = MakeCalendar(icu_->locale);
            if (!r.calendar) return;
            r.format->setLenient(true);
            r.timeOnly = timeOnly;
            icu_->readers.push_back(std::move(r));
        };
        for (auto ds : dateStyles)
            for (auto ts : timeStyles)
                add(icu::DateFormat::createDateTimeInstance(ds, ts, icu_->locale), false);
        for (auto ds : dateStyles)
            add(icu::DateFormat::createDateInstance(ds, icu_->locale), false);
        for (auto ts : timeStyles) add(icu::DateFormat::createTimeInstance(ts, icu_->locale), true);
        // A 24-hour time also in locales whose own layouts want a day period.
        for (const char16_t* p : {u"H:mm:ss", u"H:mm"}) {
            UErrorCode status = U_ZERO_ERROR;
            auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(p), icu_->locale,
                                                             status);
            if (U_SUCCESS(status)) add(f.release(), true);
        }
    }
    for (auto& r : icu_->readers) {
        r.calendar->clear();
        icu::ParsePosition pos(0);
        r.format->parse(s, *r.calendar, pos);
        if (pos.getErrorIndex() >= 0 || pos.getIndex() != s.length()) continue;
        UErrorCode status = U_ZERO_ERROR;
        DateTimeParts p;
        if (r.timeOnly) {
            p.year = 1899;
            p.month = 12;
            p.day = 30;
        } else {
            p.year = r.calendar->get(UCAL_EXTENDED_YEAR, status);
            p.month = r.calendar->get(UCAL_MONTH, status) + 1;
            p.day = r.calendar->get(UCAL_DATE, status);
        }
        p.hour = r.calendar->get(UCAL_HOUR_OF_DAY, status);
        p.minute = r.calendar->get(UCAL_MINUTE, status);
        p.second = r.calendar->get(UCAL_SECOND, status);
        if (U_FAILURE(status)) continue;
        out = p;
        return true;
    }
    return false;
}

}  // namespace vexil::platform
