package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicReference;

import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

import vexil.jni.BigNum;
import vexil.jni.BinaryObject;
import vexil.jni.Control;
import vexil.jni.ControlType;
import vexil.jni.Controls;
import vexil.jni.ExportOption;
import vexil.jni.ExportType;
import vexil.jni.Fields;
import vexil.jni.Font;
import vexil.jni.NativeObject;
import vexil.jni.Picture;
import vexil.jni.PictureBox;
import vexil.jni.Printer;
import vexil.jni.Recordset;
import vexil.jni.Report;
import vexil.jni.TextBox;

/**
 * Misuse of the binding throws its RuntimeException and harms nothing: objects used after their
 * Free, after their report's close, after the next export or after their deletion; wrappers made
 * from forged handles; a picture of another report; a report used from a second thread while a
 * native of it runs. Without the handle checks each of these reads or writes freed memory (the
 * sanitizer build stops there) or crashes the virtual machine.
 */
class MisuseTest {
    static final String PNG =
            Fixtures.SOURCE.resolve("tests/fixtures/render/reference_page.png").toString();

    /** The call throws the binding's exception with a message that holds `part`. */
    static void refused(Executable call, String part) {
        RuntimeException e = assertThrows(RuntimeException.class, call);
        assertTrue(e.getMessage().startsWith("Vexil JNI Exception at "), e.getMessage());
        assertTrue(e.getMessage().contains(part), e.getMessage());
    }

    static final String GONE = "no live object has this handle";

    static Controls headerControls(Report r) {
        return r.getReportHeaders().Add().getControls();
    }

    @Test
    void wrappersHaveNoPublicConstructors() throws Exception {
        List<String> open = new ArrayList<>();
        int classes = 0;
        for (Class<?> cls : Fixtures.bindingClasses()) {
            if (!NativeObject.class.isAssignableFrom(cls))
                continue;
            ++classes;
            for (var ctor : cls.getDeclaredConstructors())
                if (Modifier.isPublic(ctor.getModifiers()) || Modifier.isProtected(ctor.getModifiers()))
                    open.add(ctor.toString());
        }
        assertTrue(classes > 70, "wrapper classes: " + classes);
        assertEquals(List.of(), open);
    }

    @Test
    void forgedHandlesAreRefused() {
        try (Report r = Report.create()) {
            Control control = headerControls(r).Add(ControlType.vxctStaticBox);
            Font font = control.getFont();
            long key = font.getNativeHandle();
            assertTrue(key != 0);
            // Made up, of another class, of a slot's other generation, written into a wrapper.
            refused(() -> Forged.wrapper(TextBox.class, 0x7fff_1234_5678L).getTextFormat(), GONE);
            refused(() -> Forged.wrapper(TextBox.class, -1L).getTextFormat(), GONE);
            refused(() -> Forged.wrapper(TextBox.class, key).getTextFormat(),
                    "the handle is of a Font, not of a TextBox");
            refused(() -> Forged.wrapper(Font.class, key + (1L << 32)).getBold(), GONE);
            Control other = headerControls(r).Add(ControlType.vxctLine);
            Forged.setHandle(other, 0x10_0000_0001L);
            refused(other::getName, GONE);
            // As arguments, and as a report to release.
            refused(() -> r.setBackImage(Forged.wrapper(Picture.class, 99)), GONE);
            refused(() -> r.setBackImage(Forged.wrapper(Picture.class, key)),
                    "the argument's handle is of a Font, not of a Picture");
            refused(() -> Report.ReportRelease(key), "not a report made by ReportCreate");
            refused(() -> Report.ReportRelease(0x7fff_1234_5678L), "not a report made by ReportCreate");
            // A copy of a live handle is just another wrapper of the same object.
            Font copy = Forged.wrapper(Font.class, key);
            copy.setBold(true);
            assertTrue(control.getFont().getBold());
        }
    }

    @Test
    void objectsAreRefusedAfterTheirFree() {
        try (Report r = Report.create()) {
            var u = r.getUtility();
            BigNum n = u.CreateBigNum();
            n.setAsInteger(5);
            n.Free();
            refused(n::getAsInteger, GONE);
            refused(n::Free, GONE);
            Control control = headerControls(r).Add(ControlType.vxctStaticBox);
            Font clone = control.getFont().Clone();
            clone.Free();
            refused(clone::getBold, GONE);
            refused(() -> u.FormatTextWidth("text", null, clone), GONE);
            // The font it was cloned from is the control's and stays.
            assertDoesNotThrow(() -> control.getFont().getBold());
            Recordset rs = u.CreateRecordset();
            Fields fields = rs.getFields();
            rs.Free();
            refused(rs::getFields, GONE);
            refused(fields::getCount, GONE);
        }
    }

    @Test
    void objectsAreRefusedAfterTheirReportWasClosed() throws Exception {
        Report r = Fixtures.orders();
        Control heading = r.ControlByName("Heading");
        assertNotNull(heading);
        Font font = heading.getFont();
        Printer printer = r.getPrinter();
        Picture made = r.getUtility().CreatePicture();
        Report borrowed = heading.getOwnerReport();
        long key = r.getNativeHandle();
        r.close();
        refused(r::getTitle, "the handle is 0");
        for (Executable use : new Executable[] {heading::getName, font::getBold, printer::getPaperWidth,
                made::getWidth, borrowed::getTitle})
            refused(use, GONE);
        refused(() -> Report.ReportRelease(key), "released already");
    }

    @Test
    void deletedAndReplacedObjectsAreRefused() throws Exception {
        try (Report r = Fixtures.orders()) {
            Controls controls = headerControls(r);
            Control gone = controls.Add(ControlType.vxctStaticBox);
            Font goneFont = gone.getFont();
            Control stays = controls.Add(ControlType.vxctLine);
            controls.Remove(1);
            refused(gone::getName, GONE);
            refused(goneFont::getBold, GONE);
            assertDoesNotThrow(stays::getName);

            // A picture box's own picture goes when it loads another.
            PictureBox box = controls.Add(ControlType.vxctPictureBox).getAsPictureBox();
            assertTrue(box.LoadFromFile(PNG));
            Picture first = box.getPicture();
            assertTrue(first.getWidth() > 0);
            assertTrue(box.LoadFromFile(Fixtures.SOURCE.resolve("tests/fixtures/render/text_orientations.png").toString()));
            refused(first::getWidth, GONE);
            assertTrue(box.getPicture().getWidth() > 0);

            // Loading the template again deletes the whole tree; the report and its printer stay.
            Control heading = r.ControlByName("Heading");
            Printer printer = r.getPrinter();
            assertTrue(r.LoadFromFile(Fixtures.sample("orders.vxf").toString()));
            refused(heading::getName, GONE);
            refused(stays::getName, GONE);
            assertDoesNotThrow(printer::getPaperWidth);
            assertEquals("Heading", r.ControlByName("Heading").getName());
        }
    }

    @Test
    void resultsAndOptionsAreRefusedAfterTheNextExport() throws Exception {
        try (Report r = Fixtures.orders()) {
            BinaryObject first = r.ExportDirectToBinaryObject(ExportType.vxetPDF);
            assertTrue(first.getDataSize() > 0);
            Fixtures.loadOrders(r);
            BinaryObject second = r.ExportDirectToBinaryObject(ExportType.vxetPDF);
            refused(first::getDataSize, GONE);
            refused(first::getDataBuf, GONE);
            assertTrue(second.getDataBuf().length > 0);

            ExportOption option = r.PrepareExport(ExportType.vxetCSV);
            var csv = option.getAsE2CSVOption();
            assertEquals(ExportType.vxetCSV, option.getExportType());
            r.UnprepareExport();
            refused(option::getExportType, GONE);
            refused(csv::getTextEncode, GONE);

            // An export listener's option lives while the listener runs.
            AtomicReference<ExportOption> kept = new AtomicReference<>();
            r.addExportBeginListener((report, o) -> {
                assertDoesNotThrow(o::getExportType);
                kept.set(o);
            });
            Fixtures.loadOrders(r);
            Path pdf = Fixtures.folder("misuseExport").resolve("out.pdf");
            assertTrue(r.ExportDirect(ExportType.vxetPDF, pdf.toString(), false, false));
            assertNotNull(kept.get());
            refused(kept.get()::getExportType, GONE);
            Fixtures.checkedPdfText(pdf);
        }
    }

    @Test
    void aPictureOfAnotherReportIsRefusedAndDiesWithIt() throws Exception {
        try (Report a = Report.create()) {
            Report b = Report.create();
            Picture foreign = b.getUtility().CreatePicture();
            assertTrue(foreign.LoadFromFile(PNG));
            PictureBox box = headerControls(a).Add(ControlType.vxctPictureBox).getAsPictureBox();
            String another = "belongs to another report";
            refused(() -> box.setPicture(foreign), another);
            refused(() -> a.setBackImage(foreign), another);
            refused(() -> a.setWatermark(foreign), another);
            assertEquals(null, box.getPicture());
            Picture own = a.getUtility().CreatePicture();
            assertTrue(own.LoadFromFile(PNG));
            box.setPicture(own);
            assertEquals(own.getNativeHandle(), box.getPicture().getNativeHandle());
            b.close();
            refused(foreign::getWidth, GONE);
            Path pdf = Fixtures.folder("misusePicture").resolve("out.pdf");
            assertTrue(a.ExportDirect(ExportType.vxetPDF, pdf.toString(), false, false));
            Fixtures.checkedPdfText(pdf);
        }
    }

    @Test
    @Tag("threads")
    void aReportRunningOnOneThreadIsRefusedOnAnother() throws Exception {
        try (Report r = Fixtures.orders()) {
            Control heading = r.ControlByName("Heading");
            CountDownLatch inside = new CountDownLatch(1);
            CountDownLatch release = new CountDownLatch(1);
            AtomicReference<String> ownThread = new AtomicReference<>();
            r.addProcessBeginListener(report -> {
                // The thread that runs the report uses it freely, also inside its listeners.
                ownThread.set(report.getTitle() + "|" + heading.getName());
                inside.countDown();
                try {
                    release.await(30, TimeUnit.SECONDS);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            });
            Path pdf = Fixtures.folder("misuseThreads").resolve("out.pdf");
            boolean[] exported = {false};
            Thread runner = new Thread(() -> exported[0] =
                    r.ExportDirect(ExportType.vxetPDF, pdf.toString(), false, false));
            runner.start();
            try {
                assertTrue(inside.await(30, TimeUnit.SECONDS));
                String busy = "in use by a native on another thread";
                refused(r::getTitle, busy);
                refused(heading::getName, busy);
                refused(() -> r.setTitle("changed"), busy);
                refused(() -> Report.ReportRelease(r.getNativeHandle()), busy);
            } finally {
                release.countDown();
                runner.join(60_000);
            }
            assertFalse(runner.isAlive());
            assertTrue(exported[0]);
            assertTrue(ownThread.get().endsWith("|Heading"), ownThread.get());
            // Once the run is over the report is free for any thread.
            assertDoesNotThrow(r::getTitle);
            assertTrue(Files.size(pdf) > 0);
            Fixtures.checkedPdfText(pdf);
        }
    }
}
