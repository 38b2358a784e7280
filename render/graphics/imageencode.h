// The image kit's file encoders: BMP (our own, 24-bit, rows bottom-up), PNG (libpng), JPEG
// (libjpeg-turbo, quality 90) and TIFF (libtiff, LZW, several images in one file). They take
// pixel rows as a cairo image surface holds them, top row first, a few at a time, and append the
// file to a memory stream, so an image taller than any surface is written band by band. Every
// file is 24-bit RGB and states its resolution (PNG pHYs, JPEG density, TIFF resolution, BMP
// pixels per metre).
//
// Pixel rows: `width` 32-bit words in native byte order, 0xAARRGGBB (cairo's RGB24 and ARGB32).
// Without alpha the top byte is ignored; with alpha the colours are premultiplied and the
// picture is laid on white.
//
// Failure rules: a size beyond what the format holds (JPEG 65500 pixels a side, PNG 2^31 - 1,
// BMP and every file within the stream's 2 GB) is refused by BeginImage with a CvxException that
// names the size and the limit, before any byte of the image is written. A library failure
// throws CvxException "Encode image failed." (TIFF: "Create TIF image failed." when the file or a
// page cannot be set up, "tif_image.Encode failed." when its pixels cannot be written). No
// library error leaves the process or passes a C++ exception through C code. After a failure
// the encoder is spent and the stream holds a partial file, which the caller discards. An
// encoder is used by one thread at a time; encoders on different threads share nothing.
#pragma once

#include <cstdint>
#include <memory>

namespace marvane {
class CmvMemoryStream;
}

typedef struct _cairo_surface cairo_surface_t;

namespace vexil {

enum class ImageFileKind { Bmp, Png, Jpeg, Tiff };

class CvxImageEncoder {
public:
    virtual ~CvxImageEncoder();
    // Starts an image of width x height pixels at `dpi` pixels per inch (each at least 1).
    virtual void BeginImage(int32_t width, int32_t height, int32_t dpi) = 0;
    // The next `count` rows of the image, `stride` bytes apart; more rows than the image has
    // throw CvxException.
    void WriteRows(const uint8_t* rows, int32_t stride, int32_t count, bool alpha);
    // Ends the image once all its rows are written: a BMP, PNG or JPEG file is then complete in
    // the stream; a TIFF image becomes the file's next page.
    virtual void EndImage() = 0;
    // Ends the file: a TIFF file is complete in the stream only after this; the other formats
    // have nothing left to write.
    virtual void Finish() {}

protected:
    // Writes one row of opaque pixels (the top byte ignored).
    virtual void WriteRow(const uint8_t* pixels) = 0;
    // Checks the size and the resolution and starts counting rows; the formats' own limits
    // (`maxSide`, and `maxBytes` for an uncompressed file of `bytesPerRow` a row) come on top.
    void StartImage(int32_t width, int32_t height, int32_t dpi, const char* format,
                    int64_t maxSide, int64_t bytesPerRow = 0, int64_t maxBytes = 0);
    // Throws unless every row of the image was written.
    void CheckComplete() const;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t dpi_ = 0;

private:
    int32_t rowsLeft_ = 0;
    std::unique_ptr<uint8_t[]> opaque_;  // a row laid on white
};

// The encoder of a format, appending to `out` from its current end.
std::unique_ptr<CvxImageEncoder> CreateImageEncoder(ImageFileKind kind,
                                                    marvane::CmvMemoryStream& out);

// One image in one call (the pictures of the HTML, RTF and spreadsheet writers): the file of
// width x height pixels of `pixels` appended to `out`.
void EncodeImage(ImageFileKind kind, const uint8_t* pixels, int32_t width, int32_t height,
                 int32_t stride, bool alpha, int32_t dpi, marvane::CmvMemoryStream& out);
// The same from a cairo image surface (RGB24, or ARGB32 laid on white); another kind of surface
// or format throws CvxException.
void EncodeImage(ImageFileKind kind, cairo_surface_t* surface, int32_t dpi,
                 marvane::CmvMemoryStream& out);

}  // namespace vexil
