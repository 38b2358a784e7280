/* A plain C program that exports a report through the library alone: it loads a template and a
 * data text, sets PDF options in an ExportBegin function on the option handle it receives,
 * exports to a binary object and writes the bytes. The test around it judges the file with qpdf
 * and pdftotext.
 *   server_capi_export TEMPLATE DATA OUT.pdf
 * Prints "begin:<calls>" and "bytes:<count>"; exit status 0 when the file was written and a
 * second export, aborted in its ExportBegin function, gave null. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

/* The UTF-8 text of a file as UTF-16 (ASCII and two- and three-byte sequences). */
static VXChar* ReadUtf16(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* bytes = malloc((size_t)n + 1);
    VXChar* text = calloc((size_t)n + 1, sizeof(VXChar));
    if (!bytes || !text || fread(bytes, 1, (size_t)n, f) != (size_t)n) {
        fclose(f);
        free(bytes);
        free(text);
        return NULL;
    }
    fclose(f);
    size_t o = 0;
    for (long i = 0; i < n;) {
        unsigned c = bytes[i];
        if (c < 0x80) {
            text[o++] = (VXChar)c;
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < n) {
            text[o++] = (VXChar)(((c & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
            i += 2;
        } else if (i + 2 < n) {
            text[o++] = (VXChar)(((c & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) |
                                 (bytes[i + 2] & 0x3F));
            i += 3;
        } else {
            break;
        }
    }
    free(bytes);
    return text;
}

static VXChar* Widen(const char* ascii) {
    size_t n = strlen(ascii);
    VXChar* out = calloc(n + 1, sizeof(VXChar));
    for (size_t i = 0; out && i < n; ++i) out[i] = (VXChar)(unsigned char)ascii[i];
    return out;
}

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    VXReportHandle report = VXReportCreate();
    if (!report) return 1;
    int status = 1;
    VXChar* templatePath = Widen(argv[1]);
    VXChar* data = ReadUtf16(argv[2]);
    if (templatePath && data && VXReportLoadFromFile(report, templatePath) &&
        VXReportLoadDataFromXML(report, data)) {
        VXAttachEventExportBegin2(report, OnExportBegin);
        VXBinaryObjectHandle result = VXReportExportDirectToBinaryObject(report, 5);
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
            int aborted = VXReportExportDirectToBinaryObject(report, 5) == NULL;
            printf("after-abort:%s\n", aborted ? "null" : "not null");
            if (!aborted) status = 1;
        }
    }
    free(templatePath);
    free(data);
    VXReportRelease(report);
    return status;
}
