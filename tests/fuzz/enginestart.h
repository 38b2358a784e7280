// Start-up shared by the fuzz targets that load templates and data: the enum and engine tables
// once per process, with the message boxes of normal and exception messages switched off (a
// fuzz input fails to load far more often than not).
#pragma once

#include "core/report.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/object.h"

namespace fuzzstart {

inline void StartEngineQuietly() {
    static const bool started = [] {
        vexil::InitEnumTables();
        vexil::InitEngineTables();
        marvane::SetNormalMessagesDisabled(true);
        marvane::SetExceptionMessagesDisabled(true);
        return true;
    }();
    (void)started;
}

}  // namespace fuzzstart
