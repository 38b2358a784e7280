// Feeds arbitrary bytes to the template loader as a file's contents: every byte form (UTF-8,
// UTF-16, legacy code page, Base64, packed blocks) and every text form (plain JSON, scrambled,
// the older line-oriented form) is recognised from them. A load may fail, or throw the engine's
// exceptions; it must never crash or hang. A template that loads is saved in both forms, and each
// saved text must load again; the plain form must be strict JSON (checked by a validator of its
// own, independent of the engine's reader), and both forms must convert to UTF-8 for a file.
// Seeds of every form: tests/fuzz/seeds/template_file (made by make_template_seeds.py).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/memory.h"
#include "core/report.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "enginestart.h"

using namespace vexil;

namespace {

// A strict JSON validator (RFC 8259) over UTF-16 text: one value with optional white space around
// it; strings without control characters, only the standard escapes, and surrogates in pairs;
// numbers in the standard grammar; no trailing commas.
class StrictJson {
public:
    explicit StrictJson(const std::u16string& text) : p_(text.data()), end_(p_ + text.size()) {}

    // Empty when the text is valid, else where and why it is not.
    std::string Check() {
        const char16_t* start = p_;
        Space();
        if (!Value(0)) return Error(start);
        Space();
        if (p_ != end_) {
            error_ = "text after the value";
            return Error(start);
        }
        return {};
    }

private:
    std::string Error(const char16_t* start) const {
        return error_ + " at unit " + std::to_string(p_ - start);
    }
    bool Fail(const char* why) {
        error_ = why;
        return false;
    }
    void Space() {
        while (p_ < end_ && (*p_ == u' ' || *p_ == u'\t' || *p_ == u'\n' || *p_ == u'\r')) ++p_;
    }
    bool Eat(char16_t c) {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    bool Digits() {
        const char16_t* s = p_;
        while (p_ < end_ && *p_ >= u'0' && *p_ <= u'9') ++p_;
        return p_ > s;
    }
    bool Literal(const char16_t* word) {
        for (; *word; ++word)
            if (!Eat(*word)) return Fail("bad literal");
        return true;
    }
    bool Number() {
        Eat(u'-');
        if (Eat(u'0')) {
        } else if (p_ < end_ && *p_ >= u'1' && *p_ <= u'9') {
            Digits();
        } else {
            return Fail("bad number");
        }
        if (Eat(u'.') && !Digits()) return Fail("no digits after the point");
        if (Eat(u'e') || Eat(u'E')) {
            if (!Eat(u'+')) Eat(u'-');
            if (!Digits()) return Fail("no exponent digits");
        }
        return true;
    }
    bool String() {
        if (!Eat(u'"')) return Fail("string expected");
        bool highPending = false;
        while (p_ < end_ && *p_ != u'"') {
            char16_t c = *p_++;
            if (c < 0x20) return Fail("control character in a string");
            if (c == u'\\') {
                if (p_ >= end_) return Fail("escape at the end");
                const char16_t e = *p_++;
                if (e == u'u') {
                    if (end_ - p_ < 4) return Fail("short \\u escape");
                    c = 0;
                    for (int i = 0; i < 4; ++i) {
                        const char16_t h = *p_++;
                        int d = h >= u'0' && h <= u'9'   ? h - u'0'
                                : h >= u'a' && h <= u'f' ? h - u'a' + 10
                                : h >= u'A' && h <= u'F' ? h - u'A' + 10
                                                         : -1;
                        if (d < 0) return Fail("bad \\u escape");
                        c = static_cast<char16_t>(c * 16 + d);
                    }
                } else if (e == u'"' || e == u'\\' || e == u'/' || e == u'b' || e == u'f' ||
                           e == u'n' || e == u'r' || e == u't') {
                    c = u'x';
                } else {
                    return Fail("bad escape");
                }
            }
            const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
            if (highPending != low) return Fail("unpaired surrogate");
            highPending = high;
        }
        if (highPending) return Fail("unpaired surrogate");
        if (!Eat(u'"')) return Fail("unterminated string");
        return true;
    }
    bool Value(int depth) {
        if (depth > 1000) return Fail("too deep");
        if (p_ >= end_) return Fail("value expected");
        switch (*p_) {
            case u'{': {
                ++p_;
                Space();
                if (Eat(u'}')) return true;
                do {
                    Space();
                    if (!String()) return false;
                    Space();
                    if (!Eat(u':')) return Fail("colon expected");
                    Space();
                    if (!Value(depth + 1)) return false;
                    Space();
                } while (Eat(u','));
                return Eat(u'}') || Fail("end of object expected");
            }
            case u'[': {
                ++p_;
                Space();
                if (Eat(u']')) return true;
                do {
                    Space();
                    if (!Value(depth + 1)) return false;
                    Space();
                } while (Eat(u','));
                return Eat(u']') || Fail("end of array expected");
            }
            case u'"':
                return String();
            case u't':
                return Literal(u"true");
            case u'f':
                return Literal(u"false");
            case u'n':
                return Literal(u"null");
            default:
                return Number();
        }
    }

    const char16_t* p_;
    const char16_t* end_;
    std::string error_;
};

// The text as UTF-8 for a report, a lone surrogate as U+FFFD.
std::string Printable(std::u16string text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            text[i] = 0xFFFD;
    }
    return marvane::Utf16ToUtf8(text);
}

void Fail(const char* what, int32_t saveKind, const std::u16string& text) {
    std::fprintf(stderr, "saved text of kind %d %s:\n%s\n", saveKind, what,
                 Printable(text).c_str());
    std::abort();
}

void SaveAndLoadAgain(CVXReport& report, int32_t saveKind) {
    report.SaveKind = saveKind;
    std::u16string text;
    report.WriteTemplateText(text);
    if (saveKind == CVXReport::kSaveKindPlainJson) {
        std::string invalid = StrictJson(text).Check();
        if (!invalid.empty()) Fail(("is not strict JSON: " + invalid).c_str(), saveKind, text);
    }
    // The bytes of a template file.
    marvane::CmvMemory bytes;
    try {
        report.SaveTemplateBytes(bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        Fail("cannot be written as UTF-8", saveKind, text);
    }
    CVXReport again;
    try {
        if (again.LoadTemplateBytes(text.data(), text.size() * sizeof(char16_t))) {
            // Read back once, the plain form is stable: what it writes reads back as the same
            // text. (The first reading may still drop what the template form cannot carry, such
            // as a script's text after a NUL that the older text form kept.)
            if (saveKind == CVXReport::kSaveKindPlainJson) {
                std::u16string second, third;
                again.SaveKind = saveKind;
                again.WriteTemplateText(second);
                CVXReport thirdReport;
                if (!thirdReport.LoadTemplateBytes(second.data(), second.size() * 2))
                    Fail("does not load again", saveKind, second);
                thirdReport.SaveKind = saveKind;
                thirdReport.WriteTemplateText(third);
                if (third != second) {
                    const size_t at =
                        std::mismatch(second.begin(), second.end(), third.begin(), third.end())
                            .first -
                        second.begin();
                    std::fprintf(stderr, "read back, unit %zu on reads: %s\n", at,
                                 Printable(third.substr(at > 80 ? at - 80 : 0, 200)).c_str());
                    Fail("reads back as another template", saveKind, second);
                }
            }
            return;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    Fail("does not load again", saveKind, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzstart::StartEngineQuietly();
    CVXReport report;
    bool loaded = false;
    try {
        loaded = report.LoadTemplateBytes(data, size);
    } catch (const std::exception&) {
        return 0;
    }
    if (!loaded) return 0;
    SaveAndLoadAgain(report, CVXReport::kSaveKindPlainJson);
    SaveAndLoadAgain(report, CVXReport::kSaveKindScrambled);
    return 0;
}
