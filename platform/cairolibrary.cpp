/*
 * Both functions go through one on-demand library object, built from the header's entry list on
 * first use and never deleted, so the failure text belongs to the same load attempt.
 */
#include "platform/cairolibrary.h"

#include <iterator>

#include "platform/cairosoname.h"

namespace vexil {

namespace {

const platform::LibraryEntry kCairoEntries[] = {VX_CAIRO_ENTRIES(VX_LIBRARY_ENTRY)};

platform::OnDemandLibrary& CairoLibrary() {
    static auto* library = new platform::OnDemandLibrary(VEXIL_CAIRO_LIBRARY, "libcairo",
                                                         kCairoEntries, std::size(kCairoEntries));
    return *library;
}

}  // namespace

bool LoadCairoLibrary() {
    return CairoLibrary().Load();
}

const std::string& CairoLibraryFailure() {
    return CairoLibrary().Failure();
}

}  // namespace vexil
