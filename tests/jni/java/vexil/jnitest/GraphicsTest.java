package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.reflect.Method;
import java.nio.file.Path;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;

import vexil.jni.Control;
import vexil.jni.ControlType;
import vexil.jni.ExportType;
import vexil.jni.Graphics;
import vexil.jni.H5Context2D;
import vexil.jni.H5TextMetrics;
import vexil.jni.PenStyle;
import vexil.jni.Report;
import vexil.jni.Section;

/** The graphics object and its canvas context from Java, inside and outside a drawing. */
class GraphicsTest {
    @Test
    void oneContextWhateverItsTypeAndItsCanvasIsTheGraphics() {
        try (Report r = Report.create()) {
            Graphics g = r.getGraphics();
            assertNotNull(g);
            H5Context2D context = g.getContext("2d");
            assertNotNull(context);
            for (String type : new String[] {"", null, "webgl"})
                assertEquals(context.getNativeHandle(), g.getContext(type).getNativeHandle(),
                        String.valueOf(type));
            assertEquals(g.getNativeHandle(), context.getcanvas().getNativeHandle());
            // Another report has a graphics object and a context of its own.
            try (Report other = Report.create()) {
                assertFalse(other.getGraphics().getContext("2d").getNativeHandle()
                        == context.getNativeHandle());
            }
        }
    }

    /** Every property of the context reads its neutral value whatever was written to it. */
    @Test
    void theContextIsInert() throws Exception {
        try (Report r = Report.create()) {
            H5Context2D context = r.getGraphics().getContext("2d");
            int checked = 0;
            for (Method get : H5Context2D.class.getDeclaredMethods()) {
                String name = get.getName();
                if (!name.startsWith("get") || name.equals("getcanvas"))
                    continue;
                Class<?> type = get.getReturnType();
                Method set = H5Context2D.class.getMethod("set" + name.substring(3), type);
                Object written, neutral;
                if (type == String.class) {
                    written = "bold 12px serif";
                    neutral = "";
                } else if (type == double.class) {
                    written = 3.5;
                    neutral = 0.0;
                } else {
                    assertEquals(boolean.class, type, name);
                    written = false;
                    neutral = true;
                }
                set.invoke(context, written);
                assertEquals(neutral, get.invoke(context), name);
                checked++;
            }
            assertEquals(26, checked);
            // The drawing methods do nothing, also with a null text.
            context.beginPath();
            context.arc();
            assertEquals(r.getGraphics().getNativeHandle(), context.getcanvas().getNativeHandle());
            // Nothing hands out text metrics, and a program cannot make a wrapper of its own: one
            // made through reflection is refused.
            H5TextMetrics metrics = Forged.wrapper(H5TextMetrics.class, 0);
            assertThrows(RuntimeException.class, () -> metrics.setwidth(12.5));
            assertThrows(RuntimeException.class, metrics::getwidth);
        }
    }

    @Test
    void nullFontsAndPicturesRaiseANullFormatIsTheDefault() {
        try (Report r = Report.create()) {
            Graphics g = r.getGraphics();
            Object[][] refused = {
                {"SelectFont", (Executable) () -> g.SelectFont(null)},
                {"SetFont", (Executable) () -> g.SetFont(null)},
                {"DrawPicture", (Executable) () -> g.DrawPicture(null, 0, 0, 1, 1,
                        vexil.jni.PictureAlignment.values()[0],
                        vexil.jni.PictureSizeMode.values()[0],
                        vexil.jni.PictureTransparentMode.values()[0])},
            };
            for (Object[] c : refused) {
                RuntimeException e = assertThrows(RuntimeException.class, (Executable) c[1]);
                assertEquals("Vexil JNI Exception at JavaReportObjectNativeHandle by Graphics."
                        + c[0] + ", a null object is not allowed here", e.getMessage());
            }
            g.DrawFormatText("no format", 0, 0, 1, 1, null);
            g.DrawFormatTextShrinkToFit("no format", 0, 0, 1, 1, null);
            assertEquals(0.0, g.CalcDrawFormatTextWidth("no format", null));
        }
    }

    /** A report header with one custom-drawn box; the listener sees only its drawing. */
    private static Report drawnBox() {
        Report r = Report.create();
        Section header = r.getReportHeaders().Add();
        header.setHeight(3);
        Control box = header.getControls().Add(ControlType.vxctShapeBox);
        box.SetBounds(1, 0.5, 9, 2.5);
        box.setCustomDraw(true);
        return r;
    }

    private static void drawEverything(Graphics g, String text) {
        g.setByUnit(true);
        g.SelectPen(2, 0x0000FF, PenStyle.vxpsDash);
        g.SelectFillColor(0x00FF00);
        g.Rectangle(0, 0, 2, 1, true);
        g.FillRect(0, 0, 1, 1, 0xFF0000);
        g.Ellipse(0, 0, 2, 1, true);
        g.BeginPath();
        g.MoveTo(0, 0);
        g.LineTo(1, 1);
        g.CurveTo(1, 2, 2, 2, 3, 1);
        g.StrokePath();
        g.PushClipRect(0, 0, 1, 1);
        g.StateSave();
        g.DrawLabelText(text, 0.5, 0.5);
        g.DrawText(text, 0, 1, 5, 1, vexil.jni.TextAlign.values()[0], false);
        g.DrawRotateText(text, 2, 2, 45);
        g.DrawFormatText(text, 0, 0, 5, 1, null);
        g.StateRestore();
        g.PopClipRect();
        g.RestorePen();
        g.RestoreFillColor();
    }

    /** Outside a drawing, and kept past the drawing it was handed to, the graphics object draws
     *  nothing, measures 0 and does not crash. */
    @Test
    void graphicsOutsideACustomDrawListenerDrawsNothing() throws Exception {
        Path dir = Fixtures.folder("graphics");
        try (Report r = drawnBox()) {
            Graphics unbound = r.getGraphics();
            drawEverything(unbound, "BEFORE-EXPORT");
            assertEquals(0.0, unbound.CalcLabelTextWidth("BEFORE-EXPORT"));

            AtomicReference<Graphics> kept = new AtomicReference<>();
            AtomicInteger draws = new AtomicInteger();
            AtomicReference<Double> widthInside = new AtomicReference<>();
            r.addControlCustomDrawListener((report, control, g) -> {
                kept.set(g);
                widthInside.set(g.CalcLabelTextWidth("INSIDE"));
                if (draws.incrementAndGet() == 1)
                    g.DrawLabelText("INSIDE", 0.1, 0.1);
            });
            Path first = dir.resolve("first.pdf");
            assertTrue(r.ExportDirect(ExportType.vxetPDF, first.toString(), false, false));
            assertTrue(draws.get() >= 1);
            assertTrue(widthInside.get() > 0, "a bound graphics object measures");
            String text = Fixtures.checkedPdfText(first);
            assertTrue(text.contains("INSIDE"), text);
            assertFalse(text.contains("BEFORE-EXPORT"), text);

            // The drawing is over: what the kept object draws reaches no page.
            Graphics late = kept.get();
            assertEquals(unbound.getNativeHandle(), late.getNativeHandle());
            drawEverything(late, "AFTER-EXPORT");
            assertEquals(0.0, late.CalcLabelTextWidth("AFTER-EXPORT"));
            Path second = dir.resolve("second.pdf");
            assertTrue(r.ExportDirect(ExportType.vxetPDF, second.toString(), false, false));
            text = Fixtures.checkedPdfText(second);
            assertFalse(text.contains("AFTER-EXPORT") || text.contains("BEFORE-EXPORT"), text);
            assertFalse(text.contains("INSIDE"), "the listener drew only on the first export");
        }
    }
}
