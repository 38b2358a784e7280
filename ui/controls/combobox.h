// The combo box control, class "ComboBox": a selection field over a list of texts. A simple box
// (CBS_SIMPLE) shows its list under an edit at all times; a drop-down box (CBS_DROPDOWN: an
// edit, CBS_DROPDOWNLIST: the chosen text alone) shows it on demand in a list of its own, an
// owned topmost popup that opens below the box, or above it when the box lies too near the
// bottom of its monitor's work area for the list to fit there.
//
// Height: a drop-down box is as high as its selection field; the height it is created or sized
// with is that of the field and the dropped list together (the list's share holds that many
// whole rows, at least one). SetComboBoxDropDownRows sizes a box for a number of rows.
//
// Keys: F4 and Alt+Down (or Alt+Up) open and close the list; with the list closed the arrows,
// Home, End and the page keys choose an item at once (CBN_SELCHANGE), as typing the start of an
// item's text does; in the open list they move the choice, Enter takes it and Esc closes the
// list. The mouse: a press on the box opens the list (the press that opened it may be dragged
// into the list and released on an item), a click on an item chooses it, a press outside the
// list closes it.
//
// Notifications (WM_COMMAND to the parent, the high word): CBN_DROPDOWN before the list shows;
// a choice from the open list sends CBN_SELENDOK, CBN_CLOSEUP and then CBN_SELCHANGE when the
// item is another; a list closed without a choice CBN_SELENDCANCEL and CBN_CLOSEUP; the edit's
// changes CBN_EDITUPDATE and CBN_EDITCHANGE; the focus CBN_SETFOCUS and CBN_KILLFOCUS.
//
// Failure rules: as the list box's (CB_ERR for a wrong index, nothing changed).
#pragma once

#include <cstdint>

#include "ui/core/messages.h"

namespace vexil::ui {

constexpr const char16_t* WC_COMBOBOX = u"ComboBox";

// ---- Styles
constexpr uint32_t CBS_SIMPLE = 0x0001;
constexpr uint32_t CBS_DROPDOWN = 0x0002;
constexpr uint32_t CBS_DROPDOWNLIST = 0x0003;
constexpr uint32_t CBS_TYPEMASK = 0x0003;
constexpr uint32_t CBS_AUTOHSCROLL = 0x0040;
constexpr uint32_t CBS_SORT = 0x0100;
constexpr uint32_t CBS_HASSTRINGS = 0x0200;
constexpr uint32_t CBS_NOINTEGRALHEIGHT = 0x0400;
constexpr uint32_t CBS_DISABLENOSCROLL = 0x0800;
constexpr uint32_t CBS_UPPERCASE = 0x2000;
constexpr uint32_t CBS_LOWERCASE = 0x4000;

// ---- Messages. Texts as the list box's (const char16_t* in, a buffer of CB_GETLBTEXTLEN + 1
// units out); a sorted box (CBS_SORT) orders CB_ADDSTRING's texts as a sorted list box does.
constexpr uint32_t CB_GETEDITSEL = 0x0140;
constexpr uint32_t CB_LIMITTEXT = 0x0141;
constexpr uint32_t CB_SETEDITSEL = 0x0142;
constexpr uint32_t CB_ADDSTRING = 0x0143;
constexpr uint32_t CB_DELETESTRING = 0x0144;
constexpr uint32_t CB_GETCOUNT = 0x0146;
constexpr uint32_t CB_GETCURSEL = 0x0147;
constexpr uint32_t CB_GETLBTEXT = 0x0148;
constexpr uint32_t CB_GETLBTEXTLEN = 0x0149;
constexpr uint32_t CB_INSERTSTRING = 0x014A;
constexpr uint32_t CB_RESETCONTENT = 0x014B;
constexpr uint32_t CB_FINDSTRING = 0x014C;
constexpr uint32_t CB_SELECTSTRING = 0x014D;
constexpr uint32_t CB_SETCURSEL = 0x014E;
constexpr uint32_t CB_SHOWDROPDOWN = 0x014F;  // wParam: open (nonzero) or close
constexpr uint32_t CB_GETITEMDATA = 0x0150;
constexpr uint32_t CB_SETITEMDATA = 0x0151;
constexpr uint32_t CB_GETDROPPEDCONTROLRECT = 0x0152;  // lParam: Rect*, screen coordinates
// wParam -1: the selection field's; 0: the list's rows.
constexpr uint32_t CB_SETITEMHEIGHT = 0x0153;
constexpr uint32_t CB_GETITEMHEIGHT = 0x0154;
constexpr uint32_t CB_SETEXTENDEDUI = 0x0155;  // wParam: Down opens the list, F4 does not
constexpr uint32_t CB_GETEXTENDEDUI = 0x0156;
constexpr uint32_t CB_GETDROPPEDSTATE = 0x0157;
constexpr uint32_t CB_FINDSTRINGEXACT = 0x0158;
constexpr uint32_t CB_GETTOPINDEX = 0x015B;
constexpr uint32_t CB_SETTOPINDEX = 0x015C;
constexpr uint32_t CB_GETDROPPEDWIDTH = 0x015F;
constexpr uint32_t CB_SETDROPPEDWIDTH = 0x0160;
constexpr LResult CB_OKAY = 0;
constexpr LResult CB_ERR = -1;
constexpr LResult CB_ERRSPACE = -2;

// ---- Notifications
constexpr uint32_t CBN_SELCHANGE = 1;
constexpr uint32_t CBN_DBLCLK = 2;
constexpr uint32_t CBN_SETFOCUS = 3;
constexpr uint32_t CBN_KILLFOCUS = 4;
constexpr uint32_t CBN_EDITCHANGE = 5;
constexpr uint32_t CBN_EDITUPDATE = 6;
constexpr uint32_t CBN_DROPDOWN = 7;
constexpr uint32_t CBN_CLOSEUP = 8;
constexpr uint32_t CBN_SELENDOK = 9;
constexpr uint32_t CBN_SELENDCANCEL = 10;

// The ids of a box's own children: its edit and a simple box's list.
constexpr uintptr_t kComboEditId = 1001;
constexpr uintptr_t kComboListId = 1000;

// Registers "ComboBox" (once per process; true when it is registered).
bool RegisterComboBoxClass();

// Makes a drop-down box's list show `rows` rows: the box's height (its selection field's) grows
// by rows x CB_GETITEMHEIGHT + 2, at its place in its parent, repainted. A null window is
// ignored.
void SetComboBoxDropDownRows(HWnd combo, int rows);

}  // namespace vexil::ui
