// One thread's queue: retrieval order, payloads, the posting limit, the message loop's filters
// and idle rule, retrieval hooks, registered messages, WM_QUIT in nested loops, idle callbacks in
// modal loops, and timers on the virtual clock.
#include <gtest/gtest.h>

#include "ui/core/clock.h"
#include "ui/core/timers.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_queue_test {

using namespace uitest;

class UiQueue : public ::testing::Test {
protected:
    TestDesktop desktop;
};

// Both ends of the range are included, so passing the same number twice picks out a single
// message.
std::vector<uint32_t> HandledMessages(const Recorder& r, uint32_t first, uint32_t last) {
    std::vector<uint32_t> out;
    for (const Logged& l : r.log)
        if (l.message >= first && l.message <= last) out.push_back(l.message);
    return out;
}

// One item of each kind is made ready before anything is retrieved, so the order seen comes from
// the queue's ranking and not from the order of arrival. WM_USER, for example, is posted last and
// comes out first.
TEST_F(UiQueue, RetrievalTakesPostedThenInputThenQuitThenPaintThenTimers) {
    Recorder w;
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 100, 100));
    desktop.PumpUntilIdle();
    w.log.clear();
    // Queued in the opposite order of retrieval.
    SetTimer(h, 1, 100);
    AdvanceVirtualClock(150);  // due, not yet taken
    InvalidateRect(h, nullptr, false);
    PostQuitMessage(3);
    InjectKey('A', true);
    PostMessage(h, WM_USER, 0, 0);
    std::vector<uint32_t> seen;
    Msg m;
    // PeekMessage returns true for WM_QUIT as well, so the loop goes on past it to the paint and
    // the timer. The bound of 20 stops the test if a message keeps coming back.
    for (int i = 0; i < 20 && PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE); ++i) {
        seen.push_back(m.message);
        if (m.message == WM_QUIT) continue;
        TranslateMessage(m);
        DispatchMessage(m);
        // The timer is periodic, so it is removed after its first message to leave the queue
        // empty.
        if (m.message == WM_TIMER) KillTimer(h, 1);
    }
    // WM_CHAR is posted by TranslateMessage of the key, so it comes before what is left.
    EXPECT_EQ(seen,
              (std::vector<uint32_t>{WM_USER, WM_KEYDOWN, WM_CHAR, WM_QUIT, WM_PAINT, WM_TIMER}));
    EXPECT_EQ(HandledMessages(w, WM_PAINT, WM_PAINT).size(), 1u);
}

TEST_F(UiQueue, PaintingWaitsUntilTheQueueIsEmpty) {
    Recorder w;
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 100, 100));
    desktop.PumpUntilIdle();
    w.log.clear();
    // Every handled WM_USER posts the next one, five in all: the paint comes after the last.
    w.handler = [h](const MessageArgs& a, LResult&) {
        // The posts carry 1, 2, 3, 4 and 5; the handler stops at 5. At each step the queue holds
        // another message while the window is waiting to be painted, so a paint that jumped ahead
        // would show up between two of them.
        if (a.message == WM_USER && a.wParam < 5) PostMessage(h, WM_USER, a.wParam + 1, 0);
        return false;
    };
    InvalidateRect(h, nullptr, true);
    PostMessage(h, WM_USER, 1, 0);
    desktop.PumpUntilIdle();
    std::vector<uint32_t> order;
    for (const Logged& l : w.Only({WM_USER, WM_PAINT})) order.push_back(l.message);
    EXPECT_EQ(order,
              (std::vector<uint32_t>{WM_USER, WM_USER, WM_USER, WM_USER, WM_USER, WM_PAINT}));
}

// Payloads created less payloads destroyed. A test sets it to zero first, and any value other than
// zero at the end means a payload leaked or was freed twice.
int gLiving = 0;
struct CountedText : MessagePayload {
    explicit CountedText(std::u16string t) : text(std::move(t)) { ++gLiving; }
    ~CountedText() override { --gLiving; }
    std::u16string text;
};

class TakeFilter : public MessageFilter {
public:
    uint32_t take = 0;
    int seen = 0;
    // Returning true takes the message, so the loop does not dispatch it. Each message offered is
    // counted, whether it is taken or not.
    bool PreTranslateMessage(Msg& msg) override {
        ++seen;
        return msg.message == take;
    }
};

TEST_F(UiQueue, APayloadIsFreedWhenItsMessageIsDispatchedOrDropped) {
    Recorder w;
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 100, 100));
    std::u16string received;
    w.handler = [&](const MessageArgs& a, LResult&) {
        // The handler only borrows the payload, which is freed once the dispatch is over, so it
        // copies the text and does not keep the pointer.
        if (a.message == WM_USER) received = PayloadFromParam<CountedText>(a.lParam)->text;
        return false;
    };
    gLiving = 0;
    // The unique_ptr hands the payload over to the queue, and from here on the sender must not
    // touch it. That holds for a refused post too, as the last step shows.
    ASSERT_TRUE(PostMessage(h, WM_USER, 0, std::make_unique<CountedText>(u"first")));
    EXPECT_EQ(gLiving, 1);
    desktop.PumpUntilIdle();
    EXPECT_EQ(received, u"first");
    EXPECT_EQ(gLiving, 0);

    // Retrieved and taken by a filter, never dispatched: freed at the next retrieval.
    PostMessage(h, WM_USER + 1, 0, std::make_unique<CountedText>(u"filtered"));
    Msg m;
    ASSERT_TRUE(GetMessage(&m));
    EXPECT_EQ(m.message, WM_USER + 1u);
    EXPECT_EQ(gLiving, 1);
    // There is nothing left to retrieve, yet the call still frees the payload of the message taken
    // before. Until then a filter may go on reading it.
    EXPECT_FALSE(PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE));
    EXPECT_EQ(gLiving, 0);

    // Its window goes before it is taken.
    PostMessage(h, WM_USER, 0, std::make_unique<CountedText>(u"orphan"));
    // Destroying the window does not clear its posted messages at once: the payload lives until
    // the queue reaches it, and is then dropped without the handler seeing it.
    DestroyWindow(h);
    EXPECT_EQ(gLiving, 1);
    desktop.PumpUntilIdle();
    EXPECT_EQ(gLiving, 0);
    EXPECT_EQ(received, u"first");

    // Refused: freed at once.
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, std::make_unique<CountedText>(u"late")));
    EXPECT_EQ(gLiving, 0);
}

TEST_F(UiQueue, AQueueHoldsAtMostItsLimitOfPostedMessages) {
    Recorder w;
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 10, 10));
    desktop.PumpUntilIdle();
    // Each post carries its index, so the check after pumping proves that none was lost and that
    // they arrive in the order of posting.
    for (uint32_t i = 0; i < kPostedMessageLimit; ++i) ASSERT_TRUE(PostMessage(h, WM_USER, i, 0));
    // The queue is exactly full here. The extra post fails with an error and pushes out none of
    // the older ones.
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    w.log.clear();
    desktop.PumpUntilIdle();
    auto users = w.Only({WM_USER});
    ASSERT_EQ(users.size(), kPostedMessageLimit);
    for (uint32_t i = 0; i < kPostedMessageLimit; ++i) ASSERT_EQ(users[i].wParam, i);
    // Pumping has emptied the queue, so posting works again: the limit is on the messages waiting,
    // not on the total ever sent.
    EXPECT_TRUE(PostMessage(h, WM_USER, 0, 0));
}

class CountingIdle : public IdleHandler {
public:
    int calls = 0;
    void OnIdle() override { ++calls; }
};

// Each step first notes how often the idle handler has run and then causes one message, so an
// entry shows the effect of the step before it. The first five entries stay at 1, as mouse moves,
// WM_SYSTIMER and paints do not count; WM_USER + 9 raises it to 2 and WM_USER to 3.
TEST_F(UiQueue, TheLoopRunsIdleHandlersAgainOnlyAfterMessagesThatCount) {
    Recorder w;
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 100, 100));
    desktop.PumpUntilIdle();
    MessageLoop loop;
    CountingIdle idle;
    TakeFilter filter;
    filter.take = WM_USER + 9;
    loop.AddIdleHandler(&idle);
    loop.AddMessageFilter(&filter);
    std::vector<int> idleAfter;
    bool done = false;
    auto step = [&](std::function<void()> f) {
        // The step function is captured by value, because the callback runs long after this call
        // has returned.
        desktop.WhenIdle([&, f] {
            idleAfter.push_back(idle.calls);
            f();
        });
    };
    step([&] { PostMessage(h, WM_MOUSEMOVE, 0, 0); });
    step([&] { PostMessage(h, WM_SYSTIMER, 0, 0); });
    step([&] { InvalidateRect(h, nullptr, false); });
    step([&] { PostMessage(h, WM_NCMOUSEMOVE, 0, 0); });
    step([&] { PostMessage(h, WM_USER + 9, 0, 0); });  // taken by the filter; it still counts
    step([&] { PostMessage(h, WM_USER, 0, 0); });
    step([&] {
        done = true;
        // The message brings the loop round once more, so that it looks at done again.
        PostMessage(h, WM_NULL, 0, 0);
    });
    EXPECT_TRUE(loop.RunUntil([&] { return done; }));
    EXPECT_EQ(idleAfter, (std::vector<int>{1, 1, 1, 1, 1, 2, 3}));
    EXPECT_EQ(w.Count(WM_USER + 9), 0);
    EXPECT_EQ(w.Count(WM_USER), 1);
    // Seven messages pass the filter: the two mouse moves, WM_SYSTIMER, the paint, WM_USER + 9,
    // WM_USER and the closing WM_NULL.
    EXPECT_GE(filter.seen, 7);
}

// A modeless dialog's keyboard hook: the keys of its own window are taken out of the host's
// loop (made WM_NULL). Each hook carries its own dialog, so two at once both work.
class DialogKeysHook : public GetMessageHook {
public:
    explicit DialogKeysHook(HWnd dialog) : dialog_(dialog) {}
    std::vector<uint32_t> taken;
    void OnGetMessage(Msg& msg) override {
        if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return;
        if (msg.hwnd != dialog_ && !IsChild(dialog_, msg.hwnd)) return;
        taken.push_back(msg.message);
        // The message is replaced in place, keeping its window, time and point. As this happens
        // before TranslateMessage, a swallowed WM_KEYDOWN also produces no WM_CHAR.
        msg = Msg{msg.hwnd, WM_NULL, 0, 0, msg.time, msg.pt, nullptr};
    }

private:
    HWnd dialog_;
};

// Each dialog's edit gets a key while both hooks are installed, then the host does. The first two
// keys must land in the matching hook alone, and the host's key must pass both and still give its
// WM_CHAR.
TEST_F(UiQueue, EachRetrievalHookSeesEveryMessageWithItsOwnContext) {
    Recorder host, dlg1, edit1, dlg2, edit2;
    HWnd hh = host.MakeTop(Rect::FromSize(0, 0, 300, 300));
    HWnd d1 = dlg1.MakeTop(Rect::FromSize(400, 0, 200, 100), WS_POPUP | WS_VISIBLE);
    HWnd e1 = edit1.MakeChild(d1, Rect::FromSize(10, 10, 100, 20));
    HWnd d2 = dlg2.MakeTop(Rect::FromSize(400, 200, 200, 100), WS_POPUP | WS_VISIBLE);
    HWnd e2 = edit2.MakeChild(d2, Rect::FromSize(10, 10, 100, 20));
    DialogKeysHook hook1(d1), hook2(d2);
    AddGetMessageHook(&hook1);
    AddGetMessageHook(&hook2);
    SetFocus(e1);
    desktop.Key('X');
    SetFocus(e2);
    desktop.Key('Y');
    SetFocus(hh);
    desktop.Key('Z');
    EXPECT_EQ(hook1.taken, (std::vector<uint32_t>{WM_KEYDOWN, WM_KEYUP}));
    EXPECT_EQ(hook2.taken, (std::vector<uint32_t>{WM_KEYDOWN, WM_KEYUP}));
    EXPECT_EQ(edit1.Count(WM_KEYDOWN), 0);
    EXPECT_EQ(edit2.Count(WM_KEYDOWN), 0);
    EXPECT_EQ(host.Count(WM_KEYDOWN), 1);
    EXPECT_EQ(host.Count(WM_CHAR), 1);
    // With its hook gone the first dialog gets its keys as usual, while the second hook stays in
    // place and leaves them alone.
    RemoveGetMessageHook(&hook1);
    SetFocus(e1);
    desktop.Key('W');
    EXPECT_EQ(edit1.Count(WM_KEYDOWN), 1);
    EXPECT_EQ(hook2.taken.size(), 2u);
    // The hooks are locals registered by address, so they are taken off before the test returns.
    RemoveGetMessageHook(&hook2);
}

TEST_F(UiQueue, RegisteredMessagesAreOneNumberPerName) {
    const uint32_t tray = RegisterWindowMessage(u"WM_TRAYICON");
    EXPECT_GE(tray, kFirstRegisteredMessage);
    // Names are compared without regard to case, so both spellings share one number. An empty name
    // is refused with 0.
    EXPECT_EQ(RegisterWindowMessage(u"wm_trayicon"), tray);
    EXPECT_NE(RegisterWindowMessage(u"VxOtherMessage"), tray);
    EXPECT_EQ(RegisterWindowMessage(u""), 0u);
}

TEST_F(UiQueue, WMQuitInsideANestedLoopEndsItAndReachesTheOuterOne) {
    Recorder w;
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 100, 100));
    bool innerEnded = false, innerFinished = true;
    w.handler = [&](const MessageArgs& a, LResult&) {
        if (a.message != WM_USER) return false;
        MessageLoop modal;
        desktop.WhenIdle([] { PostQuitMessage(7); });
        // The condition never holds, so only WM_QUIT can end this loop. RunUntil then returns
        // false, and the quit stays pending for the outer loop, whose Run returns its code 7.
        innerFinished = modal.RunUntil([] { return false; });
        innerEnded = true;
        return true;
    };
    PostMessage(h, WM_USER, 0, 0);
    MessageLoop main;
    EXPECT_EQ(main.Run(), 7);
    EXPECT_TRUE(innerEnded);
    EXPECT_FALSE(innerFinished);
}

TEST_F(UiQueue, IdleCallbacksDriveAModalLoopInsideAHandler) {
    Recorder owner, dialog;
    HWnd o = owner.MakeTop(Rect::FromSize(0, 0, 300, 300));
    std::u16string typed;
    dialog.handler = [&](const MessageArgs& a, LResult&) {
        if (a.message == WM_CHAR) typed.push_back(static_cast<char16_t>(a.wParam));
        if (a.message == WM_KEYDOWN && a.wParam == VK_RETURN) DestroyWindow(a.hwnd);
        return false;
    };
    owner.handler = [&](const MessageArgs& a, LResult& r) {
        if (a.message != WM_COMMAND) return false;
        // A modal dialog: its owner disabled until it closes.
        HWnd d = dialog.MakeTop(Rect::FromSize(50, 50, 100, 80), WS_POPUP | WS_BORDER | WS_VISIBLE,
                                u"VxTestPlain", 0, o);
        EnableWindow(o, false);
        SetFocus(d);
        MessageLoop modal;
        // This loop runs inside the SendMessage below. The two idle callbacks are queued before
        // that call and get their turn here, as nothing else is retrieving messages at the time.
        modal.RunUntil([d] { return !IsWindow(d); });
        EnableWindow(o, true);
        r = 1;
        return true;
    };
    desktop.WhenIdle([&] { desktop.Type(u"ok"); });
    desktop.WhenIdle([&] { desktop.Key(VK_RETURN); });
    EXPECT_EQ(SendMessage(o, WM_COMMAND, 1, 0), 1);
    // The Enter key closed the dialog, whose WM_CHAR then found no window.
    EXPECT_EQ(typed, u"ok");
    EXPECT_TRUE(IsWindowEnabled(o));
}

int gTimerCalls = 0;
void CountTimerCall(HWnd, uint32_t message, uintptr_t, uint32_t) {
    if (message == WM_TIMER) ++gTimerCalls;
}

// The period is 1000. At 999 nothing fires, one more makes the first, and a further 3500 reaches
// 4500 and passes 2000, 3000 and 4000, which gives 4 in all.
TEST_F(UiQueue, TimersFireOnlyAsTheClockIsAdvanced) {
    Recorder w;
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 100, 100));
    EXPECT_EQ(SetTimer(h, 1, 1000), 1u);
    desktop.PumpUntilIdle();
    EXPECT_EQ(w.Count(WM_TIMER), 0);
    desktop.Advance(999);
    EXPECT_EQ(w.Count(WM_TIMER), 0);
    desktop.Advance(1);
    EXPECT_EQ(w.Count(WM_TIMER), 1);
    desktop.Advance(3500);  // stopping at each period on the way
    EXPECT_EQ(w.Count(WM_TIMER), 4);
    EXPECT_EQ(w.Only({WM_TIMER}).back().wParam, 1u);
    // A wait of the handler's own (Sleep on the virtual clock) moves the clock on too.
    const uint64_t before = GetTickCount64();
    Sleep(500);
    EXPECT_EQ(GetTickCount64(), before + 500);
    // The sleep has moved the clock to 5000, when the next tick is due. It was never retrieved,
    // and removing the timer discards it, so the count stays at 4.
    EXPECT_TRUE(KillTimer(h, 1));
    EXPECT_FALSE(KillTimer(h, 1));
    desktop.Advance(5000);
    EXPECT_EQ(w.Count(WM_TIMER), 4);

    // A thread timer with a procedure; a period below the minimum counts as the minimum.
    gTimerCalls = 0;
    // Without a window the id passed in is not used; the returned one is needed to remove the
    // timer.
    uintptr_t id = SetTimer(HWnd{}, 0, 1, &CountTimerCall);
    ASSERT_NE(id, 0u);
    desktop.Advance(USER_TIMER_MINIMUM * 3);
    EXPECT_EQ(gTimerCalls, 3);
    KillTimer(HWnd{}, id);
    // A window's timers go with it.
    SetTimer(h, 2, 100);
    DestroyWindow(h);
    // Ten periods of the second timer pass here. None may reach the destroyed window.
    desktop.Advance(1000);
    EXPECT_EQ(w.Count(WM_TIMER), 4);
}

}  // namespace ui_queue_test
