// The small web server of the data tests (tests/data/httpserver.py), started on 127.0.0.1 at a
// port of its own choice and stopped again; it serves the files of a folder under /files/.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/encodings.h"

extern char** environ;

namespace datatest {

// One server process; the caller keeps it for its suite.
class WebServer {
public:
    bool Start(const std::string& filesDir) {
        int out[2];
        if (::pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        ::setenv("VX_HTTP_FILES", filesDir.c_str(), 1);
        const std::string script = std::string(VX_SOURCE_DIR) + "/tests/data/httpserver.py";
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), nullptr};
        const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            pid_ = 0;
            return false;
        }
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(out[0]);
        if (line.rfind("PORT ", 0) != 0) return false;
        port_ = std::atoi(line.c_str() + 5);
        return port_ > 0;
    }
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
    }
    std::u16string Url(const char* path) const {
        return marvane::Utf8ToUtf16("http://127.0.0.1:" + std::to_string(port_) + path);
    }
    int port() const { return port_; }

private:
    pid_t pid_ = 0;
    int port_ = 0;
};

}  // namespace datatest
