/*
 * Draws lines, shapes, fills, blits, single pixels and gradients onto the surfaces behind a device
 * context, writing 32-bit pixel words directly. A public call looks up its record, rejects bad
 * handles or coordinates, then works target by target: logical coordinates become surface ones,
 * are scaled to device pixels and are cut to the clip. Plain rectangles, frames and cosmetic lines
 * end in FillLogical; geometric pens and curved or many-cornered figures are first rasterised by
 * cairo into masks, which PaintShape applies. Blits and gradients have loops of their own. Pixel
 * access lies between OpenPixels and ClosePixels, with `touched` gathering the changed area in
 * between.
 */
#include "ui/gdi/raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/geometry.h"
#include "platform/cairolibrary.h"
#include "ui/core/metrics.h"
#include "ui/gdi/gdiimpl.h"

namespace vexil::ui {

namespace gdiimpl {

namespace {

// Rounds to the nearest pixel, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t ToDevice(double v) {
    return static_cast<int32_t>(std::lround(v));
}

// The raster operation sees the low 24 bits only and the top byte of the word is kept as it was.
// On a monochrome target the result is reduced after the operation, not before, so the operation
// still works on the full colour.
inline void ApplyPixel(uint32_t& word, const PixelOp& op, bool mono) {
    uint32_t c = op.rop2 == R2_COPYPEN ? op.pixel : ApplyRop2(op.rop2, op.pixel, word & 0xFFFFFF);
    if (mono) c = MonoPixel(c);
    word = (word & 0xFF000000u) | (c & 0xFFFFFF);
}

}  // namespace

// Scales the edges, not the size, so that rectangles which touch in logical coordinates touch on
// the device too, with no gap or overlap. At scale 1.5 the columns 0..1 and 1..2 become 0..2 and
// 2..3: one is two pixels wide, the other one.
Rect DeviceRectOf(const Rect& logical, double scale) {
    if (scale == 1) return logical;
    return Rect{ToDevice(logical.left * scale), ToDevice(logical.top * scale),
                ToDevice(logical.right * scale), ToDevice(logical.bottom * scale)};
}

// Applies `op` once for each clip rectangle a pixel lies in, so the clip rectangles have to be
// disjoint: under R2_NOT a pixel in two of them would be inverted back. The clip is the only bound
// checked here, hence it must lie within the surface.
void FillDeviceRect(PixelTarget& t, const Rect& device, const PixelOp& op) {
    if (device.IsEmpty()) return;
    for (size_t i = 0; i < t.clipCount; ++i) {
        const Rect r = device.Intersect(t.clip[i]);
        if (r.IsEmpty()) continue;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint32_t* row = t.Row(y);
            for (int32_t x = r.left; x < r.right; ++x) ApplyPixel(row[x], op, t.mono);
        }
        t.touched = t.touched.Union(r);
    }
}

// x1 is exclusive, so x0 == x1 draws nothing.
void FillDeviceSpan(PixelTarget& t, int32_t y, int32_t x0, int32_t x1, const PixelOp& op) {
    FillDeviceRect(t, Rect{x0, y, x1, y + 1}, op);
}

// A mask byte is a yes or no: anything but 0 applies `op` in full, with no blending. `at` is the
// device pixel under the mask's first byte.
void ApplyMask(PixelTarget& t, cairo_surface_t* mask, Point at, const PixelOp& op) {
    // cairo may still hold drawing back; the bytes are only up to date after the flush.
    cairo_surface_flush(mask);
    const uint8_t* data = cairo_image_surface_get_data(mask);
    if (!data) return;
    const int32_t stride = cairo_image_surface_get_stride(mask);
    const Rect area = Rect::FromSize(at.x, at.y, cairo_image_surface_get_width(mask),
                                     cairo_image_surface_get_height(mask));
    for (size_t i = 0; i < t.clipCount; ++i) {
        const Rect r = area.Intersect(t.clip[i]);
        if (r.IsEmpty()) continue;
        bool any = false;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            // Shifted by at.x so that the device column indexes it directly: with at.x = 100,
            // m[103] is byte 3 of the mask's row.
            const uint8_t* m = data + static_cast<size_t>(y - at.y) * stride - at.x;
            uint32_t* row = t.Row(y);
            for (int32_t x = r.left; x < r.right; ++x) {
                if (!m[x]) continue;
                ApplyPixel(row[x], op, t.mono);
                any = true;
            }
        }
        // The whole clipped rectangle counts as touched, even if few of its pixels were set, but a
        // mask with nothing set there adds nothing.
        if (any) t.touched = t.touched.Union(r);
    }
}

// The common way down for rectangles in logical coordinates. An area reaching too far is clamped,
// not refused, and a target whose pixels cannot be opened is skipped while the others are still
// drawn.
void FillLogical(DcRecord& dc, const Rect& area, const PixelOp& op) {
    const Rect logical = ClampToCoordinates(area);
    if (logical.IsEmpty()) return;
    for (Target& t : Targets(dc)) {
        PixelTarget px;
        if (!OpenPixels(t, &px)) continue;
        const Point o = ToSurface(dc, t, Point{logical.left, logical.top});
        FillDeviceRect(
            px, DeviceRectOf(Rect::FromSize(o.x, o.y, logical.Width(), logical.Height()), t.scale),
            op);
        ClosePixels(t, px);
    }
}

}  // namespace gdiimpl

using namespace gdiimpl;

namespace {

// What of the device context can be drawn on, in its logical coordinates.
Rect LogicalClipBounds(DcRecord& dc) {
    // A single box around the clips of the targets, so it may hold places that are not drawable.
    // It serves to save work; the exact clipping is left to the pixel loops.
    Rect b;
    for (Target& t : Targets(dc))
        b = b.Union(t.clip.Bounds().Offset(-t.origin.x - dc.state.viewport.x,
                                           -t.origin.y - dc.state.viewport.y));
    return b;
}

// Takes 64-bit values so that callers can pass sums such as x + width without overflowing before
// the test.
bool RectInRange(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return InCoordinateRange(left) && InCoordinateRange(top) && InCoordinateRange(right) &&
           InCoordinateRange(bottom);
}

// ---- Pens

struct PenInfo {
    // Set for PS_NULL: no outline is drawn.
    bool null = false;
    bool geometric = false;  // drawn through a mask of its outline
    // In logical units, at least 1. CosmeticLine does not look at it and draws one pixel wide.
    int32_t width = 1;
    uint32_t style = PS_SOLID;
    uint32_t cap = PS_ENDCAP_ROUND;
    uint32_t join = PS_JOIN_ROUND;
    ColorRef colour = 0;
};

// Without a pen object the defaults above stand, a solid cosmetic pen, with only the colour taken
// from the device context. Otherwise the packed style word is split into line style, type, cap and
// join.
PenInfo PenOf(const DcRecord& dc) {
    PenInfo p;
    const ObjectRecord* pen = CurrentPen(dc);
    p.colour = CurrentPenColour(dc);
    if (!pen) return p;
    const uint32_t style = pen->pen.style;
    p.style = style & PS_STYLE_MASK;
    p.null = p.style == PS_NULL;
    p.geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    p.width = std::max(1, pen->pen.width);
    p.cap = style & PS_ENDCAP_MASK;
    p.join = style & PS_JOIN_MASK;
    return p;
}

// On/off lengths of the cosmetic pen styles, in pixels along the line.
struct Dashes {
    // Even entries are drawn and odd ones are gaps; only the first `count` are used, and a count
    // of 0 means a solid line.
    int lengths[6] = {};
    int count = 0;
};

// Styles not listed, PS_SOLID and PS_INSIDEFRAME among them, give a count of 0 and so a solid
// line.
Dashes DashesOf(uint32_t style) {
    switch (style) {
        case PS_DASH:
            return Dashes{{18, 6}, 2};
        case PS_DOT:
            return Dashes{{3, 3}, 2};
        case PS_DASHDOT:
            return Dashes{{9, 6, 3, 6}, 4};
        case PS_DASHDOTDOT:
            return Dashes{{9, 3, 3, 3, 3, 3}, 6};
        case PS_ALTERNATE:
            return Dashes{{1, 1}, 2};
        default:
            return Dashes{};
    }
}

// Draws the pixels of cosmetic lines, gathering consecutive pixels of a row (and of one dash
// state) into one span of the target.
class CosmeticLine {
public:
    // Gaps are painted only in OPAQUE mode, in the background colour and under the same raster
    // operation as the dashes. The object keeps a reference to the device context, which must
    // outlive it because the destructor still draws.
    CosmeticLine(DcRecord& dc, const PenInfo& pen) : dc_(dc), dashes_(DashesOf(pen.style)) {
        on_.rop2 = gap_.rop2 = dc.state.rop2;
        on_.pixel = PixelOf(pen.colour);
        gap_.pixel = PixelOf(dc.state.background);
        opaqueGaps_ = dc.state.backgroundMode == OPAQUE;
    }
    // Draws the run still being gathered; without this the end of the last segment would be
    // missing.
    ~CosmeticLine() { Flush(); }

    // The segment from a to b without b (logical coordinates of the device context). A very long
    // one is first cut to what can be drawn on.
    void Segment(Point a, Point b) {
        // Stepping pixel by pixel through a segment longer than 65536 would be spent mostly on
        // places that cannot show. The callers have checked the coordinates' range before these
        // differences are taken.
        if (std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) > (1 << 16) && !CutToClip(a, b)) {
            Flush();
            return;
        }
        // Bresenham's line, taking one step along the longer axis per pixel. From (0, 0) to (4,
        // 2), err starts at 2 and the pixels are (0,0), (1,0), (2,1), (3,1); p then stands on b,
        // which is not plotted. Equal end points give 0 steps and no pixel.
        const int32_t dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
        const int32_t sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
        int32_t err = dx - dy;
        Point p = a;
        const int32_t steps = std::max(dx, dy);
        for (int32_t i = 0; i < steps; ++i) {
            Plot(p);
            // Both tests use the error from before the step; reading `err` again after the first
            // one changed it would bend the line.
            const int32_t e2 = 2 * err;
            if (e2 > -dy) {
                err -= dy;
                p.x += sx;
            }
            if (e2 < dx) {
                err += dx;
                p.y += sy;
            }
        }
    }
    // One pixel (the last point of a closed figure, or SetPixel-like dots).
    void Plot(Point p) {
        bool on = true;
        // The pattern advances by one for each pixel plotted, shown or not, and carries on from
        // one segment to the next. With PS_DOT pixels 0 to 2 are on, 3 to 5 are a gap, and pixel 6
        // starts again at entry 0.
        if (dashes_.count) {
            on = (dashIndex_ % 2) == 0;
            if (++dashStep_ >= dashes_.lengths[dashIndex_]) {
                dashStep_ = 0;
                dashIndex_ = (dashIndex_ + 1) % dashes_.count;
            }
            if (!on && !opaqueGaps_) {
                Flush();
                return;
            }
        }
        // A run grows at either end, so lines drawn from right to left are gathered too: the run
        // 5..8 takes x = 8 or x = 4. A pixel already inside the run starts a new one instead, and
        // so gets the raster operation a second time, as it would if pixels were drawn singly.
        if (runLength_ > 0 && p.y == runY_ && on == runOn_ &&
            (p.x == runX1_ || p.x == runX0_ - 1)) {
            if (p.x == runX1_)
                ++runX1_;
            else
                --runX0_;
            ++runLength_;
            return;
        }
        Flush();
        runY_ = p.y;
        runX0_ = p.x;
        runX1_ = p.x + 1;
        runOn_ = on;
        runLength_ = 1;
    }
    // The length is cleared first, so a second call, such as the destructor's after an explicit
    // one, draws nothing.
    void Flush() {
        if (runLength_ == 0) return;
        runLength_ = 0;
        FillLogical(dc_, Rect{runX0_, runY_, runX1_, runY_ + 1}, runOn_ ? on_ : gap_);
    }

private:
    // Cuts the segment to the clip's bounds (grown by two pixels), Liang-Barsky; false when
    // nothing of it is left.
    bool CutToClip(Point& a, Point& b) {
        // t0 and t1 are the kept part of the segment as fractions of its length. For (0, 0) to
        // (100000, 0) and a clip 800 wide from 0, the box ends at 802, t1 is 0.00802 and the new
        // end is x = 802. The two extra pixels keep the rounded, and at b left out, ends outside
        // what shows.
        const Rect c = LogicalClipBounds(dc_);
        if (c.IsEmpty()) return false;
        const double x0 = a.x, y0 = a.y, dx = b.x - a.x, dy = b.y - a.y;
        double t0 = 0, t1 = 1;
        if (!marvane::CutSegmentToBox(x0, y0, b.x, b.y, c.left - 2.0, c.top - 2.0, c.right + 2.0,
                                      c.bottom + 2.0, t0, t1))
            return false;
        const Point na{static_cast<int32_t>(std::lround(x0 + t0 * dx)),
                       static_cast<int32_t>(std::lround(y0 + t0 * dy))};
        const Point nb{static_cast<int32_t>(std::lround(x0 + t1 * dx)),
                       static_cast<int32_t>(std::lround(y0 + t1 * dy))};
        a = na;
        b = nb;
        return true;
    }

    DcRecord& dc_;
    Dashes dashes_;
    // The operations for dashes and for painted gaps; they differ in colour only.
    PixelOp on_, gap_;
    bool opaqueGaps_ = false;
    // The place in the dash pattern: the current entry of `lengths` and the pixels of it already
    // used.
    int dashIndex_ = 0;
    int dashStep_ = 0;
    // The run being gathered: row runY_, columns runX0_ up to but not including runX1_. It holds
    // something only while runLength_ is above 0.
    int32_t runY_ = 0, runX0_ = 0, runX1_ = 0;
    bool runOn_ = true;
    int runLength_ = 0;
};

// ---- Masks: shapes rasterised by cairo without antialiasing into an A8 surface over the
// device pixels they may touch.

struct Mask {
    // Surface and context are owned and released by CloseMask, not by a destructor; a copy would
    // share them. Both stay null when OpenMask fails.
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    Point at;  // device pixel of the mask's (0, 0)
};

// One box around the clip rectangles, used to keep masks and loops small. Painting still goes
// through the separate rectangles.
Rect DeviceClipBounds(const Target& t) {
    Rect b;
    for (const Rect& r : t.deviceClip) b = b.Union(r);
    return b;
}

// A mask over `logical` (device context logical coordinates, grown by `margin`) on the target;
// its context draws in the device context's logical coordinates. False when nothing of it is
// visible.
bool OpenMask(const DcRecord& dc, const Target& t, Rect logical, int32_t margin, Mask* m) {
    logical = Rect{logical.left - margin, logical.top - margin, logical.right + margin,
                   logical.bottom + margin};
    const Point o = ToSurface(dc, t, Point{logical.left, logical.top});
    // Cut to the clip's bounds, so a huge figure costs no more memory than the part that can be
    // seen.
    const Rect device =
        DeviceRectOf(Rect::FromSize(o.x, o.y, logical.Width(), logical.Height()), t.scale)
            .Intersect(DeviceClipBounds(t));
    if (device.IsEmpty()) return false;
    m->surface = cairo_image_surface_create(CAIRO_FORMAT_A8, device.Width(), device.Height());
    // cairo reports failure through the status of a non-null surface, which still has to be
    // destroyed.
    if (cairo_surface_status(m->surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m->surface);
        m->surface = nullptr;
        return false;
    }
    m->cr = cairo_create(m->surface);
    m->at = Point{device.left, device.top};
    // Without antialiasing a pixel is either covered or not, which ApplyMask relies on: it would
    // paint a faintly covered edge pixel in full.
    cairo_set_antialias(m->cr, CAIRO_ANTIALIAS_NONE);
    // cairo applies the last transformation to a point first, so these read from the bottom: shift
    // to the surface, scale, then make it relative to the mask. With an origin of 10, no viewport
    // shift, scale 2 and device.left = 24, logical x = 5 goes to 15, 30 and at last 6.
    cairo_translate(m->cr, -device.left, -device.top);
    cairo_scale(m->cr, t.scale, t.scale);
    cairo_translate(m->cr, t.origin.x + dc.state.viewport.x, t.origin.y + dc.state.viewport.y);
    cairo_set_source_rgba(m->cr, 0, 0, 0, 1);
    return true;
}

// Accepts a mask that was never opened, and the reset makes a second call harmless. PaintShape
// depends on the first when only the outline or only the inside is drawn.
void CloseMask(Mask& m) {
    if (m.cr) cairo_destroy(m.cr);
    if (m.surface) cairo_surface_destroy(m.surface);
    m = Mask{};
}

// The width is in logical units and is scaled by the mask's matrix when the stroke is made, so it
// must not be multiplied by the scale here.
void SetPenStroke(cairo_t* cr, const PenInfo& pen) {
    cairo_set_line_width(cr, pen.width);
    cairo_set_line_cap(cr, pen.cap == PS_ENDCAP_FLAT     ? CAIRO_LINE_CAP_BUTT
                           : pen.cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, pen.join == PS_JOIN_MITER   ? CAIRO_LINE_JOIN_MITER
                            : pen.join == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_ROUND);
    // A mitre longer than 10 pen widths is cut to a bevel, which happens at angles below about 11
    // degrees.
    cairo_set_miter_limit(cr, 10);
}

using PathFn = void (*)(cairo_t* cr, const void* shape);

// A shape's outline with the pen and its inside with the brush, under the raster operation: the
// inside's mask leaves out what the outline covers, so that no pixel is touched twice.
void PaintShape(DcRecord& dc, const Rect& bounds, PathFn path, const void* shape, bool fill,
                bool closed) {
    const PenInfo pen = PenOf(dc);
    ColorRef brush = 0;
    // A brush that yields no colour turns the filling off; if the pen is null as well, there is
    // nothing to draw.
    fill = fill && CurrentBrushColour(dc, &brush);
    const bool stroke = !pen.null;
    if (!stroke && !fill) return;
    const PixelOp penOp{dc.state.rop2, PixelOf(pen.colour)};
    const PixelOp brushOp{dc.state.rop2, PixelOf(brush)};
    const int32_t margin = pen.width + 2;
    for (Target& t : Targets(dc)) {
        PixelTarget px;
        if (!OpenPixels(t, &px)) continue;
        Mask outline;
        // A mask that does not open leaves `outline.surface` null, and the steps below test that,
        // not `stroke`.
        if (stroke && OpenMask(dc, t, bounds, margin, &outline)) {
            path(outline.cr, shape);
            SetPenStroke(outline.cr, pen);
            // An open figure gets mitred corners whatever join the pen asks for.
            if (!closed) cairo_set_line_join(outline.cr, CAIRO_LINE_JOIN_MITER);
            cairo_stroke(outline.cr);
        }
        Mask inside;
        if (fill && OpenMask(dc, t, bounds, margin, &inside)) {
            path(inside.cr, shape);
            cairo_set_fill_rule(inside.cr, dc.state.polyFillMode == WINDING
                                               ? CAIRO_FILL_RULE_WINDING
                                               : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(inside.cr);
            // Erases from the inside what the outline covers. Under an operation such as R2_XORPEN
            // a shared pixel would otherwise be combined with the brush and then with the pen.
            if (outline.surface) {
                cairo_set_operator(inside.cr, CAIRO_OPERATOR_CLEAR);
                // The offset below is in mask pixels; under the logical matrix it would be scaled
                // and shifted once more.
                cairo_identity_matrix(inside.cr);
                cairo_mask_surface(inside.cr, outline.surface, outline.at.x - inside.at.x,
                                   outline.at.y - inside.at.y);
            }
            ApplyMask(px, inside.surface, inside.at, brushOp);
        }
        if (outline.surface) ApplyMask(px, outline.surface, outline.at, penOp);
        CloseMask(inside);
        CloseMask(outline);
        ClosePixels(t, px);
    }
}

// Borrows the caller's points, which must stay in place while the path is drawn.
struct PointList {
    const Point* points;
    int count;
    bool close;
};

// `shape` must be a PointList with at least one point, since the first is read untested; the
// callers insist on two.
void PolyPath(cairo_t* cr, const void* shape) {
    const auto* list = static_cast<const PointList*>(shape);
    // Through the pixel centres, as the cosmetic lines run.
    cairo_move_to(cr, list->points[0].x + 0.5, list->points[0].y + 0.5);
    for (int i = 1; i < list->count; ++i)
        cairo_line_to(cr, list->points[i].x + 0.5, list->points[i].y + 0.5);
    if (list->close) cairo_close_path(cr);
}

// True for a count of 0, so callers check the count themselves.
bool PointsInRange(const Point* points, int count) {
    for (int i = 0; i < count; ++i)
        if (!InCoordinateRange(points[i].x) || !InCoordinateRange(points[i].y)) return false;
    return true;
}

// Each point counts as a whole pixel, so a level line still has a height: (2, 5) and (9, 5) give
// columns 2..10 and rows 5..6. Needs at least one point.
Rect BoundsOf(const Point* points, int count) {
    Rect b{points[0].x, points[0].y, points[0].x + 1, points[0].y + 1};
    for (int i = 1; i < count; ++i)
        b = b.Union(Rect{points[i].x, points[i].y, points[i].x + 1, points[i].y + 1});
    return b;
}

// Lines through the points with the current pen; the last point is left out (and with `close`
// the figure returns to the first point, left out as well, having been drawn first).
void StrokeLines(DcRecord& dc, const Point* points, int count, bool close) {
    const PenInfo pen = PenOf(dc);
    if (pen.null || count < 2) return;
    if (!pen.geometric) {
        // One object for the whole figure, so the dash pattern runs on round the corners.
        CosmeticLine line(dc, pen);
        // A corner is plotted once, by the segment that starts there: (0,0), (3,0), (3,2) gives
        // three pixels of the top row, then (3,0) and (3,1). This matters under R2_NOT, where a
        // corner drawn twice would vanish.
        for (int i = 1; i < count; ++i) line.Segment(points[i - 1], points[i]);
        if (close && points[count - 1] != points[0]) line.Segment(points[count - 1], points[0]);
        return;
    }
    const PointList list{points, count, close};
    PaintShape(dc, BoundsOf(points, count), &PolyPath, &list, false, close);
}

// An outline in fractional logical coordinates, since paths run through pixel centres. rx and ry
// are corner radii, read by RoundRectPath only.
struct Box {
    double left, top, right, bottom;
    double rx = 0, ry = 0;
};

// Lets callers name any two opposite corners, in either order.
Rect Normalised(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return Rect{std::min(left, right), std::min(top, bottom), std::max(left, right),
                std::max(top, bottom)};
}

void EllipsePath(cairo_t* cr, const void* shape) {
    const auto* b = static_cast<const Box*>(shape);
    const double w = b->right - b->left, h = b->bottom - b->top;
    // Scaling by zero would put the cairo context into an error state, and later drawing on it
    // would be lost.
    if (w <= 0 || h <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, b->left + w / 2, b->top + h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    // The stretching is undone before the caller strokes: the path keeps its shape, while the pen
    // stays equally wide all round.
    cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, const void* shape) {
    const auto* b = static_cast<const Box*>(shape);
    // Radii are held to half the box, so oversized ones turn the figure into an ellipse instead of
    // crossing over.
    const double rx = std::min(b->rx, (b->right - b->left) / 2);
    const double ry = std::min(b->ry, (b->bottom - b->top) / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, b->left, b->top, b->right - b->left, b->bottom - b->top);
        return;
    }
    // Clockwise from the top right, matching the quarter turns below: arc 0 runs from straight up
    // to the right, arc 1 from the right to straight down. cairo joins each arc to the last with a
    // line, which makes the sides.
    const double corners[4][2] = {{b->right - rx, b->top + ry},
                                  {b->right - rx, b->bottom - ry},
                                  {b->left + rx, b->bottom - ry},
                                  {b->left + rx, b->top + ry}};
    cairo_new_sub_path(cr);
    for (int i = 0; i < 4; ++i) {
        cairo_save(cr);
        cairo_translate(cr, corners[i][0], corners[i][1]);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, (i - 1) * std::numbers::pi / 2, i * std::numbers::pi / 2);
        cairo_restore(cr);
    }
    cairo_close_path(cr);
}

void RectanglePath(cairo_t* cr, const void* shape) {
    const auto* b = static_cast<const Box*>(shape);
    cairo_rectangle(cr, b->left, b->top, b->right - b->left, b->bottom - b->top);
}

// The box of a figure's outline: through the pixel centres of its border pixels, inside the
// rectangle by half the pen with PS_INSIDEFRAME.
Box OutlineBox(const Rect& r, const PenInfo& pen) {
    // For a rectangle 0..10 a pen of 1 runs along 0.5..9.5 and covers 0..10. A PS_INSIDEFRAME pen
    // of 4 runs along 2..8 and covers 0..10 too, where another style of that width would reach
    // from -1.5 to 11.5.
    double inset = 0.5;
    if (pen.style == PS_INSIDEFRAME && pen.width > 1) inset = pen.width / 2.0;
    return Box{r.left + inset, r.top + inset, r.right - inset, r.bottom - inset};
}

// The pixels of a frame of width (bx, by) inside `r`, each once, by rows (those of `visible`).
template <class Fn>
void ForFramePixels(const Rect& r, int32_t bx, int32_t by, const Rect& visible, Fn&& fn) {
    // `visible` limits the rows only; spans come at full width and `fn` or the fill below it cuts
    // them.
    const int32_t y0 = std::max(r.top, visible.top), y1 = std::min(r.bottom, visible.bottom);
    for (int32_t y = y0; y < y1; ++y) {
        // Rows of the top and bottom bands are one span, and so are rows where the side bars would
        // meet: for 0..10 with bx = 5 both bars end at 5. Two overlapping spans would undo each
        // other under R2_NOT.
        if (y < r.top + by || y >= r.bottom - by || r.right - bx <= r.left + bx) {
            fn(y, r.left, r.right);
        } else {
            fn(y, r.left, r.left + bx);
            fn(y, r.right - bx, r.right);
        }
    }
}

// Where a blit reads: the source context's only surface.
struct BlitSource {
    // Null, like `target`, while the raster operation needs no source; Blit tests this before
    // reading any source pixel.
    DcRecord* dc = nullptr;
    Target* target = nullptr;
    PixelTarget pixels;
    bool mono = false;
};

// Fails for a context with several targets or none, as there is then no one surface to read. Only
// the fields that sampling needs are filled in; the clip is not, so reading is bounded by the
// surface alone.
bool OpenSource(HDc hdc, BlitSource* out) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || dc->targets.size() != 1) return false;
    Target& t = Targets(*dc)[0];
    if (!t.surface) return false;
    cairo_surface_flush(t.surface);
    uint8_t* data = cairo_image_surface_get_data(t.surface);
    if (!data) return false;
    out->dc = dc;
    out->target = &t;
    out->pixels.data = data;
    out->pixels.stride = cairo_image_surface_get_stride(t.surface);
    out->pixels.width = cairo_image_surface_get_width(t.surface);
    out->pixels.height = cairo_image_surface_get_height(t.surface);
    out->pixels.scale = t.scale;
    out->mono = t.mono;
    return true;
}

// For each destination device pixel of a row or a column: the source device pixel it takes
// (-1 outside the source surface).
std::vector<int32_t> SampleMap(int32_t d0, int32_t d1, double destScale, double destStart,
                               double destLength, double srcStart, double srcLength,
                               double srcScale, int32_t srcLimit) {
    std::vector<int32_t> map(static_cast<size_t>(std::max(0, d1 - d0)));
    for (int32_t d = d0; d < d1; ++d) {
        // Works back from the pixel's centre. Stretching 2 source pixels from 0 over 4 destination
        // pixels from 10, at scale 1, gives s = 0.25, 0.75, 1.25, 1.75 and so the map 0, 0, 1, 1.
        const double u = ((d + 0.5) / destScale - destStart) / destLength;
        const double s = (srcStart + u * srcLength) * srcScale;
        // Rounds down, not towards zero: a position of -0.5 lies outside, while a plain cast would
        // make it pixel 0.
        const int32_t si = static_cast<int32_t>(std::floor(s));
        map[static_cast<size_t>(d - d0)] = si >= 0 && si < srcLimit ? si : -1;
    }
    return map;
}

// Transparent copies the source except for pixels of the key colour and pays no heed to the raster
// operation.
enum class BlitKind { Rop, Transparent };

bool Blit(HDc dest, int32_t x, int32_t y, int32_t width, int32_t height, HDc source, int32_t sx,
          int32_t sy, int32_t sw, int32_t sh, uint32_t rop, BlitKind kind, ColorRef transparent) {
    DcRecord* dc = LookupDc(dest);
    // Sizes must be positive on both sides; unlike PatBlt, a negative one does not mirror or turn
    // the rectangle round.
    if (!dc || width <= 0 || height <= 0 || sw <= 0 || sh <= 0) return false;
    for (int64_t v : {int64_t{x}, int64_t{y}, int64_t{x} + width, int64_t{y} + height, int64_t{sx},
                      int64_t{sy}, int64_t{sx} + sw, int64_t{sy} + sh})
        if (!InCoordinateRange(v)) return false;
    // The operation's truth table: bit 4p + 2s + d is the result for pattern, source and
    // destination bits p, s, d. The source matters if the entries with s = 1 differ from those
    // with s = 0. SRCCOPY, 0xCC, compares 0x33 with 0 and needs it; PATCOPY, 0xF0, compares 0x30
    // with 0x30 and does not.
    const uint32_t index = (rop >> 16) & 0xFF;
    const bool needsSource =
        kind == BlitKind::Transparent || ((index >> 2) & 0x33) != (index & 0x33);
    BlitSource src;
    // The source handle is looked up only when it is needed, so a pattern-only operation accepts a
    // null one.
    if (needsSource && !OpenSource(source, &src)) return false;
    ColorRef brush = 0;
    CurrentBrushColour(*dc, &brush);
    const uint32_t pattern = PixelOf(brush);
    const uint32_t srcBackground = src.dc ? PixelOf(src.dc->state.background) : 0;
    const uint32_t destText = PixelOf(dc->state.text);
    const uint32_t destBackground = PixelOf(dc->state.background);
    const uint32_t key = PixelOf(transparent);
    for (Target& t : Targets(*dc)) {
        PixelTarget px;
        if (!OpenPixels(t, &px)) continue;
        const Point o = ToSurface(*dc, t, Point{x, y});
        // The destination's pixels that can change: the maps of source pixels cover those only.
        const Rect device = DeviceRectOf(Rect::FromSize(o.x, o.y, width, height), t.scale)
                                .Intersect(DeviceClipBounds(t));
        if (device.IsEmpty()) continue;
        std::vector<int32_t> columns, rows;
        if (src.dc) {
            const Point so = ToSurface(*src.dc, *src.target, Point{sx, sy});
            // Worked out once per target and indexed from device.left and device.top, so the inner
            // loop has no scaling to do.
            columns = SampleMap(device.left, device.right, t.scale, o.x, width, so.x, sw,
                                src.pixels.scale, src.pixels.width);
            rows = SampleMap(device.top, device.bottom, t.scale, o.y, height, so.y, sh,
                             src.pixels.scale, src.pixels.height);
        }
        // A blit from a surface to itself reads what it is about to change: from a copy.
        std::vector<uint32_t> copy;
        // Compared by pixel memory, so two different contexts on the same surface are recognised
        // as well.
        const bool self = src.dc && src.pixels.data == px.data;
        if (self) {
            copy.resize(static_cast<size_t>(px.stride / 4) * static_cast<size_t>(px.height));
            std::memcpy(copy.data(), px.data, copy.size() * 4);
        }
        for (size_t c = 0; c < px.clipCount; ++c) {
            const Rect r = device.Intersect(px.clip[c]);
            if (r.IsEmpty()) continue;
            for (int32_t yy = r.top; yy < r.bottom; ++yy) {
                uint32_t* row = px.Row(yy);
                const uint32_t* srcRow = nullptr;
                if (src.dc) {
                    const int32_t sr = rows[static_cast<size_t>(yy - device.top)];
                    // Destination pixels whose source lies outside its surface keep what they had.
                    if (sr < 0) continue;
                    srcRow = self ? copy.data() + static_cast<size_t>(sr) * (px.stride / 4)
                                  : src.pixels.Row(sr);
                }
                for (int32_t xx = r.left; xx < r.right; ++xx) {
                    uint32_t s = 0;
                    if (srcRow) {
                        const int32_t sc = columns[static_cast<size_t>(xx - device.left)];
                        if (sc < 0) continue;
                        s = srcRow[sc] & 0xFFFFFF;
                        // Compared before the monochrome conversion, so the key is matched against
                        // the source's own pixel.
                        if (kind == BlitKind::Transparent && s == key) continue;
                        // From monochrome to colour, black becomes the destination's text colour
                        // and the rest its background. The other way round, pixels of the source's
                        // background colour become white and the others black.
                        if (src.mono && !px.mono)
                            s = s ? destBackground : destText;
                        else if (!src.mono && px.mono)
                            s = s == srcBackground ? 0xFFFFFF : 0;
                    }
                    const uint32_t d = row[xx] & 0xFFFFFF;
                    uint32_t v = kind == BlitKind::Transparent || index == 0xCC
                                     ? s
                                     : ApplyRop3(index, pattern, s, d);
                    if (px.mono) v = MonoPixel(v);
                    row[xx] = (row[xx] & 0xFF000000u) | v;
                }
            }
            px.touched = px.touched.Union(r);
        }
        ClosePixels(t, px);
    }
    return true;
}

// The raster operation of pen and pixel that a ternary operation without source is.
int Rop2OfRop3(uint32_t index) {
    // Picks the four truth table entries with s = 0 and packs them as bit 2p + d; the R2 codes are
    // that table plus 1. PATCOPY, 0xF0, has bits 4 and 5 set, giving 12 and so 13, R2_COPYPEN.
    int t = 0;
    for (int p = 0; p < 2; ++p)
        for (int d = 0; d < 2; ++d)
            if (index & (1u << (p * 4 + d))) t |= 1 << (p * 2 + d);
    return t + 1;
}

// Gradient colours have 16 bits per channel; the high byte is the 8-bit value, so 0xFF00 gives
// 255.
uint32_t Channel8(uint16_t v) {
    return v >> 8;
}

}  // namespace

// ---- Raster operation

int SetROP2(HDc hdc, int rop2) {
    // 0 can stand for failure because the valid modes start at R2_BLACK, which is 1.
    DcRecord* dc = LookupDc(hdc);
    if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
    const int old = dc->state.rop2;
    dc->state.rop2 = rop2;
    return old;
}

int GetROP2(HDc hdc) {
    DcRecord* dc = LookupDc(hdc);
    return dc ? dc->state.rop2 : 0;
}

// ---- Lines

bool MoveToEx(HDc hdc, int32_t x, int32_t y, Point* previous) {
    // The position is stored without a range check. LineTo makes that check on both ends, and
    // fails until the position is moved back into range.
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return false;
    if (previous) *previous = dc->state.position;
    dc->state.position = Point{x, y};
    return true;
}

// The position moves only on success, which includes a null pen that draws nothing. The end pixel
// is left to the next line, so joined calls draw it once; each call starts the dash pattern
// afresh, unlike Polyline.
bool LineTo(HDc hdc, int32_t x, int32_t y) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return false;
    const Point points[2] = {dc->state.position, Point{x, y}};
    if (!PointsInRange(points, 2)) return false;
    StrokeLines(*dc, points, 2, false);
    dc->state.position = points[1];
    return true;
}

// Neither uses nor moves the current position.
bool Polyline(HDc hdc, const Point* points, int count) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !points || count < 2 || !PointsInRange(points, count)) return false;
    StrokeLines(*dc, points, count, false);
    return true;
}

// ---- Shapes

int SetPolyFillMode(HDc hdc, int mode) {
    // Read by PaintShape when it fills. It shows where an outline crosses itself: the middle of a
    // five-pointed star is filled with WINDING and left open with ALTERNATE.
    DcRecord* dc = LookupDc(hdc);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    const int old = dc->state.polyFillMode;
    dc->state.polyFillMode = mode;
    return old;
}

// Takes one of three ways: only the inside for a null pen, frame and inside as plain rectangles
// for a cosmetic pen, masks for a geometric one. Corners may come in either order, but a side
// below 2 fails.
bool Rectangle(HDc hdc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !RectInRange(left, top, right, bottom)) return false;
    const Rect r = Normalised(left, top, right, bottom);
    if (r.Width() < 2 || r.Height() < 2) return false;
    const PenInfo pen = PenOf(*dc);
    ColorRef brush = 0;
    const bool fill = CurrentBrushColour(*dc, &brush);
    if (pen.null) {
        // Without a pen the inside is one pixel short on the right and at the bottom.
        if (fill)
            FillLogical(*dc, Rect{r.left, r.top, r.right - 1, r.bottom - 1},
                        PixelOp{dc->state.rop2, PixelOf(brush)});
        return true;
    }
    if (!pen.geometric) {
        const PixelOp penOp{dc->state.rop2, PixelOf(pen.colour)};
        ForFramePixels(r, 1, 1, LogicalClipBounds(*dc), [&](int32_t y, int32_t x0, int32_t x1) {
            FillLogical(*dc, Rect{x0, y, x1, y + 1}, penOp);
        });
        // One pixel in from each side, so it does not meet the frame; for a 2 x 2 rectangle it is
        // empty.
        if (fill)
            FillLogical(*dc, Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                        PixelOp{dc->state.rop2, PixelOf(brush)});
        return true;
    }
    const Box box = OutlineBox(r, pen);
    PaintShape(*dc, r, &RectanglePath, &box, true, true);
    return true;
}

// Goes through the masks for cosmetic pens too, since a curve has no exact form in rectangles.
bool Ellipse(HDc hdc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !RectInRange(left, top, right, bottom)) return false;
    const Rect r = Normalised(left, top, right, bottom);
    if (r.Width() < 2 || r.Height() < 2) return false;
    const Box box = OutlineBox(r, PenOf(*dc));
    PaintShape(*dc, r, &EllipsePath, &box, true, true);
    return true;
}

bool RoundRect(HDc hdc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
               int32_t height) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !RectInRange(left, top, right, bottom)) return false;
    const Rect r = Normalised(left, top, right, bottom);
    if (r.Width() < 2 || r.Height() < 2) return false;
    Box box = OutlineBox(r, PenOf(*dc));
    // `width` and `height` are the full axes of the corner ellipse, hence halved. A negative one
    // counts as 0, and RoundRectPath then draws square corners.
    box.rx = std::max(0, width) / 2.0;
    box.ry = std::max(0, height) / 2.0;
    PaintShape(*dc, r, &RoundRectPath, &box, true, true);
    return true;
}

// The closing side is added here, so the first point need not be repeated at the end.
bool Polygon(HDc hdc, const Point* points, int count) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !points || count < 2 || !PointsInRange(points, count)) return false;
    const PointList list{points, count, true};
    PaintShape(*dc, BoundsOf(points, count), &PolyPath, &list, true, true);
    return true;
}

// ---- Fills

bool FillRect(HDc hdc, const Rect& rect, HBrush brush) {
    // Uses the given brush and a plain copy, whatever brush and raster operation are selected in
    // the context. An empty rectangle succeeds without drawing, whereas FrameRect refuses it.
    DcRecord* dc = LookupDc(hdc);
    ColorRef colour;
    if (!dc || !ResolveBrush(brush, &colour)) return false;
    FillLogical(*dc, rect, PixelOp{R2_COPYPEN, PixelOf(colour)});
    return true;
}

bool FrameRect(HDc hdc, const Rect& rect, HBrush brush) {
    DcRecord* dc = LookupDc(hdc);
    ColorRef colour;
    if (!dc || rect.IsEmpty() || !ResolveBrush(brush, &colour)) return false;
    const PixelOp op{R2_COPYPEN, PixelOf(colour)};
    // One pixel wide and inside the rectangle. Passing the visible bounds spares the rows of a
    // tall frame that cannot show.
    ForFramePixels(ClampToCoordinates(rect), 1, 1, LogicalClipBounds(*dc),
                   [&](int32_t y, int32_t x0, int32_t x1) {
                       FillLogical(*dc, Rect{x0, y, x1, y + 1}, op);
                   });
    return true;
}

// R2_NOT ignores the pen pixel, so 0 is only a filler. A second call on the same rectangle
// restores the picture.
bool InvertRect(HDc hdc, const Rect& rect) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return false;
    FillLogical(*dc, rect, PixelOp{R2_NOT, 0});
    return true;
}

// Inverts, so that a second call with the same rectangle removes the frame again.
bool DrawFocusRect(HDc hdc, const Rect& rect) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || rect.IsEmpty()) return false;
    const int32_t bx = std::max(1, GetSystemMetrics(SM_CXFOCUSBORDER));
    const int32_t by = std::max(1, GetSystemMetrics(SM_CYFOCUSBORDER));
    const PixelOp op{R2_NOT, 0};
    // Every other pixel, by the parity of its logical position; only where it can show.
    const Rect visible = LogicalClipBounds(*dc);
    const Rect r = ClampToCoordinates(rect);
    ForFramePixels(r, bx, by, visible, [&](int32_t y, int32_t x0, int32_t x1) {
        // Cutting the span first does not shift the dots, because the start below depends on
        // position alone: for y = 3 and x0 = 4 the sum is odd and the first dot is at 5.
        x0 = std::max(x0, visible.left - 1);
        x1 = std::min(x1, visible.right + 1);
        for (int32_t x = x0 + ((x0 + y) & 1); x < x1; x += 2)
            FillLogical(*dc, Rect{x, y, x + 1, y + 1}, op);
    });
    return true;
}

// Uses the operation passed in, not the context's own. Width and height may be negative: x = 10
// with width -4 covers 6..10.
bool PatBlt(HDc hdc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !RectInRange(x, y, int64_t{x} + width, int64_t{y} + height)) return false;
    const uint32_t index = (rop >> 16) & 0xFF;
    if (((index >> 2) & 0x33) != (index & 0x33)) return false;  // it needs a source
    const Rect r = Normalised(x, y, x + width, y + height);
    ColorRef brush = 0;
    CurrentBrushColour(*dc, &brush);
    FillLogical(*dc, r, PixelOp{Rop2OfRop3(index), PixelOf(brush)});
    return true;
}

// ---- Blits

bool BitBlt(HDc dest, int32_t x, int32_t y, int32_t width, int32_t height, HDc source,
            int32_t sourceX, int32_t sourceY, uint32_t rop) {
    // Equal sizes in logical units; between surfaces of different scale the pixels are still
    // resampled.
    return Blit(dest, x, y, width, height, source, sourceX, sourceY, width, height, rop,
                BlitKind::Rop, 0);
}

bool StretchBlt(HDc dest, int32_t x, int32_t y, int32_t width, int32_t height, HDc source,
                int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                uint32_t rop) {
    return Blit(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight, rop,
                BlitKind::Rop, 0);
}

bool TransparentBlt(HDc dest, int32_t x, int32_t y, int32_t width, int32_t height, HDc source,
                    int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
                    ColorRef transparent) {
    // The key is cut to its 24 colour bits, so anything in the top byte cannot keep it from
    // matching.
    return Blit(dest, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
                SRCCOPY, BlitKind::Transparent, transparent & 0xFFFFFF);
}

// ---- Pixels

ColorRef GetPixel(HDc hdc, int32_t x, int32_t y) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc) return CLR_INVALID;
    // Answers from the first target whose clip holds the point and whose pixels can be read.
    for (Target& t : Targets(*dc)) {
        const Point p = ToSurface(*dc, t, Point{x, y});
        if (!t.clip.Contains(p)) continue;
        PixelTarget px;
        if (!OpenPixels(t, &px)) continue;
        // A logical pixel may cover several device pixels; the top left one speaks for it, so at
        // scale 2 the point (3, 4) reads (6, 8). The test below is needed because the clip was
        // checked before scaling and rounding.
        const Rect d = DeviceRectOf(Rect::FromSize(p.x, p.y, 1, 1), t.scale);
        if (d.left < 0 || d.top < 0 || d.left >= px.width || d.top >= px.height) continue;
        return ColorRefOf(px.Row(d.top)[d.left] & 0xFFFFFF);
    }
    return CLR_INVALID;
}

ColorRef SetPixel(HDc hdc, int32_t x, int32_t y, ColorRef colour) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !PtVisible(hdc, x, y)) return CLR_INVALID;
    FillLogical(*dc, Rect{x, y, x + 1, y + 1}, PixelOp{R2_COPYPEN, PixelOf(colour)});
    // Reads the pixel back, since the stored colour can differ from the one asked for, as on a
    // monochrome target.
    return GetPixel(hdc, x, y);
}

// ---- Gradients

bool GradientFill(HDc hdc, const TriVertex* vertices, uint32_t vertexCount,
                  const GradientRect* rects, uint32_t rectCount, uint32_t mode) {
    DcRecord* dc = LookupDc(hdc);
    if (!dc || !vertices || !rects ||
        (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V))
        return false;
    // Indices and vertices are checked in full before the first rectangle is drawn, so bad input
    // leaves no half-done picture.
    for (uint32_t i = 0; i < rectCount; ++i)
        if (rects[i].upperLeft >= vertexCount || rects[i].lowerRight >= vertexCount) return false;
    for (uint32_t i = 0; i < vertexCount; ++i)
        if (!InCoordinateRange(vertices[i].x) || !InCoordinateRange(vertices[i].y)) return false;
    const bool vertical = mode == GRADIENT_FILL_RECT_V;
    for (uint32_t i = 0; i < rectCount; ++i) {
        // Copies, because the swaps below must not change the caller's vertices, which other
        // rectangles may share.
        TriVertex a = vertices[rects[i].upperLeft], b = vertices[rects[i].lowerRight];
        Rect r{a.x, a.y, b.x, b.y};
        // Reversed corners are put in order, and the colours change places only along the
        // gradient's own axis. A horizontal one from red at x = 100 to blue at x = 0 is thus drawn
        // from 0 with blue first.
        if (r.left > r.right) {
            std::swap(r.left, r.right);
            if (!vertical) std::swap(a, b);
        }
        if (r.top > r.bottom) {
            std::swap(r.top, r.bottom);
            if (vertical) std::swap(a, b);
        }
        if (r.IsEmpty()) continue;
        for (Target& t : Targets(*dc)) {
            PixelTarget px;
            if (!OpenPixels(t, &px)) continue;
            const Point o = ToSurface(*dc, t, Point{r.left, r.top});
            const Rect device =
                DeviceRectOf(Rect::FromSize(o.x, o.y, r.Width(), r.Height()), t.scale);
            const Rect visible = device.Intersect(DeviceClipBounds(t));
            const int32_t d0 = vertical ? visible.top : visible.left;
            const int32_t d1 = vertical ? visible.bottom : visible.right;
            const double length = vertical ? r.Height() : r.Width();
            const double start = vertical ? o.y : o.x;
            for (int32_t d = d0; d < d1; ++d) {
                // The colour at the pixel's place along the gradient, from a's to b's.
                const double u = std::clamp(((d + 0.5) / t.scale - start) / length, 0.0, 1.0);
                auto mix = [u](uint16_t p, uint16_t q) {
                    // The difference is taken in double: in unsigned arithmetic it would wrap
                    // round when the channel falls from a to b.
                    return static_cast<uint32_t>(
                        std::lround(Channel8(p) + (double(Channel8(q)) - Channel8(p)) * u));
                };
                const uint32_t pixel =
                    (mix(a.red, b.red) << 16) | (mix(a.green, b.green) << 8) | mix(a.blue, b.blue);
                const Rect line = vertical ? Rect{device.left, d, device.right, d + 1}
                                           : Rect{d, device.top, d + 1, device.bottom};
                FillDeviceRect(px, line, PixelOp{R2_COPYPEN, pixel});
            }
            ClosePixels(t, px);
        }
    }
    return true;
}

}  // namespace vexil::ui
