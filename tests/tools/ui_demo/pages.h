// The pages of ui_demo: each window issue adds one, and each builds its windows on whatever
// display the window system runs on (the test desktop for --shot), so that the tests build the
// same page they check.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/core/messages.h"
#include "ui/core/window.h"

typedef struct _cairo cairo_t;

namespace vexil::uidemo {

struct Page {
    const char* name;
    // Builds the page's windows, shown, and returns its top-level window (null on failure).
    // `settle` lets the page's queue run empty (the test desktop's PumpUntilIdle); a page that
    // changes what it shows after its first painting (a scroll) calls it in between.
    ui::HWnd (*build)(void (*settle)());
    // Its shot shows the windows over the frame too (tips, menus), as the screen does.
    bool withPopups = false;
};

// The page of that name, null for none.
const Page* FindPage(std::string_view name);
// The names of every page, comma separated, for messages.
std::string PageNames();

// ---- The windows the pages are made of (panel.cpp)
using PaintFn = std::function<void(cairo_t* cr, int width, int height)>;
// What a visible child of `parent` of class `cls` is made with.
ui::CreateParams ChildParams(ui::HWnd parent, const char16_t* cls, const char16_t* text,
                             uintptr_t id, ui::Rect r, uint32_t style, uint32_t exStyle);
// A page's frame (class "VxDemoFrame", a light grey background, clipping its children), hidden.
ui::HWnd MakeFrame(const char16_t* text, ui::Rect r);
// A visible child (class "VxDemoPanel") that paints itself with `paint` on its client area and
// erases nothing.
ui::HWnd MakePanel(ui::HWnd parent, const char16_t* text, uintptr_t id, ui::Rect r, uint32_t style,
                   uint32_t exStyle, PaintFn paint);

// ---- The core page: windows, clipping, transparency and scrolling.
ui::HWnd BuildCorePage(void (*settle)());

// Where the core page puts its parts (client coordinates of the page's frame) and the colours
// they show, for the tests that look at it.
namespace corepage {
constexpr uint32_t kFrame = 0xE8E8E8;
constexpr uint32_t kClipParent = 0x2F6FDB;
constexpr uint32_t kClipChildA = 0xF2C230;
constexpr uint32_t kClipChildB = 0x1FA89A;
constexpr uint32_t kGrandChild = 0x114D47;
constexpr uint32_t kOpenParent = 0x3DAA4C;
constexpr uint32_t kOpenStripe = 0x23662C;
constexpr uint32_t kOpenChild = 0xE86AA6;
constexpr uint32_t kLowerSibling = 0xF08A24;
constexpr uint32_t kUpperSibling = 0x7B4FC9;
constexpr uint32_t kCheckerLight = 0xD0D0D0;
constexpr uint32_t kCheckerDark = 0x9A9A9A;
constexpr uint32_t kTransparentInk = 0xD93025;
constexpr uint32_t kEdged = 0xFFFFFF;
constexpr uint32_t kBands[4] = {0xFBE3B5, 0xB5D8FB, 0xC9F2C0, 0xF4C2D7};
constexpr int kBandHeight = 10;
constexpr int kScrolled = 30;  // how far the scrolling window's content moved up
}  // namespace corepage

// ---- The gdi page: what device contexts draw, one panel for each kind of drawing.
ui::HWnd BuildGdiPage(void (*settle)());

// Where the gdi page puts its panels (client coordinates of its frame) and what they hold, for
// the tests that look at it.
namespace gdipage {
constexpr int32_t kFrameWidth = 820;
constexpr int32_t kFrameHeight = 590;
constexpr int32_t kTitleHeight = 18;  // each panel's title; its drawing starts below it
constexpr ui::Rect kPens = ui::Rect::FromSize(10, 10, 250, 140);
constexpr ui::Rect kXor = ui::Rect::FromSize(270, 10, 260, 140);
constexpr int32_t kXorLineX = 20;    // the 4-pixel NOT-XOR line's x in each half
constexpr int32_t kXorTwiceX = 130;  // where the half drawn twice starts
constexpr ui::Rect kEdges = ui::Rect::FromSize(540, 10, 250, 140);
constexpr ui::Rect kFrames = ui::Rect::FromSize(10, 160, 380, 130);
constexpr ui::Rect kGradients = ui::Rect::FromSize(400, 160, 180, 130);
constexpr ui::Rect kIcons = ui::Rect::FromSize(590, 160, 200, 130);
constexpr ui::Rect kBlit = ui::Rect::FromSize(10, 300, 380, 120);
constexpr ui::Rect kReport = ui::Rect::FromSize(400, 300, 390, 120);
constexpr ui::Rect kFaces = ui::Rect::FromSize(10, 430, 780, 145);
constexpr int32_t kFacesSplit =
    470;  // the faces on the left, wrapped and aligned text on the right
constexpr uint32_t kKeyColour = 0xFF00FF;  // magenta, the transparent blit's key
// The UI faces' lines, top down, each the label, kFaceLatin (with a mnemonic) and kFaceChinese,
// 3 pixels apart.
struct FaceLine {
    const char16_t* face;
    double points;
    const char16_t* label;
};
constexpr FaceLine kFaceLines[] = {
    {u"MS Shell Dlg", 8, u"MS Shell Dlg 8"},
    {u"MS Shell Dlg", 9, u"MS Shell Dlg 9"},
    {u"MS Shell Dlg", 10, u"MS Shell Dlg 10"},
    {u"Microsoft Sans Serif", 8, u"Microsoft Sans Serif 8"},
    {u"Microsoft Sans Serif", 9, u"Microsoft Sans Serif 9"},
    {u"宋体", 9, u"宋体 9"},
    {u"Courier New", 10, u"Courier New 10"},
};
constexpr std::u16string_view kFaceLatin = u": The &quick brown fox, ";
constexpr std::u16string_view kFaceChinese = u"报表设计器与打印预览";
}  // namespace gdipage

// ---- The controls page: statics, buttons, edits, list boxes, scroll bars and a progress bar in
// their states.
ui::HWnd BuildControlsPage(void (*settle)());

// Where the controls page puts its controls (client coordinates of its frame) and what they
// show, for the tests that look at it.
namespace controlspage {
constexpr int32_t kFrameWidth = 820;
constexpr int32_t kFrameHeight = 600;
constexpr uint32_t kPageBackground = 0xE8E8E8;  // the frame's, which the controls take too
constexpr ui::Rect kStaticsBox = ui::Rect::FromSize(10, 10, 260, 160);
constexpr ui::Rect kColouredStaticRect = ui::Rect::FromSize(20, 110, 190, 22);
constexpr uintptr_t kColouredStaticId = 106;
constexpr ui::Rect kLinkRect = ui::Rect::FromSize(20, 135, 150, 16);
constexpr uint32_t kColouredStatic = 0xB0F2FF;      // 0x00BBGGRR: a light yellow
constexpr uint32_t kColouredStaticText = 0x000080;  // a dark red
constexpr ui::Rect kButtonsBox = ui::Rect::FromSize(10, 180, 260, 250);
constexpr ui::Rect kNormalButton = ui::Rect::FromSize(20, 200, 110, 26);
constexpr ui::Rect kDefaultButton = ui::Rect::FromSize(145, 200, 110, 26);
constexpr ui::Rect kFlatButton = ui::Rect::FromSize(20, 232, 110, 26);
constexpr ui::Rect kDisabledButton = ui::Rect::FromSize(145, 232, 110, 26);
constexpr ui::Rect kPressedButton = ui::Rect::FromSize(20, 264, 110, 26);
constexpr ui::Rect kOwnerButtonRect = ui::Rect::FromSize(145, 264, 110, 26);
constexpr uint32_t kOwnerButton = 0x8A5A2B;  // a dark blue
constexpr ui::Rect kCheckedBox = ui::Rect::FromSize(20, 298, 110, 20);
constexpr ui::Rect kUncheckedBox = ui::Rect::FromSize(145, 298, 110, 20);
constexpr ui::Rect kFlatCheck = ui::Rect::FromSize(20, 322, 110, 20);
constexpr ui::Rect kThreeState = ui::Rect::FromSize(145, 322, 110, 20);
constexpr ui::Rect kRadioOne = ui::Rect::FromSize(20, 346, 110, 20);
constexpr ui::Rect kRadioTwo = ui::Rect::FromSize(145, 346, 110, 20);  // the checked one
constexpr ui::Rect kDisabledCheck = ui::Rect::FromSize(20, 370, 130, 20);
// A sorted list of 20 Latin and Chinese names (more than its rows: it shows its scroll bar).
constexpr ui::Rect kPlainList = ui::Rect::FromSize(285, 10, 150, 200);
constexpr int kPlainSelected = 2;
constexpr ui::Rect kOwnerList = ui::Rect::FromSize(450, 10, 150, 6 * 24 + 2);
constexpr int32_t kSwatchRow = 24;
constexpr int32_t kSwatchWidth = 30;
constexpr uint32_t kSwatches[6] = {0x0000E0, 0x00A000, 0xE00000, 0x00B0FF, 0xC04090, 0x909000};
constexpr int kOwnerSelected = 1;
constexpr ui::Rect kExtendedList = ui::Rect::FromSize(285, 220, 315, 110);
constexpr int kExtendedSelected[3] = {1, 3, 4};
constexpr ui::Rect kVertBar = ui::Rect::FromSize(615, 10, 17, 200);  // 0-100, page 10
constexpr int32_t kVertBarPos = 30;
constexpr ui::Rect kHorzBar = ui::Rect::FromSize(645, 10, 160, 17);
constexpr ui::Rect kInactiveBar = ui::Rect::FromSize(645, 40, 160, 17);  // nothing to scroll
constexpr ui::Rect kProgress = ui::Rect::FromSize(645, 70, 160, 20);
constexpr int kProgressPercent = 60;
// The edits' group box, and the edits in it.
constexpr ui::Rect kEditArea = ui::Rect::FromSize(285, 345, 525, 245);
// Its first four characters selected; shown without the focus (ES_NOHIDESEL).
constexpr ui::Rect kSelectionEdit = ui::Rect::FromSize(295, 365, 250, 24);
constexpr const char16_t* kSelectionText = u"Part of this line is selected";
constexpr int kSelectedUnits = 4;
// The focused one, with an input method's composition at its end.
constexpr ui::Rect kCompositionEdit = ui::Rect::FromSize(555, 365, 245, 24);
constexpr const char16_t* kCompositionText = u"ni hao";
constexpr ui::Rect kReadOnlyEdit = ui::Rect::FromSize(295, 397, 250, 24);
// Its mask dots are alike, where the letters are not.
constexpr ui::Rect kPasswordEdit = ui::Rect::FromSize(555, 397, 245, 24);
constexpr const char16_t* kPasswordText = u"Wil1";
constexpr ui::Rect kMultiLineEdit = ui::Rect::FromSize(295, 429, 505, 150);
constexpr int kMultiLineLines = 3;
}  // namespace controlspage

// ---- The edit page: one multi-line edit, focused, filling the frame.
ui::HWnd BuildEditPage(void (*settle)());
namespace editpage {
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr uintptr_t kEditId = 100;
constexpr double kPoints = 11;  // MS Shell Dlg
}  // namespace editpage

// ---- The dialogs page: the modeless search dialog of the test resource module.
ui::HWnd BuildDialogsPage(void (*settle)());
namespace dialogspage {
constexpr int32_t kSearchDialog = 253;  // 257 x 64 dialog units
constexpr const char16_t* kSearchText = u"销售额";
constexpr int32_t kCaptionText = 28127;  // the caption's language text ("Find", "查找")
}  // namespace dialogspage

// ---- The complex page: a designer's frame with a command bar and toolbars in a rebar, a splitter
// between a checked tree and a pane, a tracking tip and a status bar.
ui::HWnd BuildComplexPage(void (*settle)());

// ---- The common dialogs page: buttons that open the file, folder and print dialogs.
ui::HWnd BuildCommonDialogsPage(void (*settle)());
namespace complexpage {
constexpr int32_t kFrameWidth = 900;
constexpr int32_t kFrameHeight = 520;
constexpr uintptr_t kRebar = 59440;
constexpr uintptr_t kViewerBar = 59441;
constexpr uintptr_t kDesignBar = 59442;
constexpr uintptr_t kInsertBar = 59443;
constexpr uintptr_t kFontBar = 59444;
// The font toolbar's placeholder and the two boxes on it.
constexpr int32_t kFontBoxes = 1;
constexpr uintptr_t kFontNameBox = 59445;
constexpr uintptr_t kFontSizeBox = 59446;
constexpr uintptr_t kCommandBar = 59444;
constexpr uintptr_t kStatusBar = 59393;
constexpr uintptr_t kSplitter = 212;
// The tree and the pane are the splitter's.
constexpr uintptr_t kTree = 213;
constexpr uintptr_t kPane = 214;
constexpr int32_t kCommandBarFirst = 1;  // the command bar's buttons' ids: 1, 2, ...
constexpr const char16_t* kStatusText = u"就绪";
// The tracking tip: its tool and text, and its place in the pane's client area.
constexpr int32_t kTrackTool = 11004;
constexpr const char16_t* kTrackText = u"销售额: 1,250";
constexpr ui::Point kTrackAt{120, 60};
// The viewer toolbar's placeholders and the controls on them.
constexpr int32_t kPostLayout = 10001;
constexpr int32_t kSearchBox = 10003;
constexpr int32_t kPageBox = 10004;
constexpr const char16_t* kSearchText = u"华东";
constexpr int32_t kInsertLeast = 46;  // the insert toolbar's band keeps two buttons at least
}  // namespace complexpage
// ---- The platform page: the desktop services' states, a line each.
ui::HWnd BuildPlatformPage(void (*settle)());

}  // namespace vexil::uidemo
