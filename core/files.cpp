/*
 * Handles paths as text, searches and creates folders, finds the program's own folders, and reads
 * and writes whole files. A path given by a caller may use either separator and passes through
 * ToOsPath, which makes it UTF-8 with "/", before it reaches the system. Path and search functions
 * report failure by false or an empty result, whereas reading, writing and spooling throw a
 * CmvException with the path as its message when the system fails them. The module folder is the
 * only state kept between calls, and a lock guards it.
 */
#include "core/files.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/memory.h"
#include "core/strings.h"

#ifndef VX_VERSION_TEXT
#define VX_VERSION_TEXT "0.0.0.0"
#endif

namespace marvane {

namespace {

bool IsSep(char16_t c) {
    return c == u'\\' || c == u'/';
}

[[noreturn]] void ThrowFileError(int code, std::u16string_view path) {
    throw CmvException(code, std::u16string(path));
}

// Closes a file descriptor on every path out of a scope.
class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    // Closes now; false when the system reports a failure (a lost delayed write).
    bool Close() {
        // fd_ is emptied before the close, so the destructor cannot close the same number again
        // after another thread has been given it. A second call returns true.
        int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Writes all the bytes; false when the system reports a failure.
bool WriteAll(int fd, const char* bytes, size_t length) {
    // write may take only part of the bytes, so the loop goes on from where it stopped. A signal
    // leads to another try; a result of 0 counts as failure, which rules out an endless loop.
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool StatOs(std::u16string_view path, struct stat& st) {
    std::string os;
    return ToOsPath(path, os) && ::stat(os.c_str(), &st) == 0;
}

}  // namespace

bool ToOsPath(std::u16string_view path, std::string& out) {
    // A NUL inside the path would end it early for the system, and another file would be
    // addressed. On false, out keeps its old value.
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return false;
    std::u16string p(path);
    std::replace(p.begin(), p.end(), u'\\', u'/');
    out = Utf16ToUtf8(p);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Path parts

PathParts SplitPath(std::u16string_view path) {
    PathParts parts;
    std::u16string_view rest = path;
    // Only a colon at index 1 or 2 ends a drive: C:\x\y.txt gives drive "C", folder "\x", name "y"
    // and extension "txt". A colon further on stays in the folder or name.
    const size_t limit = std::min<size_t>(3, path.size());
    for (size_t i = 0; i < limit; ++i) {
        if (IsSep(path[i])) break;
        if (path[i] == u':') {
            if (i > 0) {
                parts.drive = path.substr(0, i);
                rest = path.substr(i + 1);
            }
            break;
        }
    }
    std::u16string_view file = rest;
    const size_t sep = rest.find_last_of(u"\\/");
    if (sep != std::u16string_view::npos) {
        parts.folder = rest.substr(0, sep);
        file = rest.substr(sep + 1);
    }
    // The last dot decides: "a.tar.gz" has the extension "gz", and ".profile" has an empty name
    // and the extension "profile".
    const size_t dot = file.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        parts.name = file;
    } else {
        parts.name = file.substr(0, dot);
        parts.extension = file.substr(dot + 1);
    }
    return parts;
}

std::u16string GetPathFolder(std::u16string_view path) {
    std::u16string result;
    if (path.empty()) return result;
    const PathParts parts = SplitPath(path);
    // C:\x\y.txt gives "C:\x", and C:x\y.txt gives "C:/x", as a separator is put in where the
    // folder does not start with one. One separator at the end is removed again below.
    if (!parts.drive.empty()) {
        result.assign(parts.drive);
        result += u':';
    }
    if (!parts.folder.empty()) {
        if (!result.empty() && !IsSep(parts.folder.front())) result += u'/';
        result += parts.folder;
        if (!IsSep(result.back())) result += u'/';
    }
    if (!result.empty() && IsSep(result.back())) result.pop_back();
    // A file in the root folder of a path without drive: the root itself.
    if (result.empty() && parts.drive.empty() && IsSep(path.front())) result = u"/";
    return result;
}

std::u16string GetPathFileName(std::u16string_view path) {
    const PathParts parts = SplitPath(path);
    std::u16string result(parts.name);
    if (!parts.extension.empty()) {
        result += u'.';
        result += parts.extension;
    }
    return result;
}

std::u16string GetPathExtension(std::u16string_view path) {
    return std::u16string(SplitPath(path).extension);
}

bool HasFileExtension(std::u16string_view path) {
    return !SplitPath(path).extension.empty();
}

bool SplitPathToFolderAndName(std::u16string_view path, std::u16string& folder,
                              std::u16string& name, std::u16string& extension, bool& isPattern) {
    if (path.empty()) return false;
    const PathParts parts = SplitPath(path);
    folder = GetPathFolder(path);
    name.assign(parts.name);
    extension.assign(parts.extension);
    // Only a leading * makes a pattern: "*.txt" is one, "a*.txt" is not.
    isPattern = !name.empty() && name.front() == u'*';
    return true;
}

bool SplitPathToFolderAndFileName(std::u16string_view path, std::u16string& folder,
                                  std::u16string& fileName, bool& isPattern) {
    std::u16string extension;
    if (!SplitPathToFolderAndName(path, folder, fileName, extension, isPattern)) return false;
    if (!extension.empty()) {
        fileName += u'.';
        fileName += extension;
    }
    return true;
}

std::string JoinPathA(std::string_view folder, std::string_view name) {
    std::string result(folder);
    if (!result.empty() && result.back() != '\\' && result.back() != '/') result += '/';
    result += name;
    return result;
}

std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string result(folder);
    if (!result.empty() && !IsSep(result.back())) result += u'/';
    result += name;
    return result;
}

std::u16string RemoveInvalidNameChars(std::u16string_view text) {
    static constexpr std::u16string_view kInvalid = u"\"*,/:<>?[\\]|";
    std::u16string result;
    result.reserve(text.size());
    for (char16_t c : text)
        if (kInvalid.find(c) == std::u16string_view::npos) result += c;
    return result;
}

// A test of the text alone; the path need not exist. One colon may appear, and only before the
// first separator: "C:\a" passes, "a\b:c" does not.
bool IsValidFilePath(std::u16string_view path) {
    static constexpr std::u16string_view kInvalid = u"\"*,<>?[]|";
    if (path.empty()) return false;
    bool sawSeparator = false;
    bool sawColon = false;
    for (char16_t c : path) {
        if (c == 0 || kInvalid.find(c) != std::u16string_view::npos) return false;
        if (IsSep(c)) {
            sawSeparator = true;
        } else if (c == u':') {
            if (sawColon || sawSeparator) return false;
            sawColon = true;
        }
    }
    return true;
}

bool IsValidFileNameChar(char16_t c) {
    static constexpr std::u16string_view kInvalid = u"\"*,/:;<>?[\\]|";
    return kInvalid.find(c) == std::u16string_view::npos;
}

bool PathExists(std::u16string_view path) {
    struct stat st;
    // A folder counts as well. stat follows links, so a link without a target reads as missing.
    return StatOs(path, st);
}

// ---------------------------------------------------------------------------------------------
// Folders

bool CreateDirectoryIfMissing(std::u16string_view path) {
    std::string os;
    if (!ToOsPath(path, os)) return false;
    struct stat st;
    // Something of another kind at this path, such as a regular file, counts as present too.
    // EEXIST covers the case that another process makes the folder between the two calls.
    if (::stat(os.c_str(), &st) == 0) return true;
    return ::mkdir(os.c_str(), 0777) == 0 || errno == EEXIST;
}

bool CreateDirectoryTree(std::u16string_view path) {
    if (PathExists(path)) return true;
    // Makes each parent in turn: a/b/c tries a, then a/b, and the full path last. The start at 1
    // leaves out the root of "/a". Folders made before a failure remain.
    for (size_t i = 1; i < path.size(); ++i) {
        // the root of a drive is never created
        if (IsSep(path[i]) && path[i - 1] != u':' && !CreateDirectoryIfMissing(path.substr(0, i)))
            return false;
    }
    return CreateDirectoryIfMissing(path);
}

bool MatchWildcard(std::u16string_view pattern, std::u16string_view name) {
    if (pattern == u"*.*" || pattern == u"*") return true;
    size_t p = 0, n = 0;
    size_t starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            // Notes the star and first lets it match nothing. On a later mismatch the branch below
            // returns here and lets it take one more character: for "*.txt" and "a.b.txt" the star
            // grows until it holds "a.b". Only the last star needs this, since what stands before
            // it is already matched as early as possible.
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

namespace {


// The absolute form of a folder (relative to the working folder), with "." and ".." resolved
// as text and no trailing separator (except for the root).
std::string AbsoluteFolder(const std::string& folder) {
    std::string joined;
    if (!folder.empty() && folder[0] == '/') {
        joined = folder;
    } else {
        char* cwd = ::getcwd(nullptr, 0);
        if (cwd) {
            joined = cwd;
            std::free(cwd);
        }
        joined += '/';
        joined += folder;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= joined.size()) {
        size_t j = joined.find('/', i);
        if (j == std::string::npos) j = joined.size();
        std::string part = joined.substr(i, j - i);
        // /a/./b/../c becomes /a/c. A ".." at the root has nothing to remove. Links are not looked
        // up, so ".." after a linked folder leads to its parent in the text.
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::string result;
    for (const std::string& part : parts) result += '/' + part;
    return result.empty() ? std::string("/") : result;
}

// State of one search. visited spans all levels of the recursion, and out points to the caller's
// list.
struct FolderWalk {
    std::u16string pattern;
    bool recurse;
    bool fullPaths;
    std::vector<std::u16string>* out;
    bool followLinks;
    std::set<std::pair<dev_t, ino_t>> visited;

    void Walk(const std::string& folder) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return;  // a folder that cannot be searched contributes nothing
        struct stat self;
        if (::fstat(::dirfd(dir), &self) != 0 ||
            !visited.emplace(self.st_dev, self.st_ino).second) {
            ::closedir(dir);
            return;  // each folder once, so linked folders cannot loop
        }
        // The names are read in full and the folder is closed before any subfolder is entered, so
        // a deep tree holds one descriptor at a time. Sorting makes the order independent of the
        // file system.
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
        ::closedir(dir);
        std::sort(names.begin(), names.end());

        const std::string prefix = folder == "/" ? folder : folder + '/';
        for (const std::string& name : names) {
            if (name == "." || name == "..") continue;
            const std::u16string wide = Utf8ToUtf16(name);
            // The pattern applies to folder names as well: with "*.txt" and recurse, a subfolder
            // named "old" is not entered.
            if (!MatchWildcard(pattern, wide)) continue;
            const std::string full = prefix + name;
            struct stat st;
            // Without followLinks a link to a folder is no folder here, so it goes to the list as
            // an entry. The same holds for an entry that cannot be examined.
            const bool isFolder =
                (followLinks ? ::stat(full.c_str(), &st) : ::lstat(full.c_str(), &st)) == 0 &&
                S_ISDIR(st.st_mode);
            if (isFolder) {
                if (recurse) Walk(full);
            } else {
                // Without fullPaths the bare name is stored, even for a file from a subfolder.
                out->push_back(fullPaths ? Utf8ToUtf16(full) : wide);
            }
        }
    }
};

}  // namespace

void CollectFilesRecursive(std::u16string_view folder, std::u16string_view pattern, bool recurse,
                           bool fullPaths, std::vector<std::u16string>& out,
                           bool followFolderLinks) {
    // Results are added to out; what it held before stays.
    std::string os;
    if (folder.empty()) {
        os = ".";  // a bare pattern searches the working folder
    } else if (!ToOsPath(folder, os)) {
        return;
    }
    FolderWalk walk{std::u16string(pattern.empty() ? u"*" : pattern),
                    recurse,
                    fullPaths,
                    &out,
                    followFolderLinks,
                    {}};
    walk.Walk(AbsoluteFolder(os));
}

bool ListFolderFiles(std::u16string_view path, bool recurse, bool fullPaths,
                     std::vector<std::u16string>& out) {
    std::u16string folder, name, extension;
    bool isPattern = false;
    if (!SplitPathToFolderAndName(path, folder, name, extension, isPattern)) return false;
    std::u16string pattern;
    if (isPattern) {
        pattern = name;
        if (!extension.empty()) pattern += u'.' + extension;
    } else if (!name.empty() && extension.empty()) {
        folder = JoinPath(folder, name);  // the last part names a folder
    } else if (!name.empty() || !extension.empty()) {
        return false;  // one file, not a folder or a pattern
    }
    CollectFilesRecursive(folder, pattern, recurse, fullPaths, out);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Module, application-data and font folders

namespace {

std::mutex g_moduleFolderLock;
std::u16string g_moduleFolder;

std::string HomeFolder() {
    // HOME is used only as an absolute path; otherwise the password database is asked for the real
    // user. An empty result means that neither gave an absolute folder.
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[4096];
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::u16string XdgFolder(const char* variable, const char* homeRelative) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return Utf8ToUtf16(value);
    std::string home = HomeFolder();
    if (home.empty()) return std::u16string();
    return Utf8ToUtf16(JoinPathA(home, homeRelative));
}

std::u16string WithTrailingSeparator(std::u16string folder) {
    // An empty folder stays empty, as a lone separator would name the root.
    if (!folder.empty() && !IsSep(folder.back())) folder += u'/';
    return folder;
}

}  // namespace

std::u16string GetModuleFilePath() {
    Dl_info info{};
    link_map* map = nullptr;
    // Asks the loader which module holds this function, so code built into a shared library gets
    // the library's path, not the program's. realpath then makes it absolute and resolves links.
    if (!::dladdr1(reinterpret_cast<void*>(&GetModuleFilePath), &info,
                   reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP))
        return std::u16string();
    // The main program's link map has no name (dladdr then reports argv[0]).
    std::string file = (map && map->l_name && map->l_name[0]) ? map->l_name : "/proc/self/exe";
    char* resolved = ::realpath(file.c_str(), nullptr);
    if (!resolved) return std::u16string();
    std::u16string result = Utf8ToUtf16(resolved);
    std::free(resolved);
    return result;
}

std::u16string GetModuleFolder() {
    std::lock_guard<std::mutex> lock(g_moduleFolderLock);
    // Found on the first call and kept. A failure throws and leaves the text empty, so the next
    // call tries again.
    if (g_moduleFolder.empty()) {
        std::u16string folder = GetPathFolder(GetModuleFilePath());
        if (folder.empty())
            throw CmvException(kErrMessage, u"Failed to get the app module file location.");
        g_moduleFolder = WithTrailingSeparator(std::move(folder));
    }
    return g_moduleFolder;
}

std::u16string GetLocalAppDataFolder() {
    std::u16string folder = XdgFolder("XDG_DATA_HOME", ".local/share");
    if (folder.empty() || !CreateDirectoryTree(folder)) return std::u16string();
    return WithTrailingSeparator(std::move(folder));
}

std::u16string GetAppDataFolder() {
    std::u16string folder = XdgFolder("XDG_CONFIG_HOME", ".config");
    if (!folder.empty() && CreateDirectoryTree(folder))
        return WithTrailingSeparator(std::move(folder));
    // Falls back to the data folder and then to the module folder, the last of which may throw.
    folder = GetLocalAppDataFolder();
    return folder.empty() ? GetModuleFolder() : folder;
}

std::u16string GetSystemFontsFolder() {
    return u"/usr/share/fonts/";
}

// Only names the folder, whereas GetLocalAppDataFolder and GetAppDataFolder create theirs.
std::u16string GetUserFontsFolder() {
    std::u16string folder = XdgFolder("XDG_DATA_HOME", ".local/share");
    return folder.empty() ? folder : WithTrailingSeparator(JoinPath(folder, u"fonts"));
}

std::u16string GetModuleFileVersion(bool /*productVersion*/) {
    return AsciiToUtf16(VX_VERSION_TEXT);
}

std::u16string GetComponentFileVersionText() {
    return GetModuleFileVersion(false);
}

// ---------------------------------------------------------------------------------------------
// Whole files

void ReadFileToMemory(std::u16string_view path, CmvMemory& out) {
    out.Free();
    if (path.empty()) ThrowFileError(kErrNoFileName, path);
    std::string os;
    if (!ToOsPath(path, os)) ThrowFileError(kErrOpenRead, path);
    // Opened without blocking: a FIFO or a device named as a file would otherwise wait for a
    // writer for ever. Only a regular file is read.
    const int fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) ThrowFileError(kErrOpenRead, path);
    FdGuard guard(fd);
    struct stat st;
    // Asked of the open descriptor, so the file tested is the one read, even if the path is
    // changed meanwhile.
    if (::fstat(fd, &st) != 0) ThrowFileError(kErrRead, path);
    if (!S_ISREG(st.st_mode)) ThrowFileError(kErrOpenRead, path);
    // A block holds at most 2^31 - 1 bytes.
    if (st.st_size > INT32_MAX) ThrowFileError(kErrRead, path);
    const int32_t length = static_cast<int32_t>(st.st_size);
    // Contents are not looked for when the reported size is 0, as it is for many files under
    // /proc.
    if (length <= 0) return;
    try {
        out.SetSize(length);
    } catch (const std::bad_alloc&) {
        ThrowFileError(kErrFileMemory, path);
    }
    int32_t done = 0;
    // read may return less than asked, so it is repeated. A 0 before length is reached means that
    // the file has shrunk since fstat; the half-filled block is then freed and the read fails.
    // Bytes added meanwhile are left out.
    while (done < length) {
        const ssize_t n = ::read(fd, out.data() + done, static_cast<size_t>(length - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out.Free();
            ThrowFileError(kErrRead, path);
        }
        done += static_cast<int32_t>(n);
    }
}

int64_t GetFileLength(std::u16string_view path) {
    struct stat st;
    // -1 stands for a missing path, a folder or a file that cannot be opened for reading. The size
    // returned comes from the second look, at the open descriptor.
    if (!StatOs(path, st) || S_ISDIR(st.st_mode)) return -1;
    std::string os;
    ToOsPath(path, os);
    const int fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    FdGuard guard(fd);
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

namespace {

void WriteWholeFile(std::u16string_view path, const void* data, size_t length, bool append) {
    if (path.empty()) ThrowFileError(kErrNoFileName, path);
    if (!data && length > 0) ThrowFileError(kErrWrite, path);
    const std::u16string folder = GetPathFolder(path);
    if (!folder.empty() && !CreateDirectoryTree(folder)) ThrowFileError(kErrOpenWrite, path);
    std::string os;
    if (!ToOsPath(path, os)) ThrowFileError(kErrOpenWrite, path);
    // Without append the old contents are gone as soon as the file opens, so a failed write can
    // leave a partial file; ReplaceFileContents avoids that. A missing file is created in both
    // cases.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(os.c_str(), flags, 0666);
    if (fd < 0) ThrowFileError(kErrOpenWrite, path);
    FdGuard guard(fd);
    if (!WriteAll(fd, static_cast<const char*>(data), length)) ThrowFileError(kErrWrite, path);
    // Closed by hand because the destructor would drop a late write error.
    if (!guard.Close()) ThrowFileError(kErrWrite, path);
}

}  // namespace

// Writes a hidden sibling and renames it over the target, so a reader sees the old file or the new
// one but no mixture. Unlike WriteBinaryFile it does not create missing folders.
void ReplaceFileContents(std::u16string_view path, const void* data, size_t length) {
    if (path.empty()) ThrowFileError(kErrNoFileName, path);
    if (!data && length > 0) ThrowFileError(kErrWrite, path);
    std::string os;
    if (!ToOsPath(path, os)) ThrowFileError(kErrOpenWrite, path);
    // A link stays a link: its target gets the new contents.
    if (char* resolved = ::realpath(os.c_str(), nullptr)) {
        os = resolved;
        std::free(resolved);
    }
    struct stat old;
    const bool existed = ::stat(os.c_str(), &old) == 0;
    // A rename would put a plain file in the place of a device or FIFO.
    if (existed && !S_ISREG(old.st_mode)) ThrowFileError(kErrOpenWrite, path);
    const size_t slash = os.rfind('/');
    // /data/a.txt gets /data/.a.txt.XXXXXX, whose X's mkostemp replaces in the string itself. The
    // same folder matters because rename does not work across file systems.
    std::string temporary = (slash == std::string::npos ? std::string() : os.substr(0, slash + 1)) +
                            "." + os.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) ThrowFileError(kErrOpenWrite, path);
    FdGuard guard(fd);
    // The order counts: fsync comes before the rename, so that after a crash the name does not
    // stand for unwritten contents. An existing file passes on its mode bits; a new one keeps the
    // 0600 of mkostemp. A failed step skips the rest, and the old file stays as it was.
    const bool written = WriteAll(fd, static_cast<const char*>(data), length) &&
                         (!existed || ::fchmod(fd, old.st_mode & 07777) == 0) && ::fsync(fd) == 0 &&
                         guard.Close() && ::rename(temporary.c_str(), os.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
        ThrowFileError(kErrWrite, path);
    }
}

// ---- Spool files

namespace {

// Copies `length` bytes of `from` (from its start) to the end of `to`: in the kernel where the
// file systems allow it, else through a buffer.
bool CopyFileBytes(int from, int to, uint64_t length) {
    loff_t offset = 0;
    while (static_cast<uint64_t>(offset) < length) {
        const size_t chunk = static_cast<size_t>(
            std::min<uint64_t>(length - static_cast<uint64_t>(offset), size_t(1) << 30));
        const ssize_t n = ::copy_file_range(from, &offset, to, nullptr, chunk, 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                      errno == EPERM))
            break;  // not between these files: copied below
        // Also reached when n is 0, which means that from holds fewer than length bytes.
        return false;
    }
    // Goes on at the offset where the kernel copy stopped, through a 1 MiB buffer made only if
    // bytes remain.
    std::vector<char> buffer;
    while (static_cast<uint64_t>(offset) < length) {
        if (buffer.empty()) buffer.resize(size_t(1) << 20);
        const size_t chunk = static_cast<size_t>(
            std::min<uint64_t>(length - static_cast<uint64_t>(offset), buffer.size()));
        const ssize_t n = ::pread(from, buffer.data(), chunk, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !WriteAll(to, buffer.data(), static_cast<size_t>(n))) return false;
        offset += n;
    }
    return true;
}

}  // namespace

// Opens the spool in the destination's folder, hence normally on the same file system, where the
// kernel can copy it at the end. The destination itself is not touched before SaveToDestination.
CmvSpoolFile::CmvSpoolFile(std::u16string_view destination) : destination_(destination) {
    if (destination_.empty()) ThrowFileError(kErrNoFileName, destination_);
    std::u16string folder = GetPathFolder(destination_);
    if (!folder.empty() && !CreateDirectoryTree(folder))
        ThrowFileError(kErrOpenWrite, destination_);
    if (folder.empty()) folder = u".";
    std::string os;
    if (!ToOsPath(folder, os)) ThrowFileError(kErrOpenWrite, destination_);
    // O_TMPFILE makes a file without a name, so it disappears on close, even after a crash.
    fd_ = ::open(os.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without unnamed files: a named one, removed at once.
        std::string name = os + "/.vxspool.XXXXXX";
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) ThrowFileError(kErrOpenWrite, destination_);
        ::unlink(name.c_str());
    }
}

CmvSpoolFile::~CmvSpoolFile() {
    // With no name left, this close also frees the disk space.
    if (fd_ >= 0) ::close(fd_);
}

void CmvSpoolFile::Write(const void* data, size_t length) {
    if (!WriteAll(fd_, static_cast<const char*>(data), length))
        ThrowFileError(kErrWrite, destination_);
    // SaveToDestination copies this many bytes, so only complete writes are counted.
    size_ += length;
}

void CmvSpoolFile::SaveToDestination(std::string_view head, std::string_view tail) {
    std::string os;
    if (!ToOsPath(destination_, os)) ThrowFileError(kErrOpenWrite, destination_);
    // Opening empties an existing destination, so its old contents are lost even if the save
    // fails.
    const int fd = ::open(os.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) ThrowFileError(kErrOpenWrite, destination_);
    FdGuard guard(fd);
    // The copy leaves the spool's own position alone, so Write may go on afterwards.
    if (WriteAll(fd, head.data(), head.size()) && CopyFileBytes(fd_, fd, size_) &&
        WriteAll(fd, tail.data(), tail.size()) && guard.Close())
        return;
    guard.Close();
    ::unlink(os.c_str());  // a cut-off document is no document
    ThrowFileError(kErrWrite, destination_);
}

void WriteBinaryFile(std::u16string_view path, const void* data, size_t length) {
    WriteWholeFile(path, data, length, false);
}

void AppendBinaryFile(std::u16string_view path, const void* data, size_t length) {
    WriteWholeFile(path, data, length, true);
}

void ReadTextFile(std::u16string_view path, std::u16string& out, int* encoding) {
    CmvMemory bytes;
    out.clear();
    // Stays 0 for an empty file and when the read throws.
    if (encoding) *encoding = 0;
    ReadFileToMemory(path, bytes);
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size > 0 ? static_cast<size_t>(bytes.size) : 0;
    if (n == 0) return;
    int found;
    if (const int utf32 = Utf32MarkOf(p, n)) {
        // UTF-32 (its mark would otherwise read as UTF-16 with NULs): decoded, and reported as
        // UTF-16, the form the text is written back in.
        found = vxtemUnicode;
        Utf32ToUtf16(p + 4, n - 4, utf32 == 2, out);
    } else if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        found = vxtemUnicode;
        const size_t units = (n - 2) / 2;  // an odd last byte is ignored
        out.resize(units);
        for (size_t i = 0; i < units; ++i)
            out[i] = static_cast<char16_t>(p[2 + 2 * i] | (p[3 + 2 * i] << 8));
    } else if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        found = vxtemUTF8;
        Utf8ToUtf16(reinterpret_cast<const char*>(p + 3), n - 3, out);
    } else if (IsValidUtf8(p, n)) {
        // Plain ASCII is valid UTF-8 too, so it is reported as this encoding and not as vxtemAnsi.
        found = vxtemUTF8Pure;
        Utf8ToUtf16(reinterpret_cast<const char*>(p), n, out);
    } else {
        found = vxtemAnsi;
        try {
            MbsToUtf16(reinterpret_cast<const char*>(p), static_cast<int>(n), out);
        } catch (const CmvException&) {
            ThrowFileError(kErrRead, path);  // not text in the legacy code page either
        }
    }
    if (encoding) *encoding = found;
}

void EncodeTextToMemory(const char16_t* text, int length, int encoding, CmvMemory& out) {
    out.Free();
    if (!text) return;
    // A negative length means that a NUL ends the text. Null or empty text gives an empty block
    // without a mark.
    const size_t n = length < 0 ? StrLength(text) : static_cast<size_t>(length);
    if (n == 0) return;
    switch (encoding) {
        case vxtemUTF8:
        case vxtemUTF8Pure: {
            // Written straight into the block: the text may be large.
            const size_t bytes = Utf8LengthOf(text, n);
            const size_t head = encoding == vxtemUTF8 ? 3 : 0;
            if (bytes > static_cast<size_t>(INT32_MAX) - head) throw std::bad_alloc();
            out.SetSize(static_cast<int32_t>(bytes + head));
            std::memcpy(out.data(), "\xEF\xBB\xBF", head);
            WriteUtf8(text, n, reinterpret_cast<char*>(out.data()) + head);
            break;
        }
        case vxtemUnicode: {
            // 2 + 2 * n must fit in int32_t, so n may be 1073741822 at most.
            if (n > (static_cast<size_t>(INT32_MAX) - 2) / 2) throw std::bad_alloc();
            out.SetSize(static_cast<int32_t>(2 + 2 * n));
            uint8_t* p = out.data();
            p[0] = 0xFF;
            p[1] = 0xFE;
            // Written byte by byte, low byte first, whatever the machine's own order: "A" gives 41
            // 00 after the mark.
            for (size_t i = 0; i < n; ++i) {
                p[2 + 2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
                p[3 + 2 * i] = static_cast<uint8_t>(text[i] >> 8);
            }
            break;
        }
        default: {
            // The text's bytes alone: a terminating 0 byte would end every text file.
            if (n > static_cast<size_t>(INT_MAX)) throw std::bad_alloc();
            const std::string bytes = Utf16ToMbs(text, static_cast<int>(n));
            out.SetSize(static_cast<int32_t>(bytes.size()));
            std::memcpy(out.data(), bytes.data(), bytes.size());
            break;
        }
    }
}

void WriteTextFile(const char16_t* text, int length, int encoding, std::u16string_view path) {
    if (path.empty()) ThrowFileError(kErrNoFileName, path);
    CmvMemory bytes;
    // Encoding comes before the file is opened, so a character that does not fit leaves an
    // existing file as it was. bad_alloc is no CmvException and passes through.
    try {
        EncodeTextToMemory(text, length, encoding, bytes);
    } catch (const CmvException&) {
        ThrowFileError(kErrWrite, path);  // a character the legacy code page cannot hold
    }
    // Empty text still produces a file, with 0 bytes.
    WriteBinaryFile(path, bytes.buffer, bytes.size > 0 ? static_cast<size_t>(bytes.size) : 0);
}

}  // namespace marvane
