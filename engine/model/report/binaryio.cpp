/*
 * Moves whole byte blocks between memory and a file or web address, and decides which locations a
 * caller may reach. The plain load and save share one resolver that sorts a location into local or
 * web. A location from an untrusted template is only rewritten into an absolute web address here,
 * without any reading. A location from report data is checked against a copy of the process
 * policy, tightened by the caller's guard, and then either fetched or resolved to a canonical path
 * and read up to a size cap. Refusals are thrown, except in the template check, which returns
 * false.
 */
#include "engine/model/report/binaryio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/files.h"
#include "core/memory.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/model/report/modeltexts.h"
#include "engine/model/report/templatefile.h"

namespace vexil {

using marvane::CvxException;

namespace {

// Language text: not a valid file name or URL.
constexpr int kTextNotALocation = 26509;
constexpr int kMaxShownLocation = 512;

// The path of a location and whether it is local; throws 26510 for a null or empty location and
// 26509 for one that names no file or web address.
std::u16string ResolveOrThrow(const char16_t* location, bool& local) {
    if (!location || !*location) throw CvxException(kTextNoFileName);
    std::u16string name;
    if (!ResolveFileOrUrl(location, name, local))
        throw CvxException(kTextNotALocation, marvane::RedactSecrets(location).c_str(),
                           kMaxShownLocation);
    return name;
}

}  // namespace

void LoadBinDataFromFileOrURL(const char16_t* location, marvane::CmvMemory& out) {
    // Freed before the location is resolved, so a throw from ResolveOrThrow leaves no bytes of an
    // earlier load behind.
    out.Free();
    bool local = true;
    const std::u16string name = ResolveOrThrow(location, local);
    if (local)
        marvane::ReadFileToMemory(name, out);
    else
        FetchTemplateUrl(name, out);
}

void SaveBinDataToFile(const char16_t* location, const void* bytes, int32_t count) {
    bool local = true;
    const std::u16string name = ResolveOrThrow(location, local);
    // Checked after the location, so a call with both wrong reports the location. Refusing a
    // negative count also keeps the casts below from turning it into a huge size.
    if (!bytes || count <= 0) throw CvxException("at SaveBinDataToFile, data null.");
    if (local)
        marvane::WriteBinaryFile(name, bytes, static_cast<size_t>(count));
    else
        PostTemplateUrl(name, bytes, static_cast<size_t>(count));
}

// ---- Locations named by a template from an untrusted source -----------------------------------

namespace {

bool IsSchemeChar(char16_t c, bool first) {
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    return letter || (!first && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
}

// The length of the scheme before its ':' (0: the text has none, it is a relative reference).
size_t SchemeLength(std::u16string_view text) {
    // The scan ends at the first character a scheme cannot hold: in "img/a:b.png" the slash gives
    // 0, so the later colon is not taken for a scheme's end. "https:" gives 5, and a drive path
    // such as "C:\x" gives 1, so it counts as a scheme and fails the web test later.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u':') return i;
        if (!IsSchemeChar(text[i], i == 0)) return 0;
    }
    return 0;
}

bool IsWebScheme(std::u16string_view scheme) {
    return marvane::EqualAsciiNoCase(scheme, u"http") ||
           marvane::EqualAsciiNoCase(scheme, u"https");
}

// RFC 3986 5.2.4: "." and ".." segments of a path taken out.
std::u16string RemoveDotSegments(std::u16string_view path) {
    // Segments move from the front of the path to the output, and ".." cuts the last one off
    // again. For "/a/b/../c.png" the output grows to "/a/b", is cut back to "/a" and ends as
    // "/a/c.png".
    std::u16string out;
    while (!path.empty()) {
        if (path.starts_with(u"../")) {
            path.remove_prefix(3);
        } else if (path.starts_with(u"./")) {
            path.remove_prefix(2);
        } else if (path.starts_with(u"/./")) {
            path.remove_prefix(2);
        } else if (path == u"/.") {
            path = u"/";
        } else if (path.starts_with(u"/../") || path == u"/..") {
            // A size of 3 means the path is exactly "/..", which leaves "/" so that the result
            // still ends in a slash.
            path = path.size() == 3 ? std::u16string_view(u"/") : path.substr(3);
            // With nothing left in the output the erase does nothing, so surplus ".." segments
            // stop at the root.
            const size_t cut = out.rfind(u'/');
            out.erase(cut == std::u16string::npos ? 0 : cut);
        } else if (path == u"." || path == u"..") {
            path = {};
        } else {
            // Searching from index 1 keeps the leading slash with its segment and takes at least
            // one character each round, so the loop ends.
            const size_t next = path.find(u'/', 1);
            const size_t n = next == std::u16string_view::npos ? path.size() : next;
            out.append(path.substr(0, n));
            path.remove_prefix(n);
        }
    }
    return out;
}

}  // namespace

bool ResolveUntrustedLocation(std::u16string_view location, std::u16string_view templateLocation,
                              std::u16string& url) {
    // Cleared first, so each refusal below leaves it empty.
    url.clear();
    // Surrounding blanks are not part of a location.
    while (!location.empty() && (location.front() == u' ' || location.front() == u'\t'))
        location.remove_prefix(1);
    while (!location.empty() && (location.back() == u' ' || location.back() == u'\t'))
        location.remove_suffix(1);
    if (location.empty()) return false;
    if (const size_t scheme = SchemeLength(location)) {
        // An absolute address: only the web's.
        if (!IsWebScheme(location.substr(0, scheme))) return false;
        url.assign(location);
        return true;
    }
    // A relative reference needs the template's own web address.
    const size_t baseScheme = SchemeLength(templateLocation);
    // The template's address needs "://" after its scheme, as the authority is taken to start
    // three characters after the scheme's length.
    if (!baseScheme || !IsWebScheme(templateLocation.substr(0, baseScheme)) ||
        templateLocation.substr(baseScheme, 3) != u"://")
        return false;
    std::u16string ref(location);
    // Done before the tests on leading slashes, so "\\host\x" is handled like "//host/x".
    std::replace(ref.begin(), ref.end(), u'\\', u'/');
    const size_t authorityStart = baseScheme + 3;
    // For an https template on host h with path "/r/t.x?q=1", the authority starts at 8 and the
    // path at 9; the origin ends with "h" and the base path becomes "/r/t.x" once its query is
    // cut. Without a path, the origin is the whole address.
    const size_t pathStart = templateLocation.find_first_of(u"/?#", authorityStart);
    const std::u16string_view origin = templateLocation.substr(0, pathStart);
    std::u16string_view basePath = pathStart == std::u16string_view::npos
                                       ? std::u16string_view()
                                       : templateLocation.substr(pathStart);
    basePath = basePath.substr(0, basePath.find_first_of(u"?#"));
    // A reference with its own host takes just the scheme and colon from the template, so it may
    // lead to another host.
    if (ref.starts_with(u"//")) {
        url = std::u16string(templateLocation.substr(0, baseScheme + 1)) + ref;
        return true;
    }
    // The path of the reference, and its query (and fragment) kept as they are.
    const size_t queryAt = ref.find_first_of(u"?#");
    const std::u16string refPath = ref.substr(0, queryAt);
    const std::u16string refRest = queryAt == std::u16string::npos ? u"" : ref.substr(queryAt);
    std::u16string path;
    // A reference that is only a query or fragment means the template's own path: "?p=2" on
    // "/r/t.x" gives "/r/t.x?p=2".
    if (refPath.empty()) {
        path = basePath.empty() ? u"/" : std::u16string(basePath);
    } else if (refPath.front() == u'/') {
        path = RemoveDotSegments(refPath);
    } else {
        // The template's file name is dropped and the reference put in its place: "../img/a.png"
        // on "/r/s/t.x" merges to "/r/s/../img/a.png" and becomes "/r/img/a.png".
        const size_t slash = basePath.rfind(u'/');
        const std::u16string merged =
            (slash == std::u16string_view::npos ? std::u16string(u"/")
                                                : std::u16string(basePath.substr(0, slash + 1))) +
            refPath;
        path = RemoveDotSegments(merged);
    }
    // The origin ends with the host or port, so a path without its leading slash would run into
    // it.
    if (path.empty() || path.front() != u'/') path.insert(path.begin(), u'/');
    url = std::u16string(origin) + path + refRest;
    return true;
}

// ---- Locations named by report data ----------------------------------------------------------

namespace {

// Guards the object behind PolicyStore, which takes no lock itself; hold it for as long as the
// returned reference is used.
std::mutex g_policyLock;

VXDataLocationPolicy& PolicyStore() {
    static VXDataLocationPolicy policy;
    return policy;
}

[[noreturn]] void Refuse(const char* why, const std::u16string& location) {
    throw CvxException(marvane::Utf8ToUtf16(why) + u": " + marvane::RedactSecrets(location));
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() &&
           marvane::EqualAsciiNoCase(text.substr(0, prefix.size()), prefix);
}

// The host of an http or https address: after "//", without user information and port.
std::u16string HostOf(std::u16string_view url) {
    // An address without "//" yields an empty host, which the Restricted check treats as not
    // listed.
    size_t start = url.find(u"//");
    if (start == std::u16string_view::npos) return {};
    start += 2;
    size_t end = url.find_first_of(u"/?#", start);
    std::u16string_view authority =
        url.substr(start, end == std::u16string_view::npos ? url.npos : end - start);
    // The authority is cut off before this search, so an "@" in the path plays no part. The last
    // "@" counts: "a@b@host:8080" leaves "host:8080", and the port goes below.
    size_t at = authority.rfind(u'@');
    if (at != std::u16string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 address holds colons of its own, so it is returned up to its "]" before the
    // port search. The brackets stay, so a listed host must be written with them to match.
    if (!authority.empty() && authority.front() == u'[') {
        size_t close = authority.find(u']');
        return std::u16string(
            authority.substr(0, close == authority.npos ? authority.npos : close + 1));
    }
    size_t colon = authority.find(u':');
    return std::u16string(authority.substr(0, colon));
}

// The canonical form of an existing path (links and ".." resolved); false when it has none.
bool CanonicalPath(const std::u16string& path, std::string& out) {
    std::string os;
    if (!marvane::ToOsPath(path, os)) return false;
    // With a null buffer realpath allocates the result, which has to be released with free.
    char* resolved = ::realpath(os.c_str(), nullptr);
    if (!resolved) return false;
    out = resolved;
    std::free(resolved);
    return true;
}

// The file must already be in canonical form; the folder is resolved here on each call, and an
// empty or missing folder contains nothing.
bool InsideFolder(const std::string& file, const std::u16string& folder) {
    std::string base;
    if (folder.empty() || !CanonicalPath(folder, base)) return false;
    // The closing slash makes the prefix end at a folder boundary; without it "/data/rep" would
    // also match "/data/reports/x". The root already ends with one.
    if (base.back() != '/') base += '/';
    return file.compare(0, base.size(), base) == 0;
}

// Reads a regular file of at most `cap` bytes; never blocks on a FIFO or a device.
void ReadRegularFile(const std::string& osPath, const std::u16string& location, int64_t cap,
                     marvane::CmvMemory& out) {
    // Looked at before opening, because merely opening a FIFO can block and opening a device can
    // have effects.
    struct stat st;
    if (::stat(osPath.c_str(), &st) != 0) Refuse("The file cannot be opened", location);
    if (!S_ISREG(st.st_mode)) Refuse("The location is not a regular file", location);
    // O_NONBLOCK matters if a FIFO takes the file's place after the stat: a plain open for reading
    // would wait for a writer. O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(osPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) Refuse("The file cannot be opened", location);
    // Closes the descriptor on every way out, including the throws from Refuse.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The file may have been replaced between the two looks.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        Refuse("The location is not a regular file", location);
    // The block's length is an int32_t, so that limit holds even when the policy allows more. A
    // file of exactly the cap is still read.
    if (st.st_size > cap || st.st_size > INT32_MAX) Refuse("The file is too large", location);
    const int32_t length = static_cast<int32_t>(st.st_size);
    // An empty file is no error; the block stays as the caller emptied it.
    if (length <= 0) return;
    out.SetSize(length);
    int32_t done = 0;
    while (done < length) {
        const ssize_t n = ::read(fd, out.data() + done, static_cast<size_t>(length - done));
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes here means the file shrank after the fstat. The partly filled block is
        // dropped, not handed out short.
        if (n <= 0) {
            out.Free();
            Refuse("The file cannot be read", location);
        }
        done += static_cast<int32_t>(n);
    }
}

}  // namespace

void SetDataLocationPolicy(const VXDataLocationPolicy& policy) {
    std::lock_guard<std::mutex> lock(g_policyLock);
    PolicyStore() = policy;
}

// Returns a copy, so the caller works with one consistent policy even if the host sets another
// meanwhile.
VXDataLocationPolicy GetDataLocationPolicy() {
    std::lock_guard<std::mutex> lock(g_policyLock);
    return PolicyStore();
}

void LoadDataLocationBytes(const char16_t* location, marvane::CmvMemory& out,
                           const VXWebGuard& guard) {
    out.Free();
    if (!location || !*location) throw CvxException(kTextNoFileName);
    const std::u16string name(location);
    VXDataLocationPolicy policy = GetDataLocationPolicy();
    // Changes the local copy alone. The default policy lists no folders or hosts, so under it an
    // untrusted source reaches neither files nor web addresses.
    if (guard.untrustedSource && policy.mode == kDataLocationOpen)
        policy.mode = kDataLocationRestricted;
    if (policy.mode == kDataLocationOff) Refuse("Locations from report data are off", name);
    const bool restricted = policy.mode == kDataLocationRestricted;

    // The prefix is tested without "//", so a malformed "http:x" is handled as a web address and
    // not looked up as a file.
    if (StartsWithNoCase(name, u"http:") || StartsWithNoCase(name, u"https:")) {
        if (restricted) {
            const std::u16string host = HostOf(name);
            bool listed = false;
            // The whole host name must match, so a subdomain needs its own entry. The empty test
            // keeps an empty entry from matching an address without a host.
            for (const std::u16string& h : policy.hosts)
                if (!host.empty() && marvane::EqualAsciiNoCase(h, host)) listed = true;
            if (!listed) Refuse("The web address is not allowed", name);
        }
        // A copy, so the caller's guard stays as it is; under Restricted the policy's hosts
        // replace those it carried.
        VXWebGuard hops = guard;
        if (restricted) {
            hops.hostsOnly = true;
            hops.hosts = policy.hosts;
        }
        FetchTemplateUrl(name, out, &hops);
        return;
    }
    // Another scheme ("file:", "ftp:", ...) is no location of report data.
    size_t colon = name.find(u':');
    // A colon at index 1 passes as a drive letter, and one after a slash belongs to a path, as in
    // "/a/b:c". A bare name such as "ab:c.png" is refused.
    if (colon != std::u16string::npos && colon > 1 && name.find_first_of(u"/\\") > colon)
        Refuse("The location is not a file or an http or https address", name);

    std::string canonical;
    if (!CanonicalPath(name, canonical)) Refuse("The file cannot be opened", name);
    if (restricted) {
        bool inside = false;
        for (const std::u16string& folder : policy.folders)
            if (InsideFolder(canonical, folder)) inside = true;
        if (!inside) Refuse("The file is outside the allowed folders", name);
    }
    // Opens the canonical path that the folder check used, not the given name, whose links could
    // resolve differently by now; the name serves for messages.
    ReadRegularFile(canonical, name, policy.maxFileSize, out);
}

}  // namespace vexil
