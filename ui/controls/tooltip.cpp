// The tooltip control: tools, the mouse watched on subclassed tool windows or relayed by their
// owners, the delays on the clock, tracking tips, and the tip window's painting.
#include "ui/controls/tooltip.h"

#include "ui/controls/commoncontrols.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ui/controls/controlimpl.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/timers.h"
#include "ui/core/window.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"

namespace vexil::ui {

namespace {

// Shows a short text in a small topmost window when the mouse rests on a registered tool. Mouse
// messages come through WatchProc on a tool's window or through TTM_RELAYEVENT; both end in Relay,
// which finds the tool under the pointer and starts the show timer. When that timer fires, Show
// fetches the text and notifies the owner, Measure and Place size and position the window, and
// Hide later takes it away. The current state is held as indices into the tool list, so removing a
// tool has to renumber them. ShowToolTipAt goes round the list and shows a text directly.
constexpr uintptr_t kShowTimer = 0x7101;
constexpr uintptr_t kPopTimer = 0x7102;
// Space between the text and the border on each side. Measure adds it and Paint takes it off
// again, so both have to use the same values or the text gets clipped.
constexpr int32_t kPadX = 4, kPadY = 2;

// A tool is identified by the pair `hwnd` and `id`, and Add refuses a second one with the same
// pair. `text` stays empty for a callback tool, because TextOf asks the owner for it instead.
struct Tool {
    uint32_t flags = 0;
    HWnd hwnd;
    uintptr_t id = 0;
    Rect rect;
    bool callback = false;
    std::u16string text;
    LParam lParam = 0;
    bool watched = false;  // its window's procedure is the tooltip's watcher
};

// The watcher put on a tool window's procedure (TTF_SUBCLASS): it relays the mouse to its tooltip.
struct Watch {
    // `previous` is the procedure that was on the window before the watcher; WatchProc passes each
    // message on to it. The object is allocated in Add and deleted by whoever takes the watcher
    // off: Unwatch, or WatchProc at WM_NCDESTROY.
    HWnd tooltip;
    HWnd window;
    Procedure previous;
};

LResult WatchProc(void* self, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam);

bool IsMouseMessage(uint32_t m) {
    // The leave message and the non-client move have numbers outside the WM_MOUSEFIRST to
    // WM_MOUSELAST range, so they are named one by one.
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_MOUSELEAVE ||
           m == WM_NCMOUSEMOVE;
}

class ToolTipState final : public controls::ControlState {
public:
    LResult Handle(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) override {
        switch (message) {
            case WM_NCCREATE: {
                // Whatever style it was made with, a tip is a topmost popup that takes nothing.
                SetWindowLong(hwnd, GWL_STYLE, static_cast<intptr_t>(WS_POPUP | WS_BORDER));
                SetWindowLong(hwnd, GWL_EXSTYLE,
                              static_cast<intptr_t>(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE));
                hwnd_ = hwnd;
                return DefWindowProc(hwnd, message, wParam, lParam);
            }
            case WM_NCDESTROY:
                for (Tool& t : tools_) Unwatch(t);
                break;
            case WM_ERASEBKGND:
                // Paint fills the whole client area itself, so erasing first would only add
                // flicker.
                return 1;
            case WM_PAINT:
                controls::PaintControl(hwnd, [&](HDc hdc, const Rect&) { Paint(hwnd, hdc); });
                return 0;
            case WM_MOUSEACTIVATE:
                return MA_NOACTIVATE;
            case WM_NCHITTEST:
                // The tip is transparent to the mouse, so the pointer over it still counts as
                // being over the window below, and the tip cannot steal the hover from its own
                // tool.
                return HTTRANSPARENT;
            case WM_SETFONT:
                font_ = HFont{{static_cast<uint64_t>(wParam)}};
                return 0;
            case WM_GETFONT:
                return static_cast<LResult>(font_.value);
            case WM_TIMER:
                if (wParam == kShowTimer) {
                    // A window timer repeats until it is killed, and each of the two delays here
                    // is meant to run once.
                    KillTimer(hwnd, kShowTimer);
                    // The pointer may have gone elsewhere during the delay without a message
                    // reaching Relay, so its place is checked again before anything is shown.
                    if (hover_ >= 0 && StillUnderMouse(static_cast<size_t>(hover_)))
                        Show(static_cast<size_t>(hover_), GetCursorPos(), false);
                } else if (wParam == kPopTimer) {
                    KillTimer(hwnd, kPopTimer);
                    // A tracking tip is left up here, since its owner decides how long it stays.
                    if (shown_ >= 0 && shown_ != tracking_) {
                        suppressed_ = shown_;
                        Hide();
                    }
                }
                return 0;
            case TTM_ACTIVATE:
                active_ = wParam != 0;
                if (!active_) Hide();
                return 0;
            case TTM_SETDELAYTIME:
                SetDelay(static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam));
                return 0;
            case TTM_GETDELAYTIME:
                // A wParam other than TTDT_AUTOPOP or TTDT_RESHOW, TTDT_AUTOMATIC included, gets
                // the initial delay.
                return wParam == TTDT_AUTOPOP ? autoPop_ : wParam == TTDT_RESHOW ? reshow_ : initial_;
            case TTM_ADDTOOLW:
                return Add(reinterpret_cast<const ToolInfo*>(lParam)) ? 1 : 0;
            case TTM_DELTOOLW: {
                const int i = Find(reinterpret_cast<const ToolInfo*>(lParam));
                if (i < 0) return 0;
                // Hide comes before the erase because it looks up the tool by its index to send
                // TTN_POP.
                if (shown_ == i) Hide();
                Unwatch(tools_[static_cast<size_t>(i)]);
                tools_.erase(tools_.begin() + i);
                // Keeps the stored indices on the same tools after the erase. With i = 2, an index
                // of 2 becomes -1, 5 becomes 4, and 1 stays 1.
                auto shift = [i](int& k) { k = k == i ? -1 : k > i ? k - 1 : k; };
                shift(hover_), shift(shown_), shift(tracking_), shift(suppressed_);
                return 0;
            }
            case TTM_NEWTOOLRECTW: {
                const ToolInfo* ti = reinterpret_cast<const ToolInfo*>(lParam);
                const int i = Find(ti);
                if (i >= 0) tools_[static_cast<size_t>(i)].rect = ti->rect;
                return 0;
            }
            case TTM_UPDATETIPTEXTW: {
                const ToolInfo* ti = reinterpret_cast<const ToolInfo*>(lParam);
                const int i = Find(ti);
                if (i < 0) return 0;
                SetText(tools_[static_cast<size_t>(i)], ti->text);
                if (shown_ == i) Show(static_cast<size_t>(i), at_, true);
                return 0;
            }
            case TTM_GETTEXTW: {
                const ToolInfo* ti = reinterpret_cast<const ToolInfo*>(lParam);
                const int i = Find(ti);
                if (i < 0 || !ti->text || !wParam) return 0;
                const Tool& t = tools_[static_cast<size_t>(i)];
                const std::u16string& text = t.callback ? lastText_[static_cast<size_t>(i)] : t.text;
                // `text` in ToolInfo is an input for the other messages but the caller's output
                // buffer for this one, which is why the const is cast away. The result is what
                // CopyTextToBuffer returns.
                return static_cast<LResult>(
                    CopyTextToBuffer(text, const_cast<char16_t*>(ti->text), wParam));
            }
            case TTM_GETTOOLCOUNT:
                return static_cast<LResult>(tools_.size());
            case TTM_RELAYEVENT:
                if (const Msg* m = reinterpret_cast<const Msg*>(lParam)) Relay(*m);
                return 0;
            case TTM_TRACKACTIVATE: {
                const int i = Find(reinterpret_cast<const ToolInfo*>(lParam));
                if (i < 0 || !(tools_[static_cast<size_t>(i)].flags & TTF_TRACK)) return 0;
                if (wParam) {
                    // Set before Show, so that the tests of `shown_ != tracking_` treat the tip as
                    // tracked from its first moment; a pop timer still running from an earlier tip
                    // then does not take it down.
                    tracking_ = i;
                    Show(static_cast<size_t>(i), track_, false);
                } else if (tracking_ == i) {
                    tracking_ = -1;
                    Hide();
                }
                return 0;
            }
            case TTM_TRACKPOSITION:
                track_ = PointFromParam(lParam);
                // The position is remembered even while nothing is tracked, and the next
                // TTM_TRACKACTIVATE uses it.
                if (tracking_ >= 0 && shown_ == tracking_) Place(track_, Rect{}, false);
                return 0;
            case TTM_SETTIPBKCOLOR:
                back_ = static_cast<uint32_t>(wParam);
                InvalidateRect(hwnd, nullptr, false);
                return 0;
            case TTM_SETTIPTEXTCOLOR:
                fore_ = static_cast<uint32_t>(wParam);
                InvalidateRect(hwnd, nullptr, false);
                return 0;
            case TTM_SETMAXTIPWIDTH: {
                const int32_t old = maxWidth_;
                maxWidth_ = static_cast<int32_t>(lParam);
                return old;
            }
            case TTM_POP:
                Hide();
                return 0;
            case TTM_UPDATE:
                if (shown_ >= 0) Show(static_cast<size_t>(shown_), at_, true);
                return 0;
            default:
                break;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

    // A control's own tip (ShowToolTipAt): shown below the tool at once.
    void ShowText(HWnd owner, const Rect& tool, std::u16string_view text) {
        // A tool's pending show is cancelled first, otherwise it would replace this text when its
        // delay ran out.
        KillTimer(hwnd_, kShowTimer);
        if (text.empty() || !active_) {
            Hide();
            return;
        }
        ownText_ = std::u16string(text);
        ownOwner_ = owner;
        shownText_ = ownText_;
        // No entry of the tool list stands behind this text, so -1 keeps Hide from sending TTN_POP
        // for it.
        shown_ = -1;
        showingOwn_ = true;
        // The tool's rectangle goes along so that Place can put the tip above the tool, and not
        // over it, when there is no room below.
        Place(Point{tool.left, tool.bottom + 2}, tool, false);
        SetTimer(hwnd_, kPopTimer, autoPop_);
    }

private:
    void SetDelay(uint32_t which, int32_t ms) {
        // A negative time brings back the default of the delay that is named, or of all three for
        // TTDT_AUTOMATIC.
        const bool reset = ms < 0;
        switch (which) {
            case TTDT_AUTOMATIC:
                initial_ = reset ? kToolTipInitialMs : static_cast<uint32_t>(ms);
                // The automatic setting derives the other two delays from the initial one: 500 ms
                // gives 5,000 ms of showing and 100 ms for the reshow, the same proportions as the
                // defaults.
                autoPop_ = reset ? kToolTipAutoPopMs : initial_ * 10;
                reshow_ = reset ? kToolTipReshowMs : initial_ / 5;
                break;
            case TTDT_INITIAL: initial_ = reset ? kToolTipInitialMs : static_cast<uint32_t>(ms); break;
            case TTDT_AUTOPOP: autoPop_ = reset ? kToolTipAutoPopMs : static_cast<uint32_t>(ms); break;
            case TTDT_RESHOW: reshow_ = reset ? kToolTipReshowMs : static_cast<uint32_t>(ms); break;
            default: break;
        }
    }

    static void SetText(Tool& t, const char16_t* text) {
        // The callback mark is a pointer value and not the address of a string, so it has to be
        // recognised before anything reads through the pointer. A null text is stored as empty,
        // and Show hides the tip for an empty text.
        t.callback = text == LPSTR_TEXTCALLBACKW;
        t.text = t.callback || !text ? std::u16string() : std::u16string(text);
    }

    bool Add(const ToolInfo* ti) {
        if (!ti || ti->size != kToolInfoSize || !IsWindow(ti->hwnd)) return false;
        if (Find(ti) >= 0) return false;
        Tool t;
        t.flags = ti->flags;
        t.hwnd = ti->hwnd;
        t.id = ti->id;
        t.rect = ti->rect;
        t.lParam = ti->lParam;
        SetText(t, ti->text);
        const HWnd window = ToolWindow(t);
        if (!IsWindow(window)) return false;
        // The window's procedure is replaced only when the window belongs to the calling thread.
        // For a window of another thread the tool is still added, but its owner has to relay the
        // mouse.
        if ((t.flags & TTF_SUBCLASS) && GetWindowThreadId(window) == GetCurrentThreadId()) {
            auto* w = new Watch{hwnd_, window, GetWindowProc(window)};
            // SetWindowProc hands back the procedure it replaced. When that is not the one read
            // just before, the watcher is not taken as installed, so it is freed and `watched`
            // stays false.
            if (SetWindowProc(window, Procedure{&WatchProc, w}) == w->previous)
                t.watched = true;
            else
                delete w;
        }
        tools_.push_back(std::move(t));
        lastText_.resize(tools_.size());
        return true;
    }

    // Takes the watcher off the tool's window when it is the window's procedure still (a later
    // subclass stays, and the watcher keeps relaying to a tooltip that may be gone).
    void Unwatch(Tool& t) {
        if (!t.watched) return;
        t.watched = false;
        const HWnd window = ToolWindow(t);
        const Procedure current = GetWindowProc(window);
        if (current.fn == &WatchProc) {
            auto* w = static_cast<Watch*>(current.self);
            // Several tools on one window each put their own watcher on it, one over the other.
            // Those of the same tooltip do the same work, so taking off the topmost is right
            // whichever tool it was made for; the watcher of another tooltip is left alone.
            if (w->tooltip == hwnd_) {
                SetWindowProc(window, w->previous);
                delete w;
            }
        }
    }

    static HWnd ToolWindow(const Tool& t) {
        return (t.flags & TTF_IDISHWND) ? HWnd::FromParam(t.id) : t.hwnd;
    }

    int Find(const ToolInfo* ti) const {
        if (!ti || ti->size != kToolInfoSize) return -1;
        for (size_t i = 0; i < tools_.size(); ++i)
            if (tools_[i].hwnd == ti->hwnd && tools_[i].id == ti->id) return static_cast<int>(i);
        return -1;
    }

    // The tool under a point of a window's client area; -1 for none.
    int ToolAt(HWnd window, Point client) const {
        for (size_t i = 0; i < tools_.size(); ++i) {
            const Tool& t = tools_[i];
            // Tracking tools are shown by their owner alone, so the mouse does not find them.
            // Among the rest the first match in order of adding wins where rectangles overlap.
            if (t.flags & TTF_TRACK) continue;
            if (t.flags & TTF_IDISHWND) {
                if (HWnd::FromParam(t.id) == window) return static_cast<int>(i);
            } else if (t.hwnd == window && t.rect.Contains(client)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    bool StillUnderMouse(size_t i) const {
        const Tool& t = tools_[i];
        const Point screen = GetCursorPos();
        const HWnd window = ToolWindow(t);
        if (!IsWindow(window)) return false;
        const HWnd under = WindowFromPoint(screen);
        // The pointer over a child of the tool's window still counts as being over the tool.
        if (under != window && !IsChild(window, under)) return false;
        if (t.flags & TTF_IDISHWND) return true;
        Point c = screen;
        ScreenToClient(window, &c);
        return t.rect.Contains(c);
    }

    void Relay(const Msg& m) {
        if (!active_ || !IsMouseMessage(m.message)) return;
        switch (m.message) {
            case WM_MOUSEMOVE: {
                const int tool = ToolAt(m.hwnd, PointFromParam(m.lParam));
                // Moves inside one tool end here, so they do not start the delay again. This also
                // keeps a tip away after a press, because `hover_` still names the pressed tool
                // and no new timer is set.
                if (tool == hover_) return;
                // A tip that showed as the mouse left its tool makes the next one quick.
                const bool wasShowing = (shown_ >= 0 && shown_ != tracking_) || leftShowing_;
                leftShowing_ = false;
                if (shown_ >= 0 && shown_ != tracking_) Hide();
                hover_ = tool;
                if (tool != suppressed_) suppressed_ = -1;
                KillTimer(hwnd_, kShowTimer);
                if (tool < 0 || tool == suppressed_) return;
                SetTimer(hwnd_, kShowTimer, wasShowing ? reshow_ : initial_);
                // Asks for the WM_MOUSELEAVE handled below; without it, leaving the window for one
                // that relays nothing would go unnoticed.
                TrackMouseEvent(TME_LEAVE, m.hwnd);
                return;
            }
            case WM_MOUSELEAVE:
                // A leave counts only from the window of the hovered tool. One that arrives late
                // from a window the mouse left earlier must not cancel the hover of the new tool.
                if (hover_ >= 0 && ToolWindow(tools_[static_cast<size_t>(hover_)]) == m.hwnd) {
                    KillTimer(hwnd_, kShowTimer);
                    // Read before Hide, which resets `shown_` to -1.
                    leftShowing_ = shown_ == hover_;
                    if (shown_ == hover_) Hide();
                    hover_ = -1;
                    suppressed_ = -1;
                }
                return;
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_MOUSEWHEEL:
                // A press puts the tip away until the mouse goes to another tool.
                KillTimer(hwnd_, kShowTimer);
                if (shown_ >= 0 && shown_ != tracking_) Hide();
                suppressed_ = hover_;
                return;
            default:
                return;
        }
    }

    // The tool's text, asked for on the owner's thread when it is a callback and copied at once.
    std::u16string TextOf(size_t i) {
        Tool& t = tools_[i];
        if (!t.callback) return t.text;
        NmTtDispInfo info;
        info.hdr = NmHdr{hwnd_, t.id, TTN_GETDISPINFOW};
        info.flags = t.flags;
        info.lParam = t.lParam;
        // Copied before the send, since the owner may add or delete tools while it answers and `t`
        // may then refer to moved storage.
        const HWnd owner = t.hwnd;
        const uintptr_t id = t.id;
        SendMessage(owner, WM_NOTIFY, id, reinterpret_cast<LParam>(&info));
        std::u16string text;
        if (info.text && info.text != LPSTR_TEXTCALLBACKW) {
            text = info.text;
        } else {
            // The owner may have filled all 80 units without an end mark, so the last one is
            // forced to be it.
            info.buffer[79] = 0;
            text = info.buffer;
        }
        return text;
    }

    void Show(size_t i, Point at, bool keepTimers) {
        // A copy, so that the test after each send reads no member of a state that may have gone
        // with its window. The tool list is looked at only once the window is known to exist.
        const HWnd self = hwnd_;
        std::u16string text = TextOf(i);
        if (!IsWindow(self) || i >= tools_.size()) return;  // the owner may change the tools
        lastText_[i] = text;
        if (text.empty()) {
            Hide();
            return;
        }
        const Tool& t = tools_[i];
        NmHdr show{hwnd_, t.id, TTN_SHOW};
        SendMessage(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LParam>(&show));
        if (!IsWindow(self) || i >= tools_.size()) return;
        showingOwn_ = false;
        shownText_ = std::move(text);
        shown_ = static_cast<int>(i);
        Rect toolRect{};
        if ((t.flags & TTF_CENTERTIP) && !(t.flags & TTF_TRACK)) {
            const HWnd window = ToolWindow(t);
            if (t.flags & TTF_IDISHWND)
                GetWindowRect(window, &toolRect);
            else {
                Point o{0, 0};
                ClientToScreen(window, &o);
                toolRect = t.rect.Offset(o.x, o.y);
            }
            // The middle of the tool, two pixels under it. A tool from 100 to 140 across with its
            // bottom at 50 gives (120, 52), and Place puts a tip 60 wide at x = 90.
            at = Point{(toolRect.left + toolRect.right) / 2, toolRect.bottom + 2};
        } else if (!(t.flags & TTF_TRACK)) {
            // With a cursor 32 high this is 24 pixels down from the hot point.
            at.y += GetSystemMetrics(SM_CYCURSOR) * 3 / 4;  // below the pointer
        }
        Place(at, toolRect, (t.flags & TTF_CENTERTIP) != 0);
        // An update of the text passes `keepTimers`, so that frequent updates do not prolong the
        // tip. Tracking tips get no pop time at all.
        if (!keepTimers && !(t.flags & TTF_TRACK)) SetTimer(hwnd_, kPopTimer, autoPop_);
    }

    Size Measure() const {
        HDc dc = CreateCompatibleDC(HDc{});
        const HFont old = SelectObject(dc, controls::ControlFont(font_));
        Rect r{0, 0, maxWidth_ > 0 ? maxWidth_ : 0, 0};
        // The flags have to match those in Paint, or the lines would break differently from what
        // was measured. Without a maximum width the text is kept on one line.
        DrawText(dc, shownText_, &r,
                 DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (maxWidth_ > 0 ? DT_WORDBREAK : DT_SINGLELINE));
        SelectObject(dc, old);
        DeleteDC(dc);
        // The extra 2 is the one-pixel border on both sides: a text of 50 by 13 makes a window of
        // 60 by 19, whose client area less the padding is 50 by 13 again.
        return Size{r.Width() + 2 * kPadX + 2, r.Height() + 2 * kPadY + 2};
    }

    // Puts the tip at `at` (its top-left, or its top centre when centred) inside the work area:
    // without room below it goes above the point.
    void Place(Point at, const Rect& tool, bool centred) {
        at_ = at;
        const Size size = Measure();
        MonitorInfo mi;
        Rect work = GetWorkArea();
        if (GetMonitorInfo(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &mi)) work = mi.work;
        int32_t x = centred ? at.x - size.cx / 2 : at.x;
        int32_t y = at.y;
        // With the work area ending at 600, a tip 19 high at y = 590 would reach 609, so without a
        // tool rectangle it goes to 590 - 4 - 19 = 567.
        if (y + size.cy > work.bottom) y = (tool.IsEmpty() ? at.y - 4 : tool.top) - size.cy;
        // The left edge is applied last, so a tip wider than the work area shows its beginning;
        // the next line favours the top in the same way.
        x = std::max(work.left, std::min(x, work.right - size.cx));
        y = std::max(work.top, std::min(y, work.bottom - size.cy));
        SetWindowPos(hwnd_, HWND_TOPMOST, x, y, size.cx, size.cy,
                     SWP_NOACTIVATE | SWP_SHOWWINDOW);
        InvalidateRect(hwnd_, nullptr, false);
    }

    void Hide() {
        KillTimer(hwnd_, kPopTimer);
        const int was = shown_;
        const bool own = showingOwn_;
        // The state is cleared before TTN_POP is sent, so an owner that calls back into the
        // tooltip finds no tip marked as shown, and a nested Hide sends no second TTN_POP.
        shown_ = -1;
        showingOwn_ = false;
        if (IsWindowVisible(hwnd_))
            SetWindowPos(hwnd_, HWnd{}, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        if (was >= 0 && static_cast<size_t>(was) < tools_.size()) {
            const Tool& t = tools_[static_cast<size_t>(was)];
            NmHdr pop{hwnd_, t.id, TTN_POP};
            SendMessage(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LParam>(&pop));
        }
        if (own) ownOwner_ = HWnd{};
    }

    void Paint(HWnd hwnd, HDc hdc) {
        Rect r;
        GetClientRect(hwnd, &r);
        // CLR_DEFAULT is resolved at each painting, so the tip follows a change of the system
        // colours.
        const HBrush back = CreateSolidBrush(back_ == CLR_DEFAULT ? GetSysColor(COLOR_INFOBK) : back_);
        FillRect(hdc, r, back);
        DeleteObject(back);
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, fore_ == CLR_DEFAULT ? GetSysColor(COLOR_INFOTEXT) : fore_);
        const HFont old = SelectObject(hdc, controls::ControlFont(font_));
        Rect text{r.left + kPadX, r.top + kPadY, r.right - kPadX, r.bottom - kPadY};
        DrawText(hdc, shownText_, &text,
                 DT_NOPREFIX | DT_EXPANDTABS | (maxWidth_ > 0 ? DT_WORDBREAK : DT_SINGLELINE));
        SelectObject(hdc, old);
    }

    HWnd hwnd_;
    std::vector<Tool> tools_;
    std::vector<std::u16string> lastText_;  // a callback tool's text as last asked for
    std::u16string shownText_;
    std::u16string ownText_;
    HWnd ownOwner_;
    bool showingOwn_ = false;
    // Indices into `tools_`, -1 for none: the tool under the mouse, the one whose tip shows, the
    // active tracking tool, and the one held back after a press or a timeout.
    int hover_ = -1, shown_ = -1, tracking_ = -1, suppressed_ = -1;
    bool active_ = true;
    bool leftShowing_ = false;
    uint32_t initial_ = kToolTipInitialMs, autoPop_ = kToolTipAutoPopMs, reshow_ = kToolTipReshowMs;
    Point track_, at_;
    int32_t maxWidth_ = -1;
    uint32_t back_ = CLR_DEFAULT, fore_ = CLR_DEFAULT;
    HFont font_;
};

LResult WatchProc(void* self, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    auto* w = static_cast<Watch*>(self);
    // Copied first, because the relay below can make the owner delete the tool, and Unwatch then
    // frees `w`.
    const Procedure previous = w->previous;
    if (IsMouseMessage(message) && IsWindow(w->tooltip)) {
        Msg m;
        m.hwnd = hwnd;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        SendMessage(w->tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LParam>(&m));
    }
    if (message == WM_NCDESTROY) {
        // The window goes: its watcher with it (the procedure below still sees the message).
        if (GetWindowProc(hwnd).fn == &WatchProc && GetWindowProc(hwnd).self == w) {
            SetWindowProc(hwnd, previous);
            delete w;
        }
    }
    return CallWindowProc(previous, hwnd, message, wParam, lParam);
}

}  // namespace

bool RegisterToolTipClass() {
    // The toolbars' button tips show in their tooltip window from now on.
    SetToolTipShower([](HWnd owner, HWnd tooltip, const Rect& tool, std::u16string_view text) {
        ShowToolTipAt(owner, tooltip, tool, text);
    });
    return controls::RegisterControlClass(
        TOOLTIPS_CLASS, Procedure{&controls::ControlProc<ToolTipState>, nullptr}, CS_SAVEBITS);
}

bool ShowToolTipAt(HWnd owner, HWnd tooltip, const Rect& tool, std::u16string_view text) {
    // The class is checked before the cast, since the state found for a window of another control
    // class would be of a different type.
    if (GetClassName(tooltip) != std::u16string_view(TOOLTIPS_CLASS)) return false;
    auto* st = static_cast<ToolTipState*>(controls::FindState(tooltip));
    if (!st) return false;
    st->ShowText(owner, tool, text);
    return true;
}

}  // namespace vexil::ui
