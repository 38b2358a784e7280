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
#include "core/fonts.h"
#include "core/lang.h"
#include "core/report.h"
#include "engine/data/field.h"
#include "engine/model/columns.h"
#include "engine/model/controltypes.h"
#include "engine/model/detailgrid.h"
#include "engine/model/exportoption.h"
#include "engine/model/parameter.h"
#include "engine/model/picture.h"
#include "engine/model/report.h"
#include "engine/model/section.h"
#include "engine/model/values.h"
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

// The Picture argument of BackImage and Watermark: null or undefined release the picture.
CVXPicture* PictureArg(MemberCall& c) {
    JSValueRef v = c.Arg(0);
    if (JSValueIsNull(c.ctx, v) || JSValueIsUndefined(c.ctx, v)) return nullptr;
    return c.ObjArg<CVXPicture>(0, kClsPicture, "Picture");
}

#define VX_REPORT_FIELD(NAME) VX_SCRIPT_FIELD(kClsReport, CVXReport, NAME)
#define VX_REPORT_OBJECT(NAME, EXPR, CLS)                                         \
    VX_SCRIPT_GETTER(NAME, [](MemberCall& c) {                                    \
        CVXReport* o = RepThis(c);                                                \
        return WrapEngineObject(c.ctx, (EXPR), CLS);                              \
    })

// A member that reloads, clears or runs the report: refused while it runs and, for the members
// that reach files, the network or the printer, under the untrusted-source profile.
template <class F>
JSValueRef Guarded(MemberCall& c, CVXReport* o, const char* task, bool reachesOutside,
                   JSValueRef neutral, F&& body) {
    if (reachesOutside && RefuseUntrustedAccess(c, task)) return neutral;
    if (RefuseWhileRunning(o, task)) return neutral;
    return body();
}

// A member that loads data by program: allowed from the report's own scripts, refused past the
// start of a run (and, for web addresses, under the untrusted-source profile).
template <class F>
JSValueRef DataLoad(MemberCall& c, CVXReport* o, const char* task, bool reachesOutside, F&& body) {
    if (reachesOutside && RefuseUntrustedAccess(c, task)) return c.Result(false);
    if (RefuseLoadDuringRun(o, task)) return c.Result(false);
    return body();
}

const ScriptMember kReportMembers[] = {
    // ---- Properties
    VX_REPORT_FIELD(AbortOnError),
    VX_REPORT_FIELD(AlignToGrid),
    VX_SCRIPT_PROPERTY(
        "AlternateFonts",
        [](MemberCall& c) { return c.Result(RepThis(c)->GetFontPool().GetFaceNames()); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            RepThis(c)->SetAlternateFontsProp(v);
            return c.Undefined();
        }),
    VX_REPORT_FIELD(Author),
    VX_REPORT_FIELD(BackColor),
    VX_SCRIPT_PROPERTY(
        "BackImage",
        [](MemberCall& c) { return WrapValue(c.ctx, RepThis(c)->GetBackImage(), kClsPicture); },
        [](MemberCall& c) {
            CVXReport* o = RepThis(c);
            o->SetBackImage(PictureArg(c));
            return c.Undefined();
        }),
    VX_SCRIPT_PROPERTY(
        "BackImageFile", [](MemberCall& c) { return c.Result(RepThis(c)->BackImageFile); },
        [](MemberCall& c) {
            const std::u16string v = c.Text(0);
            CVXReport* o = RepThis(c);
            if (RefuseUntrustedAccess(c, "Report::BackImageFile Write")) return c.Undefined();
            if (o->BackImageFile != v) {
                o->BackImageFile = v;
                o->OnBackImageFileChanged();
            }
            return c.Undefined();
        }),
    VX_REPORT_FIELD(BackImagePreview),
    VX_REPORT_FIELD(BackImagePrint),
    VX_REPORT_FIELD(BeforeSortScript),
    VX_REPORT_FIELD(CodePage),
    VX_REPORT_FIELD(ConnectionString),
    VX_REPORT_FIELD(ContinuePrint),
    VX_SCRIPT_GETTER("DataLoaded", [](MemberCall& c) { return c.Result(RepThis(c)->DataFetched); }),
    VX_REPORT_FIELD(Description),
    VX_REPORT_OBJECT("DetailGrid", o->GetDetailGrid(), kClsDetailGrid),
    VX_SCRIPT_GETTER("DisplayMode", [](MemberCall& c) { return c.Result(RepThis(c)->DisplayMode); }),
    ScriptMember{"ErrorProcessed", nullptr, nullptr, Member<[](MemberCall& c) {
                     const bool v = c.Bool(0);
                     RepThis(c);
                     if (RefuseUntrustedAccess(c, "Report::ErrorProcessed Write"))
                         return c.Undefined();
                     CVXReport::SetErrorProcessed(v);
                     return c.Undefined();
                 }>},
    VX_REPORT_FIELD(ExportBeginScript),
    VX_REPORT_FIELD(ExportEndScript),
    VX_SCRIPT_GETTER("FiringReport",
                     [](MemberCall& c) {
                         RepThis(c);
                         return c.Null();
                     }),
    VX_SCRIPT_GETTER("FirstPass", [](MemberCall& c) { return c.Result(RepThis(c)->GetFirstPass()); }),
    VX_SCRIPT_GETTER("FloatControls",
                     [](MemberCall& c) {
                         return WrapCollection(c.ctx, RepThis(c)->GetFloatControls(),
                                               kClsControls);
                     }),
    VX_SCRIPT_GETTER("Font", [](MemberCall& c) { return WrapValue(c.ctx, &RepThis(c)->Font, kClsFont); }),
    VX_REPORT_FIELD(GeneratePagesBeginScript),
    VX_REPORT_FIELD(GeneratePagesEndScript),
    VX_REPORT_FIELD(GlobalScript),
    VX_SCRIPT_GETTER("Graphics",
                     [](MemberCall& c) {
                         return WrapValue(c.ctx, RepThis(c)->GetGraphics(), kClsGraphics);
                     }),
    VX_REPORT_FIELD(GridColsPerUnit),
    VX_REPORT_FIELD(GridRowsPerUnit),
    VX_SCRIPT_GETTER("HasFloatControl",
                     [](MemberCall& c) { return c.Result(RepThis(c)->GetHasFloatControl()); }),
    VX_SCRIPT_GETTER("ImageList",
                     [](MemberCall& c) {
                         return WrapValue(c.ctx, &RepThis(c)->GetImageList(), kClsImageList);
                     }),
    VX_REPORT_FIELD(InitializeScript),
    VX_SCRIPT_GETTER("IsBlank", [](MemberCall& c) { return c.Result(RepThis(c)->GetIsBlank()); }),
    VX_SCRIPT_PROPERTY(
        "Language",
        [](MemberCall& c) {
            RepThis(c);
            return c.Result(static_cast<int32_t>(marvane::GetUiLangId()));
        },
        [](MemberCall& c) {
            const int32_t v = c.Int(0);
            CVXReport* o = RepThis(c);
            if (RefuseUntrustedAccess(c, "Report::Language Write")) return c.Undefined();
            o->SetLanguage(v);
            return c.Undefined();
        }),
    VX_REPORT_FIELD(LatestLoadedFile),
    VX_REPORT_FIELD(MirrorMargins),
    VX_REPORT_FIELD(MonoPrint),
    VX_SCRIPT_GETTER("PageBlankHeight",
                     [](MemberCall& c) { return c.Result(RepThis(c)->GetPageBlankHeight()); }),
    VX_REPORT_FIELD(PageDivideCount),
    VX_REPORT_FIELD(PageDivideLine),
    VX_REPORT_FIELD(PageDivideSpacing),
    VX_REPORT_FIELD(PageEndScript),
    VX_REPORT_OBJECT("PageFooter", o->GetPageFooter(), kClsPageFooter),
    VX_REPORT_OBJECT("PageHeader", o->GetPageHeader(), kClsPageHeader),
    VX_REPORT_FIELD(PageStartScript),
    VX_SCRIPT_GETTER("Parameters",
                     [](MemberCall& c) {
                         return WrapCollection(c.ctx, &RepThis(c)->GetParameters(),
                                               kClsParameters);
                     }),
    VX_REPORT_OBJECT("ParentReport", o->GetParentReport(), kClsReport),
    VX_REPORT_FIELD(PrintAsDesignPaper),
    VX_REPORT_FIELD(PrintBeginScript),
    VX_REPORT_FIELD(PrintEndScript),
    VX_SCRIPT_GETTER("Printer",
                     [](MemberCall& c) {
                         return WrapValue(c.ctx, &RepThis(c)->GetPrinter(), kClsPrinter);
                     }),
    VX_REPORT_FIELD(ProcessBeginScript),
    VX_REPORT_FIELD(ProcessEndScript),
    VX_REPORT_FIELD(QuerySQL),
    VX_SCRIPT_GETTER("ReportFooters",
                     [](MemberCall& c) {
                         return WrapCollection(c.ctx, &RepThis(c)->GetReportFooters(),
                                               kClsReportFooters);
                     }),
    VX_SCRIPT_GETTER("ReportHeaders",
                     [](MemberCall& c) {
                         return WrapCollection(c.ctx, &RepThis(c)->GetReportHeaders(),
                                               kClsReportHeaders);
                     }),
    VX_SCRIPT_GETTER("ReportVersion",
                     [](MemberCall& c) { return c.Result(RepThis(c)->GetReportVersion()); }),
    VX_SCRIPT_GETTER("Running", [](MemberCall& c) { return c.Result(RepThis(c)->RunCounter > 0); }),
    VX_REPORT_OBJECT("RunningDetailGrid", o->GetDetailGridInEffect(), kClsDetailGrid),
    VX_REPORT_FIELD(ShowGrid),
    VX_REPORT_FIELD(ShowPreviewWndScript),
    VX_REPORT_FIELD(SkipQuery),
    VX_REPORT_FIELD(Title),
    VX_REPORT_FIELD(TOCColumnCount),
    VX_REPORT_FIELD(TOCReportHeader),
    VX_SCRIPT_PROPERTY(
        "Unit", [](MemberCall& c) { return c.Result(RepThis(c)->Unit); },
        [](MemberCall& c) {
            const int32_t v = c.Int(0);
            CVXReport* o = RepThis(c);
            // Only a different unit converts the report.
            if (v != o->Unit) o->ChangeUnit(v);
            return c.Undefined();
        }),
    VX_SCRIPT_GETTER("Utility",
                     [](MemberCall& c) {
                         return WrapValue(c.ctx, RepThis(c)->GetUtility(), kClsUtility);
                     }),
    VX_SCRIPT_GETTER("Version", [](MemberCall& c) { return c.Result(RepThis(c)->GetVersion()); }),
    VX_SCRIPT_PROPERTY(
        "Watermark",
        [](MemberCall& c) { return WrapValue(c.ctx, RepThis(c)->GetWatermark(), kClsPicture); },
        [](MemberCall& c) {
            CVXReport* o = RepThis(c);
            o->SetWatermark(PictureArg(c));
            return c.Undefined();
        }),
    VX_REPORT_FIELD(WatermarkAlignment),
    VX_REPORT_FIELD(WatermarkSizeMode),
    VX_REPORT_FIELD(XmlTableName),

    // ---- Methods
    VX_SCRIPT_METHOD("Abort",
                     [](MemberCall& c) {
                         RepThis(c)->Abort();
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("AbortExport",
                     [](MemberCall& c) {
                         RepThis(c)->Abort();
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("AbortPrint",
                     [](MemberCall& c) {
                         RepThis(c)->Abort();
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("AddParameter",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         const int32_t type = c.Int(1);
                         return WrapEngineObject(c.ctx, RepThis(c)->AddParameter(name.c_str(), type),
                                                 kClsParameter);
                     }),
    VX_SCRIPT_METHOD("BeginLoopPrint",
                     [](MemberCall& c) {
                         const int32_t style = c.Int(0);
                         const bool dialog = c.Bool(1);
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::BeginLoopPrint", true, c.Result(false), [&] {
                             return c.Result(o->BeginLoopPrint(style, dialog));
                         });
                     }),
    VX_SCRIPT_METHOD("CancelLoadData",
                     [](MemberCall& c) {
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::CancelLoadData", false, c.Undefined(), [&] {
                             o->CancelLoadData();
                             return c.Undefined();
                         });
                     }),
    VX_SCRIPT_METHOD("Clear",
                     [](MemberCall& c) {
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::Clear", false, c.Undefined(), [&] {
                             o->Clear();
                             return c.Undefined();
                         });
                     }),
    VX_SCRIPT_METHOD("ColumnByName",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         return WrapEngineObject(c.ctx, RepThis(c)->ColumnByName(name.c_str()),
                                                 kClsColumn);
                     }),
    VX_SCRIPT_METHOD("ControlByName",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         return WrapEngineObject(c.ctx, RepThis(c)->ControlByName(name.c_str()),
                                                 kClsControl);
                     }),
    VX_SCRIPT_METHOD("DeleteDetailGrid",
                     [](MemberCall& c) {
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::DeleteDetailGrid", false, c.Undefined(), [&] {
                             CutOffDetailGrid(o->GetDetailGrid());
                             o->DeleteDetailGrid();
                             return c.Undefined();
                         });
                     }),
    VX_SCRIPT_METHOD("DeletePageFooter",
                     [](MemberCall& c) {
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::DeletePageFooter", false, c.Undefined(), [&] {
                             if (CVXPageFooter* s = o->GetPageFooter()) CutOffSection(*s, sizeof(CVXPageFooter));
                             o->DeletePageFooter();
                             return c.Undefined();
                         });
                     }),
    VX_SCRIPT_METHOD("DeletePageHeader",
                     [](MemberCall& c) {
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::DeletePageHeader", false, c.Undefined(), [&] {
                             if (CVXPageHeader* s = o->GetPageHeader()) CutOffSection(*s, sizeof(CVXPageHeader));
                             o->DeletePageHeader();
                             return c.Undefined();
                         });
                     }),
    VX_SCRIPT_METHOD("EndLoopPrint",
                     [](MemberCall& c) {
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::EndLoopPrint", true, c.Undefined(), [&] {
                             o->EndLoopPrint();
                             return c.Undefined();
                         });
                     }),
    VX_SCRIPT_METHOD("Export",
                     [](MemberCall& c) {
                         const bool doneOpen = c.Bool(0);
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::Export", true, c.Result(false), [&] {
                             return c.Result(o->Export(doneOpen));
                         });
                     }),
    VX_SCRIPT_METHOD("ExportDirect",
                     [](MemberCall& c) {
                         const int32_t type = c.Int(0);
                         const std::u16string file = c.Text(1);
                         const bool dialog = c.Bool(2);
                         const bool doneOpen = c.Bool(3);
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::ExportDirect", true, c.Result(false), [&] {
                             return c.Result(o->ExportDirect(type, file.c_str(), dialog, doneOpen));
                         });
                     }),
    VX_SCRIPT_METHOD("ExportDirectToBinaryObject",
                     [](MemberCall& c) {
                         const int32_t type = c.Int(0);
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::ExportDirectToBinaryObject", false, c.Null(),
                                        [&] {
                                            // The previous result goes away with the new export.
                                            if (CVXBinaryObject* old = o->GetExportResult())
                                                InvalidateWrappers(old);
                                            return WrapValue(c.ctx,
                                                             o->ExportDirectToBinaryObject(type),
                                                             kClsBinaryObject);
                                        });
                     }),
    VX_SCRIPT_METHOD("ExportToBinaryObject",
                     [](MemberCall& c) {
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::ExportToBinaryObject", false, c.Null(), [&] {
                             if (CVXBinaryObject* old = o->GetExportResult()) InvalidateWrappers(old);
                             return WrapValue(c.ctx, o->ExportToBinaryObject(), kClsBinaryObject);
                         });
                     }),
    VX_SCRIPT_METHOD("ExtractXMLFromURL",
                     [](MemberCall& c) {
                         const std::u16string url = c.Text(0);
                         CVXReport* o = RepThis(c);
                         if (RefuseUntrustedAccess(c, "Report::ExtractXMLFromURL"))
                             return c.Result(std::u16string());
                         return c.Result(o->ExtractXMLFromURL(url.c_str()));
                     }),
    VX_SCRIPT_METHOD("FieldByDBName",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         return WrapEngineObject(c.ctx, RepThis(c)->FieldByDBName(name.c_str()),
                                                 kClsField);
                     }),
    VX_SCRIPT_METHOD("FieldByName",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         return WrapEngineObject(c.ctx, RepThis(c)->FieldByName(name.c_str()),
                                                 kClsField);
                     }),
    VX_SCRIPT_METHOD("FindFirstControl",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, RepThis(c)->FindFirstControl(), kClsControl);
                     }),
    VX_SCRIPT_METHOD("FindNextControl",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, RepThis(c)->FindNextControl(), kClsControl);
                     }),
    VX_SCRIPT_METHOD("ForceNewPage",
                     [](MemberCall& c) {
                         RepThis(c)->ForceNewPage();
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("GetOption",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         return c.Result(RepThis(c)->GetOption(name.c_str()));
                     }),
    VX_SCRIPT_METHOD("InsertDetailGrid",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, RepThis(c)->InsertDetailGrid(),
                                                 kClsDetailGrid);
                     }),
    VX_SCRIPT_METHOD("InsertPageFooter",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, RepThis(c)->InsertPageFooter(),
                                                 kClsPageFooter);
                     }),
    VX_SCRIPT_METHOD("InsertPageHeader",
                     [](MemberCall& c) {
                         return WrapEngineObject(c.ctx, RepThis(c)->InsertPageHeader(),
                                                 kClsPageHeader);
                     }),
    VX_SCRIPT_METHOD("LoadBackImageFromFile",
                     [](MemberCall& c) {
                         const std::u16string path = c.Text(0);
                         CVXReport* o = RepThis(c);
                         if (!RefuseUntrustedAccess(c, "Report::LoadBackImageFromFile"))
                             o->LoadBackImageFromFile(path.c_str());
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("LoadDataFromURL",
                     [](MemberCall& c) {
                         const std::u16string url = c.Text(0);
                         CVXReport* o = RepThis(c);
                         return DataLoad(c, o, "Report::LoadDataFromURL", true, [&] {
                             return c.Result(o->LoadDataFromURL(url.c_str()));
                         });
                     }),
    VX_SCRIPT_METHOD("LoadDataFromXML",
                     [](MemberCall& c) {
                         const std::u16string text = c.Text(0);
                         CVXReport* o = RepThis(c);
                         return DataLoad(c, o, "Report::LoadDataFromXML", false, [&] {
                             return c.Result(o->LoadDataFromXML(text.c_str()));
                         });
                     }),
    VX_SCRIPT_METHOD("LoadFromBinary",
                     [](MemberCall& c) {
                         CVXReport* o = RepThis(c);
                         auto* b = c.ObjArg<CVXBinaryObject>(0, kClsBinaryObject, "BinaryObject");
                         return Guarded(c, o, "Report::LoadFromBinary", false, c.Result(false), [&] {
                             return c.Result(o->LoadFromBinary(b));
                         });
                     }),
    VX_SCRIPT_METHOD("LoadFromFile",
                     [](MemberCall& c) {
                         const std::u16string path = c.Text(0);
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::LoadFromFile", true, c.Result(false), [&] {
                             return c.Result(o->LoadFromFile(path.c_str()));
                         });
                     }),
    VX_SCRIPT_METHOD("LoadFromStr",
                     [](MemberCall& c) {
                         const std::u16string text = c.Text(0);
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::LoadFromStr", false, c.Result(false), [&] {
                             return c.Result(o->LoadFromStr(text.c_str()));
                         });
                     }),
    VX_SCRIPT_METHOD("LoadFromURL",
                     [](MemberCall& c) {
                         const std::u16string url = c.Text(0);
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::LoadFromURL", true, c.Result(false), [&] {
                             return c.Result(o->LoadFromURL(url.c_str()));
                         });
                     }),
    VX_SCRIPT_METHOD("LoadWatermarkFromFile",
                     [](MemberCall& c) {
                         const std::u16string path = c.Text(0);
                         CVXReport* o = RepThis(c);
                         if (!RefuseUntrustedAccess(c, "Report::LoadWatermarkFromFile"))
                             o->LoadWatermarkFromFile(path.c_str());
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("LoopPrint",
                     [](MemberCall& c) {
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::LoopPrint", true, c.Undefined(), [&] {
                             o->LoopPrint();
                             return c.Undefined();
                         });
                     }),
    VX_SCRIPT_METHOD("ParameterByName",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         return WrapEngineObject(c.ctx, RepThis(c)->ParameterByName(name.c_str()),
                                                 kClsParameter);
                     }),
    VX_SCRIPT_METHOD("PixelsToUnit",
                     [](MemberCall& c) {
                         const int32_t pixels = c.Int(0);
                         return c.Result(pixels / RepThis(c)->PixelsPerUnitX);
                     }),
    VX_SCRIPT_METHOD("PrepareExport",
                     [](MemberCall& c) {
                         const int32_t type = c.Int(0);
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::PrepareExport", false, c.Null(), [&] {
                             // The prepared option object is replaced.
                             if (CVXExportOption* old = o->GetPreparedExportOption())
                                 InvalidateWrappers(old);
                             return WrapExportOption(c.ctx, o->PrepareExport(type),
                                                     kClsExportOption);
                         });
                     }),
    VX_SCRIPT_METHOD("PrepareLoadData",
                     [](MemberCall& c) {
                         CVXReport* o = RepThis(c);
                         // During a run past Initialize the engine does nothing and gives true.
                         return c.Result(o->PrepareLoadData());
                     }),
    VX_SCRIPT_METHOD("Print",
                     [](MemberCall& c) {
                         const bool dialog = c.Bool(0);
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::Print", true, c.Undefined(), [&] {
                             o->Print(dialog);
                             return c.Undefined();
                         });
                     }),
    VX_SCRIPT_METHOD("PrintEx",
                     [](MemberCall& c) {
                         const int32_t style = c.Int(0);
                         const bool dialog = c.Bool(1);
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::PrintEx", true, c.Undefined(), [&] {
                             o->PrintEx(style, dialog);
                             return c.Undefined();
                         });
                     }),
    VX_SCRIPT_METHOD("SaveToBinary",
                     [](MemberCall& c) {
                         CVXReport* o = RepThis(c);
                         auto* b = c.ObjArg<CVXBinaryObject>(0, kClsBinaryObject, "BinaryObject");
                         return c.Result(o->SaveToBinary(b));
                     }),
    VX_SCRIPT_METHOD("SaveToFile",
                     [](MemberCall& c) {
                         const std::u16string path = c.Text(0);
                         CVXReport* o = RepThis(c);
                         if (RefuseUntrustedAccess(c, "Report::SaveToFile")) return c.Result(false);
                         return c.Result(o->SaveToFile(path.c_str()));
                     }),
    VX_SCRIPT_METHOD("SaveToStr", [](MemberCall& c) { return c.Result(RepThis(c)->SaveToStr()); }),
    VX_SCRIPT_METHOD("SetOption",
                     [](MemberCall& c) {
                         const std::u16string name = c.Text(0);
                         const std::u16string value = c.Text(1);
                         RepThis(c)->SetOption(name.c_str(), value.c_str());
                         return c.Undefined();
                     }),
    VX_SCRIPT_METHOD("SystemVarValue",
                     [](MemberCall& c) {
                         const int32_t var = c.Int(0);
                         return c.Result(RepThis(c)->SystemVarValue(var));
                     }),
    VX_SCRIPT_METHOD("SystemVarValue2",
                     [](MemberCall& c) {
                         const int32_t var = c.Int(0);
                         const int32_t group = c.Int(1);
                         return c.Result(RepThis(c)->SystemVarValue2(var, group));
                     }),
    VX_SCRIPT_METHOD("UnitToPixels",
                     [](MemberCall& c) {
                         const double value = c.Num(0);
                         return c.Result(value * RepThis(c)->PixelsPerUnitX);
                     }),
    VX_SCRIPT_METHOD("UnprepareExport",
                     [](MemberCall& c) {
                         CVXReport* o = RepThis(c);
                         return Guarded(c, o, "Report::UnprepareExport", false, c.Undefined(), [&] {
                             if (CVXExportOption* old = o->GetPreparedExportOption())
                                 InvalidateWrappers(old);
                             o->UnprepareExport();
                             return c.Undefined();
                         });
                     }),
};

}  // namespace

ScriptMemberList ReportClassMembers(ScriptClassId cls) {
    if (cls == kClsReport) return ListOf(kReportMembers);
    return {};
}

}  // namespace vexil::script
