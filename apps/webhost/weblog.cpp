/*
 * Puts an on/off gate in front of the core log writer: Open picks the folder and sets the gate,
 * records pass only while it is on, and Finish closes it.
 */
#include "apps/webhost/weblog.h"

#include <cstdlib>

#include "core/encodings.h"

namespace vexil::webhost {

namespace {

// Language texts of the log's first and last records.
constexpr int kTextClientStarted = 29078;
constexpr int kTextClientStopped = 29079;

// A relative XDG_STATE_HOME is passed over, so HOME is tried next and /tmp last.
std::u16string StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') return marvane::Utf8ToUtf16(state) + u"/vexil/log";
    const char* home = std::getenv("HOME");
    if (home && *home) return marvane::Utf8ToUtf16(home) + u"/.local/state/vexil/log";
    return u"/tmp/vexil/log";
}

}  // namespace

void WebLog::Open(const std::u16string& folder, bool on) {
    writer_.SetPrivateFiles(true);
    writer_.SetLogFolder(folder.empty() ? StateFolder() : folder);
    writer_.Configure(u"vxwebhost", on ? kTextClientStarted : 0, on ? kTextClientStopped : 0, on);
    // The gate follows the writer's own state, so asking for a log is not enough to turn records
    // on.
    on_.store(on && writer_.IsLoggingOn());
}

void WebLog::Step(std::u16string_view text) {
    if (IsOn()) writer_.WriteStep(text);
}

void WebLog::Step(std::string_view utf8) {
    if (IsOn()) writer_.WriteStep(marvane::Utf8ToUtf16(utf8.data(), utf8.size()));
}

void WebLog::Exception(std::string_view utf8) {
    if (IsOn()) writer_.WriteException(marvane::Utf8ToUtf16(utf8.data(), utf8.size()));
}

void WebLog::Flush() {
    if (IsOn()) writer_.Flush();
}

void WebLog::Finish() {
    // Closing the gate afterwards makes a second call, such as the destructor's, write nothing.
    if (IsOn()) writer_.Finish();
    on_.store(false);
}

}  // namespace vexil::webhost
