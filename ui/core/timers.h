// Timers of a thread on the window system's clock (clock.h). A due timer is taken as WM_TIMER,
// after every other kind of message; a timer that came due several times while its thread was
// busy gives one WM_TIMER, and its next period starts when that message is taken. On the test
// desktop's virtual clock, timers come due only as the test advances the clock.
//
// Failure rules: a window of another thread, or a stale one, makes SetTimer fail (0) and
// KillTimer answer false.
#pragma once

#include <cstdint>

#include "ui/core/messages.h"

namespace vexil::ui {

// Called by DispatchMessage for a WM_TIMER of a timer that has one: (hwnd, WM_TIMER, id, time).
using TimerProc = void (*)(HWnd hwnd, uint32_t message, uintptr_t id, uint32_t time);

constexpr uint32_t USER_TIMER_MINIMUM = 10;          // shorter periods count as this
constexpr uint32_t USER_TIMER_MAXIMUM = 0x7FFFFFFF;  // longer ones as this

// Starts timer `id` of the window (again, with the new period, when it runs already); returns
// `id`. Without a window the timer is the thread's: its id is chosen here and returned, and
// `id` is ignored. Destroying the window kills its timers.
uintptr_t SetTimer(HWnd hwnd, uintptr_t id, uint32_t elapseMs, TimerProc proc = nullptr);
bool KillTimer(HWnd hwnd, uintptr_t id);

}  // namespace vexil::ui
