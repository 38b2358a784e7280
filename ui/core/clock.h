// The window system's one clock, in milliseconds: the monotonic clock of the machine, or, on the
// test desktop, a virtual clock that moves only when the test advances it or a thread sleeps on
// it. Message times, timers, double clicks (500 ms), mouse hover (400 ms) and every timeout of a
// wait in the window system read it; a wait with a timeout on the virtual clock ends when the
// clock is moved past its end.
#pragma once

#include <cstdint>

namespace vexil::ui {

// Milliseconds since an arbitrary start.
uint64_t GetTickCount64();
// Waits `ms` milliseconds on the clock; on the virtual clock this moves the clock on by `ms`
// (waking the waits that then end) and returns at once.
void Sleep(uint32_t ms);
// The longest time between the presses of a double click.
uint32_t GetDoubleClickTime();

bool IsVirtualClock();
// The test desktop's controls: switch the virtual clock on (starting at `startMs`) or off, and
// move it on.
void SetVirtualClock(bool on, uint64_t startMs = 0);
void AdvanceVirtualClock(uint64_t ms);

}  // namespace vexil::ui
