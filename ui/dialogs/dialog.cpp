// The dialog manager: dialogs made from templates, their default handling, the keyboard
// interface and the modal loop.
#include "ui/dialogs/dialog.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/fonts.h"
#include "ui/backend/backend.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/clock.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/core/resources.h"
#include "ui/core/window.h"
#include "ui/core/windowimpl.h"
#include "ui/dialogs/dialogimpl.h"
#include "ui/dialogs/hosting.h"
#include "ui/dialogs/layout.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/text.h"
#include "ui/gdi/uifonts.h"

namespace vexil::ui {

namespace dialogs {

namespace {

// The dialogs of the calling thread, keyed by window handle. The map owns each state from
// WM_NCCREATE to WM_NCDESTROY. A lookup from another thread finds nothing, so the dialog functions
// work only on the thread that made the dialog.
std::unordered_map<uint64_t, std::unique_ptr<DialogState>>& States() {
    thread_local std::unordered_map<uint64_t, std::unique_ptr<DialogState>> states;
    return states;
}

std::string& LastError() {
    thread_local std::string error;
    return error;
}

std::string Utf8(std::u16string_view s) {
    return marvane::Utf16ToUtf8(s.data(), s.size());
}

// Keeps the message for GetLastDialogError and logs it. The error is kept per thread, as the
// states are, so dialogs failing on two threads do not overwrite each other's text.
bool Fail(const DialogTemplate& t, const std::string& what) {
    LastError() = "dialog " + std::to_string(t.id) + ": " + what;
    marvane::WriteCoreLog(u"The dialog could not be made: " + marvane::Utf8ToUtf16(LastError()), false);
    return false;
}

// Controls with IDC_STATIC share that id, so they are named by their place counted from 1: the one
// at index 2 is "control #3", while a control with id 40 is "control 40".
std::string ItemName(const DialogControl& c, size_t index) {
    return "control " + (c.id == IDC_STATIC ? "#" + std::to_string(index + 1) : std::to_string(c.id));
}

// What the window system answers with for a focus change inside the dialog: the default look
// goes to a focused push button, else back to the default id's button.
void UpdateDefaultLook(HWnd dialog, HWnd focus) {
    DialogState* st = FindDialogState(dialog);
    if (!st) return;
    // A focus outside the dialog counts as none, and the default id's button then gets the look.
    const LResult code = focus && IsChild(dialog, focus) ? SendMessage(focus, WM_GETDLGCODE, 0, 0) : 0;
    const bool focusIsPush = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
    const HWnd wanted = focusIsPush ? focus : GetDlgItem(dialog, static_cast<uintptr_t>(st->defId));
    for (HWnd c : ControlsInOrder(dialog)) {
        const LResult cc = SendMessage(c, WM_GETDLGCODE, 0, 0);
        if (!(cc & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
        const uint32_t style = static_cast<uint32_t>(GetWindowLong(c, GWL_STYLE));
        const uint32_t type = style & BS_TYPEMASK;
        // Owner-draw is itself a value of the type bits, so writing a push button type over it
        // would end the button's own drawing.
        if (type == BS_OWNERDRAW) continue;
        const uint32_t want = c == wanted ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        // Sent only on a real change, which spares a redraw of each button at every focus move.
        // The low four bits are replaced by the wanted type and the other bits of the low word are
        // kept.
        if (type != want) SendMessage(c, BM_SETSTYLE, (style & 0xFFF0u) | want, 1);
    }
}

}  // namespace

// Walks the direct children from the last sibling back to the first, so the bottom of the z-order
// comes first. Tab, the arrow keys, the mnemonics and the default look all follow this one order.
std::vector<HWnd> ControlsInOrder(HWnd dialog) {
    std::vector<HWnd> out;
    const HWnd top = GetWindow(dialog, GW_CHILD);
    for (HWnd c = top ? GetWindow(top, GW_HWNDLAST) : HWnd{}; c; c = GetWindow(c, GW_HWNDPREV))
        out.push_back(c);
    return out;
}

// The pointer is good only until the dialog's WM_NCDESTROY. Sending a message can run code that
// destroys the dialog, so callers look the state up again afterwards instead of keeping the
// pointer.
DialogState* FindDialogState(HWnd hwnd) {
    auto& states = States();
    auto it = states.find(hwnd.value);
    return it == states.end() ? nullptr : it->second.get();
}

// Gives a control of the dialog the focus as the keyboard interface does: an edit's text is
// selected, the default look follows.
void FocusControl(HWnd dialog, HWnd control) {
    // Lets callers pass on what GetNextDlgTabItem found, which is null for a dialog without tab
    // stops.
    if (!control) return;
    SetFocus(control);
    if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessage(control, EM_SETSEL, 0, -1);
    UpdateDefaultLook(dialog, control);
}

namespace {

// Enter: the focused push button, else the default button (IDOK without one).
void PressDefault(HWnd dialog, HWnd focus) {
    const LResult code = focus ? SendMessage(focus, WM_GETDLGCODE, 0, 0) : 0;
    int32_t id;
    HWnd target;
    if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsWindowEnabled(focus)) {
        target = focus;
        id = static_cast<int32_t>(GetDlgCtrlID(focus));
    } else {
        // Asked by message and not read from the state, so that the dialog's own procedure can
        // answer. The high word says whether there is a default id, the low word holds it.
        const LResult def = SendMessage(dialog, DM_GETDEFID, 0, 0);
        id = HiWord(static_cast<uintptr_t>(def)) == DC_HASDEFID ? static_cast<int32_t>(LoWord(static_cast<uintptr_t>(def)))
                                                                : static_cast<int32_t>(IDOK);
        target = GetDlgItem(dialog, static_cast<uintptr_t>(id));
        // Only a default button that exists and is disabled stops Enter. When no control has the
        // id the command is still sent, with a null handle, so a dialog without an OK button can
        // still act on Enter.
        if (target && !IsWindowEnabled(target)) {
            MessageBeep(0);
            return;
        }
    }
    SendMessage(dialog, WM_COMMAND, MakeWParam(id, static_cast<int32_t>(BN_CLICKED)),
                static_cast<LParam>(target.AsParam()));
}

// Alt+letter (or a letter no control wants): the control whose text has it as its mnemonic; a
// static's or a group box's goes to the next tab stop after it.
bool HandleMnemonic(HWnd dialog, char16_t ch) {
    // Only the plain letters a to z are raised to capitals; any other character is compared as it
    // came.
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
    const std::vector<HWnd> all = ControlsInOrder(dialog);
    // When two controls have the same mnemonic, the first usable one in control order gets it; the
    // letter does not cycle between them.
    for (size_t at = 0; at < all.size(); ++at) {
        const HWnd c = all[at];
        if (!IsWindowVisible(c) || !IsWindowEnabled(c)) continue;
        const LResult code = SendMessage(c, WM_GETDLGCODE, 0, 0);
        if (code & DLGC_HASSETSEL) continue;  // an edit's text is its content
        const uint32_t style = static_cast<uint32_t>(GetWindowLong(c, GWL_STYLE));
        // A static with SS_NOPREFIX shows its ampersands as they are and so has no mnemonic. That
        // bit is not read for a control that reports itself as a button, whose style bits have
        // other meanings.
        if ((code & DLGC_STATIC) && (style & SS_NOPREFIX) && !(code & DLGC_BUTTON)) continue;
        if (MnemonicOf(GetWindowText(c)) != ch) continue;
        if (code & DLGC_STATIC) {
            // The label's field: the next tab stop after it.
            for (size_t i = at + 1; i < all.size(); ++i) {
                const uint32_t s = static_cast<uint32_t>(GetWindowLong(all[i], GWL_STYLE));
                if ((s & WS_TABSTOP) && IsWindowVisible(all[i]) && IsWindowEnabled(all[i])) {
                    FocusControl(dialog, all[i]);
                    break;
                }
            }
            // The letter is used up even when no field follows the label.
            return true;
        }
        if (code & DLGC_BUTTON) {
            FocusControl(dialog, c);
            // Push buttons, radio buttons and check boxes are clicked as well as focused; other
            // kinds of button only get the focus.
            if (code & DLGC_DEFPUSHBUTTON || code & DLGC_UNDEFPUSHBUTTON || code & DLGC_RADIOBUTTON ||
                (style & BS_TYPEMASK) == BS_AUTOCHECKBOX || (style & BS_TYPEMASK) == BS_AUTO3STATE ||
                (style & BS_TYPEMASK) == BS_CHECKBOX || (style & BS_TYPEMASK) == BS_3STATE)
                SendMessage(c, BM_CLICK, 0, 0);
            return true;
        }
        FocusControl(dialog, c);
        return true;
    }
    return false;
}

// The dialog's default handling of what its procedure left.
LResult DefDialog(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    DialogState* st = FindDialogState(hwnd);
    switch (message) {
        case DM_GETDEFID:
            // Zero lacks the DC_HASDEFID mark, and PressDefault then falls back to IDOK.
            if (!st || st->defId <= 0) return 0;
            return MakeLParam(st->defId, static_cast<int32_t>(DC_HASDEFID));
        case DM_SETDEFID:
            if (!st) return 0;
            st->defId = static_cast<int32_t>(wParam);
            UpdateDefaultLook(hwnd, GetFocus());
            return 1;
        case WM_NEXTDLGCTL: {
            HWnd target;
            // A nonzero low word of lParam means that wParam is the control's handle. Otherwise
            // wParam is a direction: zero for the next tab stop, nonzero for the previous one.
            if (LoWord(static_cast<uintptr_t>(lParam)))
                target = HWnd::FromParam(wParam);
            else
                target = GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
            if (target && IsChild(hwnd, target)) FocusControl(hwnd, target);
            return 0;
        }
        case WM_CLOSE: {
            // As Esc: IDCANCEL, unless a Cancel button is there and disabled.
            const HWnd cancel = GetDlgItem(hwnd, static_cast<uintptr_t>(IDCANCEL));
            if (!cancel || IsWindowEnabled(cancel))
                SendMessage(hwnd, WM_COMMAND, MakeWParam(static_cast<int32_t>(IDCANCEL), static_cast<int32_t>(BN_CLICKED)),
                            static_cast<LParam>(cancel.AsParam()));
            return 0;
        }
        case WM_ACTIVATE:
            if (!st) break;
            if (LoWord(wParam) == WA_INACTIVE) {
                const HWnd focus = GetFocus();
                // Remembered while the focus is still inside, so that the next activation can give
                // it back to the same control.
                if (focus && IsChild(hwnd, focus)) st->lastFocus = focus;
                return 0;
            }
            [[fallthrough]];
        case WM_SETFOCUS: {
            if (!st) break;
            const HWnd focus = GetFocus();
            // A control that already has the focus keeps it; without this each activation would
            // move it and select an edit's text anew.
            if (focus && IsChild(hwnd, focus)) return 0;
            // The remembered control may have been destroyed or moved elsewhere since, so it is
            // checked before use. Failing that, the search from a null control gives the first tab
            // stop.
            HWnd target = st->lastFocus && IsWindow(st->lastFocus) && IsChild(hwnd, st->lastFocus)
                              ? st->lastFocus
                              : GetNextDlgTabItem(hwnd, HWnd{}, false);
            // A hidden dialog does not move the focus to a control; ShowAndFocus does that once
            // the window is visible.
            if (target && IsWindowVisible(hwnd))
                FocusControl(hwnd, target);
            else if (!target && message == WM_ACTIVATE && focus != hwnd)
                SetFocus(hwnd);  // no control takes it: the dialog keeps the keys itself
            return 0;
        }
        case WM_GETFONT:
            return st ? static_cast<LResult>(st->font.value) : 0;
        case WM_GETDLGCODE:
            return 0;
        default:
            break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LResult DialogWindowProc(void*, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    if (message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
        auto* st = static_cast<DialogState*>(cs ? cs->createParam : nullptr);
        // Ownership passes to the map here. MakeDialog has already released its own pointer and
        // handed it over as the creation parameter.
        if (st) States()[hwnd.value].reset(st);
    }
    DialogState* st = FindDialogState(hwnd);
    // Until MakeDialog has made the last control the procedure is not called, so it never sees a
    // half-built dialog. Messages of that time get the default handling.
    if (st && st->procActive && st->proc.fn) {
        // The procedure may send its own dialog another message, and that inner call uses the same
        // field. Saving and restoring keeps them apart: if the outer call has set 5 and then sends
        // a message, the inner one starts from 0 and the outer one finds its 5 again.
        const LResult saved = st->msgResult;
        st->msgResult = 0;
        const intptr_t handled = st->proc.fn(st->proc.self, hwnd, message, wParam, lParam);
        st = FindDialogState(hwnd);  // the procedure may have destroyed the dialog
        const LResult answer = st ? st->msgResult : 0;
        if (st) st->msgResult = saved;
        if (handled) {
            // For these messages the procedure's return value is itself the answer. For all others
            // it only says "handled", and the sender gets what SetDialogMsgResult stored, or 0
            // when nothing was stored.
            switch (message) {
                case WM_INITDIALOG:
                case WM_CTLCOLORMSGBOX:
                case WM_CTLCOLOREDIT:
                case WM_CTLCOLORLISTBOX:
                case WM_CTLCOLORBTN:
                case WM_CTLCOLORDLG:
                case WM_CTLCOLORSCROLLBAR:
                case WM_CTLCOLORSTATIC:
                    return handled;
                default:
                    return answer;
            }
        }
        // The dialog was destroyed inside its procedure, so there is no state left for the default
        // handling to work on.
        if (!st && message != WM_NCDESTROY) return 0;
    }
    // The last message a window gets, and so the one place where the state is freed. The default
    // handling runs first, while the state can still be found. The font is deleted only when it
    // was made for this dialog; the stock font is shared.
    if (message == WM_NCDESTROY) {
        const LResult r = DefWindowProc(hwnd, message, wParam, lParam);
        auto& states = States();
        auto it = states.find(hwnd.value);
        if (it != states.end()) {
            if (it->second->ownsFont) DeleteObject(it->second->font);
            states.erase(it);
        }
        return r;
    }
    return DefDialog(hwnd, message, wParam, lParam);
}

// Without a display nobody can answer a modal dialog.
bool NoDisplay() {
    // Under the virtual clock modal dialogs run even on the headless backend.
    if (IsVirtualClock()) return false;
    Backend* backend = GetBackend();
    // Before a backend exists, the name of the one that would be chosen decides.
    const std::string name = backend ? backend->Name() : ChooseBackendName();
    return name == "headless";
}

}  // namespace

// Makes the dialog's window and its controls (hidden); null with the error.
HWnd MakeDialog(const DialogTemplate& t, HWnd owner, DialogProcedure proc, bool modal) {
    LastError().clear();
    // A template made in code may leave controls to the layout helper.
    if (t.layout.on && std::any_of(t.controls.begin(), t.controls.end(),
                                   [](const DialogControl& c) { return !c.placed; })) {
        // The layout works on a copy, so the caller's template stays as it was. The copy then
        // passes through all the checks below, and once its controls are placed the inner call
        // does not come back here.
        DialogTemplate laid = t;
        std::string why;
        if (!LayOutDialog(laid, &why)) {
            Fail(t, why);
            return HWnd{};
        }
        return MakeDialog(laid, owner, proc, modal);
    }
    if (!RegisterDialogClass()) {
        Fail(t, "the dialog class is not registered");
        return HWnd{};
    }
    if (t.size.cx <= 0 || t.size.cy <= 0) {
        Fail(t, "the size " + std::to_string(t.size.cx) + " x " + std::to_string(t.size.cy) +
                    " is empty");
        return HWnd{};
    }
    // GetDlgItem finds a control by its id, so a second one with the same id could not be reached.
    // IDC_STATIC is exempt as the shared id of controls nobody looks up. These checks come before
    // any window is made, so a refusal leaves nothing to undo.
    std::set<int32_t> ids;
    for (size_t i = 0; i < t.controls.size(); ++i) {
        const DialogControl& c = t.controls[i];
        if (c.id != IDC_STATIC && !ids.insert(c.id).second) {
            Fail(t, ItemName(c, i) + ": the id is given twice");
            return HWnd{};
        }
        // An empty control is allowed; only a negative width or height is refused.
        if (c.rect.Width() < 0 || c.rect.Height() < 0) {
            Fail(t, ItemName(c, i) + ": the size is negative");
            return HWnd{};
        }
        if (c.className.empty()) {
            Fail(t, ItemName(c, i) + ": no class");
            return HWnd{};
        }
    }

    auto st = std::make_unique<DialogState>();
    st->proc = proc;
    st->modal = modal;
    st->templateId = t.id;
    if (!t.fontFace.empty() && t.fontSize > 0) {
        marvane::LOGFONTW lf;
        MakeLogFont(t.fontFace, t.fontSize, false, &lf);
        st->font = CreateFontIndirect(lf);
        st->ownsFont = static_cast<bool>(st->font);
    }
    // Used when the template names no font and also when its font could not be made. `ownsFont`
    // stays false here, which keeps the shared stock font from being deleted with the dialog.
    if (!st->font) st->font = HFont{GetStockObject(DEFAULT_GUI_FONT).value};
    st->units = GetDialogBaseUnits(st->font);
    if (st->units.cx <= 0 || st->units.cy <= 0) {
        if (st->ownsFont) DeleteObject(st->font);
        Fail(t, "its font has no base units");
        return HWnd{};
    }
    // The first default push button of the template gives the default id, and later ones are
    // ignored. The class is checked too, because the same low style bits mean something else in
    // other classes.
    for (const DialogControl& c : t.controls)
        if ((c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && impl::SameNameIgnoringCase(c.className, u"BUTTON")) {
            st->defId = c.id;
            break;
        }
    const Size units = st->units;
    const HFont font = st->font;
    DialogState* raw = st.get();

    const bool child = (t.style & WS_CHILD) != 0;
    // A popup dialog belongs to the owner's top-level window, even when a control was passed as
    // the owner. A child dialog keeps exactly the parent it was given.
    const HWnd top = owner && !child ? GetAncestor(owner, GA_ROOT) : owner;
    const Rect client = MapDialogRect(Rect{0, 0, t.size.cx, t.size.cy}, units);
    CreateParams p;
    p.className = WC_DIALOG;
    p.text = t.caption;
    // Made hidden whatever the template says, so that neither the controls being added nor
    // WM_INITDIALOG's changes are seen. The callers look at the template's own WS_VISIBLE or show
    // the dialog themselves.
    p.style = (t.style & ~WS_VISIBLE) | WS_CLIPSIBLINGS;
    p.exStyle = t.exStyle | (t.style & DS_CONTROL ? WS_EX_CONTROLPARENT : 0);
    p.x = 0;
    p.y = 0;
    p.width = client.Width();
    p.height = client.Height();
    p.parent = top;
    p.createParam = st.release();
    const HWnd dlg = CreateWindowEx(p);
    if (!dlg) {
        // WM_NCCREATE took the state only when the window came that far.
        if (!FindDialogState(dlg)) {
            if (raw->ownsFont) DeleteObject(raw->font);
            delete raw;
        }
        Fail(t, "its window could not be made");
        return HWnd{};
    }
    // The client area is the template's size, whatever frame the style gives.
    Rect wr, cr;
    GetWindowRect(dlg, &wr);
    GetClientRect(dlg, &cr);
    // Whatever the window has beyond its client area is the frame, and it is added to the wanted
    // size. With 300 wanted, a window 300 wide whose client area is 284 has 16 of frame, so the
    // window becomes 316 wide.
    const int32_t w = client.Width() + (wr.Width() - cr.Width());
    const int32_t h = client.Height() + (wr.Height() - cr.Height());
    // Centred over the owner (the work area without one), inside the owner's monitor's work
    // area.
    if (!child) {
        MonitorInfo mi;
        GetMonitorInfo(top ? MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST)
                           : MonitorFromPoint(Point{0, 0}, MONITOR_DEFAULTTOPRIMARY),
                       &mi);
        Rect over = mi.work;
        if (top) GetWindowRect(top, &over);
        // With an owner at 100 that is 800 wide and a dialog 300 wide, x is 100 + (800 - 300) / 2
        // = 350.
        int32_t x = over.left + (over.Width() - w) / 2, y = over.top + (over.Height() - h) / 2;
        // The near edge is applied last and so wins when the dialog is larger than the work area.
        // In a work area from 0 to 1000 a dialog 1200 wide is first pushed to -200 and then back
        // to 0, which keeps its top left corner in view.
        x = std::max(mi.work.left, std::min(x, mi.work.right - w));
        y = std::max(mi.work.top, std::min(y, mi.work.bottom - h));
        SetWindowPos(dlg, HWnd{}, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        SetWindowPos(dlg, HWnd{}, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }

    for (size_t i = 0; i < t.controls.size(); ++i) {
        const DialogControl& c = t.controls[i];
        const Rect r = MapDialogRect(c.rect, units);
        HWnd made;
        // A class name that starts with a brace does not name a window class: such a control is
        // made by the hosting code, which gives its own error text.
        if (!c.className.empty() && c.className[0] == u'{') {
            std::string error;
            made = CreateHostedControl(dlg, c, r, &error);
            if (!made) {
                // Destroying the dialog also destroys the controls made so far, and its
                // WM_NCDESTROY frees the state and the font.
                DestroyWindow(dlg);
                Fail(t, ItemName(c, i) + ": " + error);
                return HWnd{};
            }
        } else {
            CreateParams cp;
            cp.className = c.className;
            cp.text = c.text;
            cp.style = c.style | WS_CHILD;
            cp.exStyle = c.exStyle;
            cp.Place(r);
            cp.parent = dlg;
            cp.id = static_cast<uintptr_t>(c.id == IDC_STATIC ? 0xFFFF : c.id);
            made = CreateWindowEx(cp);
        }
        if (!made) {
            DestroyWindow(dlg);
            Fail(t, ItemName(c, i) + ": the " + Utf8(c.className) + " control could not be made");
            return HWnd{};
        }
        // No redraw is asked for, as the dialog is still hidden.
        SendMessage(made, WM_SETFONT, static_cast<WParam>(font.value), 0);
    }
    if (DialogState* s = FindDialogState(dlg)) s->procActive = true;
    return dlg;
}

// WM_INITDIALOG, and the focus it asks for (the dialog shown or not).
void InitDialog(HWnd dlg, LParam param) {
    // The first tab stop goes along in wParam, so the procedure knows which control is about to
    // get the focus.
    const HWnd first = GetNextDlgTabItem(dlg, HWnd{}, false);
    const LResult r = SendMessage(dlg, WM_INITDIALOG, first.AsParam(), param);
    DialogState* st = FindDialogState(dlg);
    // A zero answer means that the procedure has placed the focus itself. It is only noted here,
    // since ShowAndFocus acts on it later, and the state is looked up again because the procedure
    // may have destroyed the dialog.
    if (st) st->focusFirst = r != 0;
}

void ShowAndFocus(HWnd dlg) {
    DialogState* st = FindDialogState(dlg);
    if (!st) return;
    ShowWindow(dlg, SW_SHOWNORMAL);
    if (!(GetWindowLong(dlg, GWL_STYLE) & WS_CHILD)) SetActiveWindow(dlg);
    // Showing and activating send messages, and their handlers may destroy the dialog.
    st = FindDialogState(dlg);
    if (!st) return;
    const HWnd focus = GetFocus();
    // Activation may already have put the focus on a control through WM_ACTIVATE. It is then left
    // there and only the default look is brought up to date.
    if (st->focusFirst && !(focus && IsChild(dlg, focus))) {
        FocusControl(dlg, GetNextDlgTabItem(dlg, HWnd{}, false));
    } else {
        UpdateDefaultLook(dlg, GetFocus());
    }
}

std::atomic<uint32_t> gBeeps{0};


}  // namespace dialogs

using namespace dialogs;

bool RegisterDialogClass() {
    // Runs once for the process, and a failure is remembered as well: later calls return false
    // without trying again.
    static const bool registered = [] {
        if (!RegisterControlClasses()) return false;
        WindowClass cls;
        cls.name = WC_DIALOG;
        cls.proc = Procedure{&DialogWindowProc, nullptr};
        cls.background = SysColorBackground(COLOR_3DFACE);
        RegisterClass(cls);
        WindowClass known;
        // Reads the class back, because a class of that name with another procedure would make
        // windows that never take over their DialogState.
        return GetClassInfo(WC_DIALOG, &known) && known.proc.fn == &DialogWindowProc;
    }();
    return registered;
}

// Has an effect only while the dialog's procedure handles a message, and only when that procedure
// then returns nonzero. Before each call the value starts again from 0.
void SetDialogMsgResult(HWnd dialog, LResult result) {
    if (DialogState* st = FindDialogState(dialog)) st->msgResult = result;
}


bool MessageBeep(uint32_t) {
    // No sound is made and the kind is ignored; the beep is only counted. The counter orders no
    // other data between threads, so relaxed access is enough.
    gBeeps.fetch_add(1, std::memory_order_relaxed);
    return true;
}

uint32_t MessageBeepCount() {
    return gBeeps.load(std::memory_order_relaxed);
}

std::string GetLastDialogError() {
    return LastError();
}

namespace {

const DialogTemplate* FindTemplate(std::string_view module, int32_t id) {
    const ResourceModule* m = FindResourceModule(module);
    const DialogTemplate* t = m ? m->FindDialog(id) : nullptr;
    // An unknown module and an unknown id within a known module end in the same error.
    if (!t) {
        LastError() = "dialog " + std::to_string(id) + ": not in the resources of module \"" +
                      std::string(module) + "\"";
        marvane::WriteCoreLog(u"The dialog could not be made: " + marvane::Utf8ToUtf16(LastError()),
                              false);
    }
    return t;
}

}  // namespace

HWnd CreateDialogIndirectParam(const DialogTemplate& dialog, HWnd owner, DialogProcedure proc,
                               LParam param) {
    const HWnd dlg = MakeDialog(dialog, owner, proc, false);
    if (!dlg) return HWnd{};
    InitDialog(dlg, param);
    DialogState* st = FindDialogState(dlg);
    // The procedure may have destroyed the dialog during WM_INITDIALOG; the caller then gets null
    // and not a dead handle.
    if (!st) return HWnd{};
    // A dialog that was ended while it was being set up is not shown, but its window still exists
    // and is returned.
    if ((dialog.style & WS_VISIBLE) && !st->ended) ShowAndFocus(dlg);
    return IsWindow(dlg) ? dlg : HWnd{};
}

HWnd CreateDialogParam(std::string_view module, int32_t id, HWnd owner, DialogProcedure proc,
                       LParam param) {
    const DialogTemplate* t = FindTemplate(module, id);
    return t ? CreateDialogIndirectParam(*t, owner, proc, param) : HWnd{};
}

namespace dialogs {

bool NoDisplayForModal() {
    return NoDisplay();
}

intptr_t RunModal(HWnd dlg, HWnd top, LParam param, HWnd focus) {
    InitDialog(dlg, param);
    DialogState* st = FindDialogState(dlg);
    // Destroyed during WM_INITDIALOG without a result: reported as -1, like a dialog that could
    // not be made.
    if (!st) return -1;
    // EndDialog was called during WM_INITDIALOG: the result is returned without the dialog ever
    // being shown or the owner disabled.
    if (st->ended) {
        const intptr_t result = st->result;
        DestroyWindow(dlg);
        return result;
    }
    // The owner is disabled only when it was enabled, and only that is undone.
    const bool disabledOwner = top && IsWindowEnabled(top);
    if (disabledOwner) EnableWindow(top, false);
    ShowAndFocus(dlg);
    // A control named by the caller takes the focus over from the one ShowAndFocus settled on.
    if (focus && IsChild(dlg, focus)) FocusControl(dlg, focus);

    struct Filter : MessageFilter {
        HWnd dlg;
        // True means that the message has been dealt with, dispatching included, so the loop must
        // not dispatch it again. Messages for windows outside the dialog get false and take the
        // loop's usual way.
        bool PreTranslateMessage(Msg& msg) override { return IsDialogMessage(dlg, &msg); }
    } filter;
    filter.dlg = dlg;
    MessageLoop loop;
    loop.AddMessageFilter(&filter);
    loop.RunUntil([dlg] {
        const DialogState* s = FindDialogState(dlg);
        return !s || s->ended;
    });
    loop.RemoveMessageFilter(&filter);
    st = FindDialogState(dlg);
    // A dialog destroyed without EndDialog, or a loop that stopped for another reason, counts as
    // Cancel.
    const intptr_t result = st && st->ended ? st->result : IDCANCEL;
    // The owner is enabled before the dialog is hidden. A disabled window cannot take the
    // activation, which could otherwise go to some other window.
    if (disabledOwner && IsWindow(top)) EnableWindow(top, true);
    if (IsWindow(dlg)) {
        ShowWindow(dlg, SW_HIDE);
        if (top && IsWindow(top) && GetActiveWindow() != top && IsWindowVisible(top))
            SetActiveWindow(top);
        DestroyWindow(dlg);
    }
    // Covers a dialog that was destroyed inside the loop and so skipped the block above: the owner
    // is activated if nothing else is.
    if (top && IsWindow(top) && IsWindowVisible(top) && !GetActiveWindow()) SetActiveWindow(top);
    return result;
}

}  // namespace dialogs

intptr_t DialogBoxIndirectParam(const DialogTemplate& dialog, HWnd owner, DialogProcedure proc,
                                LParam param) {
    // Without an owner the thread's active window is taken, so the dialog still blocks the window
    // the user was working in.
    if (!owner) owner = GetActiveWindow();
    const HWnd top = owner ? GetAncestor(owner, GA_ROOT) : HWnd{};
    if (NoDisplay()) {
        const std::string id = std::to_string(dialog.id);
        marvane::WriteCoreLog(u"Dialog " + std::u16string(id.begin(), id.end()) + u" \"" +
                                  dialog.caption + u"\" needs a display: it ends at once with Cancel",
                              false);
        return IDCANCEL;
    }
    const HWnd dlg = MakeDialog(dialog, top, proc, true);
    // Callers can tell -1, a dialog that could not be made, from IDCANCEL, which is also the
    // answer without a display.
    if (!dlg) return -1;
    return RunModal(dlg, top, param, HWnd{});
}

intptr_t DialogBoxParam(std::string_view module, int32_t id, HWnd owner, DialogProcedure proc,
                        LParam param) {
    const DialogTemplate* t = FindTemplate(module, id);
    return t ? DialogBoxIndirectParam(*t, owner, proc, param) : -1;
}

// Only marks the dialog as ended; the window is not destroyed here, so a procedure may call this
// and go on using its controls. A second call replaces the result.
bool EndDialog(HWnd dialog, intptr_t result) {
    DialogState* st = FindDialogState(dialog);
    if (!st) return false;
    st->ended = true;
    st->result = result;
    if (st->modal) {
        // Wakes the modal loop to look at its state.
        PostMessage(dialog, WM_NULL, 0, 0);
    } else {
        // No loop waits for a modeless dialog, so it is just hidden. Its window and state remain
        // until somebody destroys it.
        ShowWindow(dialog, SW_HIDE);
    }
    return true;
}

bool IsDialogMessage(HWnd dialog, Msg* msg) {
    if (!msg || !FindDialogState(dialog)) return false;
    // False leaves the message to the caller. From here on the answer is true, as the message is
    // either used up or dispatched below.
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return false;
    const uint32_t m = msg->message;
    if (m == WM_KEYDOWN || m == WM_CHAR || m == WM_SYSCHAR) {
        const HWnd target = msg->hwnd;
        // The control is shown the message itself and can claim this one key with
        // DLGC_WANTMESSAGE, which skips the whole keyboard interface.
        const LResult code =
            target == dialog ? 0
                             : SendMessage(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LParam>(msg));
        if (!(code & DLGC_WANTMESSAGE)) {
            const HWnd focus = GetFocus();
            if (m == WM_KEYDOWN) {
                switch (msg->wParam) {
                    case VK_TAB:
                        // Leaving the switch sends the key on to the ordinary dispatch, so a
                        // control that wants tabs receives it as typed.
                        if (code & DLGC_WANTTAB) break;
                        FocusControl(dialog, GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0));
                        return true;
                    case VK_LEFT:
                    case VK_UP:
                    case VK_RIGHT:
                    case VK_DOWN: {
                        if (code & DLGC_WANTARROWS) break;
                        const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                        const HWnd next = GetNextDlgGroupItem(dialog, focus, back);
                        if (next && next != focus) {
                            FocusControl(dialog, next);
                            // Moving to a radio button with an arrow key also chooses it. The
                            // arrow is used up even when the group has no other control to go to.
                            if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
                                SendMessage(next, BM_CLICK, 0, 0);
                        }
                        return true;
                    }
                    case VK_RETURN:
                        PressDefault(dialog, focus);
                        return true;
                    case 'C':
                        // Ctrl+C where no edit takes it: the dialog's WM_COPY (a message box
                        // copies its texts).
                        if (GetKeyState(VK_CONTROL) < 0 && !(code & DLGC_HASSETSEL)) {
                            SendMessage(dialog, WM_COPY, 0, 0);
                            return true;
                        }
                        break;
                    case VK_ESCAPE: {
                        const HWnd cancel = GetDlgItem(dialog, static_cast<uintptr_t>(IDCANCEL));
                        if (!cancel || IsWindowEnabled(cancel))
                            SendMessage(dialog, WM_COMMAND,
                                        MakeWParam(static_cast<int32_t>(IDCANCEL), static_cast<int32_t>(BN_CLICKED)),
                                        static_cast<LParam>(cancel.AsParam()));
                        return true;
                    }
                    default:
                        break;
                }
            } else if ((m == WM_SYSCHAR || !(code & DLGC_WANTCHARS)) && msg->wParam > u' ' &&
                       msg->wParam < 0xFFFF) {
                // Alt with a letter is tried whatever the control is, a plain letter only when the
                // control does not take characters itself. Space and control characters are kept
                // out by the range test.
                if (HandleMnemonic(dialog, static_cast<char16_t>(msg->wParam))) return true;
            }
        }
    }
    TranslateMessage(*msg);
    DispatchMessage(*msg);
    // A click may have moved the focus to another button: the default look follows.
    if (FindDialogState(dialog) && (m == WM_LBUTTONDOWN || m == WM_KEYDOWN)) {
        const HWnd focus = GetFocus();
        if (focus && IsChild(dialog, focus)) UpdateDefaultLook(dialog, focus);
    }
    return true;
}

namespace {

bool Navigable(HWnd c) {
    return IsWindowVisible(c) && IsWindowEnabled(c);
}

}  // namespace

HWnd GetNextDlgTabItem(HWnd dialog, HWnd control, bool previous) {
    if (!FindDialogState(dialog)) return HWnd{};
    std::vector<HWnd> stops;
    const std::vector<HWnd> all = ControlsInOrder(dialog);
    for (HWnd c : all)
        if ((GetWindowLong(c, GWL_STYLE) & WS_TABSTOP) && Navigable(c)) stops.push_back(c);
    // With no usable tab stop there is nowhere to go, and the modulo at the end would divide by
    // zero.
    if (stops.empty()) return HWnd{};
    // The control's own child (a combo box's edit) counts as the control.
    while (control && GetParent(control) != dialog && IsChild(dialog, control)) control = GetParent(control);
    size_t at = stops.size();
    for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == control) at = i;
    // `at` still equal to the count means that the control was not among the stops.
    if (at == stops.size()) {
        // Not a tab stop itself: from where it lies in the z-order.
        if (!control || !IsChild(dialog, control)) return previous ? stops.back() : stops.front();
        size_t pos = 0;
        while (pos < all.size() && all[pos] != control) ++pos;
        if (previous) {
            // Counts from the control before `pos` down to 0; testing before decrementing keeps
            // the unsigned index from passing below zero.
            for (size_t i = pos; i-- > 0;)
                for (HWnd s : stops)
                    if (s == all[i]) return s;
            return stops.back();
        }
        for (size_t i = pos + 1; i < all.size(); ++i)
            for (HWnd s : stops)
                if (s == all[i]) return s;
        return stops.front();
    }
    // Wraps around at both ends. With 4 stops, going back from index 0 gives (0 + 4 - 1) % 4 = 3;
    // the added count keeps the unsigned value from going negative.
    return previous ? stops[(at + stops.size() - 1) % stops.size()] : stops[(at + 1) % stops.size()];
}

HWnd GetNextDlgGroupItem(HWnd dialog, HWnd control, bool previous) {
    if (!FindDialogState(dialog) || !control || !IsChild(dialog, control)) return HWnd{};
    while (GetParent(control) != dialog) control = GetParent(control);
    const std::vector<HWnd> all = ControlsInOrder(dialog);
    size_t pos = 0;
    while (pos < all.size() && all[pos] != control) ++pos;
    // The group: from the WS_GROUP control at or before it to the one before the next WS_GROUP.
    size_t first = pos;
    while (first > 0 && !(GetWindowLong(all[first], GWL_STYLE) & WS_GROUP)) --first;
    size_t end = pos + 1;
    while (end < all.size() && !(GetWindowLong(all[end], GWL_STYLE) & WS_GROUP)) ++end;
    const size_t n = end - first;
    for (size_t step = 1; step < n; ++step) {
        // Walks round the group, skipping hidden and disabled controls. For a group at 2 to 4 (n =
        // 3) and the control at 4, the next is 2 + (2 + 1) % 3 = 2 and the previous is 2 + (2 + 3
        // - 1) % 3 = 3.
        const size_t i = previous ? first + (pos - first + n - step) % n : first + (pos - first + step) % n;
        if (Navigable(all[i])) return all[i];
    }
    // Reached when no other control of the group can take the focus; callers compare the answer
    // with the control they passed.
    return control;
}

Size GetDialogUnits(HWnd dialog) {
    const DialogState* st = FindDialogState(dialog);
    return st ? st->units : Size{};
}

bool MapDialogRect(HWnd dialog, Rect* rect) {
    const DialogState* st = FindDialogState(dialog);
    // Converts in place from dialog units to pixels with the units of the dialog's own font; on
    // false the rectangle is unchanged.
    if (!st || !rect) return false;
    *rect = MapDialogRect(*rect, st->units);
    return true;
}

LResult SendDlgItemMessage(HWnd dialog, int32_t id, uint32_t message, WParam wParam, LParam lParam) {
    const HWnd item = GetDlgItem(dialog, static_cast<uintptr_t>(id));
    // A missing control gives 0, which cannot be told from a control that answered 0.
    return item ? SendMessage(item, message, wParam, lParam) : 0;
}

bool SetDlgItemText(HWnd dialog, int32_t id, std::u16string_view text) {
    const HWnd item = GetDlgItem(dialog, static_cast<uintptr_t>(id));
    return item && SetWindowText(item, text);
}

std::u16string GetDlgItemText(HWnd dialog, int32_t id) {
    const HWnd item = GetDlgItem(dialog, static_cast<uintptr_t>(id));
    return item ? GetWindowText(item) : std::u16string();
}

bool CheckDlgButton(HWnd dialog, int32_t id, uint32_t check) {
    const HWnd item = GetDlgItem(dialog, static_cast<uintptr_t>(id));
    if (!item) return false;
    SendMessage(item, BM_SETCHECK, check, 0);
    return true;
}

uint32_t IsDlgButtonChecked(HWnd dialog, int32_t id) {
    // An id without a control also reads as unchecked, since the message then gives 0.
    return static_cast<uint32_t>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

}  // namespace vexil::ui
