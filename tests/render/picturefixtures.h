// Small picture files for the image kit tests, written through the format libraries (PNG, JPEG,
// TIFF, GIF) or by a small writer of our own (BMP, icon), and Pillow as the independent judge of
// what the bytes hold.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace picturetest {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// Pixels as seen, top row first.
struct Grid {
    int w = 0, h = 0;
    std::vector<Rgba> px;
    Rgba& at(int x, int y) { return px[static_cast<size_t>(y * w + x)]; }
    const Rgba& at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
};

// A grid of w x h pixels drawn from a fixed list of `colours` distinct colours (at most 256).
// Alpha: opaque for `alphaLevels` 0, else the pixels take turns among 0 and 255 (2 levels) or
// 0, 128 and 255 (3 levels).
Grid MakeGrid(int w, int h, int colours, int alphaLevels);

enum class PngKind { Rgba, Rgb, Palette, PaletteTrns, Grey, Grey16, GreyAlpha, Rgb16 };
std::string WritePng(const Grid& g, PngKind kind, bool interlace = false);
// A whole, valid 1-bit grey PNG of any size, every pixel black: large sizes in few bytes.
std::string WriteBlankPng(uint32_t width, uint32_t height);
std::string WriteJpeg(const Grid& g, bool grey = false, bool progressive = false,
                      bool cmyk = false);
// Uncompressed or LZW; with `alpha` an extra unassociated alpha sample.
std::string WriteTiff(const Grid& g, bool alpha, bool lzw);
// The grid's colours as a palette; with `transparent` the pixels of alpha 0 get a transparent
// index.
std::string WriteGif(const Grid& g, bool transparent, bool interlace = false);

struct BmpOptions {
    int bpp = 24;     // 1, 4, 8, 16, 24, 32
    int header = 40;  // 12, 40, 108, 124
    bool topDown = false;
    bool rle = false;        // RLE8 at 8 bits, RLE4 at 4 bits
    bool bitFields = false;  // 16 and 32 bits: explicit masks (5-6-5; 8-8-8-8 with alpha)
};
std::string WriteBmp(const Grid& g, const BmpOptions& o);
// An icon whose one image is a bitmap of `bpp` bits (alpha 0 pixels masked out) or a PNG.
std::string WriteIcoBmp(const Grid& g, int bpp);
std::string WriteIcoPng(const Grid& g);

// Pillow's reading of files: path -> the grid of its RGBA pixels (w = 0 when it failed).
std::map<std::string, Grid> ReadWithPillow(const std::vector<std::string>& paths);

}  // namespace picturetest
