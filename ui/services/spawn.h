// Starting other programs: by absolute path with an argument array (no shell ever reads a
// command line), standard input from /dev/null, every descriptor of ours above standard error
// closed in the child. A child is either waited for by its caller (ChildProcess) or reaped by
// one reaper thread of the process, which watches each child through a process descriptor, so
// that no SIGCHLD handler (which would take other code's children) is needed and no zombie stays.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vexil::ui {

struct SpawnRequest {
    std::string program;                 // absolute path of the program
    std::vector<std::string> arguments;  // after the program's own name (argv[1] on)
    // NAME=VALUE entries put over this process's environment (an entry "NAME" without "=" removes
    // the variable).
    std::vector<std::string> environment;
    std::string workingFolder;           // absolute; empty: this process's
    bool quiet = false;                  // standard output and error to /dev/null
    int output = -1;                     // else a descriptor they go to (-1: ours)
};

// A started child. Waiting reaps it; a child not waited for when its handle goes is handed to
// the reaper.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Waits at most `timeoutMs` (negative: no limit) for the end; true with the exit code (128 +
    // the signal's number when a signal ended it) once it ended.
    bool Wait(int timeoutMs, int& exitCode);
    // Hands the child to the reaper (the handle becomes empty).
    void Detach();

private:
    friend bool Spawn(const SpawnRequest&, ChildProcess*, std::string&);
    pid_t pid_ = -1;
    int pidFd_ = -1;
};

// Starts the program; `child` null: the reaper takes it. False, with the reason in `error` and
// nothing started, for a program that is not an absolute path to an executable file, a relative
// working folder or a failed start.
bool Spawn(const SpawnRequest& request, ChildProcess* child, std::string& error);

// How many children the reaper watches now (for tests and the services' page).
size_t ReaperWatching();

}  // namespace vexil::ui
