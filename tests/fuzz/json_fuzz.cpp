// Feeds arbitrary UTF-16 text (the input bytes taken as little-endian units) to the JSON reader
// of both document kinds. A read either succeeds or throws CmvException code 11; whatever was
// read is written back, and that text must read again without error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/exceptions.h"
#include "core/json.h"

using namespace marvane;

namespace {

template <class Doc>
void Check(const std::u16string& text) {
    Doc doc;
    bool read = false;
    try {
        read = doc.Parse(text);
    } catch (const CmvException& e) {
        if (e.code() != kErrJson) std::abort();
    }
    const std::u16string written = doc.ToText(u"\r\n", u"\t");
    if (!read) return;
    Doc again;
    try {
        if (!again.Parse(written)) std::abort();
    } catch (const CmvException&) {
        std::abort();  // the writer's output of a good read must read again
    }
    if (again.ToText(u"\r\n", u"\t").size() > written.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    Check<CmvObjectJson>(text);
    Check<CmvArrayJson>(text);
    (void)UnescapeJsonText(text.data(), text.size());
    (void)LooksLikeJsonObject(text.data(), text.size());
    (void)EscapeJsonText(std::u16string_view(text));
    return 0;
}
