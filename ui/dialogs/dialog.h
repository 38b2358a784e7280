// Dialogs: windows of the class "#32770" made from a dialog template of a resource module
// (ui/core/resources.h), their controls placed in dialog units, and the dialog manager that
// drives them: the dialog procedure, the keyboard interface (Tab and Shift+Tab through the
// WS_TABSTOP controls, the arrows inside a WS_GROUP group, Enter for the default button, Esc for
// IDCANCEL, Alt with a mnemonic), the default push button, modeless dialogs inside a host's
// message loop (IsDialogMessage) and modal loops (DialogBox, EndDialog).
//
// Units: a dialog's font (the template's face and size, else DEFAULT_GUI_FONT) gives its base
// units (GetDialogBaseUnits of ui/gdi/uifonts.h); x units are base x / 4 pixels, y units base y /
// 8 pixels, each rounded as MulDiv does. The template's size is the client area's.
//
// The dialog procedure sees every message of the dialog first. It returns nonzero for a message
// it handled (with the message's answer set by SetDialogMsgResult where the answer matters) and
// 0 to leave it to the dialog manager's default handling. WM_INITDIALOG comes before the dialog
// shows (wParam: the control that gets the focus, lParam: the caller's parameter); its nonzero
// answer gives that control the focus.
//
// A modal loop disables the owner only if it was enabled and enables exactly that again, runs
// until EndDialog (also when EndDialog comes from WM_INITDIALOG, when the dialog never shows),
// and gives the activation back to the owner. Without a display (no test desktop and the
// headless backend) a modal dialog is not shown: DialogBox answers IDCANCEL at once and logs it.
//
// Failure rules: a template whose item is broken (an unknown class, an id given twice, an
// empty or negative size) fails with an error naming the dialog and the item
// (GetLastDialogError); DialogBox then returns -1 and CreateDialog null. Nothing throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/messages.h"

namespace vexil::ui {

struct DialogTemplate;

// ---- Command ids
constexpr intptr_t IDOK = 1;
constexpr intptr_t IDCANCEL = 2;
constexpr intptr_t IDABORT = 3;
constexpr intptr_t IDRETRY = 4;
constexpr intptr_t IDIGNORE = 5;
constexpr intptr_t IDYES = 6;
constexpr intptr_t IDNO = 7;
constexpr intptr_t IDCLOSE = 8;
constexpr intptr_t IDHELP = 9;
constexpr intptr_t IDTRYAGAIN = 10;
constexpr intptr_t IDCONTINUE = 11;
constexpr int32_t IDC_STATIC = -1;

// ---- Dialog styles (the template's style bits besides WS_)
constexpr uint32_t DS_SETFONT = 0x0040;
constexpr uint32_t DS_MODALFRAME = 0x0080;
constexpr uint32_t DS_3DLOOK = 0x0004;
constexpr uint32_t DS_FIXEDSYS = 0x0008;
constexpr uint32_t DS_NOIDLEMSG = 0x0100;
constexpr uint32_t DS_CONTROL = 0x0400;  // a child dialog, part of its parent's navigation
constexpr uint32_t DS_CENTER = 0x0800;

// ---- Messages of the dialog manager
constexpr uint32_t DM_GETDEFID = WM_USER + 0;  // answers MAKELONG(id, DC_HASDEFID) or 0
constexpr uint32_t DM_SETDEFID = WM_USER + 1;  // wParam: the new default button's id
constexpr uint32_t DC_HASDEFID = 0x534B;
// WM_NEXTDLGCTL: lParam 0: wParam 0 the next tab stop, nonzero the previous; lParam nonzero:
// wParam is the control to focus.

// The class name of dialogs.
constexpr const char16_t* WC_DIALOG = u"#32770";

// ---- Dialog procedures
struct DialogProcedure {
    intptr_t (*fn)(void* self, HWnd dialog, uint32_t message, WParam wParam, LParam lParam) =
        nullptr;
    void* self = nullptr;
};
// The answer of the message being handled, for messages whose answer is not the procedure's
// "handled" (WM_GETDLGCODE, WM_CTLCOLOR..., DM_GETDEFID): the dialog returns it.
void SetDialogMsgResult(HWnd dialog, LResult result);

// Registers "#32770" (once per process, with the standard controls).
bool RegisterDialogClass();

// ---- Creation
// Modeless: creates the dialog (shown when its template has WS_VISIBLE) owned by `owner`'s
// top-level window; null on failure.
HWnd CreateDialogParam(std::string_view module, int32_t id, HWnd owner, DialogProcedure proc,
                       LParam param);
HWnd CreateDialogIndirectParam(const DialogTemplate& dialog, HWnd owner, DialogProcedure proc,
                               LParam param);
// Modal: runs the dialog until EndDialog and returns its result; -1 when it cannot be made. A
// null owner is the thread's active window.
intptr_t DialogBoxParam(std::string_view module, int32_t id, HWnd owner, DialogProcedure proc,
                        LParam param);
intptr_t DialogBoxIndirectParam(const DialogTemplate& dialog, HWnd owner, DialogProcedure proc,
                                LParam param);
// Ends a modal dialog's loop with `result` (the dialog is destroyed when the loop ends); a
// modeless dialog is hidden (its owner destroys it). False for a window that is no dialog.
bool EndDialog(HWnd dialog, intptr_t result);
// Why the last failed creation on this thread failed ("dialog 394, control 3: ...").
std::string GetLastDialogError();

// ---- Controls named by a class id ("{...}"; ui/dialogs/hosting.h)
// Makes the control of a template item whose class is a class id, in `pixels` (dialog client
// coordinates); null when it cannot. A null factory takes the registration away. Any thread.
struct DialogControl;
using ControlFactory = HWnd (*)(HWnd dialog, const DialogControl& item, const Rect& pixels,
                                void* context);
void RegisterControlFactory(std::u16string_view classId, ControlFactory factory, void* context);

// The display's bell (MB_ICON... kinds, 0 and 0xFFFFFFFF the simple one). The displays have
// none; each call is counted (MessageBeepCount), for the user interface's tests.
bool MessageBeep(uint32_t type);
uint32_t MessageBeepCount();

// ---- The keyboard interface
// Handles `msg` when it is meant for the dialog or one of its controls: the navigation keys,
// Enter, Esc and mnemonics by the dialog manager, everything else translated and dispatched;
// true then. False (nothing done) for a message of another window. A host loop offers its
// messages to its modeless dialogs with it.
bool IsDialogMessage(HWnd dialog, Msg* msg);
// The next (or previous) enabled, visible WS_TABSTOP control after `control` (null: from the
// start), wrapping around; null when there is none.
HWnd GetNextDlgTabItem(HWnd dialog, HWnd control, bool previous);
// The next (or previous) enabled, visible control of `control`'s group (from its WS_GROUP
// control to the next one), wrapping around inside it.
HWnd GetNextDlgGroupItem(HWnd dialog, HWnd control, bool previous);

// ---- Units and items
// The dialog's base units (its font's).
Size GetDialogUnits(HWnd dialog);
// Dialog units of the dialog into pixels; false for a window that is no dialog.
bool MapDialogRect(HWnd dialog, Rect* rect);
LResult SendDlgItemMessage(HWnd dialog, int32_t id, uint32_t message, WParam wParam,
                           LParam lParam);
bool SetDlgItemText(HWnd dialog, int32_t id, std::u16string_view text);
std::u16string GetDlgItemText(HWnd dialog, int32_t id);
bool CheckDlgButton(HWnd dialog, int32_t id, uint32_t check);
uint32_t IsDlgButtonChecked(HWnd dialog, int32_t id);

}  // namespace vexil::ui
