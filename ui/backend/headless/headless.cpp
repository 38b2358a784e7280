/*
 * Notifications from the window system are written down under one mutex and the query methods read
 * them back under the same one, so callers may sit on different threads. A window's record comes
 * into being with the first notification that names it and goes when the window is destroyed,
 * while cursor, activated window and text input are kept once for the whole backend.
 */
#include "ui/backend/headless/headless.h"

namespace vexil::ui {

void HeadlessBackend::TopLevelChanged(HWnd hwnd, const Rect& screen, bool visible) {
    std::lock_guard lock(mutex_);
    TopLevel& t = windows_[hwnd.value];
    t.screen = screen;
    t.visible = visible;
}

void HeadlessBackend::TopLevelDestroyed(HWnd hwnd) {
    std::lock_guard lock(mutex_);
    windows_.erase(hwnd.value);
}

// The surface is not read; the count and the united dirty area are the whole result.
void HeadlessBackend::Present(HWnd hwnd, cairo_surface_t*, const Rect& dirty) {
    std::lock_guard lock(mutex_);
    TopLevel& t = windows_[hwnd.value];
    ++t.presents;
    t.presented = t.presented.Union(dirty);
}

void HeadlessBackend::SetCursorShape(HCursor cursor) {
    std::lock_guard lock(mutex_);
    cursor_ = cursor;
}

// Looks up without inserting, so asking about an unknown or destroyed window gives 0 and leaves no
// record.
int HeadlessBackend::PresentCount(HWnd hwnd) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(hwnd.value);
    return it == windows_.end() ? 0 : it->second.presents;
}

Rect HeadlessBackend::PresentedArea(HWnd hwnd) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(hwnd.value);
    return it == windows_.end() ? Rect{} : it->second.presented;
}

// Keeps the records themselves, so ShownActivating answers as before.
void HeadlessBackend::ResetPresented() {
    std::lock_guard lock(mutex_);
    for (auto& [handle, t] : windows_) {
        t.presents = 0;
        t.presented = Rect{};
    }
}

HCursor HeadlessBackend::CursorShape() const {
    std::lock_guard lock(mutex_);
    return cursor_;
}

void HeadlessBackend::TopLevelShowing(HWnd hwnd, bool activate) {
    std::lock_guard lock(mutex_);
    windows_[hwnd.value].showActivating = activate;
}

void HeadlessBackend::TopLevelActivated(HWnd hwnd) {
    std::lock_guard lock(mutex_);
    activated_ = hwnd;
}

void HeadlessBackend::TextInputChanged(HWnd top, bool on, const Rect& caret) {
    std::lock_guard lock(mutex_);
    textOn_ = on;
    // Switching off clears both values, so TextInput cannot hand out an old caret.
    textTop_ = on ? top : HWnd{};
    textCaret_ = on ? caret : Rect{};
}

bool HeadlessBackend::ShownActivating(HWnd hwnd) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(hwnd.value);
    return it != windows_.end() && it->second.showActivating;
}

HWnd HeadlessBackend::Activated() const {
    std::lock_guard lock(mutex_);
    return activated_;
}

bool HeadlessBackend::TextInput(HWnd* top, Rect* caret) const {
    std::lock_guard lock(mutex_);
    if (top) *top = textTop_;
    if (caret) *caret = textCaret_;
    return textOn_;
}

}  // namespace vexil::ui
