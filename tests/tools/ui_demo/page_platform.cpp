// The platform page: the states of the desktop services as this process finds them, one line
// each: the settings file (and why it is not used), the single-instance place, the program that
// opens pages and documents, the user's autostart entry, the tray and the children the reaper
// watches; and the common dialogs, opened by their buttons, with what was chosen in them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "platform/settings.h"
#include "tools/ui_demo/pages.h"
#include "core/fonts.h"
#include "ui/controls/controls.h"
#include "ui/dialogs/commdlg.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/services/autostart.h"
#include "ui/services/singleinstance.h"
#include "ui/services/spawn.h"
#include "ui/services/tray.h"

namespace vexil::uidemo {

using namespace ui;

namespace {

constexpr int kWidth = 720;
constexpr int kLineHeight = 22;
constexpr int kDialogsRow = 30;  // the common dialogs' buttons
// The buttons' ids come back in the low word of WM_COMMAND, so they have to fit in 16 bits. The
// third is how the click handler finds the text line again.
constexpr uintptr_t kFontButton = 200, kColourButton = 201, kChoiceLine = 202;

// The row of the common dialogs: a font button, a colour button and what they chose last.
class DialogsRow : public Window {
protected:
    // The buttons are children of this row, so their clicks arrive here and not at the frame.
    // Everything but a click is passed on by clearing handled.
    LResult OnMessage(const MessageArgs& args, bool& handled) override {
        if (args.message != WM_COMMAND || HiWord(args.wParam) != BN_CLICKED) {
            handled = false;
            return 0;
        }
        const HWnd line = GetDlgItem(args.hwnd, kChoiceLine);
        if (LoWord(args.wParam) == kFontButton) {
            ChooseFontParams p;
            p.owner = args.hwnd;
            // The dialog works on the member itself, so the font chosen last is what it shows at
            // the next opening.
            p.logFont = &font_;
            p.flags = CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_TTONLY | CF_NOVERTFONTS;
            if (ChooseFont(p)) {
                // The name ends at the first NUL, or after all 32 characters if there is none.
                const std::u16string face(font_.lfFaceName, std::find(font_.lfFaceName, font_.lfFaceName + 32, u'\0'));
                // The point size comes in tenths and is cut to whole points: 120 gives 12, and 105
                // gives 10. Weights from 600 up count as bold.
                SetWindowText(line, u"Font: " + face + u", " + marvane::Utf8ToUtf16(std::to_string(p.pointSize / 10)) +
                                        u" pt" + (font_.lfWeight >= 600 ? u", bold" : u"") +
                                        (font_.lfUnderline ? u", underlined" : u""));
            }
        } else if (LoWord(args.wParam) == kColourButton) {
            ChooseColorParams p;
            p.owner = args.hwnd;
            p.rgb = colour_;
            p.flags = CC_RGBINIT | CC_FULLOPEN;
            if (ChooseColor(p)) {
                // The colour is kept only when the dialog was accepted; it is the preset for the
                // next opening.
                colour_ = p.rgb;
                char hex[16];
                // The red channel is in the lowest byte, so the bytes are printed from low to
                // high: the first value, 0x2080E0, reads #E08020.
                std::snprintf(hex, sizeof hex, "#%02X%02X%02X", colour_ & 0xFF, (colour_ >> 8) & 0xFF, (colour_ >> 16) & 0xFF);
                SetWindowText(line, u"Colour: " + marvane::Utf8ToUtf16(hex) + u" (the custom colours stay for the next opening)");
            }
        }
        return 0;
    }
    // The row lives on the heap and ends with its window, so nobody else may delete it once the
    // window exists.
    void OnFinalMessage(HWnd) override { delete this; }

private:
    marvane::LOGFONTW font_ = [] {
        marvane::LOGFONTW lf;
        const std::u16string face = u"宋体";
        std::copy(face.begin(), face.end(), lf.lfFaceName);
        // A negative height gives the size of the characters without the internal leading: 12
        // pixels, which is 9 points at 96 dpi.
        lf.lfHeight = -12;
        return lf;
    }();
    uint32_t colour_ = 0x2080E0;
};

void MakeDialogsRow(HWnd frame, Rect r) {
    WindowClass rowClass;
    rowClass.name = u"VxDemoDialogsRow";
    rowClass.background = 0xE8E8E8;  // the frame's
    RegisterClass(rowClass);
    auto* row = new DialogsRow;
    CreateParams p = ChildParams(frame, u"VxDemoDialogsRow", u"", 199, r, 0, 0);
    if (!row->Create(p)) {
        // Without a window there is no final message to delete the object, so it is freed here.
        // The page then goes on without this row.
        delete row;
        return;
    }
    const HWnd h = row->hwnd();
    const HFont font = HFont{GetStockObject(DEFAULT_GUI_FONT).value};
    const HWnd label = CreateWindowEx(ChildParams(h, WC_STATIC, u"Common dialogs:", 198, Rect::FromSize(0, 6, 130, 18), SS_LEFT, 0));
    const HWnd fontButton = CreateWindowEx(ChildParams(h, WC_BUTTON, u"Font...", kFontButton, Rect::FromSize(134, 0, 80, 26), BS_PUSHBUTTON, 0));
    const HWnd colourButton = CreateWindowEx(ChildParams(h, WC_BUTTON, u"Colour...", kColourButton, Rect::FromSize(222, 0, 80, 26), BS_PUSHBUTTON, 0));
    // The line takes the width that is left: 376 pixels of a row 688 wide. SS_NOPREFIX keeps an &
    // in a font's name as it is.
    const HWnd line = CreateWindowEx(ChildParams(h, WC_STATIC, u"Nothing chosen yet", kChoiceLine,
                                                 Rect::FromSize(312, 6, r.Width() - 312, 18), SS_LEFT | SS_NOPREFIX, 0));
    for (HWnd c : {label, fontButton, colourButton, line})
        SendMessage(c, WM_SETFONT, static_cast<WParam>(font.value), 0);
}

// Takes the states once, as pairs of a name and its text in the order shown. The page does not ask
// again, so a later change is not seen on it.
std::vector<std::pair<std::string, std::string>> ServiceStates() {
    std::vector<std::pair<std::string, std::string>> lines;
    const platform::Settings settings;
    lines.emplace_back("Settings file", settings.Path().empty() ? "none" : settings.Path());
    lines.emplace_back("Settings state", settings.Message().empty() ? "in use" : settings.Message());
    std::string folder, error;
    // The call runs before either text is built, so the folder or the error is already filled in
    // when it is read.
    lines.emplace_back("Single instance", SingleInstance::PrepareFolder(folder, error)
                                              ? folder + "/ui_demo.sock"
                                              : "unavailable: " + error);
    const char* stub = std::getenv("VEXIL_XDG_OPEN");
    // A variable that is set but empty counts as not set.
    const std::string opener = stub && *stub ? stub : "/usr/bin/xdg-open";
    // Checks that this process may execute the file at exactly this path; PATH is not searched.
    lines.emplace_back("Desktop opener",
                       opener + (::access(opener.c_str(), X_OK) == 0 ? " (present)" : " (missing)"));
    const std::string entry = AutostartPath("ui_demo");
    lines.emplace_back("Autostart", entry.empty() ? "no configuration folder"
                                                  : entry + (IsAutostartEnabled("ui_demo") ? " (on)" : " (off)"));
    lines.emplace_back("Tray", HasTray() ? "available" : "none on this display");
    lines.emplace_back("Children watched", std::to_string(ReaperWatching()));
    return lines;
}

HWnd Line(HWnd parent, const std::string& text, Rect r, uintptr_t id) {
    const std::u16string t = marvane::Utf8ToUtf16(text);
    const HWnd h = CreateWindowEx(ChildParams(parent, WC_STATIC, t.c_str(), id, r, SS_LEFT | SS_NOPREFIX, 0));
    SendMessage(h, WM_SETFONT, static_cast<WParam>(GetStockObject(DEFAULT_GUI_FONT).value), 0);
    return h;
}

}  // namespace

// Goes over the states twice, first to add up the height of the frame and then to place the lines.
// Both passes must use the same step for a state, or the last rows would not fit the frame.
HWnd BuildPlatformPage(void (*settle)()) {
    if (!RegisterControlClasses()) return HWnd{};
    const auto lines = ServiceStates();
    // A long state (a message naming a file) takes three lines.
    auto rows = [](const std::string& state) { return state.size() > 100 ? 3 : 1; };
    // The 40 is a margin of 20 above and below. Seven short states give 70 + 7 x 22 = 224; one
    // with more than 100 bytes of text adds 32.
    int height = 40 + kDialogsRow;
    for (const auto& line : lines) height += kLineHeight + (rows(line.second) - 1) * 16;
    HWnd frame = MakeFrame(u"Platform page", Rect::FromSize(40, 40, kWidth, height));
    if (!frame) return HWnd{};
    int y = 20;
    uintptr_t id = 100;
    for (const auto& [name, state] : lines) {
        Line(frame, name + ":", Rect::FromSize(16, y, 130, 18), id++);
        // Each state uses two ids, 100 and 101 for the first. The text starts at x 150 and is 554
        // wide, which leaves 16 pixels at the right edge.
        Line(frame, state, Rect::FromSize(150, y, kWidth - 166, 18 + (rows(state) - 1) * 16), id++);
        y += kLineHeight + (rows(state) - 1) * 16;
    }
    // Placed from the y that the loop ends with: 174 after seven short states, so the row runs
    // from 176 to 202.
    MakeDialogsRow(frame, Rect::FromSize(16, y + 2, kWidth - 32, 26));
    ShowWindow(frame, SW_SHOW);
    settle();
    return frame;
}

}  // namespace vexil::uidemo
