// The WebSocket opening handshake (RFC 6455 section 4) of the web print client's service.
//
// The request head (everything up to and including the empty line) is at most 8 KiB. It must be
// "GET <path> HTTP/1.1" with header names compared without regard to letter case, and carry:
// Host naming a loopback host (127.0.0.1, localhost, [::1]) with the service's port; Upgrade
// holding the token "websocket"; Connection holding the token "Upgrade"; Sec-WebSocket-Version
// 13; Sec-WebSocket-Key, the Base64 text of 16 bytes; and an Origin of the allow-list. Answers:
// 101 with the accept value; 400 for a malformed request or key, a missing Host, a missing
// Connection token; 403 for a foreign Host or an Origin that is missing, "null" or not listed;
// 426 for no WebSocket upgrade or another version (with "Sec-WebSocket-Version: 13"); 431 for a
// head beyond 8 KiB; 503 when the service has no room for another session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexil::webhost {

constexpr size_t kMaxHandshakeBytes = 8 * 1024;

struct HandshakeResult {
    int status = 400;    // 101 when the connection becomes a WebSocket
    std::string reply;   // the whole HTTP response to send
    std::string origin;  // the page's Origin (on success)
    std::string reason;  // a short text for the log (no header values)
};

// The length of the request head in `bytes` (through "\r\n\r\n"), or 0 when it has not ended.
size_t FindRequestHeadEnd(std::string_view bytes);

// Judges a complete request head. `port` is the port the service listens on.
HandshakeResult CheckUpgradeRequest(std::string_view head, uint16_t port,
                                    const std::vector<std::string>& allowedOrigins);

// The Sec-WebSocket-Accept value of a key: Base64 of the SHA-1 of the key and the RFC's GUID.
std::string ComputeAcceptValue(std::string_view key);

// A refusal response with that status (400, 403, 426, 431 or 503), closing the connection.
std::string BuildRefusal(int status);

}  // namespace vexil::webhost
