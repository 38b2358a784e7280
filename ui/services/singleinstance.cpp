/*
 * Decides by a file lock which start of a program is the first, and carries the arguments of later
 * starts to it over a Unix socket. The start that gets the lock in `Acquire` binds the socket, and
 * `Serve` then runs a thread that accepts one connection at a time and gives each decoded message
 * to the handler. A later start calls `HandOver`, which connects, sends one encoded message and
 * reads a four-byte answer. `Release` stops the thread before it closes the descriptors that
 * thread uses, and gives up the lock last.
 */
#include "ui/services/singleinstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/privatefolder.h"

namespace vexil::ui {

namespace {

constexpr char kMagic[4] = {'V', 'X', 'S', 'I'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderBytes = 12;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Low byte first, whatever the machine's own order: 258 becomes the bytes 2, 1, 0, 0.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const std::string& in, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(in[at + size_t(i)]);
    return v;
}

// Reads `errno`, so it has to run before any cleanup call that could change it.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool PeerIs(int fd, uid_t uid) {
    ucred cred{};
    socklen_t length = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 &&
           length == sizeof cred && cred.uid == uid;
}

// Waits for the event on the socket until the deadline; true when it came.
bool WaitFor(int fd, short events, int64_t deadline) {
    for (;;) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR) continue;
        // A hang-up or socket error counts as ready too, so that the caller's next `send` or
        // `recv` reports it at once instead of the wait running on to the deadline.
        return r > 0 && (p.revents & (events | POLLHUP | POLLERR));
    }
}

bool SendAllBefore(int fd, const std::string& bytes, int64_t deadline) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE, which could end
        // the process; MSG_DONTWAIT keeps a full buffer from blocking past the deadline.
        const ssize_t n =
            ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads exactly `count` bytes before the deadline.
bool ReceiveBefore(int fd, std::string& out, size_t count, int64_t deadline) {
    while (out.size() < count) {
        if (!WaitFor(fd, POLLIN, deadline)) return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - out.size()), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out.append(buffer, size_t(n));
    }
    return true;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit as well, so a path exactly as long as `sun_path` is refused
    // rather than cut.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

std::string EncodeInstanceMessage(const std::vector<std::string>& arguments) {
    std::string out(kMagic, 4);
    PutU32(out, kVersion);
    PutU32(out, uint32_t(arguments.size()));
    for (const std::string& a : arguments) {
        PutU32(out, uint32_t(a.size()));
        out += a;
    }
    return out;
}

// Starts over from the first byte on each call, so a caller can append what it received and ask
// again. For the one argument "ab" the message has 12 + 4 + 2 = 18 bytes: 17 of them give 0, all
// 18 give 1, and a 19th gives -1. `arguments` is complete only on 1; the other results may leave
// part of the list in it.
int DecodeInstanceMessage(const std::string& bytes, const SingleInstanceLimits& limits,
                          std::vector<std::string>& arguments) {
    arguments.clear();
    const size_t have = bytes.size();
    // Compares as much of the mark as has arrived, so a wrong first byte is refused without
    // waiting for the whole header.
    if (have > 0 && std::memcmp(bytes.data(), kMagic, std::min<size_t>(have, 4)) != 0) return -1;
    if (have < kHeaderBytes) return 0;
    if (GetU32(bytes, 4) != kVersion) return -1;
    const uint32_t count = GetU32(bytes, 8);
    if (count > limits.maxArguments) return -1;
    size_t at = kHeaderBytes, total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (have < at + 4) return 0;
        const uint32_t length = GetU32(bytes, at);
        total += length;
        // Judged from the announced length, before those bytes arrive, which bounds how much a
        // peer can make the receiver buffer.
        if (total > limits.maxBytes) return -1;
        at += 4;
        if (have < at + length) return 0;
        arguments.emplace_back(bytes, at, length);
        at += length;
    }
    if (have != at) return -1;
    return 1;
}

bool SingleInstance::PrepareFolder(std::string& folder, std::string& error) {
    return marvane::PreparePrivateRuntimeFolder("", folder, error);
}

SingleInstance::SingleInstance(std::string name, SingleInstanceLimits limits)
    : name_(std::move(name)), limits_(limits), peerUid_(::getuid()) {}

SingleInstance::~SingleInstance() { Release(); }

SingleInstance::Role SingleInstance::Acquire(std::string& error) {
    std::string folder;
    if (!PrepareFolder(folder, error)) return Role::kFailed;
    socketPath_ = folder + "/" + name_ + ".sock";
    lockPath_ = folder + "/" + name_ + ".lock";
    sockaddr_un address;
    if (!FillAddress(socketPath_, address)) {
        error = "the socket path " + socketPath_ + " is too long";
        return Role::kFailed;
    }
    lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        error = SystemError("cannot open " + lockPath_);
        return Role::kFailed;
    }
    // Does not block, so a later start learns at once that the place is taken; EWOULDBLOCK means
    // just that and sets no error text.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const bool taken = errno == EWOULDBLOCK;
        if (!taken) error = SystemError("cannot lock " + lockPath_);
        ::close(lockFd_);
        lockFd_ = -1;
        return taken ? Role::kLater : Role::kFailed;
    }
    // The lock is ours: a socket file left by an instance that died is stale.
    ::unlink(socketPath_.c_str());
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socketPath_.c_str(), 0600) != 0 || ::listen(listenFd_, 16) != 0) {
        error = SystemError("cannot listen on " + socketPath_);
        Release();
        return Role::kFailed;
    }
    return Role::kFirst;
}

bool SingleInstance::Serve(Handler handler) {
    if (listenFd_ < 0 || serving_.load()) return false;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return false;
    handler_ = std::move(handler);
    serving_.store(true);
    thread_ = std::thread([this] { ServeLoop(); });
    return true;
}

void SingleInstance::ServeLoop() {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    while (serving_.load()) {
        // An interrupted `poll` reports no events of its own; clearing the old ones makes that
        // round pass as if nothing had come.
        fds[0].revents = fds[1].revents = 0;
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        TakeOne(fd);
        ::close(fd);
    }
}

// Serves one peer from start to end on the serving thread, so other peers wait in the listen queue
// meanwhile. A peer that sends a malformed message or is too slow is dropped without an answer.
void SingleInstance::TakeOne(int fd) {
    if (!PeerIs(fd, peerUid_.load())) return;  // another user's process gets nothing
    const int64_t deadline = NowMs() + limits_.peerTimeoutMs;
    std::string bytes;
    std::vector<std::string> arguments;
    int state = 0;
    while (state == 0) {
        if (!WaitFor(fd, POLLIN, deadline)) return;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.append(buffer, size_t(n));
        state = DecodeInstanceMessage(bytes, limits_, arguments);
    }
    if (state < 0) return;
    int32_t answer = -1;
    try {
        // A missing handler, or one that throws, gives the peer -1; an exception leaving the
        // thread would end the process.
        answer = handler_ ? handler_(arguments) : -1;
    } catch (...) {
        answer = -1;
    }
    std::string reply;
    PutU32(reply, uint32_t(answer));
    SendAllBefore(fd, reply, NowMs() + limits_.peerTimeoutMs);
}

void SingleInstance::Release() {
    // The exchange lets a second call skip the wake-up and the join. The join waits for a hand-off
    // in progress, so the handler itself must not call `Release`: it runs on the thread being
    // joined.
    if (serving_.exchange(false)) {
        const uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof one);
        if (thread_.joinable()) thread_.join();
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
    // The socket file is removed while the lock is still held; after unlocking, the path could
    // already belong to the next first instance.
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.c_str());
    }
    listenFd_ = -1;
    if (lockFd_ >= 0) ::close(lockFd_);  // closing gives the lock up
    lockFd_ = -1;
}

bool SingleInstance::HandOver(const std::vector<std::string>& arguments, int connectTimeoutMs,
                              int answerTimeoutMs, int32_t& answer, std::string& error) {
    if (socketPath_.empty()) {
        std::string folder;
        if (!PrepareFolder(folder, error)) return false;
        socketPath_ = folder + "/" + name_ + ".sock";
    }
    size_t total = 0;
    for (const std::string& a : arguments) total += a.size();
    if (arguments.size() > limits_.maxArguments || total > limits_.maxBytes) {
        error = "too many or too long arguments to hand over";
        return false;
    }
    sockaddr_un address;
    if (!FillAddress(socketPath_, address)) {
        error = "the socket path " + socketPath_ + " is too long";
        return false;
    }
    // The first instance may hold its lock and not yet listen: try again until the time is up.
    const int64_t connectEnd = NowMs() + connectTimeoutMs;
    int fd = -1;
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = SystemError("socket");
            return false;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
        const int e = errno;
        ::close(fd);
        fd = -1;
        // ENOENT means there is no socket file yet, ECONNREFUSED that nobody listens on it. The
        // time is checked after an attempt, so a timeout of 0 still tries once.
        if ((e != ENOENT && e != ECONNREFUSED && e != EAGAIN) || NowMs() >= connectEnd) {
            // `close` may have changed `errno`, which `SystemError` reads.
            errno = e;
            error = SystemError("cannot reach the running instance at " + socketPath_);
            return false;
        }
        ::usleep(20 * 1000);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (!PeerIs(fd, peerUid_.load())) {
        error = "the socket " + socketPath_ + " belongs to another user; nothing was handed over";
        return false;
    }
    // One deadline covers both the sending and the answer: with 1000 ms, a send that takes 300
    // leaves 700 for the reply.
    const int64_t answerEnd = NowMs() + answerTimeoutMs;
    if (!SendAllBefore(fd, EncodeInstanceMessage(arguments), answerEnd)) {
        error = "the running instance did not take the arguments";
        return false;
    }
    std::string reply;
    if (!ReceiveBefore(fd, reply, 4, answerEnd)) {
        error = "the running instance did not answer in time";
        return false;
    }
    // The cast restores the sign: a handler's -1 travels as four bytes of 255. Returning true
    // therefore means that an answer came, not that the handler succeeded.
    answer = int32_t(GetU32(reply, 0));
    return true;
}

}  // namespace vexil::ui
