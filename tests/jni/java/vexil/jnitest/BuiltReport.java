package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;

import vexil.jni.Chart;
import vexil.jni.ChartSeriess;
import vexil.jni.Control;
import vexil.jni.ControlType;
import vexil.jni.Controls;
import vexil.jni.DetailGrid;
import vexil.jni.ExportType;
import vexil.jni.FieldType;
import vexil.jni.Group;
import vexil.jni.Recordset;
import vexil.jni.Report;
import vexil.jni.Section;
import vexil.jni.SummaryBox;

/**
 * A program that builds a report from nothing through the binding: a page header with the title,
 * a detail grid of three columns grouped by customer with a sum per customer, rows appended
 * through the grid's recordset (Chinese among them), and a chart in the report footer that a
 * ChartRequestData listener fills with the quarters.
 */
final class BuiltReport {
    static final String TITLE = "Sales by customer 客户销售";
    /** Customer, item, amount; grouped rows come in customer order. */
    static final Object[][] ROWS = {
        {"Acme Ltd", "Bolts", 10.5},
        {"Acme Ltd", "Nuts", 20.25},
        {"华东贸易公司", "螺丝钉", 30.0},
        {"华东贸易公司", "Washers", 12.0},
        {"Zenith AG", "Gears", 7.75},
    };
    static final String[] SUMS = {"Sum 30.75", "Sum 42.00", "Sum 7.75"};
    static final String[] QUARTERS = {"Q1", "Q2", "Q3", "Q4"};

    private BuiltReport() {}

    private static Control place(Controls controls, ControlType type, double left, double top,
            double width, double height) {
        Control c = controls.Add(type);
        assertNotNull(c, type.toString());
        c.SetBounds(left, top, left + width, top + height);
        return c;
    }

    /** The report's layout, made through the natives; the rows come with {@link #fill}. */
    static Report build() {
        Report r = Report.create();
        r.setTitle(TITLE);
        place(r.InsertPageHeader().getControls(), ControlType.vxctStaticBox, 0.5, 0.2, 12, 0.8)
                .getAsStaticBox().setText(TITLE);

        DetailGrid grid = r.InsertDetailGrid();
        Recordset rs = grid.getRecordset();
        rs.AddField("Customer", FieldType.vxftString);
        rs.AddField("Item", FieldType.vxftString);
        rs.AddField("Amount", FieldType.vxftFloat).setFormat("0.00");
        grid.AddColumn("Customer", "Customer Name", "Customer", 5);
        grid.AddColumn("Item", "Item Bought", "Item", 4);
        grid.AddColumn("Amount", "Amount Paid", "Amount", 3);

        Group group = grid.getGroups().Add();
        group.setName("ByCustomer");
        group.setByFields("Customer");
        Section header = group.getHeader();
        header.setHeight(0.7);
        place(header.getControls(), ControlType.vxctFieldBox, 0, 0, 6, 0.6).getAsFieldBox()
                .setDataField("Customer");
        Section footer = group.getFooter();
        footer.setHeight(0.8);
        SummaryBox sum = place(footer.getControls(), ControlType.vxctSummaryBox, 9, 0, 3, 0.7)
                .getAsSummaryBox();
        sum.setSummaryFun(vexil.jni.SummaryFun.vxsfSum);
        sum.setDataField("Amount");
        sum.setFormat("Sum 0.00");

        Section reportFooter = r.getReportFooters().Add();
        reportFooter.setHeight(9);
        Control chartControl = place(reportFooter.getControls(), ControlType.vxctChart, 0.5, 0.5,
                14, 8);
        chartControl.setName("Quarters");
        Chart chart = chartControl.getAsChart();
        chart.setTitle("Quarterly amounts");
        ChartSeriess series = chart.getSeries();
        series.RemoveAll();
        series.Add();
        return r;
    }

    /** Rows through the grid's recordset and the chart listener: what one run needs. */
    static void fill(Report r) {
        r.addChartRequestDataListener((report, chart) -> {
            chart.setGroupCount(QUARTERS.length);
            chart.setSeriesCount(1);
            chart.SetSeriesLabel(0, "Amount");
            for (int g = 0; g < QUARTERS.length; g++) {
                chart.SetGroupLabel(g, QUARTERS[g]);
                chart.SetValue(0, g, 10.0 * (g + 1));
            }
        });
        Recordset rs = r.getDetailGrid().getRecordset();
        assertTrue(r.PrepareLoadData());
        for (Object[] row : ROWS) {
            assertTrue(rs.Append());
            rs.FieldByName("Customer").setAsString((String) row[0]);
            rs.FieldByName("Item").setAsString((String) row[1]);
            rs.FieldByName("Amount").setAsFloat((Double) row[2]);
            assertTrue(rs.Post());
        }
        assertEquals(ROWS.length, rs.getRecordCount());
    }

    /** Exports to pdf, judges it with qpdf and gives pdftotext's text after checking that every
     *  title, column title, row, group sum and quarter is on the page. */
    static String exportAndCheck(Report r, Path pdf) throws Exception {
        assertTrue(r.ExportDirect(ExportType.vxetPDF, pdf.toString(), false, false));
        String text = Fixtures.checkedPdfText(pdf);
        java.util.List<String> wanted = new java.util.ArrayList<>(java.util.List.of(
                TITLE, "Customer Name", "Item Bought", "Amount Paid", "Quarterly amounts"));
        for (Object[] row : ROWS) {
            wanted.add((String) row[0]);
            wanted.add((String) row[1]);
            wanted.add(String.format("%.2f", (Double) row[2]));
        }
        wanted.addAll(java.util.List.of(SUMS));
        wanted.addAll(java.util.List.of(QUARTERS));
        for (String w : wanted)
            assertTrue(text.contains(w), () -> w + " missing from " + pdf + ":\n" + text);
        return text;
    }
}
