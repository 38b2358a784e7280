// What the generated member functions of server/api/ share: the library's one empty text, the
// report's result text (the one text per report into which every text-computing function hands
// its result; valid until the next such call through the same report), and the few operations
// the forwarders reach that are not members of an engine object.
//
// Failure rules: nothing here throws except ResultText (allocation) and the not-available
// operations, which throw on purpose; the forwarders call them inside their guard.
#pragma once

#include <string>
#include <type_traits>

#include "core/report.h"
#include "engine/model/report/object.h"
#include "vexil/vxsrvlib.h"


namespace vexil::server {

// The empty text returned when there is nothing to return or after a failure.
const VXChar* EmptyText() noexcept;

// The report's result text; for a report not made by this library (or none) a text of the
// calling thread.
std::u16string& ResultTextSlot(CVXReport* report);
template <class T>
std::u16string& ResultTextSlot(T* object) {
    if constexpr (std::is_base_of_v<CVXObject, T>)
        return ResultTextSlot(object->GetOwnerReport());
    else
        return ResultTextSlot(object->GetOwner());
}
// Stores `text` as the report's result text and returns it.
const VXChar* StoreResultText(CVXReport* report, std::u16string text);
inline const VXChar* ResultText(CVXReport* report, std::u16string text) {
    return StoreResultText(report, std::move(text));
}
// Objects of the report's tree and value objects hand their computed texts out through their
// report's result text.
template <class T>
const VXChar* ResultText(T* object, std::u16string text) {
    std::u16string& slot = ResultTextSlot(object);
    slot.assign(text);
    return slot.c_str();
}

// The body of the members this library offers as no-ops (the utility's response object, which
// only the web print client reads).
inline void DoNothing() noexcept {}

// Reports a precondition failure under `taskName` for a null handle; true.
bool ReportNullHandle(const char* taskName) noexcept;
// True (after the report) when a function was handed a null handle of its own object; the
// forwarder then returns its neutral result. Inline: every accessor asks it first.
inline bool IsNullHandle(const void* self, const char* taskName) noexcept {
    if (self) [[likely]]
        return false;
    return ReportNullHandle(taskName);
}

}  // namespace vexil::server
