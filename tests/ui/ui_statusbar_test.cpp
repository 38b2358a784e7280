// The status bar: its place at the parent's bottom, parts and their texts, the grip, and the
// simple mode that keeps the parts' texts.
#include <gtest/gtest.h>

#include <string>

#include "ui/controls/statusbar.h"
#include "ui/core/metrics.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_statusbar_test {

using namespace uitest;

// A status bar on `frame` as the frames make theirs.
HWnd MakeStatusBar(HWnd frame, uint32_t style, const char16_t* text) {
    EXPECT_TRUE(RegisterStatusBarClass());
    CreateParams p;
    p.className = STATUSCLASSNAME;
    p.text = text;
    p.style = WS_CHILD | WS_VISIBLE | style;
    p.parent = frame;
    p.id = 59393;
    p.Place(Rect{0, 0, 10, 10});
    return CreateWindowEx(p);
}

std::u16string PartText(HWnd bar, uint32_t part) {
    char16_t buffer[100] = {};
    SendMessage(bar, SB_GETTEXTW, part, reinterpret_cast<LParam>(buffer));
    return buffer;
}

TEST(UiStatusBar, PartsTextsAndTheGripFollowTheParent) {
    TestDesktop desktop;
    Recorder frame;
    ASSERT_TRUE(frame.MakeTop(Rect{100, 100, 700, 500}));
    const HWnd bar = MakeStatusBar(frame.hwnd(), SBARS_SIZEGRIP, u"");
    ASSERT_TRUE(bar);
    desktop.PumpUntilIdle();
    Rect r;
    GetWindowRect(bar, &r);
    const int32_t h = r.Height();
    EXPECT_GE(h, 22);
    EXPECT_EQ(r, (Rect{100, 500 - h, 700, 500}));  // along the bottom, as wide as the frame

    const int32_t edges[] = {200, 400, -1};
    EXPECT_EQ(SendMessage(bar, SB_SETPARTS, 3, reinterpret_cast<LParam>(edges)), 1);
    EXPECT_EQ(SendMessage(bar, SB_GETPARTS, 0, 0), 3);
    EXPECT_EQ(SendMessage(bar, SB_SETTEXTW, 1, reinterpret_cast<LParam>(u"Ready")), 1);
    EXPECT_EQ(SendMessage(bar, SB_SETTEXTW, 2 | SBT_NOBORDERS, reinterpret_cast<LParam>(u"\tPage 1 of 3")), 1);
    EXPECT_EQ(SendMessage(bar, SB_GETTEXTLENGTHW, 1, 0), 5);
    EXPECT_EQ(SendMessage(bar, SB_GETTEXTLENGTHW, 2, 0), MakeLParam(12, SBT_NOBORDERS));
    EXPECT_EQ(PartText(bar, 1), u"Ready");
    Rect part;
    ASSERT_EQ(SendMessage(bar, SB_GETRECT, 0, reinterpret_cast<LParam>(&part)), 1);
    EXPECT_EQ(part.left, 0);
    EXPECT_EQ(part.right, 200);
    ASSERT_EQ(SendMessage(bar, SB_GETRECT, 2, reinterpret_cast<LParam>(&part)), 1);
    EXPECT_EQ(part.right, 600 - kStatusGripSize);  // the last part ends at the grip
    // Wrong parts change nothing.
    EXPECT_EQ(SendMessage(bar, SB_SETPARTS, 0, reinterpret_cast<LParam>(edges)), 0);
    EXPECT_EQ(SendMessage(bar, SB_SETPARTS, 300, reinterpret_cast<LParam>(edges)), 0);
    EXPECT_EQ(SendMessage(bar, SB_SETTEXTW, 5, reinterpret_cast<LParam>(u"x")), 0);
    EXPECT_EQ(SendMessage(bar, SB_GETRECT, 3, reinterpret_cast<LParam>(&part)), 0);
    EXPECT_EQ(SendMessage(bar, SB_GETPARTS, 0, 0), 3);
    desktop.PumpUntilIdle();

    // Painted: the sunken border at the first part's right edge, text in part 1, none drawn
    // around part 2 (no borders), the grip's lines in the corner.
    const uint32_t face = SysRgb(COLOR_BTNFACE);
    EXPECT_GT(desktop.PixelsNotOfColour(bar, Rect{199, 4, 200, h - 2}, face), 0);
    EXPECT_GT(desktop.PixelsNotOfColour(bar, Rect{210, 4, 300, h - 2}, face), 10);
    ASSERT_EQ(SendMessage(bar, SB_GETRECT, 2, reinterpret_cast<LParam>(&part)), 1);
    EXPECT_EQ(desktop.PixelsNotOfColour(bar, Rect{part.right - 1, 4, part.right, h - 4}, face), 0);
    const Rect grip{600 - kStatusGripSize, h - kStatusGripSize, 600, h};
    EXPECT_GT(desktop.PixelsNotOfColour(bar, grip, face), 10);
    EXPECT_EQ(SendMessage(bar, WM_NCHITTEST, 0, MakeLParam(695, 497)), 17);  // HTBOTTOMRIGHT

    // The frame's new size reaches the bar through the frame's WM_SIZE.
    frame.handler = [bar](const MessageArgs& a, LResult&) {
        if (a.message == WM_SIZE) SendMessage(bar, WM_SIZE, a.wParam, a.lParam);
        return false;
    };
    MoveWindow(frame.hwnd(), 100, 100, 500, 300, true);
    desktop.PumpUntilIdle();
    GetWindowRect(bar, &r);
    EXPECT_EQ(r, (Rect{100, 400 - h, 600, 400}));
    // A maximized frame's bar has no grip.
    ShowWindow(frame.hwnd(), SW_SHOWMAXIMIZED);
    desktop.PumpUntilIdle();
    GetClientRect(bar, &r);
    EXPECT_EQ(desktop.PixelsNotOfColour(bar, Rect{r.right - 6, r.bottom - 6, r.right, r.bottom}, face), 0);
}

TEST(UiStatusBar, TheSimpleModeShowsOneTextAndGivesThePartsBack) {
    TestDesktop desktop;
    Recorder frame;
    ASSERT_TRUE(frame.MakeTop(Rect{100, 100, 700, 500}));
    const HWnd bar = MakeStatusBar(frame.hwnd(), 0, u"Ready");
    ASSERT_TRUE(bar);
    EXPECT_EQ(PartText(bar, 0), u"Ready");  // the window text is the first part's
    const int32_t edges[] = {300, -1};
    SendMessage(bar, SB_SETPARTS, 2, reinterpret_cast<LParam>(edges));
    SendMessage(bar, SB_SETTEXTW, 1, reinterpret_cast<LParam>(u"100%"));
    desktop.PumpUntilIdle();
    Rect c;
    GetClientRect(bar, &c);
    const uint32_t face = SysRgb(COLOR_BTNFACE);
    const Rect border{299, 4, 300, c.bottom - 2};
    ASSERT_GT(desktop.PixelsNotOfColour(bar, border, face), 0);

    SendMessage(bar, SB_SIMPLE, 1, 0);
    SendMessage(bar, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LParam>(u"Saves the report"));
    EXPECT_EQ(SendMessage(bar, SB_ISSIMPLE, 0, 0), 1);
    desktop.PumpUntilIdle();
    EXPECT_EQ(desktop.PixelsNotOfColour(bar, border, face), 0);  // no parts while simple
    EXPECT_GT(desktop.PixelsNotOfColour(bar, Rect{4, 4, 120, c.bottom - 2}, face), 10);
    EXPECT_EQ(desktop.PixelsNotOfColour(bar, Rect{320, 4, 600, c.bottom - 2}, face), 0);
    // Texts set meanwhile are kept for when the parts come back.
    SendMessage(bar, SB_SETTEXTW, 1, reinterpret_cast<LParam>(u"150%"));
    SendMessage(bar, SB_SIMPLE, 0, 0);
    desktop.PumpUntilIdle();
    EXPECT_EQ(SendMessage(bar, SB_ISSIMPLE, 0, 0), 0);
    EXPECT_EQ(PartText(bar, 0), u"Ready");
    EXPECT_EQ(PartText(bar, 1), u"150%");
    EXPECT_EQ(PartText(bar, SB_SIMPLEID), u"Saves the report");
    EXPECT_GT(desktop.PixelsNotOfColour(bar, border, face), 0);
    EXPECT_GT(desktop.PixelsNotOfColour(bar, Rect{310, 4, 400, c.bottom - 2}, face), 10);
}

}  // namespace ui_statusbar_test
