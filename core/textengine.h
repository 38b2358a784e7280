// Start-up and shutdown of the text engine: installs the core library's message, log and
// language-id hooks, creates the process-wide FreeType library and builds the font registry
// (cairo is opened only when something first draws). ICU needs no data file: the system's ICU
// carries its data, and the core library uses ICU before the engine starts. Neither ICU's nor
// cairo's static data are reset at shutdown, as other parts of the host process share them.
#pragma once

#include <mutex>

#include "core/exceptions.h"

typedef struct FT_LibraryRec_* FT_Library;

namespace marvane {

// Each hook may be null: a null message hook prints the text and a line break to stdout, a null
// log hook prints "log message: <text>" or "log exception: <text>" (UTF-8), a null language-id
// hook stays null. Then creates the FreeType library (CmvException "FT_Init_FreeType failed!" when
// it cannot) and the font registry with failure action 1 (log). Calling it again keeps what exists; a failure leaves what
// was made before it.
void InitTextEngine(MessageHook message, LogHook log, LanguageIdHook languageId);
// Releases the font registry (and with its faces their shaper fonts), then the FreeType
// library. Nothing when the engine was not started.
void ShutdownTextEngine();

// The process-wide FreeType library; null outside InitTextEngine .. ShutdownTextEngine.
FT_Library GetFreeTypeLibrary();
// FreeType needs one lock around creating and closing faces (and library references) of a
// shared library. Hold it for those calls only, and call nothing else while holding it.
std::mutex& FreeTypeLibraryLock();

}  // namespace marvane
