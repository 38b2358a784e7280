// The dialogs page: the modeless search dialog (resource 253 of the test module), made by the
// dialog manager from its template in dialog units: a label and its edit holding a search text,
// two check boxes (one checked), a group box with the "down" radio button checked, the default
// "find next" button and a close button. Its caption and the texts of its controls are the
// language texts of the UI language, where one is loaded.
#include "core/lang.h"
#include "tools/ui_demo/pages.h"
#include "ui/controls/controls.h"
#include "ui/core/resources.h"
#include "ui/core/window.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/langtexts.h"

namespace vexil::ui {
const ResourceFiles& UiTestResources();
}

namespace vexil::uidemo {

using namespace ui;

namespace {

intptr_t SearchProc(void*, HWnd dlg, uint32_t message, WParam wParam, LParam) {
    if (message == WM_INITDIALOG) return 1;
    if (message == WM_COMMAND && (LoWord(wParam) == IDCANCEL || LoWord(wParam) == 285)) {
        DestroyWindow(dlg);
        return 1;
    }
    return 0;
}

// The search dialog's controls and the numbers of their texts.
constexpr struct {
    int32_t item;
    int32_t text;
} kSearchTexts[] = {{276, 28128}, {252, 28129}, {251, 28130}, {277, 28052},
                    {253, 28131}, {262, 28132}, {1, 28133},   {285, 28013}};

}  // namespace

HWnd BuildDialogsPage(void (*settle)()) {
    if (!FindResourceModule("uitest") && !RegisterResourceModule(UiTestResources(), nullptr))
        return HWnd{};
    const HWnd dlg = CreateDialogParam("uitest", dialogspage::kSearchDialog, HWnd{},
                                       DialogProcedure{&SearchProc, nullptr}, 0);
    if (!dlg) return HWnd{};
    if (marvane::GetUiLangId()) {
        SetWindowLangText(dlg, dialogspage::kCaptionText);
        for (const auto& t : kSearchTexts) SetDlgItemLangText(dlg, t.item, t.text);
    }
    SetDlgItemText(dlg, 250, dialogspage::kSearchText);
    CheckDlgButton(dlg, 251, BST_CHECKED);
    CheckDlgButton(dlg, 262, BST_CHECKED);
    settle();
    return dlg;
}

}  // namespace vexil::uidemo
