// Feeds arbitrary bytes to the PDF image readers: the first byte chooses JPEG or PNG, the rest is
// the file. Broken data must be refused with CpdfException (or the memory stream's CmvException)
// and the document must still write; nothing may crash, hang, read outside the bytes or allocate
// beyond the image limits.
#include <cstddef>
#include <cstdint>

#include "core/exceptions.h"
#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdffontcache.h"

using namespace marvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CpdfFontCache cache;
    if (size < 2) return 0;
    CpdfDocument doc(&cache);
    doc.SetCompression(15);
    try {
        if (data[0] & 1)
            doc.AddPngImage(data + 1, size - 1);
        else
            doc.AddJpegImage(data + 1, size - 1);
    } catch (const CmvException&) {
    }
    CpdfStream out;
    doc.WriteTo(out);
    return 0;
}
