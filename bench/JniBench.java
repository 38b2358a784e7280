import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;

import vexil.jni.BinaryObject;
import vexil.jni.ExportType;
import vexil.jni.Field;
import vexil.jni.FieldType;
import vexil.jni.Graphics;
import vexil.jni.Recordset;
import vexil.jni.Report;
import vexil.jni.Utility;

/** The Java side of bench/jni_bench.py: prints one "name value" line per measurement. */
public class JniBench {
    static long sink;

    interface Body {
        void run(int n);
    }

    /** Nanoseconds per call: the best of several rounds of n calls, after a warm-up. */
    static double perCall(int n, Body body) {
        body.run(n);
        double best = Double.MAX_VALUE;
        for (int round = 0; round < 7; round++) {
            long start = System.nanoTime();
            body.run(n);
            best = Math.min(best, (System.nanoTime() - start) / (double) n);
        }
        return best;
    }

    static void getters() {
        try (Report r = Report.create()) {
            r.setTitle("A report title of some length");
            int n = 2_000_000;
            System.out.printf("int_getter_ns %.1f%n", perCall(n, k -> {
                for (int i = 0; i < k; i++)
                    sink += r.getCodePage();
            }));
            System.out.printf("text_getter_ns %.1f%n", perCall(n, k -> {
                for (int i = 0; i < k; i++)
                    sink += r.getTitle().length();
            }));
            System.out.printf("enum_getter_ns %.1f%n", perCall(n, k -> {
                for (int i = 0; i < k; i++)
                    sink += r.getUnit().getVal();
            }));
            // A listener call: reading a field's display text fires FieldGetDisplayText.
            Recordset rs = r.InsertDetailGrid().getRecordset();
            Field f = rs.AddField("Name", FieldType.vxftString);
            r.PrepareLoadData();
            rs.Append();
            f.setAsString("value");
            rs.Post();
            int m = 200_000;
            double without = perCall(m, k -> {
                for (int i = 0; i < k; i++)
                    sink += f.getDisplayText().length();
            });
            r.addFieldGetDisplayTextListener((report, field) -> sink++);
            double with = perCall(m, k -> {
                for (int i = 0; i < k; i++)
                    sink += f.getDisplayText().length();
            });
            System.out.printf("display_text_ns %.1f%n", without);
            System.out.printf("display_text_with_listener_ns %.1f%n", with);
            System.out.printf("listener_call_ns %.1f%n", with - without);
        }
    }

    /** What vxbatchrun -gen_full does for one template, data file and PDF, with its ExportBegin
     * listener. */
    static void list(String vxf, String xml, String pdf) throws Exception {
        long start = System.nanoTime();
        try (Report r = Report.create()) {
            if (!r.LoadFromFile(vxf))
                throw new IllegalStateException("template");
            // The library reads the file, as vxbatchrun does (decoding it in a JVM that has just
            // started would time the interpreter).
            if (!r.LoadDataFromURL(xml))
                throw new IllegalStateException("data");
            r.addExportBeginListener((report, option) -> option.getAsE2PDFOption());
            BinaryObject result = r.ExportDirectToBinaryObject(ExportType.vxetPDF);
            Files.write(Paths.get(pdf), result.getDataBuf());
        }
        System.out.printf("list_s %.4f%n", (System.nanoTime() - start) / 1e9);
    }

    static long rssKb() throws Exception {
        for (String line : Files.readAllLines(Path.of("/proc/self/status")))
            if (line.startsWith("VmRSS:"))
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
        return -1;
    }

    /** Every kind the utility object makes, made, used and freed on one report; one cycle in
     *  a thousand leaves its objects to the report's release. */
    static void created(int count) throws Exception {
        try (Report r = Report.create()) {
            Utility u = r.getUtility();
            for (int i = 1; i <= count; i++) {
                vexil.jnitest.CreatedCycles.cycle(u, i, i % 1000 != 0);
                if (i % (count / 10) == 0 || i == 1)
                    System.out.printf("rss_kb_after_%d %d%n", i, rssKb());
            }
        }
        System.out.printf("rss_kb_after_close %d%n", rssKb());
    }

    static void cycles(String vxf, String xml, int count) throws Exception {
        String data = new String(Files.readAllBytes(Paths.get(xml)), StandardCharsets.UTF_8);
        for (int i = 1; i <= count; i++) {
            try (Report r = Report.create()) {
                r.LoadFromFile(vxf);
                r.LoadDataFromXML(data);
                r.addFetchRecordListener(report -> sink++);
                BinaryObject b = r.ExportDirectToBinaryObject(ExportType.vxetPDF);
                sink += b.getDataSize();
            }
            if (i % (count / 10) == 0 || i == 1)
                System.out.printf("rss_kb_after_%d %d%n", i, rssKb());
        }
    }

    /** Twenty drawing calls: five rounds of a rectangle, a move, a line and an ellipse. */
    static void drawRow(Graphics g) {
        for (int i = 0; i < 5; i++) {
            double x = 10 + 50 * i;
            g.Rectangle(x, 2, 40, 16, (i & 1) != 0);
            g.MoveTo(x, 1);
            g.LineTo(x + 30, 18);
            g.Ellipse(x + 5, 4, 12, 12, false);
        }
    }

    /** Seconds per export of a list whose every row's box a Java listener draws with twenty
     *  calls (the best of several exports after one to warm up; loading the rows is not timed),
     *  and nanoseconds per graphics call outside a drawing (the binding's own cost). */
    static void customDraw(String vxf, int rows) throws Exception {
        try (Report r = Report.create()) {
            if (!r.LoadFromFile(vxf))
                throw new IllegalStateException("the list template does not load");
            long[] draws = {0};
            r.addControlCustomDrawListener((report, control, g) -> {
                draws[0]++;
                drawRow(g);
            });
            Recordset rs = r.getDetailGrid().getRecordset();
            Field n = rs.FieldByName("n");
            double best = Double.MAX_VALUE;
            long bytes = 0;
            for (int run = 0; run < 6; run++) {
                r.PrepareLoadData();
                for (int i = 0; i < rows; i++) {
                    rs.Append();
                    n.setAsInteger(i);
                    rs.Post();
                }
                draws[0] = 0;
                long start = System.nanoTime();
                BinaryObject pdf = r.ExportDirectToBinaryObject(ExportType.vxetPDF);
                double seconds = (System.nanoTime() - start) / 1e9;
                bytes = pdf.getDataSize();
                if (draws[0] < rows)
                    throw new IllegalStateException(draws[0] + " rows drawn of " + rows);
                if (run > 0)
                    best = Math.min(best, seconds);
            }
            System.out.printf("customdraw_s %.4f%n", best);
            System.out.printf("customdraw_pdf_bytes %d%n", bytes);
            Graphics g = r.getGraphics();
            System.out.printf("graphics_call_ns %.1f%n", perCall(2_000_000, k -> {
                for (int i = 0; i < k; i++)
                    g.MoveTo(i & 255, 3);
            }));
        }
    }

    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "getters" -> getters();
            case "list" -> list(args[1], args[2], args[3]);
            case "cycles" -> cycles(args[1], args[2], Integer.parseInt(args[3]));
            case "created" -> created(Integer.parseInt(args[1]));
            case "customdraw" -> customDraw(args[1], Integer.parseInt(args[2]));
            default -> throw new IllegalArgumentException(Arrays.toString(args));
        }
    }
}
