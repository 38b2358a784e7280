// The chart control's data side: the chart objects and their public members, the data model
// shared with the designer, the template keys (older ones included), the label texts, the XML
// loaders, the snapshots and the axis arithmetic that needs no text measuring.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/fonts.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/chart/chart.h"
#include "engine/model/values/enums.h"
#include "engine/model/chart/charttext.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "modeltest.h"
#include "roundtriptool.h"

using namespace vexil;

namespace {

using modeltest::U8;

// Checks what a chart stores and computes, without drawing it. Tests make charts on the fixture's
// report, through Series.Add or by loading a small template whose chart is named C, then read
// values, labels and reported messages back. Tests of derived data keep an order:
// BuildSeriesGroups first, which sorts the series into groups by chart type, then ScanAxisRanges,
// and last the axis steps or label texts. SampleChart runs the same data model without a report.
class Charts : public modeltest::ModelTest {
protected:
    CVXChart* NewChart() {
        CVXControl* c = report.EnsurePageHeader()->Controls.Add(vxctChart);
        return c ? c->AsChart() : nullptr;
    }
    // A chart with `types` series.
    CVXChart* ChartOf(std::initializer_list<int32_t> types) {
        CVXChart* chart = NewChart();
        // Series.Add gives null once a chart has 1000 series, so this helper suits short lists.
        for (int32_t t : types) chart->Series.Add()->ChartType = t;
        return chart;
    }
    bool Load(const std::u16string& text) {
        return report.LoadTemplateText(text.data(), text.size());
    }
    // A template of the version whose page header holds the chart items.
    bool LoadChart(const std::u16string& items, const char16_t* version = u"7.0.0.0") {
        // The items follow the Name value directly, so a text that is not empty must begin with a
        // comma.
        return Load(std::u16string(u"{\"Version\":\"") + version +
                    u"\",\"PageHeader\":{\"Control\":[{\"Type\":\"Chart\",\"Name\":\"C\"" + items +
                    u"}]}}");
    }
    // Finds the chart by the name LoadChart gives it; null when the report has no such control.
    CVXChart* Loaded() {
        CVXControl* c = report.ControlByName(u"C");
        return c ? c->AsChart() : nullptr;
    }
    std::u16string SavePlain() {
        // The kind stays set on the report after the call, so later saves of the same report are
        // plain JSON too.
        report.SaveKind = CVXReport::kSaveKindPlainJson;
        return report.SaveToStr();
    }
    static bool Contains(const std::u16string& text, const std::u16string& part) {
        return text.find(part) != std::u16string::npos;
    }
    // Searches the messages recorded since the last clear. A test that needs to know which call
    // reported, or that none did, must clear the list first.
    bool Shown(const std::u16string& part) const {
        for (const auto& s : recording.ui.shown)
            if (Contains(s.text, part)) return true;
        return false;
    }

    CVXReport report;
};

// A designer-side chart: sample data, its own text builder without parameters.
class SampleChart : public CvxChartBaseImpl {
public:
    SampleChart() : CvxChartBaseImpl(true) {
        // The base gets pointers to members of this class. They need no separate ownership, but
        // the base's own constructor and destructor run while these members do not exist.
        XAxis = &x;
        YAxis = &y;
        Y2Axis = &y2;
        SeriesList.push_back(&series);
    }
    // This chart has no label texts to offer: a caller gets null here, where the engine's chart
    // gives a builder.
    std::unique_ptr<CvxChartTextBuilder> CreateTextBuilder(const std::u16string&) override {
        return nullptr;
    }
    CvxChartAxisImpl x, y, y2;
    CvxChartSeriesImpl series;
};

}  // namespace

// ---- Objects ------------------------------------------------------------------------------------

TEST_F(Charts, NewChartDefaultsAndPartsAtTheirHandles) {
    CVXChart* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->GroupCount, 5);
    EXPECT_EQ(chart->SeriesCount, 2);
    EXPECT_EQ(chart->Series.GetCount(), 0);
    EXPECT_EQ(chart->GetTypeCode(), 20u);
    EXPECT_EQ(chart->GetRecordset()->GetOwnerKind(), CVXRecordset::kOwnerChart);
    EXPECT_EQ(chart->GetYAxis()->TextFormat, u"0.##");
    EXPECT_EQ(chart->GetYAxis()->CoordLinePen.Color, 0xFFC4C4u);
    EXPECT_EQ(chart->GetYAxis()->GetName(), u"::ChartAxis");
    // Handles of the object model are the addresses of the model's base parts.
    CVXControl* asControl = chart;
    CVXObject* axisObject = chart->GetXAxis();
    CVXChartSeries* series = chart->Series.Add();
    CVXObject* seriesObject = series;
    // Casting to void* drops the types, so raw addresses are compared. Placing another base class
    // with data ahead of CVXControl or CVXObject would shift that part and fail here.
    EXPECT_EQ(static_cast<void*>(asControl), static_cast<void*>(chart));
    EXPECT_EQ(static_cast<void*>(axisObject), static_cast<void*>(chart->GetXAxis()));
    EXPECT_EQ(static_cast<void*>(seriesObject), static_cast<void*>(series));
    EXPECT_EQ(series->GetTypeCode(), 48u);
    EXPECT_EQ(chart->GetXAxis()->GetTypeCode(), 47u);
    EXPECT_EQ(series->ValueFormat, u"0.##");
    EXPECT_EQ(series->MarkerSize, 4);
    EXPECT_EQ(series->MarkerColor, 0xFFFFFFu);
}

TEST_F(Charts, CheckedWritersIgnoreValuesOutOfRange) {
    CVXChart* chart = NewChart();
    // 70 and 2 are the values a new chart starts with, which a refused value leaves alone. The
    // rows share one chart, so their order matters: after the row that sets the bar width to 1, a
    // refused width would have to expect 1, not 70. Accepted limits are tested beside refused
    // ones: 1 against 0 for the width, and 1000 against 1001 for the counts.
    struct Case {
        void (CVXChart::*set)(int32_t);
        int32_t CvxChartBaseImpl::*field;
        int32_t value, expected;
    } cases[] = {
        {&CVXChart::SetBarWidthPercent, &CvxChartBaseImpl::BarWidthPercent, 0, 70},
        {&CVXChart::SetBarWidthPercent, &CvxChartBaseImpl::BarWidthPercent, 101, 70},
        {&CVXChart::SetBarWidthPercent, &CvxChartBaseImpl::BarWidthPercent, 1, 1},
        {&CVXChart::SetSeriesCount, &CvxChartBaseImpl::SeriesCount, 1001, 2},
        {&CVXChart::SetSeriesCount, &CvxChartBaseImpl::SeriesCount, -1, 2},
        {&CVXChart::SetSeriesCount, &CvxChartBaseImpl::SeriesCount, 0, 0},
        {&CVXChart::SetGroupCount, &CvxChartBaseImpl::GroupCount, 1000, 1000},
    };
    for (const Case& c : cases) {
        (chart->*c.set)(c.value);
        EXPECT_EQ(chart->*c.field, c.expected) << c.value;
    }
}

TEST_F(Charts, PointsOutsideTheSeriesCount) {
    CVXChart* chart = NewChart();
    chart->AddXYValue(2, 1, 2);  // SeriesCount is 2
    EXPECT_TRUE(Shown(u"IVXChart::AddXYValue"));
    recording.ui.shown.clear();
    // AddXYZValue drops an index that is too high or negative without a message, where AddXYValue
    // above reports the high one.
    chart->AddXYZValue(2, 1, 2, 3);
    chart->AddXYZValue(-1, 1, 2, 3);
    EXPECT_TRUE(recording.ui.shown.empty());
    EXPECT_EQ(chart->XYZValueCount(2), 0);
    EXPECT_EQ(chart->XYZValueCount(-1), 0);
    // A negative index passes AddXYValue's check: stored, never drawn.
    chart->AddXYValue(-1, 5, 6);
    EXPECT_EQ(chart->XYZValueCount(-1), 1);
    EXPECT_TRUE(recording.ui.shown.empty());
    chart->AddXYValue(1, 7, 8);
    // The point has x 7 and y 8, so reading 8 also shows that the two are not swapped.
    EXPECT_DOUBLE_EQ(chart->YValue(1, 0), 8);
    EXPECT_TRUE(chart->DataChanged);
}

TEST_F(Charts, LabelsAndValuesOfThePublicInterface) {
    CVXChart* chart = ChartOf({1});
    chart->Series.GetAt(0)->SeriesName = u"Named";
    chart->SetSeriesLabel(1, nullptr);
    chart->SetGroupLabel(0, u"Jan");
    chart->SetValue(1, 4, 2.5);
    // SetSeriesLabel stores a label apart from SeriesName, and the null given for series 1 reads
    // back as an empty text.
    EXPECT_EQ(chart->SeriesLabel(0), u"");  // no fallback to the series name
    EXPECT_EQ(chart->SeriesLabel(1), u"");
    EXPECT_EQ(chart->GroupLabel(0), u"Jan");
    EXPECT_DOUBLE_EQ(chart->Value(1, 4), 2.5);
    // The arguments are series, then group. Nothing was stored at series 4, group 1, so the
    // swapped pair reads as 0.
    EXPECT_DOUBLE_EQ(chart->Value(4, 1), 0);
    // Chart without series: not XY, EmptyValues empties the values.
    CVXChart* bare = NewChart();
    bare->SetValue(0, 0, 1);
    bare->EmptyValues();
    EXPECT_TRUE(bare->Values.empty());
    // An XY chart empties its points and keeps the values.
    chart->Series.GetAt(0)->ChartType = 5;
    chart->AddXYZValue(0, 1, 1, 1);
    chart->EmptyValues();
    EXPECT_EQ(chart->XYZValueCount(0), 0);
    EXPECT_DOUBLE_EQ(chart->Value(1, 4), 2.5);
}

TEST_F(Charts, SeriesCollectionKeepsTheDrawingListInStep) {
    CVXChart* chart = ChartOf({1, 2, 3, 4});
    for (int i = 0; i < 4; ++i) chart->Series.GetAt(i)->SeriesName = std::u16string(1, u'a' + i);
    // Joins the names from the collection and from the drawing list and compares them, so each
    // call checks that both lists have the same order, whatever the expected order is.
    auto order = [&] {
        std::string names, list;
        for (int i = 0; i < chart->Series.GetCount(); ++i) names += U8(chart->Series.GetAt(i)->SeriesName);
        for (CvxChartSeriesImpl* s : chart->SeriesList) list += U8(s->SeriesName);
        EXPECT_EQ(names, list);
        return names;
    };
    // Item numbers here count from 1, unlike those of GetAt: item 3 of "abcd" is c, and the new
    // place 0 puts it in front.
    chart->Series.ChangeItemOrder(3, 0);
    EXPECT_EQ(order(), "cabd");
    // There are four items, so number 5 names none of them and the order stays.
    chart->Series.ChangeItemOrder(5, 1);
    EXPECT_EQ(order(), "cabd");
    // The name is found without regard to case, and the target 9, past the end, puts the item
    // last.
    chart->Series.ChangeItemOrder(chart->Series.IndexByName(u"C"), 9);
    EXPECT_EQ(order(), "abdc");
    // Counted from 1, item 2 of "abdc" is b.
    chart->Series.RemoveItem(2);
    EXPECT_EQ(order(), "adc");
    chart->Series.RemoveAllItems();
    EXPECT_TRUE(chart->SeriesList.empty());
}

// A chart has at most 1000 series of either kind: Add refuses the next with a report, a
// template's series past them are read and left out, and the drawing lists hold 1000.
TEST_F(Charts, AtMostAThousandSeries) {
    CVXChart* chart = ChartOf({});
    for (int i = 0; i < 1000; ++i) ASSERT_NE(chart->Series.Add(), nullptr) << i;
    EXPECT_EQ(chart->Series.Add(), nullptr);
    EXPECT_TRUE(Shown(u"at most 1000 series"));
    std::string series;
    // 1005 entries, so exactly 5 lie past the limit, the number the message below must name.
    for (int i = 0; i < 1005; ++i) series += (i ? "," : "") + std::string(R"({"ChartType":"BarChart"})");
    CVXReport loaded;
    const std::u16string text = marvane::Utf8ToUtf16(
        R"({"Version":"7.0.0.0","ReportHeader":[{"Name":"H","Height":5,"Control":[)"
        R"({"Type":"Chart","Name":"C","Width":5,"Height":4,"ChartSeries":[)" + series +
        R"(]},{"Type":"StaticBox","Name":"After","Width":2,"Height":1}]}]})");
    ASSERT_TRUE(loaded.LoadFromStr(text.c_str()));
    CVXChart* c = loaded.FindControlByName(u"C")->AsChart();
    EXPECT_EQ(c->Series.GetCount(), 1000);
    EXPECT_NE(loaded.FindControlByName(u"After"), nullptr) << "the template goes on after them";
    EXPECT_TRUE(Shown(u"The chart C names 5 series past the 1000 a chart may have"));
    // Building the groups fills DrawSeries, so its size shows whether a surplus series got through
    // to drawing.
    c->BuildSeriesGroups();
    EXPECT_EQ(c->DrawSeries.size(), 1000u);
}

TEST_F(Charts, CustomScalesOutOfRange) {
    CVXChartAxis* axis = NewChart()->GetYAxis();
    axis->AddCustomScale(5, u"five");
    // A null text still makes a scale: it has the value 9, and it counts.
    axis->AddCustomScale(9, nullptr);
    EXPECT_EQ(axis->ScaleCount(), 2);
    EXPECT_EQ(axis->GetScaleText(0), u"five");
    // Indexes just outside both ends are answered with an empty text or 0, not with a report.
    EXPECT_EQ(axis->GetScaleText(-1), u"");
    EXPECT_EQ(axis->GetScaleText(2), u"");
    EXPECT_DOUBLE_EQ(axis->GetScaleValue(1), 9);
    EXPECT_DOUBLE_EQ(axis->GetScaleValue(-1), 0);
    EXPECT_DOUBLE_EQ(axis->GetScaleValue(2), 0);
}

TEST_F(Charts, AssignCopiesSettingsSeriesAndValuesOnly) {
    CVXChart* source = ChartOf({3, 1});
    source->Title = u"T";
    source->SetValue(0, 1, 4);
    source->SetGroupLabel(1, u"Feb");
    source->GetYAxis()->Max = 50;
    source->GetYAxis()->AddCustomScale(1, u"x");
    source->GetRecordset()->AddField(u"amount", kFieldFloat);
    source->Series.GetAt(1)->MarkerPen.Width = 3;
    // The target starts with its own series, point and fill colour, to show which of these Assign
    // replaces and which it leaves.
    CVXChart* target = ChartOf({5});
    target->AddXYZValue(0, 1, 2, 3);
    target->AddFillColor(0x123456);
    target->Assign(*source);
    EXPECT_EQ(target->Title, u"T");
    EXPECT_DOUBLE_EQ(target->Value(0, 1), 4);
    EXPECT_EQ(target->GroupLabel(1), u"Feb");
    EXPECT_DOUBLE_EQ(target->GetYAxis()->Max, 50);
    // Max came across with the axis settings, but the custom scale did not.
    EXPECT_EQ(target->GetYAxis()->ScaleCount(), 0);
    // The field list of the chart's recordset is copied as well.
    EXPECT_EQ(target->GetRecordset()->GetFields().Count(), 1);
    ASSERT_EQ(target->Series.GetCount(), 2);
    // The target's one old series is gone from the drawing list too; a stale pointer there would
    // show as a third entry.
    ASSERT_EQ(target->SeriesList.size(), 2u);
    EXPECT_EQ(target->SeriesList[0]->ChartType, 3);
    EXPECT_DOUBLE_EQ(target->Series.GetAt(1)->MarkerPen.Width, 3);
    // Points and fill colours stay as they were.
    EXPECT_EQ(target->XYZValueCount(0), 1);
    EXPECT_EQ(target->GetFillColorCount(), 1);
}

// ---- Data model ---------------------------------------------------------------------------------

TEST_F(Charts, ItemColours) {
    CVXChart* chart = ChartOf({1, 1});
    // Grouping fills the draw list, so it is done before asking for item colours.
    chart->BuildSeriesGroups();
    // GetFillColor reads the custom list alone. That list is empty here, so index 0 gives 0 just
    // as -1 does, while GetItemFillColor falls back to the palette.
    EXPECT_EQ(chart->GetFillColor(-1), 0u);
    EXPECT_EQ(chart->GetFillColor(0), 0u);
    struct Case {
        int32_t index;
        uint32_t expected;
        const char* why;
    } palette[] = {
        {0, 0x339900, "palette entry 0"},
        {19, 0xDD99FF, "last palette entry"},
        // Cycle 1 of entry 0: R 196, G (153 + 120) mod 255 = 18, B (51 + 90) mod 255 = 141.
        {20, 0x8D12C4, "entry 0 varied by cycle 1"},
    };
    for (const Case& c : palette) EXPECT_EQ(chart->GetItemFillColor(c.index), c.expected) << c.why;
    // A series with its own colour, unless one series colours its groups.
    chart->Series.GetAt(1)->FillColorAuto = false;
    chart->Series.GetAt(1)->FillColor = 0x010203;
    EXPECT_EQ(chart->GetItemFillColor(1), 0x010203u);
    // A custom list of two: index 3 is entry 1 in cycle 1.
    chart->AddFillColor(0x000010);
    chart->AddFillColor(0x000020);
    EXPECT_EQ(chart->GetItemFillColor(0), 0x10u);
    // Index 3 is 1 x 2 + 1. The sums give blue 207, green (197 + 120) mod 255 = 62 and red (32 +
    // 73 + 196) mod 255 = 46, with red in the lowest byte. In C++ the remainder binds tighter than
    // the shift, and the shift tighter than the bitwise or, so the expression needs no more
    // brackets.
    EXPECT_EQ(chart->GetItemFillColor(3), uint32_t{117 + 90} << 16 | (197 + 120) % 255 << 8 |
                                              (0x20 + 73 + 196) % 255);
    // White goes from 255 to 225 in each channel, and black from 0 to 120.
    EXPECT_EQ(CvxChartBaseImpl::DarkenColor(0xFFFFFF), 0xE1E1E1u);
    EXPECT_EQ(CvxChartBaseImpl::LightenColor(0x000000), 0x787878u);
}

TEST_F(Charts, LabelLookUps) {
    CVXChart* chart = NewChart();
    // The bound for numbers is this count, not the labels stored: 11 is accepted although group 11
    // has no label, and 12 is refused.
    chart->GroupCount = 12;
    chart->SetGroupLabel(3, u"Mar");
    chart->SetGroupLabel(1, u"Mar");
    struct Case {
        const char16_t* text;
        bool numbers;
        int32_t expected;
        const char* why;
    } cases[] = {
        {u"Mar", false, 1, "the lowest index of equal labels"},
        {u"mar", true, -1, "labels compare exactly"},
        {u"", true, 0, "an empty text is digits only"},
        {u"11", true, 11, "a number below the count"},
        {u"12", true, -1, "a number at the count"},
        {u"5", false, -1, "numbers not allowed"},
        {u"1e1", true, -1, "digits only"},
        {u"99999999999", true, -1, "a long digit run"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chart->GroupIndexByLabel(c.text, c.numbers), c.expected) << c.why;
    // Series use their own count, which is 2 in a new chart: 1 is the last number accepted.
    EXPECT_EQ(chart->SeriesIndexByLabel(u"1", true), 1);
    EXPECT_EQ(chart->SeriesIndexByLabel(u"2", true), -1);
}

TEST_F(Charts, SeriesGroupsByType) {
    CVXChart* chart = ChartOf({1, 3, 1});
    chart->SeriesCount = 0;
    chart->BuildSeriesGroups();
    EXPECT_EQ(chart->SeriesCount, 3);  // raised to the series objects
    ASSERT_EQ(chart->SeriesGroups.size(), 2u);
    // Members keep the index of their series in the chart, so the group of type 1 holds 0 and 2,
    // with the type 3 series between them in a group of its own.
    const auto& bars = chart->SeriesGroups[0]->Members;
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].index, 0);
    EXPECT_EQ(bars[1].index, 2);
    EXPECT_EQ(chart->SeriesGroups[1]->GetChartType(), 3);
    // Each of the two type 1 series takes a slot beside the other; the line series takes none.
    EXPECT_EQ(chart->CountBarSlots(), 2);
    // Extra series draw with the settings of the first.
    CVXChart* two = ChartOf({4, 1});
    // Two series objects serve four series. Series 2 and 3 borrow the first object, of type 4, so
    // the first group gets members 0, 2 and 3, and the type 1 series stays alone in the second.
    two->SeriesCount = 4;
    two->BuildSeriesGroups();
    ASSERT_EQ(two->DrawSeries.size(), 4u);
    EXPECT_EQ(two->DrawSeries[3], two->SeriesList[0]);
    EXPECT_EQ(two->SeriesGroups[0]->Members.size(), 3u);
    EXPECT_EQ(two->CountBarSlots(), 2);  // a stacked group counts once
}

TEST_F(Charts, DesignerSampleDataLeavesNothingBehind) {
    SampleChart chart;
    // The generator raises a count of 0 to 5. RemoveSampleData takes the values and labels away
    // again but leaves the count at 5.
    chart.GroupCount = 0;
    const int32_t mask = chart.GenerateSampleData();
    EXPECT_EQ(mask, 7);
    EXPECT_EQ(chart.GroupCount, 5);
    EXPECT_EQ(chart.GetGroupLabel(4), u"Group5");
    EXPECT_EQ(chart.SeriesLabels.at(1), u"Series2");
    // Every group of series 0 gets the same value (its seed does not vary with the group).
    EXPECT_DOUBLE_EQ(chart.GetValueAt(0, 0), chart.GetValueAt(0, 4));
    EXPECT_LT(chart.GetValueAt(1, 3), 1000);
    // The mask returned by GenerateSampleData must be handed back here, since it tells what was
    // made and so what may be removed.
    chart.RemoveSampleData(mask);
    EXPECT_TRUE(chart.Values.empty());
    EXPECT_TRUE(chart.GroupLabels.empty());
    EXPECT_TRUE(chart.SeriesLabels.empty());
    EXPECT_EQ(chart.GroupCount, 5);
    // Data of its own: no sample data. An engine chart never makes any.
    chart.SetValueAt(0, 0, 1);
    EXPECT_EQ(chart.GenerateSampleData(), 0);
    EXPECT_EQ(NewChart()->GenerateSampleData(), 0);
    // XY: eight points per series, four for bubbles.
    chart.series.ChartType = 9;
    EXPECT_EQ(chart.GenerateSampleData(), 5);
    EXPECT_EQ(chart.GetXYZValueCount(1), 4);
}

// ---- Snapshots ----------------------------------------------------------------------------------

TEST_F(Charts, SnapShotsKeepTheGridTheLabelsAndTheScales) {
    CVXChart* chart = ChartOf({1});
    chart->GroupCount = 12;
    // Series 0 gets 0 to 11 and series 1 gets 100 to 111, so a value read back names its own
    // place: 111 can come from series 1, group 11 alone.
    for (int32_t g = 0; g < 12; ++g) {
        chart->SetGroupLabel(g, (u"M" + marvane::Utf8ToUtf16(std::to_string(g))).c_str());
        chart->SetValue(0, g, g);
        chart->SetValue(1, g, 100 + g);
    }
    chart->SetSeriesLabel(0, u"North");
    chart->SetSeriesLabel(1, u"South");
    chart->SetValue(2, 0, 9);   // outside the series
    chart->SetValue(0, 12, 9);  // outside the groups
    chart->GetYAxis()->Max = 200;
    chart->GetYAxis()->AddCustomScale(150, u"high");
    auto snap = std::make_unique<CvxChartSnapShot>(*chart, 7);
    // The grid is 2 x 12 doubles, 192 bytes; the bound leaves room for the labels and scales but
    // not for a large fixed table.
    EXPECT_LT(snap->GetMemorySize(), 1024u);
    EXPECT_DOUBLE_EQ(snap->GetValue(1, 11), 111);
    // The live chart holds 9 at this place, so reading 0 shows that the snapshot takes just the
    // places inside the counts. A negative index is answered with 0 as well.
    EXPECT_DOUBLE_EQ(snap->GetValue(2, 0), 0);
    EXPECT_DOUBLE_EQ(snap->GetValue(0, 12), 0);
    EXPECT_DOUBLE_EQ(snap->GetValue(-1, 0), 0);

    // The live chart changes; the snapshot restores its counts, labels and axis settings.
    chart->GroupCount = 3;
    chart->GroupLabels.clear();
    chart->SetSeriesLabel(0, u"other");
    chart->GetYAxis()->Max = 0;
    chart->GetYAxis()->EmptyCustomScale();
    snap->RestoreInto(*chart);
    EXPECT_EQ(chart->GroupCount, 12);
    EXPECT_EQ(chart->GroupLabel(11), u"M11");
    EXPECT_EQ(chart->SeriesLabel(0), u"North");
    EXPECT_DOUBLE_EQ(chart->GetYAxis()->Max, 200);
    EXPECT_EQ(chart->GetYAxis()->GetScaleText(0), u"high");

    // The public readers read the active snapshot; 0 reads the live data.
    chart->SnapShots.push_back(std::move(snap));
    // The live value is made to differ from the snapshot's 111, so each read below shows which
    // source answered.
    chart->SetValue(1, 11, -1);
    chart->ActiveSnapShotNo = 7;
    EXPECT_DOUBLE_EQ(chart->Value(1, 11), 111);
    chart->ActiveSnapShotNo = 0;
    EXPECT_DOUBLE_EQ(chart->Value(1, 11), -1);
    // An unknown number falls back to the live data and gives no zeros.
    chart->ActiveSnapShotNo = 8;  // no such snapshot
    EXPECT_DOUBLE_EQ(chart->Value(1, 11), -1);
}

TEST_F(Charts, XYSnapShotsKeepThePointsBySeries) {
    CVXChart* chart = ChartOf({6});
    chart->SeriesCount = 3;
    // The points are added for series 1, 0 and 1 on purpose: the snapshot has to gather them by
    // series and keep the order of adding within one.
    chart->AddXYZValue(1, 1, 2, 3);
    chart->AddXYZValue(0, 4, 5, 6);
    chart->AddXYZValue(1, 7, 8, 9);
    chart->AddXYValue(-1, 10, 11);  // never drawn, left out
    CvxChartSnapShot snap(*chart, 2);
    // An XY snapshot stores no grid, so its group count is 0 although the chart has groups set.
    EXPECT_EQ(snap.GetGroupCount(), 0);
    EXPECT_EQ(snap.GetPointCount(0), 1);
    EXPECT_EQ(snap.GetPointCount(1), 2);
    EXPECT_EQ(snap.GetPointCount(2), 0);
    // Series 3 is past the three series of the chart and counts as having no points.
    EXPECT_EQ(snap.GetPointCount(3), 0);
    double x, y, z;
    // Point 1 of series 1 is the third one added, 7, 8, 9, because the point of series 0 between
    // them is not counted.
    snap.GetPoint(1, 1, x, y, z);
    EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({7, 8, 9}));
    snap.GetPoint(0, 0, x, y, z);
    EXPECT_DOUBLE_EQ(z, 6);
    // Series 1 has points 0 and 1. Asking for point 2 must overwrite the variables with zeros, not
    // leave the values of the call before.
    snap.GetPoint(1, 2, x, y, z);
    EXPECT_EQ(std::vector<double>({x, y, z}), std::vector<double>({0, 0, 0}));
}

TEST_F(Charts, SnapShotSearchSortsOnce) {
    CVXChart* chart = ChartOf({1});
    // The numbers go in unsorted. Searching may reorder the list, so a position in SnapShots must
    // not be kept across a search, while the snapshots themselves stay where they are.
    for (int32_t n : {5, 2, 9}) chart->SnapShots.push_back(std::make_unique<CvxChartSnapShot>(*chart, n));
    ASSERT_NE(chart->FindSnapShot(2), nullptr);
    EXPECT_EQ(chart->FindSnapShot(9)->GetRecordNo(), 9);
    EXPECT_EQ(chart->FindSnapShot(3), nullptr);
    // 0 stands for the live data, so it finds no snapshot.
    EXPECT_EQ(chart->FindSnapShot(0), nullptr);
    EXPECT_TRUE(chart->SnapShotsSorted);
}

// ---- Template keys ------------------------------------------------------------------------------

TEST_F(Charts, EveryKeyRoundTripsByteIdentical) {
    // The bytes are compared, so a changed key order or a default that is newly written fails here
    // just as a lost key does.
    modeltest::ExpectSavedBackByteIdentical(VX_FIXTURES_DIR "/model/chart_roundtrip.json");
}

TEST_F(Charts, DefaultChartWritesItsAxesAndNoSeries) {
    NewChart()->Name = u"C";
    const std::u16string saved = SavePlain();
    EXPECT_TRUE(Contains(saved, u"\"Type\":\"Chart\"")) << U8(saved);
    for (const char16_t* axis : {u"\"XAxis\":{", u"\"YAxis\":{", u"\"Y2Axis\":{"})
        EXPECT_TRUE(Contains(saved, axis)) << U8(axis);
    size_t formats = 0, pens = 0;
    // The position found is kept in `at`, and the step past it keeps the next search from finding
    // the same hit again. Three hits means one for each axis.
    for (size_t at = 0; (at = saved.find(u"\"TextFormat\":\"0.##\"", at)) != std::u16string::npos; ++at)
        ++formats;
    for (size_t at = 0; (at = saved.find(u"\"CoordLinePen\":{", at)) != std::u16string::npos; ++at)
        ++pens;
    EXPECT_EQ(formats, 3u);
    EXPECT_EQ(pens, 3u);
    EXPECT_FALSE(Contains(saved, u"ChartSeries"));
    EXPECT_FALSE(Contains(saved, u"\"Value\""));
    // Read back, it writes the same.
    ASSERT_TRUE(Load(saved));
    EXPECT_EQ(SavePlain(), saved);
}

// Settings that differ from a new chart's survive a save and a load: an empty axis text
// format and series value format (a new one is "0.##"), and a coordinate-line pen of the plain
// default pen or of any black pen (a new axis's is light red).
TEST_F(Charts, SettingsThatDifferFromTheDefaultsSurviveASaveAndALoad) {
    const struct {
        const char* what;
        // `kept` runs twice: before the save, to prove that `set` made the change, and on the
        // chart read back.
        std::function<void(CVXChart&)> set;
        std::function<bool(CVXChart&)> kept;
    } cases[] = {
        {"an empty axis text format", [](CVXChart& c) { c.GetYAxis()->TextFormat.clear(); },
         [](CVXChart& c) { return c.GetYAxis()->TextFormat.empty(); }},
        {"an empty series value format",
         [](CVXChart& c) { c.Series.GetAt(0)->ValueFormat.clear(); },
         [](CVXChart& c) { return c.Series.GetAt(0)->ValueFormat.empty(); }},
        {"the default pen as coordinate-line pen",
         [](CVXChart& c) { c.GetXAxis()->CoordLinePen = CVXPen(); },
         [](CVXChart& c) { return c.GetXAxis()->CoordLinePen.IsDefault(); }},
        {"a wide black coordinate-line pen",
         [](CVXChart& c) {
             // The plain pen replaces the axis's own first. Setting the width alone would keep the
             // light red colour and test something else.
             c.GetXAxis()->CoordLinePen = CVXPen();
             c.GetXAxis()->CoordLinePen.Width = 2;
         },
         [](CVXChart& c) {
             return c.GetXAxis()->CoordLinePen.Color == 0 && c.GetXAxis()->CoordLinePen.Width == 2;
         }},
    };
    for (const auto& t : cases) {
        // The report is shared by the cases. Clearing it leaves one chart named C to save and look
        // up.
        report.Clear();
        CVXChart* chart = ChartOf({1});
        chart->Name = u"C";
        t.set(*chart);
        ASSERT_TRUE(t.kept(*chart)) << t.what;
        const std::u16string saved = SavePlain();
        ASSERT_TRUE(Load(saved)) << t.what;
        ASSERT_NE(Loaded(), nullptr) << t.what;
        EXPECT_TRUE(t.kept(*Loaded())) << t.what << ": " << U8(saved);
        // A second save must match the first, which catches a setting that is read back slightly
        // changed and so written differently.
        EXPECT_EQ(SavePlain(), saved) << t.what;
    }
}

TEST_F(Charts, LabelAndValueListTexts) {
    CVXChart* chart = NewChart();
    chart->GroupCount = 3;
    chart->SetGroupLabel(0, u"A");
    chart->SetGroupLabel(2, u"C");
    chart->SetSeriesLabel(5, u"beyond");  // SeriesCount is 2
    chart->SetValue(0, 0, 1.5);
    chart->SetValue(1, 2, 0);
    bool any = false;
    // A carriage return separates the labels. Group 1 has none, which leaves two separators side
    // by side and keeps C in third place.
    EXPECT_EQ(chart->BuildGroupLabelListText(any), u"A\r\rC");
    EXPECT_TRUE(any);
    chart->BuildSeriesLabelListText(any);
    // The one series label stored is at 5, outside the count of 2, so the list has nothing worth
    // writing.
    EXPECT_FALSE(any);
    // Series by series, 2 x 3 places give six items and five commas. The 0 stored at series 1,
    // group 2 is written as an empty item, like a value that was not set.
    EXPECT_EQ(chart->BuildValueListText(any), u"1.5,,,,,");
    EXPECT_TRUE(any);
    // A stored 0 alone does not count as a value, so `any` turns false even though Values is not
    // empty.
    chart->Values.clear();
    chart->SetValue(0, 1, 0);
    chart->BuildValueListText(any);
    EXPECT_FALSE(any);

    chart->SetGroupLabelListProp(u"A\r\rC");
    // The empty middle label is stored too, hence three entries.
    EXPECT_EQ(chart->GroupLabels.size(), 3u);
    EXPECT_EQ(chart->GroupLabel(1), u"");
    EXPECT_EQ(chart->GroupLabel(2), u"C");
    chart->SetGroupLabelListProp(u"a\nb");  // a line feed belongs to the label
    EXPECT_EQ(chart->GroupLabel(0), u"a\nb");
    // Item i goes to series i / 3 and group i mod 3. Item 2, the 3, lands at series 0, group 2;
    // item 3, the 4, lands at series 1, group 0. The empty item still takes up its place.
    chart->SetValueListProp(u"1,,3,4");
    EXPECT_DOUBLE_EQ(chart->Value(0, 2), 3);
    EXPECT_DOUBLE_EQ(chart->Value(1, 0), 4);
    // Without groups the list has no place: nothing is stored.
    chart->GroupCount = 0;
    chart->SetValueListProp(u"7,8");
    EXPECT_TRUE(chart->Values.empty());
}

TEST_F(Charts, KeysApplyInTheirOrder) {
    // "Value" before "GroupCount" places the values with the count in effect (5).
    ASSERT_TRUE(LoadChart(u",\"Value\":\"1,2,3,4,5,6\",\"GroupCount\":3"));
    // With 5 groups in effect, the sixth value has index 5: series 5 / 5 = 1, group 0.
    EXPECT_DOUBLE_EQ(Loaded()->Value(1, 0), 6);
    EXPECT_EQ(Loaded()->GroupCount, 3);
    ASSERT_TRUE(LoadChart(u",\"GroupCount\":3,\"Value\":\"1,2,3,4,5,6\""));
    // With 3 groups, series 1 starts at index 3, which holds the value 4.
    EXPECT_DOUBLE_EQ(Loaded()->Value(1, 0), 4);
}

TEST_F(Charts, CountsOutsideTheRangeAreRefused) {
    ASSERT_TRUE(LoadChart(u",\"GroupCount\":2000000000,\"SeriesCount\":-3,\"BarWidthPercent\":0"));
    CVXChart* chart = Loaded();
    // Both counts keep the values of a new chart and are reported by their key names; the load
    // itself still succeeds.
    EXPECT_EQ(chart->GroupCount, 5);
    EXPECT_EQ(chart->SeriesCount, 2);
    EXPECT_EQ(chart->BarWidthPercent, 0);  // the reader takes other values as they are
    EXPECT_TRUE(Shown(u"GroupCount"));
    EXPECT_TRUE(Shown(u"SeriesCount"));
}

TEST_F(Charts, OlderKeysLandOnTheFirstSeriesAndTheAxes) {
    ASSERT_TRUE(LoadChart(
        u",\"ChartType\":\"PieChart\",\"ValueVisible\":false,\"ZValueFormat\":\"0.0\","
        u"\"ValueFormat\":\"0.000\",\"MarginGap\":3,\"XAxisVisible\":false,"
        u"\"XAxisLabel\":\"Month\",\"XAxisMaximum\":9,\"XAxisMinimum\":1,\"XAxisSpace\":2,"
        u"\"XAxisTextFormat\":\"0\",\"XAxisTextAngle\":45,\"XAxisTextVisible\":false,"
        u"\"YAxisVisible\":false,\"YAxisLabel\":\"Sum\",\"YAxisMaximum\":90,\"YAxisMinimum\":10,"
        u"\"YAxisSpace\":20,\"YAxisTextFormat\":\"0.0\",\"YAxisTextVisible\":false,"
        u"\"CoordLineVisible\":true,\"CoordLineColor\":\"Red\",\"LineWeight\":3,"
        u"\"PointWeight\":7,\"BarSingleSeriesColor\":false",
        u"5.0.0.0"));
    CVXChart* chart = Loaded();
    // For a version 5 template the older keys make the first series themselves, since the text has
    // no series array.
    ASSERT_EQ(chart->Series.GetCount(), 1);
    const CVXChartSeries* s = chart->Series.GetAt(0);
    EXPECT_EQ(s->ChartType, 2);
    EXPECT_EQ(s->LabelText, u"[#ChartVar(YVal)#]");
    // ZValueFormat and ValueFormat both land on this one member. ValueFormat comes second in the
    // text, so "0.0" is replaced.
    EXPECT_EQ(s->ValueFormat, u"0.000");  // the later key wins
    // LineWeight lands on the series' border pen and PointWeight on the marker size.
    EXPECT_DOUBLE_EQ(s->BorderPen.Width, 3);
    EXPECT_EQ(s->MarkerSize, 7);
    // The single MarginGap value is spread over the chart's paddings.
    EXPECT_EQ(chart->PaddingLeft, 3);
    EXPECT_EQ(chart->PaddingBottom, 3);
    const CVXChartAxis* x = chart->GetXAxis();
    EXPECT_FALSE(x->LineVisible);
    EXPECT_EQ(x->Label, u"Month");
    EXPECT_DOUBLE_EQ(x->Max, 9);
    EXPECT_DOUBLE_EQ(x->Min, 1);
    EXPECT_DOUBLE_EQ(x->Space, 2);
    EXPECT_EQ(x->TextFormat, u"0");
    EXPECT_DOUBLE_EQ(x->TextAngle, 45);
    EXPECT_FALSE(x->TextVisible);
    const CVXChartAxis* y = chart->GetYAxis();
    EXPECT_FALSE(y->LineVisible);
    EXPECT_EQ(y->Label, u"Sum");
    EXPECT_DOUBLE_EQ(y->Max, 90);
    EXPECT_DOUBLE_EQ(y->Min, 10);
    EXPECT_DOUBLE_EQ(y->Space, 20);
    EXPECT_EQ(y->TextFormat, u"0.0");
    EXPECT_FALSE(y->TextVisible);
    EXPECT_TRUE(x->CoordLineVisible && y->CoordLineVisible);
    // The CoordLine keys have no axis in their name. They apply to the X and Y axes, and Y2 keeps
    // the visibility and colour of a new axis.
    EXPECT_FALSE(chart->GetY2Axis()->CoordLineVisible);
    EXPECT_EQ(x->CoordLinePen.Color, 0x0000FFu);
    EXPECT_EQ(y->CoordLinePen.Color, 0x0000FFu);
    EXPECT_EQ(chart->GetY2Axis()->CoordLinePen.Color, 0xFFC4C4u);
    EXPECT_FALSE(chart->SingleSeriesColored);

    ASSERT_TRUE(LoadChart(u",\"ValueAsPercent\":true", u"5.0.0.0"));
    EXPECT_EQ(Loaded()->Series.GetAt(0)->LabelText, u"[#ChartVar(YVal100ByGroup)#]");
    // Version 6 keeps its series in an array: the older keys find none and change nothing.
    ASSERT_TRUE(LoadChart(u",\"ChartType\":\"PieChart\",\"LineWeight\":3", u"6.0.0.0"));
    EXPECT_EQ(Loaded()->Series.GetCount(), 0);
}

TEST_F(Charts, UnknownChildrenFailTheLoad) {
    // The texts put an unknown object or array at different depths: in the chart, in an axis and
    // in a series. These are refused, not skipped.
    const char16_t* bad[] = {
        u",\"Legend\":{}",
        u",\"Series\":[]",
        u",\"XAxis\":{\"Pen\":{}}",
        u",\"ChartSeries\":[{\"LinePen\":{}}]",
        u",\"ChartSeries\":[{\"Axis\":[]}]",
    };
    for (const char16_t* items : bad) {
        // A new report for each text, so that what a failed load leaves behind cannot affect the
        // next one.
        CVXReport r;
        const std::u16string text =
            std::u16string(u"{\"Version\":\"7.0.0.0\",\"PageHeader\":{\"Control\":[{\"Type\":"
                           u"\"Chart\"") + items + u"}]}}";
        EXPECT_FALSE(r.LoadTemplateText(text.data(), text.size())) << U8(items);
    }
}

// ---- Label texts --------------------------------------------------------------------------------

TEST_F(Charts, LabelTextsOfCategoryCharts) {
    CVXChart* chart = ChartOf({1, 1});
    chart->GroupCount = 2;
    // Group 0 totals 1234.56 + 3000 = 4234.56, and series 1 has 3000 / 4234.56 = 70.85% of it.
    // Group 1 stays empty, which is the case of a total of 0 below.
    chart->SetValue(0, 0, 1234.56);
    chart->SetValue(1, 0, 3000);
    chart->SetGroupLabel(0, u"Jan");
    chart->SetSeriesLabel(1, u"South");
    CVXParameter* p = report.GetParameters().Add();
    p->Name = u"Rate";
    p->DataType = vxptFloat;
    p->SetAsFloat(2.5);
    CVXParameter* none = report.GetParameters().Add();
    none->Name = u"None";
    CVXParameter* red = report.GetParameters().Add();
    red->Name = u"Red";
    // The text starts with a colour mark. It is kept when the parameter is the whole template and
    // taken off when other text stands before it.
    red->SetAsString(u"[_color#=rgb(255,0,0)]hot");
    chart->BuildSeriesGroups();
    double zMax, zSum;
    // The groups and the scan come before any text is built, in the order the other tests of
    // derived data use.
    chart->ScanAxisRanges(zMax, zSum);
    struct Case {
        const char16_t* text;
        int32_t series, group;
        const char16_t* expected;
        const char* why;
    } cases[] = {
        {u"[#ChartVar(YVal)#]", 0, 0, u"1234.56", "the series' format"},
        {u"[#ChartVar(YVal):0.0#]", 0, 0, u"1234.6", "the part's own format"},
        {u"v=[#chartvar(yval)#] units", 0, 0, u"v=1234.56 units", "literals around, any case"},
        {u"[#ChartVar(YVal100ByGroup)#]", 1, 0, u"70.85%", "share of the group"},
        {u"[#ChartVar(YVal100ByGroup)#]", 0, 1, u"0.00%", "a total of 0 gives 0"},
        {u"[#ChartVar(YValTotalByGroup)#]", 0, 0, u"4234.56", "total of the group"},
        {u"[#ChartVar(YVal100BySeries)#]", 0, 0, u"100.00%", "share of the series"},
        {u"[#ChartVar(XVal)#]/[#ChartVar(GroupLabel)#]", 0, 0, u"Jan/Jan", "group label"},
        {u"[#ChartVar(SeriesLabel)#]", 1, 0, u"South", "series label"},
        {u"[#ChartVar(ZVal)#]", 0, 0, u"", "no z in a category chart"},
        {u"[#ChartVar(Total)#]!", 0, 0, u"[#ChartVar(Total)#]!", "an unknown variable stays"},
        {u"[#Sum(YVal)#]", 0, 0, u"[#Sum(YVal)#]", "an unknown function stays"},
        {u"[#{Rate}#] [#Rate#]", 0, 0, u"2.5 2.5", "a parameter, with or without braces"},
        {u"[#{None}#]", 0, 0, u"", "a null parameter"},
        {u"[#Rate*2:0.0#]", 0, 0, u"5.0", "an expression by the part's format"},
        {u"[#Nobody#]", 0, 0, u"[#Nobody#]", "a name that is no parameter"},
        {u"[#-ChartVar(YVal):0#]", 0, 0, u"-1235", "a negated variable is an expression"},
        {u"[##]x", 0, 0, u"[##]x", "an empty part"},
        {u"a [#ChartVar(YVal)", 0, 0, u"a [#ChartVar(YVal)", "no end marker"},
        {u"[#{Red}#]", 0, 0, u"[_color#=rgb(255,0,0)]hot", "a whole template keeps its colour"},
        {u"is [#{Red}#]", 0, 0, u"is hot", "a part loses its colour"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CvxChartTextBuilder> builder = chart->CreateTextBuilder(c.text);
        // Parsing is a step of its own and must come before BuildText. One parsed builder can be
        // asked about a series and a group, so the text is not parsed by the constructor's caller
        // twice.
        builder->ParseChartLabelText();
        EXPECT_EQ(U8(builder->BuildText(c.series, c.group)), U8(c.expected)) << c.why;
    }
}

TEST_F(Charts, LabelTextsOfXYCharts) {
    CVXChart* chart = ChartOf({9});
    chart->SeriesCount = 1;
    // With a date axis, x counts days: 45000 formats as 2023-03-15.
    chart->AddXYZValue(0, 45000, 2, 3);
    chart->AddXYZValue(0, 45001, 4, 1);
    chart->GetXAxis()->DateTimeAxis = true;
    chart->GetXAxis()->TextFormat = u"yyyy-MM-dd";
    chart->BuildSeriesGroups();
    double zMax, zSum;
    chart->ScanAxisRanges(zMax, zSum);
    EXPECT_DOUBLE_EQ(zMax, 3);
    // This is the sum of the z values, 3 + 1. The share and the total by series below use it as
    // well: 3 / 4 is 75.00%, and the total is 4, where the y values would give 6. Variables that
    // need a group stay empty in an XY chart.
    EXPECT_DOUBLE_EQ(zSum, 4);
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"[#ChartVar(XVal)#]", u"2023-03-15"},
        {u"[#ChartVar(YVal)#]|[#ChartVar(ZVal)#]", u"2|3"},
        {u"[#ChartVar(GroupLabel)#]", u""},
        {u"[#ChartVar(YVal100BySeries)#]", u"75.00%"},
        {u"[#ChartVar(YValTotalBySeries)#]", u"4"},
        {u"[#ChartVar(YVal100ByGroup)#]", u""},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CvxChartTextBuilder> builder = chart->CreateTextBuilder(c.text);
        builder->ParseChartLabelText();
        EXPECT_EQ(U8(builder->BuildText(0, 0)), U8(c.expected)) << U8(c.text);
    }
}

// ---- XML loaders --------------------------------------------------------------------------------

TEST_F(Charts, CategoryDataFromXml) {
    CVXChart* chart = ChartOf({1});
    // Position decides what an item is: series label, group label, value. Names do not matter, as
    // the rows with attributes a, b and c show below.
    EXPECT_TRUE(chart->LoadDataFromXML(u"<d><r><s>A</s><g>Jan</g><v>10</v></r></d>", true, true, true));
    EXPECT_EQ(chart->SeriesCount, 1);
    EXPECT_EQ(chart->GroupCount, 1);
    EXPECT_EQ(chart->SeriesLabel(0), u"A");
    EXPECT_EQ(chart->GroupLabel(0), u"Jan");
    EXPECT_DOUBLE_EQ(chart->Value(0, 0), 10);
    EXPECT_TRUE(chart->DataChanged);

    // Rows by attributes, equal labels adding up, entities decoded as in elements, rows with
    // too few items skipped.
    EXPECT_TRUE(chart->LoadDataFromXML(
        u"<?xml version=\"1.0\"?><d><r a=\"A&amp;B\" b=\"Jan\" c=\"1\"/>"
        u"<r a=\"A&amp;B\" b=\"Jan\" c=\"2.5\"/><r a=\"X\" b=\"Feb\"/>"
        u"<r a=\"C\" b=\"Feb\" c=\"4\"/></d>",
        true, true, true));
    // Each load starts afresh: the label A and its 10 from the load before are gone, and the two
    // rows add up to 1 + 2.5 = 3.5.
    EXPECT_EQ(chart->SeriesLabel(0), u"A&B");
    EXPECT_DOUBLE_EQ(chart->Value(0, 0), 3.5);
    EXPECT_EQ(chart->SeriesCount, 2);
    // The row of X has just two items and adds no series, so C becomes series 1; Feb is group 1.
    EXPECT_DOUBLE_EQ(chart->Value(1, 1), 4);

    // Without the series column: items 1, 3 ... carry series 0, 1 ...
    EXPECT_TRUE(chart->LoadDataFromXML(
        u"<d><r><g>Jan</g><v>1</v><skip>9</skip><v>2</v></r></d>", false, false, true));
    EXPECT_DOUBLE_EQ(chart->Value(0, 0), 1);
    EXPECT_DOUBLE_EQ(chart->Value(1, 0), 2);
}

TEST_F(Charts, FixedGroupsEndTheLoadAtAnUnknownLabel) {
    CVXChart* chart = ChartOf({1});
    chart->GroupCount = 2;
    chart->SetGroupLabel(0, u"Jan");
    chart->SetGroupLabel(1, u"Feb");
    // The text "1" matches no label and is taken as a group index, so the 5 lands on Feb. Mar is
    // neither, and with fixed groups it cannot be added, so reading stops there. The load still
    // returns true and keeps what it has read.
    EXPECT_TRUE(chart->LoadDataFromXML(
        u"<d><r><g>1</g><v>5</v></r><r><g>Mar</g><v>6</v></r><r><g>Jan</g><v>7</v></r></d>",
        false, false, false));
    EXPECT_DOUBLE_EQ(chart->Value(0, 1), 5);
    EXPECT_DOUBLE_EQ(chart->Value(0, 0), 0);  // read no more after Mar
    EXPECT_EQ(chart->GroupCount, 2);
}

TEST_F(Charts, XmlFailures) {
    CVXChart* chart = ChartOf({1});
    struct Case {
        const char16_t* xml;
        const char16_t* report;
    } cases[] = {
        {u"", u"Xml data empty."},
        {u"<?xml version=\"1.0\"?>", u"Xml data empty."},
        {u"<d><r><s>A</s>", u"数据格式不符合要求"},
        {u"<d><r a=\"&bogus;\" b=\"1\" c=\"2\"/></d>", u"Chart::LoadDataFromXML"},
    };
    for (const Case& c : cases) {
        recording.ui.shown.clear();
        // Reset for each case, to show that a failed load marks the data as changed too.
        chart->DataChanged = false;
        EXPECT_FALSE(chart->LoadDataFromXML(c.xml, true, true, true)) << U8(c.xml);
        EXPECT_TRUE(Shown(c.report)) << U8(c.xml);
        EXPECT_TRUE(chart->DataChanged);
    }
    // A null text is refused with a report. The message carries the name of the loader for x, y
    // and z although the call is for x and y.
    EXPECT_FALSE(chart->LoadXYDataFromXML(nullptr, true));
    EXPECT_TRUE(Shown(u"Chart::DoLoadXYZDataFromXML"));
}

TEST_F(Charts, PointsFromXml) {
    CVXChart* chart = ChartOf({5});
    // The load raises a count of 0 to hold the one series it fills.
    chart->SeriesCount = 0;
    EXPECT_TRUE(chart->LoadXYDataFromXML(
        u"<d><p><x>1</x><y>2</y></p><p><x>3</x></p><p><x>4</x><y>5</y></p></d>", false));
    EXPECT_EQ(chart->SeriesCount, 1);
    EXPECT_EQ(chart->XYZValueCount(0), 2);  // the row of one item is skipped
    // The skipped row leaves no gap: point 1 comes from the third row.
    EXPECT_DOUBLE_EQ(chart->YValue(0, 1), 5);

    EXPECT_TRUE(chart->LoadXYDataFromXML(
        u"<d><p n=\"A\" x=\"1\" y=\"2\"/><p n=\"B\" x=\"3\" y=\"4\"/><p n=\"A\" x=\"5\" y=\"6\"/></d>",
        true));
    EXPECT_EQ(chart->SeriesCount, 2);
    EXPECT_EQ(chart->SeriesLabel(1), u"B");
    // The first and third rows both name A, so they share series 0; its second point has x 5.
    EXPECT_EQ(chart->XYZValueCount(0), 2);
    EXPECT_DOUBLE_EQ(chart->XValue(0, 1), 5);

    // The number of items decides for each row here: three are x, y and z for series 0, and a
    // fourth in front is a series label.
    EXPECT_TRUE(chart->LoadXYZDataFromXML(
        u"<d><p x=\"1\" y=\"2\" z=\"3\"/><p n=\"A\" x=\"4\" y=\"5\" z=\"6\"/></d>", false));
    EXPECT_DOUBLE_EQ(chart->ZValue(0, 0), 3);
    // "A" is series 0 of the labels kept from the load before.
    EXPECT_DOUBLE_EQ(chart->ZValue(0, 1), 6);
    EXPECT_TRUE(chart->LoadXYZDataFromXML(u"<d><p n=\"Q\" x=\"4\" y=\"5\" z=\"6\"/></d>", false));
    // The old points were already cleared when the load met Q, so the count is 0 and not the 2
    // from before.
    EXPECT_EQ(chart->XYZValueCount(0), 0);  // an unknown series ends the load
}

// ---- Axis arithmetic ----------------------------------------------------------------------------

TEST_F(Charts, NiceSteps) {
    // The step may fall below or above x: 7.3 gives 5, and 0.9 gives 1. An x of 0 still gives a
    // usable step, 0.001.
    struct Case {
        double x;
        int32_t decimals;
        double expected;
    } cases[] = {
        {0.0037, 2, 0.005}, {1234, 0, 1000}, {7.3, 2, 5},   {0.5, 0, 0.5},
        {2.9, 2, 2},         {0.9, 1, 1},     {0.0, 2, 0.001},
    };
    // The tolerance grows with the expected value, so 0.001 and 1000 are checked equally strictly.
    for (const Case& c : cases)
        EXPECT_NEAR(ChartNiceStep(c.x, c.decimals), c.expected, c.expected * 1e-12)
            << c.x << " " << c.decimals;
}

TEST_F(Charts, ValueAxisRanges) {
    marvane::CmvFontData data;
    data.faceName = u"DejaVu Sans";
    data.size = 10;
    marvane::CmvFont font(data);
    struct Case {
        std::vector<double> values;
        double max, min, space;
        bool negativeAsZero;
        double scaleMin, scaleMax, step;
        const char* why;
    } cases[] = {
        // Raw step 42 x 3 x 2560 / 44186 = 7.3: NiceStep (7.3, 2) = 5.
        {{3, 17, 42}, 0, 0, 0, false, 0, 45, 5, "rounded out to whole steps"},
        {{-5, -40}, 0, 0, 0, false, -45, 0, 5, "all negative"},
        {{-5, 40}, 0, 0, 0, true, 0, 45, 5, "negative as zero"},
        {{3, 17}, 0, 10, 0, false, 0, 100, 20, "Min 10 with Max 0"},
        {{}, 0, 0, 0, false, 0, 120, 20, "no values"},
        {{3, 17, 42}, 50, 0, 10, false, 0, 50, 10, "a fixed range and step"},
        {{3, 17, 42}, 50, 0, -1, false, 0, 50, 0.01, "a negative space takes the floor"},
        {{3, 17, 42}, 50, 0, 1e-300, false, 0, 50, 0.01, "a tiny space takes the floor"},
        {{3, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 42},
         0, 0, 0, false, 0, 45, 5, "values that are no numbers are ignored"},
    };
    for (const Case& c : cases) {
        // A new chart for each case, since the scan and the step leave results in the axis.
        CVXChart* chart = ChartOf({1});
        chart->SeriesCount = 1;
        // The case without values gets 0 groups, which is how the range is tested with nothing to
        // scan.
        chart->GroupCount = static_cast<int32_t>(c.values.size());
        chart->NegativeAsZero = c.negativeAsZero;
        for (size_t g = 0; g < c.values.size(); ++g)
            chart->SetValue(0, static_cast<int32_t>(g), c.values[g]);
        CVXChartAxis* y = chart->GetYAxis();
        y->Max = c.max;
        y->Min = c.min;
        y->Space = c.space;
        // The font size enters the raw step, so a font must be set before ComputeAxisStep. The
        // chart is given its address alone; the font has to live until the computing is done.
        chart->DrawFont = &font;
        chart->BuildSeriesGroups();
        double zMax, zSum;
        chart->ScanAxisRanges(zMax, zSum);
        // The scan marks the axes that a series uses. The one series here is on Y, so Y2 must stay
        // unmarked.
        EXPECT_TRUE(y->InUse) << c.why;
        EXPECT_FALSE(chart->GetY2Axis()->InUse) << c.why;
        y->ComputeAxisStep(44186, 3, false);
        EXPECT_DOUBLE_EQ(y->ScaleMin, c.scaleMin) << c.why;
        EXPECT_DOUBLE_EQ(y->ScaleMax, c.scaleMax) << c.why;
        EXPECT_NEAR(y->ScaleStep, c.step, c.step * 1e-9) << c.why;
        std::vector<CvxChartScaleItem> items;
        bool cleared;
        y->BuildScaleItems(1000, items, cleared);
        // The floor keeps the list short: a range of 50 at a step of 0.01 is 5000 steps and 5001
        // marks, and the bound leaves one more for an item at the maximum.
        EXPECT_LE(items.size(), 5002u) << c.why;
    }
}

TEST_F(Charts, StackedPercentKeepsItsRange) {
    CVXChart* chart = ChartOf({10, 10});
    chart->SetValue(0, 0, 30);
    chart->SetValue(1, 0, 90);
    chart->BuildSeriesGroups();
    double zMax, zSum;
    chart->ScanAxisRanges(zMax, zSum);
    chart->GetYAxis()->ComputeAxisStep(1000, 3, true);
    EXPECT_DOUBLE_EQ(chart->GetYAxis()->ScaleMin, 0);
    // The values add up to 120, yet the axis ends at 100, because this type shows shares of the
    // group.
    EXPECT_DOUBLE_EQ(chart->GetYAxis()->ScaleMax, 100);
    // Stacked bars sum their series per group.
    CVXChart* stacked = ChartOf({4, 4});
    stacked->SetValue(0, 0, 30);
    stacked->SetValue(1, 0, 90);
    // Group 0 stacks to 30 + 90 = 120 and group 1 to 200, so the axis maximum is the largest group
    // total, not the sum of both groups.
    stacked->SetValue(1, 1, 200);
    stacked->BuildSeriesGroups();
    stacked->ScanAxisRanges(zMax, zSum);
    EXPECT_DOUBLE_EQ(stacked->GetYAxis()->ScaleMax, 200);
    EXPECT_DOUBLE_EQ(stacked->MaxAxisValue, 200);
    EXPECT_DOUBLE_EQ(stacked->GetStackTotal(stacked->SeriesGroups[0].get(), 0), 120);
}

TEST_F(Charts, ScaleItems) {
    CVXChart* chart = ChartOf({1});
    CVXChartAxis* y = chart->GetYAxis();
    // Attaches the axis to its chart. The scale limits and the step are then set by hand, so the
    // marks are tested apart from the range arithmetic.
    y->PrepareAxis(chart);
    y->IsValueAxis = true;
    auto texts = [&](int32_t length, bool& cleared) {
        std::vector<CvxChartScaleItem> items;
        y->BuildScaleItems(length, items, cleared);
        std::string out;
        for (const auto& item : items) out += std::to_string(item.Pos) + ":" + U8(item.Text) + " ";
        return out;
    };
    bool cleared = false;
    y->ScaleMin = 0;
    y->ScaleMax = 45;
    y->ScaleStep = 15;
    // One step is 15 / 45 of 900, which is 300 units.
    EXPECT_EQ(texts(900, cleared), "0:0 300:15 600:30 900:45 ");
    y->ScaleMin = -30;
    y->ScaleMax = 0;
    // Below zero the list starts at the maximum, at position 300, and runs down to the minimum.
    EXPECT_EQ(texts(300, cleared), "300:0 150:-15 0:-30 ");
    // A maximum off the steps: one more item at the axis end; a text less than a font size
    // (10 points: 2560 units) before it goes.
    marvane::CmvFontData data;
    data.size = 10;
    marvane::CmvFont font(data);
    chart->DrawFont = &font;
    y->ScaleMin = 0;
    y->ScaleMax = 31;
    y->MaxAtScale = true;
    // One unit of value is 100 long, so 30 sits at 3000 and the extra item at 3100. The gap of 100
    // is less than 2560, so the item at 3000 stays as a mark but loses its text.
    EXPECT_EQ(texts(3100, cleared), "0:0 1500:15 3000: 3100:31 ");
    EXPECT_TRUE(cleared);
    // On the longer axis the same gap is 100000 - 96774 = 3226, more than 2560, so the text stays.
    EXPECT_EQ(texts(100000, cleared), "0:0 48387:15 96774:30 100000:31 ");
    EXPECT_FALSE(cleared);
    // Custom scales replace the steps.
    y->AddCustomScale(10, u"ten");
    // 10 / 31 of 3100 is 1000; the marks at 0, 15, 30 and 31 are gone.
    EXPECT_EQ(texts(3100, cleared), "1000:ten ");
    // The category axis: one item per group at the middle of its span.
    CVXChartAxis* x = chart->GetXAxis();
    x->PrepareAxis(chart);
    chart->GroupCount = 2;
    chart->SetGroupLabel(1, u"B");
    // The count has changed, so the groups are built again before the category axis uses them.
    chart->BuildSeriesGroups();
    std::vector<CvxChartScaleItem> items;
    x->BuildScaleItems(1000, items, cleared);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].Text, u"B");
    int32_t begin, end, middle;
    x->GetCategorySpan(1000, 1, begin, end, middle);
    EXPECT_EQ(items[1].Pos, middle);
}

TEST_F(Charts, CategorySpans) {
    CVXChart* chart = ChartOf({1});
    chart->BuildSeriesGroups();
    CVXChartAxis* x = chart->GetXAxis();
    x->Chart = chart;
    int32_t begin, end, middle;
    // W = 25 + 500 + 25 - 100 + 70 = 520; margins 48; inner 904; Wi = 470.
    x->GetCategorySpan(1000, 0, begin, end, middle);
    // The group is 70 of the 470 inner units wide: 70 x 904 / 470 = 134, so it ends at 48 + 134 =
    // 182, with its middle at 115.
    EXPECT_EQ(std::vector<int32_t>({begin, end, middle}), std::vector<int32_t>({48, 182, 115}));
    x->GetCategorySpan(1000, 4, begin, end, middle);
    // Groups begin 100 units apart, so group 4 begins 400 units in: 400 x 904 / 470 = 769, which
    // makes 817.
    EXPECT_EQ(begin, 48 + 4 * 100 * 904 / 470);
    // A line chart has no bar slots: group g at a point.
    chart->Series.GetAt(0)->ChartType = 3;
    // The bar slots come from the groups, so the new type takes effect after they are rebuilt.
    chart->BuildSeriesGroups();
    x->GetCategorySpan(1000, 2, begin, end, middle);
    EXPECT_EQ(begin, end);
    // Weights far out of range give saturated, finite spans.
    x->MarginBeginWeight = 2000000000;
    x->MarginEndWeight = -2000000000;
    x->GetCategorySpan(2000000000, 3, begin, end, middle);
    x->MarginBeginWeight = x->MarginEndWeight = 0;
    // Without groups there is no span to share out, and the begin must still be a set value, 0.
    chart->GroupCount = 0;
    x->GetCategorySpan(1000, 0, begin, end, middle);
    EXPECT_EQ(begin, 0);
}

TEST_F(Charts, GeometryOfValuesBeyondTheRangeSaturates) {
    CVXChartAxis* y = NewChart()->GetYAxis();
    y->ScaleMin = 0;
    y->ScaleMax = 10;
    // 1e300 on a scale of 0 to 10 lies far outside 32 bits. Converting such a double straight to
    // an integer is undefined in C++, so the position is held at the nearest limit. A NaN has no
    // nearest limit and gives 0.
    EXPECT_EQ(y->ValuePosition(1e300, 1000), INT32_MAX);
    EXPECT_EQ(y->ValuePosition(-1e300, 1000), INT32_MIN);
    EXPECT_EQ(y->ValuePosition(std::numeric_limits<double>::quiet_NaN(), 1000), 0);
    EXPECT_EQ(ChartRound(std::numeric_limits<double>::infinity()), INT32_MAX);
}
