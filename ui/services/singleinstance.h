// One running instance of a program per user: the first start takes the place, later starts
// hand their argument list to it and end.
//
// The place is the folder $XDG_RUNTIME_DIR/vexil/ (without that variable /tmp/vexil-<uid>/),
// which must be a real folder of this user with mode 0700 (it is made so when missing). In it
// "<name>.lock" is held with flock by the first instance for its whole life, so two starts at
// the same moment cannot both become first; "<name>.sock" (mode 0600) is the first instance's
// Unix socket. Both ends check the other's user id with SO_PEERCRED and refuse any other user.
//
// A hand-off is one message: "VXSI", the version 1, the number of arguments (at most 256), then
// each argument as its length and its UTF-8 bytes (at most 1 MiB in all), numbers as 32-bit
// little-endian;
// the answer is the handler's 32-bit result. The first instance drops a peer that has not sent
// its whole message within 5 s; a later start waits for the first's socket and for the answer
// only for the times it is given.
//
// Nothing here needs a window: the first instance's handler gets the argument list on the
// serving thread; a windowed program passes DeliverInstanceArgumentsTo (ui/core/copydata.h),
// which sends it to its main window as WM_COPYDATA and answers with the window's result.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vexil::ui {

struct SingleInstanceLimits {
    size_t maxArguments = 256;
    size_t maxBytes = 1024 * 1024;
    int peerTimeoutMs = 5000;
};

class SingleInstance {
public:
    enum class Role { kFirst, kLater, kFailed };
    // Runs on the serving thread; its result is the later start's answer.
    using Handler = std::function<int32_t(const std::vector<std::string>& arguments)>;

    explicit SingleInstance(std::string name, SingleInstanceLimits limits = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the place (kFirst: the lock is held and the socket listens), finds it taken
    // (kLater), or fails (kFailed, with `error`: a folder that is not this user's, a socket that
    // cannot be made).
    Role Acquire(std::string& error);
    // The first instance: starts the thread that takes hand-offs. False when not first.
    bool Serve(Handler handler);
    // Ends the serving thread, removes the socket and gives the place up.
    void Release();

    // A later start: hands the arguments to the first instance and gives its answer. Waits at
    // most `connectTimeoutMs` for the first's socket (it may still be starting) and
    // `answerTimeoutMs` for the answer. False with `error` when the hand-off failed.
    bool HandOver(const std::vector<std::string>& arguments, int connectTimeoutMs,
                  int answerTimeoutMs, int32_t& answer, std::string& error);

    // The folder of the place, made and checked; false with `error`.
    static bool PrepareFolder(std::string& folder, std::string& error);
    const std::string& SocketPath() const { return socketPath_; }
    // The user id a peer must have (tests set another to see the refusal); default: our own.
    void SetPeerUid(uid_t uid) { peerUid_.store(uid); }

private:
    void ServeLoop();
    void TakeOne(int fd);

    std::string name_;
    SingleInstanceLimits limits_;
    std::string socketPath_;
    std::string lockPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<uid_t> peerUid_;
    Handler handler_;
    std::thread thread_;
    std::atomic<bool> serving_{false};
};

// The message of a hand-off (exposed for the fuzz target and tests).
std::string EncodeInstanceMessage(const std::vector<std::string>& arguments);
// Reads a message from the bytes received so far: 1 when it is complete (and is all the bytes),
// 0 when more bytes are needed, -1 when it is malformed or beyond the limits.
int DecodeInstanceMessage(const std::string& bytes, const SingleInstanceLimits& limits,
                          std::vector<std::string>& arguments);

}  // namespace vexil::ui
