#include "core/textengine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <atomic>
#include <cstdlib>

#include "core/fontfiles.h"

namespace marvane {
namespace {

// The library is reference-counted: cairo font faces keep a reference to it until cairo lets
// them go, which may be after ShutdownTextEngine. Its memory manager therefore has to outlive
// any library, so it is a constant record of plain C heap functions.
void* FtAlloc(FT_Memory, long size) {
    return std::malloc(static_cast<size_t>(size));
}
void FtFree(FT_Memory, void* block) {
    std::free(block);
}
void* FtRealloc(FT_Memory, long, long newSize, void* block) {
    return std::realloc(block, static_cast<size_t>(newSize));
}
FT_MemoryRec_ g_ftMemory = {nullptr, FtAlloc, FtFree, FtRealloc};

std::atomic<FT_Library> g_library{nullptr};
std::mutex& EngineLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

std::mutex& FreeTypeLibraryLock() {
    static std::mutex lock;
    return lock;
}

FT_Library GetFreeTypeLibrary() {
    return g_library.load(std::memory_order_acquire);
}

void InitTextEngine(MessageHook message, LogHook log, LanguageIdHook languageId) {
    SetCoreHooks(message, log, languageId);
    std::lock_guard<std::mutex> guard(EngineLock());
    if (!g_library.load()) {
        FT_Library library = nullptr;
        {
            std::lock_guard<std::mutex> ft(FreeTypeLibraryLock());
            if (FT_New_Library(&g_ftMemory, &library) != 0) library = nullptr;
            if (library) {
                FT_Add_Default_Modules(library);
                FT_Set_Default_Properties(library);
            }
        }
        if (!library) throw CmvException("FT_Init_FreeType failed!");
        g_library.store(library, std::memory_order_release);
    }
    if (!IsFontRegistryReady()) InitFontRegistry(kFontFailLog);
}

void ShutdownTextEngine() {
    std::lock_guard<std::mutex> guard(EngineLock());
    ReleaseFontRegistry();
    FT_Library library = g_library.exchange(nullptr);
    if (library) {
        std::lock_guard<std::mutex> ft(FreeTypeLibraryLock());
        FT_Done_Library(library);
    }
}

}  // namespace marvane
