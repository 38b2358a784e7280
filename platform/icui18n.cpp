#include "platform/icui18n.h"

#include <iterator>

#include "platform/icui18nsoname.h"

namespace vexil::platform::i18n {

namespace {

// The entry names are the renamed ones: the argument is expanded before VX_LIBRARY_ENTRY
// makes a string of it.
#define VX_ICU_I18N_ENTRY(name) VX_LIBRARY_ENTRY(name)
const LibraryEntry kEntries[] = {VX_ICU_I18N_ENTRIES(VX_ICU_I18N_ENTRY)};
#undef VX_ICU_I18N_ENTRY

}  // namespace

bool Load() noexcept {
    // Never destroyed: collators and formats may still be used while the process exits.
    static auto* library = new OnDemandLibrary(VEXIL_ICUI18N_LIBRARY, "ICU's libicui18n",
                                               kEntries, std::size(kEntries));
    return library->Load();
}

}  // namespace vexil::platform::i18n
