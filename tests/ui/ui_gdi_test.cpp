// Device contexts: exact raster operations (drawn twice they give back every byte, at scale 1
// and 2 and on the screen device context across two windows), the pixel rules of fills, lines,
// rectangles and edges, the mask algorithm of a transparent blit against TransparentBlt, DrawText
// (wrapping, prefixes, alignment), the UI fonts and their dialog base units, the drawing objects'
// lifetimes, image lists, and report drawing through screen graphics over a child's device
// context.
#include <gtest/gtest.h>

#include <cairo.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/fontfiles.h"
#include "core/fonts.h"
#include "render/bridge/environment.h"
#include "render/graphics/cairographics.h"
#include "ui/core/metrics.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/imagelist.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/screengraphics.h"
#include "ui/gdi/text.h"
#include "ui/gdi/uifonts.h"
#include "support/referencepage.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_gdi_test {

using namespace uitest;

// The default GUI font is chosen once per process, by the interface language of its first use.
// The suite's tests expect the English one whatever order they run in: it is chosen before any
// test switches the language.
class EnglishGuiFontFirst : public ::testing::Environment {
public:
    // The filled LOGFONT is thrown away: what counts is that this first call fixes the process's
    // default GUI font while the English interface language is still in use.
    void SetUp() override {
        marvane::LOGFONTW lf;
        GetDefaultGuiLogFont(&lf);
    }
};
// Registration happens while static objects are initialized, so googletest knows the environment
// before it runs the first test. It takes ownership of the object, so nothing here may delete it
// through this pointer.
const ::testing::Environment* const kEnglishGuiFontFirst =
    ::testing::AddGlobalTestEnvironment(new EnglishGuiFontFirst);

// A popup window whose WM_PAINT hands a device context to a function.
class Canvas : public Recorder {
public:
    // May be left empty: WM_PAINT is then still answered, with nothing drawn. The device context
    // passed in is good until the function returns, because EndPaint follows directly.
    std::function<void(HDc, const Rect&)> paint;

    // The handler is installed before the window is made, so messages that arrive during creation
    // already reach it. A test that wants painted content sets `paint` before it pumps messages.
    HWnd Open(Rect r) {
        Install();
        return MakeTop(r, WS_POPUP | WS_VISIBLE);
    }
    HWnd OpenChild(HWnd parent, Rect r) {
        Install();
        return MakeChild(parent, r);
    }

private:
    void Install() {
        // The lambda holds `this`, so the Canvas must stay at its address for as long as its
        // window can receive messages. It returns true for the two messages it answers and false
        // for the rest.
        handler = [this](const MessageArgs& a, LResult& result) {
            // Answering 1 says the background is dealt with, so no default erase mixes its colour
            // into the surface. What a test reads back then comes from its own drawing.
            if (a.message == WM_ERASEBKGND) {
                result = 1;
                return true;
            }
            if (a.message != WM_PAINT) return false;
            PaintDc ps;
            // BeginPaint and EndPaint must stay paired even when `paint` is empty: they are what
            // marks the update region as painted. A window left invalid would be asked to paint
            // again, and pumping until idle relies on that coming to an end.
            if (HDc dc = BeginPaint(a.hwnd, &ps)) {
                Rect client;
                GetClientRect(a.hwnd, &client);
                if (paint) paint(dc, client);
                EndPaint(a.hwnd, &ps);
            }
            result = 0;
            return true;
        };
    }
};

// A copy of every byte of a window's surface.
std::vector<uint8_t> SurfaceBytes(HWnd hwnd) {
    cairo_surface_t* s = GetWindowSurface(hwnd);
    // A window without a surface gives an empty vector, and two empty vectors compare equal.
    if (!s) return {};
    // Cairo may hold drawing back; the flush completes it before the pixel memory is read
    // directly.
    cairo_surface_flush(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    // The stride is the length of a row in bytes, padding included, so the copy covers the whole
    // buffer whatever the width or display scale. Comparing two copies therefore also compares the
    // bits that are not colour.
    const size_t n = static_cast<size_t>(cairo_image_surface_get_stride(s)) *
                     static_cast<size_t>(cairo_image_surface_get_height(s));
    return std::vector<uint8_t>(data, data + n);
}

HFont GuiFont() {
    return HFont{GetStockObject(DEFAULT_GUI_FONT)};
}

// A background with fine detail: a gradient, text in two scripts, a filled shape.
void DrawBackground(HDc dc, const Rect& r) {
    // Vertex colour channels are 16 bits wide, so 0xF000 stands for 0xF0 in an 8-bit channel. The
    // two vertices are opposite corners, and the horizontal mode blends from the left one's colour
    // to the right one's, which gives neighbouring columns different values for the raster
    // operations to work on.
    const TriVertex v[2] = {{r.left, r.top, 0xF000, 0x8000, 0x2000, 0},
                            {r.right, r.bottom, 0x2000, 0x9000, 0xE000, 0}};
    const GradientRect g{0, 1};
    GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H);
    SelectObject(dc, GuiFont());
    SetBkMode(dc, TRANSPARENT);
    Rect text = r;
    DrawText(dc, u"Background text 背景文字 over a gradient, twice over", &text, DT_WORDBREAK);
    HBrush brush = CreateSolidBrush(MakeColorRef(30, 200, 90));
    HBrush old = SelectObject(dc, brush);
    Ellipse(dc, r.left + 20, r.top + 30, r.left + 70, r.top + 70);
    // The brush leaves the device context before it is deleted; a selected object would live on
    // until it is deselected.
    SelectObject(dc, old);
    DeleteObject(brush);
}

// One raster operation drawn on a device context (logical coordinates).
struct RasterOp {
    const char* name;
    std::function<void(HDc)> draw;
};

// Builds the list of operations that must undo themselves when drawn a second time. Each draw
// function sets up its own pen, brush and mode, and those that select an object put the old one
// back, so the order of the entries does not matter.
std::vector<RasterOp> RasterTable() {
    // Wraps a drawing function in the state a NOT-XOR outline needs. The result is not(pen xor
    // destination), which is its own inverse: with a black pen a channel of 0x8C becomes 0x73 and
    // then 0x8C again. The null brush keeps Rectangle from filling its inside under the same mode.
    // The state is put back in reverse order.
    auto withPen = [](HPen pen, std::function<void(HDc)> f) {
        return [pen, f](HDc dc) {
            HPen old = SelectObject(dc, pen);
            HBrush oldBrush = SelectObject(dc, HBrush{GetStockObject(NULL_BRUSH)});
            const int oldRop = SetROP2(dc, R2_NOTXORPEN);
            f(dc);
            SetROP2(dc, oldRop);
            SelectObject(dc, oldBrush);
            SelectObject(dc, old);
        };
    };
    const LogBrush black{BS_SOLID, 0};
    // The pens are static because the table is built anew for each check: they are made once and
    // kept for the whole process, and the lambdas copy just the handles. The brush in the
    // PATINVERT entry is made and deleted on each draw instead.
    static const HPen geometric4 =
        ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER, 4, black);
    static const HPen red1 = CreatePen(PS_SOLID, 1, MakeColorRef(255, 0, 0));
    // A pen that is neither black nor white changes some bits of a channel and keeps others: with
    // 0x40, a channel of 0x90 becomes 0x2F, and the second pass turns 0x2F back into 0x90.
    static const HPen guide2 = ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER, 2,
                                            LogBrush{BS_SOLID, 0x404040});
    static const HPen dotted = CreatePen(PS_DOT, 1, 0);
    return {
        {"a 4-pixel geometric NOT-XOR line, vertical and slanted",
         withPen(geometric4,
                 [](HDc dc) {
                     // The slanted line crosses the vertical one near y = 25. Pixels hit by both
                     // are inverted twice within one pass, so they look untouched after it, and
                     // the second pass must still leave them as they were.
                     MoveToEx(dc, 40, 5, nullptr);
                     LineTo(dc, 40, 90);
                     MoveToEx(dc, 10, 10, nullptr);
                     LineTo(dc, 150, 83);
                 })},
        {"1-pixel red NOT-XOR marks", withPen(red1,
                                              [](HDc dc) {
                                                  for (int x : {12, 57, 101}) {
                                                      MoveToEx(dc, x, 6, nullptr);
                                                      LineTo(dc, x, 18);
                                                  }
                                                  MoveToEx(dc, 3, 70, nullptr);
                                                  LineTo(dc, 170, 33);
                                              })},
        {"a NOT-XOR rectangle outline",
         withPen(red1, [](HDc dc) { Rectangle(dc, 15, 12, 120, 77); })},
        {"a closed 5-point polyline of a 2-pixel pen",
         withPen(guide2,
                 [](HDc dc) {
                     // Polyline does not close a figure by itself, so the last point repeats the
                     // first. The shared corner is where a pixel could be drawn twice.
                     const Point p[5] = {{20, 15}, {130, 15}, {130, 80}, {20, 80}, {20, 15}};
                     Polyline(dc, p, 5);
                 })},
        {"a slanted dotted polyline",
         withPen(dotted,
                 [](HDc dc) {
                     const Point p[4] = {{5, 5}, {90, 40}, {60, 85}, {160, 20}};
                     Polyline(dc, p, 4);
                 })},
        {"a focus rectangle",
         [](HDc dc) {
             // No pen or mode is set here: the focus rectangle inverts by itself, so a second call
             // with the same rectangle removes it.
             DrawFocusRect(dc, Rect{8, 9, 133, 71});
         }},
        {"PATINVERT with a brush",
         [](HDc dc) {
             HBrush b = CreateSolidBrush(MakeColorRef(90, 160, 250));
             HBrush old = SelectObject(dc, b);
             // PATINVERT xors the brush into the destination. The brush's red is 90, or 0x5A: a
             // red channel of 0x30 becomes 0x6A, and 0x6A xor 0x5A is 0x30 again.
             PatBlt(dc, 30, 20, 70, 50, PATINVERT);
             SelectObject(dc, old);
             DeleteObject(b);
         }},
        {"DSTINVERT", [](HDc dc) { PatBlt(dc, 100, 40, 60, 40, DSTINVERT); }},
        {"inverted strips",
         [](HDc dc) {
             // The strips cross at x 70 to 72 and y 30 to 33. That block is inverted twice in one
             // pass and so shows no change, while the rest of both strips does.
             InvertRect(dc, Rect{0, 30, 170, 34});
             InvertRect(dc, Rect{70, 0, 73, 95});
         }},
    };
}

// Draws each operation twice through a device context of `hwnd` (null: the screen's) and checks
// the windows' surfaces: changed after once, byte-identical after twice.
void CheckRasterTable(const std::vector<HWnd>& windows, HWnd target, Point at) {
    for (const RasterOp& op : RasterTable()) {
        SCOPED_TRACE(op.name);
        // The snapshot is taken anew for each operation, so one that fails to undo itself is
        // reported under its own name and does not make the following ones fail too.
        std::vector<std::vector<uint8_t>> before;
        for (HWnd w : windows) before.push_back(SurfaceBytes(w));
        for (int pass = 0; pass < 2; ++pass) {
            // A fresh device context for each pass means the second drawing starts from default
            // state plus the origin below, just as the first did. It is released before the
            // surfaces are read.
            HDc dc = GetDC(target);
            ASSERT_TRUE(dc);
            // The operations use small logical coordinates, and the viewport origin moves them to
            // where they should land. With an origin of (110, 110) on the screen, a point at (40,
            // 90) falls on screen pixel (150, 200).
            SetViewportOrgEx(dc, at.x, at.y, nullptr);
            op.draw(dc);
            ASSERT_TRUE(ReleaseDC(target, dc));
            // After the first pass a change in one of the windows is enough, since an operation
            // need not reach both. After the second pass each window is checked on its own and
            // must match its snapshot.
            bool changed = false;
            for (size_t i = 0; i < windows.size(); ++i) {
                const bool same = SurfaceBytes(windows[i]) == before[i];
                if (pass == 1) {
                    EXPECT_TRUE(same) << "window " << i << " after drawing twice";
                }
                changed = changed || !same;
            }
            if (pass == 0) {
                EXPECT_TRUE(changed) << "drawing once changes nothing";
            }
        }
    }
}

class UiGdi : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so each one starts with its own desktop. The
    // locals of a test body, canvases included, are destroyed before it.
    TestDesktop desktop;
};

TEST_F(UiGdi, RasterOperationsDrawnTwiceGiveBackEveryByteAtScaleOneAndTwo) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // The scale is set before the window is opened, so creation, painting and checking all run
        // under the same one. The coordinates in the table are logical and stay the same at both
        // scales.
        SetDisplayScale(scale);
        Canvas canvas;
        canvas.paint = [](HDc dc, const Rect& r) { DrawBackground(dc, r); };
        HWnd w = canvas.Open(Rect::FromSize(10, 10, 180, 100));
        // The background must be painted before the first snapshot; a paint that came later would
        // overwrite the drawing under test.
        desktop.PumpUntilIdle();
        CheckRasterTable({w}, w, Point{});
        // The window goes before the canvas leaves scope, because the canvas's message handler
        // points back to it.
        DestroyWindow(w);
    }
}

TEST_F(UiGdi, RasterOperationsOnTheScreenDeviceContextCrossTwoWindowsAndUndoOnBoth) {
    Canvas left, right;
    left.paint = right.paint = [](HDc dc, const Rect& r) { DrawBackground(dc, r); };
    // The right window overlaps the left one: what it covers of the left is not drawn on.
    HWnd a = left.Open(Rect::FromSize(100, 100, 120, 110));
    // On the screen the left window covers x 100 to 219 and y 100 to 209, the right one x 190 to
    // 309 and y 120 to 229. They share x 190 to 219 and y 120 to 209, where the window opened last
    // is on top.
    HWnd b = right.Open(Rect::FromSize(190, 120, 120, 110));
    desktop.PumpUntilIdle();
    const std::vector<uint8_t> coveredBefore = SurfaceBytes(a);
    // The null target selects the screen's device context. From origin (110, 110), shapes up to
    // 170 wide reach x = 280, which is past the left window's edge and well into the right one.
    CheckRasterTable({a, b}, HWnd{}, Point{110, 110});

    // A line drawn once across both lands on each, in its own coordinates.
    HDc screen = GetDC(HWnd{});
    HPen pen = CreatePen(PS_SOLID, 1, 0);
    SelectObject(screen, pen);
    MoveToEx(screen, 105, 150, nullptr);
    LineTo(screen, 300, 150);
    EXPECT_EQ(GetPixel(screen, 150, 150), 0u);
    // The pen is still selected at this point. Releasing the context first lets go of it, so the
    // DeleteObject that follows can really free it.
    ReleaseDC(HWnd{}, screen);
    DeleteObject(pen);
    EXPECT_EQ(desktop.Pixel(a, Point{45, 50}), 0) << "the left window at screen 145,150";
    EXPECT_EQ(desktop.Pixel(b, Point{100, 30}), 0) << "the right window at screen 290,150";
    // Under the right window the left one keeps its pixels.
    cairo_surface_t* s = GetWindowSurface(a);
    // Row 50 of the left window is screen row 150, where the line runs, and column 100 is screen x
    // 200, inside the overlap. Indexing by client coordinates works because one logical pixel is
    // one 4-byte surface pixel at scale 1. The mask drops the top byte, which is not colour.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                            50 * cairo_image_surface_get_stride(s));
    const uint32_t* was = reinterpret_cast<const uint32_t*>(coveredBefore.data() +
                                                            50 * cairo_image_surface_get_stride(s));
    EXPECT_EQ(row[100] & 0xFFFFFF, was[100] & 0xFFFFFF)
        << "screen 200,150 belongs to the right window";
}

TEST_F(UiGdi, FillsLinesRectanglesAndEdgesKeepThePixelRules) {
    Canvas canvas;
    HWnd w = canvas.Open(Rect::FromSize(0, 0, 200, 120));
    desktop.PumpUntilIdle();
    HDc dc = GetDC(w);
    // The white ground makes each later mark readable: a spot that is still white was not drawn
    // on. The shapes stand apart so that none disturbs another's pixels.
    FillRect(dc, Rect{0, 0, 200, 120}, HBrush{GetStockObject(WHITE_BRUSH)});
    // The right and bottom edges are exclusive, so this fills x 2 to 5 and y 2 to 4. The spots at
    // (5, 4), (6, 2) and (2, 5) check both sides of that limit.
    FillRect(dc, Rect{2, 2, 6, 5}, HBrush{GetStockObject(BLACK_BRUSH)});
    SelectObject(dc, HPen{GetStockObject(BLACK_PEN)});
    MoveToEx(dc, 10, 10, nullptr);
    // LineTo leaves out its end point: from x = 10 to 15 the pixels 10 to 14 are drawn. That is
    // what lets joined NOT-XOR segments meet without inverting the shared pixel twice.
    LineTo(dc, 15, 10);
    MoveToEx(dc, 20, 10, nullptr);
    LineTo(dc, 20, 14);
    MoveToEx(dc, 30, 10, nullptr);
    LineTo(dc, 33, 13);
    HBrush grey = CreateSolidBrush(0x808080);
    SelectObject(dc, grey);
    Rectangle(dc, 40, 10, 45, 14);
    SelectObject(dc, HPen{GetStockObject(NULL_PEN)});
    // Without a pen the filled area is x 50 to 53 and y 10 to 12, one column and one row less than
    // the same call covers with a border.
    Rectangle(dc, 50, 10, 55, 14);
    Rect raised{60, 10, 70, 20};
    // BF_ADJUST moves the rectangle in by the two lines of a raised edge, so (60, 10, 70, 20)
    // becomes (62, 12, 68, 18). The changed rectangle is checked after the pixels.
    DrawEdge(dc, &raised, EDGE_RAISED, BF_RECT | BF_ADJUST);
    Rect sunken{80, 10, 90, 20};
    DrawEdge(dc, &sunken, EDGE_SUNKEN, BF_RECT);
    Rect top{100, 10, 110, 20};
    DrawEdge(dc, &top, BDR_SUNKENOUTER, BF_TOP);
    // SM_CXFOCUSBORDER is 1 here.
    DrawFocusRect(dc, Rect{120, 10, 126, 14});
    // A closed polyline under NOT-XOR touches each corner once: all of them inverted.
    SelectObject(dc, HPen{GetStockObject(BLACK_PEN)});
    // On white, a black NOT-XOR pen gives black, and a second hit gives white again. A corner
    // drawn twice would therefore show up as a white spot at one of the coordinates below.
    SetROP2(dc, R2_NOTXORPEN);
    const Point closed[5] = {{140, 10}, {150, 10}, {150, 16}, {140, 16}, {140, 10}};
    Polyline(dc, closed, 5);
    SetROP2(dc, R2_COPYPEN);

    const ColorRef black = 0, white = 0xFFFFFF;
    // One pixel to read back, the colour it must have, and the words printed if it differs. The
    // colours are ColorRef values, with red in the low byte.
    struct Spot {
        int x, y;
        ColorRef colour;
        const char* what;
    };
    const Spot spots[] = {
        {2, 2, black, "FillRect's top-left pixel"},
        {5, 4, black, "its last pixel inside"},
        {6, 2, white, "right edge outside"},
        {2, 5, white, "bottom edge outside"},
        {10, 10, black, "a line's first point"},
        {14, 10, black, "its last pixel before the end"},
        {15, 10, white, "its end point is left out"},
        {20, 13, black, "a vertical line down to the pixel before its end"},
        {20, 14, white, "the vertical line's end"},
        {32, 12, black, "a diagonal's last pixel"},
        {33, 13, white, "the diagonal's end"},
        {40, 10, black, "Rectangle's top-left border"},
        {44, 13, black, "its bottom-right border inside the rectangle"},
        {45, 13, white, "right of it"},
        {42, 11, 0x808080, "its inside in the brush"},
        {53, 12, 0x808080, "without a pen the fill stops one pixel short: last inside"},
        {54, 12, white, "right column left out"},
        {52, 13, white, "bottom row left out"},
        {60, 10, GetSysColor(COLOR_3DLIGHT), "a raised edge's outer top-left"},
        {61, 11, GetSysColor(COLOR_BTNHIGHLIGHT), "its inner top-left"},
        {69, 10, GetSysColor(COLOR_3DDKSHADOW), "the top-right corner belongs to the dark side"},
        {60, 19, GetSysColor(COLOR_3DDKSHADOW), "the bottom-left corner too"},
        {68, 18, GetSysColor(COLOR_BTNSHADOW), "its inner bottom-right"},
        {80, 10, GetSysColor(COLOR_BTNSHADOW), "a sunken edge's outer top-left"},
        {81, 11, GetSysColor(COLOR_3DDKSHADOW), "its inner top-left"},
        {89, 19, GetSysColor(COLOR_BTNHIGHLIGHT), "its outer bottom-right"},
        {88, 18, GetSysColor(COLOR_3DLIGHT), "its inner bottom-right"},
        {100, 10, GetSysColor(COLOR_BTNSHADOW), "BF_TOP draws the top"},
        {100, 11, white, "and nothing else"},
        {120, 10, black, "focus frame: even pixels inverted"},
        {121, 10, white, "odd ones left"},
        {120, 12, black, "the left side where x + y is even"},
        {120, 11, white, "and odd"},
        {122, 12, white, "the inside stays"},
        {140, 10, black, "the polyline's first and last point, once"},
        {150, 10, black, "its corners"},
        {150, 16, black, ""},
        {140, 16, black, ""},
        {145, 13, white, "its inside"},
    };
    for (const Spot& s : spots) EXPECT_EQ(GetPixel(dc, s.x, s.y), s.colour) << s.what;
    EXPECT_EQ(raised, (Rect{62, 12, 68, 18})) << "BF_ADJUST takes both lines off";
    ReleaseDC(w, dc);
    DeleteObject(grey);
}

// The transparent blit of a bitmap by masks, as the window toolkit's helper does it: a work copy,
// a monochrome mask of the transparent colour, the copy blacked out where transparent, then mask
// with SRCAND and copy with SRCPAINT.
void MaskBlit(HDc dest, int32_t x, int32_t y, int32_t w, int32_t h, HDc source, int32_t sx,
              int32_t sy, ColorRef transparent) {
    // The work bitmap keeps the caller's source untouched: blacking out the transparent pixels
    // happens in this copy.
    HBitmap work = CreateCompatibleBitmap(dest, w, h);
    HDc workDc = CreateCompatibleDC(dest);
    HBitmap oldWork = SelectObject(workDc, work);
    BitBlt(workDc, 0, 0, w, h, source, sx, sy, SRCCOPY);
    HBitmap mask = CreateBitmap(w, h, 1, 1, nullptr);
    HDc maskDc = CreateCompatibleDC(dest);
    HBitmap oldMask = SelectObject(maskDc, mask);
    // When a colour bitmap is copied to a monochrome one, pixels equal to the source context's
    // background colour become 1 and the others 0. Setting that background to the transparent
    // colour is what turns a plain copy into the mask.
    SetBkColor(workDc, transparent);
    BitBlt(maskDc, 0, 0, w, h, workDc, 0, 0, SRCCOPY);
    // Going from monochrome to colour, 1 bits take the destination's background colour and 0 bits
    // its text colour. With black and white set this way round, the AND below turns transparent
    // pixels to 0 and leaves the others alone, so 0x808080 stays 0x808080.
    SetBkColor(workDc, 0);
    SetTextColor(workDc, 0xFFFFFF);
    BitBlt(workDc, 0, 0, w, h, maskDc, 0, 0, SRCAND);
    // Here the colours are the other way round: transparent pixels become white and opaque ones
    // black. The AND then keeps the destination where the source is transparent and clears it to 0
    // where a shape will go.
    const ColorRef oldBk = SetBkColor(dest, 0xFFFFFF);
    const ColorRef oldText = SetTextColor(dest, 0);
    StretchBlt(dest, x, y, w, h, maskDc, 0, 0, w, h, SRCAND);
    // The OR joins two halves that do not overlap: a transparent pixel is destination or 0, an
    // opaque one is 0 or source. It depends on both earlier ANDs; leaving one out would mix the
    // two colours.
    StretchBlt(dest, x, y, w, h, workDc, 0, 0, w, h, SRCPAINT);
    // The destination context belongs to the caller, so its two colours are put back. The memory
    // contexts are deleted here and need no such care, apart from letting go of the bitmaps first.
    SetBkColor(dest, oldBk);
    SetTextColor(dest, oldText);
    SelectObject(maskDc, oldMask);
    SelectObject(workDc, oldWork);
    DeleteDC(maskDc);
    DeleteDC(workDc);
    DeleteObject(mask);
    DeleteObject(work);
}

TEST_F(UiGdi, TheMaskAlgorithmOfATransparentBlitEqualsTransparentBlt) {
    const ColorRef magenta = MakeColorRef(255, 0, 255);
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        SetDisplayScale(scale);
        Canvas a, b;
        a.paint = b.paint = [](HDc dc, const Rect& r) { DrawBackground(dc, r); };
        HWnd wa = a.Open(Rect::FromSize(0, 0, 120, 90));
        HWnd wb = b.Open(Rect::FromSize(200, 0, 120, 90));
        desktop.PumpUntilIdle();
        // Both windows must start out identical, or the comparison at the end would measure the
        // backgrounds and not the two blits.
        ASSERT_EQ(SurfaceBytes(wa), SurfaceBytes(wb));
        HDc da = GetDC(wa), db = GetDC(wb);
        // The source: shapes and text on the transparent colour.
        HDc src = CreateCompatibleDC(da);
        HBitmap bits = CreateCompatibleBitmap(da, 64, 48);
        HBitmap old = SelectObject(src, bits);
        HBrush key = CreateSolidBrush(magenta);
        FillRect(src, Rect{0, 0, 64, 48}, key);
        SelectObject(src, HBrush{GetStockObject(GRAY_BRUSH)});
        Ellipse(src, 4, 4, 40, 40);
        SelectObject(src, GuiFont());
        // Transparent background mode keeps the text from painting its cell in the background
        // colour, which would cover key-coloured pixels around the glyphs.
        SetBkMode(src, TRANSPARENT);
        SetTextColor(src, MakeColorRef(0, 0, 160));
        TextOut(src, 20, 28, u"Ab字");
        // Destination pixel (30, 20) receives source pixel (0, 0), which lies outside the ellipse
        // and has the key colour. Pixel (52, 40) receives source (22, 20), inside the ellipse and
        // above the text.
        const ColorRef under = GetPixel(da, 30, 20);
        TransparentBlt(da, 30, 20, 64, 48, src, 0, 0, 64, 48, magenta);
        MaskBlit(db, 30, 20, 64, 48, src, 0, 0, magenta);
        EXPECT_EQ(GetPixel(da, 30, 20), under) << "the key colour is left out";
        EXPECT_EQ(GetPixel(da, 52, 40), 0x808080u) << "the ellipse is blitted";
        // Both contexts are released before the surfaces are compared, so the drawing is finished
        // by then.
        ReleaseDC(wa, da);
        ReleaseDC(wb, db);
        EXPECT_EQ(SurfaceBytes(wa), SurfaceBytes(wb)) << "pixel for pixel";
        SelectObject(src, old);
        DeleteDC(src);
        DeleteObject(bits);
        DeleteObject(key);
        DestroyWindow(wa);
        DestroyWindow(wb);
    }
}

// How many pixels of a client rectangle are not the colour.
int64_t Ink(TestDesktop& d, HWnd w, const Rect& r, uint32_t rgb = 0xFFFFFF) {
    return d.PixelsNotOfColour(w, r, rgb);
}

TEST_F(UiGdi, DrawTextWrapsMeasuresAndTakesPrefixes) {
    Canvas canvas;
    HWnd w = canvas.Open(Rect::FromSize(0, 0, 400, 200));
    desktop.PumpUntilIdle();
    HDc dc = GetDC(w);
    SelectObject(dc, GuiFont());
    TextMetric tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    // DT_CALCRECT measures without drawing. The rectangle starts at (0, 0), so its bottom is the
    // text height and its right side the text width, or the given width when the text wraps. The
    // height check runs on each use, including the uses inside other expectations.
    auto calc = [&](std::u16string_view text, int32_t width, uint32_t flags) {
        Rect r{0, 0, width, 0};
        const int h = DrawText(dc, text, &r, flags | DT_CALCRECT);
        EXPECT_EQ(h, r.bottom) << "the height returned is the rectangle's";
        return r;
    };
    const std::u16string_view sentence =
        u"The quick brown fox jumps over the lazy dog again and again";
    struct Case {
        std::u16string_view text;
        int32_t width;
        uint32_t flags;
        // A count of 0 means the exact number of lines is left open, as it depends on the font;
        // the text must then merely be more than two lines high.
        int lines;
        const char* what;
    };
    const Case cases[] = {
        {sentence, 2000, DT_WORDBREAK, 1, "a wide rectangle keeps one line"},
        {sentence, 2000, 0, 1, "without wrapping one line"},
        {u"one\ntwo\r\nthree", 2000, 0, 3, "line ends break lines"},
        {u"one\ntwo", 2000, DT_SINGLELINE, 1, "unless on a single line"},
        {u"报表设计器报表设计器报表设计器", 60, DT_WORDBREAK, 0,
         "CJK text breaks between characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rect r = calc(c.text, c.width, c.flags);
        if (c.lines > 0) {
            EXPECT_EQ(r.bottom, c.lines * tm.height);
        } else {
            EXPECT_GT(r.bottom, 2 * tm.height);
        }
        EXPECT_EQ(r.bottom % tm.height, 0) << "lines x line height";
    }
    // Wrapping at a width: each line fits it, and there are as many as the words need.
    const Rect one = calc(sentence, 2000, 0);
    const Rect wrapped = calc(sentence, 90, DT_WORDBREAK);
    // The bounds come from the one-line width divided by 90 and rounded up. For a sentence 300
    // wide, (300 + 89) / 90 gives at least 4 lines and, with space lost at word breaks, at most 9.
    const int lines = wrapped.bottom / tm.height;
    EXPECT_GE(lines, (one.right + 89) / 90) << "not fewer lines than the width needs";
    EXPECT_LE(lines, 2 * ((one.right + 89) / 90) + 1);
    EXPECT_EQ(wrapped.right, 90) << "the width given stays";

    // Prefixes: "&&" is one "&", "&W" is W (underlined), DT_NOPREFIX keeps "&".
    EXPECT_EQ(calc(u"A&&B", 2000, DT_SINGLELINE).right,
              calc(u"A&B", 2000, DT_SINGLELINE | DT_NOPREFIX).right);
    EXPECT_EQ(calc(u"&Wide", 2000, DT_SINGLELINE).right, calc(u"Wide", 2000, DT_SINGLELINE).right);
    EXPECT_GT(calc(u"&Wide", 2000, DT_SINGLELINE | DT_NOPREFIX).right,
              calc(u"Wide", 2000, DT_SINGLELINE).right);
    // A UI text is plain text: what looks like the text engine's colour markup shows as it is.
    EXPECT_GT(calc(u"[_color#=rgb(255,0,0)]A", 2000, DT_SINGLELINE).right,
              5 * calc(u"A", 2000, DT_SINGLELINE).right);

    // The underline: ink under W's bottom with the prefix, none without it (W has no descender).
    FillRect(dc, Rect{0, 0, 400, 200}, HBrush{GetStockObject(WHITE_BRUSH)});
    SetBkMode(dc, TRANSPARENT);
    // The two rectangles lie 200 pixels apart at the same height, so the area looked at under the
    // first word is found under the second by an offset of (200, 0).
    Rect first{10, 10, 200, 30}, second{210, 10, 400, 30};
    DrawText(dc, u"&Wide", &first, DT_SINGLELINE);
    DrawText(dc, u"Wide", &second, DT_SINGLELINE);
    ReleaseDC(w, dc);
    // The strip begins one row further down than 10 + ascent, clear of the letter's feet, and ends
    // with the line height. Its 20 columns cover the start of the word, where the underlined W
    // stands.
    const Rect under{10, 10 + tm.ascent + 1, 30, 10 + tm.height};
    EXPECT_GT(Ink(desktop, w, under), 0) << "\"&W\" underlines W";
    EXPECT_EQ(Ink(desktop, w, under.Offset(200, 0)), 0) << "plain W has nothing under it";
    EXPECT_GT(Ink(desktop, w, Rect{10, 10, 30, 10 + tm.ascent}), 0);
}

TEST_F(UiGdi, DrawTextAlignsInItsRectangle) {
    Canvas canvas;
    HWnd w = canvas.Open(Rect::FromSize(0, 0, 300, 100));
    desktop.PumpUntilIdle();
    // Each case names an area that must hold some ink and one that must hold none. Together they
    // pin the alignment down without depending on exact glyph positions.
    struct Case {
        uint32_t flags;
        Rect inked;  // where the ink must be
        Rect clean;  // where it must not be
        const char* what;
    };
    const Case cases[] = {
        {DT_SINGLELINE, {0, 0, 60, 20}, {200, 0, 300, 100}, "left and top"},
        {DT_SINGLELINE | DT_RIGHT, {240, 0, 300, 20}, {0, 0, 150, 100}, "right"},
        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, {120, 40, 180, 60}, {0, 0, 300, 30}, "centred"},
        {DT_SINGLELINE | DT_BOTTOM, {0, 80, 60, 100}, {0, 0, 300, 70}, "bottom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The context is taken and released inside the loop, so each case starts from default
        // state and its drawing is finished before the ink is counted.
        HDc dc = GetDC(w);
        FillRect(dc, Rect{0, 0, 300, 100}, HBrush{GetStockObject(WHITE_BRUSH)});
        SelectObject(dc, GuiFont());
        Rect r{0, 0, 300, 100};
        DrawText(dc, u"Aligned", &r, c.flags);
        ReleaseDC(w, dc);
        EXPECT_GT(Ink(desktop, w, c.inked), 0);
        EXPECT_EQ(Ink(desktop, w, c.clean), 0);
    }
    // Clipped to its rectangle unless DT_NOCLIP; an ellipsis when it does not fit.
    HDc dc = GetDC(w);
    FillRect(dc, Rect{0, 0, 300, 100}, HBrush{GetStockObject(WHITE_BRUSH)});
    SelectObject(dc, GuiFont());
    Rect narrow{0, 0, 20, 20};
    DrawText(dc, u"Clipped text", &narrow, DT_SINGLELINE);
    // The three texts are kept apart so that overflow from one cannot count for another: the
    // clipped one at the top left, the unclipped one 50 rows lower, the shortened one from x =
    // 150.
    Rect open{0, 50, 20, 70};
    DrawText(dc, u"Unclipped text", &open, DT_SINGLELINE | DT_NOCLIP);
    Rect cut{150, 0, 200, 20};
    DrawText(dc, u"Ellipsis text that is long", &cut, DT_SINGLELINE | DT_END_ELLIPSIS);
    ReleaseDC(w, dc);
    EXPECT_EQ(Ink(desktop, w, Rect{20, 0, 100, 20}), 0);
    EXPECT_GT(Ink(desktop, w, Rect{20, 50, 100, 70}), 0);
    EXPECT_GT(Ink(desktop, w, Rect{185, 0, 200, 20}), 0) << "the dots end the cut line";
}

// The families fontconfig lists as installed.
std::string InstalledFamilies() {
    std::string out;
    // If the command cannot be started the result stays empty, which the calling test treats as a
    // failure. The output is kept as one string and searched for a name, not split into families.
    if (FILE* p = popen("fc-list : family", "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string Utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

TEST_F(UiGdi, UiFacesResolveToInstalledFamiliesAndDrawLatinAndChinese) {
    const std::string installed = InstalledFamilies();
    ASSERT_FALSE(installed.empty()) << "fc-list gives the installed families";
    struct Face {
        const char16_t* name;
        double points;
        // A null pointer leaves the choice open: the face must then just resolve to some installed
        // family.
        const char* family;  // the family it must be
    };
    const Face faces[] = {
        {u"MS Shell Dlg", 8, "Liberation Sans"},
        {u"MS Shell Dlg", 9, "Liberation Sans"},
        {u"MS Shell Dlg", 10, "Liberation Sans"},
        {u"MS Shell Dlg 2", 8, "Liberation Sans"},
        {u"Microsoft Sans Serif", 8, "Liberation Sans"},
        {u"Microsoft Sans Serif", 9, "Liberation Sans"},
        {u"Tahoma", 8, "Liberation Sans"},
        {u"Arial", 9, "Liberation Sans"},
        {u"宋体", 9, nullptr},
        {u"SimSun", 9, nullptr},
        {u"新宋体", 9, nullptr},
        {u"Courier New", 10, "Liberation Mono"},
        {u"DejaVu Serif", 10, "DejaVu Serif"},
    };
    Canvas canvas;
    HWnd w = canvas.Open(Rect::FromSize(0, 0, 300, 40));
    desktop.PumpUntilIdle();
    for (const Face& f : faces) {
        SCOPED_TRACE(Utf8(f.name) + " " + std::to_string(f.points));
        const std::string family = Utf8(ResolveUiFaceName(f.name));
        ASSERT_FALSE(family.empty());
        if (f.family) {
            EXPECT_EQ(family, f.family);
        }
        EXPECT_NE(installed.find(family), std::string::npos) << family << " is installed";
        marvane::LOGFONTW lf;
        MakeLogFont(f.name, f.points, false, &lf);
        HFont font = CreateFontIndirect(lf);
        ASSERT_TRUE(font);
        marvane::LOGFONTW back;
        ASSERT_TRUE(GetObject(font, &back));
        // The comparison covers the whole structure, so the characters after the end of the face
        // name must come back unchanged as well.
        EXPECT_EQ(std::memcmp(&lf, &back, sizeof lf), 0) << "the LOGFONT comes back as given";
        HDc dc = GetDC(w);
        HFont old = SelectObject(dc, font);
        TextMetric tm;
        GetTextMetrics(dc, &tm);
        // A negative lfHeight asks for an em height, without the internal leading. At 96 dpi, 9
        // points are 9 * 96 / 72 = 12 pixels, so lfHeight is -12 and the line height less the
        // leading must be 12.
        EXPECT_EQ(tm.height - tm.internalLeading, -lf.lfHeight) << "the em is the height asked";
        // Latin and Chinese both draw, and two Chinese characters draw differently (no boxes).
        const char16_t* texts[3] = {u"Report", u"你", u"好"};
        std::vector<std::vector<uint8_t>> seen;
        for (const char16_t* t : texts) {
            FillRect(dc, Rect{0, 0, 300, 40}, HBrush{GetStockObject(WHITE_BRUSH)});
            TextOut(dc, 2, 2, t);
            // The context is released so that the surface can be read with the drawing finished.
            // The next one starts out with the default font, so the font under test has to be
            // selected again for the next text.
            ReleaseDC(w, dc);
            EXPECT_GT(Ink(desktop, w, Rect{0, 0, 40, 40}), 8) << Utf8(t);
            seen.push_back(SurfaceBytes(w));
            dc = GetDC(w);
            SelectObject(dc, font);
        }
        // Missing characters tend to be drawn as the same box. Two different characters with
        // identical surfaces would give that away, which counting ink alone cannot do.
        EXPECT_NE(seen[1], seen[2]) << "distinct Chinese glyphs";
        SelectObject(dc, old);
        ReleaseDC(w, dc);
        DeleteObject(font);
    }
}

TEST_F(UiGdi, DialogBaseUnitsOfTheDefaultGuiFontAreSixByThirteen) {
    marvane::LOGFONTW lf;
    GetDefaultGuiLogFont(&lf);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"MS Shell Dlg");
    EXPECT_EQ(lf.lfHeight, -11) << "8 points at 96 dpi";
    // The horizontal unit is an average character width and the vertical one the font's height.
    // The tolerance of 1 leaves room for small differences in font metrics.
    const Size units = GetDialogBaseUnits(GuiFont());
    EXPECT_NEAR(units.cx, 6, 1);
    EXPECT_NEAR(units.cy, 13, 1);
    // The average character width the toolbars size their boxes by.
    HDc dc = CreateCompatibleDC(HDc{});
    SelectObject(dc, GuiFont());
    TextMetric tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_NEAR(tm.aveCharWidth, 5.5, 1);
    EXPECT_EQ(tm.height, units.cy);
    DeleteDC(dc);
    // A dialog of 183 x 71 units in pixels.
    const Rect px = MapDialogRect(Rect{0, 0, 183, 71}, units);
    // Dialog units are quarters of the horizontal and eighths of the vertical base unit, and half
    // the divisor is added to round. With a base of 6 by 13, (183 * 6 + 2) / 4 is 275 and (71 * 13
    // + 4) / 8 is 115.
    EXPECT_EQ(px.right, (183 * units.cx + 2) / 4);
    EXPECT_EQ(px.bottom, (71 * units.cy + 4) / 8);
}

// The engine stopped and started again in one process releases the font registry and reads it
// anew: the UI fonts made before (a stock font, a font of the program) draw on with the new
// registry's faces, as they drew before.
TEST_F(UiGdi, TheUiFontsOutliveAnEngineStoppedAndStartedAgain) {
    // An engine start loads its own language; the tests after this one see the one before.
    struct LanguageKept {
        // The language is read when the object is built, ahead of the first engine start, and put
        // back by the destructor, so an assertion that leaves the test early restores it too. An
        // id of 0 means there was no language to return to, and the texts are released instead.
        uint16_t langId = marvane::GetUiLangId();
        ~LanguageKept() {
            if (langId)
                marvane::SetUiLanguage(langId);
            else
                marvane::ReleaseLangTexts();
        }
    } kept;
    vxtest::EnsureDrawingEnvironment();
    Canvas canvas;
    const HWnd w = canvas.Open(Rect::FromSize(0, 0, 240, 60));
    desktop.PumpUntilIdle();
    marvane::LOGFONTW lf;
    MakeLogFont(u"Tahoma", 11, true, &lf);
    const HFont made = CreateFontIndirect(lf);
    ASSERT_TRUE(made);
    struct Drawn {
        Size extent;
        std::vector<uint8_t> bytes;
    };
    // Clearing to white first makes the bytes depend on this font's text alone. The surface is
    // copied after the release, when the drawing is finished, and the extent is kept to catch a
    // change of metrics separately from a change of pixels.
    auto draw = [&](HFont font) {
        Drawn d;
        HDc dc = GetDC(w);
        const HFont old = SelectObject(dc, font);
        FillRect(dc, Rect{0, 0, 240, 60}, HBrush{GetStockObject(WHITE_BRUSH)});
        TextOut(dc, 4, 4, u"Report 2024 汉字");
        GetTextExtentPoint32(dc, u"Report 2024 汉字", &d.extent);
        SelectObject(dc, old);
        ReleaseDC(w, dc);
        d.bytes = SurfaceBytes(w);
        return d;
    };
    const Drawn gui = draw(GuiFont()), own = draw(made);
    // These two checks show that the reference drawings hold real text; blank ones would match
    // after a restart as well. The ink counted is that of the second font, which was drawn last.
    ASSERT_GT(gui.extent.cx, 40);
    ASSERT_GT(Ink(desktop, w, Rect{0, 0, 240, 60}), 40);
    // The second round starts from a registry that has itself been read anew, so it also covers
    // fonts whose faces have already been replaced once.
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        // The number must differ after the restart. That proves the registry really was replaced,
        // without which unchanged drawings would show nothing.
        const uint64_t generation = marvane::FontRegistryGeneration();
        vexil::ShutdownDrawingEnvironment();
        vxtest::EnsureDrawingEnvironment();
        EXPECT_NE(marvane::FontRegistryGeneration(), generation);
        const Drawn guiAgain = draw(GuiFont()), ownAgain = draw(made);
        EXPECT_EQ(guiAgain.extent, gui.extent);
        EXPECT_EQ(ownAgain.extent, own.extent);
        EXPECT_TRUE(guiAgain.bytes == gui.bytes) << "the default GUI font draws as before";
        EXPECT_TRUE(ownAgain.bytes == own.bytes) << "the program's font draws as before";
    }
    DeleteObject(made);
}

TEST_F(UiGdi, ObjectsLiveUntilDeselectedStockOnesStayAndStaleHandlesFail) {
    HDc dc = CreateCompatibleDC(HDc{});
    ASSERT_TRUE(dc);
    HPen pen = CreatePen(PS_SOLID, 1, 0x00FF00);
    HPen old = SelectObject(dc, pen);
    EXPECT_EQ(old, HPen{GetStockObject(BLACK_PEN)}) << "a new context starts with the black pen";
    // Deletion succeeds but is put off while the pen is selected: the handle keeps its type and
    // its data. The SelectObject further down still returns this pen as the old object, and that
    // deselection ends its life.
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), OBJ_PEN) << "a selected pen stays";
    LogPen lp;
    EXPECT_TRUE(GetObject(pen, &lp));
    EXPECT_EQ(lp.colour, 0x00FF00u);
    EXPECT_EQ(SelectObject(dc, old), pen);
    EXPECT_EQ(GetObjectType(pen), 0u) << "and goes when deselected";
    EXPECT_FALSE(DeleteObject(pen)) << "a stale handle";
    EXPECT_FALSE(SelectObject(dc, HGdiObj{pen}));

    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH) << "stock objects stay";

    // A bitmap is selected into one memory context at a time, and a saved state pins what it
    // holds.
    HBitmap bitmap = CreateCompatibleBitmap(dc, 8, 8);
    HDc other = CreateCompatibleDC(HDc{});
    const HBitmap first = SelectObject(dc, bitmap);
    EXPECT_TRUE(first);
    EXPECT_FALSE(SelectObject(other, bitmap)) << "selected elsewhere";
    HBrush brush = CreateSolidBrush(0x123456);
    SelectObject(dc, brush);
    // The saved state becomes a second holder of the brush. Selecting another brush and deleting
    // this one therefore does not free it, and RestoreDC can bring it back as the current brush.
    // It goes when the white brush replaces it and no holder is left.
    const int level = SaveDC(dc);
    SelectObject(dc, HBrush{GetStockObject(BLACK_BRUSH)});
    DeleteObject(brush);
    EXPECT_EQ(GetObjectType(brush), OBJ_BRUSH) << "the saved state still has it";
    EXPECT_TRUE(RestoreDC(dc, level));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), HGdiObj{brush});
    SelectObject(dc, HBrush{GetStockObject(WHITE_BRUSH)});
    EXPECT_EQ(GetObjectType(brush), 0u);
    // The bitmap is still selected when the context is deleted. Deletion lets go of it, which is
    // why the other context can take it on the next line.
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(SelectObject(other, bitmap)) << "free again once its context is gone";
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_FALSE(DeleteDC(other));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID) << "a deleted context";

    // Another thread cannot use a context.
    HDc mine = CreateCompatibleDC(HDc{});
    // Starting from true means the check passes just when the thread really ran and got
    // CLR_INVALID back. The join comes before the value is read, so the two threads do not race
    // for it.
    bool usedThere = true;
    std::thread t([&] { usedThere = SetTextColor(mine, 0) != CLR_INVALID; });
    t.join();
    EXPECT_FALSE(usedThere);
    DeleteDC(mine);
}

TEST_F(UiGdi, HugeAndDegenerateShapesAreCutOrRefusedWithoutHarm) {
    Canvas canvas;
    HWnd w = canvas.Open(Rect::FromSize(0, 0, 100, 60));
    desktop.PumpUntilIdle();
    HDc dc = GetDC(w);
    // The width of this rectangle is 2^32 - 1, more than a signed 32-bit number holds. It has to
    // be cut to the window before a size is worked out from it.
    FillRect(dc, Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
             HBrush{GetStockObject(WHITE_BRUSH)});
    EXPECT_EQ(GetPixel(dc, 99, 59), 0xFFFFFFu) << "a fill of everything is cut to the window";
    SelectObject(dc, HPen{GetStockObject(BLACK_PEN)});
    // Lines far beyond the window draw what of them shows, at once.
    MoveToEx(dc, -(1 << 26), 10, nullptr);
    // The line is some 134 million pixels long, of which 100 lie in the window. It must be cut
    // before it is stepped through, and still pass through the right row.
    EXPECT_TRUE(LineTo(dc, 1 << 26, 10));
    EXPECT_EQ(GetPixel(dc, 50, 10), 0u);
    MoveToEx(dc, 20, -(1 << 26), nullptr);
    EXPECT_TRUE(LineTo(dc, 20, 1 << 26));
    EXPECT_EQ(GetPixel(dc, 20, 40), 0u);
    // Beyond GDI's coordinate range: refused, nothing drawn.
    MoveToEx(dc, 0, 30, nullptr);
    // Part of this line would be visible, but a coordinate out of range refuses the call as a
    // whole, so pixel (5, 30) stays white.
    EXPECT_FALSE(LineTo(dc, INT32_MAX, 30));
    EXPECT_EQ(GetPixel(dc, 5, 30), 0xFFFFFFu);
    const Point far[2] = {{0, 0}, {INT32_MIN, 5}};
    EXPECT_FALSE(Polyline(dc, far, 2));
    EXPECT_FALSE(Rectangle(dc, 0, 0, INT32_MAX, 10));
    // Each argument fits 32 bits by itself, but the right edge, INT32_MAX - 5 + 100, does not. The
    // range check has to cover the sum as well.
    EXPECT_FALSE(PatBlt(dc, INT32_MAX - 5, 0, 100, 10, DSTINVERT));
    // Huge but in range: cut to what shows.
    SelectObject(dc, HBrush{GetStockObject(NULL_BRUSH)});
    EXPECT_TRUE(Rectangle(dc, 30, 30, 1 << 27, 1 << 27));
    EXPECT_EQ(GetPixel(dc, 60, 30), 0u) << "its top side";
    EXPECT_TRUE(DrawFocusRect(dc, Rect{-(1 << 27), 45, 1 << 27, 1 << 27}));
    HDc mem = CreateCompatibleDC(dc);
    HBitmap bits = CreateCompatibleBitmap(dc, 4, 4);
    SelectObject(mem, bits);
    // The destination ends at x = 0 and y = 0, both exclusive, so no part of it shows. The call
    // still succeeds, as its sizes and coordinates are within range.
    EXPECT_TRUE(StretchBlt(dc, -(1 << 27), -(1 << 27), 1 << 27, 1 << 27, mem, 0, 0, 4, 4, SRCCOPY));
    EXPECT_FALSE(StretchBlt(dc, 0, 0, 10, 10, mem, 0, 0, -4, 4, SRCCOPY)) << "negative sizes";
    const TriVertex v[2] = {{-(1 << 27), 0, 0, 0, 0, 0}, {1 << 27, 60, 0xFF00, 0xFF00, 0xFF00, 0}};
    const GradientRect g{0, 1};
    EXPECT_TRUE(GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H));
    // Two vertices are passed, so the valid indices are 0 and 1. An index of 2 must be refused
    // before the vertex is read.
    const GradientRect beyond{0, 2};
    EXPECT_FALSE(GradientFill(dc, v, 2, &beyond, 1, GRADIENT_FILL_RECT_H))
        << "a vertex index beyond";
    // Text in no room: each character its own line, nothing lost.
    SelectObject(dc, GuiFont());
    Rect tiny{0, 0, 1, 0};
    EXPECT_GT(DrawText(dc, u"abc", &tiny, DT_WORDBREAK | DT_CALCRECT), 0);
    // The length is given apart from the text here. A null pointer with a length of 5 and a length
    // of -2 both have to return 0 without touching memory.
    EXPECT_EQ(DrawText(dc, nullptr, 5, &tiny, 0), 0) << "a null text with a length";
    EXPECT_EQ(DrawText(dc, u"x", -2, &tiny, 0), 0);
    // The bitmap is still selected in the memory context, so the context goes first and the bitmap
    // after it.
    DeleteDC(mem);
    DeleteObject(bits);
    ReleaseDC(w, dc);
}

TEST_F(UiGdi, ImageListsGrowAndDrawNormalSelectedAndDisabled) {
    // Room for 45 images of 16 by 16 at the start, growing by 1. Fifteen strips of three fill it
    // exactly, and the sixteenth makes it grow.
    HImageList list = CreateImageList(16, 16, ILC_COLOR8 | ILC_MASK, 45, 1);
    ASSERT_TRUE(list);
    EXPECT_EQ(ImageListGetCapacity(list), 45);
    // A strip of three images on a magenta key: a red, a green and a blue square.
    HDc mem = CreateCompatibleDC(HDc{});
    HBitmap strip = CreateBitmap(48, 16, 1, 32, nullptr);
    HBitmap old = SelectObject(mem, strip);
    HBrush key = CreateSolidBrush(MakeColorRef(255, 0, 255));
    FillRect(mem, Rect{0, 0, 48, 16}, key);
    const ColorRef colours[3] = {MakeColorRef(200, 0, 0), MakeColorRef(0, 160, 0),
                                 MakeColorRef(0, 0, 200)};
    for (int i = 0; i < 3; ++i) {
        HBrush b = CreateSolidBrush(colours[i]);
        // Each 16-pixel cell gets an 8 by 8 square from 4 to 11, with a border in the key colour.
        // Pixel (8, 8) of an image is then inside the shape and (1, 1) in the transparent part.
        FillRect(mem, Rect{i * 16 + 4, 4, i * 16 + 12, 12}, b);
        DeleteObject(b);
    }
    // The strip leaves the memory context before it is added to the list, since a bitmap can be
    // selected into one memory context at a time.
    SelectObject(mem, old);
    DeleteDC(mem);
    // Adding a strip returns the index of its first image, so the results run 0, 3, 6 up to 42.
    for (int n = 0; n < 15; ++n)
        EXPECT_EQ(ImageListAddMasked(list, strip, MakeColorRef(255, 0, 255)), n * 3);
    EXPECT_EQ(ImageListGetImageCount(list), 45);
    EXPECT_EQ(ImageListGetCapacity(list), 45);
    EXPECT_EQ(ImageListAddMasked(list, strip, MakeColorRef(255, 0, 255)), 45);
    EXPECT_EQ(ImageListGetCapacity(list), 48) << "growing by one image at a time";

    Canvas canvas;
    canvas.paint = [&](HDc dc, const Rect& r) {
        FillRect(dc, r, HBrush{GetStockObject(WHITE_BRUSH)});
        ImageListDraw(list, 0, dc, 0, 0, ILD_TRANSPARENT);
        ImageListDraw(list, 1, dc, 20, 0, ILD_SELECTED);
        ImageListDrawDisabled(list, 2, dc, 40, 0);
    };
    HWnd w = canvas.Open(Rect::FromSize(0, 0, 60, 20));
    desktop.PumpUntilIdle();
    EXPECT_EQ(desktop.Pixel(w, Point{8, 8}), 0xC80000) << "normal";
    EXPECT_EQ(desktop.Pixel(w, Point{1, 1}), 0xFFFFFF) << "transparent where the key was";
    // The second image is drawn at x = 20, so client pixel (28, 8) is its pixel (8, 8), which is
    // pure 0x00A000 when drawn normally.
    const int64_t selected = desktop.Pixel(w, Point{28, 8});
    EXPECT_NE(selected, 0x00A000) << "selected is blended with the highlight";
    EXPECT_EQ(desktop.Pixel(w, Point{21, 1}), 0xFFFFFF) << "the blend stays inside the image";
    const uint32_t shadow = GetSysColor(COLOR_BTNSHADOW);
    // A system colour has red in the low byte, while a desktop pixel has it in the high one, so
    // red and blue change places: 0x332211 would become 0x112233.
    EXPECT_EQ(desktop.Pixel(w, Point{48, 8}),
              static_cast<int64_t>(((shadow & 0xFF) << 16) | (shadow & 0xFF00) | (shadow >> 16)))
        << "disabled: the shape in the shadow colour";
    // The canvas's paint function still refers to this list by its handle, so no messages are
    // pumped from here on.
    EXPECT_TRUE(DestroyImageList(list));
    EXPECT_EQ(ImageListGetImageCount(list), 0);
    DeleteObject(strip);
    DeleteObject(key);
}

TEST_F(UiGdi, ScreenGraphicsOverAChildDrawAtItsOriginInsideTheUpdateRegion) {
    Recorder parent;
    HWnd top =
        parent.MakeTop(Rect::FromSize(0, 0, 200, 150), WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    Canvas child;
    bool painted = false;
    child.paint = [&](HDc dc, const Rect&) {
        // The graphics object draws through the paint context and belongs to this function, so it
        // is destroyed when the function returns, before EndPaint closes that context.
        std::unique_ptr<vexil::CvxCairoScreenGraphics> g = CreateScreenGraphics(dc);
        ASSERT_TRUE(g);
        // 1/256 pixel: (0, 0) to (40, 30) in red.
        g->FillRect(vexil::RECT{0, 0, 40 * 256, 30 * 256}, 0x0000FF);
        // Drawing on the graphics has to reach the surface before the device context is used
        // directly, or the red could land on top of the blue that should cover it.
        g->FlushSurface();
        HBrush blue = CreateSolidBrush(MakeColorRef(0, 0, 255));
        FillRect(dc, Rect{10, 5, 30, 25}, blue);
        DeleteObject(blue);
        // The green strip lies inside the blue rectangle's columns and is drawn last, which makes
        // the order of the three steps visible at x = 20 to 24.
        g->FillRect(vexil::RECT{20 * 256, 0, 25 * 256, 30 * 256}, 0x00FF00);
        painted = true;
    };
    HWnd c = child.OpenChild(top, Rect::FromSize(50, 40, 100, 80));
    desktop.PumpUntilIdle();
    // Only the left part of the child is to be painted again.
    HDc clear = GetDC(c);
    // The white fill is done outside WM_PAINT and wipes the first painting. Whatever colour shows
    // up afterwards comes from the partial repaint.
    FillRect(clear, Rect{0, 0, 100, 80}, HBrush{GetStockObject(WHITE_BRUSH)});
    ReleaseDC(c, clear);
    const Rect part{0, 0, 15, 80};
    InvalidateRect(c, &part, false);
    // The first pump already set the flag, so it is cleared to prove that the invalidated part
    // causes a paint of its own.
    painted = false;
    desktop.PumpUntilIdle();
    ASSERT_TRUE(painted);
    EXPECT_EQ(desktop.Pixel(top, Point{50, 40}), 0xFF0000)
        << "graphics (0, 0) is the child's origin";
    EXPECT_EQ(desktop.Pixel(top, Point{49, 40}), desktop.Pixel(top, Point{49, 60}))
        << "not left of it";
    EXPECT_EQ(desktop.Pixel(c, Point{12, 10}), 0x0000FF) << "FlushSurface, then the device context";
    EXPECT_EQ(desktop.Pixel(c, Point{5, 10}), 0xFF0000);
    // The paint function draws here as well, green over blue at x = 20 and red at x = 35. With the
    // update region ending at x = 15, the white must survive, for the graphics and the device
    // context alike.
    EXPECT_EQ(desktop.Pixel(c, Point{20, 10}), 0xFFFFFF) << "outside the update region nothing";
    EXPECT_EQ(desktop.Pixel(c, Point{35, 10}), 0xFFFFFF);
    // Painting the whole child shows the order: green over blue over red.
    InvalidateRect(c, nullptr, false);
    desktop.PumpUntilIdle();
    EXPECT_EQ(desktop.Pixel(c, Point{22, 10}), 0x00FF00);
    EXPECT_EQ(desktop.Pixel(c, Point{12, 10}), 0x0000FF);
    EXPECT_EQ(desktop.Pixel(c, Point{35, 10}), 0xFF0000);
    EXPECT_EQ(desktop.Pixel(c, Point{45, 10}), 0xFFFFFF);
}

}  // namespace ui_gdi_test
