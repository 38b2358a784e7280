// UTF-16 string utilities: the type-checked formatter, number texts, splitting, trimming,
// comparing, searching and the ASCII widening/narrowing helpers, plus small conversions,
// rounding, identifier tests and settings texts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace marvane {

// ---------------------------------------------------------------------------------------------
// StringFormat: a printf-like formatter with the directives %% %d %s %S %f %.Nd %.Nf %.Nx.
// Arguments carry their type, so a directive that does not match its argument (or a missing
// argument) is reported like an unknown directive instead of reading garbage.

class FormatArg {
public:
    enum class Kind : uint8_t { None, Int, Double, Text, Narrow };

    FormatArg() = default;
    template <class T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    FormatArg(T v) : kind_(Kind::Int), i_(static_cast<int64_t>(v)) {}
    template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    FormatArg(T v) : kind_(Kind::Double), d_(static_cast<double>(v)) {}
    FormatArg(const char16_t* s) : kind_(Kind::Text), s16_(s), len_(-1) {}
    FormatArg(char16_t* s) : kind_(Kind::Text), s16_(s), len_(-1) {}
    FormatArg(const std::u16string& s)
        : kind_(Kind::Text), s16_(s.data()), len_(static_cast<int64_t>(s.size())) {}
    FormatArg(std::u16string_view s)
        : kind_(Kind::Text), s16_(s.data()), len_(static_cast<int64_t>(s.size())) {}
    FormatArg(const char* s) : kind_(Kind::Narrow), s8_(s), len_(-1) {}
    FormatArg(char* s) : kind_(Kind::Narrow), s8_(s), len_(-1) {}
    FormatArg(const std::string& s)
        : kind_(Kind::Narrow), s8_(s.data()), len_(static_cast<int64_t>(s.size())) {}

    Kind kind() const { return kind_; }
    int64_t asInt() const { return i_; }
    double asDouble() const { return d_; }
    const char16_t* text() const { return s16_; }
    const char* narrow() const { return s8_; }
    int64_t length() const { return len_; }  // -1: NUL-terminated

private:
    Kind kind_ = Kind::None;
    union {
        int64_t i_ = 0;
        double d_;
        const char16_t* s16_;
        const char* s8_;
    };
    int64_t len_ = -1;
};

std::u16string StringFormatArgs(std::u16string_view format, const FormatArg* args, size_t count);
// Narrow format text: the literal text is widened byte by byte.
std::u16string StringFormatArgs(std::string_view format, const FormatArg* args, size_t count);

template <class... A>
std::u16string StringFormat(std::u16string_view format, const A&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    return StringFormatArgs(format, list, sizeof...(A));
}
template <class... A>
std::u16string StringFormat(const char16_t* format, const A&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    return StringFormatArgs(std::u16string_view(format ? format : u""), list, sizeof...(A));
}
template <class... A>
std::u16string StringFormat(const char* format, const A&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    return StringFormatArgs(std::string_view(format ? format : ""), list, sizeof...(A));
}

// ---------------------------------------------------------------------------------------------
// Number texts.

std::u16string IntToString(int value);
// Decimal text right-aligned in `width` "0" characters; only the last `width` characters remain.
std::u16string IntToZeroPaddedString(int value, int width);
std::string IntToZeroPaddedNarrow(int value, int width);
// `digits` upper-case hexadecimal digits (0 means 8), the low digits of the value.
std::u16string IntToHexString(uint32_t value, int digits);
// "%.Nf" with trailing zeros and then a trailing point removed (N from 1 to 9).
std::u16string DoubleToString(double value, int decimals);
std::string DoubleToNarrowString(double value, int decimals);
// "%.Nf" unchanged (N from 0 to 9).
std::u16string DoubleToFixedStringN(double value, int decimals);
// "%f" (six decimals).
std::u16string DoubleToFixedString(double value);
// "%.Nf" in the C locale, whatever the process locale is.
std::string FormatFixed(double value, int decimals);

// ---------------------------------------------------------------------------------------------
// Splitting and trimming. Split results are appended; the vector is not cleared first.

void SplitText(const char16_t* text, char16_t separator, std::vector<std::u16string>& out);
void SplitTextByAny(const char16_t* text, const char16_t* separators,
                    std::vector<std::u16string>& out);
void SplitLines(const char16_t* text, std::vector<std::u16string>& out);
// name=value, split at the first "=", both trimmed. False (outputs unchanged) without "=".
bool SplitNameValue(const char16_t* text, std::u16string& name, std::u16string& value);
void SplitAtFirstChar(const char16_t* text, char16_t separator, std::u16string& left,
                      std::u16string& right);

void TrimSpaces(std::u16string& text);
void TrimRightSpaces(std::u16string& text);
void TrimSpacesNarrow(std::string& text);

// ---------------------------------------------------------------------------------------------
// Comparing. "Difference" results are the difference of the first differing units, 0 if equal.

int StrCompare(const char16_t* a, const char16_t* b);
int StrCompareAscii(const char16_t* a, const char* b);
int StrCompareN(const char16_t* a, const char16_t* b, size_t n);
int StrCompareAsciiN(const char16_t* a, const char* b, size_t n);
int StrCompareNoCase(const char16_t* a, const char16_t* b);
int StrCompareNoCaseN(const char16_t* a, const char16_t* b, size_t n);
int StrCompareAsciiNoCase(const char16_t* a, const char* b);
int StrCompareAsciiNoCaseN(const char16_t* a, const char* b, size_t n);
int StringCompareNoCase(const std::u16string& a, const std::u16string& b);
// Locale-aware comparison of the UI locale (ICU collation), case-sensitive and not.
int StrCompareLocale(const char16_t* a, const char16_t* b);
int StrCompareLocaleNoCase(const char16_t* a, const char16_t* b);
// The first `count` bytes of the primary collation key of a text (`length` units): comparing
// two such prefixes bytewise never contradicts StrCompareLocale or StrCompareLocaleNoCase (equal
// prefixes say nothing). Zeros after the key's end; the bytes written, -1 without a collation.
int32_t LocalePrimaryKeyPrefix(const char16_t* text, int32_t length, uint8_t* out, int32_t count);
bool StrEqual(const char16_t* a, const char16_t* b);
bool StrEqualAscii(const char16_t* a, const char* b);
bool StrEqualNoCase(const char16_t* a, const char16_t* b);
bool StrEqualAsciiNoCase(const char16_t* a, const char* b);
bool StringEqual(const std::u16string& a, const std::u16string& b);
// Same length and equal units after folding A-Z only (names, keys, enumeration texts).
bool EqualAsciiNoCase(std::u16string_view a, std::u16string_view b);
bool StringEqualNoCase(const std::u16string& a, const std::u16string& b);
bool StringEqualAscii(const std::u16string& a, const char* b);
bool StringNotEqualAscii(const std::u16string& a, const char* b);

// Lower case of one unit as the C library's towlower does it (simple Unicode mapping).
char16_t ToLowerUnit(char16_t c);
// Orders strings without regard to case (for case-insensitive maps).
struct NoCaseLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return StringCompareNoCase(a, b) < 0;
    }
};

// ---------------------------------------------------------------------------------------------
// Copying and searching.

size_t StrLength(const char16_t* text);
void StrCopy(char16_t* dest, const char16_t* src);
void StrCopyAscii(char16_t* dest, const char* src);
void StrCopyN(char16_t* dest, const char16_t* src, size_t n);
void StringCopyTo(char16_t* dest, const std::u16string& src);
const char16_t* StrFindChar(const char16_t* text, char16_t c);
const char16_t* StrFind(const char16_t* text, const char16_t* pattern);
const char16_t* StrFindAscii(const char16_t* text, const char* pattern);
const char16_t* StrFindN(const char16_t* text, const char16_t* pattern, int n);
const char16_t* StrFindNoCase(const char16_t* text, const char16_t* pattern, int n);
void ReplaceAll(std::u16string& text, const char16_t* pattern, const char16_t* replacement);

// ---------------------------------------------------------------------------------------------
// ASCII widening (a byte becomes one unit by sign extension) and narrowing (low byte).

std::u16string AsciiToUtf16(const char* text);
std::u16string AsciiToUtf16(const char* text, int length);
void AssignAscii(std::u16string& dest, const char* text);
void AppendAscii(std::u16string& dest, const char* text);
void AppendAsciiN(std::u16string& dest, const char* text, int n);
void AssignAsciiBytes(std::u16string& dest, const char* bytes, int n);
std::u16string ConcatAscii(const std::u16string& text, const char* ascii);
inline char16_t WidenByte(char b) {
    return static_cast<char16_t>(static_cast<int16_t>(b));
}
// '0' to '9' (a char below 0 widens to a code beyond them).
inline bool IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// ---------------------------------------------------------------------------------------------
// Small helpers: rounding, conversions, identifiers, table look-ups, settings texts.

double RoundHalfUp(double x, int n);
// Half to even, judged by the first two dropped digits; negative values round by magnitude.
double RoundHalfToEven(double x, int n);
uint32_t ColorToGray(uint32_t color);

int32_t StrToInt(const char16_t* text);
double StrToDouble(const char16_t* text);
// The same readings of a text that ends where the view ends (or at a NUL before that).
int32_t StrToInt(std::u16string_view text);
double StrToDouble(std::u16string_view text);
int64_t AsciiToInt64(const char* text);
std::string IntToNarrowString(int32_t value);
std::string Utf16ToAscii(const char16_t* text);
void ToLowerAscii(std::u16string& text);
void ToUpperAscii(std::u16string& text);
void ToLowerAscii(std::string& text);
void ToUpperAscii(std::string& text);

bool IsIdentStartChar(char16_t c);
bool IsNameChar(char16_t c);
bool IsValidIdentifier(const char16_t* text);
void BracketIfNotName(std::u16string& text);

struct TextTableEntry {
    const char16_t* text;
    int32_t id;
};
struct ValueTableEntry {
    const char* name;
    int32_t value;
};
bool FindTextById(int32_t id, const TextTableEntry* table, std::u16string& out);
bool FindNamedValue(const char16_t* name, const ValueTableEntry* table, int32_t& out);

using SettingsMap = std::map<std::u16string, std::u16string, NoCaseLess>;
// Updates the values of names the map already holds from a text of name=value items.
void ParseConnectionString(const char16_t* text, SettingsMap& map);
// "name=value;\r\n" for each entry with a non-empty value.
std::u16string BuildNameValueText(const SettingsMap& map);

}  // namespace marvane
