// The print and print-setup dialogs by injected input over a backend of two printers kept in
// memory ("A4 Laser": A4 and Letter, "Label": 62 x 100 mm): the caller's panel and a hook that
// refills its list for the printer chosen, copies and collation into the device mode, the
// paper and orientation of the setup, no printer at all, Cancel, and what the dialog shows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "model/printtest.h"
#include "core/lang.h"
#include "platform/printing.h"
#include "ui/controls/combobox.h"
#include "ui/controls/controls.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/resources.h"
#include "ui/core/window.h"
#include "ui/dialogs/commdlg.h"
#include "ui/dialogs/dialog.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_printdialog_test {

using namespace uitest;
namespace fs = std::filesystem;
using vexil::platform::PrinterInfo;
using vexil::platform::PrinterPaper;
using vexil::platform::VXDEVMODE;

using printtest::FakeBackend;
using printtest::Paper;

// The paper list must hold at least one entry, since the device mode defaults are read from
// papers[0]. The first paper passed is therefore the printer's default: for "A4 Laser" that is
// kind 9 at 2100 x 2970, in tenths of a millimetre.
PrinterInfo Printer(const char16_t* name, const char16_t* port, std::vector<PrinterPaper> papers) {
    PrinterInfo i;
    i.name = name;
    i.port = port;
    // The parameter is moved from here, so the lines below read i.papers and not papers.
    i.papers = std::move(papers);
    i.defaults.deviceName = name;
    i.defaults.paperSize = i.papers[0].kind;
    i.defaults.paperWidth = i.papers[0].width;
    i.defaults.paperLength = i.papers[0].length;
    i.canCollate = true;
    return i;
}

// The two printers (or none) for the test's length.
struct ScopedPrinters {
    // With none set the backend is still installed, but it has no printers and no default name.
    explicit ScopedPrinters(bool none = false) {
        auto b = std::make_unique<FakeBackend>();
        if (!none) {
            b->printers[u"A4 Laser"] = Printer(u"A4 Laser", u"ipp://office/a4",
                                               {Paper(9, 2100, 2970, u"A4"), Paper(1, 2159, 2794, u"Letter")});
            b->printers[u"Label"] = Printer(u"Label", u"usb://labels/62", {Paper(257, 620, 1000, u"62 x 100 mm")});
            b->defaultName = u"A4 Laser";
        }
        // Ownership goes to the platform layer here, so the printers and the default name have to
        // be filled in before this call; b is null afterwards.
        vexil::platform::SetPrintBackend(std::move(b));
    }
    // This installs the backend without printers rather than restoring whatever was set before, so
    // a later test that needs printers has to install its own.
    ~ScopedPrinters() { vexil::platform::SetPrintBackend(vexil::platform::CreateNoPrinterBackend()); }
};

// The key press and release are only queued. A callback can therefore inject several keys in a row
// and return, and the dialog's own loop then handles them in that order.
void Key(uint32_t vk) {
    InjectKey(vk, true);
    InjectKey(vk, false);
}

// The list is read through messages, as a caller's hook would do it. The buffer gets one extra
// character because CB_GETLBTEXT writes a terminating zero, which is dropped again: "A4" has
// length 2, is read into 3 characters and ends as 2. A count of zero or CB_ERR gives an empty
// vector.
std::vector<std::u16string> ComboTexts(HWnd box) {
    std::vector<std::u16string> out;
    const LResult n = SendMessage(box, CB_GETCOUNT, 0, 0);
    for (LResult i = 0; i < n; ++i) {
        std::u16string t(static_cast<size_t>(SendMessage(box, CB_GETLBTEXTLEN, static_cast<WParam>(i), 0)) + 1, u'\0');
        SendMessage(box, CB_GETLBTEXT, static_cast<WParam>(i), reinterpret_cast<LParam>(t.data()));
        t.pop_back();
        out.push_back(t);
    }
    return out;
}

// The caller's panel: a label and the scaling list 222, which its hook fills with the papers of
// the printer shown.
constexpr int32_t kScaling = 222;
vexil::ui::DialogTemplate Panel() {
    vexil::ui::DialogTemplate t;
    t.size = Size{300, 24};
    DialogControl label;
    label.id = 288;
    label.className = u"Static";
    label.text = u"Scale to paper:";
    label.rect = Rect::FromSize(4, 6, 80, 10);
    DialogControl list;
    list.id = kScaling;
    list.className = u"ComboBox";
    list.style = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    list.rect = Rect::FromSize(90, 4, 160, 80);
    t.controls = {label, list};
    return t;
}

// The hook has no access to the test's locals, so its state travels as the context pointer given
// with Fn. It logs the messages it is shown and counts the refills, which lets a test tell one
// refill from several.
struct ScalingHook {
    std::vector<uint32_t> messages;
    int refills = 0;
    // The printer is identified by the text selected in the dialog's list, so the refill follows
    // what is shown and not what the caller passed in. The scaling list is emptied first, or the
    // papers of the previous printer would stay in it.
    static void Refill(ScalingHook* self, HWnd dlg) {
        ++self->refills;
        const HWnd printers = GetDlgItem(dlg, kPrintDlgPrinter);
        const LResult sel = SendMessage(printers, CB_GETCURSEL, 0, 0);
        const std::vector<std::u16string> names = ComboTexts(printers);
        const HWnd box = GetDlgItem(dlg, kScaling);
        SendMessage(box, CB_RESETCONTENT, 0, 0);
        SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LParam>(u"No scaling"));
        PrinterInfo info;
        // CB_GETCURSEL gives -1 when nothing is selected. The test on sel comes first so that
        // names is never indexed with it, and the list then holds just "No scaling".
        if (sel >= 0 && vexil::platform::GetPrintBackend().GetPrinterInfo(names[static_cast<size_t>(sel)], info))
            for (const PrinterPaper& p : info.papers)
                SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LParam>(p.name.c_str()));
        SendMessage(box, CB_SETCURSEL, 0, 0);
    }
    // The first fill happens at WM_INITDIALOG, which relies on the printer list being filled and
    // selected by then. Later fills wait for CBN_SELENDOK, the notification of an accepted choice,
    // so merely moving through the open list does not count as one.
    static intptr_t Fn(void* context, HWnd dlg, uint32_t message, WParam w, LParam) {
        auto* self = static_cast<ScalingHook*>(context);
        self->messages.push_back(message);
        if (message == WM_INITDIALOG) Refill(self, dlg);
        if (message == WM_COMMAND && LoWord(w) == kPrintDlgPrinter && HiWord(w) == CBN_SELENDOK) Refill(self, dlg);
        return 0;
    }
};

// The desktop is declared before the owner window so that it is built first and destroyed last,
// and the window never outlives it.
class UiPrintDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The shipped English texts, whatever an earlier test chose.
        marvane::InitLanguageTexts(marvane::LanguageFlavour::Desktop);
        // The tests compare whole messages in English, so the language is set to 0x0409 (US
        // English) before each one. A failure here stops the test before its body runs.
        ASSERT_TRUE(marvane::SetUiLanguage(0x0409));
        owner.MakeTop(Rect::FromSize(300, 150, 900, 700));
        desktop.PumpUntilIdle();
    }
    TestDesktop desktop;
    Recorder owner;
};

// The panel and the hook are kept as plain pointers, so both have to outlive the PrintDlg call.
// The last page of 12 is the upper bound that the page range is checked against.
PrintDlgInfo PrintInfo(const vexil::ui::DialogTemplate* panel, ScalingHook* hook) {
    PrintDlgInfo info;
    info.flags = 0x147100;
    info.templateName = u"IDD_VX_PRINTDLG";
    info.custom = panel;
    info.hook = PrintDialogHook{&ScalingHook::Fn, hook};
    info.devMode.deviceName = u"A4 Laser";
    info.devMode.copies = 1;
    info.devMode.collate = 0;
    info.maxPage = 12;
    return info;
}

// PrintDlg does not return until the dialog closes, so the user's steps are queued with WhenIdle
// beforehand. Each callback runs once the messages caused by the one before it are handled, and
// the results are compared after the dialog has gone.
TEST_F(UiPrintDialog, ChoosingLabelLetsTheHookRefillItsListAndCopiesReachTheDeviceMode) {
    ScopedPrinters printers;
    const vexil::ui::DialogTemplate panel = Panel();
    ScalingHook hook;
    PrintDlgInfo info = PrintInfo(&panel, &hook);
    std::vector<std::u16string> before, after, printerList;
    std::u16string whereBefore, whereAfter;
    HWnd dlg;
    desktop.WhenIdle([&] {
        // The dialog's handle is known only once it is up. It is kept in the outer variable
        // because the next callback uses it as well.
        dlg = GetActiveWindow();
        printerList = ComboTexts(GetDlgItem(dlg, kPrintDlgPrinter));
        before = ComboTexts(GetDlgItem(dlg, kScaling));
        whereBefore = GetDlgItemText(dlg, kPrintDlgWhere);
        // "Label" from the open list.
        SetFocus(GetDlgItem(dlg, kPrintDlgPrinter));
        // F4 opens the list, Down moves from "A4 Laser" to "Label", and Return accepts the choice.
        // As the list is open, this Return closes the list and not the dialog.
        Key(VK_F4);
        Key(VK_DOWN);
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        after = ComboTexts(GetDlgItem(dlg, kScaling));
        whereAfter = GetDlgItemText(dlg, kPrintDlgWhere);
        SetFocus(GetDlgItem(dlg, kPrintDlgCopies));
        // The field is cleared first, so that typing "3" gives 3 and is not added to the number
        // already there.
        SetDlgItemText(dlg, kPrintDlgCopies, u"");
        desktop.Type(u"3");
        SetFocus(GetDlgItem(dlg, kPrintDlgCollate));
        Key(VK_SPACE);
        SetFocus(GetDlgItem(dlg, kPrintDlgCopies));
        // The focus is back in a plain edit field, so Return goes to the default button and ends
        // the dialog with OK.
        Key(VK_RETURN);
    });
    ASSERT_TRUE(PrintDlg(info)) << marvane::Utf16ToUtf8(info.error);
    EXPECT_EQ(printerList, (std::vector<std::u16string>{u"A4 Laser", u"Label"}));
    EXPECT_EQ(before, (std::vector<std::u16string>{u"No scaling", u"A4", u"Letter"}));
    EXPECT_EQ(after, (std::vector<std::u16string>{u"No scaling", u"62 x 100 mm"}));
    EXPECT_EQ(whereBefore, u"ipp://office/a4");
    EXPECT_EQ(whereAfter, u"usb://labels/62");
    // One refill comes from WM_INITDIALOG and one from choosing "Label". A higher count would mean
    // that the hook was told of the same choice more than once.
    EXPECT_EQ(hook.refills, 2);
    EXPECT_EQ(info.devMode.deviceName, u"Label");
    EXPECT_EQ(info.devMode.paperSize, 257);
    EXPECT_EQ(info.devMode.copies, 3);
    EXPECT_EQ(info.devMode.collate, 1);
    // With these flags the copies and the collation are returned in the device mode alone. The
    // dialog's own count stays at 1 and PD_COLLATE stays clear, so a caller that multiplies both
    // does not print 3 x 3 copies.
    EXPECT_EQ(info.copies, 1);
    EXPECT_EQ(info.flags & (PD_PAGENUMS | PD_CURRENTPAGE | PD_COLLATE), 0u);
    ASSERT_FALSE(hook.messages.empty());
    EXPECT_EQ(hook.messages.front(), WM_INITDIALOG);
    EXPECT_EQ(hook.messages.back(), WM_DESTROY);
}

TEST_F(UiPrintDialog, CancelAndBadInputChangeNothing) {
    ScopedPrinters printers;
    ScalingHook hook;
    PrintDlgInfo info = PrintInfo(nullptr, &hook);
    // No panel is passed here, so the flag that announces one is cleared. The copy in kept is
    // taken after this change, which makes the later comparison of the flags exact.
    info.flags &= ~PD_ENABLEPRINTTEMPLATE;
    const PrintDlgInfo kept = info;
    std::vector<std::u16string> boxes;
    HWnd dlg;
    desktop.WhenIdle([&] {
        dlg = GetActiveWindow();
        // Zero lies just below the allowed 1 to 9999. OK must then show a message and leave the
        // dialog open, which the following callbacks depend on.
        SetDlgItemText(dlg, kPrintDlgCopies, u"0");
        SetFocus(GetDlgItem(dlg, kPrintDlgCopies));
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        const HWnd box = GetActiveWindow();
        // If no message box came up, the active window is still the dialog. An empty text is
        // recorded then, so the comparison below fails clearly instead of reading some control of
        // the dialog.
        boxes.push_back(box != dlg ? GetWindowText(GetDlgItem(box, 0xFFFF)) : u"");
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        SetDlgItemText(dlg, kPrintDlgCopies, u"2");
        // CheckDlgButton changes just the one button, so "All" is cleared by hand before "Pages"
        // is checked; otherwise both would be on.
        CheckDlgButton(dlg, kPrintDlgAll, 0);
        CheckDlgButton(dlg, kPrintDlgPages, BST_CHECKED);
        SetDlgItemText(dlg, kPrintDlgFrom, u"5");
        // The range 5 to 40 is in order, but 40 lies beyond the last page of 12, so it is the
        // upper bound that refuses it.
        SetDlgItemText(dlg, kPrintDlgTo, u"40");
        Key(VK_RETURN);
    });
    desktop.WhenIdle([&] {
        const HWnd box = GetActiveWindow();
        boxes.push_back(box != dlg ? GetWindowText(GetDlgItem(box, 0xFFFF)) : u"");
        Key(VK_RETURN);
    });
    // Both refusals left the dialog open, so it takes Escape to end it, and PrintDlg returns
    // false.
    desktop.WhenIdle([&] { Key(VK_ESCAPE); });
    EXPECT_FALSE(PrintDlg(info));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], u"The number of copies must be between 1 and 9999.");
    EXPECT_EQ(boxes[1], u"The pages must be between 1 and 12, the first not after the last.");
    EXPECT_EQ(info.devMode, kept.devMode);
    EXPECT_EQ(info.flags, kept.flags);
    EXPECT_EQ(info.fromPage, kept.fromPage);
    EXPECT_EQ(info.toPage, kept.toPage);

    // A template the dialog does not know is refused before anything shows.
    PrintDlgInfo unknown = PrintInfo(nullptr, &hook);
    // No callback is queued for this call, so nothing would close a dialog if one appeared. The
    // refusal has to come before the dialog's loop starts, and the error has to name the template.
    unknown.templateName = u"OTHER";
    EXPECT_FALSE(PrintDlg(unknown));
    EXPECT_NE(unknown.error.find(u"OTHER"), std::u16string::npos);
}

// This is the other route for copies: with these flags the count and the collation come back in
// info.copies and PD_COLLATE, while the device mode keeps a single copy. No printer is named, so
// the backend's default is used.
TEST_F(UiPrintDialog, APageRangeWithoutTheDeviceModesCopies) {
    ScopedPrinters printers;
    PrintDlgInfo info;
    info.flags = PD_NOCURRENTPAGE | PD_HIDEPRINTTOFILE;
    info.maxPage = 20;
    // Both start as the opposite of what is expected, so a callback that never ran makes the test
    // fail.
    bool currentEnabled = true, toFileShown = true;
    desktop.WhenIdle([&] {
        const HWnd dlg = GetActiveWindow();
        currentEnabled = IsWindowEnabled(GetDlgItem(dlg, kPrintDlgCurrent));
        toFileShown = IsWindowVisible(GetDlgItem(dlg, kPrintDlgToFile));
        SetFocus(GetDlgItem(dlg, kPrintDlgPages));
        Key(VK_SPACE);
        SetDlgItemText(dlg, kPrintDlgFrom, u"2");
        SetDlgItemText(dlg, kPrintDlgTo, u"7");
        SetDlgItemText(dlg, kPrintDlgCopies, u"4");
        CheckDlgButton(dlg, kPrintDlgCollate, BST_CHECKED);
        SetFocus(GetDlgItem(dlg, kPrintDlgTo));
        Key(VK_RETURN);
    });
    ASSERT_TRUE(PrintDlg(info));
    EXPECT_FALSE(currentEnabled);
    EXPECT_FALSE(toFileShown);
    EXPECT_EQ(info.devMode.deviceName, u"A4 Laser");  // the default printer
    EXPECT_EQ(info.flags & (PD_PAGENUMS | PD_COLLATE), PD_PAGENUMS | PD_COLLATE);
    EXPECT_EQ(info.fromPage, 2);
    EXPECT_EQ(info.toPage, 7);
    EXPECT_EQ(info.copies, 4);
    EXPECT_EQ(info.devMode.copies, 1);
}

TEST_F(UiPrintDialog, PrintSetupChoosesPaperAndOrientation) {
    ScopedPrinters printers;
    ScalingHook hook;
    PrintDlgInfo info;
    info.flags = 0x43140;
    info.hook = PrintDialogHook{&ScalingHook::Fn, &hook};
    info.devMode.deviceName = u"A4 Laser";
    info.devMode.copies = 2;
    std::vector<std::u16string> papers;
    desktop.WhenIdle([&] {
        const HWnd dlg = GetActiveWindow();
        papers = ComboTexts(GetDlgItem(dlg, kPrintDlgPaper));
        SetFocus(GetDlgItem(dlg, kPrintDlgPaper));
        // Down on the closed list changes the selection directly, from the first paper to the
        // second.
        Key(VK_DOWN);  // Letter
        SetFocus(GetDlgItem(dlg, kPrintDlgLandscape));
        Key(VK_SPACE);
        SetFocus(GetDlgItem(dlg, IDOK));
        Key(VK_RETURN);
    });
    ASSERT_TRUE(PrintDlg(info));
    EXPECT_EQ(papers, (std::vector<std::u16string>{u"A4", u"Letter"}));
    EXPECT_EQ(info.devMode.paperSize, 1);
    EXPECT_EQ(info.devMode.paperWidth, 2159);
    // Orientation 2 is landscape in the device mode. The paper's width stays 2159, as in the
    // upright sheet: turning the page does not swap the stored sizes.
    EXPECT_EQ(info.devMode.orientation, 2);
    EXPECT_EQ(info.devMode.copies, 2);  // the setup leaves the copies alone
    EXPECT_EQ(hook.messages.front(), WM_INITDIALOG);
}

TEST_F(UiPrintDialog, WithoutAPrinterOkIsOffAndTheStatusSaysWhy) {
    ScopedPrinters none(true);
    PrintDlgInfo info;
    info.devMode.deviceName = u"Gone";
    const VXDEVMODE kept = info.devMode;
    bool okEnabled = true;
    std::u16string status;
    desktop.WhenIdle([&] {
        const HWnd dlg = GetActiveWindow();
        okEnabled = IsWindowEnabled(GetDlgItem(dlg, IDOK));
        status = GetDlgItemText(dlg, kPrintDlgStatus);
        Key(VK_RETURN);  // does nothing: OK is off
    });
    // The Return before this must have left the dialog open. Had it worked as OK, PrintDlg would
    // have returned true and the check below would fail.
    desktop.WhenIdle([&] { Key(VK_ESCAPE); });
    EXPECT_FALSE(PrintDlg(info));
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(status, u"No printer is installed; the task cannot continue.");
    EXPECT_EQ(info.devMode, kept);
}

TEST_F(UiPrintDialog, TheScreenshotShowsTheStandardPartAndTheCustomPanel) {
    ScopedPrinters printers;
    const vexil::ui::DialogTemplate panel = Panel();
    ScalingHook hook;
    PrintDlgInfo info = PrintInfo(&panel, &hook);
    // The process id keeps the file names apart when several test processes run at once.
    const std::string file = (fs::temp_directory_path() / ("print_dialog_" + std::to_string(::getpid()) + ".png")).string();
    std::string error;
    bool shot = false;
    int64_t comboInk = -1, panelInk = -1, okInk = -1;
    bool panelBelow = false;
    desktop.WhenIdle([&] {
        const HWnd dlg = GetActiveWindow();
        // Waiting paints are carried out first, as the pixels are counted straight afterwards.
        desktop.PumpUntilIdle();
        Rect r;
        GetClientRect(GetDlgItem(dlg, kPrintDlgPrinter), &r);
        const uint32_t face = GetSysColor(COLOR_3DFACE);
        // GetSysColor gives blue in the high byte and red in the low one, while the pixel count is
        // passed red first. The outer bytes are swapped: 0x112233 becomes 0x332211.
        const uint32_t faceRgb = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
        comboInk = desktop.PixelsNotOfColour(GetDlgItem(dlg, kPrintDlgPrinter), r, faceRgb);
        GetClientRect(GetDlgItem(dlg, kScaling), &r);
        panelInk = desktop.PixelsNotOfColour(GetDlgItem(dlg, kScaling), r, faceRgb);
        GetClientRect(GetDlgItem(dlg, IDOK), &r);
        okInk = desktop.PixelsNotOfColour(GetDlgItem(dlg, IDOK), r, faceRgb);
        Rect copies, scaling;
        GetWindowRect(GetDlgItem(dlg, 1073), &copies);
        GetWindowRect(GetDlgItem(dlg, kScaling), &scaling);
        // Both rectangles are in screen coordinates, so they compare directly: the caller's list
        // has to start at or below the lower edge of control 1073.
        panelBelow = scaling.top >= copies.bottom;
        // The picture is taken before Escape is queued, while the dialog still exists. The result
        // is checked after PrintDlg returns, since an assertion inside the callback would leave
        // the dialog open.
        shot = desktop.Screenshot(dlg, file, &error);
        Key(VK_ESCAPE);
    });
    EXPECT_FALSE(PrintDlg(info));
    ASSERT_TRUE(shot) << error;
    EXPECT_GT(comboInk, 50);  // "A4 Laser" and the button
    EXPECT_GT(panelInk, 50);  // "No scaling" in the panel's list
    EXPECT_GT(okInk, 20);
    EXPECT_TRUE(panelBelow);
    // Setting the variable to any value, even an empty one, keeps the picture for a look.
    if (!std::getenv("VEXIL_KEEP_SHOTS")) fs::remove(file);
}

}  // namespace ui_printdialog_test
