// Helpers of the component's windows: text and pen drawing, line ends, and the file and folder
// dialogs the viewers and the engine UI open, centred over the active window.
//
// The dialogs themselves belong to the window system: CvxCommonDialogs runs them, by default
// the window system's own file and folder dialogs; a program (or a test) may install others.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/messages.h"
#include "ui/dialogs/commdlg.h"
#include "ui/gdi/dc.h"

namespace marvane {
struct LOGFONTW;
}

namespace vexil::ui {
struct ToolInfo;
}

namespace vexil::viewer {

// ---- Text and pens
// Draws without prefix processing: flag 1 left, else flag 2 centred, else right aligned; flag
// 0x10 multi-line, else 0x20 one line centred vertically, else one line at the bottom. Returns
// the height drawn (0 on failure). Length -1: up to the text's NUL.
int DrawTextAligned(ui::HDc hdc, const char16_t* text, int length, const ui::Rect& rect, int flags);
// The size the text takes without prefix processing in `width` pixels (wrapped when `wrap`).
void MeasureDrawText(int* width, int* height, ui::HDc hdc, const char16_t* text, int length,
                     bool wrap, int maxWidth);
// A geometric pen with mitred joins and flat ends in a solid colour, the width rounded half up
// and at least 1 pixel; `extraStyle` adds style bits. The caller deletes it.
ui::HPen CreateGeometricPen(double width, uint32_t colour, uint32_t extraStyle = 0);

// ---- Windows
// A tooltip (no style bits, owned by `parent`) with one tool, `toolWindow`, whose mouse the
// tooltip watches itself and whose text `parent` gives each time in answer to TTN_GETDISPINFOW
// (into the notification's 80-unit buffer). `tool` gets the tool's record for later tooltip
// messages. False (the tooltip null) when the window system refuses either.
bool CreateToolTip(ui::HWnd parent, ui::HWnd* tooltip, ui::ToolInfo* tool, ui::HWnd toolWindow);
// A drop-down combo box of a dialog sized so that its list shows `rows` rows: the window
// system's own (ui/controls/combobox.h), SetComboBoxDropDownRows.

// ---- Bitmaps
// The whole bitmap copied to (x, y); false when it cannot be read.
bool DrawBitmap(ui::HDc hdc, int x, int y, ui::HBitmap bitmap);
// The whole bitmap at (x, y) with the colour of its top-left pixel left transparent.
bool DrawTransparentBitmap(ui::HDc hdc, int x, int y, ui::HBitmap bitmap);
// The source rectangle stretched into the destination one, leaving the destination where the
// source has the transparent colour.
bool TransparentBlitBitmap(ui::HDc dest, int x, int y, int width, int height, ui::HDc source,
                           int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                           uint32_t transparent);

// The picture at a file path or web address (PNG, JPEG, GIF, BMP, TIFF, icon: told by its bytes)
// as a 32-bit bitmap, transparent parts laid over white; the caller deletes it. Null for a null
// path, empty or unreadable bytes, or a picture larger than a bitmap may be (8192 a side). An
// empty path, a location the process refuses and a failed read throw the loader's CvxException.
ui::HBitmap LoadImageFileAsBitmap(const char16_t* path);

// A CR before every LF that has none.
std::u16string ConvertLfToCrLf(std::u16string_view text);

// ---- File and folder dialogs
// One filter entry: what the list shows and the ;-separated patterns of the files it shows.
using FileDialogFilter = ui::FileFilter;

// What a file dialog is opened with. Paths use '/'.
struct FileDialogRequest {
    bool open = true;              // open, else save
    bool overwritePrompt = false;  // save: ask before replacing a file
    std::vector<FileDialogFilter> filters;
    std::u16string initialFolder;  // empty: the dialog's own choice
    std::u16string initialName;    // already cleaned of characters no file name holds
    ui::HWnd owner;                // the window the dialog is centred over (the active one)
};

// The window system's dialogs, as the component uses them.
class CvxCommonDialogs {
public:
    virtual ~CvxCommonDialogs() = default;
    // True with the chosen path (and its file title) when the user confirmed.
    virtual bool RunFileDialog(const FileDialogRequest& request, std::u16string* path,
                               std::u16string* fileTitle) = 0;
    // True with the chosen folder when the user confirmed; file-system folders only.
    virtual bool RunFolderDialog(const std::u16string& title, const std::u16string& initialFolder,
                                 ui::HWnd owner, std::u16string* folder) = 0;
};

// The window system's file dialog (centred over its owner when the dialog has shown) and folder
// dialog. Without a display they answer cancelled.
CvxCommonDialogs& WindowSystemDialogs();

// The process's dialogs (not owned; null: the window system's again). Returns the ones installed
// before (null when those were the window system's).
CvxCommonDialogs* SetCommonDialogs(CvxCommonDialogs* dialogs);
// The installed dialogs, else WindowSystemDialogs(); never null.
CvxCommonDialogs* GetCommonDialogs();

// The filter text of a file type: "<type>(*.<ext>)\t*.<ext>\t<all files>(*.*)\t*.*\t", the all
// files text being language text 27016.
std::u16string BuildFileDialogFilter(std::u16string_view fileType, std::u16string_view extension);
// Every tab of a filter text becomes a NUL.
std::u16string ConvertTabsToNuls(std::u16string_view filter);

// The centred file dialog: the chosen path, empty when cancelled or when it could not be shown.
std::u16string ShowFileDialog(std::u16string_view fileType, std::u16string_view extension,
                              std::u16string_view initialPath, std::u16string* fileTitle, bool open,
                              bool overwritePrompt);
std::u16string ShowOpenFileDialog(std::u16string_view fileType, std::u16string_view extension,
                                  std::u16string_view initialPath,
                                  std::u16string* fileTitle = nullptr);
std::u16string ShowSaveFileDialog(std::u16string_view fileType, std::u16string_view extension,
                                  std::u16string_view initialPath);
// The chosen folder, empty when cancelled; an empty initial folder counts as none; a null owner
// is the active window.
std::u16string ShowBrowseFolderDialog(std::u16string_view title, std::u16string_view initialFolder,
                                      ui::HWnd owner = {});

// ---- Font dialog
// The window system's font dialog (it has no colour controls) centred over its owner. A derived
// dialog is told of the dialog's set-up (after the centring) in OnInitDialog and sees every later
// message in OnMessage, where a nonzero answer means it handled the message.
class CvxCenterFontDialog {
public:
    // `logFont` (required) is where the dialog starts with CF_INITTOLOGFONTSTRUCT among `flags`
    // (ui/dialogs/commdlg.h) and what it writes on OK; a null owner is the active window.
    CvxCenterFontDialog(marvane::LOGFONTW* logFont, uint32_t flags, ui::HWnd owner = {});
    virtual ~CvxCenterFontDialog() = default;
    CvxCenterFontDialog(const CvxCenterFontDialog&) = delete;
    CvxCenterFontDialog& operator=(const CvxCenterFontDialog&) = delete;

    // True on OK; false on Cancel or when the dialog cannot be shown (no display, no LOGFONT).
    bool DoModal();
    // The size chosen, in tenths of a point (after OK).
    int32_t GetPointSize() const { return pointSize_; }
    // The dialog while it is shown, else null.
    ui::HWnd GetDialog() const { return dialog_; }

protected:
    // True: the dialog gives the focus to its first control; false: the derived one has set it.
    virtual bool OnInitDialog(ui::HWnd /*dialog*/) { return true; }
    virtual intptr_t OnMessage(ui::HWnd /*dialog*/, uint32_t /*message*/, ui::WParam /*wParam*/,
                               ui::LParam /*lParam*/) {
        return 0;
    }

private:
    static intptr_t Hook(void* context, ui::HWnd dialog, uint32_t message, ui::WParam wParam,
                         ui::LParam lParam);

    marvane::LOGFONTW* logFont_;
    uint32_t flags_;
    ui::HWnd owner_;
    ui::HWnd dialog_;
    int32_t pointSize_ = 0;
};

}  // namespace vexil::viewer
