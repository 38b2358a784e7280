// ICU's internationalisation library (libicui18n: collation, date formats and calendars, number
// symbols), opened on first use through its C functions. A process that only ever works in the
// C locale and sorts nothing by collation never maps it.
//
// ICU renames each C function after its version (ucol_open is a macro for ucol_open_72), so the
// pointers below carry the renamed names too, and a call written as `i18n::ucol_open(...)` reaches
// the pointer. Call Load() first and use none of them when it answers false: the library could
// not be opened (said once through the library failure reporter).
#pragma once

#include <unicode/ucal.h>
#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/unum.h>

#include "platform/ondemand.h"

namespace vexil::platform::i18n {

#define VX_ICU_I18N_ENTRIES(X)                                                                    \
    X(ucal_clear) X(ucal_close) X(ucal_get) X(ucal_open) X(ucal_setAttribute)                     \
    X(ucal_setGregorianChange) X(ucol_close) X(ucol_getSortKey) X(ucol_nextSortKeyPart)            \
    X(ucol_open) X(ucol_setStrength) X(ucol_strcoll) X(udat_close) X(udat_countSymbols)          \
    X(udat_getSymbols) X(udat_open) X(udat_parseCalendar) X(udat_setLenient) X(udat_toPattern)                       \
    X(unum_close) X(unum_getSymbol) X(unum_open)
VX_ICU_I18N_ENTRIES(VX_DECLARE_SHARED_LIBRARY_ENTRY)

// Opens the library on the first call; true when every entry above is there.
bool Load() noexcept;

}  // namespace vexil::platform::i18n
