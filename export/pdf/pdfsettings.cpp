/*
 * Keeps one flag that threads may read and set without a mutex.
 */
#include "export/pdf/pdfsettings.h"

#include <atomic>

namespace vexil {

namespace {
std::atomic<bool> g_defaultFontEmbedding{true};
}

bool GetDefaultPdfFontEmbedding() {
    // Relaxed order is enough because the flag guards no other data.
    return g_defaultFontEmbedding.load(std::memory_order_relaxed);
}

void SetDefaultPdfFontEmbedding(bool embed) {
    g_defaultFontEmbedding.store(embed, std::memory_order_relaxed);
}

}  // namespace vexil
