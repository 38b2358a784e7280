// The plots of the series groups: the shared primitives (slots, markers, polylines, 3-D faces,
// value labels) and the bar, stacked bar, column, line, curve, XY and bubble plots. Vertical bars
// and horizontal bars (columns) are one plot seen along swapped axes (BarFrame).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/model/chart/chartbase.h"
#include "render/chart/chartaxes.h"
#include "render/chart/chartdraw.h"
#include "render/graphics/graphics.h"

namespace vexil {

namespace {

// Text running bottom to top (vertical in-bar labels).
constexpr int kBottomToTop = 22;
// Value labels stand this far above their bars.
constexpr int32_t kLabelLift = 512;
// 1 cm in pixels.
constexpr double kBubblePixelsPerCm = 37.79527559055118;

const CvxChartAxisImpl& ValueAxis(const CvxChartBaseImpl& c, const CvxChartSeriesImpl* s) {
    return s && s->ByY2Axis ? *c.Y2Axis : *c.YAxis;
}

// trunc((v - mn) x extent / (mx - mn) + 0.5), saturated.
int32_t MapValue(const CvxChartAxisImpl& axis, double v, int64_t extent) {
    return ChartRound((v - axis.ScaleMin) * static_cast<double>(extent) /
                      (axis.ScaleMax - axis.ScaleMin));
}

RECT MakePointRect(const POINT& p, int32_t d) {
    return RECT{ChartClamp(int64_t{p.x} - d), ChartClamp(int64_t{p.y} - d), ChartClamp(int64_t{p.x} + d),
                ChartClamp(int64_t{p.y} + d)};
}

int32_t MarkerHalf(const CvxChartSeriesImpl& s) {
    return ChartRound(s.MarkerSize * 256.0);
}

CvxChartSeriesArea BoxArea(int32_t series, int32_t group, const RECT& r) {
    CvxChartSeriesArea area;
    area.Series = series;
    area.Group = group;
    area.Geometry[0] = r.left;
    area.Geometry[1] = r.top;
    area.Geometry[2] = r.right;
    area.Geometry[3] = r.bottom;
    return area;
}

// The slots the groups before `group` take: one per member of a side-by-side group (type
// `sideBySide`), one per stack (types `stacked` and `percent`).
int32_t SlotsBefore(const CvxChartBaseImpl& c, const CvxChartSeriesGroup& group, int32_t sideBySide,
                    int32_t stacked, int32_t percent) {
    int32_t n = 0;
    for (const auto& g : c.SeriesGroups) {
        if (g.get() == &group) break;
        const int32_t t = g->GetChartType();
        if (t == sideBySide) n += static_cast<int32_t>(g->Members.size());
        else if (t == stacked || t == percent) n += 1;
    }
    return n;
}

POINT Pt(int64_t x, int64_t y) {
    return POINT{ChartClamp(x), ChartClamp(y)};
}

// The in-bar label format: defaults, centred, and for vertical bars running upwards.
void InBarFormat(CVXTextFormat& format, bool vertical) {
    format.Reset();
    format.SetTextAlign(kChartAlignMiddleCenter);
    if (vertical) format.SetTextOrientation(kBottomToTop);
}

}  // namespace

// ---- Groups and primitives ------------------------------------------------------------------------

void CvxChartPainter::DrawGroup(CvxChartSeriesGroup& group, const RECT& plot) {
    CvxChartBaseImpl& c = chart_;
    if (!c.IsXYChart() && c.GroupCount <= 0) return;
    switch (group.GetChartType()) {
    case 1: DrawBars(group, plot); break;
    case 4: case 10: DrawStackedBars(group, plot); break;
    case 3: case 7: DrawLines(group, plot); break;
    case 9: DrawBubbles(group, plot); break;
    default: DrawXYPoints(group, plot); break;
    }
}

void CvxChartPainter::DrawGroupHorizontal(CvxChartSeriesGroup& group, const RECT& plot) {
    if (chart_.GroupCount <= 0) return;
    switch (group.GetChartType()) {
    case 11: DrawColumns(group, plot); break;
    case 12: case 13: DrawStackedColumns(group, plot); break;
    default: break;
    }
}

int32_t CvxChartPainter::CountBarSlotsBefore(const CvxChartSeriesGroup& group) const {
    return SlotsBefore(chart_, group, 1, 4, 10);
}

int32_t CvxChartPainter::CountColumnSlotsBefore(const CvxChartSeriesGroup& group) const {
    return SlotsBefore(chart_, group, 11, 12, 13);
}

double CvxChartPainter::SumValues(const CvxChartSeriesGroup& group, int32_t g) const {
    double sum = 0;
    for (const CvxChartSeriesMember& m : group.Members) sum += MemberValue(m.index, g);
    return sum;
}

void CvxChartPainter::DrawMarkers(const std::vector<POINT>& points,
                                  const std::vector<int32_t>& halfSizes, int32_t series) {
    CvxChartBaseImpl& c = chart_;
    if (series < 0 || static_cast<size_t>(series) >= c.DrawSeries.size()) return;
    const CvxChartSeriesImpl* s = c.DrawSeries[static_cast<size_t>(series)];
    if (!s || s->MarkerStyle == -1) return;
    const COLORREF colour = s->MarkerColorAuto ? c.GetItemFillColor(series) : s->MarkerColor;
    for (size_t k = 0; k < points.size(); ++k) {
        const int32_t half = halfSizes.empty() ? MarkerHalf(*s)
                             : k < halfSizes.size() ? halfSizes[k]
                                                    : -1;
        if (half < 0) continue;
        g_.DrawPointMarker(MakePointRect(points[k], half), s->MarkerStyle, s->MarkerPen, colour);
    }
}

void CvxChartPainter::DrawPolyline(const std::vector<POINT>& points, int32_t series) {
    CvxChartBaseImpl& c = chart_;
    if (series < 0 || static_cast<size_t>(series) >= c.DrawSeries.size()) return;
    const CvxChartSeriesImpl* s = c.DrawSeries[static_cast<size_t>(series)];
    // A single point has no segment: an empty path is not stroked (PDF refuses to).
    if (!s || !(s->BorderPen.Width > 0) || points.size() < 2) return;
    CVXPen pen;
    pen.Width = s->BorderPen.Width;
    pen.Color = c.GetItemFillColor(series);
    pen.Style = s->BorderPen.Style;
    g_.SetPen(pen);
    for (size_t k = 1; k < points.size(); ++k) {
        g_.MoveTo(points[k - 1].x, points[k - 1].y);
        g_.LineTo(points[k].x, points[k].y);
    }
    g_.StrokePath();
}

void CvxChartPainter::DrawMemberLine(const std::vector<POINT>& points,
                                     const CvxChartSeriesMember& m, bool smooth) {
    if (!smooth) {
        DrawPolyline(points, m.index);
        return;
    }
    if (!m.series || !(m.series->BorderPen.Width > 0)) return;
    CVXPen pen;
    pen.CopyFrom(m.series->BorderPen);
    pen.Color = chart_.GetItemFillColor(m.index);
    g_.DrawSmoothCurve(points, pen);
}

void CvxChartPainter::FillQuad(COLORREF colour, const POINT& p1, const POINT& p2, const POINT& p3,
                               const POINT& p4) {
    CVXPen pen;
    pen.Width = 1.0;
    pen.Color = colour;
    pen.Style = 0;
    g_.SetPen(pen);
    g_.state().fillColor = colour;
    g_.MoveTo(p1.x, p1.y);
    g_.LineTo(p2.x, p2.y);
    g_.LineTo(p3.x, p3.y);
    g_.LineTo(p4.x, p4.y);
    g_.StrokeAndFillPath();
}

void CvxChartPainter::DrawValueLabel(const CvxChartSeriesImpl& series, const std::u16string& text,
                                     int32_t x, int32_t y) {
    const Size s = Measure(text);
    if (series.LabelTextAngle == 0) {
        const int64_t half = (int64_t{s.w} + 1) / 2;
        TextInRect(text,
                   RECT{ChartClamp(x - half), ChartClamp(int64_t{y} - s.h), ChartClamp(x + half), y},
                   kChartAlignTopLeft);
        return;
    }
    const double a = series.LabelTextAngle * 3.141592653589793 / 180;
    const double cs = std::cos(a), sn = std::sin(a);
    const int64_t xr = int64_t{x} - ChartSaturate(std::fabs(sn * s.h) + s.w * cs + 0.5) / 2;
    const int32_t yr = ChartSaturate(y - std::fabs(cs * s.h) + 0.5);
    g_.DrawRotateText(text.c_str(), static_cast<int>(text.size()), ChartClamp(xr), yr,
                      series.LabelTextAngle);
}

// ---- Bars and columns ----------------------------------------------------------------------------

// A bar plot seen along its two directions: the categories run along one edge of the plot and the
// bars grow from the other. Vertical bars stand on P.bottom and grow upwards, their categories laid
// out from P.left; horizontal bars (columns) start at P.left and grow rightwards, their categories
// laid out from P.top. The plots work on category offsets and value ends; the frame turns them into
// rectangles and holds the few rules in which the two directions differ.
struct CvxChartPainter::BarFrame {
    bool vertical;
    int64_t extent;   // the value extent (H or W)
    int64_t length;   // the category length L
    int64_t origin;   // where the category offsets start
    int64_t base;     // the edge the bars grow from: P.bottom or P.left
    int64_t far;      // the opposite edge: P.top or P.right
    int64_t slots;    // T
    int64_t slot;     // s, the group's first slot
    int64_t dx, dy;

    // The coordinate h units from `from` in the direction the bars grow.
    int64_t Grow(int64_t from, int64_t h) const { return vertical ? from - h : from + h; }
    // pos, not beyond the far edge.
    int64_t ShortOfFar(int64_t pos) const {
        return vertical ? std::max(pos, far) : std::min(pos, far);
    }
    // pos, not behind the edge the bars grow from.
    int64_t NotBehindBase(int64_t pos) const {
        return vertical ? std::min(pos, base) : std::max(pos, base);
    }
    // The value end of a lone bar of h units: short of the far edge; a value below the axis minimum
    // ends one unit below a vertical bar's base and at a horizontal bar's base.
    int64_t PlainEnd(int64_t h) const {
        return vertical ? std::min(ShortOfFar(Grow(base, h)), base + 1)
                        : ShortOfFar(Grow(base, std::max<int64_t>(h, 0)));
    }
    // A stack block's length: vertical stacks follow a negative value back down, horizontal ones
    // do not move back.
    int64_t StackStep(int64_t h) const { return vertical ? h : std::max<int64_t>(h, 0); }
    // The drawn end of a block from `from` towards `end`: short of the far edge, and for vertical
    // stacks not behind the block's own start.
    int64_t BlockEnd(int64_t from, int64_t end) const {
        return vertical ? std::min(ShortOfFar(end), from) : ShortOfFar(end);
    }
    // The bar over category offsets c0..c1 (absolute) from value coordinate `from` (the side
    // nearer the base) to `to`.
    RECT Box(int64_t c0, int64_t c1, int64_t from, int64_t to) const {
        return vertical ? RECT{ChartClamp(c0), ChartClamp(to), ChartClamp(c1), ChartClamp(from)}
                        : RECT{ChartClamp(from), ChartClamp(c0), ChartClamp(to), ChartClamp(c1)};
    }
    // The category offset where slot n of a category span begins.
    int64_t SlotEdge(int64_t span, int64_t begin, int64_t n) const {
        return span * n / slots + origin + begin;
    }
    // The value end of a drawn bar, and the farther of two ends.
    int64_t End(const RECT& r) const { return vertical ? r.top : r.right; }
    int64_t Farther(int64_t a, int64_t b) const {
        return vertical ? std::min(a, b) : std::max(a, b);
    }
    // The bordered sides: the three away from the base; for a negative value the three away
    // from the far edge.
    int Sides(bool negative) const {
        return vertical ? (negative ? 13 : 7) : (negative ? 11 : 14);
    }
};

CvxChartPainter::BarFrame CvxChartPainter::MakeBarFrame(const CvxChartSeriesGroup& group,
                                                        const RECT& p, bool vertical) const {
    const CvxChartBaseImpl& c = chart_;
    BarFrame f;
    f.vertical = vertical;
    f.dx = c.Depth3DX;
    f.dy = c.Depth3DY;
    const int64_t width = int64_t{p.right} - f.dx - p.left;
    const int64_t height = int64_t{p.bottom} - f.dy - p.top;
    f.extent = vertical ? height : width;
    f.length = vertical ? width : height;
    f.origin = vertical ? p.left : int64_t{p.top} + (c.Y2Axis->InUse ? f.dy : 0);
    f.base = vertical ? p.bottom : p.left;
    f.far = vertical ? p.top : p.right;
    f.slots = std::max(vertical ? c.CountBarSlots() : c.CountColumnSlots(), 1);
    f.slot = vertical ? CountBarSlotsBefore(group) : CountColumnSlotsBefore(group);
    return f;
}

void CvxChartPainter::PaintBar(const RECT& r, COLORREF colour, bool topFace, bool sideFace) {
    const CvxChartBaseImpl& c = chart_;
    if (c.Is3D) {
        const int64_t dx = c.Depth3DX, dy = c.Depth3DY;
        const int64_t r1 = int64_t{r.right} - 1;
        if (topFace)
            FillQuad(CvxChartBaseImpl::LightenColor(colour), Pt(r1, r.top), Pt(r1 + dx, r.top - dy),
                     Pt(r.left + dx - 1, r.top - dy), Pt(r.left, r.top));
        if (sideFace)
            FillQuad(CvxChartBaseImpl::DarkenColor(colour), Pt(r1, r.top), Pt(r1 + dx, r.top - dy),
                     Pt(r1 + dx, r.bottom - dy), Pt(r1, r.bottom));
    }
    g_.FillRect(r, colour);
}

void CvxChartPainter::DrawOutsideLabel(const BarFrame& f, const CvxChartSeriesImpl& series,
                                       const std::u16string& text, const RECT& across,
                                       int64_t end) {
    if (f.vertical) {
        DrawValueLabel(series, text, ChartClamp((f.dx + across.right + across.left) / 2),
                       ChartClamp(end - f.dy - kLabelLift));
        return;
    }
    const Size t = Measure(text);
    DrawValueLabel(series, text, ChartClamp(end + t.w / 2 + 1024),
                   ChartClamp((int64_t{t.h} + across.bottom + across.top) / 2));
}

void CvxChartPainter::DrawBars(CvxChartSeriesGroup& group, const RECT& p) {
    DrawBarsSideBySide(group, MakeBarFrame(group, p, true));
}

void CvxChartPainter::DrawColumns(CvxChartSeriesGroup& group, const RECT& p) {
    DrawBarsSideBySide(group, MakeBarFrame(group, p, false));
}

void CvxChartPainter::DrawStackedBars(CvxChartSeriesGroup& group, const RECT& p) {
    DrawBarStacks(group, MakeBarFrame(group, p, true));
}

void CvxChartPainter::DrawStackedColumns(CvxChartSeriesGroup& group, const RECT& p) {
    DrawBarStacks(group, MakeBarFrame(group, p, false));
}

void CvxChartPainter::DrawBarsSideBySide(CvxChartSeriesGroup& group, const BarFrame& f) {
    CvxChartBaseImpl& c = chart_;
    const size_t members = group.Members.size();
    if (members == 0) return;
    // Only vertical bars hang from the top when every value is negative.
    const bool allNegative = f.vertical && c.IsAllNegative();
    const bool zMode = !allNegative && c.HasNegativeRegion();
    const int64_t zp = zMode ? MapValue(*c.YAxis, 0, f.extent) : 0;
    const int64_t zero = f.Grow(f.base, zp);
    const int32_t groups = c.GroupCount;
    std::vector<RECT> rects(static_cast<size_t>(groups) * members);
    for (int32_t g = 0; g < groups; ++g) {
        int32_t begin, end, mid;
        c.XAxis->GetCategorySpan(ChartClamp(f.length), g, begin, end, mid);
        const int64_t span = int64_t{end} - begin;
        // Horizontal bars are drawn from the last member to the first.
        for (size_t n = 0; n < members; ++n) {
            const size_t kk = f.vertical ? n : members - 1 - n;
            const int64_t k = static_cast<int64_t>(kk);
            const CvxChartSeriesMember& m = group.Members[kk];
            double v = MemberValue(m.index, g);
            bool negativeColoured = false;
            if (c.NegativeValueAbs && v < 0) {
                v = -v;
                negativeColoured = true;
            }
            const int64_t c0 = f.SlotEdge(span, begin, f.slot + k);
            const int64_t c1 = f.SlotEdge(span, begin, f.slot + k + 1);
            const int64_t h = MapValue(ValueAxis(c, m.series), v, f.extent);
            RECT r;
            if (zMode) {
                const int64_t e = f.ShortOfFar(f.Grow(f.base, h));
                r = h >= zp ? f.Box(c0, c1, zero, e) : f.Box(c0, c1, e, zero);
            } else if (allNegative) {
                r = f.Box(c0, c1, f.NotBehindBase(f.Grow(f.far, h - f.extent)), f.far);
            } else {
                r = f.Box(c0, c1, f.base, f.PlainEnd(h));
            }
            rects[static_cast<size_t>(g) * members + kk] = r;
            c.RecordSeriesArea(BoxArea(m.index, g, r));
            const COLORREF colour = negativeColoured ? c.NegativeValueColor
                                    : c.SeriesCount == 1 && c.SingleSeriesColored
                                        ? c.GetItemFillColor(g)
                                        : c.GetItemFillColor(m.index);
            PaintBar(r, colour, true, true);
            if (!c.Is3D && m.series) g_.DrawBorderSides(r, f.Sides(v < 0), m.series->BorderPen);
        }
    }
    CVXTextFormat inBar;
    InBarFormat(inBar, f.vertical);
    const CvxChartSeriesImpl* first = group.Members[0].series;
    for (int32_t g = 0; g < groups; ++g) {
        const RECT* row = &rects[static_cast<size_t>(g) * members];
        if (first && !first->LabelAsGroup) {
            for (size_t k = 0; k < members; ++k) {
                const CvxChartSeriesMember& m = group.Members[k];
                if (!m.series || m.series->LabelText.empty()) continue;
                const std::u16string text = c.BuildSeriesLabelText(m.index, g);
                const RECT& R = row[k];
                if (m.series->LabelInBar) {
                    g_.DrawFormatText(text.c_str(), static_cast<int>(text.size()), R, inBar);
                } else if (f.vertical && ((zMode && zero < R.bottom) || allNegative)) {
                    // Below the zero line a vertical bar's label hangs under it.
                    DrawValueLabel(*m.series, text,
                                   ChartClamp((f.dx + R.right + R.left) / 2),
                                   ChartClamp(int64_t{R.bottom} + Measure(text).h));
                } else {
                    DrawOutsideLabel(f, *m.series, text, R, f.End(R));
                }
            }
        } else if (first) {
            const std::u16string text = c.BuildSeriesLabelText(group.Members[0].index, g);
            int64_t end = f.End(row[0]);
            for (size_t k = 0; k < members; ++k) end = f.Farther(end, f.End(row[k]));
            const RECT across{row[0].left, row[0].top, row[members - 1].right,
                              row[members - 1].bottom};
            DrawOutsideLabel(f, *first, text, across, end);
        }
    }
}

void CvxChartPainter::DrawBarStacks(CvxChartSeriesGroup& group, const BarFrame& f) {
    CvxChartBaseImpl& c = chart_;
    const int type = group.GetChartType();
    const bool percent = type == 10 || type == 13;
    const size_t members = group.Members.size();
    if (members == 0) return;
    const CvxChartSeriesImpl* first = group.Members[0].series;
    CVXTextFormat inBar;
    InBarFormat(inBar, f.vertical);
    for (int32_t g = 0; g < c.GroupCount; ++g) {
        const double sum = percent ? SumValues(group, g) : 0;
        // A percent stack of nothing has no share to show.
        if (percent && sum == 0) continue;
        int32_t begin, end, mid;
        c.XAxis->GetCategorySpan(ChartClamp(f.length), g, begin, end, mid);
        const int64_t span = int64_t{end} - begin;
        const int64_t c0 = f.SlotEdge(span, begin, f.slot);
        const int64_t c1 = f.SlotEdge(span, begin, f.slot + 1);
        int64_t from = f.base;
        std::vector<RECT> blocks(members);
        for (size_t k = 0; k < members; ++k) {
            const CvxChartSeriesMember& m = group.Members[k];
            double v = MemberValue(m.index, g);
            if (percent) v = v * 100.0 / sum;
            const int64_t to = f.Grow(from, f.StackStep(MapValue(ValueAxis(c, m.series), v, f.extent)));
            const RECT r = f.Box(c0, c1, from, f.BlockEnd(from, to));
            blocks[k] = r;
            c.RecordSeriesArea(BoxArea(m.index, g, r));
            // In 3-D the face at the stack's growing end shows on its last block only.
            const bool last = k + 1 == members;
            PaintBar(r, c.GetItemFillColor(m.index), !f.vertical || last, f.vertical || last);
            if (!c.Is3D && m.series) g_.DrawBorderSides(r, f.Sides(false), m.series->BorderPen);
            from = to;
        }
        if (!first || first->LabelText.empty()) continue;
        if (!first->LabelInBar) {
            const std::u16string text = c.BuildSeriesLabelText(group.Members[0].index, g);
            DrawOutsideLabel(f, *first, text, f.Box(c0, c1, from, from), from);
        } else {
            for (size_t k = 0; k < members; ++k) {
                const CvxChartSeriesMember& m = group.Members[k];
                if (!m.series || m.series->LabelText.empty()) continue;
                const std::u16string text = c.BuildSeriesLabelText(m.index, g);
                g_.DrawFormatText(text.c_str(), static_cast<int>(text.size()), blocks[k], inBar);
            }
        }
    }
}

// ---- Lines, XY points and bubbles ------------------------------------------------------------------

void CvxChartPainter::DrawLines(CvxChartSeriesGroup& group, const RECT& p) {
    CvxChartBaseImpl& c = chart_;
    const int64_t L = int64_t{p.right} - c.Depth3DX - p.left;
    const int64_t H = int64_t{p.bottom} - p.top;
    const size_t members = group.Members.size();
    std::vector<std::vector<POINT>> points(members);
    std::vector<int32_t> mids(static_cast<size_t>(std::max(c.GroupCount, 0)));
    for (int32_t g = 0; g < c.GroupCount; ++g) {
        int32_t begin, end, mid;
        c.XAxis->GetCategorySpan(ChartClamp(L), g, begin, end, mid);
        mids[static_cast<size_t>(g)] = mid;
        for (size_t k = 0; k < members; ++k) {
            const CvxChartSeriesMember& m = group.Members[k];
            const POINT pt = Pt(int64_t{p.left} + mid,
                                int64_t{p.bottom} -
                                    MapValue(ValueAxis(c, m.series), MemberValue(m.index, g), H));
            points[k].push_back(pt);
            c.RecordSeriesArea(
                BoxArea(m.index, g, MakePointRect(pt, m.series ? MarkerHalf(*m.series) : 0)));
        }
    }
    const bool smooth = group.GetChartType() == 7;
    for (size_t k = 0; k < members; ++k) DrawMemberLine(points[k], group.Members[k], smooth);
    for (size_t k = 0; k < members; ++k) DrawMarkers(points[k], {}, group.Members[k].index);
    for (int32_t g = 0; g < c.GroupCount; ++g) {
        for (size_t k = 0; k < members; ++k) {
            const CvxChartSeriesMember& m = group.Members[k];
            if (!m.series || m.series->LabelText.empty()) continue;
            int64_t y = points[k][static_cast<size_t>(g)].y;
            if (m.series->MarkerStyle != -1) y -= MarkerHalf(*m.series) / 2;
            const std::u16string text = c.BuildSeriesLabelText(m.index, g);
            const int64_t w = Measure(text).w;
            int64_t x = w / 2 + mids[static_cast<size_t>(g)] + p.left;
            if (c.GroupCount > 1) x -= w * g / (c.GroupCount - 1);
            DrawValueLabel(*m.series, text, ChartClamp(x), ChartClamp(y));
        }
    }
}

namespace {

// The position of a point on the plot's two value axes.
POINT XYPosition(const CvxChartBaseImpl& c, const CvxChartSeriesImpl* s, const RECT& p, double x,
                 double y) {
    const CvxChartAxisImpl& xa = *c.XAxis;
    const int64_t px = int64_t{p.left} + ChartRound((int64_t{p.right} - p.left) *
                                                    (x - xa.ScaleMin) / (xa.ScaleMax - xa.ScaleMin));
    const int64_t py = int64_t{p.bottom} - MapValue(ValueAxis(c, s), y, int64_t{p.bottom} - p.top);
    return Pt(px, py);
}

}  // namespace

void CvxChartPainter::DrawXYPoints(CvxChartSeriesGroup& group, const RECT& p) {
    CvxChartBaseImpl& c = chart_;
    const size_t members = group.Members.size();
    std::vector<std::vector<POINT>> points(members);
    for (size_t k = 0; k < members; ++k) {
        const CvxChartSeriesMember& m = group.Members[k];
        const int32_t n = c.GetDataXYZValueCount(m.index);
        for (int32_t i = 0; i < n; ++i) {
            double x, y, z;
            c.GetDataXYZValue(m.index, i, x, y, z);
            const POINT pt = XYPosition(c, m.series, p, x, y);
            const RECT R = MakePointRect(pt, m.series ? MarkerHalf(*m.series) : 0);
            points[k].push_back(pt);
            if (m.series && !m.series->LabelText.empty())
                DrawValueLabel(*m.series, c.BuildSeriesLabelText(m.index, i), pt.x, R.top);
            c.RecordSeriesArea(BoxArea(m.index, i, R));
        }
    }
    // Type 5 shows the points only; 6 joins them with straight lines, 8 with a smooth curve.
    const int32_t type = group.GetChartType();
    if (type == 6 || type == 8)
        for (size_t k = 0; k < members; ++k) DrawMemberLine(points[k], group.Members[k], type == 8);
    for (size_t k = 0; k < members; ++k) DrawMarkers(points[k], {}, group.Members[k].index);
}

void CvxChartPainter::DrawBubbles(CvxChartSeriesGroup& group, const RECT& p) {
    CvxChartBaseImpl& c = chart_;
    const size_t members = group.Members.size();
    std::vector<std::vector<POINT>> points(members);
    std::vector<std::vector<int32_t>> halves(members);
    for (size_t k = 0; k < members; ++k) {
        const CvxChartSeriesMember& m = group.Members[k];
        const int32_t n = c.GetDataXYZValueCount(m.index);
        for (int32_t i = 0; i < n; ++i) {
            double x, y, z;
            c.GetDataXYZValue(m.index, i, x, y, z);
            const POINT pt = XYPosition(c, m.series, p, x, y);
            const double q = z / c.BubbleScale;
            // A bubble of a negative size has no marker; its label and area stay at the point.
            const int32_t hs =
                q >= 0 ? ChartRound(std::sqrt(q) * kBubblePixelsPerCm * 0.5 * 256.0) : -1;
            const RECT R = MakePointRect(pt, std::max(hs, 0));
            points[k].push_back(pt);
            halves[k].push_back(hs);
            if (m.series && !m.series->LabelText.empty())
                DrawValueLabel(*m.series, c.BuildSeriesLabelText(m.index, i), pt.x, R.top);
            c.RecordSeriesArea(BoxArea(m.index, i, R));
        }
    }
    for (size_t k = 0; k < members; ++k) {
        // An empty list would mean "the series' marker size": a series without points has none.
        if (!points[k].empty()) DrawMarkers(points[k], halves[k], group.Members[k].index);
    }
}

}  // namespace vexil
