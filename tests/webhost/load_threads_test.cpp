// The service under load on loopback: 200 sessions make 10,000 calls through the one request
// thread; every call is answered once, to its own session, with its own reportid, and no thread
// of the service is left after it stops. Also: posted "update" messages keep their own text.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "apps/webhost/webhost.h"
#include "core/encodings.h"
#include "webhost/webhost_doubles.h"

namespace load_threads_test {

using namespace vexil::webhost;
using namespace webhost_doubles;

// Drives the web host over real loopback sockets with a fake report and frame, so sessions,
// request thread and shutdown run together as in service. Each test starts the request thread,
// then the socket service on a port the system picks, and then opens clients with Connect and a
// WebSocket upgrade. Calls go out as client frames, and their replies are told apart by reportid.
// The load test also counts the threads of the process before the host exists and after it is
// gone; the others look at the order of posted updates and at the session limit.
int ThreadCount() {
    int n = 0;
    // Linux lists one entry per thread of the process here; the entries . and .. are left out. If
    // the folder cannot be opened the count is 0.
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

// A blocking connection that the caller must close, or -1 when the service does not accept it.
int Connect(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(WebHostThreads, TwoHundredSessionsTenThousandCalls) {
    // 200 sessions with 50 calls each make the 10,000; each of the 8 client threads looks after 25
    // sessions.
    constexpr int kSessions = 200, kCallsEach = 50, kClientThreads = 8;
    const int threadsBefore = ThreadCount();
    FakeReport report;
    FakeFrame frame;
    WebHostSettings settings;
    settings.port = 0;
    // Above the 200 sessions, since the default limit of 32 would answer the 33rd with 503.
    settings.maxSessions = 256;
    auto host = std::make_unique<WebHost>(settings, report, nullptr, frame, nullptr);
    host->StartRequestThread();
    ASSERT_TRUE(host->StartSocketService());
    const uint16_t port = host->SocketPort();

    std::vector<int> sockets(kSessions, -1);
    for (int i = 0; i < kSessions; ++i) {
        sockets[i] = Connect(port);
        ASSERT_GE(sockets[i], 0);
        WriteAll(sockets[i], UpgradeRequest(port));
        const std::string answer = ReadUntil(sockets[i], [](const std::string& b) {
            return b.find("\r\n\r\n") != std::string::npos;
        });
        ASSERT_EQ(answer.rfind("HTTP/1.1 101", 0), 0u) << answer;
    }
    std::atomic<int> answered{0}, wrong{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < kClientThreads; ++t) {
        clients.emplace_back([&, t] {
            for (int call = 0; call < kCallsEach; ++call) {
                // Thread t takes the sockets t, t + 8, t + 16 and so on (thread 3 has 3, 11 up to
                // 195), so no socket is shared and none needs a lock.
                for (int s = t; s < kSessions; s += kClientThreads) {
                    // Session and call number make the id unique, such as 12-7, so a reply that
                    // went to another session or belongs to an earlier call counts as wrong.
                    const std::string id = std::to_string(s) + "-" + std::to_string(call);
                    WriteAll(sockets[s], ClientFrame(0x81, "{\"type\":\"fun\",\"fun\":\"Printers\","
                                                           "\"reportid\":\"" + id + "\"}"));
                    ServerFrame reply;
                    // The thread reads its reply before it sends again, so at most 8 calls are
                    // under way at any moment.
                    ReadUntil(sockets[s], [&](const std::string& b) { return ParseServerFrame(b, reply); });
                    if (reply.payload.find("\"reportid\":\"" + id + "\"") != std::string::npos &&
                        reply.payload.find("\"fun\":\"Printers\"") != std::string::npos)
                        ++answered;
                    else
                        ++wrong;
                }
            }
        });
    }
    for (std::thread& c : clients) c.join();
    EXPECT_EQ(answered.load(), kSessions * kCallsEach);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(host->Server()->SessionCount(), kSessions);
    EXPECT_EQ(host->Server()->AcceptedCount(), kSessions);
    // Nothing more is on any connection: each call was answered once.
    for (int fd : sockets) {
        // A time of 0 makes poll return at once; a second reply or a closed connection would give
        // 1.
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0);
    }
    host->Shutdown();
    for (int fd : sockets) ::close(fd);
    // Compared only after the host is destroyed. The client threads were joined above, so a higher
    // count would come from the host.
    host.reset();
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST(WebHostThreads, PostedUpdatesKeepTheirText) {
    FakeReport report;
    FakeFrame frame;
    WebHostSettings settings;
    settings.port = 0;
    WebHost host(settings, report, nullptr, frame, nullptr);
    host.StartRequestThread();
    ASSERT_TRUE(host.StartSocketService());
    const int fd = Connect(host.SocketPort());
    WriteAll(fd, UpgradeRequest(host.SocketPort()));
    ReadUntil(fd, [](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; });
    // Updates posted back to back, then a call that waits its turn behind them.
    std::string burst;
    for (const char* events : {"PrintBegin", "ExportEnd", "PrintEnd"})
        burst += ClientFrame(0x81, std::string("{\"type\":\"update\",\"message\":false,"
                                               "\"responseEvents\":\"") + events + "\"}");
    // An unknown function still gets a reply with its reportid, while updates get none, so the
    // first reply read is the one to this call.
    burst += ClientFrame(0x81, "{\"type\":\"fun\",\"fun\":\"nothing\",\"reportid\":\"last\"}");
    WriteAll(fd, burst);
    ServerFrame reply;
    ReadUntil(fd, [&](const std::string& b) { return ParseServerFrame(b, reply); });
    EXPECT_NE(reply.payload.find("\"reportid\":\"last\""), std::string::npos) << reply.payload;
    ::close(fd);
    host.Shutdown();  // joins the request thread
    // The updates ran in turn, each with its own text: the last one's subscription stays (a
    // function call changes none).
    EXPECT_EQ(host.EventMask(), 0x40000u);
    EXPECT_FALSE(host.EndMessageFlag());
}

TEST(WebHostThreads, SessionBeyondTheLimitIs503) {
    FakeReport report;
    FakeFrame frame;
    WebHostSettings settings;
    settings.port = 0;  // the default limit of 32 sessions
    WebHost host(settings, report, nullptr, frame, nullptr);
    host.StartRequestThread();
    ASSERT_TRUE(host.StartSocketService());
    std::vector<int> open;
    // One more than the limit: numbers 0 to 31 are upgraded, number 32 is turned away.
    for (int i = 0; i < 33; ++i) {
        const int fd = Connect(host.SocketPort());
        ASSERT_GE(fd, 0);
        WriteAll(fd, UpgradeRequest(host.SocketPort()));
        const std::string answer =
            ReadUntil(fd, [](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; });
        EXPECT_EQ(answer.substr(0, 12), i < 32 ? "HTTP/1.1 101" : "HTTP/1.1 503") << i;
        open.push_back(fd);
    }
    // A session that ends makes room again.
    ::close(open[0]);
    // The service notices the closed socket in its own time, so this waits up to 2 seconds (200
    // times 10 ms) for a free slot.
    for (int i = 0; i < 200 && host.Server()->SessionCount() > 31; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int fd = Connect(host.SocketPort());
    WriteAll(fd, UpgradeRequest(host.SocketPort()));
    EXPECT_EQ(ReadUntil(fd, [](const std::string& b) { return b.find("\r\n\r\n") != std::string::npos; })
                  .substr(0, 12),
              "HTTP/1.1 101");
    host.Shutdown();
    ::close(fd);
    // Starts at 1 because open[0] is closed already, and its number may have been given to a newer
    // descriptor since.
    for (size_t i = 1; i < open.size(); ++i) ::close(open[i]);
}

}  // namespace load_threads_test
