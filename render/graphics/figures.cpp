// Composite figures of CvxGraphicsBase: borders with shadow and inner line, point markers,
// shapes, system images, pies, smooth curves, cell texts and the picture placement routine.
// They use only the virtual operations, so they draw the same on every surface.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/model/controls/graphics.h"
#include "render/graphics/graphics.h"

namespace vexil {

namespace {


int32_t RoundHalfUp(double v) {
    return static_cast<int32_t>(v + 0.5);
}

// Adds a closed polygon and finishes it: stroke and fill, stroke, fill or nothing by the pen and
// the fill flag.
void PolygonAndFinish(CvxGraphicsBase& g, const POINT* points, size_t n, bool fill, int32_t p) {
    // points[0] is read before any count check, so n must be at least 1. ClosePath supplies the
    // edge back to it, so callers do not repeat the first point at the end.
    g.MoveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < n; ++i) g.LineTo(points[i].x, points[i].y);
    g.ClosePath();
    if (p > 0)
        fill ? g.StrokeAndFillPath() : g.StrokePath();
    else if (fill)
        g.FillPath();
}

}  // namespace

// Cuts the longer side down to the shorter one around the middle, in place. For {0, 0, 100, 40}
// the height 40 wins: left becomes (0 + 100 - 40) / 2 = 30 and right 70, with top and bottom
// unchanged.
void MakeCenteredSquare(RECT& r) {
    int32_t w = r.right - r.left;
    int32_t h = r.bottom - r.top;
    if (w < h) {
        r.top = (r.top + r.bottom - w) / 2;
        r.bottom = r.top + w;
    } else {
        r.left = (r.left + r.right - h) / 2;
        r.right = r.left + h;
    }
}

// Only adds the path; stroking or filling it is left to the caller.
void CvxGraphicsBase::AddCenteredSquarePath(const RECT& r) {
    RECT q = r;
    MakeCenteredSquare(q);
    Rectangle(q);
}

void CvxGraphicsBase::AddCenteredCirclePath(const RECT& r) {
    RECT q = r;
    MakeCenteredSquare(q);
    Ellipse(q);
}

// ---- Borders ----------------------------------------------------------------------------------

void CvxGraphicsBase::DrawBorder(const RECT& r, const CVXBorder& border) {
    // b is the area still free for lines: the shadow, then the outer sides, then the indent each
    // take their part from it.
    RECT b = r;
    if (border.Shadow) {
        int32_t s = PixelsToUnits(border.ShadowWidth);
        state_.fillColor = border.ShadowColor;
        // The strips meet at the lower right corner without overlapping and start s in from the
        // left and the top, which gives the offset look. With r = {0, 0, 2560, 2560} and a 2 pixel
        // shadow (s = 512) they are {512, 2048, 2560, 2560} and {2048, 512, 2560, 2048}, and b
        // shrinks to {0, 0, 2048, 2048}. The shadow colour stays in the drawing state.
        Rectangle(RECT{r.left + s, r.bottom - s, r.right, r.bottom});
        Rectangle(RECT{r.right - s, r.top + s, r.right, r.bottom - s});
        FillPath();
        b = RECT{r.left, r.top, r.right - s, r.bottom - s};
    }
    if (border.Styles != 0 && border.Pen.Width > 0) DrawBorderSides(b, border.Styles, border.Pen);
    if (border.InnerStyles != 0 && border.InnerPen.Width > 0) {
        int32_t w = PixelsToUnits(border.Pen.Width);
        // The bits are 1 left, 2 top, 4 right and 8 bottom. A side without an outer line is not
        // moved by the pen width: Styles 5 with a 2 pixel pen takes 512 units off left and right
        // and none off top and bottom. The indent that follows applies to all four sides.
        if (border.Styles & 1) b.left += w;
        if (border.Styles & 2) b.top += w;
        if (border.Styles & 4) b.right -= w;
        if (border.Styles & 8) b.bottom -= w;
        int32_t indent = PixelsToUnits(border.InnerIndent);
        b = RECT{b.left + indent, b.top + indent, b.right - indent, b.bottom - indent};
        DrawBorderSides(b, border.InnerStyles, border.InnerPen);
    }
}

void CvxGraphicsBase::DrawInnerHorzLine(int32_t y, int32_t x1, int32_t x2) {
    int32_t w = PixelsToUnits(state_.pen.Width);
    if (w <= 0) return;
    // A stroke is centred on its path, so moving the path by half the pen width puts the whole
    // line below y. With a 1 pixel pen and y = 1024 the path runs at 1152 and the line covers 1024
    // to 1280.
    DrawLine(x1, y + w / 2, x2, y + w / 2);
}

void CvxGraphicsBase::DrawInnerVertLine(int32_t x, int32_t y1, int32_t y2) {
    int32_t w = PixelsToUnits(state_.pen.Width);
    if (w < 1) return;
    // The same shift to the right: the line's left edge stands at x, whatever the pen width.
    DrawLine(x + w / 2, y1, x + w / 2, y2);
}

void CvxGraphicsBase::FillBackRect(const RECT& r, COLORREF colour) {
    // White counts as no background: nothing is painted and what is already there stays visible.
    if (colour != 0xFFFFFF) FillRect(r, colour);
}

// With both flags false no path operation is called.
void CvxGraphicsBase::FinishPath(bool stroke, bool fill) {
    if (stroke && fill)
        StrokeAndFillPath();
    else if (stroke)
        StrokePath();
    else if (fill)
        FillPath();
}

// ---- Point markers and shapes -----------------------------------------------------------------

void CvxGraphicsBase::DrawMarkerShape(const RECT& r, int style, bool fill) {
    const int32_t w = r.right - r.left;
    // The inset of the inner marks grows with the box and stops at 4 pixels: a width of 2560 gives
    // (2560 - 1024) / 2 = 768, and from 3072 on it stays at 1024.
    const int32_t i = std::min((w - 1024) / 2, 1024);
    const int32_t p = PixelsToUnits(state_.pen.Width);
    const int32_t cx = (r.left + r.right) / 2;
    const int32_t cy = (r.top + r.bottom) / 2;
    auto finish = [&] { fill ? StrokeAndFillPath() : StrokePath(); };
    switch (style) {
        case 0:
            Rectangle(r);
            finish();
            break;
        case 1:
            Rectangle(r);
            finish();
            // The outline is finished before the mark is begun, because the mark is a path of its
            // own that is stroked and never filled. Drawn the other way round, the fill would
            // cover it.
            if (p > 0) {
                // The height here is taken from the width, so it is the middle of the left side
                // only when the box is square.
                MoveTo(r.left + i, r.top + w / 2);
                LineTo(r.left + w / 2, r.bottom - i);
                LineTo(r.right - i, r.top + i);
                StrokePath();
            }
            break;
        case 2:
            Rectangle(r);
            finish();
            if (p > 0) {
                MoveTo(r.left + i, r.top + i);
                LineTo(r.right - i, r.bottom - i);
                MoveTo(r.right - i, r.top + i);
                LineTo(r.left + i, r.bottom - i);
                StrokePath();
            }
            break;
        case 3:
            Ellipse(r);
            finish();
            break;
        case 4:
            Ellipse(r);
            finish();
            if (p > 0) {
                // The inner ring has a fixed radius of 256 units, 1 pixel, and does not grow with
                // the marker.
                Ellipse(RECT{cx - 256, cy - 256, cx + 256, cy + 256});
                StrokePath();
            }
            break;
        case 5:
            Ellipse(r);
            finish();
            if (p > 0) {
                // The cross starts a quarter of the width in from the corners, at least 4 pixels:
                // 8192 gives 2048, 2048 gives 1024. A circle meets its box's diagonals at about
                // 0.15 of the width, so a quarter keeps the ends inside it.
                int32_t h = std::max(w / 4, 1024);
                MoveTo(r.left + h, r.top + h);
                LineTo(r.right - h, r.bottom - h);
                MoveTo(r.right - h, r.top + h);
                LineTo(r.left + h, r.bottom - h);
                StrokePath();
            }
            break;
        case 6: {
            POINT pts[] = {{cx, r.top}, {r.left, cy}, {cx, r.bottom}, {r.right, cy}};
            PolygonAndFinish(*this, pts, 4, fill, p);
            break;
        }
        case 7: {
            POINT pts[] = {{cx, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
            PolygonAndFinish(*this, pts, 3, fill, p);
            break;
        }
        case 8:
            // Styles 8 and 9 consist of lines alone, so the fill flag has no effect on them and
            // without a pen they draw nothing.
            if (p >= 1) {
                MoveTo(r.left, r.top);
                LineTo(r.right, r.bottom);
                MoveTo(r.right, r.top);
                LineTo(r.left, r.bottom);
                StrokePath();
            }
            break;
        case 9:
            if (p >= 1) {
                MoveTo(r.left, r.top);
                LineTo(r.right, r.bottom);
                MoveTo(r.right, r.top);
                LineTo(r.left, r.bottom);
                MoveTo(cx, r.top);
                LineTo(cx, r.bottom);
                MoveTo(r.left, cy);
                LineTo(r.right, cy);
                StrokePath();
            }
            break;
        case 10:
        case 11:
        case 12:
        case 13: {
            // The number of tips for styles 10 to 13, indexed by style - 10. Each star needs two
            // points per tip, so pts must hold twice the largest entry here; 10 tips use all 20.
            static const int kPoints[] = {4, 5, 6, 10};
            const int n = kPoints[style - 10];
            const int32_t outer = w / 2;
            const int32_t inner = w / 4;
            const int32_t centreX = r.left + outer;
            const int32_t centreY = r.top + outer;
            POINT pts[20];
            // Starting at 90 degrees, with the sine subtracted because y grows downwards, puts the
            // first tip straight above the centre. Even points lie on the outer radius and odd
            // ones on the inner, half as large: with 5 tips the step is 180 / 5 = 36 degrees, so
            // tips are 72 degrees apart.
            double angle = 90.0;
            for (int k = 0; k < 2 * n; ++k) {
                double a = angle * std::numbers::pi / 180.0;
                int32_t radius = (k % 2 == 0) ? outer : inner;
                pts[k] = POINT{centreX + RoundHalfUp(std::cos(a) * radius),
                               centreY - RoundHalfUp(std::sin(a) * radius)};
                angle += 180.0 / n;
            }
            PolygonAndFinish(*this, pts, static_cast<size_t>(2 * n), fill, p);
            break;
        }
        default:
            break;
    }
}

void CvxGraphicsBase::DrawPointMarker(const RECT& r, int style, const CVXPen& pen,
                                      COLORREF fillColour) {
    SetPen(pen);
    // A colour of -1 means an unfilled marker. Any other value is stored as the drawing state's
    // fill colour and remains set after the call.
    bool fill = fillColour != static_cast<COLORREF>(-1);
    if (fill) state_.fillColor = fillColour;
    DrawMarkerShape(r, style, fill);
}

void CvxGraphicsBase::DrawShapeOfType(int shapeType, const RECT& r, bool fill, int32_t radiusX,
                                      int32_t radiusY) {
    const int32_t p = PixelsToUnits(state_.pen.Width);
    RECT q = r;
    // Types 2, 3 and 4 use the full box, while 1, 5 and the default case are cut to a centred
    // square first. Unlisted numbers, 0 and 6 among them, thus give a square.
    switch (shapeType) {
        case 1:
            MakeCenteredSquare(q);
            Ellipse(q);
            break;
        case 2:
            Ellipse(r);
            break;
        case 3:
            Rectangle(r);
            break;
        case 4:
            RoundRect(r, radiusX, radiusY);
            break;
        case 5:
            MakeCenteredSquare(q);
            RoundRect(q, radiusX, radiusY);
            break;
        case 7:
            if (p > 0) {
                // Type 7 is a line along the box's top edge; the height of the box plays no part.
                MoveTo(r.left, r.top);
                LineTo(r.right, r.top);
            }
            break;
        default:
            MakeCenteredSquare(q);
            Rectangle(q);
            break;
    }
    // A line without a pen has no path: nothing to stroke or fill.
    if (shapeType == 7 && p <= 0) return;
    // The pen width decides whether the outline is stroked: a fill with a zero width pen paints
    // the area alone.
    if (fill)
        p <= 0 ? FillPath() : StrokeAndFillPath();
    else if (p > 0)
        StrokePath();
}

void CvxGraphicsBase::DrawShape(int shapeType, const RECT& r, const CVXPen& pen,
                                COLORREF fillColour, int fillStyle, int32_t radiusX,
                                int32_t radiusY) {
    SetPen(pen);
    // Fill style 1 is the one that fills; with any other the fill colour passed in is ignored and
    // the state keeps its own.
    bool fill = fillStyle == 1;
    if (fill) state_.fillColor = fillColour;
    DrawShapeOfType(shapeType, r, fill, radiusX, radiusY);
}

// ---- System images ----------------------------------------------------------------------------

void CvxGraphicsBase::DrawSystemImage(int image, const RECT& r, bool bold) {
    RECT q = r;
    MakeCenteredSquare(q);
    const int32_t s = q.right - q.left;
    // The images are drawn on a grid of 16 x 16 cells over the square, and g is the size of one
    // cell in pixels, since pen widths are in pixels and s is in units. A 16 pixel square has s =
    // 4096 and g = 1.0.
    const double g = s / 256.0 / 16.0;
    CVXPen pen;
    pen.Width = bold ? g * 1.32 : g;
    pen.Color = 0;
    pen.Style = 0;
    SetPen(pen);
    // The product is formed in 64 bits, as i * s can exceed 32, and divided last, so rounding does
    // not add up from cell to cell: with s = 1000, X(3) is 3000 / 16 = 187, not 3 x 62 = 186.
    auto X = [&](int i) { return q.left + static_cast<int32_t>(static_cast<int64_t>(i) * s / 16); };
    auto Y = [&](int j) { return q.top + static_cast<int32_t>(static_cast<int64_t>(j) * s / 16); };
    auto penOf = [&](double width, COLORREF colour) {
        state_.pen.Width = width;
        state_.pen.Color = colour;
        state_.pen.Style = 0;
    };
    // Kept aside because penOf overwrites the state's width; the helpers return to it after
    // drawing a tick with the thicker 1.5 * g pen. It includes the bold factor.
    const double basic = state_.pen.Width;
    // The sunken box; `check` is drawn right after the black lines.
    auto box3D = [&](bool check) {
        penOf(basic, 0);
        DrawInnerHorzLine(Y(3), X(3), X(13));
        DrawInnerVertLine(X(3), Y(3), Y(13));
        if (check) {
            penOf(1.5 * g, 0);
            MoveTo(X(5), Y(8));
            LineTo(X(7), Y(11));
            MoveTo(X(6), Y(11));
            LineTo(X(11), Y(6));
            StrokePath();
        }
        // The dark grey lines run one cell outside the black ones (2 against 3), and the light
        // ones close the box at 13 on the bottom and right. The order matters where lines cross,
        // as the later colour covers the earlier one.
        penOf(basic, 0x808080);
        DrawInnerHorzLine(Y(2), X(2), X(14));
        DrawInnerVertLine(X(2), Y(2), Y(14));
        penOf(basic, 0xC0C0C0);
        DrawInnerHorzLine(Y(13), X(3), X(14));
        DrawInnerVertLine(X(13), Y(3), Y(13));
    };
    auto radio3D = [&] {
        // Both arcs share the centre (7, 7) and the angles 45 to 225 and differ in radius, 5 cells
        // light and 4 cells dark. Each is stroked on its own, because a path is stroked with one
        // pen colour.
        penOf(basic, 0xC0C0C0);
        Arc(X(7), Y(7), static_cast<int32_t>(static_cast<int64_t>(5) * s / 16), 45, 225, false);
        StrokePath();
        penOf(basic, 0x808080);
        Arc(X(7), Y(7), static_cast<int32_t>(static_cast<int64_t>(4) * s / 16), 45, 225, false);
        StrokePath();
    };
    switch (image) {
        case -1:
            // 15 sets all four side bits. The pen is still the one selected above, so the frame
            // and the tick have the same width and the bold factor applies to both.
            DrawBorderSides(RECT{X(1), Y(1), X(14), Y(14)}, 15, state_.pen);
            MoveTo(X(3), Y(6));
            LineTo(X(6), Y(11));
            LineTo(X(12), Y(5));
            StrokePath();
            break;
        case -2:
            DrawBorderSides(RECT{X(1), Y(1), X(14), Y(14)}, 15, state_.pen);
            break;
        case -3:
            box3D(true);
            break;
        case -4:
            box3D(false);
            break;
        case -5:
            penOf(1.5 * g, 0);
            // The tick is two separate lines that cross near its foot: one ends at (7, 11), the
            // other starts at (6, 11), one cell further left.
            MoveTo(X(3), Y(6));
            LineTo(X(7), Y(11));
            MoveTo(X(6), Y(11));
            LineTo(X(12), Y(5));
            StrokePath();
            break;
        case -6:
            penOf(1.5 * g, 0);
            MoveTo(X(1), Y(2));
            LineTo(X(12), Y(13));
            MoveTo(X(1), Y(13));
            LineTo(X(12), Y(2));
            StrokePath();
            break;
        case -7:
            // Images -7 and -8 are filled black triangles pointing down and up. They use no pen,
            // so bold does not change them.
            state_.fillColor = 0;
            MoveTo(X(4), Y(6));
            LineTo(X(13), Y(6));
            LineTo(X(8), Y(10));
            ClosePath();
            FillPath();
            break;
        case -8:
            state_.fillColor = 0;
            MoveTo(X(3), Y(9));
            LineTo(X(11), Y(9));
            LineTo(X(7), Y(5));
            ClosePath();
            FillPath();
            break;
        case -9:
            radio3D();
            penOf(basic, 0);
            // The mark is an outlined circle 4 cells across around (7, 7), the centre of the arcs,
            // and is not filled.
            Ellipse(RECT{X(5), Y(5), X(9), Y(9)});
            StrokePath();
            break;
        case -10:
            radio3D();
            break;
        default:
            // Images -20 to -33 are marker styles 0 to 13, for example -25 is style 5. They are
            // drawn in the given box r rather than the square q, with the black pen set above and
            // no fill. Other numbers draw nothing.
            if (image <= -20 && image >= -33) DrawMarkerShape(r, -20 - image, false);
            break;
    }
}

// ---- Pies and curves --------------------------------------------------------------------------

void CvxGraphicsBase::DrawEllipsePie(const RECT& r, double beginAngle, double endAngle, bool stroke,
                                     bool fill) {
    // The path starts at the centre, the connected arc continues from there and ClosePath returns
    // to it, so the two straight edges of the slice come from the joins.
    MoveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    EllipseArc(r, beginAngle, endAngle, true);
    ClosePath();
    FinishPath(stroke, fill);
}

void CvxGraphicsBase::DrawCirclePie(int32_t cx, int32_t cy, int32_t radius, double beginAngle,
                                    double endAngle, bool stroke, bool fill) {
    MoveTo(cx, cy);
    Arc(cx, cy, radius, beginAngle, endAngle, true);
    ClosePath();
    FinishPath(stroke, fill);
}

void CalcBezierControlPoints(const POINT& p0, const POINT& p1, const POINT& p2, POINT& before,
                             POINT& after) {
    VXPoint b, a;
    // The result goes into locals first, so before and after may be the same objects as the input
    // points.
    CalcBezierControlPoints(VXPoint{p0.x, p0.y}, VXPoint{p1.x, p1.y}, VXPoint{p2.x, p2.y}, b, a);
    before = POINT{b.x, b.y};
    after = POINT{a.x, a.y};
}

// Joins the points with one Bezier piece per neighbouring pair. A point's control points come from
// the point and its two neighbours; the one before it ends the incoming piece and the one after it
// starts the outgoing piece. Fewer than two points draw nothing and leave the current pen as it
// was.
void CvxGraphicsBase::DrawSmoothCurve(const std::vector<POINT>& points, const CVXPen& pen) {
    const size_t n = points.size();
    if (n < 2) return;
    SetPen(pen);
    MoveTo(points[0].x, points[0].y);
    POINT b, a, a2;
    // The first point has no left neighbour, so it stands in for it. Only the control point after
    // it is used.
    CalcBezierControlPoints(points[0], points[0], points[1], b, a);
    for (size_t i = 1; i + 1 < n; ++i) {
        // a still belongs to the previous point and is needed for this piece, so this point's
        // outgoing control point waits in a2 until CurveTo has been called. With points A, B, C
        // this pass draws A to B and hands B's control point on for the piece to C.
        CalcBezierControlPoints(points[i - 1], points[i], points[i + 1], b, a2);
        CurveTo(a, b, points[i]);
        a = a2;
    }
    // The last point doubles as its own right neighbour. With two points the loop above does not
    // run and this is the single piece.
    CalcBezierControlPoints(points[n - 2], points[n - 1], points[n - 1], b, a2);
    CurveTo(a, b, points[n - 1]);
    StrokePath();
}

// Angles are in degrees from the right, counterclockwise on the screen because the sine is
// subtracted. Cosine and sine are scaled by the two radii separately, so in a flat ellipse the
// point for 45 degrees is not on the 45 degree ray. With r = {0, 0, 200, 100}, 0 degrees gives
// (200, 50), 90 gives (100, 0) and 45 gives (171, 15).
void EllipsePointAtAngle(const RECT& r, double angle1, double angle2, POINT& p1, POINT& p2) {
    int32_t rx = (r.right - r.left) / 2;
    int32_t ry = (r.bottom - r.top) / 2;
    int32_t cx = r.left + rx;
    int32_t cy = r.top + ry;
    auto at = [&](double degrees) {
        double a = degrees * std::numbers::pi / 180.0;
        return POINT{cx + static_cast<int32_t>(std::cos(a) * rx + 0.5),
                     cy - static_cast<int32_t>(std::sin(a) * ry + 0.5)};
    };
    p1 = at(angle1);
    p2 = at(angle2);
}

// ---- Cell texts -------------------------------------------------------------------------------

namespace {

// Cell i of n along an extent W: [W x i / n, W x (i + 1) / n).
int32_t CellEdge(int32_t extent, int i, int n) {
    // Neighbouring cells compute their common edge with the same formula, so there are no gaps or
    // overlaps and the rounding is spread over the row: an extent of 1000 in 3 cells has the edges
    // 0, 333, 666 and 1000. n must not be 0.
    return static_cast<int32_t>(static_cast<int64_t>(extent) * i / n);
}

}  // namespace

void DrawCellTextsL2R(CvxGraphicsBase& g, const char16_t* chars, int n, const RECT& r) {
    // An empty text returns here, before CellEdge would divide by n.
    if (n < 1) return;
    const int32_t W = r.right - r.left;
    for (int i = 0; i < n; ++i)
        g.DrawChar(
            chars[i],
            RECT{r.left + CellEdge(W, i, n), r.top, r.left + CellEdge(W, i + 1, n), r.bottom},
            0x22);
}

// Edges are measured back from the right side, so a cell's left edge is the one with index i + 1.
// For a box from 0 to 1000 and 3 characters, the first gets 667 to 1000 and the last 0 to 334.
void DrawCellTextsR2L(CvxGraphicsBase& g, const char16_t* chars, int n, const RECT& r) {
    if (n < 1) return;
    const int32_t W = r.right - r.left;
    for (int i = 0; i < n; ++i)
        g.DrawChar(
            chars[i],
            RECT{r.right - CellEdge(W, i + 1, n), r.top, r.right - CellEdge(W, i, n), r.bottom},
            0x22);
}

void DrawCellTextsU2D(CvxGraphicsBase& g, const char16_t* chars, int n, const RECT& r) {
    if (n < 1) return;
    const int32_t H = r.bottom - r.top;
    for (int i = 0; i < n; ++i)
        g.DrawChar(chars[i],
                   RECT{r.left, r.top + CellEdge(H, i, n), r.right, r.top + CellEdge(H, i + 1, n)},
                   0x22);
}

// The first character stands lowest: edges are measured up from the bottom, and index i + 1 gives
// the cell's top.
void DrawCellTextsD2U(CvxGraphicsBase& g, const char16_t* chars, int n, const RECT& r) {
    if (n < 1) return;
    const int32_t H = r.bottom - r.top;
    for (int i = 0; i < n; ++i)
        g.DrawChar(
            chars[i],
            RECT{r.left, r.bottom - CellEdge(H, i + 1, n), r.right, r.bottom - CellEdge(H, i, n)},
            0x22);
}

// ---- Picture placement ------------------------------------------------------------------------

void CvxGraphicsBase::DrawDrawingObject(CvxDrawingObject& object, int alignment, int sizeMode,
                                        const RECT& r, COLORREF backColour, int backStyle,
                                        int transparentMode, int rotateMode) {
    SIZE size = object.GetSize();
    int32_t iw = PixelsToUnits(size.cx);
    int32_t ih = PixelsToUnits(size.cy);
    // Rotate modes 1 and 2 exchange width and height before any fitting, so everything below works
    // with the swapped size.
    if (rotateMode == 1 || rotateMode == 2) std::swap(iw, ih);
    const int32_t W = r.right - r.left;
    const int32_t H = r.bottom - r.top;

    int32_t bw, bh;
    auto zoom = [&] {
        // Finds the largest size with the picture's proportions that fits the box. The ratios are
        // compared by cross multiplication in 64 bits: 200 x 100 in a box of 300 x 300 compares
        // 30000 with 60000, so the width limits and the result is 300 x 150. A picture without a
        // size becomes 0 x 0, which also avoids dividing by 0.
        if (iw <= 0 || ih <= 0) {
            bw = 0;
            bh = 0;
        } else if (static_cast<int64_t>(ih) * W >= static_cast<int64_t>(iw) * H) {
            bw = static_cast<int32_t>(static_cast<int64_t>(iw) * H / ih);
            bh = H;
        } else {
            bw = W;
            bh = static_cast<int32_t>(static_cast<int64_t>(ih) * W / iw);
        }
    };
    switch (sizeMode) {
        // Modes 1 and 5 keep the natural size, which may exceed the box; for mode 5 it is the size
        // of one tile.
        case 1:
        case 5:
            bw = iw;
            bh = ih;
            break;
        case 2:
            bw = W;
            bh = H;
            break;
        case 4:
            // Mode 4 shrinks but never enlarges: a picture that fits keeps its size.
            if (W >= iw && H >= ih) {
                bw = iw;
                bh = ih;
            } else {
                zoom();
            }
            break;
        default:
            zoom();
            break;
    }

    int32_t bx, by;
    // Corners are 1 top left, 2 top right, 4 bottom left and otherwise bottom right; 3 is the
    // centre. A picture larger than the box starts outside it, and the alignment then decides
    // which part remains visible: 1600 wide, centred in a box from 0 to 1000, it starts at -300
    // and loses 300 on both sides.
    switch (alignment) {
        case 1:
            bx = r.left;
            by = r.top;
            break;
        case 2:
            bx = r.right - bw;
            by = r.top;
            break;
        case 3:
            bx = (r.left + r.right - bw) / 2;
            by = (r.top + r.bottom - bh) / 2;
            break;
        case 4:
            bx = r.left;
            by = r.bottom - bh;
            break;
        default:
            bx = r.right - bw;
            by = r.bottom - bh;
            break;
    }

    // The background is painted only when the picture is smaller than the box in at least one
    // direction, and before the picture so that it lies underneath.
    if ((bw < W || bh < H) && backStyle == 1) FillRect(r, backColour);
    // What fits is drawn without a clip. Larger pictures and tiles go on to the clipped part
    // below, since they can reach past r.
    if (bw <= W && bh <= H && sizeMode != 5) {
        object.Draw(*this, RECT{bx, by, bx + bw, by + bh}, transparentMode, rotateMode);
        return;
    }
    PushClipRect(r);
    // If Draw throws, the clip pushed above must still be popped, or later drawing would stay
    // confined to r.
    try {
        if (sizeMode == 5) {
            // Only the tiles that the clip shows are drawn, so a huge box costs what is seen of it.
            // A tile of no size would never advance.
            RECT shown = OffsetRect(clipStack_.back(), -origin_.x, -origin_.y);
            RECT bounds;
            // Without known bounds the clip entry alone, moved back by the origin into drawing
            // coordinates, limits the tiles.
            if (GetVisibleBounds(bounds)) shown = IntersectRects(shown, bounds);
            if (iw > 0 && ih > 0 && !IsRectEmpty(shown)) {
                // The first tile that reaches into the shown part, on the grid that starts at r.
                auto first = [](int32_t from, int32_t shownFrom, int32_t step) {
                    // Skips whole tiles only, so the pattern stays aligned to r. With tiles of 300
                    // from 0 and a shown part from 1000, 1000 / 300 = 3 tiles are skipped and the
                    // first starts at 900. When the shown part begins before r, the maximum with 0
                    // keeps the start at r.
                    const int64_t skip = std::max<int64_t>(0, int64_t{shownFrom} - from) / step;
                    return int64_t{from} + skip * step;
                };
                const int64_t right = std::min(r.right, shown.right);
                const int64_t bottom = std::min(r.bottom, shown.bottom);
                // The counters are 64-bit, so the step past the last tile cannot overflow near the
                // end of the 32-bit range and the loop ends.
                for (int64_t x = first(r.left, shown.left, iw); x < right; x += iw)
                    for (int64_t y = first(r.top, shown.top, ih); y < bottom; y += ih)
                        object.Draw(*this,
                                    RECT{int32_t(x), int32_t(y), int32_t(x + iw), int32_t(y + ih)},
                                    transparentMode, rotateMode);
            }
        } else {
            // The picture is drawn at its full computed size; the clip cuts off what lies outside
            // r.
            object.Draw(*this, RECT{bx, by, bx + bw, by + bh}, transparentMode, rotateMode);
        }
    } catch (...) {
        PopClipRect();
        throw;
    }
    PopClipRect();
}

}  // namespace vexil
