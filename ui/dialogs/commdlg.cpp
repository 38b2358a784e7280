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

// A lookup that throws is answered with the English as well, so a failing language table costs a
// translation and not the dialog.
std::u16string Text(int langId, std::u16string_view english) {
    try {
        return marvane::GetLangTextOr(langId, english);
    } catch (...) {
        return std::u16string(english);
    }
}

void ApplyTexts(HWnd dialog, const ControlText* texts, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // A control the dialog does not have is skipped, so one table can name controls that only
        // some dialogs hold.
        const HWnd target = texts[i].control ? GetDlgItem(dialog, static_cast<uintptr_t>(texts[i].control)) : dialog;
        if (!target) continue;
        // The present text is passed as the fallback: without a language text the control is given
        // back what it already shows.
        const std::u16string text = Text(texts[i].langId, GetWindowText(target));
        SetWindowText(target, text);
    }
}

// With the hook off `answer` is left untouched, which is why the callers set theirs to 0 first.
bool CallHook(const CommonDialogHook& hook, bool enabled, HWnd dialog, uint32_t message,
              WParam wParam, LParam lParam, intptr_t* answer) {
    if (!enabled || !hook.fn) return false;
    *answer = hook.fn(hook.context, dialog, message, wParam, lParam);
    return true;
}

intptr_t CommonDialog::Proc(void* self, HWnd dlg, uint32_t message, WParam wParam, LParam lParam) {
    return static_cast<CommonDialog*>(self)->Handle(dlg, message, wParam, lParam);
}

intptr_t CommonDialog::Handle(HWnd dlg, uint32_t message, WParam wParam, LParam lParam) {
    intptr_t answer = 0;
    // These two messages have their own place for the hook in the switch below. For the others a
    // zero answer lets the dialog's handling go on.
    if (message != WM_INITDIALOG && message != WM_DESTROY &&
        CallHook(hook_, hookOn_, dlg, message, wParam, lParam, &answer) && answer)
        return answer;
    switch (message) {
        case WM_INITDIALOG:
            // Stored before Init, because NotifyChanged and OkVetoed pass it to the hook.
            dlg_ = dlg;
            Init();
            // The hook's answer is returned even when it is 0, which tells the dialog manager to
            // leave the focus alone.
            if (CallHook(hook_, hookOn_, dlg, WM_INITDIALOG, wParam, reinterpret_cast<LParam>(work_), &answer))
                return answer;
            return 1;
        case WM_DESTROY:
            // The answer is dropped: a hook cannot keep Destroy from running.
            CallHook(hook_, hookOn_, dlg, message, wParam, lParam, &answer);
            Destroy();
            return 0;
        case WM_DRAWITEM:
            DrawItem(*reinterpret_cast<const DrawItemStruct*>(lParam));
            return 1;
        case WM_COMMAND:
            return Command(static_cast<int32_t>(LoWord(wParam)), HiWord(wParam));
        default:
            return 0;
    }
}

void CommonDialog::NotifyChanged(int32_t control) {
    intptr_t ignored = 0;
    CallHook(hook_, hookOn_, dlg_, CDHM_CHANGED, static_cast<WParam>(control), reinterpret_cast<LParam>(work_),
             &ignored);
}

bool CommonDialog::OkVetoed() {
    intptr_t veto = 0;
    // False without a hook, so OK goes through.
    return CallHook(hook_, hookOn_, dlg_, CDHM_OK, 0, reinterpret_cast<LParam>(work_), &veto) && veto;
}

void RefuseInput(HWnd dialog, int32_t control, std::u16string_view message) {
    MessageBox(dialog, message, GetWindowText(dialog), MB_OK | MB_ICONEXCLAMATION);
    if (const HWnd h = GetDlgItem(dialog, static_cast<uintptr_t>(control))) {
        dialogs::FocusControl(dialog, h);
        SendMessage(h, EM_SETSEL, 0, -1);
    }
}

}  // namespace vexil::ui::commdlg
