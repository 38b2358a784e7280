/*
 * Helpers for windows and dialogs: text output and measuring, pens, tooltips, bitmap drawing and
 * loading, and the common file, folder and font dialogs. File and folder requests go through a
 * replaceable dialog object, the system's own unless another is installed, so a host can answer
 * them without a window. The Show functions build the request, pass it to that object and turn a
 * refusal into an empty string. The font dialog stands apart: it calls the system dialog directly
 * and adjusts it through a hook. Bitmaps and pens returned from here belong to the caller.
 */
#include "viewer/common/uihelpers.h"

#include <atomic>
#include <cmath>

#include "core/lang.h"
#include "core/memory.h"
#include "engine/model/report/binaryio.h"
#include "render/graphics/image.h"
#include "ui/controls/tooltip.h"
#include "ui/core/input.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/dialogs/commdlg.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"

namespace vexil::viewer {

namespace {
namespace uihelpers {

// Null stands for the system dialogs. The object is not owned, so whoever installs one must keep
// it alive until it has been replaced and no dialog is still running on it.
std::atomic<CvxCommonDialogs*> g_dialogs{nullptr};

// The language text of the "all files" filter entry.
constexpr int kAllFilesTextId = 27016;

// Bits 0x1 and 0x2 choose left and centre, and 0x1 wins when both are set; without either the text
// goes to the right. Bit 0x10 allows several lines and makes 0x20, vertical centring, irrelevant,
// because DrawText honours vertical placement for single-line text alone. So 0x22 centres both
// ways, while 0 means bottom right on one line.
uint32_t AlignedFormat(int flags) {
    uint32_t format = ui::DT_NOPREFIX;
    if (flags & 0x1) {
        format |= ui::DT_LEFT;
    } else if (flags & 0x2) {
        format |= ui::DT_CENTER;
    } else {
        format |= ui::DT_RIGHT;
    }
    if (flags & 0x10) {
        // several lines: nothing more
    } else if (flags & 0x20) {
        format |= ui::DT_SINGLELINE | ui::DT_VCENTER;
    } else {
        format |= ui::DT_SINGLELINE | ui::DT_BOTTOM;
    }
    return format;
}

}  // namespace uihelpers
}  // namespace

int DrawTextAligned(ui::HDc hdc, const char16_t* text, int length, const ui::Rect& rect,
                    int flags) {
    if (!text) return 0;
    // DrawText takes a rectangle it may change, so it works on a copy.
    ui::Rect r = rect;
    return ui::DrawText(hdc, text, length, &r, uihelpers::AlignedFormat(flags));
}

// DT_CALCRECT draws nothing and resizes the rectangle to the text instead. Without wrapping
// `maxWidth` is no limit, as the rectangle grows to the longest line. Null text or a failed call
// reports 0 by 0, and either result pointer may be null.
void MeasureDrawText(int* width, int* height, ui::HDc hdc, const char16_t* text, int length,
                     bool wrap, int maxWidth) {
    ui::Rect r{0, 0, maxWidth, 0};
    uint32_t format = ui::DT_CALCRECT | ui::DT_NOPREFIX;
    // DT_EDITCONTROL makes the breaks follow a multi-line edit, which also splits a single word
    // that is wider than the line.
    if (wrap) format |= ui::DT_WORDBREAK | ui::DT_EDITCONTROL;
    if (!text || ui::DrawText(hdc, text, length, &r, format) == 0) r = ui::Rect{};
    if (width) *width = r.Width();
    if (height) *height = r.Height();
}

// Rounds the width to whole units, halves upwards, and keeps it within 1 to 4096: 2.5 gives 3 and
// 0.4 gives 1. The limits come before the cast because converting a double that does not fit the
// integer type is undefined.
ui::HPen CreateGeometricPen(double width, uint32_t colour, uint32_t extraStyle) {
    double rounded = std::floor(width + 0.5);
    if (!(rounded >= 1)) rounded = 1;  // also NaN
    if (rounded > 4096) rounded = 4096;
    ui::LogBrush brush;
    brush.style = ui::BS_SOLID;
    brush.colour = colour;
    return ui::ExtCreatePen(ui::PS_GEOMETRIC | ui::PS_JOIN_MITER | ui::PS_ENDCAP_FLAT | extraStyle,
                            static_cast<uint32_t>(rounded), brush);
}

// Creates a tooltip control and registers `toolWindow` as its one tool. `*tooltip` is cleared
// first, so after any failure it is null. `*tool` is filled once the control exists, and the
// caller can keep it for later messages about the same tool.
bool CreateToolTip(ui::HWnd parent, ui::HWnd* tooltip, ui::ToolInfo* tool, ui::HWnd toolWindow) {
    if (tooltip) *tooltip = ui::HWnd{};
    if (!tooltip || !tool || !toolWindow || !ui::RegisterToolTipClass()) return false;
    ui::CreateParams params;
    params.className = ui::TOOLTIPS_CLASS;
    params.parent = parent;
    const ui::HWnd tip = ui::CreateWindowEx(params);
    if (!tip) return false;
    *tool = ui::ToolInfo{};
    // TTF_IDISHWND says that the id below is a window handle; TTF_SUBCLASS lets the tooltip watch
    // that window's mouse messages itself, so nobody has to relay them.
    tool->flags = ui::TTF_IDISHWND | ui::TTF_SUBCLASS | ui::TTF_TRANSPARENT;
    tool->hwnd = parent;
    tool->id = toolWindow.AsParam();
    // No text is stored. The tooltip asks `parent` for it by notification whenever it is about to
    // show, so the parent's window procedure must answer.
    tool->text = ui::LPSTR_TEXTCALLBACKW;
    if (!ui::SendMessage(tip, ui::TTM_ADDTOOLW, 0, reinterpret_cast<ui::LParam>(tool))) {
        // A tooltip without its tool would be useless and its handle lost to the caller, so it is
        // destroyed here.
        ui::DestroyWindow(tip);
        return false;
    }
    *tooltip = tip;
    return true;
}

bool TransparentBlitBitmap(ui::HDc dest, int x, int y, int width, int height, ui::HDc source,
                           int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                           uint32_t transparent) {
    return ui::TransparentBlt(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth,
                              sourceHeight, transparent);
}

namespace {
namespace uihelpers {

// Runs `draw` with the bitmap selected into a memory context over `hdc`; false when the bitmap
// cannot be read or selected.
template <class Draw>
bool WithBitmap(ui::HDc hdc, ui::HBitmap bitmap, Draw&& draw) {
    ui::BitmapInfo info;
    if (!ui::GetBitmapInfo(bitmap, &info)) return false;
    const ui::HDc memory = ui::CreateCompatibleDC(hdc);
    if (!memory) return false;
    // A bitmap can be selected into one device context at a time; if it is in use elsewhere this
    // returns null and `draw` is not run.
    const ui::HBitmap old = ui::SelectObject(memory, bitmap);
    bool ok = false;
    if (old) {
        ok = draw(memory, info.width, info.height);
        // The bitmap must be out of the context again before the context is deleted, or the caller
        // could neither select nor delete it afterwards.
        ui::SelectObject(memory, old);
    }
    ui::DeleteDC(memory);
    return ok;
}

}  // namespace uihelpers
}  // namespace

bool DrawBitmap(ui::HDc hdc, int x, int y, ui::HBitmap bitmap) {
    return uihelpers::WithBitmap(hdc, bitmap, [&](ui::HDc memory, int w, int h) {
        return ui::BitBlt(hdc, x, y, w, h, memory, 0, 0, ui::SRCCOPY);
    });
}

// Uses the colour of the top left pixel as the transparent one, so every pixel of that colour is
// left out, inside the picture as well as around it.
bool DrawTransparentBitmap(ui::HDc hdc, int x, int y, ui::HBitmap bitmap) {
    return uihelpers::WithBitmap(hdc, bitmap, [&](ui::HDc memory, int w, int h) {
        const ui::ColorRef corner = ui::GetPixel(memory, 0, 0);
        if (corner == ui::CLR_INVALID) return false;
        return TransparentBlitBitmap(hdc, x, y, w, h, memory, 0, 0, w, h, corner);
    });
}

ui::HBitmap LoadImageFileAsBitmap(const char16_t* path) {
    if (!path) return ui::HBitmap{};
    marvane::CmvMemory bytes;
    LoadBinDataFromFileOrURL(path, bytes);
    // The outcome of the load is judged by the bytes that arrived; an empty result ends here,
    // before the decoder.
    if (bytes.size <= 0) return ui::HBitmap{};
    CvxImage image;
    if (!image.Decode(bytes.data(), static_cast<size_t>(bytes.size))) return ui::HBitmap{};
    // Premultiplied colours over white: each channel plus what the alpha leaves uncovered.
    std::vector<uint32_t> pixels = ImagePixelsArgb(image, true);
    for (uint32_t& p : pixels) {
        // With alpha 128 and a premultiplied channel of 64, 127 is uncovered and the channel
        // becomes 191. Alpha 0 gives white, alpha 255 leaves the colour as it is. The limit to 255
        // keeps a channel from carrying into its neighbour, and the top byte ends up 0.
        const uint32_t uncovered = 255 - (p >> 24);
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t c = ((p >> shift) & 0xFF) + uncovered;
            out |= (c > 255 ? 255 : c) << shift;
        }
        p = out;
    }
    return ui::CreateBitmap(image.GetWidth(), image.GetHeight(), 1, 32, pixels.data());
}

std::u16string ConvertLfToCrLf(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        // Looks back in the source, not in the output, so an existing pair stays as it is and each
        // of two line feeds in a row gets its own carriage return: "a\nb\r\nc" becomes
        // "a\r\nb\r\nc". A lone carriage return is copied unchanged.
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) out.push_back(u'\r');
        out.push_back(text[i]);
    }
    return out;
}

namespace {
namespace uihelpers {

// Centres the file dialog over its owner once it has shown; everything else is accepted as the
// dialog has it.
intptr_t CentreFileDialog(void*, ui::HWnd dialog, uint32_t code, ui::OpenFileName&) {
    if (code == ui::CDN_INITDONE) ui::CenterDialogOverOwner(dialog);
    return 0;
}

// The dialogs used when nothing else is installed. Both methods write their results after the user
// has confirmed, leave them untouched otherwise, and accept null for a result that is not wanted.
class SystemDialogs final : public CvxCommonDialogs {
public:
    bool RunFileDialog(const FileDialogRequest& request, std::u16string* path,
                       std::u16string* fileTitle) override {
        ui::OpenFileName ofn;
        ofn.owner = request.owner;
        ofn.filters = request.filters;
        ofn.initialDir = request.initialFolder;
        ofn.file = request.initialName;
        // The hook is called because of OFN_ENABLEHOOK, and a dialog with a hook loses its sizing
        // border unless OFN_ENABLESIZING asks for it.
        ofn.flags = ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR | ui::OFN_EXPLORER |
                    ui::OFN_ENABLEHOOK | ui::OFN_ENABLESIZING |
                    (request.overwritePrompt ? ui::OFN_OVERWRITEPROMPT : 0);
        ofn.hook = ui::FileDialogHook{&CentreFileDialog, nullptr};
        const bool ok = request.open ? ui::GetOpenFileName(ofn) : ui::GetSaveFileName(ofn);
        if (!ok) return false;
        if (path) *path = ofn.file;
        if (fileTitle) *fileTitle = ofn.fileTitle;
        return true;
    }
    bool RunFolderDialog(const std::u16string& title, const std::u16string& initialFolder,
                         ui::HWnd owner, std::u16string* folder) override {
        ui::BrowseInfo info;
        info.owner = owner;
        info.title = title;
        info.initialFolder = initialFolder;
        info.flags = ui::BIF_RETURNONLYFSDIRS;
        if (!ui::BrowseForFolder(info)) return false;
        if (folder) *folder = info.folder;
        return true;
    }
};

}  // namespace uihelpers
}  // namespace

CvxCommonDialogs& WindowSystemDialogs() {
    // Made at the first call and kept until the program ends, so its address can serve as the mark
    // of the system dialogs in SetCommonDialogs.
    static uihelpers::SystemDialogs dialogs;
    return dialogs;
}

// Returns what was installed before, null for the system dialogs. Passing the system object is
// stored as null too, so a caller can install its own, keep the result and later pass it back to
// restore the former state in either case.
CvxCommonDialogs* SetCommonDialogs(CvxCommonDialogs* dialogs) {
    return uihelpers::g_dialogs.exchange(dialogs == &WindowSystemDialogs() ? nullptr : dialogs);
}

CvxCommonDialogs* GetCommonDialogs() {
    CvxCommonDialogs* installed = uihelpers::g_dialogs;
    return installed ? installed : &WindowSystemDialogs();
}

// Builds pairs of label and pattern separated by tabs. For "Report" and "abc", with the fallback
// text, the result is "Report(*.abc)", "*.abc", "All files(*.*)" and "*.*", each followed by a
// tab. The extension is given without its dot.
std::u16string BuildFileDialogFilter(std::u16string_view fileType, std::u16string_view extension) {
    std::u16string f;
    f.append(fileType).append(u"(*.").append(extension).append(u")\t*.").append(extension);
    f.append(u"\t").append(marvane::GetLangTextOr(uihelpers::kAllFilesTextId, u"All files"));
    f.append(u"(*.*)\t*.*\t");
    return f;
}

// The tab that ends the last pattern becomes a NUL as well; together with the string's own
// terminator it forms the double NUL that closes a Windows filter list.
std::u16string ConvertTabsToNuls(std::u16string_view filter) {
    std::u16string out(filter);
    for (char16_t& c : out) {
        if (c == u'\t') c = u'\0';
    }
    return out;
}

std::u16string ShowFileDialog(std::u16string_view fileType, std::u16string_view extension,
                              std::u16string_view initialPath, std::u16string* fileTitle, bool open,
                              bool overwritePrompt) {
    // Cleared before anything can fail, so a cancelled dialog does not leave an older title
    // behind.
    if (fileTitle) fileTitle->clear();
    CvxCommonDialogs* dialogs = GetCommonDialogs();
    FileDialogRequest request;
    request.open = open;
    request.overwritePrompt = overwritePrompt;
    request.filters = ui::ParseFileFilterText(BuildFileDialogFilter(fileType, extension));
    ui::SplitInitialPath(initialPath, request.initialFolder, request.initialName);
    // The calling thread's active window becomes the owner and is disabled while the dialog is
    // open; without one the dialog has no owner.
    request.owner = ui::GetActiveWindow();
    std::u16string path;
    std::u16string title;
    if (!dialogs->RunFileDialog(request, &path, &title)) return {};
    if (fileTitle) *fileTitle = title;
    return path;
}

std::u16string ShowOpenFileDialog(std::u16string_view fileType, std::u16string_view extension,
                                  std::u16string_view initialPath, std::u16string* fileTitle) {
    return ShowFileDialog(fileType, extension, initialPath, fileTitle, true, true);
}

std::u16string ShowSaveFileDialog(std::u16string_view fileType, std::u16string_view extension,
                                  std::u16string_view initialPath) {
    return ShowFileDialog(fileType, extension, initialPath, nullptr, false, true);
}

// Returns an empty string when the user cancels. Without an `owner` the active window takes its
// place.
std::u16string ShowBrowseFolderDialog(std::u16string_view title, std::u16string_view initialFolder,
                                      ui::HWnd owner) {
    std::u16string folder;
    if (!GetCommonDialogs()->RunFolderDialog(std::u16string(title), std::u16string(initialFolder),
                                             owner ? owner : ui::GetActiveWindow(), &folder)) {
        return {};
    }
    return folder;
}

namespace {
namespace uihelpers {

// The colour label and list a font dialog may have; the component's never shows them.
constexpr int32_t kFontColourLabel = 1091;
constexpr int32_t kFontColourList = 1139;

}  // namespace uihelpers
}  // namespace

// Keeps the pointer and does not copy the font, so `logFont` must stay valid until DoModal has
// returned.
CvxCenterFontDialog::CvxCenterFontDialog(marvane::LOGFONTW* logFont, uint32_t flags, ui::HWnd owner)
    : logFont_(logFont), flags_(flags), owner_(owner) {}

// The hook gets this object as its context, so the object must outlive the call. `dialog_` is
// valid only while the dialog is up and is cleared afterwards; `pointSize_` keeps its former value
// when the user cancels.
bool CvxCenterFontDialog::DoModal() {
    ui::ChooseFontParams params;
    params.owner = owner_ ? owner_ : ui::GetActiveWindow();
    params.logFont = logFont_;
    params.flags = flags_ | ui::CF_ENABLEHOOK;
    params.hook = ui::CommonDialogHook{&CvxCenterFontDialog::Hook, this};
    const bool ok = ui::ChooseFont(params);
    dialog_ = ui::HWnd{};
    if (ok) pointSize_ = params.pointSize;
    return ok;
}

intptr_t CvxCenterFontDialog::Hook(void* context, ui::HWnd dialog, uint32_t message,
                                   ui::WParam wParam, ui::LParam lParam) {
    auto* self = static_cast<CvxCenterFontDialog*>(context);
    if (message == ui::WM_INITDIALOG) {
        // Set before the centring and OnInitDialog, so messages those steps send to the dialog
        // already reach OnMessage.
        self->dialog_ = dialog;
        ui::CenterDialogOverOwner(dialog);
        for (int32_t id : {uihelpers::kFontColourLabel, uihelpers::kFontColourList}) {
            // A dialog without these controls is accepted; the lookup then gives null and nothing
            // is hidden.
            if (const ui::HWnd item = ui::GetDlgItem(dialog, static_cast<uintptr_t>(id))) {
                ui::ShowWindow(item, ui::SW_HIDE);
            }
        }
        return self->OnInitDialog(dialog) ? 1 : 0;
    }
    // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, go to the dialog's own
    // handling, so a derived class does not see them before the dialog is known.
    if (!self->dialog_) return 0;
    return self->OnMessage(dialog, message, wParam, lParam);
}

}  // namespace vexil::viewer
