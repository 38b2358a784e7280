package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;

import org.junit.jupiter.api.Test;

import vexil.jni.BinaryObject;
import vexil.jni.E2CellOption;
import vexil.jni.E2PDFOption;
import vexil.jni.ExportOption;
import vexil.jni.ExportType;
import vexil.jni.Field;
import vexil.jni.FieldType;
import vexil.jni.Fields;
import vexil.jni.PDFDocPermission;
import vexil.jni.Parameter;
import vexil.jni.ParameterDataType;
import vexil.jni.Recordset;
import vexil.jni.Report;

/** The data classes, the export options and the binary object through their natives. */
class ObjectsTest {
    @Test
    void recordsetFieldsAndValues() {
        try (Report r = Report.create()) {
            Recordset rs = r.InsertDetailGrid().getRecordset();
            Field name = rs.AddField("Name", FieldType.vxftString);
            Field price = rs.AddField("Price", FieldType.vxftCurrency);
            Fields fields = rs.getFields();
            assertEquals(2, fields.getCount());
            assertEquals(FieldType.vxftCurrency, price.getFieldType());
            assertNull(fields.ItemAt(0));
            assertNull(fields.ItemAt(3));
            assertEquals(price.getNativeHandle(), fields.ItemAt(2).getNativeHandle());
            assertEquals(-1, fields.IndexByName("missing"));
            assertEquals(2, fields.IndexByName("Price"));

            // Records go into the store the report opens for data loaded by the program.
            assertTrue(r.PrepareLoadData());
            assertTrue(rs.Append());
            name.setAsString("Bolts 螺栓");
            price.setAsCurrency(12345);
            assertEquals(12345, price.getAsCurrency());
            assertEquals(1.2345, price.getAsFloat(), 1e-9);
            assertTrue(rs.Post());
            assertEquals(1, rs.getRecordCount());
            assertEquals("Bolts 螺栓", name.getAsString());
            // A string field has no data buffer: an empty array.
            assertArrayEquals(new byte[0], name.getDataBuffer());

            rs.setEditable(true);
            rs.First();
            assertTrue(rs.Edit());
            name.setAsString(null);
            assertTrue(name.getIsNull());
            assertEquals("", name.getAsString());
            assertTrue(rs.Post());
            price.Clear();
            assertTrue(price.getIsNull());
            assertEquals(0.0, price.getAsFloat());
            assertTrue(rs.SaveDataToXML().contains("Price"), rs.SaveDataToXML());
        }
    }

    @Test
    void binaryFieldGivesACopyOfItsBytes() {
        try (Report r = Report.create()) {
            Recordset rs = r.InsertDetailGrid().getRecordset();
            Field blob = rs.AddField("Blob", FieldType.vxftBinary);
            assertTrue(r.PrepareLoadData());
            assertTrue(rs.Append());
            byte[] bytes = "binary\0data".getBytes(StandardCharsets.ISO_8859_1);
            blob.LoadFromMemory(bytes, bytes.length);
            assertTrue(rs.Post());
            assertEquals(bytes.length, blob.getDataSize());
            byte[] copy = blob.getDataBuffer();
            assertArrayEquals(bytes, copy);
            copy[0] = 'X';
            assertArrayEquals(bytes, blob.getDataBuffer());
        }
    }

    @Test
    void parameters() {
        try (Report r = Report.create()) {
            Parameter p = r.AddParameter("Region", ParameterDataType.vxptString);
            p.setAsString("华东");
            assertEquals(ParameterDataType.vxptString, p.getDataType());
            assertEquals("华东", r.ParameterByName("Region").getAsString());
            assertEquals(1, r.getParameters().getCount());
            assertNull(r.getParameters().ItemAt(0));
            assertNull(r.ParameterByName("none"));
        }
    }

    @Test
    void exportOptionViewsShareTheHandle() {
        try (Report r = Fixtures.ordersOrFail()) {
            ExportOption pdf = r.PrepareExport(ExportType.vxetPDF);
            assertEquals(ExportType.vxetPDF, pdf.getExportType());
            E2PDFOption p = pdf.getAsE2PDFOption();
            assertEquals(pdf.getNativeHandle(), p.getNativeHandle());
            assertNull(pdf.getAsE2CellOption());
            p.SetDocPermission(PDFDocPermission.vxpdpCopy, true);
            assertTrue(p.GetDocPermission(PDFDocPermission.vxpdpCopy));
            p.SetDocPermission(PDFDocPermission.vxpdpCopy, false);
            assertFalse(p.GetDocPermission(PDFDocPermission.vxpdpCopy));
            r.UnprepareExport();

            ExportOption csv = r.PrepareExport(ExportType.vxetCSV);
            E2CellOption cell = csv.getAsE2CellOption();
            assertEquals(csv.getNativeHandle(), cell.getNativeHandle());
            assertEquals(csv.getNativeHandle(), csv.getAsE2CSVOption().getNativeHandle());
            assertNull(csv.getAsE2PDFOption());
            cell.setOnlyExportDetailGrid(true);
            assertTrue(csv.getAsE2CSVOption().getOnlyExportDetailGrid());
            r.UnprepareExport();

            ExportOption img = r.PrepareExport(ExportType.vxetIMG);
            assertEquals(7, img.getExportType().getVal());
            assertNotNull(img.getAsE2IMGOption());
            r.UnprepareExport();
        }
    }

    @Test
    void binaryObjectItemsAndData() {
        try (Report r = Fixtures.ordersOrFail()) {
            BinaryObject empty = r.getUtility().CreateBinaryObject();
            assertArrayEquals(new byte[0], empty.getDataBuf());
            assertNull(empty.GetItemBuf(0));
            assertNull(empty.GetItemBuf(-1));

            BinaryObject pdf = r.ExportDirectToBinaryObject(ExportType.vxetPDF);
            assertNotNull(pdf);
            byte[] data = pdf.getDataBuf();
            assertEquals(pdf.getDataSize(), data.length);
            assertEquals("%PDF-", new String(data, 0, 5, StandardCharsets.ISO_8859_1));
            int items = pdf.getItemCount();
            assertNull(pdf.GetItemBuf(items));
            if (items > 0)
                assertEquals(pdf.GetItemSize(0), pdf.GetItemBuf(0).length);
        }
    }
}
