// The demo's complex page on the test desktop: its screenshot frame.png, read back by Pillow,
// shows the command bar's items in the rebar's first row, the toolbars with their images (a
// disabled and an indeterminate one grey, a pressed check button lighter), the check box and the
// boxes on the viewer toolbar's widened separators, the chevron of the band too narrow for its
// toolbar, the splitter's bar at a fifth of the width between the checked tree (its check boxes
// and selected row) and the pane, the tracking tip over the pane and the status bar with its
// texts and grip. A press on the command bar opens menu 128's first popup below its item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "pageshot.h"
#include "support/imagejudge.h"
#include "tools/ui_demo/pages.h"
#include "ui/controls/commoncontrols.h"
#include "ui/controls/menus.h"
#include "ui/controls/statusbar.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_complexpage_test {

using namespace uitest;
using namespace vexil::uidemo::complexpage;
using vxtest::RgbPixel;

RgbPixel Sys(int index) {
    const uint32_t c = GetSysColor(index);  // 0x00BBGGRR
    return RgbPixel{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                    static_cast<int>((c >> 16) & 0xFF)};
}
int Spread(const RgbPixel& p) {
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
}
int Darkness(const RgbPixel& p) {
    return 255 - std::min({p[0], p[1], p[2]});
}

TEST(UiComplexPage, TheFrameShowsTheRebarsToolbarsAndTheCheckedTree) {
    TestDesktop desktop;
    std::string error;
    const PageShot shot = ShootPage(desktop, &vexil::uidemo::BuildComplexPage, "frame", &error, true);
    ASSERT_FALSE(shot.file.empty()) << error;
    ASSERT_EQ(shot.facts.frames.size(), 1u);
    EXPECT_EQ(shot.facts.frames[0].width, kFrameWidth);
    EXPECT_EQ(shot.facts.frames[0].height, kFrameHeight);
    Rect placed;
    GetWindowRect(shot.frame, &placed);

    // Points of windows of the page, as screenshot coordinates.
    auto at = [&](HWnd w, Point p) {
        ClientToScreen(w, &p);
        return std::pair<int, int>{p.x - placed.left, p.y - placed.top};
    };
    const HWnd rebar = GetDlgItem(shot.frame, kRebar);
    ASSERT_TRUE(rebar);
    auto bandChild = [&](uint32_t id) {
        RebarBandInfo info;
        info.mask = RBBIM_CHILD;
        SendMessage(rebar, RB_GETBANDINFOW, static_cast<WParam>(SendMessage(rebar, RB_IDTOINDEX, id, 0)),
                    reinterpret_cast<LParam>(&info));
        return info.child;
    };
    const HWnd viewer = bandChild(60161), design = bandChild(60162);
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(design);
    auto button = [](HWnd tb, int32_t command) {
        Rect r;
        EXPECT_TRUE(SendMessage(tb, TB_GETRECT, static_cast<WParam>(command), reinterpret_cast<LParam>(&r))) << command;
        return r;
    };
    auto middle = [](const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };

    const Rect check = button(viewer, kPostLayout), search = button(viewer, kSearchBox);
    Rect chevronBand;
    SendMessage(rebar, RB_GETRECT, static_cast<WParam>(SendMessage(rebar, RB_IDTOINDEX, 60164, 0)),
                reinterpret_cast<LParam>(&chevronBand));
    const HWnd splitter = GetDlgItem(shot.frame, kSplitter);
    const HWnd tree = GetDlgItem(splitter, kTree), pane = GetDlgItem(splitter, kPane);
    ASSERT_TRUE(tree);
    ASSERT_TRUE(pane);
    const HTreeItem selected{static_cast<uint64_t>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CARET, 0))};
    const HTreeItem root{static_cast<uint64_t>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))};
    const HTreeItem second{static_cast<uint64_t>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, static_cast<LParam>(root.value)))};
    auto label = [&](HTreeItem item) {
        Rect r;
        std::memcpy(static_cast<void*>(&r), &item.value, sizeof item.value);
        EXPECT_TRUE(SendMessage(tree, TVM_GETITEMRECT, 1, reinterpret_cast<LParam>(&r)));
        return r;
    };
    const Rect sel = label(selected), checkedRow = label(root), uncheckedRow = label(second);

    const std::vector<std::pair<int, int>> points = {
        at(viewer, middle(button(viewer, 25043))),                        // 0: the PDF image's red
        at(viewer, middle(button(viewer, 25032))),                        // 1: first page, disabled
        at(viewer, middle(button(viewer, 25052))),                        // 2: next page, blue
        at(design, middle(button(design, 25039))),                        // 3: indeterminate red square
        at(design, Point{button(design, 25038).left + 2, button(design, 25038).top + 2}),  // 4: pressed
        at(design, Point{button(design, 25029).left + 2, button(design, 25029).top + 2}),  // 5: not pressed
        at(viewer, Point{check.left + 4 + 6, middle(check).y}),           // 6: the check mark
        at(viewer, Point{search.right - 6, middle(search).y}),           // 7: the search box's field
        at(tree, Point{sel.right - 2, sel.top + 2}),                     // 8: the selected row
        at(tree, Point{checkedRow.left - 16 + 7, middle(checkedRow).y}),   // 9: a checked box
        at(tree, Point{uncheckedRow.left - 16 + 7, middle(uncheckedRow).y}),  // 10: an unchecked box
    };
    const std::vector<RgbPixel> px = vxtest::ReadImagePixels(shot.file, 0, points);
    ASSERT_EQ(px.size(), points.size());
    EXPECT_EQ(px[0], (RgbPixel{200, 30, 30}));
    EXPECT_LT(Spread(px[1]), 40) << "a disabled button's image is grey";
    EXPECT_EQ(px[2], (RgbPixel{0, 64, 160}));
    EXPECT_LT(Spread(px[3]), 40) << "an indeterminate button's image is grey";
    EXPECT_EQ(px[4], Sys(COLOR_3DHIGHLIGHT)) << "a pressed check group button is lighter";
    EXPECT_EQ(px[5], Sys(COLOR_BTNFACE));
    EXPECT_GT(Darkness(px[6]), 120) << "the check box on the toolbar is checked";
    EXPECT_EQ(px[7], (RgbPixel{255, 255, 255})) << "the search box's field";
    EXPECT_EQ(px[8], Sys(COLOR_HIGHLIGHT));
    EXPECT_GT(Darkness(px[9]), 120) << "a checked item's box";
    EXPECT_EQ(px[10], (RgbPixel{255, 255, 255})) << "an unchecked item's box";

    // The chevron's arrows at the right end of the insert toolbar's band, and dark text in the
    // search box.
    auto darkIn = [&](HWnd w, const Rect& r) {
        std::vector<std::pair<int, int>> all;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) all.push_back(at(w, Point{x, y}));
        int n = 0;
        for (const RgbPixel& p : vxtest::ReadImagePixels(shot.file, 0, all)) n += Darkness(p) > 150;
        return n;
    };
    EXPECT_GT(darkIn(rebar, Rect{chevronBand.right - 14, chevronBand.top + 2, chevronBand.right, chevronBand.bottom - 2}), 6);
    EXPECT_GT(darkIn(viewer, Rect{search.left + 3, search.top + 3, search.left + 30, search.bottom - 3}), 10);

    // The command bar: the rebar's first row, each of menu 128's top items as a text button.
    const HWnd commandBar = bandChild(60160);
    ASSERT_TRUE(commandBar);
    Rect commandRow;
    SendMessage(rebar, RB_GETRECT, static_cast<WParam>(SendMessage(rebar, RB_IDTOINDEX, 60160, 0)),
                reinterpret_cast<LParam>(&commandRow));
    EXPECT_EQ(commandRow.top, 0);
    Rect viewerRow;
    SendMessage(rebar, RB_GETRECT, static_cast<WParam>(SendMessage(rebar, RB_IDTOINDEX, 60161, 0)),
                reinterpret_cast<LParam>(&viewerRow));
    EXPECT_EQ(viewerRow.top, commandRow.bottom) << "the viewer toolbar starts the second row";
    EXPECT_EQ(SendMessage(commandBar, TB_BUTTONCOUNT, 0, 0), 4);
    for (int i = 0; i < 4; ++i) {
        Rect item;
        ASSERT_TRUE(SendMessage(commandBar, TB_GETITEMRECT, static_cast<WParam>(i), reinterpret_cast<LParam>(&item)));
        EXPECT_GT(darkIn(commandBar, item), 15) << "the text of menu item " << i;
    }
    // The font toolbar beside the design toolbar: its two drop-down boxes on the widened
    // placeholder, inside the band, showing the chosen face and size in dark text.
    const HWnd fontBar = bandChild(60163);
    ASSERT_TRUE(fontBar);
    const HWnd nameBox = GetDlgItem(fontBar, kFontNameBox), sizeBox = GetDlgItem(fontBar, kFontSizeBox);
    ASSERT_TRUE(nameBox && sizeBox);
    EXPECT_EQ(GetWindowText(nameBox), u"宋体");
    EXPECT_EQ(GetWindowText(sizeBox), u"10.5");
    const Rect boxes = button(fontBar, kFontBoxes);
    Rect nameRect, sizeRect, fontBand;
    GetWindowRect(nameBox, &nameRect);
    GetWindowRect(sizeBox, &sizeRect);
    GetWindowRect(fontBar, &fontBand);
    EXPECT_GE(nameRect.left, fontBand.left + boxes.left);
    EXPECT_LE(sizeRect.right, fontBand.left + boxes.right);
    EXPECT_LT(nameRect.right, sizeRect.left);
    EXPECT_LE(nameRect.bottom, fontBand.bottom);
    EXPECT_GT(darkIn(nameBox, Rect{3, 3, 30, nameRect.Height() - 3}), 10) << "the face's text";
    EXPECT_GT(darkIn(sizeBox, Rect{3, 3, 22, sizeRect.Height() - 3}), 10) << "the size's text";
    // The splitter's bar at a fifth of the frame's width, the tree left of it, the pane right.
    Rect treeRect, paneRect, splitRect;
    GetWindowRect(tree, &treeRect);
    GetWindowRect(pane, &paneRect);
    GetWindowRect(splitter, &splitRect);
    EXPECT_EQ(treeRect.Width(), kFrameWidth / 5);
    EXPECT_EQ(paneRect.right, splitRect.right);
    EXPECT_GT(paneRect.left, treeRect.right);
    // The status bar along the bottom, under the splitter, its text and its grip.
    const HWnd status = GetDlgItem(shot.frame, kStatusBar);
    ASSERT_TRUE(status);
    Rect statusRect, frameClient;
    GetWindowRect(status, &statusRect);
    GetClientRect(shot.frame, &frameClient);
    Point clientCorner{frameClient.right, frameClient.bottom};
    ClientToScreen(shot.frame, &clientCorner);
    EXPECT_EQ((Point{statusRect.right, statusRect.bottom}), clientCorner);
    EXPECT_EQ(splitRect.bottom, statusRect.top);
    Rect first;
    ASSERT_TRUE(SendMessage(status, SB_GETRECT, 0, reinterpret_cast<LParam>(&first)));
    EXPECT_GT(darkIn(status, first), 15) << "the status text";
    Rect statusClient;
    GetClientRect(status, &statusClient);
    const Rect grip{statusClient.right - kStatusGripSize, statusClient.bottom - kStatusGripSize,
                    statusClient.right, statusClient.bottom};
    auto shadowIn = [&](HWnd w, const Rect& r) {
        std::vector<std::pair<int, int>> all;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) all.push_back(at(w, Point{x, y}));
        int n = 0;
        for (const RgbPixel& p : vxtest::ReadImagePixels(shot.file, 0, all)) n += p == Sys(COLOR_BTNSHADOW);
        return n;
    };
    EXPECT_GT(shadowIn(status, grip), 10) << "the grip's lines";
    // The tracking tip stands at its place in the pane, in the tips' colour with its text.
    Point tipAt = kTrackAt;
    ClientToScreen(pane, &tipAt);
    HWnd tip;
    for (HWnd w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (GetClassName(w) == TOOLTIPS_CLASS && IsWindowVisible(w)) tip = w;
    ASSERT_TRUE(tip);
    Rect tipRect;
    GetWindowRect(tip, &tipRect);
    EXPECT_EQ((Point{tipRect.left, tipRect.top}), tipAt);
    const std::vector<RgbPixel> tipPx = vxtest::ReadImagePixels(
        shot.file, 0, {{tipRect.left + 2 - placed.left, tipRect.top + 1 - placed.top}});
    ASSERT_EQ(tipPx.size(), 1u);
    EXPECT_EQ(tipPx[0], Sys(COLOR_INFOBK));
    Rect tipClient;
    GetClientRect(tip, &tipClient);
    EXPECT_GT(darkIn(tip, tipClient), 20) << "the tip's text";

    // A press on the command bar's first item opens File below it; Esc closes it.
    Rect fileItem;
    SendMessage(commandBar, TB_GETITEMRECT, 0, reinterpret_cast<LParam>(&fileItem));
    Rect popup{};
    int barSelected = -1;
    desktop.MoveMouse(commandBar, Point{fileItem.left + 5, fileItem.top + 5});
    desktop.WhenIdle([&] {
        barSelected = GetMenuBarSelection();
        if (GetOpenPopupCount() == 1) GetWindowRect(GetOpenPopup(0), &popup);
        EndMenu();
    });
    desktop.Press();
    desktop.Release();
    Point below{fileItem.left, fileItem.bottom};
    ClientToScreen(commandBar, &below);
    EXPECT_EQ(barSelected, 0);
    EXPECT_EQ((Point{popup.left, popup.top}), below);
    EXPECT_EQ(GetOpenPopupCount(), 0);

    // A right click on the pane opens menu 231; an item chosen by a click leaves the frame
    // active with the keyboard where it was (not with the tip that lies topmost).
    const HWnd focused = GetFocus();
    desktop.MoveMouse(pane, Point{300, 200});
    desktop.Press(MouseButton::Right);
    int opened = 0;
    desktop.WhenIdle([&] {
        opened = GetOpenPopupCount();
        const HWnd menu = GetOpenPopup(0);
        Rect r{};
        GetWindowRect(menu, &r);
        const Point item{20, r.Height() - 12};  // the last item, 25045
        desktop.MoveMouse(menu, item);
        desktop.Click(menu, item);
    });
    desktop.Release(MouseButton::Right);
    desktop.PumpUntilIdle();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(GetOpenPopupCount(), 0);
    EXPECT_EQ(GetForegroundWindow(), shot.frame);
    EXPECT_EQ(GetFocus(), focused);
    std::filesystem::remove(shot.file);
}

}  // namespace ui_complexpage_test
