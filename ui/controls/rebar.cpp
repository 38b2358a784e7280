// The rebar ("ReBarWindow32"): bands in rows along the top of a frame, each a gripper, an
// optional title and a child window (a toolbar). A band with RBBS_BREAK starts a new row, also
// when it is hidden: the visible band after it then starts the row, so that hiding bands never
// moves the others into rows they did not have. Bands keep their order and rows; they are not
// dragged.
//
// In a row each band is as wide as it asks (its size, else its child's ideal or least width plus
// its header) and the last one takes what is left; when the row is too narrow, bands give width
// back from the right, never below their least size. A band with RBBS_USECHEVRON whose child is
// narrower than its ideal width shows a chevron at its right end; pressing it tells the parent
// RBN_CHEVRONPUSHED, and RebarHiddenButtons names the toolbar buttons that did not fit; a parent
// that shows no menu of its own (it answers 0) gets the rebar's: the hidden buttons below the
// chevron, each with its tip text (asked by TTN_GETDISPINFOW as its tip is), its image and its
// state, and the one chosen sends its command as a click on it would. The
// rebar is as high as its rows (unless CCS_NORESIZE) and tells its parent RBN_HEIGHTCHANGE (and
// RBN_AUTOSIZE with RBS_AUTOSIZE) when that changes; what its children tell it goes on to its
// parent.
#include <algorithm>
#include <string>
#include <vector>

#include "ui/controls/commoncontrols.h"
#include "ui/controls/commonimpl.h"
#include "ui/controls/controlimpl.h"
#include "ui/controls/menus.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"

namespace vexil::ui {

namespace controls {

namespace {

constexpr int32_t kGripperWidth = 9;  // the gripper and the gap after it
constexpr int32_t kChevronWidth = 13;
constexpr int32_t kRowPad = 2;       // above and below a band's child
constexpr int32_t kBandGap = 2;      // between the bands' borders

uint32_t RebarStyle(HWnd hwnd) {
    return static_cast<uint32_t>(GetWindowLong(hwnd, GWL_STYLE));
}

struct RebarBand {
    uint32_t style = 0;
    std::u16string text;
    HWnd child;
    int32_t cxMinChild = 0, cyMinChild = 0, cx = 0, cxIdeal = 0;
    uint32_t id = 0;
    // Laid out.
    Rect rc;       // the band, client coordinates; empty while hidden
    Rect chevron;  // empty without one
    int32_t row = -1;
    int32_t childWidth = 0;
};

class RebarState final : public ControlState {
public:
    LResult Handle(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) override {
        LResult common = 0;
        if (message != WM_SETTEXT && HandleCommonMessage(hwnd, message, wParam, lParam, &font_, &common)) {
            if (message == WM_SETFONT) Layout(hwnd);
            return common;
        }
        if (IsPassedToOwner(message)) {
            const HWnd parent = GetParent(hwnd);
            return parent ? SendMessage(parent, message, wParam, lParam) : 0;
        }
        switch (message) {
            case WM_PAINT:
                PaintControl(hwnd, [&](HDc hdc, const Rect& bounds) { Paint(hwnd, hdc, bounds); });
                return 0;
            case WM_SIZE:
                if (!laying_) Layout(hwnd);
                return 0;
            case WM_LBUTTONDOWN: {
                const Point p = PointFromParam(lParam);
                for (size_t i = 0; i < bands_.size(); ++i)
                    if (bands_[i].chevron.Contains(p)) {
                        PushChevron(hwnd, i);
                        break;
                    }
                return 0;
            }
            case RB_INSERTBANDW: {
                const auto* info = reinterpret_cast<const RebarBandInfo*>(lParam);
                const intptr_t at = static_cast<intptr_t>(wParam);
                if (!info || at > static_cast<intptr_t>(bands_.size())) return 0;
                RebarBand b;
                Apply(hwnd, &b, *info);
                bands_.insert(at < 0 ? bands_.end() : bands_.begin() + at, b);
                Layout(hwnd);
                return 1;
            }
            case RB_DELETEBAND: {
                if (wParam >= bands_.size()) return 0;
                const HWnd child = bands_[wParam].child;
                bands_.erase(bands_.begin() + static_cast<std::ptrdiff_t>(wParam));
                if (IsWindow(child)) ShowWindow(child, SW_HIDE);
                Layout(hwnd);
                return 1;
            }
            case RB_SETBANDINFOW: {
                const auto* info = reinterpret_cast<const RebarBandInfo*>(lParam);
                if (!info || wParam >= bands_.size()) return 0;
                Apply(hwnd, &bands_[wParam], *info);
                Layout(hwnd);
                return 1;
            }
            case RB_GETBANDINFOW: {
                auto* out = reinterpret_cast<RebarBandInfo*>(lParam);
                if (!out || wParam >= bands_.size()) return 0;
                const RebarBand& b = bands_[wParam];
                if (out->mask & RBBIM_STYLE) out->style = b.style;
                if (out->mask & RBBIM_CHILD) out->child = b.child;
                if (out->mask & RBBIM_CHILDSIZE) {
                    out->cxMinChild = b.cxMinChild;
                    out->cyMinChild = b.cyMinChild;
                }
                if (out->mask & RBBIM_SIZE) out->cx = b.rc.IsEmpty() ? b.cx : b.rc.Width();
                if (out->mask & RBBIM_ID) out->id = b.id;
                if (out->mask & RBBIM_IDEALSIZE) out->cxIdeal = b.cxIdeal;
                return 1;
            }
            case RB_GETBANDCOUNT:
                return static_cast<LResult>(bands_.size());
            case RB_GETROWCOUNT:
                return static_cast<LResult>(rows_.size());
            case RB_GETROWHEIGHT:
                if (wParam >= bands_.size() || bands_[wParam].row < 0) return 0;
                return rows_[static_cast<size_t>(bands_[wParam].row)].Height();
            case RB_IDTOINDEX:
                for (size_t i = 0; i < bands_.size(); ++i)
                    if (bands_[i].id == wParam) return static_cast<LResult>(i);
                return -1;
            case RB_GETRECT: {
                auto* out = reinterpret_cast<Rect*>(lParam);
                if (!out || wParam >= bands_.size() || bands_[wParam].rc.IsEmpty()) return 0;
                *out = bands_[wParam].rc;
                return 1;
            }
            case RB_GETBARHEIGHT:
                return BarHeight();
            case RB_SHOWBAND: {
                if (wParam >= bands_.size()) return 0;
                RebarBand& b = bands_[wParam];
                const bool hidden = !lParam;
                if (((b.style & RBBS_HIDDEN) != 0) == hidden) return 1;
                b.style = hidden ? (b.style | RBBS_HIDDEN) : (b.style & ~RBBS_HIDDEN);
                Layout(hwnd);
                return 1;
            }
            case RB_PUSHCHEVRON:
                if (wParam >= bands_.size() || bands_[wParam].chevron.IsEmpty()) return 0;
                PushChevron(hwnd, wParam);
                return 1;
            case kHiddenButtons:
                return HiddenButtons(wParam, reinterpret_cast<std::vector<int32_t>*>(lParam));
            default:
                break;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

    // RebarHiddenButtons's question (wParam the band, lParam the list to fill).
    static constexpr uint32_t kHiddenButtons = WM_USER + 0x300;

private:
    void Apply(HWnd hwnd, RebarBand* b, const RebarBandInfo& info) {
        if (info.mask & RBBIM_STYLE) b->style = info.style;
        if ((info.mask & RBBIM_TEXT) && info.text) b->text = info.text;
        if (info.mask & RBBIM_CHILD) {
            if (IsWindow(b->child) && b->child != info.child) ShowWindow(b->child, SW_HIDE);
            b->child = info.child;
            if (IsWindow(b->child) && GetParent(b->child) != hwnd) SetParent(b->child, hwnd);
        }
        if (info.mask & RBBIM_CHILDSIZE) {
            b->cxMinChild = std::max(0, info.cxMinChild);
            b->cyMinChild = std::max(0, info.cyMinChild);
        }
        if (info.mask & RBBIM_SIZE) b->cx = std::max(0, info.cx);
        if (info.mask & RBBIM_ID) b->id = info.id;
        if (info.mask & RBBIM_IDEALSIZE) b->cxIdeal = std::max(0, info.cxIdeal);
    }

    int32_t TitleWidth(HWnd hwnd, const std::u16string& text) const {
        return text.empty() ? 0 : TextWidth(hwnd, font_, text) + 6;
    }
    int32_t Header(HWnd hwnd, const RebarBand& b) const {
        return ((b.style & RBBS_NOGRIPPER) ? 2 : kGripperWidth) + TitleWidth(hwnd, b.text);
    }
    int32_t BarHeight() const { return rows_.empty() ? 0 : rows_.back().bottom; }

    void Layout(HWnd hwnd) {
        Rect client;
        GetClientRect(hwnd, &client);
        const int32_t width = client.Width();
        rows_.clear();
        // The rows: which bands, in order.
        std::vector<std::vector<size_t>> rows;
        bool breakPending = false;
        for (size_t i = 0; i < bands_.size(); ++i) {
            RebarBand& b = bands_[i];
            b.rc = b.chevron = Rect{};
            b.row = -1;
            if (b.style & RBBS_BREAK) breakPending = true;
            if (b.style & RBBS_HIDDEN) {
                if (IsWindow(b.child)) ShowWindow(b.child, SW_HIDE);
                continue;
            }
            if (rows.empty() || breakPending) rows.emplace_back();
            breakPending = false;
            rows.back().push_back(i);
        }
        int32_t y = 0;
        for (const std::vector<size_t>& row : rows) {
            int32_t height = 0;
            for (size_t i : row) height = std::max(height, bands_[i].cyMinChild);
            height += 2 * kRowPad;
            // Widths: as asked, the last taking the rest; too wide a row gives back from the right.
            std::vector<int32_t> want(row.size()), least(row.size());
            int32_t total = 0;
            for (size_t k = 0; k < row.size(); ++k) {
                const RebarBand& b = bands_[row[k]];
                const int32_t header = Header(hwnd, b);
                least[k] = header + b.cxMinChild + ((b.style & RBBS_USECHEVRON) ? kChevronWidth : 0);
                want[k] = std::max(least[k], b.cx > 0 ? b.cx : header + std::max(b.cxIdeal, b.cxMinChild));
                total += want[k] + (k ? kBandGap : 0);
            }
            for (size_t k = row.size(); k-- > 0 && total > width;) {
                const int32_t give = std::min(total - width, want[k] - least[k]);
                want[k] -= give;
                total -= give;
            }
            if (total < width) want.back() += width - total;
            int32_t x = 0;
            const int32_t rowIndex = static_cast<int32_t>(rows_.size());
            for (size_t k = 0; k < row.size(); ++k) {
                RebarBand& b = bands_[row[k]];
                b.row = rowIndex;
                b.rc = Rect::FromSize(x, y, want[k], height);
                const int32_t header = Header(hwnd, b);
                int32_t childWidth = std::max(0, want[k] - header);
                const int32_t ideal = b.cxIdeal > 0 ? b.cxIdeal : b.cxMinChild;
                if ((b.style & RBBS_USECHEVRON) && childWidth < ideal) {
                    childWidth = std::max(0, childWidth - kChevronWidth);
                    b.chevron = Rect{b.rc.right - kChevronWidth - 1, y + kRowPad, b.rc.right - 1,
                                     y + height - kRowPad};
                }
                b.childWidth = childWidth;
                if (IsWindow(b.child)) {
                    laying_ = true;
                    MoveWindow(b.child, x + header, y + kRowPad, childWidth, b.cyMinChild, true);
                    ShowWindow(b.child, SW_SHOWNA);
                    laying_ = false;
                }
                x += want[k] + kBandGap;
            }
            rows_.push_back(Rect{0, y, width, y + height});
            y += height;
        }
        InvalidateRect(hwnd, nullptr, true);
        const int32_t bar = BarHeight();
        if (!(RebarStyle(hwnd) & CCS_NORESIZE) && bar != client.Height()) {
            Rect placed;
            GetWindowRect(hwnd, &placed);
            Point at{placed.left, placed.top};
            if (const HWnd parent = GetParent(hwnd)) ScreenToClient(parent, &at);
            laying_ = true;
            MoveWindow(hwnd, at.x, at.y, placed.Width(), placed.Height() - client.Height() + bar, true);
            laying_ = false;
        }
        if (bar != lastHeight_) {
            lastHeight_ = bar;
            Notify(hwnd, RBN_HEIGHTCHANGE);
            if (IsWindow(hwnd) && (RebarStyle(hwnd) & RBS_AUTOSIZE)) Notify(hwnd, RBN_AUTOSIZE);
        }
    }

    LResult Notify(HWnd hwnd, uint32_t code) {
        NmHdr hdr{hwnd, GetDlgCtrlID(hwnd), code};
        return SendNotify(GetParent(hwnd), &hdr);
    }
    void PushChevron(HWnd hwnd, size_t i) {
        const HWnd parent = GetParent(hwnd);
        if (!parent) return;
        NmRebarChevron nm;
        nm.hdr = NmHdr{hwnd, GetDlgCtrlID(hwnd), RBN_CHEVRONPUSHED};
        nm.band = static_cast<uint32_t>(i);
        nm.id = bands_[i].id;
        nm.rc = bands_[i].chevron;
        pushed_ = static_cast<int>(i);
        InvalidateRect(hwnd, &nm.rc, true);
        const LResult own = SendNotify(parent, &nm.hdr);
        if (!IsWindow(hwnd)) return;
        if (!own && i < bands_.size()) ChevronMenu(hwnd, parent, i);
        if (!IsWindow(hwnd)) return;
        pushed_ = -1;
        if (i < bands_.size()) InvalidateRect(hwnd, &bands_[i].chevron, true);
    }

    // The menu of the band's hidden buttons, below its chevron.
    void ChevronMenu(HWnd hwnd, HWnd owner, size_t i) {
        std::vector<int32_t> hidden;
        HiddenButtons(i, &hidden);
        const HWnd toolbar = bands_[i].child;
        Point corner{bands_[i].chevron.left, bands_[i].chevron.bottom};
        ClientToScreen(hwnd, &corner);
        if (hidden.empty()) return;
        const HMenu menu = CreatePopupMenu();
        if (!menu) return;
        const HImageList images{static_cast<uint64_t>(SendMessage(toolbar, TB_GETIMAGELIST, 0, 0))};
        std::vector<HBitmap> pictures;
        for (const int32_t command : hidden) {
            char16_t text[80] = {};
            TbButtonInfo info;
            info.mask = TBIF_IMAGE | TBIF_STATE | TBIF_TEXT;
            info.text = text;
            info.room = 80;
            if (SendMessage(toolbar, TB_GETBUTTONINFOW, static_cast<WParam>(command), reinterpret_cast<LParam>(&info)) < 0)
                continue;
            // The tip's text names the button as its tip does; else its own text, else its number.
            NmTtDispInfo tip;
            tip.hdr = NmHdr{toolbar, static_cast<uintptr_t>(command), TTN_GETDISPINFOW};
            SendNotify(toolbar, &tip.hdr);
            tip.buffer[79] = 0;
            std::u16string label = tip.text ? std::u16string(tip.text) : std::u16string(tip.buffer);
            if (label.empty()) label = text;
            if (label.empty()) {
                const std::string n = std::to_string(command);
                label.assign(n.begin(), n.end());
            }
            MenuItemInfo item;
            item.mask = MIIM_ID | MIIM_STRING | MIIM_STATE;
            item.id = static_cast<uint32_t>(command);
            item.text = label;
            const bool usable = (info.state & TBSTATE_ENABLED) && !(info.state & TBSTATE_INDETERMINATE);
            item.state = (usable ? 0 : MFS_GRAYED) | ((info.state & TBSTATE_CHECKED) ? MFS_CHECKED : 0);
            if (const HBitmap picture = ButtonPicture(images, info.image, usable)) {
                item.mask |= MIIM_BITMAP;
                item.bitmap = picture;
                pictures.push_back(picture);
            }
            InsertMenuItem(menu, 0xFFFF, true, item);
        }
        const uint32_t chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
                                               corner.x, corner.y, owner);
        DestroyMenu(menu);
        for (const HBitmap picture : pictures) DeleteObject(picture);
        // The toolbar sends it on to its owner, as it does its buttons' clicks.
        if (chosen && IsWindow(toolbar))
            SendMessage(toolbar, WM_COMMAND, MakeWParam(static_cast<int32_t>(chosen), BN_CLICKED),
                        static_cast<LParam>(toolbar.value));
    }
    // A button's image on the menu's face (16 x 16), grey when the button is not usable; null
    // without one.
    static HBitmap ButtonPicture(HImageList images, int32_t index, bool usable) {
        if (!images || index < 0 || index >= ImageListGetImageCount(images)) return HBitmap{};
        Size size;
        if (!ImageListGetIconSize(images, &size)) return HBitmap{};
        const HDc dc = CreateCompatibleDC(HDc{});
        const HBitmap picture = CreateBitmap(16, 16, 1, 32, nullptr);
        if (!dc || !picture) {
            if (dc) DeleteDC(dc);
            if (picture) DeleteObject(picture);
            return HBitmap{};
        }
        const HBitmap old = SelectObject(dc, picture);
        FillRect(dc, Rect{0, 0, 16, 16}, GetSysColorBrush(COLOR_MENU));
        const int32_t x = (16 - size.cx) / 2, y = (16 - size.cy) / 2;
        if (usable)
            ImageListDraw(images, index, dc, x, y, ILD_TRANSPARENT);
        else
            ImageListDrawDisabled(images, index, dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
        return picture;
    }

    LResult HiddenButtons(size_t i, std::vector<int32_t>* out) const {
        if (!out || i >= bands_.size()) return 0;
        const RebarBand& b = bands_[i];
        if (!IsWindow(b.child) || GetClassName(b.child) != TOOLBARCLASSNAME) return 0;
        const LResult count = SendMessage(b.child, TB_BUTTONCOUNT, 0, 0);
        for (LResult k = 0; k < count; ++k) {
            TbButton button;
            Rect r;
            if (!SendMessage(b.child, TB_GETBUTTON, static_cast<WParam>(k), reinterpret_cast<LParam>(&button)) ||
                (button.style & TBSTYLE_SEP) ||
                !SendMessage(b.child, TB_GETITEMRECT, static_cast<WParam>(k), reinterpret_cast<LParam>(&r)))
                continue;
            if (b.rc.IsEmpty() || r.right > b.childWidth) out->push_back(button.command);
        }
        return 1;
    }

    void Paint(HWnd hwnd, HDc hdc, const Rect& bounds) {
        FillRect(hdc, bounds, GetSysColorBrush(COLOR_BTNFACE));
        const bool borders = (RebarStyle(hwnd) & RBS_BANDBORDERS) != 0;
        SelectObject(hdc, ControlFont(font_));
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
        for (size_t i = 0; i < bands_.size(); ++i) {
            const RebarBand& b = bands_[i];
            if (b.rc.IsEmpty()) continue;
            if (borders) {
                Rect edge{b.rc.left, b.rc.top, b.rc.right + kBandGap, b.rc.bottom};
                DrawEdge(hdc, &edge, EDGE_ETCHED, BF_BOTTOM | (b.rc.left > 0 ? BF_LEFT : 0));
            }
            int32_t x = b.rc.left + 2;
            if (!(b.style & RBBS_NOGRIPPER)) {
                // Two raised lines, the gripper.
                Rect grip{x + 1, b.rc.top + 3, x + 4, b.rc.bottom - 3};
                DrawEdge(hdc, &grip, BDR_RAISEDINNER, BF_RECT);
                x += kGripperWidth - 2;
            }
            if (!b.text.empty()) {
                Rect t{x, b.rc.top, x + TitleWidth(hwnd, b.text), b.rc.bottom};
                DrawText(hdc, b.text, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            }
            if (!b.chevron.IsEmpty()) {
                Rect c = b.chevron;
                if (pushed_ == static_cast<int>(i)) DrawEdge(hdc, &c, BDR_SUNKENOUTER, BF_RECT);
                // Two small arrows pointing right.
                const HBrush ink = GetSysColorBrush(COLOR_BTNTEXT);
                const int32_t cy = (c.top + c.bottom) / 2 - 1;
                for (int32_t arrow = 0; arrow < 2; ++arrow) {
                    const int32_t ax = c.left + 3 + arrow * 4;
                    for (int32_t k = 0; k < 3; ++k)
                        FillRect(hdc, Rect{ax + k, cy - 2 + k, ax + k + 1, cy + 3 - k}, ink);
                }
            }
        }
    }

    HFont font_;
    std::vector<RebarBand> bands_;
    std::vector<Rect> rows_;
    int32_t lastHeight_ = -1;
    bool laying_ = false;
    int pushed_ = -1;
};

}  // namespace

bool RegisterRebarClass() {
    return RegisterControlClass(REBARCLASSNAME, Procedure{&ControlProc<RebarState>, nullptr}, 0);
}

}  // namespace controls

std::vector<int32_t> RebarHiddenButtons(HWnd rebar, uint32_t band) {
    std::vector<int32_t> out;
    if (GetClassName(rebar) == REBARCLASSNAME)
        SendMessage(rebar, controls::RebarState::kHiddenButtons, band, reinterpret_cast<LParam>(&out));
    return out;
}

}  // namespace vexil::ui
