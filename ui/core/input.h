// Keyboard and mouse input: focus, activation and capture, the key state, cursors, mouse hover
// tracking, and the entry points through which a backend (or the test desktop) feeds input in.
//
// Input events become messages in the queue of the thread of the window they reach: mouse
// messages go to the window holding the capture, else to the window under the cursor
// (WindowFromPoint); key messages go to the focus window of the foreground window's thread,
// else, as WM_SYSKEYDOWN/UP, to its active window. The key state a thread reads (GetKeyState)
// is the state as of the input message it took last, so a handler sees the keys of the message
// it handles; GetAsyncKeyState reads the keys as they are now.
//
// Focus changes send WM_KILLFOCUS to the window losing it (wParam: the window gaining it) and
// then WM_SETFOCUS to the window gaining it (wParam: the window losing it). Capture changes send
// WM_CAPTURECHANGED to the window losing it (lParam: the window taking it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/messages.h"

namespace vexil::ui {

// ---- Virtual keys
constexpr uint32_t VK_LBUTTON = 0x01;
constexpr uint32_t VK_RBUTTON = 0x02;
constexpr uint32_t VK_CANCEL = 0x03;
constexpr uint32_t VK_MBUTTON = 0x04;
constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;  // Alt
constexpr uint32_t VK_PAUSE = 0x13;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_PRIOR = 0x21;
constexpr uint32_t VK_NEXT = 0x22;
constexpr uint32_t VK_END = 0x23;
constexpr uint32_t VK_HOME = 0x24;
constexpr uint32_t VK_LEFT = 0x25;
constexpr uint32_t VK_UP = 0x26;
constexpr uint32_t VK_RIGHT = 0x27;
constexpr uint32_t VK_DOWN = 0x28;
constexpr uint32_t VK_INSERT = 0x2D;
constexpr uint32_t VK_DELETE = 0x2E;
// '0'..'9' and 'A'..'Z' are their own codes.
constexpr uint32_t VK_LWIN = 0x5B;
constexpr uint32_t VK_RWIN = 0x5C;
constexpr uint32_t VK_APPS = 0x5D;
constexpr uint32_t VK_NUMPAD0 = 0x60;
constexpr uint32_t VK_MULTIPLY = 0x6A;
constexpr uint32_t VK_ADD = 0x6B;
constexpr uint32_t VK_SUBTRACT = 0x6D;
constexpr uint32_t VK_DECIMAL = 0x6E;
constexpr uint32_t VK_DIVIDE = 0x6F;
constexpr uint32_t VK_F1 = 0x70;  // .. VK_F1 + 23 = F24
constexpr uint32_t VK_F3 = 0x72;
constexpr uint32_t VK_F4 = 0x73;
constexpr uint32_t VK_F10 = 0x79;
constexpr uint32_t VK_NUMLOCK = 0x90;
constexpr uint32_t VK_SCROLL = 0x91;
constexpr uint32_t VK_OEM_1 = 0xBA;       // ; :
constexpr uint32_t VK_OEM_PLUS = 0xBB;    // = +
constexpr uint32_t VK_OEM_COMMA = 0xBC;   // , <
constexpr uint32_t VK_OEM_MINUS = 0xBD;   // - _
constexpr uint32_t VK_OEM_PERIOD = 0xBE;  // . >
constexpr uint32_t VK_OEM_2 = 0xBF;       // / ?
constexpr uint32_t VK_OEM_3 = 0xC0;       // ` ~
constexpr uint32_t VK_OEM_4 = 0xDB;       // [ {
constexpr uint32_t VK_OEM_5 = 0xDC;       // \ |
constexpr uint32_t VK_OEM_6 = 0xDD;       // ] }
constexpr uint32_t VK_OEM_7 = 0xDE;       // ' "

// ---- Focus and activation (per thread)
// Returns the previous focus window of the thread. The window must be this thread's, visible
// and enabled; its top-level window is activated first. Null removes the focus.
HWnd SetFocus(HWnd hwnd);
HWnd GetFocus();
// Activates a top-level window of this thread: WM_ACTIVATE (WA_INACTIVE) to the window losing
// activation, then WM_ACTIVATE (WA_ACTIVE) to it, whose default handling gives it the focus
// unless the focus lies inside it already. It becomes the foreground window.
HWnd SetActiveWindow(HWnd hwnd);
HWnd GetActiveWindow();
bool SetForegroundWindow(HWnd hwnd);
HWnd GetForegroundWindow();

// ---- Capture
// Mouse input goes to the window until released, wherever the cursor is.
HWnd SetCapture(HWnd hwnd);
bool ReleaseCapture();
// The capture window when it is this thread's.
HWnd GetCapture();

// ---- Key state
// High bit (negative) while down as of the message the thread took last; bit 0 toggled.
int16_t GetKeyState(uint32_t vk);
int16_t GetAsyncKeyState(uint32_t vk);

// ---- Cursors
// The system cursors; other numbers name cursors a later layer registers.
constexpr HCursor IDC_ARROW = 32512;
constexpr HCursor IDC_IBEAM = 32513;
constexpr HCursor IDC_WAIT = 32514;
constexpr HCursor IDC_CROSS = 32515;
constexpr HCursor IDC_UPARROW = 32516;
constexpr HCursor IDC_SIZENWSE = 32642;
constexpr HCursor IDC_SIZENESW = 32643;
constexpr HCursor IDC_SIZEWE = 32644;
constexpr HCursor IDC_SIZENS = 32645;
constexpr HCursor IDC_SIZEALL = 32646;
constexpr HCursor IDC_NO = 32648;
constexpr HCursor IDC_HAND = 32649;
constexpr HCursor IDC_APPSTARTING = 32650;
// Returns the previous cursor.
HCursor SetCursor(HCursor cursor);
HCursor GetCursor();
Point GetCursorPos();
// Moves the cursor as the mouse would (the windows under it get WM_MOUSEMOVE).
void SetCursorPos(Point screen);

// ---- Hover and leave tracking
constexpr uint32_t TME_HOVER = 0x00000001;
constexpr uint32_t TME_LEAVE = 0x00000002;
constexpr uint32_t TME_NONCLIENT = 0x00000010;
constexpr uint32_t TME_CANCEL = 0x80000000;
constexpr uint32_t HOVER_DEFAULT = 0xFFFFFFFF;  // the desktop's hover time (400 ms)
// WM_MOUSEHOVER once the cursor rests within the hover rectangle (4 x 4 pixels) of the window
// for the hover time; WM_MOUSELEAVE once it leaves the window. Each fires once per request.
// TME_LEAVE | TME_NONCLIENT asks instead for WM_NCMOUSELEAVE once the cursor leaves the window's
// non-client part (to another window or into its client area).
bool TrackMouseEvent(uint32_t flags, HWnd hwnd, uint32_t hoverTimeMs = HOVER_DEFAULT);

// ---- Input from the backend (and the test desktop)
enum class MouseButton { Left, Right, Middle };
void InjectMouseMove(Point screen);
void InjectMouseButton(MouseButton button, bool down);
// Wheel notches times WHEEL_DELTA, positive away from the user (or to the right).
void InjectMouseWheel(int32_t delta, bool horizontal = false);
// InjectKey's flag for a key whose character the display's text input makes (it follows by
// InjectChar): TranslateMessage makes only the control characters of such a key (Enter, Tab,
// Backspace, Escape, Ctrl with a letter). The key messages carry it in bit 25 of lParam.
constexpr uint32_t KF_TEXTINPUT = 0x02000000;
void InjectKey(uint32_t vk, bool down, uint32_t flags = 0);
// A character that no key makes (an input method's text): WM_CHAR to the focus window.
void InjectChar(char16_t ch);
// The input method's composition text, with its cursor (UTF-16 units into it); empty text ends
// the composition (committed or dropped; committed text follows by InjectChar). The keyboard's
// window gets WM_IME_STARTCOMPOSITION before the first text, WM_IME_COMPOSITION (GCS_COMPSTR |
// GCS_CURSORPOS) for each text, and WM_IME_ENDCOMPOSITION at the end.
void InjectComposition(std::u16string_view text, int32_t cursor);

// What the display's window manager did to a top-level window: the user moved or sized it to
// `screen` (logical pixels), or maximized (SIZE_MAXIMIZED), minimized (SIZE_MINIMIZED) or
// restored (SIZE_RESTORED) it there. The window's own thread applies it the next time it
// retrieves a message, before anything is retrieved, as SetWindowPos and ShowWindow do it
// (WM_WINDOWPOSCHANGING may still bound the size); what already holds is left alone.
void InjectWindowPlacement(HWnd hwnd, const Rect& screen, uint32_t sizeKind);
// The display gave the keyboard to a top-level window (`active`), or took it away to another
// program. The window's thread then activates the window (WM_ACTIVATEAPP 1 first when the
// thread had no active window; a disabled window hands the activation to an enabled window it
// owns), or deactivates the active window of the window's group (itself, its owner and what they
// own): the capture is released, WM_NCACTIVATE 0, WM_ACTIVATE (WA_INACTIVE), WM_ACTIVATEAPP 0 go
// to it and WM_KILLFOCUS (wParam 0) to the focus window, which the thread then lacks; a menu or
// a drop-down closes on that as it does on any loss of the focus.
void InjectActivation(HWnd hwnd, bool active);

// ---- Text input (input methods)
// The focus window of the calling thread takes text from the display's input method (its
// characters arrive as WM_CHAR, compositions as WM_IME_ messages), its caret at `caret` (client
// coordinates; the input method's window opens there); null: it takes none. Called again as the
// caret moves. Text input ends by itself when the focus leaves the window. False (nothing
// changed) for a window that is not the calling thread's focus window.
bool SetTextInputArea(HWnd hwnd, const Rect* caret);
// The composition being typed (empty when none) and its cursor; false when none is under way.
bool GetComposition(std::u16string* text, int32_t* cursor);

}  // namespace vexil::ui
