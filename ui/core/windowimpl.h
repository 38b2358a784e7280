// Inside the window system: the window records, the thread queues and the desktop's state, for
// the files of ui/ only.
//
// Locks: one recursive system lock guards the window tree (links, geometry, styles, text, update
// regions), the classes, the desktop's input state and the focus and activation of every
// thread; each queue has its own mutex for what other threads put into it. Lock order: system
// lock, then a queue's mutex; never a window procedure or a backend call with either held.
//
// Window records live in slots that are never freed (chunks of 256), so a handle is checked
// without a lock: the slot's live handle must equal it. Queues are never freed either: a
// thread's queue goes back to a pool when the thread ends and serves a later thread, under a new
// thread id, so a pointer to one taken from a record stays safe to lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/backend/backend.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/timers.h"
#include "ui/core/window.h"

namespace vexil::ui::impl {

struct ThreadQueue;

struct ClassRecord {
    WindowClass info;
    uint16_t atom = 0;
    int windows = 0;
};

// The surface of a top-level window.
struct TopSurface {
    cairo_surface_t* surface = nullptr;
    int32_t width = 0;  // logical pixels
    int32_t height = 0;
    double scale = 1;
};

struct WindowRecord {
    std::atomic<uint64_t> handle{0};  // the slot's live handle; 0 while free
    std::atomic<ThreadQueue*> queue{nullptr};
    uint32_t index = 0;
    uint32_t generation = 0;

    // Under the system lock.
    ClassRecord* cls = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    WindowRecord* parent = nullptr;  // the desktop for a top-level window
    WindowRecord* owner = nullptr;
    WindowRecord* firstChild = nullptr;  // top of the z-order
    WindowRecord* lastChild = nullptr;
    WindowRecord* above = nullptr;
    WindowRecord* below = nullptr;
    Rect rect;     // in the parent's client coordinates (top-level windows: the screen's)
    Rect client;   // the client area in window coordinates
    Rect restore;  // a maximized or minimized window's normal rectangle
    std::u16string text;
    uintptr_t id = 0;
    intptr_t userData = 0;
    Region update;  // client coordinates
    bool erase = false;
    bool frameDirty = false;
    bool internalPaint = false;
    bool needsPaint = false;  // counted in its queue's paintCount
    bool noRedraw = false;
    bool destroying = false;
    int32_t menuBar = 0;  // the height of a top-level window's menu bar above its client area
    std::unique_ptr<TopSurface> surface;

    // The owning thread's alone.
    Procedure proc;

    HWnd Handle() const { return HWnd{handle.load(std::memory_order_relaxed)}; }
    bool IsTopLevel() const;
    bool IsDesktop() const { return index == 0; }
};

// A posted or input message waiting in a queue.
struct QueuedMessage {
    Msg msg;
    int16_t hit = HTCLIENT;  // input: the hit-test code where the mouse was
    uint16_t keyVk = 0;      // input: the key (or mouse button) whose state changes
    bool keyDown = false;
    uint64_t seq = 0;  // its number in its ring
};

// A first-in first-out ring that also gives up an entry in its middle.
class MessageRing {
public:
    bool Push(const QueuedMessage& m, uint32_t limit);
    size_t Count() const { return count_; }
    QueuedMessage& At(size_t i) { return items_[(head_ + i) % items_.size()]; }
    QueuedMessage& Back() { return At(count_ - 1); }
    void RemoveAt(size_t i);

private:
    std::vector<QueuedMessage> items_;
    size_t head_ = 0;
    size_t count_ = 0;
    uint64_t serial_ = 0;
};

// A send waiting for its answer, on the sender's stack.
struct SendRecord {
    HWnd hwnd;
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    LResult result = 0;
    ThreadQueue* sender = nullptr;
    uint64_t serial = 0;
    bool done = false;                  // under the sender's mutex
    SendRecord* next = nullptr;         // in the target's list, under its mutex
    SendRecord* outstanding = nullptr;  // the sender's next older send, under its mutex
};

struct TimerRecord {
    HWnd hwnd;
    uintptr_t id = 0;
    uint32_t period = 0;
    uint64_t due = 0;
    TimerProc proc = nullptr;
};

// What the display did to a window, for its thread to apply (InjectWindowPlacement,
// InjectActivation).
struct DisplayEvent {
    enum Kind { kPlacement, kActivate, kDeactivate };
    Kind kind = kPlacement;
    HWnd hwnd;
    Rect screen;
    uint32_t sizeKind = 0;
};

struct ThreadQueue {
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<uint32_t> signal{0};  // moves on whenever something arrives
    int sleepers = 0;                 // threads in cv.wait
    uint32_t threadId = 0;
    bool alive = false;
    MessageRing posted;
    MessageRing input;
    SendRecord* sendHead = nullptr;
    SendRecord* sendTail = nullptr;
    std::atomic<bool> sendsWaiting{false};  // sendHead is not null (read without the mutex)
    SendRecord* outstanding = nullptr;      // this thread's sends, newest first
    bool quit = false;
    int quitCode = 0;
    std::vector<DisplayEvent> displayEvents;
    std::atomic<bool> displayWaiting{false};  // displayEvents is not empty

    // Under the system lock.
    std::atomic<int> paintCount{0};  // this thread's windows that need painting
    WindowRecord* focus = nullptr;
    WindowRecord* active = nullptr;

    // The owning thread's alone.
    std::vector<TimerRecord> timers;
    uintptr_t nextThreadTimer = 1;
    uint8_t keys[256] = {};
    MessagePayload* retrieved = nullptr;  // the payload of the message retrieved last
    std::vector<GetMessageHook*> hooks;
    int hookDepth = 0;
    int inSend = 0;
    uint32_t lastError = 0;
    uint32_t lastTime = 0;
    Point lastPos;
    MessageLoop* loop = nullptr;
    WindowRecord* focusPending = nullptr;  // SetFocus activating the target's window
    std::vector<std::function<void()>> idleCallbacks;
};

// The desktop's mouse: click tracking for double clicks, hover and leave tracking.
struct MouseState {
    HWnd lastDownWindow;
    uint32_t lastDownMessage = 0;
    uint64_t lastDownTime = 0;
    Point lastDownPos;
    bool lastWasDouble = false;
    HWnd underCursor;
    HWnd hoverWindow;
    uint32_t hoverTime = 0;
    uint64_t hoverStart = 0;
    Point hoverAnchor;
    HWnd leaveWindow;
    HWnd ncLeaveWindow;  // TME_NONCLIENT's: told when the cursor leaves its non-client part
};

struct System {
    std::recursive_mutex lock;
    WindowRecord* desktop = nullptr;
    std::atomic<WindowRecord*> chunks[4096] = {};
    uint32_t slotCount = 0;
    std::vector<uint32_t> freeSlots;
    std::vector<std::unique_ptr<ClassRecord>> classes;
    uint16_t nextAtom = 0xC000;
    std::vector<std::u16string> registeredMessages;
    std::vector<ThreadQueue*> queues;  // alive ones
    std::vector<ThreadQueue*> pool;
    uint32_t nextThreadId = 1;
    std::unique_ptr<Backend> backend;
    std::atomic<uint64_t> sendSerial{0};

    // Desktop state.
    std::vector<MonitorInfo> monitors;
    uint32_t sysColors[kSysColorCount] = {};
    int32_t wheelLines = 3;
    int32_t wheelChars = 3;
    int32_t hoverTimeMs = 400;
    int32_t doubleClickMs = 500;
    int32_t dragFullWindows = 1;
    double scale = 1;
    std::atomic<uint64_t> cursorPacked{0};  // the cursor position (x low, y high)
    HCursor cursor = IDC_ARROW;
    uint8_t asyncKeys[256] = {};
    WindowRecord* capture = nullptr;
    WindowRecord* foreground = nullptr;
    MouseState mouse;
    int cascade = 0;
    // The input method: the window that takes text from it, and the composition typed.
    HWnd textInputWindow;
    std::u16string composition;
    int32_t compositionCursor = 0;
    bool composing = false;
};

// The window system, made on first use (cairo loaded, the plain classes registered).
System& Sys();
// The calling thread's queue (made on first use).
ThreadQueue& CurrentQueue();
// The record of a live handle, else null (no lock needed; under the system lock it stays).
WindowRecord* Lookup(HWnd hwnd);
// Lookup that also sets ERROR_INVALID_WINDOW_HANDLE for a dead handle.
WindowRecord* LookupOrFail(HWnd hwnd);
// Lookup of a window of the calling thread (ERROR_ACCESS_DENIED for another thread's).
WindowRecord* LookupOwn(HWnd hwnd);
bool IsOwn(const WindowRecord* w);

// Whether two names are the same but for the case of ASCII letters (class names, face names,
// the names of resource files).
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b);

// ---- Tree helpers (system lock held)
WindowRecord* TopLevelOf(WindowRecord* w);
bool IsVisibleLocked(const WindowRecord* w);
bool IsEnabledLocked(const WindowRecord* w);
bool IsDescendant(const WindowRecord* ancestor, const WindowRecord* w);
// The client area's origin in its top-level window's coordinates, and on the screen.
Point ClientOriginInTop(const WindowRecord* w);
Point WindowOriginInTop(const WindowRecord* w);
Point ClientOriginOnScreen(const WindowRecord* w);
Rect ClientRectOf(const WindowRecord* w);  // (0, 0, width, height)
// The width of a window's own vertical scroll bar and the height of its horizontal one (as
// SM_CXVSCROLL and SM_CYHSCROLL).
constexpr int32_t kStandardScrollBarSize = 17;
// The non-client insets of a style (WS_VSCROLL and WS_HSCROLL take their bars' room).
Rect FrameInsets(uint32_t style, uint32_t exStyle, bool topLevel);
// A window's insets: its style's, with the menu bar on top.
Rect WindowInsets(const WindowRecord* w);
void UpdateClientRect(WindowRecord* w);
// Everything of the window (client area or whole window) that is not hidden, in top-level
// coordinates.
Region VisibleRegion(const WindowRecord* w, bool client);

// ---- The menu bar of a top-level window (the menus install its hooks)
struct MenuBarHooks {
    // Draws the bar `bar` (window coordinates) on the frame's non-client context.
    void (*paint)(HWnd frame, cairo_t* cr, const Rect& bar);
    // A press of the left button on the bar (screen coordinates).
    void (*press)(HWnd frame, Point screen);
    // The cursor over the frame's non-client part (`onBar`: over the bar) or gone from it.
    void (*hover)(HWnd frame, Point screen, bool onBar);
    // WM_SYSKEYUP of Alt or F10, or WM_SYSCHAR with Alt: true when the bar took it.
    bool (*key)(HWnd frame, uint32_t message, WParam wParam, LParam lParam);
};
void SetMenuBarHooks(const MenuBarHooks* hooks);
// Gives a top-level window of the calling thread a menu bar of `height` pixels (0: none); the
// client area shrinks by it (WM_SIZE follows) and the frame is drawn again.
bool SetMenuBarHeight(HWnd hwnd, int32_t height);
// The bar's rectangle in window coordinates (empty without one).
Rect MenuBarRect(HWnd hwnd);

// ---- Painting (system lock held)
// Adds `region` (client coordinates; null: the client area) to the window's update region and
// spreads it as the invalidation rules say.
void InvalidateLocked(WindowRecord* w, const Region* region, bool erase, uint32_t rdwFlags,
                      bool fromParent);
void ValidateLocked(WindowRecord* w, const Region* region);
void SetNeedsPaint(WindowRecord* w);
void MakeSurface(WindowRecord* w);
void ResizeSurface(WindowRecord* w);
void DropSurface(WindowRecord* w);
// Shows what changed of a top-level window's surface (window coordinates); no lock held.
void PresentSurface(HWnd top, cairo_surface_t* surface, const Rect& dirty);
// A top-level window's surface as the screen shows it: where the window lies on the screen and
// what of it no window above covers (window coordinates).
struct ScreenSurface {
    HWnd top;
    cairo_surface_t* surface = nullptr;  // referenced for the caller
    double scale = 1;
    Rect screen;
    Region visible;
};
// The visible top-level windows of a thread that have a surface, top of the z-order first.
std::vector<ScreenSurface> VisibleTopSurfaces(uint32_t threadId);
// The windows of the queue's thread that need painting: the first in painting order (within
// `filter`'s tree when given), else null.
WindowRecord* FindWindowToPaint(ThreadQueue* q, WindowRecord* filter);

// ---- Queues
// Wakes a queue's thread (the queue's mutex held by the caller or not).
void Wake(ThreadQueue* q);
void WakeLocked(ThreadQueue* q);
// Services every send waiting for this thread; returns how many.
int ServiceSends(ThreadQueue& q);
// Ends the sends waiting for `hwnd` (all of them when null) with 0.
void CancelSends(ThreadQueue* q, HWnd hwnd);
// Adds an input message to the queue of its window's thread (mouse moves coalesce).
bool QueueInput(const QueuedMessage& m);
// The queue's next deadline on the clock for what it waits for (timers, hover); ~0 for none.
uint64_t NextDeadline(ThreadQueue& q);
// A due timer (or hover) message for the filter; removes/reschedules it when `remove`.
bool TakeTimerMessage(ThreadQueue& q, HWnd filter, uint32_t first, uint32_t last, bool remove,
                      Msg* out);
void KillWindowTimers(ThreadQueue& q, HWnd hwnd);
// Applies an input message's key change to the thread's key state.
void ApplyKeyChange(ThreadQueue& q, const QueuedMessage& m);
// What a retrieved mouse message does before it is returned (WM_MOUSEACTIVATE, WM_SETCURSOR);
// false when the click is eaten.
bool PrepareMouseMessage(ThreadQueue& q, const QueuedMessage& m);
// The test desktop's idle callbacks: runs the oldest one; false when none waits.
bool RunIdleCallback();
void AddIdleCallback(std::function<void()> callback);

// ---- Input
uint64_t HoverDeadline(ThreadQueue& q);
bool TakeHoverMessage(ThreadQueue& q, HWnd filter, bool remove, Msg* out);
// The character a key makes on the US layout with a key state (0 for none), and the key (with
// Shift or not) that types an ASCII character (false for none).
char16_t CharForKey(const uint8_t* keys, uint32_t vk);
bool KeyForChar(char16_t c, uint32_t* vk, bool* shift);
// Applies what the display did to the queue's windows (the queue's own thread).
void ApplyDisplayEvents(ThreadQueue& q);
// Text input belongs to a focus window: ends it when it belongs to a window of `q` other than
// `focus`.
void EndTextInputUnless(ThreadQueue& q, HWnd focus);
// WindowFromPoint with the hit-test code it found.
HWnd HitTestScreen(Point screen, int32_t* hit);
// The desktop defaults: one monitor, the colours, the parameters.
void InitDesktopDefaults(System& s);

// ---- Windows
// Brings a top-level window to the top of its band (system lock held).
void RaiseTopLevel(System& s, WindowRecord* w);
// Clears the update regions of a hidden window and its descendants (system lock held).
void ValidateTree(WindowRecord* w);
// Whether a window can paint: visible, its top-level window not minimized.
bool CanPaint(const WindowRecord* w);
// The backend, made by ChooseBackendName on first use.
Backend* EnsureBackend();
// Creates the window with `proc` on top of the class procedure (returned in `*previous`
// before the first message).
HWnd CreateWindowWith(const CreateParams& params, const Procedure& proc, Procedure* previous);
// Frees every window of the thread without messages (its thread ends).
void ReleaseThreadWindows(ThreadQueue* q);
// Activation without the focus step (SetFocus activates first).
HWnd Activate(WindowRecord* top, uint32_t how);
// When the window (or a descendant) has the focus, the capture or the activation, takes them
// away (it is hidden, disabled or destroyed).
void ForgetWindowInput(HWnd hwnd, bool destroying);
// Sends a broadcast to every top-level window (posts to other threads').
void BroadcastToTopLevels(uint32_t message, WParam wParam, LParam lParam);
// The colour of a class background (or -1 for none).
int64_t BackgroundColour(uint32_t background);
// Resets the desktop state that a test may change (monitors, colours, parameters, input).
void ResetDesktopState();
// Tells the backend about a top-level window (outside the lock).
void NotifyBackendTopLevel(HWnd hwnd);

}  // namespace vexil::ui::impl
