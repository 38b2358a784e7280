// Queues across threads: sends in order from several threads, threads sending to each other,
// modal loops servicing sends, sends whose window or thread goes, timeouts, waiting for a thread
// that talks to the waiting one, posted requests with their own copy of a text, and a class
// registered by racing threads. These run on the machine's clock, not the test desktop's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <time.h>

#include "ui/backend/headless/headless.h"
#include "ui/core/clock.h"
#include "ui/core/timers.h"
#include "uitest.h"

namespace ui_threads_test {

using namespace uitest;
using Clock = std::chrono::steady_clock;

// The message a session sends its frame (the socket request).
constexpr uint32_t kSocketRequest = WM_USER + 1001;
static_assert(kSocketRequest == 2025);

template <class F>
bool WaitUntil(F done, int ms = 20000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void UseHeadless() {
    SetBackend(std::make_unique<HeadlessBackend>());
}

TEST(UiQueueThreads, FourThreadsSendNumberedMessagesAndGetTheirRepliesInOrder) {
    UseHeadless();
    Recorder w;
    int next[4] = {0, 0, 0, 0};
    int outOfOrder = 0;
    w.handler = [&](const MessageArgs& a, LResult& r) {
        if (a.message != WM_USER) return false;
        const int t = static_cast<int>(a.wParam >> 16), n = static_cast<int>(a.wParam & 0xFFFF);
        if (next[t] != n) ++outOfOrder;
        next[t] = n + 1;
        r = n + 1;
        return true;
    };
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 100, 100), WS_POPUP);
    std::atomic<int> finished{0}, wrongReplies{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&, t] {
            for (int n = 0; n < 1000; ++n)
                if (SendMessage(h, WM_USER, (static_cast<WParam>(t) << 16) | n, 0) != n + 1)
                    ++wrongReplies;
            ++finished;
            PostMessage(h, WM_NULL, 0, 0);  // wakes the loop to look
        });
    }
    MessageLoop loop;
    EXPECT_TRUE(loop.RunUntil([&] { return finished == 4; }));
    for (auto& s : senders) s.join();
    EXPECT_EQ(wrongReplies, 0);
    EXPECT_EQ(outOfOrder, 0);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(next[t], 1000);
    w.log.clear();
    w.log.shrink_to_fit();
}

TEST(UiQueueThreads, TwoThreadsSendingToEachOtherBothFinish) {
    UseHeadless();
    std::atomic<uint64_t> other{0};
    std::atomic<bool> aDone{false}, bDone{false};
    std::atomic<int> badOnB{0};
    std::thread b([&] {
        Recorder wb;
        wb.handler = [&](const MessageArgs& a, LResult& r) {
            if (a.message != WM_USER) return false;
            // Every tenth one sends back while the other thread waits for this answer.
            if (a.wParam % 10 == 0)
                SendMessage(HWnd::FromParam(static_cast<uintptr_t>(a.lParam)), WM_USER + 1,
                            a.wParam, 0);
            r = static_cast<LResult>(a.wParam * 2);
            return true;
        };
        HWnd hb = wb.MakeTop(Rect::FromSize(0, 0, 10, 10), WS_POPUP);
        other = hb.value;
        WaitUntil([&] { return other.load() != hb.value; });
        HWnd ha{other.load()};
        for (WParam i = 0; i < 300; ++i)
            if (SendMessage(ha, WM_USER, i, static_cast<LParam>(hb.value)) !=
                static_cast<LResult>(i * 2))
                ++badOnB;
        bDone = true;
        WaitServicingSends([&] { return aDone.load(); }, kInfinite);
        DestroyWindow(hb);
    });
    ASSERT_TRUE(WaitUntil([&] { return other.load() != 0; }));
    HWnd hb{other.load()};
    Recorder wa;
    int backCalls = 0;
    wa.handler = [&](const MessageArgs& a, LResult& r) {
        if (a.message == WM_USER + 1) {
            ++backCalls;
            return true;
        }
        if (a.message != WM_USER) return false;
        if (a.wParam % 10 == 5) SendMessage(hb, WM_USER + 1, a.wParam, 0);
        r = static_cast<LResult>(a.wParam * 2);
        return true;
    };
    HWnd ha = wa.MakeTop(Rect::FromSize(0, 0, 10, 10), WS_POPUP);
    other = ha.value;
    int badOnA = 0;
    for (WParam i = 0; i < 300; ++i)
        if (SendMessage(hb, WM_USER, i, static_cast<LParam>(ha.value)) !=
            static_cast<LResult>(i * 2))
            ++badOnA;
    aDone = true;
    EXPECT_TRUE(WaitServicingSends([&] { return bDone.load(); }, 20000));
    b.join();
    EXPECT_EQ(badOnA, 0);
    EXPECT_EQ(badOnB, 0);
    EXPECT_EQ(backCalls, 30);  // the tenth ones of A's 300 sends came back to A
}

TEST(UiQueueThreads, AModalLoopInAHandlerServicesACrossThreadSend) {
    UseHeadless();
    Recorder w;
    bool ended = false;
    std::atomic<LResult> reply{-1};
    std::thread worker;
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 10, 10), WS_POPUP);
    w.handler = [&](const MessageArgs& a, LResult& r) {
        if (a.message == WM_USER) {
            worker =
                std::thread([&, hwnd = a.hwnd] { reply = SendMessage(hwnd, WM_USER + 1, 0, 0); });
            MessageLoop modal;
            modal.RunUntil([&] { return ended; });
            r = 1;
            return true;
        }
        if (a.message == WM_USER + 1) {
            ended = true;
            r = 77;
            return true;
        }
        return false;
    };
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 1);
    worker.join();
    EXPECT_EQ(reply, 77);
}

TEST(UiQueueThreads, SendsToAWindowDestroyedMeanwhileOrToAnEndedThreadReturnZeroAtOnce) {
    UseHeadless();
    // The window goes while the send waits for the thread to take it.
    {
        Recorder w;
        HWnd h = w.MakeTop(Rect::FromSize(0, 0, 10, 10), WS_POPUP);
        std::atomic<bool> sending{false};
        std::atomic<LResult> reply{-1};
        std::thread s([&] {
            sending = true;
            reply = SendMessage(h, WM_USER, 0, 0);
        });
        ASSERT_TRUE(WaitUntil([&] { return sending.load(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        DestroyWindow(h);
        EXPECT_TRUE(WaitUntil([&] { return reply.load() != -1; }, 5000));
        s.join();
        EXPECT_EQ(reply, 0);
        EXPECT_EQ(w.Count(WM_USER), 0);
    }
    // The window's thread ends with the send waiting for it.
    {
        std::atomic<uint64_t> handle{0};
        std::atomic<bool> end{false};
        std::unique_ptr<Recorder> w;  // outlives its thread, which leaves its window behind
        std::thread t([&] {
            w = std::make_unique<Recorder>();
            HWnd h = w->MakeTop(Rect::FromSize(0, 0, 10, 10), WS_POPUP);
            handle = h.value;
            while (!end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        ASSERT_TRUE(WaitUntil([&] { return handle.load() != 0; }));
        HWnd h{handle.load()};
        std::atomic<LResult> reply{-1};
        std::atomic<bool> sending{false};
        std::thread s([&] {
            sending = true;
            reply = SendMessage(h, WM_USER, 0, 0);
        });
        ASSERT_TRUE(WaitUntil([&] { return sending.load(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        end = true;
        t.join();
        EXPECT_TRUE(WaitUntil([&] { return reply.load() != -1; }, 5000));
        s.join();
        EXPECT_EQ(reply, 0);
        EXPECT_FALSE(IsWindow(h));
        EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
        EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
        EXPECT_EQ(w->Count(WM_USER), 0);
    }
}

TEST(UiQueueThreads, ASendThatTimesOutLeavesNothingBehind) {
    UseHeadless();
    std::atomic<uint64_t> handle{0};
    std::atomic<bool> pump{false}, stop{false};
    std::atomic<int> plain{0}, slow{0}, later{0};
    std::thread t([&] {
        Recorder w;
        w.handler = [&](const MessageArgs& a, LResult& r) {
            if (a.message == WM_USER) ++plain;
            if (a.message == WM_USER + 1) {
                ++slow;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            if (a.message == WM_USER + 2) ++later;
            r = 5;
            return a.message >= WM_USER;
        };
        HWnd h = w.MakeTop(Rect::FromSize(0, 0, 10, 10), WS_POPUP);
        handle = h.value;
        while (!pump) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        MessageLoop loop;
        loop.RunUntil([&] { return stop.load(); });
        DestroyWindow(h);
    });
    ASSERT_TRUE(WaitUntil([&] { return handle.load() != 0; }));
    HWnd h{handle.load()};
    // Nobody takes it in time: it is withdrawn.
    LResult r = -1;
    auto start = Clock::now();
    EXPECT_FALSE(SendMessageTimeout(h, WM_USER, 0, 0, SMTO_NORMAL, 50, &r));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    // Message times come from the kernel's coarse clock, so the wait may end up to one of its
    // ticks before 50 ms of the precise clock have passed.
    timespec tick{};
    clock_getres(CLOCK_MONOTONIC_COARSE, &tick);
    EXPECT_GE(Clock::now() - start,
              std::chrono::milliseconds(50) - std::chrono::nanoseconds(tick.tv_nsec) -
                  std::chrono::seconds(tick.tv_sec));
    EXPECT_EQ(r, 0);
    pump = true;
    // Taken, but the handler outlasts the wait: its answer is not written into the gone send.
    EXPECT_FALSE(SendMessageTimeout(h, WM_USER + 1, 0, 0, SMTO_NORMAL, 50, &r));
    EXPECT_TRUE(WaitUntil([&] { return slow.load() == 1; }));
    EXPECT_TRUE(SendMessageTimeout(h, WM_USER + 2, 0, 0, SMTO_BLOCK, 5000, &r));
    EXPECT_EQ(r, 5);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(plain, 0);
    stop = true;
    PostMessage(h, WM_NULL, 0, 0);
    t.join();
}

TEST(UiQueueThreads, WaitingForSessionsToEndServicesTheSendsTheyAreBlockedIn) {
    UseHeadless();
    std::atomic<bool> running{true}, ended{false};
    std::atomic<int> requests{0}, sendsStarted{0};
    bool stuckWhileSleeping = false, waitedToTheEnd = false;
    Recorder frame;
    HWnd f = frame.MakeTop(Rect::FromSize(0, 0, 100, 100), WS_POPUP);
    frame.handler = [&](const MessageArgs& a, LResult& r) {
        if (a.message == kSocketRequest) {
            ++requests;
            r = 0;
            return true;
        }
        if (a.message == WM_CLOSE) {
            // Stopping the socket service: the sessions are to end, and the frame waits for
            // them. A wait that only sleeps never sees them end: the session is blocked in its
            // send to this very thread.
            running = false;
            const uint64_t until = GetTickCount64() + 200;
            while (!ended && GetTickCount64() < until) Sleep(1);
            stuckWhileSleeping = !ended;
            waitedToTheEnd = WaitServicingSends([&] { return ended.load(); }, 10000);
            return true;
        }
        return false;
    };
    std::thread session([&] {
        while (running) {
            ++sendsStarted;
            SendMessage(f, kSocketRequest, 0, 0);
        }
        ended = true;
    });
    MessageLoop loop;
    loop.RunUntil([&] { return requests >= 3; });
    // The frame handles nothing more until it closes; the session is blocked in its next send.
    ASSERT_TRUE(WaitUntil([&] { return sendsStarted.load() > requests.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SendMessage(f, WM_CLOSE, 0, 0);
    session.join();
    EXPECT_TRUE(stuckWhileSleeping);
    EXPECT_TRUE(waitedToTheEnd);
    EXPECT_TRUE(ended);
    EXPECT_GE(requests, 4);
}

TEST(UiQueueThreads, AWorkersWindowIsItsOwnAndPollingItsQueueServicesSendsToIt) {
    UseHeadless();
    // A progress window on a thread of its own that looks at its queue every few milliseconds.
    std::atomic<uint64_t> handle{0};
    std::atomic<bool> running{true};
    std::atomic<int> polls{0};
    std::thread worker([&] {
        Recorder w;
        HWnd h = w.MakeTop(Rect::FromSize(0, 0, 200, 40), WS_POPUP);
        ShowWindow(h, SW_SHOWNOACTIVATE);
        handle = h.value;
        while (running) {
            Sleep(5);
            ++polls;  // a look at the queue begins: a send can only complete inside one
            Msg m;
            while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE)) {
                TranslateMessage(m);
                DispatchMessage(m);
            }
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return handle.load() != 0; }));
    HWnd h{handle.load()};
    // Its thread alone destroys it and runs its timers.
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetTimer(h, 1, 500), 0u);
    EXPECT_FALSE(SetCapture(h));
    // A send completes at the worker's next look at its queue.
    EXPECT_TRUE(SetWindowText(h, u"Generating page 3"));
    EXPECT_EQ(GetWindowText(h), u"Generating page 3");
    EXPECT_GT(polls.load(), 0);
    EXPECT_NE(GetWindowThreadId(h), GetCurrentThreadId());
    running = false;
    worker.join();
    EXPECT_FALSE(IsWindow(h));
}

std::atomic<int> gLivingTexts{0};
struct RequestText : MessagePayload {
    explicit RequestText(std::u16string t) : text(std::move(t)) { ++gLivingTexts; }
    ~RequestText() override { --gLivingTexts; }
    std::u16string text;
};

std::u16string UpdateRequest(int n) {
    std::u16string s = u"{\"type\":\"update\",\"n\":";
    for (char c : std::to_string(n)) s.push_back(static_cast<char16_t>(c));
    return s + u"}";
}

TEST(UiQueueThreads, APostedRequestCarriesItsOwnCopyOfTheText) {
    UseHeadless();
    Recorder frame;
    int received = 0, wrong = 0;
    frame.handler = [&](const MessageArgs& a, LResult&) {
        if (a.message != kSocketRequest) return false;
        const auto* request = PayloadFromParam<RequestText>(a.lParam);
        if (static_cast<int>(a.wParam) != received || request->text != UpdateRequest(received))
            ++wrong;
        ++received;
        return true;
    };
    HWnd f = frame.MakeTop(Rect::FromSize(0, 0, 100, 100), WS_POPUP);
    gLivingTexts = 0;
    std::thread session([&] {
        std::u16string latest;  // the session's message text, overwritten by every message
        for (int n = 0; n < 200; ++n) {
            latest = UpdateRequest(n);
            PostMessage(f, kSocketRequest, static_cast<WParam>(n),
                        std::make_unique<RequestText>(latest));
            latest = u"the next message";
        }
    });
    MessageLoop loop;
    loop.RunUntil([&] { return received == 200; });
    session.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(gLivingTexts, 0);

    // What a thread's queue still holds when the thread ends is freed with it.
    std::atomic<uint64_t> handle{0};
    std::atomic<bool> end{false};
    std::thread t([&] {
        Recorder w;
        HWnd h = w.MakeTop(Rect::FromSize(0, 0, 10, 10), WS_POPUP);
        handle = h.value;
        while (!end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(WaitUntil([&] { return handle.load() != 0; }));
    for (int n = 0; n < 10; ++n)
        EXPECT_TRUE(
            PostMessage(HWnd{handle.load()}, WM_USER, 0, std::make_unique<RequestText>(u"x")));
    EXPECT_EQ(gLivingTexts, 10);
    end = true;
    t.join();
    EXPECT_EQ(gLivingTexts, 0);
}

TEST(UiQueueThreads, AClassIsRegisteredOnceWhenThreadsRace) {
    const std::u16string name = UniqueClassName("VxRaceClass");
    std::atomic<bool> go{false};
    std::atomic<int> atoms{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            while (!go) std::this_thread::yield();
            WindowClass c;
            c.name = name;
            if (RegisterClass(c)) ++atoms;
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(atoms, 1);
    EXPECT_TRUE(GetClassInfo(name, nullptr));
}

}  // namespace ui_threads_test
