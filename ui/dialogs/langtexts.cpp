/*
 * Sets the text of a dialog item, menu item or window from a language text number. Each setter
 * checks that its target exists before it looks the text up, so a stale target causes no report.
 * The guarded lookup gives nothing on failure, and the setter then returns false before writing.
 */
#include "ui/dialogs/langtexts.h"

#include <optional>
#include <string>

#include "core/lang.h"
#include "core/report.h"
#include "ui/controls/menus.h"
#include "ui/core/window.h"
#include "ui/dialogs/dialog.h"

namespace vexil::ui {

namespace {

// The text of a number; nothing when the language texts throw for it, which is reported under
// `task`.
std::optional<std::u16string> LangTextFor(int32_t textId, const char* task) {
    return marvane::RunGuarded(task, std::optional<std::u16string>(),
                               [textId] { return std::optional(marvane::GetLangText(textId)); });
}

}  // namespace

bool SetDlgItemLangText(HWnd dialog, int32_t itemId, int32_t textId) {
    if (!GetDlgItem(dialog, static_cast<uintptr_t>(itemId))) return false;
    const std::optional<std::u16string> text = LangTextFor(textId, "Lang::SetDlgItemLangText");
    return text && SetDlgItemText(dialog, itemId, *text);
}

bool SetMenuItemLangText(HMenu menu, uint32_t commandId, int32_t textId) {
    MenuItemInfo info;
    // The type is read first because the write below replaces it whole: clearing just the
    // separator bit turns a separator into a string item and keeps the other type flags.
    info.mask = MIIM_FTYPE;
    if (!GetMenuItemInfo(menu, commandId, false, &info)) return false;
    const std::optional<std::u16string> text = LangTextFor(textId, "Lang::SetMenuItemLangText");
    if (!text) return false;
    info.mask = MIIM_FTYPE | MIIM_STRING;
    info.type &= ~MFT_SEPARATOR;
    info.text = *text;
    return SetMenuItemInfo(menu, commandId, false, info);
}

bool SetWindowLangText(HWnd hwnd, int32_t textId) {
    if (!IsWindow(hwnd)) return false;
    const std::optional<std::u16string> text = LangTextFor(textId, "Lang::SetWindowLangText");
    return text && SetWindowText(hwnd, *text);
}

}  // namespace vexil::ui
