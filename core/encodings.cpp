/*
 * Converts text and bytes between Base64, UTF-8, UTF-16, UTF-32 and the legacy code page, and
 * escapes or decodes XML and HTML entities. The code-point iterators handle one character at a
 * time and throw CmvException on malformed input; the whole-text converters take the common forms
 * inline and fall back on them for the rest. Converters that fill a string mostly build a local
 * result and swap it in last, so a throw leaves the caller's text as it was. The checks and the
 * UTF-32 reader do not throw on bad data: they return a result or put U+FFFD in its place.
 */
#include "core/encodings.h"

#include <bit>
#include <climits>
#include <cstring>

#include "core/exceptions.h"
#include "core/memory.h"
#include "core/strings.h"
#include "platform/codepage.h"

namespace marvane {

// ---------------------------------------------------------------------------------------------
// Base64

namespace {

// The position of a symbol is its six-bit value, so this order and the ranges in B64Value must
// stay in step.
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives the six-bit value of a symbol, or -1 for everything else. The padding sign '=' also gives
// -1, which is how the decoder comes to skip it.
int B64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsB64Symbol(unsigned char c) {
    return B64Value(c) >= 0;
}

// One pass of the decoder: counts the bytes, and writes them when `out` is given.
size_t B64DecodePass(const unsigned char* p, size_t n, unsigned char* out) {
    // The counting pass and the writing pass must run the same steps, because Base64Decode sizes
    // its buffer from the first and fills it with the second. A zero byte where a new group would
    // start ends the text.
    size_t i = 0, written = 0;
    while (i < n && p[i] != 0) {
        uint32_t bits = 0;
        int k = 0;
        while (k < 4 && i < n) {
            int v = B64Value(p[i++]);
            // Line breaks, spaces and padding are passed over without using up one of the four
            // places of the group.
            if (v < 0) continue;
            bits = (bits << 6) | static_cast<uint32_t>(v);
            ++k;
        }
        // A short last group still gives its whole bytes: two symbols hold 12 bits and give one
        // byte, three give two, and a single symbol gives none. For "TQ==" the values 19 and 16
        // make 0x4D0, the shift by 12 makes 0x4D0000, and the top byte is 0x4D, 'M'.
        int bytes = k * 6 / 8;
        bits <<= 6 * (4 - k);  // align to 24 bits
        for (int b = 0; b < bytes; ++b) {
            if (out) out[written] = static_cast<unsigned char>((bits >> (16 - 8 * b)) & 0xFF);
            ++written;
        }
    }
    return written;
}

}  // namespace

int Base64EncodedLength(int n) {
    if (n <= 0) return 0;
    // Each started group of three bytes takes four symbols: 4 bytes give (4 + 2) / 3 = 2 groups,
    // so 8 symbols. The sum is made in 64 bits so that adding 2 cannot overflow an int.
    return static_cast<int>(4 * ((static_cast<int64_t>(n) + 2) / 3));
}

std::string Base64Encode(const void* bytes, int length) {
    std::string out;
    if (length <= 0 || !bytes) return out;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    out.reserve(static_cast<size_t>(Base64EncodedLength(length)));
    int i = 0;
    // Whole groups only; the one or two bytes left over are handled after the loop, where i still
    // points at the first of them.
    for (; i + 3 <= length; i += 3) {
        unsigned b0 = p[i], b1 = p[i + 1], b2 = p[i + 2];
        out.push_back(kB64[b0 >> 2]);
        out.push_back(kB64[((b0 << 4) & 0x3F) | (b1 >> 4)]);
        out.push_back(kB64[((b1 << 2) & 0x3F) | (b2 >> 6)]);
        out.push_back(kB64[b2 & 0x3F]);
    }
    // One byte fills two symbols, the second padded with zero bits: 0x4D gives 19 and 16, so
    // "TQ==".
    if (length - i == 1) {
        unsigned b0 = p[i];
        out.push_back(kB64[b0 >> 2]);
        out.push_back(kB64[(b0 << 4) & 0x3F]);
        out.append("==");
    } else if (length - i == 2) {
        unsigned b0 = p[i], b1 = p[i + 1];
        out.push_back(kB64[b0 >> 2]);
        out.push_back(kB64[((b0 << 4) & 0x3F) | (b1 >> 4)]);
        out.push_back(kB64[(b1 << 2) & 0x3F]);
        out.push_back('=');
    }
    return out;
}

bool Base64Decode(const char* text, int length, CmvMemory& out) {
    if (!text) return false;
    // A negative length means the text is zero-terminated and is measured here.
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    size_t count = B64DecodePass(p, n, nullptr);
    // Text without a single decodable byte counts as success with an empty result; only a null
    // text returns false.
    if (count == 0) {
        out.Free();
        return true;
    }
    // The bytes go into a separate buffer of exactly the counted size, and its ownership passes to
    // `out` at the end. Until then `out` is untouched.
    CmvMemory result(static_cast<int32_t>(count));
    B64DecodePass(p, n, result.data());
    out.Attach(result.Detach(), static_cast<int32_t>(count));
    return true;
}

bool Base64DecodeText(const char16_t* text, int length, CmvMemory& out) {
    if (!text) return false;
    // Unlike Base64Decode, a negative length is not measured here: zero and below both give an
    // empty result. It must be caught before the length is used as a string size.
    if (length <= 0) {
        out.Free();
        return true;
    }
    std::string narrow(static_cast<size_t>(length), '\0');
    for (int i = 0; i < length; ++i) narrow[static_cast<size_t>(i)] = static_cast<char>(text[i]);
    return Base64Decode(narrow.data(), length, out);
}

bool LooksLikeBase64(const char* text, int length) {
    if (!text || length < 2) return false;
    // Only a sample is tested: up to 64 leading characters, then the last two, where '=' is
    // allowed as well. Text between them is not looked at, so true is a guess and not a proof that
    // the whole decodes.
    int head = length - 1 < 64 ? length - 1 : 64;
    for (int i = 0; i < head; ++i)
        if (!IsB64Symbol(static_cast<unsigned char>(text[i]))) return false;
    for (int i = length - 2; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!IsB64Symbol(c) && c != '=') return false;
    }
    return true;
}

// Returns a pointer into the caller's text, not a copy, and sets `length` to the units from there
// on. Plain Base64 comes back unchanged; a data URI is cut after its comma. When neither form
// fits, the result is null and `length` is 0.
const char16_t* FindBase64ImageData(const char16_t* text, int& length) {
    if (text && length >= 2) {
        int head = length - 1 < 64 ? length - 1 : 64;
        bool ok = true;
        for (int i = 0; i < head && ok; ++i)
            ok = IsB64Symbol(static_cast<unsigned char>(text[i] & 0xFF));
        for (int i = length - 2; i < length && ok; ++i)
            ok = IsB64Symbol(static_cast<unsigned char>(text[i] & 0xFF)) || text[i] == u'=';
        if (ok) return text;
    }
    // The colon in "data:image" already fails the test above, so a URI always gets here. The comma
    // must lie at index 10 to 29: in "data:image/png;base64,TQ==" it is at 21, and the length goes
    // from 26 to 26 - 21 - 1 = 4.
    if (text && length >= 10 && StrCompareAsciiNoCaseN(text, "data:image", 10) == 0) {
        for (int i = 10; i < 30 && i < length; ++i) {
            if (text[i] == u',') {
                length = length - i - 1;
                return text + i + 1;
            }
        }
    }
    length = 0;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Code-point iterators

int IteratorUtf16ToUtf32(const char16_t* text, uint32_t& codePoint) {
    return IteratorUtf16ToUtf32(text, SIZE_MAX, codePoint);
}

// Returns the number of units read: 1 for an ordinary unit, 2 for a pair, and 0 for null or empty
// text, when `codePoint` is left unset. A high surrogate cut off by the end raises kErrMessage,
// while a wrong order of surrogates raises kErrFunction, so a caller can tell the two apart.
int IteratorSurrogateToUtf32(const char16_t* text, size_t length, uint32_t& codePoint) {
    if (!text || length == 0) return 0;
    char16_t hi = text[0];
    if (hi < 0xD800 || hi > 0xDFFF) {
        codePoint = hi;
        return 1;
    }
    if (hi >= 0xDC00) throw CmvException(kErrFunction, u"IteratorUtf16ToUtf32");
    if (length < 2) throw CmvException(kErrMessage, u"Utf16ToUtf8");
    char16_t lo = text[1];
    if (lo < 0xDC00 || lo > 0xDFFF) throw CmvException(kErrFunction, u"IteratorUtf16ToUtf32");
    // Each half carries ten bits: D83D gives 0x3D and DE00 gives 0x200, joined to 0xF600, and
    // adding 0x10000 makes U+1F600.
    codePoint = ((static_cast<uint32_t>(hi & 0x3FF) << 10) | (lo & 0x3FF)) + 0x10000;
    return 2;
}

// Returns the number of units needed and writes them when `out` is given, so null can be used to
// measure. A value in the surrogate range is passed on as a single unit; callers that must not
// produce one have to test for it first.
int IteratorUtf32ToUtf16(uint32_t cp, char16_t* out) {
    if (cp <= 0xFFFF) {
        if (out) out[0] = static_cast<char16_t>(cp);
        return 1;
    }
    if (cp > 0x10FFFF) throw CmvException(kErrFunction, u"IteratorUtf32ToUtf16");
    if (out) {
        // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same step: for
        // U+1F600, 0xD7C0 + 0x7D = 0xD83D, and the low ten bits 0x200 give 0xDE00.
        out[0] = static_cast<char16_t>(0xD7C0 + (cp >> 10));
        out[1] = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
    return 2;
}

int IteratorUtf32ToUtf8(uint32_t cp, char* out) {
    // Six bytes hold at most 31 bits, so larger values have no form here. Values above U+10FFFF
    // are still encoded, in four to six bytes.
    if (cp >= 0x80000000u) throw CmvException(kErrFunction, u"IteratorUtf32ToUtf8");
    static const uint32_t kThresholds[] = {0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    static const unsigned char kLead[] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    // The length is one more than the number of thresholds reached: 0x20AC reaches 0x80 and 0x800,
    // so it takes three bytes.
    int len = 1;
    for (uint32_t t : kThresholds)
        if (cp >= t) ++len;
    if (out) {
        // Filled from the back, because each step takes the lowest six bits; what is left then
        // fits beside the lead mark. 0x20AC gives AC, then 82, then E2.
        for (int i = len - 1; i > 0; --i) {
            out[i] = static_cast<char>(0x80 | (cp & 0x3F));
            cp >>= 6;
        }
        out[0] = static_cast<char>(kLead[len - 1] | cp);
    }
    return len;
}

int IteratorUtf8ToUtf32(const char* text, char16_t out[2], int& units) {
    // With no known length the cut-off test cannot fire. In a zero-terminated text a cut-off
    // sequence is stopped by the terminator instead, which is not a continuation byte.
    return IteratorUtf8ToUtf32(text, SIZE_MAX, out, units);
}

// Returns the bytes read and sets `units` to the one or two UTF-16 units written to `out`. Null or
// empty text gives 0 for both.
int IteratorUtf8ToUtf32(const char* text, size_t length, char16_t out[2], int& units) {
    units = 0;
    if (!text || length == 0) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    unsigned char lead = p[0];
    uint32_t cp;
    int len;
    if (lead < 0x80) {
        cp = lead;
        len = 1;
    } else {
        if (lead < 0xC0 || lead > 0xFD) throw CmvException(kErrFunction, u"IteratorUtf8ToUtf32");
        if (lead < 0xE0)
            len = 2, cp = lead & 0x1F;
        else if (lead < 0xF0)
            len = 3, cp = lead & 0x0F;
        else if (lead < 0xF8)
            len = 4, cp = lead & 0x07;
        else if (lead < 0xFC)
            len = 5, cp = lead & 0x03;
        else
            len = 6, cp = lead & 0x01;
        // Tested before any following byte is read, so the loop below stays within `length`. The
        // separate kErrMessage marks text that merely ends too early.
        if (static_cast<size_t>(len) > length) throw CmvException(kErrMessage, u"Utf8ToUtf16");
        for (int i = 1; i < len; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF)
                throw CmvException(kErrFunction, u"IteratorUtf8ToUtf32");
            cp = (cp << 6) | (p[i] & 0x3F);
        }
    }
    // Five- and six-byte forms are read as well, but a value above U+10FFFF is refused by this
    // call, which throws.
    units = IteratorUtf32ToUtf16(cp, out);
    return len;
}

// ---------------------------------------------------------------------------------------------
// Whole-text conversions

size_t Utf8LengthOf(const char16_t* text, size_t length) {
    // These branches must match those of WriteUtf8 exactly, since Utf16ToUtf8 allocates this many
    // bytes and WriteUtf8 checks no bounds. A surrogate pair uses up two units and counts four
    // bytes; an unpaired one throws.
    size_t bytes = 0;
    for (size_t i = 0; i < length;) {
        const char16_t c = text[i];
        if (c < 0x80) {
            ++bytes;
            ++i;
        } else if (c < 0x800) {
            bytes += 2;
            ++i;
        } else if (c < 0xD800 || c > 0xDFFF) {
            bytes += 3;
            ++i;
        } else {
            uint32_t cp = 0;
            i += static_cast<size_t>(IteratorSurrogateToUtf32(text + i, length - i, cp));
            bytes += 4;
        }
    }
    return bytes;
}

char* WriteUtf8(const char16_t* text, size_t length, char* out) {
    // Writes no terminating zero and returns the position after the last byte. The caller must
    // provide at least Utf8LengthOf bytes.
    for (size_t i = 0; i < length;) {
        const char16_t c = text[i];
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
            ++i;
        } else if (c < 0x800) {
            *out++ = static_cast<char>(0xC0 | (c >> 6));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
            ++i;
        } else if (c < 0xD800 || c > 0xDFFF) {
            *out++ = static_cast<char>(0xE0 | (c >> 12));
            *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (c & 0x3F));
            ++i;
        } else {
            uint32_t cp = 0;
            i += static_cast<size_t>(IteratorSurrogateToUtf32(text + i, length - i, cp));
            *out++ = static_cast<char>(0xF0 | (cp >> 18));
            *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

void Utf16ToUtf8(const char16_t* text, size_t length, std::string& out) {
    std::string result;
    if (text && length > 0) {
        // Measured first (which also finds an unpaired surrogate before anything is made).
        result.resize(Utf8LengthOf(text, length));
        WriteUtf8(text, length, result.data());
    }
    out.swap(result);
}

std::string Utf16ToUtf8(const char16_t* text, size_t length) {
    std::string s;
    Utf16ToUtf8(text, length, s);
    return s;
}

std::string Utf16ToUtf8(const std::u16string& text) {
    return Utf16ToUtf8(text.data(), text.size());
}

void Utf8ToUtf16(const char* text, size_t length, std::u16string& out) {
    std::u16string result;
    if (text) {
        // The result is written in place. Each form that decodes gives one unit for its lead
        // byte, two for a lead of four bytes or more: counting them bounds the length (exact
        // for a well-made text), and the result is cut to its length at the end. ASCII bytes
        // are copied as they are.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        size_t bound = 0;
        for (size_t k = 0; k < length; ++k)
            bound += static_cast<size_t>((p[k] & 0xC0) != 0x80) + static_cast<size_t>(p[k] >= 0xF0);
        // A stray continuation byte is not counted in the bound, but it makes the iterator throw
        // before anything is written for it, so the writes below stay within the buffer.
        result.resize(bound);
        char16_t* const begin = result.data();
        char16_t* d = begin;
        size_t i = 0;
        while (i < length) {
            const unsigned char c = p[i];
            if (c < 0x80) {
                *d++ = c;
                ++i;
                continue;
            }
            // The two- and three-byte forms, well made, inline; the others (and every fault)
            // through the iterator.
            if (c >= 0xE0 && c < 0xF0 && length - i >= 3 && (p[i + 1] & 0xC0) == 0x80 &&
                (p[i + 2] & 0xC0) == 0x80) {
                *d++ = static_cast<char16_t>(((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) |
                                             (p[i + 2] & 0x3F));
                i += 3;
                continue;
            }
            if (c >= 0xC0 && c < 0xE0 && length - i >= 2 && (p[i + 1] & 0xC0) == 0x80) {
                *d++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[i + 1] & 0x3F));
                i += 2;
                continue;
            }
            char16_t buf[2];
            int units = 0;
            i += static_cast<size_t>(IteratorUtf8ToUtf32(text + i, length - i, buf, units));
            for (int u = 0; u < units; ++u) *d++ = buf[u];
        }
        result.resize(static_cast<size_t>(d - begin));
    }
    out.swap(result);
}

std::u16string Utf8ToUtf16(const char* text, size_t length) {
    std::u16string s;
    Utf8ToUtf16(text, length, s);
    return s;
}

std::u16string Utf8ToUtf16(const char* text) {
    return Utf8ToUtf16(text, text ? std::strlen(text) : 0);
}

std::u16string Utf8ToUtf16(const std::string& text) {
    return Utf8ToUtf16(text.data(), text.size());
}

void MbsToUtf16(const char* text, int length, std::u16string& out) {
    if (!text) {
        out.clear();
        return;
    }
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    // Texts of INT_MAX / 2 bytes or more are refused before the conversion starts. The result
    // depends on the legacy code page in force at the time of the call.
    if (n >= static_cast<size_t>(INT_MAX) / 2) throw CmvException(kErrFunction, u"MbsToUtf16");
    std::u16string result;
    if (!vexil::platform::CodePageToUtf16(vexil::platform::GetLegacyCodePage(),
                                          std::string_view(text, n), result))
        throw CmvException(kErrFunction, u"MbsToUtf16");
    out.swap(result);
}

std::u16string MbsToUtf16(const char* text, int length) {
    std::u16string s;
    MbsToUtf16(text, length, s);
    return s;
}

void Utf16ToMbs(const char16_t* text, int length, std::string& out) {
    if (!text) {
        out.clear();
        return;
    }
    // A negative length means zero-terminated; zero is a real length and gives empty text. The
    // size limit is half that of MbsToUtf16.
    size_t n = length < 0 ? StrLength(text) : static_cast<size_t>(length);
    if (n >= static_cast<size_t>(INT_MAX) / 4) throw CmvException(kErrFunction, u"Utf16ToMbs");
    std::string result;
    if (!vexil::platform::Utf16ToCodePage(vexil::platform::GetLegacyCodePage(),
                                          std::u16string_view(text, n), result))
        throw CmvException(kErrFunction, u"Utf16ToMbs");
    out.swap(result);
}

std::string Utf16ToMbs(const char16_t* text, int length) {
    std::string s;
    Utf16ToMbs(text, length, s);
    return s;
}

void Utf16ToMbs(const char16_t* text, int length, CmvMemory& out) {
    if (!text) {
        // Null text still leaves a readable, zero-filled buffer of two bytes instead of an empty
        // one.
        out.SetSize(2);
        std::memset(out.buffer, 0, 2);
        return;
    }
    std::string bytes = Utf16ToMbs(text, length);
    // The terminating zero is copied and counted in the size, so a three-byte text takes 4.
    out.SetSize(static_cast<int32_t>(bytes.size() + 1));
    std::memcpy(out.buffer, bytes.c_str(), bytes.size() + 1);
}

std::string Utf16ToAsciiN(const char16_t* text, int length) {
    std::string s;
    if (!text) return s;
    // Zero as well as a negative length means "measure the text" here, while the overload below
    // takes `n` literally and gives empty text for zero. Both keep only the low byte of each unit.
    size_t n = length > 0 ? static_cast<size_t>(length) : StrLength(text);
    s.resize(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(text[i] & 0xFF);
    return s;
}

void Utf16ToAsciiN(const char16_t* text, int n, std::string& out) {
    out.clear();
    for (int i = 0; text && i < n; ++i) out.push_back(static_cast<char>(text[i] & 0xFF));
}

// ---------------------------------------------------------------------------------------------
// Checks and hexadecimal helpers

// ---------------------------------------------------------------------------------------------
// Unpaired surrogates

namespace {

inline bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// From position i: the first unpaired surrogate, or npos.
size_t NextUnpairedSurrogate(std::u16string_view text, size_t i) {
    // The start must not fall inside a pair, or its low half would be reported as unpaired. For
    // D83D DE00 DC00 the pair is stepped over and index 2 is returned.
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsHighSurrogate(c)) {
            if (i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
                ++i;
                continue;
            }
            return i;
        }
        if (IsLowSurrogate(c)) return i;
    }
    return std::u16string_view::npos;
}

}  // namespace

void Utf32ToUtf16(const void* bytes, size_t count, bool bigEndian, std::u16string& out) {
    // `out` is emptied first, so `bytes` must not point into it. One to three bytes left at the
    // end are ignored, and a leading byte order mark is converted like any other character.
    out.clear();
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    if (!p) return;
    out.reserve(count / 4);
    for (size_t i = 0; i + 4 <= count; i += 4) {
        const uint32_t cp = bigEndian ? uint32_t{p[i]} << 24 | uint32_t{p[i + 1]} << 16 |
                                            uint32_t{p[i + 2]} << 8 | p[i + 3]
                                      : uint32_t{p[i + 3]} << 24 | uint32_t{p[i + 2]} << 16 |
                                            uint32_t{p[i + 1]} << 8 | p[i];
        char16_t units[2];
        // Surrogate values and values above U+10FFFF become U+FFFD, so the call below has no
        // reason to throw.
        const bool scalar = cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        const int n = IteratorUtf32ToUtf16(scalar ? cp : 0xFFFD, units);
        out.append(units, static_cast<size_t>(n));
    }
}

// Returns 1 for a little-endian mark, 2 for a big-endian one and 0 for none. All four bytes are
// needed, because FF FE alone is also the UTF-16 little-endian mark.
int Utf32MarkOf(const void* bytes, size_t count) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    if (!p || count < 4) return 0;
    if (p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0) return 1;
    if (p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF) return 2;
    return 0;
}

size_t FindUnpairedSurrogate(std::u16string_view text) {
    return NextUnpairedSurrogate(text, 0);
}

size_t ReplaceUnpairedSurrogates(char16_t* text, size_t length) {
    const std::u16string_view view(text, length);
    size_t count = 0;
    // The view shares memory with `text`. Searching on from i + 1 is sound because an unpaired
    // high surrogate is by definition not followed by a low one, so no pair is split. The length
    // never changes.
    for (size_t i = NextUnpairedSurrogate(view, 0); i != std::u16string::npos;
         i = NextUnpairedSurrogate(view, i + 1)) {
        text[i] = u'\uFFFD';
        ++count;
    }
    return count;
}

size_t ReplaceUnpairedSurrogates(std::u16string& text) {
    return ReplaceUnpairedSurrogates(text.data(), text.size());
}

bool IsValidUtf8(const void* bytes, size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        unsigned char c = p[i];
        if (c < 0x80) {
            // The ASCII bytes from here, up to eight at a time.
            if (std::endian::native == std::endian::little && length - i >= 8) {
                uint64_t word;
                std::memcpy(&word, p + i, 8);
                // In a little-endian word the first byte holds the lowest bits, so the zeros below
                // the first set high bit tell how many ASCII bytes come before it. With C3 as
                // third byte the bit is 23, and 23 / 8 = 2 bytes are skipped. The step is at least
                // 1, since p[i] is ASCII.
                const uint64_t high = word & 0x8080808080808080ull;
                i += high == 0 ? 8 : static_cast<size_t>(std::countr_zero(high) / 8);
            } else {
                ++i;
            }
            continue;
        }
        // Taken only when all three bytes are present; a sequence cut off by the end goes through
        // the general path, which accepts it.
        if (c >= 0xE0 && c < 0xF0 && length - i >= 3) {  // the common three-byte form
            if ((p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80) return false;
            i += 3;
            continue;
        }
        int follow;
        if (c < 0x80)
            follow = 0;
        else if (c < 0xC0)
            return false;
        else if (c < 0xE0)
            follow = 1;
        else if (c < 0xF0)
            follow = 2;
        else if (c < 0xF5)
            follow = 3;
        else
            return false;
        // After the loop a four-byte form has moved i four past its lead, so p[i - 3] is the byte
        // after the lead. F4 8F leads up to U+10FFFF; F4 90 would start at 0x110000 and is
        // refused.
        ++i;
        for (int k = 0; k < follow; ++k, ++i) {
            if (i >= length) return true;  // cut off by the end of the buffer
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        }
        // four-byte forms must stay within U+10FFFF
        if (follow == 3 && (c == 0xF4 && p[i - 3] > 0x8F)) return false;
    }
    return true;
}

int HexCharValue(char c) {
    // Nothing is checked: the caller must pass 0-9 or A-F. 'A' is 65, and 65 - 55 = 10.
    return c < ':' ? c - '0' : c - 55;
}

int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

int DecimalDigitValue(char16_t c) {
    return (c >= u'0' && c <= u'9') ? c - u'0' : -1;
}

// ---------------------------------------------------------------------------------------------
// XML and HTML escaping

bool ContainsAmpersand(const char16_t* text) {
    return StrFindChar(text, u'&') != nullptr;
}

// Decodes in one pass and does not scan its own output again, so "&amp;lt;" becomes "&lt;" and not
// "<". An ampersand that starts no known name or number throws, with the rest of the text as the
// message.
std::u16string DecodeXmlEntities(const char16_t* text) {
    std::u16string out;
    if (!text) return out;
    // The names carry their semicolon, so a match also proves that the entity is closed, and
    // "&ampx" does not match.
    struct Named {
        const char* name;
        char16_t value;
    };
    static const Named kNamed[] = {
        {"amp;", u'&'}, {"lt;", u'<'}, {"gt;", u'>'}, {"apos;", u'\''}, {"quot;", u'"'}};
    const char16_t* p = text;
    while (*p) {
        if (*p != u'&') {
            const char16_t* start = p;
            while (*p && *p != u'&') ++p;
            out.append(start, static_cast<size_t>(p - start));
            continue;
        }
        const char16_t* amp = p;
        bool done = false;
        for (const auto& n : kNamed) {
            size_t len = std::strlen(n.name);
            // stops at the first differing unit, so a text shorter than the name is safe
            if (StrCompareAsciiN(amp + 1, n.name, len) == 0) {
                out.push_back(n.value);
                p = amp + 1 + len;
                done = true;
                break;
            }
        }
        if (done) continue;
        if (amp[1] != u'#') throw CmvException(kErrXml, std::u16string(amp));
        const char16_t* hash = amp + 1;
        const char16_t* q = hash + 1;
        bool hex = *q == u'x';
        if (hex) ++q;
        int maxDigits = hex ? 4 : 6;
        uint16_t value = 0;
        int digits = 0;
        for (;;) {
            // A semicolon ends the number only after a digit, so "&#;" throws. The terminating
            // zero is not a digit either, which keeps the loop inside the text. "&#x41;" runs 4,
            // then 4 * 16 + 1 = 65, 'A'.
            if (*q == u';' && digits > 0) break;
            int d = hex ? HexDigitValue(*q) : DecimalDigitValue(*q);
            if (d < 0 || digits >= maxDigits) throw CmvException(kErrXml, std::u16string(hash));
            value = static_cast<uint16_t>(value * (hex ? 16 : 10) + d);
            ++digits;
            ++q;
        }
        if (value == 0) throw CmvException(kErrXml, std::u16string(hex ? hash : amp));
        out.push_back(static_cast<char16_t>(value));
        p = q + 1;
    }
    return out;
}

namespace {
// `map` returns the ASCII replacement of a unit, or null to keep it. Kept units are copied in
// runs: for "a<b" the run "a" and "&lt;" are added at index 1, runStart moves to 2, and the last
// append adds "b".
template <class Map>
std::u16string EscapeImpl(const char16_t* text, int length, Map map) {
    std::u16string out;
    if (!text || length <= 0) return out;
    out.reserve(static_cast<size_t>(length) + 16);
    int runStart = 0;
    for (int i = 0; i < length; ++i) {
        const char* rep = map(text[i]);
        if (!rep) continue;
        out.append(text + runStart, static_cast<size_t>(i - runStart));
        AppendAscii(out, rep);
        runStart = i + 1;
    }
    out.append(text + runStart, static_cast<size_t>(length - runStart));
    return out;
}

// The apostrophe is left alone, though DecodeXmlEntities reads "&apos;", so escaped attribute
// values need double quotes around them.
const char* XmlEntity(char16_t c) {
    switch (c) {
        case u'"':
            return "&quot;";
        case u'&':
            return "&amp;";
        case u'<':
            return "&lt;";
        case u'>':
            return "&gt;";
        default:
            return nullptr;
    }
}

const char* HtmlEntity(char16_t c) {
    // Every plain space becomes a no-break space entity, not only repeated ones; the other units
    // follow the XML rules.
    return c == u' ' ? "&nbsp;" : XmlEntity(c);
}
}  // namespace

bool NeedsXmlEscape(const char16_t* text, int length) {
    // Uses the same table as EscapeXmlText, so false means that escaping would return the text
    // unchanged. Null text gives false.
    for (int i = 0; text && i < length; ++i)
        if (XmlEntity(text[i])) return true;
    return false;
}

std::u16string EscapeXmlText(const char16_t* text, int length) {
    return EscapeImpl(text, length, XmlEntity);
}

bool IsXmlName(const char16_t* text) {
    if (!text) return false;
    // Empty text counts as a name, null does not.
    if (!*text) return true;
    if ((*text >= u'0' && *text <= u'9') || *text == u'-' || *text == u'.') return false;
    for (const char16_t* p = text; *p; ++p) {
        char16_t c = *p;
        // Narrower than XML in places and wider in others: a colon is refused, while every unit
        // above U+00C0 is accepted, surrogates included, without looking at pairs.
        bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                  (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.' || c == 0xB7 ||
                  c > 0xC0;
        if (!ok) return false;
    }
    return true;
}

bool NeedsHtmlEscape(const char16_t* text, int length) {
    for (int i = 0; text && i < length; ++i)
        if (HtmlEntity(text[i])) return true;
    return false;
}

std::u16string EscapeHtmlText(const char16_t* text, int length) {
    return EscapeImpl(text, length, HtmlEntity);
}

}  // namespace marvane
