#include "ui/core/clock.h"

#include <time.h>

#include <chrono>
#include <thread>

#include "ui/core/windowimpl.h"

namespace vexil::ui {

namespace {

std::atomic<bool> gVirtual{false};
std::atomic<uint64_t> gVirtualNow{0};

uint64_t MonotonicMs() {
    // The coarse clock is read without a system call and is exact to a tick of the kernel,
    // plenty for message times and timers.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// Wakes every thread that waits on a queue, so that waits whose end the clock passed end.
void WakeAllQueues() {
    impl::System& s = impl::Sys();
    std::vector<impl::ThreadQueue*> queues;
    {
        std::lock_guard lock(s.lock);
        queues = s.queues;
    }
    for (impl::ThreadQueue* q : queues) {
        std::lock_guard lock(q->mutex);
        if (q->sleepers > 0) q->cv.notify_all();
    }
}

}  // namespace

uint64_t GetTickCount64() {
    if (gVirtual.load(std::memory_order_acquire))
        return gVirtualNow.load(std::memory_order_acquire);
    return MonotonicMs();
}

void Sleep(uint32_t ms) {
    if (gVirtual.load(std::memory_order_acquire)) {
        AdvanceVirtualClock(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t GetDoubleClickTime() {
    impl::System& s = impl::Sys();
    std::lock_guard lock(s.lock);
    return static_cast<uint32_t>(s.doubleClickMs);
}

bool IsVirtualClock() {
    return gVirtual.load(std::memory_order_acquire);
}

void SetVirtualClock(bool on, uint64_t startMs) {
    gVirtualNow.store(startMs, std::memory_order_release);
    gVirtual.store(on, std::memory_order_release);
    WakeAllQueues();
}

void AdvanceVirtualClock(uint64_t ms) {
    if (!gVirtual.load(std::memory_order_acquire)) return;
    gVirtualNow.fetch_add(ms, std::memory_order_acq_rel);
    WakeAllQueues();
}

}  // namespace vexil::ui
