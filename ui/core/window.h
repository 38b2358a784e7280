// Windows: classes, creation and destruction, the window tree (parents, owners, z-order),
// geometry, styles and text, window procedures and the C++ window objects built on them.
//
// A window belongs to the thread that created it: only that thread destroys it, changes its
// procedure or dispatches its messages; other threads send or post to it. A top-level window
// (no parent) lies on the screen and may have an owner, which it always stays above; a child
// lies in its parent's client area, positioned in the parent's client coordinates. The first
// child of a parent is the top of its z-order.
//
// The frame of a top-level window with a caption or a sizing frame is drawn by the display's
// window manager and takes no room here; borders (WS_BORDER on a child or on a popup without a
// caption) take 1 pixel, WS_EX_STATICEDGE 1 and WS_EX_CLIENTEDGE 2 more, inside the window
// rectangle, around the client area.
//
// Failure rules: calls with a null or stale handle, or from the wrong thread, fail without
// effect and return the neutral value (false, null, 0); GetLastError then names the reason.
// Nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/messages.h"

namespace vexil::ui {

// ---- Window styles
constexpr uint32_t WS_OVERLAPPED = 0x00000000;
constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_MINIMIZE = 0x20000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_HSCROLL = 0x00100000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr uint32_t WS_EX_DLGMODALFRAME = 0x00000001;
constexpr uint32_t WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
// Painted after the siblings beneath it, which it does not hide: neither a parent's
// WS_CLIPCHILDREN nor a sibling's WS_CLIPSIBLINGS cuts it out, and invalidating it invalidates
// the parent beneath it too, so what lies under it shows through where it does not paint.
constexpr uint32_t WS_EX_TRANSPARENT = 0x00000020;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
constexpr uint32_t WS_EX_WINDOWEDGE = 0x00000100;
constexpr uint32_t WS_EX_CLIENTEDGE = 0x00000200;
constexpr uint32_t WS_EX_CONTROLPARENT = 0x00010000;
constexpr uint32_t WS_EX_STATICEDGE = 0x00020000;
constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;
constexpr uint32_t WS_EX_NOACTIVATE = 0x08000000;

// ---- Class styles
constexpr uint32_t CS_VREDRAW = 0x0001;
constexpr uint32_t CS_HREDRAW = 0x0002;
constexpr uint32_t CS_DBLCLKS = 0x0008;  // double clicks arrive as WM_xBUTTONDBLCLK
constexpr uint32_t CS_OWNDC = 0x0020;
constexpr uint32_t CS_PARENTDC = 0x0080;
constexpr uint32_t CS_SAVEBITS = 0x0800;
constexpr uint32_t CS_DROPSHADOW = 0x00020000;

// ---- ShowWindow
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// ---- SetWindowPos
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOREDRAW = 0x0008;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;
constexpr uint32_t SWP_FRAMECHANGED = 0x0020;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr uint32_t SWP_HIDEWINDOW = 0x0080;
constexpr uint32_t SWP_NOCOPYBITS = 0x0100;
constexpr uint32_t SWP_NOOWNERZORDER = 0x0200;
constexpr uint32_t SWP_NOSENDCHANGING = 0x0400;
// The insert-after handles of SetWindowPos (never the handle of a window).
constexpr HWnd HWND_TOP{0};
constexpr HWnd HWND_BOTTOM{1};
constexpr HWnd HWND_TOPMOST{~uint64_t{0}};
constexpr HWnd HWND_NOTOPMOST{~uint64_t{1}};

// ---- GetWindow, GetAncestor, GetWindowLong
constexpr uint32_t GW_HWNDFIRST = 0;
constexpr uint32_t GW_HWNDLAST = 1;
constexpr uint32_t GW_HWNDNEXT = 2;
constexpr uint32_t GW_HWNDPREV = 3;
constexpr uint32_t GW_OWNER = 4;
constexpr uint32_t GW_CHILD = 5;
constexpr uint32_t GA_PARENT = 1;
constexpr uint32_t GA_ROOT = 2;
constexpr uint32_t GA_ROOTOWNER = 3;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_ID = -12;
constexpr int GWLP_USERDATA = -21;
constexpr int GWLP_HWNDPARENT = -8;

constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000);

// ---- Errors (GetLastError)
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;  // the calling thread does not own it
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr uint32_t ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr uint32_t ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr uint32_t ERROR_CLASS_HAS_WINDOWS = 1412;
constexpr uint32_t ERROR_TIMEOUT = 1460;
constexpr uint32_t ERROR_NOT_ENOUGH_QUOTA = 1816;  // the queue holds its most messages
constexpr uint32_t ERROR_NO_WINDOW_SYSTEM = 1450;  // cairo could not be loaded
uint32_t GetLastError();
void SetLastError(uint32_t code);

// ---- Procedures
// A window procedure: a function and the object it serves (null for a plain function).
struct Procedure {
    LResult (*fn)(void* self, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam) = nullptr;
    void* self = nullptr;
    explicit operator bool() const { return fn != nullptr; }
    friend bool operator==(const Procedure&, const Procedure&) = default;
};
// Calls `proc` (DefWindowProc when it is empty).
LResult CallWindowProc(const Procedure& proc, HWnd hwnd, uint32_t message, WParam wParam,
                       LParam lParam);
// The default handling of every message no procedure handled (see window.cpp for the list).
LResult DefWindowProc(HWnd hwnd, uint32_t message, WParam wParam, LParam lParam);
// The window's current procedure, and its replacement (the previous one is returned; the
// replacing procedure calls it for what it leaves). Only the owning thread may replace it.
Procedure GetWindowProc(HWnd hwnd);
Procedure SetWindowProc(HWnd hwnd, const Procedure& proc);

// ---- Classes (process-wide; names compare ignoring ASCII case)
// A class's background: kNoBackground, a colour 0x00BBGGRR, or SysColorBackground(COLOR_...).
constexpr uint32_t kNoBackground = 0xFFFFFFFF;
constexpr uint32_t SysColorBackground(int index) {
    return 0x80000000u | static_cast<uint32_t>(index);
}

struct WindowClass {
    std::u16string name;
    uint32_t style = 0;      // CS_ bits
    Procedure proc;          // empty: DefWindowProc
    HCursor cursor = 32512;  // IDC_ARROW; 0 leaves the cursor alone
    uint32_t background = kNoBackground;
};
// Registers a class once per process: its atom, or 0 when the name is taken (the first
// registration stays; ERROR_CLASS_ALREADY_EXISTS) or empty (ERROR_INVALID_PARAMETER).
uint16_t RegisterClass(const WindowClass& cls);
// A class made from a registered one (`base`): its style, procedure, cursor and background,
// under a new name. A window object created with it handles messages first and leaves the rest
// to the base class's procedure. 0 as RegisterClass, or when `base` is unknown.
uint16_t RegisterSuperclass(std::u16string_view name, std::u16string_view base);
// Fails while windows of the class exist (ERROR_CLASS_HAS_WINDOWS).
bool UnregisterClass(std::u16string_view name);
bool GetClassInfo(std::u16string_view name, WindowClass* out);
std::u16string GetClassName(HWnd hwnd);
uint32_t GetClassStyle(HWnd hwnd);

// ---- Creation
class Window;

struct CreateParams {
    std::u16string_view className;
    std::u16string_view text;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int32_t x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    int32_t width = CW_USEDEFAULT, height = CW_USEDEFAULT;
    // The parent of a WS_CHILD window; otherwise the owner (whose top-level window owns it).
    HWnd parent;
    uintptr_t id = 0;  // a child's control id
    void* createParam = nullptr;

    // Sets the position and size from a rectangle.
    void Place(const Rect& r) {
        x = r.left;
        y = r.top;
        width = r.Width();
        height = r.Height();
    }
};

// What WM_NCCREATE and WM_CREATE point to.
struct CreateStruct {
    void* createParam;
    std::u16string_view className;
    std::u16string_view text;
    uint32_t style;
    uint32_t exStyle;
    int32_t x, y, cx, cy;
    HWnd parent;
    uintptr_t id;
};

// Sends WM_GETMINMAXINFO (top-level windows with a sizing frame), WM_NCCREATE, WM_CREATE, then
// WM_SIZE and WM_MOVE; shows the window when the style holds WS_VISIBLE. A WM_NCCREATE answer of
// 0 or a WM_CREATE answer of -1 destroys the window again and returns null. Windows nest at most
// 100 deep (ERROR_INVALID_PARAMETER beyond); a top-level window paints at most 8192 device
// pixels a side.
HWnd CreateWindowEx(const CreateParams& params);
// Hides the window, destroys the windows it owns, sends WM_DESTROY to it and then its children,
// WM_NCDESTROY to its children and then to it, and frees the handle. Only the owning thread may;
// destroying a window inside its own message handling is allowed.
bool DestroyWindow(HWnd hwnd);

// ---- State
bool IsWindow(HWnd hwnd);
// The window and every ancestor visible.
bool IsWindowVisible(HWnd hwnd);
bool IsWindowEnabled(HWnd hwnd);
// Returns whether the window was disabled before. Sends WM_ENABLE; a disabled window loses the
// focus and the capture.
bool EnableWindow(HWnd hwnd, bool enable);
// Returns whether the window was visible before.
bool ShowWindow(HWnd hwnd, int command);
bool IsIconic(HWnd hwnd);
bool IsZoomed(HWnd hwnd);
uint32_t GetWindowThreadId(HWnd hwnd);

// ---- Tree
// A child's parent, a top-level window's owner.
HWnd GetParent(HWnd hwnd);
// Makes the window a child of `parent` (null: a top-level window on the screen) at the same
// position in the new parent's client coordinates; returns the previous parent (null for a
// top-level window). WS_CHILD follows the new place.
HWnd SetParent(HWnd hwnd, HWnd parent);
HWnd GetAncestor(HWnd hwnd, uint32_t flags);
HWnd GetWindow(HWnd hwnd, uint32_t command);
// The top child of a parent (null: the top of the screen's top-level windows).
HWnd GetTopWindow(HWnd parent);
// The screen's root: every top-level window's parent inside the tree, 0 messages.
HWnd GetDesktopWindow();
bool IsChild(HWnd parent, HWnd hwnd);
HWnd GetDlgItem(HWnd parent, uintptr_t id);
uintptr_t GetDlgCtrlID(HWnd hwnd);
// Calls `visit` for each descendant, parents before their children, top of the z-order first,
// until it returns false.
void EnumChildWindows(HWnd parent, bool (*visit)(HWnd, void*), void* context);
// The top-level windows of a thread, top of the z-order first.
void EnumThreadWindows(uint32_t threadId, bool (*visit)(HWnd, void*), void* context);

// ---- Geometry
// Screen coordinates.
bool GetWindowRect(HWnd hwnd, Rect* out);
// Client coordinates: (0, 0, width, height).
bool GetClientRect(HWnd hwnd, Rect* out);
bool ClientToScreen(HWnd hwnd, Point* p);
bool ScreenToClient(HWnd hwnd, Point* p);
// Maps client points of `from` to client points of `to` (null: the screen).
bool MapWindowPoints(HWnd from, HWnd to, Point* points, int count);
bool MoveWindow(HWnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
// Sends WM_WINDOWPOSCHANGING (whose default handling keeps a window with a sizing frame within
// its WM_GETMINMAXINFO track sizes) and WM_WINDOWPOSCHANGED (whose default handling sends WM_SIZE
// and WM_MOVE). HWND_TOPMOST and HWND_NOTOPMOST set and clear WS_EX_TOPMOST.
bool SetWindowPos(HWnd hwnd, HWnd insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags);
bool BringWindowToTop(HWnd hwnd);
// The deepest visible, enabled window at a screen point that does not answer WM_NCHITTEST
// with HTTRANSPARENT (windows of other threads are taken as they lie); null off every window.
HWnd WindowFromPoint(Point screen);
// The visible child of `parent` at a client point, or `parent` itself; null outside it.
HWnd ChildWindowFromPoint(HWnd parent, Point client);

// The structures of WM_WINDOWPOSCHANGING/CHANGED and WM_GETMINMAXINFO.
struct WindowPos {
    HWnd hwnd;
    HWnd insertAfter;
    int32_t x, y, cx, cy;
    uint32_t flags;
};
struct MinMaxInfo {
    Point reserved;
    Size maxSize;       // a maximized window's size
    Point maxPosition;  // a maximized window's position
    Size minTrackSize;  // the smallest size a sizing frame allows
    Size maxTrackSize;
};

// ---- Long values and text
intptr_t GetWindowLong(HWnd hwnd, int index);
// Returns the previous value. Style changes send WM_STYLECHANGING/CHANGED and take effect at
// once in painting and hit testing; the frame follows with SWP_FRAMECHANGED.
intptr_t SetWindowLong(HWnd hwnd, int index, intptr_t value);
// WM_SETTEXT / WM_GETTEXT / WM_GETTEXTLENGTH (DefWindowProc keeps the text).
bool SetWindowText(HWnd hwnd, std::u16string_view text);
std::u16string GetWindowText(HWnd hwnd);
// Into a buffer of `room` units: at most room - 1 of the text and a NUL, never the first half of
// a surrogate pair alone; returns the units copied (0 with room 0, nothing written).
int32_t GetWindowText(HWnd hwnd, char16_t* buffer, int32_t room);
int32_t GetWindowTextLength(HWnd hwnd);
// What WM_GETTEXT answers with a buffer of `room` units (the rule of GetWindowText above).
size_t CopyTextToBuffer(std::u16string_view text, char16_t* out, size_t room);

// ---- Window objects
// One message on its way to a window object.
struct MessageArgs {
    HWnd hwnd;
    uint32_t message;
    WParam wParam;
    LParam lParam;
    // 0 for the object's own window; a contained window's map id for its messages.
    int mapId;
    // The procedure below the object's for this window.
    Procedure previous;
    // The default handling: the message passed on to `previous`.
    LResult Default() const { return CallWindowProc(previous, hwnd, message, wParam, lParam); }
};

// The C++ object of a window: its handler sees every message first, from WM_NCCREATE on (or
// from the subclassing on), and what it leaves (`handled` set false) goes to the previous
// procedure: the class's, or the one it subclassed. After WM_NCDESTROY, once the outermost
// message handling of the object returns (so a window may destroy itself inside its handler),
// OnFinalMessage runs; it may delete the object. The object is bound to one window at a time.
class Window {
public:
    Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    // Destroys the window if it still exists (its messages reach this class's handler only).
    virtual ~Window();

    HWnd hwnd() const { return hwnd_; }
    // Creates a window of `params.className` handled by this object; an empty class name is
    // the window system's plain class "VxWindow" (no class style, window background, arrow).
    HWnd Create(const CreateParams& params);
    // Puts the object's handler on an existing window of this thread; false when the object is
    // bound or the window is not this thread's.
    bool SubclassWindow(HWnd hwnd);
    // Takes the handler off again (only while it is the window's current procedure); returns
    // the window.
    HWnd UnsubclassWindow();

protected:
    // The handler. `handled` arrives true; this base leaves every message (handled = false).
    virtual LResult OnMessage(const MessageArgs& args, bool& handled);
    virtual void OnFinalMessage(HWnd hwnd);
    // The previous procedure with a message of the object's choice.
    LResult DefaultProc(uint32_t message, WParam wParam, LParam lParam);

private:
    friend class ContainedWindow;
    static LResult Route(void* self, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam);

    HWnd hwnd_;
    Procedure previous_;
    int depth_ = 0;
    bool finished_ = false;  // WM_NCDESTROY seen
};

// A window (often a control of another class) whose messages go to an owner object's handler
// first, with the contained window's map id (MessageArgs::mapId); what the owner leaves goes to
// the window's previous procedure. It lets go of the window at WM_NCDESTROY.
class ContainedWindow {
public:
    ContainedWindow(Window* owner, int mapId) : owner_(owner), mapId_(mapId) {}
    ContainedWindow(const ContainedWindow&) = delete;
    ContainedWindow& operator=(const ContainedWindow&) = delete;
    ~ContainedWindow();

    HWnd hwnd() const { return hwnd_; }
    HWnd Create(const CreateParams& params);
    bool SubclassWindow(HWnd hwnd);
    HWnd UnsubclassWindow();

private:
    static LResult Route(void* self, HWnd hwnd, uint32_t message, WParam wParam, LParam lParam);

    Window* owner_;
    int mapId_;
    HWnd hwnd_;
    Procedure previous_;
};

}  // namespace vexil::ui
