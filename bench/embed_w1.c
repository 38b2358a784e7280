/* The W1 export as a program embedding the library would write it: only the installed public
 * headers, glibc's malloc, nothing preloaded. It does what `vxbatchrun -gen_full TEMPLATE DATA OUT
 * pdf` does (a report made, its template loaded, its data loaded from the file, exported to PDF
 * as a binary object, the bytes written, the report released), with the data read by the library
 * from the file (LoadDataFromURL) where vxbatchrun reads and decodes it itself.
 *   embed_w1 TEMPLATE DATA OUT.pdf
 * Built by bench/allocator_bench.py against an installed tree:
 *   cc -std=c11 -O2 bench/embed_w1.c $(pkg-config --cflags --libs vexil) -o embed_w1
 * With bench/alloccount.c preloaded (LD_PRELOAD=alloccount.so) it also prints the heap
 * allocations (malloc, calloc, realloc, the aligned forms; every thread) of the template load,
 * the data load and the export, and those of the data load and of the export per detail row:
 *   allocations: template N, data N (N.N per row), export N (N.N per row), rows N
 * Exit status 0 when the PDF was written; 1 when a step failed (its reason on standard error);
 * 2 after the usage text. File names are taken as UTF-8. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vexil/enums.h>
#include <vexil/vxsrvlib.h>

/* UTF-8 to UTF-16; null when the text is not well-formed UTF-8 or memory is short. */
static VXChar* Widen(const char* text) {
    const unsigned char* s = (const unsigned char*)text;
    size_t n = strlen(text);
    VXChar* out = calloc(n + 1, sizeof(VXChar));
    if (!out) return NULL;
    size_t o = 0;
    for (size_t i = 0; i < n;) {
        unsigned long c = s[i];
        size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                                   : (c & 0xF8) == 0xF0 ? 3 : 4;
        if (extra > 3 || i + extra >= n) goto bad;
        if (extra) c &= 0x3F >> extra;
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) goto bad;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        static const unsigned long kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) goto bad;
        i += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out[o++] = (VXChar)(0xD800 + (c >> 10));
            out[o++] = (VXChar)(0xDC00 + (c & 0x3FF));
        } else {
            out[o++] = (VXChar)c;
        }
    }
    return out;
bad:
    free(out);
    return NULL;
}

typedef unsigned long long (*CountFn)(void);

/* The counter of bench/alloccount.c when it is preloaded, else null. */
static CountFn FindCounter(void) {
    void* symbol = dlsym(RTLD_DEFAULT, "vxbench_heap_allocations");
    CountFn fn = NULL;
    if (symbol) memcpy(&fn, &symbol, sizeof fn);
    return fn;
}

static int WriteFile(const char* path, const unsigned char* bytes, size_t size) {
    FILE* f = fopen(path, "wb");
    if (!f) return 0;
    int ok = fwrite(bytes, 1, size, f) == size;
    if (fclose(f) != 0) ok = 0;
    return ok;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: embed_w1 TEMPLATE DATA OUT.pdf\n");
        return 2;
    }
    VXChar* templatePath = Widen(argv[1]);
    VXChar* dataPath = Widen(argv[2]);
    if (!templatePath || !dataPath) {
        fprintf(stderr, "embed_w1: a file name is not UTF-8\n");
        free(templatePath);
        free(dataPath);
        return 1;
    }
    CountFn count = FindCounter();
    unsigned long long made = 0, templated = 0, loaded = 0, exported = 0;
    int status = 1;
    int rows = 0;
    VXReportHandle report = VXReportCreate();
    if (count) made = count();
    if (!report) {
        fprintf(stderr, "embed_w1: no report could be made\n");
    } else if (!VXReportLoadFromFile(report, templatePath)) {
        fprintf(stderr, "embed_w1: the template %s did not load\n", argv[1]);
    } else {
        if (count) templated = count();
        if (!VXReportLoadDataFromURL(report, dataPath)) {
            fprintf(stderr, "embed_w1: the data %s did not load\n", argv[2]);
        } else {
            if (count) loaded = count();
            VXDetailGridHandle grid = VXReportGetDetailGrid(report);
            VXRecordsetHandle records = grid ? VXDetailGridGetRecordset(grid) : NULL;
            rows = records ? VXRecordsetGetRecordCount(records) : 0;
            /* The result belongs to the report until its next export or its release. */
            VXBinaryObjectHandle pdf = VXReportExportDirectToBinaryObject(report, vxetPDF);
            if (count) exported = count();
            int32_t size = pdf ? VXBinaryObjectGetDataSize(pdf) : 0;
            if (size <= 0)
                fprintf(stderr, "embed_w1: the export failed\n");
            else if (!WriteFile(argv[3], VXBinaryObjectGetDataBuf(pdf), (size_t)size))
                fprintf(stderr, "embed_w1: %s could not be written\n", argv[3]);
            else
                status = 0;
        }
    }
    VXReportRelease(report);
    free(templatePath);
    free(dataPath);
    if (count && status == 0) {
        double perRow = rows > 0 ? 1.0 / rows : 0.0;
        printf("allocations: template %llu, data %llu (%.1f per row), export %llu (%.1f per row), "
               "rows %d\n",
               templated - made, loaded - templated, (double)(loaded - templated) * perRow,
               exported - loaded, (double)(exported - loaded) * perRow, rows);
    }
    return status;
}
