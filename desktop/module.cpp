#include "desktop/module.h"

#include <atomic>
#include <exception>
#include <utility>

#include "com/base/combase.h"
#include "com/module.h"
#include "com/wrapper.h"
#include "core/engineui.h"
#include "core/version.h"
#include "desktop/exports.h"
#include "desktop/windowboxes.h"
#include "export/enginestart.h"
#include "ui/gdi/uifonts.h"
#include "vexil/vxcom.h"
#include "viewer/engineui/engineui.h"

namespace vexil::desktop {

namespace {

// 0 not started, 1 started, -1 failed (only until the failed start is undone).
std::atomic<int> g_state{0};
std::atomic<int> g_starts{0};

// What a start built, undone: the engine, the engine UI and the texts handed out.
void TakeDown() noexcept {
    marvane::SetEngineUI(nullptr);
    if (engineui::GetMessageBoxes() == &WindowSystemMessageBoxes())
        engineui::SetMessageBoxes(nullptr);
    StopEngine();
    ReleaseResStrings();
}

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
    // Never destroyed: the library's teardown locks it after the static objects made on first
    // use are gone.
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

bool IsDesktopModuleStarted() noexcept {
    return g_state.load(std::memory_order_acquire) == 1;
}

int DesktopModuleStartCount() noexcept {
    return g_starts.load();
}

bool StartDesktopModule(std::string& reason) noexcept {
    if (IsDesktopModuleStarted()) return true;
    std::lock_guard<std::recursive_mutex> guard(ModuleLock());
    if (g_state.load() == 1) return true;
    g_starts.fetch_add(1);
    // The window system's message boxes, unless the program installed boxes of its own; they
    // are in place before the engine starts, so that a failed start is shown in one.
    if (!engineui::GetMessageBoxes()) engineui::SetMessageBoxes(&WindowSystemMessageBoxes());
    try {
        VXEngineStart start;
        start.kind = marvane::ComponentKind::Desktop;
        start.flavour = marvane::LanguageFlavour::Desktop;
        // The engine's default font is the window system's default GUI font.
        ui::UseDefaultGuiFontAsDefaultFont();
        StartEngine(start);
        // The engine reaches the user through the component's engine UI from now on. The
        // window system's dialogs fill their slots here as they are built (the file and folder
        // dialogs so far); an empty slot answers cancelled. Where nobody answers the message
        // boxes (no display, no test driving the desktop), every box is a log record with its
        // default answer.
        engineui::EngineDialogSlots slots;
        FillWindowSystemDialogSlots(slots);
        engineui::CvxEngineUI& ui = engineui::CvxEngineUI::Get();
        ui.SetDialogs(std::move(slots));
        marvane::SetEngineUI(&ui);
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
    g_state.store(-1);
    try {
        engineui::ReportStartFailure("Vexil initialization failed, " + reason);
    } catch (...) {
        // nothing more can be said without memory
    }
    TakeDown();
    g_state.store(0, std::memory_order_release);
    return false;
}

void ResetDesktopModule() noexcept {
    std::lock_guard<std::recursive_mutex> guard(ModuleLock());
    if (g_state.load() != 1) return;
    TakeDown();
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

extern "C" HRESULT DllCanUnloadNow(void) {
    return com::ModuleLockCount() == 0 ? S_OK : S_FALSE;
}
