// Scroll bars: the model they share (range, page, position, the thumb's track, the parts and
// their painting, the mouse), the scroll bar control ("ScrollBar", SBS_HORZ or SBS_VERT), which
// sends its requests to its parent with its own handle, and a window's own bars (WS_VSCROLL,
// WS_HSCROLL), kept for a window by a procedure put in front of its own the first time its
// thread sets them; they send their requests to the window itself with lParam 0.
//
// A held arrow or page part repeats its request on the window system's clock: first after
// kScrollFirstDelay, then every kScrollRepeatDelay while the cursor stays over it.
#include <memory>
#include <unordered_map>

#include "ui/controls/controlimpl.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/timers.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/raster.h"

namespace vexil::ui {

namespace controls {

namespace {

// A track shorter than this gets no thumb at all, and a thumb is never made shorter, so that a
// huge range still leaves something to grab.
constexpr int32_t kMinThumb = 8;

// The same four requests serve both directions: the left arrow of a horizontal bar is SB_LINEUP
// too. The default stands for kPageHigh; Press and Repeat turn the thumb and kNone away before
// they ask.
uint32_t RequestOf(ScrollBarModel::Part part) {
    switch (part) {
        case ScrollBarModel::kArrowLow:
            return SB_LINEUP;
        case ScrollBarModel::kArrowHigh:
            return SB_LINEDOWN;
        case ScrollBarModel::kPageLow:
            return SB_PAGEUP;
        default:
            return SB_PAGEDOWN;
    }
}

}  // namespace

// ---- The model

int32_t ScrollBarModel::Set(const ScrollInfo& info) {
    // The order matters: the page is cut to the new range, and the position then to the new range
    // and page. With 0..99 and a page of 10, a position of 95 becomes 90. Fields outside the mask
    // keep their values but are still cut to fit.
    if (info.mask & SIF_RANGE) {
        min_ = info.min;
        // A range given backwards shrinks to the single value min, so the span below is at least 1
        // and the clamp of the position has ordered bounds.
        max_ = std::max(info.max, info.min);
    }
    if (info.mask & SIF_PAGE) page_ = info.page;
    // Counted in 64 bits, since a range over all of int32_t holds more values than 32 bits can
    // count.
    const int64_t span = static_cast<int64_t>(max_) - min_ + 1;
    if (static_cast<int64_t>(page_) > span) page_ = static_cast<uint32_t>(span);
    if (info.mask & SIF_POS) pos_ = info.pos;
    pos_ = std::clamp(pos_, min_, LargestPos());
    // During a drag the thumb follows the mouse, so an owner that sets the position while it
    // handles SB_THUMBTRACK does not pull the thumb away. Otherwise the two positions stay equal.
    if (pressed_ != kThumb) trackPos_ = pos_;
    return pos_;
}

// Fills in just the fields the mask names and leaves the others as the caller had them.
void ScrollBarModel::Get(ScrollInfo* info) const {
    if (info->mask & SIF_RANGE) {
        info->min = min_;
        info->max = max_;
    }
    if (info->mask & SIF_PAGE) info->page = page_;
    if (info->mask & SIF_POS) info->pos = pos_;
    if (info->mask & SIF_TRACKPOS) info->trackPos = pressed_ == kThumb ? trackPos_ : pos_;
}

// The position at which the last page ends at max_: 0..99 with a page of 10 gives 90. Without a
// page it is max_ itself, and with a page as long as the range it is min_.
int32_t ScrollBarModel::LargestPos() const {
    const int64_t largest = page_ ? static_cast<int64_t>(max_) - page_ + 1 : max_;
    return static_cast<int32_t>(std::max<int64_t>(largest, min_));
}

bool ScrollBarModel::CanScroll() const {
    const int64_t width = static_cast<int64_t>(max_) - min_;
    // The page must be smaller than the count of values, which is width + 1: for 0..99 a page of
    // 99 still scrolls by one step, a page of 100 shows everything. PlaceBar hides a window's bar
    // on this answer.
    return width > 0 && static_cast<int64_t>(page_) <= width;
}

// Gives the thumb's length and its offset from the track's start, both 0 when there is none.
// Example: a track of 200, range 0..99 and page 10 give a length of 200 * 10 / 100 = 20; that
// leaves 180 of room for 90 steps, so position 45 lies at offset 90.
void ScrollBarModel::Thumb(int32_t track, int32_t thickness, int32_t* length,
                           int32_t* offset) const {
    *length = *offset = 0;
    // Also keeps the clamp below valid, whose upper bound is the track and must not be under
    // kMinThumb.
    if (!CanScroll() || track < kMinThumb) return;
    const int64_t span = static_cast<int64_t>(max_) - min_ + 1;
    // Without a page there is no proportion to show, and the thumb is as long as the bar is thick.
    int64_t len = page_ ? static_cast<int64_t>(track) * page_ / span : thickness;
    len = std::clamp<int64_t>(len, kMinThumb, track);
    const int64_t room = track - len;
    const int64_t steps = static_cast<int64_t>(LargestPos()) - min_;
    const int32_t at = pressed_ == kThumb ? trackPos_ : pos_;
    *length = static_cast<int32_t>(len);
    *offset = steps > 0 ? static_cast<int32_t>(room * (static_cast<int64_t>(at) - min_) / steps) : 0;
}

// Turns the bar into lengths along and across it, so that the rest of the model need not know its
// direction. In a short bar the arrows share the length and the track vanishes: length 20 and
// thickness 16 give arrows of 10 and a track of 0.
ScrollBarModel::Measures ScrollBarModel::Measure(const Rect& bar) const {
    Measures m;
    m.length = vertical_ ? bar.Height() : bar.Width();
    m.thickness = vertical_ ? bar.Width() : bar.Height();
    m.arrow = std::min(m.thickness, m.length / 2);
    m.track = m.length - 2 * m.arrow;
    return m;
}

Rect ScrollBarModel::PartRect(const Rect& bar, Part part) const {
    // These names bind to the fields of Measures by position, not by name, so the order of its
    // fields matters here.
    const auto [length, thickness, arrow, track] = Measure(bar);
    int32_t thumbLength, thumbOffset;
    Thumb(track, thickness, &thumbLength, &thumbOffset);
    // The part runs from a to b along the bar, counted from its start; the return below turns that
    // into a rectangle for either direction.
    int32_t a = 0, b = 0;
    switch (part) {
        case kArrowLow:
            a = 0, b = arrow;
            break;
        case kArrowHigh:
            a = length - arrow, b = length;
            break;
        case kThumb:
            if (thumbLength == 0) return Rect{};
            a = arrow + thumbOffset, b = a + thumbLength;
            break;
        case kPageLow:
            a = arrow, b = thumbLength ? arrow + thumbOffset : arrow;
            break;
        case kPageHigh:
            // Without a thumb the low page part is empty and this one takes the whole track.
            a = thumbLength ? arrow + thumbOffset + thumbLength : arrow, b = length - arrow;
            break;
        default:
            return Rect{};
    }
    if (b <= a) return Rect{};
    return vertical_ ? Rect{bar.left, bar.top + a, bar.right, bar.top + b}
                     : Rect{bar.left + a, bar.top, bar.left + b, bar.bottom};
}

ScrollBarModel::Part ScrollBarModel::HitTest(const Rect& bar, Point p) const {
    if (!bar.Contains(p)) return kNone;
    for (Part part : {kArrowLow, kArrowHigh, kThumb, kPageLow, kPageHigh})
        if (PartRect(bar, part).Contains(p)) return part;
    return kNone;
}

// Draws from the back forward: arrows, track, a pressed page part, then the thumb. A bar that is
// disabled or has nothing to scroll shows greyed arrows and a bare track.
void ScrollBarModel::Paint(HDc hdc, const Rect& bar, HBrush track, bool enabled) const {
    const bool active = enabled && CanScroll();
    const uint32_t inactive = active ? 0 : DFCS_INACTIVE;
    // A held part looks pushed just while the cursor is over it, the same condition under which
    // Repeat sends its request.
    auto pushed = [&](Part part) { return pressed_ == part && over_ ? DFCS_PUSHED : 0u; };
    DrawFrameControl(hdc, PartRect(bar, kArrowLow), DFC_SCROLL,
                     (vertical_ ? DFCS_SCROLLUP : DFCS_SCROLLLEFT) | inactive | pushed(kArrowLow));
    DrawFrameControl(hdc, PartRect(bar, kArrowHigh), DFC_SCROLL,
                     (vertical_ ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT) | inactive |
                         pushed(kArrowHigh));
    const int32_t arrow = Measure(bar).arrow;
    const Rect whole = vertical_ ? Rect{bar.left, bar.top + arrow, bar.right, bar.bottom - arrow}
                                 : Rect{bar.left + arrow, bar.top, bar.right - arrow, bar.bottom};
    if (whole.IsEmpty()) return;
    FillRect(hdc, whole, track);
    if (!active) return;
    for (Part part : {kPageLow, kPageHigh})
        if (pushed(part)) FillRect(hdc, PartRect(bar, part), GetSysColorBrush(COLOR_3DDKSHADOW));
    const Rect thumb = PartRect(bar, kThumb);
    if (!thumb.IsEmpty()) DrawFrameControl(hdc, thumb, DFC_BUTTON, DFCS_BUTTONPUSH);
}

// The message holds the low 16 bits of the position: 70000 arrives as 4464. An owner with a larger
// range reads the full value with SIF_TRACKPOS while it handles the message. The lParam is the
// control's handle, or 0 for a window's own bar.
void ScrollBarModel::Send(uint32_t request, int32_t position) const {
    if (!notify_) return;
    SendMessage(notify_, vertical_ ? WM_VSCROLL : WM_HSCROLL,
                MakeWParam(static_cast<int32_t>(request), position & 0xFFFF), control_);
}

// Starts a press and says whether there is one; the caller then takes the capture and, unless the
// thumb is held, starts the repeat timer. An arrow or page part sends its first request here,
// before the caller has done either.
bool ScrollBarModel::Press(const Rect& bar, Point p, HWnd notify, LParam control) {
    if (pressed_ != kNone || !CanScroll()) return false;
    const Part part = HitTest(bar, p);
    if (part == kNone) return false;
    // The whole state of the press is set before Send, because the owner may call back into Set or
    // Get while it handles the request.
    pressed_ = part;
    over_ = true;
    pressBar_ = bar;
    last_ = p;
    notify_ = notify;
    control_ = control;
    if (part == kThumb) {
        const Rect thumb = PartRect(bar, kThumb);
        // Where in the thumb it was taken, so that it keeps that point under the cursor and does
        // not jump at the first move.
        grab_ = vertical_ ? p.y - thumb.top : p.x - thumb.left;
        trackPos_ = pos_;
        return true;
    }
    Send(RequestOf(part), 0);
    return true;
}

// Follows the mouse during a press. For an arrow or page part this just notes whether the cursor
// is still over it, and Repeat does the sending. For the thumb it turns the place into a position
// and sends SB_THUMBTRACK; pos_ stays as it is until the owner sets it.
void ScrollBarModel::Move(const Rect& bar, Point p) {
    last_ = p;
    pressBar_ = bar;
    if (pressed_ == kNone) return;
    if (pressed_ != kThumb) {
        over_ = HitTest(bar, p) == pressed_;
        return;
    }
    const Measures m = Measure(bar);
    const int32_t arrow = m.arrow;
    int32_t thumbLength, thumbOffset;
    Thumb(m.track, m.thickness, &thumbLength, &thumbOffset);
    const int64_t room = m.track - thumbLength;
    // A thumb that fills the track cannot move, and room is the divisor below.
    if (room <= 0) return;
    const int64_t along = (vertical_ ? p.y - bar.top : p.x - bar.left) - arrow - grab_;
    const int64_t steps = static_cast<int64_t>(LargestPos()) - min_;
    // The reverse of the offset in Thumb, rounded to the nearest step by adding half the room.
    // With 180 of room and 90 steps, 91 along gives (91 * 90 + 90) / 180 = 46. A cursor beyond the
    // track's ends is held to the first or last position.
    const int64_t value =
        std::clamp<int64_t>(min_ + (along * steps + room / 2) / room, min_, LargestPos());
    // Moves too small to reach another position send nothing.
    if (value == trackPos_) return;
    // Stored before sending, so that SIF_TRACKPOS gives the new value inside the owner's handler.
    trackPos_ = static_cast<int32_t>(value);
    Send(SB_THUMBTRACK, trackPos_);
}

// One tick of the repeat timer. False means that nothing repeats and the timer can go. It stays
// true while the cursor is off the part, so that the requests go on when it comes back.
bool ScrollBarModel::Repeat() {
    if (pressed_ == kNone || pressed_ == kThumb) return false;
    // A page part repeats while the thumb has not come under the cursor.
    if (pressed_ == kPageLow || pressed_ == kPageHigh) over_ = HitTest(pressBar_, last_) == pressed_;
    // last_ and pressBar_ stand in for a mouse message here: the thumb can move under a cursor
    // that rests.
    if (over_) Send(RequestOf(pressed_), 0);
    return true;
}

void ScrollBarModel::Release() {
    if (pressed_ == kNone) return;
    // SIF_TRACKPOS still answers the drag's end while SB_THUMBPOSITION is handled.
    if (pressed_ == kThumb) Send(SB_THUMBPOSITION, trackPos_);
    // Cleared before SB_ENDSCROLL goes out, so that whatever the owner does in answer finds no
    // press going on.
    pressed_ = kNone;
    over_ = false;
    // The thumb falls back to pos_ if the owner did not take over the dragged position.
    trackPos_ = pos_;
    Send(SB_ENDSCROLL, 0);
}

namespace {

// ---- The control

class ScrollBarState final : public ControlState {
public:
    LResult Handle(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) override {
        // Made at the first message, when the window's style can be read. The direction is fixed
        // from then on; a later change of SBS_VERT does not turn the bar.
        if (!model_) {
            model_ = std::make_unique<ScrollBarModel>(
                (static_cast<uint32_t>(GetWindowLong(hwnd, GWL_STYLE)) & SBS_VERT) != 0);
        }
        ScrollBarModel& m = *model_;
        switch (message) {
            case WM_ERASEBKGND:
                // Nothing to erase: the arrows and the track cover the bar when it is painted.
                return 1;
            case WM_ENABLE:
                InvalidateRect(hwnd, nullptr, false);
                return 0;
            case WM_PAINT:
                PaintControl(hwnd, [&](HDc hdc, const Rect&) {
                    Rect client;
                    GetClientRect(hwnd, &client);
                    const HBrush track = ControlColours(hwnd, hdc, WM_CTLCOLORSCROLLBAR,
                                                        COLOR_WINDOWTEXT, COLOR_SCROLLBAR);
                    m.Paint(hdc, client, track, IsWindowEnabled(hwnd));
                });
                return 0;
            case WM_LBUTTONDOWN:
            // The class has CS_DBLCLKS, so the second of two quick clicks comes as this message;
            // it must count as a press or fast clicking on an arrow would lose steps.
            case WM_LBUTTONDBLCLK: {
                Rect client;
                GetClientRect(hwnd, &client);
                if (m.Press(client, PointFromParam(lParam), GetParent(hwnd),
                            static_cast<LParam>(hwnd.value))) {
                    SetCapture(hwnd);
                    // The thumb needs no timer, as it sends its requests from Move.
                    if (!m.tracking()) SetTimer(hwnd, kScrollRepeatTimer, kScrollFirstDelay);
                    InvalidateRect(hwnd, nullptr, false);
                }
                return 0;
            }
            case WM_MOUSEMOVE:
                if (m.pressing()) {
                    Rect client;
                    GetClientRect(hwnd, &client);
                    m.Move(client, PointFromParam(lParam));
                    InvalidateRect(hwnd, nullptr, false);
                }
                return 0;
            case WM_LBUTTONUP:
            // Losing the capture ends the press as letting go does, or the part would stay held
            // with no button-up to come.
            case WM_CAPTURECHANGED:
                if (m.pressing()) {
                    KillTimer(hwnd, kScrollRepeatTimer);
                    m.Release();
                    // After Release, so that the WM_CAPTURECHANGED this brings finds the press
                    // over and does not end it twice.
                    if (message == WM_LBUTTONUP) ReleaseCapture();
                    InvalidateRect(hwnd, nullptr, false);
                }
                return 0;
            case WM_TIMER:
                if (wParam == kScrollRepeatTimer) {
                    // Setting the same timer again replaces the first delay with the repeat delay.
                    if (m.Repeat())
                        SetTimer(hwnd, kScrollRepeatTimer, kScrollRepeatDelay);
                    else
                        KillTimer(hwnd, kScrollRepeatTimer);
                    InvalidateRect(hwnd, nullptr, false);
                    return 0;
                }
                break;
            case WM_KEYDOWN:
                if (KeyRequest(hwnd, static_cast<uint32_t>(wParam), m)) return 0;
                break;
            case WM_GETDLGCODE:
                // Inside a dialog the arrow keys would otherwise move the focus to another
                // control.
                return DLGC_WANTARROWS;
            case SBM_SETSCROLLINFO: {
                const auto* info = reinterpret_cast<const ScrollInfo*>(lParam);
                if (!info) return 0;
                // The answer is the position after it was cut to the range, which can differ from
                // the one asked for.
                const int32_t pos = m.Set(*info);
                if (wParam) InvalidateRect(hwnd, nullptr, false);
                return pos;
            }
            case SBM_GETSCROLLINFO: {
                auto* info = reinterpret_cast<ScrollInfo*>(lParam);
                if (!info) return 0;
                m.Get(info);
                return 1;
            }
            case SBM_SETPOS: {
                // Read before Set, as the answer is the position that was replaced. SBM_SETRANGE
                // does the same, since a new range can move the position.
                const int32_t old = m.pos();
                ScrollInfo info;
                info.mask = SIF_POS;
                info.pos = static_cast<int32_t>(wParam);
                m.Set(info);
                if (lParam) InvalidateRect(hwnd, nullptr, false);
                return old;
            }
            case SBM_GETPOS:
                return m.pos();
            case SBM_SETRANGE: {
                const int32_t old = m.pos();
                ScrollInfo info;
                info.mask = SIF_RANGE;
                info.min = static_cast<int32_t>(wParam);
                info.max = static_cast<int32_t>(lParam);
                m.Set(info);
                InvalidateRect(hwnd, nullptr, false);
                return old;
            }
            case SBM_GETRANGE: {
                ScrollInfo info;
                info.mask = SIF_RANGE;
                m.Get(&info);
                // Either pointer may be null, and that end of the range is then left out.
                if (auto* lo = reinterpret_cast<int32_t*>(wParam)) *lo = info.min;
                if (auto* hi = reinterpret_cast<int32_t*>(lParam)) *hi = info.max;
                return 0;
            }
            default:
                break;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

private:
    // The keyboard's requests to a focused bar, each followed by SB_ENDSCROLL.
    static bool KeyRequest(HWnd hwnd, uint32_t vk, const ScrollBarModel& m) {
        uint32_t request;
        switch (vk) {
            case VK_UP:
            case VK_LEFT:
                request = SB_LINEUP;
                break;
            case VK_DOWN:
            case VK_RIGHT:
                request = SB_LINEDOWN;
                break;
            case VK_PRIOR:
                request = SB_PAGEUP;
                break;
            case VK_NEXT:
                request = SB_PAGEDOWN;
                break;
            case VK_HOME:
                request = SB_TOP;
                break;
            case VK_END:
                request = SB_BOTTOM;
                break;
            default:
                return false;
        }
        const HWnd parent = GetParent(hwnd);
        const uint32_t message = m.vertical() ? WM_VSCROLL : WM_HSCROLL;
        SendMessage(parent, message, request, static_cast<LParam>(hwnd.value));
        SendMessage(parent, message, SB_ENDSCROLL, static_cast<LParam>(hwnd.value));
        return true;
    }

    std::unique_ptr<ScrollBarModel> model_;
};

// ---- A window's own bars

class WindowBars {
public:
    // Indexed by SB_HORZ (0) and SB_VERT (1), hence the horizontal one first.
    ScrollBarModel bars[2] = {ScrollBarModel(false), ScrollBarModel(true)};
    // Once set for a bar it stays set; later calls without the flag do not clear it.
    bool keepShown[2] = {false, false};  // SIF_DISABLENOSCROLL
    // Points into bars while one of them is held, else null; this is how BarsProc knows that mouse
    // and timer messages are meant for a bar.
    ScrollBarModel* pressed = nullptr;
    Procedure previous;
    // How many calls of BarsProc for this window are running inside one another. The object is
    // freed when the outermost returns after WM_NCDESTROY has set finished.
    int depth = 0;
    bool finished = false;
};

std::unordered_map<uint64_t, std::unique_ptr<WindowBars>>& KeptBars() {
    // One map for each thread and therefore no lock; KeepBars takes in just windows of the calling
    // thread. FindBars on another thread finds nothing.
    thread_local std::unordered_map<uint64_t, std::unique_ptr<WindowBars>> kept;
    return kept;
}

WindowBars* FindBars(HWnd hwnd) {
    auto& kept = KeptBars();
    auto it = kept.find(hwnd.value);
    return it == kept.end() ? nullptr : it->second.get();
}

// The client area's place in window coordinates.
Rect ClientInWindow(HWnd hwnd) {
    Point origin{0, 0};
    ClientToScreen(hwnd, &origin);
    Rect window, client;
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    // With the window at (100, 100) and the client's corner at (104, 123) on the screen, the
    // client area starts at (4, 23).
    return client.Offset(origin.x - window.left, origin.y - window.top);
}

// Where bar `which` (SB_HORZ, SB_VERT) lies in window coordinates; empty when it is hidden.
Rect BarRect(HWnd hwnd, int which) {
    const uint32_t style = static_cast<uint32_t>(GetWindowLong(hwnd, GWL_STYLE));
    // The bars lie just outside the client area, to its right and below it, so this is right once
    // the frame has been worked out anew for the style; PlaceBar sees to that.
    const Rect c = ClientInWindow(hwnd);
    const int32_t size = GetSystemMetrics(which == SB_VERT ? SM_CXVSCROLL : SM_CYHSCROLL);
    if (which == SB_VERT)
        return (style & WS_VSCROLL) ? Rect{c.right, c.top, c.right + size, c.bottom} : Rect{};
    return (style & WS_HSCROLL) ? Rect{c.left, c.bottom, c.right, c.bottom + size} : Rect{};
}

void PaintBars(HWnd hwnd, WindowBars& kept, cairo_t* cr) {
    const HDc hdc = CreateDcForCairo(cr);
    if (!hdc) return;
    const bool enabled = IsWindowEnabled(hwnd);
    const Rect vert = BarRect(hwnd, SB_VERT), horz = BarRect(hwnd, SB_HORZ);
    const HBrush track = GetSysColorBrush(COLOR_SCROLLBAR);
    if (!horz.IsEmpty()) kept.bars[SB_HORZ].Paint(hdc, horz, track, enabled);
    if (!vert.IsEmpty()) kept.bars[SB_VERT].Paint(hdc, vert, track, enabled);
    // The square where the two bars meet belongs to neither and is filled here.
    if (!vert.IsEmpty() && !horz.IsEmpty())
        FillRect(hdc, Rect{vert.left, horz.top, vert.right, horz.bottom},
                 GetSysColorBrush(COLOR_BTNFACE));
    DeleteDC(hdc);
}

// Draws at once, without waiting for a paint message, so that a held part or a dragged thumb keeps
// up with the mouse.
void RedrawBars(HWnd hwnd, WindowBars& kept) {
    if (!IsWindowVisible(hwnd)) return;
    if (cairo_t* cr = GetCairo(hwnd, true)) {
        PaintBars(hwnd, kept, cr);
        ReleaseCairo(hwnd, cr);
    }
}

// Shows or hides bar `which` as its state asks: WS_VSCROLL / WS_HSCROLL follow, and the frame.
void PlaceBar(HWnd hwnd, WindowBars& kept, int which) {
    const uint32_t bit = which == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    const uint32_t style = static_cast<uint32_t>(GetWindowLong(hwnd, GWL_STYLE));
    const bool want = kept.bars[which].CanScroll() || kept.keepShown[which];
    // Stops here when the style already fits, which spares a frame change at each new position. It
    // also ends the recursion when the owner sets its scroll info again because its client area
    // changed size.
    if (want == ((style & bit) != 0)) return;
    SetWindowLong(hwnd, GWL_STYLE, static_cast<intptr_t>(want ? style | bit : style & ~bit));
    // Without SWP_FRAMECHANGED the client area would keep its old size and leave no room for the
    // bar.
    SetWindowPos(hwnd, HWnd{}, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Needs a held bar; both callers are behind a check of kept.pressed. release is false when the
// capture is already gone.
void EndPress(HWnd hwnd, WindowBars& kept, bool release) {
    ScrollBarModel* m = kept.pressed;
    // Cleared first: the owner's handlers and ReleaseCapture can both bring messages back into
    // BarsProc, which must not end the same press again.
    kept.pressed = nullptr;
    KillTimer(hwnd, kScrollRepeatTimer);
    m->Release();
    if (release) ReleaseCapture();
    RedrawBars(hwnd, kept);
}

// Stands in front of the window's own procedure. Messages for the bars stop here; the rest, and
// mouse and timer messages while no bar is held, go on to previous.
LResult BarsProc(void* self, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    auto* kept = static_cast<WindowBars*>(self);
    ++kept->depth;
    LResult r = 0;
    bool handled = true;
    switch (message) {
        case WM_NCPAINT:
            // The window's own frame is drawn first and the bars over it. Here wParam carries the
            // cairo context to draw with, and without one the bars are not painted.
            r = CallWindowProc(kept->previous, hwnd, message, wParam, lParam);
            if (wParam) PaintBars(hwnd, *kept, reinterpret_cast<cairo_t*>(wParam));
            break;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK: {
            const int which = wParam == static_cast<WParam>(HTVSCROLL)   ? SB_VERT
                              : wParam == static_cast<WParam>(HTHSCROLL) ? SB_HORZ
                                                                         : -1;
            // A disabled window, or a click elsewhere in the frame, is left to the window's own
            // procedure, as is a second press while one is held.
            if (which < 0 || kept->pressed || !IsWindowEnabled(hwnd)) {
                handled = false;
                break;
            }
            Rect window;
            GetWindowRect(hwnd, &window);
            const Point screen = PointFromParam(lParam);
            // Non-client messages give screen coordinates, and BarRect gives window coordinates.
            const Point p{screen.x - window.left, screen.y - window.top};
            ScrollBarModel& m = kept->bars[which];
            // The window gets the requests itself, with 0 in place of a control's handle.
            if (m.Press(BarRect(hwnd, which), p, hwnd, 0)) {
                kept->pressed = &m;
                SetCapture(hwnd);
                if (!m.tracking()) SetTimer(hwnd, kScrollRepeatTimer, kScrollFirstDelay);
                RedrawBars(hwnd, *kept);
            }
            break;
        }
        case WM_MOUSEMOVE:
            if (!kept->pressed) {
                handled = false;
                break;
            }
            {
                const Rect c = ClientInWindow(hwnd);
                const Point p = PointFromParam(lParam);
                const int which = kept->pressed->vertical() ? SB_VERT : SB_HORZ;
                // With the mouse captured the moves come in client coordinates, so the client
                // area's offset is added to reach those of the bar.
                kept->pressed->Move(BarRect(hwnd, which), Point{p.x + c.left, p.y + c.top});
                RedrawBars(hwnd, *kept);
            }
            break;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            if (!kept->pressed) {
                handled = false;
                break;
            }
            EndPress(hwnd, *kept, message == WM_LBUTTONUP);
            break;
        case WM_TIMER:
            // The window's own timers, told apart by their number, pass through.
            if (wParam != kScrollRepeatTimer || !kept->pressed) {
                handled = false;
                break;
            }
            if (kept->pressed->Repeat())
                SetTimer(hwnd, kScrollRepeatTimer, kScrollRepeatDelay);
            else
                KillTimer(hwnd, kScrollRepeatTimer);
            RedrawBars(hwnd, *kept);
            break;
        case WM_ENABLE:
            r = CallWindowProc(kept->previous, hwnd, message, wParam, lParam);
            RedrawBars(hwnd, *kept);
            break;
        case WM_NCDESTROY:
            r = CallWindowProc(kept->previous, hwnd, message, wParam, lParam);
            // Just marked here: the window may be destroyed by its own WM_VSCROLL handler, while
            // an outer call of BarsProc still uses kept.
            kept->finished = true;
            break;
        default:
            handled = false;
            break;
    }
    if (!handled) r = CallWindowProc(kept->previous, hwnd, message, wParam, lParam);
    // Erasing frees kept, so nothing after this may use it; the result is in a local for that
    // reason.
    if (--kept->depth == 0 && kept->finished) KeptBars().erase(hwnd.value);
    return r;
}

// The bars of a window of this thread, kept from now on.
WindowBars* KeepBars(HWnd hwnd) {
    if (WindowBars* kept = FindBars(hwnd)) return kept;
    // Another thread's window would get a procedure whose state lies in this thread's map, so it
    // is refused.
    if (!IsWindow(hwnd) || GetWindowThreadId(hwnd) != GetCurrentThreadId()) return nullptr;
    auto kept = std::make_unique<WindowBars>();
    // Read before the next line replaces it, as BarsProc passes messages on to it.
    kept->previous = GetWindowProc(hwnd);
    SetWindowProc(hwnd, Procedure{&BarsProc, kept.get()});
    // If the procedure did not take, the object is freed on return and the window keeps no pointer
    // to it.
    if (!(GetWindowProc(hwnd) == Procedure{&BarsProc, kept.get()})) return nullptr;
    WindowBars* raw = kept.get();
    // Moving the unique_ptr leaves the object at the address the window's procedure already holds.
    KeptBars()[hwnd.value] = std::move(kept);
    return raw;
}

}  // namespace

bool RegisterScrollBarClass() {
    return RegisterControlClass(WC_SCROLLBAR, Procedure{&ControlProc<ScrollBarState>, nullptr},
                                CS_DBLCLKS);
}

}  // namespace controls

using namespace controls;

int32_t SetScrollInfo(HWnd hwnd, int bar, const ScrollInfo& info, bool redraw) {
    if (bar == SB_CTL)
        return static_cast<int32_t>(
            SendMessage(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LParam>(&info)));
    // The bar is used as an index below, so other values must stop here.
    if (bar != SB_VERT && bar != SB_HORZ) return 0;
    WindowBars* kept = KeepBars(hwnd);
    if (!kept) return 0;
    if (info.mask & SIF_DISABLENOSCROLL) kept->keepShown[bar] = true;
    // Set comes before PlaceBar, which decides from the new range and page whether the bar shows.
    const int32_t pos = kept->bars[bar].Set(info);
    PlaceBar(hwnd, *kept, bar);
    // Drawn with the window's next paint: many changes in a row draw once.
    if (redraw) RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME);
    return pos;
}

bool GetScrollInfo(HWnd hwnd, int bar, ScrollInfo* info) {
    if (!info) return false;
    if (bar == SB_CTL)
        return SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LParam>(info)) != 0;
    if (bar != SB_VERT && bar != SB_HORZ) return false;
    // Asking does not start keeping bars: for a window that never had any set this fails and
    // leaves info as it was.
    WindowBars* kept = FindBars(hwnd);
    if (!kept) return false;
    kept->bars[bar].Get(info);
    return true;
}

int32_t SetScrollPos(HWnd hwnd, int bar, int32_t pos, bool redraw) {
    ScrollInfo old;
    old.mask = SIF_POS;
    // For a window's own bar a failure is no reason to stop, as SetScrollInfo below begins to keep
    // its bars.
    if (!GetScrollInfo(hwnd, bar, &old) && bar == SB_CTL) return 0;
    ScrollInfo info;
    info.mask = SIF_POS;
    info.pos = pos;
    SetScrollInfo(hwnd, bar, info, redraw);
    return old.pos;
}

int32_t GetScrollPos(HWnd hwnd, int bar) {
    ScrollInfo info;
    info.mask = SIF_POS;
    // A failure gives 0 as well; GetScrollInfo tells it from a true position of 0.
    return GetScrollInfo(hwnd, bar, &info) ? info.pos : 0;
}

bool SetScrollRange(HWnd hwnd, int bar, int32_t min, int32_t max, bool redraw) {
    // Subtracted in 64 bits, as the distance between two int32_t values may not fit in one. Equal
    // ends are allowed and leave nothing to scroll, which hides a window's bar unless it is kept
    // shown.
    if (static_cast<int64_t>(max) - min < 0) return false;
    ScrollInfo info;
    info.mask = SIF_RANGE;
    info.min = min;
    info.max = max;
    SetScrollInfo(hwnd, bar, info, redraw);
    return true;
}

}  // namespace vexil::ui
