// The window system's basic types and its message numbers. Messages keep the numbers and the
// meaning of their parameters that the desktop code is written against (WM_USER + 1001 is 2025
// everywhere), behind our own types: a window handle that carries a generation, points and
// rectangles in logical pixels (1/96 inch), and the message record a queue hands out.
//
// Coordinates packed into an lParam are signed 16-bit halves (x low, y high); positions in
// mouse messages are client coordinates of the receiving window, in WM_MOUSEWHEEL,
// WM_CONTEXTMENU and the non-client mouse messages screen coordinates.
#pragma once

#include <cstdint>

namespace vexil::ui {

using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

// A window handle: the window's slot in the low 32 bits, the slot's generation in the high 32.
// A handle whose window is gone never names another window: the slot's next window has another
// generation, and every call with the old handle fails as for no window. The null handle is 0.
struct HWnd {
    uint64_t value = 0;

    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(HWnd, HWnd) = default;
    // The handle as a message parameter (WM_SETFOCUS and WM_KILLFOCUS carry the other window).
    constexpr WParam AsParam() const { return static_cast<WParam>(value); }
    static constexpr HWnd FromParam(uintptr_t param) { return HWnd{static_cast<uint64_t>(param)}; }
};

// A cursor: a system cursor's number (IDC_ARROW ...) or one a later layer registers; 0: none.
using HCursor = uint32_t;

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend constexpr bool operator==(Point, Point) = default;
};

struct Size {
    int32_t cx = 0;
    int32_t cy = 0;
    friend constexpr bool operator==(Size, Size) = default;
};

// A rectangle whose right and bottom edges lie outside it.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    static constexpr Rect FromSize(int32_t x, int32_t y, int32_t cx, int32_t cy) {
        return Rect{x, y, x + cx, y + cy};
    }
    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    constexpr bool Contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    constexpr Rect Offset(int32_t dx, int32_t dy) const {
        return Rect{left + dx, top + dy, right + dx, bottom + dy};
    }
    // The common part; an empty rectangle (all zero) when there is none.
    constexpr Rect Intersect(const Rect& o) const {
        Rect r{left > o.left ? left : o.left, top > o.top ? top : o.top,
               right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom};
        return r.IsEmpty() ? Rect{} : r;
    }
    // The smallest rectangle holding both (an empty one counts as nothing).
    constexpr Rect Union(const Rect& o) const {
        if (IsEmpty()) return o;
        if (o.IsEmpty()) return *this;
        return Rect{left < o.left ? left : o.left, top < o.top ? top : o.top,
                    right > o.right ? right : o.right, bottom > o.bottom ? bottom : o.bottom};
    }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// What a posted message may own: freed after the message is dispatched, or when the message is
// dropped (its window is gone, its thread ends, the queue refuses it, it is retrieved and not
// dispatched before the thread's next retrieval). The message's lParam points to it.
class MessagePayload {
public:
    virtual ~MessagePayload() = default;
};

// A message as the queues hand it out.
struct Msg {
    HWnd hwnd;
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    uint32_t time = 0;                  // the clock's milliseconds when it was posted or injected
    Point pt;                           // the cursor position then, in screen coordinates
    MessagePayload* payload = nullptr;  // the posted payload (lParam), owned by the queue
};

// ---- Parameter packing
constexpr LParam MakeLParam(int32_t low, int32_t high) {
    return static_cast<LParam>(static_cast<uint32_t>((static_cast<uint32_t>(low) & 0xFFFF) |
                                                     (static_cast<uint32_t>(high) << 16)));
}
constexpr WParam MakeWParam(int32_t low, int32_t high) {
    return static_cast<WParam>(static_cast<uint32_t>(MakeLParam(low, high)));
}
constexpr uint32_t LoWord(uintptr_t v) {
    return static_cast<uint32_t>(v & 0xFFFF);
}
constexpr uint32_t HiWord(uintptr_t v) {
    return static_cast<uint32_t>((v >> 16) & 0xFFFF);
}
// The signed halves of a packed position.
constexpr int32_t XFromParam(intptr_t v) {
    return static_cast<int16_t>(v & 0xFFFF);
}
constexpr int32_t YFromParam(intptr_t v) {
    return static_cast<int16_t>((v >> 16) & 0xFFFF);
}
constexpr Point PointFromParam(intptr_t v) {
    return Point{XFromParam(v), YFromParam(v)};
}
constexpr LParam PointToParam(Point p) {
    return MakeLParam(p.x, p.y);
}
// The wheel rotation of WM_MOUSEWHEEL and WM_MOUSEHWHEEL (signed, WHEEL_DELTA per notch).
constexpr int32_t WheelDeltaFromParam(WParam w) {
    return static_cast<int16_t>((w >> 16) & 0xFFFF);
}
constexpr int32_t WHEEL_DELTA = 120;

// ---- Message numbers
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_MOVE = 0x0003;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_SETFOCUS = 0x0007;
constexpr uint32_t WM_KILLFOCUS = 0x0008;
constexpr uint32_t WM_ENABLE = 0x000A;
constexpr uint32_t WM_SETREDRAW = 0x000B;
constexpr uint32_t WM_SETTEXT = 0x000C;  // lParam: const char16_t*, NUL-terminated
constexpr uint32_t WM_GETTEXT = 0x000D;  // wParam: room in units with the NUL; lParam: char16_t*
constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;  // wParam: the cairo_t* of the paint
constexpr uint32_t WM_SYSCOLORCHANGE = 0x0015;
constexpr uint32_t WM_SHOWWINDOW = 0x0018;
constexpr uint32_t WM_WININICHANGE = 0x001A;  // wParam: the SPI_ setting that changed
constexpr uint32_t WM_SETTINGCHANGE = WM_WININICHANGE;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_CANCELMODE = 0x001F;
constexpr uint32_t WM_SETCURSOR =
    0x0020;  // wParam: the window under the cursor; lParam: hit, message
constexpr uint32_t WM_MOUSEACTIVATE = 0x0021;
constexpr uint32_t WM_GETMINMAXINFO = 0x0024;  // lParam: MinMaxInfo*
constexpr uint32_t WM_NEXTDLGCTL = 0x0028;
constexpr uint32_t WM_DRAWITEM = 0x002B;
constexpr uint32_t WM_MEASUREITEM = 0x002C;
constexpr uint32_t WM_SETFONT = 0x0030;
constexpr uint32_t WM_GETFONT = 0x0031;
constexpr uint32_t WM_WINDOWPOSCHANGING = 0x0046;  // lParam: WindowPos*
constexpr uint32_t WM_WINDOWPOSCHANGED = 0x0047;   // lParam: WindowPos*
constexpr uint32_t WM_COPYDATA = 0x004A;  // wParam: the sending window; lParam: CopyDataStruct*
constexpr uint32_t WM_NOTIFY = 0x004E;
constexpr uint32_t WM_CONTEXTMENU = 0x007B;  // wParam: the window; lParam: screen position
constexpr uint32_t WM_STYLECHANGING = 0x007C;
constexpr uint32_t WM_STYLECHANGED = 0x007D;
constexpr uint32_t WM_NCCREATE = 0x0081;  // lParam: CreateStruct*
constexpr uint32_t WM_NCDESTROY = 0x0082;
constexpr uint32_t WM_NCCALCSIZE = 0x0083;
constexpr uint32_t WM_NCHITTEST = 0x0084;  // lParam: screen position; returns an HT code
constexpr uint32_t WM_NCPAINT = 0x0085;    // wParam: a cairo_t* over the whole window
constexpr uint32_t WM_NCACTIVATE = 0x0086;
constexpr uint32_t WM_GETDLGCODE = 0x0087;
constexpr uint32_t WM_NCMOUSEMOVE = 0x00A0;
constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;
constexpr uint32_t WM_NCLBUTTONUP = 0x00A2;
constexpr uint32_t WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr uint32_t WM_NCRBUTTONDOWN = 0x00A4;
constexpr uint32_t WM_NCRBUTTONUP = 0x00A5;
constexpr uint32_t WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr uint32_t WM_NCMBUTTONDOWN = 0x00A7;
constexpr uint32_t WM_NCMBUTTONUP = 0x00A8;
constexpr uint32_t WM_NCMBUTTONDBLCLK = 0x00A9;
constexpr uint32_t WM_KEYFIRST = 0x0100;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_DEADCHAR = 0x0103;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCHAR = 0x0106;
constexpr uint32_t WM_SYSDEADCHAR = 0x0107;
constexpr uint32_t WM_UNICHAR = 0x0109;
constexpr uint32_t WM_KEYLAST = 0x0109;
// An input method's composition (the text typed before it is committed): START before the first
// composition text, COMPOSITION whenever it changes (lParam: GCS_ bits; the text is read with
// GetComposition), END when it is committed or dropped. The committed text follows END as
// WM_CHAR messages.
constexpr uint32_t WM_IME_STARTCOMPOSITION = 0x010D;
constexpr uint32_t WM_IME_ENDCOMPOSITION = 0x010E;
constexpr uint32_t WM_IME_COMPOSITION = 0x010F;
constexpr uint32_t WM_IME_KEYLAST = 0x010F;
constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;  // wParam: SC_ command (its low 4 bits are ignored)
constexpr uint32_t WM_TIMER = 0x0113;       // wParam: timer id; lParam: its TimerProc or 0
constexpr uint32_t WM_HSCROLL = 0x0114;
constexpr uint32_t WM_VSCROLL = 0x0115;
constexpr uint32_t WM_INITMENU = 0x0116;
constexpr uint32_t WM_INITMENUPOPUP = 0x0117;
constexpr uint32_t WM_SYSTIMER = 0x0118;  // the caret's blink (none on the test desktop)
constexpr uint32_t WM_MENUSELECT = 0x011F;
constexpr uint32_t WM_MENUCHAR = 0x0120;
constexpr uint32_t WM_ENTERIDLE = 0x0121;
constexpr uint32_t WM_UNINITMENUPOPUP = 0x0125;
constexpr uint32_t WM_CTLCOLORMSGBOX = 0x0132;
constexpr uint32_t WM_CTLCOLOREDIT = 0x0133;
constexpr uint32_t WM_CTLCOLORLISTBOX = 0x0134;
constexpr uint32_t WM_CTLCOLORBTN = 0x0135;
constexpr uint32_t WM_CTLCOLORDLG = 0x0136;
constexpr uint32_t WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr uint32_t WM_CTLCOLORSTATIC = 0x0138;
constexpr uint32_t WM_MOUSEFIRST = 0x0200;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_MOUSEHWHEEL = 0x020E;
constexpr uint32_t WM_MOUSELAST = 0x020E;
constexpr uint32_t WM_PARENTNOTIFY = 0x0210;
constexpr uint32_t WM_ENTERMENULOOP = 0x0211;
constexpr uint32_t WM_EXITMENULOOP = 0x0212;
constexpr uint32_t WM_CAPTURECHANGED = 0x0215;  // lParam: the window that takes the capture
constexpr uint32_t WM_ENTERSIZEMOVE = 0x0231;
constexpr uint32_t WM_EXITSIZEMOVE = 0x0232;
constexpr uint32_t WM_MOUSEHOVER = 0x02A1;
constexpr uint32_t WM_NCMOUSELEAVE = 0x02A2;
constexpr uint32_t WM_MOUSELEAVE = 0x02A3;
constexpr uint32_t WM_CUT = 0x0300;
constexpr uint32_t WM_COPY = 0x0301;
constexpr uint32_t WM_PASTE = 0x0302;
constexpr uint32_t WM_CLEAR = 0x0303;
constexpr uint32_t WM_UNDO = 0x0304;
constexpr uint32_t WM_PRINTCLIENT = 0x0318;
constexpr uint32_t WM_FORWARDMSG = 0x037F;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;
// RegisterWindowMessage hands out numbers from here to 0xFFFF.
constexpr uint32_t kFirstRegisteredMessage = 0xC000;

// WM_IME_COMPOSITION's lParam bits.
constexpr uint32_t GCS_COMPSTR = 0x0008;
constexpr uint32_t GCS_CURSORPOS = 0x0080;

// WM_SYSCOMMAND's commands.
constexpr uint32_t SC_SIZE = 0xF000;
constexpr uint32_t SC_MOVE = 0xF010;
constexpr uint32_t SC_MINIMIZE = 0xF020;
constexpr uint32_t SC_MAXIMIZE = 0xF030;
constexpr uint32_t SC_CLOSE = 0xF060;
constexpr uint32_t SC_KEYMENU = 0xF100;
constexpr uint32_t SC_RESTORE = 0xF120;

// Mouse key flags of the mouse messages' wParam.
constexpr uint32_t MK_LBUTTON = 0x0001;
constexpr uint32_t MK_RBUTTON = 0x0002;
constexpr uint32_t MK_SHIFT = 0x0004;
constexpr uint32_t MK_CONTROL = 0x0008;
constexpr uint32_t MK_MBUTTON = 0x0010;

// Hit-test codes (WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEACTIVATE).
constexpr int32_t HTERROR = -2;
constexpr int32_t HTTRANSPARENT = -1;
constexpr int32_t HTNOWHERE = 0;
constexpr int32_t HTCLIENT = 1;
constexpr int32_t HTCAPTION = 2;
constexpr int32_t HTMENU = 5;
constexpr int32_t HTHSCROLL = 6;
constexpr int32_t HTVSCROLL = 7;
constexpr int32_t HTLEFT = 10;
constexpr int32_t HTRIGHT = 11;
constexpr int32_t HTTOP = 12;
constexpr int32_t HTBOTTOM = 15;
constexpr int32_t HTBORDER = 18;

// WM_ACTIVATE's wParam low word.
constexpr uint32_t WA_INACTIVE = 0;
constexpr uint32_t WA_ACTIVE = 1;
constexpr uint32_t WA_CLICKACTIVE = 2;
// WM_MOUSEACTIVATE's answers.
constexpr LResult MA_ACTIVATE = 1;
constexpr LResult MA_ACTIVATEANDEAT = 2;
constexpr LResult MA_NOACTIVATE = 3;
constexpr LResult MA_NOACTIVATEANDEAT = 4;
// WM_SIZE's wParam.
constexpr uint32_t SIZE_RESTORED = 0;
constexpr uint32_t SIZE_MINIMIZED = 1;
constexpr uint32_t SIZE_MAXIMIZED = 2;

// WM_GETDLGCODE's answer bits.
constexpr LResult DLGC_WANTARROWS = 0x0001;
constexpr LResult DLGC_WANTTAB = 0x0002;
constexpr LResult DLGC_WANTALLKEYS = 0x0004;
constexpr LResult DLGC_WANTMESSAGE = 0x0004;
constexpr LResult DLGC_HASSETSEL = 0x0008;
constexpr LResult DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LResult DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LResult DLGC_RADIOBUTTON = 0x0040;
constexpr LResult DLGC_WANTCHARS = 0x0080;
constexpr LResult DLGC_STATIC = 0x0100;
constexpr LResult DLGC_BUTTON = 0x2000;

}  // namespace vexil::ui
