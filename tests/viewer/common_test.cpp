// The viewers' common window parts on the test desktop: the window base's decoded messages and
// flag words, the face colour and its fills, the aligned texts and geometric pens, line ends,
// the file dialog's request (through a recording stand-in of the window system's dialog) and the
// numeric edit's text, value and typing filter.
#include <gtest/gtest.h>

#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "render/graphics/cairographics.h"
#include "ui/controls/combobox.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/controls/tooltip.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/dialogs/commdlg.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/screengraphics.h"
#include "ui/testkit/testdesktop.h"
#include "viewer/common/facecolor.h"
#include "viewer/common/numericedit.h"
#include "viewer/common/uihelpers.h"
#include "viewer/common/windowbase.h"
#include "viewer/commonwindows.h"

namespace viewer_common_test {

using namespace vexil;
using namespace vexil::viewer;
namespace ui = vexil::ui;

// One handler call flattened to four fields. Button calls keep the pointer position in x and y, a
// size call keeps width and height there, and key and character calls put their code in x with y
// left at 0. Tests therefore compare x with 'A' or 'z' when they look for a key.
struct Call {
    std::string what;
    int flags;
    int x;
    int y;
};

// Records every handler call; paints what `paint` asks for.
class RecordingWindow : public CvxWindowBase {
public:
    std::vector<Call> calls;
    std::function<void(CvxPaintContext&)> paint;

    void OnButtonDown(int flags, int x, int y) override { calls.push_back({"down", flags, x, y}); }
    void OnButtonUp(int flags, int x, int y) override { calls.push_back({"up", flags, x, y}); }
    void OnButtonDblClk(int flags, int x, int y) override { calls.push_back({"dbl", flags, x, y}); }
    void OnKeyDown(int flags, uint32_t vk) override {
        calls.push_back({"key", flags, static_cast<int>(vk), 0});
    }
    void OnSize(int w, int h) override { calls.push_back({"size", 0, w, h}); }
    void OnChar(uint32_t ch) override { calls.push_back({"char", 0, static_cast<int>(ch), 0}); }
    void OnPaint(CvxPaintContext& p) override {
        // The function is empty until a test sets it, and calling an empty std::function throws,
        // so a recorder without a painter has to skip the call.
        if (paint) paint(p);
    }
};

// A plain white top-level window to put the windows under test in.
struct ViewerCommon : ::testing::Test {
    // A fatal failure here keeps the test body from running, so the tests can use top without
    // checking it again. Pumping at the end delivers the messages of the new window before a test
    // starts to count its own.
    void SetUp() override {
        top = viewercommontest::MakeWhiteTop(ui::Rect::FromSize(100, 100, 500, 400),
                                             ui::WS_OVERLAPPEDWINDOW);
        ASSERT_TRUE(top);
        desktop.PumpUntilIdle();
    }
    // Makes the given window object a visible child of top, with r in the parent's client
    // coordinates, and pumps until its first messages are handled. A recorder has therefore
    // already seen its creation traffic, and perhaps a first paint, when this returns; tests that
    // count calls clear them afterwards. The caller checks the returned handle.
    ui::HWnd Child(CvxWindowBase& w, ui::Rect r) {
        ui::CreateParams p;
        p.style = ui::WS_CHILD | ui::WS_VISIBLE;
        p.Place(r);
        p.parent = top;
        const ui::HWnd h = w.Create(p);
        desktop.PumpUntilIdle();
        return h;
    }
    // As a member the desktop exists before SetUp makes top and outlives the locals of a test
    // body, so window objects declared in a test are destroyed while the desktop is still there.
    ui::TestDesktop desktop;
    ui::HWnd top;
};

TEST_F(ViewerCommon, WindowBaseDecodesButtonsWithTheKeysHeld) {
    RecordingWindow w;
    const ui::HWnd h = Child(w, ui::Rect::FromSize(10, 10, 200, 100));
    ASSERT_TRUE(h);
    // Whatever creation recorded is dropped, so that the sequence compared below starts with the
    // first click.
    w.calls.clear();

    desktop.KeyDown(ui::VK_SHIFT);
    desktop.DoubleClick(h, ui::Point{30, 40});
    desktop.KeyUp(ui::VK_SHIFT);
    // The second that passes on the desktop's clock separates the gestures, so that a press is not
    // taken together with the click before it.
    desktop.Advance(1000);
    desktop.KeyDown(ui::VK_CONTROL);
    // The x sum is 55, which is the position the expected right button entries carry.
    desktop.Click(h, ui::Point{-5 + 60, 20}, ui::MouseButton::Right);
    desktop.KeyUp(ui::VK_CONTROL);
    desktop.Advance(1000);
    desktop.Click(h, ui::Point{5, 6}, ui::MouseButton::Middle);

    std::vector<std::string> seen;
    // Only button calls are turned into text. The Shift and Ctrl presses go through the same
    // desktop and may leave key entries of their own, which would otherwise upset the exact
    // comparison.
    for (const Call& c : w.calls) {
        if (c.what == "down" || c.what == "up" || c.what == "dbl") {
            seen.push_back(c.what + " " + std::to_string(c.flags) + " " + std::to_string(c.x) +
                           "," + std::to_string(c.y));
        }
    }
    // Shift + left: down, up, the double click (0x49), up; Ctrl + right press 0x14; middle 0x20.
    const std::vector<std::string> expected = {"down 9 30,40", "up 9 30,40",    "dbl 73 30,40",
                                               "up 9 30,40",   "down 20 55,20", "up 20 55,20",
                                               "down 32 5,6",  "up 32 5,6"};
    // The whole sequence is compared, so order and count matter too. The second press of the pair
    // arrives as the double click instead of another down, and its flags are the plain press's
    // plus 64: 9 + 64 = 73. A release still carries its button's flag, as the middle button's 32
    // shows with no key held.
    EXPECT_EQ(seen, expected);
}

TEST_F(ViewerCommon, WindowBaseRoutesSizeKeysAndCharacters) {
    RecordingWindow w;
    const ui::HWnd h = Child(w, ui::Rect::FromSize(10, 10, 120, 80));
    ASSERT_TRUE(h);
    // Keyboard input goes to the window with the focus, so without this the key and the character
    // below would not reach the recorder.
    ui::SetFocus(h);
    w.calls.clear();
    // The position stays at 10,10 and only the size changes, from 120 x 80 to 150 x 90. The child
    // has no border or caption, so the client size reported to OnSize equals the window size.
    ui::MoveWindow(h, 10, 10, 150, 90, true);
    desktop.KeyDown(ui::VK_CONTROL);
    desktop.Key('A');
    desktop.KeyUp(ui::VK_CONTROL);
    desktop.Type(u"z");
    bool sized = false, ctrlKey = false, typed = false;
    // Looks for three particular calls instead of comparing the full list, since pressing Ctrl and
    // typing may record further entries between them. The flags must equal kFlagCtrl exactly, so a
    // stray extra bit on the A key fails the test.
    for (const Call& c : w.calls) {
        if (c.what == "size" && c.x == 150 && c.y == 90) sized = true;
        if (c.what == "key" && c.x == 'A' && c.flags == kFlagCtrl) ctrlKey = true;
        if (c.what == "char" && c.x == 'z') typed = true;
    }
    EXPECT_TRUE(sized);
    EXPECT_TRUE(ctrlKey);
    EXPECT_TRUE(typed);
}

TEST_F(ViewerCommon, BareWindowShowsTheArrowAndPaintsNothing) {
    // The parent is white; a window that draws nothing leaves it white, while one that paints
    // shows its ink: the paint cycle reaches OnPaint and nothing paints for a bare window.
    CvxWindowBase bare;
    const ui::HWnd h = Child(bare, ui::Rect::FromSize(20, 20, 100, 60));
    ASSERT_TRUE(h);
    RecordingWindow painter;
    painter.paint = [](CvxPaintContext& p) {
        // Brushes take their colour as 0x00BBGGRR while the desktop reads pixels back as 0xRRGGBB.
        // This value is therefore red, and the check below expects 0xFF0000.
        const ui::HBrush b = ui::CreateSolidBrush(0x0000FF);
        ui::FillRect(p.hdc, ui::Rect{0, 0, 10, 10}, b);
        ui::DeleteObject(b);
    };
    const ui::HWnd ph = Child(painter, ui::Rect::FromSize(200, 20, 50, 50));
    ASSERT_TRUE(ph);
    ui::InvalidateRect(h, nullptr, true);
    ui::InvalidateRect(ph, nullptr, true);
    desktop.PumpUntilIdle();
    EXPECT_EQ(desktop.PixelsNotOfColour(h, ui::Rect{0, 0, 100, 60}, 0xFFFFFF), 0);
    EXPECT_EQ(desktop.Pixel(ph, ui::Point{5, 5}), 0xFF0000);

    // A different cursor is set first, so the arrow found afterwards must come from the mouse
    // moving over the bare window and not from the state before.
    ui::SetCursor(ui::IDC_IBEAM);
    desktop.MoveMouse(h, ui::Point{50, 30});
    EXPECT_EQ(desktop.Cursor(), ui::IDC_ARROW);
}

TEST_F(ViewerCommon, FaceColourAndItsShades) {
    struct Case {
        uint32_t configured;
        bool gradient;
        uint32_t face;
    };
    const Case cases[] = {
        {0x00C08040, true, 0x00C08040},
        {0, true, ui::GetSysColor(ui::COLOR_3DLIGHT) & 0xFFFFFF},
        {0, false, ui::GetSysColor(ui::COLOR_BTNFACE) & 0xFFFFFF},
    };
    // A configured colour other than zero wins whatever the gradient style says. Zero means not
    // configured, and then the style picks the system colour: the light 3D shade with gradients,
    // the button face without.
    for (const Case& c : cases) {
        SetConfiguredUiColor(c.configured);
        SetGradientStyle(c.gradient);
        EXPECT_EQ(GetFaceColor(), c.face) << std::hex << c.configured;
    }
    SetConfiguredUiColor(0x00C08040);
    // The expected shades follow per channel from C0 80 40, that is 192, 128, 64, with fractions
    // cut off. Dark is 80 %: 153, 102, 51. Light is halfway to 255: 223, 191, 159. The toolbar's
    // second shade is 90 % of the light one: 200, 171, 143.
    EXPECT_EQ(GetDarkFaceColor(), 0x00996633u);
    EXPECT_EQ(GetLightFaceColor(), 0x00DFBF9Fu);
    EXPECT_EQ(GetToolbarSecondShade(), 0x00C8AB8Fu);
    // Colour and style are settings that outlast the fixture, and the last case above switched
    // gradients off. Both are put back so that later tests start from no configured colour with
    // gradients on.
    SetConfiguredUiColor(0);
    SetGradientStyle(true);
}

// 0x00BBGGRR as the 0xRRGGBB the desktop reads back.
int64_t Rgb(uint32_t c) {
    // Swaps the outer bytes and keeps the middle one: 0x00C08040 becomes 0x4080C0. The result is
    // signed and 64 bits wide so that it compares directly with the pixel values and can be
    // subtracted in Near.
    return static_cast<int64_t>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
}

// Each channel within a gradient's first or last step of the colour.
bool Near(int64_t rgb, int64_t expected) {
    for (int shift : {0, 8, 16}) {
        const int64_t d = ((rgb >> shift) & 0xFF) - ((expected >> shift) & 0xFF);
        if (d > 12 || d < -12) return false;
    }
    return true;
}

TEST_F(ViewerCommon, BarsGradientAlongTheirShortSideAndAnAlignedTextLandsWhereItsFlagsSay) {
    // The painter reads these settings when it runs, and Child already pumps, so they have to be
    // in place before the window is created.
    SetConfiguredUiColor(0x00C08040);
    SetGradientStyle(true);
    RecordingWindow w;
    w.paint = [](CvxPaintContext& p) {
        FillBarBackground(p.hdc, ui::Rect::FromSize(10, 10, 100, 6));  // wide: top down
        FillBarBackground(p.hdc, ui::Rect::FromSize(10, 30, 6, 100));  // tall: left to right
        FillToolbarBackground(p.hdc, ui::Rect::FromSize(130, 10, 200, 24));
        FillDarkButtonFaceRect(p.hdc, ui::Rect::FromSize(130, 40, 40, 20));
        FillLightButtonFaceRect(p.hdc, ui::Rect::FromSize(180, 40, 40, 20));
        FillButtonFaceRectGdi(p.hdc, ui::Rect::FromSize(230, 40, 40, 20));
        ui::SetBkMode(p.hdc, 1);
        DrawTextAligned(p.hdc, u"centred\nlines", -1, ui::Rect::FromSize(30, 70, 150, 60), 0x12);
        DrawTextAligned(p.hdc, u"left middle", -1, ui::Rect::FromSize(30, 140, 150, 40), 0x21);
        DrawTextAligned(p.hdc, u"right bottom", -1, ui::Rect::FromSize(30, 190, 150, 40), 0);
        // A 16 x 16 bitmap: magenta around a blue square, drawn over a green field.
        uint32_t bits[16 * 16];
        // The index runs row by row, so the remainder is the column and the quotient the row. The
        // blue square covers 4 to 11 in both directions, which leaves a magenta border four pixels
        // wide that includes the corners.
        for (int i = 0; i < 16 * 16; ++i) {
            const int bx = i % 16, by = i / 16;
            // Bitmap words hold 0xRRGGBB, unlike the brush colours nearby, so 0x0000FF is blue
            // here.
            bits[i] = (bx >= 4 && bx < 12 && by >= 4 && by < 12) ? 0x0000FF : 0xFF00FF;
        }
        const ui::HBitmap bitmap = ui::CreateBitmap(16, 16, 1, 32, bits);
        const ui::HBrush green = ui::CreateSolidBrush(0x00FF00);
        ui::FillRect(p.hdc, ui::Rect::FromSize(300, 100, 60, 30), green);
        ui::DeleteObject(green);
        // No colour to leave out is passed; it is taken from the bitmap itself. Placed at 305,105
        // the blue square begins at 309,109, so the checks at 306,106 and 313,113 hit the border
        // and the square.
        DrawTransparentBitmap(p.hdc, 305, 105, bitmap);
        DrawBitmap(p.hdc, 335, 105, bitmap);
        ui::DeleteObject(bitmap);
        // The same fills through a graphics object over the context (1/256 pixel).
        const std::unique_ptr<CvxCairoScreenGraphics> g = ui::CreateScreenGraphics(p.hdc);
        // A fatal assertion inside a lambda leaves only the lambda. The test itself goes on, and
        // the pixel checks for the fills below then fail as well.
        ASSERT_TRUE(g);
        // Converts a pixel position and size into edges in 1/256 pixel. For 200, 140, 100, 6 the
        // result is left 51200, top 35840, right 76800 and bottom 37376.
        auto px = [](int x, int y, int w, int hh) {
            return RECT{x * 256, y * 256, (x + w) * 256, (y + hh) * 256};
        };
        GraphicsFillBarBackground(*g, px(200, 140, 100, 6));
        // The direction is forced here. FillBarBackground would shade a bar of this shape from top
        // to bottom, while this one runs along its long side, so its ends are checked at x 200 and
        // 299.
        GraphicsFillBarBackgroundLeftToRight(*g, px(200, 160, 100, 6));
        GraphicsFillDarkButtonFace(*g, px(200, 180, 40, 20));
        GraphicsFillButtonFace(*g, px(250, 180, 40, 20));
        // The rectangle only adds to the path; the paint call after it does the filling. The path
        // has to be used up by that fill, or the lighter fill of the next rectangle would cover
        // this one too, and the check at 320,190 expects it to stay dark.
        g->Rectangle(px(300, 180, 40, 20));
        PaintDarkFaceBackground(*g);
        g->Rectangle(px(350, 180, 40, 20));
        PaintFaceBackground(*g);
    };
    const ui::HWnd h = Child(w, ui::Rect::FromSize(0, 0, 400, 260));
    ASSERT_TRUE(h);
    ui::InvalidateRect(h, nullptr, true);
    desktop.PumpUntilIdle();

    // The wide bar: one colour along each row, the face colour at the top, darker downwards.
    EXPECT_EQ(desktop.Pixel(h, {10, 10}), desktop.Pixel(h, {109, 10}));
    EXPECT_TRUE(Near(desktop.Pixel(h, {50, 10}), Rgb(0x00C08040)));
    EXPECT_TRUE(Near(desktop.Pixel(h, {50, 15}), Rgb(0x00996633)));
    // The low byte of a pixel read back is blue, the strongest channel of this face colour, so the
    // fall in brightness shows most clearly there.
    EXPECT_GT(desktop.Pixel(h, {50, 10}) & 0xFF, desktop.Pixel(h, {50, 15}) & 0xFF);
    // The tall bar: one colour down each column, darker to the right.
    EXPECT_EQ(desktop.Pixel(h, {10, 30}), desktop.Pixel(h, {10, 129}));
    EXPECT_TRUE(Near(desktop.Pixel(h, {10, 60}), Rgb(0x00C08040)));
    EXPECT_TRUE(Near(desktop.Pixel(h, {15, 60}), Rgb(0x00996633)));
    // The toolbar: light shade at the left, its 90 % at the right.
    EXPECT_TRUE(Near(desktop.Pixel(h, {130, 20}), Rgb(0x00DFBF9F)));
    EXPECT_TRUE(Near(desktop.Pixel(h, {329, 20}), Rgb(0x00C8AB8F)));
    EXPECT_EQ(desktop.Pixel(h, {140, 50}), Rgb(0x00996633));
    EXPECT_EQ(desktop.Pixel(h, {190, 50}), Rgb(0x00DFBF9F));
    EXPECT_EQ(desktop.Pixel(h, {240, 50}), Rgb(0x00C08040));

    // Through the graphics object: the same bars and shades.
    EXPECT_TRUE(Near(desktop.Pixel(h, {250, 140}), Rgb(0x00C08040)));
    EXPECT_TRUE(Near(desktop.Pixel(h, {250, 145}), Rgb(0x00996633)));
    EXPECT_TRUE(Near(desktop.Pixel(h, {200, 140}), desktop.Pixel(h, {299, 140})));
    EXPECT_TRUE(Near(desktop.Pixel(h, {200, 163}), Rgb(0x00C08040)));
    EXPECT_TRUE(Near(desktop.Pixel(h, {299, 163}), Rgb(0x00996633)));
    EXPECT_TRUE(Near(desktop.Pixel(h, {250, 160}), desktop.Pixel(h, {250, 165})));
    EXPECT_EQ(desktop.Pixel(h, {220, 190}), Rgb(0x00996633));
    EXPECT_EQ(desktop.Pixel(h, {270, 190}), Rgb(0x00C08040));
    EXPECT_EQ(desktop.Pixel(h, {320, 190}), Rgb(0x00996633));
    EXPECT_EQ(desktop.Pixel(h, {370, 190}), Rgb(0x00C08040));

    // The transparent bitmap shows the green field where its corner colour was; the plain one
    // covers it.
    EXPECT_EQ(desktop.Pixel(h, {306, 106}), 0x00FF00);
    EXPECT_EQ(desktop.Pixel(h, {313, 113}), 0x0000FF);
    EXPECT_EQ(desktop.Pixel(h, {336, 106}), 0xFF00FF);
    EXPECT_EQ(desktop.Pixel(h, {343, 113}), 0x0000FF);

    // Counts the pixels in a rectangle that are not white. The window paints no background of its
    // own over its white parent, so a nonzero count means that text was drawn there.
    auto ink = [&](ui::Rect r) { return desktop.PixelsNotOfColour(h, r, 0xFFFFFF); };
    // 0x12: centred, two lines from the top: ink in the middle third of both lines, none in the
    // outer 30 pixels.
    EXPECT_GT(ink(ui::Rect::FromSize(60, 70, 90, 15)), 0);
    EXPECT_GT(ink(ui::Rect::FromSize(60, 85, 90, 15)), 0);
    EXPECT_EQ(ink(ui::Rect::FromSize(30, 70, 20, 60)), 0);
    EXPECT_EQ(ink(ui::Rect::FromSize(160, 70, 20, 60)), 0);
    // 0x21: left, centred vertically: ink at the left, not in the top or bottom 12 pixels.
    EXPECT_GT(ink(ui::Rect::FromSize(30, 140, 30, 40)), 0);
    EXPECT_EQ(ink(ui::Rect::FromSize(30, 140, 150, 10)), 0);
    EXPECT_EQ(ink(ui::Rect::FromSize(30, 170, 150, 10)), 0);
    // 0: right aligned on the bottom line: ink at the right end and low, none high or left.
    EXPECT_GT(ink(ui::Rect::FromSize(150, 210, 30, 20)), 0);
    EXPECT_EQ(ink(ui::Rect::FromSize(30, 190, 150, 18)), 0);
    EXPECT_EQ(ink(ui::Rect::FromSize(30, 190, 40, 40)), 0);

    std::string error;
    EXPECT_TRUE(desktop.Screenshot(top, viewercommontest::ShotPath("viewer_helpers.png"), &error))
        << error;
    SetConfiguredUiColor(0);
}

// Answers its tooltip's requests for text, recording them.
class TipOwner : public CvxWindowBase {
public:
    std::u16string text;
    int asked = 0;
    uintptr_t askedId = 0;
    uint32_t askedFlags = 0;

protected:
    // Answers only the tooltip's request for text and leaves other messages, including other
    // notifications, to the base class. The notification header comes first in the structure, so
    // its code can be read before it is known that the remaining fields are there.
    ui::LResult OnMessage(const ui::MessageArgs& a, bool& handled) override {
        if (a.message == ui::WM_NOTIFY) {
            auto* info = reinterpret_cast<ui::NmTtDispInfo*>(a.lParam);
            if (info->hdr.code == ui::TTN_GETDISPINFOW) {
                ++asked;
                askedId = info->hdr.idFrom;
                askedFlags = info->flags;
                // One unit of the buffer is kept for the terminator. With the 80 unit buffer a
                // text of 120 units is cut to 79, and a shorter one is copied whole.
                const size_t n = std::min<size_t>(text.size(), std::size(info->buffer) - 1);
                std::copy_n(text.data(), n, info->buffer);
                info->buffer[n] = u'\0';
                handled = true;
                return 0;
            }
        }
        return CvxWindowBase::OnMessage(a, handled);
    }
};

TEST_F(ViewerCommon, ToolTipAsksItsOwnerForTheToolWindowsTextWhenTheMouseRests) {
    TipOwner owner;
    owner.text = u"Zoom in";
    ASSERT_TRUE(Child(owner, ui::Rect::FromSize(10, 10, 300, 200)));
    RecordingWindow toolWindow;
    ui::CreateParams p;
    p.style = ui::WS_CHILD | ui::WS_VISIBLE;
    p.Place(ui::Rect::FromSize(20, 20, 40, 30));
    // The tool has to be a child of the owner, so it is created by hand: Child would make top its
    // parent.
    p.parent = owner.hwnd();
    const ui::HWnd tool = toolWindow.Create(p);
    ASSERT_TRUE(tool);
    ui::HWnd tip;
    ui::ToolInfo info;
    ASSERT_TRUE(CreateToolTip(owner.hwnd(), &tip, &info, tool));
    ASSERT_TRUE(tip);
    EXPECT_EQ(ui::GetClassName(tip), ui::TOOLTIPS_CLASS);
    EXPECT_EQ(ui::GetWindow(tip, ui::GW_OWNER), top) << "owned by the parent's top-level window";
    // With TTF_IDISHWND the tool's id is a window handle, which is why info.id is compared with
    // the tool window below. TTF_SUBCLASS makes the tooltip follow that window's mouse messages
    // itself, so nothing here has to relay them.
    EXPECT_EQ(info.flags, ui::TTF_IDISHWND | ui::TTF_SUBCLASS | ui::TTF_TRANSPARENT);
    EXPECT_EQ(info.hwnd, owner.hwnd());
    EXPECT_EQ(info.id, tool.AsParam());
    EXPECT_EQ(ui::SendMessage(tip, ui::TTM_GETTOOLCOUNT, 0, 0), 1);

    // The tool watches its own mouse: resting on it shows the owner's text, asked for then.
    EXPECT_EQ(owner.asked, 0);
    desktop.MoveMouse(tool, ui::Point{10, 10});
    // The clock is moved 50 ms past the initial delay, so the tip is due when the messages are
    // pumped.
    desktop.Advance(ui::kToolTipInitialMs + 50);
    desktop.PumpUntilIdle();
    EXPECT_TRUE(ui::IsWindowVisible(tip));
    EXPECT_GE(owner.asked, 1);
    EXPECT_EQ(owner.askedId, tool.AsParam());
    EXPECT_EQ(owner.askedFlags & ui::TTF_IDISHWND, ui::TTF_IDISHWND);
    char16_t shown[100] = {};
    // The copied flags, window and id tell the tooltip which tool is meant; only the text pointer
    // is replaced, by the buffer to fill. That buffer has 100 units, more than the 80 of the
    // notification, so the cut seen later happens in the owner's answer and not here.
    ui::ToolInfo query = info;
    query.text = shown;
    ui::SendMessage(tip, ui::TTM_GETTEXTW, std::size(shown), reinterpret_cast<ui::LParam>(&query));
    EXPECT_EQ(std::u16string(shown), u"Zoom in");

    // Off the tool it goes; the next rest asks again, for the text as it is then.
    owner.text = std::u16string(120, u'x');
    // The tool covers 20 to 59 by 20 to 49 in the owner, so this point is well clear of it.
    // Leaving is needed because a new request for the text comes only with a new rest on the tool.
    desktop.MoveMouse(owner.hwnd(), ui::Point{250, 150});
    desktop.Advance(ui::kToolTipInitialMs + 50);
    desktop.PumpUntilIdle();
    EXPECT_FALSE(ui::IsWindowVisible(tip));
    desktop.MoveMouse(tool, ui::Point{12, 12});
    desktop.Advance(ui::kToolTipInitialMs + 50);
    desktop.PumpUntilIdle();
    EXPECT_TRUE(ui::IsWindowVisible(tip));
    ui::SendMessage(tip, ui::TTM_GETTEXTW, std::size(shown), reinterpret_cast<ui::LParam>(&query));
    EXPECT_EQ(std::u16string(shown), std::u16string(79, u'x')) << "the 80-unit buffer, cut";
    ui::DestroyWindow(tip);

    // Nothing to attach to: refused, nothing made.
    EXPECT_FALSE(CreateToolTip(owner.hwnd(), &tip, &info, ui::HWnd{}));
    EXPECT_FALSE(tip);
}

// A 2 x 2 BMP file: red, green over blue, white.
std::string TwoByTwoBmp() {
    std::string b = "BM";
    // Writes the lowest byte first, as the format requires whatever the machine's own byte order:
    // 70 becomes 46 00 00 00 in hexadecimal.
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&b](uint32_t v) {
        b.push_back(static_cast<char>(v & 0xFF));
        b.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    // The file size is the 14 byte file header, the 40 byte info header and 16 bytes of pixels, 70
    // in all. Two pixels of three bytes make 6, padded to 8 per row, and there are two rows. The
    // offset to the pixels, 54, is the same sum without them.
    u32(14 + 40 + 16);
    u32(0);
    u32(14 + 40);
    u32(40);
    u32(2);
    u32(2);
    u16(1);
    u16(24);
    u32(0);
    u32(16);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // Bottom row first, blue green red per pixel, rows padded to 4 bytes.
    b += std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);
    // The length is given because the row contains zero bytes; without it the string would end at
    // the first one.
    b += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);
    return b;
}

TEST_F(ViewerCommon, ImageFilesBecomeBitmapsAndBadOnesNothing) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("vxviewerimg" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(dir);
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before the loader opens it. The same holds for the next two; the last one only
    // creates a file of zero bytes.
    std::ofstream(dir + "/four.bmp", std::ios::binary) << TwoByTwoBmp();
    std::ofstream(dir + "/junk.png", std::ios::binary) << "not a picture at all";
    std::ofstream(dir + "/empty.png", std::ios::binary);

    const ui::HBitmap bitmap = LoadImageFileAsBitmap(marvane::Utf8ToUtf16(dir + "/four.bmp").c_str());
    ASSERT_TRUE(bitmap);
    ui::BitmapInfo info;
    ASSERT_TRUE(ui::GetBitmapInfo(bitmap, &info));
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.height, 2);
    RecordingWindow w;
    w.paint = [&](CvxPaintContext& p) { DrawBitmap(p.hdc, 10, 10, bitmap); };
    const ui::HWnd h = Child(w, ui::Rect::FromSize(0, 0, 40, 40));
    ASSERT_TRUE(h);
    ui::InvalidateRect(h, nullptr, true);
    desktop.PumpUntilIdle();
    // The file stores its lower row first, so red and green on top show that the loader turned the
    // rows the right way up and also put blue, green, red into the order the screen uses.
    EXPECT_EQ(desktop.Pixel(h, {10, 10}), 0xFF0000);
    EXPECT_EQ(desktop.Pixel(h, {11, 10}), 0x00FF00);
    EXPECT_EQ(desktop.Pixel(h, {10, 11}), 0x0000FF);
    EXPECT_EQ(desktop.Pixel(h, {11, 11}), 0xFFFFFF);
    // The painter uses the bitmap by reference, so it is deleted only after the window has been
    // pumped and its pixels read.
    ui::DeleteObject(bitmap);

    // Nothing for no path, bytes that are no picture or no bytes; the loader's error for a
    // missing file or an empty path.
    EXPECT_FALSE(LoadImageFileAsBitmap(nullptr));
    EXPECT_FALSE(LoadImageFileAsBitmap(marvane::Utf8ToUtf16(dir + "/junk.png").c_str()));
    EXPECT_FALSE(LoadImageFileAsBitmap(marvane::Utf8ToUtf16(dir + "/empty.png").c_str()));
    EXPECT_THROW(LoadImageFileAsBitmap(marvane::Utf8ToUtf16(dir + "/missing.png").c_str()),
                 marvane::CmvException);
    EXPECT_THROW(LoadImageFileAsBitmap(u""), marvane::CmvException);
    std::error_code ec;
    // The overload with an error code does not throw, so trouble while cleaning up cannot fail the
    // test.
    std::filesystem::remove_all(dir, ec);
}

TEST_F(ViewerCommon, GeometricPenWidthIsRoundedHalfUpAndAtLeastOnePixel) {
    struct Case {
        double width;
        int rows;
    };
    // Half is added and the fraction cut: 2.5 gives 3, while 2.49 reaches 2.99 and gives 2. The
    // widths 0.3 and -4 come out below one pixel and are raised to 1.
    const Case cases[] = {{0.3, 1}, {1.0, 1}, {2.5, 3}, {2.49, 2}, {-4, 1}};
    for (const Case& c : cases) {
        RecordingWindow w;
        w.paint = [&](CvxPaintContext& p) {
            const ui::HPen pen = CreateGeometricPen(c.width, 0x000000);
            ASSERT_TRUE(pen);
            const ui::HPen old = ui::SelectObject(p.hdc, pen);
            ui::MoveToEx(p.hdc, 10, 20, nullptr);
            ui::LineTo(p.hdc, 60, 20);
            // The old pen goes back in before the new one is deleted, since a pen must not be
            // deleted while a device context has it selected.
            ui::SelectObject(p.hdc, old);
            ui::DeleteObject(pen);
        };
        const ui::HWnd h = Child(w, ui::Rect::FromSize(0, 0, 80, 40));
        ASSERT_TRUE(h);
        ui::InvalidateRect(h, nullptr, true);
        desktop.PumpUntilIdle();
        int rows = 0;
        for (int y = 0; y < 40; ++y) {
            // Looks at the single column x 30, well inside the line from 10 to 60, so the shape of
            // the line's ends cannot add rows. The number of inked rows is then the pen's width.
            if (desktop.PixelsNotOfColour(h, ui::Rect{30, y, 31, y + 1}, 0xFFFFFF) > 0) ++rows;
        }
        EXPECT_EQ(rows, c.rows) << c.width;
        // Each round places its window at the same spot, so the old one has to go before the next
        // is created and read.
        ui::DestroyWindow(h);
    }
}

TEST(ViewerCommonText, LineFeedsGetCarriageReturns) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"", u""},         {u"a\r\nb", u"a\r\nb"},   {u"a\nb", u"a\r\nb"},
        {u"\nx", u"\r\nx"}, {u"x\n\n", u"x\r\n\r\n"}, {u"\r\r\n\n", u"\r\r\n\r\n"},
    };
    // A line feed gets a carriage return only when none stands directly before it. In the last
    // case the first line feed already has one and stays as it is, the second follows a line feed
    // and gains one, and the extra carriage return in front is left alone.
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(ConvertLfToCrLf(in), out) << std::string(in.begin(), in.end());
    }
}

// The window system's file and folder dialogs stood in for: records what it is opened with and
// answers as the test says.
class RecordingDialogs : public CvxCommonDialogs {
public:
    std::vector<FileDialogRequest> requests;
    bool confirm = true;
    std::u16string answer = u"/tmp/out/report.pdf";
    std::u16string folderTitle, folderInitial;

    bool RunFileDialog(const FileDialogRequest& request, std::u16string* path,
                       std::u16string* fileTitle) override {
        // The request is recorded before the answer is decided, so a cancelled dialog can be
        // examined too. On cancel path and fileTitle are left untouched, which means that an empty
        // result in the tests is the helper's doing.
        requests.push_back(request);
        if (!confirm) return false;
        *path = answer;
        *fileTitle = answer.substr(answer.find_last_of(u'/') + 1);
        return true;
    }
    bool RunFolderDialog(const std::u16string& title, const std::u16string& initialFolder, ui::HWnd,
                         std::u16string* folder) override {
        folderTitle = title;
        folderInitial = initialFolder;
        if (!confirm) return false;
        *folder = u"/tmp/out";
        return true;
    }
};

struct ViewerCommonDialogs : ::testing::Test {
    void SetUp() override {
        // The language is fixed because the filter's entry for all files takes its text from the
        // language tables.
        ASSERT_TRUE(marvane::SetUiLanguage(0x409));
        previous = SetCommonDialogs(&dialogs);
    }
    void TearDown() override { SetCommonDialogs(previous); }
    RecordingDialogs dialogs;
    CvxCommonDialogs* previous = nullptr;
};

TEST_F(ViewerCommonDialogs, SaveDialogOffersTheTypeAndAllFilesAndReturnsTheChoice) {
    const std::u16string all = marvane::GetLangText(27016);
    ASSERT_FALSE(all.empty());
    // The filter keeps its text form; the dialog gets its two entries.
    EXPECT_EQ(BuildFileDialogFilter(u"PDF", u"pdf"),
              u"PDF(*.pdf)\t*.pdf\t" + all + u"(*.*)\t*.*\t");
    // The expected string is given its length, 4, because it contains NULs and would otherwise be
    // cut after the first letter.
    EXPECT_EQ(ConvertTabsToNuls(u"a\tb\t"), std::u16string(u"a\0b\0", 4));

    std::u16string title;
    EXPECT_EQ(ShowFileDialog(u"PDF", u"pdf", u"/data/in/sales.pdf", &title, false, true),
              u"/tmp/out/report.pdf");
    EXPECT_EQ(title, u"report.pdf");
    ASSERT_EQ(dialogs.requests.size(), 1u);
    // This reference points into the vector and may dangle once another request is added, so the
    // cancelled dialog further down is read through back() instead.
    const FileDialogRequest& r = dialogs.requests[0];
    EXPECT_FALSE(r.open);
    EXPECT_TRUE(r.overwritePrompt);
    const std::vector<FileDialogFilter> filters = {{u"PDF(*.pdf)", u"*.pdf"},
                                                   {all + u"(*.*)", u"*.*"}};
    EXPECT_EQ(r.filters, filters);
    EXPECT_EQ(r.initialFolder, u"/data/in");
    EXPECT_EQ(r.initialName, u"sales.pdf");

    dialogs.confirm = false;
    EXPECT_EQ(ShowOpenFileDialog(u"PDF", u"pdf", u"x.pdf", &title), u"");
    // The title still held the name from the first dialog, so the empty text shows that a cancel
    // clears it.
    EXPECT_EQ(title, u"");
    EXPECT_TRUE(dialogs.requests.back().open);
}

TEST_F(ViewerCommonDialogs, InitialNameLosesWhatNoFileNameHolds) {
    // The path is split at its last slash, and only then is the name cleaned of wildcards, quotes,
    // angle brackets, bars, colons and control characters. A file directly under the root keeps
    // "/" as its folder, a path ending in a slash gives an empty name, and a path without a slash
    // gives an empty folder. Spaces and parentheses stay.
    const std::pair<std::u16string, std::pair<std::u16string, std::u16string>> cases[] = {
        {u"/d/a?b*c.pdf", {u"/d", u"abc.pdf"}},
        {u"q<u>o\"t|e:s\x01\t.pdf", {u"", u"quotes.pdf"}},
        {u"/only/folder/", {u"/only/folder", u""}},
        {u"/top.pdf", {u"/", u"top.pdf"}},
        {u"", {u"", u""}},
        {u"report 2024 (final).pdf", {u"", u"report 2024 (final).pdf"}},
    };
    for (const auto& [path, expected] : cases) {
        ShowSaveFileDialog(u"PDF", u"pdf", path);
        ASSERT_FALSE(dialogs.requests.empty());
        EXPECT_EQ(dialogs.requests.back().initialFolder, expected.first);
        EXPECT_EQ(dialogs.requests.back().initialName, expected.second);
    }
}

TEST_F(ViewerCommonDialogs, FolderDialogAndTheWindowSystemsWithoutADisplayAnswerAsCancelled) {
    EXPECT_EQ(ShowBrowseFolderDialog(u"Pick", u"/data"), u"/tmp/out");
    EXPECT_EQ(dialogs.folderTitle, u"Pick");
    EXPECT_EQ(dialogs.folderInitial, u"/data");
    dialogs.confirm = false;
    EXPECT_EQ(ShowBrowseFolderDialog(u"Pick", u""), u"");
    // Uninstalled: the window system's dialogs again, which cannot show without a display.
    EXPECT_EQ(SetCommonDialogs(nullptr), &dialogs);
    EXPECT_EQ(GetCommonDialogs(), &WindowSystemDialogs());
    // Installing returns what was set before, and that was null. The getter replaces null by the
    // window system's dialogs, but the setter reports it as it is, so a saved value can be handed
    // back unchanged.
    EXPECT_EQ(SetCommonDialogs(&WindowSystemDialogs()), nullptr);
    // This fixture creates no test desktop, so there is no display; the helpers turn the dialog's
    // failure to open into the same empty answer as a cancel.
    EXPECT_EQ(ShowSaveFileDialog(u"PDF", u"pdf", u"a.pdf"), u"");
    EXPECT_EQ(ShowBrowseFolderDialog(u"Pick", u"/data"), u"");
    EXPECT_TRUE(dialogs.requests.empty()) << "the uninstalled stand-in is not asked";
}

// A key pressed and released, handled by the loop that waits (a modal dialog's).
void Press(uint32_t vk) {
    ui::InjectKey(vk, true);
    ui::InjectKey(vk, false);
}

// The window system's dialogs behind the helpers, driven by injected input in a folder of their
// own under an owner window.
struct ViewerCommonSystemDialogs : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(marvane::SetUiLanguage(0x409));
        ASSERT_EQ(GetCommonDialogs(), &WindowSystemDialogs());
        std::string t = (std::filesystem::temp_directory_path() / "vxviewerdlgXXXXXX").string();
        // mkdtemp replaces the six X characters in place and creates the folder, so it needs the
        // string's own writable buffer, and the name is copied to dir only afterwards.
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir = t;
        std::ofstream(dir + "/old.pdf") << "x";
        std::filesystem::create_directories(dir + "/out");
        owner = viewercommontest::MakeWhiteTop(ui::Rect::FromSize(300, 150, 700, 500),
                                               ui::WS_OVERLAPPEDWINDOW);
        ASSERT_TRUE(owner);
        ui::ShowWindow(owner, ui::SW_SHOW);
        // The callbacks find the dialog by asking for the active window. With the owner active
        // beforehand, an active window other than the owner shows that a dialog has opened.
        ui::SetActiveWindow(owner);
        desktop.PumpUntilIdle();
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::u16string U(const std::string& s) const { return marvane::Utf8ToUtf16(s); }
    // The texts of the dialog's type list.
    static std::vector<std::u16string> Types(ui::HWnd dlg) {
        const ui::HWnd box = ui::GetDlgItem(dlg, ui::kFileDlgType);
        std::vector<std::u16string> out;
        const auto n = ui::SendMessage(box, ui::CB_GETCOUNT, 0, 0);
        for (ui::LResult i = 0; i < n; ++i) {
            char16_t text[256] = {};
            ui::SendMessage(box, ui::CB_GETLBTEXT, static_cast<ui::WParam>(i),
                            reinterpret_cast<ui::LParam>(text));
            out.emplace_back(text);
        }
        return out;
    }
    bool CentredOverOwner(ui::HWnd dlg) const {
        ui::Rect o, d;
        ui::GetWindowRect(owner, &o);
        ui::GetWindowRect(dlg, &d);
        // Compares the sums of opposite edges, which are twice the centres, and so avoids halving.
        // A difference of 2 in the sums is one pixel between the centres, enough to absorb odd
        // sizes.
        return std::abs((o.left + o.right) - (d.left + d.right)) <= 2 &&
               std::abs((o.top + o.bottom) - (d.top + d.bottom)) <= 2;
    }
    ui::TestDesktop desktop;
    ui::HWnd owner;
    std::string dir;
};

TEST_F(ViewerCommonSystemDialogs, FileDialogOffersTwoTypesKeepsTheCleanNameAndReturnsTheChoice) {
    const std::u16string all = marvane::GetLangText(27016);
    ASSERT_FALSE(all.empty());
    std::vector<std::u16string> types;
    std::u16string name, shownIn;
    bool centred = false, isDialog = false;
    // Has to be registered before the dialog is opened, because ShowFileDialog does not return
    // until the dialog closes. The callback runs once the dialog's loop is idle, copies what it
    // sees into the locals and ends the dialog; the checks follow after the call returns.
    desktop.WhenIdle([&] {
        const ui::HWnd dlg = ui::GetActiveWindow();
        isDialog = dlg != owner && ui::GetDlgItem(dlg, ui::kFileDlgName);
        types = Types(dlg);
        name = ui::GetWindowText(ui::GetDlgItem(dlg, ui::kFileDlgName));
        shownIn = ui::GetWindowText(ui::GetDlgItem(dlg, ui::kFileDlgPath));
        centred = CentredOverOwner(dlg);
        ui::SetFocus(ui::GetDlgItem(dlg, ui::kFileDlgName));
        // Selecting the whole offered name makes the typed one replace it instead of being added
        // to it.
        ui::SendMessage(ui::GetDlgItem(dlg, ui::kFileDlgName), ui::EM_SETSEL, 0, -1);
        desktop.Type(u"chosen.pdf");
        Press(ui::VK_RETURN);
    });
    std::u16string title;
    const std::u16string got =
        ShowFileDialog(u"PDF", u"pdf", U(dir + "/sa?les*.pdf"), &title, false, true);
    ASSERT_TRUE(isDialog);
    EXPECT_EQ(types, (std::vector<std::u16string>{u"PDF(*.pdf)", all + u"(*.*)"}));
    EXPECT_EQ(name, u"sales.pdf") << "? and * dropped, the rest of the name kept";
    EXPECT_EQ(shownIn, U(dir));
    EXPECT_TRUE(centred);
    EXPECT_EQ(got, U(dir + "/chosen.pdf"));
    EXPECT_EQ(title, u"chosen.pdf");

    // Cancel: empty, the title too.
    desktop.WhenIdle([&] { Press(ui::VK_ESCAPE); });
    EXPECT_EQ(ShowOpenFileDialog(u"PDF", u"pdf", U(dir + "/old.pdf"), &title), u"");
    EXPECT_EQ(title, u"");

    // Open: the initial name confirmed as it stands.
    desktop.WhenIdle([&] { Press(ui::VK_RETURN); });
    // Enter alone returns the full path, so the folder shown and the offered name are joined again
    // to the path that was passed in.
    EXPECT_EQ(ShowOpenFileDialog(u"PDF", u"pdf", U(dir + "/old.pdf"), &title), U(dir + "/old.pdf"));
    EXPECT_EQ(title, u"old.pdf");
}

TEST_F(ViewerCommonSystemDialogs, FolderDialogStartsOnTheInitialFolderAndCancelGivesNothing) {
    std::u16string shown;
    desktop.WhenIdle([&] {
        shown = ui::GetWindowText(ui::GetDlgItem(ui::GetActiveWindow(), ui::kFolderDlgPath));
        Press(ui::VK_RETURN);
    });
    EXPECT_EQ(ShowBrowseFolderDialog(u"Export to", U(dir + "/out")), U(dir + "/out"));
    EXPECT_EQ(shown, U(dir + "/out"));
    desktop.WhenIdle([&] { Press(ui::VK_ESCAPE); });
    EXPECT_EQ(ShowBrowseFolderDialog(u"Export to", U(dir), owner), u"");
}

// Records what a derived font dialog is told.
class RecordingFontDialog : public CvxCenterFontDialog {
public:
    using CvxCenterFontDialog::CvxCenterFontDialog;
    ui::HWnd initialised;
    int messages = 0;

protected:
    // Keeps the handle, so that the test can check that the derived class was told of the same
    // window that GetDialog returns and the desktop shows as active.
    bool OnInitDialog(ui::HWnd dialog) override {
        initialised = dialog;
        return true;
    }
    intptr_t OnMessage(ui::HWnd, uint32_t, ui::WParam, ui::LParam) override {
        // Counting is all that happens here. The dialog still reacts to Enter and Escape in the
        // test below, so a result of 0 leaves the message to its normal handling.
        ++messages;
        return 0;
    }
};

TEST_F(ViewerCommonSystemDialogs, FontDialogIsCentredWithoutColourControlsAndWritesOnOkOnly) {
    marvane::LOGFONTW lf;
    lf.lfHeight = -16;  // 12 points at 96 dpi
    lf.lfWeight = 700;
    // The 12 units are the 11 characters of the name and its terminating NUL.
    std::copy_n(u"DejaVu Sans", 12, lf.lfFaceName);
    const uint32_t flags = ui::CF_INITTOLOGFONTSTRUCT | ui::CF_EFFECTS | ui::CF_TTONLY |
                           ui::CF_NOVERTFONTS | ui::CF_SCREENFONTS;
    std::u16string face, size;
    // The flags start with the values that fail the checks, so a callback that does not run cannot
    // pass for a correct dialog.
    bool centred = false, colourControls = true, sameDialog = false;
    // Declared before the callback because that captures it, and given a pointer to lf, which is
    // where an accepted choice is written.
    RecordingFontDialog dialog(&lf, flags, owner);
    desktop.WhenIdle([&] {
        const ui::HWnd dlg = ui::GetActiveWindow();
        sameDialog = dlg == dialog.GetDialog() && dlg == dialog.initialised && dlg != owner;
        centred = CentredOverOwner(dlg);
        face = ui::GetWindowText(ui::GetDlgItem(dlg, ui::kFontFaceEdit));
        size = ui::GetWindowText(ui::GetDlgItem(dlg, ui::kFontSizeEdit));
        for (uintptr_t id : {1091u, 1139u}) {
            const ui::HWnd item = ui::GetDlgItem(dlg, id);
            colourControls = item && ui::IsWindowVisible(item);
        }
        Press(ui::VK_RETURN);
    });
    ASSERT_TRUE(dialog.DoModal());
    EXPECT_TRUE(sameDialog);
    EXPECT_TRUE(centred);
    EXPECT_FALSE(colourControls);
    EXPECT_EQ(face, u"DejaVu Sans");
    EXPECT_EQ(size, u"12");
    EXPECT_GT(dialog.messages, 0) << "the derived dialog sees the messages after its set-up";
    EXPECT_FALSE(dialog.GetDialog());
    // The point size is in tenths, so 120 stands for the 12 shown in the size field. Going back,
    // 12 points at 96 dpi are 12 * 96 / 72 = 16 pixels, which is why the height is still -16 after
    // OK.
    EXPECT_EQ(dialog.GetPointSize(), 120);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"DejaVu Sans");
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfHeight, -16);

    // Cancel leaves the LOGFONT alone; without one the dialog refuses to run.
    lf.lfHeight = -21;
    desktop.WhenIdle([&] { Press(ui::VK_ESCAPE); });
    RecordingFontDialog cancelled(&lf, flags, owner);
    EXPECT_FALSE(cancelled.DoModal());
    // A height of 21 pixels is 15.75 points at 96 dpi. It also differs from the earlier -16, so a
    // result written back from the first dialog would show up here.
    EXPECT_EQ(lf.lfHeight, -21);
    RecordingFontDialog none(nullptr, flags);
    EXPECT_FALSE(none.DoModal());
    EXPECT_FALSE(none.initialised);
}

TEST(ViewerCommonNumbers, NumericEditTextOfAValue) {
    struct Case {
        double value;
        int decimals;
        bool fixed;
        std::u16string text;
    };
    // Fixed decimals keep trailing zeros; otherwise zeros at the end go, and the point with them
    // when nothing follows it. An exact half goes to the even digit, so 2.5 without decimals is 2
    // and -0.25 with one is -0.2. A negative value that rounds to nothing loses its sign too:
    // -0.0001 with two decimals gives 0.
    const Case cases[] = {
        {2.5, 2, true, u"2.50"},       {2.5, 4, false, u"2.5"},
        {3, 4, false, u"3"},           {2.5, 4, true, u"2.5000"},
        {100, 2, true, u"100.00"},     {2.5, 0, false, u"2"},
        {-0.25, 1, true, u"-0.2"},     {1.0 / 3, 9, true, u"0.333333333"},
        {120.500, 3, false, u"120.5"}, {-0.0001, 2, false, u"0"},
    };
    // Whatever the process's locale says of the decimal point.
    const char* decimalComma = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Case& c : cases) {
        CvxNumericEdit edit;
        edit.SetDecimals(c.decimals);
        edit.SetFixedDecimals(c.fixed);
        EXPECT_EQ(edit.FormatValue(c.value), c.text) << c.value << " " << c.decimals;
    }
    // setlocale returns null when the German locale is not installed. The cases then run under the
    // locale already in force, and there is nothing to restore.
    if (decimalComma) setlocale(LC_NUMERIC, "C");
}

TEST(ViewerCommonNumbers, NumericEditValueOfAText) {
    // Blanks in front are skipped and the longest numeric beginning counts, so 1.2.3 gives 1.2 and
    // a text that does not start as a number gives 0. The long case has 31 digits and the expected
    // value 30: the last digit is not read.
    const std::pair<std::u16string, double> cases[] = {
        {u"200abc", 200},  {u"", 0},
        {u"  -1.5", -1.5}, {u"1,5", 1},
        {u"+-3", 0},       {u"1.2.3", 1.2},
        {u"abc", 0},       {u"1234567890123456789012345678901", 123456789012345678901234567890.0},
        {u"\u4e00", 0},
    };
    // The German locale uses a decimal comma, yet 1,5 must still give 1 and 1.2.3 must give 1.2,
    // so reading a value may not depend on the process's locale.
    const char* decimalComma = setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const auto& [text, value] : cases) {
        EXPECT_DOUBLE_EQ(CvxNumericEdit::ParseValue(text), value)
            << std::string(text.begin(), text.end());
    }
    if (decimalComma) setlocale(LC_NUMERIC, "C");
}

TEST_F(ViewerCommon, NumericEditLetsOnlyNumbersBeTypedExceptWithCtrl) {
    ui::CreateParams p;
    p.className = ui::WC_EDIT;
    p.style = ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER;
    p.Place(ui::Rect::FromSize(10, 10, 200, 24));
    p.parent = top;
    const ui::HWnd h = ui::CreateWindowEx(p);
    ASSERT_TRUE(h);
    CvxNumericEdit edit;
    ASSERT_TRUE(edit.SubclassWindow(h));
    edit.SetDecimals(2);
    edit.SetValue(100);
    // Two decimals appear although SetFixedDecimals was not called, so a new edit starts with
    // fixed decimals on.
    EXPECT_EQ(ui::GetWindowText(h), u"100.00");
    ui::SetFocus(h);
    ui::SendMessage(h, ui::EM_SETSEL, 0, -1);
    // The filter judges single characters, not the text they form: x, a, b and e are dropped,
    // while the plus sign gets in although it stands at the end. The field then holds -12.5+, and
    // Backspace, which also passes, takes the plus away.
    desktop.Type(u"x-1a2.b5e+");
    desktop.Key(ui::VK_BACK);
    EXPECT_EQ(ui::GetWindowText(h), u"-12.5");
    EXPECT_DOUBLE_EQ(edit.GetValue(), -12.5);

    // Ctrl+A then Ctrl+C, and a paste of it back at the end: the shortcuts reach the edit.
    desktop.KeyDown(ui::VK_CONTROL);
    desktop.Key('A');
    desktop.Key('C');
    // The caret is placed behind the five characters of -12.5, which also removes the selection
    // made by Ctrl+A; otherwise the paste would replace the text. The result is no longer a
    // number, which shows that pasted text is not held to the typing filter.
    ui::SendMessage(h, ui::EM_SETSEL, 5, 5);
    desktop.Key('V');
    desktop.KeyUp(ui::VK_CONTROL);
    EXPECT_EQ(ui::GetWindowText(h), u"-12.5-12.5");
    // A released Ctrl lets no letter through, however often it was pressed.
    desktop.Type(u"q");
    EXPECT_EQ(ui::GetWindowText(h), u"-12.5-12.5");
}

}  // namespace viewer_common_test
