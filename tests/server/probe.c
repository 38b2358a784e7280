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
 */
#define _XOPEN_SOURCE 700 /* realpath, PATH_MAX, barriers */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vexil/vxsrvlib.h"

enum { kMaxThreads = 64 };

static pthread_barrier_t g_barrier;

static void* CreateAtOnce(void* slot) {
    pthread_barrier_wait(&g_barrier);
    *(VXReportHandle*)slot = VXReportCreate();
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
        } else {
            fprintf(stderr, "unknown command %s\n", argv[i]);
            return 2;
        }
        fflush(stdout);
    }
    return 0;
}
