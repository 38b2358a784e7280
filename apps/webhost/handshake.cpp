/*
 * Judges the HTTP request that opens a WebSocket and builds the reply to it, either a 101 or a
 * refusal. CheckUpgradeRequest cuts one whole head into a request line and headers, all of them
 * views into the caller's bytes, then tests Host, Upgrade, Connection, version, key and Origin in
 * that order; the first test that fails decides the status. The caller needs FindRequestHeadEnd
 * first, to learn whether the head has ended and where, since a head with bytes after it is
 * refused. No state is kept between calls.
 */
#include "apps/webhost/handshake.h"

#include <openssl/evp.h>

#include "apps/webhost/weburl.h"
#include "core/encodings.h"
#include "core/memory.h"

namespace vexil::webhost {

namespace {

// Fixed by RFC 6455: the browser appends the same text to its key and compares the digests, so one
// changed character makes every handshake fail on its side.
constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

char HeaderLowerChar(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (HeaderLowerChar(a[i]) != HeaderLowerChar(b[i])) return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Whether the comma-separated list holds the token (letter case ignored).
bool HasToken(std::string_view list, std::string_view token) {
    // Walks the list item by item, so "keep-alive, Upgrade" matches "upgrade" on its second item
    // while "Upgraded" does not match. An empty list holds no token.
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view item = Trim(list.substr(0, comma));
        if (EqualNoCase(item, token)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

// Both views point into the request head and are valid only as long as the caller's bytes.
struct Header {
    std::string_view name, value;
};

const char* StatusLine(int status) {
    switch (status) {
        case 400: return "HTTP/1.1 400 Bad Request\r\n";
        case 403: return "HTTP/1.1 403 Forbidden\r\n";
        case 426: return "HTTP/1.1 426 Upgrade Required\r\n";
        case 431: return "HTTP/1.1 431 Request Header Fields Too Large\r\n";
        case 503: return "HTTP/1.1 503 Service Unavailable\r\n";
        default: return "HTTP/1.1 500 Internal Server Error\r\n";
    }
}

// The reason is a fixed text and the origin stays empty, so nothing the request carried reaches
// the log through a refusal.
HandshakeResult Refuse(int status, const char* reason) {
    HandshakeResult r;
    r.status = status;
    r.reply = BuildRefusal(status);
    r.reason = reason;
    return r;
}

bool IsLoopbackHost(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// The Host header's host and port; the host lower-cased. False when malformed.
bool SplitHostHeader(std::string_view value, std::string& host, int& port) {
    WebAddress a;
    if (!ParseWebAddress("http://" + std::string(value), a) || a.hasUserInfo || !a.rest.empty())
        return false;
    host = a.host;
    // Without a port the HTTP default counts: "localhost" means port 80 and matches only a service
    // listening there.
    port = a.explicitPort ? a.port : 80;
    return true;
}

bool IsValidKey(std::string_view key) {
    // 16 bytes are 128 bits, which take 22 symbols of 6 bits (132 bits, 4 of them spare) and two
    // padding signs: 24 characters.
    if (key.size() != 24 || key.substr(22) != "==") return false;
    for (size_t i = 0; i < 22; ++i)
        if (!marvane::IsBase64Symbol(static_cast<unsigned char>(key[i]))) return false;
    // The last symbol before the padding carries 2 bits of the 16th byte: its low 4 bits are 0.
    const std::string_view symbols =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Only A, Q, g and w (0, 16, 32, 48) pass. A symbol that is not found gives npos, whose low
    // four bits are all set, so it fails as well.
    return (symbols.find(key[21]) & 0x0F) == 0;
}

}  // namespace

size_t FindRequestHeadEnd(std::string_view bytes) {
    const size_t end = bytes.find("\r\n\r\n");
    return end == std::string_view::npos ? 0 : end + 4;
}

std::string ComputeAcceptValue(std::string_view key) {
    std::string input(key);
    input += kAcceptGuid;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A SHA-1 digest has 20 bytes, which become 28 Base64 characters; a failed digest gives an
    // empty text.
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha1(), nullptr) != 1 ||
        length != 20)
        return std::string();
    return marvane::Base64Encode(digest, int(length));
}

std::string BuildRefusal(int status) {
    std::string reply = StatusLine(status);
    // Tells the client which protocol and version to come back with.
    if (status == 426) reply += "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n";
    reply += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    return reply;
}

HandshakeResult CheckUpgradeRequest(std::string_view head, uint16_t port,
                                    const std::vector<std::string>& allowedOrigins) {
    if (head.size() > kMaxHandshakeBytes) return Refuse(431, "request head too large");
    const size_t headEnd = FindRequestHeadEnd(head);
    if (headEnd == 0 || headEnd != head.size()) return Refuse(400, "request head not complete");
    // The CR LF of the last header stays, so the request line and each header line still end with
    // one and both searches below find it.
    head.remove_suffix(2);  // the empty line's CR LF
    // Request line.
    size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    if (requestLine.substr(0, 4) != "GET ") return Refuse(400, "not a GET request");
    const size_t versionAt = requestLine.rfind(' ');
    // In "GET /x HTTP/1.1" the last space is at 6. A position of 4 or less means that the path or
    // the version is absent; testing it first also keeps the read of index 4 inside the line.
    if (versionAt <= 4 || requestLine.substr(versionAt + 1) != "HTTP/1.1" ||
        requestLine[4] != '/')
        return Refuse(400, "malformed request line");
    for (unsigned char c : requestLine)
        if (c < 0x20 || c == 0x7F) return Refuse(400, "malformed request line");

    std::vector<Header> headers;
    std::string_view rest = head.substr(lineEnd + 2);
    while (!rest.empty()) {
        lineEnd = rest.find("\r\n");
        std::string_view line = rest.substr(0, lineEnd);
        rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 2);
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos)
            return Refuse(400, "malformed header line");
        std::string_view name = line.substr(0, colon);
        // Refusing blanks in names also refuses "Host :" and continuation lines that begin with a
        // blank.
        for (unsigned char c : name)
            if (c <= 0x20 || c >= 0x7F) return Refuse(400, "malformed header name");
        for (unsigned char c : line.substr(colon + 1))
            if ((c < 0x20 && c != '\t') || c == 0x7F) return Refuse(400, "malformed header value");
        headers.push_back({name, Trim(line.substr(colon + 1))});
    }
    // A header that must appear once: the value; `count` how often it was met.
    auto find = [&](std::string_view name, int& count) {
        std::string_view value;
        count = 0;
        for (const Header& h : headers) {
            if (!EqualNoCase(h.name, name)) continue;
            if (++count == 1) value = h.value;
        }
        return value;
    };
    int count = 0;
    const std::string_view host = find("Host", count);
    // Two Host headers are refused like none, because it would be unclear which one counts.
    if (count != 1) return Refuse(400, "no single Host header");
    std::string hostName;
    int hostPort = 0;
    if (!SplitHostHeader(host, hostName, hostPort)) return Refuse(400, "malformed Host header");
    if (!IsLoopbackHost(hostName) || hostPort != port) return Refuse(403, "foreign Host");

    const std::string_view upgrade = find("Upgrade", count);
    if (count != 1 || !HasToken(upgrade, "websocket")) return Refuse(426, "no WebSocket upgrade");
    bool connectionUpgrade = false;
    // Connection may be spread over several headers, so one of them holding the token is enough
    // and no count is checked.
    for (const Header& h : headers)
        if (EqualNoCase(h.name, "Connection") && HasToken(h.value, "Upgrade"))
            connectionUpgrade = true;
    if (!connectionUpgrade) return Refuse(400, "no Connection upgrade");
    const std::string_view version = find("Sec-WebSocket-Version", count);
    if (count != 1 || version != "13") return Refuse(426, "WebSocket version not 13");
    const std::string_view key = find("Sec-WebSocket-Key", count);
    if (count != 1 || !IsValidKey(key)) return Refuse(400, "malformed Sec-WebSocket-Key");
    const std::string_view origin = find("Origin", count);
    if (count != 1 || !IsOriginAllowed(origin, allowedOrigins))
        return Refuse(403, "Origin not allowed");

    HandshakeResult r;
    r.status = 101;
    // Copied into a string of its own, since the view ends with the caller's buffer.
    r.origin = std::string(origin);
    r.reason = "accepted";
    r.reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: " +
              ComputeAcceptValue(key) + "\r\n\r\n";
    return r;
}

}  // namespace vexil::webhost
