// Axis preparation of a chart drawing, the part that measures text: the title height, the
// thickness of the axis bands (scale texts, ticks, 3-D depth) and the lengths the value axes
// divide into steps, and for bubble charts the bubble scale. The data part of the axis ranges
// is the chart's own (CvxChartBaseImpl::ScanAxisRanges); this runs it.
//
// Units: drawing coordinates (1/256 pixel). Texts are measured with the graphics' current font
// and text format (the title with the chart's title font when it has one); a surface without a
// format of its own measures with the default format. Failure rules:
// measuring failures pass through as CmvException (a surface without a font among them).
#pragma once

#include <cstdint>
#include <string>

#include "render/text/measure.h"

namespace marvane {
class CmvFont;
}

namespace vexil {

class CvxChartAxisImpl;
class CvxChartBaseImpl;
class CvxGraphicsBase;

// A chart text measured in the font with the graphics' text format (the default format when the
// surface holds the all-zero record).
TextSize256 MeasureChartText(const std::u16string& text, marvane::CmvFont* font,
                             CvxGraphicsBase& graphics);

// Prepares the three axes for the drawing the chart is set up for (DrawRect, DrawFont,
// DrawTitleFont and the series groups built): ranges, steps, TitleHeight and BubbleScale.
void ComputeAxisRanges(CvxChartBaseImpl& chart, CvxGraphicsBase& graphics);

// The thickness of an axis band across the axis direction: the scale texts (a sample text when
// `estimate` is set), the tick length and the space beside it; 0 for an axis not in use.
// `horizontal`: the axis runs across the chart.
int32_t MeasureAxisExtent(CvxChartAxisImpl& axis, CvxGraphicsBase& graphics, bool horizontal,
                          bool estimate);

// The space an axis label takes across its axis: its measured height and 512 when the label is
// not empty and the axis is in use, else 0.
int32_t MeasureAxisLabelExtent(const CvxChartAxisImpl& axis, CvxGraphicsBase& graphics);

}  // namespace vexil
