// The viewers' own combo box on the test desktop (1024 x 768): its list's rows, height and side,
// the keys and clicks with the list closed and open, the notifications a derived box gets, the
// prefix match the open list starts on, and the font name and font size boxes over a recording
// owner.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/lang.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/testkit/testdesktop.h"
#include "viewer/common/combobox.h"
#include "viewer/commonwindows.h"

namespace viewer_combobox_test {

using namespace vexil;
using namespace vexil::viewer;
namespace ui = vexil::ui;

// Counts the notifications.
class RecordingBox : public CvxComboBox {
public:
    // Plain running totals that nothing clears by itself. A test that checks one step sets the
    // counter to 0 first, otherwise it compares with the sum since the box was made.
    int selChanges = 0, enters = 0, dropDowns = 0, closeUps = 0, killFocus = 0;
    void OnSelChange() override { ++selChanges; }
    void OnEnter() override { ++enters; }
    void OnDropDown() override { ++dropDowns; }
    void OnCloseUp() override { ++closeUps; }
    void OnKillFocus() override { ++killFocus; }
};

// Stands in for the owner behind the font boxes. It applies nothing and only keeps what it was
// handed, so an empty vector proves that the box passed nothing on.
class RecordingHelper : public CvxFontUIHelper {
public:
    std::vector<std::u16string> names;
    std::vector<double> sizes;
    std::vector<int> commands;
    void ApplyFontName(const char16_t* name) override { names.emplace_back(name); }
    void ApplyFontSize(double points) override { sizes.push_back(points); }
    void RunListCommand(int index) override { commands.push_back(index); }
};

// Each test gets its own desktop and a borderless top window at the screen's origin. Positions
// inside that window are therefore also screen positions, which lets the tests compare a popup's
// rectangle directly with where they placed the box.
struct ViewerComboBox : ::testing::Test {
    void SetUp() override {
        ui::MonitorInfo m;
        m.monitor = ui::Rect{0, 0, 1024, 768};
        // The work area ends 40 px above the monitor's bottom. The placement test computes with
        // 728, so a change here has to be carried over there.
        m.work = ui::Rect{0, 0, 1024, 728};
        m.flags = ui::MONITORINFOF_PRIMARY;
        ui::SetMonitors({m});
        // The size box's rows depend on the interface language (16 in this one, 31 under 0x804),
        // so it is set before any box is made.
        ASSERT_TRUE(marvane::SetUiLanguage(0x409));
        top = viewercommontest::MakeWhiteTop(ui::Rect{0, 0, 1024, 728}, ui::WS_POPUP);
        ASSERT_TRUE(top);
        desktop.PumpUntilIdle();
    }
    // Undoes the switch to 0x804 that one test makes, so a test running later does not start in
    // that language.
    void TearDown() override { marvane::SetUiLanguage(0x409); }
    // Places a made box and shows it.
    void Place(CvxComboBox& box, ui::Rect r) {
        ASSERT_TRUE(box.hwnd());
        ui::MoveWindow(box.hwnd(), r.left, r.top, r.Width(), r.Height(), true);
        ui::ShowWindow(box.hwnd(), ui::SW_SHOW);
        desktop.PumpUntilIdle();
    }
    // Fills the box with "Item 100", "Item 101" and so on, so row 2 reads "Item 102". A failed
    // ASSERT in this helper leaves only the helper, and the calling test goes on.
    void Make(CvxComboBox& box, int flags, int items,
              ui::Rect r = ui::Rect::FromSize(40, 40, 160, 22)) {
        ASSERT_TRUE(box.Create(top, flags));
        for (int i = 0; i < items; ++i) box.AddString(u"Item " + Num(100 + i));
        Place(box, r);
    }
    // Widens char by char, which is enough because the digits are ASCII.
    static std::u16string Num(int n) {
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }
    ui::Rect PopupRect(const CvxComboBox& box) {
        ui::Rect r;
        ui::GetWindowRect(box.PopupWindow(), &r);
        return r;
    }
    // Asked from the list itself, so the expected heights hold for whatever font the rows use.
    int ItemHeight(const CvxComboBox& box) {
        return static_cast<int>(ui::SendMessage(box.ListWindow(), ui::LB_GETITEMHEIGHT, 0, 0));
    }
    // Alt has to stay down around the key: the same arrow without it steps the selection instead
    // of opening or closing the list.
    void AltKey(uint32_t vk) {
        desktop.KeyDown(ui::VK_MENU);
        desktop.Key(vk);
        desktop.KeyUp(ui::VK_MENU);
    }
    // The box calls the helper later on, so the helper must outlive it. The tests declare the
    // helper first, which makes it the last of the two to be destroyed.
    void MakeSizeBox(CvxFontSizeComboBox& box, RecordingHelper& helper) {
        ASSERT_TRUE(box.Create(&helper, top));
        Place(box, ui::Rect::FromSize(40, 40, 80, 22));
    }
    // A member of the fixture, so it outlives the boxes, which are locals of the test bodies.
    ui::TestDesktop desktop;
    ui::HWnd top;
};

TEST_F(ViewerComboBox, ListHeightFollowsTheRows) {
    RecordingBox empty;
    EXPECT_EQ(empty.GetCurSel(), -1) << "before the popup exists: the remembered index";
    Make(empty, 8, 0);
    // Index 3 does not exist in an empty list, so the selection stays at -1 and the text stays
    // empty.
    empty.SetCurSel(3);
    EXPECT_EQ(empty.GetCurSel(), -1);
    EXPECT_EQ(ui::GetWindowText(empty.hwnd()), u"");
    ui::SetFocus(empty.hwnd());
    AltKey(ui::VK_DOWN);
    ASSERT_TRUE(empty.IsDroppedDown());
    // With no rows only the 8 px around them remain: 0 rows + 8.
    EXPECT_EQ(PopupRect(empty).Height(), 8);
    desktop.Key(ui::VK_ESCAPE);
    EXPECT_FALSE(empty.IsDroppedDown());

    RecordingBox many;
    Make(many, 8, 25, ui::Rect::FromSize(300, 40, 160, 22));
    many.SetCurSel(1);
    ui::SetFocus(many.hwnd());
    AltKey(ui::VK_DOWN);
    ASSERT_TRUE(many.IsDroppedDown());
    // 25 items, but the list shows 20 at most unless SetMaxRows says otherwise.
    EXPECT_EQ(PopupRect(many).Height(), 20 * ItemHeight(many) + 8);
    // The box starts at y = 40 and is 22 high, so its lower edge is at 62.
    EXPECT_EQ(PopupRect(many).top, 62) << "below the box";
    EXPECT_EQ(ui::GetFocus(), many.ListWindow());
    // Moves to row 24, which lies outside the first 20 visible rows and forces the list to scroll.
    // The Escape below must then drop this move and leave index 1.
    desktop.Key(ui::VK_END);
    EXPECT_GT(ui::SendMessage(many.ListWindow(), ui::LB_GETTOPINDEX, 0, 0), 0) << "it scrolls";
    desktop.Key(ui::VK_ESCAPE);
    EXPECT_EQ(many.GetCurSel(), 1) << "Escape changes nothing";
    EXPECT_EQ(ui::GetFocus(), many.hwnd());
}

TEST_F(ViewerComboBox, KeysAndClicksWithTheListClosedAndOpen) {
    RecordingBox box;
    Make(box, 8, 5);
    ui::SetFocus(box.hwnd());
    struct Step {
        const char* what;
        int start;
        int expected;
        int notified;
    };
    // Up on item 0 and Down on the last do nothing; inside the range they step and notify.
    const Step steps[] = {{"up", 0, 0, 0}, {"down", 4, 4, 0}, {"up", 2, 1, 1}, {"down", 2, 3, 1}};
    for (const Step& s : steps) {
        box.SetCurSel(s.start);
        // Cleared after SetCurSel, so that only what the key causes is counted.
        box.selChanges = 0;
        desktop.Key(std::string(s.what) == "up" ? ui::VK_UP : ui::VK_DOWN);
        EXPECT_EQ(box.GetCurSel(), s.expected) << s.what << " " << s.start;
        EXPECT_EQ(box.selChanges, s.notified) << s.what << " " << s.start;
    }

    // A double click off the button on the last item wraps to 0 and notifies.
    box.SetCurSel(4);
    box.selChanges = 0;
    // x = 20 is well left of the button at the right end. From item 4 of 5 the step goes round to
    // 0, unlike the Down key, which stops on the last item.
    desktop.DoubleClick(box.hwnd(), ui::Point{20, 10});
    EXPECT_EQ(box.GetCurSel(), 0);
    EXPECT_EQ(box.selChanges, 1);
    desktop.Advance(1000);

    // Alt+Down opens, Alt+Up closes unchanged; Down and Enter in the list commit.
    box.selChanges = 0;
    AltKey(ui::VK_DOWN);
    EXPECT_TRUE(box.IsDroppedDown());
    EXPECT_EQ(box.dropDowns, 1);
    // Moves the list's own row from 0 to 1. Alt+Up then closes without committing, so the box
    // still reports 0 and no selection change.
    desktop.Key(ui::VK_DOWN);
    AltKey(ui::VK_UP);
    EXPECT_FALSE(box.IsDroppedDown());
    EXPECT_EQ(box.closeUps, 1) << "closing once tells once";
    EXPECT_EQ(box.GetCurSel(), 0);
    EXPECT_EQ(box.selChanges, 0);
    AltKey(ui::VK_DOWN);
    // Two steps take the list from row 0 to row 2, yet only Enter commits, so a single
    // notification is expected for both.
    desktop.Key(ui::VK_DOWN);
    desktop.Key(ui::VK_DOWN);
    desktop.Key(ui::VK_RETURN);
    EXPECT_FALSE(box.IsDroppedDown());
    EXPECT_EQ(box.GetCurSel(), 2);
    EXPECT_EQ(ui::GetWindowText(box.hwnd()), u"Item 102");
    EXPECT_EQ(box.selChanges, 1);
    EXPECT_EQ(box.enters, 0) << "Enter in the list is the list's";

    // A click on the button opens, a click on a row commits it.
    ui::Rect client;
    ui::GetClientRect(box.hwnd(), &client);
    desktop.Click(box.hwnd(), ui::Point{client.right - 8, 10});
    ASSERT_TRUE(box.IsDroppedDown());
    ui::Rect row;
    // Row 4 is the last of five and all of them are visible, so its rectangle, in the list's own
    // coordinates, can be clicked without scrolling first.
    ui::SendMessage(box.ListWindow(), ui::LB_GETITEMRECT, 4, reinterpret_cast<ui::LParam>(&row));
    desktop.Click(box.ListWindow(), ui::Point{row.left + 10, row.top + 3});
    EXPECT_FALSE(box.IsDroppedDown());
    EXPECT_EQ(box.GetCurSel(), 4);
    // One from the Enter commit above and one from this click; the counter was not reset in
    // between.
    EXPECT_EQ(box.selChanges, 2);
    EXPECT_EQ(ui::GetFocus(), box.hwnd());
    desktop.Key(ui::VK_RETURN);
    EXPECT_EQ(box.enters, 1);
    EXPECT_EQ(ui::GetWindowText(box.hwnd()), u"Item 104") << "Enter adds no line";
}

TEST_F(ViewerComboBox, ChoosingTheCurrentItemNotifiesOnlyForItemZeroWithFlag0x10) {
    struct Case {
        int flags;
        int current;
        int notified;
    };
    // In each case Enter commits the row that is already current. The failure text prints the
    // flags in decimal, so 8 | 0x10 shows as 24.
    const Case cases[] = {{8, 0, 0}, {8 | 0x10, 0, 1}, {8 | 0x10, 2, 0}, {8, 2, 0}};
    for (const Case& c : cases) {
        RecordingBox box;
        Make(box, c.flags, 4);
        box.SetCurSel(c.current);
        ui::SetFocus(box.hwnd());
        AltKey(ui::VK_DOWN);
        ASSERT_TRUE(box.IsDroppedDown());
        desktop.Key(ui::VK_RETURN);
        EXPECT_EQ(box.selChanges, c.notified) << c.flags << " " << c.current;
    }
}

TEST_F(ViewerComboBox, OpenListStartsOnThePrefixMatch) {
    // A text equal to a row letter for letter picks that row. Otherwise case is ignored: "arial"
    // lands on the longer "Arial Black", as does "ARIAL B". An empty text or one that matches
    // nothing starts on row 0, "Arial".
    const std::pair<std::u16string, std::u16string> cases[] = {{u"arial", u"Arial Black"},
                                                               {u"Arial", u"Arial"},
                                                               {u"", u"Arial"},
                                                               {u"Times", u"Arial"},
                                                               {u"ARIAL B", u"Arial Black"}};
    for (const auto& [typed, expected] : cases) {
        RecordingBox box;
        ASSERT_TRUE(box.Create(top, 8));
        box.AddString(u"Arial");
        box.AddString(u"Arial Black");
        box.AddString(u"Courier New");
        Place(box, ui::Rect::FromSize(40, 40, 160, 22));
        ui::SetWindowText(box.hwnd(), typed);
        ui::SetFocus(box.hwnd());
        AltKey(ui::VK_DOWN);
        // Read from the open list and not through GetCurSel, because the row is only highlighted
        // here and nothing has been committed.
        const auto sel =
            static_cast<int>(ui::SendMessage(box.ListWindow(), ui::LB_GETCURSEL, 0, 0));
        EXPECT_EQ(box.GetItemText(sel), expected) << std::string(typed.begin(), typed.end());
    }
}

TEST_F(ViewerComboBox, FocusToItsOwnListIsNoKillFocus) {
    RecordingBox box;
    Make(box, 8, 3);
    RecordingBox other;
    // Placed far below the first box, so it stays clear of that box's three-row list.
    Make(other, 8, 0, ui::Rect::FromSize(40, 300, 160, 22));
    ui::SetFocus(box.hwnd());
    AltKey(ui::VK_DOWN);
    // The open list takes the focus away from the box, but the two count as one control. Only the
    // later move to another box is reported, hence exactly one OnKillFocus at the end.
    ASSERT_EQ(ui::GetFocus(), box.ListWindow());
    EXPECT_EQ(box.killFocus, 0);
    desktop.Key(ui::VK_ESCAPE);
    ui::SetFocus(other.hwnd());
    desktop.PumpUntilIdle();
    EXPECT_EQ(box.killFocus, 1);
}

TEST_F(ViewerComboBox, ListOpensWhereItHasRoomInsideTheWorkArea) {
    // 20 px above the work area's bottom: above the box, all 16 rows.
    RecordingHelper helper;
    CvxFontSizeComboBox sizes;
    ASSERT_TRUE(sizes.Create(&helper, top));
    Place(sizes, ui::Rect{300, 728 - 20 - 22, 380, 728 - 20});
    ui::SetFocus(sizes.hwnd());
    AltKey(ui::VK_DOWN);
    ui::Rect r = PopupRect(sizes);
    // The list's lower edge meets the box's top at 728 - 20 - 22 = 686, since the 20 px below the
    // box cannot hold 16 rows.
    EXPECT_EQ(r.bottom, 728 - 42);
    EXPECT_EQ(r.Height(), 16 * ItemHeight(sizes) + 8);
    std::string error;
    EXPECT_TRUE(desktop.ScreenshotArea(ui::Rect{250, 300, 500, 728},
                                       viewercommontest::ShotPath("combo_up.png"), &error))
        << error;
    desktop.Key(ui::VK_ESCAPE);

    // Too many rows for either side: the side with more room, the rows that fit, on screen.
    RecordingBox tall;
    Make(tall, 8, 60, ui::Rect::FromSize(600, 300, 160, 22));
    // Lifts the usual limit of 20 rows, so that the room on the screen decides the height.
    tall.SetMaxRows(60);
    ui::SetFocus(tall.hwnd());
    AltKey(ui::VK_DOWN);
    r = PopupRect(tall);
    // The box spans 300 to 322, leaving 300 px above and 406 below, so the list goes below.
    EXPECT_GE(r.top, 322);
    EXPECT_LE(r.bottom, 728);
    // The height must be whole rows plus 8 px, and the next check wants nearly all the room used.
    // With rows of 15 px, say, 26 rows give 398 of the 406 px, and one more would not fit.
    EXPECT_EQ((r.Height() - 8) % ItemHeight(tall), 0);
    EXPECT_GT(r.Height(), 728 - 322 - ItemHeight(tall) - 8);
    desktop.Key(ui::VK_ESCAPE);

    // Near the right edge a long item widens the list leftwards; it never passes the left edge.
    RecordingBox wide;
    ASSERT_TRUE(wide.Create(top, 8));
    wide.AddString(u"Short");
    wide.AddString(u"A rather long item that needs far more room than the box");
    Place(wide, ui::Rect::FromSize(1024 - 120, 100, 100, 22));
    ui::SetFocus(wide.hwnd());
    AltKey(ui::VK_DOWN);
    r = PopupRect(wide);
    // The box ends at 904 + 100 = 1004. The list keeps that right edge and grows to the left.
    EXPECT_EQ(r.right, 1024 - 20);
    EXPECT_GT(r.Width(), wide.WidestText());
    EXPECT_GE(r.left, 0);
    EXPECT_TRUE(desktop.ScreenshotArea(ui::Rect{600, 80, 1024, 200},
                                       viewercommontest::ShotPath("combo_left.png"), &error))
        << error;
    desktop.Key(ui::VK_ESCAPE);

    RecordingBox huge;
    ASSERT_TRUE(huge.Create(top, 8));
    // Wider than the whole screen, so neither edge can follow the box; the list only has to stay
    // between 0 and 1024.
    huge.AddString(std::u16string(300, u'W'));
    Place(huge, ui::Rect::FromSize(10, 400, 100, 22));
    ui::SetFocus(huge.hwnd());
    AltKey(ui::VK_DOWN);
    r = PopupRect(huge);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, 1024);
}

TEST_F(ViewerComboBox, FontSizeRowsAndWhatATypedSizePasses) {
    RecordingHelper helper;
    CvxFontSizeComboBox box;
    MakeSizeBox(box, helper);
    EXPECT_EQ(box.GetCount(), 16);
    EXPECT_EQ(box.GetItemText(0), u"8");

    struct Typed {
        std::u16string text;
        std::vector<double> passed;
    };
    const Typed cases[] = {
        {u"10", {9.75}}, {u"10.5", {10.5}}, {u"1", {}}, {u"abc", {}}, {u"72", {72}}};
    ui::SetFocus(box.hwnd());
    for (const Typed& t : cases) {
        helper.sizes.clear();
        // Selects the whole text, so that typing replaces what the previous case left.
        ui::SendMessage(box.hwnd(), ui::EM_SETSEL, 0, -1);
        desktop.Type(t.text);
        desktop.Key(ui::VK_RETURN);
        EXPECT_EQ(helper.sizes, t.passed) << std::string(t.text.begin(), t.text.end());
    }
    // Not cleared again below, so the last check covers this second Enter and all three SetSize
    // calls.
    helper.sizes.clear();
    desktop.Key(ui::VK_RETURN);
    EXPECT_TRUE(helper.sizes.empty()) << "nothing typed since: no modification";

    // The row "10" stands for 9.75 points, which is also why typing "10" passes 9.75 above, while
    // "10.5" has no row and passes as typed.
    box.SetSize(9.75);
    EXPECT_EQ(box.GetItemText(box.GetCurSel()), u"10");
    EXPECT_EQ(ui::GetWindowText(box.hwnd()), u"10");
    // A size without a row clears the selection but still shows as text, rounded to two decimals:
    // 10.126 becomes 10.13.
    box.SetSize(13);
    EXPECT_EQ(box.GetCurSel(), -1);
    EXPECT_EQ(ui::GetWindowText(box.hwnd()), u"13");
    box.SetSize(10.126);
    EXPECT_EQ(ui::GetWindowText(box.hwnd()), u"10.13");
    EXPECT_TRUE(helper.sizes.empty()) << "SetSize tells nobody";
}

TEST_F(ViewerComboBox, FontSizeRowsInChinese) {
    // Must come before the box is made, as its rows are in the language set at that time.
    ASSERT_TRUE(marvane::SetUiLanguage(0x804));
    RecordingHelper helper;
    CvxFontSizeComboBox box;
    MakeSizeBox(box, helper);
    EXPECT_EQ(box.GetCount(), 31);
    EXPECT_EQ(box.GetItemText(0), u"初号");
    EXPECT_EQ(box.GetItemText(1), u"小初");
    box.SetSize(12);
    EXPECT_EQ(ui::GetWindowText(box.hwnd()), u"小四");
    ui::SetFocus(box.hwnd());
    AltKey(ui::VK_DOWN);
    ASSERT_TRUE(box.IsDroppedDown());
    // Goes from the row for 12 points to row 0, so Enter commits a real change. SetSize reported
    // nothing, which leaves exactly one size in the helper.
    desktop.Key(ui::VK_HOME);
    std::string error;
    EXPECT_TRUE(desktop.ScreenshotArea(ui::Rect{20, 20, 260, 500},
                                       viewercommontest::ShotPath("combo_chs.png"), &error))
        << error;
    // Choosing a named row passes its size.
    desktop.Key(ui::VK_RETURN);
    ASSERT_EQ(helper.sizes.size(), 1u);
    EXPECT_DOUBLE_EQ(helper.sizes[0], 42);
}

TEST_F(ViewerComboBox, FontNameBoxRefusesAnUnknownNameAndRunsCommandItems) {
    RecordingHelper helper;
    CvxFontNameComboBox box;
    ASSERT_TRUE(box.Create(&helper, top));
    // The test supplies the entries itself, so the rows do not depend on the fonts installed. The
    // row inserted on top has no entry and moves the two fonts to rows 1 and 2.
    box.Entries() = {{u"DejaVu Sans", u"DejaVu Sans"}, {u"DejaVu Serif", u"DejaVu Serif"}};
    box.FillList();
    box.InsertStringAtTop(u"More fonts...");
    Place(box, ui::Rect::FromSize(40, 40, 200, 22));
    ui::SetFocus(box.hwnd());

    std::string boxTree;
    desktop.Type(u"Nosuch Font");
    // Set up before Enter is pressed, because the refusal shows a message that waits for an
    // answer. Once the desktop is idle this records the windows on screen and presses Enter to
    // dismiss it.
    desktop.WhenIdle([&] {
        boxTree = desktop.DumpTree();
        ui::InjectKey(ui::VK_RETURN, true);
        ui::InjectKey(ui::VK_RETURN, false);
    });
    desktop.Key(ui::VK_RETURN);
    EXPECT_NE(boxTree.find("Nosuch Font"), std::string::npos) << boxTree;
    const std::u16string text = marvane::GetLangText(28311);
    // Only the part before the inserted name is compared, and at most 8 characters of it. The
    // narrowing to char relies on the English text that SetUp selects.
    const std::u16string head = text.substr(0, text.find(u"%s"));
    EXPECT_NE(
        boxTree.find(std::string(head.begin(), head.begin() + std::min<size_t>(head.size(), 8))),
        std::string::npos)
        << boxTree;
    EXPECT_TRUE(helper.names.empty());
    EXPECT_EQ(ui::GetFocus(), box.hwnd());

    ui::SendMessage(box.hwnd(), ui::EM_SETSEL, 0, -1);
    desktop.Type(u"DejaVu Serif");
    desktop.Key(ui::VK_RETURN);
    ASSERT_EQ(helper.names.size(), 1u);
    EXPECT_EQ(helper.names[0], u"DejaVu Serif");

    // The entry-less row on top: its index goes to RunListCommand; a font row names its font.
    box.SetCurSel(2);
    // From row 2 to row 1, which applies "DejaVu Sans". The next Up reaches row 0, which has no
    // font, so its index 0 goes out as a command.
    desktop.Key(ui::VK_UP);
    EXPECT_EQ(helper.names.back(), u"DejaVu Sans");
    desktop.Key(ui::VK_UP);
    EXPECT_EQ(helper.commands, std::vector<int>{0});
}

}  // namespace viewer_combobox_test
