// The controls page: every standard control in its states.
//   - statics: left, centred and right texts, a sunken one, one whose parent colours it
//     (WM_CTLCOLORSTATIC), a disabled one, a link, an icon, an etched line;
//   - buttons: normal, default, flat, disabled and pressed push buttons; check boxes checked,
//     unchecked, flat and indeterminate; a radio group with one checked; an owner-drawn button;
//   - list boxes: a sorted plain one of Latin and Chinese names with one selected and its scroll
//     bar, an owner-drawn one of colour swatches, an extended-selection one with three selected;
//   - scroll bars: vertical and horizontal controls, one inactive; a progress bar at 60 %;
//   - edits: one with a selection, the focused one with a composition, a read-only one, a
//     password one and a multi-line one.
#include <string>

#include "tools/ui_demo/pages.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/imagelist.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"

namespace vexil::uidemo {

namespace {

using namespace ui;
using namespace controlspage;

// The frame's own handling: the coloured static's brush, the owner-drawn parts.
class ControlsHost : public Window {
public:
    // The brushes are kept for the life of the host because the controls go on painting with them
    // after the colour message has been answered. They can be deleted once the frame is gone.
    ~ControlsHost() override {
        DeleteObject(staticBrush_);
        DeleteObject(frameBrush_);
    }

protected:
    LResult OnMessage(const MessageArgs& args, bool& handled) override {
        switch (args.message) {
            // The message carries the static's window in lParam and its device context in wParam.
            // The text colour is set on that context, and the brush returned fills the background.
            // Statics with another id fall through to the frame's own colour.
            case WM_CTLCOLORSTATIC:
                if (GetDlgCtrlID(HWnd::FromParam(static_cast<uintptr_t>(args.lParam))) ==
                    kColouredStaticId) {
                    if (!staticBrush_) staticBrush_ = CreateSolidBrush(kColouredStatic);
                    SetTextColor(HDc{static_cast<uint64_t>(args.wParam)}, kColouredStaticText);
                    return static_cast<LResult>(staticBrush_.value);
                }
                [[fallthrough]];
            case WM_CTLCOLORBTN:
                // The others on the frame's own background, as a dialog's controls are.
                if (!frameBrush_) frameBrush_ = CreateSolidBrush(kPageBackground);
                return static_cast<LResult>(frameBrush_.value);
            // A list box with rows of a fixed height asks for it once, while it is being created.
            // The host therefore has to subclass the frame before the list is made.
            case WM_MEASUREITEM: {
                auto* mis = reinterpret_cast<MeasureItemStruct*>(args.lParam);
                if (mis && mis->ctlType == ODT_LISTBOX) {
                    mis->itemHeight = kSwatchRow;
                    return 1;
                }
                break;
            }
            // Both the owner-drawn button and the rows of the swatch list arrive here;
            // DrawOwnerPart tells them apart by the control type.
            case WM_DRAWITEM: {
                auto* dis = reinterpret_cast<DrawItemStruct*>(args.lParam);
                if (!dis) break;
                DrawOwnerPart(*dis);
                return 1;
            }
            default:
                break;
        }
        handled = false;
        return 0;
    }
    void OnFinalMessage(HWnd) override { delete this; }

private:
    static void DrawOwnerPart(const DrawItemStruct& dis) {
        const Rect r = dis.rcItem;
        if (dis.ctlType == ODT_BUTTON) {
            // The shadow colour fills the whole button and the face then covers all but a rim of 2
            // pixels. On a button of 100 x 24 the face runs from (2, 2) to (98, 22). Pressed, it
            // moves to (3, 3) and (99, 23), so the rim is 3 pixels at the left and top and 1 at
            // the right and bottom.
            FillRect(dis.hdc, r, GetSysColorBrush(COLOR_BTNSHADOW));
            const HBrush face = CreateSolidBrush(kOwnerButton);
            Rect inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
            if (dis.itemState & ODS_SELECTED) inner = inner.Offset(1, 1);
            FillRect(dis.hdc, inner, face);
            DeleteObject(face);
            SetBkMode(dis.hdc, TRANSPARENT);
            SetTextColor(dis.hdc, 0xFFFFFF);
            Rect text = inner;
            DrawText(dis.hdc, u"Owner-drawn", &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
            return;
        }
        if (dis.ctlType != ODT_LISTBOX) return;
        const bool selected = (dis.itemState & ODS_SELECTED) != 0;
        // The whole row is filled first, which wipes out an earlier selection or focus rectangle.
        FillRect(dis.hdc, r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        // The item data of each row is its colour, stored by BuildControlsPage right after the row
        // is added.
        const HBrush swatch = CreateSolidBrush(static_cast<ColorRef>(dis.itemData));
        FillRect(dis.hdc, Rect{r.left + 3, r.top + 3, r.left + 3 + kSwatchWidth, r.bottom - 3},
                 swatch);
        DeleteObject(swatch);
        // The message for the text takes no buffer size, so a name in this list has to stay below
        // 64 units with its terminator. The longest one here has 6 letters.
        char16_t text[64] = {};
        SendMessage(dis.hwndItem, LB_GETTEXT, dis.itemId, reinterpret_cast<LParam>(text));
        SetBkMode(dis.hdc, TRANSPARENT);
        SetTextColor(dis.hdc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        // The swatch ends at 3 + kSwatchWidth, which leaves 7 pixels between it and the text.
        Rect label{r.left + kSwatchWidth + 10, r.top, r.right, r.bottom};
        DrawText(dis.hdc, text, -1, &label, DT_SINGLELINE | DT_VCENTER);
        // Drawn last, so that neither the fill nor the text covers it.
        if (dis.itemState & ODS_FOCUS) DrawFocusRect(dis.hdc, r);
    }

    // Both are made when a control first asks for its colours, and reused afterwards.
    HBrush staticBrush_;
    HBrush frameBrush_;
};

// Creates a child of the page and gives it the GUI font, so all the controls made through here
// share one typeface. The style is passed on as it is, and the id is what the host and later
// lookups know the control by.
HWnd Control(HWnd parent, const char16_t* cls, const char16_t* text, uint32_t style, Rect r,
             uintptr_t id, uint32_t exStyle = 0) {
    const HWnd h = CreateWindowEx(ChildParams(parent, cls, text, id, r, style, exStyle));
    SendMessage(h, WM_SETFONT, static_cast<WParam>(GetStockObject(DEFAULT_GUI_FONT).value), 0);
    return h;
}

// The strings are sent in the order given; a sorted list box puts each one in its own place.
void AddStrings(HWnd list, std::initializer_list<const char16_t*> texts) {
    for (const char16_t* t : texts) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(t));
}

}  // namespace

HWnd BuildControlsPage(void (*settle)()) {
    if (!RegisterControlClasses()) return HWnd{};
    HWnd frame = MakeFrame(u"Controls page", Rect::FromSize(40, 40, kFrameWidth, kFrameHeight));
    if (!frame) return HWnd{};
    auto* host = new ControlsHost();
    // Subclassing comes before any control is created, since the host answers their colour,
    // measure and draw messages. Once it succeeds the window owns the host and deletes it with its
    // final message.
    if (!host->SubclassWindow(frame)) {
        delete host;
        DestroyWindow(frame);
        return HWnd{};
    }

    // Statics.
    Control(frame, WC_BUTTON, u"Statics", BS_GROUPBOX, kStaticsBox, 100);
    // The statics keep 10 pixels from either side of their group box: in a box 260 wide they are
    // 240 wide.
    const int32_t sx = kStaticsBox.left + 10, sw = kStaticsBox.Width() - 20;
    Control(frame, WC_STATIC, u"Left text", SS_LEFT, Rect::FromSize(sx, kStaticsBox.top + 20, sw, 16), 101);
    Control(frame, WC_STATIC, u"Centred text", SS_CENTER, Rect::FromSize(sx, kStaticsBox.top + 38, sw, 16), 102);
    Control(frame, WC_STATIC, u"Right text 右对齐", SS_RIGHT, Rect::FromSize(sx, kStaticsBox.top + 56, sw, 16), 103);
    Control(frame, WC_STATIC, u"Sunken", SS_SUNKEN | SS_CENTERIMAGE, Rect::FromSize(sx, kStaticsBox.top + 76, 110, 20), 104);
    Control(frame, WC_STATIC, u"Disabled", SS_LEFT | WS_DISABLED, Rect::FromSize(sx + 120, kStaticsBox.top + 78, 100, 16), 105);
    // This id is the one the host compares when a static asks for its colours.
    Control(frame, WC_STATIC, u"Coloured by its parent", SS_LEFT | SS_CENTERIMAGE, kColouredStaticRect, kColouredStaticId);
    const HWnd link = Control(frame, WC_STATIC, u"Vexil on the web", SS_LEFT, kLinkRect, 109);
    MakeLink(link, u"https://example.com/vexil");
    // Placed so that its right edge meets that of the text lines: 32 pixels wide, starting 32
    // before their end.
    const HWnd icon = Control(frame, WC_STATIC, u"", SS_ICON, Rect::FromSize(sx + sw - 32, kStaticsBox.top + 100, 32, 32), 107);
    SendMessage(icon, STM_SETICON, static_cast<WParam>(LoadIconResource("ui", 32516).value), 0);
    Control(frame, WC_STATIC, u"", SS_ETCHEDHORZ, Rect::FromSize(sx, kStaticsBox.top + 144, sw, 2), 108);

    // Buttons.
    Control(frame, WC_BUTTON, u"Buttons", BS_GROUPBOX, kButtonsBox, 200);
    Control(frame, WC_BUTTON, u"Normal", BS_PUSHBUTTON, kNormalButton, 201);
    Control(frame, WC_BUTTON, u"Default", BS_DEFPUSHBUTTON, kDefaultButton, 202);
    Control(frame, WC_BUTTON, u"Flat", BS_PUSHBUTTON | BS_FLAT, kFlatButton, 203);
    Control(frame, WC_BUTTON, u"Disabled", BS_PUSHBUTTON | WS_DISABLED, kDisabledButton, 204);
    const HWnd pressed = Control(frame, WC_BUTTON, u"Pressed", BS_PUSHBUTTON, kPressedButton, 205);
    // Sets only the pressed look. No click takes place, so the button stays down without a mouse.
    SendMessage(pressed, BM_SETSTATE, 1, 0);
    Control(frame, WC_BUTTON, u"Owner-drawn", BS_OWNERDRAW, kOwnerButtonRect, 206);
    const HWnd checked = Control(frame, WC_BUTTON, u"Checked", BS_AUTOCHECKBOX, kCheckedBox, 207);
    SendMessage(checked, BM_SETCHECK, BST_CHECKED, 0);
    Control(frame, WC_BUTTON, u"Unchecked", BS_AUTOCHECKBOX, kUncheckedBox, 208);
    const HWnd flat = Control(frame, WC_BUTTON, u"Flat check", BS_AUTOCHECKBOX | BS_FLAT | BS_VCENTER, kFlatCheck, 209);
    SendMessage(flat, BM_SETCHECK, BST_CHECKED, 0);
    const HWnd three = Control(frame, WC_BUTTON, u"Indeterminate", BS_AUTO3STATE, kThreeState, 210);
    SendMessage(three, BM_SETCHECK, BST_INDETERMINATE, 0);
    // The group style opens the radio group, which reaches up to the next control with that style,
    // the disabled check box below.
    Control(frame, WC_BUTTON, u"Radio one", BS_AUTORADIOBUTTON | WS_GROUP, kRadioOne, 211);
    const HWnd two = Control(frame, WC_BUTTON, u"Radio two", BS_AUTORADIOBUTTON, kRadioTwo, 212);
    // A click, unlike setting the check directly, makes the automatic radio button clear the
    // others of its group as it checks itself.
    SendMessage(two, BM_CLICK, 0, 0);
    Control(frame, WC_BUTTON, u"Disabled check", BS_AUTOCHECKBOX | WS_DISABLED | WS_GROUP, kDisabledCheck, 213);

    // List boxes.
    const HWnd plain = Control(frame, WC_LISTBOX, u"", LBS_STANDARD | LBS_NOINTEGRALHEIGHT, kPlainList, 301);
    AddStrings(plain, {u"Zebra", u"apple", u"北京", u"Banana", u"上海", u"cherry", u"Date",
                       u"广州", u"elder", u"Fig", u"grape", u"Kiwi", u"lemon", u"Mango",
                       u"nectarine", u"Olive", u"peach", u"Quince", u"raisin", u"Sloe"});
    SendMessage(plain, LB_SETCURSEL, kPlainSelected, 0);
    // Owner-drawn lists do not keep texts by default. The string style makes this one store them,
    // and DrawOwnerPart relies on that when it asks for the text of a row.
    const HWnd owner = Control(frame, WC_LISTBOX, u"",
                               LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_BORDER | LBS_NOINTEGRALHEIGHT,
                               kOwnerList, 302);
    for (int i = 0; i < 6; ++i) {
        const char16_t* names[] = {u"Red", u"Green", u"Blue", u"Amber", u"Violet", u"Teal"};
        const LResult at = SendMessage(owner, LB_ADDSTRING, 0, reinterpret_cast<LParam>(names[i]));
        // The colour is attached at the index the list returned for the new row, so name and
        // swatch stay together.
        SendMessage(owner, LB_SETITEMDATA, static_cast<WParam>(at), static_cast<LParam>(kSwatches[i]));
    }
    SendMessage(owner, LB_SETCURSEL, kOwnerSelected, 0);
    const HWnd extended = Control(frame, WC_LISTBOX, u"",
                                  LBS_EXTENDEDSEL | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT,
                                  kExtendedList, 303);
    for (int i = 0; i < 8; ++i) {
        // The number is one character counted up from '1', so i = 7 gives '8'. This works for up
        // to nine items.
        const std::u16string t = u"Extended item " + std::u16string(1, static_cast<char16_t>(u'1' + i));
        SendMessage(extended, LB_ADDSTRING, 0, reinterpret_cast<LParam>(t.c_str()));
    }
    // Each message adds one row to the selection and leaves those selected before; the row index
    // goes in the last argument.
    for (int i : kExtendedSelected) SendMessage(extended, LB_SETSEL, 1, i);

    // Scroll bars and the progress bar.
    const HWnd vert = Control(frame, WC_SCROLLBAR, u"", SBS_VERT, kVertBar, 401);
    ScrollInfo info;
    // The page shortens the travel: with a maximum of 100 and a page of 10 the thumb stops at 100
    // - 10 + 1 = 91. The horizontal bar below reuses the structure with a page of 25, where the
    // last position is 76.
    info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.max = 100;
    info.page = 10;
    info.pos = kVertBarPos;
    SetScrollInfo(vert, SB_CTL, info, true);
    const HWnd horz = Control(frame, WC_SCROLLBAR, u"", SBS_HORZ, kHorzBar, 402);
    info.pos = 0;
    info.page = 25;
    SetScrollInfo(horz, SB_CTL, info, true);
    // This bar is given no range, so it has nothing to scroll.
    Control(frame, WC_SCROLLBAR, u"", SBS_HORZ, kInactiveBar, 403);
    const HWnd progress = Control(frame, PROGRESS_CLASS, u"", 0, kProgress, 404);
    // The low half is the minimum and the high half the maximum. A range of 0 to 100 lets the
    // position be given as a percentage.
    SendMessage(progress, PBM_SETRANGE, 0, MakeLParam(0, 100));
    SendMessage(progress, PBM_SETPOS, kProgressPercent, 0);

    // Edits.
    Control(frame, WC_BUTTON, u"Edits", BS_GROUPBOX, kEditArea, 500);
    // The style that does not hide the selection is needed because the focus ends up in another
    // edit, where a selection would otherwise vanish from view.
    const HWnd selection = Control(frame, WC_EDIT, kSelectionText, ES_AUTOHSCROLL | ES_NOHIDESEL,
                                   kSelectionEdit, 501, WS_EX_CLIENTEDGE);
    SendMessage(selection, EM_SETSEL, 0, kSelectedUnits);
    const HWnd composing = Control(frame, WC_EDIT, u"Typed: ", ES_AUTOHSCROLL, kCompositionEdit, 502,
                                   WS_EX_CLIENTEDGE);
    Control(frame, WC_EDIT, u"Read-only text", ES_AUTOHSCROLL | ES_READONLY, kReadOnlyEdit, 503,
            WS_EX_CLIENTEDGE);
    Control(frame, WC_EDIT, kPasswordText, ES_AUTOHSCROLL | ES_PASSWORD, kPasswordEdit, 504,
            WS_EX_CLIENTEDGE);
    // Lines are parted by a carriage return and a line feed together, as a multi-line edit
    // expects, and Enter starts a new line instead of reaching a default button.
    Control(frame, WC_EDIT, u"A multi-line edit\r\nits second line 第二行\r\nand the third",
            ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, kMultiLineEdit, 505, WS_EX_CLIENTEDGE);

    ShowWindow(frame, SW_SHOW);
    // Lets the shown page come to rest before the focus and the composition are brought in.
    settle();
    // The focus in the composing edit, its caret at the end, where the composition shows.
    SetFocus(composing);
    // The text "Typed: " has 7 units, so 7 to 7 is an empty selection behind its last character.
    // The focus and the caret are set first, because the composition injected next is meant for
    // the focused edit at its caret.
    SendMessage(composing, EM_SETSEL, 7, 7);
    InjectComposition(kCompositionText, 6);
    // A second run, so that the focus change and the composition have taken effect before the
    // frame is returned.
    settle();
    return frame;
}

}  // namespace vexil::uidemo
