// The module of the desktop component libvxdesktop.so: the one-time start of the engine with the
// desktop's flavour (its language texts, from the files beside the library, in the user's
// language; the log writer with its defaults), then the component's engine UI in place of the
// headless one (viewer/engineui). The start is made on the first call of an export
// (DllGetClassObject or those of desktop/exports.h) under the module lock; nothing is done in
// static constructors. A failed start prints "Vexil initialization failed, <reason>" (UTF-8) on
// the standard output, shows it in a box when somebody answers boxes, is undone, and the next
// call tries again. The exported functions are declared in vexil/vxcom.h and desktop/exports.h.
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
// How many starts were tried (each one that built or tried to build the engine).
int DesktopModuleStartCount() noexcept;

}  // namespace vexil::desktop
