// The module start-up the benchmarks share, once per process: what the library does before a
// report runs.
#pragma once

#include <cstdlib>

#include "engine/model/values/enumtables.h"
#include "engine/model/report/object.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "render/bridge/environment.h"

namespace benchmodule {

// The drawing environment (text engine, language texts, measurers, picture decoder, HTML
// layouts), the enumeration and engine tables, the page engine and the metafile player, then
// `more`: what the benchmark's own layers add (the export entry points). Only the first call
// starts anything; the environment is torn down at exit.
inline void StartModule(void (*more)() = nullptr) {
    static const bool ready = [more] {
        vexil::InitDrawingEnvironment(nullptr);
        std::atexit([] { vexil::ShutdownDrawingEnvironment(); });
        vexil::InitEnumTables();
        vexil::InitEngineTables();
        vexil::InitPageEngine();
        vexil::InitMetafilePlayback();
        if (more) more();
        return true;
    }();
    (void)ready;
}

}  // namespace benchmodule
