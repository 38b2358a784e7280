/*
 * Turns numbers, dates and booleans into display text as a format string asks, and writes number
 * formats back as text. A number format is parsed into a kind and up to three sections (positive,
 * negative, zero); formatting picks a section by value, reduces the number to digits and lays them
 * out with the section's signs and the locale's separators. Three routes do the layout (bare
 * pictures with few decimals, integers below 2^53, a digit text for the rest) and must agree on
 * rounding and appearance. Date formats become a strftime-style pattern when set, rendered later.
 * Pointers returned by the number formatter point into the object and last until it formats again.
 */
#include "core/format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>
#include <iterator>
#include <string_view>
#include <vector>

#include "core/numerals.h"
#include "core/strings.h"
#include "platform/locale.h"

namespace marvane {
namespace {

// The characters that make up the picture proper. ParsePicture takes the text before the first of
// them as the prefix and the text after the last of them as the suffix.
constexpr char16_t kPictureChars[] = u"#$%()+,-.0";
// Written in place of a number that is infinite or not a number, since there are no digits to lay
// out.
constexpr const char16_t* kFcvtFailed = kNumberNotFiniteText;
constexpr char16_t kDefaultPicture[] = u"0.#########";

// The leading run of ASCII digits of a text.
std::string_view LeadingDigits(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
    return s.substr(0, n);
}

// Keeps a leading colour markup and turns the rest into capital digits.
void ConvertToCapitalDigits(std::u16string& text, const NumeralTables& tables) {
    // The markup holds decimal digits of its own (the colour's three components), so it has to
    // stay out of the conversion. Without a closing bracket nothing is kept aside and the whole
    // text is converted.
    size_t keep = 0;
    if (text.compare(0, 9, u"[_color#=") == 0) {
        size_t close = text.find(u']');
        if (close != std::u16string::npos) keep = close + 1;
    }
    std::u16string digits = ToCapitalDigits(std::u16string_view(text).substr(keep), tables);
    text.resize(keep);
    text += digits;
}

size_t Find(std::u16string_view s, char16_t c) {
    return s.find(c);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Colour texts and value maps

const char16_t* ParseColorText(const char16_t* text, uint32_t& color) {
    // Accepts exactly "rgb(r,g,b)" with no blanks and returns the position after the ")". On
    // failure the result is null and `color` is left as it was, so a caller can go on reading the
    // same text as something else.
    if (!text || StrCompareAsciiN(text, "rgb(", 4) != 0) return nullptr;
    const char16_t* p = text + 4;
    uint32_t v[3];
    for (int k = 0; k < 3; ++k) {
        if (!IsAsciiDigit(*p)) return nullptr;
        uint32_t x = 0;
        // The running value is capped at 1000, so a long row of digits cannot wrap around to
        // something that passes the test against 255.
        for (; IsAsciiDigit(*p); ++p) x = std::min<uint32_t>(x * 10 + (*p - u'0'), 1000);
        if (x > 255) return nullptr;
        v[k] = x;
        // The first two components must end in a comma, the third in the closing parenthesis.
        if (*p != (k < 2 ? u',' : u')')) return nullptr;
        ++p;
    }
    // Red goes into the low byte: rgb(1,2,3) gives 1 + 512 + 196608 = 197121. A section takes the
    // value 0 to mean that it has no colour.
    color = v[0] + 256 * v[1] + 65536 * v[2];
    return p;
}

std::u16string ColorMarkup(uint32_t color) {
    // Red is the low byte, as ParseColorText packs it, so ParseColorMarkup reads the same 24-bit
    // colour back.
    return StringFormat(u"[_color#=rgb(%d,%d,%d)]", color & 0xFF, (color >> 8) & 0xFF,
                        (color >> 16) & 0xFF);
}

const char16_t* ParseColorMarkup(const char16_t* text, uint32_t& color, bool* unclosed) {
    if (unclosed) *unclosed = false;
    if (!text || StrCompareAsciiN(text, "[_color#=", 9) != 0) return nullptr;
    // Parsed into a local first, so that `color` changes only when the closing bracket is there
    // too.
    uint32_t c = 0;
    const char16_t* p = ParseColorText(text + 9, c);
    if (!p) return nullptr;
    if (*p != u']') {
        // Tells a complete colour that lacks its "]" from text that is no colour markup at all;
        // both return null.
        if (unclosed) *unclosed = true;
        return nullptr;
    }
    color = c;
    return p + 1;
}

FormatMap ParseFormatMapList(const char16_t* text) {
    FormatMap map;
    if (!text) return map;
    std::u16string s(text);
    // Text without both braces, or with nothing between them, gives an empty map rather than an
    // error.
    if (s.size() <= 2 || s.front() != u'{' || s.back() != u'}') return map;
    std::u16string inner = s.substr(1, s.size() - 2);
    std::vector<std::u16string> entries;
    SplitText(inner.c_str(), u',', entries);
    for (const auto& e : entries) {
        // The first "=" divides an entry, so "1=a=b" maps 1 to "a=b". A comma cannot be part of a
        // text, because the list has already been split at commas.
        size_t eq = e.find(u'=');
        if (eq == std::u16string::npos) continue;
        // A key that occurs twice keeps its last text.
        map[StrToInt(e.substr(0, eq).c_str())] = e.substr(eq + 1);
    }
    return map;
}

// Writes the form ParseFormatMapList reads, in the map's own order. An empty map gives "{}", which
// reads back as an empty map.
std::u16string BuildFormatMapListText(const FormatMap& map) {
    std::u16string out = u"{";
    bool first = true;
    for (const auto& [key, text] : map) {
        if (!first) out += u',';
        first = false;
        out += IntToString(key);
        out += u'=';
        out += text;
    }
    out += u'}';
    return out;
}

std::u16string LookupFormatMap(const FormatMap& map, int32_t value) {
    auto it = map.find(value);
    // A value without an entry shows as its plain decimal digits.
    return it != map.end() ? it->second : IntToString(value);
}

// ---------------------------------------------------------------------------------------------
// Digit texts

namespace {

// 10^19 is the largest power of ten that fits 64 bits. This is where the limit of 19 decimals in
// SplitFixed and FitsComposeFixed comes from.
constexpr uint64_t kPowersOfTen[20] = {1ull,
                                       10ull,
                                       100ull,
                                       1000ull,
                                       10000ull,
                                       100000ull,
                                       1000000ull,
                                       10000000ull,
                                       100000000ull,
                                       1000000000ull,
                                       10000000000ull,
                                       100000000000ull,
                                       1000000000000ull,
                                       10000000000000ull,
                                       100000000000000ull,
                                       1000000000000000ull,
                                       10000000000000000ull,
                                       100000000000000000ull,
                                       1000000000000000000ull,
                                       10000000000000000000ull};

// "00" to "99": two digits for each division by 100.
constexpr auto kDigitPairs = [] {
    // The digits of i stand at 2i and 2i + 1: 42 is found at positions 84 and 85.
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Appends the decimal digits of `v`, padded with leading zeros to `width`.
void AppendDigits(std::string& out, uint64_t v, int width) {
    // Twenty digits hold the largest 64-bit value; `width` must not exceed 20 either. The callers
    // pass at most 19.
    char buf[20];
    char* p = buf + sizeof buf;
    // Digits are written from the end backwards, two at a time. For v = 5 and width 3 the first
    // round writes "05" and leaves width 1, and the single zero after the loop makes "005". Once v
    // is used up the loop goes on for the padding alone.
    while (v >= 100 || width > 2) {
        const size_t pair = static_cast<size_t>(v % 100) * 2;
        v /= 100;
        *--p = kDigitPairs[pair + 1];
        *--p = kDigitPairs[pair];
        width -= 2;
    }
    // Zero to two digits left to write: one for v below 10 unless the width asks for two.
    if (v >= 10 || width == 2) {
        *--p = kDigitPairs[static_cast<size_t>(v) * 2 + 1];
        *--p = kDigitPairs[static_cast<size_t>(v) * 2];
    } else if (v != 0 || width == 1) {
        *--p = static_cast<char>('0' + v);
    }
    out.append(p, static_cast<size_t>(buf + sizeof buf - p));
}

// The fixed-point conversion of a finite a >= 0 below 2^53 to at most 19 decimals, done exactly
// in integers: the whole part and the fraction times 10^decimals, rounded half to even as the
// general conversion rounds. False where it does not apply (the caller converts in full).
bool SplitFixed(double a, int decimals, uint64_t& whole, uint64_t& fraction) {
    // The product below has a 53-bit factor and one of up to 64 bits (10^19), so it needs up to
    // 117 bits.
    __extension__ typedef unsigned __int128 Wide;
    // The comparison is negated so that a NaN fails it as well as a value that is too large.
    if (!(a < 9007199254740992.0) || decimals > 19) return false;
    whole = static_cast<uint64_t>(a);  // below 2^53: the conversion truncates exactly
    const double f = a - static_cast<double>(whole);  // exact: the bits below the point
    fraction = 0;
    if (f == 0) return true;
    // f = m / 2^shift with the 53-bit significand m of the (normal, below 1) fraction.
    const uint64_t bits = std::bit_cast<uint64_t>(f);
    const int biased = static_cast<int>(bits >> 52) & 0x7FF;
    // With a bias of 1023 and 52 stored bits, f = m * 2^(biased - 1075). For 0.5 the exponent
    // field is 1022, so shift is 53, and m = 2^52 gives 2^52 / 2^53. Since f is below 1, shift is
    // at least 53.
    const int shift = 1075 - biased;
    // A subnormal fraction lacks the hidden bit added to m below, and a shift near 128 would
    // overrun the wide type. Both go back to the caller for the full conversion.
    if (biased == 0 || shift > 120) return false;
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    if (decimals <= 3) {
        // m * 10^decimals is below 2^63: the same steps in 64 bits. A fraction below 2^-11
        // (shift 64 and more) is under half of the smallest place, 10^-3: it rounds to none.
        if (shift >= 64) return true;
        // With 0.125 and two decimals, shift is 55 and scaled is 100 * 2^52, which is 12.5 * 2^55:
        // q is 12 and the rest is exactly half. As 12 is even it stays, giving 0.12, while 0.375
        // has q = 37, which goes up to 38.
        const uint64_t scaled = m * kPowersOfTen[decimals];
        uint64_t q = scaled >> shift;
        // The mask is well defined because shift lies between 53 and 63 here.
        const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        const bool odd = decimals > 0 ? (q & 1) != 0 : (whole & 1) != 0;
        if (rest > half || (rest == half && odd)) ++q;
        // Rounding has filled the fraction, as when 0.9996 with three decimals gives 1000, so it
        // carries into the whole part. Without decimals the power is 1, and the same test turns a
        // rounded-up q of 1 into the next whole number.
        if (q == kPowersOfTen[decimals]) {
            ++whole;
            q = 0;
        }
        fraction = q;
        return true;
    }
    // The same steps as the 64-bit branch above, for 4 to 19 decimals; a change to the rounding
    // has to be made in both.
    const Wide scaled = static_cast<Wide>(m) * kPowersOfTen[decimals];
    Wide q = scaled >> shift;
    const Wide rest = scaled - (q << shift);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    // A tie goes to the even last digit: the fraction's, or the whole part's without decimals.
    const bool odd = decimals > 0 ? (q & 1) != 0 : (whole & 1) != 0;
    if (rest > half || (rest == half && odd)) ++q;
    if (q == kPowersOfTen[decimals]) {
        ++whole;
        q = 0;
    }
    fraction = static_cast<uint64_t>(q);
    return true;
}

}  // namespace

// Gives the value as a digit text and `n`, the place of the decimal point in it: 12.5 with two
// decimals is "1250" with n = 2, and 0.05 with three is "50" with n = -1, one zero standing
// between the point and the digits. A value that rounds to zero has no digits and n = 0. The
// result is false for infinities and NaN alone.
bool FixedPointDigits(double x, int decimals, std::string& digits, int& n, bool& negative) {
    digits.clear();
    n = 0;
    // Taken from the input, before rounding: -0.001 with two decimals comes back negative with no
    // digits. ComposeLead needs both facts to drop the sign.
    negative = x < 0;
    if (!std::isfinite(x)) return false;
    const double a = std::fabs(x);
    decimals = std::clamp(decimals, 0, 100);
    uint64_t whole = 0, fraction = 0;
    if (SplitFixed(a, decimals, whole, fraction)) {
        if (whole != 0) {
            AppendDigits(digits, whole, 1);
            n = static_cast<int>(digits.size());
            if (decimals > 0) AppendDigits(digits, fraction, decimals);
        } else if (fraction != 0) {
            AppendDigits(digits, fraction, 1);
            // The fraction was written without its leading zeros, so their count has to go into n:
            // 50 at three decimals gives 2 - 3 = -1.
            n = static_cast<int>(digits.size()) - decimals;
        }
        return true;
    }
    // The fixed-point text of a (at most 309 whole digits and 100 decimals) on the stack.
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return true;  // reads as zero: no digits
    const std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    // Without decimals the text has no point. The two limits then make the whole text the integer
    // part and leave the fraction empty, instead of running past the end.
    const size_t dot = std::min(s.find('.'), s.size());
    const std::string_view ip = s.substr(0, dot);
    const std::string_view fp = s.substr(std::min(dot + 1, s.size()));
    if (ip != "0") {
        digits.reserve(ip.size() + fp.size());
        digits.append(ip).append(fp);
        n = static_cast<int>(ip.size());
        return true;
    }
    const size_t z = fp.find_first_not_of('0');
    if (z == std::string_view::npos) return true;  // all zeros: no digits
    digits.assign(fp.substr(z));
    n = -static_cast<int>(z);
    return true;
}

// Rounds a digit text in place to `fractionDigits` places after the point. Half goes up by the
// first dropped digit alone, unlike the half-to-even of SplitFixed. A text that is already short
// enough is not padded.
void RoundDigitText(std::string& digits, int& n, int fractionDigits) {
    if (n < 0) {
        // Writes out the zeros that a negative n stands for, so that positions in the text can be
        // counted from the point: "5" with n = -1 becomes "05" with n = 0.
        digits.insert(0, static_cast<size_t>(-n), '0');
        n = 0;
    }
    if (fractionDigits < 0) fractionDigits = 0;
    size_t keep = static_cast<size_t>(n) + static_cast<size_t>(fractionDigits);
    if (digits.size() <= keep) return;
    char first = digits[keep];
    digits.resize(keep);
    if (first < '5') return;
    // Carries leftwards through the nines: "1995" with n = 1 and two places keeps "199" and
    // becomes "200".
    size_t i = keep;
    while (i > 0) {
        --i;
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return;
        }
    }
    // The carry has run out of the front: "9996" with n = 1 and two places turns to "000" and then
    // to "1000" with n = 2, which reads 10.00. It also serves when no digit was kept, so that a
    // lone "7" rounds to "1".
    digits.insert(digits.begin(), '1');
    ++n;
}

int32_t TruncateToInt32(double x) {
    // Converting a double outside the range of the type is undefined in C++, so such values and
    // NaN are caught first. The lower bound is one further out because -2147483648.5 still
    // truncates to a value that fits.
    if (std::isnan(x) || x >= 2147483648.0 || x <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// ---------------------------------------------------------------------------------------------
// NumericFormatSection

void NumericFormatSection::ParsePicture(std::u16string_view text) {
    // Fills the section from one picture such as "#,##0.00". Reset comes first, so an empty text
    // leaves the default section and nothing of an earlier picture remains.
    Reset();
    if (text.empty()) return;
    // ParseColorText needs a terminated string, which a view does not promise. `pic` looks into
    // this copy, and the prefix and suffix are copied out of it as strings of their own.
    std::u16string owned(text);
    std::u16string_view pic = owned;
    uint32_t c = 0;
    if (const char16_t* after = ParseColorText(owned.c_str(), c)) {
        color = c;
        pic = pic.substr(static_cast<size_t>(after - owned.c_str()));
    }
    // The "e" counts only right at the start, after the colour. In this form prefix and suffix
    // stay empty.
    exponentForm = !pic.empty() && pic[0] == u'e';
    if (!exponentForm) {
        size_t first = pic.find_first_of(kPictureChars);
        if (first == std::u16string_view::npos) {
            // Text with none of the picture characters is wholly a prefix and leaves the section
            // without digit places.
            prefix = std::u16string(pic);
        } else {
            size_t last = pic.find_last_of(kPictureChars);
            prefix = std::u16string(pic.substr(0, first));
            suffix = std::u16string(pic.substr(last + 1));
        }
    }
    // The decimal point; without one, the end of the digit places (so that "#,##0元" groups by
    // three and "0 $" puts the currency after the digits).
    size_t i = pic.find(u'.');
    if (i == std::u16string_view::npos) {
        size_t lastDigit = pic.find_last_of(u"0#");
        i = lastDigit == std::u16string_view::npos ? pic.size() : lastDigit + 1;
    }
    size_t plus = Find(pic, u'+'), minus = Find(pic, u'-'), dollar = Find(pic, u'$');
    const size_t npos = std::u16string_view::npos;
    if (plus != npos) {
        // A "+" before the end of the integer places is written in front of the number, one after
        // it behind. If both signs occur, the "+" decides.
        explicitSign = true;
        signLeads = plus < i;
    } else if (minus != npos) {
        explicitSign = color != 0;
        signLeads = minus < i;
    } else {
        // Without a written sign, its side follows the currency: "$0" puts both in front, "0 $"
        // puts both behind. With neither, the sign leads.
        signLeads = !(dollar != npos && dollar >= i);
    }
    // Group size: the digit places between the last "," before the decimal point and the point
    // ("#,###,##0" groups by three); commas only after the point give 3.
    size_t comma = Find(pic, u',');
    if (comma != npos) {
        size_t lastBefore = i > 0 ? pic.substr(0, i).find_last_of(u',') : npos;
        groupSize = lastBefore != npos ? static_cast<int32_t>(i - lastBefore - 1) : 3;
    }
    parentheses = Find(pic, u'(') != npos;
    percent = Find(pic, u'%') != npos;
    blank = Find(pic, u' ') != npos;
    currency = dollar != npos;
    if (currency) {
        if (parentheses) {
            // The currency's place is judged against the parenthesis on the sign's side: "$(0)"
            // keeps it outside, "($0)" inside.
            currencyBeforeSign = dollar < Find(pic, signLeads ? u'(' : u')');
        } else {
            size_t s = plus != npos ? plus : minus;
            // "$-0" puts the currency before the sign, "-$0" after it. Without a written sign the
            // currency comes first.
            currencyBeforeSign = s == npos || dollar <= s;
        }
    }
    // The loop below adds to these counts, so they must not start from the defaults that Reset
    // leaves.
    minIntegerDigits = 0;
    minDecimals = 0;
    maxDecimals = 0;
    // A "0" after the point raises both the minimum and the maximum of decimals, a "#" the maximum
    // alone: "0.0##" gives one to three. If the picture has no point, i lies just past the last
    // digit place, so no decimals are counted.
    for (size_t k = 0; k < pic.size(); ++k) {
        if (k < i) {
            if (pic[k] == u'0') ++minIntegerDigits;
        } else if (k > i) {
            if (pic[k] == u'0') ++minDecimals;
            if (pic[k] == u'0' || pic[k] == u'#') ++maxDecimals;
        }
    }
}

bool NumericFormatSection::IsDefault() const {
    // Compared field by field with a new section. Prefix and suffix are not looked at; ExcelText,
    // which asks this, writes neither. A new field that changes that text has to be added here.
    NumericFormatSection d;
    return maxDecimals == d.maxDecimals && minDecimals == d.minDecimals &&
           minIntegerDigits == d.minIntegerDigits && explicitSign == d.explicitSign &&
           signLeads == d.signLeads && parentheses == d.parentheses && groupSize == d.groupSize &&
           currency == d.currency && percent == d.percent && blank == d.blank &&
           currencyBeforeSign == d.currencyBeforeSign && exponentForm == d.exponentForm &&
           color == d.color;
}

// Writes what stands before the digits and reports whether it opened a parenthesis. ComposeTrail
// has to follow after the digits, with the same `negative` and this result, for the parenthesis to
// be closed.
bool NumericFormatSection::ComposeLead(bool negative, bool hasDigits,
                                       const std::u16string& cur, std::u16string& out) const {
    // `out` may already hold a colour markup, so the length at entry, not emptiness, tells whether
    // something was written here.
    const size_t start = out.size();
    if (!prefix.empty()) out += prefix;
    bool openParen = false;
    if (signLeads) {
        if (currency && currencyBeforeSign) out += cur;
        // A negative number whose digits have all rounded away shows no sign: -0.001 in "0.00" is
        // "0.00".
        if (negative && hasDigits) {
            if (parentheses) {
                out += u'(';
                openParen = true;
            } else if (explicitSign || color == 0) {
                // A coloured section writes the minus only if it has an explicit sign:
                // "rgb(255,0,0)0" shows -5 as the markup followed by 5.
                out += u'-';
            }
        } else if (!negative && explicitSign) {
            out += u'+';
        }
        if (currency && !currencyBeforeSign) out += cur;
        // The blank separates the sign, currency or prefix from the digits, so it is left out when
        // none of them was written.
        if (blank && out.size() > start) out += u' ';
    } else if (parentheses && negative) {
        // With a trailing sign the opening parenthesis is not reported. ComposeTrail writes the
        // closing one from `negative` and `parentheses`, the same test as here.
        out += u'(';
    }
    return openParen;
}

// Writes what follows the digits: for a trailing sign the blank, currency and sign in the
// picture's order, then the percent sign and the suffix. With a leading sign, just an open
// parenthesis is closed before those last two.
void NumericFormatSection::ComposeTrail(bool negative, bool openParen, const std::u16string& cur,
                                        std::u16string& out) const {
    if (signLeads) {
        if (openParen) out += u')';
    } else {
        if (blank) out += u' ';
        if (currency && currencyBeforeSign) out += cur;
        if (negative)
            out += parentheses ? u')' : u'-';
        else if (explicitSign)
            out += u'+';
        if (currency && !currencyBeforeSign) out += cur;
    }
    if (percent) out += u'%';
    if (!suffix.empty()) out += suffix;
}

// The general layout, from a digit text and the place of its point as FixedPointDigits gives them.
// "123450" with n = 4 in "#,##0.0#" has the places "50" after the point; the last zero is beyond
// the minimum of one, so "1,234.5" is written.
void NumericFormatSection::Compose(std::string_view digits, int n, bool negative,
                                   const vexil::platform::LocaleInfo& locale,
                                   std::u16string& out) const {
    const std::u16string& cur = locale.currencySymbol();
    const bool openParen = ComposeLead(negative, !digits.empty(), cur, out);

    // Integer digits, padded with zeros to the minimum and grouped; then the fraction digits:
    // -n zeros, then the digits after the integer ones; trailing zeros beyond the minimum are
    // left out, and zeros pad up to it. The number is written whole, then appended at once.
    const std::u16string& group = locale.groupSeparator();
    const std::u16string& point = locale.decimalSeparator();
    const int intCount = std::max(n, 0);
    const int total = std::max(intCount, minIntegerDigits);
    const int pad = total - intCount;
    // Separators stand between groups, never in front: seven digits by three need (7 - 1) / 3 = 2,
    // three digits need none.
    const size_t groups = groupSize > 0 && total > 0 ? static_cast<size_t>((total - 1) / groupSize)
                                                     : 0;
    const size_t used = std::min(static_cast<size_t>(intCount), digits.size());
    const size_t lead = n < 0 ? static_cast<size_t>(-n) : 0;
    const size_t least = static_cast<size_t>(std::max(minDecimals, 0));
    // Place i after the point: first the zeros that a negative n stands for, then the digits left
    // after the integer ones.
    auto digitAt = [&](size_t i) { return i < lead ? '0' : digits[used + i - lead]; };
    size_t keep = 0;
    bool fraction = false;
    if (digits.size() > used || minDecimals > 0) {
        keep = lead + (digits.size() - used);
        while (keep > least && digitAt(keep - 1) == '0') --keep;
        // The point is written only if a place after it remains.
        fraction = keep > 0 || least > 0;
    }
    const size_t zeros = keep < least ? least - keep : 0;
    // This has to be the exact number of units the loops below write, since it decides whether the
    // stack buffer is enough and how large the other one is made.
    const size_t length = static_cast<size_t>(std::max(total, 0)) + groups * group.size() +
                          (fraction ? point.size() + keep + zeros : 0);
    char16_t small[96];
    std::u16string large;
    if (length > std::size(small)) large.resize(length);
    char16_t* const begin = large.empty() ? small : large.data();
    char16_t* p = begin;
    // The digits still to come before the first separator, less one: five digits by three give 4 %
    // 3 = 1, so the separator follows the second digit. -1 stands for no grouping.
    int untilGroup = groupSize > 0 && total > 0 ? (total - 1) % groupSize : -1;
    for (int k = 0; k < total; ++k) {
        char d = '0';
        if (k >= pad) {
            const size_t idx = static_cast<size_t>(k - pad);
            // A digit text shorter than n is continued with zeros up to the point.
            if (idx < digits.size()) d = digits[idx];
        }
        *p++ = static_cast<char16_t>(d);
        if (groupSize > 0 && k < total - 1) {
            if (untilGroup == 0) {
                for (const char16_t c : group) *p++ = c;
                untilGroup = groupSize - 1;
            } else {
                --untilGroup;
            }
        }
    }
    if (fraction) {
        for (const char16_t c : point) *p++ = c;
        for (size_t i = 0; i < keep; ++i) *p++ = static_cast<char16_t>(digitAt(i));
        for (size_t i = 0; i < zeros; ++i) *p++ = u'0';
    }
    out.append(begin, static_cast<size_t>(p - begin));
    ComposeTrail(negative, openParen, cur, out);
}

namespace {

// How many of a fraction's `decimals` places show: the zeros trailing beyond `least` are dropped
// (from `fraction` too); none of it shows beyond `least` when it is zero.
template <typename Places>
int ShownPlaces(Places& fraction, int decimals, int least) {
    // Dividing a zero fraction would drop places down to `least` anyway. For other values the
    // division changes the caller's variable, so that its last digit is the last place shown: 50
    // of two places becomes 5 of one.
    if (fraction == 0) return least;
    int keep = decimals;
    while (keep > least && fraction % 10 == 0) {
        fraction /= 10;
        --keep;
    }
    return keep;
}

}  // namespace

bool NumericFormatSection::FitsComposeFixed(int decimals,
                                            const vexil::platform::LocaleInfo& locale) const {
    // These limits are the sizes that the stack buffer in ComposeFixed is built for, and must
    // change along with it. minDecimals has to fit too, because ShownPlaces returns it for a zero
    // fraction.
    return decimals <= 19 && minDecimals <= decimals && minIntegerDigits <= 24 &&
           locale.groupSeparator().size() <= 4 && locale.decimalSeparator().size() <= 4;
}

// The integer counterpart of Compose, for a number already split into whole part and scaled
// fraction. It needs FitsComposeFixed to hold: the buffer is not checked again.
void NumericFormatSection::ComposeFixed(uint64_t whole, uint64_t fraction, int decimals,
                                        bool negative, const vexil::platform::LocaleInfo& locale,
                                        std::u16string& out) const {
    // A picture of digits alone (the common case) has at most a leading "-" around them,
    // written with them at once.
    const bool hasDigits = whole != 0 || fraction != 0;
    const bool bare = signLeads && prefix.empty() && suffix.empty() && !currency &&
                      !parentheses && !explicitSign && !blank && !percent;
    const std::u16string& cur = locale.currencySymbol();
    // A bare picture skips ComposeLead and ComposeTrail, so their minus has to be repeated below.
    const bool openParen = !bare && ComposeLead(negative, hasDigits, cur, out);

    // What Compose shows for the same digit text, written from the last place back: the
    // fraction's `decimals` places without the zeros trailing beyond the minimum, then the
    // whole part's digits (none for zero) padded with zeros to the minimum and grouped.
    // Room: 19 places and a point of up to 4 units; up to 24 digits with a separator of up to
    // 4 units between each two; a sign.
    char16_t buf[19 + 4 + 24 + 23 * 4 + 1];
    char16_t* const end = buf + std::size(buf);
    char16_t* p = end;
    // Also divides the dropped zeros out of `fraction`, so the loop below can start from its last
    // digit.
    const int keep = ShownPlaces(fraction, decimals, std::max(minDecimals, 0));
    // A separator of one unit (nearly every locale's) is stored without a copy loop.
    auto putSeparator = [&p](const std::u16string& separator) {
        if (separator.size() == 1) {
            *--p = separator[0];
        } else {
            p -= separator.size();
            std::copy(separator.begin(), separator.end(), p);
        }
    };
    if (keep > 0) {
        // At most 19 places: below 10^19, in 32-bit steps where the value allows.
        int i = 0;
        for (; i < keep && fraction > 0xFFFFFFFFu; ++i) {
            *--p = static_cast<char16_t>(u'0' + fraction % 10);
            fraction /= 10;
        }
        for (uint32_t f = static_cast<uint32_t>(fraction); i < keep; ++i) {
            *--p = static_cast<char16_t>(u'0' + f % 10);
            f /= 10;
        }
        putSeparator(locale.decimalSeparator());
    }
    const std::u16string& group = locale.groupSeparator();
    int placed = 0;
    int untilGroup = groupSize;
    auto putDigit = [&](uint32_t d) {
        // The separator is put in when a further digit arrives, not when a group is full, so none
        // ends up in front of the number.
        if (groupSize > 0 && placed > 0 && untilGroup == 0) {
            putSeparator(group);
            untilGroup = groupSize;
        }
        *--p = static_cast<char16_t>(u'0' + d);
        ++placed;
        --untilGroup;
    };
    for (; whole > 0xFFFFFFFFu; whole /= 10) putDigit(static_cast<uint32_t>(whole % 10));
    // A whole part of zero writes nothing here; the padding after it supplies the zeros asked for.
    // "#.##" therefore shows 0.5 as ".5".
    for (uint32_t v = static_cast<uint32_t>(whole); v != 0; v /= 10) putDigit(v % 10);
    while (placed < minIntegerDigits) putDigit(0);
    if (bare) {
        // ComposeLead's rule for the minus, with the explicit sign already ruled out by `bare`.
        if (negative && hasDigits && color == 0) *--p = u'-';
        out.append(p, static_cast<size_t>(end - p));
        return;
    }
    out.append(p, static_cast<size_t>(end - p));
    ComposeTrail(negative, openParen, cur, out);
}

// Lays out a value with the colour, percentage and exponent already dealt with by the caller. It
// tries the integer route when allowed and falls back to the digit text for large values, many
// decimals or long separators.
void NumericFormatSection::FormatPlain(double x, const vexil::platform::LocaleInfo& locale,
                                       std::u16string& out, bool shortcut) const {
    int decimals = std::max(maxDecimals, 0);
    // The shortcut: up to 19 places of a value below 2^53 are exact in 64-bit integers. A
    // whole number keeps its digits and no fraction at any count of places (the nudge below
    // moves it by less than half of the last place it could show).
    const bool fits = shortcut && FitsComposeFixed(decimals, locale);
    if (fits) {
        const double a = std::fabs(x);
        if (a < 9007199254740992.0) {
            const uint64_t whole = static_cast<uint64_t>(a);
            // The cast drops the fraction, so equality means there was none.
            if (static_cast<double>(whole) == a) {
                ComposeFixed(whole, 0, decimals, x < 0, locale, out);
                return;
            }
        }
    }
    // Makes decimal halves round as they are written: 1.005 is stored slightly below its value and
    // would give 1.00 with two places, but 1.005000001 gives 1.01. The amount stays under half of
    // the last place, and above ten decimals it could show, so there it is left out.
    if (decimals <= 10 && x != 0) {
        double nudge = decimals <= 3 ? 1e-9 : 1e-11;
        x += x < 0 ? -nudge : nudge;
    }
    if (fits) {
        uint64_t whole = 0, fraction = 0;
        // Fails for values from 2^53 on and for extremely small fractions. Nothing has been
        // appended yet, so the digit text below can take over.
        if (SplitFixed(std::fabs(x), decimals, whole, fraction)) {
            ComposeFixed(whole, fraction, decimals, x < 0, locale, out);
            return;
        }
    }
    std::string digits;
    int n;
    bool negative;
    if (!FixedPointDigits(x, decimals, digits, n, negative)) {
        out += kFcvtFailed;
        return;
    }
    Compose(digits, n, negative, locale, out);
}

// A quicker form of FormatPlain for sections without sign rules, currency, colour or text around
// the digits. It returns false before touching `out`, so the caller can pass the same string on to
// the general route.
bool NumericFormatSection::FormatPlainFixed(double x, const vexil::platform::LocaleInfo& locale,
                                            std::u16string& out) const {
    const int decimals = maxDecimals;
    // At most three decimals means the nudge is the 1e-9 FormatPlain uses there, and that the
    // fraction stays below 1000 for the pair writing.
    if (!signLeads || explicitSign || parentheses || currency || percent || blank ||
        exponentForm || color != 0 || !prefix.empty() || !suffix.empty() || decimals < 0 ||
        decimals > 3 || minDecimals > decimals || minIntegerDigits > 24)
        return false;
    const std::u16string& group = locale.groupSeparator();
    const std::u16string& point = locale.decimalSeparator();
    // The buffer below counts one unit for the point and for each separator.
    if (group.size() > 1 || point.size() > 1) return false;
    // FormatPlain's steps: a whole number as it is, any other nudged away from zero (by less
    // than half of the last place) and rounded to its places.
    const double a = std::fabs(x);
    // Written as a negated test so that NaN is turned away too, along with infinities and large
    // values.
    if (!(a < 9007199254740992.0)) return false;
    bool negative = x < 0;
    uint64_t whole = static_cast<uint64_t>(a);
    uint64_t fraction = 0;
    if (static_cast<double>(whole) != a) {
        const double nudged = x + (negative ? -1e-9 : 1e-9);
        negative = nudged < 0;
        if (!SplitFixed(std::fabs(nudged), decimals, whole, fraction)) return false;
    }
    // Compose's text, written from the last place back: the places but the zeros trailing
    // beyond the minimum, the point, and the whole part's digits (none for zero) padded with
    // zeros to the minimum and grouped.
    char16_t buf[3 + 1 + 24 + 23 + 1];
    char16_t* const end = buf + std::size(buf);
    char16_t* p = end;
    // Worked out now, because the loops below divide `whole` down to nothing before the sign is
    // written.
    const bool hasDigits = whole != 0 || fraction != 0;
    auto f = static_cast<uint32_t>(fraction);  // below 10^3
    const int keep = ShownPlaces(f, decimals, std::max(minDecimals, 0));
    // Two places at a time from the pair table (f is below 10^keep).
    const auto putPair = [&p](uint32_t v) {
        *--p = static_cast<char16_t>(kDigitPairs[v * 2 + 1]);
        *--p = static_cast<char16_t>(kDigitPairs[v * 2]);
    };
    if (keep > 0) {
        // An odd count of places writes its last digit singly and leaves a pair: 125 writes "5",
        // then "12".
        if (keep == 3) {
            *--p = static_cast<char16_t>(u'0' + f % 10);
            f /= 10;
        }
        if (keep == 1)
            *--p = static_cast<char16_t>(u'0' + f);
        else
            putPair(f);
        if (!point.empty()) *--p = point[0];
    }
    // The whole part's last (up to three) digits with no zeros before them, one zero for none
    // where one is asked for.
    const auto putLead = [&](uint32_t v) {
        if (v >= 100) {
            putPair(v % 100);
            *--p = static_cast<char16_t>(u'0' + v / 100);
        } else if (v >= 10) {
            putPair(v);
        } else if (v != 0 || minIntegerDigits == 1) {
            *--p = static_cast<char16_t>(u'0' + v);
        }
    };
    int placed = 0;
    // The first two branches write at most one zero for an empty whole part, through putLead.
    // Pictures asking for more integer digits need the counting loops after them.
    if (minIntegerDigits <= 1 && groupSize == 3 && !group.empty()) {
        // Groups of three (nearly every picture's), each written whole.
        const char16_t separator = group[0];
        for (; whole >= 1000; whole /= 1000) {
            // A full group keeps its inner zeros: 1005 writes "005", the separator and then "1".
            const auto r = static_cast<uint32_t>(whole % 1000);
            putPair(r % 100);
            *--p = static_cast<char16_t>(u'0' + r / 100);
            *--p = separator;
        }
        putLead(static_cast<uint32_t>(whole));
    } else if (minIntegerDigits <= 1 && (groupSize <= 0 || group.empty())) {
        // Stops below 1000, which putLead finishes without leading zeros: 123456 writes "56", then
        // "34", and leaves 12.
        for (; whole >= 1000; whole /= 100) putPair(static_cast<uint32_t>(whole % 100));
        putLead(static_cast<uint32_t>(whole));
    } else if (groupSize > 0 && !group.empty()) {
        const char16_t separator = group[0];
        // The loop condition is tested before the separator is written, so one goes in only when
        // another digit or padding zero follows.
        for (int untilGroup = groupSize; whole != 0 || placed < minIntegerDigits; ++placed) {
            if (untilGroup == 0) {
                *--p = separator;
                untilGroup = groupSize;
            }
            *--p = static_cast<char16_t>(u'0' + whole % 10);
            whole /= 10;
            --untilGroup;
        }
    } else {
        for (; whole != 0 || placed < minIntegerDigits; ++placed, whole /= 10)
            *--p = static_cast<char16_t>(u'0' + whole % 10);
    }
    // No minus for a number that has rounded to zero, the same as in ComposeLead.
    if (negative && hasDigits) *--p = u'-';
    out.append(p, static_cast<size_t>(end - p));
    return true;
}

void NumericFormatSection::FormatDouble(double x, const vexil::platform::LocaleInfo& locale,
                                        std::u16string& out) const {
    FormatDoubleAs(x, locale, out, true);
}

void NumericFormatSection::FormatDoubleInFull(double x, const vexil::platform::LocaleInfo& locale,
                                              std::u16string& out) const {
    // Goes without FormatPlain's integer route, so the number is laid out by FixedPointDigits and
    // Compose.
    FormatDoubleAs(x, locale, out, false);
}

void NumericFormatSection::FormatInteger(int64_t value, const vexil::platform::LocaleInfo& locale,
                                         std::u16string& out) const {
    // A whole number below 2^53 (a hundred times one, for a percentage) is what FormatPlain's
    // shortcut writes as it is.
    constexpr int64_t kExact = int64_t{1} << 53;
    const int decimals = std::max(maxDecimals, 0);
    if (exponentForm || value <= -kExact / 100 || value >= kExact / 100 ||
        !FitsComposeFixed(decimals, locale)) {
        FormatDoubleAs(static_cast<double>(value), locale, out, true);
        return;
    }
    // Comes after the early return, because FormatDoubleAs writes the markup itself.
    if (color) out += ColorMarkup(color);
    if (percent) value *= 100;
    const uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    ComposeFixed(magnitude, 0, decimals, value < 0, locale, out);
}

void NumericFormatSection::FormatDoubleAs(double x, const vexil::platform::LocaleInfo& locale,
                                          std::u16string& out, bool shortcut) const {
    if (color) out += ColorMarkup(color);
    // Done before rounding, so the decimals count on the percentage: 0.1234 in "0.0%" shows 12.3%.
    if (percent) x *= 100;
    if (!exponentForm) {
        FormatPlain(x, locale, out, shortcut);
        return;
    }
    // Has to come before the scaling loop: infinity divided by ten stays infinity, and the loop
    // would not end.
    if (!std::isfinite(x)) {
        out += kFcvtFailed;
        return;
    }
    double b = std::fabs(x);
    int e = 0;
    // Zero cannot be scaled up to 1, so it keeps the exponent 0. Other values are brought to at
    // least 1 and below 10: 1234 becomes 1.234 with e = 3, and 0.05 becomes 5 with e = -2.
    if (b != 0) {
        while (b >= 10) {
            b /= 10;
            ++e;
        }
        while (b < 1) {
            b *= 10;
            --e;
        }
    }
    FormatPlain(x < 0 ? -b : b, locale, out, shortcut);
    out += u'e';
    // The exponent has a sign in either case and no padding: 1234 in "e0.00" is "1.23e+3".
    out += e < 0 ? u'-' : u'+';
    out += IntToString(e < 0 ? -e : e);
}

void NumericFormatSection::RoundDigits(std::string& digits, int& n) const {
    RoundDigitText(digits, n, maxDecimals);
}

// Takes the digits by value because rounding alters them. The caller's exact decimal text is laid
// out without passing through a double.
void NumericFormatSection::FormatDigits(std::string digits, int n, bool negative,
                                        const vexil::platform::LocaleInfo& locale,
                                        std::u16string& out) const {
    if (color) out += ColorMarkup(color);
    RoundDigits(digits, n);
    Compose(digits, n, negative, locale, out);
}

std::u16string NumericFormatSection::DigitPicture() const {
    int places = std::max(minIntegerDigits, 1);
    // One place more than a group, or no comma would appear and the group size would be lost:
    // groups of three with one required digit give "#,##0".
    if (groupSize > 0) places = std::max(places, groupSize + 1);
    int commas = groupSize > 0 ? (places - 1) / groupSize : 0;
    int total = places + commas;
    std::u16string ip(static_cast<size_t>(total), u'#');
    int digitCount = 0;
    // Runs from the right end. With groups of three, positions 4, 8 and so on are commas, and the
    // first minIntegerDigits digit places become "0".
    for (int pos = 1; pos <= total; ++pos) {
        char16_t& c = ip[static_cast<size_t>(total - pos)];
        if (groupSize > 0 && pos % (groupSize + 1) == 0) {
            c = u',';
        } else {
            ++digitCount;
            c = digitCount <= minIntegerDigits ? u'0' : u'#';
        }
    }
    std::u16string frac(static_cast<size_t>(std::max(minDecimals, 0)), u'0');
    frac.append(static_cast<size_t>(std::max(maxDecimals - minDecimals, 0)), u'#');
    if (!frac.empty()) ip += u'.' + frac;
    if (percent) ip += u'%';
    return ip;
}

std::u16string NumericFormatSection::ExcelText(const std::u16string& currencySymbol) const {
    // An empty result stands for the default section. GetExcelFormatText returns it as it is for a
    // single section and puts kDefaultPicture in its place when it joins several.
    if (IsDefault()) return std::u16string();
    std::u16string t = DigitPicture();
    // The locale's real symbol goes in, not the "$" that marks it in a picture. Colour, prefix,
    // suffix and signs are not part of this text.
    if (currency) t = signLeads ? currencySymbol + t : t + currencySymbol;
    return t;
}

// Writes a picture for ParsePicture to read: colour, prefix, leading marks, digit places, trailing
// marks, suffix. The order of the marks carries meaning, as their position relative to the digits
// sets the fields.
std::u16string NumericFormatSection::ToFormatText() const {
    std::u16string s;
    if (color)
        s +=
            StringFormat(u"rgb(%d,%d,%d)", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    s += prefix;
    std::u16string lead, trail;
    if (parentheses) {
        lead = u"(";
        trail = u")";
    } else if (signLeads) {
        if (explicitSign) lead = u"+";
    } else {
        // A trailing sign has to be written out even if it is not explicit, since a picture
        // without one reads as having it in front.
        trail = explicitSign ? u"+" : u"-";
    }
    if (currency) {
        std::u16string& part = signLeads ? lead : trail;
        part = currencyBeforeSign ? u"$" + part : part + u"$";
    }
    if (blank) {
        if (signLeads)
            lead += u' ';
        else
            trail = u" " + trail;
    }
    // ParsePicture looks for the "e" directly after the colour, so it goes before the other
    // leading marks.
    if (exponentForm) lead = u"e" + lead;
    s += lead;
    s += DigitPicture();
    s += trail;
    s += suffix;
    return s;
}

// ---------------------------------------------------------------------------------------------
// NumericFormat

NumericFormat::NumericFormat() {
    result_.reserve(128);
}

// The value map is copied in depth, so the two formats share nothing. The last result is not
// copied: the new object starts with an empty buffer of its own.
NumericFormat::NumericFormat(const NumericFormat& other)
    : kind_(other.kind_),
      positive_(other.positive_),
      negative_(other.negative_),
      zero_(other.zero_),
      map_(other.map_ ? std::make_unique<FormatMap>(*other.map_) : nullptr) {
    result_.reserve(128);
}

// Leaves result_ alone, so a text pointer obtained earlier from this object still holds after the
// assignment.
NumericFormat& NumericFormat::operator=(const NumericFormat& other) {
    if (this != &other) {
        kind_ = other.kind_;
        positive_ = other.positive_;
        negative_ = other.negative_;
        zero_ = other.zero_;
        map_ = other.map_ ? std::make_unique<FormatMap>(*other.map_) : nullptr;
    }
    return *this;
}

NumericFormat::~NumericFormat() = default;

void NumericFormat::Reset() {
    kind_ = kPicture;
    positive_.Reset();
    negative_.reset();
    zero_.reset();
    map_.reset();
}

// Splits "positive;negative;zero". An empty later part creates no section: "0;;-" has a zero
// section but shows negative numbers by the positive one. Text after a third semicolon stays part
// of the zero picture.
void NumericFormat::ParseSections(std::u16string_view text) {
    size_t first = text.find(u';');
    // Without a semicolon the position is npos, and the whole text is the positive picture.
    positive_.ParsePicture(text.substr(0, first));
    if (first == std::u16string_view::npos) return;
    std::u16string_view rest = text.substr(first + 1);
    size_t second = rest.find(u';');
    std::u16string_view neg = rest.substr(0, second);
    if (!neg.empty()) {
        negative_.emplace();
        negative_->ParsePicture(neg);
    }
    if (second == std::u16string_view::npos) return;
    std::u16string_view zero = rest.substr(second + 1);
    if (!zero.empty()) {
        zero_.emplace();
        zero_->ParsePicture(zero);
    }
}

void NumericFormat::SetFormat(const char16_t* text) {
    Reset();
    if (!text || !*text) return;
    std::u16string s(text);
    // Has to be looked for before "$$", which it begins with. It may stand anywhere in the text
    // and is cut out; the remainder is read as ordinary sections.
    size_t capital = s.find(u"$$$");
    if (capital != std::u16string::npos) {
        kind_ = kCapitalDigits;
        s.erase(capital, 3);
        if (!s.empty()) ParseSections(s);
        return;
    }
    if (s.compare(0, 2, u"$$") == 0) {
        // "$$" alone means money in words; with something behind it, as in "$$0.00", the rest is
        // the picture for Chinese numerals.
        if (s.size() == 2) {
            kind_ = kMoneyWords;
        } else {
            kind_ = kChineseNumerals;
            ParseSections(std::u16string_view(s).substr(2));
        }
        return;
    }
    if (s.front() == u'{' && s.back() == u'}') {
        kind_ = kValueMap;
        map_ = std::make_unique<FormatMap>(ParseFormatMapList(text));
        return;
    }
    if (s[0] == u'!') {
        static const struct {
            const char16_t* name;
            Kind kind;
        } kSpecial[] = {{u"hz", kLowerChinese}, {u"rm", kRoman},      {u"c", kCircled},
                        {u"b", kParenthesized}, {u"a", kLowerLetter}, {u"A", kUpperLetter}};
        // The whole rest must match a name. Text such as "!b0" is no special kind and is read as a
        // picture with the prefix "!b".
        for (const auto& sp : kSpecial)
            if (s.compare(1, std::u16string::npos, sp.name) == 0) {
                kind_ = sp.kind;
                return;
            }
    }
    kind_ = kPicture;
    ParseSections(s);
}

const NumericFormatSection& NumericFormat::ChooseSection(double x) const {
    if (zero_) {
        // A percentage shows the value times 100, so two more places of the value itself count.
        int dP = positive_.maxDecimals + (positive_.percent ? 2 : 0);
        int dN = negative_ ? negative_->maxDecimals + (negative_->percent ? 2 : 0) : dP;
        // The zero section also takes values that would round to zero: with two decimals, those
        // between -0.005 and 0.005, the bounds excluded. NaN fails both tests and ends at the
        // positive section.
        if (-0.5 * std::pow(0.1, dN) < x && x < 0.5 * std::pow(0.1, dP)) return *zero_;
    }
    if (x < 0 && negative_) return *negative_;
    return positive_;
}

const char16_t* NumericFormat::Format(double x) {
    return Format(x, *GetLocaleSettings());
}

const char16_t* NumericFormat::Format(double x, const vexil::platform::LocaleInfo& locale) {
    return Format(x, locale, CurrentNumeralTables());
}

const char16_t* NumericFormat::Format(double x, const vexil::platform::LocaleInfo& locale,
                                      const NumeralTables& numerals) {
    // The text lives in result_, so the pointer returned is good until the next Format,
    // FormatInteger or FormatDigits on this object. Two threads must not format with the same
    // object this way.
    FormatTo(x, locale, numerals, result_);
    return result_.c_str();
}

// Replaces the contents of `out` and leaves result_ untouched, so it can be used on a const
// format.
void NumericFormat::FormatInto(double x, const vexil::platform::LocaleInfo& locale,
                               std::u16string& out) const {
    FormatTo(x, locale, CurrentNumeralTables(), out);
}

void NumericFormat::FormatTo(double x, const vexil::platform::LocaleInfo& locale,
                             const NumeralTables& numerals, std::u16string& out) const {
    out.clear();
    switch (kind_) {
        case kPicture:
            // Most pictures: digits alone, and no section of their own for zero.
            if (!zero_ && (x < 0 && negative_ ? *negative_ : positive_).FormatPlainFixed(x, locale, out))
                break;
            // FormatPlainFixed has refused without writing anything, so `out` is still empty for
            // the general route.
            [[fallthrough]];
        case kCapitalDigits: {
            const NumericFormatSection& section = ChooseSection(x);
            // The zero section gets an exact zero instead of the value that was near it: 0.004 in
            // "0.00;;0.0000" shows 0.0000, not 0.0040.
            section.FormatDouble(zero_ && &section == &*zero_ ? 0.0 : x, locale, out);
            if (kind_ == kCapitalDigits) ConvertToCapitalDigits(out, numerals);
            break;
        }
        case kMoneyWords:
            out = MoneyWordsOfDouble(std::fabs(x), numerals);
            break;
        case kChineseNumerals: {
            std::string digits;
            int n;
            bool negative;
            if (!FixedPointDigits(std::fabs(x), positive_.maxDecimals, digits, n, negative))
                out = kFcvtFailed;
            else
                out = NumeralsWithPicture(positive_, digits, n, false, numerals);
            break;
        }
        case kValueMap:
            // The fraction is cut off, so 2.9 looks up the entry for 2.
            out = LookupFormatMap(map_ ? *map_ : FormatMap(), TruncateToInt32(x));
            break;
        default:
            out = SpecialNumerals(TruncateToInt32(x), kind_, numerals);
            break;
    }
}

const char16_t* NumericFormat::FormatInteger(int32_t value,
                                             const vexil::platform::LocaleInfo& locale) {
    FormatIntegerInto(value, locale, result_);
    return result_.c_str();
}

void NumericFormat::FormatIntegerInto(int32_t value, const vexil::platform::LocaleInfo& locale,
                                      std::u16string& out) const {
    if (kind_ != kPicture) {
        // A 32-bit integer is exact as a double, so the other kinds lose nothing by this detour.
        FormatInto(static_cast<double>(value), locale, out);
        return;
    }
    out.clear();
    // The section ChooseSection takes: the zero one's range holds no whole number but 0.
    const NumericFormatSection& section =
        value == 0 && zero_ ? *zero_ : (value < 0 && negative_ ? *negative_ : positive_);
    section.FormatInteger(zero_ && &section == &*zero_ ? 0 : value, locale, out);
}

const char16_t* NumericFormat::FormatDigits(std::string_view integerDigits,
                                            std::string_view fractionDigits, bool positive) {
    return FormatDigits(integerDigits, fractionDigits, positive, *GetLocaleSettings(),
                        CurrentNumeralTables());
}

// Formats a number given as decimal digit texts, for values that a double could not hold exactly.
// The sign comes separately in `positive`.
const char16_t* NumericFormat::FormatDigits(std::string_view integerDigits,
                                            std::string_view fractionDigits, bool positive,
                                            const vexil::platform::LocaleInfo& locale,
                                            const NumeralTables& numerals) {
    // Cuts both texts at their first character that is no digit; the digit arithmetic below relies
    // on that.
    integerDigits = LeadingDigits(integerDigits);
    fractionDigits = LeadingDigits(fractionDigits);
    bool negative = !positive;
    result_.clear();
    std::string digits(integerDigits);
    digits += fractionDigits;
    int n = static_cast<int>(integerDigits.size());
    switch (kind_) {
        case kPicture:
        case kCapitalDigits:
            // Zero is recognised by having no digits at all. A text "0" counts as a digit and
            // takes the positive or negative section, and no rounding is considered here as it is
            // in ChooseSection.
            if (zero_ && digits.empty()) {
                zero_->FormatDouble(0.0, locale, result_);
            } else {
                const NumericFormatSection& section =
                    negative && negative_ ? *negative_ : positive_;
                section.FormatDigits(digits, n, negative, locale, result_);
            }
            if (kind_ == kCapitalDigits) ConvertToCapitalDigits(result_, numerals);
            break;
        case kMoneyWords:
            result_ = MoneyWordsOfDigits(integerDigits, fractionDigits, negative, numerals);
            break;
        case kChineseNumerals:
            // On the double route FixedPointDigits has already rounded to the picture's decimals;
            // digits given as text have to be rounded here.
            positive_.RoundDigits(digits, n);
            result_ = NumeralsWithPicture(positive_, digits, n, negative, numerals);
            break;
        // The remaining kinds show whole numbers, so the fraction digits are dropped.
        default: {
            uint32_t v = 0;  // the integer digits as a 32-bit integer, wrapping like StrToInt
            for (char c : integerDigits) v = v * 10u + static_cast<uint32_t>(c - '0');
            int32_t value = static_cast<int32_t>(negative ? 0u - v : v);
            if (kind_ == kValueMap)
                result_ = LookupFormatMap(map_ ? *map_ : FormatMap(), value);
            else
                result_ = SpecialNumerals(value, kind_, numerals);
            break;
        }
    }
    return result_.c_str();
}

std::u16string NumericFormat::SectionsText() const {
    std::u16string s = positive_.ToFormatText();
    if (negative_ || zero_) {
        s += u';';
        if (negative_) s += negative_->ToFormatText();
        if (zero_) {
            // A zero section without a negative one gives two semicolons in a row, which
            // ParseSections reads back as no negative section.
            s += u';';
            s += zero_->ToFormatText();
        }
    }
    return s;
}

// Writes the text from which SetFormat would build the kind again. The "$$$" goes in front,
// wherever it stood in the original.
std::u16string NumericFormat::ToFormatText() const {
    switch (kind_) {
        case kPicture:
            return SectionsText();
        case kCapitalDigits:
            return u"$$$" + SectionsText();
        case kMoneyWords:
            return u"$$";
        case kChineseNumerals:
            return u"$$" + SectionsText();
        case kValueMap:
            return BuildFormatMapListText(map_ ? *map_ : FormatMap());
        case kLowerChinese:
            return u"!hz";
        case kRoman:
            return u"!rm";
        case kCircled:
            return u"!c";
        case kParenthesized:
            return u"!b";
        case kLowerLetter:
            return u"!a";
        case kUpperLetter:
            return u"!A";
    }
    return std::u16string();
}

std::u16string NumericFormat::GetExcelFormatText() const {
    return GetExcelFormatText(*GetLocaleSettings());
}

// Returns one section, or three separated by semicolons when signs or zero need a form of their
// own. A positive picture P with parentheses gives "P;(P);P". Kinds other than a picture have no
// counterpart and give an empty text.
std::u16string NumericFormat::GetExcelFormatText(const vexil::platform::LocaleInfo& locale) const {
    if (kind_ != kPicture) return std::u16string();
    const std::u16string& cur = locale.currencySymbol();
    std::u16string p = positive_.ExcelText(cur);
    if (!negative_ && !zero_ && !positive_.parentheses) return p;
    // An empty text stands for the default section, but between semicolons it would hide the
    // number, so the default picture is spelled out.
    if (p.empty()) p = kDefaultPicture;
    std::u16string n;
    if (negative_) {
        n = negative_->ExcelText(cur);
        if (n.empty()) n = kDefaultPicture;
    } else if (positive_.parentheses) {
        n = u"(" + p + u")";
    } else {
        n = p;
    }
    // In a spreadsheet format the second section shows a negative number without its minus, so the
    // text has to bring the sign itself.
    if (n.find(u'-') == std::u16string::npos && n.find(u'(') == std::u16string::npos) n = u"-" + n;
    std::u16string z = zero_ ? zero_->ExcelText(cur) : p;
    return p + u";" + n + u";" + z;
}

// ---------------------------------------------------------------------------------------------
// DateTimeFormat

DateTimeFormat::DateTimeFormat() {
    // A null picture gives "%c" whatever the locale, so the classic one does and the current
    // setting is not asked for.
    SetFormat(nullptr, *vexil::platform::LocaleInfo::Classic());
}

void DateTimeFormat::SetFormat(const char16_t* text) {
    SetFormat(text, *GetLocaleSettings());
}

// Translates a picture such as "yyyy-MM-dd" into a pattern, here "%Y-%m-%d". The locale's date and
// time separators are written into the pattern, so a change of locale needs a new call.
void DateTimeFormat::SetFormat(const char16_t* text, const vexil::platform::LocaleInfo& locale) {
    currentLocale_ = false;
    text_ = text ? text : u"";
    pattern_.clear();
    if (text_.empty()) {
        pattern_ = u"%c";
        return;
    }
    const std::u16string& s = text_;
    size_t i = 0;
    while (i < s.size()) {
        char16_t c = s[i];
        // How many units of the picture the token uses up; the loop moves on by this, so it must
        // be at least 1.
        size_t run = 1;
        std::u16string token;
        switch (c) {
            case u'y':
            case u'M':
            case u'd':
            case u'H':
            case u'h':
            case u'm':
            case u's':
            case u't': {
                while (i + run < s.size() && s[i + run] == c) ++run;
                // The "%#" forms leave out leading zeros. Runs longer than four count as four, and
                // a run with an empty form, such as "HHH", adds nothing to the pattern.
                static const struct {
                    char16_t letter;
                    const char16_t* forms[4];  // run of 1, 2, 3, 4 or more
                } kTokens[] = {
                    {u'y', {u"%#y", u"%y", u"%#Y", u"%Y"}}, {u'M', {u"%#m", u"%m", u"%b", u"%B"}},
                    {u'd', {u"%#d", u"%d", u"%a", u"%A"}},  {u'H', {u"%#H", u"%H", u"", u""}},
                    {u'h', {u"%#I", u"%I", u"", u""}},      {u'm', {u"%#M", u"%M", u"%b", u"%B"}},
                    {u's', {u"%#S", u"%S", u"", u""}},      {u't', {u"%p", u"%p", u"%p", u"%p"}},
                };
                for (const auto& t : kTokens)
                    if (t.letter == c) token = t.forms[std::min<size_t>(run, 4) - 1];
                // Lower-case "mmm" and "mmmm" are month names in the classic locale. The flag
                // makes FormatInto use that locale for the whole text, not just for the month.
                if (c == u'm' && run >= 3) currentLocale_ = true;
                break;
            }
            case u'/':
                // A doubled slash stands for the slash itself, a single one for the locale's date
                // separator.
                if (i + 1 < s.size() && s[i + 1] == u'/') {
                    token = u"/";
                    run = 2;
                } else {
                    token = locale.dateSeparator();
                }
                break;
            case u':':
                token = locale.timeSeparator();
                break;
            case u'%':
                if (i + 1 < s.size() &&
                    (s[i + 1] == u'd' || s[i + 1] == u't' || s[i + 1] == u'g')) {
                    // "%d", "%t" and "%g" stand for the locale's own date, time, and both
                    // together.
                    token = s[i + 1] == u'd' ? u"%x" : s[i + 1] == u't' ? u"%X" : u"%c";
                    run = 2;
                } else {
                    token = u"%";
                }
                break;
            default:
                token = c;
                break;
        }
        // Stops before a token that does not fit in 127 units, so the pattern is not cut in the
        // middle of a conversion. The rest of the picture is ignored.
        if (pattern_.size() + token.size() > 127) break;
        pattern_ += token;
        i += run;
    }
    // A picture made up of runs without a form leaves nothing; it then shows the same as an empty
    // one.
    if (pattern_.empty()) pattern_ = u"%c";
}

std::u16string DateTimeFormat::Format(const CmvDateTime& value) const {
    return Format(value, *GetLocaleSettings());
}

std::u16string DateTimeFormat::Format(const CmvDateTime& value,
                                      const vexil::platform::LocaleInfo& locale) const {
    std::u16string out;
    FormatInto(out, value, locale);
    return out;
}

void DateTimeFormat::FormatInto(std::u16string& out, const CmvDateTime& value,
                                const vexil::platform::LocaleInfo& locale) const {
    // The flag set by SetFormat overrides the caller's locale. The separators already in the
    // pattern stay those of the locale given to SetFormat.
    value.FormatWcsftimeInto(
        out, pattern_.c_str(), currentLocale_ ? *vexil::platform::LocaleInfo::Classic() : locale);
}

// ---------------------------------------------------------------------------------------------
// BooleanFormat

BooleanFormat::BooleanFormat() {
    SetFormat(nullptr);
}

// Reads "true text:false text", divided at the first colon, so a further colon belongs to the
// false text. Without a colon the false value shows as nothing.
void BooleanFormat::SetFormat(const char16_t* text) {
    if (!text || !*text) {
        text_.clear();
        // The default texts are taken over now; a later change of the defaults does not reach this
        // object until SetFormat is called again.
        trueText_ = GetDefaultTrueText();
        falseText_ = GetDefaultFalseText();
        return;
    }
    text_ = text;
    size_t colon = text_.find(u':');
    if (colon == std::u16string::npos) {
        trueText_ = text_;
        falseText_.clear();
    } else {
        trueText_ = text_.substr(0, colon);
        falseText_ = text_.substr(colon + 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Helpers

std::u16string FormatNumberText(double value, const char16_t* format) {
    NumericFormat f;
    f.SetFormat(format);
    // Format returns a pointer into the local `f`; building the returned string copies the text
    // before `f` goes away.
    return f.Format(value);
}

std::u16string FormatNumberDigitsText(std::string_view integerDigits,
                                      std::string_view fractionDigits, bool positive,
                                      const char16_t* format) {
    NumericFormat f;
    f.SetFormat(format);
    return f.FormatDigits(integerDigits, fractionDigits, positive);
}

std::u16string FormatDateTimeText(const CmvDateTime& value, const char16_t* format) {
    return FormatDateTimeText(value, format, *GetLocaleSettings());
}

std::u16string FormatDateTimeText(const CmvDateTime& value, const char16_t* format,
                                  const vexil::platform::LocaleInfo& locale) {
    DateTimeFormat f;
    // The same locale is used for both steps, since the separators are fixed here and the names
    // and conversions when formatting.
    f.SetFormat(format, locale);
    return f.Format(value, locale);
}

void FormatDateTimeTextInto(std::u16string& out, const CmvDateTime& value, const char16_t* format) {
    // Locale objects never change once made; a new setting is a new object, so the kept
    // picture (whose separators come from the locale) is parsed again.
    // The kept one holds its locale, so no later setting can take the same address.
    thread_local struct {
        std::shared_ptr<const vexil::platform::LocaleInfo> locale;
        std::u16string text;
        DateTimeFormat format;
    } kept;
    // Holding a reference for the length of the call keeps the locale alive even if the setting is
    // replaced meanwhile.
    std::shared_ptr<const vexil::platform::LocaleInfo> locale = GetLocaleSettings();
    // A null format compares equal to an empty one; both give the same pattern.
    const std::u16string_view text = format ? std::u16string_view(format) : std::u16string_view();
    // The locale is compared by address, the picture by content. On a thread's first call the kept
    // locale is null, so the picture is parsed.
    if (kept.locale != locale || kept.text != text) {
        kept.locale.reset();  // a throw below leaves nothing half kept
        kept.format.SetFormat(format, *locale);
        kept.text.assign(text);
        kept.locale = locale;
    }
    kept.format.FormatInto(out, value, *locale);
}

std::u16string DateTimeToDefaultText(const CmvDateTime& value) {
    return value.GetDefaultText();
}

// Ranks the letters in a date picture from 0 for "y" to 4 for "m" and returns the highest rank
// found: "yyyy-MM" gives 1, "HH:mm" gives 4. Null, or a text with none of the five letters, gives
// 5.
int DateFormatFinestUnit(const char16_t* format) {
    if (!format) return 5;
    std::u16string_view s(format);
    // The search is case-sensitive and goes from the highest rank down, so the first hit decides;
    // "m" and "M" are different units.
    if (s.find(u'm') != std::u16string_view::npos) return 4;
    if (s.find(u'H') != std::u16string_view::npos) return 3;
    if (s.find(u'd') != std::u16string_view::npos) return 2;
    if (s.find(u'M') != std::u16string_view::npos) return 1;
    if (s.find(u'y') != std::u16string_view::npos) return 0;
    return 5;
}

}  // namespace marvane
