// Menus: the menu store, popups tracked in a modal loop, and a frame's menu bar.
//
// Every menu lives in one store under its handle (handles are never used twice). A popup that
// opens copies its items, so a change made while it is open shows the next time it opens. The
// tracking runs on one hidden window of the calling thread that holds the capture (every mouse
// message comes to it) and to which a message hook turns the thread's key messages while the
// loop runs; the popup windows only paint.
#include "ui/controls/menus.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "ui/controls/controlimpl.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/core/timers.h"
#include "ui/core/window.h"
#include "ui/core/windowimpl.h"
#include "ui/dialogs/dialogimpl.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"

namespace vexil::ui {

namespace {

// One entry of a menu. An entry with a non-zero sub opens that submenu and is not reachable by
// command id, only by position, because the lookup by command passes over it.
struct Item {
    uint32_t type = MFT_STRING;
    uint32_t state = 0;
    // The command number, cut to 16 bits wherever it is stored, because it later travels in the
    // low word of WM_COMMAND and WM_MENUSELECT. An id of 0x12345 is kept as 0x2345.
    uint32_t id = 0;
    // Handle of the submenu, or 0 for none. It is a plain number and not a pointer, so it can
    // outlive the menu it names; readers look it up again with FindMenu before they use it.
    uint64_t sub = 0;
    // The raw text: an ampersand marks the mnemonic and a tab parts the label from the key's text,
    // as in "&Save\tCtrl+S".
    std::u16string text;
    HBitmap bitmap;
    uintptr_t data = 0;
};

struct MenuData {
    bool bar = false;
    std::vector<Item> items;
};

// The process-wide menu table. The public functions take the lock themselves and std::mutex is not
// recursive, so code that already holds it must stick to helpers that are passed a Store&, such as
// FindMenu, FindItem and DestroyLocked.
struct Store {
    std::mutex lock;
    std::unordered_map<uint64_t, MenuData> menus;
    // An entry stays when its menu is destroyed. FrameMenu checks that the menu still exists, and
    // since handles are not used twice a stale entry cannot come to name another menu.
    std::unordered_map<uint64_t, uint64_t> frames;  // frame window -> its menu bar
    // Starts at 1 so that 0 stays free to mean no menu.
    uint64_t next = 1;
};

// Allocated once and never freed, so the store is still there for code that runs while static
// objects are being destroyed.
Store& TheStore() {
    static Store* store = new Store();
    return *store;
}

void Log(const std::u16string& text) {
    marvane::WriteCoreLog(text, false);
}

std::u16string Number(uint64_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The caller must hold the store's lock. The pointer stays good while other menus are added, since
// unordered_map does not move its elements, but dies when this menu is erased.
MenuData* FindMenu(Store& s, HMenu menu) {
    auto it = s.menus.find(menu.value);
    return it == s.menus.end() ? nullptr : &it->second;
}

// The item `item` by position, or by command in the menu and its submenus; `owner` gets the menu
// that holds it.
Item* FindItem(Store& s, MenuData* m, uint32_t item, bool byPosition, MenuData** owner,
               int depth = 0) {
    // The depth limit ends the search when menus contain each other in a ring, which
    // SetMenuItemInfo does not prevent.
    if (!m || depth > 16) return nullptr;
    // By position, only this menu counts; submenus are not entered.
    if (byPosition) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        return &m->items[item];
    }
    // The menu's own items are tried before its submenus, so when an id occurs in both, the one in
    // this menu wins. Separators are passed over, as they normally carry id 0 and would answer a
    // search for command 0.
    for (Item& it : m->items) {
        if (!it.sub && it.id == item && !(it.type & MFT_SEPARATOR)) {
            if (owner) *owner = m;
            return &it;
        }
    }
    for (Item& it : m->items)
        if (it.sub)
            if (Item* found = FindItem(s, FindMenu(s, HMenu{it.sub}), item, false, owner, depth + 1))
                return found;
    return nullptr;
}

// Removes a menu and, through its items, the submenus below it. The caller holds the lock.
void DestroyLocked(Store& s, uint64_t handle, int depth) {
    auto it = s.menus.find(handle);
    if (it == s.menus.end() || depth > 16) return;
    // The handles are copied out first because the erase destroys the items. Erasing before the
    // recursion also means that a menu reached again through a ring is no longer found, which ends
    // the descent.
    std::vector<uint64_t> subs;
    for (const Item& i : it->second.items)
        if (i.sub) subs.push_back(i.sub);
    s.menus.erase(it);
    for (uint64_t sub : subs) DestroyLocked(s, sub, depth + 1);
}

HMenu NewMenu(bool bar) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    const uint64_t h = s.next++;
    s.menus[h].bar = bar;
    return HMenu{h};
}

// An item of the MF_ flags of AppendMenu and friends; false (with a log record) for a submenu
// that is no menu.
bool ItemFromFlags(Store& s, uint32_t flags, uintptr_t idOrSub, std::u16string_view text,
                   Item* out) {
    Item it;
    if (flags & MF_SEPARATOR) {
        it.type = MFT_SEPARATOR;
    } else {
        // The text is set before the submenu is checked so that the log record can name the item.
        it.text = std::u16string(text);
        if (flags & MF_POPUP) {
            if (!FindMenu(s, HMenu::FromParam(idOrSub))) {
                Log(u"Menu item \"" + it.text + u"\" names submenu " + Number(idOrSub) +
                    u", which is no menu: the item is left out");
                return false;
            }
            it.sub = idOrSub;
        } else {
            // Cut to 16 bits like the ids in InsertMenuItem and SetMenuItemInfo, so that searches
            // by command compare equal forms.
            it.id = static_cast<uint32_t>(idOrSub & 0xFFFF);
        }
    }
    // Greyed and disabled become one state here: both flags give MFS_GRAYED. The check and default
    // flags are copied over unchanged, which relies on MF_CHECKED and MF_DEFAULT having the same
    // bits as MFS_CHECKED and MFS_DEFAULT.
    it.state = (flags & (MF_GRAYED | MF_DISABLED) ? MFS_GRAYED : 0) | (flags & MF_CHECKED) |
               (flags & MF_DEFAULT);
    *out = std::move(it);
    return true;
}

// Gives the index to insert before. A position past the end is clamped to the end, which
// AppendMenu uses by passing 0xFFFFFFFF; a command id that this menu itself does not hold also
// gives the end.
size_t InsertPosition(Store& s, MenuData* m, uint32_t item, bool byPosition) {
    if (byPosition) return std::min<size_t>(item, m->items.size());
    for (size_t i = 0; i < m->items.size(); ++i)
        if (!m->items[i].sub && m->items[i].id == item) return i;
    (void)s;
    return m->items.size();
}

// ---- Measures and painting of popups and the bar

constexpr int32_t kPad = 2;          // inside the border, above and below the items
constexpr int32_t kSeparatorH = 7;
constexpr int32_t kGutter = 24;      // the check or image column
constexpr int32_t kArrowW = 18;      // the submenu arrow's column
constexpr int32_t kAccelGap = 24;    // between an item's text and its key's text
constexpr int32_t kBarItemPad = 8;   // left and right of a bar item's text

HFont MenuFont() {
    return controls::ControlFont(HFont{});
}

// Made from the menu font on the first call and then kept for the life of the process, so callers
// must not delete it.
HFont BoldMenuFont() {
    static HFont bold = [] {
        marvane::LOGFONTW lf{};
        GetObject(MenuFont(), &lf);
        lf.lfWeight = 700;
        return CreateFontIndirect(lf);
    }();
    return bold;
}

// The part of the text before the tab, or the whole text when there is no tab. The view points
// into the item, so it must not outlive the item or a change of its text.
std::u16string_view Label(const Item& it) {
    std::u16string_view t = it.text;
    const size_t tab = t.find(u'\t');
    return tab == std::u16string_view::npos ? t : t.substr(0, tab);
}

// The part after the tab, which PaintItems sets at the right; empty when there is no tab. For
// "Save\tCtrl+S" this gives "Ctrl+S" while Label gives "Save".
std::u16string_view KeyText(const Item& it) {
    std::u16string_view t = it.text;
    const size_t tab = t.find(u'\t');
    return tab == std::u16string_view::npos ? std::u16string_view{} : t.substr(tab + 1);
}

// Folds only the letters a to z; other characters, accented letters among them, come back as they
// are.
char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
}

// Font height plus 6 pixels, but at least 20: a font 13 high gives 20, one 16 high gives 22.
int32_t RowHeight(HDc dc) {
    TextMetric tm{};
    GetTextMetrics(dc, &tm);
    return std::max<int32_t>(20, tm.height + 6);
}

// With prefix set, ampersands are read as mnemonic marks and add no width, which suits labels. Key
// texts are measured without it, so an ampersand in them counts as a character, matching how
// PaintItems draws them.
Size TextSize(HDc dc, std::u16string_view text, bool prefix) {
    Rect r{0, 0, 0, 0};
    if (text.empty()) return Size{};
    DrawText(dc, text, &r, DT_SINGLELINE | DT_CALCRECT | (prefix ? 0 : DT_NOPREFIX));
    return Size{r.Width(), r.Height()};
}

// Asks for the bitmap's data instead of trusting the handle, because an item keeps its handle even
// after the application has deleted the image.
bool IsBitmap(HBitmap b) {
    BitmapInfo info;
    return b && GetBitmapInfo(b, &info);
}

// The rows of a popup's items (client coordinates) and its size with the border.
struct PopupLayout {
    // Has one rectangle for each item, separators included, so that one index serves both lists.
    std::vector<Rect> rows;
    Size size;
};

// Measures in a memory DC, so no window is needed yet: OpenLevel has to know the size before it
// can choose a place. Labels and key texts get a common column width each, taken from the widest
// one.
PopupLayout LayOut(const std::vector<Item>& items) {
    PopupLayout l;
    HDc dc = CreateCompatibleDC(HDc{});
    const HFont old = SelectObject(dc, MenuFont());
    const int32_t row = RowHeight(dc);
    int32_t labelW = 0, keyW = 0;
    for (const Item& it : items) {
        if (it.type & MFT_SEPARATOR) continue;
        // A default item is drawn bold and so must be measured bold, or its label could run into
        // the key's column.
        SelectObject(dc, (it.state & MFS_DEFAULT) ? BoldMenuFont() : MenuFont());
        labelW = std::max(labelW, TextSize(dc, Label(it), true).cx);
        keyW = std::max(keyW, TextSize(dc, KeyText(it), false).cx);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    // With labels up to 60 wide and keys up to 40 this is 24 + 60 + (24 + 40) + 18 + 8 = 174.
    // Without key texts the gap is dropped too, and 120 is the least width.
    const int32_t width = std::max<int32_t>(
        120, kGutter + labelW + (keyW ? kAccelGap + keyW : 0) + kArrowW + 8);
    // Rows are stacked from the padding down. An item, a separator and an item with rows of 20
    // start at 2, 22 and 29 and end at 49, which makes the window 49 + 2 + 2 = 53 high with its
    // border. An empty menu still gets a height of 14.
    int32_t y = kPad;
    for (const Item& it : items) {
        const int32_t h = (it.type & MFT_SEPARATOR) ? kSeparatorH : row;
        l.rows.push_back(Rect{kPad, y, kPad + width, y + h});
        y += h;
    }
    // One pixel of border on each side (WS_BORDER).
    l.size = Size{width + 2 * kPad + 2, std::max(y, kPad + 8) + kPad + 2};
    return l;
}

// Paints the whole client area, background included. sel is an index into items, or -1 for no
// selection. A scrolling popup passes through here too, with the DC's origin moved by
// PaintScrolling.
void PaintItems(HDc dc, const std::vector<Item>& items, const std::vector<Rect>& rows, int sel,
                const Rect& client) {
    FillRect(dc, client, GetSysColorBrush(COLOR_MENU));
    SetBkMode(dc, TRANSPARENT);
    const HFont oldFont = SelectObject(dc, MenuFont());
    for (size_t i = 0; i < items.size() && i < rows.size(); ++i) {
        const Item& it = items[i];
        const Rect& r = rows[i];
        if (it.type & MFT_SEPARATOR) {
            // A separator is two one-pixel lines, dark above light, which look like a groove. In
            // its 7 pixels they fall at offsets 3 and 4.
            const int32_t y = r.top + r.Height() / 2;
            FillRect(dc, Rect{r.left + kGutter - 2, y, r.right - 2, y + 1},
                     GetSysColorBrush(COLOR_BTNSHADOW));
            FillRect(dc, Rect{r.left + kGutter - 2, y + 1, r.right - 2, y + 2},
                     GetSysColorBrush(COLOR_BTNHIGHLIGHT));
            continue;
        }
        const bool selected = static_cast<int>(i) == sel;
        const bool grayed = (it.state & MFS_GRAYED) != 0;
        if (selected) FillRect(dc, r, GetSysColorBrush(COLOR_MENUHILIGHT));
        // Grey wins over the selection colour, so a greyed item that is selected shows grey text
        // on the highlight.
        const ColorRef text = grayed     ? GetSysColor(COLOR_GRAYTEXT)
                              : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                         : GetSysColor(COLOR_MENUTEXT);
        SetTextColor(dc, text);
        // Brush and pen take the text colour, so ticks, bullets and arrows change with the
        // selection. They are made for each row and deleted at its end, which is why the code
        // below always selects the old objects back first.
        const HBrush mark = CreateSolidBrush(text);
        const HPen markPen = CreatePen(PS_SOLID, 2, text);
        // The gutter: the image, else the check (a tick, or a bullet for a radio check).
        const int32_t cx = r.left + kGutter / 2, cy = r.top + r.Height() / 2;
        if (IsBitmap(it.bitmap)) {
            HDc mem = CreateCompatibleDC(dc);
            const HBitmap oldBmp = SelectObject(mem, it.bitmap);
            // Copies the 16 by 16 pixels at the image's upper left corner without scaling, centred
            // in the gutter.
            BitBlt(dc, cx - 8, cy - 8, 16, 16, mem, 0, 0, SRCCOPY);
            SelectObject(mem, oldBmp);
            DeleteDC(mem);
            if (it.state & MFS_CHECKED) {
                // An image takes the place of the tick, so a checked item is shown by a 20 by 20
                // frame around it, two pixels clear of the image.
                Rect box{cx - 10, cy - 10, cx + 10, cy + 10};
                FrameRect(dc, box, mark);
            }
        } else if (it.state & MFS_CHECKED) {
            if (it.type & MFT_RADIOCHECK) {
                const HPen nullPen = HPen{{GetStockObject(NULL_PEN).value}};
                const HPen op = SelectObject(dc, nullPen);
                const HBrush ob = SelectObject(dc, mark);
                Ellipse(dc, cx - 3, cy - 3, cx + 4, cy + 4);
                SelectObject(dc, ob);
                SelectObject(dc, op);
            } else {
                const HPen op = SelectObject(dc, markPen);
                const Point tick[] = {{cx - 4, cy}, {cx - 1, cy + 3}, {cx + 4, cy - 3}};
                Polyline(dc, tick, 3);
                SelectObject(dc, op);
            }
        }
        SelectObject(dc, (it.state & MFS_DEFAULT) ? BoldMenuFont() : MenuFont());
        // Both texts end before the arrow's column, also on items without a submenu, so that the
        // key texts line up down the whole popup.
        Rect tr{r.left + kGutter + 2, r.top, r.right - kArrowW, r.bottom};
        DrawText(dc, Label(it), &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        if (!KeyText(it).empty()) {
            SelectObject(dc, MenuFont());
            Rect kr{r.left + kGutter, r.top, r.right - kArrowW, r.bottom};
            DrawText(dc, KeyText(it), &kr, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        }
        if (it.sub) {
            const int32_t ax = r.right - kArrowW / 2 - 2;
            const Point arrow[] = {{ax - 2, cy - 4}, {ax + 2, cy}, {ax - 2, cy + 4}};
            const HPen nullPen = HPen{{GetStockObject(NULL_PEN).value}};
            const HPen op = SelectObject(dc, nullPen);
            const HBrush ob = SelectObject(dc, mark);
            Polygon(dc, arrow, 3);
            SelectObject(dc, ob);
            SelectObject(dc, op);
        }
        DeleteObject(mark);
        DeleteObject(markPen);
    }
    SelectObject(dc, oldFont);
}

// The bar items' rectangles in bar coordinates (left 0).
std::vector<Rect> BarLayout(const std::vector<Item>& items, int32_t height) {
    std::vector<Rect> out;
    HDc dc = CreateCompatibleDC(HDc{});
    const HFont old = SelectObject(dc, MenuFont());
    int32_t x = 0;
    for (const Item& it : items) {
        const int32_t w = (it.type & MFT_SEPARATOR) ? 0 : TextSize(dc, Label(it), true).cx + 2 * kBarItemPad;
        out.push_back(Rect{x, 0, x + w, height});
        x += w;
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

// Copies the items under the lock so that painting and tracking can go on without it. Entries
// whose submenu was destroyed are left out, so an index into the copy need not be the position in
// the stored menu. An unknown menu gives an empty list.
std::vector<Item> SnapshotItems(HMenu menu) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    MenuData* m = FindMenu(s, menu);
    if (!m) return {};
    std::vector<Item> items;
    for (const Item& it : m->items) {
        if (it.sub && !FindMenu(s, HMenu{it.sub})) {
            Log(u"Menu item \"" + it.text + u"\" has lost its submenu: the item is left out");
            continue;
        }
        Item copy = it;
        // Checked on the copy only; the stored item keeps its handle and is checked anew at the
        // next snapshot.
        if (copy.bitmap && !IsBitmap(copy.bitmap)) {
            Log(u"Menu item \"" + it.text + u"\" names an image that is no bitmap: it shows without one");
            copy.bitmap = HBitmap{};
        }
        items.push_back(std::move(copy));
    }
    return items;
}

// Returns a null handle both for a frame without a bar and for one whose menu has been destroyed,
// so callers have one case to test.
HMenu FrameMenu(HWnd frame) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    auto it = s.frames.find(frame.value);
    if (it == s.frames.end() || !FindMenu(s, HMenu{it->second})) return HMenu{};
    return HMenu{it->second};
}

// ---- Tracking

struct Level {
    HMenu menu;
    std::vector<Item> items;
    std::vector<Rect> rows;
    HWnd wnd;
    Rect screen;  // the popup's window rectangle
    // An index into items and rows, or -1 while nothing is selected.
    int sel = -1;
    // A popup taller than the work area shows a band with an arrow above and below its items
    // and scrolls them by `scroll` pixels.
    bool scrolls = false;
    int32_t scroll = 0;
    // Set for scrolling popups only: the client height that the popup would need to show its rows
    // and padding in full.
    int32_t content = 0;  // the items' height
};

// Both bands lie inside the client area, so they take 32 pixels from the height left for rows.
constexpr int32_t kScrollBand = 16;
constexpr uintptr_t kScrollTimer = 0x7301;
// Together with the 20 pixels of a step in TrackerProc this scrolls up to 400 pixels a second.
constexpr uint32_t kScrollMs = 50;

// The room for rows: the window's height less the two border pixels and both bands. A popup 600
// high leaves 600 - 2 - 32 = 566.
int32_t ViewHeight(const Level& l) {
    return l.screen.Height() - 2 - 2 * kScrollBand;
}

// The largest scroll, at which the end of the content meets the lower band. With 998 pixels of
// content and a view of 566 it is 432.
int32_t MaxScroll(const Level& l) {
    return std::max(0, l.content - ViewHeight(l));
}

// An item's row in the popup's client coordinates.
Rect RowInClient(const Level& l, size_t k) {
    return l.scrolls ? l.rows[k].Offset(0, kScrollBand - l.scroll) : l.rows[k];
}

// Scrolls the popup's items by `delta` pixels; false at the end.
bool ScrollLevel(Level& l, int32_t delta) {
    // The clamp lets a large delta stop at the end, so false means that there was nothing left to
    // move. The timer in TrackerProc relies on that to stop itself.
    const int32_t next = std::clamp(l.scroll + delta, 0, MaxScroll(l));
    if (next == l.scroll) return false;
    l.scroll = next;
    InvalidateRect(l.wnd, nullptr, false);
    return true;
}

// Scrolls by the least amount that brings the row between the bands. With a view of 566 and no
// scroll, a row from 590 to 610 needs a scroll of 610 - 566 = 44, which puts its bottom right at
// the lower band. Does nothing for a popup that fits.
void EnsureVisible(Level& l, int index) {
    if (!l.scrolls || index < 0) return;
    const Rect r = l.rows[static_cast<size_t>(index)];
    if (r.top < l.scroll + kPad) ScrollLevel(l, r.top - kPad - l.scroll);
    if (r.bottom > l.scroll + ViewHeight(l)) ScrollLevel(l, r.bottom - ViewHeight(l) - l.scroll);
}

// The state of one menu loop. It lives on the stack of TrackPopupMenu or TrackMenuBar and is
// reached by the window procedures and the hook through gTracker, so it must not be used once
// RunTracker has returned.
struct Tracker {
    HWnd owner;
    uint32_t flags = 0;
    HWnd wnd;  // the hidden window that holds the capture and takes the keys
    // A frame's menu bar being tracked.
    HWnd frame;
    // The bar's fields are filled by TrackMenuBar only; for a popup menu the frame stays null and
    // barSel stays -1.
    HMenu bar;
    std::vector<Item> barItems;
    std::vector<Rect> barRects;  // screen coordinates
    int barSel = -1;
    // The open popups from the outermost to the innermost. Adding one may move the others in
    // memory, so references and pointers to a Level do not hold across OpenLevel.
    std::vector<Level> levels;
    // Ends the loop. Handlers set it through Choose or Cancel and return; the windows are closed
    // later by RunTracker and not from inside a message.
    bool done = false;
    bool cancelled = false;
    // The id of the chosen command; 0 stands for none.
    uint32_t chosen = 0;
    bool closing = false;  // capture given back by the tracker itself
    HWnd barWindow;        // a command bar that draws the bar's items itself
    int scrollDir = 0;     // an arrow band held by the mouse: -1 up, 1 down
    size_t scrollLevel = 0;
};

// One per thread, as are the capture and the message hook it works with. A non-null value also
// tells TrackPopupMenu and TrackMenuBar that a menu loop is already running.
thread_local Tracker* gTracker = nullptr;

// The class name that Windows itself uses for its menu windows.
constexpr const char16_t* kPopupClass = u"#32768";
constexpr const char16_t* kTrackerClass = u"VxMenuTracker";

// Tested before each group of messages and not once for the whole loop, because the owner's own
// handlers may destroy it while the menu is open.
bool Notify(const Tracker& t) {
    return !(t.flags & TPM_NONOTIFY) && IsWindow(t.owner);
}

void SendSelect(Tracker& t, const Level* level, int index) {
    if (!Notify(t)) return;
    if (!level || index < 0) return;
    const Item& it = level->items[static_cast<size_t>(index)];
    uint32_t flags = MF_HILITE | (it.state & MFS_GRAYED ? MF_GRAYED : 0) |
                     (it.state & MFS_CHECKED ? MF_CHECKED : 0) | (it.sub ? MF_POPUP : 0);
    // As WM_MENUSELECT requires, the low word holds the position of an item that opens a submenu
    // and the command id of one that does not.
    const uint32_t idOrPos = it.sub ? static_cast<uint32_t>(index) : it.id;
    SendMessage(t.owner, WM_MENUSELECT, MakeWParam(static_cast<int32_t>(idOrPos), static_cast<int32_t>(flags)),
                static_cast<LParam>(level->menu.value));
}

void SendBarSelect(Tracker& t) {
    if (!Notify(t) || t.barSel < 0) return;
    const Item& it = t.barItems[static_cast<size_t>(t.barSel)];
    const uint32_t flags = MF_HILITE | (it.sub ? MF_POPUP : 0);
    SendMessage(t.owner, WM_MENUSELECT,
                MakeWParam(it.sub ? t.barSel : static_cast<int32_t>(it.id), static_cast<int32_t>(flags)),
                static_cast<LParam>(t.bar.value));
}

// A bar in its own window is only invalidated; otherwise the frame's non-client area has to be
// redrawn, since the bar lies outside the client area.
void RedrawBar(const Tracker& t) {
    if (t.barWindow)
        InvalidateRect(t.barWindow, nullptr, false);  // a bar of its own: it paints its items
    else if (t.frame)
        RedrawWindow(t.frame, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

Rect WorkAreaAt(Point p) {
    MonitorInfo mi;
    if (GetMonitorInfo(MonitorFromPoint(p, MONITOR_DEFAULTTONEAREST), &mi)) return mi.work;
    return GetWorkArea();
}

// Places a span of `size` at `at` aligned by `mode` (0 start, 1 centre, 2 end) inside [lo, hi):
// one that does not fit opens on the other side of the point, and is moved only when neither
// side has room.
int32_t PlaceSpan(int32_t at, int32_t size, int mode, int32_t lo, int32_t hi, int32_t flipAt) {
    // Starting at 950 with size 100 and an upper limit of 1000, the span would end at 1050, so it
    // flips to 850. For an end-aligned span the flip goes the other way, to start at flipAt. The
    // last two checks push a span that still does not fit back inside, and the lower limit wins if
    // it is too large.
    int32_t start = mode == 0 ? at : mode == 1 ? at - size / 2 : at - size;
    if (start + size > hi && mode != 2) start = flipAt - size;
    if (start < lo && mode == 2) start = flipAt;
    if (start + size > hi) start = hi - size;
    if (start < lo) start = lo;
    return start;
}

// Closes the popups from the innermost outward until `from` are left; 0 closes them all.
void CloseLevelsFrom(Tracker& t, size_t from) {
    while (t.levels.size() > from) {
        Level& l = t.levels.back();
        const HWnd wnd = l.wnd;
        const HMenu menu = l.menu;
        // The level leaves the list before its window is destroyed and the owner is told, because
        // both can run code that looks at the list. The handles are copied first, as the reference
        // ends here.
        t.levels.pop_back();
        if (IsWindow(wnd)) DestroyWindow(wnd);
        if (Notify(t)) SendMessage(t.owner, WM_UNINITMENUPOPUP, menu.AsParam(), 0);
    }
}

// Opens `menu` as the next level: at (x, y) aligned by the flags for the first, beside the
// parent item `parentItem` (screen coordinates) for a submenu.
bool OpenLevel(Tracker& t, HMenu menu, int position, Point at, const Rect* parentItem,
               const Rect* parentPopup) {
    if (Notify(t))
        SendMessage(t.owner, WM_INITMENUPOPUP, menu.AsParam(), MakeLParam(position, 0));
    // The owner may have ended the menu while handling WM_INITMENUPOPUP. The items are copied
    // after that message, so changes the owner makes in its handler appear in this very popup.
    if (t.done) return false;
    Level l;
    l.menu = menu;
    l.items = SnapshotItems(menu);
    PopupLayout layout = LayOut(l.items);
    l.rows = std::move(layout.rows);
    Size size = layout.size;
    const Rect fit = WorkAreaAt(parentItem ? Point{parentItem->right, parentItem->top} : at);
    // Too tall for the work area: the height is cut to fit and the rows scroll. Content keeps the
    // full client height, which is the window's height without the two border pixels.
    if (size.cy > fit.Height()) {
        l.scrolls = true;
        l.content = size.cy - 2;
        size.cy = fit.Height();
    }
    Rect r;
    if (parentItem) {
        const Rect work = WorkAreaAt(Point{parentItem->right, parentItem->top});
        const int32_t left = parentPopup ? parentPopup->left : parentItem->left;
        const int32_t right = parentPopup ? parentPopup->right : parentItem->right;
        // The submenu overlaps its parent by 3 pixels, on the right or, when there is no room
        // there, on the left. If the left has no room either, it is set against the right edge of
        // the work area.
        int32_t x = right - 3;
        if (x + size.cx > work.right) x = left - size.cx + 3;
        if (x < work.left) x = std::clamp(work.right - size.cx, work.left, work.right);
        // Raised by the padding and the border, 3 pixels in all, so that the first row lines up
        // with the parent item. When the popup would run off the bottom, the same 3 pixels line up
        // its last row with the item instead.
        int32_t y = parentItem->top - kPad - 1;
        if (y + size.cy > work.bottom) y = parentItem->bottom + kPad + 1 - size.cy;
        y = std::max(work.top, std::min(y, work.bottom - size.cy));
        r = Rect::FromSize(x, y, size.cx, size.cy);
    } else {
        const Rect work = WorkAreaAt(at);
        const int hmode = (t.flags & TPM_RIGHTALIGN) ? 2 : (t.flags & TPM_CENTERALIGN) ? 1 : 0;
        const int vmode = (t.flags & TPM_BOTTOMALIGN) ? 2 : (t.flags & TPM_VCENTERALIGN) ? 1 : 0;
        const int32_t x = PlaceSpan(at.x, size.cx, hmode, work.left, work.right, at.x);
        // A bar's popup that has no room below its item opens above the item.
        const int32_t flipY = t.barSel >= 0 && !t.barRects.empty()
                                  ? t.barRects[static_cast<size_t>(t.barSel)].top
                                  : at.y;
        const int32_t y = PlaceSpan(at.y, size.cy, vmode, work.top, work.bottom, flipY);
        r = Rect::FromSize(x, y, size.cx, size.cy);
    }
    CreateParams p;
    p.className = kPopupClass;
    p.style = WS_POPUP | WS_BORDER | WS_CLIPSIBLINGS;
    p.exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    p.Place(r);
    p.parent = t.owner ? GetAncestor(t.owner, GA_ROOT) : HWnd{};
    l.wnd = CreateWindowEx(p);
    if (!l.wnd) return false;
    l.screen = r;
    // The level joins the list before the window is shown, since PopupProc finds what to paint by
    // looking for the window in that list.
    t.levels.push_back(std::move(l));
    SetWindowPos(t.levels.back().wnd, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    return true;
}

// Goes through the client origin, so the popup's border and any scrolling are already counted.
Rect ItemOnScreen(const Level& l, int index) {
    Point o{0, 0};
    ClientToScreen(l.wnd, &o);
    return RowInClient(l, static_cast<size_t>(index)).Offset(o.x, o.y);
}

// Moves the selection of one popup. Selecting the same index again does nothing, so the owner gets
// no repeated WM_MENUSELECT while the mouse moves within an item.
void Select(Tracker& t, size_t level, int index) {
    Level& l = t.levels[level];
    if (l.sel == index) return;
    l.sel = index;
    EnsureVisible(l, index);
    InvalidateRect(l.wnd, nullptr, false);
    SendSelect(t, &l, index);
}

// Opens the submenu of the selected item of `level` (closing deeper levels first).
bool OpenSubmenu(Tracker& t, size_t level, bool selectFirst) {
    CloseLevelsFrom(t, level + 1);
    Level& l = t.levels[level];
    if (l.sel < 0) return false;
    const Item& it = l.items[static_cast<size_t>(l.sel)];
    if (!it.sub || (it.state & MFS_GRAYED)) return false;
    // Both rectangles are copies, because OpenLevel may grow the list of levels and move the one
    // that l refers to.
    const Rect item = ItemOnScreen(l, l.sel);
    const Rect popup = l.screen;
    if (!OpenLevel(t, HMenu{it.sub}, l.sel, Point{}, &item, &popup)) return false;
    if (selectFirst) {
        Level& n = t.levels.back();
        for (size_t i = 0; i < n.items.size(); ++i)
            if (!(n.items[i].type & MFT_SEPARATOR)) {
                Select(t, t.levels.size() - 1, static_cast<int>(i));
                break;
            }
    }
    return true;
}

// Opens the bar item's popup below it.
void OpenBarItem(Tracker& t, int index, bool selectFirst) {
    CloseLevelsFrom(t, 0);
    // Set before the redraw, the message and OpenLevel, which all read it; OpenLevel takes the
    // item's top from it to flip the popup above the bar.
    t.barSel = index;
    RedrawBar(t);
    SendBarSelect(t);
    const Item& it = t.barItems[static_cast<size_t>(index)];
    // An item that is greyed or has no submenu is highlighted and reported, but opens nothing.
    if (!it.sub || (it.state & MFS_GRAYED)) return;
    const Rect r = t.barRects[static_cast<size_t>(index)];
    if (!OpenLevel(t, HMenu{it.sub}, index, Point{r.left, r.bottom}, nullptr, nullptr)) return;
    if (selectFirst) {
        Level& n = t.levels.back();
        for (size_t i = 0; i < n.items.size(); ++i)
            if (!(n.items[i].type & MFT_SEPARATOR)) {
                Select(t, 0, static_cast<int>(i));
                break;
            }
    }
}

// Records the choice and ends the loop; the command itself goes out after the menu has closed. An
// item with id 0 closes the menu too, but then counts as no choice, because RunTracker returns 0
// for it.
void Choose(Tracker& t, const Item& it) {
    if (it.sub || (it.type & MFT_SEPARATOR)) return;
    if (it.state & MFS_GRAYED) return;  // a greyed item cannot be chosen
    t.chosen = it.id;
    t.done = true;
}

void Cancel(Tracker& t) {
    t.cancelled = true;
    t.done = true;
}

// The level and item under a screen point; false off every popup.
bool HitLevels(const Tracker& t, Point screen, size_t* level, int* index) {
    // Searched from the innermost popup, since a submenu lies over the edge of its parent and must
    // win there.
    for (size_t i = t.levels.size(); i-- > 0;) {
        const Level& l = t.levels[i];
        if (!l.screen.Contains(screen)) continue;
        *level = i;
        *index = -1;
        Point c = screen;
        ScreenToClient(l.wnd, &c);
        if (l.scrolls && (c.y < kScrollBand || c.y >= l.screen.Height() - 2 - kScrollBand))
            return true;  // on an arrow band
        for (size_t k = 0; k < l.rows.size(); ++k)
            if (RowInClient(l, k).Contains(c) && !(l.items[k].type & MFT_SEPARATOR))
                *index = static_cast<int>(k);
        return true;
    }
    return false;
}

// Zero-width rectangles, which belong to separators, are passed over.
int HitBar(const Tracker& t, Point screen) {
    for (size_t i = 0; i < t.barRects.size(); ++i)
        if (t.barRects[i].Contains(screen) && t.barRects[i].Width() > 0) return static_cast<int>(i);
    return -1;
}

// The arrow band of a scrolling popup under a screen point: -1 above the items, 1 below, 0 none.
int ScrollBandAt(const Tracker& t, Point screen, size_t* level) {
    for (size_t i = t.levels.size(); i-- > 0;) {
        const Level& l = t.levels[i];
        if (!l.screen.Contains(screen)) continue;
        if (!l.scrolls) return 0;
        Point c = screen;
        ScreenToClient(l.wnd, &c);
        *level = i;
        return c.y < kScrollBand ? -1 : c.y >= l.screen.Height() - 2 - kScrollBand ? 1 : 0;
    }
    return 0;
}

void MouseMove(Tracker& t, Point screen) {
    size_t level;
    int index;
    // Resting on an arrow band scrolls on the clock.
    size_t bandLevel = 0;
    const int band = ScrollBandAt(t, screen, &bandLevel);
    // The timer is touched only when the band or the popup changes; setting it again at each mouse
    // move would keep putting off the next tick.
    if (band != t.scrollDir || bandLevel != t.scrollLevel) {
        t.scrollDir = band;
        t.scrollLevel = bandLevel;
        if (band)
            SetTimer(t.wnd, kScrollTimer, kScrollMs);
        else
            KillTimer(t.wnd, kScrollTimer);
    }
    if (HitLevels(t, screen, &level, &index)) {
        // Between items, or on the one already selected, nothing changes, so an open submenu stays
        // while the pointer rests on its parent item.
        if (index < 0 || index == t.levels[level].sel) {
            if (index >= 0 && t.levels.size() > level + 1) return;
            return;
        }
        // Deeper popups belong to the item selected before, so they go before the selection moves.
        CloseLevelsFrom(t, level + 1);
        Select(t, level, index);
        if (t.levels[level].items[static_cast<size_t>(index)].sub) OpenSubmenu(t, level, false);
        return;
    }
    const int b = HitBar(t, screen);
    // Sliding along the bar changes popups only while one is open. With just the highlight
    // showing, the mouse has to press an item first.
    if (b >= 0 && b != t.barSel && !t.levels.empty()) OpenBarItem(t, b, false);
}

// A press on a popup does nothing by itself; items act on release, in ButtonUp. This also lets the
// user press on the bar, drag into the popup and let go there.
void ButtonDown(Tracker& t, Point screen) {
    size_t level;
    int index;
    if (HitLevels(t, screen, &level, &index)) return;
    const int b = HitBar(t, screen);
    if (b >= 0) {
        if (b == t.barSel && !t.levels.empty())
            Cancel(t);  // a second press on the open item closes the menus
        else
            OpenBarItem(t, b, false);
        return;
    }
    Cancel(t);  // a click outside the menus closes them (and is not passed on)
}

void ButtonUp(Tracker& t, Point screen) {
    size_t level;
    int index;
    // A release off the items is ignored, so letting go of the button that opened the menu does
    // not close it.
    if (!HitLevels(t, screen, &level, &index) || index < 0) return;
    // A copy, as selecting and opening run the owner's handlers and can change the list of levels.
    const Item it = t.levels[level].items[static_cast<size_t>(index)];
    if (it.sub) {
        Select(t, level, index);
        OpenSubmenu(t, level, false);
        return;
    }
    Choose(t, it);
}

// The first selectable item from `from` going `step` (wrapping), or -1.
int NextItem(const std::vector<Item>& items, int from, int step) {
    const int n = static_cast<int>(items.size());
    if (n == 0) return -1;
    int i = from;
    for (int k = 0; k < n; ++k) {
        // Adding n before the second modulo keeps the index from going negative. With 5 items,
        // going down from -1 starts at 0, and going up from 0 starts at 4.
        i = ((i + step) % n + n) % n;
        // Passes over separators and over blank entries that have no submenu, text or id. Greyed
        // items do count: they can be selected but not chosen. After n steps the search has come
        // back to `from`, so a sole selectable item finds itself.
        if (!(items[static_cast<size_t>(i)].type & MFT_SEPARATOR) &&
            (items[static_cast<size_t>(i)].sub || !items[static_cast<size_t>(i)].text.empty() ||
             items[static_cast<size_t>(i)].id))
            return i;
    }
    return -1;
}

void MoveBar(Tracker& t, int step) {
    if (t.barItems.empty()) return;
    // Without a selection, the start is set so that the first step lands on the first item going
    // right or on the last going left.
    const int next = NextItem(t.barItems, t.barSel < 0 ? (step > 0 ? -1 : 0) : t.barSel, step);
    if (next < 0) return;
    // While only the highlight shows, it just moves; once a popup is open, the neighbour's popup
    // opens in its place with its first item selected.
    if (t.levels.empty()) {
        t.barSel = next;
        RedrawBar(t);
        SendBarSelect(t);
    } else {
        OpenBarItem(t, next, true);
    }
}

void Key(Tracker& t, uint32_t vk) {
    const bool barMode = static_cast<bool>(t.frame);
    if (t.levels.empty()) {
        // Only the bar is highlighted (Alt was pressed and let go).
        switch (vk) {
            case VK_LEFT: MoveBar(t, -1); break;
            case VK_RIGHT: MoveBar(t, 1); break;
            case VK_DOWN:
            case VK_UP:
            case VK_RETURN:
                if (t.barSel >= 0) {
                    const Item& it = t.barItems[static_cast<size_t>(t.barSel)];
                    if (it.sub)
                        OpenBarItem(t, t.barSel, true);
                    else if (vk == VK_RETURN)
                        Choose(t, it);
                }
                break;
            case VK_ESCAPE:
            case VK_MENU:
            case VK_F10: Cancel(t); break;
            default: break;
        }
        return;
    }
    // Keys act on the innermost popup; the ones above it only show the path that led there.
    const size_t last = t.levels.size() - 1;
    Level& l = t.levels[last];
    switch (vk) {
        case VK_UP:
        case VK_DOWN: {
            const int next = NextItem(l.items, l.sel < 0 ? (vk == VK_DOWN ? -1 : 0) : l.sel,
                                      vk == VK_DOWN ? 1 : -1);
            if (next >= 0) Select(t, last, next);
            break;
        }
        // Right enters a submenu if the selected item has one, and otherwise goes on to the next
        // bar item. Left is the reverse: it closes the innermost submenu, and from the first popup
        // goes to the previous bar item.
        case VK_RIGHT:
            if (l.sel >= 0 && l.items[static_cast<size_t>(l.sel)].sub)
                OpenSubmenu(t, last, true);
            else if (barMode)
                MoveBar(t, 1);
            break;
        case VK_LEFT:
            if (last > 0)
                CloseLevelsFrom(t, last);
            else if (barMode)
                MoveBar(t, -1);
            break;
        case VK_RETURN:
            if (l.sel >= 0) {
                const Item it = l.items[static_cast<size_t>(l.sel)];
                if (it.sub)
                    OpenSubmenu(t, last, true);
                else
                    Choose(t, it);
            }
            break;
        // Escape goes back one step at a time. From a bar's first popup it leaves the highlight on
        // the bar, and the next Escape, handled above, ends the menu; a popup menu without a bar
        // ends at once.
        case VK_ESCAPE:
            if (last > 0 || barMode)
                CloseLevelsFrom(t, last);
            else
                Cancel(t);
            break;
        case VK_MENU:
        case VK_F10:
            Cancel(t);
            break;
        default:
            break;
    }
}

// Compares the typed letter with the mnemonics of the innermost popup, or of the bar when no popup
// is open. The first match is taken, and a letter without a match is ignored.
void Char(Tracker& t, char16_t ch) {
    const char16_t c = Upper(ch);
    if (t.levels.empty()) {
        for (size_t i = 0; i < t.barItems.size(); ++i)
            if (MnemonicOf(t.barItems[i].text) == c) {
                OpenBarItem(t, static_cast<int>(i), true);
                return;
            }
        return;
    }
    const size_t last = t.levels.size() - 1;
    Level& l = t.levels[last];
    for (size_t i = 0; i < l.items.size(); ++i) {
        if (MnemonicOf(l.items[i].text) != c) continue;
        Select(t, last, static_cast<int>(i));
        const Item it = l.items[i];
        if (it.sub)
            OpenSubmenu(t, last, true);
        else
            Choose(t, it);
        return;
    }
}

LResult TrackerProc(void*, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    Tracker* t = gTracker;
    // Covers messages that arrive while the window is being created, before RunTracker has stored
    // its handle.
    if (!t || t->wnd != hwnd) return DefWindowProc(hwnd, message, wParam, lParam);
    // Button and move messages carry coordinates relative to the hidden window, even for points
    // far outside it, while the hit tests work in screen coordinates.
    auto screenPoint = [&] {
        Point p = PointFromParam(lParam);
        ClientToScreen(hwnd, &p);
        return p;
    };
    switch (message) {
        case WM_MOUSEACTIVATE:
            // The clicks on the menus come here by the capture: the owner stays active (were
            // this hidden window activated, its end would hand activation to whatever window
            // lies topmost, a tip say, and the owner would lose the keyboard).
            return MA_NOACTIVATE;
        case WM_MOUSEMOVE:
            MouseMove(*t, screenPoint());
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
            ButtonDown(*t, screenPoint());
            return 0;
        case WM_LBUTTONUP:
            ButtonUp(*t, screenPoint());
            return 0;
        case WM_RBUTTONUP:
            // The right button chooses items only if the caller asked for it with TPM_RIGHTBUTTON.
            if (t->flags & TPM_RIGHTBUTTON) ButtonUp(*t, screenPoint());
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            Key(*t, static_cast<uint32_t>(wParam));
            return 0;
        case WM_CHAR:
        case WM_SYSCHAR:
            Char(*t, static_cast<char16_t>(wParam));
            return 0;
        case WM_CAPTURECHANGED:
            // The capture went elsewhere: the application lost activation, or another window
            // took the mouse.
            if (!t->closing && HWnd{static_cast<uint64_t>(lParam)} != hwnd) Cancel(*t);
            return 0;
        case WM_CANCELMODE:
            Cancel(*t);
            return 0;
        case WM_TIMER:
            if (wParam == kScrollTimer) {
                // The timer stops itself when the pointer has left the band, the popup has closed
                // or the end is reached. The level has to be checked because popups can close
                // between two ticks.
                if (t->scrollDir == 0 || t->scrollLevel >= t->levels.size() ||
                    !ScrollLevel(t->levels[t->scrollLevel], t->scrollDir * 20))
                    KillTimer(hwnd, kScrollTimer);
                return 0;
            }
            break;
        case WM_MOUSEWHEEL: {
            // The popup under the pointer, else the innermost one, three rows a notch.
            size_t level = t->levels.empty() ? 0 : t->levels.size() - 1;
            int index;
            // The result is not needed: level is written only on a hit, so a miss keeps the
            // innermost popup. Wheel messages already carry screen coordinates and are not
            // converted.
            HitLevels(*t, PointFromParam(lParam), &level, &index);
            if (level < t->levels.size())
                ScrollLevel(t->levels[level], -WheelDeltaFromParam(wParam) * 60 / WHEEL_DELTA);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A scrolling popup: its items moved by the scroll between the two arrow bands.
void PaintScrolling(HDc dc, const Level& l, const Rect& client) {
    // The bands are drawn after the DC is restored, as the clip and the moved origin below would
    // keep them out of their places.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, client.left, kScrollBand, client.right, client.bottom - kScrollBand);
    // A row at y appears at y + 16 - scroll, the same shift that RowInClient uses for hit tests;
    // the two must stay in step. With a scroll of 100, the row at 102 is drawn at 18.
    OffsetViewportOrgEx(dc, 0, kScrollBand - l.scroll, nullptr);
    PaintItems(dc, l.items, l.rows, l.sel,
               Rect{client.left, l.scroll - kScrollBand, client.right, l.scroll - kScrollBand + client.bottom});
    RestoreDC(dc, saved);
    for (int band = 0; band < 2; ++band) {
        const Rect r = band == 0 ? Rect{client.left, 0, client.right, kScrollBand}
                                 : Rect{client.left, client.bottom - kScrollBand, client.right, client.bottom};
        FillRect(dc, r, GetSysColorBrush(COLOR_MENU));
        // The arrow is dark while there is more to see that way and grey at the end.
        const bool more = band == 0 ? l.scroll > 0 : l.scroll < MaxScroll(l);
        const HBrush mark = GetSysColorBrush(more ? COLOR_MENUTEXT : COLOR_GRAYTEXT);
        const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        const Point up[] = {{cx - 4, cy + 2}, {cx, cy - 2}, {cx + 4, cy + 2}};
        const Point down[] = {{cx - 4, cy - 2}, {cx, cy + 2}, {cx + 4, cy - 2}};
        const HPen nullPen = HPen{{GetStockObject(NULL_PEN).value}};
        const HPen op = SelectObject(dc, nullPen);
        const HBrush ob = SelectObject(dc, mark);
        Polygon(dc, band == 0 ? up : down, 3);
        SelectObject(dc, ob);
        SelectObject(dc, op);
    }
}

LResult PopupProc(void*, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            // Claims the background as erased, since the painting below fills the client area
            // itself; erasing first would only flicker.
            return 1;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_PAINT: {
            PaintDc ps;
            HDc dc = BeginPaint(hwnd, &ps);
            if (!dc) return 0;
            Rect client;
            GetClientRect(hwnd, &client);
            // Finds the popup's level by its window. A popup already taken off the list paints
            // nothing.
            if (Tracker* t = gTracker)
                for (const Level& l : t->levels)
                    if (l.wnd == hwnd) {
                        if (l.scrolls)
                            PaintScrolling(dc, l, client);
                        else
                            PaintItems(dc, l.items, l.rows, l.sel, client);
                    }
            EndPaint(hwnd, &ps);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The static makes the registration run once. The result comes from looking both classes up
// afterwards and not from the RegisterClass calls, so a class that was already registered also
// counts.
bool RegisterMenuClasses() {
    static const bool done = [] {
        WindowClass popup;
        popup.name = kPopupClass;
        popup.style = CS_SAVEBITS | CS_DROPSHADOW;
        popup.proc = Procedure{&PopupProc, nullptr};
        WindowClass tracker;
        tracker.name = kTrackerClass;
        tracker.proc = Procedure{&TrackerProc, nullptr};
        RegisterClass(popup);
        RegisterClass(tracker);
        WindowClass check;
        return GetClassInfo(kPopupClass, &check) && GetClassInfo(kTrackerClass, &check);
    }();
    return done;
}

// Turns the thread's key and wheel messages to the tracker while it runs.
class KeyRedirect final : public GetMessageHook {
public:
    void OnGetMessage(Msg& msg) override {
        Tracker* t = gTracker;
        // The range runs from key presses to character messages, so mnemonics reach the tracker as
        // well. The wheel is turned too because it goes to the window with the focus, not to the
        // one with the capture.
        if (t && ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
                  msg.message == WM_MOUSEWHEEL) && msg.hwnd != t->wnd)
            msg.hwnd = t->wnd;
    }
};

// Runs the loop of `t` (its first popup or bar item already set up by `start`) and closes.
template <class F>
uint32_t RunTracker(Tracker& t, F&& start) {
    RegisterMenuClasses();
    CreateParams p;
    p.className = kTrackerClass;
    p.style = WS_POPUP;
    p.Place(Rect{0, 0, 1, 1});
    t.wnd = CreateWindowEx(p);
    if (!t.wnd) return 0;
    // The previous value is put back at the end. From here on the order matters: the tracker must
    // be reachable before the hook and the capture start sending it messages.
    Tracker* outer = gTracker;
    gTracker = &t;
    KeyRedirect hook;
    AddGetMessageHook(&hook);
    SetCapture(t.wnd);
    if (Notify(t)) {
        // WM_ENTERMENULOOP and WM_EXITMENULOOP carry 1 for a popup menu and 0 for a menu bar.
        SendMessage(t.owner, WM_ENTERMENULOOP, t.frame ? 0 : 1, 0);
        SendMessage(t.owner, WM_INITMENU, t.frame ? t.bar.AsParam() : WParam{0}, 0);
    }
    start();
    const HWnd owner = t.owner;
    // A handler run by start may already have ended the menu, and then no loop is needed.
    if (!t.done) {
        MessageLoop loop;
        // Also ends when the owner or the hidden window is destroyed, since no input could finish
        // the menu after that.
        loop.RunUntil([&t, owner] { return t.done || !IsWindow(owner) || !IsWindow(t.wnd); });
    }
    // Must come before ReleaseCapture: the WM_CAPTURECHANGED it causes would otherwise be taken
    // for a loss to another window and cancel the menu.
    t.closing = true;
    CloseLevelsFrom(t, 0);
    RemoveGetMessageHook(&hook);
    if (GetCapture() == t.wnd) ReleaseCapture();
    if (IsWindow(t.wnd)) DestroyWindow(t.wnd);
    // Restored before the bar is redrawn, so that PaintBar no longer finds this tracker and draws
    // the bar without a selection.
    gTracker = outer;
    const int barSel = t.barSel;
    t.barSel = -1;
    if (barSel >= 0) RedrawBar(t);
    if (Notify(t)) {
        // Flags of 0xFFFF with a null menu are the standard sign that the menu has closed, on
        // which owners clear a status line's help text.
        SendMessage(t.owner, WM_MENUSELECT, MakeWParam(0, 0xFFFF), 0);
        SendMessage(t.owner, WM_EXITMENULOOP, t.frame ? 0 : 1, 0);
    }
    if (!t.chosen) return 0;
    if (!IsWindow(t.owner)) {
        Log(u"Menu command " + Number(t.chosen) + u" is dropped: its window is gone");
        return 0;
    }
    return t.chosen;
}

// ---- The menu bar's hooks

// The bar item under the cursor while no menu is open (one cursor: one such item at a time).
struct BarHot {
    HWnd frame;
    int item = -1;
};
thread_local BarHot gBarHot;

void PaintBar(HWnd frame, cairo_t* cr, const Rect& bar) {
    const HMenu menu = FrameMenu(frame);
    HDc dc = CreateDcForCairo(cr);
    if (!dc) return;
    FillRect(dc, bar, GetSysColorBrush(COLOR_MENUBAR));
    const std::vector<Item> items = SnapshotItems(menu);
    const std::vector<Rect> rects = BarLayout(items, bar.Height());
    int sel = -1, hot = -1;
    // While a menu is tracked the hover mark is left out on the thread's bars; the tracked frame
    // shows its selection instead.
    if (Tracker* t = gTracker) {
        if (t->frame == frame) sel = t->barSel;
    } else if (gBarHot.frame == frame) {
        hot = gBarHot.item;
    }
    SetBkMode(dc, TRANSPARENT);
    const HFont old = SelectObject(dc, MenuFont());
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].type & MFT_SEPARATOR) continue;
        Rect r = rects[i].Offset(bar.left, bar.top);
        // The items run from left to right, so once one starts beyond the bar's right edge the
        // rest do too.
        if (r.left >= bar.right) break;
        const bool selected = static_cast<int>(i) == sel;
        if (selected) FillRect(dc, r, GetSysColorBrush(COLOR_MENUHILIGHT));
        // The item under the cursor stands out raised until it is pressed.
        if (static_cast<int>(i) == hot && !(items[i].state & MFS_GRAYED)) {
            Rect edge = r;
            DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
        }
        SetTextColor(dc, (items[i].state & MFS_GRAYED) ? GetSysColor(COLOR_GRAYTEXT)
                         : selected                   ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                      : GetSysColor(COLOR_MENUTEXT));
        DrawText(dc, Label(items[i]), &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
}

// Runs the bar's menu loop to its end and returns true if it was started, even when nothing was
// chosen. An index of -1 lets TrackMenuBar pick the first selectable item.
bool StartBar(HWnd frame, int index, bool open) {
    const HMenu menu = FrameMenu(frame);
    if (!menu || gTracker || dialogs::NoDisplayForModal()) return false;
    const std::vector<Item> items = SnapshotItems(menu);
    if (items.empty()) return false;
    const Rect bar = impl::MenuBarRect(frame);
    Rect win;
    GetWindowRect(frame, &win);
    // BarLayout counts from the bar's left edge, and the tracker wants screen coordinates. With
    // the window at 100 and the bar 4 inside it, an item from 36 to 82 lies at 140 to 186.
    std::vector<Rect> rects;
    for (const Rect& r : BarLayout(items, bar.Height()))
        rects.push_back(r.Offset(win.left + bar.left, win.top + bar.top));
    const uint32_t command = TrackMenuBar(menu, frame, HWnd{}, rects.data(),
                                          static_cast<int>(rects.size()), index, open);
    // Posted and not sent, so the command runs from the owner's normal loop after this call has
    // returned.
    if (command) PostMessage(frame, WM_COMMAND, MakeWParam(static_cast<int32_t>(command), 0), 0);
    return true;
}

// The frame's bar item under a screen point; -1 for none.
int BarItemAt(HWnd frame, HMenu menu, Point screen) {
    const Rect bar = impl::MenuBarRect(frame);
    Rect win;
    GetWindowRect(frame, &win);
    const std::vector<Rect> rects = BarLayout(SnapshotItems(menu), bar.Height());
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].Width() > 0 && rects[i].Offset(win.left + bar.left, win.top + bar.top).Contains(screen))
            return static_cast<int>(i);
    return -1;
}

void PressBar(HWnd frame, Point screen) {
    const HMenu menu = FrameMenu(frame);
    if (!menu) return;
    // The raised edge is dropped before the menu opens, or it would come back as a stale mark when
    // the menu closes with the cursor elsewhere.
    gBarHot = BarHot{};
    const int item = BarItemAt(frame, menu, screen);
    if (item >= 0) StartBar(frame, item, true);
}

void HoverBar(HWnd frame, Point screen, bool onBar) {
    const HMenu menu = onBar ? FrameMenu(frame) : HMenu{};
    const int item = menu && !gTracker ? BarItemAt(frame, menu, screen) : -1;
    // Mouse moves within one item end here, which avoids redrawing the frame for each of them.
    if (gBarHot.frame == frame && gBarHot.item == item) return;
    // A frame that does not hold the hover mark has nothing to clear, and must not clear another
    // frame's.
    if (item < 0 && gBarHot.frame != frame) return;
    const HWnd before = gBarHot.frame;
    gBarHot = item >= 0 ? BarHot{frame, item} : BarHot{};
    // When the cursor goes straight from one frame's bar to another's, the first frame has to be
    // redrawn as well to lose its raised item.
    if (before && before != frame && IsWindow(before)) RedrawWindow(before, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    RedrawWindow(frame, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    // Told when the cursor leaves the bar for the client area or another window.
    if (item >= 0) TrackMouseEvent(TME_LEAVE | TME_NONCLIENT, frame);
}

bool BarKey(HWnd frame, uint32_t message, WParam wParam, LParam) {
    if (!FrameMenu(frame)) return false;
    if (message == WM_SYSKEYUP) {
        if (wParam != VK_MENU && wParam != VK_F10) return false;
        if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0) return false;  // the context menu's
        // Letting go of Alt or F10 highlights the first item without opening it; the arrow keys
        // and Enter then go on from there in Key.
        return StartBar(frame, -1, false);
    }
    // Alt with a letter opens the bar item of that mnemonic.
    const std::vector<Item> items = SnapshotItems(FrameMenu(frame));
    const char16_t c = Upper(static_cast<char16_t>(wParam));
    for (size_t i = 0; i < items.size(); ++i)
        if (MnemonicOf(items[i].text) == c) return StartBar(frame, static_cast<int>(i), true);
    return false;
}

// SetMenu hands out the address of this table, so it must last as long as the process does.
const impl::MenuBarHooks kBarHooks{&PaintBar, &PressBar, &HoverBar, &BarKey};

}  // namespace

// ---- Menus

HMenu CreateMenu() {
    return NewMenu(true);
}

HMenu CreatePopupMenu() {
    return NewMenu(false);
}

// Takes the submenus along. Items elsewhere that named one of these menus are not touched;
// SnapshotItems leaves them out the next time they are shown. Popups already open go on with their
// copies.
bool DestroyMenu(HMenu menu) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    if (!FindMenu(s, menu)) return false;
    DestroyLocked(s, menu.value, 0);
    return true;
}

bool IsMenu(HMenu menu) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    return FindMenu(s, menu) != nullptr;
}

namespace {

void AddTemplateItems(HMenu menu, const std::vector<MenuItemTemplate>& items) {
    for (const MenuItemTemplate& it : items) {
        if (it.flags & MF_POPUP) {
            const HMenu sub = CreatePopupMenu();
            // The submenu is filled before it is attached. No lock is held here, as the calls used
            // take it themselves.
            AddTemplateItems(sub, it.items);
            AppendMenu(menu, (it.flags & ~MF_DEFAULT) | MF_POPUP, sub.AsParam(), it.text);
        } else if (it.flags & MF_SEPARATOR) {
            AppendMenu(menu, MF_SEPARATOR, 0, {});
        } else {
            AppendMenu(menu, it.flags & ~MF_DEFAULT, static_cast<uintptr_t>(it.id), it.text);
            // The default flag is not passed to AppendMenu but set through SetMenuDefaultItem,
            // which clears it from the menu's other items. If a template marks several commands,
            // the last one stays the default.
            if (it.flags & MF_DEFAULT) SetMenuDefaultItem(menu, static_cast<uint32_t>(it.id), false);
        }
    }
}

}  // namespace

HMenu LoadMenuIndirect(const MenuTemplate& t) {
    const HMenu menu = CreateMenu();
    AddTemplateItems(menu, t.items);
    return menu;
}

// An unknown module and an unknown id end alike: a log record and a null handle.
HMenu LoadMenu(std::string_view module, int32_t id) {
    const ResourceModule* m = FindResourceModule(module);
    const MenuTemplate* t = m ? m->FindMenu(id) : nullptr;
    if (!t) {
        Log(u"Menu " + Number(static_cast<uint64_t>(id)) + u" of module \"" +
            std::u16string(module.begin(), module.end()) + u"\" does not exist");
        return HMenu{};
    }
    return LoadMenuIndirect(*t);
}

bool InsertMenu(HMenu menu, uint32_t item, uint32_t flags, uintptr_t idOrSub,
                std::u16string_view text) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    MenuData* m = FindMenu(s, menu);
    if (!m) return false;
    Item it;
    if (!ItemFromFlags(s, flags, idOrSub, text, &it)) return false;
    // A menu cannot be put into itself directly. Longer rings are not looked for here; the depth
    // limits in FindItem and DestroyLocked deal with them.
    if (it.sub == menu.value) return false;
    const size_t at = InsertPosition(s, m, item, (flags & MF_BYPOSITION) != 0);
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
    return true;
}

bool AppendMenu(HMenu menu, uint32_t flags, uintptr_t idOrSub, std::u16string_view text) {
    // No menu is that long, so InsertPosition clamps the position to the end.
    return InsertMenu(menu, 0xFFFFFFFF, (flags & ~MF_BYPOSITION) | MF_BYPOSITION, idOrSub, text);
}

bool InsertMenuItem(HMenu menu, uint32_t item, bool byPosition, const MenuItemInfo& info) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    MenuData* m = FindMenu(s, menu);
    if (!m) return false;
    // Fields the mask does not name keep their defaults: an enabled text item with id 0 and no
    // submenu.
    Item it;
    if (info.mask & MIIM_FTYPE) it.type = info.type;
    if (info.mask & MIIM_STATE) it.state = info.state;
    if (info.mask & MIIM_ID) it.id = info.id & 0xFFFF;
    if (info.mask & MIIM_STRING) it.text = info.text;
    if (info.mask & MIIM_DATA) it.data = info.data;
    if (info.mask & MIIM_BITMAP) it.bitmap = info.bitmap;
    if ((info.mask & MIIM_SUBMENU) && info.subMenu) {
        if (!FindMenu(s, info.subMenu) || info.subMenu == menu) {
            Log(u"Menu item \"" + info.text + u"\" names submenu " + Number(info.subMenu.value) +
                u", which is no menu: the item is left out");
            return false;
        }
        it.sub = info.subMenu.value;
    }
    const size_t at = InsertPosition(s, m, item, byPosition);
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
    return true;
}

bool GetMenuItemInfo(HMenu menu, uint32_t item, bool byPosition, MenuItemInfo* info) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    Item* it = FindItem(s, FindMenu(s, menu), item, byPosition, nullptr);
    if (!it || !info) return false;
    // Fills in the fields whatever info->mask says; the mask is not read.
    info->type = it->type;
    info->state = it->state;
    info->id = it->id;
    info->subMenu = HMenu{it->sub};
    info->text = it->text;
    info->bitmap = it->bitmap;
    info->data = it->data;
    return true;
}

bool SetMenuItemInfo(HMenu menu, uint32_t item, bool byPosition, const MenuItemInfo& info) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    Item* it = FindItem(s, FindMenu(s, menu), item, byPosition, nullptr);
    if (!it) return false;
    // Checked before anything is written, so a refused call leaves the item unchanged in full.
    if ((info.mask & MIIM_SUBMENU) && info.subMenu && !FindMenu(s, info.subMenu)) {
        Log(u"Menu item \"" + it->text + u"\" is given submenu " + Number(info.subMenu.value) +
            u", which is no menu: the item keeps what it had");
        return false;
    }
    if (info.mask & MIIM_FTYPE) it->type = info.type;
    if (info.mask & MIIM_STATE) it->state = info.state;
    if (info.mask & MIIM_ID) it->id = info.id & 0xFFFF;
    if (info.mask & MIIM_STRING) it->text = info.text;
    if (info.mask & MIIM_DATA) it->data = info.data;
    if (info.mask & MIIM_BITMAP) it->bitmap = info.bitmap;
    // A null submenu takes the present one off the item. The menu that was there is not destroyed
    // and remains the caller's to destroy.
    if (info.mask & MIIM_SUBMENU) it->sub = info.subMenu.value;
    return true;
}

bool ModifyMenu(HMenu menu, uint32_t item, uint32_t flags, uintptr_t idOrSub,
                std::u16string_view text) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    Item* it = FindItem(s, FindMenu(s, menu), item, (flags & MF_BYPOSITION) != 0, nullptr);
    if (!it) return false;
    Item changed;
    if (!ItemFromFlags(s, flags, idOrSub, text, &changed)) return false;
    // The flags replace type, state, id, submenu and text, but cannot express an image or a data
    // value, so those two are carried over. A submenu replaced this way is not destroyed.
    changed.bitmap = it->bitmap;
    changed.data = it->data;
    *it = std::move(changed);
    return true;
}

namespace {

// The common part of RemoveMenu and DeleteMenu, which differ only in whether the item's submenu is
// destroyed. That matters only for removal by position, since a search by command does not return
// items with a submenu.
bool TakeItem(HMenu menu, uint32_t item, uint32_t flags, bool destroy) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    MenuData* owner = nullptr;
    Item* it = FindItem(s, FindMenu(s, menu), item, (flags & MF_BYPOSITION) != 0, &owner);
    if (!it || !owner) return false;
    const uint64_t sub = it->sub;
    // The item may lie in a submenu when it was found by command, so it is erased from the menu
    // that holds it. The submenu's handle is read before this, as the pointer is no longer good
    // afterwards.
    owner->items.erase(owner->items.begin() + (it - owner->items.data()));
    if (destroy && sub) DestroyLocked(s, sub, 0);
    return true;
}

// Sets the bits under mask to those of bits and returns what they were, or 0xFFFFFFFF if there is
// no such item. Unchecking a checked item returns MFS_CHECKED.
uint32_t ChangeState(HMenu menu, uint32_t item, uint32_t flags, uint32_t mask, uint32_t bits) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    Item* it = FindItem(s, FindMenu(s, menu), item, (flags & MF_BYPOSITION) != 0, nullptr);
    if (!it) return 0xFFFFFFFF;
    const uint32_t old = it->state & mask;
    it->state = (it->state & ~mask) | (bits & mask);
    return old;
}

}  // namespace

bool RemoveMenu(HMenu menu, uint32_t item, uint32_t flags) {
    return TakeItem(menu, item, flags, false);
}

bool DeleteMenu(HMenu menu, uint32_t item, uint32_t flags) {
    return TakeItem(menu, item, flags, true);
}

uint32_t CheckMenuItem(HMenu menu, uint32_t item, uint32_t flags) {
    return ChangeState(menu, item, flags, MFS_CHECKED, flags & MF_CHECKED);
}

uint32_t EnableMenuItem(HMenu menu, uint32_t item, uint32_t flags) {
    return ChangeState(menu, item, flags, MFS_GRAYED,
                       (flags & (MF_GRAYED | MF_DISABLED)) ? MFS_GRAYED : 0);
}

bool CheckMenuRadioItem(HMenu menu, uint32_t first, uint32_t last, uint32_t check, uint32_t flags) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    MenuData* m = FindMenu(s, menu);
    if (!m) return false;
    const bool byPos = (flags & MF_BYPOSITION) != 0;
    bool found = false;
    for (size_t i = 0; i < m->items.size(); ++i) {
        Item& it = m->items[i];
        const uint32_t key = byPos ? static_cast<uint32_t>(i) : it.id;
        // Both ends belong to the group. With 10 to 12 and a check of 11, item 11 gets the bullet
        // and 10 and 12 lose their checks. A check outside the group clears all of it and gives
        // false.
        if (it.sub || key < first || key > last) continue;
        const bool on = key == check;
        found |= on;
        it.type = on ? (it.type | MFT_RADIOCHECK) : it.type;
        it.state = on ? (it.state | MFS_CHECKED) : (it.state & ~MFS_CHECKED);
    }
    return found;
}

bool SetMenuDefaultItem(HMenu menu, uint32_t item, bool byPosition) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    MenuData* m = FindMenu(s, menu);
    if (!m) return false;
    // 0xFFFFFFFF stands for no item: the default is cleared and none is set.
    Item* target = item == 0xFFFFFFFF ? nullptr : FindItem(s, m, item, byPosition, nullptr);
    if (item != 0xFFFFFFFF && (!target || target - m->items.data() < 0 ||
                               target - m->items.data() >= static_cast<std::ptrdiff_t>(m->items.size())))
        return false;  // only an item of this menu itself
    // Cleared everywhere first, so the menu has at most one default after this call.
    for (Item& it : m->items) it.state &= ~MFS_DEFAULT;
    if (target) target->state |= MFS_DEFAULT;
    return true;
}

uint32_t GetMenuDefaultItem(HMenu menu, bool byPosition) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    MenuData* m = FindMenu(s, menu);
    if (!m) return 0xFFFFFFFF;
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].state & MFS_DEFAULT) return byPosition ? static_cast<uint32_t>(i) : m->items[i].id;
    return 0xFFFFFFFF;
}

uint32_t GetMenuState(HMenu menu, uint32_t item, uint32_t flags) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    Item* it = FindItem(s, FindMenu(s, menu), item, (flags & MF_BYPOSITION) != 0, nullptr);
    if (!it) return 0xFFFFFFFF;
    uint32_t state = (it->state & MFS_GRAYED ? MF_GRAYED | MF_DISABLED : 0) |
                     (it->state & MFS_CHECKED) | (it->state & MFS_DEFAULT) |
                     (it->type & MFT_SEPARATOR ? MF_SEPARATOR : 0);
    if (it->sub)
        if (MenuData* sub = FindMenu(s, HMenu{it->sub}))
            state |= MF_POPUP | (static_cast<uint32_t>(std::min<size_t>(sub->items.size(), 255)) << 8);
    return state;
}

// Returns -1 for an unknown menu, which sets it apart from an empty one with 0.
int GetMenuItemCount(HMenu menu) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    MenuData* m = FindMenu(s, menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

uint32_t GetMenuItemID(HMenu menu, int position) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    MenuData* m = FindMenu(s, menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0xFFFFFFFF;
    const Item& it = m->items[static_cast<size_t>(position)];
    // An item that opens a submenu has no command, so it gives the same value as a bad position.
    return it.sub ? 0xFFFFFFFF : it.id;
}

HMenu GetSubMenu(HMenu menu, int position) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    MenuData* m = FindMenu(s, menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return HMenu{};
    const uint64_t sub = m->items[static_cast<size_t>(position)].sub;
    // A submenu destroyed since it was attached gives a null handle, not a dead one.
    return sub && FindMenu(s, HMenu{sub}) ? HMenu{sub} : HMenu{};
}

std::u16string GetMenuString(HMenu menu, uint32_t item, uint32_t flags) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    Item* it = FindItem(s, FindMenu(s, menu), item, (flags & MF_BYPOSITION) != 0, nullptr);
    // The full text with its ampersand and key part. A missing item and one without text both give
    // an empty string.
    return it ? it->text : std::u16string();
}

bool SetMenuItemText(HMenu menu, uint32_t item, bool byPosition, std::u16string_view text) {
    Store& s = TheStore();
    std::lock_guard lock(s.lock);
    Item* it = FindItem(s, FindMenu(s, menu), item, byPosition, nullptr);
    if (!it || (it->type & MFT_SEPARATOR)) return false;
    it->text = std::u16string(text);
    return true;
}

// ---- The menu bar

bool SetMenu(HWnd frame, HMenu menu) {
    if (!IsWindow(frame) || GetParent(frame) == frame) return false;
    {
        // The lock covers only this block. PaintBar and the other hooks take it through FrameMenu,
        // so it must be free before the bar's height is changed.
        Store& s = TheStore();
        std::lock_guard lock(s.lock);
        if (menu && !FindMenu(s, menu)) return false;
        if (menu)
            s.frames[frame.value] = menu.value;
        else
            s.frames.erase(frame.value);
    }
    impl::SetMenuBarHooks(&kBarHooks);
    // A height of 0 takes the bar away when the menu is null. The menu it showed is not destroyed.
    return impl::SetMenuBarHeight(frame, menu ? GetSystemMetrics(SM_CYMENU) : 0);
}

HMenu GetMenu(HWnd frame) {
    return FrameMenu(frame);
}

bool DrawMenuBar(HWnd frame) {
    if (!FrameMenu(frame)) return false;
    return RedrawWindow(frame, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// The rectangle is in screen coordinates, worked out the same way as in StartBar and BarItemAt. A
// separator gives one of zero width.
bool GetMenuBarItemRect(HWnd frame, uint32_t position, Rect* out) {
    const HMenu menu = FrameMenu(frame);
    if (!menu || !out) return false;
    const Rect bar = impl::MenuBarRect(frame);
    const std::vector<Rect> rects = BarLayout(SnapshotItems(menu), bar.Height());
    if (position >= rects.size()) return false;
    Rect win;
    GetWindowRect(frame, &win);
    *out = rects[position].Offset(win.left + bar.left, win.top + bar.top);
    return true;
}

// ---- Popup menus

uint32_t TrackPopupMenu(HMenu menu, uint32_t flags, int32_t x, int32_t y, HWnd owner) {
    // The owner must belong to the calling thread, because the tracker, the capture and the hook
    // work for one thread only.
    if (!IsMenu(menu) || !IsWindow(owner) || GetWindowThreadId(owner) != GetCurrentThreadId())
        return 0;
    if (gTracker) return 0;  // one menu loop at a time
    if (dialogs::NoDisplayForModal()) {
        Log(u"A popup menu needs a display: it does not open");
        return 0;
    }
    Tracker t;
    t.owner = owner;
    t.flags = flags;
    // Does not return until the menu has closed; messages for the thread's other windows are still
    // handled in between.
    const uint32_t command = RunTracker(t, [&] { OpenLevel(t, menu, 0, Point{x, y}, nullptr, nullptr); });
    if (command && !(flags & TPM_RETURNCMD))
        PostMessage(owner, WM_COMMAND, MakeWParam(static_cast<int32_t>(command), 0), 0);
    // The owner's loop wakes once more after the menu (a tray icon's owner needs it to let the
    // next click open the menu again).
    if (IsWindow(owner)) PostMessage(owner, WM_NULL, 0, 0);
    // If command 105 is chosen, TPM_RETURNCMD makes the call return 105 and post no WM_COMMAND;
    // without the flag the command is posted and the call returns 1.
    if (flags & TPM_RETURNCMD) return command;
    return command ? 1 : 0;
}

// Tracks a bar whose item rectangles the caller gives in screen coordinates. The chosen command is
// returned and not posted, so sending it on is the caller's part, as StartBar does.
uint32_t TrackMenuBar(HMenu bar, HWnd owner, HWnd barWindow, const Rect* items, int count,
                      int index, bool open) {
    if (!IsMenu(bar) || !IsWindow(owner) || GetWindowThreadId(owner) != GetCurrentThreadId() ||
        !items || count <= 0 || gTracker)
        return 0;
    if (dialogs::NoDisplayForModal()) {
        Log(u"A menu bar needs a display: it does not open");
        return 0;
    }
    Tracker t;
    t.owner = owner;
    t.frame = owner;
    t.barWindow = barWindow;
    t.bar = bar;
    t.barItems = SnapshotItems(bar);
    // Items and rectangles must have the same length, since one index is used for both. Items
    // beyond the caller's count are dropped, and no more rectangles are read than there are items.
    t.barItems.resize(std::min(t.barItems.size(), static_cast<size_t>(count)));
    t.barRects.assign(items, items + t.barItems.size());
    if (index < 0 || static_cast<size_t>(index) >= t.barItems.size()) index = NextItem(t.barItems, -1, 1);
    // Nothing on the bar can be selected, so the loop does not start and the owner hears nothing.
    if (index < 0) return 0;
    return RunTracker(t, [&] {
        if (open)
            OpenBarItem(t, index, false);
        else {
            t.barSel = index;
            RedrawBar(t);
            SendBarSelect(t);
        }
    });
}

// Gives -1 as soon as the menu is ending, even if its windows are not closed yet;
// GetOpenPopupCount gives 0 in the same way.
int GetMenuBarSelection() {
    Tracker* t = gTracker;
    return t && !t->done ? t->barSel : -1;
}

// Ends the calling thread's menu loop, if it has one. The popups are still there when this returns
// and close once the loop sees the change.
bool EndMenu() {
    Tracker* t = gTracker;
    if (!t) return false;
    Cancel(*t);
    PostMessage(t->wnd, WM_NULL, 0, 0);  // wakes the loop to look at its state
    return true;
}

int GetOpenPopupCount() {
    Tracker* t = gTracker;
    return t && !t->done ? static_cast<int>(t->levels.size()) : 0;
}

// Level 0 is the outermost popup. A level that is not open gives a null handle.
HWnd GetOpenPopup(int level) {
    Tracker* t = gTracker;
    if (!t || level < 0 || static_cast<size_t>(level) >= t->levels.size()) return HWnd{};
    return t->levels[static_cast<size_t>(level)].wnd;
}

// Answers only for a popup that is open now, in that popup's client coordinates. In a scrolling
// popup the rectangle follows the scroll and can lie outside the visible part.
bool GetMenuItemRect(HWnd, HMenu menu, uint32_t position, Rect* out) {
    Tracker* t = gTracker;
    if (!t || !out) return false;
    for (const Level& l : t->levels)
        if (l.menu == menu && position < l.rows.size()) {
            *out = RowInClient(l, position);
            return true;
        }
    return false;
}

}  // namespace vexil::ui
