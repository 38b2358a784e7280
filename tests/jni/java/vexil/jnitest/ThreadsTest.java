package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.function.IntFunction;

import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;

import vexil.jni.ExportType;
import vexil.jni.Recordset;
import vexil.jni.Report;

/**
 * Reports on eight threads at once, each with its own listeners, data and event scripts that
 * allocate enough for the script engine to collect garbage; then the same virtual machine throws
 * and catches NullPointerExceptions in compiled code, which the JVM raises through its SIGSEGV
 * handler. Run in a JVM of its own with -Xcheck:jni, which reports a handler that was replaced.
 */
@Tag("isolated")
@Tag("threads")
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class ThreadsTest {
    static final int THREADS = 8;
    static final int ROWS = 150;

    static String export(int index, Path dir) throws Exception {
        String marker = "T" + index + "-MARK";
        try (Report r = Report.create()) {
            assertTrue(r.LoadFromFile(Fixtures.sample("orders.vxf").toString()));
            r.getDetailGrid().getRecordset().setProcessRecordScript(
                    "var keep = []; for (var i = 0; i < 3000; i++) keep.push({n: i, s: 'v' + i});");
            int[] processed = {0};
            r.addFetchRecordListener(report -> {
                Recordset rs = report.getDetailGrid().getRecordset();
                for (int i = 0; i < ROWS; i++) {
                    rs.Append();
                    rs.FieldByName("Customer").setAsString("Customer " + (i / 10));
                    rs.FieldByName("OrderNo").setAsString(marker + i);
                    rs.FieldByName("Amount").setAsFloat(i);
                    rs.Post();
                }
            });
            r.addProcessRecordListener(report -> processed[0]++);
            Path pdf = dir.resolve("thread" + index + ".pdf");
            assertTrue(r.ExportDirect(ExportType.vxetPDF, pdf.toString(), false, false));
            assertEquals(ROWS, processed[0]);
            String text = Fixtures.checkedPdfText(pdf);
            assertTrue(text.contains(marker + "0") && text.contains(marker + (ROWS - 1)), marker);
            for (int other = 0; other < THREADS; other++)
                if (other != index)
                    assertFalse(text.contains("T" + other + "-MARK"), "thread " + other + " in " + pdf);
            return marker;
        }
    }

    /** The results of one task per thread, all started at once, in the threads' order. */
    static List<String> onEightThreads(IntFunction<Callable<String>> task) throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        try {
            List<Future<String>> started = new ArrayList<>();
            for (int i = 0; i < THREADS; i++)
                started.add(pool.submit(task.apply(i)));
            List<String> results = new ArrayList<>();
            for (Future<String> f : started)
                results.add(f.get());
            return results;
        } finally {
            pool.shutdown();
        }
    }

    @Test
    @Order(1)
    void eightReportsAtOnceKeepTheirOwnData() throws Exception {
        Path dir = Fixtures.folder("threads");
        List<String> markers = onEightThreads(index -> () -> export(index, dir));
        for (int i = 0; i < THREADS; i++)
            assertEquals("T" + i + "-MARK", markers.get(i));
    }

    @Test
    @Order(2)
    void eightReportsBuiltFromNothingAtOnce() throws Exception {
        Path dir = Fixtures.folder("threadsBuilt");
        List<String> texts = onEightThreads(index -> () -> {
            try (Report r = BuiltReport.build()) {
                BuiltReport.fill(r);
                return BuiltReport.exportAndCheck(r, dir.resolve("built" + index + ".pdf"));
            }
        });
        for (int i = 1; i < THREADS; i++)
            assertEquals(texts.get(0), texts.get(i), "thread " + i);
    }

    static Object[] holder = new Object[2];

    static int hashes(int rounds) {
        int caught = 0;
        for (int i = 0; i < rounds; i++) {
            try {
                caught += holder[i & 1].hashCode();
            } catch (NullPointerException e) {
                caught++;
            }
        }
        return caught;
    }

    @Test
    @Order(3)
    void nullPointerExceptionsInCompiledCodeStillWork() throws Exception {
        // Warm the loop up with objects so that it is compiled with implicit null checks.
        holder[0] = "a";
        holder[1] = "b";
        for (int i = 0; i < 50; i++)
            hashes(20_000);
        holder[0] = null;
        holder[1] = null;
        assertEquals(100_000, hashes(100_000));
        // The JVM checks its signal handlers periodically under -Xcheck:jni.
        Thread.sleep(500);
    }
}
