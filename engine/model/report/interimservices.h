// Interim forms of the parts of a report that belong to other subsystems (the page engine, the
// script host, the designer's host link). Each holds only what the report
// needs to own, walk and delete it; the full classes of those subsystems replace them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/controls/graphicsobject.h"
#include "engine/model/report/object.h"

namespace vexil {

class CVXReport;

// The page engine as the report sees it: the counters and sheet layout the run state and the
// recorded pages read. This base answers as an engine that has generated nothing (every counter
// 0, no page being generated, no bookmarks). The page generation library derives the working
// engine and installs its factory at module start-up (SetPageEngineFactory); without a factory a
// report gets this base. Each report owns its engine; nothing here is shared between reports.
class CvxPageEngine;
// Pages taken away from a page engine (DetachPages), owned by whoever holds them.
class CvxDetachedPages {
public:
    virtual ~CvxDetachedPages();
};
using PageEngineFactory = std::unique_ptr<CvxPageEngine> (*)(CVXReport* owner);
// Installs the factory reports create their engine with (null: the base). Called once during
// module start-up, before any report exists.
void SetPageEngineFactory(PageEngineFactory factory);
// An engine for the report, through the installed factory.
std::unique_ptr<CvxPageEngine> CreatePageEngine(CVXReport* owner);

class CvxPageEngine {
public:
    explicit CvxPageEngine(CVXReport* owner) : owner_(owner) {}
    virtual ~CvxPageEngine();
    CvxPageEngine(const CvxPageEngine&) = delete;
    CvxPageEngine& operator=(const CvxPageEngine&) = delete;
    // Destroys the generated pages.
    virtual void Clear() {}
    // Destroys everything the engine owns (before the report is deleted).
    virtual void Reset() {}
    virtual int32_t GetPageCount() const { return 0; }
    CVXReport* GetOwner() const { return owner_; }

    // What the report's run state reads while pages are generated.
    virtual int32_t GetDisplayPageCount() const { return 0; }
    virtual int32_t GetDisplayPageNumber() const { return 0; }
    virtual int32_t GetPageNumber() const { return 0; }
    virtual int32_t GetBookmarkNo(int32_t) const { return 0; }
    virtual int32_t GetBookmarkPageNo(int32_t) const { return 0; }
    virtual int32_t GetTOCPageCount() const { return 0; }
    virtual int32_t GetTOCPageNo() const { return 0; }
    virtual std::u16string GetBookmarkText(int32_t) const { return {}; }
    // Free height on the current page, in drawing coordinates.
    virtual int32_t GetRemainingPageHeight() const { return 0; }
    // Whether a page generator is at work, and whether it is starting a page.
    virtual bool HasPageGenerator() const { return false; }
    virtual bool IsGeneratorStarting() const { return false; }
    // Pages started in the current pass (0 after construction).
    virtual int32_t GetSecondCounter() const { return 0; }
    virtual bool IsFinalPass() const { return false; }
    // The drawing origin's offset on the paper, in drawing coordinates.
    virtual int32_t GetPageOffsetX() const { return 0; }
    virtual int32_t GetPageOffsetY() const { return 0; }
    // Starts a new page at once while pages are generated.
    virtual void ForceNewPage() {}

    // ---- Printing. This base generates and prints nothing: every operation answers false.
    // Generates the report's pages with the generate style (1 form, 2 content, 3 all, 4 as
    // previewed); false after a reported failure.
    virtual bool GeneratePagesDefault(int32_t style) { return false; }
    // Loop printing: several runs gathered into one set of pages. BeginLoopPrint drops the pages
    // and starts gathering with the style; LoopGeneratePages adds one run's pages (false after a
    // reported failure); EndLoopPrint makes the gathered pages the engine's pages.
    virtual bool BeginLoopPrint(int32_t style) { return false; }
    virtual bool LoopGeneratePages() { return false; }
    virtual bool EndLoopPrint() { return false; }
    // Prints one sheet on the owner's printer, whose document is started: the pages of `pages`
    // (numbers from 1) at positions start .. start + pages per sheet - 1, numbers outside the
    // generated pages left out. Fires PrintPage per page; an abort requested there, or a failure
    // of the printer, leaves by exception. False, printing nothing, when the sheet follows the
    // pages' own paper and its first number is no page.
    virtual bool PrintPage(const std::vector<int32_t>& pages, size_t start) { return false; }
    // The page settings of the generated pages (0 without pages) and the first one's paper width
    // and height in drawing coordinates (false without one).
    virtual int32_t GetPageSettingCount() const { return 0; }
    virtual bool GetFirstPageSetting(int32_t& width, int32_t& height) const { return false; }
    // Before a print whose pages change paper: the first setting counts as applied, and the
    // printer's paper is remembered. ApplyPagePaperSettings(kRestorePaper) puts it back; an index
    // applies that setting's paper to the printer when it differs from the one applied last
    // (resetting the printer's device when `resetDevice`).
    static constexpr int32_t kRestorePaper = -1;
    virtual void ResetAppliedPageSetting() {}
    virtual void ApplyPagePaperSettings(int32_t settingIndex, bool resetDevice) {}
    // Takes the generated pages away from the engine (null without pages), which then holds
    // none; AttachPages puts such pages back in place of the engine's pages.
    virtual std::unique_ptr<CvxDetachedPages> DetachPages() { return nullptr; }
    virtual void AttachPages(std::unique_ptr<CvxDetachedPages> pages) {}
    // The sheet layout of the run, which the recorded pages read: logical pages per sheet (at
    // least 1) and the spacing between them, the height of one stacked part (0 when the parts
    // of an over-wide report are not stacked) and the part being generated (from 0).
    int32_t GetPagesPerSheet() const { return pagesPerSheet_; }
    int32_t GetDivideSpacing() const { return divideSpacing_; }
    int32_t GetStackedPartHeight() const { return stackedPartHeight_; }
    int32_t GetPartIndex() const { return partIndex_; }
    void SetSheetLayout(int32_t pagesPerSheet, int32_t divideSpacing) {
        pagesPerSheet_ = pagesPerSheet > 0 ? pagesPerSheet : 1;
        divideSpacing_ = divideSpacing;
    }
    void SetStackedParts(int32_t partHeight, int32_t partIndex) {
        stackedPartHeight_ = partHeight;
        partIndex_ = partIndex;
    }

protected:
    CVXReport* owner_;
    int32_t pagesPerSheet_ = 1;
    int32_t divideSpacing_ = 0;
    int32_t stackedPartHeight_ = 0;
    int32_t partIndex_ = 0;
};

// The export option objects (engine/model/report/exportoption.h).
class CVXExportOption;

// Who an event script handler receives as its Sender: a report object or an export option,
// wrapped in the script class of the given name ("Recordset", "Field", "ExportOption" ...).
// Without an object the handler receives the report.
struct VXScriptSender {
    CVXObject* object = nullptr;
    CVXExportOption* exportOption = nullptr;
    const char* scriptClass = nullptr;
};

// The report's script host: compiles the report's event scripts once per run and runs the
// handler of one event. The script library makes it through the factory it installs at
// start-up (SetScriptHostFactory); without a factory no event script runs. A host belongs to
// the thread that made it.
class ReportScriptHost {
public:
    virtual ~ReportScriptHost();
    // Runs the handler registered for (owner, script name) (a null owner is the report) with
    // the sender. Nothing runs when no handler matches. A failing script, or an engine failure
    // inside one, is thrown (CmvException family); the host stays usable.
    virtual void RunHandler(const char16_t* scriptName, const CVXObject* owner,
                            const VXScriptSender& sender) = 0;
    // An object of the report's tree is about to be deleted, with the parts it holds: script
    // objects over any of it are cut off and handlers registered for it are forgotten. Nothing
    // by default.
    virtual void ObjectDestroyed(CVXObject& object);
    // The same for storage of the report that is no object of its tree (an export result):
    // script objects over the `size` bytes at `begin` are cut off.
    virtual void StorageDestroyed(const void* begin, size_t size);
    // The report's preparation number at which a script error was last shown (-1: none yet).
    int32_t LastReportedRun = -1;
};

// Makes the host of a report; throws when the host cannot be made.
using VXScriptHostFactory = std::unique_ptr<ReportScriptHost> (*)(CVXReport* report);
// Installs the process-wide factory (null removes it); set at module start-up.
void SetScriptHostFactory(VXScriptHostFactory factory);
VXScriptHostFactory GetScriptHostFactory();

class CVXRecordset;
class CVXGroup;
class CVXSection;
class CVXField;
class CVXTextBox;
class CVXControl;
class CVXChart;

// The one receiver of a report's events: a hosting designer, the server library's attached
// handlers or a test. One operation per report event, in the order of the event list; each does
// nothing by default, so a receiver overrides only what it listens to. The report passed is the
// one that raised the event (a sub-report reaches its parent's receiver). Objects and texts are
// borrowed for the duration of the call; the receiver is held by the report, not owned.
class IvxReportHost {
public:
    virtual ~IvxReportHost();
    // Whether the receiver is the visual designer showing the report: its preview runs the
    // report's query although SkipQuery is set and shows sample rows for empty data.
    virtual bool IsDesigner() const { return false; }
    // Whether the receiver passes the thread's event barrier itself, just before each handler
    // it runs (see SetThreadEventBarrier); otherwise the report passes it before every event
    // it tells the receiver.
    virtual bool PassesEventBarrier() const { return false; }
    virtual void OnInitialize(CVXReport* report) {}
    virtual void OnFetchRecord(CVXReport* report, CVXRecordset* recordset) {}
    virtual void OnBeforePostRecord(CVXReport* report, CVXRecordset* recordset) {}
    virtual void OnBeforeSort(CVXReport* report, CVXRecordset* recordset, const char16_t* sortFields) {}
    virtual void OnRuntimeError(CVXReport* report, int32_t errorId, const char16_t* message) {}
    virtual void OnProcessBegin(CVXReport* report) {}
    virtual void OnProcessEnd(CVXReport* report) {}
    virtual void OnGroupBegin(CVXReport* report, CVXGroup* group) {}
    virtual void OnGroupEnd(CVXReport* report, CVXGroup* group) {}
    virtual void OnProcessRecord(CVXReport* report) {}
    virtual void OnGeneratePagesBegin(CVXReport* report) {}
    virtual void OnGeneratePagesEnd(CVXReport* report) {}
    virtual void OnPageProcessRecord(CVXReport* report) {}
    virtual void OnPageStart(CVXReport* report) {}
    virtual void OnPageEnd(CVXReport* report) {}
    virtual void OnSectionFormat(CVXReport* report, CVXSection* section) {}
    virtual void OnFieldGetDisplayText(CVXReport* report, CVXField* field) {}
    virtual void OnTextBoxGetDisplayText(CVXReport* report, CVXTextBox* textBox) {}
    virtual void OnControlCustomDraw(CVXReport* report, CVXControl* control, CVXGraphics* graphics) {}
    virtual void OnChartRequestData(CVXReport* report, CVXChart* chart) {}
    virtual void OnPrintBegin(CVXReport* report) {}
    virtual void OnPrintEnd(CVXReport* report) {}
    virtual void OnPrintAborted(CVXReport* report) {}
    virtual void OnPrintPage(CVXReport* report, int32_t pageNo) {}
    virtual void OnExportBegin(CVXReport* report, CVXExportOption* option) {}
    virtual void OnExportEnd(CVXReport* report, CVXExportOption* option) {}
    virtual void OnShowPreviewWnd(CVXReport* report) {}

    // Deletions, told as to the report's script host (ReportScriptHost::ObjectDestroyed and
    // StorageDestroyed), so that a receiver which hands objects out can cut off what it handed:
    // an object of the tree is about to be deleted with everything it holds (a sub-report box
    // with the report it owns), or storage that is no tree object (an export result, an option
    // object, a freed value object). The report's own destruction tells nothing: whoever
    // deletes it knows. Nothing by default.
    virtual void ObjectDestroyed(CVXObject& object) {}
    virtual void StorageDestroyed(const void* begin, size_t size) {}

    // The events the report tells often (for every record, section or text shown). A receiver
    // that does nothing at all (its barrier pass included) when told one of them says so, and
    // the report skips the call; a receiver is told every event unless it says otherwise.
    enum HeardEvent : uint32_t {
        kHearsBeforePostRecord = 1u << 0,
        kHearsProcessRecord = 1u << 1,
        kHearsPageProcessRecord = 1u << 2,
        kHearsSectionFormat = 1u << 3,
        kHearsFieldDisplayText = 1u << 4,
        kHearsTextBoxDisplayText = 1u << 5,
        kHearsFrequentEvents = (1u << 6) - 1,
    };
    bool Hears(uint32_t event) const { return (heard_ & event) != 0; }

protected:
    // The frequent events (HeardEvent bits) the receiver hears.
    void SetHeardEvents(uint32_t events) { heard_ = events; }

private:
    uint32_t heard_ = kHearsFrequentEvents;
};

}  // namespace vexil
