/*
 * Provides text and number helpers: formatting with typed arguments, splitting, trimming,
 * comparing, searching, widening, rounding and number parsing. Public functions share internal
 * workers: FormatImpl serves both StringFormatArgs, FindImpl the pattern searches, ReadInt and
 * ReadDouble the readers of 16-bit number texts. Case is folded in two ways, by AsciiLower for A
 * to Z alone and by ToLowerUnit with ICU's help for other units too, and the choice decides which
 * texts count as equal. Locale comparisons use collators kept per thread and fall back to
 * code-unit order without one. Besides these collators, only a cached "C" locale outlives a call.
 */
#include "core/strings.h"

#include <unicode/locid.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/uchar.h>

#include <locale.h>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "core/encodings.h"
#include "platform/icui18n.h"

namespace marvane {

// ---------------------------------------------------------------------------------------------
// StringFormat

namespace {

// Widens byte by byte without decoding; the callers pass number texts, which are plain ASCII.
void AppendNarrow(std::u16string& out, std::string_view s) {
    for (char c : s) out.push_back(WidenByte(c));
}

std::string DecimalText(int32_t v) {
    // The longest value, "-2147483648", takes 11 characters.
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// The result has exactly `width` characters when that is positive: 7 with width 3 gives "007", and
// 12345 with width 3 keeps the last three, "345". Zero or less gives the plain number.
std::string ZeroPadded(int32_t v, int width) {
    std::string digits = DecimalText(v);
    if (width <= 0) return digits;
    size_t w = static_cast<size_t>(width);
    if (digits.size() >= w) return digits.substr(digits.size() - w);
    return std::string(w - digits.size(), '0') + digits;
}

// Keeps the lowest digits: 0x1234ABCD with 4 gives "ABCD", 0xF with 2 gives "0F". A count of zero
// or less means 8.
std::string HexDigits(uint32_t v, int digits) {
    if (digits <= 0) digits = 8;
    static const char kHex[] = "0123456789ABCDEF";
    std::string s(static_cast<size_t>(digits), '0');
    // Stops at eight digits because a shift by 32 or more is undefined for a 32-bit value; places
    // beyond that keep their "0".
    for (int i = 0; i < digits && i < 8; ++i)
        s[static_cast<size_t>(digits - 1 - i)] = kHex[(v >> (4 * i)) & 0xF];
    return s;
}

// Copies the text between directives and lets each directive take the next argument: "%d of %.2d"
// with 3 and 7 gives "3 of 07". A failing directive does not stop the loop; it replaces the output
// so far with a failure text, and what follows is appended to that.
template <class Char>
std::u16string FormatImpl(std::basic_string_view<Char> format, const FormatArg* args,
                          size_t count) {
    std::u16string out;
    out.reserve(format.size() + 16);
    size_t next = 0;  // next argument
    auto appendLiteral = [&](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) {
            // Narrow formats are widened byte by byte; wide units are copied as they are.
            if constexpr (sizeof(Char) == 1)
                out.push_back(WidenByte(static_cast<char>(format[k])));
            else
                out.push_back(static_cast<char16_t>(format[k]));
        }
    };
    auto fail = [&]() {
        // assign, not append: everything produced before the failure is dropped and the format
        // itself is shown instead.
        out.assign(u"StringFormat '");
        appendLiteral(0, format.size());
        out.append(u"' failed ");
    };
    // The next argument when it has one of the wanted kinds; otherwise the directive fails
    // (a mismatching argument is consumed so that the following directives stay aligned).
    auto take = [&](FormatArg::Kind a, FormatArg::Kind b) -> const FormatArg* {
        // With no argument left, the position stays where it is.
        if (next >= count) return nullptr;
        const FormatArg* arg = &args[next++];
        if (arg->kind() != a && arg->kind() != b) return nullptr;
        return arg;
    };
    const size_t n = format.size();
    size_t i = 0;
    while (i < n) {
        size_t start = i;
        while (i < n && format[i] != '%') ++i;
        appendLiteral(start, i);
        if (i >= n) break;
        ++i;  // past '%'
        // A lone "%" at the end of the format is a failed directive.
        if (i >= n) {
            fail();
            break;
        }
        char16_t c = static_cast<char16_t>(format[i]);
        if (c == '%') {
            out.push_back(u'%');
            ++i;
            continue;
        }
        bool hasDigits = false;
        int precision = 0;
        // Digits before the point are skipped and only noted, so "%5d" prints the same as "%d".
        // For "%08x" the precision stays 0, which HexDigits takes as eight digits.
        if (c >= '0' && c <= '9') {
            hasDigits = true;
            while (i < n && format[i] >= '0' && format[i] <= '9') ++i;
        }
        if (i < n && format[i] == '.') {
            hasDigits = true;
            ++i;
            while (i < n && format[i] >= '0' && format[i] <= '9') {
                // Stops growing once it has reached 1000, so it is at most 9999 and cannot
                // overflow; further digits are still skipped.
                if (precision < 1000) precision = precision * 10 + (format[i] - '0');
                ++i;
            }
        }
        // The format ended before the conversion letter.
        if (i >= n) {
            fail();
            break;
        }
        c = static_cast<char16_t>(format[i]);
        // Steps past the letter before the branches, so a failing directive can simply continue
        // with the text after it.
        ++i;
        using K = FormatArg::Kind;
        if (c == 'd') {
            const FormatArg* a = take(K::Int, K::Int);
            if (!a) {
                fail();
                continue;
            }
            int32_t v = static_cast<int32_t>(a->asInt());
            AppendNarrow(out, precision > 0 ? ZeroPadded(v, precision) : DecimalText(v));
        } else if (c == 'f') {
            // An integer argument is accepted here as well and converted to double.
            const FormatArg* a = take(K::Double, K::Int);
            if (!a) {
                fail();
                continue;
            }
            double v = a->kind() == K::Double ? a->asDouble() : static_cast<double>(a->asInt());
            // Six decimals unless the directive has digits or a point; "%.f" therefore gives none.
            AppendNarrow(out, FormatFixed(v, hasDigits ? precision : 6));
        } else if (c == 'x' && hasDigits) {
            const FormatArg* a = take(K::Int, K::Int);
            if (!a) {
                fail();
                continue;
            }
            AppendNarrow(out, HexDigits(static_cast<uint32_t>(a->asInt()), precision));
        } else if (c == 's' && !hasDigits) {
            const FormatArg* a = take(K::Text, K::Text);
            if (!a) {
                fail();
                continue;
            }
            // A null text adds nothing. A negative length means that the text ends at its NUL.
            if (a->text()) {
                if (a->length() >= 0)
                    out.append(a->text(), static_cast<size_t>(a->length()));
                else
                    out.append(a->text());
            }
        } else if (c == 'S' && !hasDigits) {
            const FormatArg* a = take(K::Narrow, K::Narrow);
            if (!a) {
                fail();
                continue;
            }
            if (a->narrow()) {
                // Passes -1 on for a text that ends at its NUL.
                int len = a->length() >= 0 ? static_cast<int>(a->length()) : -1;
                out.append(MbsToUtf16(a->narrow(), len));
            }
        } else {
            // An unknown letter, "%x" without digits, or "%s" and "%S" with digits end here and
            // take no argument.
            fail();
        }
    }
    return out;
}

}  // namespace

std::u16string StringFormatArgs(std::u16string_view format, const FormatArg* args, size_t count) {
    return FormatImpl<char16_t>(format, args, count);
}

std::u16string StringFormatArgs(std::string_view format, const FormatArg* args, size_t count) {
    return FormatImpl<char>(format, args, count);
}

// ---------------------------------------------------------------------------------------------
// Number texts

std::string FormatFixed(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    // With at most 100 decimals the longest result has a sign, 309 whole digits, a point and 100
    // decimals, 411 characters in all, which the buffer holds.
    if (decimals > 100) decimals = 100;
    // NaN and infinities get their fixed spelling here, whatever the number of decimals.
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

std::u16string IntToString(int value) {
    return AsciiToUtf16(DecimalText(value).c_str());
}

std::u16string IntToZeroPaddedString(int value, int width) {
    return AsciiToUtf16(ZeroPadded(value, width).c_str());
}

std::string IntToZeroPaddedNarrow(int value, int width) {
    return ZeroPadded(value, width);
}

std::u16string IntToHexString(uint32_t value, int digits) {
    return AsciiToUtf16(HexDigits(value, digits).c_str());
}

std::string DoubleToNarrowString(double value, int decimals) {
    std::string s = FormatFixed(value, decimals);
    // Zeros are dropped only after a decimal point: "2.500" becomes "2.5" and "3.00" becomes "3",
    // while "100" keeps its zeros.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

std::u16string DoubleToString(double value, int decimals) {
    return AsciiToUtf16(DoubleToNarrowString(value, decimals).c_str());
}

std::u16string DoubleToFixedStringN(double value, int decimals) {
    return AsciiToUtf16(FormatFixed(value, decimals).c_str());
}

std::u16string DoubleToFixedString(double value) {
    return DoubleToFixedStringN(value, 6);
}

// ---------------------------------------------------------------------------------------------
// Splitting and trimming

void SplitText(const char16_t* text, char16_t separator, std::vector<std::u16string>& out) {
    // A NUL as separator makes an empty set, so a text that is not empty comes back as one item.
    const char16_t sep[2] = {separator, 0};
    SplitTextByAny(text, sep, out);
}

// Runs of separators yield no empty items: "a;;b;" gives "a" and "b". Items are appended; what
// `out` already holds stays.
void SplitTextByAny(const char16_t* text, const char16_t* separators,
                    std::vector<std::u16string>& out) {
    if (!text) return;
    auto isSep = [&](char16_t c) { return separators && c && StrFindChar(separators, c); };
    const char16_t* p = text;
    while (*p) {
        while (*p && isSep(*p)) ++p;
        const char16_t* start = p;
        while (*p && !isSep(*p)) ++p;
        if (p > start) out.emplace_back(start, static_cast<size_t>(p - start));
    }
}

// Unlike SplitTextByAny this keeps empty lines: "a\r\n\nb\n" gives "a", "" and "b". A break at the
// very end starts no further line.
void SplitLines(const char16_t* text, std::vector<std::u16string>& out) {
    if (!text) return;
    const char16_t* p = text;
    const char16_t* start = p;
    while (*p) {
        if (*p == u'\r' || *p == u'\n') {
            out.emplace_back(start, static_cast<size_t>(p - start));
            // A CR followed by LF is one break, not two.
            if (*p == u'\r' && p[1] == u'\n') ++p;
            ++p;
            start = p;
        } else {
            ++p;
        }
    }
    if (p > start) out.emplace_back(start, static_cast<size_t>(p - start));
}

// Splits at the first "=", so " a = b=c" gives "a" and "b=c". Without a "=" it returns false and
// leaves both outputs untouched.
bool SplitNameValue(const char16_t* text, std::u16string& name, std::u16string& value) {
    if (!text) return false;
    const char16_t* eq = StrFindChar(text, u'=');
    if (!eq) return false;
    name.assign(text, static_cast<size_t>(eq - text));
    value.assign(eq + 1);
    TrimSpaces(name);
    TrimSpaces(value);
    return true;
}

void SplitAtFirstChar(const char16_t* text, char16_t separator, std::u16string& left,
                      std::u16string& right) {
    if (!text) {
        left.clear();
        right.clear();
        return;
    }
    const char16_t* at = StrFindChar(text, separator);
    // Without the separator the whole text goes to the left and the right becomes empty.
    if (at && separator) {
        left.assign(text, static_cast<size_t>(at - text));
        right.assign(at + 1);
    } else {
        left.assign(text);
        right.clear();
    }
    TrimSpaces(left);
    TrimSpaces(right);
}

// Removes U+0020 alone; tabs and line breaks at the ends stay. A text of nothing but spaces
// becomes empty.
void TrimSpaces(std::u16string& text) {
    size_t b = text.find_first_not_of(u' ');
    if (b == std::u16string::npos) {
        text.clear();
        return;
    }
    size_t e = text.find_last_not_of(u' ');
    text = text.substr(b, e - b + 1);
}

void TrimRightSpaces(std::u16string& text) {
    size_t e = text.find_last_not_of(u' ');
    // The npos case needs its own branch for a text that is empty or all spaces.
    text.resize(e == std::u16string::npos ? 0 : e + 1);
}

void TrimSpacesNarrow(std::string& text) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) {
        text.clear();
        return;
    }
    size_t e = text.find_last_not_of(' ');
    text = text.substr(b, e - b + 1);
}

// ---------------------------------------------------------------------------------------------
// Comparing

char16_t ToLowerUnit(char16_t c) {
    // ASCII is answered without a call into ICU.
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
    // A surrogate is half a character and has no lower case of its own.
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    UChar32 l = u_tolower(static_cast<UChar32>(c));
    // A lower case form beyond U+FFFF would not fit into one unit, so the unit is kept.
    return l <= 0xFFFF ? static_cast<char16_t>(l) : c;
}

namespace {
inline char16_t AsciiLower(char16_t c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
}
// Subtracts as int, so the sign is right for all 16-bit units; results order by code unit.
inline int Diff(char16_t a, char16_t b) {
    return static_cast<int>(a) - static_cast<int>(b);
}
}  // namespace

// Neither pointer may be null. When one text ends first, its NUL is the smaller unit, so a prefix
// sorts before the longer text.
int StrCompare(const char16_t* a, const char16_t* b) {
    while (*a && *a == *b) ++a, ++b;
    return Diff(*a, *b);
}

int StrCompareAscii(const char16_t* a, const char* b) {
    while (*a && *a == WidenByte(*b)) ++a, ++b;
    return Diff(*a, WidenByte(*b));
}

// Compares exactly n units and does not stop at a NUL, so both sides must have n readable units.
int StrCompareN(const char16_t* a, const char16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return Diff(a[i], b[i]);
    return 0;
}

int StrCompareAsciiN(const char16_t* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != WidenByte(b[i])) return Diff(a[i], WidenByte(b[i]));
    return 0;
}

int StrCompareNoCase(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        char16_t x = ToLowerUnit(*a), y = ToLowerUnit(*b);
        // Equal units with x zero mean that both texts have ended, and the difference is then 0.
        if (x != y || !x) return Diff(x, y);
    }
}

int StrCompareNoCaseN(const char16_t* a, const char16_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char16_t x = ToLowerUnit(a[i]), y = ToLowerUnit(b[i]);
        if (x != y) return Diff(x, y);
    }
    return 0;
}

// Folds A to Z only, on both sides; StrCompareNoCase folds other letters too.
int StrCompareAsciiNoCase(const char16_t* a, const char* b) {
    for (;; ++a, ++b) {
        char16_t x = AsciiLower(*a), y = AsciiLower(WidenByte(*b));
        if (x != y || !x) return Diff(x, y);
    }
}

int StrCompareAsciiNoCaseN(const char16_t* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char16_t x = AsciiLower(a[i]), y = AsciiLower(WidenByte(b[i]));
        if (x != y) return Diff(x, y);
    }
    return 0;
}

// Goes by the stored lengths, so a NUL inside is compared like any other unit. When the common
// part is equal the shorter text comes first.
int StringCompareNoCase(const std::u16string& a, const std::u16string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = ToLowerUnit(a[i]), y = ToLowerUnit(b[i]);
        if (x != y) return Diff(x, y);
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {
namespace i18n = vexil::platform::i18n;

// Owns the collators of one thread and closes them when the thread ends. `failed` records a
// strength that could not be opened.
struct ThreadCollators {
    UCollator* coll[3] = {nullptr, nullptr, nullptr};
    bool failed[3] = {false, false, false};
    ~ThreadCollators() {
        for (UCollator* c : coll)
            if (c) i18n::ucol_close(c);
    }
};

// One collator per thread and strength (0 tertiary, 1 secondary, 2 primary): collators are not
// thread-safe to share cheaply. Null when ICU has none (or libicui18n cannot be loaded).
const UCollator* ThreadCollator(int i) {
    thread_local ThreadCollators collators;
    // A reference to the slot, so the collator opened below is kept for the next call.
    UCollator*& c = collators.coll[i];
    // A failed strength is not tried again on this thread, which spares a comparison loop from
    // repeating a hopeless load.
    if (!c && !collators.failed[i]) {
        if (!vexil::platform::i18n::Load()) {
            collators.failed[i] = true;
            return nullptr;
        }
        UErrorCode status = U_ZERO_ERROR;
        // The POSIX locale's collation is plain code-unit order; use the root collation then.
        icu::Locale loc = icu::Locale::getDefault();
        if (std::strcmp(loc.getVariant(), "POSIX") == 0 || std::strcmp(loc.getLanguage(), "c") == 0)
            loc = icu::Locale::getRoot();
        c = i18n::ucol_open(loc.getName(), &status);
        // ICU warnings, such as falling back to the root locale's data, are not failures and pass.
        if (U_FAILURE(status) || !c) {
            if (c) i18n::ucol_close(c);
            c = nullptr;
            collators.failed[i] = true;
            return nullptr;
        }
        // The order must match the index `i` and the slots of ThreadCollators.
        const UCollationStrength strengths[] = {UCOL_TERTIARY, UCOL_SECONDARY, UCOL_PRIMARY};
        i18n::ucol_setStrength(c, strengths[i]);
    }
    return c;
}

// Secondary strength ignores case but still tells accents apart. Without a collator the code-unit
// comparisons take over, whose results may be other than -1, 0 and 1, so only the sign counts.
int CollatorCompare(const char16_t* a, const char16_t* b, bool ignoreCase) {
    const UCollator* c = ThreadCollator(ignoreCase ? 1 : 0);
    if (!c) return ignoreCase ? StrCompareNoCase(a, b) : StrCompare(a, b);
    UCollationResult r = i18n::ucol_strcoll(c, a, -1, b, -1);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}
}  // namespace

// Fills all `count` bytes of `out` and returns how many belong to the key, or -1 on failure. At
// primary strength case and accents do not count. Prefixes that differ bytewise give the order of
// the texts; equal prefixes do not prove the texts equal.
int32_t LocalePrimaryKeyPrefix(const char16_t* text, int32_t length, uint8_t* out, int32_t count) {
    const UCollator* c = ThreadCollator(2);
    if (!c) return -1;
    // Short texts: the whole key at once, which is quicker than building it piece by piece.
    uint8_t key[128];
    // ICU returns the size the key needs even when the buffer is too small, so a result above 128
    // means an incomplete key and leads to the piecewise way below.
    int32_t n = length <= 24 ? i18n::ucol_getSortKey(c, text, length, key, sizeof(key)) : 0;
    if (n > 0 && n <= static_cast<int32_t>(sizeof(key))) {
        n = std::min(n, count);
        std::memcpy(out, key, static_cast<size_t>(n));
    } else {
        UCharIterator iter;
        uiter_setString(&iter, text, length);
        // A zeroed state tells ICU to begin at the start of the key.
        uint32_t state[2] = {0, 0};
        UErrorCode status = U_ZERO_ERROR;
        n = i18n::ucol_nextSortKeyPart(c, &iter, state, out, count, &status);
        if (U_FAILURE(status)) return -1;
    }
    // Pads a short key with zeros so that callers can compare all `count` bytes.
    if (n < count) std::memset(out + n, 0, static_cast<size_t>(count - n));
    return n;
}

int StrCompareLocale(const char16_t* a, const char16_t* b) {
    // Null counts as an empty text here, unlike in StrCompare.
    return CollatorCompare(a ? a : u"", b ? b : u"", false);
}

int StrCompareLocaleNoCase(const char16_t* a, const char16_t* b) {
    return CollatorCompare(a ? a : u"", b ? b : u"", true);
}

bool StrEqual(const char16_t* a, const char16_t* b) {
    return StrCompare(a, b) == 0;
}
bool StrEqualAscii(const char16_t* a, const char* b) {
    return StrCompareAscii(a, b) == 0;
}
// Folds A to Z only, so "É" and "é" differ here although StrCompareNoCase finds them equal.
bool StrEqualNoCase(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        if (AsciiLower(*a) != AsciiLower(*b)) return false;
        if (!*a) return true;
    }
}
bool StrEqualAsciiNoCase(const char16_t* a, const char* b) {
    return StrCompareAsciiNoCase(a, b) == 0;
}
bool EqualAsciiNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}
bool StringEqual(const std::u16string& a, const std::u16string& b) {
    return a == b;
}
// Folds with ToLowerUnit, unlike EqualAsciiNoCase. Folding maps one unit to one unit, so texts of
// different length can be ruled out at once.
bool StringEqualNoCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ToLowerUnit(a[i]) != ToLowerUnit(b[i])) return false;
    return true;
}
bool StringEqualAscii(const std::u16string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != WidenByte(b[i])) return false;
    return true;
}
bool StringNotEqualAscii(const std::u16string& a, const char* b) {
    return !StringEqualAscii(a, b);
}

// ---------------------------------------------------------------------------------------------
// Copying and searching

size_t StrLength(const char16_t* text) {
    if (!text) return 0;
    const char16_t* p = text;
    while (*p) ++p;
    return static_cast<size_t>(p - text);
}

// The target needs room for the text and its NUL; nothing here checks that.
void StrCopy(char16_t* dest, const char16_t* src) {
    while ((*dest++ = *src++)) {
    }
}

void StrCopyAscii(char16_t* dest, const char* src) {
    while ((*dest++ = WidenByte(*src++))) {
    }
}

// Writes n + 1 units and copies a NUL inside the range like any other unit. Source and target must
// not overlap.
void StrCopyN(char16_t* dest, const char16_t* src, size_t n) {
    std::memcpy(dest, src, n * sizeof(char16_t));
    dest[n] = 0;
}

void StringCopyTo(char16_t* dest, const std::u16string& src) {
    std::memcpy(dest, src.data(), src.size() * sizeof(char16_t));
    dest[src.size()] = 0;
}

const char16_t* StrFindChar(const char16_t* text, char16_t c) {
    if (!text) return nullptr;
    // The loop ends before it compares the NUL, so searching for a NUL finds nothing.
    for (; *text; ++text)
        if (*text == c) return text;
    return nullptr;
}

namespace {
// Tries each start position in turn. An empty text finds nothing, not even an empty pattern, while
// an empty pattern matches at the start of any other text.
template <class Eq>
const char16_t* FindImpl(const char16_t* text, size_t textLen, const char16_t* pattern,
                         size_t patLen, Eq eq) {
    if (!text || !pattern || textLen == 0) return nullptr;
    if (patLen == 0) return text;
    if (patLen > textLen) return nullptr;
    for (size_t i = 0; i + patLen <= textLen; ++i) {
        size_t k = 0;
        while (k < patLen && eq(text[i + k], pattern[k])) ++k;
        if (k == patLen) return text + i;
    }
    return nullptr;
}
const auto kExact = [](char16_t a, char16_t b) { return a == b; };
const auto kNoCase = [](char16_t a, char16_t b) { return ToLowerUnit(a) == ToLowerUnit(b); };

// Values of n below 1 mean no limit. With a limit, a match must lie wholly within the first n
// units.
size_t LimitLength(const char16_t* text, int n) {
    size_t len = StrLength(text);
    if (n >= 1 && static_cast<size_t>(n) < len) len = static_cast<size_t>(n);
    return len;
}
}  // namespace

const char16_t* StrFind(const char16_t* text, const char16_t* pattern) {
    return FindImpl(text, StrLength(text), pattern, StrLength(pattern), kExact);
}

const char16_t* StrFindAscii(const char16_t* text, const char* pattern) {
    if (!pattern) return nullptr;
    // The widened pattern lives only during this call; the result points into `text`, not into it.
    std::u16string wide = AsciiToUtf16(pattern);
    return FindImpl(text, StrLength(text), wide.c_str(), wide.size(), kExact);
}

const char16_t* StrFindN(const char16_t* text, const char16_t* pattern, int n) {
    return FindImpl(text, LimitLength(text, n), pattern, StrLength(pattern), kExact);
}

const char16_t* StrFindNoCase(const char16_t* text, const char16_t* pattern, int n) {
    return FindImpl(text, LimitLength(text, n), pattern, StrLength(pattern), kNoCase);
}

// Searches the original text and builds the result beside it, so inserted text is never searched
// again: "a" to "aa" turns "aba" into "aabaa". A null argument or an empty pattern leaves the text
// alone.
void ReplaceAll(std::u16string& text, const char16_t* pattern, const char16_t* replacement) {
    if (!pattern || !replacement || !*pattern) return;
    std::u16string_view pat(pattern), rep(replacement);
    size_t pos = text.find(pat);
    if (pos == std::u16string::npos) return;
    std::u16string out;
    size_t from = 0;
    while (pos != std::u16string::npos) {
        out.append(text, from, pos - from);
        out.append(rep);
        from = pos + pat.size();
        pos = text.find(pat, from);
    }
    out.append(text, from, std::u16string::npos);
    text.swap(out);
}

// ---------------------------------------------------------------------------------------------
// ASCII widening

std::u16string AsciiToUtf16(const char* text) {
    return AsciiToUtf16(text, 0);
}

std::u16string AsciiToUtf16(const char* text, int length) {
    std::u16string s;
    if (!text) return s;
    // A length of zero or less means up to the NUL, which is how the overload above uses it.
    size_t n = length > 0 ? static_cast<size_t>(length) : std::strlen(text);
    s.resize(n);
    for (size_t i = 0; i < n; ++i) s[i] = WidenByte(text[i]);
    return s;
}

void AssignAscii(std::u16string& dest, const char* text) {
    dest = AsciiToUtf16(text);
}

void AppendAscii(std::u16string& dest, const char* text) {
    if (text)
        for (; *text; ++text) dest.push_back(WidenByte(*text));
}

// Takes exactly n bytes, NULs included; null or n of zero or less adds nothing.
void AppendAsciiN(std::u16string& dest, const char* text, int n) {
    for (int i = 0; text && i < n; ++i) dest.push_back(WidenByte(text[i]));
}

void AssignAsciiBytes(std::u16string& dest, const char* bytes, int n) {
    dest.clear();
    AppendAsciiN(dest, bytes, n);
}

std::u16string ConcatAscii(const std::u16string& text, const char* ascii) {
    std::u16string s(text);
    AppendAscii(s, ascii);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Small helpers

double RoundHalfUp(double x, int n) {
    double p = std::pow(10.0, n);
    // Halves go up, towards positive infinity: 2.5 becomes 3 and -2.5 becomes -2.
    return std::floor(x * p + 0.5) / p;
}

double RoundHalfToEven(double x, int n) {
    // Negative numbers are rounded as their mirror image, so the steps below see no sign.
    if (x < 0) return -RoundHalfToEven(-x, n);
    double p = std::pow(10.0, n);
    double y = x * p;
    double ip = std::trunc(y);
    // The first two digits of the remainder decide: above 50 rounds up, 50 is a tie. To whole
    // numbers, 2.5 becomes 2 and 3.5 becomes 4.
    double d = std::trunc((y - ip) * 100.0);
    if (d > 50) {
        ip += 1;
    } else if (d == 50) {
        // For 13 this is 13 - 10 = 3, which is odd, so a tie goes up to 14.
        double lastDigit = std::trunc(ip - std::floor(ip / 10) * 10);
        if (std::fmod(lastDigit, 2.0) != 0) ip += 1;
    }
    return ip / p;
}

uint32_t ColorToGray(uint32_t color) {
    double r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    // The weights add up to 1 and the 0.5 rounds: 0x0000FF gives 99.45 + 0.5, cut to 99.
    uint32_t level = static_cast<uint32_t>(0.39 * r + 0.5 * g + 0.11 * b + 0.5);
    if (level > 255) level = 255;
    // Repeats the level in all three bytes: 99 is 0x63 and gives 0x636363.
    return level * 0x010101u;
}

namespace {

// The unit at `p` of a text that ends at a NUL and, when Bounded, at `end` too (read as a NUL).
template <bool Bounded>
char16_t UnitAt(const char16_t* p, const char16_t* end) {
    // The end is tested before the read, so `end` itself is never dereferenced when Bounded.
    return Bounded && p == end ? u'\0' : *p;
}

// Reads an optional "-" and the digits after it and stops at anything else: "-12ab" gives -12,
// while an empty text or one that starts with a blank or "+" gives 0.
template <bool Bounded>
int32_t ReadInt(const char16_t* p, const char16_t* end) {
    const bool neg = UnitAt<Bounded>(p, end) == u'-';
    p += neg;
    uint32_t v = 0;  // unsigned: no overflow check, wraps like the 32-bit original
    for (char16_t c; (c = UnitAt<Bounded>(p, end)) >= u'0' && c <= u'9'; ++p)
        v = v * 10u + static_cast<uint32_t>(c - u'0');
    return static_cast<int32_t>(neg ? 0u - v : v);
}

}  // namespace

int32_t StrToInt(const char16_t* text) {
    // The second argument is only a placeholder; the unbounded reader ends at the NUL and never
    // looks at it.
    return text ? ReadInt<false>(text, text) : 0;
}

int32_t StrToInt(std::u16string_view text) {
    return ReadInt<true>(text.data(), text.data() + text.size());
}

namespace {
locale_t CLocale() {
    // Created once, on first use, and kept. It makes "." the decimal point whatever locale the
    // process has set.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// The number the ASCII text starts with, read by from_chars when the text opens like a plain
// decimal number: a digit or '.', after a '-' or not, and not "0x". Both read the same syntax
// from there and round correctly, so they give the same double; from_chars is much cheaper.
// Empty when strtod must decide (blanks, '+', hexadecimal, infinities and NaNs, out of range).
// Most data numbers ("1059.60") have few digits and no exponent: their digits as a whole
// number below 2^53 and a power of ten up to 1e22 are both exact doubles, so their quotient,
// rounded once by the division, is the correctly rounded value a full reading gives. Read from
// the units themselves; empty for anything else (more than 15 digits, an exponent, no digit, a
// text that is not a plain decimal), which the full reading then decides.
// Bounded: the text ends at `end` as well as at a NUL.
template <bool Bounded>
std::optional<double> ShortDecimal(const char16_t* text, const char16_t* end) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char16_t* p = text;
    const bool negative = UnitAt<Bounded>(p, end) == u'-';
    p += negative;
    uint64_t whole = 0;
    int places = -1;  // digits after the point; -1 before it
    int count = 0;    // digits that count towards the 15 (not the leading zeros of the whole part)
    bool anyDigit = false;
    for (;; ++p) {
        const uint32_t c = UnitAt<Bounded>(p, end);
        // Unsigned arithmetic turns units below "0" into huge numbers, so one comparison covers
        // both ends of the range.
        if (c - '0' <= 9) {
            whole = whole * 10 + (c - '0');
            anyDigit = true;
            // In "0.05" the zero before the point does not count, but both digits after it do.
            if (whole != 0 || places >= 0) ++count;
            if (places >= 0) ++places;
            // Fifteen digits stay below 2^53. Every decimal place counts towards them, so `places`
            // stays within the table of powers.
            if (count > 15) return {};
        } else if (c == '.' && places < 0) {
            places = 0;
        } else {
            // 'x' after a leading 0 is hexadecimal, 'e' an exponent: the full reading's.
            if (!anyDigit || c == 'e' || c == 'E' || c == 'x' || c == 'X') return {};
            // Any other unit ends the number: "12 kg" gives 12 and "1.2.3" gives 1.2.
            break;
        }
    }
    double value = static_cast<double>(whole);
    // "1059.60" arrives as 105960 with two places and becomes 105960 / 100 = 1059.6.
    if (places > 0) value /= kPowers[places];
    return negative ? -value : value;
}

std::optional<double> PlainDecimal(const char* begin, const char* end) {
    const char* digits = begin + (begin < end && *begin == '-');
    // from_chars would accept "inf" and "nan" too; this test leaves them to strtod.
    if (digits == end || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return {};
    // from_chars would stop at the "x" and read "0x10" as 0, where strtod reads 16.
    if (*digits == '0' && end - digits > 1 && (digits[1] == 'x' || digits[1] == 'X')) return {};
    double value = 0;
    if (std::from_chars(begin, end, value).ec != std::errc()) return {};
    return value;
}

// Goes from cheap to costly: ShortDecimal, then from_chars on a stack copy, then strtod. "1.5e3"
// is refused by the first because of its exponent and read as 1500 by the second.
template <bool Bounded>
double ReadDouble(const char16_t* p, const char16_t* end) {
    if (const std::optional<double> value = ShortDecimal<Bounded>(p, end)) return *value;
    // Numbers of data texts are short: their ASCII text fits a buffer on the stack.
    char buffer[40];
    size_t n = 0;
    for (char16_t c; n < sizeof buffer && (c = UnitAt<Bounded>(p + n, end)) && c < 0x80; ++n)
        buffer[n] = static_cast<char>(c);
    // A full buffer may hold only part of the text, so its content is used only when there was
    // room to spare.
    if (n < sizeof buffer)
        if (const std::optional<double> value = PlainDecimal(buffer, buffer + n)) return *value;
    std::string narrow;
    for (char16_t c; (c = UnitAt<Bounded>(p, end)) && c < 0x80; ++p)
        narrow.push_back(static_cast<char>(c));
    // strtod also skips leading blanks and accepts "+"; a text without a number gives 0.
    return strtod_l(narrow.c_str(), nullptr, CLocale());
}
}  // namespace

double StrToDouble(const char16_t* text) {
    return text ? ReadDouble<false>(text, text) : 0;
}

double StrToDouble(std::u16string_view text) {
    return ReadDouble<true>(text.data(), text.data() + text.size());
}

int64_t AsciiToInt64(const char* text) {
    if (!text) return 0;
    // A number out of range comes back as the nearest 64-bit limit, as strtoll defines it.
    return strtoll_l(text, nullptr, 10, CLocale());
}

std::string IntToNarrowString(int32_t value) {
    return DecimalText(value);
}

std::string Utf16ToAscii(const char16_t* text) {
    std::string s;
    if (text)
        for (; *text; ++text) s.push_back(static_cast<char>(*text & 0xFF));
    return s;
}

void ToLowerAscii(std::u16string& text) {
    for (auto& c : text) c = AsciiLower(c);
}
void ToUpperAscii(std::u16string& text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char16_t>(c - 32);
}
void ToLowerAscii(std::string& text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}
void ToUpperAscii(std::string& text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

bool IsIdentStartChar(char16_t c) {
    // Every unit from 256 up counts as a letter, while 128 to 255 do not.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 256;
}
bool IsNameChar(char16_t c) {
    return IsIdentStartChar(c) || (c >= '0' && c <= '9');
}

bool IsValidIdentifier(const char16_t* text) {
    // An empty text fails here as well, because its NUL is no start character.
    if (!text || !IsIdentStartChar(*text)) return false;
    for (++text; *text; ++text)
        if (!IsNameChar(*text)) return false;
    return true;
}

void BracketIfNotName(std::u16string& text) {
    if (IsValidIdentifier(text.c_str())) return;
    // "my col" becomes "[my col]", and an empty text becomes "[]".
    text = u"[" + text + u"]";
}

// The table ends at an entry with a null text. The loop runs to that end, so the last of several
// entries with one id wins; without a match `out` keeps its value.
bool FindTextById(int32_t id, const TextTableEntry* table, std::u16string& out) {
    bool found = false;
    for (; table && table->text; ++table)
        if (table->id == id) {
            out = table->text;
            found = true;
        }
    return found;
}

// As FindTextById, with names compared without ASCII case and a table that ends at a null name.
bool FindNamedValue(const char16_t* name, const ValueTableEntry* table, int32_t& out) {
    bool found = false;
    if (!name) return false;
    for (; table && table->name; ++table)
        if (StrEqualAsciiNoCase(name, table->name)) {
            out = table->value;
            found = true;
        }
    return found;
}

void ParseConnectionString(const char16_t* text, SettingsMap& map) {
    std::vector<std::u16string> items;
    SplitTextByAny(text, u";\r\n", items);
    for (const auto& item : items) {
        std::u16string name, value;
        if (!SplitNameValue(item.c_str(), name, value)) continue;
        // Only names already in the map are accepted, so the caller fills it with the known
        // settings first. Others are ignored, and a repeated name takes its last value.
        auto it = map.find(name);
        if (it != map.end()) it->second = value;
    }
}

std::u16string BuildNameValueText(const SettingsMap& map) {
    std::u16string s;
    for (const auto& [name, value] : map) {
        // Empty values are left out, so a setting that is empty is missing from the text.
        if (value.empty()) continue;
        s += name;
        s += u'=';
        s += value;
        // These are the separators ParseConnectionString splits at, so it can read back values
        // that contain none of them and have no spaces at their ends.
        s += u";\r\n";
    }
    return s;
}

}  // namespace marvane
