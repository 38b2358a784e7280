/*
 * Converts and scans the text of requests: UTF-8 to UTF-16, typed values from JSON members, the
 * ends of JSON pieces inside a longer message, URL escapes in both directions, and command lines.
 * No function keeps state between calls. The option readers share one atom lookup and return the
 * caller's fallback when it finds nothing. ParseLeadingInt serves integer options, numeric option
 * words and the lengths of a report set. PercentDecode collects bytes and ends in the lenient
 * UTF-8 conversion, since escapes can spell invalid sequences.
 */
#include "apps/webhost/requesttext.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/encodings.h"
#include "core/json.h"

namespace vexil::webhost {

namespace {

const marvane::CmvJsonAtomNode* OptionAtom(const marvane::CmvJsonObjectNode& request,
                                           const char16_t* key) {
    return request.FindAtom(key);
}

char16_t LowerChar(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

// UTF-8 bytes as UTF-16; a byte that starts no valid sequence (RFC 3629: shortest forms, no
// surrogates, at most U+10FFFF) becomes U+FFFD.
std::u16string Utf8ToUtf16Leniently(std::string_view bytes) {
    std::u16string out;
    // Enough for any input: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // Lead bytes that match no branch keep -1 and are rejected. The second byte's range is
        // narrowed after four leads: a lower byte after E0 or F0 would be an overlong form, a
        // higher one after ED a surrogate, and a higher one after F4 a value above U+10FFFF.
        int follow = -1;
        unsigned char low = 0x80, high = 0xBF;
        uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2, cp = c & 0x0F;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3, cp = c & 0x07;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        }
        // The length test must come first; it guarantees that every byte read here and in the loop
        // exists.
        bool ok = follow > 0 && n - i > size_t(follow) && p[i + 1] >= low && p[i + 1] <= high;
        for (int k = 1; ok && k <= follow; ++k) {
            if (k > 1 && (p[i + k] & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only one byte is passed over, so decoding resumes at the very next one. E2 82 41
            // gives U+FFFD twice and then "A".
            ++i;
            continue;
        }
        char16_t units[2];
        const int count = marvane::IteratorUtf32ToUtf16(cp, units);
        out.append(units, size_t(count));
        i += size_t(follow) + 1;
    }
    return out;
}

// Does not check the encoding, so the caller must have done so. The buffer starts with one unit
// per byte, which is the most that can be needed, and is cut to the units written at the end.
std::u16string ValidUtf8ToUtf16(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0, o = 0;
    while (i < n) {
        if (n - i >= 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            // No high bit in the word means eight ASCII bytes, which are widened without decoding.
            // memcpy is used because p + i need not be aligned, and the test does not depend on
            // byte order.
            if (!(word & 0x8080808080808080ull)) {
                for (int k = 0; k < 8; ++k) out[o + size_t(k)] = char16_t(p[i + size_t(k)]);
                i += 8;
                o += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        uint32_t cp;
        int length;
        if (c < 0x80) {
            cp = c, length = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F, length = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F, length = 3;
        } else {
            cp = c & 0x07, length = 4;
        }
        if (n - i < size_t(length)) break;  // not valid after all: cut
        for (int k = 1; k < length; ++k) cp = (cp << 6) | (p[i + size_t(k)] & 0x3F);
        i += size_t(length);
        if (cp >= 0x10000) {
            // U+1F600 leaves F600 here; its upper bits 3D give D83D and its lower ten bits 200
            // give DE00.
            cp -= 0x10000;
            out[o++] = char16_t(0xD800 + (cp >> 10));
            out[o++] = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out[o++] = char16_t(cp);
        }
    }
    out.resize(o);
    return out;
}

bool HasOption(const marvane::CmvJsonObjectNode& request, const char16_t* key) {
    return OptionAtom(request, key) != nullptr;
}

std::u16string ReadTextOption(const marvane::CmvJsonObjectNode& request, const char16_t* key,
                              const std::u16string& fallback) {
    const marvane::CmvJsonAtomNode* atom = OptionAtom(request, key);
    return atom ? atom->value() : fallback;
}

bool ReadBoolOption(const marvane::CmvJsonObjectNode& request, const char16_t* key,
                    bool fallback) {
    const marvane::CmvJsonAtomNode* atom = OptionAtom(request, key);
    if (!atom) return fallback;
    return !(atom->value() == u"false" || atom->value() == u"0");
}

// Stops at the first character that is no digit: "12abc" gives 12, while "-" and " 5" give 0.
int32_t ParseLeadingInt(std::u16string_view text) {
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == u'-';
    if (negative) ++i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // The cap is 2^31, one above INT32_MAX, so that -2147483648 can still be reached. A
        // positive value is brought down to 2147483647 after the sign is applied.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return int32_t(value);
}

int32_t ReadIntOption(const marvane::CmvJsonObjectNode& request, const char16_t* key,
                      int32_t fallback) {
    const marvane::CmvJsonAtomNode* atom = OptionAtom(request, key);
    return atom ? ParseLeadingInt(atom->value()) : fallback;
}

double ReadNumberOption(const marvane::CmvJsonObjectNode& request, const char16_t* key,
                        double fallback) {
    const marvane::CmvJsonAtomNode* atom = OptionAtom(request, key);
    if (!atom) return fallback;
    const std::string text = marvane::Utf16ToUtf8(atom->value());
    // strtod ignores what follows the number, so "1.5mm" reads as 1.5.
    return std::strtod(text.c_str(), nullptr);
}

int32_t LookupOptionWord(std::u16string_view text, const OptionWord* table, size_t count,
                         int32_t fallback) {
    // The table goes first, so an entry made of digits wins over its numeric reading.
    for (size_t i = 0; i < count; ++i)
        if (text == table[i].word) return table[i].value;
    // Without this test an empty text would pass the digit check below and give 0 instead of the
    // fallback.
    if (text.empty()) return fallback;
    for (char16_t c : text)
        if (c < u'0' || c > u'9') return fallback;
    return ParseLeadingInt(text);
}

size_t SkipWhiteSpace(std::u16string_view text, size_t pos) {
    while (pos < text.size() && marvane::IsWhiteSpaceChar(text[pos])) ++pos;
    return pos;
}

size_t FindJsonObjectEnd(std::u16string_view text, size_t pos) {
    if (pos >= text.size() || text[pos] != u'{') return std::u16string_view::npos;
    return FindJsonContainerEnd(text, pos);
}

size_t FindJsonArrayEnd(std::u16string_view text, size_t pos) {
    if (pos >= text.size() || text[pos] != u'[') return std::u16string_view::npos;
    return FindJsonContainerEnd(text, pos);
}

// `pos` must be at an opening bracket: it is read without a bounds check and makes the depth 1,
// without which the first closing bracket would wrap the counter. FindJsonObjectEnd and
// FindJsonArrayEnd check this. The result for {"a":"}"} at 0 is 9, as the brace inside the string
// does not count.
size_t FindJsonContainerEnd(std::u16string_view text, size_t pos) {
    const char16_t close = text[pos] == u'{' ? u'}' : u']';
    size_t depth = 0;
    bool inString = false;
    for (size_t i = pos; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (inString) {
            // Skipping the escaped character keeps \" from ending the string.
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u'"') {
            inString = true;
        } else if (c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u'}' || c == u']') {
            // Only the outermost pair is compared in kind: "{[}}" ends at 4, whereas "{[}]" gives
            // npos. Judging what lies inside is left to the parser.
            if (--depth == 0) return c == close ? i + 1 : std::u16string_view::npos;
        }
    }
    return std::u16string_view::npos;
}

std::u16string PercentDecode(std::u16string_view text) {
    // Bytes are gathered first because one character may be spread over several escapes: %E4%BD%A0
    // becomes the single character U+4F60.
    std::string bytes;
    bytes.reserve(text.size());
    bool decoded = false;
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const char16_t c = text[i];
        // A "+" is not special and stays a plus sign.
        if (c == u'%' && n - i >= 3 && marvane::HexDigitValue(text[i + 1]) >= 0 &&
            marvane::HexDigitValue(text[i + 2]) >= 0) {
            bytes.push_back(char(marvane::HexDigitValue(text[i + 1]) * 16 +
                                 marvane::HexDigitValue(text[i + 2])));
            decoded = true;
            i += 3;
            continue;
        }
        if (c < 0x80) {
            bytes.push_back(char(c));
            ++i;
            continue;
        }
        // Any other character goes in as its UTF-8 bytes (a lone surrogate as U+FFFD).
        uint32_t codePoint = 0xFFFD;
        int units = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            codePoint = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            units = 2;
        } else if (c < 0xD800 || c > 0xDFFF) {
            codePoint = c;
        }
        char utf8[4];
        const int length = marvane::IteratorUtf32ToUtf8(codePoint, utf8);
        bytes.append(utf8, size_t(length));
        i += size_t(units);
    }
    // Returning the input itself keeps lone surrogates and zero characters, which the way through
    // bytes would replace or cut at.
    if (!decoded) return std::u16string(text);
    const size_t zero = bytes.find('\0');
    if (zero != std::string::npos) bytes.resize(zero);
    return Utf8ToUtf16Leniently(bytes);
}

// `text` must not be a view into `out`, which is emptied before the text is read. On false, `out`
// holds what was encoded up to the bad surrogate. U+20AC becomes %E2%82%AC.
bool PercentEncodeComponent(std::u16string_view text, std::u16string& out) {
    out.clear();
    static const char16_t kHex[] = u"0123456789ABCDEF";
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
            std::u16string_view(u"-_.!~*'()").find(c) != std::u16string_view::npos) {
            out.push_back(c);
            continue;
        }
        uint32_t codePoint = c;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            codePoint = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            // Steps over the low half of the pair, which would otherwise be taken for an unpaired
            // surrogate on the next round.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        char utf8[4];
        const int length = marvane::IteratorUtf32ToUtf8(codePoint, utf8);
        for (int k = 0; k < length; ++k) {
            const uint8_t b = uint8_t(utf8[k]);
            out.push_back(u'%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return true;
}

std::u16string StartCommandArguments(std::u16string_view line) {
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i < line.size() && line[i] == u'"') {
        const size_t close = line.find(u'"', i + 1);
        // With no closing quote the rest of the line counts as the path, and the arguments come
        // out empty.
        i = close == std::u16string_view::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !IsBlank(line[i])) ++i;
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    return std::u16string(line.substr(i));
}

bool IsExitCommand(std::u16string_view arguments) {
    std::u16string_view a = arguments;
    // Six characters are the four letters and their two quotes. Blanks are not trimmed, so " exit"
    // is not the command.
    if (a.size() == 6 && a.front() == u'"' && a.back() == u'"') a = a.substr(1, 4);
    if (a.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (LowerChar(a[i]) != u"exit"[i]) return false;
    return true;
}

}  // namespace vexil::webhost
