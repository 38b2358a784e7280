// What the common dialogs share: the caller's hook, the language texts of their controls.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/dialogs/commdlg.h"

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

}  // namespace vexil::ui::commdlg
