/*
 * Chooses the name and place of an exported file and opens the result. The name comes from the
 * request or the report's title, is reduced to a plain file name and gets the extension of the
 * export type. ReserveExportFile then claims it by creating an empty file in the export folder,
 * and that path is kept as the running export's. Opening goes through a check that the path is a
 * plain file directly in that folder.
 */
#include "apps/webhost/exportfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "apps/webhost/requesttext.h"
#include "apps/webhost/webhost.h"
#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/strings.h"
#include "core/files.h"
#include "core/json.h"

namespace vexil::webhost {

namespace {

constexpr int kMaxNumberedNames = 9999;

bool IsUnusableNameChar(char16_t c) {
    return c < 0x20 || c == 0x7F || c == u'/' || c == u'\\' || c == u':' || c == u'*' ||
           c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

char16_t LowerUnit(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// An empty result means that the path could not be converted; callers treat it as failure.
std::string OsText(const std::u16string& path) {
    std::string out;
    if (!marvane::ToOsPath(path, out)) out.clear();
    return out;
}

// Creates each missing folder of the path with mode 0700.
bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    // Starts at 1 to skip a leading slash: "/a/b" makes "/a", then "/a/b".
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also the answer when a plain file has the name, so the end of the path must prove
    // to be a folder.
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

}  // namespace

std::u16string PlainExportName(const std::u16string& text) {
    std::u16string name = text;
    // A URL's query and fragment, then everything up to the last separator.
    if (name.find(u"://") != std::u16string::npos) {
        const size_t cut = name.find_first_of(u"?#");
        if (cut != std::u16string::npos) name.resize(cut);
    }
    const size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string::npos) name.erase(0, slash + 1);
    std::u16string plain;
    for (char16_t c : name)
        if (!IsUnusableNameChar(c)) plain.push_back(c);
    // Dropping leading dots turns ".." into an empty name and keeps the file from being hidden.
    // Callers must expect an empty result.
    size_t lead = 0;
    while (lead < plain.size() && (plain[lead] == u'.' || plain[lead] == u' ')) ++lead;
    plain.erase(0, lead);
    while (!plain.empty() && (plain.back() == u' ' || plain.back() == u'.')) plain.pop_back();
    marvane::ReplaceUnpairedSurrogates(plain);
    if (plain.size() > 200) plain.resize(200);
    return plain;
}

std::u16string WithExportExtension(const std::u16string& name, const std::u16string& extension) {
    const std::u16string suffix = u"." + extension;
    // The name must be longer than the suffix, so a bare ".pdf" does not count as having one. Case
    // is ignored for ASCII letters: "Sales.PDF" stays as it is, while "Sales.xls" with xlsx
    // becomes "Sales.xls.xlsx".
    if (name.size() > suffix.size()) {
        bool same = true;
        for (size_t i = 0; i < suffix.size() && same; ++i)
            same = LowerUnit(name[name.size() - suffix.size() + i]) == LowerUnit(suffix[i]);
        if (same) return name;
    }
    return name + suffix;
}

std::u16string ReserveExportFile(const std::u16string& folder, const std::u16string& name) {
    const std::string osFolder = OsText(folder);
    if (!MakeFolders(osFolder)) return std::u16string();
    const size_t dot = name.rfind(u'.');
    const std::u16string stem = dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::u16string extension =
        dot == std::u16string::npos || dot == 0 ? std::u16string() : name.substr(dot);
    // Tries "Sales.pdf", then "Sales (2).pdf" and so on.
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const std::u16string candidate =
            n == 1 ? name : stem + u" (" + marvane::AsciiToUtf16(std::to_string(n).c_str()) + u")" + extension;
        const std::u16string path = marvane::JoinPath(folder, candidate);
        const std::string osPath = OsText(path);
        if (osPath.empty()) return std::u16string();
        // O_EXCL makes the check and the creation one step, so two exports cannot get the same
        // name. The empty file stays as the reservation.
        const int fd = ::open(osPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another number; other errors end the search.
        if (errno != EEXIST) return std::u16string();
    }
    return std::u16string();
}

// Takes back a reservation that was never written to. A file with content, a link or a folder
// stays.
void RemoveEmptyFile(const std::u16string& path) {
    const std::string osPath = OsText(path);
    struct stat st{};
    if (!osPath.empty() && ::lstat(osPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == 0)
        ::unlink(osPath.c_str());
}

bool IsPlainFileInFolder(const std::u16string& path, const std::u16string& folder) {
    const std::string osPath = OsText(path);
    struct stat st{};
    if (osPath.empty() || ::lstat(osPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return false;
    // Resolving both paths removes links and ".." before the comparison. The parent must match
    // exactly, so a file in a subfolder is refused.
    const std::string realFolder = RealPath(OsText(folder));
    const std::string realFile = RealPath(osPath);
    if (realFolder.empty() || realFile.empty()) return false;
    const size_t slash = realFile.rfind('/');
    return slash != std::string::npos && realFile.substr(0, slash) == realFolder;
}

std::u16string ExportExtension(int32_t exportType, bool toXlsx, int32_t imageType) {
    switch (exportType) {
        case 1: return toXlsx ? u"xlsx" : u"xls";
        case 2: return u"txt";
        case 3: return u"htm";
        case 4: return u"rtf";
        case 5: return u"pdf";
        case 6: return u"csv";
        // Other types count as images, and only here does imageType matter; values other than 1 to
        // 3 give tif.
        default:
            return imageType == 1 ? u"bmp" : imageType == 2 ? u"png" : imageType == 3 ? u"jpg"
                                                                                      : u"tif";
    }
}

// ---- The host's part -------------------------------------------------------------------------

std::u16string WebHost::BuildExportFileName(const std::u16string& extension) {
    // Each source is cleaned before the test, so a file name of only dots falls through to the
    // title, and an unusable title to the fixed name.
    std::u16string name = PlainExportName(ReadTextOption(CurrentRequest(), u"filename"));
    if (name.empty()) name = PlainExportName(report_.GetTitle());
    if (name.empty()) name = u"vexil";
    return WithExportExtension(name, extension);
}

std::u16string WebHost::MakeExportFileName(IWebExportOption& option) {
    bool toXlsx = false;
    // Unless the option sets other values, a type 1 export gets xls and an image png.
    int32_t imageType = 2;
    option.GetBool(u"ToXlsxFormat", toXlsx);
    option.GetInt(u"ImageType", imageType);
    const std::u16string name =
        BuildExportFileName(ExportExtension(option.GetExportType(), toXlsx, imageType));
    const std::u16string path = ReserveExportFile(settings_.exportFolder, name);
    if (path.empty())
        throw marvane::CvxException(u"The export cannot be written: the export folder '" +
                                    settings_.exportFolder + u"' cannot take the file '" + name +
                                    u"'.");
    // Set only after the reservation succeeded, so a refused export leaves the earlier value in
    // place.
    runningExportPath_ = path;
    return path;
}

void WebHost::OpenExportedFile(const std::u16string& path) {
    if (!IsPlainFileInFolder(path, settings_.exportFolder)) return;
    frame_.OpenDocument(path);
}

}  // namespace vexil::webhost
