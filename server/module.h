// The module of the server library: the one-time start-up that the first VXReportCreate runs
// (under the module lock; a failure prints "Vexil initialization failed, <reason>", tears the
// partial start-up down and lets the next VXReportCreate try again), the module texts and the
// console text switch. The exported functions themselves are declared in vexil/vxsrvlib.h.
#pragma once

#include <mutex>

namespace vexil::server {

// 0 not started, 1 started, -1 failed (only between a failure and its reset).
int GetModuleState();
// Starts the module when it has not been started; true when it is started.
bool InitServerModule() noexcept;
// Undoes what a failed start-up set up and returns the state to 0.
void ResetServerModule() noexcept;
// Guards the module state, the start-up and the module texts.
std::recursive_mutex& ModuleLock();
// Whether texts the library writes to the console are UTF-8 (else the legacy code page).
bool IsConsoleTextUtf8();
void SetConsoleTextUtf8(bool utf8);

}  // namespace vexil::server
