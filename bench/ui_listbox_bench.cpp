// The list box's sorted adding: BM_SortedAdd fills a sorted list box (LBS_SORT, with its scroll
// bar, shown) with 100,000 items by LB_ADDSTRING in a scattered order, Latin words in mixed case
// and a tenth of them Chinese, and paints it once; one iteration is the whole list (200 ms
// wanted). BM_SortedAddLate adds one item to the list of 100,000 (the cost of one more).
// Build in a Release tree: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   -DVEXIL_BENCH=ON && cmake --build build-bench --target bench_ui_listbox
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/backend/headless/headless.h"
#include "ui/controls/controls.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"

namespace {

using namespace vexil::ui;

constexpr int kItems = 100000;

// The items in a scattered order (a fixed linear congruential sequence).
const std::vector<std::u16string>& Texts() {
    static const std::vector<std::u16string> texts = [] {
        std::vector<std::u16string> out;
        out.reserve(kItems);
        const char16_t* han[] = {u"报表", u"北京", u"上海", u"广州", u"设计", u"打印", u"预览"};
        uint32_t seed = 12345;
        for (int i = 0; i < kItems; ++i) {
            seed = seed * 1103515245u + 12345u;
            std::u16string t;
            if (seed % 10 == 0) {
                t = han[(seed >> 8) % 7];
                t += han[(seed >> 12) % 7];
            } else {
                const int length = 4 + static_cast<int>((seed >> 8) % 8);
                uint32_t s = seed;
                for (int k = 0; k < length; ++k) {
                    s = s * 1664525u + 1013904223u;
                    const char16_t base = (s >> 28) & 1 ? u'A' : u'a';
                    t.push_back(static_cast<char16_t>(base + (s >> 16) % 26));
                }
            }
            t += u" " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
            out.push_back(std::move(t));
        }
        return out;
    }();
    return texts;
}

HWnd Top() {
    static HWnd top = [] {
        SetBackend(std::make_unique<HeadlessBackend>());
        RegisterControlClasses();
        WindowClass c;
        c.name = u"VxBenchListHost";
        c.background = 0xFFFFFF;
        RegisterClass(c);
        CreateParams p;
        p.className = u"VxBenchListHost";
        p.style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
        p.Place(Rect::FromSize(0, 0, 400, 600));
        return CreateWindowEx(p);
    }();
    return top;
}

HWnd MakeList() {
    CreateParams p;
    p.className = WC_LISTBOX;
    p.style = WS_CHILD | WS_VISIBLE | LBS_STANDARD | LBS_NOINTEGRALHEIGHT;
    p.Place(Rect::FromSize(10, 10, 300, 500));
    p.parent = Top();
    return CreateWindowEx(p);
}

void Pump() {
    Msg m;
    while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE)) DispatchMessage(m);
}

void BM_SortedAdd(benchmark::State& state) {
    const std::vector<std::u16string>& texts = Texts();
    for (auto _ : state) {
        state.PauseTiming();
        const HWnd list = MakeList();
        Pump();
        state.ResumeTiming();
        for (const std::u16string& t : texts)
            SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(t.c_str()));
        UpdateWindow(list);
        Pump();
        state.PauseTiming();
        if (SendMessage(list, LB_GETCOUNT, 0, 0) != kItems) state.SkipWithError("items lost");
        DestroyWindow(list);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortedAdd)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SortedAddLate(benchmark::State& state) {
    const HWnd list = MakeList();
    for (const std::u16string& t : Texts())
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(t.c_str()));
    Pump();
    int i = 0;
    for (auto _ : state) {
        const std::u16string& t = Texts()[static_cast<size_t>(i++ % kItems)];
        const LResult at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LParam>(t.c_str()));
        SendMessage(list, LB_DELETESTRING, static_cast<WParam>(at), 0);
    }
    DestroyWindow(list);
}
BENCHMARK(BM_SortedAddLate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
