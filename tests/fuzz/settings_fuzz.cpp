// Feeds arbitrary bytes to the settings store's reader. A read either succeeds or fails with a
// message and leaves the store it was given as it was; a store that was read is written back,
// and that text must read again into the same store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/settings.h"

using vexil::platform::SettingsStore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SettingsStore store;
    store.SetValue("Kept\\Key", "", "value");
    const SettingsStore before = store;
    std::string error;
    if (!vexil::platform::ParseSettings(text, store, error)) {
        if (error.empty() || !(store == before)) std::abort();
        return 0;
    }
    const std::string written = vexil::platform::SerializeSettings(store);
    SettingsStore again;
    if (!vexil::platform::ParseSettings(written, again, error) || !(again == store)) std::abort();
    if (vexil::platform::SerializeSettings(again) != written) std::abort();
    return 0;
}
