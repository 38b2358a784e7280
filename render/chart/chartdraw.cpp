// Chart drawing: the layout of title, legend, axes and plot area, the axes and the legend. The
// plots are in chartplots.cpp, the pies in chartpies.cpp.
#include "render/chart/chartdraw.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/format.h"
#include "core/lang.h"
#include "engine/model/chart/chartbase.h"
#include "engine/model/chart/charttext.h"
#include "render/chart/chartaxes.h"
#include "render/graphics/graphics.h"
#include "render/text/measure.h"

namespace vexil {

namespace {

// Equals the tick length and gap that MeasureAxisExtent puts into a band; a longer tick here would
// run into the space reserved for the texts. 1024 units are 4 pixels.
constexpr int32_t kTick = 1024;
constexpr int32_t kLegendGap = 2048;

CVXPen MakePen(double width, COLORREF colour, int32_t style) {
    CVXPen pen;
    pen.Width = width;
    pen.Color = colour;
    pen.Style = style;
    return pen;
}

// Pies (2) count here as well, while ComputeAxisRanges treats only 10 and 13 as percent types,
// since a pie has no value axis to scale.
bool IsPercentType(int32_t t) { return t == 2 || t == 10 || t == 13; }

// Restores the surface's font and pen (and removes sample data) however the drawing ends.
class DrawingScope {
public:
    // The pen is copied, not referenced, because every SetPen during the drawing replaces the one
    // in the surface's state.
    DrawingScope(CvxChartBaseImpl& chart, CvxGraphicsBase& g)
        : chart_(chart), g_(g), font_(g.state().font) {
        pen_.CopyFrom(g.state().pen);
    }
    // Runs on the early return for conflicting series and on exceptions too, so the caller gets
    // its surface back in each case. A mask of 0 means that no sample data was added.
    ~DrawingScope() {
        if (mask_) chart_.RemoveSampleData(mask_);
        g_.state().font = font_;
        g_.SetPen(pen_);
    }
    void SetSampleMask(int32_t mask) { mask_ = mask; }

private:
    CvxChartBaseImpl& chart_;
    CvxGraphicsBase& g_;
    marvane::CmvFont* font_;
    CVXPen pen_;
    int32_t mask_ = 0;
};

}  // namespace

// The painter lives for one drawing only; what must last between drawings is kept in the chart.
void DrawChart(CvxChartBaseImpl& chart, CvxGraphicsBase& graphics, const RECT& rect,
               marvane::CmvFont* font, marvane::CmvFont* titleFont, marvane::CmvFont* valueFont) {
    CvxChartPainter(chart, graphics).Draw(rect, font, titleFont, valueFont);
}

// Empty text, or a surface without a font, measures as zero instead of reaching the measuring
// code, which fails without a font.
CvxChartPainter::Size CvxChartPainter::Measure(const std::u16string& text) {
    if (text.empty() || !g_.state().font) return Size{0, 0};
    const TextSize256 s = MeasureChartText(text, g_.state().font, g_);
    return Size{s.width, s.height};
}

void CvxChartPainter::TextInRect(const std::u16string& text, const RECT& r, int align) {
    g_.DrawTextInRect(text.c_str(), static_cast<int>(text.size()), r, align);
}

double CvxChartPainter::MemberValue(int32_t series, int32_t g) const {
    return chart_.GetMatrixValue(series, g);
}

// Returns 0 when the series can share one chart, else the id of the message to show. Every series
// is compared with the first one only, which is enough because each test asks for equality with
// it. Two different percent types conflict as well: 10 with 13 gives 26082, just as 10 with a type
// that is not percent. Null entries are skipped.
int CvxChartPainter::CheckSeriesTypes() const {
    const auto& list = chart_.SeriesList;
    if (list.empty() || !list[0]) return 0;
    const int32_t t0 = list[0]->ChartType;
    for (size_t i = 1; i < list.size(); ++i) {
        if (!list[i]) continue;
        const int32_t t = list[i]->ChartType;
        const bool p = IsPercentType(t), p0 = IsPercentType(t0);
        if (p != p0 || (p && p0 && t != t0)) return 26082;
        if (IsXYChartType(t) != IsXYChartType(t0)) return 26083;
        if (IsHorizontalChartType(t) != IsHorizontalChartType(t0)) return 26084;
    }
    return 0;
}

// Builders are kept in the series between drawings and parsed again only when their template text
// has changed. An emptied text drops the old builder and creates none, and the layout takes a
// missing builder as a series without labels.
void CvxChartPainter::PrepareTextBuilders() {
    for (CvxChartSeriesImpl* s : chart_.SeriesList) {
        if (!s) continue;
        if (s->LabelBuilder && s->LabelBuilder->GetTemplate() != s->LabelText)
            s->LabelBuilder.reset();
        if (!s->LabelBuilder && !s->LabelText.empty()) {
            s->LabelBuilder = chart_.CreateTextBuilder(s->LabelText);
            if (s->LabelBuilder) s->LabelBuilder->ParseChartLabelText();
        }
        // Tooltip texts matter only to a pass that records hit areas, so a plain drawing leaves
        // their builders alone.
        if (chart_.HitPassId >= 0) {
            if (s->TooltipBuilder && s->TooltipBuilder->GetTemplate() != s->TooltipText)
                s->TooltipBuilder.reset();
            if (!s->TooltipBuilder && !s->TooltipText.empty()) {
                s->TooltipBuilder = chart_.CreateTextBuilder(s->TooltipText);
                if (s->TooltipBuilder) s->TooltipBuilder->ParseChartLabelText();
            }
        }
    }
}

// The order matters: the 3-D state and depth go into the axis bands, the series groups must exist
// before the ranges are computed, and the ranges need the current font set. Text builders come
// last, as measuring the ranges does not use them.
void CvxChartPainter::Prepare(const RECT& rect, marvane::CmvFont* font,
                              marvane::CmvFont* titleFont, marvane::CmvFont* valueFont) {
    CvxChartBaseImpl& c = chart_;
    c.DrawRect = VXRect{rect.left, rect.top, rect.right, rect.bottom};
    c.DrawFont = font;
    c.DrawTitleFont = titleFont;
    c.DrawValueFont = valueFont;
    // One series whose type cannot be drawn in 3-D makes the whole chart flat. This works on Is3D,
    // so the Chart3D setting itself stays unchanged.
    c.Is3D = c.Chart3D;
    for (const CvxChartSeriesImpl* s : c.SeriesList)
        if (s && !Is3DCapableChartType(s->ChartType)) c.Is3D = false;
    if (font) g_.state().font = font;
    c.Depth3DX = c.Depth3DY = 0;
    if (c.Is3D) {
        // Splits the depth into a shift to the right and a shift upwards, in 1/256 pixel. A depth
        // of 10 at 30 degrees gives 0.866 * 2560 = 2217 across and 0.5 * 2560 = 1280 up.
        const double a = c.Chart3DViewAngle * M_PI / 180;
        c.Depth3DX = ChartRound(std::cos(a) * c.Bar3DAxisDepth * 256);
        c.Depth3DY = ChartRound(std::sin(a) * c.Bar3DAxisDepth * 256);
    }
    c.BuildSeriesGroups();
    ComputeAxisRanges(c, g_);
    PrepareTextBuilders();
}

// Takes the rectangle apart from the outside in: the legend cuts its band off first, the title is
// centred over what is left, and the plot gets the rest. Failures before the layout starts, such
// as one while measuring the axis ranges, reach the caller; later ones end the drawing quietly. In
// both cases the scope restores the surface.
void CvxChartPainter::Draw(const RECT& rect, marvane::CmvFont* font, marvane::CmvFont* titleFont,
                           marvane::CmvFont* valueFont) {
    CvxChartBaseImpl& c = chart_;
    if (c.SeriesList.empty()) return;
    // Must come before the first change of font or pen, as it saves the state it finds.
    DrawingScope scope(c, g_);
    c.DrawRect = VXRect{rect.left, rect.top, rect.right, rect.bottom};
    c.DrawFont = font;
    c.DrawTitleFont = titleFont;
    c.DrawValueFont = valueFont;
    if (font) g_.state().font = font;
    g_.SetPen(MakePen(1.0, 0, 0));
    // Series that cannot share a chart are replaced by a message centred in the rectangle. This is
    // decided before any data is prepared, so there is no sample data to remove.
    if (const int conflict = CheckSeriesTypes()) {
        TextInRect(marvane::GetLangText(conflict), rect, kChartAlignMiddleCenter);
        return;
    }
    c.PrepareData();
    // The mask is handed over at once, so the sample data is removed even if Prepare throws.
    scope.SetSampleMask(c.GenerateSampleData());
    Prepare(rect, font, titleFont, valueFont);
    try {
        RECT plot = rect;
        // The legend functions draw and measure in one go: they place themselves at the edge of
        // the rectangle and return the size they took, which is then cut off together with a gap.
        if (c.LegendVisible && c.SeriesCount > 0) {
            if (c.LegendAtBottom)
                plot.bottom = ChartClamp(int64_t{plot.bottom} - DrawLegendAtBottom(plot) - kLegendGap);
            else
                plot.right = ChartClamp(int64_t{plot.right} - DrawLegendAtRight(plot) - kLegendGap);
        }
        if (!c.Title.empty()) {
            const RECT title{plot.left, plot.top, plot.right,
                             ChartClamp(int64_t{plot.top} + c.TitleHeight)};
            // The title is drawn in its own font when there is one, the same choice
            // ComputeAxisRanges made when it measured TitleHeight.
            marvane::CmvFont* keep = g_.state().font;
            if (c.DrawTitleFont) g_.state().font = c.DrawTitleFont;
            TextInRect(c.Title, title, kChartAlignMiddleCenter);
            g_.state().font = keep;
        }
        // TitleHeight is 0 without a title, so nothing is cut off then.
        plot.top = ChartClamp(int64_t{plot.top} + c.TitleHeight);
        if (!IsRectEmpty(plot)) {
            const int32_t type = c.GetChartType();
            if (type == 2) {
                // A pie chart draws its first series group only.
                if (!c.SeriesGroups.empty()) DrawPies(*c.SeriesGroups[0], plot);
            } else if (IsHorizontalChartType(type)) {
                DrawHorizontalPlot(plot);
            } else {
                DrawVerticalPlot(plot);
            }
        }
    } catch (...) {
        // What was drawn stays; the chart ends here.
    }
}

// Places the bands around the plot from the outside in: axis label, axis band, plot. The Y axis
// stands on the left, the second one on the right and the X axis below, at the top when all values
// are negative, or at the zero line when the values have both signs.
void CvxChartPainter::DrawVerticalPlot(const RECT& rect) {
    CvxChartBaseImpl& c = chart_;
    CvxChartAxisImpl& x = *c.XAxis;
    CvxChartAxisImpl& y = *c.YAxis;
    CvxChartAxisImpl& y2 = *c.Y2Axis;
    // The bands are measured again with the real scale texts, since Prepare has fixed the steps by
    // now. Unused axes and missing labels measure as 0, which makes their bands vanish from the
    // sums below.
    const int64_t xl = MeasureAxisLabelExtent(x, g_);
    const int64_t xe = MeasureAxisExtent(x, g_, true, false);
    const int64_t yl = MeasureAxisLabelExtent(y, g_);
    const int64_t y2l = MeasureAxisLabelExtent(y2, g_);
    const int64_t ye = MeasureAxisExtent(y, g_, false, false);
    const int64_t y2e = MeasureAxisExtent(y2, g_, false, false);
    const bool allNegative = c.IsAllNegative();
    const bool negRegion = c.HasNegativeRegion();

    int64_t top = 0, bottom = 0;
    bool anyLabel = false;
    for (const CvxChartSeriesImpl* s : c.SeriesList)
        if (s && s->LabelBuilder && !s->LabelInBar) anyLabel = true;
    // Leaves head room for value labels above the highest point. Without a title the topmost scale
    // text needs room as well, because it is centred on its position and stands half its height
    // above the plot.
    if (anyLabel || c.Title.empty()) {
        marvane::CmvFont* vf = c.DrawValueFont ? c.DrawValueFont : g_.state().font;
        const int32_t nine = vf ? MeasureSingleLineText(u"9", 1, vf).height : 0;
        const CvxChartSeriesImpl* first = c.SeriesList[0];
        // Labels on the first series reserve a full digit height, otherwise half of one is enough
        // for the scale text.
        top = first && first->LabelBuilder ? nine : nine / 2;
        // Negative values carry their labels below the plot elements, so the same room is kept at
        // the bottom.
        bottom = negRegion || allNegative ? top : 0;
        // Turned labels reach up by their width times the sine, measured on the largest axis value
        // as the widest text to expect: at 90 degrees the whole width, at 30 degrees half of it.
        if (first && first->LabelTextAngle != 0) {
            CvxChartSeriesImpl& fs = *c.SeriesList[0];
            const std::u16string text = fs.GetValueFormat().Format(c.MaxAxisValue);
            const int32_t w = Measure(text).w;
            top = std::max<int64_t>(
                top, ChartRound(std::fabs(std::sin(fs.LabelTextAngle * M_PI / 180) * w)));
        }
    }
    RECT p;
    p.left = ChartClamp(rect.left + ye + yl);
    p.right = ChartClamp(rect.right - y2e - y2l);
    p.top = ChartClamp(rect.top + top);
    p.bottom = ChartClamp(rect.bottom - bottom - xe - xl);
    // With only negative values the X axis and its label move above the plot, so their space
    // changes from the bottom to the top.
    if (allNegative) {
        p.top = ChartClamp(rect.top + xe + xl);
        p.bottom = ChartClamp(rect.bottom - bottom);
    }
    // From the left edge the label takes yl and the axis band the next ye, which ends exactly at
    // the plot; the right side mirrors this.
    DrawAxisLabel(y, RECT{rect.left, p.top, ChartClamp(rect.left + yl), p.bottom});
    DrawAxisLabel(y2, RECT{ChartClamp(rect.right - y2l), p.top, rect.right, p.bottom});
    DrawVerticalAxis(y, RECT{ChartClamp(rect.left + yl), p.top, ChartClamp(rect.left + yl + ye), p.bottom},
                     p, false, false);
    DrawVerticalAxis(y2,
                     RECT{ChartClamp(rect.right - y2l - y2e), p.top, ChartClamp(rect.right - y2l),
                          p.bottom},
                     p, true, false);
    // The X label stays at the outer edge of the chart even when the axis band itself moves to the
    // zero line.
    if (xl > 0 && !x.Label.empty() && x.InUse) {
        const RECT lr = allNegative ? RECT{p.left, rect.top, p.right, ChartClamp(rect.top + xl)}
                                    : RECT{p.left, ChartClamp(rect.bottom - xl), p.right, rect.bottom};
        TextInRect(x.Label, lr, kChartAlignMiddleCenter);
    }
    RECT band{p.left, p.bottom, p.right, ChartClamp(p.bottom + xe)};
    if (negRegion) {
        const double span = y.ScaleMax - y.ScaleMin;
        // Finds the height of value 0 in the plot and hangs the band below it. With a scale from
        // -50 to 150 and a plot from 0 to 10000, zero lies 10000 * 50 / 200 = 2500 above the
        // bottom, at 7500.
        const int64_t y0 =
            int64_t{p.bottom} - ChartRound((int64_t{p.bottom} - p.top) * (0 - y.ScaleMin) / span);
        band.top = ChartClamp(y0);
        band.bottom = ChartClamp(y0 + xe);
    } else if (allNegative) {
        band.top = ChartClamp(p.top - xe);
        band.bottom = p.top;
    }
    // In 3-D the axis draws the back wall and grid, which the plots must cover, so it comes first.
    // A flat axis is drawn after the plots, so its line stays visible over them.
    if (c.Is3D) DrawHorizontalAxis(x, band, p, allNegative);
    if (!IsRectEmpty(p)) {
        marvane::CmvFont* keep = g_.state().font;
        // The groups draw with the value font as the current one; the axis drawn afterwards needs
        // the ordinary font back.
        if (c.DrawValueFont) g_.state().font = c.DrawValueFont;
        for (auto& group : c.SeriesGroups) DrawGroup(*group, p);
        g_.state().font = keep;
    }
    if (!c.Is3D) DrawHorizontalAxis(x, band, p, allNegative);
}

// The layout of DrawVerticalPlot with the axes swapped: the Y axis runs along the top, the second
// one along the bottom, and the X axis stands on the left. That is why the horizontal flags passed
// to MeasureAxisExtent are reversed.
void CvxChartPainter::DrawHorizontalPlot(const RECT& rect) {
    CvxChartBaseImpl& c = chart_;
    CvxChartAxisImpl& x = *c.XAxis;
    CvxChartAxisImpl& y = *c.YAxis;
    CvxChartAxisImpl& y2 = *c.Y2Axis;
    const int64_t xl = MeasureAxisLabelExtent(x, g_);
    const int64_t xe = MeasureAxisExtent(x, g_, false, false);
    const int64_t yl = MeasureAxisLabelExtent(y, g_);
    const int64_t y2l = MeasureAxisLabelExtent(y2, g_);
    const int64_t ye = MeasureAxisExtent(y, g_, true, false);
    const int64_t y2e = MeasureAxisExtent(y2, g_, true, false);
    int64_t left = 0, right = 0;
    bool anyLabel = false;
    for (const CvxChartSeriesImpl* s : c.SeriesList)
        if (s && s->LabelBuilder) anyLabel = true;
    // Labels stand beside the ends of the bars, so the plot gives up the width of the largest
    // value on the right, and on the left as well when some values are negative.
    if (anyLabel && c.SeriesList[0]) {
        const int32_t w = Measure(c.SeriesList[0]->GetValueFormat().Format(c.MaxAxisValue)).w;
        right = w;
        left = c.HasNegativeRegion() ? w : 0;
    }
    RECT p{ChartClamp(rect.left + left + xe + xl), ChartClamp(rect.top + ye + yl),
           ChartClamp(rect.right - right), ChartClamp(rect.bottom - y2e - y2l)};
    const RECT yLabel{p.left, rect.top, p.right, ChartClamp(rect.top + yl)};
    if (!y.Label.empty() && !IsRectEmpty(yLabel)) TextInRect(y.Label, yLabel, kChartAlignMiddleCenter);
    const RECT y2Label{p.left, ChartClamp(rect.bottom - y2l), p.right, rect.bottom};
    if (!y2.Label.empty() && !IsRectEmpty(y2Label)) TextInRect(y2.Label, y2Label, kChartAlignMiddleCenter);
    DrawHorizontalAxis(y, RECT{p.left, ChartClamp(rect.top + yl), p.right, ChartClamp(rect.top + yl + ye)},
                       p, true);
    DrawHorizontalAxis(
        y2, RECT{p.left, ChartClamp(rect.bottom - y2l - y2e), p.right, ChartClamp(rect.bottom - y2l)}, p,
        false);
    DrawAxisLabel(x, RECT{rect.left, p.top, ChartClamp(rect.left + xl), p.bottom});
    const RECT band{ChartClamp(rect.left + xl), p.top, ChartClamp(rect.left + xl + xe), p.bottom};
    // With the Y axis in use at the top, the X axis is raised by the 3-D depth; DrawVerticalAxis
    // applies this to its line and to its items alike.
    const bool shifted = y.InUse;
    // The same order as in DrawVerticalPlot: the 3-D wall goes behind the plots, the flat axis
    // over them.
    if (c.Is3D) DrawVerticalAxis(x, band, p, false, shifted);
    if (!IsRectEmpty(p)) {
        marvane::CmvFont* keep = g_.state().font;
        if (c.DrawValueFont) g_.state().font = c.DrawValueFont;
        for (auto& group : c.SeriesGroups) DrawGroupHorizontal(*group, p);
        g_.state().font = keep;
    }
    if (!c.Is3D) DrawVerticalAxis(x, band, p, false, shifted);
}

// ---- Axes ----------------------------------------------------------------------------------------

void CvxChartPainter::DrawHorizontalAxis(CvxChartAxisImpl& axis, const RECT& band,
                                         const RECT& plot, bool above) {
    // An empty band means there is no room for the axis, so nothing of it is drawn, custom lines
    // included.
    if (!axis.InUse || IsRectEmpty(band)) return;
    CvxChartBaseImpl& c = chart_;
    // Both shifts are 0 in a flat chart, so the formulas below serve both kinds without further
    // cases.
    const int64_t dx = c.Is3D ? c.Depth3DX : 0;
    const int64_t dy = c.Is3D ? c.Depth3DY : 0;
    // The front line stops short by the depth, because the back edge, shifted right by dx, has to
    // end at the band's right side.
    const int32_t length = ChartClamp(int64_t{band.right} - dx - band.left);
    // The axis line runs along the band edge that faces the plot; ticks and texts grow away from
    // it.
    const int64_t y = above ? band.bottom : band.top;
    const bool negRegion = c.HasNegativeRegion();
    const int64_t L = band.left;
    if (axis.LineVisible) {
        g_.SetPen(axis.LinePen);
        g_.DrawInnerHorzLine(ChartClamp(y), band.left, ChartClamp(L + length));
        if (c.Is3D) {
            const int64_t yb = y - dy;
            // The far edge of the back wall. For an axis on top it is the foot of the wall: the
            // raised vertical axis has its front foot one dy above the plot bottom, and the back
            // foot lies another dy higher.
            const int64_t pe = above ? int64_t{plot.bottom} - 2 * dy : plot.top;
            // The outline is shared with the vertical axis, whose side wall closes one end. When
            // only the second axis is in use, that wall is on the right and the left end is drawn
            // here; otherwise the right end is.
            if (!c.YAxis->InUse && c.Y2Axis->InUse && !c.IsHorizontal()) {
                g_.MoveTo(ChartClamp(L + length + dx), ChartClamp(yb));
                g_.LineTo(ChartClamp(L + dx), ChartClamp(yb));
                g_.LineTo(ChartClamp(L), ChartClamp(y));
                g_.MoveTo(ChartClamp(L + length + dx), ChartClamp(pe));
                g_.LineTo(ChartClamp(L + dx), ChartClamp(pe));
                g_.LineTo(ChartClamp(L + dx), ChartClamp(yb));
            } else {
                g_.MoveTo(ChartClamp(L + length), ChartClamp(y));
                g_.LineTo(ChartClamp(L + length + dx), ChartClamp(yb));
                g_.LineTo(ChartClamp(L + dx), ChartClamp(yb));
                g_.MoveTo(ChartClamp(L + length + dx), ChartClamp(yb));
                g_.LineTo(ChartClamp(L + length + dx), ChartClamp(pe));
                g_.LineTo(ChartClamp(L + dx), ChartClamp(pe));
            }
            g_.StrokePath();
        }
    }
    std::vector<CvxChartScaleItem> items;
    bool lastTextCleared = false;
    // Item positions come back relative to the start of the axis, from 0 up to length. When
    // lastTextCleared is set, the tick of the item before the last is left out below.
    axis.BuildScaleItems(length, items, lastTextCleared);
    const CVXPen tickPen = MakePen(0.5, axis.LinePen.Color, axis.LinePen.Style);
    const CVXPen diagonalPen = MakePen(0.5, CvxChartBaseImpl::LightenColor(axis.LinePen.Color),
                                       axis.LinePen.Style);
    const bool xy = c.IsXYChart();
    for (size_t i = 0; i < items.size(); ++i) {
        const CvxChartScaleItem& item = items[i];
        // The first item of a value axis lies on the corner where the other axis stands, so it
        // gets neither a diagonal nor a grid line.
        const bool first = i == 0 && axis.IsValueAxis;
        bool positive = true;
        // With values of both signs the axis lies at the zero line, and ticks and texts go to the
        // side without the bar. On a category axis the sign comes from the first series at that
        // position, since the item's own value says nothing about it. XY charts keep one side.
        if (!xy && negRegion) {
            const double v = axis.IsValueAxis ? item.Value
                                              : c.GetMatrixValue(0, static_cast<int32_t>(i));
            positive = v >= 0;
        }
        const int64_t xp = L + item.Pos;
        if (axis.LineVisible && !(lastTextCleared && i + 2 == items.size())) {
            g_.SetPen(tickPen);
            if (above) {
                g_.DrawInnerVertLine(ChartClamp(xp + dx), ChartClamp(band.bottom - dy - kTick),
                                     ChartClamp(band.bottom - dy));
            } else {
                const int64_t y1 = int64_t{band.top} + 1;
                // Both directions give a tick of 1024 units from y1: down to band.top + 1025, or
                // up to band.top - 1023.
                g_.DrawInnerVertLine(ChartClamp(xp), ChartClamp(y1),
                                     ChartClamp(positive ? y1 + kTick : int64_t{band.top} - 1023));
            }
        }
        // Joins the front edge to the back wall across the floor, in the lightened axis colour.
        if (c.Is3D && !first) {
            g_.SetPen(diagonalPen);
            if (above)
                g_.DrawLine(ChartClamp(xp), band.bottom, ChartClamp(xp + dx),
                            ChartClamp(band.bottom - dy));
            else
                g_.DrawLine(ChartClamp(xp), ChartClamp(int64_t{band.top} + 1), ChartClamp(xp + dx),
                            ChartClamp(int64_t{band.top} + 1 - dy));
        }
        if (axis.TextVisible)
            DrawHorizontalScaleText(axis, band, item.Pos, item.Text, above, positive);
        if (axis.CoordLineVisible && axis.IsValueAxis && !first) {
            g_.SetPen(axis.CoordLinePen);
            const int64_t y1 = int64_t{plot.top} + 1 - (above ? dy : 0);
            // Grid lines are drawn on the back wall, hence shifted by dx and ending dy above the
            // plot bottom. Below an axis on top the whole wall lies one dy higher.
            const int64_t y2 = int64_t{plot.bottom} - dy - (above ? dy : 0);
            g_.DrawInnerVertLine(ChartClamp(xp + dx), ChartClamp(y1), ChartClamp(y2));
        }
    }
    const double span = axis.ScaleMax - axis.ScaleMin;
    for (const CvxChartCoordLine& line : axis.CustomCoordLines) {
        // Custom lines are placed in proportion to the scale: value 25 on a scale from 0 to 100
        // and a length of 40000 gives 10000. Their text goes to the normal side of the axis.
        const int32_t pos = ChartRound((line.Value - axis.ScaleMin) * length / span);
        if (!line.Text.empty()) DrawHorizontalScaleText(axis, band, pos, line.Text, above, true);
        g_.SetPen(line.Pen);
        g_.DrawInnerVertLine(ChartClamp(L + pos), ChartClamp(int64_t{plot.top} + 1), plot.bottom);
    }
}

void CvxChartPainter::DrawHorizontalScaleText(CvxChartAxisImpl& axis, const RECT& band,
                                              int32_t pos, const std::u16string& text,
                                              bool above, bool positive) {
    CvxChartBaseImpl& c = chart_;
    const int64_t dx = c.Is3D ? c.Depth3DX : 0;
    const int64_t dy = c.Is3D ? c.Depth3DY : 0;
    // Brings the angle into 0 to 360. The raw value -270 would become 90 here, so the stacked
    // layout below tests TextAngle itself: -270 stacks characters, 90 turns the text.
    double a = std::fmod(axis.TextAngle, 360.0);
    if (a < 0) a += 360;
    if (!std::isfinite(a)) a = 0;
    int64_t y, x0;
    if (above) {
        // Starts just past the tick, on the side away from the plot. Above the axis, y is at first
        // the lower edge of the text and its height is taken off later.
        y = int64_t{band.bottom} - (axis.LineVisible ? 1025 : 1) - dy;
        x0 = int64_t{pos} + dx;
    } else {
        y = int64_t{band.top} + 1 + (axis.LineVisible ? kTick : 0);
        x0 = pos;
    }
    marvane::CmvFont* font = g_.state().font;
    if (axis.TextAngle == -270) {
        if (!font) return;
        const int32_t wA = MeasureSingleLineText(u"A", 1, font).width;
        std::vector<uint32_t> cps;
        for (size_t i = 0; i < text.size();) {
            uint32_t cp = 0;
            i += static_cast<size_t>(std::max(
                1, marvane::IteratorUtf16ToUtf32(text.data() + i, text.size() - i, cp)));
            cps.push_back(cp);
        }
        // Above the axis the characters are placed from the axis upwards, so the last one must
        // come first for the text to read from top to bottom.
        if (above) std::reverse(cps.begin(), cps.end());
        // All characters share one left edge, a letter's width left of the position, and are not
        // centred one by one.
        const int64_t left = int64_t{band.left} + x0 - wA;
        for (uint32_t cp : cps) {
            const TextSize256 s = MeasureSingleLineText(cp, font);
            if (above) y -= s.height;
            g_.DrawChar(cp, RECT{ChartClamp(left), ChartClamp(y), ChartClamp(left + s.width),
                                 ChartClamp(y + s.height)},
                        kChartAlignTopLeft);
            if (!above) y += s.height;
        }
        return;
    }
    const Size s = Measure(text);
    if (above) y -= s.h;
    // Moves the text of a negative value from below the axis to above it. With the line visible, y
    // was band.top + 1025; for a height of 3000 it becomes band.top - 4024, so the text ends at
    // band.top - 1024, right at the tip of the upward tick.
    if (!positive) y -= int64_t{s.h} + 2049;
    if (a == 0) {
        const int64_t left = int64_t{band.left} + x0 - s.w / 2;
        TextInRect(text, RECT{ChartClamp(left), ChartClamp(y), ChartClamp(left + s.w), ChartClamp(y + s.h)},
                   kChartAlignMiddleCenter);
        return;
    }
    const double r = a * M_PI / 180;
    const double sn = std::sin(r), cs = std::cos(r);
    // DrawRotateText takes an anchor point, not a rectangle, so each range of angles needs its own
    // shift to bring the text up to its tick. The start value moves the anchor sideways by the
    // slanted half height.
    int64_t x = int64_t{band.left} + x0 + ChartRound(std::fabs((s.h / 2) * sn));
    // The text rises to the right and must end at the tick, so its start moves left and down by
    // its extent: at 30 degrees and a width of 2000, about 1732 left and 1000 down.
    if (a < 90) {
        x -= ChartSaturate(s.w * cs);
        y += ChartSaturate(s.w * sn);
    } else if (a < 180) {
        // The text now runs to the left and is partly upside down, so the slanted height enters
        // both shifts. The cosine is negative here, which turns both subtractions of it into
        // additions.
        x -= int64_t{ChartSaturate(s.h * sn)} + ChartSaturate(s.w * cs);
        y += int64_t{ChartSaturate(s.w * sn)} - ChartSaturate(s.h * cs);
    } else if (a < 270) {
        // The text leads down and away from its start, so only the height has to be made up for.
        // From 270 degrees on the anchor needs no further shift.
        y -= ChartSaturate(s.h * cs);
    }
    g_.DrawRotateText(text.c_str(), static_cast<int>(text.size()), ChartClamp(x), ChartClamp(y), a);
}

// The upright counterpart of DrawHorizontalAxis. rightSide puts the line at the left edge of the
// band and mirrors ticks and texts; shifted raises the axis by the 3-D depth for horizontal charts
// whose top axis is in use.
void CvxChartPainter::DrawVerticalAxis(CvxChartAxisImpl& axis, const RECT& band, const RECT& plot,
                                       bool rightSide, bool shifted) {
    if (!axis.InUse || IsRectEmpty(band)) return;
    CvxChartBaseImpl& c = chart_;
    const int64_t dx = c.Is3D ? c.Depth3DX : 0;
    const int64_t dy = c.Is3D ? c.Depth3DY : 0;
    const int32_t length = ChartClamp(int64_t{band.bottom} - dy - band.top);
    // The band of a right axis begins at the back edge of the 3-D box, so its front line stands dx
    // further left.
    const int64_t x = rightSide ? int64_t{band.left} - dx : band.right;
    const int64_t bottom = int64_t{band.bottom} - (shifted ? dy : 0);
    if (axis.LineVisible) {
        g_.SetPen(axis.LinePen);
        g_.DrawInnerVertLine(ChartClamp(x), ChartClamp(bottom - length), ChartClamp(bottom + 1));
        if (c.Is3D) {
            // Draws the side wall: from the front foot to the back foot, up the back edge and
            // forward again to the top of the front line.
            g_.MoveTo(ChartClamp(x), ChartClamp(bottom));
            g_.LineTo(ChartClamp(x + dx), ChartClamp(bottom - dy));
            g_.LineTo(ChartClamp(x + dx), ChartClamp(bottom - dy - length));
            g_.LineTo(ChartClamp(x), ChartClamp(bottom - length));
            g_.StrokePath();
        }
    }
    std::vector<CvxChartScaleItem> items;
    bool lastTextCleared = false;
    axis.BuildScaleItems(length, items, lastTextCleared);
    const CVXPen tickPen = MakePen(0.5, axis.LinePen.Color, axis.LinePen.Style);
    const CVXPen diagonalPen = MakePen(0.5, CvxChartBaseImpl::LightenColor(axis.LinePen.Color),
                                       axis.LinePen.Style);
    // Grid lines start on the back wall and past the axis line. The pen width is in pixels and has
    // to be multiplied by 256 to match the coordinates.
    const int64_t gridLeft = int64_t{plot.left} + dx + ChartRound(axis.LinePen.Width * 256);
    for (size_t i = 0; i < items.size(); ++i) {
        const CvxChartScaleItem& item = items[i];
        // Values count from the bottom upwards, categories from the top down. Categories without
        // the shift start dy lower, because the front line does not reach the upper dy of the
        // band.
        const int64_t y = axis.IsValueAxis ? int64_t{band.bottom} - item.Pos
                                           : int64_t{band.top} + item.Pos + (shifted ? 0 : dy);
        // An item at the start of the scale gets no tick and no diagonal; its text is still drawn.
        if (axis.LineVisible && item.Value != axis.ScaleMin &&
            !(lastTextCleared && i + 2 == items.size())) {
            g_.SetPen(tickPen);
            if (rightSide)
                g_.DrawInnerHorzLine(ChartClamp(y), band.left, ChartClamp(int64_t{band.left} + kTick));
            else
                g_.DrawInnerHorzLine(ChartClamp(y), ChartClamp(int64_t{band.right} - kTick), band.right);
            if (c.Is3D && axis.IsValueAxis) {
                g_.SetPen(diagonalPen);
                if (rightSide)
                    g_.DrawLine(ChartClamp(band.left - dx), ChartClamp(y + dy), band.left, ChartClamp(y));
                else
                    g_.DrawLine(band.right, ChartClamp(y), ChartClamp(band.right + dx), ChartClamp(y - dy));
            }
        }
        if (axis.TextVisible) DrawVerticalScaleText(axis, band, ChartClamp(y), item.Text, rightSide);
        if (axis.CoordLineVisible && axis.IsValueAxis) {
            g_.SetPen(axis.CoordLinePen);
            // The left axis measures y on the front edge, so its grid lines rise by dy to reach
            // the back wall. The right axis already stands on the back edge and uses y as it is.
            g_.DrawInnerHorzLine(ChartClamp(rightSide ? y : y - dy), ChartClamp(gridLeft), plot.right);
        }
    }
    const double span = axis.ScaleMax - axis.ScaleMin;
    for (const CvxChartCoordLine& line : axis.CustomCoordLines) {
        // The same proportion as on the horizontal axis, but counted upwards from the foot of the
        // band.
        const int32_t pos = ChartRound((line.Value - axis.ScaleMin) * length / span);
        const int64_t y = int64_t{band.bottom} - pos;
        if (!line.Text.empty()) DrawVerticalScaleText(axis, band, ChartClamp(y), line.Text, rightSide);
        g_.SetPen(line.Pen);
        g_.DrawInnerHorzLine(ChartClamp(y - dy), ChartClamp(gridLeft), plot.right);
    }
}

// Centres the text vertically on y and sets it directly beside the tick, flush right for a left
// axis and flush left for a right one. Without a line there is no tick, so the text moves up to
// the band edge.
void CvxChartPainter::DrawVerticalScaleText(CvxChartAxisImpl& axis, const RECT& band, int32_t y,
                                            const std::u16string& text, bool rightSide) {
    const Size s = Measure(text);
    const int64_t gap = axis.LineVisible ? kTick : 0;
    const int64_t left = rightSide ? band.left + gap : band.right - gap - s.w;
    const int64_t top = int64_t{y} - s.h / 2;
    TextInRect(text, RECT{ChartClamp(left), ChartClamp(top), ChartClamp(left + s.w), ChartClamp(top + s.h)},
               kChartAlignMiddleCenter);
}

void CvxChartPainter::DrawAxisLabel(CvxChartAxisImpl& axis, const RECT& rect) {
    if (IsRectEmpty(rect) || !axis.InUse || axis.Label.empty()) return;
    const Size s = Measure(axis.Label);
    // Text turned by 90 degrees reads upwards from its anchor, so the anchor is half a text width
    // below the centre. In a rectangle 1000 wide and 10000 high, a label of 4000 by 600 starts at
    // 200, 7000 and ends at height 3000.
    g_.DrawRotateText(axis.Label.c_str(), static_cast<int>(axis.Label.size()),
                      ChartClamp((int64_t{rect.left} + rect.right - s.h) / 2),
                      ChartClamp((int64_t{rect.top} + rect.bottom + s.w) / 2), 90);
}

// ---- Legend --------------------------------------------------------------------------------------

void CvxChartPainter::DrawLegendMarker(int32_t index, const RECT& r) {
    CvxChartBaseImpl& c = chart_;
    const COLORREF colour = c.GetItemFillColor(index);
    // When colours go by group, the legend lists the groups of one series, so each marker takes
    // its style from series 0 while the colour still follows the index.
    const int32_t si = c.IsColoredByGroup() ? 0 : index;
    // An index without a series behind it gets no marker, and its text stands alone.
    if (si < 0 || static_cast<size_t>(si) >= c.DrawSeries.size() || !c.DrawSeries[si]) return;
    const CvxChartSeriesImpl& s = *c.DrawSeries[static_cast<size_t>(si)];
    // Series that do not show their marker in the legend get marker style 0 with the border pen.
    if (s.MarkerLegendShow && s.MarkerStyle != -1)
        g_.DrawPointMarker(r, s.MarkerStyle, s.MarkerPen, colour);
    else
        g_.DrawPointMarker(r, 0, s.BorderPen, colour);
}

// Measures all items first, breaks them into rows, then draws the rows centred at the foot of the
// rectangle. The returned height is what Draw cuts off the plot; 0 means there was nothing to
// show.
int32_t CvxChartPainter::DrawLegendAtBottom(const RECT& rect) {
    CvxChartBaseImpl& c = chart_;
    const int32_t n = c.GetLegendItemCount();
    if (n <= 0) return 0;
    const bool showValue = c.LegendShowsValues();
    const bool showSum = c.LegendShowsTotal();
    const int64_t m = c.GetDrawFontUnits();
    // Sizes follow the font: with 2560 units a row is 5120 high and the marker 3840, which leaves
    // 640 above and below it.
    const int64_t rowHeight = 2 * m;
    const int64_t markerSize = m * 6 / 4;
    // Without a column count only the width breaks a row.
    const int64_t maxPerRow = c.LegendColumnCount > 0 ? c.LegendColumnCount : INT64_MAX;
    struct Item {
        std::u16string text, value;
        int64_t tw = 0, vw = 0, w = 0;
    };
    std::vector<Item> items(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        Item& it = items[static_cast<size_t>(i)];
        it.text = c.GetLegendItemText(i);
        it.tw = Measure(it.text).w;
        // Space in front, marker, small gap, text, and the value with its own gap. The drawing
        // loop below advances x by the same amounts, so both must change together.
        it.w = 2048 + markerSize + 1024 + it.tw;
        if (showValue) {
            it.value = c.GetLegendItemValueText(i);
            it.vw = Measure(it.value).w;
            it.w += 1024 + it.vw;
        }
    }
    struct Row {
        int64_t width = 0;
        int64_t count = 0;
    };
    std::vector<Row> rows(1);
    const int64_t full = int64_t{rect.right} - rect.left;
    for (const Item& it : items) {
        Row& row = rows.back();
        // A row takes its first item even when that is wider than the rectangle; otherwise empty
        // rows would be added for it.
        if (row.count > 0 && (row.width + it.w > full || row.count + 1 > maxPerRow))
            rows.emplace_back();
        // Reads rows.back() again, because emplace_back may move the rows and leave the reference
        // above dangling.
        rows.back().width += it.w;
        rows.back().count += 1;
    }
    // The extra 1024 is a margin above the rows: three rows of 5120 give 16384, and the first row
    // starts 15360 above the bottom.
    const int64_t height = static_cast<int64_t>(rows.size()) * rowHeight + 1024;
    int64_t bandTop = int64_t{rect.bottom} - height + 1024;
    CVXTextFormat format;
    size_t next = 0;
    for (const Row& row : rows) {
        int64_t x = (int64_t{rect.left} + rect.right - row.width) / 2;
        const int64_t bandBottom = bandTop + rowHeight;
        for (int64_t k = 0; k < row.count; ++k, ++next) {
            const Item& it = items[next];
            const int32_t i = static_cast<int32_t>(next);
            x += 2048;
            // The total has no colour of its own, so its marker is left out, but the space stays
            // and the text keeps its distance.
            if (!(showSum && i == n - 1)) {
                const int64_t my = (bandTop + bandBottom - markerSize) / 2;
                DrawLegendMarker(i, RECT{ChartClamp(x), ChartClamp(my), ChartClamp(x + markerSize),
                                         ChartClamp(my + markerSize)});
            }
            x += markerSize + 1024;
            g_.DrawFormatText(it.text.c_str(), static_cast<int>(it.text.size()),
                              RECT{ChartClamp(x), ChartClamp(bandTop), ChartClamp(x + it.tw),
                                   ChartClamp(bandBottom)},
                              format);
            x += it.tw;
            if (showValue) {
                x += 1024;
                g_.DrawFormatText(it.value.c_str(), static_cast<int>(it.value.size()),
                                  RECT{ChartClamp(x), ChartClamp(bandTop), ChartClamp(x + it.vw),
                                       ChartClamp(bandBottom)},
                                  format);
                x += it.vw;
            }
        }
        bandTop = bandBottom;
    }
    return ChartClamp(height);
}

// Works in stages: measure the items, choose the number of columns, find how many items fit,
// replace the rest by an overflow mark, spread the items over the columns, then size and draw the
// box. Returns the width taken, or 0 when not even one item fits, in which case nothing is drawn.
int32_t CvxChartPainter::DrawLegendAtRight(const RECT& rect) {
    CvxChartBaseImpl& c = chart_;
    const int32_t n = c.GetLegendItemCount();
    if (n <= 0) return 0;
    const bool showValue = c.LegendShowsValues();
    const bool showSum = c.LegendShowsTotal();
    const int64_t rowUnit = 2 * int64_t{c.GetDrawFontUnits()};
    const int64_t markerSize = rowUnit * 3 / 4;
    const int64_t rectWidth = int64_t{rect.right} - rect.left;
    const int64_t rectHeight = int64_t{rect.bottom} - rect.top;
    marvane::CmvFont* font = g_.state().font;
    std::vector<std::u16string> texts(static_cast<size_t>(n)), values(static_cast<size_t>(n));
    std::vector<int64_t> heights(static_cast<size_t>(n));
    // Starts with the box padding of 1024 above and 1024 below the items, the same 2048 that avail
    // leaves out.
    int64_t textWidth = 0, valueWidth = 0, totalHeight = 2048;
    for (int32_t i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i);
        texts[k] = c.GetLegendItemText(i);
        TextSize256 s{};
        if (font && !texts[k].empty())
            s = MeasureTextWithWrap(texts[k].c_str(), static_cast<int>(texts[k].size()),
                                    ChartClamp(rectWidth / 3), font, true);
        // An item is never lower than one row, so short texts keep an even spacing; wrapped texts
        // grow the item and get 512 extra.
        heights[k] = std::max<int64_t>(int64_t{s.height} + 512, rowUnit);
        textWidth = std::max<int64_t>(textWidth, s.width);
        if (showValue) {
            values[k] = c.GetLegendItemValueText(i);
            valueWidth = std::max<int64_t>(valueWidth, Measure(values[k]).w);
        }
        totalHeight += heights[k];
    }
    const int64_t textColumn = valueWidth > 0 ? textWidth + 2048 + valueWidth : textWidth + 1024;
    const int64_t avail = rectHeight - 2048;
    int64_t columns = c.LegendColumnCount;
    // Without a set count, columns are added as the items fill them. With 20000 available and
    // seven items of 6000, three fit in each column, which gives 3 columns.
    if (columns <= 0) {
        columns = 1;
        if (totalHeight > rectHeight) {
            int64_t sum = 0;
            for (int64_t h : heights) {
                if (sum + h > avail) {
                    ++columns;
                    sum = h;
                } else {
                    sum += h;
                }
            }
        }
    }
    // If the first item is too tall for a column there is no legend, and the plot keeps the width.
    if (heights[0] > avail) return 0;
    // Fitting: column by column while the item fits the height left.
    int64_t kept = 0;
    // Counts the items that fit into the chosen columns, in order. An item goes in only while more
    // than its own height is left.
    for (int64_t col = 0; col < columns && kept < n; ++col) {
        int64_t remaining = avail;
        const int64_t before = kept;
        while (kept < n && remaining > heights[static_cast<size_t>(kept)]) {
            remaining -= heights[static_cast<size_t>(kept)];
            ++kept;
        }
        // An item that does not fit an empty column will not fit the next one either, so the count
        // ends here.
        if (kept == before) break;
    }
    if (kept == 0) return 0;
    // The items shown, in order; -2 stands for the overflow mark.
    std::vector<int32_t> shown;
    for (int64_t i = 0; i < kept; ++i) shown.push_back(static_cast<int32_t>(i));
    // The mark takes the place of shown items, so the number of entries stays the same. With 10
    // items, 6 of them kept, the list is 0 1 2 3 4 and the mark; with a total it is 0 1 2 3, the
    // mark and item 9, so the total is never lost.
    if (kept < n) {
        if (showSum) {
            shown.back() = n - 1;
            if (shown.size() >= 2) shown[shown.size() - 2] = -2;
        } else {
            shown.back() = -2;
        }
    }
    auto heightOf = [&](int32_t item) {
        return item >= 0 ? heights[static_cast<size_t>(item)] : rowUnit;
    };
    // The overflow mark takes the height of the item it replaces.
    std::vector<int64_t> shownHeights;
    for (size_t i = 0; i < shown.size(); ++i)
        shownHeights.push_back(shown[i] >= 0 ? heightOf(shown[i]) : heights[i]);
    // Distribution over the columns.
    const int64_t k = static_cast<int64_t>(shown.size());
    // Rounds up: 7 entries in 3 columns give 3 per column.
    const int64_t perColumn = (k - 1) / columns + 1;
    std::vector<int64_t> perCol;
    int64_t remain = k;
    // With a total the last column is filled first, so that the total ends a full column, and the
    // others share the rest: 7 entries in 3 columns become 2, 2 and 3. Without a total they fill
    // from the left as 3, 3 and 1.
    if (showSum && columns > 1) {
        const int64_t last = std::min(perColumn, remain);
        const int64_t rest = remain - last;
        const int64_t share = rest > 0 ? (rest - 1) / (columns - 1) + 1 : 0;
        int64_t left = rest;
        for (int64_t col = 0; col + 1 < columns && left > 0; ++col) {
            const int64_t take = std::min(share, left);
            perCol.push_back(take);
            left -= take;
        }
        perCol.push_back(last);
    } else {
        for (int64_t col = 0; col < columns && remain > 0; ++col) {
            const int64_t take = std::min(perColumn, remain);
            perCol.push_back(take);
            remain -= take;
        }
    }
    // The entries were redistributed, so the box height comes from the tallest column as it is
    // now, not from the fitting above.
    int64_t tallest = 0;
    {
        size_t at = 0;
        for (int64_t count : perCol) {
            int64_t h = 0;
            for (int64_t j = 0; j < count && at < shownHeights.size(); ++j) h += shownHeights[at++];
            tallest = std::max(tallest, h);
        }
    }
    const int64_t height = std::min(rectHeight, tallest + 2048);
    int64_t stride = textColumn + markerSize + 2048;
    // The column count comes from the chart and may be huge. Capping it keeps the product in
    // range, and a true width beyond 64 bits is set to the maximum, which the limit below then
    // cuts.
    int64_t width = stride * std::min<int64_t>(columns, INT32_MAX) + 1024;
    if (stride > 0 && columns > (INT64_MAX - 1024) / stride) width = INT64_MAX;
    const int64_t maxWidth = rectWidth * 2 / 3;
    // The legend takes at most two thirds of the width, and the text part of each column pays for
    // the cut. With 90000 available and two columns of 40000, the width drops from 81024 to 60000,
    // the stride to 29488, and the texts lose 10512.
    if (width > maxWidth) {
        width = maxWidth;
        const int64_t newStride = (width - 1024) / columns;
        textWidth -= stride - newStride;
        stride = newStride;
    }
    // Flush with the right edge and centred vertically, so unused height is split above and below.
    const RECT box{ChartClamp(int64_t{rect.right} - width),
                   ChartClamp((int64_t{rect.top} + rect.bottom - height) / 2), rect.right,
                   ChartClamp((int64_t{rect.top} + rect.bottom - height) / 2 + height)};
    const CvxChartSeriesImpl* first = c.SeriesList.empty() ? nullptr : c.SeriesList[0];
    // The frame borrows the border pen of the first series; a width of 0 means no frame.
    if (first && first->BorderPen.Width > 0) {
        g_.SetPen(first->BorderPen);
        g_.Rectangle(box);
        g_.StrokePath();
    }
    CVXTextFormat textFormat;
    // Columns may have been narrowed after measuring, so texts and values that no longer fit end
    // in an ellipsis.
    textFormat.SetEndEllipsis(true);
    CVXTextFormat valueFormat;
    valueFormat.SetEndEllipsis(true);
    valueFormat.SetTextAlign(kChartAlignMiddleRight);
    const bool byGroup = c.IsColoredByGroup();
    size_t at = 0;
    // Walks the columns and the shown list together; at runs on across columns, while y starts
    // again below the top padding in each.
    for (size_t col = 0; col < perCol.size(); ++col) {
        const int64_t off = static_cast<int64_t>(col) * stride;
        int64_t y = int64_t{box.top} + 1024;
        const int64_t markerLeft = int64_t{box.left} + 1024 + off;
        const int64_t valueRight = int64_t{box.left} + off + stride;
        for (int64_t j = 0; j < perCol[col] && at < shown.size(); ++j, ++at) {
            const int32_t item = shown[at];
            const int64_t ih = shownHeights[at];
            const RECT whole{ChartClamp(markerLeft), ChartClamp(y), ChartClamp(valueRight), ChartClamp(y + ih)};
            // The mark spans the whole column. It stands for several items, so it gets no marker
            // and records no item area.
            if (item == -2) {
                TextInRect(u".... ...", whole, kChartAlignMiddleCenter);
                y += ih;
                continue;
            }
            const bool total = showSum && item == n - 1;
            if (!total) {
                const int64_t my = y + (ih - markerSize) / 2;
                DrawLegendMarker(item, RECT{ChartClamp(markerLeft), ChartClamp(my),
                                            ChartClamp(markerLeft + markerSize),
                                            ChartClamp(my + markerSize)});
            }
            const int64_t textLeft = int64_t{box.left} + off + markerSize + 2048;
            // The text ends where the measured column ends, or earlier in a narrowed one. The
            // value gets what remains after a gap of 1024, which in an unshortened column is
            // exactly the widest value.
            const int64_t textRight =
                textLeft + std::min(stride - markerSize - 2048, textWidth + 1024);
            const std::u16string& text = texts[static_cast<size_t>(item)];
            g_.DrawFormatText(text.c_str(), static_cast<int>(text.size()),
                              RECT{ChartClamp(textLeft), ChartClamp(y), ChartClamp(textRight),
                                   ChartClamp(y + ih)},
                              textFormat);
            if (showValue) {
                const std::u16string& value = values[static_cast<size_t>(item)];
                g_.DrawFormatText(value.c_str(), static_cast<int>(value.size()),
                                  RECT{ChartClamp(textRight + 1024), ChartClamp(y), ChartClamp(valueRight),
                                       ChartClamp(y + ih)},
                                  valueFormat);
            }
            if (total) {
                // A thin black line above the total separates it from the items it sums up.
                g_.SetPen(MakePen(0.5, 0, 0));
                g_.DrawLine(ChartClamp(markerLeft), ChartClamp(y), ChartClamp(valueRight), ChartClamp(y));
            }
            // Tells hit testing what the row stands for, with -1 for a part that does not apply: a
            // group of series 0 when colours go by group, else a whole series. The total is a
            // group of -1 with series 0 or -1 in the same two cases.
            CvxChartItemArea area;
            if (total) {
                area.Series = byGroup ? 0 : -1;
                area.Group = -1;
            } else if (byGroup) {
                area.Series = 0;
                area.Group = item;
            } else {
                area.Series = item;
                area.Group = -1;
            }
            area.Rect = VXRect{whole.left, whole.top, whole.right, whole.bottom};
            c.RecordItemArea(area);
            y += ih;
        }
    }
    // Draw takes this width and the legend gap off the right side of the plot.
    return ChartClamp(width);
}

}  // namespace vexil
