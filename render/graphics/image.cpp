/*
 * Keeps an image as separate pixel, palette and alpha buffers and converts it to the word layout
 * used for drawing. Create sets the dimensions and sizes the buffers, and the accessors compute
 * offsets from those dimensions, so the two must change together. The turns and the mirror fill a
 * second image and move it over this one, while Flip swaps rows in place. DecodePicture chooses
 * between a metafile object and a plain image, and InstallPictureDecoder registers it as the
 * picture decoder. GetPictureImage later finds the drawable image behind either kind, and
 * ImagePixelsArgb reads an image out top row first.
 */
#include "render/graphics/image.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "render/graphics/wmf.h"

namespace vexil {

CvxImage::~CvxImage() = default;

bool CvxImage::Create(int32_t width, int32_t height, int32_t bpp, int32_t type) {
    // The old content goes before the arguments are checked, so a refused size or depth leaves the
    // image empty rather than unchanged.
    Destroy();
    if (bpp == 32) bpp = 24;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return false;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        int64_t{width} * height > kMaxPixels)
        return false;
    try {
        const int32_t stride = ImageStride(width, bpp);
        // The stride includes padding: 5 pixels of 24 bits need 15 bytes and get 16. Both factors
        // are widened before multiplying so the product is computed in size_t.
        bits_.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
        if (bpp <= 8) palette_.assign(size_t{1} << bpp, VXRgbQuad{});
        width_ = width;
        height_ = height;
        bpp_ = bpp;
        stride_ = stride;
        type_ = type;
    } catch (const std::bad_alloc&) {
        // The dimensions are set only after both allocations, so this mainly frees a pixel buffer
        // whose palette could not be allocated.
        Destroy();
        return false;
    }
    return true;
}

void CvxImage::Destroy() {
    width_ = height_ = bpp_ = stride_ = type_ = 0;
    // Swapping with an empty vector gives the memory back at once, whereas clear() would keep the
    // capacity. The palette has at most 256 entries, so clearing it is enough.
    std::vector<uint8_t>().swap(bits_);
    palette_.clear();
    std::vector<uint8_t>().swap(alpha_);
}

uint8_t* CvxImage::GetBits(int32_t y) {
    if (y < 0 || y >= height_) return nullptr;
    return bits_.data() + static_cast<size_t>(y) * static_cast<size_t>(stride_);
}

const uint8_t* CvxImage::GetBits(int32_t y) const {
    // Casting away const is sound here because the other overload only computes a pointer, and the
    // result becomes const again on return.
    return const_cast<CvxImage*>(this)->GetBits(y);
}

VXRgbQuad CvxImage::GetPaletteColor(int32_t index) const {
    if (index < 0 || index >= GetNumColors()) return VXRgbQuad{};
    return palette_[static_cast<size_t>(index)];
}

void CvxImage::SetPaletteColor(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
    if (index < 0 || index >= GetNumColors()) return;
    palette_[static_cast<size_t>(index)] = VXRgbQuad{blue, green, red, 0};
}

void CvxImage::SetGrayPalette() {
    const int32_t n = GetNumColors();
    for (int32_t i = 0; i < n; ++i) {
        // The ramp is spread over the palette size: 16 entries step by 17 (0, 17, ... 255), 2
        // entries give 0 and 255, and 256 entries give each index its own value. The test for n >
        // 1 avoids dividing by zero.
        const auto v = static_cast<uint8_t>(n > 1 ? i * 255 / (n - 1) : 0);
        SetPaletteColor(i, v, v, v);
    }
}

void CvxImage::AlphaCreate() {
    if (!IsValid() || HasAlpha()) return;
    // Alpha rows are width_ bytes with no padding, unlike pixel rows, so stride_ must not be used
    // to step through them.
    alpha_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 255);
}

uint8_t* CvxImage::GetAlphaBits(int32_t y) {
    if (alpha_.empty() || y < 0 || y >= height_) return nullptr;
    return alpha_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
}

const uint8_t* CvxImage::GetAlphaBits(int32_t y) const {
    return const_cast<CvxImage*>(this)->GetAlphaBits(y);
}

uint8_t CvxImage::GetPixelAlpha(int32_t x, int32_t y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return 0;
    if (alpha_.empty()) return 255;
    return alpha_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

uint8_t CvxImage::GetPixelIndex(int32_t x, int32_t y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return 0;
    const uint8_t* row = GetBits(y);
    switch (bpp_) {
        case 1:
            // The leftmost pixel is the top bit: x = 10 reads byte 1 and shifts by 5.
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
        case 8:
            return row[x];
        default:
            return 0;
    }
}

void CvxImage::SetPixelIndex(int32_t x, int32_t y, uint8_t index) {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
    uint8_t* row = GetBits(y);
    switch (bpp_) {
        case 1: {
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            row[x >> 3] =
                static_cast<uint8_t>((index & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
            break;
        }
        case 4: {
            uint8_t& b = row[x >> 1];
            // Only one nibble changes and the neighbouring pixel keeps its own. With x = 3, index
            // 5 and a byte of 0x2A, the result is 0x25.
            b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (index & 0x0F))
                        : static_cast<uint8_t>((b & 0x0F) | ((index & 0x0F) << 4));
            break;
        }
        case 8:
            row[x] = index;
            break;
        default:
            break;
    }
}

VXRgbQuad CvxImage::GetPixelColor(int32_t x, int32_t y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return VXRgbQuad{};
    VXRgbQuad c;
    if (bpp_ == 24) {
        const uint8_t* p = GetBits(y) + static_cast<size_t>(x) * 3;
        c = VXRgbQuad{p[0], p[1], p[2], 0};
    } else {
        c = GetPaletteColor(GetPixelIndex(x, y));
    }
    // This comes last because both branches above overwrite the whole entry, and for palette
    // images reserved would otherwise hold the palette's byte instead of the alpha.
    c.reserved = GetPixelAlpha(x, y);
    return c;
}

void CvxImage::SetPixelColor(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue) {
    if (bpp_ != 24 || x < 0 || x >= width_ || y < 0 || y >= height_) return;
    uint8_t* p = GetBits(y) + static_cast<size_t>(x) * 3;
    p[0] = blue;
    p[1] = green;
    p[2] = red;
}

// Builds the turned or mirrored image: each source pixel (sx, sy) goes to where the turn puts
// it. Whole bytes (8 and 24 bits) and the alpha plane are moved through row pointers; 1 and 4-bit
// indexes one by one. Padding bits of the new rows stay 0.
bool CvxImage::Rearrange(Turn turn) {
    if (!IsValid()) return false;
    const int32_t w = width_, h = height_;
    const bool swap = turn != Turn::Mirror;
    // The result is built apart from this image, so a failed Create leaves the original intact,
    // and no source pixel is overwritten before it has been read.
    CvxImage out;
    if (!out.Create(swap ? h : w, swap ? w : h, bpp_, type_)) return false;
    out.palette_ = palette_;
    if (HasAlpha()) out.AlphaCreate();
    // Destination of a source pixel; as seen on the page (y up), a left turn takes the top-left
    // corner to the bottom-left, a right turn to the top-right.
    auto target = [&](int32_t sx, int32_t sy) -> std::pair<int32_t, int32_t> {
        switch (turn) {
            case Turn::Left:
                return {h - 1 - sy, sx};
            case Turn::Right:
                return {sy, w - 1 - sx};
            default:
                return {w - 1 - sx, sy};
        }
    };
    const int32_t bytes = bpp_ / 8;  // 0 for 1 and 4 bits
    const size_t outStride = static_cast<size_t>(out.stride_);
    const size_t outWidth = static_cast<size_t>(out.width_);
    for (int32_t sy = 0; sy < h; ++sy) {
        const uint8_t* src = GetBits(sy);
        const uint8_t* srcAlpha = GetAlphaBits(sy);
        for (int32_t sx = 0; sx < w; ++sx) {
            const auto [dx, dy] = target(sx, sy);
            if (bytes == 3) {
                uint8_t* d = out.bits_.data() + static_cast<size_t>(dy) * outStride +
                             static_cast<size_t>(dx) * 3;
                const uint8_t* p = src + static_cast<size_t>(sx) * 3;
                d[0] = p[0], d[1] = p[1], d[2] = p[2];
            } else if (bytes == 1) {
                out.bits_[static_cast<size_t>(dy) * outStride + static_cast<size_t>(dx)] = src[sx];
            } else {
                // Several of these pixels share a byte, so each is merged into its destination
                // byte instead of being copied whole.
                out.SetPixelIndex(dx, dy, GetPixelIndex(sx, sy));
            }
            if (srcAlpha)
                out.alpha_[static_cast<size_t>(dy) * outWidth + static_cast<size_t>(dx)] =
                    srcAlpha[sx];
        }
    }
    *this = std::move(out);
    return true;
}

bool CvxImage::RotateLeft() {
    return Rearrange(Turn::Left);
}

bool CvxImage::RotateRight() {
    return Rearrange(Turn::Right);
}

bool CvxImage::Mirror() {
    return Rearrange(Turn::Mirror);
}

// Top and bottom swap whole rows, padding included.
bool CvxImage::Flip() {
    if (!IsValid()) return false;
    // The two indexes stop when they meet, so the middle row of an odd height stays where it is,
    // and a single row needs no swap.
    for (int32_t lo = 0, hi = height_ - 1; lo < hi; ++lo, --hi) {
        std::swap_ranges(GetBits(lo), GetBits(lo) + stride_, GetBits(hi));
        if (HasAlpha())
            std::swap_ranges(GetAlphaBits(lo), GetAlphaBits(lo) + width_, GetAlphaBits(hi));
    }
    return true;
}

std::unique_ptr<CvxDecodedImage> DecodePicture(const uint8_t* bytes, int32_t count) {
    // The metafile test must come first, because CvxImage::Decode has no case for type 10 and
    // would report such bytes as unreadable.
    if (bytes && count > 0 && DetectPictureType(bytes, static_cast<size_t>(count)) == 10) {
        // A metafile stays records; one this reader refuses is an invalid image.
        if (auto wmf = CvxWmfImage::Decode(bytes, static_cast<size_t>(count))) return wmf;
        return std::make_unique<CvxImage>();
    }
    auto image = std::make_unique<CvxImage>();
    try {
        if (bytes && count > 0) image->Decode(bytes, static_cast<size_t>(count));
    } catch (...) {
        image->Destroy();  // no decoder lets a failure out; this keeps the promise regardless
    }
    return image;
}

void InstallPictureDecoder() {
    SetPictureDecoder(&DecodePicture);
}

CvxImage* GetPictureImage(CvxPicture& picture) {
    CvxDecodedImage* decoded = picture.GetImage();
    // A metafile object is not itself a CvxImage, so its raster is handed out instead. The pointer
    // returned in either case is not owned by the caller.
    if (auto* wmf = dynamic_cast<CvxWmfImage*>(decoded)) return wmf->Raster();
    auto* image = dynamic_cast<CvxImage*>(decoded);
    return image && image->IsValid() ? image : nullptr;
}

std::vector<uint32_t> ImagePixelsArgb(const CvxImage& image, bool withAlpha) {
    const int32_t w = image.GetWidth(), h = image.GetHeight(), bpp = image.GetBpp();
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);
    const VXRgbQuad* palette = image.GetPalette();
    const int32_t colours = image.GetNumColors();
    auto paletteColour = [&](int32_t index) {
        // Pixel data can hold an index past the end of the palette; such a pixel becomes black
        // instead of reading beyond the array.
        if (!palette || index >= colours) return uint32_t{0};
        const VXRgbQuad& q = palette[index];
        return uint32_t{q.red} << 16 | uint32_t{q.green} << 8 | q.blue;
    };
    const bool alpha = withAlpha && image.HasAlpha();
    for (int32_t y = 0; y < h; ++y) {
        // Output row 0 is the top, while stored row 0 is the bottom: with h = 3, y = 0 reads row
        // 2. The alpha row must use the same index.
        const uint8_t* src = image.GetBits(h - 1 - y);
        const uint8_t* a = alpha ? image.GetAlphaBits(h - 1 - y) : nullptr;
        uint32_t* dst = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        if (!src) continue;
        for (int32_t x = 0; x < w; ++x) {
            uint32_t rgb = 0;
            switch (bpp) {
                case 24:
                    rgb = uint32_t{src[3 * x + 2]} << 16 | uint32_t{src[3 * x + 1]} << 8 |
                          src[3 * x];
                    break;
                case 8:
                    rgb = paletteColour(src[x]);
                    break;
                case 4:
                    rgb = paletteColour(x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0F);
                    break;
                case 1:
                    rgb = paletteColour((src[x / 8] >> (7 - x % 8)) & 1);
                    break;
                default:
                    break;
            }
            if (!a) {
                dst[x] = 0xFF000000u | rgb;
                continue;
            }
            const uint32_t k = a[x];
            // Adding 127 rounds the division to the nearest value: a colour of 200 at alpha 128
            // gives (25600 + 127) / 255 = 100. At alpha 255 the colour is unchanged, and at 0 it
            // becomes 0.
            auto scale = [k](uint32_t c) { return (c * k + 127) / 255; };
            dst[x] = k << 24 | scale(rgb >> 16 & 0xFF) << 16 | scale(rgb >> 8 & 0xFF) << 8 |
                     scale(rgb & 0xFF);
        }
    }
    return pixels;
}

}  // namespace vexil
