// The tree view on the test desktop: an owner keeping the column dialog's check rules through
// NM_CLICK (hit-tested at the message's position before the tree toggles) and Space (after it
// toggled), check boxes given to a filled tree later, items the owner selects painting selected,
// TVN_SELCHANGED telling mouse, keyboard and program apart, expansion, scrolling, drags and stale
// handles.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ui/controls/commoncontrols.h"
#include "ui/controls/controls.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/gdi/imagelist.h"
#include "ui/testkit/testdesktop.h"
#include "pageshot.h"
#include "support/imagejudge.h"
#include "uitest.h"

namespace ui_treeview_test {

using namespace uitest;

// Drives a tree view control through window messages and simulated mouse and keyboard input, then
// checks its state, its notifications and its painted pixels. Small wrappers turn the insert,
// state, navigation and rectangle messages into plain calls, and the points they yield are fed to
// the test desktop's clicks. The fixture's parent window logs what the tree tells it in WM_NOTIFY,
// and tests compare those logs with the input just given. Two tests put their own handler in its
// place, so nothing is logged there. The parent must exist first, since MakeTree creates the tree
// as its child.
HTreeItem Add(HWnd tree, HTreeItem parent, const char16_t* text, LParam data = 0) {
    std::u16string t = text;
    TvInsertStruct is;
    is.parent = parent;
    is.insertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_PARAM;
    // The item takes a writable pointer, so the text is copied into a local string, which stays
    // alive until the synchronous send has returned.
    is.item.text = t.data();
    is.item.lParam = data;
    return HTreeItem{static_cast<uint64_t>(SendMessage(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LParam>(&is)))};
}
// Reads the state image index that stands for the check box: 0 is no box at all, 1 an unchecked
// box, 2 a checked one. The tests compare with these numbers directly.
uint32_t CheckOf(HWnd tree, HTreeItem item) {
    return StateImageMaskToIndex(static_cast<uint32_t>(
        SendMessage(tree, TVM_GETITEMSTATE, static_cast<WParam>(item.value), TVIS_STATEIMAGEMASK)));
}
// Writes only the state image bits: the state mask keeps the selected and expanded bits of the
// item as they were. No click is involved, so the owner's rules do not run and relatives keep
// their checks.
void SetCheck(HWnd tree, HTreeItem item, bool checked) {
    TvItem it;
    it.mask = TVIF_STATE;
    it.item = item;
    it.stateMask = TVIS_STATEIMAGEMASK;
    it.state = IndexToStateImageMask(checked ? 2 : 1);
    SendMessage(tree, TVM_SETITEMW, 0, reinterpret_cast<LParam>(&it));
}
// Wraps the tree's navigation message. The start item may stay null for kinds that need none, such
// as TVGN_CARET, TVGN_ROOT or TVGN_FIRSTVISIBLE, and a null result is what ends the sibling and
// ancestor loops below.
HTreeItem Next(HWnd tree, uint32_t kind, HTreeItem from = HTreeItem{}) {
    return HTreeItem{static_cast<uint64_t>(SendMessage(tree, TVM_GETNEXTITEM, kind, static_cast<LParam>(from.value)))};
}
Rect LabelRect(HWnd tree, HTreeItem item) {
    Rect r;
    static_assert(sizeof(Rect) >= sizeof(uint64_t));
    // The message reads the item handle from the very rectangle it later fills, so the handle's 8
    // bytes go in first. The assertion above keeps the copy inside the rectangle.
    std::memcpy(static_cast<void*>(&r), &item.value, sizeof item.value);
    // The 1 asks for the label's text area instead of the whole row; the callers measure buttons
    // and boxes from its left edge.
    EXPECT_TRUE(SendMessage(tree, TVM_GETITEMRECT, 1, reinterpret_cast<LParam>(&r)));
    return r;
}
// A point on the label itself, so a click there selects the item without touching its box or
// button. A label with left 40, top 16 and bottom 32 gives (46, 24).
Point LabelPoint(HWnd tree, HTreeItem item) {
    const Rect r = LabelRect(tree, item);
    return Point{r.left + 6, (r.top + r.bottom) / 2};
}
// The middle of the item's check box, found by hit testing along its row.
Point BoxPoint(HWnd tree, HTreeItem item) {
    const Rect r = LabelRect(tree, item);
    // Walks left from the label one pixel at a time, so the first hit is the box's right edge; the
    // point returned lies 6 pixels further in. No box width or indent has to be known, only that
    // the box is left of the label.
    for (int32_t x = r.left - 1; x >= 0; --x) {
        TvHitTestInfo hit;
        hit.pt = Point{x, (r.top + r.bottom) / 2};
        SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LParam>(&hit));
        if (hit.flags == TVHT_ONITEMSTATEICON && hit.item == item) return Point{x - 6, hit.pt.y};
    }
    // Reached when the tree has no check boxes or the row is not where the label says. The failure
    // is recorded without stopping the test, and the caller gets (0, 0).
    ADD_FAILURE() << "no check box";
    return Point{};
}

// The owner's check rules: an item's new state goes to all of its descendants; an ancestor is
// checked when the new state is, otherwise while it keeps another checked leaf.
struct CheckRules {
    HWnd tree;
    // Counts the checked leaves at or below an item, leaving one out. The one left out is the item
    // being changed: during NM_CLICK the tree has not toggled it yet, so its stored check is still
    // the old one and would wrongly keep its ancestors checked.
    int leaves(HTreeItem item, HTreeItem except) const {
        HTreeItem child = Next(tree, TVGN_CHILD, item);
        if (!child) return item != except && CheckOf(tree, item) == 2 ? 1 : 0;
        int n = 0;
        for (; child; child = Next(tree, TVGN_NEXT, child)) n += leaves(child, except);
        return n;
    }
    // Recurses through the children and sets each to the new state, but never touches the item it
    // was first called with. That one is toggled by the tree, and setting it here during NM_CLICK
    // would make the tree toggle it back.
    void down(HTreeItem item, bool checked) const {
        for (HTreeItem c = Next(tree, TVGN_CHILD, item); c; c = Next(tree, TVGN_NEXT, c)) {
            SetCheck(tree, c, checked);
            down(c, checked);
        }
    }
    void Apply(HTreeItem item, bool checked) const {
        // Descendants go first because the ancestors' counts read them. Unchecking a group whose
        // own leaves still looked checked would leave the group's parent checked.
        down(item, checked);
        // Climbs to the root, deciding each ancestor by its own leaves. Unchecking a1 while a2 is
        // checked counts 1 under A, so A stays checked; unchecking a2 afterwards counts 0 and
        // unchecks A.
        for (HTreeItem a = Next(tree, TVGN_PARENT, item); a; a = Next(tree, TVGN_PARENT, a))
            SetCheck(tree, a, checked || leaves(a, item) > 0);
    }
};

struct TreeTest : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(RegisterControlClasses());
        ASSERT_TRUE(RegisterCommonControlClasses());
        top = parent.MakeTop(Rect::FromSize(100, 100, 400, 400));
        ASSERT_TRUE(top);
        // Returning true answers the message with r; returning false leaves it to the default
        // handling. Only the two selection notifications are answered here, the others are just
        // logged.
        parent.handler = [this](const MessageArgs& a, LResult& r) {
            if (a.message != WM_NOTIFY) return false;
            const auto* hdr = reinterpret_cast<const NmHdr*>(a.lParam);
            codes.push_back(hdr->code);
            if (hdr->code == TVN_SELCHANGEDW || hdr->code == TVN_SELCHANGINGW) {
                const auto* nm = reinterpret_cast<const NmTreeView*>(a.lParam);
                if (hdr->code == TVN_SELCHANGEDW) changes.push_back({nm->action, nm->itemNew.item});
                // A nonzero answer to TVN_SELCHANGING vetoes the change. It is given only while a
                // test has set the refuse flag, and TVN_SELCHANGED always gets 0.
                r = hdr->code == TVN_SELCHANGINGW && refuse ? 1 : 0;
                return true;
            }
            if (hdr->code == TVN_KEYDOWN) keys.push_back(reinterpret_cast<const NmTvKeyDown*>(a.lParam)->vkey);
            if (hdr->code == TVN_BEGINDRAGW) {
                const auto* nm = reinterpret_cast<const NmTreeView*>(a.lParam);
                drags.push_back({nm->itemNew.item, nm->ptDrag});
            }
            if (hdr->code == NM_CLICK && rules) {
                // Where the click was, as the message says.
                Point p = GetMessagePos();
                // The message position is in screen coordinates, while the hit test wants the
                // tree's client coordinates.
                ScreenToClient(hdr->hwndFrom, &p);
                TvHitTestInfo hit;
                hit.pt = p;
                SendMessage(hdr->hwndFrom, TVM_HITTEST, 0, reinterpret_cast<LParam>(&hit));
                // The tree toggles after this notification, so the new state is the opposite of
                // the stored one: a box at 2 passes false to the rules. Clicks on the label or
                // button hit other flags and change no checks.
                if (hit.flags == TVHT_ONITEMSTATEICON)
                    rules->Apply(hit.item, CheckOf(hdr->hwndFrom, hit.item) != 2);
            }
            return false;
        };
        // Lets the messages from creating the parent settle, so that a test starts with an idle
        // queue.
        desktop.PumpUntilIdle();
    }
    HWnd MakeTree(uint32_t style) {
        CreateParams p;
        p.className = WC_TREEVIEW;
        p.style = WS_CHILD | WS_VISIBLE | WS_BORDER | style;
        p.Place(Rect::FromSize(10, 10, 300, 200));
        p.parent = top;
        p.id = 213;
        return CreateWindowEx(p);
    }

    // Declared first, hence built first and destroyed last: the windows of the members below live
    // on this desktop.
    TestDesktop desktop;
    Recorder parent;
    HWnd top;
    std::vector<uint32_t> codes;
    // Cause and newly selected item of each completed change. A vetoed change adds nothing here,
    // though its TVN_SELCHANGING still lands in the codes.
    std::vector<std::pair<uint32_t, HTreeItem>> changes;
    std::vector<uint16_t> keys;
    // The item a drag began on and the press position, in the tree's client coordinates.
    std::vector<std::pair<HTreeItem, Point>> drags;
    bool refuse = false;
    // Null turns the check rules off. Otherwise it points to an object of the running test, which
    // has to stay alive as long as boxes are clicked.
    const CheckRules* rules = nullptr;
};

TEST_F(TreeTest, TheColumnDialogsCheckRulesHoldByClickAndBySpace) {
    const HWnd tree = MakeTree(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS |
                               TVS_TRACKSELECT | TVS_INFOTIP);
    ASSERT_TRUE(tree);
    // The names sort with capitals first, so the loops over this map visit groups A and B before
    // the leaves inside them. The names also label the failures.
    std::map<std::string, HTreeItem> i;
    i["A"] = Add(tree, TVI_ROOT, u"Group A");
    i["a1"] = Add(tree, i["A"], u"a1");
    i["a2"] = Add(tree, i["A"], u"a2");
    i["B"] = Add(tree, TVI_ROOT, u"Group B");
    i["b1"] = Add(tree, i["B"], u"b1");
    i["b1x"] = Add(tree, i["b1"], u"b1x");
    i["b1y"] = Add(tree, i["b1"], u"b1y");
    i["b2"] = Add(tree, i["B"], u"b2");
    i["C"] = Add(tree, TVI_ROOT, u"C");
    EXPECT_EQ(CheckOf(tree, i["a1"]), 0u) << "no check boxes before the style";
    // The check boxes are added once the tree is filled, then everything is checked and shown.
    SetWindowLong(tree, GWL_STYLE, GetWindowLong(tree, GWL_STYLE) | TVS_CHECKBOXES);
    // Every item is checked one by one, as nothing spreads a check yet: the rules are hooked up
    // only after this loop. Expanding a leaf does nothing, so the result is ignored.
    for (auto& [name, item] : i) {
        EXPECT_EQ(CheckOf(tree, item), 1u) << name << ": unchecked boxes at first";
        SetCheck(tree, item, true);
        SendMessage(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LParam>(item.value));
    }
    desktop.PumpUntilIdle();
    const CheckRules owner{tree};
    rules = &owner;
    // Space goes to the tree, which toggles its selected item; the owner applies the rules when
    // the key comes up (as its subclass of the tree does).
    static const CheckRules* spaceRules = nullptr;
    // The replacement procedure below captures nothing, so what it needs has to be static: the
    // previous procedure to call on and the rules to apply.
    static Procedure treeProc;
    spaceRules = &owner;
    treeProc = SetWindowProc(tree, Procedure{[](void*, HWnd h, uint32_t m, WParam w, LParam l) -> LResult {
        // The tree's own procedure runs first. By the time the key comes up the item has its new
        // check, so the state is taken as it stands (== 2), where the click handler has to invert
        // it.
        const LResult r = CallWindowProc(treeProc, h, m, w, l);
        if (m == WM_KEYUP && w == VK_SPACE) {
            const HTreeItem sel = Next(h, TVGN_CARET);
            if (sel) spaceRules->Apply(sel, CheckOf(h, sel) == 2);
        }
        return r;
    }, nullptr});

    // One action and the full set of items expected to be checked after it; an item not listed
    // must be unchecked.
    struct Step {
        const char* item;
        bool space;  // select and press Space instead of clicking the box
        std::vector<std::string> checked;
    };
    // The steps build on each other, starting with everything checked. Clicking B takes b1, b1x,
    // b1y and b2 down with it; Space on b1x then checks b1 and B again but leaves b1y and b2
    // unchecked, so the next Space on b1x finds no other checked leaf and unchecks both groups.
    const Step steps[] = {
        {"a1", false, {"A", "a2", "B", "b1", "b1x", "b1y", "b2", "C"}},
        {"a2", false, {"B", "b1", "b1x", "b1y", "b2", "C"}},  // the last leaf unchecks its group
        {"a1", false, {"A", "a1", "B", "b1", "b1x", "b1y", "b2", "C"}},
        {"B", false, {"A", "a1", "C"}},  // a group takes its descendants along
        {"b1x", true, {"A", "a1", "B", "b1", "b1x", "C"}},  // checking one checks its ancestors
        {"b1x", true, {"A", "a1", "C"}},
        {"C", true, {"A", "a1"}},
    };
    for (const Step& s : steps) {
        if (s.space) {
            // Space acts on the selected item, so the label is clicked first. That click is not on
            // the box, so it leaves the checks alone.
            desktop.Click(tree, LabelPoint(tree, i[s.item]));
            EXPECT_EQ(Next(tree, TVGN_CARET), i[s.item]);
            desktop.Key(VK_SPACE);
        } else {
            desktop.Click(tree, BoxPoint(tree, i[s.item]));
        }
        for (auto& [name, item] : i) {
            const bool want = std::find(s.checked.begin(), s.checked.end(), name) != s.checked.end();
            EXPECT_EQ(CheckOf(tree, item), want ? 2u : 1u) << "after " << s.item << ": " << name;
        }
    }
    // The tree outlives this test body, but the rules object does not, so the tree gets its own
    // procedure back before the rules go.
    SetWindowProc(tree, treeProc);
}

TEST_F(TreeTest, ItemsTheOwnerSelectsPaintSelectedAndChangesTellTheirCause) {
    const HWnd tree = MakeTree(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    std::vector<HTreeItem> items;
    for (int k = 0; k < 6; ++k) items.push_back(Add(tree, TVI_ROOT, (u"item " + std::u16string(1, char16_t(u'0' + k))).c_str(), k));
    desktop.Click(tree, LabelPoint(tree, items[0]));
    ASSERT_EQ(GetFocus(), tree);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, TVC_BYMOUSE);
    EXPECT_EQ(changes[0].second, items[0]);

    desktop.Key(VK_DOWN);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].first, TVC_BYKEYBOARD);
    EXPECT_EQ(changes[1].second, items[1]);
    // The Down key was reported once. The click before it added no key.
    EXPECT_EQ(keys, (std::vector<uint16_t>{VK_DOWN})) << "TVN_KEYDOWN comes first";

    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LParam>(items[4].value));
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[2].first, TVC_UNKNOWN);
    EXPECT_EQ(changes[2].second, items[4]);

    // With the veto on, the Up key would move from item 4 to item 3; no completed change may be
    // logged, so the count stays at 3.
    refuse = true;
    desktop.Key(VK_UP);
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(Next(tree, TVGN_CARET), items[4]) << "a refused change keeps the selection";
    refuse = false;

    // Three more the owner marks selected: all four paint selected, the others do not.
    for (int k : {0, 2, 5}) {
        TvItem it;
        it.mask = TVIF_STATE;
        it.item = items[static_cast<size_t>(k)];
        // The mask touches the selected bit alone. Marking an item this way does not move the
        // caret, which stays on item 4, and so several items can be marked at once.
        it.stateMask = TVIS_SELECTED;
        it.state = TVIS_SELECTED;
        ASSERT_TRUE(SendMessage(tree, TVM_SETITEMW, 0, reinterpret_cast<LParam>(&it)));
    }
    desktop.PumpUntilIdle();
    const uint32_t hl = GetSysColor(COLOR_HIGHLIGHT);
    // A system colour keeps red in its low byte, while Pixel gives red in the high one, so the
    // channels are put back in the other order. A system colour of 0xD77800 becomes 0x0078D7.
    const int64_t highlight = (RedOf(hl) << 16) | (GreenOf(hl) << 8) | BlueOf(hl);
    for (int k = 0; k < 6; ++k) {
        const Rect r = LabelRect(tree, items[static_cast<size_t>(k)]);
        // Two pixels in from the label's top right corner, where the label's background shows
        // instead of its letters.
        const int64_t p = desktop.Pixel(tree, Point{r.right - 2, r.top + 2});
        // Item 4 is the caret chosen by the program; 0, 2 and 5 were marked through their state.
        const bool selected = k == 0 || k == 2 || k == 4 || k == 5;
        if (selected) {
            EXPECT_EQ(p, highlight) << k;
        } else {
            EXPECT_EQ(p, 0xFFFFFF) << k;
        }
    }
    // Clearing the program's selection unmarks the caret's item only.
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, 0);
    EXPECT_FALSE(Next(tree, TVGN_CARET));
    EXPECT_EQ(SendMessage(tree, TVM_GETITEMSTATE, static_cast<WParam>(items[4].value), TVIS_SELECTED), 0);
    // Item 2 was marked by its state and never was the caret at the end, so clearing the caret
    // leaves its mark.
    EXPECT_EQ(SendMessage(tree, TVM_GETITEMSTATE, static_cast<WParam>(items[2].value), TVIS_SELECTED),
              static_cast<LResult>(TVIS_SELECTED));
}

TEST_F(TreeTest, ExpandingScrollingDraggingAndDeletingKeepTheRowsRight) {
    const HWnd tree = MakeTree(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    const HTreeItem root = Add(tree, TVI_ROOT, u"Fields");
    std::vector<HTreeItem> kids;
    for (int k = 0; k < 500; ++k) kids.push_back(Add(tree, root, u"field", k));
    const HTreeItem after = Add(tree, TVI_ROOT, u"After");
    // The two top items and the 500 children: collapsed rows count too.
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 502);
    EXPECT_EQ(Next(tree, TVGN_NEXTVISIBLE, root), after) << "collapsed at first";

    // The button expands; the rows below move down.
    TvHitTestInfo hit;
    const Rect label = LabelRect(tree, root);
    // The button lies left of the label, in the middle of the row. The hit test confirms the point
    // before it is clicked, so a changed indent fails here and not in the checks that follow.
    hit.pt = Point{label.left - 9, (label.top + label.bottom) / 2};
    SendMessage(tree, TVM_HITTEST, 0, reinterpret_cast<LParam>(&hit));
    ASSERT_EQ(hit.flags, TVHT_ONITEMBUTTON);
    desktop.Click(tree, hit.pt);
    EXPECT_EQ(SendMessage(tree, TVM_GETITEMSTATE, static_cast<WParam>(root.value), TVIS_EXPANDED),
              static_cast<LResult>(TVIS_EXPANDED));
    EXPECT_EQ(Next(tree, TVGN_NEXTVISIBLE, root), kids[0]);
    EXPECT_NE(std::find(codes.begin(), codes.end(), TVN_ITEMEXPANDINGW), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), TVN_ITEMEXPANDEDW), codes.end());
    ScrollInfo bar;
    bar.mask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(tree, SB_VERT, &bar));
    // The range is counted in rows from 0: 502 rows end at 501, and the page is the number of rows
    // that fit.
    EXPECT_EQ(bar.max, 501);
    const int32_t rows = static_cast<int32_t>(SendMessage(tree, TVM_GETVISIBLECOUNT, 0, 0));
    EXPECT_EQ(static_cast<int32_t>(bar.page), rows);

    // The wheel scrolls three rows a notch; End goes to the last row, scrolled into view.
    desktop.MoveMouse(tree, Point{50, 50});
    // Two notches of three rows scroll 6 rows down. Row 0 is the root, so row 6 is the child with
    // index 5.
    desktop.Wheel(-2);
    EXPECT_EQ(Next(tree, TVGN_FIRSTVISIBLE), kids[5]);
    desktop.Click(tree, LabelPoint(tree, kids[6]));
    desktop.Key(VK_END);
    EXPECT_EQ(Next(tree, TVGN_CARET), after);
    // With the last row at the bottom, the first visible row is 502 - rows, and row n holds child
    // n - 1. For 10 visible rows that is row 492, child 491, the same as 500 - 10 + 1.
    EXPECT_EQ(Next(tree, TVGN_FIRSTVISIBLE), kids[static_cast<size_t>(500 - rows + 1)]);

    // Collapsing hides the caret's item: the collapsed one takes the selection.
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LParam>(kids[250].value));
    SendMessage(tree, TVM_EXPAND, TVE_COLLAPSE, static_cast<LParam>(root.value));
    EXPECT_EQ(Next(tree, TVGN_CARET), root);
    // Only two rows are left after collapsing, so the old scroll position must not survive.
    EXPECT_EQ(Next(tree, TVGN_FIRSTVISIBLE), root);

    // A press moved past the drag distance begins a drag of the item pressed.
    SendMessage(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LParam>(root.value));
    const Point from = LabelPoint(tree, kids[1]);
    desktop.MoveMouse(tree, from);
    desktop.Press();
    // A move of 2 and 1 pixels stays within the drag distance, so the press is still just a press.
    desktop.MoveMouse(tree, Point{from.x + 2, from.y + 1});
    EXPECT_TRUE(drags.empty()) << "not past the drag distance";
    desktop.MoveMouse(tree, Point{from.x + 30, from.y + 40});
    desktop.Release();
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags[0].first, kids[1]);
    // The drag reports where the button went down, not where the mouse was when the distance was
    // passed.
    EXPECT_EQ(drags[0].second, from);

    // Deleting takes the item's subtree; its handle then names nothing.
    size_t deletions = 0;
    // The log holds all codes since the test began, so only those after this index are counted for
    // the deletion.
    const size_t before = codes.size();
    EXPECT_TRUE(SendMessage(tree, TVM_DELETEITEM, 0, static_cast<LParam>(root.value)));
    for (size_t k = before; k < codes.size(); ++k) deletions += codes[k] == TVN_DELETEITEMW;
    // One notification for the root and one for each of its 500 children, although a single
    // message deleted them.
    EXPECT_EQ(deletions, 501u);
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 1);
    TvItem stale;
    stale.mask = TVIF_PARAM;
    stale.item = kids[3];
    // A child's handle went stale with its parent's deletion; reading, expanding or inserting
    // under it fails instead of reaching another item.
    EXPECT_FALSE(SendMessage(tree, TVM_GETITEMW, 0, reinterpret_cast<LParam>(&stale)));
    EXPECT_FALSE(SendMessage(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LParam>(kids[3].value)));
    EXPECT_FALSE(Add(tree, kids[3], u"orphan")) << "a gone parent takes no child";
    const HTreeItem reused = Add(tree, TVI_ROOT, u"new");
    EXPECT_NE(reused, kids[499]) << "a slot used again carries a new generation";
    EXPECT_EQ(Next(tree, TVGN_ROOT), after);
    desktop.PumpUntilIdle();
}

// What the dragging owner does: the tree's drag image follows the mouse under its capture, over
// any window, and goes when the capture does.
struct DragOwner {
    HWnd tree;
    // Made by the tree for each drag, but the owner's to destroy once the drag is over.
    HImageList image;
    bool dragging = false;
    int ended = 0;
    // Called on any loss of capture, also when no drag runs. The flag makes it act once per drag,
    // and it is cleared before the rest. The image list is destroyed only after the drag using it
    // has ended.
    void End() {
        if (!dragging) return;
        dragging = false;
        ImageListDragLeave(HWnd{});
        ImageListEndDrag();
        DestroyImageList(image);
        ++ended;
    }
};

TEST_F(TreeTest, ADragImageCrossesWindowsAndEndsWhenTheApplicationLosesTheActivation) {
    const HWnd tree = MakeTree(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    const HTreeItem a = Add(tree, TVI_ROOT, u"Detail grid");
    Add(tree, TVI_ROOT, u"Chart");
    Recorder other;
    const HWnd beside = other.MakeTop(Rect::FromSize(520, 100, 300, 300));
    ASSERT_TRUE(beside);
    SetActiveWindow(top);
    desktop.PumpUntilIdle();

    static DragOwner owner;
    // The handler captures nothing and reaches the owner as a static, so the object is reset here
    // in case the test runs again in the same process.
    owner = DragOwner{tree, HImageList{}, false, 0};
    parent.handler = [](const MessageArgs& m, LResult&) {
        if (m.message == WM_NOTIFY && reinterpret_cast<const NmHdr*>(m.lParam)->code == TVN_BEGINDRAGW) {
            const auto* nm = reinterpret_cast<const NmTreeView*>(m.lParam);
            owner.image = HImageList{static_cast<uint64_t>(
                SendMessage(owner.tree, TVM_CREATEDRAGIMAGE, 0, static_cast<LParam>(nm->itemNew.item.value)))};
            EXPECT_TRUE(owner.image);
            // The hot spot is (8, 8): the image's top left corner lies 8 pixels left of and above
            // the cursor.
            EXPECT_TRUE(ImageListBeginDrag(owner.image, 0, 8, 8));
            EXPECT_FALSE(ImageListBeginDrag(owner.image, 0, 0, 0)) << "one drag at a time";
            Point p = GetCursorPos();
            // With a null window the drag is tied to the screen, so positions are screen
            // coordinates and the image can cross from one window to another.
            EXPECT_TRUE(ImageListDragEnter(HWnd{}, p.x, p.y));
            // The capture brings mouse moves and the button release to this window even while the
            // cursor is over another one.
            SetCapture(m.hwnd);
            owner.dragging = true;
            return true;
        }
        if (m.message == WM_MOUSEMOVE && owner.dragging) {
            const Point p = GetCursorPos();
            ImageListDragMove(p.x, p.y);
        }
        // Only gives up the capture. The cleanup follows from WM_CAPTURECHANGED, so a normal drop
        // and a capture taken away end the drag along the same path.
        if (m.message == WM_LBUTTONUP && owner.dragging) ReleaseCapture();
        if (m.message == WM_CAPTURECHANGED) owner.End();
        return false;
    };

    std::string error;
    auto shoot = [&](HWnd w, const char* name) {
        // The process id in the name keeps test runs side by side from overwriting each other's
        // pictures. The test removes the files at its end.
        const std::string file = (std::filesystem::temp_directory_path() /
                                  (std::string(name) + "_" + std::to_string(::getpid()) + ".png")).string();
        EXPECT_TRUE(desktop.Screenshot(w, file, &error)) << error;
        return file;
    };
    // The middle of where the image lies in `w`'s screenshot, with the cursor at `cursor`.
    auto spot = [](HWnd w, Point cursor) {
        Rect placed;
        GetWindowRect(w, &placed);
        // Takes the image's corner, 8 pixels up and left of the cursor, then goes 20 right and 8
        // down into it and makes that relative to the window. For the cursor at (600, 200) and a
        // window at (520, 100) this gives (92, 100).
        return std::pair<int, int>{cursor.x - 8 + 20 - placed.left, cursor.y - 8 + 8 - placed.top};
    };

    const Point from = LabelPoint(tree, a);
    desktop.MoveMouse(tree, from);
    desktop.Press();
    desktop.MoveMouse(tree, Point{from.x + 20, from.y + 20});
    ASSERT_TRUE(owner.dragging);
    Rect shown;
    // The visit reports whether a drag image is shown and hands its place on the screen to the
    // callback, which copies it out.
    ASSERT_TRUE(VisitDragOverlay([](void* c, cairo_surface_t*, const Rect& r, double) { *static_cast<Rect*>(c) = r; }, &shown));
    const Point inTop = GetCursorPos();
    EXPECT_EQ(Point(shown.left, shown.top), Point(inTop.x - 8, inTop.y - 8));

    // Over the other window: its picture shows the image, the first one's no longer does.
    desktop.MoveMouse(Point{600, 200});
    ASSERT_TRUE(owner.dragging);
    const std::string overBeside = shoot(beside, "drag_beside");
    const auto besidePixels = vxtest::ReadImagePixels(overBeside, 0, {spot(beside, Point{600, 200})});
    ASSERT_EQ(besidePixels.size(), 1u);
    EXPECT_NE(besidePixels[0], (vxtest::RgbPixel{255, 255, 255})) << "the image lies over the other window";

    // The application loses the activation: the capture goes, and with it the drag.
    InjectActivation(top, false);
    desktop.PumpUntilIdle();
    // Exactly one end, although the button is still down; the release further on finds no drag to
    // finish.
    EXPECT_EQ(owner.ended, 1);
    EXPECT_FALSE(VisitDragOverlay([](void*, cairo_surface_t*, const Rect&, double) {}, nullptr));
    desktop.Release();
    const std::string after = shoot(beside, "drag_after");
    const auto afterPixels = vxtest::ReadImagePixels(after, 0, {spot(beside, Point{600, 200})});
    ASSERT_EQ(afterPixels.size(), 1u);
    EXPECT_EQ(afterPixels[0], (vxtest::RgbPixel{255, 255, 255})) << "nothing is left over the other window";
    EXPECT_FALSE(ImageListDragMove(1, 1)) << "no drag any more";
    // No drag is running now, so this refusal comes from the null image list and not from the rule
    // of one drag at a time.
    EXPECT_TRUE(ImageListBeginDrag(HImageList{}, 0, 0, 0) == false);
    for (const std::string& f : {overBeside, after}) std::filesystem::remove(f);
}

TEST_F(TreeTest, AnOwnerDeletingItemsWhileItIsToldLosesNothingElse) {
    const HWnd tree = MakeTree(TVS_HASBUTTONS | TVS_HASLINES);
    const HTreeItem a = Add(tree, TVI_ROOT, u"a");
    const HTreeItem a1 = Add(tree, a, u"a1");
    Add(tree, a, u"a2");
    const HTreeItem b = Add(tree, TVI_ROOT, u"b");
    const HTreeItem c = Add(tree, TVI_ROOT, u"c");
    // Static again for a handler without captures; each run of the test sets all three anew.
    static HWnd t;
    static HTreeItem alsoDelete, deleteOnSelect;
    t = tree;
    alsoDelete = a;
    deleteOnSelect = c;
    parent.handler = [](const MessageArgs& m, LResult&) {
        if (m.message != WM_NOTIFY) return false;
        // The cast is made for any notification, but the item fields are read only once the code
        // has shown that it is one of the tree's.
        const auto* nm = reinterpret_cast<const NmTreeView*>(m.lParam);
        // Told of a1 going, the owner takes its whole group (a1 among it) away itself.
        if (nm->hdr.code == TVN_DELETEITEMW && alsoDelete && nm->itemOld.item != alsoDelete) {
            // The variable is cleared before the nested deletion, whose own notifications come
            // through this same handler and would otherwise start it again.
            const HTreeItem group = alsoDelete;
            alsoDelete = HTreeItem{};
            SendMessage(t, TVM_DELETEITEM, 0, static_cast<LParam>(group.value));
        }
        // Asked to select c, it deletes c first.
        if (nm->hdr.code == TVN_SELCHANGINGW && nm->itemNew.item == deleteOnSelect)
            SendMessage(t, TVM_DELETEITEM, 0, static_cast<LParam>(deleteOnSelect.value));
        return false;
    };
    EXPECT_TRUE(SendMessage(tree, TVM_DELETEITEM, 0, static_cast<LParam>(a1.value)));
    // Five items were added; the group takes a, a1 and a2 with it even though the deletion began
    // at a1.
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 2) << "b and c are left";
    EXPECT_EQ(Next(tree, TVGN_ROOT), b);
    EXPECT_EQ(Next(tree, TVGN_NEXT, b), c);
    // The handler does not veto the selection, it only deletes c. The tree has to notice after the
    // notification that the item is gone.
    EXPECT_FALSE(SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LParam>(c.value)));
    EXPECT_FALSE(Next(tree, TVGN_CARET)) << "a deleted item is not selected";
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 1);
    // Items reused after all that are whole.
    const HTreeItem d = Add(tree, TVI_ROOT, u"d");
    const HTreeItem d1 = Add(tree, d, u"d1");
    EXPECT_EQ(Next(tree, TVGN_CHILD, d), d1);
    // The new top item goes to the end of the list, after b, so the links between siblings have
    // survived the nested deletions.
    EXPECT_EQ(Next(tree, TVGN_NEXT, b), d);
    desktop.PumpUntilIdle();

    // Parameters that point nowhere are refused.
    for (uint32_t m : {TVM_INSERTITEMW, TVM_GETITEMRECT, TVM_HITTEST, TVM_GETITEMW, TVM_SETITEMW})
        EXPECT_EQ(SendMessage(tree, m, 0, 0), 0) << m;
    EXPECT_FALSE(SendMessage(tree, TVM_EXPAND, TVE_EXPAND, 12345));
    EXPECT_FALSE(SendMessage(tree, TVM_CREATEDRAGIMAGE, 0, 12345));
    // Asks for the text without giving a buffer for it, on an item that does exist.
    TvItem noRoom;
    noRoom.mask = TVIF_TEXT;
    noRoom.item = d;
    EXPECT_FALSE(SendMessage(tree, TVM_GETITEMW, 0, reinterpret_cast<LParam>(&noRoom)));
}

TEST_F(TreeTest, RowsWiderThanTheTreeScrollAcross) {
    const HWnd tree = MakeTree(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    // Narrows the tree to 90 pixels, so the long title cannot fit.
    MoveWindow(tree, 10, 10, 90, 200, true);
    const HTreeItem group = Add(tree, TVI_ROOT, u"Group");
    const HTreeItem wide = Add(tree, group, u"A column title far too long for the tree");
    SendMessage(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LParam>(group.value));
    desktop.PumpUntilIdle();
    Rect client;
    GetClientRect(tree, &client);
    ScrollInfo across;
    across.mask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(tree, SB_HORZ, &across));
    const Rect before = LabelRect(tree, wide);
    // The range is in pixels and its maximum is inclusive, so max + 1 is the full width: the
    // widest label's right edge and 2 pixels more.
    EXPECT_EQ(across.max + 1, before.right + 2) << "the widest row is the width to scroll over";
    EXPECT_EQ(static_cast<int32_t>(across.page), client.Width());

    SendMessage(tree, WM_HSCROLL, SB_LINERIGHT, 0);
    // One line across is 8 pixels.
    EXPECT_EQ(LabelRect(tree, wide).left, before.left - 8);
    SendMessage(tree, WM_HSCROLL, SB_RIGHT, 0);
    const Rect end = LabelRect(tree, wide);
    // With a client width of 88 and a label ending at 250, the full width is 252 and the furthest
    // scroll 164. The label then ends at 86, 2 short of the edge.
    EXPECT_EQ(end.right + 2, client.right) << "scrolled to the end, the row's end shows";
    // What the mouse hits follows the scrolling.
    desktop.Click(tree, Point{end.right - 6, (end.top + end.bottom) / 2});
    EXPECT_EQ(Next(tree, TVGN_CARET), wide);
    SendMessage(tree, WM_HSCROLL, SB_LEFT, 0);
    EXPECT_EQ(LabelRect(tree, wide), before);

    // Rows that fit need no scrolling across.
    const HWnd roomy = MakeTree(TVS_HASLINES);
    const HTreeItem fits = Add(roomy, TVI_ROOT, u"short");
    desktop.PumpUntilIdle();
    const Rect unscrolled = LabelRect(roomy, fits);
    ScrollInfo none;
    none.mask = SIF_ALL;
    // Either there is no horizontal bar to ask, or its whole range fits into one page; both mean
    // there is nowhere to scroll.
    if (GetScrollInfo(roomy, SB_HORZ, &none)) {
        EXPECT_LT(none.max, static_cast<int32_t>(none.page));
    }
    SendMessage(roomy, WM_HSCROLL, SB_LINERIGHT, 0);
    EXPECT_EQ(LabelRect(roomy, fits), unscrolled) << "nothing to scroll";
}

}  // namespace ui_treeview_test
