// Windows metafiles (WMF, picture type 10): a bounded reader of the record stream and a player
// that draws the records through the operations of a CvxGraphicsBase, so that a metafile stays
// vectors and text on PDF pages and in page recordings and is rasterised only by surfaces that
// draw pixels anyway.
//
// Size: with a placeable header, the bounding box / units per inch x 96 pixels; without one, the
// window extent of the first window set-up, in pixels for the text and the scalable map modes or
// by the units of the metric map modes. The frame (the bounding box, or that window) is mapped
// onto the rectangle a picture is drawn into; the metafile's own window and viewport records
// move and scale its drawing inside that frame.
//
// Records played: SaveDC/RestoreDC; window and viewport origin, extent, offset and scale; map
// mode; pen, brush and font objects with select and delete; background and text colours and
// modes, text alignment, polygon fill mode; MoveTo, LineTo, Rectangle, RoundRect, Ellipse, Arc,
// Pie, Chord, Polyline, Polygon, PolyPolygon, SetPixel, PatBlt (pattern, black and white);
// TextOut and ExtTextOut (opaque and clipped rectangles, the bytes read in the code page of the
// font's character set); IntersectClipRect and SelectClipRegion(none); DibBitBlt, DibStretchBlt
// and StretchDib (device-independent bitmaps read by the image kit's BMP reader). Every other
// record is skipped; palettes, regions and pattern brushes take their object slots and draw
// nothing.
//
// Bounds: every record frame lies inside the data and holds at least 3 words; point and polygon
// counts are checked against the record length; object indexes lie inside the header's object
// table; SaveDC nests at most kMaxSaveDepth deep; at most kMaxRecords records are read; bitmaps
// stay under the image kit's size limits, and the bitmaps one play draws stay within one budget
// of pixels in all (their declared sizes, computed in 64 bits; one log record when it is
// spent). A bitmap is decoded for its draw at no more than three times the surface pixels it
// covers, never at a larger size of its own, and is dropped once drawn. Output coordinates are
// held to +-2^30 units. A broken record frame ends the records (the records
// before it draw); a broken header, or a plain metafile without a window extent, makes the
// picture undecodable. Decoding and playing never throw for bad bytes; the surface's own
// failures (text it cannot draw) pass through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/controls/picture.h"
#include "render/graphics/geometry.h"

namespace vexil {

namespace wmfplay {
class WmfPlayer;
}

class CvxGraphicsBase;
class CvxImage;

class CvxWmfImage : public CvxDecodedImage {
public:
    static constexpr size_t kMaxRecords = size_t{1} << 22;
    static constexpr int kMaxSaveDepth = 64;

    ~CvxWmfImage() override;

    // The metafile of the bytes; null when they hold no metafile header this reader accepts.
    static std::unique_ptr<CvxWmfImage> Decode(const uint8_t* bytes, size_t count);

    bool IsValid() const override { return width_ > 0 && height_ > 0; }
    int32_t GetWidth() const override { return width_; }
    int32_t GetHeight() const override { return height_; }
    int32_t GetImageType() const override { return 10; }

    bool placeable() const { return placeable_; }
    // Records read (the end-of-file record and those after a broken frame excluded).
    size_t recordCount() const { return recordCount_; }

    // Draws the records into r, clipped to it; rotateMode turns the picture as the picture
    // placement does (1 left, 2 right, 3 flip, 4 mirror). The surface's drawing state (pen,
    // colours, font, text angle) and its clip are as they were afterwards.
    void Play(CvxGraphicsBase& g, const RECT& r, int rotateMode) const;

    // The picture drawn on white at its size in pixels (scaled down to the image kit's limits),
    // made on first use; null when no image could be made.
    CvxImage* Raster() const;

    struct Record {
        uint32_t offset;  // of the first parameter, in bytes
        uint32_t words;   // parameter words
        uint16_t function;
    };
    // A frame in metafile coordinates: the bounding box or the first window.
    struct Frame {
        double left = 0, top = 0, width = 0, height = 0;
    };

private:
    CvxWmfImage() = default;

    std::vector<uint8_t> bytes_;
    size_t firstRecord_ = 0;
    size_t recordCount_ = 0;
    uint16_t objectCount_ = 0;
    bool placeable_ = false;
    Frame frame_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    mutable std::unique_ptr<CvxImage> raster_;
    mutable bool rasterTried_ = false;

    friend class wmfplay::WmfPlayer;
};

// The pixels the bitmaps of one play of a metafile may have in all (process-wide; the setting
// Picture.MaxWmfBitmapPixels, default 2^26).
void SetWmfBitmapPixelBudget(int64_t pixels);
int64_t GetWmfBitmapPixelBudget();

// Plays the picture's metafile into r when its decoded image is one; false (nothing drawn)
// otherwise. The cairo and PDF surfaces call it first in DrawImage.
bool DrawWmfPicture(CvxGraphicsBase& g, CvxPicture& picture, const RECT& r, int rotateMode);

}  // namespace vexil
