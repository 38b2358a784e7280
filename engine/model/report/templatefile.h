// Template files: the byte and text forms a template travels in (UTF-8 or UTF-16 text with or
// without byte-order mark, text in the legacy code page, Base64 text of a packed block, a packed
// block of zlib data), their recognition and conversion into UTF-16 text, the choice of the
// decoder by the text's start, the resolution of file names and web addresses, and the seam
// through which templates are fetched from and posted to web addresses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marvane {
class CmvMemory;
}

namespace vexil {

// A packed block may declare at most this many unpacked bytes per packed byte ...
inline constexpr uint32_t kMaxTemplatePackRatio = 100;
// ... and at most this many unpacked bytes in all.
inline constexpr uint32_t kMaxUnpackedTemplateSize = 256u * 1024 * 1024;

// The UTF-16 text of a template given as bytes in any of its forms. The result points into
// `bytes` when they are UTF-16 text already (and suitably aligned), else into `buffer`, which
// receives converted or unpacked text. An empty block gives an empty text. Throws CvxException
// of language text 26502 for invalid Base64 text, 26517 for a packed block that cannot be
// unpacked, and 26011 (not a template this program can read) for bytes of no form at all: no
// text form, no Base64, and no zlib stream after the four bytes of a packed block's size.
std::u16string_view DecodeTemplateData(const void* bytes, size_t count, std::u16string& buffer);

// The UTF-16 text of bytes that hold a template text: UTF-16 with or without mark, UTF-8 with or
// without mark, or text in the legacy code page. Unpaired surrogates become U+FFFD, so every
// text that loads can be saved; UTF-8 after its mark that is not valid throws a CvxException
// saying so.
std::u16string_view TemplateTextFromBytes(const void* bytes, size_t count, std::u16string& buffer);

// Unpacks a packed block (4 bytes of declared size, little-endian, then a zlib stream) into
// `out`. Throws CvxException 26517 for a block of 4 bytes or less, a declared size above the
// ratio or the size limit, a broken stream, or a stream whose unpacked size is not the declared
// one.
void UnpackTemplateBlock(const uint8_t* block, size_t count, marvane::CmvMemory& out);

// Decoder kinds chosen by the start of a template text: 3 for "_WR7_", -1 for the older "_WR_",
// 2 for a JSON object (after white space, ending with "}" before trailing white space), 1 for
// anything else (the older line-oriented form, which starts with "Object").
enum : int32_t {
    kTemplateKindText = 1,
    kTemplateKindJson = 2,
    kTemplateKindScrambled = 3,
    kTemplateKindOldScrambled = -1,
};
int32_t TemplateDecoderKindOf(std::u16string_view text);

// Locations: a local file path or a web address ("http:" or "https:", ASCII letter case ignored).
// A "file:" URL is turned into its local path here ("file:///tmp/a%20b" is "/tmp/a b"; the host
// must be empty or "localhost"), so it never reaches the web transport.
//
// Name-prefix mode lets a location carry a name in front: "name::location", where the "::"
// starts at one of the characters 4 to 10 of a text longer than 9 characters.
//
// ParseLocationSpec: false for a null or empty text or a "file:" URL naming another host;
// otherwise the path, the name (left as given when the text has none) and whether the path is
// local.
bool ParseLocationSpec(const char16_t* text, std::u16string& path, std::u16string& name,
                       bool& local);
// False for a null or empty text or a "file:" URL naming another host. In name-prefix mode a
// drive path ("C:\...") is local as it stands and any other text goes through ParseLocationSpec;
// without it the text is the path, local unless it is a web address.
bool ResolveFileOrUrl(bool namePrefixMode, const char16_t* text, std::u16string& path,
                      std::u16string& name, bool& local);
// ResolveFileOrUrl without name-prefix mode.
bool ResolveFileOrUrl(const char16_t* name, std::u16string& resolved, bool& local);
// Whether a text names a web resource. Without extension mode: it begins with "http:", "https:"
// or "file:". In extension mode: never a drive path; a text without '.' is one; otherwise the
// extension after the first '.' (up to a blank, '?' or the end) is "jsp", "asp", "php", "htm",
// "aspx" or "html" (ASCII letter case ignored). False for a null or empty text.
bool IsUrlText(bool extensionMode, const char16_t* text);

// The rules a web request follows, and what it tells back; a default guard sets no rule.
struct VXWebGuard {
    // A request made for a template from an untrusted source: every connection (the request's
    // and each redirect's) must go to a public address, checked after the host name is resolved
    // and before connecting, unless the host is one of the process's internal hosts
    // (VXHttpSettings::internalHosts) or the connection goes to the template's own `origin` at
    // `originAddress`. Such requests use no proxy (it would reach the address for them).
    bool untrustedSource = false;
    std::u16string origin;      // the template's origin (WebOrigin); empty: none
    std::string originAddress;  // the numeric address the template came from; empty: any
    // When `hostsOnly`: the only hosts the request and every redirect may go to (ASCII letter
    // case ignored; an empty list allows none).
    bool hostsOnly = false;
    std::vector<std::u16string> hosts;
    // Above 0: the most milliseconds the whole request may take (the transfers' own time-out
    // applies below it).
    int64_t timeoutMs = 0;
    // Told back: the numeric address of the request's last connection (empty when unknown).
    std::string connectedAddress;
};

// The origin of an http or https address: "scheme://host:port" with scheme and host in lower
// case and the port always written (80, 443 by default); empty for any other text.
std::u16string WebOrigin(std::u16string_view url);
// The host of an http or https address as written (an IPv6 host in its brackets), without user
// information and port; empty for any other text.
std::u16string WebHost(std::u16string_view url);

// Fetching and posting templates at web addresses. The data layer installs its transport once
// at start-up; both routines throw on failure. A fetch follows the guard's rules (none without
// one) and tells back through it.
struct VXTemplateUrlTransport {
    void (*get)(const std::u16string& url, marvane::CmvMemory& out, VXWebGuard* guard);
    void (*post)(const std::u16string& url, const void* bytes, size_t count);
};
// Installs the transport (owned by the caller, alive until replaced); null removes it.
void SetTemplateUrlTransport(const VXTemplateUrlTransport* transport);
// Through the installed transport; without one, CvxException "Web addresses are not available."
void FetchTemplateUrl(const std::u16string& url, marvane::CmvMemory& out,
                      VXWebGuard* guard = nullptr);
void PostTemplateUrl(const std::u16string& url, const void* bytes, size_t count);

}  // namespace vexil
