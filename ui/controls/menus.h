// Menus and accelerator tables: menus built in code or loaded from a resource module, their
// items (texts with "&" mnemonics and a tab before the key's text, checks, greyed and default
// items, images, submenus), a frame's menu bar, popup menus tracked in a modal loop, and the
// accelerator tables that turn keys into commands.
//
// A popup opens as an owned topmost window inside the work area of the monitor that holds its
// point: a popup that would leave the work area opens on the other side of the point (or of its
// parent item), and is moved only when neither side has room. While popups are open the
// keyboard belongs to them: the arrows move through the items and between the bar's menus,
// Enter chooses, Esc closes one level, Alt closes all, a letter chooses the item of its
// mnemonic. The loop ends when an item is chosen, a click falls outside, the owner is destroyed,
// or the application loses activation (the capture goes elsewhere).
//
// The owner sees WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP (wParam the popup, lParam its
// position in the parent menu) before each popup shows, WM_MENUSELECT as the highlight moves
// (wParam: the item's id, or its position for a submenu item, in the low word and MF_ flags in
// the high word; lParam the menu) and WM_MENUSELECT with 0xFFFF in the high word and no menu
// when the menus close, WM_UNINITMENUPOPUP and WM_EXITMENULOOP; then the chosen command arrives
// as a posted WM_COMMAND (id in the low word, 0 in the high word), unless TPM_RETURNCMD asks
// TrackPopupMenu to return it. A command whose owner is gone by then is dropped.
//
// Menus are outside input when they come from resources or callers: a submenu handle that is no
// menu, or an image that is no bitmap, gives a log record; the item is skipped (a submenu) or
// shows without its image. Calls with a stale handle fail (false, -1, null) and change nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/messages.h"
#include "ui/core/resources.h"
#include "ui/gdi/gdiobjects.h"

namespace vexil::ui {

struct Msg;

struct HMenu {
    uint64_t value = 0;
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(HMenu, HMenu) = default;
    constexpr WParam AsParam() const { return static_cast<WParam>(value); }
    static constexpr HMenu FromParam(uintptr_t param) { return HMenu{static_cast<uint64_t>(param)}; }
};

// ---- Item flags of AppendMenu, InsertMenu, ModifyMenu, CheckMenuItem, EnableMenuItem
// (MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR and MF_DEFAULT come with the
// resources)
constexpr uint32_t MF_STRING = 0x0000;
constexpr uint32_t MF_ENABLED = 0x0000;
constexpr uint32_t MF_UNCHECKED = 0x0000;
constexpr uint32_t MF_BYCOMMAND = 0x0000;
constexpr uint32_t MF_BITMAP = 0x0004;
constexpr uint32_t MF_HILITE = 0x0080;
constexpr uint32_t MF_BYPOSITION = 0x0400;
constexpr uint32_t MF_MOUSESELECT = 0x8000;
// MenuItemInfo's type and state bits.
constexpr uint32_t MFT_STRING = 0x0000;
constexpr uint32_t MFT_RADIOCHECK = 0x0200;
constexpr uint32_t MFT_SEPARATOR = 0x0800;
constexpr uint32_t MFS_ENABLED = 0x0000;
constexpr uint32_t MFS_GRAYED = 0x0003;
constexpr uint32_t MFS_DISABLED = MFS_GRAYED;
constexpr uint32_t MFS_CHECKED = 0x0008;
constexpr uint32_t MFS_HILITE = 0x0080;
constexpr uint32_t MFS_DEFAULT = 0x1000;
// What a MenuItemInfo carries.
constexpr uint32_t MIIM_STATE = 0x0001;
constexpr uint32_t MIIM_ID = 0x0002;
constexpr uint32_t MIIM_SUBMENU = 0x0004;
constexpr uint32_t MIIM_DATA = 0x0020;
constexpr uint32_t MIIM_STRING = 0x0040;
constexpr uint32_t MIIM_BITMAP = 0x0080;
constexpr uint32_t MIIM_FTYPE = 0x0100;

struct MenuItemInfo {
    uint32_t mask = 0;
    uint32_t type = MFT_STRING;  // MIIM_FTYPE
    uint32_t state = 0;          // MIIM_STATE
    uint32_t id = 0;             // MIIM_ID
    HMenu subMenu;               // MIIM_SUBMENU (the item then owns it)
    std::u16string text;         // MIIM_STRING
    HBitmap bitmap;              // MIIM_BITMAP: 16 x 16 drawn left of the text (the caller keeps it)
    uintptr_t data = 0;          // MIIM_DATA
};

// ---- Menus
HMenu CreateMenu();       // a menu bar
HMenu CreatePopupMenu();  // a popup
// Destroys the menu and its submenus.
bool DestroyMenu(HMenu menu);
bool IsMenu(HMenu menu);
// A menu of a registered resource module (a menu bar whose top items are its popups); null, with
// a log record, when the module or the menu is missing.
HMenu LoadMenu(std::string_view module, int32_t id);
HMenu LoadMenuIndirect(const MenuTemplate& menu);
// `idOrSub`: the command id, or with MF_POPUP the submenu (HMenu::AsParam), which the item then
// owns.
bool AppendMenu(HMenu menu, uint32_t flags, uintptr_t idOrSub, std::u16string_view text);
// Before the item `item` (MF_BYCOMMAND / MF_BYPOSITION; a position past the end appends).
bool InsertMenu(HMenu menu, uint32_t item, uint32_t flags, uintptr_t idOrSub,
                std::u16string_view text);
bool InsertMenuItem(HMenu menu, uint32_t item, bool byPosition, const MenuItemInfo& info);
bool GetMenuItemInfo(HMenu menu, uint32_t item, bool byPosition, MenuItemInfo* info);
bool SetMenuItemInfo(HMenu menu, uint32_t item, bool byPosition, const MenuItemInfo& info);
bool ModifyMenu(HMenu menu, uint32_t item, uint32_t flags, uintptr_t idOrSub,
                std::u16string_view text);
// Takes the item out; a submenu stays alive (the caller's again). DeleteMenu destroys it.
bool RemoveMenu(HMenu menu, uint32_t item, uint32_t flags);
bool DeleteMenu(HMenu menu, uint32_t item, uint32_t flags);
// Return the previous state (MF_CHECKED, MF_GRAYED | MF_DISABLED), or -1 as uint32_t for no
// such item. By command, the item is looked for in the submenus too.
uint32_t CheckMenuItem(HMenu menu, uint32_t item, uint32_t flags);
uint32_t EnableMenuItem(HMenu menu, uint32_t item, uint32_t flags);
// Checks `check` among first..last with a radio mark and unchecks the others.
bool CheckMenuRadioItem(HMenu menu, uint32_t first, uint32_t last, uint32_t check, uint32_t flags);
// `item` -1 (as uint32_t): none. The default item draws bold; a double click chooses it.
bool SetMenuDefaultItem(HMenu menu, uint32_t item, bool byPosition);
// The default item's id (or position); -1 as uint32_t for none.
uint32_t GetMenuDefaultItem(HMenu menu, bool byPosition);
// The state (MF_ bits; a submenu item's count of items in the high byte) or -1 as uint32_t.
uint32_t GetMenuState(HMenu menu, uint32_t item, uint32_t flags);
int GetMenuItemCount(HMenu menu);  // -1 for no menu
// The id at a position; -1 as uint32_t for a submenu item or no item.
uint32_t GetMenuItemID(HMenu menu, int position);
HMenu GetSubMenu(HMenu menu, int position);
std::u16string GetMenuString(HMenu menu, uint32_t item, uint32_t flags);
bool SetMenuItemText(HMenu menu, uint32_t item, bool byPosition, std::u16string_view text);

// ---- A frame's menu bar
// Shows `menu` (a menu bar) above the frame's client area (the client area shrinks by
// SM_CYMENU); a null menu removes it. The frame does not own it: DestroyWindow leaves the menu
// alive for its owner to destroy.
bool SetMenu(HWnd frame, HMenu menu);
HMenu GetMenu(HWnd frame);
// Draws the bar again after its items changed.
bool DrawMenuBar(HWnd frame);

// ---- Popup menus
constexpr uint32_t TPM_LEFTBUTTON = 0x0000;
constexpr uint32_t TPM_RIGHTBUTTON = 0x0002;
constexpr uint32_t TPM_LEFTALIGN = 0x0000;
constexpr uint32_t TPM_CENTERALIGN = 0x0004;
constexpr uint32_t TPM_RIGHTALIGN = 0x0008;
constexpr uint32_t TPM_TOPALIGN = 0x0000;
constexpr uint32_t TPM_VCENTERALIGN = 0x0010;
constexpr uint32_t TPM_BOTTOMALIGN = 0x0020;
constexpr uint32_t TPM_NONOTIFY = 0x0080;
constexpr uint32_t TPM_RETURNCMD = 0x0100;
// Opens `menu` (a popup) at the screen point (x, y) aligned by `flags`, owned by `owner` (a
// window of the calling thread), and returns when the menus close: with TPM_RETURNCMD the
// chosen id (0 for none), else whether an item was chosen (its WM_COMMAND is posted to the
// owner); WM_NULL is posted to the owner after the menu closes. Without a display it opens
// nothing and answers 0 (with a log record).
uint32_t TrackPopupMenu(HMenu menu, uint32_t flags, int32_t x, int32_t y, HWnd owner);
// A menu bar that a window of its own draws (a command bar): `items` are the rectangles of the
// bar's top items on the screen, `index` the item to start on, opened at once with `open` (else
// only highlighted, as Alt leaves it). The arrows move between the items as on a frame's bar;
// `barWindow` is invalidated whenever the highlighted item changes (GetMenuBarSelection tells
// which). The owner gets the notifications; returns the chosen command (0 for none).
uint32_t TrackMenuBar(HMenu bar, HWnd owner, HWnd barWindow, const Rect* items, int count,
                      int index, bool open);
// The highlighted item of the menu bar being tracked; -1 for none.
int GetMenuBarSelection();
// Closes the menus the calling thread has open; false when none is.
bool EndMenu();
// The popup windows open now, outermost first (for tests and screenshots); none once an item
// is chosen or the menus are closing.
int GetOpenPopupCount();
HWnd GetOpenPopup(int level);
// The rectangle of an item of an open popup, in the popup's client coordinates.
bool GetMenuItemRect(HWnd owner, HMenu menu, uint32_t position, Rect* out);
// The rectangle of a menu bar item in screen coordinates.
bool GetMenuBarItemRect(HWnd frame, uint32_t position, Rect* out);

// ---- Accelerator tables
struct HAccel {
    uint64_t value = 0;
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(HAccel, HAccel) = default;
};
// A table of a registered resource module; null (with a log record) when it is missing.
HAccel LoadAccelerators(std::string_view module, int32_t id);
HAccel CreateAcceleratorTable(const Accelerator* keys, int count);
bool DestroyAcceleratorTable(HAccel table);
// A key message (WM_KEYDOWN, WM_SYSKEYDOWN; WM_CHAR for an entry without FVIRTKEY) that matches
// an entry, the Shift, Ctrl and Alt keys as the message found them, is sent to `hwnd` as
// WM_COMMAND (the command in the low word, 1 in the high word) and answers true; the caller
// then neither translates nor dispatches it. A command whose item in the window's menu is
// greyed is taken without being sent.
bool TranslateAccelerator(HWnd hwnd, HAccel table, const Msg& msg);

}  // namespace vexil::ui
