/*
 * Builds Windows metafiles and small DIBs as byte vectors in little-endian order. The drawing
 * calls pack their parameters and end up in RecordBytes, which appends one record and keeps the
 * running totals. Finish wraps the collected records with the headers and the end record, using
 * those totals. It changes nothing in the writer, so more records can be added and Finish called
 * again.
 */
#include "support/wmfwriter.h"

#include <algorithm>

namespace vxtest {

namespace {

void Put16(std::vector<uint8_t>& out, int v) {
    // Negative values come out in two's complement, so -2 becomes FE FF. Bits above the low 16 are
    // dropped.
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::string& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    // Metafile data is counted in 16-bit words, so an odd string gets one zero byte that its
    // stored length does not include.
    if (bytes.size() % 2) out.push_back(0);
}

}  // namespace

WmfWriter& WmfWriter::Record(uint16_t function, std::initializer_list<int> words) {
    return RecordWords(function, std::vector<int>(words));
}

WmfWriter& WmfWriter::RecordWords(uint16_t function, const std::vector<int>& words) {
    std::vector<uint8_t> params;
    for (int w : words) Put16(params, w);
    return RecordBytes(function, params);
}

WmfWriter& WmfWriter::RecordBytes(uint16_t function, const std::vector<uint8_t>& params) {
    // The size is in words and includes the record's own header: two words for the size and one
    // for the function. Five parameter bytes give 3 + 3 = 6 words, with one byte of padding added
    // below.
    const uint32_t words = static_cast<uint32_t>(3 + (params.size() + 1) / 2);
    Put32(records_, words);
    Put16(records_, function);
    records_.insert(records_.end(), params.begin(), params.end());
    if (params.size() % 2) records_.push_back(0);
    maxRecord_ = std::max(maxRecord_, words);
    ++recordCount_;
    return *this;
}

WmfWriter& WmfWriter::CreatePen(int style, int width, uint32_t colour) {
    std::vector<uint8_t> p;
    Put16(p, style);
    Put16(p, width);
    // The width is stored as a point, and this is its unused y half.
    Put16(p, 0);
    Put32(p, colour);
    // Counts created objects. DeleteObject does not lower it, so the header gives the total ever
    // created, not the most alive at once.
    ++objects_;
    return RecordBytes(0x02FA, p);
}

WmfWriter& WmfWriter::CreateBrush(int style, uint32_t colour, int hatch) {
    std::vector<uint8_t> p;
    Put16(p, style);
    Put32(p, colour);
    Put16(p, hatch);
    ++objects_;
    return RecordBytes(0x02FC, p);
}

WmfWriter& WmfWriter::CreateFont(int height, int escapement, int weight, int charset,
                                 const std::string& face, bool italic) {
    std::vector<uint8_t> p;
    Put16(p, height);
    Put16(p, 0);  // width
    Put16(p, escapement);
    Put16(p, escapement);  // orientation
    Put16(p, weight);
    p.push_back(italic ? 1 : 0);
    p.push_back(0);  // underline
    p.push_back(0);  // strike-out
    p.push_back(static_cast<uint8_t>(charset));
    // Output precision, clipping precision, quality, and pitch and family, all left at their
    // defaults.
    p.push_back(0);
    p.push_back(0);
    p.push_back(0);
    p.push_back(0);
    // The face field holds at most 32 bytes including the terminating zero. "Arial" gives 18 + 6 =
    // 24 parameter bytes, a record of 15 words.
    std::string name = face.substr(0, 31);
    p.insert(p.end(), name.begin(), name.end());
    p.push_back(0);
    ++objects_;
    return RecordBytes(0x02FB, p);
}

WmfWriter& WmfWriter::SetTextColor(uint32_t colour) {
    std::vector<uint8_t> p;
    // A colour needs 32 bits, so it goes through RecordBytes; Record would keep only the low 16.
    Put32(p, colour);
    return RecordBytes(0x0209, p);
}

WmfWriter& WmfWriter::SetBkColor(uint32_t colour) {
    std::vector<uint8_t> p;
    Put32(p, colour);
    return RecordBytes(0x0201, p);
}

WmfWriter& WmfWriter::Polygon(const std::vector<std::pair<int, int>>& points) {
    std::vector<int> w{static_cast<int>(points.size())};
    // Points are stored x first, unlike MoveTo and LineTo, whose parameters run y first.
    for (const auto& [x, y] : points) w.insert(w.end(), {x, y});
    return RecordWords(0x0324, w);
}

WmfWriter& WmfWriter::Polyline(const std::vector<std::pair<int, int>>& points) {
    std::vector<int> w{static_cast<int>(points.size())};
    for (const auto& [x, y] : points) w.insert(w.end(), {x, y});
    return RecordWords(0x0325, w);
}

WmfWriter& WmfWriter::PolyPolygon(const std::vector<std::vector<std::pair<int, int>>>& rings) {
    std::vector<int> w{static_cast<int>(rings.size())};
    // All ring sizes come before the first point. Rings of 3 and 4 points give the words 2, 3, 4
    // and then 14 coordinates.
    for (const auto& ring : rings) w.push_back(static_cast<int>(ring.size()));
    for (const auto& ring : rings)
        for (const auto& [x, y] : ring) w.insert(w.end(), {x, y});
    return RecordWords(0x0538, w);
}

WmfWriter& WmfWriter::TextOut(int x, int y, const std::string& bytes) {
    std::vector<uint8_t> p;
    // The length is the unpadded one. "abc" is stored as 3, four bytes of text, then y and x,
    // which here follow the string instead of leading as in ExtTextOut.
    Put16(p, static_cast<int>(bytes.size()));
    PutText(p, bytes);
    Put16(p, y);
    Put16(p, x);
    return RecordBytes(0x0521, p);
}

WmfWriter& WmfWriter::ExtTextOut(int x, int y, int options, int l, int t, int r, int b,
                                 const std::string& bytes) {
    std::vector<uint8_t> p;
    Put16(p, y);
    Put16(p, x);
    Put16(p, static_cast<int>(bytes.size()));
    Put16(p, options);
    // The rectangle is present only when one of the two flags is set, so without them l, t, r and
    // b are ignored and the text follows at once.
    if (options & 6) {
        Put16(p, l);
        Put16(p, t);
        Put16(p, r);
        Put16(p, b);
    }
    PutText(p, bytes);
    return RecordBytes(0x0A32, p);
}

WmfWriter& WmfWriter::StretchDib(int x, int y, int w, int h, const std::vector<uint8_t>& dib) {
    // The source size is taken from the low 16 bits of the width and height in the
    // BITMAPINFOHEADER, at offsets 4 and 8. A DIB too short to hold them gives 0 for both.
    const int dibW = dib.size() >= 12 ? dib[4] | (dib[5] << 8) : 0;
    const int dibH = dib.size() >= 12 ? dib[8] | (dib[9] << 8) : 0;
    std::vector<uint8_t> p;
    Put32(p, 0x00CC0020);  // SRCCOPY
    Put16(p, 0);           // DIB_RGB_COLORS
    Put16(p, dibH);
    Put16(p, dibW);
    Put16(p, 0);
    Put16(p, 0);
    Put16(p, h);
    Put16(p, w);
    Put16(p, y);
    Put16(p, x);
    p.insert(p.end(), dib.begin(), dib.end());
    return RecordBytes(0x0F43, p);
}

std::vector<uint8_t> WmfWriter::Finish(bool placeable, int left, int top, int right, int bottom,
                                       int unitsPerInch) const {
    std::vector<uint8_t> out;
    if (placeable) {
        Put32(out, 0x9AC6CDD7u);
        Put16(out, 0);
        Put16(out, left);
        Put16(out, top);
        Put16(out, right);
        Put16(out, bottom);
        Put16(out, unitsPerInch);
        Put32(out, 0);
        uint16_t sum = 0;
        // The checksum is the XOR of the ten words before it, so this header must be the first
        // thing in `out`. With the default box and 1440 units per inch it is 0x52B1.
        for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(out[i] | (out[i + 1] << 8));
        Put16(out, sum);
    }
    // Nine words of header, the records and three words for the end record; the placeable header
    // is not counted. RecordBytes pads to whole words, so the division is exact. A file without
    // records has 12 words.
    const uint32_t totalWords = static_cast<uint32_t>(9 + records_.size() / 2 + 3);
    Put16(out, 1);  // in memory
    Put16(out, 9);
    Put16(out, 0x0300);
    Put32(out, totalWords);
    Put16(out, objects_);
    // The end record is 3 words long, so the maximum cannot be smaller even when nothing was
    // recorded.
    Put32(out, std::max<uint32_t>(maxRecord_, 3));
    Put16(out, 0);
    out.insert(out.end(), records_.begin(), records_.end());
    Put32(out, 3);  // the end record
    Put16(out, 0);
    return out;
}

// A BITMAPINFOHEADER of one plane at 72 dpi.
static void PutDibHeader(std::vector<uint8_t>& dib, int32_t width, int32_t height, uint16_t bits,
                  uint32_t compression, uint32_t imageBytes, uint32_t colours) {
    Put32(dib, 40);
    Put32(dib, static_cast<uint32_t>(width));
    // A positive height means that the rows are stored from the bottom up.
    Put32(dib, static_cast<uint32_t>(height));
    Put16(dib, 1);
    Put16(dib, bits);
    Put32(dib, compression);
    Put32(dib, imageBytes);
    // Pixels per metre: 72 / 0.0254 is about 2835.
    Put32(dib, 2835);
    Put32(dib, 2835);
    Put32(dib, colours);
    Put32(dib, 0);
}

std::vector<uint8_t> MakeRleDib8(int32_t width, int32_t height) {
    std::vector<uint8_t> dib;
    PutDibHeader(dib, width, height, 8, 1 /* RLE8 */, 4, 2);  // colours: black, white
    Put32(dib, 0);
    Put32(dib, 0xFFFFFF);
    // The pair 4, 1 is a run of four pixels of palette entry 1, white; 0, 1 ends the bitmap. These
    // are the 4 image bytes declared in the header, whatever width and height say.
    for (uint8_t b : {4, 1, 0, 1}) dib.push_back(b);
    return dib;
}

std::vector<uint8_t> MakeDib24(int width, int height, uint32_t (*colour)(int x, int y)) {
    // DIB rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a stride of 16.
    const int stride = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> dib;
    PutDibHeader(dib, width, height, 24, 0, static_cast<uint32_t>(stride * height), 0);
    // The bottom row is written first, but `colour` still receives y counted from the top.
    for (int row = height - 1; row >= 0; --row) {
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, row);
            dib.push_back(static_cast<uint8_t>(c >> 16));  // blue
            dib.push_back(static_cast<uint8_t>(c >> 8));   // green
            dib.push_back(static_cast<uint8_t>(c));        // red
        }
        for (int pad = width * 3; pad < stride; ++pad) dib.push_back(0);
    }
    return dib;
}

}  // namespace vxtest
