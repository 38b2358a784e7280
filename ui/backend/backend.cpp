#include "ui/backend/backend.h"

#include <mutex>

#include "ui/backend/headless/headless.h"
#include "ui/core/windowimpl.h"
#include "ui/services/clipboard.h"
#include "ui/services/tray.h"

namespace vexil::ui {

namespace {

// The installed backend, readable without the system lock (backends are kept for good once
// installed: a replaced one is handed back to the caller, so a pointer read earlier may only
// be used by the thread that replaces it).
std::atomic<Backend*> gBackend{nullptr};
std::mutex gBackendMutex;

}  // namespace

namespace impl {

Backend* EnsureBackend() {
    if (Backend* b = gBackend.load(std::memory_order_acquire)) return b;
    std::string error;
    std::unique_ptr<Backend> chosen = CreateBackend(ChooseBackendName(), &error);
    if (!chosen) chosen = std::make_unique<HeadlessBackend>();
    std::lock_guard lock(gBackendMutex);
    if (Backend* b = gBackend.load(std::memory_order_acquire)) return b;
    Sys().backend = std::move(chosen);
    gBackend.store(Sys().backend.get(), std::memory_order_release);
    SetClipboardBridge(Sys().backend->Clipboard());
    SetTrayBridge(Sys().backend->Tray());
    return gBackend.load(std::memory_order_acquire);
}

}  // namespace impl

std::unique_ptr<Backend> SetBackend(std::unique_ptr<Backend> backend) {
    std::lock_guard lock(gBackendMutex);
    impl::System& s = impl::Sys();
    std::unique_ptr<Backend> old = std::move(s.backend);
    s.backend = std::move(backend);
    gBackend.store(s.backend.get(), std::memory_order_release);
    // The clipboard service lets go of the old backend's desktop clipboard before it goes.
    SetClipboardBridge(s.backend ? s.backend->Clipboard() : nullptr);
    SetTrayBridge(s.backend ? s.backend->Tray() : nullptr);
    return old;
}

Backend* GetBackend() {
    return gBackend.load(std::memory_order_acquire);
}

}  // namespace vexil::ui
