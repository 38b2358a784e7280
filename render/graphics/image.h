// The image kit: decoded pictures as the drawing code uses them (`CvxImage`), the decoder that
// turns picture bytes of any supported format into one, and the start-up function that installs
// that decoder behind the model's picture seam.
//
// Image model: width x height pixels, rows bottom-up (row 0 is the bottom row), each row padded
// to a multiple of 4 bytes. Pixels are 1, 4 or 8-bit palette indexes (1-bit: most significant
// bit first; 4-bit: high nibble first) or 24-bit blue, green, red triples. An optional alpha
// plane holds one byte per pixel (0 transparent, 255 opaque), rows bottom-up, width bytes a row.
// The format code is the picture type (`tagVXPictureType`: 1 BMP, 2 GIF, 3 JPEG, 4 PNG,
// 5 icon, 6 TIFF, 10 WMF).
//
// Failure rules: the decoder never throws and never exits the process for bad bytes; an image
// it cannot read is invalid (width, height and format code 0). Sizes beyond kMaxSide a side or
// kMaxPixels in all are refused before anything is allocated. Pixel access outside the image
// reads 0 and writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/controls/picture.h"

namespace vexil {

// A palette entry.
struct VXRgbQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
};

class CvxImage : public CvxDecodedImage {
public:
    static constexpr int32_t kMaxSide = 32767;
    static constexpr int64_t kMaxPixels = int64_t{1} << 26;

    CvxImage() = default;  // invalid until created or decoded
    CvxImage(const CvxImage&) = default;
    CvxImage& operator=(const CvxImage&) = default;
    CvxImage(CvxImage&&) = default;
    CvxImage& operator=(CvxImage&&) = default;
    ~CvxImage() override;

    // A blank image (all pixels 0, palette black, no alpha) of `bpp` 1, 4, 8 or 24 bits; 32 is
    // taken as 24 (the alpha plane is separate). False, leaving the image invalid, for sizes
    // beyond the limits or another depth.
    bool Create(int32_t width, int32_t height, int32_t bpp, int32_t type = 0);
    // Decodes picture bytes, the format found from their first bytes. False, leaving the image
    // invalid, for bytes it cannot read.
    bool Decode(const uint8_t* bytes, size_t count);
    // Back to the invalid, empty image.
    void Destroy();

    bool IsValid() const override { return width_ > 0; }
    int32_t GetWidth() const override { return width_; }
    int32_t GetHeight() const override { return height_; }
    int32_t GetImageType() const override { return width_ > 0 ? type_ : 0; }
    void SetImageType(int32_t type) { type_ = type; }

    int32_t GetBpp() const { return bpp_; }
    // Bytes a row (a multiple of 4).
    int32_t GetEffWidth() const { return stride_; }
    // The bytes of row `y` (0 = bottom); null outside the image.
    uint8_t* GetBits(int32_t y = 0);
    const uint8_t* GetBits(int32_t y = 0) const;

    // Palette (1, 4 and 8 bits): 2^bpp entries; empty for 24 bits.
    int32_t GetNumColors() const { return static_cast<int32_t>(palette_.size()); }
    const VXRgbQuad* GetPalette() const { return palette_.empty() ? nullptr : palette_.data(); }
    VXRgbQuad GetPaletteColor(int32_t index) const;
    void SetPaletteColor(int32_t index, uint8_t red, uint8_t green, uint8_t blue);
    // A grey ramp from black to white over all entries.
    void SetGrayPalette();

    // Alpha plane.
    bool HasAlpha() const { return !alpha_.empty(); }
    // Creates an opaque alpha plane (kept when there is one already).
    void AlphaCreate();
    void AlphaDelete() { alpha_.clear(); }
    // The alpha bytes of row `y` (0 = bottom); null without alpha or outside the image.
    uint8_t* GetAlphaBits(int32_t y = 0);
    const uint8_t* GetAlphaBits(int32_t y = 0) const;
    uint8_t GetPixelAlpha(int32_t x, int32_t y) const;

    // Pixels by position (y = 0 is the bottom row). The index of a palette image (0 for 24
    // bits); the colour of any image (alpha in `reserved`, 255 without an alpha plane).
    uint8_t GetPixelIndex(int32_t x, int32_t y) const;
    void SetPixelIndex(int32_t x, int32_t y, uint8_t index);
    VXRgbQuad GetPixelColor(int32_t x, int32_t y) const;
    // 24 bits only (nothing for palette images).
    void SetPixelColor(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue);

    // Quarter turns, counter-clockwise (left) and clockwise (right), as seen on the page;
    // flip swaps top and bottom, mirror left and right. Palette, depth, alpha and format code
    // are kept. False (image unchanged) for an invalid image.
    bool RotateLeft();
    bool RotateRight();
    bool Flip();
    bool Mirror();

private:
    enum class Turn { Left, Right, Mirror };
    bool Rearrange(Turn turn);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bpp_ = 0;
    int32_t stride_ = 0;
    int32_t type_ = 0;
    std::vector<uint8_t> bits_;
    std::vector<VXRgbQuad> palette_;
    std::vector<uint8_t> alpha_;
};

// Bytes a row for `width` pixels of `bpp` bits, padded to 4 bytes.
inline int32_t ImageStride(int32_t width, int32_t bpp) {
    return static_cast<int32_t>(((int64_t{width} * bpp + 31) / 32) * 4);
}

// The image's pixels as 32-bit words 0xAARRGGBB in native byte order, rows top-down, `width`
// words a row (cairo's RGB24 and ARGB32 layout). Without `withAlpha`, or for an image without
// an alpha plane, the top byte is 0xFF; with it, the colours are premultiplied by the alpha.
std::vector<uint32_t> ImagePixelsArgb(const CvxImage& image, bool withAlpha);

// The picture type found from the first bytes (0 when no format matches).
int32_t DetectPictureType(const uint8_t* bytes, size_t count);

// The picture decoder of the model's seam: always an image object (a CvxWmfImage for a metafile
// it reads), invalid for bytes it cannot read; never throws.
std::unique_ptr<CvxDecodedImage> DecodePicture(const uint8_t* bytes, int32_t count);

// Installs DecodePicture as the process's picture decoder (drawing environment start-up).
void InstallPictureDecoder();

// The picture's decoded image (decoding it on first use), for a metafile its raster; null when
// the picture holds no valid image or its image does not come from this kit.
CvxImage* GetPictureImage(CvxPicture& picture);

}  // namespace vexil
