/* A plain C program that builds a whole report through the library's functions alone, without a
 * template: a report header with a box of each text kind, a line, a shape, a picture box and a
 * sub-report; a page header and footer; a detail grid whose recordset gets its fields and rows
 * from the program; a parameter shown by a static box; a summary in the report footer. It exports
 * the report to PDF in a binary object and writes the bytes; the test around it judges the file
 * with qpdf and pdftotext.
 *   server_capi_build OUT.pdf
 * Exit status 0 when the file was written and every check on the way held. */
#include <stdio.h>
#include <string.h>

#include "vexil/enums.h"
#include "vexil/vxsrvlib.h"

#include "server/capicheck.h"

static VXControlHandle Place(VXControlsHandle controls, int32_t type, double left, double top,
                             double width) {
    VXControlHandle c = VXControlsAdd(controls, type);
    CHECK(c != NULL && VXControlGetControlType(c) == type);
    VXControlSetBounds(c, left, top, left + width, top + 0.7);
    return c;
}

static VXControlsHandle SectionControls(void* section) {
    return VXSectionGetControls((VXSectionHandle)section);
}

static void BuildHeaders(VXReportHandle report) {
    VXPageHeaderHandle pageHeader = VXReportInsertPageHeader(report);
    VXPageFooterHandle pageFooter = VXReportInsertPageFooter(report);
    CHECK(pageHeader != NULL && pageFooter != NULL);
    VXStaticBoxSetText(VXControlGetAsStaticBox(Place(SectionControls(pageHeader), vxctStaticBox,
                                                     0.5, 0.2, 8)),
                       u"Quarterly statement");
    VXMemoBoxSetText(VXControlGetAsMemoBox(Place(SectionControls(pageFooter), vxctMemoBox, 0.5,
                                                 0.2, 8)),
                     u"Sheet [#SystemVar(PageNumber)#] of [#SystemVar(PageCount)#]");

    VXReportHeaderHandle header = VXReportHeadersAdd(VXReportGetReportHeaders(report));
    CHECK(header != NULL);
    VXReportSectionSetName((VXReportSectionHandle)header, u"Head");
    VXSectionSetHeight((VXSectionHandle)header, 5);
    VXControlsHandle controls = SectionControls(header);

    VXStaticBoxSetText(VXControlGetAsStaticBox(Place(controls, vxctStaticBox, 0.5, 0.2, 6)),
                       u"Static greeting");
    VXStaticBoxSetParameter(VXControlGetAsStaticBox(Place(controls, vxctStaticBox, 7, 0.2, 6)),
                            u"Period");
    VXFieldBoxSetDataField(VXControlGetAsFieldBox(Place(controls, vxctFieldBox, 0.5, 1, 6)),
                           u"Name");
    VXMemoBoxSetText(VXControlGetAsMemoBox(Place(controls, vxctMemoBox, 7, 1, 8)),
                     u"Memo for [#Name#] in [#Period#]");
    VXSystemVarBoxHandle rows =
        VXControlGetAsSystemVarBox(Place(controls, vxctSystemVarBox, 0.5, 1.8, 6));
    VXSystemVarBoxSetSystemVar(rows, vxsvRecordCount);
    VXSystemVarBoxSetFormat(rows, u"0.000");

    VXControlHandle line = Place(controls, vxctLine, 0.5, 2.7, 14);
    VXLineSetY2(VXControlGetAsLine(line), 2.7);
    VXControlHandle shape = Place(controls, vxctShapeBox, 0.5, 3, 2);
    VXShapeBoxSetFillColor(VXControlGetAsShapeBox(shape), 0x00CC8844);
    VXPictureBoxHandle picture =
        VXControlGetAsPictureBox(Place(controls, vxctPictureBox, 3, 3, 1));
    VXPictureBoxAttachSystemImage(picture, vxsiChecked);
    CHECK(VXPictureBoxGetImageIndex(picture) == vxsiChecked);

    /* The sub-report shows a report of its own with one static box. */
    VXSubReportHandle sub = VXControlGetAsSubReport(Place(controls, vxctSubReport, 5, 3, 8));
    VXReportHandle inner = VXSubReportGetReport(sub);
    CHECK(inner != NULL && VXSubReportGetReport(sub) == inner);
    VXReportHeaderHandle innerHeader = VXReportHeadersAdd(VXReportGetReportHeaders(inner));
    VXStaticBoxSetText(VXControlGetAsStaticBox(Place(SectionControls(innerHeader), vxctStaticBox,
                                                     0, 0, 6)),
                       u"Inside the sub-report");
    CHECK(VXControlsGetCount(controls) == 9);
}

static void BuildData(VXReportHandle report) {
    VXParameterHandle period = VXReportAddParameter(report, u"Period", vxptString);
    VXParameterSetAsString(period, u"2024-Q4");

    VXDetailGridHandle grid = VXReportInsertDetailGrid(report);
    VXRecordsetHandle rs = VXDetailGridGetRecordset(grid);
    CHECK(grid != NULL && rs != NULL);
    VXFieldHandle name = VXRecordsetAddField(rs, u"Name", vxftString);
    VXFieldHandle amount = VXRecordsetAddField(rs, u"Amount", vxftFloat);
    VXFieldSetFormat(amount, u"0.00");
    CHECK(VXFieldsGetCount(VXRecordsetGetFields(rs)) == 2);
    VXDetailGridAddColumn(grid, u"Name", u"Customer", u"Name", 5);
    VXDetailGridAddColumn(grid, u"Amount", u"Amount", u"Amount", 4);

    static const VXChar* const kNames[] = {u"Alpha Trading", u"Bravo Supplies",
                                           u"Charlie Imports", u"Delta Works"};
    static const double kAmounts[] = {10.5, 20.25, 30, 40};
    CHECK(VXReportPrepareLoadData(report) == 1);
    for (int i = 0; i < 4; ++i) {
        CHECK(VXRecordsetAppend(rs) == 1);
        VXFieldSetAsString(name, kNames[i]);
        VXFieldSetAsFloat(amount, kAmounts[i]);
        CHECK(VXRecordsetPost(rs) == 1);
    }
    CHECK(VXRecordsetGetRecordCount(rs) == 4);

    VXReportFooterHandle footer = VXReportFootersAdd(VXReportGetReportFooters(report));
    VXSummaryBoxHandle total =
        VXControlGetAsSummaryBox(Place(SectionControls(footer), vxctSummaryBox, 5, 0.2, 4));
    VXSummaryBoxSetSummaryFun(total, vxsfSum);
    VXSummaryBoxSetDataField(total, u"Amount");
    VXSummaryBoxSetFormat(total, u"Total 0.00");
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    VXReportHandle report = VXReportCreate();
    if (!report) return 1;
    VXReportSetTitle(report, u"Built by a C program");
    BuildHeaders(report);
    BuildData(report);

    int status = 1;
    VXBinaryObjectHandle pdf = VXReportExportDirectToBinaryObject(report, vxetPDF);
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
