// Input: focus and activation messages, capture, double clicks, the key state a handler reads,
// keys and characters, the wheel and its setting, hover and leave, cursors, the context menu
// after an unhandled right button, and activation by a click.
#include <gtest/gtest.h>

#include "ui/backend/headless/headless.h"
#include "ui/core/metrics.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_input_test {

using namespace uitest;

// Drives windows on a test desktop with simulated mouse, keys and clock, then checks the messages
// they received. Each test creates its windows through Recorder objects, whose logs are filtered
// by message or counted. A handler returns true when it has answered a message itself and false to
// leave it to the normal handling, which several tests depend on. Time passes through Advance, so
// limits can be tested to the millisecond. Logs also hold messages from creating and activating
// windows, so tests clear them, or look at the last entry, where earlier ones would disturb a
// count.
class UiInput : public ::testing::Test {
protected:
    // As a member of the fixture it is built anew for each test and outlives the Recorder objects,
    // which are locals of the test body.
    TestDesktop desktop;
};

TEST_F(UiInput, FocusMovesWithKillFocusThenSetFocusNamingTheOtherWindow) {
    struct Event {
        HWnd hwnd;
        uint32_t message;
        HWnd other;
        HWnd focusNow;
        // Lets whole event lists be compared, so a missing, extra or swapped message fails as well
        // as a wrong field.
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
    Recorder top, a, b;
    auto watch = [&](const MessageArgs& m, LResult&) {
        // The wParam names the other side of the change: the window gaining the focus for
        // WM_KILLFOCUS, the one losing it for WM_SETFOCUS. GetFocus is called here, inside the
        // handler, to catch the state at that moment.
        if (m.message == WM_SETFOCUS || m.message == WM_KILLFOCUS)
            events.push_back({m.hwnd, m.message, HWnd::FromParam(m.wParam), GetFocus()});
        return false;
    };
    a.handler = watch;
    b.handler = watch;
    HWnd t = top.MakeTop(Rect::FromSize(0, 0, 300, 200));
    HWnd ha = a.MakeChild(t, Rect::FromSize(0, 0, 50, 50));
    HWnd hb = b.MakeChild(t, Rect::FromSize(60, 0, 50, 50));
    EXPECT_EQ(GetFocus(), t);  // activation gave the top-level window the focus
    SetFocus(ha);
    // Giving ha the focus was itself recorded, so the list is emptied to hold only the move from
    // ha to hb.
    events.clear();
    EXPECT_EQ(SetFocus(hb), ha);
    // The window losing the focus still has it while it hears so.
    EXPECT_EQ(events, (std::vector<Event>{{ha, WM_KILLFOCUS, hb, ha}, {hb, WM_SETFOCUS, ha, hb}}));
    EXPECT_EQ(GetFocus(), hb);
    EXPECT_EQ(SetFocus(hb), hb);  // no change, no messages
    EXPECT_EQ(events.size(), 2u);

    // A disabled window takes no focus; a window that goes loses it.
    EnableWindow(ha, false);
    EXPECT_FALSE(SetFocus(ha));
    EXPECT_EQ(GetFocus(), hb);
    events.clear();
    DestroyWindow(hb);
    // Unlike in a move between windows, GetFocus is already empty when the window being destroyed
    // hears of its loss, and no successor is named.
    EXPECT_EQ(events, (std::vector<Event>{{hb, WM_KILLFOCUS, HWnd{}, HWnd{}}}));
    EXPECT_FALSE(GetFocus());
}

TEST_F(UiInput, FocusInAnotherTopLevelWindowActivatesItFirst) {
    Recorder one, two, inTwo;
    HWnd h1 = one.MakeTop(Rect::FromSize(0, 0, 200, 200));
    HWnd h2 = two.MakeTop(Rect::FromSize(300, 0, 200, 200));
    HWnd c = inTwo.MakeChild(h2, Rect::FromSize(10, 10, 50, 50));
    // Makes the first window active, whatever creation left, so that the SetFocus below has to
    // activate the other one.
    SetActiveWindow(h1);
    two.log.clear();
    inTwo.log.clear();
    SetFocus(c);
    EXPECT_EQ(GetActiveWindow(), h2);
    EXPECT_EQ(GetFocus(), c);
    // The top-level window was activated without taking the focus on the way.
    EXPECT_EQ(two.Count(WM_ACTIVATE), 1);
    EXPECT_EQ(two.Count(WM_SETFOCUS), 0);
    EXPECT_EQ(inTwo.Count(WM_SETFOCUS), 1);
    // Earlier activations of this window are still in its log, so only the last entry is judged.
    // The state is in the low word of wParam; the high word tells whether the window is minimized.
    auto deact = one.Only({WM_ACTIVATE});
    ASSERT_FALSE(deact.empty());
    EXPECT_EQ(LoWord(deact.back().wParam), WA_INACTIVE);
}

TEST_F(UiInput, AButtonReleasedOutsideReachesTheCaptureWindow) {
    Recorder top, w, other;
    HWnd t = top.MakeTop(Rect::FromSize(0, 0, 400, 300), WS_POPUP | WS_VISIBLE);
    HWnd h = w.MakeChild(t, Rect::FromSize(10, 10, 100, 100));
    HWnd o = other.MakeChild(t, Rect::FromSize(200, 10, 100, 100));
    w.handler = [](const MessageArgs& a, LResult&) {
        if (a.message == WM_LBUTTONDOWN) SetCapture(a.hwnd);
        if (a.message == WM_LBUTTONUP) ReleaseCapture();
        return false;
    };
    desktop.MoveMouse(h, Point{50, 50});
    desktop.Press();
    EXPECT_EQ(GetCapture(), h);
    // Point (50, 50) of this window is (250, 60) on the screen. Seen from the capture window,
    // whose corner is at (10, 10), that is (240, 50), the position expected in the button-up
    // message.
    desktop.MoveMouse(o, Point{50, 50});
    desktop.Release();
    auto ups = w.Only({WM_LBUTTONUP});
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(PointFromParam(ups[0].lParam), (Point{240, 50}));  // in the capture window's client
    EXPECT_EQ(other.Count(WM_LBUTTONUP), 0);
    EXPECT_EQ(other.Count(WM_MOUSEMOVE), 0);
    EXPECT_FALSE(GetCapture());
    auto changed = w.Only({WM_CAPTURECHANGED});
    ASSERT_EQ(changed.size(), 1u);
    // ReleaseCapture hands the capture to no one, so the message names no window.
    EXPECT_EQ(changed[0].lParam, 0);
    // Taking the capture from another window tells that one who took it.
    SetCapture(h);
    SetCapture(o);
    changed = w.Only({WM_CAPTURECHANGED});
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(HWnd::FromParam(static_cast<uintptr_t>(changed[1].lParam)), o);
    ReleaseCapture();
}

TEST_F(UiInput, DoubleClicksNeedTheClassStyleTheTimeAndTheSquare) {
    struct Case {
        const char16_t* cls;
        uint32_t gapMs;
        int32_t dx;
        uint32_t second;
        const char* why;
    };
    // Both limits are inclusive: 500 ms and 2 pixels still make a double click, while 501 ms or 3
    // pixels do not. The square reaches 2 pixels to each side of the first click.
    const Case cases[] = {
        {u"VxTestDbl", 100, 0, WM_LBUTTONDBLCLK, "in time, same place"},
        {u"VxTestDbl", 500, 2, WM_LBUTTONDBLCLK, "at the limits"},
        {u"VxTestDbl", 501, 0, WM_LBUTTONDOWN, "too late"},
        {u"VxTestDbl", 100, 3, WM_LBUTTONDOWN, "outside the 4-pixel square"},
        {u"VxTestPlain", 100, 0, WM_LBUTTONDOWN, "the class takes no double clicks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Recorder w;
        HWnd h = w.MakeTop(Rect::FromSize(0, 0, 200, 200), WS_POPUP | WS_VISIBLE, c.cls);
        // Longer than the 500 ms limit, so the last click of the case before can't pair with the
        // first click of this one.
        desktop.Advance(1000);  // no earlier click counts
        desktop.Click(h, Point{50, 50});
        desktop.Advance(c.gapMs);
        desktop.Click(h, Point{50 + c.dx, 50});
        auto downs = w.Only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
        ASSERT_EQ(downs.size(), 2u);
        EXPECT_EQ(downs[0].message, WM_LBUTTONDOWN);
        EXPECT_EQ(downs[1].message, c.second);
        DestroyWindow(h);
    }
    // A third quick press starts over.
    Recorder w;
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 200, 200), WS_POPUP | WS_VISIBLE, u"VxTestDbl");
    desktop.Advance(1000);
    desktop.DoubleClick(h, Point{20, 20});
    desktop.Click(h, Point{20, 20});
    auto downs = w.Only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    // The double click logs a press and a WM_LBUTTONDBLCLK; the third press must be plain again
    // and not pair with the second.
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[2].message, WM_LBUTTONDOWN);
}

TEST_F(UiInput, GetKeyStateAnswersForTheMessageBeingHandled) {
    Recorder w;
    w.MakeTop(Rect::FromSize(0, 0, 100, 100));
    // Each flag starts as the opposite of what is expected, so a handler that never ran would fail
    // the checks.
    bool shiftAtA = false, shiftNowAtA = true, ctrlAtA = true;
    std::u16string chars;
    w.handler = [&](const MessageArgs& a, LResult&) {
        // The character follows its key-down message, so chars is still empty at the first 'A' and
        // holds one letter at the second.
        if (a.message == WM_KEYDOWN && a.wParam == 'A' && chars.empty()) {  // the first 'A'
            // The top bit of the returned value means the key is down, which makes the value
            // negative. GetKeyState answers as of the message being handled, while
            // GetAsyncKeyState gives the present state, where Shift is already up again.
            shiftAtA = GetKeyState(VK_SHIFT) < 0;
            shiftNowAtA = GetAsyncKeyState(VK_SHIFT) < 0;
            ctrlAtA = GetKeyState(VK_CONTROL) < 0;
        }
        if (a.message == WM_CHAR) chars.push_back(static_cast<char16_t>(a.wParam));
        return false;
    };
    // All of it happens before the window handles any of it.
    InjectKey(VK_SHIFT, true);
    InjectKey('A', true);
    InjectKey('A', false);
    InjectKey(VK_SHIFT, false);
    InjectKey('A', true);
    InjectKey('A', false);
    desktop.PumpUntilIdle();
    EXPECT_TRUE(shiftAtA);
    EXPECT_FALSE(shiftNowAtA);
    EXPECT_FALSE(ctrlAtA);
    EXPECT_EQ(chars, u"Aa");
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    // The lParam of a key says whether the key was down before and whether it goes up.
    auto keys = w.Only({WM_KEYDOWN, WM_KEYUP});
    // The six are Shift down, A down, A up, Shift up, A down, A up, so indexes 1 and 2 below are
    // the first 'A' going down and up.
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[1].lParam & (1 << 30), 0);  // 'A' down, up before
    EXPECT_NE(static_cast<uint32_t>(keys[2].lParam) & (1u << 31), 0u);
}

TEST_F(UiInput, KeysGoToTheFocusWindowCharactersAsTyped) {
    Recorder top, edit;
    HWnd t = top.MakeTop(Rect::FromSize(0, 0, 300, 200));
    HWnd e = edit.MakeChild(t, Rect::FromSize(10, 10, 100, 20));
    std::u16string typed;
    edit.handler = [&](const MessageArgs& a, LResult&) {
        if (a.message == WM_CHAR) typed.push_back(static_cast<char16_t>(a.wParam));
        return false;
    };
    SetFocus(e);
    // The two Chinese characters have no key of their own on common layouts, yet must arrive as
    // WM_CHAR in their place among the others.
    desktop.Type(u"Hi, 报表!");
    EXPECT_EQ(typed, u"Hi, 报表!");
    // Alt with a key is a system key and character, to the focus window still.
    desktop.KeyDown(VK_MENU);
    desktop.Key('F');
    desktop.KeyUp(VK_MENU);
    EXPECT_EQ(edit.Count(WM_SYSKEYDOWN), 2);  // Alt, then F
    auto syschars = edit.Only({WM_SYSCHAR});
    ASSERT_EQ(syschars.size(), 1u);
    // Lower case, because Alt is held without Shift.
    EXPECT_EQ(syschars[0].wParam, u'f');
    // Without a focus window the active window gets the keys as system keys.
    SetFocus(HWnd{});
    desktop.Key(VK_F3);
    // The count is 1 for F3 alone: the earlier Alt keys went to the focus window and were not
    // passed on to its parent, unlike an unhandled wheel message.
    EXPECT_EQ(top.Count(WM_SYSKEYDOWN), 1);
    EXPECT_EQ(top.Count(WM_KEYDOWN), 0);
}

TEST_F(UiInput, TheWheelGoesToTheFocusWindowAndItsSettingIsBroadcast) {
    Recorder top, view;
    HWnd t = top.MakeTop(Rect::FromSize(0, 0, 300, 200));
    HWnd v = view.MakeChild(t, Rect::FromSize(0, 0, 100, 100));
    SetFocus(v);
    EXPECT_EQ(GetSystemParameter(SPI_GETWHEELSCROLLLINES), 3);
    desktop.MoveMouse(v, Point{10, 20});
    // Two notches toward the user arrive as one message with a delta of -240, not as two messages.
    desktop.Wheel(-2);
    auto wheels = view.Only({WM_MOUSEWHEEL});
    ASSERT_EQ(wheels.size(), 1u);
    EXPECT_EQ(WheelDeltaFromParam(wheels[0].wParam), -2 * WHEEL_DELTA);
    EXPECT_EQ(PointFromParam(wheels[0].lParam), (Point{10, 20}));  // screen coordinates
    EXPECT_EQ(top.Count(WM_MOUSEWHEEL), 1);  // left unhandled: on to the parent

    ASSERT_TRUE(
        SetSystemParameter(SPI_SETWHEELSCROLLLINES, static_cast<int32_t>(WHEEL_PAGESCROLL), true));
    // WHEEL_PAGESCROLL has all bits set, so as a signed 32-bit value it reads back as -1. Code
    // that uses the setting must test for it before multiplying by a number of lines.
    EXPECT_EQ(GetSystemParameter(SPI_GETWHEELSCROLLLINES), -1);
    auto changes = top.Only({WM_WININICHANGE});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].wParam, SPI_SETWHEELSCROLLLINES);
    EXPECT_EQ(view.Count(WM_WININICHANGE), 0);  // top-level windows only
    EXPECT_FALSE(SetSystemParameter(0x9999, 1, true));
}

TEST_F(UiInput, HoverComesOnceAfterTheHoverTimeAndLeaveWhenTheMouseGoes) {
    Recorder top, w;
    HWnd t = top.MakeTop(Rect::FromSize(0, 0, 300, 200), WS_POPUP | WS_VISIBLE);
    HWnd h = w.MakeChild(t, Rect::FromSize(10, 10, 100, 100));
    desktop.MoveMouse(h, Point{20, 20});
    // Without a time of its own the request uses the default of 400 ms, which the steps of 300, 99
    // and 1 below add up to exactly.
    ASSERT_TRUE(TrackMouseEvent(TME_HOVER | TME_LEAVE, h));
    desktop.Advance(300);
    desktop.MoveMouse(h, Point{22, 18});  // within the hover square: the time runs on
    desktop.Advance(99);
    EXPECT_EQ(w.Count(WM_MOUSEHOVER), 0);
    desktop.Advance(1);
    auto hovers = w.Only({WM_MOUSEHOVER});
    ASSERT_EQ(hovers.size(), 1u);
    // The message carries the mouse's position when the time runs out, not the one where tracking
    // began at (20, 20).
    EXPECT_EQ(PointFromParam(hovers[0].lParam), (Point{22, 18}));
    desktop.Advance(2000);
    EXPECT_EQ(w.Count(WM_MOUSEHOVER), 1);  // once per request
    // A move past the square starts the time again.
    TrackMouseEvent(TME_HOVER, h, 1000);
    desktop.Advance(600);
    desktop.MoveMouse(h, Point{30, 18});
    // By now 1200 ms have passed since the request but only 600 since the 8-pixel move that
    // restarted the time. The hover is due after 400 more.
    desktop.Advance(600);
    EXPECT_EQ(w.Count(WM_MOUSEHOVER), 1);
    desktop.Advance(400);
    EXPECT_EQ(w.Count(WM_MOUSEHOVER), 2);
    EXPECT_EQ(w.Count(WM_MOUSELEAVE), 0);
    desktop.MoveMouse(t, Point{250, 150});
    // The leave part of the first request is still in force: neither the hover that fired nor the
    // later request for hover alone cancelled it.
    EXPECT_EQ(w.Count(WM_MOUSELEAVE), 1);
    // Asked for while the mouse is elsewhere, leave comes at once.
    TrackMouseEvent(TME_LEAVE, h);
    // That leave used up its request, so a new one was needed. The mouse is over the parent, and
    // the message arrives by pumping, without the clock moving.
    desktop.PumpUntilIdle();
    EXPECT_EQ(w.Count(WM_MOUSELEAVE), 2);
}

TEST_F(UiInput, TheCursorComesFromTheWindowsUnderItParentsFirst) {
    WindowClass ibeam;
    ibeam.name = u"VxTestIBeam";
    ibeam.cursor = IDC_IBEAM;
    RegisterClass(ibeam);
    Recorder top, text, sizer, panel, inPanel;
    HWnd t = top.MakeTop(Rect::FromSize(0, 0, 400, 300), WS_POPUP | WS_VISIBLE);
    HWnd tx = text.MakeChild(t, Rect::FromSize(0, 0, 100, 100), WS_VISIBLE, 1, u"VxTestIBeam");
    HWnd sz = sizer.MakeChild(t, Rect::FromSize(120, 0, 100, 100));
    HWnd pn = panel.MakeChild(t, Rect::FromSize(240, 0, 100, 100));
    HWnd ip = inPanel.MakeChild(pn, Rect::FromSize(10, 10, 50, 50), WS_VISIBLE, 2, u"VxTestIBeam");
    // Answering with 1 ends the search for a cursor; otherwise the window class's cursor would
    // replace the one just set.
    sizer.handler = [](const MessageArgs& a, LResult& r) {
        if (a.message != WM_SETCURSOR) return false;
        SetCursor(IDC_SIZEWE);
        r = 1;
        return true;
    };
    // A parent that sets the cursor for its children (a drag in progress).
    panel.handler = [](const MessageArgs& a, LResult& r) {
        if (a.message != WM_SETCURSOR) return false;
        SetCursor(IDC_NO);
        r = 1;
        return true;
    };
    desktop.MoveMouse(tx, Point{5, 5});
    EXPECT_EQ(desktop.Cursor(), IDC_IBEAM);
    EXPECT_EQ(desktop.backend().CursorShape(), IDC_IBEAM);
    desktop.MoveMouse(sz, Point{5, 5});
    EXPECT_EQ(desktop.Cursor(), IDC_SIZEWE);
    desktop.MoveMouse(ip, Point{5, 5});
    EXPECT_EQ(desktop.Cursor(), IDC_NO);
    // The innermost window receives the message first, but its normal handling asks the parent
    // before using its own class cursor. So it is logged here although the panel decided.
    auto asked = inPanel.Only({WM_SETCURSOR});
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(LoWord(static_cast<uintptr_t>(asked.back().lParam)), static_cast<uint32_t>(HTCLIENT));
    EXPECT_EQ(HiWord(static_cast<uintptr_t>(asked.back().lParam)), WM_MOUSEMOVE);
    // This point lies outside all the children. The arrow shows that the cursor is chosen again on
    // a move and a child's shape does not stay behind.
    desktop.MoveMouse(t, Point{380, 280});
    EXPECT_EQ(desktop.Cursor(), IDC_ARROW);
}

TEST_F(UiInput, AnUnhandledRightButtonUpBecomesAContextMenuThatBubbles) {
    Recorder top, child, handling;
    HWnd t = top.MakeTop(Rect::FromSize(100, 100, 400, 300), WS_POPUP | WS_VISIBLE);
    HWnd c = child.MakeChild(t, Rect::FromSize(10, 10, 100, 100));
    HWnd hc = handling.MakeChild(t, Rect::FromSize(200, 10, 100, 100));
    // Claiming the button-up keeps it from the normal handling, which is what creates the context
    // menu message. Neither this window nor its parent gets one.
    handling.handler = [](const MessageArgs& a, LResult&) { return a.message == WM_RBUTTONUP; };
    desktop.Click(c, Point{5, 6}, MouseButton::Right);
    auto menus = child.Only({WM_CONTEXTMENU});
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(HWnd::FromParam(menus[0].wParam), c);
    // The position is in screen coordinates: 100 + 10 + 5 = 115 across and 100 + 10 + 6 = 116
    // down.
    EXPECT_EQ(PointFromParam(menus[0].lParam), (Point{115, 116}));
    EXPECT_EQ(top.Count(WM_CONTEXTMENU), 1);
    desktop.Click(hc, Point{5, 6}, MouseButton::Right);
    EXPECT_EQ(handling.Count(WM_CONTEXTMENU), 0);
    EXPECT_EQ(top.Count(WM_CONTEXTMENU), 1);
}

TEST_F(UiInput, AClickActivatesAnInactiveWindowUnlessItSaysNot) {
    Recorder one, two, three;
    HWnd h1 = one.MakeTop(Rect::FromSize(0, 0, 200, 200), WS_POPUP | WS_VISIBLE);
    HWnd h2 = two.MakeTop(Rect::FromSize(300, 0, 200, 200), WS_POPUP | WS_VISIBLE);
    HWnd h3 = three.MakeTop(Rect::FromSize(600, 0, 200, 200), WS_POPUP | WS_VISIBLE);
    three.handler = [](const MessageArgs& a, LResult& r) {
        if (a.message != WM_MOUSEACTIVATE) return false;
        r = MA_NOACTIVATEANDEAT;
        return true;
    };
    // The window made last is the active one, so the click on the first really has to activate it.
    EXPECT_EQ(GetActiveWindow(), h3);
    one.log.clear();
    desktop.Click(h1, Point{10, 10});
    EXPECT_EQ(GetActiveWindow(), h1);
    // The order matters: the window is asked first, then activated, and only then gets the press,
    // so a press handler can count on the window being active.
    auto acts = one.Only({WM_MOUSEACTIVATE, WM_ACTIVATE, WM_LBUTTONDOWN});
    ASSERT_GE(acts.size(), 3u);
    EXPECT_EQ(acts[0].message, WM_MOUSEACTIVATE);
    EXPECT_EQ(acts[1].message, WM_ACTIVATE);
    EXPECT_EQ(LoWord(acts[1].wParam), WA_CLICKACTIVE);
    EXPECT_EQ(acts[2].message, WM_LBUTTONDOWN);
    three.log.clear();
    desktop.Click(h3, Point{10, 10});
    EXPECT_EQ(GetActiveWindow(), h1);
    // The answer both refuses activation and discards the press. Only the press is dropped: the
    // release still arrives, so a window answering so must cope with a button-up that had no
    // button-down.
    EXPECT_EQ(three.Count(WM_LBUTTONDOWN), 0);  // eaten
    EXPECT_EQ(three.Count(WM_LBUTTONUP), 1);
    (void)h2;
}

}  // namespace ui_input_test
