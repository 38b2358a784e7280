package vexil.jnitest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.time.LocalDate;
import java.time.temporal.ChronoUnit;

import org.junit.jupiter.api.Test;

import vexil.jni.Column;
import vexil.jni.ColumnTitleCell;
import vexil.jni.ControlType;
import vexil.jni.CrossTab;
import vexil.jni.DetailGrid;
import vexil.jni.ExportType;
import vexil.jni.FieldType;
import vexil.jni.FreeGrid;
import vexil.jni.Group;
import vexil.jni.ParameterDataType;
import vexil.jni.PeriodType;
import vexil.jni.Report;
import vexil.jni.Section;

/** Detail grids, groups, cross tables and free grids through their natives. */
class GridsTest {
    /** The engine's date-time count of a day at midnight: seconds from 0000-01-01. */
    static long day(int year, int month, int dayOfMonth) {
        return (ChronoUnit.DAYS.between(LocalDate.of(1899, 12, 30), LocalDate.of(year, month, dayOfMonth))
                + 693958L) * 86400L;
    }

    @Test
    void gridSectionsServeTheSectionNatives() {
        try (Report r = Report.create()) {
            DetailGrid grid = r.InsertDetailGrid();
            Group group = grid.getGroups().Add();
            FreeGrid free = r.getReportHeaders().Add().getControls().Add(ControlType.vxctFreeGrid)
                    .getAsFreeGrid();
            assertNotNull(free);
            free.setRowCount(2);
            free.setColumnCount(2);
            // Each kind of grid section answers the section natives with its own kind.
            Object[][] cases = {
                {grid.getColumnTitle(), 5, 0.9},
                {grid.getColumnContent(), 6, 0.7},
                {group.getHeader(), 7, 1.1},
                {group.getFooter(), 8, 1.3},
                {free.RowAt(2), 9, 1.5},
            };
            for (Object[] c : cases) {
                Section s = (Section) c[0];
                assertEquals((int) c[1], s.getSectionType().getVal(), s::toString);
                s.setHeight((double) c[2]);
                assertEquals((double) c[2], s.getHeight(), 1e-9, s::toString);
            }
            assertTrue(grid.getColumnTitle().getDetailGrid().EqualTo(grid));
            assertTrue(grid.getColumnContent().getDetailGrid().EqualTo(grid));
            assertTrue(group.getFooter().getGroup().EqualTo(group));
            assertTrue(free.RowAt(2).getFreeGrid().EqualTo(free));
            assertEquals(2, free.RowAt(2).getRowIndex());
        }
    }

    @Test
    void freeGridCellsAndLookupsOutsideTheGrid() {
        try (Report r = Report.create()) {
            var controls = r.getReportHeaders().Add().getControls();
            assertNull(controls.Add(ControlType.vxctStaticBox).getAsFreeGrid());
            FreeGrid free = controls.Add(ControlType.vxctFreeGrid).getAsFreeGrid();
            free.setRowCount(3);
            free.setColumnCount(2);
            var cell = free.CellAt(3, 2);
            assertNotNull(cell);
            assertEquals(3, cell.getRowIndex());
            assertEquals(2, cell.getColumnIndex());
            assertTrue(cell.getFreeGrid().EqualTo(free));
            assertNull(free.CellAt(0, 1));
            assertNull(free.CellAt(4, 1));
            assertNull(free.ColumnAt(0));
            assertNull(free.CellByDataName("none"));
            cell.setText("格子");
            assertEquals("格子", free.CellAt(3, 2).getText());
        }
    }

    @Test
    void columnsGroupsAndTitles() {
        try (Report r = Report.create()) {
            DetailGrid grid = r.InsertDetailGrid();
            assertFalse(grid.getIsCrossTab());
            assertNull(grid.getCrossTab());
            assertNull(grid.getColumns().ItemAt(0));
            assertNull(grid.getGroups().ItemAt(0));

            Column a = grid.AddColumn("A", "Alpha", null, 3);
            Column b = grid.AddColumn("B", "Beta", "Bf", 3);
            grid.AddColumn("C", "Gamma", "Cf", 3);
            assertEquals("", a.getContentCell().getDataField());
            assertEquals("Bf", b.getContentCell().getDataField());
            assertEquals(3, grid.getColumns().getCount());
            assertTrue(grid.getColumns().ItemAt(2).EqualTo(b));
            assertSame(Column.class, r.ColumnByName("C").getClass());

            // A group title encloses columns named as texts.
            ColumnTitleCell money = grid.AddGroupTitle("Money", "Money columns");
            assertTrue(money.getGroupTitle());
            money.EncloseColumn("B");
            money.EncloseColumn("C");
            assertTrue(b.getTitleCell().getSupCell().EqualTo(money));
            assertFalse(a.getTitleCell().getGroupTitle());
            assertTrue(grid.FindGroupTitleCell("Money").EqualTo(money));
            assertNull(grid.FindGroupTitleCell("none"));

            grid.ColumnMoveToEnd("A");
            assertTrue(grid.ColumnByShowOrder(2).EqualTo(a), "A moved to the end");
            assertNull(grid.ColumnByShowOrder(3));

            // Colours pass unchanged: 0x00FFFF is yellow in 0x00BBGGRR.
            grid.getColumnContent().SetCellsBackColor(0x00FFFF);
            assertEquals(0x00FFFF, b.getContentCell().getBackColor());

            grid.getColumns().Remove(0);
            assertEquals(3, grid.getColumns().getCount());
            grid.getColumns().Remove(1);
            assertEquals(2, grid.getColumns().getCount());
        }
    }

    /** A cross table by day: its current period ends one day past the data, a count far above
     *  32 bits. */
    @Test
    void crossTablePeriodDatesCrossWhole() {
        try (Report r = Report.create()) {
            DetailGrid grid = r.InsertDetailGrid();
            var rs = grid.getRecordset();
            rs.AddField("Region", FieldType.vxftString);
            rs.AddField("Amount", FieldType.vxftFloat);
            rs.AddField("Date", FieldType.vxftDateTime).setFormat("yyyy-MM-dd");
            grid.AddColumn("Region", "Region", "Region", 2);
            Column amount = grid.AddColumn("Amount", "", "Amount", 2);
            ColumnTitleCell title = amount.getTitleCell();
            title.setFreeCell(true);
            title.getControls().Add(ControlType.vxctFieldBox).getAsFieldBox().setDataField("Date");
            grid.setIsCrossTab(true);
            CrossTab cross = grid.getCrossTab();
            assertNotNull(cross);
            cross.setVCrossFields("Region");
            cross.setHCrossFields("Date");
            cross.setHCrossPeriodType(PeriodType.vxptDay);
            cross.setBeginDateParameter("B");
            cross.setEndDateParameter("E");
            r.AddParameter("B", ParameterDataType.vxptDateTime).setAsDateTime(day(2024, 3, 5));
            r.AddParameter("E", ParameterDataType.vxptDateTime).setAsDateTime(day(2024, 3, 5));
            assertTrue(r.LoadDataFromXML(
                    "{\"rows\":[{\"Region\":\"N\",\"Date\":\"2024-03-05\",\"Amount\":1}]}"));
            assertNotNull(r.ExportDirectToBinaryObject(ExportType.vxetPDF));
            long begin = cross.GetCurPeriodBeginDate();
            assertEquals(day(2024, 3, 6), begin);
            assertTrue(begin >>> 32 != 0);
            assertEquals(day(2024, 3, 8), cross.GetCurPeriodEndDate());
        }
    }
}
