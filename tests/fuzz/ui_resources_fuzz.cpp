// Feeds arbitrary bytes to the resource module parser as a module's JSON file, beside two
// images it may name: "images/a.png" (a PNG, 2 x 2) and "images/b.png" (bytes that are none).
// A parse either gives a module or an error naming the module; nothing else, and a module's
// resources keep the bounds the parser promises (ids, sizes, hot spots inside their images).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/core/resources.h"

using namespace vexil::ui;

namespace {

// A 2 x 2 RGBA PNG.
const uint8_t kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
    0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0xcf, 0xc0, 0xf0, 0x1f, 0x84, 0x19, 0x60, 0x0c, 0x00, 0x47, 0xca, 0x07, 0xf9, 0x67, 0x59,
    0x6e, 0xb7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
const char kNotPng[] = "not an image";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ResourceFile files[] = {
        {"fuzz.json", data, size},
        {"images/a.png", kPng, sizeof kPng},
        {"images/b.png", reinterpret_cast<const uint8_t*>(kNotPng), sizeof kNotPng}};
    const ResourceFiles module{"fuzz", "fuzz.json", files, 3};
    std::string error;
    auto m = ParseResourceModule(module, &error);
    if (!m) {
        if (error.rfind("resources of module \"fuzz\": ", 0) != 0) __builtin_trap();
        return 0;
    }
    if (!error.empty() || m->name() != "fuzz") __builtin_trap();
    for (const DialogTemplate& d : m->dialogs()) {
        if (d.id < 1 || d.id > 65535 || d.size.cx < 1 || d.size.cy < 1) __builtin_trap();
        for (const DialogControl& c : d.controls)
            if (c.id < -1 || c.rect.left < 0 || c.rect.Width() < 0 || c.className.empty())
                __builtin_trap();
    }
    for (const ImageResource& i : m->images()) {
        if (i.png != kPng || i.pixels.cx != 2 || i.pixels.cy != 2) __builtin_trap();
        if (i.hotSpot.x < 0 || i.hotSpot.x >= 2 || i.hotSpot.y < 0 || i.hotSpot.y >= 2)
            __builtin_trap();
    }
    return 0;
}
