// The display backend over SDL2 on X11 (SDL_VIDEODRIVER x11 unless set, through XWayland on a
// Wayland desktop). One thread of its own makes every SDL call: the top-level windows of every
// UI thread are created, moved and presented through it, and the input it reads goes to the
// queue of the window's thread through the entry points of ui/core/input.h.
//
//   - A top-level window is one SDL window of the display scale times its logical size, made
//     when it is first shown. One with a caption or a sizing frame is framed by the window
//     manager (WS_THICKFRAME: resizable; an owned one transient for its owner's); a captionless
//     WS_POPUP is an SDL popup-menu window (a tooltip window for the class "tooltips_class32"),
//     placed in screen coordinates without the window manager. What the window manager does
//     (moves, sizes, maximizes, minimizes, closes, activates) goes back to the window's thread
//     (InjectWindowPlacement, InjectActivation, WM_SYSCOMMAND SC_CLOSE). Minimum sizes come from
//     WM_GETMINMAXINFO; SW_SHOWNOACTIVATE maps a window without asking for the keyboard.
//   - Presenting copies the dirty rectangles of the window's cairo surface to the SDL window
//     surface and shows them (SDL_UpdateWindowSurfaceRects); an expose shows the SDL surface
//     again, or repaints the window when the SDL surface is new.
//   - Keys become virtual keys (sdlkeys.cpp); while the focus window takes text
//     (SetTextInputArea) SDL's text input is on, its rectangle at the caret: SDL_TEXTINPUT
//     arrives as WM_CHAR, SDL_TEXTEDITING as the WM_IME_ composition messages. The wheel moves
//     in steps of WHEEL_DELTA (120) per notch, from the precise delta.
//   - The scale: VEXIL_UI_SCALE, else Xft.dpi / 96 in quarter steps, else 1 (sdlscale.cpp).
//     Cursors: the window system's own images (those of the "ui" resource module for the IDC_
//     numbers, a module's for its cursor resources) as colour cursors at the display scale with
//     their hot spots, SDL's system cursors for a number without one. The desktop clipboard:
//     sdlclipboard.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/backend/backend.h"

namespace vexil::ui {

class Sdl2Backend : public Backend {
public:
    // Starts SDL's video on the backend's thread; null, with the reason, when it does not start.
    static std::unique_ptr<Sdl2Backend> Start(std::string* error);
    ~Sdl2Backend() override;

    const char* Name() const override { return "sdl2"; }
    void TopLevelChanged(HWnd hwnd, const Rect& screen, bool visible) override;
    void TopLevelDestroyed(HWnd hwnd) override;
    void Present(HWnd hwnd, cairo_surface_t* surface, const Rect& dirty) override;
    void SetCursorShape(HCursor cursor) override;
    void TopLevelShowing(HWnd hwnd, bool activate) override;
    void TopLevelActivated(HWnd hwnd) override;
    void TextInputChanged(HWnd top, bool on, const Rect& caret) override;
    DesktopClipboard* Clipboard() override;

    // ---- For the tests and the benchmark
    // Runs `fn` on the backend's thread (inside it, at once) and waits for it to return.
    void RunOnBackendThread(const std::function<void()>& fn);
    // How many presents of the window's pixels reached the display, and a wait until they reach
    // `count` (false when `timeoutMs` passed first).
    uint64_t PresentCount(HWnd hwnd) const;
    bool WaitForPresents(HWnd hwnd, uint64_t count, uint32_t timeoutMs) const;
    // Whether SDL's text input is on, and its rectangle (device pixels of the window that has
    // the keyboard).
    bool TextInput(Rect* rect) const;
    // The X11 window of a top-level window; 0 while it has none.
    uint64_t NativeWindow(HWnd hwnd) const;
    // The scale the backend runs at, and whether a window manager runs.
    double Scale() const;
    bool HasWindowManager() const;

private:
    struct Impl;
    Sdl2Backend();
    std::unique_ptr<Impl> impl_;
};

}  // namespace vexil::ui
