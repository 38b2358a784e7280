// The window system's framed parts drawn on a device context in the system colours: edges,
// frame controls (buttons, check boxes, scroll and combo-box arrows, caption buttons), disabled
// images and texts. The look is our own, flat and light, with the edge colours of the system
// colours (COLOR_3DLIGHT, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW).
//
// Failure rules: a stale device context or an unknown kind draws nothing and answers false.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/gdi/dc.h"

namespace vexil::ui {

// ---- DrawEdge
constexpr uint32_t BDR_RAISEDOUTER = 0x0001;
constexpr uint32_t BDR_SUNKENOUTER = 0x0002;
constexpr uint32_t BDR_RAISEDINNER = 0x0004;
constexpr uint32_t BDR_SUNKENINNER = 0x0008;
constexpr uint32_t EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr uint32_t EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr uint32_t EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr uint32_t EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr uint32_t BF_LEFT = 0x0001;
constexpr uint32_t BF_TOP = 0x0002;
constexpr uint32_t BF_RIGHT = 0x0004;
constexpr uint32_t BF_BOTTOM = 0x0008;
constexpr uint32_t BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr uint32_t BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
constexpr uint32_t BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr uint32_t BF_MIDDLE = 0x0800;  // fills the inside with COLOR_BTNFACE
constexpr uint32_t BF_SOFT = 0x1000;
constexpr uint32_t BF_ADJUST = 0x2000;  // the rectangle shrinks by what the edge took
constexpr uint32_t BF_FLAT = 0x4000;
constexpr uint32_t BF_MONO = 0x8000;
// An outer one-pixel line (BDR_*OUTER) and an inner one inside it (BDR_*INNER) on the sides the
// flags name: raised lines are light on the top and left, dark on the bottom and right; sunken
// ones the other way round.
bool DrawEdge(HDc hdc, Rect* rect, uint32_t edge, uint32_t flags);

// ---- DrawFrameControl
constexpr uint32_t DFC_CAPTION = 1;
constexpr uint32_t DFC_MENU = 2;
constexpr uint32_t DFC_SCROLL = 3;
constexpr uint32_t DFC_BUTTON = 4;
// DFC_CAPTION
constexpr uint32_t DFCS_CAPTIONCLOSE = 0x0000;
constexpr uint32_t DFCS_CAPTIONMIN = 0x0001;
constexpr uint32_t DFCS_CAPTIONMAX = 0x0002;
constexpr uint32_t DFCS_CAPTIONRESTORE = 0x0003;
// DFC_MENU
constexpr uint32_t DFCS_MENUARROW = 0x0000;
constexpr uint32_t DFCS_MENUCHECK = 0x0001;
constexpr uint32_t DFCS_MENUBULLET = 0x0002;
// DFC_SCROLL
constexpr uint32_t DFCS_SCROLLUP = 0x0000;
constexpr uint32_t DFCS_SCROLLDOWN = 0x0001;
constexpr uint32_t DFCS_SCROLLLEFT = 0x0002;
constexpr uint32_t DFCS_SCROLLRIGHT = 0x0003;
constexpr uint32_t DFCS_SCROLLCOMBOBOX = 0x0005;
constexpr uint32_t DFCS_SCROLLSIZEGRIP = 0x0008;
// DFC_BUTTON
constexpr uint32_t DFCS_BUTTONCHECK = 0x0000;
constexpr uint32_t DFCS_BUTTONRADIO = 0x0004;
constexpr uint32_t DFCS_BUTTON3STATE = 0x0008;
constexpr uint32_t DFCS_BUTTONPUSH = 0x0010;
// States
constexpr uint32_t DFCS_INACTIVE = 0x0100;
constexpr uint32_t DFCS_PUSHED = 0x0200;
constexpr uint32_t DFCS_CHECKED = 0x0400;
constexpr uint32_t DFCS_FLAT = 0x4000;
constexpr uint32_t DFCS_MONO = 0x8000;
// The control fills the rectangle: a push button's face with a raised edge (sunken and shifted
// by a pixel when pushed), a check box or radio button as a white box with a check mark or dot,
// (DFCS_BUTTON3STATE with DFCS_CHECKED: indeterminate, a square in the middle of the box), a
// scroll or combo-box button as a face with an arrow, gray when inactive.
bool DrawFrameControl(HDc hdc, const Rect& rect, uint32_t kind, uint32_t state);

// ---- DrawState
constexpr uint32_t DST_TEXT = 0x0001;
constexpr uint32_t DST_PREFIXTEXT = 0x0002;
constexpr uint32_t DST_BITMAP = 0x0004;
constexpr uint32_t DSS_NORMAL = 0x0000;
constexpr uint32_t DSS_DISABLED = 0x0020;
constexpr uint32_t DSS_MONO = 0x0080;
// A bitmap at (x, y): as it is (DSS_NORMAL), or in the disabled look: its shape (every pixel
// unlike its top-left pixel's colour) embossed in COLOR_BTNHIGHLIGHT, one pixel right and down,
// under COLOR_BTNSHADOW. DSS_MONO draws the shape in the brush.
bool DrawStateBitmap(HDc hdc, HBrush brush, HBitmap bitmap, int32_t x, int32_t y, uint32_t flags);
// A text (with "&" prefixes for DST_PREFIXTEXT) at (x, y) in the disabled look: the text in
// COLOR_BTNHIGHLIGHT one pixel right and down, then in COLOR_BTNSHADOW.
bool DrawStateText(HDc hdc, std::u16string_view text, int32_t x, int32_t y, uint32_t flags);

}  // namespace vexil::ui
