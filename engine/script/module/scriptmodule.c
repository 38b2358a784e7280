/* The script module: the one library of Vexil that links JavaScriptCore. The engine opens it
 * (from its own folder) when a report first runs a script, and finds the script engine's
 * functions through it; a report without scripts never loads JavaScriptCore. */
#include <JavaScriptCore/JavaScript.h>

__attribute__((visibility("default"))) const char* VXScriptModuleName(void);

/* Names the module, and keeps the link to JavaScriptCore (whose functions the engine looks up
 * through this module's handle). */
const char* VXScriptModuleName(void) {
    static const void* const kEngine = (const void*)&JSGlobalContextCreateInGroup;
    return kEngine ? "JavaScriptCore" : "";
}
