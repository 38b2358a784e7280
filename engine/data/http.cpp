#include "engine/data/http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/memory.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/curllibrary.h"
#include "engine/model/report/templatefile.h"
#include "platform/ondemand.h"

namespace vexil {

using marvane::CmvMemory;
using marvane::CvxException;

namespace {

// Language text: the report data could not be unpacked.
constexpr int kTextUnpackFailed = 26545;

std::atomic<int64_t> g_connectTimeoutMs{VXHttpSettings{}.connectTimeoutMs};
std::atomic<int64_t> g_totalTimeoutMs{VXHttpSettings{}.totalTimeoutMs};
std::atomic<int64_t> g_maxBodyBytes{VXHttpSettings{}.maxBodyBytes};
std::atomic<int64_t> g_maxUnpackedBytes{VXHttpSettings{}.maxUnpackedBytes};
std::mutex g_hostsLock;
std::vector<std::u16string> g_internalHosts;

int64_t AtLeastOne(int64_t v) {
    return v < 1 ? 1 : v;
}
int64_t BlockLimit(int64_t v) {
    return std::min(AtLeastOne(v), marvane::kMaxMemoryBlock);
}

[[noreturn]] void ThrowTooLarge(const char* what, int64_t limit, const std::u16string* url) {
    std::string text =
        std::string(what) + " is larger than the limit of " + std::to_string(limit) + " bytes";
    std::u16string message = marvane::Utf8ToUtf16(text);
    if (url) message += u", url=" + marvane::RedactSecrets(*url);
    throw CvxException(message + u".");
}

// A growing block of bytes with an upper limit; Append refuses what would pass the limit.
class ByteSink {
public:
    explicit ByteSink(int64_t limit) : limit_(static_cast<size_t>(BlockLimit(limit))) {}
    ~ByteSink() { std::free(data_); }
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    bool Append(const void* bytes, size_t n) {
        if (n > limit_ - size_) {
            overLimit_ = true;
            return false;
        }
        Reserve(size_ + n);
        std::memcpy(data_ + size_, bytes, n);
        size_ += n;
        return true;
    }
    // Room for at least `total` bytes (never beyond the limit).
    void Reserve(size_t total) {
        if (total <= capacity_) return;
        size_t next = std::max(total, std::max<size_t>(capacity_ * 2, 16 * 1024));
        next = std::min(next, limit_);
        data_ = static_cast<uint8_t*>(marvane::ReallocOrThrow(data_, next));
        capacity_ = next;
    }
    // Hands the bytes (shrunk to their size) to the block.
    void HandTo(CmvMemory& out) {
        out.Free();
        if (size_ == 0) return;
        void* block = marvane::ReallocOrThrow(data_, size_);
        data_ = nullptr;
        out.Attach(block, static_cast<int32_t>(size_));
        size_ = capacity_ = 0;
    }

    uint8_t* data() { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    size_t limit() const { return limit_; }
    void SetSize(size_t n) { size_ = n; }
    bool overLimit() const { return overLimit_; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t limit_;
    bool overLimit_ = false;
};

// libcurl is loaded when a URL is first fetched, and started once per process; a failure to load
// or to start stays the answer, and every transfer then fails with it.
#define VX_CURL_ENTRIES(X)                                                                        \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_perform)               \
    X(curl_easy_getinfo) X(curl_easy_cleanup) X(curl_easy_strerror)
VX_CURL_ENTRIES(VX_DECLARE_LIBRARY_ENTRY)
const vexil::platform::LibraryEntry kCurlEntries[] = {VX_CURL_ENTRIES(VX_LIBRARY_ENTRY)};
#undef VX_CURL_ENTRIES

std::once_flag g_curlOnce;
CURLcode g_curlStart = CURLE_OK;

void StartCurl() {
    // Never destroyed: a transfer may still start while the process exits.
    static auto* library = new vexil::platform::OnDemandLibrary(
        VEXIL_CURL_LIBRARY, "libcurl", kCurlEntries, std::size(kCurlEntries));
    if (!library->Load()) throw CvxException(marvane::Utf8ToUtf16(library->Failure()) + u".");
    std::call_once(g_curlOnce, [] { g_curlStart = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (g_curlStart != CURLE_OK)
        throw CvxException(u"libcurl could not be started: " +
                           marvane::Utf8ToUtf16(curl_easy_strerror(g_curlStart)));
}

// What the callbacks collect. A callback never lets an exception through libcurl: it keeps it
// and stops the transfer.
struct Collect {
    ByteSink* body = nullptr;  // null: the body is read and dropped
    std::string* headers = nullptr;
    std::exception_ptr failure;
};

size_t OnBody(char* bytes, size_t size, size_t count, void* context) {
    auto* c = static_cast<Collect*>(context);
    const size_t n = size * count;
    if (!c->body) return n;
    try {
        return c->body->Append(bytes, n) ? n : 0;
    } catch (...) {
        c->failure = std::current_exception();
        return 0;
    }
}

size_t OnHeader(char* bytes, size_t size, size_t count, void* context) {
    auto* c = static_cast<Collect*>(context);
    const size_t n = size * count;
    if (!c->headers) return n;
    try {
        // A status line starts the headers of the next response (after a redirect or a 100
        // Continue): only those of the final response are kept.
        if (n >= 5 && std::memcmp(bytes, "HTTP/", 5) == 0) c->headers->clear();
        c->headers->append(bytes, n);
        return n;
    } catch (...) {
        c->failure = std::current_exception();
        return 0;
    }
}

// The check of the addresses one request's connections go to.
struct AddressCheck {
    bool publicOnly = false;    // the connection must go to a public address ...
    std::string allowed;        // ... or to this one (the template's own)
    std::string refused;        // the numeric address refused, if one was
};

std::string NumericAddress(const sockaddr* a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    else if (a->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text,
                    sizeof text);
    return text;
}

// Called by libcurl with the resolved address of every connection it makes, before it connects.
curl_socket_t OpenCheckedSocket(void* context, curlsocktype, curl_sockaddr* address) {
    auto* check = static_cast<AddressCheck*>(context);
    const sockaddr* a = &address->addr;
    if (check->publicOnly && IsInternalAddress(a)) {
        const std::string numeric = NumericAddress(a);
        if (check->allowed.empty() || numeric != check->allowed) {
            check->refused = numeric;
            return CURL_SOCKET_BAD;
        }
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

bool IsListedHost(const std::vector<std::u16string>& hosts, std::u16string_view host) {
    for (const std::u16string& h : hosts)
        if (!host.empty() && marvane::EqualAsciiNoCase(h, host)) return true;
    return false;
}

// One transfer: a libcurl easy handle for one URL, released when the transfer ends.
class CurlTransfer {
public:
    CurlTransfer() = default;
    ~CurlTransfer() { Close(); }
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    void Open(const std::u16string& url) {
        Close();
        StartCurl();
        url_ = url;
        handle_ = curl_easy_init();
        if (!handle_) throw CvxException("curl_easy_init failed.");
        const std::string utf8 = marvane::Utf16ToUtf8(url);
        error_[0] = '\0';
        curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
        Check(curl_easy_setopt(handle_, CURLOPT_URL, utf8.c_str()));
        Check(curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https"));
        Check(curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
        Check(curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L));
        Check(curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, 5L));
        // libcurl sends user and password to the host of the URL only, never to the host of a
        // redirect (CURLOPT_UNRESTRICTED_AUTH stays off).
        Check(curl_easy_setopt(handle_, CURLOPT_UNRESTRICTED_AUTH, 0L));
        Check(curl_easy_setopt(handle_, CURLOPT_ACCEPT_ENCODING, "gzip, deflate"));
        Check(curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L));
        Check(curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS,
                               static_cast<long>(AtLeastOne(g_connectTimeoutMs.load()))));
        Check(curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS,
                               static_cast<long>(AtLeastOne(g_totalTimeoutMs.load()))));
    }

    // Collects the body into `body` (null: dropped) and the final response's headers into
    // `headers` (null: not kept).
    void SetSinks(ByteSink* body, std::string* headers) {
        collect_.body = body;
        collect_.headers = headers;
        if (headers) headers->clear();
        Check(curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, OnBody));
        Check(curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &collect_));
        Check(curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, OnHeader));
        Check(curl_easy_setopt(handle_, CURLOPT_HEADERDATA, &collect_));
        if (body)
            Check(curl_easy_setopt(handle_, CURLOPT_MAXFILESIZE_LARGE,
                                   static_cast<curl_off_t>(body->limit())));
    }

    // Under a guard redirects are followed here, one by one, so that each is checked; the
    // addresses of the connections go through the address check.
    void Guard(AddressCheck* check, bool noProxy, int64_t timeoutMs) {
        Check(curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L));
        Check(curl_easy_setopt(handle_, CURLOPT_OPENSOCKETFUNCTION, OpenCheckedSocket));
        Check(curl_easy_setopt(handle_, CURLOPT_OPENSOCKETDATA, check));
        if (noProxy) Check(curl_easy_setopt(handle_, CURLOPT_PROXY, ""));
        if (timeoutMs > 0)
            Check(curl_easy_setopt(
                handle_, CURLOPT_TIMEOUT_MS,
                static_cast<long>(std::min(AtLeastOne(g_totalTimeoutMs.load()), timeoutMs))));
    }
    // A new address for the next hop of a guarded request (the body and headers start again).
    void Retarget(const std::u16string& url) {
        url_ = url;
        Check(curl_easy_setopt(handle_, CURLOPT_URL, marvane::Utf16ToUtf8(url).c_str()));
        if (collect_.body) collect_.body->SetSize(0);
        if (collect_.headers) collect_.headers->clear();
    }
    // The status of the last response and, for a redirect, its target ("" for none).
    long Status() const {
        long code = 0;
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
    std::u16string RedirectTarget() const {
        char* target = nullptr;
        if (curl_easy_getinfo(handle_, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target)
            return {};
        return marvane::Utf8ToUtf16(target);
    }
    std::string ConnectedAddress() const {
        char* ip = nullptr;
        if (curl_easy_getinfo(handle_, CURLINFO_PRIMARY_IP, &ip) != CURLE_OK || !ip) return {};
        return ip;
    }
    const std::u16string& url() const { return url_; }

    void Post(const void* bytes, size_t count) {
        Check(
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(count)));
        Check(curl_easy_setopt(handle_, CURLOPT_COPYPOSTFIELDS, bytes));
    }

    // Runs the transfer. A GET must end with status 200, a POST (`anySuccess`) with any 2xx;
    // `redirectOk` lets a redirect answer through (a guarded request follows it itself). A
    // connection the address check refused fails naming the address.
    void Perform(bool anySuccess, const AddressCheck* check = nullptr, bool redirectOk = false) {
        const CURLcode result = curl_easy_perform(handle_);
        if (collect_.failure) std::rethrow_exception(collect_.failure);
        if (check && !check->refused.empty())
            throw CvxException(u"The web address '" + marvane::RedactSecrets(url_) +
                               u"' is refused: its host resolves to the internal address " +
                               marvane::Utf8ToUtf16(check->refused) +
                               u", which a template from an untrusted source may not reach.");
        if (result != CURLE_OK) {
            if ((collect_.body && collect_.body->overLimit()) ||
                result == CURLE_FILESIZE_EXCEEDED) {
                const int64_t limit =
                    collect_.body ? static_cast<int64_t>(collect_.body->limit()) : 0;
                ThrowTooLarge("The response", limit, &url_);
            }
            std::string text = curl_easy_strerror(result);
            if (error_[0]) text += std::string(": ") + error_;
            throw CvxException(marvane::RedactSecrets(marvane::Utf8ToUtf16(text)));
        }
        long code = 0;
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &code);
        if (redirectOk && code >= 300 && code <= 399 && !RedirectTarget().empty()) return;
        if (anySuccess ? (code < 200 || code > 299) : code != 200)
            throw CvxException(
                marvane::StringFormat(u"http response faild\uFF0Cfailed code=%d, url=%s",
                                      static_cast<int>(code), marvane::RedactSecrets(url_)));
    }

    void Close() {
        if (handle_) curl_easy_cleanup(handle_);
        handle_ = nullptr;
    }

private:
    void Check(CURLcode code) {
        if (code != CURLE_OK) throw CvxException(marvane::Utf8ToUtf16(curl_easy_strerror(code)));
    }

    CURL* handle_ = nullptr;
    std::u16string url_;
    struct Collect collect_;
    char error_[CURL_ERROR_SIZE];
};

constexpr int kMostRedirects = 5;

// The refusal of a host a guard does not list.
[[noreturn]] void RefuseHost(const std::u16string& url) {
    throw CvxException(u"The web address '" + marvane::RedactSecrets(url) +
                       u"' is refused: its host is not one of the hosts allowed.");
}

// Sets the address check of one hop of a guarded request.
void CheckHop(const VXWebGuard& guard, const std::u16string& url, AddressCheck& check) {
    const std::u16string host = WebHost(url);
    if (guard.hostsOnly && !IsListedHost(guard.hosts, host)) RefuseHost(url);
    check = AddressCheck{};
    if (!guard.untrustedSource) return;
    {
        std::lock_guard<std::mutex> lock(g_hostsLock);
        if (IsListedHost(g_internalHosts, host)) return;
    }
    const bool ownOrigin = !guard.origin.empty() && WebOrigin(url) == guard.origin;
    if (ownOrigin && guard.originAddress.empty()) return;
    check.publicOnly = true;
    if (ownOrigin) check.allowed = guard.originAddress;
}

// GET of the body (and, when asked, the final headers), under the guard's rules when given.
void Get(const std::u16string& url, CmvMemory& out, std::string* headers, VXWebGuard* guard) {
    out.Free();
    ByteSink body(g_maxBodyBytes.load());
    CurlTransfer transfer;
    transfer.Open(url);
    transfer.SetSinks(&body, headers);
    if (!guard) {
        transfer.Perform(false);
        transfer.Close();
        body.HandTo(out);
        return;
    }
    guard->connectedAddress.clear();
    AddressCheck check;
    transfer.Guard(&check, guard->untrustedSource, guard->timeoutMs);
    std::u16string at = url;
    for (int hop = 0;; ++hop) {
        CheckHop(*guard, at, check);
        transfer.Perform(false, &check, true);
        guard->connectedAddress = transfer.ConnectedAddress();
        const long status = transfer.Status();
        if (status < 300 || status > 399) break;
        if (hop == kMostRedirects)
            throw CvxException(u"The web address '" + marvane::RedactSecrets(url) +
                               u"' redirects more than 5 times.");
        at = transfer.RedirectTarget();
        transfer.Retarget(at);
    }
    transfer.Close();
    body.HandTo(out);
}

// The body is Base64 text when its first bytes (all but the last two, at most 64) are of the
// Base64 alphabet.
bool LooksLikeBase64Body(const uint8_t* p, size_t n) {
    if (n <= 2) return false;
    const size_t head = std::min<size_t>(n - 2, 64);
    for (size_t i = 0; i < head; ++i)
        if (!marvane::IsBase64Symbol(p[i])) return false;
    return true;
}

void Utf16LeUnits(const uint8_t* p, size_t n, std::u16string& out) {
    out.resize(n / 2);
    for (size_t i = 0; i < n / 2; ++i)
        out[i] = static_cast<char16_t>(p[2 * i] | (static_cast<unsigned>(p[2 * i + 1]) << 8));
}

void LegacyText(const uint8_t* p, size_t n, std::u16string& out) {
    out.clear();
    if (n) marvane::MbsToUtf16(reinterpret_cast<const char*>(p), static_cast<int>(n), out);
}

bool IsHeaderBlank(char c) {
    return c == ' ' || c == '\t';
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
        if (a != b) return false;
    }
    return true;
}

}  // namespace

void SetHttpSettings(const VXHttpSettings& settings) {
    g_connectTimeoutMs.store(AtLeastOne(settings.connectTimeoutMs));
    g_totalTimeoutMs.store(AtLeastOne(settings.totalTimeoutMs));
    g_maxBodyBytes.store(AtLeastOne(settings.maxBodyBytes));
    g_maxUnpackedBytes.store(AtLeastOne(settings.maxUnpackedBytes));
    std::lock_guard<std::mutex> lock(g_hostsLock);
    g_internalHosts = settings.internalHosts;
}

VXHttpSettings GetHttpSettings() {
    VXHttpSettings s;
    s.connectTimeoutMs = g_connectTimeoutMs.load();
    s.totalTimeoutMs = g_totalTimeoutMs.load();
    s.maxBodyBytes = g_maxBodyBytes.load();
    s.maxUnpackedBytes = g_maxUnpackedBytes.load();
    std::lock_guard<std::mutex> lock(g_hostsLock);
    s.internalHosts = g_internalHosts;
    return s;
}

namespace {

bool IsInternalV4(uint32_t a) {  // host byte order
    const auto in = [a](uint32_t net, int bits) {
        return bits == 0 || (a >> (32 - bits)) == (net >> (32 - bits));
    };
    return in(0x00000000, 8) ||   // "this network", unspecified
           in(0x0A000000, 8) ||   // private
           in(0x64400000, 10) ||  // shared address space
           in(0x7F000000, 8) ||   // loopback
           in(0xA9FE0000, 16) ||  // link-local
           in(0xAC100000, 12) ||  // private
           in(0xC0000000, 24) ||  // protocol assignments
           in(0xC0A80000, 16) ||  // private
           in(0xC6120000, 15) ||  // benchmarking
           in(0xE0000000, 4) ||   // multicast
           in(0xF0000000, 4);     // reserved, broadcast
}

uint32_t V4At(const uint8_t* b) {
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

bool IsInternalV6(const uint8_t* b) {
    static constexpr uint8_t kZero[16] = {};
    const bool zeroPrefix96 = std::memcmp(b, kZero, 12) == 0;
    if (zeroPrefix96) return true;  // ::, ::1, and the IPv4-compatible forms
    static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(b, kMapped, 12) == 0) return IsInternalV4(V4At(b + 12));
    static constexpr uint8_t kNat64[12] = {0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(b, kNat64, 12) == 0) return IsInternalV4(V4At(b + 12));
    if (b[0] == 0x20 && b[1] == 0x02) return IsInternalV4(V4At(b + 2));  // 6to4
    if ((b[0] & 0xFE) == 0xFC) return true;                              // unique-local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;              // link-local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;              // site-local
    if (b[0] == 0xFF) return true;                                       // multicast
    static constexpr uint8_t kDiscard[8] = {0x01, 0, 0, 0, 0, 0, 0, 0};
    return std::memcmp(b, kDiscard, 8) == 0;                             // 100::/64
}

}  // namespace

bool IsInternalAddress(const sockaddr* address) {
    if (!address) return true;
    if (address->sa_family == AF_INET)
        return IsInternalV4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    if (address->sa_family == AF_INET6)
        return IsInternalV6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr.s6_addr);
    return true;  // no other family is a web address
}

void InitDataLayer() {
    static const VXTemplateUrlTransport transport{
        [](const std::u16string& url, CmvMemory& out, VXWebGuard* guard) {
            HttpGetBytes(url, out, guard);
        },
        [](const std::u16string& url, const void* bytes, size_t count) {
            HttpPostBytes(url, bytes, count);
        }};
    SetTemplateUrlTransport(&transport);
}

std::string CvxCurlHttpXMLHelper::GetHeaderValue(std::string_view name) const {
    const std::string& h = headers_;
    for (size_t line = 0; line < h.size();) {
        size_t end = h.find('\n', line);
        if (end == std::string::npos) end = h.size();
        std::string_view text(h.data() + line, end - line);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (!name.empty() && StartsWithNoCase(text, name)) {
            size_t i = name.size();
            while (i < text.size() && IsHeaderBlank(text[i])) ++i;
            if (i < text.size() && text[i] == ':') {
                ++i;
                while (i < text.size() && IsHeaderBlank(text[i])) ++i;
                size_t stop = text.size();
                while (stop > i && IsHeaderBlank(text[stop - 1])) --stop;
                return std::string(text.substr(i, stop - i));
            }
        }
        line = end + 1;
    }
    return {};
}

void HttpGetText(const std::u16string& url, std::u16string& out, VXWebGuard* guard) {
    CmvMemory body;
    std::string headers;
    Get(url, body, &headers, guard);
    CvxCurlHttpXMLHelper response(body.data(), body.size > 0 ? static_cast<size_t>(body.size) : 0,
                                  headers);
    DecodeHttpResponse(response, out);
}

void HttpGetBytes(const std::u16string& url, CmvMemory& out, VXWebGuard* guard) {
    Get(url, out, nullptr, guard);
}

void HttpPostBytes(const std::u16string& url, const void* bytes, size_t count) {
    CurlTransfer transfer;
    transfer.Open(url);
    transfer.SetSinks(nullptr, nullptr);
    transfer.Post(bytes ? bytes : "", bytes ? count : 0);
    transfer.Perform(true);
}

void DecodeHttpResponse(const CvxBaseHTTPRequestXMLHelper& response, std::u16string& out) {
    out.clear();
    const uint8_t* p = response.GetData();
    const size_t n = p ? response.GetDataSize() : 0;

    if (!response.GetHeaderValue("vx_zip_type").empty()) {
        CmvMemory decoded;
        const uint8_t* packed = p;
        size_t packedSize = n;
        if (LooksLikeBase64Body(p, n)) {
            // Line breaks may wrap the text; anything else outside the alphabet is no Base64.
            for (size_t i = 0; i < n; ++i)
                if (!marvane::IsBase64Symbol(p[i]) && p[i] != '=' && p[i] != '\r' && p[i] != '\n' &&
                    p[i] != ' ' && p[i] != '\t')
                    throw CvxException(kTextUnpackFailed);
            marvane::Base64Decode(reinterpret_cast<const char*>(p), static_cast<int>(n), decoded);
            packed = decoded.data();
            packedSize = decoded.size > 0 ? static_cast<size_t>(decoded.size) : 0;
        }
        CmvMemory unpacked;
        InflateResponse(packed, packedSize, unpacked);
        const uint8_t* u = unpacked.data();
        const size_t un = unpacked.size > 0 ? static_cast<size_t>(unpacked.size) : 0;
        const std::string encoding = response.GetHeaderValue("vx_zip_encode");
        if (encoding == "utf-8" || encoding == "utf8")
            marvane::Utf8ToUtf16(reinterpret_cast<const char*>(u), un, out);
        else if (encoding == "utf-16" || encoding == "utf16")
            Utf16LeUnits(u, un, out);
        else
            LegacyText(u, un, out);
        return;
    }

    if (n == 0) return;
    if (const int utf32 = marvane::Utf32MarkOf(p, n)) {
        marvane::Utf32ToUtf16(p + 4, n - 4, utf32 == 2, out);
        return;
    }
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        Utf16LeUnits(p + 2, n - 2, out);
        return;
    }
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) throw CvxException("Unsupport unicode big endian");
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        marvane::Utf8ToUtf16(reinterpret_cast<const char*>(p + 3), n - 3, out);
    else if (marvane::IsValidUtf8(p, n))
        marvane::Utf8ToUtf16(reinterpret_cast<const char*>(p), n, out);
    else
        LegacyText(p, n, out);
    if (!out.empty() && out.front() == u'\uFEFF') out.erase(0, 1);
}

void InflateResponse(const uint8_t* bytes, size_t size, CmvMemory& out) {
    out.Free();
    if (!bytes || size == 0 || size > static_cast<size_t>(marvane::kMaxMemoryBlock))
        throw CvxException(kTextUnpackFailed);
    // A zlib header (deflate, a window of at most 32 KiB, the check bits right) is passed over
    // and the deflate data inflated raw, so that the end of the last block is seen whether or
    // not the checksum follows; without a header the bytes are taken as raw deflate data.
    const bool zlibHeader = size >= 2 && (bytes[0] & 0x0F) == 8 && (bytes[0] >> 4) <= 7 &&
                            ((bytes[0] << 8) | bytes[1]) % 31 == 0;
    if (zlibHeader && (bytes[1] & 0x20)) throw CvxException(kTextUnpackFailed);  // dictionary
    const size_t start = zlibHeader ? 2 : 0;

    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw CvxException(kTextUnpackFailed);
    struct End {
        z_stream* zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};

    const int64_t limit = BlockLimit(g_maxUnpackedBytes.load());
    // One byte beyond the limit tells an overflowing stream from one that just fits.
    ByteSink sink(limit < marvane::kMaxMemoryBlock ? limit + 1 : limit);
    zs.next_in = const_cast<Bytef*>(bytes + start);
    zs.avail_in = static_cast<uInt>(size - start);
    sink.Reserve(std::min<size_t>(size * 2, sink.limit()));
    for (;;) {
        if (sink.size() == sink.capacity()) {
            if (sink.capacity() >= sink.limit()) ThrowTooLarge("The unpacked data", limit, nullptr);
            sink.Reserve(sink.capacity() + 1);
        }
        zs.next_out = sink.data() + sink.size();
        zs.avail_out = static_cast<uInt>(sink.capacity() - sink.size());
        const uInt room = zs.avail_out;
        const int status = inflate(&zs, Z_NO_FLUSH);
        sink.SetSize(sink.size() + (room - zs.avail_out));
        if (static_cast<int64_t>(sink.size()) > limit)
            ThrowTooLarge("The unpacked data", limit, nullptr);
        if (status == Z_STREAM_END) break;
        if (status == Z_OK || status == Z_BUF_ERROR) {
            // The input used up before the last block ended: a cut stream.
            if (zs.avail_in == 0 && zs.avail_out != 0) throw CvxException(kTextUnpackFailed);
            continue;
        }
        throw CvxException(kTextUnpackFailed);
    }
    // A checksum that is there must be right.
    if (zlibHeader && zs.avail_in >= 4) {
        const uint8_t* c = zs.next_in;
        const uLong expected =
            (uLong{c[0]} << 24) | (uLong{c[1]} << 16) | (uLong{c[2]} << 8) | c[3];
        uLong actual = adler32(0L, Z_NULL, 0);
        actual = adler32(actual, sink.data(), static_cast<uInt>(sink.size()));
        if (actual != expected) throw CvxException(kTextUnpackFailed);
    }
    sink.HandTo(out);
}

}  // namespace vexil
