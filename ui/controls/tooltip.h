// The tooltip control ("tooltips_class32"): small topmost windows that show a tool's text when
// the mouse rests on it, or, for a tracking tool, where and while its owner says.
//
// A tool is a window (TTF_IDISHWND: `id` holds the window) or a rectangle of `hwnd` named by an
// id (a toolbar's tips by command id). With TTF_SUBCLASS the tooltip watches the tool window's
// mouse itself; otherwise its owner relays the mouse messages (TTM_RELAYEVENT). A resting mouse
// shows the tip after the initial delay (500 ms), for the auto-pop time (5,000 ms); moving to
// another tool while a tip shows changes it after the reshow delay (100 ms): all on the window
// system's clock. A tracking tool (TTF_TRACK) shows at TTM_TRACKPOSITION while
// TTM_TRACKACTIVATE keeps it active.
//
// A tool whose text is LPSTR_TEXTCALLBACKW is asked for it by TTN_GETDISPINFOW, sent to the tool's
// `hwnd` (the window's own thread answers it), each time the tip shows; the answer is copied at
// once, so the owner's buffer is free as soon as it returns and nothing is shared between tips.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/core/messages.h"

namespace vexil::ui {

constexpr const char16_t* TOOLTIPS_CLASS = u"tooltips_class32";
bool RegisterToolTipClass();

// What WM_NOTIFY points to (lParam; wParam: the sender's id).
struct NmHdr {
    HWnd hwndFrom;
    uintptr_t idFrom = 0;
    uint32_t code = 0;
};
// TTN_GETDISPINFOW: the owner points `text` at its text or copies it into `buffer` (80 units with
// the NUL; a longer text is cut to 79 units).
constexpr uint32_t TTN_GETDISPINFOW = static_cast<uint32_t>(-530);
constexpr uint32_t TTN_SHOW = static_cast<uint32_t>(-521);
constexpr uint32_t TTN_POP = static_cast<uint32_t>(-522);
struct NmTtDispInfo {
    NmHdr hdr;  // hwndFrom: the tooltip; idFrom: the tool's id
    const char16_t* text = nullptr;
    char16_t buffer[80] = {};
    uint32_t flags = 0;  // the tool's TTF_ flags
    LParam lParam = 0;   // the tool's lParam
};

// ---- Tools
constexpr uint32_t TTF_IDISHWND = 0x0001;
constexpr uint32_t TTF_CENTERTIP = 0x0002;
constexpr uint32_t TTF_SUBCLASS = 0x0010;
constexpr uint32_t TTF_TRACK = 0x0020;
constexpr uint32_t TTF_ABSOLUTE = 0x0080;
constexpr uint32_t TTF_TRANSPARENT = 0x0100;
// A tool's text asked for each time by TTN_GETDISPINFOW.
inline const char16_t* const LPSTR_TEXTCALLBACKW = reinterpret_cast<const char16_t*>(~uintptr_t{0});
// The tool record of version 44 (its size is the mark: other sizes are refused).
constexpr uint32_t kToolInfoSize = 44;
struct ToolInfo {
    uint32_t size = kToolInfoSize;
    uint32_t flags = 0;
    HWnd hwnd;           // the window that owns the tool and answers for its text
    uintptr_t id = 0;    // the tool's id; with TTF_IDISHWND the tool window (HWnd::AsParam)
    Rect rect;           // in `hwnd`'s client coordinates (tools that are no window)
    const char16_t* text = nullptr;  // copied; LPSTR_TEXTCALLBACKW: asked for
    LParam lParam = 0;
};

// ---- Messages (lParam ToolInfo* where a tool is named: `hwnd` and `id` find it)
constexpr uint32_t TTM_ACTIVATE = 0x0401;       // wParam: tips on or off
constexpr uint32_t TTM_SETDELAYTIME = 0x0403;   // wParam TTDT_; lParam ms (-1: the default)
constexpr uint32_t TTM_RELAYEVENT = 0x0407;     // lParam: const Msg* of the tool's window
constexpr uint32_t TTM_GETTOOLCOUNT = 0x040D;
constexpr uint32_t TTM_TRACKACTIVATE = 0x0411;  // wParam: on or off; lParam: the tool
constexpr uint32_t TTM_TRACKPOSITION = 0x0412;  // lParam: screen x (low), y (high)
constexpr uint32_t TTM_SETTIPBKCOLOR = 0x0413;
constexpr uint32_t TTM_SETTIPTEXTCOLOR = 0x0414;
constexpr uint32_t TTM_GETDELAYTIME = 0x0415;
constexpr uint32_t TTM_SETMAXTIPWIDTH = 0x0418;  // lParam: pixels (-1: no wrapping)
constexpr uint32_t TTM_POP = 0x041C;
constexpr uint32_t TTM_UPDATE = 0x041D;
constexpr uint32_t TTM_ADDTOOLW = 0x0432;
constexpr uint32_t TTM_DELTOOLW = 0x0433;
constexpr uint32_t TTM_NEWTOOLRECTW = 0x0434;
// wParam: the buffer's room in units; lParam: the tool, whose `text` points to a char16_t
// buffer to fill (the text shown last, cut to fit).
constexpr uint32_t TTM_GETTEXTW = 0x0438;
constexpr uint32_t TTM_UPDATETIPTEXTW = 0x0439;
constexpr uint32_t TTDT_AUTOMATIC = 0;
constexpr uint32_t TTDT_RESHOW = 1;
constexpr uint32_t TTDT_AUTOPOP = 2;
constexpr uint32_t TTDT_INITIAL = 3;
constexpr uint32_t kToolTipInitialMs = 500;
constexpr uint32_t kToolTipAutoPopMs = 5000;
constexpr uint32_t kToolTipReshowMs = 100;

// Shows `text` in `tooltip` beside `tool` (screen coordinates) for `owner` at once, as a resting
// mouse would (the auto-pop time runs); an empty text hides it. For controls that ask for their
// tips themselves (a toolbar asks by command id). False when `tooltip` is no tooltip of this
// thread.
bool ShowToolTipAt(HWnd owner, HWnd tooltip, const Rect& tool, std::u16string_view text);

}  // namespace vexil::ui
