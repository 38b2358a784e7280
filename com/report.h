// The report object: the one object a client creates (coclass VXReport), IVXReport over an
// engine report it owns, and the source of the report's events through one connection point
// (_IVXReportEvents); IProvideClassInfo2 names its class and that event interface. It is the
// receiver of its engine report's events and deletions: events go to the connected sinks,
// deletions cut off the wrappers handed out for the report's objects.
// Report objects handed out for a report (OwnerReport, ParentReport, an event's sub-report)
// refer to an engine report owned elsewhere and leave its receiver alone.
//
// Failure rules: CreateComReportObject answers E_POINTER, E_OUTOFMEMORY (the engine report could
// not be made) or the QueryInterface code, and leaves nothing alive on failure. Advise on a
// report object that refers to another's report answers CONNECT_E_CANNOTCONNECT.
#pragma once

#include "com/wrapper.h"

namespace vexil {
class CVXReport;
}

namespace vexil::com {

// A new report object with its own engine report, answering `riid` in `ppv`.
HRESULT CreateComReportObject(const IID& riid, void** ppv) noexcept;
// A report object referring to `report`, listed in `list` (null when no memory is left).
VXWrapper* NewAttachedReport(CVXReport* report, VXWrapperList* list) noexcept;

}  // namespace vexil::com
