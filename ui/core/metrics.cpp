/*
 * Answers questions about the desktop from one shared System record, reached through Sys() and
 * guarded by its lock: sizes, colours, parameters and monitors. InitDesktopDefaults fills that
 * record, the setters change parts of it, and the getters read it under the lock. The monitor list
 * is never left empty and its first entry is the primary monitor, so callers may use front()
 * without a test. Setters that tell windows about a change do so after their locked block ends,
 * since the handlers may call back into these functions.
 */
#include "ui/core/metrics.h"

#include <algorithm>
#include <cstdlib>

#include "ui/core/windowimpl.h"

namespace vexil::ui {

namespace impl {

namespace {

// The window system's own look, 0x00BBGGRR by COLOR_ index.
constexpr uint32_t kDefaultColours[kSysColorCount] = {
    0xC8C8C8,  // COLOR_SCROLLBAR
    0x5A3E2B,  // COLOR_BACKGROUND
    0xD1B499,  // COLOR_ACTIVECAPTION
    0xDBCDBF,  // COLOR_INACTIVECAPTION
    0xF0F0F0,  // COLOR_MENU
    0xFFFFFF,  // COLOR_WINDOW
    0x646464,  // COLOR_WINDOWFRAME
    0x000000,  // COLOR_MENUTEXT
    0x000000,  // COLOR_WINDOWTEXT
    0x000000,  // COLOR_CAPTIONTEXT
    0xB4B4B4,  // COLOR_ACTIVEBORDER
    0xFCF7F4,  // COLOR_INACTIVEBORDER
    0xABABAB,  // COLOR_APPWORKSPACE
    0xD77800,  // COLOR_HIGHLIGHT
    0xFFFFFF,  // COLOR_HIGHLIGHTTEXT
    0xF0F0F0,  // COLOR_BTNFACE
    0xA0A0A0,  // COLOR_BTNSHADOW
    0x6D6D6D,  // COLOR_GRAYTEXT
    0x000000,  // COLOR_BTNTEXT
    0x000000,  // COLOR_INACTIVECAPTIONTEXT
    0xFFFFFF,  // COLOR_BTNHIGHLIGHT
    0x696969,  // COLOR_3DDKSHADOW
    0xE3E3E3,  // COLOR_3DLIGHT
    0x000000,  // COLOR_INFOTEXT
    0xE1FFFF,  // COLOR_INFOBK
    0xB5B5B5,  // 25: unused
    0xCC6600,  // COLOR_HOTLIGHT
    0xEAD1B9,  // COLOR_GRADIENTACTIVECAPTION
    0xF2E4D7,  // COLOR_GRADIENTINACTIVECAPTION
    0xFF9933,  // COLOR_MENUHILIGHT
    0xF0F0F0,  // COLOR_MENUBAR
};

// The smallest rectangle around the monitors; the caller holds the lock. Monitors at (0, 0, 1920,
// 1080) and (1920, 0, 3200, 1024) give (0, 0, 3200, 1080). Left and top go negative when a monitor
// lies left of or above the primary one.
Rect VirtualScreen(const System& s) {
    Rect r;
    for (const MonitorInfo& m : s.monitors) r = r.Union(m.monitor);
    return r;
}

}  // namespace

// Expects the caller to hold the lock, as ResetDesktopState does.
void InitDesktopDefaults(System& s) {
    // One 1920 x 1080 monitor with a 40-pixel panel along its bottom.
    s.monitors = {
        MonitorInfo{Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, MONITORINFOF_PRIMARY}};
    // Restores the whole table, so colours changed through SetSysColors do not survive a reset.
    std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), s.sysColors);
    s.wheelLines = 3;
    s.wheelChars = 3;
    s.hoverTimeMs = 400;
    s.doubleClickMs = 500;
    s.dragFullWindows = 1;
    s.cursorPacked.store(0, std::memory_order_relaxed);
    s.cursor = IDC_ARROW;
    std::fill(std::begin(s.asyncKeys), std::end(s.asyncKeys), uint8_t{0});
    s.mouse = MouseState{};
    s.cascade = 0;
    // A composition left under way ends with the desktop.
    s.composing = false;
    s.composition.clear();
    s.compositionCursor = 0;
    // The desktop window may not exist yet. When it does, its rectangles must follow the primary
    // monitor, as in SetMonitors.
    if (s.desktop) {
        s.desktop->rect = s.monitors.front().monitor;
        s.desktop->client = s.desktop->rect;
    }
}

void ResetDesktopState() {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    InitDesktopDefaults(s);
}

// Turns a background value into a colour, or -1 for none; the 64-bit result keeps -1 apart from
// every 24-bit colour. With the top bit set, the low byte is a COLOR_ index: 0x80000005 gives
// system colour 5 (COLOR_WINDOW), while 0x80000020 has index 32, past the last one (30), and gives
// -1. Without it, the low 24 bits are the colour itself.
int64_t BackgroundColour(uint32_t background) {
    if (background == kNoBackground) return -1;
    if (background & 0x80000000u) {
        int index = static_cast<int>(background & 0xFF);
        return index < kSysColorCount ? static_cast<int64_t>(GetSysColor(index)) : -1;
    }
    return background & 0xFFFFFF;
}

}  // namespace impl

using namespace impl;

// The screen rectangles are read up front under one lock, so a single answer never mixes two
// monitor layouts. The other sizes are constants in logical pixels and do not change with the
// display scale.
int32_t GetSystemMetrics(int index) {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    const Rect primary = s.monitors.front().monitor;
    const Rect work = s.monitors.front().work;
    const Rect all = VirtualScreen(s);
    switch (index) {
        case SM_CXSCREEN:
            return primary.Width();
        case SM_CYSCREEN:
            return primary.Height();
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return kStandardScrollBarSize;
        case SM_CYCAPTION:
            return 23;
        case SM_CXBORDER:
        case SM_CYBORDER:
        case SM_CXFOCUSBORDER:
        case SM_CYFOCUSBORDER:
            return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return 3;
        case SM_CXFRAME:
        case SM_CYFRAME:
            return 4;
        case SM_CXEDGE:
        case SM_CYEDGE:
            return 2;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        case SM_CXSMICON:
        case SM_CYSMICON:
            return 16;
        case SM_CYMENU:
            return 20;
        case SM_CXSIZE:
        case SM_CYSIZE:
            return 22;
        case SM_CXFULLSCREEN:
            return work.Width();
        case SM_CYFULLSCREEN:
            // The work area less the caption height, which must stay equal to SM_CYCAPTION: 1040 -
            // 23 = 1017 on the default desktop.
            return work.Height() - 23;
        case SM_CXMIN:
        case SM_CXMINTRACK:
            return 136;
        case SM_CYMIN:
        case SM_CYMINTRACK:
            return 39;
        case SM_CXMAXTRACK:
            // A window may be dragged slightly larger than the virtual screen: 1920 + 12 = 1932 on
            // the default desktop.
            return all.Width() + 12;
        case SM_CYMAXTRACK:
            return all.Height() + 12;
        case SM_CXMAXIMIZED:
            return work.Width();
        case SM_CYMAXIMIZED:
            return work.Height();
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
        case SM_CXDRAG:
        case SM_CYDRAG:
            return 4;
        case SM_CXMENUCHECK:
        case SM_CYMENUCHECK:
            return 15;
        case SM_MOUSEPRESENT:
        case SM_MOUSEWHEELPRESENT:
            return 1;
        case SM_CMOUSEBUTTONS:
            return 3;
        case SM_SWAPBUTTON:
            return 0;
        case SM_XVIRTUALSCREEN:
            return all.left;
        case SM_YVIRTUALSCREEN:
            return all.top;
        case SM_CXVIRTUALSCREEN:
            return all.Width();
        case SM_CYVIRTUALSCREEN:
            return all.Height();
        case SM_CMONITORS:
            return static_cast<int32_t>(s.monitors.size());
        default:
            return 0;
    }
}

uint32_t GetSysColor(int index) {
    if (index < 0 || index >= kSysColorCount) return 0;
    System& s = Sys();
    std::lock_guard lock(s.lock);
    return s.sysColors[index];
}

// Entries with an index out of range are skipped, and a repeated index keeps its last colour. The
// top byte is masked off so that stored colours stay 0x00BBGGRR. The message goes out even if no
// entry was usable.
void SetSysColors(int count, const int* indexes, const uint32_t* colours) {
    {
        System& s = Sys();
        std::lock_guard lock(s.lock);
        for (int i = 0; i < count; ++i)
            if (indexes[i] >= 0 && indexes[i] < kSysColorCount)
                s.sysColors[indexes[i]] = colours[i] & 0xFFFFFF;
    }
    // Sent with the lock released, because a handler will typically call GetSysColor, which takes
    // it.
    BroadcastToTopLevels(WM_SYSCOLORCHANGE, 0, 0);
}

// The hover width and height are fixed at 4 and have no setter here. SPI_GETWORKAREA yields 0, as
// a rectangle does not fit the result; GetWorkArea returns it.
int32_t GetSystemParameter(uint32_t spiGet) {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    switch (spiGet) {
        case SPI_GETWHEELSCROLLLINES:
            return s.wheelLines;
        case SPI_GETWHEELSCROLLCHARS:
            return s.wheelChars;
        case SPI_GETMOUSEHOVERTIME:
            return s.hoverTimeMs;
        case SPI_GETMOUSEHOVERWIDTH:
        case SPI_GETMOUSEHOVERHEIGHT:
            return 4;
        case SPI_GETDRAGFULLWINDOWS:
            return s.dragFullWindows;
        default:
            return 0;
    }
}

bool SetSystemParameter(uint32_t spiSet, int32_t value, bool broadcast) {
    {
        System& s = Sys();
        std::lock_guard lock(s.lock);
        switch (spiSet) {
            case SPI_SETWHEELSCROLLLINES:
                // WHEEL_PAGESCROLL (all bits) reads back as -1: a page per notch.
                s.wheelLines = value;
                break;
            case SPI_SETWHEELSCROLLCHARS:
                s.wheelChars = value;
                break;
            case SPI_SETMOUSEHOVERTIME:
                // Zero and negative times become 1 ms.
                s.hoverTimeMs = std::max(value, 1);
                break;
            case SPI_SETDRAGFULLWINDOWS:
                s.dragFullWindows = value ? 1 : 0;
                break;
            case SPI_SETDOUBLECLICKTIME:
                // A value of zero or less restores the default of 500 ms, the same one
                // InitDesktopDefaults sets.
                s.doubleClickMs = value > 0 ? value : 500;
                break;
            default:
                // Leaves before the broadcast, so an unknown number changes nothing and tells no
                // one.
                return false;
        }
    }
    if (broadcast) BroadcastToTopLevels(WM_WININICHANGE, spiSet, 0);
    return true;
}

Rect GetWorkArea() {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    return s.monitors.front().work;
}

// A handle is the monitor's index plus one, which leaves 0 for none. The flags matter only if no
// monitor contains the point; where monitors overlap, the earlier one wins.
HMonitor MonitorFromPoint(Point screen, uint32_t flags) {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    for (size_t i = 0; i < s.monitors.size(); ++i)
        if (s.monitors[i].monitor.Contains(screen)) return static_cast<HMonitor>(i + 1);
    if (flags == MONITOR_DEFAULTTOPRIMARY) return 1;
    if (flags != MONITOR_DEFAULTTONEAREST) return 0;
    // The monitor nearest to the point (the smallest squared distance to its rectangle).
    int64_t best = -1;
    HMonitor found = 1;
    for (size_t i = 0; i < s.monitors.size(); ++i) {
        const Rect& r = s.monitors[i].monitor;
        // Right and bottom edges are exclusive, hence the + 1: for a monitor 1920 wide at 0, x =
        // 1919 is inside (0) and x = 1920 is one pixel away (1920 - 1920 + 1).
        int64_t dx = screen.x < r.left     ? r.left - screen.x
                     : screen.x >= r.right ? screen.x - r.right + 1
                                           : 0;
        int64_t dy = screen.y < r.top       ? r.top - screen.y
                     : screen.y >= r.bottom ? screen.y - r.bottom + 1
                                            : 0;
        int64_t d = dx * dx + dy * dy;
        // The strict comparison lets the earlier monitor win a tie, so the primary one is
        // preferred.
        if (best < 0 || d < best) {
            best = d;
            found = static_cast<HMonitor>(i + 1);
        }
    }
    return found;
}

// Picks the largest overlap, the earlier monitor on a tie. With no overlap it falls back to the
// rectangle's centre and lets the flags decide.
HMonitor MonitorFromRect(const Rect& screen, uint32_t flags) {
    System& s = Sys();
    {
        std::lock_guard lock(s.lock);
        int64_t best = 0;
        HMonitor found = 0;
        for (size_t i = 0; i < s.monitors.size(); ++i) {
            Rect c = s.monitors[i].monitor.Intersect(screen);
            // Widened before multiplying, so that the product of two large sides does not overflow
            // 32 bits.
            int64_t area = int64_t{c.Width()} * c.Height();
            if (area > best) {
                best = area;
                found = static_cast<HMonitor>(i + 1);
            }
        }
        if (found) return found;
    }
    // Reached by empty rectangles too, so one lying inside a monitor still finds it. For (-300,
    // 100, -100, 200) the centre is (-200, 150), which is off the default desktop: nearest gives
    // 1, null gives 0.
    Point centre{screen.left + screen.Width() / 2, screen.top + screen.Height() / 2};
    return MonitorFromPoint(centre, flags);
}

HMonitor MonitorFromWindow(HWnd hwnd, uint32_t flags) {
    Rect r;
    // Without a window rectangle there is nothing to be near to, so every flag but
    // MONITOR_DEFAULTTONULL gives the primary monitor.
    if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? 0 : 1;
    return MonitorFromRect(r, flags);
}

// On failure `out` is left untouched. Handles are positions in the current list, so after
// SetMonitors an old one may name another monitor or none.
bool GetMonitorInfo(HMonitor monitor, MonitorInfo* out) {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    if (monitor == 0 || monitor > s.monitors.size()) return false;
    *out = s.monitors[monitor - 1];
    return true;
}

void SetMonitors(const std::vector<MonitorInfo>& monitors) {
    // An empty list is ignored, because the rest of the code reads front() unchecked.
    if (monitors.empty()) return;
    System& s = Sys();
    std::lock_guard lock(s.lock);
    s.monitors = monitors;
    // Position alone decides which monitor is primary; the flags passed in are overwritten.
    for (size_t i = 0; i < s.monitors.size(); ++i)
        s.monitors[i].flags = i == 0 ? MONITORINFOF_PRIMARY : 0;
    s.desktop->rect = s.monitors.front().monitor;
    s.desktop->client = s.desktop->rect;
}

double GetDisplayScale() {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    return s.scale;
}

void SetDisplayScale(double scale) {
    // Written as a negated test so that NaN is refused along with zero and negative scales. The
    // upper limit is 8.
    if (!(scale > 0) || scale > 8) return;
    std::vector<HWnd> tops;
    {
        System& s = Sys();
        std::lock_guard lock(s.lock);
        if (s.scale == scale) return;
        s.scale = scale;
        // Each top-level window gets a surface at the new scale and is marked for a full repaint,
        // frame and children included, since the old pixels were drawn for another density.
        for (WindowRecord* t = s.desktop->firstChild; t; t = t->below) {
            ResizeSurface(t);
            t->frameDirty = true;
            InvalidateLocked(t, nullptr, true, RDW_ALLCHILDREN, false);
            tops.push_back(t->Handle());
        }
    }
    // Handles rather than records are kept across the unlock, because a window may be destroyed
    // once the lock is free.
    for (HWnd h : tops) NotifyBackendTopLevel(h);
}

}  // namespace vexil::ui
