// What the common dialogs share.
#include <string>

#include "core/lang.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/window.h"
#include "ui/dialogs/commdlgimpl.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/dialogimpl.h"
#include "ui/dialogs/messagebox.h"

namespace vexil::ui::commdlg {

std::u16string Text(int langId, std::u16string_view english) {
    try {
        return marvane::GetLangTextOr(langId, english);
    } catch (...) {
        return std::u16string(english);
    }
}

void ApplyTexts(HWnd dialog, const ControlText* texts, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const HWnd target = texts[i].control ? GetDlgItem(dialog, static_cast<uintptr_t>(texts[i].control)) : dialog;
        if (!target) continue;
        const std::u16string text = Text(texts[i].langId, GetWindowText(target));
        SetWindowText(target, text);
    }
}

bool CallHook(const CommonDialogHook& hook, bool enabled, HWnd dialog, uint32_t message,
              WParam wParam, LParam lParam, intptr_t* answer) {
    if (!enabled || !hook.fn) return false;
    *answer = hook.fn(hook.context, dialog, message, wParam, lParam);
    return true;
}

void RefuseInput(HWnd dialog, int32_t control, std::u16string_view message) {
    MessageBox(dialog, message, GetWindowText(dialog), MB_OK | MB_ICONEXCLAMATION);
    if (const HWnd h = GetDlgItem(dialog, static_cast<uintptr_t>(control))) {
        dialogs::FocusControl(dialog, h);
        SendMessage(h, EM_SETSEL, 0, -1);
    }
}

}  // namespace vexil::ui::commdlg
