// Menus and accelerators: building and states, popups tracked by mouse and keys on the test
// desktop (placement in the work area, greyed items, the owner's notifications, closing on lost
// activation), a frame's menu bar with Alt, accelerator table 128, and the context menu's
// screenshot menu.png.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/imagejudge.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/controls/menus.h"
#include "ui/core/metrics.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_menu_test {

using namespace uitest;

class UiMenu : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(RegisterUiTestModule(&error)) << error;
    }
};

// The popup of a resource menu (its first item's submenu); the caller destroys `bar`.
HMenu ResourcePopup(int32_t id, HMenu* bar) {
    *bar = LoadMenu("uitest", id);
    return GetSubMenu(*bar, 0);
}

// The centre of an item of the open popup `level`, in that popup's client coordinates.
Point ItemCentre(int level, HMenu menu, uint32_t position) {
    Rect r;
    EXPECT_TRUE(GetMenuItemRect(HWnd{}, menu, position, &r));
    (void)level;
    return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

std::vector<uint32_t> Commands(const Recorder& r) {
    std::vector<uint32_t> out;
    for (const Logged& l : r.Only({WM_COMMAND})) out.push_back(static_cast<uint32_t>(l.wParam));
    return out;
}

TEST_F(UiMenu, ItemsKeepTheirStatesAndBadSubmenusAreLeftOut) {
    HMenu bar;
    const HMenu popup = ResourcePopup(231, &bar);
    ASSERT_TRUE(popup);
    EXPECT_EQ(GetMenuItemCount(popup), 9);
    EXPECT_EQ(GetMenuItemID(popup, 3), 25049u);
    EXPECT_EQ(GetMenuState(popup, 2, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(GetMenuString(popup, 25044, MF_BYCOMMAND), u"打印(&P)...");

    // Each call answers the state the item had; by command the submenus are searched too.
    EXPECT_EQ(CheckMenuItem(popup, 32830, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(bar, 32830, MF_CHECKED), MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(popup, 25050, MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(popup, 25050, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(CheckMenuItem(popup, 4242, MF_CHECKED), 0xFFFFFFFFu);
    EXPECT_TRUE(SetMenuDefaultItem(popup, 25039, false));
    EXPECT_EQ(GetMenuDefaultItem(popup, false), 25039u);
    EXPECT_TRUE(SetMenuDefaultItem(popup, 1, true));
    EXPECT_EQ(GetMenuDefaultItem(popup, true), 1u);
    EXPECT_EQ(GetMenuState(popup, 25039, MF_BYCOMMAND) & MF_DEFAULT, 0u);

    // Removing keeps a submenu alive for its caller, deleting destroys it.
    const HMenu sub = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(sub, MF_STRING, 7001, u"Inner"));
    ASSERT_TRUE(AppendMenu(popup, MF_POPUP, sub.AsParam(), u"&More"));
    EXPECT_EQ(GetMenuState(popup, 9, MF_BYPOSITION), MF_POPUP | (1u << 8));
    EXPECT_TRUE(RemoveMenu(popup, 9, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(sub));
    ASSERT_TRUE(InsertMenu(popup, 0, MF_BYPOSITION | MF_POPUP, sub.AsParam(), u"&More"));
    EXPECT_EQ(GetSubMenu(popup, 0), sub);
    EXPECT_TRUE(DeleteMenu(popup, 0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub));

    // A submenu or image that is no menu or bitmap: the item is left out, or shows without it.
    const int before = GetMenuItemCount(popup);
    EXPECT_FALSE(AppendMenu(popup, MF_POPUP, sub.AsParam(), u"Gone"));
    MenuItemInfo info;
    info.mask = MIIM_SUBMENU | MIIM_STRING;
    info.text = u"Gone too";
    info.subMenu = HMenu{0xDEAD};
    EXPECT_FALSE(InsertMenuItem(popup, 0, true, info));
    EXPECT_EQ(GetMenuItemCount(popup), before);
    info = MenuItemInfo{};
    info.mask = MIIM_ID | MIIM_STRING | MIIM_BITMAP;
    info.id = 7002;
    info.text = u"No image";
    info.bitmap = HBitmap{{0xBAD}};
    EXPECT_TRUE(InsertMenuItem(popup, 0xFFFF, true, info));
    EXPECT_EQ(GetMenuItemCount(popup), before + 1);

    EXPECT_FALSE(LoadMenu("uitest", 4711));
    EXPECT_FALSE(LoadMenu("no-such-module", 231));
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(popup));
    EXPECT_EQ(GetMenuItemCount(popup), -1);
    EXPECT_EQ(CheckMenuItem(popup, 32830, MF_CHECKED), 0xFFFFFFFFu);
}

TEST_F(UiMenu, ARightClickOpensMenu231AndItsThirdItemPostsItsCommand) {
    TestDesktop desktop;
    HMenu bar;
    const HMenu popup = ResourcePopup(231, &bar);
    Recorder owner;
    int popupsAtInit = -1;
    owner.handler = [&](const MessageArgs& a, LResult& r) {
        if (a.message == WM_CONTEXTMENU) {
            const Point p = PointFromParam(a.lParam);
            TrackPopupMenu(popup, TPM_RIGHTBUTTON, p.x, p.y, a.hwnd);
            r = 0;
            return true;
        }
        if (a.message == WM_INITMENUPOPUP) {
            popupsAtInit = GetOpenPopupCount();
            EnableMenuItem(HMenu::FromParam(a.wParam), 25050, MF_GRAYED);
        }
        return false;
    };
    ASSERT_TRUE(owner.MakeTop(Rect{100, 100, 700, 500}));
    desktop.PumpUntilIdle();
    bool grayedKeptItOpen = false;
    desktop.MoveMouse(owner.hwnd(), Point{200, 200});
    desktop.Press(MouseButton::Right);
    // The menu opens on the button's release; its loop runs what follows.
    desktop.WhenIdle([&] {
        if (GetOpenPopupCount() != 1) {
            ADD_FAILURE() << "no popup";
            EndMenu();
            return;
        }
        const HWnd p = GetOpenPopup(0);
        Rect r;
        GetWindowRect(p, &r);
        EXPECT_EQ(r.left, 300);  // at the click
        EXPECT_EQ(r.top, 300);
        // The greyed item cannot be chosen: the menu stays open and nothing is posted.
        desktop.Click(p, ItemCentre(0, popup, 4));
        grayedKeptItOpen = GetOpenPopupCount() == 1;
        desktop.MoveMouse(p, ItemCentre(0, popup, 3));
        desktop.Click(p, ItemCentre(0, popup, 3));
    });
    desktop.Release(MouseButton::Right);
    desktop.PumpUntilIdle();
    EXPECT_TRUE(grayedKeptItOpen);
    EXPECT_EQ(popupsAtInit, 0);  // WM_INITMENUPOPUP comes before the popup shows
    EXPECT_EQ(GetOpenPopupCount(), 0);
    EXPECT_EQ(Commands(owner), std::vector<uint32_t>{25049});

    // The notifications in their order: the hover's WM_MENUSELECT, the closing one (0xFFFF, no
    // menu), then the posted command.
    std::vector<Logged> seen = owner.Only({WM_INITMENUPOPUP, WM_MENUSELECT, WM_COMMAND});
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front().message, static_cast<uint32_t>(WM_INITMENUPOPUP));
    EXPECT_EQ(HMenu::FromParam(seen.front().wParam), popup);
    bool hovered = false;
    for (const Logged& l : seen)
        if (l.message == WM_MENUSELECT && LoWord(l.wParam) == 25049 &&
            (HiWord(l.wParam) & MF_HILITE) && HMenu::FromParam(static_cast<uintptr_t>(l.lParam)) == popup)
            hovered = true;
    EXPECT_TRUE(hovered);
    const Logged& closing = seen[seen.size() - 2];
    EXPECT_EQ(closing.message, static_cast<uint32_t>(WM_MENUSELECT));
    EXPECT_EQ(HiWord(closing.wParam), 0xFFFFu);
    EXPECT_EQ(closing.lParam, 0);
    EXPECT_EQ(seen.back().message, static_cast<uint32_t>(WM_COMMAND));
    EXPECT_EQ(seen.back().wParam, MakeWParam(25049, 0));
    // WM_NULL follows the command.
    const std::vector<Logged> tail = owner.Only({WM_COMMAND, WM_NULL});
    ASSERT_GE(tail.size(), 2u);
    EXPECT_EQ(tail[tail.size() - 2].message, static_cast<uint32_t>(WM_COMMAND));
    EXPECT_EQ(tail.back().message, static_cast<uint32_t>(WM_NULL));
    DestroyMenu(bar);
}

TEST_F(UiMenu, PopupsStayInTheWorkAreaOfThePointsMonitorFlippedNotMoved) {
    TestDesktop desktop;
    // A second monitor right of the first; its work area leaves 40 pixels at the bottom.
    SetMonitors({MonitorInfo{Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, MONITORINFOF_PRIMARY},
                 MonitorInfo{Rect{1920, 0, 3200, 1024}, Rect{1920, 0, 3200, 984}, 0}});
    HMenu bar;
    const HMenu popup = ResourcePopup(505, &bar);
    Recorder owner;
    ASSERT_TRUE(owner.MakeTop(Rect{100, 100, 500, 400}));
    desktop.PumpUntilIdle();
    auto open = [&](Point at, uint32_t flags) {
        Rect r{};
        desktop.WhenIdle([&] {
            GetWindowRect(GetOpenPopup(0), &r);
            desktop.Key(VK_ESCAPE);
        });
        EXPECT_EQ(TrackPopupMenu(popup, flags | TPM_RETURNCMD, at.x, at.y, owner.hwnd()), 0u);
        return r;
    };
    const Rect plain = open(Point{500, 500}, 0);
    const int32_t w = plain.Width(), h = plain.Height();
    ASSERT_GT(w, 50);
    ASSERT_GT(h, 100);
    struct Case {
        Point at;
        uint32_t flags;
        Rect expected;
    };
    const Case cases[] = {
        {{500, 500}, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, Rect{500 - w, 500 - h, 500, 500}},
        // Near the corner, right-bottom alignment fits as it is.
        {{1910, 1030}, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, Rect{1910 - w, 1030 - h, 1910, 1030}},
        // Left-top alignment there has no room: it flips to the other side of the point.
        {{1910, 1030}, 0, Rect{1910 - w, 1030 - h, 1910, 1030}},
        // Right-bottom alignment at the top-left corner flips the other way.
        {{5, 5}, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, Rect{5, 5, 5 + w, 5 + h}},
        // On the second monitor, its own work area bounds it.
        {{3190, 980}, 0, Rect{3190 - w, 980 - h, 3190, 980}},
        {{1925, 970}, TPM_RIGHTALIGN, Rect{1925, 970 - h, 1925 + w, 970}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y) + " flags " +
                     std::to_string(c.flags));
        EXPECT_EQ(open(c.at, c.flags), c.expected);
    }
    // A submenu without room on the right opens on the left of its parent.
    const HMenu menu = CreatePopupMenu();
    const HMenu sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 9001, u"Deep");
    AppendMenu(menu, MF_STRING, 9000, u"First");
    AppendMenu(menu, MF_POPUP, sub.AsParam(), u"&Sub");
    Rect parent{}, child{};
    desktop.WhenIdle([&] {
        desktop.Key(VK_DOWN);
        desktop.Key(VK_DOWN);
        desktop.Key(VK_RIGHT);
        GetWindowRect(GetOpenPopup(0), &parent);
        GetWindowRect(GetOpenPopup(1), &child);
        desktop.Key(VK_RETURN);
    });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 1900, 300, owner.hwnd()), 9001u);
    EXPECT_LE(child.right, parent.left + 3);
    EXPECT_GE(child.left, 0);
    DestroyMenu(menu);
    DestroyMenu(bar);
}

TEST_F(UiMenu, AMenuTallerThanTheWorkAreaScrollsItsItems) {
    TestDesktop desktop;
    Recorder owner;
    ASSERT_TRUE(owner.MakeTop(Rect{100, 100, 500, 400}));
    desktop.PumpUntilIdle();
    const HMenu menu = CreatePopupMenu();
    for (int i = 0; i < 120; ++i) {
        const std::string n = "Report " + std::to_string(i + 1);
        AppendMenu(menu, MF_STRING, static_cast<uintptr_t>(1000 + i), std::u16string(n.begin(), n.end()));
    }
    auto visible = [&](uint32_t pos) {
        Rect r, c;
        GetMenuItemRect(HWnd{}, menu, pos, &r);
        GetClientRect(GetOpenPopup(0), &c);
        return r.top >= 16 && r.bottom <= c.bottom - 16;
    };
    // Kept in the work area, the last items out of view; the keyboard scrolls to them.
    Rect placed{};
    bool lastHidden = false, lastShown = false, firstBack = false;
    desktop.WhenIdle([&] {
        GetWindowRect(GetOpenPopup(0), &placed);
        lastHidden = !visible(119);
        desktop.Key(VK_UP);  // wraps to the last
        lastShown = visible(119);
        desktop.Key(VK_DOWN);  // and back to the first
        firstBack = visible(0);
        desktop.Key(VK_UP);
        desktop.Key(VK_RETURN);
    });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 300, 500, owner.hwnd()), 1119u);
    EXPECT_EQ(placed, (Rect{300, 0, placed.right, 1040}));
    EXPECT_TRUE(lastHidden);
    EXPECT_TRUE(lastShown);
    EXPECT_TRUE(firstBack);
    // The mouse resting on the lower arrow band scrolls on the clock; the wheel scrolls back.
    bool scrolled = false, wheeled = false;
    desktop.WhenIdle([&] {
        const HWnd p = GetOpenPopup(0);
        Rect c;
        GetClientRect(p, &c);
        desktop.MoveMouse(p, Point{40, c.bottom - 8});
        desktop.Advance(5000);
        scrolled = visible(119) && !visible(0);
        desktop.Wheel(100);
        wheeled = visible(0);
        desktop.MoveMouse(p, ItemCentre(0, menu, 2));
        desktop.Click(p, ItemCentre(0, menu, 2));
    });
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 300, 500, owner.hwnd()), 1002u);
    EXPECT_TRUE(scrolled);
    EXPECT_TRUE(wheeled);
    DestroyMenu(menu);
}

TEST_F(UiMenu, KeysAndMnemonicsWalkTheMenus) {
    TestDesktop desktop;
    Recorder owner;
    ASSERT_TRUE(owner.MakeTop(Rect{100, 100, 500, 400}));
    desktop.PumpUntilIdle();
    const HMenu menu = CreatePopupMenu();
    const HMenu sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 201, u"&Alpha");
    AppendMenu(sub, MF_STRING | MF_GRAYED, 202, u"&Beta");
    AppendMenu(menu, MF_STRING, 101, u"&Open\tCtrl+O");
    AppendMenu(menu, MF_SEPARATOR, 0, {});
    AppendMenu(menu, MF_POPUP, sub.AsParam(), u"&Recent");
    AppendMenu(menu, MF_STRING, 103, u"E&xit");
    struct Case {
        const char* name;
        std::vector<uint32_t> keys;  // virtual keys, or letters
        uint32_t expected;
        int openAfter;  // popups still open after the keys (-1: the menus closed)
    };
    const Case cases[] = {
        {"down and enter", {VK_DOWN, VK_RETURN}, 101, -1},
        {"down skips the separator, Enter opens the submenu", {VK_DOWN, VK_DOWN, VK_RETURN}, 0, 2},
        {"up wraps to the end", {VK_UP, VK_RETURN}, 103, -1},
        {"mnemonic", {'X'}, 103, -1},
        {"mnemonic of a submenu, then Enter", {'R', VK_RETURN}, 201, -1},
        {"a greyed mnemonic chooses nothing", {'R', 'B'}, 0, 2},
        {"Left closes the submenu", {'R', VK_LEFT}, 0, 1},
        {"Esc closes one level", {'R', VK_ESCAPE}, 0, 1},
        {"Esc on the last level closes the menu", {VK_ESCAPE}, 0, -1},
        {"Alt closes all", {'R', VK_MENU}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int open = -2;
        desktop.WhenIdle([&] {
            for (uint32_t k : c.keys) desktop.Key(k);
            // Still open: looked at, then closed.
            open = GetOpenPopupCount() > 0 ? GetOpenPopupCount() : -1;
            EndMenu();
        });
        const uint32_t got = TrackPopupMenu(menu, TPM_RETURNCMD, 200, 200, owner.hwnd());
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(open, c.openAfter);
    }
    // With TPM_RETURNCMD nothing is posted.
    desktop.PumpUntilIdle();
    EXPECT_TRUE(Commands(owner).empty());
    DestroyMenu(menu);
}

TEST_F(UiMenu, TheMenuClosesOnLostActivationAndDropsTheCommandOfAGoneOwner) {
    TestDesktop desktop;
    HMenu bar;
    const HMenu popup = ResourcePopup(300, &bar);
    Recorder owner;
    ASSERT_TRUE(owner.MakeTop(Rect{100, 100, 500, 400}));
    desktop.PumpUntilIdle();
    desktop.WhenIdle([&] { InjectActivation(owner.hwnd(), false); });
    EXPECT_EQ(TrackPopupMenu(popup, 0, 300, 300, owner.hwnd()), 0u);
    EXPECT_EQ(GetOpenPopupCount(), 0);
    ASSERT_FALSE(owner.Only({WM_MENUSELECT}).empty());
    EXPECT_EQ(HiWord(owner.Only({WM_MENUSELECT}).back().wParam), 0xFFFFu);

    // A click outside closes too, and is not passed on.
    InjectActivation(owner.hwnd(), true);
    desktop.PumpUntilIdle();
    owner.log.clear();
    desktop.WhenIdle([&] { desktop.Click(owner.hwnd(), Point{10, 10}); });
    EXPECT_EQ(TrackPopupMenu(popup, 0, 300, 300, owner.hwnd()), 0u);
    EXPECT_EQ(owner.Count(WM_LBUTTONDOWN), 0);

    // The owner destroyed while its menu is open: the loop ends, nothing is posted anywhere.
    Recorder doomed;
    ASSERT_TRUE(doomed.MakeTop(Rect{600, 100, 900, 400}));
    desktop.PumpUntilIdle();
    desktop.WhenIdle([&] {
        desktop.Key(VK_DOWN);
        DestroyWindow(doomed.hwnd());
    });
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 700, 200, doomed.hwnd()), 0u);
    EXPECT_EQ(GetOpenPopupCount(), 0);
    desktop.PumpUntilIdle();
    DestroyMenu(bar);
}

TEST_F(UiMenu, AltOpensTheFramesMenuBarAndItsCommandReachesTheFrame) {
    TestDesktop desktop;
    Recorder frame;
    ASSERT_TRUE(frame.MakeTop(Rect{100, 100, 900, 700}));
    const HMenu bar = LoadMenu("uitest", 128);
    ASSERT_TRUE(SetMenu(frame.hwnd(), bar));
    desktop.PumpUntilIdle();
    Rect client;
    GetClientRect(frame.hwnd(), &client);
    EXPECT_EQ(client.Height(), 600 - GetSystemMetrics(SM_CYMENU));
    Point origin{0, 0};
    ClientToScreen(frame.hwnd(), &origin);
    EXPECT_EQ(origin.y, 100 + GetSystemMetrics(SM_CYMENU));
    Rect file, edit;
    ASSERT_TRUE(GetMenuBarItemRect(frame.hwnd(), 0, &file));
    ASSERT_TRUE(GetMenuBarItemRect(frame.hwnd(), 1, &edit));
    EXPECT_EQ(file.top, 100);
    EXPECT_EQ(edit.left, file.right);
    // The bar is drawn in the frame's non-client part: the File item's text is there.
    {
        const std::string shot = (std::filesystem::temp_directory_path() /
                                  ("menubar_" + std::to_string(::getpid()) + ".png")).string();
        ASSERT_TRUE(desktop.ScreenshotArea(Rect{100, 100, 900, 130}, shot));
        std::vector<std::pair<int, int>> points;
        for (int x = file.left - 100; x < file.right - 100; ++x)
            for (int y = 3; y < GetSystemMetrics(SM_CYMENU) - 3; ++y) points.emplace_back(x, y);
        int dark = 0;
        for (const auto& px : vxtest::ReadImagePixels(shot, 0, points))
            dark += px[0] < 100 && px[1] < 100 && px[2] < 100;
        EXPECT_GT(dark, 10);
        std::filesystem::remove(shot);
    }
    // With no menu open the item under the cursor stands out raised (its shadow along the
    // bottom), and no longer once the cursor goes on into the client area.
    auto raisedEdit = [&] {
        desktop.PumpUntilIdle();
        const std::string shot = (std::filesystem::temp_directory_path() /
                                  ("menuhover_" + std::to_string(::getpid()) + ".png")).string();
        EXPECT_TRUE(desktop.ScreenshotArea(Rect{100, 100, 900, 130}, shot));
        std::vector<std::pair<int, int>> points;
        for (int x = edit.left + 1; x < edit.right - 1; ++x) points.emplace_back(x - 100, edit.bottom - 1 - 100);
        int shadow = 0;
        const uint32_t c = GetSysColor(COLOR_BTNSHADOW);
        for (const auto& px : vxtest::ReadImagePixels(shot, 0, points))
            shadow += px == vxtest::RgbPixel{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                             static_cast<int>((c >> 16) & 0xFF)};
        std::filesystem::remove(shot);
        return shadow > (edit.Width() - 2) / 2;
    };
    EXPECT_FALSE(raisedEdit());
    desktop.MoveMouse(Point{(edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2});
    EXPECT_TRUE(raisedEdit());
    EXPECT_EQ(GetOpenPopupCount(), 0);
    desktop.MoveMouse(Point{(file.left + file.right) / 2, (file.top + file.bottom) / 2});
    EXPECT_FALSE(raisedEdit()) << "the highlight follows the cursor";
    desktop.MoveMouse(Point{(edit.left + edit.right) / 2, edit.bottom + 40});
    EXPECT_FALSE(raisedEdit()) << "the cursor went on into the client area";
    desktop.MoveMouse(Point{(edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2});
    EXPECT_TRUE(raisedEdit());
    desktop.MoveMouse(Point{50, 50});
    EXPECT_FALSE(raisedEdit()) << "the cursor left the frame";

    // Alt pressed and let go highlights the bar's first item; Down opens it.
    int openAfterAlt = -1, openAfterDown = -1;
    desktop.WhenIdle([&] {
        openAfterAlt = GetOpenPopupCount();
        desktop.Key(VK_DOWN);
        openAfterDown = GetOpenPopupCount();
        desktop.Key(VK_ESCAPE);  // back to the bar
        desktop.Key(VK_ESCAPE);  // out
    });
    desktop.Key(VK_MENU);
    EXPECT_EQ(openAfterAlt, 0);
    EXPECT_EQ(openAfterDown, 1);
    std::vector<Logged> select = frame.Only({WM_MENUSELECT});
    ASSERT_FALSE(select.empty());
    EXPECT_EQ(LoWord(select.front().wParam), 0u);
    EXPECT_EQ(HiWord(select.front().wParam), MF_HILITE | MF_POPUP);
    EXPECT_EQ(HMenu::FromParam(static_cast<uintptr_t>(select.front().lParam)), bar);
    EXPECT_EQ(HiWord(select.back().wParam), 0xFFFFu);

    // Alt+E opens Edit; Right moves to View; the mnemonic chooses there.
    frame.log.clear();
    HMenu openedRight;
    desktop.KeyDown(VK_MENU);
    desktop.WhenIdle([&] {
        desktop.KeyUp(VK_MENU);
        desktop.Key(VK_RIGHT);
        openedRight = HMenu::FromParam(frame.Only({WM_INITMENUPOPUP}).back().wParam);
        desktop.Key('N');
    });
    desktop.Key('E');
    EXPECT_EQ(openedRight, GetSubMenu(bar, 2));
    EXPECT_EQ(Commands(frame), std::vector<uint32_t>{32861});

    // A click on the bar opens that item's popup below it; a click on its item chooses it.
    frame.log.clear();
    const HMenu fileMenu = GetSubMenu(bar, 0);
    desktop.MoveMouse(Point{(file.left + file.right) / 2, (file.top + file.bottom) / 2});
    desktop.WhenIdle([&] {
        if (GetOpenPopupCount() != 1) {
            ADD_FAILURE() << "no popup";
            EndMenu();
            return;
        }
        Rect r;
        GetWindowRect(GetOpenPopup(0), &r);
        EXPECT_EQ(r.left, file.left);
        EXPECT_EQ(r.top, file.bottom);
        desktop.Click(GetOpenPopup(0), ItemCentre(0, fileMenu, 3));
    });
    desktop.Press();
    desktop.Release();
    EXPECT_EQ(Commands(frame), std::vector<uint32_t>{57603});
    EXPECT_TRUE(SetMenu(frame.hwnd(), HMenu{}));
    GetClientRect(frame.hwnd(), &client);
    EXPECT_EQ(client.Height(), 600);
    DestroyMenu(bar);
}

TEST_F(UiMenu, ACommandBarTracksMenu128OverItsOwnButtons) {
    TestDesktop desktop;
    Recorder frame, commandBar;
    ASSERT_TRUE(frame.MakeTop(Rect{100, 100, 900, 700}));
    ASSERT_TRUE(commandBar.MakeChild(frame.hwnd(), Rect{0, 0, 400, 22}));
    desktop.PumpUntilIdle();
    const HMenu bar = LoadMenu("uitest", 128);
    // The bar's four buttons, 60 pixels each, on the screen.
    std::vector<Rect> buttons;
    for (int i = 0; i < 4; ++i) buttons.push_back(Rect{100 + 60 * i, 100, 160 + 60 * i, 122});
    std::vector<int> selections;
    Rect first{}, third{};
    desktop.WhenIdle([&] {
        selections.push_back(GetMenuBarSelection());
        GetWindowRect(GetOpenPopup(0), &first);
        desktop.Key(VK_RIGHT);
        desktop.Key(VK_RIGHT);
        selections.push_back(GetMenuBarSelection());
        GetWindowRect(GetOpenPopup(0), &third);
        desktop.Key(VK_LEFT);
        selections.push_back(GetMenuBarSelection());
        // Edit opens with Undo highlighted; Redo, then over the separator to Cut.
        desktop.Key(VK_DOWN);
        desktop.Key(VK_DOWN);
        desktop.Key(VK_RETURN);
    });
    const uint32_t command =
        TrackMenuBar(bar, frame.hwnd(), commandBar.hwnd(), buttons.data(), 4, 0, true);
    EXPECT_EQ(command, 57635u);
    EXPECT_EQ(selections, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(first.left, 100);
    EXPECT_EQ(first.top, 122);  // below its button
    EXPECT_EQ(third.left, 220);
    EXPECT_GT(commandBar.Count(WM_PAINT), 0);  // repainted as the highlight moved
    EXPECT_EQ(GetMenuBarSelection(), -1);
    // Bad calls open nothing.
    EXPECT_EQ(TrackMenuBar(bar, frame.hwnd(), commandBar.hwnd(), nullptr, 4, 0, true), 0u);
    EXPECT_EQ(TrackMenuBar(HMenu{}, frame.hwnd(), commandBar.hwnd(), buttons.data(), 4, 0, true), 0u);
    DestroyMenu(bar);
}

TEST_F(UiMenu, Table128TurnsCtrlSIntoSaveWithHighWordOne) {
    TestDesktop desktop;
    Recorder frame;
    ASSERT_TRUE(frame.MakeTop(Rect{100, 100, 600, 400}));
    desktop.PumpUntilIdle();
    const HAccel table = LoadAccelerators("uitest", 128);
    ASSERT_TRUE(table);
    EXPECT_FALSE(LoadAccelerators("uitest", 129));
    // The keys reach the loop, which offers each message to the table first.
    auto press = [&](std::vector<uint32_t> modifiers, uint32_t key) {
        frame.log.clear();
        for (uint32_t m : modifiers) InjectKey(m, true);
        InjectKey(key, true);
        InjectKey(key, false);
        for (uint32_t m : modifiers) InjectKey(m, false);
        int translated = 0;
        Msg m;
        while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE)) {
            if (TranslateAccelerator(frame.hwnd(), table, m)) {
                ++translated;
                continue;
            }
            TranslateMessage(m);
            DispatchMessage(m);
        }
        return translated;
    };
    struct Case {
        std::vector<uint32_t> modifiers;
        uint32_t key;
        std::vector<uint32_t> commands;  // wParam of each WM_COMMAND
    };
    const uint32_t save = static_cast<uint32_t>(MakeWParam(57603, 1));
    const Case cases[] = {
        {{VK_CONTROL}, 'S', {save}},
        {{}, 'S', {}},
        {{VK_CONTROL, VK_SHIFT}, 'S', {}},
        {{VK_MENU}, 'S', {}},
        {{}, VK_F1 + 4, {static_cast<uint32_t>(MakeWParam(32824, 1))}},
        {{VK_CONTROL}, 'P', {static_cast<uint32_t>(MakeWParam(57607, 1))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        press(c.modifiers, c.key);
        EXPECT_EQ(Commands(frame), c.commands);
    }
    // A command whose item in the frame's menu is greyed is taken without being sent.
    const HMenu bar = LoadMenu("uitest", 128);
    SetMenu(frame.hwnd(), bar);
    EnableMenuItem(bar, 57603, MF_GRAYED);
    EXPECT_EQ(press({VK_CONTROL}, 'S'), 1);
    EXPECT_TRUE(Commands(frame).empty());
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_EQ(press({VK_CONTROL}, 'S'), 0);
    SetMenu(frame.hwnd(), HMenu{});
    DestroyMenu(bar);
}

TEST_F(UiMenu, TheContextMenusScreenshotShowsCheckDefaultGreyedSeparatorAndSubmenu) {
    TestDesktop desktop;
    Recorder owner;
    ASSERT_TRUE(owner.MakeTop(Rect{100, 100, 700, 500}));
    desktop.PumpUntilIdle();
    HMenu bar;
    const HMenu popup = ResourcePopup(231, &bar);
    CheckMenuItem(popup, 32830, MF_CHECKED);
    SetMenuDefaultItem(popup, 25039, false);
    EnableMenuItem(popup, 25050, MF_GRAYED);
    HMenu zoomBar;
    const HMenu zoom = ResourcePopup(505, &zoomBar);
    RemoveMenu(zoomBar, 0, MF_BYPOSITION);  // the zoom popup now belongs to the context menu
    CheckMenuItem(zoom, 34014, MF_CHECKED);
    // An item with its image, and one whose image was deleted meanwhile: it shows without.
    std::vector<uint32_t> red(16 * 16, 0xFF0000);
    const HBitmap image = CreateBitmap(16, 16, 1, 32, red.data());
    const HBitmap lost = CreateBitmap(16, 16, 1, 32, red.data());
    for (auto [id, text, bitmap] : {std::tuple{7101u, u"Image", image}, std::tuple{7102u, u"Lost image", lost}}) {
        MenuItemInfo info;
        info.mask = MIIM_ID | MIIM_STRING | MIIM_BITMAP;
        info.id = id;
        info.text = text;
        info.bitmap = bitmap;
        InsertMenuItem(popup, 0xFFFF, true, info);
    }
    DeleteObject(lost);
    const uint32_t imagePos = static_cast<uint32_t>(GetMenuItemCount(popup) - 2);
    AppendMenu(popup, MF_SEPARATOR, 0, {});
    AppendMenu(popup, MF_POPUP, zoom.AsParam(), u"缩放(&Z)");
    const uint32_t zoomPos = static_cast<uint32_t>(GetMenuItemCount(popup) - 1);
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("menu_" + std::to_string(::getpid()) + ".png")).string();
    struct Row {
        HWnd wnd;
        Rect r;
    };
    Row checked{}, grayed{}, plain{}, separator{}, submenu{}, hot{}, imaged{}, unimaged{};
    bool shot = false;
    desktop.WhenIdle([&] {
        const HWnd p = GetOpenPopup(0);
        desktop.MoveMouse(p, ItemCentre(0, popup, zoomPos));  // opens the submenu
        if (GetOpenPopupCount() != 2) {
            ADD_FAILURE() << "no submenu";
            EndMenu();
            return;
        }
        const HWnd s = GetOpenPopup(1);
        desktop.MoveMouse(s, ItemCentre(1, zoom, 6));  // "100%", checked, highlighted
        auto row = [&](HWnd w, HMenu m, uint32_t pos) {
            Row out{w, {}};
            GetMenuItemRect(HWnd{}, m, pos, &out.r);
            return out;
        };
        checked = row(p, popup, 1);
        grayed = row(p, popup, 4);
        plain = row(p, popup, 3);
        separator = row(p, popup, 2);
        submenu = row(p, popup, zoomPos);
        hot = row(s, zoom, 6);
        imaged = row(p, popup, imagePos);
        unimaged = row(p, popup, imagePos + 1);
        Rect a, b;
        GetWindowRect(p, &a);
        GetWindowRect(s, &b);
        const Rect area = a.Union(b);
        shot = desktop.ScreenshotArea(Rect{area.left - 8, area.top - 8, area.right + 8, area.bottom + 8}, file);
        // The window-relative checks read the popups' own pixels.
        const uint32_t bgRgb = SysRgb(COLOR_MENU);
        const uint32_t hlRgb = SysRgb(COLOR_MENUHILIGHT);
        auto gutter = [](const Rect& r) { return Rect{r.left, r.top, r.left + 22, r.bottom}; };
        auto rightCol = [](const Rect& r) { return Rect{r.right - 16, r.top, r.right, r.bottom}; };
        // A check in the checked row's gutter, none in a plain row's.
        EXPECT_GT(desktop.PixelsNotOfColour(p, gutter(checked.r), bgRgb), 4);
        EXPECT_EQ(desktop.PixelsNotOfColour(p, gutter(plain.r), bgRgb), 0);
        // The submenu row has its arrow, a plain row none.
        EXPECT_GT(desktop.PixelsNotOfColour(p, rightCol(submenu.r), bgRgb), 4);
        EXPECT_EQ(desktop.PixelsNotOfColour(p, rightCol(plain.r), bgRgb), 0);
        // The separator's line, and the submenu's item under the mouse highlighted.
        EXPECT_GT(desktop.PixelsNotOfColour(p, separator.r, bgRgb), separator.r.Width());
        const int64_t hotArea = static_cast<int64_t>(hot.r.Width()) * hot.r.Height();
        EXPECT_LT(desktop.PixelsNotOfColour(s, hot.r, hlRgb), hotArea / 2);
        // The greyed row's text is grey: it has text pixels, none of them dark as the plain
        // row's are.
        auto dark = [&](HWnd w, const Rect& r) {
            int n = 0;
            for (int32_t y = r.top; y < r.bottom; ++y)
                for (int32_t x = r.left + 26; x < r.right - 20; ++x) {
                    const int64_t c = desktop.Pixel(w, Point{x, y});
                    n += c >= 0 && ((c >> 16) & 0xFF) < 0x50 && ((c >> 8) & 0xFF) < 0x50 && (c & 0xFF) < 0x50;
                }
            return n;
        };
        EXPECT_GT(dark(p, plain.r), 10);
        EXPECT_EQ(dark(p, grayed.r), 0);
        EXPECT_GT(desktop.PixelsNotOfColour(p, grayed.r, bgRgb), 10);
        // The image in its row's gutter; none where the image is gone.
        const Rect g = gutter(imaged.r);
        EXPECT_EQ(static_cast<int64_t>(g.Width()) * g.Height() - desktop.PixelsNotOfColour(p, g, 0xFF0000), 256);
        EXPECT_EQ(desktop.PixelsNotOfColour(p, gutter(unimaged.r), bgRgb), 0);
        EndMenu();
    });
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 200, 200, owner.hwnd()), 0u);
    ASSERT_TRUE(shot);
    const vxtest::ImageFacts facts = vxtest::ReadImageFacts(file);
    ASSERT_EQ(facts.format, "PNG");
    DestroyMenu(bar);
    DestroyMenu(zoomBar);
}

TEST_F(UiMenu, TheEditsContextMenuOffersWhatTheFieldCanDo) {
    TestDesktop desktop;
    ASSERT_TRUE(RegisterControlClasses());
    Recorder frame;
    ASSERT_TRUE(frame.MakeTop(Rect{100, 100, 500, 300}));
    CreateParams p;
    p.className = WC_EDIT;
    p.text = u"hello world";
    p.style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;
    p.Place(Rect{10, 10, 300, 34});
    p.parent = frame.hwnd();
    p.id = 5;
    const HWnd edit = CreateWindowEx(p);
    ASSERT_TRUE(edit);
    desktop.PumpUntilIdle();
    // Opens the menu with a right click on the edit, then types `keys` into it.
    auto menuKeys = [&](HWnd target, std::vector<uint32_t> keys) {
        int open = -1;
        desktop.MoveMouse(target, Point{50, 10});
        desktop.Press(MouseButton::Right);
        desktop.WhenIdle([&] {
            for (uint32_t k : keys) desktop.Key(k);
            open = GetOpenPopupCount();
            EndMenu();
        });
        desktop.Release(MouseButton::Right);
        return open;
    };
    SendMessage(edit, EM_SETSEL, 6, 11);
    EXPECT_EQ(menuKeys(edit, {'T'}), 0);  // Cut
    EXPECT_EQ(GetWindowText(edit), u"hello ");
    EXPECT_EQ(menuKeys(edit, {'P'}), 0);  // Paste
    EXPECT_EQ(GetWindowText(edit), u"hello world");
    EXPECT_EQ(menuKeys(edit, {'U'}), 0);  // Undo takes the paste back
    EXPECT_EQ(GetWindowText(edit), u"hello ");
    EXPECT_EQ(menuKeys(edit, {'A'}), 0);  // Select All
    EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MakeLParam(0, 6));
    // Nothing selected: Cut and Delete are greyed and leave the menu open.
    SendMessage(edit, EM_SETSEL, 0, 0);
    EXPECT_EQ(menuKeys(edit, {'T'}), 1);
    EXPECT_EQ(menuKeys(edit, {'D'}), 1);
    EXPECT_EQ(GetWindowText(edit), u"hello ");
    // A read-only field: only Copy and Select All work.
    SendMessage(edit, EM_SETREADONLY, 1, 0);
    SendMessage(edit, EM_SETSEL, 0, 5);
    EXPECT_EQ(menuKeys(edit, {'T'}), 1);
    EXPECT_EQ(menuKeys(edit, {'P'}), 1);
    EXPECT_EQ(menuKeys(edit, {'C'}), 0);
    EXPECT_EQ(GetWindowText(edit), u"hello ");
    // From the keyboard: Shift+F10 and the menu key open it at the field.
    SendMessage(edit, EM_SETREADONLY, 0, 0);
    SendMessage(edit, EM_SETSEL, 0, 0);
    for (bool shiftF10 : {true, false}) {
        SCOPED_TRACE(shiftF10 ? "Shift+F10" : "menu key");
        Rect at{};
        int open = 0;
        if (shiftF10) desktop.KeyDown(VK_SHIFT);
        desktop.WhenIdle([&] {
            open = GetOpenPopupCount();
            if (open) GetWindowRect(GetOpenPopup(0), &at);
            desktop.Key('A');  // Select All
        });
        desktop.Key(shiftF10 ? VK_F10 : VK_APPS);
        if (shiftF10) desktop.KeyUp(VK_SHIFT);
        EXPECT_EQ(open, 1);
        Rect field;
        GetWindowRect(edit, &field);
        EXPECT_TRUE(field.Contains(Point{at.left, at.top}));
        EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MakeLParam(0, 6));
        SendMessage(edit, EM_SETSEL, 0, 0);
    }
    // The parent saw none of it: the edit's menu is the edit's own.
    EXPECT_EQ(frame.Count(WM_CONTEXTMENU), 0);
}

}  // namespace ui_menu_test
