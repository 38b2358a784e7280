/*
 * Builds a combo box from an edit window that draws its own drop button and a popup holding a list
 * box. The list keeps the items and the edit keeps the shown text, while current_ remembers the
 * last chosen row so that a merely marked row can be told from a chosen one. ToggleDropDown places
 * the popup and gives the list the focus; the list's keys, clicks and focus loss end in
 * CloseDropDown, which commits or abandons the marked row. Choices made by the user reach derived
 * classes through OnSelChange and OnEnter, and the font name and size boxes turn those into calls
 * on their helper.
 */
#include "viewer/common/combobox.h"

#include <cwctype>

#include "core/lang.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/dialogs/messagebox.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/text.h"
#include "viewer/common/numericedit.h"

namespace vexil::viewer {

namespace {
namespace combobox {

constexpr const char16_t* kEditClass = u"VxComboEdit";
constexpr const char16_t* kListClass = u"VxComboList";
constexpr const char16_t* kPopupClass = u"VxComboPopup";
// The drop button: the client area's right part from right - 19 to right - 1.
constexpr int kButtonWidth = 18;
// The popup's border and the list's own edges around the rows.
constexpr int kListFrame = 8;

// Can be called repeatedly: each class is registered only when it is not known yet. Single
// registration results are not looked at; the lookups at the end decide the answer.
bool RegisterClasses() {
    if (!ui::RegisterControlClasses()) return false;
    ui::WindowClass info;
    if (!ui::GetClassInfo(kEditClass, &info)) ui::RegisterSuperclass(kEditClass, ui::WC_EDIT);
    if (!ui::GetClassInfo(kListClass, &info)) ui::RegisterSuperclass(kListClass, ui::WC_LISTBOX);
    if (!ui::GetClassInfo(kPopupClass, &info)) {
        ui::WindowClass popup;
        popup.name = kPopupClass;
        popup.background = ui::SysColorBackground(ui::COLOR_WINDOW);
        ui::RegisterClass(popup);
    }
    return ui::GetClassInfo(kEditClass, &info) && ui::GetClassInfo(kListClass, &info) &&
           ui::GetClassInfo(kPopupClass, &info);
}

// Works on one UTF-16 unit at a time, so the two halves of a surrogate pair are folded separately.
char16_t Fold(char16_t c) {
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

// An empty prefix matches any item, which is why FindPrefixMatch turns an empty text away first.
bool StartsIgnoringCase(std::u16string_view item, std::u16string_view prefix) {
    if (item.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Fold(item[i]) != Fold(prefix[i])) return false;
    }
    return true;
}

// The size rows: label and points x 10,000. The numeric rows hold the nearest whole pixel at
// 96 dpi (a multiple of 0.75 point), not the number shown.
struct SizeRow {
    const char16_t* label;
    int size;
};
// "11" holds 112500, which is 11.25 points or 15 pixels at 96 dpi. Several named and numeric rows
// share a value, such as 小五 and 9 with 90000; a search by size takes the first, so their order
// matters.
constexpr SizeRow kSizeRows[] = {
    {u"初号", 420000}, {u"小初", 360000}, {u"一号", 262500}, {u"小一", 240000}, {u"二号", 217500},
    {u"小二", 180000}, {u"三号", 157500}, {u"小三", 150000}, {u"四号", 142500}, {u"小四", 120000},
    {u"五号", 105000}, {u"小五", 90000},  {u"六号", 75000},  {u"小六", 67500},  {u"七号", 52500},
    {u"8", 82500},     {u"9", 90000},     {u"10", 97500},    {u"11", 112500},   {u"12", 120000},
    {u"14", 142500},   {u"16", 157500},   {u"18", 180000},   {u"20", 202500},   {u"22", 217500},
    {u"24", 240000},   {u"26", 262500},   {u"28", 277500},   {u"36", 360000},   {u"48", 480000},
    {u"72", 720000},
};

// The text of the message box that refuses an unknown font name.
constexpr int kFontNotFoundTextId = 28311;
constexpr int kMessageCaptionTextId = 29024;

}  // namespace combobox
}  // namespace

// ---- The list and its popup

class CvxComboBox::CVXListBox : public ui::Window {
public:
    // The list keeps a plain pointer back to the box, which outlives it because the box deletes
    // the popup that contains the list.
    explicit CVXListBox(CvxComboBox* box) : box_(box) {}

protected:
    ui::LResult OnMessage(const ui::MessageArgs& args, bool& handled) override {
        using namespace ui;
        switch (args.message) {
            case WM_KEYDOWN:
                // Enter chooses the marked row and Escape drops it. Neither reaches the list box's
                // own handling.
                if (args.wParam == VK_RETURN) {
                    box_->CloseDropDown(true);
                } else if (args.wParam == VK_ESCAPE) {
                    box_->CloseDropDown(false);
                } else {
                    args.Default();
                }
                return 0;
            case WM_SYSKEYDOWN: {
                const LResult r = args.Default();
                // Alt+Up or Alt+Down closes without choosing, the counterpart of the same keys
                // opening the list in the edit.
                if (GetKeyState(VK_MENU) < 0 && (args.wParam == VK_UP || args.wParam == VK_DOWN)) {
                    box_->CloseDropDown(false);
                }
                return r;
            }
            case WM_LBUTTONUP: {
                // The list box handles the release first, so that its selection is up to date when
                // CloseDropDown reads it.
                const LResult r = args.Default();
                box_->CloseDropDown(true);
                return r;
            }
            case WM_KILLFOCUS: {
                const LResult r = args.Default();
                // Focus going elsewhere abandons the marked row. When CloseDropDown itself moves
                // the focus, its closing_ flag turns this call into nothing.
                if (IsWindowVisible(args.hwnd)) box_->CloseDropDown(false);
                return r;
            }
            default:
                handled = false;
                return 0;
        }
    }

private:
    CvxComboBox* box_;
};

class CvxComboBox::CListBoxContainWnd : public ui::Window {
public:
    // The list is a member, so it is deleted together with the popup object, and the box's list_
    // pointer is valid just as long.
    explicit CListBoxContainWnd(CvxComboBox* box) : box_(box), list(box) {}
    CvxComboBox* box_;
    CVXListBox list;

protected:
    ui::LResult OnMessage(const ui::MessageArgs& args, bool& handled) override {
        using namespace ui;
        if (args.message == WM_SIZE) {
            Rect r;
            GetClientRect(args.hwnd, &r);
            // A size message can come while the popup is being created, before the list has a
            // window.
            if (list.hwnd()) {
                SetWindowPos(list.hwnd(), HWnd{}, 0, 0, r.Width(), r.Height(),
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
            }
            return 0;
        }
        if (args.message == WM_DRAWITEM) {
            // The list sends its draw requests to its parent, which is this popup, so they are
            // handed on to the box that knows how to draw the items.
            box_->OnDrawItem(WM_DRAWITEM, args.wParam,
                             reinterpret_cast<const DrawItemStruct*>(args.lParam));
            return 1;
        }
        handled = false;
        return 0;
    }
};

// ---- The box

CvxComboBox::CvxComboBox() : popup_(new CListBoxContainWnd(this)), list_(&popup_->list) {}

CvxComboBox::~CvxComboBox() {
    // Destroyed here, while this class still handles the edit's messages (the popup goes too).
    if (ui::IsWindow(hwnd())) ui::DestroyWindow(hwnd());
    // Normally the edit's WM_DESTROY has taken the popup along; this covers a popup window that is
    // still there without it.
    if (ui::IsWindow(popup_->hwnd())) ui::DestroyWindow(popup_->hwnd());
    delete popup_;
}

ui::HWnd CvxComboBox::ListWindow() const {
    return list_->hwnd();
}

ui::HWnd CvxComboBox::PopupWindow() const {
    return popup_->hwnd();
}

// Gives a null handle when the box already has a window, the classes are not available or a part
// cannot be created. A half-built box is destroyed again, so a caller gets either all the windows
// or none.
ui::HWnd CvxComboBox::Create(ui::HWnd parent, int styleFlags) {
    using namespace ui;
    if (hwnd() || !combobox::RegisterClasses()) return HWnd{};
    // Stored before the parts are created, because CreateDropDownParts picks the list's styles
    // from it.
    style_ = styleFlags;
    CreateParams p;
    p.className = combobox::kEditClass;
    // The edit is multiline although it shows one line, since the formatting rectangle that keeps
    // text off the button is a feature of multiline edits. WM_CHAR drops the line breaks this
    // would allow.
    p.style = WS_CHILD | ES_MULTILINE | ES_AUTOHSCROLL |
              ((styleFlags & kComboReadOnly) ? ES_READONLY : 0);
    p.exStyle = (styleFlags & kComboSunken) ? WS_EX_CLIENTEDGE : 0;
    p.x = 0;
    p.y = 0;
    p.width = 100;
    p.height = 22;
    p.parent = parent;
    if (!Window::Create(p)) return HWnd{};
    if (!CreateDropDownParts()) {
        DestroyWindow(hwnd());
        return HWnd{};
    }
    return hwnd();
}

bool CvxComboBox::CreateDropDownParts() {
    using namespace ui;
    // Left margin 2, right margin 1, packed as low and high word.
    SendMessage(hwnd(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MakeLParam(2, 1));
    CreateParams pp;
    pp.className = combobox::kPopupClass;
    pp.style = WS_POPUP | WS_BORDER;
    pp.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    // Position and size are provisional; ToggleDropDown computes the real ones at each opening.
    pp.x = 0;
    pp.y = 0;
    pp.width = 100;
    pp.height = 100;
    pp.parent = hwnd();
    if (!popup_->Create(pp)) return false;
    CreateParams lp;
    lp.className = combobox::kListClass;
    // Sorting and owner drawing are fixed at creation. LBS_HASSTRINGS makes an owner-drawn list
    // keep its texts, which GetItemText and the searches depend on.
    lp.style = WS_CHILD | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
               ((style_ & kComboSorted) ? LBS_SORT : 0) |
               ((style_ & kComboOwnerDraw) ? (LBS_OWNERDRAWFIXED | LBS_HASSTRINGS) : 0);
    lp.x = 0;
    lp.y = 0;
    lp.width = 100;
    lp.height = 100;
    lp.parent = popup_->hwnd();
    if (!list_->Create(lp)) return false;
    SendMessage(list_->hwnd(), WM_SETFONT,
                static_cast<WParam>(GetStockObject(DEFAULT_GUI_FONT).value), 0);
    return true;
}

// Returns the row the item landed on, which in a sorted list need not be the last, or a negative
// value on failure.
int CvxComboBox::AddString(std::u16string_view text) {
    using namespace ui;
    if (!IsWindow(list_->hwnd())) return -1;
    // The message takes a null-terminated string, which a string_view does not promise.
    const std::u16string s(text);
    if (autoWidth_) {
        const HDc dc = GetDC(list_->hwnd());
        if (dc) {
            // The text is measured in the list's own font, so the font must be set before items
            // are added. The widest result decides the popup's width in ToggleDropDown.
            const HGdiObj font{static_cast<uint64_t>(SendMessage(list_->hwnd(), WM_GETFONT, 0, 0))};
            HGdiObj old{};
            if (font) old = SelectObject(dc, font);
            Size size;
            if (GetTextExtentPoint32(dc, s, &size) && size.cx > widest_) widest_ = size.cx;
            // The old font goes back in before the device context is released.
            if (font) SelectObject(dc, old);
            ReleaseDC(list_->hwnd(), dc);
        }
    }
    return static_cast<int>(
        SendMessage(list_->hwnd(), LB_ADDSTRING, 0, reinterpret_cast<LParam>(s.c_str())));
}

// Inserts at row 0 even in a sorted list. The width is not measured here, so a long text does not
// widen the popup.
int CvxComboBox::InsertStringAtTop(std::u16string_view text) {
    if (!ui::IsWindow(list_->hwnd())) return -1;
    const std::u16string s(text);
    const auto r = static_cast<int>(ui::SendMessage(list_->hwnd(), ui::LB_INSERTSTRING, 0,
                                                    reinterpret_cast<ui::LParam>(s.c_str())));
    // The item that was current moved down one row.
    if (r == 0 && current_ >= 0) ++current_;
    return r;
}

int CvxComboBox::GetCount() const {
    if (!ui::IsWindow(list_->hwnd())) return 0;
    const auto n = static_cast<int>(ui::SendMessage(list_->hwnd(), ui::LB_GETCOUNT, 0, 0));
    return n < 0 ? 0 : n;
}

void CvxComboBox::ResetContent() {
    if (ui::IsWindow(list_->hwnd())) ui::SendMessage(list_->hwnd(), ui::LB_RESETCONTENT, 0, 0);
    // No row is current any more, but the text in the edit stays as it was.
    current_ = -1;
    widest_ = 0;
}

void CvxComboBox::SetItemData(int index, uintptr_t data) {
    if (ui::IsWindow(list_->hwnd()))
        ui::SendMessage(list_->hwnd(), ui::LB_SETITEMDATA, static_cast<ui::WParam>(index),
                        static_cast<ui::LParam>(data));
}

uintptr_t CvxComboBox::GetItemData(int index) const {
    // 0 stands for a missing list, a bad index and an item without data alike, so callers read 0
    // as "no data".
    if (!ui::IsWindow(list_->hwnd()) || index < 0 || index >= GetCount()) return 0;
    return static_cast<uintptr_t>(
        ui::SendMessage(list_->hwnd(), ui::LB_GETITEMDATA, static_cast<ui::WParam>(index), 0));
}

std::u16string CvxComboBox::GetItemText(int index) const {
    using namespace ui;
    if (!IsWindow(list_->hwnd()) || index < 0) return {};
    const LResult n = SendMessage(list_->hwnd(), LB_GETTEXTLEN, static_cast<WParam>(index), 0);
    if (n < 0) return {};
    // One unit more than the length, for the terminator that LB_GETTEXT writes; the resize below
    // cuts it off again.
    std::u16string s(static_cast<size_t>(n) + 1, u'\0');
    const LResult got = SendMessage(list_->hwnd(), LB_GETTEXT, static_cast<WParam>(index),
                                    reinterpret_cast<LParam>(s.data()));
    s.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return s;
}

// Compares whole texts, case included, and gives the first match or -1.
int CvxComboBox::FindString(std::u16string_view text) const {
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        if (GetItemText(i) == text) return i;
    }
    return -1;
}

// Finds the row for what was typed. An item equal to the text, case included, ends the search;
// otherwise the last item that begins with it wins. With "Arial" and "Arial Black", typing "Ar"
// gives row 1 and typing "Arial" gives row 0.
int CvxComboBox::FindPrefixMatch() const {
    const std::u16string t = ui::GetWindowText(hwnd());
    if (t.empty()) return -1;
    int result = -1;
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        const std::u16string item = GetItemText(i);
        if (combobox::StartsIgnoringCase(item, t)) {
            result = i;
            if (item == t) break;
        }
    }
    return result;
}

// Answers from the list's selection, so while the list is open this is the marked row, chosen or
// not. With nothing selected, an item equal to the edit's text counts as selected.
int CvxComboBox::GetCurSel() const {
    if (!ui::IsWindow(popup_->hwnd()) || !ui::IsWindow(list_->hwnd())) return current_;
    const auto s = static_cast<int>(ui::SendMessage(list_->hwnd(), ui::LB_GETCURSEL, 0, 0));
    if (s >= 0) return s;
    const int exact = FindString(ui::GetWindowText(hwnd()));
    return exact >= 0 ? exact : s;
}

int CvxComboBox::SetCurSel(int index) {
    if (!ui::IsWindow(list_->hwnd())) return 0;
    // Too large an index becomes the last row and anything below -1 becomes -1. In an empty list
    // each index ends as -1.
    const int n = GetCount();
    if (index > n - 1) index = n - 1;
    if (index < -1) index = -1;
    // Nothing is touched when the row is already current, so text typed over it stays. Callers
    // that need a certain text set it themselves afterwards, as SelectText does.
    if (index == current_) return index;
    ui::SendMessage(list_->hwnd(), ui::LB_SETCURSEL, static_cast<ui::WParam>(index), 0);
    ui::SetWindowText(hwnd(), index >= 0 ? GetItemText(index) : std::u16string());
    // OnSelChange is not called from here; code acting for the user calls it after this method.
    current_ = index;
    return index;
}

void CvxComboBox::SelectText(std::u16string_view text) {
    // An unknown text leaves no current row and is still shown, because the text is set last.
    SetCurSel(FindString(text));
    ui::SetWindowText(hwnd(), text);
}

void CvxComboBox::SelectNextItem() {
    const int n = GetCount();
    if (n == 0) return;
    // From no selection (-1) this goes to row 0, and from the last row it wraps round to 0.
    int next = GetCurSel() + 1;
    if (next >= n) next = 0;
    SetCurSel(next);
    OnSelChange();
}

bool CvxComboBox::IsDroppedDown() const {
    return ui::IsWindow(popup_->hwnd()) && ui::IsWindowVisible(popup_->hwnd());
}

void CvxComboBox::ToggleDropDown() {
    using namespace ui;
    if (!IsWindow(popup_->hwnd()) || !IsWindow(list_->hwnd())) return;
    if (IsDroppedDown()) {
        CloseDropDown(false);
        return;
    }
    // Called before the rows are counted, so a derived class can fill the list at this moment.
    OnDropDown();
    const int count = GetCount();
    int rows = count < maxRows_ ? count : maxRows_;
    int itemHeight = static_cast<int>(SendMessage(list_->hwnd(), LB_GETITEMHEIGHT, 0, 0));
    // The height is a divisor further down, so it must not be zero or negative.
    if (itemHeight <= 0) itemHeight = 16;
    Rect box;
    GetWindowRect(hwnd(), &box);
    MonitorInfo monitor;
    Rect work = GetWorkArea();
    if (GetMonitorInfo(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST), &monitor))
        work = monitor.work;

    // Below when the rows fit there, else above when they fit there, else on the side with more
    // room with the rows that fit.
    const int below = work.bottom - box.bottom;
    const int above = box.top - work.top;
    // Five rows of 16 need 5 * 16 + 8 = 88. With 60 free below and 200 above, the list opens
    // upwards. With 60 below and 50 above it opens below with (60 - 8) / 16 = 3 rows, 56 high.
    int height = rows * itemHeight + combobox::kListFrame;
    bool up = false;
    if (height > below) {
        if (height <= above) {
            up = true;
        } else {
            up = above > below;
            const int room = up ? above : below;
            int fit = (room - combobox::kListFrame) / itemHeight;
            // At least one row is shown, even where it does not fit into the room.
            if (fit < 1) fit = 1;
            if (fit < rows) rows = fit;
            height = rows * itemHeight + combobox::kListFrame;
        }
    }
    Rect r{box.left, box.bottom, box.right, box.bottom + height};
    if (up) r = Rect{box.left, box.top - height, box.right, box.top};

    // As wide as the widest item needs (with the scroll bar when the rows scroll), never
    // narrower than the box, growing leftwards at the work area's right edge.
    if (widest_ > box.Width()) {
        int needed = widest_ + combobox::kListFrame;
        // Fewer rows than items, through maxRows_ or lack of room, means that a scroll bar takes
        // some of the width.
        if (rows < count) needed += GetSystemMetrics(SM_CXVSCROLL);
        if (needed < box.Width()) needed = box.Width();
        if (needed > work.Width()) needed = work.Width();
        // For a box from 800 to 920, a needed width of 308 would end at 1108. With the work area
        // ending at 1000, the popup's right edge moves to the box's, 920, and its left edge to
        // 612.
        if (box.left + needed > work.right) {
            r.right = box.right < work.right ? box.right : work.right;
            r.left = r.right - needed;
        } else {
            r.right = box.left + needed;
        }
        // Growing leftwards may pass the other edge. The width was capped to the work area above,
        // so starting at its left edge fits.
        if (r.left < work.left) {
            r.left = work.left;
            r.right = work.left + needed;
        }
    }
    EnableWindow(popup_->hwnd(), true);
    SetWindowPos(popup_->hwnd(), HWND_NOTOPMOST, r.left, r.top, r.Width(), r.Height(),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // The popup's WM_SIZE sizes the list; one that kept its size still shows the list.
    Rect client;
    GetClientRect(popup_->hwnd(), &client);
    SetWindowPos(list_->hwnd(), HWnd{}, 0, 0, client.Width(), client.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // The popup was shown without activation, so the list gets the focus explicitly. The edit's
    // WM_KILLFOCUS recognises the list and does not report the box as left.
    SetFocus(list_->hwnd());
    // The row is only marked here; current_ changes when the list closes with a commit. Without a
    // match the first row is marked.
    const int match = FindPrefixMatch();
    SendMessage(list_->hwnd(), LB_SETCURSEL, static_cast<WParam>(match >= 0 ? match : 0), 0);
}

void CvxComboBox::CloseDropDown(bool commit) {
    using namespace ui;
    // Moving the focus back makes the list close itself again: once is enough.
    if (closing_ || !IsDroppedDown()) return;
    // Stays set until the popup is hidden, as the focus change below calls back into this method
    // through the list.
    closing_ = true;
    // Runs while the popup is still visible and before a choice is taken over, so current_ is the
    // old row here.
    OnCloseUp();
    bool changed = false;
    if (commit) {
        const auto s = static_cast<int>(SendMessage(list_->hwnd(), LB_GETCURSEL, 0, 0));
        // Choosing the current row again is no change, except that kComboNotifyFirstAgain lets row
        // 0 be chosen and reported repeatedly.
        if ((s >= 0 && s != current_) || ((style_ & kComboNotifyFirstAgain) && s == 0)) {
            SetWindowText(hwnd(), GetItemText(s));
            current_ = s;
            changed = true;
        }
    }
    // The list's marked row goes back to the current item: what was only marked is not chosen.
    if (!changed) SendMessage(list_->hwnd(), LB_SETCURSEL, static_cast<WParam>(current_), 0);
    // Focus returns to the edit before the popup is hidden, so the list does not hold it while
    // disappearing.
    SetFocus(hwnd());
    ShowWindow(popup_->hwnd(), SW_HIDE);
    closing_ = false;
    // Comes last, with the popup hidden and closing_ cleared, so a handler may open the list
    // again.
    if (changed) OnSelChange();
}

ui::Rect CvxComboBox::ButtonRect() const {
    ui::Rect c;
    ui::GetClientRect(hwnd(), &c);
    return ui::Rect{c.right - 1 - combobox::kButtonWidth, c.top, c.right - 1, c.bottom};
}

bool CvxComboBox::OnButton(ui::Point client) const {
    return ButtonRect().Contains(client);
}

void CvxComboBox::DrawButton(bool pushed) {
    using namespace ui;
    // Draws straight to the window, outside WM_PAINT, so that pressing and releasing show at once.
    const HDc dc = GetDC(hwnd());
    if (!dc) return;
    DrawFrameControl(dc, ButtonRect(), DFC_SCROLL,
                     DFCS_SCROLLCOMBOBOX | (pushed ? DFCS_PUSHED : 0));
    ReleaseDC(hwnd(), dc);
}

// The popup goes with the edit, and current_ is reset because the list's rows are gone with it.
ui::LResult CvxComboBox::HandleDestroy(const ui::MessageArgs& args) {
    const ui::LResult r = args.Default();
    if (ui::IsWindow(popup_->hwnd())) ui::DestroyWindow(popup_->hwnd());
    current_ = -1;
    return r;
}

ui::LResult CvxComboBox::HandlePaint(const ui::MessageArgs& args) {
    // The edit paints first; drawn the other way round, it could cover the button.
    const ui::LResult r = args.Default();
    DrawButton(false);
    return r;
}

ui::LResult CvxComboBox::OnMessage(const ui::MessageArgs& args, bool& handled) {
    using namespace ui;
    switch (args.message) {
        case WM_DESTROY:
            return HandleDestroy(args);
        case WM_SIZE: {
            const LResult r = args.Default();
            const int w = static_cast<int>(LoWord(static_cast<uintptr_t>(args.lParam)));
            const int h = static_cast<int>(HiWord(static_cast<uintptr_t>(args.lParam)));
            // The text area ends at w - 20, just left of the button: for a width of 100 it ends at
            // 80 and the button begins at 81. The size comes from the message, and EM_SETRECTNP
            // sets the rectangle without a repaint.
            Rect format{2, 0, w - 20, h};
            SendMessage(hwnd(), EM_SETRECTNP, 0, reinterpret_cast<LParam>(&format));
            return r;
        }
        case WM_PAINT:
            return HandlePaint(args);
        case WM_KILLFOCUS: {
            const LResult r = args.Default();
            const HWnd to = HWnd::FromParam(args.wParam);
            // Focus moving between the edit, the popup and the list stays inside the box, so
            // OnKillFocus is not called for it.
            if (to == hwnd() || to == popup_->hwnd() || to == list_->hwnd()) return r;
            if (IsDroppedDown()) return r;
            OnKillFocus();
            return r;
        }
        case WM_KEYDOWN: {
            keyDown_ = true;
            if (args.wParam == VK_RETURN) {
                OnEnter();
                return 0;
            }
            if (args.wParam == VK_UP || args.wParam == VK_DOWN) {
                // Each arrow moves one row and reports it, without wrapping. From no selection,
                // Down goes to row 0 and Up does nothing. The key is swallowed at the ends too, so
                // the edit's caret does not move.
                const int cur = GetCurSel();
                if (args.wParam == VK_UP && cur > 0) {
                    SetCurSel(cur - 1);
                    OnSelChange();
                } else if (args.wParam == VK_DOWN && cur < GetCount() - 1) {
                    SetCurSel(cur + 1);
                    OnSelChange();
                }
                return 0;
            }
            return args.Default();
        }
        case WM_CHAR:
            // One line: Enter was the box's own key, it adds no line break.
            if (args.wParam == u'\r' || args.wParam == u'\n') return 0;
            return args.Default();
        case WM_KEYUP: {
            const LResult r = args.Default();
            keyDown_ = false;
            return r;
        }
        case WM_SYSKEYDOWN:
            // Opens a closed list and closes an open one without choosing.
            if (GetKeyState(VK_MENU) < 0 && (args.wParam == VK_UP || args.wParam == VK_DOWN)) {
                ToggleDropDown();
            }
            args.Default();
            return 0;
        case WM_LBUTTONDOWN: {
            const LResult r = args.Default();
            if (OnButton(Point{XFromParam(args.lParam), YFromParam(args.lParam)})) {
                DrawButton(true);
                // Taken after the edit's own handling, so that the release arrives here even when
                // the pointer has left the box.
                SetCapture(hwnd());
                buttonDown_ = true;
            }
            return r;
        }
        case WM_LBUTTONUP: {
            const LResult r = args.Default();
            // The edit's own handling may have let the capture go already.
            if (buttonDown_) {
                buttonDown_ = false;
                if (GetCapture() == hwnd()) ReleaseCapture();
                DrawButton(false);
                // Letting go away from the button cancels the click: it is redrawn as released and
                // the list stays as it was.
                if (OnButton(Point{XFromParam(args.lParam), YFromParam(args.lParam)}))
                    ToggleDropDown();
            }
            return r;
        }
        case WM_LBUTTONDBLCLK: {
            const LResult r = args.Default();
            // A double click on the text steps to the next item; on the button it does nothing
            // extra.
            if (!OnButton(Point{XFromParam(args.lParam), YFromParam(args.lParam)}))
                SelectNextItem();
            return r;
        }
        case WM_SETCURSOR: {
            Point p = GetCursorPos();
            ScreenToClient(hwnd(), &p);
            // A read-only box shows the arrow over its text as well, since nothing can be typed
            // there.
            const bool arrow = (style_ & kComboReadOnly) || OnButton(p);
            SetCursor(arrow ? IDC_ARROW : IDC_IBEAM);
            return 1;
        }
        default:
            handled = false;
            return 0;
    }
}

// ---- The font boxes

ui::HWnd CvxFontNameComboBox::Create(CvxFontUIHelper* helper, ui::HWnd parent) {
    helper_ = helper;
    const ui::HWnd h = CvxComboBox::Create(parent, kComboSunken | kComboSorted);
    if (h)
        ui::SendMessage(h, ui::WM_SETFONT,
                        static_cast<ui::WParam>(ui::GetStockObject(ui::DEFAULT_GUI_FONT).value), 1);
    return h;
}

// Each row keeps a pointer into entries_, so the list must be filled again after that container
// changes, before a row is chosen. The data is set on the row AddString returns, because sorting
// may put it anywhere.
void CvxFontNameComboBox::FillList() {
    ResetContent();
    for (CvxFontEntry& e : entries_) {
        const int i = AddString(e.shown);
        if (i >= 0) SetItemData(i, reinterpret_cast<uintptr_t>(&e));
    }
}

void CvxFontNameComboBox::OnSelChange() {
    const int i = GetCurSel();
    if (i < 0 || !helper_) return;
    const auto* entry = reinterpret_cast<const CvxFontEntry*>(GetItemData(i));
    // A row without an entry is a command rather than a font, and its row number is what the
    // helper receives.
    if (entry) {
        helper_->ApplyFontName(entry->fontName.c_str());
    } else {
        helper_->RunListCommand(i);
    }
}

void CvxFontNameComboBox::OnEnter() {
    using namespace ui;
    // Enter does nothing unless the text was edited since the flag was last cleared.
    if (SendMessage(hwnd(), EM_GETMODIFY, 0, 0) == 0) return;
    std::u16string typed = GetWindowText(hwnd()).substr(0, 63);
    // The name must equal a listed one, case included; otherwise the user is told and nothing is
    // applied.
    if (FindString(typed) < 0) {
        std::u16string text = marvane::GetLangTextOr(combobox::kFontNotFoundTextId,
                                                     u"The font '%s' was not found on the system.");
        const size_t at = text.find(u"%s");
        // Only the first placeholder is replaced, and a text without one is shown unchanged.
        if (at != std::u16string::npos) text.replace(at, 2, typed);
        MessageBox(hwnd(), text, marvane::GetLangTextOr(combobox::kMessageCaptionTextId, u"Vexil7"),
                   MB_OK | MB_ICONINFORMATION);
        // The modify flag stays set on this way out, so Enter checks the text again.
        SetFocus(hwnd());
        return;
    }
    if (helper_) helper_->ApplyFontName(typed.c_str());
    SendMessage(hwnd(), EM_SETMODIFY, 0, 0);
}

ui::HWnd CvxFontSizeComboBox::Create(CvxFontUIHelper* helper, ui::HWnd parent) {
    helper_ = helper;
    const ui::HWnd h = CvxComboBox::Create(parent, kComboSunken);
    if (!h) return h;
    ui::SendMessage(h, ui::WM_SETFONT,
                    static_cast<ui::WParam>(ui::GetStockObject(ui::DEFAULT_GUI_FONT).value), 1);
    // Limits what can be typed to five characters, enough for "10.25".
    ui::SendMessage(h, ui::EM_LIMITTEXT, 5, 0);
    const bool chinese = marvane::IsSimpleChineseLanguage();
    for (const combobox::SizeRow& row : combobox::kSizeRows) {
        // A label that does not begin with a digit is a Chinese size name and is listed only in
        // the simplified Chinese language.
        const bool named = !(row.label[0] >= u'0' && row.label[0] <= u'9');
        if (named && !chinese) continue;
        const int i = AddString(row.label);
        if (i >= 0) SetItemData(i, static_cast<uintptr_t>(row.size));
    }
    return h;
}

// Shows a size without applying it: a matching row is selected, otherwise the number itself is
// written into the edit.
void CvxFontSizeComboBox::SetSize(double points) {
    const double scaled = points * 10000 + 0.5;
    // Values an int cannot hold become -1, which no size row matches. The negated comparison
    // catches NaN as well, since each comparison with it is false.
    const int v = scaled > 2e9 || !(scaled > -2e9) ? -1 : static_cast<int>(scaled);
    const int n = GetCount();
    for (int i = 0; i < n; ++i) {
        const auto d = static_cast<int>(GetItemData(i));
        // A difference below 10 is less than a thousandth of a point. 9.75 becomes 97500 and
        // selects "10"; 10 becomes 100000 and matches no row.
        if (d - v < 10 && v - d < 10) {
            SetCurSel(i);
            return;
        }
    }
    // Clears the row first, because SetCurSel(-1) may empty the text that is written below.
    SetCurSel(-1);
    CvxNumericEdit format;
    format.SetDecimals(2);
    format.SetFixedDecimals(false);
    ui::SetWindowText(hwnd(), format.FormatValue(points));
}

void CvxFontSizeComboBox::OnSelChange() {
    ApplySize();
}

void CvxFontSizeComboBox::OnEnter() {
    if (ui::SendMessage(hwnd(), ui::EM_GETMODIFY, 0, 0) == 0) return;
    ApplySize();
    ui::SendMessage(hwnd(), ui::EM_SETMODIFY, 0, 0);
}

// Works from the text, so a chosen row and a typed number take the same path. "11" is a listed
// label and gives 112500 / 10000 = 11.25 points, while "13" is not listed and is parsed as a
// number.
void CvxFontSizeComboBox::ApplySize() {
    const std::u16string text = ui::GetWindowText(hwnd()).substr(0, 7);
    double size = 0;
    const int i = FindString(text);
    if (i >= 0) {
        size = static_cast<double>(GetItemData(i)) / 10000;
    } else {
        size = CvxNumericEdit::ParseValue(text);
    }
    // Sizes of 1 point or less are ignored, which leaves the helper's size unchanged.
    if (size > 1 && helper_) helper_->ApplyFontSize(size);
}

}  // namespace vexil::viewer
