/* A plain C program that exports a scripted report on four threads at once through the library
 * alone: each thread makes its own reports, loads the template and the data text, exports to PDF
 * a few times and writes its last file; the program joins the threads and returns from main,
 * which ends the process with the threads' script runtimes gone and the main thread's never made.
 *   server_capi_threads TEMPLATE DATA OUTPREFIX
 * Writes OUTPREFIX0.pdf .. OUTPREFIX3.pdf; exit status 0 when every export gave bytes that start
 * like a PDF file and every file was written. The test around it judges the files. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "server/capitext.h"
#include "vexil/vxsrvlib.h"

enum { kThreads = 4, kExportsPerThread = 3 };

struct Job {
    const char* templatePath;
    const VXChar* data;
    char outPath[4096];
    int ok;
};

static int ExportOnce(struct Job* job, int write) {
    VXReportHandle report = VXReportCreate();
    if (!report) return 0;
    int ok = 0;
    VXChar* templatePath = Widen(job->templatePath);
    if (templatePath && VXReportLoadFromFile(report, templatePath) &&
        VXReportLoadDataFromXML(report, job->data)) {
        VXBinaryObjectHandle result = VXReportExportDirectToBinaryObject(report, 5);
        int32_t size = result ? VXBinaryObjectGetDataSize(result) : 0;
        const unsigned char* bytes = result ? VXBinaryObjectGetDataBuf(result) : NULL;
        ok = size > 5 && bytes && memcmp(bytes, "%PDF-", 5) == 0;
        if (ok && write) {
            FILE* out = fopen(job->outPath, "wb");
            ok = out && fwrite(bytes, 1, (size_t)size, out) == (size_t)size;
            if (out && fclose(out) != 0) ok = 0;
        }
    }
    free(templatePath);
    VXReportRelease(report);
    return ok;
}

static void* RunJob(void* arg) {
    struct Job* job = arg;
    job->ok = 1;
    for (int i = 0; i < kExportsPerThread; ++i)
        if (!ExportOnce(job, i == kExportsPerThread - 1)) job->ok = 0;
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    VXChar* data = ReadUtf16(argv[2]);
    if (!data) return 2;
    struct Job jobs[kThreads];
    pthread_t threads[kThreads];
    int started = 0;
    for (int i = 0; i < kThreads; ++i) {
        jobs[i].templatePath = argv[1];
        jobs[i].data = data;
        jobs[i].ok = 0;
        snprintf(jobs[i].outPath, sizeof jobs[i].outPath, "%s%d.pdf", argv[3], i);
        if (pthread_create(&threads[i], NULL, RunJob, &jobs[i]) != 0) break;
        ++started;
    }
    int status = started == kThreads ? 0 : 1;
    for (int i = 0; i < started; ++i) {
        pthread_join(threads[i], NULL);
        printf("thread %d: %s\n", i, jobs[i].ok ? "ok" : "failed");
        if (!jobs[i].ok) status = 1;
    }
    free(data);
    return status;
}
