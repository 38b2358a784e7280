// The start-up the test programs share: the drawing environment (the text engine, the language
// texts of the server library, the text measuring growing rows are split with), missing texts
// as empty texts, the enumeration and property tables and the data layer.
#pragma once

#include "core/lang.h"
#include "engine/data/http.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/object.h"
#include "render/bridge/environment.h"

namespace testtools {

// `drawing` is set once the drawing environment is up (the caller shuts it down); throws what
// the start-up throws.
inline void StartToolEngine(bool& drawing) {
    vexil::InitDrawingEnvironment(nullptr, marvane::LanguageFlavour::Server);
    drawing = true;
    marvane::SetMissingLangTextPolicy(marvane::MissingLangTextPolicy::EmptyText);
    vexil::InitEnumTables();
    vexil::InitEngineTables();
    vexil::InitDataLayer();
}

}  // namespace testtools
