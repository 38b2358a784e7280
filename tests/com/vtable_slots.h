/* The rows of vtable_slots.c: for each built interface first a row with its count of own
 * function entries (dispid -1, count in `kind`), then one row per entry in table order. */
#ifndef VEXIL_TESTS_VTABLE_SLOTS_H
#define VEXIL_TESTS_VTABLE_SLOTS_H

#include <stddef.h>
#include <stdint.h>

#include "vexil/vxcom.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VXCSlot {
    const char* iface;
    const GUID* iid;
    const char* slot;
    int32_t dispid;
    int32_t kind; /* INVOKEKIND, or the count of the interface's row */
    size_t offset;
} VXCSlot;

extern const VXCSlot kCSlots[];
extern const size_t kCSlotCount;

#ifdef __cplusplus
}
#endif

#endif
