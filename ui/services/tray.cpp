/*
 * Passes tray icon requests to the `DesktopTray` set by `SetTrayBridge`, and answers false while
 * there is none. Registration and requests share one lock, so the tray gets one request at a time
 * and must not call these functions from within it.
 */
#include "ui/services/tray.h"

#include <atomic>

namespace vexil::ui {

namespace {

constexpr size_t kMaxTip = 127;

std::mutex& BridgeLock() {
    static std::mutex lock;
    return lock;
}
DesktopTray*& Bridge() {
    static DesktopTray* bridge = nullptr;
    return bridge;
}

template <class F>
bool WithTray(F&& call) {
    std::lock_guard<std::mutex> hold(BridgeLock());
    return Bridge() && call(*Bridge());
}

}  // namespace

// Owner and id together identify an icon, so a second one with the same pair is refused and the
// first stays as it was.
bool RecordingTray::Add(const TrayIcon& icon) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const TrayIcon& i : icons_)
        if (i.owner == icon.owner && i.id == icon.id) return false;
    icons_.push_back(icon);
    return true;
}

bool RecordingTray::Modify(const TrayIcon& icon) {
    std::lock_guard<std::mutex> hold(lock_);
    for (TrayIcon& i : icons_) {
        if (i.owner == icon.owner && i.id == icon.id) {
            i = icon;
            return true;
        }
    }
    return false;
}

bool RecordingTray::Remove(HWnd owner, uint32_t id) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = icons_.begin(); it != icons_.end(); ++it) {
        if (it->owner == owner && it->id == id) {
            icons_.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<TrayIcon> RecordingTray::Icons() const {
    std::lock_guard<std::mutex> hold(lock_);
    return icons_;
}

bool AddTrayIcon(const TrayIcon& icon) {
    // A tip of 127 units passes; one of 128 is refused before the tray is asked.
    return icon.tip.size() <= kMaxTip && WithTray([&](DesktopTray& t) { return t.Add(icon); });
}

bool ModifyTrayIcon(const TrayIcon& icon) {
    return icon.tip.size() <= kMaxTip && WithTray([&](DesktopTray& t) { return t.Modify(icon); });
}

bool RemoveTrayIcon(HWnd owner, uint32_t id) {
    return WithTray([&](DesktopTray& t) { return t.Remove(owner, id); });
}

bool HasTray() {
    std::lock_guard<std::mutex> hold(BridgeLock());
    return Bridge() != nullptr;
}

// Waits for a request in progress, so once it returns the previous tray gets no more of them. The
// pointer is not owned here.
void SetTrayBridge(DesktopTray* tray) {
    std::lock_guard<std::mutex> hold(BridgeLock());
    Bridge() = tray;
}

}  // namespace vexil::ui
