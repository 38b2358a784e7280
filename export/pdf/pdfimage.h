// Image XObjects of a PDF document: JPEG data embedded unchanged behind DCTDecode, PNG data
// decoded with libpng into raw samples (with a soft-mask image for an alpha channel or
// transparency chunk), and plain pixel buffers.
//
// Failures (CpdfException): 0x1031 JPEG without a start-of-image marker; 0x1063 a JPEG marker
// without its 0xFF byte, a broken segment length or an unsupported component count; 0x103B not
// a PNG signature; 0x1015 the PNG reader cannot be made; 0x1043 any error libpng reports, a PNG
// over 32,767 pixels a side or 256 MiB of samples, or a palette image without a palette (detail
// 0x1005); 0x1039 a pixel buffer that does not fit its size. Data that ends early throws the
// memory stream's CmvException. Image bytes are only read, never kept or freed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export/pdf/pdfobjects.h"

namespace marvane {

// Layouts of plain pixel buffers.
enum CpdfPixelFormat : int {
    kPdfPixelGray8 = 1,   // one byte per pixel
    kPdfPixelRgb24 = 3,   // R, G, B
    kPdfPixelRgba32 = 4,  // R, G, B, alpha (not premultiplied)
};

class CpdfImage : public CpdfStreamDict {
public:
    // Larger PNG images are refused before their samples are decoded.
    static constexpr uint32_t kMaxPngSide = 32767;
    static constexpr uint64_t kMaxPngSamples = 256ull << 20;

    // Registers the image (and its Length) in the table; "Type" /XObject, "Subtype" /Image.
    static CpdfImage* Create(CpdfXrefTable& xref);
    CpdfImage();

    // The JPEG file becomes the image data; its frame header gives size and colour space.
    void LoadJpeg(CmvMemoryStream& stream);
    void ParseJpegHeader(CmvMemoryStream& stream);
    // Reads the 8-byte signature (0x103B when it is not PNG's), then LoadPng.
    void CheckPngSignature(CmvMemoryStream& stream);
    // The PNG after its signature: samples of 1-8 bits per component, 16-bit images stripped to
    // 8; a soft mask for an alpha channel, palette transparency or a transparent colour.
    void LoadPng(CmvMemoryStream& stream);
    // Samples of a pixel buffer (rows `stride` bytes apart); RGBA gets a soft mask unless every
    // pixel is opaque.
    void LoadPixels(const uint8_t* pixels, int width, int height, int stride, int format);

    // The soft-mask image, or null.
    CpdfStreamDict* softMask() const { return softMask_; }

private:
    CpdfStreamDict* CreateSoftMask(uint32_t width, uint32_t height);
    void AddSize(uint32_t width, uint32_t height);

    CpdfStreamDict* softMask_ = nullptr;
};

}  // namespace marvane
