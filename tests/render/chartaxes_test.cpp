// The measuring part of a chart's axis preparation: axis band thickness, the title height and
// the lengths the value axes divide into steps, and the bubble scale. Texts are measured with
// DejaVu Sans through the text engine; the expectations are built from the measured texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/fontfiles.h"
#include "core/fonts.h"
#include "engine/model/chart/chart.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "render/chart/chartaxes.h"
#include "render/text/measure.h"
#include "support/recordinggraphics.h"
#include "support/referencepage.h"

using namespace vexil;

namespace {

marvane::CmvFont* Font(double points, bool bold = false) {
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = points;
    data.bold = bold;
    return marvane::GetDefaultFontCache()->GetFont(data);
}

class ChartAxes : public ::testing::Test {
protected:
    void SetUp() override {
        vxtest::EnsureDrawingEnvironment();
        font = Font(10);
        g.state().font = font;
    }
    CVXChart* NewChart(std::initializer_list<int32_t> types) {
        CVXChart* chart = report.EnsurePageHeader()->Controls.Add(vxctChart)->AsChart();
        for (int32_t t : types) chart->Series.Add()->ChartType = t;
        chart->DrawFont = font;
        chart->DrawRect = VXRect{0, 0, 400 * 256, 300 * 256};
        return chart;
    }
    int32_t Height(const std::u16string& text) {
        return MeasureTextExtent(text.c_str(), static_cast<int>(text.size()), font, nullptr)
            .height;
    }
    int32_t Width(const std::u16string& text) {
        return MeasureTextExtent(text.c_str(), static_cast<int>(text.size()), font, nullptr).width;
    }

    CVXReport report;
    vxtest::RecordingGraphics g;
    marvane::CmvFont* font = nullptr;
};

}  // namespace

TEST_F(ChartAxes, BandThickness) {
    CVXChart* chart = NewChart({1});
    chart->GroupCount = 2;
    chart->SetValue(0, 0, 40);
    chart->SetValue(0, 1, 1234);
    chart->SetGroupLabel(0, u"Jan");
    chart->SetGroupLabel(1, u"February");
    chart->BuildSeriesGroups();
    ComputeAxisRanges(*chart, g);
    CVXChartAxis& x = *chart->GetXAxis();
    CVXChartAxis& y = *chart->GetYAxis();
    ASSERT_TRUE(y.InUse);
    // Two tick lengths beside the widest scale text of a vertical axis.
    const std::u16string widest = y.FormatScaleText(y.ScaleMax);
    EXPECT_EQ(MeasureAxisExtent(y, g, false, false), Width(widest) + 2048);
    y.LineVisible = false;
    EXPECT_EQ(MeasureAxisExtent(y, g, false, false), Width(widest) + 1024);
    y.TextVisible = false;
    EXPECT_EQ(MeasureAxisExtent(y, g, false, false), 0);
    EXPECT_EQ(MeasureAxisExtent(*chart->GetY2Axis(), g, false, false), 0);  // not in use
    // A horizontal axis: the text height; turned texts add the turned width.
    const int32_t h = Height(u"February");
    EXPECT_EQ(MeasureAxisExtent(x, g, true, false), h + 1 + 2048);
    EXPECT_EQ(MeasureAxisExtent(x, g, true, true), Height(u"1Agf") + 1 + 2048);
    x.TextAngle = 30;
    EXPECT_EQ(MeasureAxisExtent(x, g, true, false),
              static_cast<int32_t>(std::sin(30 * M_PI / 180) * Width(u"February") + 1 + h + 0.5) +
                  2048);
    // Stacked characters: a horizontal band takes the line heights of the longest text.
    x.TextAngle = -270;
    const int32_t line = MeasureSingleLineText(u"F", 1, font).height;
    EXPECT_EQ(MeasureAxisExtent(x, g, true, false), 8 * line + 2048);
    // With a region below zero the category band shows no texts.
    chart->SetValue(0, 0, -40);
    ComputeAxisRanges(*chart, g);
    ASSERT_TRUE(chart->HasNegativeRegion());
    EXPECT_EQ(MeasureAxisExtent(x, g, true, false), 2048);
}

TEST_F(ChartAxes, StepsFollowTheSpaceLeft) {
    CVXChart* chart = NewChart({1});
    chart->GroupCount = 3;
    for (int32_t g2 = 0; g2 < 3; ++g2) chart->SetValue(0, g2, (g2 + 1) * 317.0);
    chart->BuildSeriesGroups();
    ComputeAxisRanges(*chart, g);
    EXPECT_EQ(chart->TitleHeight, 0);
    const double tall = chart->GetYAxis()->ScaleStep;
    // A title (in its own font) and a shorter rectangle leave less height: the step grows.
    chart->Title = u"Revenue";
    chart->DrawTitleFont = Font(20, true);
    chart->DrawRect.bottom = 60 * 256;
    ComputeAxisRanges(*chart, g);
    const std::u16string title = u"Revenue";
    EXPECT_EQ(chart->TitleHeight,
              MeasureTextExtent(title.c_str(), 7, chart->DrawTitleFont, nullptr).height + 2048);
    EXPECT_GT(chart->GetYAxis()->ScaleStep, tall);
    EXPECT_EQ(std::fmod(chart->GetYAxis()->ScaleMax, chart->GetYAxis()->ScaleStep), 0);
    // A rectangle too small for anything still gives a finite scale.
    chart->DrawRect = VXRect{0, 0, 0, 0};
    ComputeAxisRanges(*chart, g);
    EXPECT_TRUE(std::isfinite(chart->GetYAxis()->ScaleStep));
    EXPECT_GT(chart->GetYAxis()->ScaleStep, 0);
    // Percent stacks keep 0 to 100.
    CVXChart* percent = NewChart({13, 13});
    percent->SetValue(0, 0, 5);
    percent->BuildSeriesGroups();
    ComputeAxisRanges(*percent, g);
    EXPECT_DOUBLE_EQ(percent->GetYAxis()->ScaleMax, 100);
    EXPECT_DOUBLE_EQ(percent->GetYAxis()->ScaleMin, 0);
}

TEST_F(ChartAxes, XYAndBubbleScales) {
    CVXChart* chart = NewChart({9});
    chart->SeriesCount = 1;
    chart->AddXYZValue(0, 10, 20, 4);
    chart->AddXYZValue(0, 90, 80, 12);
    chart->AddXYZValue(0, std::numeric_limits<double>::infinity(), 1e300, 1);
    chart->BuildSeriesGroups();
    ComputeAxisRanges(*chart, g);
    CVXChartAxis& x = *chart->GetXAxis();
    CVXChartAxis& y = *chart->GetYAxis();
    EXPECT_TRUE(x.IsValueAxis);
    EXPECT_TRUE(std::isfinite(x.ScaleMax));
    EXPECT_GT(x.ScaleStep, 0);
    EXPECT_GT(chart->BubbleScale, 0);
    // A fixed Max keeps its range; an automatic one grows by the largest bubble.
    chart->GetYAxis()->Max = 100;
    chart->BubbleScalePerCm = 2;
    ComputeAxisRanges(*chart, g);
    EXPECT_DOUBLE_EQ(chart->BubbleScale, 2);
    EXPECT_DOUBLE_EQ(y.ScaleMax, 100);
    chart->GetYAxis()->Max = 0;
    ComputeAxisRanges(*chart, g);
    EXPECT_GT(y.ScaleMax, 1e300);
    EXPECT_TRUE(std::isfinite(y.ScaleMax));
}
