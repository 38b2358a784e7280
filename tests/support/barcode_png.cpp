/*
 * Draws barcode patterns as grey PNG images and reads them back with external decoders, so that a
 * symbol can be checked by a program other than the one that encoded it. The two writers turn hex
 * text into a buffer of white pixels, blacken the dark elements and pass it to one PNG routine.
 * The readers start ZXingReader or zbarimg through a shared process runner that captures standard
 * output. A temporary folder class gives the images a place and removes it afterwards.
 */
#include "support/barcode_png.h"

#include <fcntl.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/encodings.h"

extern char** environ;

namespace vxtest {

namespace {

// The buffer holds one byte per pixel, top row first, with no padding, so the row stride equals
// the width. libpng's simplified API needs the structure zeroed and its version set before the
// write.
bool WriteGrayPng(const std::string& path, const std::vector<uint8_t>& pixels, int width,
                  int height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_GRAY;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), width, nullptr);
    png_image_free(&image);
    return ok != 0;
}

}  // namespace

// Each pattern character is a hex digit: the low two bits pick the width, the bits above them pick
// the kind of element. A '5' is kind 1 with width factor ratio, a full bar; a '0' is a space one
// module wide.
bool WriteLinearBarcodePng(const std::string& path, std::string_view pattern, int modulePx,
                           double ratio, int heightPx, int quietModules) {
    const double factors[4] = {1, ratio, 1.5 * ratio, 2 * ratio};
    std::vector<int> widths;
    int total = 2 * quietModules * modulePx;
    for (char c : pattern) {
        // Widths are rounded before they are summed, so the image is as wide as the elements drawn
        // into it. With 3 pixels per module and a ratio of 2.5, a factor of 2.5 gives 7.5 and
        // rounds to 8.
        widths.push_back(
            static_cast<int>(std::lround(modulePx * factors[marvane::HexCharValue(c) & 3])));
        total += widths.back();
    }
    const int margin = 4 * modulePx;
    const int height = heightPx + 2 * margin;
    std::vector<uint8_t> pixels(static_cast<size_t>(total) * height, 255);
    int x = quietModules * modulePx;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const int kind = marvane::HexCharValue(pattern[i]) >> 2;
        int top = 0, bottom = heightPx;  // the element's rows, from the symbol's top edge
        // Kind 0 is a space and draws no rows. Kind 2 covers the top two fifths, 4 the top half, 5
        // the bottom half, and the others the full height. At a height of 50, kind 2 fills rows 0
        // to 19 and kind 5 rows 25 to 49.
        switch (kind) {
            case 0:
                bottom = 0;
                break;
            case 2:
                bottom = heightPx * 2 / 5;
                break;
            case 4:
                bottom = heightPx / 2;
                break;
            case 5:
                top = heightPx - heightPx / 2;
                break;
            default:
                break;
        }
        for (int y = top; y < bottom; ++y)
            for (int k = 0; k < widths[i]; ++k)
                pixels[static_cast<size_t>(y + margin) * total + x + k] = 0;
        x += widths[i];
    }
    return WriteGrayPng(path, pixels, total, height);
}

bool WriteMatrixBarcodePng(const std::string& path, std::string_view hex, int cols, int rows,
                           int moduleW, int moduleH, int quietModules) {
    const int width = (cols + 2 * quietModules) * moduleW;
    const int height = (rows + 2 * quietModules) * moduleH;
    const int stride = (cols + 7) / 8;
    // Rows are padded to whole bytes of two digits each: 10 columns take 2 bytes, so 10 rows need
    // 40 digits. Any other length returns false before a file is written.
    if (hex.size() != static_cast<size_t>(stride) * rows * 2) return false;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 255);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // The highest bit is the leftmost column and a set bit is dark. With 10 columns, row 1
            // column 9 is in byte 3, at digit 6, under mask 0x40.
            const size_t at = (static_cast<size_t>(r) * stride + c / 8) * 2;
            const int byte =
                marvane::HexCharValue(hex[at]) * 16 + marvane::HexCharValue(hex[at + 1]);
            if (!(byte & (0x80 >> (c % 8)))) continue;
            for (int y = 0; y < moduleH; ++y)
                for (int x = 0; x < moduleW; ++x)
                    pixels[static_cast<size_t>((r + quietModules) * moduleH + y) * width +
                           (c + quietModules) * moduleW + x] = 0;
        }
    return WriteGrayPng(path, pixels, width, height);
}

// Returns the program's exit status, 128 plus the signal number if a signal ended it (134 for
// signal 6), or -1 if it could not be run or waited for. No shell is involved, so arguments need
// no quoting.
int RunProgram(const std::vector<std::string>& argv, std::string& output) {
    output.clear();
    if (argv.empty()) return -1;
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or the read loop below would never see the end of the
    // output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    char buffer[4096];
    ssize_t n;
    // Output is drained before waitpid, since a child blocked on a full pipe would never exit.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

ZXingResult ReadWithZXing(const std::string& png, const std::string& format) {
    ZXingResult r;
    std::string out;
    // The images are made at the scale they are read at. Without -noscale, ZXingReader 1.4
    // also reads downscaled copies and aborts on an assertion when it merges their results for
    // some linear symbols with a caption under them.
    r.status = RunProgram({"ZXingReader", "-noscale", "-format", format, png}, out);
    size_t pos = 0;
    bool seenText = false;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        const size_t colon = line.find(':');
        // The first colon splits the line, so colons inside the text stay in the value.
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        size_t v = colon + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        const std::string value = line.substr(v);
        if (key == "Text") {
            if (seenText) break;  // a second symbol
            seenText = true;
            // Drops the quotation marks around the text.
            r.text = value.size() >= 2 ? value.substr(1, value.size() - 2) : value;
        } else if (key == "Bytes") {
            // Bytes are two hex digits and a blank, hence steps of 3: "41 42" gives "AB".
            for (size_t i = 0; i + 1 < value.size(); i += 3)
                r.bytes.push_back(static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16)));
        } else if (key == "Format") {
            r.format = value;
        } else if (key == "Identifier") {
            r.identifier = value;
        } else if (key == "EC Level") {
            r.ecLevel = value;
        }
    }
    return r;
}

int ReadWithZbar(const std::string& png, std::string& output) {
    return RunProgram({"zbarimg", "-q", "-Supca.enable", "-Supce.enable", png}, output);
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the X's in the string
    // itself; if it fails, path_ stays empty and the destructor removes nothing.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vexil-test-XXXXXX";
    if (mkdtemp(tmpl.data())) path_ = tmpl;
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace vxtest
