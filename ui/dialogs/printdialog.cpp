// The print and print-setup dialogs: modal dialogs of the dialog manager laid out in pixels over
// the process's print backend. They work on copies of what they are given and write them back
// only on OK.
#include <algorithm>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "core/strings.h"
#include "platform/printing.h"
#include "ui/controls/combobox.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/core/resources.h"
#include "ui/core/window.h"
#include "ui/dialogs/commdlg.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/dialogimpl.h"
#include "ui/dialogs/messagebox.h"

namespace vexil::ui {

namespace printdlg {
namespace {

constexpr int kTextNoPrinter = 26010;
// The id of a text is this base plus its place in TextIndex: kCollate is index 16 and so reads
// text 39416. Inserting an entry anywhere but just before kCount shifts the ids of those after it
// and breaks loaded translations.
constexpr int kTextBase = 39400;
// The dialog's texts, 39400 + index, with their English forms.
enum TextIndex : int {
    kPrint, kPrintSetup, kPrinter, kName, kProperties, kType, kStatus, kWhere, kComment, kToFile,
    kRange, kAll, kCurrent, kPagesText, kCopiesGroup, kCopiesText, kCollate, kPaperGroup, kSize,
    kOrientation, kPortrait, kLandscape, kReady, kPrinting, kStopped, kOffline, kBadCopies,
    kBadPages, kCount
};
// Must stay in the order of TextIndex, since Text uses one index for both the id and the English
// form. The last entry carries two %d, which Ok fills with minPage and maxPage in that order, so a
// translation has to keep both.
const char16_t* const kEnglish[kCount] = {
    u"Print", u"Print Setup", u"Printer", u"&Name:", u"&Properties...", u"Type:", u"Status:",
    u"Where:", u"Comment:", u"Print to fi&le", u"Page range", u"&All", u"Current pag&e",
    u"Pa&ges:", u"Copies", u"Number of &copies:", u"C&ollate", u"Paper", u"Si&ze:",
    u"Orientation", u"P&ortrait", u"L&andscape", u"Ready", u"Printing", u"Stopped", u"Offline",
    u"The number of copies must be between 1 and 9999.",
    u"The pages must be between %d and %d, the first not after the last."};

// The index is not checked, so it must be below kCount.
std::u16string Text(int index) {
    return marvane::GetLangTextOr(kTextBase + index, kEnglish[index]);
}

// The state of one run of either dialog. It lives on the stack of Run, and the window holds a
// pointer to it through DialogProc, so the window may not outlive that call. The member info
// points at the caller's structure, whose settings are written in Ok alone.
struct Dialog {
    PrintDlgInfo* info = nullptr;
    bool setup = false;
    HWnd dlg;
    // In the order of the items of the printer combo, so a selection index there is also an index
    // here; sorting the combo would break this.
    std::vector<std::u16string> names;
    platform::PrinterInfo printer;  // the one chosen
    bool havePrinter = false;
    platform::VXDEVMODE devMode;    // of the printer chosen
    bool hookStarted = false;       // the hook hears nothing before its WM_INITDIALOG

    // Each form of the dialog has its own flag, so a hook enabled for printing stays silent in
    // setup unless the setup flag is given too.
    bool Hooked() const {
        return info->hook.fn && (info->flags & (setup ? PD_ENABLESETUPHOOK : PD_ENABLEPRINTHOOK));
    }
    // Answers 0, meaning not handled, when there is no hook or it has not started; a nonzero
    // answer makes Command and Ok drop the message. The first WM_INITDIALOG opens the gate, so
    // commands raised while Run still builds the controls do not reach the hook.
    intptr_t Hook(uint32_t message, WParam w, LParam l) {
        if (!Hooked() || (!hookStarted && message != WM_INITDIALOG)) return 0;
        hookStarted = true;
        return info->hook.fn(info->hook.context, dlg, message, w, l);
    }

    // The order of the tests ranks the states: a printer that is processing a job but accepts no
    // new ones shows as Stopped, and an offline reason outranks everything else.
    std::u16string State() const {
        if (printer.offlineReason) return Text(kOffline);
        if (printer.state == platform::kPrinterStopped || !printer.acceptingJobs) return Text(kStopped);
        if (printer.state == platform::kPrinterProcessing) return Text(kPrinting);
        return Text(kReady);
    }

    // Shows the printer of that index and takes its settings (the given ones for the printer
    // they name).
    void Choose(size_t index) {
        // The bounds test comes first because Run passes 0 even when no printer is installed. OK
        // is disabled on failure, and Ok tests havePrinter again.
        havePrinter = index < names.size() && platform::GetPrintBackend().GetPrinterInfo(names[index], printer);
        EnableWindow(GetDlgItem(dlg, IDOK), havePrinter);
        if (!havePrinter) {
            SetDlgItemText(dlg, kPrintDlgStatus, marvane::GetLangTextOr(kTextNoPrinter, u"No printer is installed; the task cannot continue."));
            for (int32_t id : {kPrintDlgType, kPrintDlgWhere, kPrintDlgComment}) SetDlgItemText(dlg, id, u"");
            return;
        }
        // Copied before devMode is replaced, because the copies and the collation are carried over
        // from it below.
        const platform::VXDEVMODE before = devMode;
        if (printer.name == info->devMode.deviceName) {
            devMode = info->devMode;
        } else {
            devMode = printer.defaults;
            devMode.deviceName = printer.name;
            // An empty name marks the first choice, when there is nothing to carry over and the
            // printer's own defaults stand. Later, going from a printer with copies 3 to another
            // takes the new printer's defaults but keeps the 3.
            if (!before.deviceName.empty()) {
                // The copies typed so far stay.
                devMode.copies = before.copies;
                devMode.collate = before.collate;
            }
        }
        SetDlgItemText(dlg, kPrintDlgStatus, State());
        // The type is the part of the port before its first colon: "usb:one" shows "usb", and a
        // port without a colon shows no type.
        const size_t colon = printer.port.find(u':');
        SetDlgItemText(dlg, kPrintDlgType, colon == std::u16string::npos ? u"" : printer.port.substr(0, colon));
        SetDlgItemText(dlg, kPrintDlgWhere, printer.port);
        SetDlgItemText(dlg, kPrintDlgComment, u"");
        // The paper list and the orientation buttons exist only in the setup form, and the papers
        // differ from printer to printer, so they are filled anew on each choice.
        if (setup) FillPapers();
    }

    void FillPapers() {
        const HWnd box = GetDlgItem(dlg, kPrintDlgPaper);
        SendMessage(box, CB_RESETCONTENT, 0, 0);
        int32_t chosen = -1;
        for (size_t i = 0; i < printer.papers.size(); ++i) {
            const platform::PrinterPaper& p = printer.papers[i];
            SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LParam>(p.name.c_str()));
            SendMessage(box, CB_SETITEMDATA, i, static_cast<LParam>(i));
            // The first paper of the wanted kind wins when several share it. When none matches,
            // chosen stays -1 and the max below selects the first paper.
            if (chosen < 0 && p.kind == devMode.paperSize) chosen = static_cast<int32_t>(i);
        }
        SendMessage(box, CB_SETCURSEL, static_cast<WParam>(std::max(chosen, 0)), 0);
        // Both buttons are set each time, so that no mark of the printer chosen before remains. A
        // value other than 2 counts as portrait.
        CheckDlgButton(dlg, kPrintDlgPortrait, devMode.orientation != 2 ? BST_CHECKED : 0);
        CheckDlgButton(dlg, kPrintDlgLandscape, devMode.orientation == 2 ? BST_CHECKED : 0);
    }

    // Has to run after each change of the page range buttons: Run calls it once the first choice
    // is checked, Command on the messages of the buttons. Disabled fields keep their text, and Ok
    // reads them only while the Pages button is checked.
    void EnableRange() {
        const bool pages = IsDlgButtonChecked(dlg, kPrintDlgPages) == BST_CHECKED;
        EnableWindow(GetDlgItem(dlg, kPrintDlgFrom), pages);
        EnableWindow(GetDlgItem(dlg, kPrintDlgTo), pages);
    }

    // Accepts plain decimal digits, so a sign, a space or an empty text fails, and out is then
    // left alone. The limit of nine digits keeps the sum within 32 bits, as 999,999,999 is below
    // 2,147,483,647. "120" builds up as 1, 12, 120.
    static bool Number(const std::u16string& text, int32_t& out) {
        if (text.empty() || text.size() > 9) return false;
        int32_t v = 0;
        for (char16_t c : text) {
            if (c < u'0' || c > u'9') return false;
            v = v * 10 + (c - u'0');
        }
        out = v;
        return true;
    }

    void Warn(const std::u16string& text) {
        MessageBox(dlg, text, GetWindowText(dlg), MB_OK | MB_ICONWARNING);
    }

    // Gathers the answer in locals, asks the hook and only then writes to info. Each early return
    // therefore leaves the dialog open and the caller's settings as they were.
    void Ok() {
        if (!havePrinter) return;
        platform::VXDEVMODE out = devMode;
        // The pages start from the caller's values, so they go back unchanged unless the Pages
        // button is checked.
        int32_t copies = 1, from = info->fromPage, to = info->toPage;
        uint32_t flags = info->flags;
        if (setup) {
            const LResult sel = SendDlgItemMessage(dlg, kPrintDlgPaper, CB_GETCURSEL, 0, 0);
            // With no paper selected, as when the printer lists none, the paper settings of
            // devMode stay as they are.
            if (sel >= 0 && static_cast<size_t>(sel) < printer.papers.size()) {
                const platform::PrinterPaper& p = printer.papers[static_cast<size_t>(sel)];
                out.paperSize = p.kind;
                out.paperWidth = p.width;
                out.paperLength = p.length;
                out.formName = p.name;
                // The width and length now follow from the paper chosen, so their bits are taken
                // out of fields even though both values are stored.
                out.fields &= ~(platform::kDmPaperLength | platform::kDmPaperWidth);
            }
            out.orientation = IsDlgButtonChecked(dlg, kPrintDlgLandscape) == BST_CHECKED ? 2 : 1;
        } else {
            if (!Number(GetDlgItemText(dlg, kPrintDlgCopies), copies) || copies < 1 || copies > 9999) {
                Warn(Text(kBadCopies));
                return;
            }
            const bool collate = IsDlgButtonChecked(dlg, kPrintDlgCollate) == BST_CHECKED;
            // Cleared first so that a choice the caller passed in does not survive the user's
            // answer; all other flags pass through. No control offers the selection, so
            // PD_SELECTION is always clear after OK.
            flags &= ~(PD_PAGENUMS | PD_CURRENTPAGE | PD_SELECTION | PD_COLLATE | PD_PRINTTOFILE);
            if (IsDlgButtonChecked(dlg, kPrintDlgPages) == BST_CHECKED) {
                // Both ends must be numbers within the allowed pages and in order. With pages 1 to
                // 10 allowed, 3 to 12 fails on the upper limit and 5 to 3 on the order, while 4 to
                // 4 is a valid single page.
                if (!Number(GetDlgItemText(dlg, kPrintDlgFrom), from) ||
                    !Number(GetDlgItemText(dlg, kPrintDlgTo), to) || from < info->minPage ||
                    to > info->maxPage || from > to) {
                    Warn(marvane::StringFormat(Text(kBadPages), info->minPage, info->maxPage));
                    return;
                }
                flags |= PD_PAGENUMS;
            } else if (IsDlgButtonChecked(dlg, kPrintDlgCurrent) == BST_CHECKED) {
                flags |= PD_CURRENTPAGE;
            }
            if (IsDlgButtonChecked(dlg, kPrintDlgToFile) == BST_CHECKED) flags |= PD_PRINTTOFILE;
            // The copies are handed over in one place only. With this flag, 3 copies go to devMode
            // and info gets 1, so a caller that repeats its output by info's count does not
            // multiply them. Without it info gets the 3 and collation goes to PD_COLLATE.
            if (info->flags & PD_USEDEVMODECOPIESANDCOLLATE) {
                out.copies = copies;
                out.collate = collate ? 1 : 0;
                copies = 1;
            } else if (collate) {
                flags |= PD_COLLATE;
            }
        }
        // Asked after the checks and before the writes, so a nonzero answer keeps the dialog open
        // with nothing stored. Changes the hook makes to the members written below are overwritten
        // when it answers 0.
        if (Hook(WM_COMMAND, static_cast<WParam>(IDOK), 0) != 0) return;
        info->devMode = out;
        info->flags = flags;
        // The setup form has no fields for copies or pages, so these members of info are left
        // alone.
        if (!setup) {
            info->copies = copies;
            info->fromPage = from;
            info->toPage = to;
        }
        EndDialog(dlg, IDOK);
    }

    void Command(WParam wParam, LParam lParam) {
        const auto id = static_cast<int32_t>(LoWord(wParam));
        const uint32_t code = HiWord(wParam);
        // Taken before the general call of the hook, which would otherwise hear of OK twice, the
        // first time with input not yet checked.
        if (id == IDOK) {
            Ok();  // the hook is asked there, with what will be kept
            return;
        }
        if (Hook(WM_COMMAND, wParam, lParam) != 0) return;
        switch (id) {
            case IDCANCEL:
                EndDialog(dlg, IDCANCEL);
                break;
            case kPrintDlgPrinter:
                // The combo sends other notifications too; only a new selection may reload the
                // printer, since Choose resets the paper and orientation shown.
                if (code == CBN_SELCHANGE) {
                    const LResult sel = SendDlgItemMessage(dlg, kPrintDlgPrinter, CB_GETCURSEL, 0, 0);
                    if (sel >= 0) Choose(static_cast<size_t>(sel));
                }
                break;
            case kPrintDlgAll:
            case kPrintDlgPages:
            case kPrintDlgCurrent:
                if (!setup) EnableRange();
                break;
            default:
                break;
        }
    }
};

// The hook's WM_INITDIALOG is not sent from here but by Run, once the controls are filled. If Run
// destroys the window before that, the hook has not started and does not hear of WM_DESTROY
// either.
intptr_t DialogProc(void* self, HWnd, uint32_t message, WParam wParam, LParam lParam) {
    auto* d = static_cast<Dialog*>(self);
    switch (message) {
        case WM_INITDIALOG:
            return 0;
        case WM_COMMAND:
            d->Command(wParam, lParam);
            return 1;
        case WM_DESTROY:
            d->Hook(WM_DESTROY, 0, 0);
            return 0;
        default:
            return 0;
    }
}

using dialogs::MakeChild;

// Checks what can fail before a window exists, builds and fills the controls, then runs the modal
// loop. It answers true only for OK. A false with an empty error is a plain cancel; the failures
// found here leave their reason in info.error.
bool Run(PrintDlgInfo& info) {
    info.error.clear();
    Dialog d;
    d.info = &info;
    d.setup = (info.flags & PD_PRINTSETUP) != 0;
    // The setup form ignores a template, whatever the flag says.
    const bool custom = !d.setup && (info.flags & PD_ENABLEPRINTTEMPLATE);
    if (custom && info.templateName != u"IDD_VX_PRINTDLG") {
        info.error = u"The print dialog has no template \"" + info.templateName + u"\".";
        return false;
    }
    if (dialogs::NoDisplayForModal()) {
        info.error = u"The print dialog needs a display.";
        return false;
    }
    HWnd top;
    const HWnd dlg = dialogs::MakeCommonDialog(Text(d.setup ? kPrintSetup : kPrint), info.owner, DialogProcedure{&DialogProc, &d}, &top, &info.error);
    if (!dlg) return false;
    // Must be set before EnableRange, Choose and Hook are called, as they find the controls
    // through it.
    d.dlg = dlg;
    const HFont font = dialogs::DialogFont(dlg);

    // Pixels: the margin, the width of the client area, and the sizes of rows, labels and buttons.
    // The positions below derive from these.
    constexpr int32_t m = 10, clientW = 560, rowH = 24, labelW = 90, buttonW = 96;
    auto label = [&](int32_t id, std::u16string_view text, int32_t x, int32_t y, int32_t w) {
        MakeChild(dlg, WC_STATIC, text, SS_LEFTNOWORDWRAP, Rect::FromSize(x, y + 4, w, 18), id, font);
    };
    // The printer.
    MakeChild(dlg, WC_BUTTON, Text(kPrinter), BS_GROUPBOX, Rect::FromSize(m, m, clientW - 2 * m, 160), 1075, font);
    label(1093, Text(kName), 2 * m, m + 22, labelW);
    // 2 * 10 + 90 gives 110. The combo is then 560 - 110 - 30 - 96 = 324 wide and ends at 434, one
    // margin before the Properties button at 444.
    const int32_t fieldX = 2 * m + labelW;
    const HWnd combo = MakeChild(dlg, WC_COMBOBOX, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP,
                                 Rect::FromSize(fieldX, m + 22, clientW - fieldX - 3 * m - buttonW, 200),
                                 kPrintDlgPrinter, font);
    const HWnd props = MakeChild(dlg, WC_BUTTON, Text(kProperties), BS_PUSHBUTTON | WS_TABSTOP,
                                 Rect::FromSize(clientW - 2 * m - buttonW, m + 22, buttonW, rowH),
                                 kPrintDlgProperties, font);
    EnableWindow(props, false);  // the printers' own settings are the backend's
    const struct { int32_t labelId, valueId; TextIndex text; } rows[] = {
        {kPrintDlgStatusLabel, kPrintDlgStatus, kStatus}, {kPrintDlgTypeLabel, kPrintDlgType, kType},
        {kPrintDlgWhereLabel, kPrintDlgWhere, kWhere}, {kPrintDlgCommentLabel, kPrintDlgComment, kComment}};
    int32_t y = m + 54;
    for (const auto& r : rows) {
        label(r.labelId, Text(r.text), 2 * m, y, labelW);
        // The comment's value gives up 140 pixels to the check box on the same row. The rows start
        // at 64 in steps of 22, so the fourth lies at 130, which is also the check box's 10 + 54 +
        // 66.
        label(r.valueId, u"", fieldX, y, clientW - fieldX - 3 * m - (r.valueId == kPrintDlgComment ? 140 : 0));
        y += 22;
    }
    const HWnd toFile = MakeChild(dlg, WC_BUTTON, Text(kToFile), BS_AUTOCHECKBOX | WS_TABSTOP,
                                  Rect::FromSize(clientW - 2 * m - 130, m + 54 + 66, 130, 20), kPrintDlgToFile, font);
    // Hidden rather than left out: the box still takes its check from the flag below, so in the
    // print form Ok reads it back and a caller's PD_PRINTTOFILE survives.
    if (d.setup || (info.flags & PD_HIDEPRINTTOFILE)) ShowWindow(toFile, SW_HIDE);
    CheckDlgButton(dlg, kPrintDlgToFile, (info.flags & PD_PRINTTOFILE) ? BST_CHECKED : 0);

    y = m + 170;
    // Two equal columns with a margin on both sides and between them: (560 - 30) / 2 is 265, so
    // the right one runs from 285 to 550.
    const int32_t half = (clientW - 3 * m) / 2;
    if (d.setup) {
        MakeChild(dlg, WC_BUTTON, Text(kPaperGroup), BS_GROUPBOX, Rect::FromSize(m, y, half, 100), 1073, font);
        label(1089, Text(kSize), 2 * m, y + 24, 60);
        MakeChild(dlg, WC_COMBOBOX, u"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP,
                  Rect::FromSize(2 * m + 64, y + 24, half - 3 * m - 64, 200), kPrintDlgPaper, font);
        MakeChild(dlg, WC_BUTTON, Text(kOrientation), BS_GROUPBOX, Rect::FromSize(2 * m + half, y, half, 100), 1072, font);
        MakeChild(dlg, WC_BUTTON, Text(kPortrait), BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP,
                  Rect::FromSize(3 * m + half, y + 24, half - 2 * m, 22), kPrintDlgPortrait, font);
        MakeChild(dlg, WC_BUTTON, Text(kLandscape), BS_AUTORADIOBUTTON,
                  Rect::FromSize(3 * m + half, y + 52, half - 2 * m, 22), kPrintDlgLandscape, font);
    } else {
        MakeChild(dlg, WC_BUTTON, Text(kRange), BS_GROUPBOX, Rect::FromSize(m, y, half, 110), 1072, font);
        MakeChild(dlg, WC_BUTTON, Text(kAll), BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP,
                  Rect::FromSize(2 * m, y + 22, half - 2 * m, 22), kPrintDlgAll, font);
        const HWnd current = MakeChild(dlg, WC_BUTTON, Text(kCurrent), BS_AUTORADIOBUTTON,
                                       Rect::FromSize(2 * m, y + 48, half - 2 * m, 22), kPrintDlgCurrent, font);
        MakeChild(dlg, WC_BUTTON, Text(kPagesText), BS_AUTORADIOBUTTON, Rect::FromSize(2 * m, y + 74, 90, 22),
                  kPrintDlgPages, font);
        const std::u16string from = marvane::StringFormat(u"%d", info.fromPage);
        const std::u16string to = marvane::StringFormat(u"%d", info.toPage);
        MakeChild(dlg, WC_EDIT, from, ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP,
                  Rect::FromSize(2 * m + 94, y + 74, 60, 22), kPrintDlgFrom, font, WS_EX_CLIENTEDGE);
        // At y + 70 because the label helper adds 4, which puts the dash level with the fields at
        // y + 74.
        label(IDC_STATIC, u"-", 2 * m + 158, y + 70, 10);
        MakeChild(dlg, WC_EDIT, to, ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP,
                  Rect::FromSize(2 * m + 172, y + 74, 60, 22), kPrintDlgTo, font, WS_EX_CLIENTEDGE);
        if (info.flags & PD_NOCURRENTPAGE) EnableWindow(current, false);
        if (info.flags & PD_NOPAGENUMS) EnableWindow(GetDlgItem(dlg, kPrintDlgPages), false);
        // PD_NOPAGENUMS outranks PD_PAGENUMS, so a disabled Pages button is not the one checked;
        // the choice then falls to the current page or to all.
        const int32_t checked = (info.flags & PD_PAGENUMS) && !(info.flags & PD_NOPAGENUMS) ? kPrintDlgPages
                                : (info.flags & PD_CURRENTPAGE)                            ? kPrintDlgCurrent
                                                                                           : kPrintDlgAll;
        CheckDlgButton(dlg, checked, BST_CHECKED);
        d.EnableRange();

        MakeChild(dlg, WC_BUTTON, Text(kCopiesGroup), BS_GROUPBOX, Rect::FromSize(2 * m + half, y, half, 110), 1073, font);
        label(kPrintDlgCopiesLabel, Text(kCopiesText), 3 * m + half, y + 22, 130);
        MakeChild(dlg, WC_EDIT, u"", ES_NUMBER | ES_AUTOHSCROLL | WS_TABSTOP | WS_GROUP,
                  Rect::FromSize(3 * m + half + 134, y + 22, 60, 22), kPrintDlgCopies, font, WS_EX_CLIENTEDGE);
        MakeChild(dlg, WC_BUTTON, Text(kCollate), BS_AUTOCHECKBOX | WS_TABSTOP,
                  Rect::FromSize(3 * m + half, y + 60, half - 2 * m, 22), kPrintDlgCollate, font);
    }
    // Past the lower groups, at most 110 high, plus a margin.
    y += 120;

    // The caller's panel, in dialog units under the standard part.
    if (custom && info.custom) {
        const Size units = GetDialogUnits(dlg);
        // Dialog units are quarters of the base width and eighths of the base height. With a base
        // width of 6, a control at 40 units lies 60 pixels from the margin.
        auto px = [&](int32_t v, int32_t base, int32_t div) { return marvane::MulDivRound(v, base, div); };
        for (const DialogControl& c : info.custom->controls) {
            const Rect r = Rect::FromSize(m + px(c.rect.left, units.cx, 4), y + px(c.rect.top, units.cy, 8),
                                          px(c.rect.Width(), units.cx, 4), px(c.rect.Height(), units.cy, 8));
            if (!MakeChild(dlg, c.className.c_str(), c.text, c.style & ~static_cast<uint32_t>(WS_VISIBLE | WS_CHILD), r,
                           c.id, font, c.exStyle)) {
                // One unknown class gives up the whole dialog, so the user is not shown a panel
                // with a control missing.
                info.error = u"The print dialog's panel has a control of the unknown class \"" + c.className + u"\".";
                DestroyWindow(dlg);
                return false;
            }
        }
        y += px(info.custom->size.cy, units.cy, 8) + m;
    }
    dialogs::AddOkCancelRow(dlg, font, clientW, y, buttonW, rowH, m);

    // The printers, the one of the settings (else the default) chosen.
    platform::IvxPrintBackend& backend = platform::GetPrintBackend();
    d.names = backend.EnumPrinters();
    const std::u16string want = !info.devMode.deviceName.empty() ? info.devMode.deviceName : backend.GetDefaultPrinterName();
    // Index 0 stands when no name matches, so a printer that has since been removed falls back to
    // the first in the list.
    size_t chosen = 0;
    for (size_t i = 0; i < d.names.size(); ++i) {
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LParam>(d.names[i].c_str()));
        if (d.names[i] == want) chosen = i;
    }
    EnableWindow(combo, !d.names.empty());
    if (!d.names.empty()) SendMessage(combo, CB_SETCURSEL, chosen, 0);
    // Called directly, as the first selection must load its printer before the copies are read
    // from devMode below.
    d.Choose(chosen);
    if (!d.setup) {
        const int32_t copies = (info.flags & PD_USEDEVMODECOPIESANDCOLLATE) ? d.devMode.copies : info.copies;
        // A count of 0 or less shows as 1, the lowest number Ok accepts.
        SetDlgItemText(dlg, kPrintDlgCopies, marvane::StringFormat(u"%d", std::max(copies, 1)));
        const bool collate = (info.flags & PD_USEDEVMODECOPIESANDCOLLATE) ? d.devMode.collate == 1
                                                                          : (info.flags & PD_COLLATE) != 0;
        CheckDlgButton(dlg, kPrintDlgCollate, collate ? BST_CHECKED : 0);
    }
    // Comes after all filling, so the hook finds the finished dialog and what it changes is not
    // overwritten here.
    d.Hook(WM_INITDIALOG, 0, reinterpret_cast<LParam>(&info));
    // Without a printer OK is disabled and could not take the focus, so Cancel gets it.
    const HWnd focus = d.havePrinter ? GetDlgItem(dlg, IDOK) : GetDlgItem(dlg, static_cast<uintptr_t>(IDCANCEL));
    return dialogs::RunModal(dlg, top, 0, focus) == IDOK;
}

}  // namespace
}  // namespace printdlg

bool PrintDlg(PrintDlgInfo& info) {
    return printdlg::Run(info);
}

}  // namespace vexil::ui
