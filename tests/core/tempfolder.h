// A temporary folder for tests that read and write files, removed with everything in it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

// The sizes pdfinfo reports for pages 1..n of a PDF file, in points (fewer when it fails).
inline std::vector<std::pair<double, double>> PdfPageSizes(const std::string& pdf, int pages) {
    const std::string out =
        RunCommand("pdfinfo -f 1 -l " + std::to_string(pages) + " '" + pdf + "' 2>&1");
    std::vector<std::pair<double, double>> sizes;
    size_t at = 0;
    while ((at = out.find("size: ", at)) != std::string::npos) {
        double w = 0, h = 0;
        if (std::sscanf(out.c_str() + at, "size: %lf x %lf pts", &w, &h) == 2)
            sizes.emplace_back(w, h);
        at += 6;
    }
    return sizes;
}

// What differs between the page sizes pdfinfo reports and the expected ones (points, within
// 0.05): one line per page that differs or is missing; empty when all match.
inline std::string PdfPageSizesDiffer(const std::string& pdf,
                                      const std::vector<std::pair<double, double>>& expected) {
    const auto sizes = PdfPageSizes(pdf, static_cast<int>(expected.size()));
    std::string out;
    for (size_t i = 0; i < expected.size(); ++i) {
        const bool same = i < sizes.size() &&
                          std::abs(sizes[i].first - expected[i].first) <= 0.05 &&
                          std::abs(sizes[i].second - expected[i].second) <= 0.05;
        if (!same)
            out += "page " + std::to_string(i + 1) + ": " +
                   (i < sizes.size()
                        ? std::to_string(sizes[i].first) + " x " + std::to_string(sizes[i].second)
                        : std::string("missing")) +
                   "\n";
    }
    return out;
}

// The page count pdfinfo reports for a PDF file; -1 when it reports none.
inline int PdfPageCount(const std::string& pdf) {
    const std::string out = RunCommand("pdfinfo '" + pdf + "' 2>&1");
    const size_t at = out.find("Pages:");
    int pages = -1;
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "Pages: %d", &pages);
    return pages;
}

// One page of a PDF file rendered by pdftoppm in grey levels: one byte per pixel, rows top down.
struct GreyPage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // empty when rendering failed
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline GreyPage RenderPdfPageGrey(const std::string& pdf, int page, int dpi) {
    GreyPage out;
    const std::string base = pdf + ".page" + std::to_string(page);
    const std::string cmd = "pdftoppm -r " + std::to_string(dpi) + " -gray -singlefile -f " +
                            std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
                            "' '" + base + "'";
    if (std::system(cmd.c_str()) != 0) return out;
    std::ifstream in(base + ".pgm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> out.width >> out.height >> maxValue;
    in.get();
    std::vector<uint8_t> pixels(static_cast<size_t>(out.width) * out.height);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    if (magic == "P5" && in) out.pixels = std::move(pixels);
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
