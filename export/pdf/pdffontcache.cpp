/*
 * Hands out one shared encoder per encoding name and one parsed definition per font face, and
 * holds the process-wide cache pointer that Create and Destroy set and clear under a separate
 * mutex. The maps are guarded by the cache's recursive lock, while parsing runs outside it under a
 * per-face mutex. Once a definition is published, it is found through an atomic pointer without
 * taking that face's mutex again.
 */
#include "export/pdf/pdffontcache.h"

#include <atomic>

#include "core/fonts.h"
#include "export/pdf/pdfencoders.h"
#include "export/pdf/pdfttfont.h"

namespace marvane {

// One face's definition: parsed under the entry's own lock, published through the pointer.
struct CpdfFontCache::DefEntry {
    std::mutex parse;
    std::atomic<CpdfTTFontDef*> def{nullptr};
    std::unique_ptr<CpdfTTFontDef> owned;
};

CpdfFontCache::CpdfFontCache() = default;
CpdfFontCache::~CpdfFontCache() = default;

CpdfEncoder* CpdfFontCache::GetEncoder(FontFace*, bool embed, bool allUnicode, int charset) {
    const char* name = ChooseEncodingName(embed, allUnicode, charset);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The key is the pointer, not its characters, so the slot is found again only when
    // ChooseEncodingName returns the same address for the same name.
    std::unique_ptr<CpdfEncoder>& slot = encoders_[name];
    if (!slot) slot = CreateEncoder(name);
    return slot.get();
}

void CpdfFontCache::PrepareEncoder(CpdfEncoder* encoder) {
    if (!encoder) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    encoder->Prepare();
}

CpdfTTFontDef* CpdfFontCache::GetFontDef(FontFace* face) {
    DefEntry* entry;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        std::unique_ptr<DefEntry>& slot = defs_[face];
        if (!slot) slot = std::make_unique<DefEntry>();
        // The entry lives on the heap and is not erased before the cache dies, so this pointer
        // stays good after the lock is released.
        entry = slot.get();
    }
    if (CpdfTTFontDef* def = entry->def.load(std::memory_order_acquire)) return def;
    std::lock_guard<std::mutex> parsing(entry->parse);
    // A thread that waited for the mutex may find the face already parsed by the one that held it.
    if (CpdfTTFontDef* def = entry->def.load(std::memory_order_acquire)) return def;
    entry->owned = std::make_unique<CpdfTTFontDef>(face);  // a failure stores nothing
    entry->def.store(entry->owned.get(), std::memory_order_release);
    return entry->owned.get();
}

size_t CpdfFontCache::fontDefCount() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    size_t n = 0;
    // An entry whose parse is still running or has failed holds null and is not counted.
    for (const auto& [face, entry] : defs_) n += entry->def.load() != nullptr;
    return n;
}

size_t CpdfFontCache::encoderCount() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return encoders_.size();
}

namespace {
std::mutex g_cacheLock;
std::atomic<CpdfFontCache*> g_cache{nullptr};
}  // namespace

CpdfFontCache* CreatePdfFontCache() {
    std::lock_guard<std::mutex> guard(g_cacheLock);
    if (!g_cache.load()) g_cache.store(new CpdfFontCache());
    return g_cache.load();
}

void DestroyPdfFontCache() {
    std::lock_guard<std::mutex> guard(g_cacheLock);
    delete g_cache.exchange(nullptr);
}

CpdfFontCache* GetPdfFontCache() {
    return g_cache.load();
}

CpdfEncoder* GetFontEncoder(CpdfFontCache* cache, const CmvFont& font) {
    CpdfEncoder* encoder = cache->GetEncoder(font.GetFontFace(), false, false, font.charset);
    cache->PrepareEncoder(encoder);
    return encoder;
}

}  // namespace marvane
