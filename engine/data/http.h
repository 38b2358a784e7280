// HTTP transfers on libcurl and the decoding of a web server's answer into text.
//
// Every transfer runs on the calling thread with its own libcurl handle, speaks http and https
// only (also after a redirect), follows at most 5 redirects (credentials go to the first host
// only), asks for gzip or deflate content encoding, checks certificates, and keeps the headers
// of the final response. A GET may carry a guard (VXWebGuard, engine/model/templatefile.h): its
// host list is checked for the address and every redirect before it is asked; for a template
// from an untrusted source the address every connection goes to, once resolved, must be public
// (not loopback, link-local, private, unique-local, shared, multicast, reserved or unspecified,
// nor an IPv4-mapped, -compatible, NAT64 or 6to4 form of one) unless the host is one of the
// internal hosts of the settings or the connection is to the template's own origin at the
// address it came from; a refused address is never connected to. A GET succeeds on status 200, a POST on any 2xx. Limits (process-wide,
// read when a transfer starts): connect time-out, total time-out, the most bytes a body may
// have, and the most bytes an unpacked ("vx_zip_type") body may have.
//
// A server may send the data zlib-packed, optionally as Base64 text, announced by the response
// header "vx_zip_type" (any non-empty value), with the character set of the unpacked bytes in
// "vx_zip_encode" ("utf-8"/"utf8", "utf-16"/"utf16" little-endian, else the legacy code page).
// Otherwise the text's character set comes from its byte-order mark (UTF-32 in either byte order
// included) or UTF-8 validity.
//
// Failures are CvxException: libcurl's error text, "http response faild，failed code=N, url=U"
// for another status, a size error above a limit (nothing is kept), 26545 for packed data that
// cannot be unpacked (a stream that ends before its last block included), "Unsupport unicode big
// endian" for a UTF-16BE body. URLs in error texts have their secrets removed (RedactSecrets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sockaddr;

namespace marvane {
class CmvMemory;
}

namespace vexil {

struct VXWebGuard;

struct VXHttpSettings {
    int64_t connectTimeoutMs = 30'000;
    int64_t totalTimeoutMs = 300'000;
    int64_t maxBodyBytes = 256ll * 1024 * 1024;
    int64_t maxUnpackedBytes = 256ll * 1024 * 1024;
    // Hosts that templates from untrusted sources may reach at internal addresses (names or
    // address literals as written in a URL, ASCII letter case ignored).
    std::vector<std::u16string> internalHosts;
};
// The limits of transfers started from now on (values below 1 are taken as 1).
void SetHttpSettings(const VXHttpSettings& settings);
VXHttpSettings GetHttpSettings();

// Start-up of the data layer: starts libcurl once for the process and installs the transport
// through which templates and byte blocks (engine/model/report/binaryio.h) reach web addresses. Safe to
// call again and from several threads; throws CvxException when libcurl cannot start.
void InitDataLayer();

// A finished response: body bytes and the raw header text of the final response.
class CvxBaseHTTPRequestXMLHelper {
public:
    virtual ~CvxBaseHTTPRequestXMLHelper() = default;
    virtual const std::string& GetHeaders() const = 0;
    // The value of the first header line whose name is `name` (ASCII letter case ignored),
    // without leading blanks, up to the line end; empty when there is none.
    virtual std::string GetHeaderValue(std::string_view name) const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual void Release() = 0;
    virtual size_t GetDataSize() const = 0;
};

// A view of body bytes and header text owned by the caller.
class CvxCurlHttpXMLHelper : public CvxBaseHTTPRequestXMLHelper {
public:
    CvxCurlHttpXMLHelper(const uint8_t* body, size_t size, const std::string& headers)
        : body_(body), size_(size), headers_(headers) {}
    const std::string& GetHeaders() const override { return headers_; }
    std::string GetHeaderValue(std::string_view name) const override;
    const uint8_t* GetData() const override { return body_; }
    void Release() override {}
    size_t GetDataSize() const override { return size_; }

private:
    const uint8_t* body_;
    size_t size_;
    const std::string& headers_;
};

// GET into memory, decoded into text (DecodeHttpResponse).
void HttpGetText(const std::u16string& url, std::u16string& out, VXWebGuard* guard = nullptr);
// GET into the block (emptied first), no decoding.
void HttpGetBytes(const std::u16string& url, marvane::CmvMemory& out, VXWebGuard* guard = nullptr);
// Whether a socket address is one an untrusted template may not reach (see above).
bool IsInternalAddress(const sockaddr* address);
// POST of the bytes as the request body; the answer's body is not kept.
void HttpPostBytes(const std::u16string& url, const void* bytes, size_t count);

// The text of a response (see above). An empty body gives an empty text.
void DecodeHttpResponse(const CvxBaseHTTPRequestXMLHelper& response, std::u16string& out);
// Unpacks a zlib stream, or raw deflate data without the zlib header, into the block. Throws
// 26545 for data that is not such a stream or ends before its last block (a missing checksum
// alone is accepted), and a size error above the unpacked limit; the block is empty then.
void InflateResponse(const uint8_t* bytes, size_t size, marvane::CmvMemory& out);

}  // namespace vexil
