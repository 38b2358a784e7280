/*
 * Builds small picture files in memory as byte strings from a grid of pixels, so that a reader can
 * be checked against known contents. PNG, JPEG, TIFF and GIF go through their format libraries,
 * while bitmaps and icons are put together byte by byte with little-endian helpers. Indexed
 * formats first collect the grid's distinct colours, then look up each pixel in that list, so both
 * steps have to treat alpha alike. Bitmap and icon files share one routine for headers, palette
 * and rows, and each adds its own file header. The last function runs Pillow in a child process to
 * decode files from disk into grids for comparison.
 */
#include "picturefixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "support/barcode_png.h"

namespace picturetest {

namespace {

// Low byte first, as BMP and ICO want it. Higher bits are dropped, so a negative height passed as
// unsigned keeps its 16-bit two's complement form.
void Put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// Counts from the start of the row, not of the string, so a row may begin at any offset. Three
// pixels of 24 bits take 9 bytes and get 3 zeros.
void Pad4(std::string& s, size_t rowStart) {
    while ((s.size() - rowStart) % 4) s.push_back('\0');
}

// The distinct colours of the grid in order of appearance (alpha counted when `withAlpha`).
std::vector<Rgba> PaletteOf(const Grid& g, bool withAlpha) {
    std::vector<Rgba> out;
    for (Rgba c : g.px) {
        // Without alpha, pixels that differ only in alpha must fall on one entry, so alpha is
        // levelled before the comparison.
        if (!withAlpha) c.a = 255;
        bool seen = false;
        for (const Rgba& o : out) seen = seen || o == c;
        if (!seen) out.push_back(c);
    }
    return out;
}

// `withAlpha` has to match the value given to PaletteOf, or a translucent pixel finds no entry and
// this throws. The first match wins, so entries appended to the palette later never shadow the
// grid's own colours.
int IndexOf(const std::vector<Rgba>& palette, Rgba c, bool withAlpha) {
    if (!withAlpha) c.a = 255;
    for (size_t i = 0; i < palette.size(); ++i)
        if (palette[i] == c) return static_cast<int>(i);
    throw std::logic_error("colour not in palette");
}

// A file that can't be opened gives an empty string, not an exception.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// libpng hands back the pointer given to png_set_write_fn, here the output string, which must
// outlive the writing.
void PngWrite(png_structp png, png_bytep data, size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}
void PngFlush(png_structp) {}

// giflib compares the returned count with the one it asked for, so anything but `n` would read as
// a failed write.
int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    return n;
}

// The DIB part of a bitmap (info header, masks, palette, pixel rows); `icon` doubles the
// height and appends the AND mask of the pixels with alpha 0.
std::string WriteDib(const Grid& g, const BmpOptions& o, bool icon) {
    const int bpp = o.bpp;
    const bool indexed = bpp <= 8;
    std::vector<Rgba> palette = indexed ? PaletteOf(g, false) : std::vector<Rgba>{};
    // The indices have to fit the pixel size: 4 bits allow 16 colours, and a 17th throws instead
    // of spilling into the neighbouring pixel.
    if (indexed && palette.size() > (1u << bpp)) throw std::logic_error("too many colours");
    // The core header has no colour count: its palette is always full.
    if (indexed && o.header == 12) palette.resize(1u << bpp, Rgba{0, 0, 0, 0});
    // The values of the format's compression field: 0 plain, 1 RLE8, 2 RLE4, 3 explicit masks.
    const uint32_t compression = o.rle ? (bpp == 8 ? 1 : 2) : (o.bitFields ? 3 : 0);

    // Pixel rows, bottom-up unless top-down.
    std::string pixels;
    // Maps the row's place in the file to the grid's row. With 3 rows stored bottom-up, file row 0
    // is grid row 2.
    auto row = [&](int r) { return o.topDown ? r : g.h - 1 - r; };
    auto index = [&](int x, int y) { return IndexOf(palette, g.at(x, y), false); };
    if (o.rle) {
        const bool rle4 = bpp == 4;
        for (int r = 0; r < g.h; ++r) {
            const int y = row(r);
            // A zero byte followed by 0, 1 or 2 is an escape code (end of row, end of bitmap,
            // move), so a literal run needs at least 3 pixels; narrower rows use the other branch.
            // Alternating the two forms makes one file exercise both.
            if (r % 2 == 1 && g.w >= 3) {  // odd rows: one literal run
                pixels.push_back('\0');
                pixels.push_back(static_cast<char>(g.w));
                std::string lit;
                for (int x = 0; x < g.w; ++x) {
                    if (rle4) {
                        // RLE4 packs two pixels to a byte, the left one in the high half: indices
                        // 1, 2, 3 become 0x12 0x30.
                        if (x % 2 == 0)
                            lit.push_back(static_cast<char>(index(x, y) << 4));
                        else
                            lit.back() = static_cast<char>(lit.back() | index(x, y));
                    } else {
                        lit.push_back(static_cast<char>(index(x, y)));
                    }
                }
                // Literal runs are padded to an even number of bytes. The run's count still tells
                // pixels, so a reader knows the last byte is filler.
                if (lit.size() % 2) lit.push_back('\0');
                pixels += lit;
            } else {  // even rows: runs of one index
                for (int x = 0; x < g.w;) {
                    int n = 1;
                    while (x + n < g.w && n < 255 && index(x + n, y) == index(x, y)) ++n;
                    pixels.push_back(static_cast<char>(n));
                    const int v = index(x, y);
                    // An RLE4 run alternates between the two halves of its byte, so both halves
                    // carry the same index: 5 is written as 0x55.
                    pixels.push_back(static_cast<char>(rle4 ? (v << 4) | v : v));
                    x += n;
                }
            }
            // Zero then 0 closes a row, zero then 1 closes the bitmap. `r` counts in file order,
            // so the last row written gets the end mark in both directions.
            pixels.push_back('\0');
            pixels.push_back(r == g.h - 1 ? '\1' : '\0');
        }
    } else {
        for (int r = 0; r < g.h; ++r) {
            const int y = row(r);
            const size_t start = pixels.size();
            uint32_t acc = 0;
            int bits = 0;
            for (int x = 0; x < g.w; ++x) {
                const Rgba c = g.at(x, y);
                if (indexed) {
                    // The leftmost pixel ends up in the highest bits. Sizes of 1, 4 and 8 bits
                    // divide a byte evenly, so `bits` hits exactly 8 and no pixel straddles two
                    // bytes.
                    acc = (acc << bpp) | static_cast<uint32_t>(index(x, y));
                    bits += bpp;
                    if (bits == 8) {
                        pixels.push_back(static_cast<char>(acc));
                        acc = 0;
                        bits = 0;
                    }
                } else if (bpp == 16) {
                    // Low bits are cut off, not rounded. Red 255, green 128, blue 0 gives 0xFC00
                    // as 5-6-5 and 0x7E00 as 5-5-5.
                    Put16(pixels, o.bitFields
                                      ? ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)
                                      : ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
                } else {
                    pixels.push_back(static_cast<char>(c.b));
                    pixels.push_back(static_cast<char>(c.g));
                    pixels.push_back(static_cast<char>(c.r));
                    // The fourth byte holds alpha only where a reader is told of it, by masks or
                    // by being an icon; a plain 32-bit bitmap gets 0 there.
                    if (bpp == 32)
                        pixels.push_back(static_cast<char>(o.bitFields || icon ? c.a : 0));
                }
            }
            // Left-over pixels move up to the high end of the last byte. At 1 bit and 10 pixels, 2
            // bits remain and shift by 6.
            if (bits) pixels.push_back(static_cast<char>(acc << (8 - bits)));
            Pad4(pixels, start);
        }
        // The mask has one bit per pixel, set where alpha is 0, with rows bottom-up and padded
        // like the colour rows. Indexed and 24-bit icons have no other place for transparency,
        // since the palette ignores alpha.
        if (icon) {
            for (int r = 0; r < g.h; ++r) {
                const size_t start = pixels.size();
                uint32_t acc = 0;
                int bits = 0;
                for (int x = 0; x < g.w; ++x) {
                    acc = (acc << 1) | (g.at(x, g.h - 1 - r).a == 0 ? 1u : 0u);
                    if (++bits == 8) {
                        pixels.push_back(static_cast<char>(acc));
                        acc = 0;
                        bits = 0;
                    }
                }
                if (bits) pixels.push_back(static_cast<char>(acc << (8 - bits)));
                Pad4(pixels, start);
            }
        }
    }

    std::string dib;
    // A negative height marks top-down rows. An icon counts colour rows and mask rows together, so
    // 16 pixels of height are stored as 32.
    const int height = (o.topDown ? -g.h : g.h) * (icon ? 2 : 1);
    // The core header has 16-bit sizes and no fields for compression, image size or colour count.
    if (o.header == 12) {
        Put32(dib, 12);
        Put16(dib, static_cast<uint32_t>(g.w));
        Put16(dib, static_cast<uint32_t>(height));
        Put16(dib, 1);
        Put16(dib, static_cast<uint32_t>(bpp));
    } else {
        Put32(dib, static_cast<uint32_t>(o.header));
        Put32(dib, static_cast<uint32_t>(g.w));
        Put32(dib, static_cast<uint32_t>(height));
        Put16(dib, 1);
        Put16(dib, static_cast<uint32_t>(bpp));
        Put32(dib, compression);
        Put32(dib, static_cast<uint32_t>(pixels.size()));
        // Horizontal and vertical resolution in pixels per metre, about 72 dpi.
        Put32(dib, 2835);
        Put32(dib, 2835);
        // The real number of entries, which may be less than the pixel size allows; 0 for bitmaps
        // without a palette.
        Put32(dib, static_cast<uint32_t>(palette.size()));
        Put32(dib, 0);
    }
    uint32_t masks[4] = {0, 0, 0, 0};
    if (o.bitFields) {
        if (bpp == 16)
            masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
        else
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0xFF000000u;
    }
    // These headers hold all four masks themselves, as zeros when unused. 40 bytes plus 16 of
    // masks, 4 of colour space and 48 of end points and gamma make 108; the last 16 make 124.
    if (o.header >= 108) {
        for (uint32_t m : masks) Put32(dib, m);
        dib += "BGRs";              // colour space: sRGB
        dib.append(36 + 12, '\0');  // end points and gamma
        if (o.header == 124) {
            Put32(dib, 4);         // intent
            dib.append(12, '\0');  // profile data, size, reserved
        }
    } else if (o.bitFields) {
        // After a 40-byte header only red, green and blue masks follow, 12 bytes that WriteBmp
        // adds to its pixel offset.
        for (int k = 0; k < 3; ++k) Put32(dib, masks[k]);
    }
    // Entries are blue, green, red, with a fourth byte except under the core header. WriteBmp
    // repeats these sizes in its offset, so the two must change together.
    for (const Rgba& c : palette) {
        dib.push_back(static_cast<char>(c.b));
        dib.push_back(static_cast<char>(c.g));
        dib.push_back(static_cast<char>(c.r));
        if (o.header != 12) dib.push_back('\0');
    }
    return dib + pixels;
}

// Wraps one finished image, a DIB or a whole PNG, in an icon directory with a single entry.
std::string IcoWith(const Grid& g, const std::string& image, int bpp) {
    std::string s;
    Put16(s, 0);
    Put16(s, 1);
    Put16(s, 1);
    // The size fields are one byte each, where 0 stands for 256.
    s.push_back(static_cast<char>(g.w >= 256 ? 0 : g.w));
    s.push_back(static_cast<char>(g.h >= 256 ? 0 : g.h));
    // The colour count is 2 at 1 bit and 16 at 4 bits; from 8 bits on it no longer fits and is 0.
    s.push_back(static_cast<char>(bpp < 8 ? 1 << bpp : 0));
    s.push_back('\0');
    Put16(s, 1);
    Put16(s, static_cast<uint32_t>(bpp));
    Put32(s, static_cast<uint32_t>(image.size()));
    // The image starts right after the 6-byte directory and its 16-byte entry.
    Put32(s, 22);
    return s + image;
}

}  // namespace

Grid MakeGrid(int w, int h, int colours, int alphaLevels) {
    Grid g{w, h, std::vector<Rgba>(static_cast<size_t>(w * h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each colour follows from its index alone. The factors are odd, so modulo 256 up to
            // 256 indices give different colours. At x 2, y 1 with 16 colours, 19 % 16 is 3, which
            // gives 176, 40, 31. A small grid may not reach every index.
            const int i = (x * 7 + y * 3 + (x * y)) % colours;
            Rgba c{static_cast<uint8_t>(i * 53 + 17), static_cast<uint8_t>(i * 97 + 5),
                   static_cast<uint8_t>(i * 151 + 90), 255};
            if (alphaLevels == 2) c.a = (x + 2 * y) % 3 == 0 ? 0 : 255;
            // Integer division makes the three levels 0, 127 and 255.
            if (alphaLevels == 3) c.a = static_cast<uint8_t>(((x + 2 * y) % 3) * 255 / 2);
            g.at(x, y) = c;
        }
    return g;
}

std::string WritePng(const Grid& g, PngKind kind, bool interlace) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng's default error handling jumps back here, where the failure becomes an exception. The
    // jump point has to be set before the calls that can fail.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png write failed");
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    const bool palette = kind == PngKind::Palette || kind == PngKind::PaletteTrns;
    const std::vector<Rgba> colours =
        palette ? PaletteOf(g, kind == PngKind::PaletteTrns) : std::vector<Rgba>{};
    int depth = 8, type = PNG_COLOR_TYPE_RGB, channels = 3;
    switch (kind) {
        case PngKind::Rgba:
            type = PNG_COLOR_TYPE_RGB_ALPHA, channels = 4;
            break;
        case PngKind::Rgb:
            break;
        case PngKind::Rgb16:
            depth = 16;
            break;
        case PngKind::Palette:
        case PngKind::PaletteTrns:
            type = PNG_COLOR_TYPE_PALETTE, channels = 1;
            // The smallest of 1, 4 and 8 bits that holds the indices: 2 colours take 1 bit, 5 take
            // 4 bits, 17 take 8.
            depth = colours.size() <= 2 ? 1 : colours.size() <= 16 ? 4 : 8;
            break;
        case PngKind::Grey:
            type = PNG_COLOR_TYPE_GRAY, channels = 1;
            break;
        case PngKind::Grey16:
            type = PNG_COLOR_TYPE_GRAY, channels = 1, depth = 16;
            break;
        case PngKind::GreyAlpha:
            type = PNG_COLOR_TYPE_GRAY_ALPHA, channels = 2;
            break;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(g.w), static_cast<png_uint_32>(g.h), depth,
                 type, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
        std::vector<png_color> plte;
        std::vector<png_byte> trns;
        for (const Rgba& c : colours) {
            plte.push_back(png_color{c.r, c.g, c.b});
            trns.push_back(c.a);
        }
        // The palette goes in before tRNS, whose alpha values run parallel to its entries, and
        // both before png_write_info, which writes them out.
        png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
        if (kind == PngKind::PaletteTrns)
            png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    }
    png_write_info(png, info);
    // The rows below hold one index per byte; with packing on, libpng squeezes them to the file's
    // depth.
    if (palette && depth < 8) png_set_packing(png);
    const int sampleBytes = depth / 8;
    // Sized up front and kept until the image is written, because libpng gets only pointers into
    // these rows.
    std::vector<std::vector<png_byte>> rows(static_cast<size_t>(g.h));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < g.h; ++y) {
        auto& row = rows[static_cast<size_t>(y)];
        for (int x = 0; x < g.w; ++x) {
            const Rgba c = g.at(x, y);
            std::vector<uint8_t> samples;
            switch (kind) {
                case PngKind::Rgba:
                    samples = {c.r, c.g, c.b, c.a};
                    break;
                case PngKind::Rgb:
                case PngKind::Rgb16:
                    samples = {c.r, c.g, c.b};
                    break;
                case PngKind::Palette:
                case PngKind::PaletteTrns:
                    samples = {
                        static_cast<uint8_t>(IndexOf(colours, c, kind == PngKind::PaletteTrns))};
                    break;
                case PngKind::Grey:
                case PngKind::Grey16:
                    // Grey kinds take the red channel as it is, with no weighting of the three
                    // colours.
                    samples = {c.r};
                    break;
                case PngKind::GreyAlpha:
                    samples = {c.r, c.a};
                    break;
            }
            for (uint8_t v : samples) {
                row.push_back(v);
                if (sampleBytes == 2) row.push_back(v);  // 16 bits: v * 257
            }
        }
        (void)channels;
        // Taken only once the row is full, since growing it can move its storage.
        pointers.push_back(row.data());
    }
    // Interlacing needs several passes over the picture, so all rows are handed over at once and
    // libpng makes the passes.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string WriteBlankPng(uint32_t width, uint32_t height) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png write failed");
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    // libpng refuses sides above a million by default; the limits are raised to the format's
    // maximum.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Eight pixels to a byte, rounded up: 9 pixels need 2 bytes. Zero bits are black, and the same
    // row serves for the whole height.
    std::vector<png_byte> row((width + 7) / 8, 0);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string WriteJpeg(const Grid& g, bool grey, bool progressive, bool cmyk) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The standard error handler ends the process on a fatal error, so no failure path follows
    // here.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(g.w);
    c.image_height = static_cast<JDIMENSION>(g.h);
    c.input_components = grey ? 1 : cmyk ? 4 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // Relies on the colour space and component count set above, and fills the component table that
    // the sampling loop changes, so it has to stay between them.
    jpeg_set_defaults(&c);  // CMYK files get the Adobe marker
    jpeg_set_quality(&c, 100, TRUE);
    // Equal sampling factors keep colour at full resolution; the default would average it over
    // neighbouring pixels and blur a grid whose colours change at every pixel.
    for (int k = 0; k < c.num_components; ++k)
        c.comp_info[k].h_samp_factor = c.comp_info[k].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row;
    for (int y = 0; y < g.h; ++y) {
        row.clear();
        for (int x = 0; x < g.w; ++x) {
            const Rgba p = g.at(x, y);
            if (cmyk) {  // Adobe's inverted CMYK: the stored values are 255 - ink
                // The black channel steps through 255, 215, 175, 135 and 95, then starts again at
                // the sixth pixel, so it varies independently of the grid's colours.
                row.insert(row.end(), {p.r, p.g, p.b, static_cast<uint8_t>(255 - (x * 40) % 200)});
                continue;
            }
            row.push_back(p.r);
            if (!grey) {
                row.push_back(p.g);
                row.push_back(p.b);
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    // The buffer and its size are settled only after jpeg_finish_compress. libjpeg allocates the
    // memory but leaves freeing it to the caller, hence the copy and the free below.
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&c);
    free(buffer);
    return out;
}

std::string WriteTiff(const Grid& g, bool alpha, bool lzw) {
    vxtest::TempDir dir;
    const std::string path = dir.File("f.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) throw std::runtime_error("tiff open failed");
    const uint16_t spp = alpha ? 4 : 3;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(g.w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(g.h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    // RGB accounts for three samples; this tag declares the fourth as alpha not multiplied into
    // the colours.
    if (alpha) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<uint8_t> row;
    for (int y = 0; y < g.h; ++y) {
        row.clear();
        for (int x = 0; x < g.w; ++x) {
            const Rgba p = g.at(x, y);
            row.insert(row.end(), {p.r, p.g, p.b});
            if (alpha) row.push_back(p.a);
        }
        TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0);
    }
    // Closing writes the directory and flushes the file, so it must come before the bytes are read
    // back.
    TIFFClose(t);
    return ReadFile(path);
}

std::string WriteGif(const Grid& g, bool transparent, bool interlace) {
    std::vector<Rgba> colours = PaletteOf(g, false);
    int transparentIndex = -1;
    if (transparent) {
        // The transparent index gets an entry of its own behind the grid's colours. If the grid
        // happens to contain 1, 2, 3 as well, IndexOf finds the earlier entry and those pixels
        // stay opaque.
        transparentIndex = static_cast<int>(colours.size());
        colours.push_back(Rgba{1, 2, 3, 255});
    }
    // GIF colour tables have a power of two entries: 5 colours plus the transparent one make 6,
    // rounded up to 8, the rest black.
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    std::vector<GifColorType> map(static_cast<size_t>(size), GifColorType{0, 0, 0});
    for (size_t i = 0; i < colours.size(); ++i)
        map[i] = GifColorType{colours[i].r, colours[i].g, colours[i].b};
    ColorMapObject* cmap = GifMakeMapObject(size, map.data());
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    // Selects GIF89a, the version that knows the transparency extension, before the header goes
    // out.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, g.w, g.h, 8, 0, cmap);
    if (transparent) {
        // Transparency flag, two bytes of delay, transparent index. The block applies to the image
        // that follows, so it precedes the image descriptor.
        const GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(transparentIndex)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
    }
    EGifPutImageDesc(gif, 0, 0, g.w, g.h, interlace, nullptr);
    std::vector<int> order;
    if (interlace) {
        // giflib stores lines in the order they arrive, so the interlaced order is made here. Ten
        // rows go out as 0 8, 4, 2 6, 1 3 5 7 9.
        const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p)
            for (int r = start[p]; r < g.h; r += step[p]) order.push_back(r);
    } else {
        for (int r = 0; r < g.h; ++r) order.push_back(r);
    }
    for (int y : order) {
        std::vector<GifPixelType> line;
        for (int x = 0; x < g.w; ++x) {
            const Rgba c = g.at(x, y);
            line.push_back(static_cast<GifPixelType>(
                transparent && c.a == 0 ? transparentIndex : IndexOf(colours, c, false)));
        }
        EGifPutLine(gif, line.data(), g.w);
    }
    // Closing writes the trailer and releases `gif`; the colour map made above is freed
    // separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(cmap);
    return out;
}

std::string WriteBmp(const Grid& g, const BmpOptions& o) {
    const std::string dib = WriteDib(g, o, false);
    // Pixels follow the info header, masks and palette.
    const bool indexed = o.bpp <= 8;
    // Has to agree with the palette WriteDib wrote: a full table of 3-byte entries under the core
    // header, else 4 bytes per colour in use. At 8 bits the core table takes 768 bytes, so pixels
    // start at 14 + 12 + 768 = 794.
    const size_t paletteBytes = !indexed         ? 0
                                : o.header == 12 ? (size_t{3} << o.bpp)
                                                 : PaletteOf(g, false).size() * 4;
    // Only the 40-byte header has its masks behind it; the larger ones count them in their own
    // size. A 16-bit file with masks starts its pixels at 14 + 40 + 12 = 66.
    const size_t masks = o.bitFields && o.header == 40 ? 12 : 0;
    const uint32_t offset = static_cast<uint32_t>(14 + o.header + masks + paletteBytes);
    std::string s = "BM";
    Put32(s, static_cast<uint32_t>(14 + dib.size()));
    Put32(s, 0);
    Put32(s, offset);
    return s + dib;
}

std::string WriteIcoBmp(const Grid& g, int bpp) {
    BmpOptions o;
    o.bpp = bpp;
    return IcoWith(g, WriteDib(g, o, true), bpp);
}

std::string WriteIcoPng(const Grid& g) {
    return IcoWith(g, WritePng(g, PngKind::Rgba), 32);
}

std::map<std::string, Grid> ReadWithPillow(const std::vector<std::string>& paths) {
    // Prints four fields per file. A failure is caught for that file alone, and its '-' keeps the
    // field count, so the files after it still parse.
    static const char* kScript =
        "import sys\n"
        "from PIL import Image\n"
        "for p in sys.argv[1:]:\n"
        "    try:\n"
        "        im = Image.open(p)\n"
        "        im.load()\n"
        "        print(p, im.width, im.height, im.convert('RGBA').tobytes().hex())\n"
        "    except Exception as e:\n"
        "        print(p, 0, 0, '-')\n";
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", kScript};
    argv.insert(argv.end(), paths.begin(), paths.end());
    std::string output;
    std::map<std::string, Grid> result;
    // A non-zero exit gives an empty map, which differs from a file Pillow rejected: that one is
    // present with width 0.
    if (vxtest::RunProgram(argv, output) != 0) return result;
    std::istringstream lines(output);
    std::string path, hex;
    int w = 0, h = 0;
    // Fields are split at whitespace, so the paths must not contain any.
    while (lines >> path >> w >> h >> hex) {
        Grid g{w, h, {}};
        // Eight hex digits make one pixel: ff000080 is red 255 with alpha 128. A failed file has
        // width 0 and gets no pixels.
        for (size_t i = 0; w > 0 && i + 8 <= hex.size(); i += 8) {
            auto byte = [&](size_t at) {
                return static_cast<uint8_t>(std::stoi(hex.substr(at, 2), nullptr, 16));
            };
            g.px.push_back(Rgba{byte(i), byte(i + 2), byte(i + 4), byte(i + 6)});
        }
        result[path] = g;
    }
    return result;
}

}  // namespace picturetest
