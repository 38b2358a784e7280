/*
 * Makes PNG and JPEG images in memory from raw samples and reads back single pixels of a rendered
 * page. Both encoders write to memory instead of a file, libpng through a callback and libjpeg
 * through its own growing buffer. The pixel reader runs pdftoppm on a PDF file and parses the PPM
 * image it leaves beside that file.
 */
#include "pdf_image_util.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "pdf_test_util.h"

namespace pdftest {

namespace {

// libpng calls this for each piece of output; the I/O pointer is the string given to
// png_set_write_fn.
void AppendBytes(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), n);
}

// A string needs no flushing, but without this function libpng would use its default, which
// expects a FILE.
void Flush(png_structp) {}

}  // namespace

// The height must not be zero, and the rows must all have the same byte length, since the row size
// is found by division.
std::string MakePng(const PngSpec& s) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, which fails the test and returns an empty
    // string.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return "";
    }
    png_set_write_fn(png, &out, AppendBytes, Flush);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                 s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Takes whole R, G, B triples; one or two left-over bytes are ignored.
    for (size_t i = 0; i + 2 < s.palette.size(); i += 3)
        palette.push_back(png_color{s.palette[i], s.palette[i + 1], s.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 trans{};
    // At most one kind of transparency is written: palette alpha goes first, then gray, then
    // colour.
    if (!s.trnsAlpha.empty()) {
        png_set_tRNS(png, info, s.trnsAlpha.data(), static_cast<int>(s.trnsAlpha.size()), nullptr);
    } else if (s.trnsGray >= 0) {
        trans.gray = static_cast<png_uint_16>(s.trnsGray);
        png_set_tRNS(png, info, nullptr, 0, &trans);
    } else if (s.trnsRgb[0] >= 0) {
        trans.red = static_cast<png_uint_16>(s.trnsRgb[0]);
        trans.green = static_cast<png_uint_16>(s.trnsRgb[1]);
        trans.blue = static_cast<png_uint_16>(s.trnsRgb[2]);
        png_set_tRNS(png, info, nullptr, 0, &trans);
    }
    png_write_info(png, info);
    // For example, 18 bytes over 2 rows give 9 bytes per row, which is three 8-bit RGB pixels.
    size_t rowBytes = s.rows.size() / s.height;
    std::vector<png_bytep> rows(s.height);
    for (uint32_t y = 0; y < s.height; ++y)
        rows[y] = const_cast<png_bytep>(s.rows.data()) + y * rowBytes;
    // Takes the full image and runs the Adam7 passes itself when interlacing is set.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string MakeJpeg(uint32_t width, uint32_t height, int components, bool progressive,
                     const std::vector<uint8_t>& samples) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and leaves it to the caller, hence the free at the end.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on the input colour space, so that is set before. Quality and
    // progression come after, or the defaults would overwrite them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < height) {
        // The next_scanline counter advances with each written row; with 4 RGB pixels per row, row
        // 2 starts at byte 24.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data()) +
                       static_cast<size_t>(c.next_scanline) * width * components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    free(buffer);
    return out;
}

Rgb RenderedPixel(const std::string& pdfFile, int page, int dpi, int x, int y) {
    // With -singlefile the output is named prefix plus ".ppm", without a page number.
    std::string prefix = pdfFile + ".render";
    ToolResult r = RunTool({"pdftoppm", "-f", std::to_string(page), "-l", std::to_string(page),
                            "-r", std::to_string(dpi), "-singlefile", pdfFile, prefix});
    Rgb rgb;
    if (r.status != 0) {
        ADD_FAILURE() << "pdftoppm: " << r.output;
        return rgb;
    }
    std::ifstream in(prefix + ".ppm", std::ios::binary);
    std::string ppm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0, maxv = 0, consumed = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxv, &consumed) != 3 || x >= w ||
        y >= h)
        return rgb;
    // One whitespace byte separates header and pixels. For "P6\n100 50\n255\n" the scan consumes
    // 13 bytes, so pixel (2, 1) is at 13 + 1 + (100 + 2) * 3 = 320.
    size_t at = static_cast<size_t>(consumed) + 1 + (static_cast<size_t>(y) * w + x) * 3;
    if (at + 3 > ppm.size()) return rgb;
    rgb.r = static_cast<uint8_t>(ppm[at]);
    rgb.g = static_cast<uint8_t>(ppm[at + 1]);
    rgb.b = static_cast<uint8_t>(ppm[at + 2]);
    return rgb;
}

}  // namespace pdftest
