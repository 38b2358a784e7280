// The complex page: a frame as the desktop programs build theirs. Along the top a rebar holds the
// command bar (menu 128 drawn as a toolbar of its top items, tracked as a menu bar) in its first
// row; in its second the viewer's toolbar (16 x 16 images, a check box and the page and search
// boxes on widened separators) beside a band too narrow for the insert toolbar, which shows its
// chevron (pushed, the rebar lists the buttons left out); in its third the design toolbar (a
// check group with one pressed, a checked button and a greyed one). Below it a splitter divides
// the column tree with check boxes (its groups expanded, one row selected) from the preview pane,
// whose right click opens context menu 231; a tracking tip stands in the pane, and the status bar
// with its grip runs along the bottom. The frame prints each command it gets on standard output
// as "COMMAND " and its id, so that a test on a real display reads what was chosen.
//
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cairolibrary.h"

#include "tools/ui_demo/pages.h"
#include "ui/controls/combobox.h"
#include "ui/controls/commoncontrols.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/controls/menus.h"
#include "ui/controls/splitter.h"
#include "ui/controls/statusbar.h"
#include "ui/controls/tooltip.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/queue.h"
#include "ui/core/resources.h"
#include "ui/core/window.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/text.h"

namespace vexil::ui {
const ResourceFiles& UiTestResources();
}

namespace vexil::uidemo {

using namespace ui;
using namespace complexpage;

namespace {

// The alignment styles keep the bar from docking or sizing itself, since the rebar that takes it
// through AddBand places it. The structure size has to be told before the first button is added,
// so it is sent here, ahead of the work of each caller. A null handle means that the window could
// not be created.
HWnd MakeToolbar(HWnd parent, uintptr_t id, uint32_t style = TBSTYLE_TOOLTIPS) {
    CreateParams p = ChildParams(parent, TOOLBARCLASSNAME, u"", id, Rect::FromSize(0, 0, 100, 23),
                                 style | TBSTYLE_FLAT | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE, 0);
    const HWnd tb = CreateWindowEx(p);
    if (tb) SendMessage(tb, TB_BUTTONSTRUCTSIZE, kTbButtonVersion, 0);
    return tb;
}

// Widens separator `id` to `width` and returns where it lies.
Rect Widen(HWnd tb, int32_t id, int32_t width) {
    // The id finds the separator by its command, so a separator meant for a box needs an id of its
    // own. The width goes into 16 bits. Widening pushes everything to the right along: from 8 to
    // 128 pixels, the later buttons move by 120. Callers therefore widen from left to right and
    // place each box before going on to the next separator.
    TbButtonInfo info;
    info.mask = TBIF_SIZE | TBIF_STYLE;
    info.style = TBSTYLE_SEP;
    info.size = static_cast<uint16_t>(width);
    SendMessage(tb, TB_SETBUTTONINFOW, static_cast<WParam>(id), reinterpret_cast<LParam>(&info));
    Rect r;
    SendMessage(tb, TB_GETRECT, static_cast<WParam>(id), reinterpret_cast<LParam>(&r));
    return r;
}

// Measures with the stock GUI font because the boxes sized from the result are set in it. Without
// a device context or usable metrics the width stays at 6, so the callers still get boxes of a
// sensible size.
int32_t AverageCharWidth(HWnd hwnd) {
    int32_t w = 6;
    if (HDc hdc = GetDC(hwnd)) {
        SelectObject(hdc, HFont{{GetStockObject(DEFAULT_GUI_FONT).value}});
        TextMetric tm;
        if (GetTextMetrics(hdc, &tm) && tm.aveCharWidth > 0) w = tm.aveCharWidth;
        ReleaseDC(hwnd, hdc);
    }
    return w;
}

// The edit becomes a child of the toolbar and lies over the separator whose rectangle is passed
// in. The limit holds for what the user types, not for the text given at creation.
HWnd MakeBox(HWnd toolbar, uintptr_t id, const Rect& r, const char16_t* text, uint32_t limit) {
    const HWnd edit = CreateWindowEx(ChildParams(toolbar, WC_EDIT, text, id, r,
                                                 WS_TABSTOP | ES_AUTOHSCROLL | ES_MULTILINE,
                                                 WS_EX_CLIENTEDGE));
    if (edit) {
        SendMessage(edit, WM_SETFONT, static_cast<WParam>(GetStockObject(DEFAULT_GUI_FONT).value), 0);
        SendMessage(edit, EM_LIMITTEXT, limit, 0);
    }
    return edit;
}

// The viewer's toolbar as its default list builds it.
HWnd ViewerToolbar(HWnd parent) {
    const HWnd tb = MakeToolbar(parent, kViewerBar);
    if (!tb) return tb;
    // An entry for a command: its id, its image index and a style, a plain push button unless
    // another is named.
    auto b = [](int32_t c, int32_t bitmap, uint8_t style = TBSTYLE_BUTTON) {
        return ToolbarEntry{c, bitmap, style, false};
    };
    // A separator that carries a command id, which Widen needs to find it again once the toolbar
    // is built.
    auto holder = [](int32_t c) { return ToolbarEntry{c, 0, TBSTYLE_SEP, true}; };
    AddToolbarEntries(tb, "uitest",
                      {b(25044, 266), b(25034, 267), b(25045, 268), b(25046, 269), holder(kPostLayout),
                       ToolbarEntry{}, b(25017, 270, TBSTYLE_DROPDOWN), b(25042, 291), b(25043, 292),
                       b(25028, 271), ToolbarEntry{}, b(25032, 282), b(25051, 283), holder(kPageBox),
                       b(25052, 284), b(25033, 287), ToolbarEntry{}, holder(kSearchBox), b(25035, 272),
                       b(25036, 273), b(25037, 274), ToolbarEntry{}, b(25157, 295)});
    const int32_t w = AverageCharWidth(tb);
    // The check box: as wide as its text plus four characters and four pixels, four pixels in.
    const std::u16string caption = u"打印应用当前布局";
    int32_t textWidth = 0;
    if (HDc hdc = GetDC(tb)) {
        SelectObject(hdc, HFont{{GetStockObject(DEFAULT_GUI_FONT).value}});
        Size s;
        // If the text cannot be measured the width stays 0, and the check box keeps just its extra
        // room, 28 pixels at a character width of 6.
        if (GetTextExtentPoint32(hdc, caption, &s)) textWidth = s.cx;
        ReleaseDC(tb, hdc);
    }
    // With a text of 96 pixels and characters of 6, the box is 96 + 24 + 4 = 124 wide and its
    // separator 128. The box starts 4 pixels in, so it ends exactly at the separator's right edge.
    const int32_t checkWidth = textWidth + 4 * w + 4;
    const Rect check = Widen(tb, kPostLayout, checkWidth + 4);
    // The check box bears the same id as the separator under it. The two do not clash: one is
    // looked up as a child window, the other as a toolbar button.
    const HWnd box = CreateWindowEx(ChildParams(tb, WC_BUTTON, caption.c_str(), kPostLayout,
                                                Rect{check.left + 4, check.top, check.left + 4 + checkWidth, check.bottom},
                                                BS_AUTOCHECKBOX | BS_FLAT | BS_VCENTER, 0));
    SendMessage(box, WM_SETFONT, static_cast<WParam>(GetStockObject(DEFAULT_GUI_FONT).value), 0);
    SendMessage(box, BM_SETCHECK, BST_CHECKED, 0);
    // Measured only now, after the check box's separator has grown, because that moved this one to
    // the right. At a character width of 6 the page box is 60 pixels wide and the search box below
    // 168.
    const Rect page = Widen(tb, kPageBox, 10 * w);
    MakeBox(tb, kPageBox, Rect{page.left, page.top + 1, page.right, page.bottom - 1}, u"3/10", 8);
    const Rect search = Widen(tb, kSearchBox, 28 * w);
    MakeBox(tb, kSearchBox, Rect{search.left, search.top + 1, search.right, search.bottom - 2}, kSearchText, 127);
    // Not running a report yet: no first and previous page.
    SendMessage(tb, TB_ENABLEBUTTON, 25032, 0);
    SendMessage(tb, TB_ENABLEBUTTON, 25051, 0);
    return tb;
}

HWnd DesignToolbar(HWnd parent) {
    const HWnd tb = MakeToolbar(parent, kDesignBar);
    if (!tb) return tb;
    AddToolbarEntries(tb, "uitest",
                      {{25029, 520, TBSTYLE_CHECKGROUP}, {25038, 521, TBSTYLE_CHECKGROUP}, {0, 0},
                       {25039, 275}, {25041, 293}, {0, 0}, {25126, 292, TBSTYLE_CHECK}, {25127, 291, TBSTYLE_CHECK}});
    // Checking needs the buttons to be there already. The first of the two belongs to a check
    // group, where checking one button releases the others of the group.
    SendMessage(tb, TB_CHECKBUTTON, 25038, 1);
    SendMessage(tb, TB_CHECKBUTTON, 25126, 1);
    // This message replaces the whole state, so the enabled bit is given again; with the
    // indeterminate bit alone the button would be disabled as well.
    SendMessage(tb, TB_SETSTATE, 25039, TBSTATE_ENABLED | TBSTATE_INDETERMINATE);  // nothing selected
    return tb;
}

// The font toolbar: a font-name box and a size box on its first placeholder, then bold, italic
// and underline.
HWnd FontToolbar(HWnd parent) {
    const HWnd tb = MakeToolbar(parent, kFontBar);
    if (!tb) return tb;
    // Two of the command ids also stand in the design toolbar. Each toolbar keeps its own button
    // states, so the check set there does not show here.
    AddToolbarEntries(tb, "uitest",
                      {ToolbarEntry{kFontBoxes, 0, TBSTYLE_SEP, true}, {25126, 292, TBSTYLE_CHECK},
                       {25127, 291, TBSTYLE_CHECK}, {25128, 293, TBSTYLE_CHECK}});
    const int32_t w = AverageCharWidth(tb);
    // At a character width of 6 the name box is 120 pixels and the size box 48, so the separator
    // becomes 120 + 4 + 48 + 4 = 176. The size box starts at 124 and ends at 172, which leaves a
    // gap of 4 before the first button.
    const int32_t nameWidth = 20 * w, sizeWidth = 8 * w, gap = 4;
    const Rect place = Widen(tb, kFontBoxes, nameWidth + gap + sizeWidth + gap);
    // Builds one combo box over the widened separator. The height of 200 covers the dropped list
    // as well as the closed box. The choice is an index into the items, so it is set after they
    // are added; the styles used here do not sort, hence index 3 is the fourth item as written,
    // such as 10.5 in the size box.
    auto combo = [&](uintptr_t id, int32_t left, int32_t width, uint32_t kind,
                     const std::vector<std::u16string>& items, int32_t chosen) {
        const HWnd box = CreateWindowEx(ChildParams(tb, WC_COMBOBOX, u"", id,
                                                    Rect::FromSize(left, place.top, width, 200),
                                                    WS_TABSTOP | WS_VSCROLL | kind | CBS_HASSTRINGS, 0));
        if (!box) return box;
        SendMessage(box, WM_SETFONT, static_cast<WParam>(GetStockObject(DEFAULT_GUI_FONT).value), 0);
        for (const std::u16string& item : items)
            SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LParam>(item.c_str()));
        SendMessage(box, CB_SETCURSEL, static_cast<WParam>(chosen), 0);
        SetComboBoxDropDownRows(box, 12);
        return box;
    };
    combo(kFontNameBox, place.left, nameWidth, CBS_DROPDOWN,
          {u"DejaVu Sans", u"Liberation Sans", u"Liberation Serif", u"宋体", u"黑体"}, 3);
    combo(kFontSizeBox, place.left + nameWidth + gap, sizeWidth, CBS_DROPDOWN,
          {u"8", u"9", u"10", u"10.5", u"12", u"14", u"16", u"18", u"24"}, 3);
    return tb;
}

HWnd InsertToolbar(HWnd parent) {
    const HWnd tb = MakeToolbar(parent, kInsertBar);
    if (!tb) return tb;
    // The buttons stand in the order of this list, not in that of their ids. The full set also
    // decides the ideal width that AddBand measures, and with it when the chevron appears.
    AddToolbarEntries(tb, "uitest",
                      {{20000, 266}, {20002, 267}, {20003, 268}, {20001, 269}, {20007, 270}, {20006, 271},
                       {20004, 272}, {20008, 273}, {20005, 274}, {20011, 282}, {20010, 283}, {20012, 284},
                       {20009, 287}});
    return tb;
}

// The toolbar must have all its buttons by now, because its full size is taken here as the band's
// ideal size. A band narrower than that shows the chevron: with an ideal width of 300 and room for
// 120, the rest is reached through it. The least width bounds how far the rebar may squeeze the
// band.
void AddBand(HWnd rebar, HWnd tb, uint32_t id, uint32_t style, int32_t cx, int32_t least = 0) {
    Size ideal;
    SendMessage(tb, TB_GETMAXSIZE, 0, reinterpret_cast<LParam>(&ideal));
    RebarBandInfo band;
    band.mask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_ID | RBBIM_IDEALSIZE | RBBIM_SIZE;
    band.style = style | RBBS_CHILDEDGE | RBBS_USECHEVRON;
    band.child = tb;
    band.cxMinChild = least;
    band.cyMinChild = ideal.cy;
    band.cxIdeal = ideal.cx;
    band.cx = cx;
    band.id = id;
    // The index -1 appends, so the order of the AddBand calls is the order of the bands, and a
    // band with the break style starts a new row.
    SendMessage(rebar, RB_INSERTBANDW, static_cast<WParam>(-1), reinterpret_cast<LParam>(&band));
}

// The check box of an item is its state image: 1 is unchecked and 2 is checked, moved into the
// state image bits of the item's state. The handle returned is what children are inserted under,
// so a parent has to be added before them.
HTreeItem AddItem(HWnd tree, HTreeItem parent, const char16_t* text, bool checked) {
    // The item structure wants a writable pointer, so the text is copied into a local string that
    // lives until the insert message has returned.
    std::u16string t = text;
    TvInsertStruct is;
    is.parent = parent;
    is.item.mask = TVIF_TEXT | TVIF_STATE;
    is.item.text = t.data();
    is.item.stateMask = TVIS_STATEIMAGEMASK;
    is.item.state = IndexToStateImageMask(checked ? 2 : 1);
    return HTreeItem{static_cast<uint64_t>(SendMessage(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LParam>(&is)))};
}

// The command bar: a flat list toolbar of the menu bar's top items. A press on an item tracks the
// menu bar over the buttons; the item the tracking highlights shows pressed.
class CommandBar : public Window {
public:
    // Both handles are borrowed. The menu belongs to ComplexHost, which destroys it, and the frame
    // is where chosen commands are posted.
    CommandBar(HMenu menu, HWnd frame) : menu_(menu), frame_(frame) {}

protected:
    LResult OnMessage(const MessageArgs& args, bool& handled) override {
        if (args.message == WM_LBUTTONDOWN) {
            Point p = PointFromParam(args.lParam);
            const int index = static_cast<int>(SendMessage(args.hwnd, TB_HITTEST, 0, reinterpret_cast<LParam>(&p)));
            // A negative index means the press hit no button. It is swallowed without opening a
            // menu.
            if (index < 0) return 0;
            std::vector<Rect> items;
            const int count = static_cast<int>(SendMessage(args.hwnd, TB_BUTTONCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                // The button rectangles are in the toolbar's coordinates, while the tracking gets
                // them in screen coordinates. With the toolbar's origin at (140, 60), a button at
                // (50, 0) has its corner at (190, 60), so the whole rectangle moves by (140, 60).
                Rect r;
                SendMessage(args.hwnd, TB_GETITEMRECT, static_cast<WParam>(i), reinterpret_cast<LParam>(&r));
                Point corner{r.left, r.top};
                ClientToScreen(args.hwnd, &corner);
                items.push_back(r.Offset(corner.x - r.left, corner.y - r.top));
            }
            // The hit index can be passed on as the menu position because MakeCommandBar adds one
            // button per menu item, in the same order. The call gives the chosen command, or 0
            // when nothing was chosen.
            const uint32_t command =
                TrackMenuBar(menu_, frame_, args.hwnd, items.data(), count, index, true);
            // Posted rather than sent, so the frame handles the command after this mouse message
            // is finished.
            if (command) PostMessage(frame_, WM_COMMAND, MakeWParam(static_cast<int32_t>(command), 0), 0);
            return 0;
        }
        if (args.message == WM_PAINT) {
            // Before the toolbar paints itself, the pressed state of its buttons is brought into
            // line with the item being tracked. A selection that matches no button releases them.
            const int selected = GetMenuBarSelection();
            const int count = static_cast<int>(SendMessage(args.hwnd, TB_BUTTONCOUNT, 0, 0));
            for (int i = 0; i < count; ++i) {
                TbButton b;
                SendMessage(args.hwnd, TB_GETBUTTON, static_cast<WParam>(i), reinterpret_cast<LParam>(&b));
                const bool pressed = (b.state & TBSTATE_PRESSED) != 0;
                // Only a button whose state differs gets the message. Pressing can invalidate the
                // button, so sending it regardless on each paint could keep asking for another
                // paint.
                if (pressed != (i == selected))
                    SendMessage(args.hwnd, TB_PRESSBUTTON, static_cast<WParam>(b.command), i == selected);
            }
        }
        // Clearing the flag hands the message on to the toolbar's own handling, which does the
        // actual painting.
        handled = false;
        return 0;
    }
    // The object lives as long as the window it subclasses and frees itself here, so it has to be
    // created with new and must not be used after the bar is gone.
    void OnFinalMessage(HWnd) override { delete this; }

private:
    HMenu menu_;
    HWnd frame_;
};

// Passing the list style replaces the default style of MakeToolbar, so this bar has no tooltips.
HWnd MakeCommandBar(HWnd frame, HMenu menu) {
    const HWnd bar = MakeToolbar(frame, kCommandBar, TBSTYLE_LIST);
    if (!bar) return bar;
    SendMessage(bar, TB_SETBITMAPSIZE, 0, MakeLParam(1, 16));  // text only, as high as the others
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        // Button i takes the text of menu item i, and the tracker relies on that match. The ids
        // count up from the first one, so the third item gets kCommandBarFirst + 2.
        const std::u16string text = GetMenuString(menu, static_cast<uint32_t>(i), MF_BYPOSITION);
        TbButton b;
        b.command = kCommandBarFirst + i;
        b.text = text.c_str();
        SendMessage(bar, TB_ADDBUTTONSW, 1, reinterpret_cast<LParam>(&b));
    }
    auto* tracker = new CommandBar(menu, frame);
    // Once subclassed, the tracker belongs to the window. If subclassing fails it is deleted here
    // and the bar stays as a plain toolbar that opens no menus.
    if (!tracker->SubclassWindow(bar)) delete tracker;
    return bar;
}

class PageSplitter : public SplitterWindow {
public:
    PageSplitter() : SplitterWindow(true) {}

protected:
    // Ties the life of the heap object to its window. BuildComplexPage deletes it by hand only
    // when creating the window fails.
    void OnFinalMessage(HWnd) override { delete this; }
};

// The frame: tips by command id, the context menu of the pane, the commands it gets, and the
// layout of the rebar, the splitter and the status bar.
class ComplexHost : public Window {
public:
    // Runs when the frame's final message deletes the host. The command bar merely borrows the
    // first menu, so this is the one place where both are destroyed.
    ~ComplexHost() override {
        DestroyMenu(menuBar_);
        DestroyMenu(context_);
    }
    HMenu menuBar_;
    HMenu context_;

protected:
    LResult OnMessage(const MessageArgs& args, bool& handled) override {
        switch (args.message) {
            case WM_NOTIFY: {
                auto* hdr = reinterpret_cast<NmHdr*>(args.lParam);
                // Asked by a tooltip that needs its text. The sender's id is the command of a
                // toolbar button, or kTrackTool for the tracking tip, so both kinds are answered
                // through TipOf. The text goes into the structure's own buffer of 80 units.
                if (hdr->code == TTN_GETDISPINFOW) {
                    auto* info = reinterpret_cast<NmTtDispInfo*>(args.lParam);
                    const std::u16string tip = TipOf(static_cast<int32_t>(hdr->idFrom));
                    CopyTextToBuffer(tip, info->buffer, 80);
                    return 0;
                }
                // A rebar that changes its height, for instance when a band moves to another row,
                // leaves the splitter in the wrong place until the frame is laid out again.
                if (hdr->code == RBN_HEIGHTCHANGE) Layout(args.hwnd);
                break;
            }
            case WM_CONTEXTMENU: {
                const HWnd from = HWnd::FromParam(args.wParam);
                // The pane is a child of the splitter, so it is found in two steps. A request from
                // another window goes on to the default handling.
                if (from != GetDlgItem(GetDlgItem(args.hwnd, kSplitter), kPane)) break;
                Point p = PointFromParam(args.lParam);
                if (p.x == -1 && p.y == -1) {  // from the keyboard: at the pane's corner
                    p = Point{8, 8};
                    ClientToScreen(from, &p);
                }
                // A loaded menu is a bar, and the popup to show is its first submenu. The choice
                // arrives at this frame as a command and is printed below.
                TrackPopupMenu(GetSubMenu(context_, 0), TPM_RIGHTBUTTON, p.x, p.y, args.hwnd);
                return 0;
            }
            case WM_COMMAND:
                // Only the low word is looked at, so a control notification that reaches the frame
                // prints the control's id too. An id of 0 prints nothing.
                if (LoWord(args.wParam) != 0) {
                    std::printf("COMMAND %u\n", static_cast<unsigned>(LoWord(args.wParam)));
                    // Output to a pipe is buffered in blocks; without the flush a test reading it
                    // could wait for a line that has already been printed.
                    std::fflush(stdout);
                }
                break;
            case WM_SIZE:
                Layout(args.hwnd);
                break;
            default:
                break;
        }
        handled = false;
        return 0;
    }
    void OnFinalMessage(HWnd) override { delete this; }

private:
    static std::u16string TipOf(int32_t command) {
        switch (command) {
            case 25044: return u"打印";
            case 25034: return u"打印预览";
            case 25045: return u"页面设置";
            case 25035: return u"在明细表格中查找";
            case kTrackTool: return kTrackText;
            // An empty text for a command without a tip.
            default: return std::u16string();
        }
    }
    static void Layout(HWnd frame) {
        Rect client;
        GetClientRect(frame, &client);
        const HWnd rebar = GetDlgItem(frame, kRebar);
        // Messages can come while the page is still being built, so each bar is looked up anew:
        // without a rebar nothing is done, and the other two are passed over while they do not
        // exist.
        if (!rebar) return;
        Rect bar;
        GetWindowRect(rebar, &bar);
        MoveWindow(rebar, 0, 0, client.Width(), bar.Height(), true);
        // Read again after the move, because a new width can make the bands wrap differently and
        // so change the rebar's height.
        GetWindowRect(rebar, &bar);
        const int32_t top = bar.Height();
        int32_t bottom = client.bottom;
        if (const HWnd status = GetDlgItem(frame, kStatusBar)) {
            // The status bar places itself along the bottom edge when told of a size; only its
            // height is needed here.
            SendMessage(status, WM_SIZE, SIZE_RESTORED, MakeLParam(client.Width(), client.Height()));
            Rect r;
            GetWindowRect(status, &r);
            bottom -= r.Height();
        }
        if (const HWnd splitter = GetDlgItem(frame, kSplitter))
            MoveWindow(splitter, 0, top, client.Width(), std::max(0, bottom - top), true);
    }
};

}  // namespace

HWnd BuildComplexPage(void (*settle)()) {
    if (!RegisterControlClasses() || !RegisterCommonControlClasses() || !RegisterStatusBarClass() ||
        !RegisterToolTipClass())
        return HWnd{};
    // Registered only if the module is not known yet, so the page can be built again in the same
    // process.
    if (!FindResourceModule("uitest") && !RegisterResourceModule(UiTestResources(), nullptr))
        return HWnd{};
    HWnd frame = MakeFrame(u"Vexil Designer", Rect::FromSize(40, 40, kFrameWidth, kFrameHeight));
    if (!frame) return HWnd{};
    auto* host = new ComplexHost();
    // From here the window owns the host. On failure neither has taken charge of the other, so
    // both are disposed of.
    if (!host->SubclassWindow(frame)) {
        delete host;
        DestroyWindow(frame);
        return HWnd{};
    }
    host->menuBar_ = LoadMenu("uitest", 128);
    host->context_ = LoadMenu("uitest", 231);
    Rect client;
    GetClientRect(frame, &client);
    const HWnd rebar = CreateWindowEx(ChildParams(frame, REBARCLASSNAME, u"", kRebar,
                                                  Rect::FromSize(0, 0, client.Width(), 10),
                                                  WS_CLIPCHILDREN | RBS_VARHEIGHT | RBS_BANDBORDERS |
                                                      RBS_AUTOSIZE | CCS_NODIVIDER,
                                                  0));
    // After the host is in place, failing to create the rebar or the splitter returns the frame as
    // far as it is built, without calling settle.
    if (!rebar) return frame;
    // The command bar (band 60160) has a row of its own; the viewer toolbar starts the next.
    if (host->menuBar_) AddBand(rebar, MakeCommandBar(frame, host->menuBar_), 60160, 0, 0);
    const HWnd viewer = ViewerToolbar(frame);
    AddBand(rebar, viewer, 60161, RBBS_BREAK, 0);
    // Beside it, too little room for the insert toolbar: its band shows the chevron.
    AddBand(rebar, InsertToolbar(frame), 60164, 0, 0, kInsertLeast);
    AddBand(rebar, DesignToolbar(frame), 60162, RBBS_BREAK, 0);
    AddBand(rebar, FontToolbar(frame), 60163, 0, 0);

    const HWnd status = CreateWindowEx(ChildParams(frame, STATUSCLASSNAME, u"", kStatusBar,
                                                   Rect::FromSize(0, client.bottom - 20, client.Width(), 20),
                                                   SBARS_SIZEGRIP, 0));
    if (status) {
        // These are the right edges of the parts, not their widths, so the second is 180 pixels
        // wide. The -1 lets the last reach the end of the bar.
        const int32_t parts[] = {kFrameWidth - 300, kFrameWidth - 120, -1};
        SendMessage(status, SB_SETPARTS, 3, reinterpret_cast<LParam>(parts));
        SendMessage(status, SB_SETTEXTW, 0, reinterpret_cast<LParam>(kStatusText));
        SendMessage(status, SB_SETTEXTW, 1, reinterpret_cast<LParam>(u"第 3 页，共 10 页"));
        SendMessage(status, SB_SETTEXTW, 2, reinterpret_cast<LParam>(u"100%"));
    }

    auto* splitter = new PageSplitter();
    const HWnd split = splitter->Create(frame, Rect::FromSize(0, 80, client.Width(), 300), u"VX_SplitterWindow");
    if (!split) {
        delete splitter;
        return frame;
    }
    // Create was given no id, yet Layout and the context menu find the splitter by this one.
    SetWindowLong(split, GWLP_ID, static_cast<intptr_t>(kSplitter));
    splitter->SetInitialPosition(20, 300);
    const HWnd tree = CreateWindowEx(ChildParams(split, WC_TREEVIEW, u"", kTree, Rect::FromSize(0, 0, 100, 300),
                                                 TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                                     TVS_SHOWSELALWAYS | TVS_CHECKBOXES,
                                                 WS_EX_CLIENTEDGE));
    const HTreeItem orders = AddItem(tree, TVI_ROOT, u"订单", true);
    AddItem(tree, orders, u"订单号", true);
    AddItem(tree, orders, u"日期", false);
    const HTreeItem customer = AddItem(tree, orders, u"客户", true);
    AddItem(tree, customer, u"名称", true);
    AddItem(tree, customer, u"城市", false);
    const HTreeItem amounts = AddItem(tree, TVI_ROOT, u"金额", false);
    AddItem(tree, amounts, u"单价", false);
    AddItem(tree, amounts, u"数量", false);
    AddItem(tree, TVI_ROOT, u"备注", true);
    // Done after all children are in, because an item without children cannot be expanded.
    for (HTreeItem i : {orders, customer, amounts})
        SendMessage(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LParam>(i.value));
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, static_cast<LParam>(customer.value));
    const HWnd pane = MakePanel(split, u"", kPane, Rect::FromSize(0, 0, 100, 300), 0, WS_EX_CLIENTEDGE,
                                [](cairo_t* cr, int, int) {
                                    cairo_set_source_rgb(cr, 1, 1, 1);
                                    cairo_paint(cr);
                                });
    // The rectangles given to the tree and the pane were provisional; the splitter arranges them
    // from now on.
    splitter->SetPanes(tree, pane);
    ShowWindow(frame, SW_SHOW);
    // Lays everything out now that all the parts exist; an earlier size message would have found
    // some of them missing.
    SendMessage(frame, WM_SIZE, SIZE_RESTORED, MakeLParam(client.Width(), client.Height()));

    // The tracking tip, as the viewer shows a cell's value, in the pane.
    CreateParams tp;
    tp.className = TOOLTIPS_CLASS;
    tp.parent = frame;
    if (const HWnd tip = CreateWindowEx(tp)) {
        ToolInfo ti;
        ti.flags = TTF_TRACK | TTF_TRANSPARENT;
        ti.hwnd = frame;
        ti.id = kTrackTool;
        // The tip holds no text of its own. It asks the window named in the tool, the frame, which
        // answers from TipOf.
        ti.text = LPSTR_TEXTCALLBACKW;
        SendMessage(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LParam>(&ti));
        Point at{kTrackAt.x, kTrackAt.y};
        // The point is given in the pane's coordinates and the tip wants screen coordinates. This
        // has to follow the layout above, since the pane had not reached its place before. The
        // position is set ahead of the activation, so the tip comes up where it belongs.
        ClientToScreen(pane, &at);
        SendMessage(tip, TTM_TRACKPOSITION, 0, MakeLParam(at.x, at.y));
        SendMessage(tip, TTM_TRACKACTIVATE, 1, reinterpret_cast<LParam>(&ti));
    }
    SetFocus(tree);
    // The caller's function runs last, with the focus in the tree and the tip active.
    settle();
    return frame;
}

}  // namespace vexil::uidemo
