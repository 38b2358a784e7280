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
#include "engine/model/controls/controltypes.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- PictureBox -------------------------------------------------------------------------------

// A shared picture, or none for null and undefined; the script objects of an own picture that
// goes away with it are cut off first.
JSValueRef PictureBoxSetPicture(MemberCall& c) {
    CVXPicture* picture = c.ObjArgOrNull<CVXPicture>(0, kClsPicture, "Picture");
    c.This<CVXPictureBox>(kClsPictureBox)->SetPicture(picture, InvalidateWrappersWithin);
    return c.Undefined();
}

// ---- SubReport --------------------------------------------------------------------------------

// The engine refuses a report that encloses the sub-report or that another sub-report holds; the
// script objects of a report the sub-report owns are cut off before it is deleted.
JSValueRef SubReportSetReport(MemberCall& c) {
    CVXReport* report = c.ObjArgOrNull<CVXReport>(0, kClsReport, "Report");
    c.This<CVXSubReport>(kClsSubReport)->SetReport(report, InvalidateWrappersWithin);
    return c.Undefined();
}

}  // namespace

#include "engine/script/gen/text.inc"

}  // namespace vexil::script
