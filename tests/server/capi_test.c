/* The C API as a C program sees it: only vexil/vxsrvlib.h and libvxsrvlib.so. Exits with 0 when
 * every check holds; prints each failed check. Run from the folder that holds the library and
 * its lang/ folder. */
#define _XOPEN_SOURCE 700 /* realpath, PATH_MAX, barriers */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "vexil/vxsrvlib.h"

#include "server/capicheck.h"

static size_t Length16(const VXChar* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

static int Equal16(const VXChar* a, const VXChar* b) {
    size_t n = Length16(b);
    return Length16(a) == n && memcmp(a, b, n * sizeof(VXChar)) == 0;
}

static int StartsWith16(const VXChar* s, const VXChar* prefix) {
    size_t n = Length16(prefix);
    return Length16(s) >= n && memcmp(s, prefix, n * sizeof(VXChar)) == 0;
}

static int Contains16(const VXChar* s, const VXChar* part) {
    size_t n = Length16(part), len = Length16(s);
    for (size_t i = 0; i + n <= len; ++i)
        if (memcmp(s + i, part, n * sizeof(VXChar)) == 0) return 1;
    return 0;
}

/* ASCII and UTF-16 compared unit by unit (for paths of this test's folder). */
static int EqualAscii16(const VXChar* s, const char* ascii) {
    size_t n = strlen(ascii);
    if (Length16(s) != n) return 0;
    for (size_t i = 0; i < n; ++i)
        if (s[i] != (VXChar)(unsigned char)ascii[i]) return 0;
    return 1;
}

static int g_calls = 0;
static VXReportHandle g_lastReport = NULL;
static void CountCall(VXReportHandle report) {
    ++g_calls;
    g_lastReport = report;
}
static void OtherCall(VXReportHandle report) { (void)report; }
static void GroupCall(VXReportHandle report, VXGroupHandle group) {
    (void)report;
    (void)group;
}

static void ModuleTexts(const char* folder) {
    const VXChar* info = VXGetModuleInfo();
    CHECK(Equal16(info, u"报表服务器 linux64 _LP64"));
    const VXChar* version = VXGetModuleVersion();
    CHECK(StartsWith16(version, u"ProdcutVersion:7.0.0.0 FileVersion:7.0.26.0518 CompileTime:"));
    CHECK(Length16(version) == Length16(u"ProdcutVersion:7.0.0.0 FileVersion:7.0.26.0518 "
                                        u"CompileTime:") + 10);
    CHECK(VXGetModuleVersion() == version); /* built once */
    CHECK(EqualAscii16(VXGetModulePath(), folder));
    VXInitConfig();
    VXSetConsoleMsgAsUTF8(1);
}

static void Reports(void) {
    CHECK(VXIsModuleInitialized() == 1);
    VXReportHandle a = VXReportCreate();
    VXReportHandle b = VXReportCreate();
    CHECK(a != NULL && b != NULL && a != b);
    VXReportRelease(a);
    VXReportRelease(b);
    VXReportRelease(NULL);

    /* A null handle of any function's own object is reported and gives the neutral result. */
    CHECK(VXReportGetAbortOnError(NULL) == 0);
    VXReportSetAuthor(NULL, u"x");
    const VXChar* author = VXReportGetAuthor(NULL);
    CHECK(author != NULL && author[0] == 0);
    CHECK(VXReportLoadFromFile(NULL, u"/nonexistent.vxf") == 0);
    CHECK(VXReportExportDirectToBinaryObject(NULL, 5) == NULL);
    CHECK(VXBinaryObjectGetDataSize(NULL) == 0);
    CHECK(VXBinaryObjectGetDataBuf(NULL) == NULL);
    CHECK(VXExportOptionGetExportType(NULL) == 0);
}

static void BarcodeGraph(void) {
    const VXChar* r = VXGenerateBarcodeGraph(u"{}");
    CHECK(Contains16(r, u"\"cols\":") && Contains16(r, u"\"graph\":\""));
    CHECK(!Contains16(r, u"\"rows\""));

    r = VXGenerateBarcodeGraph(u"{\"type\":51,\"text\":\"vexil\"}");
    CHECK(Contains16(r, u"\"cols\":21") && Contains16(r, u"\"rows\":21"));

    /* The shown text equals the given one: no "text" key. */
    r = VXGenerateBarcodeGraph(u"{\"text\":\"ABC\",\"requireShowText\":true}");
    CHECK(Contains16(r, u"\"graph\":") && !Contains16(r, u"\"text\""));

    /* A failure gives the empty text, not the previous result. */
    r = VXGenerateBarcodeGraph(u"[1, 2]");
    CHECK(r != NULL && r[0] == 0);
    r = VXGenerateBarcodeGraph(u"{\"type\":8,\"text\":\"letters are not digits\"}");
    CHECK(r != NULL && r[0] == 0);
    r = VXGenerateBarcodeGraph(NULL);
    CHECK(r != NULL && r[0] == 0);
}

static void Events(void) {
    VXReportHandle report = VXReportCreate();
    CHECK(report != NULL);
    if (!report) return;
    /* Attach, replace, re-attach the same function, detach; under the leak checker every
     * wrapper that is replaced or detached must have been freed. */
    VXAttachEventInitialize2(report, CountCall);
    VXAttachEventInitialize2(report, OtherCall);
    VXAttachEventInitialize2(report, OtherCall);
    VXAttachEventInitialize2(report, NULL);
    VXAttachEventGroupBegin2(report, GroupCall);
    VXAttachEventExportEnd2(report, NULL);
    VXAttachEventRuntimeError(report, NULL);
    VXReportRelease(report); /* frees the GroupBegin wrapper */
    CHECK(g_calls == 0 && g_lastReport == NULL);
}

int main(int argc, char** argv) {
    char path[PATH_MAX];
    if (argc < 1 || !realpath(argv[0], path)) return 2;
    char* slash = strrchr(path, '/');
    if (!slash) return 2;
    slash[1] = 0; /* the folder, ending with "/" */

    CHECK(VXIsModuleInitialized() == 1); /* before any report: it tells nothing */
    ModuleTexts(path);
    Reports();
    BarcodeGraph();
    Events();
    if (g_failures) fprintf(stderr, "%d checks failed\n", g_failures);
    return g_failures ? 1 : 0;
}
