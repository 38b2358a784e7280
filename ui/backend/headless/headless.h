// The backend without a display: top-level windows exist only as their surfaces, input comes
// from the test desktop (ui/testkit), and what would be shown is counted, so a test can see that
// a window presented its pixels.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "ui/backend/backend.h"

namespace vexil::ui {

class HeadlessBackend : public Backend {
public:
    const char* Name() const override { return "headless"; }
    void TopLevelChanged(HWnd hwnd, const Rect& screen, bool visible) override;
    void TopLevelDestroyed(HWnd hwnd) override;
    void Present(HWnd hwnd, cairo_surface_t* surface, const Rect& dirty) override;
    void SetCursorShape(HCursor cursor) override;

    // How often the window presented pixels, and the union of what it presented since the
    // last ResetPresented.
    int PresentCount(HWnd hwnd) const;
    Rect PresentedArea(HWnd hwnd) const;
    void ResetPresented();
    HCursor CursorShape() const;

private:
    struct TopLevel {
        Rect screen;
        bool visible = false;
        int presents = 0;
        Rect presented;
    };
    mutable std::mutex mutex_;
    std::unordered_map<uint64_t, TopLevel> windows_;
    HCursor cursor_ = 0;
};

}  // namespace vexil::ui
