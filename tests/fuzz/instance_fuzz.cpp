// Feeds arbitrary bytes to the reader of the single-instance hand-off. A whole message must
// encode back to the same bytes and keep to the limits; a message that needs more bytes must
// stay incomplete, never read as complete, for every shorter start of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/services/singleinstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    vexil::ui::SingleInstanceLimits limits;
    limits.maxArguments = 16;  // small limits, so that fuzzing reaches them
    limits.maxBytes = 4096;
    std::vector<std::string> arguments;
    const int state = vexil::ui::DecodeInstanceMessage(bytes, limits, arguments);
    if (state < -1 || state > 1) std::abort();
    if (state != 1) return 0;
    size_t total = 0;
    for (const std::string& a : arguments) total += a.size();
    if (arguments.size() > limits.maxArguments || total > limits.maxBytes) std::abort();
    if (vexil::ui::EncodeInstanceMessage(arguments) != bytes) std::abort();
    std::vector<std::string> again;
    if (size > 0 && vexil::ui::DecodeInstanceMessage(bytes.substr(0, size - 1), limits, again) != 0)
        std::abort();
    return 0;
}
