// The backend without a display: top-level windows exist only as their surfaces, input comes
// from the test desktop (ui/testkit), and what would be shown is counted, so a test can see that
// a window presented its pixels.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "ui/backend/backend.h"
#include "ui/services/tray.h"

namespace vexil::ui {

class HeadlessBackend : public Backend {
public:
    const char* Name() const override { return "headless"; }
    void TopLevelChanged(HWnd hwnd, const Rect& screen, bool visible) override;
    void TopLevelDestroyed(HWnd hwnd) override;
    void Present(HWnd hwnd, cairo_surface_t* surface, const Rect& dirty) override;
    void SetCursorShape(HCursor cursor) override;
    void TopLevelShowing(HWnd hwnd, bool activate) override;
    void TopLevelActivated(HWnd hwnd) override;
    void TextInputChanged(HWnd top, bool on, const Rect& caret) override;
    // Records the icons it is given (RecordingTray::Icons reads them back).
    RecordingTray* Tray() override { return &tray_; }

    // How often the window presented pixels, and the union of what it presented since the
    // last ResetPresented.
    int PresentCount(HWnd hwnd) const;
    Rect PresentedArea(HWnd hwnd) const;
    void ResetPresented();
    HCursor CursorShape() const;
    // Whether the window was last shown asking for the activation (false also for never shown).
    bool ShownActivating(HWnd hwnd) const;
    // The window last made the foreground window.
    HWnd Activated() const;
    // Whether text input is on, for which top-level window and where its caret is.
    bool TextInput(HWnd* top, Rect* caret) const;

private:
    RecordingTray tray_;
    struct TopLevel {
        Rect screen;
        bool visible = false;
        int presents = 0;
        Rect presented;
        bool showActivating = false;
    };
    mutable std::mutex mutex_;
    std::unordered_map<uint64_t, TopLevel> windows_;
    HCursor cursor_ = 0;
    HWnd activated_;
    bool textOn_ = false;
    HWnd textTop_;
    Rect textCaret_;
};

}  // namespace vexil::ui
