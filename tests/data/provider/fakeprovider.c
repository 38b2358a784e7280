/* A data-provider library for the data tests, built as libvxmysql6.so beside the test program.
 * One table of two rows: name (text), qty (integer), blob (binary: the first row's block is
 * handed over with a negative count, the second stays the library's), note (a tagged value).
 * A connection text holding "fail" does not connect. Counters tell the tests what was called. */
#include <stdlib.h>
#include <string.h>

#include "vexil/vxdataprovider.h"

#define EXPORT __attribute__((visibility("default")))

static int g_loads, g_connects, g_zeroDisconnects, g_values;
static int g_row = -1;
static const unsigned char g_kept[5] = {5, 4, 3, 2, 1};
static const char16_t* const g_names[] = {u"name", u"qty", u"blob", u"note"};
static const char16_t* const g_texts[] = {u"pear", u""};

__attribute__((constructor)) static void Loaded(void) {
    ++g_loads;
}

EXPORT int FakeLoads(void) { return g_loads; }
EXPORT int FakeConnects(void) { return g_connects; }
EXPORT int FakeZeroDisconnects(void) { return g_zeroDisconnects; }
EXPORT int FakeBoundValues(void) { return g_values; }

EXPORT intptr_t Connect(const char16_t* connection) {
    ++g_connects;
    for (const char16_t* p = connection; p && *p; ++p)
        if (p[0] == u'f' && p[1] == u'a' && p[2] == u'i' && p[3] == u'l') return 0;
    return 11;
}

EXPORT int32_t Disconnect(intptr_t connection) {
    if (connection == 0) ++g_zeroDisconnects;
    return 1;
}

EXPORT intptr_t OpenPrepared(intptr_t connection, const char16_t* query, int32_t count,
                             const VXDataValue* values) {
    (void)query;
    g_values = count;
    for (int32_t i = 0; i < count; ++i)
        if (values[i].kind != VXDV_INTEGER) return 0;
    g_row = -1;
    return connection == 11 ? 21 : 0;
}

EXPORT int32_t Close(intptr_t cursor) { return cursor == 21; }
EXPORT int32_t FetchRow(intptr_t cursor) { return cursor == 21 && ++g_row < 2 ? 1 : 0x100; }
EXPORT int32_t FieldCount(intptr_t cursor) { (void)cursor; return 4; }
EXPORT const char16_t* FieldName(intptr_t cursor, int32_t column) {
    (void)cursor;
    return column >= 0 && column < 4 ? g_names[column] : 0;
}
EXPORT int32_t IsNull(intptr_t cursor, int32_t column) { (void)cursor; (void)column; return 0; }
EXPORT const char16_t* FieldAsBSTR(intptr_t cursor, int32_t column) {
    (void)cursor;
    (void)column;
    return g_texts[g_row];
}
EXPORT int64_t FieldAsInt64(intptr_t cursor, int32_t column) {
    (void)cursor;
    (void)column;
    return g_row == 0 ? 3000000000LL : 7;
}
EXPORT void* FieldAsBlob(intptr_t cursor, int32_t column, int32_t* length) {
    (void)cursor;
    (void)column;
    if (g_row == 0) {
        unsigned char* block = malloc(5);
        memcpy(block, "\1\2\3\4\5", 5);
        *length = -5;
        return block;
    }
    *length = 5;
    return (void*)g_kept;
}
EXPORT int32_t FieldAsVariant(intptr_t cursor, int32_t column, VXDataValue* value) {
    (void)cursor;
    (void)column;
    value->kind = VXDV_TEXT;
    value->text = g_row == 0 ? u"first note" : u"second";
    value->length = -1;
    return 1;
}
