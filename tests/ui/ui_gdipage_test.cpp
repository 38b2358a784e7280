// The demo's gdi page on the test desktop: its screenshot gdi_sheet.png, read back by Pillow,
// shows each panel's drawing where the page puts it: XOR drawn once shows and drawn twice leaves
// nothing, edges and frame controls in their colours and states, gradients, icons normal,
// selected and disabled, a transparent blit without its key colour, report drawing and text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/fonts.h"
#include "pageshot.h"
#include "support/imagejudge.h"
#include "tools/ui_demo/pages.h"
#include "ui/core/metrics.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/text.h"
#include "ui/gdi/uifonts.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_gdipage_test {

using namespace uitest;
using namespace vexil::uidemo::gdipage;
using vxtest::RgbPixel;

// Takes one screenshot of the page and judges it in two passes. The first reads twenty points from
// the saved PNG and compares them by index, using the small colour helpers for exact and near
// matches. The second counts pixels that differ from a background colour on the live desktop,
// inside rectangles given in panel coordinates. Both passes repeat offsets of the page's layout,
// so moving something there means changing numbers here.
RgbPixel RgbOfColorRef(uint32_t c) {
    return RgbPixel{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                    static_cast<int>((c >> 16) & 0xFF)};
}

// The result is the largest difference in one channel, not a sum: {40, 160, 80} against {42, 159,
// 80} gives 2. A limit of 8 thus lets each channel be off by 8.
int Distance(const RgbPixel& a, const RgbPixel& b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

RgbPixel Inverse(const RgbPixel& p) {
    return RgbPixel{255 - p[0], 255 - p[1], 255 - p[2]};
}

TEST(UiGdiPage, TheScreenshotShowsEveryPanelsDrawing) {
    TestDesktop desktop;
    std::string error;
    const PageShot shot = ShootPage(desktop, &vexil::uidemo::BuildGdiPage, "gdi_sheet", &error);
    ASSERT_FALSE(shot.file.empty()) << error;
    const HWnd frame = shot.frame;
    const std::string& file = shot.file;
    const vxtest::ImageFacts& facts = shot.facts;
    ASSERT_EQ(facts.format, "PNG");
    ASSERT_EQ(facts.frames.size(), 1u);
    EXPECT_EQ(facts.frames[0].width, kFrameWidth);
    EXPECT_EQ(facts.frames[0].height, kFrameHeight);

    // The client area's place in the picture of the whole window.
    Point client{0, 0};
    // ClientToScreen moves the point in place, so subtracting the window's corner leaves the width
    // of the frame and caption. A client origin at (104, 130) in a window at (100, 100) gives ox 4
    // and oy 30.
    ClientToScreen(frame, &client);
    Rect placed;
    GetWindowRect(frame, &placed);
    const int ox = client.x - placed.left, oy = client.y - placed.top;
    // A point of a panel's drawing (below its title) in the picture.
    auto at = [&](const Rect& panel, int x, int y) {
        return std::make_pair(ox + panel.left + x, oy + panel.top + kTitleHeight + y);
    };
    // The number that opens each label is the row's index, used again as seen[n] and trace(n)
    // below. A row put in the middle shifts all the later ones, so add new rows at the end.
    struct Spot {
        std::pair<int, int> p;
        const char* what;
    };
    const Spot spots[] = {
        {at(kXor, kXorLineX, 100), "0: the NOT-XOR line drawn once"},
        {at(kXor, kXorLineX + 4, 100), "1: beside it"},
        {at(kXor, kXorTwiceX + kXorLineX, 100), "2: where it was drawn twice"},
        {at(kXor, kXorTwiceX + kXorLineX + 4, 100), "3: beside that"},
        {at(kEdges, 8, 6), "4: the raised edge's top-left"},
        {at(kEdges, 8 + 63, 6 + 31), "5: its bottom-right"},
        {at(kEdges, 88, 6), "6: the sunken edge's top-left"},
        {at(kFrames, 8, 6), "7: a push button's top-left"},
        {at(kFrames, 76, 6), "8: the pushed one's"},
        {at(kFrames, 146, 50), "9: the inactive check box's face"},
        {at(kGradients, 10, 20), "10: the horizontal gradient's left"},
        {at(kGradients, 168, 20), "11: its right"},
        {at(kGradients, 90, 37), "12: the vertical one's top"},
        {at(kGradients, 90, 90), "13: its bottom"},
        {at(kIcons, 8 + 22 + 3, 6 + 8), "14: the error icon's red"},
        {at(kIcons, 8 + 22 + 3, 6 + 22 + 8), "15: the error icon selected"},
        {at(kIcons, 8 + 22 + 3, 6 + 44 + 8), "16: the error icon disabled"},
        {at(kBlit, 30, 36), "17: the blitted circle"},
        {at(kBlit, 200, 12), "18: the plain copy's key colour"},
        {at(kReport, 12, 10), "19: the report band's start"},
    };
    std::vector<std::pair<int, int>> points;
    for (const Spot& s : spots) points.push_back(s.p);
    // The pixels come back in the order of the points, so seen[i] belongs to spots[i]. The size
    // check that follows is fatal because the later lines index up to 19 unchecked.
    const std::vector<RgbPixel> seen = vxtest::ReadImagePixels(file, 0, points);
    ASSERT_EQ(seen.size(), std::size(spots));
    auto trace = [&](int i) { return std::string(spots[i].what); };

    // The background under the line can't be read from the picture, so the pixel 4 to the right
    // stands in for it. The tolerance covers the gradient's change over that distance.
    EXPECT_LE(Distance(seen[0], Inverse(seen[1])), 8) << trace(0) << ": the gradient inverted";
    // NOT-XOR with the same pen undoes itself: the second pass restores the background, so here
    // the pixel is compared with its neighbour directly and not with the inverse.
    EXPECT_LE(Distance(seen[2], seen[3]), 8) << trace(2) << ": nothing left of it";
    // System colours are asked for at run time and must match exactly, so these checks follow a
    // change of the colour table.
    EXPECT_EQ(seen[4], RgbOfColorRef(GetSysColor(COLOR_3DLIGHT))) << trace(4);
    EXPECT_EQ(seen[5], RgbOfColorRef(GetSysColor(COLOR_3DDKSHADOW))) << trace(5);
    EXPECT_EQ(seen[6], RgbOfColorRef(GetSysColor(COLOR_BTNSHADOW))) << trace(6);
    EXPECT_EQ(seen[7], RgbOfColorRef(GetSysColor(COLOR_3DLIGHT))) << trace(7);
    EXPECT_EQ(seen[8], RgbOfColorRef(GetSysColor(COLOR_BTNSHADOW))) << trace(8);
    EXPECT_EQ(seen[9], RgbOfColorRef(GetSysColor(COLOR_BTNFACE))) << trace(9);
    EXPECT_GT(Distance(seen[10], seen[11]), 100) << trace(10);
    EXPECT_GT(Distance(seen[12], seen[13]), 100) << trace(12);
    EXPECT_GT(seen[14][0], 180) << trace(14);
    EXPECT_LT(seen[14][2], 90) << trace(14);
    EXPECT_GT(Distance(seen[14], seen[15]), 20) << trace(15);
    EXPECT_EQ(seen[16], RgbOfColorRef(GetSysColor(COLOR_BTNSHADOW))) << trace(16);
    EXPECT_LE(Distance(seen[17], RgbPixel{40, 160, 80}), 2) << trace(17);
    EXPECT_EQ(seen[18], (RgbPixel{255, 0, 255})) << trace(18);
    EXPECT_GT(Distance(seen[19], RgbPixel{255, 255, 255}), 10) << trace(19);
    // The file can go now, since the checks below read the desktop's pixels. A fatal check that
    // fails earlier returns first and leaves the picture on disk.
    std::filesystem::remove(file);

    // The regions through the desktop's own pixels (client coordinates).
    auto inside = [](const Rect& panel, const Rect& r) {
        // The same shift as in the point lookup, but without ox and oy, because these rectangles
        // are relative to the client area and not to the window's picture.
        return r.Offset(panel.left, panel.top + kTitleHeight);
    };
    const uint32_t window = 0xFFFFFF;
    // No pixel of the 190 by 102 area may have the key colour, hence equality with the full 19380.
    // The plain copy, which keeps that colour, is sampled at x 200 and lies outside.
    EXPECT_EQ(desktop.PixelsNotOfColour(frame, inside(kBlit, Rect{0, 0, 190, 102}), 0xFF00FF),
              190 * 102)
        << "the transparent blit leaves no key colour";
    EXPECT_GT(desktop.PixelsNotOfColour(frame, inside(kFrames, Rect{77, 47, 88, 58}), window), 10)
        << "the checked box has its mark";
    // Both rectangles are 11 by 11 and must stay within the box's border, or its edge would be
    // counted and the zero here would fail.
    EXPECT_EQ(desktop.PixelsNotOfColour(frame, inside(kFrames, Rect{9, 47, 20, 58}), window), 0)
        << "the unchecked one none";
    EXPECT_GT(desktop.PixelsNotOfColour(frame, inside(kPens, Rect{8, 4, 100, 80}), window), 300)
        << "the pen styles";
    EXPECT_GT(desktop.PixelsNotOfColour(frame, inside(kReport, Rect{14, 38, 380, 90}), 0xFAFAFA),
              200)
        << "the report's rows of text";
    // Each of the seven faces' lines has Latin and Chinese ink: the lines stand each font's
    // height and 3 pixels apart.
    HDc measure = CreateCompatibleDC(HDc{});
    // Starts at the first line's top and grows by each font's height plus 3: a height of 15 would
    // put the second line at 22. One wrong height shifts all lines after it.
    int32_t y = 4;
    for (const vexil::uidemo::gdipage::FaceLine& f : kFaceLines) {
        marvane::LOGFONTW lf;
        MakeLogFont(f.face, f.points, false, &lf);
        HFont font = CreateFontIndirect(lf);
        HFont old = SelectObject(measure, font);
        TextMetric tm;
        GetTextMetrics(measure, &tm);
        std::u16string before(f.label);
        before += kFaceLatin;
        Rect prefix{0, 0, 0, 0};
        // DT_CALCRECT draws nothing and only writes the text's size into the rectangle. The width
        // of the label and Latin part tells where the Chinese part starts.
        DrawText(measure, before, &prefix, DT_SINGLELINE | DT_CALCRECT);
        // A font must not be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(measure, old);
        DeleteObject(font);
        // The text begins at x 8, so a prefix 120 wide puts the split at 128. Latin ink is then
        // counted from 8 to 128 and Chinese ink in the 50 pixels after it.
        const int32_t cjk = 8 + prefix.right;
        const int64_t latin = desktop.PixelsNotOfColour(
            frame, inside(kFaces, Rect{8, y, cjk, y + tm.height}), window);
        const int64_t chinese = desktop.PixelsNotOfColour(
            frame, inside(kFaces, Rect{cjk, y, cjk + 50, y + tm.height}), window);
        EXPECT_GT(latin, 60) << "face line at " << y;
        EXPECT_GT(chinese, 60) << "face line at " << y;
        y += tm.height + 3;
    }
    DeleteDC(measure);
    EXPECT_GT(
        desktop.PixelsNotOfColour(frame, inside(kFaces, Rect{kFacesSplit, 0, 770, 40}), window),
        300)
        << "the wrapped text";
}

}  // namespace ui_gdipage_test
