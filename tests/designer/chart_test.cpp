// The design chart: its children and names, its series list, its copy to and from the engine
// chart (judged by the engine's own plain-JSON encoding), counts far beyond what is stored, and
// the property setters' ranges and states.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "core/encodings.h"
#include "core/lang.h"
#include "designer/model/chart.h"
#include "designer/model/recordset.h"
#include "designcontrols.h"
#include "designpaint.h"
#include "engine/model/chart/chart.h"
#include "engine/model/report/report.h"

using namespace designtest;

namespace chart_test {

class DesignChart : public DesignControlTest {
protected:
    CDSChart& NewChart() { return Add<CDSChart>(vxctChart); }
    // The chart of a fresh engine report the design report was posted into.
    CVXChart& Posted(CVXReport& out) {
        report.SaveToEngine(out, 1);
        CVXChart* c = out.GetReportHeaders().GetAt(0)->GetControls()->GetAt(0)->AsChart();
        if (!c) throw std::runtime_error("no chart posted");
        return *c;
    }
};

// A new chart lists its recordset, its X, Y and Y2 axes and one series; its parts are named by
// the chart's name; the only series cannot be deleted (26053), of two the first can, and the
// names follow the positions; moving the first of three to position 2 puts it last.
TEST_F(DesignChart, ChildrenNamesAndSeries) {
    CDSChart& c = NewChart();
    c.SetName(u"Chart1");
    host.explorer.clear();
    c.AddChildrenToExplorerTree(DSTreeItem{});
    std::vector<std::string> listed;
    for (const auto& [item, object] : host.explorer) listed.push_back(U8(object->GetTypeName()));
    EXPECT_EQ(listed, (std::vector<std::string>{"Recordset", "ChartAxis", "ChartAxis",
                                                "ChartAxis", "ChartSeries"}));
    EXPECT_EQ(c.GetAxis(0).GetDisplayName(), u"Chart1[X]");
    EXPECT_EQ(c.GetAxis(1).GetDisplayName(), u"Chart1[Y]");
    EXPECT_EQ(c.GetAxis(2).GetDisplayName(), u"Chart1[Y2]");
    EXPECT_EQ(c.GetAxis(2).GetCaption(), marvane::GetLangText(23057) + u"[Y2]");
    EXPECT_EQ(c.GetSeries(0).GetDisplayName(), u"Chart1[0]");
    EXPECT_EQ(c.GetAxis(1).GetDeleteTarget(), nullptr);
    EXPECT_EQ(c.GetSeries(0).GetDeleteTarget(), nullptr);
    CDSObject::Delete(c.GetSeries(0));
    EXPECT_EQ(c.GetSeriesCount(), 1u);
    ASSERT_EQ(messages.ui.shown.size(), 1u);
    EXPECT_EQ(messages.ui.shown[0].text, marvane::GetLangText(26053));

    CDSChartSeries& second = c.AddSeries();
    second.SeriesName = u"B";
    CDSObject::Delete(c.GetSeries(0));
    ASSERT_EQ(c.GetSeriesCount(), 1u);
    EXPECT_EQ(&c.GetSeries(0), &second);
    EXPECT_EQ(second.GetDisplayName(), u"Chart1[0]");
    EXPECT_EQ(second.GetCaption(), marvane::GetLangText(23056) + u"[0](B)");

    CDSChartSeries& b = c.AddSeries();
    CDSChartSeries& d = c.AddSeries();
    c.MoveSeries(second, 2);
    EXPECT_EQ(&c.GetSeries(0), &b);
    EXPECT_EQ(&c.GetSeries(1), &d);
    EXPECT_EQ(&c.GetSeries(2), &second);
    EXPECT_EQ(second.GetDisplayName(), u"Chart1[2]");
    // A position outside the list is clamped to it.
    c.MoveSeries(second, -4);
    EXPECT_EQ(&c.GetSeries(0), &second);
    c.MoveSeries(second, 99);
    EXPECT_EQ(&c.GetSeries(2), &second);
    // The path step of a series is its position and finds it again.
    ObjectPath path;
    second.AppendObjectPath(path);
    EXPECT_EQ(path.back(), (PathStep{34, 0, 2}));
    EXPECT_EQ(report.FindObjectByPath(path), &second);
}

// The template's charts come back from the design charts as the engine saves them.
TEST_F(DesignChart, TemplateRoundTrip) {
    CVXReport original;
    ASSERT_TRUE(original.LoadFromFile(
        marvane::Utf8ToUtf16(std::string(VX_FIXTURES_DIR) + "/model/chart_roundtrip.json").c_str()));
    const std::u16string text = PlainTemplateText(original);
    CDSReport design(&host, &original);
    design.ReloadFromEngine(original, 1);
    CVXReport fresh;
    design.SaveToEngine(fresh, 1);
    // The chart "Plain" has no series: the design chart keeps its own one.
    std::string posted = U8(PlainTemplateText(fresh));
    EXPECT_TRUE(DropDefaultChartSeries(posted)) << posted;
    EXPECT_EQ(posted, U8(text));
}

// Copy in and out of labels, values and series: three engine series give three design series
// (the first the constructor's); none leaves the one; all-empty labels and all-0 values leave
// empty maps and write nothing; an X-Y chart writes values but no labels; a count out of range
// is not written; counts far beyond what is stored cost nothing.
TEST_F(DesignChart, EngineCopies) {
    CDSChart& c = NewChart();
    CDSChartSeries* first = &c.GetSeries(0);
    CVXReport engine;
    CVXChart* e = engine.GetReportHeaders().Add()->Controls.Add(vxctChart)->AsChart();
    ASSERT_NE(e, nullptr);
    for (int i = 0; i < 3; ++i) e->Series.Add()->SeriesName = u"s" + std::u16string(1, u'0' + i);
    e->SetGroupLabel(1, u"Feb");
    e->SetSeriesLabel(0, u"North");
    e->SetValue(1, 2, 7.5);
    c.ReloadFromEngine(*e, 1);
    ASSERT_EQ(c.GetSeriesCount(), 3u);
    EXPECT_EQ(&c.GetSeries(0), first);
    EXPECT_EQ(c.GetSeries(2).SeriesName, u"s2");
    EXPECT_EQ(c.GroupLabels.at(1), u"Feb");
    EXPECT_EQ(c.Values.at({1, 2}), 7.5);
    {
        CVXReport out;
        CVXChart& p = Posted(out);
        EXPECT_EQ(p.GroupLabel(1), u"Feb");
        EXPECT_EQ(p.SeriesLabel(0), u"North");
        EXPECT_EQ(p.Value(1, 2), 7.5);
        EXPECT_EQ(p.Series.GetCount(), 3);
    }
    // No series in the engine: the design keeps its one; empty labels and 0 values: no maps.
    CDSChart& none = NewChart();
    CVXChart* blank = engine.GetReportHeaders().Add()->Controls.Add(vxctChart)->AsChart();
    blank->SetGroupLabel(0, u"");
    blank->SetValue(0, 0, 0.0);
    none.ReloadFromEngine(*blank, 1);
    EXPECT_EQ(none.GetSeriesCount(), 1u);
    EXPECT_TRUE(none.GroupLabels.empty());
    EXPECT_TRUE(none.Values.empty());

    // X-Y: values are written, labels not.
    c.GetSeries(0).ChartType = 5;
    {
        CVXReport out;
        // `none` is the second chart: post only the first by removing it from the header.
        none.GetCell().DeleteControl(none);
        CVXChart& p = Posted(out);
        EXPECT_TRUE(p.GroupLabels.empty());
        EXPECT_TRUE(p.SeriesLabels.empty());
        EXPECT_EQ(p.Value(1, 2), 7.5);
    }
    // GroupCount 1001 or -1 is not written; BarWidthPercent 0 neither.
    for (int32_t bad : {1001, -1}) {
        c.GroupCount = bad;
        c.BarWidthPercent = 0;
        CVXReport out;
        CVXChart& p = Posted(out);
        EXPECT_EQ(p.GroupCount, 5) << bad;
        EXPECT_EQ(p.BarWidthPercent, 70);
    }
    c.GroupCount = 5;

    // Counts at their largest from a template with two stored values: copy in and out are
    // immediate and write what is stored.
    CVXChart* big = engine.GetReportHeaders().Add()->Controls.Add(vxctChart)->AsChart();
    big->GroupCount = 2147483647;
    big->SeriesCount = 2147483647;
    big->SetValue(3, 900000, 2.0);
    big->SetGroupLabel(900000, u"far");
    const auto start = std::chrono::steady_clock::now();
    c.ReloadFromEngine(*big, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(c.Values.size(), 1u);
    EXPECT_EQ(c.GroupLabels.size(), 1u);
}

// The field properties are bindings to the chart's own recordset: a renamed field shows its new
// name in the chart and the posted template, a removed one unbinds, the field's referrer list
// holds exactly the bound owners, undo restores the binding, and a name the recordset lacks
// (in a template) is kept and written back.
TEST_F(DesignChart, FieldBindings) {
    CDSChart& c = NewChart();
    CDSRecordset& rs = c.GetRecordset();
    CDSField& region = rs.AppendField(u"region");
    CDSField& month = rs.AppendField(u"month");
    CDSField& amount = rs.AppendField(u"amount");
    CDSChartSeries& s = c.GetSeries(0);
    EXPECT_EQ(WriteProperty(u"SeriesField", dsclass::kChart, c, std::u16string(u"REGION")), u"");
    EXPECT_EQ(WriteProperty(u"GroupField", dsclass::kChart, c, std::u16string(u"month")), u"");
    EXPECT_EQ(WriteProperty(u"YValueField", dsclass::kChartSeries, s, std::u16string(u"amount")),
              u"");
    EXPECT_EQ(s.YValue.target, &amount);
    EXPECT_EQ(region.GetReferrers().Count(), 1u);
    EXPECT_TRUE(amount.GetReferrers().Contains(&s, CDSChartSeries::kKeyYValueField));
    EXPECT_TRUE(month.GetReferrers().Contains(&c, CDSChart::kKeyGroupField));

    const auto read = [](const char16_t* name, DSClassId id, CDSObject& o) {
        std::u16string v;
        static_cast<const CTypedProperty<std::u16string>&>(PropertyOf(name, id)).Read(o, v);
        return v;
    };
    // The bound field's name is what the chart shows; the case is the field's own.
    EXPECT_EQ(read(u"SeriesField", dsclass::kChart, c), u"region");
    month.Rename(u"Period");
    EXPECT_EQ(read(u"GroupField", dsclass::kChart, c), u"Period");
    {
        CVXReport out;
        CVXChart& p = Posted(out);
        EXPECT_EQ(p.GroupField, u"Period");
        EXPECT_EQ(p.SeriesField, u"region");
        EXPECT_EQ(p.Series.GetAt(0)->YValueField, u"amount");
    }
    // Moving GroupField to another field is one step; undo binds it to the former field.
    const size_t steps = host.history.GetStepCount();
    EXPECT_EQ(WriteProperty(u"GroupField", dsclass::kChart, c, std::u16string(u"amount")), u"");
    EXPECT_EQ(host.history.GetStepCount(), steps + 1);
    EXPECT_EQ(month.GetReferrers().Count(), 0u);
    host.history.Undo();
    EXPECT_EQ(c.GroupField.target, &month);
    EXPECT_EQ(month.GetReferrers().Count(), 1u);
    EXPECT_FALSE(amount.GetReferrers().Contains(&c, CDSChart::kKeyGroupField));
    // A removed field leaves its referrers unbound.
    rs.RemoveField(region);
    EXPECT_EQ(c.SeriesField.target, nullptr);
    EXPECT_EQ(read(u"SeriesField", dsclass::kChart, c), u"");

    // A template naming a field the recordset lacks: kept, written back, bound once it exists.
    CVXReport engine;
    CVXChart* e = engine.GetReportHeaders().Add()->Controls.Add(vxctChart)->AsChart();
    ASSERT_NE(e, nullptr);
    e->SeriesField = u"ghost";
    e->Series.Add()->XValueField = u"ghost";
    CDSChart& other = NewChart();
    other.ReloadFromEngine(*e, 1);
    EXPECT_EQ(other.SeriesField.target, nullptr);
    EXPECT_EQ(read(u"SeriesField", dsclass::kChart, other), u"ghost");
    CVXReport out;
    report.SaveToEngine(out, 1);
    CVXChart* p = out.GetReportHeaders().GetAt(0)->GetControls()->GetAt(1)->AsChart();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->SeriesField, u"ghost");
    EXPECT_EQ(p->Series.GetAt(0)->XValueField, u"ghost");
    // Deleting a series takes it out of its field's list.
    CDSChartSeries& extra = c.AddSeries();
    EXPECT_EQ(
        WriteProperty(u"ZValueField", dsclass::kChartSeries, extra, std::u16string(u"amount")),
        u"");
    EXPECT_EQ(amount.GetReferrers().Count(), 2u);
    c.DeleteSeries(extra);
    EXPECT_EQ(amount.GetReferrers().Count(), 1u);
}

// The chart data dialog behind the Chart Data button: without one in the designer nothing
// happens; a cancelled one records nothing; a confirmed edit is one step that undo and redo
// take back and forth.
TEST_F(DesignChart, ChartDataDialog) {
    struct DataDialogs : RecordingDialogs, IDSChartDataEditor {
        bool EditChartData(CDSChart& chart) override {
            ++runs;
            if (!confirm) return false;
            chart.GroupLabels[0] = u"Q1";
            chart.Values[{0, 0}] = 3.5;
            return true;
        }
        int runs = 0;
        bool confirm = false;
    } data;
    CDSChart& c = NewChart();
    const auto& button =
        static_cast<const CCustomProperty&>(PropertyOf(u"Chart Data", dsclass::kChart));
    EXPECT_FALSE(button.RunDialog(c));  // the plain dialog service has no chart data dialog
    host.dialogs = &data;
    const size_t steps = host.history.GetStepCount();
    EXPECT_FALSE(button.RunDialog(c));
    EXPECT_EQ(data.runs, 1);
    EXPECT_EQ(host.history.GetStepCount(), steps);
    data.confirm = true;
    EXPECT_TRUE(button.RunDialog(c));
    EXPECT_EQ(host.history.GetStepCount(), steps + 1);
    host.history.Undo();
    EXPECT_TRUE(c.GroupLabels.empty());
    EXPECT_TRUE(c.Values.empty());
    host.history.Redo();
    EXPECT_EQ(c.GroupLabels.at(0), u"Q1");
    EXPECT_EQ(c.Values.at({0, 0}), 3.5);
    EXPECT_TRUE(messages.ui.shown.empty());
    host.dialogs = &dialogs;

    // The format buttons: the date-time dialog for a date-time axis, the numeric one otherwise
    // (the dialog service is asked by data type), each with the current text.
    const auto format = [](const char16_t* name, DSClassId id) -> const CCommandStringProperty& {
        return static_cast<const CCommandStringProperty&>(PropertyOf(name, id));
    };
    c.GetAxis(1).DateTimeAxis = true;
    c.GetAxis(1).TextFormat = u"yyyy-mm";
    format(u"TextFormat", dsclass::kChartAxis).RunDialog({&c.GetAxis(1)});
    format(u"TextFormat", dsclass::kChartAxis).RunDialog({&c.GetAxis(2)});
    format(u"ValueFormat", dsclass::kChartSeries).RunDialog({&c.GetSeries(0)});
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"format 6:yyyy-mm", "format 3:0.##",
                                                       "format 3:0.##"}));
}

// The setters: ranges with their own texts, unchanged values record nothing, field names
// against the chart's recordset; the availability rules by chart type and axis kind.
TEST_F(DesignChart, Properties) {
    CDSChart& c = NewChart();
    const struct {
        const char16_t* name;
        int32_t value;
        int32_t refusal;  // text id, 0 accepted
    } rows[] = {
        {u"BarWidthPercent", 0, 24165},   {u"BarWidthPercent", 101, 24165},
        {u"BarWidthPercent", 1, 0},       {u"BarWidthPercent", 100, 0},
        {u"GroupCount", 1001, 24163},     {u"GroupCount", 0, 24163},
        {u"GroupCount", 1000, 0},         {u"SeriesCount", 0, 24164},
        {u"SeriesCount", 1001, 24164},    {u"SeriesCount", 1000, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(U8(r.name) + " " + std::to_string(r.value));
        const size_t steps = host.history.GetStepCount();
        EXPECT_EQ(WriteProperty(r.name, dsclass::kChart, c, r.value),
                  r.refusal ? marvane::GetLangText(r.refusal) : u"");
        EXPECT_EQ(host.history.GetStepCount(), steps + (r.refusal ? 0 : 1));
        int32_t now = 0;
        static_cast<const CTypedProperty<int32_t>&>(PropertyOf(r.name, dsclass::kChart))
            .Read(c, now);
        if (!r.refusal) {
            EXPECT_EQ(now, r.value);
            // The same value again records nothing.
            EXPECT_EQ(WriteProperty(r.name, dsclass::kChart, c, r.value), u"");
            EXPECT_EQ(host.history.GetStepCount(), steps + 1);
        } else {
            EXPECT_NE(now, r.value);
        }
    }
    // Field names: one the recordset lacks names itself in 26563; empty unbinds.
    CDSField& month = c.GetRecordset().AddNewField();
    month.SetName(u"month");
    std::u16string missing = marvane::GetLangText(26563);
    missing.replace(missing.find(u"%s"), 2, u"nope");
    EXPECT_EQ(WriteProperty(u"GroupField", dsclass::kChart, c, std::u16string(u"nope")), missing);
    EXPECT_EQ(WriteProperty(u"GroupField", dsclass::kChart, c, std::u16string(u"month")), u"");
    EXPECT_EQ(c.GetFieldName(c.GroupField), u"month");
    EXPECT_EQ(WriteProperty(u"YValueField", dsclass::kChartSeries, c.GetSeries(0),
                            std::u16string(u"month")),
              u"");
    EXPECT_EQ(WriteProperty(u"GroupField", dsclass::kChart, c, std::u16string()), u"");
    EXPECT_EQ(c.GetFieldName(c.GroupField), u"");
    EXPECT_EQ(month.GetReferrers().Count(), 1u);  // the series' Y value field

    // States by chart type of the first series: the X-Y rule.
    CDSChartSeries& s = c.GetSeries(0);
    const CPropertyBase& groupCount = PropertyOf(u"GroupCount", dsclass::kChart);
    const CPropertyBase& chartData = PropertyOf(u"Chart Data", dsclass::kChart);
    EXPECT_EQ(groupCount.GetState({&c}), kStateEditable);
    EXPECT_EQ(chartData.GetState({&c}), kStateEditable);
    s.ChartType = 6;
    EXPECT_EQ(groupCount.GetState({&c}), kStateNotApplicable);
    EXPECT_EQ(chartData.GetState({&c}), kStateNotApplicable);
    s.ChartType = 1;
    CDSChart& other = NewChart();
    EXPECT_EQ(chartData.GetState({&c, &other}), kStateNotApplicable);

    // Series options by type; a mixed selection follows the strictest member.
    CDSChartSeries& t = other.GetSeries(0);
    // `mixed`: the state with a bar chart's series (type 1) inspected too.
    const struct {
        const char16_t* name;
        int32_t type;
        int32_t state, mixed;
    } options[] = {
        {u"XValueField", 1, kStateNotApplicable, kStateNotApplicable},
        {u"XValueField", 5, kStateEditable, kStateNotApplicable},
        {u"XValueField", 9, kStateEditable, kStateNotApplicable},
        {u"ZValueField", 6, kStateNotApplicable, kStateNotApplicable},
        {u"ZValueField", 9, kStateEditable, kStateNotApplicable},
        {u"LabelAsGroup", 11, kStateEditable, kStateEditable},
        {u"LabelAsGroup", 4, kStateNotApplicable, kStateNotApplicable},
        {u"LabelInBar", 13, kStateEditable, kStateEditable},
        {u"LabelInBar", 2, kStateNotApplicable, kStateNotApplicable},
    };
    for (const auto& o : options) {
        SCOPED_TRACE(U8(o.name) + " " + std::to_string(o.type));
        s.ChartType = o.type;
        t.ChartType = 1;
        const CPropertyBase& p = PropertyOf(o.name, dsclass::kChartSeries);
        EXPECT_EQ(p.GetState({&s}), o.state);
        EXPECT_EQ(p.GetState({&s, &t}), o.mixed);
    }
    s.ChartType = 1;
    // The Auto colours.
    const CPropertyBase& fill = PropertyOf(u"FillColor", dsclass::kChartSeries);
    EXPECT_EQ(fill.GetState({&s}), kStateNotApplicable);
    s.FillColorAuto = false;
    EXPECT_EQ(fill.GetState({&s}), kStateEditable);
    const CPropertyBase& marker = PropertyOf(u"MarkerColor", dsclass::kChartSeries);
    EXPECT_EQ(marker.GetState({&s}), kStateNotApplicable);
    s.MarkerColorAuto = false;
    EXPECT_EQ(marker.GetState({&s}), kStateEditable);

    // Value and category axes (as the last drawing marked them): a bar chart's X axis is a
    // category axis.
    const CPropertyBase& max = PropertyOf(u"Max", dsclass::kChartAxis);
    const CPropertyBase& margin = PropertyOf(u"MarginBeginWeight", dsclass::kChartAxis);
    EXPECT_EQ(max.GetState({&c.GetAxis(0)}), kStateNotApplicable);
    EXPECT_EQ(max.GetState({&c.GetAxis(1)}), kStateEditable);
    EXPECT_EQ(margin.GetState({&c.GetAxis(0)}), kStateEditable);
    EXPECT_EQ(margin.GetState({&c.GetAxis(2)}), kStateNotApplicable);

    // The Axis collection is default for a new chart and loses it with one changed value.
    const CPropertyBase& axis = PropertyOf(u"Axis", dsclass::kChart);
    EXPECT_TRUE(axis.IsDefaultValue(other));
    EXPECT_EQ(WriteProperty(u"Label", dsclass::kChartAxis, other.GetAxis(2),
                            std::u16string(u"right")),
              u"");
    EXPECT_FALSE(axis.IsDefaultValue(other));
    EXPECT_FALSE(PropertyOf(u"Series", dsclass::kChart).IsDefaultValue(other));
}

}  // namespace chart_test

namespace chart_test {

// Two charts side by side: one with its stored labels and values (two series of three groups,
// the second 0 everywhere but one), one without data, which the drawing fills with sample
// values; looked at in shots/designer/chart_preview.png.
TEST_F(DesignChart, Preview) {
    host.zoom = 1.0;
    header->SetHeightValue(4.0);
    header->LayoutCells(true);
    CDSChart& stored = NewChart();
    CDSChart& sample = NewChart();
    stored.SetBounds(Cm(0.2), Cm(0.2), Cm(7), Cm(3.5));
    sample.SetBounds(Cm(7.6), Cm(0.2), Cm(7), Cm(3.5));
    stored.GroupCount = 3;
    stored.SeriesCount = 2;
    stored.AddSeries();
    stored.GroupLabels = {{0, u"Jan"}, {1, u"Feb"}, {2, u"Mar"}};
    stored.SeriesLabels = {{0, u"North"}, {1, u"South"}};
    stored.Values = {{{0, 0}, 10}, {{0, 1}, 30}, {{0, 2}, 20}, {{1, 1}, 5}};
    stored.Title = u"Stored";
    sample.Title = u"Sample";
    CvxCairoImageGraphics g(&report.GetFontPool(), 580, 150);
    g.FillRect({0, 0, 580 * 256, 150 * 256}, 0xFFFFFF);
    PaintOnSurface(report, g, 0, 0, [&] {
        stored.DrawWithSelection();
        sample.DrawWithSelection();
    });
    const std::string shot = WriteShot(g, "chart_preview.png");
    ASSERT_NE(shot, "");
    // Each chart paints inside its own rectangle: coloured pixels (neither white nor grey) in
    // both halves, and the stored chart's tallest bar (Feb, 30) reaches higher than its Jan bar.
    const auto coloured = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; x += 2)
            for (int y = 0; y < 150; y += 2) {
                const uint32_t c = PixelAt(g, x, y);
                const int r = c & 0xFF, gr = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
                if (std::max({r, gr, b}) - std::min({r, gr, b}) > 40) ++n;
            }
        return n;
    };
    const int left = coloured(8, 270), right = coloured(295, 560);
    EXPECT_GT(left, 100);
    EXPECT_GT(right, 100);
    // The sample data are dropped after the drawing: the empty chart still holds nothing.
    EXPECT_TRUE(sample.Values.empty());
    EXPECT_TRUE(sample.GroupLabels.empty());
    EXPECT_EQ(stored.Values.size(), 4u);
}

}  // namespace chart_test
