// The platform page: the states of the desktop services as this process finds them, one line
// each: the settings file (and why it is not used), the single-instance place, the program that
// opens pages and documents, the user's autostart entry, the tray and the children the reaper
// watches.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "platform/settings.h"
#include "tools/ui_demo/pages.h"
#include "ui/controls/controls.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/services/autostart.h"
#include "ui/services/singleinstance.h"
#include "ui/services/spawn.h"
#include "ui/services/tray.h"

namespace vexil::uidemo {

using namespace ui;

namespace {

constexpr int kWidth = 720;
constexpr int kLineHeight = 22;

std::vector<std::pair<std::string, std::string>> ServiceStates() {
    std::vector<std::pair<std::string, std::string>> lines;
    const platform::Settings settings;
    lines.emplace_back("Settings file", settings.Path().empty() ? "none" : settings.Path());
    lines.emplace_back("Settings state", settings.Message().empty() ? "in use" : settings.Message());
    std::string folder, error;
    lines.emplace_back("Single instance", SingleInstance::PrepareFolder(folder, error)
                                              ? folder + "/ui_demo.sock"
                                              : "unavailable: " + error);
    const char* stub = std::getenv("VEXIL_XDG_OPEN");
    const std::string opener = stub && *stub ? stub : "/usr/bin/xdg-open";
    lines.emplace_back("Desktop opener",
                       opener + (::access(opener.c_str(), X_OK) == 0 ? " (present)" : " (missing)"));
    const std::string entry = AutostartPath("ui_demo");
    lines.emplace_back("Autostart", entry.empty() ? "no configuration folder"
                                                  : entry + (IsAutostartEnabled("ui_demo") ? " (on)" : " (off)"));
    lines.emplace_back("Tray", HasTray() ? "available" : "none on this display");
    lines.emplace_back("Children watched", std::to_string(ReaperWatching()));
    return lines;
}

HWnd Line(HWnd parent, const std::string& text, Rect r, uintptr_t id) {
    const std::u16string t = marvane::Utf8ToUtf16(text);
    const HWnd h = CreateWindowEx(ChildParams(parent, WC_STATIC, t.c_str(), id, r, SS_LEFT | SS_NOPREFIX, 0));
    SendMessage(h, WM_SETFONT, static_cast<WParam>(GetStockObject(DEFAULT_GUI_FONT).value), 0);
    return h;
}

}  // namespace

HWnd BuildPlatformPage(void (*settle)()) {
    if (!RegisterControlClasses()) return HWnd{};
    const auto lines = ServiceStates();
    // A long state (a message naming a file) takes three lines.
    auto rows = [](const std::string& state) { return state.size() > 100 ? 3 : 1; };
    int height = 40;
    for (const auto& line : lines) height += kLineHeight + (rows(line.second) - 1) * 16;
    HWnd frame = MakeFrame(u"Platform page", Rect::FromSize(40, 40, kWidth, height));
    if (!frame) return HWnd{};
    int y = 20;
    uintptr_t id = 100;
    for (const auto& [name, state] : lines) {
        Line(frame, name + ":", Rect::FromSize(16, y, 130, 18), id++);
        Line(frame, state, Rect::FromSize(150, y, kWidth - 166, 18 + (rows(state) - 1) * 16), id++);
        y += kLineHeight + (rows(state) - 1) * 16;
    }
    ShowWindow(frame, SW_SHOW);
    settle();
    return frame;
}

}  // namespace vexil::uidemo
