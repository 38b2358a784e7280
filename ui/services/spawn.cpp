/*
 * Starts programs with `posix_spawn` and arranges for the ended children to be reaped. `Spawn`
 * checks the request, builds the argument and environment arrays, and puts the child's pid and
 * process descriptor into a `ChildProcess`. From there the child goes one of two ways: `Wait`
 * reaps it for the caller, or `Detach`, which the destructor also calls, passes both values to the
 * single `Reaper`. Its thread sleeps in `poll` on those descriptors and on an eventfd through
 * which `Watch` announces a new child.
 */
#include "ui/services/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

extern char** environ;

namespace vexil::ui {

namespace {

// An exit with 3 gives 3, an end by signal 9 gives 128 + 9 = 137. A program that itself exits with
// 137 looks the same.
int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The reaper: one thread that waits on the process descriptors of the children handed to it and
// reaps each as it ends.
class Reaper {
public:
    static Reaper& Get() {
        static Reaper* reaper = new Reaper;  // lives as long as the process: never destroyed
        return *reaper;
    }
    void Watch(pid_t pid, int pidFd) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            children_.emplace_back(pid, pidFd);
            // The thread starts with the first child handed over; testing the flag under the lock
            // keeps two callers from both starting one.
            if (!started_) {
                started_ = true;
                std::thread([this] { Run(); }).detach();
            }
        }
        // The thread may be asleep on a list without this child; the write wakes it to build a new
        // one.
        const uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }
    size_t Watching() {
        std::lock_guard<std::mutex> hold(lock_);
        return children_.size();
    }

private:
    Reaper() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    void Run() {
        std::vector<pollfd> fds;
        std::vector<pid_t> pids;
        for (;;) {
            // Slot 0 is the wake-up descriptor; the 0 in `pids` only fills its place, so that both
            // lists share one index.
            fds.assign(1, pollfd{wake_, POLLIN, 0});
            pids.assign(1, 0);
            {
                // The list is copied under the lock so that `poll` can sleep without it; otherwise
                // `Watch` would block until a child ended.
                std::lock_guard<std::mutex> hold(lock_);
                for (const auto& [pid, fd] : children_) {
                    fds.push_back(pollfd{fd, POLLIN, 0});
                    pids.push_back(pid);
                }
            }
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            if (fds[0].revents) {
                // One read sets the counter back to zero however many writes came before; left
                // unread, it would make every later `poll` return at once.
                uint64_t count;
                (void)!::read(wake_, &count, sizeof count);
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                int status = 0;
                const pid_t r = ::waitpid(pids[i], &status, WNOHANG);
                // Reaped now, or by someone else already (ECHILD): either way it is gone.
                if (r == pids[i] || (r < 0 && errno == ECHILD)) Forget(pids[i]);
            }
        }
    }
    void Forget(pid_t pid) {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto it = children_.begin(); it != children_.end(); ++it) {
            if (it->first == pid) {
                ::close(it->second);
                children_.erase(it);
                return;
            }
        }
    }

    // Guards `children_` and `started_`. The descriptors in `children_` belong to the reaper until
    // `Forget` closes them.
    std::mutex lock_;
    std::vector<std::pair<pid_t, int>> children_;
    int wake_;
    bool started_ = false;
};

// Drops earlier entries of the same name before adding, so the new value is the only one.
// "PATH=/x" replaces "PATH=/bin" but leaves "PATHS=1", since the name must be followed by "=".
// "PATH" alone just removes, and "=x" is refused for its empty name.
bool AddEnvironment(std::vector<std::string>& env, const std::string& entry) {
    const size_t eq = entry.find('=');
    const std::string name = entry.substr(0, eq);
    if (name.empty()) return false;
    for (auto it = env.begin(); it != env.end();) {
        if (it->size() > name.size() && it->compare(0, name.size(), name) == 0 &&
            (*it)[name.size()] == '=')
            it = env.erase(it);
        else
            ++it;
    }
    if (eq != std::string::npos) env.push_back(entry);
    return true;
}

}  // namespace

ChildProcess::~ChildProcess() { Detach(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), pidFd_(std::exchange(other.pidFd_, -1)) {}

// A child already held here goes to the reaper first; overwriting its pid would leave it unreaped
// and its descriptor open.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Detach();
        pid_ = std::exchange(other.pid_, -1);
        pidFd_ = std::exchange(other.pidFd_, -1);
    }
    return *this;
}

// After a timeout the handle still holds the child, so the caller may wait again; `exitCode` is
// set only when true is returned. Without a limit the `poll` is skipped and `waitpid` does the
// waiting.
bool ChildProcess::Wait(int timeoutMs, int& exitCode) {
    if (pid_ <= 0) return false;
    if (timeoutMs >= 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            pollfd p{pidFd_, POLLIN, 0};
            const int r = ::poll(&p, 1, left > 0 ? int(left) : 0);
            if (r > 0) break;
            if (r < 0 && errno == EINTR) continue;
            // `left` was taken before the `poll`, so one last look with no waiting happens once
            // the time is up. A timeout of 0 is thus a plain check.
            if (left <= 0 || r < 0) return false;
        }
    }
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r != pid_) return false;
    exitCode = ExitCodeOf(status);
    ::close(pidFd_);
    pid_ = pidFd_ = -1;
    return true;
}

void ChildProcess::Detach() {
    if (pid_ <= 0) return;
    Reaper::Get().Watch(pid_, pidFd_);
    pid_ = pidFd_ = -1;
}

bool Spawn(const SpawnRequest& request, ChildProcess* child, std::string& error) {
    const std::string& program = request.program;
    struct stat st{};
    if (program.empty() || program[0] != '/') {
        error = "\"" + program + "\" is not an absolute path of a program";
        return false;
    }
    if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(program.c_str(), X_OK) != 0) {
        error = program + " is not an executable file";
        return false;
    }
    if (!request.workingFolder.empty() && request.workingFolder[0] != '/') {
        error = "the working folder \"" + request.workingFolder + "\" is not an absolute path";
        return false;
    }
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    for (const std::string& entry : request.environment) {
        if (!AddEnvironment(env, entry)) {
            error = "the environment entry \"" + entry + "\" has no name";
            return false;
        }
    }
    // These arrays only borrow the strings' memory, so `env` must be finished before and stay
    // unchanged until `posix_spawn` returns.
    std::vector<char*> argv, envp;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : request.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (request.quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else if (request.output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, request.output, 1);
        posix_spawn_file_actions_adddup2(&actions, request.output, 2);
    }
    // The child performs these actions in the order they were added: closing has to follow the
    // copies, because `request.output` may itself be 3 or above.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!request.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, request.workingFolder.c_str());
    // The child starts with no signal blocked and every signal at its default, whatever this
    // process ignores (SIGPIPE) or blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The signal mask and default set take effect only with these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // `posix_spawn` returns the error number itself, so the text is made from `r` and not from
    // `errno`.
    if (r != 0) {
        error = "cannot start " + program + ": " + std::strerror(r);
        return false;
    }
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd < 0) {
        // Without a descriptor the child can only be waited for here.
        int status = 0;
        ::waitpid(pid, &status, 0);
        error = std::string("cannot watch the started program: ") + std::strerror(errno);
        return false;
    }
    ::fcntl(pidFd, F_SETFD, FD_CLOEXEC);
    ChildProcess started;
    started.pid_ = pid;
    started.pidFd_ = pidFd;
    // If `*child` still held an earlier child, the move hands that one to the reaper.
    if (child)
        *child = std::move(started);
    else
        started.Detach();
    return true;
}

// A child that has ended still counts until the thread has reaped it.
size_t ReaperWatching() { return Reaper::Get().Watching(); }

}  // namespace vexil::ui
