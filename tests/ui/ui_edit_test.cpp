// The edit control on the test desktop: typing, selection and the clipboard keys, the modify
// flag, the limit, the formatting rectangle, scrolling, compositions, graphemes, undo, the text
// as set, password and number fields, and window texts cut to fixed buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pageshot.h"
#include "tools/ui_demo/pages.h"
#include "ui/backend/headless/headless.h"
#include "ui/controls/edit.h"
#include "ui/core/metrics.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/raster.h"
#include "ui/services/clipboard.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_edit_test {

using namespace uitest;

// Exercises the edit control as a user and as a program would, with keys and mouse through the
// TestDesktop and with EM_ and WM_ messages sent directly. The fixture's Make builds a recorded
// parent with a focused edit in it, and the tests then compare the text, the selection, the
// parent's notifications and the painted pixels. Tests that need several styles call Make again
// after destroying the parent, as it replaces both handles. The clipboard is shared state that the
// tests fill and read through two helpers. Two tests outside the fixture cover window texts copied
// to fixed buffers and the demo's edit page.
constexpr uintptr_t kId = 7;

// Holds one parent and one edit at a time. The recorded parent is what makes notifications
// countable.
class UiEdit : public ::testing::Test {
protected:
    TestDesktop desktop;
    Recorder parent;
    HWnd top, edit;

    // Creates the parent and the edit, gives the edit the focus, and pumps before clearing the
    // log, so that messages from creation and focus do not count in Notes. It returns void because
    // the ASSERT macros need that. It may run several times in one test, so RegisterEditClass has
    // to succeed for a class that is already registered.
    void Make(uint32_t style, Rect r = Rect::FromSize(10, 10, 300, 100),
              const char16_t* text = u"") {
        ASSERT_TRUE(RegisterEditClass());
        top = parent.MakeTop(Rect::FromSize(100, 100, 400, 300));
        CreateParams p;
        p.className = u"Edit";
        p.text = text;
        p.style = WS_CHILD | WS_VISIBLE | style;
        p.Place(r);
        p.parent = top;
        p.id = kId;
        edit = CreateWindowEx(p);
        ASSERT_TRUE(edit);
        SetFocus(edit);
        desktop.PumpUntilIdle();
        parent.log.clear();
    }
    // Counts the notifications of one code since the log was last cleared. WM_COMMAND packs the
    // code in the high word and the control's id in the low word of wParam, with the sender's
    // handle in lParam; all three must match, so a command from elsewhere is not counted.
    int Notes(uint32_t code) const {
        int n = 0;
        for (const Logged& l : parent.log)
            n += l.message == WM_COMMAND && HiWord(l.wParam) == code && LoWord(l.wParam) == kId &&
                 HWnd::FromParam(static_cast<uintptr_t>(l.lParam)) == edit;
        return n;
    }
    std::u16string Text() const { return GetWindowText(edit); }
    // Presses a key while the modifier is held, and releases the modifier so that later typing is
    // plain.
    void With(uint32_t modifier, uint32_t vk) {
        desktop.KeyDown(modifier);
        desktop.Key(vk);
        desktop.KeyUp(modifier);
    }
    // Takes the range through the two pointers, because the message's return value has only 16
    // bits for each end. Equal values mean a caret without a selection.
    std::pair<uint32_t, uint32_t> Sel() const {
        uint32_t s = 0, e = 0;
        SendMessage(edit, EM_GETSEL, reinterpret_cast<WParam>(&s), reinterpret_cast<LParam>(&e));
        return {s, e};
    }
    // The chain stops at the first step that fails. CloseClipboard stands to the left of && so
    // that it runs even then; otherwise the clipboard could stay open and block later calls.
    static bool PutText(const std::u16string& t) {
        bool ok = OpenClipboard(HWnd{}) && EmptyClipboard() && SetClipboardText(t);
        return CloseClipboard() && ok;
    }
    // Gives a marker text instead of an empty one when the clipboard cannot be opened or holds no
    // text, so a failed comparison shows which it was.
    static std::u16string ClipText() {
        std::u16string t;
        if (!OpenClipboard(HWnd{})) return u"(not open)";
        if (!GetClipboardText(&t)) t = u"(none)";
        CloseClipboard();
        return t;
    }
};

TEST_F(UiEdit, CopyTheTypedLineAndPasteItAtTheEnd) {
    Make(ES_AUTOHSCROLL);
    desktop.Type(u"abc");
    With(VK_SHIFT, VK_HOME);
    EXPECT_EQ(Sel(), std::make_pair(0u, 3u));
    With(VK_CONTROL, 'C');
    // End drops the selection. Pasting with it still in place would replace "abc" by itself and
    // prove nothing.
    desktop.Key(VK_END);
    EXPECT_EQ(Sel(), std::make_pair(3u, 3u));
    With(VK_CONTROL, 'V');
    EXPECT_EQ(Text(), u"abcabc");
    EXPECT_EQ(ClipText(), u"abc");
    // Cut takes the selection away and puts it on the clipboard.
    SendMessage(edit, EM_SETSEL, 1, 3);
    // The selection from 1 to 3 in "abcabc" is "bc", so the cut leaves "a" and "abc", which is
    // "aabc".
    With(VK_CONTROL, 'X');
    EXPECT_EQ(Text(), u"aabc");
    EXPECT_EQ(ClipText(), u"bc");
}

TEST_F(UiEdit, CtrlASelectsAllInSingleAndMultiLineEdits) {
    for (uint32_t style : {uint32_t{ES_AUTOHSCROLL}, ES_MULTILINE | ES_AUTOVSCROLL}) {
        Make(style, Rect::FromSize(10, 10, 300, 100), u"one\r\ntwo");
        // Starts from a bare caret inside the text, so the full range can only come from Ctrl+A.
        // The expected length of 8 is 3 + 2 + 3, with CR and LF counted as characters.
        SendMessage(edit, EM_SETSEL, 2, 2);
        With(VK_CONTROL, 'A');
        const uint32_t n = static_cast<uint32_t>(GetWindowTextLength(edit));
        EXPECT_EQ(Sel(), std::make_pair(0u, n)) << "style " << style;
        EXPECT_EQ(n, 8u);  // the single-line edit keeps the text as set too
        DestroyWindow(top);
    }
}

// Without ES_AUTOHSCROLL a single-line field refuses what would pass its right edge and says so
// with EN_MAXTEXT. A scrolling field and a multi-line one take all 40 characters.
TEST_F(UiEdit, AFieldThatDoesNotScrollTakesWhatFitsItsWidth) {
    struct Case {
        uint32_t style;
        bool cut;
    };
    const std::u16string many(40, u'M');
    for (const Case& c : {Case{ES_LEFT, true}, Case{ES_PASSWORD, true}, Case{ES_AUTOHSCROLL, false},
                          Case{ES_MULTILINE, false}}) {
        Make(c.style, Rect::FromSize(10, 10, 80, 24));
        Rect format;
        SendMessage(edit, EM_GETRECT, 0, reinterpret_cast<LParam>(&format));
        desktop.Type(many);
        const size_t typed = Text().size();
        EXPECT_EQ(typed < many.size(), c.cut) << "style " << c.style << ": " << typed;
        EXPECT_EQ(Notes(EN_MAXTEXT) > 0, c.cut) << "style " << c.style;
        if (c.cut) {
            // More than two characters must fit, because the checks below look at typed - 1 and
            // later remove two.
            EXPECT_GT(typed, 2u) << "style " << c.style;
            // The last character ends inside the field; a paste adds nothing more.
            const LResult at = SendMessage(edit, EM_POSFROMCHAR, typed - 1, 0);
            // EM_POSFROMCHAR packs x in the low word and y in the high word. Both are signed,
            // since a scrolled character can lie left of or above the client area, hence the cast
            // to int16_t.
            EXPECT_LT(static_cast<int16_t>(LoWord(static_cast<uintptr_t>(at))), format.right);
            PutText(u"MMMM");
            SendMessage(edit, WM_PASTE, 0, 0);
            EXPECT_EQ(Text().size(), typed) << "style " << c.style;
            // Room made by a deletion takes a character again; WM_SETTEXT is not cut.
            desktop.Key(VK_BACK);
            // Two wide letters go and one narrow letter comes, so the new one is sure to fit.
            desktop.Key(VK_BACK);
            desktop.Type(u"i");
            EXPECT_EQ(Text(), many.substr(0, typed - 2) + u"i") << "style " << c.style;
            SetWindowText(edit, many);
            EXPECT_EQ(Text(), many) << "style " << c.style;
        }
        // Destroys the edit with its parent before the next Make overwrites the handles.
        DestroyWindow(top);
    }
}

TEST_F(UiEdit, TabsReachTheTabStops) {
    Make(ES_MULTILINE, Rect::FromSize(10, 10, 380, 100), u"\tb\r\nab\tc\r\n\tx\ty\tz");
    Rect format;
    SendMessage(edit, EM_GETRECT, 0, reinterpret_cast<LParam>(&format));
    // The distance of a character from the left edge of the formatting rectangle. For a character
    // right after a tab this is the distance of the stop that tab reached.
    auto x = [&](size_t at) {
        return static_cast<int16_t>(
                   LoWord(static_cast<uintptr_t>(SendMessage(edit, EM_POSFROMCHAR, at, 0)))) -
               format.left;
    };
    // Positions: "\tb" 0-1, "ab\tc" 4-7, "\tx\ty\tz" 10-15.
    const int32_t fallback = x(1);  // every 32 units by default
    EXPECT_GT(fallback, 0);
    // "c" follows "ab" and a tab, "b" only a tab. Both land on the first stop, because a tab
    // advances to a stop and not by a fixed width.
    EXPECT_EQ(x(7), fallback) << "a tab after text reaches the same stop";
    const int32_t one[] = {16};
    EXPECT_EQ(SendMessage(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LParam>(one)), 1);
    EXPECT_EQ(x(1) * 2, fallback) << "one stop: stops 16 units apart";
    // With one stop given, "y" after two tabs stands at the second multiple of it and "z" after
    // three at the third.
    EXPECT_EQ(x(13), 2 * x(1));
    EXPECT_EQ(x(15), 3 * x(1));
    const int32_t list[] = {8, 40};
    EXPECT_EQ(SendMessage(edit, EM_SETTABSTOPS, 2, reinterpret_cast<LParam>(list)), 1);
    // "x" stands at 8 units and "y" at 40, five times as far. "z" lies past the list, where the
    // last gap of 40 - 8 = 32 units repeats, which puts it at 72.
    EXPECT_EQ(x(11) * 5, x(13)) << "stops at 8 and 40 units";
    EXPECT_EQ(x(15) - x(13), x(13) - x(11)) << "past the last stop its spacing repeats";
    // A point just before the third line's second stop is nearest the character there.
    const int32_t y = static_cast<int16_t>(
        HiWord(static_cast<uintptr_t>(SendMessage(edit, EM_POSFROMCHAR, 13, 0))));
    // The point is one pixel left of "y", inside the wide gap the tab before it makes. The tab's
    // own start is much farther away, so the answer is 13 and not 12. The mask drops the line
    // number in the high word.
    EXPECT_EQ(
        SendMessage(edit, EM_CHARFROMPOS, 0, MakeLParam(format.left + x(13) - 1, y + 2)) & 0xFFFF,
        13);
    // Drawn so: the first line's "b" stands at the first stop, nothing before it.
    SetFocus(top);
    // The focus has moved away first so that no caret or selection adds pixels to the counts
    // below.
    desktop.PumpUntilIdle();
    const int32_t row1 = static_cast<int16_t>(
        HiWord(static_cast<uintptr_t>(SendMessage(edit, EM_POSFROMCHAR, 4, 0))));
    // row1 is the top of the second line, so the strip covers only the first line, from the edge
    // to its first stop.
    EXPECT_EQ(desktop.PixelsNotOfColour(edit, Rect{0, 0, format.left + x(1), row1}, 0xFFFFFF), 0);
    EXPECT_GT(desktop.PixelsNotOfColour(
                  edit, Rect{format.left + x(1), 0, format.left + x(1) + 12, row1}, 0xFFFFFF),
              5);
    // No stops means the default spacing again, so x(1) returns to the value measured at the
    // start.
    EXPECT_EQ(SendMessage(edit, EM_SETTABSTOPS, 0, 0), 1);
    EXPECT_EQ(x(1), fallback);
    const int32_t falling[] = {40, 8};
    // A list that does not rise is refused as a whole, and the stops in force stay as they were.
    EXPECT_EQ(SendMessage(edit, EM_SETTABSTOPS, 2, reinterpret_cast<LParam>(falling)), 0);
    EXPECT_EQ(x(1), fallback);
    DestroyWindow(top);
    Make(ES_AUTOHSCROLL);
    EXPECT_EQ(SendMessage(edit, EM_SETTABSTOPS, 1, reinterpret_cast<LParam>(one)), 0)
        << "a single-line edit keeps its stops";
}

TEST_F(UiEdit, TheModifyFlag) {
    Make(ES_AUTOHSCROLL);
    // The steps run in order on one edit, and each expected flag follows from the steps before it.
    // After "x" is typed and the caret moved left, Backspace at the start has nothing to delete
    // and leaves the flag clear, while Delete removes the "x" and sets it. WM_SETTEXT clears the
    // flag even after it was set by hand.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool modified;
    } steps[] = {
        {"a new edit", [] {}, false},
        {"typing", [&] { desktop.Type(u"x"); }, true},
        {"EM_SETMODIFY 0", [&] { SendMessage(edit, EM_SETMODIFY, 0, 0); }, false},
        {"moving the caret", [&] { desktop.Key(VK_LEFT); }, false},
        {"Backspace at the start", [&] { desktop.Key(VK_BACK); }, false},
        {"Delete", [&] { desktop.Key(VK_DELETE); }, true},
        {"WM_SETTEXT", [&] { SetWindowText(edit, u"set"); }, false},
        {"EM_SETMODIFY 1", [&] { SendMessage(edit, EM_SETMODIFY, 1, 0); }, true},
        {"WM_SETTEXT again", [&] { SetWindowText(edit, u"again"); }, false},
        {"a paste",
         [&] {
             PutText(u"p");
             SendMessage(edit, WM_PASTE, 0, 0);
         },
         true},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0) != 0, s.modified) << s.what;
    }
}

TEST_F(UiEdit, TheLimitRefusesTheSixthCharacterWithMaxText) {
    Make(ES_AUTOHSCROLL);
    SendMessage(edit, EM_LIMITTEXT, 5, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 5);
    desktop.Type(u"abcde");
    EXPECT_EQ(Notes(EN_MAXTEXT), 0);
    // One EN_CHANGE for each character accepted. The refused sixth gives EN_MAXTEXT instead, so
    // this count must stay at 5 further down.
    EXPECT_EQ(Notes(EN_CHANGE), 5);
    desktop.Type(u"f");
    EXPECT_EQ(Text(), u"abcde");
    EXPECT_EQ(Notes(EN_MAXTEXT), 1);
    EXPECT_EQ(Notes(EN_CHANGE), 5);
    // A paste is cut to the limit; WM_SETTEXT is not limited.
    SendMessage(edit, EM_SETSEL, 4, 5);
    PutText(u"XYZ");
    SendMessage(edit, WM_PASTE, 0, 0);
    // The selected "e" gives up its place, so 5 - 4 = 1 character of "XYZ" fits. The paste is cut
    // to "X" and not refused, and the cut is reported.
    EXPECT_EQ(Text(), u"abcdX");
    EXPECT_EQ(Notes(EN_MAXTEXT), 2);
    SetWindowText(edit, u"0123456789");
    EXPECT_EQ(GetWindowTextLength(edit), 10);
    // EM_LIMITTEXT 0 lifts the limit.
    SendMessage(edit, EM_LIMITTEXT, 0, 0);
    EXPECT_GT(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 0x7FFF0000);
}

TEST_F(UiEdit, NoTextPixelOutsideTheFormattingRectangle) {
    Make(ES_MULTILINE | ES_AUTOHSCROLL, Rect::FromSize(10, 10, 200, 60));
    Rect client;
    GetClientRect(edit, &client);
    const int32_t w = client.Width(), h = client.Height();
    // Leaves 2 pixels free on the left and 20 on the right. The 40 wide letters overrun the
    // rectangle, so painting that is not clipped to it would mark these strips.
    Rect format{2, 0, w - 20, h};
    SendMessage(edit, EM_SETRECTNP, 0, reinterpret_cast<LParam>(&format));
    desktop.Type(u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    SendMessage(edit, EM_SETSEL, 0, 0);  // no caret at the far end, no selection
    SetFocus(top);
    // The whole client area is painted again with its background, so the strips show what one full
    // paint leaves there.
    InvalidateRect(edit, nullptr, true);
    desktop.PumpUntilIdle();
    const uint32_t white = GetSysColor(COLOR_WINDOW);
    // System colours are 0x00BBGGRR and the desktop's pixels 0xRRGGBB, so red and blue change
    // places before comparing.
    const uint32_t rgb = ((white & 0xFF) << 16) | (white & 0xFF00) | ((white >> 16) & 0xFF);
    EXPECT_EQ(desktop.PixelsNotOfColour(edit, Rect{w - 20, 0, w, h}, rgb), 0);
    EXPECT_EQ(desktop.PixelsNotOfColour(edit, Rect{0, 0, 2, h}, rgb), 0);
    EXPECT_GT(desktop.PixelsNotOfColour(edit, Rect{2, 0, w - 20, h}, rgb),
              50);  // the text is there
}

TEST_F(UiEdit, MarginsKeepTheTextOffTheEdges) {
    Make(ES_AUTOHSCROLL, Rect::FromSize(10, 10, 200, 24));
    // The left margin goes in the low word and the right one in the high word. In a field 200 wide
    // they leave the text from 30 to 200 - 40 = 160.
    SendMessage(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MakeLParam(30, 40));
    EXPECT_EQ(SendMessage(edit, EM_GETMARGINS, 0, 0), MakeLParam(30, 40));
    Rect format;
    SendMessage(edit, EM_GETRECT, 0, reinterpret_cast<LParam>(&format));
    EXPECT_EQ(format.left, 30);
    EXPECT_EQ(format.right, 160);
    desktop.Type(u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");  // wider than the field: it scrolls
    SetFocus(top);
    desktop.PumpUntilIdle();
    // Scrolled text has letters cut at both ends of the field, which is where they could spill
    // into the margins.
    EXPECT_EQ(desktop.PixelsNotOfColour(edit, Rect{0, 0, 30, 24}, 0xFFFFFF), 0);
    EXPECT_EQ(desktop.PixelsNotOfColour(edit, Rect{160, 0, 200, 24}, 0xFFFFFF), 0);
    EXPECT_GT(desktop.PixelsNotOfColour(edit, Rect{30, 0, 160, 24}, 0xFFFFFF), 50);
}

TEST_F(UiEdit, LineScrollSendsVScrollAndMovesTheFirstVisibleLine) {
    std::u16string lines;
    for (int i = 0; i < 30; ++i)
        lines += u"line " + std::u16string(1, char16_t(u'A' + i % 26)) + u"\r\n";
    Make(ES_MULTILINE | ES_AUTOVSCROLL, Rect::FromSize(10, 10, 200, 80), lines.c_str());
    // Each of the 30 lines ends in CR LF, and the empty line after the last break counts too,
    // which makes 31.
    EXPECT_EQ(SendMessage(edit, EM_GETLINECOUNT, 0, 0), 31);
    // The line count is in lParam; wParam would scroll sideways. The caret stays at the start,
    // which EM_SCROLLCARET relies on below.
    EXPECT_TRUE(SendMessage(edit, EM_LINESCROLL, 0, 3));
    EXPECT_EQ(Notes(EN_VSCROLL), 1);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
    // The caret (at the start) comes back into view with EM_SCROLLCARET; the end with Ctrl+End.
    SendMessage(edit, EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    With(VK_CONTROL, VK_END);
    // With the end of the text in view this is the furthest the edit can scroll. It is kept as the
    // reference for the clamped scroll and for the bottom code.
    const LResult first = SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(first, 20);
    // Scrolling never goes past showing the last line at the bottom.
    SendMessage(edit, EM_LINESCROLL, 0, 100);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), first);
    // The scroll codes: line down (1), page down (3), the thumb (4 with its position), line
    // up (0), top (6), bottom (7).
    SendMessage(edit, WM_VSCROLL, 6, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    SendMessage(edit, WM_VSCROLL, 1, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
    SendMessage(edit, WM_VSCROLL, 3, 0);
    const LResult paged = SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(paged, 2);  // a page is the lines in view but one
    SendMessage(edit, WM_VSCROLL, MakeWParam(4, 12), 0);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 12);
    SendMessage(edit, WM_VSCROLL, 0, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 11);
    SendMessage(edit, WM_VSCROLL, 7, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), first);
    SendMessage(edit, WM_VSCROLL, 6, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(UiEdit, ACompositionChangesNothingUntilCommitted) {
    Make(ES_AUTOHSCROLL, Rect::FromSize(10, 10, 300, 40));
    // A composition is only drawn, not stored: the window text stays empty and the parent hears
    // nothing until the character arrives.
    InjectComposition(u"ni", 2);
    desktop.PumpUntilIdle();
    EXPECT_EQ(Text(), u"");
    EXPECT_EQ(Notes(EN_CHANGE), 0);
    // The composition shows at the caret in its own ink, underlined.
    const uint32_t ink = kEditCompositionInk;
    const uint32_t rgb = ((ink & 0xFF) << 16) | (ink & 0xFF00) | ((ink >> 16) & 0xFF);
    Rect client;
    GetClientRect(edit, &client);
    // Counts the pixels that have exactly the ink's colour. The same count after the commit must
    // be zero, so the committed character is drawn in the normal text colour and the underline is
    // gone.
    int inked = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < 100; ++x) inked += desktop.Pixel(edit, Point{x, y}) == rgb;
    EXPECT_GE(inked, 6);  // the underline is drawn in the ink itself
    // The empty composition removes the provisional text and the character then brings the final
    // one, so the parent gets a single EN_CHANGE.
    InjectComposition(u"", 0);
    InjectChar(u'你');
    desktop.PumpUntilIdle();
    EXPECT_EQ(Text(), u"你");
    EXPECT_EQ(Notes(EN_CHANGE), 1);
    inked = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < 100; ++x) inked += desktop.Pixel(edit, Point{x, y}) == rgb;
    EXPECT_EQ(inked, 0);
}

// Swaps red and blue to turn a 0x00BBGGRR colour into the 0xRRGGBB form of the desktop's pixels;
// 0x30C0F0 becomes 0xF0C030.
uint32_t Rgb(uint32_t bgr) {
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

TEST_F(UiEdit, TheMouseSetsTheCaretAndDragsASelectionThatShowsHighlighted) {
    Make(ES_AUTOHSCROLL, Rect::FromSize(10, 10, 300, 24), u"select some words");
    // The point lies right of the text, so the caret goes to its end, position 17.
    desktop.Click(edit, Point{290, 12});
    EXPECT_EQ(Sel(), std::make_pair(17u, 17u));
    desktop.MoveMouse(edit, Point{1, 12});
    desktop.Press();
    // A stop on the way makes the drag pass through a partial selection. The range must still run
    // from where the button went down to the last point.
    desktop.MoveMouse(edit, Point{150, 12});
    desktop.MoveMouse(edit, Point{290, 12});
    desktop.Release();
    EXPECT_EQ(Sel(), std::make_pair(0u, 17u));
    Rect client;
    GetClientRect(edit, &client);
    // Samples one row at mid-height. Pixels of letters are not in the highlight colour, so the
    // check asks for more than 20 of the 100 and not for all.
    int highlighted = 0;
    for (int x = 0; x < 100; ++x)
        highlighted +=
            desktop.Pixel(edit, Point{x, client.bottom / 2}) == Rgb(GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_GT(highlighted, 20);
    // A double click selects the word under it.
    const LResult pos = SendMessage(edit, EM_POSFROMCHAR, 8, 0);
    // Position 8 is the "o" of "some", which covers 7 to 11. The 2 pixels put the point inside the
    // letter rather than on its edge.
    desktop.DoubleClick(edit, Point{XFromParam(pos) + 2, 12});
    EXPECT_EQ(Sel(), std::make_pair(7u, 11u));
    // Away from the focus the selection no longer shows.
    SetFocus(top);
    desktop.PumpUntilIdle();
    highlighted = 0;
    for (int x = 0; x < 100; ++x)
        highlighted +=
            desktop.Pixel(edit, Point{x, client.bottom / 2}) == Rgb(GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(highlighted, 0);
}

TEST_F(UiEdit, TheCaretBlinksOnTheClockAndShowsAtOnceWhenItMoves) {
    Make(ES_AUTOHSCROLL, Rect::FromSize(10, 10, 200, 24), u"ab");
    SendMessage(edit, EM_SETSEL, 2, 2);
    desktop.PumpUntilIdle();
    // Looks at one pixel in the caret's column, 6 below the top of the line. Position 2 is the end
    // of "ab", so no letter is drawn there and the text colour can only be the caret's.
    auto caretShown = [&] {
        const LResult pos = SendMessage(edit, EM_POSFROMCHAR, 2, 0);
        return desktop.Pixel(edit, Point{XFromParam(pos), YFromParam(pos) + 6}) ==
               Rgb(GetSysColor(COLOR_WINDOWTEXT));
    };
    EXPECT_TRUE(caretShown());
    // The caret changes state every 540 milliseconds of the desktop's clock, which moves only as
    // the test advances it, so the result does not depend on real time.
    desktop.Advance(540);
    EXPECT_FALSE(caretShown());
    desktop.Advance(540);
    EXPECT_TRUE(caretShown());
    desktop.Advance(540);
    // The caret has to be hidden here, or the check after the keys would pass without them doing
    // anything.
    ASSERT_FALSE(caretShown());
    desktop.Key(VK_LEFT);
    // Brings the caret back to position 2, the one place caretShown looks at.
    desktop.Key(VK_RIGHT);
    EXPECT_TRUE(caretShown());
    SetFocus(top);
    desktop.PumpUntilIdle();
    EXPECT_FALSE(caretShown());
}

// A subclass that lets only digits through, as the desktop code filters a field.
LResult DigitsOnly(void* previous, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    // Characters below 0x20 pass, as Backspace arrives as WM_CHAR 0x08 and must still reach the
    // edit. Everything that is not a character goes on as well.
    if (message == WM_CHAR && wParam >= 0x20 && !(wParam >= '0' && wParam <= '9')) return 0;
    return CallWindowProc(*static_cast<Procedure*>(previous), hwnd, message, wParam, lParam);
}

TEST_F(UiEdit, SubclassesFilterCharactersAndChildrenInsideStayOnTop) {
    Make(ES_AUTOHSCROLL, Rect::FromSize(10, 10, 200, 30));
    // Static because the subclass keeps a pointer to it and the edit is still alive when the test
    // body returns; messages during the teardown still go through DigitsOnly.
    static Procedure previous;
    previous = SetWindowProc(edit, Procedure{&DigitsOnly, &previous});
    desktop.Type(u"4a2b");
    desktop.Key(VK_BACK);
    // The filter leaves "42" of "4a2b", and Backspace takes the 2.
    EXPECT_EQ(Text(), u"4");
    // A child inside the edit (a button at its right end) stays shown over what the edit paints.
    Recorder button;
    // Paints the child in one solid colour, so that a single pixel of the edit's own painting over
    // it can be found.
    button.handler = [](const MessageArgs& m, LResult&) {
        if (m.message != WM_PAINT) return false;
        PaintDc ps;
        HDc dc = BeginPaint(m.hwnd, &ps);
        HBrush b = CreateSolidBrush(0x2040E0);
        FillRect(dc, Rect{0, 0, 20, 20}, b);
        DeleteObject(b);
        EndPaint(m.hwnd, &ps);
        return true;
    };
    HWnd child = button.MakeChild(edit, Rect::FromSize(175, 5, 20, 20));
    // The 40 digits pass the filter and overrun the field, so the edit scrolls and paints across
    // the area where the child lies.
    desktop.Type(u"1234567890123456789012345678901234567890");
    desktop.PumpUntilIdle();
    EXPECT_EQ(desktop.PixelsNotOfColour(child, Rect{0, 0, 20, 20}, Rgb(0x2040E0)), 0);
    DestroyWindow(child);
}

TEST_F(UiEdit, TheParentsColourMessageGivesTheBackground) {
    struct Case {
        uint32_t style;
        uint32_t message;  // the one the parent answers
        bool used;
    } cases[] = {
        {ES_AUTOHSCROLL, WM_CTLCOLOREDIT, true},
        {ES_READONLY, WM_CTLCOLORSTATIC, true},
        {ES_READONLY, WM_CTLCOLOREDIT, false},  // a read-only edit asks as a static
    };
    HBrush brush = CreateSolidBrush(0x30C0F0);
    for (const Case& c : cases) {
        Make(c.style, Rect::FromSize(10, 10, 100, 24), u"x");
        // Answers only the case's own message, with the brush as the result. In the last case that
        // is a message the read-only edit does not send for its colours, so the brush must not
        // show.
        parent.handler = [&](const MessageArgs& m, LResult& r) {
            if (m.message != c.message) return false;
            r = static_cast<LResult>(brush.value);
            return true;
        };
        InvalidateRect(edit, nullptr, true);
        desktop.PumpUntilIdle();
        // The point lies far right of the single "x", so it shows background and no text.
        EXPECT_EQ(desktop.Pixel(edit, Point{90, 3}) == Rgb(0x30C0F0), c.used)
            << "case " << (&c - cases);
        // The handler refers to the loop's variables, so it is taken out before the parent is
        // destroyed and before the next round.
        parent.handler = nullptr;
        DestroyWindow(top);
    }
    DeleteObject(brush);
}

// The edit sends these notifications from the middle of its own work, and the parent may destroy
// it there. Code in the edit that runs after a notification must therefore not assume that the
// window still exists.
TEST_F(UiEdit, AParentThatDestroysTheEditInANotificationEndsNothing) {
    for (uint32_t code : {EN_UPDATE, EN_CHANGE, EN_MAXTEXT, EN_KILLFOCUS}) {
        Make(ES_AUTOHSCROLL);
        // With a limit of 1 a single run meets all four codes: "a" brings EN_UPDATE and EN_CHANGE,
        // "b" is refused with EN_MAXTEXT, and moving the focus brings EN_KILLFOCUS.
        SendMessage(edit, EM_LIMITTEXT, 1, 0);
        parent.handler = [&, code](const MessageArgs& m, LResult&) {
            if (m.message == WM_COMMAND && HiWord(m.wParam) == code) DestroyWindow(edit);
            return false;
        };
        desktop.Type(u"ab");
        SetFocus(top);
        desktop.PumpUntilIdle();
        EXPECT_FALSE(IsWindow(edit)) << "code " << code;
        parent.handler = nullptr;
        DestroyWindow(top);
    }
}

TEST_F(UiEdit, TheCaretTellsTheDisplayWhereTheInputMethodGoes) {
    Make(ES_AUTOHSCROLL, Rect::FromSize(10, 10, 300, 40));
    HWnd shownTop;
    Rect before, after;
    // The edit reports its caret without being asked, since it got the focus in Make.
    ASSERT_TRUE(desktop.backend().TextInput(&shownTop, &before));
    EXPECT_EQ(shownTop, top);
    desktop.Type(u"abc");
    ASSERT_TRUE(desktop.backend().TextInput(&shownTop, &after));
    // Coordinates of the top-level window: inside the edit, right of where it started.
    EXPECT_GT(after.left, before.left + 10);
    EXPECT_GE(before.left, 10);
    EXPECT_GE(after.top, 10);
    EXPECT_LE(after.bottom, 50);
    // A composition moves it to the composition's cursor.
    InjectComposition(u"ni", 2);
    desktop.PumpUntilIdle();
    Rect composing;
    ASSERT_TRUE(desktop.backend().TextInput(&shownTop, &composing));
    // The input method's window should follow the composition, so the area moves on past "abc"
    // although the text itself has not grown.
    EXPECT_GT(composing.left, after.left);
    InjectComposition(u"", 0);
    desktop.PumpUntilIdle();
    // A read-only edit takes no text.
    SendMessage(edit, EM_SETREADONLY, 1, 0);
    // Turning read-only must withdraw the area at once, while the focus stays where it is.
    EXPECT_FALSE(desktop.backend().TextInput(&shownTop, &composing));
}

TEST_F(UiEdit, TheCaretMovesAndDeletesByGrapheme) {
    Make(ES_AUTOHSCROLL);
    desktop.Type(u"a😀");
    EXPECT_EQ(Text(), u"a😀");
    EXPECT_EQ(Notes(EN_CHANGE), 2);  // the pair arrives as one change
    desktop.Key(VK_BACK);
    EXPECT_EQ(Text(), u"a");
    // A letter with a combining accent is one step; a flag of two regional indicators too.
    SetWindowText(edit, u"e\u0301x\U0001F1E8\U0001F1F3");
    With(VK_CONTROL, VK_END);
    desktop.Key(VK_LEFT);
    // The text is 7 units long: "e" and its accent at 0 and 1, "x" at 2, the flag from 3 to 6. One
    // step left from the end crosses all four units of the flag.
    EXPECT_EQ(Sel(), std::make_pair(3u, 3u));
    desktop.Key(VK_LEFT);
    desktop.Key(VK_LEFT);
    // The first of the two steps crosses "x" to 2; the second goes from 2 to 0 in one move, over
    // the accent and its letter.
    EXPECT_EQ(Sel(), std::make_pair(0u, 0u));
    desktop.Key(VK_DELETE);
    EXPECT_EQ(Text(), u"x\U0001F1E8\U0001F1F3");
    // A selection never splits a pair.
    SendMessage(edit, EM_SETSEL, 0, 2);
    // The text is now "x" and the flag, whose first pair takes 1 and 2. An end at 2 would fall
    // between the halves, so it moves back to 1.
    EXPECT_EQ(Sel(), std::make_pair(0u, 1u));
}

TEST_F(UiEdit, UndoIsOneLevelAndUndoesItself) {
    Make(ES_AUTOHSCROLL);
    desktop.Type(u"ab");
    EXPECT_TRUE(SendMessage(edit, EM_CANUNDO, 0, 0));
    With(VK_CONTROL, 'Z');
    EXPECT_EQ(Text(), u"");  // the run of typing is one step
    With(VK_CONTROL, 'Z');
    // The second undo takes back the first one, so with one level it serves as redo.
    EXPECT_EQ(Text(), u"ab");
    desktop.Key(VK_BACK);
    desktop.Type(u"c");
    // The text went from "ab" to "a" by Backspace and to "ac" by typing. The typing is a new step
    // and replaces the stored deletion, so only the "c" is undone.
    SendMessage(edit, WM_UNDO, 0, 0);
    EXPECT_EQ(Text(), u"a");  // only the last change goes
    SendMessage(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_FALSE(SendMessage(edit, WM_UNDO, 0, 0));
    EXPECT_EQ(Text(), u"a");
}

TEST_F(UiEdit, MultiLineTextComesBackAsSetAndLinesAnswer) {
    const std::u16string text = u"first\r\nsecond\rthird\nfourth";
    Make(ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, Rect::FromSize(10, 10, 300, 100),
         text.c_str());
    // CR LF, a lone CR and a lone LF each end a line, yet the text comes back with its breaks
    // unchanged.
    EXPECT_EQ(Text(), text);
    EXPECT_EQ(SendMessage(edit, EM_GETLINECOUNT, 0, 0), 4);
    // Breaks count with their real length: "first" and CR LF take 0 to 6, "second" and CR 7 to 13,
    // so "third" starts at 14. A line that does not exist gives -1.
    EXPECT_EQ(SendMessage(edit, EM_LINEINDEX, 2, 0), 14);
    // wParam is a character position and not a line number: 15 lies in "third", which has 5
    // characters.
    EXPECT_EQ(SendMessage(edit, EM_LINELENGTH, 15, 0), 5);
    EXPECT_EQ(SendMessage(edit, EM_LINEFROMCHAR, 20, 0), 3);
    EXPECT_EQ(SendMessage(edit, EM_LINEINDEX, 9, 0), -1);
    // EM_GETLINE reads the room, in characters, from the first element of the buffer. It adds no
    // terminator, so the string below is built from the returned length.
    char16_t buffer[8] = {6};
    ASSERT_EQ(SendMessage(edit, EM_GETLINE, 1, reinterpret_cast<LParam>(buffer)), 6);
    EXPECT_EQ(std::u16string(buffer, 6), u"second");
    // Enter makes CR LF; Down keeps the column as near as it can.
    SendMessage(edit, EM_SETSEL, 2, 2);
    desktop.Key(VK_RETURN);
    EXPECT_EQ(Text(), u"fi\r\nrst\r\nsecond\rthird\nfourth");
    desktop.Key(VK_DOWN);
    EXPECT_EQ(SendMessage(edit, EM_LINEFROMCHAR, static_cast<WParam>(-1), 0), 2);
    // Replacing the selection, as a program does.
    SendMessage(edit, EM_SETSEL, 0, 4);
    // The 1 in wParam makes the replacement undoable, which EM_UNDO needs further down. Positions
    // 0 to 4 hold "fi" and the break.
    SendMessage(edit, EM_REPLACESEL, 1, reinterpret_cast<LParam>(u"X\r\nY"));
    EXPECT_EQ(Text(), u"X\r\nYrst\r\nsecond\rthird\nfourth");
    SendMessage(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(), u"fi\r\nrst\r\nsecond\rthird\nfourth");
}

TEST_F(UiEdit, SingleLineEditsPasteTheFirstLineAndNumberEditsTakeDigits) {
    Make(ES_AUTOHSCROLL);
    PutText(u"one\r\ntwo");
    SendMessage(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(), u"one");
    desktop.Key(VK_RETURN);
    EXPECT_EQ(Text(), u"one");
    DestroyWindow(top);
    Make(ES_NUMBER);
    desktop.Type(u"1a2-3");
    EXPECT_EQ(Text(), u"123");
    DestroyWindow(top);
    Make(ES_READONLY);
    desktop.Type(u"x");
    // The clipboard still holds the text from the first part, so there is something for the
    // read-only edit to refuse.
    SendMessage(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(), u"");
    EXPECT_EQ(Notes(EN_CHANGE), 0);
}

TEST_F(UiEdit, PasswordEditsKeepTheirTextOffTheClipboardAndOutOfDumps) {
    Make(ES_PASSWORD | ES_AUTOHSCROLL);
    desktop.Type(u"s3cret");
    ASSERT_TRUE(PutText(u"before"));
    // Taken after the test's own write. An unchanged number later shows that nothing was written
    // at all, not even the same text again.
    const uint32_t sequence = GetClipboardSequenceNumber();
    // Selects everything, so each copy and cut below has something to take. The selection is still
    // there for the paste at the end, which is why "before" replaces the whole text.
    With(VK_CONTROL, 'A');
    SendMessage(edit, WM_COPY, 0, 0);
    SendMessage(edit, WM_CUT, 0, 0);
    With(VK_CONTROL, 'C');
    With(VK_CONTROL, 'X');
    With(VK_SHIFT, VK_DELETE);
    EXPECT_EQ(ClipText(), u"before");
    EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
    EXPECT_EQ(Text(), u"s3cret");  // the program that owns the field still reads it
    const std::string dump = desktop.DumpTree(top);
    EXPECT_EQ(dump.find("s3cret"), std::string::npos) << dump;
    // The bytes are U+25CF in UTF-8, six times, once for each character typed: the dump shows the
    // length but not the text.
    EXPECT_NE(dump.find("\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F\xE2\x97\x8F"),
              std::string::npos)
        << dump;
    EXPECT_EQ(SendMessage(edit, EM_GETPASSWORDCHAR, 0, 0), 0x25CF);
    // A paste into it still works.
    SendMessage(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(), u"before");
}

TEST(UiWindowText, FixedBuffersKeepTheTerminatorAndWholePairs) {
    TestDesktop desktop;
    ASSERT_TRUE(RegisterEditClass());
    Recorder plain;
    HWnd top = plain.MakeTop(Rect::FromSize(0, 0, 200, 100));
    CreateParams p;
    p.className = u"Edit";
    p.style = WS_CHILD | WS_VISIBLE;
    p.Place(Rect::FromSize(0, 0, 100, 20));
    p.parent = top;
    HWnd edit = CreateWindowEx(p);
    const std::u16string text = u"ab😀c";  // a, b, the pair, c
    // The room counts UTF-16 units including the terminator. With room 4 three units are left, and
    // "ab" plus half of the pair would fill them, so the copy stops at "ab". Room 5 holds the pair
    // whole.
    struct Case {
        int32_t room;
        std::u16string expected;
    } cases[] = {{1, u""},    {2, u"a"},    {3, u"ab"},   {4, u"ab"},
                 {5, u"ab😀"}, {6, u"ab😀c"}, {64, u"ab😀c"}};
    // The edit keeps its own text and the plain window uses the general one, so the same cases run
    // on both.
    for (HWnd w : {edit, top}) {
        SetWindowText(w, text);
        for (const Case& c : cases) {
            char16_t buffer[80];
            // Filled with a mark that is not in the text, so that a write past the room shows. The
            // largest room is 64 in a buffer of 80, so buffer[c.room] always exists.
            std::fill(std::begin(buffer), std::end(buffer), u'#');
            const int32_t n = GetWindowText(w, buffer, c.room);
            EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(n)), c.expected)
                << "room " << c.room;
            EXPECT_EQ(buffer[n], u'\0') << "room " << c.room;
            EXPECT_EQ(buffer[c.room], u'#') << "room " << c.room;  // nothing past the room
        }
    }
}

}  // namespace ui_edit_test

namespace ui_edit_test {

// The edit page of ui_demo (what the display test types into): focused at once, filling its
// frame, showing what is typed on the lines it was typed on.
TEST(UiEditPage, TypedLinesShowWhereTheyWereTyped) {
    TestDesktop desktop;
    std::string error;
    PageShot shot = ShootPage(desktop, &vexil::uidemo::BuildEditPage, "edit_page_empty", &error);
    // Without a frame there is nothing to look at, so the test stops here with the reason
    // ShootPage gave.
    ASSERT_TRUE(shot.frame) << error;
    HWnd edit = GetDlgItem(shot.frame, vexil::uidemo::editpage::kEditId);
    ASSERT_EQ(GetFocus(), edit);
    Rect r;
    GetWindowRect(edit, &r);
    EXPECT_EQ(r.Width(), 640);
    EXPECT_EQ(r.Height(), 480);
    // The CR in the typed text acts as Enter, which the edit stores as CR LF.
    desktop.Type(u"Quarterly report\r汉字 line");
    EXPECT_EQ(GetWindowText(edit), u"Quarterly report\r\n汉字 line");
    const std::string file = ::testing::TempDir() + "edit_page_typed.png";
    ASSERT_TRUE(desktop.Screenshot(shot.frame, file, &error)) << error;
    // Ink on the two lines, none below them.
    const int64_t line1 = desktop.PixelsNotOfColour(edit, Rect{0, 0, 640, 18}, 0xFFFFFF);
    const int64_t line2 = desktop.PixelsNotOfColour(edit, Rect{0, 18, 640, 36}, 0xFFFFFF);
    EXPECT_GT(line1, 100);
    EXPECT_GT(line2, 100);
    // Text painted a line too low, or a line painted twice, would leave ink here. The check starts
    // at 40, a little below the second line's strip.
    EXPECT_EQ(desktop.PixelsNotOfColour(edit, Rect{0, 40, 640, 480}, 0xFFFFFF), 0);
}

}  // namespace ui_edit_test
