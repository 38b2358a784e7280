// The window system's messages:
//   - BM_PostAndDispatch: PostMessage to a window of the thread and its PeekMessage and
//     DispatchMessage, in batches of 1,000, with the heap allocations per message (0 wanted);
//   - BM_SendSameThread: SendMessage to a window of the thread (a direct call);
//   - BM_SendRoundTrip: SendMessage to a window of another thread that waits in GetMessage,
//     each round trip timed: median and 99th percentile in microseconds.
// Build in a Release tree: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   -DVEXIL_BENCH=ON && cmake --build build-bench --target bench_ui_messages
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "ui/backend/headless/headless.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"

namespace {

std::atomic<uint64_t> gAllocations{0};

}  // namespace

// Every heap allocation of the process is counted.
void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace vexil::ui;

uint64_t gHandled = 0;

LResult CountingProc(void*, HWnd h, uint32_t m, WParam w, LParam l) {
    if (m == WM_USER) {
        gHandled += w;
        return static_cast<LResult>(w + 1);
    }
    return DefWindowProc(h, m, w, l);
}

HWnd MakeCountingWindow() {
    static bool registered = [] {
        SetBackend(std::make_unique<HeadlessBackend>());
        WindowClass c;
        c.name = u"VxBenchCounting";
        c.proc = Procedure{&CountingProc, nullptr};
        RegisterClass(c);
        return true;
    }();
    (void)registered;
    CreateParams p;
    p.className = u"VxBenchCounting";
    p.style = WS_POPUP;
    p.width = 10;
    p.height = 10;
    return CreateWindowEx(p);
}

void BM_PostAndDispatch(benchmark::State& state) {
    HWnd h = MakeCountingWindow();
    constexpr int kBatch = 1000;
    Msg m;
    // Once round so that the queue's ring has its room.
    for (int i = 0; i < kBatch; ++i) PostMessage(h, WM_USER, 1, 0);
    while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE)) DispatchMessage(m);
    const uint64_t before = gAllocations.load();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) PostMessage(h, WM_USER, 1, 0);
        while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE)) DispatchMessage(m);
    }
    const uint64_t allocations = gAllocations.load() - before;
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["allocs_per_msg"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * kBatch);
    benchmark::DoNotOptimize(gHandled);
    DestroyWindow(h);
}
BENCHMARK(BM_PostAndDispatch);

void BM_SendSameThread(benchmark::State& state) {
    HWnd h = MakeCountingWindow();
    WParam i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(SendMessage(h, WM_USER, ++i, 0));
    state.SetItemsProcessed(state.iterations());
    DestroyWindow(h);
}
BENCHMARK(BM_SendSameThread);

void BM_SendRoundTrip(benchmark::State& state) {
    std::atomic<uint64_t> handle{0};
    std::atomic<bool> stop{false};
    std::thread target([&] {
        HWnd h = MakeCountingWindow();
        handle = h.value;
        MessageLoop loop;
        loop.RunUntil([&] { return stop.load(); });
        DestroyWindow(h);
    });
    while (!handle) std::this_thread::yield();
    HWnd h{handle.load()};
    std::vector<double> micros;
    micros.reserve(1 << 20);
    WParam i = 0;
    const uint64_t before = gAllocations.load();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        LResult r = SendMessage(h, WM_USER, ++i, 0);
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(r);
        if (micros.size() < micros.capacity())
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    const uint64_t allocations = gAllocations.load() - before;
    stop = true;
    PostMessage(h, WM_NULL, 0, 0);
    target.join();
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
        state.counters["max_us"] = micros.back();
    }
    state.counters["allocs_per_send"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendRoundTrip)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
