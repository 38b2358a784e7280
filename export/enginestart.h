// The one-time start of the engine that every library built on it runs (the server library and
// the desktop component alike): enumeration and property tables, language texts of the
// library's flavour, the drawing environment and text engine, the data layer, the page engine
// and its player, the export entry points, the PDF font cache, the script host and the locale
// settings. What differs between the libraries is given in VXEngineStart, never compiled twice.
//
// Failure rules: StartEngine throws the failure of the step that failed (an exception of the
// CmvException family or std::bad_alloc); the caller then runs StopEngine, which undoes what
// was set up, so that a later StartEngine can try the whole start again. Both run under the
// caller's module lock.
#pragma once

#include <string>
#include <string_view>

#include "core/exceptions.h"
#include "core/lang.h"
#include "core/version.h"

namespace vexil {

struct VXEngineStart {
    marvane::ComponentKind kind = marvane::ComponentKind::Desktop;
    marvane::LanguageFlavour flavour = marvane::LanguageFlavour::Desktop;
    // The log writer's base name with its opening and closing language texts; an empty name
    // leaves the writer to its defaults (base name "vxdesk", no such records), which it takes
    // on the first record.
    std::u16string_view logName;
    int logOpeningText = 0;
    int logClosingText = 0;
    // The engine's message and log hooks; null keeps the text engine's, which show messages
    // through the engine UI.
    marvane::MessageHook messageHook = nullptr;
    marvane::LogHook logHook = nullptr;
    // Run after the log is configured and the locale settings are loaded, before the engine's
    // property tables are built (the server library reads its configuration file there).
    void (*configure)() = nullptr;
};

// Starts the engine as described above.
void StartEngine(const VXEngineStart& start);
// Takes a started (or partly started) engine down: the PDF font cache, then the drawing
// environment (text engine, the log's end record, language texts), or those three alone when
// the drawing environment never stood. Script runtimes are left to their threads.
void StopEngine() noexcept;

// The reason of a failed start, for "Vexil initialization failed, <reason>": the engine
// exception's own message, else what(), as UTF-8.
std::string EngineStartFailureReason(const std::exception& e);

// Writes the line of a failed start and a line break to the standard output, flushed at once.
void PrintStartFailureLine(const std::string& line);

}  // namespace vexil
