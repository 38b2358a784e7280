package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.time.LocalDate;

import org.junit.jupiter.api.Test;

import vexil.jni.BigNum;
import vexil.jni.DateTime;
import vexil.jni.PaperKind;
import vexil.jni.Printer;
import vexil.jni.Report;
import vexil.jni.Utility;

/** The printer settings and the utility object. */
class UtilityTest {
    @Test
    void processOptionsAreSharedByEveryReport() {
        try (Report a = Report.create(); Report b = Report.create()) {
            Utility ua = a.getUtility();
            Utility ub = b.getUtility();
            Utility ua2 = a.getUtility();
            assertNotSame(ua, ua2);
            assertEquals(ua.getNativeHandle(), ua2.getNativeHandle());
            boolean wrap = ua.getTextWrapByWord();
            String left = ua.getTextLeftPunctuations();
            double ratio = ua.getShrinkFontMinWidthRatio();
            try {
                ua.setTextWrapByWord(!wrap);
                assertEquals(!wrap, ub.getTextWrapByWord());
                ua.setTextLeftPunctuations("（【");
                assertEquals("（【", ub.getTextLeftPunctuations());
                ub.setShrinkFontMinWidthRatio(0.2);
                assertEquals(0.5, ua.getShrinkFontMinWidthRatio());
                ub.setShrinkFontMinWidthRatio(0.75);
                assertEquals(0.75, ua.getShrinkFontMinWidthRatio());
            } finally {
                ua.setTextWrapByWord(wrap);
                ua.setTextLeftPunctuations(left);
                ua.setShrinkFontMinWidthRatio(ratio);
            }
        }
    }

    @Test
    void conversionsAndResponses() {
        try (Report r = Report.create()) {
            Utility u = r.getUtility();
            u.AppendResponseString("k", "v");
            u.AppendResponseNumber("n", 1);
            assertEquals("", u.TransferResponse());
            assertEquals(0x030201, u.ColorFromRGB(1, 2, 3));
            assertEquals(2.35, u.NumberRound45(2.345, 2), 1e-12);
            assertEquals("1,234.50", u.NumberFormat(1234.5, "#,##0.00"));
            assertEquals("b.txt", u.ExtractFileName("/a/b.txt"));
            DateTime now = u.CreateDateTime();
            assertEquals(LocalDate.now().toString(), u.DateTimeFormat(now.getValue(), "yyyy-MM-dd"));
            u.CalcCurveControlPoints(0, 0, 1, 1, 2, 0);
            assertTrue(u.getCCPInnerX() < 1 && u.getCCPOuterX() > 1,
                    u.getCCPInnerX() + " " + u.getCCPOuterX());
        }
    }

    @Test
    void aPaperNumberWithoutAConstantRaisesOnlyThroughTheEnumeration() {
        try (Report r = Report.create()) {
            Printer p = r.getPrinter();
            p.setPaperKind(PaperKind.vxpkA4);
            assertEquals(PaperKind.vxpkA4, p.getPaperKind());
            assertEquals(9, p.getPaperSize());
            p.setPaperSize(118); // a driver's own paper number
            assertEquals(118, p.getPaperSize());
            RuntimeException e = assertThrows(RuntimeException.class, p::getPaperKind);
            assertEquals("Vexil JNI Exception at JavaEnumFromNative by PaperKind, result is  null",
                    e.getMessage());
        }
    }

    /** Every created kind made, used and freed many times on one report, with one of each kind
     *  in a thousand left to the report: nothing is deleted twice (the sanitizer build checks). */
    @Test
    void createdObjectsFreedOrLeftToTheReport() {
        try (Report r = Report.create()) {
            Utility u = r.getUtility();
            for (int i = 0; i < 10_000; ++i)
                CreatedCycles.cycle(u, i, i % 1000 != 999);
            // Clearing the report deletes what was left; what is made afterwards is freed as
            // before, and the rest goes with the report's release.
            r.Clear();
            BigNum after = r.getUtility().CreateBigNum();
            after.setAsInteger(5);
            assertEquals(5, after.getAsInteger());
            after.Free();
            assertNull(r.getUtility().CreateRecordset().getFields().ItemAt(1));
        }
    }
}
