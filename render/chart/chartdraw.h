// The drawing of a chart on any surface: the type check, the legend, the title, the axes around
// the plot area and the plots of every chart type (bars, stacks, columns, lines, curves, XY
// points, bubbles, flat and 3-D pies), with their value labels and, in a view that records them,
// the hit areas. Charts draw paths and texts only, never a bitmap, so a page recorder keeps them
// as records that the PDF pass plays later.
//
// Units: drawing coordinates (1/256 pixel), y growing downwards, angles in degrees
// counter-clockwise. Every conversion of chart geometry to 32 bits saturates, so values far
// beyond a fixed axis range, huge markers or column counts and extreme view angles draw clipped
// shapes and never overflow.
//
// Failure rules: types that cannot share a chart show a language text instead of the plot; the
// preparation (data, axes, text builders) passes its exceptions on; an exception raised while the
// legend, title, axes or plots draw is caught, and the drawing ends there. Either way the sample
// data of the designer are removed and the surface's font is put back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/graphics/geometry.h"

namespace marvane {
class CmvFont;
}

namespace vexil {

// Chart coordinates are held within +-2^29 units (about two million pixels): far beyond any page,
// and two of them still add up, and subtract, inside 32 bits in the surfaces' figure helpers.
inline constexpr int64_t kChartCoordLimit = int64_t{1} << 29;
inline int32_t ChartClamp(int64_t v) {
    return static_cast<int32_t>(v < -kChartCoordLimit ? -kChartCoordLimit
                                : v > kChartCoordLimit ? kChartCoordLimit
                                                       : v);
}

// Text alignments of the chart texts.
inline constexpr int kChartAlignTopLeft = 17;
inline constexpr int kChartAlignMiddleCenter = 34;
inline constexpr int kChartAlignMiddleRight = 36;

class CvxChartAxisImpl;
class CvxChartBaseImpl;
class CvxChartSeriesImpl;
class CvxGraphicsBase;
struct CvxChartSeriesGroup;
struct CvxChartSeriesMember;

// Draws the chart into rect (the control's content rectangle): `font` is the control's font (not
// null), titleFont and valueFont the chart's (null keeps the surface's current font).
void DrawChart(CvxChartBaseImpl& chart, CvxGraphicsBase& graphics, const RECT& rect,
               marvane::CmvFont* font, marvane::CmvFont* titleFont, marvane::CmvFont* valueFont);

// The steps of a chart drawing on one surface. DrawChart runs Draw; the other operations are the
// pieces it is made of (tests drive them one by one after Prepare).
class CvxChartPainter {
public:
    CvxChartPainter(CvxChartBaseImpl& chart, CvxGraphicsBase& graphics)
        : chart_(chart), g_(graphics) {}

    void Draw(const RECT& rect, marvane::CmvFont* font, marvane::CmvFont* titleFont,
              marvane::CmvFont* valueFont);
    // The preparation of Draw without drawing: the drawing fields, 3-D depths, series groups,
    // axis ranges and text builders.
    void Prepare(const RECT& rect, marvane::CmvFont* font, marvane::CmvFont* titleFont,
                 marvane::CmvFont* valueFont);
    void DrawVerticalPlot(const RECT& rect);
    void DrawHorizontalPlot(const RECT& rect);
    // Keeps each series' label (and, in a recording view, tooltip) builder in step with its text.
    void PrepareTextBuilders();
    // The language text of the first conflict between the series' types; 0 when they can share.
    int CheckSeriesTypes() const;

    // ---- Axes
    void DrawHorizontalAxis(CvxChartAxisImpl& axis, const RECT& band, const RECT& plot,
                            bool above);
    void DrawVerticalAxis(CvxChartAxisImpl& axis, const RECT& band, const RECT& plot,
                          bool rightSide, bool shifted);
    void DrawAxisLabel(CvxChartAxisImpl& axis, const RECT& rect);
    void DrawHorizontalScaleText(CvxChartAxisImpl& axis, const RECT& band, int32_t pos,
                                 const std::u16string& text, bool above, bool positive);
    void DrawVerticalScaleText(CvxChartAxisImpl& axis, const RECT& band, int32_t y,
                               const std::u16string& text, bool rightSide);

    // ---- Legend (the height or width used; 0 when nothing is drawn)
    void DrawLegendMarker(int32_t index, const RECT& r);
    int32_t DrawLegendAtBottom(const RECT& rect);
    int32_t DrawLegendAtRight(const RECT& rect);

    // ---- Series groups and their primitives
    void DrawGroup(CvxChartSeriesGroup& group, const RECT& plot);
    void DrawGroupHorizontal(CvxChartSeriesGroup& group, const RECT& plot);
    int32_t CountBarSlotsBefore(const CvxChartSeriesGroup& group) const;
    int32_t CountColumnSlotsBefore(const CvxChartSeriesGroup& group) const;
    double SumValues(const CvxChartSeriesGroup& group, int32_t g) const;
    // halfSizes empty: the series' MarkerSize; a negative half-size draws no marker there.
    void DrawMarkers(const std::vector<POINT>& points, const std::vector<int32_t>& halfSizes,
                     int32_t series);
    void DrawPolyline(const std::vector<POINT>& points, int32_t series);
    // A member's line through its points: a polyline, or a smooth curve in its border pen.
    void DrawMemberLine(const std::vector<POINT>& points, const CvxChartSeriesMember& member,
                        bool smooth);
    void FillQuad(COLORREF colour, const POINT& p1, const POINT& p2, const POINT& p3,
                  const POINT& p4);
    // Anchored at the middle of its bottom edge.
    void DrawValueLabel(const CvxChartSeriesImpl& series, const std::u16string& text, int32_t x,
                        int32_t y);

    void DrawBars(CvxChartSeriesGroup& group, const RECT& plot);
    void DrawStackedBars(CvxChartSeriesGroup& group, const RECT& plot);
    void DrawColumns(CvxChartSeriesGroup& group, const RECT& plot);
    void DrawStackedColumns(CvxChartSeriesGroup& group, const RECT& plot);
    void DrawLines(CvxChartSeriesGroup& group, const RECT& plot);
    void DrawXYPoints(CvxChartSeriesGroup& group, const RECT& plot);
    void DrawBubbles(CvxChartSeriesGroup& group, const RECT& plot);

    // ---- Pies
    void DrawPies(CvxChartSeriesGroup& group, const RECT& plot);
    void DrawPie(CvxChartSeriesGroup& group, int32_t g, const RECT& cell, const SIZE& maxLabel,
                 const SIZE& maxGroupLabel);

    // Writes a slice's hit geometry into the placeholder DrawPies made for (g, series).
    void WritePieArea(int32_t g, int32_t series, int32_t cx, int32_t cy, double begin, double end,
                      int32_t rx, int32_t ry);

    CvxChartBaseImpl& chart() const { return chart_; }
    CvxGraphicsBase& graphics() const { return g_; }

    // The value (ValueMatrix) of a member at a group index.
    double MemberValue(int32_t series, int32_t g) const;
    struct Size {
        int32_t w;
        int32_t h;
    };
    Size Measure(const std::u16string& text);
    void TextInRect(const std::u16string& text, const RECT& r, int align);

private:
    // Vertical or horizontal bars: the plot's directions and the rules that differ.
    struct BarFrame;
    BarFrame MakeBarFrame(const CvxChartSeriesGroup& group, const RECT& plot, bool vertical) const;
    void DrawBarsSideBySide(CvxChartSeriesGroup& group, const BarFrame& frame);
    void DrawBarStacks(CvxChartSeriesGroup& group, const BarFrame& frame);
    // A bar's rectangle in its colour, with its lighter top and darker side face in 3-D.
    void PaintBar(const RECT& r, COLORREF colour, bool topFace, bool sideFace);
    // A value label beyond the value end `end` of the bars `across` spans (across the category).
    void DrawOutsideLabel(const BarFrame& frame, const CvxChartSeriesImpl& series,
                          const std::u16string& text, const RECT& across, int64_t end);

    CvxChartBaseImpl& chart_;
    CvxGraphicsBase& g_;
    // Where DrawPies put the slices' placeholders in the recording set.
    size_t pieAreaBase_ = 0;
};

// Pie grid: the rows and columns the pies of n group indexes take in a w x h plot (the smallest
// waste, fewer rows on ties); false when no arrangement fits.
bool ChartPieGrid(int32_t n, int32_t w, int32_t h, int32_t& rows, int32_t& columns);

class CvxPie3DLayout;

// One slice of a 3-D pie.
class CvxPie3DSlice {
public:
    double Begin = 0;
    double End = 0;
    POINT BeginRim;
    POINT EndRim;
    COLORREF Colour = 0;
    COLORREF Light = 0;
    COLORREF Dark = 0;
    CvxPie3DLayout* Layout = nullptr;

    void DrawSlice(int mode);
    void DrawSpanning(int mode);
    void DrawFace(const RECT& r, double begin, double end);
    void DrawSideWall(double a, double b);
    void DrawCutFace(int32_t x, int32_t y);
    void SetPen();
    // The slice's middle angle brought into 0..360.
    double Middle() const;
};

// A tilted pie with a side wall, painted back to front.
class CvxPie3DLayout {
public:
    explicit CvxPie3DLayout(CvxChartPainter& painter) : painter(painter) {}

    void Draw(CvxChartSeriesGroup& group, int32_t g, const RECT& cell, const SIZE& maxLabel,
              const SIZE& maxGroupLabel);
    void Layout(RECT r);

    CvxChartPainter& painter;
    std::vector<CvxPie3DSlice> Slices;
    int32_t Depth = 0;
    int32_t Rx = 0;
    int32_t Ry = 0;
    bool LeftGoing = false;
    bool RightGoing = false;
    RECT Top;
    RECT Bottom;
    int32_t Cx = 0;
    int32_t Cy = 0;
    int32_t Bcx = 0;
    int32_t Bcy = 0;
    int32_t Front = -1;
    int32_t Back = -1;
    int32_t GroupIndex = 0;
    CvxChartSeriesGroup* Group = nullptr;
};

}  // namespace vexil
