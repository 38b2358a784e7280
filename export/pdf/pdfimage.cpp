/*
 * Fills image dictionaries from three sources. JPEG data is stored as it is once its header has
 * given the size and colour space. A PNG is decoded by libpng into raw samples, with transparency
 * split off into a separate 8-bit gray soft mask. Pixel buffers are copied row by row and get a
 * mask only when some pixel is not opaque. The PNG steps share a PngJob: LoadPng prepares it,
 * ReadPngHeader chooses the transformations and the road, and ReadPngRows feeds AppendPngRow. An
 * image must be registered, as Create does, before it can have a mask.
 */
#include "export/pdf/pdfimage.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace marvane {

namespace {

// The largest ancillary chunk libpng may allocate (text, ICC profiles): images need none larger.
constexpr png_alloc_size_t kMaxPngChunk = 8u << 20;

// Reads in pieces through a fixed buffer: 10000 bytes go as 4096, 4096 and 1808.
void SkipBytes(CmvMemoryStream& stream, uint32_t count) {
    uint8_t scratch[4096];
    while (count > 0) {
        int32_t n = count > sizeof scratch ? static_cast<int32_t>(sizeof scratch)
                                           : static_cast<int32_t>(count);
        stream.Read(scratch, n);  // throws at the end of the data
        count -= static_cast<uint32_t>(n);
    }
}

uint32_t ReadBE16(CmvMemoryStream& stream) {
    uint8_t b[2];
    stream.Read(b, 2);
    return static_cast<uint32_t>(b[0]) << 8 | b[1];
}

// What is reserved ahead for decoded samples: the header's promise, but never more than a
// small file may claim without delivering; larger images grow as their rows arrive.
int32_t ReserveFor(size_t bytes) {
    constexpr size_t kMaxReserve = 16u << 20;
    return static_cast<int32_t>(bytes < kMaxReserve ? bytes : kMaxReserve);
}

// How the rows of a PNG become samples.
enum class PngRoad { kPlain, kPaletteMask, kAlpha };

// Everything the libpng calls touch lives here, outside the frames a longjmp unwinds.
struct PngJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    CmvMemoryStream* input = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    int channels = 0;
    size_t rowBytes = 0;
    PngRoad road = PngRoad::kPlain;
    // palette and transAlpha point into memory that libpng owns through info, so they last only as
    // long as this job.
    png_colorp palette = nullptr;
    int paletteCount = 0;
    png_bytep transAlpha = nullptr;
    int transCount = 0;
    bool noPalette = false;
    bool tooLarge = false;
    // rowPointers and scratch point into rows, so rows must not be resized once they are set.
    std::vector<uint8_t> rows;
    std::vector<png_bytep> rowPointers;
    std::vector<uint8_t> maskRow;
    uint8_t* scratch = nullptr;  // colour bytes of one row in the alpha split
    CpdfStream* image = nullptr;
    CpdfStream* mask = nullptr;

    ~PngJob() {
        // Runs on every way out of LoadPng, exceptions included; info is still null when only its
        // creation failed.
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void PngError(png_structp png, png_const_charp) {
    // libpng requires its error handler not to return; the jump lands at the setjmp made last, in
    // the reading function that is active.
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngReadData(png_structp png, png_bytep out, size_t count) {
    auto* stream = static_cast<CmvMemoryStream*>(png_get_io_ptr(png));
    // The size test comes first, because a larger count would not survive the cast. A short read
    // becomes a libpng error and so takes the same jump as damaged data.
    if (count > INT32_MAX ||
        stream->ReadSome(out, static_cast<int32_t>(count)) != static_cast<int32_t>(count))
        png_error(png, "PNG data ends early");
}

// Reads the header and sets up the transformations. False after a libpng error or when the
// image is refused.
bool ReadPngHeader(PngJob& job) {
    // Each reading function sets its own jump point, since jumping back into a function that has
    // already returned is undefined.
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_set_sig_bytes(job.png, 8);
    png_set_read_fn(job.png, job.input, PngReadData);
    // Set before png_read_info, so a header beyond the limits fails inside that call, before any
    // row buffer exists.
    png_set_user_limits(job.png, CpdfImage::kMaxPngSide, CpdfImage::kMaxPngSide);
    png_set_chunk_malloc_max(job.png, kMaxPngChunk);
    png_read_info(job.png, job.info);
    png_get_IHDR(job.png, job.info, &job.width, &job.height, &job.bitDepth, &job.colorType,
                 &job.interlace, nullptr, nullptr);
    bool hasTrns = png_get_valid(job.png, job.info, PNG_INFO_tRNS) != 0;
    if (job.colorType == PNG_COLOR_TYPE_PALETTE) {
        if (!png_get_PLTE(job.png, job.info, &job.palette, &job.paletteCount) ||
            job.paletteCount <= 0) {
            job.noPalette = true;
            return false;
        }
        if (hasTrns && png_get_tRNS(job.png, job.info, &job.transAlpha, &job.transCount, nullptr) &&
            job.transAlpha) {
            job.road = PngRoad::kPaletteMask;
            // The mask needs one index per byte: packed indices are spread out.
            if (job.bitDepth < 8) png_set_packing(job.png);
        }
    } else if (job.colorType & PNG_COLOR_MASK_ALPHA) {
        job.road = PngRoad::kAlpha;
    } else if (hasTrns) {
        // A transparent gray level or colour becomes an alpha channel, then a soft mask.
        png_set_tRNS_to_alpha(job.png);
        job.road = PngRoad::kAlpha;
    }
    // 16-bit samples are cut to their high byte, so the rows hold at most one byte per channel.
    if (job.bitDepth == 16) png_set_strip_16(job.png);
    if (job.interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(job.png);
    // Has to follow the transformation requests: only after it do the channel count and the row
    // size describe the rows that will be delivered.
    png_read_update_info(job.png, job.info);
    job.channels = png_get_channels(job.png, job.info);
    job.rowBytes = png_get_rowbytes(job.png, job.info);
    // Computed in 64 bits, and before LoadPng sizes its buffers from these numbers.
    if (static_cast<uint64_t>(job.rowBytes) * job.height > CpdfImage::kMaxPngSamples) {
        job.tooLarge = true;
        return false;
    }
    return true;
}

void AppendPngRow(PngJob& job, const uint8_t* row) {
    const uint32_t w = job.width;
    switch (job.road) {
        case PngRoad::kPlain:
            job.image->Write(row, static_cast<int32_t>(job.rowBytes));
            break;
        case PngRoad::kPaletteMask:
            // Indices past the end of the transparency table are opaque: with the two entries 0
            // and 128, index 1 gives 128 and index 7 gives 255.
            for (uint32_t x = 0; x < w; ++x)
                job.maskRow[x] = row[x] < job.transCount ? job.transAlpha[row[x]] : 255;
            job.image->Write(row, static_cast<int32_t>(w));
            job.mask->Write(job.maskRow.data(), static_cast<int32_t>(w));
            break;
        case PngRoad::kAlpha: {
            // Gray-alpha or RGBA: the colour bytes move together, the last byte goes to the mask.
            const int colour = job.channels - 1;
            uint8_t* out = job.scratch;
            uint8_t* o = out;
            // With four channels there are three colour bytes: the pixel 10 20 30 40 sends 10 20
            // 30 to the image and 40 to the mask.
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* px = row + static_cast<size_t>(x) * job.channels;
                for (int c = 0; c < colour; ++c) *o++ = px[c];
                job.maskRow[x] = px[colour];
            }
            job.image->Write(out, static_cast<int32_t>(o - out));
            job.mask->Write(job.maskRow.data(), static_cast<int32_t>(w));
            break;
        }
    }
}

// Decodes every row into the image (and mask) data. False after a libpng error.
bool ReadPngRows(PngJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    if (job.interlace != PNG_INTERLACE_NONE) {
        // An interlaced image is complete only after its last pass, so all its rows are held in
        // memory before the first is appended.
        png_read_image(job.png, job.rowPointers.data());
        for (png_uint_32 y = 0; y < job.height; ++y) AppendPngRow(job, job.rowPointers[y]);
    } else {
        for (png_uint_32 y = 0; y < job.height; ++y) {
            // The one row buffer is reused, so a row has to be appended before the next is read.
            png_read_row(job.png, job.rows.data(), nullptr);
            AppendPngRow(job, job.rows.data());
        }
    }
    return true;
}

}  // namespace

CpdfImage* CpdfImage::Create(CpdfXrefTable& xref) {
    CpdfImage* image = xref.RegisterStream(std::make_unique<CpdfImage>());
    image->AddName("Type", "XObject");
    image->AddName("Subtype", "Image");
    return image;
}

CpdfImage::CpdfImage() : CpdfStreamDict(kPdfKindImage) {}

void CpdfImage::AddSize(uint32_t width, uint32_t height) {
    AddNumber("Width", static_cast<int32_t>(width));
    AddNumber("Height", static_cast<int32_t>(height));
}

CpdfStreamDict* CpdfImage::CreateSoftMask(uint32_t width, uint32_t height) {
    CpdfXrefTable* table = xref();
    // An image outside a cross-reference table has nowhere to register the mask, so this throws.
    if (!table) throw CpdfException(kPdfErrArgument, 0);
    CpdfStreamDict* mask = table->RegisterStream(std::make_unique<CpdfStreamDict>(kPdfKindImage));
    mask->AddName("Type", "XObject");
    mask->AddName("Subtype", "Image");
    mask->AddNumber("Width", static_cast<int32_t>(width));
    mask->AddNumber("Height", static_cast<int32_t>(height));
    mask->AddName("ColorSpace", "DeviceGray");
    mask->AddNumber("BitsPerComponent", 8);
    // The caller still has to add the SMask entry; this only remembers the mask.
    softMask_ = mask;
    return mask;
}

// ---------------------------------------------------------------------------------------------
// JPEG

void CpdfImage::ParseJpegHeader(CmvMemoryStream& stream) {
    if (ReadBE16(stream) != 0xFFD8) throw CpdfException(kPdfErrJpegStart, 0);
    uint32_t marker = ReadBE16(stream);
    uint32_t length = ReadBE16(stream);
    // Walks the segments until a frame header: 0xFFC0, 0xFFC1 and 0xFFC2 are baseline, extended
    // and progressive frames, 0xFFC9 a sequential one with arithmetic coding. Whole segments are
    // skipped, so a thumbnail inside one is not mistaken for the image. Data without such a frame
    // ends in an exception, from the marker test or from reading past the end.
    while (marker != 0xFFC0 && marker != 0xFFC1 && marker != 0xFFC2 && marker != 0xFFC9) {
        // A length below 2 would step backwards and read the same segment for ever.
        if ((marker >> 8) != 0xFF || length < 2) throw CpdfException(kPdfErrJpegMarker, 0);
        // The length counts its own two bytes, already read: a length of 16 leaves 14 to skip.
        SkipBytes(stream, length - 2);
        marker = ReadBE16(stream);
        length = ReadBE16(stream);
    }
    // After its length a frame header holds the precision, height, width and component count in
    // that order, with height before width.
    uint8_t precision = stream.ReadByte();
    uint32_t height = ReadBE16(stream);
    uint32_t width = ReadBE16(stream);
    uint8_t components = stream.ReadByte();
    const char* space;
    switch (components) {
        case 1:
            space = "DeviceGray";
            break;
        case 3:
            space = "DeviceRGB";
            break;
        case 4:
            space = "DeviceCMYK";
            break;
        default:
            throw CpdfException(kPdfErrJpegMarker, 0);
    }
    AddNumber("Height", static_cast<int32_t>(height));
    AddNumber("Width", static_cast<int32_t>(width));
    if (components == 4) {
        // Adobe writes CMYK JPEG data inverted.
        auto decode = std::make_unique<CpdfArray>();
        for (int i = 0; i < 4; ++i) {
            // Each pair of 1 and 0 turns a component's range round, so a stored 0 reads as full
            // ink and the highest value as none.
            decode->Add(std::make_unique<CpdfNumber>(1));
            decode->Add(std::make_unique<CpdfNumber>(0));
        }
        Add("Decode", std::move(decode));
    }
    AddName("ColorSpace", space);
    AddNumber("BitsPerComponent", precision);
}

void CpdfImage::LoadJpeg(CmvMemoryStream& stream) {
    SetFilterFlags(kPdfFilterDct);
    ParseJpegHeader(stream);
    // Parsing only reads the header; what is stored is the JPEG data itself, still compressed, for
    // the DCT filter to decode.
    data().Write(stream.data(), stream.size());
}

// ---------------------------------------------------------------------------------------------
// PNG

void CpdfImage::CheckPngSignature(CmvMemoryStream& stream) {
    uint8_t signature[8];
    stream.Read(signature, 8);
    if (png_sig_cmp(signature, 0, 8) != 0) throw CpdfException(kPdfErrPngData, 0);
    // LoadPng tells libpng that eight bytes are already consumed, so the stream must stand just
    // past the signature, where the read above leaves it.
    LoadPng(stream);
}

void CpdfImage::LoadPng(CmvMemoryStream& stream) {
    PngJob job;
    job.input = &stream;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!job.png) throw CpdfException(kPdfErrPngCreate, 0);
    job.info = png_create_info_struct(job.png);
    if (!job.info) throw CpdfException(kPdfErrPngCreate, 0);

    // Nothing has been added to the image yet, so a refused header leaves it as it was.
    if (!ReadPngHeader(job)) {
        if (job.noPalette) throw CpdfException(kPdfErrPng, 0x1005);
        throw CpdfException(kPdfErrPng, 0);
    }
    const int bits =
        job.road == PngRoad::kPaletteMask ? 8 : (job.bitDepth == 16 ? 8 : job.bitDepth);

    if (job.colorType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<uint8_t> rgb(static_cast<size_t>(job.paletteCount) * 3);
        for (int i = 0; i < job.paletteCount; ++i) {
            rgb[3 * i] = job.palette[i].red;
            rgb[3 * i + 1] = job.palette[i].green;
            rgb[3 * i + 2] = job.palette[i].blue;
        }
        auto space = std::make_unique<CpdfArray>();
        space->Add(std::make_unique<CpdfName>("Indexed"));
        space->Add(std::make_unique<CpdfName>("DeviceRGB"));
        // Indexed takes the highest index, not the count: 256 colours give 255.
        space->Add(std::make_unique<CpdfNumber>(job.paletteCount - 1));
        space->Add(std::make_unique<CpdfBinary>(rgb.data(), rgb.size()));
        Add("ColorSpace", std::move(space));
    } else {
        AddName("ColorSpace", (job.colorType & PNG_COLOR_MASK_COLOR) ? "DeviceRGB" : "DeviceGray");
    }
    AddSize(job.width, job.height);
    AddNumber("BitsPerComponent", bits);

    const size_t pixels = static_cast<size_t>(job.width) * job.height;
    if (job.road != PngRoad::kPlain) {
        CpdfStreamDict* mask = CreateSoftMask(job.width, job.height);
        Add("SMask", mask);
        job.mask = &mask->data();
        job.mask->Grow(ReserveFor(pixels));
        job.maskRow.resize(job.width);
    }
    job.image = &data();
    // Serves only to reserve space. A 100 by 50 RGBA image has 5000 pixels with 3 colour channels,
    // so 15000 bytes; plain rows may be packed and are counted by rowBytes.
    const size_t imageBytes = job.road == PngRoad::kPlain ? job.rowBytes * job.height
                              : job.road == PngRoad::kPaletteMask
                                  ? pixels
                                  : pixels * static_cast<size_t>(job.channels - 1);
    job.image->Grow(ReserveFor(imageBytes));
    if (job.interlace != PNG_INTERLACE_NONE) {
        job.rows.resize(job.rowBytes * job.height + job.rowBytes);
        job.rowPointers.resize(job.height);
        for (png_uint_32 y = 0; y < job.height; ++y)
            job.rowPointers[y] = job.rows.data() + static_cast<size_t>(y) * job.rowBytes;
        // The slot after the last row is the scratch row of the alpha split.
        job.scratch = job.rows.data() + job.rowBytes * job.height;
    } else {
        // One row as libpng delivers it, and one for the colour bytes of the alpha split.
        job.rows.resize(job.rowBytes * 2);
        job.scratch = job.rows.data() + job.rowBytes;
    }
    if (!ReadPngRows(job)) throw CpdfException(kPdfErrPng, 0);
}

// ---------------------------------------------------------------------------------------------
// Pixel buffers

void CpdfImage::LoadPixels(const uint8_t* pixels, int width, int height, int stride, int format) {
    // The format value doubles as the bytes per pixel: 1, 3 or 4. Rows may be padded: five RGB
    // pixels need a stride of at least 15, so 16 passes and 14 is refused. The sign tests come
    // first because the unsigned casts need positive numbers, and two int sides times 4 stay below
    // 2 to the 64th, so the sample count cannot wrap.
    if (!pixels || width <= 0 || height <= 0 ||
        (format != kPdfPixelGray8 && format != kPdfPixelRgb24 && format != kPdfPixelRgba32) ||
        static_cast<int64_t>(stride) < static_cast<int64_t>(width) * format ||
        static_cast<uint64_t>(width) * height * format > kMaxPngSamples)
        throw CpdfException(kPdfErrArgument, 0);
    const size_t w = static_cast<size_t>(width);
    bool opaque = true;
    if (format == kPdfPixelRgba32) {
        // Stops at the first alpha below 255; an RGBA image without one is stored with no mask.
        for (int y = 0; y < height && opaque; ++y) {
            const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
            for (size_t x = 0; x < w; ++x)
                if (row[4 * x + 3] != 255) {
                    opaque = false;
                    break;
                }
        }
    }
    AddName("ColorSpace", format == kPdfPixelGray8 ? "DeviceGray" : "DeviceRGB");
    AddSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    AddNumber("BitsPerComponent", 8);
    SetFilterFlags(kPdfFilterFlate);
    CpdfStream* mask = nullptr;
    if (!opaque) {
        CpdfStreamDict* m =
            CreateSoftMask(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        Add("SMask", m);
        mask = &m->data();
        mask->Grow(static_cast<int32_t>(w * height));
    }
    const size_t colour = format == kPdfPixelGray8 ? 1 : 3;
    data().Grow(static_cast<int32_t>(w * colour * height));
    std::vector<uint8_t> rgb(format == kPdfPixelRgba32 ? w * 3 : 0);
    std::vector<uint8_t> alpha(mask ? w : 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        if (format != kPdfPixelRgba32) {
            data().Write(row, static_cast<int32_t>(w * colour));
            continue;
        }
        for (size_t x = 0; x < w; ++x) {
            // Colours are copied as given, with no undoing of premultiplied alpha.
            std::memcpy(&rgb[3 * x], row + 4 * x, 3);
            if (mask) alpha[x] = row[4 * x + 3];
        }
        data().Write(rgb.data(), static_cast<int32_t>(rgb.size()));
        if (mask) mask->Write(alpha.data(), static_cast<int32_t>(w));
    }
}

}  // namespace marvane
