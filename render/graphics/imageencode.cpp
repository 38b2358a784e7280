// The file encoders. libpng and libjpeg report errors by longjmp back into the function that set
// the jump: those functions keep no C++ object of their own, and the callbacks that write into
// the memory stream catch what it throws and fail through the library instead.
#include "render/graphics/imageencode.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <new>
#include <string>

#include <jerror.h>
#include <png.h>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/memory.h"
#include "core/strings.h"
#include "platform/cairolibrary.h"
#include "render/graphics/codeclibraries.h"
#include "render/graphics/tifflibrary.h"

namespace vexil {

using marvane::CmvMemoryStream;
using marvane::CvxException;

namespace {
// The encoders and their libraries' callbacks; the decoders' callbacks (imagecodecs.cpp) have
// the same names.
namespace encoding {

// Cairo's pixels are native words, so where a colour byte lies depends on the machine. 0xFF102030
// lies in memory as 30 20 10 FF on a little-endian one, where index 0 gives blue, and as FF 10 20
// 30 on a big-endian one, where blue is index 3.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
// The bytes of a native 0xAARRGGBB word in memory.
constexpr int kBlue = kLittleEndian ? 0 : 3;
constexpr int kGreen = kLittleEndian ? 1 : 2;
constexpr int kRed = kLittleEndian ? 2 : 1;
constexpr int kAlpha = kLittleEndian ? 3 : 0;

constexpr int kJpegQuality = 90;
// Stream positions and write lengths are passed as int32_t, so nothing may lie beyond this offset.
constexpr int64_t kMaxStreamBytes = INT32_MAX;

// Pixels per metre of a resolution in pixels per inch.
uint32_t PixelsPerMetre(int32_t dpi) {
    // Rounds to the nearest whole number: 96 dpi gives 96 / 0.0254 = 3779.5, stored as 3780.
    return static_cast<uint32_t>(std::lround(dpi / 0.0254));
}

// Writes bytes at the stream's position; false (nothing thrown) when they do not fit.
bool WriteSafely(CmvMemoryStream& out, const void* bytes, size_t count) noexcept {
    // Tested before the cast below, which could otherwise turn a huge count into a small or
    // negative one.
    if (count > static_cast<size_t>(kMaxStreamBytes)) return false;
    try {
        out.Write(bytes, static_cast<int32_t>(count));
        return true;
    } catch (...) {
        return false;
    }
}

// A premultiplied row laid on white: each channel gains what the alpha leaves uncovered.
void LayOnWhite(const uint8_t* src, uint8_t* dst, int32_t width) {
    for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
        // With alpha 128 a premultiplied 64 becomes 64 + 127 = 191. A colour larger than its alpha
        // is not validly premultiplied and could pass 255, so the sum is capped instead of
        // wrapping round to a dark value.
        const int uncovered = 255 - src[kAlpha];
        for (int c : {kBlue, kGreen, kRed})
            dst[c] = static_cast<uint8_t>(std::min(255, src[c] + uncovered));
        dst[kAlpha] = 255;
    }
}

// ---- BMP: file header, info header, rows bottom-up with their padding -------------------------

class BmpEncoder final : public CvxImageEncoder {
public:
    explicit BmpEncoder(CmvMemoryStream& out) : out_(out) {}

    void BeginImage(int32_t width, int32_t height, int32_t dpi) override {
        // Rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes and takes 16, width 4
        // needs 12 and takes 12. The arithmetic is 64-bit because three times a large width does
        // not fit in int32_t.
        const int64_t stride = (int64_t{width} * 3 + 3) / 4 * 4;
        // The limit is the room left behind what the stream already holds, not the whole 2 GB.
        StartImage(width, height, dpi, "BMP", INT32_MAX, stride, kMaxStreamBytes - out_.size());
        stride_ = static_cast<int32_t>(stride);
        // Row positions are counted from here, so the file may follow other data in the same
        // stream.
        start_ = out_.size();
        const uint32_t pixelBytes = static_cast<uint32_t>(stride) * static_cast<uint32_t>(height);
        uint8_t header[kHeaderSize] = {'B', 'M'};
        // A 5 x 2 image has 2 * 16 = 32 pixel bytes, so the file size stated here is 86; the next
        // field says that the pixels begin at byte 54.
        Put32(header + 2, kHeaderSize + pixelBytes);
        Put32(header + 10, kHeaderSize);
        Put32(header + 14, 40);
        Put32(header + 18, static_cast<uint32_t>(width));
        Put32(header + 22, static_cast<uint32_t>(height));  // positive: rows bottom-up
        header[26] = 1;                                      // planes
        header[28] = 24;                                     // bits a pixel
        Put32(header + 34, pixelBytes);
        Put32(header + 38, PixelsPerMetre(dpi));
        Put32(header + 42, PixelsPerMetre(dpi));
        out_.Seek(0, 2);
        out_.Write(header, kHeaderSize);
        // The rows arrive top first: the file is sized at once (padding zero) and each row goes
        // to its place.
        out_.Seek(static_cast<int32_t>(pixelBytes), 1);
        row_.reset(new uint8_t[static_cast<size_t>(width) * 3]);
        next_ = 0;
    }

    void EndImage() override {
        CheckComplete();
        // The last row to arrive is the first in the file, which leaves the position just behind
        // the header. Moving to the end lets the caller append after the whole file.
        out_.Seek(0, 2);
    }

protected:
    void WriteRow(const uint8_t* pixels) override {
        uint8_t* dst = row_.get();
        for (int32_t x = 0; x < width_; ++x, pixels += 4, dst += 3) {
            dst[0] = pixels[kBlue];
            dst[1] = pixels[kGreen];
            dst[2] = pixels[kRed];
        }
        // With height 3 the first row to arrive goes 2 strides past the header and the third
        // directly behind it.
        const int64_t at = start_ + kHeaderSize + int64_t{height_ - 1 - next_} * stride_;
        out_.Seek(static_cast<int32_t>(at), 0);
        // Only the colour bytes are written; the padding keeps the zeros it got when the file was
        // sized.
        out_.Write(row_.get(), width_ * 3);
        ++next_;
    }

private:
    // 14 bytes of file header and 40 of info header.
    static constexpr int32_t kHeaderSize = 54;
    // Stores the low byte first by shifting, so the header comes out the same on a big-endian
    // machine.
    static void Put32(uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    CmvMemoryStream& out_;
    int32_t start_ = 0;
    int32_t stride_ = 0;
    int32_t next_ = 0;
    std::unique_ptr<uint8_t[]> row_;
};

// ---- PNG ----------------------------------------------------------------------------------------

void PngWriteData(png_structp png, png_bytep bytes, size_t count) {
    if (!WriteSafely(*static_cast<CmvMemoryStream*>(png_get_io_ptr(png)), bytes, count))
        png_error(png, "the stream is full");
}

// Bytes reach the stream as soon as libpng hands them over. The function must still exist: given
// none, libpng installs its default flush, which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// libpng does not allow an error handler to return. This one drops the message and jumps to the
// setjmp made last, which makes PngStart, PngRow or PngEnd return false.
void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// zlib's effort, and no row filters: report pages are mostly flat colour, which a low level
// without filters packs nearly as well as the defaults in half the time.
constexpr int kPngCompressionLevel = 3;

bool PngStart(png_structp png, png_infop info, CmvMemoryStream* out, uint32_t width,
              uint32_t height, uint32_t ppm) {
    // Each function that calls libpng sets the jump anew, because a jump into a function that has
    // already returned is undefined behaviour.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, PngWriteData, PngFlush);
    // libpng by default refuses images of more than a million pixels a side; this raises the limit
    // to what the format holds, the same one BeginImage checks.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_compression_level(png, kPngCompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, ppm, ppm, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // The rows are cairo's words: the unused byte is dropped and the colours put in order.
    png_set_filler(png, 0, kLittleEndian ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    // On a little-endian machine a pixel lies as B, G, R, unused and must be reversed to R, G, B.
    // On a big-endian one the unused byte comes first and the colours are already in order.
    if (kLittleEndian) png_set_bgr(png);
    return true;
}

bool PngRow(png_structp png, const uint8_t* row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_row(png, row);
    return true;
}

bool PngEnd(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, info);
    return true;
}

class PngEncoder final : public CvxImageEncoder {
public:
    explicit PngEncoder(CmvMemoryStream& out) : out_(out) {}
    ~PngEncoder() override { Destroy(); }

    void BeginImage(int32_t width, int32_t height, int32_t dpi) override {
        // The size is checked before anything is touched, so a refused image leaves the stream as
        // it was. Destroy then frees what an earlier, unfinished image may have left.
        StartImage(width, height, dpi, "PNG", PNG_UINT_31_MAX);
        Destroy();
        out_.Seek(0, 2);
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
        if (png_) info_ = png_create_info_struct(png_);
        // info_ is null when either structure could not be made, so this one test covers both.
        // What was created stays in the members for Destroy to free after the throw.
        if (!info_ || !PngStart(png_, info_, &out_, static_cast<uint32_t>(width),
                                static_cast<uint32_t>(height), PixelsPerMetre(dpi)))
            throw CvxException("Encode image failed.");
    }

    void EndImage() override {
        CheckComplete();
        // The result is kept until the structures are freed, so a failed end releases them before
        // it throws.
        const bool ended = PngEnd(png_, info_);
        Destroy();
        if (!ended) throw CvxException("Encode image failed.");
    }

protected:
    void WriteRow(const uint8_t* pixels) override {
        if (!PngRow(png_, pixels)) throw CvxException("Encode image failed.");
    }

private:
    void Destroy() {
        if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
        png_ = nullptr;
        info_ = nullptr;
    }
    CmvMemoryStream& out_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// ---- JPEG ---------------------------------------------------------------------------------------

struct JpegState {
    jpeg_compress_struct info{};
    struct {
        jpeg_error_mgr mgr;
        jmp_buf jump;
    } error{};
    struct {
        jpeg_destination_mgr mgr;
        CmvMemoryStream* out;
        JOCTET buffer[1 << 16];
    } sink{};
    // True once jpeg_create_compress has returned; until then there is nothing for
    // jpeg_destroy_compress to release.
    bool created = false;
};

// Steps back from the info member to the struct around it, so it may be given only an info that is
// part of a JpegState.
JpegState& StateOf(j_compress_ptr info) {
    return *reinterpret_cast<JpegState*>(reinterpret_cast<char*>(info) -
                                         offsetof(JpegState, info));
}

// Replaces libjpeg's default handler, which ends the process. The cast holds because the common
// struct is the leading part of the compress struct, and the jump lands in whichever of JpegStart,
// JpegRow or JpegEnd is running.
void JpegErrorExit(j_common_ptr info) {
    longjmp(StateOf(reinterpret_cast<j_compress_ptr>(info)).error.jump, 1);
}

void JpegMessage(j_common_ptr, int) {}
void JpegOutput(j_common_ptr) {}

// Marks the whole buffer as free. libjpeg calls it when compression starts, and JpegEmptyBuffer
// calls it again after each full buffer.
void JpegInitDestination(j_compress_ptr info) {
    JpegState& s = StateOf(info);
    s.sink.mgr.next_output_byte = s.sink.buffer;
    s.sink.mgr.free_in_buffer = sizeof s.sink.buffer;
}

// libjpeg wants the entire buffer written here, whatever free_in_buffer says at that moment.
// ERREXIT does not return, so the buffer is reused only after a successful write; returning FALSE
// would suspend the compression.
boolean JpegEmptyBuffer(j_compress_ptr info) {
    JpegState& s = StateOf(info);
    if (!WriteSafely(*s.sink.out, s.sink.buffer, sizeof s.sink.buffer)) ERREXIT(info, JERR_FILE_WRITE);
    JpegInitDestination(info);
    return TRUE;
}

// Called from jpeg_finish_compress to write the part of the last buffer that was filled: with
// 65000 of 65536 bytes still free, 536 are written.
void JpegTermDestination(j_compress_ptr info) {
    JpegState& s = StateOf(info);
    const size_t used = sizeof s.sink.buffer - s.sink.mgr.free_in_buffer;
    if (!WriteSafely(*s.sink.out, s.sink.buffer, used)) ERREXIT(info, JERR_FILE_WRITE);
}

bool JpegStart(JpegState& s, uint32_t width, uint32_t height, int32_t dpi) {
    if (setjmp(s.error.jump)) return false;
    jpeg_create_compress(&s.info);  // may fail (no memory) and jump back already
    s.created = true;
    // The destination is attached only now because jpeg_create_compress clears the struct, keeping
    // little more than the error manager.
    s.sink.mgr.init_destination = JpegInitDestination;
    s.sink.mgr.empty_output_buffer = JpegEmptyBuffer;
    s.sink.mgr.term_destination = JpegTermDestination;
    s.info.dest = &s.sink.mgr;
    s.info.image_width = width;
    s.info.image_height = height;
    s.info.input_components = 4;
    s.info.in_color_space = kLittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    // Picks its settings from in_color_space, which therefore has to be set before it. It also
    // resets the density and JFIF fields, so those are filled in afterwards.
    jpeg_set_defaults(&s.info);
    jpeg_set_quality(&s.info, kJpegQuality, TRUE);
    s.info.write_JFIF_header = TRUE;
    s.info.density_unit = 1;  // dots per inch; the field holds at most 65535
    s.info.X_density = s.info.Y_density = static_cast<UINT16>(std::min(dpi, 65535));
    jpeg_start_compress(&s.info, TRUE);
    return true;
}

bool JpegRow(JpegState& s, const uint8_t* row) {
    if (setjmp(s.error.jump)) return false;
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};  // read only
    // The destination never suspends, so a row is either taken whole, giving 1, or an error jumps
    // back above.
    return jpeg_write_scanlines(&s.info, rows, 1) == 1;
}

bool JpegEnd(JpegState& s) {
    if (setjmp(s.error.jump)) return false;
    jpeg_finish_compress(&s.info);
    return true;
}

class JpegEncoder final : public CvxImageEncoder {
public:
    explicit JpegEncoder(CmvMemoryStream& out) : out_(out) {}
    ~JpegEncoder() override { Destroy(); }

    void BeginImage(int32_t width, int32_t height, int32_t dpi) override {
        StartImage(width, height, dpi, "JPEG", JPEG_MAX_DIMENSION);
        Destroy();
        // The library is loaded ahead of the first call into it, which is jpeg_std_error below.
        if (!LoadJpegLibrary())
            throw CvxException(marvane::Utf8ToUtf16(JpegLibraryFailure()) + u".");
        out_.Seek(0, 2);
        state_.reset(new JpegState);
        state_->sink.out = &out_;
        // Fills the whole error table with defaults, so the three replacements must follow it. It
        // must also precede JpegStart, since jpeg_create_compress can already report an error.
        state_->info.err = jpeg_std_error(&state_->error.mgr);
        state_->error.mgr.error_exit = JpegErrorExit;
        state_->error.mgr.emit_message = JpegMessage;
        state_->error.mgr.output_message = JpegOutput;
        if (!JpegStart(*state_, static_cast<uint32_t>(width), static_cast<uint32_t>(height), dpi))
            throw CvxException("Encode image failed.");
    }

    void EndImage() override {
        CheckComplete();
        const bool ended = JpegEnd(*state_);
        Destroy();
        if (!ended) throw CvxException("Encode image failed.");
    }

protected:
    void WriteRow(const uint8_t* pixels) override {
        if (!JpegRow(*state_, pixels)) throw CvxException("Encode image failed.");
    }

private:
    void Destroy() {
        // The test of created keeps libjpeg from being asked to release a struct it never finished
        // setting up.
        if (state_ && state_->created) jpeg_destroy_compress(&state_->info);
        state_.reset();
    }
    CmvMemoryStream& out_;
    std::unique_ptr<JpegState> state_;
};

// ---- TIFF: one file, one directory (page) per image, written through client procedures -------

// The file as libtiff sees it: the stream from where the file began.
struct TiffSink {
    CmvMemoryStream* out;
    int32_t start;
};

// Reading is needed although the file is being written: to chain a further page, libtiff reads
// back part of a directory it wrote earlier.
tmsize_t TiffRead(thandle_t h, void* bytes, tmsize_t count) {
    auto* s = static_cast<TiffSink*>(h);
    if (count <= 0 || count > INT32_MAX) return 0;
    return s->out->ReadSome(bytes, static_cast<int32_t>(count));
}

tmsize_t TiffWrite(thandle_t h, void* bytes, tmsize_t count) {
    auto* s = static_cast<TiffSink*>(h);
    if (count < 0 || !WriteSafely(*s->out, bytes, static_cast<size_t>(count))) return -1;
    return count;
}

// Translates between offsets in the file and positions in the stream: with start 100, an absolute
// seek to 8 moves the stream to 108 and returns 8. A backward relative offset arrives as a huge
// unsigned number, and the cast to int64_t makes it negative again.
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
    auto* s = static_cast<TiffSink*>(h);
    const int64_t position = s->out->position() - s->start;
    const int64_t size = s->out->size() - s->start;
    int64_t target = static_cast<int64_t>(offset);
    if (whence == SEEK_CUR)
        target += position;
    else if (whence == SEEK_END)
        target += size;
    else if (whence != SEEK_SET)
        return static_cast<toff_t>(-1);
    if (target < 0 || target + s->start > kMaxStreamBytes) return static_cast<toff_t>(-1);
    try {
        s->out->Seek(static_cast<int32_t>(target + s->start), 0);
    } catch (...) {
        return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(target);
}

// The stream belongs to the caller and stays usable, so there is nothing to close.
int TiffClose(thandle_t) {
    return 0;
}

toff_t TiffSize(thandle_t h) {
    auto* s = static_cast<TiffSink*>(h);
    return static_cast<toff_t>(s->out->size() - s->start);
}

// Returning 0 says the file cannot be mapped into memory, so libtiff uses the read procedure.
int TiffMap(thandle_t, void**, toff_t*) {
    return 0;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

// libtiff's messages go nowhere; returning 1 keeps them from the process-wide handlers.
int TiffMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Bytes of one strip at most: LZW starts afresh in each strip.
constexpr int64_t kTiffStripBytes = 1 << 16;

class TiffEncoder final : public CvxImageEncoder {
public:
    explicit TiffEncoder(CmvMemoryStream& out) : sink_{&out, 0} {}
    // Closing a file that is still open can write to the stream, so the stream must outlive the
    // encoder.
    ~TiffEncoder() override { Close(); }

    void BeginImage(int32_t width, int32_t height, int32_t dpi) override {
        StartImage(width, height, dpi, "TIFF", INT32_MAX);
        // Only the first image opens the file; later ones add pages to it until Finish closes it.
        if (!tif_) Open();
        // Width 1000 gives 65536 / 3000 = 21 rows a strip. Width 30000 needs 90000 bytes a row, so
        // the division gives 0 and is raised to 1; a low image gets a single strip of its full
        // height.
        const uint32_t rowsPerStrip = static_cast<uint32_t>(
            std::clamp<int64_t>(kTiffStripBytes / (int64_t{width} * 3), 1, height));
        const float resolution = static_cast<float>(dpi);
        // TIFFSetField is variadic and reads each value by the type its tag expects, so the
        // argument types matter as much as the values. The first failure stops the chain.
        const bool set =
            TIFFSetField(tif_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
            TIFFSetField(tif_, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width)) &&
            TIFFSetField(tif_, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height)) &&
            TIFFSetField(tif_, TIFFTAG_BITSPERSAMPLE, 8) &&
            TIFFSetField(tif_, TIFFTAG_SAMPLESPERPIXEL, 3) &&
            TIFFSetField(tif_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(tif_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif_, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(tif_, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
            TIFFSetField(tif_, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) &&
            TIFFSetField(tif_, TIFFTAG_XRESOLUTION, resolution) &&
            TIFFSetField(tif_, TIFFTAG_YRESOLUTION, resolution) &&
            TIFFSetField(tif_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (!set) throw CvxException("Create TIF image failed.");
        row_.reset(new uint8_t[static_cast<size_t>(width) * 3]);
        next_ = 0;
    }

    void EndImage() override {
        CheckComplete();
        // Writes out the pending strip and the page's directory, then starts an empty directory.
        // That is why BeginImage sets every tag again for each page.
        if (!TIFFWriteDirectory(tif_)) throw CvxException("tif_image.Encode failed.");
    }

    void Finish() override {
        if (!tif_) return;
        // TIFFClose returns no result, so the flush comes first to learn whether the last bytes
        // were written. Closing sets tif_ to null, so a second Finish does nothing and a later
        // BeginImage starts a new file at the end of the stream.
        const bool flushed = TIFFFlush(tif_) != 0;
        Close();
        sink_.out->Seek(0, 2);
        if (!flushed) throw CvxException("tif_image.Encode failed.");
    }

protected:
    void WriteRow(const uint8_t* pixels) override {
        uint8_t* dst = row_.get();
        for (int32_t x = 0; x < width_; ++x, pixels += 4, dst += 3) {
            dst[0] = pixels[kRed];
            dst[1] = pixels[kGreen];
            dst[2] = pixels[kBlue];
        }
        // Row numbers start at 0 on each page. The final 0 is the sample plane, which has no
        // effect when the colours are interleaved.
        if (TIFFWriteScanline(tif_, row_.get(), static_cast<uint32_t>(next_++), 0) < 0)
            throw CvxException("tif_image.Encode failed.");
    }

private:
    void Open() {
        sink_.out->Seek(0, 2);
        // Offsets inside a TIFF count from its own first byte, so the current end of the stream
        // becomes offset 0.
        sink_.start = sink_.out->size();
        if (!LoadTiffLibrary())
            throw CvxException(marvane::Utf8ToUtf16(TiffLibraryFailure()) + u".");
        options_ = TIFFOpenOptionsAlloc();
        if (options_) {
            TIFFOpenOptionsSetErrorHandlerExtR(options_, TiffMessage, nullptr);
            TIFFOpenOptionsSetWarningHandlerExtR(options_, TiffMessage, nullptr);
            tif_ = TIFFClientOpenExt("image", "w", &sink_, TiffRead, TiffWrite, TiffSeek,
                                     TiffClose, TiffSize, TiffMap, TiffUnmap, options_);
        }
        if (!tif_) throw CvxException("Create TIF image failed.");
    }
    // Also serves after an Open that failed halfway, when options_ may exist without tif_.
    void Close() {
        if (tif_) TIFFClose(tif_);
        if (options_) TIFFOpenOptionsFree(options_);
        tif_ = nullptr;
        options_ = nullptr;
    }
    TiffSink sink_;
    TIFF* tif_ = nullptr;
    TIFFOpenOptions* options_ = nullptr;
    int32_t next_ = 0;
    std::unique_ptr<uint8_t[]> row_;
};

}  // namespace encoding
}  // namespace

CvxImageEncoder::~CvxImageEncoder() = default;

void CvxImageEncoder::StartImage(int32_t width, int32_t height, int32_t dpi, const char* format,
                                 int64_t maxSide, int64_t bytesPerRow, int64_t maxBytes) {
    if (width < 1 || height < 1 || dpi < 1)
        throw CvxException(marvane::StringFormat(
            u"An image of %d x %d pixels at %d DPI cannot be encoded: each must be at least 1.",
            width, height, dpi));
    if (width > maxSide || height > maxSide)
        throw CvxException(marvane::StringFormat(
            "A %S image holds at most %d pixels a side; this one would be %d x %d pixels.",
            format, maxSide, width, height));
    // The 54 is the BMP header, the one caller that gives a row size; with the default of 0 this
    // check is skipped.
    if (bytesPerRow > 0 && bytesPerRow * height + 54 > maxBytes)
        throw CvxException(marvane::StringFormat(
            "A %S image of %d x %d pixels would take %S bytes; at most %S are possible.", format,
            width, height, std::to_string(bytesPerRow * height + 54), std::to_string(maxBytes)));
    // Nothing is stored until all checks have passed, so a refused size leaves the previous values
    // in place.
    width_ = width;
    height_ = height;
    dpi_ = dpi;
    rowsLeft_ = height;
    // The buffer fits one width only; WriteRows makes a new one when the next image first needs
    // it.
    opaque_.reset();
}

void CvxImageEncoder::CheckComplete() const {
    if (rowsLeft_ != 0)
        throw CvxException(marvane::StringFormat(
            "The image ended with %d of its %d rows not written.", rowsLeft_, height_));
}

void CvxImageEncoder::WriteRows(const uint8_t* rows, int32_t stride, int32_t count, bool alpha) {
    // The band is refused as a whole before any of its rows is written; a count of 0 is accepted
    // and does nothing.
    if (count < 0 || count > rowsLeft_)
        throw CvxException(marvane::StringFormat(
            "%d rows cannot be written: the image has %d rows left.", count, rowsLeft_));
    if (alpha && !opaque_) opaque_.reset(new uint8_t[static_cast<size_t>(width_) * 4]);
    for (int32_t i = 0; i < count; ++i) {
        // The product is formed in pointer width: 600000 rows of 4000 bytes lie 2.4 billion bytes
        // on, more than int32_t holds.
        const uint8_t* row = rows + static_cast<ptrdiff_t>(i) * stride;
        if (alpha) {
            encoding::LayOnWhite(row, opaque_.get(), width_);
            row = opaque_.get();
        }
        WriteRow(row);
        // Counted only after WriteRow returns, so a row that threw still counts as missing and
        // CheckComplete refuses to end the image.
        --rowsLeft_;
    }
}

// The encoder keeps a reference to the stream, so the stream must live at least as long.
std::unique_ptr<CvxImageEncoder> CreateImageEncoder(ImageFileKind kind, CmvMemoryStream& out) {
    switch (kind) {
        case ImageFileKind::Bmp:
            return std::make_unique<encoding::BmpEncoder>(out);
        case ImageFileKind::Png:
            return std::make_unique<encoding::PngEncoder>(out);
        case ImageFileKind::Jpeg:
            return std::make_unique<encoding::JpegEncoder>(out);
        case ImageFileKind::Tiff:
            return std::make_unique<encoding::TiffEncoder>(out);
    }
    throw CvxException("No encoder exists for this image format.");
}

void EncodeImage(ImageFileKind kind, const uint8_t* pixels, int32_t width, int32_t height,
                 int32_t stride, bool alpha, int32_t dpi, CmvMemoryStream& out) {
    std::unique_ptr<CvxImageEncoder> encoder = CreateImageEncoder(kind, out);
    encoder->BeginImage(width, height, dpi);
    encoder->WriteRows(pixels, stride, height, alpha);
    encoder->EndImage();
    encoder->Finish();
}

void EncodeImage(ImageFileKind kind, cairo_surface_t* surface, int32_t dpi, CmvMemoryStream& out) {
    // The library is loaded before the first cairo call. A null surface skips this and gets the
    // error below.
    if (surface && !LoadCairoLibrary())
        throw CvxException(marvane::Utf8ToUtf16(CairoLibraryFailure()) + u".");
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        throw CvxException("The surface holds no image.");
    // Drawing that cairo still holds back must reach the pixel memory before it is read.
    cairo_surface_flush(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if ((format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || !data)
        throw CvxException("The surface's pixels are not 32-bit colour.");
    // Only ARGB32 is laid on white; the top byte of RGB24 is undefined and must not be taken for
    // alpha.
    EncodeImage(kind, data, cairo_image_surface_get_width(surface),
                cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface),
                format == CAIRO_FORMAT_ARGB32, dpi, out);
}

}  // namespace vexil
