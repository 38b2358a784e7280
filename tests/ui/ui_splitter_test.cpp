// Splitter windows: the viewer's first placement, dragging with full windows or a ghost bar,
// proportional and right-aligned resizing, the non-interactive bit, the single-pane mode, own bar
// painting and the designer's collapse button holding the capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/controls/splitter.h"
#include "ui/core/metrics.h"
#include "ui/gdi/raster.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_splitter_test {

using namespace uitest;

// A frame with a splitter over its client area and two white panes.
struct Fixture {
    Recorder frame;
    Recorder first, second;
    HWnd Make(SplitterWindow& splitter, const char16_t* cls, int32_t width, int32_t height = 400) {
        frame.MakeTop(Rect{100, 100, 100 + width, 100 + height}, WS_POPUP | WS_VISIBLE);
        const HWnd s = splitter.Create(frame.hwnd(), Rect{0, 0, width, height}, cls);
        first.MakeChild(s, Rect{0, 0, 10, 10});
        second.MakeChild(s, Rect{0, 0, 10, 10});
        splitter.SetPanes(first.hwnd(), second.hwnd());
        return s;
    }
};

Rect WindowRectIn(HWnd hwnd, HWnd parent) {
    Rect r;
    GetWindowRect(hwnd, &r);
    Point o{0, 0};
    ClientToScreen(parent, &o);
    return r.Offset(-o.x, -o.y);
}

TEST(UiSplitter, TheViewersBarIsPlacedOnceAtTwentyPercentOfTheWidthAtMost300) {
    TestDesktop desktop;
    struct Case {
        std::vector<int32_t> widths;  // the splitter's widths one after the other
        std::vector<int32_t> positions;
    };
    const Case cases[] = {
        {{1000}, {200}},
        {{2000}, {300}},             // at most 300 pixels
        {{40, 600}, {-1, 120}},      // not while the area is 50 pixels or less
        {{1000, 500}, {200, 100}},   // afterwards the bar keeps its relative place
        {{600, 1200, 600}, {120, 240, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.widths.front()));
        SplitterWindow splitter(true);
        Fixture f;
        const HWnd s = f.Make(splitter, u"VX_SplitterWindow", c.widths.front());
        ASSERT_TRUE(s);
        splitter.SetInitialPosition(20, 300);
        for (size_t i = 0; i < c.widths.size(); ++i) {
            MoveWindow(s, 0, 0, c.widths[i], 400, true);
            desktop.PumpUntilIdle();
            EXPECT_EQ(splitter.GetSplitterPos(), c.positions[i]);
        }
        // Asked again, it is not placed again.
        const int32_t pos = splitter.GetSplitterPos();
        splitter.SetInitialPosition(50, 1000);
        EXPECT_EQ(splitter.GetSplitterPos(), pos);
        if (pos >= 0) {
            EXPECT_EQ(WindowRectIn(f.first.hwnd(), s), (Rect{0, 0, pos, 400}));
            EXPECT_EQ(WindowRectIn(f.second.hwnd(), s).left, pos + splitter.barWidth());
        }
        EXPECT_EQ(GetClassName(s), u"VX_SplitterWindow");
    }
}

TEST(UiSplitter, DraggingFollowsTheFullDragSettingWithAGhostBarWhenItIsOff) {
    TestDesktop desktop;
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "ghost");
        SetSystemParameter(SPI_SETDRAGFULLWINDOWS, full ? 1 : 0, false);
        SplitterWindow splitter(true);
        Fixture f;
        const HWnd s = f.Make(splitter, u"VXDesSplitter", 800);
        splitter.SetBarWidth(6);
        splitter.SetSplitterPos(560);
        desktop.PumpUntilIdle();
        EXPECT_EQ(splitter.fullDrag(), full);
        desktop.MoveMouse(s, Point{562, 100});
        EXPECT_EQ(desktop.Cursor(), IDC_SIZEWE);
        desktop.Press();
        desktop.MoveMouse(s, Point{462, 100});
        if (full) {
            EXPECT_EQ(splitter.GetSplitterPos(), 460);
            EXPECT_EQ(WindowRectIn(f.first.hwnd(), s).right, 460);
        } else {
            // The panes stay; the ghost bar is the inverse of the white pane beneath it.
            EXPECT_EQ(splitter.GetSplitterPos(), 560);
            EXPECT_EQ(WindowRectIn(f.first.hwnd(), s).right, 560);
            EXPECT_EQ(desktop.Pixel(f.first.hwnd(), Point{462, 200}), 0x000000);
            EXPECT_EQ(desktop.Pixel(f.first.hwnd(), Point{470, 200}), 0xFFFFFF);
        }
        desktop.Release();
        EXPECT_EQ(splitter.GetSplitterPos(), 460);
        EXPECT_EQ(WindowRectIn(f.first.hwnd(), s).right, 460);
        EXPECT_EQ(WindowRectIn(f.second.hwnd(), s).left, 466);
        desktop.PumpUntilIdle();
        EXPECT_EQ(desktop.Pixel(f.first.hwnd(), Point{455, 200}), 0xFFFFFF);  // no ghost left
        EXPECT_FALSE(GetCapture());
        // Esc during a drag puts the bar back.
        desktop.MoveMouse(s, Point{462, 100});
        desktop.Press();
        desktop.MoveMouse(s, Point{300, 100});
        desktop.Key(VK_ESCAPE);
        desktop.Release();
        EXPECT_EQ(splitter.GetSplitterPos(), full ? 298 : 460);
        EXPECT_FALSE(splitter.dragging());
        desktop.PumpUntilIdle();
    }
    // The setting's change reaches a splitter that exists (its container passes it on).
    SplitterWindow splitter(true);
    Fixture f;
    const HWnd s = f.Make(splitter, u"VXDesSplitter", 800);
    f.frame.handler = [s](const MessageArgs& a, LResult&) {
        if (a.message == WM_SETTINGCHANGE) SendMessage(s, a.message, a.wParam, a.lParam);
        return false;
    };
    SetSystemParameter(SPI_SETDRAGFULLWINDOWS, 0, true);
    desktop.PumpUntilIdle();
    EXPECT_FALSE(splitter.fullDrag());
    SetSystemParameter(SPI_SETDRAGFULLWINDOWS, 1, true);
    desktop.PumpUntilIdle();
    EXPECT_TRUE(splitter.fullDrag());
}

TEST(UiSplitter, ResizingNonInteractiveAndSinglePaneModes) {
    TestDesktop desktop;
    struct Case {
        uint32_t style;
        int32_t to;        // the splitter's new width (from 1000)
        int32_t expected;  // the bar's position then (from 300)
    };
    const Case cases[] = {
        {SPLIT_PROPORTIONAL, 500, 150},
        {SPLIT_PROPORTIONAL, 1500, 450},
        {SPLIT_RIGHTALIGNED, 800, 100},
        {0, 800, 300},
        {0, 200, 196},  // kept inside, the bar whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + " to " + std::to_string(c.to));
        SplitterWindow splitter(true);
        Fixture f;
        const HWnd s = f.Make(splitter, u"VXDesSplitter", 1000);
        splitter.SetSplitterExtendedStyle(c.style);
        splitter.SetSplitterPos(300);
        MoveWindow(s, 0, 0, c.to, 400, true);
        desktop.PumpUntilIdle();
        EXPECT_EQ(splitter.GetSplitterPos(), c.expected);
        EXPECT_EQ(WindowRectIn(f.second.hwnd(), s).right, c.to);
    }
    // A horizontal splitter's bar runs across; the non-interactive bit keeps the mouse out.
    SplitterWindow splitter(false);
    Fixture f;
    const HWnd s = f.Make(splitter, u"VX_SplitterWindow", 600, 600);
    splitter.SetSplitterPos(200);
    EXPECT_EQ(splitter.GetSplitterBarRect(), (Rect{0, 200, 600, 204}));
    splitter.SetSplitterExtendedStyle(SPLIT_NONINTERACTIVE, SPLIT_NONINTERACTIVE);
    desktop.MoveMouse(s, Point{300, 201});
    desktop.Press();
    desktop.MoveMouse(s, Point{300, 350});
    desktop.Release();
    EXPECT_EQ(splitter.GetSplitterPos(), 200);
    splitter.SetSplitterExtendedStyle(0, SPLIT_NONINTERACTIVE);
    desktop.MoveMouse(s, Point{300, 201});
    desktop.Press();
    desktop.MoveMouse(s, Point{300, 350});
    desktop.Release();
    EXPECT_EQ(splitter.GetSplitterPos(), 349);
    // One pane over the whole window, the other hidden; and back.
    EXPECT_TRUE(splitter.SetSinglePaneMode(SPLIT_PANE_BOTTOM));
    EXPECT_EQ(WindowRectIn(f.second.hwnd(), s), (Rect{0, 0, 600, 600}));
    EXPECT_FALSE(IsWindowVisible(f.first.hwnd()));
    EXPECT_TRUE(splitter.GetSplitterBarRect().IsEmpty());
    EXPECT_FALSE(splitter.SetSinglePaneMode(5));
    EXPECT_TRUE(splitter.SetSinglePaneMode(SPLIT_PANE_NONE));
    EXPECT_TRUE(IsWindowVisible(f.first.hwnd()));
    EXPECT_EQ(WindowRectIn(f.first.hwnd(), s), (Rect{0, 0, 600, 349}));
    // What a pane tells its parent reaches the frame, the answer coming back.
    f.frame.handler = [](const MessageArgs& a, LResult& r) {
        r = a.message == WM_NOTIFY ? 77 : 0;
        return a.message == WM_NOTIFY || a.message == WM_COMMAND;
    };
    EXPECT_EQ(SendMessage(s, WM_NOTIFY, 5, 0), 77);
    SendMessage(s, WM_COMMAND, MakeWParam(5, 0), static_cast<LParam>(f.first.hwnd().value));
    EXPECT_EQ(f.frame.Only({WM_NOTIFY}).size(), 1u);
    ASSERT_EQ(f.frame.Only({WM_COMMAND}).size(), 1u);
    EXPECT_EQ(f.frame.Only({WM_COMMAND})[0].wParam, MakeWParam(5, 0));
}

// A splitter that paints its bar itself.
class RedBarSplitter : public SplitterWindow {
public:
    RedBarSplitter() : SplitterWindow(true) {}

protected:
    void DrawSplitterBar(HDc hdc, const Rect& bar) override {
        const HBrush red = CreateSolidBrush(0x0000FF);
        FillRect(hdc, bar, red);
        DeleteObject(red);
    }
};

TEST(UiSplitter, TheCollapseButtonHoldsTheCaptureFoldsThePaneAndBringsItBack) {
    TestDesktop desktop;
    RedBarSplitter splitter;
    Fixture f;
    const HWnd s = f.Make(splitter, u"VXDesSplitter", 1000, 400);
    splitter.SetBarWidth(6);
    splitter.SetSplitterPos(700);
    splitter.SetCollapseButton(true, SPLIT_PANE_RIGHT);
    desktop.PumpUntilIdle();
    EXPECT_EQ(splitter.GetCollapseButtonRect(), (Rect{700, 175, 706, 225}));
    // The bar's own painting shows outside the button, the button inside it.
    EXPECT_EQ(desktop.Pixel(s, Point{702, 50}), 0xFF0000);
    EXPECT_NE(desktop.Pixel(s, Point{702, 180}), 0xFF0000);

    desktop.MoveMouse(s, Point{703, 200});
    EXPECT_TRUE(splitter.collapseHot());
    EXPECT_EQ(GetCapture(), s);
    EXPECT_EQ(desktop.Cursor(), IDC_ARROW);
    desktop.MoveMouse(s, Point{703, 100});  // off the button, still on the bar
    EXPECT_FALSE(splitter.collapseHot());
    EXPECT_FALSE(GetCapture());
    // A press on the button starts no drag; its release folds the side pane away.
    desktop.MoveMouse(s, Point{703, 200});
    desktop.Press();
    desktop.MoveMouse(s, Point{704, 201});
    EXPECT_FALSE(splitter.dragging());
    desktop.Release();
    EXPECT_EQ(splitter.GetSplitterPos(), 994);
    EXPECT_EQ(WindowRectIn(f.second.hwnd(), s).Width(), 0);
    // The next click brings it back where it was.
    desktop.MoveMouse(s, Point{400, 200});
    desktop.Click(s, Point{996, 200});
    EXPECT_EQ(splitter.GetSplitterPos(), 700);
    // Released off the button: nothing.
    desktop.MoveMouse(s, Point{703, 200});
    desktop.Press();
    desktop.MoveMouse(s, Point{703, 300});
    desktop.Release();
    EXPECT_EQ(splitter.GetSplitterPos(), 700);
    // Folded, then the window narrowed so that the remembered place lies within 40 pixels of
    // the edge: it opens at two thirds.
    splitter.SetSplitterPos(950);
    desktop.MoveMouse(s, Point{400, 200});
    desktop.Click(s, Point{952, 200});
    EXPECT_EQ(splitter.GetSplitterPos(), 994);
    MoveWindow(s, 0, 0, 980, 400, true);
    desktop.PumpUntilIdle();
    const int32_t folded = splitter.GetSplitterPos();
    EXPECT_GT(folded, 940);
    desktop.MoveMouse(s, Point{400, 200});
    desktop.Click(s, Point{folded + 2, 200});
    EXPECT_EQ(splitter.GetSplitterPos(), 980 * 2 / 3);
}

}  // namespace ui_splitter_test
