/* A plain C program that exports a report to an RTF file through the library alone.
 *   server_capi_rtf TEMPLATE DATA OUT.rtf
 * Exit status 0 when VXReportExportDirect reported success and the file is there. */
#include <stdio.h>
#include <stdlib.h>

#include "server/capitext.h"
#include "vexil/vxsrvlib.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    VXReportHandle report = VXReportCreate();
    if (!report) return 1;
    int status = 1;
    VXChar* templatePath = Widen(argv[1]);
    VXChar* data = ReadUtf16(argv[2]);
    VXChar* out = Widen(argv[3]);
    if (templatePath && data && out && VXReportLoadFromFile(report, templatePath) &&
        VXReportLoadDataFromXML(report, data) && VXReportExportDirect(report, 4, out, 0, 0)) {
        FILE* f = fopen(argv[3], "rb");
        if (f) {
            status = 0;
            fclose(f);
        }
    }
    free(templatePath);
    free(data);
    free(out);
    VXReportRelease(report);
    return status;
}
