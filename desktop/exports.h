// The plain exports of the desktop component that programs bind by name (dlsym) after loading
// libvxdesktop.so: the designer program and the web print client take the user-interface texts
// and the engine UI from here. Each call starts the module first when it is not started (see
// desktop/module.h); while the start fails, each answers its neutral value (the empty text,
// false, null). None of them lets a failure out.
#pragma once

#include "vexil/vxcom.h"

namespace marvane {
class IvxEngineUI;
}

extern "C" {

// The language text of the id in the current user-interface language; the empty text for an id
// without one. The text is kept per language and id until the module goes down (the library is
// unloaded), so a pointer stays valid across language changes.
VXCOM_API const char16_t* VXGetResString(int textId);
// Whether the current user-interface language is Simplified Chinese (code page 936).
VXCOM_API bool VXIsSimpleChinese(void);
// The engine UI of the component (the same object on every call); its operations are called
// directly.
VXCOM_API marvane::IvxEngineUI* VXEngineUIPtr(void);

typedef const char16_t* (*VXFN_VXGetResString)(int textId);
typedef bool (*VXFN_VXIsSimpleChinese)(void);
typedef marvane::IvxEngineUI* (*VXFN_VXEngineUIPtr)(void);

}  // extern "C"

namespace vexil::desktop {

// Frees the texts VXGetResString kept (the module's teardown; every pointer it gave dies).
void ReleaseResStrings() noexcept;

}  // namespace vexil::desktop
