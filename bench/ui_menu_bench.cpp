// A popup menu of 20 items (texts with keys, checks, a submenu, separators) opened, painted and
// closed by TrackPopupMenu on the test desktop: one iteration is the whole round (2 ms wanted for
// the menu painted open). BM_RepaintOpenMenu paints the open popup again (its painting alone).
// Build in a Release tree: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   -DVEXIL_BENCH=ON && cmake --build build-bench --target bench_ui_menu
#include <benchmark/benchmark.h>

#include <string>

#include "ui/controls/menus.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "ui/testkit/testdesktop.h"

namespace {

using namespace vexil::ui;

constexpr uint32_t kOpened = WM_APP + 1;

HMenu TwentyItems() {
    const HMenu menu = CreatePopupMenu();
    const HMenu sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 900, u"Inner");
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i + 1);
        std::u16string text = u"&Command " + std::u16string(n.begin(), n.end()) + u"\tCtrl+" +
                              std::u16string(1, static_cast<char16_t>(u'A' + i));
        if (i == 5 || i == 12)
            AppendMenu(menu, MF_SEPARATOR, 0, {});
        else if (i == 19)
            AppendMenu(menu, MF_POPUP, sub.AsParam(), u"&More");
        else
            AppendMenu(menu, MF_STRING | (i % 4 == 0 ? MF_CHECKED : 0) | (i == 7 ? MF_GRAYED : 0),
                       static_cast<uintptr_t>(100 + i), text);
    }
    SetMenuDefaultItem(menu, 101, false);
    return menu;
}

// The owner: when the popup is about to show it posts itself a note, which the menu's loop
// dispatches once the popup is there; the note paints the popup (`repaints` times) and closes
// the menu.
struct Owner {
    HWnd hwnd;
    int repaints = 1;
    static LResult Proc(void* self, HWnd h, uint32_t m, WParam w, LParam l) {
        auto* o = static_cast<Owner*>(self);
        if (m == WM_INITMENUPOPUP) PostMessage(h, kOpened, 0, 0);
        if (m == kOpened) {
            const HWnd popup = GetOpenPopup(0);
            for (int i = 0; i < o->repaints; ++i) {
                if (i) InvalidateRect(popup, nullptr, false);
                UpdateWindow(popup);
            }
            EndMenu();
            return 0;
        }
        return DefWindowProc(h, m, w, l);
    }
};

TestDesktop& Desktop() {
    static TestDesktop* desktop = new TestDesktop();
    return *desktop;
}

// The one owner window of the benchmarks.
Owner& TheOwner() {
    static Owner* owner = [] {
        auto* o = new Owner();
        Desktop();
        WindowClass c;
        c.name = u"VxBenchMenuOwner";
        c.proc = Procedure{&Owner::Proc, o};
        c.background = 0xFFFFFF;
        RegisterClass(c);
        CreateParams p;
        p.className = c.name;
        p.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
        p.Place(Rect{100, 100, 900, 700});
        o->hwnd = CreateWindowEx(p);
        Desktop().PumpUntilIdle();
        return o;
    }();
    return *owner;
}

void BM_OpenPaintClose20(benchmark::State& state) {
    Owner& owner = TheOwner();
    const HWnd hwnd = owner.hwnd;
    owner.repaints = 1;
    const HMenu menu = TwentyItems();
    for (auto _ : state)
        benchmark::DoNotOptimize(TrackPopupMenu(menu, TPM_RETURNCMD, 300, 200, hwnd));
    DestroyMenu(menu);
}
BENCHMARK(BM_OpenPaintClose20)->Unit(benchmark::kMicrosecond);

void BM_RepaintOpenMenu(benchmark::State& state) {
    Owner& owner = TheOwner();
    const HWnd hwnd = owner.hwnd;
    const HMenu menu = TwentyItems();
    // Each iteration: one menu open with 101 paints; the time per paint is the iteration's time
    // less BM_OpenPaintClose20's, over 100.
    owner.repaints = 101;
    for (auto _ : state) TrackPopupMenu(menu, TPM_RETURNCMD, 300, 200, hwnd);
    owner.repaints = 1;
    state.SetItemsProcessed(state.iterations() * 100);
    DestroyMenu(menu);
}
BENCHMARK(BM_RepaintOpenMenu)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
