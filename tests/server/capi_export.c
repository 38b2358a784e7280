/* A plain C program that exports a report through the library alone: it loads a template and a
 * data text, sets PDF options in an ExportBegin function on the option handle it receives,
 * exports to a binary object and writes the bytes. The test around it judges the file with qpdf
 * and pdftotext.
 *   server_capi_export TEMPLATE DATA OUT.pdf [LANGUAGE]
 * LANGUAGE (a number, 0x409 for English) is set on the report before anything else, as a
 * program that wants English messages does.
 * Prints "begin:<calls>" and "bytes:<count>"; exit status 0 when the file was written and a
 * second export, aborted in its ExportBegin function, gave null. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "server/capitext.h"
#include "vexil/enums.h"
#include "vexil/vxsrvlib.h"

static int g_beginCalls = 0;

static void AbortExport(VXReportHandle report, VXExportOptionHandle option) {
    (void)option;
    VXReportAbort(report);
}

static void OnExportBegin(VXReportHandle report, VXExportOptionHandle option) {
    (void)report;
    ++g_beginCalls;
    VXE2PDFOptionHandle pdf = VXExportOptionGetAsE2PDFOption(option);
    if (!pdf) return;
    VXE2PDFOptionSetAuthor(pdf, u"capi test");
    VXE2PDFOptionSetCompressed(pdf, 0);
}

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 2;
    VXReportHandle report = VXReportCreate();
    if (!report) return 1;
    if (argc == 5) VXReportSetLanguage(report, (int32_t)strtol(argv[4], NULL, 0));
    int status = 1;
    VXChar* templatePath = Widen(argv[1]);
    VXChar* data = ReadUtf16(argv[2]);
    if (templatePath && data && VXReportLoadFromFile(report, templatePath) &&
        VXReportLoadDataFromXML(report, data)) {
        VXAttachEventExportBegin2(report, OnExportBegin);
        VXBinaryObjectHandle result = VXReportExportDirectToBinaryObject(report, vxetPDF);
        printf("begin:%d\n", g_beginCalls);
        if (result && VXBinaryObjectGetDataSize(result) > 0) {
            printf("bytes:%d\n", (int)VXBinaryObjectGetDataSize(result));
            /* The export result belongs to the report: Free leaves it alone. */
            VXBinaryObjectFree(result);
            FILE* out = fopen(argv[3], "wb");
            if (out) {
                size_t size = (size_t)VXBinaryObjectGetDataSize(result);
                int ok = fwrite(VXBinaryObjectGetDataBuf(result), 1, size, out) == size;
                if (fclose(out) == 0 && ok) status = 0;
            }
            /* An aborted export gives null, never the previous result. */
            VXAttachEventExportBegin2(report, AbortExport);
            int aborted = VXReportExportDirectToBinaryObject(report, vxetPDF) == NULL;
            printf("after-abort:%s\n", aborted ? "null" : "not null");
            if (!aborted) status = 1;
        }
    }
    free(templatePath);
    free(data);
    VXReportRelease(report);
    return status;
}
