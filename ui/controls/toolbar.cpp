// The toolbar ("ToolbarWindow32"): a row of buttons with images from an image list, separators
// (which, widened, hold controls placed over them), check buttons and check groups, drop-down
// buttons, tips by command id and, with TBSTYLE_WRAPABLE, further rows where the width ends.
//
// Buttons are laid out left to right from the top left corner (two pixels lower with a divider
// line): a button is the image plus 7 pixels each way (or TB_SETBUTTONSIZE's size, never smaller
// than the image) and wider by its text, a separator 8 pixels or the width TB_SETBUTTONINFO gave.
// Flat toolbars raise a button only under the mouse. A click (pressed and released over the
// button) sends WM_COMMAND (the command id, BN_CLICKED, the toolbar) to the parent, or to the
// window TB_SETPARENT named; so do the commands and notifications of the controls placed on the
// toolbar. Disabled and indeterminate buttons show their images grey and take no clicks.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "ui/controls/commoncontrols.h"
#include "ui/controls/commonimpl.h"
#include "ui/controls/controlimpl.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/resources.h"
#include "ui/core/timers.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"

namespace vexil::ui {

namespace {

// Set by whichever thread registers the tooltip class first, read by every toolbar's thread.
std::atomic<ToolTipShower>& Shower() {
    static std::atomic<ToolTipShower> shower{nullptr};
    return shower;
}

std::u16string DecimalText(int64_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

}  // namespace

void SetToolTipShower(ToolTipShower shower) {
    Shower().store(shower);
}

namespace controls {

namespace {

constexpr int32_t kButtonPad = 7;      // a button's width and height beyond its image
constexpr int32_t kSeparatorWidth = 8;
constexpr int32_t kDropArrowWidth = 10;
constexpr int32_t kDividerHeight = 2;
constexpr uintptr_t kTipTimer = 0x7B01;
constexpr uintptr_t kTipHideTimer = 0x7B02;
constexpr uint32_t kTipReshowMs = 100;  // from one button's tip to the next one's
constexpr ColorRef kTransparentGrey = MakeColorRef(192, 192, 192);

uint32_t BarStyle(HWnd hwnd) {
    return static_cast<uint32_t>(GetWindowLong(hwnd, GWL_STYLE));
}

struct ToolButton {
    int32_t image = I_IMAGENONE;
    int32_t command = 0;
    uint8_t state = TBSTATE_ENABLED;
    uint8_t style = TBSTYLE_BUTTON;
    uintptr_t data = 0;
    std::u16string text;
    int32_t width = 0;  // set by TB_SETBUTTONINFO; 0: the default
    Rect rc;            // laid out; empty while hidden

    bool separator() const { return (style & TBSTYLE_SEP) != 0; }
    bool usable() const {
        return !separator() && (state & TBSTATE_ENABLED) && !(state & TBSTATE_INDETERMINATE) &&
               !(state & TBSTATE_HIDDEN);
    }
};

class ToolbarState final : public ControlState {
public:
    LResult Handle(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) override {
        LResult common = 0;
        if (message != WM_SETTEXT && HandleCommonMessage(hwnd, message, wParam, lParam, &font_, &common)) {
            if (message == WM_SETFONT) Layout(hwnd);
            return common;
        }
        if (IsPassedToOwner(message)) {
            // What the controls placed on the toolbar tell goes on to the toolbar's owner.
            return notify_ && IsWindow(notify_) ? SendMessage(notify_, message, wParam, lParam) : 0;
        }
        switch (message) {
            case WM_NCCREATE:
                hwnd_ = hwnd;
                notify_ = reinterpret_cast<const CreateStruct*>(lParam)->parent;
                return DefWindowProc(hwnd, message, wParam, lParam);
            case WM_NCDESTROY:
                HideTip();
                if (ownList_) DestroyImageList(ownList_);
                return DefWindowProc(hwnd, message, wParam, lParam);
            case WM_PAINT:
                PaintControl(hwnd, [&](HDc hdc, const Rect& bounds) { Paint(hwnd, hdc, bounds); });
                return 0;
            case WM_SIZE:
                Layout(hwnd);
                return 0;
            case WM_STYLECHANGED:
                Layout(hwnd);
                return 0;
            case WM_MOUSEMOVE:
                MouseMove(hwnd, PointFromParam(lParam));
                return 0;
            case WM_MOUSELEAVE:
                tracking_ = false;
                SetHot(hwnd, -1);
                return 0;
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
                MouseDown(hwnd, PointFromParam(lParam));
                return 0;
            case WM_LBUTTONUP:
                MouseUp(hwnd, PointFromParam(lParam));
                return 0;
            case WM_CAPTURECHANGED:
                if (pressed_ >= 0 && HWnd::FromParam(static_cast<uintptr_t>(lParam)) != hwnd) {
                    SetPressedLook(hwnd, pressed_, false);
                    pressed_ = -1;
                }
                return 0;
            case WM_TIMER:
                if (wParam == kTipTimer) {
                    KillTimer(hwnd, kTipTimer);
                    ShowTip(hwnd);
                    return 0;
                }
                if (wParam == kTipHideTimer) {
                    KillTimer(hwnd, kTipHideTimer);
                    HideTip();
                    return 0;
                }
                break;
            case TB_BUTTONSTRUCTSIZE:
                if (wParam == kTbButtonVersion) {
                    refused_ = false;
                } else {
                    refused_ = true;
                    marvane::WriteCoreLog(u"A toolbar was given buttons of version " +
                                              DecimalText(static_cast<int64_t>(wParam)) +
                                              u" (only version 20 is known): they are refused",
                                          false);
                }
                return 0;
            case TB_ADDBUTTONSW:
                return Insert(hwnd, static_cast<int>(buttons_.size()),
                              reinterpret_cast<const TbButton*>(lParam), static_cast<int>(wParam));
            case TB_INSERTBUTTONW: {
                const int at = static_cast<int>(static_cast<intptr_t>(wParam));
                return Insert(hwnd, at < 0 ? static_cast<int>(buttons_.size()) : at,
                              reinterpret_cast<const TbButton*>(lParam), 1);
            }
            case TB_DELETEBUTTON: {
                const size_t i = static_cast<size_t>(wParam);
                if (i >= buttons_.size()) return 0;
                InvalidateRect(hwnd, nullptr, true);
                buttons_.erase(buttons_.begin() + static_cast<std::ptrdiff_t>(i));
                hot_ = pressed_ = -1;
                HideTip();
                Layout(hwnd);
                return 1;
            }
            case TB_BUTTONCOUNT:
                return static_cast<LResult>(buttons_.size());
            case TB_COMMANDTOINDEX:
                return IndexOf(static_cast<int32_t>(wParam));
            case TB_GETBUTTON: {
                auto* out = reinterpret_cast<TbButton*>(lParam);
                const size_t i = static_cast<size_t>(wParam);
                if (!out || i >= buttons_.size()) return 0;
                const ToolButton& b = buttons_[i];
                out->image = b.image;
                out->command = b.command;
                out->state = b.state;
                out->style = b.style;
                out->data = b.data;
                out->text = nullptr;
                return 1;
            }
            case TB_GETITEMRECT: {
                auto* out = reinterpret_cast<Rect*>(lParam);
                const size_t i = static_cast<size_t>(wParam);
                if (!out || i >= buttons_.size() || (buttons_[i].state & TBSTATE_HIDDEN)) return 0;
                *out = buttons_[i].rc;
                return 1;
            }
            case TB_GETRECT: {
                auto* out = reinterpret_cast<Rect*>(lParam);
                const int i = IndexOf(static_cast<int32_t>(wParam));
                if (!out || i < 0 || (buttons_[static_cast<size_t>(i)].state & TBSTATE_HIDDEN)) return 0;
                *out = buttons_[static_cast<size_t>(i)].rc;
                return 1;
            }
            case TB_HITTEST: {
                const auto* p = reinterpret_cast<const Point*>(lParam);
                if (!p) return -1;
                const int i = HitTest(*p);
                return i >= 0 && !buttons_[static_cast<size_t>(i)].separator() ? i : -1;
            }
            case TB_ENABLEBUTTON:
                return ChangeState(hwnd, wParam, TBSTATE_ENABLED, lParam != 0);
            case TB_CHECKBUTTON:
                return Check(hwnd, IndexOf(static_cast<int32_t>(wParam)), lParam != 0);
            case TB_PRESSBUTTON:
                return ChangeState(hwnd, wParam, TBSTATE_PRESSED, lParam != 0);
            case TB_HIDEBUTTON:
                return ChangeState(hwnd, wParam, TBSTATE_HIDDEN, lParam != 0);
            case TB_INDETERMINATE:
                return ChangeState(hwnd, wParam, TBSTATE_INDETERMINATE, lParam != 0);
            case TB_ISBUTTONENABLED:
                return StateIs(wParam, TBSTATE_ENABLED);
            case TB_ISBUTTONCHECKED:
                return StateIs(wParam, TBSTATE_CHECKED);
            case TB_ISBUTTONPRESSED:
                return StateIs(wParam, TBSTATE_PRESSED);
            case TB_ISBUTTONHIDDEN:
                return StateIs(wParam, TBSTATE_HIDDEN);
            case TB_ISBUTTONINDETERMINATE:
                return StateIs(wParam, TBSTATE_INDETERMINATE);
            case TB_SETSTATE: {
                const int i = IndexOf(static_cast<int32_t>(wParam));
                if (i < 0) return 0;
                SetState(hwnd, static_cast<size_t>(i), static_cast<uint8_t>(lParam));
                return 1;
            }
            case TB_GETSTATE: {
                const int i = IndexOf(static_cast<int32_t>(wParam));
                return i < 0 ? -1 : buttons_[static_cast<size_t>(i)].state;
            }
            case TB_ADDBITMAP:
                return AddBitmap(hwnd, static_cast<int>(wParam), HBitmap{{static_cast<uint64_t>(lParam)}});
            case TB_SETIMAGELIST:
            case TB_SETDISABLEDIMAGELIST: {
                HImageList& slot = message == TB_SETIMAGELIST ? images_ : disabled_;
                const HImageList old = slot;
                slot = HImageList{static_cast<uint64_t>(lParam)};
                Size s;
                if (message == TB_SETIMAGELIST && ImageListGetIconSize(slot, &s)) bitmap_ = s;
                Layout(hwnd);
                return static_cast<LResult>(old.value);
            }
            case TB_GETIMAGELIST:
                return static_cast<LResult>(images_.value);
            case TB_SETBITMAPSIZE: {
                const int32_t cx = static_cast<int32_t>(LoWord(static_cast<uintptr_t>(lParam)));
                const int32_t cy = static_cast<int32_t>(HiWord(static_cast<uintptr_t>(lParam)));
                if (cx < 1 || cy < 1 || cx > 256 || cy > 256) return 0;
                bitmap_ = Size{cx, cy};
                Layout(hwnd);
                return 1;
            }
            case TB_SETBUTTONSIZE: {
                const int32_t cx = static_cast<int32_t>(LoWord(static_cast<uintptr_t>(lParam)));
                const int32_t cy = static_cast<int32_t>(HiWord(static_cast<uintptr_t>(lParam)));
                if (cx < 1 || cy < 1) return 0;
                button_ = Size{cx, cy};
                Layout(hwnd);
                return 1;
            }
            case TB_GETBUTTONSIZE: {
                const Size s = ButtonSize();
                return MakeLParam(s.cx, s.cy);
            }
            case TB_AUTOSIZE:
                AutoSize(hwnd);
                return 0;
            case TB_GETMAXSIZE: {
                auto* out = reinterpret_cast<Size*>(lParam);
                if (!out) return 0;
                *out = MaxSize(hwnd);
                return 1;
            }
            case TB_SETTOOLTIPS:
                HideTip();
                tooltip_ = HWnd::FromParam(wParam);
                return 0;
            case TB_GETTOOLTIPS:
                return static_cast<LResult>(tooltip_.value);
            case TB_SETPARENT: {
                const HWnd old = notify_;
                notify_ = HWnd::FromParam(wParam);
                return static_cast<LResult>(old.value);
            }
            case TB_GETBUTTONINFOW:
                return GetInfo(wParam, reinterpret_cast<TbButtonInfo*>(lParam));
            case TB_SETBUTTONINFOW:
                return SetInfo(hwnd, wParam, reinterpret_cast<const TbButtonInfo*>(lParam));
            default:
                break;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

private:
    // TB_SETBUTTONSIZE's size (never smaller than the images), else the images' with padding.
    Size ButtonSize() const {
        if (button_.cx > 0)
            return Size{std::max(button_.cx, bitmap_.cx), std::max(button_.cy, bitmap_.cy)};
        return Size{bitmap_.cx + kButtonPad, bitmap_.cy + kButtonPad};
    }
    int32_t Top(HWnd hwnd) const { return (BarStyle(hwnd) & CCS_NODIVIDER) ? 0 : kDividerHeight; }

    int IndexOf(int32_t command) const {
        for (size_t i = 0; i < buttons_.size(); ++i)
            if (buttons_[i].command == command) return static_cast<int>(i);
        return -1;
    }
    int HitTest(Point p) const {
        for (size_t i = 0; i < buttons_.size(); ++i)
            if (!(buttons_[i].state & TBSTATE_HIDDEN) && buttons_[i].rc.Contains(p))
                return static_cast<int>(i);
        return -1;
    }
    LResult StateIs(WParam command, uint8_t bit) const {
        const int i = IndexOf(static_cast<int32_t>(command));
        return i >= 0 && (buttons_[static_cast<size_t>(i)].state & bit) ? 1 : 0;
    }

    LResult Insert(HWnd hwnd, int at, const TbButton* add, int count) {
        if (refused_ || !add || count < 0 || at < 0 || at > static_cast<int>(buttons_.size()))
            return 0;
        std::vector<ToolButton> made;
        made.reserve(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            const TbButton& t = add[k];
            ToolButton b;
            b.image = t.image;
            b.command = t.command;
            b.state = t.state;
            b.style = t.style;
            b.data = t.data;
            if (t.text) b.text = t.text;
            made.push_back(std::move(b));
        }
        buttons_.insert(buttons_.begin() + at, made.begin(), made.end());
        hot_ = pressed_ = -1;
        Layout(hwnd);
        return 1;
    }

    int32_t WidthOf(HWnd hwnd, const ToolButton& b) const {
        if (b.separator()) return b.width > 0 ? b.width : kSeparatorWidth;
        if (b.width > 0) return b.width;
        int32_t w = ButtonSize().cx;
        if (!b.text.empty()) {
            const int32_t text = TextWidth(hwnd, font_, b.text) + 6;
            w = (BarStyle(hwnd) & TBSTYLE_LIST) ? w + text : std::max(w, text);
        }
        if (b.style & TBSTYLE_DROPDOWN) w += kDropArrowWidth;
        return w;
    }
    int32_t RowHeight(HWnd hwnd) const {
        int32_t h = ButtonSize().cy;
        if (!(BarStyle(hwnd) & TBSTYLE_LIST))
            for (const ToolButton& b : buttons_)
                if (!b.text.empty()) {
                    h += 16;
                    break;
                }
        return h;
    }

    void Layout(HWnd hwnd) {
        Rect client;
        GetClientRect(hwnd, &client);
        const bool wrap = (BarStyle(hwnd) & TBSTYLE_WRAPABLE) != 0;
        const int32_t rowHeight = RowHeight(hwnd);
        int32_t x = 0, y = Top(hwnd);
        for (ToolButton& b : buttons_) {
            if (b.state & TBSTATE_HIDDEN) {
                b.rc = Rect{};
                continue;
            }
            const int32_t w = WidthOf(hwnd, b);
            if (wrap && x > 0 && x + w > client.right) {
                x = 0;
                y += rowHeight;
            }
            b.rc = Rect::FromSize(x, y, w, rowHeight);
            x += w;
        }
        InvalidateRect(hwnd, nullptr, true);
    }
    Size MaxSize(HWnd hwnd) const {
        int32_t w = 0;
        for (const ToolButton& b : buttons_)
            if (!(b.state & TBSTATE_HIDDEN)) w += WidthOf(hwnd, b);
        return Size{w, RowHeight(hwnd)};
    }
    int32_t Bottom(HWnd hwnd) const {
        int32_t bottom = Top(hwnd) + RowHeight(hwnd);
        for (const ToolButton& b : buttons_)
            if (!(b.state & TBSTATE_HIDDEN)) bottom = std::max(bottom, b.rc.bottom);
        return bottom;
    }
    // Along the top of the parent's client area, as wide as it, as high as the rows.
    void AutoSize(HWnd hwnd) {
        const uint32_t style = BarStyle(hwnd);
        if (style & CCS_NORESIZE) return;
        const HWnd parent = GetParent(hwnd);
        Rect pc;
        if (!parent || !GetClientRect(parent, &pc)) return;
        Rect mine;
        GetWindowRect(hwnd, &mine);
        Point at{mine.left, mine.top};
        ScreenToClient(parent, &at);
        if (!(style & CCS_NOPARENTALIGN)) at = Point{0, 0};
        // The width first: the rows wrap anew in it, and their bottom gives the height.
        MoveWindow(hwnd, at.x, at.y, pc.Width(), mine.Height(), true);
        Layout(hwnd);
        const int32_t height = Bottom(hwnd);
        if (height != mine.Height()) MoveWindow(hwnd, at.x, at.y, pc.Width(), height, true);
    }

    void SetState(HWnd hwnd, size_t i, uint8_t state) {
        ToolButton& b = buttons_[i];
        const bool hiddenChanged = ((b.state ^ state) & TBSTATE_HIDDEN) != 0;
        b.state = state;
        if (hiddenChanged)
            Layout(hwnd);
        else
            InvalidateRect(hwnd, &b.rc, true);
        if (!b.usable() && static_cast<int>(i) == pressed_) {
            pressed_ = -1;
            if (GetCapture() == hwnd) ReleaseCapture();
        }
    }
    LResult ChangeState(HWnd hwnd, WParam command, uint8_t bit, bool on) {
        const int i = IndexOf(static_cast<int32_t>(command));
        if (i < 0) return 0;
        const uint8_t old = buttons_[static_cast<size_t>(i)].state;
        SetState(hwnd, static_cast<size_t>(i), on ? static_cast<uint8_t>(old | bit)
                                                   : static_cast<uint8_t>(old & ~bit));
        return 1;
    }
    // The run of TBSTYLE_GROUP buttons around `i` (separators end it).
    void GroupOf(size_t i, size_t* first, size_t* last) const {
        *first = *last = i;
        auto inGroup = [&](size_t k) {
            return !buttons_[k].separator() && (buttons_[k].style & TBSTYLE_GROUP);
        };
        while (*first > 0 && inGroup(*first - 1)) --*first;
        while (*last + 1 < buttons_.size() && inGroup(*last + 1)) ++*last;
    }
    LResult Check(HWnd hwnd, int i, bool on) {
        if (i < 0 || buttons_[static_cast<size_t>(i)].separator()) return 0;
        ToolButton& b = buttons_[static_cast<size_t>(i)];
        if (on && (b.style & TBSTYLE_GROUP)) {
            size_t first = 0, last = 0;
            GroupOf(static_cast<size_t>(i), &first, &last);
            for (size_t k = first; k <= last; ++k)
                if (k != static_cast<size_t>(i) && (buttons_[k].state & TBSTATE_CHECKED))
                    SetState(hwnd, k, static_cast<uint8_t>(buttons_[k].state & ~TBSTATE_CHECKED));
        }
        SetState(hwnd, static_cast<size_t>(i),
                 on ? static_cast<uint8_t>(b.state | TBSTATE_CHECKED)
                    : static_cast<uint8_t>(b.state & ~TBSTATE_CHECKED));
        return 1;
    }

    LResult AddBitmap(HWnd hwnd, int count, HBitmap bitmap) {
        if (count < 1) return -1;
        if (!images_) {
            ownList_ = images_ = CreateImageList(bitmap_.cx, bitmap_.cy, ILC_COLOR32 | ILC_MASK, count, 8);
            if (!images_) return -1;
        }
        const int first = ImageListGetImageCount(images_);
        const int at = ImageListAddMasked(images_, bitmap, kTransparentGrey);
        if (at < 0) return -1;
        InvalidateRect(hwnd, nullptr, true);
        return first;
    }

    LResult GetInfo(WParam which, TbButtonInfo* info) const {
        if (!info) return -1;
        const int i = (info->mask & TBIF_BYINDEX) ? static_cast<int>(which) : IndexOf(static_cast<int32_t>(which));
        if (i < 0 || i >= static_cast<int>(buttons_.size())) return -1;
        const ToolButton& b = buttons_[static_cast<size_t>(i)];
        if (info->mask & TBIF_COMMAND) info->command = b.command;
        if (info->mask & TBIF_IMAGE) info->image = b.image;
        if (info->mask & TBIF_STATE) info->state = b.state;
        if (info->mask & TBIF_STYLE) info->style = b.style;
        if (info->mask & TBIF_LPARAM) info->data = b.data;
        if (info->mask & TBIF_SIZE) info->size = static_cast<uint16_t>(b.rc.Width());
        if ((info->mask & TBIF_TEXT) && info->text && info->room > 0)
            CopyTextToBuffer(b.text, info->text, static_cast<size_t>(info->room));
        return i;
    }
    LResult SetInfo(HWnd hwnd, WParam which, const TbButtonInfo* info) {
        if (!info) return 0;
        const int i = (info->mask & TBIF_BYINDEX) ? static_cast<int>(which) : IndexOf(static_cast<int32_t>(which));
        if (i < 0 || i >= static_cast<int>(buttons_.size())) return 0;
        ToolButton& b = buttons_[static_cast<size_t>(i)];
        if (info->mask & TBIF_COMMAND) b.command = info->command;
        if (info->mask & TBIF_IMAGE) b.image = info->image;
        if (info->mask & TBIF_STYLE) b.style = info->style;
        if (info->mask & TBIF_LPARAM) b.data = info->data;
        if (info->mask & TBIF_SIZE) b.width = info->size;
        if ((info->mask & TBIF_TEXT) && info->text) b.text = info->text;
        if (info->mask & TBIF_STATE)
            SetState(hwnd, static_cast<size_t>(i), info->state);
        Layout(hwnd);
        return 1;
    }

    // ---- The mouse
    void SetHot(HWnd hwnd, int hot) {
        if (hot == hot_) return;
        if (hot_ >= 0 && hot_ < static_cast<int>(buttons_.size()))
            InvalidateRect(hwnd, &buttons_[static_cast<size_t>(hot_)].rc, true);
        hot_ = hot;
        if (hot_ >= 0) InvalidateRect(hwnd, &buttons_[static_cast<size_t>(hot_)].rc, true);
        // The tip follows the button under the mouse: the first after the initial delay, the next
        // one sooner while a tip is up.
        KillTimer(hwnd, kTipTimer);
        const bool showing = tipShown_;
        HideTip();
        if (hot_ >= 0 && (BarStyle(hwnd) & TBSTYLE_TOOLTIPS) && pressed_ < 0)
            SetTimer(hwnd, kTipTimer, showing ? kTipReshowMs : kToolTipInitialMs);
    }
    void MouseMove(HWnd hwnd, Point p) {
        if (!tracking_) {
            tracking_ = TrackMouseEvent(TME_LEAVE, hwnd);
        }
        const int over = HitTest(p);
        if (pressed_ >= 0) {
            const bool inside = over == pressed_;
            if (inside != pressedInside_) {
                pressedInside_ = inside;
                InvalidateRect(hwnd, &buttons_[static_cast<size_t>(pressed_)].rc, true);
            }
            return;
        }
        SetHot(hwnd, over >= 0 && !buttons_[static_cast<size_t>(over)].separator() ? over : -1);
    }
    void MouseDown(HWnd hwnd, Point p) {
        KillTimer(hwnd, kTipTimer);
        HideTip();
        const int i = HitTest(p);
        if (i < 0 || !buttons_[static_cast<size_t>(i)].usable()) return;
        ToolButton& b = buttons_[static_cast<size_t>(i)];
        if (b.style & TBSTYLE_DROPDOWN) {
            NmToolbar nm;
            nm.hdr = NmHdr{hwnd, GetDlgCtrlID(hwnd), TBN_DROPDOWN};
            nm.command = b.command;
            nm.rcButton = b.rc;
            dropped_ = i;
            InvalidateRect(hwnd, &b.rc, true);
            Notify(hwnd, &nm.hdr);
            dropped_ = -1;
            if (IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, true);
            return;
        }
        pressed_ = i;
        pressedInside_ = true;
        SetCapture(hwnd);
        InvalidateRect(hwnd, &b.rc, true);
    }
    void MouseUp(HWnd hwnd, Point p) {
        if (pressed_ < 0) return;
        const int i = pressed_;
        pressed_ = -1;
        if (GetCapture() == hwnd) ReleaseCapture();
        if (i >= static_cast<int>(buttons_.size())) return;
        InvalidateRect(hwnd, &buttons_[static_cast<size_t>(i)].rc, true);
        if (HitTest(p) != i || !buttons_[static_cast<size_t>(i)].usable()) return;
        ToolButton& b = buttons_[static_cast<size_t>(i)];
        if ((b.style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP)
            Check(hwnd, i, true);  // a check group's pressed button stays pressed
        else if (b.style & TBSTYLE_CHECK)
            Check(hwnd, i, !(b.state & TBSTATE_CHECKED));
        const int32_t command = b.command;
        if (notify_ && IsWindow(notify_))
            SendMessage(notify_, WM_COMMAND, MakeWParam(command, BN_CLICKED),
                        static_cast<LParam>(hwnd.value));
    }
    void SetPressedLook(HWnd hwnd, int i, bool) {
        if (i >= 0 && i < static_cast<int>(buttons_.size()))
            InvalidateRect(hwnd, &buttons_[static_cast<size_t>(i)].rc, true);
    }
    LResult Notify(HWnd, NmHdr* hdr) { return SendNotify(notify_, hdr); }

    // ---- Tips: asked for by command id; the text is copied at once.
    void ShowTip(HWnd hwnd) {
        if (hot_ < 0 || hot_ >= static_cast<int>(buttons_.size())) return;
        const ToolButton& b = buttons_[static_cast<size_t>(hot_)];
        NmTtDispInfo info;
        info.hdr = NmHdr{tooltip_ ? tooltip_ : hwnd, static_cast<uintptr_t>(b.command), TTN_GETDISPINFOW};
        Notify(hwnd, &info.hdr);
        if (!IsWindow(hwnd)) return;
        info.buffer[79] = 0;
        tipText_ = info.text ? std::u16string(info.text) : std::u16string(info.buffer);
        if (tipText_.empty()) return;
        Rect tool = b.rc;
        Point corner{tool.left, tool.top};
        ClientToScreen(hwnd, &corner);
        tool = tool.Offset(corner.x - tool.left, corner.y - tool.top);
        tipShown_ = true;
        if (ToolTipShower show = Shower().load()) show(hwnd, tooltip_, tool, tipText_);
        SetTimer(hwnd, kTipHideTimer, kToolTipShowMs);
    }
    void HideTip() {
        if (!tipShown_) return;
        tipShown_ = false;
        if (ToolTipShower show = Shower().load()) show(hwnd_, tooltip_, Rect{}, std::u16string_view{});
        if (IsWindow(hwnd_)) KillTimer(hwnd_, kTipHideTimer);
    }

    // ---- Painting
    void Paint(HWnd hwnd, HDc hdc, const Rect& bounds) {
        Rect client;
        GetClientRect(hwnd, &client);
        FillRect(hdc, bounds, GetSysColorBrush(COLOR_BTNFACE));
        const uint32_t style = BarStyle(hwnd);
        if (!(style & CCS_NODIVIDER)) {
            Rect line{client.left, client.top, client.right, client.top + kDividerHeight};
            DrawEdge(hdc, &line, EDGE_ETCHED, BF_TOP);
        }
        const bool flat = (style & TBSTYLE_FLAT) != 0;
        const bool enabled = IsWindowEnabled(hwnd);
        SelectObject(hdc, ControlFont(font_));
        SetBkMode(hdc, TRANSPARENT);
        for (size_t i = 0; i < buttons_.size(); ++i) {
            const ToolButton& b = buttons_[i];
            if ((b.state & TBSTATE_HIDDEN) || b.rc.Intersect(bounds).IsEmpty()) continue;
            if (b.separator()) {
                if (flat && b.width == 0) {
                    Rect line{b.rc.left + b.rc.Width() / 2 - 1, b.rc.top + 2,
                              b.rc.left + b.rc.Width() / 2 + 1, b.rc.bottom - 2};
                    DrawEdge(hdc, &line, EDGE_ETCHED, BF_LEFT);
                }
                continue;
            }
            PaintButton(hwnd, hdc, b, static_cast<int>(i), flat, enabled);
        }
    }
    void PaintButton(HWnd, HDc hdc, const ToolButton& b, int i, bool flat, bool enabled) {
        const bool usable = enabled && b.usable();
        const bool checked = (b.state & TBSTATE_CHECKED) != 0;
        const bool down = (b.state & TBSTATE_PRESSED) || checked || i == dropped_ ||
                          (i == pressed_ && pressedInside_);
        Rect r = b.rc;
        if (checked && !(i == pressed_ && pressedInside_)) {
            // A checked button's face is lighter than the bar.
            Rect inside{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
            FillRect(hdc, inside, GetSysColorBrush(COLOR_3DHIGHLIGHT));
        }
        if (down)
            DrawEdge(hdc, &r, BDR_SUNKENOUTER, BF_RECT);
        else if (!flat)
            DrawEdge(hdc, &r, EDGE_RAISED, BF_RECT);
        else if (i == hot_ && usable)
            DrawEdge(hdc, &r, BDR_RAISEDINNER, BF_RECT);
        const int32_t shift = down ? 1 : 0;
        int32_t contentRight = r.right - ((b.style & TBSTYLE_DROPDOWN) ? kDropArrowWidth : 0);
        const bool list = (BarStyle(hwnd_) & TBSTYLE_LIST) != 0;
        int32_t ix = list ? r.left + 3 : r.left + (contentRight - r.left - bitmap_.cx) / 2;
        int32_t iy = list || b.text.empty() ? r.top + (r.Height() - bitmap_.cy) / 2 : r.top + 3;
        ix += shift;
        iy += shift;
        const int count = images_ ? ImageListGetImageCount(images_) : 0;
        if (b.image >= 0 && b.image < count) {
            if (usable)
                ImageListDraw(images_, b.image, hdc, ix, iy, ILD_TRANSPARENT);
            else if (disabled_ && b.image < ImageListGetImageCount(disabled_))
                ImageListDraw(disabled_, b.image, hdc, ix, iy, ILD_TRANSPARENT);
            else
                ImageListDrawDisabled(images_, b.image, hdc, ix, iy);
        }
        if (!b.text.empty()) {
            Rect tr = list ? Rect{ix + bitmap_.cx + 3, r.top, contentRight, r.bottom}
                           : Rect{r.left, iy + bitmap_.cy + 1, contentRight, r.bottom};
            tr = tr.Offset(list ? 0 : shift, list ? shift : 0);
            SetTextColor(hdc, GetSysColor(usable ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
            DrawText(hdc, b.text, &tr, DT_SINGLELINE | DT_VCENTER | (list ? DT_LEFT : DT_CENTER));
        }
        if (b.style & TBSTYLE_DROPDOWN) {
            // The drop-down arrow: a small triangle pointing down.
            const int32_t cx = contentRight + kDropArrowWidth / 2 + shift - 1;
            const int32_t cy = r.top + r.Height() / 2 + shift;
            const HBrush brush = GetSysColorBrush(usable ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
            for (int32_t k = 0; k < 3; ++k)
                FillRect(hdc, Rect{cx - 2 + k, cy - 1 + k, cx + 3 - k, cy + k}, brush);
        }
    }

    HWnd hwnd_;
    HWnd notify_;
    HWnd tooltip_;
    HFont font_;
    std::vector<ToolButton> buttons_;
    HImageList images_, disabled_, ownList_;
    Size bitmap_{16, 16};
    Size button_{0, 0};
    bool refused_ = false;
    int hot_ = -1;
    int pressed_ = -1;
    bool pressedInside_ = false;
    int dropped_ = -1;
    bool tracking_ = false;
    bool tipShown_ = false;
    std::u16string tipText_;
};

}  // namespace

bool RegisterToolbarClass() {
    return RegisterControlClass(TOOLBARCLASSNAME, Procedure{&ControlProc<ToolbarState>, nullptr},
                                CS_DBLCLKS);
}

}  // namespace controls

int AddToolbarEntries(HWnd toolbar, std::string_view module, const std::vector<ToolbarEntry>& entries) {
    if (GetClassName(toolbar) != TOOLBARCLASSNAME) return 0;
    const ResourceModule* resources = FindResourceModule(module);
    const std::u16string where = u"Toolbar of module \"" + std::u16string(module.begin(), module.end()) + u"\": ";
    int added = 0;
    bool lastWasSeparator = true;  // a leading separator is dropped
    for (const ToolbarEntry& e : entries) {
        TbButton b;
        const bool separator = e.command == 0 || e.placeholder;
        if (separator) {
            if (lastWasSeparator && !e.placeholder) continue;
            b.style = TBSTYLE_SEP;
            b.command = e.command;
        } else {
            if (e.command < 1 || e.command > 65535 ||
                SendMessage(toolbar, TB_COMMANDTOINDEX, static_cast<WParam>(e.command), 0) >= 0) {
                marvane::WriteCoreLog(where + u"the command " + DecimalText(e.command) +
                                          u" is no command or is there already: skipped",
                                      false);
                continue;
            }
            b.command = e.command;
            b.style = e.style;
            if (e.bitmap) {
                const ImageResource* image =
                    resources ? resources->FindImage(ImageKind::Bitmap, e.bitmap) : nullptr;
                const HBitmap bitmap = image ? CreateBitmapFromPng(image->png, image->size) : HBitmap{};
                LResult index = -1;
                if (bitmap) {
                    index = SendMessage(toolbar, TB_ADDBITMAP, 1, static_cast<LParam>(bitmap.value));
                    DeleteObject(bitmap);
                }
                if (index < 0)
                    marvane::WriteCoreLog(where + u"the bitmap " + DecimalText(e.bitmap) + u" of command " +
                                              DecimalText(e.command) + u" is missing: shown without an image",
                                          false);
                else
                    b.image = static_cast<int32_t>(index);
            }
        }
        if (!SendMessage(toolbar, TB_ADDBUTTONSW, 1, reinterpret_cast<LParam>(&b))) continue;
        lastWasSeparator = separator && !e.placeholder;
        ++added;
    }
    return added;
}

}  // namespace vexil::ui
