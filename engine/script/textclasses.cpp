// Script classes of the text boxes (TextBox and its static, field, summary, system-variable and
// memo boxes), shapes, picture boxes, sub-reports and lines.
//
// Failure rules:
// - Engine operations report their own failures and give neutral values; the member returns
//   them.
// - Under the untrusted-source profile, loading a picture box from a file and writing a stored
//   file location (`ImageFile`, `ReportFile`) are refused with a report.
// - `SubReport.Report` refuses (precondition report, nothing changes) a report that encloses the
//   sub-report (it would contain itself) and a report that another sub-report already holds (two
//   holders would both free it).
//
// The member lists, argument conversions and forwarders are generated into gen/text.inc by
// tools/api/genscript.py; this file keeps the members written by hand.
#include "core/report.h"
#include "engine/model/controltypes.h"
#include "engine/model/picture.h"
#include "engine/model/report.h"
#include "engine/model/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- PictureBox -------------------------------------------------------------------------------

// A shared picture, or none for null and undefined; a picture the box owns goes away when it is
// replaced.
JSValueRef PictureBoxSetPicture(MemberCall& c) {
    CVXPicture* picture = c.ObjArgOrNull<CVXPicture>(0, kClsPicture, "Picture");
    CVXPictureBox* box = c.This<CVXPictureBox>(kClsPictureBox);
    if (picture == box->GetOwnPicture()) return c.Undefined();
    // A picture the box owns is freed unless another part shows it.
    CVXPicture* old = box->OwnsPicture() ? box->GetOwnPicture() : nullptr;
    if (old && old->GetUseCount() <= 0) InvalidateWrappers(old);
    box->SetSharedPicture(picture);
    return c.Undefined();
}

// ---- SubReport --------------------------------------------------------------------------------

// Whether the report may become the sub-report's report: not one that encloses the sub-report,
// and not one held by another sub-report.
bool MayHoldReport(CVXSubReport* sub, CVXReport* report) {
    if (!report || report == sub->GetChildReport()) return true;
    for (CVXReport* r = sub->GetOwnerReport(); r; r = r->GetParentReport())
        if (r == report) return false;
    return report->GetParentReport() == nullptr;
}

// A report that encloses the sub-report or that another sub-report holds is refused.
JSValueRef SubReportSetReport(MemberCall& c) {
    CVXReport* report = c.ObjArgOrNull<CVXReport>(0, kClsReport, "Report");
    CVXSubReport* sub = c.This<CVXSubReport>(kClsSubReport);
    if (report == sub->GetChildReport()) return c.Undefined();
    if (!MayHoldReport(sub, report)) {
        marvane::ShowTaskPreconditionError(
            "SubReport::Report Write",
            "The report encloses this sub-report or is held by another sub-report.");
        return c.Undefined();
    }
    // A report the sub-report owns is deleted when replaced.
    if (sub->OwnsReport())
        if (CVXReport* old = sub->GetChildReport()) InvalidateWrappersWithin(old, sizeof(CVXReport));
    sub->SetReport(report);
    return c.Undefined();
}

}  // namespace

#include "engine/script/gen/text.inc"

}  // namespace vexil::script
