// The library's registration in the settings store: the entries of the application and of each
// class whose factory the library has (VXReport), written or removed in one replacement of the
// store file. The exported DllRegisterServer and DllUnregisterServer use the library's own path
// and the user's store; these take both, for the programs and tests that name them.
#pragma once

#include <string>

#include "vexil/vxcom.h"

namespace vexil::platform {
class SettingsStore;
}

namespace vexil::com {

// Writes the entries into `store` (the class keys replaced whole) for the library at `modulePath`.
void AddRegistrationEntries(platform::SettingsStore& store, const std::string& modulePath);
// Removes them, keeping the AppID and CLSID roots.
void RemoveRegistrationEntries(platform::SettingsStore& store);

// S_OK, or SELFREG_E_CLASS with error information when the store cannot be read or replaced
// (or `modulePath` is no absolute path); then the file is unchanged.
HRESULT RegisterServerIn(const std::string& storePath, const std::string& modulePath) noexcept;
HRESULT UnregisterServerIn(const std::string& storePath) noexcept;

}  // namespace vexil::com
