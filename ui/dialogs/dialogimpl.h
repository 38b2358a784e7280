// The dialog manager's state of a dialog window, shared by its parts (dialog.cpp, the message
// boxes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog.h"
#include "ui/gdi/gdiobjects.h"

namespace vexil::ui {

struct DialogTemplate;

namespace dialogs {

struct DialogState {
    DialogProcedure proc;
    bool procActive = false;  // the procedure sees messages from WM_INITDIALOG on
    HFont font;
    bool ownsFont = false;
    Size units;
    int32_t templateId = 0;
    int32_t defId = static_cast<int32_t>(IDOK);
    LResult msgResult = 0;
    bool modal = false;
    bool ended = false;
    bool focusFirst = false;
    intptr_t result = 0;
    HWnd lastFocus;  // the focus when the dialog was last deactivated
};

// The dialog's controls in the order they were made (the tab order).
std::vector<HWnd> ControlsInOrder(HWnd dialog);
// The state of a dialog window of this thread (null for another window).
DialogState* FindDialogState(HWnd hwnd);
// Makes the dialog and its controls, hidden, its procedure not yet called; null (the error
// kept for GetLastDialogError) on failure.
HWnd MakeDialog(const DialogTemplate& t, HWnd owner, DialogProcedure proc, bool modal);
// WM_INITDIALOG, then the modal loop of a made dialog owned by `top` until EndDialog; the
// focus goes to `focus` when given. Destroys the dialog; its result.
intptr_t RunModal(HWnd dlg, HWnd top, LParam param, HWnd focus);
// Whether a modal dialog cannot be shown (no display, no test desktop).
bool NoDisplayForModal();
// A visible child control of a dialog laid out in pixels, in the dialog's font; null when it
// cannot be made.
HWnd MakeChild(HWnd dlg, const char16_t* cls, std::u16string_view text, uint32_t style, Rect r,
               int32_t id, HFont font, uint32_t exStyle = 0);
// A modal dialog with a caption and a close box, laid out in pixels by its caller, owned by the
// top-level window of `owner` (null: the thread's active window; `top` gets that window). Null
// with `error` set when it cannot be made.
HWnd MakeCommonDialog(std::u16string_view caption, HWnd owner, DialogProcedure proc, HWnd* top,
                      std::u16string* error);
// The dialog's font.
HFont DialogFont(HWnd dlg);
// Gives a dialog laid out in pixels a client area of that size (the frame added).
void SetDialogClientSize(HWnd dlg, int32_t width, int32_t height);
// The OK and Cancel buttons at the right end of a row at `y` of a dialog `clientW` pixels wide
// (OK the default), and the dialog sized to end under them, centred over its owner.
void AddOkCancelRow(HWnd dlg, HFont font, int32_t clientW, int32_t y, int32_t buttonW, int32_t rowH,
                    int32_t margin);
// Whether a file name's bytes are well-formed UTF-8, and how it shows: its UTF-8 reading with
// U+FFFD for each byte that starts no well-formed sequence.
bool IsUtf8(std::string_view name);
std::u16string ShownName(std::string_view name);
// Gives a control the focus as Tab does (an edit's text selected, the default look following).
void FocusControl(HWnd dialog, HWnd control);

}  // namespace dialogs
}  // namespace vexil::ui
