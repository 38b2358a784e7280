/* Exports a template with its data through the C API of the installed library.
 *
 *   cc export.c $(pkg-config --cflags --libs vexil) -o export
 *   ./export TEMPLATE.vxf [DATA] OUT [TYPE]
 *
 * DATA is a file or http(s) address of XML, JSON or CSV text; leave it out (or give "") to use
 * the template's own data source. TYPE is pdf (the default), xls, txt, htm, rtf, csv or png.
 * An ExportBegin handler sets the PDF's author, and a failure prints the library's reason.
 * Exit status 0 when the file was written, 1 when not, 2 after the usage text. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vexil/enums.h>
#include <vexil/vxsrvlib.h>

/* The library's texts are UTF-16: a UTF-8 argument widened (malformed bytes become U+FFFD). */
static VXChar* FromUtf8(const char* s) {
    size_t n = strlen(s);
    VXChar* out = calloc(2 * n + 1, sizeof(VXChar));
    size_t k = 0;
    for (size_t i = 0; out && i < n;) {
        unsigned char c = (unsigned char)s[i];
        unsigned long cp = 0xFFFD;
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 1) cp = c;
        if (len > 1 && i + len <= n) {
            cp = c & (0x7F >> len);
            for (size_t j = 1; j < len; ++j) cp = (cp << 6) | ((unsigned char)s[i + j] & 0x3F);
        }
        i += len ? len : 1;
        if (cp >= 0x10000) {
            out[k++] = (VXChar)(0xD800 + ((cp - 0x10000) >> 10));
            out[k++] = (VXChar)(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[k++] = (VXChar)cp;
        }
    }
    return out;
}

/* What a library text holds, printed as UTF-8. */
static void PrintUtf16(FILE* to, const VXChar* text) {
    for (; text && *text; ++text) {
        unsigned long cp = *text;
        if (cp >= 0xD800 && cp < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*++text - 0xDC00);
        if (cp < 0x80) {
            fputc((int)cp, to);
        } else if (cp < 0x800) {
            fputc((int)(0xC0 | cp >> 6), to);
            fputc((int)(0x80 | (cp & 0x3F)), to);
        } else if (cp < 0x10000) {
            fputc((int)(0xE0 | cp >> 12), to);
            fputc((int)(0x80 | ((cp >> 6) & 0x3F)), to);
            fputc((int)(0x80 | (cp & 0x3F)), to);
        } else {
            fputc((int)(0xF0 | cp >> 18), to);
            fputc((int)(0x80 | ((cp >> 12) & 0x3F)), to);
            fputc((int)(0x80 | ((cp >> 6) & 0x3F)), to);
            fputc((int)(0x80 | (cp & 0x3F)), to);
        }
    }
}

/* Runs when an export begins, on the thread that exports: the options of this export. */
static void OnExportBegin(VXReportHandle report, VXExportOptionHandle option) {
    (void)report;
    VXE2PDFOptionHandle pdf = VXExportOptionGetAsE2PDFOption(option);
    if (pdf) VXE2PDFOptionSetAuthor(pdf, u"Vexil samples");
}

static int Fail(const char* what) {
    fprintf(stderr, "export: %s failed: ", what);
    PrintUtf16(stderr, VXGetLastMessage());
    fputc('\n', stderr);
    return 1;
}

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        fprintf(stderr, "usage: export TEMPLATE.vxf [DATA] OUT [pdf|xls|txt|htm|rtf|csv|png]\n");
        return 2;
    }
    const char* data = argc >= 4 ? argv[2] : "";
    const char* out = argc >= 4 ? argv[3] : argv[2];
    const char* typeName = argc == 5 ? argv[4] : "pdf";
    static const struct { const char* name; VXExportType type; } kTypes[] = {
        {"pdf", vxetPDF}, {"xls", vxetXLS}, {"txt", vxetTXT}, {"htm", vxetHTM},
        {"rtf", vxetRTF}, {"csv", vxetCSV}, {"png", vxetIMG},
    };
    int type = -1;
    for (size_t i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i)
        if (strcmp(typeName, kTypes[i].name) == 0) type = kTypes[i].type;
    if (type < 0) {
        fprintf(stderr, "export: unknown type %s\n", typeName);
        return 2;
    }

    VXReportHandle report = VXReportCreate(); /* null when the module cannot start */
    if (!report) return 1;
    VXChar* templatePath = FromUtf8(argv[1]);
    VXChar* dataPath = FromUtf8(data);
    VXChar* outPath = FromUtf8(out);
    int status = 1;
    if (!templatePath || !dataPath || !outPath) {
        fprintf(stderr, "export: out of memory\n");
    } else if (!VXReportLoadFromFile(report, templatePath)) {
        status = Fail("loading the template");
    } else if (*data && !VXReportLoadDataFromURL(report, dataPath)) {
        status = Fail("loading the data");
    } else {
        VXAttachEventExportBegin2(report, OnExportBegin);
        /* The result belongs to the report: it lives until the next export or the release. */
        VXBinaryObjectHandle result = VXReportExportDirectToBinaryObject(report, type);
        if (!result || VXBinaryObjectGetDataSize(result) == 0)
            status = Fail("the export");
        else if (!VXBinaryObjectSaveToFile(result, outPath))
            status = Fail("writing the file");
        else
            status = 0;
    }
    free(templatePath);
    free(dataPath);
    free(outPath);
    VXReportRelease(report);
    return status;
}
