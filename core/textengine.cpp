#include "core/textengine.h"

namespace marvane {

void InitTextEngine(MessageHook message, LogHook log, LanguageIdHook languageId) {
    SetCoreHooks(message, log, languageId);
}

void ShutdownTextEngine() {}

}  // namespace marvane
