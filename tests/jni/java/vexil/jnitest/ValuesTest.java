package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;

import org.junit.jupiter.api.Test;

import vexil.jni.BigNum;
import vexil.jni.BinaryObject;
import vexil.jni.Border;
import vexil.jni.Control;
import vexil.jni.ControlType;
import vexil.jni.DateTime;
import vexil.jni.ExportType;
import vexil.jni.Font;
import vexil.jni.ImageList;
import vexil.jni.Pen;
import vexil.jni.Picture;
import vexil.jni.Report;
import vexil.jni.TextFormat;
import vexil.jni.Utility;

/** The value objects: date-time counts, bytes, borrowed and created objects, their Free. */
class ValuesTest {
    static final long OLE_DAY_ZERO = 693958L * 86400L;

    @Test
    void dateTimeCountsCrossUnchanged() {
        try (Report r = Report.create()) {
            DateTime dt = r.getUtility().CreateDateTime();
            // {value, year, month, day, OLE date}
            long[][] cases = {
                {OLE_DAY_ZERO, 1899, 12, 30},
                {0, 0, 1, 1},
                {OLE_DAY_ZERO + 45000L * 86400L + 3661, 2023, 3, 15},
            };
            for (long[] c : cases) {
                dt.setValue(c[0]);
                assertEquals(c[0], dt.getValue());
                assertEquals(c[1], dt.getYear(), () -> "year of " + c[0]);
                assertEquals(c[2], dt.getMonth(), () -> "month of " + c[0]);
                assertEquals(c[3], dt.getDay(), () -> "day of " + c[0]);
            }
            dt.setValue(OLE_DAY_ZERO);
            assertEquals(0.0, dt.getAsFloat());
            dt.setAsFloat(45000.5);
            assertEquals(OLE_DAY_ZERO + 45000L * 86400L + 43200, dt.getValue());
            assertEquals(12, dt.getHour());
            long v = dt.getValue();
            dt.setValue(v);
            assertEquals(v, dt.getValue());
            assertEquals("2023-03-15 12:00", r.getUtility().DateTimeFormat(v, "yyyy-MM-dd HH:mm"));
            dt.Free();
        }
    }

    @Test
    void bytesAndTextsOfABinaryObject() {
        try (Report r = Report.create()) {
            BinaryObject b = r.getUtility().CreateBinaryObject();
            assertFalse(b.LoadFromBase64Text(null));
            byte[] data = {1, 2, 3, 4, 5};
            assertTrue(b.LoadFromMemory(data, 4));
            assertArrayEquals(new byte[] {1, 2, 3, 4}, b.getDataBuf());
            assertEquals("AQIDBA==", b.getAsBase64Text());
            // Loading appends: a count of 0 adds nothing.
            assertTrue(b.LoadFromMemory(data, 0));
            assertEquals(4, b.getDataBuf().length);
            b.Empty();
            assertArrayEquals(new byte[0], b.getDataBuf());
            assertTrue(b.LoadFromBase64Text("AQIDBAU="));
            byte[] copy = b.getDataBuf();
            assertArrayEquals(data, copy);
            b.Free();
            assertArrayEquals(data, copy); // the copy outlives the object
        }
    }

    @Test
    void borrowedObjectsAreSharedAndImageListsCountFromOne() throws Exception {
        try (Report r = Report.create()) {
            Control box = r.getReportHeaders().Add().getControls().Add(ControlType.vxctStaticBox);
            Border border = box.getBorder();
            Pen a = border.getPen();
            Pen b = box.getBorder().getPen();
            assertNotSame(a, b);
            assertEquals(a.getNativeHandle(), b.getNativeHandle());
            a.setColor(0x0000FF);
            assertEquals(0x0000FF, b.getColor());

            ImageList images = r.getImageList();
            assertNull(images.Item(0));
            String png = Fixtures.SOURCE.resolve("tests/fixtures/render/reference_page.png").toString();
            assertEquals(1, images.AddFromFile(png));
            assertEquals(1, images.getCount());
            assertNull(images.Item(0));
            assertNull(images.Item(2));
            assertTrue(images.Item(1).getWidth() > 0);
        }
    }

    @Test
    void numbersAndFormatsMadeByTheUtility() {
        try (Report r = Report.create()) {
            Utility u = r.getUtility();
            BigNum n = u.CreateBigNum();
            n.setAsString("12345678901234567890.25");
            BigNum m = n.Clone();
            m.Add2(0.75);
            n.Add(m);
            assertEquals("24691357802469135781.25", n.getAsString());
            m.Free();
            TextFormat format = u.CreateTextFormat();
            format.setWordWrap(true);
            TextFormat clone = format.Clone();
            assertTrue(clone.getWordWrap());
            Font font = r.getReportHeaders().Add().getFont().Clone();
            double wide = font.CalcTextWidth("MMMMMMMM");
            assertTrue(wide > font.CalcTextWidth("MM"));
            assertEquals(wide, font.CalcFormatTextWidth("MMMMMMMM", null), wide * 0.01);
            font.Free();
            clone.Free();
        }
    }

    /** Free deletes only what the utility object or a clone made: a borrowed object stays (a
     *  deleted one would be used after its end below, which the sanitizer build reports). */
    @Test
    void freeOnABorrowedObjectDeletesNothing() throws Exception {
        try (Report r = Fixtures.orders()) {
            Control heading = r.ControlByName("Heading");
            assertNotNull(heading);
            Font font = heading.getFont();
            font.setBold(true);
            font.Free();
            assertTrue(heading.getFont().getBold());
            heading.getBorder().getPen().setWidth(1);

            String png = Fixtures.SOURCE.resolve("tests/fixtures/render/reference_page.png").toString();
            r.LoadBackImageFromFile(png);
            Picture back = r.getBackImage();
            assertNotNull(back);
            int width = back.getWidth();
            back.Free();
            assertEquals(width, r.getBackImage().getWidth());

            // A created picture that the report shows stays until nothing holds it.
            Picture mark = r.getUtility().CreatePicture();
            assertTrue(mark.LoadFromFile(png));
            r.setWatermark(mark);
            mark.Free();
            assertEquals(width, r.getWatermark().getWidth());

            BinaryObject pdf = r.ExportDirectToBinaryObject(ExportType.vxetPDF);
            int size = pdf.getDataSize();
            assertTrue(size > 0);
            pdf.Free();
            assertEquals(size, pdf.getDataBuf().length);

            // The report still exports with every object it lent out.
            Fixtures.loadOrders(r);
            var dir = Fixtures.folder("freeBorrowed");
            var file = dir.resolve("out.pdf");
            assertTrue(r.ExportDirect(ExportType.vxetPDF, file.toString(), false, false));
            assertTrue(Files.size(file) > 0);
            Fixtures.checkedPdfText(file);
        }
    }
}
