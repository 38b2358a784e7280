package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;

import org.junit.jupiter.api.Test;

import vexil.jni.BinaryObject;
import vexil.jni.ExportType;
import vexil.jni.Report;

/** The sample report with an event script set from Java, exported to a file and to bytes. */
class SampleTest {
    static void assertOrders(Path pdf) throws Exception {
        String text = Fixtures.checkedPdfText(pdf);
        for (String expected : new String[] {"SO-1001", "电源适配器", "Page 1 of", "Scripted from Java 42"})
            assertTrue(text.contains(expected), "missing " + expected + " in:\n" + text);
    }

    @Test
    void ordersThroughExportDirectAndBinaryObject() throws Exception {
        Path dir = Fixtures.folder("sample");
        try (Report r = Fixtures.orders()) {
            r.setProcessBeginScript(
                    "Report.ControlByName('Heading').Text = 'Scripted from Java ' + (6 * 7);");
            // A Chinese file name.
            Path file = dir.resolve("订单报表.pdf");
            assertTrue(r.ExportDirect(ExportType.vxetPDF, file.toString(), false, false));
            assertOrders(file);

            Fixtures.loadOrders(r);
            BinaryObject bytes = r.ExportDirectToBinaryObject(ExportType.vxetPDF);
            Path copy = dir.resolve("bytes.pdf");
            Files.write(copy, bytes.getDataBuf());
            assertOrders(copy);
        }
    }
}
