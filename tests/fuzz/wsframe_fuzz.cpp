// Feeds arbitrary bytes to the WebSocket frame reader, in pieces whose sizes the input's first
// bytes choose. The reader must take every byte it is given up to the end of each event, never
// give an event after a failure, keep messages within the size limit, and give text messages
// that are UTF-8 (whose fast conversion gives what the core's conversion gives).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "apps/webhost/requesttext.h"
#include "apps/webhost/wsframe.h"
#include "core/encodings.h"

using namespace vexil::webhost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t step = 1 + data[0] % 64;
    const uint64_t limit = 1 + uint64_t(data[1]) * 64;
    data += 2;
    size -= 2;
    WsFrameReader reader(limit);
    bool failed = false;
    size_t at = 0;
    while (at < size) {
        const size_t piece = std::min(step, size - at);
        size_t used = 0;
        while (used < piece) {
            WsEvent e;
            const size_t n = reader.Feed(data + at + used, piece - used, e);
            if (n > piece - used) std::abort();
            if (n == 0 && e.kind == WsEvent::kNone) std::abort();  // no progress
            used += n;
            if (failed && e.kind != WsEvent::kNone) std::abort();
            if (e.kind == WsEvent::kFail) {
                failed = true;
                if (e.closeCode != 1002 && e.closeCode != 1007 && e.closeCode != 1009) std::abort();
            }
            if ((e.kind == WsEvent::kText || e.kind == WsEvent::kBinary) && e.payload.size() > limit)
                std::abort();
            if (e.kind == WsEvent::kText &&
                ValidUtf8ToUtf16(e.payload) != marvane::Utf8ToUtf16(e.payload.data(), e.payload.size()))
                std::abort();
            if ((e.kind == WsEvent::kPing || e.kind == WsEvent::kClose) && e.payload.size() > 125)
                std::abort();
        }
        at += piece;
    }
    (void)BuildServerFrame(kWsText, std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
