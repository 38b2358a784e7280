// The module of the desktop component libvxdesktop.so: the one-time start of the engine with the
// desktop's flavour (its language texts, from the files beside the library, in the user's
// language; the log writer with its defaults; the headless engine UI until a window system
// installs its own), made on the first DllGetClassObject under the module lock. A failed start
// is undone, and the next DllGetClassObject tries again. The exported functions are declared in
// vexil/vxcom.h.
#pragma once

#include <mutex>
#include <string>

namespace vexil::desktop {

// Guards the module state and the start.
std::recursive_mutex& ModuleLock();
// Starts the module unless it is started; false with the reason when the start failed.
bool StartDesktopModule(std::string& reason) noexcept;
// Takes a started module down (tests; the library's unloading does it too).
void ResetDesktopModule() noexcept;
bool IsDesktopModuleStarted() noexcept;

}  // namespace vexil::desktop
