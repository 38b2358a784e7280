// What a real display feeds in besides keys and the mouse, on the test desktop: the window
// manager's moves, sizes, states, activation and closing, applied by the window's own thread;
// Alt+F4 and the system commands; text input that follows the focus, the composition messages,
// and keys whose characters the display's text input types.
#include <gtest/gtest.h>

#include <thread>

#include "ui/backend/headless/headless.h"
#include "ui/core/metrics.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_display_test {

using namespace uitest;

// Plays the display's part against windows on a TestDesktop and checks what the windows' thread
// makes of it. Placements, activations, compositions and some keys go in through the Inject calls,
// and PumpUntilIdle then lets the thread apply them. A Recorder per window logs the messages it
// gets, so the tests compare both the final state and the order of messages. Where the window
// system reports back, as with activation, showing and the text input area, the tests ask the
// headless backend what it was told. Logs are cleared between steps so that each check sees its
// own messages.
class UiDisplay : public ::testing::Test {
protected:
    TestDesktop desktop;
};

// The focus is in the child, yet the command must land on the top-level window: top's log has to
// hold WM_SYSCOMMAND, WM_CLOSE and WM_DESTROY in that order, which shows that the key goes through
// the system command and does not destroy the window directly.
TEST_F(UiDisplay, AltF4InAChildClosesItsTopLevelWindowThroughTheSystemCommand) {
    Recorder top, child;
    HWnd t = top.MakeTop(Rect::FromSize(10, 10, 300, 200));
    HWnd c = child.MakeChild(t, Rect::FromSize(5, 5, 50, 20));
    SetFocus(c);
    desktop.KeyDown(VK_MENU);
    desktop.Key(VK_F4);
    desktop.KeyUp(VK_MENU);
    EXPECT_FALSE(IsWindow(t));
    auto sys = top.Only({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY});
    // Stops the test on a wrong count, because the lines below index the vector.
    ASSERT_EQ(sys.size(), 3u);
    EXPECT_EQ(sys[0].message, WM_SYSCOMMAND);
    EXPECT_EQ(sys[0].wParam, SC_CLOSE);
    EXPECT_EQ(sys[1].message, WM_CLOSE);
    EXPECT_EQ(sys[2].message, WM_DESTROY);
    // F4 without Alt is a plain key.
    Recorder other;
    HWnd o = other.MakeTop(Rect::FromSize(10, 10, 300, 200));
    desktop.Key(VK_F4);
    EXPECT_TRUE(IsWindow(o));
}

TEST_F(UiDisplay, SystemCommandsMaximizeMinimizeAndRestore) {
    Recorder top;
    HWnd t = top.MakeTop(Rect::FromSize(40, 30, 300, 200));
    struct Case {
        uint32_t command;
        bool zoomed, iconic;
    };
    // The low four bits of a system command's wParam are reserved, so a window must mask them off
    // before comparing. SC_MAXIMIZE + 2 is 0xF032 and has to act as 0xF030. The four commands run
    // in sequence on one window, each starting from the state the one before it left.
    for (Case c : {Case{SC_MAXIMIZE + 2, true, false}, Case{SC_RESTORE, false, false},
                   Case{SC_MINIMIZE, false, true}, Case{SC_RESTORE, false, false}}) {
        SendMessage(t, WM_SYSCOMMAND, c.command, 0);
        EXPECT_EQ(IsZoomed(t), c.zoomed) << std::hex << c.command;
        EXPECT_EQ(IsIconic(t), c.iconic) << std::hex << c.command;
    }
    // After a trip through maximized and one through minimized, the restored rectangle must still
    // be the one the window was created with.
    Rect r;
    GetWindowRect(t, &r);
    EXPECT_EQ(r, Rect::FromSize(40, 30, 300, 200));
}

TEST_F(UiDisplay, TheWindowManagersPlacementIsAppliedWithinTheMinimumSize) {
    Recorder top;
    // Answers WM_GETMINMAXINFO by writing the minimum into the structure lParam points to.
    // Returning true marks the message as answered with r; false leaves the others to their usual
    // handling.
    top.handler = [](const MessageArgs& a, LResult& r) {
        if (a.message != WM_GETMINMAXINFO) return false;
        reinterpret_cast<MinMaxInfo*>(a.lParam)->minTrackSize = Size{200, 150};
        r = 0;
        return true;
    };
    HWnd t = top.MakeTop(Rect::FromSize(40, 30, 300, 200));
    desktop.PumpUntilIdle();
    // One placement from the window manager and the state it must leave. The rows build on each
    // other: each differs from the row before in size or in state, so each must bring at least one
    // WM_SIZE.
    struct Case {
        Rect screen;
        uint32_t kind;
        Rect expected;
        bool zoomed, iconic;
        uint32_t sizeKind;  // of the last WM_SIZE
    };
    const Case cases[] = {
        {Rect::FromSize(100, 80, 400, 300), SIZE_RESTORED, Rect::FromSize(100, 80, 400, 300), false,
         false, SIZE_RESTORED},
        // Smaller than the minimum: the window keeps to it.
        {Rect::FromSize(100, 80, 50, 40), SIZE_RESTORED, Rect::FromSize(100, 80, 200, 150), false,
         false, SIZE_RESTORED},
        {Rect::FromSize(100, 80, 200, 150), SIZE_MINIMIZED, Rect::FromSize(100, 80, 200, 150),
         false, true, SIZE_MINIMIZED},
        {Rect::FromSize(120, 90, 300, 200), SIZE_RESTORED, Rect::FromSize(120, 90, 300, 200), false,
         false, SIZE_RESTORED},
        {Rect::FromSize(0, 0, 1920, 1040), SIZE_MAXIMIZED, Rect::FromSize(0, 0, 1920, 1040), true,
         false, SIZE_MAXIMIZED},
        {Rect::FromSize(100, 80, 200, 150), SIZE_RESTORED, Rect::FromSize(100, 80, 200, 150), false,
         false, SIZE_RESTORED},
    };
    for (const Case& c : cases) {
        top.log.clear();
        // For the second row the window manager asks for 50 by 40 at (100, 80). The position is
        // taken as given and the size is raised to the 200 by 150 minimum, giving 200 by 150 at
        // (100, 80).
        InjectWindowPlacement(t, c.screen, c.kind);
        EXPECT_TRUE(top.log.empty());  // nothing before the thread retrieves
        desktop.PumpUntilIdle();
        Rect r;
        GetWindowRect(t, &r);
        EXPECT_EQ(r, c.expected) << c.kind;
        EXPECT_EQ(IsZoomed(t), c.zoomed) << c.kind;
        EXPECT_EQ(IsIconic(t), c.iconic) << c.kind;
        // A placement may send more than one WM_SIZE, so the last one counts. The assertion keeps
        // back() off an empty vector.
        auto sizes = top.Only({WM_SIZE});
        ASSERT_FALSE(sizes.empty()) << c.kind;
        EXPECT_EQ(sizes.back().wParam, c.sizeKind);
    }
    // What already holds changes nothing.
    top.log.clear();
    // Repeats the last row of the table exactly. Without WM_WINDOWPOSCHANGING there is no echo of
    // a placement the window already has.
    InjectWindowPlacement(t, Rect::FromSize(100, 80, 200, 150), SIZE_RESTORED);
    desktop.PumpUntilIdle();
    EXPECT_EQ(top.Count(WM_WINDOWPOSCHANGING), 0);
}

// Focus and capture both lie in a child of the popup, and the popup is the active window. The
// deactivation names the frame instead, so the thread has to give up its whole input state and not
// just compare the named window with the active one.
TEST_F(UiDisplay, LosingTheKeyboardToAnotherProgramClosesWhatHoldsTheInput) {
    Recorder frame, popup, list;
    HWnd f = frame.MakeTop(Rect::FromSize(0, 0, 400, 300));
    HWnd p = popup.MakeTop(Rect::FromSize(50, 100, 150, 120), WS_POPUP | WS_BORDER | WS_VISIBLE,
                           u"VxTestPlain", 0, f);
    HWnd l = list.MakeChild(p, Rect::FromSize(0, 0, 148, 118));
    SetFocus(l);
    SetCapture(l);
    ASSERT_EQ(GetActiveWindow(), p);
    frame.log.clear();
    popup.log.clear();
    list.log.clear();
    // The display's focus lay on the frame (a popup never takes it there).
    InjectActivation(f, false);
    desktop.PumpUntilIdle();
    EXPECT_FALSE(GetFocus());
    EXPECT_FALSE(GetActiveWindow());
    EXPECT_FALSE(GetCapture());
    // Capture must go before focus. The WM_KILLFOCUS carries 0 because no window of this thread
    // takes the focus over.
    auto l1 = list.Only({WM_CAPTURECHANGED, WM_KILLFOCUS});
    ASSERT_EQ(l1.size(), 2u);
    EXPECT_EQ(l1[0].message, WM_CAPTURECHANGED);
    EXPECT_EQ(l1[1].message, WM_KILLFOCUS);
    EXPECT_EQ(l1[1].wParam, 0u);
    auto act = popup.Only({WM_ACTIVATE});
    ASSERT_EQ(act.size(), 1u);
    EXPECT_EQ(LoWord(act[0].wParam), WA_INACTIVE);
    // The application message goes to the frame although the popup was the active window. An
    // assertion is used because the next line takes element 0.
    ASSERT_EQ(frame.Count(WM_ACTIVATEAPP), 1);
    EXPECT_EQ(frame.Only({WM_ACTIVATEAPP})[0].wParam, 0u);

    // Back: the application activates first, then the window.
    frame.log.clear();
    InjectActivation(f, true);
    desktop.PumpUntilIdle();
    // The window named by the display becomes active, not the popup that was active before the
    // keyboard went away.
    EXPECT_EQ(GetActiveWindow(), f);
    auto back = frame.Only({WM_ACTIVATEAPP, WM_ACTIVATE});
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(back[0].wParam, 1u);
    EXPECT_EQ(LoWord(back[1].wParam), WA_ACTIVE);
    EXPECT_EQ(desktop.backend().Activated(), f);
}

TEST_F(UiDisplay, ActivatingAFrameDisabledByItsDialogActivatesTheDialog) {
    Recorder frame, dialog;
    HWnd f = frame.MakeTop(Rect::FromSize(0, 0, 400, 300));
    HWnd d = dialog.MakeTop(Rect::FromSize(50, 50, 200, 100), WS_POPUP | WS_CAPTION | WS_VISIBLE,
                            u"VxTestPlain", 0, f);
    EnableWindow(f, false);
    // Asks for no active window first, so that finding the dialog active at the end is the work of
    // the injected activation and not left over from its creation.
    SetActiveWindow(HWnd{});
    InjectActivation(f, true);
    desktop.PumpUntilIdle();
    EXPECT_EQ(GetActiveWindow(), d);
}

TEST_F(UiDisplay, ShowingWithoutActivationIsToldToTheDisplay) {
    Recorder a, b;
    HWnd ha = a.MakeTop(Rect::FromSize(0, 0, 100, 100));
    // Created without WS_VISIBLE, so that the ShowWindow call below is what first shows it and
    // decides whether it activates.
    HWnd hb = b.MakeTop(Rect::FromSize(0, 0, 100, 100), WS_POPUP | WS_BORDER);
    ShowWindow(hb, SW_SHOWNOACTIVATE);
    EXPECT_TRUE(desktop.backend().ShownActivating(ha));
    EXPECT_FALSE(desktop.backend().ShownActivating(hb));
    EXPECT_EQ(GetActiveWindow(), ha);
}

// Walks the text input area through its life: refused without the focus, granted with it, ended by
// a focus change, not revived when the focus returns, and ended again when the window is
// destroyed.
TEST_F(UiDisplay, TextInputBelongsToTheFocusWindowAndEndsWhenTheFocusMoves) {
    Recorder top, pad, button;
    HWnd t = top.MakeTop(Rect::FromSize(100, 100, 400, 300));
    HWnd p = pad.MakeChild(t, Rect::FromSize(20, 30, 200, 100), WS_VISIBLE | WS_BORDER);
    HWnd b = button.MakeChild(t, Rect::FromSize(20, 200, 80, 24));
    const Rect caret = Rect::FromSize(10, 4, 1, 16);
    EXPECT_FALSE(SetTextInputArea(p, &caret));  // not the focus
    SetFocus(p);
    ASSERT_TRUE(SetTextInputArea(p, &caret));
    HWnd on;
    Rect where;
    // The backend knows top-level windows only, so it must report t. The child lies at (20, 30)
    // and its border adds 1 each way, so the caret at (10, 4) is reported at (31, 35).
    ASSERT_TRUE(desktop.backend().TextInput(&on, &where));
    EXPECT_EQ(on, t);
    // In the top-level window's coordinates: the child's place and its border.
    EXPECT_EQ(where, caret.Offset(21, 31));
    SetFocus(b);
    EXPECT_FALSE(desktop.backend().TextInput(nullptr, nullptr));
    SetFocus(p);
    EXPECT_FALSE(desktop.backend().TextInput(nullptr, nullptr));  // until it asks again
    // Asks once more so that there is an input area for the destruction to end.
    ASSERT_TRUE(SetTextInputArea(p, &caret));
    DestroyWindow(p);
    EXPECT_FALSE(desktop.backend().TextInput(nullptr, nullptr));
}

TEST_F(UiDisplay, CompositionMessagesAndTheCommittedText) {
    Recorder top;
    HWnd t = top.MakeTop(Rect::FromSize(0, 0, 300, 200));
    ASSERT_EQ(GetFocus(), t);
    std::u16string seen;
    int32_t cursor = -1;
    // Reads the composition while the message is being handled, as a control would. Returning
    // false lets the message go on as if there were no handler.
    top.handler = [&](const MessageArgs& a, LResult&) {
        if (a.message == WM_IME_COMPOSITION) GetComposition(&seen, &cursor);
        return false;
    };
    InjectComposition(u"n", 1);
    InjectComposition(u"ni", 2);
    // Pumped before the composition is emptied; otherwise seen would already hold the later, empty
    // text when it is compared.
    desktop.PumpUntilIdle();
    EXPECT_EQ(seen, u"ni");
    EXPECT_EQ(cursor, 2);
    // An empty composition ends the composing, and the committed text follows separately as a
    // character.
    InjectComposition(u"", 0);
    InjectChar(u'你');
    desktop.PumpUntilIdle();
    auto ime =
        top.Only({WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION, WM_CHAR});
    // "n" gives the start and the first composition message, "ni" the second, the empty text the
    // third and the end. The character comes after the end, so a control has dropped its
    // composition before it inserts the text.
    const std::vector<uint32_t> order = {WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION,
                                         WM_IME_COMPOSITION,      WM_IME_COMPOSITION,
                                         WM_IME_ENDCOMPOSITION,   WM_CHAR};
    ASSERT_EQ(ime.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(ime[i].message, order[i]) << i;
    EXPECT_EQ(ime[1].lParam, static_cast<LParam>(GCS_COMPSTR | GCS_CURSORPOS));
    EXPECT_EQ(ime.back().wParam, static_cast<WParam>(u'你'));
    EXPECT_FALSE(GetComposition(&seen, &cursor));
    EXPECT_TRUE(seen.empty());
}

// A key flagged KF_TEXTINPUT has its text delivered separately by the display. If the key made a
// printable WM_CHAR too, the character would appear twice; control characters do not come as text
// and must still be made from the key.
TEST_F(UiDisplay, KeysWhoseTextTheDisplayTypesGiveOnlyControlCharacters) {
    Recorder top;
    top.MakeTop(Rect::FromSize(0, 0, 300, 200));
    struct Case {
        uint32_t vk;
        bool ctrl;
        uint32_t flags;
        int32_t expected;  // the WM_CHAR, -1 for none
    };
    // The same key 'A' gives 'a' without the flag, nothing with it, and 0x01 with Ctrl held. Space
    // counts as text and gives nothing, while Enter, Backspace and Escape give 0x0D, 0x08 and
    // 0x1B.
    const Case cases[] = {
        {'A', false, 0, u'a'},
        {'A', false, KF_TEXTINPUT, -1},
        {'A', true, KF_TEXTINPUT, 0x01},
        {VK_RETURN, false, KF_TEXTINPUT, u'\r'},
        {VK_BACK, false, KF_TEXTINPUT, 0x08},
        {VK_SPACE, false, KF_TEXTINPUT, -1},
        {VK_ESCAPE, false, KF_TEXTINPUT, 0x1B},
    };
    for (const Case& c : cases) {
        top.log.clear();
        // Ctrl goes down before the key and comes up after it, so it is held when the key is
        // translated and does not leak into the next case.
        if (c.ctrl) InjectKey(VK_CONTROL, true);
        InjectKey(c.vk, true, c.flags);
        InjectKey(c.vk, false, c.flags);
        if (c.ctrl) InjectKey(VK_CONTROL, false);
        desktop.PumpUntilIdle();
        auto chars = top.Only({WM_CHAR});
        if (c.expected < 0) {
            EXPECT_TRUE(chars.empty()) << c.vk;
        } else {
            ASSERT_EQ(chars.size(), 1u) << c.vk;
            EXPECT_EQ(chars[0].wParam, static_cast<WParam>(c.expected)) << c.vk;
        }
    }
}

// The display's thread (here a plain thread) tells the window's thread, which applies it.
TEST(UiDisplayThreads, PlacementAndActivationFromTheDisplaysThreadReachTheWindowsThread) {
    TestDesktop desktop;
    Recorder top;
    uint32_t sizeThread = 0;
    top.handler = [&](const MessageArgs& a, LResult&) {
        if (a.message == WM_SIZE) sizeThread = GetCurrentThreadId();
        return false;
    };
    HWnd t = top.MakeTop(Rect::FromSize(0, 0, 300, 200));
    std::thread display([t] {
        InjectWindowPlacement(t, Rect::FromSize(10, 20, 500, 400), SIZE_RESTORED);
        InjectActivation(t, false);
    });
    display.join();
    // Cleared after the join and before the pump. If the placement had been applied on the
    // display's thread, its id would be wiped here and the comparison below would find 0; only a
    // WM_SIZE handled while this thread pumps can pass. The join also keeps the two threads from
    // touching the variable at once.
    sizeThread = 0;
    desktop.PumpUntilIdle();
    Rect r;
    GetWindowRect(t, &r);
    EXPECT_EQ(r, Rect::FromSize(10, 20, 500, 400));
    EXPECT_EQ(sizeThread, GetCurrentThreadId());
    EXPECT_FALSE(GetActiveWindow());
}

}  // namespace ui_display_test
