// Small PNG files for the model tests, written by hand (stored deflate blocks), and a picture
// decoder for the picture seam that reads their size from the IHDR chunk.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/model/controls/picture.h"

namespace modeltest {

inline uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline std::string BigEndian32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

inline std::string PngChunk(const std::string& type, const std::string& data) {
    return BigEndian32(static_cast<uint32_t>(data.size())) + type + data +
           BigEndian32(Crc32(type + data));
}

// A grey-scale PNG of width x height pixels whose shade is `shade` (8-bit, no interlace).
inline std::string MakePng(uint32_t width, uint32_t height, unsigned char shade) {
    std::string raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');  // filter: none
        raw.append(width, static_cast<char>(shade));
    }
    // zlib: header, one stored block, Adler-32 of the raw data.
    std::string z = "\x78\x01";
    z.push_back('\x01');
    const uint16_t n = static_cast<uint16_t>(raw.size());
    z.push_back(static_cast<char>(n & 0xFF));
    z.push_back(static_cast<char>(n >> 8));
    z.push_back(static_cast<char>(~n & 0xFF));
    z.push_back(static_cast<char>((~n >> 8) & 0xFF));
    z += raw;
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    z += BigEndian32((b << 16) | a);

    std::string ihdr = BigEndian32(width) + BigEndian32(height);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // depth 8, grey, deflate, no filter/interlace
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", z) +
           PngChunk("IEND", "");
}

// A decoded image as the test decoder makes it.
class TestImage : public vexil::CvxDecodedImage {
public:
    TestImage(int32_t w, int32_t h) : w_(w), h_(h) {}
    bool IsValid() const override { return true; }
    int32_t GetWidth() const override { return w_; }
    int32_t GetHeight() const override { return h_; }
    int32_t GetImageType() const override { return 4; }  // PNG

private:
    int32_t w_, h_;
};

// Reads the size of a PNG from its IHDR chunk; null for anything else. Counts its calls.
inline int g_decodeCalls = 0;
inline std::unique_ptr<vexil::CvxDecodedImage> DecodePngHeader(const uint8_t* bytes,
                                                               int32_t count) {
    ++g_decodeCalls;
    if (count < 24 || std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) != 0 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return nullptr;
    auto be = [&](int at) {
        return static_cast<int32_t>((uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
                                    (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3]);
    };
    return std::make_unique<TestImage>(be(16), be(20));
}

// Installs the header decoder for the life of the object.
class ScopedPngDecoder {
public:
    ScopedPngDecoder() {
        g_decodeCalls = 0;
        vexil::SetPictureDecoder(&DecodePngHeader);
    }
    ~ScopedPngDecoder() { vexil::SetPictureDecoder(nullptr); }
};

}  // namespace modeltest
