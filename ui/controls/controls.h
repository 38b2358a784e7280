// The standard controls: their class names, styles, messages and notification codes with the
// numbers the desktop code is written against, the structures of owner drawing, and the scroll
// bar calls.
//
// A control is a child window of its class; it tells its parent what happens by WM_COMMAND
// (wParam: the control's id in the low word, the notification code in the high word; lParam: the
// control) and asks it for its colours by WM_CTLCOLORSTATIC, WM_CTLCOLORBTN, WM_CTLCOLORLISTBOX
// and WM_CTLCOLORSCROLLBAR (wParam: the device context the control paints with, whose text and
// background colours the parent may set; lParam: the control), whose answer is the brush its
// background is filled with (0: the control's own default). Owner-drawn parts are drawn by the
// parent on WM_DRAWITEM (lParam: DrawItemStruct*) after WM_MEASUREITEM (lParam:
// MeasureItemStruct*) told their height.
//
// Controls keep their state with their window and on their window's thread; a control whose
// window is gone answers nothing (0). Wrong parameters get LB_ERR (list boxes) or 0 and change
// nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/core/messages.h"
#include "ui/gdi/dc.h"

namespace vexil::ui {

// Registers "Static", "Button", "ListBox", "ScrollBar", "msctls_progress32", "Edit" and
// "ComboBox" once per process (later calls do nothing); true when all of them are there.
bool RegisterControlClasses();

constexpr const char16_t* WC_STATIC = u"Static";
constexpr const char16_t* WC_BUTTON = u"Button";
constexpr const char16_t* WC_LISTBOX = u"ListBox";
constexpr const char16_t* WC_SCROLLBAR = u"ScrollBar";
constexpr const char16_t* PROGRESS_CLASS = u"msctls_progress32";
constexpr const char16_t* WC_EDIT = u"Edit";

// ---- Owner drawing
constexpr uint32_t ODT_LISTBOX = 2;
constexpr uint32_t ODT_BUTTON = 4;
constexpr uint32_t ODT_STATIC = 5;
constexpr uint32_t ODA_DRAWENTIRE = 0x0001;
constexpr uint32_t ODA_SELECT = 0x0002;
constexpr uint32_t ODA_FOCUS = 0x0004;
constexpr uint32_t ODS_SELECTED = 0x0001;
constexpr uint32_t ODS_GRAYED = 0x0002;
constexpr uint32_t ODS_DISABLED = 0x0004;
constexpr uint32_t ODS_CHECKED = 0x0008;
constexpr uint32_t ODS_FOCUS = 0x0010;
constexpr uint32_t ODS_DEFAULT = 0x0020;

// What WM_DRAWITEM points to: the part to draw (itemId; -1 as uint32_t for an empty list's
// focus), what changed (ODA_) and its state (ODS_), the device context clipped to the control's
// update region, the part's rectangle in the control's client coordinates.
struct DrawItemStruct {
    uint32_t ctlType = 0;
    uint32_t ctlId = 0;
    uint32_t itemId = 0;
    uint32_t itemAction = 0;
    uint32_t itemState = 0;
    HWnd hwndItem;
    HDc hdc;
    Rect rcItem;
    uintptr_t itemData = 0;
};
// What WM_MEASUREITEM points to: the parent sets itemHeight (and itemWidth).
struct MeasureItemStruct {
    uint32_t ctlType = 0;
    uint32_t ctlId = 0;
    uint32_t itemId = 0;
    uint32_t itemWidth = 0;
    uint32_t itemHeight = 0;
    uintptr_t itemData = 0;
};

// ---- Static
constexpr uint32_t SS_LEFT = 0x0000;
constexpr uint32_t SS_CENTER = 0x0001;
constexpr uint32_t SS_RIGHT = 0x0002;
constexpr uint32_t SS_ICON = 0x0003;
constexpr uint32_t SS_BLACKRECT = 0x0004;
constexpr uint32_t SS_GRAYRECT = 0x0005;
constexpr uint32_t SS_WHITERECT = 0x0006;
constexpr uint32_t SS_BLACKFRAME = 0x0007;
constexpr uint32_t SS_GRAYFRAME = 0x0008;
constexpr uint32_t SS_WHITEFRAME = 0x0009;
constexpr uint32_t SS_SIMPLE = 0x000B;
constexpr uint32_t SS_LEFTNOWORDWRAP = 0x000C;
constexpr uint32_t SS_OWNERDRAW = 0x000D;
constexpr uint32_t SS_ETCHEDHORZ = 0x0010;
constexpr uint32_t SS_ETCHEDVERT = 0x0011;
constexpr uint32_t SS_ETCHEDFRAME = 0x0012;
constexpr uint32_t SS_TYPEMASK = 0x001F;
constexpr uint32_t SS_NOPREFIX = 0x0080;
constexpr uint32_t SS_NOTIFY = 0x0100;
constexpr uint32_t SS_CENTERIMAGE = 0x0200;
constexpr uint32_t SS_SUNKEN = 0x1000;
constexpr uint32_t SS_ENDELLIPSIS = 0x4000;
// STM_SETICON: wParam the icon (HIcon's value; the caller keeps it alive), returns the previous.
constexpr uint32_t STM_SETICON = 0x0170;
constexpr uint32_t STM_GETICON = 0x0171;
// With SS_NOTIFY.
constexpr uint32_t STN_CLICKED = 0;
constexpr uint32_t STN_DBLCLK = 1;

// ---- Links: a static shown as a link (its text underlined in COLOR_HOTLIGHT, the hand cursor),
// which opens its target when clicked, or on Space or Enter while it has the focus, through the
// link opener. Without an opener (the desktop services install one) opening logs that links are
// "not available" and opens nothing.
using LinkOpener = bool (*)(std::u16string_view target);
void SetLinkOpener(LinkOpener opener);
// False when `staticControl` is no static control of this thread.
bool MakeLink(HWnd staticControl, std::u16string_view target);

// ---- Button
constexpr uint32_t BS_PUSHBUTTON = 0x0000;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001;
constexpr uint32_t BS_CHECKBOX = 0x0002;
constexpr uint32_t BS_AUTOCHECKBOX = 0x0003;
constexpr uint32_t BS_RADIOBUTTON = 0x0004;
constexpr uint32_t BS_3STATE = 0x0005;
constexpr uint32_t BS_AUTO3STATE = 0x0006;
constexpr uint32_t BS_GROUPBOX = 0x0007;
constexpr uint32_t BS_AUTORADIOBUTTON = 0x0009;
constexpr uint32_t BS_OWNERDRAW = 0x000B;
constexpr uint32_t BS_TYPEMASK = 0x000F;
constexpr uint32_t BS_LEFTTEXT = 0x0020;
constexpr uint32_t BS_LEFT = 0x0100;
constexpr uint32_t BS_RIGHT = 0x0200;
constexpr uint32_t BS_CENTER = 0x0300;
constexpr uint32_t BS_TOP = 0x0400;
constexpr uint32_t BS_BOTTOM = 0x0800;
constexpr uint32_t BS_VCENTER = 0x0C00;
constexpr uint32_t BS_PUSHLIKE = 0x1000;
constexpr uint32_t BS_MULTILINE = 0x2000;
constexpr uint32_t BS_NOTIFY = 0x4000;
constexpr uint32_t BS_FLAT = 0x8000;
constexpr uint32_t BM_GETCHECK = 0x00F0;
constexpr uint32_t BM_SETCHECK = 0x00F1;
constexpr uint32_t BM_GETSTATE = 0x00F2;
constexpr uint32_t BM_SETSTATE = 0x00F3;  // wParam: pushed or not
constexpr uint32_t BM_SETSTYLE = 0x00F4;  // wParam: the BS_ type bits; lParam: redraw
constexpr uint32_t BM_CLICK = 0x00F5;
constexpr uint32_t BST_UNCHECKED = 0x0000;
constexpr uint32_t BST_CHECKED = 0x0001;
constexpr uint32_t BST_INDETERMINATE = 0x0002;
constexpr uint32_t BST_PUSHED = 0x0004;
constexpr uint32_t BST_FOCUS = 0x0008;
constexpr uint32_t BN_CLICKED = 0;
constexpr uint32_t BN_DBLCLK = 5;
constexpr uint32_t BN_SETFOCUS = 6;   // with BS_NOTIFY
constexpr uint32_t BN_KILLFOCUS = 7;  // with BS_NOTIFY

// ---- List box
constexpr uint32_t LBS_NOTIFY = 0x0001;
constexpr uint32_t LBS_SORT = 0x0002;
constexpr uint32_t LBS_NOREDRAW = 0x0004;
constexpr uint32_t LBS_MULTIPLESEL = 0x0008;
constexpr uint32_t LBS_OWNERDRAWFIXED = 0x0010;
constexpr uint32_t LBS_OWNERDRAWVARIABLE = 0x0020;
constexpr uint32_t LBS_HASSTRINGS = 0x0040;
constexpr uint32_t LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr uint32_t LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr uint32_t LBS_EXTENDEDSEL = 0x0800;
constexpr uint32_t LBS_DISABLENOSCROLL = 0x1000;
constexpr uint32_t LBS_NOSEL = 0x4000;
// LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER
constexpr uint32_t LBS_STANDARD = 0x00A00003;
// Texts go in lParam as const char16_t* (NUL-terminated), come out into a char16_t buffer of
// at least LB_GETTEXTLEN + 1 units. Without LBS_HASSTRINGS an owner-drawn list keeps lParam as
// the item's data. Sorted lists (LBS_SORT) order by the UI language's collation ignoring case;
// equal texts keep the order they came in.
constexpr uint32_t LB_ADDSTRING = 0x0180;     // returns the index
constexpr uint32_t LB_INSERTSTRING = 0x0181;  // wParam: the index (-1: the end)
constexpr uint32_t LB_DELETESTRING = 0x0182;  // returns the count left
constexpr uint32_t LB_RESETCONTENT = 0x0184;
constexpr uint32_t LB_SETSEL = 0x0185;     // multiple selection: wParam select, lParam index (-1 all)
constexpr uint32_t LB_SETCURSEL = 0x0186;  // single selection: wParam the index (-1 none)
constexpr uint32_t LB_GETSEL = 0x0187;
constexpr uint32_t LB_GETCURSEL = 0x0188;
constexpr uint32_t LB_GETTEXT = 0x0189;
constexpr uint32_t LB_GETTEXTLEN = 0x018A;
constexpr uint32_t LB_GETCOUNT = 0x018B;
constexpr uint32_t LB_SELECTSTRING = 0x018C;
constexpr uint32_t LB_GETTOPINDEX = 0x018E;
constexpr uint32_t LB_FINDSTRING = 0x018F;  // wParam: start after this index (-1: the start)
constexpr uint32_t LB_GETSELCOUNT = 0x0190;
constexpr uint32_t LB_GETSELITEMS = 0x0191;  // wParam: room; lParam: int32_t*; ascending
constexpr uint32_t LB_SETTOPINDEX = 0x0197;
constexpr uint32_t LB_GETITEMRECT = 0x0198;  // lParam: Rect*
constexpr uint32_t LB_GETITEMDATA = 0x0199;
constexpr uint32_t LB_SETITEMDATA = 0x019A;
constexpr uint32_t LB_SELITEMRANGE = 0x019B;  // wParam select; lParam first (low), last (high)
constexpr uint32_t LB_SETANCHORINDEX = 0x019C;
constexpr uint32_t LB_GETANCHORINDEX = 0x019D;
constexpr uint32_t LB_SETCARETINDEX = 0x019E;
constexpr uint32_t LB_GETCARETINDEX = 0x019F;
constexpr uint32_t LB_SETITEMHEIGHT = 0x01A0;
constexpr uint32_t LB_GETITEMHEIGHT = 0x01A1;
constexpr uint32_t LB_FINDSTRINGEXACT = 0x01A2;
constexpr uint32_t LB_ITEMFROMPOINT = 0x01A9;  // low word the index, high word 1 when outside
constexpr LResult LB_OKAY = 0;
constexpr LResult LB_ERR = -1;
constexpr LResult LB_ERRSPACE = -2;
// With LBS_NOTIFY.
constexpr uint32_t LBN_SELCHANGE = 1;
constexpr uint32_t LBN_DBLCLK = 2;
constexpr uint32_t LBN_SELCANCEL = 3;
constexpr uint32_t LBN_SETFOCUS = 4;
constexpr uint32_t LBN_KILLFOCUS = 5;

// ---- Scroll bars
constexpr uint32_t SBS_HORZ = 0x0000;
constexpr uint32_t SBS_VERT = 0x0001;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
// WM_HSCROLL and WM_VSCROLL requests (the low word of wParam; SB_THUMBTRACK and
// SB_THUMBPOSITION carry the position's low 16 bits in the high word, SIF_TRACKPOS gives all of
// it). lParam: the scroll bar control, 0 for a window's own bar.
constexpr uint32_t SB_LINEUP = 0;
constexpr uint32_t SB_LINELEFT = 0;
constexpr uint32_t SB_LINEDOWN = 1;
constexpr uint32_t SB_LINERIGHT = 1;
constexpr uint32_t SB_PAGEUP = 2;
constexpr uint32_t SB_PAGELEFT = 2;
constexpr uint32_t SB_PAGEDOWN = 3;
constexpr uint32_t SB_PAGERIGHT = 3;
constexpr uint32_t SB_THUMBPOSITION = 4;
constexpr uint32_t SB_THUMBTRACK = 5;
constexpr uint32_t SB_TOP = 6;
constexpr uint32_t SB_LEFT = 6;
constexpr uint32_t SB_BOTTOM = 7;
constexpr uint32_t SB_RIGHT = 7;
constexpr uint32_t SB_ENDSCROLL = 8;
constexpr uint32_t SIF_RANGE = 0x0001;
constexpr uint32_t SIF_PAGE = 0x0002;
constexpr uint32_t SIF_POS = 0x0004;
constexpr uint32_t SIF_DISABLENOSCROLL = 0x0008;
constexpr uint32_t SIF_TRACKPOS = 0x0010;
constexpr uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
constexpr uint32_t SBM_SETPOS = 0x00E0;  // wParam pos, lParam redraw; returns the previous
constexpr uint32_t SBM_GETPOS = 0x00E1;
constexpr uint32_t SBM_SETRANGE = 0x00E2;  // wParam min, lParam max
constexpr uint32_t SBM_GETRANGE = 0x00E3;  // wParam int32_t* min, lParam int32_t* max
constexpr uint32_t SBM_SETSCROLLINFO = 0x00E9;  // wParam redraw, lParam const ScrollInfo*
constexpr uint32_t SBM_GETSCROLLINFO = 0x00EA;  // lParam ScrollInfo*

// The state of a scroll bar. The position runs from min to the largest position, max - page + 1
// with a page (max without); SIF_TRACKPOS is where a dragged thumb is, in full 32 bits.
struct ScrollInfo {
    uint32_t mask = 0;  // SIF_ bits: what is set, or asked for
    int32_t min = 0;
    int32_t max = 0;
    uint32_t page = 0;
    int32_t pos = 0;
    int32_t trackPos = 0;
};

// `bar`: SB_CTL for a scroll bar control, SB_VERT / SB_HORZ for a window's own bars (a window
// with WS_VSCROLL / WS_HSCROLL whose procedure keeps them: list boxes do). The page is bounded to
// the range, the position to the range less the page. A window's bar with nothing to scroll
// (range and page 0, or a page covering the range) hides, unless SIF_DISABLENOSCROLL keeps it
// shown and disabled. SetScrollInfo returns the new position (0 when there is no such bar).
int32_t SetScrollInfo(HWnd hwnd, int bar, const ScrollInfo& info, bool redraw);
bool GetScrollInfo(HWnd hwnd, int bar, ScrollInfo* info);
int32_t SetScrollPos(HWnd hwnd, int bar, int32_t pos, bool redraw);
int32_t GetScrollPos(HWnd hwnd, int bar);
bool SetScrollRange(HWnd hwnd, int bar, int32_t min, int32_t max, bool redraw);

// ---- Progress bar
constexpr uint32_t PBM_SETRANGE = 0x0401;  // lParam: min (low word), max (high word)
constexpr uint32_t PBM_SETPOS = 0x0402;    // returns the previous position
constexpr uint32_t PBM_DELTAPOS = 0x0403;
constexpr uint32_t PBM_SETSTEP = 0x0404;
constexpr uint32_t PBM_STEPIT = 0x0405;
constexpr uint32_t PBM_SETRANGE32 = 0x0406;  // wParam min, lParam max
constexpr uint32_t PBM_GETRANGE = 0x0407;    // wParam: true for the min; lParam: int32_t[2] or 0
constexpr uint32_t PBM_GETPOS = 0x0408;
constexpr uint32_t PBM_SETBARCOLOR = 0x0409;  // lParam: a colour (0x00BBGGRR), CLR_DEFAULT
constexpr uint32_t PBM_SETBKCOLOR = 0x2001;
constexpr uint32_t CLR_DEFAULT = 0xFF000000;

}  // namespace vexil::ui
