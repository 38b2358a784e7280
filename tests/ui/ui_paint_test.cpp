// Invalidation and painting: which windows paint and in what order under the clipping styles,
// the paint clip, erasing, frames, drawing outside WM_PAINT, scrolling, hidden windows and
// HiDPI surfaces.
#include <cairo.h>
#include <gtest/gtest.h>

#include "ui/backend/headless/headless.h"
#include "ui/core/metrics.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_paint_test {

using namespace uitest;

// googletest builds a new fixture object for each test, so each test starts with its own desktop.
// The desktop outlives the recorders, because those are locals of the test body and are gone
// before the fixture is destroyed.
class UiPaint : public ::testing::Test {
protected:
    TestDesktop desktop;
};

// Takes rgb as 0xRRGGBB and scales each byte to cairo's 0 to 1 range, so 0xFF0000 becomes (1, 0,
// 0). cairo_paint fills the whole current clip, which is why the tests can read the clip back from
// the pixels that changed.
void FillRgb(cairo_t* cr, uint32_t rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
    cairo_paint(cr);
}

// A recorder that paints its whole client area in one colour and notes its name when it does.
void PaintsAs(Recorder& r, const char* name, uint32_t rgb, std::vector<std::string>* order,
              std::vector<Rect>* paintRects = nullptr) {
    // The lambda copies the pointers, not the vectors, so order and paintRects must stay alive
    // while messages can still arrive. Returning false for the other messages leaves them to the
    // default handling, including the background erase. Calling PaintsAs again replaces the
    // handler, and the new colour shows only where a later paint reaches.
    r.handler = [name, rgb, order, paintRects](const MessageArgs& a, LResult&) {
        if (a.message != WM_PAINT) return false;
        PaintStruct ps;
        if (cairo_t* cr = BeginPaint(a.hwnd, &ps)) {
            FillRgb(cr, rgb);
            EndPaint(a.hwnd, &ps);
        }
        if (order) order->push_back(name);
        if (paintRects) paintRects->push_back(ps.paint);
        return true;
    };
}

// Each row builds the same tree, lets it paint once, then invalidates one window and compares the
// names noted by the WM_PAINT handlers. The order matters as much as the set, since windows
// beneath have to paint before those that cover them.
TEST_F(UiPaint, TheClippingStylesDecideWhoPaintsAgainAndInWhatOrder) {
    struct Case {
        uint32_t parentStyle;
        uint32_t lowerStyle;
        uint32_t upperExStyle;
        int invalidated;  // 0 the parent, 1 the lower child, 2 the upper child
        std::vector<std::string> painted;
        const char* why;
    };
    const Case cases[] = {
        {0,
         0,
         0,
         0,
         {"parent", "lower", "upper"},
         "a parent that does not clip repaints its children"},
        {WS_CLIPCHILDREN, 0, 0, 0, {"parent"}, "a clipping parent leaves them"},
        {WS_CLIPCHILDREN, 0, WS_EX_TRANSPARENT, 0, {"parent", "upper"}, "except a transparent one"},
        {WS_CLIPCHILDREN,
         0,
         WS_EX_TRANSPARENT,
         2,
         {"parent", "lower", "upper"},
         "a transparent child shows what lies beneath: those paint first"},
        {WS_CLIPCHILDREN,
         0,
         0,
         1,
         {"lower", "upper"},
         "a sibling that does not clip covers the one above"},
        {WS_CLIPCHILDREN, WS_CLIPSIBLINGS, 0, 1, {"lower"}, "one that clips does not"},
        {WS_CLIPCHILDREN, 0, 0, 2, {"upper"}, "nothing lies above the top child"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Declared before the recorders so that it is destroyed after them, as their handlers hold
        // a pointer to it.
        std::vector<std::string> order;
        Recorder top, parent, lower, upper;
        HWnd t = top.MakeTop(Rect::FromSize(0, 0, 300, 300), WS_POPUP | WS_VISIBLE);
        HWnd p = parent.MakeChild(t, Rect::FromSize(10, 10, 200, 200), WS_VISIBLE | c.parentStyle);
        HWnd lo = lower.MakeChild(p, Rect::FromSize(0, 0, 100, 100), WS_VISIBLE | c.lowerStyle);
        // The upper child covers 50..150 and the lower one 0..100 on both axes, so they share the
        // square 50..100. Without that overlap, repainting the lower child would have no effect on
        // the upper one and the sibling rows would prove nothing.
        HWnd up = upper.MakeChild(p, Rect::FromSize(50, 50, 100, 100), WS_VISIBLE, 0,
                                  u"VxTestPlain", c.upperExStyle);
        PaintsAs(parent, "parent", 0x0000FF, &order);
        PaintsAs(lower, "lower", 0x00FF00, &order);
        PaintsAs(upper, "upper", 0xFF0000, &order);
        desktop.PumpUntilIdle();
        EXPECT_EQ(order, (std::vector<std::string>{"parent", "lower", "upper"}));  // first showing
        // The first showing paints all three windows whatever the styles are. Dropping those
        // entries leaves only what the invalidation below causes.
        order.clear();
        InvalidateRect(c.invalidated == 0 ? p : c.invalidated == 1 ? lo : up, nullptr, true);
        desktop.PumpUntilIdle();
        EXPECT_EQ(order, c.painted);
        // Takes the tree down while its recorders and the order vector still exist, and keeps it
        // off the desktop for the next row.
        DestroyWindow(t);
    }
}

TEST_F(UiPaint, APaintIsClippedToItsUpdateRegionAndToWhatIsVisible) {
    Recorder top, parent, child, lower, upper;
    HWnd t = top.MakeTop(Rect::FromSize(0, 0, 400, 300), WS_POPUP | WS_VISIBLE);
    HWnd p = parent.MakeChild(t, Rect::FromSize(0, 0, 200, 200), WS_VISIBLE | WS_CLIPCHILDREN);
    // The child covers 20..70 of the parent, so it partly lies in the 0..40 corner invalidated
    // below.
    HWnd c = child.MakeChild(p, Rect::FromSize(20, 20, 50, 50));
    HWnd lo = lower.MakeChild(t, Rect::FromSize(220, 0, 100, 100), WS_VISIBLE | WS_CLIPSIBLINGS);
    // In the coordinates of the lower sibling this window starts at (50, 50), so it hides that
    // sibling's bottom right quarter.
    HWnd up = upper.MakeChild(t, Rect::FromSize(270, 50, 100, 100), WS_VISIBLE | WS_CLIPSIBLINGS);
    PaintsAs(parent, "p", 0x0000FF, nullptr);
    PaintsAs(child, "c", 0x00FF00, nullptr);
    PaintsAs(lower, "lo", 0xFFFF00, nullptr);
    PaintsAs(upper, "up", 0xFF0000, nullptr);
    desktop.PumpUntilIdle();
    // The parent now paints red over its whole client area, but only a corner is invalid.
    PaintsAs(parent, "p", 0xFF0000, nullptr);
    Rect corner{0, 0, 40, 40};
    InvalidateRect(p, &corner, false);
    desktop.PumpUntilIdle();
    // The handler fills everything red, yet only the invalid corner may change: (5, 5) turns red
    // while (100, 100) keeps the blue of the first paint.
    EXPECT_EQ(desktop.Pixel(p, Point{5, 5}), 0xFF0000);
    EXPECT_EQ(desktop.Pixel(p, Point{100, 100}), 0x0000FF);
    EXPECT_EQ(desktop.Pixel(c, Point{5, 5}), 0x00FF00);  // inside the corner, but a child
    EXPECT_EQ(desktop.PixelsNotOfColour(c, Rect{0, 0, 50, 50}, 0x00FF00), 0);
    // The lower sibling paints again, clipped around the one above it.
    PaintsAs(lower, "lo", 0x00FFFF, nullptr);
    InvalidateRect(lo, nullptr, true);
    desktop.PumpUntilIdle();
    EXPECT_EQ(desktop.Pixel(lo, Point{10, 10}), 0x00FFFF);
    // Pixel takes coordinates relative to the window it is given. (80, 80) in the lower sibling is
    // (300, 80) in the top window and (30, 30) in the upper sibling, whose red must survive.
    EXPECT_EQ(desktop.Pixel(lo, Point{80, 80}), 0xFF0000);  // where the upper one lies
    EXPECT_EQ(desktop.PixelsNotOfColour(up, Rect{0, 0, 100, 100}, 0xFF0000), 0);
}

// Goes through an invalidation without erase, one with an erase that the default handling carries
// out, and one whose erase the handler refuses. It ends with a validation that cancels a pending
// paint.
TEST_F(UiPaint, EraseComesOnlyWhenAskedForAndTellsPaintWhenItDidNothing) {
    Recorder w;
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 100, 100), WS_POPUP | WS_VISIBLE);
    bool eraseAnswer = true, paintErase = false;
    w.handler = [&](const MessageArgs& a, LResult& r) {
        // Answering 0 and returning true reports the message as handled with nothing erased. While
        // eraseAnswer is true the message falls through to the default handling, which paints the
        // class background.
        if (a.message == WM_ERASEBKGND && !eraseAnswer) {
            r = 0;
            return true;
        }
        if (a.message == WM_PAINT) {
            PaintStruct ps;
            BeginPaint(a.hwnd, &ps);
            // Read after BeginPaint, which fills in ps. The flag is true only if an erase was
            // asked for and is still left for the painter to do.
            paintErase = ps.erase;
            EndPaint(a.hwnd, &ps);
            return true;
        }
        return false;
    };
    desktop.PumpUntilIdle();
    w.log.clear();
    InvalidateRect(h, nullptr, false);
    desktop.PumpUntilIdle();
    EXPECT_EQ(w.Count(WM_ERASEBKGND), 0);
    InvalidateRect(h, nullptr, true);
    desktop.PumpUntilIdle();
    // The log is not cleared since the check for 0, so this 1 belongs to the second invalidation
    // alone.
    EXPECT_EQ(w.Count(WM_ERASEBKGND), 1);
    EXPECT_FALSE(paintErase);  // the class background was painted
    EXPECT_EQ(desktop.Pixel(h, Point{50, 50}), 0xFFFFFF);
    eraseAnswer = false;
    InvalidateRect(h, nullptr, true);
    desktop.PumpUntilIdle();
    EXPECT_TRUE(paintErase);
    Rect r;
    // Painting has emptied the update region, so there is no rectangle left to report.
    EXPECT_FALSE(GetUpdateRect(h, &r));
    Rect part{10, 10, 20, 20};
    InvalidateRect(h, &part, false);
    // A null rectangle validates the whole client area, which removes the part just invalidated,
    // so the pump has no WM_PAINT to deliver.
    ValidateRect(h, nullptr);
    w.log.clear();
    desktop.PumpUntilIdle();
    EXPECT_EQ(w.Count(WM_PAINT), 0);
}

TEST_F(UiPaint, FramesAreDrawnAroundTheClientArea) {
    Recorder top, bordered, edged;
    HWnd t = top.MakeTop(Rect::FromSize(0, 0, 300, 200), WS_POPUP | WS_VISIBLE);
    bordered.MakeChild(t, Rect::FromSize(10, 10, 50, 50), WS_VISIBLE | WS_BORDER);
    edged.MakeChild(t, Rect::FromSize(100, 10, 50, 50), WS_VISIBLE, 0, u"VxTestPlain",
                    WS_EX_CLIENTEDGE);
    desktop.PumpUntilIdle();
    // GetSysColor returns 0x00BBGGRR while Pixel is compared as 0xRRGGBB, so the outer bytes are
    // swapped: 0x112233 becomes 0x332211.
    auto bgr = [](int index) {
        uint32_t c = GetSysColor(index);
        return static_cast<int64_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
    };
    // The frame lies outside the child's client area, so it is read through the parent. The child
    // covers 10..59, which makes (10, 10) and (59, 59) its outermost corners; (11, 11) is already
    // client, as the border is one pixel thick.
    EXPECT_EQ(desktop.Pixel(t, Point{10, 10}), bgr(COLOR_WINDOWFRAME));
    EXPECT_EQ(desktop.Pixel(t, Point{59, 59}), bgr(COLOR_WINDOWFRAME));
    EXPECT_EQ(desktop.Pixel(t, Point{11, 11}), 0xFFFFFF);
    // The client edge is two rings thick: the outer one is read at (100, 10) and (149, 59), the
    // inner one at (101, 11) and (148, 58). Top left and bottom right have different colours, and
    // the client starts at (102, 12).
    EXPECT_EQ(desktop.Pixel(t, Point{100, 10}), bgr(COLOR_BTNSHADOW));
    EXPECT_EQ(desktop.Pixel(t, Point{101, 11}), bgr(COLOR_3DDKSHADOW));
    EXPECT_EQ(desktop.Pixel(t, Point{149, 59}), bgr(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(desktop.Pixel(t, Point{148, 58}), bgr(COLOR_3DLIGHT));
    EXPECT_EQ(desktop.Pixel(t, Point{102, 12}), 0xFFFFFF);
}

TEST_F(UiPaint, DrawingOutsidePaintIsClippedToWhatIsVisibleAndShown) {
    Recorder top, parent, child;
    HWnd t = top.MakeTop(Rect::FromSize(0, 0, 300, 200), WS_POPUP | WS_VISIBLE);
    HWnd p = parent.MakeChild(t, Rect::FromSize(0, 0, 200, 200), WS_VISIBLE | WS_CLIPCHILDREN);
    HWnd c = child.MakeChild(p, Rect::FromSize(0, 0, 50, 50));
    desktop.PumpUntilIdle();
    // Forgets what the first paint presented, so the count and area below come from the direct
    // drawing alone.
    desktop.backend().ResetPresented();
    cairo_t* cr = GetCairo(p);
    ASSERT_TRUE(cr);
    FillRgb(cr, 0xFF0000);
    EXPECT_TRUE(ReleaseCairo(p, cr));
    EXPECT_EQ(desktop.Pixel(p, Point{100, 100}), 0xFF0000);
    EXPECT_EQ(desktop.Pixel(c, Point{10, 10}), 0xFFFFFF);
    EXPECT_EQ(desktop.Pixel(t, Point{250, 100}), 0xFFFFFF);
    // One get and release pair gives one present, recorded against the top window and limited to
    // the area of the child drawn on.
    EXPECT_EQ(desktop.backend().PresentCount(t), 1);
    EXPECT_EQ(desktop.backend().PresentedArea(t), (Rect{0, 0, 200, 200}));
    // Nothing was invalidated by it.
    Rect r;
    EXPECT_FALSE(GetUpdateRect(p, &r));
}

// Horizontal bands of 10 pixels in four colours, drawn from a content offset.
const uint32_t kBand[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
// Adding 400 keeps the index from going negative just above the client area, and as a multiple of
// 4 it does not shift the colours. With y = -10 and offset 0 the sum is 399, which gives band 3.
uint32_t BandAt(int y, int offset) {
    return kBand[((y + offset) / 10 + 400) % 4];
}

TEST_F(UiPaint, AScrollMovesThePixelsAndRepaintsOnlyTheUncoveredStrip) {
    Recorder w, child;
    int offset = 0;
    std::vector<Rect> paints;
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 200, 100), WS_POPUP | WS_VISIBLE);
    w.handler = [&](const MessageArgs& a, LResult&) {
        if (a.message != WM_PAINT) return false;
        PaintStruct ps;
        if (cairo_t* cr = BeginPaint(a.hwnd, &ps)) {
            // Starts at a band edge above the client area. An offset of 35 gives y = -15, which is
            // content row 20; the second + 10 and % 10 keep the remainder positive for negative
            // offsets. All bands are drawn each time and the paint clip decides which pixels
            // change.
            for (int y = -10 - (offset % 10 + 10) % 10; y < 110; y += 10) {
                uint32_t c = BandAt(y, offset);
                cairo_set_source_rgb(cr, (c >> 16) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                     (c & 0xFF) / 255.0);
                cairo_rectangle(cr, 0, y, 200, 10);
                cairo_fill(cr);
            }
            EndPaint(a.hwnd, &ps);
        }
        paints.push_back(ps.paint);
        return true;
    };
    desktop.PumpUntilIdle();
    paints.clear();
    // The handler reads offset by reference, so it must change together with the scroll and before
    // the pump, or the new strip would be drawn from the old position.
    offset = 30;
    Region update;
    Rect updateRect;
    ASSERT_TRUE(ScrollWindowEx(h, 0, -30, nullptr, nullptr, &update, &updateRect, SW_INVALIDATE));
    EXPECT_EQ(updateRect, (Rect{0, 70, 200, 100}));
    desktop.PumpUntilIdle();
    EXPECT_EQ(paints, (std::vector<Rect>{Rect{0, 70, 200, 100}}));
    // Rows 0 to 69 were moved and 70 to 99 repainted, so a match over the full height shows that
    // the two join up. At y = 0 the expected colour is band 3.
    for (int y = 0; y < 100; y += 5) EXPECT_EQ(desktop.Pixel(h, Point{100, y}), BandAt(y, 30)) << y;

    // An invalid part inside the scrolled area moves along with it.
    paints.clear();
    Rect part{0, 40, 200, 50};
    InvalidateRect(h, &part, false);
    offset = 60;
    ScrollWindowEx(h, 0, -30, nullptr, nullptr, &update, nullptr, SW_INVALIDATE);
    // The invalid rows 40..50 move up by 30 to 10..20, and the scroll uncovers 70..100. The region
    // has to be read before the pump, because painting empties it.
    Region expected(Rect{0, 10, 200, 20});
    expected.Union(Rect{0, 70, 200, 100});
    Region pending;
    GetUpdateRgn(h, &pending);
    EXPECT_TRUE(pending == expected);
    desktop.PumpUntilIdle();
    for (int y = 0; y < 100; y += 5) EXPECT_EQ(desktop.Pixel(h, Point{100, y}), BandAt(y, 60)) << y;

    // Children inside the scrolled area move with it.
    HWnd c = child.MakeChild(h, Rect::FromSize(0, 50, 40, 20));
    ScrollWindowEx(h, 0, -30, nullptr, nullptr, nullptr, nullptr,
                   SW_INVALIDATE | SW_SCROLLCHILDREN);
    Rect cr;
    GetWindowRect(c, &cr);
    // GetWindowRect answers in screen coordinates, which equal client ones here because the
    // frameless popup sits at (0, 0). The child's top goes from 50 to 20.
    EXPECT_EQ(cr, Rect::FromSize(0, 20, 40, 20));
}

TEST_F(UiPaint, HiddenWindowsPaintNothingUntilShown) {
    Recorder top, child;
    std::vector<std::string> order;
    HWnd t = top.MakeTop(Rect::FromSize(0, 0, 200, 200), WS_POPUP | WS_VISIBLE);
    // Style 0 leaves out WS_VISIBLE, so the child starts hidden.
    HWnd c = child.MakeChild(t, Rect::FromSize(10, 10, 50, 50), 0);
    PaintsAs(child, "child", 0x00FF00, &order);
    desktop.PumpUntilIdle();
    InvalidateRect(c, nullptr, true);
    desktop.PumpUntilIdle();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(desktop.Pixel(t, Point{20, 20}), 0xFFFFFF);
    ShowWindow(c, SW_SHOW);
    desktop.PumpUntilIdle();
    // Exactly one entry: the invalidation made while hidden adds no second paint when the child is
    // shown.
    EXPECT_EQ(order, (std::vector<std::string>{"child"}));
    EXPECT_EQ(desktop.Pixel(t, Point{20, 20}), 0x00FF00);
    // Hidden again, the parent shows where it was.
    ShowWindow(c, SW_HIDE);
    desktop.PumpUntilIdle();
    EXPECT_EQ(desktop.Pixel(t, Point{20, 20}), 0xFFFFFF);
}

TEST_F(UiPaint, AHiDpiSurfaceHasMorePixelsForTheSameLogicalWindow) {
    // Set before the window is made, so that its surface is created at two pixels per logical
    // unit.
    SetDisplayScale(2);
    Recorder w;
    HWnd h = w.MakeTop(Rect::FromSize(0, 0, 100, 50), WS_POPUP | WS_VISIBLE);
    w.handler = [](const MessageArgs& a, LResult&) {
        if (a.message != WM_PAINT) return false;
        PaintStruct ps;
        if (cairo_t* cr = BeginPaint(a.hwnd, &ps)) {
            cairo_set_source_rgb(cr, 0, 0, 1);
            cairo_rectangle(cr, 50, 0, 50, 50);  // logical pixels
            cairo_fill(cr);
            EndPaint(a.hwnd, &ps);
        }
        return true;
    };
    desktop.PumpUntilIdle();
    cairo_surface_t* s = GetWindowSurface(h);
    ASSERT_TRUE(s);
    EXPECT_EQ(cairo_image_surface_get_width(s), 200);
    EXPECT_EQ(cairo_image_surface_get_height(s), 100);
    // Pixel takes logical coordinates as well, so the edge of the blue half lies between 49 and 50
    // although the surface is 200 pixels wide.
    EXPECT_EQ(desktop.Pixel(h, Point{49, 10}), 0xFFFFFF);
    EXPECT_EQ(desktop.Pixel(h, Point{50, 10}), 0x0000FF);
    Rect client;
    GetClientRect(h, &client);
    EXPECT_EQ(client, Rect::FromSize(0, 0, 100, 50));
}

}  // namespace ui_paint_test
