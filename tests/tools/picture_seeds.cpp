// picture-seeds OUT: writes the image kit's test fixtures (one small file per format and
// variant) into the folder OUT, as the seed corpus of the fuzz_picture target.
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "render/picturefixtures.h"

using namespace picturetest;

// Every picture is built in memory before the first file is opened. The first file that fails ends
// the run with 1 and leaves the earlier ones in place. OUT must exist already, since opening a
// stream creates no folder.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture-seeds OUT\n");
        return 2;
    }
    // The grids are shared between formats; `grid`, `binary` and `alpha` differ only in the last
    // argument: 0, 2 and 3.
    const Grid grid = MakeGrid(5, 4, 6, 0), alpha = MakeGrid(5, 4, 6, 3),
               binary = MakeGrid(5, 4, 6, 2), nine = MakeGrid(5, 3, 9, 0),
               big = MakeGrid(11, 9, 7, 0);
    // Sets the options by position, and fields not named here keep the defaults of BmpOptions. The
    // header argument is the size in bytes: 12 for the core header, 40 for the info header, 124
    // for V5.
    auto bmp = [](int bpp, int header, bool topDown, bool rle, bool bitFields) {
        BmpOptions o;
        o.bpp = bpp, o.header = header, o.topDown = topDown, o.rle = rle, o.bitFields = bitFields;
        return o;
    };
    const std::vector<std::pair<std::string, std::string>> files = {
        {"rgba.png", WritePng(alpha, PngKind::Rgba)},
        {"palette-interlaced.png", WritePng(big, PngKind::Palette, true)},
        {"palette-trns.png", WritePng(alpha, PngKind::PaletteTrns)},
        {"grey16.png", WritePng(grid, PngKind::Grey16)},
        {"plain.gif", WriteGif(grid, false)},
        {"transparent-interlaced.gif", WriteGif(binary, true, true)},
        {"baseline.jpg", WriteJpeg(grid)},
        {"progressive.jpg", WriteJpeg(grid, false, true)},
        {"grey.jpg", WriteJpeg(grid, true)},
        {"plain.tif", WriteTiff(grid, false, false)},
        {"lzw-alpha.tif", WriteTiff(binary, true, true)},
        {"1.bmp", WriteBmp(MakeGrid(13, 3, 2, 0), bmp(1, 40, false, false, false))},
        {"4.bmp", WriteBmp(nine, bmp(4, 40, false, false, false))},
        {"8-core.bmp", WriteBmp(grid, bmp(8, 12, false, false, false))},
        {"24-top-down.bmp", WriteBmp(grid, bmp(24, 40, true, false, false))},
        {"32-v5.bmp", WriteBmp(alpha, bmp(32, 124, false, false, true))},
        {"16-565.bmp", WriteBmp(grid, bmp(16, 40, false, false, true))},
        {"rle8.bmp", WriteBmp(big, bmp(8, 40, false, true, false))},
        {"rle4.bmp", WriteBmp(nine, bmp(4, 40, false, true, false))},
        {"bmp4.ico", WriteIcoBmp(MakeGrid(5, 3, 9, 2), 4)},
        {"bmp32.ico", WriteIcoBmp(alpha, 32)},
        {"png.ico", WriteIcoPng(alpha)},
    };
    for (const auto& [name, bytes] : files) {
        // Without binary mode, platforms that translate line ends would alter each 0x0A byte in a
        // picture.
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
        out << bytes;
        // One test covers both steps, because a failed open leaves the stream in its fail state
        // and the write after it doesn't clear that.
        if (!out) {
            std::fprintf(stderr, "picture-seeds: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
