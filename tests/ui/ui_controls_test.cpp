// The standard controls on the test desktop, driven by clicks and keys as a user makes them:
// buttons and their notifications, automatic check boxes and radio groups, the colours a parent
// gives, list box selection, sorting and owner drawing, and scroll bars (controls and a window's
// own), their positions, tracking and repeat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/lang.h"
#include "core/tempfolder.h"
#include "ui/controls/controlimpl.h"
#include "ui/controls/controls.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/uifonts.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_controls_test {

using namespace uitest;

// Adds WS_CHILD and WS_VISIBLE itself, so a caller's `style` holds only what is special to the
// control. The window is created but no messages are pumped, so its first painting waits for
// PumpUntilIdle. The handle comes back unchecked; a test that depends on it asserts it.
HWnd Make(HWnd parent, const char16_t* cls, uint32_t style, Rect r, uintptr_t id,
          const char16_t* text = u"") {
    CreateParams p;
    p.className = cls;
    p.text = text;
    p.style = WS_CHILD | WS_VISIBLE | style;
    p.Place(r);
    p.parent = parent;
    p.id = id;
    return CreateWindowEx(p);
}

// The notifications `code` from control `id` the parent got.
int Notified(const Recorder& parent, uintptr_t id, uint32_t code) {
    // The low word of a WM_COMMAND's wParam is the control id and the high word the notification
    // code; each match adds 1. The count runs over the whole log, so a test must give each control
    // its own id or clear parent.log between controls that share one.
    int n = 0;
    for (const Logged& l : parent.Only({WM_COMMAND}))
        n += LoWord(l.wParam) == id && HiWord(l.wParam) == code;
    return n;
}

// Puts red in the high byte, the order in which the desktop's pixel values are compared. The red
// 0x33, green 0x66 and blue 0xCC of the brush test become 0x3366CC. A raw ColorRef must not be
// compared with a pixel directly.
uint32_t Rgb(ColorRef c) {
    return (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c);
}

// Members are destroyed in reverse order, so `desktop`, declared first, exists before the recorder
// and outlives it. `parent` also outlives the test body, so a handler that captures the body's
// locals must be taken off before the body ends.
struct ControlsTest : ::testing::Test {
    void SetUp() override {
        // SetUp runs before every test, so the registration has to answer true each time, not just
        // the first. It must come before any Make, which creates windows by these class names.
        ASSERT_TRUE(RegisterControlClasses());
        top = parent.MakeTop(Rect::FromSize(100, 100, 700, 500));
        ASSERT_TRUE(top);
        desktop.PumpUntilIdle();
    }
    TestDesktop desktop;
    Recorder parent;
    HWnd top;
};

// ---- Buttons

TEST_F(ControlsTest, APushButtonIsClickedByAClickInsideAndBySpace) {
    struct Case {
        // The label is more than a trace text: the loop picks the input to simulate by comparing
        // it. Rewording a row can send it into another branch, and any label that no branch knows
        // ends in BM_CLICK.
        const char* how;
        uint32_t style;
        int clicks;
    };
    const Case cases[] = {
        {"click", 0, 1},
        {"press, leave, release outside", 0, 0},
        {"press, leave and come back", 0, 1},
        {"Space", 0, 1},
        {"Space held (the key repeats)", 0, 1},
        {"click on a disabled button", WS_DISABLED, 0},
        {"BM_CLICK", 0, 1},
    };
    uintptr_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Each round gets a new id, because the notifications of earlier buttons stay in the
        // parent's log and would otherwise be added to this round's count.
        const HWnd b = Make(top, WC_BUTTON, BS_PUSHBUTTON | c.style, Rect::FromSize(10, 10, 100, 30),
                            ++id, u"Push");
        ASSERT_TRUE(b);
        desktop.PumpUntilIdle();
        const std::string how = c.how;
        if (how == "click" || how == "click on a disabled button") {
            // A disabled button gets the same real click as an enabled one, at the centre of its
            // 100 x 30 pixels. The only difference is the expected count of 0.
            desktop.Click(b, Point{50, 15});
        } else if (how.rfind("press", 0) == 0) {
            // The button must keep following the mouse after it leaves: (150, 60) is outside in
            // both directions and has to lift the pushed look while the mouse button is still
            // down. (20, 5) is inside again, so a release there counts as a click, while a release
            // outside does not.
            desktop.MoveMouse(b, Point{50, 15});
            desktop.Press();
            EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
            desktop.MoveMouse(b, Point{150, 60});
            EXPECT_FALSE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
            if (how == "press, leave and come back") desktop.MoveMouse(b, Point{20, 5});
            desktop.Release();
        } else if (how.rfind("Space", 0) == 0) {
            // Keys go to the window with the focus, so it is set first. A second KeyDown with no
            // KeyUp between them stands for the keyboard's repeat; the button has to stay pushed
            // and still give one click for the whole hold.
            SetFocus(b);
            desktop.KeyDown(VK_SPACE);
            if (how != "Space") desktop.KeyDown(VK_SPACE);
            EXPECT_TRUE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
            desktop.KeyUp(VK_SPACE);
        } else {
            SendMessage(b, BM_CLICK, 0, 0);
        }
        EXPECT_EQ(Notified(parent, id, BN_CLICKED), c.clicks);
        // Whatever the route, a completed or abandoned press must not leave the button pushed in.
        EXPECT_FALSE(SendMessage(b, BM_GETSTATE, 0, 0) & BST_PUSHED);
        DestroyWindow(b);
    }
}

TEST_F(ControlsTest, AutomaticBoxesCycleTheirChecks) {
    struct Case {
        uint32_t style;
        // The list's length also sets how many clicks are made and how many BN_CLICKED are
        // expected. The three-state box returns to unchecked on its third click, giving 3
        // notifications. The plain box never changes its state here, yet must still report both of
        // its clicks.
        std::vector<LResult> afterEachClick;
    };
    const Case cases[] = {
        {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED, BST_CHECKED}},
        {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}},
        {BS_CHECKBOX, {BST_UNCHECKED, BST_UNCHECKED}},  // the parent checks a plain one
    };
    uintptr_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const HWnd b = Make(top, WC_BUTTON, c.style, Rect::FromSize(10, 10, 120, 20), ++id, u"Box");
        desktop.PumpUntilIdle();
        for (size_t i = 0; i < c.afterEachClick.size(); ++i) {
            // The point (6, 10) lies on the box itself, at the left edge and halfway down the 20
            // pixels.
            desktop.Click(b, Point{6, 10});
            EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), c.afterEachClick[i]) << "click " << i;
        }
        EXPECT_EQ(Notified(parent, id, BN_CLICKED), static_cast<int>(c.afterEachClick.size()));
        DestroyWindow(b);
    }
}

TEST_F(ControlsTest, AnIndeterminateBoxShowsASquareNotACheckMark) {
    // The 13-pixel box lies at the left, centred in the 20 pixels; its middle 7 x 7 pixels.
    const Rect middle{3, 6, 10, 13};
    const uint32_t ink = Rgb(GetSysColor(COLOR_WINDOWTEXT)), paper = Rgb(GetSysColor(COLOR_WINDOW));
    struct Case {
        uint32_t style;
        uint32_t check;
        // At most one of the two can be true. Both false means that the middle holds a mixture, as
        // a check mark on the box's background does.
        bool allInk, allPaper;
    };
    const Case cases[] = {
        {BS_3STATE, BST_INDETERMINATE, true, false},
        {BS_AUTO3STATE, BST_INDETERMINATE, true, false},
        {BS_3STATE, BST_CHECKED, false, false},  // a check mark crosses the middle
        {BS_3STATE, BST_UNCHECKED, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.check);
        const HWnd b = Make(top, WC_BUTTON, c.style, Rect::FromSize(10, 10, 120, 20), 30, u"Box");
        // The state is set by message before the pump, so the pixels read below show it and no
        // click is involved. The id can stay 30 in every round, since nothing here counts
        // notifications.
        SendMessage(b, BM_SETCHECK, c.check, 0);
        desktop.PumpUntilIdle();
        EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), c.check);
        // The box spans x 0 to 13 and y 3 to 16, as (20 - 13) / 2 is 3. Three pixels taken off
        // each side leave x 3 to 10 and y 6 to 13, which makes the 49 pixels counted. A count of 0
        // means the area is entirely of that colour.
        const int64_t notInk = desktop.PixelsNotOfColour(b, middle, ink);
        const int64_t notPaper = desktop.PixelsNotOfColour(b, middle, paper);
        EXPECT_EQ(notInk == 0, c.allInk) << notInk << " of 49 are not the mark's colour";
        EXPECT_EQ(notPaper == 0, c.allPaper) << notPaper << " of 49 are not the box's colour";
        if (c.check == BST_CHECKED) {
            // Not being solid ink is too weak a test for a check mark, since a square with one
            // stray pixel would pass. More than 10 of the 49 pixels must be something other than
            // ink.
            EXPECT_GT(notInk, 10);
        }
        DestroyWindow(b);
    }
}

TEST_F(ControlsTest, AnAutomaticRadioGroupKeepsOneChecked) {
    // Two groups: a1..a3 (a1 starts it) and b1..b2 (b1 starts it), made in that order.
    const char16_t* names[] = {u"a1", u"a2", u"a3", u"b1", u"b2"};
    HWnd radios[5];
    for (int i = 0; i < 5; ++i) {
        // A group runs from a control with WS_GROUP up to the next one that has it, in the order
        // of creation. Indexes 0 and 3 therefore cut the five buttons into 0..2 and 3..4, and
        // making them in another order would change the groups.
        const uint32_t group = (i == 0 || i == 3) ? WS_GROUP : 0;
        radios[i] = Make(top, WC_BUTTON, BS_AUTORADIOBUTTON | group | WS_TABSTOP,
                         Rect::FromSize(10, 10 + 24 * i, 120, 20), 31 + i, names[i]);
        ASSERT_TRUE(radios[i]);
    }
    // The second group starts with b1 checked, so that the clicks in the first group can show that
    // they leave the other group alone.
    SendMessage(radios[3], BM_SETCHECK, BST_CHECKED, 0);
    desktop.PumpUntilIdle();
    auto checks = [&] {
        std::string s;
        // One digit for each button in creation order: "01010" means that a2 and b1 are checked.
        for (HWnd r : radios) s += SendMessage(r, BM_GETCHECK, 0, 0) == BST_CHECKED ? '1' : '0';
        return s;
    };
    desktop.Click(radios[1], Point{6, 10});
    EXPECT_EQ(checks(), "01010");
    desktop.Click(radios[2], Point{6, 10});
    EXPECT_EQ(checks(), "00110");
    SetFocus(radios[0]);
    // Space on the focused a1 has to move the check within its group just as a click does: a3
    // loses it and b1 keeps its own.
    desktop.Key(VK_SPACE);
    EXPECT_EQ(checks(), "10010");
    desktop.Click(radios[4], Point{6, 10});
    EXPECT_EQ(checks(), "10001");
    // Clicking the checked one keeps it checked, and still tells the parent.
    desktop.Click(radios[4], Point{6, 10});
    EXPECT_EQ(checks(), "10001");
    // Id 35 is 31 + 4, the button b2, which was clicked twice.
    EXPECT_EQ(Notified(parent, 35, BN_CLICKED), 2);
}

// A text read into a buffer of a fixed length stays inside it with its terminator and never
// ends inside a surrogate pair.
TEST_F(ControlsTest, AControlsTextFitsTheBufferItIsReadInto) {
    const HWnd s = Make(top, WC_STATIC, SS_LEFT, Rect::FromSize(10, 10, 100, 20), 9, u"ab😀c");
    struct Case {
        // The room counts UTF-16 units including the terminator, and the text has 5 units because
        // the emoji takes two. A room of 4 could hold 3 units, but the third would be half of the
        // pair, so only "ab" is given. A room of 3 holds "ab" exactly.
        WParam room;
        LResult length;
        std::u16string text;
    };
    const Case cases[] = {
        {6, 5, u"ab😀c"}, {5, 4, u"ab😀"}, {4, 2, u"ab"}, {3, 2, u"ab"}, {1, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        // The fill makes any write past the room visible in buffer[c.room]. A new case needs a
        // room from 1 to 7: with 8 that index would leave the buffer, and with 0 there would be no
        // place for the terminator that the comparison relies on.
        char16_t buffer[8];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(SendMessage(s, WM_GETTEXT, c.room, reinterpret_cast<LParam>(buffer)), c.length);
        EXPECT_EQ(std::u16string(buffer), c.text);
        EXPECT_EQ(buffer[c.room], u'#');  // nothing written beyond the room
    }
    EXPECT_EQ(GetWindowText(s), u"ab😀c");
}

// A static list lets the log hook, a lambda that captures nothing, reach it. The list lives until
// the process ends, so it is cleared before each use.
std::vector<std::u16string>& LoggedLines() {
    static std::vector<std::u16string> lines;
    return lines;
}
std::vector<std::u16string>& OpenedLinks() {
    static std::vector<std::u16string> opened;
    return opened;
}

TEST_F(ControlsTest, ALinkOpensItsTargetThroughTheOpenerOrSaysItIsNotAvailable) {
    const HWnd button = Make(top, WC_BUTTON, 0, Rect::FromSize(10, 50, 100, 20), 7, u"b");
    // Only the refusal matters here: a button cannot be made a link, while the static control
    // below can.
    EXPECT_FALSE(MakeLink(button, u"https://example.com/"));
    const HWnd link = Make(top, WC_STATIC, SS_LEFT, Rect::FromSize(10, 10, 150, 20), 8, u"Our site");
    ASSERT_TRUE(MakeLink(link, u"https://example.com/vexil"));
    desktop.PumpUntilIdle();
    desktop.MoveMouse(link, Point{20, 10});
    EXPECT_EQ(desktop.Cursor(), IDC_HAND);

    // No opener has been set in this test yet, so the click has to end in a log line instead of an
    // opened target. The hook is taken off right after the click, so that later log lines do not
    // land in the list.
    marvane::SetCoreHooks(nullptr, [](const std::u16string& text, bool) { LoggedLines().push_back(text); },
                          nullptr);
    LoggedLines().clear();
    desktop.Click(link, Point{20, 10});
    marvane::SetCoreHooks(nullptr, nullptr, nullptr);
    ASSERT_EQ(LoggedLines().size(), 1u);
    // The two parts are searched for separately, which leaves the rest of the message's wording
    // free to change.
    EXPECT_NE(LoggedLines()[0].find(u"https://example.com/vexil"), std::u16string::npos);
    EXPECT_NE(LoggedLines()[0].find(u"not available"), std::u16string::npos);

    SetLinkOpener([](std::u16string_view target) {
        // The target arrives as a view, so it is copied into a string of its own to remain valid
        // after the call.
        OpenedLinks().emplace_back(target);
        return true;
    });
    OpenedLinks().clear();
    // Three attempts, two openings: the click, then Enter on the focused link, and last a press
    // that is released at (200, 60), outside the 150 x 20 link.
    desktop.Click(link, Point{20, 10});
    desktop.Key(VK_RETURN);  // the click gave it the focus
    desktop.MoveMouse(link, Point{20, 10});
    desktop.Press();
    desktop.MoveMouse(link, Point{200, 60});
    desktop.Release();  // let go elsewhere: nothing opens
    // The opener is not part of the fixture and would stay set for later tests. It is reset before
    // the comparison, so a failure there cannot leave it behind.
    SetLinkOpener(nullptr);
    EXPECT_EQ(OpenedLinks(), (std::vector<std::u16string>{u"https://example.com/vexil",
                                                          u"https://example.com/vexil"}));
}

// ---- Colours

TEST_F(ControlsTest, TheParentsBrushFillsTheControl) {
    const ColorRef mine = MakeColorRef(0x33, 0x66, 0xCC);
    const HBrush brush = CreateSolidBrush(mine);
    bool answer = true;
    // The handler holds `answer` and `brush` by reference, so one handler serves both rounds of
    // each case: while `answer` is false it declines the message, and the control's own colour
    // should appear.
    parent.handler = [&](const MessageArgs& a, LResult& r) {
        if (!answer || (a.message != WM_CTLCOLORSTATIC && a.message != WM_CTLCOLORBTN &&
                        a.message != WM_CTLCOLORLISTBOX))
            return false;
        // The result of a WM_CTLCOLOR message is the brush to paint the background with, passed as
        // a plain number.
        r = static_cast<LResult>(brush.value);
        return true;
    };
    struct Case {
        const char16_t* cls;
        uint32_t style;
        uint32_t message;
        // The point must avoid text and frames. In a 120 x 30 control, x 110 is far to the right
        // of the short "Text"; the group box is probed inside its frame; the list box has no
        // items, so its whole inside is background.
        Point spot;      // a client pixel of background
        int background;  // the control's own colour without the parent's brush
    };
    const Case cases[] = {
        {WC_STATIC, SS_LEFT, WM_CTLCOLORSTATIC, Point{110, 15}, COLOR_BTNFACE},
        {WC_STATIC, SS_SUNKEN, WM_CTLCOLORSTATIC, Point{110, 15}, COLOR_BTNFACE},
        {WC_BUTTON, BS_AUTOCHECKBOX, WM_CTLCOLORBTN, Point{110, 15}, COLOR_BTNFACE},
        {WC_BUTTON, BS_GROUPBOX, WM_CTLCOLORBTN, Point{60, 25}, COLOR_BTNFACE},
        {WC_LISTBOX, LBS_NOINTEGRALHEIGHT, WM_CTLCOLORLISTBOX, Point{60, 20}, COLOR_WINDOW},
    };
    uintptr_t id = 40;
    for (const Case& c : cases) {
        for (bool parentAnswers : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "class " << std::string(c.cls, c.cls + 6)
                                              << " style " << c.style << " answer "
                                              << parentAnswers);
            answer = parentAnswers;
            // With the log emptied, the count below covers this window alone. The control has to
            // ask its parent in both rounds, whether or not the parent gives a brush.
            parent.log.clear();
            // A new window for each answer makes sure that the second round does not read pixels
            // painted with the first round's brush.
            const HWnd h = Make(top, c.cls, c.style, Rect::FromSize(20, 20, 120, 30), ++id, u"Text");
            ASSERT_TRUE(h);
            desktop.PumpUntilIdle();
            EXPECT_GE(parent.Count(c.message), 1);
            EXPECT_EQ(desktop.Pixel(h, c.spot),
                      static_cast<int64_t>(Rgb(parentAnswers ? mine : GetSysColor(c.background))));
            DestroyWindow(h);
        }
    }
    // The handler goes first, since it refers to locals of this test, and then the brush, which by
    // now no control is left to paint with.
    parent.handler = nullptr;
    DeleteObject(brush);
}

// ---- List boxes

struct ListBoxTest : ControlsTest {
    // LBS_NOTIFY is added to every list, as a list box sends LBN_SELCHANGE only with it. The id is
    // always 50, so two lists in one test share their count in the parent's log. The texts run
    // from "Item A", one letter for each item, which gives letters for up to 26 items.
    HWnd MakeList(uint32_t style, int items, Rect r = Rect::FromSize(20, 20, 200, 200)) {
        const HWnd list = Make(top, WC_LISTBOX, style | LBS_NOTIFY, r, 50);
        for (int i = 0; i < items; ++i) {
            const std::u16string t = u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i));
            SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(t.c_str()));
        }
        desktop.PumpUntilIdle();
        return list;
    }
    std::vector<int32_t> Selected(HWnd list) {
        // At most 64 indexes are returned. A negative answer, which a single-selection list gives,
        // becomes an empty result, so it looks the same as having nothing selected.
        std::vector<int32_t> out(64, -1);
        const LResult n = SendMessage(list, LB_GETSELITEMS, out.size(), reinterpret_cast<LParam>(out.data()));
        out.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return out;
    }
    // A click on row `row` (from the top) with the keys held.
    void ClickRow(HWnd list, int row, bool ctrl, bool shift) {
        const int32_t h = static_cast<int32_t>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
        if (ctrl) desktop.KeyDown(VK_CONTROL);
        if (shift) desktop.KeyDown(VK_SHIFT);
        desktop.Click(list, Point{30, row * h + h / 2});
        if (shift) desktop.KeyUp(VK_SHIFT);
        if (ctrl) desktop.KeyUp(VK_CONTROL);
    }
};

TEST_F(ListBoxTest, ExtendedSelectionFollowsCtrlAndShiftClicks) {
    const HWnd list = MakeList(LBS_EXTENDEDSEL | WS_BORDER, 10);
    struct Step {
        const char* what;
        int row;
        bool ctrl, shift;
        std::vector<int32_t> selected;
        // A plain click or a Ctrl-click moves the anchor, even when the Ctrl-click deselects the
        // row. That is why Shift-click 4 after "Ctrl-click 2 takes it out" selects 2..4. Clicks
        // with Shift leave the anchor where it is, so the steps depend on their order.
        int32_t anchor;
    };
    const Step steps[] = {
        {"click 2", 2, false, false, {2}, 2},
        {"Ctrl-click 5", 5, true, false, {2, 5}, 5},
        {"Ctrl-click 2 takes it out", 2, true, false, {5}, 2},
        {"Shift-click 4 selects from the anchor alone", 4, false, true, {2, 3, 4}, 2},
        {"Ctrl+Shift-click 7 adds from the anchor", 7, true, true, {2, 3, 4, 5, 6, 7}, 2},
        {"Shift-click 0 replaces with anchor..0", 0, false, true, {0, 1, 2}, 2},
        {"click 9", 9, false, false, {9}, 9},
    };
    int changes = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const std::vector<int32_t> before = Selected(list);
        ClickRow(list, s.row, s.ctrl, s.shift);
        EXPECT_EQ(Selected(list), s.selected);
        EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), static_cast<LResult>(s.selected.size()));
        EXPECT_EQ(SendMessage(list, LB_GETANCHORINDEX, 0, 0), s.anchor);
        EXPECT_EQ(SendMessage(list, LB_GETCARETINDEX, 0, 0), s.row);
        // A notification is expected only when the selection really differs from the one before.
        // Every step in the table changes it, so the running total grows by one each time; the
        // comparison keeps the total right if a step without a change is added.
        changes += before != s.selected;
        EXPECT_EQ(Notified(parent, 50, LBN_SELCHANGE), changes);
    }
    // Shift+Down from the caret extends from the anchor.
    desktop.KeyDown(VK_SHIFT);
    // The last click left both the caret and the anchor at 9. Two presses of Up move the caret to
    // 7 while the anchor stays, which selects 7..9.
    desktop.Key(VK_UP);
    desktop.Key(VK_UP);
    desktop.KeyUp(VK_SHIFT);
    EXPECT_EQ(Selected(list), (std::vector<int32_t>{7, 8, 9}));
}

TEST_F(ListBoxTest, MultipleSelectionTogglesAndSingleSelectionMoves) {
    const HWnd multi = MakeList(LBS_MULTIPLESEL, 6);
    ClickRow(multi, 1, false, false);
    ClickRow(multi, 3, false, false);
    ClickRow(multi, 1, false, false);
    EXPECT_EQ(Selected(multi), (std::vector<int32_t>{3}));
    // The index -1 addresses every item at once, so this selects all six, including row 3, which
    // was selected already.
    SendMessage(multi, LB_SETSEL, 1, -1);
    EXPECT_EQ(Selected(multi), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(SendMessage(multi, LB_SETCURSEL, 1, 0), LB_ERR);  // single selection only
    DestroyWindow(multi);
    // The next list has the same id 50, so the notifications of this one must go before the count
    // of 2 below can be right.
    parent.log.clear();

    const HWnd single = MakeList(0, 6);
    EXPECT_EQ(SendMessage(single, LB_GETSELITEMS, 4, 0), LB_ERR);  // multiple selection only
    ClickRow(single, 4, true, false);  // Ctrl means nothing here
    EXPECT_EQ(SendMessage(single, LB_GETCURSEL, 0, 0), 4);
    desktop.Key(VK_DOWN);
    EXPECT_EQ(SendMessage(single, LB_GETCURSEL, 0, 0), 5);
    desktop.Key(VK_DOWN);  // stays on the last
    EXPECT_EQ(SendMessage(single, LB_GETCURSEL, 0, 0), 5);
    // The two changes are the click on 4 and the first Down to 5. The second Down has nowhere to
    // go and must not notify.
    EXPECT_EQ(Notified(parent, 50, LBN_SELCHANGE), 2);
    // Removing items before the selection moves it along; removing it clears it.
    EXPECT_EQ(SendMessage(single, LB_DELETESTRING, 0, 0), 5);
    EXPECT_EQ(SendMessage(single, LB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(SendMessage(single, LB_DELETESTRING, 4, 0), 4);
    EXPECT_EQ(SendMessage(single, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessage(single, LB_DELETESTRING, 4, 0), LB_ERR);
}

TEST_F(ListBoxTest, SortedItemsFollowTheCollationIgnoringCaseAndKeepTheirOrderWhenEqual) {
    const HWnd list = Make(top, WC_LISTBOX, LBS_SORT | LBS_HASSTRINGS, Rect::FromSize(20, 20, 200, 200), 51);
    // Each item carries its arrival number, to tell equal texts apart.
    const char16_t* arriving[] = {u"zebra", u"Apple", u"北京", u"apple", u"上海", u"Éclair",
                                  u"banana", u"广州", u"Zebra", u"eclair", u"APPLE", u"1999"};
    for (size_t i = 0; i < std::size(arriving); ++i) {
        const LResult at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(arriving[i]));
        ASSERT_GE(at, 0);
        // The add answers the place where sorting put the item, and that index is good only until
        // the next add shifts it, so the arrival number is attached at once. The number then has
        // to travel with its item.
        SendMessage(list, LB_SETITEMDATA, static_cast<WParam>(at), static_cast<LParam>(i));
    }
    // The user's locale here is the C one: the root collation, digits, then Latin letters
    // without regard to case (accents count after letters), then the Han characters.
    const std::vector<std::pair<std::u16string, int>> want = {
        {u"1999", 11}, {u"Apple", 1}, {u"apple", 3}, {u"APPLE", 10}, {u"banana", 6},
        {u"eclair", 9}, {u"Éclair", 5}, {u"zebra", 0}, {u"Zebra", 8}, {u"上海", 4},
        {u"北京", 2}, {u"广州", 7}};
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), static_cast<LResult>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        // The numbers show what the texts alone cannot: "Apple", "apple" and "APPLE" compare equal
        // and so keep their arrival order 1, 3, 10. "eclair" (9) comes before "Éclair" (5)
        // although it arrived later, because the accent does count.
        char16_t text[32] = {};
        EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, i, 0), static_cast<LResult>(want[i].first.size()));
        SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LParam>(text));
        EXPECT_EQ(std::u16string(text), want[i].first) << "item " << i;
        EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, i, 0), want[i].second) << "item " << i;
    }
    // LB_INSERTSTRING puts an item where it is told, sorted or not.
    EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LParam>(u"zzz")), 0);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LParam>(u"ZZZ")), 0);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, 0, reinterpret_cast<LParam>(u"ecl")), 6);
    // The list holds 13 items by now, so position 99 is refused rather than moved to the end. A
    // null text is refused as well.
    EXPECT_EQ(SendMessage(list, LB_INSERTSTRING, 99, reinterpret_cast<LParam>(u"x")), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_ADDSTRING, 0, 0), LB_ERR);
}

TEST_F(ListBoxTest, UnderAChineseUiChineseItemsSortByPinyin) {
    // The default GUI font is chosen once, by the language of its first use: it stays.
    GetStockObject(DEFAULT_GUI_FONT);
    testutil::TempFolder dir;
    // The file begins with the UTF-8 byte order mark. The literal is split after it because a hex
    // escape takes in every hex digit that follows: joined up, the "1" would become part of the
    // escape for 0xBF.
    dir.Write("lang/vx7srvchs.lang", "\xEF\xBB\xBF" "1=\xE6\x8A\xA5\xE8\xA1\xA8\n");
    marvane::SetLanguageFolder(dir.path16());
    ASSERT_TRUE(marvane::LoadLanguage(marvane::ChooseLanguageEntry(0x804)));
    ASSERT_TRUE(IsChineseUi());
    // The list is made while the UI is Chinese but filled only after the change back to English,
    // so the pinyin order can only come from what the list took up at its creation.
    const HWnd list = Make(top, WC_LISTBOX, LBS_SORT, Rect::FromSize(20, 20, 200, 200), 54);
    // The texts, the folder and the language are settings of the whole process, not of the
    // fixture. They are put back before the remaining checks, so that a failure there cannot carry
    // the Chinese UI into other tests.
    marvane::ReleaseLangTexts();
    marvane::SetLanguageFolder(u"");
    marvane::SetUiLanguage(0x0409);  // the tests after this one see the English interface
    ASSERT_FALSE(IsChineseUi());
    // A list made under the Chinese UI keeps its order after the UI changed.
    for (const char16_t* t : {u"上海", u"zebra", u"北京", u"Apple", u"广州", u"成都", u"apple", u"阿里"})
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(t));
    // Chinese order: the Han characters first, by pinyin (a li, bei jing, cheng du, guang zhou,
    // shang hai), then the Latin letters.
    const std::vector<std::u16string> want = {u"阿里", u"北京", u"成都", u"广州",
                                              u"上海", u"Apple", u"apple", u"zebra"};
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), static_cast<LResult>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        char16_t text[16] = {};
        SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LParam>(text));
        EXPECT_EQ(std::u16string(text), want[i]) << "item " << i;
    }
}

TEST_F(ListBoxTest, ALongSortedListKeepsItsOrderAsItGrowsAndShrinks) {
    // Words of a to z with the first letter in either case: the collation orders them as their
    // lower-case spelling does; equal ones stay in the order they came in.
    const HWnd list = Make(top, WC_LISTBOX, LBS_SORT, Rect::FromSize(20, 20, 200, 200), 53);
    struct Word {
        std::u16string text;
        int arrival;
    };
    std::vector<Word> words;
    // The fixed seed gives the same words on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits by design of the language.
    uint32_t seed = 7;
    for (int i = 0; i < 5000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // A word has one to three letters from a to f, which gives at most 6 + 36 + 216 = 258
        // spellings apart from case. Among 5000 words many are therefore equal to the collation,
        // which puts the order of equal items to a real test.
        std::u16string t;
        for (int k = 0, n = 1 + static_cast<int>((seed >> 10) % 3); k < n; ++k)
            t.push_back(static_cast<char16_t>(u'a' + (seed >> (12 + 3 * k)) % 6));
        if ((seed >> 30) & 1) t[0] = static_cast<char16_t>(t[0] - 32);
        words.push_back(Word{t, i});
        const LResult at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(t.c_str()));
        ASSERT_GE(at, 0);
        SendMessage(list, LB_SETITEMDATA, static_cast<WParam>(at), i);
    }
    // Handles A to Z only, which is enough because the generated words contain nothing beyond
    // plain letters.
    auto lower = [](std::u16string t) {
        for (char16_t& c : t)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        return t;
    };
    // The vector is the model the list is compared with. The sort has to be stable: the list
    // places an equal item after those already there, and another sort could mix up their arrival
    // numbers.
    std::stable_sort(words.begin(), words.end(),
                     [&](const Word& a, const Word& b) { return lower(a.text) < lower(b.text); });
    // Compares text and arrival number item by item. An ASSERT inside a lambda leaves only the
    // lambda, so the test goes on after a failed check and may report later failures that follow
    // from the first.
    auto check = [&] {
        ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), static_cast<LResult>(words.size()));
        for (size_t i = 0; i < words.size(); ++i) {
            char16_t text[8] = {};
            SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LParam>(text));
            ASSERT_EQ(std::u16string(text), words[i].text) << "item " << i;
            ASSERT_EQ(SendMessage(list, LB_GETITEMDATA, i, 0), words[i].arrival) << "item " << i;
        }
    };
    check();
    // Every third item out, then a few more in: the places stay right across the chunks.
    for (size_t i = words.size(); i-- > 0;)
        if (i % 3 == 0) {
            // Going from the last index to the first keeps the smaller indexes valid while items
            // disappear, in the list and the model alike. Indexes 0, 3, ... 4998 go, which is 1667
            // items, and 3333 stay.
            SendMessage(list, LB_DELETESTRING, i, 0);
            words.erase(words.begin() + static_cast<ptrdiff_t>(i));
        }
    check();
    // The words aim at the ends and the middle: "a" is the lowest spelling and belongs after every
    // word equal to it, while "Fff" is the highest possible one and belongs at the very end.
    for (const char16_t* t : {u"a", u"Fff", u"cab", u"B"}) {
        const LResult at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(t));
        SendMessage(list, LB_SETITEMDATA, static_cast<WParam>(at), -1);
        // upper_bound finds the place after all equal words, the same rule by which a newcomer
        // follows its equals in the list. The model is then updated at that place, so the next
        // word is searched for in the right state.
        const auto place = std::upper_bound(words.begin(), words.end(), lower(t),
                                            [&](const std::u16string& k, const Word& w) { return k < lower(w.text); });
        EXPECT_EQ(at, place - words.begin()) << std::string(t, t + 1);
        words.insert(place, Word{t, -1});
    }
    check();
}

TEST_F(ListBoxTest, OwnerDrawnItemsAreDrawnOnlyWhileTheyShow) {
    struct Drawn {
        uint32_t item, state;
        Rect rc;
    };
    std::vector<Drawn> drawn;
    int measured = 0;
    // The handler has to be in place before the list is made, because a list with rows of one
    // fixed height asks for that height once, during its creation. The count of 1 right after Make
    // checks this.
    parent.handler = [&](const MessageArgs& a, LResult& r) {
        if (a.message == WM_MEASUREITEM) {
            reinterpret_cast<MeasureItemStruct*>(a.lParam)->itemHeight = 20;
            ++measured;
            r = 1;
            return true;
        }
        if (a.message == WM_DRAWITEM) {
            const auto* dis = reinterpret_cast<const DrawItemStruct*>(a.lParam);
            EXPECT_EQ(dis->ctlType, ODT_LISTBOX);
            EXPECT_EQ(dis->ctlId, 52u);
            drawn.push_back(Drawn{dis->itemId, dis->itemState, dis->rcItem});
            r = 1;
            return true;
        }
        return false;
    };
    // 5 rows of 20 pixels inside a 1-pixel border.
    const HWnd list = Make(top, WC_LISTBOX,
                           LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL | WS_BORDER,
                           Rect::FromSize(20, 20, 150, 102), 52);
    EXPECT_EQ(measured, 1);
    for (int i = 0; i < 30; ++i) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(u"row"));
    desktop.PumpUntilIdle();
    auto items = [&] {
        std::vector<uint32_t> ids;
        for (const Drawn& d : drawn) ids.push_back(d.item);
        return ids;
    };
    // Thirty items were added before any painting, yet only the five visible rows may be drawn,
    // each once and from the top down.
    EXPECT_EQ(items(), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    ASSERT_FALSE(drawn.empty());
    // Row 1 starts at y = 20, in the list's client coordinates. Its width is the 150 pixels less
    // the two border pixels and the scroll bar.
    EXPECT_EQ(drawn[1].rc, Rect::FromSize(0, 20, 150 - 2 - GetSystemMetrics(SM_CXVSCROLL), 20));

    drawn.clear();
    SendMessage(list, LB_SETCURSEL, 2, 0);
    SetFocus(list);
    desktop.PumpUntilIdle();
    // Selecting and focusing may draw item 2 more than once, so the last state seen is the one
    // that counts. The other items may be drawn again, but never as selected or focused.
    uint32_t state2 = 0;
    for (const Drawn& d : drawn) {
        EXPECT_LE(d.item, 4u);
        if (d.item == 2) state2 = d.state;
        if (d.item != 2) {
            EXPECT_EQ(d.state & (ODS_SELECTED | ODS_FOCUS), 0u) << d.item;
        }
    }
    EXPECT_EQ(state2 & (ODS_SELECTED | ODS_FOCUS), ODS_SELECTED | ODS_FOCUS);

    drawn.clear();
    SendMessage(list, LB_SETTOPINDEX, 10, 0);
    desktop.PumpUntilIdle();
    EXPECT_EQ(items(), (std::vector<uint32_t>{10, 11, 12, 13, 14}));

    drawn.clear();
    // Neither the scrolling nor the invalidation may lead to a drawing request while the list is
    // hidden.
    ShowWindow(list, SW_HIDE);
    SendMessage(list, LB_SETTOPINDEX, 20, 0);
    InvalidateRect(list, nullptr, true);
    desktop.PumpUntilIdle();
    EXPECT_TRUE(drawn.empty());
    parent.handler = nullptr;
}

TEST_F(ListBoxTest, VariableItemsTakeTheHeightsTheirOwnerGives) {
    std::vector<uint32_t> drawn;
    parent.handler = [&](const MessageArgs& a, LResult& r) {
        if (a.message == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MeasureItemStruct*>(a.lParam);
            // The height follows from the item's data, so it differs from item to item: data 0
            // gives 10, data 3 gives 40, and data 4 gives 10 again.
            mis->itemHeight = 10 + 10 * static_cast<uint32_t>(mis->itemData % 4);  // 10..40
            r = 1;
            return true;
        }
        if (a.message == WM_DRAWITEM) {
            drawn.push_back(reinterpret_cast<const DrawItemStruct*>(a.lParam)->itemId);
            r = 1;
            return true;
        }
        return false;
    };
    const HWnd list = Make(top, WC_LISTBOX, LBS_OWNERDRAWVARIABLE | WS_VSCROLL,
                           Rect::FromSize(20, 20, 150, 100), 55);
    // Without LBS_HASSTRINGS an owner-drawn list takes the lParam as the item's data rather than
    // as a pointer to text, so plain numbers can be passed here.
    for (int i = 0; i < 12; ++i) SendMessage(list, LB_ADDSTRING, 0, i);  // the data: 0..11
    desktop.PumpUntilIdle();
    // Heights 10, 20, 30, 40, 10, ...: items 0..3 fill 100 pixels.
    EXPECT_EQ(drawn, (std::vector<uint32_t>{0, 1, 2, 3}));
    struct Place {
        int index;
        int32_t top, height;
    };
    // An item's top is the sum of the heights above it: item 2 lies at 10 + 20 = 30 and item 5 at
    // 10 + 20 + 30 + 40 + 10 = 110. Item 5 is below the 100 visible pixels, and its rectangle is
    // still given.
    for (const Place& p : {Place{0, 0, 10}, Place{2, 30, 30}, Place{5, 110, 20}}) {
        Rect r;
        ASSERT_EQ(SendMessage(list, LB_GETITEMRECT, p.index, reinterpret_cast<LParam>(&r)), 1);
        EXPECT_EQ(r.top, p.top) << p.index;
        EXPECT_EQ(r.Height(), p.height) << p.index;
        EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, p.index, 0), p.height);
    }
    // Scrolled to item 4: 10 + 20 + 30 + 40 again.
    drawn.clear();
    SendMessage(list, LB_SETTOPINDEX, 4, 0);
    desktop.PumpUntilIdle();
    EXPECT_EQ(drawn, (std::vector<uint32_t>{4, 5, 6, 7}));
    // With item 4 at the top, item 4 covers y 0 to 10, item 5 covers 10 to 30 and item 6 covers 30
    // to 60, so y = 35 falls on item 6. The high word 0 says that the point is inside the client
    // area.
    EXPECT_EQ(SendMessage(list, LB_ITEMFROMPOINT, 0, MakeLParam(5, 35)), MakeLParam(6, 0));
    parent.handler = nullptr;
}

TEST_F(ListBoxTest, MoreItemsThanRowsShowTheScrollBar) {
    // The row height comes from an empty list that is destroyed again, because the sizes of the
    // real list are built from it before that list exists.
    const int32_t h = [&] {
        const HWnd probe = MakeList(0, 0);
        const int32_t height = static_cast<int32_t>(SendMessage(probe, LB_GETITEMHEIGHT, 0, 0));
        DestroyWindow(probe);
        return height;
    }();
    ASSERT_GT(h, 0);
    const int32_t bar = GetSystemMetrics(SM_CXVSCROLL);
    // 20 rows inside the border, made a little taller: the height is cut to whole rows.
    const HWnd list = MakeList(WS_VSCROLL | WS_BORDER, 20, Rect::FromSize(20, 20, 200, 20 * h + 2 + h / 2));
    Rect client;
    GetClientRect(list, &client);
    EXPECT_EQ(client.Height(), 20 * h);
    // The 200 pixels less two border pixels. The list was made with WS_VSCROLL, but the style bit
    // is taken away while every item fits, so the bit tells whether the bar is showing.
    EXPECT_EQ(client.Width(), 198);  // 20 items fit: no bar
    EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);

    for (int i = 0; i < 5; ++i) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(u"more"));
    desktop.PumpUntilIdle();
    GetClientRect(list, &client);
    EXPECT_EQ(client.Width(), 198 - bar);
    EXPECT_TRUE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
    ScrollInfo info;
    info.mask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &info));
    EXPECT_EQ(info.min, 0);
    // The range is that of the item indexes, 0 to 24 for 25 items, with 20 rows as the page. The
    // highest top index is therefore 24 - 20 + 1 = 5, where the drag below ends.
    EXPECT_EQ(info.max, 24);
    EXPECT_EQ(info.page, 20u);
    EXPECT_EQ(info.pos, 0);
    // The bar shows: the thumb (a button's face) from below the top arrow over 20 of the 25
    // rows' share of the track, the track below it.
    auto barPixel = [&](int32_t y) { return desktop.Pixel(top, Point{20 + 1 + 198 - bar / 2, 20 + 1 + y}); };
    // The bar lies outside the list's client area, so its pixels are read in the parent's
    // coordinates. The first point is just under the top arrow, on the thumb, and the second just
    // above the bottom arrow, where the track is free.
    EXPECT_EQ(barPixel(bar + 4), static_cast<int64_t>(Rgb(GetSysColor(COLOR_BTNFACE))));
    EXPECT_EQ(barPixel(20 * h - bar - 2), static_cast<int64_t>(Rgb(GetSysColor(COLOR_SCROLLBAR))));

    // Its down arrow scrolls a row, and the thumb can be dragged to the end.
    desktop.Click(list, Point{client.right + bar / 2, client.bottom - bar / 2});
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);
    // The thumb covers about four fifths of the track, so the middle of the bar is certain to hit
    // it. The drag then goes 40 pixels below the list, and the position must stop at 5 instead of
    // running past it.
    desktop.MoveMouse(list, Point{client.right + bar / 2, client.bottom / 2});
    desktop.Press();
    desktop.MoveMouse(list, Point{client.right + bar / 2, client.bottom + 40});
    desktop.Release();
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 5);
    // Fewer items again hide it.
    for (int i = 0; i < 5; ++i) SendMessage(list, LB_DELETESTRING, 0, 0);
    desktop.PumpUntilIdle();
    EXPECT_FALSE(GetWindowLong(list, GWL_STYLE) & WS_VSCROLL);
    // Twenty items fit again, so the top index has to fall back from 5 to 0; otherwise the first
    // rows would be out of reach without a bar.
    EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0);
}

// ---- Scroll bars

TEST_F(ControlsTest, TheScrollPositionStaysWithinTheRangeLessThePage) {
    struct Case {
        int32_t min, max;
        uint32_t page;
        int32_t pos;
        // The largest position is max - page + 1 for a page above 0: -50..50 with page 10 ends at
        // 50 - 10 + 1 = 41. A page can be at most max - min + 1, so 500 on 0..100 becomes 101,
        // which leaves only position 0.
        int32_t wantPos;
        uint32_t wantPage;
    };
    const Case cases[] = {
        {0, 100, 10, 1000, 91, 10},  // the largest position is max - page + 1
        {0, 100, 10, 91, 91, 10},
        {0, 100, 10, -5, 0, 10},
        {0, 100, 0, 100, 100, 0},     // no page: max itself
        {0, 100, 500, 50, 0, 101},    // the page is cut to the range
        {-50, 50, 10, 50, 41, 10},
        {0, 100000, 1000, 100000, 99001, 1000},
        {5, 5, 0, 9, 5, 0},
    };
    const HWnd bar = Make(top, WC_SCROLLBAR, SBS_VERT, Rect::FromSize(10, 10, 17, 200), 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.min << ".." << c.max << " page " << c.page << " pos " << c.pos);
        ScrollInfo info;
        info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.min = c.min;
        info.max = c.max;
        info.page = c.page;
        info.pos = c.pos;
        // The call answers the position after clamping. Every case sets the range, page and
        // position together, so the one bar can serve all of them without values carrying over.
        EXPECT_EQ(SetScrollInfo(bar, SB_CTL, info, true), c.wantPos);
        ScrollInfo back;
        back.mask = SIF_ALL;
        ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &back));
        EXPECT_EQ(back.pos, c.wantPos);
        EXPECT_EQ(back.page, c.wantPage);
        // With no drag going on, the track position equals the position.
        EXPECT_EQ(back.trackPos, c.wantPos);
        EXPECT_EQ(SendMessage(bar, SBM_GETPOS, 0, 0), c.wantPos);
    }
    // SetScrollPos answers the position before.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 3, true), 5);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 5);  // 5..5 leaves no room
}

TEST_F(ControlsTest, DraggingTheThumbReportsTheTrackPositionBeyondSixteenBits) {
    const HWnd bar = Make(top, WC_SCROLLBAR, SBS_VERT, Rect::FromSize(10, 10, 17, 300), 61);
    ScrollInfo info;
    info.mask = SIF_RANGE | SIF_POS;
    info.max = 100000;
    SetScrollInfo(bar, SB_CTL, info, true);
    std::vector<std::pair<uint32_t, int32_t>> seen;  // request, track position
    parent.handler = [&](const MessageArgs& a, LResult& r) {
        if (a.message != WM_VSCROLL) return false;
        EXPECT_EQ(HWnd::FromParam(static_cast<uintptr_t>(a.lParam)), bar);
        ScrollInfo t;
        t.mask = SIF_TRACKPOS;
        GetScrollInfo(bar, SB_CTL, &t);
        if (LoWord(a.wParam) == SB_THUMBTRACK) {
            // The message has only 16 bits for the position: 100000 arrives as 34464. The full
            // value must be asked for through SIF_TRACKPOS, while the message is being handled.
            EXPECT_EQ(HiWord(a.wParam), static_cast<uint32_t>(t.trackPos) & 0xFFFF);
        }
        seen.emplace_back(LoWord(a.wParam), t.trackPos);
        r = 0;
        return true;
    };
    desktop.PumpUntilIdle();
    // The thumb (as long as the bar is wide) lies under the top arrow.
    desktop.MoveMouse(bar, Point{8, 17 + 8});
    desktop.Press();
    // The last stop is y = 280. The thumb was grabbed 8 pixels below its top, so its top would be
    // at 272, while it can go no lower than 300 - 17 - 17 = 266. The drag thus passes the end, and
    // the track position must be held at the maximum.
    for (int y = 40; y <= 300; y += 40) desktop.MoveMouse(bar, Point{8, y});
    desktop.Release();
    ASSERT_GE(seen.size(), 3u);
    int32_t highest = 0;
    for (const auto& [request, track] : seen)
        if (request == SB_THUMBTRACK) highest = std::max(highest, track);
    EXPECT_EQ(highest, 100000);  // dragged past the end
    ASSERT_GE(seen.size(), 2u);
    // The release has to give two requests in this order: the final position, then the end of
    // scrolling.
    EXPECT_EQ(seen[seen.size() - 2].first, SB_THUMBPOSITION);
    EXPECT_EQ(seen[seen.size() - 2].second, 100000);
    EXPECT_EQ(seen.back().first, SB_ENDSCROLL);
    // The position is the parent's to set.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    parent.handler = nullptr;
}

TEST_F(ControlsTest, AWindowsBarHidesWithNothingToScroll) {
    Recorder child;
    const HWnd w = child.MakeChild(top, Rect::FromSize(10, 10, 200, 150), WS_VISIBLE | WS_VSCROLL);
    ASSERT_TRUE(w);
    const int32_t bar = GetSystemMetrics(SM_CXVSCROLL);
    // Before its bar is set, its room shows in the scroll bar colour.
    desktop.PumpUntilIdle();
    EXPECT_EQ(desktop.Pixel(top, Point{10 + 200 - bar / 2, 10 + 75}),
              static_cast<int64_t>(Rgb(GetSysColor(COLOR_SCROLLBAR))));
    struct Case {
        const char* what;
        // Only the fields named by the mask take effect. The row with SIF_PAGE alone works on the
        // range 0 to 100 kept from the row before, whose 101 values its page just covers, so the
        // order of the rows matters.
        uint32_t mask;
        int32_t max;
        uint32_t page;
        bool shown;
    };
    const Case cases[] = {
        {"range 0-100, page 10", SIF_RANGE | SIF_PAGE, 100, 10, true},
        {"range and page 0", SIF_RANGE | SIF_PAGE, 0, 0, false},
        {"range 0-100 again", SIF_RANGE | SIF_PAGE, 100, 10, true},
        {"a page covering the range", SIF_PAGE, 100, 101, false},
        {"kept shown, disabled", SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScrollInfo info;
        info.mask = c.mask;
        info.max = c.max;
        info.page = c.page;
        SetScrollInfo(w, SB_VERT, info, true);
        desktop.PumpUntilIdle();
        Rect client;
        GetClientRect(w, &client);
        EXPECT_EQ((GetWindowLong(w, GWL_STYLE) & WS_VSCROLL) != 0, c.shown);
        // A shown bar takes its width from the client area, and a hidden one gives it back: 200 -
        // bar against 200.
        EXPECT_EQ(client.Width(), c.shown ? 200 - bar : 200);
    }
    // A window's own bar sends its requests to the window, without a control.
    desktop.Click(w, Point{200 - bar / 2, 150 - bar / 2});
    EXPECT_EQ(child.Count(WM_VSCROLL), 0);  // disabled: nothing to scroll
    ScrollInfo info;
    info.mask = SIF_RANGE | SIF_PAGE;
    info.max = 100;
    info.page = 10;
    SetScrollInfo(w, SB_VERT, info, true);
    desktop.Click(w, Point{200 - bar / 2, 150 - bar / 2});
    const std::vector<Logged> requests = child.Only({WM_VSCROLL});
    // One click makes two requests: a line down at the press and the end of scrolling at the
    // release. Their lParam is 0, as there is no scroll bar control to name.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(LoWord(requests[0].wParam), SB_LINEDOWN);
    EXPECT_EQ(requests[0].lParam, 0);
    EXPECT_EQ(LoWord(requests[1].wParam), SB_ENDSCROLL);
}

TEST_F(ControlsTest, AHeldArrowRepeatsOnTheClock) {
    const HWnd bar = Make(top, WC_SCROLLBAR, SBS_VERT, Rect::FromSize(10, 10, 17, 200), 62);
    ScrollInfo info;
    info.mask = SIF_RANGE | SIF_PAGE;
    info.max = 100;
    info.page = 10;
    SetScrollInfo(bar, SB_CTL, info, true);
    desktop.PumpUntilIdle();
    // Counts over everything logged since the test began, so the expected numbers below are
    // running totals.
    auto count = [&](uint32_t request) {
        int n = 0;
        for (const Logged& l : parent.Only({WM_VSCROLL})) n += LoWord(l.wParam) == request;
        return n;
    };
    using controls::kScrollFirstDelay;
    using controls::kScrollRepeatDelay;
    desktop.MoveMouse(bar, Point{8, 200 - 8});
    desktop.Press();
    EXPECT_EQ(count(SB_LINEDOWN), 1);
    // Time moves only as far as Advance takes it. One unit short of the first delay nothing may
    // repeat, and the next unit brings the second line. Three repeat delays then add three more,
    // which makes 5.
    desktop.Advance(kScrollFirstDelay - 1);
    EXPECT_EQ(count(SB_LINEDOWN), 1);
    desktop.Advance(1);
    EXPECT_EQ(count(SB_LINEDOWN), 2);
    desktop.Advance(kScrollRepeatDelay * 3);
    EXPECT_EQ(count(SB_LINEDOWN), 5);
    // Off the arrow it waits; back on it goes on.
    desktop.MoveMouse(bar, Point{8, 100});
    desktop.Advance(kScrollRepeatDelay * 4);
    EXPECT_EQ(count(SB_LINEDOWN), 5);
    // Coming back to the arrow does not scroll by itself; the sixth line comes only when the next
    // repeat falls due.
    desktop.MoveMouse(bar, Point{8, 200 - 8});
    desktop.Advance(kScrollRepeatDelay);
    EXPECT_EQ(count(SB_LINEDOWN), 6);
    desktop.Release();
    EXPECT_EQ(count(SB_ENDSCROLL), 1);
    // A long wait after the release shows that the repeat has really stopped.
    desktop.Advance(1000);
    EXPECT_EQ(count(SB_LINEDOWN), 6);
}

// ---- Progress bars

TEST_F(ControlsTest, AProgressBarKeepsItsPositionInItsRange) {
    const HWnd p = Make(top, PROGRESS_CLASS, 0, Rect::FromSize(10, 10, 202, 20), 70);
    // 0xA0001: 1 to 10; the answer is the range before (0 to 100).
    EXPECT_EQ(SendMessage(p, PBM_SETRANGE, 0, 0xA0001), MakeLParam(0, 100));
    int32_t range[2] = {};
    // With wParam 1 the answer is the lower limit, 1, while the structure receives both limits.
    EXPECT_EQ(SendMessage(p, PBM_GETRANGE, 1, reinterpret_cast<LParam>(range)), 1);
    EXPECT_EQ(range[1], 10);
    // PBM_SETPOS answers the position before the call, so each line also checks what the previous
    // one stored: 40 is cut to the maximum of 10, as PBM_GETPOS then shows.
    EXPECT_EQ(SendMessage(p, PBM_SETPOS, 4, 0), 1);  // the position was clamped to the new min
    EXPECT_EQ(SendMessage(p, PBM_SETPOS, 40, 0), 4);
    EXPECT_EQ(SendMessage(p, PBM_GETPOS, 0, 0), 10);
    SendMessage(p, PBM_SETSTEP, 3, 0);
    SendMessage(p, PBM_SETPOS, 6, 0);
    SendMessage(p, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessage(p, PBM_GETPOS, 0, 0), 9);
    // Filled to its position: 1..10 at 6 is 5 of 9 of the 200 pixels inside the edge.
    SendMessage(p, PBM_SETPOS, 6, 0);
    desktop.PumpUntilIdle();
    const int64_t highlight = Rgb(GetSysColor(COLOR_HIGHLIGHT));
    // In whole numbers 200 * 5 / 9 is 111, so the fill covers x 1 to 111. The pixels tested are
    // 111 and 113; leaving out 112 allows for rounding at the edge.
    EXPECT_EQ(desktop.Pixel(p, Point{1 + 200 * 5 / 9 - 1, 10}), highlight);
    EXPECT_NE(desktop.Pixel(p, Point{1 + 200 * 5 / 9 + 1, 10}), highlight);
}

}  // namespace ui_controls_test
