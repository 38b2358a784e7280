// Feeds arbitrary answers of a web server to the decoding into text. The first byte chooses the
// headers: bit 0 announces a packed body ("vx_zip_type"), bits 1 and 2 its character set (none,
// "utf-8", "utf-16", "gbk"); the rest is the body. A decoding either gives a text or throws the
// engine's exception, and never unpacks more than the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/exceptions.h"
#include "engine/data/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool limited = [] {
        vexil::VXHttpSettings s = vexil::GetHttpSettings();
        s.maxUnpackedBytes = 8 << 20;
        vexil::SetHttpSettings(s);
        return true;
    }();
    (void)limited;
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string headers = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    if (flags & 1) headers += "vx_zip_type: 1\r\n";
    static const char* const encodings[] = {nullptr, "utf-8", "utf-16", "gbk"};
    if (const char* e = encodings[(flags >> 1) & 3])
        headers += std::string("vx_zip_encode: ") + e + "\r\n";
    headers += "\r\n";
    vexil::CvxCurlHttpXMLHelper response(data + 1, size - 1, headers);
    std::u16string text;
    try {
        vexil::DecodeHttpResponse(response, text);
    } catch (const marvane::CmvException&) {
        if (!text.empty() && (flags & 1)) std::abort();  // a failed unpacking keeps nothing
    }
    if ((flags & 1) && text.size() > (8u << 20)) std::abort();
    return 0;
}
