// Legacy ("ANSI") code pages on top of ICU converters.
//
// The engine keeps text as UTF-16. Where a legacy code page is still needed (text files and
// templates written by older Windows programs, PDF CJK encodings) the conversion goes through
// this layer. The process-wide legacy code page defaults to 936 (GBK) and can be changed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vexil::platform {

// The process's legacy code page (Windows code page number). Default 936.
int GetLegacyCodePage();
// Sets the legacy code page; returns false (and keeps the old one) when ICU has no converter.
bool SetLegacyCodePage(int codePage);

// The ICU converter name for a Windows code page number, or nullptr when the page is unknown.
const char* CodePageConverterName(int codePage);

// Converts bytes in the given code page to UTF-16. Returns false (leaving `out` unchanged) when
// the code page is unknown or the bytes are not valid in it.
bool CodePageToUtf16(int codePage, std::string_view bytes, std::u16string& out);
// Converts UTF-16 to bytes in the given code page. Returns false (leaving `out` unchanged) when
// the code page is unknown, the text is malformed UTF-16 or a character has no mapping.
bool Utf16ToCodePage(int codePage, std::u16string_view text, std::string& out);

// A converter into one code page kept open for many small conversions (a writer converting
// its texts character by character). One thread at a time.
class CodePageEncoder {
public:
    // Without a converter for the code page the encoder converts nothing (valid() false).
    explicit CodePageEncoder(int codePage);
    ~CodePageEncoder();
    CodePageEncoder(const CodePageEncoder&) = delete;
    CodePageEncoder& operator=(const CodePageEncoder&) = delete;
    bool valid() const { return converter_ != nullptr; }
    // Appends the bytes of `text` (one character: one unit or a surrogate pair) to `out`;
    // false (nothing appended) when the code page has no mapping for it or it is malformed.
    bool Append(std::u16string_view text, std::string& out);

private:
    struct Converter;
    std::unique_ptr<Converter> converter_;
};

}  // namespace vexil::platform
