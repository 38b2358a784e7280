// The dialogs page: the modeless search dialog (resource 253 of the test module), made by the
// dialog manager from its template in dialog units: a label and its edit holding a search text,
// two check boxes (one checked), a group box with the "down" radio button checked, the default
// "find next" button and a close button.
#include "tools/ui_demo/pages.h"
#include "ui/controls/controls.h"
#include "ui/core/resources.h"
#include "ui/core/window.h"
#include "ui/dialogs/dialog.h"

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

}  // namespace

HWnd BuildDialogsPage(void (*settle)()) {
    if (!FindResourceModule("uitest") && !RegisterResourceModule(UiTestResources(), nullptr))
        return HWnd{};
    const HWnd dlg = CreateDialogParam("uitest", dialogspage::kSearchDialog, HWnd{},
                                       DialogProcedure{&SearchProc, nullptr}, 0);
    if (!dlg) return HWnd{};
    SetDlgItemText(dlg, 250, dialogspage::kSearchText);
    CheckDlgButton(dlg, 251, BST_CHECKED);
    CheckDlgButton(dlg, 262, BST_CHECKED);
    settle();
    return dlg;
}

}  // namespace vexil::uidemo
