/* A program linked to the server library that runs one command after another and prints what
 * happens, one line per command. The module tests copy it with the library into a folder of
 * their own, so that every run starts a fresh process with its own lang/, configuration file
 * and log. Commands:
 *   create            VXReportCreate; prints "create:ok" or "create:null"
 *   initialized       prints "initialized:" and VXIsModuleInitialized
 *   copy FROM TO      copies a file (to put a language file in place between two creates)
 *   threads N         N threads call VXReportCreate at once; prints "threads:<reports made>"
 *   graph REQUEST     VXGenerateBarcodeGraph with an ASCII request; prints "graph:" and the result
 *                     ("?" for each unit outside ASCII)
 *   print             the printing members of a new report; prints "print:" and what
 *                     VXReportBeginLoopPrint gave
 *   secrets           a report given credentials in its connection string, a web address and
 *                     PDF passwords, whose template load from that address fails; prints
 *                     "secrets:" and what the load gave
 *   export-to LANGID  a new report with its Language set to LANGID (0: left alone) exports to PDF
 *                     under "blocker/", which the test makes a plain file so that no folder can be
 *                     made there; prints "export-to:" and what the export gave
 *   export VXF XML OUT  a new report loads the template VXF and the XML data file (none when XML
 *                     is "-": the template's own recordset reads its data) and exports to OUT, a
 *                     PDF file (an .xlsx workbook when OUT ends with ".xlsx", PNG images when it
 *                     ends with ".png"); prints "export:"
 *                     and what the export gave
 *   exports N VXF XML PREFIX  N threads at once each make a report that loads the template VXF
 *                     and the XML data file and exports to PREFIX<thread>.pdf; prints "exports:"
 *                     and how many exports succeeded
 *   font              a new report's font name, read at once; prints "font:" and the name
 *                     ("?" for each unit outside ASCII)
 *   url URL           a new report loads its data from URL; prints "url:" and what the load gave
 *   mapped            prints "mapped:" and which of JavaScriptCore, libcurl, CUPS, libtiff,
 *                     libcrypto, libxlsxwriter, unixODBC (with its libltdl), libdmtx,
 *                     libqrcodegen, libjpeg, giflib, cairo, libX11 (which cairo brings),
 *                     HarfBuzz's subsetter and ICU's libicui18n /proc/self/maps shows
 *                     ("javascriptcore", "curl", "cups", "tiff", "crypto", "xlsxwriter", "odbc",
 *                     "ltdl", "dmtx", "qrcodegen", "jpeg", "gif", "cairo", "x11", "hbsubset",
 *                     "icui18n", comma-separated)
 */
#define _XOPEN_SOURCE 700 /* realpath, PATH_MAX, barriers */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "server/capitext.h"
#include "vexil/enums.h"
#include "vexil/vxsrvlib.h"

enum { kMaxThreads = 64 };

static pthread_barrier_t g_barrier;

static void* CreateAtOnce(void* slot) {
    pthread_barrier_wait(&g_barrier);
    *(VXReportHandle*)slot = VXReportCreate();
    return NULL;
}

struct ExportJob {
    const VXChar* templatePath;
    const VXChar* data;
    VXChar* out;
    int done;
};

static void* ExportAtOnce(void* slot) {
    struct ExportJob* job = (struct ExportJob*)slot;
    pthread_barrier_wait(&g_barrier);
    VXReportHandle r = VXReportCreate();
    job->done = r && VXReportLoadFromFile(r, job->templatePath) &&
                VXReportLoadDataFromXML(r, job->data) &&
                VXReportExportDirect(r, vxetPDF, job->out, 0, 0);
    VXReportRelease(r);
    return NULL;
}

static int CopyFile(const char* from, const char* to) {
    FILE* in = fopen(from, "rb");
    if (!in) return 0;
    FILE* out = fopen(to, "wb");
    if (!out) {
        fclose(in);
        return 0;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0) fwrite(buf, 1, n, out);
    fclose(in);
    return fclose(out) == 0;
}

/* Which of the libraries opened on first use are mapped into this process. */
static void PrintMapped(void) {
    static const char* const kNames[][2] = {{"libjavascriptcoregtk", "javascriptcore"},
                                            {"libcurl", "curl"},
                                            {"libcups.", "cups"},
                                            {"libtiff.", "tiff"},
                                            {"libcrypto.", "crypto"},
                                            {"libxlsxwriter.", "xlsxwriter"},
                                            {"libodbc.", "odbc"},
                                            {"libltdl.", "ltdl"},
                                            {"libdmtx.", "dmtx"},
                                            {"libqrcodegen.", "qrcodegen"},
                                            {"libjpeg.", "jpeg"},
                                            {"libgif.", "gif"},
                                            {"libcairo.", "cairo"},
                                            {"libX11.", "x11"},
                                            {"libharfbuzz-subset.", "hbsubset"},
                                            {"libicui18n.", "icui18n"}};
    enum { kCount = sizeof kNames / sizeof kNames[0] };
    int seen[kCount] = {0};
    FILE* maps = fopen("/proc/self/maps", "r");
    char line[4096];
    while (maps && fgets(line, sizeof line, maps)) {
        const char* file = strrchr(line, '/');
        for (int k = 0; file && k < kCount; ++k)
            if (strncmp(file + 1, kNames[k][0], strlen(kNames[k][0])) == 0) seen[k] = 1;
    }
    if (maps) fclose(maps);
    printf("mapped:");
    const char* separator = "";
    for (int k = 0; k < kCount; ++k) {
        if (!seen[k]) continue;
        printf("%s%s", separator, kNames[k][1]);
        separator = ",";
    }
    putchar('\n');
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "create") == 0) {
            VXReportHandle r = VXReportCreate();
            printf("create:%s\n", r ? "ok" : "null");
            VXReportRelease(r);
        } else if (strcmp(argv[i], "initialized") == 0) {
            printf("initialized:%d\n", (int)VXIsModuleInitialized());
        } else if (strcmp(argv[i], "copy") == 0 && i + 2 < argc) {
            printf("copy:%s\n", CopyFile(argv[i + 1], argv[i + 2]) ? "ok" : "failed");
            i += 2;
        } else if (strcmp(argv[i], "graph") == 0 && i + 1 < argc) {
            const char* ascii = argv[++i];
            size_t n = strlen(ascii);
            VXChar* request = calloc(n + 1, sizeof(VXChar));
            if (!request) return 2;
            for (size_t k = 0; k < n; ++k) request[k] = (VXChar)(unsigned char)ascii[k];
            const VXChar* result = VXGenerateBarcodeGraph(request);
            free(request);
            printf("graph:");
            for (; *result; ++result) putchar(*result < 128 ? (char)*result : '?');
            putchar('\n');
        } else if (strcmp(argv[i], "threads") == 0 && i + 1 < argc) {
            int n = atoi(argv[++i]);
            if (n < 1 || n > kMaxThreads) return 2;
            pthread_t threads[kMaxThreads];
            VXReportHandle reports[kMaxThreads];
            pthread_barrier_init(&g_barrier, NULL, (unsigned)n);
            for (int t = 0; t < n; ++t) pthread_create(&threads[t], NULL, CreateAtOnce, &reports[t]);
            int made = 0;
            for (int t = 0; t < n; ++t) {
                pthread_join(threads[t], NULL);
                if (reports[t]) ++made;
            }
            for (int t = 0; t < n; ++t) VXReportRelease(reports[t]);
            pthread_barrier_destroy(&g_barrier);
            printf("threads:%d\n", made);
        } else if (strcmp(argv[i], "print") == 0) {
            /* no print server: nothing may reach a real printer */
            setenv("CUPS_SERVER", "127.0.0.1:1", 1);
            VXReportHandle r = VXReportCreate();
            if (!r) return 2;
            VXReportPrint(r, 0);
            VXReportPrintEx(r, 3, 1);
            VXReportLoopPrint(r);
            VXReportEndLoopPrint(r);
            printf("print:%d\n", (int)VXReportBeginLoopPrint(r, 3, 0));
            VXReportRelease(r);
        } else if (strcmp(argv[i], "secrets") == 0) {
            VXReportHandle r = VXReportCreate();
            if (!r) return 2;
            VXReportSetConnectionString(r, u"DSN=orders;UID=sa;PWD=Hunter2Secret");
            int loaded = VXReportLoadFromURL(r, u"http://sa:Hunter2Secret@127.0.0.1:9/x.vxf");
            VXE2PDFOptionHandle pdf =
                VXExportOptionGetAsE2PDFOption(VXReportPrepareExport(r, 5));
            VXE2PDFOptionSetUserPassword(pdf, u"Hunter2Secret");
            VXE2PDFOptionSetOwnerPassword(pdf, u"Hunter2Secret\u4e2d");
            VXReportExportToBinaryObject(r);
            printf("secrets:%d\n", loaded);
            VXReportRelease(r);
        } else if (strcmp(argv[i], "export-to") == 0 && i + 1 < argc) {
            int language = atoi(argv[++i]);
            VXReportHandle r = VXReportCreate();
            if (!r) return 2;
            if (language) VXReportSetLanguage(r, language);
            int done = VXReportExportDirect(r, vxetPDF, u"blocker/out.pdf", 0, 0);
            printf("export-to:%d\n", done);
            VXReportRelease(r);
        } else if (strcmp(argv[i], "export") == 0 && i + 3 < argc) {
            VXChar* templatePath = Widen(argv[i + 1]);
            const int noData = strcmp(argv[i + 2], "-") == 0;
            VXChar* data = noData ? Widen("") : ReadUtf16(argv[i + 2]);
            VXChar* out = Widen(argv[i + 3]);
            i += 3;
            const size_t length = strlen(argv[i]);
            const int workbook = length > 5 && strcmp(argv[i] + length - 5, ".xlsx") == 0;
            const int image = length > 4 && strcmp(argv[i] + length - 4, ".png") == 0;
            VXReportHandle r = VXReportCreate();
            if (!r || !templatePath || !data || !out) return 2;
            if (workbook) {
                VXE2XLSOptionHandle xls =
                    VXExportOptionGetAsE2XLSOption(VXReportPrepareExport(r, vxetXLS));
                VXE2XLSOptionSetToXlsxFormat(xls, 1);
            }
            int done = VXReportLoadFromFile(r, templatePath) &&
                       (noData || VXReportLoadDataFromXML(r, data));
            if (done && image) {
                /* A direct export takes the default image type: PNG is asked for on the option. */
                VXExportOptionHandle option = VXReportPrepareExport(r, vxetIMG);
                VXExportOptionSetFileName(option, out);
                VXE2IMGOptionSetImageType(VXExportOptionGetAsE2IMGOption(option), 2);
                done = VXReportExport(r, 0);
                VXReportUnprepareExport(r);
            } else {
                done = done && VXReportExportDirect(r, workbook ? vxetXLS : vxetPDF, out, 0, 0);
            }
            printf("export:%d\n", done);
            VXReportRelease(r);
            free(templatePath);
            free(data);
            free(out);
        } else if (strcmp(argv[i], "exports") == 0 && i + 4 < argc) {
            int n = atoi(argv[i + 1]);
            if (n < 1 || n > kMaxThreads) return 2;
            VXChar* templatePath = Widen(argv[i + 2]);
            VXChar* data = ReadUtf16(argv[i + 3]);
            const char* prefix = argv[i + 4];
            i += 4;
            if (!templatePath || !data) return 2;
            pthread_t threads[kMaxThreads];
            struct ExportJob jobs[kMaxThreads];
            pthread_barrier_init(&g_barrier, NULL, (unsigned)n);
            for (int t = 0; t < n; ++t) {
                char name[4096];
                snprintf(name, sizeof name, "%s%d.pdf", prefix, t);
                jobs[t] = (struct ExportJob){templatePath, data, Widen(name), 0};
                if (!jobs[t].out) return 2;
                pthread_create(&threads[t], NULL, ExportAtOnce, &jobs[t]);
            }
            int done = 0;
            for (int t = 0; t < n; ++t) {
                pthread_join(threads[t], NULL);
                done += jobs[t].done;
                free(jobs[t].out);
            }
            pthread_barrier_destroy(&g_barrier);
            printf("exports:%d\n", done);
            free(templatePath);
            free(data);
        } else if (strcmp(argv[i], "font") == 0) {
            VXReportHandle r = VXReportCreate();
            if (!r) return 2;
            const VXChar* name = VXFontGetName(VXReportGetFont(r));
            printf("font:");
            for (; name && *name; ++name) putchar(*name < 128 ? (char)*name : '?');
            putchar('\n');
            VXReportRelease(r);
        } else if (strcmp(argv[i], "url") == 0 && i + 1 < argc) {
            VXChar* url = Widen(argv[++i]);
            VXReportHandle r = VXReportCreate();
            if (!r || !url) return 2;
            printf("url:%d\n", (int)VXReportLoadDataFromURL(r, url));
            VXReportRelease(r);
            free(url);
        } else if (strcmp(argv[i], "mapped") == 0) {
            PrintMapped();
        } else {
            fprintf(stderr, "unknown command %s\n", argv[i]);
            return 2;
        }
        fflush(stdout);
    }
    return 0;
}
