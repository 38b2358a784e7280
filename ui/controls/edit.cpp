/*
 * Implements the edit control: a window class whose text, selection, scrolling, undo and painting
 * are worked out here on top of a TextBuffer. EditProc finds the window's Edit by its handle and
 * passes messages to Edit::Handle, which turns keys, characters, mouse and EM_ messages into
 * selection moves or text changes. Typing, pasting, cutting and deleting run through Replace,
 * which records the undo step, has ApplyChange alter the buffer, then scrolls the caret into view
 * and notifies the parent. Positions are UTF-16 units; one set of geometry helpers turns them into
 * client pixels for painting, hit testing and the caret, so that these agree. A notification can
 * destroy the window, so code that goes on after Notify has to look at its answer or at the dead
 * flag.
 */
#include "ui/controls/edit.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include "ui/controls/controls.h"
#include "ui/controls/menus.h"
#include "ui/controls/textbuffer.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/timers.h"
#include "ui/core/window.h"
#include "ui/gdi/dc.h"
#include "ui/gdi/gdiobjects.h"
#include "ui/gdi/raster.h"
#include "ui/gdi/text.h"
#include "ui/gdi/uifonts.h"
#include "ui/services/clipboard.h"

namespace vexil::ui {

namespace {

// What the user may type before EM_LIMITTEXT; EM_LIMITTEXT 0 lifts it to the most.
constexpr size_t kDefaultLimit = 32767;
constexpr size_t kLargestLimit = 0x7FFFFFFE;
// What the window system keeps of a long text as the window's text (tree dumps).
constexpr size_t kShownTextUnits = 256;
// Pixels kept free on the left and right until EM_SETMARGINS changes them, and what EC_USEFONTINFO
// puts back.
constexpr int32_t kDefaultMargin = 2;
constexpr char16_t kDefaultMask = u'\u25CF';
// The caret blinks on this timer of the edit's window while it has the focus.
constexpr uintptr_t kBlinkTimer = 0x56454454;
// Half a blink: each tick turns the caret over, so it shows for 530 ms and is gone for 530 ms.
constexpr uint32_t kBlinkMs = 530;

// The first half of a UTF-16 surrogate pair. A cut right after such a unit would leave half a
// character, which is why Replace and EM_GETLINE step back by one unit when their cut falls there.
bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
// The second half of a pair. Counting the units that are not low halves counts code points: "a"
// and one emoji are three units but two points, so a password of them shows two masks.
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Grapheme and word boundaries of one line by ICU (falling back to code points).
class Breaks {
public:
    // The iterators are opened on first use, kept for the life of the edit and closed here once; a
    // copy of a Breaks would close them a second time.
    ~Breaks() {
        if (chars_) ubrk_close(chars_);
        if (words_) ubrk_close(words_);
    }
    // The boundaries of `text` (a line), 0 and its length included.
    void Graphemes(const std::u16string& text, std::vector<size_t>* out) { Run(false, text, out); }
    void Words(const std::u16string& text, std::vector<size_t>* out) { Run(true, text, out); }

private:
    // The result rises from 0 to the length of the text and so has at least one entry; an empty
    // line gives 0 alone. Callers rely on this when they take size() - 1 as the last index.
    void Run(bool words, const std::u16string& text, std::vector<size_t>* out) {
        out->clear();
        out->push_back(0);
        UBreakIterator*& it = words ? words_ : chars_;
        UErrorCode status = U_ZERO_ERROR;
        if (!it) it = ubrk_open(words ? UBRK_WORD : UBRK_CHARACTER, "", nullptr, 0, &status);
        // Cleared so that setText is judged by its own outcome. An open that failed shows as a
        // null iterator instead, and is tried again on the next call.
        status = U_ZERO_ERROR;
        // The iterator reads the caller's string where it lies, so the boundaries are gathered
        // before returning and each call sets its text anew.
        if (it) ubrk_setText(it, text.data(), static_cast<int32_t>(text.size()), &status);
        if (!it || U_FAILURE(status)) {
            // Without ICU a stop goes before each unit that is not a low surrogate. For "a", a
            // pair and "b" (four units) that gives 0, 1, 3, 4, so a pair is still not split.
            for (size_t i = 1; i <= text.size(); ++i)
                if (i == text.size() || !IsLow(text[i])) out->push_back(i);
            return;
        }
        // 0 is in the list already, so the walk begins with the first boundary after it.
        for (int32_t b = ubrk_following(it, 0); b != UBRK_DONE; b = ubrk_next(it))
            out->push_back(static_cast<size_t>(b));
        if (out->back() != text.size()) out->push_back(text.size());
    }

    UBreakIterator* chars_ = nullptr;
    UBreakIterator* words_ = nullptr;
};

// The state of one edit window, owned by tEdits and used on the window's thread. It keeps its own
// copy of the window style, which has to be read again whenever the style changes.
class Edit {
public:
    explicit Edit(HWnd hwnd) : hwnd_(hwnd) {}
    // The measuring device context is the edit's own. The font set by WM_SETFONT stays the
    // caller's and is not deleted here.
    ~Edit() {
        if (measure_) DeleteDC(measure_);
    }

    LResult Handle(uint32_t message, WParam wParam, LParam lParam);
    // How many EditProc calls are running for this window, one inside the other. A SendMessage to
    // the parent can lead back here, so the object may be freed only when this is 0 again.
    int depth = 0;
    // Set at WM_NCDESTROY. The object lives on until the outermost message returns, so members can
    // still be read, but the window should no longer be used.
    bool dead = false;

private:
    // ---- State helpers
    bool Multi() const { return (style_ & ES_MULTILINE) != 0; }
    bool ReadOnly() const { return (style_ & ES_READONLY) != 0; }
    // The edit's own context menu at a screen point (-1, -1 from the keyboard: at the caret's
    // line, the field's left): Undo, Cut, Copy, Paste, Delete, Select All, each greyed where it
    // would do nothing; the choice is sent to the edit as its message.
    void ContextMenu(HWnd hwnd, Point screen) {
        // The choice acts on this edit's selection, and an edit without the focus hides its
        // selection unless it has ES_NOHIDESEL.
        if (GetFocus() != hwnd) SetFocus(hwnd);
        if (screen.x == -1 && screen.y == -1) {
            Rect r;
            GetClientRect(hwnd, &r);
            screen = Point{r.left + 2, r.top + r.Height() / 2};
            ClientToScreen(hwnd, &screen);
        }
        const bool zh = IsChineseUi();
        const bool selected = anchor_ != caret_;
        const HMenu menu = CreatePopupMenu();
        auto add = [&](uint32_t id, const char16_t* en, const char16_t* cn, bool on) {
            AppendMenu(menu, on ? MF_ENABLED : MF_GRAYED, id, zh ? cn : en);
        };
        // The ids are the messages to send, so no table from id to action is needed. The
        // conditions repeat those of the message handlers: a password can be deleted but not cut
        // or copied, since that would put its text on the clipboard.
        add(WM_UNDO, u"&Undo", u"撤消(&U)", canUndo_ && !ReadOnly());
        AppendMenu(menu, MF_SEPARATOR, 0, {});
        add(WM_CUT, u"Cu&t", u"剪切(&T)", selected && !ReadOnly() && !Password());
        add(WM_COPY, u"&Copy", u"复制(&C)", selected && !Password());
        add(WM_PASTE, u"&Paste", u"粘贴(&P)",
            !ReadOnly() && IsClipboardFormatAvailable(CF_UNICODETEXT));
        add(WM_CLEAR, u"&Delete", u"删除(&D)", selected && !ReadOnly());
        AppendMenu(menu, MF_SEPARATOR, 0, {});
        const LResult length = SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
        add(EM_SETSEL, u"Select &All", u"全选(&A)",
            length > 0 && !(SelStart() == 0 && SelEnd() >= static_cast<size_t>(length)));
        const uint32_t command =
            TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, hwnd);
        DestroyMenu(menu);
        // 0 means the menu was closed without a choice. The window may have been destroyed while
        // the menu was up, hence the second test before anything is sent to it.
        if (!command || !IsWindow(hwnd)) return;
        // Select All is the one command with parameters: from 0 to -1, which EM_SETSEL takes as
        // the end of the text.
        if (command == EM_SETSEL)
            SendMessage(hwnd, EM_SETSEL, 0, -1);
        else
            SendMessage(hwnd, command, 0, 0);
    }
    // A mask character counts in single-line edits alone; a multiline edit may store one but shows
    // its text as it is.
    bool Password() const { return passwordChar_ != 0 && !Multi(); }
    // The anchor may lie on either side of the caret. Code that needs a range takes SelStart and
    // SelEnd, the range being [start, end), empty when both are equal.
    size_t SelStart() const { return std::min(anchor_, caret_); }
    size_t SelEnd() const { return std::max(anchor_, caret_); }
    // Sends a notification to the parent; false when the edit is gone since.
    bool Notify(uint32_t code);

    // ---- Text changes
    void SetText(std::u16string_view text);
    // Replaces the selection; `limited` applies the limit (EN_MAXTEXT when it cuts); false when
    // the edit went away in a notification.
    bool Replace(std::u16string text, bool undoable, bool limited, bool typing);
    // Puts `insert` in the place of `removeCount` units at `pos` and repaints what that moved.
    // Selection, undo step and notifications are left to the callers, Replace and Undo; until they
    // set the caret it may lie past the end of the text.
    void ApplyChange(size_t pos, size_t removeCount, std::u16string_view insert);
    bool Undo();
    // Gives the window system a short form of the text to keep. It calls DefWindowProc directly,
    // because a WM_SETTEXT sent to the window would come back to Handle and reset the text, the
    // selection and the undo step.
    void SyncShownText();

    // ---- Caret and selection
    size_t PrevStop(size_t pos);
    size_t NextStop(size_t pos);
    size_t WordStop(size_t pos, bool forward);
    // Bounds a position to the text and moves it off the middle of a surrogate pair or of a CR LF
    // break. With "ab\r\ncd", position 3 becomes 2.
    size_t Snap(size_t pos);
    void MoveCaret(size_t pos, bool extend);
    void SetSelection(size_t anchor, size_t caret);
    // Carries out the keys that move or delete. Each movement ends at MoveCaret, which extends the
    // selection while Shift is held; the deleting and clipboard keys return before that.
    void OnKey(uint32_t vk);
    bool OnChar(char16_t ch);
    bool Copy();
    bool Paste();

    // ---- Geometry
    void EnsureFont();
    Rect FormatRect() const;
    int32_t VisibleLines() const;
    std::u16string DisplayLine(size_t line) const;
    size_t DisplayColumn(size_t line, size_t column) const;
    int32_t TextWidth(std::u16string_view text);
    // The width a single line's text takes as shown (a password's mask in its place).
    int32_t ShownWidth(std::u16string_view real);
    // The width of the first `upto` units of a shown line, its tabs reaching the tab stops, and
    // the line drawn so.
    int32_t ShownPrefix(std::u16string_view shown, size_t upto);
    void DrawShown(HDc dc, int32_t x, int32_t y, std::u16string_view shown);
    // The first tab stop past `x` (pixels from the line's start).
    int32_t TabStopAfter(int32_t x) const;
    int32_t LineIndent(size_t line, const std::u16string& shown);
    // Client x of a column of a line, and the column nearest a client x.
    int32_t XOfColumn(size_t line, size_t column);
    size_t ColumnAtX(size_t line, int32_t x);
    size_t CharFromPoint(Point p);
    Rect LineRect(size_t line) const;
    void InvalidateLines(size_t first, size_t last);
    void InvalidateFrom(size_t line);
    Rect CaretRect();
    void UpdateTextInput();
    // Keeps the caret in view (scrolling as needed).
    void ScrollCaret();
    void ScrollTo(size_t firstLine, int32_t xOffset, bool notify);
    void Paint();

    HWnd hwnd_;
    uint32_t style_ = 0;
    TextBuffer text_;
    // Positions in UTF-16 units. The caret is the end that moves and the anchor the one that stays
    // while a selection is extended; equal values mean no selection.
    size_t anchor_ = 0, caret_ = 0;
    // The client x that Up, Down, Page Up and Page Down aim for, so that passing through a short
    // line does not lose the column; -1 when there is none and the caret's own x is taken.
    int32_t preferredX_ = -1;
    HFont font_;
    // A device context with the edit's font selected, for measuring outside WM_PAINT. While it is
    // null, TextWidth answers 0.
    HDc measure_;
    int32_t lineHeight_ = 16, aveChar_ = 7;
    int32_t marginLeft_ = kDefaultMargin, marginRight_ = kDefaultMargin;
    // True once EM_SETRECT or EM_SETRECTNP gave a rectangle. FormatRect then answers rect_
    // unchanged, and the margins and the centring of a single line have no part in it.
    bool customRect_ = false;
    Rect rect_;
    // The scroll position: the line at the top of the format rectangle (0 in a single-line edit)
    // and the pixels by which the text is moved to the left. ScrollTo keeps both from going below
    // 0.
    size_t firstLine_ = 0;
    int32_t xOffset_ = 0;
    bool modified_ = false;
    size_t limit_ = kDefaultLimit;
    char16_t passwordChar_ = 0;
    // A high surrogate that came by WM_CHAR and waits for its low half, which comes as a message
    // of its own; 0 when none waits.
    char16_t pendingHigh_ = 0;
    bool focused_ = false;
    bool caretOn_ = true;  // the blink's phase
    // A mouse selection is under way: set by the button going down, cleared by its release, by
    // loss of the capture or of the focus.
    bool tracking_ = false;
    bool composing_ = false;
    // The input method's unfinished text. It is not in text_: painting inserts it at the caret for
    // display, and it is dropped when the composition or the focus ends.
    std::u16string composition_;
    int32_t compositionCursor_ = 0;
    // The one change that can be undone: at `pos`, `removed` was taken out and `inserted` put in.
    // `typing` marks a step that further typed characters may still join. It counts only while
    // canUndo_ is true.
    struct UndoStep {
        size_t pos = 0;
        std::u16string removed, inserted;
        bool typing = false;
    } undo_;
    bool canUndo_ = false;
    Breaks breaks_;
    // Scratch space for the boundary lists, kept to save allocations. Each call into breaks_ with
    // it overwrites the list, so its contents hold only until the next such call.
    std::vector<size_t> stops_;
    std::vector<int32_t> tabStops_;  // dialog units (quarters of the average width); none: 32 apart
};

// Where a scroll code moves a position (lines or pixels) from `now`: by a line or a page, to the
// thumb, the top or `last`; never below 0.
int64_t ScrollTarget(uint32_t code, int64_t now, int64_t line, int64_t page, int64_t thumb,
                     int64_t last) {
    int64_t to = now;
    switch (code) {
        case SB_LINEUP:
            to = now - line;
            break;
        case SB_LINEDOWN:
            to = now + line;
            break;
        case SB_PAGEUP:
            to = now - page;
            break;
        case SB_PAGEDOWN:
            to = now + page;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            to = thumb;
            break;
        case SB_TOP:
            to = 0;
            break;
        case SB_BOTTOM:
            to = last;
            break;
        // Other codes, SB_ENDSCROLL among them, leave the position where it is.
        default:
            break;
    }
    return std::max<int64_t>(0, to);
}

// ---- Per-window state: the class procedure finds its edit by the handle (windows are handled
// on their own thread only).

thread_local std::unordered_map<uint64_t, std::unique_ptr<Edit>> tEdits;

// Null before WM_NCCREATE, after the state was erased, and for a window of another thread, as the
// map is per thread.
Edit* FindEdit(HWnd hwnd) {
    auto it = tEdits.find(hwnd.value);
    return it == tEdits.end() ? nullptr : it->second.get();
}

// The state is made at WM_NCCREATE, before the message is handled, so that Handle sees this
// message too. Messages outside that lifetime go to DefWindowProc.
LResult EditProc(void*, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    if (message == WM_NCCREATE) tEdits[hwnd.value] = std::make_unique<Edit>(hwnd);
    Edit* e = FindEdit(hwnd);
    if (!e) return DefWindowProc(hwnd, message, wParam, lParam);
    ++e->depth;
    LResult r = e->Handle(message, wParam, lParam);
    // The erase waits for the outermost call. If the parent destroys the edit during EN_CHANGE,
    // WM_NCDESTROY is handled at depth 2 or more, and Replace below it still returns through a
    // living object.
    if (--e->depth == 0 && e->dead) tEdits.erase(hwnd.value);
    return r;
}

bool Edit::Notify(uint32_t code) {
    // An edit that is no child window has no parent to tell. That counts as success, since nothing
    // could have destroyed it here.
    if (!(style_ & WS_CHILD)) return true;
    HWnd parent = GetParent(hwnd_);
    if (parent)
        SendMessage(
            parent, WM_COMMAND,
            MakeWParam(static_cast<int32_t>(GetDlgCtrlID(hwnd_)), static_cast<int32_t>(code)),
            static_cast<LParam>(hwnd_.value));
    // SendMessage returns after the parent has handled the notification, so a destruction it
    // caused is already recorded.
    return !dead;
}

// ---- Text

void Edit::SyncShownText() {
    std::u16string shown;
    if (passwordChar_ != 0 && !Multi()) {
        // One mask for each code point, so the window's text carries neither the characters nor
        // their number of units. It is cut at 256 masks.
        size_t points = 0;
        for (size_t i = 0; i < text_.Length(); ++i) points += !IsLow(text_.At(i));
        shown.assign(std::min(points, kShownTextUnits), passwordChar_);
    } else {
        shown = text_.Substr(0, kShownTextUnits);
        // A text of 300 units is kept as its first 256 and an ellipsis. Messages such as
        // WM_GETTEXT answer from text_ and are not shortened by this.
        if (text_.Length() > kShownTextUnits) shown += u"\u2026";
    }
    DefWindowProc(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LParam>(shown.c_str()));
}

void Edit::SetText(std::u16string_view text) {
    // A new text starts afresh: selection, scroll position, modified flag, undo step and a waiting
    // surrogate all belong to the old one. The limit is not applied and no notification is sent
    // from here.
    text_.SetText(text);
    anchor_ = caret_ = 0;
    firstLine_ = 0;
    xOffset_ = 0;
    modified_ = false;
    canUndo_ = false;
    undo_ = UndoStep{};
    pendingHigh_ = 0;
    SyncShownText();
    InvalidateRect(hwnd_, nullptr, true);
    UpdateTextInput();
}

void Edit::ApplyChange(size_t pos, size_t removeCount, std::u16string_view insert) {
    // Taken before the change, to tell afterwards whether the lines below have moved.
    const size_t linesBefore = text_.LineCount();
    const size_t line = text_.LineFromPos(pos);
    text_.Erase(pos, removeCount);
    text_.Insert(pos, insert);
    // Only the one line needs painting when no line was added or removed and the insertion ends
    // where it began. The second test matters when a selected break is replaced by text with a
    // break: the count stays the same, but two lines have changed.
    if (text_.LineCount() == linesBefore && text_.LineFromPos(pos + insert.size()) == line)
        InvalidateLines(line, line);
    else
        InvalidateFrom(line);
    SyncShownText();
}

// The text is narrowed step by step (line break, case, limit, width) before anything is stored, so
// the undo step holds exactly what went in. Then come buffer, caret, EN_UPDATE, scrolling and
// EN_CHANGE, and EN_MAXTEXT last when something was cut.
bool Edit::Replace(std::u16string text, bool undoable, bool limited, bool typing) {
    const size_t start = SelStart(), end = SelEnd();
    // A single-line edit takes the text up to its first line break and drops the rest.
    if (!Multi()) {
        const size_t cut = text.find_first_of(u"\r\n");
        if (cut != std::u16string::npos) text.resize(cut);
    }
    // Case is changed unit by unit, which keeps the length. A result that would need a surrogate
    // pair is not taken and the original unit stays.
    if (style_ & ES_UPPERCASE)
        for (char16_t& c : text)
            c = static_cast<char16_t>(u_toupper(c) <= 0xFFFF ? u_toupper(c) : c);
    if (style_ & ES_LOWERCASE)
        for (char16_t& c : text)
            c = static_cast<char16_t>(u_tolower(c) <= 0xFFFF ? u_tolower(c) : c);
    bool maxed = false;
    if (limited) {
        // The selection is about to go, so its length counts as free. With a limit of 10, a text
        // of 8 and 3 selected, 5 stay and 5 fit: pasting 7 units keeps 5 and reports EN_MAXTEXT.
        const size_t kept = text_.Length() - (end - start);
        // A text set by the program may already be longer than the limit; the room is then 0
        // rather than a wrapped unsigned difference.
        const size_t room = kept >= limit_ ? 0 : limit_ - kept;
        if (text.size() > room) {
            size_t n = room;
            // The cut must not part a surrogate pair, so the whole character is left out.
            if (n > 0 && IsHigh(text[n - 1])) --n;
            text.resize(n);
            maxed = true;
        }
    }
    if (limited && !Multi() && !(style_ & ES_AUTOHSCROLL) && !text.empty()) {
        // A field that does not scroll takes what fits its width, whole graphemes.
        const std::u16string before = text_.Substr(0, start);
        const std::u16string after = text_.Substr(end, text_.Length() - end);
        const int32_t room = FormatRect().Width();
        // Measures the line as it would be with the first n units inserted, in masks for a
        // password.
        auto fits = [&](size_t n) {
            return ShownWidth(before + text.substr(0, n) + after) <= room;
        };
        if (!fits(text.size())) {
            breaks_.Graphemes(text, &stops_);
            const std::vector<size_t> stops = stops_;
            // Bisection over the grapheme boundaries. The middle is rounded up so that lo = mid
            // always advances. If stops 0, 1 and 2 fit and 3 does not: mid 2 fits, mid 3 does not,
            // and 2 remains.
            size_t lo = 0, hi = stops.size() - 1;  // stops[lo] fits, stops[hi + 1] does not
            while (lo < hi) {
                const size_t mid = (lo + hi + 1) / 2;
                if (fits(stops[mid]))
                    lo = mid;
                else
                    hi = mid - 1;
            }
            text.resize(stops[lo]);
            maxed = true;
        }
    }
    // Nothing to insert and nothing to remove: the undo step and the modified flag stay, and no
    // EN_UPDATE or EN_CHANGE is sent. With a selection an empty text goes on, as that is how
    // deletion is done.
    if (text.empty() && start == end) {
        if (maxed) return Notify(EN_MAXTEXT);
        return true;
    }
    std::u16string removed = text_.Substr(start, end - start);
    if (undoable) {
        // Characters typed one after the other join one step. After "a" at 5 the step ends at 5 +
        // 1 = 6, so "b" typed at 6 extends it to "ab" and one undo removes both. Typing elsewhere
        // or over a selection starts a new step.
        if (typing && canUndo_ && undo_.typing && removed.empty() &&
            start == undo_.pos + undo_.inserted.size()) {
            undo_.inserted += text;
        } else {
            undo_ = UndoStep{start, removed, text, typing};
        }
        canUndo_ = true;
    } else {
        // The stored step would no longer fit the positions after this change, so it is given up.
        canUndo_ = false;
    }
    ApplyChange(start, end - start, text);
    anchor_ = caret_ = start + text.size();
    modified_ = true;
    preferredX_ = -1;
    // Sent after the text has changed but before the edit scrolls. A false answer means the window
    // is gone, and nothing more may be done with it.
    if (!Notify(EN_UPDATE)) return false;
    ScrollCaret();
    UpdateTextInput();
    if (!Notify(EN_CHANGE)) return false;
    if (maxed) return Notify(EN_MAXTEXT);
    return true;
}

bool Edit::Undo() {
    if (!canUndo_ || ReadOnly()) return false;
    // Copied because undo_ is overwritten below while the step's lengths are still needed.
    UndoStep step = undo_;
    ApplyChange(step.pos, step.inserted.size(), step.removed);
    // Undoing again puts the change back.
    undo_ = UndoStep{step.pos, step.removed, step.inserted, false};
    // The step now describes the way back. Undoing the typing of "ab" at 5 leaves removed "ab" and
    // inserted "", so the next undo inserts "ab" at 5 again. With typing false, later characters
    // do not join it.
    std::swap(undo_.removed, undo_.inserted);
    anchor_ = caret_ = step.pos + step.removed.size();
    modified_ = true;
    // True even when the window has gone: the answer says that the undo took place.
    if (!Notify(EN_UPDATE)) return true;
    ScrollCaret();
    UpdateTextInput();
    Notify(EN_CHANGE);
    return true;
}

// ---- Caret and selection

size_t Edit::Snap(size_t pos) {
    pos = std::min(pos, text_.Length());
    if (pos > 0 && pos < text_.Length()) {
        const char16_t c = text_.At(pos);
        // The two cases exclude each other, so the position moves back by one unit at most.
        if (IsLow(c) && IsHigh(text_.At(pos - 1))) --pos;
        if (c == u'\n' && text_.At(pos - 1) == u'\r') --pos;
    }
    return pos;
}

// The grapheme boundary before `pos`. From the start of a line it goes to the end of the text of
// the line above, so Backspace there removes the whole line break, be it one unit or two.
size_t Edit::PrevStop(size_t pos) {
    if (pos == 0) return 0;
    const size_t line = text_.LineFromPos(pos);
    const size_t start = text_.LineStart(line);
    // There is a line above, because `pos` is not 0 and the first line starts at 0.
    if (pos == start) return text_.LineStart(line - 1) + text_.LineLength(line - 1);
    breaks_.Graphemes(text_.Line(line), &stops_);
    const size_t col = pos - start;
    size_t prev = 0;
    for (size_t s : stops_) {
        if (s >= col) break;
        prev = s;
    }
    return start + prev;
}

// The grapheme boundary after `pos`. From the end of a line's text it steps over the whole break
// to the next line, and at the end of the text it stays, which Delete takes as nothing to remove.
size_t Edit::NextStop(size_t pos) {
    const size_t line = text_.LineFromPos(pos);
    const size_t start = text_.LineStart(line);
    const size_t length = text_.LineLength(line);
    if (pos >= start + length)
        return line + 1 < text_.LineCount() ? text_.LineStart(line + 1) : text_.Length();
    breaks_.Graphemes(text_.Line(line), &stops_);
    const size_t col = pos - start;
    for (size_t s : stops_)
        if (s > col) return start + s;
    return start + length;
}

// The target of Ctrl with an arrow. It works within one line; at the line's edge it falls back to
// a single step across the break.
size_t Edit::WordStop(size_t pos, bool forward) {
    const size_t line = text_.LineFromPos(pos);
    const size_t start = text_.LineStart(line);
    const std::u16string shown = text_.Line(line);
    const size_t col = pos - start;
    if (forward ? col >= shown.size() : col == 0) return forward ? NextStop(pos) : PrevStop(pos);
    breaks_.Words(shown, &stops_);
    auto isSpace = [&](size_t at) { return at < shown.size() && u_isUWhiteSpace(shown[at]); };
    if (forward) {
        // Forward ends at the start of the next word. In "foo  bar" from 0 the first boundary past
        // it is 3, a space, so it goes on to 5.
        size_t i = 0;
        while (i < stops_.size() && stops_[i] <= col) ++i;
        // Past the word and the spaces after it.
        while (i + 1 < stops_.size() && isSpace(stops_[i])) ++i;
        return start + (i < stops_.size() ? stops_[i] : shown.size());
    }
    // Backward takes the last boundary before the caret that does not begin with a space. In "foo
    // bar" that is 5 from the end and 0 from 5.
    size_t best = 0;
    for (size_t i = 0; i < stops_.size() && stops_[i] < col; ++i)
        if (!isSpace(stops_[i])) best = stops_[i];
    return start + best;
}

void Edit::SetSelection(size_t anchor, size_t caret) {
    anchor = Snap(anchor);
    caret = Snap(caret);
    if (anchor == anchor_ && caret == caret_) return;
    // The lines from the lowest to the highest of the old and new ends are repainted, so a
    // highlight that disappears is wiped as well as a new one drawn.
    const size_t lo = std::min({anchor, caret, anchor_, caret_});
    const size_t hi = std::max({anchor, caret, anchor_, caret_});
    anchor_ = anchor;
    caret_ = caret;
    InvalidateLines(text_.LineFromPos(lo), text_.LineFromPos(hi));
}

void Edit::MoveCaret(size_t pos, bool extend) {
    // Without `extend` the anchor goes along and the selection collapses at the new position.
    SetSelection(extend ? anchor_ : pos, pos);
    ScrollCaret();
    UpdateTextInput();
}

void Edit::OnKey(uint32_t vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const size_t line = text_.LineFromPos(caret_);
    // Stays -1 for the keys that do not move by lines, which clears the remembered x at the end of
    // the method.
    int32_t keepX = -1;
    size_t to = caret_;
    switch (vk) {
        case VK_LEFT:
        case VK_RIGHT: {
            // A selection collapses to the side of the arrow; Ctrl moves by words.
            const bool forward = vk == VK_RIGHT;
            if (!shift && !ctrl && anchor_ != caret_)
                to = forward ? SelEnd() : SelStart();
            else if (ctrl)
                to = WordStop(caret_, forward);
            else
                to = forward ? NextStop(caret_) : PrevStop(caret_);
            break;
        }
        case VK_HOME:
            to = ctrl ? 0 : text_.LineStart(line);
            break;
        case VK_END:
            to = ctrl ? text_.Length() : text_.LineStart(line) + text_.LineLength(line);
            break;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            // With a single line there is nowhere to go up or down, so these keys act like Left
            // and Right.
            if (!Multi()) {
                to = (vk == VK_UP || vk == VK_PRIOR) ? PrevStop(caret_) : NextStop(caret_);
                break;
            }
            const size_t step = (vk == VK_UP || vk == VK_DOWN)
                                    ? 1
                                    : static_cast<size_t>(std::max(1, VisibleLines() - 1));
            const bool up = vk == VK_UP || vk == VK_PRIOR;
            // From the first line Up goes to the start of the text, and from the last line Down to
            // its end.
            if (up && line == 0) {
                to = 0;
                break;
            }
            if (!up && line + 1 >= text_.LineCount()) {
                to = text_.Length();
                break;
            }
            const size_t target = up ? (line >= step ? line - step : 0)
                                     : std::min(line + step, text_.LineCount() - 1);
            keepX =
                preferredX_ >= 0 ? preferredX_ : XOfColumn(line, caret_ - text_.LineStart(line));
            to = text_.LineStart(target) + ColumnAtX(target, keepX);
            break;
        }
        case VK_DELETE:
            if (ReadOnly()) return;
            if (shift) {
                // Shift with Delete cuts, but the text is removed only once it has reached the
                // clipboard. Copy also refuses an empty selection, so then nothing is deleted.
                if (Password() || !Copy()) return;
                Replace(std::u16string(), true, false, false);
                return;
            }
            if (anchor_ == caret_) {
                const size_t next = NextStop(caret_);
                if (next == caret_) return;
                // Deletion always works on a selection, so the grapheme after the caret is made
                // one. No repaint is needed for it, as Replace repaints the line.
                anchor_ = next;
            }
            Replace(std::u16string(), true, false, false);
            return;
        case VK_INSERT:
            if (ctrl && !shift && !Password()) Copy();
            if (shift && !ctrl && !ReadOnly()) Paste();
            return;
        default:
            return;
    }
    MoveCaret(to, shift);
    // Set after the move, from the x aimed for and not from where the caret landed, so that the
    // next line key aims for it again.
    preferredX_ = keepX;
}

// Takes what the keyboard made into characters. Ctrl with a letter comes as a control code, so the
// clipboard and undo shortcuts are handled here and not in OnKey.
bool Edit::OnChar(char16_t ch) {
    switch (ch) {
        case 0x01:  // Ctrl+A
            SetSelection(0, text_.Length());
            ScrollCaret();
            UpdateTextInput();
            return true;
        case 0x03:  // Ctrl+C
            if (!Password()) Copy();
            return true;
        case 0x18:  // Ctrl+X
            if (!ReadOnly() && !Password() && anchor_ != caret_ && Copy())
                Replace(std::u16string(), true, false, false);
            return true;
        case 0x16:  // Ctrl+V
            if (!ReadOnly()) Paste();
            return true;
        case 0x1A:  // Ctrl+Z
            Undo();
            return true;
        default:
            break;
    }
    // The shortcuts above check this for themselves, because selecting and copying work in a
    // read-only edit too.
    if (ReadOnly()) return true;
    if (ch == u'\b') {
        if (anchor_ == caret_) {
            const size_t prev = PrevStop(caret_);
            if (prev == caret_) return true;
            anchor_ = prev;
        }
        Replace(std::u16string(), true, false, false);
        return true;
    }
    std::u16string insert;
    if (ch == u'\r' || ch == u'\n') {
        if (!Multi()) return true;
        // Enter puts in CR LF whichever of the two characters arrived.
        insert = u"\r\n";
    } else if (ch == u'\t') {
        if (!Multi()) return true;
        insert = u"\t";
    } else if (ch < 0x20 || ch == 0x7F) {
        return true;
    } else if (IsHigh(ch)) {
        // Held back until its low half comes: inserting it now would store half a character and
        // notify the parent of it.
        pendingHigh_ = ch;
        return true;
    } else if (IsLow(ch)) {
        if (!pendingHigh_) return true;
        insert = {pendingHigh_, ch};
        pendingHigh_ = 0;
    } else {
        if ((style_ & ES_NUMBER) && !(ch >= u'0' && ch <= u'9')) return true;
        insert.assign(1, ch);
    }
    // A high half followed by any other character is forgotten.
    pendingHigh_ = 0;
    Replace(std::move(insert), true, true, true);
    return true;
}

bool Edit::Copy() {
    // Answers false with nothing selected and for a password, so callers that cut can make the
    // removal depend on it.
    if (anchor_ == caret_ || Password()) return false;
    if (!OpenClipboard(hwnd_)) return false;
    // The old contents go before the new text is set. The clipboard is closed whether or not this
    // worked, since leaving it open would keep others out.
    const bool ok =
        EmptyClipboard() && SetClipboardText(text_.Substr(SelStart(), SelEnd() - SelStart()));
    CloseClipboard();
    return ok;
}

bool Edit::Paste() {
    if (!OpenClipboard(hwnd_)) return false;
    std::u16string text;
    const bool got = GetClipboardText(&text);
    // Closed before the text is inserted, as Replace notifies the parent, whose code may want the
    // clipboard itself.
    CloseClipboard();
    if (!got) return false;
    return Replace(std::move(text), true, true, false);
}

// ---- Geometry

void Edit::EnsureFont() {
    // Made once and used for every later font. If it cannot be made, or the font cannot be
    // measured, the line height and average width stay as they were (16 and 7 at first), so
    // divisions by them remain valid.
    if (!measure_) measure_ = CreateCompatibleDC(HDc{});
    if (!measure_) return;
    HFont f = font_ ? font_ : HFont{GetStockObject(DEFAULT_GUI_FONT)};
    SelectObject(measure_, f);
    TextMetric tm;
    if (GetTextMetrics(measure_, &tm) && tm.height > 0) {
        lineHeight_ = tm.height;
        aveChar_ = std::max(1, tm.aveCharWidth);
    }
}

// Where the text goes, in client pixels. A single line is centred: with 24 pixels of height and a
// line of 16 it takes 4 to 20. In a window lower than the line it starts at 0 and is cut at the
// bottom.
Rect Edit::FormatRect() const {
    if (customRect_) return rect_;
    Rect client;
    GetClientRect(hwnd_, &client);
    Rect r{client.left + marginLeft_, client.top, client.right - marginRight_, client.bottom};
    if (!Multi()) {
        const int32_t top = std::max<int32_t>(0, (client.Height() - lineHeight_) / 2);
        r.top = top;
        r.bottom = std::min(client.bottom, top + lineHeight_);
    }
    return r;
}

int32_t Edit::VisibleLines() const {
    const Rect r = FormatRect();
    // Whole rows only, and at least 1 so that paging and scrolling still move in a very low
    // window: 100 pixels with lines of 16 are 6 rows.
    return std::max(1, r.Height() / std::max(1, lineHeight_));
}

std::u16string Edit::DisplayLine(size_t line) const {
    if (!Password()) return text_.Line(line);
    const std::u16string real = text_.Line(line);
    size_t points = 0;
    for (char16_t c : real) points += !IsLow(c);
    return std::u16string(points, passwordChar_);
}

// Turns a column of the real line into one of the shown line. In a password the units before it
// are counted as code points: column 3 after "a" and a surrogate pair is the third unit but the
// second mask.
size_t Edit::DisplayColumn(size_t line, size_t column) const {
    if (!Password()) return column;
    const std::u16string real = text_.Substr(text_.LineStart(line), column);
    size_t points = 0;
    for (char16_t c : real) points += !IsLow(c);
    return points;
}

int32_t Edit::TextWidth(std::u16string_view text) {
    if (text.empty() || !measure_) return 0;
    Size s;
    return GetTextExtentPoint32(measure_, text, &s) ? s.cx : 0;
}

int32_t Edit::ShownWidth(std::u16string_view real) {
    if (!Password()) return ShownPrefix(real, real.size());
    size_t points = 0;
    for (char16_t c : real) points += !IsLow(c);
    return TextWidth(std::u16string(points, passwordChar_));
}

int32_t Edit::TabStopAfter(int32_t x) const {
    // Tab stops are in quarters of the average character width. At a width of 7 the default of 32
    // units is 56 pixels.
    auto px = [this](int32_t units) { return units * aveChar_ / 4; };
    int32_t last = 0, interval = px(32);
    if (!tabStops_.empty()) {
        // A stop exactly at x does not count, so that a tab always takes up some width.
        for (int32_t stop : tabStops_)
            if (px(stop) > x) return px(stop);
        // Past the last stop the last spacing repeats.
        last = px(tabStops_.back());
        const int32_t before = tabStops_.size() > 1 ? px(tabStops_[tabStops_.size() - 2]) : 0;
        if (last - before > 0) interval = last - before;
    }
    interval = std::max(1, interval);
    if (x < last) return last;
    // The next multiple of the interval past the last stop. With stops at 28 and 56 pixels and x =
    // 60 the interval is 28, and 56 + (4 / 28 + 1) * 28 gives 84. Without stops of its own and an
    // interval of 56, x = 56 gives 112.
    return last + ((x - last) / interval + 1) * interval;
}

int32_t Edit::ShownPrefix(std::u16string_view shown, size_t upto) {
    shown = shown.substr(0, std::min(upto, shown.size()));
    if (shown.find(u'\t') == std::u16string_view::npos) return TextWidth(shown);
    int32_t x = 0;
    size_t from = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != u'\t') continue;
        // The text between two tabs is measured as one piece and the tab moves on from its end.
        // With letters 7 pixels wide, "ab" ends at 14, the tab goes to 56 and a "c" after it ends
        // at 63.
        x = TabStopAfter(x + TextWidth(shown.substr(from, i - from)));
        from = i + 1;
    }
    return x + TextWidth(shown.substr(from));
}

void Edit::DrawShown(HDc dc, int32_t x, int32_t y, std::u16string_view shown) {
    if (shown.find(u'\t') == std::u16string_view::npos) {
        TextOut(dc, x, y, shown);
        return;
    }
    int32_t at = 0;
    size_t from = 0;
    // Runs one past the end so that the piece after the last tab is drawn too. The steps must
    // match those of ShownPrefix, or the caret and the highlight would part from the text.
    for (size_t i = 0; i <= shown.size(); ++i) {
        if (i < shown.size() && shown[i] != u'\t') continue;
        const std::u16string_view part = shown.substr(from, i - from);
        if (!part.empty()) TextOut(dc, x + at, y, part);
        at += TextWidth(part);
        if (i < shown.size()) at = TabStopAfter(at);
        from = i + 1;
    }
}

int32_t Edit::LineIndent(size_t, const std::u16string& shown) {
    const uint32_t align = style_ & (ES_CENTER | ES_RIGHT);
    if (!align) return 0;
    const int32_t room = FormatRect().Width() - ShownPrefix(shown, shown.size());
    // A line as wide as the field or wider starts at the left, and scrolling reaches the rest.
    if (room <= 0) return 0;
    // Right-aligned text leaves one pixel for the caret after it: in a field of 100 a text of 40
    // starts at 59 and ends at 99. Centred it starts at 30. ES_RIGHT wins when both are set.
    return (align & ES_CENTER) && !(align & ES_RIGHT) ? room / 2
                                                      : (align & ES_RIGHT ? room - 1 : 0);
}

// Client x of a column given in real units. The scroll offset is taken off, so the result can lie
// left or right of the window.
int32_t Edit::XOfColumn(size_t line, size_t column) {
    const std::u16string shown = DisplayLine(line);
    const size_t at = std::min(DisplayColumn(line, column), shown.size());
    return FormatRect().left - xOffset_ + LineIndent(line, shown) + ShownPrefix(shown, at);
}

size_t Edit::ColumnAtX(size_t line, int32_t x) {
    const std::u16string real = text_.Line(line);
    breaks_.Graphemes(real, &stops_);
    const std::vector<size_t> stops = stops_;
    // The widths grow with the column: the nearest stop by bisection.
    size_t lo = 0, hi = stops.size() - 1;
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (XOfColumn(line, stops[mid]) <= x)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Bisection found the last stop at or left of x; now the nearer of the two neighbours is
    // taken. With stops at 7 and 14, x = 11 is 4 from one and 3 from the other and goes to 14. A
    // tie stays on the left.
    if (lo + 1 < stops.size()) {
        const int32_t left = XOfColumn(line, stops[lo]), right = XOfColumn(line, stops[lo + 1]);
        if (x - left > right - x) ++lo;
    }
    return stops[lo];
}

size_t Edit::CharFromPoint(Point p) {
    const Rect r = FormatRect();
    size_t line = firstLine_;
    if (Multi()) {
        // Integer division rounds towards 0, so a point just above the text would count as row 0.
        // The extra 1 makes it the line above, and a drag over the top edge then scrolls upwards.
        const int32_t row = (p.y - r.top) / std::max(1, lineHeight_) - (p.y < r.top ? 1 : 0);
        const int64_t l = static_cast<int64_t>(firstLine_) + row;
        // Points above the first or below the last line belong to those lines.
        line = static_cast<size_t>(
            std::clamp<int64_t>(l, 0, static_cast<int64_t>(text_.LineCount()) - 1));
    }
    return text_.LineStart(line) + ColumnAtX(line, p.x);
}

Rect Edit::LineRect(size_t line) const {
    Rect client;
    GetClientRect(hwnd_, &client);
    const Rect r = FormatRect();
    if (!Multi()) return Rect{client.left, r.top, client.right, r.bottom};
    const int64_t row = static_cast<int64_t>(line) - static_cast<int64_t>(firstLine_);
    // Worked out in 64 bits and bounded, since a line far from the view would not fit a 32-bit
    // coordinate: 100 million rows of 16 pixels are 1.6 billion. The bound leaves room to add the
    // line height.
    const int32_t top = static_cast<int32_t>(
        std::clamp<int64_t>(r.top + row * lineHeight_, -0x3FFFFFFF, 0x3FFFFFFF));
    return Rect{client.left, top, client.right, top + lineHeight_};
}

void Edit::InvalidateLines(size_t first, size_t last) {
    // Lines wholly above the view have nothing to repaint. Those below it drop out when the
    // rectangle is cut to the client area.
    if (last < firstLine_ && Multi()) return;
    Rect client;
    GetClientRect(hwnd_, &client);
    Rect r = LineRect(first).Union(LineRect(last)).Intersect(client);
    if (!r.IsEmpty()) InvalidateRect(hwnd_, &r, false);
}

void Edit::InvalidateFrom(size_t line) {
    Rect client;
    GetClientRect(hwnd_, &client);
    Rect r = LineRect(line);
    r.bottom = client.bottom;
    r.left = client.left;
    r.right = client.right;
    r = r.Intersect(client);
    if (!r.IsEmpty()) InvalidateRect(hwnd_, &r, false);
}

Rect Edit::CaretRect() {
    const size_t line = text_.LineFromPos(caret_);
    size_t column = caret_ - text_.LineStart(line);
    int32_t x = XOfColumn(line, column);
    if (composing_) {
        // During a composition the caret stands inside the unfinished text. The cursor is bounded
        // to it, as it comes from outside and the string may be shorter.
        const size_t at = std::min<size_t>(static_cast<size_t>(std::max(0, compositionCursor_)),
                                           composition_.size());
        x += TextWidth(std::u16string_view(composition_).substr(0, at));
    }
    const Rect row = LineRect(line);
    return Rect{x, row.top, x + 1, row.bottom};
}

// Brings the blinking and the input method's area in line with the caret. It is called after
// whatever may move the caret on the screen, and does nothing without the focus, since WM_SETFOCUS
// calls it again.
void Edit::UpdateTextInput() {
    if (!focused_) return;
    // A caret that moved shows at once and blinks from there.
    if (!caretOn_) {
        caretOn_ = true;
        Rect caret = CaretRect();
        InvalidateRect(hwnd_, &caret, false);
    }
    SetTimer(hwnd_, kBlinkTimer, kBlinkMs);
    if (ReadOnly()) {
        // No area means no text input, so the input method is not offered for a read-only text.
        SetTextInputArea(hwnd_, nullptr);
        return;
    }
    const Rect caret = CaretRect();
    SetTextInputArea(hwnd_, &caret);
}

void Edit::ScrollCaret() {
    const size_t line = text_.LineFromPos(caret_);
    size_t first = firstLine_;
    if (Multi()) {
        const size_t visible = static_cast<size_t>(VisibleLines());
        if (line < first) first = line;
        if (line >= first + visible) first = line - visible + 1;
    }
    const Rect r = FormatRect();
    const int32_t width = std::max(1, r.Width());
    const std::u16string shown = DisplayLine(line);
    const size_t at = std::min(DisplayColumn(line, caret_ - text_.LineStart(line)), shown.size());
    // Measured from the left edge of the unscrolled text, like xOffset_, so the two can be
    // compared.
    const int32_t x = LineIndent(line, shown) + ShownPrefix(shown, at);
    int32_t offset = xOffset_;
    // Jumps of a quarter of the width, as the caret nears an edge.
    if (x < offset) offset = std::max(0, x - width / 4);
    // In a field of 100 pixels a caret at 150 gives 150 - 100 + 1 + 25 = 76 and shows at 74. Back
    // at 60 the offset becomes 60 - 25 = 35 and it shows at 25. There is then room to type before
    // the next jump.
    if (x >= offset + width - 1) offset = x - width + 1 + width / 4;
    ScrollTo(first, offset, false);
}

void Edit::ScrollTo(size_t firstLine, int32_t xOffset, bool notify) {
    const size_t lines = text_.LineCount();
    const size_t visible = static_cast<size_t>(VisibleLines());
    // The last line may not rise above the bottom row. After a deletion this also pulls back a
    // first line that has become too large, as ScrollCaret passes the old one in.
    const size_t most = lines > visible ? lines - visible : 0;
    firstLine = Multi() ? std::min(firstLine, most) : 0;
    xOffset = std::max(0, xOffset);
    if (firstLine == firstLine_ && xOffset == xOffset_) return;
    const bool vertical = firstLine != firstLine_, horizontal = xOffset != xOffset_;
    const int64_t rows = static_cast<int64_t>(firstLine_) - static_cast<int64_t>(firstLine);
    firstLine_ = firstLine;
    xOffset_ = xOffset;
    Rect client;
    GetClientRect(hwnd_, &client);
    if (!horizontal && rows > -VisibleLines() && rows < VisibleLines()) {
        // What stays in view moves; only what scrolls in is painted.
        const Rect r = FormatRect();
        Rect area{client.left, r.top, client.right, r.bottom};
        ScrollWindowEx(hwnd_, 0, static_cast<int32_t>(rows) * lineHeight_, &area, &area, nullptr,
                       nullptr, SW_INVALIDATE);
    } else {
        InvalidateRect(hwnd_, nullptr, false);
    }
    // Scrolling that follows the caret is not reported; scrolling by wheel, scroll bar or EM_
    // message is. The horizontal notice and the update are skipped if the first one destroyed the
    // window.
    if (notify) {
        if (vertical && !Notify(EN_VSCROLL)) return;
        if (horizontal) Notify(EN_HSCROLL);
    }
    UpdateTextInput();
}

void Edit::Paint() {
    PaintDc ps;
    HDc dc = BeginPaint(hwnd_, &ps);
    if (!dc) return;
    Rect client;
    GetClientRect(hwnd_, &client);
    const bool enabled = IsWindowEnabled(hwnd_);
    // A read-only or disabled edit takes the dialog's face colour and asks its parent with
    // WM_CTLCOLORSTATIC, like a static control.
    const bool grey = ReadOnly() || !enabled;
    // The colours are set before the parent is asked, so that it finds the defaults in the device
    // context and may change them.
    SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkColor(dc, GetSysColor(grey ? COLOR_3DFACE : COLOR_WINDOW));
    HBrush back = GetSysColorBrush(grey ? COLOR_3DFACE : COLOR_WINDOW);
    if (style_ & WS_CHILD) {
        if (HWnd parent = GetParent(hwnd_)) {
            const LResult b =
                SendMessage(parent, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                            static_cast<WParam>(dc.value), static_cast<LParam>(hwnd_.value));
            if (dead) return;
            if (b) back = HBrush{{static_cast<uint64_t>(b)}};
        }
    }
    // The background is filled before clipping to the format rectangle, since the margins have to
    // be painted as well.
    FillRect(dc, ps.paint, back);
    HFont font = font_ ? font_ : HFont{GetStockObject(DEFAULT_GUI_FONT)};
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_TOP | TA_LEFT);
    // Read back after the parent's answer, because the parent may have chosen another text colour.
    // The caret is drawn in it too.
    const ColorRef ink = GetTextColor(dc);
    const Rect format = FormatRect();
    IntersectClipRect(dc, format.left, format.top, format.right, format.bottom);
    const bool showSelection = anchor_ != caret_ && (focused_ || (style_ & ES_NOHIDESEL));
    const size_t selStart = SelStart(), selEnd = SelEnd();
    const size_t caretLine = text_.LineFromPos(caret_);
    // One row more than fits whole, for the row that is partly visible at the bottom.
    const size_t last =
        Multi() ? std::min(text_.LineCount(), firstLine_ + static_cast<size_t>(VisibleLines()) + 1)
                : 1;
    HBrush highlight = GetSysColorBrush(COLOR_HIGHLIGHT);
    for (size_t line = Multi() ? firstLine_ : 0; line < last; ++line) {
        const Rect row = LineRect(line);
        // Rows outside the update rectangle are passed over before their text is fetched and
        // measured.
        if (row.top >= ps.paint.bottom || row.bottom <= ps.paint.top) continue;
        std::u16string shown = DisplayLine(line);
        const int32_t x0 = format.left - xOffset_ + LineIndent(line, shown);
        const size_t lineStart = text_.LineStart(line);
        size_t compFrom = 0, compTo = 0;
        if (composing_ && line == caretLine && !composition_.empty()) {
            compFrom = DisplayColumn(line, caret_ - lineStart);
            // The unfinished text is put into this copy of the line, so the text after the caret
            // moves right for as long as the composition lasts, while the buffer stays untouched.
            shown.insert(compFrom, composition_);
            compTo = compFrom + composition_.size();
        }
        SetTextColor(dc, ink);
        DrawShown(dc, x0, row.top, shown);
        if (showSelection && selStart <= lineStart + text_.LineLength(line) &&
            selEnd >= lineStart && !(compTo > compFrom)) {
            // The selection is cut to this line. One that starts earlier gives column 0, one that
            // goes on gives the line's length. When it ends exactly at the line's start both are
            // 0, and no width is left to draw.
            const size_t a = DisplayColumn(line, std::max(selStart, lineStart) - lineStart);
            const size_t b = DisplayColumn(
                line, std::min(selEnd, lineStart + text_.LineLength(line)) - lineStart);
            int32_t left = x0 + ShownPrefix(shown, a);
            int32_t right = x0 + ShownPrefix(shown, b);
            // A selected line break shows as a space's width.
            if (selEnd > lineStart + text_.LineLength(line) && line + 1 < text_.LineCount())
                right += std::max(3, aveChar_ / 2);
            if (right > left) {
                const int saved = SaveDC(dc);
                // The whole line is drawn a second time in the highlight colour, seen only through
                // the clip. This keeps each letter in its place, which drawing the selected part
                // alone might not.
                IntersectClipRect(dc, left, row.top, right, row.bottom);
                FillRect(dc, Rect{left, row.top, right, row.bottom}, highlight);
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
                DrawShown(dc, x0, row.top, shown);
                RestoreDC(dc, saved);
            }
        }
        if (compTo > compFrom) {
            const int32_t left = x0 + ShownPrefix(shown, compFrom);
            const int32_t right = x0 + ShownPrefix(shown, compTo);
            const int saved = SaveDC(dc);
            IntersectClipRect(dc, left, row.top, right, row.bottom);
            // Wipes what was drawn there in the normal colour, so the edges of the letters do not
            // show through.
            FillRect(dc, Rect{left, row.top, right, row.bottom}, back);
            SetTextColor(dc, kEditCompositionInk);
            DrawShown(dc, x0, row.top, shown);
            RestoreDC(dc, saved);
            HBrush underline = CreateSolidBrush(kEditCompositionInk);
            FillRect(dc, Rect{left, row.bottom - 2, right, row.bottom - 1}, underline);
            DeleteObject(underline);
        }
    }
    // A selection is shown in place of a caret, except during a composition, whose cursor has to
    // be seen.
    if (focused_ && caretOn_ && (anchor_ == caret_ || composing_)) {
        const Rect caret = CaretRect();
        HBrush brush = CreateSolidBrush(ink);
        FillRect(dc, caret, brush);
        DeleteObject(brush);
    }
    EndPaint(hwnd_, &ps);
}

// ---- Messages

LResult Edit::Handle(uint32_t message, WParam wParam, LParam lParam) {
    switch (message) {
        case WM_NCCREATE: {
            const auto* cs = reinterpret_cast<const CreateStruct*>(lParam);
            style_ = cs ? cs->style : 0;
            if (style_ & ES_PASSWORD) passwordChar_ = kDefaultMask;
            EnsureFont();
            // SyncShownText comes after this, so that the window ends up keeping the mask or the
            // shortened text, whatever was stored from the creation data.
            if (!DefWindowProc(hwnd_, message, wParam, lParam)) return 0;
            if (cs) text_.SetText(cs->text);
            SyncShownText();
            return 1;
        }
        case WM_NCDESTROY:
            // Set before the default handling, so that code further out on the stack sees it.
            // EditProc frees the object.
            dead = true;
            return DefWindowProc(hwnd_, message, wParam, lParam);
        case WM_STYLECHANGED: {
            style_ = static_cast<uint32_t>(GetWindowLong(hwnd_, GWL_STYLE));
            InvalidateRect(hwnd_, nullptr, false);
            return 0;
        }
        case WM_SETTEXT: {
            const auto* t = reinterpret_cast<const char16_t*>(lParam);
            SetText(t ? std::u16string_view(t) : std::u16string_view());
            // A multiline edit does not report a text set by the program.
            if (!Multi()) {
                if (!Notify(EN_UPDATE)) return 1;
                Notify(EN_CHANGE);
            }
            return 1;
        }
        case WM_GETTEXT: {
            // No more than the caller's room is taken out of the buffer, so a small request on a
            // long text stays cheap.
            const std::u16string all = text_.Substr(0, std::min<size_t>(text_.Length(), wParam));
            return static_cast<LResult>(
                CopyTextToBuffer(all, reinterpret_cast<char16_t*>(lParam), wParam));
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LResult>(text_.Length());
        case WM_SETFONT:
            font_ = HFont{{static_cast<uint64_t>(wParam)}};
            EnsureFont();
            // The new metrics are in use either way; the low word of lParam says whether the
            // window is repainted now.
            if (LoWord(static_cast<uintptr_t>(lParam))) InvalidateRect(hwnd_, nullptr, true);
            UpdateTextInput();
            return 0;
        case WM_GETFONT:
            return static_cast<LResult>(font_.value);
        case WM_GETDLGCODE: {
            LResult code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            // In a dialog a multiline edit takes Enter and Tab for itself; a single line leaves
            // them to the dialog's navigation.
            if (Multi()) code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_SIZE:
            // A narrower window may have left the caret outside. A rectangle set by EM_SETRECT
            // does not follow the window's size, so nothing has moved then.
            if (!customRect_) ScrollCaret();
            InvalidateRect(hwnd_, nullptr, false);
            return DefWindowProc(hwnd_, message, wParam, lParam);
        case WM_ERASEBKGND:
            return 1;  // the paint fills the background
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd_, nullptr, false);
            return 0;
        case WM_SETFOCUS:
            focused_ = true;
            UpdateTextInput();
            InvalidateRect(hwnd_, nullptr, false);
            Notify(EN_SETFOCUS);
            return 0;
        case WM_TIMER:
            if (wParam != kBlinkTimer) return DefWindowProc(hwnd_, message, wParam, lParam);
            if (focused_) {
                caretOn_ = !caretOn_;
                Rect caret = CaretRect();
                InvalidateRect(hwnd_, &caret, false);
            }
            return 0;
        case WM_KILLFOCUS:
            KillTimer(hwnd_, kBlinkTimer);
            // The blink starts from a visible caret when the focus returns. An unfinished
            // composition is dropped, not inserted.
            caretOn_ = true;
            focused_ = false;
            composing_ = false;
            composition_.clear();
            tracking_ = false;
            InvalidateRect(hwnd_, nullptr, false);
            Notify(EN_KILLFOCUS);
            return 0;
        case WM_KEYDOWN:
            OnKey(static_cast<uint32_t>(wParam));
            return 0;
        case WM_CHAR:
            OnChar(static_cast<char16_t>(wParam));
            return 0;
        case WM_IME_STARTCOMPOSITION:
            if (!ReadOnly()) composing_ = true;
            return 0;
        case WM_IME_COMPOSITION:
            if (!ReadOnly()) {
                composing_ = true;
                GetComposition(&composition_, &compositionCursor_);
                const size_t line = text_.LineFromPos(caret_);
                InvalidateLines(line, line);
                UpdateTextInput();
            }
            return 0;
        case WM_IME_ENDCOMPOSITION: {
            composing_ = false;
            composition_.clear();
            const size_t line = text_.LineFromPos(caret_);
            InvalidateLines(line, line);
            UpdateTextInput();
            return 0;
        }
        case WM_LBUTTONDOWN: {
            if (GetFocus() != hwnd_) SetFocus(hwnd_);
            // Taking the focus notifies the parent, which may destroy the edit in its handler.
            if (dead) return 0;
            const size_t at = CharFromPoint(PointFromParam(lParam));
            MoveCaret(at, (wParam & MK_SHIFT) != 0);
            // With the capture the moves keep coming when the mouse leaves the window, so a drag
            // can go on past its edges.
            SetCapture(hwnd_);
            tracking_ = true;
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            const size_t at = CharFromPoint(PointFromParam(lParam));
            const size_t line = text_.LineFromPos(at);
            const size_t start = text_.LineStart(line);
            breaks_.Words(text_.Line(line), &stops_);
            // Picks the piece between two word boundaries around the click. In "foo bar" with a
            // click at 5 the boundaries 0, 3, 4, 7 give 4 to 7. A click on the space selects the
            // space.
            size_t from = 0, to = text_.LineLength(line);
            for (size_t s : stops_) {
                if (s <= at - start) from = s;
                if (s > at - start) {
                    to = s;
                    break;
                }
            }
            SetSelection(start + from, start + to);
            ScrollCaret();
            UpdateTextInput();
            return 0;
        }
        case WM_MOUSEMOVE:
            if (tracking_ && (wParam & MK_LBUTTON))
                MoveCaret(CharFromPoint(PointFromParam(lParam)), true);
            return 0;
        case WM_LBUTTONUP:
            if (tracking_) {
                // Cleared first, so the edit is already out of the drag when the capture change is
                // reported.
                tracking_ = false;
                ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            tracking_ = false;
            return 0;
        case WM_CONTEXTMENU:
            ContextMenu(hwnd_, PointFromParam(lParam));
            return 0;
        case WM_MOUSEWHEEL: {
            if (!Multi()) return 0;
            int32_t per = GetSystemParameter(SPI_GETWHEELSCROLLLINES);
            // A negative setting means a page for each notch.
            if (per < 0) per = VisibleLines();
            // Turning away from the user gives a positive delta and moves towards the start, hence
            // the sign. A delta of -WHEEL_DELTA at 3 lines a notch moves 3 lines down.
            const int64_t lines =
                -static_cast<int64_t>(WheelDeltaFromParam(wParam)) * per / WHEEL_DELTA;
            const int64_t to = std::max<int64_t>(0, static_cast<int64_t>(firstLine_) + lines);
            ScrollTo(static_cast<size_t>(to), xOffset_, true);
            return 0;
        }
        case WM_VSCROLL:
        case EM_SCROLL: {
            if (!Multi()) return 0;
            const size_t before = firstLine_;
            const int64_t page = std::max(1, VisibleLines() - 1);
            // EM_SCROLL has no thumb.
            const int64_t thumb =
                message == WM_VSCROLL ? HiWord(wParam) : static_cast<int64_t>(before);
            // The line count is past the last allowed first line; ScrollTo brings it back, so
            // SB_BOTTOM needs no exact value here.
            const int64_t to = ScrollTarget(LoWord(wParam), static_cast<int64_t>(before), 1, page,
                                            thumb, static_cast<int64_t>(text_.LineCount()));
            ScrollTo(static_cast<size_t>(to), xOffset_, true);
            if (message == EM_SCROLL) {
                const int64_t moved =
                    static_cast<int64_t>(firstLine_) - static_cast<int64_t>(before);
                // EM_SCROLL answers with the lines really moved, after bounding, in the low word
                // and 1 in the high word.
                return static_cast<LResult>(MakeLParam(static_cast<int32_t>(moved), 1));
            }
            return 0;
        }
        case WM_HSCROLL: {
            // A page keeps one average character of the old view.
            const int64_t page = std::max(1, FormatRect().Width() - aveChar_);
            const int64_t to = ScrollTarget(LoWord(wParam), xOffset_, aveChar_, page,
                                            HiWord(wParam), static_cast<int64_t>(xOffset_));
            ScrollTo(firstLine_, static_cast<int32_t>(std::min<int64_t>(to, 0x3FFFFFFF)), true);
            return 0;
        }
        case WM_CUT:
            if (!ReadOnly() && !Password() && anchor_ != caret_ && Copy())
                Replace(std::u16string(), true, false, false);
            return 0;
        case WM_COPY:
            if (!Password()) Copy();
            return 0;
        case WM_PASTE:
            if (!ReadOnly()) Paste();
            return 0;
        case WM_CLEAR:
            if (!ReadOnly() && anchor_ != caret_) Replace(std::u16string(), true, false, false);
            return 0;
        case WM_UNDO:
        case EM_UNDO:
            return Undo() ? 1 : 0;
        case EM_CANUNDO:
            return canUndo_ ? 1 : 0;
        case EM_EMPTYUNDOBUFFER:
            // The strings are released as well, since a removed text can be large.
            canUndo_ = false;
            undo_ = UndoStep{};
            return 0;
        case EM_GETSEL: {
            const uint32_t s = static_cast<uint32_t>(SelStart()),
                           e = static_cast<uint32_t>(SelEnd());
            // The full values go through the pointers. The packed answer has 16 bits for each, so
            // it is -1 when either position is larger.
            if (wParam) *reinterpret_cast<uint32_t*>(wParam) = s;
            if (lParam) *reinterpret_cast<uint32_t*>(lParam) = e;
            return (s > 0xFFFF || e > 0xFFFF)
                       ? -1
                       : MakeLParam(static_cast<int32_t>(s), static_cast<int32_t>(e));
        }
        case EM_SETSEL: {
            const intptr_t s = static_cast<intptr_t>(wParam), e = lParam;
            // The second test catches a -1 passed as an unsigned 32-bit value, which is 0xFFFFFFFF
            // and not negative in a 64-bit parameter. A start of -1 drops the selection at the
            // caret.
            if (s == -1 || static_cast<int32_t>(s) == -1) {
                SetSelection(caret_, caret_);
            } else {
                const size_t len = text_.Length();
                const size_t from = s < 0 ? len : std::min<size_t>(static_cast<size_t>(s), len);
                const size_t to = (e < 0 || static_cast<int32_t>(e) == -1)
                                      ? len
                                      : std::min<size_t>(static_cast<size_t>(e), len);
                // The order is kept: 5 and 2 put the anchor at 5 and the caret at 2. The view does
                // not scroll; EM_SCROLLCARET does that.
                SetSelection(from, to);
            }
            UpdateTextInput();
            return 0;
        }
        case EM_REPLACESEL: {
            const auto* t = reinterpret_cast<const char16_t*>(lParam);
            // Text from the program may exceed the limit. When wParam is 0 the change cannot be
            // undone, and an earlier undo step is lost with it.
            Replace(t ? std::u16string(t) : std::u16string(), wParam != 0, false, false);
            return 0;
        }
        case EM_GETMODIFY:
            return modified_ ? 1 : 0;
        case EM_SETMODIFY:
            modified_ = wParam != 0;
            return 0;
        case EM_LIMITTEXT:
            // Holds for what is inserted from now on; a longer text that is already there is not
            // cut.
            limit_ = wParam == 0 ? kLargestLimit : std::min<size_t>(wParam, kLargestLimit);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LResult>(limit_);
        case EM_GETLINECOUNT:
            return Multi() ? static_cast<LResult>(text_.LineCount()) : 1;
        case EM_GETFIRSTVISIBLELINE:
            return Multi() ? static_cast<LResult>(firstLine_) : 0;
        case EM_LINEINDEX: {
            const intptr_t l = static_cast<intptr_t>(wParam);
            const size_t line = (l < 0 || static_cast<int32_t>(l) == -1) ? text_.LineFromPos(caret_)
                                                                         : static_cast<size_t>(l);
            if (line >= text_.LineCount()) return -1;
            return static_cast<LResult>(text_.LineStart(line));
        }
        case EM_LINELENGTH: {
            const intptr_t c = static_cast<intptr_t>(wParam);
            const size_t at = (c < 0 || static_cast<int32_t>(c) == -1)
                                  ? caret_
                                  : std::min<size_t>(static_cast<size_t>(c), text_.Length());
            return static_cast<LResult>(text_.LineLength(text_.LineFromPos(at)));
        }
        case EM_LINEFROMCHAR: {
            const intptr_t c = static_cast<intptr_t>(wParam);
            const size_t at = (c < 0 || static_cast<int32_t>(c) == -1)
                                  ? SelStart()
                                  : std::min<size_t>(static_cast<size_t>(c), text_.Length());
            return static_cast<LResult>(text_.LineFromPos(at));
        }
        case EM_GETLINE: {
            auto* out = reinterpret_cast<char16_t*>(lParam);
            if (!out) return 0;
            // The caller puts the size of the buffer, in units, into its first unit. It has to be
            // read before the copy overwrites it.
            const size_t room = out[0];
            const size_t line = Multi() ? static_cast<size_t>(wParam) : 0;
            if (line >= text_.LineCount()) return 0;
            const std::u16string l = text_.Line(line);
            // No terminator: the room is all the line's.
            size_t n = std::min(room, l.size());
            if (n > 0 && n < l.size() && IsHigh(l[n - 1])) --n;
            std::copy(l.begin(), l.begin() + static_cast<ptrdiff_t>(n), out);
            return static_cast<LResult>(n);
        }
        case EM_SETREADONLY: {
            const intptr_t s = GetWindowLong(hwnd_, GWL_STYLE);
            SetWindowLong(hwnd_, GWL_STYLE,
                          wParam ? (s | ES_READONLY) : (s & ~intptr_t{ES_READONLY}));
            // Read back into the cached style, which ReadOnly() looks at. The text input is then
            // updated, because it is switched off for a read-only edit.
            style_ = static_cast<uint32_t>(GetWindowLong(hwnd_, GWL_STYLE));
            UpdateTextInput();
            InvalidateRect(hwnd_, nullptr, false);
            return 1;
        }
        case EM_SETPASSWORDCHAR:
            passwordChar_ = static_cast<char16_t>(wParam);
            // The window's own copy of the text has to change with the mask: setting one hides the
            // text there, and 0 brings it back.
            SyncShownText();
            InvalidateRect(hwnd_, nullptr, false);
            return 0;
        case EM_GETPASSWORDCHAR:
            return passwordChar_;
        case EM_SETMARGINS: {
            const int32_t left = static_cast<int32_t>(LoWord(static_cast<uintptr_t>(lParam)));
            const int32_t right = static_cast<int32_t>(HiWord(static_cast<uintptr_t>(lParam)));
            // Each side changes only when its flag is given, so one margin can be set without
            // knowing the other.
            if (wParam & EC_LEFTMARGIN)
                marginLeft_ = left == EC_USEFONTINFO ? kDefaultMargin : left;
            if (wParam & EC_RIGHTMARGIN)
                marginRight_ = right == EC_USEFONTINFO ? kDefaultMargin : right;
            InvalidateRect(hwnd_, nullptr, false);
            return 0;
        }
        case EM_GETMARGINS:
            return MakeLParam(marginLeft_, marginRight_);
        case EM_SETRECT:
        case EM_SETRECTNP: {
            const auto* r = reinterpret_cast<const Rect*>(lParam);
            // A null pointer goes back to the rectangle made from the client area and the margins.
            customRect_ = r != nullptr;
            if (r) rect_ = *r;
            if (message == EM_SETRECT) InvalidateRect(hwnd_, nullptr, true);
            return 0;
        }
        case EM_SETTABSTOPS: {
            // A count of 0 is valid and brings back the default spacing, so the pointer is needed
            // only with a count above 0.
            if (!Multi() || wParam > 1024 || (wParam && !lParam)) return 0;
            const auto* stops = reinterpret_cast<const int32_t*>(lParam);
            std::vector<int32_t> next(stops, stops + wParam);
            // One stop: stops that far apart; more: where they stand, in rising order.
            for (size_t i = 0; i < next.size(); ++i)
                if (next[i] <= 0 || (i > 0 && next[i] <= next[i - 1])) return 0;
            tabStops_ = std::move(next);
            // A single stop of 16 becomes 16 and 32, and TabStopAfter then repeats the spacing of
            // 16 from there on.
            if (tabStops_.size() == 1) tabStops_.push_back(tabStops_[0] * 2);
            InvalidateRect(hwnd_, nullptr, true);
            UpdateTextInput();
            return 1;
        }
        case EM_GETRECT:
            if (lParam) *reinterpret_cast<Rect*>(lParam) = FormatRect();
            return 0;
        case EM_LINESCROLL: {
            if (!Multi()) return 0;
            // Both amounts are signed: lines in lParam, average character widths in wParam.
            // Negative ones scroll back and stop at 0.
            const int64_t lines = static_cast<intptr_t>(lParam);
            const int64_t chars = static_cast<intptr_t>(wParam);
            const int64_t to = std::max<int64_t>(0, static_cast<int64_t>(firstLine_) + lines);
            const int64_t x = std::clamp<int64_t>(xOffset_ + chars * aveChar_, 0, 0x3FFFFFFF);
            ScrollTo(static_cast<size_t>(to), static_cast<int32_t>(x), true);
            return 1;
        }
        case EM_SCROLLCARET:
            ScrollCaret();
            return 1;
        case EM_POSFROMCHAR: {
            const size_t at = std::min<size_t>(wParam, text_.Length());
            const size_t line = text_.LineFromPos(at);
            const int32_t x = XOfColumn(line, at - text_.LineStart(line));
            return MakeLParam(x, LineRect(line).top);
        }
        case EM_CHARFROMPOS: {
            const size_t at = CharFromPoint(PointFromParam(lParam));
            const size_t line = text_.LineFromPos(at);
            // Position and line share 32 bits, so values above 0xFFFF are reported as 0xFFFF
            // rather than wrapped.
            return MakeLParam(static_cast<int32_t>(std::min<size_t>(at, 0xFFFF)),
                              static_cast<int32_t>(std::min<size_t>(line, 0xFFFF)));
        }
        default:
            return DefWindowProc(hwnd_, message, wParam, lParam);
    }
}

}  // namespace

bool RegisterEditClass() {
    WindowClass cls;
    // Assigned with its length: GCC 12's overread warning misreads the inlined copy of the
    // literal in the optimised build.
    cls.name.assign(WC_EDIT, 4);
    // Without this style a double click would come as two single presses, and WM_LBUTTONDBLCLK,
    // which selects a word, would not arrive.
    cls.style = CS_DBLCLKS;
    cls.proc = Procedure{&EditProc, nullptr};
    cls.cursor = IDC_IBEAM;
    // The window system has nothing to fill, as Paint fills the background itself; filling twice
    // would flicker.
    cls.background = kNoBackground;
    if (RegisterClass(cls)) return true;
    WindowClass known;
    // Registering fails when the class is already there. That counts as success if it is this
    // procedure's class, so a second call is harmless, while another class of the same name gives
    // false.
    return GetClassInfo(u"Edit", &known) && known.proc == cls.proc;
}

}  // namespace vexil::ui
