// The display a window system runs on. A backend shows the top-level windows' surfaces, sets the
// cursor's shape and feeds input in (through the entry points of ui/core/input.h, from any
// thread). The window system calls it from the thread that changes a window, never with a lock
// of its own held; a backend guards its own state.
//
// Backends: "headless" (tests and servers: nothing is shown, input comes from the test desktop)
// and "sdl2" (a real display). ChooseBackendName picks one by the VEXIL_UI_BACKEND variable,
// else "sdl2" when a display is there and that backend is built, else "headless".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/core/messages.h"

typedef struct _cairo_surface cairo_surface_t;

namespace vexil::ui {

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;

    // A top-level window appeared, changed its place, size or visibility, or went. `screen` is
    // its rectangle in screen coordinates.
    virtual void TopLevelChanged(HWnd hwnd, const Rect& screen, bool visible) = 0;
    virtual void TopLevelDestroyed(HWnd hwnd) = 0;
    // Pixels of a top-level window's surface changed inside `dirty` (window coordinates); the
    // surface is borrowed for the call.
    virtual void Present(HWnd hwnd, cairo_surface_t* surface, const Rect& dirty) = 0;
    virtual void SetCursorShape(HCursor cursor) = 0;
};

// Installs the backend (the window system keeps it until another one is installed; the
// previous one is returned). Without one, the first window asks CreateBackend for the one
// ChooseBackendName names.
std::unique_ptr<Backend> SetBackend(std::unique_ptr<Backend> backend);
Backend* GetBackend();
std::string ChooseBackendName();
// Null, with the reason in `error`, for a backend that is not built or cannot start.
std::unique_ptr<Backend> CreateBackend(std::string_view name, std::string* error);

}  // namespace vexil::ui
