/* A first program against an installed library: only the public headers, built with the
 * compiler flags that pkg-config or the CMake package give. It loads a template, loads its data
 * from a file, exports the report to PDF and saves the result.
 *   first_report TEMPLATE DATA OUT.pdf
 * File names are ASCII here (the library takes UTF-16 texts). Exit status 0 when the PDF was
 * written. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vexil/enums.h>
#include <vexil/vxsrvlib.h>

static VXChar* Widen(const char* ascii) {
    size_t n = strlen(ascii);
    VXChar* out = calloc(n + 1, sizeof(VXChar));
    for (size_t i = 0; out && i < n; ++i) out[i] = (VXChar)(unsigned char)ascii[i];
    return out;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: first_report TEMPLATE DATA OUT.pdf\n");
        return 2;
    }
    VXReportHandle report = VXReportCreate();
    if (!report) return 1;
    VXChar* templatePath = Widen(argv[1]);
    VXChar* dataPath = Widen(argv[2]);
    VXChar* outPath = Widen(argv[3]);
    int status = 1;
    VXExportType type = vxetPDF;
    if (templatePath && dataPath && outPath && VXReportLoadFromFile(report, templatePath) &&
        VXReportLoadDataFromURL(report, dataPath)) {
        VXUnit unit = VXReportGetUnit(report);
        printf("unit: %s\n", unit == vxmuCm ? "cm" : unit == vxmuInch ? "inch" : "?");
        /* The result belongs to the report and lives until its next export or its release. */
        VXBinaryObjectHandle pdf = VXReportExportDirectToBinaryObject(report, type);
        if (pdf && VXBinaryObjectGetDataSize(pdf) > 0 && VXBinaryObjectSaveToFile(pdf, outPath))
            status = 0;
    }
    if (status) fprintf(stderr, "first_report: the export failed\n");
    free(templatePath);
    free(dataPath);
    free(outPath);
    VXReportRelease(report);
    return status;
}
