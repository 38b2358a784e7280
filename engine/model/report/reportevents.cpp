// The report's events: the fire functions that run an event's script, tell the receiver and
// check for an abort request, and the running of one event script handler with its failure
// reports.
#include <atomic>
#include <string>

#include "core/exceptions.h"
#include "core/report.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"

namespace vexil {

namespace {

// Turns the moments of a report run (start, records, pages, sections, export, print) into calls of
// the report's own scripts and of the receiver that FindEventSink returns, usually script first
// and receiver second. Scripts go through ExecuteEventScript, which makes the script host on first
// use, counts nested handlers and turns a failure into a message and a return value of 0. Most
// events end in CheckAbort, so a request made by either side is met before the run goes on.
// Frequent events are split into a cheap Fire test and a Raise part that does the work. The begin
// events of initialization, export and print also clear AbortRequested.
std::atomic<bool> g_errorProcessed{false};
// One switch for the whole process: while it is on, IsUntrustedSource answers true for every
// report, whatever the report's own mark says. Atomic, because it belongs to no single report and
// may be read from several threads.
std::atomic<bool> g_allSourcesUntrusted{false};

// The sender of a report-object event.
VXScriptSender SenderOf(CVXObject* object, const char* scriptClass) {
    VXScriptSender s;
    s.object = object;
    s.scriptClass = scriptClass;
    return s;
}

}  // namespace

// ---- Running handlers -------------------------------------------------------------------------

int32_t CVXReport::ExecuteEventScript(const char16_t* scriptName, const CVXObject* owner,
                                      const VXScriptSender& sender) {
    // The result is 1 when the handler ran to its end and also when there is no host to run it, so
    // a program without scripting counts as success; it is 0 when the handler threw.
    // FireControlCustomDraw relies on this difference. With AbortOnError set, a failure leaves
    // this function body as an exception instead of a 0.
    return marvane::RunGuarded("Report::ExecuteEventScript", int32_t{0}, [&]() -> int32_t {
        PassThreadEventBarrier();
        if (!scriptHost_) {
            VXScriptHostFactory factory = GetScriptHostFactory();
            // Events fired by the global script while the host is made run no handler.
            if (!factory || makingScriptHost_) return 1;
            // Set before the factory is called, because scriptHost_ stays empty until the factory
            // returns: an event fired meanwhile would otherwise call the factory again and
            // recurse. Making clears the flag on every way out, a throwing factory included, which
            // is what lets the next event try again.
            makingScriptHost_ = true;
            struct Making {
                bool& flag;
                ~Making() { flag = false; }
            } making{makingScriptHost_};
            // A host whose making fails is dropped; the next event tries again.
            scriptHost_ = factory(this);
            if (!scriptHost_) return 1;
        }
        // A plain pointer is enough from here on: when the handler calls DestroyScriptHost,
        // ownership moves to retiredScriptHost_ but the object stays at the same address, so
        // LastReportedRun can still be read and written below.
        ReportScriptHost* host = scriptHost_.get();
        const std::u16string name = scriptName ? scriptName : u"";
        // A host released by the handler itself lives until the handler has returned and its
        // failure is reported.
        struct Depth {
            CVXReport& report;
            explicit Depth(CVXReport& r) : report(r) { ++report.scriptRunDepth_; }
            // Handlers nest when a script does something that fires another event. With a handler
            // inside a handler the depth goes 1, 2, 1, 0, and only the step to 0 releases the
            // retired host; releasing it at 1 would destroy it under the outer handler.
            ~Depth() {
                if (--report.scriptRunDepth_ == 0) report.retiredScriptHost_.reset();
            }
        } depth(*this);
        // The outcome is only noted in the catch blocks and dealt with after them. An exception
        // not derived from std::exception carries no readable message, so known turns false and a
        // general text is shown.
        std::u16string failure;
        bool failed = false, known = true;
        try {
            host->RunHandler(name.c_str(), owner, sender);
        } catch (const std::exception& e) {
            failed = true;
            failure = marvane::BuildExceptionMessage(e);
        } catch (...) {
            failed = true;
            known = false;
        }
        if (!failed) return 1;
        if (!known) {
            // This branch returns before the LastReportedRun test, so unknown errors are not
            // limited to one message per preparation.
            marvane::ShowUnknownTaskExceptionW(u"Unknown error arised when execute '" + name +
                                               u"' script.");
            if (AbortOnError) throw marvane::CvxException("An unknown error has occurred");
            return 0;
        }
        // Report events pass no owner, so their failures are shown under the report's own name;
        // other events name the recordset, field, control, section or group.
        const std::u16string text = marvane::FormatLangTextOrJoin(
            26548, owner ? owner->GetName() : GetName(), name, failure.c_str());
        // One report per data preparation: later failures of the same preparation are quiet.
        if (host->LastReportedRun != PreparationNumber) {
            // With PreparationNumber 5 and LastReportedRun 4, the first failing handler stores 5
            // and shows its text; a script that fails on the next hundred rows finds 5 equal to 5
            // and stays quiet, until preparation 6 reports again. The number is stored before the
            // message is shown, so a failure that occurs while the box is open is already quiet.
            // Quiet failures still return 0 or throw under AbortOnError.
            host->LastReportedRun = PreparationNumber;
            marvane::ShowErrorMessageBox(text);
        }
        if (AbortOnError) throw marvane::CvxException(text);
        return 0;
    });
}

void CVXReport::DestroyScriptHost() {
    if (!scriptHost_) return;
    // The move leaves scriptHost_ empty at once, so an event fired later by the same handler makes
    // a new host while the old one is still finishing. The depth counter in ExecuteEventScript
    // does the release.
    if (scriptRunDepth_ > 0) {
        // A handler of this host is still on the stack: it is released when that returns.
        retiredScriptHost_ = std::move(scriptHost_);
        return;
    }
    scriptHost_.reset();
}

void CVXReport::SetErrorProcessed(bool processed) {
    g_errorProcessed.store(processed);
}

bool CVXReport::GetErrorProcessed() {
    return g_errorProcessed.load();
}

bool CVXReport::IsUntrustedSource() const {
    if (g_allSourcesUntrusted.load()) return true;
    // The mark is inherited downwards: a sub-report inside a sub-report counts as untrusted when
    // either of them or the outermost report is marked. A mark on a child does not affect its
    // parent.
    for (const CVXReport* r = this; r; r = r->parentReport_)
        if (r->untrustedSource_) return true;
    return false;
}

void CVXReport::SetAllSourcesUntrusted(bool on) {
    g_allSourcesUntrusted.store(on);
}

bool CVXReport::AreAllSourcesUntrusted() {
    return g_allSourcesUntrusted.load();
}

// Both the owner kind and the parent must match, and a null on either side gives false. The grid
// is a parameter because a run may work on a copy of the detail grid, whose recordset has that
// copy as its parent.
bool CVXReport::IsOwnGridRecordset(const CVXRecordset* recordset, const CVXObject* grid) {
    return recordset && grid && recordset->GetOwnerKind() == CVXRecordset::kOwnerDetailGrid &&
           recordset->GetParent() == grid;
}

// ---- Report events ----------------------------------------------------------------------------

void CVXReport::FireInitialize() {
    // Cleared before the script and the receiver run: a request left from an earlier run would
    // otherwise stop this one at its first check, while a request made during this event must
    // survive until CheckAbort.
    AbortRequested = false;
    if (!InitializeScript.empty()) ExecuteEventScript(u"InitializeScript", nullptr, {});
    if (IvxReportHost* sink = FindEventSink()) sink->OnInitialize(this);
    CheckAbort(u"InitializeScript");
}

void CVXReport::FireProcessBegin() {
    // A depth rather than a flag, so a nested call does not mark the outer one as finished. It is
    // lowered by the destructor, after CheckAbort and also when something throws.
    struct Inside {
        int32_t& depth;
        explicit Inside(int32_t& d) : depth(d) { ++depth; }
        ~Inside() { --depth; }
    } inside(InProcessBegin);
    if (!ProcessBeginScript.empty()) ExecuteEventScript(u"ProcessBeginScript", nullptr, {});
    if (IvxReportHost* sink = FindEventSink()) sink->OnProcessBegin(this);
    CheckAbort(u"ProcessBeginScript");
}

void CVXReport::FireProcessEnd() {
    if (!ProcessEndScript.empty()) ExecuteEventScript(u"ProcessEndScript", nullptr, {});
    if (IvxReportHost* sink = FindEventSink()) sink->OnProcessEnd(this);
    CheckAbort(u"ProcessEndScript");
}

void CVXReport::FirePageStart() {
    if (!PageStartScript.empty()) ExecuteEventScript(u"PageStartScript", nullptr, {});
    if (IvxReportHost* sink = FindEventSink()) sink->OnPageStart(this);
    CheckAbort(u"PageStartScript");
}

void CVXReport::FirePageEnd() {
    if (!PageEndScript.empty()) ExecuteEventScript(u"PageEndScript", nullptr, {});
    if (IvxReportHost* sink = FindEventSink()) sink->OnPageEnd(this);
    CheckAbort(u"PageEndScript");
}

void CVXReport::FireGeneratePagesBegin() {
    if (!GeneratePagesBeginScript.empty())
        ExecuteEventScript(u"GeneratePagesBeginScript", nullptr, {});
    if (IvxReportHost* sink = FindEventSink()) sink->OnGeneratePagesBegin(this);
    CheckAbort(u"GeneratePagesBeginScript");
}

void CVXReport::FireGeneratePagesEnd() {
    if (!GeneratePagesEndScript.empty())
        ExecuteEventScript(u"GeneratePagesEndScript", nullptr, {});
    if (IvxReportHost* sink = FindEventSink()) sink->OnGeneratePagesEnd(this);
    CheckAbort(u"GeneratePagesEndScript");
}

// ---- Data events ------------------------------------------------------------------------------

void CVXReport::FireBeforeSort(CVXRecordset* recordset, const char16_t* sortFields) {
    // The script runs for whichever recordset is being sorted, but the receiver hears only of the
    // detail grid's own one. Null sort fields reach the receiver as an empty text.
    if (!BeforeSortScript.empty())
        ExecuteEventScript(u"BeforeSortScript", recordset, SenderOf(recordset, "Recordset"));
    if (IsOwnGridRecordset(recordset, detailGrid_.get()))
        if (IvxReportHost* sink = FindEventSink())
            sink->OnBeforeSort(this, recordset, sortFields ? sortFields : u"");
    CheckAbort(u"BeforeSortScript");
}

void CVXReport::FireFetchRecord(CVXRecordset* recordset, bool notifyHost) {
    // The receiver comes before the script here, unlike in the other record events, so the script
    // sees whatever the receiver has put into the record. With notifyHost false only the script
    // runs.
    if (notifyHost)
        if (IvxReportHost* sink = FindEventSink()) sink->OnFetchRecord(this, recordset);
    if (recordset && !recordset->FetchRecordScript.empty())
        ExecuteEventScript(u"FetchRecordScript", recordset, SenderOf(recordset, "Recordset"));
    CheckAbort(u"FetchRecordScript");
}

// The frequent events test first whether anything wants them (a script of the object, a
// receiver that hears the event), so that a run without handlers pays a few loads for each.

void CVXReport::FireBeforePostRecord(CVXRecordset* recordset) {
    // While a detail grid copy runs, posting is the layout's own business: no event.
    if (!runningGrid_ && recordset &&
        (!recordset->BeforePostRecordScript.empty() ||
         EventSinkHears(IvxReportHost::kHearsBeforePostRecord)))
        RaiseBeforePostRecord(recordset);
    // Outside the condition on purpose of the run: the abort check is made for every record, even
    // when nobody wants the event or a grid copy is running.
    CheckAbort(u"BeforePostRecordScript");
}

void CVXReport::RaiseBeforePostRecord(CVXRecordset* recordset) {
    if (!recordset->BeforePostRecordScript.empty())
        ExecuteEventScript(u"BeforePostRecordScript", recordset, SenderOf(recordset, "Recordset"));
    // The Hears flag is not asked again: a recordset that got here through its script alone still
    // brings the call to the receiver, provided it belongs to the detail grid.
    if (IsOwnGridRecordset(recordset, detailGrid_.get()))
        if (IvxReportHost* sink = FindEventSink()) sink->OnBeforePostRecord(this, recordset);
}

void CVXReport::FireProcessRecord(CVXRecordset* recordset) {
    // A null recordset is allowed: its script part is skipped, and a receiver that hears the event
    // is still told.
    if ((recordset && !recordset->ProcessRecordScript.empty()) ||
        EventSinkHears(IvxReportHost::kHearsProcessRecord))
        RaiseProcessRecord(recordset);
    CheckAbort(u"ProcessRecordScript");
}

void CVXReport::RaiseProcessRecord(CVXRecordset* recordset) {
    if (recordset && !recordset->ProcessRecordScript.empty())
        ExecuteEventScript(u"ProcessRecordScript", recordset, SenderOf(recordset, "Recordset"));
    if (IvxReportHost* sink = FindEventSink()) sink->OnProcessRecord(this);
}

void CVXReport::FirePageProcessRecord(CVXRecordset* recordset) {
    if (recordset && !recordset->PageProcessRecordScript.empty())
        ExecuteEventScript(u"PageProcessRecordScript", recordset,
                           SenderOf(recordset, "Recordset"));
    if (IvxReportHost* sink = FindEventSink()) sink->OnPageProcessRecord(this);
    CheckAbort(u"PageProcessRecordScript");
}

void CVXReport::FireFieldGetDisplayText(CVXField* field) {
    if (!field) return;
    if (!field->GetDisplayTextScript.empty() ||
        EventSinkHears(IvxReportHost::kHearsFieldDisplayText))
        RaiseFieldGetDisplayText(field);
    CheckAbort(u"GetDisplayTextScript");
}

void CVXReport::RaiseFieldGetDisplayText(CVXField* field) {
    if (!field->GetDisplayTextScript.empty())
        ExecuteEventScript(u"GetDisplayTextScript", field, SenderOf(field, "Field"));
    // While a copy of the detail grid runs, the fields shown belong to the copy, so comparing with
    // detailGrid_ would keep their events from the receiver.
    const CVXObject* grid = runningGrid_ ? runningGrid_.get() : detailGrid_.get();
    // Hears is tested again because a script alone also leads here. The link is taken from the
    // report that holds it, but the call passes this report, the one the field is shown in.
    if (IsOwnGridRecordset(field->GetRecordset(), grid))
        if (const CVXReport* holder = FindEventSinkHolder();
            holder && holder->hostLink_->Hears(IvxReportHost::kHearsFieldDisplayText))
            holder->GetHostLinkForEvent()->OnFieldGetDisplayText(this, field);
}

// ---- Control and section events ---------------------------------------------------------------

void CVXReport::FireTextBoxGetDisplayText(CVXTextBox* box) {
    if (!box) return;
    if (!box->GetDisplayTextScript.empty() ||
        EventSinkHears(IvxReportHost::kHearsTextBoxDisplayText))
        RaiseTextBoxGetDisplayText(box);
    CheckAbort(u"GetDisplayTextScript");
}

void CVXReport::RaiseTextBoxGetDisplayText(CVXTextBox* box) {
    if (!box->GetDisplayTextScript.empty())
        ExecuteEventScript(u"GetDisplayTextScript", box, SenderOf(box, "TextBox"));
    // Unlike the field event there is no ownership test: text boxes of this report reach the
    // receiver whenever it hears the event.
    if (const CVXReport* holder = FindEventSinkHolder();
        holder && holder->hostLink_->Hears(IvxReportHost::kHearsTextBoxDisplayText))
        holder->GetHostLinkForEvent()->OnTextBoxGetDisplayText(this, box);
}

void CVXReport::FireControlCustomDraw(CVXControl* control, IvxGraphics* surface,
                                      const VXRect& area) {
    if (!control) return;
    CVXGraphics* graphics = GetGraphicsObject();
    // The control's font is the surface's for the drawing; ByUnit starts false; what the
    // drawing leaves open (clips, saves, an unpainted path) is closed when it ends.
    marvane::CmvFont* surfaceFont = surface ? surface->GetFont() : nullptr;
    // A control without an effective font leaves the surface's current font in place. The earlier
    // font was read beforehand, so Unbind can put it back.
    if (surface)
        if (marvane::CmvFont* font = control->Font.GetEffectiveFont()) surface->SetFont(font);
    // Undoes the setup in reverse order: the binding ends first, while the control's font is still
    // set, then the surface gets its own font back. The previous binding is kept and handed back
    // so that a drawing started inside another one returns to the outer state. This also happens
    // when the script or CheckAbort throws.
    struct Unbind {
        CVXGraphics* graphics;
        IvxGraphics* surface;
        marvane::CmvFont* font;
        CVXGraphics::Binding previous;
        ~Unbind() {
            graphics->EndCustomDrawBinding(previous);
            if (surface) surface->SetFont(font);
        }
    } unbind{graphics, surface, surfaceFont,
             graphics->BeginCustomDrawBinding(surface, area, control)};
    // Starts true so that a control without a script still reaches the receiver. A script that
    // failed returns 0, and the receiver is then not asked to draw over a half-finished result.
    bool scriptOk = true;
    if (!control->CustomDrawScript.empty())
        scriptOk = ExecuteEventScript(u"CustomDrawScript", control,
                                      SenderOf(control, "Control")) != 0;
    if (scriptOk) {
        if (IvxReportHost* sink = FindEventSink()) {
            // A failing receiver does not end the drawing of the page.
            try {
                sink->OnControlCustomDraw(this, control, graphics);
            } catch (...) {
            }
        }
    }
    // Stands outside the try block, so an abort requested by the receiver still takes effect
    // although its exceptions are swallowed.
    CheckAbort(u"CustomDrawScript");
}

void CVXReport::FireSectionFormat(CVXSection* section) {
    if (!section) return;
    if (!section->FormatScript.empty() || EventSinkHears(IvxReportHost::kHearsSectionFormat))
        RaiseSectionFormat(section);
    CheckAbort(u"FormatScript");
}

void CVXReport::RaiseSectionFormat(CVXSection* section) {
    if (!section->FormatScript.empty())
        ExecuteEventScript(u"FormatScript", section, SenderOf(section, "Section"));
    if (IvxReportHost* sink = FindEventSink()) sink->OnSectionFormat(this, section);
}

void CVXReport::FireGroupBegin(CVXGroup* group) {
    if (!group) return;
    if (!group->GroupBeginScript.empty())
        ExecuteEventScript(u"GroupBeginScript", group, SenderOf(group, "Group"));
    if (IvxReportHost* sink = FindEventSink()) sink->OnGroupBegin(this, group);
    CheckAbort(u"GroupBeginScript");
}

void CVXReport::FireGroupEnd(CVXGroup* group) {
    if (!group) return;
    if (!group->GroupEndScript.empty())
        ExecuteEventScript(u"GroupEndScript", group, SenderOf(group, "Group"));
    if (IvxReportHost* sink = FindEventSink()) sink->OnGroupEnd(this, group);
    CheckAbort(u"GroupEndScript");
}

// ---- Export and print events ------------------------------------------------------------------

void CVXReport::FireExportBegin(CVXExportOption* option) {
    AbortRequested = false;
    if (!ExportBeginScript.empty()) {
        // The sender carries the export option instead of a report object, which is why SenderOf
        // is not used here.
        VXScriptSender sender;
        sender.exportOption = option;
        sender.scriptClass = "ExportOption";
        ExecuteEventScript(u"ExportBeginScript", nullptr, sender);
    }
    if (IvxReportHost* sink = FindEventSink()) sink->OnExportBegin(this, option);
    CheckAbort(u"ExportBeginScript");
}

void CVXReport::FireExportEnd(CVXExportOption* option) {
    if (!ExportEndScript.empty()) {
        VXScriptSender sender;
        sender.exportOption = option;
        sender.scriptClass = "ExportOption";
        ExecuteEventScript(u"ExportEndScript", nullptr, sender);
    }
    if (IvxReportHost* sink = FindEventSink()) sink->OnExportEnd(this, option);
    CheckAbort(u"ExportEndScript");
}

void CVXReport::FirePrintBegin() {
    // Initializing doubles as a guard against re-entry: a print begun from within the handler, or
    // during initialization, skips the whole event and leaves AbortRequested as it is.
    if (Initializing) return;
    AbortRequested = false;
    // A program that loads data in its PrintBegin handler loads it as during initialization.
    Initializing = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{Initializing};
    if (!PrintBeginScript.empty()) ExecuteEventScript(u"PrintBeginScript", nullptr, {});
    if (IvxReportHost* sink = FindEventSink()) sink->OnPrintBegin(this);
    // Lowered before CheckAbort, so that the abort check no longer runs under the initialization
    // state; Reset covers the case where the script or the receiver throws.
    Initializing = false;
    CheckAbort(u"PrintBeginScript");
}

void CVXReport::FirePrintEnd() {
    // At the end of printing and for each printed page the receiver is told before the script
    // runs, the reverse of FirePrintBegin.
    if (IvxReportHost* sink = FindEventSink()) sink->OnPrintEnd(this);
    if (!PrintEndScript.empty()) ExecuteEventScript(u"PrintEndScript", nullptr, {});
    CheckAbort(u"PrintEndScript");
}

void CVXReport::FirePrintPage(int32_t pageNo) {
    // The page number goes to the receiver only; the script is started with an empty sender.
    if (IvxReportHost* sink = FindEventSink()) sink->OnPrintPage(this, pageNo);
    if (!PrintPageScript.empty()) ExecuteEventScript(u"PrintPageScript", nullptr, {});
    CheckAbort(u"PrintPageScript");
}

void CVXReport::FireChartRequestData(CVXChart* chart) {
    // Has no script counterpart; the name below serves CheckAbort alone.
    if (IvxReportHost* sink = FindEventSink()) sink->OnChartRequestData(this, chart);
    CheckAbort(u"ChartRequestData");
}

void CVXReport::FirePrintAborted() {
    // Ends without CheckAbort, as it announces an abort rather than giving a chance to request
    // one.
    if (IvxReportHost* sink = FindEventSink()) sink->OnPrintAborted(this);
}

void CVXReport::FireSectionFormatHostEvent(CVXSection* section) {
    // Tells the receiver alone, without the section's script, the Hears test or the abort check of
    // FireSectionFormat.
    if (IvxReportHost* sink = FindEventSink()) sink->OnSectionFormat(this, section);
}

void CVXReport::FireShowPreviewWnd() {
    if (IvxReportHost* sink = FindEventSink()) sink->OnShowPreviewWnd(this);
}

}  // namespace vexil
