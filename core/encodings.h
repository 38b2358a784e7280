// Text encodings: UTF-8 / UTF-16 / legacy code page conversions, code-point iterators, Base64,
// hexadecimal helpers, and XML / HTML escaping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marvane {

class CmvMemory;

// ---- Base64 (RFC 4648 alphabet, "=" padding, no line breaks) ---------------------------------
std::string Base64Encode(const void* bytes, int length);
int Base64EncodedLength(int byteCount);
// Decodes into `out` (resized to the decoded length). False only for a null text.
bool Base64Decode(const char* text, int length, CmvMemory& out);
bool Base64DecodeText(const char16_t* text, int length, CmvMemory& out);
bool LooksLikeBase64(const char* text, int length);
// A letter, digit, "+" or "/": a symbol of the Base64 alphabet.
inline bool IsBase64Symbol(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'+' || c == u'/';
}
// The Base64 part of a text (the whole text, or the data after "data:image...,"); `length` is
// updated; null with length 0 when there is none.
const char16_t* FindBase64ImageData(const char16_t* text, int& length);

// ---- UTF conversions
// -----------------------------------------------------------------------------
std::string Utf16ToUtf8(const char16_t* text, size_t length);
std::string Utf16ToUtf8(const std::u16string& text);
void Utf16ToUtf8(const char16_t* text, size_t length, std::string& out);
// The bytes of the UTF-8 form of UTF-16 text, and that form written to `out` (which has room
// for them); the end of what was written is returned. An unpaired surrogate throws as the
// code-point iterator does.
size_t Utf8LengthOf(const char16_t* text, size_t length);
char* WriteUtf8(const char16_t* text, size_t length, char* out);
std::u16string Utf8ToUtf16(const char* text);
std::u16string Utf8ToUtf16(const char* text, size_t length);
std::u16string Utf8ToUtf16(const std::string& text);
void Utf8ToUtf16(const char* text, size_t length, std::u16string& out);
// UTF-32 bytes (without their byte order mark) in the given byte order as UTF-16 into `out`; a
// value that is no Unicode scalar value (a surrogate, above U+10FFFF) becomes U+FFFD, and a
// last incomplete unit is dropped.
void Utf32ToUtf16(const void* bytes, size_t count, bool bigEndian, std::u16string& out);
// The byte order mark of UTF-32 at the start of the bytes: 1 little-endian (FF FE 00 00),
// 2 big-endian (00 00 FE FF), 0 none.
int Utf32MarkOf(const void* bytes, size_t count);

// The legacy ("ANSI") code page of the process. A negative length reads up to the NUL.
std::u16string MbsToUtf16(const char* text, int length = -1);
void MbsToUtf16(const char* text, int length, std::u16string& out);
std::string Utf16ToMbs(const char16_t* text, int length = -1);
void Utf16ToMbs(const char16_t* text, int length, std::string& out);
// Fills `out` with the bytes and a terminating 0 byte.
void Utf16ToMbs(const char16_t* text, int length, CmvMemory& out);

// Each unit cut to its low byte; a length of 0 or less reads up to the NUL.
std::string Utf16ToAsciiN(const char16_t* text, int length);
void Utf16ToAsciiN(const char16_t* text, int n, std::string& out);

// ---- Code-point iterators
// ------------------------------------------------------------------------ Units consumed (1 or 2);
// 0 for a null pointer. `length` bounds how far the step may read.
int IteratorUtf16ToUtf32(const char16_t* text, uint32_t& codePoint);
// The step from a surrogate (and the null and empty cases): the pair's code point, or the
// exception for an unpaired one.
int IteratorSurrogateToUtf32(const char16_t* text, size_t length, uint32_t& codePoint);
inline int IteratorUtf16ToUtf32(const char16_t* text, size_t length, uint32_t& codePoint) {
    if (text && length != 0 && (text[0] < 0xD800 || text[0] > 0xDFFF)) {
        codePoint = text[0];
        return 1;
    }
    return IteratorSurrogateToUtf32(text, length, codePoint);
}
// Units produced (1 or 2); writes only when `out` is given.
int IteratorUtf32ToUtf16(uint32_t codePoint, char16_t* out = nullptr);
// Bytes produced (1 to 6); writes only when `out` is given.
int IteratorUtf32ToUtf8(uint32_t codePoint, char* out = nullptr);
// Decodes one UTF-8 sequence and encodes it as UTF-16 at once. Returns bytes consumed.
int IteratorUtf8ToUtf32(const char* text, char16_t out[2], int& units);
int IteratorUtf8ToUtf32(const char* text, size_t length, char16_t out[2], int& units);

// ---- Unpaired surrogates
// The position of the first unit that is a surrogate without its partner (a low surrogate not
// preceded by a high one, a high surrogate not followed by a low one); npos when there is none.
size_t FindUnpairedSurrogate(std::u16string_view text);
// Replaces every unpaired surrogate with U+FFFD; the number of units replaced.
size_t ReplaceUnpairedSurrogates(std::u16string& text);
size_t ReplaceUnpairedSurrogates(char16_t* text, size_t length);

// ---- Checks and hexadecimal helpers
// --------------------------------------------------------------
bool IsValidUtf8(const void* bytes, size_t length);
// The two upper-case hexadecimal digits of each byte value, "00" to "FF".
struct HexDigitPairs {
    char digits[512];
};
constexpr HexDigitPairs MakeHexDigitPairs() {
    HexDigitPairs pairs{};
    for (int b = 0; b < 256; ++b) {
        pairs.digits[2 * b] = "0123456789ABCDEF"[b >> 4];
        pairs.digits[2 * b + 1] = "0123456789ABCDEF"[b & 0xF];
    }
    return pairs;
}
inline constexpr HexDigitPairs kHexDigitPairs = MakeHexDigitPairs();

// Two upper-case hexadecimal digits.
inline void ByteToHexChars(uint8_t byte, char out[2]) {
    out[0] = kHexDigitPairs.digits[2 * byte];
    out[1] = kHexDigitPairs.digits[2 * byte + 1];
}
int HexCharValue(char c);
int HexDigitValue(char16_t c);
int DecimalDigitValue(char16_t c);

// ---- XML and HTML escaping
// -----------------------------------------------------------------------
bool ContainsAmpersand(const char16_t* text);
std::u16string DecodeXmlEntities(const char16_t* text);
bool NeedsXmlEscape(const char16_t* text, int length);
std::u16string EscapeXmlText(const char16_t* text, int length);
bool IsXmlName(const char16_t* text);
bool NeedsHtmlEscape(const char16_t* text, int length);
std::u16string EscapeHtmlText(const char16_t* text, int length);

}  // namespace marvane
