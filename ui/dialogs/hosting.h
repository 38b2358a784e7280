// Controls named by a class id ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"): a dialog item or a
// hosting window of such a class gets its control from the factory registered for the class id
// (RegisterControlFactory of ui/dialogs/dialog.h; class ids compare ignoring case), which is
// handed the item: its id, text, style, rectangle and its persisted properties (the item's
// data, as the template holds them). Without a factory the control is not made and the log
// names the class id.
#pragma once

#include <string>
#include <string_view>

#include "ui/dialogs/dialog.h"

namespace vexil::ui {

struct DialogControl;

// Makes the control of a class-id item as a child of `parent` in `pixels` (the parent's client
// coordinates) through the class's factory; null when there is no factory (`error` then names
// the class id) or it made nothing.
HWnd CreateHostedControl(HWnd parent, const DialogControl& item, const Rect& pixels,
                         std::string* error);
// Whether a factory is registered for the class id.
bool HasControlFactory(std::u16string_view classId);

// ---- Hosting windows: a child window whose text is the class id of the control it hosts. The
// control is made at WM_CREATE to fill the host's client area (and follows its size); the
// creation parameter is null or a `const DialogControl*` whose data (the persisted properties)
// and text the factory gets. Without a factory the host's creation fails, with a log record
// naming the class id.
constexpr const char16_t* WC_HOSTWINDOW = u"VxHostWindow";
bool RegisterHostWindowClass();
// The control a hosting window holds (null for another window).
HWnd GetHostedControl(HWnd host);

}  // namespace vexil::ui
