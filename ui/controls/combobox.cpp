// The combo box control: a selection field (an edit for CBS_SIMPLE and CBS_DROPDOWN, the chosen
// text for CBS_DROPDOWNLIST) over a list box that holds the items. A drop-down box's list is an
// owned topmost popup shown on demand, placed below the box or above it near the bottom of the
// work area; while it shows, the box holds the mouse capture and keeps the keyboard focus, so
// that the list never takes activation from the dialog.
#include "ui/controls/combobox.h"

#include <algorithm>
#include <string>

#include "ui/controls/controlimpl.h"
#include "ui/controls/edit.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"

namespace vexil::ui::controls {

namespace {

// How a dropped list closes.
enum class Closing { kChosen, kCancelled, kQuiet };

// Handle receives the messages and passes the work on: Open and Close own the dropped state,
// SetCurrent is where the chosen index and the field's text change together, and ComboMessage
// forwards item queries to the list box, which stores the items. Choices the user makes go through
// SetCurrent followed by CBN_SELCHANGE, while choices made by message go through SetCurrent alone,
// so a program's own change is not reported back to it.
class ComboState final : public ControlState {
public:
    LResult Handle(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) override {
        switch (message) {
            // The styles, asked height and text are kept before any child exists, because Create
            // needs them. The case breaks rather than returns so that DefWindowProc still
            // completes the creation.
            case WM_NCCREATE: {
                const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
                self_ = hwnd;
                style_ = cs ? cs->style : 0;
                exStyle_ = cs ? cs->exStyle : 0;
                total_ = cs ? cs->cy : 0;
                if (cs) createText_.assign(cs->text);
                break;
            }
            case WM_CREATE:
                return Create(hwnd) ? 0 : -1;
            case WM_DESTROY:
                // Close reads the list's selection and hides it, so it has to run before the list
                // is destroyed. A drop-down list is an owned popup and not a child, so it is
                // destroyed here; a simple box's list is a child and goes with the box.
                if (dropped_) Close(Closing::kQuiet);
                if (!Simple() && list_) DestroyWindow(list_);
                return 0;
            case WM_WINDOWPOSCHANGING:
                // A drop-down box keeps its field's height: the height asked for is that of the
                // field and its list together.
                if (auto* wp = reinterpret_cast<WindowPos*>(lParam);
                    wp && !sizing_ && !Simple() && !(wp->flags & SWP_NOSIZE)) {
                    // With a 16 pixel row, a request for a height of 122 leaves total_ at 122 and
                    // the window 22 high; Open later gives the other 100 to the list. Resizes made
                    // by the box itself run with sizing_ set, so they don't overwrite total_.
                    total_ = wp->cy;
                    wp->cy = FieldHeight();
                }
                break;
            case WM_SIZE:
                Layout();
                InvalidateRect(hwnd, nullptr, false);
                return 0;
            case WM_SETFONT:
                font_ = HFont{{static_cast<uint64_t>(wParam)}};
                if (edit_) SendMessage(edit_, WM_SETFONT, wParam, 0);
                if (list_) SendMessage(list_, WM_SETFONT, wParam, 0);
                // The order matters: Measure sets the row height, KeepFieldHeight sizes the window
                // from it, and Layout places the children in the resulting client area. Measuring
                // also replaces a field height set earlier with CB_SETITEMHEIGHT.
                Measure();
                KeepFieldHeight();
                Layout();
                if (lParam) InvalidateRect(hwnd, nullptr, true);
                return 0;
            case WM_GETFONT:
            case WM_ERASEBKGND: {
                LResult r = 0;
                HandleCommonMessage(hwnd, message, wParam, lParam, &font_, &r);
                return r;
            }
            case WM_ENABLE:
                if (edit_) EnableWindow(edit_, wParam != 0);
                // Only a simple box's list is disabled along with the box. A popup list is closed
                // instead, and Open refuses to show it while the box is disabled.
                if (list_ && Simple()) EnableWindow(list_, wParam != 0);
                if (!wParam && dropped_) Close(Closing::kCancelled);
                InvalidateRect(hwnd, nullptr, false);
                return 0;
            case WM_PAINT:
                PaintControl(hwnd, [&](HDc hdc, const Rect&) { Paint(hdc); });
                return 0;
            case WM_SETFOCUS:
                // With an edit, the focus is handed on and CBN_SETFOCUS comes from EditProc, once
                // the edit really has the focus. WM_KILLFOCUS is likewise ignored here for such a
                // box, since the focus is usually just moving into the edit.
                if (edit_) {
                    SetFocus(edit_);
                    return 0;
                }
                FocusIn();
                return 0;
            case WM_KILLFOCUS:
                if (!edit_) FocusOut(HWnd{static_cast<uint64_t>(wParam)});
                return 0;
            case WM_GETDLGCODE:
                return DialogCode(reinterpret_cast<const Msg*>(lParam));
            case WM_KEYDOWN:
                if (Key(static_cast<uint32_t>(wParam))) return 0;
                break;
            case WM_SYSKEYDOWN:
                // Alt with an arrow key arrives as a system key. Toggle does nothing for a simple
                // box.
                if (wParam == VK_DOWN || wParam == VK_UP) {
                    Toggle();
                    return 0;
                }
                break;
            case WM_CHAR:
                if (Kind() == CBS_DROPDOWNLIST && TypeAhead(static_cast<char16_t>(wParam))) return 0;
                break;
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
                Press(PointFromParam(lParam));
                return 0;
            case WM_MOUSEMOVE:
                if (dropped_) Track(PointFromParam(lParam));
                return 0;
            case WM_LBUTTONUP:
                Release(PointFromParam(lParam));
                return 0;
            case WM_CAPTURECHANGED:
                // Losing the capture to another window cancels the drop, since the box would no
                // longer see the mouse. Close's own release must not count as such a loss, so it
                // runs with releasing_ set and dropped_ already cleared.
                if (dropped_ && !releasing_) Close(Closing::kCancelled);
                return 0;
            case WM_CANCELMODE:
                if (dropped_) Close(Closing::kCancelled);
                return 0;
            case WM_MOUSEWHEEL:
                // Each wheel message moves the choice by one item, whatever the size of its delta:
                // up goes to the previous item, down to the next. While the list shows, the
                // message is swallowed.
                if (!dropped_) Step(WheelDeltaFromParam(wParam) > 0 ? -1 : 1, false);
                return 0;
            case WM_COMMAND:
                ChildCommand(HWnd{static_cast<uint64_t>(lParam)}, HiWord(wParam));
                return 0;
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
                // The children's colours are the parent's to give, as for the box itself.
                if (const HWnd parent = GetParent(hwnd)) return SendMessage(parent, message, wParam, lParam);
                return 0;
            case WM_GETTEXT:
            case WM_GETTEXTLENGTH:
                // The edit holds the text the user sees and types, so it answers for the box.
                // Without an edit, DefWindowProc answers from the window text that SetCurrent
                // stores.
                if (edit_) return SendMessage(edit_, message, wParam, lParam);
                break;
            case WM_SETTEXT:
                return SetText(reinterpret_cast<const char16_t*>(lParam));
            default:
                // A message in this range that ComboMessage doesn't know is answered with CB_ERR
                // and doesn't reach DefWindowProc.
                if (message >= CB_GETEDITSEL && message <= CB_SETDROPPEDWIDTH)
                    return ComboMessage(message, wParam, lParam);
                break;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

private:
    uint32_t Kind() const {
        // A style with no type bits is treated as CBS_SIMPLE.
        const uint32_t kind = style_ & CBS_TYPEMASK;
        return kind == 0 ? CBS_SIMPLE : kind;
    }
    bool Simple() const { return Kind() == CBS_SIMPLE; }
    // The box draws its own sunken edge unless the window has a client edge.
    bool OwnEdge() const { return !(exStyle_ & WS_EX_CLIENTEDGE); }
    // The 6 pixels are the 2 pixel edge and the 1 pixel inset of the item, each at top and bottom.
    // A 16 pixel row gives a 22 pixel field, and 22 - 4 - 2 leaves the row its 16.
    int32_t FieldHeight() const { return fieldItemHeight_ + 6; }
    int32_t Count() const { return static_cast<int32_t>(SendMessage(list_, LB_GETCOUNT, 0, 0)); }
    int32_t ListItemHeight() const {
        // The minimum of 1 keeps this usable as a divisor in PageRows and Open, even when the list
        // answers with zero or an error.
        return std::max<int32_t>(1, static_cast<int32_t>(SendMessage(list_, LB_GETITEMHEIGHT, 0, 0)));
    }

    std::u16string ItemText(int32_t index) const {
        const LResult n = SendMessage(list_, LB_GETTEXTLEN, static_cast<WParam>(index), 0);
        if (n < 0) return std::u16string();
        // LB_GETTEXT writes a terminating null that LB_GETTEXTLEN doesn't count, hence the extra
        // character; the resize below drops it again. A bad index gives an empty string.
        std::u16string text(static_cast<size_t>(n) + 1, u'\0');
        const LResult got = SendMessage(list_, LB_GETTEXT, static_cast<WParam>(index),
                                        reinterpret_cast<LParam>(text.data()));
        text.resize(got < 0 ? 0 : static_cast<size_t>(got));
        return text;
    }

    // ---- Making and placing the parts

    bool Create(HWnd hwnd) {
        // The scroll bar styles are the list's: the box itself has none.
        if (style_ & (WS_VSCROLL | WS_HSCROLL)) {
            SetWindowLong(hwnd, GWL_STYLE,
                          static_cast<intptr_t>(style_ & ~(WS_VSCROLL | WS_HSCROLL)));
            sizing_ = true;
            // The frame is recalculated so that the removed scroll bars lose their space. style_
            // itself keeps the scroll bits, because the list's style is built from it next.
            SetWindowPos(hwnd, HWnd{}, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            sizing_ = false;
        }
        // The list must accept whatever height it is given, since Open does its own rounding to
        // whole rows. Only the simple box's list gets LBS_NOTIFY below: a popup's choices are read
        // from it in Close and need no notification.
        const uint32_t listStyle = LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | (style_ & WS_VSCROLL) |
                                   ((style_ & CBS_SORT) ? LBS_SORT : 0) |
                                   ((style_ & CBS_DISABLENOSCROLL) ? LBS_DISABLENOSCROLL : 0);
        CreateParams lp;
        lp.className = WC_LISTBOX;
        lp.parent = hwnd;
        lp.x = lp.y = 0;
        lp.width = 10;
        lp.height = 10;
        if (Simple()) {
            lp.style = WS_CHILD | WS_VISIBLE | WS_BORDER | LBS_NOTIFY | listStyle;
            lp.id = kComboListId;
        } else {
            // Owned by the box's top-level window, above every other window, never active.
            lp.style = WS_POPUP | WS_BORDER | WS_CLIPSIBLINGS | listStyle;
            lp.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
        }
        // A failure here or with the edit makes WM_CREATE return -1, which ends the creation of
        // the box.
        list_ = CreateWindowEx(lp);
        if (!list_) return false;
        if (Kind() != CBS_DROPDOWNLIST) {
            CreateParams ep;
            ep.className = WC_EDIT;
            ep.parent = hwnd;
            ep.id = kComboEditId;
            ep.style = WS_CHILD | WS_VISIBLE | ((style_ & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
                       ((style_ & CBS_UPPERCASE) ? ES_UPPERCASE : 0) |
                       ((style_ & CBS_LOWERCASE) ? ES_LOWERCASE : 0) | (Simple() ? WS_BORDER : 0);
            ep.x = ep.y = 0;
            ep.width = ep.height = 10;
            edit_ = CreateWindowEx(ep);
            if (!edit_) return false;
            // The edit's keys that belong to the box (the list's keys, Enter and Esc while it
            // shows) and its focus reach the box first.
            editProc_ = SetWindowProc(edit_, Procedure{&EditProc, this});
            // The text the box was made with is its edit's.
            if (!createText_.empty()) SetText(createText_.c_str());
        }
        // A CBS_DROPDOWNLIST box has no items at this point, so its creation text chooses nothing
        // and is let go here.
        createText_.clear();
        Measure();
        KeepFieldHeight();
        Layout();
        return true;
    }

    void Measure() { fieldItemHeight_ = TextRowHeight(self_, font_); }

    // Brings a drop-down box's window to its field height and does nothing when it already fits.
    // sizing_ is set around the call because WM_WINDOWPOSCHANGING would otherwise take the field
    // height for a new total_, and the dropped list would shrink to one row.
    void KeepFieldHeight() {
        if (Simple()) return;
        Rect r;
        if (!GetWindowRect(self_, &r) || r.Height() == FieldHeight()) return;
        sizing_ = true;
        SetWindowPos(self_, HWnd{}, 0, 0, r.Width(), FieldHeight(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        sizing_ = false;
    }

    Rect Inner() const {
        Rect client;
        GetClientRect(self_, &client);
        // The box draws its 2 pixel edge inside its own client area, so the button and field must
        // stay clear of it. A client edge lies outside the client area and needs no such inset.
        if (OwnEdge() && !Simple())
            client = Rect{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
        return client;
    }
    Rect ButtonRect() const {
        const Rect in = Inner();
        const int32_t width = std::min(GetSystemMetrics(SM_CXVSCROLL), in.Width());
        return Rect{in.right - width, in.top, in.right, in.bottom};
    }
    Rect FieldRect() const {
        Rect in = Inner();
        if (!Simple()) in.right = ButtonRect().left;
        return in;
    }

    void Layout() {
        Rect client;
        GetClientRect(self_, &client);
        if (Simple()) {
            // In a simple box the field takes the top and the list the rest: a client height of
            // 150 with a 22 pixel field puts the list at 22 with a height of 128. A window shorter
            // than the field leaves the list a height of zero.
            const int32_t field = std::min(FieldHeight(), client.Height());
            if (edit_) MoveWindow(edit_, 0, 0, client.Width(), field, true);
            MoveWindow(list_, 0, field, client.Width(), std::max(0, client.Height() - field), true);
            return;
        }
        if (edit_) {
            const Rect f = FieldRect();
            MoveWindow(edit_, f.left + 1, f.top + 1, std::max(0, f.Width() - 2),
                       std::max(0, f.Height() - 2), true);
        }
    }

    // ---- The selection

    // Makes `index` the chosen item (-1: none) and shows it in the field; notifies nothing.
    void SetCurrent(int32_t index) {
        current_ = index;
        const std::u16string text = index >= 0 ? ItemText(index) : std::u16string();
        if (edit_) {
            // Setting the text makes the edit send its change notifications back to the box. The
            // flag lets ChildCommand drop them, so the parent doesn't get CBN_EDITCHANGE for text
            // the user didn't type.
            settingEdit_ = true;
            SetWindowText(edit_, text);
            SendMessage(edit_, EM_SETSEL, 0, -1);
            settingEdit_ = false;
        } else {
            // This goes straight to DefWindowProc because a WM_SETTEXT sent to the box would reach
            // SetText, which searches the list and calls back into this method.
            DefWindowProc(self_, WM_SETTEXT, 0, reinterpret_cast<LParam>(text.c_str()));
        }
        // A hidden drop-down list is left with its old selection; Open sets it from current_ when
        // the list is next shown.
        if (Simple() || dropped_) SendMessage(list_, LB_SETCURSEL, static_cast<WParam>(index), 0);
        InvalidateRect(self_, nullptr, false);
    }

    void Notify(uint32_t code) { NotifyParent(self_, code); }

    // Moves the choice by `delta` items (or to an end: `toEnd` with delta -1 or 1), from the
    // open list's item or the chosen one; a new choice sends CBN_SELCHANGE.
    void Step(int32_t delta, bool toEnd) {
        const int32_t n = Count();
        if (n == 0) return;
        // From the item the open list marks (the mouse may have moved it), else the chosen one.
        const int32_t from =
            dropped_ ? static_cast<int32_t>(SendMessage(list_, LB_GETCURSEL, 0, 0)) : current_;
        int32_t to;
        if (toEnd)
            to = delta < 0 ? 0 : n - 1;
        else
            to = from < 0 ? (delta < 0 ? n - 1 : 0) : from + delta;
        // With five items and item 3 chosen, a page of 8 gives 11, which is cut to 4. With nothing
        // chosen, a move down starts at item 0 and a move up at item 4.
        to = std::clamp(to, 0, n - 1);
        // Both comparisons are needed. If item 2 is chosen and the mouse has marked the last item,
        // 4, then Down gives 4 again; that equals the marked item but not the chosen one, so it
        // still has to be taken.
        if (to == from && to == current_) return;
        SetCurrent(to);
        Notify(CBN_SELCHANGE);
    }

    // The rows a page key moves.
    int32_t PageRows() const {
        if (dropped_) {
            Rect client;
            GetClientRect(list_, &client);
            return std::max(1, client.Height() / ListItemHeight());
        }
        // While closed, a page is what the list would show: a total of 122 less a 22 pixel field
        // and 2 for the border leaves 98, which holds six 16 pixel rows.
        return std::max(1, (total_ - FieldHeight() - 2) / ListItemHeight());
    }

    bool TypeAhead(char16_t ch) {
        // Control characters are declined and go on to DefWindowProc, as does any character while
        // the list is empty. Other characters count as used even when no item matches.
        if (ch < u' ' || Count() == 0) return false;
        const char16_t want[2] = {ch, 0};
        // The search begins after the chosen item and wraps round, so typing the same letter
        // repeatedly walks through the items that start with it.
        const auto found = static_cast<int32_t>(SendMessage(list_, LB_FINDSTRING,
                                                            static_cast<WParam>(current_),
                                                            reinterpret_cast<LParam>(want)));
        if (found >= 0 && found != current_) {
            SetCurrent(found);
            Notify(CBN_SELCHANGE);
        }
        return true;
    }

    LResult SetText(const char16_t* text) {
        if (!text) text = u"";
        if (edit_) {
            // The box's own window text is set along with the edit's. The call bypasses the box's
            // handler, which would lead back here. The chosen index stays as it was, even if the
            // text matches an item.
            DefWindowProc(self_, WM_SETTEXT, 0, reinterpret_cast<LParam>(text));
            settingEdit_ = true;
            SetWindowText(edit_, text);
            settingEdit_ = false;
            return 1;
        }
        // A drop-down list shows items only: the text chooses the item it names.
        const auto found = static_cast<int32_t>(
            SendMessage(list_, LB_FINDSTRINGEXACT, static_cast<WParam>(-1), reinterpret_cast<LParam>(text)));
        // Text that names no item leaves the current choice in place.
        if (found < 0) return CB_ERR;
        SetCurrent(found);
        return 1;
    }

    // ---- The dropped list

    void Toggle() {
        // Closing by F4 or Alt with an arrow accepts the marked item, unlike a press outside the
        // list, which cancels.
        if (Simple()) return;
        if (dropped_)
            Close(Closing::kChosen);
        else
            Open();
    }

    void Open() {
        if (dropped_ || Simple() || !IsWindowEnabled(self_)) return;
        Notify(CBN_DROPDOWN);  // the parent may fill the list now
        // The parent's CBN_DROPDOWN handler may have destroyed or hidden the box, so its state is
        // checked again. The item height and count are read only after this, to include items the
        // handler added.
        if (!IsWindow(self_) || !IsWindowVisible(self_)) return;
        Rect box;
        GetWindowRect(self_, &box);
        const int32_t item = ListItemHeight();
        // The list gets what the asked height leaves below the field, and at least one row with
        // its border. A total of 122 and a 22 pixel box give 100.
        const int32_t wanted = std::max(item + 2, total_ - box.Height());
        int32_t height = wanted;
        if (!(style_ & CBS_NOINTEGRALHEIGHT)) {
            const int32_t room = std::max(1, (wanted - 2) / item);
            // The list shrinks to its items and never cuts a row. With 100 wanted and 16 pixel
            // rows there is room for 6: ten items give 98 pixels, three give 50, and an empty list
            // still shows one blank row of 18.
            height = std::clamp(Count(), 1, room) * item + 2;
        }
        const int32_t width = std::max(box.Width(), droppedWidth_);
        MonitorInfo monitor;
        if (!GetMonitorInfo(MonitorFromRect(box, MONITOR_DEFAULTTONEAREST), &monitor))
            monitor.work = GetWorkArea();
        const Rect& work = monitor.work;
        // Below the box, unless it does not fit there and there is more room above.
        int32_t top = box.bottom;
        const int32_t below = work.bottom - box.bottom;
        const int32_t above = box.top - work.top;
        // With a height of 98, 60 pixels below and 400 above, the list goes above at full height.
        // With only 40 above it stays below and is cut to three rows, 50 pixels.
        if (height > below && above > below) {
            height = std::min(height, WholeRows(above, item));
            top = box.top - height;
        } else {
            height = std::min(height, std::max(item + 2, WholeRows(below, item)));
        }
        // The inner maximum keeps the upper bound from falling below the lower one, which
        // std::clamp requires. A list wider than the work area is aligned with its left side.
        const int32_t left = std::clamp(box.left, work.left, std::max(work.left, work.right - width));
        SetWindowPos(list_, HWND_TOPMOST, left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        // The hidden list wasn't told of choices made while it was closed, and the last mouse
        // movement may have left another item marked.
        SendMessage(list_, LB_SETCURSEL, static_cast<WParam>(current_), 0);
        dropped_ = true;
        // From here the mouse messages come to the box even when the pointer is over the list, so
        // Press, Track and Release work with the box's client points and convert them through
        // ItemUnder.
        SetCapture(self_);
        InvalidateRect(self_, nullptr, false);
    }

    // The height of the whole rows (and the border) that fit in `room` pixels.
    static int32_t WholeRows(int32_t room, int32_t item) {
        // The 2 is the list's border, top and bottom. A room of 60 with 16 pixel items gives three
        // rows and a height of 50; a room too small for one row still returns the height of one.
        return std::max(1, (room - 2) / item) * item + 2;
    }

    // Takes the marked item only for kChosen; kCancelled leaves current_ alone, and kQuiet also
    // sends neither CBN_SELENDOK nor CBN_SELENDCANCEL. Whether the choice changed is worked out
    // first, because SetCurrent overwrites the value it is compared with. CBN_SELCHANGE goes last,
    // so the parent hears of the new choice after CBN_CLOSEUP, with the list already hidden.
    void Close(Closing how) {
        if (!dropped_) return;
        const auto chosen = static_cast<int32_t>(SendMessage(list_, LB_GETCURSEL, 0, 0));
        const bool changed = how == Closing::kChosen && chosen >= 0 && chosen != current_;
        if (changed) SetCurrent(chosen);
        // Cleared before the first notification, so that a handler that closes the list again, or
        // the capture change caused below, finds nothing left to close.
        dropped_ = false;
        if (how == Closing::kChosen) Notify(CBN_SELENDOK);
        if (how == Closing::kCancelled) Notify(CBN_SELENDCANCEL);
        ShowWindow(list_, SW_HIDE);
        pressOpened_ = false;
        // When the close was caused by another window taking the capture, that window must keep
        // it, so only the box's own capture is released.
        if (GetCapture() == self_) {
            releasing_ = true;
            ReleaseCapture();
            releasing_ = false;
        }
        InvalidateRect(self_, nullptr, false);
        Notify(CBN_CLOSEUP);
        if (changed) Notify(CBN_SELCHANGE);
    }

    // The list's item under a client point of the box, or -1 (`inList`: the point lies on the
    // list at all).
    int32_t ItemUnder(Point client, bool* inList) {
        Point p = client;
        // The point is relative to the box, because the box has the capture. It goes through
        // screen coordinates to reach the list's own.
        ClientToScreen(self_, &p);
        Rect window;
        GetWindowRect(list_, &window);
        *inList = window.Contains(p);
        ScreenToClient(list_, &p);
        Rect inside;
        GetClientRect(list_, &inside);
        // The list's border and scroll bar lie inside its window but outside its client area, so
        // there the result is -1 while inList is true.
        if (!inside.Contains(p)) return -1;
        const LResult hit = SendMessage(list_, LB_ITEMFROMPOINT, 0, MakeLParam(p.x, p.y));
        // LB_ITEMFROMPOINT puts the nearest item in the low word and a nonzero high word when the
        // point is on no item, such as the blank space under the last row.
        if (HiWord(static_cast<uintptr_t>(hit))) return -1;
        return static_cast<int32_t>(LoWord(static_cast<uintptr_t>(hit)));
    }

    void Press(Point p) {
        if (dropped_) {
            bool inList = false;
            ItemUnder(p, &inList);
            // A press in the list chooses on its release; anywhere else closes the list.
            if (!inList) Close(Closing::kCancelled);
            return;
        }
        if (Simple()) return;
        // Beside an edit only the button opens the list; a box without one opens from a press
        // anywhere on it.
        if (edit_ && !ButtonRect().Contains(p)) return;
        // Focus is taken before the list opens, because a focus change afterwards could cancel it
        // through FocusOut. For a box with an edit, WM_SETFOCUS passes the focus on to the edit.
        if (GetFocus() != self_ && !(edit_ && GetFocus() == edit_)) SetFocus(self_);
        Open();
        pressOpened_ = dropped_;
    }

    void Track(Point p) {
        bool inList = false;
        const int32_t index = ItemUnder(p, &inList);
        // Moves only the list's mark and leaves current_ and the field alone until the release.
        // Off the items, the last mark stays.
        if (index >= 0 && index != static_cast<int32_t>(SendMessage(list_, LB_GETCURSEL, 0, 0)))
            SendMessage(list_, LB_SETCURSEL, static_cast<WParam>(index), 0);
    }

    void Release(Point p) {
        if (!dropped_) return;
        bool inList = false;
        const int32_t index = ItemUnder(p, &inList);
        // The button can be pressed, the pointer dragged to an item and the choice made in a
        // single movement. A release that is not on an item leaves the list showing.
        if (index >= 0) {
            SendMessage(list_, LB_SETCURSEL, static_cast<WParam>(index), 0);
            Close(Closing::kChosen);
            return;
        }
        // The release of the press that opened the list leaves it open.
        pressOpened_ = false;
    }

    // ---- Keys and focus

    LResult DialogCode(const Msg* msg) const {
        LResult code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        // Enter and Esc are claimed only while the list shows. Otherwise they stay with the
        // dialog, for its default button and cancel.
        if (dropped_ && msg && msg->message == WM_KEYDOWN &&
            (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }

    // A key for the box (from the box or its edit); true when the box took it.
    bool Key(uint32_t vk) {
        switch (vk) {
            case VK_F4:
                // In the extended interface F4 is not a list key; Down opens a closed list
                // instead, while Up still steps through the items.
                if (extendedUi_) return false;
                Toggle();
                return true;
            case VK_RETURN:
                if (!dropped_) return false;
                Close(Closing::kChosen);
                return true;
            case VK_ESCAPE:
                if (!dropped_) return false;
                Close(Closing::kCancelled);
                return true;
            case VK_DOWN:
                if (!dropped_ && extendedUi_ && !Simple()) {
                    Open();
                    return true;
                }
                Step(1, false);
                return true;
            case VK_UP:
                Step(-1, false);
                return true;
            case VK_PRIOR:
                Step(-PageRows(), false);
                return true;
            case VK_NEXT:
                Step(PageRows(), false);
                return true;
            case VK_HOME:
            case VK_END:
                // The edit's own keys there.
                if (edit_) return false;
                Step(vk == VK_HOME ? -1 : 1, true);
                return true;
            default:
                return false;
        }
    }

    void FocusIn() {
        if (focused_) return;
        focused_ = true;
        InvalidateRect(self_, nullptr, false);
        Notify(CBN_SETFOCUS);
    }

    void FocusOut(HWnd to) {
        // Focus moving between the box, its edit and a simple box's list stays within the control,
        // so it must not send CBN_KILLFOCUS or close anything.
        if (to && (to == self_ || IsChild(self_, to))) return;
        if (!focused_) return;
        focused_ = false;
        // The list is cancelled before CBN_KILLFOCUS goes out, so the parent sees the closing
        // notifications first.
        if (dropped_) Close(Closing::kCancelled);
        InvalidateRect(self_, nullptr, false);
        Notify(CBN_KILLFOCUS);
    }

    // Stands in front of the edit's own procedure. Keys that the box takes never reach the edit;
    // the rest go on to it. For focus changes the edit runs first, so its own state is settled
    // when the parent is notified.
    static LResult EditProc(void* self, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
        auto* box = static_cast<ComboState*>(self);
        const Procedure previous = box->editProc_;
        switch (message) {
            case WM_KEYDOWN:
                if (box->Key(static_cast<uint32_t>(wParam))) return 0;
                break;
            case WM_SYSKEYDOWN:
                if ((wParam == VK_DOWN || wParam == VK_UP) && !box->Simple()) {
                    box->Toggle();
                    return 0;
                }
                break;
            case WM_GETDLGCODE:
                return CallWindowProc(previous, hwnd, message, wParam, lParam) |
                       box->DialogCode(reinterpret_cast<const Msg*>(lParam));
            case WM_SETFOCUS: {
                const LResult r = CallWindowProc(previous, hwnd, message, wParam, lParam);
                box->FocusIn();
                return r;
            }
            case WM_KILLFOCUS: {
                const LResult r = CallWindowProc(previous, hwnd, message, wParam, lParam);
                box->FocusOut(HWnd{static_cast<uint64_t>(wParam)});
                return r;
            }
            default:
                break;
        }
        return CallWindowProc(previous, hwnd, message, wParam, lParam);
    }

    void ChildCommand(HWnd child, uint32_t code) {
        if (child == edit_ && edit_) {
            if (settingEdit_) return;
            if (code == EN_CHANGE) Notify(CBN_EDITCHANGE);
            if (code == EN_UPDATE) Notify(CBN_EDITUPDATE);
            return;
        }
        // Only a simple box's list reports by command. Its new selection is copied to the edit
        // through SetCurrent before the parent is told.
        if (child == list_ && Simple()) {
            if (code == LBN_SELCHANGE) {
                const auto chosen = static_cast<int32_t>(SendMessage(list_, LB_GETCURSEL, 0, 0));
                if (chosen != current_) {
                    SetCurrent(chosen);
                    Notify(CBN_SELCHANGE);
                }
            } else if (code == LBN_DBLCLK) {
                Notify(CBN_DBLCLK);
            }
        }
    }

    // ---- The box's messages

    LResult ComboMessage(uint32_t message, WParam wParam, LParam lParam) {
        // Narrowing through a signed type lets a wParam of -1 arrive as -1, which several messages
        // use for none or for the field.
        const auto index = static_cast<int32_t>(static_cast<intptr_t>(wParam));
        switch (message) {
            case CB_ADDSTRING:
            case CB_INSERTSTRING: {
                const LResult at =
                    message == CB_ADDSTRING
                        ? SendMessage(list_, LB_ADDSTRING, 0, lParam)
                        : SendMessage(list_, LB_INSERTSTRING, wParam, lParam);
                // The choice follows its item, not its position. With item 2 chosen, an insertion
                // at 1 or at 2 pushes it to 3, while one at 3 leaves it alone. In a sorted list
                // the position returned by the list is the one that counts.
                if (at >= 0 && current_ >= 0 && at <= current_) ++current_;
                return at;
            }
            case CB_DELETESTRING: {
                const LResult left = SendMessage(list_, LB_DELETESTRING, wParam, 0);
                if (left < 0) return CB_ERR;
                // Deleting the chosen item clears the field. Deleting item 1 while item 3 is
                // chosen moves the index to 2, with the same text still shown.
                if (index == current_)
                    SetCurrent(-1);
                else if (index < current_)
                    --current_;
                return left;
            }
            case CB_RESETCONTENT:
                SendMessage(list_, LB_RESETCONTENT, 0, 0);
                SetCurrent(-1);
                return CB_OKAY;
            case CB_GETCOUNT:
                return Count();
            case CB_GETCURSEL:
                return current_;
            case CB_SETCURSEL:
                if (index < 0 || index >= Count()) {
                    // An index of -1 is the usual way to clear the choice, so CB_ERR is returned
                    // after the field has been emptied and does not mean that nothing happened.
                    SetCurrent(-1);
                    return CB_ERR;
                }
                SetCurrent(index);
                return index;
            case CB_GETLBTEXT:
                return SendMessage(list_, LB_GETTEXT, wParam, lParam);
            case CB_GETLBTEXTLEN:
                return SendMessage(list_, LB_GETTEXTLEN, wParam, 0);
            case CB_GETITEMDATA:
                return SendMessage(list_, LB_GETITEMDATA, wParam, 0);
            case CB_SETITEMDATA:
                return SendMessage(list_, LB_SETITEMDATA, wParam, lParam);
            case CB_FINDSTRING:
                return SendMessage(list_, LB_FINDSTRING, wParam, lParam);
            case CB_FINDSTRINGEXACT:
                return SendMessage(list_, LB_FINDSTRINGEXACT, wParam, lParam);
            case CB_SELECTSTRING: {
                const LResult found = SendMessage(list_, LB_FINDSTRING, wParam, lParam);
                if (found >= 0) SetCurrent(static_cast<int32_t>(found));
                return found;
            }
            case CB_GETTOPINDEX:
                return SendMessage(list_, LB_GETTOPINDEX, 0, 0);
            case CB_SETTOPINDEX:
                return SendMessage(list_, LB_SETTOPINDEX, wParam, 0);
            case CB_SHOWDROPDOWN:
                if (wParam)
                    Open();
                else
                    Close(Closing::kQuiet);
                return 1;
            case CB_GETDROPPEDSTATE:
                return dropped_ ? 1 : 0;
            case CB_GETDROPPEDCONTROLRECT: {
                auto* out = reinterpret_cast<Rect*>(lParam);
                if (!out) return CB_ERR;
                Rect box;
                GetWindowRect(self_, &box);
                *out = Rect::FromSize(box.left, box.top, std::max(box.Width(), droppedWidth_),
                                      Simple() ? box.Height() : std::max(box.Height(), total_));
                return 1;
            }
            case CB_GETITEMHEIGHT:
                // Index -1 means the field; any other index gives the height shared by the list's
                // rows.
                return index == -1 ? fieldItemHeight_ : ListItemHeight();
            case CB_SETITEMHEIGHT: {
                const auto height = static_cast<int32_t>(static_cast<intptr_t>(lParam));
                if (height <= 0 || height > 255) return CB_ERR;
                if (index == -1) {
                    fieldItemHeight_ = height;
                    KeepFieldHeight();
                    Layout();
                    InvalidateRect(self_, nullptr, false);
                    return CB_OKAY;
                }
                return SendMessage(list_, LB_SETITEMHEIGHT, 0, height);
            }
            case CB_SETEXTENDEDUI:
                extendedUi_ = wParam != 0;
                return CB_OKAY;
            case CB_GETEXTENDEDUI:
                return extendedUi_ ? 1 : 0;
            case CB_GETDROPPEDWIDTH:
            case CB_SETDROPPEDWIDTH: {
                if (message == CB_SETDROPPEDWIDTH) {
                    if (index < 0) return CB_ERR;
                    // This is a minimum: the list is never narrower than the box, so 0 goes back
                    // to the box's width. A list already showing keeps its width until it is next
                    // opened.
                    droppedWidth_ = index;
                }
                Rect box;
                GetWindowRect(self_, &box);
                return std::max(box.Width(), droppedWidth_);
            }
            case CB_LIMITTEXT:
                if (!edit_) return CB_ERR;
                SendMessage(edit_, EM_LIMITTEXT, wParam, 0);
                return 1;
            case CB_GETEDITSEL:
                if (!edit_) return CB_ERR;
                return SendMessage(edit_, EM_GETSEL, wParam, lParam);
            case CB_SETEDITSEL:
                if (!edit_) return CB_ERR;
                SendMessage(edit_, EM_SETSEL,
                            static_cast<WParam>(static_cast<int16_t>(LoWord(static_cast<uintptr_t>(lParam)))),
                            static_cast<int16_t>(HiWord(static_cast<uintptr_t>(lParam))));
                return 1;
            default:
                return CB_ERR;
        }
    }

    // ---- Painting

    void Paint(HDc hdc) {
        Rect client;
        GetClientRect(self_, &client);
        const bool enabled = IsWindowEnabled(self_);
        const HBrush back = enabled
                                ? ControlColours(self_, hdc, WM_CTLCOLORLISTBOX, COLOR_WINDOWTEXT,
                                                 COLOR_WINDOW)
                                : ControlColours(self_, hdc, WM_CTLCOLORSTATIC, COLOR_GRAYTEXT,
                                                 COLOR_BTNFACE);
        if (Simple()) {
            // The edit and the list paint themselves, so the box has only its background to fill.
            FillRect(hdc, client, back);
            return;
        }
        if (OwnEdge()) {
            Rect edge = client;
            DrawEdge(hdc, &edge, EDGE_SUNKEN, BF_RECT);
        }
        const Rect field = FieldRect();
        FillRect(hdc, field, back);
        DrawFrameControl(hdc, ButtonRect(), DFC_SCROLL,
                         DFCS_SCROLLCOMBOBOX | (dropped_ ? DFCS_PUSHED : 0) |
                             (enabled ? 0 : DFCS_INACTIVE));
        if (edit_) return;
        const Rect item{field.left + 1, field.top + 1, field.right - 1, field.bottom - 1};
        const HFont oldFont = SelectObject(hdc, ControlFont(font_));
        SetBkMode(hdc, TRANSPARENT);
        // While the list is open it shows the marked item itself, so the field drops its highlight
        // until the list closes.
        const bool highlight = focused_ && !dropped_ && enabled;
        if (highlight) {
            FillRect(hdc, item, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        }
        if (current_ >= 0) {
            Rect text{item.left + 2, item.top, item.right - 1, item.bottom};
            DrawText(hdc, ItemText(current_), &text,
                     DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        if (highlight) DrawFocusRect(hdc, item);
        // The old font goes back so that the device context doesn't keep the box's font selected
        // after painting.
        SelectObject(hdc, oldFont);
    }

    std::u16string createText_;  // the window text given at creation, until the edit has it
    HWnd self_;
    HWnd list_;
    // Stays empty for CBS_DROPDOWNLIST; the other methods test it to tell whether the field is an
    // edit or painted by the box.
    HWnd edit_;
    Procedure editProc_;
    uint32_t style_ = 0;
    uint32_t exStyle_ = 0;
    HFont font_;
    // The chosen item, or -1 for none. It is kept apart from the list's own selection, which
    // follows the mouse while the list is open and counts only once accepted.
    int32_t current_ = -1;
    int32_t fieldItemHeight_ = 16;
    int32_t total_ = 0;  // the height asked for: the field and the dropped list
    int32_t droppedWidth_ = 0;
    bool dropped_ = false;
    bool focused_ = false;
    bool extendedUi_ = false;
    bool sizing_ = false;       // the box sets its own height
    bool releasing_ = false;    // the box lets the capture go itself
    bool pressOpened_ = false;  // the press that opened the list is still held
    bool settingEdit_ = false;  // the box sets its edit's text: no CBN_EDITCHANGE
};

}  // namespace

}  // namespace vexil::ui::controls

namespace vexil::ui {

bool RegisterComboBoxClass() {
    // CS_DBLCLKS makes the second of two quick presses arrive as WM_LBUTTONDBLCLK, which Handle
    // treats like any other press.
    return controls::RegisterControlClass(
        WC_COMBOBOX, Procedure{&controls::ControlProc<controls::ComboState>, nullptr}, CS_DBLCLKS);
}

void SetComboBoxDropDownRows(HWnd combo, int rows) {
    if (!combo || rows < 0) return;
    Rect r;
    if (!GetWindowRect(combo, &r)) return;
    // Index 0 asks for the height of a list row; -1 would give the field's.
    const LResult item = SendMessage(combo, CB_GETITEMHEIGHT, 0, 0);
    if (item <= 0) return;
    Point at{r.left, r.top};
    if (const HWnd parent = GetParent(combo);
        parent && (GetWindowLong(combo, GWL_STYLE) & static_cast<intptr_t>(WS_CHILD)))
        ScreenToClient(parent, &at);
    // For a 22 pixel box, five rows of 16 give 22 + 80 + 2 = 104. WM_WINDOWPOSCHANGING records
    // that as total_ and cuts the window back to 22, and Open then has 82 pixels, exactly five
    // rows and the border. The caps and the 64 bit arithmetic keep large row counts from
    // overflowing.
    const int64_t height = r.Height() + static_cast<int64_t>(std::min(rows, 10000)) * item + 2;
    MoveWindow(combo, at.x, at.y, r.Width(), static_cast<int32_t>(std::min<int64_t>(height, 1 << 20)),
               true);
}

}  // namespace vexil::ui
