/*
 * Builds the path of a per-user folder, from XDG_RUNTIME_DIR when that is absolute and under /tmp
 * otherwise, then creates it and checks its type, owner and mode. A subfolder goes through the
 * same step only after its parent has passed.
 */
#include "core/privatefolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace marvane {

namespace {

// Makes `path` (mode 0700) where missing and checks that it is this user's private folder.
bool PrivateFolderAt(const std::string& path, std::string& error) {
    const uid_t uid = ::getuid();
    // EEXIST is no failure yet: the checks below decide whether the entry already there will do.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // lstat does not follow a link, so a link at this path fails the S_ISDIR test.
    if (::lstat(path.c_str(), &st) != 0) {
        error = "cannot read the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 0077) != 0) {
        error = "the folder " + path +
                " is not a private folder of this user (it must be a folder owned by the user "
                "with mode 0700); another user may be trying to take the program's place";
        return false;
    }
    return true;
}

}  // namespace

bool PreparePrivateRuntimeFolder(std::string_view sub, std::string& folder, std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/')
        folder = std::string(runtime) + "/vexil";
    else
        folder = "/tmp/vexil-" + std::to_string(::getuid());
    if (!PrivateFolderAt(folder, error)) return false;
    if (sub.empty()) return true;
    // A separator or a dot name would lead out of the folder just checked.
    if (sub.find('/') != std::string_view::npos || sub == "." || sub == "..") {
        error = "not a folder name: " + std::string(sub);
        return false;
    }
    folder += "/";
    folder += sub;
    return PrivateFolderAt(folder, error);
}

}  // namespace marvane
