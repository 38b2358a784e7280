// Format detection and the readers built on libpng, libjpeg, giflib and libtiff. libpng and
// libjpeg report errors by longjmp back into the function that set the jump: those functions
// keep every C++ object they own in the caller's frame, so no destructor is skipped.
#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <vector>

#include <jerror.h>
#include <png.h>
#include "render/gifsoname.h"
#include "render/graphics/codeclibraries.h"
#include "render/graphics/image.h"
#include "render/graphics/imagecodecs.h"
#include "render/graphics/tifflibrary.h"
#include "render/jpegsoname.h"
#include "render/tiffsoname.h"

namespace vexil {

namespace imagecodecs {

// Takes 64-bit values so that callers can pass unsigned header fields or sums without narrowing
// them first. The side limits are tested before the product, which keeps the multiplication small.
// A size of 32767 x 2048 gives 67106816 pixels and passes, while 32767 x 2049 exceeds the 67108864
// allowed.
bool SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= CvxImage::kMaxSide && height <= CvxImage::kMaxSide &&
           width * height <= CvxImage::kMaxPixels;
}

namespace {

// ---- PNG --------------------------------------------------------------------------------------

struct PngState {
    // The bytes stay the property of whoever called the decoder. PngRead keeps pos at or below
    // count, which is what lets it subtract the two without wrapping.
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    size_t pos = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> pixels;  // the whole image as libpng hands it over, top row first
    std::vector<png_bytep> rows;
};

// Serves libpng from memory. A request for more than is left ends the decode through png_error,
// which does not return, so the copy below it stays inside the buffer.
void PngRead(png_structp png, png_bytep out, size_t length) {
    auto* s = static_cast<PngState*>(png_get_io_ptr(png));
    if (length > s->count - s->pos) png_error(png, "truncated");
    std::memcpy(out, s->bytes + s->pos, length);
    s->pos += length;
}

// libpng requires an error handler that does not return. The jump lands at the setjmp in ReadPng,
// which then reports failure.
void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Everything that may longjmp happens here; `s` and `image` live in the caller.
bool ReadPng(PngState& s, CvxImage& image) {
    // This must precede the other libpng calls in this function, since an error in one of them
    // jumps here. The caller still owns the libpng structures and frees them after the false
    // result.
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_set_read_fn(s.png, &s, PngRead);
    // The limits have to be set before the header is read, so that libpng itself rejects sides
    // beyond them.
    png_set_user_limits(s.png, CvxImage::kMaxSide, CvxImage::kMaxSide);
    png_read_info(s.png, s.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    if (!SizeAllowed(width, height)) return false;
    // Deflate packs at most 1032 bytes into one: more rows than the data can hold are refused
    // before anything the size of the image is allocated.
    const uint64_t rawBytes = uint64_t{height} * (png_get_rowbytes(s.png, s.info) + 1);
    if (rawBytes > uint64_t{s.count} * 1032 + 4096) return false;

    // Transparency kept outside the pixels decides the output form: the image's palette has no
    // usable alpha, so such pictures are expanded to colour with an alpha plane.
    const bool trns = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    bool indexed = false;  // 8-bit indexes with the PNG palette
    bool grey = false;     // 8-bit grey levels
    bool alpha = false;    // four bytes a pixel (BGRA), else three (BGR)
    if (depth == 16) png_set_strip_16(s.png);
    switch (colorType) {
        case PNG_COLOR_TYPE_PALETTE:
            if (trns) {
                png_set_palette_to_rgb(s.png);
                png_set_tRNS_to_alpha(s.png);
                alpha = true;
            } else {
                // Unpacks indexes of 1, 2 or 4 bits to one byte each without changing their
                // values, so they still match the PNG palette.
                png_set_packing(s.png);
                indexed = true;
            }
            break;
        case PNG_COLOR_TYPE_GRAY:
            if (trns) {
                png_set_expand_gray_1_2_4_to_8(s.png);
                png_set_tRNS_to_alpha(s.png);
                png_set_gray_to_rgb(s.png);
                alpha = true;
            } else {
                // Besides unpacking, this scales the levels to the full range, so a 4-bit 15
                // becomes 255. The 256-entry grey ramp set below then maps each level to itself.
                png_set_expand_gray_1_2_4_to_8(s.png);
                grey = true;
            }
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            png_set_gray_to_rgb(s.png);
            alpha = true;
            break;
        case PNG_COLOR_TYPE_RGB:
            if (trns) {
                png_set_tRNS_to_alpha(s.png);
                alpha = true;
            }
            break;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            alpha = true;
            break;
        default:
            return false;
    }
    // The image stores blue first. Indexes and grey levels are single bytes with no order to swap.
    if (!indexed && !grey) png_set_bgr(s.png);
    // With this request png_read_image makes all the passes of an interlaced picture itself. It
    // must come before the update call, which fixes the set of conversions.
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);

    const size_t rowBytes = png_get_rowbytes(s.png, s.info);
    const size_t expected = static_cast<size_t>(width) * (alpha ? 4 : (indexed || grey) ? 1 : 3);
    // The row buffers and the copy loop rely on this exact size. If the conversions gave any other
    // layout, libpng would write past the rows or the pixels would be misread.
    if (rowBytes != expected) return false;
    if (!image.Create(static_cast<int32_t>(width), static_cast<int32_t>(height),
                      (indexed || grey) ? 8 : 24, 4))
        return false;
    if (indexed) {
        png_colorp palette = nullptr;
        int n = 0;
        // A PNG palette may have fewer than 256 entries; the rest stay black as Create left them.
        if (png_get_PLTE(s.png, s.info, &palette, &n) && palette)
            for (int i = 0; i < n && i < 256; ++i)
                image.SetPaletteColor(i, palette[i].red, palette[i].green, palette[i].blue);
    } else if (grey) {
        image.SetGrayPalette();
    }
    if (alpha) image.AlphaCreate();

    // Rows straight into the image where the layout matches; BGRA through one buffer.
    s.rows.resize(height);
    if (alpha) {
        s.pixels.resize(rowBytes * height);
        // The row pointers are taken after the resize, because growing the buffer could move it
        // and leave them dangling.
        for (png_uint_32 y = 0; y < height; ++y) s.rows[y] = s.pixels.data() + rowBytes * y;
    } else {
        // libpng delivers the top row first, so its row 0 points at the image's last row. It
        // writes only rowBytes, which leaves the row padding at 0.
        for (png_uint_32 y = 0; y < height; ++y)
            s.rows[y] = image.GetBits(static_cast<int32_t>(height - 1 - y));
    }
    png_read_image(s.png, s.rows.data());
    if (alpha) {
        for (png_uint_32 y = 0; y < height; ++y) {
            const uint8_t* src = s.rows[y];
            uint8_t* dst = image.GetBits(static_cast<int32_t>(height - 1 - y));
            uint8_t* a = image.GetAlphaBits(static_cast<int32_t>(height - 1 - y));
            // Splits four bytes into three colour bytes and one alpha byte. The source and
            // destination therefore advance by different steps.
            for (png_uint_32 x = 0; x < width; ++x, src += 4, dst += 3) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                a[x] = src[3];
            }
        }
    }
    return true;
}

// ---- JPEG -------------------------------------------------------------------------------------

struct JpegError {
    // Must stay the first member: libjpeg only knows a pointer to mgr, and JpegErrorExit casts
    // that pointer back to the whole structure to reach the jump buffer.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings are ignored, except data that ends before the image does: a cut file is no image.
void JpegMessage(j_common_ptr info, int level) {
    // libjpeg passes -1 for warnings about damaged data and 0 or more for trace messages. Other
    // warnings simply return, and decoding goes on.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(info);
}
// Replaces the default handler, which would print the message to standard error.
void JpegOutput(j_common_ptr) {}

// Progressive files may hold very many scans, each costing a pass over the whole image.
constexpr int kMaxJpegScans = 1000;

// libjpeg calls this repeatedly during its work, so a file with too many scans is stopped partway
// through and fails like any other error.
void JpegProgress(j_common_ptr info) {
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans)
        JpegErrorExit(info);
}

struct JpegState {
    jpeg_decompress_struct info{};
    JpegError error{};
    jpeg_progress_mgr progress{};
    std::vector<uint8_t> cmyk;  // one row of CMYK samples
};

bool ReadJpeg(JpegState& s, const uint8_t* bytes, size_t count, CvxImage& image) {
    // The jump buffer must be filled before the first libjpeg call, because even creating the
    // decompressor can end in JpegErrorExit.
    if (setjmp(s.error.jump)) return false;
    jpeg_create_decompress(&s.info);  // may fail (no memory) and jump back already
    // Creation clears the structure apart from a few fields such as err. That is why the error
    // manager is attached by the caller beforehand, but the progress monitor only here.
    s.progress.progress_monitor = JpegProgress;
    s.info.progress = &s.progress;
    // Working memory beyond the image itself (progressive coefficients) stays bounded.
    s.info.mem->max_memory_to_use = 512L * 1024 * 1024;
    jpeg_mem_src(&s.info, bytes, static_cast<unsigned long>(count));
    if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK) return false;
    if (!SizeAllowed(s.info.image_width, s.info.image_height)) return false;
    // Every 8 x 8 block codes its DC value with at least one bit, so the data bounds the size.
    const uint64_t blocks =
        uint64_t{(s.info.image_width + 7) / 8} * ((s.info.image_height + 7) / 8);
    // An 800 x 600 picture has 100 x 75 = 7500 blocks and so needs at least 930 bytes of input.
    // The extra 64 spares very small pictures.
    if (blocks > uint64_t{count} * 8 + 64) return false;
    bool cmyk = false, grey = false;
    // Output is requested in a form that needs little or no further work: grey stays one byte a
    // pixel, and other colour data arrives in the image's own byte order. libjpeg turns YCCK into
    // CMYK but not into RGB, so both of those are converted by hand below.
    switch (s.info.jpeg_color_space) {
        case JCS_GRAYSCALE:
            s.info.out_color_space = JCS_GRAYSCALE;
            grey = true;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            s.info.out_color_space = JCS_CMYK;
            cmyk = true;
            break;
        default:
            s.info.out_color_space = JCS_EXT_BGR;
            break;
    }
    jpeg_start_decompress(&s.info);
    const int32_t w = static_cast<int32_t>(s.info.output_width);
    const int32_t h = static_cast<int32_t>(s.info.output_height);
    // The component count decides how many bytes a scanline writes, so it is checked against the
    // layout before libjpeg is given row pointers.
    if (!SizeAllowed(w, h) || s.info.output_components != (grey ? 1 : cmyk ? 4 : 3)) return false;
    if (!image.Create(w, h, grey ? 8 : 24, 3)) return false;
    if (grey) image.SetGrayPalette();
    if (cmyk) s.cmyk.resize(static_cast<size_t>(w) * 4);
    // Adobe writes CMYK inverted (0 = full ink).
    const bool inverted = s.info.saw_Adobe_marker;
    while (s.info.output_scanline < s.info.output_height) {
        // Scanlines arrive from the top and are stored from the bottom. output_scanline moves on
        // inside jpeg_read_scanlines, so the destination must be worked out before that call.
        uint8_t* dst = image.GetBits(h - 1 - static_cast<int32_t>(s.info.output_scanline));
        JSAMPROW row = cmyk ? s.cmyk.data() : dst;
        if (jpeg_read_scanlines(&s.info, &row, 1) != 1) return false;
        if (cmyk) {
            const uint8_t* p = s.cmyk.data();
            for (int32_t x = 0; x < w; ++x, p += 4, dst += 3) {
                // Both branches yield light rather than ink, so 255 means no ink. The index 2 - c
                // pairs blue with yellow, green with magenta and red with cyan. An inverted sample
                // of 200 with k = 128 gives (25600 + 127) / 255 = 100, the same as a plain ink
                // value of 55 with a black of 127.
                const int k = inverted ? p[3] : 255 - p[3];
                for (int c = 0; c < 3; ++c) {
                    const int v = inverted ? p[2 - c] : 255 - p[2 - c];
                    dst[c] = static_cast<uint8_t>((v * k + 127) / 255);
                }
            }
        }
    }
    // This reads on to the end marker, so a file cut after its last row can still raise the
    // end-of-data warning and fail here.
    jpeg_finish_decompress(&s.info);
    return true;
}

// ---- GIF --------------------------------------------------------------------------------------

struct GifSource {
    const uint8_t* bytes;
    size_t count;
    size_t pos;
};

// Returns fewer bytes than asked for when the data runs out, and giflib treats a short read as an
// error. As n never exceeds what is left, pos cannot pass count.
int GifRead(GifFileType* gif, GifByteType* out, int length) {
    auto* s = static_cast<GifSource*>(gif->UserData);
    if (length <= 0) return 0;
    const size_t n = std::min(static_cast<size_t>(length), s->count - s->pos);
    std::memcpy(out, s->bytes + s->pos, n);
    s->pos += n;
    return static_cast<int>(n);
}

// Closes the giflib handle on whichever path leaves DecodeGif, including the many early returns of
// ReadGif. A null handle from a failed open is skipped.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

// The first frame on its logical screen.
bool ReadGif(GifFileType* gif, CvxImage& image) {
    // Holds the transparent index announced for the coming frame, or -1 for none. It lives outside
    // the loop because the extension record comes before the image record it applies to.
    int transparent = -1;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return false;
        if (record == TERMINATE_RECORD_TYPE) return false;  // no frame at all
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
            // ext[0] is the block length, the low bit of ext[1] says whether a transparent colour
            // is used, and ext[4] is its index. The length test keeps ext[4] within the block. A
            // later control block replaces an earlier one.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                transparent = (ext[1] & 1) ? ext[4] : -1;
            // The remaining sub-blocks must be consumed until giflib returns null, or the next
            // record type would be read from the middle of the extension.
            while (ext)
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
        const GifImageDesc& d = gif->Image;
        if (d.Left < 0 || d.Top < 0 || !SizeAllowed(d.Width, d.Height)) return false;
        // The screen grows where the frame reaches beyond it: a screen 100 wide with a frame 50
        // wide at left 80 becomes 130. This guarantees that the frame rows written below fit.
        const int64_t w = std::max<int64_t>(gif->SWidth, int64_t{d.Left} + d.Width);
        const int64_t h = std::max<int64_t>(gif->SHeight, int64_t{d.Top} + d.Height);
        if (!SizeAllowed(w, h)) return false;
        // LZW codes take at least two bits and stand for at most 4096 pixels each; a screen
        // much larger than its frame is held to the same measure.
        const auto* source = static_cast<const GifSource*>(gif->UserData);
        // The factor is four 2-bit codes a byte times 4096 pixels a code. A 1 KB file can thus ask
        // for at most 16781312 pixels.
        if (static_cast<uint64_t>(w * h) > uint64_t{source->count} * 16384 + 4096) return false;
        // The frame's own colour map takes precedence over the shared one. With neither, a grey
        // ramp is used below.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;

        CvxImage indexes;  // the screen as palette indexes, then the final form
        if (!indexes.Create(static_cast<int32_t>(w), static_cast<int32_t>(h), 8, 2)) return false;
        if (map && map->Colors) {
            for (int i = 0; i < map->ColorCount && i < 256; ++i)
                indexes.SetPaletteColor(i, map->Colors[i].Red, map->Colors[i].Green,
                                        map->Colors[i].Blue);
        } else {
            indexes.SetGrayPalette();
        }
        // Outside the frame: transparent where the frame has a transparent colour, else the
        // background colour.
        const uint8_t fill =
            static_cast<uint8_t>(transparent >= 0 ? transparent : gif->SBackGroundColor);
        for (int32_t y = 0; y < indexes.GetHeight(); ++y)
            std::memset(indexes.GetBits(y), fill, static_cast<size_t>(w));

        // Interlaced frames send rows in four passes.
        std::vector<int32_t> order;
        order.reserve(static_cast<size_t>(d.Height));
        if (d.Interlace) {
            // For a height of 10 the passes give rows 0 8, then 4, then 2 6, then 1 3 5 7 9, so
            // each row appears exactly once.
            static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int32_t r = kStart[pass]; r < d.Height; r += kStep[pass]) order.push_back(r);
        } else {
            for (int32_t r = 0; r < d.Height; ++r) order.push_back(r);
        }
        for (int32_t r : order) {
            // Converts a frame row counted from the top into a bottom-up screen row: with h = 100
            // and Top = 10, the frame's first row lands in row 89.
            const int32_t y = static_cast<int32_t>(h) - 1 - (d.Top + r);
            if (DGifGetLine(gif, indexes.GetBits(y) + d.Left, d.Width) == GIF_ERROR) return false;
        }

        // Without transparency the indexed screen is already the final form. Otherwise it is only
        // a lookup source for a 24-bit copy, as the palette cannot mark one entry as transparent.
        if (transparent < 0) {
            image = std::move(indexes);
            return true;
        }
        if (!image.Create(indexes.GetWidth(), indexes.GetHeight(), 24, 2)) return false;
        image.AlphaCreate();
        for (int32_t y = 0; y < image.GetHeight(); ++y) {
            uint8_t* a = image.GetAlphaBits(y);
            for (int32_t x = 0; x < image.GetWidth(); ++x) {
                const uint8_t index = indexes.GetPixelIndex(x, y);
                const VXRgbQuad c = indexes.GetPaletteColor(index);
                image.SetPixelColor(x, y, c.red, c.green, c.blue);
                // A transparent pixel keeps its palette colour under an alpha of 0.
                a[x] = index == transparent ? 0 : 255;
            }
        }
        return true;
    }
}

// ---- TIFF -------------------------------------------------------------------------------------

struct TiffSource {
    const uint8_t* bytes;
    toff_t count;
    toff_t pos;
};

// The position may lie beyond the end after a seek, so it is compared before the subtraction,
// which would otherwise wrap. Reading there gives 0 bytes.
tmsize_t TiffRead(thandle_t h, void* out, tmsize_t length) {
    auto* s = static_cast<TiffSource*>(h);
    if (length <= 0 || s->pos >= s->count) return 0;
    const toff_t n = std::min<toff_t>(static_cast<toff_t>(length), s->count - s->pos);
    std::memcpy(out, s->bytes + s->pos, n);
    s->pos += n;
    return static_cast<tmsize_t>(n);
}

// The source is read-only, so nothing is ever accepted for writing.
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) {
    return 0;
}

// Moves the position without limiting it to the data; TiffRead handles a position past the end.
// With count 1000, SEEK_END and an offset of -8 passed as unsigned, the addition wraps round to
// 992.
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* s = static_cast<TiffSource*>(h);
    toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->count : 0;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return static_cast<toff_t>(-1);
    // Offsets are unsigned: a negative move relative to the current position or the end wraps.
    const toff_t target = base + offset;
    s->pos = target;
    return target;
}

// There is nothing to release: the source structure sits on the stack of DecodeTiff and the bytes
// belong to its caller.
int TiffClose(thandle_t) {
    return 0;
}

toff_t TiffSize(thandle_t h) {
    return static_cast<TiffSource*>(h)->count;
}

// Returning 0 says that mapping is not available, so libtiff fetches its data through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) {
    return 0;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

// libtiff's messages go nowhere; returning 1 keeps them from the process-wide handlers.
int TiffMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    TIFF* tif = nullptr;
    TIFFOpenOptions* options = nullptr;
    ~TiffCloser() {
        if (tif) TIFFClose(tif);
        if (options) TIFFOpenOptionsFree(options);
    }
};

}  // namespace

bool DecodePng(const uint8_t* bytes, size_t count, CvxImage& image) {
    PngState s;
    s.bytes = bytes;
    s.count = count;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    bool ok = s.info && ReadPng(s, image);
    // Reached on success and failure alike, since errors inside ReadPng come back as a false
    // result. The info pointer is passed only if it was created.
    png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
    return ok;
}

bool DecodeJpeg(const uint8_t* bytes, size_t count, CvxImage& image) {
    if (!LoadJpegLibrary()) return false;  // as a picture no decoder reads
    JpegState s;
    // The handlers must be in place before ReadJpeg creates the decompressor. jpeg_std_error fills
    // in all the defaults, so the replacements have to follow it.
    s.info.err = jpeg_std_error(&s.error.mgr);
    s.error.mgr.error_exit = JpegErrorExit;
    s.error.mgr.emit_message = JpegMessage;
    s.error.mgr.output_message = JpegOutput;
    const bool ok = ReadJpeg(s, bytes, count, image);
    jpeg_destroy_decompress(&s.info);  // also after a failed creation: it frees what exists
    return ok;
}

bool DecodeGif(const uint8_t* bytes, size_t count, CvxImage& image) {
    if (!LoadGifLibrary()) return false;
    // Declared before the closer so that it outlives the giflib handle, which keeps a pointer to
    // it as its user data.
    GifSource source{bytes, count, 0};
    int error = 0;
    GifCloser closer{DGifOpen(&source, GifRead, &error)};
    if (!closer.gif) return false;
    if (closer.gif->SWidth < 0 || closer.gif->SHeight < 0) return false;
    return ReadGif(closer.gif, image);
}

bool DecodeTiff(const uint8_t* bytes, size_t count, CvxImage& image) {
    if (!LoadTiffLibrary()) return false;  // as a picture no decoder reads
    TiffSource source{bytes, count, 0};
    // Declared after source and therefore destroyed first, because TIFFClose may still call the
    // callbacks with that pointer.
    TiffCloser closer;
    closer.options = TIFFOpenOptionsAlloc();
    if (!closer.options) return false;
    TIFFOpenOptionsSetErrorHandlerExtR(closer.options, TiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(closer.options, TiffMessage, nullptr);
    // Caps a single libtiff allocation at 268435457 bytes, just above the four bytes a pixel of
    // the largest image allowed.
    TIFFOpenOptionsSetMaxSingleMemAlloc(closer.options, tmsize_t{CvxImage::kMaxPixels} * 4 + 1);
    closer.tif = TIFFClientOpenExt("picture", "rm", &source, TiffRead, TiffWrite, TiffSeek,
                                   TiffClose, TiffSize, TiffMap, TiffUnmap, closer.options);
    if (!closer.tif) return false;
    uint32_t w = 0, h = 0;
    if (!TIFFGetField(closer.tif, TIFFTAG_IMAGEWIDTH, &w) ||
        !TIFFGetField(closer.tif, TIFFTAG_IMAGELENGTH, &h) || !SizeAllowed(w, h))
        return false;
    // The data must be able to hold the samples: uncompressed byte for byte, compressed at the
    // best ratio of the common methods (LZW stands for at most 4096 bytes in 9 bits).
    uint16_t compression = COMPRESSION_NONE, samples = 1, bits = 1;
    TIFFGetFieldDefaulted(closer.tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(closer.tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(closer.tif, TIFFTAG_BITSPERSAMPLE, &bits);
    // Rows are rounded up to whole bytes. For 1000 x 1000 pixels of three 8-bit samples this is
    // 3000000 bytes, so the file needs at least 2934464 bytes uncompressed, 45851 with PackBits or
    // 717 with another method.
    const uint64_t sampleBytes = (uint64_t{w} * samples * bits + 7) / 8 * h;
    const uint64_t ratio = compression == COMPRESSION_NONE       ? 1
                           : compression == COMPRESSION_PACKBITS ? 64
                                                                 : 4096;
    if (sampleBytes > uint64_t{count} * ratio + 65536) return false;
    char message[1024];
    // Asks libtiff whether its RGBA reader supports this kind of picture before a raster is
    // allocated for it. The message is filled in but not used.
    if (!TIFFRGBAImageOK(closer.tif, message)) return false;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    bool alpha = false;
    // The tag is optional, and extra samples need not be alpha. The alpha plane is created only if
    // at least one is declared as associated or unassociated alpha.
    if (TIFFGetField(closer.tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extra)
        for (uint16_t i = 0; i < extraCount; ++i)
            alpha =
                alpha || extra[i] == EXTRASAMPLE_ASSOCALPHA || extra[i] == EXTRASAMPLE_UNASSALPHA;
    std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
    // The bottom-left orientation matches the image's row order, so the copy loop below needs no
    // flip.
    if (!TIFFReadRGBAImageOriented(closer.tif, w, h, raster.data(), ORIENTATION_BOTLEFT, 0))
        return false;
    if (!image.Create(static_cast<int32_t>(w), static_cast<int32_t>(h), 24, 6)) return false;
    if (alpha) image.AlphaCreate();
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* src = raster.data() + static_cast<size_t>(y) * w;
        uint8_t* dst = image.GetBits(static_cast<int32_t>(y));
        uint8_t* a = image.GetAlphaBits(static_cast<int32_t>(y));
        for (uint32_t x = 0; x < w; ++x, dst += 3) {
            // Each raster word packs the four channels, and the libtiff macros extract them
            // whatever the byte order of the machine.
            dst[0] = static_cast<uint8_t>(TIFFGetB(src[x]));
            dst[1] = static_cast<uint8_t>(TIFFGetG(src[x]));
            dst[2] = static_cast<uint8_t>(TIFFGetR(src[x]));
            if (a) a[x] = static_cast<uint8_t>(TIFFGetA(src[x]));
        }
    }
    return true;
}

}  // namespace imagecodecs

namespace {

// Each table goes, with its length, to the loader object of the same library below, so a table and
// its library name must stay paired.
const platform::LibraryEntry kTiffEntries[] = {VX_TIFF_ENTRIES(VX_LIBRARY_ENTRY)};
const platform::LibraryEntry kJpegEntries[] = {VX_JPEG_ENTRIES(VX_LIBRARY_ENTRY)};
const platform::LibraryEntry kGifEntries[] = {VX_GIF_ENTRIES(VX_LIBRARY_ENTRY)};

// Never destroyed: a picture may still be read or written while the process exits.
platform::OnDemandLibrary& TiffLibrary() {
    // The object is built on the first call, and later calls return the same one. Loading is a
    // separate step, made through Load().
    static auto* library = new platform::OnDemandLibrary(VEXIL_TIFF_LIBRARY, "libtiff",
                                                         kTiffEntries, std::size(kTiffEntries));
    return *library;
}

platform::OnDemandLibrary& JpegLibrary() {
    static auto* library = new platform::OnDemandLibrary(VEXIL_JPEG_LIBRARY, "libjpeg",
                                                         kJpegEntries, std::size(kJpegEntries));
    return *library;
}

platform::OnDemandLibrary& GifLibrary() {
    static auto* library = new platform::OnDemandLibrary(VEXIL_GIF_LIBRARY, "giflib", kGifEntries,
                                                         std::size(kGifEntries));
    return *library;
}

}  // namespace

bool LoadJpegLibrary() {
    return JpegLibrary().Load();
}

const std::string& JpegLibraryFailure() {
    return JpegLibrary().Failure();
}

bool LoadGifLibrary() {
    return GifLibrary().Load();
}

bool LoadTiffLibrary() {
    return TiffLibrary().Load();
}

const std::string& TiffLibraryFailure() {
    return TiffLibrary().Failure();
}

// Compares the leading bytes with known signatures, each with its own length check, so short input
// is simply not matched. The result selects the decoder in CvxImage::Decode and the metafile path
// in DecodePicture.
int32_t DetectPictureType(const uint8_t* b, size_t n) {
    if (!b) return 0;
    auto starts = [&](const char* sig, size_t len) {
        return n >= len && std::memcmp(b, sig, len) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return 4;
    if (starts("\xFF\xD8\xFF", 3)) return 3;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return 2;
    // These signatures contain a zero byte, which is why lengths are passed explicitly and memcmp
    // is used instead of a string comparison. The two forms are the little-endian and big-endian
    // byte orders.
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return 6;
    if (starts("BM", 2)) return 1;
    // Icons have no real signature, so several header fields are tested together: two zero bytes,
    // a type of 1 or 2, and a picture count that is not 0. The bytes 00 00 01 00 02 00 pass as an
    // icon file with two pictures.
    if (n >= 6 && b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2) && b[3] == 0 &&
        (b[4] | b[5]) != 0)
        return 5;
    // Windows metafiles: the placeable header's key, or a plain header (type 1 or 2, 9 words).
    if (starts("\xD7\xCD\xC6\x9A", 4) || starts("\x01\x00\x09\x00", 4) ||
        starts("\x02\x00\x09\x00", 4))
        return 10;
    return 0;
}

bool CvxImage::Decode(const uint8_t* bytes, size_t count) {
    // Starts from the empty image, so bytes of an unknown type do not leave the previous picture
    // in place.
    Destroy();
    bool ok = false;
    switch (DetectPictureType(bytes, count)) {
        case 1:
            ok = imagecodecs::DecodeBmp(bytes, count, *this);
            break;
        case 2:
            ok = imagecodecs::DecodeGif(bytes, count, *this);
            break;
        case 3:
            ok = imagecodecs::DecodeJpeg(bytes, count, *this);
            break;
        case 4:
            ok = imagecodecs::DecodePng(bytes, count, *this);
            break;
        case 5:
            ok = imagecodecs::DecodeIco(bytes, count, *this);
            break;
        case 6:
            ok = imagecodecs::DecodeTiff(bytes, count, *this);
            break;
        default:
            break;  // metafiles are kept as bytes only; unknown bytes are no image
    }
    // A decoder may fail after it has created the image and filled some rows. Clearing here keeps
    // such a partial picture from looking valid.
    if (!ok) Destroy();
    return ok;
}

}  // namespace vexil
