// Reading a request: its option values (members of the request object's top level), the
// pieces of a WebSocket message, and the texts of start commands.
//
// Option values are read from members that are JSON atoms; an object or array counts as absent.
//   text:    the atom's text;
//   boolean: false exactly for the texts "false" and "0", true for any other text;
//   integer: an optional "-" and the decimal digits at the start (no digits: 0; saturating);
//   number:  the C library's text-to-number conversion (nothing readable: 0);
//   word:    the first entry of a table equal to the text (exact case), else the digits of a
//            text made only of digits, else the default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace marvane {
class CmvJsonObjectNode;
}

namespace vexil::webhost {

struct OptionWord {
    const char16_t* word;
    int32_t value;
};

bool HasOption(const marvane::CmvJsonObjectNode& request, const char16_t* key);
std::u16string ReadTextOption(const marvane::CmvJsonObjectNode& request, const char16_t* key,
                              const std::u16string& fallback = {});
bool ReadBoolOption(const marvane::CmvJsonObjectNode& request, const char16_t* key, bool fallback);
int32_t ReadIntOption(const marvane::CmvJsonObjectNode& request, const char16_t* key,
                      int32_t fallback);
double ReadNumberOption(const marvane::CmvJsonObjectNode& request, const char16_t* key,
                        double fallback);
int32_t ParseLeadingInt(std::u16string_view text);
int32_t LookupOptionWord(std::u16string_view text, const OptionWord* table, size_t count,
                         int32_t fallback);

// Tab, line feed, carriage return and blank.
size_t SkipWhiteSpace(std::u16string_view text, size_t pos);
// The position behind the JSON object that begins at `pos` ("{"), braces and brackets balanced
// and strings with their escapes respected; npos when it does not end within the text.
size_t FindJsonObjectEnd(std::u16string_view text, size_t pos);
// The same for an array at `pos` ("["), and for either.
size_t FindJsonArrayEnd(std::u16string_view text, size_t pos);
size_t FindJsonContainerEnd(std::u16string_view text, size_t pos);

// The URL payload's decoding: "%" and two hexadecimal digits give a byte, every other
// character its UTF-8 bytes, the bytes read as UTF-8 (invalid sequences U+FFFD, a decoded zero
// byte ends the text). An escape may start at most three characters before the end ("%4" at
// the end stays as it is). A text without any escape is returned unchanged.
std::u16string PercentDecode(std::u16string_view text);
// ECMAScript's encodeURIComponent: UTF-8 bytes as %XX (upper case) except A-Z a-z 0-9 - _ . ! ~
// * ' ( ). False for a text with an unpaired surrogate.
bool PercentEncodeComponent(std::u16string_view text, std::u16string& out);

// UTF-8 bytes as UTF-16; a byte that starts no valid sequence (RFC 3629: shortest forms, no
// surrogates, at most U+10FFFF) becomes U+FFFD.
std::u16string Utf8ToUtf16Leniently(std::string_view bytes);

// Text already known to be valid UTF-8 (a WebSocket text message) as UTF-16, quickly.
std::u16string ValidUtf8ToUtf16(std::string_view bytes);

// A start command's argument text behind the program path: leading blanks, then the path
// (through its closing quote when it begins with one, else up to a blank), then blanks skipped.
std::u16string StartCommandArguments(std::u16string_view commandLine);
// Whether the arguments are the exit command: exit or "exit", any letter case.
bool IsExitCommand(std::u16string_view arguments);

}  // namespace vexil::webhost
