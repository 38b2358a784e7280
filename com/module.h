// The automation layer's classes: the class factory of each creatable class (VXReport), found by
// class id, and the class texts CLSIDFromString reads (GUID texts and the classes' ProgIDs).
//
// Failure rules: GetClassObject answers CLASS_E_CLASSNOTAVAILABLE for a class it does not know
// or an interface its factory does not answer; the factory's CreateInstance refuses aggregation
// with CLASS_E_NOAGGREGATION. Neither starts the engine: the library's module does that first.
#pragma once

#include "vexil/vxcom.h"

namespace vexil::com {

HRESULT GetClassObject(const CLSID& clsid, const IID& riid, void** ppv) noexcept;

}  // namespace vexil::com
