package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.TreeSet;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

import vexil.jni.BigNum;
import vexil.jni.BinaryObject;
import vexil.jni.E2CSVOption;
import vexil.jni.ExportOption;
import vexil.jni.ExportType;
import vexil.jni.Report;
import vexil.jni.TextEncodeMode;
import vexil.jni.Utility;

/** Handles, texts, enumerations and the conversions that raise. */
class FrameTest {
    @Test
    void everyNativeHasItsExportAndNoExportIsLeftOver() throws Exception {
        TreeSet<String> natives = new TreeSet<>();
        for (Class<?> cls : Fixtures.bindingClasses())
            for (Method m : cls.getDeclaredMethods())
                if (Modifier.isNative(m.getModifiers()))
                    assertTrue(natives.add("Java_vexil_jni_" + cls.getSimpleName() + "_" + m.getName()),
                            "overloaded native " + m);
        TreeSet<String> exports = new TreeSet<>();
        for (String line : Files.readAllLines(Fixtures.SOURCE.resolve("jni/exports.txt")))
            if (line.startsWith("Java_"))
                exports.add(line);
        assertEquals(exports, natives);
        // A class of every object of the table, planned ones included; 78 objects.
        assertTrue(natives.size() > 1000, "natives: " + natives.size());
    }

    @Test
    void textsCrossUnchanged() {
        String mega = "表".repeat(1 << 19) + "x";
        String[][] cases = {
            {"报表标题 Chinese", "报表标题 Chinese"},
            {"pair \uD83D\uDE00 end", "pair \uD83D\uDE00 end"},
            {"lone \uD800 and \uDC00", "lone \uD800 and \uDC00"},
            {"ab\0cd", "ab"},
            {"", ""},
            {mega, mega},
        };
        try (Report r = Report.create()) {
            for (String[] c : cases) {
                r.setTitle(c[0]);
                assertEquals(c[1], r.getTitle());
            }
            r.setTitle(null);
            assertEquals("", r.getTitle());
        }
    }

    @Test
    void enumerationResultIsTheFirstConstantOfItsValue() {
        try (Report r = Fixtures.ordersOrFail()) {
            ExportOption option = r.PrepareExport(ExportType.vxetCSV);
            E2CSVOption csv = option.getAsE2CSVOption();
            csv.setTextEncode(TextEncodeMode.vxtemUTF8WithHead);
            assertEquals(TextEncodeMode.vxtemUTF8, csv.getTextEncode());
            csv.setTextEncode(TextEncodeMode.vxtemUnicode);
            assertEquals(TextEncodeMode.vxtemUnicode, csv.getTextEncode());
            r.UnprepareExport();
        }
    }

    @ParameterizedTest
    @CsvSource({
        "-1, the byte count -1 lies outside the array of 4 bytes",
        "5, the byte count 5 lies outside the array of 4 bytes",
    })
    void byteCountOutsideTheArrayRaises(int count, String message) {
        try (Report r = Report.create()) {
            BinaryObject b = r.getUtility().CreateBinaryObject();
            RuntimeException e = assertThrows(RuntimeException.class,
                    () -> b.LoadFromMemory(new byte[4], count));
            assertEquals("Vexil JNI Exception at JavaBytesToNative by BinaryObject.LoadFromMemory, " + message,
                    e.getMessage());
            assertEquals(0, b.getDataSize());
            assertTrue(b.LoadFromMemory(new byte[] {1, 2, 3, 4}, 3));
            assertArrayEquals(new byte[] {1, 2, 3}, b.getDataBuf());
        }
    }

    @Test
    void nullArgumentsRaiseUnlessTheMemberTakesNull() {
        try (Report r = Report.create()) {
            Utility u = r.getUtility();
            BinaryObject b = u.CreateBinaryObject();
            RuntimeException e = assertThrows(RuntimeException.class, () -> b.LoadFromMemory(null, 0));
            assertEquals("Vexil JNI Exception at JavaBytesToNative by BinaryObject.LoadFromMemory, a null byte array",
                    e.getMessage());
            e = assertThrows(RuntimeException.class, () -> r.LoadFromBinary(null));
            assertEquals("Vexil JNI Exception at JavaReportObjectNativeHandle by Report.LoadFromBinary, "
                    + "a null object is not allowed here", e.getMessage());
            e = assertThrows(RuntimeException.class, () -> r.ExportDirectToBinaryObject(null));
            assertEquals("Vexil JNI Exception at JavaEnumToNative by ExportType, a null constant passed to "
                    + "Report.ExportDirectToBinaryObject", e.getMessage());
            // A null number changes nothing.
            BigNum n = u.CreateBigNum();
            n.setAsInteger(7);
            assertDoesNotThrow(() -> n.Add(null));
            assertEquals(7, n.getAsInteger());
            assertTrue(r.getUtility() != null);
        }
    }

    @Test
    void engineObjectsAreWrappedAnewAndNullStaysNull() {
        try (Report r = Fixtures.ordersOrFail()) {
            assertNull(r.ControlByName("no such control"));
            assertNull(r.getFiringReport());
            assertNull(r.getParentReport());
            var a = r.ControlByName("Heading");
            var b = r.ControlByName("Heading");
            assertTrue(a != b && a.getNativeHandle() == b.getNativeHandle() && a.getNativeHandle() != 0);
            assertEquals("Heading", a.getName());
        }
    }

    @Test
    void aReportGoesBackOnceAndUnknownHandlesAreRefused() {
        Report r = Report.create();
        long handle = r.getNativeHandle();
        assertTrue(r.isOwned() && handle != 0);
        r.close();
        assertEquals(0, r.getNativeHandle());
        assertDoesNotThrow(r::close);
        RuntimeException closed = assertThrows(RuntimeException.class, r::getTitle);
        assertTrue(closed.getMessage().contains("the handle is 0"), closed.getMessage());
        assertDoesNotThrow(() -> Report.ReportRelease(0));
        RuntimeException e = assertThrows(RuntimeException.class, () -> Report.ReportRelease(handle));
        assertTrue(e.getMessage().endsWith("not a report made by ReportCreate, or released already"),
                e.getMessage());
        // A borrowed wrapper releases nothing.
        try (Report owner = Report.create()) {
            Report borrowed = owner.getReportHeaders().Add().getOwnerReport();
            assertFalse(borrowed.isOwned());
            borrowed.close();
            assertEquals(owner.getNativeHandle(), borrowed.getNativeHandle());
            owner.setTitle("still here");
            assertEquals("still here", owner.getTitle());
        }
    }

    @Test
    void moduleNatives() {
        assertTrue(Report.isModuleInitialized());
        assertDoesNotThrow(() -> Report.InitConfig("anything"));
        assertTrue(Report.getModulePath().endsWith("/"));
        assertTrue(Files.isRegularFile(Path.of(Report.getModulePath(), "libvxsrvlib.so")));
        assertTrue(Report.getModuleVersion().length() > 0);
    }
}
