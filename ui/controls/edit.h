// The edit control, class "Edit": single- and multi-line text fields with the styles, messages
// and notifications the desktop code is written against (ES_*, EM_*, EN_* to the parent as
// WM_COMMAND with the control's id and handle).
//
// The text lives in a TextBuffer (ui/controls/textbuffer.h): CR LF, a lone CR and a lone LF each
// end a line and the text comes back as it was set. Only the lines in view are laid out and
// painted. The caret and the selection move by grapheme (ICU); Backspace and Delete remove one.
// Undo is one level: the last change (a run of typing counts as one), undone again by a second
// undo. An input method's composition shows underlined at the caret and changes nothing until
// it is committed (its characters arrive as WM_CHAR); the caret tells the display where the input
// method's window goes (SetTextInputArea).
//
// A password edit (ES_PASSWORD) shows its mask character for every character, refuses WM_COPY
// and WM_CUT, and the window system holds only the mask as its window text (what tree dumps
// show); WM_GETTEXT still answers the text to the program that owns the control. ES_NUMBER
// takes digits only. Tabs reach the tab stops (EM_SETTABSTOPS; beyond the last stop the last
// spacing repeats). Scrolling is the edit's own (EM_LINESCROLL, EM_SCROLLCARET, WM_VSCROLL and
// WM_HSCROLL with the SB_ codes, the wheel); the edit draws no scroll bars.
//
// Failure rules: messages to the control never throw; text that does not fit the limit is cut
// to it (WM_SETTEXT and EM_REPLACESEL are not limited, typing and WM_PASTE are, with EN_MAXTEXT).
#pragma once

#include <cstdint>

#include "ui/core/messages.h"

namespace vexil::ui {

// ---- Styles
constexpr uint32_t ES_LEFT = 0x0000;
constexpr uint32_t ES_CENTER = 0x0001;
constexpr uint32_t ES_RIGHT = 0x0002;
constexpr uint32_t ES_MULTILINE = 0x0004;
constexpr uint32_t ES_UPPERCASE = 0x0008;
constexpr uint32_t ES_LOWERCASE = 0x0010;
constexpr uint32_t ES_PASSWORD = 0x0020;
constexpr uint32_t ES_AUTOVSCROLL = 0x0040;
constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
constexpr uint32_t ES_NOHIDESEL = 0x0100;
constexpr uint32_t ES_READONLY = 0x0800;
constexpr uint32_t ES_WANTRETURN = 0x1000;
constexpr uint32_t ES_NUMBER = 0x2000;

// ---- Messages
constexpr uint32_t EM_GETSEL = 0x00B0;      // wParam, lParam: DWORD* start, end (may be 0)
constexpr uint32_t EM_SETSEL = 0x00B1;      // start, end (-1 start: none; -1 end: the end)
constexpr uint32_t EM_GETRECT = 0x00B2;     // lParam: Rect*
constexpr uint32_t EM_SETRECT = 0x00B3;     // lParam: Rect* (null: the default)
constexpr uint32_t EM_SETRECTNP = 0x00B4;   // as EM_SETRECT without repainting
constexpr uint32_t EM_SCROLL = 0x00B5;      // wParam: a scroll code, line up (0) .. page down (3)
constexpr uint32_t EM_LINESCROLL = 0x00B6;  // wParam: characters; lParam: lines
constexpr uint32_t EM_SCROLLCARET = 0x00B7;
constexpr uint32_t EM_GETMODIFY = 0x00B8;
constexpr uint32_t EM_SETMODIFY = 0x00B9;
constexpr uint32_t EM_GETLINECOUNT = 0x00BA;
constexpr uint32_t EM_LINEINDEX = 0x00BB;   // wParam: line (-1: the caret's)
constexpr uint32_t EM_LINELENGTH = 0x00C1;  // wParam: a character of the line (-1: caret's)
constexpr uint32_t EM_REPLACESEL = 0x00C2;  // wParam: can undo; lParam: const char16_t*
constexpr uint32_t EM_GETLINE = 0x00C4;     // wParam: line; lParam: buffer, room in unit 0
constexpr uint32_t EM_LIMITTEXT = 0x00C5;   // wParam: limit (0: the largest)
constexpr uint32_t EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr uint32_t EM_CANUNDO = 0x00C6;
constexpr uint32_t EM_UNDO = 0x00C7;
constexpr uint32_t EM_LINEFROMCHAR = 0x00C9;  // wParam: character (-1: the selection's line)
// wParam: count; lParam: const int32_t* stops, rising, in dialog units (a quarter of the average
// character width); 0: every 32 units; 1: that far apart. Multi-line edits only.
constexpr uint32_t EM_SETTABSTOPS = 0x00CB;
constexpr uint32_t EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr uint32_t EM_SETREADONLY = 0x00CF;
constexpr uint32_t EM_SETPASSWORDCHAR = 0x00CC;
constexpr uint32_t EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr uint32_t EM_GETPASSWORDCHAR = 0x00D2;
constexpr uint32_t EM_SETMARGINS = 0x00D3;  // wParam: EC_ bits; lParam: left low, right high
constexpr uint32_t EM_GETMARGINS = 0x00D4;
constexpr uint32_t EM_GETLIMITTEXT = 0x00D5;
constexpr uint32_t EM_POSFROMCHAR = 0x00D6;  // wParam: character; answers x low, y high
constexpr uint32_t EM_CHARFROMPOS = 0x00D7;  // lParam: point; answers character low, line high

// EM_SETMARGINS bits.
constexpr uint32_t EC_LEFTMARGIN = 0x0001;
constexpr uint32_t EC_RIGHTMARGIN = 0x0002;
constexpr uint32_t EC_USEFONTINFO = 0xFFFF;

// ---- Notifications (WM_COMMAND's high word)
constexpr uint32_t EN_SETFOCUS = 0x0100;
constexpr uint32_t EN_KILLFOCUS = 0x0200;
constexpr uint32_t EN_CHANGE = 0x0300;
constexpr uint32_t EN_UPDATE = 0x0400;
constexpr uint32_t EN_ERRSPACE = 0x0500;
constexpr uint32_t EN_MAXTEXT = 0x0501;
constexpr uint32_t EN_HSCROLL = 0x0601;
constexpr uint32_t EN_VSCROLL = 0x0602;

// The ink of a composition's text and underline (0x00BBGGRR).
constexpr uint32_t kEditCompositionInk = 0xB04F1A;

// Registers the class "Edit" (once per process; true when it is registered).
bool RegisterEditClass();

}  // namespace vexil::ui
