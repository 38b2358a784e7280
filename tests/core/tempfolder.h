// A temporary folder for tests that read and write files, removed with everything in it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/encodings.h"

namespace testutil {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxtest-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder ending in "/", UTF-8 and UTF-16.
    std::string path() const { return path_ + "/"; }
    std::u16string path16() const { return marvane::Utf8ToUtf16(path()); }

    // Writes bytes to a file below the folder, creating its sub-folders.
    void Write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::path p = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(std::filesystem::path(path_) / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& relative) const {
        return std::filesystem::exists(std::filesystem::path(path_) / relative);
    }

private:
    std::string path_;
};

// Runs a shell command and returns what it printed; `status` gets its exit status.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

// Whether Python's json.tool accepts the file as JSON.
inline bool IsJsonFile(const std::string& path) {
    int status = 0;
    RunCommand("python3 -m json.tool '" + path + "' > /dev/null 2>&1", &status);
    return status == 0;
}

// The number of elements of the JSON array in the file (-1 when it is no JSON array).
inline int JsonArrayLength(const std::string& path) {
    int status = 0;
    std::string out = RunCommand(
        "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
        "print(len(d) if isinstance(d, list) else -1)' '" +
            path + "' 2>/dev/null",
        &status);
    return status == 0 ? std::atoi(out.c_str()) : -1;
}

}  // namespace testutil
