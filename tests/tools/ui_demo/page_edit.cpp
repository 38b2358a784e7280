// The edit page: one multi-line edit, focused, filling the frame: what the sdl2 backend's test
// types into. The frame hands the focus it gets to the edit. Closing the frame (WM_CLOSE) prints
// the edit's text on standard output as "TEXT " and its UTF-8, CR and LF written as \r and \n, so
// that the test reads what was typed.
#include <cstdio>
#include <string>

#include "core/encodings.h"
#include "core/fonts.h"
#include "tools/ui_demo/pages.h"
#include "ui/controls/edit.h"
#include "ui/core/input.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/uifonts.h"

namespace vexil::uidemo {

namespace {

using namespace ui;

class EditPageFrame : public Window {
public:
    explicit EditPageFrame(HWnd edit) : edit_(edit) {}

protected:
    LResult OnMessage(const MessageArgs& args, bool& handled) override {
        // The keyboard that comes back to the frame goes on to the edit.
        if (args.message == WM_SETFOCUS && IsWindow(edit_)) {
            SetFocus(edit_);
            return 0;
        }
        if (args.message == WM_CLOSE) {
            std::string shown;
            for (char c : marvane::Utf16ToUtf8(GetWindowText(edit_)))
                shown += c == '\r'   ? std::string("\\r")
                         : c == '\n' ? std::string("\\n")
                                     : std::string(1, c);
            std::printf("TEXT %s\n", shown.c_str());
            std::fflush(stdout);
        }
        handled = false;
        return 0;
    }
    void OnFinalMessage(HWnd) override { delete this; }

private:
    HWnd edit_;
};

}  // namespace

HWnd BuildEditPage(void (*settle)()) {
    if (!RegisterEditClass()) return HWnd{};
    HWnd frame =
        MakeFrame(u"Edit page", Rect::FromSize(40, 40, editpage::kWidth, editpage::kHeight));
    if (!frame) return HWnd{};
    CreateParams p;
    p.className = u"Edit";
    p.style =
        WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN;
    p.Place(Rect::FromSize(0, 0, editpage::kWidth, editpage::kHeight));
    p.parent = frame;
    p.id = editpage::kEditId;
    HWnd edit = CreateWindowEx(p);
    if (!edit) return HWnd{};
    marvane::LOGFONTW lf;
    MakeLogFont(u"MS Shell Dlg", editpage::kPoints, false, &lf);
    // The font lives as long as the process: the page never ends before it.
    SendMessage(edit, WM_SETFONT, static_cast<WParam>(CreateFontIndirect(lf).value), 0);
    SendMessage(edit, EM_LIMITTEXT, 0, 0);
    auto* watcher = new EditPageFrame(edit);
    if (!watcher->SubclassWindow(frame)) delete watcher;
    ShowWindow(frame, SW_SHOW);
    SetFocus(edit);
    settle();
    return frame;
}

}  // namespace vexil::uidemo
