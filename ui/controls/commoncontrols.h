// The common controls of the desktop frames: the toolbar ("ToolbarWindow32"), the tree view
// ("SysTreeView32") and the rebar ("ReBarWindow32"), with the numbers the desktop code is written
// against, and the notification header every WM_NOTIFY carries.
//
// Structures are this window system's own layouts: a caller fills what the messages point to as
// declared here. A toolbar takes its buttons once it knows their structure's version: 20, the mark
// of the layout below (TB_BUTTONSTRUCTSIZE); any other mark is refused, and so are the buttons
// sent after it.
//
// Like the standard controls, these keep their state with their window and on their window's
// thread; wrong parameters get 0 (false), -1 where an index is asked, and change nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls/tooltip.h"
#include "ui/core/messages.h"
#include "ui/gdi/imagelist.h"

namespace vexil::ui {

// Registers "ToolbarWindow32", "SysTreeView32" and "ReBarWindow32" once per process; true when
// all of them are there.
bool RegisterCommonControlClasses();

constexpr const char16_t* TOOLBARCLASSNAME = u"ToolbarWindow32";
constexpr const char16_t* WC_TREEVIEW = u"SysTreeView32";
constexpr const char16_t* REBARCLASSNAME = u"ReBarWindow32";

// NmHdr, the head of what WM_NOTIFY points to, and the tips' TTN_GETDISPINFOW come with the
// tooltip control.
constexpr uint32_t NM_CLICK = static_cast<uint32_t>(-2);
constexpr uint32_t NM_DBLCLK = static_cast<uint32_t>(-3);
constexpr uint32_t NM_RCLICK = static_cast<uint32_t>(-5);
constexpr uint32_t NM_SETFOCUS = static_cast<uint32_t>(-7);
constexpr uint32_t NM_KILLFOCUS = static_cast<uint32_t>(-8);

// How the tips of toolbar buttons reach the screen (the asker copies the text before it returns:
// nothing of it is kept between requests): the tooltip control installs a shower that
// shows `text` beside `tool` (screen coordinates) for `owner`, and hides the tip when `text` is
// empty. Without one the texts are asked for and nothing is shown.
using ToolTipShower = void (*)(HWnd owner, HWnd tooltip, const Rect& tool, std::u16string_view text);
void SetToolTipShower(ToolTipShower shower);
// A resting mouse shows a button's tip after the tooltip's initial delay, for its auto-pop time.
constexpr uint32_t kToolTipShowMs = kToolTipAutoPopMs;

// Common control styles.
constexpr uint32_t CCS_TOP = 0x0001;
constexpr uint32_t CCS_NORESIZE = 0x0004;
constexpr uint32_t CCS_NOPARENTALIGN = 0x0008;
constexpr uint32_t CCS_NODIVIDER = 0x0040;

// ---- Toolbar
constexpr uint32_t TBSTYLE_BUTTON = 0x00;
constexpr uint32_t TBSTYLE_SEP = 0x01;
constexpr uint32_t TBSTYLE_CHECK = 0x02;
constexpr uint32_t TBSTYLE_GROUP = 0x04;
constexpr uint32_t TBSTYLE_CHECKGROUP = TBSTYLE_GROUP | TBSTYLE_CHECK;
constexpr uint32_t TBSTYLE_DROPDOWN = 0x08;
constexpr uint32_t TBSTYLE_TOOLTIPS = 0x0100;
constexpr uint32_t TBSTYLE_WRAPABLE = 0x0200;
constexpr uint32_t TBSTYLE_FLAT = 0x0800;
constexpr uint32_t TBSTYLE_LIST = 0x1000;
constexpr uint8_t TBSTATE_CHECKED = 0x01;
constexpr uint8_t TBSTATE_PRESSED = 0x02;
constexpr uint8_t TBSTATE_ENABLED = 0x04;
constexpr uint8_t TBSTATE_HIDDEN = 0x08;
// Shown grey like a disabled button, and not pressed by the mouse either.
constexpr uint8_t TBSTATE_INDETERMINATE = 0x10;
constexpr int32_t I_IMAGENONE = -2;
// The version mark of TbButton (TB_BUTTONSTRUCTSIZE's wParam).
constexpr uint32_t kTbButtonVersion = 20;

struct TbButton {
    int32_t image = I_IMAGENONE;  // index in the image list; I_IMAGENONE: none
    int32_t command = 0;          // WM_COMMAND's id; a separator's id places what it holds
    uint8_t state = TBSTATE_ENABLED;
    uint8_t style = TBSTYLE_BUTTON;
    uintptr_t data = 0;
    const char16_t* text = nullptr;  // shown beside (TBSTYLE_LIST) or below the image; copied
};
// TB_GETBUTTONINFOW / TB_SETBUTTONINFOW (lParam; wParam: the command id, or the index with
// TBIF_BYINDEX): what `mask` names is read or set. `size` is the button's width (a separator's,
// which it widens to hold a control).
constexpr uint32_t TBIF_IMAGE = 0x01;
constexpr uint32_t TBIF_TEXT = 0x02;
constexpr uint32_t TBIF_STATE = 0x04;
constexpr uint32_t TBIF_STYLE = 0x08;
constexpr uint32_t TBIF_LPARAM = 0x10;
constexpr uint32_t TBIF_COMMAND = 0x20;
constexpr uint32_t TBIF_SIZE = 0x40;
constexpr uint32_t TBIF_BYINDEX = 0x80000000;
struct TbButtonInfo {
    uint32_t mask = 0;
    int32_t command = 0;
    int32_t image = 0;
    uint8_t state = 0;
    uint8_t style = 0;
    uint16_t size = 0;
    uintptr_t data = 0;
    char16_t* text = nullptr;  // TB_SETBUTTONINFOW: NUL-terminated; TB_GETBUTTONINFOW: `room` units
    int32_t room = 0;
};
constexpr uint32_t TB_ENABLEBUTTON = WM_USER + 1;   // wParam command, lParam enable
constexpr uint32_t TB_CHECKBUTTON = WM_USER + 2;    // wParam command, lParam check
constexpr uint32_t TB_PRESSBUTTON = WM_USER + 3;    // wParam command, lParam press
constexpr uint32_t TB_HIDEBUTTON = WM_USER + 4;     // wParam command, lParam hide
constexpr uint32_t TB_INDETERMINATE = WM_USER + 5;  // wParam command, lParam indeterminate
constexpr uint32_t TB_ISBUTTONENABLED = WM_USER + 9;
constexpr uint32_t TB_ISBUTTONCHECKED = WM_USER + 10;
constexpr uint32_t TB_ISBUTTONPRESSED = WM_USER + 11;
constexpr uint32_t TB_ISBUTTONHIDDEN = WM_USER + 12;
constexpr uint32_t TB_ISBUTTONINDETERMINATE = WM_USER + 13;
constexpr uint32_t TB_SETSTATE = WM_USER + 17;  // wParam command, lParam the TBSTATE_ bits
constexpr uint32_t TB_GETSTATE = WM_USER + 18;  // -1 for no such button
// wParam the count of images; lParam an HBitmap's value holding them left to right (light grey
// RGB(192, 192, 192) is transparent). Returns the first one's index, -1 on failure.
constexpr uint32_t TB_ADDBITMAP = WM_USER + 19;
constexpr uint32_t TB_DELETEBUTTON = WM_USER + 22;     // wParam index
constexpr uint32_t TB_GETBUTTON = WM_USER + 23;        // wParam index, lParam TbButton*
constexpr uint32_t TB_BUTTONCOUNT = WM_USER + 24;
constexpr uint32_t TB_COMMANDTOINDEX = WM_USER + 25;   // -1 for none
constexpr uint32_t TB_GETITEMRECT = WM_USER + 29;      // wParam index, lParam Rect* (client)
constexpr uint32_t TB_BUTTONSTRUCTSIZE = WM_USER + 30; // wParam kTbButtonVersion
constexpr uint32_t TB_SETBUTTONSIZE = WM_USER + 31;    // lParam cx low, cy high
constexpr uint32_t TB_SETBITMAPSIZE = WM_USER + 32;    // lParam cx low, cy high (1..256)
constexpr uint32_t TB_AUTOSIZE = WM_USER + 33;
constexpr uint32_t TB_GETTOOLTIPS = WM_USER + 35;
constexpr uint32_t TB_SETTOOLTIPS = WM_USER + 36;      // wParam the tooltip window
constexpr uint32_t TB_SETPARENT = WM_USER + 37;        // wParam the window notified; returns the old
constexpr uint32_t TB_SETIMAGELIST = WM_USER + 48;     // lParam an HImageList's value; returns the old
constexpr uint32_t TB_GETIMAGELIST = WM_USER + 49;
constexpr uint32_t TB_GETRECT = WM_USER + 51;          // wParam command, lParam Rect*
constexpr uint32_t TB_SETDISABLEDIMAGELIST = WM_USER + 54;
constexpr uint32_t TB_GETBUTTONSIZE = WM_USER + 58;    // cx low, cy high
constexpr uint32_t TB_GETBUTTONINFOW = WM_USER + 63;
constexpr uint32_t TB_SETBUTTONINFOW = WM_USER + 64;
constexpr uint32_t TB_INSERTBUTTONW = WM_USER + 67;    // wParam index, lParam const TbButton*
constexpr uint32_t TB_ADDBUTTONSW = WM_USER + 68;      // wParam count, lParam const TbButton*
constexpr uint32_t TB_HITTEST = WM_USER + 69;          // lParam Point* (client): index, or -1
constexpr uint32_t TB_GETMAXSIZE = WM_USER + 83;       // lParam Size*: all visible items in a row
// TBN_DROPDOWN (WM_NOTIFY) when a TBSTYLE_DROPDOWN button is pressed: the button's command and
// its rectangle in the toolbar's client coordinates.
constexpr uint32_t TBN_DROPDOWN = static_cast<uint32_t>(-710);
struct NmToolbar {
    NmHdr hdr;
    int32_t command = 0;
    Rect rcButton;
};

// A toolbar's entry as a resource names it: a command (0: a separator; a separator's id with
// `placeholder`) and the bitmap resource of its image in `module` (0: no image).
struct ToolbarEntry {
    int32_t command = 0;
    int32_t bitmap = 0;
    uint8_t style = TBSTYLE_BUTTON;
    bool placeholder = false;
};
// Adds the entries to a toolbar (of 16 x 16 or the toolbar's bitmap size) in order. The entries
// come from outside: a leading separator and a separator after a separator are dropped (a
// trailing one stays); a command that is not 1..65535 or is already on the toolbar is skipped
// with a log record; a bitmap the module does not have (or that will not load) leaves its button
// without an image, with a log record. Returns the count of entries added.
int AddToolbarEntries(HWnd toolbar, std::string_view module, const std::vector<ToolbarEntry>& entries);

// ---- Tree view
struct HTreeItem {
    uint64_t value = 0;
    constexpr explicit operator bool() const { return value != 0; }
    friend constexpr bool operator==(HTreeItem, HTreeItem) = default;
};
constexpr HTreeItem TVI_ROOT{0xFFFFFFFFFFFF0000ull};
constexpr HTreeItem TVI_FIRST{0xFFFFFFFFFFFF0001ull};
constexpr HTreeItem TVI_LAST{0xFFFFFFFFFFFF0002ull};
constexpr HTreeItem TVI_SORT{0xFFFFFFFFFFFF0003ull};

constexpr uint32_t TVS_HASBUTTONS = 0x0001;
constexpr uint32_t TVS_HASLINES = 0x0002;
constexpr uint32_t TVS_LINESATROOT = 0x0004;
constexpr uint32_t TVS_EDITLABELS = 0x0008;
constexpr uint32_t TVS_DISABLEDRAGDROP = 0x0010;
constexpr uint32_t TVS_SHOWSELALWAYS = 0x0020;
constexpr uint32_t TVS_CHECKBOXES = 0x0100;  // may be added after creation (SetWindowLong)
constexpr uint32_t TVS_TRACKSELECT = 0x0200;
constexpr uint32_t TVS_INFOTIP = 0x0800;
constexpr uint32_t TVS_FULLROWSELECT = 0x1000;

constexpr uint32_t TVIF_TEXT = 0x0001;
constexpr uint32_t TVIF_IMAGE = 0x0002;
constexpr uint32_t TVIF_PARAM = 0x0004;
constexpr uint32_t TVIF_STATE = 0x0008;
constexpr uint32_t TVIF_HANDLE = 0x0010;
constexpr uint32_t TVIF_SELECTEDIMAGE = 0x0020;
constexpr uint32_t TVIF_CHILDREN = 0x0040;
constexpr uint32_t TVIS_SELECTED = 0x0002;
constexpr uint32_t TVIS_DROPHILITED = 0x0008;
constexpr uint32_t TVIS_BOLD = 0x0010;
constexpr uint32_t TVIS_EXPANDED = 0x0020;
constexpr uint32_t TVIS_STATEIMAGEMASK = 0xF000;
// The state image (a check box: 1 unchecked, 2 checked) in TVIS_STATEIMAGEMASK.
constexpr uint32_t IndexToStateImageMask(uint32_t i) {
    return i << 12;
}
constexpr uint32_t StateImageMaskToIndex(uint32_t state) {
    return (state & TVIS_STATEIMAGEMASK) >> 12;
}

struct TvItem {
    uint32_t mask = 0;
    HTreeItem item;
    uint32_t state = 0;
    uint32_t stateMask = 0;
    // TVM_INSERTITEMW / TVM_SETITEMW: NUL-terminated, copied; TVM_GETITEMW: `room` units.
    char16_t* text = nullptr;
    int32_t room = 0;
    int32_t image = 0;
    int32_t selectedImage = 0;
    int32_t children = 0;  // 1: shows a button before its children are inserted
    LParam lParam = 0;
};
struct TvInsertStruct {
    HTreeItem parent = TVI_ROOT;
    HTreeItem insertAfter = TVI_LAST;
    TvItem item;
};

constexpr uint32_t TV_FIRST = 0x1100;
constexpr uint32_t TVM_DELETEITEM = TV_FIRST + 1;   // lParam the item (TVI_ROOT: all)
constexpr uint32_t TVM_EXPAND = TV_FIRST + 2;       // wParam TVE_, lParam the item
constexpr uint32_t TVM_GETITEMRECT = TV_FIRST + 4;  // wParam text only; lParam Rect* whose first
                                                    // 8 bytes hold the item on entry
constexpr uint32_t TVM_GETCOUNT = TV_FIRST + 5;
constexpr uint32_t TVM_GETINDENT = TV_FIRST + 6;
constexpr uint32_t TVM_SETINDENT = TV_FIRST + 7;
constexpr uint32_t TVM_GETIMAGELIST = TV_FIRST + 8;  // wParam TVSIL_
constexpr uint32_t TVM_SETIMAGELIST = TV_FIRST + 9;  // wParam TVSIL_, lParam HImageList's value
constexpr uint32_t TVM_GETNEXTITEM = TV_FIRST + 10;  // wParam TVGN_, lParam the item
constexpr uint32_t TVM_SELECTITEM = TV_FIRST + 11;   // wParam TVGN_CARET, lParam the item (0: none)
constexpr uint32_t TVM_GETVISIBLECOUNT = TV_FIRST + 16;
// lParam the item: a new image list (the caller destroys it) of one image, the item's image and
// label as the row shows them, for ImageListBeginDrag; null for no item.
constexpr uint32_t TVM_CREATEDRAGIMAGE = TV_FIRST + 18;
constexpr uint32_t TVM_HITTEST = TV_FIRST + 17;      // lParam TvHitTestInfo*
constexpr uint32_t TVM_ENSUREVISIBLE = TV_FIRST + 20;
constexpr uint32_t TVM_SETITEMHEIGHT = TV_FIRST + 27;
constexpr uint32_t TVM_GETITEMHEIGHT = TV_FIRST + 28;
constexpr uint32_t TVM_GETITEMSTATE = TV_FIRST + 39;  // wParam the item, lParam the mask
constexpr uint32_t TVM_INSERTITEMW = TV_FIRST + 50;   // lParam const TvInsertStruct*
constexpr uint32_t TVM_GETITEMW = TV_FIRST + 62;      // lParam TvItem*
constexpr uint32_t TVM_SETITEMW = TV_FIRST + 63;      // lParam const TvItem*
constexpr uint32_t TVE_COLLAPSE = 0x0001;
constexpr uint32_t TVE_EXPAND = 0x0002;
constexpr uint32_t TVE_TOGGLE = 0x0003;
constexpr uint32_t TVSIL_NORMAL = 0;
constexpr uint32_t TVSIL_STATE = 2;
constexpr uint32_t TVGN_ROOT = 0x0000;
constexpr uint32_t TVGN_NEXT = 0x0001;
constexpr uint32_t TVGN_PREVIOUS = 0x0002;
constexpr uint32_t TVGN_PARENT = 0x0003;
constexpr uint32_t TVGN_CHILD = 0x0004;
constexpr uint32_t TVGN_FIRSTVISIBLE = 0x0005;
constexpr uint32_t TVGN_NEXTVISIBLE = 0x0006;
constexpr uint32_t TVGN_PREVIOUSVISIBLE = 0x0007;
constexpr uint32_t TVGN_DROPHILITE = 0x0008;
constexpr uint32_t TVGN_CARET = 0x0009;

constexpr uint32_t TVHT_NOWHERE = 0x0001;
constexpr uint32_t TVHT_ONITEMICON = 0x0002;
constexpr uint32_t TVHT_ONITEMLABEL = 0x0004;
constexpr uint32_t TVHT_ONITEMINDENT = 0x0008;
constexpr uint32_t TVHT_ONITEMBUTTON = 0x0010;
constexpr uint32_t TVHT_ONITEMRIGHT = 0x0020;
constexpr uint32_t TVHT_ONITEMSTATEICON = 0x0040;
constexpr uint32_t TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
struct TvHitTestInfo {
    Point pt;  // client coordinates
    uint32_t flags = 0;
    HTreeItem item;
};

// Notifications (WM_NOTIFY to the parent).
constexpr uint32_t TVN_SELCHANGINGW = static_cast<uint32_t>(-450);  // answer true to refuse
constexpr uint32_t TVN_SELCHANGEDW = static_cast<uint32_t>(-451);
constexpr uint32_t TVN_ITEMEXPANDINGW = static_cast<uint32_t>(-454);  // answer true to refuse
constexpr uint32_t TVN_ITEMEXPANDEDW = static_cast<uint32_t>(-455);
constexpr uint32_t TVN_BEGINDRAGW = static_cast<uint32_t>(-456);
constexpr uint32_t TVN_DELETEITEMW = static_cast<uint32_t>(-458);
constexpr uint32_t TVN_KEYDOWN = static_cast<uint32_t>(-412);
// Why the selection changed (NmTreeView::action).
constexpr uint32_t TVC_UNKNOWN = 0;
constexpr uint32_t TVC_BYMOUSE = 1;
constexpr uint32_t TVC_BYKEYBOARD = 2;
struct NmTreeView {
    NmHdr hdr;
    uint32_t action = 0;  // TVC_ for selection, TVE_ for expansion
    TvItem itemOld;       // item, state, lParam
    TvItem itemNew;
    Point ptDrag;  // TVN_BEGINDRAGW: client coordinates
};
struct NmTvKeyDown {
    NmHdr hdr;
    uint16_t vkey = 0;
    uint32_t flags = 0;
};

// ---- Rebar
// Bands in rows: each band is a child window (a toolbar) beside its gripper; a band with
// RBBS_BREAK starts a new row. Bands keep their order and rows (they are not dragged); a band
// that does not fit its row shows a chevron, and pressing it tells the parent RBN_CHEVRONPUSHED.
constexpr uint32_t RBS_VARHEIGHT = 0x0200;
constexpr uint32_t RBS_BANDBORDERS = 0x0400;
constexpr uint32_t RBS_AUTOSIZE = 0x2000;
constexpr uint32_t RBBS_BREAK = 0x0001;
constexpr uint32_t RBBS_FIXEDSIZE = 0x0002;
constexpr uint32_t RBBS_CHILDEDGE = 0x0004;
constexpr uint32_t RBBS_HIDDEN = 0x0008;
constexpr uint32_t RBBS_GRIPPERALWAYS = 0x0080;
constexpr uint32_t RBBS_NOGRIPPER = 0x0100;
constexpr uint32_t RBBS_USECHEVRON = 0x0200;
constexpr uint32_t RBBIM_STYLE = 0x0001;
constexpr uint32_t RBBIM_TEXT = 0x0004;
constexpr uint32_t RBBIM_CHILD = 0x0010;
constexpr uint32_t RBBIM_CHILDSIZE = 0x0020;
constexpr uint32_t RBBIM_SIZE = 0x0040;
constexpr uint32_t RBBIM_ID = 0x0100;
constexpr uint32_t RBBIM_IDEALSIZE = 0x0200;
struct RebarBandInfo {
    uint32_t mask = 0;
    uint32_t style = 0;
    const char16_t* text = nullptr;
    HWnd child;
    int32_t cxMinChild = 0;
    int32_t cyMinChild = 0;
    int32_t cx = 0;       // the band's width; 0: as wide as its child wants
    uint32_t id = 0;
    int32_t cxIdeal = 0;  // the child's full width (a toolbar's TB_GETMAXSIZE)
};
constexpr uint32_t RB_INSERTBANDW = WM_USER + 10;  // wParam index (-1: last), lParam RebarBandInfo*
constexpr uint32_t RB_DELETEBAND = WM_USER + 2;    // wParam index
constexpr uint32_t RB_GETBANDCOUNT = WM_USER + 12;
constexpr uint32_t RB_GETROWCOUNT = WM_USER + 13;
constexpr uint32_t RB_GETROWHEIGHT = WM_USER + 14;  // wParam index
constexpr uint32_t RB_IDTOINDEX = WM_USER + 16;     // wParam id: the index, -1 for none
constexpr uint32_t RB_SETBANDINFOW = WM_USER + 11;  // wParam index, lParam RebarBandInfo*
constexpr uint32_t RB_GETBANDINFOW = WM_USER + 28;  // wParam index, lParam RebarBandInfo*
constexpr uint32_t RB_GETRECT = WM_USER + 9;        // wParam index, lParam Rect* (client)
constexpr uint32_t RB_GETBARHEIGHT = WM_USER + 27;
constexpr uint32_t RB_SHOWBAND = WM_USER + 35;      // wParam index, lParam show
constexpr uint32_t RB_PUSHCHEVRON = WM_USER + 43;   // wParam index
// Notifications.
constexpr uint32_t RBN_HEIGHTCHANGE = static_cast<uint32_t>(-831);
constexpr uint32_t RBN_AUTOSIZE = static_cast<uint32_t>(-834);
constexpr uint32_t RBN_CHEVRONPUSHED = static_cast<uint32_t>(-841);
struct NmRebarChevron {
    NmHdr hdr;
    uint32_t band = 0;  // index
    uint32_t id = 0;
    Rect rc;            // the chevron, client coordinates
};
// The commands of a band's toolbar buttons that do not fit in the band as it is laid out now, in
// order (what the chevron lists); empty for a band of another child or no such band.
std::vector<int32_t> RebarHiddenButtons(HWnd rebar, uint32_t band);

}  // namespace vexil::ui
