// Feeds arbitrary bytes to the resource module parser as one dialog template (the bytes stand
// between `{"dialogs": [` and `]}`), with the layout helper placing the controls of a template
// with a layout. A parse either gives the dialog or an error naming the module; a dialog it
// gives has every control placed, a size inside the bounds of dialog units and controls at
// non-negative places, and its dump has a line for it and for each control. Laying the template
// out once more changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/core/resources.h"
#include "ui/dialogs/layout.h"

using namespace vexil::ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    std::string json = "{\"dialogs\": [";
    json.append(reinterpret_cast<const char*>(data), size);
    json += "]}";
    const ResourceFile files[] = {
        {"fuzz.json", reinterpret_cast<const uint8_t*>(json.data()), json.size()}};
    const ResourceFiles module{"fuzz", "fuzz.json", files, 1};
    std::string error;
    auto m = ParseResourceModule(module, &error);
    if (!m) {
        if (error.rfind("resources of module \"fuzz\": ", 0) != 0) __builtin_trap();
        return 0;
    }
    for (const DialogTemplate& d : m->dialogs()) {
        if (d.size.cx < 1 || d.size.cy < 1 || d.size.cx > 32767 || d.size.cy > 32767) __builtin_trap();
        size_t lines = 1;
        for (const DialogControl& c : d.controls) {
            if (!c.placed || c.rect.left < 0 || c.rect.top < 0 || c.rect.Width() < 0 ||
                c.rect.Height() < 0)
                __builtin_trap();
            ++lines;
        }
        const std::string dump = DumpDialogTemplate(d);
        size_t newlines = 0;
        for (char ch : dump) newlines += ch == '\n';
        if (newlines != lines) __builtin_trap();
        DialogTemplate again = d;
        std::string why;
        if (!LayOutDialog(again, &why) || DumpDialogTemplate(again) != dump) __builtin_trap();
    }
    return 0;
}
