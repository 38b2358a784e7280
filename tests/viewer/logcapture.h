// The records the process's log writer writes while a LogCapture lives: the writer takes its
// settings from a temporary folder that switches logging on and keeps the log file there.
#pragma once

#include <string>

#include "core/log.h"
#include "core/tempfolder.h"

namespace viewertest {

class LogCapture {
public:
    LogCapture() {
        folder_.Write("vxdesk.ini", "LogPath=" + folder_.path() + "\nWriteLog=T\n");
        marvane::LogWriter& log = marvane::GetLogWriter();
        log.Finish();
        log.SetModuleFolder(folder_.path16());
    }
    ~LogCapture() {
        marvane::LogWriter& log = marvane::GetLogWriter();
        log.Finish();
        log.SetModuleFolder(u"");
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The log file's text so far (the writer's records flushed first).
    std::string Text() {
        marvane::GetLogWriter().Flush();
        return folder_.Read("vxdesk.log");
    }

private:
    testutil::TempFolder folder_;
};

}  // namespace viewertest
