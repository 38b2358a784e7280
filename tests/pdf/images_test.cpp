/*
 * Embeds PNG, JPEG and raw pixel images in PDF documents and checks what was written against what
 * went in. The sources are built in memory, added to a document and drawn one per page, and the
 * document is then serialised once. Expected values are compared with dictionary entries, with
 * stream data found by object number, and with what qpdf and pdfimages report about the file.
 * Since pdfimages lists a soft mask right after its image, the tests step through its rows with a
 * counter of their own. Further tests expect exact error codes for damaged input and probe the
 * colours of a rendered page.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "export/pdf/pdfdocument.h"
#include "export/pdf/pdffontcache.h"
#include "export/pdf/pdfimage.h"
#include "export/pdf/pdfpage.h"
#include "pdf_font_util.h"
#include "pdf_image_util.h"
#include "pdf_test_util.h"

using namespace marvane;
using namespace pdftest;

namespace {

using Bytes = std::vector<uint8_t>;

std::string AsString(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

std::string DictText(CpdfDict* dict, const char* key) {
    CpdfObject* v = dict->GetItem(key);
    if (!v) return "<none>";
    CpdfStream s;
    CpdfObject::WriteValue(s, dict->entries()[dict->FindEntry(key)].value, nullptr);
    return std::string(reinterpret_cast<const char*>(s.data()), static_cast<size_t>(s.size()));
}

// Each image on a page of its own, so pdfimages lists them in order.
std::string WriteWithImages(CpdfDocument& doc, const std::vector<CpdfImage*>& images) {
    for (CpdfImage* image : images) {
        CpdfPage* page = doc.AddPage();
        page->DrawImage(image, 0, 0, 100, 100);
    }
    return Serialize(doc);
}

// The rows of `pdfimages -list` as "type width height color comp bpc enc".
std::vector<std::string> ListImages(const std::string& file) {
    ToolResult r = RunTool({"pdfimages", "-list", file});
    std::vector<std::string> rows;
    size_t p = r.output.find("\n---");
    // Leaves p on the newline that ends the dash line, so the first row starts at p + 1.
    p = r.output.find('\n', p + 1);
    while (p != std::string::npos && p + 1 < r.output.size()) {
        // A last line without a newline makes e npos: substr then stops at the end of the text,
        // and p = e ends the loop.
        size_t e = r.output.find('\n', p + 1);
        std::string line = r.output.substr(p + 1, e - p - 1);
        char type[16], color[16], enc[16];
        int page, num, w, h, comp, bpc;
        // The width 15 leaves room for the terminating NUL in the 16-byte buffers. A line that
        // does not yield all nine fields is skipped; page and num are read only to reach the
        // columns behind them.
        if (std::sscanf(line.c_str(), "%d %d %15s %d %d %15s %d %d %15s", &page, &num, type, &w, &h,
                        color, &comp, &bpc, enc) == 9)
            rows.push_back(std::string(type) + " " + std::to_string(w) + " " + std::to_string(h) +
                           " " + color + " " + std::to_string(comp) + " " + std::to_string(bpc) +
                           " " + enc);
        p = e;
    }
    return rows;
}

// The decoded data of stream object `number` of a written file, as qpdf reads it.
std::string DecodedStream(const std::string& file, int number) {
    const ToolResult r =
        RunTool({"qpdf", "--show-object=" + std::to_string(number), "--filtered-stream-data", file});
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

// Turns the outcome of f into one number: the code of a CpdfException, 0 for a CmvException, -1 if
// f returns normally. Any other exception passes through and fails the test.
int PdfError(const std::function<void()>& f) {
    try {
        f();
    } catch (const CpdfException& e) {
        return e.pdfError();
    } catch (const CmvException&) {
        return 0;  // the memory stream's end of data
    }
    return -1;
}

// A PNG made of a signature and an IHDR chunk only.
std::string PngHeaderOnly(uint32_t width, uint32_t height, int bitDepth, int colorType) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string chunk = "IHDR";
    // PNG integers are big-endian: 32768 is appended as 00 00 80 00.
    for (uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<char>(v >> s));
    chunk += static_cast<char>(bitDepth);
    chunk += static_cast<char>(colorType);
    // Compression, filter and interlace method, all 0.
    chunk += std::string(3, '\0');
    // The CRC covers the chunk type and its data but not the length field, so it is taken before
    // the length is put in front.
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size())));
    // The length counts the data alone: 4 + 4 + 1 + 1 + 3 = 13, or 0x0d. The explicit size 4 keeps
    // the leading NULs, which would otherwise end the literal at once.
    png += std::string("\0\0\0\x0d", 4) + chunk;
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<char>(crc >> s));
    return png;
}

}  // namespace

TEST(PdfImages, PngSamplesMasksAndTheTools) {
    struct Case {
        const char* what;
        PngSpec png;
        std::string colourSpace;  // as written
        int bpc;
        Bytes samples;  // the image's data
        Bytes mask;     // the soft mask's data; empty = no mask
        std::string listed;
    };
    std::vector<Case> cases;
    {
        Case c{
            "16-bit RGB becomes 8-bit", {}, "/DeviceRGB", 8, {0x12, 0x56, 0x9A, 0xFF, 0, 0x80}, {},
            "image 2 1 rgb 3 8 image"};
        // Each big-endian 16-bit sample ends up as its high byte: 0x1234 becomes 0x12 and 0x8080
        // becomes 0x80.
        c.png = {2,  1,     PNG_COLOR_TYPE_RGB,
                 16, false, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF, 0, 0, 0x80, 0x80}};
        cases.push_back(c);
    }
    {
        Case c{"RGBA of width 3: 9 colour bytes and 3 mask bytes a row",
               {},
               "/DeviceRGB",
               8,
               {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 21, 22, 23},
               {4, 8, 12, 16, 20, 24},
               "image 3 2 rgb 3 8 image"};
        c.png = {3, 2, PNG_COLOR_TYPE_RGBA, 8, false, {}};
        // With the values 1 to 24 every fourth byte is an alpha value (4, 8, 12 and so on), and
        // since no value repeats, a shifted or swapped byte shows up.
        for (int i = 1; i <= 24; ++i) c.png.rows.push_back(static_cast<uint8_t>(i));
        cases.push_back(c);
    }
    {
        Case c{"8-bit palette with 2 transparency entries",
               {},
               "[/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFFFF>]",
               8,
               {0, 1, 2, 3},
               {0, 128, 255, 255},
               "image 4 1 index 1 8 image"};
        // Only palette entries 0 and 1 have a transparency value. The mask takes 0 and 128 from
        // them and 255 for indexes 2 and 3, as entries without a value are opaque.
        c.png = {4,
                 1,
                 PNG_COLOR_TYPE_PALETTE,
                 8,
                 false,
                 {0, 1, 2, 3},
                 {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255},
                 {0, 128}};
        cases.push_back(c);
    }
    {
        Case c{
            "1-bit gray keeps its packed rows", {}, "/DeviceGray", 1, {0xF0, 0x40, 0x0F, 0x80}, {},
            "image 10 2 gray 1 1 image"};
        // Ten 1-bit pixels need two bytes a row, and the last six bits of the second byte are
        // padding: 0xF0 0x40 is 11110000 01.
        c.png = {10, 2, PNG_COLOR_TYPE_GRAY, 1, false, {0xF0, 0x40, 0x0F, 0x80}};
        cases.push_back(c);
    }
    {
        Case c{"4-bit palette with transparency: one index a byte",
               {},
               "[/Indexed /DeviceRGB 2 <FF000000FF000000FF>]",
               8,
               {1, 0, 2},
               {0, 255, 255},
               "image 3 1 index 1 8 image"};
        // Bytes 0x10 0x20 hold the indexes 1, 0, 2 and an unused last nibble. The mask looks up
        // each index: 1 gives 0, 0 gives 255, and 2 has no entry and so gives 255.
        c.png = {3,
                 1,
                 PNG_COLOR_TYPE_PALETTE,
                 4,
                 false,
                 {0x10, 0x20},
                 {255, 0, 0, 0, 255, 0, 0, 0, 255},
                 {255, 0}};
        cases.push_back(c);
    }
    {
        Case c{"2-bit palette without transparency stays packed",
               {},
               "[/Indexed /DeviceRGB 1 <000000FFFFFF>]",
               2,
               {0x1B},
               {},
               "image 4 1 index 1 2 image"};
        // 0x1B is 00 01 10 11, four pixels in one byte. No mask is needed, so the row is kept as
        // it is.
        c.png = {4, 1, PNG_COLOR_TYPE_PALETTE, 2, false, {0x1B}, {0, 0, 0, 255, 255, 255}};
        cases.push_back(c);
    }
    {
        Case c{"gray with a transparent level", {}, "/DeviceGray", 8, {7, 8, 7}, {0, 255, 0},
               "image 3 1 gray 1 8 image"};
        c.png = {3, 1, PNG_COLOR_TYPE_GRAY, 8, false, {7, 8, 7}};
        // Every pixel of level 7 becomes fully transparent, every other one opaque: 7, 8, 7 gives
        // 0, 255, 0.
        c.png.trnsGray = 7;
        cases.push_back(c);
    }
    {
        Case c{"RGB with a transparent colour", {}, "/DeviceRGB", 8, {1, 2, 3, 4, 5, 6}, {0, 255},
               "image 2 1 rgb 3 8 image"};
        c.png = {2, 1, PNG_COLOR_TYPE_RGB, 8, false, {1, 2, 3, 4, 5, 6}};
        // All three components have to match, which only the first pixel does.
        c.png.trnsRgb[0] = 1, c.png.trnsRgb[1] = 2, c.png.trnsRgb[2] = 3;
        cases.push_back(c);
    }
    {
        Case c{"gray with alpha",         {}, "/DeviceGray", 8, {10, 30}, {20, 40},
               "image 2 1 gray 1 8 image"};
        // Gray and alpha alternate in the source and are split into two streams: 10, 30 and 20,
        // 40.
        c.png = {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {10, 20, 30, 40}};
        cases.push_back(c);
    }
    {
        Case c{"interlaced RGBA is read whole", {}, "/DeviceRGB", 8, {}, {},
               "image 3 3 rgb 3 8 image"};
        c.png = {3, 3, PNG_COLOR_TYPE_RGBA, 8, true, {}};
        // 3 x 3 pixels of 4 bytes make 36 bytes; i * 7 reaches 245 at most, so no value wraps. The
        // same loop sorts the expected output, each fourth byte into the mask and the rest into
        // the samples.
        for (int i = 0; i < 36; ++i) {
            c.png.rows.push_back(static_cast<uint8_t>(i * 7));
            if (i % 4 == 3)
                c.mask.push_back(static_cast<uint8_t>(i * 7));
            else
                c.samples.push_back(static_cast<uint8_t>(i * 7));
        }
        cases.push_back(c);
    }

    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    TempDir dir;
    std::vector<CpdfImage*> images;
    for (const Case& c : cases) {
        // These bytes are gone after each turn, long before the document is written, so
        // AddPngImage must have taken what it needs by the time it returns.
        std::string bytes = MakePng(c.png);
        CpdfImage* image = doc.AddPngImage(bytes.data(), bytes.size());
        images.push_back(image);
        EXPECT_EQ(DictText(image, "ColorSpace"), c.colourSpace) << c.what;
        EXPECT_EQ(DictText(image, "BitsPerComponent"), std::to_string(c.bpc)) << c.what;
        // An empty expected mask means that neither the image object nor its dictionary may have
        // one.
        EXPECT_EQ(image->softMask() != nullptr, !c.mask.empty()) << c.what;
        EXPECT_EQ(image->GetItem("SMask") != nullptr, !c.mask.empty()) << c.what;
    }
    std::string pdf = WriteWithImages(doc, images);
    EXPECT_EQ(CheckLayout(pdf), "");
    std::string file = dir.Write("png.pdf", pdf);
    EXPECT_EQ(QpdfCheck(file), "");
    std::vector<std::string> listed = ListImages(file);
    // Runs apart from i, because an image with a soft mask takes two rows of the listing.
    size_t row = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(StreamData(pdf, images[i]->number()), AsString(c.samples)) << c.what;
        // Stops the test before listed is indexed past its end.
        ASSERT_LT(row, listed.size());
        EXPECT_EQ(listed[row++], c.listed) << c.what;
        if (!c.mask.empty()) {
            EXPECT_EQ(StreamData(pdf, images[i]->softMask()->number()), AsString(c.mask)) << c.what;
            ASSERT_LT(row, listed.size());
            EXPECT_EQ(listed[row++], "smask " + std::to_string(c.png.width) + " " +
                                         std::to_string(c.png.height) + " gray 1 8 image")
                << c.what;
        }
    }
    // Ten images, seven of them with a mask, make 17 rows; a surplus row would mean an image that
    // no case expects.
    EXPECT_EQ(row, listed.size());
}

TEST(PdfImages, JpegFramesAreEmbeddedUnchanged) {
    struct Case {
        const char* what;
        int components;
        bool progressive;
        std::string entries;  // Height .. BitsPerComponent as written
        std::string listed;
    };
    // Width and height differ so that swapping them would show. The entries are compared as text,
    // so their order counts too; the CMYK Decode array maps 0 to 1 and 1 to 0 for each of the four
    // components.
    const Case cases[] = {
        {"baseline gray", 1, false,
         "/Height 5\n/Width 6\n/ColorSpace /DeviceGray\n/BitsPerComponent 8\n",
         "image 6 5 gray 1 8 jpeg"},
        {"baseline RGB", 3, false,
         "/Height 5\n/Width 6\n/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n",
         "image 6 5 rgb 3 8 jpeg"},
        {"progressive RGB", 3, true,
         "/Height 5\n/Width 6\n/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n",
         "image 6 5 rgb 3 8 jpeg"},
        {"CMYK with its Decode array first", 4, false,
         "/Height 5\n/Width 6\n/Decode [1 0 1 0 1 0 1 0]\n/ColorSpace /DeviceCMYK\n"
         "/BitsPerComponent 8\n",
         "image 6 5 cmyk 4 8 jpeg"},
    };
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    TempDir dir;
    std::vector<CpdfImage*> images;
    std::vector<std::string> jpegs;
    for (const Case& c : cases) {
        Bytes samples(static_cast<size_t>(6 * 5 * c.components));
        // The pattern wraps at 256. JPEG is lossy, so these samples are not compared later; the
        // encoded bytes are.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 13);
        jpegs.push_back(MakeJpeg(6, 5, c.components, c.progressive, samples));
        images.push_back(doc.AddJpegImage(jpegs.back().data(), jpegs.back().size()));
    }
    std::string pdf = WriteWithImages(doc, images);
    std::string file = dir.Write("jpeg.pdf", pdf);
    EXPECT_EQ(QpdfCheck(file), "");
    std::vector<std::string> listed = ListImages(file);
    ASSERT_EQ(listed.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The leading newline keeps object 7 from being found inside "17 0 obj".
        std::string header = "\n" + std::to_string(images[i]->number()) + " 0 obj\n";
        size_t at = pdf.find(header);
        ASSERT_NE(at, std::string::npos);
        // The length is a reference to the object numbered directly after the image: image 7 is
        // expected to say "/Length 8 0 R".
        std::string expected = "<<\n/Length " + std::to_string(images[i]->number() + 1) +
                               " 0 R\n/Type /XObject\n/Subtype /Image\n" + c.entries +
                               "/Filter [/DCTDecode]\n>>\nstream\r\n";
        EXPECT_EQ(pdf.substr(at + header.size(), expected.size()), expected) << c.what;
        // The stream has to be the JPEG file byte for byte, with no second encoding.
        EXPECT_EQ(StreamData(pdf, images[i]->number()), jpegs[i]) << c.what;
        EXPECT_EQ(listed[i], c.listed) << c.what;
    }
}

TEST(PdfImages, BrokenDataIsRefused) {
    // A JPEG segment length includes its own two bytes, so 2 is the smallest valid value. The
    // sizes passed to these strings keep the NUL bytes in them.
    const std::string jpegNoFrameLength = std::string("\xFF\xD8\xFF\xE0\x00\x00", 6);
    const std::string jpegNoFF = std::string("\xFF\xD8\x12\x34\x00\x04\x00\x00", 8);
    // A complete baseline frame header for a 1 x 1 image: its length 0x0E is 8 + 2 * 3 bytes for
    // two components. Only the component count is out of the ordinary.
    const std::string jpegTwoComponents =
        std::string("\xFF\xD8\xFF\xC0\x00\x0E\x08\x00\x01\x00\x01\x02\x01\x11\x00\x02\x11\x00", 18);
    // The segment claims 16 bytes, 14 of them after the length field, but only the four of "JFIF"
    // follow. Reading on runs into the end of the memory stream, hence the expected 0.
    const std::string jpegTruncated = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
    PngSpec gray{2, 2, PNG_COLOR_TYPE_GRAY, 8, false, {1, 2, 3, 4}};
    const std::string png = MakePng(gray);
    struct Case {
        const char* what;
        bool isPng;
        std::string bytes;
        int expected;  // CpdfException code, 0 = the memory stream's error
    };
    // The cut of 20 bytes removes the 12-byte IEND chunk and reaches into the chunk before it.
    // 32768 is one above the width limit. 16384 x 16385 x 4 bytes is 2^30 plus one row of 65536,
    // with both sides below 32767, so there the total size is what counts.
    const Case cases[] = {
        {"eight bytes that are not PNG", true, "GIF89a\x01\x02 and more", kPdfErrPngData},
        {"PNG cut short", true, png.substr(0, png.size() - 20), kPdfErrPng},
        {"PNG wider than 32767", true, PngHeaderOnly(32768, 1, 8, PNG_COLOR_TYPE_GRAY), kPdfErrPng},
        {"PNG of 1 GiB samples", true, PngHeaderOnly(16384, 16385, 8, PNG_COLOR_TYPE_RGBA),
         kPdfErrPng},
        {"PNG bytes as JPEG", false, png, kPdfErrJpegStart},
        {"JPEG segment without 0xFF", false, jpegNoFF, kPdfErrJpegMarker},
        {"JPEG segment length 0 (would loop)", false, jpegNoFrameLength, kPdfErrJpegMarker},
        {"JPEG of two components", false, jpegTwoComponents, kPdfErrJpegMarker},
        {"JPEG ending inside a segment", false, jpegTruncated, 0},
    };
    CpdfFontCache cache;
    for (const Case& c : cases) {
        CpdfDocument doc(&cache);
        int code = PdfError([&] {
            if (c.isPng)
                doc.AddPngImage(c.bytes.data(), c.bytes.size());
            else
                doc.AddJpegImage(c.bytes.data(), c.bytes.size());
        });
        EXPECT_EQ(code, c.expected) << c.what;
        // The caller's bytes are untouched and the document can still be written.
        EXPECT_EQ(CheckLayout(Serialize(doc)), "") << c.what;
    }
}

// Pixel buffers of each format with rows padded past their pixels: the image holds the colour
// bytes row by row without the padding, and an RGBA buffer that is not opaque its alpha in a
// soft mask; qpdf decodes them so and pdfimages lists them so.
TEST(PdfImages, PixelBuffersOfEachFormatLeaveTheirRowPaddingOut) {
    constexpr int kWidth = 3, kHeight = 2, kPadding = 5;
    struct Case {
        int format;
        std::string listed;
    };
    const Case cases[] = {{kPdfPixelGray8, "image 3 2 gray 1 8 image"},
                          {kPdfPixelRgb24, "image 3 2 rgb 3 8 image"},
                          {kPdfPixelRgba32, "image 3 2 rgb 3 8 image"}};
    CpdfFontCache cache;
    CpdfDocument doc(&cache);
    std::vector<CpdfImage*> images;
    std::vector<Bytes> samples, masks;
    for (const Case& c : cases) {
        // The format value serves as the number of bytes per pixel, here and in the loops below;
        // an RGBA row is 3 * 4 + 5 = 17 bytes long.
        const int stride = kWidth * c.format + kPadding;
        // The filler 0xEE (238) lies above every pixel value written below, so a padding byte that
        // gets into the image is recognisable.
        Bytes pixels(static_cast<size_t>(stride * kHeight), 0xEE);
        Bytes colour, alpha;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int k = 0; k < c.format; ++k) {
                    const bool isAlpha = c.format == kPdfPixelRgba32 && k == 3;
                    // Colour values stay at 51 or below and alpha runs from 100 to 112, so the two
                    // cannot be mistaken for each other. For y = 1, x = 2 the first colour byte is
                    // 40 + 8 + 0 + 1 = 49 and the alpha 112. No alpha reaches 255, which makes a
                    // mask necessary.
                    const auto v = static_cast<uint8_t>(isAlpha ? 100 + 10 * y + x : 40 * y + 4 * x + k + 1);
                    pixels[static_cast<size_t>(y * stride + x * c.format + k)] = v;
                    (isAlpha ? alpha : colour).push_back(v);
                }
        images.push_back(doc.AddPixelImage(pixels.data(), kWidth, kHeight, stride, c.format));
        samples.push_back(colour);
        // Gray and RGB add an empty entry, which keeps the index in step with images and stands
        // for "no mask" below.
        masks.push_back(alpha);
    }
    TempDir dir;
    const std::string pdf = WriteWithImages(doc, images);
    const std::string file = dir.Write("pixels.pdf", pdf);
    EXPECT_EQ(QpdfCheck(file), "");
    const std::vector<std::string> listed = ListImages(file);
    size_t row = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string what = "format " + std::to_string(cases[i].format);
        EXPECT_EQ(DecodedStream(file, images[i]->number()), AsString(samples[i])) << what;
        ASSERT_LT(row, listed.size());
        EXPECT_EQ(listed[row++], cases[i].listed) << what;
        // Fatal on a mismatch, because the soft mask is dereferenced below.
        ASSERT_EQ(images[i]->softMask() != nullptr, !masks[i].empty()) << what;
        if (masks[i].empty()) continue;
        EXPECT_EQ(DecodedStream(file, images[i]->softMask()->number()), AsString(masks[i])) << what;
        ASSERT_LT(row, listed.size());
        EXPECT_EQ(listed[row++], "smask 3 2 gray 1 8 image") << what;
    }
    EXPECT_EQ(row, listed.size());
}

TEST(PdfImages, TransparencyAndPixelBuffersRenderAsDrawn) {
    CpdfFontCache cache;
    TempDir dir;
    CpdfDocument doc(&cache);
    doc.SetCompression(15);
    // Left pixel red but fully transparent, right pixel opaque blue.
    PngSpec rgba{2, 1, PNG_COLOR_TYPE_RGBA, 8, false, {255, 0, 0, 0, 0, 0, 255, 255}};
    std::string png = MakePng(rgba);
    CpdfImage* fromPng = doc.AddPngImage(png.data(), png.size());
    // The filter is already visible here, before anything is written, so the compression setting
    // has to precede the adding of images.
    EXPECT_EQ(fromPng->filterFlags(), kPdfFilterFlate);
    // Pixel buffers: RGBA with alpha gets a mask, fully opaque RGBA none.
    const uint8_t pixels[] = {0, 160, 0, 255, 0, 160, 0, 0};
    // Both pixels have the same green and differ only in alpha, so a white right half can come
    // only from the mask.
    CpdfImage* fromPixels = doc.AddPixelImage(pixels, 2, 1, 8, kPdfPixelRgba32);
    ASSERT_NE(fromPixels->softMask(), nullptr);
    const uint8_t opaque[] = {1, 2, 3, 255, 4, 5, 6, 255};
    EXPECT_EQ(doc.AddPixelImage(opaque, 2, 1, 8, kPdfPixelRgba32)->softMask(), nullptr);
    // Three RGBA pixels need 12 bytes, more than the stride of 8, so the call is refused.
    EXPECT_EQ(PdfError([&] { doc.AddPixelImage(opaque, 3, 1, 8, kPdfPixelRgba32); }),
              kPdfErrArgument);

    CpdfPage* page = doc.AddPage();
    page->SetWidth(200);
    page->SetHeight(100);
    // In DrawImage y grows upwards from the bottom of the page, while the probes below count y
    // from the top: the image drawn at y = 50 is the one probed at y = 25.
    page->DrawImage(fromPng, 0, 50, 200, 50);    // top half
    page->DrawImage(fromPixels, 0, 0, 200, 50);  // bottom half
    std::string file = dir.Write("alpha.pdf", Serialize(doc));
    EXPECT_EQ(QpdfCheck(file), "");
    struct Probe {
        int x, y;
        Rgb expected;
    };
    // Each source pixel is stretched to 100 x 50, and the probes sit at the centres, away from
    // edges where a renderer may blend neighbours.
    const Probe probes[] = {
        {50, 25, {255, 255, 255}},  // transparent red: the white page
        {150, 25, {0, 0, 255}},
        {50, 75, {0, 160, 0}},
        {150, 75, {255, 255, 255}},
    };
    for (const Probe& p : probes) {
        Rgb got = RenderedPixel(file, 1, 72, p.x, p.y);
        // A tolerance of 8 per channel leaves room for rounding in the renderer but is far too
        // small to confuse the expected colours.
        EXPECT_NEAR(got.r, p.expected.r, 8) << p.x << "," << p.y;
        EXPECT_NEAR(got.g, p.expected.g, 8) << p.x << "," << p.y;
        EXPECT_NEAR(got.b, p.expected.b, 8) << p.x << "," << p.y;
    }
}
