// The button control: push buttons (the default one framed), check boxes (two- and three-state,
// automatic or not), radio buttons (automatic ones keep one checked in their group), group
// boxes and owner-drawn buttons; flat (BS_FLAT) and push-like looks. A click (pressed and
// released over it) or Space gives BN_CLICKED to the parent; the background comes from
// WM_CTLCOLORBTN.
//
// A radio button's group is the run of siblings in creation order that starts at the window with
// WS_GROUP at or before it and ends before the next one with WS_GROUP (children are created on
// top of the z-order, so creation order runs from the bottom sibling up).
#include "core/strings.h"
#include "ui/controls/controlimpl.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"

namespace vexil::ui::controls {

namespace {

// Turns window messages into a few state flags and draws the button from those flags and the
// window's style. The style is read anew for each message, so a changed type counts from the next
// one. Mouse, Space and BM_CLICK all end in Click, which updates an automatic button's check
// before it tells the parent. SetPushed alone changes the pressed look, and repaints when it
// differs. Radio buttons of a group share no state and reach each other through BM_SETCHECK.
constexpr int32_t kBoxSize = 13;  // a check box's or radio button's box
constexpr int32_t kBoxGap = 4;    // between the box and the text

uint32_t TypeOf(uint32_t style) {
    // The type is a number in the low style bits and not a set of flags, so it is masked out and
    // compared whole.
    return style & BS_TYPEMASK;
}
bool IsCheckType(uint32_t type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE;
}
bool IsRadioType(uint32_t type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}
uint32_t StyleOf(HWnd hwnd) {
    return static_cast<uint32_t>(GetWindowLong(hwnd, GWL_STYLE));
}

// The sibling created after `hwnd` (above it in the z-order) and the one before.
HWnd NextInCreationOrder(HWnd hwnd) {
    return GetWindow(hwnd, GW_HWNDPREV);
}
HWnd PreviousInCreationOrder(HWnd hwnd) {
    return GetWindow(hwnd, GW_HWNDNEXT);
}

class ButtonState final : public ControlState {
public:
    LResult Handle(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) override {
        LResult common = 0;
        // Messages taken by the shared control code end here with its result; font_ is handed over
        // so that it can be updated there.
        if (HandleCommonMessage(hwnd, message, wParam, lParam, &font_, &common)) return common;
        const uint32_t style = StyleOf(hwnd);
        const uint32_t type = TypeOf(style);
        switch (message) {
            case WM_PAINT:
                PaintControl(hwnd, [&](HDc hdc, const Rect&) { Paint(hwnd, hdc, style); });
                return 0;
            case WM_GETDLGCODE:
                if (type == BS_GROUPBOX) return DLGC_STATIC;
                if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
                // An owner-drawn button answers as an ordinary push button; check boxes fall
                // through to the plain DLGC_BUTTON below.
                if (type == BS_PUSHBUTTON || type == BS_OWNERDRAW)
                    return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
                if (IsRadioType(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
                return DLGC_BUTTON;
            case WM_NCHITTEST:
                // A group box surrounds other controls, so mouse input has to pass through it to
                // the windows beneath.
                if (type == BS_GROUPBOX) return HTTRANSPARENT;
                break;
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
                if (type == BS_GROUPBOX) return 0;
                // With BS_NOTIFY the second press of a double click only sends BN_DBLCLK. Without
                // it that press counts like a first one, so two quick clicks on an automatic check
                // box toggle it twice.
                if (message == WM_LBUTTONDBLCLK && (style & BS_NOTIFY)) {
                    NotifyParent(hwnd, BN_DBLCLK);
                    return 0;
                }
                SetFocus(hwnd);
                SetCapture(hwnd);
                // This marks the press as the mouse's own; the move, release and capture cases do
                // nothing to the button without it.
                mouseDown_ = true;
                SetPushed(hwnd, true);
                return 0;
            case WM_MOUSEMOVE:
                // The capture keeps moves coming from outside the button: dragging off lifts it,
                // dragging back presses it again, and the press itself lasts until release.
                if (mouseDown_) SetPushed(hwnd, Inside(hwnd, lParam));
                return 0;
            case WM_LBUTTONUP:
                if (mouseDown_) {
                    // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise be
                    // taken for a press cut short.
                    mouseDown_ = false;
                    const bool inside = Inside(hwnd, lParam);
                    SetPushed(hwnd, false);
                    ReleaseCapture();
                    // Click comes last because the parent's handler may do anything, even destroy
                    // the button; no member is used after it.
                    if (inside) Click(hwnd);
                }
                return 0;
            case WM_CAPTURECHANGED:
                // The capture went elsewhere in mid-press, so the press ends without a click.
                if (mouseDown_) {
                    mouseDown_ = false;
                    SetPushed(hwnd, false);
                }
                return 0;
            case WM_KEYDOWN:
                if (wParam == VK_SPACE && type != BS_GROUPBOX) {
                    // Held down, the key repeats: the first press counts.
                    if (!(static_cast<uint32_t>(lParam) & (1u << 30))) {
                        spaceDown_ = true;
                        SetPushed(hwnd, true);
                    }
                    // Repeats are taken as well, so they do not reach DefWindowProc.
                    return 0;
                }
                break;
            case WM_KEYUP:
                if (wParam == VK_SPACE && spaceDown_) {
                    spaceDown_ = false;
                    // Read before SetPushed clears it. If the button was lifted while Space was
                    // held, for instance by BM_SETSTATE with 0, the release is no click.
                    const bool wasPushed = pushed_;
                    SetPushed(hwnd, false);
                    if (wasPushed) Click(hwnd);
                    return 0;
                }
                break;
            case WM_CHAR:
                if (wParam == u' ') return 0;  // Space is the key's own
                break;
            case WM_SETFOCUS:
                focused_ = true;
                InvalidateRect(hwnd, nullptr, false);
                if (style & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
                return 0;
            case WM_KILLFOCUS:
                focused_ = false;
                // Forgetting the key here means that a Space released after the focus has moved
                // away and back does not click.
                spaceDown_ = false;
                // A mouse press survives the loss of focus, since its release or a capture change
                // will end it.
                if (pushed_ && !mouseDown_) SetPushed(hwnd, false);
                InvalidateRect(hwnd, nullptr, false);
                if (style & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
                return 0;
            case BM_GETCHECK:
                // check_ outlives a BM_SETSTYLE to a type without a check, so such types answer
                // unchecked whatever it holds.
                return IsCheckType(type) || IsRadioType(type) ? check_ : BST_UNCHECKED;
            // Changes this button alone: no BN_CLICKED is sent and the rest of the group is left
            // as it is. UncheckGroup relies on that, as it sends this message to the siblings.
            case BM_SETCHECK: {
                if (!IsCheckType(type) && !IsRadioType(type)) return 0;
                uint32_t value = static_cast<uint32_t>(wParam);
                if (value > BST_INDETERMINATE) return 0;
                // Types with two states take the third as checked.
                if (value == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
                    value = BST_CHECKED;
                if (value != check_) {
                    check_ = value;
                    InvalidateRect(hwnd, nullptr, false);
                }
                return 0;
            }
            case BM_GETSTATE:
                return static_cast<LResult>(check_ | (pushed_ ? BST_PUSHED : 0) |
                                            (focused_ ? BST_FOCUS : 0));
            case BM_SETSTATE:
                // Changes the look only; setting it back to 0 causes no click.
                SetPushed(hwnd, wParam != 0);
                return 0;
            case BM_SETSTYLE:
                // The low 16 bits hold the button styles and are replaced, while the window styles
                // above them stay: 0x50010000 with wParam 1 becomes 0x50010001.
                SetWindowLong(hwnd, GWL_STYLE,
                              static_cast<intptr_t>((style & ~0xFFFFu) | (wParam & 0xFFFF)));
                if (lParam) InvalidateRect(hwnd, nullptr, true);
                return 0;
            case BM_CLICK:
                // Clicks at once, without the pressed look, the focus or the capture.
                if (type != BS_GROUPBOX && IsWindowEnabled(hwnd)) Click(hwnd);
                return 0;
            default:
                break;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

private:
    static bool Inside(HWnd hwnd, LParam lParam) {
        Rect client;
        GetClientRect(hwnd, &client);
        return client.Contains(PointFromParam(lParam));
    }

    void SetPushed(HWnd hwnd, bool pushed) {
        // Mouse moves that stay on one side of the edge end here and cause no repaint.
        if (pushed == pushed_) return;
        pushed_ = pushed;
        InvalidateRect(hwnd, nullptr, false);
    }

    // What a click does: an automatic box or radio button changes its check, then BN_CLICKED.
    void Click(HWnd hwnd) {
        const uint32_t type = TypeOf(StyleOf(hwnd));
        if (type == BS_AUTOCHECKBOX) {
            check_ = check_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            InvalidateRect(hwnd, nullptr, false);
        } else if (type == BS_AUTO3STATE) {
            // Goes from unchecked (0) to checked (1) to indeterminate (2) and back to 0.
            check_ = (check_ + 1) % 3;
            InvalidateRect(hwnd, nullptr, false);
        } else if (type == BS_AUTORADIOBUTTON) {
            if (check_ != BST_CHECKED) {
                check_ = BST_CHECKED;
                InvalidateRect(hwnd, nullptr, false);
            }
            // Runs even if this button was checked already, because BM_SETCHECK may have left a
            // second one in the group checked.
            UncheckGroup(hwnd);
        }
        // Sent after the change, so a parent that asks with BM_GETCHECK sees the new state. For
        // types that are not automatic this is all a click does.
        NotifyParent(hwnd, BN_CLICKED);
    }

    // Walks back to the group's first window, then forward through the run. With A (WS_GROUP), B,
    // C and D (WS_GROUP), a click on C goes back to A, visits A, B and C and stops at D. Without
    // any WS_GROUP before it, the group starts at the first sibling.
    static void UncheckGroup(HWnd hwnd) {
        HWnd first = hwnd;
        while (!(StyleOf(first) & WS_GROUP)) {
            const HWnd before = PreviousInCreationOrder(first);
            if (!before) break;
            first = before;
        }
        for (HWnd w = first; w; w = NextInCreationOrder(w)) {
            // The first window usually has WS_GROUP itself, so it must not end the run.
            if (w != first && (StyleOf(w) & WS_GROUP)) break;
            // The class is checked before the type, because the low style bits mean something else
            // in other classes. Other controls are skipped but do not end the group.
            if (w == hwnd || marvane::StrCompareNoCase(GetClassName(w).c_str(), WC_BUTTON) != 0) continue;
            if (TypeOf(StyleOf(w)) == BS_AUTORADIOBUTTON) SendMessage(w, BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
    void Paint(HWnd hwnd, HDc hdc, uint32_t style) {
        Rect client;
        GetClientRect(hwnd, &client);
        const uint32_t type = TypeOf(style);
        const bool enabled = IsWindowEnabled(hwnd);
        if (type == BS_OWNERDRAW) {
            // The parent draws all of it, background included, so this returns before any font or
            // colour is set.
            SendDrawItem(hwnd, ODT_BUTTON, 0,
                         (pushed_ ? ODS_SELECTED : 0) | (focused_ ? ODS_FOCUS : 0) |
                             (enabled ? 0 : ODS_DISABLED),
                         hdc, client);
            return;
        }
        const HBrush brush =
            ControlColours(hwnd, hdc, WM_CTLCOLORBTN, COLOR_BTNTEXT, COLOR_BTNFACE);
        FillRect(hdc, client, brush);
        const HFont oldFont = SelectObject(hdc, ControlFont(font_));
        SetBkMode(hdc, TRANSPARENT);
        const std::u16string text = ControlText(hwnd);
        const uint32_t flat = (style & BS_FLAT) ? DFCS_FLAT : 0;
        const uint32_t inactive = enabled ? 0 : DFCS_INACTIVE;
        if (type == BS_GROUPBOX) {
            TextMetric tm;
            GetTextMetrics(hdc, &tm);
            // The frame's top edge runs through the middle of the caption: with text 16 high it
            // lies 8 below the client's top.
            Rect frame{client.left, client.top + tm.height / 2, client.right, client.bottom};
            if (flat)
                FrameRect(hdc, frame, GetSysColorBrush(COLOR_WINDOWFRAME));
            else
                DrawEdge(hdc, &frame, EDGE_ETCHED, BF_RECT);
            if (!text.empty()) {
                Rect label{client.left + 8, client.top, client.right - 8, client.top + tm.height};
                Rect need = label;
                DrawText(hdc, text, &need, DT_SINGLELINE | DT_CALCRECT);
                // The caption's box shrinks to its text: in a client 200 wide the label spans 8 to
                // 192, and text 50 wide ends it at 60.
                label.right = std::min(label.right, need.right + 2);
                // Filling behind the caption, from 2 pixels left of it, breaks the frame line; it
                // has to come after the frame and before the text.
                FillRect(hdc, Rect{label.left - 2, label.top, label.right, label.bottom}, brush);
                DrawLabel(hdc, text, label, DT_SINGLELINE | DT_LEFT | DT_TOP, enabled);
            }
        } else if (IsCheckType(type) || IsRadioType(type)) {
            if (style & BS_PUSHLIKE) {
                // A push-like box stays down for as long as it is checked or indeterminate.
                PaintPush(hdc, client, text, style, check_ != BST_UNCHECKED || pushed_,
                          flat | inactive, enabled);
            } else {
                const bool leftText = (style & BS_LEFTTEXT) != 0;
                const int32_t boxTop = VerticalPlace(style, client, kBoxSize);
                const int32_t boxLeft = leftText ? client.right - kBoxSize : client.left;
                uint32_t state = (IsRadioType(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK) |
                                 flat | inactive | (pushed_ ? DFCS_PUSHED : 0);
                if (check_ == BST_CHECKED) state |= DFCS_CHECKED;
                if (check_ == BST_INDETERMINATE) state |= DFCS_BUTTON3STATE | DFCS_CHECKED;
                DrawFrameControl(hdc, Rect::FromSize(boxLeft, boxTop, kBoxSize, kBoxSize),
                                 DFC_BUTTON, state);
                // In a client 100 wide the text starts at 17, after the box (13) and the gap (4).
                // With BS_LEFTTEXT the box starts at 87 and the text ends at 83.
                Rect label = leftText ? Rect{client.left, client.top, boxLeft - kBoxGap, client.bottom}
                                      : Rect{boxLeft + kBoxSize + kBoxGap, client.top,
                                             client.right, client.bottom};
                uint32_t format = HorizontalFormat(style, DT_LEFT) | VerticalFormat(style);
                if (!(style & BS_MULTILINE)) format |= DT_SINGLELINE;
                const Rect drawn = DrawLabel(hdc, text, label, format, enabled);
                if (focused_ && !text.empty()) {
                    // One pixel wider than the text on each side, then cut to the client so that
                    // it does not leave the control.
                    const Rect focus{drawn.left - 1, drawn.top, drawn.right + 1, drawn.bottom};
                    DrawFocusRect(hdc, focus.Intersect(client));
                }
            }
        } else {
            PaintPush(hdc, client, text, style, pushed_, flat | inactive, enabled);
        }
        // The old font goes back because the device context is the caller's.
        SelectObject(hdc, oldFont);
    }

    void PaintPush(HDc hdc, Rect face, const std::u16string& text, uint32_t style, bool down,
                   uint32_t extra, bool enabled) {
        if (TypeOf(style) == BS_DEFPUSHBUTTON) {
            // The default button is framed in the window frame's colour.
            FrameRect(hdc, face, GetSysColorBrush(COLOR_WINDOWFRAME));
            // The face shrinks by the frame's pixel so that it does not cover the frame; label and
            // focus rectangle follow from the smaller face.
            face = Rect{face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
        }
        DrawFrameControl(hdc, face, DFC_BUTTON, DFCS_BUTTONPUSH | extra | (down ? DFCS_PUSHED : 0));
        Rect label{face.left + 4, face.top + 2, face.right - 4, face.bottom - 2};
        // The text moves with the pressed face; the focus rectangle stays where it was.
        if (down) label = label.Offset(1, 1);
        uint32_t format = HorizontalFormat(style, DT_CENTER) | VerticalFormat(style);
        if (!(style & BS_MULTILINE)) format |= DT_SINGLELINE;
        DrawLabel(hdc, text, label, format, enabled);
        if (focused_) {
            const Rect focus{face.left + 3, face.top + 3, face.right - 3, face.bottom - 3};
            // A face 6 pixels wide or high, or less, leaves no room for the rectangle.
            if (!focus.IsEmpty()) DrawFocusRect(hdc, focus);
        }
    }

    // Draws the text placed in `box` by `format` (grey and embossed when disabled); returns
    // where it went.
    static Rect DrawLabel(HDc hdc, const std::u16string& text, const Rect& box, uint32_t format,
                          bool enabled) {
        if (text.empty()) return Rect{box.left, box.top, box.left, box.top};
        Rect need = box;
        // Measures from the top left with the alignment flags removed, since the placing is worked
        // out below from the size found.
        DrawText(hdc, text, &need, (format & ~(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM)) |
                                       DT_CALCRECT | (format & DT_SINGLELINE ? 0 : DT_WORDBREAK));
        // Text larger than its box is held to the box, so the offsets below cannot become
        // negative.
        const int32_t w = std::min(need.Width(), box.Width());
        const int32_t h = std::min(need.Height(), box.Height());
        int32_t x = box.left, y = box.top;
        // Text 40 wide in a box 100 wide is moved right by 30.
        if ((format & DT_CENTER) == DT_CENTER && !(format & DT_RIGHT))
            x += (box.Width() - w) / 2;
        else if (format & DT_RIGHT)
            x = box.right - w;
        if (format & DT_VCENTER)
            y += (box.Height() - h) / 2;
        else if (format & DT_BOTTOM)
            y = box.bottom - h;
        Rect placed = Rect::FromSize(x, y, w, h);
        // The alignment is already in `placed`, so the text is drawn from its top left. Several
        // lines are thus centred as one block, each starting at the same left edge.
        const uint32_t drawFormat =
            (format & DT_SINGLELINE ? DT_SINGLELINE : DT_WORDBREAK) | DT_LEFT | DT_TOP;
        if (!enabled) {
            // The disabled look: the text in the highlight colour a pixel down and right, the
            // shadow colour over it.
            const ColorRef old = SetTextColor(hdc, GetSysColor(COLOR_BTNHIGHLIGHT));
            Rect shadow = placed.Offset(1, 1);
            DrawText(hdc, text, &shadow, drawFormat);
            SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
            DrawText(hdc, text, &placed, drawFormat);
            SetTextColor(hdc, old);
        } else {
            DrawText(hdc, text, &placed, drawFormat);
        }
        return placed;
    }

    static uint32_t HorizontalFormat(uint32_t style, uint32_t fallback) {
        // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask as well as a value;
        // with neither bit set the caller's default applies.
        switch (style & BS_CENTER) {
            case BS_LEFT:
                return DT_LEFT;
            case BS_RIGHT:
                return DT_RIGHT;
            case BS_CENTER:
                return DT_CENTER;
            default:
                return fallback;
        }
    }
    static uint32_t VerticalFormat(uint32_t style) {
        // BS_VCENTER likewise is BS_TOP and BS_BOTTOM together.
        switch (style & BS_VCENTER) {
            case BS_TOP:
                return DT_TOP;
            case BS_BOTTOM:
                return DT_BOTTOM;
            default:
                return DT_VCENTER;  // BS_VCENTER and nothing both centre
        }
    }
    static int32_t VerticalPlace(uint32_t style, const Rect& client, int32_t size) {
        switch (style & BS_VCENTER) {
            case BS_TOP:
                return client.top;
            case BS_BOTTOM:
                return client.bottom - size;
            default:
                // A box of 13 in a client 20 high starts 3 below its top, as the half pixel is
                // dropped.
                return client.top + (client.Height() - size) / 2;
        }
    }

    HFont font_;
    // One of BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE (0 to 2), which the step in Click
    // counts on.
    uint32_t check_ = BST_UNCHECKED;
    // The look alone; it can be false while mouseDown_ or spaceDown_ is still true.
    bool pushed_ = false;
    bool focused_ = false;
    bool mouseDown_ = false;
    bool spaceDown_ = false;
};

}  // namespace

bool RegisterButtonClass() {
    // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and BN_DBLCLK would never be
    // sent.
    return RegisterControlClass(WC_BUTTON, Procedure{&ControlProc<ButtonState>, nullptr},
                                CS_DBLCLKS);
}

}  // namespace vexil::ui::controls
