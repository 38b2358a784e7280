// Chart drawing on a recording surface: the geometry of bars, stacks, columns and pies, the
// axes' ticks and grid lines, value labels, markers, the legend's columns, the 3-D pie's
// painter's order, hit areas and hit tests, and drawings at the edges (types that cannot share a
// chart, percent stacks of nothing, negative bubbles, geometry far beyond the plot, a series
// removed between two drawings). Texts are measured with DejaVu Sans.
#include <cairo.h>
#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/fonts.h"
#include "core/lang.h"
#include "engine/model/chart/chart.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "render/chart/chartaxes.h"
#include "render/graphics/cairographics.h"
#include "render/chart/chartdraw.h"
#include "render/graphics/cairographics.h"
#include "render/text/measure.h"
#include "support/recordinggraphics.h"
#include "support/referencepage.h"
#include "core/tempfolder.h"

using namespace vexil;

namespace {

marvane::CmvFont* DrawFont(double points) {
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = points;
    return marvane::GetDefaultFontCache()->GetFont(data);
}

std::string HexColour(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", c);
    return buf;
}

// The rectangles filled with a colour, in drawing order ("Rectangle ..." then "Fill <colour>").
std::vector<RECT> FilledRects(const vxtest::RecordingGraphics& g, uint32_t colour) {
    std::vector<RECT> out;
    const std::string fill = "Fill " + HexColour(colour);
    for (size_t i = 1; i < g.log.size(); ++i) {
        if (g.log[i] != fill || g.log[i - 1].rfind("Rectangle ", 0) != 0) continue;
        RECT r;
        std::istringstream in(g.log[i - 1].substr(10));
        in >> r.left >> r.top >> r.right >> r.bottom;
        out.push_back(r);
    }
    return out;
}

size_t Count(const std::vector<std::string>& log, const std::string& prefix) {
    size_t n = 0;
    for (const auto& line : log) n += line.rfind(prefix, 0) == 0;
    return n;
}

// 16 x 10 cm in units.
constexpr int32_t kWidth = static_cast<int32_t>(16 / 2.54 * 96 * 256);
constexpr int32_t kHeight = static_cast<int32_t>(10 / 2.54 * 96 * 256);
constexpr uint32_t kColours[3] = {0x0000CC, 0x00AA00, 0xAA0000};

class ChartDraw : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::EnsureDrawingEnvironment();
        font = DrawFont(10);
        g.state().font = font;
    }
    CVXChart* NewChart(std::initializer_list<int32_t> types) {
        CVXChart* chart = report.EnsurePageHeader()->Controls.Add(vxctChart)->AsChart();
        int i = 0;
        for (int32_t t : types) {
            CVXChartSeries* s = chart->Series.Add();
            s->ChartType = t;
            s->FillColorAuto = false;
            s->FillColor = kColours[i++ % 3];
        }
        chart->SeriesCount = static_cast<int32_t>(types.size());
        chart->LegendVisible = false;
        chart->GetYAxis()->Max = 100;
        return chart;
    }
    void Draw(CVXChart* chart) {
        g.Clear();
        g.texts.clear();
        DrawChart(*chart, g, RECT{0, 0, kWidth, kHeight}, font, nullptr, nullptr);
    }
    int32_t TextWidth(const std::u16string& t) {
        return MeasureTextExtent(t.c_str(), static_cast<int>(t.size()), font, nullptr).width;
    }

    CVXReport report;
    vxtest::RecordingGraphics g;
    marvane::CmvFont* font = nullptr;
};

}  // namespace

// Bars of 25, 50, 75 and 100 on a fixed 0..100 axis stand 1:2:3:4 high on one bottom line, the
// tallest reaching the plot's top, each centred on its category span.
TEST_F(ChartDraw, BarsStandInProportionOnTheirCategories) {
    CVXChart* chart = NewChart({1});
    chart->GroupCount = 4;
    chart->SingleSeriesColored = false;
    chart->GetYAxis()->Space = 20;
    for (int i = 0; i < 4; ++i) chart->SetValue(0, i, 25.0 * (i + 1));
    Draw(chart);
    const std::vector<RECT> bars = FilledRects(g, kColours[0]);
    ASSERT_EQ(bars.size(), 4u);
    const int32_t bottom = bars[0].bottom;
    const int32_t quarter = bottom - bars[0].top;
    ASSERT_GT(quarter, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bars[i].bottom, bottom);
        EXPECT_NEAR(bottom - bars[i].top, quarter * (i + 1), 2 * 256) << i;
    }
    // The plot: left of the value axis band, top where the reserve for labels ends.
    CVXChartAxis& x = *chart->GetXAxis();
    const int32_t left = MeasureAxisExtent(*chart->GetYAxis(), g, false, false);
    const int32_t nine = MeasureSingleLineText(u"9", 1, font).height;
    EXPECT_EQ(bars[3].top, nine / 2);  // no title: half a line kept free above the plot
    for (int i = 0; i < 4; ++i) {
        int32_t b, e, mid;
        x.GetCategorySpan(kWidth - left, i, b, e, mid);
        EXPECT_NEAR((bars[i].left + bars[i].right) / 2, left + mid, 256) << i;
    }
    // Scale texts 0 to 100 by 20 on the value axis, categories in order below.
    std::vector<std::u16string> scale;
    for (const auto& t : g.texts)
        if (t.size() <= 3 && !t.empty() && t[0] >= u'0' && t[0] <= u'9') scale.push_back(t);
    EXPECT_EQ(scale, (std::vector<std::u16string>{u"0", u"20", u"40", u"60", u"80", u"100"}));
}

// On an axis from -50 to 50 a bar of -20 hangs from the zero line, 0.2 of the height down, and is
// bordered on its left, right and bottom; a type-10 stack of 1 and 3 splits 25/75; type-11
// columns are as long as their values.
// An XY chart puts a point of value (x, y) x along the horizontal axis and y up the vertical
// one: Pillow finds the red marker of (8, 2) on 0..10 axes in the plot's lower right.
TEST_F(ChartDraw, XYPointsStandAtTheirXAndY) {
    CVXChart* chart = NewChart({vxctXYScatterChart});
    CVXChartSeries* s = chart->Series.GetAt(0);
    s->MarkerStyle = 0;  // square
    s->MarkerSize = 12;
    s->MarkerColorAuto = false;
    s->MarkerColor = 0x0000FF;  // red
    s->MarkerPen.Color = 0x0000FF;
    for (CVXChartAxis* axis : {chart->GetXAxis(), chart->GetYAxis()}) {
        axis->Min = 0;
        axis->Max = 10;
        axis->TextVisible = false;
    }
    chart->AddXYValue(0, 8, 2);
    const int w = kWidth / 256, h = kHeight / 256;
    CvxCairoImageGraphics image(nullptr, w, h);
    image.state().font = font;
    image.FillRect(RECT{0, 0, kWidth, kHeight}, 0xFFFFFF);
    DrawChart(*chart, image, RECT{0, 0, kWidth, kHeight}, font, nullptr, nullptr);
    image.FlushSurface();
    const std::string png = ::testing::TempDir() + "chartdraw_xy.png";
    ASSERT_EQ(cairo_surface_write_to_png(image.surface(), png.c_str()), CAIRO_STATUS_SUCCESS);
    const std::string seen = testutil::RunCommand(
        "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
        "im = Image.open(sys.argv[1]).convert(\"RGB\"); w, h = im.size; px = im.load()\n"
        "r = [(x, y) for y in range(h) for x in range(w) if px[x, y][0] > 200 and max(px[x, y][1:]) < 60]\n"
        "print(len(r), sum(p[0] for p in r) / max(len(r), 1) / w, sum(p[1] for p in r) / max(len(r), 1) / h)' " +
        png + " 2>&1");
    std::istringstream in(seen);
    double count = 0, x = 0, y = 0;
    ASSERT_TRUE(in >> count >> x >> y) << seen;
    EXPECT_GT(count, 20) << seen;
    // The plot fills most of the box: (8, 2) lies right of its middle and below it.
    EXPECT_GT(x, 0.65) << seen;
    EXPECT_GT(y, 0.6) << seen;
}

TEST_F(ChartDraw, NegativeBarsStacksAndColumns) {
    CVXChart* chart = NewChart({1});
    chart->GroupCount = 2;
    chart->GetYAxis()->Min = -50;
    chart->GetYAxis()->Max = 50;
    chart->SingleSeriesColored = false;
    chart->SetValue(0, 0, -20);
    chart->SetValue(0, 1, 50);
    Draw(chart);
    std::vector<RECT> bars = FilledRects(g, kColours[0]);
    ASSERT_EQ(bars.size(), 2u);
    const int32_t zero = bars[1].bottom;  // the 50 bar stands on the zero line
    const int32_t half = zero - bars[1].top;
    EXPECT_EQ(bars[0].top, zero);
    EXPECT_NEAR(bars[0].bottom - zero, half * 2 / 5, 256);

    CVXChart* stack = NewChart({10, 10});
    stack->GroupCount = 1;
    stack->SetValue(0, 0, 1);
    stack->SetValue(1, 0, 3);
    Draw(stack);
    const std::vector<RECT> a = FilledRects(g, kColours[0]), b = FilledRects(g, kColours[1]);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    const double h1 = a[0].bottom - a[0].top, h2 = b[0].bottom - b[0].top;
    EXPECT_NEAR(h1 / (h1 + h2), 0.25, 0.005);
    EXPECT_EQ(b[0].bottom, a[0].top);

    CVXChart* columns = NewChart({11});
    columns->GroupCount = 3;
    columns->SingleSeriesColored = false;
    for (int i = 0; i < 3; ++i) columns->SetValue(0, i, 20.0 * (i + 1));
    Draw(columns);
    const std::vector<RECT> c = FilledRects(g, kColours[0]);
    ASSERT_EQ(c.size(), 3u);
    const int32_t unit = c[0].right - c[0].left;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c[i].left, c[0].left);
        EXPECT_NEAR(c[i].right - c[i].left, unit * (i + 1), 2 * 256);
    }
}

// A percent stack whose values sum to 0 draws no block and no label at that group index.
TEST_F(ChartDraw, PercentStackOfNothingDrawsNothingThere) {
    for (int32_t type : {10, 13}) {
        CVXChart* chart = NewChart({type, type});
        chart->GroupCount = 2;
        chart->GetFirstSeries()->LabelText = u"L[#ChartVar(YVal)#]";
        chart->SetValue(0, 1, 2);
        chart->SetValue(1, 1, 2);
        Draw(chart);
        EXPECT_EQ(FilledRects(g, kColours[0]).size(), 1u) << type;
        size_t labels = 0;
        for (const auto& t : g.texts) labels += t.rfind(u"L", 0) == 0;
        EXPECT_EQ(labels, 1u) << type;
    }
}

TEST_F(ChartDraw, SlotsMarkersAndValueLabels) {
    CVXChart* chart = NewChart({1, 1, 4, 4, 3});
    chart->GroupCount = 1;
    CvxChartPainter painter(*chart, g);
    painter.Prepare(RECT{0, 0, kWidth, kHeight}, font, nullptr, nullptr);
    ASSERT_EQ(chart->SeriesGroups.size(), 3u);
    EXPECT_EQ(painter.CountBarSlotsBefore(*chart->SeriesGroups[0]), 0);
    EXPECT_EQ(painter.CountBarSlotsBefore(*chart->SeriesGroups[1]), 2);
    EXPECT_EQ(painter.CountBarSlotsBefore(*chart->SeriesGroups[2]), 3);
    EXPECT_EQ(chart->CountBarSlots(), 3);

    // Markers: given half-sizes win over MarkerSize; without them MarkerSize 4 is 2048 wide.
    g.Clear();
    painter.DrawMarkers({POINT{1000, 1000}, POINT{5000, 5000}}, {100, 300}, 0);
    painter.DrawMarkers({POINT{1000, 1000}}, {}, 0);
    std::vector<std::string> rects;
    for (const auto& line : g.log)
        if (line.rfind("Rectangle", 0) == 0) rects.push_back(line);
    EXPECT_EQ(rects, (std::vector<std::string>{"Rectangle 900 900 1100 1100",
                                               "Rectangle 4700 4700 5300 5300",
                                               "Rectangle -24 -24 2024 2024"}));

    // A label is centred on x with its bottom at y; turned labels go to DrawRotateText.
    g.Clear();
    CvxChartSeriesImpl& s = *chart->GetFirstSeries();
    const std::u16string text = u"12.5";
    const int32_t w = TextWidth(text);
    const int32_t h = MeasureTextExtent(text.c_str(), 4, font, nullptr).height;
    painter.DrawValueLabel(s, text, 1000, 9000);
    EXPECT_EQ(g.log.back(), "Text " + vxtest::RectText(RECT{1000 - (w + 1) / 2, 9000 - h,
                                                            1000 + (w + 1) / 2, 9000}) +
                                " align=11 units=4");
    s.LabelTextAngle = 90;
    painter.DrawValueLabel(s, text, 1000, 9000);
    // x' = x - trunc(h + w cos 90 + 0.5) / 2 = x - h / 2; y' = y.
    EXPECT_EQ(g.log.back(), "RotateText " + std::to_string(1000 - h / 2) + " 9000 90 units=4");
}

// A value axis from 0: no tick at 0 (the category axis lies there), but a grid line there; a
// TextAngle of 450 draws as 90.
TEST_F(ChartDraw, AxisTicksGridLinesAndTurnedTexts) {
    CVXChart* chart = NewChart({1});
    chart->GroupCount = 3;
    chart->GetYAxis()->CoordLineVisible = true;
    chart->GetYAxis()->Space = 20;
    CvxChartPainter painter(*chart, g);
    painter.Prepare(RECT{0, 0, kWidth, kHeight}, font, nullptr, nullptr);
    CVXChartAxis& y = *chart->GetYAxis();
    ASSERT_DOUBLE_EQ(y.ScaleMin, 0);
    ASSERT_DOUBLE_EQ(y.ScaleStep, 20);
    const RECT band{0, 0, 10000, 50000};
    const RECT plot{10000, 0, 80000, 50000};
    g.Clear();
    painter.DrawVerticalAxis(y, band, plot, false, false);
    // Ticks (0.5 pixel pens) start 1024 left of the band's right edge.
    const std::string tickStart = "MoveTo " + std::to_string(10000 - 1024) + " ";
    EXPECT_EQ(Count(g.log, tickStart), 5u);  // 20 .. 100, not 0
    const std::string gridAtZero = "MoveTo " + std::to_string(10000 + 256) + " " +
                                   std::to_string(50000 + 128);
    EXPECT_EQ(Count(g.log, gridAtZero), 1u) << g.Joined();
    EXPECT_EQ(Count(g.log, "MoveTo " + std::to_string(10000 + 256) + " "), 6u);

    CVXChartAxis& x = *chart->GetXAxis();
    g.Clear();
    x.TextAngle = 450;
    painter.DrawHorizontalScaleText(x, band, 3000, u"Jan", false, true);
    const std::string turned = g.Joined();
    g.Clear();
    x.TextAngle = 90;
    painter.DrawHorizontalScaleText(x, band, 3000, u"Jan", false, true);
    EXPECT_EQ(g.Joined(), turned);
    EXPECT_NE(turned.find("RotateText"), std::string::npos);
}

// Twelve items in a right legend whose height holds five: three columns of four; with two
// columns the tenth item reads ".... ..." and the rest is dropped.
TEST_F(ChartDraw, RightLegendColumnsAndOverflow) {
    CVXChart* chart = NewChart({1});
    chart->SeriesCount = 12;
    for (int i = 0; i < 12; ++i) {
        const std::string n = "S" + std::to_string(i);
        chart->SetSeriesLabel(i, std::u16string(n.begin(), n.end()).c_str());
    }
    CvxChartPainter painter(*chart, g);
    painter.Prepare(RECT{0, 0, kWidth, kHeight}, font, nullptr, nullptr);
    const int32_t item = 2 * chart->GetDrawFontUnits();
    const RECT rect{0, 0, 400 * 256, 2048 + 5 * item + item / 2};
    g.Clear();
    g.texts.clear();
    const int32_t w3 = painter.DrawLegendAtRight(rect);
    ASSERT_EQ(g.texts.size(), 12u);
    EXPECT_EQ(g.texts[11], u"S11");
    // The first item of each column starts at the same height.
    std::vector<int32_t> tops;
    for (const auto& line : g.log)
        if (line.rfind("Text ", 0) == 0) tops.push_back(std::stoi(line.substr(line.find(' ', 5))));
    EXPECT_EQ(tops[0], tops[4]);
    EXPECT_EQ(tops[4], tops[8]);
    EXPECT_LT(tops[0], tops[3]);

    chart->LegendColumnCount = 2;
    g.Clear();
    g.texts.clear();
    const int32_t w2 = painter.DrawLegendAtRight(rect);
    ASSERT_EQ(g.texts.size(), 10u);
    EXPECT_EQ(g.texts[8], u"S8");
    EXPECT_EQ(g.texts[9], u".... ...");
    EXPECT_LT(w2, w3);

    // With values and the total item, the total stays last, after the overflow mark.
    chart->LegendValueVisible = true;
    chart->LegendShowSum = true;
    chart->BuildSeriesGroups();
    g.Clear();
    g.texts.clear();
    painter.DrawLegendAtRight(rect);
    ASSERT_GE(g.texts.size(), 3u);
    EXPECT_EQ(g.texts[g.texts.size() - 2], marvane::GetLangText(29074));
    EXPECT_EQ(g.texts[g.texts.size() - 3], u".... ...");
}

TEST_F(ChartDraw, BottomLegendRowsAreCentred) {
    CVXChart* chart = NewChart({1});
    chart->SeriesCount = 6;
    chart->LegendColumnCount = 3;
    CvxChartPainter painter(*chart, g);
    painter.Prepare(RECT{0, 0, kWidth, kHeight}, font, nullptr, nullptr);
    g.Clear();
    const int32_t used = painter.DrawLegendAtBottom(RECT{0, 0, kWidth, kHeight});
    EXPECT_EQ(used, 2 * (2 * chart->GetDrawFontUnits()) + 1024);
    std::map<int32_t, std::vector<int32_t>> rows;  // top -> lefts
    for (const auto& line : g.log)
        if (line.rfind("Text ", 0) == 0) {
            std::istringstream in(line.substr(5));
            RECT r;
            in >> r.left >> r.top >> r.right >> r.bottom;
            rows[r.top].push_back(r.left);
        }
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& [top, lefts] : rows) EXPECT_EQ(lefts.size(), 3u) << top;
}

// A pie of 1 and 3 turns from the first to the second series at 90 degrees; five pies lie in 3
// columns by 2 rows; label passes 1 and 3 take the middle angles 45 and 225.
TEST_F(ChartDraw, PieSlicesGridAndLabelPasses) {
    int32_t rows = 0, columns = 0;
    ASSERT_TRUE(ChartPieGrid(5, 3000, 2000, rows, columns));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 3);
    ASSERT_TRUE(ChartPieGrid(1, 3000, 2000, rows, columns));
    EXPECT_EQ(rows * columns, 1);
    EXPECT_FALSE(ChartPieGrid(3, 0, 2000, rows, columns));

    CVXChart* chart = NewChart({2, 2});
    chart->GroupCount = 1;
    chart->SetValue(0, 0, 1);
    chart->SetValue(1, 0, 3);
    chart->GetFirstSeries()->LabelText = u"P[#ChartVar(YVal)#]";
    chart->Series.GetAt(1)->LabelText = u"P[#ChartVar(YVal)#]";
    Draw(chart);
    std::vector<std::string> arcs;
    for (const auto& line : g.log)
        if (line.rfind("Arc ", 0) == 0) arcs.push_back(line.substr(line.find(' ', 4)));
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_NE(arcs[0].find(" 0 90 connect"), std::string::npos) << arcs[0];
    EXPECT_NE(arcs[1].find(" 90 360 connect"), std::string::npos) << arcs[1];
    // Labels: 45 degrees up right of the pie (pass 1), 225 down left (pass 3).
    std::vector<std::u16string> labels;
    for (const auto& t : g.texts)
        if (t.rfind(u"P", 0) == 0) labels.push_back(t);
    EXPECT_EQ(labels, (std::vector<std::u16string>{u"P1", u"P3"}));
}

// Two equal values in 3-D: the back slice (0..180) in mode 1, the front (180..360) in mode 0;
// the top ellipse has the view angle's ratio and the front's darker wall is painted after the
// back's.
TEST_F(ChartDraw, ThreeDPiePaintersOrder) {
    CVXChart* chart = NewChart({2, 2});
    chart->Chart3D = true;
    chart->GroupCount = 1;
    chart->SetValue(0, 0, 5);
    chart->SetValue(1, 0, 5);
    Draw(chart);
    const uint32_t dark0 = CvxChartBaseImpl::DarkenColor(kColours[0]);
    const uint32_t dark1 = CvxChartBaseImpl::DarkenColor(kColours[1]);
    int lastBackWall = -1, firstFrontWall = -1;
    for (size_t i = 0; i < g.log.size(); ++i) {
        if (g.log[i] == "Fill " + HexColour(dark0)) lastBackWall = static_cast<int>(i);
        if (g.log[i] == "Fill " + HexColour(dark1) && firstFrontWall < 0)
            firstFrontWall = static_cast<int>(i);
    }
    ASSERT_GE(lastBackWall, 0);
    ASSERT_GE(firstFrontWall, 0);
    EXPECT_LT(lastBackWall, firstFrontWall);
    // The faces: EllipseArc over the bottom then the top ellipse; the top's ratio is cos 35
    // degrees plus nothing (the wall is below it).
    std::vector<RECT> ellipses;
    for (const auto& line : g.log)
        if (line.rfind("EllipseArc ", 0) == 0) {
            std::istringstream in(line.substr(11));
            RECT r;
            in >> r.left >> r.top >> r.right >> r.bottom;
            ellipses.push_back(r);
        }
    ASSERT_FALSE(ellipses.empty());
    int32_t minTop = ellipses[0].top;
    RECT top = ellipses[0];
    for (const RECT& r : ellipses)
        if (r.top < minTop) {
            minTop = r.top;
            top = r;
        }
    const double ratio = double(top.bottom - top.top) / (top.right - top.left);
    EXPECT_NEAR(ratio, std::cos(35 * M_PI / 180), 0.02 * std::cos(35 * M_PI / 180));

    // Layout of the defaults in a 10000 square.
    CvxChartPainter painter(*chart, g);
    CvxPie3DLayout layout(painter);
    layout.GroupIndex = 0;
    layout.Layout(RECT{0, 0, 10000, 10000});
    EXPECT_EQ(layout.Top.top, 187);
    EXPECT_EQ(layout.Depth, 1434);
    EXPECT_EQ(layout.Top.right - layout.Top.left, 10000);
    EXPECT_EQ(layout.Top.bottom - layout.Top.top, 8192);
}

TEST_F(ChartDraw, TypesThatCannotShareAChartShowAText) {
    const struct {
        std::initializer_list<int32_t> types;
        int text;
    } cases[] = {{{2, 10}, 26082}, {{1, 11}, 26084}, {{1, 5}, 26083}};
    for (const auto& c : cases) {
        CVXChart* chart = NewChart(c.types);
        Draw(chart);
        ASSERT_EQ(g.texts.size(), 1u) << c.text;
        EXPECT_EQ(g.texts[0], marvane::GetLangText(c.text));
        EXPECT_EQ(g.log.back(),
                  "Text " + vxtest::RectText(RECT{0, 0, kWidth, kHeight}) + " align=22 units=" +
                      std::to_string(g.texts[0].size()));
    }
    // Bars and lines share a chart; the drawing gives the surface its font and pen back.
    CVXChart* chart = NewChart({1, 3});
    chart->GroupCount = 2;
    CVXPen pen;
    pen.Width = 3;
    pen.Color = 0x0000FF;
    g.SetPen(pen);
    marvane::CmvFont* other = DrawFont(14);
    g.state().font = other;
    Draw(chart);
    EXPECT_GT(FilledRects(g, kColours[0]).size(), 0u);
    EXPECT_EQ(g.state().font, other);
    EXPECT_EQ(g.state().pen.Width, 3);
    EXPECT_EQ(g.state().pen.Color, 0x0000FFu);
}

// Part of the view: hit areas recorded per record, the hit tests of bars and pie slices.
TEST_F(ChartDraw, HitAreasAndHitTests) {
    CVXChart* chart = NewChart({1});
    chart->GroupCount = 2;
    chart->SetValue(0, 0, 40);
    chart->SetValue(0, 1, 0);
    chart->BeginHitAreas(7, 1);
    Draw(chart);
    chart->BeginHitAreas(7, 2);
    chart->SetValue(0, 0, 0);
    chart->SetValue(0, 1, 80);
    Draw(chart);
    ASSERT_EQ(chart->HitAreaSets.size(), 2u);
    const auto& first = chart->HitAreaSets[0]->SeriesAreas;
    const auto& second = chart->HitAreaSets[1]->SeriesAreas;
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    int32_t s, gr;
    // The 40 bar of record 1 is hit inside; on record 2 that place is empty (zero height there).
    const CvxChartSeriesArea& bar = first[0];
    const double cx = (bar.Geometry[0] + bar.Geometry[2]) / 2.0 / 256;
    const double cy = (bar.Geometry[1] + bar.Geometry[3]) / 2.0 / 256;
    chart->HitTest(cx, cy, 1, s, gr);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(gr, 0);
    chart->HitTest(cx, cy, 2, s, gr);
    EXPECT_EQ(s, -1);
    // A zero-height bar is hit within 4 units above its bottom.
    const CvxChartSeriesArea& flat = second[0];
    chart->HitTest((flat.Geometry[0] + 10) / 256.0, (flat.Geometry[3] - 3) / 256.0, 2, s, gr);
    EXPECT_EQ(gr, 0);
    chart->HitTest((flat.Geometry[0] + 10) / 256.0, (flat.Geometry[3] - 8) / 256.0, 2, s, gr);
    EXPECT_EQ(gr, -1);
    chart->HitTest(cx, cy, 3, s, gr);  // no such record
    EXPECT_EQ(s, -1);
    // A page drawing records nothing and leaves the view's sets alone.
    chart->ResetCachedIndex();
    Draw(chart);
    EXPECT_EQ(chart->HitAreaSets.size(), 2u);
    EXPECT_EQ(chart->HitAreaSets[1]->SeriesAreas.size(), 2u);
    // A new pass drops the old sets.
    chart->BeginHitAreas(8, 1);
    EXPECT_EQ(chart->HitAreaSets.size(), 1u);

    // Pie slices: the boundary angle hits neither; straight above the centre is 90 degrees.
    EXPECT_EQ(ChartPackSliceAngles(90, 210.5), (2105 << 16) | 900);
    CVXChart* pie = NewChart({2, 2});
    pie->GroupCount = 1;
    pie->SetValue(0, 0, 1);
    pie->SetValue(1, 0, 3);
    pie->BeginHitAreas(1, 1);
    Draw(pie);
    ASSERT_EQ(pie->HitAreaSets[0]->SeriesAreas.size(), 2u);
    const CvxChartSeriesArea& slice = pie->HitAreaSets[0]->SeriesAreas[0];
    const double px = slice.Geometry[0] / 256.0, py = slice.Geometry[1] / 256.0;
    const double r = slice.Geometry[3] / 256.0;
    const struct {
        double dx, dy;
        int32_t series;
    } probes[] = {{r / 2, -r / 2, 0}, {-r / 2, 0, 1}, {0, -r / 2, -1}, {r / 2, 0, -1},
                  {0, 0, -1}, {r * 2, -r * 2, -1}, {0, r / 2, 1}};
    for (const auto& p : probes) {
        pie->HitTest(px + p.dx, py + p.dy, 1, s, gr);
        EXPECT_EQ(s, p.series) << p.dx << " " << p.dy;
    }
    // Legend items are hit through their own list.
    pie->LegendVisible = true;
    pie->BeginHitAreas(1, 2);
    Draw(pie);
    ASSERT_EQ(pie->HitAreaSets.size(), 2u);  // the same pass: a second set
    ASSERT_EQ(pie->HitAreaSets[1]->ItemAreas.size(), 2u);
    const VXRect item = pie->HitAreaSets[1]->ItemAreas[1].Rect;
    pie->HitTestItems((item.left + 300) / 256.0, (item.top + 300) / 256.0, 2, s, gr);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(gr, -1);
}

// The 3-D slice's hit geometry keeps radii above 256 pixels whole.
TEST_F(ChartDraw, ThreeDPieHitRadiiStayWhole) {
    CVXChart* chart = NewChart({2});
    chart->Chart3D = true;
    chart->GroupCount = 1;
    chart->SetValue(0, 0, 5);
    chart->BeginHitAreas(1, 1);
    g.Clear();
    DrawChart(*chart, g, RECT{0, 0, 2000 * 256, 1600 * 256}, font, nullptr, nullptr);
    const CvxChartSeriesArea& a = chart->HitAreaSets[0]->SeriesAreas.at(0);
    EXPECT_GT(a.Geometry[3], 256 * 256);
    EXPECT_GT(a.RadiusY, 256 * 256);
    int32_t s, gr;
    // A point half the x radius right and a quarter of the y radius up: inside the top ellipse,
    // far beyond 256 pixels from the centre.
    chart->HitTest((a.Geometry[0] + a.Geometry[3] / 2) / 256.0,
                   (a.Geometry[1] - a.RadiusY / 4) / 256.0, 1, s, gr);
    EXPECT_EQ(s, 0);
}

// Bubbles with a negative size draw no marker; values far beyond a fixed maximum, huge markers,
// huge column counts and view angles near 90 degrees draw without overflowing (UBSan watches).
TEST_F(ChartDraw, ExtremeInputsDrawSafely) {
    CVXChart* bubbles = NewChart({9});
    bubbles->GetYAxis()->Max = 0;
    bubbles->GetFirstSeries()->LabelText = u"B";
    bubbles->AddXYZValue(0, 1, 1, 4);
    bubbles->AddXYZValue(0, 2, 2, -4);
    bubbles->BeginHitAreas(1, 1);
    Draw(bubbles);
    EXPECT_EQ(Count(g.log, "Rectangle"), 1u);  // one square marker, none for the negative one
    size_t labels = 0;
    for (const auto& t : g.texts) labels += t == u"B";
    EXPECT_EQ(labels, 2u);
    ASSERT_EQ(bubbles->HitAreaSets[0]->SeriesAreas.size(), 2u);
    const auto& neg = bubbles->HitAreaSets[0]->SeriesAreas[1];
    EXPECT_EQ(neg.Geometry[0], neg.Geometry[2]);  // the area stays at the point

    for (int32_t type : {1, 3, 4, 11, 12, 5, 2}) {
        CVXChart* chart = NewChart({type});
        chart->GroupCount = 3;
        chart->Chart3D = true;
        chart->Chart3DViewAngle = 89.999;
        chart->Bar3DAxisDepth = 1e12;
        chart->LegendVisible = true;
        chart->LegendColumnCount = 2000000000;
        chart->GetFirstSeries()->MarkerSize = 2000000000;
        chart->GetFirstSeries()->LabelText = u"[#ChartVar(YVal)#]";
        chart->SetValue(0, 0, 1e300);
        chart->SetValue(0, 1, -1e300);
        chart->SetValue(0, 2, 50);
        chart->AddXYZValue(0, 1e300, -1e300, 1);
        Draw(chart);
        EXPECT_FALSE(g.log.empty()) << type;
        chart->LegendAtBottom = true;
        Draw(chart);
    }
}

// The largest finite values of either sign, in every chart type, saturate as category spans do:
// drawn on pixels and on the recording surface, nothing overflows (the sanitizer build checks
// every conversion) and the drawing goes on.
TEST_F(ChartDraw, LargestFiniteValuesSaturate) {
    const double most = std::numeric_limits<double>::max();
    for (int32_t type = 1; type <= 12; ++type) {
        for (bool threeD : {false, true}) {
            SCOPED_TRACE(type);
            CVXChart* chart = NewChart({type, type});
            chart->GroupCount = 3;
            chart->Chart3D = threeD;
            chart->LegendVisible = true;
            chart->GetYAxis()->Max = 0;
            chart->GetFirstSeries()->LabelText = u"[#ChartVar(YVal)#]";
            if (threeD) {
                chart->GetYAxis()->Max = most;
                chart->GetYAxis()->Min = -most;
                chart->GetXAxis()->Max = most;
                chart->GetXAxis()->Min = -most;
            }
            for (int32_t s = 0; s < 2; ++s) {
                chart->SetValue(s, 0, most);
                chart->SetValue(s, 1, -most);
                chart->SetValue(s, 2, most);
                chart->AddXYZValue(s, most, -most, most);
                chart->AddXYZValue(s, -most, most, -most);
            }
            Draw(chart);
            EXPECT_FALSE(g.log.empty());
            CvxCairoImageGraphics image(nullptr, 200, 120);
            image.state().font = font;
            DrawChart(*chart, image, RECT{0, 0, 200 * 256, 120 * 256}, font, nullptr, nullptr);
            EXPECT_EQ(cairo_status(image.context()), CAIRO_STATUS_SUCCESS);
        }
    }
}

// A series removed between two drawings leaves no pointer behind in the drawing lists.
TEST_F(ChartDraw, SeriesRemovedBetweenDrawings) {
    CVXChart* chart = NewChart({1, 1, 1});
    chart->GroupCount = 2;
    for (int s = 0; s < 3; ++s) chart->Series.GetAt(s)->LabelText = u"v[#ChartVar(YVal)#]";
    chart->BeginHitAreas(1, 1);
    Draw(chart);
    ASSERT_EQ(chart->DrawSeries.size(), 3u);
    chart->Series.Remove(2);  // 1-based: the second series
    EXPECT_TRUE(chart->DrawSeries.empty());
    EXPECT_TRUE(chart->SeriesGroups.empty());
    EXPECT_EQ(chart->BuildSeriesLabelText(1, 0), u"");
    int32_t s, gr;
    chart->HitTest(1, 1, 1, s, gr);
    chart->SeriesCount = 2;
    Draw(chart);
    EXPECT_EQ(chart->DrawSeries.size(), 2u);
}
