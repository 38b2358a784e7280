/*
 * Opens a shared library on the first Load, fills a table of function pointers from it and keeps
 * the outcome for later calls. The work runs under a once flag, so the handle and the failure text
 * are settled before waiting threads read them. A failure goes to the installed reporter, or else
 * to standard error.
 */
#include "platform/ondemand.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <utility>

namespace vexil::platform {

namespace {

std::atomic<LibraryFailureReporter> g_failureReporter{nullptr};

// A reporter that throws counts as one that said nothing: the message still goes to standard error
// and the exception stops here.
void SayLoadFailure(const std::string& message) {
    if (LibraryFailureReporter reporter = g_failureReporter.load()) {
        try {
            reporter(message);
            return;
        } catch (...) {
            // said on standard error below
        }
    }
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace

OnDemandLibrary::OnDemandLibrary(std::string file, std::string title, const LibraryEntry* entries,
                                 size_t count)
    : file_(std::move(file)), title_(std::move(title)), entries_(entries), count_(count) {}

bool OnDemandLibrary::Load() noexcept {
    try {
        std::call_once(once_, [this] {
            std::string reason;
            // RTLD_NOW binds the library's own symbols here, so an unresolved one fails the load
            // instead of a later call.
            void* handle = file_.empty() ? nullptr : ::dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* error = file_.empty() ? "the library's place is not known" : ::dlerror();
                reason = error ? error : "unknown error";
            }
            for (size_t i = 0; handle && i < count_; ++i) {
                ::dlerror();
                void* address = ::dlsym(handle, entries_[i].name);
                if (!address && !entries_[i].optional) {
                    reason = std::string("the entry point ") + entries_[i].name + " is missing";
                    // Kept open: what it loaded may already have registered exit handlers.
                    handle = nullptr;
                    break;
                }
                // A missing optional entry is assigned null, so the feature has to test that
                // pointer before calling it.
                entries_[i].assign(address);
            }
            if (handle) {
                handle_ = handle;
                return;
            }
            failure_ = title_ + " could not be loaded (" + file_ + "): " + reason;
            SayLoadFailure(failure_);
        });
    } catch (...) {
        // call_once reports a failure to start a thread's wait as an exception; treat as absent.
        return false;
    }
    return handle_ != nullptr;
}

void SetLibraryFailureReporter(LibraryFailureReporter reporter) {
    g_failureReporter.store(reporter);
}

}  // namespace vexil::platform
