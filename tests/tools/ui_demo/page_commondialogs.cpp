// The common dialogs page: a modeless dialog whose buttons open the file dialog (open and save,
// PDF and all files), the folder dialog and the print and print-setup dialogs over the process's
// printers; the line under them tells what the last one answered.
#include <string>

#include "core/strings.h"
#include "tools/ui_demo/pages.h"
#include "ui/controls/controls.h"
#include "ui/core/resources.h"
#include "ui/core/window.h"
#include "ui/dialogs/commdlg.h"
#include "ui/dialogs/dialog.h"

namespace vexil::uidemo {

using namespace ui;

namespace {

// These numbers tie the controls of the template to the cases in PageProc: a button's id comes
// back as the low word of WM_COMMAND.
constexpr int32_t kOpen = 101, kSave = 102, kFolder = 103, kPrint = 104, kSetup = 105, kAnswer = 110;

// Returns 1 for a message it has dealt with and 0 for the rest. Each button's case leaves its
// result in `answer`, and the shared line at the end shows it; text that stays empty reads as
// cancelled.
intptr_t PageProc(void*, HWnd dlg, uint32_t message, WParam wParam, LParam) {
    if (message == WM_INITDIALOG) return 1;
    if (message != WM_COMMAND) return 0;
    std::u16string answer;
    switch (LoWord(wParam)) {
        case kOpen:
            answer = ShowOpenFileDialog(u"PDF", u"pdf", u"");
            break;
        case kSave:
            answer = ShowSaveFileDialog(u"PDF", u"pdf", u"report.pdf");
            break;
        case kFolder:
            answer = ShowBrowseFolderDialog(u"Choose the export folder", u"");
            break;
        case kPrint:
        case kSetup: {
            PrintDlgInfo info;
            info.owner = dlg;
            // The & binds tighter than the ?:, so the template flag is masked out of the print
            // flags only, not the setup flags.
            info.flags = LoWord(wParam) == kSetup ? 0x43140u : 0x147100u & ~PD_ENABLEPRINTTEMPLATE;
            info.maxPage = 10;
            if (PrintDlg(info))
                answer = marvane::StringFormat(u"%s, %d copies", info.devMode.deviceName.c_str(), info.devMode.copies);
            break;
        }
        // Returns at once, since the answer line is gone with the dialog. Destroying the window is
        // also what ends the loop in main.cpp's Show.
        case IDCANCEL:
            DestroyWindow(dlg);
            return 1;
        default:
            return 0;
    }
    SetDlgItemText(dlg, kAnswer, answer.empty() ? u"(cancelled)" : answer);
    return 1;
}

}  // namespace

// Builds the template in memory and creates the dialog without an owner. `settle` then handles the
// waiting messages before the handle is returned; if creation fails it isn't called and the handle
// is null.
HWnd BuildCommonDialogsPage(void (*settle)()) {
    DialogTemplate t;
    t.caption = u"Common dialogs";
    t.size = Size{280, 70};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME;
    const struct { int32_t id; const char16_t* text; } buttons[] = {
        {kOpen, u"&Open..."}, {kSave, u"&Save As..."}, {kFolder, u"&Folder..."}, {kPrint, u"&Print..."},
        {kSetup, u"Print Se&tup..."}};
    int32_t x = 7;
    // Buttons 50 wide at steps of 53 start at 7, 60, 113, 166 and 219; the last ends at 269,
    // inside the width of 280.
    for (const auto& b : buttons) {
        DialogControl c;
        c.id = b.id;
        c.className = u"BUTTON";
        c.text = b.text;
        c.style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        c.rect = Rect::FromSize(x, 10, 50, 14);
        t.controls.push_back(c);
        x += 53;
    }
    DialogControl answer;
    answer.id = kAnswer;
    answer.className = u"STATIC";
    answer.text = u"Choose a dialog.";
    // Without SS_NOPREFIX an & in a chosen path would be taken as a shortcut mark and not shown.
    answer.style = WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
    answer.rect = Rect::FromSize(7, 36, 266, 24);
    t.controls.push_back(answer);
    const HWnd dlg = CreateDialogIndirectParam(t, HWnd{}, DialogProcedure{&PageProc, nullptr}, 0);
    if (!dlg) return HWnd{};
    settle();
    return dlg;
}

}  // namespace vexil::uidemo
