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
#include "core/report.h"
#include "engine/model/controltypes.h"
#include "engine/model/picture.h"
#include "engine/model/report.h"
#include "engine/model/values.h"
#include "engine/script/jsengine.h"

namespace vexil::script {

namespace {

// ---- TextBox ----------------------------------------------------------------------------------

CVXTextBox* TbThis(MemberCall& c) {
    return c.This<CVXTextBox>(kClsTextBox);
}

const ScriptMember kTextBoxMembers[] = {
    VX_SCRIPT_FIELD(kClsTextBox, CVXTextBox, CanGrow),
    VX_SCRIPT_FIELD(kClsTextBox, CVXTextBox, CanShrink),
    VX_SCRIPT_PROPERTY(
        "DisplayText", [](MemberCall& c) { return c.Result(TbThis(c)->GetDisplayText()); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            TbThis(c)->SetDisplayText(v.c_str());
            return c.Undefined();
        }),
    VX_SCRIPT_FIELD(kClsTextBox, CVXTextBox, GetDisplayTextScript),
    VX_SCRIPT_FIELD(kClsTextBox, CVXTextBox, ShrinkFontToFit),
    VX_SCRIPT_FIELD(kClsTextBox, CVXTextBox, SpanpageOptimize),
    VX_SCRIPT_GETTER("TextFormat",
                     [](MemberCall& c) {
                         return WrapValue(c.ctx, &TbThis(c)->TextFormat, kClsTextFormat);
                     }),
    VX_SCRIPT_METHOD("UpdateDisplayText",
                     [](MemberCall& c) {
                         TbThis(c)->UpdateDisplayText();
                         return c.Undefined();
                     }),
};

const ScriptMember kStaticBoxMembers[] = {
    VX_SCRIPT_FIELD(kClsStaticBox, CVXStaticBox, Parameter),
    VX_SCRIPT_FIELD(kClsStaticBox, CVXStaticBox, Text),
};

const ScriptMember kFieldBoxMembers[] = {
    VX_SCRIPT_FIELD(kClsFieldBox, CVXFieldBox, DataField),
};

const ScriptMember kSummaryBoxMembers[] = {
    VX_SCRIPT_FIELD(kClsSummaryBox, CVXSummaryBox, DataField),
    VX_SCRIPT_FIELD(kClsSummaryBox, CVXSummaryBox, DisplayField),
    VX_SCRIPT_FIELD(kClsSummaryBox, CVXSummaryBox, Format),
    VX_SCRIPT_FIELD(kClsSummaryBox, CVXSummaryBox, RankNo),
    VX_SCRIPT_FIELD(kClsSummaryBox, CVXSummaryBox, SummaryFun),
    VX_SCRIPT_PROPERTY(
        "Value",
        [](MemberCall& c) { return c.Result(c.This<CVXSummaryBox>(kClsSummaryBox)->GetValue()); },
        [](MemberCall& c) {
            const double v = c.Num(0);
            c.This<CVXSummaryBox>(kClsSummaryBox)->SetValue(v);
            return c.Undefined();
        }),
};

const ScriptMember kSystemVarBoxMembers[] = {
    VX_SCRIPT_FIELD(kClsSystemVarBox, CVXSystemVarBox, Format),
    VX_SCRIPT_FIELD(kClsSystemVarBox, CVXSystemVarBox, GroupIndex),
    VX_SCRIPT_FIELD(kClsSystemVarBox, CVXSystemVarBox, SystemVar),
};

const ScriptMember kMemoBoxMembers[] = {
    VX_SCRIPT_GETTER("AsFloat",
                     [](MemberCall& c) {
                         return c.Result(c.This<CVXMemoBox>(kClsMemoBox)->AsFloat());
                     }),
    VX_SCRIPT_FIELD(kClsMemoBox, CVXMemoBox, FlowTo),
    VX_SCRIPT_FIELD(kClsMemoBox, CVXMemoBox, Text),
};

// ---- ShapeBox and Line ------------------------------------------------------------------------

const ScriptMember kShapeBoxMembers[] = {
    VX_SCRIPT_FIELD(kClsShapeBox, CVXShapeBox, CornerDx),
    VX_SCRIPT_FIELD(kClsShapeBox, CVXShapeBox, CornerDy),
    VX_SCRIPT_FIELD(kClsShapeBox, CVXShapeBox, FillColor),
    VX_SCRIPT_FIELD(kClsShapeBox, CVXShapeBox, FillStyle),
    VX_SCRIPT_GETTER("LinePen",
                     [](MemberCall& c) {
                         return WrapValue(c.ctx, &c.This<CVXShapeBox>(kClsShapeBox)->Pen, kClsPen);
                     }),
    VX_SCRIPT_FIELD(kClsShapeBox, CVXShapeBox, ShapeType),
};

CVXLine* LineThis(MemberCall& c) {
    return c.This<CVXLine>(kClsLine);
}
#define VX_LINE_END(NAME)                                                          \
    VX_SCRIPT_PROPERTY(                                                            \
        #NAME, [](MemberCall& c) { return c.Result(LineThis(c)->Get##NAME()); },   \
        [](MemberCall& c) {                                                        \
            const double v = c.Num(0);                                             \
            LineThis(c)->Set##NAME(v);                                             \
            return c.Undefined();                                                  \
        })

const ScriptMember kLineMembers[] = {
    VX_SCRIPT_GETTER("LinePen",
                     [](MemberCall& c) { return WrapValue(c.ctx, &LineThis(c)->Pen, kClsPen); }),
    VX_LINE_END(X1),
    VX_LINE_END(X2),
    VX_LINE_END(Y1),
    VX_LINE_END(Y2),
};

// ---- PictureBox -------------------------------------------------------------------------------

CVXPictureBox* PbThis(MemberCall& c) {
    return c.This<CVXPictureBox>(kClsPictureBox);
}

const ScriptMember kPictureBoxMembers[] = {
    VX_SCRIPT_FIELD(kClsPictureBox, CVXPictureBox, Alignment),
    VX_SCRIPT_FIELD(kClsPictureBox, CVXPictureBox, DataField),
    VX_SCRIPT_FIELD(kClsPictureBox, CVXPictureBox, HeightScale),
    VX_SCRIPT_PROPERTY(
        "ImageFile", [](MemberCall& c) { return c.Result(PbThis(c)->ImageFile); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            CVXPictureBox* box = PbThis(c);
            if (!RefuseUntrustedAccess(c, "PictureBox::ImageFile Write")) box->ImageFile = v;
            return c.Undefined();
        }),
    VX_SCRIPT_FIELD(kClsPictureBox, CVXPictureBox, ImageIndex),
    VX_SCRIPT_PROPERTY(
        "Picture",
        [](MemberCall& c) { return WrapValue(c.ctx, PbThis(c)->GetPicture(), kClsPicture); },
        [](MemberCall& c) {
            JSValueRef v = c.Arg(0);
            CVXPicture* picture = nullptr;
            if (!JSValueIsNull(c.ctx, v) && !JSValueIsUndefined(c.ctx, v))
                picture = c.ObjArg<CVXPicture>(0, kClsPicture, "Picture");
            CVXPictureBox* box = PbThis(c);
            if (picture == box->GetOwnPicture()) return c.Undefined();
            // A picture the box owns goes away when released.
            if (box->OwnsPicture())
                if (CVXPicture* old = box->GetOwnPicture()) InvalidateWrappers(old);
            box->SetSharedPicture(picture);
            return c.Undefined();
        }),
    VX_SCRIPT_FIELD(kClsPictureBox, CVXPictureBox, RotateMode),
    VX_SCRIPT_FIELD(kClsPictureBox, CVXPictureBox, SizeMode),
    VX_SCRIPT_FIELD(kClsPictureBox, CVXPictureBox, TransparentMode),
    VX_SCRIPT_METHOD("AttachSystemImage",
                     [](MemberCall& c) {
                         const int32_t image = c.Int(0);
                         PbThis(c)->ImageIndex = image;
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("LoadFromBinary",
                     [](MemberCall& c) {
                         CVXPictureBox* box = PbThis(c);
                         auto* b = c.ObjArg<CVXBinaryObject>(0, kClsBinaryObject, "BinaryObject");
                         return c.Result(box->LoadFromBinary(b));
                     }),
    VX_SCRIPT_METHOD("LoadFromFile",
                     [](MemberCall& c) {
                         const std::u16string path = c.Text(0);
                         CVXPictureBox* box = PbThis(c);
                         if (RefuseUntrustedAccess(c, "PictureBox::LoadFromFile"))
                             return c.Result(false);
                         return c.Result(box->LoadFromFile(path.c_str()));
                     }),
};

// ---- SubReport --------------------------------------------------------------------------------

CVXSubReport* SrThis(MemberCall& c) {
    return c.This<CVXSubReport>(kClsSubReport);
}

// Whether the report may become the sub-report's report: not one that encloses the sub-report,
// and not one held by another sub-report.
bool MayHoldReport(CVXSubReport* sub, CVXReport* report) {
    if (!report || report == sub->GetChildReport()) return true;
    for (CVXReport* r = sub->GetOwnerReport(); r; r = r->GetParentReport())
        if (r == report) return false;
    return report->GetParentReport() == nullptr;
}

const ScriptMember kSubReportMembers[] = {
    VX_SCRIPT_FIELD(kClsSubReport, CVXSubReport, CanShrink),
    VX_SCRIPT_FIELD(kClsSubReport, CVXSubReport, HideOnRecordsetEmpty),
    VX_SCRIPT_FIELD(kClsSubReport, CVXSubReport, ParentPageSettings),
    VX_SCRIPT_FIELD(kClsSubReport, CVXSubReport, RelationFields),
    VX_SCRIPT_PROPERTY(
        "Report",
        [](MemberCall& c) { return WrapEngineObject(c.ctx, SrThis(c)->GetReport(), kClsReport); },
        [](MemberCall& c) {
            JSValueRef v = c.Arg(0);
            CVXReport* report = nullptr;
            if (!JSValueIsNull(c.ctx, v) && !JSValueIsUndefined(c.ctx, v))
                report = c.ObjArg<CVXReport>(0, kClsReport, "Report");
            CVXSubReport* sub = SrThis(c);
            if (report == sub->GetChildReport()) return c.Undefined();
            if (!MayHoldReport(sub, report)) {
                marvane::ShowTaskPreconditionError(
                    "SubReport::Report Write",
                    "The report encloses this sub-report or is held by another sub-report.");
                return c.Undefined();
            }
            // A report the sub-report owns is deleted when replaced.
            if (sub->OwnsReport())
                if (CVXReport* old = sub->GetChildReport())
                    InvalidateWrappersWithin(old, sizeof(CVXReport));
            sub->SetReport(report);
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "ReportFile", [](MemberCall& c) { return c.Result(SrThis(c)->ReportFile); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            CVXSubReport* sub = SrThis(c);
            if (!RefuseUntrustedAccess(c, "SubReport::ReportFile Write")) sub->ReportFile = v;
            return c.Undefined();
        }),
    VX_SCRIPT_FIELD(kClsSubReport, CVXSubReport, ResetPageNumber),
    VX_SCRIPT_FIELD(kClsSubReport, CVXSubReport, ToNewExcelSheet),
};

}  // namespace

ScriptMemberList TextClassMembers(ScriptClassId cls) {
    switch (cls) {
        case kClsTextBox:
            return ListOf(kTextBoxMembers);
        case kClsStaticBox:
            return ListOf(kStaticBoxMembers);
        case kClsFieldBox:
            return ListOf(kFieldBoxMembers);
        case kClsSummaryBox:
            return ListOf(kSummaryBoxMembers);
        case kClsSystemVarBox:
            return ListOf(kSystemVarBoxMembers);
        case kClsMemoBox:
            return ListOf(kMemoBoxMembers);
        case kClsShapeBox:
            return ListOf(kShapeBoxMembers);
        case kClsLine:
            return ListOf(kLineMembers);
        case kClsPictureBox:
            return ListOf(kPictureBoxMembers);
        case kClsSubReport:
            return ListOf(kSubReportMembers);
        default:
            return {};
    }
}

}  // namespace vexil::script
