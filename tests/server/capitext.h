/* Texts for the plain C programs of the server tests: ASCII arguments and UTF-8 files as the
 * library's UTF-16 texts. Each returns a calloc'ed text the caller frees, or NULL. */
#ifndef VX_TESTS_SERVER_CAPITEXT_H
#define VX_TESTS_SERVER_CAPITEXT_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vexil/vxsrvlib.h"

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
            text[o++] =
                (VXChar)(((c & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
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

#endif
