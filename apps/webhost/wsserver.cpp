/*
 * Accepts loopback connections on one listener thread and gives each connection that is taken on a
 * thread running RunSession, which goes from request head to upgrade answer to a loop of receive,
 * frame reader and event handling. The listener keeps session and thread together in a slot list
 * under slotsLock_; a session thread reports its end through finished_, and Prune joins it later.
 * Outgoing frames from different threads meet in SendFrame. Stop clears running_, joins the
 * listener first so that no slot can be added, then interrupts the sessions and joins their
 * threads before the listening descriptors are closed.
 */
#include "apps/webhost/wsserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "apps/webhost/handshake.h"
#include "apps/webhost/weblog.h"
#include "apps/webhost/wsframe.h"

namespace vexil::webhost {

namespace {

constexpr size_t kReceiveChunk = 64 * 1024;
// How long a refused connection is read after its answer, so that the answer is not lost to a
// reset.
constexpr int kLingerMs = 200;
// How long the close frame of a stopping service may wait for a peer that does not read.
constexpr int kStopWriteLimitMs = 1000;

// Taken from the steady clock, so that a change of the system's time neither stretches nor cuts a
// deadline.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// 1 readable (or hung up), 0 timed out, -1 failed.
int WaitReadable(int fd, int64_t ms) {
    // A deadline already past gives a negative wait, which poll would take as "wait for ever"; 0
    // makes it a plain check.
    if (ms < 0) ms = 0;
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int r = ::poll(&p, 1, int(std::min<int64_t>(ms, 1 << 30)));
        if (r < 0 && errno == EINTR) continue;
        return r < 0 ? -1 : r;
    }
}

// Sends all bytes before the deadline; false when they could not be sent.
bool SendAll(int fd, std::string_view bytes, int64_t deadline) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_DONTWAIT keeps a full socket buffer from blocking past the deadline, and
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The deadline is looked at only when the socket takes nothing more, so bytes that fit
            // at once are sent even after it has passed.
            const int64_t left = deadline - NowMs();
            if (left <= 0) return false;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, int(std::min<int64_t>(left, 1 << 30))) < 0 && errno != EINTR)
                return false;
            // After an interrupted poll revents is still 0, so the loop goes round and tries the
            // send again.
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Answers 0 when the peer has closed its side or the connection was shut down here, and a negative
// number on failure; the callers end the connection on both.
ssize_t Receive(int fd, char* buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

std::string SessionText(int id, const char* what) {
    return "SessionID=" + std::to_string(id) + " " + what;
}

}  // namespace

// ---- Sessions ---------------------------------------------------------------------------------

WebSession::~WebSession() {
    // Closes the socket only if Close never ran, since Close leaves -1 behind.
    if (fd_ >= 0) ::close(fd_);
}

bool WebSession::SendFrame(uint8_t opcode, std::string_view payload, int limitMs) {
    // Built before the lock is taken, so that other senders wait only for the write itself.
    const std::string frame = BuildServerFrame(opcode, payload);
    std::lock_guard<std::mutex> guard(sendLock_);
    if (closed_.load() || fd_ < 0) return false;
    // The time limit starts once the lock is held, so waiting for another sender does not use it
    // up. A limitMs of 0 is a real limit; only a negative one selects writeLimitMs_.
    if (SendAll(fd_, frame, NowMs() + (limitMs >= 0 ? limitMs : writeLimitMs_))) return true;
    // A frame sent in part leaves nothing usable on the connection.
    ::shutdown(fd_, SHUT_RDWR);
    // The descriptor stays open here: the session thread may still be polling it, sees the
    // shutdown as the end of its receives and calls Close itself.
    closed_.store(true);
    return false;
}

bool WebSession::SendText(std::string_view utf8) { return SendFrame(kWsText, utf8); }

void WebSession::Close() {
    // The send lock comes first, so a frame being written is finished or failed before the
    // descriptor goes away and its number can be reused. Keep this order of the two locks wherever
    // both are needed.
    std::lock_guard<std::mutex> guard(sendLock_);
    std::lock_guard<std::mutex> fdGuard(fdLock_);
    closed_.store(true);
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
}

// Leaves closed_ and fd_ as they are; closing remains the work of the session's own thread once
// its wait returns.
void WebSession::Interrupt() {
    // Under the socket's lock, so that a closed number is never shut down; a sender blocked on
    // the peer (holding the send lock) fails at once.
    std::lock_guard<std::mutex> guard(fdLock_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

// ---- One session's work ------------------------------------------------------------------------

void WebSocketServer::RunSession(const std::shared_ptr<WebSession>& session,
                                 const WebHostSettings& settings, uint16_t port,
                                 IWebMessageHandler& handler, WebLog* log,
                                 const std::atomic<bool>& running, bool refuse) {
    WebSession& s = *session;
    s.writeLimitMs_ = settings.messageMs;
    // The copy stays valid throughout, because this thread itself calls Close, as its last use of
    // the socket.
    const int fd = s.fd_;
    if (log) log->Step(SessionText(s.id_, "start socket"));

    // The request head, in as many receives as it takes, within the handshake time.
    std::string head;
    // One deadline covers the whole head, so a peer that sends it byte by byte gains no extra
    // time.
    const int64_t handshakeEnd = NowMs() + settings.handshakeMs;
    char buffer[kReceiveChunk];
    size_t headEnd = 0;
    bool headComplete = false;
    while (true) {
        // 0 means the end has not come yet; otherwise it is the offset just past the head, where
        // the first frame bytes may already follow.
        headEnd = FindRequestHeadEnd(head);
        if (headEnd) {
            headComplete = true;
            break;
        }
        // Checked after the search for the end, so a complete head is accepted even if the bytes
        // received with it pass the limit. The buffer can exceed the limit by at most one receive
        // chunk.
        if (head.size() > kMaxHandshakeBytes) break;
        if (WaitReadable(fd, handshakeEnd - NowMs()) <= 0) break;
        const ssize_t n = Receive(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        head.append(buffer, size_t(n));
    }
    HandshakeResult result;
    if (!headComplete && head.size() > kMaxHandshakeBytes) {
        result.status = 431;
        result.reply = BuildRefusal(431);
        result.reason = "request head too large";
    } else if (!headComplete) {
        // Without a complete request there is nothing to answer, so the connection closes without
        // a reply.
        if (log) log->Step(SessionText(s.id_, "handshake not received, closed"));
        s.Close();
        s.finished_.store(true);
        return;
    } else if (refuse) {
        result.status = 503;
        result.reply = BuildRefusal(503);
        result.reason = "no room for another session";
    } else {
        result = CheckUpgradeRequest(std::string_view(head).substr(0, headEnd), port,
                                     settings.allowedOrigins);
    }
    // The answer gets a full handshakeMs of its own, whatever the request head has used.
    const bool sent = SendAll(fd, result.reply, NowMs() + settings.handshakeMs);
    // A 101 that could not be sent ends here too. The handler has not seen the session yet, so
    // OnSessionEnded is not called on this path.
    if (result.status != 101 || !sent) {
        if (log)
            log->Step(SessionText(s.id_, "handshake refused: ") + std::to_string(result.status) +
                      " " + result.reason);
        // Read what the peer still sends for a moment, so that the answer reaches it.
        ::shutdown(fd, SHUT_WR);
        // The limit covers the whole loop: a peer that keeps sending is dropped after 200 ms, and
        // one that closes earlier ends it at once.
        const int64_t lingerEnd = NowMs() + kLingerMs;
        while (WaitReadable(fd, lingerEnd - NowMs()) > 0 && Receive(fd, buffer, sizeof buffer) > 0) {
        }
        s.Close();
        s.finished_.store(true);
        return;
    }
    s.origin_ = result.origin;
    if (log) log->Step(SessionText(s.id_, "handshake accepted"));

    WsFrameReader reader(settings.maxMessageBytes);
    // A client may send frames right behind its request. With a head ending at 300 and 340 bytes
    // received, the last 40 go to the frame reader before the next receive.
    std::string pending = head.substr(headEnd);
    int64_t lastActivity = NowMs();
    // 0 stands for "no message under way".
    int64_t messageStart = 0;
    bool done = false;
    auto handle = [&](WsEvent& e) {
        switch (e.kind) {
            case WsEvent::kText:
                if (log)
                    log->Step(SessionText(s.id_, "text message, bytes=") +
                              std::to_string(e.payload.size()));
                // The handler runs on this thread, so no further frames are read until it returns.
                // Empty texts are not handed on.
                if (!e.payload.empty()) handler.OnTextMessage(session, std::move(e.payload));
                // Set again after the handler, so that the time it took does not count as idle
                // time.
                lastActivity = NowMs();
                break;
            case WsEvent::kBinary:
                if (log) log->Step(SessionText(s.id_, "binary message, not used"));
                break;
            case WsEvent::kPing:
                s.SendFrame(kWsPong, e.payload);
                break;
            case WsEvent::kPong:
                break;
            case WsEvent::kClose:
                if (log) log->Step(SessionText(s.id_, "close frame, session ends"));
                s.SendFrame(kWsClose, e.payload);
                // Also stops feed, so bytes behind a close frame are ignored.
                done = true;
                break;
            case WsEvent::kFail:
                if (log)
                    log->Step(SessionText(s.id_, "frame refused, close code ") +
                              std::to_string(e.closeCode));
                s.SendFrame(kWsClose, BuildClosePayload(e.closeCode));
                done = true;
                break;
            case WsEvent::kNone:
                break;
        }
    };
    auto feed = [&](const char* data, size_t size) {
        size_t used = 0;
        while (!done && used < size) {
            WsEvent e;
            // Feed reports how many bytes it took and fills in at most one event, so a receive
            // holding several frames takes several rounds. The loop needs Feed to take at least
            // one byte unless its event ends the session.
            used += reader.Feed(reinterpret_cast<const uint8_t*>(data) + used, size - used, e);
            handle(e);
        }
    };
    feed(pending.data(), pending.size());
    pending.clear();
    pending.shrink_to_fit();
    while (!done) {
        // The wait below lasts at most a second, so a cleared flag is noticed even when nobody
        // interrupts the socket.
        if (!running.load()) {
            s.SendFrame(kWsClose, BuildClosePayload(kWsCloseGoingAway));
            break;
        }
        const int64_t now = NowMs();
        if (reader.InMessage()) {
            // The clock starts on the first pass that finds the reader inside a message and is
            // kept on later passes, so further pieces do not extend the message's time.
            if (!messageStart) messageStart = now;
        } else {
            messageStart = 0;
        }
        const int64_t idleEnd = lastActivity + settings.idleMs;
        // With idleMs 300,000, messageMs 60,000 and both clocks at 100,000, the idle end is
        // 400,000 and the message end 160,000, so the wake time is 160,000. Without a message both
        // ends are the same.
        const int64_t messageEnd = messageStart ? messageStart + settings.messageMs : idleEnd;
        const int64_t wakeAt = std::min(idleEnd, messageEnd);
        const int ready = WaitReadable(fd, std::min<int64_t>(wakeAt - now, 1000));
        if (ready < 0) break;
        if (ready == 0) {
            // Only the one-second slice ran out, not a real limit.
            if (NowMs() < wakeAt) continue;
            const bool slowMessage = messageStart && NowMs() >= messageEnd;
            if (log)
                log->Step(SessionText(s.id_, slowMessage ? "message time exceeded, closed"
                                                         : "idle time exceeded, closed"));
            s.SendFrame(kWsClose,
                        BuildClosePayload(slowMessage ? kWsClosePolicy : kWsCloseGoingAway));
            break;
        }
        const ssize_t n = Receive(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        lastActivity = NowMs();
        feed(buffer, size_t(n));
    }
    // Closed before the handler is told, so a reply sent from OnSessionEnded or later fails
    // instead of reaching the socket.
    s.Close();
    if (log) {
        log->Step(SessionText(s.id_, "stop socket session"));
        log->Flush();
    }
    handler.OnSessionEnded(session);
    // Comes last because Prune joins the thread once it sees this flag; set earlier, the listener
    // could be held up by the handler call above.
    s.finished_.store(true);
}

// ---- The listener ------------------------------------------------------------------------------

WebSocketServer::WebSocketServer(const WebHostSettings& settings, IWebMessageHandler& handler,
                                 WebLog* log)
    : settings_(settings), handler_(handler), log_(log) {}

// Joins the threads while the members they use still exist. The handler and the log are not owned
// and must outlive the server.
WebSocketServer::~WebSocketServer() { Stop(); }

bool WebSocketServer::Start(std::string& error) {
    if (running_.load()) return true;
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error = std::string("socket failed: ") + std::strerror(errno);
        return false;
    }
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(settings_.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname reads back the bound address, which gives the real port when the settings ask
    // for port 0.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = std::string("bind failed on 127.0.0.1:") + std::to_string(settings_.port) + ": " +
                std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        error = std::string("eventfd failed: ") + std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    // Must be set before the thread starts, since Listen returns at once when it finds the flag
    // cleared.
    running_.store(true);
    try {
        listener_ = std::thread([this] { Listen(); });
    } catch (const std::exception&) {
        running_.store(false);
        error = "the listener thread cannot start";
        ::close(listenFd_);
        ::close(wakeFd_);
        listenFd_ = wakeFd_ = -1;
        return false;
    }
    if (log_) log_->Step("listening on 127.0.0.1:" + std::to_string(port_));
    return true;
}

// Moves the chosen slots out under the lock and joins them after releasing it, so that
// SessionCount is not blocked while a thread ends.
void WebSocketServer::Prune(bool all) {
    std::vector<Slot> ended;
    {
        std::lock_guard<std::mutex> guard(slotsLock_);
        for (size_t i = 0; i < slots_.size();) {
            if (all || slots_[i].session->finished_.load()) {
                ended.push_back(std::move(slots_[i]));
                // The next slot moves into position i, so i does not advance.
                slots_.erase(slots_.begin() + std::ptrdiff_t(i));
            } else {
                ++i;
            }
        }
    }
    for (Slot& slot : ended)
        if (slot.thread.joinable()) slot.thread.join();
}

void WebSocketServer::Listen() {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (running_.load()) {
        fds[0].revents = fds[1].revents = 0;
        // The one-second limit lets ended sessions be pruned even when no connection arrives.
        const int r = ::poll(fds, 2, 1000);
        if (r < 0 && errno != EINTR) break;
        Prune(false);
        if (fds[1].revents || !running_.load()) break;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Replies are single frames written whole: nothing is gained by holding them back.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Numbered before the check for room, so refused connections use up ids as well.
        const int id = ++counter_;
        int sessions = 0, refusals = 0;
        {
            std::lock_guard<std::mutex> guard(slotsLock_);
            for (const Slot& slot : slots_) (slot.refusal ? refusals : sessions)++;
        }
        const bool refuse = sessions >= settings_.maxSessions;
        // With maxSessions 10, an eleventh connection gets a thread that answers 503; once ten
        // such refusals are in progress too, the next is closed without a thread.
        if (refuse && refusals >= settings_.maxSessions) {
            ::close(fd);
            if (log_) log_->Step(SessionText(id, "closed at once: too many connections"));
            continue;
        }
        auto session = std::make_shared<WebSession>(id, fd);
        Slot slot;
        slot.session = session;
        slot.refusal = refuse;
        try {
            slot.thread = std::thread([this, session, refuse] {
                RunSession(session, settings_, port_, handler_, log_, running_, refuse);
            });
        } catch (const std::exception&) {
            session->Close();
            if (log_) log_->Exception(SessionText(id, "create socket thread failed"));
            continue;
        }
        std::lock_guard<std::mutex> guard(slotsLock_);
        slots_.push_back(std::move(slot));
    }
}

void WebSocketServer::Stop() {
    // The exchange lets a single call do the shutdown; a repeated call, or one on a server that
    // never started, gets no further than this join.
    if (!running_.exchange(false)) {
        if (listener_.joinable()) listener_.join();
        return;
    }
    const uint64_t one = 1;
    // Wakes the listener from its poll at once. The event is never read back, so it cannot be
    // missed.
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
    if (listener_.joinable()) listener_.join();
    {
        std::lock_guard<std::mutex> guard(slotsLock_);
        for (Slot& slot : slots_) {
            // A refused connection never becomes a WebSocket session, so it gets no close frame,
            // only the interrupt.
            if (slot.session->IsOpen() && !slot.refusal)
                slot.session->SendFrame(kWsClose, BuildClosePayload(kWsCloseGoingAway),
                                        kStopWriteLimitMs);
            slot.session->Interrupt();
        }
    }
    // Waits for every session thread, including a handler call still in progress.
    Prune(true);
    if (log_) {
        log_->Step("socket service stopped, sessions accepted: " + std::to_string(counter_.load()));
        log_->Flush();
    }
    // Closed only now that the listener has been joined and can no longer poll or accept on these
    // numbers.
    if (listenFd_ >= 0) ::close(listenFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
}

// Skips refusals, and also ended sessions whose slots have not been pruned yet.
int WebSocketServer::SessionCount() const {
    std::lock_guard<std::mutex> guard(slotsLock_);
    int n = 0;
    for (const Slot& slot : slots_)
        if (!slot.refusal && !slot.session->finished_.load()) ++n;
    return n;
}

}  // namespace vexil::webhost
