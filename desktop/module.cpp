#include "desktop/module.h"

#include <atomic>
#include <exception>

#include "com/base/combase.h"
#include "com/module.h"
#include "com/wrapper.h"
#include "core/version.h"
#include "export/enginestart.h"
#include "vexil/vxcom.h"

namespace vexil::desktop {

namespace {

std::atomic<int> g_state{0};

// The library's unloading (dlclose or process end) takes the engine down and frees what the
// automation layer still holds for no client.
struct ModuleTeardown {
    ~ModuleTeardown() {
        ResetDesktopModule();
        com::FreeErrorInfoObjects();
        com::FreeWrapperRegistry();
    }
};
ModuleTeardown g_teardown;

}  // namespace

std::recursive_mutex& ModuleLock() {
    static std::recursive_mutex lock;
    return lock;
}

bool IsDesktopModuleStarted() noexcept { return g_state.load(std::memory_order_acquire) == 1; }

bool StartDesktopModule(std::string& reason) noexcept {
    if (IsDesktopModuleStarted()) return true;
    std::lock_guard<std::recursive_mutex> guard(ModuleLock());
    if (g_state.load() == 1) return true;
    try {
        VXEngineStart start;
        start.kind = marvane::ComponentKind::Desktop;
        start.flavour = marvane::LanguageFlavour::Desktop;
        StartEngine(start);
        g_state.store(1, std::memory_order_release);
        return true;
    } catch (const std::exception& e) {
        try {
            reason = EngineStartFailureReason(e);
        } catch (...) {
            reason = "Unknown error occurred";
        }
    } catch (...) {
        reason = "Unknown error occurred";
    }
    StopEngine();
    return false;
}

void ResetDesktopModule() noexcept {
    std::lock_guard<std::recursive_mutex> guard(ModuleLock());
    if (g_state.load() != 1) return;
    StopEngine();
    g_state.store(0, std::memory_order_release);
}

}  // namespace vexil::desktop

using namespace vexil;

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::string reason;
    if (!desktop::StartDesktopModule(reason)) {
        return com::SetComError(E_FAIL, IID_IClassFactory, "vxdesktop",
                                "Vexil initialization failed, " + reason);
    }
    return com::GetClassObject(clsid, riid, ppv);
}

extern "C" HRESULT DllCanUnloadNow(void) { return com::ModuleLockCount() == 0 ? S_OK : S_FALSE; }
