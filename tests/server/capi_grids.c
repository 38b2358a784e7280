/* A plain C program that builds a grouped detail grid and a free grid through the library's
 * functions alone: columns with a group title over two of them, a group by region whose header
 * shows the region and whose footer sums the amounts, rows filled through the recordset, borders,
 * pens, fonts and text formats on cells, and a free grid with texts and a cell spanning two
 * columns. It exports the report to PDF in a binary object and writes the bytes; the test around
 * it judges the file with qpdf and pdftotext.
 *   server_capi_grids OUT.pdf
 * Exit status 0 when the file was written and every check on the way held. */
#include <stdio.h>
#include <string.h>

#include "vexil/vxsrvlib.h"

/* Values of the public enumerations used here. */
enum {
    kStaticBox = 1,
    kFieldBox = 4,
    kSummaryBox = 5,
    kFreeGrid = 13,
    kFieldString = 1,
    kFieldFloat = 3,
    kSumFunction = 1,
    kMiddleCenter = 34,
    kMiddleRight = 36,
    kSideAll = 15,
    kSideBottom = 8,
    kPenDash = 1,
    kExportPdf = 5,
};

#include "server/capicheck.h"

static VXControlHandle Place(void* section, int32_t type, double left, double top, double width) {
    VXControlHandle c = VXControlsAdd(VXSectionGetControls((VXSectionHandle)section), type);
    CHECK(c != NULL && VXControlGetControlType(c) == type);
    VXControlSetBounds(c, left, top, left + width, top + 0.7);
    return c;
}

/* Columns Region, Item, Amount and Share; "Money" is a group title over Amount and Share. */
static void BuildColumns(VXDetailGridHandle grid) {
    static const struct {
        const VXChar* name;
        const VXChar* title;
        const VXChar* field;
        double width;
    } kColumns[] = {
        {u"Region", u"Region", u"Region", 3},
        {u"Item", u"Customer", u"Item", 5},
        {u"Amount", u"Amount", u"Amount", 3},
        {u"Share", u"Share", u"Amount", 3},
    };
    for (size_t i = 0; i < sizeof kColumns / sizeof kColumns[0]; ++i) {
        VXColumnHandle c =
            VXDetailGridAddColumn(grid, kColumns[i].name, kColumns[i].title, kColumns[i].field,
                                  kColumns[i].width);
        CHECK(c != NULL && VXColumnGetWidth(c) == kColumns[i].width);
    }
    VXColumnsHandle columns = VXDetailGridGetColumns(grid);
    CHECK(VXColumnsGetCount(columns) == 4 && VXColumnsIndexByName(columns, u"Amount") == 3);

    VXColumnTitleCellHandle money = VXDetailGridAddGroupTitle(grid, u"Money", u"Money columns");
    CHECK(money != NULL && VXColumnTitleCellGetGroupTitle(money) == 1);
    VXColumnTitleCellEncloseColumn(money, u"Amount");
    VXColumnTitleCellEncloseColumn(money, u"Share");
    CHECK(VXColumnTitleCellsGetCount(VXColumnTitleCellGetSubTitles(money)) == 2);
    CHECK(VXDetailGridFindGroupTitleCell(grid, u"Money") == money);

    /* The amount cell: right-aligned, bold, with a dashed bottom line of its own. */
    VXColumnHandle amount = VXColumnsItemAt(columns, 3);
    VXCellBaseHandle cell = (VXCellBaseHandle)VXColumnGetContentCell(amount);
    VXTextFormatSetTextAlign(VXCellBaseGetTextFormat(cell), kMiddleRight);
    CHECK(VXTextFormatGetTextAlign(VXCellBaseGetTextFormat(cell)) == kMiddleRight);
    VXColumnContentCellSetDataField(VXColumnGetContentCell(amount), u"Amount");
    VXCellBaseSetBorderCustom(cell, 1);
    VXBorderHandle border = VXCellBaseGetBorder(cell);
    CHECK(border != NULL && VXCellBaseGetBorder(cell) == border);
    VXBorderSetStyles(border, 0);
    VXBorderSetStyle(border, kSideBottom, 1);
    CHECK(VXBorderGetStyle(border, kSideBottom) == 1 && VXBorderGetStyles(border) == kSideBottom);
    VXPenSetStyle(VXBorderGetPen(border), kPenDash);
    VXPenSetWidth(VXBorderGetPen(border), 1.5);
    CHECK(VXBorderGetBottomWidth(border) == 1.5 && VXBorderGetTopWidth(border) == 0);

    /* The title row: centred, in bold, on a grey ground. */
    VXColumnTitleHandle title = VXDetailGridGetColumnTitle(grid);
    VXSectionSetHeight((VXSectionHandle)title, 1.2); /* two title rows */
    VXColumnSectionSetCellsBackColor((VXColumnSectionHandle)title, 0x00DDDDDD);
    VXColumnTitleCellsHandle top = VXColumnTitleGetTitleCells(title);
    for (int32_t i = 1; i <= VXColumnTitleCellsGetCount(top); ++i) {
        VXCellBaseHandle t = (VXCellBaseHandle)VXColumnTitleCellsItemAt(top, i);
        CHECK(VXCellBaseGetBackColor(t) == 0x00DDDDDD);
        VXFontSetBold(VXCellBaseGetFont(t), 1);
        VXTextFormatSetTextAlign(VXCellBaseGetTextFormat(t), kMiddleCenter);
    }
    VXPenSetColor(VXDetailGridGetColLinePen(grid), 0x00808080);
    VXPenSetWidth(VXDetailGridGetRowLinePen(grid), 0.5);
}

/* A group by region: the header shows the region, the footer the sum of its amounts. */
static void BuildGroup(VXDetailGridHandle grid) {
    VXGroupsHandle groups = VXDetailGridGetGroups(grid);
    VXGroupHandle group = VXGroupsAdd(groups);
    CHECK(group != NULL && VXGroupsGetCount(groups) == 1);
    VXGroupSetName(group, u"ByRegion");
    VXGroupSetByFields(group, u"Region");
    CHECK(VXGroupGetDetailGrid(group) == grid);

    VXGroupHeaderHandle header = VXGroupGetHeader(group);
    VXSectionSetHeight((VXSectionHandle)header, 0.8);
    VXFieldBoxHandle region = VXControlGetAsFieldBox(Place(header, kFieldBox, 0, 0, 6));
    VXFieldBoxSetDataField(region, u"Region");
    VXFontSetItalic(VXControlGetFont((VXControlHandle)region), 1);

    VXGroupFooterHandle footer = VXGroupGetFooter(group);
    CHECK(VXGroupSectionGetGroup((VXGroupSectionHandle)footer) == group);
    VXSectionSetHeight((VXSectionHandle)footer, 0.8);
    VXSummaryBoxHandle sum = VXControlGetAsSummaryBox(Place(footer, kSummaryBox, 8, 0, 6));
    VXSummaryBoxSetSummaryFun(sum, kSumFunction);
    VXSummaryBoxSetDataField(sum, u"Amount");
    VXSummaryBoxSetFormat(sum, u"Sum 0.00");
}

static void FillRows(VXReportHandle report, VXRecordsetHandle rs) {
    VXFieldHandle region = VXRecordsetAddField(rs, u"Region", kFieldString);
    VXFieldHandle item = VXRecordsetAddField(rs, u"Item", kFieldString);
    VXFieldHandle amount = VXRecordsetAddField(rs, u"Amount", kFieldFloat);
    VXFieldSetFormat(amount, u"0.00");
    static const struct {
        const VXChar* region;
        const VXChar* item;
        double amount;
    } kRows[] = {
        {u"North", u"Anchor bolts", 10.5},
        {u"North", u"Brass hinges", 20},
        {u"South", u"Copper wire", 30},
        {u"South", u"Drill bits", 40.25},
    };
    CHECK(VXReportPrepareLoadData(report) == 1);
    for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        CHECK(VXRecordsetAppend(rs) == 1);
        VXFieldSetAsString(region, kRows[i].region);
        VXFieldSetAsString(item, kRows[i].item);
        VXFieldSetAsFloat(amount, kRows[i].amount);
        CHECK(VXRecordsetPost(rs) == 1);
    }
    CHECK(VXRecordsetGetRecordCount(rs) == 4);
}

/* A free grid of three columns and two rows in the report header; the second row's first cell
 * spans two columns. */
static void BuildFreeGrid(VXReportHandle report) {
    VXReportHeaderHandle header = VXReportHeadersAdd(VXReportGetReportHeaders(report));
    VXSectionSetHeight((VXSectionHandle)header, 2.5);
    VXControlHandle control = Place(header, kFreeGrid, 0.5, 0.2, 12);
    VXFreeGridHandle grid = VXControlGetAsFreeGrid(control);
    CHECK(grid != NULL);
    VXControlSetHeight(control, 1.6);
    VXFreeGridSetColumnCount(grid, 3);
    VXFreeGridSetRowCount(grid, 2);
    CHECK(VXFreeGridCellAt(grid, 0, 1) == NULL && VXFreeGridCellAt(grid, 1, 4) == NULL);
    static const VXChar* const kTop[] = {u"Region label", u"Quarter label", u"Status label"};
    for (int32_t c = 1; c <= 3; ++c) {
        VXFreeGridCellHandle cell = VXFreeGridCellAt(grid, 1, c);
        CHECK(cell != NULL && VXFreeGridCellGetColumnIndex(cell) == c);
        VXFreeGridCellSetText(cell, kTop[c - 1]);
        VXFontSetPoint(VXCellBaseGetFont((VXCellBaseHandle)cell), 9);
    }
    VXFreeGridCellHandle wide = VXFreeGridCellAt(grid, 2, 1);
    VXFreeGridCellSetColSpan(wide, 2);
    VXFreeGridCellSetText(wide, u"Spanning cell");
    CHECK(VXFreeGridCellGetColSpan(wide) == 2 && VXFreeGridCellGetRowIndex(wide) == 2);
    VXFreeGridCellSetText(VXFreeGridCellAt(grid, 2, 3), u"Open");
    VXFreeGridColumnSetWidth(VXFreeGridColumnAt(grid, 3), 2.5);
    VXPenSetWidth(VXFreeGridGetRowLinePen(grid), 1);
    VXBorderSetStyles(VXControlGetBorder(control), kSideAll);
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    VXReportHandle report = VXReportCreate();
    if (!report) return 1;
    VXReportSetTitle(report, u"Grids built by a C program");
    VXDetailGridHandle grid = VXReportInsertDetailGrid(report);
    CHECK(grid != NULL);
    BuildColumns(grid);
    BuildGroup(grid);
    FillRows(report, VXDetailGridGetRecordset(grid));
    BuildFreeGrid(report);

    int status = 1;
    VXBinaryObjectHandle pdf = VXReportExportDirectToBinaryObject(report, kExportPdf);
    CHECK(pdf != NULL && VXBinaryObjectGetDataSize(pdf) > 0);
    if (pdf && VXBinaryObjectGetDataSize(pdf) > 0) {
        FILE* out = fopen(argv[1], "wb");
        if (out) {
            size_t size = (size_t)VXBinaryObjectGetDataSize(pdf);
            int ok = fwrite(VXBinaryObjectGetDataBuf(pdf), 1, size, out) == size;
            if (fclose(out) == 0 && ok) status = 0;
        }
    }
    VXReportRelease(report);
    return g_failures ? 1 : status;
}
