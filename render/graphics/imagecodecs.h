// The format readers behind CvxImage::Decode (kit-internal). Each fills `image` from the bytes
// of its format and returns false, leaving the image in any state, for bytes it cannot read.
// None throws for bad bytes or lets a library leave the process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexil {

class CvxImage;

namespace imagecodecs {

bool DecodePng(const uint8_t* bytes, size_t count, CvxImage& image);
bool DecodeJpeg(const uint8_t* bytes, size_t count, CvxImage& image);
bool DecodeGif(const uint8_t* bytes, size_t count, CvxImage& image);
bool DecodeTiff(const uint8_t* bytes, size_t count, CvxImage& image);
// A BMP file (the "BM" file header first).
bool DecodeBmp(const uint8_t* bytes, size_t count, CvxImage& image);
// A device-independent bitmap as a metafile carries it (the info header, its palette, its
// pixels) made at most maxWidth x maxHeight pixels: a larger one is sampled down while it is
// read, never made at its own size. With a window (left, top, right, bottom in the bitmap's
// pixels, counted from its top left) only that part is made.
bool DecodeDibAtMost(const uint8_t* dib, size_t size, int32_t maxWidth, int32_t maxHeight,
                     CvxImage& image, const int64_t* window = nullptr);
// The size a bitmap's info header declares (false when it declares none).
bool DibSize(const uint8_t* dib, size_t size, int64_t& width, int64_t& height);
// An icon or cursor file: its first image.
bool DecodeIco(const uint8_t* bytes, size_t count, CvxImage& image);

// Whether a width and height are within the image limits.
bool SizeAllowed(int64_t width, int64_t height);

}  // namespace imagecodecs
}  // namespace vexil
