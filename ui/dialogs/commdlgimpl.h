// What the common dialogs share: the caller's hook, the language texts of their controls.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/dialogs/commdlg.h"

namespace vexil::ui {
struct DrawItemStruct;
}

namespace vexil::ui::commdlg {

// A control's text and the language text that replaces it (the template's English stays when
// the language has none).
struct ControlText {
    int32_t control;  // 0: the caption
    int langId;
};
void ApplyTexts(HWnd dialog, const ControlText* texts, size_t count);
// The language text, else `english`.
std::u16string Text(int langId, std::u16string_view english);

// Calls the hook when it is on; false (nothing called) otherwise. `answer` gets its answer.
bool CallHook(const CommonDialogHook& hook, bool enabled, HWnd dialog, uint32_t message,
              WParam wParam, LParam lParam, intptr_t* answer);

// A message box over the dialog naming what is wrong, the focus then on `control` with its text
// selected.
void RefuseInput(HWnd dialog, int32_t control, std::u16string_view message);

// A common dialog's procedure around its own handling: the hook sees every message first (its
// nonzero answer stands), WM_INITDIALOG after Init, WM_DESTROY before Destroy; WM_DRAWITEM and
// WM_COMMAND go to DrawItem and Command. `work` is what the hook gets as lParam.
class CommonDialog {
public:
    static intptr_t Proc(void* self, HWnd dlg, uint32_t message, WParam wParam, LParam lParam);

protected:
    CommonDialog(const CommonDialogHook& hook, bool hookOn, void* work)
        : hook_(hook), hookOn_(hookOn), work_(work) {}
    virtual ~CommonDialog() = default;
    virtual void Init() = 0;
    virtual void Destroy() {}
    virtual void DrawItem(const DrawItemStruct& item) = 0;
    // Nonzero: handled.
    virtual intptr_t Command(int32_t id, uint32_t code) = 0;
    // CDHM_CHANGED to the hook.
    void NotifyChanged(int32_t control);
    // CDHM_OK to the hook: true when it keeps the dialog open.
    bool OkVetoed();

    HWnd dlg_;

private:
    intptr_t Handle(HWnd dlg, uint32_t message, WParam wParam, LParam lParam);

    CommonDialogHook hook_;
    bool hookOn_;
    void* work_;
};

}  // namespace vexil::ui::commdlg
