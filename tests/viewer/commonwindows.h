// What the tests of the viewers' common window parts share: a white top-level window to put the
// windows under test in, and the folder of their screenshots.
#pragma once

#include <filesystem>
#include <string>

#include "ui/controls/controls.h"
#include "ui/core/window.h"

namespace viewercommontest {

// A visible top-level window of a white class of its own (null when it cannot be made).
inline vexil::ui::HWnd MakeWhiteTop(vexil::ui::Rect r, uint32_t style) {
    namespace ui = vexil::ui;
    if (!ui::RegisterControlClasses()) return ui::HWnd{};
    ui::WindowClass cls;
    cls.name = u"VxViewerCommonTop";
    cls.background = 0xFFFFFF;
    ui::RegisterClass(cls);
    ui::CreateParams p;
    p.className = cls.name;
    p.text = u"top";
    p.style = style | ui::WS_VISIBLE;
    p.Place(r);
    return ui::CreateWindowEx(p);
}

// build/shots/<name>, the folder made when missing.
inline std::string ShotPath(const std::string& name) {
    const std::string dir = std::string(VX_BUILD_DIR) + "/shots";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

}  // namespace viewercommontest
