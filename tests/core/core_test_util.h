// Helpers shared by the core tests: expecting a CmvException, a scratch folder, file bytes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "core/encodings.h"
#include "core/exceptions.h"

namespace vxtest {

// Runs `f`, expecting a CmvException with the given code and message.
template <class F>
void ExpectCmvException(F f, int code, const std::u16string& message) {
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const marvane::CmvException& e) {
        EXPECT_EQ(e.code(), code) << e.what();
        EXPECT_EQ(e.message(), message) << e.what();
    }
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxtest-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // The UTF-8 path of `name` inside the folder.
    std::string Path(const std::string& name) const { return path_ + "/" + name; }
    // The same as UTF-16.
    std::u16string Wide(const std::string& name) const { return marvane::Utf8ToUtf16(Path(name)); }

private:
    std::string path_;
};

// A UTF-16 text as UTF-8, for comparing with literals; a null text is empty.
inline std::string U8(std::u16string_view s) {
    return marvane::Utf16ToUtf8(s.data(), s.size());
}
inline std::string U8(const char16_t* s) {
    return s ? U8(std::u16string_view(s)) : std::string();
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vxtest
