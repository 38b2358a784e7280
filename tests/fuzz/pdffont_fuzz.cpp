// Feeds arbitrary bytes to the PDF font path as a font file: FreeType opens the face, the font
// definition parses it (TrueType or CFF outlines), an embedded font encodes text (following
// composite glyphs) and the document writes the subset file (our own for TrueType, HarfBuzz's
// for CFF). A damaged file must be refused with CpdfException or written as a valid subset; it
// must never crash, hang or read outside the file. Seeds: tests/fuzz/seeds/pdffont (made by
// make_pdffont_seeds.sh).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/textengine.h"
#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdfencoders.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdffonts.h"

using namespace marvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FontEntry entry = [] {
        InitTextEngine(nullptr, [](const std::u16string&, bool) {}, nullptr);
        SetFontFailureAction(2);
        FontEntry e;
        e.name = u"Fuzz";
        return e;
    }();
    FT_Face ft = nullptr;
    {
        std::lock_guard<std::mutex> lock(FreeTypeLibraryLock());
        if (FT_New_Memory_Face(GetFreeTypeLibrary(), data, static_cast<FT_Long>(size), 0, &ft) != 0)
            return 0;
    }
    FontFace face(&entry, 0, ft);
    static const char16_t kText[] = u"Hxé€Жǻ你好 AB\U0001D400";
    for (bool embed : {true, false}) {
        try {
            CpdfFontCache cache;
            // A face the definition refuses stops here: the document would only put the
            // default font's face in its place.
            cache.GetFontDef(&face);
            CpdfDocument doc(&cache);
            CpdfTTFont* font =
                doc.CreateFont(&face, 0, embed, cache.GetEncoder(&face, embed, true, 0));
            CpdfStream content;
            font->EncodeText(content, kText, sizeof kText / sizeof kText[0] - 1);
            CpdfStream out;
            doc.WriteTo(out);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
