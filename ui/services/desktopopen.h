// Opening a web page, a folder or a document with the desktop's own program, through xdg-open.
// Only what cannot start a program is passed on: http and https URLs, folders, and regular files
// by absolute path that are not executable (no execute bit, no ELF or "#!" start, no launcher or
// installer type such as .desktop, .exe or .jar). Everything else (file: and other URLs, relative
// paths, links to refused files) is refused with a message. xdg-open gets the target as its one
// argument, never through a shell; VEXIL_XDG_OPEN names another program (absolute path) for tests.
#pragma once

#include <string>
#include <string_view>

namespace vexil::ui {

class ChildProcess;

// What a target is taken for; kRefused when it may not be opened (`error` says why).
enum class DesktopTarget { kRefused, kWebPage, kFolder, kDocument };
DesktopTarget ClassifyDesktopTarget(std::string_view target, std::string& error);

// Passes the target to xdg-open. `opener` non-null: the started xdg-open (else it is reaped in
// the background). False with the reason in `error` when refused or it could not be started.
bool OpenOnDesktop(std::string_view target, std::string& error, ChildProcess* opener = nullptr);

}  // namespace vexil::ui
