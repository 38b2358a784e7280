// The dialog manager: dialogs of a program's resource module (tests/ui/resources/uitest.json)
// placed by their font's base units, the keyboard interface (Tab, Enter, Esc, arrows in a
// group, mnemonics, the default look), a modeless dialog inside a host loop through a
// per-thread hook, modal loops and their owners, broken templates refused; message boxes; the
// demo's dialogs page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/fonts.h"
#include "core/lang.h"
#include "pageshot.h"
#include "support/imagejudge.h"
#include "tools/ui_demo/pages.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/metrics.h"
#include "ui/core/resources.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/hosting.h"
#include "ui/dialogs/layout.h"
#include "ui/dialogs/messagebox.h"
#include "ui/services/clipboard.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/uifonts.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace vexil::ui {
// Each test opens a dialog or message box on a test desktop, acts on it with injected input and
// checks the result, focus, window states, messages or pixels. A modal call blocks its thread, so
// callbacks are queued with desktop.WhenIdle before it and run inside its loop; they fill locals
// captured by reference, which are checked after the call has returned. Proc turns a function into
// a dialog procedure, and the fixtures supply the desktop and an owner window. The thread tests
// create or message dialogs across threads, and the page test reads the pixels of a demo page.
const ResourceFiles& UiTestResources();
}

namespace ui_dialog_test {

using namespace uitest;

// A dialog procedure made of a function: what it returns for each message (0: the default).
struct Proc {
    // May stay empty: Call then answers 0 to each message, which is how the hosting test uses it.
    std::function<intptr_t(HWnd, uint32_t, WParam, LParam)> fn;
    std::vector<uint32_t> commands;  // the WM_COMMAND ids, in order
    // A plain function serves as the procedure, and self brings back the Proc that Get() bound to
    // it. The command is recorded before fn runs, so it is kept even when fn ends or destroys the
    // dialog.
    static intptr_t Call(void* self, HWnd h, uint32_t m, WParam w, LParam l) {
        auto* p = static_cast<Proc*>(self);
        if (m == WM_COMMAND) p->commands.push_back(LoWord(w));
        return p->fn ? p->fn(h, m, w, l) : 0;
    }
    // Hands out the address of this object, so the Proc must stay in place and outlive the dialog
    // that calls it. The tests therefore declare it in a scope around the modal call or around the
    // dialog's whole life.
    DialogProcedure Get() { return DialogProcedure{&Proc::Call, this}; }
};

// Ends the dialog with IDOK and IDCANCEL as the desktop code's dialogs do.
intptr_t EndOnOkCancel(HWnd h, uint32_t m, WParam w, LParam) {
    // Nonzero leaves the initial focus to the dialog manager, by the Win32 rule. The checks that
    // the first tab stop starts with the focus depend on this answer.
    if (m == WM_INITDIALOG) return 1;
    if (m == WM_COMMAND && (LoWord(w) == IDOK || LoWord(w) == IDCANCEL)) {
        // The command id becomes the value DialogBoxParam returns, so a test can compare the
        // call's result directly with IDOK or IDCANCEL.
        EndDialog(h, LoWord(w));
        return 1;
    }
    return 0;
}

void Key(uint32_t vk) {
    // Modifiers are not part of this: the caller presses them before and releases them after, as
    // step() does with Shift.
    InjectKey(vk, true);
    InjectKey(vk, false);
}

class UiDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // A static local runs the registration once per process, in the first test of this
        // fixture. Its error text is reported there; later tests reuse the stored result, and the
        // ASSERT below stops each of them if it was false.
        static const bool registered = [] {
            std::string error;
            const bool ok = RegisterUiTestModule(&error);
            EXPECT_TRUE(ok) << error;
            return ok;
        }();
        ASSERT_TRUE(registered);
        ASSERT_TRUE(RegisterDialogClass());
        owner.MakeTop(Rect::FromSize(200, 150, 800, 600));
        // Handles the messages of showing and activating the owner first, so that a test's idle
        // callbacks begin from a settled desktop.
        desktop.PumpUntilIdle();
    }
    int32_t FocusId() { return static_cast<int32_t>(GetDlgCtrlID(GetFocus())); }

    // Declared before owner, so it is constructed first and destroyed last: the owner's window has
    // a desktop for its whole life.
    TestDesktop desktop;
    Recorder owner;
};

TEST_F(UiDialog, TheZoomDialogIsPlacedInDialogUnitsAndAnswersTheKeys) {
    // Its font's base units, pinned: MS Shell Dlg 9 pt is Liberation Sans at 12 pixels.
    marvane::LOGFONTW lf;
    MakeLogFont(u"MS Shell Dlg", 9, false, &lf);
    const HFont font = CreateFontIndirect(lf);
    const Size units = GetDialogBaseUnits(font);
    DeleteObject(font);
    EXPECT_EQ(units, (Size{7, 14}));
    // Dialog units to pixels, rounded to nearest for values that are not negative. With units of 7
    // x 14, the width 183 gives (1281 + 2) / 4 = 320, the height 71 gives (994 + 4) / 8 = 124, and
    // the edit's left of 110, exactly 192.5, goes up to 193.
    auto mul = [](int32_t v, int32_t b, int32_t d) { return (v * b + d / 2) / d; };

    struct Case {
        std::vector<uint32_t> keys;  // after the dialog opened
        intptr_t result;
        std::vector<int32_t> focus;  // the focus's id after each key
    };
    const Case cases[] = {
        {{VK_RETURN}, IDOK, {}},
        {{VK_ESCAPE}, IDCANCEL, {}},
        // The static between Cancel and the edit is no tab stop.
        {{VK_TAB, VK_TAB, VK_TAB, VK_ESCAPE}, IDCANCEL, {2, 290, 1}},
        // Enter on the focused Cancel button presses it, not the default button.
        {{VK_TAB, VK_RETURN}, IDCANCEL, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "keys " << c.keys.size() << ", result " << c.result);
        Proc proc;
        proc.fn = &EndOnOkCancel;
        HWnd dlg;
        std::vector<int32_t> focus;
        bool ownerDisabled = false;
        // Queued first, so it sees the dialog as it opened, before a key reaches it. The active
        // window is the dialog because the callback already runs inside the modal loop.
        desktop.WhenIdle([&] {
            dlg = GetActiveWindow();
            ownerDisabled = !IsWindowEnabled(owner.hwnd());
            EXPECT_EQ(GetClassName(dlg), u"#32770");
            EXPECT_EQ(GetDialogUnits(dlg), units);
            Rect client;
            GetClientRect(dlg, &client);
            EXPECT_EQ(client.Width(), mul(183, units.cx, 4));
            EXPECT_EQ(client.Height(), mul(71, units.cy, 8));
            Rect edit;
            GetWindowRect(GetDlgItem(dlg, 290), &edit);
            // GetWindowRect answers in screen coordinates, while a template places its items
            // relative to the dialog's client area.
            Point at{edit.left, edit.top};
            ScreenToClient(dlg, &at);
            EXPECT_EQ(at, (Point{mul(110, units.cx, 4), mul(21, units.cy, 8)}));
            EXPECT_EQ(edit.Width(), mul(40, units.cx, 4));
            // The first tab stop has the focus; the dialog lies centred over its owner.
            EXPECT_EQ(FocusId(), 1);
            Rect placed, over;
            GetWindowRect(dlg, &placed);
            GetWindowRect(owner.hwnd(), &over);
            // The centres are halved as integers on both sides, so an odd size may shift one of
            // them by a pixel.
            EXPECT_NEAR(placed.left + placed.Width() / 2, over.left + over.Width() / 2, 1);
            EXPECT_NEAR(placed.top + placed.Height() / 2, over.top + over.Height() / 2, 1);
        });
        // One callback per key, so each key is handled before the next callback looks at the
        // focus. The index is captured by value because the loop has ended when the callbacks run;
        // c and focus outlive the modal call and can be references.
        for (size_t i = 0; i < c.keys.size(); ++i)
            desktop.WhenIdle([&, i] {
                // Records what the previous key did. The last key closes the dialog and leaves no
                // entry, so four keys give three ids and a single Enter gives an empty list.
                if (i > 0) focus.push_back(FocusId());
                Key(c.keys[i]);
            });
        const intptr_t result = DialogBoxParam("uitest", 394, owner.hwnd(), proc.Get(), 0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(focus, c.focus);
        EXPECT_TRUE(ownerDisabled);
        // The owner has to be enabled again before the dialog disappears, since a disabled window
        // cannot take the activation back; the last check of this loop looks at that activation.
        EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
        EXPECT_FALSE(IsWindow(dlg));
        EXPECT_EQ(GetActiveWindow(), owner.hwnd());
    }
}

TEST_F(UiDialog, TheZoomDialogsScreenshot) {
    Proc proc;
    proc.fn = &EndOnOkCancel;
    // The process id in the name keeps test processes that run at the same time from writing over
    // each other's picture.
    std::string file = (std::filesystem::temp_directory_path() /
                        ("zoom_dialog_" + std::to_string(::getpid()) + ".png"))
                           .string();
    std::string error;
    bool shot = false;
    HWnd dlg;
    desktop.WhenIdle([&] {
        dlg = GetActiveWindow();
        // Lets the pending paint messages finish, so the picture shows a fully drawn dialog. Esc
        // follows the shot because it ends the dialog.
        desktop.PumpUntilIdle();
        shot = desktop.Screenshot(dlg, file, &error);
        Key(VK_ESCAPE);
    });
    EXPECT_EQ(DialogBoxParam("uitest", 394, owner.hwnd(), proc.Get(), 0), IDCANCEL);
    ASSERT_TRUE(shot) << error;
    const vxtest::ImageFacts facts = vxtest::ReadImageFacts(file);
    ASSERT_EQ(facts.format, "PNG");
    // The same units the placement test pins. The dialog is gone by now, so they cannot be asked
    // of it.
    const Size units = {7, 14};
    ASSERT_EQ(facts.frames.size(), 1u);
    EXPECT_EQ(facts.frames[0].width, (183 * units.cx + 2) / 4);
    // The dialog's face, the edit's white field, the default button's dark frame; text in the
    // label.
    auto px = [&](int32_t x, int32_t y) { return std::make_pair(x * units.cx / 4, y * units.cy / 8); };
    // The positions are template units turned into pixels: 147,28 becomes 1029 / 4 = 257 and 392 /
    // 8 = 49. Rounding down is enough here, but the x of the third point must hit the button's
    // thin left edge exactly: 35 units are 245 / 4 = 61.
    const std::vector<std::pair<int, int>> points = {
        px(5, 5), px(147, 28), {px(35, 49).first, px(35, 56).second}, px(60, 56)};
    const std::vector<vxtest::RgbPixel> seen = vxtest::ReadImagePixels(file, 0, points);
    ASSERT_EQ(seen.size(), points.size());
    // A system colour keeps red in its low byte and blue in its third, while the picture's pixels
    // are listed red, green, blue.
    auto rgb = [](uint32_t c) {
        return vxtest::RgbPixel{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                static_cast<int>((c >> 16) & 0xFF)};
    };
    EXPECT_EQ(seen[0], rgb(GetSysColor(COLOR_3DFACE)));
    EXPECT_EQ(seen[1], rgb(GetSysColor(COLOR_WINDOW)));
    EXPECT_EQ(seen[2], rgb(GetSysColor(COLOR_WINDOWFRAME)));
    // Setting the variable keeps the pictures for a look by eye. A failed ASSERT above returns
    // early and leaves the file in place too.
    if (!std::getenv("VEXIL_KEEP_SHOTS")) std::filesystem::remove(file);
}

TEST_F(UiDialog, TheModelessSearchDialogNavigatesInsideTheHostsLoop) {
    // The per-thread hook offers every keyboard message to the dialog, which swallows what it
    // takes; the host's loop dispatches the rest as usual.
    struct Hook : GetMessageHook {
        HWnd dlg;
        void OnGetMessage(Msg& msg) override {
            // IsDialogMessage has already carried out what it accepts, so the message is blanked
            // afterwards; otherwise the host's loop would dispatch the same key a second time.
            // IsWindow covers the time after Esc, when the hook is still registered but the dialog
            // is destroyed.
            if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && IsWindow(dlg) &&
                IsDialogMessage(dlg, &msg))
                msg = Msg{};
        }
    } hook;
    Proc proc;
    proc.fn = [&](HWnd h, uint32_t m, WParam w, LParam) -> intptr_t {
        if (m == WM_INITDIALOG) return 1;
        // A modeless dialog has no modal loop to end, so its procedure destroys the window itself,
        // both for Esc and for the Close button, 285.
        if (m == WM_COMMAND && (LoWord(w) == IDCANCEL || LoWord(w) == 285)) {
            DestroyWindow(h);
            return 1;
        }
        return 0;
    };
    hook.dlg = CreateDialogParam("uitest", 253, owner.hwnd(), proc.Get(), 0);
    ASSERT_TRUE(hook.dlg) << GetLastDialogError();
    EXPECT_EQ(GetParent(hook.dlg), owner.hwnd()) << "owned by the host";
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd())) << "modeless";
    // The hook is a local registered by its address. From here to RemoveGetMessageHook the test
    // uses EXPECT and no ASSERT, because an early return would leave the thread holding a pointer
    // to a destroyed object.
    AddGetMessageHook(&hook);
    desktop.PumpUntilIdle();
    EXPECT_EQ(FocusId(), 250);
    // Typing goes to the edit; Tab goes through the tab stops: the radio group is one stop.
    std::vector<int32_t> seen;
    // Sends one key, runs the host's loop until it is idle and appends the id that then has the
    // focus. The list grows with each call, so a caller that compares a new run clears it first.
    auto step = [&](uint32_t vk, bool shift = false) {
        if (shift) InjectKey(VK_SHIFT, true);
        Key(vk);
        if (shift) InjectKey(VK_SHIFT, false);
        // The host's own loop, until its queue is idle.
        bool idle = false;
        // The flag is set once the queue has run empty, so RunUntil returns after the key and the
        // messages it caused have been handled.
        desktop.WhenIdle([&] { idle = true; });
        MessageLoop loop;
        loop.RunUntil([&] { return idle; });
        seen.push_back(FocusId());
    };
    desktop.Type(u"abc");
    EXPECT_EQ(GetDlgItemText(hook.dlg, 250), u"abc");
    // The focus starts on 250 and there are six tab stops, so the sixth Tab comes back to the
    // edit. Radio button 262 does not appear because its group is entered at 253.
    for (int i = 0; i < 6; ++i) step(VK_TAB);
    EXPECT_EQ(seen, (std::vector<int32_t>{252, 251, 253, 1, 285, 250}));
    // The edit's text is selected as Tab enters it.
    uint32_t from = 9, to = 9;
    // Both variables start at 9, which is no possible answer for a three-character text: a message
    // that is not answered fails the checks below.
    SendDlgItemMessage(hook.dlg, 250, EM_GETSEL, reinterpret_cast<WParam>(&from), reinterpret_cast<LParam>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 3u);
    seen.clear();
    // Backwards from the edit the order wraps to the last stop, 285, and then reaches 1.
    step(VK_TAB, true);
    step(VK_TAB, true);
    EXPECT_EQ(seen, (std::vector<int32_t>{285, 1}));
    // The default look follows the focused push button: Close has it, Find next has lost it.
    EXPECT_EQ(GetWindowLong(GetDlgItem(hook.dlg, 1), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    seen.clear();
    step(VK_TAB);
    // The button type sits in the low bits of the style, so the mask is needed before comparing;
    // the other style bits would make the values differ.
    EXPECT_EQ(GetWindowLong(GetDlgItem(hook.dlg, 285), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLong(GetDlgItem(hook.dlg, 1), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    // The arrows move inside the radio group and check what they reach.
    seen.clear();
    // From Close, two steps back pass button 1 and land on 253, the group's stop; Down then moves
    // to 262 without leaving the group.
    step(VK_TAB, true);
    step(VK_TAB, true);
    step(VK_DOWN);
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 253, 262}));
    EXPECT_EQ(IsDlgButtonChecked(hook.dlg, 262), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(hook.dlg, 253), BST_UNCHECKED);
    step(VK_DOWN);
    EXPECT_EQ(FocusId(), 253) << "wraps inside the group";
    EXPECT_EQ(IsDlgButtonChecked(hook.dlg, 253), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(hook.dlg, 262), BST_UNCHECKED) << "one of the group checked";
    // The default button is back with the default id once the focus leaves the buttons.
    EXPECT_EQ(GetWindowLong(GetDlgItem(hook.dlg, 1), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    // The low word carries the default button's id and the high word the flag that there is one,
    // so the expected answer joins 1 with DC_HASDEFID.
    EXPECT_EQ(SendMessage(hook.dlg, DM_GETDEFID, 0, 0), MakeLParam(1, DC_HASDEFID));
    // Alt+W: the mnemonic of the check box, which it clicks.
    InjectKey(VK_MENU, true);
    // A letter's virtual key code is its capital letter. step() can hold Shift but not Alt, so
    // this key is sent by hand and pumped separately.
    Key('W');
    InjectKey(VK_MENU, false);
    desktop.PumpUntilIdle();
    EXPECT_EQ(FocusId(), 252);
    EXPECT_EQ(IsDlgButtonChecked(hook.dlg, 252), BST_CHECKED);
    // Esc closes it (its procedure destroys it on IDCANCEL, the dialog having no control 2).
    step(VK_ESCAPE);
    EXPECT_FALSE(IsWindow(hook.dlg));
    RemoveGetMessageHook(&hook);
}

TEST_F(UiDialog, ModalLoopsNestAndGiveBackWhatTheyTook) {
    // A disabled owner stays disabled; EndDialog in WM_INITDIALOG ends before anything shows.
    Proc early;
    early.fn = [](HWnd h, uint32_t m, WParam, LParam l) -> intptr_t {
        if (m == WM_INITDIALOG) {
            // The l of WM_INITDIALOG is the last argument of DialogBoxParam, so the 42 passed in
            // comes back as the result.
            EndDialog(h, static_cast<intptr_t>(l));
            return 1;
        }
        return 0;
    };
    // No callback is queued for this call, so nothing but the EndDialog in WM_INITDIALOG can bring
    // it to an end.
    EXPECT_EQ(DialogBoxParam("uitest", 394, owner.hwnd(), early.Get(), 42), 42);
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
    EnableWindow(owner.hwnd(), false);
    Proc plain;
    plain.fn = &EndOnOkCancel;
    bool stillDisabled = false;
    desktop.WhenIdle([&] { Key(VK_RETURN); });
    EXPECT_EQ(DialogBoxParam("uitest", 394, owner.hwnd(), plain.Get(), 0), IDOK);
    // Read before the owner is enabled again below, otherwise the state the dialog left behind
    // would be lost.
    stillDisabled = !IsWindowEnabled(owner.hwnd());
    EXPECT_TRUE(stillDisabled) << "an owner disabled before stays so";
    EnableWindow(owner.hwnd(), true);

    // A second modal dialog from the first: each level disables its owner and enables it again;
    // the null owner is the active window (the first dialog).
    HWnd outer, inner, innerOwner;
    bool outerDisabledInside = false, ownerDisabledInside = false;
    Proc second;
    second.fn = &EndOnOkCancel;
    Proc first;
    // OK opens the second dialog from within the first one's procedure and ends the first with 7,
    // which tells this path from a plain IDOK. Other messages, Cancel included, fall through to
    // EndOnOkCancel.
    first.fn = [&](HWnd h, uint32_t m, WParam w, LParam l) -> intptr_t {
        if (m == WM_COMMAND && LoWord(w) == IDOK) {
            // Queued just before the inner modal call, so it runs in the inner loop, where the
            // active window is already the second dialog. Both the first dialog and the outermost
            // owner must be disabled at that moment.
            desktop.WhenIdle([&] {
                inner = GetActiveWindow();
                innerOwner = GetParent(inner);
                outerDisabledInside = !IsWindowEnabled(outer);
                ownerDisabledInside = !IsWindowEnabled(owner.hwnd());
                Key(VK_ESCAPE);
            });
            const intptr_t r = DialogBoxParam("uitest", 394, HWnd{}, second.Get(), 0);
            EXPECT_EQ(r, IDCANCEL);
            // Checked while the first dialog still exists; after its EndDialog and the return from
            // the outer call, outer names a destroyed window.
            EXPECT_TRUE(IsWindowEnabled(outer)) << "the inner level gave its owner back";
            EXPECT_EQ(GetActiveWindow(), outer);
            EndDialog(h, 7);
            return 1;
        }
        return EndOnOkCancel(h, m, w, l);
    };
    // Remembers the first dialog, then presses its default button; the resulting IDOK command is
    // what starts the nested dialog.
    desktop.WhenIdle([&] {
        outer = GetActiveWindow();
        Key(VK_RETURN);
    });
    EXPECT_EQ(DialogBoxParam("uitest", 394, owner.hwnd(), first.Get(), 0), 7);
    EXPECT_NE(inner, outer);
    EXPECT_EQ(innerOwner, outer);
    EXPECT_FALSE(IsWindow(inner));
    EXPECT_TRUE(outerDisabledInside);
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
    EXPECT_EQ(GetActiveWindow(), owner.hwnd());

    // WM_QUIT ends the loop and stays for the loops around it.
    Proc quitting;
    quitting.fn = &EndOnOkCancel;
    desktop.WhenIdle([] { PostQuitMessage(3); });
    // No Cancel was sent: a quit message ends the modal loop with IDCANCEL by itself. The code 3
    // must still be found afterwards, or a program's main loop would never learn that it should
    // stop.
    EXPECT_EQ(DialogBoxParam("uitest", 394, owner.hwnd(), quitting.Get(), 0), IDCANCEL);
    int code = 0;
    EXPECT_TRUE(desktop.QuitPosted(&code));
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
}

TEST_F(UiDialog, BrokenTemplatesAreRefusedNamingTheDialogAndTheItem) {
    Proc proc;
    proc.fn = &EndOnOkCancel;
    DialogTemplate t;
    t.id = 77;
    t.size = Size{100, 40};
    t.style = WS_POPUP | WS_CAPTION;
    DialogControl a;
    a.id = 5;
    a.className = u"BUTTON";
    a.rect = Rect::FromSize(5, 5, 40, 14);
    a.style = WS_VISIBLE | WS_TABSTOP;
    // Copied from the good control, so the id and the class name are the sole differences and the
    // refusal can be traced to the class.
    DialogControl unknown = a;
    unknown.id = 6;
    unknown.className = u"NoSuchClass";
    struct Case {
        std::vector<DialogControl> controls;
        Size size;
        const char* error;
    };
    const Case cases[] = {
        {{a, a}, {100, 40}, "dialog 77: control 5: the id is given twice"},
        {{a, unknown}, {100, 40}, "dialog 77: control 6: the NoSuchClass control could not be made"},
        {{a}, {0, 40}, "dialog 77: the size 0 x 40 is empty"},
    };
    for (const Case& c : cases) {
        t.controls = c.controls;
        t.size = c.size;
        // The modal call reports failure as -1 and the modeless one as a null window. The error
        // text is compared between the two, so it is the modal call's own. No callback is queued,
        // since a refused template must return without entering a loop.
        EXPECT_EQ(DialogBoxIndirectParam(t, owner.hwnd(), proc.Get(), 0), -1) << c.error;
        EXPECT_EQ(GetLastDialogError(), c.error);
        EXPECT_EQ(CreateDialogIndirectParam(t, owner.hwnd(), proc.Get(), 0), HWnd{});
        EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
    }
    // No window of a failed dialog stays.
    int windows = 0;
    // The callback counts a window and returns true so that the enumeration goes on. The owner
    // alone is expected, giving 1; a dialog left half made would raise the count.
    EnumThreadWindows(
        GetCurrentThreadId(), [](HWnd, void* n) { return ++*static_cast<int*>(n) > 0; }, &windows);
    EXPECT_EQ(windows, 1);
}

// What the tests' factories make for a class id: a static in the item's rectangle.
HWnd MakeHostedStatic(HWnd parent, const DialogControl& item, const Rect& r) {
    CreateParams p;
    p.className = WC_STATIC;
    p.text = u"hosted";
    p.style = WS_CHILD | WS_VISIBLE;
    p.Place(r);
    p.parent = parent;
    // The control takes the item's id, so GetDlgItem on the dialog finds it just like a control of
    // a built-in class.
    p.id = static_cast<uintptr_t>(item.id);
    return CreateWindowEx(p);
}

TEST_F(UiDialog, AClassIdItemIsMadeByItsFactory) {
    Proc proc;
    proc.fn = &EndOnOkCancel;
    // Without a factory the dialog fails naming the class id.
    EXPECT_EQ(DialogBoxParam("uitest", 900, owner.hwnd(), proc.Get(), 0), -1);
    EXPECT_NE(GetLastDialogError().find("control 5: no factory makes the class "
                                        "{0D5B8A11-7C2E-4F7B-9E4A-5B3C2D1E0F99}"),
              std::string::npos)
        << GetLastDialogError();
    // A factory makes its child in the item's rectangle.
    struct Made {
        Rect pixels;
        int calls = 0;
    } made;
    // The class id is written in small letters here and in capitals both in the expected error and
    // in the call that removes the factory: the match does not depend on case.
    RegisterControlFactory(
        u"{0d5b8a11-7c2e-4f7b-9e4a-5b3c2d1e0f99}",
        [](HWnd dlg, const DialogControl& item, const Rect& r, void* ctx) {
            auto* m = static_cast<Made*>(ctx);
            ++m->calls;
            m->pixels = r;
            return MakeHostedStatic(dlg, item, r);
        },
        &made);
    HWnd hosted;
    // The child is looked up while the dialog is open, because it is destroyed together with the
    // dialog.
    desktop.WhenIdle([&] {
        hosted = GetDlgItem(GetActiveWindow(), 5);
        Key(VK_ESCAPE);
    });
    EXPECT_EQ(DialogBoxParam("uitest", 900, owner.hwnd(), proc.Get(), 0), IDCANCEL);
    // A null factory takes the registration back. It held the address of made, a local of this
    // test, so it must not stay for later tests.
    RegisterControlFactory(u"{0D5B8A11-7C2E-4F7B-9E4A-5B3C2D1E0F99}", nullptr, nullptr);
    EXPECT_EQ(made.calls, 1);
    EXPECT_TRUE(static_cast<bool>(hosted));
    // The dialog is closed, so its units are worked out again from the default GUI font. The
    // item's rectangle is given as edges in units, 5,5 to 95,45, which makes it 90 x 40.
    const Size units = GetDialogBaseUnits(HFont{GetStockObject(DEFAULT_GUI_FONT).value});
    EXPECT_EQ(made.pixels, MapDialogRect(Rect{5, 5, 95, 45}, units));
}

// Dialog 702 gives its controls cells, spans, labels and a button row: the layout helper places
// them when the module is read (its dump shows the units), and the dialog shows them so.
TEST_F(UiDialog, AGridLaidTemplateIsPlacedAtLoadAndShowsAsLaid) {
    const ResourceModule* module = FindResourceModule("uitest");
    ASSERT_TRUE(module);
    const DialogTemplate* t = module->FindDialog(702);
    ASSERT_TRUE(t);
    // The expected numbers follow from margins of 7 and gaps of 4. The fields start at 7 + 44 + 4
    // = 55. The list's height of 40 is a row of 14, a gap of 4 and a second row grown to 22; that
    // row starts at 43, and its edit of 14 is centred in it at 47. Cancel ends at 189 + 50 = 239,
    // which leaves the right margin of 246.
    const std::string dump = DumpDialogTemplate(*t);
    // The label column is as wide as its widest label ("Page range:", 44 units); the file name
    // spans two columns at its least width; the list spans two rows (the second grows to hold
    // it); OK and Cancel lie at the bottom right.
    for (const char* line : {"dialog 702 \"Export Options\" 246 x 107\n",
                             "  STATIC #-1 \"File name:\" 7,10 44x8\n",
                             "  EDIT #1001 \"\" 55,7 120x14\n",
                             "  BUTTON #1004 \"&Browse...\" 179,7 50x14\n",
                             "  COMBOBOX #1002 \"\" 55,25 60x100\n",
                             "  LISTBOX #1006 \"\" 179,25 60x40\n",
                             "  STATIC #-1 \"Page range:\" 7,50 44x8\n",
                             "  EDIT #1003 \"\" 55,47 60x14\n",
                             "  BUTTON #1005 \"Open the file afterwards\" 55,69 184x10\n",
                             "  BUTTON #1 \"OK\" 135,86 50x14\n",
                             "  BUTTON #2 \"Cancel\" 189,86 50x14\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "in\n" << dump;
    // The labels come before their fields in the tab order.
    ASSERT_EQ(t->controls.size(), 11u);
    EXPECT_EQ(t->controls[0].text, u"File name:");
    EXPECT_EQ(t->controls[1].id, 1001);

    Proc proc;
    proc.fn = &EndOnOkCancel;
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("layout_dialog_" + std::to_string(::getpid()) + ".png"))
                                 .string();
    std::string error;
    bool shot = false;
    Size units;
    std::vector<int32_t> order;
    // Each callback notes the focus before it sends Tab, so the first entry is the initial focus
    // and four callbacks list the first four stops.
    for (int i = 0; i < 4; ++i)
        desktop.WhenIdle([&] {
            order.push_back(FocusId());
            Key(VK_TAB);
        });
    // The shot last: its pump runs the callbacks still waiting.
    desktop.WhenIdle([&] {
        const HWnd dlg = GetActiveWindow();
        // Taken while the dialog is alive; the pixel checks after the call convert template
        // positions with them.
        units = GetDialogUnits(dlg);
        desktop.PumpUntilIdle();
        shot = desktop.Screenshot(dlg, file, &error);
        Key(VK_ESCAPE);
    });
    EXPECT_EQ(DialogBoxParam("uitest", 702, owner.hwnd(), proc.Get(), 0), IDCANCEL);
    EXPECT_EQ(order, (std::vector<int32_t>{1001, 1004, 1002, 1006}));
    ASSERT_TRUE(shot) << error;
    const vxtest::ImageFacts facts = vxtest::ReadImageFacts(file);
    ASSERT_EQ(facts.frames.size(), 1u);
    EXPECT_EQ(facts.frames[0].width, (246 * units.cx + 2) / 4);
    // Rounds to nearest, as the placement does. The units chosen below lie well inside their
    // targets: x 150 in the edit from 55 to 175, x 200 in the list from 179 to 239, and x 53 in
    // the gap between the labels' end at 51 and the fields at 55.
    auto px = [&](int32_t x, int32_t y) {
        return std::make_pair((x * units.cx + 2) / 4, (y * units.cy + 4) / 8);
    };
    // Inside the file name's edit, inside the list, the face between the label column and the
    // fields, the OK button's face, and ink in the first label.
    const std::vector<std::pair<int, int>> points = {px(150, 14), px(200, 55), px(53, 40), px(137, 88)};
    const std::vector<vxtest::RgbPixel> seen = vxtest::ReadImagePixels(file, 0, points);
    ASSERT_EQ(seen.size(), points.size());
    auto rgb = [](uint32_t c) {
        return vxtest::RgbPixel{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                static_cast<int>((c >> 16) & 0xFF)};
    };
    EXPECT_EQ(seen[0], rgb(GetSysColor(COLOR_WINDOW)));
    EXPECT_EQ(seen[1], rgb(GetSysColor(COLOR_WINDOW)));
    EXPECT_EQ(seen[2], rgb(GetSysColor(COLOR_3DFACE)));
    EXPECT_EQ(seen[3], rgb(GetSysColor(COLOR_3DFACE)));
    if (!std::getenv("VEXIL_KEEP_SHOTS")) std::filesystem::remove(file);
}

// Dialog 101, a child dialog, hosts a control by class id: the factory makes it in the item's
// rectangle and gets the properties the template persisted for it; a hosting window does the
// same over its client area. Without a factory neither is made, and the error names the class.
TEST_F(UiDialog, TheChildDialogHostsItsControlWithThePersistedProperties) {
    ASSERT_TRUE(RegisterHostWindowClass());
    const std::u16string cls = u"{7D9E0B3A-1C4F-4E2B-8A6D-3F5E7C9B1A20}";
    // Holds a zero byte before its end, so the data must travel with its length; handling it as a
    // terminated string would cut it short and fail the comparison.
    const std::vector<uint8_t> persisted = {'V', 'X', 'P', 'R', 'O', 'P', 'S', 0, 1, 2, 3, 0xFF};
    // Has no function, so it answers 0 to each message; creating and hosting the control needs
    // nothing from the dialog's procedure.
    Proc proc;
    EXPECT_FALSE(CreateDialogParam("uitest", 101, owner.hwnd(), proc.Get(), 0));
    // Copying the 16-bit characters one by one into a narrow string works because a class id is
    // plain ASCII.
    EXPECT_NE(GetLastDialogError().find(
                  "dialog 101: control 10: no factory makes the class " + std::string(cls.begin(), cls.end())),
              std::string::npos)
        << GetLastDialogError();
    // The hosting window takes the class id from its window text. The same parameters are used
    // twice: here without a factory, where creation must fail, and further down with properties
    // and an id added.
    CreateParams hp;
    hp.className = WC_HOSTWINDOW;
    hp.text = cls;
    hp.style = WS_CHILD | WS_VISIBLE;
    hp.Place(Rect::FromSize(300, 10, 120, 80));
    hp.parent = owner.hwnd();
    EXPECT_FALSE(CreateWindowEx(hp)) << "no host without a factory";

    struct Made {
        HWnd parent;
        Rect pixels;
        std::vector<uint8_t> data;
        int32_t id = 0;
    };
    std::vector<Made> made;
    RegisterControlFactory(
        u"{7d9e0b3a-1c4f-4e2b-8a6d-3f5e7c9b1a20}",
        [](HWnd parent, const DialogControl& item, const Rect& r, void* ctx) {
            // Copies the item's data and id, since the item is a reference lent for the call. The
            // context is the vector itself and not an element, so its growth does not disturb the
            // registered pointer.
            static_cast<std::vector<Made>*>(ctx)->push_back(Made{parent, r, item.data, item.id});
            return MakeHostedStatic(parent, item, r);
        },
        &made);
    const HWnd dlg = CreateDialogParam("uitest", 101, owner.hwnd(), proc.Get(), 0);
    ASSERT_TRUE(dlg) << GetLastDialogError();
    desktop.PumpUntilIdle();
    EXPECT_EQ(GetParent(dlg), owner.hwnd()) << "a child of its host";
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].parent, dlg);
    EXPECT_EQ(made[0].id, 10);
    EXPECT_EQ(made[0].data, persisted);
    // Edges in dialog units, turned into pixels in place. The result is compared both with what
    // the factory was given and with where the control really lies.
    Rect item{7, 20, 193, 113};
    ASSERT_TRUE(MapDialogRect(dlg, &item));
    EXPECT_EQ(made[0].pixels, item);
    Rect shown;
    GetWindowRect(GetDlgItem(dlg, 10), &shown);
    Point at{shown.left, shown.top};
    ScreenToClient(dlg, &at);
    EXPECT_EQ(Rect::FromSize(at.x, at.y, shown.Width(), shown.Height()), item);
    DestroyWindow(dlg);

    // The hosting window: the item's data and text reach the factory; the control fills the
    // host and follows its size.
    DialogControl props;
    // Handed over through the create parameter, the way a window receives private data. The host
    // passes these bytes on to the factory, with its own id of 77 as the item's id.
    props.data = persisted;
    hp.createParam = &props;
    hp.id = 77;
    const HWnd host = CreateWindowEx(hp);
    ASSERT_TRUE(host);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[1].parent, host);
    EXPECT_EQ(made[1].id, 77);
    EXPECT_EQ(made[1].data, persisted);
    EXPECT_EQ(made[1].pixels, Rect::FromSize(0, 0, 120, 80));
    const HWnd control = GetHostedControl(host);
    ASSERT_TRUE(control);
    // Changes both width and height, so the following check shows that the control follows the
    // host in each direction and not merely at creation.
    MoveWindow(host, 300, 10, 200, 50, true);
    Rect client;
    GetClientRect(control, &client);
    EXPECT_EQ(client, Rect::FromSize(0, 0, 200, 50));
    DestroyWindow(host);
    EXPECT_FALSE(IsWindow(control));
    // Done before made goes out of scope, because the factory's context points to it.
    RegisterControlFactory(cls, nullptr, nullptr);
}

}  // namespace ui_dialog_test

namespace ui_messagebox_test {

using namespace uitest;

void Key(uint32_t vk) {
    InjectKey(vk, true);
    InjectKey(vk, false);
}

// Clicks the middle of a window with the mouse.
void ClickOn(HWnd h) {
    Rect r;
    GetWindowRect(h, &r);
    // The pointer moves first, since mouse buttons act where the pointer is. Press and release
    // happen at the same point, which a button needs to count them as a click.
    InjectMouseMove(Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    InjectMouseButton(MouseButton::Left, true);
    InjectMouseButton(MouseButton::Left, false);
}

// Unlike the dialog fixture, this one registers neither the resource module nor the dialog class:
// the message box tests make their windows through MessageBox alone. The desktop again precedes
// the owner so that it outlives it.
class UiMessageBox : public ::testing::Test {
protected:
    void SetUp() override {
        owner.MakeTop(Rect::FromSize(300, 200, 600, 400));
        desktop.PumpUntilIdle();
    }
    TestDesktop desktop;
    Recorder owner;
};

TEST_F(UiMessageBox, EachButtonSetAnswersTheButtonChosen) {
    // An action: a key, or a click on the button of that id.
    struct Act {
        // A nonzero key is sent as a key press and click is ignored; with key 0 the button whose
        // id is in click is pressed with the mouse.
        uint32_t key;
        intptr_t click;
    };
    struct Case {
        uint32_t type;
        std::vector<Act> acts;
        int answer;
        std::vector<std::u16string> buttons;  // their texts, in order
    };
    // The rows pair a button set with the ways to answer it. With a lone OK, Esc means IDOK.
    // MB_DEFBUTTON2 moves Enter to the second button, which is Cancel for MB_OKCANCEL and Retry
    // for the abort set. A letter answers without Alt, so 'Y' alone gives IDYES. Tab and the right
    // arrow each move one button on before Enter.
    const Case cases[] = {
        {MB_OK, {{VK_RETURN, 0}}, IDOK, {u"OK"}},
        {MB_OK, {{VK_ESCAPE, 0}}, IDOK, {u"OK"}},
        {MB_OKCANCEL, {{VK_ESCAPE, 0}}, IDCANCEL, {u"OK", u"Cancel"}},
        {MB_OKCANCEL, {{0, IDCANCEL}}, IDCANCEL, {u"OK", u"Cancel"}},
        {MB_OKCANCEL | MB_DEFBUTTON2, {{VK_RETURN, 0}}, IDCANCEL, {u"OK", u"Cancel"}},
        // Esc does nothing without Cancel: the No click that follows answers.
        {MB_YESNO, {{VK_ESCAPE, 0}, {0, IDNO}}, IDNO, {u"&Yes", u"&No"}},
        {MB_YESNO, {{'Y', 0}}, IDYES, {u"&Yes", u"&No"}},
        {MB_YESNOCANCEL, {{VK_TAB, 0}, {VK_RETURN, 0}}, IDNO, {u"&Yes", u"&No", u"Cancel"}},
        {MB_YESNOCANCEL, {{VK_ESCAPE, 0}}, IDCANCEL, {u"&Yes", u"&No", u"Cancel"}},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {{VK_RETURN, 0}}, IDRETRY, {u"&Abort", u"&Retry", u"&Ignore"}},
        {MB_ABORTRETRYIGNORE, {{VK_ESCAPE, 0}, {'I', 0}}, IDIGNORE, {u"&Abort", u"&Retry", u"&Ignore"}},
        {MB_RETRYCANCEL, {{0, IDRETRY}}, IDRETRY, {u"&Retry", u"Cancel"}},
        {MB_CANCELTRYCONTINUE, {{VK_RIGHT, 0}, {VK_RETURN, 0}}, IDTRYAGAIN, {u"Cancel", u"&Try Again", u"&Continue"}},
        {MB_CANCELTRYCONTINUE, {{0, IDCONTINUE}}, IDCONTINUE, {u"Cancel", u"&Try Again", u"&Continue"}},
    };
    // The counter is compared as a difference, so beeps from before this test do not matter; each
    // box is expected to beep exactly once.
    const uint32_t beeps = MessageBeepCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", answer " << c.answer);
        std::vector<std::u16string> texts;
        std::vector<int32_t> lefts;
        bool ownerDisabled = false;
        HWnd box;
        desktop.WhenIdle([&] {
            box = GetActiveWindow();
            ownerDisabled = !IsWindowEnabled(owner.hwnd());
            // Asks for every id a message box can have here and keeps those that exist. This order
            // is by id and not by position, so the left edges are stored to sort the texts later.
            for (intptr_t id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDTRYAGAIN,
                                IDCONTINUE})
                if (const HWnd b = GetDlgItem(box, static_cast<uintptr_t>(id))) {
                    Rect r;
                    GetWindowRect(b, &r);
                    texts.push_back(GetWindowText(b));
                    lefts.push_back(r.left);
                }
        });
        // The callbacks run after the one above has filled box, so box is captured by reference; a
        // copy made now would still be empty. The action is copied.
        for (const Act& a : c.acts)
            desktop.WhenIdle([&box, a] {
                if (a.key)
                    Key(a.key);
                else
                    ClickOn(GetDlgItem(box, static_cast<uintptr_t>(a.click)));
            });
        // The null owner is the active window.
        EXPECT_EQ(MessageBox(HWnd{}, u"Save the report?", u"Vexil", c.type), c.answer);
        // In their row from left to right.
        std::vector<std::u16string> row(texts.size());
        // A button's place in the row is the number of buttons further left. For MB_YESNOCANCEL
        // the texts were collected as Cancel, Yes, No; Yes has none to its left and No has one,
        // while Cancel has two, which gives Yes, No, Cancel.
        for (size_t i = 0; i < texts.size(); ++i)
            row[static_cast<size_t>(std::count_if(lefts.begin(), lefts.end(), [&](int32_t l) { return l < lefts[i]; }))] = texts[i];
        EXPECT_EQ(row, c.buttons);
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
        EXPECT_FALSE(IsWindow(box));
    }
    EXPECT_EQ(MessageBeepCount() - beeps, std::size(cases));
}

TEST_F(UiMessageBox, TheBoxLiesOnItsOwnersMonitorAndCopiesItsTexts) {
    // The second monitor lies to the right of the primary one and differs in both its size and its
    // work area, so a box placed by the wrong monitor's numbers misses the expected centre.
    SetMonitors({MonitorInfo{Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, MONITORINFOF_PRIMARY},
                 MonitorInfo{Rect{1920, 0, 3200, 1024}, Rect{1920, 0, 3200, 1000}, 0}});
    // Spans 2000 to 2500 across, wholly on the second monitor, and its centre of 2250,250 is far
    // from that monitor's centre, so centring over the owner would be noticed.
    MoveWindow(owner.hwnd(), 2000, 100, 500, 300, true);
    desktop.PumpUntilIdle();
    Rect placed;
    HWnd boxOwner;
    std::u16string copied;
    desktop.WhenIdle([&] {
        const HWnd box = GetActiveWindow();
        GetWindowRect(box, &placed);
        boxOwner = GetParent(box);
        InjectKey(VK_CONTROL, true);
        Key('C');
        InjectKey(VK_CONTROL, false);
    });
    // A separate callback, so that the Ctrl+C of the first one has been handled before the
    // clipboard is read. The box is closed only after that.
    desktop.WhenIdle([&] {
        if (OpenClipboard(HWnd{})) {
            GetClipboardText(&copied);
            CloseClipboard();
        }
        Key(VK_RETURN);
    });
    EXPECT_EQ(MessageBox(owner.hwnd(), u"The file \"a.vxr\" was saved.", u"Vexil",
                         MB_OK | MB_ICONINFORMATION),
              IDOK);
    EXPECT_EQ(boxOwner, owner.hwnd());
    // The box is centred in the work area: x is 2560, and y is 1000 / 2 = 500, where the full
    // monitor height of 1024 would give 512.
    EXPECT_NEAR((placed.left + placed.right) / 2, (1920 + 3200) / 2, 1);
    EXPECT_NEAR((placed.top + placed.bottom) / 2, 1000 / 2, 1);
    // The copy consists of the title, the text and the buttons, each on a line ending in CR LF,
    // the last one included.
    EXPECT_EQ(copied, u"Vexil\r\nThe file \"a.vxr\" was saved.\r\nOK\r\n");
}

TEST_F(UiMessageBox, ALongLineWrapsAtSixtyPercentOfTheWorkArea) {
    std::u16string text;
    for (int i = 0; i < 120; ++i) text += u"word ";
    Rect field;
    std::u16string cls;
    desktop.WhenIdle([&] {
        // The message text is the control with id 0xFFFF, which is -1 in 16 bits, the customary id
        // of a static.
        const HWnd f = GetDlgItem(GetActiveWindow(), 0xFFFF);
        GetWindowRect(f, &field);
        cls = GetClassName(f);
        Key(VK_RETURN);
    });
    EXPECT_EQ(MessageBox(owner.hwnd(), text, u"Vexil", MB_OK), IDOK);
    // On a work area 1920 pixels wide this would be 1152. The field may exceed it by one pixel and
    // must be wider than four fifths of it, 921, so a box that wraps far too early fails as well.
    const int32_t wrapAt = GetWorkArea().Width() * 3 / 5;
    EXPECT_EQ(cls, u"Static");
    EXPECT_LE(field.Width(), wrapAt + 1);
    EXPECT_GT(field.Width(), wrapAt * 4 / 5);
    EXPECT_GE(field.Height(), 3 * 12) << "several lines";
}

TEST_F(UiMessageBox, AHugeTextWithControlCharactersScrollsInsideTheWorkArea) {
    std::u16string text;
    // Each line has 29 characters including its digit and line end, so 40000 of them make 1160000,
    // above the million required below.
    for (int i = 0; i < 40000; ++i) text += u"HTTP 500 \x01\x1b[31m error line " + std::u16string(1, u'0' + i % 10) + u"\n";
    ASSERT_GT(text.size(), 1000000u);
    Rect placed;
    std::u16string shownClass;
    // Starts as true so that the test fails if the callback never gets to look at the field.
    bool controlCharacters = true;
    desktop.WhenIdle([&] {
        const HWnd box = GetActiveWindow();
        GetWindowRect(box, &placed);
        const HWnd field = GetDlgItem(box, 0xFFFF);
        shownClass = GetClassName(field);
        // Room for 64 characters with the terminator, then cut to the length returned. That is
        // enough because the first line carries both control characters within its first eleven
        // positions.
        std::u16string start(64, u'\0');
        start.resize(static_cast<size_t>(GetWindowText(field, start.data(), 64)));
        controlCharacters = start.find(u'\x01') != std::u16string::npos ||
                            start.find(u'\x1b') != std::u16string::npos;
        // It scrolls with the keyboard.
        SendMessage(field, EM_LINESCROLL, 0, 100);
        EXPECT_EQ(SendMessage(field, EM_GETFIRSTVISIBLELINE, 0, 0), 100);
        Key(VK_ESCAPE);
    });
    EXPECT_EQ(MessageBox(owner.hwnd(), text, u"Server error", MB_OK | MB_ICONERROR), IDOK);
    const Rect work = GetWorkArea();
    // The intersection equals the box itself only when no part of the box lies outside the work
    // area.
    EXPECT_EQ(placed.Intersect(work), placed) << "inside the work area";
    EXPECT_LE(placed.Width(), work.Width() * 3 / 5 + 100);
    // The shorter text of the wrapping test is shown in a Static; one too tall for the work area
    // gets an Edit, which can scroll.
    EXPECT_EQ(shownClass, u"Edit");
    EXPECT_FALSE(controlCharacters);
}

TEST_F(UiMessageBox, ButtonTextsAreTheUiLanguagesAndTheScreenshotShowsTheBox) {
    marvane::InitLanguageTexts(marvane::LanguageFlavour::Desktop);
    // 0x0804 is the language id of Simplified Chinese; 0x0409 further down is US English.
    ASSERT_TRUE(marvane::SetUiLanguage(0x0804));
    std::vector<std::u16string> texts;
    std::string file = (std::filesystem::temp_directory_path() /
                        ("messagebox_" + std::to_string(::getpid()) + ".png"))
                           .string();
    bool shot = false;
    std::string error;
    Rect iconAt, yesAt;
    desktop.WhenIdle([&] {
        const HWnd box = GetActiveWindow();
        for (intptr_t id : {IDYES, IDNO, IDCANCEL}) texts.push_back(GetDlgItemText(box, static_cast<int32_t>(id)));
        // Finishes the painting before the shot. The rectangles are then read while the box still
        // exists, and Esc closes it last.
        desktop.PumpUntilIdle();
        shot = desktop.Screenshot(box, file, &error);
        GetWindowRect(GetDlgItem(box, 20), &iconAt);
        GetWindowRect(GetDlgItem(box, static_cast<int32_t>(IDYES)), &yesAt);
        Point o{0, 0};
        ClientToScreen(box, &o);
        Rect wr;
        GetWindowRect(box, &wr);
        // From screen coordinates to positions relative to the window's corner, which is how the
        // picture is addressed.
        iconAt = iconAt.Offset(-wr.left, -wr.top);
        yesAt = yesAt.Offset(-wr.left, -wr.top);
        Key(VK_ESCAPE);
    });
    EXPECT_EQ(MessageBox(owner.hwnd(), u"报表已修改。\n是否保存对 \"销售月报\" 的更改？", u"Vexil",
                         MB_YESNOCANCEL | MB_ICONQUESTION),
              IDCANCEL);
    // The tests after this one see the English interface again.
    marvane::SetUiLanguage(0x0409);
    // Language, texts and policy are reset before the results are checked, because the ASSERTs
    // below can return early and would then leave this state to the following tests.
    marvane::ReleaseLangTexts();
    marvane::SetMissingLangTextPolicy(marvane::MissingLangTextPolicy::Throw);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"是(&Y)", u"否(&N)", u"取消"}));
    ASSERT_TRUE(shot) << error;
    // The question icon's blue, the default Yes button's dark frame.
    const std::vector<std::pair<int, int>> points = {
        {iconAt.left + 16, iconAt.top + 6}, {yesAt.left, yesAt.top + yesAt.Height() / 2}};
    const std::vector<vxtest::RgbPixel> seen = vxtest::ReadImagePixels(file, 0, points);
    ASSERT_EQ(seen.size(), points.size());
    // Index 2 is blue and index 0 red: the icon's pixel has to be strongly blue with little red,
    // with no exact shade demanded.
    EXPECT_GT(seen[0][2], 150);
    EXPECT_LT(seen[0][0], 120);
    EXPECT_EQ(seen[1], (vxtest::RgbPixel{static_cast<int>(GetSysColor(COLOR_WINDOWFRAME) & 0xFF),
                                         static_cast<int>((GetSysColor(COLOR_WINDOWFRAME) >> 8) & 0xFF),
                                         static_cast<int>((GetSysColor(COLOR_WINDOWFRAME) >> 16) & 0xFF)}));
    if (!std::getenv("VEXIL_KEEP_SHOTS")) std::filesystem::remove(file);
}

}  // namespace ui_messagebox_test

namespace ui_dialog_threads_test {

using namespace uitest;
using ui_dialog_test::Key;
using ui_dialog_test::Proc;

// Dialog 201 of the progress window: no caption, a bar and a text.
DialogTemplate ProgressTemplate() {
    DialogTemplate t;
    t.id = 201;
    // In dialog units: both controls are 225 wide between margins of 7, which makes 239, and the
    // bar ends at 22 + 12 = 34, which leaves 7 below it.
    t.size = Size{239, 41};
    t.style = WS_POPUP | WS_BORDER | DS_MODALFRAME;
    DialogControl bar;
    bar.id = 1000;
    bar.className = u"msctls_progress32";
    bar.rect = Rect::FromSize(7, 22, 225, 12);
    bar.style = WS_VISIBLE;
    DialogControl text;
    text.id = 1001;
    text.className = u"STATIC";
    text.rect = Rect::FromSize(7, 7, 225, 10);
    text.style = WS_VISIBLE;
    t.controls = {bar, text};
    return t;
}

// A window belongs to the thread that created it, so what the main thread sends to the dialog is
// carried out by the worker while its loop runs. The worker also destroys the dialog, since a
// thread cannot destroy another thread's window.
TEST(UiDialogThreads, AWorkersDialogTakesWhatTheMainThreadSends) {
    TestDesktop desktop;
    ASSERT_TRUE(RegisterDialogClass());
    // Zero means that there is no dialog yet; afterwards it carries the window's handle value to
    // the main thread, which waits for it to change.
    std::atomic<uint64_t> published{0};
    std::atomic<bool> running{true};
    std::thread worker([&] {
        const DialogTemplate t = ProgressTemplate();
        Proc proc;
        proc.fn = [](HWnd h, uint32_t m, WParam, LParam) -> intptr_t {
            if (m == WM_INITDIALOG) {
                // Minimum in the low word and maximum in the high word: 0xA0001 is the range 1 to
                // 10. A fresh bar's position of 0 is therefore raised to 1, which the main thread
                // checks first.
                SendDlgItemMessage(h, 1000, PBM_SETRANGE, 0, 0xA0001);
                return 1;
            }
            return 0;
        };
        const HWnd dlg = CreateDialogIndirectParam(t, HWnd{}, proc.Get(), 0);
        if (!dlg) return;
        ShowWindow(dlg, SW_SHOWNOACTIVATE);
        // Stored after the dialog is made, initialised and shown, so the main thread finds it
        // complete as soon as it sees the value.
        published = dlg.value;
        MessageLoop loop;
        while (running) loop.RunUntil([&] { return !running.load(); });
        published = 0;
        DestroyWindow(dlg);
    });
    while (!published) std::this_thread::yield();
    const HWnd dlg{published.load()};
    EXPECT_EQ(GetWindowThreadId(dlg) != GetCurrentThreadId(), true);
    const HWnd bar = GetDlgItem(dlg, 1000);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 1) << "the range starts at 1";
    // A send between threads returns once the receiving thread has handled it, so the position can
    // be read back at once without waiting.
    SendMessage(bar, PBM_SETPOS, 7, 0);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 7);
    EXPECT_TRUE(SetDlgItemText(dlg, 1001, u"正在生成报表…"));
    EXPECT_EQ(GetDlgItemText(dlg, 1001), u"正在生成报表…");
    running = false;
    // The flag is cleared first and the empty message sent after it: the message wakes the
    // worker's waiting loop, which then finds the flag cleared and stops.
    PostMessage(dlg, WM_NULL, 0, 0);
    // Joined before the window is checked, because the worker destroys it on its way out, and
    // before the atomics and the desktop it uses go out of scope.
    worker.join();
    EXPECT_FALSE(IsWindow(dlg));
}

TEST(UiDialogThreads, SendsFromAnotherThreadAreServicedInNestedModalLoops) {
    TestDesktop desktop;
    Recorder owner;
    owner.MakeTop(Rect::FromSize(300, 200, 600, 400));
    desktop.PumpUntilIdle();
    ASSERT_TRUE(RegisterDialogClass());
    std::vector<std::thread> senders;
    // Each send gets its own thread because SendMessage blocks until the procedure has answered,
    // and the first one is not answered until the nested box has closed. The target and message
    // are copied, as the thread outlives this call.
    auto sendFromThread = [&](HWnd to, uint32_t message) {
        senders.emplace_back([to, message] { SendMessage(to, message, 0, 0); });
    };
    // Needs no lock: the procedure runs on the dialog's own thread even for messages sent by
    // others. The list of senders is likewise changed only in idle callbacks on this thread.
    std::vector<std::string> seen;
    Proc proc;
    proc.fn = [&](HWnd h, uint32_t m, WParam w, LParam) -> intptr_t {
        switch (m) {
            case WM_INITDIALOG:
                return 1;
            case WM_APP + 1: {
                // In the dialog's loop: a message box from the dialog, a second send in its loop.
                seen.push_back("first send");
                // Runs once the message box's loop is idle, while the first send is still being
                // handled. The second message then reaches the dialog's procedure through the
                // box's loop and not the dialog's own.
                desktop.WhenIdle([&, h] { sendFromThread(h, WM_APP + 2); });
                const int answer = MessageBox(h, u"Nested", u"Vexil", MB_OKCANCEL);
                seen.push_back(answer == IDCANCEL ? "box answered" : "box: wrong answer");
                seen.push_back(IsWindowEnabled(h) ? "dialog enabled again" : "dialog still disabled");
                EndDialog(h, 9);
                return 1;
            }
            case WM_APP + 2:
                // The dialog owns the open box and must be disabled here, so the expected text is
                // the plain one. Esc goes to the box, the active window, and lets the first
                // handler continue.
                seen.push_back(IsWindowEnabled(h) ? "second send, dialog enabled" : "second send");
                Key(VK_ESCAPE);
                return 1;
            case WM_COMMAND:
                if (LoWord(w) == IDCANCEL) EndDialog(h, IDCANCEL);
                return 1;
            default:
                return 0;
        }
    };
    desktop.WhenIdle([&] { sendFromThread(GetActiveWindow(), WM_APP + 1); });
    DialogTemplate t;
    t.id = 1;
    t.size = Size{100, 40};
    t.style = WS_POPUP | WS_CAPTION;
    EXPECT_EQ(DialogBoxIndirectParam(t, owner.hwnd(), proc.Get(), 0), 9);
    // Waits after the dialog has returned. The senders need this thread's loops to answer them, so
    // waiting for one inside a handler would block both sides.
    for (std::thread& s : senders) s.join();
    // The order shows the nesting: the second send arrives between the opening of the box and its
    // answer, and the dialog is enabled again before it ends itself with 9.
    EXPECT_EQ(seen, (std::vector<std::string>{"first send", "second send", "box answered",
                                              "dialog enabled again"}));
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
}

}  // namespace ui_dialog_threads_test

namespace ui_dialogspage_test {

using namespace uitest;

TEST(UiDialogsPage, TheSearchDialogShowsItsControlsWhereItsTemplatePutsThem) {
    TestDesktop desktop;
    std::string error;
    // The frame window stays open after the shot: the checks below ask it for its units and read
    // its pixels through the desktop, not from the file.
    const PageShot shot = ShootPage(desktop, &vexil::uidemo::BuildDialogsPage, "dialogs", &error);
    ASSERT_FALSE(shot.file.empty()) << error;
    ASSERT_EQ(shot.facts.frames.size(), 1u);
    const Size units = GetDialogUnits(shot.frame);
    EXPECT_EQ(shot.facts.frames[0].width, (257 * units.cx + 2) / 4);
    EXPECT_EQ(shot.facts.frames[0].height, (64 * units.cy + 4) / 8);
    // Takes a corner and a size in dialog units and maps the two corners, so the edges round the
    // way a template's rectangle does: 49,8 with 40 x 12 is mapped as 49,8 to 89,20.
    auto inUnits = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        Rect r{x, y, x + w, y + h};
        MapDialogRect(shot.frame, &r);
        return r;
    };
    // Counts the pixels whose red, green and blue are all below 0x60, which finds text and dots
    // without depending on exact shades. A negative answer from Pixel is not a colour and is left
    // out. The right and bottom edges are excluded.
    auto dark = [&](const Rect& r) {
        int n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                const int64_t p = desktop.Pixel(shot.frame, Point{x, y});
                n += p >= 0 && ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
            }
        return n;
    };
    // The search text in its edit, the label beside it, the checked "down" radio button's dot
    // and not the other's, the default button's frame.
    EXPECT_GT(dark(inUnits(49, 8, 40, 12)), 20);
    EXPECT_EQ(dark(inUnits(120, 8, 60, 12)), 0) << "the edit's empty part";
    EXPECT_GT(dark(inUnits(7, 10, 37, 8)), 20);
    // Both areas show a ring of the same size, so the comparison of their counts is decided by the
    // dot in the checked one and needs no fixed number.
    const Rect down = inUnits(139, 40, 10, 10), up = inUnits(91, 39, 10, 10);
    EXPECT_GT(dark(down), dark(up));
    const Rect find = inUnits(192, 7, 57, 14);
    // Pixel gives red in the high byte while a system colour has it in the low one, so red and
    // blue change places and green stays: 0x112233 would become 0x332211.
    EXPECT_EQ(desktop.Pixel(shot.frame, Point{find.left, find.top + find.Height() / 2}),
              static_cast<int64_t>(((GetSysColor(COLOR_WINDOWFRAME) & 0xFF) << 16) |
                                   (GetSysColor(COLOR_WINDOWFRAME) & 0xFF00) |
                                   ((GetSysColor(COLOR_WINDOWFRAME) >> 16) & 0xFF)));
    if (!std::getenv("VEXIL_KEEP_SHOTS")) std::filesystem::remove(shot.file);
}

}  // namespace ui_dialogspage_test
