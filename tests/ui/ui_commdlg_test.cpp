// The common dialogs on the test desktop, driven by injected input: the font dialog (a Windows
// face name opening on the family drawn for it, styles, sizes and effects round-tripping, typed
// faces and sizes refused, the hook's points with its context) and the colour dialog (the fields
// following each other, swatches and the field clicked, the shared custom colours kept across
// openings); their screenshots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/fontfiles.h"
#include "core/fonts.h"
#include "support/imagejudge.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/metrics.h"
#include "ui/dialogs/commdlg.h"
#include "ui/dialogs/dialog.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/uifonts.h"
#include "ui/testkit/testdesktop.h"
#include "uitest.h"

namespace ui_commdlg_test {

using namespace uitest;

// What a hook saw, in order, and the dialog it was given.
struct HookLog {
    std::vector<uint32_t> messages;  // WM_INITDIALOG, CDHM_CHANGED, CDHM_OK, WM_DESTROY
    int vetoes = 0;                  // OKs to refuse before letting one through
    // Kept from the latest logged message, so after the call returns a test can check that this
    // window no longer exists.
    HWnd dialog;
    // Static, so that it can be handed over as a plain function pointer; the log itself comes back
    // through the context. Four messages are recorded and the rest fall through to 0.
    static intptr_t Hook(void* context, HWnd dlg, uint32_t message, WParam, LParam) {
        auto* log = static_cast<HookLog*>(context);
        if (message == WM_INITDIALOG || message == CDHM_CHANGED || message == CDHM_OK || message == WM_DESTROY) {
            log->messages.push_back(message);
            log->dialog = dlg;
        }
        // The message is already logged at this point, so a vetoed OK still counts in
        // Count(CDHM_OK). Returning 1 keeps the dialog open, and each veto uses up one of the
        // count.
        if (message == CDHM_OK && log->vetoes > 0) {
            --log->vetoes;
            return 1;
        }
        return 0;
    }
    // The hook holds this object's address, so the log must stay in place and outlive the dialog
    // call.
    CommonDialogHook Get() { return CommonDialogHook{&HookLog::Hook, this}; }
    int Count(uint32_t m) const { return static_cast<int>(std::count(messages.begin(), messages.end(), m)); }
};

// A key as the dialog's own loop sees it (desktop.Key would pump past the dialog manager).
void Key(uint32_t vk) {
    // Both halves are only queued here; whichever message loop runs next takes them, which lets a
    // callback inject a key and return before the dialog acts on it.
    InjectKey(vk, true);
    InjectKey(vk, false);
}

// The dialog calls are modal and block until the dialog closes. A test therefore queues its user
// actions with WhenIdle first and then makes the call; the callback runs inside the dialog's own
// loop and has to end the dialog, or the call would not return.
class UiCommonDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterDialogClass());
        owner.MakeTop(Rect::FromSize(200, 150, 800, 600));
        desktop.PumpUntilIdle();
    }
    // Replaces the text of a dialog's edit as a user would: focus, select all, type.
    void TypeInto(int32_t id, std::u16string_view text) {
        // The edit is looked up in the active window, so this works only while the dialog itself
        // is active, not while a message box lies over it.
        const HWnd edit = GetDlgItem(GetActiveWindow(), static_cast<uintptr_t>(id));
        SetFocus(edit);
        // The range 0 to -1 selects the whole text, so the first typed character replaces what was
        // there instead of adding to it.
        SendMessage(edit, EM_SETSEL, 0, -1);
        desktop.Type(text);
    }
    HWnd Item(int32_t id) { return GetDlgItem(GetActiveWindow(), static_cast<uintptr_t>(id)); }
    std::string Shot(const char* name) {
        // The process id keeps test processes running side by side from overwriting each other's
        // pictures.
        return (std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()) + ".png"))
            .string();
    }

    // Declared before the owner window, so it is constructed first and destroyed last; the window
    // never outlives its desktop.
    TestDesktop desktop;
    Recorder owner;
};

std::u16string FaceOf(const marvane::LOGFONTW& lf) {
    // Stops at the first NUL or after 32 units, so a name that fills the array without a
    // terminator is still read within bounds.
    return std::u16string(lf.lfFaceName, std::find(lf.lfFaceName, lf.lfFaceName + 32, u'\0'));
}

marvane::LOGFONTW SimSun9(int32_t weight, bool italic, bool underline) {
    marvane::LOGFONTW lf;
    const std::u16string face = u"宋体";
    // Copies the two characters without a terminator; the rest of the array has to be zero for
    // FaceOf to find the end of the name.
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    // 9 * 96 / 72 = 12; the minus sign asks for character height rather than cell height.
    lf.lfHeight = -12;  // 9 points at 96 dpi
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfCharSet = 134;
    return lf;
}

constexpr uint32_t kDesignerFlags = CF_ENABLEHOOK | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_TTONLY | CF_NOVERTFONTS;

TEST_F(UiCommonDialog, AWindowsFaceOpensOnTheFamilyDrawnForItAndTheChoiceRoundTrips) {
    EnsureUiFonts();
    const marvane::FontFace* mappedFace = marvane::FindFontFace(u"宋体", false, false);
    ASSERT_NE(mappedFace, nullptr);
    const std::u16string mapped = mappedFace->GetName();
    // If the name resolved to itself, the later checks could not tell a mapped face from one
    // passed through unchanged.
    ASSERT_NE(mapped, u"宋体");
    // One opening of the dialog: the LOGFONT passed in, what the user does, and the values
    // expected back. The point size is in tenths, so 105 means 10.5 points.
    struct Case {
        const char* what;
        marvane::LOGFONTW in;
        std::u16string style, size;  // typed before OK (empty: left)
        bool clickUnderline;
        int32_t height, weight;
        uint8_t italic, underline;
        int32_t pointSize;
    };
    // Expected heights follow points * 96 / 72: 10.5 gives 14, and 14 gives 18.67, rounded to 19.
    // The second row types only the start of a style name and still expects italic; the third
    // starts underlined, so its click turns the underline off.
    const Case cases[] = {
        {"bold and underline kept", SimSun9(700, false, true), u"", u"", false, -12, 700, 0, 1, 90},
        {"italic typed, 10.5 points", SimSun9(400, false, false), u"Ital", u"10.5", false, -14, 400, 1, 0, 105},
        {"bold italic, underline off", SimSun9(700, true, true), u"", u"14", true, -19, 700, 1, 0, 140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, because an accepted dialog writes the choice back into it
        // while c.in is still needed for the comparisons below.
        marvane::LOGFONTW lf = c.in;
        HookLog log;
        ChooseFontParams p;
        p.owner = owner.hwnd();
        p.logFont = &lf;
        p.flags = kDesignerFlags;
        p.hook = log.Get();
        std::u16string face, style, size;
        // Starts as true although false is expected, so the check also fails if the callback never
        // ran.
        bool underline = false, colourControls = true;
        desktop.WhenIdle([&] {
            // The opening texts are read before anything is typed, since they are compared with
            // the input and not with the result.
            face = GetWindowText(Item(kFontFaceEdit));
            style = GetWindowText(Item(kFontStyleEdit));
            size = GetWindowText(Item(kFontSizeEdit));
            underline = IsDlgButtonChecked(GetActiveWindow(), kFontUnderline) == BST_CHECKED;
            colourControls = Item(1091) || Item(1139);
            if (!c.style.empty()) TypeInto(kFontStyleEdit, c.style);
            if (!c.size.empty()) TypeInto(kFontSizeEdit, c.size);
            // A refused choice would leave a message box waiting: the test fails instead.
            const HWnd dialog = GetActiveWindow();
            // Queued before the OK so that it runs once the dialog has reacted. The dialog handle
            // is captured by value because this callback runs after the enclosing one has returned
            // and its local is gone.
            desktop.WhenIdle([&, dialog] {
                if (!IsWindow(dialog) || GetActiveWindow() == dialog) return;
                ADD_FAILURE() << "refused: " << testing::PrintToString(GetDlgItemText(GetActiveWindow(), 0xFFFF));
                // Enter closes the message box, then Escape cancels the dialog beneath it;
                // ChooseFont returns false and the test ends instead of hanging.
                desktop.WhenIdle([] { Key(VK_ESCAPE); });
                Key(VK_RETURN);
            });
            if (c.clickUnderline) {
                desktop.Click(Item(kFontUnderline), Point{5, 5});
                desktop.Click(Item(static_cast<int32_t>(IDOK)), Point{5, 5});  // Enter would toggle the box
            } else {
                Key(VK_RETURN);
            }
        });
        ASSERT_TRUE(ChooseFont(p));
        const auto display = marvane::GetFontFamilyDisplayName(mapped);
        // The edit shows the family's display name where there is one, while the LOGFONT gets the
        // plain family name, checked further down.
        EXPECT_EQ(face, display ? *display : mapped);
        EXPECT_EQ(size, u"9");
        // Weight 600 and above counts as bold: 700 with italic opens as Bold Italic, 400 as
        // Regular. The table has no light italic input, so this expression has no branch for one.
        EXPECT_EQ(style, c.in.lfWeight >= 600 ? (c.in.lfItalic ? u"Bold Italic" : u"Bold") : u"Regular");
        EXPECT_EQ(underline, c.in.lfUnderline != 0);
        EXPECT_FALSE(colourControls);
        EXPECT_EQ(FaceOf(lf), mapped);
        EXPECT_EQ(lf.lfHeight, c.height);
        EXPECT_EQ(lf.lfWeight, c.weight);
        EXPECT_EQ(lf.lfItalic, c.italic);
        EXPECT_EQ(lf.lfUnderline, c.underline);
        EXPECT_EQ(lf.lfCharSet, 134) << "what the dialog does not choose stays";
        EXPECT_EQ(p.pointSize, c.pointSize);
        // The hook: first at init, last at the end, OK once, with the dialog it was given.
        ASSERT_GE(log.messages.size(), 3u);
        EXPECT_EQ(log.messages.front(), WM_INITDIALOG);
        EXPECT_EQ(log.messages.back(), static_cast<uint32_t>(WM_DESTROY));
        EXPECT_EQ(log.Count(CDHM_OK), 1);
        // A change is reported exactly when the user changed something. The first case only
        // presses Enter, so filling the fields at opening must not count as a change.
        EXPECT_EQ(log.Count(CDHM_CHANGED) > 0, !c.style.empty() || !c.size.empty() || c.clickUnderline);
        EXPECT_FALSE(IsWindow(log.dialog));
    }
}

TEST_F(UiCommonDialog, TypedFacesAndSizesThatDoNotExistAreRefusedAndTheHookMayVetoOk) {
    marvane::LOGFONTW lf = SimSun9(400, false, false);
    const marvane::LOGFONTW before = lf;
    HookLog log;
    // One veto is enough: the only OK that reaches the hook is the one with a valid face and size.
    log.vetoes = 1;
    ChooseFontParams p;
    p.owner = owner.hwnd();
    p.logFont = &lf;
    p.flags = kDesignerFlags | CF_LIMITSIZE;
    p.sizeMin = 6;
    p.sizeMax = 72;
    p.hook = log.Get();
    std::vector<std::u16string> refusals;
    std::vector<int32_t> focusAfter;
    HWnd dialog;
    // Each step queues the next one after its own typing (which runs the queue) and before the
    // key it injects, which the dialog's loop then takes.
    std::function<void()> typeSize, typeGoodSize, checkVeto;
    // Runs while the message box is active. It saves the box's text, queues the next step and only
    // then presses Enter, so that step starts once the box is gone and the dialog has the focus
    // again. The step is taken by reference because the functions are assigned further down,
    // before the dialog opens.
    auto answerBox = [&](std::function<void()>& next) {
        refusals.push_back(GetDlgItemText(GetActiveWindow(), 0xFFFF));
        desktop.WhenIdle(next);
        Key(VK_RETURN);  // the box's OK
    };
    // Records where the focus landed after the face was refused, then enters a face that exists so
    // that only the size, 99 against a maximum of 72, can be refused.
    typeSize = [&] {
        focusAfter.push_back(static_cast<int32_t>(GetDlgCtrlID(GetFocus())));
        TypeInto(kFontFaceEdit, u"DejaVu Sans");
        TypeInto(kFontSizeEdit, u"99");
        desktop.WhenIdle([&] { answerBox(typeGoodSize); });
        Key(VK_RETURN);
    };
    typeGoodSize = [&] {
        focusAfter.push_back(static_cast<int32_t>(GetDlgCtrlID(GetFocus())));
        TypeInto(kFontSizeEdit, u"12");
        desktop.WhenIdle(checkVeto);
        Key(VK_RETURN);  // vetoed by the hook
    };
    // Reached only after the hook's veto. The LOGFONT must still hold the old face, as nothing is
    // written back until an OK goes through; Escape then makes the call return false.
    checkVeto = [&] {
        EXPECT_TRUE(IsWindowVisible(dialog)) << "the vetoed OK keeps the dialog";
        EXPECT_EQ(FaceOf(lf), u"宋体");
        Key(VK_ESCAPE);
    };
    desktop.WhenIdle([&] {
        dialog = GetActiveWindow();
        TypeInto(kFontFaceEdit, u"No Such Face");
        desktop.WhenIdle([&] { answerBox(typeSize); });
        Key(VK_RETURN);
    });
    EXPECT_FALSE(ChooseFont(p));
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_NE(refusals[0].find(u"no font with that name"), std::u16string::npos);
    EXPECT_EQ(refusals[1], u"Size must be a number between 6 and 72.");
    // After a refusal the focus goes to the field at fault: first the face, then the size.
    EXPECT_EQ(focusAfter, (std::vector<int32_t>{kFontFaceEdit, kFontSizeEdit}));
    // Three OKs were pressed but the hook saw one, so the dialog checks face and size before it
    // asks the hook.
    EXPECT_EQ(log.Count(CDHM_OK), 1);
    EXPECT_EQ(FaceOf(lf), u"宋体") << "Cancel leaves the caller's LOGFONT";
    EXPECT_EQ(lf.lfHeight, before.lfHeight);

    // Without CF_EFFECTS the effects are hidden and the LOGFONT's stay; without a LOGFONT the
    // dialog does not open.
    lf.lfUnderline = 1;
    p.flags = CF_INITTOLOGFONTSTRUCT;
    bool effectsShown = true;
    desktop.WhenIdle([&] {
        effectsShown = IsWindowVisible(Item(kFontUnderline)) || IsWindowVisible(Item(kFontStrikeOut));
        Key(VK_RETURN);
    });
    EXPECT_TRUE(ChooseFont(p));
    EXPECT_FALSE(effectsShown);
    EXPECT_EQ(lf.lfUnderline, 1);
    ChooseFontParams none;
    // Nothing is queued for this call, so it has to return by itself; a dialog opening here would
    // wait for input.
    EXPECT_FALSE(ChooseFont(none));
}

TEST_F(UiCommonDialog, TheFontDialogsScreenshot) {
    marvane::LOGFONTW lf = SimSun9(700, false, true);
    ChooseFontParams p;
    p.owner = owner.hwnd();
    p.logFont = &lf;
    p.flags = kDesignerFlags;
    const std::string file = Shot("font_dialog");
    std::string error;
    bool shot = false;
    Rect sample, list;
    desktop.WhenIdle([&] {
        const HWnd dlg = GetActiveWindow();
        // Lets pending painting finish, so the picture does not show a half-drawn dialog.
        desktop.PumpUntilIdle();
        shot = desktop.Screenshot(dlg, file, &error);
        Rect wr;
        GetWindowRect(dlg, &wr);
        GetWindowRect(Item(kFontSample), &sample);
        GetWindowRect(Item(kFontFaceList), &list);
        // Window rectangles are in screen coordinates and the picture starts at the dialog's
        // corner, so the corner is subtracted.
        sample = sample.Offset(-wr.left, -wr.top);
        list = list.Offset(-wr.left, -wr.top);
        Key(VK_ESCAPE);
    });
    EXPECT_FALSE(ChooseFont(p));
    ASSERT_TRUE(shot) << error;
    // The sample's text is dark on the face colour; the face list is white with its selected
    // row highlighted.
    std::vector<std::pair<int, int>> points;
    // Every second pixel in both directions, staying two pixels inside the edge so that a dark
    // border is not counted as text.
    for (int x = sample.left + 2; x < sample.right - 2; x += 2)
        for (int y = sample.top + 2; y < sample.bottom - 2; y += 2) points.emplace_back(x, y);
    const std::vector<vxtest::RgbPixel> seen = vxtest::ReadImagePixels(file, 0, points);
    ASSERT_EQ(seen.size(), points.size());
    size_t dark = 0;
    for (const auto& px : seen) dark += px[0] < 90 && px[1] < 90 && px[2] < 90;
    EXPECT_GT(dark, 20u) << "the sample text";
    // A point near the lower right corner, which has to miss both the face names and the
    // highlighted row.
    const std::vector<vxtest::RgbPixel> field = vxtest::ReadImagePixels(file, 0, {{list.right - 20, list.bottom - 6}});
    ASSERT_EQ(field.size(), 1u);
    EXPECT_EQ(field[0], (vxtest::RgbPixel{255, 255, 255}));
    // Setting the variable keeps the picture for inspection. A failed ASSERT above returns early
    // and leaves it behind as well.
    if (!std::getenv("VEXIL_KEEP_SHOTS")) std::filesystem::remove(file);
}

// The centre of a swatch of a colour grid (8 columns).
Point CellCentre(HWnd grid, int index, int rows) {
    // Cells are numbered row by row: index 12 is column 4 of row 1. The caller passes the number
    // of rows, 6 for the basic colours and 2 for the custom ones.
    Rect r;
    GetClientRect(grid, &r);
    const int w = r.Width() / 8, h = r.Height() / rows;
    return Point{(index % 8) * w + w / 2, (index / 8) * h + h / 2};
}

TEST_F(UiCommonDialog, TheColourFieldsFollowEachOtherAndCustomColoursAreKept) {
    uint32_t white[kCustomColorCount];
    std::fill(std::begin(white), std::end(white), 0xFFFFFFu);
    // The shared set outlives a single dialog, so it is reset to white to keep the result
    // independent of what ran before.
    SetSharedCustomColors(white);
    HookLog log;
    ChooseColorParams p;
    p.owner = owner.hwnd();
    p.rgb = 0x123456;  // red 0x56, green 0x34, blue 0x12
    p.flags = CC_RGBINIT | CC_FULLOPEN | CC_ENABLEHOOK;
    p.hook = log.Get();
    std::vector<std::u16string> rgbShown, afterRed, afterSwatch, afterField;
    auto fields = [&](std::vector<std::u16string>& out) {
        // The six edits have consecutive ids in the order hue, saturation, luminosity, red, green,
        // blue, which is why red is kColorHue + 3 and green + 4.
        for (int id = kColorHue; id <= kColorHue + 5; ++id) out.push_back(GetWindowText(Item(id)));
    };
    // Each step works on the colour the previous one left, so the order matters: the swatch sets
    // pure red, the field click keeps that hue, and typing green 128 gives the colour that is
    // added and returned.
    desktop.WhenIdle([&] {
        fields(rgbShown);
        TypeInto(kColorHue + 3, u"255");  // red
        fields(afterRed);
        // Index 8 is the first cell of the second row, whose colour is expected to be pure red.
        desktop.Click(Item(kColorBasicGrid), CellCentre(Item(kColorBasicGrid), 8, 6));
        fields(afterSwatch);
        desktop.Click(Item(kColorSpectrum), Point{2, 2});  // inside its edge: hue 0, full saturation
        fields(afterField);
        TypeInto(kColorHue + 4, u"128");  // green
        desktop.Click(Item(kColorAddCustom), Point{10, 5});
        desktop.Click(Item(static_cast<int32_t>(IDOK)), Point{5, 5});
    });
    ASSERT_TRUE(ChooseColor(p));
    // For 86, 52, 18 the spread is 68: hue is 34 / 68 / 6 * 240 = 20, saturation 68 / 104 * 240 =
    // 157 and luminosity 104 / 510 * 240 = 49, the last two rounded.
    EXPECT_EQ(rgbShown, (std::vector<std::u16string>{u"20", u"157", u"49", u"86", u"52", u"18"}));
    EXPECT_EQ(std::vector<std::u16string>(afterRed.begin() + 3, afterRed.end()),
              (std::vector<std::u16string>{u"255", u"52", u"18"}));
    // Hue, saturation and luminosity as Python's colorsys gives them, on the 0-240 scale.
    EXPECT_EQ(std::vector<std::u16string>(afterRed.begin(), afterRed.begin() + 3),
              (std::vector<std::u16string>{u"6", u"240", u"128"}));
    EXPECT_EQ(afterSwatch, (std::vector<std::u16string>{u"0", u"240", u"120", u"255", u"0", u"0"}));
    // The click picks hue and saturation only, so the other four fields are left unchecked.
    EXPECT_EQ(std::vector<std::u16string>(afterField.begin(), afterField.begin() + 2),
              (std::vector<std::u16string>{u"0", u"240"}));
    const uint32_t chosen = p.rgb;
    EXPECT_EQ(GreenOf(chosen), 128u);
    EXPECT_EQ(RedOf(chosen), 255u);
    uint32_t shared[kCustomColorCount];
    GetSharedCustomColors(shared);
    EXPECT_EQ(shared[0], chosen);
    EXPECT_EQ(shared[1], 0xFFFFFFu);
    // A lower bound: two typed values, a swatch and a field click make four changes, and typing
    // several digits may report more than one.
    EXPECT_GE(log.Count(CDHM_CHANGED), 4);
    EXPECT_EQ(log.messages.front(), WM_INITDIALOG);
    EXPECT_EQ(log.messages.back(), static_cast<uint32_t>(WM_DESTROY));

    // The next opening shows the custom colour; choosing it and cancelling changes nothing.
    ChooseColorParams again;
    again.owner = owner.hwnd();
    again.rgb = 0x000000;
    // No packed colour is negative, so a pixel that was never read cannot pass for a match.
    int64_t swatch = -1;
    std::u16string redShown;
    desktop.WhenIdle([&] {
        swatch = desktop.Pixel(Item(kColorCustomGrid), CellCentre(Item(kColorCustomGrid), 0, 2));
        desktop.Click(Item(kColorCustomGrid), CellCentre(Item(kColorCustomGrid), 0, 2));
        redShown = GetWindowText(Item(kColorHue + 3));
        Key(VK_ESCAPE);
    });
    EXPECT_FALSE(ChooseColor(again));
    // Pixel gives red in the high byte, while a COLORREF has it in the low byte, so the channels
    // are swapped before comparing.
    const int64_t expected = (RedOf(chosen) << 16) | (GreenOf(chosen) << 8) | BlueOf(chosen);
    EXPECT_EQ(swatch, expected);
    EXPECT_EQ(redShown, u"255");
    EXPECT_EQ(again.rgb, 0u);

    // A caller's own set is filled instead of the shared one.
    uint32_t own[kCustomColorCount] = {};
    ChooseColorParams mine;
    mine.owner = owner.hwnd();
    mine.rgb = 0x00FF00;
    mine.flags = CC_RGBINIT;
    mine.customColors = own;
    desktop.WhenIdle([&] {
        // Clicking a custom cell also makes it the place the next added colour goes to, so the
        // result is expected in own[5] and not in the first slot.
        desktop.Click(Item(kColorCustomGrid), CellCentre(Item(kColorCustomGrid), 5, 2));
        TypeInto(kColorHue + 4, u"200");
        desktop.Click(Item(kColorAddCustom), Point{10, 5});
        desktop.Click(Item(static_cast<int32_t>(IDOK)), Point{5, 5});
    });
    ASSERT_TRUE(ChooseColor(mine));
    EXPECT_EQ(own[5], MakeColorRef(0, 200, 0));
    GetSharedCustomColors(shared);
    // The same slot of the shared set is still white, so the addition went to the caller's array
    // alone.
    EXPECT_EQ(shared[5], 0xFFFFFFu);
}

TEST_F(UiCommonDialog, TheColourDialogsScreenshot) {
    ChooseColorParams p;
    p.owner = owner.hwnd();
    p.rgb = 0x2080E0;
    p.flags = CC_RGBINIT | CC_FULLOPEN;
    const std::string file = Shot("color_dialog");
    std::string error;
    bool shot = false;
    Point basic, spectrumTopLeft, current;
    desktop.WhenIdle([&] {
        const HWnd dlg = GetActiveWindow();
        desktop.PumpUntilIdle();
        shot = desktop.Screenshot(dlg, file, &error);
        Rect wr;
        GetWindowRect(dlg, &wr);
        // Takes the point by value because ClientToScreen changes it in place, then subtracts the
        // dialog's corner to get a position in the picture.
        auto at = [&](int32_t id, Point client) {
            ClientToScreen(Item(id), &client);
            return Point{client.x - wr.left, client.y - wr.top};
        };
        basic = at(kColorBasicGrid, CellCentre(Item(kColorBasicGrid), 12, 6));
        spectrumTopLeft = at(kColorSpectrum, Point{4, 4});
        Rect cr;
        GetClientRect(Item(kColorCurrent), &cr);
        current = at(kColorCurrent, Point{cr.Width() / 2, cr.Height() / 2});
        Key(VK_ESCAPE);
    });
    EXPECT_FALSE(ChooseColor(p));
    ASSERT_TRUE(shot) << error;
    const std::vector<vxtest::RgbPixel> seen =
        vxtest::ReadImagePixels(file, 0, {{basic.x, basic.y}, {spectrumTopLeft.x, spectrumTopLeft.y}, {current.x, current.y}});
    ASSERT_EQ(seen.size(), 3u);
    // Unpacks a COLORREF from the low byte up: 0x2080E0 becomes red 224, green 128, blue 32.
    auto rgb = [](uint32_t c) {
        return vxtest::RgbPixel{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                static_cast<int>((c >> 16) & 0xFF)};
    };
    EXPECT_EQ(seen[0], rgb(kBasicColors[12]));
    // Limits instead of exact values, because the point lies four pixels inside the field, where
    // hue and saturation are already slightly off the corner's.
    EXPECT_GT(seen[1][0], 230);  // red at hue 0
    EXPECT_LT(seen[1][1], 40);
    EXPECT_EQ(seen[2], rgb(0x2080E0));
    if (!std::getenv("VEXIL_KEEP_SHOTS")) std::filesystem::remove(file);
}

}  // namespace ui_commdlg_test
