/* Prints a template with its data on a CUPS printer through the C API of the installed library.
 *
 *   cc print.c $(pkg-config --cflags --libs vexil) -o print
 *   ./print                               lists the printers the CUPS server offers
 *   ./print TEMPLATE.vxf DATA [PRINTER]   prints on PRINTER, else on the default printer
 *
 * The template may set its own copies and paper (the delivery note of this folder prints two
 * copies on A5 landscape paper from its PrintBeginScript). Exit status 0 when the job went to the
 * printer, 1 when it did not. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vexil/vxsrvlib.h>

static int g_printed, g_aborted;

static void OnPrintEnd(VXReportHandle report) {
    (void)report;
    g_printed = 1;
}

static void OnPrintAborted(VXReportHandle report) {
    (void)report;
    g_aborted = 1;
}

/* ASCII file and printer names widened to UTF-16 (samples/capi/export.c converts UTF-8). */
static VXChar* Widen(const char* ascii) {
    size_t n = strlen(ascii);
    VXChar* out = calloc(n + 1, sizeof(VXChar));
    for (size_t i = 0; out && i < n; ++i) out[i] = (VXChar)(unsigned char)ascii[i];
    return out;
}

static void PrintAscii(const VXChar* text) {
    for (; text && *text; ++text) putchar(*text < 0x80 ? (char)*text : '?');
}

int main(int argc, char** argv) {
    VXReportHandle report = VXReportCreate();
    if (!report) return 1;
    VXUtilityHandle utility = VXReportGetUtility(report);
    if (argc < 3) {
        const int n = VXUtilityGetPrinterCount(utility);
        printf("%d printer(s); default: ", n);
        PrintAscii(VXUtilityGetDefaultPrinterName(utility));
        putchar('\n');
        for (int i = 0; i < n; ++i) {
            PrintAscii(VXUtilityGetPrinterName(utility, i));
            putchar('\n');
        }
        VXReportRelease(report);
        return n > 0 ? 0 : 1;
    }
    VXChar* templatePath = Widen(argv[1]);
    VXChar* dataPath = Widen(argv[2]);
    int status = 1;
    if (templatePath && dataPath && VXReportLoadFromFile(report, templatePath) &&
        VXReportLoadDataFromURL(report, dataPath)) {
        if (argc > 3) {
            VXChar* printer = Widen(argv[3]);
            if (printer) VXPrinterSetPrinterName(VXReportGetPrinter(report), printer);
            free(printer);
        }
        VXAttachEventPrintEnd2(report, OnPrintEnd);
        VXAttachEventPrintAborted2(report, OnPrintAborted);
        VXReportPrint(report, 0); /* no dialog: the server library has none */
        status = g_printed && !g_aborted ? 0 : 1;
    }
    if (status) {
        fputs("print: nothing was printed; the library's log says why\n", stderr);
    }
    free(templatePath);
    free(dataPath);
    VXReportRelease(report);
    return status;
}
