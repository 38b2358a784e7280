/*
 * The interface of a data-provider library: the shared library that serves connection strings
 * beginning with "MYSQL" (libvxmysql6.so) or "ORACLE" (libvxoracle6.so). The engine loads it
 * by absolute path from its own folder the first time a connection of its kind is made, keeps it
 * for the life of the process, and calls the entry points below by name (C linkage). An entry
 * point the library does not export makes its operation give 0, null or false.
 *
 * Handles are opaque pointer-sized values; 0 means none. Disconnect is also called with 0 (after
 * a failed Connect) and must ignore it. Columns are numbered from 0. Texts are NUL-terminated
 * UTF-16.
 *
 * Ownership: texts returned by FieldName and FieldAsBSTR, and the payload of a VXDataValue that
 * FieldAsVariant fills, stay the library's and must stay valid until the next call on the same
 * cursor; the engine copies them at once. FieldAsBlob writes the byte count: a negative count
 * hands the block (allocated with malloc) to the engine, which frees it with free after copying;
 * a positive count leaves it with the library.
 *
 * Queries arrive as prepared statements: OpenPrepared receives the statement with one "?" marker
 * per value and the values in order; a library without OpenPrepared gets Open for queries
 * without values only.
 */
#ifndef VEXIL_VXDATAPROVIDER_H
#define VEXIL_VXDATAPROVIDER_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Kinds of VXDataValue, the numbering of the engine's tagged values. */
enum {
    VXDV_EMPTY = 0,    /* null */
    VXDV_TEXT = 1,     /* text, length in UTF-16 units */
    VXDV_INTEGER = 2,  /* integer */
    VXDV_FLOAT = 3,    /* number */
    VXDV_CURRENCY = 4, /* currency: the amount times 10,000 */
    VXDV_DATETIME = 5, /* number: an OLE automation date (days since 1899-12-30) */
    VXDV_BOOLEAN = 6,  /* integer: 0 false, anything else true */
    VXDV_BINARY = 7    /* bytes, length in bytes */
};

typedef struct VXDataValue {
    int32_t kind;
    int32_t length;
    int32_t integer;
    double number;
    int64_t currency;
    const char16_t* text;
    const void* bytes;
} VXDataValue;

/* The entry points, by name. */
typedef intptr_t (*VXDP_Connect)(const char16_t* connection);
typedef int32_t (*VXDP_Disconnect)(intptr_t connection);
typedef intptr_t (*VXDP_Open)(intptr_t connection, const char16_t* query);
typedef intptr_t (*VXDP_OpenPrepared)(intptr_t connection, const char16_t* query,
                                      int32_t valueCount, const VXDataValue* values);
typedef int32_t (*VXDP_Close)(intptr_t cursor);
typedef int32_t (*VXDP_FetchRow)(intptr_t cursor);          /* low byte nonzero: a row */
typedef int32_t (*VXDP_FieldCount)(intptr_t cursor);
typedef const char16_t* (*VXDP_FieldName)(intptr_t cursor, int32_t column);
typedef int32_t (*VXDP_FieldType)(intptr_t cursor, int32_t column); /* 1 String .. 7 Binary */
typedef int32_t (*VXDP_IsNull)(intptr_t cursor, int32_t column);   /* low byte nonzero: null */
typedef const char16_t* (*VXDP_FieldAsBSTR)(intptr_t cursor, int32_t column);
typedef void* (*VXDP_FieldAsBlob)(intptr_t cursor, int32_t column, int32_t* length);
typedef int16_t (*VXDP_FieldAsBoolean)(intptr_t cursor, int32_t column); /* -1 true, 0 false */
typedef double (*VXDP_FieldAsDateTime)(intptr_t cursor, int32_t column); /* OLE date */
typedef double (*VXDP_FieldAsDouble)(intptr_t cursor, int32_t column);
typedef int64_t (*VXDP_FieldAsInt64)(intptr_t cursor, int32_t column);
typedef int32_t (*VXDP_FieldAsVariant)(intptr_t cursor, int32_t column, VXDataValue* value);

#ifdef __cplusplus
}
#endif

#endif /* VEXIL_VXDATAPROVIDER_H */
