// Feeds arbitrary bytes to font registration as a font file: the registry reads the file's
// tables and names (TrueType files and collections), and must refuse anything else with its
// failure report. A damaged file must never crash or hang the process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/textengine.h"

using namespace marvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        InitTextEngine(nullptr, [](const std::u16string&, bool) {}, nullptr);
        SetFontFailureAction(2);  // silent: refusals are expected here
        return "/tmp/vexil-font-fuzz-" + std::to_string(getpid()) + ".ttf";
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        RegisterFontFile(Utf8ToUtf16(path));
    } catch (const std::exception&) {
    }
    std::remove(path.c_str());
    return 0;
}
