// The BMP and icon readers. Every size field of the file is checked against the bytes that are
// there before it is used: header sizes, the pixel offset, the palette (at most 2^bits entries),
// rows x stride, RLE runs (inside the image) and icon directory entries (inside the file).
#include <algorithm>
#include <cstring>

#include "render/graphics/image.h"
#include "render/graphics/imagecodecs.h"

namespace vexil::imagecodecs {

namespace {

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

// One bit-field channel: where it sits and how far it reaches.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit Channel(uint32_t m = 0) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        max = m >> shift;
    }
    uint8_t Get(uint32_t v) const {
        if (!max) return 0;
        return static_cast<uint8_t>(uint64_t{(v & mask) >> shift} * 255 / max);
    }
};

// The part of a bitmap a decode makes: columns x0..x1 and rows y0..y1 counted from the top.
struct DibWindow {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Decodes RLE8 or RLE4 data of a w x h bitmap into a blank palette image (bottom-up) that shows
// the window's part of it, at the image's size: each pixel lands on the image's pixel under it.
// Every run must stay inside its row and the data must end with the end-of-bitmap mark.
bool DecodeRle(const uint8_t* p, size_t n, bool rle4, int64_t w, int64_t h, const DibWindow& win,
               CvxImage& image) {
    const int64_t tw = image.GetWidth(), th = image.GetHeight();
    const int64_t ww = win.x1 - win.x0, wh = win.y1 - win.y0;
    int64_t x = 0, y = 0;
    size_t i = 0;
    auto put = [&](uint8_t index) {
        const int64_t fromTop = h - 1 - y;
        if (x >= win.x0 && x < win.x1 && fromTop >= win.y0 && fromTop < win.y1)
            image.SetPixelIndex(static_cast<int32_t>((x - win.x0) * tw / ww),
                                static_cast<int32_t>(th - 1 - (fromTop - win.y0) * th / wh),
                                index);
        ++x;
    };
    while (i + 2 <= n) {
        const uint8_t count = p[i], value = p[i + 1];
        i += 2;
        if (count > 0) {
            if (y >= h || x + count > w) return false;
            for (int k = 0; k < count; ++k)
                put(rle4 ? static_cast<uint8_t>((k & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++y;
                break;
            case 1:
                return true;  // end of bitmap
            case 2:           // move
                if (i + 2 > n) return false;
                x += p[i];
                y += p[i + 1];
                i += 2;
                if (x > w || y > h) return false;
                break;
            default: {  // a literal run, padded to a 16-bit boundary
                const size_t bytes = rle4 ? (value + 1u) / 2 : value;
                if (i + bytes > n || y >= h || x + value > w) return false;
                for (int k = 0; k < value; ++k)
                    put(rle4 ? static_cast<uint8_t>((k & 1) ? p[i + k / 2] & 0x0F
                                                            : p[i + k / 2] >> 4)
                             : p[i + k]);
                i += bytes + (bytes & 1);
                break;
            }
        }
    }
    return false;  // no end-of-bitmap mark within the data
}

// A device-independent bitmap: the info header at `data + info` within `size` bytes, its
// pixels at `pixels` (a BMP file's offset), or right after the palette when `pixels` is 0. An
// icon's bitmap has twice its height (colour rows, then the AND mask, which becomes alpha).
// Above 0, `maxWidth` and `maxHeight` bound the image made (not for icons), which shows the
// window's part of the bitmap (all of it without one): a larger part is sampled down as it is
// read.
bool DecodeDib(const uint8_t* data, size_t size, size_t info, size_t pixels, bool icon,
               int32_t type, CvxImage& image, int32_t maxWidth = 0, int32_t maxHeight = 0,
               const DibWindow* window = nullptr) {
    if (info > size || size - info < 4) return false;
    const uint8_t* h = data + info;
    const uint32_t headerSize = U32(h);
    const bool core = headerSize == 12;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return false;
    if (size - info < headerSize) return false;

    int64_t width = 0, height = 0;
    uint32_t bpp = 0, compression = kRgb, colorsUsed = 0;
    if (core) {
        width = U16(h + 4);
        height = U16(h + 6);
        bpp = U16(h + 10);
    } else {
        width = static_cast<int32_t>(U32(h + 4));
        height = static_cast<int32_t>(U32(h + 8));
        bpp = U16(h + 14);
        compression = U32(h + 16);
        colorsUsed = U32(h + 32);
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (icon) {
        if (topDown) return false;
        height /= 2;
    }
    if (!SizeAllowed(width, height)) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    const bool rle = compression == kRle8 || compression == kRle4;
    if ((compression == kRle8 && bpp != 8) || (compression == kRle4 && bpp != 4)) return false;
    if ((compression == kBitFields || compression == kAlphaBitFields) && bpp != 16 && bpp != 32)
        return false;
    if (compression != kRgb && !rle && compression != kBitFields && compression != kAlphaBitFields)
        return false;
    if (rle && (topDown || icon)) return false;

    // Bit fields: inside the larger headers, or right after the 40-byte one.
    size_t pos = info + headerSize;
    uint32_t masks[4] = {0, 0, 0, 0};
    if (compression == kBitFields || compression == kAlphaBitFields) {
        const int count = compression == kAlphaBitFields ? 4 : 3;
        const uint8_t* m = h + 40;
        if (headerSize == 40) {
            if (size - pos < static_cast<size_t>(count) * 4) return false;
            m = data + pos;
            pos += static_cast<size_t>(count) * 4;
        }
        for (int k = 0; k < count; ++k) masks[k] = U32(m + 4 * k);
        if (headerSize >= 56) masks[3] = U32(h + 52);
    } else if (bpp == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bpp == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        if (icon) masks[3] = 0xFF000000u;  // icons keep alpha in the fourth byte
    }

    // Palette.
    const bool indexed = bpp <= 8;
    uint32_t colors = 0;
    if (indexed) {
        const uint32_t full = 1u << bpp;
        if (colorsUsed > full) return false;
        colors = colorsUsed ? colorsUsed : full;
    } else if (colorsUsed > 0) {
        if (colorsUsed > 256) return false;
        colors = colorsUsed;  // an optional palette for displays; skipped
    }
    const size_t entry = core ? 3 : 4;
    if ((size - pos) / entry < colors) return false;
    const uint8_t* palette = data + pos;
    pos += colors * entry;

    if (pixels == 0) pixels = pos;
    if (pixels > size) return false;
    const uint8_t* src = data + pixels;
    const size_t available = size - pixels;

    const int32_t w = static_cast<int32_t>(width), hgt = static_cast<int32_t>(height);
    const size_t stride = static_cast<size_t>(ImageStride(w, static_cast<int32_t>(bpp)));
    const size_t andStride = static_cast<size_t>(ImageStride(w, 1));
    if (!rle) {
        const size_t needed =
            stride * static_cast<size_t>(hgt) + (icon ? andStride * static_cast<size_t>(hgt) : 0);
        if (available < needed) return false;
    }

    DibWindow win{0, 0, w, hgt};
    if (window && !icon) {
        win.x0 = std::clamp<int64_t>(window->x0, 0, w - 1);
        win.y0 = std::clamp<int64_t>(window->y0, 0, hgt - 1);
        win.x1 = std::clamp<int64_t>(window->x1, win.x0 + 1, w);
        win.y1 = std::clamp<int64_t>(window->y1, win.y0 + 1, hgt);
    }
    const int64_t ww = win.x1 - win.x0, wh = win.y1 - win.y0;
    const int32_t tw = static_cast<int32_t>(maxWidth > 0 && !icon ? std::min<int64_t>(ww, maxWidth) : ww);
    const int32_t th = static_cast<int32_t>(maxHeight > 0 && !icon ? std::min<int64_t>(wh, maxHeight) : wh);
    if (!image.Create(tw, th, indexed ? static_cast<int32_t>(bpp) : 24, type)) return false;
    if (indexed)
        for (uint32_t k = 0; k < colors; ++k) {
            const uint8_t* c = palette + k * entry;
            image.SetPaletteColor(static_cast<int32_t>(k), c[2], c[1], c[0]);
        }

    if (rle) return DecodeRle(src, available, compression == kRle4, w, hgt, win, image);

    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    if (alpha.mask) image.AlphaCreate();
    if (tw < w || th < hgt) {
        // A part, or sampled down: each pixel of the image takes the bitmap's pixel under it.
        for (int32_t ty = 0; ty < th; ++ty) {
            const int64_t fromTop = win.y0 + int64_t{th - 1 - ty} * wh / th;
            const int64_t y = hgt - 1 - fromTop;  // the row counted from the bottom
            const uint8_t* row = src + stride * static_cast<size_t>(topDown ? fromTop : y);
            uint8_t* dst = image.GetBits(ty);
            uint8_t* a = image.GetAlphaBits(ty);
            for (int32_t tx = 0; tx < tw; ++tx) {
                const int32_t x = static_cast<int32_t>(win.x0 + int64_t{tx} * ww / tw);
                if (indexed) {
                    const size_t bit = size_t(x) * bpp;
                    const uint8_t v = static_cast<uint8_t>(
                        (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1));
                    image.SetPixelIndex(tx, ty, v);
                } else if (bpp == 24) {
                    std::memcpy(dst + 3 * size_t(tx), row + 3 * size_t(x), 3);
                } else {
                    const uint32_t v = bpp == 16 ? U16(row + 2 * size_t(x)) : U32(row + 4 * size_t(x));
                    dst[3 * tx] = blue.Get(v);
                    dst[3 * tx + 1] = green.Get(v);
                    dst[3 * tx + 2] = red.Get(v);
                    if (a) a[tx] = alpha.Get(v);
                }
            }
        }
        return true;
    }
    bool anyAlpha = false;
    for (int32_t r = 0; r < hgt; ++r) {
        const uint8_t* row = src + stride * static_cast<size_t>(r);
        const int32_t y = topDown ? hgt - 1 - r : r;
        uint8_t* dst = image.GetBits(y);
        if (bpp <= 8 || bpp == 24) {
            std::memcpy(dst, row, stride);
            continue;
        }
        uint8_t* a = image.GetAlphaBits(y);
        for (int32_t x = 0; x < w; ++x, dst += 3) {
            const uint32_t v = bpp == 16 ? U16(row + 2 * x) : U32(row + 4 * x);
            dst[0] = blue.Get(v);
            dst[1] = green.Get(v);
            dst[2] = red.Get(v);
            if (a) {
                a[x] = alpha.Get(v);
                anyAlpha = anyAlpha || a[x] != 0;
            }
        }
    }
    if (icon) {
        // A 32-bit icon whose fourth bytes are all 0 has no alpha of its own: its mask decides.
        if (!anyAlpha) {
            image.AlphaDelete();
            image.AlphaCreate();
            const uint8_t* mask = src + stride * static_cast<size_t>(hgt);
            for (int32_t y = 0; y < hgt; ++y) {
                const uint8_t* m = mask + andStride * static_cast<size_t>(y);
                uint8_t* a = image.GetAlphaBits(y);
                for (int32_t x = 0; x < w; ++x) a[x] = ((m[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 255;
            }
        }
    }
    return true;
}

}  // namespace

bool DecodeDibAtMost(const uint8_t* dib, size_t size, int32_t maxWidth, int32_t maxHeight,
                     CvxImage& image, const int64_t* window) {
    DibWindow part;
    if (window) part = DibWindow{window[0], window[1], window[2], window[3]};
    return DecodeDib(dib, size, 0, 0, false, 1, image, std::max(maxWidth, 1),
                     std::max(maxHeight, 1), window ? &part : nullptr);
}

bool DibSize(const uint8_t* dib, size_t size, int64_t& width, int64_t& height) {
    width = height = 0;
    if (size < 12) return false;
    const uint32_t headerSize = U32(dib);
    if (headerSize == 12) {
        width = U16(dib + 4);
        height = U16(dib + 6);
    } else if (headerSize >= 40 && size >= 16) {
        width = static_cast<int32_t>(U32(dib + 4));
        height = static_cast<int32_t>(U32(dib + 8));
    } else {
        return false;
    }
    if (height < 0) height = -height;
    return width > 0 && height > 0;
}

bool DecodeBmp(const uint8_t* bytes, size_t count, CvxImage& image) {
    if (count < 14 + 4 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const uint32_t offset = U32(bytes + 10);
    if (offset < 14 + 12 || offset > count) return false;
    return DecodeDib(bytes, count, 14, offset, false, 1, image);
}

bool DecodeIco(const uint8_t* bytes, size_t count, CvxImage& image) {
    if (count < 6 || U16(bytes) != 0) return false;
    const uint16_t kind = U16(bytes + 2), entries = U16(bytes + 4);
    if ((kind != 1 && kind != 2) || entries == 0) return false;
    const size_t directoryEnd = 6 + size_t{entries} * 16;
    if (count < directoryEnd) return false;
    const uint8_t* e = bytes + 6;  // the first entry
    const uint32_t length = U32(e + 8), offset = U32(e + 12);
    if (length == 0 || offset < directoryEnd || offset > count || length > count - offset)
        return false;
    const uint8_t* sub = bytes + offset;
    if (length >= 8 && std::memcmp(sub, "\x89PNG\r\n\x1a\n", 8) == 0) {
        if (!DecodePng(sub, length, image)) return false;
        image.SetImageType(5);
        return true;
    }
    return DecodeDib(sub, length, 0, 0, true, 5, image);
}

}  // namespace vexil::imagecodecs
