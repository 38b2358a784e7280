// Window texts by language text number: a dialog item's text, a menu item's text and a window's
// caption set to the text of a number in the current UI language (core/lang.h).
//
// A number the language does not hold gives an empty text where the language texts give empty
// texts for missing numbers (the desktop component); where they throw (the server's rule, and
// before any language is loaded), the failure is reported through the failure road (under
// "Lang::<helper>", core/report.h) and the window or menu keeps its text. Nothing throws.
#pragma once

#include <cstdint>

#include "ui/core/messages.h"

namespace vexil::ui {

struct HMenu;

// Each returns whether the text was set (false for a stale window, item or menu, or a number
// without a text that was reported).
bool SetDlgItemLangText(HWnd dialog, int32_t itemId, int32_t textId);
// The item with the command id `commandId` (looked for in the submenus too) becomes a string
// item with the text, keeping its id, state and submenu.
bool SetMenuItemLangText(HMenu menu, uint32_t commandId, int32_t textId);
bool SetWindowLangText(HWnd hwnd, int32_t textId);

}  // namespace vexil::ui
