// The demo's complex page on the test desktop: its screenshot frame.png, read back by Pillow,
// shows the rebar's toolbars with their images (a disabled and an indeterminate one grey, a
// pressed check button lighter), the check box and the boxes on the viewer toolbar's widened
// separators, the chevron of the band too narrow for its toolbar, and the tree's check boxes and
// selected row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "pageshot.h"
#include "support/imagejudge.h"
#include "tools/ui_demo/pages.h"
#include "ui/controls/commoncontrols.h"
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
    const PageShot shot = ShootPage(desktop, &vexil::uidemo::BuildComplexPage, "frame", &error);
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
    const HWnd tree = GetDlgItem(shot.frame, kTree);
    ASSERT_TRUE(tree);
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
    std::filesystem::remove(shot.file);
}

}  // namespace ui_complexpage_test
