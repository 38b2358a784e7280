// What the tests of the demo pages share: a page built on the test desktop and its screenshot,
// written into the temporary folder and read back by Pillow.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/imagejudge.h"
#include "ui/core/window.h"
#include "ui/testkit/testdesktop.h"

namespace uitest {

struct PageShot {
    vexil::ui::HWnd frame;
    std::string file;  // empty when the page or its screenshot failed
    vxtest::ImageFacts facts;
};

inline vexil::ui::TestDesktop*& ShotDesktop() {
    static vexil::ui::TestDesktop* desktop = nullptr;
    return desktop;
}

// Builds the page (settling on `desktop`) and writes its frame as `name`_<pid>.png; with
// `withPopups` the frame's rectangle of the screen, the tips and menus over it included.
inline PageShot ShootPage(vexil::ui::TestDesktop& desktop,
                          vexil::ui::HWnd (*build)(void (*settle)()), const std::string& name,
                          std::string* error, bool withPopups = false) {
    ShotDesktop() = &desktop;
    PageShot shot;
    shot.frame = build([] { ShotDesktop()->PumpUntilIdle(); });
    ShotDesktop() = nullptr;
    if (!shot.frame) {
        *error = "the page could not be built";
        return shot;
    }
    const std::string file = (std::filesystem::temp_directory_path() /
                              (name + "_" + std::to_string(::getpid()) + ".png"))
                                 .string();
    vexil::ui::Rect placed;
    vexil::ui::GetWindowRect(shot.frame, &placed);
    if (!(withPopups ? desktop.ScreenshotArea(placed, file, error)
                     : desktop.Screenshot(shot.frame, file, error)))
        return shot;
    shot.file = file;
    shot.facts = vxtest::ReadImageFacts(file);
    return shot;
}

}  // namespace uitest
