// The WebSocket transport: the opening handshake's table, origins and settings, and frames read
// and written by a session over a socket pair, whose other end the test plays as the browser.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "apps/webhost/handshake.h"
#include "apps/webhost/settings.h"
#include "apps/webhost/weburl.h"
#include "apps/webhost/wsframe.h"
#include "apps/webhost/wsserver.h"
#include "webhost/webhost_doubles.h"

namespace transport_test {

using namespace vexil::webhost;
using namespace webhost_doubles;

constexpr uint16_t kPort = 22337;
const std::vector<std::string> kOrigins{"http://localhost", "http://127.0.0.1"};

std::string Head(const std::string& host, const std::string& origin, const std::string& version,
                 const std::string& extra = {}, bool lowerNames = false) {
    std::string h = "GET /ws HTTP/1.1\r\n";
    auto line = [&](std::string name, const std::string& value) {
        if (lowerNames)
            for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        h += name + ": " + value + "\r\n";
    };
    if (!host.empty()) line("Host", host);
    line("Upgrade", "websocket");
    line("Connection", "keep-alive, Upgrade");
    line("Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ==");
    if (!version.empty()) line("Sec-WebSocket-Version", version);
    if (!origin.empty()) line("Origin", origin);
    return h + extra + "\r\n";
}

TEST(WebHandshake, AcceptValueAndStatusTable) {
    // RFC 6455's sample.
    EXPECT_EQ(ComputeAcceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    struct Case {
        const char* why;
        std::string head;
        int status;
    };
    const std::string host = "127.0.0.1:22337";
    const Case cases[] = {
        {"a browser's upgrade", Head(host, "http://127.0.0.1:8080", "13"), 101},
        {"header names in lower case", Head(host, "http://localhost:3000", "13", {}, true), 101},
        {"localhost as Host", Head("localhost:22337", "http://127.0.0.1", "13"), 101},
        {"no Origin", Head(host, "", "13"), 403},
        {"a foreign page", Head(host, "https://evil.example", "13"), 403},
        {"an opaque origin", Head(host, "null", "13"), 403},
        {"https of a listed http host", Head(host, "https://127.0.0.1", "13"), 403},
        {"a foreign Host (DNS rebinding)", Head("evil.example:22337", "http://127.0.0.1", "13"), 403},
        {"another port in Host", Head("127.0.0.1:80", "http://127.0.0.1", "13"), 403},
        {"no Host", Head("", "http://127.0.0.1", "13"), 400},
        {"version 8", Head(host, "http://127.0.0.1", "8"), 426},
        {"no version", Head(host, "http://127.0.0.1", ""), 426},
        {"a key that is not 16 bytes",
         std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1:22337\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: c2hvcnQ=\r\n"
                     "Sec-WebSocket-Version: 13\r\nOrigin: http://127.0.0.1\r\n\r\n"),
         400},
        {"a POST", "POST / HTTP/1.1\r\nHost: 127.0.0.1:22337\r\n\r\n", 400},
        {"nothing at all", "", 400},
        {"a head without its end", "GET / HTTP/1.1\r\nHost: 127.0.0.1:22337\r\n", 400},
        {"plain GET without upgrade", "GET / HTTP/1.1\r\nHost: 127.0.0.1:22337\r\n\r\n", 426},
        {"9 KiB of headers", Head(host, "http://127.0.0.1", "13", "X-Pad: " + std::string(9216, 'a') + "\r\n"),
         431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const HandshakeResult r = CheckUpgradeRequest(c.head, kPort, kOrigins);
        EXPECT_EQ(r.status, c.status) << r.reason;
        EXPECT_EQ(r.reply.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status));
        if (c.status == 101) {
            EXPECT_NE(r.reply.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
                      std::string::npos);
        }
        if (c.status == 426) {
            EXPECT_NE(r.reply.find("Sec-WebSocket-Version: 13"), std::string::npos);
        }
    }
}

TEST(WebHandshake, OriginsAndFetchAddresses) {
    struct Case {
        const char* origin;
        bool allowed;
    };
    const std::vector<std::string> allowed{"http://localhost", "http://127.0.0.1",
                                           "https://shop.example.com:8443"};
    const Case cases[] = {
        {"http://127.0.0.1:8080", true},   {"HTTP://LOCALHOST:1", true},
        {"http://127.0.0.1", true},        {"https://shop.example.com:8443", true},
        {"https://shop.example.com", false},  // the entry names its port
        {"http://127.0.0.1.evil.example", false},
        {"http://user@127.0.0.1", false},  {"http://127.0.0.1/path", false},
        {"null", false},                   {"", false},
        {"file://", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOriginAllowed(c.origin, allowed), c.allowed) << c.origin;

    const std::vector<std::string> hosts{"templates.example", "data.example:8000"};
    struct Fetch {
        const char* url;
        const char* origin;
        bool allowed;
    };
    const Fetch fetches[] = {
        {"http://127.0.0.1:8080/t.vxf", "http://127.0.0.1:8080", true},
        {"http://127.0.0.1:9090/t.vxf", "http://127.0.0.1:8080", false},  // another origin
        {"https://templates.example/a/t.vxf?x=1", "", true},
        {"http://data.example:8000/d.xml", "", true},
        {"http://data.example/d.xml", "", false},
        {"file:///etc/passwd", "http://127.0.0.1:8080", false},
        {"/etc/passwd", "http://127.0.0.1:8080", false},
        {"ftp://templates.example/t.vxf", "", false},
        {"http://u:p@templates.example/t.vxf", "", false},
        {"http://evil.example/t.vxf", "http://127.0.0.1:8080", false},
    };
    for (const Fetch& f : fetches)
        EXPECT_EQ(IsFetchAllowed(f.url, f.origin, hosts), f.allowed) << f.url;
    EXPECT_EQ(AddressForLog("https://u:secret@host.example:444/a/b.xml?token=1#x"),
              "https://host.example:444/a/b.xml");
    EXPECT_EQ(AddressForLog("/etc/passwd"), "(local path)");
}

TEST(WebHandshake, SettingsFile) {
    WebHostSettings s;
    std::string notes;
    ASSERT_TRUE(ParseWebHostSettings(
        u"{\"Port\": 0, \"AllowedOrigins\": [\"http://127.0.0.1:9000\"], \"TemplateHosts\": "
        u"[\"t.example\"], \"ExportFolder\": \"/tmp/x\", \"MaxSessions\": 256, "
        u"\"IdleSeconds\": \"soon\", \"Log\": false}",
        s, notes));
    EXPECT_EQ(s.port, 0);
    EXPECT_EQ(s.allowedOrigins, std::vector<std::string>{"http://127.0.0.1:9000"});
    EXPECT_EQ(s.templateHosts, std::vector<std::string>{"t.example"});
    EXPECT_EQ(s.exportFolder, u"/tmp/x");
    EXPECT_EQ(s.maxSessions, 256);
    EXPECT_EQ(s.idleMs, 300000);  // a text is no number of seconds: skipped, named
    EXPECT_NE(notes.find("\"IdleSeconds\""), std::string::npos);
    EXPECT_EQ(notes.find("soon"), std::string::npos);
    EXPECT_FALSE(s.log);
    WebHostSettings d;
    EXPECT_EQ(d.port, 22337);
    EXPECT_EQ(d.maxMessageBytes, 64u << 20);
    EXPECT_EQ(d.maxSessions, 32);
    EXPECT_EQ(d.handshakeMs, 10000);
    EXPECT_EQ(d.messageMs, 60000);
    EXPECT_FALSE(ParseWebHostSettings(u"[1]", d, notes));
    EXPECT_FALSE(ParseWebHostSettings(u"{\"Port\": ", d, notes));
}

// ---- A session over a socket pair ----

class RecordingHandler : public IWebMessageHandler {
public:
    bool echo = false;
    std::mutex lock;
    std::vector<std::string> texts;
    std::atomic<int> ended{0};
    void OnTextMessage(const std::shared_ptr<WebSession>& s, std::string&& utf8) override {
        if (echo) s->SendText(utf8);
        std::lock_guard<std::mutex> g(lock);
        texts.push_back(std::move(utf8));
    }
    void OnSessionEnded(const std::shared_ptr<WebSession>&) override { ++ended; }
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> g(lock);
        return texts;
    }
};

class SessionPair {
public:
    explicit SessionPair(WebHostSettings settings = {}, bool echo = false) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        client = fds[0];
        handler.echo = echo;
        session = std::make_shared<WebSession>(7, fds[1]);
        settings_ = settings;
        thread = std::thread([this] {
            WebSocketServer::RunSession(session, settings_, kPort, handler, nullptr, running, false);
        });
    }
    ~SessionPair() {
        ::shutdown(client, SHUT_RDWR);
        thread.join();
        ::close(client);
    }
    // Sends the upgrade and reads the 101 answer.
    bool Open() {
        WriteAll(client, UpgradeRequest(kPort));
        const std::string answer =
            ReadUntil(client, [](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; });
        return answer.rfind("HTTP/1.1 101", 0) == 0;
    }
    // The frames the server sends until it closes (or the time is up).
    std::vector<ServerFrame> FramesUntilClose() {
        return ParseServerFrames(ReadUntil(client, [](const std::string& b) {
            for (const ServerFrame& f : ParseServerFrames(b))
                if ((f.first & 0x0F) == 8) return true;
            return false;
        }));
    }
    int client = -1;
    RecordingHandler handler;
    std::shared_ptr<WebSession> session;
    std::atomic<bool> running{true};
    std::thread thread;

private:
    WebHostSettings settings_;
};

uint16_t CloseCode(const ServerFrame& f) {
    return f.payload.size() >= 2 ? uint16_t((uint8_t(f.payload[0]) << 8) | uint8_t(f.payload[1]))
                                 : 0;
}

TEST(WebFrames, LengthFormsBothWays) {
    SessionPair pair({}, true);
    ASSERT_TRUE(pair.Open());
    for (size_t size : {size_t(125), size_t(126), size_t(65535), size_t(65536), size_t(200000)}) {
        SCOPED_TRACE(size);
        const std::string text(size, 'x');
        const std::string frame = ClientFrame(0x81, text);
        if (size == 126) {
            EXPECT_EQ(frame.substr(1, 3), std::string("\xFE\x00\x7E", 3));
        }
        ASSERT_TRUE(WriteAll(pair.client, frame));
        ServerFrame echo;
        const std::string bytes = ReadUntil(pair.client, [&](const std::string& b) {
            return ParseServerFrame(b, echo);
        });
        ASSERT_TRUE(ParseServerFrame(bytes, echo));
        EXPECT_EQ(echo.first, 0x81);
        EXPECT_EQ(echo.payload, text);
        if (size == 125) {
            EXPECT_EQ(echo.header, std::string("\x81\x7D", 2));
        }
        if (size == 126) {
            EXPECT_EQ(echo.header, std::string("\x81\x7E\x00\x7E", 4));
        }
        if (size == 65536) {
            EXPECT_EQ(echo.header, std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10));
        }
    }
}

TEST(WebFrames, ControlFramesAndFragments) {
    SessionPair pair;
    ASSERT_TRUE(pair.Open());
    // A ping between two fragments: the pong echoes it, the message arrives whole.
    WriteAll(pair.client, ClientFrame(0x01, "{\"type\":") + ClientFrame(0x89, "abc") +
                              ClientFrame(0x80, "\"fun\"}"));
    ServerFrame pong;
    ReadUntil(pair.client, [&](const std::string& b) { return ParseServerFrame(b, pong); });
    EXPECT_EQ(pong.header, std::string("\x8A\x03", 2));
    EXPECT_EQ(pong.payload, "abc");
    // A header fed byte by byte, an empty text (not handed on), a binary message (not used).
    const std::string slow = ClientFrame(0x81, "{\"second\":1}");
    for (char c : slow) {
        WriteAll(pair.client, std::string(1, c));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    WriteAll(pair.client, ClientFrame(0x81, "") + ClientFrame(0x82, "bin") + ClientFrame(0x8A, "p"));
    // The close is echoed with its code and reason.
    WriteAll(pair.client, ClientFrame(0x88, std::string("\x03\xE8", 2) + "bye"));
    const std::vector<ServerFrame> frames = pair.FramesUntilClose();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().first, 0x88);
    EXPECT_EQ(frames.back().payload, std::string("\x03\xE8", 2) + "bye");
    EXPECT_EQ(pair.handler.Texts(),
              (std::vector<std::string>{"{\"type\":\"fun\"}", "{\"second\":1}"}));
}

TEST(WebFrames, ProtocolViolationsClose) {
    struct Case {
        const char* why;
        std::string bytes;
        uint16_t code;
    };
    std::string bit63 = ClientFrame(0x81, "");
    bit63[1] = char(0x80 | 127);
    bit63.insert(2, std::string("\x80\x00\x00\x00\x00\x00\x00\x05", 8));
    const Case cases[] = {
        {"unmasked", ClientFrame(0x81, "hi", false), 1002},
        {"a reserved bit", ClientFrame(0xC1, "hi"), 1002},
        {"bit 63 of the length", bit63, 1002},
        {"a lone continuation", ClientFrame(0x80, "hi"), 1002},
        {"a new message inside a fragmented one", ClientFrame(0x01, "a") + ClientFrame(0x81, "b"), 1002},
        {"an unknown opcode", ClientFrame(0x83, "hi"), 1002},
        {"a fragmented ping", ClientFrame(0x09, "p"), 1002},
        {"a ping of 126 bytes", ClientFrame(0x89, std::string(126, 'p')), 1002},
        {"a close of one byte", ClientFrame(0x88, "x"), 1002},
        {"close code 1005", ClientFrame(0x88, std::string("\x03\xED", 2)), 1002},
        {"bad UTF-8", ClientFrame(0x81, "caf\xC3"), 1007},
        {"a surrogate in UTF-8", ClientFrame(0x81, "\xED\xA0\x80"), 1007},
        {"an overlong form", ClientFrame(0x81, "\xC0\xAF"), 1007},
        {"bad UTF-8 split over fragments", ClientFrame(0x01, "\xE6\xB1") + ClientFrame(0x80, "x"), 1007},
        {"beyond the size limit, unread", ClientFrame(0x81, "") .substr(0, 1) + std::string("\xFF\x00\x00\x00\x00\x00\x01\x00\x01\x01\x02\x03\x04", 13), 1009},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WebHostSettings s;
        s.maxMessageBytes = 65536;
        SessionPair pair(s);
        ASSERT_TRUE(pair.Open());
        WriteAll(pair.client, c.bytes);
        const std::vector<ServerFrame> frames = pair.FramesUntilClose();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back().first, 0x88);
        EXPECT_EQ(CloseCode(frames.back()), c.code);
        EXPECT_TRUE(pair.handler.Texts().empty());
    }
}

TEST(WebFrames, HeadsAcrossReceivesAndTimeLimits) {
    // The request head in three pieces, with the first frame in the last piece.
    {
        SessionPair pair;
        const std::string head = UpgradeRequest(kPort);
        WriteAll(pair.client, head.substr(0, 10));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        WriteAll(pair.client, head.substr(10, 40));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        WriteAll(pair.client, head.substr(50) + ClientFrame(0x81, "{\"early\":1}"));
        ReadUntil(pair.client, [](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; });
        for (int i = 0; i < 200 && pair.handler.Texts().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(pair.handler.Texts(), std::vector<std::string>{"{\"early\":1}"});
    }
    // A head that never ends is answered 431 at 8 KiB.
    {
        SessionPair pair;
        WriteAll(pair.client, "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a'));
        const std::string answer = ReadUntil(pair.client, [](const std::string& b) {
            return b.find("\r\n\r\n") != std::string::npos;
        });
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 431");
    }
    // Idle and slow messages are closed by the time limits.
    {
        WebHostSettings s;
        s.idleMs = 200;
        SessionPair pair(s);
        ASSERT_TRUE(pair.Open());
        const std::vector<ServerFrame> frames = pair.FramesUntilClose();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(CloseCode(frames.back()), 1001);
    }
    {
        WebHostSettings s;
        s.messageMs = 200;
        SessionPair pair(s);
        ASSERT_TRUE(pair.Open());
        WriteAll(pair.client, ClientFrame(0x01, "part"));  // and no end
        const std::vector<ServerFrame> frames = pair.FramesUntilClose();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(CloseCode(frames.back()), 1008);
    }
}

TEST(WebFrames, ReaderTakesAnySplit) {
    // Every split point of a stream of two fragments around a ping gives the same events.
    const std::string stream = ClientFrame(0x01, "汉字") + ClientFrame(0x89, "abc") +
                               ClientFrame(0x80, std::string(300, 'z'));
    for (size_t split = 0; split <= stream.size(); ++split) {
        WsFrameReader reader(1 << 20);
        std::vector<std::pair<int, std::string>> events;
        for (const std::string& piece : {stream.substr(0, split), stream.substr(split)}) {
            size_t used = 0;
            while (used < piece.size()) {
                WsEvent e;
                used += reader.Feed(reinterpret_cast<const uint8_t*>(piece.data()) + used,
                                    piece.size() - used, e);
                if (e.kind != WsEvent::kNone) events.emplace_back(int(e.kind), e.payload);
            }
        }
        ASSERT_EQ(events.size(), 2u) << split;
        EXPECT_EQ(events[0], std::make_pair(int(WsEvent::kPing), std::string("abc")));
        EXPECT_EQ(events[1], std::make_pair(int(WsEvent::kText), "汉字" + std::string(300, 'z')));
    }
}

}  // namespace transport_test
