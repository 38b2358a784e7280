/*
 * Turns pointer, key, text and window-placement events into window messages, and keeps the state
 * that decides where they go. The Inject functions update the shared System state and queue a
 * message or display event for the target window's thread; that thread finishes the work through
 * functions such as ApplyKeyChange, PrepareMouseMessage and ApplyDisplayEvents. Foreground,
 * capture, tracking and the desktop's key table are shared under the system lock, while focus,
 * active window and a second key table belong to a ThreadQueue. Focus and activation code
 * generally changes state under the lock, keeps handles, lets the lock go and then sends messages,
 * because a handler may call back in or destroy windows.
 */
#include "ui/core/input.h"

#include <algorithm>
#include <cstdlib>

#include "ui/core/clock.h"
#include "ui/core/windowimpl.h"

namespace vexil::ui {

namespace impl {

namespace {

// Reverses PackCursor; the casts through uint32_t bring negative coordinates back with their sign.
Point UnpackCursor(uint64_t v) {
    return Point{static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFF)),
                 static_cast<int32_t>(static_cast<uint32_t>(v >> 32))};
}

// Puts x in the low and y in the high half of one word, so an atomic load cannot see the x of one
// position with the y of another. Point (-1, 2) becomes 0x00000002FFFFFFFF; without the uint32_t
// step the sign bits of x would spill over y.
uint64_t PackCursor(Point p) {
    return static_cast<uint64_t>(static_cast<uint32_t>(p.x)) |
           (static_cast<uint64_t>(static_cast<uint32_t>(p.y)) << 32);
}

// The mouse key flags of the desktop's keys now (system lock held).
WParam MouseKeyFlags(const System& s) {
    // Reads the desktop's table, not a thread's, so the flags show the keys at injection time.
    WParam f = 0;
    if (s.asyncKeys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
    if (s.asyncKeys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
    if (s.asyncKeys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
    if (s.asyncKeys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
    if (s.asyncKeys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
    return f;
}

// Bit 0x80 means held and bit 1 is the toggle. From 0, a press gives 0x81, its release 0x01, the
// next press 0x80 and its release 0. A repeated press while the key is held changes nothing, so
// auto-repeat does not flip Caps Lock.
void SetKey(uint8_t* keys, uint32_t vk, bool down) {
    uint8_t& k = keys[vk & 0xFF];
    if (down) {
        if (!(k & 0x80)) k ^= 1;  // each press toggles
        k |= 0x80;
    } else {
        k &= static_cast<uint8_t>(~0x80);
    }
}

// Tells presses, single or double, in client and non-client areas, from releases and moves;
// PrepareMouseMessage considers activation just for these.
bool IsButtonDown(uint32_t message) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
        case WM_NCRBUTTONDOWN:
        case WM_NCRBUTTONDBLCLK:
        case WM_NCMBUTTONDOWN:
        case WM_NCMBUTTONDBLCLK:
            return true;
        default:
            return false;
    }
}

// The focus window of the foreground window's thread, else that window (as `noFocus`).
HWnd KeyboardTarget(System& s, bool* noFocus) {
    // A foreground window whose thread has no focus window still gets the keys itself; InjectKey
    // uses `noFocus` to make them system keys.
    WindowRecord* fg = s.foreground;
    ThreadQueue* q = fg ? fg->queue.load(std::memory_order_acquire) : nullptr;
    if (q && q->focus) {
        *noFocus = false;
        return q->focus->Handle();
    }
    *noFocus = true;
    return fg ? fg->Handle() : HWnd{};
}

// Queues a message to the keyboard's window (see KeyboardTarget); `lock` holds the system lock
// and is let go before the message is queued.
void QueueKeyboardMessage(std::unique_lock<std::recursive_mutex>& lock, uint32_t message,
                          WParam wParam, LParam lParam, uint32_t keyVk = 0, bool keyDown = false) {
    System& s = Sys();
    bool noFocus;
    const HWnd target = KeyboardTarget(s, &noFocus);
    // With no foreground window the message is dropped; the lock is then still held and is let go
    // by the caller's guard.
    if (!target) return;
    QueuedMessage m;
    m.msg = Msg{target,
                message,
                wParam,
                lParam,
                static_cast<uint32_t>(GetTickCount64()),
                UnpackCursor(s.cursorPacked.load(std::memory_order_relaxed)),
                nullptr};
    // Zero means that the message changes no key, as for characters, wheel and composition;
    // ApplyKeyChange skips it.
    m.keyVk = static_cast<uint16_t>(keyVk & 0xFF);
    m.keyDown = keyDown;
    lock.unlock();
    QueueInput(m);
}

// The next window to activate when `w` (a top-level window of this thread) goes away.
WindowRecord* NextToActivate(System& s, WindowRecord* w) {
    // Besides hidden, disabled, minimized and dying windows this passes over windows owned
    // directly by `w`, and those of other threads, which Activate would refuse.
    auto usable = [&](WindowRecord* t) {
        return t && t != w && t->owner != w && IsOwn(t) && (t->style & WS_VISIBLE) &&
               !(t->style & (WS_DISABLED | WS_MINIMIZE)) && !t->destroying;
    };
    // The owner comes first, so closing a dialog leads back to the window it belongs to; after
    // that the desktop's children are tried in their list order.
    if (usable(w->owner)) return w->owner;
    for (WindowRecord* t = s.desktop->firstChild; t; t = t->below)
        if (usable(t)) return t;
    return nullptr;
}

// Finds the target of a mouse event, updates leave, hover and double-click tracking, and queues
// the message in client or non-client form. `vk` is 0 for a plain move, which keeps moves out of
// the double-click bookkeeping.
void RouteMouse(uint32_t clientMessage, Point screen, uint16_t vk, bool down) {
    System& s = Sys();
    HWnd target;
    int32_t hit = HTCLIENT;
    {
        std::lock_guard lock(s.lock);
        // Capture wins over the window under the pointer, and `hit` then stays HTCLIENT, so a
        // capturing window gets client messages even for points outside it.
        if (s.capture) target = s.capture->Handle();
    }
    if (!target) target = HitTestScreen(screen, &hit);
    HWnd leave, ncLeave;
    QueuedMessage m;
    {
        std::lock_guard lock(s.lock);
        MouseState& ms = s.mouse;
        const uint64_t now = GetTickCount64();
        // Non-client tracking ends when the pointer reaches another window and also when it enters
        // the client area of the same one.
        if (ms.ncLeaveWindow && (ms.ncLeaveWindow != target || hit == HTCLIENT)) {
            ncLeave = ms.ncLeaveWindow;
            ms.ncLeaveWindow = HWnd{};
        }
        if (ms.underCursor != target) {
            // A leave request is used up when it fires; the window has to call TrackMouseEvent
            // again to hear of the next leave.
            if (ms.leaveWindow && ms.leaveWindow == ms.underCursor) {
                leave = ms.leaveWindow;
                ms.leaveWindow = HWnd{};
            }
            if (ms.hoverWindow && ms.hoverWindow != target) ms.hoverWindow = HWnd{};
            ms.underCursor = target;
        }
        // Small jitter does not restart the hover time. With the anchor at (100, 100), a move to
        // (102, 99) lets it run on, while (103, 100) becomes the new anchor and starts it afresh.
        if (ms.hoverWindow && ms.hoverWindow == target &&
            (std::abs(screen.x - ms.hoverAnchor.x) > 2 ||
             std::abs(screen.y - ms.hoverAnchor.y) > 2)) {
            ms.hoverAnchor = screen;
            ms.hoverStart = now;
        }
        WindowRecord* w = Lookup(target);
        // The tracking above has already been updated. With `w` null, m.msg.hwnd stays empty and
        // nothing is queued at the end, moves included.
        if (w && (w->style & WS_DISABLED)) w = nullptr;  // a disabled window takes no clicks
        if (w) {
            const bool client = hit == HTCLIENT;
            // Shifts the message by the distance between the two move messages, which needs both
            // ranges laid out alike: WM_LBUTTONDOWN is one past WM_MOUSEMOVE, as WM_NCLBUTTONDOWN
            // is one past WM_NCMOUSEMOVE.
            uint32_t message =
                client ? clientMessage : clientMessage - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
            if (down && vk) {
                const bool dblClass = w->cls && (w->cls->info.style & CS_DBLCLKS);
                const int32_t hx = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
                const int32_t hy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
                // A second press counts when it has the same window and message, falls within the
                // time and lies within half the metric on each axis. A press just reported as
                // double cannot start another pair: four quick presses give down, double, down,
                // double.
                const bool twice =
                    !ms.lastWasDouble && ms.lastDownWindow == target &&
                    ms.lastDownMessage == message &&
                    now - ms.lastDownTime <= static_cast<uint64_t>(s.doubleClickMs) &&
                    std::abs(screen.x - ms.lastDownPos.x) <= hx &&
                    std::abs(screen.y - ms.lastDownPos.y) <= hy;
                ms.lastDownWindow = target;
                ms.lastDownMessage = message;
                ms.lastDownTime = now;
                ms.lastDownPos = screen;
                // Without CS_DBLCLKS this stays false, so such a class gets plain presses however
                // fast they come.
                ms.lastWasDouble = twice && dblClass;
                if (ms.lastWasDouble) message += 2;  // xBUTTONDOWN -> xBUTTONDBLCLK
            }
            m.msg.hwnd = target;
            m.msg.message = message;
            if (client) {
                // Client messages carry client coordinates: with the client origin at (100, 50), a
                // pointer at (130, 60) is sent as (30, 10). Non-client messages below keep screen
                // coordinates and put the hit code in wParam.
                Point o = ClientOriginOnScreen(w);
                m.msg.wParam = MouseKeyFlags(s);
                m.msg.lParam = MakeLParam(screen.x - o.x, screen.y - o.y);
            } else {
                m.msg.wParam = static_cast<WParam>(static_cast<uint32_t>(hit));
                m.msg.lParam = PointToParam(screen);
            }
            m.msg.time = static_cast<uint32_t>(now);
            m.msg.pt = screen;
            // The hit code travels with the message because PrepareMouseMessage needs it later for
            // WM_MOUSEACTIVATE and WM_SETCURSOR.
            m.hit = static_cast<int16_t>(hit);
            m.keyVk = vk;
            m.keyDown = down;
        }
    }
    // Posted after the lock is let go, and ahead of the input for the newly entered window.
    if (leave) PostMessage(leave, WM_MOUSELEAVE, 0, 0);
    if (ncLeave) PostMessage(ncLeave, WM_NCMOUSELEAVE, 0, 0);
    if (m.msg.hwnd) QueueInput(m);
}

// Left is the fallback for a value other than Right and Middle, matching the default branch of
// InjectMouseButton.
uint32_t ButtonVk(MouseButton b) {
    switch (b) {
        case MouseButton::Right:
            return VK_RBUTTON;
        case MouseButton::Middle:
            return VK_MBUTTON;
        default:
            return VK_LBUTTON;
    }
}

bool IsExtendedKey(uint32_t vk) {
    // The range runs from Page Up through Page Down, End and Home to the four arrows. InjectKey
    // reports these keys with bit 24 of lParam.
    return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE ||
           vk == VK_DIVIDE || vk == VK_NUMLOCK;
}

// The US layout's punctuation keys and the characters they make, without and with Shift.
struct LayoutKey {
    uint32_t vk;
    char16_t plain, shifted;
};
constexpr LayoutKey kPunctuationKeys[] = {
    {VK_OEM_1, u';', u':'},     {VK_OEM_PLUS, u'=', u'+'},   {VK_OEM_COMMA, u',', u'<'},
    {VK_OEM_MINUS, u'-', u'_'}, {VK_OEM_PERIOD, u'.', u'>'}, {VK_OEM_2, u'/', u'?'},
    {VK_OEM_3, u'`', u'~'},     {VK_OEM_4, u'[', u'{'},      {VK_OEM_5, u'\\', u'|'},
    {VK_OEM_6, u']', u'}'},     {VK_OEM_7, u'\'', u'"'}};
// The digits' characters with Shift.
constexpr char16_t kShiftedDigits[] = u")!@#$%^&*(";

}  // namespace

// Gives the character a key press makes under the key table `keys`, or 0 when it makes none.
// Shift, Ctrl and Alt are read from the held bit, Caps Lock from the toggle bit.
char16_t CharForKey(const uint8_t* keys, uint32_t vk) {
    const bool shift = keys[VK_SHIFT] & 0x80;
    const bool ctrl = keys[VK_CONTROL] & 0x80;
    const bool alt = keys[VK_MENU] & 0x80;
    const bool caps = keys[VK_CAPITAL] & 1;
    // Ctrl together with Alt skips this branch and makes ordinary characters. Ctrl alone turns C
    // into 3, and a key not listed here, such as a digit, gives 0 instead of its usual character.
    if (ctrl && !alt) {
        // Control characters.
        if (vk >= 'A' && vk <= 'Z') return static_cast<char16_t>(vk - 'A' + 1);
        switch (vk) {
            case VK_OEM_4:
                return 0x1B;
            case VK_OEM_5:
                return 0x1C;
            case VK_OEM_6:
                return 0x1D;
            case VK_RETURN:
                return 0x0A;
            case VK_BACK:
                return 0x7F;
            case VK_SPACE:
                return u' ';
            default:
                return 0;
        }
    }
    // Caps Lock and Shift cancel each other: B with both gives 'a' + 1, a small b. Caps Lock has
    // no effect on the digits and punctuation below.
    if (vk >= 'A' && vk <= 'Z')
        return static_cast<char16_t>((shift != caps ? 'A' : 'a') + (vk - 'A'));
    // The shifted string is indexed by the digit, so its order starts at 0: Shift with 2 takes
    // index 2, '@'.
    if (vk >= '0' && vk <= '9') return shift ? kShiftedDigits[vk - '0'] : static_cast<char16_t>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return static_cast<char16_t>(u'0' + vk - VK_NUMPAD0);
    for (const LayoutKey& k : kPunctuationKeys)
        if (k.vk == vk) return shift ? k.shifted : k.plain;
    switch (vk) {
        case VK_SPACE:
            return u' ';
        case VK_RETURN:
            return u'\r';
        case VK_BACK:
            return 0x08;
        case VK_TAB:
            return 0x09;
        case VK_ESCAPE:
            return 0x1B;
        case VK_MULTIPLY:
            return u'*';
        case VK_ADD:
            return u'+';
        case VK_SUBTRACT:
            return u'-';
        case VK_DECIMAL:
            return u'.';
        case VK_DIVIDE:
            return u'/';
        default:
            return 0;
    }
}

// Finds a key, and whether Shift is needed, for a character on the same layout that CharForKey
// uses. On false `*vk` is left as it was, so the caller must test the result first.
bool KeyForChar(char16_t c, uint32_t* vk, bool* shift) {
    *shift = false;
    if (c >= u'a' && c <= u'z') {
        *vk = 'A' + (c - u'a');
        return true;
    }
    if (c >= u'A' && c <= u'Z') {
        *vk = c;
        *shift = true;
        return true;
    }
    if (c >= u'0' && c <= u'9') {
        *vk = c;
        return true;
    }
    // Runs over the ten characters and stops before the string's terminator, so a zero character
    // finds no key. This comes before any keypad key could matter: '*' gives Shift with 8, not
    // VK_MULTIPLY.
    for (int i = 0; i < 10; ++i) {
        if (kShiftedDigits[i] == c) {
            *vk = '0' + i;
            *shift = true;
            return true;
        }
    }
    for (const LayoutKey& k : kPunctuationKeys) {
        if (k.plain == c || k.shifted == c) {
            *vk = k.vk;
            *shift = k.shifted == c;
            return true;
        }
    }
    switch (c) {
        case u' ':
            *vk = VK_SPACE;
            return true;
        // Both line-end characters map to Return, although CharForKey gives '\r' for that key
        // without Ctrl.
        case u'\r':
        case u'\n':
            *vk = VK_RETURN;
            return true;
        case u'\t':
            *vk = VK_TAB;
            return true;
        default:
            return false;
    }
}

// Brings the thread's own key table up to the press or release the message carries. The desktop's
// table changed at injection, so the two differ while the input is still queued.
void ApplyKeyChange(ThreadQueue& q, const QueuedMessage& m) {
    if (m.keyVk) SetKey(q.keys, m.keyVk, m.keyDown);
}

// Does what comes before a mouse message is handled: a press may activate the top-level window,
// then the cursor is chosen. False means the message must be dropped, because the activation
// answer ate it or the target is gone.
bool PrepareMouseMessage(ThreadQueue& q, const QueuedMessage& m) {
    System& s = Sys();
    const HWnd target = m.msg.hwnd;
    if (IsButtonDown(m.msg.message)) {
        HWnd top;
        {
            std::lock_guard lock(s.lock);
            WindowRecord* w = Lookup(target);
            WindowRecord* t = w ? TopLevelOf(w) : nullptr;
            // `top` stays empty when the window is already active or refuses activation by style;
            // no question is asked then.
            if (t && q.active != t && !(t->exStyle & WS_EX_NOACTIVATE)) top = t->Handle();
        }
        if (top) {
            LResult r = SendMessage(target, WM_MOUSEACTIVATE, top.AsParam(),
                                    MakeLParam(m.hit, static_cast<int32_t>(m.msg.message)));
            // The record is looked up afresh because the WM_MOUSEACTIVATE handler may have
            // destroyed the window; Activate takes null and does nothing. MA_NOACTIVATE matches
            // neither test, so the press goes on without activation.
            if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) Activate(Lookup(top), WA_CLICKACTIVE);
            if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return false;
        }
    }
    bool captured;
    {
        std::lock_guard lock(s.lock);
        // While this thread has the capture, the target is not asked for a cursor, so the shape
        // set by the capturing window stays during a drag.
        captured = s.capture && IsOwn(s.capture);
    }
    if (!captured && IsWindow(target))
        SendMessage(target, WM_SETCURSOR, target.AsParam(),
                    MakeLParam(m.hit, static_cast<int32_t>(m.msg.message)));
    // Tested last, since each handler called above could have destroyed the target.
    return IsWindow(target);
}

uint64_t HoverDeadline(ThreadQueue& q) {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    WindowRecord* w = Lookup(s.mouse.hoverWindow);
    // The largest value stands for no deadline and so loses against a real one when the earliest
    // is chosen. It is given when nobody tracks hovering or the window belongs to another queue.
    // Otherwise a start of 1000 with a hover time of 400 gives 1400.
    if (!w || w->queue.load(std::memory_order_relaxed) != &q) return ~uint64_t{0};
    return s.mouse.hoverStart + s.mouse.hoverTime;
}

// Makes a WM_MOUSEHOVER once the deadline has been reached, instead of taking one from a queue.
bool TakeHoverMessage(ThreadQueue& q, HWnd filter, bool remove, Msg* out) {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    MouseState& ms = s.mouse;
    WindowRecord* w = Lookup(ms.hoverWindow);
    if (!w || w->queue.load(std::memory_order_relaxed) != &q) return false;
    const uint64_t now = GetTickCount64();
    if (now < ms.hoverStart + ms.hoverTime) return false;
    // A filter lets through its own window and the windows below it.
    if (filter && ms.hoverWindow != filter && !IsChild(filter, ms.hoverWindow)) return false;
    Point c = UnpackCursor(s.cursorPacked.load(std::memory_order_relaxed));
    Point o = ClientOriginOnScreen(w);
    *out = Msg{ms.hoverWindow,
               WM_MOUSEHOVER,
               MouseKeyFlags(s),
               MakeLParam(c.x - o.x, c.y - o.y),
               static_cast<uint32_t>(now),
               c,
               nullptr};
    // A look without `remove` leaves the request in place, so the same hover can be found again;
    // taking it ends the tracking until TrackMouseEvent asks anew.
    if (remove) ms.hoverWindow = HWnd{};
    return true;
}

// Makes the top-level window of `w` active and foreground, and returns the thread's previously
// active window. An empty result means either that there was none or that `w` is null, gone or
// another thread's.
HWnd Activate(WindowRecord* w, uint32_t how) {
    System& s = Sys();
    ThreadQueue& q = CurrentQueue();
    HWnd old, target;
    bool already;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* top = w && Lookup(w->Handle()) ? TopLevelOf(w) : nullptr;
        if (!top || !IsOwn(top)) return HWnd{};
        old = q.active ? q.active->Handle() : HWnd{};
        // The foreground and the z-order are renewed even for a window that is already active;
        // just the messages are left out then.
        s.foreground = top;
        RaiseTopLevel(s, top);
        target = top->Handle();
        already = q.active == top;
        // Set before the messages go out, so that handlers asking for the active window see the
        // new one.
        if (!already) q.active = top;
    }
    if (Backend* b = GetBackend()) b->TopLevelActivated(target);
    if (already) return old;
    // The old window is told first, then the new one, and each gets the other's handle. Both are
    // tested by handle, as the first handler may destroy either.
    if (IsWindow(old)) {
        SendMessage(old, WM_NCACTIVATE, 0, 0);
        SendMessage(old, WM_ACTIVATE, MakeWParam(WA_INACTIVE, IsIconic(old) ? 1 : 0),
                    static_cast<LParam>(target.value));
    }
    if (IsWindow(target)) {
        SendMessage(target, WM_NCACTIVATE, 1, 0);
        SendMessage(target, WM_ACTIVATE,
                    MakeWParam(static_cast<int32_t>(how), IsIconic(target) ? 1 : 0),
                    static_cast<LParam>(old.value));
    }
    return old;
}

// Takes a window out of capture, focus, activation and tracking. Capture and focus held by a
// descendant go as well; activation is given up just when the window itself was active.
void ForgetWindowInput(HWnd hwnd, bool destroying) {
    System& s = Sys();
    ThreadQueue& me = CurrentQueue();
    HWnd capture, focus, active;
    ThreadQueue* q = nullptr;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = Lookup(hwnd);
        if (!w) return;
        q = w->queue.load(std::memory_order_acquire);
        if (s.capture && (s.capture == w || IsDescendant(w, s.capture))) {
            capture = s.capture->Handle();
            // Cleared under the lock before any message, so no handler finds the outgoing window
            // still in these places.
            s.capture = nullptr;
        }
        if (q && q->focus && (q->focus == w || IsDescendant(w, q->focus))) {
            focus = q->focus->Handle();
            q->focus = nullptr;
        }
        if (q && q->active == w) active = hwnd;
        if (s.mouse.hoverWindow == hwnd) s.mouse.hoverWindow = HWnd{};
        // A window that stays alive keeps its leave request, so it can still be told when the
        // pointer goes.
        if (destroying && s.mouse.leaveWindow == hwnd) s.mouse.leaveWindow = HWnd{};
    }
    if (capture) SendMessage(capture, WM_CAPTURECHANGED, 0, 0);
    if (focus && q) EndTextInputUnless(*q, HWnd{});
    // The focus was cleared whichever thread owns the window, but WM_KILLFOCUS is sent just on the
    // window's own thread.
    if (focus && q == &me) SendMessage(focus, WM_KILLFOCUS, 0, 0);
    if (active && q == &me) {
        WindowRecord* next;
        {
            std::lock_guard lock(s.lock);
            // Looked up again because the messages above may have ended the window.
            WindowRecord* w = Lookup(hwnd);
            next = w ? NextToActivate(s, w) : nullptr;
        }
        if (next) {
            // q.active still names the outgoing window here, so Activate itself sends it the
            // deactivation messages.
            Activate(next, WA_ACTIVE);
        } else {
            {
                std::lock_guard lock(s.lock);
                // Compared once more by handle, so an activation made by a handler in the meantime
                // is not undone.
                if (me.active && me.active->Handle() == hwnd) me.active = nullptr;
                if (s.foreground && s.foreground->Handle() == hwnd) s.foreground = nullptr;
            }
            SendMessage(hwnd, WM_NCACTIVATE, 0, 0);
            SendMessage(hwnd, WM_ACTIVATE, MakeWParam(WA_INACTIVE, 0), 0);
        }
    }
}

// Ends text input unless it belongs to `focus` or to another thread's window. An empty `focus`
// ends it for any window of this queue, and a text window that no longer exists is cleared too.
void EndTextInputUnless(ThreadQueue& q, HWnd focus) {
    System& s = Sys();
    {
        std::lock_guard lock(s.lock);
        if (!s.textInputWindow || s.textInputWindow == focus) return;
        WindowRecord* w = Lookup(s.textInputWindow);
        if (w && w->queue.load(std::memory_order_acquire) != &q) return;
        s.textInputWindow = HWnd{};
    }
    // The backend is called after the lock is let go, as elsewhere here.
    if (Backend* b = GetBackend()) b->TextInputChanged(HWnd{}, false, Rect{});
}

namespace {

// Hands a display event to the thread that owns the window, whose handlers must run there. Events
// for the desktop, for a vanished window or for a finished thread are dropped.
void QueueDisplayEvent(const DisplayEvent& e) {
    WindowRecord* w = Lookup(e.hwnd);
    ThreadQueue* q = w && !w->IsDesktop() ? w->queue.load(std::memory_order_acquire) : nullptr;
    if (!q) return;
    std::lock_guard lock(q->mutex);
    if (!q->alive) return;
    // A later placement of the same window replaces one not yet applied.
    if (e.kind == DisplayEvent::kPlacement && !q->displayEvents.empty() &&
        q->displayEvents.back().kind == DisplayEvent::kPlacement &&
        q->displayEvents.back().hwnd == e.hwnd && q->displayEvents.back().sizeKind == e.sizeKind) {
        // Only the last entry is compared, which keeps the order against other events: two
        // placements in a row shrink to the second, but placement, activation, placement stays
        // three. A different sizeKind also stays separate, so a change of state is not swallowed.
        q->displayEvents.back() = e;
    } else if (q->displayEvents.size() < kPostedMessageLimit) {
        q->displayEvents.push_back(e);
    }
    q->displayWaiting.store(true, std::memory_order_release);
    // Called with the queue's mutex still held, after the event and the flag are in place, so the
    // woken thread finds them.
    WakeLocked(q);
}

// `active` is passed by address and lives until the enumeration returns; the callback's true keeps
// the enumeration going.
void SendActivateApp(ThreadQueue& q, bool active) {
    EnumThreadWindows(
        q.threadId,
        [](HWnd h, void* on) {
            SendMessage(h, WM_ACTIVATEAPP, *static_cast<bool*>(on) ? 1 : 0, 0);
            return true;
        },
        &active);
}

WindowRecord* RootOwner(WindowRecord* w) {
    // The step limit makes the walk end even if the owner links formed a ring.
    for (int guard = 0; w->owner && guard < 64; ++guard) w = w->owner;
    return w;
}

// Brings the window in line with the place and state the display reports: style bits first, then
// the rectangle, then a WM_SIZE if the resize could not have caused one.
void ApplyPlacement(HWnd hwnd, const Rect& screen, uint32_t sizeKind) {
    System& s = Sys();
    bool minimized, maximized;
    Rect rect;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = Lookup(hwnd);
        if (!w || !w->IsTopLevel() || !IsOwn(w) || w->destroying) return;
        minimized = (w->style & WS_MINIMIZE) != 0;
        maximized = (w->style & WS_MAXIMIZE) != 0;
        rect = w->rect;
    }
    if (sizeKind == SIZE_MINIMIZED) {
        // The window manager moves the keyboard on by itself.
        if (!minimized) ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
        return;
    }
    uint32_t flags = SWP_NOZORDER | SWP_NOACTIVATE;
    bool stateChanged = false;
    {
        std::lock_guard lock(s.lock);
        // Looked up again, since the lock was let go after the first look.
        WindowRecord* w = Lookup(hwnd);
        if (!w) return;
        if (sizeKind == SIZE_MAXIMIZED && !maximized) {
            // The restore rectangle is taken from the normal state alone; a minimized window's
            // current rectangle would overwrite the place it should return to.
            if (!minimized) w->restore = w->rect;
            w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
            stateChanged = true;
        } else if (sizeKind == SIZE_RESTORED && (minimized || maximized)) {
            w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
            stateChanged = true;
        }
    }
    // An echo of the present place and state ends here, without messages or repainting.
    if (!stateChanged && rect == screen) return;
    // The display's maximized size holds as it is.
    if (sizeKind == SIZE_MAXIMIZED) flags |= SWP_NOSENDCHANGING;
    if (stateChanged) flags |= SWP_FRAMECHANGED;
    SetWindowPos(hwnd, HWnd{}, screen.left, screen.top, screen.Width(), screen.Height(), flags);
    if (stateChanged) {
        // `rect` is the size from before the change, so comparing it with the new one shows
        // whether the size stayed.
        Rect now{}, client{};
        GetWindowRect(hwnd, &now);
        GetClientRect(hwnd, &client);
        // WM_SIZE tells the new state even when the size stayed.
        if (now.Width() == rect.Width() && now.Height() == rect.Height())
            SendMessage(hwnd, WM_SIZE, sizeKind, MakeLParam(client.right, client.bottom));
        RedrawWindow(hwnd, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
}

// Activates a window on the display's word. One that is hidden, being destroyed or of another
// thread is ignored.
void ApplyActivation(ThreadQueue& q, HWnd hwnd) {
    System& s = Sys();
    WindowRecord* target = nullptr;
    bool hadActive;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = Lookup(hwnd);
        if (!w || !w->IsTopLevel() || !IsOwn(w) || w->destroying || !(w->style & WS_VISIBLE))
            return;
        target = w;
        if (w->style & WS_DISABLED) {
            // A window disabled by a modal one it owns hands the activation to that one.
            target = nullptr;
            for (WindowRecord* t = s.desktop->firstChild; t && !target; t = t->below) {
                if (t == w || !IsOwn(t) || (t->style & (WS_DISABLED | WS_MINIMIZE)) ||
                    !(t->style & WS_VISIBLE))
                    continue;
                // Walks the whole owner chain, so nested dialogs work: if the main window and its
                // dialog are both disabled by a message box the dialog owns, the walk goes box,
                // dialog, main window and picks the box.
                for (WindowRecord* o = t->owner; o; o = o->owner) {
                    if (o == w) {
                        target = t;
                        break;
                    }
                }
            }
            // A disabled window with no usable window above it in this way gets no activation.
            if (!target) return;
        }
        hadActive = q.active != nullptr;
    }
    // WM_ACTIVATEAPP goes out just when the thread had no active window; moving between two
    // windows of the thread does not repeat it.
    if (!hadActive) SendActivateApp(q, true);
    Activate(target, WA_ACTIVE);
}

void ApplyDeactivation(ThreadQueue& q, HWnd hwnd) {
    System& s = Sys();
    HWnd old, focus, capture;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = Lookup(hwnd);
        WindowRecord* a = q.active;
        // The active window may be a dialog owned by the window the display names, so the root
        // owners are compared. If another family has become active in the meantime, the late
        // deactivation is ignored.
        if (!w || !a || RootOwner(a) != RootOwner(w)) return;
        old = a->Handle();
        // Active, foreground, focus and capture are cleared together before the first message, so
        // handlers see a thread without activation.
        q.active = nullptr;
        if (s.foreground == a) s.foreground = nullptr;
        if (q.focus) {
            focus = q.focus->Handle();
            q.focus = nullptr;
        }
        if (s.capture && IsOwn(s.capture)) {
            capture = s.capture->Handle();
            s.capture = nullptr;
        }
    }
    if (capture) SendMessage(capture, WM_CAPTURECHANGED, 0, 0);
    SendMessage(old, WM_NCACTIVATE, 0, 0);
    SendMessage(old, WM_ACTIVATE, MakeWParam(WA_INACTIVE, IsIconic(old) ? 1 : 0), 0);
    SendActivateApp(q, false);
    if (focus) {
        EndTextInputUnless(q, HWnd{});
        SendMessage(focus, WM_KILLFOCUS, 0, 0);
    }
}

}  // namespace

void ApplyDisplayEvents(ThreadQueue& q) {
    std::vector<DisplayEvent> events;
    {
        std::lock_guard lock(q.mutex);
        // The swap lets handlers run without the mutex and queue more events, which wait for the
        // next call. Clearing the flag under the same lock keeps an event added right afterwards
        // from losing its signal.
        events.swap(q.displayEvents);
        q.displayWaiting.store(false, std::memory_order_release);
    }
    for (const DisplayEvent& e : events) {
        switch (e.kind) {
            case DisplayEvent::kPlacement:
                ApplyPlacement(e.hwnd, e.screen, e.sizeKind);
                break;
            case DisplayEvent::kActivate:
                ApplyActivation(q, e.hwnd);
                break;
            case DisplayEvent::kDeactivate:
                ApplyDeactivation(q, e.hwnd);
                break;
        }
    }
}

}  // namespace impl

using namespace impl;

// ---- Focus and activation

HWnd SetFocus(HWnd hwnd) {
    System& s = Sys();
    ThreadQueue& q = CurrentQueue();
    // An empty handle takes the focus away without giving it to another window; the active window
    // stays as it is.
    if (!hwnd) {
        HWnd old;
        {
            std::lock_guard lock(s.lock);
            if (!q.focus) return HWnd{};
            old = q.focus->Handle();
            q.focus = nullptr;
        }
        EndTextInputUnless(q, HWnd{});
        SendMessage(old, WM_KILLFOCUS, 0, 0);
        return old;
    }
    WindowRecord* top;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = LookupOwn(hwnd);
        if (!w) return HWnd{};
        // A disabled window is refused before anything changes, so the present focus is kept.
        if (!IsEnabledLocked(w)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return HWnd{};
        }
        top = TopLevelOf(w);
        // `top` is emptied when its window is already active, and that skips the activation below.
        // Otherwise focusPending names the wanted window while Activate sends its messages.
        if (q.active == top)
            top = nullptr;
        else
            q.focusPending = w;
    }
    if (top) {
        Activate(top, WA_ACTIVE);
        q.focusPending = nullptr;
        if (!IsWindow(hwnd)) return HWnd{};
    }
    HWnd old;
    {
        std::lock_guard lock(s.lock);
        // Read after the activation, whose handlers may have moved the focus, perhaps already to
        // `hwnd`; in that case no further messages are sent.
        old = q.focus ? q.focus->Handle() : HWnd{};
    }
    if (old == hwnd) return old;
    if (old) {
        // q.focus still names the old window while it is being told, which is how the check below
        // notices that a handler moved the focus.
        SendMessage(old, WM_KILLFOCUS, hwnd.AsParam(), 0);
        std::lock_guard lock(s.lock);
        // A handler that moved the focus meanwhile wins.
        if ((q.focus ? q.focus->Handle() : HWnd{}) != old) return old;
    }
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = Lookup(hwnd);
        // The new window may have been destroyed by the old one's handler; q.focus then stays
        // unchanged.
        if (!w) return old;
        q.focus = w;
    }
    EndTextInputUnless(q, hwnd);
    SendMessage(hwnd, WM_SETFOCUS, old.AsParam(), 0);
    return old;
}

HWnd GetFocus() {
    std::lock_guard lock(Sys().lock);
    ThreadQueue& q = CurrentQueue();
    // Answers for the calling thread's queue alone; a focus window in another thread is not
    // reported.
    return q.focus ? q.focus->Handle() : HWnd{};
}

HWnd SetActiveWindow(HWnd hwnd) {
    if (!hwnd) {
        System& s = Sys();
        ThreadQueue& q = CurrentQueue();
        HWnd old;
        {
            std::lock_guard lock(s.lock);
            if (!q.active) return HWnd{};
            old = q.active->Handle();
            // No other window is chosen here, and the thread's focus is left as it is.
            q.active = nullptr;
            if (s.foreground && s.foreground->Handle() == old) s.foreground = nullptr;
        }
        SendMessage(old, WM_NCACTIVATE, 0, 0);
        SendMessage(old, WM_ACTIVATE, MakeWParam(WA_INACTIVE, 0), 0);
        return old;
    }
    WindowRecord* w = LookupOwn(hwnd);
    // Activate goes up to the top-level window, so a child's handle works as well.
    return w ? Activate(w, WA_ACTIVE) : HWnd{};
}

HWnd GetActiveWindow() {
    std::lock_guard lock(Sys().lock);
    ThreadQueue& q = CurrentQueue();
    return q.active ? q.active->Handle() : HWnd{};
}

bool SetForegroundWindow(HWnd hwnd) {
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w) return false;
    // A window of this thread gets the full activation with its messages. For another thread's
    // window the code below changes just the foreground and the z-order and tells the backend;
    // that thread's active window is not touched here.
    if (IsOwn(w)) return Activate(w, WA_ACTIVE), true;
    System& s = Sys();
    HWnd target;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* top = Lookup(hwnd) ? TopLevelOf(w) : nullptr;
        if (!top) return false;
        s.foreground = top;
        RaiseTopLevel(s, top);
        target = top->Handle();
    }
    if (Backend* b = GetBackend()) b->TopLevelActivated(target);
    return true;
}

HWnd GetForegroundWindow() {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    // One value for the whole system, unlike the active window, which each thread has for itself.
    return s.foreground ? s.foreground->Handle() : HWnd{};
}

// ---- Capture

HWnd SetCapture(HWnd hwnd) {
    System& s = Sys();
    HWnd old;
    bool oldOwn;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = LookupOwn(hwnd);
        // A window that is missing or not this thread's leaves the present capture alone.
        if (!w) return HWnd{};
        old = s.capture ? s.capture->Handle() : HWnd{};
        oldOwn = s.capture && IsOwn(s.capture);
        s.capture = w;
    }
    // Taking the capture again with the same window sends nothing. A loser in another thread gets
    // a posted message, so this call does not wait for that thread, and its handle is not
    // returned.
    if (old && old != hwnd) {
        if (oldOwn)
            SendMessage(old, WM_CAPTURECHANGED, 0, static_cast<LParam>(hwnd.value));
        else
            PostMessage(old, WM_CAPTURECHANGED, 0, static_cast<LParam>(hwnd.value));
    }
    return oldOwn ? old : HWnd{};
}

bool ReleaseCapture() {
    System& s = Sys();
    HWnd old;
    {
        std::lock_guard lock(s.lock);
        // A capture held by another thread is left alone, and the call still answers true.
        if (!s.capture || !IsOwn(s.capture)) return true;
        old = s.capture->Handle();
        s.capture = nullptr;
    }
    SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWnd GetCapture() {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    return s.capture && IsOwn(s.capture) ? s.capture->Handle() : HWnd{};
}

// ---- Key state

int16_t GetKeyState(uint32_t vk) {
    // The thread's table follows the messages it has handled, so a handler sees the keys as they
    // were for its input. A held and toggled key, 0x81, gives 0xFF81: negative for held, with bit
    // 0 for the toggle.
    uint8_t k = CurrentQueue().keys[vk & 0xFF];
    return static_cast<int16_t>(((k & 0x80) ? 0xFF80 : 0) | (k & 1));
}

int16_t GetAsyncKeyState(uint32_t vk) {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    // Same result format as GetKeyState, but from the desktop's table, which is already ahead of
    // input still queued.
    uint8_t k = s.asyncKeys[vk & 0xFF];
    return static_cast<int16_t>(((k & 0x80) ? 0xFF80 : 0) | (k & 1));
}

// ---- Cursors

HCursor SetCursor(HCursor cursor) {
    System& s = Sys();
    HCursor old;
    {
        std::lock_guard lock(s.lock);
        old = s.cursor;
        s.cursor = cursor;
    }
    // The backend is called just for a real change, since WM_SETCURSOR handlers set the same
    // cursor over and over as the pointer moves.
    if (old != cursor)
        if (Backend* b = GetBackend()) b->SetCursorShape(cursor);
    return old;
}

HCursor GetCursor() {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    return s.cursor;
}

Point GetCursorPos() {
    return UnpackCursor(Sys().cursorPacked.load(std::memory_order_relaxed));
}

void SetCursorPos(Point screen) {
    // Takes the same path as a real move, so leave and hover tracking and the mouse message
    // follow.
    InjectMouseMove(screen);
}

// ---- Tracking

bool TrackMouseEvent(uint32_t flags, HWnd hwnd, uint32_t hoverTimeMs) {
    System& s = Sys();
    if (flags & TME_CANCEL) {
        std::lock_guard lock(s.lock);
        // Cancelling needs the same window that asked; a request of another window stays.
        if ((flags & TME_HOVER) && s.mouse.hoverWindow == hwnd) s.mouse.hoverWindow = HWnd{};
        if ((flags & TME_LEAVE) && !(flags & TME_NONCLIENT) && s.mouse.leaveWindow == hwnd)
            s.mouse.leaveWindow = HWnd{};
        if ((flags & TME_LEAVE) && (flags & TME_NONCLIENT) && s.mouse.ncLeaveWindow == hwnd)
            s.mouse.ncLeaveWindow = HWnd{};
        return true;
    }
    if (!LookupOwn(hwnd)) return false;
    bool leaveNow = false, ncLeaveNow = false;
    {
        std::lock_guard lock(s.lock);
        // Tracking works from the window last found under the pointer. If that is not `hwnd`, a
        // leave request is answered with a posted message at once, and a hover request is dropped.
        const bool under = s.mouse.underCursor == hwnd;
        if ((flags & TME_LEAVE) && (flags & TME_NONCLIENT)) {
            if (under)
                s.mouse.ncLeaveWindow = hwnd;
            else
                ncLeaveNow = true;
        } else if (flags & TME_LEAVE) {
            if (under)
                s.mouse.leaveWindow = hwnd;
            else
                leaveNow = true;
        }
        if ((flags & TME_HOVER) && under) {
            s.mouse.hoverWindow = hwnd;
            s.mouse.hoverTime =
                hoverTimeMs == HOVER_DEFAULT ? static_cast<uint32_t>(s.hoverTimeMs) : hoverTimeMs;
            // A new hover request replaces the previous one and counts from now and from the
            // present position.
            s.mouse.hoverStart = GetTickCount64();
            s.mouse.hoverAnchor = UnpackCursor(s.cursorPacked.load(std::memory_order_relaxed));
        }
    }
    if (leaveNow) PostMessage(hwnd, WM_MOUSELEAVE, 0, 0);
    if (ncLeaveNow) PostMessage(hwnd, WM_NCMOUSELEAVE, 0, 0);
    Wake(&CurrentQueue());
    return true;
}

// ---- Input from the backend

void InjectMouseMove(Point screen) {
    // Stored before routing, so that code run by the hit test already reads the new position.
    Sys().cursorPacked.store(PackCursor(screen), std::memory_order_relaxed);
    RouteMouse(WM_MOUSEMOVE, screen, 0, false);
}

void InjectMouseButton(MouseButton button, bool down) {
    System& s = Sys();
    const uint32_t vk = ButtonVk(button);
    {
        std::lock_guard lock(s.lock);
        // Changed before routing, because RouteMouse reads this table for the key flags: the press
        // of the left button carries MK_LBUTTON, its release does not.
        SetKey(s.asyncKeys, vk, down);
    }
    uint32_t message;
    switch (button) {
        case MouseButton::Right:
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            break;
        case MouseButton::Middle:
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            break;
        default:
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            break;
    }
    RouteMouse(message, GetCursorPos(), static_cast<uint16_t>(vk), down);
}

void InjectMouseWheel(int32_t delta, bool horizontal) {
    System& s = Sys();
    std::unique_lock lock(s.lock);
    const WParam flags = MouseKeyFlags(s);
    const Point c = UnpackCursor(s.cursorPacked.load(std::memory_order_relaxed));
    // The wheel goes to the keyboard's window, not the one under the pointer. wParam has the key
    // flags low and the delta high, and lParam holds screen coordinates.
    QueueKeyboardMessage(lock, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                         MakeWParam(static_cast<int32_t>(flags), delta), PointToParam(c));
}

void InjectKey(uint32_t vk, bool down, uint32_t flags) {
    System& s = Sys();
    std::unique_lock lock(s.lock);
    // Read before SetKey changes it; it becomes bit 30, which tells an auto-repeat from a first
    // press.
    const bool wasDown = (s.asyncKeys[vk & 0xFF] & 0x80) != 0;
    SetKey(s.asyncKeys, vk, down);
    bool noFocus;
    // The key table has already been updated, so a key is tracked even when no window can receive
    // it.
    if (!KeyboardTarget(s, &noFocus)) return;
    const bool alt = (s.asyncKeys[VK_MENU] & 0x80) != 0;
    const bool ctrl = (s.asyncKeys[VK_CONTROL] & 0x80) != 0;
    // Without a focus window, with Alt (and not Ctrl), or for Alt and F10: system keys.
    const bool sys = noFocus || vk == VK_MENU || vk == VK_F10 || (alt && !ctrl);
    const uint32_t message =
        down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Builds lParam from repeat count 1, bit 24 extended, bit 29 Alt, bit 30 held before and bit
    // 31 release. A first press of an arrow key gives 0x01000001 and its release 0xC1000001.
    const uint32_t lp = 1u | (IsExtendedKey(vk) ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) |
                        (wasDown ? 1u << 30 : 0) | (down ? 0 : 1u << 31) | (flags & KF_TEXTINPUT);
    QueueKeyboardMessage(lock, message, vk, static_cast<LParam>(lp), vk, down);
}

void InjectChar(char16_t ch) {
    std::unique_lock lock(Sys().lock);
    // The 1 is the repeat count; no key is named, so the thread's key table stays as it is.
    QueueKeyboardMessage(lock, WM_CHAR, ch, 1);
}

void InjectComposition(std::u16string_view text, int32_t cursor) {
    System& s = Sys();
    bool was, now;
    {
        std::lock_guard lock(s.lock);
        // The old and new states pick the messages: text "k", then "ka", then empty gives start
        // and change, then change, then change and end. Empty after empty sends nothing.
        was = s.composing;
        now = !text.empty();
        s.composing = now;
        // The messages carry no text, so it is stored before they are queued. A handler reads it
        // with GetComposition and gets the latest text, which may be newer than its message.
        s.composition.assign(text);
        s.compositionCursor = std::clamp<int32_t>(cursor, 0, static_cast<int32_t>(text.size()));
    }
    if (!was && !now) return;
    auto queue = [&s](uint32_t message, LParam lParam) {
        // QueueKeyboardMessage lets the lock go, so it is taken anew for each message.
        std::unique_lock lock(s.lock);
        QueueKeyboardMessage(lock, message, 0, lParam);
    };
    if (!was) queue(WM_IME_STARTCOMPOSITION, 0);
    queue(WM_IME_COMPOSITION, GCS_COMPSTR | GCS_CURSORPOS);
    if (!now) queue(WM_IME_ENDCOMPOSITION, 0);
}

bool GetComposition(std::u16string* text, int32_t* cursor) {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    // Either pointer may be null. The text and cursor are written even when the result is false,
    // which says that no composition is running.
    if (text) *text = s.composition;
    if (cursor) *cursor = s.compositionCursor;
    return s.composing;
}

void InjectWindowPlacement(HWnd hwnd, const Rect& screen, uint32_t sizeKind) {
    // Nothing is applied here; the window's own thread does it in ApplyDisplayEvents.
    QueueDisplayEvent(DisplayEvent{DisplayEvent::kPlacement, hwnd, screen, sizeKind});
}

void InjectActivation(HWnd hwnd, bool active) {
    QueueDisplayEvent(
        DisplayEvent{active ? DisplayEvent::kActivate : DisplayEvent::kDeactivate, hwnd, {}, 0});
}

bool SetTextInputArea(HWnd hwnd, const Rect* caret) {
    System& s = Sys();
    ThreadQueue& q = CurrentQueue();
    HWnd top;
    Rect inTop;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = LookupOwn(hwnd);
        // Only the thread's focus window may set or end the text input area.
        if (!w || q.focus != w) return false;
        if (!caret) {
            // Ending input that another window holds counts as done and leaves that one running.
            if (s.textInputWindow != hwnd) return true;
            s.textInputWindow = HWnd{};
        } else {
            s.textInputWindow = hwnd;
            top = TopLevelOf(w)->Handle();
            // The caret is moved from the window's client area into its top-level window, the one
            // named to the backend. When input ends, `top` and `inTop` keep their initial values.
            const Point o = ClientOriginInTop(w);
            inTop = caret->Offset(o.x, o.y);
        }
    }
    if (Backend* b = GetBackend()) b->TextInputChanged(top, caret != nullptr, inTop);
    return true;
}

}  // namespace vexil::ui
