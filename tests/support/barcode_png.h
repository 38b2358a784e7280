// Test helpers for barcodes: paint an encoder's bar pattern or module matrix into a PNG file
// with a quiet zone, and run the independent barcode readers on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vxtest {

// A linear bar pattern: each element is modulePx x its width factor (1, r, 1.5r, 2r) wide;
// spaces light, bars dark, short bars 2/5 and half bars 1/2 of the height.
bool WriteLinearBarcodePng(const std::string& path, std::string_view pattern, int modulePx,
                           double ratio, int heightPx, int quietModules = 12);

// A hexadecimal module matrix, each module moduleW x moduleH pixels.
bool WriteMatrixBarcodePng(const std::string& path, std::string_view hex, int cols, int rows,
                           int moduleW, int moduleH, int quietModules = 4);

// Runs a program found on PATH without a shell; returns its exit status (-1 when it could not
// be started, 128 + signal when it was killed) and what it wrote to standard output.
int RunProgram(const std::vector<std::string>& argv, std::string& output);

// What ZXingReader found in an image (the first symbol).
struct ZXingResult {
    int status = -1;         // the reader's exit status; -1 when it could not be started
    std::string format;      // "QRCode", "PDF417", "DataMatrix", "Code128" ...
    std::string text;        // the text as the reader shows it
    std::string bytes;       // the symbol's data bytes
    std::string identifier;  // the symbology identifier, "]Q3" for GS1 QR Code
    std::string ecLevel;     // the error correction level, where the symbology has one
};
// Runs ZXingReader on a PNG file, restricted to one format.
ZXingResult ReadWithZXing(const std::string& png, const std::string& format);

// Runs zbarimg on a PNG file (UPC-A and UPC-E reported as such); returns its exit status and
// the symbols it found, one "TYPE:data" line each.
int ReadWithZbar(const std::string& png, std::string& output);

// A fresh folder under the temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace vxtest
