// The web print client's log: the core log writer's records in "vxwebhost.log", in a folder of
// mode 0700 with files of mode 0600. What the client writes there is the kind of a request, its
// "reportid", the session and lengths: never a message's text, a template, data, a password or
// an address's user info or query (callers pass AddressForLog texts).
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "core/log.h"

namespace vexil::webhost {

class WebLog {
public:
    WebLog() = default;
    WebLog(const WebLog&) = delete;
    WebLog& operator=(const WebLog&) = delete;
    ~WebLog() { Finish(); }

    // Starts the log in `folder` (empty: $XDG_STATE_HOME/vexil/log); off writes nothing.
    void Open(const std::u16string& folder, bool on);
    bool IsOn() const { return on_.load(std::memory_order_relaxed); }
    void Step(std::u16string_view text);
    void Step(std::string_view utf8);
    // An exception record; the log is written out.
    void Exception(std::string_view utf8);
    void Flush();
    // The end record; everything is written out.
    void Finish();
    std::u16string FilePath() const { return writer_.GetLogFilePath(); }

private:
    marvane::LogWriter writer_;
    std::atomic<bool> on_{false};
};

}  // namespace vexil::webhost
