// Which display backend the window system runs on: VEXIL_UI_BACKEND names it ("headless" or
// "sdl2"); without it "sdl2" when DISPLAY or WAYLAND_DISPLAY is set and SDL's video starts
// (SDL_VIDEODRIVER is x11 unless set: popups are placed reliably through XWayland), else
// "headless". A display backend that fails to start says why on stderr.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "ui/backend/backend.h"
#include "ui/backend/headless/headless.h"
#include "ui/backend/sdl2/sdl2backend.h"

namespace vexil::ui {

namespace {

// The sdl2 backend that ChooseBackendName started to see that it starts, handed to the next
// CreateBackend("sdl2") instead of starting a second one.
std::mutex gProbeMutex;
std::unique_ptr<Backend> gProbed;

bool HasDisplayVariable() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

}  // namespace

std::string ChooseBackendName() {
    if (const char* name = std::getenv("VEXIL_UI_BACKEND"); name && *name) return name;
    if (!HasDisplayVariable()) return "headless";
    std::lock_guard lock(gProbeMutex);
    if (gProbed) return "sdl2";
    std::string error;
    gProbed = Sdl2Backend::Start(&error);
    if (gProbed) return "sdl2";
    std::fprintf(stderr, "vexil: no display backend, the windows stay headless: %s\n",
                 error.c_str());
    return "headless";
}

std::unique_ptr<Backend> CreateBackend(std::string_view name, std::string* error) {
    if (name == "headless") return std::make_unique<HeadlessBackend>();
    if (name == "sdl2") {
        {
            std::lock_guard lock(gProbeMutex);
            if (gProbed) return std::move(gProbed);
        }
        std::string why;
        std::unique_ptr<Backend> b = Sdl2Backend::Start(&why);
        if (!b && error) *error = "the sdl2 display backend did not start: " + why;
        return b;
    }
    if (error)
        *error =
            "unknown window system backend \"" + std::string(name) + "\" (known: headless, sdl2)";
    return nullptr;
}

}  // namespace vexil::ui
