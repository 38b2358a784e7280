// Feeds arbitrary bytes to what the desktop clipboard reads from outside: the desktop's text
// (another program's copy) and the block files of the clipboard folder. The text must come back
// as well-formed UTF-16 with every LF after a CR, written out again to the same UTF-8 (CR LF as
// LF) when the input was UTF-8 without CR; a block file must parse only when its stamp and
// length agree, and then give back the bytes after its header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/backend/sdl2/sdlclipboard.h"

using vexil::ui::SdlClipboard;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = SdlClipboard::TextFromDesktop(bytes);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) std::abort();
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            std::abort();
        }
        if (c == u'\n' && (i == 0 || text[i - 1] != u'\r')) std::abort();
    }
    const std::string out = SdlClipboard::TextToDesktop(text);
    if (bytes.find('\r') == std::string::npos && text.find(u'\uFFFD') == std::u16string::npos &&
        out != bytes)
        std::abort();

    const uint64_t stamp = SdlClipboard::Stamp(bytes.substr(0, size / 2), size);
    std::vector<uint8_t> block;
    if (SdlClipboard::ParseBlockFile(bytes, stamp, &block) &&
        SdlClipboard::BlockFile(stamp, block) != bytes)
        std::abort();
    const std::vector<uint8_t> payload(data, data + size);
    if (!SdlClipboard::ParseBlockFile(SdlClipboard::BlockFile(stamp, payload), stamp, &block) ||
        block != payload)
        std::abort();
    return 0;
}
