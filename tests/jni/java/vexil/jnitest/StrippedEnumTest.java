package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.concurrent.atomic.AtomicReference;

import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

import vexil.jni.E2CSVOption;
import vexil.jni.ExportType;
import vexil.jni.Report;
import vexil.jni.TextEncodeMode;

/**
 * Run with a copy of TextEncodeMode without the UTF-8 constants first on the class path: the
 * engine's default encoding (UTF-8, 2) has no constant there.
 */
@Tag("isolated")
@Tag("stripped")
class StrippedEnumTest {
    @Test
    void aValueWithoutConstantGivesNullAndRaises() {
        assertEquals(2, TextEncodeMode.values().length, "the stripped class is not first");
        try (Report r = Fixtures.ordersOrFail()) {
            E2CSVOption csv = r.PrepareExport(ExportType.vxetCSV).getAsE2CSVOption();
            AtomicReference<TextEncodeMode> got = new AtomicReference<>(TextEncodeMode.vxtemAnsi);
            RuntimeException e = assertThrows(RuntimeException.class, () -> got.set(csv.getTextEncode()));
            assertEquals("Vexil JNI Exception at JavaEnumFromNative by TextEncodeMode, result is  null",
                    e.getMessage());
            // The constants that exist still cross both ways.
            csv.setTextEncode(TextEncodeMode.vxtemUnicode);
            assertEquals(TextEncodeMode.vxtemUnicode, csv.getTextEncode());
            r.UnprepareExport();
        }
    }
}
