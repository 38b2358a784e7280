// A small writer of Windows metafiles for tests: records are appended one by one in the order of
// the calls, coordinates as 16-bit values, and Finish puts the header (and, when asked, the
// placeable header) in front. Colours are 0x00BBGGRR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vxtest {

class WmfWriter {
public:
    // Raw records: the function and its parameter words, or bytes (padded to whole words).
    WmfWriter& Record(uint16_t function, std::initializer_list<int> words);
    WmfWriter& RecordWords(uint16_t function, const std::vector<int>& words);
    WmfWriter& RecordBytes(uint16_t function, const std::vector<uint8_t>& params);

    WmfWriter& SetMapMode(int mode) { return Record(0x0103, {mode}); }
    WmfWriter& SetWindowOrg(int x, int y) { return Record(0x020B, {y, x}); }
    WmfWriter& SetWindowExt(int x, int y) { return Record(0x020C, {y, x}); }
    WmfWriter& SetViewportOrg(int x, int y) { return Record(0x020D, {y, x}); }
    WmfWriter& SetViewportExt(int x, int y) { return Record(0x020E, {y, x}); }
    WmfWriter& SaveDC() { return Record(0x001E, {}); }
    WmfWriter& RestoreDC(int n) { return Record(0x0127, {n}); }
    // Each object takes the lowest free slot of the table, as in GDI; the header counts them.
    WmfWriter& CreatePen(int style, int width, uint32_t colour);
    // Style 0 solid, 1 hollow, 2 hatched.
    WmfWriter& CreateBrush(int style, uint32_t colour, int hatch = 0);
    // `face` as bytes of the character set's code page.
    WmfWriter& CreateFont(int height, int escapement, int weight, int charset,
                          const std::string& face, bool italic = false);
    WmfWriter& SelectObject(int index) { return Record(0x012D, {index}); }
    WmfWriter& DeleteObject(int index) { return Record(0x01F0, {index}); }
    WmfWriter& SetTextColor(uint32_t colour);
    WmfWriter& SetBkColor(uint32_t colour);
    // 1 transparent, 2 opaque.
    WmfWriter& SetBkMode(int mode) { return Record(0x0102, {mode, 0}); }
    WmfWriter& SetTextAlign(int align) { return Record(0x012E, {align, 0}); }
    WmfWriter& SetPolyFillMode(int mode) { return Record(0x0106, {mode, 0}); }
    WmfWriter& MoveTo(int x, int y) { return Record(0x0214, {y, x}); }
    WmfWriter& LineTo(int x, int y) { return Record(0x0213, {y, x}); }
    WmfWriter& Rectangle(int l, int t, int r, int b) { return Record(0x041B, {b, r, t, l}); }
    WmfWriter& RoundRect(int l, int t, int r, int b, int w, int h) {
        return Record(0x061C, {h, w, b, r, t, l});
    }
    WmfWriter& Ellipse(int l, int t, int r, int b) { return Record(0x0418, {b, r, t, l}); }
    // function 0x0817 arc, 0x081A pie, 0x0830 chord.
    WmfWriter& ArcLike(uint16_t function, int l, int t, int r, int b, int x1, int y1, int x2,
                       int y2) {
        return Record(function, {y2, x2, y1, x1, b, r, t, l});
    }
    WmfWriter& Polygon(const std::vector<std::pair<int, int>>& points);
    WmfWriter& Polyline(const std::vector<std::pair<int, int>>& points);
    WmfWriter& PolyPolygon(const std::vector<std::vector<std::pair<int, int>>>& rings);
    WmfWriter& IntersectClipRect(int l, int t, int r, int b) {
        return Record(0x0416, {b, r, t, l});
    }
    WmfWriter& TextOut(int x, int y, const std::string& bytes);
    // options: 2 opaque, 4 clipped (both carry the rectangle).
    WmfWriter& ExtTextOut(int x, int y, int options, int l, int t, int r, int b,
                          const std::string& bytes);
    // A DIB stretched into the destination rectangle (the whole bitmap as source).
    WmfWriter& StretchDib(int x, int y, int w, int h, const std::vector<uint8_t>& dib);

    // Records written so far.
    size_t RecordCount() const { return recordCount_; }

    // The metafile: with `placeable`, a placeable header of the bounding box and units per
    // inch first.
    std::vector<uint8_t> Finish(bool placeable, int left = 0, int top = 0, int right = 0,
                                int bottom = 0, int unitsPerInch = 1440) const;

private:
    std::vector<uint8_t> records_;
    int objects_ = 0;
    size_t recordCount_ = 0;
    uint32_t maxRecord_ = 0;
};

// A 24-bit bottom-up DIB (BITMAPINFOHEADER and pixels) of width x height, each pixel the colour
// the function gives for (x, y), y counted from the top.
std::vector<uint8_t> MakeDib24(int width, int height, uint32_t (*colour)(int x, int y));

// An RLE8 DIB that declares width x height pixels but holds only a run of four white pixels at
// the bottom left, then the end of the bitmap: a few bytes that stand for a huge bitmap.
std::vector<uint8_t> MakeRleDib8(int32_t width, int32_t height);

}  // namespace vxtest
