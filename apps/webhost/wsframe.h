// WebSocket frames (RFC 6455 section 5) as the web print client's service reads and writes them.
//
// WsFrameReader takes the client's bytes in pieces of any size (a header may arrive byte by
// byte) and gives one event at a time: a complete text or binary message (fragments joined,
// control frames between fragments given on their own), a ping, a pong, a close, or a failure
// with the close code to send. Failures: 1002 for an unmasked frame, a reserved bit, an unknown
// opcode, a continuation without a message or a new message inside one, a fragmented or long
// (over 125 bytes) control frame, a 64-bit length with its top bit set, a close payload of one
// byte or with a code that may not be sent; 1009 for a message beyond the size limit, decided
// from the frame header before its payload is read; 1007 for a text message or close reason
// that is not UTF-8. After a failure the reader gives nothing more.
//
// The server's frames are never masked and never fragmented.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexil::webhost {

enum WsOpcode : uint8_t {
    kWsContinuation = 0,
    kWsText = 1,
    kWsBinary = 2,
    kWsClose = 8,
    kWsPing = 9,
    kWsPong = 10,
};

enum WsCloseCode : uint16_t {
    kWsCloseNormal = 1000,
    kWsCloseGoingAway = 1001,
    kWsCloseProtocolError = 1002,
    kWsCloseInvalidData = 1007,
    kWsClosePolicy = 1008,
    kWsCloseTooBig = 1009,
};

struct WsEvent {
    enum Kind { kNone, kText, kBinary, kPing, kPong, kClose, kFail } kind = kNone;
    std::string payload;    // the message, or the control frame's payload
    uint16_t closeCode = 0;  // kClose: the peer's code (0 for none); kFail: the code to send
};

class WsFrameReader {
public:
    explicit WsFrameReader(uint64_t maxMessageBytes) : maxMessage_(maxMessageBytes) {}

    // Consumes bytes up to the end of the next event and returns how many it took; `out` is
    // that event, or kNone when all bytes were taken and no event is complete.
    size_t Feed(const uint8_t* data, size_t size, WsEvent& out);

    // A data message has begun and not yet ended (or a frame header is half read).
    bool InMessage() const { return inMessage_ || headerHave_ > 0 || inFrame_; }
    bool Failed() const { return failed_; }

private:
    size_t Fail(uint16_t code, size_t consumed, WsEvent& out);
    bool ParseHeader(WsEvent& out);
    void FinishFrame(WsEvent& out);
    void Unmask(const uint8_t* from, char* to, size_t n, uint64_t offset) const;

    uint64_t maxMessage_;
    uint8_t header_[14] = {};
    size_t headerHave_ = 0;
    bool inFrame_ = false;
    bool fin_ = false;
    uint8_t opcode_ = 0;
    uint8_t mask_[4] = {};
    uint64_t payloadLeft_ = 0;
    uint64_t payloadDone_ = 0;
    bool inMessage_ = false;
    uint8_t messageOpcode_ = 0;
    std::string message_;
    std::string control_;
    bool failed_ = false;
};

// One unmasked server frame with FIN set.
std::string BuildServerFrame(uint8_t opcode, std::string_view payload);
// A close frame's payload: the code in network order and the reason.
std::string BuildClosePayload(uint16_t code, std::string_view reason = {});

}  // namespace vexil::webhost
