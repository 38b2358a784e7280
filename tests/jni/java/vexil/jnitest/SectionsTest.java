package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.Test;

import vexil.jni.Control;
import vexil.jni.ControlType;
import vexil.jni.Controls;
import vexil.jni.Line;
import vexil.jni.PageHeader;
import vexil.jni.Report;
import vexil.jni.ReportFooter;
import vexil.jni.ReportHeader;
import vexil.jni.ReportHeaders;
import vexil.jni.Section;
import vexil.jni.StaticBox;
import vexil.jni.SubReport;

/** Sections, the control collection and the control kinds through their natives. */
class SectionsTest {
    /** The controls of a new report header. */
    private static Controls headerControls(Report r) {
        ReportHeader header = r.getReportHeaders().Add();
        assertNotNull(header);
        return header.getControls();
    }

    @Test
    void controlsAreReachedThroughTheirKindGetters() {
        try (Report r = Report.create()) {
            Controls controls = headerControls(r);
            Control added = controls.Add(ControlType.vxctStaticBox);
            assertSame(Control.class, added.getClass());
            assertEquals(ControlType.vxctStaticBox, added.getControlType());
            added.getAsStaticBox().setText("Hello 你好");

            assertNull(added.getAsBarcode());
            assertNull(added.getAsLine());
            StaticBox box = added.getAsStaticBox();
            assertEquals("Hello 你好", box.getText());
            assertNotNull(added.getAsTextBox());
            assertEquals(added.getNativeHandle(), added.getAsTextBox().getNativeHandle());

            assertEquals(1, controls.getCount());
            assertNull(controls.ItemAt(0));
            assertNull(controls.ItemAt(2));
            Control first = controls.ItemAt(1);
            assertNotSame(added, first);
            assertTrue(first.EqualTo(added));
            assertFalse(first.EqualTo(controls.Add(ControlType.vxctLine)));
            assertEquals(-1, controls.IndexByName("nobody"));

            // The parent is wrapped as a plain Object whatever its kind.
            vexil.jni.Object parent = first.getParent();
            assertSame(vexil.jni.Object.class, parent.getClass());
            assertFalse(parent instanceof Section);
            assertTrue(parent.EqualTo(r.getReportHeaders().ItemAt(1)));
            assertTrue(first.getOwnerReport().EqualTo(r));

            first.setName(null);
            assertEquals("", first.getName());
            first.setBackColor(0x0000FF);
            assertEquals(255, first.getBackColor());
        }
    }

    @Test
    void sectionTypesAndTheHeaderCollections() {
        try (Report r = Report.create()) {
            PageHeader page = r.InsertPageHeader();
            assertEquals(1, page.getSectionType().getVal());
            ReportFooter footer = r.getReportFooters().Add();
            assertEquals(3, footer.getSectionType().getVal());
            footer.setName("Totals");
            assertEquals(1, r.getReportFooters().IndexByName("Totals"));

            ReportHeaders headers = r.getReportHeaders();
            ReportHeader a = headers.Add();
            ReportHeader b = headers.Add();
            a.setName("A");
            b.setName("B");
            assertSame(ReportHeader.class, headers.ItemAt(2).getClass());
            assertEquals(2, headers.getCount());
            headers.Remove(0);
            headers.Remove(3);
            assertEquals(2, headers.getCount());
            headers.ChangeItemOrder(1, 2);
            assertEquals("B", headers.ItemAt(1).getName());
            headers.Remove(1);
            assertEquals(1, headers.getCount());
            assertEquals("A", headers.ItemAt(1).getName());
        }
    }

    @Test
    void assignCopiesOnlyBetweenObjectsOfOneKind() {
        try (Report r = Report.create()) {
            Controls controls = headerControls(r);
            StaticBox from = controls.Add(ControlType.vxctStaticBox).getAsStaticBox();
            from.setText("copied");
            from.setBackColor(0x00AA00);
            from.SetBounds(1, 1, 4, 2);
            Line line = controls.Add(ControlType.vxctLine).getAsLine();
            line.SetBounds(5, 5, 9, 5);
            line.setBackColor(0x123456);
            StaticBox to = controls.Add(ControlType.vxctStaticBox).getAsStaticBox();

            // A text box into a line: refused, the line keeps every property.
            line.Assign(from);
            assertEquals(ControlType.vxctLine, line.getControlType());
            assertEquals(0x123456, line.getBackColor());
            assertEquals(5.0, line.getLeft(), 1e-9);
            assertEquals(4.0, line.getWidth(), 1e-9);
            // A section into a control, and a control into a section: the same.
            ReportHeader header = r.getReportHeaders().ItemAt(1);
            double height = header.getHeight();
            header.Assign(line);
            assertEquals(height, header.getHeight(), 1e-9);
            line.Assign(header);
            assertEquals(0x123456, line.getBackColor());

            // Between two static boxes the properties are copied.
            to.Assign(from);
            assertEquals("copied", to.getText());
            assertEquals(0x00AA00, to.getBackColor());
            assertEquals(3.0, to.getWidth(), 1e-9);
        }
    }

    @Test
    void nullObjectArgumentsRaiseBeforeTheEngineIsCalled() {
        try (Report r = Report.create()) {
            StaticBox box = headerControls(r).Add(ControlType.vxctStaticBox).getAsStaticBox();
            box.setText("kept");
            RuntimeException e = assertThrows(RuntimeException.class, () -> box.Assign(null));
            assertEquals("Vexil JNI Exception at JavaReportObjectNativeHandle by Object.Assign, "
                    + "a null object is not allowed here", e.getMessage());
            assertEquals("kept", box.getText());
            e = assertThrows(RuntimeException.class, () -> box.EqualTo(null));
            assertEquals("Vexil JNI Exception at JavaReportObjectNativeHandle by Object.EqualTo, "
                    + "a null object is not allowed here", e.getMessage());
            var picture = headerControls(r).Add(ControlType.vxctPictureBox).getAsPictureBox();
            assertThrows(RuntimeException.class, () -> picture.LoadFromBinary(null));
            // Where null has a meaning it is passed on: no picture, no report of its own.
            picture.setPicture(null);
            assertNull(picture.getPicture());
        }
    }

    @Test
    void aSubReportGivesItsReportAsBorrowedWrappers() {
        try (Report r = Report.create()) {
            SubReport sub = headerControls(r).Add(ControlType.vxctSubReport).getAsSubReport();
            Report inner = sub.getReport();
            Report again = sub.getReport();
            assertNotNull(inner);
            assertNotSame(inner, again);
            assertTrue(inner.EqualTo(again));
            assertFalse(inner.isOwned());
            inner.close(); // a borrowed report is left alone
            assertTrue(sub.getReport().EqualTo(again));
            assertTrue(inner.getReportHeaders().Add() != null);
        }
    }
}
