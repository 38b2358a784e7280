/* The byte offset of each own function entry of every built interface in its C table of
 * functions (vexil/vxdesktop.h), as a C compiler lays the tables out, for the test that holds the
 * type information against them. */
#include <stddef.h>

#include "vexil/vxdesktop.h"
#include "vtable_slots.h"

#define VXCOM_OWN(I, N) {"IVX" #I, &IID_IVX##I, "", -1, N, 0},
#define VXCOM_SLOT(I, S, D, K) {"IVX" #I, &IID_IVX##I, #S, D, K, offsetof(IVX##I##Vtbl, S)},
const VXCSlot kCSlots[] = {
#include "comslots.inc"
};
#undef VXCOM_OWN
#undef VXCOM_SLOT
const size_t kCSlotCount = sizeof kCSlots / sizeof kCSlots[0];
