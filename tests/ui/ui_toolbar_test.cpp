// The toolbar on the test desktop: buttons built from a resource list (separators tidied, missing
// images and bad commands logged, never fatal), a widened separator holding an edit whose
// commands reach the toolbar's parent, clicks, check buttons and a check group, grey images of
// disabled buttons, tips asked for by command id after the resting delay, and the version mark of
// the button structure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exceptions.h"
#include "ui/controls/commoncontrols.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/controls/menus.h"
#include "ui/core/metrics.h"
#include "ui/core/resources.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/raster.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace vexil::ui {
// Declared here by hand, so the signature has to match the definition the tests link with. SetUp
// registers what it returns, and the tests then find those bitmaps under the module name "uitest".
const ResourceFiles& UiTestResources();
}

namespace ui_toolbar_test {

using namespace uitest;

// A function-local static, so the log hook, a lambda that captures nothing, can still reach it.
// The lines outlive a test, and whoever installs the hook clears them first.
std::vector<std::u16string>& ToolbarLog() {
    static std::vector<std::u16string> lines;
    return lines;
}

// Each test gets a fresh desktop and a fresh recording parent window. Toolbars are made as
// children of that parent, so the commands and notifications they send up end in its log, where
// Commands and Only look for them.
struct ToolbarTest : ::testing::Test {
    // The asserts are fatal here, and GoogleTest skips a test's body after a fatal failure in
    // SetUp, so no test runs without its classes, bitmaps or parent window.
    void SetUp() override {
        ASSERT_TRUE(RegisterControlClasses());
        ASSERT_TRUE(RegisterCommonControlClasses());
        // The resource module stays registered from one test to the next within a process, so only
        // the first test to get here registers it.
        if (!FindResourceModule("uitest")) {
            std::string error;
            ASSERT_TRUE(RegisterResourceModule(UiTestResources(), &error)) << error;
        }
        top = parent.MakeTop(Rect::FromSize(100, 100, 700, 300));
        ASSERT_TRUE(top);
        // Handles what creating the parent has queued, so that each test starts from a quiet
        // desktop.
        desktop.PumpUntilIdle();
    }
    // Makes a toolbar at the parent's client origin and gives it the version mark before anything
    // is added. The order matters: a toolbar holding another mark refuses its buttons, as the end
    // of the button size test shows.
    HWnd MakeToolbar(uint32_t style = TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER |
                                      CCS_NOPARENTALIGN | CCS_NORESIZE) {
        CreateParams p;
        p.className = TOOLBARCLASSNAME;
        p.style = WS_CHILD | WS_VISIBLE | style;
        p.Place(Rect::FromSize(0, 0, 680, 28));
        p.parent = top;
        p.id = 77;
        const HWnd tb = CreateWindowEx(p);
        SendMessage(tb, TB_BUTTONSTRUCTSIZE, kTbButtonVersion, 0);
        return tb;
    }
    // Reads the buttons back by index, placeholders and separators included. The vector has its
    // full size before the loop, so the address given to TB_GETBUTTON is that of the element it
    // fills.
    std::vector<TbButton> Buttons(HWnd tb) {
        std::vector<TbButton> out(static_cast<size_t>(SendMessage(tb, TB_BUTTONCOUNT, 0, 0)));
        for (size_t i = 0; i < out.size(); ++i)
            SendMessage(tb, TB_GETBUTTON, i, reinterpret_cast<LParam>(&out[i]));
        return out;
    }
    // TB_GETRECT finds the button by command id, where TB_GETITEMRECT takes an index. The point is
    // in the toolbar's client coordinates: a first button spanning 0 to 23 both ways gives 11, 11.
    // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    Point Centre(HWnd tb, int32_t command) {
        Rect r;
        EXPECT_TRUE(SendMessage(tb, TB_GETRECT, static_cast<WParam>(command), reinterpret_cast<LParam>(&r)));
        return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // The low word of wParam holds the command id and the high word the notification code, so this
    // returns every notification of one id since logging began. The result grows through a test,
    // and callers compare its size with an earlier count.
    std::vector<Logged> Commands(uint32_t id) const {
        std::vector<Logged> out;
        for (const Logged& l : parent.Only({WM_COMMAND}))
            if (LoWord(l.wParam) == id) out.push_back(l);
        return out;
    }

    // Declared first, so it is constructed before the recorder and destroyed after it.
    TestDesktop desktop;
    Recorder parent;
    HWnd top;
};

// The viewer's default list, as its command ids and bitmaps, led by a separator and with one
// doubled; 10001, 10004, 10005, 10006 and 10003 are placeholders for the controls it holds.
std::vector<ToolbarEntry> ViewerDefaultList() {
    // A plain button: command id, bitmap id, style, and no placeholder flag.
    auto button = [](int32_t c, int32_t b) { return ToolbarEntry{c, b, TBSTYLE_BUTTON, false}; };
    // A placeholder is a separator with a command id of its own. The id lets it be found and
    // widened later, and keeps it from being tidied away as a doubled separator.
    auto holder = [](int32_t c) { return ToolbarEntry{c, 0, TBSTYLE_SEP, true}; };
    // A plain separator is the default entry, with command 0. The tidying rules apply to this kind
    // only.
    const ToolbarEntry sep{};
    return {sep,           button(25044, 266), button(25034, 267), button(25045, 268),
            button(25046, 269), holder(10001), sep, sep, button(25017, 270), button(25042, 291),
            button(25043, 292), button(25028, 271), sep, holder(10005), holder(10006),
            button(25032, 282), button(25051, 283), holder(10004), button(25052, 284),
            button(25033, 287), sep, holder(10003), button(25035, 272), button(25036, 273),
            button(25037, 274), sep, button(25157, 295), sep};
}

TEST_F(ToolbarTest, TheDefaultListBuildsWithoutLeadingOrDoubledSeparators) {
    const HWnd tb = MakeToolbar();
    const std::vector<ToolbarEntry> list = ViewerDefaultList();
    // The list has 28 entries: 16 buttons, 5 placeholders and 7 plain separators. Two go, the
    // leading separator and the second of the doubled pair, which leaves 26. The first of that
    // pair stays although it follows placeholder 10001.
    EXPECT_EQ(AddToolbarEntries(tb, "uitest", list), static_cast<int>(list.size()) - 2);
    const std::vector<TbButton> b = Buttons(tb);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.front().command, 25044) << "the leading separator is dropped";
    // Both neighbours must have command 0 to count as doubled, so a placeholder beside a plain
    // separator, or two placeholders side by side such as 10005 and 10006, pass.
    for (size_t i = 1; i < b.size(); ++i)
        EXPECT_FALSE(b[i].style == TBSTYLE_SEP && b[i].command == 0 && b[i - 1].style == TBSTYLE_SEP &&
                     b[i - 1].command == 0)
            << "a doubled separator at " << i;
    EXPECT_EQ(b.back().style, TBSTYLE_SEP) << "the trailing separator stays";
    // Images in the order of their entries, each button its own.
    int next = 0;
    // Separators take no image, so the expected index moves on only at buttons and ends at 16, the
    // number of buttons in the list.
    for (const TbButton& button : b)
        if (button.style != TBSTYLE_SEP) {
            EXPECT_EQ(button.image, next++) << button.command;
        }
    EXPECT_EQ(next, 16);
    // Items laid out left to right without gaps.
    Rect previous;
    // Each item has to begin where the one before it ended; the first has none before it. A button
    // is 23 wide for a 16-pixel image, and a placeholder is 8 wide like any separator until
    // somebody widens it.
    for (size_t i = 0; i < b.size(); ++i) {
        Rect r;
        ASSERT_TRUE(SendMessage(tb, TB_GETITEMRECT, i, reinterpret_cast<LParam>(&r)));
        if (i) {
            EXPECT_EQ(r.left, previous.right) << i;
        }
        EXPECT_EQ(r.Height(), 23) << i;
        EXPECT_EQ(r.Width(), b[i].style == TBSTYLE_SEP ? 8 : 23) << i;
        previous = r;
    }
}

TEST_F(ToolbarTest, EntriesFromOutsideNamingMissingImagesOrBadCommandsAreLoggedNotFatal) {
    const HWnd tb = MakeToolbar();
    // The hook goes in before the first entry is added and comes out again before the first
    // ASSERT, since a fatal failure returns at once and would leave it installed for later tests.
    marvane::SetCoreHooks(nullptr, [](const std::u16string& t, bool) { ToolbarLog().push_back(t); },
                          nullptr);
    ToolbarLog().clear();
    // Three of the six are added: 25044, 25045 without its image, and 25046, whose bitmap 0 asks
    // for no image and logs nothing. Command 70000 does not fit the 16 bits WM_COMMAND has for an
    // id, the second 25044 repeats a command, and -3 is negative; these three are left out with a
    // log line each.
    const int added = AddToolbarEntries(tb, "uitest",
                                        {{25044, 266}, {25045, 9999}, {70000, 267}, {25044, 268},
                                         {-3, 0}, {25046, 0}});
    // An unknown module costs the button its image, not its place: 25100 is still added, with a
    // single log line.
    const int missingModule = AddToolbarEntries(tb, "no such module", {{25100, 266}});
    marvane::SetCoreHooks(nullptr, nullptr, nullptr);
    EXPECT_EQ(added, 3);
    EXPECT_EQ(missingModule, 1);
    const std::vector<TbButton> b = Buttons(tb);
    // Three buttons from the first call and one from the second. The five log lines checked below
    // follow the order of the entries: 9999, 70000, 25044, -3, then the module name.
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].command, 25044);
    EXPECT_EQ(b[0].image, 0);
    EXPECT_EQ(b[1].command, 25045);
    EXPECT_EQ(b[1].image, I_IMAGENONE) << "a missing bitmap leaves the button without an image";
    EXPECT_EQ(b[2].command, 25046);
    EXPECT_EQ(b[3].image, I_IMAGENONE);
    ASSERT_EQ(ToolbarLog().size(), 5u);
    EXPECT_NE(ToolbarLog()[0].find(u"9999"), std::u16string::npos);
    EXPECT_NE(ToolbarLog()[1].find(u"70000"), std::u16string::npos);
    EXPECT_NE(ToolbarLog()[2].find(u"25044"), std::u16string::npos);
    EXPECT_NE(ToolbarLog()[3].find(u"-3"), std::u16string::npos);
    EXPECT_NE(ToolbarLog()[4].find(u"no such module"), std::u16string::npos);
    // A button pointing past the images paints without one.
    TbButton wild;
    wild.image = 4000;
    wild.command = 25200;
    // Sent straight to the toolbar, past the bitmap lookup in AddToolbarEntries, so image index
    // 4000 is handed over as it is.
    EXPECT_TRUE(SendMessage(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LParam>(&wild)));
    desktop.PumpUntilIdle();
    EXPECT_TRUE(IsWindow(tb));
}

TEST_F(ToolbarTest, AWidenedSeparatorPlacesAnEditWhoseCommandsReachTheParent) {
    const HWnd tb = MakeToolbar();
    AddToolbarEntries(tb, "uitest", {{25044, 266}, {10003, 0, TBSTYLE_SEP, true}, {25035, 272}});
    TbButtonInfo info;
    // The mask names the fields to be taken from the structure, here the width and the style.
    info.mask = TBIF_SIZE | TBIF_STYLE;
    info.size = 168;
    info.style = TBSTYLE_SEP;
    // Addressed by command id 10003. The two rectangles below are asked for by index, where the
    // placeholder is item 1 between the two buttons.
    ASSERT_TRUE(SendMessage(tb, TB_SETBUTTONINFOW, 10003, reinterpret_cast<LParam>(&info)));
    Rect r;
    ASSERT_TRUE(SendMessage(tb, TB_GETITEMRECT, 1, reinterpret_cast<LParam>(&r)));
    // The first button ends at 23, so the widened separator covers 23 to 191 and the next button
    // begins at 191.
    EXPECT_EQ(r, Rect::FromSize(23, 0, 168, 23));
    Rect after;
    ASSERT_TRUE(SendMessage(tb, TB_GETITEMRECT, 2, reinterpret_cast<LParam>(&after)));
    EXPECT_EQ(after.left, r.right) << "the buttons after the separator move along";

    CreateParams p;
    p.className = WC_EDIT;
    p.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
    p.exStyle = WS_EX_CLIENTEDGE;
    // Leaves one pixel free above and two below: from 1 to 21 in a 23-pixel row.
    p.Place(Rect{r.left, r.top + 1, r.right, r.bottom - 2});
    // A child of the toolbar, not of the frame. The edit therefore notifies the toolbar, which has
    // to pass the message up before the recorder can see it.
    p.parent = tb;
    p.id = 10003;
    const HWnd edit = CreateWindowEx(p);
    ASSERT_TRUE(edit);
    // The click gives the edit the keyboard focus, so the letters typed next go to it.
    desktop.Click(edit, Point{10, 5});
    desktop.Type(u"ab");
    const std::vector<Logged> changes = Commands(10003);
    ASSERT_FALSE(changes.empty()) << "the edit's notifications go through the toolbar";
    // Other notifications of the edit may come before this one, so only the last is checked. Its
    // lParam has to be the edit's own handle, not the toolbar's, for the parent to know who sent
    // it.
    EXPECT_EQ(HiWord(changes.back().wParam), EN_CHANGE);
    EXPECT_EQ(changes.back().lParam, static_cast<LParam>(edit.value));
    EXPECT_EQ(changes.back().hwnd, top);
}

TEST_F(ToolbarTest, ClicksSendCommandsAndCheckGroupsKeepOnePressed) {
    const HWnd tb = MakeToolbar();
    // The two group buttons stand side by side between {0, 0} separators, apart from the plain
    // buttons before them and the check button after them.
    AddToolbarEntries(tb, "uitest",
                      {{25044, 266}, {25045, 268}, {0, 0}, {25029, 520, TBSTYLE_CHECKGROUP},
                       {25038, 521, TBSTYLE_CHECKGROUP}, {0, 0}, {25126, 0, TBSTYLE_CHECK}});
    // Checks one member by message before any click, so the first case below can show the check
    // moving from 25029 to 25038.
    SendMessage(tb, TB_CHECKBUTTON, 25029, 1);

    desktop.Click(tb, Centre(tb, 25044));
    std::vector<Logged> c = Commands(25044);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(HiWord(c[0].wParam), BN_CLICKED);
    EXPECT_EQ(c[0].lParam, static_cast<LParam>(tb.value));

    // Pressed on one button, released on another: nothing.
    desktop.MoveMouse(tb, Centre(tb, 25044));
    desktop.Press();
    // The button is held while the mouse moves, so the release lands on 25045 although the press
    // began on 25044.
    desktop.MoveMouse(tb, Centre(tb, 25045));
    desktop.Release();
    // Still the one command from the full click above.
    EXPECT_EQ(Commands(25044).size(), 1u);
    EXPECT_TRUE(Commands(25045).empty());

    // The three flags are the expected check states of 25029, 25038 and 25126, in that order,
    // after the click.
    struct Case {
        int32_t click;
        bool dragChecked, textChecked, boldChecked;
    };
    const Case cases[] = {
        {25038, false, true, false},  // the other member of the group takes the check
        {25038, false, true, false},  // clicking the checked one keeps it checked
        {25029, true, false, false},
        {25126, true, false, true},   // a check button toggles, the group is left alone
        {25126, true, false, false},
    };
    // The cases run on one toolbar and each starts from the state the last one left, so their
    // order matters: 25126 is checked by its first click and unchecked by its second.
    for (const Case& k : cases) {
        // 25038 and 25126 are clicked twice, so each case compares with the count just before its
        // own click. A click that changes no check, such as the second on 25038, still sends a
        // command.
        const size_t before = Commands(static_cast<uint32_t>(k.click)).size();
        desktop.Click(tb, Centre(tb, k.click));
        EXPECT_EQ(Commands(static_cast<uint32_t>(k.click)).size(), before + 1) << k.click;
        EXPECT_EQ(SendMessage(tb, TB_ISBUTTONCHECKED, 25029, 0) != 0, k.dragChecked) << k.click;
        EXPECT_EQ(SendMessage(tb, TB_ISBUTTONCHECKED, 25038, 0) != 0, k.textChecked) << k.click;
        EXPECT_EQ(SendMessage(tb, TB_ISBUTTONCHECKED, 25126, 0) != 0, k.boldChecked) << k.click;
    }

    // Disabled and indeterminate buttons take no clicks.
    SendMessage(tb, TB_ENABLEBUTTON, 25044, 0);
    // TB_SETSTATE replaces the whole state, so TBSTATE_ENABLED has to be given too. The button is
    // then enabled, and it is the indeterminate bit alone that keeps clicks out.
    SendMessage(tb, TB_SETSTATE, 25045, TBSTATE_ENABLED | TBSTATE_INDETERMINATE);
    desktop.Click(tb, Centre(tb, 25044));
    desktop.Click(tb, Centre(tb, 25045));
    EXPECT_EQ(Commands(25044).size(), 1u);
    EXPECT_TRUE(Commands(25045).empty());
    EXPECT_EQ(SendMessage(tb, TB_GETSTATE, 25045, 0), TBSTATE_ENABLED | TBSTATE_INDETERMINATE);
    // An unknown command answers -1, since 0 is a real state: neither enabled nor checked.
    EXPECT_EQ(SendMessage(tb, TB_GETSTATE, 4242, 0), -1);
}

TEST_F(ToolbarTest, DisabledAndIndeterminateButtonsGreyTheirImages) {
    const HWnd tb = MakeToolbar();
    // Three buttons of the same image: a red square on the transparent grey.
    const HDc screen = GetDC(tb);
    const HDc mem = CreateCompatibleDC(screen);
    const HBitmap bitmap = CreateCompatibleBitmap(screen, 16, 16);
    SelectObject(mem, bitmap);
    // The whole 16 x 16 image is filled with grey first and a 12 x 12 red square drawn over it,
    // which leaves a grey border two pixels wide for the corner check.
    FillRect(mem, Rect{0, 0, 16, 16}, CreateSolidBrush(MakeColorRef(192, 192, 192)));
    FillRect(mem, Rect{2, 2, 14, 14}, CreateSolidBrush(MakeColorRef(220, 0, 0)));
    // Deleting the memory DC lets go of the bitmap selected into it before the toolbar is given
    // the handle.
    DeleteDC(mem);
    ReleaseDC(tb, screen);
    // The answer is the index of the first image added; 0 here, as the toolbar had none, and the
    // buttons below use that index.
    ASSERT_EQ(SendMessage(tb, TB_ADDBITMAP, 1, static_cast<LParam>(bitmap.value)), 0);
    TbButton b[3];
    for (int i = 0; i < 3; ++i) {
        b[i].image = 0;
        b[i].command = 500 + i;
    }
    // State 0 lacks TBSTATE_ENABLED, which makes the second button disabled. The first keeps the
    // default state and serves as the comparison.
    b[1].state = 0;
    b[2].state = TBSTATE_ENABLED | TBSTATE_INDETERMINATE;
    ASSERT_TRUE(SendMessage(tb, TB_ADDBUTTONSW, 3, reinterpret_cast<LParam>(b)));
    desktop.PumpUntilIdle();
    const uint32_t face = GetSysColor(COLOR_BTNFACE);
    // A colour value has red in its lowest byte, while Pixel is compared here as 0xRRGGBB, so the
    // channels are put in the other order first.
    const uint32_t faceRgb = (RedOf(face) << 16) | (GreenOf(face) << 8) | BlueOf(face);
    for (int i = 0; i < 3; ++i) {
        const Point c = Centre(tb, 500 + i);
        const int64_t middle = desktop.Pixel(tb, c);
        // With the image centred in a 23-pixel button, seven pixels up and left of the middle
        // falls in the image's grey border, where the button face should show through.
        const int64_t corner = desktop.Pixel(tb, Point{c.x - 7, c.y - 7});
        EXPECT_EQ(corner, faceRgb) << i << ": the grey of the image is transparent";
        const uint32_t r = static_cast<uint32_t>(middle >> 16) & 0xFF, g = (middle >> 8) & 0xFF,
                       bl = middle & 0xFF;
        if (i == 0) {
            EXPECT_EQ(middle, 0xDC0000) << "an enabled button shows its image as it is";
        } else {
            EXPECT_NE(middle, 0xDC0000) << i;
            // Grey means the three channels lie close together. The untouched red has a spread of
            // 220, from 220 down to 0, far above the limit of 40.
            EXPECT_LT(std::max({r, g, bl}) - std::min({r, g, bl}), 40u) << i << ": grey, not red";
        }
    }
    // Deleted only after the last paint and the last pixel has been read.
    DeleteObject(bitmap);
}

TEST_F(ToolbarTest, ARestingMouseAsksForTheTipByCommandIdAfterTheDelay) {
    // Static because the shower lambda captures nothing, and cleared because a static keeps its
    // contents if the test is run again in the same process.
    static std::vector<std::u16string> shown;
    shown.clear();
    // The shower is called with a text to show a tip and with an empty text to hide it, so shown
    // records both kinds of call in order. A tip with text must come with the area of its tool.
    SetToolTipShower([](HWnd, HWnd, const Rect& tool, std::u16string_view text) {
        shown.emplace_back(text);
        if (!text.empty()) {
            EXPECT_FALSE(tool.IsEmpty());
        }
    });
    const HWnd tb = MakeToolbar();
    AddToolbarEntries(tb, "uitest", {{25044, 266}, {25045, 268}});
    static char16_t scratch[80];
    static std::vector<uintptr_t> asked;
    asked.clear();
    parent.handler = [](const MessageArgs& a, LResult&) {
        if (a.message != WM_NOTIFY) return false;
        auto* info = reinterpret_cast<NmTtDispInfo*>(a.lParam);
        // Other notifications are left to the default handling; only the request for a tip's text
        // is answered.
        if (info->hdr.code != TTN_GETDISPINFOW) return false;
        asked.push_back(info->hdr.idFrom);
        // One buffer for every answer, changed after the tip took it.
        const std::u16string text = info->hdr.idFrom == 25044 ? u"打印" : u"页面设置";
        std::copy(text.begin(), text.end(), scratch);
        // The tip reads the text through a plain pointer, so it needs the closing zero. Without it
        // the longer answer would leave its tail behind a shorter one.
        scratch[text.size()] = 0;
        info->text = scratch;
        return true;
    };
    desktop.MoveMouse(tb, Centre(tb, 25044));
    // Stops 10 ms short of the delay, then goes on by exactly those 10 ms, so the test pins the
    // moment the tip is asked for and not just that it comes.
    desktop.Advance(kToolTipInitialMs - 10);
    EXPECT_TRUE(parent.Only({WM_NOTIFY}).empty()) << "no tip before the delay";
    desktop.Advance(10);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], u"打印");
    scratch[0] = u'X';
    // The next button's tip follows quickly while one is up.
    desktop.MoveMouse(tb, Centre(tb, 25045));
    desktop.Advance(100);
    // Three calls by now: the first tip, the empty text that hides it, and the second tip. 100 ms
    // were enough for the second because a tip was already up.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1], u"") << "the first tip is hidden";
    EXPECT_EQ(shown[2], u"页面设置");
    EXPECT_EQ(asked, (std::vector<uintptr_t>{25044, 25045})) << "asked by command id";
    desktop.Advance(kToolTipShowMs);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[3], u"") << "the tip hides after its time";
    // The recording lambda would otherwise stay installed for whatever runs after this test.
    SetToolTipShower(nullptr);
}

TEST_F(ToolbarTest, ButtonSizesFollowTheImagesAndTheVersionMarkIsChecked) {
    struct Case {
        Size bitmap, button, expected;
    };
    // Without a button size of its own a button is 7 pixels larger than the image each way: 16 x
    // 15 gives 23 x 22, and 18 x 18 gives 25 x 25. A size that is set wins as long as the image
    // fits in it.
    const Case cases[] = {
        {{16, 16}, {0, 0}, {23, 23}},
        {{16, 15}, {0, 0}, {23, 22}},
        {{16, 16}, {18, 18}, {18, 18}},
        {{18, 18}, {0, 0}, {25, 25}},
        {{18, 18}, {10, 10}, {18, 18}},  // never smaller than the images
    };
    for (const Case& k : cases) {
        const HWnd tb = MakeToolbar();
        // Width goes in the low word and height in the high word. Each case takes a new toolbar
        // and sets its sizes before adding the button, so no case inherits another's.
        SendMessage(tb, TB_SETBITMAPSIZE, 0, MakeLParam(k.bitmap.cx, k.bitmap.cy));
        // A button width of 0 in the table means no size is sent, which tests the default.
        if (k.button.cx) SendMessage(tb, TB_SETBUTTONSIZE, 0, MakeLParam(k.button.cx, k.button.cy));
        TbButton b;
        b.command = 1;
        ASSERT_TRUE(SendMessage(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LParam>(&b)));
        Rect r;
        ASSERT_TRUE(SendMessage(tb, TB_GETITEMRECT, 0, reinterpret_cast<LParam>(&r)));
        EXPECT_EQ(Size(r.Width(), r.Height()), k.expected) << k.bitmap.cx << "x" << k.bitmap.cy;
        DestroyWindow(tb);
    }
    // An image size without width is refused.
    EXPECT_FALSE(SendMessage(MakeToolbar(), TB_SETBITMAPSIZE, 0, MakeLParam(0, 16)));

    // A wrapping toolbar starts a row where its width ends; TB_AUTOSIZE makes it as high as its
    // rows and as wide as its parent.
    const HWnd wrapping = MakeToolbar(TBSTYLE_FLAT | TBSTYLE_WRAPABLE | CCS_NODIVIDER);
    // Two 23-pixel buttons end at 46 and a third would end at 69, past 60, so the third starts the
    // second row at 0, 23.
    MoveWindow(wrapping, 0, 0, 60, 23, false);
    AddToolbarEntries(wrapping, "uitest", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
    Rect third, fourth;
    SendMessage(wrapping, TB_GETITEMRECT, 2, reinterpret_cast<LParam>(&third));
    SendMessage(wrapping, TB_GETITEMRECT, 3, reinterpret_cast<LParam>(&fourth));
    EXPECT_EQ(third, Rect::FromSize(0, 23, 23, 23)) << "two buttons fit in 60 pixels";
    EXPECT_EQ(fourth, Rect::FromSize(23, 23, 23, 23));
    // At the parent's width the five buttons need only 5 x 23 = 115 pixels, so the rows fold back
    // into one and the height becomes 23.
    SendMessage(wrapping, TB_AUTOSIZE, 0, 0);
    Rect sized, parentClient;
    GetClientRect(wrapping, &sized);
    GetClientRect(top, &parentClient);
    EXPECT_EQ(sized.Width(), parentClient.Width());
    EXPECT_EQ(sized.Height(), 23) << "as wide as its parent, one row holds them all";

    // Parameters that point nowhere are refused.
    const HWnd tb = MakeToolbar();
    struct Bad {
        uint32_t message;
        WParam w;
        LResult expected;
    };
    // Every message goes out with lParam 0 to a toolbar without buttons. Where 0 would be a real
    // answer, such as the index of the first image for TB_ADDBITMAP, the refusal is -1.
    // TB_DELETEBUTTON needs no pointer; it fails because there is no button 7.
    for (const Bad& b : {Bad{TB_ADDBUTTONSW, 1, 0}, Bad{TB_INSERTBUTTONW, 0, 0}, Bad{TB_GETBUTTON, 0, 0},
                         Bad{TB_GETITEMRECT, 0, 0}, Bad{TB_GETRECT, 1, 0}, Bad{TB_HITTEST, 0, -1},
                         Bad{TB_GETMAXSIZE, 0, 0}, Bad{TB_GETBUTTONINFOW, 1, -1}, Bad{TB_SETBUTTONINFOW, 1, 0},
                         Bad{TB_ADDBITMAP, 1, -1}, Bad{TB_DELETEBUTTON, 7, 0}})
        EXPECT_EQ(SendMessage(tb, b.message, b.w, 0), b.expected) << b.message;
    const HWnd rebar = CreateWindowEx([&] {
        CreateParams p;
        p.className = REBARCLASSNAME;
        p.style = WS_CHILD | WS_VISIBLE;
        p.Place(Rect::FromSize(0, 40, 600, 30));
        p.parent = top;
        return p;
    }());
    // Index -1 appends at the end. The null band structure is what gets this call refused.
    EXPECT_EQ(SendMessage(rebar, RB_INSERTBANDW, static_cast<WParam>(-1), 0), 0);
    RebarBandInfo gone;
    gone.mask = RBBIM_CHILD | RBBIM_CHILDSIZE;
    // A handle that belongs to no window. The rebar has to accept the band and still lay out,
    // count and paint it without its child.
    gone.child = HWnd{0x123456789ull};
    gone.cyMinChild = 20;
    // The rebar is still empty, so index 5 names no place to insert at. The same band with -1 is
    // accepted by the next call.
    EXPECT_EQ(SendMessage(rebar, RB_INSERTBANDW, 5, reinterpret_cast<LParam>(&gone)), 0) << "no such index";
    EXPECT_EQ(SendMessage(rebar, RB_INSERTBANDW, static_cast<WParam>(-1), reinterpret_cast<LParam>(&gone)), 1)
        << "a band of a window that is gone is laid out empty";
    EXPECT_EQ(SendMessage(rebar, RB_GETROWCOUNT, 0, 0), 1);
    // The rebar holds a single band, at index 0, so there is no band 3 to show.
    EXPECT_EQ(SendMessage(rebar, RB_SHOWBAND, 3, 1), 0);
    desktop.PumpUntilIdle();

    const HWnd other = MakeToolbar();
    // Any mark other than kTbButtonVersion stands for a different structure layout. The toolbar
    // then refuses the buttons rather than misread them, and its count stays 0.
    SendMessage(other, TB_BUTTONSTRUCTSIZE, 24, 0);
    TbButton b;
    b.command = 1;
    EXPECT_FALSE(SendMessage(other, TB_ADDBUTTONSW, 1, reinterpret_cast<LParam>(&b)))
        << "buttons of another layout are refused";
    EXPECT_EQ(SendMessage(other, TB_BUTTONCOUNT, 0, 0), 0);
}

// The frame's five bands: a command bar stand-in and the four toolbars of 16 x 15 images.
struct FrameBands {
    // bars[k] is the toolbar in the band with id 60160 + k. These are plain handles, and the
    // struct destroys nothing.
    HWnd rebar;
    std::vector<HWnd> bars;
};
// Builds the rebar first, then each toolbar in turn: create it, fill it, ask for its ideal size,
// and insert it as a band. The ideal size needs the buttons in place, so the steps cannot be
// swapped. The toolbars start as children of the frame and are children of the rebar once
// inserted.
FrameBands MakeFrameBands(HWnd frame, int32_t width) {
    FrameBands f;
    CreateParams p;
    p.className = REBARCLASSNAME;
    p.style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | RBS_VARHEIGHT | RBS_BANDBORDERS | RBS_AUTOSIZE |
              CCS_NODIVIDER;
    p.Place(Rect::FromSize(0, 0, width, 10));
    p.parent = frame;
    p.id = 59440;
    f.rebar = CreateWindowEx(p);
    auto bar = [&](std::vector<int32_t> commands) {
        CreateParams t;
        t.className = TOOLBARCLASSNAME;
        // Made without WS_VISIBLE; showing and hiding a toolbar is then the rebar's work, along
        // with its band.
        t.style = WS_CHILD | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN;
        t.Place(Rect::FromSize(0, 0, 100, 22));
        t.parent = frame;
        const HWnd tb = CreateWindowEx(t);
        SendMessage(tb, TB_BUTTONSTRUCTSIZE, kTbButtonVersion, 0);
        // Set before the buttons are added: images 15 high give buttons 22 high, which the row
        // height in the tests rests on.
        SendMessage(tb, TB_SETBITMAPSIZE, 0, MakeLParam(16, 15));
        std::vector<ToolbarEntry> entries;
        // The entries have no bitmaps. Command 0 makes a separator, so the zeros in the lists
        // below divide the groups of buttons.
        for (int32_t c : commands) entries.push_back(ToolbarEntry{c, 0});
        AddToolbarEntries(tb, "uitest", entries);
        f.bars.push_back(tb);
        return tb;
    };
    const std::vector<std::vector<int32_t>> lists = {
        {1, 2, 3, 4, 5, 6},
        {274, 57601, 57603, 0, 57635, 57634, 57637, 57632, 0, 57643, 57644, 0, 57670},
        {229, 0, 324, 323, 326, 0, 327, 325, 322, 0, 231, 32838, 232, 233, 0, 235, 237, 238, 280, 0, 239, 240, 241, 281, 0, 220, 221},
        {1, 0, 333, 334, 335, 0, 32970, 32971, 32972, 32973, 32974, 32975, 32976},
        {20000, 20002, 20003, 20001, 20007, 20006, 20004, 20008, 20005, 20011, 20010, 20012, 20009}};
    // A break starts a new row, so bands 1 and 3 do, which gives the rows 0, then 1 and 2, then 3
    // and 4.
    const uint32_t breaks[] = {0, RBBS_BREAK, 0, RBBS_BREAK, 0};
    for (size_t k = 0; k < lists.size(); ++k) {
        const HWnd tb = bar(lists[k]);
        Size ideal;
        SendMessage(tb, TB_GETMAXSIZE, 0, reinterpret_cast<LParam>(&ideal));
        RebarBandInfo band;
        band.mask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_ID | RBBIM_IDEALSIZE | RBBIM_SIZE;
        // The first band gets no chevron style; the other four may show one when they are too
        // narrow.
        band.style = breaks[k] | RBBS_CHILDEDGE | (k ? RBBS_USECHEVRON : 0);
        band.child = tb;
        band.cxMinChild = 0;
        // The toolbar's own height becomes the least height of its band, and so decides the height
        // of the row.
        band.cyMinChild = ideal.cy;
        band.cxIdeal = ideal.cx;
        band.cx = (k == 1 || k == 3) ? ideal.cx + 9 : 0;  // full width kept
        band.id = 60160 + static_cast<uint32_t>(k);
        SendMessage(f.rebar, RB_INSERTBANDW, static_cast<WParam>(-1), reinterpret_cast<LParam>(&band));
    }
    return f;
}

TEST_F(ToolbarTest, TheRebarsFiveBandsLieInThreeRowsAndReLayWhenBandsHide) {
    std::vector<uint32_t> notes;
    // Notes the code and returns false, so the usual handling of the message goes on.
    parent.handler = [&](const MessageArgs& a, LResult&) {
        if (a.message == WM_NOTIFY) notes.push_back(reinterpret_cast<const NmHdr*>(a.lParam)->code);
        return false;
    };
    const FrameBands f = MakeFrameBands(top, 1100);
    ASSERT_TRUE(f.rebar);
    EXPECT_EQ(SendMessage(f.rebar, RB_GETBANDCOUNT, 0, 0), 5);
    EXPECT_EQ(SendMessage(f.rebar, RB_GETROWCOUNT, 0, 0), 3);
    // RB_GETRECT takes an index, so the id is looked up first. A failed call gives an empty
    // rectangle, so a hidden band can be checked with IsEmpty.
    auto rectOf = [&](uint32_t id) {
        Rect r;
        const LResult i = SendMessage(f.rebar, RB_IDTOINDEX, id, 0);
        EXPECT_GE(i, 0) << id;
        if (!SendMessage(f.rebar, RB_GETRECT, static_cast<WParam>(i), reinterpret_cast<LParam>(&r))) r = Rect{};
        return r;
    };
    // The band is 22 pixels of toolbar and 4 more, 26 in all. The rows therefore begin at 0, 26
    // and 52, and the rebar is 78 high.
    const int32_t row = rectOf(60160).Height();
    EXPECT_EQ(row, 22 + 4) << "16 x 15 images make 22-pixel buttons";
    struct Where {
        uint32_t id;
        int32_t top;
        bool first;  // the first band of its row
    };
    for (const Where& w : {Where{60160, 0, true}, Where{60161, row, true}, Where{60162, row, false},
                           Where{60163, 2 * row, true}, Where{60164, 2 * row, false}}) {
        const Rect r = rectOf(w.id);
        EXPECT_EQ(r.top, w.top) << w.id;
        // Checked both ways: the first band of a row starts at 0, and a second one must not.
        EXPECT_EQ(r.left == 0, w.first) << w.id;
    }
    Rect placed;
    GetClientRect(f.rebar, &placed);
    EXPECT_EQ(placed.Height(), 3 * row) << "the rebar is as high as its rows";
    EXPECT_EQ(SendMessage(f.rebar, RB_GETBARHEIGHT, 0, 0), 3 * row);
    // Each toolbar lies in its band, after the gripper; the full-width bands keep their width.
    Rect tb;
    GetWindowRect(f.bars[1], &tb);
    Size ideal;
    SendMessage(f.bars[1], TB_GETMAXSIZE, 0, reinterpret_cast<LParam>(&ideal));
    EXPECT_GE(tb.Width(), ideal.cx);
    EXPECT_EQ(GetParent(f.bars[1]), f.rebar);

    // The toolbar command hides bands 60161 to 60163 by their indexes: the insert toolbar moves
    // up to the second row, and the rebar shrinks.
    notes.clear();
    // The index is looked up again for each band. Hiding keeps the band and its id, which is why
    // the same lookup works when the bands are shown again below.
    for (uint32_t id : {60161u, 60162u, 60163u})
        SendMessage(f.rebar, RB_SHOWBAND, static_cast<WParam>(SendMessage(f.rebar, RB_IDTOINDEX, id, 0)), 0);
    EXPECT_EQ(SendMessage(f.rebar, RB_GETROWCOUNT, 0, 0), 2);
    // 60164 has no break of its own, yet it begins the second row at the left edge instead of
    // lying beside 60160. Two rows of 26 make the rebar 52 high.
    EXPECT_EQ(rectOf(60164).top, row);
    EXPECT_EQ(rectOf(60164).left, 0);
    EXPECT_TRUE(rectOf(60162).IsEmpty());
    EXPECT_FALSE(IsWindowVisible(f.bars[2]));
    GetClientRect(f.rebar, &placed);
    EXPECT_EQ(placed.Height(), 2 * row);
    EXPECT_NE(std::find(notes.begin(), notes.end(), RBN_HEIGHTCHANGE), notes.end());
    EXPECT_NE(std::find(notes.begin(), notes.end(), RBN_AUTOSIZE), notes.end());
    for (uint32_t id : {60161u, 60162u, 60163u})
        SendMessage(f.rebar, RB_SHOWBAND, static_cast<WParam>(SendMessage(f.rebar, RB_IDTOINDEX, id, 0)), 1);
    EXPECT_EQ(SendMessage(f.rebar, RB_GETROWCOUNT, 0, 0), 3);
    EXPECT_EQ(rectOf(60164).top, 2 * row);
    EXPECT_TRUE(IsWindowVisible(f.bars[2]));

    // Clicks on a toolbar in the rebar reach the frame.
    Rect button;
    // The rectangle is in the toolbar's own coordinates, and so is the click. The toolbar's parent
    // is now the rebar, so the command has to pass through it to reach the frame.
    SendMessage(f.bars[1], TB_GETRECT, 57603, reinterpret_cast<LParam>(&button));
    desktop.Click(f.bars[1], Point{button.left + 5, button.top + 5});
    EXPECT_EQ(Commands(57603).size(), 1u);
}

TEST_F(ToolbarTest, ABandTooNarrowShowsAChevronListingTheButtonsLeftOut) {
    std::vector<NmRebarChevron> pushed;
    bool ownMenu = true;  // the frame shows a menu of its own: the rebar shows none
    HMenu listed;
    // Plays the frame in three ways: it keeps the handle of a menu about to open, gives a tip text
    // for 221 alone, and answers the chevron notification as ownMenu says.
    parent.handler = [&](const MessageArgs& a, LResult& r) {
        if (a.message == WM_INITMENUPOPUP) listed = HMenu::FromParam(a.wParam);
        if (a.message != WM_NOTIFY) return false;
        auto* hdr = reinterpret_cast<NmHdr*>(a.lParam);
        if (hdr->code == TTN_GETDISPINFOW && hdr->idFrom == 221) {
            reinterpret_cast<NmTtDispInfo*>(a.lParam)->text = u"Align right";
            r = 0;
            return true;
        }
        if (hdr->code != RBN_CHEVRONPUSHED) return false;
        // Copied, because the pointer in lParam is good only while the notification is being
        // handled.
        pushed.push_back(*reinterpret_cast<const NmRebarChevron*>(a.lParam));
        // A nonzero answer tells the rebar that the frame has dealt with the chevron; 0 leaves the
        // menu to the rebar.
        r = ownMenu ? 1 : 0;
        return true;
    };
    // At 500 pixels the band 60162, with the longest list of commands, cannot show its whole
    // toolbar.
    const FrameBands f = MakeFrameBands(top, 500);
    const LResult band = SendMessage(f.rebar, RB_IDTOINDEX, 60162, 0);
    Rect r;
    ASSERT_TRUE(SendMessage(f.rebar, RB_GETRECT, static_cast<WParam>(band), reinterpret_cast<LParam>(&r)));
    Rect child;
    GetClientRect(f.bars[2], &child);
    const std::vector<int32_t> hidden = RebarHiddenButtons(f.rebar, static_cast<uint32_t>(band));
    // Exactly the buttons whose right edge lies past the toolbar's shown width, in order.
    std::vector<int32_t> expected;
    const LResult count = SendMessage(f.bars[2], TB_BUTTONCOUNT, 0, 0);
    for (LResult k = 0; k < count; ++k) {
        TbButton b;
        Rect item;
        SendMessage(f.bars[2], TB_GETBUTTON, static_cast<WParam>(k), reinterpret_cast<LParam>(&b));
        SendMessage(f.bars[2], TB_GETITEMRECT, static_cast<WParam>(k), reinterpret_cast<LParam>(&item));
        // Works the hidden buttons out again from the toolbar itself. A button cut off only in
        // part counts as left out too, since its right edge is past the shown width; separators
        // are never listed.
        if (b.style != TBSTYLE_SEP && item.right > child.right) expected.push_back(b.command);
    }
    ASSERT_FALSE(expected.empty()) << "the band is narrower than its toolbar";
    EXPECT_EQ(hidden, expected);
    EXPECT_EQ(hidden.back(), 221);
    EXPECT_TRUE(RebarHiddenButtons(f.rebar, 0).empty()) << "the command bar's band fits";
    // An index without a band gives an empty list.
    EXPECT_TRUE(RebarHiddenButtons(f.rebar, 99).empty());
    // The chevron is at the band's right end; pressing it tells the frame which band it is.
    desktop.Click(f.rebar, Point{r.right - 7, r.top + r.Height() / 2});
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].band, static_cast<uint32_t>(band));
    EXPECT_EQ(pushed[0].id, 60162u);
    EXPECT_TRUE(pushed[0].rc.Contains(Point{r.right - 7, r.top + r.Height() / 2}));
    EXPECT_FALSE(listed) << "no menu of the rebar's own beside the frame's";

    // A frame without a menu of its own: the rebar lists the hidden buttons below the chevron,
    // named by their tips (else their numbers), a disabled one greyed; the chosen one's command
    // reaches the frame as the button's click would.
    ownMenu = false;
    // Disables the first button left out, so the menu has a greyed item. The item chosen later is
    // the last one, 221.
    SendMessage(f.bars[2], TB_ENABLEBUTTON, static_cast<WParam>(hidden.front()), 0);
    Rect popup{};
    int items = -1;
    std::u16string named, numbered;
    uint32_t greyed = 0;
    desktop.MoveMouse(f.rebar, Point{r.right - 7, r.top + r.Height() / 2});
    // Queued before the press because the menu runs a loop of its own while it is open: this code
    // has to check the menu and choose from it from inside that loop.
    desktop.WhenIdle([&] {
        if (GetOpenPopupCount() != 1 || !listed) {
            ADD_FAILURE() << "no chevron menu";
            // Closes whatever menu is open, so that a failed check does not leave the press below
            // waiting in its loop.
            EndMenu();
            return;
        }
        GetWindowRect(GetOpenPopup(0), &popup);
        items = GetMenuItemCount(listed);
        // Looked up by command id. 221 got a text from the handler above and 220 did not, so one
        // item is named by its tip and the other by its number.
        named = GetMenuString(listed, 221, MF_BYCOMMAND);
        numbered = GetMenuString(listed, 220, MF_BYCOMMAND);
        greyed = GetMenuState(listed, static_cast<uint32_t>(hidden.front()), MF_BYCOMMAND);
        Rect last;
        // The last item, by position. Its middle is then used as a point in the popup window,
        // where the mouse moves and clicks.
        GetMenuItemRect(HWnd{}, listed, static_cast<uint32_t>(items - 1), &last);
        const Point at{(last.left + last.right) / 2, (last.top + last.bottom) / 2};
        desktop.MoveMouse(GetOpenPopup(0), at);
        desktop.Click(GetOpenPopup(0), at);
    });
    // Opens the menu. The callback above has made its choice by the time the checks below run.
    desktop.Press();
    desktop.Release();
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(items, static_cast<int>(hidden.size()));
    EXPECT_EQ(named, u"Align right");
    EXPECT_EQ(numbered, u"220");
    EXPECT_TRUE(greyed & MF_GRAYED);
    // The chevron's rectangle is in the rebar's coordinates and the popup's in the screen's, so
    // its lower left corner is converted before the two are compared.
    Point below{pushed[1].rc.left, pushed[1].rc.bottom};
    ClientToScreen(f.rebar, &below);
    EXPECT_EQ((Point{popup.left, popup.top}), below);
    const std::vector<Logged> chosen = Commands(221);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(HiWord(chosen[0].wParam), BN_CLICKED);
    // The sender is the toolbar that owns the button, so the frame cannot tell the menu choice
    // from a click on the button.
    EXPECT_EQ(HWnd::FromParam(static_cast<uintptr_t>(chosen[0].lParam)), f.bars[2]);
    EXPECT_EQ(GetOpenPopupCount(), 0);
    // Wide enough again: no chevron, nothing left out.
    MoveWindow(f.rebar, 0, 0, 1900, 100, true);
    EXPECT_TRUE(RebarHiddenButtons(f.rebar, static_cast<uint32_t>(band)).empty());
    // With nothing left out the band has no chevron, and a request to push it is refused.
    EXPECT_FALSE(SendMessage(f.rebar, RB_PUSHCHEVRON, static_cast<WParam>(band), 0));
}

}  // namespace ui_toolbar_test
