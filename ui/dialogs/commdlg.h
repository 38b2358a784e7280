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
//
// The file, folder and print dialogs below take the same kind of hook: a function and the
// caller's context, called on the dialog's init, on each change the user makes, on OK (a nonzero
// answer vetoes it: the dialog stays) and on its destruction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printing.h"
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


struct DialogTemplate;

// ================================================================================================
// File dialog
//
// Places (home, the user's XDG folders, the file system's root) on the left, a path box, the
// current folder's folders first and then its files that match the chosen filter (patterns
// compared ignoring case), a name box and the filter's list. A name on disk that is not UTF-8
// shows with U+FFFD and cannot be chosen. Paths may be as long as the system takes (PATH_MAX
// bytes); a longer one is refused with a message. Saving over an existing file asks first
// (OFN_OVERWRITEPROMPT): No keeps the dialog open.

// Flags of OpenFileName.
constexpr uint32_t OFN_READONLY = 0x00000001;
constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
constexpr uint32_t OFN_NOCHANGEDIR = 0x00000008;
constexpr uint32_t OFN_ENABLEHOOK = 0x00000020;
constexpr uint32_t OFN_PATHMUSTEXIST = 0x00000800;
constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;
constexpr uint32_t OFN_EXPLORER = 0x00080000;
constexpr uint32_t OFN_ENABLESIZING = 0x00800000;

// What the hook is told (its `code`).
constexpr uint32_t CDN_FIRST = 0U - 601U;
constexpr uint32_t CDN_INITDONE = CDN_FIRST - 0;      // shown, filled
constexpr uint32_t CDN_SELCHANGE = CDN_FIRST - 1;     // another item of the list chosen
constexpr uint32_t CDN_FOLDERCHANGE = CDN_FIRST - 2;  // another folder shown
constexpr uint32_t CDN_FILEOK = CDN_FIRST - 5;        // OK with the path in `file`: nonzero vetoes
constexpr uint32_t CDN_TYPECHANGE = CDN_FIRST - 6;    // another filter chosen
// The dialog is being destroyed: WM_DESTROY.

// The controls of the file dialog.
constexpr int32_t kFileDlgPlaces = 1160;
constexpr int32_t kFileDlgPath = 1153;
constexpr int32_t kFileDlgUp = 1161;
constexpr int32_t kFileDlgList = 1120;
constexpr int32_t kFileDlgName = 1152;
constexpr int32_t kFileDlgType = 1136;

// One entry of the filter list: "PDF(*.pdf)" and "*.pdf;*.PDF".
struct FileFilter {
    std::u16string description;
    std::u16string patterns;  // ';'-separated wildcards (* and ?)
    bool operator==(const FileFilter&) const = default;
};
// The filter of the double-NUL form "description\0patterns\0...\0\0" (tabs taken as NULs, as
// the desktop code writes them); an entry without patterns is dropped.
std::vector<FileFilter> ParseFileFilterText(std::u16string_view text);
// Whether a name matches one of the ';'-separated patterns, ignoring case.
bool FileNameMatches(std::u16string_view name, std::u16string_view patterns);
// The name with control characters and \ / : * ? " < > | dropped.
std::u16string CleanFileName(std::u16string_view name);
// A dialog's initial path split at its last '/': the folder as it stands ("/" for a file at the
// root, empty without a '/') and the name cleaned of what no file name holds.
void SplitInitialPath(std::u16string_view path, std::u16string& folder, std::u16string& name);

struct OpenFileName;
struct FileDialogHook {
    intptr_t (*fn)(void* context, HWnd dialog, uint32_t code, OpenFileName& ofn) = nullptr;
    void* context = nullptr;
};

struct OpenFileName {
    HWnd owner;  // null: the thread's active window
    std::u16string title;  // empty: "Open" or "Save As"
    std::vector<FileFilter> filters;  // empty: filterText parsed, else "All files (*.*)"
    std::u16string filterText;
    uint32_t filterIndex = 1;     // 1-based, in and out
    std::u16string initialDir;    // empty: the folder of `file`, else the working folder
    std::u16string file;          // in: the initial name or path; out: the chosen path
    std::u16string fileTitle;     // out: the chosen file's name
    std::u16string defaultExt;    // appended (with a dot) to a typed name without one
    uint32_t flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_EXPLORER;
    FileDialogHook hook;
    std::u16string error;  // why the dialog could not run
};

// Runs the dialog; true with `file` and `fileTitle` set when a file was chosen, false (both
// left alone) when cancelled or the dialog could not run.
bool GetOpenFileName(OpenFileName& ofn);
bool GetSaveFileName(OpenFileName& ofn);

// The desktop programs' file dialog: the two filters "<type>(*.<ext>)" and "All files(*.*)", the
// initial path's folder and its name cleaned, the dialog centred over its owner. The chosen
// path, or empty when cancelled; `fileTitle` (when given) gets the chosen file's name.
std::u16string ShowFileDialog(std::u16string_view typeText, std::u16string_view ext,
                              std::u16string_view initialPath, std::u16string* fileTitle,
                              bool open, bool overwritePrompt);
std::u16string ShowOpenFileDialog(std::u16string_view typeText, std::u16string_view ext,
                                  std::u16string_view initialPath);
std::u16string ShowSaveFileDialog(std::u16string_view typeText, std::u16string_view ext,
                                  std::u16string_view initialPath);

// Centres a dialog over its owner (the work area's centre without one), kept inside the work
// area of the owner's monitor.
void CenterDialogOverOwner(HWnd dialog);


// ================================================================================================
// Folder dialog
//
// The folders as a tree under two roots, the home folder and the file system's root, read as
// they are opened; the initial folder opened down to and selected; a box under the tree shows the
// chosen folder's path and takes a typed one. A folder whose name is not UTF-8 shows with U+FFFD
// and cannot be chosen. Only file-system folders are offered (BIF_RETURNONLYFSDIRS is how the
// dialog always is).

constexpr uint32_t BIF_RETURNONLYFSDIRS = 0x0001;
constexpr uint32_t BIF_EDITBOX = 0x0010;  // the path box takes typed paths (always shown)
constexpr uint32_t BIF_VALIDATE = 0x0020;

// What the hook is told (its `message`): BFFM_INITIALIZED once filled and the initial folder
// selected, BFFM_SELCHANGED with each other folder chosen, BFFM_VALIDATEFAILED when a typed
// path is no folder (the dialog stays), IDOK with the path about to be returned (nonzero vetoes),
// WM_DESTROY.
constexpr uint32_t BFFM_INITIALIZED = 1;
constexpr uint32_t BFFM_SELCHANGED = 2;
constexpr uint32_t BFFM_VALIDATEFAILED = 4;

constexpr int32_t kFolderDlgTitle = 1210;
constexpr int32_t kFolderDlgTree = 1211;
constexpr int32_t kFolderDlgPath = 1212;

struct FolderDialogHook {
    intptr_t (*fn)(void* context, HWnd dialog, uint32_t message, std::u16string_view path) =
        nullptr;
    void* context = nullptr;
};

struct BrowseInfo {
    HWnd owner;  // null: the thread's active window
    std::u16string title;  // the text over the tree
    uint32_t flags = BIF_RETURNONLYFSDIRS;
    std::u16string initialFolder;  // empty: none
    FolderDialogHook hook;
    std::u16string folder;  // out: the chosen folder
    std::u16string error;   // why the dialog could not run
};

// Runs the dialog: true with `folder` set when one was chosen, false (nothing changed) when
// cancelled or the dialog could not run.
bool BrowseForFolder(BrowseInfo& info);
// The desktop programs' folder dialog: the chosen folder, or empty when cancelled.
std::u16string ShowBrowseFolderDialog(std::u16string_view title, std::u16string_view initialFolder);

// ================================================================================================
// Print and print-setup dialogs
//
// Over the process's print backend (platform/printing.h): the printers it lists, the chosen
// one's type, state, location and comment; in print mode the page range and the copies (with
// collation), in setup mode the paper and the orientation. The template "IDD_VX_PRINTDLG" adds
// the caller's own controls (`custom`, in dialog units) in a panel under the standard ones,
// which keep their ids. Without a printer OK is disabled and the state says why (text 26010).
// The device mode goes in and comes out; Cancel changes nothing.

constexpr uint32_t PD_ALLPAGES = 0x00000000;
constexpr uint32_t PD_SELECTION = 0x00000001;
constexpr uint32_t PD_PAGENUMS = 0x00000002;
constexpr uint32_t PD_NOSELECTION = 0x00000004;
constexpr uint32_t PD_NOPAGENUMS = 0x00000008;
constexpr uint32_t PD_COLLATE = 0x00000010;
constexpr uint32_t PD_PRINTTOFILE = 0x00000020;
constexpr uint32_t PD_PRINTSETUP = 0x00000040;
constexpr uint32_t PD_RETURNDC = 0x00000100;
constexpr uint32_t PD_ENABLEPRINTHOOK = 0x00001000;
constexpr uint32_t PD_ENABLESETUPHOOK = 0x00002000;
constexpr uint32_t PD_ENABLEPRINTTEMPLATE = 0x00004000;
constexpr uint32_t PD_USEDEVMODECOPIESANDCOLLATE = 0x00040000;
constexpr uint32_t PD_HIDEPRINTTOFILE = 0x00100000;
constexpr uint32_t PD_CURRENTPAGE = 0x00400000;
constexpr uint32_t PD_NOCURRENTPAGE = 0x00800000;

// The controls of the print dialogs.
constexpr int32_t kPrintDlgPrinter = 1139;     // the printers (a drop-down list)
constexpr int32_t kPrintDlgProperties = 1025;
constexpr int32_t kPrintDlgTypeLabel = 1094, kPrintDlgStatusLabel = 1095;
constexpr int32_t kPrintDlgCommentLabel = 1096, kPrintDlgWhereLabel = 1097;
constexpr int32_t kPrintDlgType = 1098, kPrintDlgStatus = 1099;  // the values beside them
constexpr int32_t kPrintDlgComment = 1100, kPrintDlgWhere = 1101;
constexpr int32_t kPrintDlgToFile = 1040;
constexpr int32_t kPrintDlgAll = 1056, kPrintDlgPages = 1057, kPrintDlgCurrent = 1058;
constexpr int32_t kPrintDlgFrom = 1152, kPrintDlgTo = 1153;
constexpr int32_t kPrintDlgCopiesLabel = 1092, kPrintDlgCopies = 1154, kPrintDlgCollate = 1041;
constexpr int32_t kPrintDlgPaper = 1137;        // setup: the papers
constexpr int32_t kPrintDlgPortrait = 1056, kPrintDlgLandscape = 1057;  // setup

// The hook sees the dialog's messages first: WM_INITDIALOG (lParam: the PrintDlgInfo, after the
// standard controls are filled), every WM_COMMAND (a nonzero answer: handled; for IDOK it
// vetoes), WM_DESTROY. Called only with PD_ENABLEPRINTHOOK (print) or PD_ENABLESETUPHOOK (setup).
struct PrintDialogHook {
    intptr_t (*fn)(void* context, HWnd dialog, uint32_t message, WParam wParam, LParam lParam) =
        nullptr;
    void* context = nullptr;
};

struct PrintDlgInfo {
    HWnd owner;  // null: the thread's active window
    uint32_t flags = 0;
    // In: the settings to start from (its deviceName the printer; empty: the default printer).
    // Out: the chosen printer's, with the paper, orientation and (PD_USEDEVMODECOPIESANDCOLLATE)
    // copies and collation chosen.
    platform::VXDEVMODE devMode;
    int32_t fromPage = 1, toPage = 1, minPage = 1, maxPage = 0xFFFF;
    int32_t copies = 1;  // without PD_USEDEVMODECOPIESANDCOLLATE
    std::u16string templateName;  // "IDD_VX_PRINTDLG" with PD_ENABLEPRINTTEMPLATE
    const DialogTemplate* custom = nullptr;  // its controls (dialog units) and panel height
    PrintDialogHook hook;
    std::u16string error;  // why the dialog could not run
};

// Runs the print (or with PD_PRINTSETUP the print-setup) dialog: true when confirmed, with
// `devMode`, the page range, `copies` and the flags updated; false with nothing changed.
bool PrintDlg(PrintDlgInfo& info);

}  // namespace vexil::ui
