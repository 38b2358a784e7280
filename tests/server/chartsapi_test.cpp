// Charts through the C functions, as a program calls them: the checked setters, labels, custom
// scales, the series collection, and a chart filled by the data-request event and exported to
// PDF (read back with pdftotext and pdfimages).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>
#include <string>

#include "server/capitest.h"
#include "core/encodings.h"
#include "core/tempfolder.h"
#include "vexil/vxsrvlib.h"

namespace {

using capitest::Str;

class ChartsApi : public testing::Test {
protected:
    void SetUp() override {
        report_ = VXReportCreate();
        ASSERT_NE(report_, nullptr);
        VXReportHeaderHandle header = VXReportHeadersAdd(VXReportGetReportHeaders(report_));
        ASSERT_NE(header, nullptr);
        VXSectionSetHeight(reinterpret_cast<VXSectionHandle>(header), 11);
        VXControlHandle ctl =
            VXControlsAdd(VXSectionGetControls(reinterpret_cast<VXSectionHandle>(header)), 11);
        ASSERT_NE(ctl, nullptr);
        control_ = ctl;
        chart_ = VXControlGetAsChart(ctl);
        ASSERT_NE(chart_, nullptr);
    }
    void TearDown() override { VXReportRelease(report_); }

    testutil::ScopedRecordingUI recording_;
    VXReportHandle report_ = nullptr;
    VXControlHandle control_ = nullptr;
    VXChartHandle chart_ = nullptr;
};

TEST_F(ChartsApi, CheckedSettersLabelsAndCustomScales) {
    VXChartSetBarWidthPercent(chart_, 40);
    for (int32_t refused : {0, 101, -5}) {
        VXChartSetBarWidthPercent(chart_, refused);
        EXPECT_EQ(VXChartGetBarWidthPercent(chart_), 40) << refused;
    }
    for (int32_t kept : {1, 100}) {
        VXChartSetBarWidthPercent(chart_, kept);
        EXPECT_EQ(VXChartGetBarWidthPercent(chart_), kept);
    }
    VXChartSetSeriesCount(chart_, 1000);
    EXPECT_EQ(VXChartGetSeriesCount(chart_), 1000);
    VXChartSetSeriesCount(chart_, 1001);
    VXChartSetGroupCount(chart_, -1);
    EXPECT_EQ(VXChartGetSeriesCount(chart_), 1000);
    EXPECT_EQ(VXChartGetGroupCount(chart_), 5);

    EXPECT_EQ(Str(VXChartGroupLabel(chart_, 7)), u"");
    VXChartSetGroupLabel(chart_, 7, u"July");
    EXPECT_EQ(Str(VXChartGroupLabel(chart_, 7)), u"July");
    EXPECT_EQ(Str(VXChartGroupLabel(chart_, 6)), u"");
    VXChartSetSeriesLabel(chart_, 0, u"Sales");
    EXPECT_EQ(Str(VXChartSeriesLabel(chart_, 0)), u"Sales");

    VXChartAddFillColor(chart_, 0x123456);
    EXPECT_EQ(VXChartGetFillColorCount(chart_), 1);
    EXPECT_EQ(VXChartFillColor(chart_, 0), 0x123456u);
    EXPECT_EQ(VXChartFillColor(chart_, 1), 0u);
    EXPECT_EQ(VXChartFillColor(chart_, -1), 0u);

    VXChartAxisHandle y = VXChartGetYAxis(chart_);
    ASSERT_NE(y, nullptr);
    VXChartAxisAddCustomScale(y, 10, u"ten");
    EXPECT_EQ(VXChartAxisGetScaleCount(y), 1);
    EXPECT_EQ(Str(VXChartAxisGetScaleText(y, 0)), u"ten");
    EXPECT_EQ(VXChartAxisGetScaleValue(y, 0), 10.0);
    for (int32_t outside : {-1, 1}) {
        EXPECT_EQ(Str(VXChartAxisGetScaleText(y, outside)), u"");
        EXPECT_EQ(VXChartAxisGetScaleValue(y, outside), 0.0);
    }
    VXChartAxisEmptyCustomScale(y);
    EXPECT_EQ(VXChartAxisGetScaleCount(y), 0);
    EXPECT_NE(VXChartAxisGetLinePen(y), nullptr);
    EXPECT_NE(VXChartGetLegendBorderPen(chart_), nullptr);
    EXPECT_NE(VXChartGetTitleFont(chart_), nullptr);
}

TEST_F(ChartsApi, SeriesCollection) {
    VXChartSeriessHandle series = VXChartGetSeries(chart_);
    ASSERT_NE(series, nullptr);
    const int32_t base = VXChartSeriessGetCount(series);
    VXChartSeriesHandle moved = VXChartSeriessAdd(series);
    ASSERT_NE(moved, nullptr);
    VXChartSeriesSetChartType(moved, 3);
    VXChartSeriessAdd(series);
    VXChartSeriessAdd(series);
    const int32_t first = base + 1;
    VXChartSeriessChangeItemOrder(series, first, first + 2);
    EXPECT_EQ(VXChartSeriessItemAt(series, first + 2), moved);
    EXPECT_EQ(VXChartSeriesGetChartType(VXChartSeriessItemAt(series, first + 2)), 3);
    EXPECT_EQ(VXChartSeriessItemAt(series, 0), nullptr);
    VXChartSeriessRemove(series, first + 2);
    EXPECT_EQ(VXChartSeriessGetCount(series), base + 2);
    VXChartSeriessRemoveAll(series);
    EXPECT_EQ(VXChartSeriessGetCount(series), 0);
}

VXChartHandle g_seen = nullptr;

void FillChart(VXReportHandle, VXChartHandle chart) {
    g_seen = chart;
    VXChartSetGroupCount(chart, 3);
    VXChartSetSeriesCount(chart, 2);
    const char16_t* months[] = {u"Jan", u"Feb", u"Mar"};
    for (int32_t g = 0; g < 3; ++g) {
        VXChartSetGroupLabel(chart, g, months[g]);
        VXChartSetValue(chart, 0, g, 20.0 * (g + 1));
        VXChartSetValue(chart, 1, g, 10.0 * (g + 1));
    }
    VXChartSetSeriesLabel(chart, 0, u"North");
    VXChartSetSeriesLabel(chart, 1, u"South");
}

// The event's handle is the control's own; the exported PDF holds vector drawing only, with the
// title, the legend, the scale and category texts and the value labels.
TEST_F(ChartsApi, RequestDataFillsAnExportedChart) {
    VXControlSetName(control_, u"Sales");
    VXControlSetWidth(control_, 16);
    VXControlSetHeight(control_, 10);
    VXChartSetTitle(chart_, u"Quarter sales");
    VXChartSetLegendValueVisible(chart_, 1);
    VXChartSetLegendShowSum(chart_, 1);
    VXChartSeriessHandle series = VXChartGetSeries(chart_);
    VXChartSeriessRemoveAll(series);
    for (int i = 0; i < 2; ++i) {
        VXChartSeriesHandle s = VXChartSeriessAdd(series);
        VXChartSeriesSetLabelText(s, u"[#ChartVar(YVal)#]");
    }
    VXChartAxisSetMax(VXChartGetYAxis(chart_), 100);
    VXChartAxisSetSpace(VXChartGetYAxis(chart_), 20);
    VXAttachEventChartRequestData2(report_, FillChart);
    g_seen = nullptr;
    VXBinaryObjectHandle pdf = VXReportExportDirectToBinaryObject(report_, 5);
    for (const auto& shown : recording_.ui.shown) ADD_FAILURE() << marvane::Utf16ToUtf8(shown.text);
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(static_cast<void*>(g_seen),
              static_cast<void*>(VXReportControlByName(report_, u"Sales")));
    testutil::TempFolder dir;
    const std::string path = dir.path() + "chart.pdf";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(VXBinaryObjectGetDataBuf(pdf)),
               VXBinaryObjectGetDataSize(pdf));
    int status = 0;
    testutil::RunCommand("qpdf --check '" + path + "' > /dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    const std::string images = testutil::RunCommand("pdfimages -list '" + path + "'", &status);
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;  // header lines only
    const std::string text = testutil::RunCommand("pdftotext -layout '" + path + "' -", &status);
    for (const char* word : {"Quarter sales", "North", "South", "合计", "Jan", "Feb", "Mar", "0",
                             "20", "40", "60", "80", "100", "30", "120", "180"})
        EXPECT_NE(text.find(word), std::string::npos) << word << "\n" << text;
    EXPECT_LT(text.find("Jan"), text.find("Feb"));
    EXPECT_LT(text.find("Feb"), text.find("Mar"));
}

// Bars of 25, 50, 75 and 100 on a fixed 0..100 axis, rasterised at 150 dpi and measured with
// Pillow: their heights are 1:2:3:4 within 2 pixels and they stand on one line.
TEST_F(ChartsApi, BarHeightsMeasuredOnThePage) {
    VXControlSetWidth(control_, 16);
    VXControlSetHeight(control_, 10);
    VXChartSetLegendVisible(chart_, 0);
    VXChartSetSingleSeriesColored(chart_, 0);
    VXChartSetGroupCount(chart_, 4);
    VXChartSetSeriesCount(chart_, 1);
    VXChartSeriessHandle series = VXChartGetSeries(chart_);
    VXChartSeriessRemoveAll(series);
    VXChartSeriesHandle s = VXChartSeriessAdd(series);
    VXChartSeriesSetFillColorAuto(s, 0);
    VXChartSeriesSetFillColor(s, 0x0000CC);  // red 204
    VXPenSetWidth(VXChartSeriesGetBorderPen(s), 0);  // no outline over the fill's edges
    VXChartAxisSetMax(VXChartGetYAxis(chart_), 100);
    for (int32_t g = 0; g < 4; ++g) VXChartSetValue(chart_, 0, g, 25.0 * (g + 1));
    VXBinaryObjectHandle pdf = VXReportExportDirectToBinaryObject(report_, 5);
    ASSERT_NE(pdf, nullptr);
    testutil::TempFolder dir;
    std::ofstream(dir.path() + "bars.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(VXBinaryObjectGetDataBuf(pdf)),
               VXBinaryObjectGetDataSize(pdf));
    std::ofstream(dir.path() + "measure.py") << R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
w, h = im.size
px = im.load()
bars = []  # (left, top, bottom) of each run of red columns
inside = False
for x in range(w):
    ys = [y for y in range(h) if px[x, y] == (204, 0, 0)]
    if ys and not inside:
        bars.append([x, min(ys), max(ys)])
    elif ys:
        bars[-1][1] = min(bars[-1][1], min(ys))
        bars[-1][2] = max(bars[-1][2], max(ys))
    inside = bool(ys)
print(" ".join("%d,%d" % (b[1], b[2]) for b in bars))
)";
    int status = 0;
    testutil::RunCommand("cd '" + dir.path() + "' && pdftoppm -r 150 -f 1 -l 1 -png bars.pdf page",
                         &status);
    ASSERT_EQ(status, 0);
    const std::string out = testutil::RunCommand(
        "cd '" + dir.path() + "' && /usr/bin/python3 measure.py page-1.png", &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream in(out);
    std::vector<std::pair<int, int>> bars;
    std::string item;
    while (in >> item) {
        int top = 0, bottom = 0;
        ASSERT_EQ(std::sscanf(item.c_str(), "%d,%d", &top, &bottom), 2) << out;
        bars.emplace_back(top, bottom);
    }
    ASSERT_EQ(bars.size(), 4u) << out;
    const int unit = bars[0].second - bars[0].first + 1;
    ASSERT_GT(unit, 10);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(bars[i].second, bars[0].second, 2) << i;
        EXPECT_NEAR(bars[i].second - bars[i].first + 1, unit * (i + 1), 2) << i << ": " << out;
    }
}

}  // namespace
