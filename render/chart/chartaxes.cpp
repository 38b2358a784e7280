/*
 * Measures what surrounds a chart's plot area and turns the remaining lengths into axis steps.
 * ComputeAxisRanges drives it and works in a fixed order, because band sizes and steps depend on
 * each other: an estimated X band gives the height for the value axes, their real bands then give
 * the width for the X axis, and only after that is the X band measured for real. Results are left
 * in the chart and its axes, where the drawing code reads them. The axis measuring functions are
 * also called while drawing, so that drawn bands match the prepared ones.
 */
#include "render/chart/chartaxes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "engine/model/chart/chartbase.h"
#include "render/graphics/graphics.h"
#include "render/text/measure.h"

namespace vexil {

namespace {

// Pixels per centimetre, and its square.
constexpr double kPixelsPerCm = 37.79527559055118;
constexpr double kPixelsPerCmSquared = 1428.4828569657136;
// The tick length, and the space a band keeps beside its texts.
constexpr int32_t kTickLength = 1024;
constexpr int32_t kLabelGap = 512;
constexpr int32_t kTitleGap = 2048;

TextSize256 Measure(const std::u16string& text, marvane::CmvFont* font, CvxGraphicsBase& g) {
    return MeasureChartText(text, font, g);
}

// Keeps a length at 1 or more, so that bands larger than the chart cannot give a zero or negative
// divisor below.
int32_t AtLeastOne(int64_t length) {
    return ChartSaturate(static_cast<double>(std::max<int64_t>(length, 1)));
}

}  // namespace

// The surfaces' all-zero record (no format of their own) measures as the default format.
TextSize256 MeasureChartText(const std::u16string& text, marvane::CmvFont* font,
                             CvxGraphicsBase& graphics) {
    const CVXTextFormat* format =
        graphics.textFormat() == &GetZeroTextFormat() ? nullptr : graphics.textFormat();
    return MeasureTextExtent(text.c_str(), static_cast<int>(text.size()), font, format);
}

int32_t MeasureAxisLabelExtent(const CvxChartAxisImpl& axis, CvxGraphicsBase& graphics) {
    if (axis.Label.empty() || !axis.InUse) return 0;
    return ChartSaturate(int64_t{Measure(axis.Label, graphics.state().font, graphics).height} +
                         kLabelGap);
}

int32_t MeasureAxisExtent(CvxChartAxisImpl& axis, CvxGraphicsBase& graphics, bool horizontal,
                          bool estimate) {
    // An unused axis takes no band at all, not even the 3-D depth.
    if (!axis.InUse) return 0;
    CvxChartBaseImpl* chart = axis.Chart;
    marvane::CmvFont* font = graphics.state().font;
    int64_t t = 0;
    // A horizontal axis reserves no room for texts when the chart has a negative region: its band
    // then lies at the zero line inside the plot, not beside it.
    if (axis.TextVisible && (!horizontal || !(chart && chart->HasNegativeRegion()))) {
        std::vector<CvxChartScaleItem> items;
        // The estimate is for the time before the axis has its steps: one sample text stands in
        // for the scale texts that BuildScaleItems would give.
        if (estimate) {
            items.push_back(CvxChartScaleItem{0, 0, u"1Agf"});
        } else {
            bool cleared;
            axis.BuildScaleItems(0, items, cleared);
        }
        if (axis.TextAngle == -270) {
            // Characters stacked one per line.
            for (const CvxChartScaleItem& item : items) {
                int64_t extent = 0;
                const std::u16string& text = item.Text;
                for (size_t i = 0; i < text.size();) {
                    uint32_t cp = 0;
                    // Steps at least one unit even when the decoder consumes nothing, or the loop
                    // would not end.
                    i += static_cast<size_t>(
                        std::max(1, marvane::IteratorUtf16ToUtf32(text.data() + i,
                                                                  text.size() - i, cp)));
                    const TextSize256 size = MeasureSingleLineText(cp, font);
                    // Stacked characters add up their heights along a column, while across it only
                    // the widest one counts.
                    extent = horizontal ? extent + size.height
                                        : std::max<int64_t>(extent, size.width);
                }
                t = std::max(t, extent);
            }
        } else {
            int32_t widest = 0, tallest = 0;
            for (const CvxChartScaleItem& item : items) {
                const TextSize256 size = Measure(item.Text, font, graphics);
                widest = std::max(widest, size.width);
                tallest = std::max(tallest, size.height);
            }
            if (!horizontal) {
                t = widest;
            } else {
                // Turned text needs its width times the sine on top of its height: at 0 degrees
                // the band is tallest + 1, at 90 degrees widest + tallest + 1. A vertical axis
                // ignores the angle and takes the full width.
                const double angle = axis.TextAngle * M_PI / 180;
                t = ChartRound(std::fabs(std::sin(angle) * widest) + 1 + tallest);
            }
        }
    }
    if (chart && chart->Is3D && chart->IsHorizontal() && &axis == chart->YAxis)
        t += chart->Depth3DY;
    if (axis.LineVisible) t += kTickLength;
    // The outer space is added only to a band that holds something: a line without texts gives
    // 1024 + 1024 = 2048, an axis without both stays 0.
    if (t > 0) t += kTickLength;
    return ChartSaturate(static_cast<double>(t));
}

void ComputeAxisRanges(CvxChartBaseImpl& chart, CvxGraphicsBase& graphics) {
    chart.TitleHeight = 0;
    if (!chart.Title.empty()) {
        marvane::CmvFont* font = chart.DrawTitleFont ? chart.DrawTitleFont : graphics.state().font;
        chart.TitleHeight =
            ChartSaturate(int64_t{Measure(chart.Title, font, graphics).height} + kTitleGap);
    }
    double zMax = 0, zSum = 0;
    chart.ScanAxisRanges(zMax, zSum);
    CvxChartAxisImpl* x = chart.XAxis;
    CvxChartAxisImpl* y = chart.YAxis;
    CvxChartAxisImpl* y2 = chart.Y2Axis;
    if (!x || !y || !y2) return;
    const int32_t type = chart.GetChartType();
    const bool percent = type == 10 || type == 13;
    const int64_t xLabel = MeasureAxisLabelExtent(*x, graphics);
    // The X axis has no steps yet, so its band is estimated here.
    const int32_t height =
        AtLeastOne(int64_t{chart.DrawRect.Height()} - MeasureAxisExtent(*x, graphics, true, true) -
                   xLabel - chart.TitleHeight);
    y->ComputeAxisStep(height, 3, percent);
    y2->ComputeAxisStep(height, 3, percent);
    if (!IsXYChartType(type)) return;

    const int32_t width = AtLeastOne(
        int64_t{chart.DrawRect.Width()} - MeasureAxisLabelExtent(*y, graphics) -
        MeasureAxisExtent(*y, graphics, false, false) - MeasureAxisLabelExtent(*y2, graphics) -
        MeasureAxisExtent(*y2, graphics, false, false));
    x->ComputeAxisStep(width, 6, false);
    const int32_t bubbleHeight =
        AtLeastOne(int64_t{chart.DrawRect.Height()} -
                   MeasureAxisExtent(*x, graphics, true, false) - xLabel - chart.TitleHeight);
    if (type != 9) return;
    double scale = chart.BubbleScalePerCm;
    // Without a given scale, the sum of all bubble values is set against a quarter of the plot
    // area in square centimetres: a sum of 100 on 10 by 10 cm gives 100 / 25 = 4.
    if (!(scale > 0))
        scale = zSum / ((bubbleHeight / 256.0) * (width / 256.0) * 0.25 / kPixelsPerCmSquared);
    // A zero sum or a non-finite result falls back to 1, which keeps the division below valid.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    chart.BubbleScale = scale;
    const double r = std::sqrt(std::max(zMax, 0.0) / scale) * kPixelsPerCm * 0.5;
    if (y->Max == 0) y->ScaleMax += (y->ScaleMax - y->ScaleMin) * r / bubbleHeight;
    if (x->Max == 0) x->ScaleMax += (x->ScaleMax - x->ScaleMin) * r / width;
}

}  // namespace vexil
