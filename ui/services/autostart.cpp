/*
 * Writes, finds and removes the desktop entry that makes a program start with the user's session.
 * AutostartPath turns a name into a file path, and enabling, disabling and asking go through it,
 * so they agree on the file. Nothing is remembered between calls: the file's presence is the
 * answer. Enabling builds the whole text first, makes the folders, fills a neighbouring file and
 * renames it into place, so a failure on the way leaves the former entry as it was.
 */
#include "ui/services/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vexil::ui {

namespace {

// The name becomes a file name, so '/' is refused, and a leading '.' too, which rules out ".." and
// hidden files: "my-app.1" passes, "a/b" does not. The cast keeps bytes above 0x7F from reaching
// isalnum as negative numbers.
bool ValidName(std::string_view name) {
    if (name.empty() || name.size() > 100 || name[0] == '.') return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

// One argument as the Exec key wants it: quoted when it holds a reserved character, with '"',
// '`', '$' and '\' escaped inside the quotes, '%' doubled (a lone one starts a field code).
std::string QuoteArgument(const std::string& argument) {
    // An empty argument needs the quotes too, or it would vanish between two blanks.
    const bool quote = argument.empty() ||
                       argument.find_first_of(" \t\n\"'\\><~|&;$*?#`()") != std::string::npos;
    std::string out;
    if (quote) out += '"';
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

// A string value of a desktop entry: backslashes and line breaks escaped.
std::string EscapeValue(const std::string& value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// Works from the top down: for "/a/b" it makes "/a", then "/a/b". Starting at 1 skips the leading
// '/', and EEXIST lets folders already there pass with their mode unchanged.
bool MakeFolders(const std::string& folder, std::string& error) {
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i != folder.size() && folder[i] != '/') continue;
        const std::string part = folder.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

std::string AutostartPath(std::string_view name) {
    if (!ValidName(name)) return {};
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // A relative or empty XDG_CONFIG_HOME counts as unset; taken as it is, the entry would depend
    // on the current folder.
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.config";
    }
    return base + "/autostart/" + std::string(name) + ".desktop";
}

std::string AutostartExecLine(const std::string& program, const std::vector<std::string>& arguments) {
    std::string line = QuoteArgument(program);
    for (const std::string& a : arguments) line += ' ' + QuoteArgument(a);
    // Quoting comes first because a reader of the file undoes the value escapes before it splits
    // the command: a$b is "a\$b" after quoting and "a\\$b" in the file.
    return EscapeValue(line);
}

bool EnableAutostart(std::string_view name, const AutostartEntry& entry, std::string& error) {
    const std::string path = AutostartPath(name);
    if (path.empty()) {
        // An empty path has two causes, so the name is checked again to report the right one.
        error = ValidName(name) ? "there is no configuration folder (neither XDG_CONFIG_HOME nor HOME)"
                                : "\"" + std::string(name) + "\" is not a name for a start entry";
        return false;
    }
    if (entry.program.empty() || entry.program[0] != '/') {
        error = "the program of a start entry is an absolute path";
        return false;
    }
    for (const std::string* text : {&entry.name, &entry.program}) {
        if (text->find('\0') != std::string::npos) {
            error = "a start entry's texts hold no NUL";
            return false;
        }
    }
    const std::string text = "[Desktop Entry]\nType=Application\nVersion=1.5\nName=" +
                             EscapeValue(entry.name.empty() ? std::string(name) : entry.name) +
                             "\nExec=" + AutostartExecLine(entry.program, entry.arguments) +
                             "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    if (!MakeFolders(path.substr(0, path.rfind('/')), error)) return false;
    // The temporary file lies in the same folder, since rename replaces a file in one step only
    // within a file system.
    const std::string temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    // Sets the final mode whatever the umask is, and also when a leftover temporary file was
    // reused.
    bool ok = ::fchmod(fd, 0644) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the entry's name on
    // an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // Kept because close may overwrite errno; a failed rename sets its own, hence the choice in
    // the message below.
    const int saved = errno;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(ok ? errno : saved);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool DisableAutostart(std::string_view name, std::string& error) {
    const std::string path = AutostartPath(name);
    if (path.empty()) {
        error = "no start entry for \"" + std::string(name) + "\"";
        return false;
    }
    // An entry that is already gone counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = "cannot remove " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool IsAutostartEnabled(std::string_view name) {
    const std::string path = AutostartPath(name);
    struct stat st{};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace vexil::ui
