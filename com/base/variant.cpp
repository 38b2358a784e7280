// VARIANTs: clearing, copying and the conversions of VariantChangeType. Conversions are the same
// in every locale: numbers are read and written with "." and without grouping, booleans as
// "True"/"False" (reading also "#TRUE#", "#FALSE#" and numbers), dates as "YYYY-MM-DD" with
// " HH:MM:SS" when they have a time. Floating-point values become integers rounded half to
// even, as automation does.
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "com/base/combase.h"

namespace vexil::com {

// The result belongs to the caller. VariantCopy stores it in the new VARIANT, whose VariantClear
// frees it through SafeArrayDestroy.
SAFEARRAY* CopyByteArray(const SAFEARRAY* array) noexcept;  // safearray.cpp

namespace {

// One value read out of a VARIANT (a VT_BYREF value already followed).
struct Scalar {
    // kOther covers whatever Read cannot turn into a value: arrays, VT_ERROR, a VT_BYREF with a
    // null pointer and VT_BYREF | VT_VARIANT. The converters answer it with DISP_E_TYPEMISMATCH.
    enum Kind { kEmpty, kNull, kInt, kUInt, kDouble, kCy, kDate, kBool, kText, kObject, kOther };
    Kind kind = kOther;
    // Holds signed integers, currency in ten-thousandths (1.25 is 12500) and booleans as 0 or 1.
    int64_t i = 0;
    // Unsigned values have their own field so that a VT_UI8 above INT64_MAX keeps its value.
    uint64_t u = 0;
    double d = 0;
    // A view into the BSTR of the VARIANT that was read, not a copy. The Scalar must not be used
    // once that VARIANT is cleared.
    std::u16string_view text;
    // Borrowed: Read takes no reference, so the source VARIANT has to keep the object alive.
    IUnknown* object = nullptr;
    // Set when `object` really points to an IDispatch, which lets DefaultValue cast it back
    // without a QueryInterface.
    bool isDispatch = false;
};

// Allocates nothing and takes no ownership; the Scalar is only a window on `src`. It follows one
// VT_BYREF to a plain value, but not VT_BYREF | VT_VARIANT, which callers resolve with
// Dereferenced first.
Scalar Read(const VARIANT& src) noexcept {
    Scalar s;
    const bool ref = (src.vt & VT_BYREF) != 0;
    const VARTYPE vt = src.vt & static_cast<VARTYPE>(~VT_BYREF);
    // A null reference stays kOther, so it ends as a type mismatch instead of being read in the
    // switch below.
    if (ref && !src.byref) return s;
    switch (vt) {
        case VT_EMPTY: s.kind = Scalar::kEmpty; break;
        case VT_NULL: s.kind = Scalar::kNull; break;
        case VT_I1: s.kind = Scalar::kInt; s.i = ref ? *static_cast<int8_t*>(src.byref) : src.cVal; break;
        case VT_I2: s.kind = Scalar::kInt; s.i = ref ? *src.piVal : src.iVal; break;
        case VT_I4:
        case VT_INT: s.kind = Scalar::kInt; s.i = ref ? *src.plVal : src.lVal; break;
        case VT_I8: s.kind = Scalar::kInt; s.i = ref ? *src.pllVal : src.llVal; break;
        case VT_UI1: s.kind = Scalar::kUInt; s.u = ref ? *src.pbVal : src.bVal; break;
        case VT_UI2: s.kind = Scalar::kUInt; s.u = ref ? *static_cast<uint16_t*>(src.byref) : src.uiVal; break;
        case VT_UI4:
        case VT_UINT: s.kind = Scalar::kUInt; s.u = ref ? *static_cast<uint32_t*>(src.byref) : src.ulVal; break;
        case VT_UI8: s.kind = Scalar::kUInt; s.u = ref ? *static_cast<uint64_t*>(src.byref) : src.ullVal; break;
        case VT_R4: s.kind = Scalar::kDouble; s.d = ref ? *src.pfltVal : src.fltVal; break;
        case VT_R8: s.kind = Scalar::kDouble; s.d = ref ? *src.pdblVal : src.dblVal; break;
        case VT_CY: s.kind = Scalar::kCy; s.i = ref ? src.pcyVal->int64 : src.cyVal.int64; break;
        case VT_DATE: s.kind = Scalar::kDate; s.d = ref ? *src.pdate : src.date; break;
        case VT_BOOL: s.kind = Scalar::kBool; s.i = (ref ? *src.pboolVal : src.boolVal) != 0; break;
        case VT_BSTR: s.kind = Scalar::kText; s.text = BstrView(ref ? *src.pbstrVal : src.bstrVal); break;
        case VT_DISPATCH:
            s.kind = Scalar::kObject;
            s.isDispatch = true;
            s.object = ref ? reinterpret_cast<IUnknown*>(*src.ppdispVal) : reinterpret_cast<IUnknown*>(src.pdispVal);
            break;
        case VT_UNKNOWN: s.kind = Scalar::kObject; s.object = ref ? *src.ppunkVal : src.punkVal; break;
        default: break;
    }
    return s;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Returns a part of the same storage. A text of spaces alone becomes empty, which ParseNumber and
// ParseDateText both refuse.
std::u16string_view Trim(std::u16string_view t) {
    while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
    return t;
}

// Only `a` is folded to lower case, so `b` must be given in lower-case ASCII. Letters outside A to
// Z have to match exactly.
bool TextEqualsNoCase(std::u16string_view a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (c != static_cast<char16_t>(b[i])) return false;
    }
    return true;
}

// A number text: an optional sign, digits with an optional "." part, an optional exponent.
// `isInteger` when it has neither; then `integer` holds it exactly when it fits.
bool ParseNumber(std::u16string_view text, double& value, bool& isInteger, int64_t& integer) {
    text = Trim(text);
    // The length limit keeps the digits inside `buf`: the loop below never writes more characters
    // than it reads.
    if (text.empty() || text.size() > 400) return false;
    char buf[402];
    size_t n = 0;
    bool digits = false, dot = false, exp = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            digits = true;
        } else if (c == u'.' && !dot && !exp) {
            dot = true;
        } else if ((c == u'e' || c == u'E') && digits && !exp) {
            exp = true;
            if (i + 1 < text.size() && (text[i + 1] == u'+' || text[i + 1] == u'-')) {
                buf[n++] = 'e';
                buf[n++] = static_cast<char>(text[++i]);
                continue;
            }
        } else if ((c == u'+' || c == u'-') && i == 0) {
            // std::from_chars accepts no leading plus, so it is dropped; a minus is copied.
            if (c == u'+') continue;
        } else {
            return false;
        }
        buf[n++] = static_cast<char>(c);
    }
    // Refuses texts without a digit, such as "-" or ".", and an exponent without digits, such as
    // "1e" or "1e+". With at least one digit seen, n is not 0 and buf[n - 1] can be read.
    if (!digits || (exp && !(buf[n - 1] >= '0' && buf[n - 1] <= '9'))) return false;
    isInteger = !dot && !exp;
    if (isInteger) {
        auto r = std::from_chars(buf, buf + n, integer);
        if (r.ec == std::errc() && r.ptr == buf + n) {
            value = static_cast<double>(integer);
            return true;
        }
        // The digits do not fit int64_t, as in "9223372036854775808". The text is read again as a
        // double, and the caller is told that `integer` does not hold it.
        isInteger = false;
    }
    auto r = std::from_chars(buf, buf + n, value);
    // All of the text must be used up; a number followed by leftovers is no number.
    if (r.ptr != buf + n) return false;
    if (r.ec == std::errc::result_out_of_range) value = buf[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return true;
}

// Reads the property DISPID_VALUE without arguments. On S_OK the caller owns `out` and must clear
// it. Failures of the object itself are all reported as DISP_E_TYPEMISMATCH, so the object's own
// error code does not reach the caller.
HRESULT DefaultValue(IUnknown* object, bool isDispatch, VARIANT& out) {
    VariantInit(&out);
    if (!object) return DISP_E_TYPEMISMATCH;
    IDispatch* disp = nullptr;
    if (isDispatch) {
        disp = reinterpret_cast<IDispatch*>(object);
        // This reference matches the one QueryInterface gives in the other branch, so that the
        // single Release below is right for both.
        disp->AddRef();
    } else if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp)))) {
        return DISP_E_TYPEMISMATCH;
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, LOCALE_NEUTRAL, DISPATCH_PROPERTYGET, &none,
                              &out, nullptr, nullptr);
    disp->Release();
    if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
    if (out.vt == VT_DISPATCH || out.vt == VT_UNKNOWN) {
        // The returned object carries a reference, which has to be given back before it is
        // refused.
        VariantClear(&out);
        return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

// Converts an object by its default value (one level deep: a default value that is an object
// again is refused) with `convert`.
template <class T>
HRESULT ByDefaultValue(const Scalar& s, int depth, T& out,
                       HRESULT (*convert)(const Scalar&, T&, int)) {
    // DefaultValue already refuses a plain object as the value; this test also stops one that
    // comes as VT_BYREF, which Read would follow to another kObject.
    if (depth > 0) return DISP_E_TYPEMISMATCH;
    VARIANT value;
    HRESULT hr = DefaultValue(s.object, s.isDispatch, value);
    if (FAILED(hr)) return hr;
    // `value` may be cleared only after `convert` is done, because the Scalar can hold a view into
    // its BSTR. The converters write their result into storage of their own, so `out` outlives it.
    hr = convert(Read(value), out, depth + 1);
    VariantClear(&value);
    return hr;
}

// The value as a double for the numeric targets (texts parsed, objects by their value).
HRESULT ToDouble(const Scalar& s, double& out, int depth = 0) {
    switch (s.kind) {
        case Scalar::kEmpty: out = 0; return S_OK;
        case Scalar::kInt: out = static_cast<double>(s.i); return S_OK;
        case Scalar::kUInt: out = static_cast<double>(s.u); return S_OK;
        case Scalar::kDouble:
        case Scalar::kDate: out = s.d; return S_OK;
        case Scalar::kCy: out = static_cast<double>(s.i) / 10000.0; return S_OK;
        // Automation's true is -1, so a true boolean becomes -1 as a number.
        case Scalar::kBool: out = s.i ? -1.0 : 0.0; return S_OK;
        case Scalar::kText: {
            bool isInteger = false;
            int64_t integer = 0;
            if (!ParseNumber(s.text, out, isInteger, integer)) return DISP_E_TYPEMISMATCH;
            return S_OK;
        }
        case Scalar::kObject: return ByDefaultValue(s, depth, out, &ToDouble);
        default: return DISP_E_TYPEMISMATCH;
    }
}

// The value as an integer in [lo, hi] (doubles rounded half to even).
HRESULT ToInteger(const Scalar& s, int64_t lo, uint64_t hi, int64_t& out) {
    if (s.kind == Scalar::kInt) {
        // The sign is tested before the cast because a negative number would turn into a huge
        // unsigned one: -5 with a `lo` of -128 would otherwise seem to be above `hi`.
        if (s.i < lo || (s.i > 0 && static_cast<uint64_t>(s.i) > hi)) return DISP_E_OVERFLOW;
        out = s.i;
        return S_OK;
    }
    if (s.kind == Scalar::kUInt) {
        if (s.u > hi) return DISP_E_OVERFLOW;
        // The cast relies on `hi` being INT64_MAX at most, as it is in the calls here.
        // VariantChangeTypeEx handles larger VT_UI8 values itself.
        out = static_cast<int64_t>(s.u);
        return S_OK;
    }
    if (s.kind == Scalar::kCy) {
        // Currency to integer: the amount rounded half to even.
        int64_t whole = s.i / 10000;
        const int64_t rest = s.i % 10000;
        // Division truncates toward zero, so `rest` has the sign of the amount and only one of
        // these two lines can act. 25000 (2.5) gives 2 and rest 5000, and the even 2 stays; 35000
        // becomes 4; -15000 gives -1 and rest -5000, and the odd -1 becomes -2.
        if (rest > 5000 || (rest == 5000 && (whole & 1))) ++whole;
        if (rest < -5000 || (rest == -5000 && (whole & 1))) --whole;
        Scalar w;
        w.kind = Scalar::kInt;
        w.i = whole;
        return ToInteger(w, lo, hi, out);
    }
    if (s.kind == Scalar::kText) {
        double d = 0;
        bool isInteger = false;
        int64_t integer = 0;
        if (!ParseNumber(s.text, d, isInteger, integer)) return DISP_E_TYPEMISMATCH;
        Scalar w;
        // An integer text skips the double, so digits beyond 2^53 stay exact: "9007199254740993"
        // would lose its last digit as a double.
        if (isInteger) {
            w.kind = Scalar::kInt;
            w.i = integer;
        } else {
            w.kind = Scalar::kDouble;
            w.d = d;
        }
        return ToInteger(w, lo, hi, out);
    }
    double d = 0;
    HRESULT hr = ToDouble(s, d);
    if (FAILED(hr)) return hr;
    // NaN compares false with everything, so it would pass the range tests below and reach the
    // cast.
    if (std::isnan(d)) return DISP_E_OVERFLOW;
    // Rounding comes before the range test. For an unsigned byte, 255.5 becomes 256 and is
    // refused, while -0.5 becomes zero and is accepted. The half-to-even result depends on the
    // default floating-point rounding mode.
    const double r = std::nearbyint(d);
    if (r < static_cast<double>(lo) || r >= 18446744073709551616.0 ||
        (r > 0 && r > static_cast<double>(hi)))
        return DISP_E_OVERFLOW;
    // INT64_MAX as a double is rounded up to 2^63, so a value of exactly 2^63 gets past the test
    // above although int64_t cannot hold it.
    if (r >= 9223372036854775808.0) return DISP_E_OVERFLOW;
    out = static_cast<int64_t>(r);
    return S_OK;
}

HRESULT ToBool(const Scalar& s, bool& out) {
    if (s.kind == Scalar::kText) {
        const std::u16string_view t = Trim(s.text);
        if (TextEqualsNoCase(t, "true") || TextEqualsNoCase(t, "#true#")) {
            out = true;
            return S_OK;
        }
        if (TextEqualsNoCase(t, "false") || TextEqualsNoCase(t, "#false#")) {
            out = false;
            return S_OK;
        }
    }
    // Currency is tested in its raw units, so 0.0001 is true too and nothing is rounded away.
    if (s.kind == Scalar::kInt || s.kind == Scalar::kCy || s.kind == Scalar::kBool) {
        out = s.i != 0;
        return S_OK;
    }
    if (s.kind == Scalar::kUInt) {
        out = s.u != 0;
        return S_OK;
    }
    double d = 0;
    HRESULT hr = ToDouble(s, d);
    if (FAILED(hr)) return hr;
    out = d != 0;
    return S_OK;
}

std::u16string IntegerText(int64_t value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::u16string(buf, r.ptr);
}

// 12500 gives "1" and a rest of 2500, from which the trailing zeros are cut: "1.25". The loop that
// cuts them always leaves a digit, because a rest of 0 has returned before.
std::u16string CurrencyText(int64_t amount) {
    std::u16string out = IntegerText(amount / 10000);
    int64_t rest = amount % 10000;
    if (rest == 0) return out;
    if (rest < 0) {
        rest = -rest;
        // Between -0.9999 and -0.0001 the whole part is 0 and has lost the sign, so it is written
        // here: -5000 becomes "-0.5".
        if (amount > -10000) out = u"-0";
    }
    char digits[5];
    for (int i = 3; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    int len = 4;
    while (len > 0 && digits[len - 1] == '0') --len;
    out.push_back(u'.');
    for (int i = 0; i < len; ++i) out.push_back(static_cast<char16_t>(digits[i]));
    return out;
}

HRESULT ToText(const Scalar& s, std::u16string& out, int depth = 0) {
    try {
        switch (s.kind) {
            case Scalar::kEmpty: out.clear(); return S_OK;
            case Scalar::kInt: out = IntegerText(s.i); return S_OK;
            case Scalar::kUInt: {
                char buf[24];
                auto r = std::to_chars(buf, buf + sizeof buf, s.u);
                out.assign(buf, r.ptr);
                return S_OK;
            }
            case Scalar::kDouble: out = NumberText(s.d); return S_OK;
            case Scalar::kCy: out = CurrencyText(s.i); return S_OK;
            case Scalar::kDate: out = DateText(s.d); return S_OK;
            case Scalar::kBool: out = s.i ? u"True" : u"False"; return S_OK;
            case Scalar::kText: out.assign(s.text); return S_OK;
            case Scalar::kObject: return ByDefaultValue(s, depth, out, &ToText);
            default: return DISP_E_TYPEMISMATCH;
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Days from 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Division truncates toward zero; taking off 399 first makes it round down for negative years,
    // so `yoe` stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March years. Day 0 becomes 719468: era 4, year 369
// of the era and day 306 of the March year, which is month index 10, so January 1. January and
// February then add one to the year, giving 1970.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// An OLE date counts days from 1899-12-30; a negative date's fraction is its time of day all
// the same.
const int64_t kOleEpochDays = DaysFromCivil(1899, 12, 30);

// Reads exactly `count` ASCII digits and moves `at` past them only on success. `out` may hold a
// partial number when it returns false.
bool ParseDigits(std::u16string_view t, size_t& at, size_t count, int& out) {
    if (at + count > t.size()) return false;
    out = 0;
    for (size_t i = 0; i < count; ++i) {
        const char16_t c = t[at + i];
        if (c < u'0' || c > u'9') return false;
        out = out * 10 + (c - u'0');
    }
    at += count;
    return true;
}

}  // namespace

std::u16string NumberText(double value) {
    if (std::isnan(value)) return u"NaN";
    if (std::isinf(value)) return value < 0 ? u"-Infinity" : u"Infinity";
    char buf[40];
    // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 is written "0.3".
    // std::to_chars ignores the locale, and the loop below only makes the exponent sign upper
    // case, as in "1E+20".
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::u16string out;
    for (char* p = buf; p < r.ptr; ++p) out.push_back(static_cast<char16_t>(*p == 'e' ? 'E' : *p));
    return out;
}

// Gives an empty text for NaN and the infinities. The time is left out when it rounds to midnight.
std::u16string DateText(double oleDate) {
    if (!std::isfinite(oleDate)) return u"";
    const double whole = std::trunc(oleDate);
    // The fraction counts forward from midnight for negative dates too, hence fabs: -1.25 is day
    // -1 at 06:00, so "1899-12-29 06:00:00".
    int64_t seconds = static_cast<int64_t>(std::llround(std::fabs(oleDate - whole) * 86400.0));
    int64_t day = static_cast<int64_t>(whole);
    if (seconds >= 86400) {
        seconds -= 86400;
        day += oleDate < 0 ? -1 : 1;
    }
    int64_t y;
    unsigned m, d;
    CivilFromDays(kOleEpochDays + day, y, m, d);
    char buf[48];
    int n = 0;
    // Pads with zeros up to `width` and puts a minus before the padding, so year -5 is written
    // "-0005".
    auto put = [&](int64_t v, int width) {
        char tmp[24];
        auto r = std::to_chars(tmp, tmp + sizeof tmp, v < 0 ? -v : v);
        if (v < 0) buf[n++] = '-';
        for (int pad = width - static_cast<int>(r.ptr - tmp); pad > 0; --pad) buf[n++] = '0';
        for (char* p = tmp; p < r.ptr; ++p) buf[n++] = *p;
    };
    put(y, 4);
    buf[n++] = '-';
    put(m, 2);
    buf[n++] = '-';
    put(d, 2);
    if (seconds) {
        buf[n++] = ' ';
        put(seconds / 3600, 2);
        buf[n++] = ':';
        put(seconds / 60 % 60, 2);
        buf[n++] = ':';
        put(seconds % 60, 2);
    }
    return std::u16string(buf, buf + n);
}

// Takes "YYYY-MM-DD", optionally followed by a space or "T" and HH:MM or HH:MM:SS. `oleDate` is
// written only on success, so callers can try the text as a number next.
bool ParseDateText(std::u16string_view text, double& oleDate) noexcept {
    text = Trim(text);
    size_t at = 0;
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    // The order inside each condition matters: the length is checked before text[at++] reads the
    // separator and steps over it.
    if (!ParseDigits(text, at, 4, y) || at >= text.size() || text[at++] != u'-' ||
        !ParseDigits(text, at, 2, m) || at >= text.size() || text[at++] != u'-' ||
        !ParseDigits(text, at, 2, d))
        return false;
    if (at < text.size()) {
        if (text[at] != u' ' && text[at] != u'T') return false;
        ++at;
        if (!ParseDigits(text, at, 2, hh) || at >= text.size() || text[at++] != u':' ||
            !ParseDigits(text, at, 2, mm))
            return false;
        if (at < text.size()) {
            if (text[at++] != u':' || !ParseDigits(text, at, 2, ss)) return false;
        }
        if (at != text.size()) return false;
    }
    if (m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mm > 59 || ss > 59) return false;
    int64_t cy;
    unsigned cm, cd;
    const int64_t days = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    CivilFromDays(days, cy, cm, cd);
    // The range test above lets day 31 through for every month. Converting there and back shows
    // the error: 2023-02-30 comes back as March 2, and 2 is not 30.
    if (cd != static_cast<unsigned>(d)) return false;  // 2023-02-30
    const double time = (hh * 3600 + mm * 60 + ss) / 86400.0;
    const auto day = static_cast<double>(days - kOleEpochDays);
    // Before the epoch the time is subtracted, because the fraction of a negative date still
    // counts forward: 1899-12-29 06:00 is day -1 and 0.25, so -1.25. DateText reads it back the
    // same way.
    oleDate = day >= 0 ? day + time : day - time;
    return true;
}

// Returns `v` itself, the VARIANT it points to, or `scratch` filled with the value behind the
// pointer. Whatever is returned is borrowed: strings, arrays and objects in `scratch` still belong
// to the source, so `scratch` must never be cleared. Callers initialise it first, because it is
// returned untouched for a null pvarVal.
const VARIANT& Dereferenced(const VARIANT& v, VARIANT& scratch) noexcept {
    if (!(v.vt & VT_BYREF)) return v;
    if (v.vt == (VT_BYREF | VT_VARIANT)) return v.pvarVal ? *v.pvarVal : scratch;
    std::memset(&scratch, 0, sizeof scratch);
    const VARTYPE vt = v.vt & static_cast<VARTYPE>(~VT_BYREF);
    // The type is still VT_EMPTY at this point, so a null reference reads as an empty value.
    if (!v.byref) return scratch;
    scratch.vt = vt;
    switch (vt) {
        // The value members share the start of the union, so copying the bytes to llVal fills
        // whichever member `vt` names, and the earlier memset leaves the rest zero. The size must
        // match the type, or the copy would read past the caller's variable.
        case VT_I1: case VT_UI1: std::memcpy(&scratch.llVal, v.byref, 1); break;
        case VT_I2: case VT_UI2: case VT_BOOL: std::memcpy(&scratch.llVal, v.byref, 2); break;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR:
            std::memcpy(&scratch.llVal, v.byref, 4);
            break;
        case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
        case VT_DISPATCH: case VT_UNKNOWN:
            std::memcpy(&scratch.llVal, v.byref, 8);
            break;
        default:
            if (vt & VT_ARRAY) {
                std::memcpy(&scratch.llVal, v.byref, 8);
                break;
            }
            // Marks a type that cannot be followed; VariantCopyInd turns this into
            // DISP_E_BADVARTYPE.
            scratch.vt = VT_ERROR;
            break;
    }
    return scratch;
}

// `out` keeps its old value on failure. Null is a type mismatch, empty is 0 and true is -1.
HRESULT VariantToInt32(const VARIANT& v, int32_t& out) noexcept {
    int64_t value = 0;
    HRESULT hr = ToInteger(Read(v), INT32_MIN, INT32_MAX, value);
    if (SUCCEEDED(hr)) out = static_cast<int32_t>(value);
    return hr;
}

HRESULT VariantToInt64(const VARIANT& v, int64_t& out) noexcept {
    return ToInteger(Read(v), INT64_MIN, INT64_MAX, out);
}

HRESULT VariantToDouble(const VARIANT& v, double& out) noexcept {
    const Scalar s = Read(v);
    if (s.kind == Scalar::kText) {
        // A date text is a number of days too.
        if (ParseDateText(s.text, out)) return S_OK;
    }
    return ToDouble(s, out);
}

HRESULT VariantToBool(const VARIANT& v, bool& out) noexcept { return ToBool(Read(v), out); }

HRESULT VariantToText(const VARIANT& v, std::u16string& out) noexcept {
    return ToText(Read(v), out);
}

}  // namespace vexil::com

using namespace vexil::com;

extern "C" void VariantInit(VARIANT* v) {
    if (v) std::memset(v, 0, sizeof *v);
}

// Frees what the VARIANT owns and leaves it VT_EMPTY, so clearing it twice does no harm. It must
// have been initialised, since a random type would free a random pointer.
extern "C" HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_INVALIDARG;
    // A VT_BYREF value belongs to someone else, so only the pointer is forgotten.
    if (!(v->vt & VT_BYREF)) {
        // VT_ARRAY is a flag combined with the element type, so it is tested on its own and not as
        // a case of the switch.
        if (v->vt & VT_ARRAY) {
            HRESULT hr = SafeArrayDestroy(v->parray);
            // A locked array is not freed; the VARIANT keeps it and can be cleared again after
            // SafeArrayUnaccessData.
            if (FAILED(hr)) return hr;
        } else {
            switch (v->vt) {
                case VT_BSTR: SysFreeString(v->bstrVal); break;
                case VT_DISPATCH:
                case VT_UNKNOWN:
                    if (v->punkVal) v->punkVal->Release();
                    break;
                default: break;
            }
        }
    }
    std::memset(v, 0, sizeof *v);
    return S_OK;
}

extern "C" HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    // The new value is completed in `copy` before `dest` is cleared, so a failed allocation leaves
    // `dest` as it was. A VT_BYREF source is copied as the pointer, and both VARIANTs then refer
    // to the same variable.
    VARIANT copy = *src;
    if (!(src->vt & VT_BYREF)) {
        if (src->vt & VT_ARRAY) {
            // CopyByteArray copies only byte arrays of one dimension; for another array it gives
            // null, and `dest` stays unchanged.
            copy.parray = src->parray ? CopyByteArray(src->parray) : nullptr;
            if (src->parray && !copy.parray) return E_OUTOFMEMORY;
        } else if (src->vt == VT_BSTR) {
            if (src->bstrVal) {
                // The length is taken from the BSTR itself, so text after an embedded zero
                // character is copied too.
                copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
                if (!copy.bstrVal) return E_OUTOFMEMORY;
            }
        } else if (src->vt == VT_DISPATCH || src->vt == VT_UNKNOWN) {
            // VT_DISPATCH shares this pointer slot, and both VARIANTs now hold a reference of
            // their own.
            if (copy.punkVal) copy.punkVal->AddRef();
        }
    }
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

extern "C" HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (!dest || !src) return E_INVALIDARG;
    VARIANT scratch;
    VariantInit(&scratch);
    const VARIANT& value = Dereferenced(*src, scratch);
    // Out of a VT_BYREF source, VT_ERROR is the mark Dereferenced leaves for a type it cannot
    // follow. A source of VT_BYREF | VT_ERROR holds a real error code and is let through.
    if (value.vt == VT_ERROR && (src->vt & VT_BYREF) && src->vt != (VT_BYREF | VT_ERROR))
        return DISP_E_BADVARTYPE;
    VARIANT copy;
    VariantInit(&copy);
    // VariantCopy makes the copy independent of the source, which `value` may only borrow. `dest`
    // can be the same VARIANT as `src`, because it is cleared only afterwards.
    HRESULT hr = VariantCopy(&copy, &value);
    if (FAILED(hr)) return hr;
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

// The result is built in `out`, and `dest` is replaced only at the end. That keeps `dest`
// unchanged on failure and allows `dest` to be `src`: `s` and `from` still point into the source
// until the conversion is done.
extern "C" HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID, USHORT flags,
                                       VARTYPE vt) {
    if (!dest || !src) return E_INVALIDARG;
    VARIANT scratch;
    VariantInit(&scratch);
    const VARIANT& from = Dereferenced(*src, scratch);
    const Scalar s = Read(from);
    VARIANT out;
    VariantInit(&out);
    out.vt = vt;
    HRESULT hr = S_OK;
    int64_t i = 0;
    switch (vt) {
        case VT_EMPTY: break;
        case VT_NULL:
            if (s.kind != Scalar::kNull) hr = DISP_E_TYPEMISMATCH;
            break;
        case VT_I1: hr = ToInteger(s, INT8_MIN, INT8_MAX, i); out.cVal = static_cast<int8_t>(i); break;
        case VT_I2: hr = ToInteger(s, INT16_MIN, INT16_MAX, i); out.iVal = static_cast<int16_t>(i); break;
        case VT_I4:
        case VT_INT: hr = ToInteger(s, INT32_MIN, INT32_MAX, i); out.lVal = static_cast<int32_t>(i); break;
        case VT_I8: hr = ToInteger(s, INT64_MIN, INT64_MAX, i); out.llVal = i; break;
        case VT_UI1: hr = ToInteger(s, 0, UINT8_MAX, i); out.bVal = static_cast<uint8_t>(i); break;
        case VT_UI2: hr = ToInteger(s, 0, UINT16_MAX, i); out.uiVal = static_cast<uint16_t>(i); break;
        case VT_UI4:
        case VT_UINT: hr = ToInteger(s, 0, UINT32_MAX, i); out.ulVal = static_cast<uint32_t>(i); break;
        case VT_UI8:
            // ToInteger returns an int64_t and stops at INT64_MAX, so an unsigned source is taken
            // over directly to keep the upper half of the range.
            if (s.kind == Scalar::kUInt) {
                out.ullVal = s.u;
            } else {
                hr = ToInteger(s, 0, INT64_MAX, i);
                out.ullVal = static_cast<uint64_t>(i);
            }
            break;
        case VT_R4: {
            double d = 0;
            hr = ToDouble(s, d);
            // A finite double too large for a float is an overflow, while an infinite one passes
            // and stays infinite.
            if (SUCCEEDED(hr) && std::isfinite(d) && std::fabs(d) > FLT_MAX) hr = DISP_E_OVERFLOW;
            out.fltVal = static_cast<float>(d);
            break;
        }
        case VT_R8: hr = ToDouble(s, out.dblVal); break;
        case VT_DATE:
            if (s.kind == Scalar::kText && ParseDateText(s.text, out.date)) break;
            hr = ToDouble(s, out.date);
            if (SUCCEEDED(hr) && !std::isfinite(out.date)) hr = DISP_E_OVERFLOW;
            break;
        case VT_CY: {
            // Currency to currency stays an integer copy; through a double, large amounts would
            // lose their last digits.
            if (s.kind == Scalar::kCy) {
                out.cyVal.int64 = s.i;
                break;
            }
            double d = 0;
            hr = ToDouble(s, d);
            if (SUCCEEDED(hr)) {
                const double scaled = std::nearbyint(d * 10000.0);
                // The limit lies a little below 2^63, so the cast below cannot overflow. Written
                // with "!", the test also refuses NaN, for which the comparison is false.
                if (!(std::fabs(scaled) < 9.2e18)) hr = DISP_E_OVERFLOW;
                else out.cyVal.int64 = static_cast<int64_t>(scaled);
            }
            break;
        }
        case VT_BOOL: {
            bool b = false;
            hr = ToBool(s, b);
            out.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        }
        case VT_BSTR: {
            std::u16string text;
            if (s.kind == Scalar::kBool && !(flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))) {
                text = s.i ? u"True" : u"False";
            } else {
                hr = ToText(s, text);
            }
            if (SUCCEEDED(hr)) {
                out.bstrVal = NewBstr(text);
                if (!out.bstrVal) hr = E_OUTOFMEMORY;
            }
            break;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN:
            if (s.kind != Scalar::kObject) {
                hr = DISP_E_TYPEMISMATCH;
            } else if (!s.object) {
                out.punkVal = nullptr;
            } else if (vt == VT_UNKNOWN) {
                // QueryInterface gives `out` a reference of its own, which the caller's
                // VariantClear releases; the source keeps its own.
                hr = s.object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&out.punkVal));
            } else {
                hr = s.object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&out.pdispVal));
                if (FAILED(hr)) hr = DISP_E_TYPEMISMATCH;
            }
            break;
        default:
            // Arrays are only copied, and only when the type is exactly the same; no element type
            // is converted into another.
            if (vt == from.vt && (vt & VT_ARRAY)) {
                VariantInit(&out);
                hr = VariantCopy(&out, &from);
                break;
            }
            return DISP_E_BADVARTYPE;
    }
    // Read reports arrays as kOther as well, so VT_ARRAY targets are left out here; otherwise the
    // copy made above would be refused.
    if (s.kind == Scalar::kOther && vt != VT_EMPTY && !(vt & VT_ARRAY)) hr = DISP_E_TYPEMISMATCH;
    // Null converts only to null or empty.
    if (s.kind == Scalar::kNull && vt != VT_NULL && vt != VT_EMPTY) hr = DISP_E_TYPEMISMATCH;
    if (FAILED(hr)) {
        if (vt == VT_BSTR) SysFreeString(out.bstrVal);
        return hr;
    }
    VariantClear(dest);
    *dest = out;
    return S_OK;
}

extern "C" HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt) {
    return VariantChangeTypeEx(dest, src, LOCALE_NEUTRAL, flags, vt);
}
