// Message boxes: a modal dialog of the dialog manager with a text, an icon and one of the
// standard button sets, answering the id of the button chosen.
//
// The text wraps at 60 % of the width of the owner's monitor's work area; a text too tall for
// the work area (or longer than 65,536 units) shows in a read-only edit that scrolls, so the box
// always fits; control characters other than tab, CR and LF show as U+FFFD. The buttons' texts
// are the window system's language texts 39000 + id - 1 (English when none are loaded). Esc
// (and closing the box) answers IDCANCEL when the box has a Cancel button, IDOK when OK is its
// only button, and does nothing otherwise. Ctrl+C copies the caption, the text and the buttons'
// texts to the clipboard. The box lies centred in the work area of its owner's monitor; a null
// owner is the thread's active window. Without a display the box is not shown: it answers
// Cancel, else No, else its first button, and logs the text.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/core/messages.h"

namespace vexil::ui {

// Button sets.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
constexpr uint32_t MB_TYPEMASK = 0xF;
// Icons.
constexpr uint32_t MB_ICONHAND = 0x10;
constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr uint32_t MB_ICONASTERISK = 0x40;
constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr uint32_t MB_ICONMASK = 0xF0;
// The default button (the first without).
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_DEFMASK = 0xF00;
// Modality (all three disable the owner), and placement.
constexpr uint32_t MB_APPLMODAL = 0x0000;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_SETFOREGROUND = 0x10000;
constexpr uint32_t MB_TOPMOST = 0x40000;

// The language texts of the buttons: 39000 + id - 1 (IDOK .. IDCONTINUE).
constexpr int kButtonTextBase = 39000;

// Whether a box shows now and waits for its answer: a display backend is running, or the test
// desktop drives the window system. False: MessageBox answers at once as without a display.
bool CanShowMessageBox();

// Runs the box; the id of the button chosen, 0 when the box cannot be made.
int MessageBox(HWnd owner, std::u16string_view text, std::u16string_view caption, uint32_t type);

}  // namespace vexil::ui
