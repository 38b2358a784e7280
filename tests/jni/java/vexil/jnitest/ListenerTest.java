package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.ref.WeakReference;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;

import org.junit.jupiter.api.Test;

import vexil.jni.ExportListener;
import vexil.jni.ExportType;
import vexil.jni.GeneralListener;
import vexil.jni.Recordset;
import vexil.jni.Report;

/** Listeners: replacing, releasing, threads, exceptions and what they change in the output. */
class ListenerTest {
    /** Rows a FetchRecord listener supplies: order number, product, amount. */
    static final String[][] ROWS = new String[12][];
    static {
        for (int i = 0; i < ROWS.length; i++)
            ROWS[i] = new String[] {"JO-" + (2001 + i), "Item " + i, String.valueOf(10 + i)};
    }

    /** The orders template without data: the FetchRecord listener is asked for the records. */
    static Report ordersTemplate() {
        Report r = Report.create();
        assertTrue(r.LoadFromFile(Fixtures.sample("orders.vxf").toString()));
        return r;
    }

    static void supplyRows(Report report) {
        Recordset rs = report.getDetailGrid().getRecordset();
        for (String[] row : ROWS) {
            assertTrue(rs.Append());
            rs.FieldByName("Customer").setAsString("Java Customer");
            rs.FieldByName("OrderNo").setAsString(row[0]);
            rs.FieldByName("Product").setAsString(row[1]);
            rs.FieldByName("Amount").setAsFloat(Double.parseDouble(row[2]));
            assertTrue(rs.Post());
        }
    }

    static void collect(WeakReference<?> ref) throws InterruptedException {
        for (int i = 0; i < 100 && ref.get() != null; i++) {
            System.gc();
            Thread.sleep(10);
        }
    }

    // Made in a method of its own, so that no local variable of the test holds them.
    static GeneralListener counter(AtomicInteger calls, List<Report> seen) {
        return report -> {
            calls.incrementAndGet();
            seen.add(report);
            supplyRows(report);
        };
    }

    @Test
    void aSecondListenerReplacesTheFirstWhichCanThenBeCollected() throws Exception {
        Path dir = Fixtures.folder("replace");
        AtomicInteger first = new AtomicInteger(), second = new AtomicInteger();
        List<Report> seen = new ArrayList<>();
        Report r = ordersTemplate();
        GeneralListener l1 = counter(first, seen);
        WeakReference<GeneralListener> w1 = new WeakReference<>(l1);
        r.addFetchRecordListener(l1);
        l1 = null;
        GeneralListener l2 = counter(second, seen);
        WeakReference<GeneralListener> w2 = new WeakReference<>(l2);
        r.addFetchRecordListener(l2);
        l2 = null;
        collect(w1);
        assertEquals(null, w1.get(), "the replaced listener is still referenced");
        assertTrue(r.ExportDirect(ExportType.vxetPDF, dir.resolve("out.pdf").toString(), false, false));
        assertEquals(0, first.get());
        assertEquals(1, second.get());
        assertSame(r, seen.get(0));
        assertTrue(Fixtures.checkedPdfText(dir.resolve("out.pdf")).contains("JO-2011"));
        collect(w2);
        assertNotNull(w2.get(), "an attached listener must stay reachable");
        r.close();
        collect(w2);
        assertEquals(null, w2.get(), "a released report's listener is still referenced");
    }

    @Test
    void aListenerAddedOnOneThreadRunsOnAnother() throws Exception {
        Path dir = Fixtures.folder("otherthread");
        try (Report r = ordersTemplate()) {
            AtomicReference<Thread> ran = new AtomicReference<>();
            r.addFetchRecordListener(report -> {
                ran.set(Thread.currentThread());
                supplyRows(report);
            });
            AtomicReference<Boolean> ok = new AtomicReference<>();
            Thread worker = new Thread(() -> ok.set(r.ExportDirect(ExportType.vxetPDF,
                    dir.resolve("out.pdf").toString(), false, false)));
            worker.start();
            worker.join();
            assertTrue(ok.get());
            assertSame(worker, ran.get());
            assertTrue(Fixtures.checkedPdfText(dir.resolve("out.pdf")).contains("JO-2001"));
        }
    }

    @Test
    void exportBeginTurnsFontEmbeddingOff() throws Exception {
        Path dir = Fixtures.folder("embedding");
        try (Report r = Fixtures.orders()) {
            List<String> events = new ArrayList<>();
            ExportListener both = (report, option) -> {
                events.add(option.getExportType().name());
                option.getAsE2PDFOption().setFontEmbedding(false);
            };
            r.addExportBeginListener(both);
            r.addExportEndListener(both);
            Path pdf = dir.resolve("plain.pdf");
            assertTrue(r.ExportDirect(ExportType.vxetPDF, pdf.toString(), false, false));
            assertEquals(List.of("vxetPDF", "vxetPDF"), events);
            String fonts = Fixtures.run("pdffonts", pdf.toString());
            String[] lines = fonts.strip().split("\n");
            assertTrue(lines.length > 2, fonts);
            for (int i = 2; i < lines.length; i++)
                assertTrue(lines[i].matches(".*\\s+no\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"),
                        "embedded: " + lines[i]);
        }
    }

    @Test
    void fieldDisplayTextFromAListenerIsPrinted() throws Exception {
        Path dir = Fixtures.folder("displaytext");
        try (Report r = Fixtures.orders()) {
            r.addFieldGetDisplayTextListener((report, field) -> {
                assertSame(r, report);
                if (field.getName().equals("OrderNo"))
                    field.setDisplayText("N" + field.getAsString());
            });
            Path pdf = dir.resolve("out.pdf");
            assertTrue(r.ExportDirect(ExportType.vxetPDF, pdf.toString(), false, false));
            String text = Fixtures.checkedPdfText(pdf);
            assertTrue(text.contains("NSO-1001"), text);
            // A null listener empties the slot.
            r.addFieldGetDisplayTextListener(null);
            Fixtures.loadOrders(r);
            assertTrue(r.ExportDirect(ExportType.vxetPDF, pdf.toString(), false, false));
            text = Fixtures.checkedPdfText(pdf);
            assertTrue(text.contains("SO-1001") && !text.contains("NSO-1001"), text);
        }
    }

    @Test
    void listenerExceptionsReachTheCallerAfterTheRun() throws Exception {
        Path dir = Fixtures.folder("throwing");
        try (Report r = ordersTemplate()) {
            AtomicInteger records = new AtomicInteger();
            r.addFetchRecordListener(report -> {
                supplyRows(report);
                throw new IllegalArgumentException("after fetching");
            });
            r.addProcessRecordListener(report -> {
                int n = records.incrementAndGet();
                if (n >= 3)
                    throw new IllegalStateException("record " + n);
            });
            Path pdf = dir.resolve("out.pdf");
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                    () -> r.ExportDirect(ExportType.vxetPDF, pdf.toString(), false, false));
            assertEquals("after fetching", e.getMessage());
            // The run went on: every record processed, the later exceptions kept as suppressed.
            assertEquals(ROWS.length, records.get());
            assertEquals("record 3", e.getSuppressed()[0].getMessage());
            assertEquals(ROWS.length - 2, e.getSuppressed().length);
            String text = Fixtures.checkedPdfText(pdf);
            assertTrue(text.contains("JO-2001") && text.contains("JO-2012"), text);
            // Nothing is left pending for the next call.
            r.setTitle("after");
            assertEquals("after", r.getTitle());
        }
    }

    @Test
    void aListenerCannotReleaseItsReportButMayReplaceItself() throws Exception {
        Path dir = Fixtures.folder("selfrelease");
        Report r = Fixtures.orders();
        long handle = r.getNativeHandle();
        AtomicReference<String> refused = new AtomicReference<>();
        AtomicInteger replacement = new AtomicInteger();
        r.addProcessBeginListener(report -> {
            try {
                report.close();
            } catch (RuntimeException e) {
                refused.set(e.getMessage());
            }
            report.addProcessBeginListener(again -> replacement.incrementAndGet());
        });
        Path pdf = dir.resolve("out.pdf");
        assertTrue(r.ExportDirect(ExportType.vxetPDF, pdf.toString(), false, false));
        assertNotNull(refused.get());
        assertTrue(refused.get().endsWith("refused inside a listener of the same report"), refused.get());
        assertEquals(handle, r.getNativeHandle());
        assertEquals(0, replacement.get());
        assertTrue(r.ExportDirect(ExportType.vxetPDF, pdf.toString(), false, false));
        assertEquals(1, replacement.get());
        assertTrue(Files.size(pdf) > 0);
        r.close();
        assertEquals(0, r.getNativeHandle());
    }
}
