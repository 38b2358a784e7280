// The common dialogs: our own colour and font dialogs (one file each), modal dialogs of the
// dialog manager made from the window system's templates ("ui" module), their texts the window
// system's language texts (39100-39499; English when none are loaded).
//
// Hooks: a caller may give a hook procedure with a context of its own (the flag ..._ENABLEHOOK
// turns it on). The hook sees each of the dialog's messages before the dialog's own handling; a
// nonzero answer means it handled the message. Its points:
//   - WM_INITDIALOG after the dialog has set itself up, so that the hook can move, hide or fill
//     controls; its answer is the dialog's;
//   - CDHM_CHANGED after each change of the choice (wParam: the control);
//   - CDHM_OK when OK is pressed, after the dialog checked what was typed; a nonzero answer keeps
//     the dialog open and the caller's parameters as they were;
//   - WM_DESTROY when the dialog goes.
// lParam of the first three is a copy of the caller's parameters holding the choice as it stands
// (the custom colours excepted); the caller's own are written on OK only.
// The context comes with every call: nothing of a dialog is kept in a process-wide pointer.
//
// Without a display (no test desktop, the headless backend) the dialogs are not shown: they
// answer false at once (as Cancel) and log it. Bad parameters (no LOGFONT) answer false, logged.
#pragma once

#include <cstdint>

#include "ui/core/messages.h"

namespace marvane {
struct LOGFONTW;
}

namespace vexil::ui {

struct CommonDialogHook {
    intptr_t (*fn)(void* context, HWnd dialog, uint32_t message, WParam wParam, LParam lParam) =
        nullptr;
    void* context = nullptr;
};

// The hook's own messages (sent to the hook only).
constexpr uint32_t CDHM_CHANGED = WM_USER + 0x300;
constexpr uint32_t CDHM_OK = WM_USER + 0x301;

// ---- The colour dialog: always fully open (the basic colours, the custom colours, the hue and
// saturation field with the luminosity bar, the hue, saturation, luminosity, red, green and blue
// fields).
constexpr uint32_t CC_RGBINIT = 0x0001;   // start on `rgb`
constexpr uint32_t CC_FULLOPEN = 0x0002;  // accepted: the dialog is always fully open
constexpr uint32_t CC_PREVENTFULLOPEN = 0x0004;  // ignored, for the same reason
constexpr uint32_t CC_ENABLEHOOK = 0x0010;
constexpr uint32_t CC_SOLIDCOLOR = 0x0080;
constexpr uint32_t CC_ANYCOLOR = 0x0100;

constexpr int kCustomColorCount = 16;

struct ChooseColorParams {
    HWnd owner;
    uint32_t rgb = 0;  // 0x00BBGGRR, in with CC_RGBINIT, out on OK
    // The caller's 16 custom colours, updated on OK; null: the process's shared set.
    uint32_t* customColors = nullptr;
    uint32_t flags = 0;
    CommonDialogHook hook;
};

// Runs the dialog; true on OK (rgb and the custom colours set), false on Cancel.
bool ChooseColor(ChooseColorParams& params);
// The process's shared custom colours (white until an OK sets them), kept across openings.
void GetSharedCustomColors(uint32_t out[kCustomColorCount]);
void SetSharedCustomColors(const uint32_t colors[kCustomColorCount]);

// Control ids of the colour dialog.
constexpr int32_t kColorBasicGrid = 720;
constexpr int32_t kColorCustomGrid = 721;
constexpr int32_t kColorSpectrum = 710;
constexpr int32_t kColorLumBar = 702;
constexpr int32_t kColorCurrent = 709;
constexpr int32_t kColorHue = 703;  // then saturation, luminosity, red, green, blue (708)
constexpr int32_t kColorAddCustom = 712;
constexpr int kBasicColorCount = 48;
// The basic colours, row by row (8 a row).
extern const uint32_t kBasicColors[kBasicColorCount];

// ---- The font dialog: the installed families (TrueType and CFF outlines, as the text layout
// draws them), their styles and sizes, strike-out and underline with CF_EFFECTS, a sample. It has
// no colour controls.
constexpr uint32_t CF_SCREENFONTS = 0x00000001;
constexpr uint32_t CF_PRINTERFONTS = 0x00000002;
constexpr uint32_t CF_BOTH = 0x00000003;
constexpr uint32_t CF_ENABLEHOOK = 0x00000008;
constexpr uint32_t CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr uint32_t CF_EFFECTS = 0x00000100;
constexpr uint32_t CF_LIMITSIZE = 0x00002000;
constexpr uint32_t CF_FORCEFONTEXIST = 0x00010000;
constexpr uint32_t CF_SCALABLEONLY = 0x00020000;
constexpr uint32_t CF_TTONLY = 0x00040000;
constexpr uint32_t CF_NOSCRIPTSEL = 0x00800000;
constexpr uint32_t CF_NOVERTFONTS = 0x01000000;

struct ChooseFontParams {
    HWnd owner;
    // In with CF_INITTOLOGFONTSTRUCT (a face the list does not have opens on the family the
    // fonts resolve it to), out on OK. Required.
    marvane::LOGFONTW* logFont = nullptr;
    int32_t pointSize = 0;  // out: tenths of a point
    uint32_t flags = 0;
    int32_t sizeMin = 0;  // points, with CF_LIMITSIZE
    int32_t sizeMax = 0;
    CommonDialogHook hook;
};

bool ChooseFont(ChooseFontParams& params);

// Control ids of the font dialog.
constexpr int32_t kFontFaceEdit = 1152;
constexpr int32_t kFontFaceList = 1120;
constexpr int32_t kFontStyleEdit = 1153;
constexpr int32_t kFontStyleList = 1121;
constexpr int32_t kFontSizeEdit = 1154;
constexpr int32_t kFontSizeList = 1122;
constexpr int32_t kFontStrikeOut = 1040;
constexpr int32_t kFontUnderline = 1041;
constexpr int32_t kFontEffectsGroup = 1072;
constexpr int32_t kFontSample = 1092;

}  // namespace vexil::ui
