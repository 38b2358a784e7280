package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;

import vexil.jni.Chart;
import vexil.jni.ChartAxis;
import vexil.jni.ChartSeries;
import vexil.jni.ChartSeriess;
import vexil.jni.ChartType;
import vexil.jni.ControlType;
import vexil.jni.PenStyle;
import vexil.jni.Report;

/** The chart, its axes and its series collection through their natives. */
class ChartsTest {
    private static Chart chart(Report r) {
        Chart chart = r.getReportHeaders().Add().getControls().Add(ControlType.vxctChart).getAsChart();
        assertNotNull(chart);
        return chart;
    }

    @Test
    void axesAreBorrowedFromTheChart() {
        try (Report r = Report.create()) {
            Chart chart = chart(r);
            ChartAxis a = chart.getXAxis();
            ChartAxis b = chart.getXAxis();
            assertNotSame(a, b);
            assertEquals(a.getNativeHandle(), b.getNativeHandle());
            a.setLabel("Quarter 季度");
            assertEquals("Quarter 季度", b.getLabel());
            assertTrue(a.getNativeHandle() != chart.getYAxis().getNativeHandle());

            ChartAxis y = chart.getYAxis();
            y.AddCustomScale(10, "ten");
            assertEquals(1, y.getScaleCount());
            assertEquals("ten", y.GetScaleText(0));
            assertEquals("", y.GetScaleText(1));
            y.AddCustomCoordLine(5, "goal", 0.5, 0x0000FF, PenStyle.values()[0]);
            chart.AddFillColor(0x123456);
            assertEquals(0x123456, chart.FillColor(0));
            assertEquals(0, chart.FillColor(1));
        }
    }

    @Test
    void seriesCollectionCountsFromOne() {
        try (Report r = Report.create()) {
            ChartSeriess series = chart(r).getSeries();
            series.RemoveAll();
            ChartSeries first = series.Add();
            ChartSeries second = series.Add();
            first.setChartType(ChartType.vxctLineChart);
            second.setChartType(ChartType.vxctPieChart);
            assertEquals(2, series.getCount());
            assertTrue(series.ItemAt(2).EqualTo(second));
            assertNull(series.ItemAt(0));
            assertNull(series.ItemAt(3));
            series.Remove(0);
            series.Remove(3);
            assertEquals(2, series.getCount());
            series.Remove(1);
            assertEquals(1, series.getCount());
            assertEquals(ChartType.vxctPieChart, series.ItemAt(1).getChartType());
        }
    }

    @Test
    void valuesByGroupAndByPoint() {
        try (Report r = Report.create()) {
            Chart chart = chart(r);
            chart.setSeriesCount(2);
            chart.setGroupCount(3);
            chart.SetValue(1, 2, 42.5);
            assertEquals(42.5, chart.Value(1, 2));
            chart.SetGroupLabel(2, "Mar");
            assertEquals("Mar", chart.GroupLabel(2));
            int before = chart.XYZValueCount(0);
            chart.AddXYValue(0, 1.5, 2.5);
            assertEquals(before + 1, chart.XYZValueCount(0));
            assertEquals(2.5, chart.YValue(0, before));
        }
    }
}
