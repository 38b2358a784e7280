// Shared libraries loaded on first use. A feature that only some reports need (printing, web
// addresses, event scripts) keeps its library out of the process until the first call that needs
// it: the library is opened then (dlopen) and the entry points the feature calls are resolved
// once. Loading is tried once per process; its answer, good or bad, stays. A failure is said once
// through the failure reporter, naming the library and the reason, and the feature then fails as
// if the library were not installed.
//
// The entry points are function pointers named as the library's functions, declared inside the
// feature's own namespace: an unqualified call there finds the pointer before the library's
// declaration (and, the name being a variable, no argument-dependent lookup adds the other).
//   #define CUPS_ENTRIES(X) X(cupsServer) X(httpClose)
//   CUPS_ENTRIES(VX_DECLARE_LIBRARY_ENTRY)
//   const vexil::platform::LibraryEntry kEntries[] = {CUPS_ENTRIES(VX_LIBRARY_ENTRY)};
//
// Failures: nothing here throws; Load answers false and Failure() holds the reason.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace vexil::platform {

struct LibraryEntry {
    const char* name;
    void (*assign)(void* address);
    // An optional entry may be missing from the library (then the pointer stays null).
    bool optional = false;
};

#define VX_DECLARE_LIBRARY_ENTRY(name) decltype(&::name) name = nullptr;
// The same in a header that several files of the feature include (one pointer for them all).
#define VX_DECLARE_SHARED_LIBRARY_ENTRY(name) inline VX_DECLARE_LIBRARY_ENTRY(name)
#define VX_LIBRARY_ENTRY(name) \
    ::vexil::platform::LibraryEntry{#name, [](void* a) { name = reinterpret_cast<decltype(name)>(a); }},

class OnDemandLibrary {
public:
    // `file`: an absolute path or a library name the dynamic linker looks up (a soname);
    // `title`: how messages name the feature's library ("libcurl"). The entries must outlive
    // the object.
    OnDemandLibrary(std::string file, std::string title, const LibraryEntry* entries,
                    size_t count);
    OnDemandLibrary(const OnDemandLibrary&) = delete;
    OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

    // Opens the library and resolves every entry on the first call (one thread does it, the
    // others wait); true when every required entry was found. The library is never closed.
    bool Load() noexcept;
    // The handle of a loaded library (null before or after a failed load).
    void* Handle() const noexcept { return handle_; }
    // Why the load failed: "<title> could not be loaded (<file>): <reason>"; empty otherwise.
    const std::string& Failure() const noexcept { return failure_; }

private:
    std::string file_;
    std::string title_;
    const LibraryEntry* entries_;
    size_t count_;
    std::once_flag once_;
    void* handle_ = nullptr;
    std::string failure_;
};

// Where load failures are said: a function the module set-up installs (the log and the
// program's messages); without one they go to standard error. `message` is UTF-8.
using LibraryFailureReporter = void (*)(const std::string& message);
void SetLibraryFailureReporter(LibraryFailureReporter reporter);

}  // namespace vexil::platform
