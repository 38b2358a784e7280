// The tree view ("SysTreeView32"): items under items, each with a text, an image, a state image
// (the check box of TVS_CHECKBOXES: 1 unchecked, 2 checked) and the caller's lParam; expanded
// items show their children indented below them, with buttons and lines as the styles ask.
//
// The rows shown are kept as one list of the expanded part of the tree, made again only when
// something changes it, so that inserting many items costs each little, and painting and
// scrolling look only at the rows in the window. The owner learns of selections (TVN_SELCHANGED
// telling mouse, keyboard and program apart), expansion, keys (TVN_KEYDOWN), drags
// (TVN_BEGINDRAG) and clicks (NM_CLICK, sent before a click on a check box toggles it) by
// WM_NOTIFY. Items the owner marks TVIS_SELECTED paint selected, as many as it marks.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ui/controls/commoncontrols.h"
#include "ui/controls/commonimpl.h"
#include "ui/controls/controlimpl.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/gdi/frames.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"

namespace vexil::ui::controls {

namespace {

// Keeps a tree of items, shows its expanded part as rows, and handles scrolling, selection,
// dragging and check boxes. Items live in one vector and link to each other by index; callers get
// handles, which Find turns back into indices. A change to the tree marks the row list dirty
// through Changed, and Rows rebuilds it when a reader next needs it, so code that uses `rows_`
// calls Rows or RowOf first. PartsOf gives the horizontal layout that painting, hit testing and
// item rectangles share. The parent window is notified in the middle of many operations and may
// delete items or the window itself, so handles and the window are checked again afterwards.
constexpr int32_t kDefaultIndent = 19;
constexpr int32_t kStateWidth = 16;  // the check box's cell
constexpr int32_t kImageGap = 3;
constexpr int32_t kAcrossStep = 8;  // a line's scroll across
// Stands for no item in links and state, for the root as a parent, and for a hidden item in the
// row map.
constexpr uint32_t kNoItem = 0xFFFFFFFFu;

uint32_t TreeStyle(HWnd hwnd) {
    return static_cast<uint32_t>(GetWindowLong(hwnd, GWL_STYLE));
}

// One slot of the item vector. A slot is reused after its item is deleted, and `generation` then
// tells the new item's handle from the old one's. The links are indices rather than pointers
// because the vector moves its contents when it grows.
struct TreeItem {
    uint32_t generation = 0;
    bool used = false;
    uint32_t parent = kNoItem, first = kNoItem, last = kNoItem, next = kNoItem, prev = kNoItem;
    std::u16string text;
    int32_t image = 0, selectedImage = 0;
    uint32_t state = 0;
    int32_t children = 0;  // TVIF_CHILDREN's promise of children not yet inserted
    LParam lParam = 0;
};

class TreeState final : public ControlState {
public:
    LResult Handle(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) override {
        LResult common = 0;
        // The shared handler gets the first look at a message. A new font changes the text height,
        // so the rows are measured again after WM_SETFONT.
        if (message != WM_SETTEXT && HandleCommonMessage(hwnd, message, wParam, lParam, &font_, &common)) {
            if (message == WM_SETFONT) MeasureRow(hwnd);
            return common;
        }
        switch (message) {
            case WM_NCCREATE: {
                hwnd_ = hwnd;
                const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
                // Remembered apart from the window style, so that WM_STYLECHANGED can tell whether
                // the check boxes have just been switched on.
                checkboxes_ = cs && (cs->style & TVS_CHECKBOXES);
                // The tree keeps its own bars.
                SetWindowLong(hwnd, GWL_STYLE,
                              static_cast<intptr_t>(TreeStyle(hwnd) | WS_VSCROLL | WS_HSCROLL));
                return DefWindowProc(hwnd, message, wParam, lParam);
            }
            case WM_CREATE:
                MeasureRow(hwnd);
                return 0;
            case WM_DESTROY:
                // The owner is told of each item even while the window goes, so that it can free
                // what it keeps behind lParam.
                DeleteChildren(hwnd, kNoItem, true);
                return 0;
            case WM_PAINT:
                PaintControl(hwnd, [&](HDc hdc, const Rect& bounds) { Paint(hwnd, hdc, bounds); });
                return 0;
            case WM_SIZE:
                Refresh(hwnd);
                return 0;
            case WM_STYLECHANGED:
                // Items made before the style was set have no state image, so they get the
                // unchecked one here; Insert does it for later ones.
                if ((TreeStyle(hwnd) & TVS_CHECKBOXES) && !checkboxes_) GiveCheckBoxes();
                checkboxes_ = (TreeStyle(hwnd) & TVS_CHECKBOXES) != 0;
                InvalidateRect(hwnd, nullptr, true);
                return 0;
            case WM_SETFOCUS:
            case WM_KILLFOCUS:
                InvalidateRect(hwnd, nullptr, true);
                Notify(hwnd, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
                return 0;
            case WM_GETDLGCODE:
                // Keeps a dialog from taking the arrow keys for moving between its controls.
                return DLGC_WANTARROWS | DLGC_WANTCHARS;
            case WM_LBUTTONDOWN:
                MouseDown(hwnd, PointFromParam(lParam));
                return 0;
            case WM_MOUSEMOVE:
                MouseMove(hwnd, PointFromParam(lParam), (wParam & MK_LBUTTON) != 0);
                return 0;
            case WM_LBUTTONUP:
                MouseUp(hwnd, PointFromParam(lParam));
                return 0;
            case WM_LBUTTONDBLCLK:
                DoubleClick(hwnd, PointFromParam(lParam));
                return 0;
            case WM_RBUTTONDOWN:
                Notify(hwnd, NM_RCLICK);
                return 0;
            case WM_CAPTURECHANGED:
                // ReleaseCapture leads here too, so code that still needs the pressed item has to
                // copy it before letting the capture go.
                pressed_ = kNoItem;
                return 0;
            case WM_MOUSELEAVE:
                tracking_ = false;
                SetHot(hwnd, kNoItem);
                return 0;
            case WM_KEYDOWN:
                Key(hwnd, static_cast<uint32_t>(wParam));
                return 0;
            case WM_VSCROLL:
                // A non-zero lParam names a separate scroll bar control; zero means the window's
                // own bar.
                if (lParam == 0) ScrollRequest(hwnd, LoWord(wParam));
                return 0;
            case WM_HSCROLL:
                if (lParam == 0) ScrollAcross(hwnd, LoWord(wParam));
                return 0;
            case WM_MOUSEHWHEEL:
                // One notch of the wheel is three line steps across, 3 * 8 = 24 pixels.
                SetLeft(hwnd, scrollX_ + WheelDeltaFromParam(wParam) / WHEEL_DELTA * kAcrossStep * 3);
                return 0;
            case WM_MOUSEWHEEL:
                // Turning the wheel away from the user gives a positive delta and has to lower the
                // top row, hence the minus: one notch moves three rows.
                SetTop(hwnd, top_ - WheelDeltaFromParam(wParam) / WHEEL_DELTA * 3);
                return 0;
            case TVM_INSERTITEMW:
                return static_cast<LResult>(Insert(hwnd, reinterpret_cast<const TvInsertStruct*>(lParam)).value);
            case TVM_DELETEITEM:
                return Delete(hwnd, HTreeItem{static_cast<uint64_t>(lParam)});
            case TVM_EXPAND:
                // The low two bits hold the action, and other flags in wParam are dropped. Zero is
                // left for Expand to refuse.
                return Expand(hwnd, Find(HTreeItem{static_cast<uint64_t>(lParam)}), static_cast<uint32_t>(wParam) & 3);
            case TVM_GETITEMRECT:
                return ItemRect(hwnd, wParam != 0, reinterpret_cast<Rect*>(lParam));
            case TVM_GETCOUNT:
                return static_cast<LResult>(count_);
            case TVM_GETINDENT:
                return indent_;
            case TVM_SETINDENT:
                // The least indent is 4 pixels, so levels stay apart whatever the caller asks for.
                indent_ = std::max<int32_t>(static_cast<int32_t>(wParam), 4);
                InvalidateRect(hwnd, nullptr, true);
                return 0;
            case TVM_GETIMAGELIST:
                return static_cast<LResult>((wParam == TVSIL_STATE ? stateImages_ : images_).value);
            case TVM_SETIMAGELIST: {
                HImageList& slot = wParam == TVSIL_STATE ? stateImages_ : images_;
                const HImageList old = slot;
                slot = HImageList{static_cast<uint64_t>(lParam)};
                // A list with larger icons may need taller rows, and MeasureRow also rebuilds and
                // repaints.
                MeasureRow(hwnd);
                return static_cast<LResult>(old.value);
            }
            case TVM_GETNEXTITEM:
                return static_cast<LResult>(Next(hwnd, static_cast<uint32_t>(wParam), HTreeItem{static_cast<uint64_t>(lParam)}).value);
            case TVM_SELECTITEM:
                return SelectMessage(hwnd, static_cast<uint32_t>(wParam), HTreeItem{static_cast<uint64_t>(lParam)});
            case TVM_GETVISIBLECOUNT:
                return RowsInView(hwnd);
            case TVM_HITTEST: {
                auto* info = reinterpret_cast<TvHitTestInfo*>(lParam);
                if (!info) return 0;
                uint32_t flags = 0;
                const uint32_t i = HitTest(hwnd, info->pt, &flags);
                info->flags = flags;
                info->item = Handle(i);
                return static_cast<LResult>(info->item.value);
            }
            case TVM_CREATEDRAGIMAGE:
                return static_cast<LResult>(DragImage(hwnd, Find(HTreeItem{static_cast<uint64_t>(lParam)})).value);
            case TVM_ENSUREVISIBLE:
                return EnsureVisible(hwnd, Find(HTreeItem{static_cast<uint64_t>(lParam)}));
            case TVM_SETITEMHEIGHT: {
                const int32_t old = rowHeight_;
                const int32_t h = static_cast<int32_t>(static_cast<intptr_t>(wParam));
                // A height of zero or less goes back to the measured one.
                fixedHeight_ = h > 0 ? h : 0;
                MeasureRow(hwnd);
                return old;
            }
            case TVM_GETITEMHEIGHT:
                return rowHeight_;
            case TVM_GETITEMSTATE: {
                const uint32_t i = Find(HTreeItem{static_cast<uint64_t>(wParam)});
                return i == kNoItem ? 0 : static_cast<LResult>(items_[i].state & static_cast<uint32_t>(lParam));
            }
            case TVM_GETITEMW:
                return GetItem(reinterpret_cast<TvItem*>(lParam));
            case TVM_SETITEMW:
                return SetItem(hwnd, reinterpret_cast<const TvItem*>(lParam));
            default:
                break;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

private:
    // ---- Items and handles
    HTreeItem Handle(uint32_t i) const {
        if (i == kNoItem) return HTreeItem{};
        // The generation fills the upper half and the slot plus one the lower half, so that slot 0
        // does not yield the null handle. Slot 4 in generation 2 is 0x0000000200000005.
        return HTreeItem{(static_cast<uint64_t>(items_[i].generation) << 32) | (i + 1)};
    }
    // The index of a live item, kNoItem for anything else (TVI_ROOT too).
    uint32_t Find(HTreeItem h) const {
        const uint64_t slot = h.value & 0xFFFFFFFFu;
        if (slot == 0 || slot > items_.size()) return kNoItem;
        const uint32_t i = static_cast<uint32_t>(slot - 1);
        const TreeItem& it = items_[i];
        // Both tests matter: `used` catches a deleted item whose slot is still free, and the
        // generation catches one whose slot has been given to another item.
        return it.used && it.generation == static_cast<uint32_t>(h.value >> 32) ? i : kNoItem;
    }
    uint32_t FirstChild(uint32_t parent) const { return parent == kNoItem ? rootFirst_ : items_[parent].first; }
    bool Expanded(uint32_t i) const { return (items_[i].state & TVIS_EXPANDED) != 0; }
    // `children` counts as well, so an item can show a button before its children exist, and the
    // owner can insert them when it is told of the expansion.
    bool HasChildren(uint32_t i) const { return items_[i].first != kNoItem || items_[i].children > 0; }

    uint32_t NewItem() {
        uint32_t i;
        if (!free_.empty()) {
            i = free_.back();
            free_.pop_back();
        } else {
            i = static_cast<uint32_t>(items_.size());
            items_.emplace_back();
        }
        TreeItem& it = items_[i];
        // The generation is carried over the reset and raised by one, which makes handles to the
        // slot's former item fail in Find.
        const uint32_t generation = it.generation + 1;
        it = TreeItem{};
        it.generation = generation;
        it.used = true;
        ++count_;
        return i;
    }

    // Compares with the letters A to Z folded to lower case; other characters compare by their
    // code unit. When one text begins with the whole of the other, the shorter comes first, so
    // "abc" is before "ABCD".
    static int CompareText(const std::u16string& a, const std::u16string& b) {
        const size_t n = std::min(a.size(), b.size());
        for (size_t k = 0; k < n; ++k) {
            char16_t x = a[k], y = b[k];
            if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
            if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }

    HTreeItem Insert(HWnd hwnd, const TvInsertStruct* is) {
        if (!is) return HTreeItem{};
        uint32_t parent = kNoItem;
        if (is->parent && is->parent != TVI_ROOT) {
            parent = Find(is->parent);
            // A parent that is no longer alive refuses the insertion; the item does not fall back
            // to the top level.
            if (parent == kNoItem) return HTreeItem{};
        }
        uint32_t after = kNoItem;  // kNoItem: first
        const HTreeItem where = is->insertAfter;
        const uint32_t firstChild = parent == kNoItem ? rootFirst_ : items_[parent].first;
        const uint32_t lastChild = parent == kNoItem ? rootLast_ : items_[parent].last;
        if (where == TVI_FIRST) {
            after = kNoItem;
        } else if (where == TVI_LAST || !where) {
            after = lastChild;
        } else if (where == TVI_SORT) {
            after = kNoItem;
            // Walks past the siblings whose text is not greater, so an equal text goes after those
            // already there. Inserting "b" among "a" and "c" stops at "c" with `after` on "a".
            // This expects the siblings to be sorted already, and an item without text goes last.
            for (uint32_t k = firstChild; k != kNoItem; k = items_[k].next) {
                if (is->item.text && CompareText(items_[k].text, is->item.text) > 0) break;
                after = k;
            }
        } else {
            after = Find(where);
            // The sibling to insert after has to be a child of the same parent, or the links of
            // two lists would be mixed.
            if (after == kNoItem || items_[after].parent != parent) return HTreeItem{};
        }
        const uint32_t i = NewItem();  // the items may move: no references into them before
        uint32_t& first = parent == kNoItem ? rootFirst_ : items_[parent].first;
        uint32_t& last = parent == kNoItem ? rootLast_ : items_[parent].last;
        TreeItem& it = items_[i];
        it.parent = parent;
        ApplyFields(hwnd, i, is->item, true);
        // Linked in after `after`.
        const uint32_t next = after == kNoItem ? firstChild : items_[after].next;
        it.prev = after;
        it.next = next;
        // No item before it means the new one is the head of its parent's list; the test of `next`
        // below treats the tail the same way.
        if (after == kNoItem)
            first = i;
        else
            items_[after].next = i;
        if (next == kNoItem)
            last = i;
        else
            items_[next].prev = i;
        // An item that came with its own state image keeps it; otherwise it starts unchecked.
        if (checkboxes_ && StateImageMaskToIndex(it.state) == 0) it.state |= IndexToStateImageMask(1);
        // The row list changes only if the new item can be seen: its parent and all above it must
        // be expanded. Filling a collapsed branch therefore leaves the rows as they are.
        if (parent == kNoItem || (Expanded(parent) && AncestorsExpanded(parent)))
            Changed(hwnd);  // a new row
        else if (items_[parent].first == i && AncestorsExpanded(parent))
            InvalidateRow(hwnd, parent);  // its parent's row gets a button
        return Handle(i);
    }
    // Whether every ancestor of the item is expanded (its row is shown).
    bool AncestorsExpanded(uint32_t i) const {
        for (uint32_t p = items_[i].parent; p != kNoItem; p = items_[p].parent)
            if (!Expanded(p)) return false;
        return true;
    }

    void ApplyFields(HWnd hwnd, uint32_t i, const TvItem& in, bool inserting) {
        TreeItem& it = items_[i];
        if ((in.mask & TVIF_TEXT) && in.text) it.text = in.text;
        if (in.mask & TVIF_IMAGE) it.image = in.image;
        if (in.mask & TVIF_SELECTEDIMAGE) it.selectedImage = in.selectedImage;
        if (in.mask & TVIF_PARAM) it.lParam = in.lParam;
        if (in.mask & TVIF_CHILDREN) it.children = in.children;
        if (in.mask & TVIF_STATE) {
            // On insertion an empty mask means that the bits set in `state` are all meant, so a
            // caller may give a state without a mask. Later changes go strictly by the mask.
            const uint32_t mask = inserting && in.stateMask == 0 ? in.state : in.stateMask;
            const uint32_t before = it.state;
            it.state = (it.state & ~mask) | (in.state & mask);
            // Expansion is the state bit that decides which rows exist. Insert looks after its own
            // row, so an insertion is left out here.
            if (!inserting && ((before ^ it.state) & TVIS_EXPANDED)) Changed(hwnd);
        }
    }

    LResult Delete(HWnd hwnd, HTreeItem h) {
        if (h == TVI_ROOT || !h) {
            DeleteChildren(hwnd, kNoItem, false);
            caret_ = hot_ = pressed_ = dropHilite_ = kNoItem;
            top_ = 0;
            widest_ = scrollX_ = 0;
            UpdateAcross(hwnd);
            Changed(hwnd);
            return 1;
        }
        const uint32_t i = Find(h);
        if (i == kNoItem) return 0;
        // Asked while the subtree is still linked and its slots are in use.
        const bool wasCaret = InSubtree(caret_, i);
        DeleteSubtree(hwnd, i, false);
        if (wasCaret) caret_ = kNoItem;
        // These are plain indices, so one left on a freed slot would later point at whatever item
        // reuses it.
        if (hot_ != kNoItem && !items_[hot_].used) hot_ = kNoItem;
        if (pressed_ != kNoItem && !items_[pressed_].used) pressed_ = kNoItem;
        if (dropHilite_ != kNoItem && !items_[dropHilite_].used) dropHilite_ = kNoItem;
        Changed(hwnd);
        return 1;
    }
    bool InSubtree(uint32_t i, uint32_t root) const {
        for (uint32_t k = i; k != kNoItem; k = items_[k].parent)
            if (k == root) return true;
        return false;
    }
    void DeleteChildren(HWnd hwnd, uint32_t parent, bool destroying) {
        uint32_t k = FirstChild(parent);
        while (k != kNoItem) {
            // Read before the call, because DeleteSubtree frees the slot of `k`.
            const uint32_t next = items_[k].next;
            DeleteSubtree(hwnd, k, destroying);
            k = next;
        }
    }
    // Takes the item and its descendants out, telling the owner of each (children first).
    void DeleteSubtree(HWnd hwnd, uint32_t i, bool destroying) {
        // The list grows while it is walked, level by level, so a parent always stands before its
        // descendants and the backward walk tells children first. For A with children B and C, and
        // D under B, the order is A, B, C, D and the owner hears of D, C, B, A.
        std::vector<uint32_t> order;
        order.push_back(i);
        for (size_t n = 0; n < order.size(); ++n)
            for (uint32_t c = items_[order[n]].first; c != kNoItem; c = items_[c].next) order.push_back(c);
        const HTreeItem handle = Handle(i);
        for (size_t n = order.size(); n-- > 0;) {
            const uint32_t k = order[n];
            if (!items_[k].used) continue;  // the owner deleted it meanwhile
            NmTreeView nm;
            nm.hdr = NmHdr{hwnd, GetDlgCtrlID(hwnd), TVN_DELETEITEMW};
            Describe(k, &nm.itemOld);
            SendNotify(GetParent(hwnd), &nm.hdr);
            // With the window gone its state may be gone as well, so nothing more is touched.
            // While the window is being destroyed the test is skipped, so that the remaining items
            // are still reported.
            if (!destroying && !IsWindow(hwnd)) return;
        }
        // The owner may have deleted the item itself while it was told.
        if (Find(handle) != i) return;
        // Unlinked from its siblings.
        TreeItem& it = items_[i];
        uint32_t& first = it.parent == kNoItem ? rootFirst_ : items_[it.parent].first;
        uint32_t& last = it.parent == kNoItem ? rootLast_ : items_[it.parent].last;
        // An item without a sibling on one side was the end of the list there, so the parent's own
        // link moves in its place.
        if (it.prev == kNoItem) first = it.next; else items_[it.prev].next = it.next;
        if (it.next == kNoItem) last = it.prev; else items_[it.next].prev = it.prev;
        for (uint32_t k : order) {
            if (!items_[k].used) continue;
            // The links between items are not cleared; NewItem resets the slot when it is reused.
            // The text is dropped at once to give its memory back.
            items_[k].used = false;
            items_[k].text = std::u16string();
            free_.push_back(k);
            --count_;
        }
    }

    void Describe(uint32_t i, TvItem* out) const {
        out->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
        out->item = Handle(i);
        // For no item the handle is null, and the state and lParam keep the values the caller's
        // structure had.
        if (i == kNoItem) return;
        out->state = items_[i].state;
        out->lParam = items_[i].lParam;
    }

    LResult GetItem(TvItem* out) const {
        if (!out) return 0;
        const uint32_t i = Find(out->item);
        if (i == kNoItem) return 0;
        const TreeItem& it = items_[i];
        if (out->mask & TVIF_TEXT) {
            // A request for text without a usable buffer fails as a whole, before any other field
            // is filled in.
            if (!out->text || out->room < 1) return 0;
            CopyTextToBuffer(it.text, out->text, static_cast<size_t>(out->room));
        }
        if (out->mask & TVIF_IMAGE) out->image = it.image;
        if (out->mask & TVIF_SELECTEDIMAGE) out->selectedImage = it.selectedImage;
        if (out->mask & TVIF_PARAM) out->lParam = it.lParam;
        // A mask of zero asks for the full state.
        if (out->mask & TVIF_STATE) out->state = it.state & (out->stateMask ? out->stateMask : 0xFFFFFFFFu);
        if (out->mask & TVIF_CHILDREN) out->children = HasChildren(i) ? 1 : 0;
        return 1;
    }
    LResult SetItem(HWnd hwnd, const TvItem* in) {
        if (!in) return 0;
        const uint32_t i = Find(in->item);
        if (i == kNoItem) return 0;
        ApplyFields(hwnd, i, *in, false);
        InvalidateRow(hwnd, i);
        return 1;
    }
    void GiveCheckBoxes() {
        for (TreeItem& it : items_)
            if (it.used && StateImageMaskToIndex(it.state) == 0) it.state |= IndexToStateImageMask(1);
    }

    // ---- The rows
    void Changed(HWnd hwnd) {
        // Only the first change after a rebuild invalidates the window; those that follow cost
        // just this test. That is what keeps a long run of insertions cheap.
        if (!dirty_) {
            dirty_ = true;
            InvalidateRect(hwnd, nullptr, true);
        }
    }
    // The rows list, made again when the tree changed.
    void Rows(HWnd hwnd) {
        if (!dirty_) return;
        dirty_ = false;
        rows_.clear();
        depth_.clear();
        rowOf_.assign(items_.size(), kNoItem);
        std::vector<uint32_t> stack;  // the next sibling to visit at each level
        uint32_t k = rootFirst_;
        int32_t depth = 0;
        while (k != kNoItem) {
            rowOf_[k] = static_cast<uint32_t>(rows_.size());
            rows_.push_back(k);
            depth_.push_back(static_cast<uint16_t>(std::min(depth, 65535)));
            const TreeItem& it = items_[k];
            if (Expanded(k) && it.first != kNoItem) {
                // Pushed even when there is no next sibling, so that the stack always has one
                // entry for each level and `depth` stays in step with it.
                stack.push_back(it.next);
                k = it.first;
                ++depth;
                continue;
            }
            k = it.next;
            // A loop and not a single pop, since the end of a deep branch may close several levels
            // at once.
            while (k == kNoItem && !stack.empty()) {
                k = stack.back();
                stack.pop_back();
                --depth;
            }
        }
        // The list may have become shorter than the old scroll position allows.
        top_ = std::clamp(top_, 0, LastTop(hwnd));
        UpdateBar(hwnd);
    }
    void Refresh(HWnd hwnd) {
        // Forced dirty even though the tree is unchanged: a new window or row height alters how
        // many rows fit, and the clamp of the top row and the scroll bar are both done in Rows.
        dirty_ = true;
        Rows(hwnd);
        InvalidateRect(hwnd, nullptr, true);
    }
    int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
    int32_t RowsInView(HWnd hwnd) const {
        Rect c;
        GetClientRect(hwnd, &c);
        // Whole rows only: 100 pixels at 16 each give 6, and the part of a seventh is not counted.
        // This makes the last row fully visible at the end of the scroll range.
        return std::max(0, c.Height() / std::max(1, rowHeight_));
    }
    int32_t LastTop(HWnd hwnd) const { return std::max(0, RowCount() - RowsInView(hwnd)); }
    uint32_t RowOf(HWnd hwnd, uint32_t i) {
        Rows(hwnd);
        // Gives kNoItem for a hidden item as well as for none, so callers need one test for both.
        return i == kNoItem || i >= rowOf_.size() ? kNoItem : rowOf_[i];
    }

    void MeasureRow(HWnd hwnd) {
        int32_t h = 16;
        if (HDc hdc = GetDC(hwnd)) {
            SelectObject(hdc, ControlFont(font_));
            TextMetric tm;
            // The taller of text and image decides, with 16 as the least: a font 13 high gives 15
            // and so stays at 16, while icons 16 high make it 17.
            if (GetTextMetrics(hdc, &tm)) h = std::max<int32_t>(h, tm.height + 2);
            ReleaseDC(hwnd, hdc);
        }
        Size s;
        if (ImageListGetIconSize(images_, &s)) h = std::max(h, s.cy + 1);
        rowHeight_ = fixedHeight_ > 0 ? fixedHeight_ : h;
        Refresh(hwnd);
    }
    void UpdateBar(HWnd hwnd) {
        ScrollInfo info;
        info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.min = 0;
        // The range includes its maximum, so it ends at the last row's index. For 20 rows with 6
        // in view the bar stops at 19 - 6 + 1 = 14, the same as LastTop.
        info.max = std::max(0, RowCount() - 1);
        info.page = static_cast<uint32_t>(RowsInView(hwnd));
        info.pos = top_;
        SetScrollInfo(hwnd, SB_VERT, info, true);
    }
    // Across: the widest row painted so far is the width to scroll over (measuring every row
    // would cost what the rows list saves).
    void UpdateAcross(HWnd hwnd) {
        Rect c;
        GetClientRect(hwnd, &c);
        ScrollInfo info;
        info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.min = 0;
        info.max = std::max(0, widest_ - 1);
        info.page = static_cast<uint32_t>(std::max(0, c.Width()));
        info.pos = scrollX_;
        // The bar limits the position to its range, and the value it settled on is taken back so
        // that rows and thumb agree.
        scrollX_ = SetScrollInfo(hwnd, SB_HORZ, info, true);
    }
    void SetLeft(HWnd hwnd, int32_t left) {
        Rect c;
        GetClientRect(hwnd, &c);
        // Callers may pass positions beyond either end; SB_RIGHT relies on it and passes the full
        // width.
        left = std::clamp(left, 0, std::max(0, widest_ - c.Width()));
        if (left == scrollX_) return;
        scrollX_ = left;
        UpdateAcross(hwnd);
        InvalidateRect(hwnd, nullptr, true);
    }
    void ScrollAcross(HWnd hwnd, uint32_t request) {
        Rect c;
        GetClientRect(hwnd, &c);
        switch (request) {
            case SB_LINELEFT: SetLeft(hwnd, scrollX_ - kAcrossStep); break;
            case SB_LINERIGHT: SetLeft(hwnd, scrollX_ + kAcrossStep); break;
            case SB_PAGELEFT: SetLeft(hwnd, scrollX_ - c.Width()); break;
            case SB_PAGERIGHT: SetLeft(hwnd, scrollX_ + c.Width()); break;
            case SB_LEFT: SetLeft(hwnd, 0); break;
            case SB_RIGHT: SetLeft(hwnd, widest_); break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: {
                ScrollInfo info;
                // The thumb's position is read from the bar, because the one packed in wParam has
                // only 16 bits.
                info.mask = SIF_TRACKPOS;
                if (GetScrollInfo(hwnd, SB_HORZ, &info)) SetLeft(hwnd, info.trackPos);
                break;
            }
            default: break;
        }
    }
    void SetTop(HWnd hwnd, int32_t top) {
        // The limits depend on the number of rows, so pending changes are worked in first.
        Rows(hwnd);
        // Takes care of requests past either end, which the line, page and wheel handlers make
        // freely.
        top = std::clamp(top, 0, LastTop(hwnd));
        if (top == top_) return;
        top_ = top;
        UpdateBar(hwnd);
        InvalidateRect(hwnd, nullptr, true);
    }
    void ScrollRequest(HWnd hwnd, uint32_t request) {
        const int32_t page = std::max(1, RowsInView(hwnd));
        switch (request) {
            case SB_LINEUP: SetTop(hwnd, top_ - 1); break;
            case SB_LINEDOWN: SetTop(hwnd, top_ + 1); break;
            case SB_PAGEUP: SetTop(hwnd, top_ - page); break;
            case SB_PAGEDOWN: SetTop(hwnd, top_ + page); break;
            case SB_TOP: SetTop(hwnd, 0); break;
            case SB_BOTTOM: SetTop(hwnd, RowCount()); break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: {
                ScrollInfo info;
                info.mask = SIF_TRACKPOS;
                if (GetScrollInfo(hwnd, SB_VERT, &info)) SetTop(hwnd, info.trackPos);
                break;
            }
            default: break;
        }
    }
    LResult EnsureVisible(HWnd hwnd, uint32_t i) {
        if (i == kNoItem) return 0;
        // An item under a collapsed ancestor has no row, so the ancestors are opened from the
        // nearest one up. The owner may refuse one of them; the item then stays hidden and the
        // result is 0.
        for (uint32_t p = items_[i].parent; p != kNoItem; p = items_[p].parent)
            if (!Expanded(p)) Expand(hwnd, p, TVE_EXPAND);
        const uint32_t row = RowOf(hwnd, i);
        if (row == kNoItem) return 0;
        const int32_t r = static_cast<int32_t>(row);
        // Scrolls no further than needed. With 6 rows in view, row 10 below the window sets the
        // top to 5, so rows 5 to 10 show.
        if (r < top_) SetTop(hwnd, r);
        else if (r >= top_ + RowsInView(hwnd)) SetTop(hwnd, r - RowsInView(hwnd) + 1);
        return 1;
    }

    // ---- Geometry of a row: where its parts begin.
    struct Parts {
        int32_t button;  // the cell of the button and the lines, left of `state`
        int32_t state, image, label, labelRight;
    };
    // The columns follow from depth and styles. At depth 1 with TVS_LINESATROOT, an indent of 19
    // and no scrolling, `state` is 2 * 19 = 38 and `button` 19; a check box moves `image` to 54,
    // and an icon 16 wide puts `label` at 54 + 16 + 3 = 73.
    Parts PartsOf(HWnd hwnd, uint32_t row) const {
        const uint32_t style = TreeStyle(hwnd);
        // Lines at the root need a cell of their own, so the whole tree moves one indent to the
        // right. Without them the button cell of a top-level item lies left of the window's
        // content.
        const int32_t depth = depth_[row] + ((style & TVS_LINESATROOT) ? 1 : 0);
        Parts p;
        p.state = depth * indent_ - scrollX_;
        p.button = p.state - indent_;
        p.image = p.state + (ShowsState(rows_[row]) ? kStateWidth : 0);
        Size s;
        p.label = p.image + (ImageListGetIconSize(images_, &s) ? s.cx + kImageGap : 0);
        p.labelRight = p.label + TextWidth(hwnd, font_, items_[rows_[row]].text) + 4;
        return p;
    }
    bool ShowsState(uint32_t i) const {
        // State image 0 means none, so such an item keeps no room for a check box even in a tree
        // that has them.
        return (checkboxes_ || stateImages_) && StateImageMaskToIndex(items_[i].state) > 0;
    }
    // Returns the item of the row at any x inside the client area, even in the indent or right of
    // the label. Callers have to read `flags` to learn which part was hit before they act on it.
    uint32_t HitTest(HWnd hwnd, Point p, uint32_t* flags) {
        Rows(hwnd);
        Rect c;
        GetClientRect(hwnd, &c);
        *flags = TVHT_NOWHERE;
        if (!c.Contains(p)) return kNoItem;
        const int32_t row = top_ + p.y / std::max(1, rowHeight_);
        if (p.y < 0 || row >= RowCount()) return kNoItem;
        const uint32_t i = rows_[static_cast<size_t>(row)];
        const Parts parts = PartsOf(hwnd, static_cast<uint32_t>(row));
        if (p.x < parts.state)
            *flags = p.x >= parts.button && HasChildren(i) && (TreeStyle(hwnd) & TVS_HASBUTTONS) &&
                             (depth_[static_cast<size_t>(row)] > 0 || (TreeStyle(hwnd) & TVS_LINESATROOT))
                         ? TVHT_ONITEMBUTTON
                         : TVHT_ONITEMINDENT;
        else if (p.x < parts.image)
            *flags = TVHT_ONITEMSTATEICON;
        else if (p.x < parts.label)
            *flags = TVHT_ONITEMICON;
        else if (p.x < parts.labelRight)
            *flags = TVHT_ONITEMLABEL;
        else
            *flags = TVHT_ONITEMRIGHT;
        return i;
    }
    LResult ItemRect(HWnd hwnd, bool textOnly, Rect* io) {
        if (!io) return 0;
        uint64_t value = 0;
        // On entry the rectangle's first eight bytes hold the item's handle. They are copied out
        // before the same memory is overwritten with the result.
        std::memcpy(&value, static_cast<const void*>(io), sizeof value);
        const HTreeItem h{value};
        const uint32_t i = Find(h);
        const uint32_t row = RowOf(hwnd, i);
        if (row == kNoItem) return 0;
        // A row scrolled out of view still gets its rectangle, above or below the client area;
        // only an item under a collapsed ancestor fails.
        const int32_t y = (static_cast<int32_t>(row) - top_) * rowHeight_;
        Rect c;
        GetClientRect(hwnd, &c);
        if (textOnly) {
            const Parts p = PartsOf(hwnd, row);
            *io = Rect{p.label, y, p.labelRight, y + rowHeight_};
        } else {
            *io = Rect{0, y, c.right, y + rowHeight_};
        }
        return 1;
    }
    void InvalidateRow(HWnd hwnd, uint32_t i) {
        // When the rows are out of date the whole window is already invalid, and the old row
        // number could be wrong.
        if (dirty_) return;
        const uint32_t row = i < rowOf_.size() ? rowOf_[i] : kNoItem;
        if (row == kNoItem) return;
        Rect c;
        GetClientRect(hwnd, &c);
        const int32_t y = (static_cast<int32_t>(row) - top_) * rowHeight_;
        const Rect r{0, y, c.right, y + rowHeight_};
        if (!r.Intersect(c).IsEmpty()) InvalidateRect(hwnd, &r, true);
    }

    // The item's image and label on the window's colour, as one image.
    HImageList DragImage(HWnd hwnd, uint32_t i) {
        if (i == kNoItem) return HImageList{};
        Size is;
        const bool hasImage = ImageListGetIconSize(images_, &is);
        const int32_t imageWidth = hasImage ? is.cx + kImageGap : 0;
        // The image is limited to 256 pixels each way, so a very long label is cut off.
        const int32_t w = std::clamp(imageWidth + TextWidth(hwnd, font_, items_[i].text) + 6, 1, 256);
        const int32_t h = std::clamp(rowHeight_, 1, 256);
        const HDc screen = GetDC(hwnd);
        if (!screen) return HImageList{};
        const HDc mem = CreateCompatibleDC(screen);
        const HBitmap bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(hwnd, screen);
        HImageList list;
        if (mem && bitmap) {
            SelectObject(mem, bitmap);
            FillRect(mem, Rect{0, 0, w, h}, GetSysColorBrush(COLOR_WINDOW));
            // Centred in the height: an icon 16 high in a row of 20 starts at y = 2.
            if (hasImage) ImageListDraw(images_, items_[i].image, mem, 0, (h - is.cy) / 2, ILD_TRANSPARENT);
            SelectObject(mem, ControlFont(font_));
            SetBkMode(mem, TRANSPARENT);
            SetTextColor(mem, GetSysColor(COLOR_WINDOWTEXT));
            Rect text{imageWidth + 2, 0, w, h};
            DrawText(mem, items_[i].text, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
            FrameRect(mem, Rect{imageWidth, 0, w, h}, GetSysColorBrush(COLOR_BTNSHADOW));
            list = CreateImageList(w, h, ILC_COLOR32, 1, 1);
            // If the bitmap cannot be added, the empty list is destroyed here and the caller gets
            // a null handle.
            if (list && ImageListAdd(list, bitmap, HBitmap{}) < 0) {
                DestroyImageList(list);
                list = HImageList{};
            }
        }
        // The DC goes first, because a bitmap cannot be deleted while it is selected into one.
        if (mem) DeleteDC(mem);
        if (bitmap) DeleteObject(bitmap);
        return list;
    }

    // ---- Navigation
    HTreeItem Next(HWnd hwnd, uint32_t kind, HTreeItem from) {
        const uint32_t i = Find(from);
        // These kinds do not depend on `from`, so they are answered before a missing item can end
        // the search.
        switch (kind) {
            case TVGN_ROOT: return Handle(rootFirst_);
            case TVGN_CARET: return Handle(caret_);
            case TVGN_DROPHILITE: return Handle(dropHilite_);
            case TVGN_FIRSTVISIBLE:
                Rows(hwnd);
                return RowCount() ? Handle(rows_[static_cast<size_t>(top_)]) : HTreeItem{};
            default: break;
        }
        if (i == kNoItem) {
            // The root has no slot in the item vector, so its first child is looked up specially.
            if (kind == TVGN_CHILD && (from == TVI_ROOT || !from)) return Handle(rootFirst_);
            return HTreeItem{};
        }
        switch (kind) {
            case TVGN_NEXT: return Handle(items_[i].next);
            case TVGN_PREVIOUS: return Handle(items_[i].prev);
            case TVGN_PARENT: return Handle(items_[i].parent);
            case TVGN_CHILD: return Handle(items_[i].first);
            case TVGN_NEXTVISIBLE:
            case TVGN_PREVIOUSVISIBLE: {
                // Visible here means having a row, so the neighbour may lie outside the window's
                // present scroll position.
                const uint32_t row = RowOf(hwnd, i);
                if (row == kNoItem) return HTreeItem{};
                const int32_t to = static_cast<int32_t>(row) + (kind == TVGN_NEXTVISIBLE ? 1 : -1);
                return to >= 0 && to < RowCount() ? Handle(rows_[static_cast<size_t>(to)]) : HTreeItem{};
            }
            default: return HTreeItem{};
        }
    }
    LResult SelectMessage(HWnd hwnd, uint32_t kind, HTreeItem h) {
        const uint32_t i = Find(h);
        // A null handle is a valid request and clears the caret or the drop highlight; a handle
        // whose item is gone is refused.
        if (h && i == kNoItem) return 0;
        if (kind == TVGN_CARET) return Select(hwnd, i, TVC_UNKNOWN) ? 1 : 0;
        if (kind == TVGN_DROPHILITE) {
            // There is one drop target at a time, so the mark is taken off the old item before the
            // new one gets it.
            if (dropHilite_ != kNoItem) {
                items_[dropHilite_].state &= ~TVIS_DROPHILITED;
                InvalidateRow(hwnd, dropHilite_);
            }
            dropHilite_ = i;
            if (i != kNoItem) {
                items_[i].state |= TVIS_DROPHILITED;
                InvalidateRow(hwnd, i);
            }
            return 1;
        }
        if (kind == TVGN_FIRSTVISIBLE && i != kNoItem) {
            // Opens the ancestors first, so that the item has a row that can be made the top one.
            EnsureVisible(hwnd, i);
            SetTop(hwnd, static_cast<int32_t>(RowOf(hwnd, i)));
            return 1;
        }
        return 0;
    }
    // Moves the caret (and its selection) to `i`, asking and telling the owner; false when the
    // owner refused or the window went.
    bool Select(HWnd hwnd, uint32_t i, uint32_t action) {
        // Selecting the caret item again sends no notifications and just brings it into view.
        if (i == caret_) {
            if (i != kNoItem) EnsureVisible(hwnd, i);
            return true;
        }
        NmTreeView nm;
        nm.hdr = NmHdr{hwnd, GetDlgCtrlID(hwnd), TVN_SELCHANGINGW};
        nm.action = action;
        Describe(caret_, &nm.itemOld);
        Describe(i, &nm.itemNew);
        // A handle and not just the index, because the owner could delete the item and insert
        // another into the same slot while it is asked.
        const HTreeItem wanted = Handle(i);
        // A non-zero answer from the owner refuses the change, and nothing has been altered by
        // then.
        if (SendNotify(GetParent(hwnd), &nm.hdr) || !IsWindow(hwnd)) return false;
        if (i != kNoItem && Find(wanted) != i) return false;  // deleted while it was asked
        if (caret_ != kNoItem && items_[caret_].used) {
            // Only the old caret loses its mark. Other items on which the owner set TVIS_SELECTED
            // stay selected.
            items_[caret_].state &= ~TVIS_SELECTED;
            InvalidateRow(hwnd, caret_);
        }
        const uint32_t old = caret_;
        caret_ = i;
        if (i != kNoItem) {
            items_[i].state |= TVIS_SELECTED;
            EnsureVisible(hwnd, i);
            InvalidateRow(hwnd, i);
        }
        nm.hdr.code = TVN_SELCHANGEDW;
        Describe(old, &nm.itemOld);
        Describe(i, &nm.itemNew);
        SendNotify(GetParent(hwnd), &nm.hdr);
        return IsWindow(hwnd);
    }
    LResult Expand(HWnd hwnd, uint32_t i, uint32_t how) {
        if (i == kNoItem || how == 0) return 0;
        const bool open = how == TVE_TOGGLE ? !Expanded(i) : how == TVE_EXPAND;
        // Being in the wanted state already counts as success, and the owner is not told.
        if (open == Expanded(i)) return 1;
        if (open && !HasChildren(i)) return 0;
        NmTreeView nm;
        nm.hdr = NmHdr{hwnd, GetDlgCtrlID(hwnd), TVN_ITEMEXPANDINGW};
        nm.action = open ? TVE_EXPAND : TVE_COLLAPSE;
        Describe(i, &nm.itemNew);
        // The owner may refuse, or use this moment to insert the children it promised. The item is
        // looked up again because it may have been deleted meanwhile.
        if (SendNotify(GetParent(hwnd), &nm.hdr) || !IsWindow(hwnd) || Find(nm.itemNew.item) == kNoItem) return 0;
        if (open)
            items_[i].state |= TVIS_EXPANDED;
        else
            items_[i].state &= ~TVIS_EXPANDED;
        Changed(hwnd);
        // A collapsed item takes the selection of what it hides.
        if (!open && caret_ != kNoItem && caret_ != i && InSubtree(caret_, i)) Select(hwnd, i, TVC_UNKNOWN);
        if (!IsWindow(hwnd)) return 0;
        nm.hdr.code = TVN_ITEMEXPANDEDW;
        // Described afresh, so that the owner sees the state with the new expansion bit.
        Describe(i, &nm.itemNew);
        SendNotify(GetParent(hwnd), &nm.hdr);
        return 1;
    }

    // ---- Notifications
    LResult Notify(HWnd hwnd, uint32_t code) {
        NmHdr hdr{hwnd, GetDlgCtrlID(hwnd), code};
        return SendNotify(GetParent(hwnd), &hdr);
    }

    // ---- Check boxes: 1 unchecked, 2 checked; other state images are left as they are.
    void ToggleCheck(HWnd hwnd, uint32_t i) {
        if (i == kNoItem || !checkboxes_) return;
        const uint32_t s = StateImageMaskToIndex(items_[i].state);
        // Only the two check box images swap; a tree with further state images leaves those to its
        // owner.
        if (s != 1 && s != 2) return;
        items_[i].state = (items_[i].state & ~TVIS_STATEIMAGEMASK) | IndexToStateImageMask(s == 1 ? 2 : 1);
        InvalidateRow(hwnd, i);
    }

    // ---- Mouse and keys
    void MouseDown(HWnd hwnd, Point p) {
        if (GetFocus() != hwnd) SetFocus(hwnd);
        // Moving the focus sends notifications, and their handlers may destroy the window.
        if (!IsWindow(hwnd)) return;
        uint32_t flags = 0;
        const uint32_t i = HitTest(hwnd, p, &flags);
        pressed_ = kNoItem;
        if (i == kNoItem) return;
        // A button acts on the press itself. As `pressed_` stays empty, no click or drag follows
        // from it.
        if (flags & TVHT_ONITEMBUTTON) {
            Expand(hwnd, i, TVE_TOGGLE);
            return;
        }
        pressed_ = i;
        pressFlags_ = flags;
        pressPoint_ = p;
        // With the capture the tree also gets the moves and the release that happen outside its
        // window.
        SetCapture(hwnd);
        // A press on the check box does not select the item. The space right of the label selects
        // only with TVS_FULLROWSELECT.
        if (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON) ||
            ((TreeStyle(hwnd) & TVS_FULLROWSELECT) && (flags & TVHT_ONITEMRIGHT)))
            Select(hwnd, i, TVC_BYMOUSE);
    }
    void MouseMove(HWnd hwnd, Point p, bool leftDown) {
        if (TreeStyle(hwnd) & TVS_TRACKSELECT) {
            // A request for WM_MOUSELEAVE is good for one leave, so it is made again on the first
            // move after each.
            if (!tracking_) tracking_ = TrackMouseEvent(TME_LEAVE, hwnd);
            uint32_t flags = 0;
            const uint32_t i = HitTest(hwnd, p, &flags);
            SetHot(hwnd, flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON) ? i : kNoItem);
        }
        if (!leftDown || pressed_ == kNoItem || (TreeStyle(hwnd) & TVS_DISABLEDRAGDROP)) return;
        // The pointer has to go past the system's drag distance on at least one axis: with 4
        // pixels a move of 4 is still a click, and 5 starts the drag.
        if (std::abs(p.x - pressPoint_.x) <= GetSystemMetrics(SM_CXDRAG) &&
            std::abs(p.y - pressPoint_.y) <= GetSystemMetrics(SM_CYDRAG))
            return;
        // A drag: the owner takes it from here.
        const uint32_t i = pressed_;
        // Cleared before the owner is told, so that further moves start no second drag and the
        // release counts as no click.
        pressed_ = kNoItem;
        if (GetCapture() == hwnd) ReleaseCapture();
        NmTreeView nm;
        nm.hdr = NmHdr{hwnd, GetDlgCtrlID(hwnd), TVN_BEGINDRAGW};
        nm.action = 0;
        Describe(i, &nm.itemNew);
        // The drag is reported from where the button went down, not from where the threshold was
        // passed.
        nm.ptDrag = pressPoint_;
        SendNotify(GetParent(hwnd), &nm.hdr);
    }
    void MouseUp(HWnd hwnd, Point) {
        // Copied before the capture is released, because the WM_CAPTURECHANGED that follows
        // empties `pressed_`.
        const uint32_t i = pressed_;
        const uint32_t flags = pressFlags_;
        pressed_ = kNoItem;
        if (GetCapture() == hwnd) ReleaseCapture();
        if (i == kNoItem) return;
        const HTreeItem h = Handle(i);
        // The owner hears of the click first; a click on the check box then toggles it.
        Notify(hwnd, NM_CLICK);
        if (!IsWindow(hwnd)) return;
        // The part hit at the press decides. The handle is looked up again since the owner may
        // have deleted the item on hearing of the click.
        if ((flags & TVHT_ONITEMSTATEICON) && Find(h) == i) ToggleCheck(hwnd, i);
    }
    void DoubleClick(HWnd hwnd, Point p) {
        uint32_t flags = 0;
        const uint32_t i = HitTest(hwnd, p, &flags);
        if (i == kNoItem) return;
        if (flags & TVHT_ONITEMBUTTON) {
            // The second press of a quick pair arrives as a double click, so the button toggles
            // here too and each press counts.
            Expand(hwnd, i, TVE_TOGGLE);
            return;
        }
        // A non-zero answer means the owner dealt with the double click, and the item is not
        // expanded or collapsed.
        if (Notify(hwnd, NM_DBLCLK) || !IsWindow(hwnd)) return;
        if (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)) Expand(hwnd, i, TVE_TOGGLE);
    }
    void SetHot(HWnd hwnd, uint32_t i) {
        if (i == hot_) return;
        // Both the old and the new item are repainted, since the hot one has its own text colour.
        if (hot_ != kNoItem) InvalidateRow(hwnd, hot_);
        hot_ = i;
        if (hot_ != kNoItem) InvalidateRow(hwnd, hot_);
    }
    void Key(HWnd hwnd, uint32_t vk) {
        NmTvKeyDown kd;
        kd.hdr = NmHdr{hwnd, GetDlgCtrlID(hwnd), TVN_KEYDOWN};
        kd.vkey = static_cast<uint16_t>(vk);
        SendNotify(GetParent(hwnd), &kd.hdr);
        // The owner hears of the key first and may change the tree or destroy the window, so the
        // window is checked here and the rows are brought up to date below.
        if (!IsWindow(hwnd)) return;
        Rows(hwnd);
        if (!RowCount()) return;
        const uint32_t row = RowOf(hwnd, caret_);
        // Without a caret the row is -1, so Down goes to row 0 and the paging keys are limited by
        // `go`.
        const int32_t r = row == kNoItem ? -1 : static_cast<int32_t>(row);
        // One row less than fits, so that a row of the old page stays in view: with 6 rows a page
        // moves by 5.
        const int32_t page = std::max(1, RowsInView(hwnd) - 1);
        auto go = [&](int32_t to) {
            to = std::clamp(to, 0, RowCount() - 1);
            Select(hwnd, rows_[static_cast<size_t>(to)], TVC_BYKEYBOARD);
        };
        switch (vk) {
            case VK_UP: go(r < 0 ? 0 : r - 1); break;
            case VK_DOWN: go(r + 1); break;
            case VK_HOME: go(0); break;
            case VK_END: go(RowCount() - 1); break;
            case VK_PRIOR: go(r - page); break;
            case VK_NEXT: go(r + page); break;
            case VK_LEFT:
                if (caret_ == kNoItem) break;
                // Left closes an open branch first and goes to the parent when there is nothing to
                // close. An item marked expanded but without children goes to the parent at once.
                if (Expanded(caret_) && items_[caret_].first != kNoItem)
                    Expand(hwnd, caret_, TVE_COLLAPSE);
                else if (items_[caret_].parent != kNoItem)
                    Select(hwnd, items_[caret_].parent, TVC_BYKEYBOARD);
                break;
            case VK_RIGHT:
                if (caret_ == kNoItem) break;
                // Right opens the item first; a second press then moves to its first child.
                if (!Expanded(caret_))
                    Expand(hwnd, caret_, TVE_EXPAND);
                else if (items_[caret_].first != kNoItem)
                    Select(hwnd, items_[caret_].first, TVC_BYKEYBOARD);
                break;
            case VK_ADD:
                if (caret_ != kNoItem) Expand(hwnd, caret_, TVE_EXPAND);
                break;
            case VK_SUBTRACT:
                if (caret_ != kNoItem) Expand(hwnd, caret_, TVE_COLLAPSE);
                break;
            case VK_SPACE:
                ToggleCheck(hwnd, caret_);
                break;
            default: break;
        }
    }

    // ---- Painting: only the rows in the update rectangle.
    void Paint(HWnd hwnd, HDc hdc, const Rect& bounds) {
        Rows(hwnd);
        Rect client;
        GetClientRect(hwnd, &client);
        FillRect(hdc, bounds, GetSysColorBrush(COLOR_WINDOW));
        const uint32_t style = TreeStyle(hwnd);
        const bool focused = GetFocus() == hwnd;
        SelectObject(hdc, ControlFont(font_));
        SetBkMode(hdc, TRANSPARENT);
        const int32_t h = std::max(1, rowHeight_);
        // Rows the update rectangle touches only in part are included. With 16 pixels a row, a
        // rectangle from 40 to 70 gives rows 2 up to, but not including, (70 + 15) / 16 = 5,
        // counted from the top row.
        const int32_t firstRow = top_ + std::max(0, bounds.top) / h;
        const int32_t endRow = std::min(RowCount(), top_ + (bounds.bottom + h - 1) / h);
        const HPen linePen = (style & TVS_HASLINES) ? CreatePen(PS_DOT, 1, GetSysColor(COLOR_GRAYTEXT)) : HPen{};
        int32_t widest = widest_;
        for (int32_t row = firstRow; row < endRow; ++row) {
            PaintRow(hwnd, hdc, style, focused, static_cast<uint32_t>(row),
                     (row - top_) * h, client, linePen);
            // The scroll across is added back, because `widest_` is kept in content coordinates
            // and PartsOf answers in client ones.
            widest = std::max(widest, PartsOf(hwnd, static_cast<uint32_t>(row)).labelRight + scrollX_ + 2);
        }
        if (linePen) DeleteObject(linePen);
        // The bar is touched only when a wider row has come up, so ordinary repainting does not
        // update it.
        if (widest != widest_) {
            widest_ = widest;
            UpdateAcross(hwnd);
        }
    }
    void PaintRow(HWnd hwnd, HDc hdc, uint32_t style, bool focused, uint32_t row, int32_t y,
                  const Rect& client, HPen linePen) {
        const uint32_t i = rows_[row];
        const TreeItem& it = items_[i];
        const Parts p = PartsOf(hwnd, row);
        // Lines, button and check box are all centred on this height, so they stay aligned at any
        // row height.
        const int32_t mid = y + rowHeight_ / 2;
        const bool atRoot = depth_[row] == 0;
        const bool rootLines = (style & TVS_LINESATROOT) != 0;
        if (linePen && (!atRoot || rootLines)) {
            SelectObject(hdc, linePen);
            const int32_t cx = p.button + indent_ / 2;
            // Its own branch: from above to its middle (and on down when a sibling follows).
            MoveToEx(hdc, cx, (it.prev == kNoItem && atRoot) ? mid : y, nullptr);
            // Without a following sibling the branch stops at the middle. LineTo leaves out its
            // end point, hence mid + 1.
            LineTo(hdc, cx, it.next != kNoItem ? y + rowHeight_ : mid + 1);
            MoveToEx(hdc, cx, mid, nullptr);
            LineTo(hdc, p.state, mid);
            // The lines of its ancestors that have siblings below.
            int32_t x = cx - indent_;
            // Climbs one ancestor and moves one indent left at a time, so `x` stays in the column
            // of that ancestor's own branch. A vertical line through the row is drawn only where a
            // later sibling has to be reached.
            for (uint32_t a = it.parent; a != kNoItem; a = items_[a].parent, x -= indent_) {
                if (items_[a].parent == kNoItem && !rootLines) break;
                if (items_[a].next != kNoItem) {
                    MoveToEx(hdc, x, y, nullptr);
                    LineTo(hdc, x, y + rowHeight_);
                }
            }
        }
        if ((style & TVS_HASBUTTONS) && HasChildren(i) && (!atRoot || rootLines)) {
            const int32_t cx = p.button + indent_ / 2;
            // A box of 9 by 9 pixels around the centre: from 4 before it to 4 after it, as the
            // right and bottom edges are exclusive.
            const Rect box{cx - 4, mid - 4, cx + 5, mid + 5};
            FillRect(hdc, box, GetSysColorBrush(COLOR_WINDOW));
            FrameRect(hdc, box, GetSysColorBrush(COLOR_BTNSHADOW));
            const HBrush ink = GetSysColorBrush(COLOR_WINDOWTEXT);
            // The bar of the minus sign, 5 pixels wide. A collapsed item gets an upright of the
            // same length over it, which makes a plus.
            FillRect(hdc, Rect{cx - 2, mid, cx + 3, mid + 1}, ink);
            if (!Expanded(i)) FillRect(hdc, Rect{cx, mid - 2, cx + 1, mid + 3}, ink);
        }
        if (ShowsState(i)) {
            const uint32_t s = StateImageMaskToIndex(it.state);
            if (stateImages_) {
                // The caller's state images replace the drawn check box. The state number is used
                // directly as the index into the list, and taking off 8 centres an image 16 high.
                ImageListDraw(stateImages_, static_cast<int>(s), hdc, p.state, mid - 8, ILD_TRANSPARENT);
            } else {
                const Rect box{p.state + 1, mid - 6, p.state + 14, mid + 7};
                DrawFrameControl(hdc, box, DFC_BUTTON,
                                 DFCS_BUTTONCHECK | DFCS_FLAT | (s == 2 ? DFCS_CHECKED : 0));
            }
        }
        // A drop target takes the selected look, its second image included, while the drag is over
        // it.
        const bool selected = (it.state & (TVIS_SELECTED | TVIS_DROPHILITED)) != 0;
        Size is;
        if (ImageListGetIconSize(images_, &is)) {
            const int index = selected ? it.selectedImage : it.image;
            ImageListDraw(images_, index, hdc, p.image, y + (rowHeight_ - is.cy) / 2,
                          ILD_TRANSPARENT | (selected && focused ? ILD_SELECTED : 0));
        }
        Rect label{p.label, y, p.labelRight, y + rowHeight_};
        if (style & TVS_FULLROWSELECT) label.right = client.right;
        // Without the focus the caret's highlight disappears unless TVS_SHOWSELALWAYS is set. Drop
        // targets and items the owner marked itself keep theirs.
        const bool shows = selected && (focused || (style & TVS_SHOWSELALWAYS) ||
                                        (it.state & TVIS_DROPHILITED) || i != caret_);
        if (shows) {
            // The caret item without focus is the case that gets the grey colour; the others here
            // use the full highlight.
            const bool active = focused || (it.state & TVIS_DROPHILITED) || i != caret_;
            FillRect(hdc, label, GetSysColorBrush(active ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
            SetTextColor(hdc, GetSysColor(active ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        } else {
            SetTextColor(hdc, GetSysColor(i == hot_ ? COLOR_HOTLIGHT : COLOR_WINDOWTEXT));
        }
        Rect text{label.left + 2, y, label.right, y + rowHeight_};
        DrawText(hdc, it.text, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
        if (focused && i == caret_) DrawFocusRect(hdc, label);
    }

    HWnd hwnd_;
    HFont font_;
    std::vector<TreeItem> items_;
    // Slots of deleted items, which NewItem takes before it lets the vector grow.
    std::vector<uint32_t> free_;
    uint32_t count_ = 0;
    uint32_t rootFirst_ = kNoItem, rootLast_ = kNoItem;
    // The rows: the items shown, their depth, and each item's row (kNoItem: hidden).
    std::vector<uint32_t> rows_;
    std::vector<uint16_t> depth_;
    // Has the length the item vector had at the last rebuild. Newer items lie past its end, so
    // readers check the index against its size.
    std::vector<uint32_t> rowOf_;
    // Starts true, so that the first use builds the rows.
    bool dirty_ = true;
    // Index of the first row shown, kept between 0 and LastTop.
    int32_t top_ = 0;
    int32_t scrollX_ = 0;  // how far the rows are scrolled across
    // Grows as wider rows are painted and goes back to 0 when all items are deleted at once.
    int32_t widest_ = 0;   // the widest row painted (content coordinates)
    int32_t rowHeight_ = 16, fixedHeight_ = 0;
    int32_t indent_ = kDefaultIndent;
    HImageList images_, stateImages_;
    bool checkboxes_ = false;
    // Indices and not handles, so they do not notice a deletion by themselves; Delete has to reset
    // those whose item went.
    uint32_t caret_ = kNoItem, hot_ = kNoItem, pressed_ = kNoItem, dropHilite_ = kNoItem;
    // The part hit and the place of the press, meaningful only while `pressed_` names an item.
    uint32_t pressFlags_ = 0;
    Point pressPoint_;
    bool tracking_ = false;
};

}  // namespace

bool RegisterTreeViewClass() {
    // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and DoubleClick would not run.
    return RegisterControlClass(WC_TREEVIEW, Procedure{&ControlProc<TreeState>, nullptr}, CS_DBLCLKS);
}

}  // namespace vexil::ui::controls
