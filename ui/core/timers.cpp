/*
 * Keeps a thread's timers as records in its own ThreadQueue and hands out the due ones as
 * messages. SetTimer adds or restarts a record and wakes the queue, NextDeadline tells how long a
 * wait may last, and TakeTimerMessage turns the first due record into WM_TIMER and starts its next
 * period. Hover tracking shares the deadline and the message path, after the timers.
 */
#include "ui/core/timers.h"

#include <algorithm>

#include "ui/core/clock.h"
#include "ui/core/windowimpl.h"

namespace vexil::ui {

namespace impl {

// Starts from the largest uint64_t, so without timers the answer is whatever HoverDeadline gives.
uint64_t NextDeadline(ThreadQueue& q) {
    uint64_t next = ~uint64_t{0};
    for (const TimerRecord& t : q.timers) next = std::min(next, t.due);
    return std::min(next, HoverDeadline(q));
}

bool TakeTimerMessage(ThreadQueue& q, HWnd filter, uint32_t first, uint32_t last, bool remove,
                      Msg* out) {
    const uint64_t now = GetTickCount64();
    const bool all = first == 0 && last == 0;
    if (all || (WM_TIMER >= first && WM_TIMER <= last)) {
        for (size_t i = 0; i < q.timers.size(); ++i) {
            TimerRecord& t = q.timers[i];
            if (t.due > now) continue;
            // The i-- passes the old index to erase and steps back, so the loop's ++i lands on the
            // record that moved into the gap.
            if (t.hwnd && !Lookup(t.hwnd)) {
                // The window went on another thread's watch: its timer goes too.
                q.timers.erase(q.timers.begin() + static_cast<std::ptrdiff_t>(i--));
                continue;
            }
            // A filter lets through its own timers and those of windows inside it; a thread timer,
            // which has no window, passes only without a filter.
            if (filter && t.hwnd != filter && !(t.hwnd && IsChild(filter, t.hwnd))) continue;
            *out = Msg{t.hwnd,
                       WM_TIMER,
                       static_cast<WParam>(t.id),
                       reinterpret_cast<LParam>(t.proc),
                       static_cast<uint32_t>(now),
                       GetCursorPos(),
                       nullptr};
            // Counted from now, not from the missed deadline: a 100 ms timer due at 1000 and taken
            // at 1250 is next due at 1350.
            if (remove) t.due = now + t.period;
            return true;
        }
    }
    if (all || (WM_MOUSEHOVER >= first && WM_MOUSEHOVER <= last))
        return TakeHoverMessage(q, filter, remove, out);
    return false;
}

void KillWindowTimers(ThreadQueue& q, HWnd hwnd) {
    q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(),
                                  [&](const TimerRecord& t) { return t.hwnd == hwnd; }),
                   q.timers.end());
}

}  // namespace impl

using namespace impl;

uintptr_t SetTimer(HWnd hwnd, uintptr_t id, uint32_t elapseMs, TimerProc proc) {
    ThreadQueue& q = CurrentQueue();
    if (hwnd && !LookupOwn(hwnd)) return 0;
    const uint32_t period = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    if (!hwnd) {
        // Thread timer ids count up and skip 0, which is SetTimer's answer for failure.
        id = q.nextThreadTimer++;
        if (q.nextThreadTimer == 0) q.nextThreadTimer = 1;
    }
    const uint64_t due = GetTickCount64() + period;
    for (TimerRecord& t : q.timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.period = period;
            t.due = due;
            t.proc = proc;
            return id;
        }
    }
    q.timers.push_back(TimerRecord{hwnd, id, period, due, proc});
    Wake(&q);  // a waiting GetMessage learns of the new deadline
    return id;
}

bool KillTimer(HWnd hwnd, uintptr_t id) {
    ThreadQueue& q = CurrentQueue();
    if (hwnd && !LookupOwn(hwnd)) return false;
    for (auto it = q.timers.begin(); it != q.timers.end(); ++it) {
        if (it->hwnd == hwnd && it->id == id) {
            q.timers.erase(it);
            return true;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

}  // namespace vexil::ui
