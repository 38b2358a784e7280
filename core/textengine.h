// Start-up and shutdown of the text engine: installs the core library's message, log and
// language-id hooks (and, later in start-up, the font registry).
#pragma once

#include "core/exceptions.h"

namespace marvane {

// Each hook may be null: a null message hook prints the text and a line break to stdout, a null
// log hook prints the text with its kind, a null language-id hook stays null.
void InitTextEngine(MessageHook message, LogHook log, LanguageIdHook languageId);
void ShutdownTextEngine();

}  // namespace marvane
