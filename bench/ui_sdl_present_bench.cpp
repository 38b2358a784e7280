// The sdl2 backend on a display (bench/ui_sdl_present.sh runs it under Xvfb, 2048 x 1152):
//   - a full present of a 1920 x 1080 window: its whole surface copied to the display's image and
//     shown (median and 99th percentile of 60; goal: median under 8 ms);
//   - a key press to the presented character: the X server presses a key (XTest), the backend's
//     thread reads it, the window's thread gets WM_KEYDOWN and WM_CHAR, paints the character and
//     presents it (median and 99th percentile of 200 presses; goal: 99th percentile under 16 ms).
// Prints the figures and exits 1 when a goal is missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/cairolibrary.h"
#include "ui/backend/sdl2/sdl2backend.h"
#include "ui/core/input.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"

namespace sdlbench {
bool OpenX();
void FocusWindow(unsigned long window);
void PressLetter(int index);
void CloseX();
}  // namespace sdlbench

// In namespace vexil, where the drawing calls find cairo's entry points.
namespace vexil::sdlbenchmain {

namespace {

using namespace ui;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

void Pump() {
    Msg m;
    while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE)) {
        TranslateMessage(m);
        DispatchMessage(m);
    }
}

template <class F>
bool PumpUntil(F done, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        Pump();
        if (Clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

// A window that paints the characters typed into it (a row of small squares, one per character,
// so that each one changes pixels).
class Typed : public Window {
public:
    int count = 0;

protected:
    LResult OnMessage(const MessageArgs& a, bool& handled) override {
        if (a.message == WM_CHAR) {
            ++count;
            const int x = 10 + (count % 150) * 12, y = 10 + (count / 150 % 60) * 16;
            const Rect r = Rect::FromSize(x, y, 10, 14);
            InvalidateRect(a.hwnd, &r, false);
            return 0;
        }
        if (a.message == WM_PAINT) {
            PaintStruct ps;
            if (cairo_t* cr = BeginPaint(a.hwnd, &ps)) {
                cairo_set_source_rgb(cr, count % 2 ? 0.1 : 0.7, 0.3, 0.5);
                cairo_rectangle(cr, ps.paint.left, ps.paint.top, ps.paint.Width(),
                                ps.paint.Height());
                cairo_fill(cr);
                EndPaint(a.hwnd, &ps);
            }
            return 0;
        }
        handled = false;
        return 0;
    }
};

}  // namespace

int Run() {
    std::string error;
    std::unique_ptr<Sdl2Backend> started = Sdl2Backend::Start(&error);
    if (!started) {
        std::fprintf(stderr, "no display: %s\n", error.c_str());
        return 1;
    }
    Sdl2Backend* backend = started.get();
    SetBackend(std::move(started));
    if (!sdlbench::OpenX()) {
        std::fprintf(stderr, "no XTest on the display\n");
        return 1;
    }
    Typed w;
    CreateParams p;
    p.text = u"Present benchmark";
    p.style = WS_POPUP | WS_VISIBLE;
    p.Place(Rect::FromSize(0, 0, 1920, 1080));
    HWnd h = w.Create(p);
    if (!h || !PumpUntil([&] { return backend->PresentCount(h) > 0; }, 10000)) {
        std::fprintf(stderr, "the window did not show\n");
        return 1;
    }
    // Full presents: the whole surface each time (the window surface is new to the backend when
    // its size is, so each present names the whole window).
    cairo_surface_t* surface = GetWindowSurface(h);
    std::vector<double> present;
    for (int i = 0; i < 60; ++i) {
        const auto t0 = Clock::now();
        backend->Present(h, surface, Rect{0, 0, 1920, 1080});
        present.push_back(Ms(Clock::now() - t0));
    }
    std::printf("full present of 1920 x 1080: median %.2f ms, p99 %.2f ms (goal: median < 8 ms)\n",
                Percentile(present, 0.5), Percentile(present, 0.99));

    sdlbench::FocusWindow(static_cast<unsigned long>(backend->NativeWindow(h)));
    SetFocus(h);
    PumpUntil([] { return false; }, 300);  // the focus settles
    std::vector<double> keys;
    for (int i = 0; i < 200; ++i) {
        const uint64_t before = backend->PresentCount(h);
        const int typed = w.count;
        const auto t0 = Clock::now();
        sdlbench::PressLetter(i);
        if (!PumpUntil([&] { return w.count > typed && backend->PresentCount(h) > before; },
                       2000)) {
            std::fprintf(stderr, "key %d was not presented\n", i);
            return 1;
        }
        keys.push_back(Ms(Clock::now() - t0));
        PumpUntil([] { return false; }, 5);  // the release goes by
    }
    std::printf(
        "key press to presented character: median %.2f ms, p99 %.2f ms (goal: p99 < 16 ms)\n",
        Percentile(keys, 0.5), Percentile(keys, 0.99));
    sdlbench::CloseX();
    DestroyWindow(h);
    SetBackend(nullptr);
    const bool met = Percentile(present, 0.5) < 8 && Percentile(keys, 0.99) < 16;
    std::printf("%s\n", met ? "goals met" : "GOAL MISSED");
    return met ? 0 : 1;
}

}  // namespace vexil::sdlbenchmain

int main() {
    return vexil::sdlbenchmain::Run();
}
