/* The check of the plain C programs of the server tests: a failed condition is written to the
 * standard error with its place and counted in g_failures, and the program goes on. */
#ifndef VX_TESTS_SERVER_CAPICHECK_H
#define VX_TESTS_SERVER_CAPICHECK_H

#include <stdio.h>

static int g_failures = 0;

#define CHECK(cond)                                                                 \
    do {                                                                            \
        if (!(cond)) {                                                              \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++g_failures;                                                           \
        }                                                                           \
    } while (0)

#endif
