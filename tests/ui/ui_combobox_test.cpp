// The combo box on the test desktop: its items (sorted), the height of its dropped list in rows,
// the list opening above a box near the bottom of the work area, the notifications of a mouse
// choice and of keys with the list closed and open, its edit, and its keys inside a dialog.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/imagejudge.h"
#include "ui/controls/combobox.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/metrics.h"
#include "ui/dialogs/dialog.h"
#include "ui/core/resources.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_combobox_test {

using namespace uitest;

// The notifications carry this id in the low word of WM_COMMAND's wParam, so it must fit in 16
// bits. The dialog test gives its combo box the same id.
constexpr uintptr_t kBoxId = 1139;

// Widens byte by byte, which is right for ASCII only: a multi-byte UTF-8 character would become
// several wrong UTF-16 units.
std::u16string U16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Each test gets its own desktop, a top-level window whose messages `parent` logs, and helpers
// that make a box, drive it and read the log. The usual pattern is to note `parent.log.size()` as
// a mark, act, then compare `Codes(mark)` with the full expected sequence, so an extra or
// misplaced notification fails the test.
struct UiComboBox : ::testing::Test {
    void SetUp() override {
        // The classes must be registered before a box can be created from them.
        ASSERT_TRUE(RegisterControlClasses());
        top = parent.MakeTop(Rect::FromSize(100, 100, 600, 400));
        ASSERT_TRUE(top);
        desktop.PumpUntilIdle();
    }
    // `style` is added to the common child styles. For the drop-down kinds the height of `r` does
    // not stay the height of the window, which shrinks to its field; only a CBS_SIMPLE box keeps
    // it.
    HWnd MakeBox(uint32_t style, Rect r = Rect::FromSize(20, 20, 180, 200)) {
        CreateParams p;
        p.className = WC_COMBOBOX;
        p.style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | style;
        p.Place(r);
        p.parent = top;
        p.id = kBoxId;
        const HWnd box = CreateWindowEx(p);
        desktop.PumpUntilIdle();
        return box;
    }
    static void Add(HWnd box, const std::vector<std::string>& texts) {
        for (const std::string& t : texts) {
            // The string lives only until the end of this pass. That is enough because SendMessage
            // returns after the box has handled it, and a box with CBS_HASSTRINGS keeps its own
            // text.
            const std::u16string u = U16(t);
            SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LParam>(u.c_str()));
        }
    }
    // Counting from 100 keeps the numbers at three digits, so the index can be read off the text:
    // item 4 is "Item 104".
    static std::vector<std::string> Numbered(int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back("Item " + std::to_string(100 + i));
        return out;
    }
    static std::string Text(HWnd box, int32_t index) {
        std::u16string buffer(static_cast<size_t>(SendMessage(box, CB_GETLBTEXTLEN, index, 0)) + 1, 0);
        const LResult n = SendMessage(box, CB_GETLBTEXT, index, reinterpret_cast<LParam>(buffer.data()));
        return n < 0 ? "<none>" : std::string(buffer.begin(), buffer.begin() + n);
    }
    // The box's dropped list: the visible top-level list box its window owns.
    HWnd DroppedList() {
        // The search goes by the owner `top`, not by the box, so it tells lists apart only while
        // at most one is open. A closed list is hidden and is passed over, which makes an empty
        // handle mean "no list is open".
        struct Find {
            HWnd owner, found;
        } f{top, HWnd{}};
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWnd h, void* c) {
                auto* f = static_cast<Find*>(c);
                if (GetClassName(h) == WC_LISTBOX && IsWindowVisible(h) && GetWindow(h, GW_OWNER) == f->owner) {
                    f->found = h;
                    // Returning false ends the enumeration at the first match.
                    return false;
                }
                return true;
            },
            &f);
        return f.found;
    }
    // The box's notifications to the parent since `from`, in order.
    std::vector<uint32_t> Codes(size_t from = 0) const {
        std::vector<uint32_t> out;
        for (size_t i = from; i < parent.log.size(); ++i) {
            const Logged& l = parent.log[i];
            // WM_COMMAND packs the control's id in the low word and the notification code in the
            // high word. Commands of other controls and all other messages are skipped.
            if (l.message == WM_COMMAND && LoWord(l.wParam) == kBoxId) out.push_back(HiWord(l.wParam));
        }
        return out;
    }
    // The rectangle is in screen coordinates, so those of a box and of its separate top-level list
    // can be compared directly.
    static Rect WindowOf(HWnd h) {
        Rect r;
        GetWindowRect(h, &r);
        return r;
    }
    // A client point of the dropped list's row `row` (from its top), in the box's coordinates.
    void ClickRow(HWnd list, int row) {
        // Aims at the middle of the row: with rows 16 high, row 4 gives y = 4 * 16 + 8 = 72. The
        // row counts from the top of the visible part, so it equals the item's index only while
        // the list is not scrolled.
        const auto h = static_cast<int32_t>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
        desktop.Click(list, Point{20, row * h + h / 2});
    }

    // Declared first, so it is constructed before the recorder and destroyed after it.
    TestDesktop desktop;
    Recorder parent;
    HWnd top;
};

TEST_F(UiComboBox, ItemsSortAndTheDroppedListShowsTheRowsItWasSizedFor) {
    const HWnd box = MakeBox(CBS_DROPDOWNLIST | CBS_HASSTRINGS | CBS_SORT);
    ASSERT_TRUE(box);
    // An index of -1 asks for the height of the selection field; index 0 asks for that of a list
    // row.
    const auto field = static_cast<int32_t>(SendMessage(box, CB_GETITEMHEIGHT, static_cast<WParam>(-1), 0));
    const auto row = static_cast<int32_t>(SendMessage(box, CB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(field, 0);
    ASSERT_GT(row, 0);
    // The box is as high as its field; the height it was made with is the field and the list.
    EXPECT_EQ(WindowOf(box).Height(), field + 6);
    Add(box, {"pear", "Apple", "fig", "banana", "apple"});
    EXPECT_EQ(SendMessage(box, CB_GETCOUNT, 0, 0), 5);
    const std::vector<std::string> sorted = {Text(box, 0), Text(box, 1), Text(box, 2), Text(box, 3),
                                             Text(box, 4)};
    EXPECT_EQ(sorted, (std::vector<std::string>{"Apple", "apple", "banana", "fig", "pear"}));
    // Adding items selects none of them.
    EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessage(box, CB_SETCURSEL, 9, 0), CB_ERR);
    EXPECT_EQ(Text(box, 9), "<none>");
    // Wrong parameters change nothing.
    EXPECT_EQ(SendMessage(box, CB_ADDSTRING, 0, 0), CB_ERR);
    // Index 99 lies past the five items. The calls after it pass a negative index, no buffer, no
    // rectangle and a height of zero, and each must be refused.
    EXPECT_EQ(SendMessage(box, CB_INSERTSTRING, 99, reinterpret_cast<LParam>(u"x")), CB_ERR);
    EXPECT_EQ(SendMessage(box, CB_DELETESTRING, static_cast<WParam>(-5), 0), CB_ERR);
    EXPECT_EQ(SendMessage(box, CB_GETLBTEXT, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessage(box, CB_GETDROPPEDCONTROLRECT, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessage(box, CB_SETITEMHEIGHT, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessage(box, CB_LIMITTEXT, 5, 0), CB_ERR) << "a drop-down list has no edit";
    // The count is read again to show that none of the refused calls added or removed an item.
    EXPECT_EQ(SendMessage(box, CB_GETCOUNT, 0, 0), 5);
    // Neither an empty window handle nor a negative row count may have an effect; the box's height
    // is checked once more below.
    SetComboBoxDropDownRows(HWnd{}, 12);
    SetComboBoxDropDownRows(box, -3);
    EXPECT_EQ(WindowOf(box).Height(), field + 6);

    struct Case {
        int items;
        int rows;   // SetComboBoxDropDownRows
        int shown;  // rows the list shows
    };
    // The list shows as many rows as it has items, up to the rows set and never fewer than one: 30
    // items with 12 rows show 12, 5 items show 5, and an empty list still shows 1.
    const Case cases[] = {{30, 12, 12}, {40, 30, 30}, {5, 12, 5}, {0, 12, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, " << c.rows << " rows");
        // Placed at x = 220, clear of the first box, which ends at x = 200.
        const HWnd b = MakeBox(CBS_DROPDOWNLIST | CBS_HASSTRINGS, Rect::FromSize(220, 20, 160, 60));
        Add(b, Numbered(c.items));
        const Rect before = WindowOf(b);
        SetComboBoxDropDownRows(b, c.rows);
        desktop.PumpUntilIdle();
        EXPECT_EQ(WindowOf(b), before) << "the box keeps its place and its field's height";
        Rect dropped;
        ASSERT_EQ(SendMessage(b, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LParam>(&dropped)), 1);
        // The reported rectangle covers the box and the rows asked for, not the rows shown: with 5
        // items and 12 rows it still counts 12. The 2 is the list's border, above and below.
        EXPECT_EQ(dropped.Height(), before.Height() + c.rows * row + 2);
        // Taken before SetFocus so that CBN_SETFOCUS is part of the expected sequence.
        size_t mark = parent.log.size();
        SetFocus(b);
        desktop.Key(VK_F4);
        const HWnd list = DroppedList();
        ASSERT_TRUE(list);
        EXPECT_TRUE(SendMessage(b, CB_GETDROPPEDSTATE, 0, 0));
        Rect client;
        GetClientRect(list, &client);
        // The client area leaves out the border, so it is an exact number of rows with none cut
        // off.
        EXPECT_EQ(client.Height(), c.shown * row);
        EXPECT_EQ(WindowOf(list).top, before.bottom) << "below the box";
        EXPECT_EQ(WindowOf(list).left, before.left);
        EXPECT_EQ(WindowOf(list).Width(), before.Width());
        EXPECT_EQ(GetActiveWindow(), top) << "the list never takes the activation";
        // The focus stays on the box while its list is open, which is why the Escape below reaches
        // the box and closes the list.
        EXPECT_EQ(GetFocus(), b);
        desktop.Key(VK_ESCAPE);
        EXPECT_FALSE(IsWindowVisible(list));
        EXPECT_EQ(Codes(mark), (std::vector<uint32_t>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
        // The list is a top-level window owned by `top`, not a child of the box, so it would
        // outlive the box unless the box destroyed it.
        DestroyWindow(b);
        EXPECT_FALSE(IsWindow(list)) << "the list goes with its box";
    }
}

TEST_F(UiComboBox, NearTheBottomOfTheWorkAreaTheListOpensAbove) {
    const Rect work = GetWorkArea();
    // The window starts 160 pixels above the bottom of the work area and the box sits 90 down its
    // client area. Less than 70 pixels remain from the box's top, too few for twelve rows.
    ASSERT_TRUE(MoveWindow(top, 300, work.bottom - 160, 420, 150, true));
    const HWnd box = MakeBox(CBS_DROPDOWNLIST | CBS_HASSTRINGS, Rect::FromSize(30, 90, 200, 40));
    Add(box, {"Letter", "Legal", "A4", "A5", "B5 (JIS)", "Executive", "Envelope #10", "Envelope DL",
              "Envelope C5", "Tabloid", "Ledger", "Statement", "A3", "B4 (JIS)", "Folio"});
    // Fifteen items against twelve rows fill the list to its limit, so its height depends on the
    // rows set and not on the items.
    SetComboBoxDropDownRows(box, 12);
    // Item 2 lies within the first twelve, so the unscrolled list has it in row 2, where the pixel
    // checks look.
    SendMessage(box, CB_SETCURSEL, 2, 0);
    desktop.PumpUntilIdle();
    const Rect at = WindowOf(box);
    desktop.Click(box, Point{at.Width() / 2, at.Height() / 2});
    const HWnd list = DroppedList();
    ASSERT_TRUE(list);
    const Rect shown = WindowOf(list);
    const auto row = static_cast<int32_t>(SendMessage(box, CB_GETITEMHEIGHT, 0, 0));
    EXPECT_EQ(shown.bottom, at.top) << "above the box";
    EXPECT_EQ(shown.Height(), 12 * row + 2);
    EXPECT_GE(shown.top, work.top);
    // The chosen item is marked in the list: its row is the highlight's colour.
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    const uint32_t highlight = GetSysColor(COLOR_HIGHLIGHT);
    // GetSysColor keeps red in the low byte while the pixels read here have it in the high one. A
    // system colour of 0xD77800 (blue D7, green 78, red 00) becomes 0x0078D7.
    const uint32_t rgb = (RedOf(highlight) << 16) | (GreenOf(highlight) << 8) | BlueOf(highlight);
    // x = 120 is well to the right of the short text "A4", so the pixel is the row's background
    // and not a letter.
    EXPECT_EQ(desktop.Pixel(list, Point{120, 2 * row + 1}), rgb);
    EXPECT_EQ(desktop.PixelsNotOfColour(list, Rect::FromSize(2, 3 * row, 60, row), 0xFFFFFF) > 10, true)
        << "the next row's text";

    // The process id keeps test processes that run side by side from writing the same file.
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("syscombo_up_" + std::to_string(::getpid()) + ".png"))
                                 .string();
    std::string error;
    // The list reaches above the window, so the picture must take in both. The corner of this area
    // is the picture's origin, to be subtracted from screen positions.
    const Rect area = shown.Union(WindowOf(top));
    ASSERT_TRUE(desktop.ScreenshotArea(area, file, &error)) << error;
    // In the picture: the list above the box, its highlighted row and a white one.
    const std::vector<std::pair<int, int>> points = {
        {shown.left - area.left + 1 + 120, shown.top - area.top + 1 + 2 * row + 1},
        {shown.left - area.left + 1 + 120, shown.top - area.top + 1 + 5 * row + 1}};
    // Both points were moved from screen to picture coordinates, with 1 added for the list's
    // border. They lie at x = 120 in row 2, the highlighted one, and in row 5, which must stay
    // white.
    const std::vector<vxtest::RgbPixel> seen = vxtest::ReadImagePixels(file, 0, points);
    ASSERT_EQ(seen.size(), points.size());
    EXPECT_EQ(seen[0], (vxtest::RgbPixel{static_cast<int>(RedOf(highlight)), static_cast<int>(GreenOf(highlight)),
                                         static_cast<int>(BlueOf(highlight))}));
    EXPECT_EQ(seen[1], (vxtest::RgbPixel{255, 255, 255}));
    if (!std::getenv("VEXIL_KEEP_SHOTS")) std::filesystem::remove(file);
    desktop.Key(VK_ESCAPE);
}

TEST_F(UiComboBox, AMouseChoiceNotifiesOnceInOrder) {
    const HWnd box = MakeBox(CBS_DROPDOWNLIST | CBS_HASSTRINGS);
    Add(box, Numbered(8));
    SendMessage(box, CB_SETCURSEL, 1, 0);
    // What the parent reads when the choice ends: the new item already.
    LResult atEndOk = -2;
    // Runs while the box is sending the notification, so it catches the selection as the parent
    // would see it at that moment. The initial -2 is neither an index nor CB_ERR, so a
    // notification that never came would show.
    parent.handler = [&](const MessageArgs& a, LResult&) {
        if (a.message == WM_COMMAND && HiWord(a.wParam) == CBN_SELENDOK)
            atEndOk = SendMessage(box, CB_GETCURSEL, 0, 0);
        return false;
    };
    const Rect at = WindowOf(box);
    size_t mark = parent.log.size();
    desktop.Click(box, Point{20, at.Height() / 2});
    HWnd list = DroppedList();
    ASSERT_TRUE(list);
    // The highlight follows the mouse; the choice is made by the click.
    const auto h = static_cast<int32_t>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    desktop.MoveMouse(list, Point{20, 4 * h + h / 2});
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 4);
    // Hovering moves only the list's own mark; the box still reports the old item until the click.
    EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), 1);
    ClickRow(list, 4);
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(Codes(mark), (std::vector<uint32_t>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP,
                                                  CBN_SELCHANGE}));
    // The selection has changed by the time of CBN_SELENDOK, although CBN_SELCHANGE comes last for
    // a mouse choice.
    EXPECT_EQ(atEndOk, 4);
    EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), 4);
    EXPECT_EQ(GetWindowText(box), u"Item 104");
    // A capture left behind would keep sending mouse input to the closed list or its box.
    EXPECT_EQ(GetCapture(), HWnd{});

    // Pressed on the box, dragged into the list and let go on an item: that item.
    mark = parent.log.size();
    desktop.MoveMouse(box, Point{20, at.Height() / 2});
    desktop.Press();
    list = DroppedList();
    ASSERT_TRUE(list);
    desktop.MoveMouse(list, Point{20, 6 * h + h / 2});
    desktop.Release();
    EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), 6);
    // No CBN_SETFOCUS this time, because the box has kept the focus since the first click.
    EXPECT_EQ(Codes(mark), (std::vector<uint32_t>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));

    // The keys go on from the item the mouse marked.
    mark = parent.log.size();
    desktop.Click(box, Point{20, at.Height() / 2});
    list = DroppedList();
    desktop.MoveMouse(list, Point{20, 2 * h + h / 2});
    desktop.Key(VK_DOWN);
    // Item 6 was selected and the mouse marked row 2. Down gives 3, not 7, so the keys start from
    // the mark.
    EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), 3);
    desktop.Key(VK_RETURN);
    // With keys CBN_SELCHANGE comes at the arrow key, before the list closes; Enter then confirms
    // without a second one. A mouse choice sends it after CBN_CLOSEUP.
    EXPECT_EQ(Codes(mark), (std::vector<uint32_t>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP}));
    // Puts item 6 back before the next mark, so that choosing it again below is no change.
    desktop.Click(box, Point{20, at.Height() / 2});
    ClickRow(DroppedList(), 6);

    // The same item again, and a press outside: no CBN_SELCHANGE.
    mark = parent.log.size();
    desktop.Click(box, Point{20, at.Height() / 2});
    ClickRow(DroppedList(), 6);
    desktop.Click(box, Point{20, at.Height() / 2});
    // This point is in the parent window, clear of both the box and its list, so the press
    // cancels.
    desktop.Click(top, Point{500, 300});
    EXPECT_FALSE(DroppedList());
    EXPECT_EQ(Codes(mark), (std::vector<uint32_t>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_DROPDOWN,
                                                  CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), 6);
}

TEST_F(UiComboBox, KeysChooseInTheClosedListAndDriveTheOpenOne) {
    const HWnd box = MakeBox(CBS_DROPDOWNLIST | CBS_HASSTRINGS);
    Add(box, {"alpha", "beta", "charlie", "delta", "echo", "foxtrot"});
    SetComboBoxDropDownRows(box, 3);
    SetFocus(box);
    desktop.PumpUntilIdle();
    // One round of input with the state and the notifications expected after it.
    struct Step {
        std::vector<uint32_t> keys;  // Alt+ with VK_MENU held around the rest
        bool alt;
        LResult selected;
        bool dropped;
        std::vector<uint32_t> codes;
    };
    // The steps share one box and each starts where the one before ended, so their order matters.
    // The selection runs from none through 0, 2, 5, 5, 0, 3 and 1 before the list opens. In
    // {VK_HOME, VK_UP} only Home notifies, since Up at the first item changes nothing.
    const Step steps[] = {
        {{VK_DOWN}, false, 0, false, {CBN_SELCHANGE}},
        {{VK_DOWN, VK_DOWN}, false, 2, false, {CBN_SELCHANGE, CBN_SELCHANGE}},
        {{VK_END}, false, 5, false, {CBN_SELCHANGE}},
        {{VK_DOWN}, false, 5, false, {}},  // at the end: nothing
        {{VK_HOME, VK_UP}, false, 0, false, {CBN_SELCHANGE}},
        {{VK_NEXT}, false, 3, false, {CBN_SELCHANGE}},  // a page of the three rows
        {{'B'}, false, 1, false, {CBN_SELCHANGE}},     // typed: the item that starts with it
        {{VK_DOWN}, true, 1, true, {CBN_DROPDOWN}},     // Alt+Down opens
        {{VK_DOWN}, false, 2, true, {CBN_SELCHANGE}},
        {{VK_RETURN}, false, 2, false, {CBN_SELENDOK, CBN_CLOSEUP}},
        {{VK_F4, VK_UP}, false, 1, true, {CBN_DROPDOWN, CBN_SELCHANGE}},
        {{VK_F4}, false, 1, false, {CBN_SELENDOK, CBN_CLOSEUP}},
        {{VK_F4, VK_ESCAPE}, false, 1, false, {CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        const size_t mark = parent.log.size();
        if (s.alt) desktop.KeyDown(VK_MENU);
        for (uint32_t k : s.keys) {
            // The letter is sent as typed text, not as a bare key press, because the search by
            // first letter is about characters.
            if (k == 'B')
                desktop.Type(u"b");
            else
                desktop.Key(k);
        }
        if (s.alt) desktop.KeyUp(VK_MENU);
        EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), s.selected);
        EXPECT_EQ(SendMessage(box, CB_GETDROPPEDSTATE, 0, 0) != 0, s.dropped);
        EXPECT_EQ(Codes(mark), s.codes);
    }
    EXPECT_EQ(GetWindowText(box), u"beta");
}

TEST_F(UiComboBox, ADropDownsEditTakesTypingAndShowsTheChosenItem) {
    // Built by hand because MakeBox sets no window text, and the text given at creation is what
    // the first check is about.
    CreateParams p;
    p.className = WC_COMBOBOX;
    p.text = u"made with";
    p.style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_HASSTRINGS;
    p.Place(Rect::FromSize(20, 20, 180, 200));
    p.parent = top;
    p.id = kBoxId;
    const HWnd box = CreateWindowEx(p);
    ASSERT_TRUE(box);
    EXPECT_EQ(GetWindowText(box), u"made with") << "the edit holds the text the box was made with";
    // Cleared so that the letters typed later are the whole text.
    SetWindowText(box, u"");
    Add(box, {"red", "green", "blue"});
    const HWnd edit = GetDlgItem(box, kComboEditId);
    ASSERT_TRUE(edit);
    EXPECT_EQ(GetClassName(edit), WC_EDIT);
    SetFocus(box);
    desktop.PumpUntilIdle();
    EXPECT_EQ(GetFocus(), edit) << "the box hands the focus to its edit";
    // Taken after the focus has moved, so only the notifications of typing follow: an update and a
    // change for each of the two letters.
    size_t mark = parent.log.size();
    desktop.Type(u"te");
    EXPECT_EQ(GetWindowText(box), u"te");
    EXPECT_EQ(Codes(mark), (std::vector<uint32_t>{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE,
                                                  CBN_EDITCHANGE}));
    // Typing selects nothing, so the Down key below starts from no selection and lands on item 0,
    // "red", the first one added.
    EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), CB_ERR);
    mark = parent.log.size();
    desktop.Key(VK_DOWN);
    EXPECT_EQ(GetWindowText(box), u"red");
    EXPECT_EQ(Codes(mark), (std::vector<uint32_t>{CBN_SELCHANGE})) << "the box's own text change is quiet";
    // The arrow button opens the list; a row chosen fills the edit.
    const Rect at = WindowOf(box);
    // Six pixels in from the right edge hits the arrow button; a click in the middle would land in
    // the edit.
    desktop.Click(box, Point{at.Width() - 6, at.Height() / 2});
    const HWnd list = DroppedList();
    ASSERT_TRUE(list);
    ClickRow(list, 2);
    EXPECT_EQ(GetWindowText(box), u"blue");
    EXPECT_EQ(GetFocus(), edit);
    // Accepted here because the box has an edit; the drop-down list in the first test refuses the
    // same message.
    EXPECT_EQ(SendMessage(box, CB_LIMITTEXT, 3, 0), 1);
    DestroyWindow(box);
    EXPECT_FALSE(IsWindow(edit));
}

TEST_F(UiComboBox, ASimpleBoxShowsItsListUnderItsEdit) {
    const HWnd box = MakeBox(CBS_SIMPLE | CBS_HASSTRINGS | CBS_SORT, Rect::FromSize(20, 20, 160, 120));
    Add(box, {"gamma", "alpha", "beta"});
    // Both parts are children of a simple box, so they are found by id and not through
    // DroppedList.
    const HWnd edit = GetDlgItem(box, kComboEditId), list = GetDlgItem(box, kComboListId);
    ASSERT_TRUE(edit);
    ASSERT_TRUE(list);
    EXPECT_EQ(WindowOf(box).Height(), 120) << "a simple box keeps the height it was given";
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(WindowOf(list).top, WindowOf(edit).bottom);
    EXPECT_FALSE(DroppedList()) << "no popup";
    size_t mark = parent.log.size();
    // The box sorts its items into alpha, beta, gamma, so row 1 is "beta" and Down then moves on
    // to "gamma".
    ClickRow(list, 1);
    EXPECT_EQ(GetWindowText(box), u"beta");
    EXPECT_EQ(SendMessage(box, CB_GETCURSEL, 0, 0), 1);
    SetFocus(edit);
    desktop.Key(VK_DOWN);
    EXPECT_EQ(GetWindowText(box), u"gamma");
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2) << "the list marks the chosen item";
    desktop.Key(VK_F4);
    EXPECT_FALSE(SendMessage(box, CB_GETDROPPEDSTATE, 0, 0));
    const std::vector<uint32_t> codes = Codes(mark);
    // Counted instead of compared as a sequence, because focus notifications are mixed in. The two
    // changes are the click and the Down key; F4 must add no CBN_DROPDOWN.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELCHANGE), 2);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_DROPDOWN), 0);
}

// A dialog with a drop-down list, OK and Cancel: while the list is open Enter and Esc are the
// list's, not the dialog's.
TEST_F(UiComboBox, InADialogEnterAndEscCloseTheOpenListFirst) {
    ASSERT_TRUE(RegisterDialogClass());
    DialogTemplate t;
    t.id = 911;
    t.size = Size{180, 60};
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    DialogControl combo;
    combo.id = static_cast<int32_t>(kBoxId);
    combo.className = u"COMBOBOX";
    combo.rect = Rect::FromSize(7, 7, 110, 100);
    combo.style = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS;
    DialogControl ok;
    // The ids 1 and 2 are those of IDOK and IDCANCEL, which the dialog procedure tests for.
    ok.id = 1;
    ok.className = u"BUTTON";
    ok.text = u"OK";
    ok.rect = Rect::FromSize(123, 7, 50, 14);
    ok.style = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
    DialogControl cancel = ok;
    cancel.id = 2;
    cancel.text = u"Cancel";
    cancel.rect = Rect::FromSize(123, 24, 50, 14);
    cancel.style = WS_VISIBLE | WS_TABSTOP;
    // The combo box comes first, so it has the focus when the dialog opens and the first F4 goes
    // to it.
    t.controls = {combo, ok, cancel};
    struct Dlg {
        std::vector<uint32_t> codes;
        static intptr_t Proc(void* self, HWnd h, uint32_t m, WParam w, LParam) {
            auto* d = static_cast<Dlg*>(self);
            if (m == WM_INITDIALOG) {
                for (const char16_t* s : {u"one", u"two", u"three"})
                    SendDlgItemMessage(h, static_cast<int32_t>(kBoxId), CB_ADDSTRING, 0, reinterpret_cast<LParam>(s));
                return 1;
            }
            if (m != WM_COMMAND) return 0;
            if (LoWord(w) == kBoxId) d->codes.push_back(HiWord(w));
            // The id passed here becomes the result of DialogBoxIndirectParam, which tells OK from
            // Cancel at the end.
            if (LoWord(w) == IDOK || LoWord(w) == IDCANCEL) EndDialog(h, LoWord(w));
            return 1;
        }
    } d;
    std::vector<bool> dropped;
    // Only injects the press and the release; the dialog's own message loop handles them before a
    // later idle step looks at the outcome.
    auto key = [](uint32_t vk) {
        InjectKey(vk, true);
        InjectKey(vk, false);
    };
    // The steps are queued before the dialog is shown because the modal call below does not return
    // until the dialog ends.
    desktop.WhenIdle([&] { key(VK_F4); });
    desktop.WhenIdle([&] {
        // The open list does not take the activation, so the active window is the dialog even
        // while the list is down.
        dropped.push_back(SendDlgItemMessage(GetActiveWindow(), static_cast<int32_t>(kBoxId), CB_GETDROPPEDSTATE, 0, 0));
        key(VK_DOWN);
    });
    desktop.WhenIdle([&] { key(VK_RETURN); });
    desktop.WhenIdle([&] {
        dropped.push_back(SendDlgItemMessage(GetActiveWindow(), static_cast<int32_t>(kBoxId), CB_GETDROPPEDSTATE, 0, 0));
        key(VK_F4);
    });
    desktop.WhenIdle([&] { key(VK_ESCAPE); });
    desktop.WhenIdle([&] {
        dropped.push_back(SendDlgItemMessage(GetActiveWindow(), static_cast<int32_t>(kBoxId), CB_GETDROPPEDSTATE, 0, 0));
        key(VK_RETURN);
    });
    // The result comes from the last Enter, pressed with the list closed. Had the first Enter or
    // Esc reached the dialog, it would have ended before the later steps.
    EXPECT_EQ(DialogBoxIndirectParam(t, top, DialogProcedure{&Dlg::Proc, &d}, 0), IDOK);
    // Open after F4, closed after Enter, and closed again after the second F4 and Esc.
    EXPECT_EQ(dropped, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(d.codes, (std::vector<uint32_t>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK,
                                              CBN_CLOSEUP, CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP,
                                              CBN_KILLFOCUS}));
}

}  // namespace ui_combobox_test
