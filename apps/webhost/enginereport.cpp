/*
 * Lets a web page's client drive a report engine object through small interfaces that address
 * settings by property name. CreateEngineWebReport starts the engine, makes the report and hands
 * it to an owning EngineWebReport, which passes calls on to it; sub-reports get wrappers of the
 * same class that own nothing and live in the parent's children_. Events travel the other way: the
 * report calls HostLink, which forwards to the client's sink and wraps an export's option object
 * so that the client can read and change it by name. Clearing or loading a report drops its child
 * wrappers first, so sub-report pointers obtained earlier end there.
 */
#include "apps/webhost/enginereport.h"

#include "core/exceptions.h"
#include "core/strings.h"
#include "core/report.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/control.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/grid/groups.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/printer/printer.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/model/report/utility.h"
#include "server/module.h"

namespace vexil::webhost {

namespace {

// The control type handed to Controls.Add. AddSubReportHeader still checks the result with
// AsSubReport before it uses the control as a sub-report box.
constexpr int32_t kControlTypeSubReport = 9;
constexpr int32_t kDockFill = 5;

// ---- Export option objects by property name ----

bool* BoolField(CVXExportOption& o, std::u16string_view name) {
    // Resolves a name to the address of the member inside the option object, or null when this
    // kind of option has no such property. The kinds are tested one after another, not as
    // alternatives: a name that the cell group does not know falls through to the later tests, so
    // an object that answers to two casts offers the properties of both. Names match exactly,
    // including case and the spelling used here. The pointer is good only as long as the option
    // object.
    if (CVXE2CellOption* c = o.GetAsE2CellOption()) {
        if (name == u"ColumnAsDetailGrid") return &c->ColumnAsDetailGrid;
        if (name == u"ColumnTitleForbidRepeat") return &c->ColumnTitleForbidRepeat;
        if (name == u"ExportPageBreak") return &c->ExportPageBreak;
        if (name == u"ExportPageHeaderFooter") return &c->ExportPageHeaderFooter;
        if (name == u"OnlyExportDetailGrid") return &c->OnlyExportDetailGrid;
        if (name == u"OnlyExportPureText") return &c->OnlyExportPureText;
        if (name == u"SameAsPrint") return &c->SameAsPrint;
        if (name == u"SupressEmptyLines") return &c->SupressEmptyLines;
    }
    if (CVXE2XLSOption* x = o.GetAsE2XLSOption()) {
        if (name == u"ToXlsxFormat") return &x->ToXlsxFormat;
        if (name == u"ExpandRowHeight") return &x->ExpandRowHeight;
    }
    if (CVXE2TXTOption* t = o.GetAsE2TXTOption())
        if (name == u"UsingTabChar") return &t->UsingTabChar;
    if (CVXE2PDFOption* p = o.GetAsE2PDFOption()) {
        if (name == u"Compressed") return &p->Compressed;
        if (name == u"FontEmbedding") return &p->FontEmbedding;
    }
    if (CVXE2IMGOption* i = o.GetAsE2IMGOption()) {
        if (name == u"AllInOne") return &i->AllInOne;
        if (name == u"DrawPageBox") return &i->DrawPageBox;
    }
    return nullptr;
}

// The same lookup for whole numbers. A name that exists but has another type, such as
// ToXlsxFormat, gives null here, so a caller that picks the wrong setter is told false and nothing
// is converted.
int32_t* IntField(CVXExportOption& o, std::u16string_view name) {
    if (CVXE2XLSOption* x = o.GetAsE2XLSOption()) {
        if (name == u"MinColumnWidth") return &x->MinColumnWidth;
        if (name == u"MinRowHeight") return &x->MinRowHeight;
        if (name == u"NewSheetRows") return &x->NewSheetRows;
    }
    if (CVXE2TXTOption* t = o.GetAsE2TXTOption())
        if (name == u"TextEncode") return &t->TextEncode;
    if (CVXE2IMGOption* i = o.GetAsE2IMGOption()) {
        if (name == u"DPI") return &i->DPI;
        if (name == u"ImageType") return &i->ImageType;
        if (name == u"VertGap") return &i->VertGap;
    }
    return nullptr;
}

// Only the spreadsheet options have fractional values, the four page margins; for other kinds of
// option every name gives null.
double* NumberField(CVXExportOption& o, std::u16string_view name) {
    if (CVXE2XLSOption* x = o.GetAsE2XLSOption()) {
        if (name == u"PageBottomMargin") return &x->PageBottomMargin;
        if (name == u"PageLeftMargin") return &x->PageLeftMargin;
        if (name == u"PageRightMargin") return &x->PageRightMargin;
        if (name == u"PageTopMargin") return &x->PageTopMargin;
    }
    return nullptr;
}

std::u16string* TextField(CVXExportOption& o, std::u16string_view name) {
    // FileName sits in the base option, so it is answered before any cast and works for every
    // export type. Author and Creator exist for both RTF and PDF; the cast that succeeds decides
    // whose member is meant.
    if (name == u"FileName") return &o.FileName;
    if (CVXE2HTMOption* h = o.GetAsE2HTMOption())
        if (name == u"PicturePath") return &h->PicturePath;
    if (CVXE2RTFOption* r = o.GetAsE2RTFOption()) {
        if (name == u"Author") return &r->Author;
        if (name == u"Creator") return &r->Creator;
    }
    if (CVXE2PDFOption* p = o.GetAsE2PDFOption()) {
        if (name == u"Author") return &p->Author;
        if (name == u"Creator") return &p->Creator;
        if (name == u"Keywords") return &p->Keywords;
        if (name == u"OwnerPassword") return &p->OwnerPassword;
        if (name == u"Producer") return &p->Producer;
        if (name == u"Subject") return &p->Subject;
        if (name == u"UserPassword") return &p->UserPassword;
    }
    if (CVXE2CSVOption* c = o.GetAsE2CSVOption()) {
        if (name == u"DelimiterChar") return &c->DelimiterChar;
        if (name == u"QuoteText") return &c->QuoteText;
    }
    return nullptr;
}

// Shows one engine option object to the client by property name. It holds a reference and no copy,
// so a value set here is at once in the object the engine passed in, and the wrapper must not be
// used after that object is gone. HostLink makes one on the stack for each export event, so a sink
// may not keep it past the call.
class EngineExportOption final : public IWebExportOption {
public:
    explicit EngineExportOption(CVXExportOption& option) : o_(option) {}
    int32_t GetExportType() override { return o_.GetExportType(); }
    bool IsCellOption() override { return o_.GetAsE2CellOption() != nullptr; }
    bool SetBool(std::u16string_view name, bool value) override {
        bool* f = BoolField(o_, name);
        // The comma makes the result true once the member is found, whatever was stored: setting
        // Compressed to false still returns true, where the bare assignment would yield false and
        // look like an unknown name.
        return f && (*f = value, true);
    }
    bool SetInt(std::u16string_view name, int32_t value) override {
        int32_t* f = IntField(o_, name);
        return f && (*f = value, true);
    }
    bool SetNumber(std::u16string_view name, double value) override {
        double* f = NumberField(o_, name);
        return f && (*f = value, true);
    }
    bool SetText(std::u16string_view name, const std::u16string& value) override {
        std::u16string* f = TextField(o_, name);
        return f && (*f = value, true);
    }
    bool GetBool(std::u16string_view name, bool& out) override {
        bool* f = BoolField(o_, name);
        // When the name is unknown, `out` keeps what the caller had in it, so a default put there
        // beforehand survives.
        return f && (out = *f, true);
    }
    bool GetInt(std::u16string_view name, int32_t& out) override {
        int32_t* f = IntField(o_, name);
        return f && (out = *f, true);
    }
    bool GetText(std::u16string_view name, std::u16string& out) override {
        std::u16string* f = TextField(o_, name);
        return f && (out = *f, true);
    }

private:
    CVXExportOption& o_;
};

}  // namespace

// ---- The report's event link ------------------------------------------------------------------

class EngineWebReport::HostLink final : public IvxReportHost {
public:
    HostLink() { SetHeardEvents(0); }
    // Not owned, and null until SetEventSink is called. Each handler below tests it, so events
    // that arrive without a sink are dropped.
    IWebReportEvents* sink = nullptr;
    void OnInitialize(CVXReport*) override {
        if (sink) sink->OnInitialize();
    }
    void OnGeneratePagesBegin(CVXReport*) override {
        if (sink) sink->OnGeneratePagesBegin();
    }
    void OnGeneratePagesEnd(CVXReport*) override {
        if (sink) sink->OnGeneratePagesEnd();
    }
    void OnPrintBegin(CVXReport*) override {
        if (sink) sink->OnPrintBegin();
    }
    void OnPrintEnd(CVXReport*) override {
        if (sink) sink->OnPrintEnd();
    }
    // A failure of the client's handler (an unknown image type, a file that cannot be placed)
    // stops the export: it reaches the engine's guard of the export.
    void OnExportBegin(CVXReport*, CVXExportOption* option) override {
        // Without an option object there is nothing for the client to set, so the event is not
        // passed on at all.
        if (!sink || !option) return;
        EngineExportOption o(*option);
        sink->OnExportBegin(o);
    }
    void OnExportEnd(CVXReport*, CVXExportOption* option) override {
        if (!sink || !option) return;
        EngineExportOption o(*option);
        sink->OnExportEnd(o);
    }
};

// ---- The printer by property name --------------------------------------------------------------

class EngineWebReport::PrinterProperties final : public IWebProperties {
public:
    // Binds to the wrapper's own report_ member, not to a copy of the pointer, so this object must
    // not outlive the EngineWebReport that holds it.
    explicit PrinterProperties(CVXReport*& report) : report_(report) {}
    bool SetBool(std::u16string_view name, bool value) override {
        return Guard("Printer Write", [&] {
            // The name is checked before P() is called, so an unknown name never reaches the
            // printer.
            if (name != u"Collate") return false;
            P().SetCollate(value);
            return true;
        });
    }
    bool SetInt(std::u16string_view name, int32_t value) override {
        return Guard("Printer Write", [&] {
            // Some names go through the printer's setters and others straight into its members.
            // The last else leaves the lambda with false, so the `return true` below is reached
            // only when a name matched and its value was stored.
            CVXPrinter& p = P();
            if (name == u"Copies") p.SetCopies(value);
            else if (name == u"PaperSize") p.SetPaperSize(value);
            else if (name == u"PaperOrientation") p.SetPaperOrientation(value);
            else if (name == u"PaperSource") p.SetPaperSource(value);
            else if (name == u"Duplex") p.SetDuplex(value);
            else if (name == u"PrintPageType") p.PrintPageType = value;
            else if (name == u"PrintRangeType") p.PrintRangeType = value;
            else if (name == u"PrintRotation") p.PrintRotation = value;
            else if (name == u"SheetPages") p.SheetPages = value;
            else if (name == u"SheetPaperSize") p.SheetPaperSize = value;
            else return false;
            return true;
        });
    }
    bool SetNumber(std::u16string_view name, double value) override {
        return Guard("Printer Write", [&] {
            if (name == u"PaperWidth") P().SetPaperWidth(value);
            else if (name == u"PaperLength") P().SetPaperLength(value);
            else return false;
            return true;
        });
    }
    bool SetText(std::u16string_view name, const std::u16string& value) override {
        return Guard("Printer Write", [&] {
            if (name == u"PrinterName") P().SetPrinterName(value);
            else if (name == u"PaperName") P().SetPaperName(value);
            else if (name == u"SelectionPrintPages") P().SelectionPrintPages = value;
            else return false;
            return true;
        });
    }
    bool GetBool(std::u16string_view name, bool& out) override {
        return Guard("Printer Read", [&] {
            if (name != u"Collate") return false;
            out = P().GetCollate();
            return true;
        });
    }
    bool GetInt(std::u16string_view name, int32_t& out) override {
        return Guard("Printer Read", [&] {
            // Far fewer names can be read than written: SetInt takes ten, while only Copies can be
            // asked for here. The others answer false and leave `out` alone.
            if (name != u"Copies") return false;
            out = P().GetCopies();
            return true;
        });
    }
    bool GetText(std::u16string_view name, std::u16string& out) override {
        return Guard("Printer Read", [&] {
            if (name == u"PrinterName") out = P().GetPrinterName();
            else if (name == u"PaperName") out = P().GetPaperName();
            else return false;
            return true;
        });
    }

private:
    // Asks the report for its printer on each use and keeps no reference between calls.
    CVXPrinter& P() { return report_->GetPrinter(); }
    template <class F>
    bool Guard(const char* task, F&& f) {
        // The false is the fallback result given to RunGuarded, the same answer as for an unknown
        // name, so the client sees one kind of failure. The task text names the operation and
        // differs only between reading and writing.
        return marvane::RunGuarded(task, false, std::forward<F>(f));
    }
    CVXReport*& report_;
};

// ---- The report --------------------------------------------------------------------------------

bool StartWebEngine() {
    // Runs for every report made, since CreateEngineWebReport calls it each time and no earlier
    // success is remembered here. The setting below is static, so it holds for all reports of the
    // process and not just for the next one.
    if (!server::InitServerModule()) return false;
    // Everything this client loads comes from a web page.
    CVXReport::SetAllSourcesUntrusted(true);
    return true;
}

std::unique_ptr<EngineWebReport> CreateEngineWebReport() {
    if (!StartWebEngine()) return nullptr;
    // The null is cast so that the fallback has the same type as the lambda's result. A failed
    // construction ends as a null report, and the caller gets an empty pointer, as when the engine
    // does not start.
    CVXReport* report = marvane::RunGuarded("WebHost::CreateReport", static_cast<CVXReport*>(nullptr),
                                            [] { return new CVXReport(); });
    if (!report) return nullptr;
    return std::make_unique<EngineWebReport>(report, true);
}

// Serves both the top report (`owned` true) and sub-reports (`owned` false). `report` must not be
// null, as it is used at once. Both kinds are marked untrusted, but only the owning wrapper gets
// an event link and deletes its report.
EngineWebReport::EngineWebReport(CVXReport* report, bool owned)
    : report_(report), owned_(owned), printer_(std::make_unique<PrinterProperties>(report_)) {
    report_->SetUntrustedSource(true);
    if (owned_) {
        // The report receives a raw pointer while link_ keeps the ownership, so the link has to be
        // taken off the report before either is destroyed; the destructor does so.
        link_ = std::make_unique<HostLink>();
        report_->SetHostLink(link_.get());
    }
}

EngineWebReport::~EngineWebReport() {
    // The order matters. Child wrappers go first, because they point at reports reached through
    // this one. Then the link is taken off, so that nothing the report does while being deleted
    // can reach the client's sink. A non-owning wrapper leaves its report as it is.
    children_.clear();
    if (owned_) {
        report_->SetHostLink(nullptr);
        delete report_;
    }
}

void EngineWebReport::SetEventSink(IWebReportEvents* sink) {
    // A child wrapper has no link, so the call does nothing there. The sink stays the caller's: it
    // must outlive the report or be replaced by null before it goes.
    if (link_) link_->sink = sink;
}

void EngineWebReport::Clear() {
    // Drops the wrappers before the report's content, since the sub-reports they point to belong
    // to that content. Every IWebReport pointer that AddSubReportHeader or FindSubReport returned
    // is invalid afterwards.
    children_.clear();
    report_->Clear();
}

bool EngineWebReport::IsBlank() { return report_->GetIsBlank(); }

bool EngineWebReport::GetDataLoaded() { return report_->DataFetched; }

std::u16string EngineWebReport::GetTitle() { return report_->Title; }

void EngineWebReport::SetLanguage(int32_t language) {
    marvane::RunGuardedVoid("Report::Language Write", [&] { report_->SetLanguage(language); });
}

bool EngineWebReport::LoadFromURL(const std::u16string& url) {
    // The wrappers go even if the load then fails, so a caller must look its sub-reports up again
    // in either case.
    children_.clear();
    const bool loaded = report_->LoadFromFile(url.c_str());
    // Set again after the load, whether it succeeded or not, so that the mark stands regardless of
    // what loading did to the report's state.
    report_->SetUntrustedSource(true);
    return loaded;
}

bool EngineWebReport::LoadFromStr(const std::u16string& text) {
    children_.clear();
    // Here the mark is set before the text is handed over, so it is in force while the text is
    // being loaded.
    report_->SetUntrustedSource(true);
    return report_->LoadFromStr(text.c_str());
}

bool EngineWebReport::LoadDataFromXML(const std::u16string& text) {
    // Loading data keeps children_, unlike loading a report, so sub-report pointers the client
    // already holds stay usable across it and across LoadDataFromURL.
    return report_->LoadDataFromXML(text.c_str());
}

bool EngineWebReport::LoadDataFromURL(const std::u16string& url) {
    return report_->LoadDataFromURL(url.c_str());
}

void EngineWebReport::CancelLoadData() { report_->CancelLoadData(); }

std::u16string EngineWebReport::GetQuerySQL() { return report_->QuerySQL; }

std::u16string EngineWebReport::GetDetailQuerySQL() {
    // A report without a detail grid, a grid without a recordset and a recordset with no query all
    // give the same empty string.
    CVXDetailGrid* grid = report_->GetDetailGrid();
    CVXRecordset* recordset = grid ? grid->GetRecordset() : nullptr;
    return recordset ? recordset->QuerySQL : std::u16string();
}

IWebReport* EngineWebReport::Wrap(CVXReport* child) {
    if (!child) return nullptr;
    // A sub-report asked for twice gets the same wrapper, found by the address of its report, so
    // the client can compare pointers. The list holds each wrapper by its own pointer, so adding
    // more does not move those already returned; they last until children_ is cleared.
    for (const auto& c : children_)
        if (c->report_ == child) return c.get();
    children_.push_back(std::make_unique<EngineWebReport>(child, false));
    return children_.back().get();
}

IWebReport* EngineWebReport::AddSubReportHeader(int32_t n) {
    // The lambda returns from several places and all must have one type, hence the casts of null
    // to IWebReport*.
    return marvane::RunGuarded("WebHost::AddSubReportHeader", static_cast<IWebReport*>(nullptr), [&] {
        const std::u16string number = marvane::AsciiToUtf16(std::to_string(n).c_str());
        CVXReportHeader* header = report_->GetReportHeaders().Add();
        if (!header) return static_cast<IWebReport*>(nullptr);
        // The names come from `n` alone: 3 gives "reportheader3" and, below, "subreport3". These
        // are what the client later passes to SetScript and FindSubReport, so each call needs an
        // `n` of its own to keep them distinct.
        header->Name = u"reportheader" + number;
        CVXControl* control = header->Controls.Add(kControlTypeSubReport);
        CVXSubReport* box = control ? control->AsSubReport() : nullptr;
        if (!box) return static_cast<IWebReport*>(nullptr);
        box->Name = u"subreport" + number;
        box->Dock = kDockFill;
        box->ParentPageSettings = false;
        box->ToNewExcelSheet = true;
        return Wrap(box->GetReport());
    });
}

IWebReport* EngineWebReport::FindSubReport(const std::u16string& name) {
    CVXControl* control = report_->FindControlByName(name.c_str());
    // A control of another kind is treated like a missing one: AsSubReport gives null for it and
    // so does this method.
    CVXSubReport* box = control ? control->AsSubReport() : nullptr;
    return box ? Wrap(box->GetReport()) : nullptr;
}

bool EngineWebReport::HasDetailGrid() { return report_->GetDetailGrid() != nullptr; }

WebScriptResult EngineWebReport::SetScript(WebScriptTarget target, const std::u16string& name,
                                           const std::u16string& property,
                                           const std::u16string& code) {
    // Works in two steps: the switch finds the string that holds the wanted script, and one
    // assignment at the end stores the code. Each failure returns before that assignment, so a
    // refused call changes no script. The grid may be null here; every use below tests it first.
    CVXDetailGrid* grid = report_->GetDetailGrid();
    // Gives null both without a grid and for an unknown group name, so the callers need a single
    // test.
    auto groupNamed = [&]() -> CVXGroup* {
        if (!grid) return nullptr;
        return static_cast<CVXGroup*>(grid->Groups.FindByName(name.c_str()));
    };
    std::u16string* slot = nullptr;
    switch (target) {
        case WebScriptTarget::kReport: {
            CVXReport& r = *report_;
            struct Entry {
                const char16_t* property;
                std::u16string CVXReport::*member;
            };
            // The table holds pointers to members and not to any report's strings, so one static
            // copy serves all reports; `r.*e.member` below applies an entry to this one.
            static const Entry kEntries[] = {
                {u"InitializeScript", &CVXReport::InitializeScript},
                {u"ProcessBeginScript", &CVXReport::ProcessBeginScript},
                {u"ProcessEndScript", &CVXReport::ProcessEndScript},
                {u"PageStartScript", &CVXReport::PageStartScript},
                {u"PageEndScript", &CVXReport::PageEndScript},
                {u"PrintBeginScript", &CVXReport::PrintBeginScript},
                {u"PrintEndScript", &CVXReport::PrintEndScript},
                {u"ExportBeginScript", &CVXReport::ExportBeginScript},
                {u"ExportEndScript", &CVXReport::ExportEndScript},
                {u"BeforeSortScript", &CVXReport::BeforeSortScript},
            };
            // Compares the text exactly. "PageEndScript" sets `slot` to this report's
            // PageEndScript, while "pageendscript" matches no entry, leaves `slot` null and ends
            // as kNotFound.
            for (const Entry& e : kEntries)
                if (property == e.property) slot = &(r.*e.member);
            break;
        }
        case WebScriptTarget::kDetailRecordset: {
            CVXRecordset* rs = grid ? grid->GetRecordset() : nullptr;
            if (!rs) return WebScriptResult::kNotFound;
            if (property == u"BeforePostRecordScript") slot = &rs->BeforePostRecordScript;
            if (property == u"ProcessRecordScript") slot = &rs->ProcessRecordScript;
            if (property == u"PageProcessRecordScript") slot = &rs->PageProcessRecordScript;
            break;
        }
        case WebScriptTarget::kField: {
            CVXField* field = report_->FieldByName(name.c_str());
            if (!field) return WebScriptResult::kNotFound;
            // A field has one script here, so `property` is not looked at.
            slot = &field->GetDisplayTextScript;
            break;
        }
        case WebScriptTarget::kGroup: {
            CVXGroup* group = groupNamed();
            if (!group) return WebScriptResult::kNotFound;
            // Only the exact name GroupBeginScript selects the first string; any other property
            // goes to GroupEndScript.
            slot = property == u"GroupBeginScript" ? &group->GroupBeginScript : &group->GroupEndScript;
            break;
        }
        case WebScriptTarget::kControl:
        case WebScriptTarget::kTextBox: {
            // Both targets find the control the same way. A custom draw script fits any control,
            // while a display text script needs a text box.
            CVXControl* control = report_->FindControlByName(name.c_str());
            if (!control) return WebScriptResult::kNotFound;
            if (target == WebScriptTarget::kControl) {
                slot = &control->CustomDrawScript;
            } else {
                auto* box = dynamic_cast<CVXTextBox*>(control);
                // Kept apart from kNotFound so that the client can tell a wrong name from a
                // control that exists but is not a text box.
                if (!box) return WebScriptResult::kWrongKind;
                slot = &box->GetDisplayTextScript;
            }
            break;
        }
        default: {
            // The remaining targets are all sections and differ only in how the section is found.
            // Each ends at FormatScript, so `property` plays no part.
            CVXSection* section = nullptr;
            if (target == WebScriptTarget::kPageHeader) section = report_->GetPageHeader();
            if (target == WebScriptTarget::kPageFooter) section = report_->GetPageFooter();
            if (target == WebScriptTarget::kColumnTitle && grid) section = &grid->ColumnTitle;
            if (target == WebScriptTarget::kColumnContent && grid) section = &grid->ColumnContent;
            if (target == WebScriptTarget::kGroupHeader || target == WebScriptTarget::kGroupFooter) {
                CVXGroup* group = groupNamed();
                if (!group) return WebScriptResult::kNotFound;
                // The casts give both arms of the conditional the one pointer type that `section`
                // needs.
                section = target == WebScriptTarget::kGroupHeader
                              ? static_cast<CVXSection*>(&group->Header)
                              : static_cast<CVXSection*>(&group->Footer);
            }
            if (target == WebScriptTarget::kNamedSection) {
                // Headers are searched before footers, so a name used in both means the header.
                // Sections made by AddSubReportHeader are found here by their "reportheader" name.
                section = static_cast<CVXSection*>(report_->GetReportHeaders().FindByName(name.c_str()));
                if (!section)
                    section = static_cast<CVXSection*>(
                        report_->GetReportFooters().FindByName(name.c_str()));
            }
            // Covers a report without that page header or footer, a column target without a grid,
            // and a name that is neither a report header nor a footer.
            if (!section) return WebScriptResult::kNotFound;
            slot = &section->FormatScript;
            break;
        }
    }
    // Null only for the report and recordset targets when `property` is none of theirs; the other
    // cases have set `slot` or returned by now.
    if (!slot) return WebScriptResult::kNotFound;
    *slot = code;
    return WebScriptResult::kDone;
}

void EngineWebReport::Print(bool showPrintDialog) { report_->Print(showPrintDialog); }

bool EngineWebReport::ExportDirect(int32_t exportType, const std::u16string& fileName,
                                   bool showOptionDialog) {
    // The client opens the finished file itself, when it may.
    return report_->ExportDirect(exportType, fileName.c_str(), showOptionDialog, false);
}

// The reference is valid as long as this wrapper, which owns the object behind it.
IWebProperties& EngineWebReport::Printer() { return *printer_; }

int32_t EngineWebReport::GetPrinterCount() {
    // Without a utility object the count is 0 and the names below are empty, so a loop over the
    // printers simply does not run.
    CVXUtility* u = report_->GetUtility();
    return u ? u->GetPrinterCount() : 0;
}

std::u16string EngineWebReport::GetPrinterName(int32_t index) {
    CVXUtility* u = report_->GetUtility();
    return u ? u->GetPrinterName(index) : std::u16string();
}

int32_t EngineWebReport::GetPrinterPaperCount(const std::u16string& printer) {
    CVXUtility* u = report_->GetUtility();
    return u ? u->GetPrinterPaperCount(printer.c_str()) : 0;
}

std::u16string EngineWebReport::GetPrinterPaperName(int32_t index) {
    // Takes an index and no printer; the printer is named only in the call to
    // GetPrinterPaperCount.
    CVXUtility* u = report_->GetUtility();
    return u ? u->GetPrinterPaperName(index) : std::u16string();
}

std::u16string EngineWebReport::TransferResponse() {
    // An empty string stands both for an empty response and for a report without a utility object.
    CVXUtility* u = report_->GetUtility();
    return u ? u->TransferResponse() : std::u16string();
}

}  // namespace vexil::webhost
