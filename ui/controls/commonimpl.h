// What the toolbar, the tree view and the rebar share inside the window system.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/controls/commoncontrols.h"
#include "ui/gdi/dc.h"

namespace vexil::ui::controls {

// The width of `text` in the control's font (ControlFont of `font`); 0 for none.
int32_t TextWidth(HWnd control, HFont font, std::u16string_view text);
// Whether a bar passes `message` on to its owner: the commands, notifications, owner drawing
// and colour questions of the controls it holds.
bool IsPassedToOwner(uint32_t message);
// WM_NOTIFY with `hdr` (its idFrom the wParam) to `to`; 0 when `to` is no window.
LResult SendNotify(HWnd to, NmHdr* hdr);

}  // namespace vexil::ui::controls
