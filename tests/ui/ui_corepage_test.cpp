// The demo's core page on the test desktop: its screenshot, read back by Pillow, shows each part
// in its colour where the painting rules put it, and the window tree is as built.
#include <gtest/gtest.h>

#include <filesystem>

#include "pageshot.h"
#include "support/imagejudge.h"
#include "tools/ui_demo/pages.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_corepage_test {

using namespace uitest;
using namespace vexil::uidemo::corepage;

// Red sits in bits 16 to 23 here, so a GetSysColor value, which keeps red in the low byte, would
// come out with red and blue swapped. 0x696969 gives 105, 105, 105.
vxtest::RgbPixel Rgb(uint32_t c) {
    return vxtest::RgbPixel{static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                            static_cast<int>(c & 0xFF)};
}

TEST(UiCorePage, TheScreenshotShowsEveryPartWhereThePaintingRulesPutIt) {
    TestDesktop desktop;
    std::string error;
    const PageShot shot =
        ShootPage(desktop, &vexil::uidemo::BuildCorePage, "vexil_core_page", &error);
    // Everything below needs the file, so a failed shot ends the test here and prints its error.
    ASSERT_FALSE(shot.file.empty()) << error;
    const HWnd frame = shot.frame;
    const std::string& file = shot.file;
    const vxtest::ImageFacts& facts = shot.facts;
    ASSERT_EQ(facts.format, "PNG");
    ASSERT_EQ(facts.frames.size(), 1u);
    // The spots are fixed pixel positions counted from the image's top left corner, so they hold
    // only at this size.
    EXPECT_EQ(facts.frames[0].width, 640);
    EXPECT_EQ(facts.frames[0].height, 480);

    struct Spot {
        int x, y;
        uint32_t colour;
        const char* what;
    };
    // A spot is the sum of the window offsets in the tree below plus a point inside the part.
    // Child B starts at 16+152, 16+24 = 168,40, so 178,50 lies 10 pixels in. Child A's spot 92,67
    // is on the parent's diagonal: 16 + 76 * 200 / 296 = 67. The scrolled panel starts at y 364
    // with content row 30, so the content row is y - 334: 379 shows row 45 and 463 row 129.
    const Spot spots[] = {
        {8, 8, kFrame, "the frame's background"},
        {164, 206, kClipParent, "the clipping parent"},
        {164, 116, 0xFFFFFF, "its cross where no child lies"},
        {92, 67, kClipChildA, "child A, whole where the cross would cross it"},
        {178, 50, kClipChildB, "child B"},
        {218, 80, kGrandChild, "child B's child"},
        {528, 176, kOpenParent, "the open parent between its stripes"},
        {528, 168, kOpenStripe, "one of its stripes"},
        {422, 85, kOpenChild, "its child, painted over the stripes"},
        {36, 252, kLowerSibling, "the lower sibling"},
        {150, 300, kUpperSibling, "the upper sibling where they overlap"},
        {250, 370, kUpperSibling, "the upper sibling alone"},
        {338, 242, kCheckerLight, "the checkerboard"},
        {398, 282, kCheckerDark, "the checkerboard through the transparent window"},
        {369, 292, kTransparentInk, "the transparent window's frame"},
        {476, 292, kTransparentInk, "its dot"},
        {400, 364, kBands[3], "the scrolled bands' top row: content row 30"},
        {400, 379, kBands[0], "content row 45"},
        {400, 439, kBands[2], "content row 105, in the repainted strip"},
        {400, 463, kBands[0], "content row 129, the last"},
        {16, 400, 0xA0A0A0, "the sunken edge's outer shadow"},
        {17, 401, 0x696969, "its inner shadow"},
        {311, 463, 0xFFFFFF, "its outer light"},
        {100, 430, kEdged, "the edged window's client area"},
    };
    // The points keep the order of the spots, so seen[i] belongs to spots[i].
    std::vector<std::pair<int, int>> points;
    for (const Spot& s : spots) points.emplace_back(s.x, s.y);
    const std::vector<vxtest::RgbPixel> seen = vxtest::ReadImagePixels(file, 0, points);
    // A short result must stop the test before the loop indexes past its end.
    ASSERT_EQ(seen.size(), std::size(spots));
    for (size_t i = 0; i < std::size(spots); ++i)
        EXPECT_EQ(seen[i], Rgb(spots[i].colour))
            << spots[i].what << " at " << spots[i].x << "," << spots[i].y;
    // A wrong colour above only records a failure, so the file is removed in that case too.
    std::filesystem::remove(file);

    // Siblings are listed from the top of the z-order down, so the upper one comes before the
    // lower one it covers. Each child's position is relative to its parent. The text is compared
    // whole, so a changed title, id, size, flag or order fails.
    EXPECT_EQ(desktop.DumpTree(frame),
              "VxDemoFrame \"Core page\" 40,40 640x480 clipchildren active focus\n"
              "  VxDemoPanel \"Edged\" #7 16,400 296x64\n"
              "  VxDemoPanel \"Scrolled\" #6 328,364 296x100\n"
              "  VxDemoPanel \"Checker\" #5 328,232 296x120\n"
              "    VxDemoPanel \"Transparent\" #51 40,20 216x80 transparent\n"
              "  VxDemoPanel \"Upper sibling\" #4 116,272 180x112 clipsiblings\n"
              "  VxDemoPanel \"Lower sibling\" #3 16,232 180x120 clipsiblings\n"
              "  VxDemoPanel \"Open parent\" #2 328,16 296x200\n"
              "    VxDemoPanel \"Open child\" #21 24,24 140x90\n"
              "  VxDemoPanel \"Clipping parent\" #1 16,16 296x200 clipchildren\n"
              "    VxDemoPanel \"Child B\" #12 152,24 120x100\n"
              "      VxDemoPanel \"Grandchild\" #121 20,20 60x40\n"
              "    VxDemoPanel \"Child A\" #11 16,16 120x80\n");
}

}  // namespace ui_corepage_test
