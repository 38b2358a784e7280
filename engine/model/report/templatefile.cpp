#include "engine/model/report/templatefile.h"

#include <zlib.h>

#include <atomic>
#include <bit>
#include <cstring>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/memory.h"
#include "core/strings.h"
#include "engine/model/report/modeltexts.h"
#include "engine/model/template/decoder.h"

namespace vexil {

using marvane::CmvMemory;
using marvane::CvxException;

namespace {

// Language texts.
constexpr int kTextUnpackFailed = 26517;

constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr uint8_t kUtf16Mark[] = {0xFF, 0xFE};

std::atomic<const VXTemplateUrlTransport*> g_transport{nullptr};

// A block of bytes being recognised. Nothing is read past its end.
struct Bytes {
    const uint8_t* p;
    size_t n;

    Bytes After(size_t k) const { return k >= n ? Bytes{p + n, 0} : Bytes{p + k, n - k}; }
    size_t Units() const { return n / 2; }
    char16_t Unit(size_t i) const {
        return static_cast<char16_t>(p[2 * i] | (static_cast<unsigned>(p[2 * i + 1]) << 8));
    }

    bool StartsWithBytes(const uint8_t* mark, size_t k) const {
        return n >= k && std::memcmp(p, mark, k) == 0;
    }
    bool StartsNarrow(const char* text) const {
        size_t k = std::strlen(text);
        return n >= k && std::memcmp(p, text, k) == 0;
    }
    bool StartsWide(const char* text, bool ignoreCase = false) const {
        size_t k = std::strlen(text);
        if (Units() < k) return false;
        for (size_t i = 0; i < k; ++i) {
            char16_t u = Unit(i), c = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
            if (ignoreCase) {
                if (u >= u'a' && u <= u'z') u = static_cast<char16_t>(u - 32);
                if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
            }
            if (u != c) return false;
        }
        return true;
    }
};

inline bool IsJsonBlank(unsigned c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// After blanks, tabs, CR and LF at the start the first character is "{", and before those at the
// end the last one is "}".
template <class At>
bool LooksLikeJsonObjectOf(size_t count, At at) {
    size_t first = 0;
    while (first < count && IsJsonBlank(at(first))) ++first;
    if (first >= count || at(first) != '{') return false;
    size_t last = count;
    while (last > first && IsJsonBlank(at(last - 1))) --last;
    return last - 1 > first && at(last - 1) == '}';
}

bool LooksLikeJsonNarrow(const Bytes& b) {
    return LooksLikeJsonObjectOf(b.n, [&](size_t i) -> unsigned { return b.p[i]; });
}

bool LooksLikeJsonWide(const Bytes& b) {
    return LooksLikeJsonObjectOf(b.Units(), [&](size_t i) -> unsigned { return b.Unit(i); });
}

// `units` UTF-16 units stored at `p`: used in place when the memory can be read as UTF-16 units
// directly, else copied into `buffer`.
std::u16string_view UnitsAt(const uint8_t* p, size_t units, std::u16string& buffer) {
    if (units == 0) return {};
    if constexpr (std::endian::native == std::endian::little) {
        if (reinterpret_cast<uintptr_t>(p) % alignof(char16_t) == 0)
            return std::u16string_view(reinterpret_cast<const char16_t*>(p), units);
    }
    Bytes b{p, units * 2};
    buffer.resize(units);
    for (size_t i = 0; i < units; ++i) buffer[i] = b.Unit(i);
    return buffer;
}

// Bytes of text in UTF-8 (when they are valid UTF-8) or in the legacy code page.
std::u16string_view NarrowText(const uint8_t* p, size_t n, std::u16string& buffer) {
    const char* text = reinterpret_cast<const char*>(p);
    if (marvane::IsValidUtf8(p, n)) {
        try {
            marvane::Utf8ToUtf16(text, n, buffer);
            return buffer;
        } catch (const marvane::CmvException&) {
            // A sequence cut off by the end: the bytes are not UTF-8 after all.
        }
    }
    marvane::MbsToUtf16(text, static_cast<int>(n), buffer);
    return buffer;
}

// The bytes after a UTF-8 byte-order mark.
std::u16string_view MarkedUtf8Text(const Bytes& t, std::u16string& buffer) {
    try {
        marvane::Utf8ToUtf16(reinterpret_cast<const char*>(t.p), t.n, buffer);
    } catch (const marvane::CmvException&) {
        throw CvxException(
            u"The template text after the UTF-8 byte-order mark is not valid UTF-8 and cannot be "
            u"converted.");
    }
    return buffer;
}

// Decoded template text: an unpaired surrogate (which no UTF conversion can write back) becomes
// U+FFFD, so whatever loads can be saved again.
std::u16string_view WithoutUnpairedSurrogates(std::u16string_view text, std::u16string& buffer) {
    if (marvane::FindUnpairedSurrogate(text) == std::u16string_view::npos) return text;
    if (text.data() != buffer.data()) buffer.assign(text);
    marvane::ReplaceUnpairedSurrogates(buffer);
    return buffer;
}

// Whether the bytes can be a packed block at all: the declared size, then the two-byte header of
// a zlib stream (compression method 8, a window of at most 32 KB, the header's check value).
bool LooksLikePackedBlock(const Bytes& b) {
    if (b.n < 6) return false;
    const unsigned cmf = b.p[4], flg = b.p[5];
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

// The text of a packed block, copied into `buffer` (the unpacked bytes are freed here).
std::u16string_view PackedText(const Bytes& block, std::u16string& buffer) {
    CmvMemory unpacked;
    UnpackTemplateBlock(block.p, block.n, unpacked);
    std::u16string_view text =
        TemplateTextFromBytes(unpacked.data(), static_cast<size_t>(unpacked.size), buffer);
    if (text.data() != buffer.data()) buffer.assign(text);
    return buffer;
}

std::u16string_view Base64PackedText(std::string_view base64, std::u16string& buffer) {
    if (!IsTemplateBase64Text(base64)) throw CvxException(kTextBadDataFormat);
    CmvMemory block;
    if (!marvane::Base64Decode(base64.data(), static_cast<int>(base64.size()), block))
        throw CvxException(kTextBadDataFormat);
    return PackedText(Bytes{block.data(), static_cast<size_t>(block.size)}, buffer);
}

// Bytes that matched no form: a packed block when they look like one, else not a template.
std::u16string_view UnrecognisedBytes(const Bytes& b, std::u16string& buffer) {
    if (!LooksLikePackedBlock(b)) throw CvxException(kTextNotDecodable);
    return PackedText(b, buffer);
}

std::string_view NarrowView(const Bytes& b) {
    return std::string_view(reinterpret_cast<const char*>(b.p), b.n);
}

}  // namespace

std::u16string_view TemplateTextFromBytes(const void* bytes, size_t count, std::u16string& buffer) {
    const Bytes b{static_cast<const uint8_t*>(bytes), bytes ? count : 0};
    if (b.n == 0) return {};
    std::u16string_view text;
    if (b.StartsWide("_WR7_"))
        text = UnitsAt(b.p, b.Units(), buffer);
    else if (b.StartsWithBytes(kUtf8Mark, 3))
        text = MarkedUtf8Text(b.After(3), buffer);
    else if (b.StartsWithBytes(kUtf16Mark, 2))
        text = UnitsAt(b.After(2).p, b.After(2).Units(), buffer);
    else if (LooksLikeJsonWide(b) || b.StartsWide("_WR_") || b.StartsWide("Object", true))
        text = UnitsAt(b.p, b.Units(), buffer);
    else
        text = NarrowText(b.p, b.n, buffer);
    return WithoutUnpairedSurrogates(text, buffer);
}

std::u16string_view DecodeTemplateData(const void* bytes, size_t count, std::u16string& buffer) {
    const Bytes b{static_cast<const uint8_t*>(bytes), bytes ? count : 0};
    if (b.n == 0) return {};

    if (b.StartsWithBytes(kUtf8Mark, 3)) {
        const Bytes t = b.After(3);
        if (t.StartsNarrow("_WR7_") || LooksLikeJsonNarrow(t) || t.StartsNarrow("_WR_") ||
            t.StartsNarrow("Object"))
            return TemplateTextFromBytes(b.p, b.n, buffer);
        if (marvane::LooksLikeBase64(reinterpret_cast<const char*>(t.p), static_cast<int>(t.n)))
            return Base64PackedText(NarrowView(t), buffer);
        return UnrecognisedBytes(b, buffer);
    }
    if (b.StartsNarrow("_WR7_") || b.StartsWide("_WR7_"))
        return TemplateTextFromBytes(b.p, b.n, buffer);
    if (b.StartsWithBytes(kUtf16Mark, 2)) {
        const Bytes t = b.After(2);
        // The scrambled form after the mark is taken as text too, as after the UTF-8 mark.
        if (LooksLikeJsonWide(t) || t.StartsWide("_WR_") || t.StartsWide("Object") ||
            t.StartsWide("_WR7_"))
            return TemplateTextFromBytes(b.p, b.n, buffer);
        return UnrecognisedBytes(b, buffer);
    }
    if (LooksLikeJsonNarrow(b) || LooksLikeJsonWide(b) || b.StartsNarrow("_WR_") ||
        b.StartsWide("_WR_") || b.StartsNarrow("Object") || b.StartsWide("Object"))
        return TemplateTextFromBytes(b.p, b.n, buffer);

    if (b.StartsNarrow("BASE64")) return Base64PackedText(NarrowView(b.After(6)), buffer);
    if (b.StartsWide("BASE64", true)) {
        // The low bytes of the units after the prefix.
        const Bytes t = b.After(12);
        std::string narrow(t.Units(), '\0');
        for (size_t i = 0; i < narrow.size(); ++i) narrow[i] = static_cast<char>(t.p[2 * i]);
        return Base64PackedText(narrow, buffer);
    }
    if (marvane::LooksLikeBase64(reinterpret_cast<const char*>(b.p), static_cast<int>(b.n)))
        return Base64PackedText(NarrowView(b), buffer);
    return UnrecognisedBytes(b, buffer);
}

void UnpackTemplateBlock(const uint8_t* block, size_t count, CmvMemory& out) {
    out.Free();
    // Four bytes of size and nothing else hold no stream.
    if (!block || count <= 4) throw CvxException(kTextUnpackFailed);
    const uint32_t declared =
        static_cast<uint32_t>(block[0]) | (static_cast<uint32_t>(block[1]) << 8) |
        (static_cast<uint32_t>(block[2]) << 16) | (static_cast<uint32_t>(block[3]) << 24);
    const size_t packed = count - 4;
    // Both limits are checked before anything is allocated.
    if (declared / packed > kMaxTemplatePackRatio || declared > kMaxUnpackedTemplateSize)
        throw CvxException(kTextUnpackFailed);
    CmvMemory unpacked;
    if (declared > 0) unpacked.SetSize(static_cast<int32_t>(declared));
    uLongf length = declared;
    // A declared size of 0 still needs a valid destination address.
    Bytef empty = 0;
    int status = uncompress(declared ? unpacked.data() : &empty, &length, block + 4, packed);
    // The stream must fill exactly the declared size: no byte may be left unwritten.
    if (status != Z_OK || length != declared) throw CvxException(kTextUnpackFailed);
    out.Attach(unpacked.Detach(), static_cast<int32_t>(declared));
}

int32_t TemplateDecoderKindOf(std::u16string_view text) {
    if (text.starts_with(u"_WR7_")) return kTemplateKindScrambled;
    if (text.starts_with(u"_WR_")) return kTemplateKindOldScrambled;
    if (LooksLikeJsonObjectOf(text.size(), [&](size_t i) -> unsigned { return text[i]; }))
        return kTemplateKindJson;
    return kTemplateKindText;
}

namespace {

bool StartsNoCase(const char16_t* text, const char* prefix) {
    return marvane::StrCompareAsciiNoCaseN(text, prefix, std::strlen(prefix)) == 0;
}

bool IsWebAddress(const char16_t* text) {
    return StartsNoCase(text, "http:") || StartsNoCase(text, "https:");
}

bool IsDrivePath(const char16_t* text) {
    return text[0] && text[1] == u':' && text[2] == u'\\';
}

// The local path of a "file:" URL: "file:" then "//host" (empty or "localhost") and the path, or
// the path alone; %XX escapes are UTF-8 bytes. False for another host or an empty path.
bool FileUrlToPath(std::u16string_view url, std::u16string& path) {
    std::u16string_view rest = url.substr(5);
    if (rest.starts_with(u"//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find(u'/');
        const std::u16string_view host = rest.substr(0, slash);
        if (!host.empty() && !marvane::EqualAsciiNoCase(host, u"localhost")) return false;
        rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash);
    }
    if (rest.empty()) return false;
    const std::string utf8 = marvane::Utf16ToUtf8(rest.data(), rest.size());
    std::string decoded;
    decoded.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        int hi, lo;
        if (utf8[i] == '%' && i + 2 < utf8.size() &&
            (hi = marvane::HexCharValue(utf8[i + 1])) >= 0 &&
            (lo = marvane::HexCharValue(utf8[i + 2])) >= 0) {
            decoded.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            decoded.push_back(utf8[i]);
        }
    }
    path = marvane::Utf8ToUtf16(decoded);
    return !path.empty();
}

// The path of a location without name: a web address as it stands, a "file:" URL as its local
// path, anything else as a local path.
bool SortLocation(std::u16string_view text, std::u16string& path, bool& local) {
    const std::u16string whole(text);
    if (IsWebAddress(whole.c_str())) {
        path = whole;
        local = false;
        return true;
    }
    local = true;
    if (StartsNoCase(whole.c_str(), "file:")) return FileUrlToPath(text, path);
    path = whole;
    return true;
}

}  // namespace

bool ParseLocationSpec(const char16_t* text, std::u16string& path, std::u16string& name,
                       bool& local) {
    if (!text || !*text) return false;
    std::u16string_view whole(text);
    if (whole.size() > 9) {
        for (size_t at = 3; at <= 9 && at + 1 < whole.size(); ++at) {
            if (whole[at] == u':' && whole[at + 1] == u':') {
                name.assign(whole.substr(0, at));
                whole.remove_prefix(at + 2);
                break;
            }
        }
    }
    return SortLocation(whole, path, local);
}

bool ResolveFileOrUrl(bool namePrefixMode, const char16_t* text, std::u16string& path,
                      std::u16string& name, bool& local) {
    if (!text || !*text) return false;
    if (namePrefixMode) {
        if (IsDrivePath(text)) {
            path = text;
            local = true;
            return true;
        }
        return ParseLocationSpec(text, path, name, local);
    }
    return SortLocation(text, path, local);
}

bool ResolveFileOrUrl(const char16_t* name, std::u16string& resolved, bool& local) {
    std::u16string unused;
    return ResolveFileOrUrl(false, name, resolved, unused, local);
}

bool IsUrlText(bool extensionMode, const char16_t* text) {
    if (!text || !*text) return false;
    if (!extensionMode) return IsWebAddress(text) || StartsNoCase(text, "file:");
    if (IsDrivePath(text)) return false;
    const std::u16string_view whole(text);
    const size_t dot = whole.find(u'.');
    if (dot == std::u16string_view::npos) return true;
    std::u16string_view ext = whole.substr(dot + 1);
    ext = ext.substr(0, ext.find_first_of(u" ?"));
    for (const char16_t* known : {u"jsp", u"asp", u"php", u"htm", u"aspx", u"html"})
        if (marvane::EqualAsciiNoCase(ext, known)) return true;
    return false;
}

void SetTemplateUrlTransport(const VXTemplateUrlTransport* transport) {
    g_transport.store(transport);
}

void FetchTemplateUrl(const std::u16string& url, CmvMemory& out, VXWebGuard* guard) {
    const VXTemplateUrlTransport* t = g_transport.load();
    if (!t || !t->get) throw CvxException("Web addresses are not available.");
    t->get(url, out, guard);
}

namespace {

// The scheme's length, the authority's start and end of an http or https address; false for
// any other text.
bool SplitWebAddress(std::u16string_view url, size_t& scheme, size_t& start, size_t& end) {
    scheme = url.find(u"://");
    if (scheme == std::u16string_view::npos) return false;
    const std::u16string_view name = url.substr(0, scheme);
    if (!marvane::EqualAsciiNoCase(name, u"http") && !marvane::EqualAsciiNoCase(name, u"https"))
        return false;
    start = scheme + 3;
    end = url.find_first_of(u"/?#\\", start);
    if (end == std::u16string_view::npos) end = url.size();
    // User information ends at the last '@' of the authority.
    const size_t at = url.substr(start, end - start).rfind(u'@');
    if (at != std::u16string_view::npos) start += at + 1;
    return true;
}

// The host (brackets kept) and the port text of an authority.
void SplitAuthority(std::u16string_view authority, std::u16string_view& host,
                    std::u16string_view& port) {
    size_t colon = std::u16string_view::npos;
    if (!authority.empty() && authority.front() == u'[') {
        const size_t close = authority.find(u']');
        colon = close == std::u16string_view::npos ? close : authority.find(u':', close);
    } else {
        colon = authority.rfind(u':');
    }
    host = authority.substr(0, colon);
    port = colon == std::u16string_view::npos ? std::u16string_view() : authority.substr(colon + 1);
}

}  // namespace

std::u16string WebHost(std::u16string_view url) {
    size_t scheme = 0, start = 0, end = 0;
    if (!SplitWebAddress(url, scheme, start, end)) return {};
    std::u16string_view host, port;
    SplitAuthority(url.substr(start, end - start), host, port);
    return std::u16string(host);
}

std::u16string WebOrigin(std::u16string_view url) {
    size_t scheme = 0, start = 0, end = 0;
    if (!SplitWebAddress(url, scheme, start, end)) return {};
    std::u16string_view host, port;
    SplitAuthority(url.substr(start, end - start), host, port);
    if (host.empty()) return {};
    std::u16string origin(url.substr(0, scheme));
    origin += u"://";
    origin += host;
    for (char16_t& c : origin)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    origin += u':';
    if (port.empty())
        origin += origin.starts_with(u"https") ? u"443" : u"80";
    else
        origin += port;
    return origin;
}

void PostTemplateUrl(const std::u16string& url, const void* bytes, size_t count) {
    const VXTemplateUrlTransport* t = g_transport.load();
    if (!t || !t->post) throw CvxException("Web addresses are not available.");
    t->post(url, bytes, count);
}

}  // namespace vexil
