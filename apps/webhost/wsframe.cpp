/*
 * Turns a byte stream from a WebSocket client into events and builds the unmasked frames that go
 * back. Feed collects a header, has ParseHeader check it and set up the payload counters, unmasks
 * the payload as it comes, and calls FinishFrame at the frame's end to decide whether an event is
 * due. All progress is kept in the reader's fields, so a frame may be cut between calls at any
 * byte. Data and control payloads have separate buffers, which lets a ping pass through the middle
 * of a fragmented message. A failure is final for the reader.
 */
#include "apps/webhost/wsframe.h"

#include <algorithm>
#include <cstring>

namespace vexil::webhost {

namespace {

// Bytes reserved ahead for a message at its first frame; a larger one grows as it arrives, so a
// peer that announces a large frame and sends nothing costs little.
constexpr uint64_t kReserveAhead = 1 << 20;

bool IsControl(uint8_t opcode) { return opcode >= 8; }

// UTF-8 as RFC 3629 defines it: shortest forms only, no surrogates, nothing above U+10FFFF, no
// sequence cut off at the end.
bool IsStrictUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // ASCII, eight bytes at a time.
        while (n - i >= 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            // A set top bit means a non-ASCII byte is somewhere in the word; the steps below then
            // go on from its first byte.
            if (word & 0x8080808080808080ull) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int follow;
        // Only four lead bytes narrow this range: E0 and F0 to exclude overlong forms, ED to
        // exclude surrogates, F4 to stay within U+10FFFF. For example, C0 80 fails on its lead
        // byte and ED A0 80 on its second.
        unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // The sequence needs follow + 1 bytes: E2 82 at the end of the text has 2 left with follow
        // = 2 and is refused before p[i + 2] would be read.
        if (n - i <= size_t(follow)) return false;
        if (p[i + 1] < low || p[i + 1] > high) return false;
        for (int k = 2; k <= follow; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += size_t(follow) + 1;
    }
    return true;
}

// Close codes a peer may send (RFC 6455 section 7.4 and the IANA registry).
bool IsSendableCloseCode(uint16_t code) {
    // 1005, 1006 and 1015 fall outside these ranges because they are reserved for local reporting
    // and must not appear in a frame.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
           (code >= 3000 && code <= 4999);
}

}  // namespace

void WsFrameReader::Unmask(const uint8_t* from, char* to, size_t n, uint64_t offset) const {
    // The key turned to start at this piece's offset, eight bytes at a time.
    uint8_t key[8];
    // The mask repeats every four payload bytes, so a piece at offset 5 starts with mask_[1].
    // Eight key bytes hold two full turns, which lets the same word serve each step of the loop.
    for (int i = 0; i < 8; ++i) key[i] = mask_[(offset + uint64_t(i)) & 3];
    uint64_t key64;
    std::memcpy(&key64, key, 8);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, from + i, 8);
        word ^= key64;
        std::memcpy(to + i, &word, 8);
    }
    // The tail starts at a multiple of 8, so key[i & 7] continues in step with the words before
    // it.
    for (; i < n; ++i) to[i] = char(from[i] ^ key[i & 7]);
}

// Drops what was collected and frees the message buffer, so a failed connection holds no large
// message. The returned count matters only to a caller that passes one; those here pass 0 and
// ignore it.
size_t WsFrameReader::Fail(uint16_t code, size_t consumed, WsEvent& out) {
    failed_ = true;
    out = WsEvent{};
    out.kind = WsEvent::kFail;
    out.closeCode = code;
    message_.clear();
    message_.shrink_to_fit();
    control_.clear();
    return consumed;
}

bool WsFrameReader::ParseHeader(WsEvent& out) {
    const uint8_t b0 = header_[0], b1 = header_[1];
    // These two tests must stay first and use only the first two bytes, because Feed calls this
    // method early, with no more than those read, when one of them will fail.
    if (b0 & 0x70) return Fail(kWsCloseProtocolError, 0, out), false;
    if (!(b1 & 0x80)) return Fail(kWsCloseProtocolError, 0, out), false;
    fin_ = (b0 & 0x80) != 0;
    opcode_ = b0 & 0x0F;
    const uint8_t len7 = b1 & 0x7F;
    uint64_t length = len7;
    size_t at = 2;
    if (len7 == 126) {
        length = (uint64_t(header_[2]) << 8) | header_[3];
        at = 4;
    } else if (len7 == 127) {
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | header_[2 + i];
        if (length >> 63) return Fail(kWsCloseProtocolError, 0, out), false;
        at = 10;
    }
    // The mask follows the length field, so it starts at byte 2, 4 or 10 of the header.
    std::copy(header_ + at, header_ + at + 4, mask_);
    switch (opcode_) {
        case kWsClose:
        case kWsPing:
        case kWsPong:
            if (!fin_ || length > 125) return Fail(kWsCloseProtocolError, 0, out), false;
            control_.clear();
            break;
        case kWsText:
        case kWsBinary:
            if (inMessage_) return Fail(kWsCloseProtocolError, 0, out), false;
            if (length > maxMessage_) return Fail(kWsCloseTooBig, 0, out), false;
            inMessage_ = true;
            messageOpcode_ = opcode_;
            message_.clear();
            message_.reserve(size_t(std::min(length, kReserveAhead)));
            break;
        case kWsContinuation:
            if (!inMessage_) return Fail(kWsCloseProtocolError, 0, out), false;
            // The subtraction cannot wrap, since message_ never grows past maxMessage_. With a
            // limit of 100 and 60 bytes held, a continuation of 41 is too big and one of 40 is
            // accepted.
            if (length > maxMessage_ - message_.size())
                return Fail(kWsCloseTooBig, 0, out), false;
            break;
        default:
            return Fail(kWsCloseProtocolError, 0, out), false;
    }
    payloadLeft_ = length;
    payloadDone_ = 0;
    return true;
}

void WsFrameReader::FinishFrame(WsEvent& out) {
    inFrame_ = false;
    out = WsEvent{};
    // Control frames leave inMessage_, messageOpcode_ and message_ alone, so the next continuation
    // finds its message as it was.
    if (IsControl(opcode_)) {
        out.payload = std::move(control_);
        control_.clear();
        if (opcode_ == kWsPing) {
            out.kind = WsEvent::kPing;
        } else if (opcode_ == kWsPong) {
            out.kind = WsEvent::kPong;
        } else {
            // A close payload is either empty, which leaves closeCode at 0, or starts with a
            // two-byte code: 03 E8 gives 1000. The payload handed out still includes those two
            // bytes.
            if (out.payload.size() == 1) return (void)Fail(kWsCloseProtocolError, 0, out);
            if (out.payload.size() >= 2) {
                const uint16_t code =
                    uint16_t((uint8_t(out.payload[0]) << 8) | uint8_t(out.payload[1]));
                if (!IsSendableCloseCode(code)) return (void)Fail(kWsCloseProtocolError, 0, out);
                if (!IsStrictUtf8(std::string_view(out.payload).substr(2)))
                    return (void)Fail(kWsCloseInvalidData, 0, out);
                out.closeCode = code;
            }
            out.kind = WsEvent::kClose;
        }
        return;
    }
    // A fragment that is not the last leaves the event at kNone, and Feed reads on.
    if (!fin_) return;
    inMessage_ = false;
    // The check waits for the joined message because a character may be split between two
    // fragments.
    if (messageOpcode_ == kWsText && !IsStrictUtf8(message_))
        return (void)Fail(kWsCloseInvalidData, 0, out);
    out.kind = messageOpcode_ == kWsText ? WsEvent::kText : WsEvent::kBinary;
    out.payload = std::move(message_);
    message_ = std::string();
}

// Returns after the first event even when bytes are left, so the caller must call again with the
// rest until all are taken. After a failure it swallows the input and reports kNone.
size_t WsFrameReader::Feed(const uint8_t* data, size_t size, WsEvent& out) {
    out = WsEvent{};
    if (failed_) return size;
    size_t used = 0;
    while (used < size) {
        if (!inFrame_) {
            // The header's length is known only after two bytes. It is then 6, 8 or 14 bytes with
            // the mask, and 14 is exactly the size of header_.
            size_t need = 2;
            while (used < size) {
                if (headerHave_ >= 2) {
                    const uint8_t len7 = header_[1] & 0x7F;
                    need = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + 4;
                }
                if (headerHave_ >= need) break;
                header_[headerHave_++] = data[used++];
            }
            if (headerHave_ >= 2) {
                const uint8_t len7 = header_[1] & 0x7F;
                need = 2 + (len7 == 126 ? 2 : len7 == 127 ? 8 : 0) + 4;
                // An unmasked frame or a reserved bit fails at once: no more bytes are waited for.
                if (!(header_[1] & 0x80) || (header_[0] & 0x70)) {
                    headerHave_ = 0;
                    ParseHeader(out);
                    return used;
                }
            }
            if (headerHave_ < need) return used;
            // Only the count is reset; ParseHeader still reads the bytes in header_.
            headerHave_ = 0;
            if (!ParseHeader(out)) return used;
            inFrame_ = true;
            // A frame without payload ends here, so an empty ping is reported at once and does not
            // wait for the next byte to arrive.
            if (payloadLeft_ == 0) {
                FinishFrame(out);
                if (out.kind != WsEvent::kNone) return used;
            }
            continue;
        }
        const size_t n = size_t(std::min<uint64_t>(size - used, payloadLeft_));
        std::string& target = IsControl(opcode_) ? control_ : message_;
        const size_t base = target.size();
        target.resize(base + n);
        // payloadDone_ keeps the mask in step when a payload comes in several pieces.
        Unmask(data + used, target.data() + base, n, payloadDone_);
        used += n;
        payloadLeft_ -= n;
        payloadDone_ += n;
        if (payloadLeft_ == 0) {
            FinishFrame(out);
            if (out.kind != WsEvent::kNone) return used;
        }
    }
    return used;
}

std::string BuildServerFrame(uint8_t opcode, std::string_view payload) {
    std::string frame;
    const uint64_t n = payload.size();
    // Ten bytes are the longest unmasked header: two, plus eight of length.
    frame.reserve(payload.size() + 10);
    frame.push_back(char(0x80 | (opcode & 0x0F)));
    if (n <= 125) {
        frame.push_back(char(n));
    } else if (n <= 0xFFFF) {
        frame.push_back(char(126));
        // Lengths go out high byte first: 300 is written as 126, 1, 44.
        frame.push_back(char(n >> 8));
        frame.push_back(char(n & 0xFF));
    } else {
        frame.push_back(char(127));
        for (int i = 7; i >= 0; --i) frame.push_back(char((n >> (8 * i)) & 0xFF));
    }
    frame.append(payload);
    return frame;
}

// A control frame may carry 125 bytes, which leaves 123 for the reason after the code.
std::string BuildClosePayload(uint16_t code, std::string_view reason) {
    std::string p;
    p.push_back(char(code >> 8));
    p.push_back(char(code & 0xFF));
    p.append(reason);
    return p;
}

}  // namespace vexil::webhost
