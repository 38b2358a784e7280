// Placing a control in its container: docking into the remaining area, following the
// container's growth by the anchor sides, centring.
#include <gtest/gtest.h>

#include "engine/model/controls/placement.h"

using namespace vexil;

namespace {

// DockControlRect changes both the control and the area, so the order of calls decides the layout.
// The left control takes 0 to 200 over the full height, the top one then starts at 200, and the
// fill gets the rest whatever its own size was.
TEST(Placement, DockedControlsShareTheArea) {
    VXRect area{0, 0, 1000, 800};
    VXRect left{0, 0, 200, 50}, top{0, 0, 100, 150}, fill{5, 5, 10, 10};
    DockControlRect(left, 1, area);
    DockControlRect(top, 2, area);
    DockControlRect(fill, 5, area);
    EXPECT_EQ(left, (VXRect{0, 0, 200, 800}));
    EXPECT_EQ(top, (VXRect{200, 0, 1000, 150}));
    EXPECT_EQ(fill, (VXRect{200, 150, 1000, 800}));  // what the first two left over
    EXPECT_EQ(area.Width(), 0);
    EXPECT_EQ(area.Height(), 0);

    // Right and bottom never reach past the area's other side; no dock changes nothing.
    VXRect small{0, 0, 100, 100};
    VXRect wide{0, 0, 300, 40}, tall{0, 0, 40, 300}, free{1, 2, 3, 4};
    DockControlRect(wide, 3, small);
    // At its own width of 300 the control would start at -200; its left edge stops at 0 instead.
    EXPECT_EQ(wide, (VXRect{0, 0, 100, 100}));
    // Docking the wide control used up the area, so it is set again for the next case.
    small = VXRect{0, 0, 100, 100};
    DockControlRect(tall, 4, small);
    EXPECT_EQ(tall, (VXRect{0, 0, 100, 100}));
    DockControlRect(free, 0, small);
    EXPECT_EQ(free, (VXRect{1, 2, 3, 4}));
}

TEST(Placement, AnchorFollowsTheContainerGrowth) {
    struct Case {
        const char* why;
        // The anchor is a sum of sides: 1 top, 2 left, 4 right, 8 bottom. The dock is a single
        // value: 0 none, 1 left, 2 top, 3 right.
        int32_t anchor, dock;
        VXRect expected;
    };
    // A control at (10, 20)-(110, 70) in a container that grew by (100, 30).
    const Case cases[] = {
        {"left and right: wider", 1 | 2 | 4, 0, {10, 20, 210, 70}},
        {"right only: moves", 2 | 4, 0, {110, 20, 210, 70}},
        {"left only: stays", 1 | 2, 0, {10, 20, 110, 70}},
        {"left and right, docked right: the left edge moves back", 1 | 4, 3, {-90, 20, 110, 70}},
        {"right only, docked left: the right edge follows", 4, 1, {10, 20, 210, 70}},
        {"right only, docked right: nothing", 4, 3, {10, 20, 110, 70}},
        {"bottom only, docked top: grows by the height increase once", 8, 2, {10, 20, 110, 100}},
        {"top and bottom: taller", 2 | 8, 0, {10, 20, 110, 100}},
        {"bottom only: moves down", 8, 0, {10, 50, 110, 100}},
        {"docked top: no horizontal change", 1 | 4, 2, {10, 20, 110, 70}},
        {"docked left: no vertical change", 2 | 8, 1, {10, 20, 110, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Built anew in each round, because ApplyAnchorResize changes it in place.
        VXRect r{10, 20, 110, 70};
        ApplyAnchorResize(r, c.anchor, c.dock, 100, 30);
        EXPECT_EQ(r, c.expected);
    }
}

TEST(Placement, CenterInTheContainer) {
    const VXRect container{0, 0, 1001, 501};
    const struct {
        // 1 centres horizontally, 2 vertically and 3 both ways. The control is 101 by 20, so left
        // is (1001 - 101) / 2 = 450 and top is (501 - 20) / 2 = 240, with the half dropped.
        int32_t center;
        bool skip;
        VXRect expected;
    } cases[] = {
        {1, false, {450, 10, 551, 30}},
        {2, false, {10, 240, 111, 260}},
        {3, false, {450, 240, 551, 260}},
        {3, true, {10, 10, 111, 30}},
        {0, false, {10, 10, 111, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.center);
        VXRect r{10, 10, 111, 30};
        CenterRectIn(r, c.center, c.skip, container);
        EXPECT_EQ(r, c.expected);
    }
    // Integer division truncates toward zero with negative coordinates.
    VXRect r{0, 0, 3, 3};
    // -13 / 2 gives -6 in C++; rounding down would give -7.
    CenterRectIn(r, 1, false, VXRect{-10, 0, 0, 0});
    EXPECT_EQ(r.left, -6);  // (-10 + 0 - 3) / 2
}

}  // namespace
