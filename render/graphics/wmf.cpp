// The WMF reader and player: headers and record frames, the device context the records change
// (objects, colours, modes, window and viewport, clip), the mapping of metafile coordinates onto
// the drawing rectangle, and one handler per record kind.
#include "render/graphics/wmf.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/encodings.h"
#include "core/fontfiles.h"
#include "core/fonts.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/strings.h"
#include "engine/model/values/values.h"
#include "platform/codepage.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/graphics.h"
#include "render/graphics/image.h"
#include "render/graphics/imagecodecs.h"
#include "render/text/layout.h"
#include "render/text/measure.h"

namespace vexil {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Record functions (the low byte names the record, the high byte is the usual parameter count).
enum : uint16_t {
    kEof = 0x0000,
    kSaveDC = 0x001E,
    kRealizePalette = 0x0035,
    kSetPalEntries = 0x0037,
    kCreatePalette = 0x00F7,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetRop2 = 0x0104,
    kSetPolyFillMode = 0x0106,
    kSetStretchBltMode = 0x0107,
    kSetTextCharExtra = 0x0108,
    kRestoreDC = 0x0127,
    kSelectClipRegion = 0x012C,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kDibCreatePatternBrush = 0x0142,
    kDeleteObject = 0x01F0,
    kCreatePatternBrush = 0x01F9,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kOffsetWindowOrg = 0x020F,
    kOffsetViewportOrg = 0x0211,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kSelectPalette = 0x0234,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kScaleWindowExt = 0x0410,
    kScaleViewportExt = 0x0412,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kSetPixel = 0x041F,
    kTextOut = 0x0521,
    kPolyPolygon = 0x0538,
    kRoundRect = 0x061C,
    kPatBlt = 0x061D,
    kCreateRegion = 0x06FF,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
    kDibBitBlt = 0x0940,
    kExtTextOut = 0x0A32,
    kDibStretchBlt = 0x0B41,
    kStretchDib = 0x0F43,
};

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;

// The readers join bytes one by one, so they need neither alignment nor a particular host byte
// order. The caller checks the room.
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
int16_t I16(const uint8_t* p) {
    return static_cast<int16_t>(U16(p));
}
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool IsMetricMapMode(int mode) {
    // Modes 2 to 6 tie a logical unit to a physical length. In them y counts upward, and SetWindow
    // and SetViewport ignore new extents.
    return mode >= 2 && mode <= 6;
}

// Logical units per inch of a map mode (the text and scalable modes count pixels).
double UnitsPerInch(int mode) {
    switch (mode) {
        case 2:
            return 254;  // 0.1 mm
        case 3:
            return 2540;  // 0.01 mm
        case 4:
            return 100;  // 0.01 inch
        case 5:
            return 1000;  // 0.001 inch
        case 6:
            return 1440;  // twips
        default:
            return 96;
    }
}

// The code page of a font character set.
int CharsetCodePage(int charset) {
    switch (charset) {
        case 128:
            return 932;
        case 129:
            return 949;
        case 130:
            return 1361;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        case 255:
            return 437;
        case 1:
            return platform::GetLegacyCodePage();
        default:
            return 1252;
    }
}

std::u16string BytesToText(std::string_view bytes, int charset) {
    std::u16string text;
    if (platform::CodePageToUtf16(CharsetCodePage(charset), bytes, text)) return text;
    // Bytes the code page does not hold are shown one character each.
    text.clear();
    for (unsigned char c : bytes) text.push_back(c);
    return text;
}

// One walk over the record frames: calls `visit(record)` for each whole record until the end
// record, a broken frame or the record limit.
template <class F>
void WalkRecords(const std::vector<uint8_t>& bytes, size_t start, F&& visit) {
    size_t pos = start;
    size_t count = 0;
    const size_t n = bytes.size();
    while (pos + 6 <= n && count < CvxWmfImage::kMaxRecords) {
        const uint32_t words = U32(&bytes[pos]);
        const uint16_t function = U16(&bytes[pos + 4]);
        // The size counts 16-bit words and includes the three words of the size and the function.
        // Fewer than 3 would make words - 3 wrap, and a size of 0 would never move pos on.
        // Comparing with half the bytes left keeps the record inside them: with 20 left, 10 words
        // pass and 11 end the walk.
        if (words < 3 || words > (n - pos) / 2) return;  // a broken frame ends the records
        if (function == kEof) return;
        visit(CvxWmfImage::Record{static_cast<uint32_t>(pos + 6), words - 3, function});
        pos += size_t{words} * 2;
        ++count;
    }
}

}  // namespace

// ---- Reading --------------------------------------------------------------------------------

CvxWmfImage::~CvxWmfImage() = default;

// Accepts the bytes only when a size can be worked out, from the placeable header or else from the
// first usable window extent among the records. This walk only counts the records and looks for
// that window; WmfPlayer::Play walks them again to draw. A refusal returns null.
std::unique_ptr<CvxWmfImage> CvxWmfImage::Decode(const uint8_t* bytes, size_t count) {
    if (!bytes || count < 18 || count > static_cast<size_t>(UINT32_MAX)) return nullptr;
    size_t pos = 0;
    bool placeable = false;
    Frame frame;
    double unitsPerInch = 96;
    if (count >= 22 && U32(bytes) == kPlaceableKey) {
        placeable = true;
        const int16_t left = I16(bytes + 6), top = I16(bytes + 8);
        const int16_t right = I16(bytes + 10), bottom = I16(bytes + 12);
        unitsPerInch = U16(bytes + 14);
        // UpdateMapping divides by the frame's width and height, and the size below by the units
        // per inch, so none may be 0.
        if (unitsPerInch <= 0 || right == left || bottom == top) return nullptr;
        frame = Frame{static_cast<double>(std::min(left, right)),
                      static_cast<double>(std::min(top, bottom)), std::fabs(double(right) - left),
                      std::fabs(double(bottom) - top)};
        pos = 22;
    }
    if (count - pos < 18) return nullptr;
    const uint8_t* h = bytes + pos;
    const uint16_t type = U16(h), headerWords = U16(h + 2);
    if ((type != 1 && type != 2) || headerWords != 9) return nullptr;

    std::unique_ptr<CvxWmfImage> wmf(new CvxWmfImage());
    wmf->objectCount_ = U16(h + 10);
    wmf->placeable_ = placeable;
    wmf->bytes_.assign(bytes, bytes + count);
    const size_t first = pos + 18;

    // Where the records end, and for a plain metafile its first window and map mode.
    size_t records = 0;
    bool haveOrg = false, haveExt = false;
    int mapMode = 1;
    double orgX = 0, orgY = 0, extX = 0, extY = 0;
    const std::vector<uint8_t>& data = wmf->bytes_;
    WalkRecords(data, first, [&](const Record& r) {
        ++records;
        // After the first usable extent the walk goes on only to count. A map mode set later than
        // that extent does not alter the picture's size, and an extent with a zero in it leaves
        // the search open.
        if (placeable || haveExt) return;
        const uint8_t* p = data.data() + r.offset;
        if (r.function == kSetMapMode && r.words >= 1) {
            mapMode = U16(p);
        } else if (r.function == kSetWindowOrg && r.words >= 2 && !haveOrg) {
            // Call arguments are stored last first, so y comes before x.
            orgY = I16(p);
            orgX = I16(p + 2);
            haveOrg = true;
        } else if (r.function == kSetWindowExt && r.words >= 2) {
            extY = I16(p);
            extX = I16(p + 2);
            haveExt = extX != 0 && extY != 0;
        }
    });
    if (!placeable) {
        if (!haveExt) return nullptr;
        unitsPerInch = UnitsPerInch(mapMode);
        // Metric map modes count y upward: the frame runs downward from its origin.
        frame = Frame{orgX, orgY, extX, IsMetricMapMode(mapMode) ? -std::fabs(extY) : extY};
    }
    // A frame 2880 units wide at 1440 units per inch gives 2880 * 96 / 1440 = 192 pixels. A side
    // that rounds to 0 is refused.
    const double w = std::round(std::fabs(frame.width) * 96.0 / unitsPerInch);
    const double hgt = std::round(std::fabs(frame.height) * 96.0 / unitsPerInch);
    if (w < 1 || hgt < 1 || w > INT32_MAX || hgt > INT32_MAX) return nullptr;
    wmf->frame_ = frame;
    wmf->width_ = static_cast<int32_t>(w);
    wmf->height_ = static_cast<int32_t>(hgt);
    wmf->firstRecord_ = first;
    wmf->recordCount_ = records;
    return wmf;
}

// ---- Playing ----------------------------------------------------------------------------------

// The player and its drawing state: in a namespace of this file's own, which the image class
// names as its friend.
namespace wmfplay {

// x' = a x + b y + e, y' = c x + d y + f.
struct Affine {
    // The fields start as the identity. In the player's map_, a value of 256 in a or d means one
    // pixel per metafile unit.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    void Apply(double x, double y, double& ox, double& oy) const {
        ox = a * x + b * y + e;
        oy = c * x + d * y + f;
    }
};

struct WmfPen {
    int style = 0;  // 0 solid ... 5 null
    double width = 0;
    COLORREF colour = 0;
};

struct WmfBrush {
    bool hollow = false;
    COLORREF colour = 0xFFFFFF;
};

// Holds the record's values unconverted: the height in metafile units with its sign, the
// escapement in tenths of a degree. OutputFont and DrawText convert them under the mapping then in
// force.
struct WmfFont {
    int height = 0;
    int escapement = 0;
    int weight = 400;
    bool italic = false, underline = false, strikeout = false;
    int charset = 0;
    std::u16string face;
};

// One slot of the metafile's object table. Only the member that kind names has a meaning; kOther
// marks an object that is not drawn with but still fills its slot.
struct WmfObject {
    enum Kind { kFree, kPen, kBrush, kFont, kOther };
    explicit WmfObject(Kind k = kFree) : kind(k) {}
    Kind kind;
    WmfPen pen;
    WmfBrush brush;
    WmfFont font;
};

// The device context the records change; SaveDC keeps copies.
struct WmfDc {
    WmfPen pen;
    WmfBrush brush;
    WmfFont font;
    COLORREF textColour = 0;
    COLORREF backColour = 0xFFFFFF;
    bool opaque = true;
    int textAlign = 0;
    bool alternate = true;  // polygon fill mode
    // Decides only whether extent records are obeyed; the scale itself comes from the extents
    // below.
    int mapMode = 1;
    double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
    double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
    double curX = 0, curY = 0;
    bool hasClip = false;
    // Stored already mapped, so later window or viewport records do not move a clip set earlier.
    // It has a meaning only while hasClip is true.
    RECT clip;  // output units
};

// Output coordinates stay within +-2^30 units, so that the sum or difference of two of them
// (a rectangle's width, its centre) still fits 32 bits.
int32_t ToUnit(double v) {
    // NaN is unequal to itself. It has to be caught here, since the clamp lets it through and
    // converting it to an integer is undefined; infinities are left to the clamp.
    if (!(v == v)) return 0;
    constexpr double kLimit = 1073741823.0;
    return static_cast<int32_t>(std::clamp(std::floor(v + 0.5), -kLimit, kLimit));
}

// 2^26 is 67,108,864 pixels, as many as one bitmap of 8192 by 8192. Atomic, so it can be set while
// another thread plays.
std::atomic<int64_t> g_wmfBitmapPixels{int64_t{1} << 26};

// Plays one metafile once onto a surface. Play hands each record to Dispatch, which changes the
// device context dc_ or draws with it; coordinates go through map_, which UpdateMapping makes from
// dc_, the frame and the target rectangle. Output units are 1/256 pixel. CvxWmfImage::Play has to
// wrap it, because the player can leave its last clip pushed and the surface's state changed.
class WmfPlayer {
public:
    WmfPlayer(const CvxWmfImage& wmf, CvxGraphicsBase& g, const RECT& r, int rotateMode)
        : wmf_(wmf), g_(g), r_(r), rotate_(rotateMode) {
        dc_.font.face = u"Arial";
        dc_.font.height = -12;
        dc_.pen.width = 0;
        const CvxWmfImage::Frame& f = wmf.frame_;
        // With the viewport equal to the window, the frame at first just fills the target
        // rectangle. If the frame runs from 0 to 1000 and a record sets the window extent to 2000,
        // kx becomes 0.5 and x = 2000 lands on the right edge.
        dc_.winOrgX = dc_.vpOrgX = f.left;
        dc_.winOrgY = dc_.vpOrgY = f.top;
        dc_.winExtX = dc_.vpExtX = f.width;
        dc_.winExtY = dc_.vpExtY = f.height;
        UpdateMapping();
    }

    void Play() {
        const std::vector<uint8_t>& bytes = wmf_.bytes_;
        WalkRecords(bytes, wmf_.firstRecord_, [this, &bytes](const CvxWmfImage::Record& r) {
            p_ = bytes.data() + r.offset;
            words_ = r.words;
            // Lines in a row gather in one path. They have to be stroked before another kind of
            // record runs, since that record may select another pen or start a path of its own.
            if (r.function != kLineTo && r.function != kMoveTo) FlushLines();
            Dispatch(r);
        });
        FlushLines();
    }

private:
    // ---- Parameters
    bool Has(uint32_t n) const { return words_ >= n; }
    // A parameter past the end of the record reads as 0, so a handler that has not tested Has
    // still stays inside the bytes.
    int16_t W(uint32_t i) const { return i < words_ ? I16(p_ + 2 * i) : 0; }
    uint16_t UW(uint32_t i) const { return i < words_ ? U16(p_ + 2 * i) : 0; }
    COLORREF Colour(uint32_t i) const { return i + 1 < words_ ? (U32(p_ + 2 * i) & 0xFFFFFF) : 0; }

    // ---- Mapping
    void UpdateMapping() {
        const CvxWmfImage::Frame& f = wmf_.frame_;
        const double kx = dc_.winExtX != 0 && dc_.vpExtX != 0 ? dc_.vpExtX / dc_.winExtX : 1;
        const double ky = dc_.winExtY != 0 && dc_.vpExtY != 0 ? dc_.vpExtY / dc_.winExtY : 1;
        // Metafile coordinates to the frame's unit square.
        const double ua = kx / f.width, ue = (dc_.vpOrgX - kx * dc_.winOrgX - f.left) / f.width;
        // Traced for x: a frame from 100, 400 wide, with window and viewport equal gives ua =
        // 1/400 and ue = -100/400, so x = 300 gives u = 0.75 - 0.25 = 0.5. A negative height works
        // alike: y = -500 in a frame of height -1000 from top 0 gives v = 0.5.
        const double vd = ky / f.height, ve = (dc_.vpOrgY - ky * dc_.winOrgY - f.top) / f.height;
        // The picture turned in the unit square: u' = pu u + pv v + p0, v' = qu u + qv v + q0.
        double pu = 1, pv = 0, p0 = 0, qu = 0, qv = 1, q0 = 0;
        switch (rotate_) {
            // Turning in the unit square, where both sides are 1, lets the picture fill the target
            // after a quarter turn whatever its aspect. Here the top-right corner (1, 0) goes to
            // (0, 0), the top-left.
            case 1:  // left: the top-left corner goes to the bottom-left
                pu = 0, pv = 1, p0 = 0, qu = -1, qv = 0, q0 = 1;
                break;
            case 2:  // right: the top-left corner goes to the top-right
                pu = 0, pv = -1, p0 = 1, qu = 1, qv = 0, q0 = 0;
                break;
            case 3:  // flip
                qv = -1, q0 = 1;
                break;
            case 4:  // mirror
                pu = -1, p0 = 1;
                break;
            default:
                break;
        }
        const double rw = static_cast<double>(r_.right) - r_.left;
        const double rh = static_cast<double>(r_.bottom) - r_.top;
        map_.a = rw * pu * ua;
        map_.b = rw * pv * vd;
        map_.e = r_.left + rw * (pu * ue + pv * ve + p0);
        map_.c = rh * qu * ua;
        map_.d = rh * qv * vd;
        map_.f = r_.top + rh * (qu * ue + qv * ve + q0);
    }

    POINT Map(double x, double y) const {
        double ox, oy;
        map_.Apply(x, y, ox, oy);
        return POINT{ToUnit(ox), ToUnit(oy)};
    }
    // A metafile rectangle (any two corners) as an output rectangle.
    RECT MapRect(double l, double t, double r, double b) const {
        const POINT p = Map(l, t), q = Map(r, b);
        return RECT{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
    }
    // The square root of the area scale: one figure for lengths when the axes differ, and valid in
    // a quarter turn, where a and d are 0. With a = 512 and d = 128 it is 256, one pixel per unit.
    double LengthScale() const { return std::sqrt(std::fabs(map_.a * map_.d - map_.b * map_.c)); }
    // A negative determinant means that the mapping reverses the sense of rotation, as a flip, a
    // mirror or an upward y axis does. Two of these together cancel out.
    bool Mirrored() const { return map_.a * map_.d - map_.b * map_.c < 0; }

    // ---- Pens and fills
    bool Stroking() const { return dc_.pen.style != 5; }
    bool Filling() const { return !dc_.brush.hollow; }
    void SelectStroke() {
        CVXPen pen;
        // LengthScale gives output units, and 256 of them make the pixel that pen widths are
        // counted in. A width of 20 at 32 output units each is 2.5 pixels; a width of 0 becomes 1
        // pixel.
        const double width = dc_.pen.width * LengthScale() / 256.0;
        pen.Width = std::max(1.0, std::isfinite(width) ? std::min(width, 1.0e6) : 1.0);
        pen.Color = dc_.pen.colour;
        // Styles past 4 become solid. The null pen, 5, also turns into 0 here, so it is the
        // callers' Stroking tests that keep it from drawing.
        pen.Style = dc_.pen.style >= 1 && dc_.pen.style <= 4 ? dc_.pen.style : 0;
        g_.SetPen(pen);
        g_.state().fillColor = dc_.brush.colour;
    }
    // Paints the path just added; closed figures are filled with the brush.
    void Finish(bool closed) {
        const bool fill = closed && Filling();
        SelectStroke();
        g_.FinishPath(Stroking(), fill);
    }
    // Handlers ask this before they add to the path, so a figure with neither pen nor fill leaves
    // no points behind for the next one.
    bool Paints(bool closed) const { return Stroking() || (closed && Filling()); }

    void FlushLines() {
        if (!linesOpen_) return;
        linesOpen_ = false;
        SelectStroke();
        g_.StrokePath();
    }

    // ---- Clip
    void ApplyClip() {
        // The player's own clip comes off before the new one goes on, so at most one lies above
        // the rectangle that CvxWmfImage::Play pushed. Without the pop, a clip widened by
        // RestoreDC would still be cut by the old one.
        if (clipPushed_) {
            g_.PopClipRect();
            clipPushed_ = false;
        }
        if (dc_.hasClip) {
            g_.PushClipRect(dc_.clip);
            clipPushed_ = true;
        }
    }

    // ---- Records
    void Dispatch(const CvxWmfImage::Record& r) {
        switch (r.function) {
            case kSaveDC:
                if (saved_.size() < static_cast<size_t>(CvxWmfImage::kMaxSaveDepth))
                    saved_.push_back(dc_);
                break;
            case kRestoreDC:
                RestoreDC(W(0));
                break;
            case kSetBkMode:
                if (Has(1)) dc_.opaque = UW(0) == 2;
                break;
            case kSetMapMode:
                if (Has(1)) dc_.mapMode = UW(0);
                break;
            case kSetPolyFillMode:
                if (Has(1)) dc_.alternate = UW(0) != 2;
                break;
            case kSetTextAlign:
                if (Has(1)) dc_.textAlign = UW(0);
                break;
            case kSetBkColor:
                if (Has(2)) dc_.backColour = Colour(0);
                break;
            case kSetTextColor:
                if (Has(2)) dc_.textColour = Colour(0);
                break;
            case kSetWindowOrg:
                if (Has(2)) SetWindow(true, W(1), W(0));
                break;
            case kSetWindowExt:
                if (Has(2)) SetWindow(false, W(1), W(0));
                break;
            case kSetViewportOrg:
                if (Has(2)) SetViewport(true, W(1), W(0));
                break;
            case kSetViewportExt:
                if (Has(2)) SetViewport(false, W(1), W(0));
                break;
            case kOffsetWindowOrg:
                if (Has(2)) SetWindow(true, dc_.winOrgX + W(1), dc_.winOrgY + W(0));
                break;
            case kOffsetViewportOrg:
                if (Has(2)) SetViewport(true, dc_.vpOrgX + W(1), dc_.vpOrgY + W(0));
                break;
            case kScaleWindowExt:
                // The words are y divisor, y factor, x divisor and x factor. A factor of 1 with a
                // divisor of 2 takes a window extent of 1000 to 500, which doubles the scale. A
                // zero divisor on either axis leaves both extents alone.
                if (Has(4) && W(2) != 0 && W(0) != 0)
                    SetWindow(false, dc_.winExtX * W(3) / W(2), dc_.winExtY * W(1) / W(0));
                break;
            case kScaleViewportExt:
                if (Has(4) && W(2) != 0 && W(0) != 0)
                    SetViewport(false, dc_.vpExtX * W(3) / W(2), dc_.vpExtY * W(1) / W(0));
                break;
            case kCreatePenIndirect:
                CreatePen();
                break;
            case kCreateBrushIndirect:
                CreateBrush();
                break;
            case kCreateFontIndirect:
                CreateFont();
                break;
            case kCreatePalette:
            case kCreatePatternBrush:
            case kDibCreatePatternBrush:
            case kCreateRegion:
                // These are not drawn with, but each has to take a slot: later records name
                // objects by slot number, and without it the objects created afterwards would sit
                // at the wrong numbers.
                AddObject(WmfObject{WmfObject::kOther});
                break;
            case kSelectObject:
                SelectObject(UW(0));
                break;
            case kDeleteObject:
                if (Has(1)) DeleteObject(UW(0));
                break;
            case kMoveTo:
                if (Has(2)) {
                    dc_.curX = W(1);
                    dc_.curY = W(0);
                    // Within a run of lines the move starts a new figure in the open path, and the
                    // whole run is still stroked once.
                    if (linesOpen_) {
                        const POINT p = Map(dc_.curX, dc_.curY);
                        g_.MoveTo(p.x, p.y);
                    }
                }
                break;
            case kLineTo:
                LineTo();
                break;
            case kRectangle:
                if (Has(4) && Paints(true)) {
                    g_.Rectangle(MapRect(W(3), W(2), W(1), W(0)));
                    Finish(true);
                }
                break;
            case kRoundRect:
                RoundRect();
                break;
            case kEllipse:
                if (Has(4) && Paints(true)) {
                    const RECT e = MapRect(W(3), W(2), W(1), W(0));
                    if (IsRectEmpty(e)) break;
                    g_.Ellipse(e);
                    Finish(true);
                }
                break;
            case kArc:
                ArcFigure(0);
                break;
            case kPie:
                ArcFigure(1);
                break;
            case kChord:
                ArcFigure(2);
                break;
            case kPolyline:
                Poly(false);
                break;
            case kPolygon:
                Poly(true);
                break;
            case kPolyPolygon:
                PolyPolygon();
                break;
            case kSetPixel:
                if (Has(4)) {
                    const POINT p = Map(W(3), W(2));
                    // One output pixel, 256 units square, at whatever scale the picture is drawn.
                    // Adding 256 cannot overflow, as ToUnit keeps coordinates within 2^30.
                    g_.FillRect(RECT{p.x, p.y, p.x + 256, p.y + 256}, Colour(0));
                }
                break;
            case kPatBlt:
                PatBlt();
                break;
            case kTextOut:
                TextOut();
                break;
            case kExtTextOut:
                ExtTextOut();
                break;
            case kIntersectClipRect:
                if (Has(4)) {
                    RECT c = MapRect(W(3), W(2), W(1), W(0));
                    if (dc_.hasClip) c = IntersectRects(c, dc_.clip);
                    dc_.clip = c;
                    dc_.hasClip = true;
                    ApplyClip();
                }
                break;
            case kSelectClipRegion:
                // Only "no region" is known: the clip returns to the picture's rectangle.
                if (Has(1) && UW(0) == 0 && dc_.hasClip) {
                    dc_.hasClip = false;
                    ApplyClip();
                }
                break;
            case kDibBitBlt:
                Bitmap(r, false);
                break;
            case kDibStretchBlt:
                Bitmap(r, true);
                break;
            case kStretchDib:
                Bitmap(r, true);
                break;
            default:
                break;  // records this player does not draw
        }
    }

    void SetWindow(bool origin, double x, double y) {
        // The metric map modes fix the scale: only the origin moves.
        if (!origin && IsMetricMapMode(dc_.mapMode)) return;
        if (origin) {
            dc_.winOrgX = x, dc_.winOrgY = y;
        } else {
            // A zero on either axis drops the whole record, so UpdateMapping goes on with the last
            // usable extents.
            if (x == 0 || y == 0) return;
            dc_.winExtX = x, dc_.winExtY = y;
        }
        UpdateMapping();
    }
    void SetViewport(bool origin, double x, double y) {
        if (!origin && IsMetricMapMode(dc_.mapMode)) return;
        if (origin) {
            dc_.vpOrgX = x, dc_.vpOrgY = y;
        } else {
            if (x == 0 || y == 0) return;
            dc_.vpExtX = x, dc_.vpExtY = y;
        }
        UpdateMapping();
    }

    void RestoreDC(int n) {
        size_t target;
        if (n < 0) {
            // A negative number counts back from the newest save, a positive one up from the
            // oldest: with three saved, -1 and 3 both give index 2. A number outside the stack
            // changes nothing.
            if (static_cast<size_t>(-static_cast<int64_t>(n)) > saved_.size()) return;
            target = saved_.size() - static_cast<size_t>(-static_cast<int64_t>(n));
        } else if (n > 0 && static_cast<size_t>(n) <= saved_.size()) {
            target = static_cast<size_t>(n) - 1;
        } else {
            return;
        }
        const bool clipChanged = saved_[target].hasClip != dc_.hasClip ||
                                 (dc_.hasClip && !(saved_[target].clip == dc_.clip));
        dc_ = saved_[target];
        saved_.resize(target);
        // map_ is not part of the saved context and has to be made anew from it.
        UpdateMapping();
        if (clipChanged) ApplyClip();
    }

    // A new object takes the lowest free slot. The table grows as objects come, up to the size
    // the header gives (which may be far more than the records use); a full table creates
    // nothing, as GDI's would not.
    void AddObject(const WmfObject& object) {
        if (!freeSlots_.empty()) {
            objects_[*freeSlots_.begin()] = object;
            freeSlots_.erase(freeSlots_.begin());
        } else if (objects_.size() < wmf_.objectCount_) {
            objects_.push_back(object);
        }
    }
    void DeleteObject(uint16_t index) {
        if (index >= objects_.size() || objects_[index].kind == WmfObject::kFree) return;
        // A pen, brush or font in use stays in use after its slot is emptied, since SelectObject
        // copied it into dc_.
        objects_[index] = WmfObject{};
        freeSlots_.insert(index);
    }
    void SelectObject(uint16_t index) {
        if (!Has(1) || index >= objects_.size()) return;
        const WmfObject& o = objects_[index];
        switch (o.kind) {
            case WmfObject::kPen:
                dc_.pen = o.pen;
                break;
            case WmfObject::kBrush:
                dc_.brush = o.brush;
                break;
            case WmfObject::kFont:
                dc_.font = o.font;
                break;
            default:
                break;
        }
    }
    void CreatePen() {
        if (!Has(5)) return;
        WmfObject o{WmfObject::kPen};
        // The low four bits hold the line style; the bits above them, for end caps and joins, are
        // dropped.
        o.pen.style = UW(0) & 0x0F;
        o.pen.width = std::abs(W(1));
        o.pen.colour = Colour(3);
        AddObject(o);
    }
    void CreateBrush() {
        if (!Has(4)) return;
        WmfObject o{WmfObject::kBrush};
        const uint16_t style = UW(0);
        // Solid and hatched brushes fill with their colour; the hollow brush and the bitmap
        // brushes (whose bitmaps the records do not carry) fill nothing.
        o.brush.hollow = !(style == 0 || style == 2);
        o.brush.colour = Colour(1);
        AddObject(o);
    }
    void CreateFont() {
        if (!Has(9)) return;
        WmfObject o{WmfObject::kFont};
        o.font.height = W(0);
        o.font.escapement = W(2);
        o.font.weight = W(4);
        // Bytes 10 to 13 are single-byte fields, the last of them the character set. Words 1 and
        // 3, the width and the orientation, are not read.
        const uint8_t* flags = p_ + 10;
        o.font.italic = flags[0] != 0;
        o.font.underline = flags[1] != 0;
        o.font.strikeout = flags[2] != 0;
        o.font.charset = flags[3];
        // The face name ends at a zero byte, at 32 bytes or with the record, whichever comes
        // first. Has(9) keeps the subtraction from wrapping; a record of just nine words gives an
        // empty name, which OutputFont replaces with Arial.
        const size_t room = std::min<size_t>(32, size_t{words_} * 2 - 18);
        const uint8_t* name = p_ + 18;
        size_t n = 0;
        while (n < room && name[n]) ++n;
        o.font.face =
            BytesToText(std::string_view(reinterpret_cast<const char*>(name), n), o.font.charset);
        AddObject(o);
    }

    void LineTo() {
        if (!Has(2)) return;
        const double x = W(1), y = W(0);
        // With the null pen nothing is added to the path, yet the current position moves on as if
        // the line had been drawn.
        if (Stroking()) {
            if (!linesOpen_) {
                const POINT from = Map(dc_.curX, dc_.curY);
                g_.MoveTo(from.x, from.y);
                linesOpen_ = true;
            }
            const POINT to = Map(x, y);
            g_.LineTo(to.x, to.y);
        }
        dc_.curX = x;
        dc_.curY = y;
    }

    void RoundRect() {
        if (!Has(6) || !Paints(true)) return;
        const RECT box = MapRect(W(5), W(4), W(3), W(2));
        if (IsRectEmpty(box)) return;
        // The corner ellipse's width and height, along the axes they lie on after mapping.
        const double ew = std::fabs(double(W(1))), eh = std::fabs(double(W(0)));
        // In a quarter turn a and d are 0, so the corner's output width comes from its metafile
        // height: with b = 256 and eh = 20, rx is 2560 units, or 10 pixels. Halving turns
        // diameters into radii.
        const double rx = (std::fabs(map_.a) * ew + std::fabs(map_.b) * eh) / 2;
        const double ry = (std::fabs(map_.c) * ew + std::fabs(map_.d) * eh) / 2;
        g_.RoundRect(box, ToUnit(rx), ToUnit(ry));
        Finish(true);
    }

    // 0 arc, 1 pie, 2 chord.
    void ArcFigure(int kind) {
        if (!Has(8)) return;
        const bool closed = kind != 0;
        if (!Paints(closed)) return;
        const RECT box = MapRect(W(7), W(6), W(5), W(4));
        if (IsRectEmpty(box)) return;
        const double cx = (double(box.left) + box.right) / 2,
                     cy = (double(box.top) + box.bottom) / 2;
        const double rx = (double(box.right) - box.left) / 2,
                     ry = (double(box.bottom) - box.top) / 2;
        // Dividing by the radii makes a circle of the ellipse, so the result is the angle along
        // the ellipse and the given point need not lie on the curve. The empty-box test above
        // keeps both radii from 0, and y is negated because it grows downward on the page.
        auto angleOf = [&](double x, double y) {
            double ox, oy;
            map_.Apply(x, y, ox, oy);
            // Degrees counter-clockwise on the page, from 0 up to 360.
            const double a = std::atan2(-(oy - cy) / ry, (ox - cx) / rx) * 180.0 / kPi;
            return a < 0 ? a + 360 : a + 0.0;
        };
        // Start and end are given as points, and only their directions from the centre count. From
        // 90 to 0 degrees, an unmirrored arc ends at 360 and sweeps 270, while a mirrored one
        // keeps 0 and sweeps back 90. Equal angles give a full turn either way.
        double begin = angleOf(W(3), W(2));
        double end = angleOf(W(1), W(0));
        // Counter-clockwise as the metafile sees it; a mirroring mapping turns it round.
        if (!Mirrored()) {
            while (end <= begin) end += 360;
        } else {
            while (end >= begin) end -= 360;
        }
        if (kind == 1) {
            // A pie begins its path at the centre, so closing the figure leads back there; a chord
            // closes straight from the arc's end to its start.
            g_.MoveTo(ToUnit(cx), ToUnit(cy));
            g_.EllipseArc(box, begin, end, true);
            g_.ClosePath();
        } else {
            g_.EllipseArc(box, begin, end, false);
            if (kind == 2) g_.ClosePath();
        }
        Finish(closed);
    }

    // Points of a poly record from parameter `first`, `count` of them.
    void AddPoints(uint32_t first, uint32_t count, bool close) {
        for (uint32_t i = 0; i < count; ++i) {
            const POINT p = Map(W(first + 2 * i), W(first + 2 * i + 1));
            if (i == 0)
                g_.MoveTo(p.x, p.y);
            else
                g_.LineTo(p.x, p.y);
        }
        if (close) g_.ClosePath();
    }

    void Poly(bool closed) {
        if (!Has(1)) return;
        const uint32_t count = UW(0);
        // Each point takes two words after the count. Has(1) keeps words_ - 1 from wrapping, and a
        // record too short for its points is dropped whole, where W would otherwise supply zeros
        // for the rest.
        if (count < 2 || words_ - 1 < 2 * count || !Paints(closed)) return;
        AddPoints(1, count, closed);
        Finish(closed);
    }

    void PolyPolygon() {
        if (!Has(1) || !Paints(true)) return;
        const uint32_t polygons = UW(0);
        if (polygons == 0 || words_ - 1 < polygons) return;
        std::vector<uint32_t> counts(polygons);
        uint64_t total = 0;
        // The record holds the number of rings, the point count of each, then all the points in
        // one run. The total is 64 bits wide because twice the largest sum, 65535 rings of 65535
        // points, does not fit 32.
        for (uint32_t i = 0; i < polygons; ++i) total += counts[i] = UW(1 + i);
        if (total * 2 > words_ - 1 - polygons) return;
        const uint32_t first = 1 + polygons;
        // With the alternate fill rule, nested rings must alternate their direction for the
        // surfaces' nonzero rule to leave the same holes.
        std::vector<bool> reversed(polygons, false);
        // AlternateDirections tests each ring's first point against the edges of the others, at
        // these limits at most 64 * 20000 = 1,280,000 edge tests. Past them the rings keep the
        // direction they were recorded in.
        if (dc_.alternate && polygons > 1 && polygons <= 64 && total <= 20000)
            reversed = AlternateDirections(counts, first);
        uint32_t at = first;
        for (uint32_t i = 0; i < polygons; ++i) {
            const uint32_t n = counts[i];
            if (n >= 2) {
                for (uint32_t k = 0; k < n; ++k) {
                    const uint32_t j = reversed[i] ? n - 1 - k : k;
                    const POINT p = Map(W(at + 2 * j), W(at + 2 * j + 1));
                    if (k == 0)
                        g_.MoveTo(p.x, p.y);
                    else
                        g_.LineTo(p.x, p.y);
                }
                g_.ClosePath();
            }
            at += 2 * n;
        }
        Finish(true);
    }

    // Which rings to reverse so that a ring inside an odd number of others runs against the
    // outermost ones.
    std::vector<bool> AlternateDirections(const std::vector<uint32_t>& counts, uint32_t first) {
        const size_t k = counts.size();
        std::vector<uint32_t> starts(k);
        uint32_t at = first;
        for (size_t i = 0; i < k; ++i) {
            starts[i] = at;
            at += 2 * counts[i];
        }
        auto x = [&](size_t i, uint32_t j) { return double(W(starts[i] + 2 * j)); };
        auto y = [&](size_t i, uint32_t j) { return double(W(starts[i] + 2 * j + 1)); };
        // Even-odd test along a ray to the right of the point: each edge that crosses it flips the
        // answer. b trails a by one vertex, starting at the last, so the closing edge counts too.
        // The first condition leaves out level edges and with them a division by zero.
        auto inside = [&](size_t ring, double px, double py) {
            bool in = false;
            const uint32_t n = counts[ring];
            for (uint32_t a = 0, b = n - 1; a < n; b = a++) {
                if ((y(ring, a) > py) != (y(ring, b) > py) &&
                    px < (x(ring, b) - x(ring, a)) * (py - y(ring, a)) / (y(ring, b) - y(ring, a)) +
                             x(ring, a))
                    in = !in;
            }
            return in;
        };
        std::vector<bool> reverse(k, false);
        for (size_t i = 0; i < k; ++i) {
            if (counts[i] < 3) continue;
            int depth = 0;
            for (size_t j = 0; j < k; ++j)
                if (j != i && counts[j] >= 3 && inside(j, x(i, 0), y(i, 0))) ++depth;
            double area = 0;
            for (uint32_t a = 0, b = counts[i] - 1; a < counts[i]; b = a++)
                area += x(i, b) * y(i, a) - x(i, a) * y(i, b);
            // Rings at even depth end with a positive area, those at odd depth with a negative
            // one. The square (0,0) (10,0) (10,10) (0,10) sums to 200 at depth 0 and stays; a ring
            // inside it that runs the same way has depth 1 and is reversed, so the windings cancel
            // to 0 in the hole.
            reverse[i] = (area > 0) != (depth % 2 == 0);
        }
        return reverse;
    }

    void PatBlt() {
        if (!Has(6)) return;
        const uint32_t rop = U32(p_);
        const RECT box = MapRect(W(5), W(4), double(W(5)) + W(3), double(W(4)) + W(2));
        if (IsRectEmpty(box)) return;
        // Three raster operations are painted, each replacing what lies beneath. Other codes paint
        // nothing, as there is no mixing with the destination here.
        if (rop == 0x00F00021u) {  // the brush
            if (Filling()) g_.FillRect(box, dc_.brush.colour);
        } else if (rop == 0x00000042u) {  // black
            g_.FillRect(box, 0);
        } else if (rop == 0x00FF0062u) {  // white
            g_.FillRect(box, 0xFFFFFF);
        }
    }

    // ---- Text
    void TextOut() {
        if (!Has(1)) return;
        const uint32_t n = UW(0);
        // The text is padded to whole words and the position comes after it: 5 bytes take words 1
        // to 3, so y is W(4) and x is W(5).
        const uint32_t textWords = (n + 1) / 2;
        if (words_ < 1 + textWords + 2) return;
        const double y = W(1 + textWords), x = W(2 + textWords);
        DrawText(x, y, std::string_view(reinterpret_cast<const char*>(p_ + 2), n), 0, nullptr);
    }

    void ExtTextOut() {
        if (!Has(4)) return;
        const double y = W(0), x = W(1);
        const uint32_t n = UW(2);
        const uint16_t options = UW(3);
        uint32_t at = 4;
        RECT box{};
        // Either flag, 0x0002 to fill the rectangle or 0x0004 to clip to it, means that four
        // words, left to bottom, stand before the text and move its start from word 4 to word 8.
        const bool hasRect = (options & 0x0006) != 0;
        if (hasRect) {
            if (!Has(8)) return;
            box = MapRect(W(4), W(5), W(6), W(7));
            at = 8;
        }
        if (words_ < at + (n + 1) / 2) return;
        DrawText(x, y, std::string_view(reinterpret_cast<const char*>(p_ + 2 * at), n), options,
                 hasRect ? &box : nullptr);
    }

    marvane::CmvFont* OutputFont() {
        const WmfFont& f = dc_.font;
        // The logical height along the text's upright axis, in output pixels.
        const double scale = std::hypot(map_.b, map_.d) / 256.0;
        double em = std::fabs(double(f.height)) * scale;
        // A positive height counts the cell (with the internal leading), a negative the em.
        if (f.height > 0) em /= 1.15;
        if (f.height == 0) em = 16;
        if (!std::isfinite(em) || em <= 0) return nullptr;
        // Letters larger than twice the picture show only a piece of one of them, and cost the
        // raster surfaces a glyph image of their size: they are drawn at that size.
        const double side =
            std::max(double(r_.right) - r_.left, double(r_.bottom) - r_.top) / 256.0;
        em = std::min({em, 2 * side, 10000.0});
        marvane::CmvFontData data;
        data.faceName = f.face.empty() ? u"Arial" : f.face;
        // Pixels at 96 per inch become points, to the hundredth: 20 pixels are 15 points. A font
        // that rounds to 0 is not drawn.
        data.size = std::round(em * 0.75 * 100.0) / 100.0;
        if (data.size <= 0) return nullptr;
        data.bold = f.weight >= 600;
        data.italic = f.italic;
        data.underline = f.underline;
        data.strikeout = f.strikeout;
        data.charset = f.charset;
        marvane::FontCache* cache =
            g_.fontCache() ? g_.fontCache() : marvane::GetDefaultFontCache();
        return cache ? cache->GetFont(data) : nullptr;
    }

    void DrawText(double x, double y, std::string_view bytes, uint16_t options, const RECT* box) {
        // This comes before the empty-text test, so a record without text still paints its
        // rectangle.
        if (box && (options & 0x0002) && !IsRectEmpty(*box))
            g_.FillRect(*box, dc_.backColour);  // ETO_OPAQUE
        if (bytes.empty()) return;
        const std::u16string text = BytesToText(bytes, dc_.font.charset);
        const bool updateCp = (dc_.textAlign & 1) != 0;
        if (updateCp) x = dc_.curX, y = dc_.curY;
        marvane::CmvFont* font = OutputFont();
        if (!font) return;
        const int length = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
        const double width = MeasureSingleLineText(text.c_str(), length, font).width;
        const double lineHeight = marvane::kLineHeightFactor * FaceHeight(*font) * 256.0;
        const double ascent = marvane::kLineHeightFactor * FaceAscent0(*font) * 256.0;

        // The baseline's direction on the page (degrees counter-clockwise).
        const double e = dc_.font.escapement / 10.0 * kPi / 180.0;
        double bx, by, ox, oy;
        map_.Apply(x, y, ox, oy);
        // A second point one unit along the baseline is mapped too, so the direction takes in the
        // picture's own turn. An escapement of 900 is 90 degrees: in an upright picture the second
        // point lies above the first and the angle is 90.
        map_.Apply(x + std::cos(e), y - std::sin(e), bx, by);
        const double angle = std::atan2(-(by - oy), bx - ox);
        // Degrees from 0 up to 360 (never -0).
        double degrees = angle * 180.0 / kPi;
        if (degrees < 0) degrees += 360;
        degrees += 0.0;
        const double ca = std::cos(angle), sa = std::sin(angle);
        double along = 0;
        switch (dc_.textAlign & 6) {
            case 2:
                along = width;
                break;  // right
            case 6:
                along = width / 2;
                break;  // centre
            default:
                break;
        }
        double down = 0;
        switch (dc_.textAlign & 24) {
            case 8:
                down = lineHeight;
                break;  // bottom
            case 24:
                down = ascent;
                break;  // baseline
            default:
                break;
        }
        // The text box's top-left corner: back along the baseline, up across it.
        const double ax = ox - along * ca - down * sa;
        // On the page the baseline runs along (ca, -sa) and the text's downward direction along
        // (sa, ca). For level text 2560 units wide, centred and placed by its baseline with an
        // ascent of 3000, the corner lies 1280 left of the reference point and 3000 above it.
        const double ay = oy + along * sa - down * ca;
        if (dc_.opaque) {
            auto corner = [&](double u, double v) {
                return POINT{ToUnit(ax + u * ca + v * sa), ToUnit(ay - u * sa + v * ca)};
            };
            const POINT c[4] = {corner(0, 0), corner(width, 0), corner(width, lineHeight),
                                corner(0, lineHeight)};
            g_.MoveTo(c[0].x, c[0].y);
            for (int i = 1; i < 4; ++i) g_.LineTo(c[i].x, c[i].y);
            g_.ClosePath();
            g_.state().fillColor = dc_.backColour;
            g_.FillPath();
        }
        const bool clipped = box && (options & 0x0004);
        if (clipped) g_.PushClipRect(*box);
        g_.state().font = font;
        g_.state().textColor = dc_.textColour;
        g_.state().textAngle = 0;
        try {
            g_.DrawRotateText(text.c_str(), length, ToUnit(ax), ToUnit(ay), degrees);
        } catch (...) {
            // The clip has to come off before the exception leaves, so that pushes and pops stay
            // in pairs for the code above.
            if (clipped) g_.PopClipRect();
            throw;
        }
        if (clipped) g_.PopClipRect();
        if (updateCp) {
            const double scale = LengthScale();
            if (scale > 0) dc_.curX = x + width / scale * std::cos(e);
        }
    }

    // ---- Bitmaps
    void Bitmap(const CvxWmfImage::Record& r, bool stretch) {
        // Parameter layouts: DibBitBlt rop(2) ySrc xSrc height width yDest xDest, DIB;
        // DibStretchBlt rop(2) srcHeight srcWidth ySrc xSrc destHeight destWidth yDest xDest,
        // DIB; StretchDib rop(2) usage srcHeight srcWidth ySrc xSrc destHeight destWidth yDest
        // xDest, DIB. Without a DIB the blts carry one more word and paint nothing of theirs.
        const bool stretchDib = r.function == kStretchDib;
        const uint32_t fixed = stretchDib ? 11 : stretch ? 10 : 8;
        // 20 words are a 40-byte DIB header, and a record has to hold more than that. The test
        // also turns away the form without a DIB: DibBitBlt then has 9 words, against a limit of
        // 28.
        if (words_ <= fixed + 20) return;
        int32_t srcW, srcH, srcX, srcY, dstW, dstH, dstX, dstY;
        if (stretch) {
            const uint32_t o = stretchDib ? 3 : 2;
            srcH = W(o), srcW = W(o + 1), srcY = W(o + 2), srcX = W(o + 3);
            dstH = W(o + 4), dstW = W(o + 5), dstY = W(o + 6), dstX = W(o + 7);
        } else {
            srcY = W(2), srcX = W(3), dstH = W(4), dstW = W(5), dstY = W(6), dstX = W(7);
            srcW = dstW, srcH = dstH;
        }
        const uint8_t* dib = wmf_.bytes_.data() + r.offset + 2 * fixed;
        const size_t dibSize = size_t{words_ - fixed} * 2;
        int64_t bitmapW = 0, bitmapH = 0;
        // The size is taken before any pixel is decoded, so the budget can refuse the bitmap
        // cheaply. A source size of 0 would be divided by below.
        if (!imagecodecs::DibSize(dib, dibSize, bitmapW, bitmapH) || srcW == 0 || srcH == 0)
            return;
        // Every bitmap the picture draws counts its own size against one budget of pixels.
        const int64_t pixels = bitmapW * bitmapH;
        const int64_t budget = GetWmfBitmapPixelBudget();
        // Comparing with what is left keeps the running total from overflowing. A refused bitmap
        // is not counted, so a smaller one later can still be drawn; the message is written once
        // in a play.
        if (pixels > budget - bitmapPixels_) {
            if (!budgetSpent_)
                marvane::GetLogWriter().WriteMessage(
                    u"A metafile's bitmaps have more than " +
                    marvane::AsciiToUtf16(std::to_string(budget).c_str()) +
                    u" pixels (the budget Picture.MaxWmfBitmapPixels): those past it are not "
                    u"drawn.");
            budgetSpent_ = true;
            return;
        }
        bitmapPixels_ += pixels;
        // The whole bitmap is placed so that its source part lands on the destination, and
        // the destination clips it.
        const double sx = double(dstW) / srcW, sy = double(dstH) / srcH;
        // A source part from column 10, 10 wide, shown 20 wide at 100 gives sx = 2 and left = 80,
        // so column 10 lands on 80 + 20 = 100.
        const double left = dstX - srcX * sx, top = dstY - srcY * sy;
        const RECT whole = MapRect(left, top, left + double(bitmapW) * sx, top + double(bitmapH) * sy);
        const RECT dest = MapRect(dstX, dstY, double(dstX) + dstW, double(dstY) + dstH);
        if (IsRectEmpty(whole) || IsRectEmpty(dest)) return;
        // Made no larger than it shows (at three times the surface's pixels, for print), and
        // dropped once drawn. Drawn upright and unmirrored, only the part inside the picture's
        // rectangle is made; otherwise the whole, no larger than that rectangle allows.
        const RECT visible = IntersectRects(IntersectRects(whole, dest), r_);
        if (IsRectEmpty(visible)) return;
        const double wholeW = double(int64_t{whole.right} - whole.left);
        const double wholeH = double(int64_t{whole.bottom} - whole.top);
        // Picking out a window needs the bitmap's columns and rows to run the same way as the
        // output's. With a turn, a mirroring or a negative size the whole bitmap is used.
        const bool upright = rotate_ == 0 && map_.b == 0 && map_.c == 0 && map_.a > 0 &&
                             map_.d > 0 && sx > 0 && sy > 0;
        int64_t window[4] = {0, 0, bitmapW, bitmapH};
        RECT target = whole;
        if (upright) {
            // The visible edges in bitmap pixels, rounded outward to keep those partly shown: a
            // bitmap 400 wide over 25600 units, visible from 6400 to 12800, gives columns 100 to
            // 200.
            window[0] = static_cast<int64_t>(std::floor((visible.left - double(whole.left)) / wholeW * bitmapW));
            window[1] = static_cast<int64_t>(std::floor((visible.top - double(whole.top)) / wholeH * bitmapH));
            window[2] = static_cast<int64_t>(std::ceil((visible.right - double(whole.left)) / wholeW * bitmapW));
            window[3] = static_cast<int64_t>(std::ceil((visible.bottom - double(whole.top)) / wholeH * bitmapH));
            for (int k = 0; k < 4; ++k) window[k] = std::clamp<int64_t>(window[k], 0, k % 2 ? bitmapH : bitmapW);
            if (window[2] <= window[0] || window[3] <= window[1]) return;
            // The window's own place on the output, so that its pixels land where they were.
            target = RECT{ToUnit(whole.left + window[0] * wholeW / bitmapW),
                          ToUnit(whole.top + window[1] * wholeH / bitmapH),
                          ToUnit(whole.left + window[2] * wholeW / bitmapW),
                          ToUnit(whole.top + window[3] * wholeH / bitmapH)};
        }
        const RECT& shown = upright ? visible : r_;
        // 256 units make a pixel, and three bitmap pixels are allowed for each, so 6400 units
        // allow 75. The decoded size thus follows what is shown and not the bitmap's own
        // dimensions.
        const double shownW = std::min(wholeW, double(int64_t{shown.right} - shown.left)) / 256 * 3;
        const double shownH = std::min(wholeH, double(int64_t{shown.bottom} - shown.top)) / 256 * 3;
        std::unique_ptr<CvxPicture> picture = BitmapPicture(
            dib, dibSize, static_cast<int32_t>(std::clamp(std::ceil(shownW), 1.0, 32767.0)),
            static_cast<int32_t>(std::clamp(std::ceil(shownH), 1.0, 32767.0)),
            upright ? window : nullptr);
        if (!picture) return;
        const bool cropped = !(target == dest);
        if (cropped) g_.PushClipRect(dest);
        try {
            // The target rectangle has already been turned by map_, but the bitmap's pixels have
            // not, so the rotation is passed on.
            g_.DrawImage(*picture, target, 0, rotate_ >= 1 && rotate_ <= 4 ? rotate_ : 0);
        } catch (...) {
            if (cropped) g_.PopClipRect();
            throw;
        }
        if (cropped) g_.PopClipRect();
    }

    // The DIB (`size` bytes), or the window of it, as a BMP picture of at most maxWidth x
    // maxHeight pixels; null when it cannot be read.
    static std::unique_ptr<CvxPicture> BitmapPicture(const uint8_t* dib, size_t size,
                                                     int32_t maxWidth, int32_t maxHeight,
                                                     const int64_t* window) {
        CvxImage image;
        if (!imagecodecs::DecodeDibAtMost(dib, size, maxWidth, maxHeight, image, window))
            return nullptr;
        std::vector<uint8_t> file = BmpFileOf(image);
        auto picture = std::make_unique<CvxPicture>();
        picture->LoadFromMemory(file.data(), static_cast<int32_t>(file.size()));
        if (!picture->IsValidImage()) return nullptr;
        return picture;
    }

    // A BMP file of the image: palette images as they are, the others as 24 bits, or as 32
    // bits with an alpha mask when they have alpha.
    static std::vector<uint8_t> BmpFileOf(const CvxImage& image) {
        const int32_t w = image.GetWidth(), h = image.GetHeight();
        const bool alpha = image.HasAlpha();
        const int32_t bpp = alpha ? 32 : image.GetBpp();
        // The alpha form's header is the usual 40 bytes plus four masks of 4 bytes. After the
        // 14-byte file header and the palette, the pixels start at 54 for 24-bit images, at 1078
        // for 256 colours and at 70 with alpha.
        const uint32_t header = alpha ? 56 : 40;
        const uint32_t colours = bpp <= 8 ? static_cast<uint32_t>(image.GetNumColors()) : 0;
        const size_t stride = static_cast<size_t>(ImageStride(w, bpp));
        const size_t bitsAt = 14 + header + size_t{colours} * 4;
        // The zero fill supplies the fields not set below, such as the reserved words, the
        // resolution and the fourth byte of a palette entry.
        std::vector<uint8_t> file(bitsAt + stride * static_cast<size_t>(h), 0);
        auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
        auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&file[at], &v, 2); };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, static_cast<uint32_t>(file.size()));
        put32(10, static_cast<uint32_t>(bitsAt));
        put32(14, header);
        put32(18, static_cast<uint32_t>(w));
        put32(22, static_cast<uint32_t>(h));
        put16(26, 1);
        put16(28, static_cast<uint16_t>(bpp));
        put32(30, alpha ? 3 : 0);  // bit fields for the alpha form
        put32(46, colours);
        if (alpha) {
            put32(54, 0x00FF0000);
            put32(58, 0x0000FF00);
            put32(62, 0x000000FF);
            put32(66, 0xFF000000u);
        }
        for (uint32_t k = 0; k < colours; ++k) {
            const VXRgbQuad c = image.GetPaletteColor(static_cast<int32_t>(k));
            uint8_t* e = &file[14 + header + 4 * k];
            e[0] = c.blue;
            e[1] = c.green;
            e[2] = c.red;
        }
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = &file[bitsAt + stride * static_cast<size_t>(y)];
            const uint8_t* bits = image.GetBits(y);
            if (!alpha) {
                // The whole stride is copied, padding included, so the image's rows have to be
                // laid out with the same ImageStride.
                std::memcpy(row, bits, stride);
                continue;
            }
            const uint8_t* a = image.GetAlphaBits(y);
            for (int32_t x = 0; x < w; ++x) {
                row[4 * x] = bits[3 * x];
                row[4 * x + 1] = bits[3 * x + 1];
                row[4 * x + 2] = bits[3 * x + 2];
                row[4 * x + 3] = a ? a[x] : 255;
            }
        }
        return file;
    }

    const CvxWmfImage& wmf_;
    CvxGraphicsBase& g_;
    RECT r_;
    int rotate_;
    std::vector<WmfObject> objects_;  // slots from 0; those beyond its end are free
    std::set<uint16_t> freeSlots_;    // the free slots before the end
    std::vector<WmfDc> saved_;
    WmfDc dc_;
    // Derived from dc_, r_, rotate_ and the frame; a change to the window or viewport has to be
    // followed by UpdateMapping.
    Affine map_;
    // The parameters of the record being played, inside the image's bytes. Play sets this and
    // words_ before each Dispatch, and the handlers read the current record through them.
    const uint8_t* p_ = nullptr;
    uint32_t words_ = 0;
    bool linesOpen_ = false;
    // Whether the clip of dc_ is now on the surface's clip stack; changed only by ApplyClip.
    bool clipPushed_ = false;
    int64_t bitmapPixels_ = 0;  // of the bitmaps drawn in this play
    bool budgetSpent_ = false;
};

}  // namespace wmfplay

// Draws the records inside r, then puts back the surface's state and clip depth, also when drawing
// raises. The depth is noted before the first push because the player may leave a clip of its own
// on top.
void CvxWmfImage::Play(CvxGraphicsBase& g, const RECT& r, int rotateMode) const {
    if (!IsValid() || IsRectEmpty(r)) return;
    const VXDrawingState saved = g.state();
    const size_t clipDepth = g.clipStack().size();
    g.PushClipRect(r);
    try {
        wmfplay::WmfPlayer player(*this, g, r, rotateMode);
        player.Play();
    } catch (...) {
        while (g.clipStack().size() > clipDepth) g.PopClipRect();
        g.state() = saved;
        throw;
    }
    while (g.clipStack().size() > clipDepth) g.PopClipRect();
    g.state() = saved;
}

CvxImage* CvxWmfImage::Raster() const {
    if (rasterTried_) return raster_.get();
    // Set before the attempt, so a failed drawing is not tried again and later calls return null
    // at once. The image keeps ownership of the raster it returns.
    rasterTried_ = true;
    if (!IsValid()) return nullptr;
    // Down to the image kit's limits, keeping the aspect.
    double scale = 1;
    const double side = std::max(width_, height_);
    // A picture of 16384 by 4096 gets a scale of 0.5 and a raster of 8192 by 2048. Smaller
    // pictures keep their size, and a side that shrinks to 0 is held at 1 pixel.
    if (side > 8192) scale = 8192 / side;
    const int w = std::max(1, static_cast<int>(width_ * scale));
    const int h = std::max(1, static_cast<int>(height_ * scale));
    try {
        CvxCairoImageGraphics g(marvane::GetDefaultFontCache(), w, h);
        Play(g, RECT{0, 0, w * 256, h * 256}, 0);
        raster_ = g.CopyToCxImage();
        raster_->SetImageType(10);
    } catch (...) {
        raster_.reset();
    }
    return raster_.get();
}

void SetWmfBitmapPixelBudget(int64_t pixels) {
    // Values below 1 are raised to 1. A play under way meets the new budget at its next bitmap.
    wmfplay::g_wmfBitmapPixels.store(std::max<int64_t>(pixels, 1));
}

int64_t GetWmfBitmapPixelBudget() {
    return wmfplay::g_wmfBitmapPixels.load();
}

// Returns false with nothing drawn when the picture's image is not a metafile, so the caller can
// draw it another way.
bool DrawWmfPicture(CvxGraphicsBase& g, CvxPicture& picture, const RECT& r, int rotateMode) {
    const auto* wmf = dynamic_cast<const CvxWmfImage*>(picture.GetImage());
    if (!wmf) return false;
    wmf->Play(g, r, rotateMode);
    return true;
}

}  // namespace vexil
