package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.nio.file.Files;
import java.nio.file.Path;

import javax.imageio.ImageIO;

import vexil.jni.Chart;
import vexil.jni.ChartSeriess;
import vexil.jni.Control;
import vexil.jni.ControlType;
import vexil.jni.Controls;
import vexil.jni.DetailGrid;
import vexil.jni.ExportType;
import vexil.jni.FieldType;
import vexil.jni.Group;
import vexil.jni.PenStyle;
import vexil.jni.Recordset;
import vexil.jni.Report;
import vexil.jni.Section;
import vexil.jni.SummaryBox;

/**
 * A program that builds a report from nothing through the binding: a page header with the title,
 * a detail grid of three columns grouped by customer with a sum per customer, rows appended
 * through the grid's recordset (Chinese among them), and a chart in the report footer that a
 * ChartRequestData listener fills with the quarters, and a report header box that a
 * ControlCustomDraw listener draws through the graphics object: a filled rectangle and a label.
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
    static final String DRAWN_CONTROL = "DrawnByJava";
    static final String DRAWN_TEXT = "DRAWN-BY-JAVA";
    /** The drawn rectangle: its colour (0x00BBGGRR, an orange no other part of the page has) and
     *  its size in centimetres. */
    static final int MARK_COLOUR = 0x0060C0F0;
    static final double MARK_WIDTH = 3.0;
    static final double MARK_HEIGHT = 1.5;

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

        Section reportHeader = r.getReportHeaders().Add();
        reportHeader.setHeight(2.5);
        Control drawn = place(reportHeader.getControls(), ControlType.vxctShapeBox, 0.5, 0.2, 10,
                2);
        drawn.setName(DRAWN_CONTROL);
        drawn.setCustomDraw(true);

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
        r.addControlCustomDrawListener((report, control, g) -> {
            if (!DRAWN_CONTROL.equals(control.getName()))
                return;
            g.setByUnit(true);
            g.SetPen(1, MARK_COLOUR, PenStyle.vxpsSolid);
            g.SetFillColor(MARK_COLOUR);
            g.Rectangle(0.2, 0.2, MARK_WIDTH, MARK_HEIGHT, true);
            g.SetTextColor(0);
            g.DrawLabelText(DRAWN_TEXT, MARK_WIDTH + 0.6, 0.6);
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
     *  title, column title, row, group sum, quarter and the drawn label is on the page, and that
     *  the drawn rectangle is on the first page's raster with its size. */
    static String exportAndCheck(Report r, Path pdf) throws Exception {
        assertTrue(r.ExportDirect(ExportType.vxetPDF, pdf.toString(), false, false));
        String text = Fixtures.checkedPdfText(pdf);
        java.util.List<String> wanted = new java.util.ArrayList<>(java.util.List.of(
                TITLE, "Customer Name", "Item Bought", "Amount Paid", "Quarterly amounts",
                DRAWN_TEXT));
        for (Object[] row : ROWS) {
            wanted.add((String) row[0]);
            wanted.add((String) row[1]);
            wanted.add(String.format("%.2f", (Double) row[2]));
        }
        wanted.addAll(java.util.List.of(SUMS));
        wanted.addAll(java.util.List.of(QUARTERS));
        for (String w : wanted)
            assertTrue(text.contains(w), () -> w + " missing from " + pdf + ":\n" + text);
        checkDrawnRectangle(pdf);
        return text;
    }

    /** The pixels of the rectangle's colour on the first page at 50 dpi span its size. */
    static void checkDrawnRectangle(Path pdf) throws Exception {
        final int dpi = 50;
        String stem = pdf.toString().replaceFirst("\\.pdf$", "") + "-page1";
        Fixtures.run("pdftoppm", "-png", "-r", String.valueOf(dpi), "-f", "1", "-l", "1",
                "-singlefile", pdf.toString(), stem);
        Path png = Path.of(stem + ".png");
        BufferedImage page = ImageIO.read(png.toFile());
        Files.delete(png);
        int red = MARK_COLOUR & 0xFF, green = (MARK_COLOUR >> 8) & 0xFF;
        int blue = (MARK_COLOUR >> 16) & 0xFF;
        int left = Integer.MAX_VALUE, top = Integer.MAX_VALUE, right = -1, bottom = -1;
        for (int y = 0; y < page.getHeight(); y++) {
            for (int x = 0; x < page.getWidth(); x++) {
                int rgb = page.getRGB(x, y);
                if (Math.abs(((rgb >> 16) & 0xFF) - red) <= 6
                        && Math.abs(((rgb >> 8) & 0xFF) - green) <= 6
                        && Math.abs((rgb & 0xFF) - blue) <= 6) {
                    left = Math.min(left, x);
                    right = Math.max(right, x);
                    top = Math.min(top, y);
                    bottom = Math.max(bottom, y);
                }
            }
        }
        assertTrue(right >= 0, "no drawn rectangle on the first page of " + pdf);
        double pixelsPerCm = dpi / 2.54;
        assertEquals(MARK_WIDTH * pixelsPerCm, right - left + 1, 3, "rectangle width in " + pdf);
        assertEquals(MARK_HEIGHT * pixelsPerCm, bottom - top + 1, 3, "rectangle height in " + pdf);
    }
}
