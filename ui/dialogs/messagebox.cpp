// Message boxes: laid out in pixels from the text's measure, run by the dialog manager's modal
// loop.
#include "ui/dialogs/messagebox.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/lang.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/core/resources.h"
#include "ui/core/window.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/commdlg.h"
#include "ui/dialogs/dialogimpl.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/imagelist.h"
#include "ui/gdi/text.h"
#include "ui/services/clipboard.h"

namespace vexil::ui {

namespace msgbox {
namespace {

constexpr int32_t kTextId = 0xFFFF;  // the text's static (or edit)
constexpr int32_t kIconId = 20;
constexpr size_t kMeasuredUnits = 65536;  // longer texts go straight into the edit

// Indexed by button id minus one, so the order must follow the ids from IDOK (1) to IDCONTINUE
// (11).
const char16_t* const kEnglish[] = {u"OK",    u"Cancel", u"&Abort",     u"&Retry",
                                    u"&Ignore", u"&Yes",  u"&No",        u"&Close",
                                    u"Help",  u"&Try Again", u"&Continue"};

// The language texts use the same order: IDCANCEL (2) reads number kButtonTextBase + 1 and falls
// back to kEnglish[1]. A lookup that throws and one that gives an empty text both end in the
// English word, so a box can be shown before any language is loaded. The id must be one that
// kEnglish covers.
std::u16string ButtonText(intptr_t id) {
    std::u16string text;
    try {
        text = marvane::GetLangText(kButtonTextBase + static_cast<int>(id) - 1);
    } catch (...) {
        text.clear();
    }
    return text.empty() ? std::u16string(kEnglish[id - 1]) : text;
}

// The order is the order on screen from left to right. An unknown type gives a plain OK box, so
// the list has at least one button; MessageBox relies on that for buttons[0] and for size() - 1.
std::vector<intptr_t> Buttons(uint32_t type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        case MB_CANCELTRYCONTINUE:
            return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
        default:
            return {IDOK};
    }
}

// Gives the resource id that MessageBox loads the icon by; 0 means no icon, and then neither the
// icon control nor its space is made.
int32_t IconOf(uint32_t type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return 32513;
        case MB_ICONQUESTION:
            return 32514;
        case MB_ICONEXCLAMATION:
            return 32515;
        case MB_ICONASTERISK:
            return 32516;
        default:
            return 0;
    }
}

// Control characters show as U+FFFD (tab and line ends stay).
std::u16string Shown(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if ((c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c == 0x7F) c = u'\uFFFD';
    return out;
}

// An edit shows line ends as CR LF.
std::u16string WithCrLf(std::u16string_view text) {
    // Each line end becomes one pair, whether it was a lone CR, a lone LF or already CR LF. The LF
    // of an existing pair is skipped so that it does not count as a second line end.
    std::u16string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            out += u"\r\n";
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        } else if (text[i] == u'\n') {
            out += u"\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

// What BoxProc needs to know of a running box. It lives on the stack of MessageBox, which stays in
// the modal loop for as long as the dialog uses it.
struct Box {
    std::vector<intptr_t> buttons;
    std::u16string caption, text;
    HIcon icon;

    bool Has(intptr_t id) const { return std::find(buttons.begin(), buttons.end(), id) != buttons.end(); }
    // What Esc and closing answer; 0: nothing.
    intptr_t EscapeAnswer() const {
        // Cancel wins where it exists, and a box with nothing but OK answers OK. Yes/No and
        // Abort/Retry/Ignore have no neutral answer, so there Esc and the close box do nothing.
        if (Has(IDCANCEL)) return IDCANCEL;
        if (buttons.size() == 1 && buttons[0] == IDOK) return IDOK;
        return 0;
    }
    // The text put on the clipboard: the caption, the message and the button names, each on lines
    // of their own. Buttons are separated by three spaces and lose their mnemonic marks, as in
    // "Yes   No".
    std::u16string Copied() const {
        std::u16string out = caption + u"\r\n" + WithCrLf(text) + u"\r\n";
        for (size_t i = 0; i < buttons.size(); ++i) {
            std::u16string t = ButtonText(buttons[i]);
            t.erase(std::remove(t.begin(), t.end(), u'&'), t.end());
            out += (i ? u"   " : u"") + t;
        }
        return out + u"\r\n";
    }
};

intptr_t BoxProc(void* self, HWnd dlg, uint32_t message, WParam wParam, LParam) {
    auto* box = static_cast<Box*>(self);
    switch (message) {
        case WM_INITDIALOG:
            return 1;
        case WM_COMMAND: {
            const intptr_t id = LoWord(wParam);
            // Esc and the close box arrive as IDCANCEL even when the box has no such button, so
            // this case is settled before the general one. Otherwise a caller could receive an
            // answer it did not offer.
            if (id == IDCANCEL && !box->Has(IDCANCEL)) {
                // Esc or the close box.
                if (const intptr_t answer = box->EscapeAnswer()) EndDialog(dlg, answer);
                return 1;
            }
            // Only ids of the box's own buttons end it; commands from the text or icon control
            // pass without effect.
            if (box->Has(id)) EndDialog(dlg, id);
            return 1;
        }
        case WM_COPY:
            // When the clipboard cannot be opened the copy is dropped and the box goes on.
            if (OpenClipboard(dlg)) {
                EmptyClipboard();
                SetClipboardText(box->Copied());
                CloseClipboard();
            }
            return 1;
        default:
            return 0;
    }
}

}  // namespace
}  // namespace msgbox

namespace dialogs {

// Adds the child and visible styles itself, so callers pass only what is special to the control.
// The font is sent after creation and without asking for a redraw. The result is null when the
// window could not be made.
HWnd MakeChild(HWnd dlg, const char16_t* cls, std::u16string_view text, uint32_t style, Rect r,
               int32_t id, HFont font, uint32_t exStyle) {
    CreateParams p;
    p.className = cls;
    p.text = text;
    p.style = WS_CHILD | WS_VISIBLE | style;
    p.exStyle = exStyle;
    p.Place(r);
    p.parent = dlg;
    p.id = static_cast<uintptr_t>(id);
    const HWnd h = CreateWindowEx(p);
    if (h) {
        SendMessage(h, WM_SETFONT, static_cast<WParam>(font.value), 0);
    }
    return h;
}

HWnd MakeCommonDialog(std::u16string_view caption, HWnd owner, DialogProcedure proc, HWnd* top,
                      std::u16string* error) {
    // Without an owner the active window stands in, and the owner is then raised to its top-level
    // window. That window is handed back through top even when the dialog fails; error is written
    // only on failure and must not be null.
    if (!owner) owner = GetActiveWindow();
    *top = owner ? GetAncestor(owner, GA_ROOT) : HWnd{};
    DialogTemplate t;
    t.caption = caption;
    // A placeholder size: the caller lays out its controls in pixels and sets the real size
    // afterwards, for instance through AddOkCancelRow.
    t.size = Size{1, 1};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.exStyle = WS_EX_DLGMODALFRAME;
    const HWnd dlg = MakeDialog(t, *top, proc, true);
    if (!dlg) *error = marvane::Utf8ToUtf16(GetLastDialogError());
    return dlg;
}

HFont DialogFont(HWnd dlg) {
    return HFont{static_cast<uint64_t>(SendMessage(dlg, WM_GETFONT, 0, 0))};
}

// Adds the frame, measured as the window's size less its client area. A window of 206 x 230 with a
// client area of 200 x 200 grows by 6 and 30 over the requested size. The position is kept.
void SetDialogClientSize(HWnd dlg, int32_t width, int32_t height) {
    Rect wr, cr;
    GetWindowRect(dlg, &wr);
    GetClientRect(dlg, &cr);
    SetWindowPos(dlg, HWnd{}, 0, 0, width + (wr.Width() - cr.Width()), height + (wr.Height() - cr.Height()),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

// Places the buttons from the right edge: with a client width of 300, buttons of 60 and a margin
// of 10, OK starts at 160 and Cancel at 230. It also fixes the dialog's height from y and centres
// it, so it belongs after the rest of the layout, when y is known. Centring comes last because it
// depends on the final size.
void AddOkCancelRow(HWnd dlg, HFont font, int32_t clientW, int32_t y, int32_t buttonW, int32_t rowH,
                    int32_t margin) {
    MakeChild(dlg, WC_BUTTON, marvane::GetLangTextOr(kButtonTextBase, u"OK"),
              BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP,
              Rect::FromSize(clientW - 2 * (buttonW + margin), y, buttonW, rowH), static_cast<int32_t>(IDOK), font);
    MakeChild(dlg, WC_BUTTON, marvane::GetLangTextOr(kButtonTextBase + 1, u"Cancel"), BS_PUSHBUTTON | WS_TABSTOP,
              Rect::FromSize(clientW - buttonW - margin, y, buttonW, rowH), static_cast<int32_t>(IDCANCEL), font);
    SendMessage(dlg, DM_SETDEFID, static_cast<WParam>(IDOK), 0);
    SetDialogClientSize(dlg, clientW, y + rowH + margin);
    CenterDialogOverOwner(dlg);
}

}  // namespace dialogs

bool CanShowMessageBox() {
    return !dialogs::NoDisplayForModal();
}

int MessageBox(HWnd owner, std::u16string_view text, std::u16string_view caption, uint32_t type) {
    using namespace msgbox;
    using dialogs::MakeChild;
    Box box;
    box.buttons = Buttons(type);
    box.caption = Shown(caption);
    box.text = Shown(text);
    if (!owner) owner = GetActiveWindow();
    const HWnd top = owner ? GetAncestor(owner, GA_ROOT) : HWnd{};
    MessageBeep(type & MB_ICONMASK);

    // The dialog itself: the default GUI font, a caption, a close box.
    DialogTemplate t;
    t.id = 0;
    t.caption = box.caption;
    // The real size is set near the end, because measuring needs the dialog's font and units, and
    // those exist only once the dialog does.
    t.size = Size{1, 1};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.exStyle = WS_EX_DLGMODALFRAME | ((type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0);
    if (dialogs::NoDisplayForModal()) {
        // The answer without a display is Cancel if offered, else No, else the first button: a
        // Yes/No box answers No and Abort/Retry/Ignore answers Abort. The log record takes at most
        // 4096 units of the message.
        const intptr_t answer = box.Has(IDCANCEL) ? IDCANCEL : box.Has(IDNO) ? IDNO : box.buttons[0];
        marvane::WriteCoreLog(u"A message box needs a display; it answers " + ButtonText(answer) +
                                  u": " + box.caption + u": " + box.text.substr(0, 4096),
                              false);
        return static_cast<int>(answer);
    }
    const HWnd dlg = dialogs::MakeDialog(t, top, DialogProcedure{&BoxProc, &box}, true);
    // No button has the id 0, so callers can tell a box that could not be made from an answer.
    if (!dlg) return 0;
    const HFont font = HFont{static_cast<uint64_t>(SendMessage(dlg, WM_GETFONT, 0, 0))};
    const Size units = GetDialogUnits(dlg);

    MonitorInfo mi;
    GetMonitorInfo(top ? MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST)
                       : MonitorFromPoint(Point{0, 0}, MONITOR_DEFAULTTOPRIMARY),
                   &mi);
    const Rect work = mi.work;
    // Dialog units turned into pixels: a quarter of the average character width across, an eighth
    // of the height down. With units of 8 x 16 the margin is 14, the gap 8, and a button at least
    // 100 x 28.
    const int32_t margin = marvane::MulDivRound(7, units.cx, 4);
    const int32_t gap = marvane::MulDivRound(4, units.cx, 4);
    const int32_t buttonH = marvane::MulDivRound(14, units.cy, 8);
    int32_t buttonW = marvane::MulDivRound(50, units.cx, 4);

    // The text's measure, wrapped at 60 % of the work area.
    const int32_t wrapAt = std::max<int32_t>(work.Width() * 3 / 5, 100);
    HDc mdc = CreateCompatibleDC(HDc{});
    SelectObject(mdc, font);
    // All buttons share the width of the widest text plus a margin on each side, so a long
    // translation widens the whole row.
    for (intptr_t id : box.buttons) {
        Size ext;
        GetTextExtentPoint32(mdc, ButtonText(id), &ext);
        buttonW = std::max(buttonW, ext.cx + 2 * margin);
    }
    Rect measured{0, 0, wrapAt, 0};
    const bool huge = box.text.size() > kMeasuredUnits;
    if (!huge) {
        // Its widest line, wrapped only when that is wider than the wrap width.
        Rect natural{0, 0, 1, 0};
        DrawText(mdc, box.text, &natural, DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX | DT_LEFT);
        // A text that fits keeps its natural width, which makes the box narrow for short messages.
        // Only a wider one is measured again with word breaks at wrapAt.
        if (natural.Width() <= wrapAt) {
            measured = natural;
        } else {
            DrawText(mdc, box.text, &measured,
                     DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_LEFT);
        }
    }
    DeleteDC(mdc);
    const int32_t iconId = IconOf(type);
    const int32_t iconSize = iconId ? 32 : 0;
    const int32_t textLeft = margin + (iconId ? iconSize + margin : 0);
    // The last button has no gap after it: three of 100 with a gap of 8 take 3 * 108 - 8 = 316.
    const int32_t buttonsW = static_cast<int32_t>(box.buttons.size()) * (buttonW + gap) - gap;
    // The room the work area leaves the text (frame and button row taken off).
    const int32_t frameH = 40;
    // The four margins are the ones clientH adds up below: one above the content, two between it
    // and the buttons, one at the bottom. A change to either sum must be made in both. The floor
    // of 60 keeps some text visible on a very low work area.
    const int32_t roomH = std::max<int32_t>(work.Height() - frameH - buttonH - 4 * margin, 60);
    // Text too long to measure or too high for the room goes into a read-only edit with a scroll
    // bar; other text gets a static of its measured size.
    const bool scrolls = huge || measured.Height() > roomH;
    const int32_t textW = scrolls ? wrapAt : std::max<int32_t>(measured.Width(), 1);
    const int32_t textH = scrolls ? roomH : std::max(measured.Height(), 1);
    const int32_t contentH = std::max(textH, iconSize);
    const int32_t clientW = std::max(textLeft + textW + margin, buttonsW + 2 * margin);
    const int32_t clientH = margin + contentH + 2 * margin + buttonH + margin;

    if (iconId) {
        const HWnd icon = MakeChild(dlg, WC_STATIC, u"", SS_ICON, Rect::FromSize(margin, margin, 32, 32),
                                    kIconId, font);
        SendMessage(icon, STM_SETICON, static_cast<WParam>(LoadIconResource("ui", iconId).value), 0);
    }
    // The icon stays at the top margin and a lower text is centred against it: 16 pixels of text
    // beside the icon of 32 start 8 pixels down.
    const int32_t textTop = margin + (contentH - textH) / 2;
    if (scrolls) {
        const HWnd edit = MakeChild(dlg, WC_EDIT, u"",
                                    ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                                    Rect::FromSize(textLeft, textTop, textW, textH), kTextId, font,
                                    WS_EX_CLIENTEDGE);
        SendMessage(edit, EM_LIMITTEXT, 0, 0);
        // The edit gets a zero-terminated string. Shown has already replaced zero characters, so
        // the text is not cut short at one. The string must live until SendMessage returns.
        const std::u16string shown = WithCrLf(box.text);
        SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LParam>(shown.c_str()));
    } else {
        // One pixel wider than measured, so that a line that just fits is not wrapped by the
        // static.
        MakeChild(dlg, WC_STATIC, box.text, SS_LEFT | SS_NOPREFIX,
                  Rect::FromSize(textLeft, textTop, textW + 1, textH), kTextId, font);
    }
    // The buttons, centred in their row; the default one by MB_DEFBUTTON.
    const size_t def = std::min<size_t>((type & MB_DEFMASK) >> 8, box.buttons.size() - 1);
    int32_t x = (clientW - buttonsW) / 2;
    const int32_t y = clientH - margin - buttonH;
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        const intptr_t id = box.buttons[i];
        MakeChild(dlg, WC_BUTTON, ButtonText(id),
                  (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | (i == 0 ? WS_GROUP : 0),
                  Rect::FromSize(x, y, buttonW, buttonH), static_cast<int32_t>(id), font);
        x += buttonW + gap;
    }
    // Tells the dialog manager which button Enter presses; the button style above only gives it
    // the look.
    SendMessage(dlg, DM_SETDEFID, static_cast<WParam>(box.buttons[def]), 0);

    // The size, centred in the work area of the owner's monitor.
    Rect wr, cr;
    GetWindowRect(dlg, &wr);
    GetClientRect(dlg, &cr);
    // The window is held to the work area, frame included, so the centring below does not push its
    // top left corner outside.
    const int32_t w = std::min(clientW + (wr.Width() - cr.Width()), work.Width());
    const int32_t h = std::min(clientH + (wr.Height() - cr.Height()), work.Height());
    SetWindowPos(dlg, HWnd{}, work.left + (work.Width() - w) / 2, work.top + (work.Height() - h) / 2,
                 w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    const HWnd focusTo = GetDlgItem(dlg, static_cast<uintptr_t>(box.buttons[def]));
    // The control that had the focus in the owner gets it back (the owner's own activation
    // would otherwise choose its first control).
    const HWnd focusBefore = GetFocus();
    const int answer = static_cast<int>(dialogs::RunModal(dlg, top, 0, focusTo));
    // The focus goes back only if that control still exists, belongs to the owner and the owner is
    // the active window. Without the last test, a window activated in the meantime would lose the
    // focus.
    if (focusBefore && IsWindow(focusBefore) && top && GetAncestor(focusBefore, GA_ROOT) == top &&
        GetActiveWindow() == top)
        SetFocus(focusBefore);
    return answer;
}

}  // namespace vexil::ui
