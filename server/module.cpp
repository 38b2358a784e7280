#include "server/module.h"

#include <atomic>
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/report.h"
#include "core/version.h"
#include "engine/model/report/report.h"
#include "export/enginestart.h"
#include "platform/codepage.h"
#include "server/config.h"
#include "server/events.h"
#include "vexil/vxsrvlib.h"

namespace vexil::server {

namespace {

std::atomic<int> g_state{0};
std::atomic<bool> g_consoleUtf8{true};

// Text engine messages: a box of the error level (16) becomes an exception record, anything
// else a message record. Neither looks at the silencing switches.
void ServerMessageHook(const std::u16string& text, int boxType) {
    if (boxType == marvane::kMbIconError)
        marvane::GetLogWriter().WriteException(text);
    else
        marvane::GetLogWriter().WriteMessage(text);
}

void ServerLogHook(const std::u16string& text, bool isException) {
    if (isException)
        marvane::GetLogWriter().WriteException(text);
    else
        marvane::GetLogWriter().WriteMessage(text);
}

void PrintStartFailure(const std::string& reason) {
    std::string line = "Vexil initialization failed, " + reason;
    if (!IsConsoleTextUtf8()) {
        std::string legacy;
        if (vexil::platform::Utf16ToCodePage(vexil::platform::GetLegacyCodePage(),
                                             marvane::Utf8ToUtf16(line.c_str()), legacy))
            line.swap(legacy);
    }
    vexil::PrintStartFailureLine(line);
}

// Takes a started module down when the library is unloaded (process end or dlclose). Made at
// the end of the start-up, so it goes before the process-wide objects that the start-up made
// first.
struct ModuleTeardown {
    ~ModuleTeardown() {
        if (g_state.load() != 1) return;
        vexil::StopEngine();
    }
};

// The engine's start with the server's texts, log and messages, then its configuration file.
void StartModule() {
    vexil::VXEngineStart start;
    start.kind = marvane::ComponentKind::Server;
    start.flavour = marvane::LanguageFlavour::Server;
    // The engine's messages go to the log (the headless engine UI writes them there); records
    // written before the log is configured are dropped.
    start.logName = u"vxsrv";
    start.logOpeningText = 29080;
    start.logClosingText = 29081;
    start.messageHook = ServerMessageHook;
    start.logHook = ServerLogHook;
    start.configure = LoadServerConfig;
    vexil::StartEngine(start);
    static ModuleTeardown teardown;
}

}  // namespace

std::recursive_mutex& ModuleLock() {
    static std::recursive_mutex lock;
    return lock;
}

int GetModuleState() { return g_state.load(); }

bool IsConsoleTextUtf8() { return g_consoleUtf8.load(std::memory_order_relaxed); }

void SetConsoleTextUtf8(bool utf8) { g_consoleUtf8.store(utf8, std::memory_order_relaxed); }

bool InitServerModule() noexcept {
    std::lock_guard<std::recursive_mutex> guard(ModuleLock());
    if (g_state.load() != 0) return g_state.load() == 1;
    std::string reason;
    try {
        StartModule();
        g_state.store(1);
    } catch (const std::exception& e) {
        g_state.store(-1);
        try {
            reason = vexil::EngineStartFailureReason(e);
        } catch (...) {
            reason = "Unknown error occurred";
        }
    } catch (...) {
        g_state.store(-1);
        reason = "Unknown error occurred";
    }
    if (g_state.load() == -1) {
        try {
            PrintStartFailure(reason);
        } catch (...) {
            // nothing more can be said without memory
        }
    }
    if (g_state.load() != 1) ResetServerModule();
    return g_state.load() == 1;
}

void ResetServerModule() noexcept {
    std::lock_guard<std::recursive_mutex> guard(ModuleLock());
    vexil::StopEngine();
    g_state.store(0);
}

}  // namespace vexil::server

using namespace vexil::server;

namespace {

const VXChar kEmptyText[] = u"";

// A module text built once under the module lock and kept for the life of the library.
const VXChar* ModuleText(std::u16string& slot, std::u16string (*build)()) noexcept {
    std::lock_guard<std::recursive_mutex> guard(ModuleLock());
    if (slot.empty()) {
        try {
            slot = build();
        } catch (...) {
            marvane::report_detail::ReportCaught("Module::Text");
            return kEmptyText;
        }
    }
    return slot.c_str();
}

std::u16string g_moduleInfo, g_moduleVersion, g_modulePath;

}  // namespace

extern "C" VXReportHandle VXReportCreate(void) {
    if (GetModuleState() == 0) InitServerModule();
    if (GetModuleState() != 1) return nullptr;
    return marvane::RunGuarded("VXReportCreate", static_cast<VXReportHandle>(nullptr), [] {
        return reinterpret_cast<VXReportHandle>(CreateServerReport());
    });
}

extern "C" void VXReportRelease(VXReportHandle report) {
    ReleaseServerReport(reinterpret_cast<vexil::CVXReport*>(report));
}

extern "C" void VXInitConfig(void) {}

extern "C" int32_t VXIsModuleInitialized(void) { return 1; }

extern "C" void VXSetConsoleMsgAsUTF8(int32_t asUtf8) {
    SetConsoleTextUtf8(asUtf8 != 0);
}

extern "C" const VXChar* VXGetModuleInfo(void) {
    return ModuleText(g_moduleInfo, [] {
        return std::u16string(u"报表服务器") + u" linux64 _LP64";
    });
}

extern "C" const VXChar* VXGetModuleVersion(void) {
    return ModuleText(g_moduleVersion, marvane::GetVersionInfoText);
}

extern "C" const VXChar* VXGetModulePath(void) {
    return ModuleText(g_modulePath, marvane::GetModuleFolder);
}

extern "C" const VXChar* VXGetLastMessage(void) {
    static thread_local std::u16string text;
    try {
        text = marvane::LogWriter::LastMessageOfThread();
    } catch (...) {  // out of memory: the previous text is given
    }
    return text.c_str();
}

extern "C" void VXStartObjectTracking(void) { vexil::StartObjectTracking(); }

extern "C" int64_t VXObjectSerial(void* address) {
    return static_cast<int64_t>(vexil::TrackedObjectSerial(address));
}

extern "C" int64_t VXObjectDeletionCount(void) {
    return static_cast<int64_t>(vexil::TrackedObjectDeletions());
}
