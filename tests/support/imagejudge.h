// Independent judges of written image files: Pillow (run as /usr/bin/python3) for formats,
// frames, sizes, resolutions, compression and pixels, and ImageMagick's identify for formats,
// frames, sizes and resolutions.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace vxtest {

struct ImageFrame {
    int width = 0, height = 0;
    std::string mode;         // Pillow's mode: "RGB", "RGBA" ...
    double dpiX = 0, dpiY = 0;  // 0 when the file states none
    std::string compression;  // TIFF: Pillow's name ("tiff_lzw"); "-" for other formats
};

// What Pillow reads in a file: its format ("PNG", "JPEG", "BMP", "TIFF"; empty when Pillow
// cannot read it) and each frame.
struct ImageFacts {
    std::string format;
    std::vector<ImageFrame> frames;
};
ImageFacts ReadImageFacts(const std::string& path);

// The RGB colours of frame `frame` at the points (x, y); empty when the file cannot be read.
using RgbPixel = std::array<int, 3>;
std::vector<RgbPixel> ReadImagePixels(const std::string& path, int frame,
                                      const std::vector<std::pair<int, int>>& points);

// Pillow's mean absolute difference of two images of one size, over the three colour channels
// (0 to 255), after a Gaussian blur of `blurRadius` pixels (none at 0), which lets renderings
// that place edges a pixel apart count as alike; -1 when either cannot be read or their sizes
// differ.
double MeanImageDifference(const std::string& a, const std::string& b, double blurRadius = 0);

// identify's view of a file: one "FORMAT WIDTHxHEIGHT DPIX DPIY" line per frame, the
// resolution in pixels per inch rounded to whole pixels.
std::vector<std::string> IdentifyFrames(const std::string& path);

}  // namespace vxtest
