/*
 * Reports failures on standard error, spawns the desktop's opener for documents and lets one
 * thread sleep until another asks for the end. The exit request is a flag guarded by lock_, so it
 * is not lost when RequestExit runs before WaitForExit: the wait tests the flag before it sleeps.
 */
#include "apps/webhost/program/frame.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "apps/webhost/weblog.h"
#include "core/encodings.h"

extern char** environ;

namespace vexil::webhost {

void HeadlessFrame::ShowFailure(const std::u16string& parameterText,
                                const std::u16string& errorText) {
    std::u16string text = errorText;
    // Done on a copy before the conversion, because an unpaired surrogate has no valid UTF-8 form.
    marvane::ReplaceUnpairedSurrogates(text);
    const std::string utf8 = marvane::Utf16ToUtf8(text);
    std::fprintf(stderr, "vxwebhost: %s\n", utf8.c_str());
    std::fflush(stderr);
    // The log is optional, and it gets the argument's length in UTF-16 units, not its text.
    if (log_)
        log_->Step("start command failed, argument length=" +
                   std::to_string(parameterText.size()));
}

bool HeadlessFrame::OpenDocument(const std::u16string& path) {
    static const char kOpener[] = "/usr/bin/xdg-open";
    if (::access(kOpener, X_OK) != 0) return false;
    std::string file = marvane::Utf16ToUtf8(path);
    char* argv[] = {const_cast<char*>(kOpener), file.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, kOpener, nullptr, nullptr, argv, environ) != 0) return false;
    // Reaped on a thread of its own: the opener may keep running for a while.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    // True tells only that the process was started; whether the document really opened is not
    // known here.
    return true;
}

void HeadlessFrame::RequestExit() {
    std::lock_guard<std::mutex> guard(lock_);
    exitRequested_ = true;
    exit_.notify_all();
}

void HeadlessFrame::WaitForExit() {
    std::unique_lock<std::mutex> guard(lock_);
    exit_.wait(guard, [&] { return exitRequested_; });
}

bool HeadlessFrame::ExitRequested() {
    std::lock_guard<std::mutex> guard(lock_);
    return exitRequested_;
}

}  // namespace vexil::webhost
