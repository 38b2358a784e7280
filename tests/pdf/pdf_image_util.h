// Helpers of the PDF image tests: PNG and JPEG files made in memory with libpng and libjpeg,
// and pixels of a page as poppler renders it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdftest {

struct PngSpec {
    uint32_t width = 1;
    uint32_t height = 1;
    int colorType = 2;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlace = false;
    std::vector<uint8_t> rows{};       // height rows of packed samples, as PNG stores them
    std::vector<uint8_t> palette{};    // R, G, B triples
    std::vector<uint8_t> trnsAlpha{};  // palette transparency
    int trnsGray = -1;               // gray transparency chunk value, or -1
    int trnsRgb[3] = {-1, -1, -1};   // colour transparency chunk value, or -1
};
std::string MakePng(const PngSpec& spec);

// components 1 gray, 3 RGB, 4 CMYK; rows of width x components bytes.
std::string MakeJpeg(uint32_t width, uint32_t height, int components, bool progressive,
                     const std::vector<uint8_t>& samples);

struct Rgb {
    int r = -1, g = -1, b = -1;
};
// The colour of pixel (x, y) of a page rendered at `dpi` by pdftoppm; -1s when it fails.
Rgb RenderedPixel(const std::string& pdfFile, int page, int dpi, int x, int y);

}  // namespace pdftest
