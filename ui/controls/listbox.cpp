// The list box control: items (texts, or data an owner draws), single, multiple (LBS_MULTIPLESEL)
// or extended (LBS_EXTENDEDSEL: Ctrl toggles, Shift extends from the anchor) selection, sorting
// by the UI language's collation with case ignored (equal items keep the order they came in),
// owner-drawn items of a fixed or a variable height (WM_DRAWITEM for each item that shows in a
// paint, with ODS_SELECTED and ODS_FOCUS), and its own vertical scroll bar (WS_VSCROLL) while
// the items need more rows than show.
//
// Items live in chunks of at most kChunkMax, so that inserting into a long sorted list moves
// only a chunk; each item of a sorted list keeps its collation key, so that finding a place
// compares bytes.
#include <cstring>
#include <memory>
#include <vector>

#include "core/strings.h"
#include "platform/icui18n.h"
#include "ui/controls/controlimpl.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"
#include "ui/gdi/uifonts.h"

namespace vexil::ui::controls {

namespace {

namespace i18n = vexil::platform::i18n;

// ---- Collation keys

struct Collator {
    // Stays null when ICU could not be loaded or the open failed, which sends SortKey to its own
    // fallback.
    UCollator* collator = nullptr;
    // Set before the first attempt, so a failed open is not repeated for every key; the thread
    // then stays with the fallback order.
    bool tried = false;
    // The holders are thread_local, so this runs as their thread ends and gives each thread's
    // collator back to ICU.
    ~Collator() {
        if (collator) i18n::ucol_close(collator);
    }
};

// The collator at secondary strength (case ignored) of Chinese (pinyin) or of the user's
// locale, one per thread; null when ICU's collation cannot be opened.
UCollator* UiCollator(bool chinese) {
    // Slot 1 holds the Chinese collator and slot 0 the user's locale. Being per thread, they are
    // opened and used without a lock.
    thread_local Collator collators[2];
    Collator& c = collators[chinese ? 1 : 0];
    if (!c.tried) {
        c.tried = true;
        if (i18n::Load()) {
            UErrorCode status = U_ZERO_ERROR;
            const char* locale = chinese ? "zh" : uloc_getDefault();
            // The POSIX and C locales carry no language to sort by, and neither does a missing
            // name.
            if (!locale || !*locale || std::strcmp(locale, "en_US_POSIX") == 0 ||
                std::strcmp(locale, "c") == 0)
                locale = "";  // the root collation
            c.collator = i18n::ucol_open(locale, &status);
            // An open can report failure and still hand back an object, so it is closed here
            // instead of being kept half usable.
            if (U_FAILURE(status) && c.collator) {
                i18n::ucol_close(c.collator);
                c.collator = nullptr;
            }
            // Secondary strength drops case but keeps accents: "Resume" and "resume" get the same
            // key, while "résumé" gets another one.
            if (c.collator) i18n::ucol_setStrength(c.collator, UCOL_SECONDARY);
        }
    }
    return c.collator;
}

// The text's sort key: ICU's, else the text in lower case as big-endian units.
std::string SortKey(const std::u16string& text, bool chinese) {
    // The key is a plain byte string: comparing two keys byte by byte gives the order of the two
    // texts. This holds only between keys made the same way, so a list uses one value of `chinese`
    // for its whole life.
    std::string key;
    if (UCollator* c = UiCollator(chinese)) {
        // Most list texts are short, so the first call usually needs no second one. ICU answers
        // the length the key needs even when it does not fit.
        uint8_t small[256];
        const int32_t n = i18n::ucol_getSortKey(c, text.data(), static_cast<int32_t>(text.size()),
                                                small, sizeof small);
        if (n > 0 && n <= static_cast<int32_t>(sizeof small)) {
            key.assign(reinterpret_cast<const char*>(small), static_cast<size_t>(n));
            return key;
        }
        // The key was longer than the small buffer. The length is known now, so the second call
        // writes into a string of exactly that size; 300 bytes needed means a resize to 300 and
        // one more call.
        if (n > 0) {
            key.resize(static_cast<size_t>(n));
            i18n::ucol_getSortKey(c, text.data(), static_cast<int32_t>(text.size()),
                                  reinterpret_cast<uint8_t*>(key.data()), n);
            return key;
        }
    }
    // Reached without a collator or when ICU answers no length. Only A to Z are lowered, and the
    // high byte goes first so that byte order equals the order of the units: u'B' (0x0042) becomes
    // 0x0062 and is stored as 00 62.
    for (char16_t ch : text) {
        const char16_t lower = ch >= u'A' && ch <= u'Z' ? static_cast<char16_t>(ch + 32) : ch;
        key.push_back(static_cast<char>(lower >> 8));
        key.push_back(static_cast<char>(lower & 0xFF));
    }
    return key;
}

// ---- The items

struct Item {
    // Stays empty in a list that holds only an owner's data.
    std::u16string text;
    // Made once in Insert and not changed afterwards; its first 8 bytes are also kept as a number
    // in the chunk's prefixes.
    std::string key;  // sorted lists only
    // The owner's value. In a list without strings it is what LB_ADDSTRING passed, and
    // LB_FINDSTRING compares against it.
    uintptr_t data = 0;
    int32_t height = 0;  // owner-drawn items of variable height
    // Used by the multiple and extended modes; a single selection lives in ListBoxState::current_
    // instead.
    bool selected = false;
};

// The first 8 bytes of a key as a number that orders as the bytes do.
uint64_t KeyPrefix(const std::string& key) {
    // The first byte ends up highest, and a short key is filled with zeros below: bytes 61 62 give
    // 0x6162000000000000. Different prefixes therefore settle the order, while equal ones settle
    // nothing and the full keys must be compared.
    uint64_t p = 0;
    for (size_t i = 0; i < 8; ++i)
        p = (p << 8) | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0);
    return p;
}

// A chunk may hold exactly this many items; the next insertion splits it in two.
constexpr size_t kChunkMax = 1024;

// The items in chunks, each with the prefixes of its items' sort keys side by side, so that
// finding a place mostly compares numbers one after another.
class ItemList {
public:
    // Kept as a running count, since summing the chunks on each call would make every range check
    // walk them.
    size_t size() const { return count_; }
    // The index must be below size(), as nothing is checked here. Items are held by pointer, so
    // the reference survives insertions and chunk splits and ends when the item is erased.
    Item& at(size_t index) {
        auto [c, i] = Locate(index);
        return *chunks_[c].items[i];
    }
    // Accepts 0 to size(). The new item goes into the chunk that covers the index, and its key's
    // prefix goes to the same position in the parallel array, because UpperBound reads both by one
    // index.
    void Insert(size_t index, std::unique_ptr<Item> item) {
        ++count_;
        if (chunks_.empty()) chunks_.emplace_back();
        size_t c = 0, base = 0;
        // The test is "greater than", so an index on the border between two chunks appends to the
        // earlier one. With chunks of 512 and 513 items, index 512 goes to the end of the first
        // and index 513 to position 1 of the second.
        while (c + 1 < chunks_.size() && index > base + chunks_[c].items.size())
            base += chunks_[c++].items.size();
        Chunk& chunk = chunks_[c];
        const auto at = static_cast<ptrdiff_t>(index - base);
        // The prefix is taken before the item is moved away on the next line; after the move the
        // pointer could no longer be read.
        chunk.prefixes.insert(chunk.prefixes.begin() + at, KeyPrefix(item->key));
        chunk.items.insert(chunk.items.begin() + at, std::move(item));
        // At 1025 items the chunk splits: the first 512 stay and the other 513 move to a new chunk
        // right behind it, so the order across chunks is unchanged.
        if (chunk.items.size() > kChunkMax) {
            constexpr auto half = static_cast<ptrdiff_t>(kChunkMax / 2);
            Chunk tail;
            tail.items.assign(std::make_move_iterator(chunk.items.begin() + half),
                              std::make_move_iterator(chunk.items.end()));
            tail.prefixes.assign(chunk.prefixes.begin() + half, chunk.prefixes.end());
            // Drops the emptied pointers that the move left in the upper half.
            chunk.items.resize(kChunkMax / 2);
            chunk.prefixes.resize(kChunkMax / 2);
            // Must come last: inserting into chunks_ can move its elements, after which the
            // reference `chunk` is no longer valid.
            chunks_.insert(chunks_.begin() + static_cast<ptrdiff_t>(c) + 1, std::move(tail));
        }
    }
    void Erase(size_t index) {
        auto [c, i] = Locate(index);
        Chunk& chunk = chunks_[c];
        chunk.items.erase(chunk.items.begin() + static_cast<ptrdiff_t>(i));
        chunk.prefixes.erase(chunk.prefixes.begin() + static_cast<ptrdiff_t>(i));
        // An emptied chunk is removed at once. UpperBound looks at each probed chunk's last item
        // and would index before the start of an empty one.
        if (chunk.items.empty()) chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(c));
        --count_;
    }
    void Clear() {
        chunks_.clear();
        count_ = 0;
    }
    // The index after every item whose key is at most `key`.
    size_t UpperBound(const std::string& key) const {
        // Relies on the items standing in key order. Because equal keys are passed over, a new
        // item lands behind its equals: with keys a, b, b, c, looking for b answers 3.
        const uint64_t prefix = KeyPrefix(key);
        // Whether `key` sorts before item i of a chunk.
        auto before = [&](const Chunk& chunk, size_t i) {
            // The numbers decide nearly every comparison without touching the item. Only equal
            // prefixes follow the pointer to the full key, which std::string compares as unsigned
            // bytes, the same order the prefixes have.
            if (prefix != chunk.prefixes[i]) return prefix < chunk.prefixes[i];
            return key < chunk.items[i]->key;
        };
        // The first chunk whose last key is above `key`, then the place inside it.
        size_t lo = 0, hi = chunks_.size();
        // The search over chunks needs only each chunk's last key: if that is not above the wanted
        // key, the whole chunk lies before the place.
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (!before(chunks_[mid], chunks_[mid].items.size() - 1))
                lo = mid + 1;
            else
                hi = mid;
        }
        size_t base = 0;
        for (size_t c = 0; c < lo; ++c) base += chunks_[c].items.size();
        // No key is above the wanted one, or the list is empty, so the place is the very end.
        if (lo == chunks_.size()) return base;
        const Chunk& chunk = chunks_[lo];
        size_t first = 0, last = chunk.items.size();
        while (first < last) {
            const size_t mid = (first + last) / 2;
            if (before(chunk, mid))
                last = mid;
            else
                first = mid + 1;
        }
        return base + first;
    }
    template <class F>
    void ForEach(F&& visit) {
        // Walks the chunks in order and counts along, so a full pass avoids a Locate per item. The
        // visitor may change the items but must not insert or erase.
        size_t index = 0;
        for (Chunk& chunk : chunks_)
            for (auto& item : chunk.items) visit(index++, *item);
    }

private:
    struct Chunk {
        // Parallel to prefixes: entry i of one belongs to entry i of the other, so every
        // insertion, removal and split changes both.
        std::vector<std::unique_ptr<Item>> items;
        std::vector<uint64_t> prefixes;
    };

    // Turns a list index into chunk and position by subtracting whole chunks: with sizes 512 and
    // 513, index 600 becomes chunk 1, position 88. An index at or past size() would run off the
    // chunks, so callers check first.
    std::pair<size_t, size_t> Locate(size_t index) const {
        size_t c = 0;
        while (index >= chunks_[c].items.size()) index -= chunks_[c++].items.size();
        return {c, index};
    }

    std::vector<Chunk> chunks_;
    size_t count_ = 0;
};

// Single selection is one index (current_), multiple and extended use the flag in each item, and
// kNone selects nothing but still has a caret and scrolls.
enum class Selection { kSingle, kMultiple, kExtended, kNone };

class ListBoxState final : public ControlState {
public:
    // Cases that return have dealt with the message; cases that break let DefWindowProc see it as
    // well. Messages in the LB_ range go to ListMessage and do not reach DefWindowProc.
    LResult Handle(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) override {
        switch (message) {
            case WM_NCCREATE: {
                const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
                const uint32_t style = cs ? cs->style : 0;
                style_ = style;
                // When several of these styles are set, LBS_NOSEL wins over LBS_EXTENDEDSEL, which
                // wins over LBS_MULTIPLESEL; with none of them the mode stays single.
                if (style & LBS_NOSEL)
                    mode_ = Selection::kNone;
                else if (style & LBS_EXTENDEDSEL)
                    mode_ = Selection::kExtended;
                else if (style & LBS_MULTIPLESEL)
                    mode_ = Selection::kMultiple;
                wantsBar_ = (style & WS_VSCROLL) != 0;
                // Sorted by the language the UI speaks when the list is made.
                chineseOrder_ = IsChineseUi();
                break;
            }
            case WM_CREATE:
                // The row height must be known first, since both cutting the window to whole rows
                // and the bar's page size are worked out from it.
                MeasureFixedHeight(hwnd);
                FitIntegralHeight(hwnd);
                UpdateBar(hwnd);
                return 0;
            case WM_SETFONT:
                font_ = HFont{{static_cast<uint64_t>(wParam)}};
                MeasureFixedHeight(hwnd);
                UpdateBar(hwnd);
                if (lParam) InvalidateRect(hwnd, nullptr, true);
                return 0;
            case WM_GETFONT:
                return static_cast<LResult>(font_.value);
            case WM_ERASEBKGND:
                // Paint fills every row and the rest below them itself, so erasing beforehand
                // would only add flicker.
                return 1;
            case WM_ENABLE:
                InvalidateRect(hwnd, nullptr, false);
                return 0;
            case WM_STYLECHANGED:
                // Only style_ follows a later change. The selection mode, the wish for a scroll
                // bar and the sort language keep what WM_NCCREATE found.
                style_ = static_cast<uint32_t>(GetWindowLong(hwnd, GWL_STYLE));
                break;
            case WM_SIZE:
                UpdateBar(hwnd);
                // Sets the same top again to have it clamped: with 20 rows and top 15, growing
                // from 5 to 10 visible rows lowers the last useful top to 10, and the list moves
                // up to fill the space.
                SetTop(hwnd, top_);
                InvalidateRect(hwnd, nullptr, false);
                return 0;
            case WM_WINDOWPOSCHANGING:
                if (auto* wp = reinterpret_cast<WindowPos*>(lParam)) IntegralSize(hwnd, wp);
                break;
            case WM_PAINT:
                PaintControl(hwnd, [&](HDc hdc, const Rect& bounds) { Paint(hwnd, hdc, bounds); });
                return 0;
            case WM_SETFOCUS:
            case WM_KILLFOCUS:
                focused_ = message == WM_SETFOCUS;
                InvalidateItem(hwnd, caret_);
                if (style_ & LBS_NOTIFY)
                    NotifyParent(hwnd, focused_ ? LBN_SETFOCUS : LBN_KILLFOCUS);
                return 0;
            case WM_GETDLGCODE:
                // Asks a dialog to leave the arrow keys and typed characters to the list instead
                // of using them to move between controls.
                return DLGC_WANTARROWS | DLGC_WANTCHARS;
            case WM_LBUTTONDOWN:
                // Focus is taken before the press is handled, so the caret that Press sets is
                // already drawn with its focus rectangle.
                SetFocus(hwnd);
                Press(hwnd, PointFromParam(lParam), static_cast<uint32_t>(wParam), false);
                return 0;
            case WM_MOUSEMOVE:
                if (dragging_)
                    Press(hwnd, PointFromParam(lParam), static_cast<uint32_t>(wParam), true);
                return 0;
            case WM_LBUTTONUP:
                if (dragging_) {
                    // Cleared before the capture is released, so that a WM_CAPTURECHANGED sent by
                    // the release finds the drag already over.
                    dragging_ = false;
                    ReleaseCapture();
                }
                return 0;
            case WM_CAPTURECHANGED:
                // Capture was taken away, for instance by another window, so no button release can
                // be counted on to end the drag.
                dragging_ = false;
                return 0;
            case WM_LBUTTONDBLCLK:
                // The first click of the pair has already selected the item, so this only tells
                // the parent, and only when the point lies on an item.
                if ((style_ & LBS_NOTIFY) && ItemAt(PointFromParam(lParam)) >= 0)
                    NotifyParent(hwnd, LBN_DBLCLK);
                return 0;
            case WM_MOUSEWHEEL:
                // One full wheel step moves three rows. Multiplying before dividing lets a third
                // of a step still move one row; anything finer rounds to no movement.
                SetTop(hwnd, top_ - 3 * WheelDeltaFromParam(wParam) / WHEEL_DELTA);
                return 0;
            case WM_VSCROLL:
                // A zero lParam means the list's own bar; a scroll bar control passes its handle
                // there, and that message is left to DefWindowProc.
                if (lParam == 0) {
                    Scroll(hwnd, LoWord(wParam));
                    return 0;
                }
                break;
            case WM_KEYDOWN:
                if (Key(hwnd, static_cast<uint32_t>(wParam))) return 0;
                break;
            case WM_CHAR:
                if (TypeAhead(hwnd, static_cast<char16_t>(wParam))) return 0;
                break;
            default:
                if (message >= LB_ADDSTRING && message <= LB_ITEMFROMPOINT)
                    return ListMessage(hwnd, message, wParam, lParam);
                break;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }

private:
    bool OwnerDrawn() const { return (style_ & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
    bool Variable() const { return (style_ & LBS_OWNERDRAWVARIABLE) != 0; }
    // Without strings the lParam of LB_ADDSTRING is the item's data itself and must not be read as
    // a text pointer.
    bool HasStrings() const { return !OwnerDrawn() || (style_ & LBS_HASSTRINGS); }
    bool Multi() const { return mode_ == Selection::kMultiple || mode_ == Selection::kExtended; }
    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    bool Valid(intptr_t index) const { return index >= 0 && index < Count(); }
    bool Notifies() const { return (style_ & LBS_NOTIFY) != 0; }

    // ---- Heights and places

    void MeasureFixedHeight(HWnd hwnd) {
        // The font's row height is the starting value. With LBS_OWNERDRAWFIXED the parent is asked
        // once for all rows, and an answer outside 1 to 255 is ignored in favour of the font's
        // height.
        int32_t height = TextRowHeight(hwnd, font_);
        if (style_ & LBS_OWNERDRAWFIXED) {
            MeasureItemStruct mis;
            mis.ctlType = ODT_LISTBOX;
            mis.ctlId = static_cast<uint32_t>(GetDlgCtrlID(hwnd));
            mis.itemHeight = static_cast<uint32_t>(height);
            if (HWnd parent = GetParent(hwnd))
                SendMessage(parent, WM_MEASUREITEM, mis.ctlId, reinterpret_cast<LParam>(&mis));
            if (mis.itemHeight > 0 && mis.itemHeight <= 255) height = static_cast<int32_t>(mis.itemHeight);
        }
        itemHeight_ = height;
    }

    int32_t MeasureVariable(HWnd hwnd, int32_t index, const Item& item) const {
        // Asked once per item, from Insert, before the item is in the list: `index` is the place
        // it is about to take. The parent is offered the font's row height and may leave it.
        MeasureItemStruct mis;
        mis.ctlType = ODT_LISTBOX;
        mis.ctlId = static_cast<uint32_t>(GetDlgCtrlID(hwnd));
        mis.itemId = static_cast<uint32_t>(index);
        mis.itemHeight = static_cast<uint32_t>(itemHeight_);
        mis.itemData = item.data;
        if (HWnd parent = GetParent(hwnd))
            SendMessage(parent, WM_MEASUREITEM, mis.ctlId, reinterpret_cast<LParam>(&mis));
        // At least 1, so that every item takes up some height when rows are added up, and at most
        // 255, the same limit LB_SETITEMHEIGHT applies.
        return std::clamp<int32_t>(static_cast<int32_t>(mis.itemHeight), 1, 255);
    }

    // For variable heights the index must be valid, because it is looked up unchecked.
    int32_t HeightOf(int32_t index) { return Variable() ? items_.at(static_cast<size_t>(index)).height : itemHeight_; }

    // A list box without LBS_NOINTEGRALHEIGHT shows whole rows only: its height is cut to them.
    void IntegralSize(HWnd hwnd, WindowPos* wp) {
        if ((wp->flags & SWP_NOSIZE) || (style_ & LBS_NOINTEGRALHEIGHT) || Variable()) return;
        Rect window, client;
        GetWindowRect(hwnd, &window);
        GetClientRect(hwnd, &client);
        // Border and scroll bar height do not count as rows, so they are taken off before dividing
        // and added back after. With a frame of 4 and rows of 16, a wanted height of 110 gives 106
        // / 16 = 6 rows and becomes 100; one row is the least.
        const int32_t frame = window.Height() - client.Height();
        const int32_t rows = std::max(1, (wp->cy - frame) / itemHeight_);
        wp->cy = frame + rows * itemHeight_;
    }
    void FitIntegralHeight(HWnd hwnd) {
        if ((style_ & LBS_NOINTEGRALHEIGHT) || Variable()) return;
        Rect window;
        GetWindowRect(hwnd, &window);
        // Asks for the size the window already has. The point is the WM_WINDOWPOSCHANGING this
        // brings, in which IntegralSize does the cutting.
        SetWindowPos(hwnd, HWnd{}, 0, 0, window.Width(), window.Height(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    Rect Client(HWnd hwnd) const {
        Rect client;
        GetClientRect(hwnd, &client);
        return client;
    }

    // The item's rectangle in client coordinates (above or below the client area when it does
    // not show).
    Rect ItemRect(HWnd hwnd, int32_t index) {
        const int32_t width = Client(hwnd).Width();
        if (!Variable()) return Rect::FromSize(0, (index - top_) * itemHeight_, width, itemHeight_);
        int32_t y = 0;
        // Variable heights are summed from top_ in either direction. With top_ 3 and items 1 and 2
        // of heights 20 and 30, item 1 starts at y = -50.
        if (index >= top_) {
            for (int32_t i = top_; i < index; ++i) y += HeightOf(i);
        } else {
            for (int32_t i = index; i < top_; ++i) y -= HeightOf(i);
        }
        return Rect::FromSize(0, y, width, HeightOf(index));
    }

    // How many items show whole from `top` down.
    int32_t RowsFrom(HWnd hwnd, int32_t top) {
        const int32_t height = Client(hwnd).Height();
        // At least 1 even when not one row fits, so that paging by this number still moves.
        if (!Variable()) return std::max(1, height / std::max(1, itemHeight_));
        int32_t rows = 0, y = 0;
        for (int32_t i = top; i < Count(); ++i) {
            y += HeightOf(i);
            if (y > height) break;
            ++rows;
        }
        return std::max(1, rows);
    }

    // The largest top index that still fills the client area.
    int32_t LastTop(HWnd hwnd) {
        if (Count() == 0) return 0;
        // With 20 fixed rows of which 5 fit, the last top is 15; a list shorter than the client
        // area gives 0.
        if (!Variable()) return std::max(0, Count() - RowsFrom(hwnd, 0));
        const int32_t height = Client(hwnd).Height();
        // Adds items from the end upwards while they fit: heights 40, 40, 40, 30 in 100 pixels
        // take 30, then 70, and stop before 110, so the top is 2.
        int32_t y = 0, top = Count();
        while (top > 0 && y + HeightOf(top - 1) <= height) y += HeightOf(--top);
        // A last item taller than the client area fits nowhere; it is still allowed to be the top,
        // so the result remains a valid index.
        return std::min(top, Count() - 1);
    }

    int32_t ItemAt(Point p) {
        // Only y matters here; neither x nor the lower edge of the client area is checked. The
        // answer is -1 above the top and below the last item.
        if (p.y < 0) return -1;
        int32_t y = 0;
        for (int32_t i = top_; i < Count(); ++i) {
            const int32_t h = HeightOf(i);
            if (p.y < y + h) return i;
            y += h;
            if (!Variable() && i == top_) {
                // Fixed rows: straight to the row.
                const int32_t row = top_ + p.y / itemHeight_;
                return row < Count() ? row : -1;
            }
        }
        return -1;
    }

    // ---- Scrolling

    void UpdateBar(HWnd hwnd) {
        if (!wantsBar_) return;
        ScrollInfo info;
        info.mask = SIF_RANGE | SIF_PAGE | SIF_POS |
                    ((style_ & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
        info.min = 0;
        info.max = std::max(0, Count() - 1);
        // Page and range are counted in items, not pixels, as is the position.
        info.page = static_cast<uint32_t>(Count() ? RowsFrom(hwnd, top_) : 0);
        // With variable heights the number of rows in view changes while scrolling. Taking the
        // page from the end makes the bar's furthest position equal to LastTop: 10 items with
        // LastTop 7 give max 9 and page 3, and 9 - 3 + 1 = 7.
        if (Variable() && Count()) info.page = static_cast<uint32_t>(Count() - LastTop(hwnd));
        info.pos = top_;
        SetScrollInfo(hwnd, SB_VERT, info, true);
    }

    void SetTop(HWnd hwnd, int32_t top) {
        // Callers pass any number, such as top_ - page below zero; the clamp here is what keeps
        // top_ in range.
        top = std::clamp(top, 0, LastTop(hwnd));
        if (top == top_) return;
        top_ = top;
        UpdateBar(hwnd);
        InvalidateRect(hwnd, nullptr, false);
    }

    void EnsureVisible(HWnd hwnd, int32_t index) {
        if (!Valid(index)) return;
        // An item above the view becomes the top row; one below it is handled further down by
        // moving just far enough.
        if (index < top_) {
            SetTop(hwnd, index);
            return;
        }
        const Rect r = ItemRect(hwnd, index);
        if (r.bottom <= Client(hwnd).Height()) return;
        int32_t top = top_;
        while (top < index && ItemRectFrom(hwnd, top, index).bottom > Client(hwnd).Height()) ++top;
        SetTop(hwnd, top);
    }
    Rect ItemRectFrom(HWnd hwnd, int32_t top, int32_t index) {
        // ItemRect measures from top_, so top_ is swapped for the question and put back before
        // anything can paint or scroll by it.
        const int32_t saved = top_;
        top_ = top;
        const Rect r = ItemRect(hwnd, index);
        top_ = saved;
        return r;
    }

    void Scroll(HWnd hwnd, uint32_t request) {
        const int32_t page = RowsFrom(hwnd, top_);
        switch (request) {
            case SB_LINEUP:
                SetTop(hwnd, top_ - 1);
                break;
            case SB_LINEDOWN:
                SetTop(hwnd, top_ + 1);
                break;
            case SB_PAGEUP:
                SetTop(hwnd, top_ - page);
                break;
            case SB_PAGEDOWN:
                SetTop(hwnd, top_ + page);
                break;
            case SB_TOP:
                SetTop(hwnd, 0);
                break;
            case SB_BOTTOM:
                SetTop(hwnd, LastTop(hwnd));
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: {
                // Handle passes on only the low word, so the thumb's position is asked of the bar.
                // The 16 bits of the message's high word could not carry a row past 65535 anyway.
                ScrollInfo info;
                info.mask = SIF_TRACKPOS;
                if (GetScrollInfo(hwnd, SB_VERT, &info)) SetTop(hwnd, info.trackPos);
                break;
            }
            default:
                break;
        }
    }

    // ---- Selection

    bool IsSelected(int32_t index) {
        // The flags are not looked at in single mode, and with kNone the answer is no.
        if (mode_ == Selection::kSingle) return index == current_;
        return Multi() && Valid(index) && items_.at(static_cast<size_t>(index)).selected;
    }

    void InvalidateItem(HWnd hwnd, int32_t index) {
        // Taking -1 quietly lets callers pass current_ or caret_ without asking first whether they
        // are set.
        if (!Valid(index)) return;
        const Rect r = ItemRect(hwnd, index).Intersect(Client(hwnd));
        if (!r.IsEmpty()) InvalidateRect(hwnd, &r, false);
    }

    // Selects or clears one item (multiple selection); true when it changed.
    bool SetSelected(HWnd hwnd, int32_t index, bool selected) {
        // The index must be valid. The result decides whether LBN_SELCHANGE is sent, so setting
        // the state an item already has counts as no change.
        Item& item = items_.at(static_cast<size_t>(index));
        if (item.selected == selected) return false;
        item.selected = selected;
        InvalidateItem(hwnd, index);
        return true;
    }
    // Selects first..last (either way round) and, with `only`, clears every other item.
    bool SelectRange(HWnd hwnd, int32_t first, int32_t last, bool select, bool only) {
        if (first > last) std::swap(first, last);
        bool changed = false;
        // One pass writes every flag, both inside and outside the range, and notes only the items
        // that really changed. Selecting 3..5 when 4..6 was selected repaints 3 and 6 and leaves 4
        // and 5 alone.
        if (only) {
            std::vector<int32_t> changedItems;
            items_.ForEach([&](size_t i, Item& item) {
                const bool want = static_cast<int32_t>(i) >= first && static_cast<int32_t>(i) <= last
                                      ? select
                                      : false;
                if (item.selected != want) {
                    item.selected = want;
                    changedItems.push_back(static_cast<int32_t>(i));
                }
            });
            for (int32_t i : changedItems) InvalidateItem(hwnd, i);
            return !changedItems.empty();
        }
        // The range is clipped to the list, so an empty one is harmless: 0..-1 is swapped to -1..0
        // and then clipped to nothing. SetSelected stands before the || so that it runs for each
        // item, even after a change was found.
        for (int32_t i = std::max(first, 0); i <= std::min(last, Count() - 1); ++i)
            changed = SetSelected(hwnd, i, select) || changed;
        return changed;
    }

    void SetCaret(HWnd hwnd, int32_t index) {
        if (index == caret_) return;
        // The old and the new item are both repainted, one to lose the focus rectangle and one to
        // gain it.
        InvalidateItem(hwnd, caret_);
        caret_ = index;
        InvalidateItem(hwnd, caret_);
    }

    bool SetCurrent(HWnd hwnd, int32_t index) {
        // The result only matters to the mouse and keyboard paths, which notify the parent. The
        // list messages ignore it, so a program that sets the selection gets no LBN_SELCHANGE
        // back.
        if (index == current_) return false;
        InvalidateItem(hwnd, current_);
        current_ = index;
        InvalidateItem(hwnd, current_);
        return true;
    }

    // A click (or, with `drag`, the mouse moved with the button held) on the client point.
    void Press(HWnd hwnd, Point p, uint32_t keys, bool drag) {
        // Capture keeps the mouse moves coming when the pointer leaves the list. In multiple mode
        // each click toggles one item, so there is nothing to drag.
        if (!drag && !dragging_ && mode_ != Selection::kMultiple) {
            SetCapture(hwnd);
            dragging_ = true;
        }
        if (drag) {
            const int32_t height = Client(hwnd).Height();
            // Each mouse move outside scrolls by one row; y is then pulled back inside, so the
            // item at the edge is the one dragged to.
            if (p.y < 0) SetTop(hwnd, top_ - 1);
            if (p.y >= height) SetTop(hwnd, top_ + 1);
            p.y = std::clamp(p.y, 0, height - 1);
        }
        const int32_t index = ItemAt(p);
        if (index < 0 || mode_ == Selection::kNone) return;
        bool changed = false;
        switch (mode_) {
            case Selection::kSingle:
                changed = SetCurrent(hwnd, index);
                SetCaret(hwnd, index);
                break;
            case Selection::kMultiple:
                if (drag) return;
                // A plain click toggles in this mode and leaves all other items as they are.
                changed = SetSelected(hwnd, index, !IsSelected(index));
                SetCaret(hwnd, index);
                anchor_ = index;
                break;
            case Selection::kExtended: {
                const bool ctrl = (keys & MK_CONTROL) != 0, shift = (keys & MK_SHIFT) != 0;
                // Moves inside the item the drag has already reached change nothing, which avoids
                // running through the whole list for every mouse move.
                if (drag && index == caret_) return;
                if (shift || drag) {
                    // The anchor stays put while the range changes: with anchor 3, Shift and a
                    // click on 6 selects 3..6, and a following one on 2 selects 2..3 and clears
                    // the rest. Ctrl keeps what is selected outside the range.
                    const int32_t from = Valid(anchor_) ? anchor_ : 0;
                    if (ctrl && !drag)
                        changed = SelectRange(hwnd, from, index, true, false);
                    else
                        changed = SelectRange(hwnd, from, index, true, !ctrl);
                } else if (ctrl) {
                    changed = SetSelected(hwnd, index, !IsSelected(index));
                    anchor_ = index;
                } else {
                    changed = SelectRange(hwnd, index, index, true, true);
                    anchor_ = index;
                }
                SetCaret(hwnd, index);
                break;
            }
            default:
                break;
        }
        // The parent is told last, when selection, caret and scroll position are settled, so a
        // handler that asks for the current item gets the new one.
        EnsureVisible(hwnd, index);
        if (changed && Notifies()) NotifyParent(hwnd, LBN_SELCHANGE);
    }

    bool Key(HWnd hwnd, uint32_t vk) {
        // Keys answered with false go on to DefWindowProc; an empty list has nowhere to move and
        // takes none.
        if (Count() == 0) return false;
        // Movement starts at the caret, else at the selected item, else at item 0.
        const int32_t from = Valid(caret_) ? caret_ : (Valid(current_) ? current_ : 0);
        // A page is one row less than fits, so that one row of the old view stays in sight; it
        // still moves by at least one.
        const int32_t page = std::max(1, RowsFrom(hwnd, top_) - 1);
        int32_t to;
        switch (vk) {
            case VK_UP:
            case VK_LEFT:
                to = from - 1;
                break;
            case VK_DOWN:
            case VK_RIGHT:
                to = from + 1;
                break;
            case VK_PRIOR:
                to = from - page;
                break;
            case VK_NEXT:
                to = from + page;
                break;
            case VK_HOME:
                to = 0;
                break;
            case VK_END:
                to = Count() - 1;
                break;
            case VK_SPACE:
                // Extended mode toggles only with Ctrl held, to match the Ctrl click. In the other
                // cases the key is not used here, and the space can still arrive as WM_CHAR for
                // TypeAhead.
                if (mode_ == Selection::kMultiple ||
                    (mode_ == Selection::kExtended && GetKeyState(VK_CONTROL) < 0)) {
                    if (SetSelected(hwnd, from, !IsSelected(from)) && Notifies())
                        NotifyParent(hwnd, LBN_SELCHANGE);
                    anchor_ = from;
                    return true;
                }
                return false;
            default:
                return false;
        }
        // Stops at the ends instead of wrapping around; Page Down near the end goes to the last
        // item.
        to = std::clamp(to, 0, Count() - 1);
        MoveCaret(hwnd, to, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0);
        return true;
    }

    void MoveCaret(HWnd hwnd, int32_t to, bool shift, bool ctrl) {
        bool changed = false;
        switch (mode_) {
            case Selection::kSingle:
                changed = SetCurrent(hwnd, to);
                break;
            case Selection::kExtended:
                // Shift stretches the selection from the anchor, which does not move. Without a
                // valid anchor the range is the target item alone.
                if (shift)
                    changed = SelectRange(hwnd, Valid(anchor_) ? anchor_ : to, to, true, !ctrl);
                else if (!ctrl) {
                    // Plain movement selects just the target and makes it the anchor. With Ctrl
                    // alone nothing is selected, so the caret can be walked to an item and
                    // Ctrl+Space used there.
                    changed = SelectRange(hwnd, to, to, true, true);
                    anchor_ = to;
                }
                break;
            // Multiple mode and no-selection mode move only the caret; in multiple mode the space
            // bar then toggles the item.
            default:
                break;
        }
        SetCaret(hwnd, to);
        EnsureVisible(hwnd, to);
        if (changed && Notifies()) NotifyParent(hwnd, LBN_SELCHANGE);
    }

    // A typed character moves to the next item whose text starts with it.
    bool TypeAhead(HWnd hwnd, char16_t ch) {
        // Control characters such as Enter and Escape are left to DefWindowProc.
        if (!HasStrings() || ch < u' ' || Count() == 0) return false;
        const char16_t want[2] = {ch, 0};
        // The search begins behind the caret, so typing the same letter again steps through the
        // items that start with it and wraps around at the end.
        const int32_t start = Valid(caret_) ? caret_ : -1;
        const int32_t found = Find(start, want, false);
        if (found >= 0) MoveCaret(hwnd, found, false, false);
        // The character counts as used even when no item matches.
        return true;
    }

    // ---- Finding

    int32_t Find(int32_t after, const char16_t* text, bool exact) {
        const int32_t n = Count();
        if (n == 0) return static_cast<int32_t>(LB_ERR);
        const std::u16string_view want = text;
        for (int32_t k = 1; k <= n; ++k) {
            // Begins after `after` and wraps, reaching the starting item last: with 5 items and
            // after = 4 the order is 0, 1, 2, 3, 4. Any negative value begins at item 0.
            const int32_t i = ((after < 0 ? -1 : after) + k) % n;
            const Item& item = items_.at(static_cast<size_t>(i));
            // In a list without strings the pointer value itself is the data being looked for; it
            // is not read as text.
            if (!HasStrings()) {
                if (item.data == reinterpret_cast<uintptr_t>(text)) return i;
                continue;
            }
            // Lengths are checked first. An exact match needs equal length, a prefix match at
            // least the wanted length; case is ignored in both.
            if (exact ? item.text.size() != want.size() : item.text.size() < want.size()) continue;
            if (marvane::StrCompareNoCaseN(item.text.c_str(), text, want.size()) == 0) return i;
        }
        return static_cast<int32_t>(LB_ERR);
    }

    // ---- Adding and removing

    LResult Insert(HWnd hwnd, intptr_t index, LParam lParam, bool sorted) {
        auto item = std::make_unique<Item>();
        if (HasStrings()) {
            const auto* text = reinterpret_cast<const char16_t*>(lParam);
            // The string is copied into the item, so the caller's buffer is needed only during the
            // call.
            if (!text) return LB_ERR;
            item->text.assign(text);
        } else {
            item->data = static_cast<uintptr_t>(lParam);
        }
        // LB_ADDSTRING passes -1 for the end, and LB_INSERTSTRING accepts it too. Count() itself
        // is also a valid place; anything beyond is refused before the list is touched.
        if (index == -1) index = Count();
        if (index < 0 || index > Count()) return LB_ERR;
        if ((style_ & LBS_SORT) && HasStrings()) {
            item->key = SortKey(item->text, chineseOrder_);
            // LB_ADDSTRING lets the key choose the place. LB_INSERTSTRING keeps the index it was
            // given but the item still gets a key, because later searches compare with it.
            if (sorted) index = static_cast<intptr_t>(items_.UpperBound(item->key));
        }
        const auto at = static_cast<int32_t>(index);
        if (Variable()) item->height = MeasureVariable(hwnd, at, *item);
        items_.Insert(static_cast<size_t>(at), std::move(item));
        // Selection, caret and anchor follow their items: a caret on 2 becomes 3 when something is
        // inserted at 2. Marks of -1 are below any place and stay unset.
        for (int32_t* mark : {&current_, &caret_, &anchor_})
            if (*mark >= at) ++*mark;
        UpdateBar(hwnd);
        InvalidateFrom(hwnd, at);
        // The index the item really got, which in a sorted list can be anywhere.
        return at;
    }

    LResult Delete(HWnd hwnd, intptr_t index) {
        if (!Valid(index)) return LB_ERR;
        const auto at = static_cast<int32_t>(index);
        items_.Erase(static_cast<size_t>(at));
        // Deleting the selected item of a single selection leaves none selected. Caret and anchor
        // keep their number and so land on the following item, or on the one before when the last
        // was deleted: of 5 items, deleting 4 moves a caret on 4 to 3. Deleting the sole item
        // gives -1.
        for (int32_t* mark : {&current_, &caret_, &anchor_}) {
            if (*mark == at && mark == &current_)
                *mark = -1;
            else if (*mark > at || (*mark == at && *mark >= Count()))
                --*mark;
        }
        top_ = std::clamp(top_, 0, LastTop(hwnd));
        UpdateBar(hwnd);
        InvalidateFrom(hwnd, at);
        return Count();
    }

    void InvalidateFrom(HWnd hwnd, int32_t index) {
        const Rect client = Client(hwnd);
        Rect r = index < top_ ? client : ItemRect(hwnd, index);
        r.top = std::max(r.top, 0);
        // An insertion or removal shifts all rows below it, so the area runs down to the bottom
        // edge.
        r.bottom = client.bottom;
        r.left = client.left;
        r.right = client.right;
        if (!r.IsEmpty()) InvalidateRect(hwnd, &r, false);
    }

    // ---- The list messages

    LResult ListMessage(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
        const auto index = static_cast<intptr_t>(wParam);
        switch (message) {
            case LB_ADDSTRING:
                return Insert(hwnd, -1, lParam, true);
            case LB_INSERTSTRING:
                // Narrowing to 32 bits first makes a -1 passed as a 32-bit value count as -1,
                // meaning the end.
                return Insert(hwnd, static_cast<int32_t>(index), lParam, false);
            case LB_DELETESTRING:
                return Delete(hwnd, index);
            case LB_RESETCONTENT:
                // All marks are reset with the items, since any of them left over would point into
                // an empty list. Row height and styles are kept.
                items_.Clear();
                current_ = -1;
                caret_ = anchor_ = -1;
                top_ = 0;
                UpdateBar(hwnd);
                InvalidateRect(hwnd, nullptr, false);
                return LB_OKAY;
            case LB_GETCOUNT:
                return Count();
            case LB_GETTEXT: {
                auto* out = reinterpret_cast<char16_t*>(lParam);
                if (!Valid(index) || !out) return LB_ERR;
                const Item& item = items_.at(static_cast<size_t>(index));
                if (!HasStrings()) {
                    std::memcpy(out, &item.data, sizeof item.data);
                    return sizeof item.data;
                }
                // No buffer size is passed, so the caller must have room for the length from
                // LB_GETTEXTLEN plus one unit for the terminator.
                std::memcpy(out, item.text.data(), item.text.size() * sizeof(char16_t));
                out[item.text.size()] = u'\0';
                return static_cast<LResult>(item.text.size());
            }
            case LB_GETTEXTLEN:
                if (!Valid(index)) return LB_ERR;
                return HasStrings() ? static_cast<LResult>(items_.at(static_cast<size_t>(index)).text.size())
                                    : static_cast<LResult>(sizeof(uintptr_t));
            case LB_GETITEMDATA:
                if (!Valid(index)) return LB_ERR;
                return static_cast<LResult>(items_.at(static_cast<size_t>(index)).data);
            case LB_SETITEMDATA:
                if (!Valid(index)) return LB_ERR;
                items_.at(static_cast<size_t>(index)).data = static_cast<uintptr_t>(lParam);
                // An owner may draw from this value, so the row is painted again.
                InvalidateItem(hwnd, static_cast<int32_t>(index));
                return LB_OKAY;
            case LB_SETCURSEL:
                if (mode_ != Selection::kSingle) return LB_ERR;
                // Any invalid index, including the usual -1, clears the selection and answers
                // LB_ERR, so that answer does not mean nothing happened. The caret stays where it
                // was.
                if (!Valid(index)) {
                    SetCurrent(hwnd, -1);
                    return LB_ERR;
                }
                SetCurrent(hwnd, static_cast<int32_t>(index));
                SetCaret(hwnd, static_cast<int32_t>(index));
                EnsureVisible(hwnd, static_cast<int32_t>(index));
                return index;
            case LB_GETCURSEL:
                if (mode_ == Selection::kSingle) return current_;
                // With several or no items selectable there is no one current item, so the caret's
                // item is answered.
                return Valid(caret_) ? caret_ : LB_ERR;
            case LB_GETSEL:
                if (!Valid(index)) return LB_ERR;
                return IsSelected(static_cast<int32_t>(index)) ? 1 : 0;
            case LB_SETSEL: {
                if (!Multi()) return LB_ERR;
                const auto which = static_cast<intptr_t>(lParam);
                // Here wParam is the new state and lParam the item, the reverse of most list
                // messages; -1 applies the state to the whole list.
                if (which == -1) {
                    SelectRange(hwnd, 0, Count() - 1, wParam != 0, false);
                    return LB_OKAY;
                }
                if (!Valid(which)) return LB_ERR;
                SetSelected(hwnd, static_cast<int32_t>(which), wParam != 0);
                SetCaret(hwnd, static_cast<int32_t>(which));
                return LB_OKAY;
            }
            case LB_SELITEMRANGE: {
                if (!Multi()) return LB_ERR;
                // Both ends travel in one lParam, 16 bits each, so the range can reach no further
                // than item 65535. Items outside it keep their state.
                SelectRange(hwnd, static_cast<int32_t>(LoWord(static_cast<uintptr_t>(lParam))),
                            static_cast<int32_t>(HiWord(static_cast<uintptr_t>(lParam))),
                            wParam != 0, false);
                return LB_OKAY;
            }
            case LB_GETSELCOUNT: {
                if (!Multi()) return LB_ERR;
                LResult n = 0;
                items_.ForEach([&](size_t, Item& item) { n += item.selected; });
                return n;
            }
            case LB_GETSELITEMS: {
                auto* out = reinterpret_cast<int32_t*>(lParam);
                if (!Multi() || (!out && wParam)) return LB_ERR;
                LResult n = 0;
                const auto room = static_cast<LResult>(wParam);
                items_.ForEach([&](size_t i, Item& item) {
                    // Indices come out in rising order, and at most `room` of them are written;
                    // the answer is the number written, not the number selected.
                    if (item.selected && n < room) out[n++] = static_cast<int32_t>(i);
                });
                return n;
            }
            case LB_SETANCHORINDEX:
                if (!Valid(index)) return LB_ERR;
                anchor_ = static_cast<int32_t>(index);
                return LB_OKAY;
            case LB_GETANCHORINDEX:
                return anchor_;
            case LB_SETCARETINDEX:
                if (!Valid(index)) return LB_ERR;
                SetCaret(hwnd, static_cast<int32_t>(index));
                EnsureVisible(hwnd, static_cast<int32_t>(index));
                return LB_OKAY;
            case LB_GETCARETINDEX:
                // A list that has items but no caret yet answers 0, the same item from which
                // keyboard movement would begin.
                return caret_ >= 0 ? caret_ : (Count() ? 0 : LB_ERR);
            case LB_GETTOPINDEX:
                return top_;
            case LB_SETTOPINDEX:
                if (Count() && !Valid(index)) return LB_ERR;
                // The wish is clamped like any other scrolling: with 20 rows and 5 in view, asking
                // for 18 gives 15.
                SetTop(hwnd, static_cast<int32_t>(index));
                return LB_OKAY;
            case LB_FINDSTRING:
            case LB_FINDSTRINGEXACT:
            case LB_SELECTSTRING: {
                const auto* text = reinterpret_cast<const char16_t*>(lParam);
                if (!text && HasStrings()) return LB_ERR;
                const int32_t found =
                    Find(static_cast<int32_t>(index), text, message == LB_FINDSTRINGEXACT);
                if (message == LB_SELECTSTRING && found >= 0) {
                    // LB_SELECTSTRING replaces the current item in single mode but adds the match
                    // to the selection in the multiple modes. Like the other list messages it
                    // sends no notification.
                    if (mode_ == Selection::kSingle)
                        SetCurrent(hwnd, found);
                    else if (Multi())
                        SetSelected(hwnd, found, true);
                    SetCaret(hwnd, found);
                    EnsureVisible(hwnd, found);
                }
                return found;
            }
            case LB_GETITEMRECT: {
                auto* out = reinterpret_cast<Rect*>(lParam);
                if (!out || (!Valid(index) && !(index == 0 && Count() == 0))) return LB_ERR;
                *out = ItemRect(hwnd, static_cast<int32_t>(index));
                return 1;
            }
            case LB_SETITEMHEIGHT: {
                const auto height = static_cast<int32_t>(LoWord(static_cast<uintptr_t>(lParam)));
                // Zero is refused because the fixed row height is used as a divisor.
                if (height <= 0 || height > 255) return LB_ERR;
                if (Variable()) {
                    if (!Valid(index)) return LB_ERR;
                    items_.at(static_cast<size_t>(index)).height = height;
                } else {
                    // Fixed rows share one height, so the index in wParam is not looked at.
                    itemHeight_ = height;
                }
                UpdateBar(hwnd);
                InvalidateRect(hwnd, nullptr, false);
                return LB_OKAY;
            }
            case LB_GETITEMHEIGHT:
                if (Variable()) return Valid(index) ? HeightOf(static_cast<int32_t>(index)) : LB_ERR;
                return itemHeight_;
            case LB_ITEMFROMPOINT: {
                const Point p = PointFromParam(lParam);
                const int32_t found = ItemAt(p);
                // The row lookup does not check the client area, so a point beside or below it may
                // still find a row; the high word of the answer then says 1 for outside.
                const bool outside = !Client(hwnd).Contains(p) || found < 0;
                const int32_t nearest = found >= 0 ? found : std::max(0, Count() - 1);
                return MakeLParam(nearest, outside ? 1 : 0);
            }
            default:
                return LB_ERR;
        }
    }

    // ---- Painting

    void Paint(HWnd hwnd, HDc hdc, const Rect& paint) {
        const Rect client = Client(hwnd);
        const HBrush back =
            ControlColours(hwnd, hdc, WM_CTLCOLORLISTBOX, COLOR_WINDOWTEXT, COLOR_WINDOW);
        // Read after ControlColours has prepared the DC and kept aside, because the loop below
        // keeps changing the text colour.
        const ColorRef text = GetTextColor(hdc);
        const HFont oldFont = SelectObject(hdc, ControlFont(font_));
        SetBkMode(hdc, TRANSPARENT);
        const bool enabled = IsWindowEnabled(hwnd);
        int32_t y = 0;
        for (int32_t i = top_; i < Count() && y < client.bottom; ++i) {
            const Rect r = Rect::FromSize(0, y, client.Width(), HeightOf(i));
            // Advanced before the skip below, or the rows after a skipped one would be drawn too
            // high.
            y = r.bottom;
            if (r.Intersect(paint).IsEmpty()) continue;
            const bool selected = IsSelected(i);
            const bool focus = focused_ && i == caret_;
            Item& item = items_.at(static_cast<size_t>(i));
            if (OwnerDrawn()) {
                // The owner draws inside the item only.
                const int saved = SaveDC(hdc);
                // Together with SaveDC this confines the owner to its row; RestoreDC then undoes
                // the clip and whatever colours or font the owner left selected.
                IntersectClipRect(hdc, r.left, r.top, r.right, r.bottom);
                SendDrawItem(hwnd, ODT_LISTBOX, static_cast<uint32_t>(i),
                             (selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) |
                                 (enabled ? 0 : ODS_DISABLED),
                             hdc, r, item.data);
                RestoreDC(hdc, saved);
                // Background, highlight and focus rectangle of such a row are all the owner's
                // business, told to it through the ODS_ flags.
                continue;
            }
            if (selected) {
                FillRect(hdc, r, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else {
                FillRect(hdc, r, back);
                // Set for every row, because a selected row before this one will have left the
                // highlight's text colour in the DC.
                SetTextColor(hdc, enabled ? text : GetSysColor(COLOR_GRAYTEXT));
            }
            Rect textBox{r.left + 2, r.top, r.right - 2, r.bottom};
            DrawText(hdc, item.text, &textBox, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            if (focus) DrawFocusRect(hdc, r);
        }
        // Covers the space under the last item, or the whole client area of an empty list, as
        // nothing was erased beforehand.
        if (y < client.bottom) FillRect(hdc, Rect{0, y, client.right, client.bottom}, back);
        SelectObject(hdc, oldFont);
    }

    ItemList items_;
    // Copied at creation and renewed on WM_STYLECHANGED, so that painting and key handling need
    // not ask the window each time.
    uint32_t style_ = 0;
    Selection mode_ = Selection::kSingle;
    HFont font_;
    // Not zero even before WM_CREATE has measured the font, as a size change arriving earlier
    // would divide by it. With variable heights it is only the height offered to the parent.
    int32_t itemHeight_ = 16;
    // Index of the first row shown, between 0 and LastTop after each SetTop.
    int32_t top_ = 0;
    int32_t current_ = -1;  // single selection
    int32_t caret_ = -1;    // the item with the focus rectangle
    int32_t anchor_ = -1;   // where Shift extends from
    bool focused_ = false;
    // True from a button press until release or loss of capture; without it, mouse moves are
    // ignored.
    bool dragging_ = false;
    // From WS_VSCROLL at creation; without it the list still scrolls by wheel and keys but sets no
    // bar.
    bool wantsBar_ = false;
    // Fixed at creation because keys from two collators cannot be compared: a change midway would
    // spoil the order UpperBound searches by.
    bool chineseOrder_ = false;
};

}  // namespace

bool RegisterListBoxClass() {
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all, and with it LBN_DBLCLK. Each
    // window gets its own ListBoxState through ControlProc.
    return RegisterControlClass(WC_LISTBOX, Procedure{&ControlProc<ListBoxState>, nullptr},
                                CS_DBLCLKS);
}

}  // namespace vexil::ui::controls
