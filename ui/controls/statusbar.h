// The status bar ("msctls_statusbar32"): a strip along the bottom of its parent with parts of
// text, a size grip (SBARS_SIZEGRIP) and a simple mode that shows one text over the whole strip
// while the parts keep theirs (a menu's help line). It places itself at the bottom of its parent
// when made and whenever it gets WM_SIZE (the parent passes its own on).
#pragma once

#include <cstdint>

#include "ui/core/messages.h"

namespace vexil::ui {

constexpr const char16_t* STATUSCLASSNAME = u"msctls_statusbar32";
bool RegisterStatusBarClass();

constexpr uint32_t SBARS_SIZEGRIP = 0x0100;
// Parts: wParam the count (1 to 256), lParam int32_t[count] right edges (-1: to the end).
constexpr uint32_t SB_SETPARTS = 0x0404;
constexpr uint32_t SB_GETPARTS = 0x0406;  // wParam room; lParam int32_t* or 0; returns the count
constexpr uint32_t SB_SETMINHEIGHT = 0x0408;
constexpr uint32_t SB_SIMPLE = 0x0409;      // wParam: simple mode on or off
constexpr uint32_t SB_GETRECT = 0x040A;     // wParam part; lParam Rect*
// wParam: the part (SB_SIMPLEID: the simple mode's text) with SBT_ flags; lParam const char16_t*.
constexpr uint32_t SB_SETTEXTW = 0x040B;
// Return the length in the low word and the SBT_ flags in the high word; GETTEXT fills lParam
// (char16_t*, room for the length + 1).
constexpr uint32_t SB_GETTEXTLENGTHW = 0x040C;
constexpr uint32_t SB_GETTEXTW = 0x040D;
constexpr uint32_t SB_ISSIMPLE = 0x040E;
constexpr uint32_t SB_SIMPLEID = 0x00FF;
constexpr uint32_t SBT_NOBORDERS = 0x0100;
constexpr uint32_t SBT_POPOUT = 0x0200;
// The grip's side: the bar's bottom-right square of this many pixels.
constexpr int32_t kStatusGripSize = 16;

}  // namespace vexil::ui
