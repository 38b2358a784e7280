// Charts through the C functions, as a program calls them: the checked setters, labels, custom
// scales, the series collection, and a chart filled by the data-request event and exported to
// PDF (read back with pdftotext and pdfimages); the geometry of bars, stacks, columns and flat
// and 3-D pies measured with Pillow on the page rasterised at 150 dpi, and the texts of types
// that cannot share a chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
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

// Fill colours the page measurements look for (COLORREF: 0x00BBGGRR) and their RGB.
constexpr uint32_t kRed = 0x0000CC, kGreen = 0x00AA00;
constexpr const char* kRedHex = "cc0000";
constexpr const char* kGreenHex = "00aa00";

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

    // A 16 x 10 cm chart without legend on a fixed 0..100 axis, its series removed.
    void PlainChart() {
        VXControlSetWidth(control_, 16);
        VXControlSetHeight(control_, 10);
        VXChartSetLegendVisible(chart_, 0);
        VXChartSetSingleSeriesColored(chart_, 0);
        VXChartAxisSetMax(VXChartGetYAxis(chart_), 100);
        VXChartSeriessRemoveAll(VXChartGetSeries(chart_));
    }
    // A series of the type in a fixed colour (COLORREF) without outline over the fill's edges.
    void AddSeries(int32_t type, uint32_t colour) {
        VXChartSeriesHandle s = VXChartSeriessAdd(VXChartGetSeries(chart_));
        VXChartSeriesSetChartType(s, type);
        VXChartSeriesSetFillColorAuto(s, 0);
        VXChartSeriesSetFillColor(s, colour);
        VXPenSetWidth(VXChartSeriesGetBorderPen(s), 0);
    }
    // One group of two series of the type, red and green, holding a and b.
    void TwoSeries(int32_t type, double a, double b) {
        AddSeries(type, kRed);
        AddSeries(type, kGreen);
        VXChartSetGroupCount(chart_, 1);
        VXChartSetSeriesCount(chart_, 2);
        VXChartSetValue(chart_, 0, 0, a);
        VXChartSetValue(chart_, 1, 0, b);
    }
    // Exports the report to dir/page.pdf and rasterises its first page at 150 dpi (page-1.png).
    void ExportPage() {
        VXBinaryObjectHandle pdf = VXReportExportDirectToBinaryObject(report_, 5);
        ASSERT_NE(pdf, nullptr);
        std::ofstream(dir_.path() + "page.pdf", std::ios::binary)
            .write(reinterpret_cast<const char*>(VXBinaryObjectGetDataBuf(pdf)),
                   VXBinaryObjectGetDataSize(pdf));
        int status = 0;
        testutil::RunCommand(
            "cd '" + dir_.path() + "' && pdftoppm -r 150 -f 1 -l 1 -png page.pdf page", &status);
        ASSERT_EQ(status, 0);
    }
    // What the measuring script prints for the arguments on the rasterised page.
    std::string Measure(const std::string& args) {
        std::ofstream(dir_.path() + "measure.py") << kMeasure;
        int status = 0;
        const std::string out = testutil::RunCommand(
            "cd '" + dir_.path() + "' && /usr/bin/python3 measure.py page-1.png " + args, &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    std::string PageText() {
        return testutil::RunCommand("pdftotext -layout '" + dir_.path() + "page.pdf' -");
    }

    // Pillow on the page. "columns RRGGBB" / "rows RRGGBB": the runs of pixel columns (rows)
    // holding the colour, each "first,last,low,high" (low..high the extent across). "pie C1 C2
    // ...": the box around the colours, then the colour index met at every degree on the circle
    // of half its radius, counter-clockwise from +x, printed where it changes ("deg:index").
    // "ellipse C1 ... / D1 ...": the box of the first colours and the box of the second (each
    // "left,top,right,bottom"), then the share of the second colours' pixels that lie below the
    // middle of the first box.
    static constexpr const char* kMeasure = R"(
import math, sys
from PIL import Image, ImageChops
im = Image.open(sys.argv[1]).convert("RGB")
w, h = im.size
def mask(hexes):
    m = Image.new("1", im.size, 0)
    for x in hexes:
        c = tuple(int(x[i:i + 2], 16) for i in (0, 2, 4))
        same = ImageChops.difference(im, Image.new("RGB", im.size, c)).convert("L")
        m = ImageChops.logical_or(m, same.point(lambda v: 255 if v == 0 else 0).convert("1"))
    return m
def runs(m, along_x):
    out, inside = [], False
    for a in range(w if along_x else h):
        box = m.crop((a, 0, a + 1, h) if along_x else (0, a, w, a + 1)).getbbox()
        if box and not inside:
            out.append([a, a, box[1] if along_x else box[0], box[3] - 1 if along_x else box[2] - 1])
        elif box:
            r = out[-1]
            r[1] = a
            r[2] = min(r[2], box[1] if along_x else box[0])
            r[3] = max(r[3], box[3] - 1 if along_x else box[2] - 1)
        inside = bool(box)
    return out
mode = sys.argv[2]
if mode in ("columns", "rows"):
    print(" ".join("%d,%d,%d,%d" % tuple(r) for r in runs(mask([sys.argv[3]]), mode == "columns")))
elif mode == "pie":
    colours = sys.argv[3:]
    box = mask(colours).getbbox()
    cx, cy, r = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2, (box[2] - box[0]) / 4
    px = im.load()
    want = [tuple(int(x[i:i + 2], 16) for i in (0, 2, 4)) for x in colours]
    seen = ""
    for d in range(360):
        p = px[int(cx + r * math.cos(math.radians(d))), int(cy - r * math.sin(math.radians(d)))]
        seen += str(want.index(p)) if p in want else "x"
    print("%d,%d,%d,%d" % box, seen)
elif mode == "ellipse":
    cut = sys.argv.index("/")
    first, second = mask(sys.argv[3:cut]), mask(sys.argv[cut + 1:])
    box = first.getbbox()
    count = lambda m: m.convert("L").histogram()[255]
    below = count(second.crop((0, (box[1] + box[3]) // 2, w, h)))
    print("%d,%d,%d,%d" % box, "%d,%d,%d,%d" % second.getbbox(), "%.3f" % (below / max(count(second), 1)))
)";

    testutil::ScopedRecordingUI recording_;
    testutil::TempFolder dir_;
    VXReportHandle report_ = nullptr;
    VXControlHandle control_ = nullptr;
    VXChartHandle chart_ = nullptr;
};

// Four numbers of a run or box ("a,b,c,d").
struct Quad {
    int a = 0, b = 0, c = 0, d = 0;
};
std::vector<Quad> Quads(const std::string& out) {
    std::istringstream in(out);
    std::vector<Quad> list;
    for (std::string item; in >> item;) {
        Quad q;
        if (std::sscanf(item.c_str(), "%d,%d,%d,%d", &q.a, &q.b, &q.c, &q.d) == 4) list.push_back(q);
    }
    return list;
}

// A chart loads and draws the same wherever its "Type" stands among its keys; an element
// without a type is passed over.
TEST_F(ChartsApi, TypeAnywhereAmongTheKeysLoadsTheSameChart) {
    const std::u16string items[] = {u"\"Name\":\"C\"",
                                    u"\"Width\":16",
                                    u"\"Height\":10",
                                    u"\"Title\":\"Sales by month\"",
                                    u"\"LegendVisible\":false",
                                    u"\"GroupCount\":3",
                                    u"\"SeriesCount\":1",
                                    u"\"GroupLabel\":\"Jan\\rFeb\\rMar\"",
                                    u"\"Value\":\"20,50,80\"",
                                    u"\"YAxis\":{\"Max\":100}",
                                    u"\"ChartSeries\":[{\"ChartType\":\"ColumnChart\"}]"};
    const size_t count = std::size(items);
    const struct {
        const char* order;
        size_t at;
    } orders[] = {{"first", 0}, {"middle", 5}, {"last", count}};
    std::string firstRaster;
    for (const auto& o : orders) {
        SCOPED_TRACE(o.order);
        std::u16string chart;
        for (size_t i = 0; i <= count; ++i) {
            if (i == o.at)
                chart += std::u16string(chart.empty() ? u"" : u",") + u"\"Type\":\"Chart\"";
            if (i < count) chart += (chart.empty() ? u"" : u",") + items[i];
        }
        const std::u16string text =
            u"{\"Version\":\"7.0.0.0\",\"ReportHeader\":[{\"Height\":11,\"Control\":["
            u"{\"Name\":\"X\",\"Border\":{\"Styles\":\"[DrawTop]\"}},{" +
            chart + u"}]}]}";
        ASSERT_EQ(VXReportLoadFromStr(report_, text.c_str()), 1);
        EXPECT_EQ(VXReportControlByName(report_, u"X"), nullptr);
        VXChartHandle loaded = VXControlGetAsChart(VXReportControlByName(report_, u"C"));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(Str(VXChartGetTitle(loaded)), u"Sales by month");
        EXPECT_EQ(VXChartGetGroupCount(loaded), 3);
        EXPECT_EQ(VXChartValue(loaded, 0, 1), 50);
        VXChartSeriessHandle series = VXChartGetSeries(loaded);
        ASSERT_EQ(VXChartSeriessGetCount(series), 1);
        EXPECT_EQ(VXChartSeriesGetChartType(VXChartSeriessItemAt(series, 1)), 11);
        ExportPage();
        const std::string page = PageText();
        EXPECT_NE(page.find("Sales by month"), std::string::npos) << page;
        EXPECT_NE(page.find("Feb"), std::string::npos) << page;
        std::ifstream png(dir_.path() + "page-1.png", std::ios::binary);
        const std::string raster((std::istreambuf_iterator<char>(png)), {});
        ASSERT_FALSE(raster.empty());
        if (o.at == 0) {
            firstRaster = raster;
            continue;
        }
        EXPECT_TRUE(raster == firstRaster) << "the page differs from the usual order's";
    }
}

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

// Bars, negative bars, stacks and columns of 16 x 10 cm charts, rasterised at 150 dpi and
// measured with Pillow (within 2 pixels): bars of 25..100 centred on equal category spans; on
// -50..50 a bar of -20 hangs from the zero line 0.4 as long as a 50 bar stands; a percent stack of
// 1 and 3 splits 25/75; columns of 20, 40, 60 start on one line and are 1:2:3 long.
TEST_F(ChartsApi, BarsStacksAndColumnsMeasuredOnThePage) {
    PlainChart();
    AddSeries(1, kRed);
    VXChartSetGroupCount(chart_, 4);
    VXChartSetSeriesCount(chart_, 1);
    for (int32_t g = 0; g < 4; ++g) VXChartSetValue(chart_, 0, g, 25.0 * (g + 1));
    ExportPage();
    std::vector<Quad> bars = Quads(Measure(std::string("columns ") + kRedHex));
    ASSERT_EQ(bars.size(), 4u);
    const double step = ((bars[3].a + bars[3].b) - (bars[0].a + bars[0].b)) / 6.0;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR((bars[i].a + bars[i].b) / 2.0, (bars[0].a + bars[0].b) / 2.0 + step * i, 2) << i;
        EXPECT_NEAR(bars[i].b - bars[i].a, bars[0].b - bars[0].a, 2) << i;
    }

    TearDown();
    SetUp();
    PlainChart();
    AddSeries(1, kRed);
    VXChartAxisSetMin(VXChartGetYAxis(chart_), -50);
    VXChartAxisSetMax(VXChartGetYAxis(chart_), 50);
    VXChartSetGroupCount(chart_, 2);
    VXChartSetSeriesCount(chart_, 1);
    VXChartSetValue(chart_, 0, 0, -20);
    VXChartSetValue(chart_, 0, 1, 50);
    ExportPage();
    bars = Quads(Measure(std::string("columns ") + kRedHex));
    ASSERT_EQ(bars.size(), 2u);
    const int zero = bars[1].d;  // the 50 bar stands on the zero line
    EXPECT_NEAR(bars[0].c, zero, 2);
    EXPECT_NEAR(bars[0].d - bars[0].c, (bars[1].d - bars[1].c) * 0.4, 2);

    TearDown();
    SetUp();
    PlainChart();
    TwoSeries(10, 1, 3);
    ExportPage();
    const std::vector<Quad> low = Quads(Measure(std::string("columns ") + kRedHex));
    const std::vector<Quad> high = Quads(Measure(std::string("columns ") + kGreenHex));
    ASSERT_EQ(low.size(), 1u);
    ASSERT_EQ(high.size(), 1u);
    const double total = low[0].d - high[0].c + 1;
    EXPECT_NEAR(low[0].d - low[0].c + 1, total / 4, 2);
    EXPECT_NEAR(high[0].d, low[0].c - 1, 2);  // the second block stands on the first

    TearDown();
    SetUp();
    PlainChart();
    AddSeries(11, kRed);
    VXChartSetGroupCount(chart_, 3);
    VXChartSetSeriesCount(chart_, 1);
    for (int32_t g = 0; g < 3; ++g) VXChartSetValue(chart_, 0, g, 20.0 * (g + 1));
    ExportPage();
    const std::vector<Quad> columns = Quads(Measure(std::string("rows ") + kRedHex));
    ASSERT_EQ(columns.size(), 3u);
    const double unit = (columns[2].d - columns[2].c + 1) / 3.0;
    ASSERT_GT(unit, 10);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(columns[i].c, columns[0].c, 1) << i;
        EXPECT_NEAR(columns[i].d - columns[i].c + 1, unit * (i + 1), 2) << i;
    }
}

// Pies on the page: a pie of 1 and 3, sampled on the circle of half its radius, turns from the
// first series to the second at 90 degrees (counter-clockwise from +x) and back at 360; five
// pies lie 3 by 2; a 3-D pie of two equal values seen at 60 degrees has a top face half as high
// as wide (the layout's ratio, cos 60) and its darker wall below the front.
TEST_F(ChartsApi, PiesMeasuredOnThePage) {
    PlainChart();
    TwoSeries(2, 1, 3);
    ExportPage();
    const std::string out = Measure(std::string("pie ") + kRedHex + " " + kGreenHex);
    const size_t space = out.find(' ');
    ASSERT_NE(space, std::string::npos) << out;
    const std::string seen = out.substr(space + 1, 360);
    ASSERT_EQ(seen.size(), 360u) << out;
    // The first series from 0 to 90 degrees, the second from 90 to 360; the boundaries themselves
    // may be drawn in a blend of both.
    for (int d = 0; d < 360; ++d) {
        if (std::abs(d - 90) <= 2 || d <= 2 || d >= 357) continue;
        EXPECT_EQ(seen[static_cast<size_t>(d)], d < 90 ? '0' : '1') << d << ": " << seen;
    }
    EXPECT_NEAR(static_cast<double>(seen.find('1', 45)), 90, 2) << seen;

    TearDown();
    SetUp();
    PlainChart();
    AddSeries(2, kRed);
    AddSeries(2, kGreen);
    VXChartSetGroupCount(chart_, 5);
    VXChartSetSeriesCount(chart_, 2);
    for (int32_t g = 0; g < 5; ++g) {
        VXChartSetValue(chart_, 0, g, 1);
        VXChartSetValue(chart_, 1, g, 1 + g);
    }
    ExportPage();
    EXPECT_EQ(Quads(Measure(std::string("columns ") + kRedHex)).size(), 3u);
    EXPECT_EQ(Quads(Measure(std::string("rows ") + kRedHex)).size(), 2u);

    TearDown();
    SetUp();
    PlainChart();
    TwoSeries(2, 1, 1);
    VXChartSetChart3D(chart_, 1);
    VXChartSetChart3DViewAngle(chart_, 60);
    ExportPage();
    // The darker shades: each channel less 30/255 of itself.
    const std::string faces = Measure(std::string("ellipse ") + kRedHex + " " + kGreenHex +
                                      " / b40000 009600");
    const std::vector<Quad> boxes = Quads(faces);
    ASSERT_EQ(boxes.size(), 2u) << faces;
    const Quad top = boxes[0], wall = boxes[1];
    const double width = top.c - top.a, height = top.d - top.b;
    ASSERT_GT(width, 50);
    EXPECT_NEAR(height / width, 0.5, 0.01) << faces;
    // The wall's shade lies below the front (the slices' outlines in it go round the top face).
    EXPECT_GT(wall.d, top.d + 20) << faces;
    EXPECT_GT(std::atof(faces.substr(faces.rfind(' ') + 1).c_str()), 0.9) << faces;
}

// Types that cannot share a chart show their language text on the page instead of a plot.
TEST_F(ChartsApi, ConflictingTypesShowTheirTextInThePdf) {
    const struct {
        int32_t first, second;
        const char* english;
        const char* chinese;
    } cases[] = {{2, 10, "Pie and percent charts cannot share", "饼图及百分比图不能与其它类型图表"},
                 {1, 11, "Bar charts cannot share", "横向图不能与其它非横向图"}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        PlainChart();
        AddSeries(c.first, kRed);
        AddSeries(c.second, kGreen);
        VXChartSetGroupCount(chart_, 2);
        VXChartSetSeriesCount(chart_, 2);
        for (int32_t g = 0; g < 2; ++g) VXChartSetValue(chart_, 0, g, 10);
        ExportPage();
        const std::string text = PageText();
        EXPECT_TRUE(text.find(c.english) != std::string::npos ||
                    text.find(c.chinese) != std::string::npos)
            << c.first << "+" << c.second << "\n" << text;
        EXPECT_TRUE(Quads(Measure(std::string("columns ") + kRedHex)).empty()) << "no plot";
    }
}
