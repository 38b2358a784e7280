// The display a window system runs on. A backend shows the top-level windows' surfaces, sets the
// cursor's shape and feeds input in (through the entry points of ui/core/input.h, from any
// thread). The window system calls it from the thread that changes a window, never with a lock
// of its own held; a backend guards its own state.
//
// Backends: "headless" (tests and servers: nothing is shown, input comes from the test desktop)
// and "sdl2" (a real display). ChooseBackendName (select.cpp) picks one by the VEXIL_UI_BACKEND
// variable, else "sdl2" when DISPLAY or WAYLAND_DISPLAY is set and SDL's video starts, else
// "headless".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/core/messages.h"

typedef struct _cairo_surface cairo_surface_t;

namespace vexil::ui {

class DesktopClipboard;
class DesktopTray;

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

    // A hidden top-level window is about to be shown (TopLevelChanged follows); `activate`
    // false: it comes up without taking the activation (SW_SHOWNOACTIVATE, SW_SHOWNA,
    // WS_EX_NOACTIVATE).
    virtual void TopLevelShowing(HWnd hwnd, bool activate) {}
    // The window system made the top-level window the foreground window.
    virtual void TopLevelActivated(HWnd hwnd) {}
    // The focus window of `top` takes text from the input method (`on`), its caret at `caret`
    // (coordinates of the top-level window), or takes none any more (`on` false: `top` may be
    // null).
    virtual void TextInputChanged(HWnd top, bool on, const Rect& caret) {}
    // The desktop's clipboard, for the window system's clipboard service; null when the display
    // has none (headless).
    virtual DesktopClipboard* Clipboard() { return nullptr; }
    // The desktop's notification area, for the tray service; null when the display has none
    // (SDL2 has no call for one).
    virtual DesktopTray* Tray() { return nullptr; }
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
