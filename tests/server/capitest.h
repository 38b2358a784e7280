// What the tests of the C functions share: texts the library returns, and the failure reports
// a recording engine UI caught.
#pragma once

#include <string>

#include "core/recordingui.h"
#include "vexil/vxsrvlib.h"

namespace capitest {

// A returned text as a string; "<null>" for null, which no function should return.
inline std::u16string Str(const VXChar* t) { return t ? std::u16string(t) : u"<null>"; }

// The texts shown through the engine UI (the library's failure reports) that contain `part`.
inline int CountShown(const testutil::RecordingEngineUI& ui, const std::u16string& part) {
    int n = 0;
    for (const auto& s : ui.shown)
        if (s.text.find(part) != std::u16string::npos) ++n;
    return n;
}

}  // namespace capitest
