/*
 * Drives the window system from a test by injecting input, moving a virtual clock and reading back
 * what the windows hold. The input methods inject first and then call PumpUntilIdle, which
 * dispatches messages and runs idle callbacks until neither is left. Advance uses the same pump,
 * hopping from one deadline to the next so that timers fire at their own time. The pump takes
 * WM_QUIT out of the queue and keeps it in gPump, where QuitPosted reads it. The screenshot
 * methods compose cairo surfaces and encode them, while DumpTree walks the window records under
 * the system lock.
 */
#include "ui/testkit/testdesktop.h"

#include <exception>
#include <utility>
#include <vector>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/memory.h"
#include "platform/cairolibrary.h"
#include "render/graphics/imageencode.h"
#include "ui/backend/headless/headless.h"
#include "ui/core/clock.h"
#include "ui/core/metrics.h"
#include "ui/core/paint.h"
#include "ui/core/windowimpl.h"
#include "ui/gdi/imagelist.h"

namespace vexil::ui {

namespace {

constexpr uint64_t kTestClockStart = 1000000;

// A quit seen by the pump is gone from the queue, so it is remembered here until the next
// TestDesktop is constructed.
struct PumpState {
    bool quit = false;
    int quitCode = 0;
};
PumpState gPump;

// Appends one line for the window and then recurses into its children. The caller holds the system
// lock, because the records and their links are read directly. A child at depth 1 might give `
// Button "OK" #1 10,20 75x23`.
void DumpWindow(const impl::WindowRecord* w, int depth, const impl::ThreadQueue& me,
                const impl::System& s, std::string& out) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += w->cls ? marvane::Utf16ToUtf8(w->cls->info.name) : std::string("?");
    out += " \"";
    out += marvane::Utf16ToUtf8(w->text);
    out += "\"";
    // The id is written for child windows only.
    if (!w->IsTopLevel()) out += " #" + std::to_string(w->id);
    out += " " + std::to_string(w->rect.left) + "," + std::to_string(w->rect.top) + " " +
           std::to_string(w->rect.Width()) + "x" + std::to_string(w->rect.Height());
    struct Flag {
        bool on;
        const char* name;
    };
    // "hidden" reports a missing style bit, the other style flags a set one. Active and focus come
    // from the calling thread's queue, capture from the whole system.
    const Flag flags[] = {
        {!(w->style & WS_VISIBLE), "hidden"},
        {(w->style & WS_DISABLED) != 0, "disabled"},
        {(w->style & WS_MINIMIZE) != 0, "minimized"},
        {(w->style & WS_MAXIMIZE) != 0, "maximized"},
        {(w->style & WS_CLIPCHILDREN) != 0, "clipchildren"},
        {(w->style & WS_CLIPSIBLINGS) != 0, "clipsiblings"},
        {(w->exStyle & WS_EX_TRANSPARENT) != 0, "transparent"},
        {(w->exStyle & WS_EX_TOPMOST) != 0, "topmost"},
        {w->owner != nullptr, "owned"},
        {me.active == w, "active"},
        {me.focus == w, "focus"},
        {s.capture == w, "capture"},
    };
    for (const Flag& f : flags)
        if (f.on) out += std::string(" ") + f.name;
    out += "\n";
    for (const impl::WindowRecord* c = w->firstChild; c; c = c->below)
        DumpWindow(c, depth + 1, me, s, out);
}

}  // namespace

TestDesktop::TestDesktop() {
    auto backend = std::make_unique<HeadlessBackend>();
    // The raw pointer is taken before the move, since SetBackend receives the ownership and the
    // unique_ptr is empty afterwards.
    backend_ = backend.get();
    SetBackend(std::move(backend));
    impl::ResetDesktopState();
    SetDisplayScale(1);
    SetVirtualClock(true, kTestClockStart);
    impl::ThreadQueue& q = impl::CurrentQueue();
    std::fill(std::begin(q.keys), std::end(q.keys), uint8_t{0});
    // Forgets a quit that an earlier test desktop recorded.
    gPump = PumpState{};
}

TestDesktop::~TestDesktop() {
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWnd h, void*) {
            // Windows go first, while the queue and the backend still work, so that their destroy
            // messages are handled normally.
            DestroyWindow(h);
            return true;
        },
        nullptr);
    // What is still queued goes unhandled.
    Msg m;
    // The bound ends the loop even if taking messages out keeps producing new ones.
    int guard = 0;
    while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE) && ++guard < 100000) {
    }
    impl::ThreadQueue& q = impl::CurrentQueue();
    // The queue owns this message; the pointer is cleared so that nothing later reads or deletes
    // it again.
    delete q.retrieved;
    q.retrieved = nullptr;
    // Callbacks and timers left here could otherwise run in the next test, with captures that no
    // longer exist.
    q.idleCallbacks.clear();
    q.timers.clear();
    std::fill(std::begin(q.keys), std::end(q.keys), uint8_t{0});
    impl::ResetDesktopState();
    SetDisplayScale(1);
    SetVirtualClock(false);
}

void TestDesktop::MoveMouse(Point screen) {
    InjectMouseMove(screen);
    PumpUntilIdle();
}

void TestDesktop::MoveMouse(HWnd hwnd, Point client) {
    // The point was passed by value, so converting it in place leaves the caller's copy alone.
    ClientToScreen(hwnd, &client);
    MoveMouse(client);
}

void TestDesktop::Press(MouseButton button) {
    InjectMouseButton(button, true);
    PumpUntilIdle();
}

void TestDesktop::Release(MouseButton button) {
    InjectMouseButton(button, false);
    PumpUntilIdle();
}

void TestDesktop::Click(HWnd hwnd, Point client, MouseButton button) {
    MoveMouse(hwnd, client);
    Press(button);
    Release(button);
}

void TestDesktop::DoubleClick(HWnd hwnd, Point client) {
    // The pointer already rests on the spot after the first click, so the second needs no move.
    // Advance also fires any timer due within the 50 ms.
    Click(hwnd, client);
    Advance(50);
    Press();
    Release();
}

void TestDesktop::Wheel(int32_t notches) {
    InjectMouseWheel(notches * WHEEL_DELTA);
    PumpUntilIdle();
}

void TestDesktop::KeyDown(uint32_t vk) {
    InjectKey(vk, true);
    PumpUntilIdle();
}

void TestDesktop::KeyUp(uint32_t vk) {
    InjectKey(vk, false);
    PumpUntilIdle();
}

void TestDesktop::Key(uint32_t vk) {
    // Both events are queued before the pump runs, so the release is already injected when the
    // press is handled. KeyDown followed by KeyUp pumps in between.
    InjectKey(vk, true);
    InjectKey(vk, false);
    PumpUntilIdle();
}

void TestDesktop::Type(std::u16string_view text) {
    for (char16_t c : text) {
        uint32_t vk;
        bool shift;
        // A character that no key produces goes in directly, and Shift is left as it is.
        if (!impl::KeyForChar(c, &vk, &shift)) {
            InjectChar(c);
            continue;
        }
        // Shift is put into the state the character needs and put back after the key. Typing "aB"
        // with Shift up injects a down and up, then Shift down, b down and up, Shift up. With
        // Shift held by the test, it is let go around the "a" instead.
        const bool shiftHeld = GetAsyncKeyState(VK_SHIFT) < 0;
        if (shift && !shiftHeld) InjectKey(VK_SHIFT, true);
        if (!shift && shiftHeld) InjectKey(VK_SHIFT, false);
        InjectKey(vk, true);
        InjectKey(vk, false);
        if (shift && !shiftHeld) InjectKey(VK_SHIFT, false);
        if (!shift && shiftHeld) InjectKey(VK_SHIFT, true);
    }
    PumpUntilIdle();
}

void TestDesktop::PumpUntilIdle() {
    // One idle callback runs each time the queue is empty, and the messages it causes are handled
    // before the next one. The round limit stops callbacks that keep adding themselves.
    for (int rounds = 0; rounds < 1000000; ++rounds) {
        Msg m;
        while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE)) {
            // Pumping goes on after a quit, so messages behind it are still handled; a later quit
            // replaces the code.
            if (m.message == WM_QUIT) {
                gPump.quit = true;
                gPump.quitCode = static_cast<int>(m.wParam);
                continue;
            }
            TranslateMessage(m);
            DispatchMessage(m);
        }
        if (!impl::RunIdleCallback()) return;
    }
}

void TestDesktop::Advance(uint32_t ms) {
    // The target is fixed before the first pump, so time that handlers advance themselves counts
    // towards `ms`.
    const uint64_t target = GetTickCount64() + ms;
    PumpUntilIdle();
    for (int guard = 0; guard < 1000000; ++guard) {
        // With deadlines at +30 and +80 and `ms` at 100, the clock stops at +30 and +80, pumping
        // at each, and the code after the loop adds the last 20. The deadline is read anew each
        // round because a handler may set or kill timers.
        const uint64_t next = impl::NextDeadline(impl::CurrentQueue());
        const uint64_t now = GetTickCount64();
        if (next > target) break;
        if (next > now) AdvanceVirtualClock(next - now);
        PumpUntilIdle();
        // A deadline that is still overdue after a pump would keep the loop spinning without
        // moving the clock.
        if (next <= now && impl::NextDeadline(impl::CurrentQueue()) <= now) break;  // nothing fires
    }
    const uint64_t now = GetTickCount64();
    if (target > now) AdvanceVirtualClock(target - now);
    PumpUntilIdle();
}

void TestDesktop::WhenIdle(std::function<void()> callback) {
    impl::AddIdleCallback(std::move(callback));
}

bool TestDesktop::QuitPosted(int* exitCode) {
    // Pumping first lets a quit that is still queued be seen. The code is 0 when none came.
    PumpUntilIdle();
    if (exitCode) *exitCode = gPump.quitCode;
    return gPump.quit;
}

int64_t TestDesktop::Pixel(HWnd hwnd, Point client) {
    return GetPixel(hwnd, client);
}

int64_t TestDesktop::PixelsNotOfColour(HWnd hwnd, const Rect& client, uint32_t rgb) {
    int64_t count = 0;
    for (int32_t y = client.top; y < client.bottom; ++y) {
        for (int32_t x = client.left; x < client.right; ++x) {
            int64_t p = GetPixel(hwnd, Point{x, y});
            // One unreadable pixel makes the whole count invalid; an empty rectangle never gets
            // here and counts 0.
            if (p < 0) return -1;
            if (p != rgb) ++count;
        }
    }
    return count;
}

bool TestDesktop::Screenshot(HWnd topLevel, const std::string& path, std::string* error) {
    cairo_surface_t* surface = GetWindowSurface(topLevel);
    if (!surface) {
        if (error) *error = "no window with a surface";
        return false;
    }
    // The drag image, drawn by the display above the windows, is in the picture too.
    Rect placed;
    GetWindowRect(topLevel, &placed);
    cairo_surface_t* shot = nullptr;
    // The visitor does nothing, as only the return value matters here: whether there is a drag
    // image to add.
    if (VisitDragOverlay([](void*, cairo_surface_t*, const Rect&, double) {}, nullptr)) {
        // The drag image is painted on a copy, so the window's own surface stays unchanged.
        shot = cairo_image_surface_create(cairo_image_surface_get_format(surface),
                                          cairo_image_surface_get_width(surface),
                                          cairo_image_surface_get_height(surface));
        cairo_t* cr = cairo_create(shot);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        // The copied pixels are already scaled; the scale applies to the overlay drawn next.
        cairo_scale(cr, GetDisplayScale(), GetDisplayScale());
        PaintDragOverlay(cr, placed);
        cairo_destroy(cr);
        cairo_surface_flush(shot);
        surface = shot;
    }
    // Destroys the copy on each way out. Without a drag image it holds null, and the window's
    // surface is left alone.
    struct Drop {
        cairo_surface_t* s;
        ~Drop() {
            if (s) cairo_surface_destroy(s);
        }
    } drop{shot};
    try {
        marvane::CmvMemoryStream png;
        // The recorded resolution follows the scale: 96 dpi at scale 1, 192 at scale 2.
        EncodeImage(ImageFileKind::Png, surface, static_cast<int32_t>(96 * GetDisplayScale()), png);
        marvane::WriteBinaryFile(marvane::Utf8ToUtf16(path.c_str()), png.data(),
                                 static_cast<size_t>(png.size()));
        return true;
    } catch (const marvane::CmvException& e) {
        if (error) *error = marvane::Utf16ToUtf8(e.message());
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    return false;
}

bool TestDesktop::ScreenshotArea(const Rect& screen, const std::string& path, std::string* error) {
    // The limit is in screen units, before the display scale is applied.
    if (screen.IsEmpty() || screen.Width() > 8192 || screen.Height() > 8192) {
        if (error) *error = "no area to write";
        return false;
    }
    // The visible top-level windows from the bottom of the z-order up.
    std::vector<std::pair<HWnd, Rect>> windows;
    {
        // Handles and rectangles are copied under the lock, which is released before any surface
        // is asked for or painted.
        impl::System& s = impl::Sys();
        std::lock_guard lock(s.lock);
        for (impl::WindowRecord* t = s.desktop->lastChild; t; t = t->above)
            if ((t->style & WS_VISIBLE) && impl::IsOwn(t)) windows.emplace_back(t->Handle(), t->rect);
    }
    const double scale = GetDisplayScale();
    cairo_surface_t* out = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(screen.Width() * scale), static_cast<int>(screen.Height() * scale));
    cairo_t* cr = cairo_create(out);
    const uint32_t desk = GetSysColor(COLOR_BACKGROUND);
    // The system colour keeps red in its lowest byte, unlike the 0xRRGGBB of Pixel.
    cairo_set_source_rgb(cr, (desk & 0xFF) / 255.0, ((desk >> 8) & 0xFF) / 255.0, ((desk >> 16) & 0xFF) / 255.0);
    cairo_paint(cr);
    for (const auto& [hwnd, r] : windows) {
        cairo_surface_t* surface = GetWindowSurface(hwnd);
        if (!surface) continue;
        cairo_save(cr);
        // The offset is in screen units but the surface is already in device pixels, so the scale
        // is undone after the translation. At scale 2, a window at 110 in an area starting at 100
        // lands at pixel 20, with its pixels copied one to one.
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, r.left - screen.left, r.top - screen.top);
        cairo_scale(cr, 1 / scale, 1 / scale);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    bool ok = false;
    try {
        marvane::CmvMemoryStream png;
        EncodeImage(ImageFileKind::Png, out, static_cast<int32_t>(96 * scale), png);
        marvane::WriteBinaryFile(marvane::Utf8ToUtf16(path.c_str()), png.data(),
                                 static_cast<size_t>(png.size()));
        ok = true;
    } catch (const marvane::CmvException& e) {
        if (error) *error = marvane::Utf16ToUtf8(e.message());
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    // Reached after success and after either caught exception, so the surface is freed in both
    // cases.
    cairo_surface_destroy(out);
    return ok;
}

std::string TestDesktop::DumpTree(HWnd root) {
    impl::System& s = impl::Sys();
    impl::ThreadQueue& me = impl::CurrentQueue();
    // Held for the whole walk, as DumpWindow follows the live window links.
    std::lock_guard lock(s.lock);
    std::string out;
    if (root) {
        // A handle that no longer names a window gives an empty string.
        if (impl::WindowRecord* w = impl::Lookup(root)) DumpWindow(w, 0, me, s, out);
        return out;
    }
    for (impl::WindowRecord* t = s.desktop->firstChild; t; t = t->below)
        DumpWindow(t, 0, me, s, out);
    return out;
}

HCursor TestDesktop::Cursor() {
    return GetCursor();
}

}  // namespace vexil::ui
