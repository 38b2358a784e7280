// Start-up and shutdown of the text engine: installs the core library's message, log and
// language-id hooks, creates the process-wide FreeType library and builds the font registry.
#pragma once

#include <mutex>

#include "core/exceptions.h"

typedef struct FT_LibraryRec_* FT_Library;

namespace marvane {

// Each hook may be null: a null message hook prints the text and a line break to stdout, a null
// log hook prints the text with its kind, a null language-id hook stays null. Then creates the
// FreeType library (CmvException "FT_Init_FreeType failed!" when it cannot) and the font
// registry with failure action 1 (log). Calling it again keeps the library and the registry.
void InitTextEngine(MessageHook message, LogHook log, LanguageIdHook languageId);
// Releases the font registry, then the FreeType library.
void ShutdownTextEngine();

// The process-wide FreeType library; null outside InitTextEngine .. ShutdownTextEngine.
FT_Library GetFreeTypeLibrary();
// FreeType needs one lock around creating and closing faces (and library references) of a
// shared library. Hold it for those calls only, and call nothing else while holding it.
std::mutex& FreeTypeLibraryLock();

}  // namespace marvane
