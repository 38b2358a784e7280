// The script class Report: the report's settings, its sections and collections, its data and its
// run (loading, generation, printing, export).
//
// Failure rules:
// - Engine operations report their own failures; the member then gives what the engine gave
//   (false, null, an empty text or zero).
// - Members that replace or free what a report run uses (loading templates, clearing, deleting
//   parts, cancelling the data, printing, exporting) are refused with a precondition report while
//   the report runs or while one of its own event handlers runs: the handler's host, the sections
//   and the data would otherwise be freed under the running code.
// - Loading data by program works from the report's own scripts, its Initialize event above all;
//   past Initialize a run walks the detail recordset, and loading into it is refused.
// - Under the untrusted-source profile, members that reach files, web addresses or the printer,
//   writes of stored file locations and process-wide settings are refused with a report and give
//   their neutral value.
//
// The member lists, argument conversions and forwarders are generated into gen/report.inc by
// tools/api/genscript.py; this file keeps the members written by hand.
#include "core/fonts.h"
#include "core/lang.h"
#include "core/report.h"
#include "engine/data/field.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/parameter.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/model/values/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

CVXReport* RepThis(MemberCall& c) {
    return c.This<CVXReport>(kClsReport);
}

// Whether the report may not be reloaded, cleared or run again now: it runs, or the calling
// script is one of its own handlers. Reports the refusal under `task`.
bool RefuseWhileRunning(CVXReport* report, const char* task) {
    const ScriptRuntime* rt = CurrentScriptRuntime();
    const ReportScriptHost* host = report->GetScriptHost();
    const bool ownHandler =
        rt && host && rt->currentHost == static_cast<const void*>(host);
    if (report->RunCounter <= 0 && !ownHandler) return false;
    marvane::ShowTaskPreconditionError(
        task, "The report is running, or the script is one of the report's own event scripts.");
    return true;
}

// Whether data may not be loaded into the report now: a run past its Initialize event walks the
// detail recordset, which loading would append to. Loading during Initialize (or outside a run,
// from any script) is what programs that supply their own data do.
bool RefuseLoadDuringRun(CVXReport* report, const char* task) {
    if (report->RunCounter <= 0 || report->Initializing) return false;
    marvane::ShowTaskPreconditionError(
        task, "The report is running: data can be loaded by its Initialize event script only.");
    return true;
}

// A member that reloads, clears or runs the report: refused while it runs.
template <class F>
JSValueRef Guarded(CVXReport* o, const char* task, JSValueRef neutral, F&& body) {
    if (RefuseWhileRunning(o, task)) return neutral;
    return body();
}

// ---- Properties -------------------------------------------------------------------------------

JSValueRef ReportGetAlternateFonts(MemberCall& c) {
    return c.Result(RepThis(c)->GetFontPool().GetFaceNames());
}

JSValueRef ReportSetUnit(MemberCall& c) {
    const int32_t v = c.Int(0);
    CVXReport* o = RepThis(c);
    // Only a different unit converts the report.
    if (v != o->Unit) o->ChangeUnit(v);
    return c.Undefined();
}

// ---- Deleting parts and replacing export objects ----------------------------------------------

JSValueRef ReportDeleteDetailGrid(MemberCall& c) {
    CVXReport* o = RepThis(c);
    return Guarded(o, "Report::DeleteDetailGrid", c.Undefined(), [&] {
        CutOffDetailGrid(o->GetDetailGrid());
        o->DeleteDetailGrid();
        return c.Undefined();
    });
}

JSValueRef ReportDeletePageFooter(MemberCall& c) {
    CVXReport* o = RepThis(c);
    return Guarded(o, "Report::DeletePageFooter", c.Undefined(), [&] {
        if (CVXPageFooter* s = o->GetPageFooter()) CutOffSection(*s, sizeof(CVXPageFooter));
        o->DeletePageFooter();
        return c.Undefined();
    });
}

JSValueRef ReportDeletePageHeader(MemberCall& c) {
    CVXReport* o = RepThis(c);
    return Guarded(o, "Report::DeletePageHeader", c.Undefined(), [&] {
        if (CVXPageHeader* s = o->GetPageHeader()) CutOffSection(*s, sizeof(CVXPageHeader));
        o->DeletePageHeader();
        return c.Undefined();
    });
}

JSValueRef ReportExportDirectToBinaryObject(MemberCall& c) {
    const int32_t type = c.Int(0);
    CVXReport* o = RepThis(c);
    return Guarded(o, "Report::ExportDirectToBinaryObject", c.Null(), [&] {
        // The previous result goes away with the new export.
        if (CVXBinaryObject* old = o->GetExportResult()) InvalidateWrappers(old);
        return WrapValue(c.ctx, o->ExportDirectToBinaryObject(type), kClsBinaryObject);
    });
}

JSValueRef ReportExportToBinaryObject(MemberCall& c) {
    CVXReport* o = RepThis(c);
    return Guarded(o, "Report::ExportToBinaryObject", c.Null(), [&] {
        if (CVXBinaryObject* old = o->GetExportResult()) InvalidateWrappers(old);
        return WrapValue(c.ctx, o->ExportToBinaryObject(), kClsBinaryObject);
    });
}

JSValueRef ReportPrepareExport(MemberCall& c) {
    const int32_t type = c.Int(0);
    CVXReport* o = RepThis(c);
    return Guarded(o, "Report::PrepareExport", c.Null(), [&] {
        // The prepared option object is replaced.
        if (CVXExportOption* old = o->GetPreparedExportOption()) InvalidateWrappers(old);
        return WrapExportOption(c.ctx, o->PrepareExport(type), kClsExportOption);
    });
}

JSValueRef ReportUnprepareExport(MemberCall& c) {
    CVXReport* o = RepThis(c);
    return Guarded(o, "Report::UnprepareExport", c.Undefined(), [&] {
        if (CVXExportOption* old = o->GetPreparedExportOption()) InvalidateWrappers(old);
        o->UnprepareExport();
        return c.Undefined();
    });
}

}  // namespace

#include "engine/script/gen/report.inc"

}  // namespace vexil::script
