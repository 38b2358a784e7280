/*
 * Decides whether a target may be handed to the desktop and, if so, starts the opener with it.
 * ClassifyDesktopTarget sorts the text into web page, folder, document or refused, looking at the
 * file system for paths. OpenOnDesktop runs that check before it spawns anything and puts the
 * reason for a refusal into its message. No state is kept between calls.
 */
#include "ui/services/desktopopen.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "ui/services/spawn.h"

namespace vexil::ui {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (size_t i = 0; i < start.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != start[i]) return false;
    }
    return true;
}

// The size check comes first because the subtraction below would wrap round for a short text.
// `end` must be in lower case.
bool EndsWithNoCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    return StartsWithNoCase(text.substr(text.size() - end.size()), end);
}

// Types that desktops start as programs or installers rather than show.
constexpr std::string_view kLaunchedTypes[] = {".desktop", ".exe", ".msi", ".bat", ".cmd",
                                               ".com", ".jar", ".appimage", ".run", ".sh",
                                               ".bin", ".flatpakref", ".deb", ".rpm"};

// A URL scheme: letters, digits, "+-." after a letter, then ':'. A Unix path never has one before
// its first '/'.
bool HasScheme(std::string_view target) {
    // "mailto:x" has a scheme; "notes/a:b" has none, as the '/' ends the search before the colon.
    if (target.empty() || !std::isalpha(static_cast<unsigned char>(target[0]))) return false;
    for (char c : target) {
        if (c == ':') return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

bool StartsAsProgram(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    char head[4] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    // The count read is checked so that short files are not judged by the zeros in `head`. The
    // literal is split because "\x7fE" would be read as one longer hex escape.
    return (n >= 2 && head[0] == '#' && head[1] == '!') ||
           (n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0);
}

}  // namespace

DesktopTarget ClassifyDesktopTarget(std::string_view target, std::string& error) {
    // Runs first, since later messages quote the target. The cast lets UTF-8 bytes from 0x80 up
    // pass.
    for (char c : target) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            error = "the target holds control characters";
            return DesktopTarget::kRefused;
        }
    }
    if (target.empty()) {
        error = "there is nothing to open";
        return DesktopTarget::kRefused;
    }
    if (HasScheme(target)) {
        if ((StartsWithNoCase(target, "http://") || StartsWithNoCase(target, "https://")) &&
            target.find_first_of(" \"<>\\^`{|}") == std::string_view::npos &&
            target.size() > target.find("//") + 2)
            return DesktopTarget::kWebPage;
        error = "only http and https addresses are opened, not \"" + std::string(target) + "\"";
        return DesktopTarget::kRefused;
    }
    const std::string path(target);
    if (path[0] != '/') {
        error = "\"" + path + "\" is not an absolute path";
        return DesktopTarget::kRefused;
    }
    // PATH_MAX counts the terminating NUL, hence the limit one lower in the message.
    if (path.size() >= PATH_MAX) {
        error = "the path is longer than " + std::to_string(PATH_MAX - 1) + " bytes";
        return DesktopTarget::kRefused;
    }
    // Judge what the path finally names: a link to a program is a program.
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) {
        error = path + ": " + std::strerror(errno);
        return DesktopTarget::kRefused;
    }
    struct stat st{};
    if (::stat(resolved, &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return DesktopTarget::kRefused;
    }
    // Folders leave before the execute test, because their execute bits mean permission to enter.
    if (S_ISDIR(st.st_mode)) return DesktopTarget::kFolder;
    if (!S_ISREG(st.st_mode)) {
        error = path + " is not a regular file or a folder";
        return DesktopTarget::kRefused;
    }
    // One execute bit for anyone is enough; the contents are read only when none is set.
    bool launched = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 || StartsAsProgram(resolved);
    // Both the given and the resolved name count, so a link "a.sh" to "a.txt" is refused, and so
    // is the reverse.
    for (std::string_view type : kLaunchedTypes)
        launched = launched || EndsWithNoCase(path, type) || EndsWithNoCase(resolved, type);
    if (launched) {
        error = path + " is a program or a launcher and is not opened";
        return DesktopTarget::kRefused;
    }
    return DesktopTarget::kDocument;
}

bool OpenOnDesktop(std::string_view target, std::string& error, ChildProcess* opener) {
    std::string reason;
    if (ClassifyDesktopTarget(target, reason) == DesktopTarget::kRefused) {
        error = "Cannot open: " + reason + ".";
        return false;
    }
    SpawnRequest request;
    const char* stub = std::getenv("VEXIL_XDG_OPEN");
    // An empty variable counts as unset.
    request.program = stub && *stub ? stub : "/usr/bin/xdg-open";
    // The target goes as given, not resolved, in an argument of its own. Accepted ones start with
    // '/' or a letter, so the opener cannot take one for an option.
    request.arguments.emplace_back(target);
    if (!Spawn(request, opener, reason)) {
        // The package hint appears only when the default opener was tried.
        error = "Cannot open " + std::string(target) + ": " + reason +
                (stub && *stub ? "." : " (xdg-open comes with the package xdg-utils).");
        return false;
    }
    return true;
}

}  // namespace vexil::ui
