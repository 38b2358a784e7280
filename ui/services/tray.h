// The notification area ("tray") icons of a program's windows: an icon by owner window and id,
// with its tip and the message the owner gets for the icon's mouse events. The display backend
// provides the desktop's tray (SetTrayBridge); the headless backend's records every icon (tests
// and the services' page read it back), the SDL2 backend has none, and without one adding an
// icon answers false, so that a program keeps a visible window instead.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ui/core/messages.h"

namespace vexil::ui {

struct TrayIcon {
    HWnd owner{};
    uint32_t id = 0;
    uint32_t callbackMessage = 0;  // sent to the owner with the id and the mouse message
    std::u16string tip;            // at most 127 units
    std::string image;             // the icon's resource name
    bool hidden = false;
};

class DesktopTray {
public:
    virtual ~DesktopTray() = default;
    // Each false when the desktop refuses (Add of an icon already there, Modify or Remove of one
    // that is not).
    virtual bool Add(const TrayIcon& icon) = 0;
    virtual bool Modify(const TrayIcon& icon) = 0;
    virtual bool Remove(HWnd owner, uint32_t id) = 0;
};

// The tray that keeps its icons in memory (the headless backend's).
class RecordingTray : public DesktopTray {
public:
    bool Add(const TrayIcon& icon) override;
    bool Modify(const TrayIcon& icon) override;
    bool Remove(HWnd owner, uint32_t id) override;
    std::vector<TrayIcon> Icons() const;

private:
    mutable std::mutex lock_;
    std::vector<TrayIcon> icons_;
};

// The window system's calls: false when there is no tray, or it refused, or the tip is too long.
bool AddTrayIcon(const TrayIcon& icon);
bool ModifyTrayIcon(const TrayIcon& icon);
bool RemoveTrayIcon(HWnd owner, uint32_t id);
bool HasTray();
// The display backend's tray (null: none); it must stay until replaced.
void SetTrayBridge(DesktopTray* tray);

}  // namespace vexil::ui
