// The tooltip control: tips of tool windows and of tools by command id after the delays on the
// virtual clock, texts asked for by TTN_GETDISPINFOW and copied at once, tracking tips at their
// position, refused records, and two owners on two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ui/controls/tooltip.h"
#include "ui/core/metrics.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_tooltip_test {

using namespace uitest;

// An owner that answers TTN_GETDISPINFOW with `texts` by the tool's id (into the request's
// buffer, or by pointing at its own text when `point`), and remembers the ids asked for.
struct Owner {
    Recorder window;
    std::vector<std::pair<uintptr_t, std::u16string>> texts;
    bool point = false;
    std::vector<uintptr_t> asked;
    std::u16string pointed;
    Owner() {
        window.handler = [this](const MessageArgs& a, LResult& r) {
            if (a.message != WM_NOTIFY) return false;
            auto* hdr = reinterpret_cast<NmHdr*>(a.lParam);
            if (hdr->code != TTN_GETDISPINFOW) return false;
            auto* info = reinterpret_cast<NmTtDispInfo*>(a.lParam);
            asked.push_back(hdr->idFrom);
            for (const auto& [id, text] : texts)
                if (id == hdr->idFrom) {
                    if (point) {
                        pointed = text;
                        info->text = pointed.c_str();
                    } else {
                        CopyTextToBuffer(text, info->buffer, 80);
                    }
                }
            r = 0;
            return true;
        };
    }
};

HWnd MakeToolTip(HWnd owner) {
    EXPECT_TRUE(RegisterToolTipClass());
    CreateParams p;
    p.className = TOOLTIPS_CLASS;
    p.parent = owner;
    return CreateWindowEx(p);
}

std::u16string TipText(HWnd tip, HWnd hwnd, uintptr_t id) {
    char16_t buffer[200] = {};
    ToolInfo ti;
    ti.hwnd = hwnd;
    ti.id = id;
    ti.text = buffer;
    SendMessage(tip, TTM_GETTEXTW, 200, reinterpret_cast<LParam>(&ti));
    return buffer;
}

TEST(UiToolTip, ARestingMouseShowsAToolWindowsTipAfterTheDelaysOnTheClock) {
    TestDesktop desktop;
    Owner owner;
    ASSERT_TRUE(owner.window.MakeTop(Rect{100, 100, 600, 400}));
    Recorder toolA, toolB;
    ASSERT_TRUE(toolA.MakeChild(owner.window.hwnd(), Rect{10, 10, 110, 40}));
    ASSERT_TRUE(toolB.MakeChild(owner.window.hwnd(), Rect{120, 10, 220, 40}));
    owner.texts = {{toolA.hwnd().AsParam(), u"Export the report"},
                   {toolB.hwnd().AsParam(), u"Print"}};
    const HWnd tip = MakeToolTip(owner.window.hwnd());
    ASSERT_TRUE(tip);
    for (HWnd tool : {toolA.hwnd(), toolB.hwnd()}) {
        ToolInfo ti;
        ti.flags = TTF_IDISHWND | TTF_SUBCLASS;
        ti.hwnd = owner.window.hwnd();
        ti.id = tool.AsParam();
        ti.text = LPSTR_TEXTCALLBACKW;
        ASSERT_EQ(SendMessage(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LParam>(&ti)), 1);
    }
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessage(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 500);
    EXPECT_EQ(SendMessage(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 5000);
    EXPECT_EQ(SendMessage(tip, TTM_GETDELAYTIME, TTDT_RESHOW, 0), 100);

    desktop.MoveMouse(toolA.hwnd(), Point{20, 10});
    desktop.Advance(499);
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_TRUE(owner.asked.empty());
    desktop.Advance(1);
    ASSERT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(owner.asked, std::vector<uintptr_t>{toolA.hwnd().AsParam()});
    EXPECT_EQ(TipText(tip, owner.window.hwnd(), toolA.hwnd().AsParam()), u"Export the report");
    Rect r;
    GetWindowRect(tip, &r);
    EXPECT_EQ(r.left, 130);  // at the pointer, below it
    EXPECT_GT(r.top, 120);
    // The tool's own procedure still gets its mouse.
    EXPECT_GT(toolA.Count(WM_MOUSEMOVE), 0);
    // Painted on the info colour, with its text.
    const uint32_t bkRgb = SysRgb(COLOR_INFOBK);
    Rect client;
    GetClientRect(tip, &client);
    EXPECT_EQ(desktop.Pixel(tip, Point{1, 1}), bkRgb);
    EXPECT_GT(desktop.PixelsNotOfColour(tip, client, bkRgb), 20);

    // Onto the other tool while the tip shows: the other text after the reshow delay.
    desktop.MoveMouse(toolB.hwnd(), Point{20, 10});
    EXPECT_FALSE(IsWindowVisible(tip));
    desktop.Advance(100);
    ASSERT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ(TipText(tip, owner.window.hwnd(), toolB.hwnd().AsParam()), u"Print");
    // The auto-pop time puts it away; resting on, it does not come back.
    desktop.Advance(4999);
    EXPECT_TRUE(IsWindowVisible(tip));
    desktop.Advance(1);
    EXPECT_FALSE(IsWindowVisible(tip));
    desktop.Advance(2000);
    EXPECT_FALSE(IsWindowVisible(tip));
    // A press puts it away as well.
    desktop.MoveMouse(toolA.hwnd(), Point{30, 10});
    desktop.Advance(500);
    ASSERT_TRUE(IsWindowVisible(tip));
    desktop.Press();
    desktop.Release();
    EXPECT_FALSE(IsWindowVisible(tip));
    // Off the tools, and switched off: nothing.
    desktop.MoveMouse(owner.window.hwnd(), Point{300, 200});
    desktop.Advance(1000);
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessage(tip, TTM_ACTIVATE, 0, 0);
    desktop.MoveMouse(toolB.hwnd(), Point{30, 10});
    desktop.Advance(1000);
    EXPECT_FALSE(IsWindowVisible(tip));
    // The tooltip destroyed first, the tools keep working.
    DestroyWindow(tip);
    desktop.MoveMouse(toolA.hwnd(), Point{40, 10});
    EXPECT_GT(toolA.Count(WM_MOUSEMOVE), 1);
}

TEST(UiToolTip, TipsByCommandIdAskTheOwnerWithTheIdAndKeepWhatTheOwnerGave) {
    TestDesktop desktop;
    Owner owner;
    ASSERT_TRUE(owner.window.MakeTop(Rect{100, 100, 600, 400}));
    const std::u16string longText(100, u'x');
    owner.texts = {{25044, u"打印"}, {25017, longText}};
    const HWnd tip = MakeToolTip(owner.window.hwnd());
    struct Button {
        uintptr_t id;
        Rect rect;
    };
    const Button buttons[] = {{25044, Rect{0, 0, 23, 22}}, {25017, Rect{23, 0, 46, 22}}};
    for (const Button& b : buttons) {
        ToolInfo ti;
        ti.flags = TTF_SUBCLASS;
        ti.hwnd = owner.window.hwnd();
        ti.id = b.id;
        ti.rect = b.rect;
        ti.text = LPSTR_TEXTCALLBACKW;
        ASSERT_EQ(SendMessage(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LParam>(&ti)), 1);
    }
    struct Case {
        Point at;
        uintptr_t id;
        bool point;
        std::u16string shown;
    };
    const Case cases[] = {
        {{10, 10}, 25044, false, u"打印"},
        {{30, 10}, 25017, false, longText.substr(0, 79)},  // the buffer holds 79 units
        {{30, 12}, 25017, true, longText},                  // a pointed-at text is taken whole
    };
    for (const Case& c : cases) {
        owner.asked.clear();
        owner.point = c.point;
        desktop.MoveMouse(owner.window.hwnd(), Point{300, 300});
        desktop.Advance(200);
        desktop.MoveMouse(owner.window.hwnd(), c.at);
        desktop.Advance(500);
        EXPECT_EQ(owner.asked, std::vector<uintptr_t>{c.id});
        EXPECT_EQ(TipText(tip, owner.window.hwnd(), c.id), c.shown);
        // The owner's text is copied at once: what it holds afterwards is not shown.
        owner.pointed.assign(u"changed");
        SendMessage(tip, WM_PAINT, 0, 0);
        EXPECT_EQ(TipText(tip, owner.window.hwnd(), c.id), c.shown);
    }
    // TTM_DELTOOLW takes one away; the other stays.
    ToolInfo gone;
    gone.hwnd = owner.window.hwnd();
    gone.id = 25044;
    SendMessage(tip, TTM_DELTOOLW, 0, reinterpret_cast<LParam>(&gone));
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    owner.asked.clear();
    desktop.MoveMouse(owner.window.hwnd(), Point{300, 300});
    desktop.MoveMouse(owner.window.hwnd(), Point{10, 10});
    desktop.Advance(1000);
    EXPECT_TRUE(owner.asked.empty());
}

TEST(UiToolTip, ATrackingTipShowsAtItsTrackPositionInsideTheWorkArea) {
    TestDesktop desktop;
    Owner owner;
    ASSERT_TRUE(owner.window.MakeTop(Rect{100, 100, 600, 400}));
    owner.texts = {{11004, u"Sales 2024: 1,250"}};
    const HWnd tip = MakeToolTip(owner.window.hwnd());
    // The record the viewer registers: 44 bytes, flags 0x121.
    ToolInfo ti;
    ti.flags = 0x121;
    ti.hwnd = owner.window.hwnd();
    ti.id = 11004;
    ti.text = LPSTR_TEXTCALLBACKW;
    ASSERT_EQ(ti.flags, TTF_IDISHWND | TTF_TRACK | TTF_TRANSPARENT);
    ti.flags = TTF_TRACK | TTF_TRANSPARENT;  // the id names no window here: a plain id
    ASSERT_EQ(SendMessage(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LParam>(&ti)), 1);
    // A resting mouse does not show a tracking tool.
    desktop.MoveMouse(owner.window.hwnd(), Point{50, 50});
    desktop.Advance(1000);
    EXPECT_FALSE(IsWindowVisible(tip));
    SendMessage(tip, TTM_TRACKPOSITION, 0, MakeLParam(400, 250));
    SendMessage(tip, TTM_TRACKACTIVATE, 1, reinterpret_cast<LParam>(&ti));
    ASSERT_TRUE(IsWindowVisible(tip));
    Rect r;
    GetWindowRect(tip, &r);
    EXPECT_EQ((Point{r.left, r.top}), (Point{400, 250}));
    EXPECT_EQ(owner.asked, std::vector<uintptr_t>{11004});
    SendMessage(tip, TTM_TRACKPOSITION, 0, MakeLParam(420, 226));
    GetWindowRect(tip, &r);
    EXPECT_EQ((Point{r.left, r.top}), (Point{420, 226}));
    // It stays for good while active: no auto-pop.
    desktop.Advance(10000);
    EXPECT_TRUE(IsWindowVisible(tip));
    // By the work area's corner it is kept inside.
    SendMessage(tip, TTM_TRACKPOSITION, 0, MakeLParam(1915, 1035));
    GetWindowRect(tip, &r);
    EXPECT_LE(r.right, 1920);
    EXPECT_LE(r.bottom, 1040);
    SendMessage(tip, TTM_TRACKACTIVATE, 0, reinterpret_cast<LParam>(&ti));
    EXPECT_FALSE(IsWindowVisible(tip));
    // A control that asks for its own tips shows them below the tool.
    EXPECT_TRUE(ShowToolTipAt(owner.window.hwnd(), tip, Rect{200, 200, 223, 222}, u"Zoom"));
    GetWindowRect(tip, &r);
    EXPECT_TRUE(IsWindowVisible(tip));
    EXPECT_EQ((Point{r.left, r.top}), (Point{200, 224}));
    EXPECT_TRUE(ShowToolTipAt(owner.window.hwnd(), tip, Rect{}, u""));
    EXPECT_FALSE(IsWindowVisible(tip));
    EXPECT_FALSE(ShowToolTipAt(owner.window.hwnd(), owner.window.hwnd(), Rect{}, u"x"));

    // Records the tooltip refuses: another size, a window that is gone, a tool given twice.
    struct Bad {
        uint32_t size;
        HWnd hwnd;
        uintptr_t id;
    };
    const Bad bad[] = {{40, owner.window.hwnd(), 7}, {kToolInfoSize, HWnd{0x12345678}, 7},
                       {kToolInfoSize, owner.window.hwnd(), 11004}};
    for (const Bad& b : bad) {
        ToolInfo x;
        x.size = b.size;
        x.hwnd = b.hwnd;
        x.id = b.id;
        x.text = u"x";
        EXPECT_EQ(SendMessage(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LParam>(&x)), 0);
    }
    EXPECT_EQ(SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
}

// Each thread's tooltip asks its owner on that thread and keeps the text it was given, while the
// other thread's owner answers the same questions at the same time.
TEST(UiToolTipThreads, TwoOwnersOnTwoThreadsEachGetTheirOwnTexts) {
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    auto run = [&](char16_t mark) {
        Owner owner;
        owner.window.MakeTop(Rect{100, 100, 300, 200}, WS_POPUP);
        const HWnd tip = MakeToolTip(owner.window.hwnd());
        ToolInfo ti;
        ti.flags = TTF_TRACK;
        ti.hwnd = owner.window.hwnd();
        ti.id = 1;
        ti.text = LPSTR_TEXTCALLBACKW;
        SendMessage(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LParam>(&ti));
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        for (int i = 0; i < 300; ++i) {
            std::u16string text(20, mark);
            text += std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
            owner.texts = {{1, text}};
            owner.point = (i % 2) != 0;
            SendMessage(tip, TTM_TRACKACTIVATE, 1, reinterpret_cast<LParam>(&ti));
            if (TipText(tip, owner.window.hwnd(), 1) != text) ++wrong;
            SendMessage(tip, TTM_TRACKACTIVATE, 0, reinterpret_cast<LParam>(&ti));
        }
        DestroyWindow(tip);
        DestroyWindow(owner.window.hwnd());
        Drain();
    };
    std::thread a(run, u'A');
    std::thread b(run, u'B');
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace ui_tooltip_test
