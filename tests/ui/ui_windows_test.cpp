// Windows: creation and destruction, handles, classes and superclasses, procedure chains,
// contained windows, the final-message hook, re-parenting, z-order, geometry and sizing.
#include <cairo.h>
#include <gtest/gtest.h>

#include "ui/core/metrics.h"
#include "ui/core/timers.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_windows_test {

using namespace uitest;

// Checks the window layer itself on a simulated desktop: who gets which message in what order,
// which handles stay valid, and where windows lie. Most tests create Recorder windows, which log
// their messages and can answer them through a handler, then compare the log, the return values,
// the last error or the pixels with fixed expectations. A few small window classes cover what a
// Recorder does not show: deletion after the final message, a superclass over a base procedure,
// and an owner that handles a contained window's messages. The fixture holds only the desktop, so
// state shared between tests is limited to globals and registered classes.
class UiWindows : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with a desktop of its own.
    // It is constructed before the test body's windows and outlives them.
    TestDesktop desktop;
};

// Reduces a log to its message numbers, so that a whole sequence can be compared at once without
// regard to parameters.
std::vector<uint32_t> Numbers(const std::vector<Logged>& log) {
    std::vector<uint32_t> out;
    for (const Logged& l : log) out.push_back(l.message);
    return out;
}

TEST_F(UiWindows, CreationSendsItsMessagesInOrderAndWMCreateCanRefuse) {
    Recorder w;
    HWnd h = w.MakeTop(Rect::FromSize(100, 100, 300, 200), WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(h);
    EXPECT_EQ(Numbers(w.log),
              (std::vector<uint32_t>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    // A top-level window with a caption has no frame of its own: the client area is all of it.
    EXPECT_EQ(w.log[3].lParam, MakeLParam(300, 200));
    EXPECT_EQ(w.log[4].lParam, MakeLParam(100, 100));

    Recorder refusing;
    refusing.handler = [](const MessageArgs& a, LResult& r) {
        if (a.message != WM_CREATE) return false;
        // An answer of -1 to WM_CREATE makes the creation fail. The window already exists by then,
        // so it is taken down again and its log ends with WM_NCDESTROY.
        r = -1;
        return true;
    };
    EXPECT_FALSE(refusing.MakeTop(Rect::FromSize(0, 0, 50, 50)));
    ASSERT_FALSE(refusing.log.empty());
    EXPECT_EQ(refusing.log.back().message, WM_NCDESTROY);
    EXPECT_FALSE(IsWindow(refusing.log.back().hwnd));
    // The object must let go of the handle too, or it would keep pointing at a window that is
    // gone.
    EXPECT_FALSE(refusing.hwnd());
}

TEST_F(UiWindows, DestructionGoesParentFirstThenChildrenFirstAndLeavesStaleHandles) {
    std::vector<std::pair<std::string, uint32_t>> order;
    Recorder parent, a, b;
    // Builds a handler for one window: the name is copied into it, while the list is shared by
    // reference, so the three windows write into a single sequence.
    auto note = [&](const char* name) {
        return [&order, name](const MessageArgs& args, LResult&) {
            if (args.message == WM_DESTROY || args.message == WM_NCDESTROY)
                order.emplace_back(name, args.message);
            // The messages are only noted, so destruction goes on through the default handling.
            return false;
        };
    };
    parent.handler = note("parent");
    a.handler = note("a");
    b.handler = note("b");
    HWnd p = parent.MakeTop(Rect::FromSize(0, 0, 200, 200));
    HWnd ha = a.MakeChild(p, Rect::FromSize(0, 0, 50, 50));
    HWnd hb = b.MakeChild(p, Rect::FromSize(60, 0, 50, 50));  // on top of a
    ASSERT_TRUE(ha && hb);
    ASSERT_TRUE(DestroyWindow(p));
    // WM_DESTROY runs from the parent down, with the upper sibling b before a. WM_NCDESTROY then
    // comes back in exactly the reverse order, so the parent's is last and its children are
    // already gone.
    std::vector<std::pair<std::string, uint32_t>> expected = {
        {"parent", WM_DESTROY}, {"b", WM_DESTROY},   {"a", WM_DESTROY},
        {"a", WM_NCDESTROY},    {"b", WM_NCDESTROY}, {"parent", WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    for (HWnd h : {p, ha, hb}) {
        EXPECT_FALSE(IsWindow(h));
        Rect r;
        // The last error is cleared for each handle; a code left over from the round before could
        // otherwise satisfy the check below.
        SetLastError(0);
        EXPECT_FALSE(GetWindowRect(h, &r));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
        EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
        EXPECT_FALSE(SetTimer(h, 1, 100));
        EXPECT_FALSE(InvalidateRect(h, nullptr, true));
        EXPECT_FALSE(DestroyWindow(h));
    }
    // A new window in the freed slot has a handle of its own.
    Recorder again;
    HWnd n = again.MakeTop(Rect::FromSize(0, 0, 10, 10));
    // A handle kept from before must not come to mean the new window, even if the new one takes
    // over the storage of an old one.
    EXPECT_NE(n, p);
    EXPECT_NE(n, ha);
    EXPECT_NE(n, hb);
}

// A window that destroys itself inside its own handler and deletes itself in its final-message
// hook, which must come only once the outermost handling of it has returned.
class SelfDestroying : public Window {
public:
    // The list belongs to the test and has to outlive this object, which still writes to it right
    // before deleting itself.
    explicit SelfDestroying(std::vector<std::string>* events) : events_(events) {}

protected:
    LResult OnMessage(const MessageArgs& args, bool& handled) override {
        if (args.message == WM_USER) {
            events_->push_back("handler begins");
            // A nested message to itself first, then its own destruction inside that.
            SendMessage(args.hwnd, WM_USER + 1, 0, 0);
            events_->push_back(IsWindow(args.hwnd) ? "still there" : "gone");
            // The handle is stale now: everything on it fails without harm.
            LResult r = DefaultProc(WM_GETTEXTLENGTH, 0, 0);
            SetWindowText(args.hwnd, u"late");
            events_->push_back("handler ends");
            return r;
        }
        if (args.message == WM_USER + 1) {
            DestroyWindow(args.hwnd);
            events_->push_back("destroyed");
            return 0;
        }
        if (args.message == WM_NCDESTROY) events_->push_back("ncdestroy");
        // Clearing the flag hands the message on to the default handling; the branches above
        // return without clearing it and so count as answered.
        handled = false;
        return 0;
    }
    // The last call the object gets. It must have been created with new, and nothing may touch it
    // after this.
    void OnFinalMessage(HWnd) override {
        events_->push_back("final");
        delete this;
    }

private:
    std::vector<std::string>* events_;
};

TEST_F(UiWindows, AWindowDestroyedInItsOwnHandlerIsDeletedAfterTheOutermostHandlingReturns) {
    std::vector<std::string> events;
    // There is no matching delete in the test: the object frees itself in its final-message hook.
    auto* w = new SelfDestroying(&events);
    CreateParams p;
    p.style = WS_POPUP | WS_VISIBLE;
    p.width = 40;
    p.height = 40;
    HWnd h = w->Create(p);
    ASSERT_TRUE(h);
    // Posted, so that the whole handling happens inside a dispatch.
    ASSERT_TRUE(PostMessage(h, WM_USER, 0, 0));
    desktop.PumpUntilIdle();
    // The nested message destroys the window, so \"ncdestroy\" comes before \"destroyed\". The
    // outer handler then finds the handle gone and still finishes, and only after that does
    // \"final\" appear.
    EXPECT_EQ(events, (std::vector<std::string>{"handler begins", "ncdestroy", "destroyed", "gone",
                                                "handler ends", "final"}));
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(UiWindows, ClassesAreRegisteredOncePerProcess) {
    const std::u16string name = UniqueClassName("VxOnceOnly");
    WindowClass c;
    c.name = name;
    c.style = CS_DBLCLKS;
    const uint16_t atom = RegisterClass(c);
    EXPECT_NE(atom, 0);
    WindowClass again = c;
    // Turns the lower-case letters of the copied name into capitals, 32 lower in the code table:
    // 'n' (110) becomes 'N' (78). The name now differs in spelling only.
    for (char16_t& ch : again.name)  // names compare ignoring case
        if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
    // A different style makes it visible which registration is in force: had the second one
    // replaced the first, the class would report 0 instead of CS_DBLCLKS.
    again.style = 0;
    EXPECT_EQ(RegisterClass(again), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    WindowClass info;
    ASSERT_TRUE(GetClassInfo(again.name, &info));
    EXPECT_EQ(info.style, CS_DBLCLKS);  // the first registration stays
    // A class without a name is refused with another error than a duplicate.
    EXPECT_EQ(RegisterClass(WindowClass{}), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    CreateParams p;
    p.className = name;
    p.style = WS_POPUP;
    HWnd h = CreateWindowEx(p);
    ASSERT_TRUE(h);
    // A class with a living window cannot be removed; the same call succeeds once the window has
    // been destroyed.
    EXPECT_FALSE(UnregisterClass(name));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    DestroyWindow(h);
    EXPECT_TRUE(UnregisterClass(name));
    p.className = u"VxNoSuchClass";
    EXPECT_FALSE(CreateWindowEx(p));
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

// A base class whose procedure answers WM_USER + 1 and counts the windows it created.
int gBaseCreates = 0;
// Everything except WM_USER + 1 goes on to the default procedure, also WM_CREATE after it has been
// counted, so creation succeeds as usual.
LResult BaseProc(void*, HWnd h, uint32_t m, WParam w, LParam l) {
    if (m == WM_CREATE) ++gBaseCreates;
    if (m == WM_USER + 1) return 41;
    return DefWindowProc(h, m, w, l);
}

class OnTopOfBase : public Window {
public:
    // Stays at -1 if WM_CREATE never reaches the object, which tells that case from a base that
    // was not called first (0).
    int basesSeenAtCreate = -1;

protected:
    LResult OnMessage(const MessageArgs& args, bool& handled) override {
        switch (args.message) {
            case WM_CREATE: {
                // Calls the base procedure from inside the handler. That raises the global count
                // before it is read on the next line, so the object sees 1 for its own window.
                LResult r = args.Default();  // the previous procedure first
                basesSeenAtCreate = gBaseCreates;
                return r;
            }
            case WM_USER + 2:
                return 42;
            default:
                handled = false;
                return 0;
        }
    }
};

TEST_F(UiWindows, ASuperclassKeepsItsBaseAndTheObjectHandlesFirst) {
    const std::u16string baseName = UniqueClassName("VxBaseEdit");
    const std::u16string comboName = UniqueClassName("VxComboEdit");
    WindowClass base;
    base.name = baseName;
    base.style = CS_DBLCLKS;
    // The second member is the context pointer handed to the procedure; the base needs none and
    // ignores it.
    base.proc = Procedure{&BaseProc, nullptr};
    base.cursor = IDC_IBEAM;
    RegisterClass(base);
    // The new class takes style and cursor over from the base, which the checks below read back
    // under the new name.
    ASSERT_NE(RegisterSuperclass(comboName, baseName), 0);
    EXPECT_EQ(RegisterSuperclass(u"VxOther", u"VxMissingBase"), 0);
    WindowClass info;
    ASSERT_TRUE(GetClassInfo(comboName, &info));
    EXPECT_EQ(info.style, CS_DBLCLKS);
    EXPECT_EQ(info.cursor, IDC_IBEAM);

    // The count is global and keeps its value between tests, so it starts from 0 here.
    gBaseCreates = 0;
    OnTopOfBase w;
    CreateParams p;
    p.className = comboName;
    p.style = WS_POPUP;
    HWnd h = w.Create(p);
    ASSERT_TRUE(h);
    EXPECT_EQ(w.basesSeenAtCreate, 1);
    EXPECT_EQ(SendMessage(h, WM_USER + 1, 0, 0), 41);  // left to the base
    EXPECT_EQ(SendMessage(h, WM_USER + 2, 0, 0), 42);  // the object's own
    EXPECT_EQ(GetClassName(h), comboName);
    EXPECT_EQ(GetClassStyle(h), CS_DBLCLKS);
}

// The owner of a contained window: its own messages with map id 0, the contained window's with
// the id it was given.
class Owner : public Window {
public:
    // The map id of each message from WM_USER up, in order of arrival.
    std::vector<int> maps;

protected:
    LResult OnMessage(const MessageArgs& args, bool& handled) override {
        // The limit keeps the system's own messages, such as those of creation, out of the list,
        // so it holds only what the test sends.
        if (args.message >= WM_USER) maps.push_back(args.mapId);
        if (args.mapId == 3 && args.message == WM_USER + 5) return 55;
        handled = false;
        return 0;
    }
};

TEST_F(UiWindows, AContainedWindowGoesThroughItsOwnersHandlerThenItsOwnProcedure) {
    Owner owner;
    CreateParams popup;
    popup.style = WS_POPUP;
    HWnd top = owner.Create(popup);
    Recorder inner;
    inner.handler = [](const MessageArgs& a, LResult& r) {
        if (a.message != WM_USER + 6) return false;
        r = 66;
        return true;
    };
    HWnd child = inner.MakeChild(top, Rect::FromSize(0, 0, 20, 20));
    // The id 3 marks messages of the contained window when they arrive in the owner's handler; the
    // owner's own arrive with 0.
    ContainedWindow contained(&owner, 3);
    ASSERT_TRUE(contained.SubclassWindow(child));
    EXPECT_FALSE(contained.SubclassWindow(child));  // bound already
    EXPECT_EQ(SendMessage(child, WM_USER + 5, 0, 0), 55);
    // The owner sees this message and leaves it, so it goes on to the child's own procedure, which
    // answers 66. The message before it was answered by the owner and never got that far.
    EXPECT_EQ(SendMessage(child, WM_USER + 6, 0, 0), 66);
    EXPECT_EQ(SendMessage(top, WM_USER + 7, 0, 0), 0);
    // Two messages through the contained window, then one to the owner itself.
    EXPECT_EQ(owner.maps, (std::vector<int>{3, 3, 0}));
    EXPECT_EQ(inner.Count(WM_USER + 5), 0);
    EXPECT_EQ(inner.Count(WM_USER + 6), 1);
    EXPECT_EQ(contained.UnsubclassWindow(), child);
    // The child is back on its own procedure, which has no answer for this message, and the
    // owner's list no longer grows.
    EXPECT_EQ(SendMessage(child, WM_USER + 5, 0, 0), 0);
    EXPECT_EQ(owner.maps.size(), 3u);
}

TEST_F(UiWindows, ReparentingKeepsThePositionInTheNewParentAndPaintsThere) {
    Recorder a, b, c;
    HWnd ta = a.MakeTop(Rect::FromSize(0, 0, 200, 200), WS_POPUP | WS_VISIBLE);
    HWnd tb = b.MakeTop(Rect::FromSize(300, 0, 200, 200), WS_POPUP | WS_VISIBLE);
    HWnd child = c.MakeChild(ta, Rect::FromSize(10, 20, 30, 40));
    // Set before the first pump, so the child's first painting is already the red one.
    c.handler = [](const MessageArgs& args, LResult&) {
        if (args.message != WM_PAINT) return false;
        PaintStruct ps;
        if (cairo_t* cr = BeginPaint(args.hwnd, &ps)) {
            cairo_set_source_rgb(cr, 1, 0, 0);
            cairo_paint(cr);
            EndPaint(args.hwnd, &ps);
        }
        return true;
    };
    desktop.PumpUntilIdle();
    // SetParent answers with the previous parent.
    EXPECT_EQ(SetParent(child, tb), ta);
    EXPECT_EQ(GetParent(child), tb);
    desktop.PumpUntilIdle();
    Rect r;
    GetWindowRect(child, &r);
    // The child keeps (10, 20) relative to its parent. The new parent starts at (300, 0), so on
    // the screen it now lies at (310, 20).
    EXPECT_EQ(r, Rect::FromSize(310, 20, 30, 40));
    // The child covers 10 to 40 across and 20 to 60 down in its parent, so (25, 40) is its middle
    // in either parent.
    EXPECT_EQ(desktop.Pixel(tb, Point{25, 40}), 0xFF0000);
    EXPECT_EQ(desktop.Pixel(ta, Point{25, 40}), 0xFFFFFF);  // the old place is the parent's again

    // Out onto the screen and back: a top-level window has a surface of its own.
    EXPECT_EQ(SetParent(child, HWnd{}), tb);
    // Without a parent the window becomes a top-level one, and the child style goes; it returns
    // when the window is put back into a parent.
    EXPECT_FALSE(GetWindowLong(child, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(GetAncestor(child, GA_ROOT), child);
    desktop.PumpUntilIdle();
    EXPECT_EQ(desktop.Pixel(child, Point{5, 5}), 0xFF0000);
    // Null here means that the previous parent was the screen, not that the call failed; the new
    // root below confirms the move.
    EXPECT_EQ(SetParent(child, ta), HWnd{});
    EXPECT_TRUE(GetWindowLong(child, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(GetAncestor(child, GA_ROOT), ta);
    // A window cannot go inside itself.
    EXPECT_EQ(SetParent(ta, child), HWnd{});
    EXPECT_EQ(GetAncestor(child, GA_PARENT), ta);
}

TEST_F(UiWindows, AnOwnedPopupMadeNotTopmostStaysAboveItsOwner) {
    Recorder frame, popup, other;
    HWnd f = frame.MakeTop(Rect::FromSize(0, 0, 400, 300));
    HWnd top = other.MakeTop(Rect::FromSize(500, 0, 100, 100), WS_POPUP | WS_VISIBLE,
                             u"VxTestPlain", WS_EX_TOPMOST);
    HWnd p = popup.MakeTop(Rect::FromSize(10, 10, 100, 100), WS_POPUP | WS_BORDER, u"VxTestPlain",
                           WS_EX_TOPMOST, f);
    ASSERT_TRUE(p);
    EXPECT_EQ(GetWindow(p, GW_OWNER), f);
    EXPECT_EQ(GetParent(p), f);
    SetActiveWindow(f);
    // The combo box's drop-down: shown where it belongs, no longer topmost.
    ASSERT_TRUE(SetWindowPos(p, HWND_NOTOPMOST, 20, 30, 120, 80, SWP_SHOWWINDOW));
    // Placing the popup behind the topmost windows also takes the topmost style away from it.
    EXPECT_FALSE(GetWindowLong(p, GWL_EXSTYLE) & WS_EX_TOPMOST);
    Rect r;
    GetWindowRect(p, &r);
    EXPECT_EQ(r, Rect::FromSize(20, 30, 120, 80));
    std::vector<HWnd> z;
    // Walks the top-level windows from the uppermost down, so a smaller index in the list means
    // higher on the screen.
    for (HWnd h = GetTopWindow(HWnd{}); h; h = GetWindow(h, GW_HWNDNEXT)) z.push_back(h);
    auto at = [&](HWnd h) { return std::find(z.begin(), z.end(), h) - z.begin(); };
    EXPECT_LT(at(top), at(p));  // the topmost one stays above
    EXPECT_LT(at(p), at(f));    // the owned one above its owner
    // Raising the owner keeps its popup above it.
    SetWindowPos(f, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    z.clear();
    for (HWnd h = GetTopWindow(HWnd{}); h; h = GetWindow(h, GW_HWNDNEXT)) z.push_back(h);
    EXPECT_LT(at(p), at(f));
    // The popup's border takes a pixel on each side.
    Rect client;
    GetClientRect(p, &client);
    // The popup is 120 by 80, and one pixel on each side leaves 118 by 78.
    EXPECT_EQ(client, Rect::FromSize(0, 0, 118, 78));
}

TEST_F(UiWindows, GeometryMapsThroughBordersEdgesAndHitTests) {
    Recorder top, panel, inner, glass;
    HWnd t = top.MakeTop(Rect::FromSize(100, 50, 400, 300), WS_POPUP | WS_VISIBLE);
    HWnd p = panel.MakeChild(t, Rect::FromSize(10, 10, 200, 150), WS_VISIBLE | WS_BORDER, 7,
                             u"VxTestPlain", WS_EX_CLIENTEDGE);
    HWnd i = inner.MakeChild(p, Rect::FromSize(5, 5, 50, 50), WS_VISIBLE, 8);
    // A window that lets the mouse through.
    HWnd g = glass.MakeChild(p, Rect::FromSize(0, 0, 40, 40), WS_VISIBLE, 9);
    glass.handler = [](const MessageArgs& a, LResult& r) {
        if (a.message != WM_NCHITTEST) return false;
        r = HTTRANSPARENT;
        return true;
    };
    Rect client;
    GetClientRect(p, &client);
    EXPECT_EQ(client, Rect::FromSize(0, 0, 194, 144));  // 1 border + 2 edge on each side
    Point pt{0, 0};
    ClientToScreen(p, &pt);
    // The parent's origin, the panel's offset and its 3 pixels of frame add up: 100 + 10 + 3 and
    // 50 + 10 + 3.
    EXPECT_EQ(pt, (Point{113, 63}));
    Point q{3, 4};
    MapWindowPoints(i, t, &q, 1);
    // From the inner window to the top one: its offset 5, the panel's frame 3 and the panel's
    // offset 10 are added, so (3, 4) becomes (21, 22).
    EXPECT_EQ(q, (Point{3 + 5 + 3 + 10, 4 + 5 + 3 + 10}));
    ScreenToClient(i, &q);
    EXPECT_EQ(GetDlgItem(p, 8), i);
    EXPECT_EQ(GetDlgCtrlID(i), 8u);
    // This is (10, 10) in the panel, under both children. The glass answers HTTRANSPARENT, so the
    // search goes on to the sibling below it.
    EXPECT_EQ(WindowFromPoint(Point{113 + 10, 63 + 10}), i);  // through the glass
    EXPECT_EQ(WindowFromPoint(Point{113 + 100, 63 + 100}), p);
    // The panel starts at (110, 60), so this point is 1 pixel in, on the frame and outside the
    // client area, but still the panel's.
    EXPECT_EQ(WindowFromPoint(Point{111, 61}), p);  // on its frame
    EXPECT_EQ(SendMessage(p, WM_NCHITTEST, 0, MakeLParam(111, 61)), HTBORDER);
    EXPECT_EQ(WindowFromPoint(Point{101, 51}), t);
    EXPECT_FALSE(WindowFromPoint(Point{99, 51}));
    EnableWindow(i, false);
    EXPECT_EQ(WindowFromPoint(Point{113 + 10, 63 + 10}), p);  // a disabled child is skipped
    // This lookup takes client coordinates. The inner window ends at 55, so no child is hit and
    // the panel itself is the answer.
    EXPECT_EQ(ChildWindowFromPoint(p, Point{60, 60}), p);
    // Both children cover (6, 6). Unlike the search by screen point, this one does not ask the
    // window whether it lets the mouse through, so the glass on top is found.
    EXPECT_EQ(ChildWindowFromPoint(p, Point{6, 6}), g);
}

TEST_F(UiWindows, ASizingFrameKeepsItsMinimumTrackSizeAndMaximizesToTheWorkArea) {
    Recorder frame;
    frame.handler = [](const MessageArgs& a, LResult&) {
        if (a.message == WM_GETMINMAXINFO) {
            auto* mmi = reinterpret_cast<MinMaxInfo*>(a.lParam);
            // Only the minimum is changed; returning false lets the default handling go on with
            // the structure.
            mmi->minTrackSize = Size{400, 300};
        }
        return false;
    };
    HWnd f = frame.MakeTop(Rect::FromSize(10, 10, 100, 100));
    Rect r;
    GetWindowRect(f, &r);
    EXPECT_EQ(r, Rect::FromSize(10, 10, 400, 300));  // grown at creation
    // A request for 200 by 100 is raised to the minimum, just as at creation, while 800 by 600
    // passes unchanged.
    SetWindowPos(f, HWnd{}, 0, 0, 200, 100, SWP_NOZORDER | SWP_NOMOVE);
    GetWindowRect(f, &r);
    EXPECT_EQ(r, Rect::FromSize(10, 10, 400, 300));
    SetWindowPos(f, HWnd{}, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOMOVE);
    GetWindowRect(f, &r);
    EXPECT_EQ(r, Rect::FromSize(10, 10, 800, 600));

    // Drops the WM_SIZE entries of the steps before, so the last one found below belongs to the
    // maximizing.
    frame.log.clear();
    ShowWindow(f, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(f));
    GetWindowRect(f, &r);
    EXPECT_EQ(r, GetWorkArea());
    auto sizes = frame.Only({WM_SIZE});
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, SIZE_MAXIMIZED);
    EXPECT_EQ(sizes.back().lParam, MakeLParam(1920, 1040));
    ShowWindow(f, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(f));
    GetWindowRect(f, &r);
    // Restoring brings back the place and size from before maximizing, not those of creation.
    EXPECT_EQ(r, Rect::FromSize(10, 10, 800, 600));
    ShowWindow(f, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(f));
    EXPECT_EQ(frame.Only({WM_SIZE}).back().wParam, SIZE_MINIMIZED);
}

TEST_F(UiWindows, ShowingWithoutActivationLeavesTheActiveWindow) {
    Recorder main, progress, later;
    HWnd m = main.MakeTop(Rect::FromSize(0, 0, 300, 200));
    EXPECT_EQ(GetActiveWindow(), m);
    EXPECT_EQ(GetForegroundWindow(), m);
    HWnd p = progress.MakeTop(Rect::FromSize(50, 50, 200, 60), WS_POPUP | WS_BORDER);
    // The result tells whether the window was visible before, so false is right for a window that
    // was hidden.
    EXPECT_FALSE(ShowWindow(p, SW_SHOWNOACTIVATE));
    EXPECT_TRUE(IsWindowVisible(p));
    EXPECT_EQ(GetActiveWindow(), m);
    EXPECT_EQ(progress.Count(WM_ACTIVATE), 0);
    HWnd l = later.MakeTop(Rect::FromSize(60, 60, 100, 100), WS_POPUP);
    EXPECT_FALSE(ShowWindow(l, SW_SHOW));
    EXPECT_EQ(GetActiveWindow(), l);
    auto act = main.Only({WM_ACTIVATE});
    ASSERT_FALSE(act.empty());
    // The low word says that the main window is losing the activation, and the other parameter
    // names the window that gets it.
    EXPECT_EQ(LoWord(act.back().wParam), WA_INACTIVE);
    EXPECT_EQ(HWnd::FromParam(static_cast<uintptr_t>(act.back().lParam)), l);
    // Hiding the active window activates the next one down the z-order (the progress window
    // lies above the main one).
    ShowWindow(l, SW_HIDE);
    // The progress window becomes active although it was shown without activation: its place in
    // the z-order decides.
    EXPECT_EQ(GetActiveWindow(), p);
}

TEST_F(UiWindows, MonitorsAnswerForPointsRectanglesAndWindows) {
    // Two monitors side by side: the first has 40 pixels at the bottom outside its work area, the
    // second is shorter and begins at y = 200. They are numbered from 1, and 0 means none.
    SetMonitors({MonitorInfo{Rect{0, 0, 1280, 1024}, Rect{0, 0, 1280, 984}},
                 MonitorInfo{Rect{1280, 200, 2560, 920}, Rect{1280, 200, 2560, 920}}});
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 2560);
    // The virtual screen spans both: 2560 is the second one's right edge, 1024 the first one's
    // bottom, as the second ends at 920.
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1024);
    EXPECT_EQ(MonitorFromPoint(Point{1300, 300}, MONITOR_DEFAULTTONULL), 2u);
    // Below the second monitor: on none, nearest the second.
    EXPECT_EQ(MonitorFromPoint(Point{2000, 1000}, MONITOR_DEFAULTTONULL), 0u);
    // The point is about 80 pixels below the second monitor but 720 to the right of the first.
    EXPECT_EQ(MonitorFromPoint(Point{2000, 1000}, MONITOR_DEFAULTTONEAREST), 2u);
    EXPECT_EQ(MonitorFromPoint(Point{2000, 1000}, MONITOR_DEFAULTTOPRIMARY), 1u);
    // The rectangle covers 80 pixels of width on the first monitor and 220 on the second, so the
    // larger share decides.
    EXPECT_EQ(MonitorFromRect(Rect{1200, 300, 1500, 400}, MONITOR_DEFAULTTONULL), 2u);
    MonitorInfo info;
    ASSERT_TRUE(GetMonitorInfo(1, &info));
    EXPECT_EQ(info.work, (Rect{0, 0, 1280, 984}));
    EXPECT_EQ(info.flags, MONITORINFOF_PRIMARY);
    EXPECT_FALSE(GetMonitorInfo(3, &info));
    Recorder w;
    HWnd h = w.MakeTop(Rect::FromSize(1400, 300, 100, 100), WS_POPUP);
    EXPECT_EQ(MonitorFromWindow(h, MONITOR_DEFAULTTONULL), 2u);
    Rect desk;
    GetWindowRect(GetDesktopWindow(), &desk);
    // The desktop window covers the primary monitor only, not the whole virtual screen.
    EXPECT_EQ(desk, (Rect{0, 0, 1280, 1024}));
}

TEST_F(UiWindows, TextLongValuesAndColoursBehaveAsTheirMessagesSay) {
    Recorder w;
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 100, 100), WS_POPUP);
    EXPECT_TRUE(SetWindowText(h, u"报表 preview"));
    EXPECT_EQ(GetWindowText(h), u"报表 preview");
    // Counted in UTF-16 units: two Chinese characters, a space and the seven letters of the word.
    EXPECT_EQ(GetWindowTextLength(h), 10);
    char16_t small[4];
    // A buffer of 4 takes 3 characters and the terminating zero; the count returned leaves the
    // zero out.
    EXPECT_EQ(SendMessage(h, WM_GETTEXT, 4, reinterpret_cast<LParam>(small)), 3);
    EXPECT_EQ(std::u16string(small), u"报表 ");
    // Setting a long value returns the previous one, which was still 0.
    EXPECT_EQ(SetWindowLong(h, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLong(h, GWLP_USERDATA), 1234);
    SetWindowLong(h, GWL_EXSTYLE, WS_EX_TRANSPARENT);
    EXPECT_EQ(w.Count(WM_STYLECHANGING), 1);
    EXPECT_EQ(w.Count(WM_STYLECHANGED), 1);
    EXPECT_EQ(GetWindowLong(h, GWL_EXSTYLE), static_cast<intptr_t>(WS_EX_TRANSPARENT));

    const int index = COLOR_3DLIGHT;
    const uint32_t colour = 0x123456;
    SetSysColors(1, &index, &colour);
    EXPECT_EQ(GetSysColor(COLOR_3DLIGHT), 0x123456u);
    // A changed system colour is announced to the window without its asking.
    EXPECT_EQ(w.Count(WM_SYSCOLORCHANGE), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 17);
    EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), 4);
    EXPECT_EQ(GetSystemMetrics(12345), 0);
}

TEST_F(UiWindows, LimitsRefuseWithAnErrorAndLeaveWhatWasThere) {
    Recorder top;
    HWnd parent = top.MakeTop(Rect::FromSize(0, 0, 300, 300), WS_POPUP | WS_VISIBLE);
    std::vector<std::unique_ptr<Recorder>> chain;
    // Counts the top window, so the loop ends with the depth at which the next child was refused.
    int made = 1;
    for (;; ++made) {
        auto r = std::make_unique<Recorder>();
        HWnd h = r->MakeChild(parent, Rect::FromSize(1, 1, 200, 200));
        if (!h) break;
        // The recorders are kept in the list so that the windows they stand for stay in place
        // while the nesting goes on.
        chain.push_back(std::move(r));
        parent = h;
    }
    // The top window and 99 children nested in each other make 100 levels; the hundredth child is
    // refused.
    EXPECT_EQ(made, 100);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The deepest window, whose child was refused, is unharmed.
    EXPECT_TRUE(IsWindow(parent));
    // A window far larger than any screen: its surface stops at 8192 pixels a side.
    Recorder huge;
    HWnd h = huge.MakeTop(Rect::FromSize(0, 0, 100000, 100000), WS_POPUP | WS_VISIBLE);
    ASSERT_TRUE(h);
    desktop.PumpUntilIdle();
    EXPECT_EQ(desktop.Pixel(h, Point{8000, 8000}), 0xFFFFFF);
    // The window reaches this far, but its surface does not, so there is no pixel to read and the
    // answer is -1.
    EXPECT_EQ(desktop.Pixel(h, Point{9000, 10}), -1);
    cairo_surface_t* s = GetWindowSurface(h);
    ASSERT_TRUE(s);
    EXPECT_EQ(cairo_image_surface_get_width(s), 8192);
}

}  // namespace ui_windows_test
