// This user's private folder of the running session, for what the programs of one user share
// with each other alone (the single-instance socket, the clipboard's blocks):
// $XDG_RUNTIME_DIR/vexil (without that variable, or with a relative one, /tmp/vexil-<uid>).
#pragma once

#include <string>
#include <string_view>

namespace marvane {

// The folder, with `sub` (one name, no separator) below it when not empty, made with mode 0700
// where missing. False, with the reason in `error`, when it cannot be made or is not a folder of
// this user's alone (a link, another owner, open to others): another user may be trying to take
// its place.
bool PreparePrivateRuntimeFolder(std::string_view sub, std::string& folder, std::string& error);

}  // namespace marvane
