// The font cache shared by every PDF document of the process: parsed TrueType definitions by
// font face and encoders by encoding name, made on first use and kept until the cache is
// destroyed.
//
// Threads: the cache's lock covers only its map look-ups and inserts. A definition is parsed
// once per face under that face's own entry lock, so parsing one face never blocks the others;
// definitions and encoders are read-only once published. A parse failure propagates and leaves
// nothing behind: the next use parses again.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "core/memory.h"

namespace marvane {

class CmvFont;
class CpdfEncoder;
class CpdfTTFontDef;
class FontFace;

class CpdfFontCache : public CmvNonCopyable {
public:
    CpdfFontCache();
    ~CpdfFontCache();

    std::recursive_mutex& lock() { return lock_; }

    // The encoder of the encoding chosen for the font (ChooseEncodingName), made on first use.
    CpdfEncoder* GetEncoder(FontFace* face, bool embed, bool allUnicode, int charset);
    // Builds the encoder's fast reverse look-up.
    void PrepareEncoder(CpdfEncoder* encoder);
    // The face's definition, parsed on first use; parse errors propagate.
    CpdfTTFontDef* GetFontDef(FontFace* face);

    size_t fontDefCount();
    size_t encoderCount();

private:
    struct DefEntry;

    std::recursive_mutex lock_;
    std::map<FontFace*, std::unique_ptr<DefEntry>> defs_;
    std::map<const char*, std::unique_ptr<CpdfEncoder>> encoders_;
};

// The process's cache: made by CreatePdfFontCache (at module start; later calls keep it),
// freed by DestroyPdfFontCache. Null outside that span.
CpdfFontCache* CreatePdfFontCache();
void DestroyPdfFontCache();
CpdfFontCache* GetPdfFontCache();

// The prepared encoder of an engine font for the font scan of a document: the encoding of its
// face and charset, neither embedded nor all Unicode.
CpdfEncoder* GetFontEncoder(CpdfFontCache* cache, const CmvFont& font);

}  // namespace marvane
