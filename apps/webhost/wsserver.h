// The WebSocket service of the web print client: a listener thread on 127.0.0.1 and one thread
// per connection, which performs the handshake, reads the client's frames and hands every
// complete text message to the message handler.
//
// Bounds (WebHostSettings): at most `maxSessions` sessions at once (a further connection is
// answered 503 after its request head; beyond twice the number it is closed at once); the request
// head within `handshakeMs`; a started message complete within `messageMs`; a session without
// any frame for `idleMs` is closed (1001); a message beyond `maxMessageBytes` is refused (1009).
// A write that the peer does not take within `messageMs` ends the session.
//
// Sessions are shared-owned: a WebSession stays valid for whoever holds it after its connection
// has ended; writing to an ended session does nothing and answers false. Writes of several
// threads (replies from the request thread, pongs and closes from the session thread) are kept
// apart by the session's send lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apps/webhost/settings.h"

namespace vexil::webhost {

class WebLog;

// Where replies of a request go: a WebSocket session, or a recorder in tests.
class IWebPeer {
public:
    virtual ~IWebPeer() = default;
    virtual int PeerId() const = 0;
    // The page's Origin ("http://127.0.0.1:8080"); empty for none.
    virtual const std::string& PeerOrigin() const = 0;
    // One text message (UTF-8); false when the peer has gone or the send failed.
    virtual bool SendMessage(std::string_view utf8) = 0;
};

class WebSession final : public IWebPeer {
public:
    WebSession(int id, int fd) : id_(id), fd_(fd) {}
    ~WebSession() override;
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    int Id() const { return id_; }
    // The connecting page's Origin, set by the handshake.
    const std::string& Origin() const { return origin_; }
    // Sends one text message (UTF-8); false when the session has ended or the send failed.
    bool SendText(std::string_view utf8);
    bool IsOpen() const { return !closed_.load(); }
    int PeerId() const override { return id_; }
    const std::string& PeerOrigin() const override { return origin_; }
    bool SendMessage(std::string_view utf8) override { return SendText(utf8); }

private:
    friend class WebSocketServer;
    friend class WebSessionRunner;
    // Writes a whole frame under the send lock within the time limit (`limitMs`, or the
    // session's own when negative).
    bool SendFrame(uint8_t opcode, std::string_view payload, int limitMs = -1);
    // Marks the session ended and closes the socket (under the send lock).
    void Close();
    // Wakes a session thread blocked in a receive: shuts the connection down.
    void Interrupt();

    const int id_;
    int fd_;
    int writeLimitMs_ = 60'000;
    std::string origin_;
    std::mutex sendLock_;
    std::mutex fdLock_;  // the socket's life (Close) against Interrupt
    std::atomic<bool> closed_{false};
    std::atomic<bool> finished_{false};  // the session thread is done with it
};

// What sessions hand on. Called on the session's thread.
class IWebMessageHandler {
public:
    virtual ~IWebMessageHandler() = default;
    // A complete, non-empty text message.
    virtual void OnTextMessage(const std::shared_ptr<WebSession>& session, std::string&& utf8) = 0;
    // The session's connection has ended (after a handshake that succeeded).
    virtual void OnSessionEnded(const std::shared_ptr<WebSession>& session) = 0;
};

class WebSocketServer {
public:
    WebSocketServer(const WebHostSettings& settings, IWebMessageHandler& handler, WebLog* log);
    ~WebSocketServer();
    WebSocketServer(const WebSocketServer&) = delete;
    WebSocketServer& operator=(const WebSocketServer&) = delete;

    // Binds 127.0.0.1 at the settings' port (0: one the system picks) and starts the listener
    // thread; false with `error` set when the socket cannot be made.
    bool Start(std::string& error);
    // Ends every session (a close frame 1001 first) and joins all threads. Safe to call twice.
    void Stop();
    bool IsRunning() const { return running_.load(); }
    uint16_t Port() const { return port_; }
    // Sessions whose threads still run.
    int SessionCount() const;
    // Connections accepted since the start (the ids given so far).
    int AcceptedCount() const { return counter_.load(); }

    // Runs one session on a connected socket on the calling thread (the session thread's work;
    // tests drive it over a socket pair). Takes the socket over.
    static void RunSession(const std::shared_ptr<WebSession>& session, const WebHostSettings& settings,
                           uint16_t port, IWebMessageHandler& handler, WebLog* log,
                           const std::atomic<bool>& running, bool refuse);

private:
    struct Slot {
        std::shared_ptr<WebSession> session;
        std::thread thread;
        bool refusal = false;
    };
    void Listen();
    void Prune(bool all);

    WebHostSettings settings_;
    IWebMessageHandler& handler_;
    WebLog* log_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<int> counter_{0};
    std::thread listener_;
    mutable std::mutex slotsLock_;
    std::vector<Slot> slots_;
};

}  // namespace vexil::webhost
