// The engine counterpart a design object copies with, as its own class.
#pragma once

#include <string>

#include "core/exceptions.h"
#include "engine/model/report/object.h"

namespace vexil {

// `engine` as T; CvxException naming `what` (the design object's kind) when it is another.
template <class T>
T& EngineObjectAs(CVXObject& engine, const char16_t* what) {
    auto* t = dynamic_cast<T*>(&engine);
    if (!t)
        throw marvane::CvxException(std::u16string(what) +
                                    u" was given an engine object of another kind.");
    return *t;
}

}  // namespace vexil
