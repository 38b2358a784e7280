/*
 * One thread starts SDL, makes its windows and handles its events. Calls from the window system
 * become tasks for that thread: state changes are posted with copies of their data, while
 * presenting waits until the pixels are copied. In the other direction SDL events become Inject
 * calls, with focus changes settled once per batch. A kept description of the window is compared
 * in both directions, so the echo of a request is not taken for a user's action. Results that
 * other threads read lie behind their own mutex. Start returns when the thread has reported
 * success or failure, and the destructor stops and joins it.
 */
#include "ui/backend/sdl2/sdl2backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/cairolibrary.h"
#include "ui/backend/sdl2/sdlclipboard.h"
#include "ui/backend/sdl2/sdlinternal.h"
#include "ui/core/input.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/resources.h"
#include "ui/core/windowimpl.h"
#include "ui/gdi/imagelist.h"

namespace vexil::ui {

namespace sdl {

// What the window system says of a top-level window (read on the thread that changed it).
struct TopLevelDesc {
    HWnd hwnd;
    Rect screen;           // logical pixels
    bool visible = false;  // shown and not minimized
    bool minimized = false;
    bool maximized = false;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    HWnd owner;
    std::string title;  // UTF-8
    bool tooltip = false;
    Size minSize;  // logical; 0 x 0 for none
};

// A top-level window as the backend's thread keeps it.
struct SdlTop {
    // The last description applied, but event handlers also write the screen and the minimized and
    // maximized states into it when the display changes them. It is therefore what both sides last
    // agreed on, and a difference from it means news.
    TopLevelDesc desc;
    // Null until the window is first visible or minimized, and still null after SDL failed to make
    // one.
    SDL_Window* window = nullptr;
    uint32_t id = 0;
    bool popup = false;
    bool shown = false;
    // Set by TopLevelShowing ahead of the Apply that shows the window. Without such a call the
    // window may take the keyboard.
    bool activateOnShow = true;
    // The minimum size last given to SDL, in device pixels, kept so that an unchanged one is not
    // set again.
    Size minDevice;
    // A geometry the backend asked SDL for and has not seen reported back yet.
    bool requestPending = false;
    SDL_Rect requested{};
    uint64_t requestTime = 0;
    // The SDL surface the pixels were last copied to and the cairo surface's size then: a new
    // one of either gets all of the pixels.
    SDL_Surface* copiedTo = nullptr;
    int copiedWidth = 0;
    int copiedHeight = 0;
};

}  // namespace sdl

namespace {

using sdl::SdlTop;
using sdl::TopLevelDesc;

// The steady clock keeps the one-second wait in GeometryChanged independent of changes to the
// system time.
uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// WS_CAPTION consists of two style bits, so it is compared as a whole: a window with a plain
// border has one of them and must not count as having a caption.
bool HasManagerFrame(uint32_t style) {
    return (style & WS_THICKFRAME) || (style & WS_CAPTION) == WS_CAPTION;
}

SDL_SystemCursor SystemCursorOf(HCursor c) {
    switch (c) {
        case IDC_IBEAM:
            return SDL_SYSTEM_CURSOR_IBEAM;
        case IDC_WAIT:
            return SDL_SYSTEM_CURSOR_WAIT;
        case IDC_CROSS:
            return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case IDC_SIZENWSE:
            return SDL_SYSTEM_CURSOR_SIZENWSE;
        case IDC_SIZENESW:
            return SDL_SYSTEM_CURSOR_SIZENESW;
        case IDC_SIZEWE:
            return SDL_SYSTEM_CURSOR_SIZEWE;
        case IDC_SIZENS:
            return SDL_SYSTEM_CURSOR_SIZENS;
        case IDC_SIZEALL:
            return SDL_SYSTEM_CURSOR_SIZEALL;
        case IDC_NO:
            return SDL_SYSTEM_CURSOR_NO;
        case IDC_HAND:
            return SDL_SYSTEM_CURSOR_HAND;
        case IDC_APPSTARTING:
            return SDL_SYSTEM_CURSOR_WAITARROW;
        default:
            return SDL_SYSTEM_CURSOR_ARROW;
    }
}

}  // namespace

struct Sdl2Backend::Impl {
    // ---- Shared with the other threads
    std::thread thread;
    // Set by the thread itself before Main runs, so OnThread already answers correctly for the
    // first event or task.
    std::thread::id threadId;
    std::atomic<bool> running{true};
    uint32_t wakeEvent = 0;
    // True while a wake event is on its way, so that many posts in a row put one event into SDL's
    // queue instead of one each.
    std::atomic<bool> wakePending{false};
    std::mutex taskMutex;
    std::condition_variable taskCv;
    // Guarded by taskMutex and run first in, first out. TopLevelShowing relies on that order to be
    // seen by the TopLevelChanged that follows it.
    std::deque<std::function<void()>> tasks;
    // Starting: the thread says how it went.
    bool started = false;
    std::string startError;

    mutable std::mutex statsMutex;
    mutable std::condition_variable statsCv;
    // Both maps are keyed by the window's handle value, written by the backend's thread and read
    // by callers, so they need statsMutex. Destroy removes the entries.
    std::unordered_map<uint64_t, uint64_t> presents;
    std::unordered_map<uint64_t, uint64_t> natives;
    bool textOn = false;
    Rect textRect;
    std::atomic<double> scale{1};
    std::atomic<bool> windowManager{false};
    std::unique_ptr<SdlClipboard> clipboard;

    // ---- The backend's thread alone
    std::unordered_map<uint64_t, SdlTop> tops;
    std::unordered_map<uint32_t, HWnd> byId;
    std::unordered_map<HCursor, SDL_Cursor*> cursors;
    SDL_Window* helper = nullptr;  // hidden: its connection answers the clipboard's owner
    // Wheel movement too small for a whole unit, carried over to the next wheel event.
    float wheelX = 0, wheelY = 0;
    bool composing = false;
    bool trace = false;           // VEXIL_SDL_TRACE: every event on stderr
    // A later focus event in the batch overwrites an earlier one, so FinishFocusBatch sees where
    // the keyboard ended up and not the stops between.
    HWnd focusGained, focusLost;  // in the batch of events being handled

    bool OnThread() const { return std::this_thread::get_id() == threadId; }

    // The task may run after the caller has returned, so it has to own what it uses. Callers that
    // capture references go through RunSync instead.
    void Post(std::function<void()> fn) {
        {
            std::lock_guard lock(taskMutex);
            tasks.push_back(std::move(fn));
        }
        // No wake event is needed here, because Main calls RunTasks after it has drained the
        // events.
        if (OnThread()) return;  // run after the events of this round
        if (!wakePending.exchange(true)) {
            SDL_Event e{};
            e.type = wakeEvent;
            SDL_PushEvent(&e);
        }
    }

    // Runs the function on the backend's thread and waits for it. A call made on that thread runs
    // at once, since waiting for itself would block for good; it then runs ahead of tasks already
    // queued.
    void RunSync(const std::function<void()>& fn) {
        if (OnThread()) {
            fn();
            return;
        }
        bool done = false;
        Post([&] {
            fn();
            // The flag is set under the mutex the waiter holds while it tests it. Otherwise the
            // notification could fall between the test and the sleep and be lost.
            std::lock_guard lock(taskMutex);
            done = true;
            taskCv.notify_all();
        });
        std::unique_lock lock(taskMutex);
        taskCv.wait(lock, [&] { return done || !running.load(); });
    }

    void RunTasks() {
        // Cleared before the queue is taken. The other way round, a task posted between the two
        // steps would find the flag still set, push no event and lie there until the wait in Main
        // times out.
        wakePending.store(false);
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(taskMutex);
            batch.swap(tasks);
        }
        // Run without the lock, so a task may itself post. What it posts goes into the fresh queue
        // and waits for the next call.
        for (auto& t : batch) t();
    }

    // ---- Geometry
    double Scale() const { return scale.load(std::memory_order_relaxed); }
    // Positions are rounded and sizes rounded up, so that the last logical pixel has room. At
    // scale 1.5 a left of 3 and a width of 101 give x = 5 (4.5) and w = 152 (151.5). The lower
    // bound of 1 is there because SDL refuses to set an empty window size.
    SDL_Rect ToDevice(const Rect& r) const {
        const double s = Scale();
        return SDL_Rect{static_cast<int>(std::lround(r.left * s)),
                        static_cast<int>(std::lround(r.top * s)),
                        std::max(1, static_cast<int>(std::ceil(r.Width() * s))),
                        std::max(1, static_cast<int>(std::ceil(r.Height() * s)))};
    }
    // Rounding to the nearest brings back what ToDevice made: at scale 1.5, x = 5 gives 3.33 and
    // so 3, and w = 152 gives 101.33 and so 101. GeometryChanged depends on this to recognise an
    // unchanged window.
    Rect FromDevice(const SDL_Rect& r) const {
        const double s = Scale();
        return Rect::FromSize(
            static_cast<int32_t>(std::lround(r.x / s)), static_cast<int32_t>(std::lround(r.y / s)),
            static_cast<int32_t>(std::lround(r.w / s)), static_cast<int32_t>(std::lround(r.h / s)));
    }
    SDL_Rect DeviceGeometry(SDL_Window* w) const {
        SDL_Rect r{};
        SDL_GetWindowPosition(w, &r.x, &r.y);
        SDL_GetWindowSize(w, &r.w, &r.h);
        return r;
    }

    void UpdateMonitors() {
        std::vector<MonitorInfo> monitors;
        const int n = SDL_GetNumVideoDisplays();
        for (int i = 0; i < n; ++i) {
            SDL_Rect b, u;
            // A display without bounds is left out, and one without a usable area counts as usable
            // in full. If none is left, the monitors set earlier stay in force.
            if (SDL_GetDisplayBounds(i, &b) != 0) continue;
            if (SDL_GetDisplayUsableBounds(i, &u) != 0) u = b;
            MonitorInfo m;
            m.monitor = FromDevice(b);
            m.work = FromDevice(u);
            monitors.push_back(m);
        }
        if (!monitors.empty()) SetMonitors(monitors);
    }

    // ---- Windows
    SdlTop* Find(HWnd hwnd) {
        auto it = tops.find(hwnd.value);
        return it == tops.end() ? nullptr : &it->second;
    }
    // Null for a window already destroyed and for the helper, which is not entered in byId, so
    // their late events have no target.
    SdlTop* FindById(uint32_t id) {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : Find(it->second);
    }

    // Makes the SDL window hidden; Apply then sets its geometry and focus behaviour before showing
    // it. On failure the window pointer stays null, and the next Apply for a visible or minimized
    // window tries again.
    void Create(SdlTop& t) {
        const TopLevelDesc& d = t.desc;
        // A WS_POPUP window with a caption or sizing frame is treated as an ordinary window. The
        // others count as menus or tips: no border, no taskbar entry, no maximizing and no raising
        // on activation.
        t.popup = (d.style & WS_POPUP) && !HasManagerFrame(d.style);
        uint32_t flags = SDL_WINDOW_HIDDEN;
        if (t.popup) {
            flags |= (d.tooltip ? SDL_WINDOW_TOOLTIP : SDL_WINDOW_POPUP_MENU) |
                     SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
        } else {
            if (d.style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
            if (!HasManagerFrame(d.style)) flags |= SDL_WINDOW_BORDERLESS;
            if (d.exStyle & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_UTILITY | SDL_WINDOW_SKIP_TASKBAR;
        }
        if (d.exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        const SDL_Rect r = ToDevice(d.screen);
        t.window = SDL_CreateWindow(d.title.c_str(), r.x, r.y, r.w, r.h, flags);
        if (!t.window) {
            std::fprintf(stderr, "vexil: the display made no window for \"%s\": %s\n",
                         d.title.c_str(), SDL_GetError());
            return;
        }
        t.id = SDL_GetWindowID(t.window);
        byId[t.id] = d.hwnd;
        // The relation to the owner is set just here, so it needs an owner whose own SDL window
        // exists by now.
        if (!t.popup && d.owner)
            if (SdlTop* o = Find(d.owner); o && o->window)
                sdl::SetTransientFor(t.window, o->window);
        std::lock_guard lock(statsMutex);
        natives[d.hwnd.value] = sdl::X11WindowOf(t.window);
    }

    // Brings the SDL window to the state described: create or retitle, hide, geometry, minimum
    // size, show, then minimized or maximized. A step is skipped when SDL or the kept record
    // already agrees, so applying the same description twice asks the display for nothing new.
    void Apply(const TopLevelDesc& d) {
        SdlTop& t = tops[d.hwnd.value];
        const std::string oldTitle = t.desc.title;
        t.desc = d;
        if (!t.window) {
            // A window that has not been shown yet costs no SDL window. Its description is already
            // stored above.
            if (!d.visible && !d.minimized) return;
            Create(t);
            if (!t.window) return;
        } else if (oldTitle != d.title) {
            SDL_SetWindowTitle(t.window, d.title.c_str());
        }
        if (!d.visible && !d.minimized) {
            if (t.shown) SDL_HideWindow(t.window);
            t.shown = false;
            return;
        }
        // Under a window manager a maximized window gets its geometry from the manager, so none is
        // requested. Without one the window system's own maximized rectangle is set like any
        // other.
        const bool managedMaximize = d.maximized && windowManager.load() && !t.popup;
        if (!d.minimized && !managedMaximize) {
            const SDL_Rect want = ToDevice(d.screen);
            const SDL_Rect now = DeviceGeometry(t.window);
            if (want.x != now.x || want.y != now.y) SDL_SetWindowPosition(t.window, want.x, want.y);
            if (want.w != now.w || want.h != now.h) SDL_SetWindowSize(t.window, want.w, want.h);
            // Remembers what was asked for, so that the events this causes can be told from a move
            // by the user. Nothing is marked pending when the geometry already fits, since no
            // answer would come to clear it.
            if (!SDL_RectEquals(&want, &now)) {
                t.requestPending = true;
                t.requested = want;
                t.requestTime = NowMs();
            }
        }
        const Size minDevice{static_cast<int32_t>(std::ceil(d.minSize.cx * Scale())),
                             static_cast<int32_t>(std::ceil(d.minSize.cy * Scale()))};
        if (minDevice != t.minDevice && !t.popup) {
            // SDL accepts only positive minimum sizes, so "none" (0 x 0) is passed as 1 x 1.
            SDL_SetWindowMinimumSize(t.window, std::max(1, minDevice.cx),
                                     std::max(1, minDevice.cy));
            t.minDevice = minDevice;
        }
        if (!t.shown) {
            if (!t.activateOnShow) sdl::SetMapsWithoutFocus(t.window);
            // A window shown without activation (a menu, a drop-down, a tip) leaves the keyboard
            // where it was, also when no window manager keeps it there.
            const uint64_t keyboard = t.activateOnShow ? 0 : sdl::KeyboardWindow(t.window);
            SDL_ShowWindow(t.window);
            // The keyboard goes back only if the new window really holds it now, so focus that
            // moved elsewhere in the meantime is left alone.
            if (keyboard && !windowManager.load() &&
                sdl::KeyboardWindow(t.window) == sdl::X11WindowOf(t.window))
                sdl::GiveKeyboardTo(t.window, keyboard);
            t.shown = true;
        }
        // Read after showing, so the comparison is with the window's present state. One branch at
        // most runs, and minimized comes before maximized.
        const uint32_t flags = SDL_GetWindowFlags(t.window);
        if (d.minimized && !(flags & SDL_WINDOW_MINIMIZED)) {
            SDL_MinimizeWindow(t.window);
        } else if (!d.minimized && (flags & SDL_WINDOW_MINIMIZED)) {
            SDL_RestoreWindow(t.window);
        } else if (d.maximized && !(flags & SDL_WINDOW_MAXIMIZED) && windowManager.load() &&
                   !t.popup) {
            SDL_MaximizeWindow(t.window);
        } else if (!d.maximized && (flags & SDL_WINDOW_MAXIMIZED)) {
            SDL_RestoreWindow(t.window);
        }
    }

    // Also handles a window that was described but not yet created. The id goes first, so events
    // still queued for the window no longer find it.
    void Destroy(HWnd hwnd) {
        auto it = tops.find(hwnd.value);
        if (it == tops.end()) return;
        if (it->second.window) {
            byId.erase(it->second.id);
            SDL_DestroyWindow(it->second.window);
        }
        tops.erase(it);
        std::lock_guard lock(statsMutex);
        presents.erase(hwnd.value);
        natives.erase(hwnd.value);
    }

    // Copies the dirty part of the cairo surface into SDL's window surface and sends that part to
    // the display. A window that is hidden or not created is skipped and not counted as presented.
    void Present(HWnd hwnd, cairo_surface_t* surface, const Rect& dirty) {
        SdlTop* t = Find(hwnd);
        if (!t || !t->window || !t->shown) return;
        SDL_Surface* ws = SDL_GetWindowSurface(t->window);
        if (!ws) return;
        const int cw = cairo_image_surface_get_width(surface);
        const int ch = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const uint8_t* src = cairo_image_surface_get_data(surface);
        if (!src) return;
        // A new SDL surface or a changed cairo size leaves the earlier copy useless, so the dirty
        // area is ignored and everything is copied.
        const bool whole = ws != t->copiedTo || cw != t->copiedWidth || ch != t->copiedHeight;
        // The two surfaces may differ in size while a resize is under way; copying stays within
        // the smaller of the two.
        const int maxW = std::min(cw, ws->w), maxH = std::min(ch, ws->h);
        SDL_Rect r{0, 0, maxW, maxH};
        if (!whole) {
            const double s = Scale();
            // Rounded outwards so that partly touched pixels are included: at scale 1.5 a dirty
            // span from 3 to 5 covers 4.5 to 7.5, and pixels 4 up to but not including 8 are
            // copied.
            const int x0 = std::max(0, static_cast<int>(std::floor(dirty.left * s)));
            const int y0 = std::max(0, static_cast<int>(std::floor(dirty.top * s)));
            const int x1 = std::min(maxW, static_cast<int>(std::ceil(dirty.right * s)));
            const int y1 = std::min(maxH, static_cast<int>(std::ceil(dirty.bottom * s)));
            r = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
        }
        if (r.w <= 0 || r.h <= 0) return;
        if (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0) return;
        const uint8_t* from =
            src + static_cast<size_t>(r.y) * stride + static_cast<size_t>(r.x) * 4;
        uint8_t* to = static_cast<uint8_t*>(ws->pixels) + static_cast<size_t>(r.y) * ws->pitch +
                      static_cast<size_t>(r.x) * 4;
        const uint32_t format = ws->format->format;
        if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
            // cairo's RGB24 is the same 32-bit word per pixel.
            for (int y = 0; y < r.h; ++y)
                std::memcpy(to + static_cast<size_t>(y) * ws->pitch,
                            from + static_cast<size_t>(y) * stride, static_cast<size_t>(r.w) * 4);
        } else {
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, from, stride, format, to,
                              ws->pitch);
        }
        // Drawn into the window surface and not into the cairo surface, so the next copy of the
        // same area removes the old drag image. It is limited to the two formats that cairo can
        // address as RGB24.
        if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888)
            DrawDragOverlay(*t, ws, r);
        if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
        // Reached after the copy and the overlay, so the display does not get the pixels without
        // the drag image.
        SDL_UpdateWindowSurfaceRects(t->window, &r, 1);
        t->copiedTo = ws;
        t->copiedWidth = cw;
        t->copiedHeight = ch;
        std::lock_guard lock(statsMutex);
        // Counted after the pixels were handed over, which is what WaitForPresents waits for.
        ++presents[hwnd.value];
        statsCv.notify_all();
    }

    // The drag image over the part `r` (device pixels) of the window's pixels just copied.
    void DrawDragOverlay(const SdlTop& t, SDL_Surface* ws, const SDL_Rect& r) {
        // The cairo surface borrows SDL's pixels and does not own them. It has to be finished and
        // destroyed before Present unlocks the window surface.
        cairo_surface_t* target = cairo_image_surface_create_for_data(
            static_cast<unsigned char*>(ws->pixels), CAIRO_FORMAT_RGB24, ws->w, ws->h, ws->pitch);
        if (cairo_surface_status(target) == CAIRO_STATUS_SUCCESS) {
            cairo_t* cr = cairo_create(target);
            // Clipped to what was just copied: outside it the earlier drag image is still there,
            // and a translucent one would be blended a second time.
            cairo_rectangle(cr, r.x, r.y, r.w, r.h);
            cairo_clip(cr);
            cairo_scale(cr, Scale(), Scale());
            PaintDragOverlay(cr, t.desc.screen);
            cairo_destroy(cr);
            cairo_surface_flush(target);
        }
        cairo_surface_destroy(target);
    }

    // The window system's own image of the cursor (a resource cursor's, or that of the "ui"
    // module for an IDC_ number) at the display's scale; SDL's system cursor without one.
    SDL_Cursor* MakeCursor(HCursor c) {
        const ImageResource* image = FindCursorImage(c);
        if (!image && c <= 0xFFFF)
            if (const ResourceModule* ui = FindResourceModule("ui"))
                image = ui->FindImage(ImageKind::Cursor, static_cast<int32_t>(c));
        if (image) {
            int hotX = 0, hotY = 0;
            if (SDL_Surface* surface = sdl::CursorSurface(*image, Scale(), &hotX, &hotY)) {
                // SDL copies the pixels into the cursor, so the surface can be freed right away.
                // If either step fails, the system cursor below takes over.
                SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
                SDL_FreeSurface(surface);
                if (cursor) return cursor;
            }
        }
        return SDL_CreateSystemCursor(SystemCursorOf(c));
    }

    // A null cursor hides the pointer. Others are made on first use and kept until Main ends; one
    // that could not be made stays null in the map and is tried again next time.
    void SetCursor(HCursor c) {
        if (!c) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        SDL_Cursor*& cursor = cursors[c];
        if (!cursor) cursor = MakeCursor(c);
        if (cursor) SDL_SetCursor(cursor);
        SDL_ShowCursor(SDL_ENABLE);
    }

    // Popups do not take the keyboard this way. When the window has SDL's keyboard focus already,
    // as after an activation that began at the display, raising it again is left out.
    void Activated(HWnd hwnd) {
        SdlTop* t = Find(hwnd);
        if (!t || !t->window || !t->shown || t->popup) return;
        if (SDL_GetKeyboardFocus() != t->window) SDL_RaiseWindow(t->window);
    }

    // Called again while input is on, it just moves the rectangle that an input method places its
    // window by. Switching off also forgets a running composition.
    void TextInput(bool on, const Rect& caret) {
        if (on) {
            SDL_Rect r = ToDevice(caret);
            SDL_SetTextInputRect(&r);
            if (!SDL_IsTextInputActive()) SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
            composing = false;
        }
        std::lock_guard lock(statsMutex);
        textOn = on;
        textRect = on ? caret : Rect{};
        if (on) {
            const SDL_Rect d = ToDevice(caret);
            // What other threads read is the caret in device pixels, the same values SDL was
            // given; it is empty while input is off.
            textRect = Rect::FromSize(d.x, d.y, d.w, d.h);
        }
    }

    // ---- Events
    // The screen point (logical) of a window's point (device pixels).
    Point ScreenPoint(SdlTop* t, int x, int y) {
        int wx = 0, wy = 0;
        if (t && t->window) SDL_GetWindowPosition(t->window, &wx, &wy);
        const double s = Scale();
        return Point{static_cast<int32_t>(std::floor((wx + x) / s)),
                     static_cast<int32_t>(std::floor((wy + y) / s))};
    }

    // The window manager moved, sized or changed the state of the window: the window system
    // follows unless it is only the answer to the backend's own request.
    void GeometryChanged(SdlTop& t) {
        const SDL_Rect now = DeviceGeometry(t.window);
        if (t.requestPending) {
            // Until the requested geometry shows up, other values are taken for steps on the way
            // there and dropped. After a second the request counts as refused or altered, and what
            // the window has now is accepted.
            if (!SDL_RectEquals(&now, &t.requested) && NowMs() - t.requestTime < 1000) return;
            t.requestPending = false;
        }
        const uint32_t flags = SDL_GetWindowFlags(t.window);
        // A minimized window keeps its last screen rectangle for the time it is restored.
        if (flags & SDL_WINDOW_MINIMIZED) return;
        const Rect logical = FromDevice(now);
        const bool maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
        if (logical == t.desc.screen && maximized == t.desc.maximized) return;
        // Stored before injecting, so a repeated event with the same geometry ends at the
        // comparison above.
        t.desc.screen = logical;
        InjectWindowPlacement(t.desc.hwnd, logical, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
    }

    void WindowEvent(const SDL_WindowEvent& e) {
        SdlTop* t = FindById(e.windowID);
        if (!t || !t->window) return;
        const HWnd hwnd = t->desc.hwnd;
        switch (e.event) {
            case SDL_WINDOWEVENT_EXPOSED:
                // The surface still holds the last pixels, so showing them again spares the window
                // a repaint. That fails once SDL has discarded the surface; then the window paints
                // anew, and clearing copiedTo makes the next Present copy everything.
                if (t->copiedTo && SDL_UpdateWindowSurface(t->window) == 0) break;
                t->copiedTo = nullptr;
                InvalidateRect(hwnd, nullptr, false);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                t->copiedTo = nullptr;  // SDL makes a new surface
                GeometryChanged(*t);
                break;
            case SDL_WINDOWEVENT_MOVED:
                GeometryChanged(*t);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                // If the window system asked for it, the description says minimized already and
                // nothing is reported back.
                if (!t->desc.minimized) {
                    t->desc.minimized = true;
                    InjectWindowPlacement(hwnd, t->desc.screen, SIZE_MINIMIZED);
                }
                break;
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_RESTORED: {
                const bool maximized = e.event == SDL_WINDOWEVENT_MAXIMIZED;
                // A restore can end either state, so both are checked. The event is ignored when
                // the description already matches, as after the backend's own request.
                if (t->desc.minimized || t->desc.maximized != maximized) {
                    t->desc.minimized = false;
                    t->desc.maximized = maximized;
                    t->desc.screen = FromDevice(DeviceGeometry(t->window));
                    InjectWindowPlacement(hwnd, t->desc.screen,
                                          maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
                }
                break;
            }
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                focusGained = hwnd;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                focusLost = hwnd;
                break;
            case SDL_WINDOWEVENT_CLOSE:
                // The window is not destroyed here: the request is queued as if chosen from its
                // system menu, and its own procedure decides.
                PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            default:
                break;
        }
    }

    // The keyboard moved in the batch of events just handled: between two windows of one
    // thread the activation alone tells it; into another program the window deactivates.
    //
    //
    // A window that never takes the activation (WS_EX_NOACTIVATE: a combo box's list) may get
    // the display's keyboard focus when it is mapped: the display's focus goes back to its owner
    // and the activation stays where it was; the focus it loses again changes nothing.
    void FinishFocusBatch() {
        auto noActivate = [this](HWnd h) {
            const SdlTop* t = Find(h);
            return t && (t->desc.exStyle & WS_EX_NOACTIVATE) != 0;
        };
        if (focusGained && noActivate(focusGained)) {
            // The inner Find cannot be null here, because noActivate has just found that window.
            if (SdlTop* owner = Find(Find(focusGained)->desc.owner); owner && owner->window)
                SDL_SetWindowInputFocus(owner->window);
            focusGained = focusLost = HWnd{};
            return;
        }
        if (focusLost && noActivate(focusLost)) focusLost = HWnd{};
        if (focusGained) InjectActivation(focusGained, true);
        // Between windows of two threads both are told, the gaining one first. Within one thread
        // the first call is enough.
        if (focusLost && focusLost != focusGained &&
            (!focusGained || GetWindowThreadId(focusLost) != GetWindowThreadId(focusGained)))
            InjectActivation(focusLost, false);
        focusGained = focusLost = HWnd{};
    }

    // Empty text ends a running composition and is ignored when there is none. The start counts
    // characters, while the receiver gets UTF-16 units: after one character outside the basic
    // plane, 1 becomes 2.
    void Composition(const char* utf8, int start) {
        const std::u16string text = sdl::DecodeUtf8(utf8 ? utf8 : "");
        if (text.empty() && !composing) return;
        composing = !text.empty();
        InjectComposition(text, sdl::UnitsOfCodePoints(text, std::max(0, start)));
    }

    void Trace(const SDL_Event& e) const {
        if (e.type == SDL_WINDOWEVENT)
            std::fprintf(stderr, "vexil sdl2: window %u event %d\n", e.window.windowID,
                         e.window.event);
        else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
            std::fprintf(stderr, "vexil sdl2: key %s %d of window %u\n",
                         e.type == SDL_KEYDOWN ? "down" : "up", e.key.keysym.scancode,
                         e.key.windowID);
        else
            std::fprintf(stderr, "vexil sdl2: event 0x%x\n", e.type);
    }

    void Event(const SDL_Event& e) {
        if (trace) Trace(e);
        // The number is assigned at run time, so it cannot be a case label of the switch below.
        if (e.type == wakeEvent) {
            RunTasks();
            return;
        }
        switch (e.type) {
            case SDL_WINDOWEVENT:
                WindowEvent(e.window);
                break;
            case SDL_MOUSEMOTION:
                InjectMouseMove(ScreenPoint(FindById(e.motion.windowID), e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const MouseButton b = e.button.button == SDL_BUTTON_RIGHT    ? MouseButton::Right
                                      : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                                             : MouseButton::Left;
                // SDL numbers left, middle and right 1 to 3. Higher ones would have been mapped to
                // the left button above, so they are dropped before anything is injected.
                if (e.button.button > SDL_BUTTON_RIGHT) break;
                // The position goes first, so the press or release lands where the event happened
                // even if no motion event preceded it.
                InjectMouseMove(ScreenPoint(FindById(e.button.windowID), e.button.x, e.button.y));
                InjectMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
                break;
            }
            case SDL_MOUSEWHEEL: {
                const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                // Whole units are sent and the rest is kept. With a WHEEL_DELTA of 120, a step of
                // 0.0125 is 1.5: 1 is sent and 0.5 kept, and the next such step makes 2.0 and
                // sends 2. The cast cuts towards zero, so scrolling back works alike.
                wheelY += e.wheel.preciseY * flip * WHEEL_DELTA;
                wheelX += e.wheel.preciseX * flip * WHEEL_DELTA;
                if (const int dy = static_cast<int>(wheelY)) {
                    wheelY -= static_cast<float>(dy);
                    InjectMouseWheel(dy, false);
                }
                if (const int dx = static_cast<int>(wheelX)) {
                    wheelX -= static_cast<float>(dx);
                    InjectMouseWheel(dx, true);
                }
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Keys without a virtual key are dropped. KF_TEXTINPUT marks those pressed while
                // SDL also delivers text, whose characters arrive through InjectChar.
                if (const uint32_t vk = sdl::VirtualKeyOf(e.key.keysym))
                    InjectKey(vk, e.type == SDL_KEYDOWN,
                              SDL_IsTextInputActive() ? KF_TEXTINPUT : 0);
                break;
            case SDL_TEXTINPUT: {
                // Alt with a key is a menu's mnemonic (WM_SYSCHAR), not text.
                const SDL_Keymod mod = SDL_GetModState();
                if ((mod & KMOD_LALT) && !(mod & KMOD_CTRL)) break;
                // The committed text replaces what was being composed, so the composition is ended
                // before the characters are sent.
                if (composing) {
                    composing = false;
                    InjectComposition(std::u16string_view(), 0);
                }
                // A character outside the basic plane goes out as two calls, one per surrogate.
                for (char16_t c : sdl::DecodeUtf8(e.text.text)) InjectChar(c);
                break;
            }
            case SDL_TEXTEDITING:
                Composition(e.edit.text, e.edit.start);
                break;
            case SDL_TEXTEDITING_EXT:
                Composition(e.editExt.text, e.editExt.start);
                // For the extended event SDL allocates the text and leaves freeing it to the
                // receiver.
                SDL_free(e.editExt.text);
                break;
            case SDL_CLIPBOARDUPDATE:
                if (clipboard) clipboard->NoteChange();
                break;
            case SDL_DISPLAYEVENT:
                // Bounds are converted with the scale chosen at the start; it is not chosen again
                // here.
                UpdateMonitors();
                break;
            default:
                break;
        }
    }

    // ---- The thread
    void Main(std::mutex* startMutex, std::condition_variable* startCv) {
        auto report = [&](bool ok, const std::string& error) {
            // Notified under the lock: the mutex and condition variable live on Start's stack, and
            // Start cannot return before the lock is released.
            std::lock_guard lock(*startMutex);
            started = ok;
            startError = error;
            startCv->notify_all();
        };
        // Hints have to be set before SDL's video starts to take effect there. A driver named in
        // the environment has priority over x11.
        if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The window surfaces are the display's own images (MIT-SHM), not textures of a
        // renderer: a software OpenGL would start a thread per core and copy once more.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
        // Lets the click that brings a window to the front also arrive as a click in it.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // Before SDL's video starts: SDL keeps the handler it finds, calls it from its own and
        // puts it back when it quits.
        sdl::KeepXErrorsFromEndingTheProcess();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            report(false, std::string("SDL's video did not start: ") + SDL_GetError());
            return;
        }
        wakeEvent = SDL_RegisterEvents(1);
        trace = std::getenv("VEXIL_SDL_TRACE") != nullptr;
        // SDL may begin with text input switched on; it stays off until a window asks for it.
        SDL_StopTextInput();
        sdl::X11Facts facts;
        sdl::ReadX11Facts(&facts);
        windowManager.store(facts.windowManager);
        std::string warning;
        // Comes before UpdateMonitors, which divides by the scale, and before the report, after
        // which callers may ask for it.
        scale.store(sdl::ChooseScale(std::getenv("VEXIL_UI_SCALE"), facts.resources, &warning));
        if (!warning.empty()) std::fprintf(stderr, "vexil: %s\n", warning.c_str());
        helper = SDL_CreateWindow(
            "", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR);
        UpdateMonitors();
        SetDisplayScale(Scale());
        report(true, std::string());
        while (running.load()) {
            SDL_Event e;
            // A posted task ends the wait early through the wake event. The limit of 200 ms bounds
            // how long a change of running goes unnoticed without one.
            if (SDL_WaitEventTimeout(&e, 200)) {
                Event(e);
                while (SDL_PollEvent(&e)) Event(e);
            }
            // After the queue is drained, so that a loss and the matching gain are seen as one
            // move of the keyboard.
            FinishFocusBatch();
            RunTasks();
        }
        // Tasks queued before the stop still find their windows, which are destroyed next.
        RunTasks();
        for (auto& [h, t] : tops)
            if (t.window) SDL_DestroyWindow(t.window);
        tops.clear();
        for (auto& [c, cursor] : cursors)
            if (cursor) SDL_FreeCursor(cursor);
        cursors.clear();
        SDL_PumpEvents();
        // The helper is kept until here because the last exchange with the display goes through
        // it.
        sdl::SyncDisplay(helper);
        if (helper) SDL_DestroyWindow(helper);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
};

Sdl2Backend::Sdl2Backend() : impl_(std::make_unique<Impl>()) {}

// Starts the thread and waits for its report. Cairo is loaded first, so a failure there leaves no
// thread to clean up.
std::unique_ptr<Sdl2Backend> Sdl2Backend::Start(std::string* error) {
    if (!LoadCairoLibrary()) {
        if (error) *error = "cairo could not be loaded";
        return nullptr;
    }
    std::unique_ptr<Sdl2Backend> b(new Sdl2Backend);
    Impl* im = b->impl_.get();
    std::mutex startMutex;
    std::condition_variable startCv;
    im->thread = std::thread([im, m = &startMutex, cv = &startCv] {
        im->threadId = std::this_thread::get_id();
        im->Main(m, cv);
    });
    {
        std::unique_lock lock(startMutex);
        // The error text tells a failed start from one not finished yet: started is false in both
        // cases.
        startCv.wait(lock, [&] { return im->started || !im->startError.empty(); });
    }
    if (!im->started) {
        // The thread has to be joined before the backend is dropped, since it still uses the Impl.
        im->thread.join();
        if (error) *error = im->startError;
        return nullptr;
    }
    // The clipboard gets RunSync as its way onto SDL's thread and asks for the owner through the
    // helper's connection, so it is made once both exist.
    im->clipboard =
        std::make_unique<SdlClipboard>([im](const std::function<void()>& fn) { im->RunSync(fn); },
                                       [im] { return sdl::ClipboardOwner(im->helper); });
    return b;
}

Sdl2Backend::~Sdl2Backend() {
    Impl& im = *impl_;
    // Set before the wake event, so that the loop finds it when it wakes; the event merely spares
    // the rest of the 200 ms.
    im.running.store(false);
    if (im.thread.joinable()) {
        SDL_Event e{};
        e.type = im.wakeEvent;
        SDL_PushEvent(&e);
        im.thread.join();
    }
    std::lock_guard lock(im.taskMutex);
    im.taskCv.notify_all();
}

// Collects what Apply needs on the calling thread, under the window system's lock, and posts it as
// a copy. The backend's thread therefore does not depend on the record, which may change or go
// away after the lock is released.
void Sdl2Backend::TopLevelChanged(HWnd hwnd, const Rect& screen, bool visible) {
    TopLevelDesc d;
    d.hwnd = hwnd;
    d.screen = screen;
    d.visible = visible;
    bool own;
    {
        impl::System& s = impl::Sys();
        std::lock_guard lock(s.lock);
        impl::WindowRecord* w = impl::Lookup(hwnd);
        if (!w || !w->IsTopLevel()) return;
        d.style = w->style;
        d.exStyle = w->exStyle;
        d.minimized = (w->style & WS_MINIMIZE) != 0;
        d.maximized = (w->style & WS_MAXIMIZE) != 0;
        d.owner = w->owner ? w->owner->Handle() : HWnd{};
        d.title = sdl::EncodeUtf8(w->text);
        if (w->cls) {
            std::u16string cls = w->cls->info.name;
            // Window class names are compared without regard to case, so ASCII capitals are
            // lowered first.
            for (char16_t& c : cls)
                if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
            d.tooltip = cls == u"tooltips_class32";
        }
        own = impl::IsOwn(w);
    }
    if (visible && own && HasManagerFrame(d.style)) {
        // The window manager keeps the window within its minimum size.
        MinMaxInfo mmi{};
        mmi.minTrackSize = Size{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mmi.maxTrackSize = Size{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
        // Sent after the lock is released, because it runs the window's own procedure. The fields
        // hold the system's limits beforehand, so a procedure that changes nothing yields those.
        SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LParam>(&mmi));
        d.minSize = mmi.minTrackSize;
    }
    impl_->Post([im = impl_.get(), d] { im->Apply(d); });
}

void Sdl2Backend::TopLevelDestroyed(HWnd hwnd) {
    impl_->Post([im = impl_.get(), hwnd] { im->Destroy(hwnd); });
}

void Sdl2Backend::Present(HWnd hwnd, cairo_surface_t* surface, const Rect& dirty) {
    // Waits, since the surface belongs to the caller and may be drawn on or freed once this
    // returns.
    impl_->RunSync([&] { impl_->Present(hwnd, surface, dirty); });
}

void Sdl2Backend::SetCursorShape(HCursor cursor) {
    impl_->Post([im = impl_.get(), cursor] { im->SetCursor(cursor); });
}

void Sdl2Backend::TopLevelShowing(HWnd hwnd, bool activate) {
    impl_->Post([im = impl_.get(), hwnd, activate] {
        // Makes the record if there is none, so the flag is in place when the following
        // TopLevelChanged creates and shows the window.
        SdlTop& t = im->tops[hwnd.value];
        t.desc.hwnd = hwnd;
        t.activateOnShow = activate;
    });
}

void Sdl2Backend::TopLevelActivated(HWnd hwnd) {
    impl_->Post([im = impl_.get(), hwnd] { im->Activated(hwnd); });
}

void Sdl2Backend::TextInputChanged(HWnd, bool on, const Rect& caret) {
    impl_->Post([im = impl_.get(), on, caret] { im->TextInput(on, caret); });
}

DesktopClipboard* Sdl2Backend::Clipboard() {
    return impl_->clipboard.get();
}

void Sdl2Backend::RunOnBackendThread(const std::function<void()>& fn) {
    impl_->RunSync(fn);
}

uint64_t Sdl2Backend::PresentCount(HWnd hwnd) const {
    std::lock_guard lock(impl_->statsMutex);
    auto it = impl_->presents.find(hwnd.value);
    return it == impl_->presents.end() ? 0 : it->second;
}

// The count is a total since the window's creation, not since this call, so a count already
// reached returns at once. A window that is destroyed loses its entry, and waiting for it runs
// into the timeout and gives false. Calling this on the backend's thread would hold up the very
// presents it waits for.
bool Sdl2Backend::WaitForPresents(HWnd hwnd, uint64_t count, uint32_t timeoutMs) const {
    std::unique_lock lock(impl_->statsMutex);
    return impl_->statsCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        auto it = impl_->presents.find(hwnd.value);
        return it != impl_->presents.end() && it->second >= count;
    });
}

bool Sdl2Backend::TextInput(Rect* rect) const {
    std::lock_guard lock(impl_->statsMutex);
    if (rect) *rect = impl_->textRect;
    return impl_->textOn;
}

// Gives 0 before the SDL window is made and after it is destroyed.
uint64_t Sdl2Backend::NativeWindow(HWnd hwnd) const {
    std::lock_guard lock(impl_->statsMutex);
    auto it = impl_->natives.find(hwnd.value);
    return it == impl_->natives.end() ? 0 : it->second;
}

double Sdl2Backend::Scale() const {
    return impl_->Scale();
}

bool Sdl2Backend::HasWindowManager() const {
    return impl_->windowManager.load();
}

}  // namespace vexil::ui
