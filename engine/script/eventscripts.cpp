// The report's script host on JavaScriptCore: compiles all event scripts of a report into one
// namespace object of the thread's context, finds the handler of an event and calls it with its
// Sender. Installed into the object model by InitScriptHost.
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.h"
#include "core/report.h"
#include "core/strings.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/chart/chart.h"
#include "engine/model/grid/columns.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/freegrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/report.h"
#include "engine/model/report/runbudget.h"
#include "engine/model/controls/section.h"
#include "engine/script/jsengine.h"
#include "engine/script/scripthost.h"

namespace vexil {
namespace script {

namespace {

std::atomic<int32_t> g_namespaceCounter{0};

// 1, 2, ... 1000000, then 1 again.
int32_t NextNamespaceNumber() {
    int32_t current = g_namespaceCounter.load();
    int32_t next;
    do {
        next = current >= 1000000 ? 1 : current + 1;
    } while (!g_namespaceCounter.compare_exchange_weak(current, next));
    return next;
}

// Script names that find a copied object's handler through the object's name.
bool IsNamedScript(std::u16string_view name) {
    return name == u"GetDisplayTextScript" || name == u"CustomDrawScript" ||
           name == u"GroupBeginScript" || name == u"GroupEndScript" || name == u"FormatScript";
}

// The name an owner is found by: a section's owner's name, any other object's own name.
std::u16string LookupName(const CVXObject* owner) {
    if (!owner) return {};
    if (owner->GetTypeCode() > kObjectSectionBase && owner->GetTypeCode() < kObjectCellBase) {
        const CVXObject* parent = owner->GetParent();
        return parent ? parent->GetName() : std::u16string();
    }
    return owner->GetName();
}

class CvxJsReportScriptHost final : public ReportScriptHost {
public:
    explicit CvxJsReportScriptHost(CVXReport* report);
    ~CvxJsReportScriptHost() override;

    void RunHandler(const char16_t* scriptName, const CVXObject* owner,
                    const VXScriptSender& sender) override;
    void ObjectDestroyed(CVXObject& object) override;
    void StorageDestroyed(const void* begin, size_t size) override;

private:
    struct Handler {
        const CVXObject* owner;
        std::u16string scriptName;
        std::u16string ownerName;
        // A copy finds a handler only among objects of its own kind (a group's footer never
        // runs its header's script).
        uint32_t ownerType;
        std::string function;
    };

    void GenerateScriptText();
    void RegisterHandler(const CVXObject* owner, const char16_t* scriptName,
                         const std::u16string& text);
    void RegisterControls(CVXControls* controls);
    void RegisterControl(CVXControl* control);
    void RegisterRecordset(CVXRecordset* recordset);
    void RegisterSection(CVXSection* section);
    void RegisterTitleCells(CVXColumnTitleCells& cells);
    void RegisterDetailGrid(CVXDetailGrid* grid);
    const Handler* FindHandler(const char16_t* scriptName, const CVXObject* owner) const;
    // Runs an evaluation of `handler` (null: the report's script text) under the run's script
    // time budget and keeps what it spent; a handler the watch stopped is marked in the run.
    void RunBudgeted(const Handler* handler, const std::function<void()>& evaluate);
    JSValueRef WrapSender(const VXScriptSender& sender);

    CVXReport* report_;
    ScriptRuntimeUse runtime_;
    JSGlobalContextRef context_ = nullptr;
    std::u16string namespaceName_;
    JSObjectRef namespace_ = nullptr;
    JSValueRef reportObject_ = nullptr;
    std::u16string scriptText_;
    int32_t handlerCount_ = 0;
    // In registration order; the map finds an owner's own entry.
    std::vector<Handler> handlers_;
    std::map<std::pair<const CVXObject*, std::u16string>, size_t> own_;
};

CvxJsReportScriptHost::CvxJsReportScriptHost(CVXReport* report)
    : report_(report), runtime_(GetThreadScriptRuntime()) {
    const bool untrusted = report->IsUntrustedSource();
    context_ = runtime_->GetContext(untrusted);
    namespaceName_ = u"_ns_vx_" + marvane::AsciiToUtf16(std::to_string(NextNamespaceNumber()).c_str());
    CurrentRuntimeScope current(runtime_.get());
    runtime_->currentHost = this;
    reportObject_ = WrapEngineObject(context_, report, kClsReport);
    runtime_->currentHost = nullptr;
    if (!reportObject_ || !JSValueIsObject(context_, reportObject_))
        throw marvane::CvxException("Script failed to create built-in report object.");
    JSValueProtect(context_, reportObject_);
    namespace_ = JSObjectMake(context_, nullptr, nullptr);
    JSValueProtect(context_, namespace_);
    JSStringRef reportKey = MakeJSString("Report");
    JSObjectSetProperty(context_, namespace_, reportKey, reportObject_, kJSPropertyAttributeNone,
                        nullptr);
    JSStringRelease(reportKey);
    JSStringRef nsKey = MakeJSString(namespaceName_);
    JSObjectSetProperty(context_, JSContextGetGlobalObject(context_), nsKey, namespace_,
                        kJSPropertyAttributeDontEnum, nullptr);
    JSStringRelease(nsKey);

    GenerateScriptText();
    if (scriptText_.empty()) return;
    // A failing compilation is reported at once; the host stays and its events fail.
    marvane::RunGuardedVoid("eval report script", [&] {
        runtime_->currentHost = this;
        struct Reset {
            ScriptRuntime* rt;
            ~Reset() { rt->currentHost = nullptr; }
        } reset{runtime_.get()};
        RunBudgeted(nullptr,
                    [&] { EvalScriptText(*runtime_, context_, scriptText_, u"GlobalScript"); });
    });
}

CvxJsReportScriptHost::~CvxJsReportScriptHost() {
    if (!context_) return;
    CurrentRuntimeScope current(runtime_.get());
    // The script objects this host handed out no longer reach the report.
    runtime_->InvalidateHost(this);
    JSStringRef nsKey = MakeJSString(namespaceName_);
    JSObjectDeleteProperty(context_, JSContextGetGlobalObject(context_), nsKey, nullptr);
    JSStringRelease(nsKey);
    if (namespace_) JSValueUnprotect(context_, namespace_);
    if (reportObject_) JSValueUnprotect(context_, reportObject_);
}

// ---- Script text ------------------------------------------------------------------------------

void CvxJsReportScriptHost::RegisterHandler(const CVXObject* owner, const char16_t* scriptName,
                                            const std::u16string& text) {
    if (text.empty()) return;
    ++handlerCount_;
    const std::string function = "f" + std::to_string(handlerCount_);
    scriptText_ += u"\n" + namespaceName_ + u"." + marvane::AsciiToUtf16(function.c_str()) +
                   u"=function(Sender){" + text + u"\n}";
    auto key = std::make_pair(owner, std::u16string(scriptName));
    auto it = own_.find(key);
    if (it != own_.end()) {
        handlers_[it->second].function = function;
        return;
    }
    own_.emplace(key, handlers_.size());
    handlers_.push_back(Handler{owner, scriptName, LookupName(owner),
                                owner ? owner->GetTypeCode() : 0u, function});
}

void CvxJsReportScriptHost::RegisterControl(CVXControl* control) {
    if (!control) return;
    RegisterHandler(control, u"CustomDrawScript", control->CustomDrawScript);
    if (CVXTextBox* box = control->AsTextBox())
        RegisterHandler(control, u"GetDisplayTextScript", box->GetDisplayTextScript);
    if (CVXChart* chart = control->AsChart()) RegisterRecordset(chart->GetRecordset());
    if (CVXFreeGrid* grid = control->AsFreeGrid())
        for (const auto& [position, cell] : grid->GetCells())
            if (cell) RegisterControls(&cell->Controls);
}

void CvxJsReportScriptHost::RegisterControls(CVXControls* controls) {
    if (!controls) return;
    for (int32_t i = 1; i <= controls->GetCount(); ++i) RegisterControl(controls->Item(i));
}

void CvxJsReportScriptHost::RegisterRecordset(CVXRecordset* rs) {
    if (!rs) return;
    RegisterHandler(rs, u"BeforePostRecordScript", rs->BeforePostRecordScript);
    RegisterHandler(rs, u"FetchRecordScript", rs->FetchRecordScript);
    RegisterHandler(rs, u"PageProcessRecordScript", rs->PageProcessRecordScript);
    RegisterHandler(rs, u"ProcessRecordScript", rs->ProcessRecordScript);
    CVXFields& fields = rs->GetFields();
    for (int32_t i = 0; i < fields.Count(); ++i)
        if (CVXField* f = fields.GetAt(i))
            RegisterHandler(f, u"GetDisplayTextScript", f->GetDisplayTextScript);
}

void CvxJsReportScriptHost::RegisterSection(CVXSection* section) {
    if (!section) return;
    RegisterHandler(section, u"FormatScript", section->FormatScript);
    RegisterControls(section->GetControls());
}

// Depth first: a title cell's controls, then the title cells nested below it.
void CvxJsReportScriptHost::RegisterTitleCells(CVXColumnTitleCells& cells) {
    for (int32_t i = 1; i <= cells.GetCount(); ++i) {
        CVXColumnTitleCell* cell = cells.Item(i);
        if (!cell) continue;
        RegisterControls(&cell->Controls);
        if (CVXColumnTitleCells* below = cell->GetSubTitles()) RegisterTitleCells(*below);
    }
}

void CvxJsReportScriptHost::RegisterDetailGrid(CVXDetailGrid* grid) {
    RegisterHandler(&grid->ColumnTitle, u"FormatScript", grid->ColumnTitle.FormatScript);
    RegisterHandler(&grid->ColumnContent, u"FormatScript", grid->ColumnContent.FormatScript);
    CVXColumnContentCells& contentCells = grid->ColumnContent.ContentCells;
    for (int32_t i = 1; i <= contentCells.GetCount(); ++i)
        if (CVXColumnContentCell* cell = contentCells.Item(i)) RegisterControls(&cell->Controls);
    RegisterTitleCells(grid->ColumnTitle.TitleCells);
    RegisterRecordset(grid->GetRecordset());
    for (int32_t i = 1; i <= grid->Groups.GetCount(); ++i) {
        CVXGroup* group = grid->Groups.Item(i);
        if (!group) continue;
        RegisterHandler(group, u"GroupBeginScript", group->GroupBeginScript);
        RegisterHandler(group, u"GroupEndScript", group->GroupEndScript);
        RegisterHandler(&group->Header, u"FormatScript", group->Header.FormatScript);
        RegisterHandler(&group->Footer, u"FormatScript", group->Footer.FormatScript);
        RegisterControls(&group->Header.Controls);
        RegisterControls(&group->Footer.Controls);
    }
}

void CvxJsReportScriptHost::GenerateScriptText() {
    CVXReport& r = *report_;
    scriptText_ = u"(function(Report){" + r.GlobalScript;
    RegisterHandler(nullptr, u"InitializeScript", r.InitializeScript);
    RegisterHandler(nullptr, u"ProcessBeginScript", r.ProcessBeginScript);
    RegisterHandler(nullptr, u"ProcessEndScript", r.ProcessEndScript);
    RegisterHandler(nullptr, u"PageStartScript", r.PageStartScript);
    RegisterHandler(nullptr, u"PageEndScript", r.PageEndScript);
    RegisterHandler(nullptr, u"BeforeSortScript", r.BeforeSortScript);
    RegisterHandler(nullptr, u"ExportBeginScript", r.ExportBeginScript);
    RegisterHandler(nullptr, u"ExportEndScript", r.ExportEndScript);
    RegisterHandler(nullptr, u"PrintBeginScript", r.PrintBeginScript);
    RegisterHandler(nullptr, u"PrintEndScript", r.PrintEndScript);
    RegisterHandler(nullptr, u"PrintPageScript", r.PrintPageScript);
    RegisterHandler(nullptr, u"GeneratePagesBeginScript", r.GeneratePagesBeginScript);
    RegisterHandler(nullptr, u"GeneratePagesEndScript", r.GeneratePagesEndScript);
    RegisterHandler(nullptr, u"ShowPreviewWndScript", r.ShowPreviewWndScript);
    std::vector<CVXSection*> sections;
    r.CollectSections(sections);
    for (CVXSection* s : sections) RegisterSection(s);
    if (CVXDetailGrid* grid = r.GetDetailGrid()) RegisterDetailGrid(grid);
    if (r.GetHasFloatControl()) RegisterControls(r.EnsureFloatControls());
    if (handlerCount_ == 0 && r.GlobalScript.empty()) {
        // Nothing to compile.
        scriptText_.clear();
        return;
    }
    scriptText_ += u"})(" + namespaceName_ + u".Report);";
}

// ---- Running ----------------------------------------------------------------------------------

const CvxJsReportScriptHost::Handler* CvxJsReportScriptHost::FindHandler(
    const char16_t* scriptName, const CVXObject* owner) const {
    const std::u16string name(scriptName);
    auto it = own_.find(std::make_pair(owner, name));
    if (it != own_.end()) return &handlers_[it->second];
    if (!owner) return nullptr;
    // The column bands of the running copy of the detail grid use those of the report's grid.
    const CVXDetailGrid* own = report_->GetDetailGrid();
    const CVXDetailGrid* running = report_->GetDetailGridInEffect();
    // Any other grid's bands have no handler.
    const uint32_t ownerType = owner->GetTypeCode();
    if (name == u"FormatScript" && (ownerType == kObjectSectionBase + 5 ||
                                    ownerType == kObjectSectionBase + 6)) {
        if (!own || !running || running == own) return nullptr;
        const CVXObject* templateSection = nullptr;
        if (owner == &running->ColumnTitle)
            templateSection = &own->ColumnTitle;
        else if (owner == &running->ColumnContent)
            templateSection = &own->ColumnContent;
        it = own_.find(std::make_pair(templateSection, name));
        return it != own_.end() ? &handlers_[it->second] : nullptr;
    }
    // A copy made during generation keeps its template's name: the template's handler by the
    // exact name, else by the longest name N where the copy is named N + "_" + more.
    const std::u16string ownerName = LookupName(owner);
    const Handler* best = nullptr;
    if (!ownerName.empty()) {
        for (const Handler& h : handlers_) {
            if (h.scriptName != name || !h.owner || h.ownerName.empty() ||
                h.ownerType != ownerType)
                continue;
            if (h.ownerName == ownerName) return &h;
            if (ownerName.size() > h.ownerName.size() + 1 &&
                ownerName.compare(0, h.ownerName.size(), h.ownerName) == 0 &&
                ownerName[h.ownerName.size()] == u'_' &&
                (!best || h.ownerName.size() > best->ownerName.size()))
                best = &h;
        }
    }
    if (best || IsNamedScript(name)) return best;
    // Report-level scripts fired for an object (BeforeSort for a recordset) and the scripts of
    // recordsets: the first handler of that script.
    for (const Handler& h : handlers_)
        if (h.scriptName == name) return &h;
    return nullptr;
}

JSValueRef CvxJsReportScriptHost::WrapSender(const VXScriptSender& sender) {
    const ScriptClassId cls = ScriptClassByName(sender.scriptClass);
    if (sender.object) return WrapEngineObject(context_, sender.object, cls);
    if (sender.exportOption) return WrapExportOption(context_, sender.exportOption, cls);
    return reportObject_;
}

void CvxJsReportScriptHost::RunHandler(const char16_t* scriptName, const CVXObject* owner,
                                       const VXScriptSender& sender) {
    const Handler* handler = FindHandler(scriptName, owner);
    if (!handler) return;
    // A handler the watch stopped in this run was reported then and does not run again; once
    // the run's script time is spent no handler runs.
    const CvxRunBudget& budget = report_->GetRunBudget();
    if (budget.scriptTimeSpent ||
        budget.IsScriptStopped(report_, handler->owner, handler->scriptName))
        return;
    CurrentRuntimeScope current(runtime_.get());
    struct Reset {
        ScriptRuntime* rt;
        const void* host;
        const char16_t* script;
        ~Reset() {
            rt->currentHost = host;
            rt->currentScript = script;
        }
    } reset{runtime_.get(), runtime_->currentHost, runtime_->currentScript};
    runtime_->currentHost = this;
    runtime_->currentScript = scriptName;
    JSValueRef senderValue = WrapSender(sender);
    if (!senderValue || JSValueIsNull(context_, senderValue))
        throw marvane::CvxException("Script failed to create built-in sender object.");
    JSStringRef key = MakeJSString(handler->function.c_str());
    JSValueRef fn = JSObjectGetProperty(context_, namespace_, key, nullptr);
    JSStringRelease(key);
    if (!fn || !JSValueIsObject(context_, fn) ||
        !JSObjectIsFunction(context_, const_cast<JSObjectRef>(fn)))
        throw marvane::CvxException(u"The handler of " + std::u16string(scriptName) +
                                    u" is not defined: the report's scripts did not compile.");
    RunBudgeted(handler, [&] {
        CallScriptFunction(*runtime_, context_, const_cast<JSObjectRef>(fn), senderValue,
                           scriptName);
    });
}

void CvxJsReportScriptHost::RunBudgeted(const Handler* handler,
                                        const std::function<void()>& evaluate) {
    CvxRunBudget& budget = report_->GetRunBudget();
    ScriptRuntime& rt = *runtime_;
    const bool outermost = rt.evaluationDepth == 0;
    // The outermost evaluation runs with what is left of the run's time (a sliver at least, so
    // that a spent budget stops it at once) and adds what it spent.
    struct Spend {
        ScriptRuntime& rt;
        CvxRunBudget& budget;
        bool outermost;
        ~Spend() {
            if (!outermost) return;
            budget.scriptSeconds += rt.lastEvaluationSeconds;
            rt.runSecondsLeft = 0;
        }
    } spend{rt, budget, outermost};
    if (outermost) {
        const double total = GetScriptRunTimeBudget();
        rt.runSecondsLeft = total > 0 ? std::max(total - budget.scriptSeconds, 1e-3) : 0;
    }
    try {
        evaluate();
    } catch (...) {
        if (rt.stopped == ScriptStop::kRunBudget)
            budget.scriptTimeSpent = true;
        else if (rt.stopped != ScriptStop::kNone && handler)
            budget.StopScript(report_, handler->owner, handler->scriptName);
        throw;
    }
}

void CvxJsReportScriptHost::ObjectDestroyed(CVXObject& object) {
    {
        CurrentRuntimeScope current(runtime_.get());
        CutOffItem(&object);
    }
    // The handlers of the object and of everything below it: their owners are still alive.
    const auto within = [&](const CVXObject* owner) {
        for (; owner; owner = owner->GetParent()) {
            if (owner == &object) return true;
            if (owner->GetParent() == owner) break;
        }
        return false;
    };
    std::erase_if(handlers_, [&](const Handler& h) { return within(h.owner); });
}

void CvxJsReportScriptHost::StorageDestroyed(const void* begin, size_t size) {
    runtime_->InvalidateEngineRange(begin, size);
}

std::unique_ptr<ReportScriptHost> MakeJsScriptHost(CVXReport* report) {
    // Without the script engine the report runs as if it had no scripts (the failure to load it
    // is said once, when first met).
    if (!LoadScriptEngine()) return nullptr;
    return std::make_unique<CvxJsReportScriptHost>(report);
}

}  // namespace
}  // namespace script

void InitScriptHost() {
    SetScriptHostFactory(script::MakeJsScriptHost);
}

}  // namespace vexil
