// The plots of the series groups: the shared primitives (slots, markers, polylines, 3-D faces,
// value labels) and the bar, stacked bar, column, line, curve, XY and bubble plots.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/model/chartbase.h"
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
    int32_t n = 0;
    for (const auto& g : chart_.SeriesGroups) {
        if (g.get() == &group) break;
        const int32_t t = g->GetChartType();
        if (t == 1) n += static_cast<int32_t>(g->Members.size());
        else if (t == 4 || t == 10) n += 1;
    }
    return n;
}

int32_t CvxChartPainter::CountColumnSlotsBefore(const CvxChartSeriesGroup& group) const {
    int32_t n = 0;
    for (const auto& g : chart_.SeriesGroups) {
        if (g.get() == &group) break;
        const int32_t t = g->GetChartType();
        if (t == 11) n += static_cast<int32_t>(g->Members.size());
        else if (t == 12 || t == 13) n += 1;
    }
    return n;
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

// ---- Bars ----------------------------------------------------------------------------------------

void CvxChartPainter::DrawBars(CvxChartSeriesGroup& group, const RECT& p) {
    CvxChartBaseImpl& c = chart_;
    const int64_t dx = c.Depth3DX, dy = c.Depth3DY;
    const int64_t H = int64_t{p.bottom} - dy - p.top;
    const int64_t L = int64_t{p.right} - dx - p.left;
    const int64_t T = std::max(c.CountBarSlots(), 1);
    const int64_t s = CountBarSlotsBefore(group);
    const bool allNegative = c.IsAllNegative();
    const bool zMode = !allNegative && c.HasNegativeRegion();
    const int64_t zp = zMode ? MapValue(*c.YAxis, 0, H) : 0;
    const size_t members = group.Members.size();
    const int32_t groups = c.GroupCount;
    std::vector<RECT> rects(static_cast<size_t>(groups) * members);
    for (int32_t g = 0; g < groups; ++g) {
        int32_t begin, end, mid;
        c.XAxis->GetCategorySpan(ChartClamp(L), g, begin, end, mid);
        const int64_t span = int64_t{end} - begin;
        for (size_t k = 0; k < members; ++k) {
            const CvxChartSeriesMember& m = group.Members[k];
            double v = MemberValue(m.index, g);
            bool negativeColoured = false;
            if (c.NegativeValueAbs && v < 0) {
                v = -v;
                negativeColoured = true;
            }
            const int64_t left = span * (s + static_cast<int64_t>(k)) / T + p.left + begin;
            const int64_t right = span * (s + static_cast<int64_t>(k) + 1) / T + p.left + begin;
            const int64_t h = MapValue(ValueAxis(c, m.series), v, H);
            RECT r;
            if (zMode) {
                const int64_t t = std::max<int64_t>(p.bottom - h, p.top);
                const int64_t zl = p.bottom - zp;
                r = h >= zp ? RECT{ChartClamp(left), ChartClamp(t), ChartClamp(right), ChartClamp(zl)}
                            : RECT{ChartClamp(left), ChartClamp(zl), ChartClamp(right), ChartClamp(t)};
            } else if (allNegative) {
                r = RECT{ChartClamp(left), p.top, ChartClamp(right),
                         ChartClamp(std::min<int64_t>(p.top + H - h, p.bottom))};
            } else {
                r = RECT{ChartClamp(left),
                         ChartClamp(std::min<int64_t>(std::max<int64_t>(p.bottom - h, p.top),
                                                   int64_t{p.bottom} + 1)),
                         ChartClamp(right), p.bottom};
            }
            rects[static_cast<size_t>(g) * members + k] = r;
            c.RecordSeriesArea(BoxArea(m.index, g, r));
            const COLORREF colour = negativeColoured ? c.NegativeValueColor
                                    : c.SeriesCount == 1 && c.SingleSeriesColored
                                        ? c.GetItemFillColor(g)
                                        : c.GetItemFillColor(m.index);
            if (c.Is3D) {
                const int64_t r1 = int64_t{r.right} - 1;
                FillQuad(CvxChartBaseImpl::LightenColor(colour), Pt(r1, r.top),
                         Pt(r1 + dx, r.top - dy), Pt(r.left + dx - 1, r.top - dy),
                         Pt(r.left, r.top));
                FillQuad(CvxChartBaseImpl::DarkenColor(colour), Pt(r1, r.top),
                         Pt(r1 + dx, r.top - dy), Pt(r1 + dx, r.bottom - dy), Pt(r1, r.bottom));
            }
            g_.FillRect(r, colour);
            if (!c.Is3D && m.series) g_.DrawBorderSides(r, v >= 0 ? 7 : 13, m.series->BorderPen);
        }
    }
    if (members == 0) return;
    CVXTextFormat inBar;
    InBarFormat(inBar, true);
    const CvxChartSeriesImpl* first = group.Members[0].series;
    for (int32_t g = 0; g < groups; ++g) {
        const RECT* row = &rects[static_cast<size_t>(g) * members];
        if (first && !first->LabelAsGroup) {
            for (size_t k = 0; k < members; ++k) {
                const CvxChartSeriesMember& m = group.Members[k];
                if (!m.series || m.series->LabelText.empty()) continue;
                const std::u16string text = c.BuildSeriesLabelText(m.index, g);
                const RECT& R = row[k];
                if (!m.series->LabelInBar) {
                    const int64_t x = (dx + R.right + R.left) / 2;
                    int64_t y = int64_t{R.top} - dy - kLabelLift;
                    if ((zMode && int64_t{p.bottom} - zp < R.bottom) || allNegative)
                        y = int64_t{R.bottom} + Measure(text).h;
                    DrawValueLabel(*m.series, text, ChartClamp(x), ChartClamp(y));
                } else {
                    g_.DrawFormatText(text.c_str(), static_cast<int>(text.size()), R, inBar);
                }
            }
        } else if (first) {
            const std::u16string text = c.BuildSeriesLabelText(group.Members[0].index, g);
            int64_t top = row[0].top;
            for (size_t k = 0; k < members; ++k) top = std::min<int64_t>(top, row[k].top);
            const int64_t x = (dx + row[members - 1].right + row[0].left) / 2;
            DrawValueLabel(*first, text, ChartClamp(x), ChartClamp(top - dy - kLabelLift));
        }
    }
}

void CvxChartPainter::DrawStackedBars(CvxChartSeriesGroup& group, const RECT& p) {
    CvxChartBaseImpl& c = chart_;
    const int64_t dx = c.Depth3DX, dy = c.Depth3DY;
    const int64_t H = int64_t{p.bottom} - dy - p.top;
    const int64_t L = int64_t{p.right} - dx - p.left;
    const int64_t T = std::max(c.CountBarSlots(), 1);
    const int64_t s = CountBarSlotsBefore(group);
    const bool percent = group.GetChartType() == 10;
    const size_t members = group.Members.size();
    if (members == 0) return;
    const CvxChartSeriesImpl* first = group.Members[0].series;
    CVXTextFormat inBar;
    InBarFormat(inBar, true);
    for (int32_t g = 0; g < c.GroupCount; ++g) {
        const double sum = percent ? SumValues(group, g) : 0;
        // A percent stack of nothing has no share to show.
        if (percent && sum == 0) continue;
        int32_t begin, end, mid;
        c.XAxis->GetCategorySpan(ChartClamp(L), g, begin, end, mid);
        const int64_t span = int64_t{end} - begin;
        const int64_t left = span * s / T + p.left + begin;
        const int64_t right = (s + 1) * span / T + p.left + begin;
        int64_t base = p.bottom;
        std::vector<RECT> blocks(members);
        for (size_t k = 0; k < members; ++k) {
            const CvxChartSeriesMember& m = group.Members[k];
            double v = MemberValue(m.index, g);
            if (percent) v = v * 100.0 / sum;
            const int64_t top = base - MapValue(ValueAxis(c, m.series), v, H);
            const RECT r{ChartClamp(left), ChartClamp(std::min(std::max<int64_t>(top, p.top), base)),
                         ChartClamp(right), ChartClamp(base)};
            blocks[k] = r;
            c.RecordSeriesArea(BoxArea(m.index, g, r));
            const COLORREF colour = c.GetItemFillColor(m.index);
            if (c.Is3D) {
                const int64_t r1 = int64_t{r.right} - 1;
                if (k + 1 == members)
                    FillQuad(CvxChartBaseImpl::LightenColor(colour), Pt(r1, r.top),
                             Pt(r1 + dx, r.top - dy), Pt(r.left + dx - 1, r.top - dy),
                             Pt(r.left, r.top));
                FillQuad(CvxChartBaseImpl::DarkenColor(colour), Pt(r1, r.top),
                         Pt(r1 + dx, r.top - dy), Pt(r1 + dx, r.bottom - dy), Pt(r1, r.bottom));
            }
            g_.FillRect(r, colour);
            if (!c.Is3D && m.series) g_.DrawBorderSides(r, 7, m.series->BorderPen);
            base = top;
        }
        if (!first || first->LabelText.empty()) continue;
        if (!first->LabelInBar) {
            const std::u16string text = c.BuildSeriesLabelText(group.Members[0].index, g);
            DrawValueLabel(*first, text, ChartClamp((dx + right + left) / 2),
                           ChartClamp(base - dy - kLabelLift));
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

void CvxChartPainter::DrawColumns(CvxChartSeriesGroup& group, const RECT& p) {
    CvxChartBaseImpl& c = chart_;
    const int64_t dx = c.Depth3DX, dy = c.Depth3DY;
    const int64_t W = int64_t{p.right} - dx - p.left;
    const int64_t L = int64_t{p.bottom} - dy - p.top;
    const int64_t T = std::max(c.CountColumnSlots(), 1);
    const int64_t s = CountColumnSlotsBefore(group);
    const bool zMode = c.HasNegativeRegion();
    const int64_t zp = zMode ? MapValue(*c.YAxis, 0, W) : 0;
    const size_t members = group.Members.size();
    if (members == 0) return;
    const int32_t groups = c.GroupCount;
    std::vector<RECT> rects(static_cast<size_t>(groups) * members);
    for (int32_t g = 0; g < groups; ++g) {
        int32_t begin, end, mid;
        c.XAxis->GetCategorySpan(ChartClamp(L), g, begin, end, mid);
        const int64_t span = int64_t{end} - begin;
        const int64_t top0 = int64_t{p.top} + begin + (c.Y2Axis->InUse ? dy : 0);
        for (size_t kk = members; kk-- > 0;) {
            const CvxChartSeriesMember& m = group.Members[kk];
            const int64_t k = static_cast<int64_t>(kk);
            const int64_t catTop = span * (s + k) / T + top0;
            const int64_t catBottom = span * (s + k + 1) / T + top0;
            double v = MemberValue(m.index, g);
            bool negativeColoured = false;
            if (c.NegativeValueAbs && v < 0) {
                v = -v;
                negativeColoured = true;
            }
            const int64_t len = MapValue(ValueAxis(c, m.series), v, W);
            RECT r;
            if (zMode) {
                const int64_t e = std::min<int64_t>(p.left + len, p.right);
                const int64_t zx = p.left + zp;
                r = len >= zp ? RECT{ChartClamp(zx), ChartClamp(catTop), ChartClamp(e), ChartClamp(catBottom)}
                              : RECT{ChartClamp(e), ChartClamp(catTop), ChartClamp(zx), ChartClamp(catBottom)};
            } else {
                r = RECT{p.left, ChartClamp(catTop),
                         ChartClamp(std::min<int64_t>(p.left + std::max<int64_t>(len, 0), p.right)),
                         ChartClamp(catBottom)};
            }
            rects[static_cast<size_t>(g) * members + kk] = r;
            c.RecordSeriesArea(BoxArea(m.index, g, r));
            const COLORREF colour = negativeColoured ? c.NegativeValueColor
                                    : c.SeriesCount == 1 && c.SingleSeriesColored
                                        ? c.GetItemFillColor(g)
                                        : c.GetItemFillColor(m.index);
            if (c.Is3D) {
                const int64_t r1 = int64_t{r.right} - 1;
                FillQuad(CvxChartBaseImpl::LightenColor(colour), Pt(r1, r.top),
                         Pt(r1 + dx, r.top - dy), Pt(r.left + dx - 1, r.top - dy),
                         Pt(r.left, r.top));
                FillQuad(CvxChartBaseImpl::DarkenColor(colour), Pt(r1, r.top),
                         Pt(r1 + dx, r.top - dy), Pt(r1 + dx, r.bottom - dy), Pt(r1, r.bottom));
            }
            g_.FillRect(r, colour);
            if (!c.Is3D && m.series) g_.DrawBorderSides(r, v >= 0 ? 14 : 11, m.series->BorderPen);
        }
    }
    CVXTextFormat inBar;
    InBarFormat(inBar, false);
    const CvxChartSeriesImpl* first = group.Members[0].series;
    for (int32_t g = 0; g < groups; ++g) {
        const RECT* row = &rects[static_cast<size_t>(g) * members];
        if (first && !first->LabelAsGroup) {
            for (size_t k = 0; k < members; ++k) {
                const CvxChartSeriesMember& m = group.Members[k];
                if (!m.series || m.series->LabelText.empty()) continue;
                const std::u16string text = c.BuildSeriesLabelText(m.index, g);
                const RECT& R = row[k];
                if (!m.series->LabelInBar) {
                    const Size t = Measure(text);
                    DrawValueLabel(*m.series, text, ChartClamp(int64_t{R.right} + t.w / 2 + 1024),
                                   ChartClamp((int64_t{t.h} + R.bottom + R.top) / 2));
                } else {
                    g_.DrawFormatText(text.c_str(), static_cast<int>(text.size()), R, inBar);
                }
            }
        } else if (first) {
            const std::u16string text = c.BuildSeriesLabelText(group.Members[0].index, g);
            const Size t = Measure(text);
            int64_t right = row[0].right;
            for (size_t k = 0; k < members; ++k) right = std::max<int64_t>(right, row[k].right);
            DrawValueLabel(*first, text, ChartClamp(right + t.w / 2 + 1024),
                           ChartClamp((int64_t{t.h} + row[0].top + row[members - 1].bottom) / 2));
        }
    }
}

void CvxChartPainter::DrawStackedColumns(CvxChartSeriesGroup& group, const RECT& p) {
    CvxChartBaseImpl& c = chart_;
    const int64_t dx = c.Depth3DX, dy = c.Depth3DY;
    const int64_t W = int64_t{p.right} - dx - p.left;
    const int64_t L = int64_t{p.bottom} - dy - p.top;
    const int64_t T = std::max(c.CountColumnSlots(), 1);
    const int64_t s = CountColumnSlotsBefore(group);
    const bool percent = group.GetChartType() == 13;
    const size_t members = group.Members.size();
    if (members == 0) return;
    const CvxChartSeriesImpl* first = group.Members[0].series;
    CVXTextFormat inBar;
    InBarFormat(inBar, false);
    for (int32_t g = 0; g < c.GroupCount; ++g) {
        const double sum = percent ? SumValues(group, g) : 0;
        if (percent && sum == 0) continue;
        int32_t begin, end, mid;
        c.XAxis->GetCategorySpan(ChartClamp(L), g, begin, end, mid);
        const int64_t span = int64_t{end} - begin;
        const int64_t top0 = int64_t{p.top} + begin + (c.Y2Axis->InUse ? dy : 0);
        const int64_t catTop = span * s / T + top0;
        const int64_t catBottom = (s + 1) * span / T + top0;
        int64_t base = p.left;
        std::vector<RECT> blocks(members);
        for (size_t k = 0; k < members; ++k) {
            const CvxChartSeriesMember& m = group.Members[k];
            double v = MemberValue(m.index, g);
            if (percent) v = v * 100.0 / sum;
            const int64_t len = std::max<int64_t>(MapValue(ValueAxis(c, m.series), v, W), 0);
            const RECT r{ChartClamp(base), ChartClamp(catTop),
                         ChartClamp(std::min<int64_t>(base + len, p.right)), ChartClamp(catBottom)};
            blocks[k] = r;
            c.RecordSeriesArea(BoxArea(m.index, g, r));
            const COLORREF colour = c.GetItemFillColor(m.index);
            if (c.Is3D) {
                const int64_t r1 = int64_t{r.right} - 1;
                FillQuad(CvxChartBaseImpl::LightenColor(colour), Pt(r1, r.top),
                         Pt(r1 + dx, r.top - dy), Pt(r.left + dx - 1, r.top - dy),
                         Pt(r.left, r.top));
                if (k + 1 == members)
                    FillQuad(CvxChartBaseImpl::DarkenColor(colour), Pt(r1, r.top),
                             Pt(r1 + dx, r.top - dy), Pt(r1 + dx, r.bottom - dy),
                             Pt(r1, r.bottom));
            }
            g_.FillRect(r, colour);
            if (!c.Is3D && m.series) g_.DrawBorderSides(r, 14, m.series->BorderPen);
            base += len;
        }
        if (!first || first->LabelText.empty()) continue;
        if (!first->LabelInBar) {
            const std::u16string text = c.BuildSeriesLabelText(group.Members[0].index, g);
            const Size t = Measure(text);
            DrawValueLabel(*first, text, ChartClamp(base + t.w / 2 + 1024),
                           ChartClamp((t.h + catBottom + catTop) / 2));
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
    const int32_t type = group.GetChartType();
    for (size_t k = 0; k < members; ++k) {
        const CvxChartSeriesMember& m = group.Members[k];
        if (type == 7) {
            if (m.series && m.series->BorderPen.Width > 0) {
                CVXPen pen;
                pen.CopyFrom(m.series->BorderPen);
                pen.Color = c.GetItemFillColor(m.index);
                g_.DrawSmoothCurve(points[k], pen);
            }
        } else {
            DrawPolyline(points[k], m.index);
        }
    }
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
    const int32_t type = group.GetChartType();
    for (size_t k = 0; k < members; ++k) {
        const CvxChartSeriesMember& m = group.Members[k];
        if (type == 8) {
            if (m.series && m.series->BorderPen.Width > 0) {
                CVXPen pen;
                pen.CopyFrom(m.series->BorderPen);
                pen.Color = c.GetItemFillColor(m.index);
                g_.DrawSmoothCurve(points[k], pen);
            }
        } else if (type == 6) {
            DrawPolyline(points[k], m.index);
        }
    }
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
