#include "export/enginestart.h"

#include <cstdio>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/helperthreads.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/numerals.h"
#include "core/report.h"
#include "core/textengine.h"
#include "engine/data/http.h"
#include "engine/model/report/object.h"
#include "engine/model/values/enumtables.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "engine/script/scripthost.h"
#include "export/exportservice.h"
#include "export/pdf/pdffontcache.h"
#include "platform/ondemand.h"
#include "render/bridge/environment.h"

namespace vexil {

namespace {

// A library opened on first use (the script module, libcurl, CUPS) that cannot be loaded is
// reported once, as an error message of the engine.
void ReportLibraryFailure(const std::string& message) {
    marvane::ShowErrorMessageBox(marvane::Utf8ToUtf16(message));
}

}  // namespace

void StartEngine(const VXEngineStart& start) {
    InitEnumTables();
    // Records written before the log is configured are dropped when the library configures it
    // (otherwise the first record configures the writer with its defaults).
    if (!start.logName.empty()) marvane::GetLogWriter().DropRecordsUntilConfigured(true);
    marvane::SetComponentKind(start.kind);
    // The drawing environment loads the language texts, starts the text engine and installs the
    // picture decoder (cairo is opened only when something first draws).
    InitDrawingEnvironment(&marvane::GetLogWriter(), start.flavour);
    if (start.messageHook || start.logHook)
        marvane::SetCoreHooks(start.messageHook ? start.messageHook : TextEngineMessageCallback,
                              start.logHook ? start.logHook : TextEngineLogCallback,
                              TextEngineLanguageCallback);
    platform::SetLibraryFailureReporter(ReportLibraryFailure);

    // The subsystems above the drawing layer, in this order: the data layer (libcurl), the
    // pages factory (with the page player's tables), the export entry points and the PDF font
    // cache.
    InitDataLayer();
    InitMetafilePlayback();
    InitPageEngine();
    InstallExportEntryPoints();
    marvane::CreatePdfFontCache();

    // Event scripts run through the script host from now on.
    InitScriptHost();
    if (!start.logName.empty())
        marvane::GetLogWriter().Configure(start.logName, start.logOpeningText,
                                          start.logClosingText, true);
    marvane::LoadLocaleSettings(marvane::GetUiLangId());
    if (start.configure) start.configure();
    InitEngineTables();
}

void StopEngine() noexcept {
    try {
        // The helper threads that wait for work first: their thread-local objects refer to the
        // fonts.
        marvane::EndHelperThreads();
        marvane::DestroyPdfFontCache();
        if (IsDrawingEnvironmentReady()) {
            ShutdownDrawingEnvironment();
            return;
        }
        marvane::ShutdownTextEngine();
        marvane::GetLogWriter().Finish();
        marvane::ReleaseLangTexts();
    } catch (...) {
        // what is left is replaced by the next start
    }
}

std::string EngineStartFailureReason(const std::exception& e) {
    if (const auto* m = dynamic_cast<const marvane::CmvException*>(&e)) {
        if (!m->message().empty()) return marvane::Utf16ToUtf8(m->message());
    }
    return e.what();
}

void PrintStartFailureLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace vexil
