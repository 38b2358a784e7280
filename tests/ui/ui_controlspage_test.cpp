// The demo's controls page on the test desktop: its screenshot controls.png, read back by
// Pillow, shows each control in its state where the page puts it: the parent's colour behind a
// static, the default button's frame, the pressed button sunken, the disabled one grey, checks
// and the checked radio button, selected list rows and the list's scroll bar, owner-drawn
// swatches, a scroll bar's thumb at its position, the progress bar at 60 %, and the edits'
// selection, composition, read-only colour, password mask and lines.
#include <gtest/gtest.h>

#include <filesystem>

#include "pageshot.h"
#include "support/imagejudge.h"
#include "tools/ui_demo/pages.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/metrics.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_controlspage_test {

using namespace uitest;
using namespace vexil::uidemo::controlspage;
using vxtest::RgbPixel;

RgbPixel Colour(uint32_t c) {  // 0x00BBGGRR
    return RgbPixel{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                    static_cast<int>((c >> 16) & 0xFF)};
}
RgbPixel Sys(int index) {
    return Colour(GetSysColor(index));
}
int Darkness(const RgbPixel& p) {
    return 255 - std::min({p[0], p[1], p[2]});
}

TEST(UiControlsPage, TheScreenshotShowsEveryControlInItsState) {
    TestDesktop desktop;
    std::string error;
    const PageShot shot = ShootPage(desktop, &vexil::uidemo::BuildControlsPage, "controls", &error);
    ASSERT_FALSE(shot.file.empty()) << error;
    ASSERT_EQ(shot.facts.format, "PNG");
    ASSERT_EQ(shot.facts.frames.size(), 1u);
    EXPECT_EQ(shot.facts.frames[0].width, kFrameWidth);
    EXPECT_EQ(shot.facts.frames[0].height, kFrameHeight);

    Point client{0, 0};
    ClientToScreen(shot.frame, &client);
    Rect placed;
    GetWindowRect(shot.frame, &placed);
    const int ox = client.x - placed.left, oy = client.y - placed.top;
    const int32_t row = static_cast<int32_t>(
        SendMessage(GetDlgItem(shot.frame, 301), LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(row, 0);
    const int32_t bar = GetSystemMetrics(SM_CXVSCROLL);
    struct Spot {
        Point p;  // frame client coordinates
        const char* what;
    };
    auto at = [](const Rect& r, int32_t x, int32_t y) { return Point{r.left + x, r.top + y}; };
    // The vertical bar control: 0-100, page 10, at 30: its thumb over 166 * 10 / 101 = 16 of the
    // 166 pixels between the arrows, 150 * 30 / 91 = 49 below the top arrow.
    const int32_t thumbTop = bar + 150 * kVertBarPos / 91;
    const Spot spots[] = {
        {at(kColouredStaticRect, 1, 1), "0: the coloured static's background"},
        {at(kNormalButton, 0, 12), "1: the normal button's left edge"},
        {at(kDefaultButton, 0, 12), "2: the default button's frame"},
        {at(kPressedButton, 1, 12), "3: the pressed button's sunken edge"},
        {at(kCheckedBox, 6, 3 + 6), "4: the checked box's middle"},
        {at(kUncheckedBox, 6, 3 + 6), "5: the unchecked box's middle"},
        {at(kRadioTwo, 6, 3 + 6), "6: the checked radio button's dot"},
        {at(kRadioOne, 6, 3 + 6), "7: the other radio button's middle"},
        {at(kPlainList, 120, 1 + kPlainSelected * row + row / 2), "8: the selected row"},
        {at(kPlainList, 120, 1 + (kPlainSelected + 1) * row + row / 2), "9: the row below it"},
        {at(kPlainList, kPlainList.Width() - 1 - bar / 2, 1 + bar / 2), "10: the list's up arrow"},
        {at(kOwnerList, 1 + 3 + 10, 1 + 0 * kSwatchRow + 12), "11: the first swatch"},
        {at(kOwnerList, 1 + 3 + 10, 1 + 4 * kSwatchRow + 12), "12: the fifth swatch"},
        {at(kOwnerList, 100, 1 + kOwnerSelected * kSwatchRow + 12), "13: the selected swatch row"},
        {at(kExtendedList, 200, 1 + 1 * row + row / 2), "14: extended row 1"},
        {at(kExtendedList, 200, 1 + 2 * row + row / 2), "15: extended row 2"},
        {at(kExtendedList, 200, 1 + 4 * row + row / 2), "16: extended row 4"},
        {at(kVertBar, 8, thumbTop + 8), "17: the bar's thumb"},
        {at(kVertBar, 8, thumbTop - 6), "18: the track above it"},
        {at(kVertBar, 8, thumbTop + 16 + 6), "19: the track below it"},
        {at(kProgress, 1 + 158 * kProgressPercent / 100 - 3, 10), "20: the progress bar's fill"},
        {at(kProgress, 1 + 158 * kProgressPercent / 100 + 3, 10), "21: beyond it"},
        {at(kOwnerButtonRect, 6, 6), "22: the owner-drawn button's face"},
        {Point{kStaticsBox.right - 10 - 32 + 6, kStaticsBox.top + 100 + 16}, "23: the icon's blue"},
    };
    std::vector<std::pair<int, int>> points;
    for (const Spot& s : spots) points.emplace_back(ox + s.p.x, oy + s.p.y);
    const std::vector<RgbPixel> seen = vxtest::ReadImagePixels(shot.file, 0, points);
    ASSERT_EQ(seen.size(), std::size(spots));
    auto trace = [&](int i) { return std::string(spots[i].what); };
    EXPECT_EQ(seen[0], Colour(kColouredStatic)) << trace(0);
    EXPECT_EQ(seen[1], Sys(COLOR_3DLIGHT)) << trace(1);
    EXPECT_EQ(seen[2], Sys(COLOR_WINDOWFRAME)) << trace(2);
    EXPECT_EQ(seen[3], Sys(COLOR_3DDKSHADOW)) << trace(3);
    EXPECT_GT(Darkness(seen[4]), 150) << trace(4);
    EXPECT_EQ(seen[5], Sys(COLOR_WINDOW)) << trace(5);
    EXPECT_GT(Darkness(seen[6]), 150) << trace(6);
    EXPECT_EQ(seen[7], Sys(COLOR_WINDOW)) << trace(7);
    EXPECT_EQ(seen[8], Sys(COLOR_HIGHLIGHT)) << trace(8);
    EXPECT_EQ(seen[9], Sys(COLOR_WINDOW)) << trace(9);
    EXPECT_NE(seen[10], Sys(COLOR_WINDOW)) << trace(10);
    EXPECT_EQ(seen[11], Colour(kSwatches[0])) << trace(11);
    EXPECT_EQ(seen[12], Colour(kSwatches[4])) << trace(12);
    EXPECT_EQ(seen[13], Sys(COLOR_HIGHLIGHT)) << trace(13);
    EXPECT_EQ(seen[14], Sys(COLOR_HIGHLIGHT)) << trace(14);
    EXPECT_EQ(seen[15], Sys(COLOR_WINDOW)) << trace(15);
    EXPECT_EQ(seen[16], Sys(COLOR_HIGHLIGHT)) << trace(16);
    EXPECT_EQ(seen[17], Sys(COLOR_BTNFACE)) << trace(17);
    EXPECT_EQ(seen[18], Sys(COLOR_SCROLLBAR)) << trace(18);
    EXPECT_EQ(seen[19], Sys(COLOR_SCROLLBAR)) << trace(19);
    EXPECT_EQ(seen[20], Sys(COLOR_HIGHLIGHT)) << trace(20);
    EXPECT_EQ(seen[21], Sys(COLOR_BTNFACE)) << trace(21);
    EXPECT_EQ(seen[22], Colour(kOwnerButton)) << trace(22);
    EXPECT_GT(seen[23][2], 150) << trace(23);
    EXPECT_LT(seen[23][0], 120) << trace(23);
    std::filesystem::remove(shot.file);

    // The disabled button's label is grey: none of its pixels is as dark as the normal one's.
    auto dark = [&](const Rect& r) {
        int n = 0;
        for (int32_t y = r.top + 4; y < r.bottom - 4; ++y)
            for (int32_t x = r.left + 10; x < r.right - 10; ++x) {
                const int64_t p = desktop.Pixel(shot.frame, Point{x, y});
                n += p >= 0 && ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
            }
        return n;
    };
    EXPECT_GT(dark(kNormalButton), 10);
    EXPECT_EQ(dark(kDisabledButton), 0);

    // The edits. Pixel values of the desktop are 0xRRGGBB.
    auto rgb = [](uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
    auto count = [&](const Rect& r, auto&& pick) {
        int n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) n += pick(desktop.Pixel(shot.frame, Point{x, y}));
        return n;
    };
    auto inner = [](const Rect& r) { return Rect{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2}; };
    auto isDark = [](int64_t p) {
        return p >= 0 && ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    };
    // The selection: its characters on the highlight, not the rest of the line, nor anything
    // elsewhere.
    const HWnd selection = GetDlgItem(shot.frame, 501);
    const int32_t selEnd = LoWord(static_cast<uintptr_t>(SendMessage(selection, EM_POSFROMCHAR, kSelectedUnits, 0)));
    ASSERT_GT(selEnd, 10);
    Point selOrigin{0, 0};
    MapWindowPoints(selection, shot.frame, &selOrigin, 1);
    const Rect selected{selOrigin.x, kSelectionEdit.top + 2, selOrigin.x + selEnd, kSelectionEdit.bottom - 2};
    const Rect unselected{selOrigin.x + selEnd + 2, kSelectionEdit.top + 2, kSelectionEdit.right - 2,
                          kSelectionEdit.bottom - 2};
    const uint32_t highlight = rgb(GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_GT(count(selected, [&](int64_t p) { return p == highlight; }), selEnd * 4);
    EXPECT_EQ(count(unselected, [&](int64_t p) { return p == highlight; }), 0);
    EXPECT_GT(count(unselected, isDark), 20);
    EXPECT_EQ(count(inner(kReadOnlyEdit), [&](int64_t p) { return p == highlight; }), 0);
    // The composition, underlined in its ink at the focused edit's caret (after "Typed: ").
    const uint32_t ink = rgb(kEditCompositionInk);
    const Rect composing = inner(kCompositionEdit);
    EXPECT_GE(count(composing, [&](int64_t p) { return p == ink; }), 30);
    EXPECT_EQ(count(Rect{composing.left, composing.top, composing.left + 25, composing.bottom},
                    [&](int64_t p) { return p == ink; }),
              0);
    EXPECT_EQ(count(inner(kSelectionEdit), [&](int64_t p) { return p == ink; }), 0);
    // The read-only edit on its parent's colour (WM_CTLCOLORSTATIC), its text drawn; the others
    // on the window colour.
    EXPECT_EQ(desktop.Pixel(shot.frame, Point{kReadOnlyEdit.right - 5, kReadOnlyEdit.top + 4}),
              static_cast<int64_t>(rgb(kPageBackground)));
    EXPECT_GT(count(inner(kReadOnlyEdit), isDark), 20);
    EXPECT_EQ(desktop.Pixel(shot.frame, Point{kPasswordEdit.right - 5, kPasswordEdit.top + 4}),
              static_cast<int64_t>(rgb(GetSysColor(COLOR_WINDOW))));
    // The password shows one mask per character, all alike: as many runs of inked columns as
    // the text has characters, of one width ("Wil1" drawn itself would give four unlike runs).
    std::vector<int> runs;
    const Rect pw = inner(kPasswordEdit);
    bool inRun = false;
    for (int32_t x = pw.left; x < pw.right; ++x) {
        const bool inked = count(Rect{x, pw.top, x + 1, pw.bottom}, isDark) > 0;
        if (inked && !inRun) runs.push_back(0);
        if (inked) ++runs.back();
        inRun = inked;
    }
    ASSERT_EQ(runs.size(), std::u16string_view(kPasswordText).size());
    for (int w : runs) EXPECT_EQ(w, runs[0]);
    // The multi-line edit: ink in each of its lines, none below them.
    const HWnd multi = GetDlgItem(shot.frame, 505);
    const int32_t line = YFromParam(SendMessage(multi, EM_POSFROMCHAR,
                             static_cast<WParam>(SendMessage(multi, EM_LINEINDEX, 1, 0)), 0));
    ASSERT_GT(line, 8);
    Point multiOrigin{0, 0};
    MapWindowPoints(multi, shot.frame, &multiOrigin, 1);
    for (int i = 0; i <= kMultiLineLines; ++i) {
        const Rect band{multiOrigin.x, multiOrigin.y + i * line, kMultiLineEdit.right - 2,
                        multiOrigin.y + (i + 1) * line};
        if (i < kMultiLineLines)
            EXPECT_GT(count(band, isDark), 30) << "line " << i;
        else
            EXPECT_EQ(count(band, isDark), 0) << "below the lines";
    }
}

}  // namespace ui_controlspage_test
