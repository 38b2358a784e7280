/*
 * Keeps the process's window tree and carries out the calls that create, show, move, find and
 * destroy windows. Records live in numbered slots inside one System object; a handle names a slot
 * and its generation, and Lookup turns it back into a record or null. The usual shape of a call is
 * to read or change the tree under the system lock, release it, then send messages or tell the
 * backend, and look the handle up again, as a handler may have destroyed the window. Messages
 * reach a window's Procedure, and what it leaves alone ends in DefWindowProc, which itself sends
 * further messages such as WM_SIZE. Window and ContainedWindow attach objects to that chain
 * through their Route functions.
 */
#include "ui/core/window.h"

#include <algorithm>
#include <cstring>

#include "platform/cairolibrary.h"
#include "ui/backend/headless/headless.h"
#include "ui/core/input.h"
#include "ui/core/windowimpl.h"

namespace vexil::ui {

namespace impl {

// Folds only A to Z, so "Button" equals "BUTTON" while accented letters must match exactly.
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

namespace {

// Windows nest at most this deep (the window tree is walked recursively).
constexpr int kMaxNesting = 100;

// Counts the window itself and its ancestors below the desktop: the desktop gives 0, a top-level
// window 1, its child 2.
int Depth(const WindowRecord* w) {
    int d = 0;
    for (; w && !w->IsDesktop(); w = w->parent) ++d;
    return d;
}

// The slot table holds up to 256 * 4096 = 1048576 records, made a chunk at a time. Nothing here
// frees or moves a chunk, so a slot can still be read through a stale handle after its window has
// gone.
constexpr uint32_t kChunkSize = 256;
constexpr uint32_t kMaxChunks = 4096;

// The caller holds the system lock. The pointer stays good while the class is registered, and
// UnregisterClass refuses to remove a class that still has windows.
ClassRecord* FindClassLocked(System& s, std::u16string_view name) {
    for (auto& c : s.classes)
        if (SameNameIgnoringCase(c->info.name, name)) return c.get();
    return nullptr;
}

// Slot 600 is record 88 of chunk 2 (600 = 2 * 256 + 88). The acquire load pairs with the release
// store in AllocateSlot, so a thread that sees the chunk's address also sees its constructed
// records. Null when the chunk has not been made yet.
WindowRecord* SlotAt(System& s, uint32_t index) {
    WindowRecord* chunk = s.chunks[index / kChunkSize].load(std::memory_order_acquire);
    return chunk ? chunk + (index % kChunkSize) : nullptr;
}

// A free slot with its next generation (system lock held); null when every slot is taken.
WindowRecord* AllocateSlot(System& s) {
    uint32_t index;
    // Freed slots are reused first, the latest freed before the others; the generation counted on
    // below makes handles of the slot's former window fail in Lookup.
    if (!s.freeSlots.empty()) {
        index = s.freeSlots.back();
        s.freeSlots.pop_back();
    } else {
        if (s.slotCount >= kChunkSize * kMaxChunks) return nullptr;
        index = s.slotCount++;
        // Indexes are handed out in order, so a multiple of 256 is the first slot of a chunk that
        // does not exist yet; it must be stored before SlotAt is asked for the record.
        if (index % kChunkSize == 0)
            s.chunks[index / kChunkSize].store(new WindowRecord[kChunkSize],
                                               std::memory_order_release);
    }
    WindowRecord* w = SlotAt(s, index);
    w->index = index;
    // Generations run 1 .. 0xFFFFFFFD, so that no handle equals the insert-after values.
    w->generation = w->generation >= 0xFFFFFFFDu ? 1 : w->generation + 1;
    return w;
}

// Leaves index and generation alone: AllocateSlot counts the generation on from its last value,
// and without that a reused slot could answer to an old handle. The text's memory is given back
// too, since a slot may stay unused for long.
void ResetRecord(WindowRecord* w) {
    w->cls = nullptr;
    w->style = w->exStyle = 0;
    w->parent = w->owner = w->firstChild = w->lastChild = w->above = w->below = nullptr;
    w->rect = w->client = w->restore = Rect{};
    w->text.clear();
    w->text.shrink_to_fit();
    w->id = 0;
    w->userData = 0;
    w->update.Clear();
    w->erase = w->frameDirty = w->internalPaint = w->needsPaint = w->noRedraw = false;
    w->destroying = false;
    w->surface.reset();
    w->proc = Procedure{};
}

// Takes the window out of its parent's list but leaves w->parent set; linking it in again sets the
// parent anew. A record without a parent is left as it is.
void UnlinkChild(WindowRecord* w) {
    WindowRecord* p = w->parent;
    if (!p) return;
    if (w->above)
        w->above->below = w->below;
    else
        p->firstChild = w->below;
    if (w->below)
        w->below->above = w->above;
    else
        p->lastChild = w->above;
    w->above = w->below = nullptr;
}

// Links `w` into `p`'s children just below `after` (null: at the top).
void LinkChildBelow(WindowRecord* p, WindowRecord* w, WindowRecord* after) {
    // Does not unlink first: `w` must be out of any child list already, and `after`, when given,
    // must be a child of `p`, or two lists would be tangled. firstChild is the top of the stacking
    // order and lastChild the bottom.
    w->parent = p;
    if (!after) {
        w->above = nullptr;
        w->below = p->firstChild;
        if (p->firstChild)
            p->firstChild->above = w;
        else
            p->lastChild = w;
        p->firstChild = w;
        return;
    }
    w->above = after;
    w->below = after->below;
    if (after->below)
        after->below->above = w;
    else
        p->lastChild = w;
    after->below = w;
}

void LinkChildAtBottom(WindowRecord* p, WindowRecord* w) {
    if (p->lastChild)
        LinkChildBelow(p, w, p->lastChild);
    else
        LinkChildBelow(p, w, nullptr);
}

// A window the user sizes by its frame, and whose size its track sizes bound.
bool HasSizingFrame(uint32_t style) {
    // WS_CAPTION is made of several bits, so the whole mask is compared; a window with just one of
    // them, such as a plain border, does not count as captioned.
    return (style & WS_THICKFRAME) || (style & WS_CAPTION) == WS_CAPTION;
}

// A window counts as topmost when it or a window up its owner chain has WS_EX_TOPMOST, so a dialog
// stays with its topmost owner. The guard ends the walk after 64 steps.
bool EffectiveTopmost(const WindowRecord* w) {
    for (int guard = 0; w && guard < 64; w = w->owner, ++guard)
        if (w->exStyle & WS_EX_TOPMOST) return true;
    return false;
}

// Keeps the top-level order: topmost windows first, every owned window above its owner.
void NormalizeTopLevels(System& s) {
    std::vector<WindowRecord*> order;
    for (WindowRecord* w = s.desktop->firstChild; w; w = w->below) order.push_back(w);
    if (order.size() < 2) return;
    // The partition is stable, so within the topmost group and within the rest the windows keep
    // the order they had.
    std::stable_partition(order.begin(), order.end(), EffectiveTopmost);
    // Moving one window can change what is right for another, so passes repeat until one moves
    // nothing, and at most as many as there are windows. With B owned by A and C owned by B, the
    // order A, B, C becomes B, A, C and then C, B, A within the first pass; the second finds
    // nothing to do.
    for (size_t pass = 0; pass < order.size(); ++pass) {
        bool moved = false;
        for (size_t i = 0; i < order.size(); ++i) {
            WindowRecord* o = order[i]->owner;
            if (!o) continue;
            auto j = std::find(order.begin(), order.end(), o);
            if (j == order.end() || static_cast<size_t>(j - order.begin()) > i) continue;
            // The owner lies above the owned window: the owned one goes just above the owner.
            WindowRecord* owned = order[i];
            order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
            order.insert(std::find(order.begin(), order.end(), o), owned);
            moved = true;
        }
        if (!moved) break;
    }
    // The child list is rebuilt from the sorted order, top to bottom; the old links are dropped
    // first, as LinkChildAtBottom reads the desktop's lastChild.
    s.desktop->firstChild = s.desktop->lastChild = nullptr;
    for (WindowRecord* w : order) {
        w->above = w->below = nullptr;
        LinkChildAtBottom(s.desktop, w);
    }
}

}  // namespace

// Takes no lock itself, so the caller must hold the system lock. The window is put on top and the
// order is then normalized, which leaves it below topmost windows when it is not one of them and
// below the windows it owns.
void RaiseTopLevel(System& s, WindowRecord* w) {
    if (!w->IsTopLevel() || s.desktop->firstChild == w) return;
    UnlinkChild(w);
    LinkChildBelow(s.desktop, w, nullptr);
    NormalizeTopLevels(s);
}

bool WindowRecord::IsTopLevel() const {
    return parent && parent->IsDesktop();
}

// Built on the first call, once even when several threads arrive together, and never deleted, so
// it can be used until the process ends. The lambda works through its own pointer `s`: calling
// Sys() again from inside the initialiser would be undefined behaviour, so anything it calls has
// to take the System as an argument.
System& Sys() {
    static System* system = [] {
        auto* s = new System;
        LoadCairoLibrary();
        WindowRecord* d = AllocateSlot(*s);
        d->rect = Rect{0, 0, 1920, 1080};
        d->client = d->rect;
        d->style = WS_VISIBLE;
        // The desktop takes slot 0, so the lower half of its handle is 0; the generation in the
        // upper half is at least 1 and keeps the handle from being null.
        d->handle.store((uint64_t{d->generation} << 32) | d->index, std::memory_order_release);
        s->desktop = d;
        InitDesktopDefaults(*s);  // monitors, colours, parameters
        // The plain class of window objects made without one of their own.
        auto plain = std::make_unique<ClassRecord>();
        plain->info.name = u"VxWindow";
        plain->info.background = SysColorBackground(COLOR_WINDOW);
        plain->atom = s->nextAtom++;
        s->classes.push_back(std::move(plain));
        return s;
    }();
    return *system;
}

// Works without the system lock. The handle's lower 32 bits give the slot, and the slot must
// currently hold exactly this handle: a freed slot holds 0 and a reused one has another
// generation. The answer is true for the moment of the call, so fields that other threads may
// change are read under the lock.
WindowRecord* Lookup(HWnd hwnd) {
    if (!hwnd) return nullptr;
    uint32_t index = static_cast<uint32_t>(hwnd.value & 0xFFFFFFFF);
    // An arbitrary handle value may carry any index, so it is bounded before it is used on the
    // chunk array.
    if (index >= kChunkSize * kMaxChunks) return nullptr;
    System& s = Sys();
    WindowRecord* w = SlotAt(s, index);
    if (!w || w->handle.load(std::memory_order_acquire) != hwnd.value) return nullptr;
    return w;
}

// For calls that report failure through GetLastError; Lookup itself leaves the last error
// untouched, which suits checks where a vanished window is normal.
WindowRecord* LookupOrFail(HWnd hwnd) {
    WindowRecord* w = Lookup(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// A window belongs to the thread whose queue it was created with, so this is true only on that
// thread.
bool IsOwn(const WindowRecord* w) {
    return w && w->queue.load(std::memory_order_acquire) == &CurrentQueue();
}

// Two different errors: an unknown handle leaves ERROR_INVALID_WINDOW_HANDLE from LookupOrFail,
// while the desktop or another thread's window gives ERROR_ACCESS_DENIED.
WindowRecord* LookupOwn(HWnd hwnd) {
    WindowRecord* w = LookupOrFail(hwnd);
    if (w && (w->IsDesktop() || !IsOwn(w))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return w;
}

// Climbs until the parent is the desktop. Gives the window itself when it is top-level, and null
// for the desktop or a null record.
WindowRecord* TopLevelOf(WindowRecord* w) {
    while (w && w->parent && !w->parent->IsDesktop()) w = w->parent;
    return w && !w->IsDesktop() ? w : nullptr;
}

// A window counts as visible only when it and its ancestors up to the desktop have WS_VISIBLE, so
// a shown child of a hidden parent gives false. Null gives false. The caller holds the system
// lock.
bool IsVisibleLocked(const WindowRecord* w) {
    for (; w && !w->IsDesktop(); w = w->parent)
        if (!(w->style & WS_VISIBLE)) return false;
    return w != nullptr;
}

// Looks at the ancestors as well, unlike IsWindowEnabled, which reads the window's own WS_DISABLED
// bit alone.
bool IsEnabledLocked(const WindowRecord* w) {
    for (; w && !w->IsDesktop(); w = w->parent)
        if (w->style & WS_DISABLED) return false;
    return w != nullptr;
}

// Starts at the parent, so a window is not its own descendant; callers that must refuse that case
// too compare the two themselves.
bool IsDescendant(const WindowRecord* ancestor, const WindowRecord* w) {
    for (w = w ? w->parent : nullptr; w; w = w->parent)
        if (w == ancestor) return true;
    return false;
}

// A child's rect is relative to its parent's client area, and a client rect to its own window, so
// both offsets are added on the way up. A child at (10, 20) in a top-level window whose client
// area starts at (2, 2) gives (12, 22). The top-level window's own place on the screen is not
// included.
Point WindowOriginInTop(const WindowRecord* w) {
    Point p;
    for (; w && !w->IsTopLevel() && !w->IsDesktop(); w = w->parent) {
        p.x += w->rect.left + w->parent->client.left;
        p.y += w->rect.top + w->parent->client.top;
    }
    return p;
}

Point ClientOriginInTop(const WindowRecord* w) {
    Point p = WindowOriginInTop(w);
    return Point{p.x + w->client.left, p.y + w->client.top};
}

// The client area's corner in screen coordinates. Adds the top-level window's rect, the one rect
// in the chain kept in screen coordinates. Any window but the desktop must be linked into the
// tree, as the climb ends only at a top-level window.
Point ClientOriginOnScreen(const WindowRecord* w) {
    if (w->IsDesktop()) return Point{};
    const WindowRecord* top = w;
    while (!top->IsTopLevel()) top = top->parent;
    Point p = ClientOriginInTop(w);
    return Point{p.x + top->rect.left, p.y + top->rect.top};
}

Rect ClientRectOf(const WindowRecord* w) {
    return Rect{0, 0, w->client.Width(), w->client.Height()};
}

// The widths between a window's outer rect and its client area, one per side. A child with
// WS_BORDER, WS_EX_CLIENTEDGE and WS_VSCROLL gets n = 1 + 2 = 3, so left, top and bottom are 3 and
// the right is 3 plus the scroll bar. PaintFrame works back from these numbers, so the two must
// change together.
Rect FrameInsets(uint32_t style, uint32_t exStyle, bool topLevel) {
    int32_t n = 0;
    // A captioned or sizing top-level window is framed by the display's window manager.
    bool managerFrame = topLevel && ((style & WS_CAPTION) == WS_CAPTION || (style & WS_THICKFRAME));
    if (!managerFrame && (style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME))) n += 1;
    if (exStyle & WS_EX_CLIENTEDGE) n += 2;
    if (exStyle & WS_EX_STATICEDGE) n += 1;
    // The window's own scroll bars lie inside the edges, on the right and at the bottom.
    return Rect{n, n, n + ((style & WS_VSCROLL) ? kStandardScrollBarSize : 0),
                n + ((style & WS_HSCROLL) ? kStandardScrollBarSize : 0)};
}

// Null until SetMenuBarHooks stores a table, so users load it and test it before each call. The
// pointer alone is kept: the table must outlive its use here.
std::atomic<const MenuBarHooks*> gMenuBarHooks{nullptr};

// The menu bar counts as part of the top inset, so a top-level window's client area starts below
// it.
Rect WindowInsets(const WindowRecord* w) {
    Rect in = FrameInsets(w->style, w->exStyle, w->IsTopLevel());
    if (w->IsTopLevel()) in.top += w->menuBar;
    return in;
}

// Must follow whatever changes the rect, the frame or the menu bar's height, since `client` is
// stored and not worked out on demand. When the insets do not fit, the client area becomes empty
// instead of negative: a width of 4 with insets of 3 and 3 gives left 3 and right 1, and both are
// then set to 3.
void UpdateClientRect(WindowRecord* w) {
    Rect in = WindowInsets(w);
    int32_t width = w->rect.Width(), height = w->rect.Height();
    Rect c{in.left, in.top, width - in.right, height - in.bottom};
    if (c.right < c.left) c.right = c.left = std::min(in.left, width);
    if (c.bottom < c.top) c.bottom = c.top = std::min(in.top, height);
    w->client = c;
}

// Copies what the backend needs under the lock and calls it after the lock is released. A
// minimized window is reported as not visible even though it keeps WS_VISIBLE.
void NotifyBackendTopLevel(HWnd hwnd) {
    System& s = Sys();
    Backend* backend;
    Rect screen;
    bool visible;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = Lookup(hwnd);
        if (!w || !w->IsTopLevel() || !s.backend) return;
        backend = s.backend.get();
        screen = w->rect;
        visible = (w->style & WS_VISIBLE) && !(w->style & WS_MINIMIZE);
    }
    backend->TopLevelChanged(hwnd, screen, visible);
}

// Windows of the calling thread get the message at once, those of other threads through their
// queues, so the caller does not wait for another thread. A posted message is handled after this
// returns, so lParam must not point at something that lives only as long as the call.
void BroadcastToTopLevels(uint32_t message, WParam wParam, LParam lParam) {
    System& s = Sys();
    std::vector<HWnd> own, others;
    {
        // Handles are collected first because a handler may create, destroy or reorder windows
        // while the messages go out.
        std::lock_guard lock(s.lock);
        for (WindowRecord* w = s.desktop->firstChild; w; w = w->below)
            (IsOwn(w) ? own : others).push_back(w->Handle());
    }
    for (HWnd h : own) SendMessage(h, message, wParam, lParam);
    for (HWnd h : others) PostMessage(h, message, wParam, lParam);
}

// The common path of CreateWindowEx and both window objects. It builds and links the record under
// the lock, then sends WM_GETMINMAXINFO (sizing top-level windows), WM_NCCREATE, WM_CREATE,
// WM_SIZE, WM_MOVE and the parent's WM_PARENTNOTIFY, and shows the window last. A given `proc`
// takes the place of the class's procedure from the first message on, and `previous` receives the
// class's, so that the caller can pass messages on to it.
HWnd CreateWindowWith(const CreateParams& params, const Procedure& proc, Procedure* previous) {
    System& s = Sys();
    if (!LoadCairoLibrary()) {
        SetLastError(ERROR_NO_WINDOW_SYSTEM);
        return HWnd{};
    }
    EnsureBackend();
    ThreadQueue& q = CurrentQueue();
    HWnd hwnd;
    CreateStruct cs{};
    bool topLevel;
    // Keeps the style as asked for: the record is made without the visible, minimized and
    // maximized bits, and the end of this function turns them into a ShowWindow command.
    uint32_t wantedStyle = params.style;
    {
        std::lock_guard lock(s.lock);
        ClassRecord* cls = FindClassLocked(s, params.className);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return HWnd{};
        }
        WindowRecord* parent = s.desktop;
        WindowRecord* owner = nullptr;
        // With WS_CHILD, params.parent is the parent in the tree. Without it, the new window is
        // top-level and params.parent only leads to its owner, namely the top-level window above
        // the one given.
        if (params.style & WS_CHILD) {
            parent = Lookup(params.parent);
            if (!parent || parent->destroying) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return HWnd{};
            }
            // Depth counts the parent itself, so a parent at depth 99 still takes a child, which
            // then sits at 100.
            if (Depth(parent) >= kMaxNesting) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return HWnd{};
            }
        } else if (params.parent) {
            owner = TopLevelOf(Lookup(params.parent));
            if (!owner) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return HWnd{};
            }
        }
        topLevel = parent->IsDesktop();
        WindowRecord* w = AllocateSlot(s);
        if (!w) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return HWnd{};
        }
        w->cls = cls;
        // The count is what keeps UnregisterClass from freeing a class that records still point
        // to; FreeRecord takes it back.
        ++cls->windows;
        // Shown after WM_CREATE when asked for.
        w->style = params.style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
        // A WS_CHILD window whose parent is the desktop is top-level all the same, so the bit is
        // dropped to keep the style in step with the tree.
        if (topLevel) w->style &= ~WS_CHILD;
        w->exStyle = params.exStyle;
        w->owner = owner;
        w->text.assign(params.text);
        w->id = params.id;
        int32_t x = params.x, y = params.y, cx = params.width, cy = params.height;
        if (topLevel) {
            const Rect work = s.monitors.front().work;
            if (x == CW_USEDEFAULT) {
                // Default places step down in a cascade of eight: the offsets run 26, 52, 78 up to
                // 208 from the work area's corner, and the ninth window starts at 26 again. A y
                // given by the caller is kept.
                int32_t step = 26 * (s.cascade++ % 8);
                x = work.left + 26 + step;
                y = (y == CW_USEDEFAULT ? work.top + 26 + step : y);
            } else if (y == CW_USEDEFAULT) {
                y = work.top + 26;
            }
            if (cx == CW_USEDEFAULT) {
                // A default size is three quarters of the work area: a width of 1920 gives 1440. A
                // height given with a default width is kept.
                cx = work.Width() * 3 / 4;
                cy = (cy == CW_USEDEFAULT ? work.Height() * 3 / 4 : cy);
            } else if (cy == CW_USEDEFAULT) {
                cy = work.Height() * 3 / 4;
            }
        } else {
            // A child has no cascade or default size: unset values become 0, and its parent is
            // expected to place it.
            if (x == CW_USEDEFAULT) x = 0;
            if (y == CW_USEDEFAULT) y = 0;
            if (cx == CW_USEDEFAULT) cx = 0;
            if (cy == CW_USEDEFAULT) cy = 0;
        }
        cx = std::max(cx, 0);
        cy = std::max(cy, 0);
        w->rect = Rect::FromSize(x, y, cx, cy);
        w->parent = parent;
        if (topLevel) {
            // Linked at the top first, then sorted, so that a new ordinary window ends up below
            // the topmost ones.
            LinkChildBelow(s.desktop, w, nullptr);
            NormalizeTopLevels(s);
        } else {
            LinkChildBelow(parent, w, nullptr);
        }
        UpdateClientRect(w);
        if (topLevel) MakeSurface(w);
        w->proc = proc ? proc : cls->info.proc;
        // Filled in before the first message goes out, since a Route function may pass that
        // message on to it at once.
        if (previous) *previous = cls->info.proc;
        w->queue.store(&q, std::memory_order_release);
        // Stored last, with release order: from here on Lookup finds the window from any thread,
        // and the record with its queue is then complete. Generation 2 in slot 5 gives the handle
        // 0x0000000200000005.
        w->handle.store((uint64_t{w->generation} << 32) | w->index, std::memory_order_release);
        hwnd = w->Handle();
        cs = CreateStruct{
            params.createParam, cls->info.name, w->text, params.style, params.exStyle, x, y, cx, cy,
            params.parent,      params.id};
    }
    if (topLevel) NotifyBackendTopLevel(hwnd);
    // The name and text in `cs` refer to strings kept by the class and the record, which a handler
    // may change; the copies hold them steady while `cs` is passed to the messages below.
    std::u16string className(cs.className), text(cs.text);
    cs.className = className;
    cs.text = text;
    if (topLevel && HasSizingFrame(wantedStyle)) {
        // A sizing window starts within its track sizes.
        MinMaxInfo mmi{};
        // This message comes before WM_NCCREATE, so a handler must cope with WM_GETMINMAXINFO on a
        // window it has not set up yet.
        mmi.minTrackSize = Size{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mmi.maxTrackSize = Size{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LParam>(&mmi));
        if (WindowRecord* w = Lookup(hwnd)) {
            std::lock_guard lock(s.lock);
            // The upper bound is never below the lower one, which std::clamp requires; the minimum
            // wins when a handler gives both the wrong way round. With a minimum of 200 and a
            // maximum of 100 the width becomes 200.
            int32_t cx = std::clamp(w->rect.Width(), mmi.minTrackSize.cx,
                                    std::max(mmi.minTrackSize.cx, mmi.maxTrackSize.cx));
            int32_t cy = std::clamp(w->rect.Height(), mmi.minTrackSize.cy,
                                    std::max(mmi.minTrackSize.cy, mmi.maxTrackSize.cy));
            if (cx != w->rect.Width() || cy != w->rect.Height()) {
                w->rect = Rect::FromSize(w->rect.left, w->rect.top, cx, cy);
                // `cs` follows the corrected size, so WM_NCCREATE and WM_CREATE are told the size
                // the window really has.
                cs.cx = cx;
                cs.cy = cy;
                UpdateClientRect(w);
                ResizeSurface(w);
            }
        }
    }
    // Answering 0 to WM_NCCREATE, or -1 to WM_CREATE, refuses the window. It exists fully by then,
    // so it goes through DestroyWindow and still receives WM_DESTROY and WM_NCDESTROY.
    if (!SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LParam>(&cs))) {
        DestroyWindow(hwnd);
        return HWnd{};
    }
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LParam>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return HWnd{};
    }
    Rect client;
    Point origin;
    HWnd parentHwnd;
    bool notifyParent;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = Lookup(hwnd);
        if (!w) return HWnd{};  // destroyed inside WM_CREATE
        client = ClientRectOf(w);
        // In screen coordinates for a top-level window, in the parent's client coordinates for a
        // child.
        origin = Point{w->rect.left + w->client.left, w->rect.top + w->client.top};
        parentHwnd = w->parent->Handle();
        notifyParent = !topLevel && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
    }
    // Sent by hand because the first rect was set without SetWindowPos, whose WM_WINDOWPOSCHANGED
    // otherwise leads to these two messages.
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MakeLParam(client.right, client.bottom));
    SendMessage(hwnd, WM_MOVE, 0, MakeLParam(origin.x, origin.y));
    if (notifyParent)
        SendMessage(parentHwnd, WM_PARENTNOTIFY, MakeWParam(WM_CREATE, static_cast<int32_t>(cs.id)),
                    static_cast<LParam>(hwnd.value));
    // Any of the messages above may have destroyed the window, so the handle is checked again
    // before it is shown and once more before it is returned.
    if (!IsWindow(hwnd)) return HWnd{};
    if (wantedStyle & WS_VISIBLE) {
        // The first match decides: maximized comes before minimized, and both before
        // WS_EX_NOACTIVATE. A visible, maximized window with WS_EX_NOACTIVATE therefore gets
        // SW_SHOWMAXIMIZED.
        int show = (wantedStyle & WS_MAXIMIZE)       ? SW_SHOWMAXIMIZED
                   : (wantedStyle & WS_MINIMIZE)     ? SW_SHOWMINIMIZED
                   : (cs.exStyle & WS_EX_NOACTIVATE) ? SW_SHOWNA
                                                     : SW_SHOW;
        ShowWindow(hwnd, show);
    }
    return IsWindow(hwnd) ? hwnd : HWnd{};
}

namespace {

// The windows of a tree, parents first.
void CollectTree(WindowRecord* w, std::vector<HWnd>& out) {
    // The top child comes before those below it, and a child's whole subtree before its next
    // sibling. Read backwards, the list has children before their parents.
    out.push_back(w->Handle());
    for (WindowRecord* c = w->firstChild; c; c = c->below) CollectTree(c, out);
}

// Unlinks and frees one record (system lock held); its children must be gone already.
void FreeRecord(System& s, WindowRecord* w) {
    // Queue and handle are read first because both are cleared further down, while the paint count
    // and the mouse state still need them.
    ThreadQueue* q = w->queue.load(std::memory_order_acquire);
    HWnd hwnd = w->Handle();
    // paintCount counts the queue's windows that wait for painting; a window that goes unpainted
    // must be taken out, or its thread would keep looking for it.
    if (w->needsPaint && q) q->paintCount.fetch_sub(1, std::memory_order_relaxed);
    if (s.capture == w) s.capture = nullptr;
    if (s.foreground == w) s.foreground = nullptr;
    // Queues hold plain record pointers for focus and active window, and the slot will be reused,
    // so the pointers are cleared in every thread's queue, not just the owner's.
    for (ThreadQueue* other : s.queues) {
        if (other->focus == w) other->focus = nullptr;
        if (other->active == w) other->active = nullptr;
    }
    // The windows it owned stay alive without an owner. Only top-level windows have one, so the
    // desktop's children are the whole search.
    for (WindowRecord* t = s.desktop->firstChild; t; t = t->below)
        if (t->owner == w) t->owner = nullptr;
    if (s.mouse.hoverWindow == hwnd) s.mouse.hoverWindow = HWnd{};
    if (s.mouse.leaveWindow == hwnd) s.mouse.leaveWindow = HWnd{};
    if (s.mouse.underCursor == hwnd) s.mouse.underCursor = HWnd{};
    if (w->cls) --w->cls->windows;
    UnlinkChild(w);
    DropSurface(w);
    // The handle goes to 0 before the fields are wiped, so a Lookup without the lock stops finding
    // the window first. The slot joins the free list last, once it is clean for reuse.
    w->handle.store(0, std::memory_order_release);
    w->queue.store(nullptr, std::memory_order_release);
    ResetRecord(w);
    s.freeSlots.push_back(w->index);
}

// Frees a record and everything inside it, children first (system lock held).
void FreeTree(System& s, WindowRecord* w) {
    while (w->firstChild) FreeTree(s, w->firstChild);
    FreeRecord(s, w);
}

}  // namespace

// Removes what a thread leaves behind. Handlers do not run, so objects attached to these windows
// are not told; the backend hears of the top-level ones after the lock is released.
void ReleaseThreadWindows(ThreadQueue* q) {
    System& s = Sys();
    std::vector<HWnd> tops;
    {
        std::lock_guard lock(s.lock);
        // The thread's windows, with everything inside them, without a message.
        std::vector<WindowRecord*> doomed;
        std::vector<WindowRecord*> stack;
        for (WindowRecord* t = s.desktop->firstChild; t; t = t->below) stack.push_back(t);
        while (!stack.empty()) {
            WindowRecord* w = stack.back();
            stack.pop_back();
            // The search does not go below a window it takes: FreeTree removes everything inside
            // it, windows of other threads included. So no window in the list lies within another,
            // and none is freed twice.
            if (w->queue.load(std::memory_order_relaxed) == q) {
                doomed.push_back(w);
                continue;
            }
            for (WindowRecord* c = w->firstChild; c; c = c->below) stack.push_back(c);
        }
        for (WindowRecord* w : doomed) {
            // The handle must be taken before FreeTree, which sets it to 0.
            if (w->IsTopLevel()) tops.push_back(w->Handle());
            FreeTree(s, w);
        }
    }
    if (Backend* b = GetBackend())
        for (HWnd h : tops) b->TopLevelDestroyed(h);
}

}  // namespace impl

using namespace impl;

// ---- Errors

uint32_t GetLastError() {
    // The code is kept in the calling thread's queue, so threads do not overwrite each other's
    // errors.
    return CurrentQueue().lastError;
}
void SetLastError(uint32_t code) {
    CurrentQueue().lastError = code;
}

// ---- Procedures

LResult CallWindowProc(const Procedure& proc, HWnd hwnd, uint32_t message, WParam wParam,
                       LParam lParam) {
    // An empty procedure ends the chain in DefWindowProc. This is how a class registered without a
    // procedure, such as "VxWindow", gets its behaviour.
    if (!proc.fn) return DefWindowProc(hwnd, message, wParam, lParam);
    return proc.fn(proc.self, hwnd, message, wParam, lParam);
}

Procedure GetWindowProc(HWnd hwnd) {
    WindowRecord* w = LookupOwn(hwnd);
    return w ? w->proc : Procedure{};
}

// Works only on the window's own thread. The old procedure is returned so that the new one can
// pass messages on to it. An empty answer has two meanings: the handle was refused, or the window
// had no procedure of its own.
Procedure SetWindowProc(HWnd hwnd, const Procedure& proc) {
    WindowRecord* w = LookupOwn(hwnd);
    if (!w) return Procedure{};
    Procedure old = w->proc;
    w->proc = proc;
    return old;
}

// ---- Classes

uint16_t RegisterClass(const WindowClass& cls) {
    System& s = Sys();
    if (cls.name.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(s.lock);
    // Names are compared without regard to ASCII case, so "button" cannot be registered beside
    // "BUTTON". The search and the insertion share one lock, so two threads cannot both register a
    // name.
    if (FindClassLocked(s, cls.name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Atoms count up and UnregisterClass does not give them back, so this limits registrations
    // over the life of the process, not classes at one time.
    if (s.nextAtom == 0xFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return 0;
    }
    auto record = std::make_unique<ClassRecord>();
    record->info = cls;
    record->atom = s.nextAtom++;
    s.classes.push_back(std::move(record));
    return s.classes.back()->atom;
}

// Copies the base's description, procedure included, under the new name. The two classes are
// independent afterwards. When the base is unknown, the error set by GetClassInfo stands.
uint16_t RegisterSuperclass(std::u16string_view name, std::u16string_view base) {
    WindowClass info;
    if (!GetClassInfo(base, &info)) return 0;
    info.name.assign(name);
    return RegisterClass(info);
}

bool UnregisterClass(std::u16string_view name) {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
        if (!SameNameIgnoringCase((*it)->info.name, name)) continue;
        // Window records point straight at their class, so it can be removed only when its last
        // window has gone.
        if ((*it)->windows > 0) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return false;
        }
        s.classes.erase(it);
        return true;
    }
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return false;
}

bool GetClassInfo(std::u16string_view name, WindowClass* out) {
    System& s = Sys();
    std::lock_guard lock(s.lock);
    ClassRecord* c = FindClassLocked(s, name);
    if (!c) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return false;
    }
    // `out` may be null, which makes the call a plain test of whether the class exists.
    if (out) *out = c->info;
    return true;
}

std::u16string GetClassName(HWnd hwnd) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    return w && w->cls ? w->cls->info.name : std::u16string();
}

uint32_t GetClassStyle(HWnd hwnd) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    return w && w->cls ? w->cls->info.style : 0;
}

// ---- Creation and destruction

HWnd CreateWindowEx(const CreateParams& params) {
    return CreateWindowWith(params, Procedure{}, nullptr);
}

// Hides the window, gives up its input state, destroys the windows it owns, then sends WM_DESTROY
// from the parents down and WM_NCDESTROY from the children up, freeing a record right after its
// WM_NCDESTROY. Handlers run between the steps and may destroy more, so handles are looked up
// again at each one. Works only for windows of the calling thread.
bool DestroyWindow(HWnd hwnd) {
    System& s = Sys();
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = LookupOwn(hwnd);
        if (!w) return false;
        // A second call, for instance from the window's own WM_DESTROY handler, reports success
        // and leaves the work to the call already under way.
        if (w->destroying) return true;
        w->destroying = true;
    }
    bool wasVisible;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = Lookup(hwnd);
        wasVisible = w && (w->style & WS_VISIBLE);
    }
    // Hidden while it is still whole, so SetWindowPos can have the parent repaint the uncovered
    // area and send its usual messages.
    if (wasVisible)
        SetWindowPos(hwnd, HWnd{}, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ForgetWindowInput(hwnd, true);
    // The windows it owns go first.
    std::vector<HWnd> owned;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = Lookup(hwnd);
        if (!w) return true;
        // Collected as handles first, since destroying them changes the desktop's list that is
        // being walked.
        for (WindowRecord* t = s.desktop->firstChild; t; t = t->below)
            if (t->owner == w) owned.push_back(t->Handle());
    }
    for (HWnd o : owned) {
        if (!DestroyWindow(o)) {
            std::lock_guard lock(s.lock);
            if (WindowRecord* t = Lookup(o)) t->owner = nullptr;  // another thread's: let go
        }
    }
    // Taken after the owned windows have gone, as their handlers may have changed the tree.
    // Marking the whole tree makes CreateWindowWith and SetParent refuse its windows as parents,
    // and makes DestroyWindow on a child return at once.
    std::vector<HWnd> tree;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = Lookup(hwnd);
        if (!w) return true;
        CollectTree(w, tree);
        for (HWnd h : tree)
            if (WindowRecord* r = Lookup(h)) r->destroying = true;
    }
    // Parents come first, so a WM_DESTROY handler still finds its child windows alive and can read
    // from them.
    for (HWnd h : tree)
        if (IsWindow(h)) SendMessage(h, WM_DESTROY, 0, 0);
    bool isTop = false;
    // Backwards through a list that has parents first: children are freed before the windows that
    // hold them.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        HWnd h = *it;
        if (!IsWindow(h)) continue;
        ThreadQueue* q = nullptr;
        {
            std::lock_guard lock(s.lock);
            if (WindowRecord* r = Lookup(h)) {
                // Children made during WM_DESTROY go without messages.
                while (r->firstChild) FreeTree(s, r->firstChild);
            }
        }
        // The last message of a window, sent while its handle still works; Window::Route and
        // ContainedWindow::Route let go of the window on it.
        SendMessage(h, WM_NCDESTROY, 0, 0);
        {
            std::lock_guard lock(s.lock);
            WindowRecord* r = Lookup(h);
            if (!r) continue;
            // Read before FreeTree, which clears the record's queue.
            q = r->queue.load(std::memory_order_acquire);
            if (h == hwnd) isTop = r->IsTopLevel();
            FreeTree(s, r);
        }
        if (q) {
            // A timer list is touched only by its own thread. Timers of a window that belonged to
            // another thread are dropped by that thread's TakeTimerMessage when they come due.
            if (q == &CurrentQueue()) KillWindowTimers(*q, h);
            CancelSends(q, h);
        }
    }
    if (isTop)
        if (Backend* b = GetBackend()) b->TopLevelDestroyed(hwnd);
    return true;
}

// ---- State

bool IsWindow(HWnd hwnd) {
    // Takes no lock. For a window of another thread the answer may be out of date as soon as it is
    // given. The desktop does not count as a window here.
    WindowRecord* w = Lookup(hwnd);
    return w && !w->IsDesktop();
}

bool IsWindowVisible(HWnd hwnd) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = Lookup(hwnd);
    return w && IsVisibleLocked(w);
}

bool IsWindowEnabled(HWnd hwnd) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = Lookup(hwnd);
    // The window's own bit alone: a child of a disabled parent still counts as enabled here.
    return w && !(w->style & WS_DISABLED);
}

// Returns whether the window was disabled before, not whether the call worked; an unknown handle
// also gives false, with the last error set.
bool EnableWindow(HWnd hwnd, bool enable) {
    bool wasDisabled;
    {
        std::lock_guard lock(Sys().lock);
        WindowRecord* w = LookupOrFail(hwnd);
        if (!w) return false;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Nothing changes, so no WM_ENABLE is sent: enabling an enabled window compares false with
        // false and returns false.
        if (wasDisabled == !enable) return wasDisabled;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    // Input is given up before WM_ENABLE goes out, so the handler already sees a window without
    // it.
    if (!enable) ForgetWindowInput(hwnd, false);
    SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

bool IsIconic(HWnd hwnd) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = Lookup(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

bool IsZoomed(HWnd hwnd) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = Lookup(hwnd);
    return w && (w->style & WS_MAXIMIZE);
}

uint32_t GetWindowThreadId(HWnd hwnd) {
    WindowRecord* w = Lookup(hwnd);
    ThreadQueue* q = w ? w->queue.load(std::memory_order_acquire) : nullptr;
    if (!q) return 0;
    std::lock_guard lock(q->mutex);
    // The handle is compared again under the queue's mutex; a window that went after the Lookup
    // above gives 0.
    return w->handle.load(std::memory_order_acquire) == hwnd.value ? q->threadId : 0;
}

namespace {

// The maximized rectangle of a top-level window (messages sent, no lock held).
Rect MaximizedRect(HWnd hwnd) {
    HMonitor m = MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY);
    MonitorInfo info;
    GetMonitorInfo(m, &info);
    // Starts from the work area of the window's monitor and lets the window change it. The track
    // sizes are there for the handler to read; only maxPosition and maxSize are used afterwards.
    MinMaxInfo mmi{};
    mmi.maxSize = Size{info.work.Width(), info.work.Height()};
    mmi.maxPosition = Point{info.work.left, info.work.top};
    mmi.minTrackSize = Size{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.maxTrackSize = Size{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LParam>(&mmi));
    return Rect::FromSize(mmi.maxPosition.x, mmi.maxPosition.y, mmi.maxSize.cx, mmi.maxSize.cy);
}

}  // namespace

// Returns whether the window was visible before the call. The state is read once here, and the
// helpers below decide by this copy, so they describe the window as it was on entry even after
// they have changed its style.
bool ShowWindow(HWnd hwnd, int command) {
    System& s = Sys();
    bool wasVisible, topLevel, minimized, maximized;
    Rect restore;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = LookupOrFail(hwnd);
        if (!w || w->IsDesktop()) return false;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        topLevel = w->IsTopLevel();
        minimized = (w->style & WS_MINIMIZE) != 0;
        maximized = (w->style & WS_MAXIMIZE) != 0;
        restore = w->restore;
    }
    const uint32_t keep = SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
    // Looks the window up anew, since the messages sent between the steps may have destroyed it;
    // in that case nothing happens.
    auto setState = [&](uint32_t add, uint32_t remove) {
        std::lock_guard lock(s.lock);
        if (WindowRecord* w = Lookup(hwnd)) w->style = (w->style | add) & ~remove;
    };
    // WM_SHOWWINDOW is sent only when the window was hidden. Activation is asked for top-level
    // windows alone; a child is shown without it.
    auto show = [&](bool activate) {
        if (!wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, 1, 0);
        SetWindowPos(hwnd, HWnd{}, 0, 0, 0, 0,
                     keep | SWP_SHOWWINDOW | (activate && topLevel ? 0 : SWP_NOACTIVATE));
    };
    // Back from minimized or maximized to the normal rectangle.
    auto restoreSize = [&] {
        if (!minimized && !maximized) return;
        // The bits are cleared before the move: DefWindowProc picks SIZE_RESTORED by them, and it
        // bounds the size by the track sizes only while neither is set.
        setState(0, WS_MINIMIZE | WS_MAXIMIZE);
        SetWindowPos(hwnd, HWnd{}, restore.left, restore.top, restore.Width(), restore.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        InvalidateRect(hwnd, nullptr, true);
    };
    switch (command) {
        case SW_HIDE:
            if (!wasVisible) return false;
            SendMessage(hwnd, WM_SHOWWINDOW, 0, 0);
            SetWindowPos(hwnd, HWnd{}, 0, 0, 0, 0, keep | SWP_HIDEWINDOW | SWP_NOACTIVATE);
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            restoreSize();
            show(true);
            break;
        case SW_SHOWNOACTIVATE:
            restoreSize();
            show(false);
            break;
        case SW_SHOW:
            show(true);
            break;
        case SW_SHOWNA:
            show(false);
            break;
        case SW_SHOWMAXIMIZED: {
            // A child is not maximized, just shown.
            if (!topLevel) {
                show(true);
                break;
            }
            // `restore` is saved only from the normal state; otherwise maximizing a maximized
            // window would replace the normal rectangle with the full-screen one.
            if (!maximized && !minimized) {
                std::lock_guard lock(s.lock);
                if (WindowRecord* w = Lookup(hwnd)) w->restore = w->rect;
            }
            Rect r = MaximizedRect(hwnd);
            // Set before SetWindowPos, so that the WM_SIZE it leads to carries SIZE_MAXIMIZED.
            // SWP_NOSENDCHANGING keeps handlers from altering the rectangle, which
            // WM_GETMINMAXINFO has settled already.
            setState(WS_MAXIMIZE, WS_MINIMIZE);
            SetWindowPos(hwnd, HWnd{}, r.left, r.top, r.Width(), r.Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOSENDCHANGING);
            InvalidateRect(hwnd, nullptr, true);
            show(true);
            break;
        }
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE: {
            if (!topLevel) {
                show(false);
                break;
            }
            // Minimizing leaves the rect as it is and only sets the bit. A maximized window keeps
            // WS_MAXIMIZE and the normal rectangle saved earlier, so SW_RESTORE takes it straight
            // back to its normal size.
            if (!minimized) {
                std::lock_guard lock(s.lock);
                if (WindowRecord* w = Lookup(hwnd))
                    if (!maximized) w->restore = w->rect;
                setState(WS_MINIMIZE, 0);
            }
            show(false);
            // The rect has not changed, so WM_WINDOWPOSCHANGED leads to no WM_SIZE; the window
            // learns of its new state from this one. The backend is told again because a minimized
            // window counts as not visible there.
            SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
            NotifyBackendTopLevel(hwnd);
            // The three minimizing commands differ only here: SW_MINIMIZE gives up the window's
            // input, SW_SHOWMINIMIZED activates the window, and SW_SHOWMINNOACTIVE does neither.
            if (command == SW_MINIMIZE)
                ForgetWindowInput(hwnd, false);
            else if (command == SW_SHOWMINIMIZED)
                Activate(Lookup(hwnd), WA_ACTIVE);
            break;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return wasVisible;
    }
    return wasVisible;
}

// ---- Tree

HWnd GetParent(HWnd hwnd) {
    // A top-level window answers with its owner, or null without one; a child answers with its
    // parent.
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w || w->IsDesktop()) return HWnd{};
    if (w->IsTopLevel()) return w->owner ? w->owner->Handle() : HWnd{};
    return w->parent->Handle();
}

// Moves a window to another parent; a null `parent` makes it top-level. The rect's numbers stay
// and now count from the new parent. The previous parent is returned, but a window that was
// top-level gives null, as a failure does.
HWnd SetParent(HWnd hwnd, HWnd parent) {
    System& s = Sys();
    HWnd previous;
    bool visible, wasTop, nowTop;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = LookupOwn(hwnd);
        if (!w) return HWnd{};
        WindowRecord* p = parent ? LookupOrFail(parent) : s.desktop;
        // A window cannot go into itself or into its own subtree, which would cut the loop off
        // from the desktop, nor into or out of a tree being destroyed. An unknown parent keeps the
        // error LookupOrFail has set.
        if (!p || p == w || IsDescendant(w, p) || w->destroying || p->destroying) {
            if (p) SetLastError(ERROR_INVALID_PARAMETER);
            return HWnd{};
        }
        // The moved tree's own depth comes on top of the new parent's.
        int below = 0;
        // Measures the height of the moved subtree with a stack of its own, the window counting as
        // 1. A parent at depth 98 takes a subtree of height 2 (98 + 2 = 100), a parent at 99 does
        // not.
        for (std::vector<std::pair<const WindowRecord*, int>> stack{{w, 1}}; !stack.empty();) {
            auto [x, d] = stack.back();
            stack.pop_back();
            below = std::max(below, d);
            for (const WindowRecord* c = x->firstChild; c; c = c->below)
                stack.push_back({c, d + 1});
        }
        if (Depth(p) + below > kMaxNesting) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return HWnd{};
        }
        wasTop = w->IsTopLevel();
        previous = wasTop ? HWnd{} : w->parent->Handle();
        if (p == w->parent) return previous;
        visible = IsVisibleLocked(w);
        // The old place shows what lies beneath.
        if (visible && !wasTop) {
            // The window's rect is already in the parent's client coordinates. This must happen
            // before the unlinking, while w->parent is still the old parent.
            Region old(w->rect);
            InvalidateLocked(w->parent, &old, true, RDW_ALLCHILDREN, true);
        }
        UnlinkChild(w);
        nowTop = p->IsDesktop();
        if (nowTop) {
            // Style, surface and owner follow the new place: a top-level window has a surface and
            // no WS_CHILD, a child has WS_CHILD and neither surface nor owner.
            w->style &= ~WS_CHILD;
            LinkChildBelow(s.desktop, w, nullptr);
            NormalizeTopLevels(s);
            MakeSurface(w);
        } else {
            w->style = (w->style | WS_CHILD) & ~WS_POPUP;
            w->owner = nullptr;
            DropSurface(w);
            LinkChildBelow(p, w, nullptr);
        }
        // The insets depend on whether the window is top-level (manager's frame, menu bar), so the
        // client area changes even though the rect does not.
        UpdateClientRect(w);
        if (IsVisibleLocked(w)) {
            w->frameDirty = true;
            InvalidateLocked(w, nullptr, true, RDW_ALLCHILDREN, false);
        }
    }
    // The backend knows top-level windows alone, so one that becomes a child disappears for it,
    // and one that arrives on the desktop is announced.
    if (wasTop && !nowTop) {
        if (Backend* b = GetBackend()) b->TopLevelDestroyed(hwnd);
    } else if (nowTop) {
        NotifyBackendTopLevel(hwnd);
    }
    return previous;
}

HWnd GetAncestor(HWnd hwnd, uint32_t flags) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w || w->IsDesktop()) return HWnd{};
    switch (flags) {
        // GA_PARENT gives the real parent, so a top-level window answers with the desktop, where
        // GetParent answers with the owner.
        case GA_PARENT:
            return w->parent->Handle();
        case GA_ROOT:
            return TopLevelOf(w)->Handle();
        case GA_ROOTOWNER: {
            WindowRecord* r = TopLevelOf(w);
            // Follows owners from the top-level window upwards, at most 64 steps.
            for (int guard = 0; r->owner && guard < 64; ++guard) r = r->owner;
            return r->Handle();
        }
        default:
            return HWnd{};
    }
}

// The siblings are stacked: GW_HWNDFIRST is the topmost, GW_HWNDNEXT the one just below. The end
// of the list, a missing owner and an unknown command all give null, with the last error
// untouched.
HWnd GetWindow(HWnd hwnd, uint32_t command) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w) return HWnd{};
    WindowRecord* r = nullptr;
    switch (command) {
        case GW_HWNDFIRST:
            r = w->parent ? w->parent->firstChild : nullptr;
            break;
        case GW_HWNDLAST:
            r = w->parent ? w->parent->lastChild : nullptr;
            break;
        case GW_HWNDNEXT:
            r = w->below;
            break;
        case GW_HWNDPREV:
            r = w->above;
            break;
        case GW_OWNER:
            r = w->owner;
            break;
        case GW_CHILD:
            r = w->firstChild;
            break;
        default:
            break;
    }
    return r ? r->Handle() : HWnd{};
}

HWnd GetTopWindow(HWnd parent) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* p = parent ? LookupOrFail(parent) : Sys().desktop;
    return p && p->firstChild ? p->firstChild->Handle() : HWnd{};
}

HWnd GetDesktopWindow() {
    return Sys().desktop->Handle();
}

// True at any depth inside `parent`, but not across ownership: an owned dialog is top-level and so
// no child of its owner. The desktop has no children by this test either.
bool IsChild(HWnd parent, HWnd hwnd) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* p = Lookup(parent);
    WindowRecord* w = Lookup(hwnd);
    if (!p || !w || w->IsTopLevel()) return false;
    for (WindowRecord* a = w->parent; a && !a->IsDesktop(); a = a->parent) {
        if (a == p) return true;
        if (a->IsTopLevel()) break;
    }
    return false;
}

HWnd GetDlgItem(HWnd parent, uintptr_t id) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* p = LookupOrFail(parent);
    if (!p) return HWnd{};
    // Searches the direct children from the top of the stacking order, so of two with the same id
    // the upper one is found. Deeper windows are not searched.
    for (WindowRecord* c = p->firstChild; c; c = c->below)
        if (c->id == id) return c->Handle();
    return HWnd{};
}

uintptr_t GetDlgCtrlID(HWnd hwnd) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    // A top-level window's id is not reported; it gives 0.
    return w && !w->IsTopLevel() ? w->id : 0;
}

// Visits children at all depths, parents before their children. The handles are collected first
// and the lock released, so `visit` may create or destroy windows: those gone by their turn are
// skipped, new ones are not visited. Returning false stops the walk.
void EnumChildWindows(HWnd parent, bool (*visit)(HWnd, void*), void* context) {
    std::vector<HWnd> tree;
    {
        std::lock_guard lock(Sys().lock);
        WindowRecord* p = LookupOrFail(parent);
        if (!p) return;
        for (WindowRecord* c = p->firstChild; c; c = c->below) CollectTree(c, tree);
    }
    for (HWnd h : tree)
        if (IsWindow(h) && !visit(h, context)) return;
}

// Top-level windows of one thread, from the top down, collected first in the same way as in
// EnumChildWindows.
void EnumThreadWindows(uint32_t threadId, bool (*visit)(HWnd, void*), void* context) {
    System& s = Sys();
    std::vector<HWnd> tops;
    {
        std::lock_guard lock(s.lock);
        for (WindowRecord* t = s.desktop->firstChild; t; t = t->below) {
            ThreadQueue* q = t->queue.load(std::memory_order_acquire);
            if (q && q->threadId == threadId) tops.push_back(t->Handle());
        }
    }
    for (HWnd h : tops)
        if (IsWindow(h) && !visit(h, context)) return;
}

// ---- Geometry

bool GetWindowRect(HWnd hwnd, Rect* out) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w) return false;
    // The desktop answers with the first monitor's rectangle, not with the rect of its own record.
    if (w->IsDesktop()) {
        *out = Sys().monitors.front().monitor;
        return true;
    }
    if (w->IsTopLevel()) {
        *out = w->rect;
    } else {
        // A child's rect counts from its parent's client area, so the screen position of that area
        // is added.
        Point o = ClientOriginOnScreen(w->parent);
        *out = w->rect.Offset(o.x, o.y);
    }
    return true;
}

bool GetClientRect(HWnd hwnd, Rect* out) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w) return false;
    if (w->IsDesktop()) {
        Rect m = Sys().monitors.front().monitor;
        *out = Rect{0, 0, m.Width(), m.Height()};
        return true;
    }
    *out = ClientRectOf(w);
    return true;
}

bool ClientToScreen(HWnd hwnd, Point* p) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w) return false;
    // A client point plus this origin is a screen point; ScreenToClient subtracts the same origin,
    // so the two undo each other.
    Point o = ClientOriginOnScreen(w);
    p->x += o.x;
    p->y += o.y;
    return true;
}

bool ScreenToClient(HWnd hwnd, Point* p) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w) return false;
    Point o = ClientOriginOnScreen(w);
    p->x -= o.x;
    p->y -= o.y;
    return true;
}

bool MapWindowPoints(HWnd from, HWnd to, Point* points, int count) {
    std::lock_guard lock(Sys().lock);
    // Null stands for the desktop, whose origin is (0, 0), so it means screen coordinates. With
    // the client areas at (100, 50) and (30, 10), the point (5, 5) becomes (75, 45). Nothing is
    // changed when either handle is unknown.
    WindowRecord* a = from ? LookupOrFail(from) : Sys().desktop;
    WindowRecord* b = to ? LookupOrFail(to) : Sys().desktop;
    if (!a || !b) return false;
    Point oa = ClientOriginOnScreen(a), ob = ClientOriginOnScreen(b);
    for (int i = 0; i < count; ++i) {
        points[i].x += oa.x - ob.x;
        points[i].y += oa.y - ob.y;
    }
    return true;
}

bool MoveWindow(HWnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    return SetWindowPos(hwnd, HWnd{}, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// The one place that changes a window's rect, stacking and visibility after creation.
// WM_WINDOWPOSCHANGING lets the window adjust the request, the change is made and the repainting
// worked out under one lock, then the backend, the activation and WM_WINDOWPOSCHANGED follow
// without it.
bool SetWindowPos(HWnd hwnd, HWnd insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags) {
    System& s = Sys();
    WindowPos wp{hwnd, insertAfter, x, y, std::max(width, 0), std::max(height, 0), flags};
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = LookupOrFail(hwnd);
        if (!w || w->IsDesktop()) return false;
        // The unused fields get the current values, so handlers see the real rectangle and the
        // code below can take it from `wp` whatever the flags say.
        if (flags & SWP_NOMOVE) {
            wp.x = w->rect.left;
            wp.y = w->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            wp.cx = w->rect.Width();
            wp.cy = w->rect.Height();
        }
    }
    if (!(flags & SWP_NOSENDCHANGING))
        SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LParam>(&wp));
    // The handler may have changed the flags, so those in `wp` count from here on.
    flags = wp.flags;
    bool topLevel, shown = false, hidden = false, sized = false, moved = false;
    {
        std::lock_guard lock(s.lock);
        WindowRecord* w = Lookup(hwnd);
        if (!w) return false;
        topLevel = w->IsTopLevel();
        // Taken before anything changes: the repainting below compares the old state with the new.
        const Rect oldRect = w->rect;
        const bool wasVisible = IsVisibleLocked(w);
        const bool wasShown = (w->style & WS_VISIBLE) != 0;
        Rect newRect = Rect::FromSize(wp.x, wp.y, std::max(wp.cx, 0), std::max(wp.cy, 0));
        moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
        sized = newRect.Width() != oldRect.Width() || newRect.Height() != oldRect.Height();
        w->rect = newRect;
        // `shown` and `hidden` mean a real change; asking to show a visible window sets neither.
        if ((flags & SWP_SHOWWINDOW) && !wasShown) {
            w->style |= WS_VISIBLE;
            shown = true;
        }
        if ((flags & SWP_HIDEWINDOW) && wasShown) {
            w->style &= ~WS_VISIBLE;
            hidden = true;
        }
        bool reordered = false;
        if (!(flags & SWP_NOZORDER)) {
            WindowRecord* p = w->parent;
            WindowRecord* oldAbove = w->above;
            if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
            if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
            UnlinkChild(w);
            if (insertAfter == HWND_BOTTOM) {
                LinkChildAtBottom(p, w);
            } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST) {
                LinkChildBelow(p, w, nullptr);
            } else if (insertAfter == HWND_NOTOPMOST) {
                // The top of the windows that are not topmost.
                WindowRecord* after = nullptr;
                for (WindowRecord* t = p->firstChild; t && EffectiveTopmost(t); t = t->below)
                    after = t;
                LinkChildBelow(p, w, after);
            } else {
                // An insertAfter that is gone or is not a sibling puts the window at the top.
                WindowRecord* after = Lookup(insertAfter);
                LinkChildBelow(p, w, after && after->parent == p ? after : nullptr);
            }
            if (topLevel) NormalizeTopLevels(s);
            // Compared after the sorting, so a window that NormalizeTopLevels put back under the
            // same neighbour does not count as moved in the order.
            reordered = w->above != oldAbove;
        }
        // Must come after the rect is set and before the surface and the exposed region below,
        // which rely on the new client area.
        UpdateClientRect(w);
        if (topLevel && (sized || !w->surface)) ResizeSurface(w);
        const bool nowVisible = IsVisibleLocked(w);
        if (hidden) ValidateTree(w);
        if (!(flags & SWP_NOREDRAW)) {
            // A child shares the pixels of its top-level window, so what it uncovers must be
            // painted again by its parent. A top-level window has its own surface and skips this.
            if (!topLevel && wasVisible && (hidden || moved || sized || reordered)) {
                // What the window covered shows what lies beneath.
                Region old(oldRect);
                // When only the size changed, the area still covered needs nothing from the
                // parent: shrinking 100 x 50 to 80 x 50 leaves a strip of 20 x 50.
                if (!hidden && !moved && !reordered) old.Subtract(newRect);
                if (!old.IsEmpty()) InvalidateLocked(w->parent, &old, true, RDW_ALLCHILDREN, true);
            }
            if (nowVisible) {
                // With CS_HREDRAW or CS_VREDRAW, any change of size repaints the whole window; for
                // classes that centre or stretch their content, the new edge alone would not do.
                const uint32_t clsStyle = w->cls ? w->cls->info.style : 0;
                // A top-level window's pixels travel with it; a child's are painted anew where
                // it lands.
                const bool whole = shown || (flags & SWP_FRAMECHANGED) ||
                                   (!topLevel && (moved || reordered)) ||
                                   (sized && (clsStyle & (CS_HREDRAW | CS_VREDRAW)));
                if (whole) {
                    w->frameDirty = true;
                    InvalidateLocked(w, nullptr, true, RDW_ALLCHILDREN, false);
                } else if (sized) {
                    // Only what the new size uncovers, and the frame.
                    w->frameDirty = true;
                    // The frame is as thick as before, so it gives the old client size from the
                    // old rect. Growing from 100 to 130 wide with 2 of frame, the client area goes
                    // from 98 to 128, and the columns 98 to 127 are exposed. Shrinking exposes
                    // nothing.
                    const int32_t frameX = w->rect.Width() - w->client.Width();
                    const int32_t frameY = w->rect.Height() - w->client.Height();
                    Region exposed(ClientRectOf(w));
                    exposed.Subtract(
                        Rect{0, 0, oldRect.Width() - frameX, oldRect.Height() - frameY});
                    if (!exposed.IsEmpty()) InvalidateLocked(w, &exposed, true, 0, false);
                    // The frame has to be drawn anew even when no part of the client area was
                    // exposed.
                    SetNeedsPaint(w);
                }
            }
        }
        // The flags now tell what really happened, since DefWindowProc sends WM_MOVE and WM_SIZE
        // according to them. Moving a window to where it already is sends neither.
        if (!moved) flags |= SWP_NOMOVE;
        if (!sized) flags |= SWP_NOSIZE;
        wp.flags = flags;
    }
    if (shown && topLevel)
        if (Backend* b = GetBackend()) b->TopLevelShowing(hwnd, !(flags & SWP_NOACTIVATE));
    if (topLevel) NotifyBackendTopLevel(hwnd);
    if (hidden) ForgetWindowInput(hwnd, false);
    // A top-level window is activated when it appears or is restacked, unless SWP_NOACTIVATE is
    // given. MoveWindow passes that flag and so leaves the active window alone.
    if (shown && topLevel && !(flags & SWP_NOACTIVATE)) {
        Activate(Lookup(hwnd), WA_ACTIVE);
    } else if (topLevel && !(flags & SWP_NOACTIVATE) && !(flags & SWP_NOZORDER) && !hidden) {
        Activate(Lookup(hwnd), WA_ACTIVE);
    }
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LParam>(&wp));
    return true;
}

// Without SWP_NOACTIVATE, so a top-level window is not just raised but activated as well.
bool BringWindowToTop(HWnd hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {

// What the hit test needs of a window once the system lock has been released.
struct HitCandidate {
    HWnd hwnd;
    bool own;
};

// The hit-test code of a window at a screen point, by its geometry.
int32_t GeometricHit(const WindowRecord* w, Point screen) {
    // The menu bar and scroll bars are tried next, and what is left counts as HTBORDER, even a
    // point outside the window. Callers therefore check first that the window contains the point.
    Point o = ClientOriginOnScreen(w);
    Rect client = ClientRectOf(w).Offset(o.x, o.y);
    if (client.Contains(screen)) return HTCLIENT;
    if (w->IsTopLevel() && w->menuBar > 0 && screen.y < client.top &&
        screen.y >= client.top - w->menuBar && screen.x >= w->rect.left && screen.x < w->rect.right)
        return HTMENU;
    // The window's own scroll bars beside and below the client area.
    if (screen.y >= client.top && screen.y < client.bottom && screen.x >= client.right &&
        screen.x < client.right + kStandardScrollBarSize && (w->style & WS_VSCROLL))
        return HTVSCROLL;
    if (screen.x >= client.left && screen.x < client.right && screen.y >= client.bottom &&
        screen.y < client.bottom + kStandardScrollBarSize && (w->style & WS_HSCROLL))
        return HTHSCROLL;
    return HTBORDER;
}

// The deepest window under a screen point among the children of `parent`, with its hit code.
HWnd HitChildren(HWnd parent, Point screen, int32_t* hit) {
    // Lists the children under the point from the top down while it holds the lock, then asks them
    // one by one without it, since asking sends messages that may change the tree.
    std::vector<HitCandidate> candidates;
    {
        std::lock_guard lock(Sys().lock);
        WindowRecord* p = Lookup(parent);
        if (!p) return HWnd{};
        Point o = p->IsDesktop() ? Point{} : ClientOriginOnScreen(p);
        for (WindowRecord* c = p->firstChild; c; c = c->below) {
            if (!(c->style & WS_VISIBLE) || (c->style & WS_MINIMIZE)) continue;
            // Disabled children are passed over, so the point falls to what lies beneath or to the
            // parent. Disabled top-level windows are still found.
            if (!p->IsDesktop() && (c->style & WS_DISABLED)) continue;
            Rect r = p->IsDesktop() ? c->rect : c->rect.Offset(o.x, o.y);
            if (r.Contains(screen)) candidates.push_back({c->Handle(), IsOwn(c)});
        }
    }
    for (const HitCandidate& c : candidates) {
        int32_t code;
        // Only windows of the calling thread are asked by message; those of others are judged by
        // their geometry, so a busy thread cannot hold up the hit test.
        if (c.own) {
            code = static_cast<int32_t>(SendMessage(c.hwnd, WM_NCHITTEST, 0, PointToParam(screen)));
        } else {
            std::lock_guard lock(Sys().lock);
            WindowRecord* w = Lookup(c.hwnd);
            code = w ? GeometricHit(w, screen) : HTNOWHERE;
        }
        // Both codes, and a window destroyed by its own handler, pass the point on to the next
        // window below.
        if (code == HTTRANSPARENT || code == HTNOWHERE || !IsWindow(c.hwnd)) continue;
        // Only a hit in the client area goes deeper, as that is where the children lie; on a
        // border or scroll bar the window itself is the answer.
        if (code == HTCLIENT) {
            int32_t deeper;
            HWnd inner = HitChildren(c.hwnd, screen, &deeper);
            if (inner) {
                *hit = deeper;
                return inner;
            }
        }
        *hit = code;
        return c.hwnd;
    }
    return HWnd{};
}

}  // namespace

namespace impl {
// WindowFromPoint with the hit code (for input routing).
HWnd HitTestScreen(Point screen, int32_t* hit) {
    // Where no window takes the point, the code stays HTNOWHERE and the handle is null.
    int32_t code = HTNOWHERE;
    HWnd h = HitChildren(GetDesktopWindow(), screen, &code);
    if (hit) *hit = code;
    return h;
}

void SetMenuBarHooks(const MenuBarHooks* hooks) {
    gMenuBarHooks.store(hooks);
}

// For top-level windows of the calling thread. A negative height counts as 0, and an unchanged one
// returns true without touching the window.
bool SetMenuBarHeight(HWnd hwnd, int32_t height) {
    Rect r;
    {
        std::lock_guard lock(Sys().lock);
        WindowRecord* w = Lookup(hwnd);
        if (!w || !w->IsTopLevel() || !IsOwn(w)) return false;
        if (w->menuBar == std::max(0, height)) return true;
        w->menuBar = std::max(0, height);
        r = w->rect;
    }
    // The client area shrinks or grows under the bar: WM_SIZE follows, the frame is drawn anew.
    return SetWindowPos(hwnd, HWnd{}, r.left, r.top, r.Width(), r.Height(),
                        SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_FRAMECHANGED);
}

Rect MenuBarRect(HWnd hwnd) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = Lookup(hwnd);
    if (!w || !w->IsTopLevel() || w->menuBar <= 0) return Rect{};
    // In window coordinates, the strip directly above the client area, since WindowInsets adds the
    // bar below the top edge.
    return Rect{w->client.left, w->client.top - w->menuBar, w->client.right, w->client.top};
}
}  // namespace impl

HWnd WindowFromPoint(Point screen) {
    return HitTestScreen(screen, nullptr);
}

// Looks at direct children only and sends no messages; disabled children count, hidden ones do
// not. A point in the client area outside all of them gives the parent itself, one outside the
// client area gives null.
HWnd ChildWindowFromPoint(HWnd parent, Point client) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* p = LookupOrFail(parent);
    if (!p) return HWnd{};
    if (!ClientRectOf(p).Contains(client)) return HWnd{};
    for (WindowRecord* c = p->firstChild; c; c = c->below)
        if ((c->style & WS_VISIBLE) && c->rect.Contains(client)) return c->Handle();
    return parent;
}

// ---- Long values and text

intptr_t GetWindowLong(HWnd hwnd, int index) {
    // 0 is also a valid value for several of these, so it does not by itself mean failure.
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w) return 0;
    switch (index) {
        case GWL_STYLE:
            return static_cast<intptr_t>(w->style);
        case GWL_EXSTYLE:
            return static_cast<intptr_t>(w->exStyle);
        case GWLP_ID:
            return static_cast<intptr_t>(w->id);
        case GWLP_USERDATA:
            return w->userData;
        case GWLP_HWNDPARENT:
            return static_cast<intptr_t>(
                (w->IsTopLevel() ? (w->owner ? w->owner->Handle() : HWnd{}) : w->parent->Handle())
                    .value);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

intptr_t SetWindowLong(HWnd hwnd, int index, intptr_t value) {
    System& s = Sys();
    // Styles are changed with messages before and after, so the lock is released in between; the
    // plain values further down change under one lock and without a message.
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        uint32_t oldValue;
        {
            std::lock_guard lock(s.lock);
            WindowRecord* w = LookupOrFail(hwnd);
            if (!w) return 0;
            oldValue = index == GWL_STYLE ? w->style : w->exStyle;
        }
        // WM_STYLECHANGING gets both values and may edit the second; what it leaves there is
        // stored.
        uint32_t styles[2] = {oldValue, static_cast<uint32_t>(value)};
        SendMessage(hwnd, WM_STYLECHANGING, static_cast<WParam>(index),
                    reinterpret_cast<LParam>(styles));
        {
            std::lock_guard lock(s.lock);
            WindowRecord* w = Lookup(hwnd);
            if (!w) return 0;
            if (index == GWL_STYLE) {
                // WS_CHILD follows the window's place in the tree.
                uint32_t child = w->IsTopLevel() ? 0 : WS_CHILD;
                // Only the bits change here. Borders or scroll bars added this way reach the
                // client rectangle with the next SetWindowPos, which calls UpdateClientRect.
                w->style = (styles[1] & ~WS_CHILD) | child;
            } else {
                w->exStyle = styles[1];
                // WS_EX_TOPMOST may have come or gone, so the desktop's order is sorted again.
                if (w->IsTopLevel()) NormalizeTopLevels(s);
            }
        }
        SendMessage(hwnd, WM_STYLECHANGED, static_cast<WParam>(index),
                    reinterpret_cast<LParam>(styles));
        return static_cast<intptr_t>(oldValue);
    }
    std::lock_guard lock(s.lock);
    WindowRecord* w = LookupOrFail(hwnd);
    if (!w) return 0;
    intptr_t old;
    switch (index) {
        case GWLP_ID:
            old = static_cast<intptr_t>(w->id);
            w->id = static_cast<uintptr_t>(value);
            return old;
        case GWLP_USERDATA:
            old = w->userData;
            w->userData = value;
            return old;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

bool SetWindowText(HWnd hwnd, std::u16string_view text) {
    // The message carries a bare pointer and the receiver reads up to the terminator, which a view
    // need not have; the copy supplies it.
    std::u16string copy(text);
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LParam>(copy.c_str())) != 0;
}

// Asks for the length, then for the text in a buffer with one more place for the terminator. The
// window may answer the two inconsistently, so the result is held to between 0 and n characters.
std::u16string GetWindowText(HWnd hwnd) {
    LResult n = SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0) return std::u16string();
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    LResult got = SendMessage(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LParam>(text.data()));
    text.resize(static_cast<size_t>(std::clamp<LResult>(got, 0, n)));
    return text;
}

int32_t GetWindowText(HWnd hwnd, char16_t* buffer, int32_t room) {
    if (!buffer || room <= 0) return 0;
    // Terminated beforehand, so a window that does not handle WM_GETTEXT leaves an empty string
    // and not old contents. The returned count excludes the terminator and stays below `room`.
    buffer[0] = u'\0';
    LResult got = SendMessage(hwnd, WM_GETTEXT, static_cast<WParam>(room),
                              reinterpret_cast<LParam>(buffer));
    return static_cast<int32_t>(std::clamp<LResult>(got, 0, room - 1));
}

// Copies what fits and always terminates it, as long as there is a buffer with room; returns the
// count without the terminator.
size_t CopyTextToBuffer(std::u16string_view text, char16_t* out, size_t room) {
    if (!out || room == 0) return 0;
    // One place is kept for the terminator. Two letters followed by a surrogate pair are 4 units:
    // with room for 4, n is first 3, which would cut the pair, so 2 units are copied.
    size_t n = std::min(text.size(), room - 1);
    // A pair cut in two would leave a lone high surrogate: it stays out.
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF &&
        text[n] >= 0xDC00 && text[n] <= 0xDFFF)
        --n;
    if (n) std::memcpy(out, text.data(), n * sizeof(char16_t));
    out[n] = u'\0';
    return n;
}

int32_t GetWindowTextLength(HWnd hwnd) {
    return static_cast<int32_t>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// ---- The default window procedure

namespace {

// Colours have red in the lowest byte, then green, then blue: 0x000000FF is pure red. cairo takes
// each as a fraction from 0 to 1.
void FillRect(cairo_t* cr, const Rect& r, uint32_t colour) {
    cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                         ((colour >> 16) & 0xFF) / 255.0);
    cairo_rectangle(cr, r.left, r.top, r.Width(), r.Height());
    cairo_fill(cr);
}

// A sunken or raised edge one pixel wide inside `r`.
void DrawEdgeLine(cairo_t* cr, const Rect& r, uint32_t topLeft, uint32_t bottomRight) {
    // The bottom and right lines are drawn last, so the two corner pixels they share with the
    // others get the second colour.
    FillRect(cr, Rect{r.left, r.top, r.right, r.top + 1}, topLeft);
    FillRect(cr, Rect{r.left, r.top, r.left + 1, r.bottom}, topLeft);
    FillRect(cr, Rect{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillRect(cr, Rect{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

// Draws everything between the window's outer rect and its client area, in coordinates that start
// at the window's corner. Style and insets are copied under the lock and the drawing is done
// without it, so the menu bar's hook runs unlocked.
void PaintFrame(HWnd hwnd, cairo_t* cr) {
    uint32_t style, exStyle;
    Rect r, in;
    int32_t menuBar;
    {
        std::lock_guard lock(Sys().lock);
        WindowRecord* w = Lookup(hwnd);
        if (!w) return;
        style = w->style;
        exStyle = w->exStyle;
        r = Rect{0, 0, w->rect.Width(), w->rect.Height()};
        in = WindowInsets(w);
        menuBar = w->IsTopLevel() ? w->menuBar : 0;
    }
    if (menuBar > 0) {
        // The right inset includes the vertical scroll bar; its width is added back so that the
        // menu bar reaches across above it.
        const Rect bar{in.left, in.top - menuBar, r.right - in.right + ((style & WS_VSCROLL) ? kStandardScrollBarSize : 0), in.top};
        if (const MenuBarHooks* hooks = gMenuBarHooks.load()) hooks->paint(hwnd, cr, bar);
    }
    // The room of the window's own scroll bars in the scroll bar colour; whoever keeps the bars
    // draws them over it.
    const Rect client{in.left, in.top, r.right - in.right, r.bottom - in.bottom};
    if (style & WS_VSCROLL)
        FillRect(cr, Rect{client.right, client.top, client.right + kStandardScrollBarSize,
                          client.bottom + ((style & WS_HSCROLL) ? kStandardScrollBarSize : 0)},
                 GetSysColor(COLOR_SCROLLBAR));
    if (style & WS_HSCROLL)
        FillRect(cr, Rect{client.left, client.bottom, client.right, client.bottom + kStandardScrollBarSize},
                 GetSysColor(COLOR_SCROLLBAR));
    // The left inset holds the edges alone, with no scroll bar in it, so 0 means that there is no
    // edge to draw.
    if (in.left == 0) return;
    // Takes the two extended edges off again to see whether the plain border is there: WS_BORDER
    // with WS_EX_CLIENTEDGE gives 3 - 2 = 1. The widths must match those in FrameInsets.
    int32_t border =
        in.left - ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) - ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
    if (border > 0) {
        DrawEdgeLine(cr, r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
        r = Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    if (exStyle & WS_EX_STATICEDGE) {
        DrawEdgeLine(cr, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        r = Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    // This edge is two lines, matching the 2 pixels FrameInsets counts for it; `r` shrinks by one
    // between them.
    if (exStyle & WS_EX_CLIENTEDGE) {
        DrawEdgeLine(cr, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        r = Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        DrawEdgeLine(cr, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    }
}

// Null for a top-level window and for the desktop, which is what ends the passing of messages from
// parent to parent in DefWindowProc.
HWnd ParentOfChild(HWnd hwnd) {
    std::lock_guard lock(Sys().lock);
    WindowRecord* w = Lookup(hwnd);
    return w && !w->IsTopLevel() && !w->IsDesktop() ? w->parent->Handle() : HWnd{};
}

}  // namespace

// The end of the procedure chain. Much of what windows do by themselves happens here, so a
// procedure that handles a message without passing it on takes over that part too, such as the
// WM_SIZE that follows WM_WINDOWPOSCHANGED.
LResult DefWindowProc(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    System& s = Sys();
    switch (message) {
        // CreateWindowWith gives a window up when WM_NCCREATE answers 0, so the default has to be
        // 1.
        case WM_NCCREATE:
        case WM_NCACTIVATE:
            return 1;
        case WM_SETTEXT: {
            bool top;
            {
                std::lock_guard lock(s.lock);
                WindowRecord* w = Lookup(hwnd);
                if (!w) return 0;
                const char16_t* text = reinterpret_cast<const char16_t*>(lParam);
                if (text)
                    w->text.assign(text);
                else
                    w->text.clear();
                top = w->IsTopLevel();
            }
            // The display shows a top-level window's text as its title.
            if (top) NotifyBackendTopLevel(hwnd);
            return 1;
        }
        case WM_GETTEXT: {
            std::lock_guard lock(s.lock);
            WindowRecord* w = Lookup(hwnd);
            char16_t* out = reinterpret_cast<char16_t*>(lParam);
            if (!w) return 0;
            return static_cast<LResult>(CopyTextToBuffer(w->text, out, wParam));
        }
        case WM_GETTEXTLENGTH: {
            std::lock_guard lock(s.lock);
            WindowRecord* w = Lookup(hwnd);
            return w ? static_cast<LResult>(w->text.size()) : 0;
        }
        case WM_PAINT: {
            PaintStruct ps;
            if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_NCPAINT:
            // wParam carries the cairo context to draw with; without one there is nothing to do.
            if (wParam) PaintFrame(hwnd, reinterpret_cast<cairo_t*>(wParam));
            return 0;
        case WM_ERASEBKGND: {
            int64_t colour;
            Rect client;
            {
                std::lock_guard lock(s.lock);
                WindowRecord* w = Lookup(hwnd);
                if (!w || !w->cls || !wParam) return 0;
                colour = BackgroundColour(w->cls->info.background);
                client = ClientRectOf(w);
            }
            // A negative value means a class without a background colour. Answering 0 says that
            // nothing was erased.
            if (colour < 0) return 0;
            FillRect(reinterpret_cast<cairo_t*>(wParam), client, static_cast<uint32_t>(colour));
            return 1;
        }
        case WM_SETREDRAW: {
            std::lock_guard lock(s.lock);
            if (WindowRecord* w = Lookup(hwnd)) w->noRedraw = wParam == 0;
            return 0;
        }
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        // Bit 29 of lParam tells that Alt is down. The close is posted, not sent, so the window is
        // not destroyed while this key message is still being handled, and it goes to the
        // top-level window whichever child has the focus.
        case WM_SYSKEYDOWN:
            // Alt+F4 closes the top-level window; Shift+F10 asks for the context menu.
            if (wParam == VK_F4 && (static_cast<uint32_t>(lParam) & (1u << 29)))
                PostMessage(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
            if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0)
                SendMessage(hwnd, WM_CONTEXTMENU, hwnd.AsParam(), MakeLParam(-1, -1));
            return 0;
        case WM_KEYUP:
            // The menu key asks for the context menu at the keyboard's place (-1, -1).
            if (wParam == VK_APPS) SendMessage(hwnd, WM_CONTEXTMENU, hwnd.AsParam(), MakeLParam(-1, -1));
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command do not belong to the command itself and are
            // masked off before the comparison.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE:
                    SendMessage(hwnd, WM_CLOSE, 0, 0);
                    break;
                case SC_MINIMIZE:
                    ShowWindow(hwnd, SW_MINIMIZE);
                    break;
                case SC_MAXIMIZE:
                    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
                    break;
                case SC_RESTORE:
                    ShowWindow(hwnd, SW_RESTORE);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_NCHITTEST: {
            std::lock_guard lock(s.lock);
            WindowRecord* w = Lookup(hwnd);
            if (!w) return HTNOWHERE;
            Point p = PointFromParam(lParam);
            Rect r;
            if (w->IsTopLevel()) {
                r = w->rect;
            } else {
                Point o = ClientOriginOnScreen(w->parent);
                r = w->rect.Offset(o.x, o.y);
            }
            // Checked first, because GeometricHit would answer HTBORDER for a point outside.
            if (!r.Contains(p)) return HTNOWHERE;
            return GeometricHit(w, p);
        }
        case WM_SETCURSOR: {
            // The parent is asked before the window itself, and its default asks its own parent in
            // turn, so the outermost window that wants to set the cursor wins.
            if (HWnd parent = ParentOfChild(hwnd))
                if (SendMessage(parent, WM_SETCURSOR, wParam, lParam)) return 1;
            // The cast to int16_t keeps negative hit codes negative.
            int32_t hit = static_cast<int16_t>(LoWord(static_cast<uintptr_t>(lParam)));
            // Asked on behalf of a child, a parent that does not handle it leaves it to the
            // child's own default.
            if (HWnd::FromParam(wParam) != hwnd) return 0;
            if (hit == HTCLIENT) {
                HCursor c;
                {
                    std::lock_guard lock(s.lock);
                    WindowRecord* w = Lookup(hwnd);
                    c = w && w->cls ? w->cls->info.cursor : 0;
                }
                // A class without a cursor answers 0 and leaves the cursor as it is.
                if (c) SetCursor(c);
                return c ? 1 : 0;
            }
            SetCursor(IDC_ARROW);
            return 0;
        }
        case WM_MOUSEACTIVATE:
            // As with the cursor, an answer other than 0 from the windows above decides; otherwise
            // the window agrees to be activated.
            if (HWnd parent = ParentOfChild(hwnd)) {
                LResult r = SendMessage(parent, WM_MOUSEACTIVATE, wParam, lParam);
                if (r) return r;
            }
            return MA_ACTIVATE;
        case WM_ACTIVATE:
            // The low word tells whether the window gains or loses activation, the high word
            // whether it is minimized; a minimized window does not take the focus.
            if (LoWord(wParam) != WA_INACTIVE && !HiWord(wParam)) {
                ThreadQueue& q = CurrentQueue();
                bool focusInside;
                {
                    std::lock_guard lock(s.lock);
                    WindowRecord* w = Lookup(hwnd);
                    if (!w) return 0;
                    // A focus change still under way counts before the settled focus. When either
                    // already lies in this window or inside it, it stays there, so a handler that
                    // chose a control is not overruled.
                    WindowRecord* f = q.focusPending ? q.focusPending : q.focus;
                    focusInside = f && (f == w || IsDescendant(w, f));
                }
                if (!focusInside) SetFocus(hwnd);
            }
            return 0;
        case WM_WINDOWPOSCHANGING: {
            auto* wp = reinterpret_cast<WindowPos*>(lParam);
            uint32_t style;
            bool top;
            {
                std::lock_guard lock(s.lock);
                WindowRecord* w = Lookup(hwnd);
                if (!w || !wp) return 0;
                style = w->style;
                top = w->IsTopLevel();
            }
            // Holds the size of a top-level sizing window within its track sizes, by the same rule
            // as at creation. Maximized and minimized windows are left out, as their size is not
            // the user's choice.
            if (top && HasSizingFrame(style) && !(wp->flags & SWP_NOSIZE) &&
                !(style & (WS_MAXIMIZE | WS_MINIMIZE))) {
                MinMaxInfo mmi{};
                mmi.minTrackSize =
                    Size{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
                mmi.maxTrackSize =
                    Size{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
                SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LParam>(&mmi));
                wp->cx = std::clamp(wp->cx, mmi.minTrackSize.cx,
                                    std::max(mmi.minTrackSize.cx, mmi.maxTrackSize.cx));
                wp->cy = std::clamp(wp->cy, mmi.minTrackSize.cy,
                                    std::max(mmi.minTrackSize.cy, mmi.maxTrackSize.cy));
            }
            return 0;
        }
        // WM_MOVE and WM_SIZE come from here, and only for what really changed, by the flags
        // SetWindowPos has set.
        case WM_WINDOWPOSCHANGED: {
            auto* wp = reinterpret_cast<WindowPos*>(lParam);
            if (!wp) return 0;
            Rect client;
            Point origin;
            uint32_t kind;
            {
                std::lock_guard lock(s.lock);
                WindowRecord* w = Lookup(hwnd);
                if (!w) return 0;
                client = ClientRectOf(w);
                origin = Point{w->rect.left + w->client.left, w->rect.top + w->client.top};
                kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                  : SIZE_RESTORED;
            }
            if (!(wp->flags & SWP_NOMOVE))
                SendMessage(hwnd, WM_MOVE, 0, MakeLParam(origin.x, origin.y));
            if (!(wp->flags & SWP_NOSIZE))
                SendMessage(hwnd, WM_SIZE, kind, MakeLParam(client.right, client.bottom));
            return 0;
        }
        // The last argument tells the menu bar whether the pointer is over it; leaving the frame
        // reports false, so a highlighted entry can be cleared.
        case WM_NCMOUSEMOVE:
            if (const MenuBarHooks* hooks = gMenuBarHooks.load())
                hooks->hover(hwnd, PointFromParam(lParam), wParam == static_cast<WParam>(HTMENU));
            return 0;
        case WM_NCMOUSELEAVE:
            if (const MenuBarHooks* hooks = gMenuBarHooks.load()) hooks->hover(hwnd, Point{}, false);
            return 0;
        case WM_NCLBUTTONDOWN:
            if (wParam == static_cast<WParam>(HTMENU))
                if (const MenuBarHooks* hooks = gMenuBarHooks.load())
                    hooks->press(hwnd, PointFromParam(lParam));
            return 0;
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
            // The keys are offered to the menu bar of the top-level window, whichever child had
            // the focus.
            if (const MenuBarHooks* hooks = gMenuBarHooks.load()) {
                const HWnd top = GetAncestor(hwnd, GA_ROOT);
                if (top && hooks->key(top, message, wParam, lParam)) return 0;
            }
            return 0;
        case WM_RBUTTONUP: {
            Point p = PointFromParam(lParam);
            // WM_RBUTTONUP carries client coordinates, WM_CONTEXTMENU screen coordinates.
            ClientToScreen(hwnd, &p);
            SendMessage(hwnd, WM_CONTEXTMENU, hwnd.AsParam(), PointToParam(p));
            return 0;
        }
        case WM_CONTEXTMENU:
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL:
            // Passed up from parent to parent until one handles it or a top-level window is
            // reached; wParam still names the window where it began.
            if (HWnd parent = ParentOfChild(hwnd))
                return SendMessage(parent, message, wParam, lParam);
            return 0;
        default:
            return 0;
    }
}

// ---- Window objects

Window::~Window() {
    // Destroys the window only on its own thread. The derived part of the object is gone by now,
    // so messages sent from here reach Window::OnMessage; a derived class that wants its own
    // WM_DESTROY handling must destroy the window earlier.
    if (IsWindow(hwnd_) && IsOwn(Lookup(hwnd_))) {
        HWnd h = hwnd_;
        DestroyWindow(h);
    }
}

// One object holds one window at a time. hwnd_ is not set here but by Route on the first message,
// so handlers can use it during creation already.
HWnd Window::Create(const CreateParams& params) {
    if (hwnd_) return HWnd{};
    CreateParams p = params;
    if (p.className.empty()) p.className = u"VxWindow";
    finished_ = false;
    return CreateWindowWith(p, Procedure{&Window::Route, this}, &previous_);
}

// Takes over an existing window of the calling thread. Its former procedure is kept in previous_
// and gets the messages OnMessage does not handle.
bool Window::SubclassWindow(HWnd hwnd) {
    if (hwnd_ || !LookupOwn(hwnd)) return false;
    previous_ = SetWindowProc(hwnd, Procedure{&Window::Route, this});
    hwnd_ = hwnd;
    finished_ = false;
    return true;
}

HWnd Window::UnsubclassWindow() {
    // Works only while this object's Route is the window's current procedure. When another
    // subclass was put on top later, restoring previous_ would cut that one off, so nothing is
    // changed and null is returned.
    if (!hwnd_ || !(GetWindowProc(hwnd_) == Procedure{&Window::Route, this})) return HWnd{};
    SetWindowProc(hwnd_, previous_);
    HWnd h = hwnd_;
    hwnd_ = HWnd{};
    previous_ = Procedure{};
    return h;
}

// The base handles nothing, so Route passes the message on to the previous procedure.
LResult Window::OnMessage(const MessageArgs& args, bool& handled) {
    handled = false;
    return 0;
}

void Window::OnFinalMessage(HWnd) {}

LResult Window::DefaultProc(uint32_t message, WParam wParam, LParam lParam) {
    return CallWindowProc(previous_, hwnd_, message, wParam, lParam);
}

// The procedure installed for window objects, with the object as `self`. It offers the message to
// OnMessage and, when that leaves it unhandled, calls the previous procedure.
LResult Window::Route(void* self, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) {
    auto* win = static_cast<Window*>(self);
    if (!win->hwnd_) win->hwnd_ = hwnd;  // the first message of a window being created
    // Counts the calls nested in one another, as a handler that sends messages to its own window
    // comes back here.
    ++win->depth_;
    MessageArgs args{hwnd, message, wParam, lParam, 0, win->previous_};
    bool handled = true;
    LResult r = win->OnMessage(args, handled);
    if (!handled) r = args.Default();
    // WM_NCDESTROY often arrives while outer calls are still running, for example when a WM_CLOSE
    // handler destroys the window. The object is only marked here and released once the outermost
    // call is done, because the outer calls still use it.
    if (message == WM_NCDESTROY && hwnd == win->hwnd_) win->finished_ = true;
    if (--win->depth_ == 0 && win->finished_) {
        // The state is cleared before OnFinalMessage, so the object is free for a new window.
        // Nothing may touch `win` after that call.
        win->finished_ = false;
        win->hwnd_ = HWnd{};
        win->previous_ = Procedure{};
        win->OnFinalMessage(hwnd);  // may delete the object
    }
    return r;
}

ContainedWindow::~ContainedWindow() {
    // Gives the window back its former procedure and does not destroy it, unlike Window's
    // destructor.
    UnsubclassWindow();
}

HWnd ContainedWindow::Create(const CreateParams& params) {
    if (hwnd_) return HWnd{};
    // Messages go to the owner's OnMessage from the first one on, so the owner must be ready
    // before the window is created.
    return CreateWindowWith(params, Procedure{&ContainedWindow::Route, this}, &previous_);
}

bool ContainedWindow::SubclassWindow(HWnd hwnd) {
    if (hwnd_ || !LookupOwn(hwnd)) return false;
    previous_ = SetWindowProc(hwnd, Procedure{&ContainedWindow::Route, this});
    hwnd_ = hwnd;
    return true;
}

HWnd ContainedWindow::UnsubclassWindow() {
    // The window has gone already; only the stale handle is dropped, so the object can be used
    // again.
    if (!hwnd_ || !IsWindow(hwnd_)) {
        hwnd_ = HWnd{};
        return HWnd{};
    }
    // As in Window::UnsubclassWindow, a procedure installed on top later blocks the removal.
    if (!(GetWindowProc(hwnd_) == Procedure{&ContainedWindow::Route, this})) return HWnd{};
    SetWindowProc(hwnd_, previous_);
    HWnd h = hwnd_;
    hwnd_ = HWnd{};
    return h;
}

LResult ContainedWindow::Route(void* self, HWnd hwnd, uint32_t message, WParam wParam,
                               LParam lParam) {
    auto* cw = static_cast<ContainedWindow*>(self);
    if (!cw->hwnd_) cw->hwnd_ = hwnd;
    // Copied to a local, so passing the message on still works when the handler unsubclasses this
    // object meanwhile.
    Procedure previous = cw->previous_;
    MessageArgs args{hwnd, message, wParam, lParam, cw->mapId_, previous};
    bool handled = true;
    // The owner receives the messages of its contained windows beside its own; mapId_ in the
    // arguments tells it which window they belong to.
    LResult r = cw->owner_->OnMessage(args, handled);
    if (!handled) r = args.Default();
    // Let go at once, without the nesting count Window::Route keeps. The object is read here only
    // for this last message, so it must outlive the window's WM_NCDESTROY.
    if (message == WM_NCDESTROY) {
        cw->hwnd_ = HWnd{};
        cw->previous_ = Procedure{};
    }
    return r;
}

}  // namespace vexil::ui
