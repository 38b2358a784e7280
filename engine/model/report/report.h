// The report root object: owns the template's parts (sections, detail grid, parameters, floating
// controls, pictures, printer settings, image list), holds the template properties and the
// template decoder in use, and the state of a data-and-page run.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/controls/control.h"
#include "engine/model/report/createdobjects.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/values/font.h"
#include "engine/model/report/htmloptions.h"
#include "engine/model/report/interimservices.h"
#include "engine/model/report/object.h"
#include "engine/model/report/parameter.h"
#include "engine/model/controls/picture.h"
#include "engine/model/printer/printer.h"
#include "engine/model/controls/section.h"

namespace marvane {
class CmvBinDataPackage;
class CmvMemory;
class FontCache;
}  // namespace marvane

namespace vexil {

class CvxDetailRowStatusList;
class CvxRunBudget;
struct VXWebGuard;
class CvxPropertyDecoderDocBase;
class CvxPropertyEncoderBase;
class CVXBinaryObject;
class CVXChart;
class CVXField;
class CVXGroup;
class CVXSection;
class XmlTableMap;
struct DataLoadTarget;
struct DataLoadTargetList;
// Deletes the report's load targets (defined with them in engine/data).
struct DataLoadTargetListDeleter {
    void operator()(DataLoadTargetList* list) const;
};
class CVXUtility;
class CVXGroup;
class CVXTextBox;
class CvxDetailRowLayout;

// Event code (the report's scripts and the host's handlers) may change objects that a page
// played on another thread still reads (a text box's format, say). A thread that generates pages
// while its finished pages are played elsewhere registers a barrier, passed before any event
// code runs on that thread, that lets the playback in flight finish first.
class IvxEventBarrier {
public:
    virtual ~IvxEventBarrier();
    virtual void BeforeEventCode() = 0;
};
// Sets the calling thread's barrier (null: none) and returns the one it replaces.
IvxEventBarrier* SetThreadEventBarrier(IvxEventBarrier* barrier);
// Passes the calling thread's barrier, if any.
void PassThreadEventBarrier();

class CVXReport : public CVXObject, public CvxHtmlOptions {
public:
    // The version text of this template format.
    static constexpr const char16_t* kVersionText = u"7.0.0.0";
    // Template forms written on save.
    enum : int32_t { kSaveKindPlainJson = 2, kSaveKindScrambled = 3 };
    // Display modes.
    enum : int32_t { kDisplayScreen = 1, kDisplayPrint = 2, kDisplayIdle = 3 };

    CVXReport();
    ~CVXReport() override;

    // ---- Object base
    // Copies a whole report (refused while a run is in progress, see Clear).
    void Assign(const CVXObject& other) override;
    const char16_t* GetTypeName() const override { return u"Report"; }
    // Moves the decoder to the next item and reads the report's part of the document.
    bool DecodeProperties() override;
    // Writes the report's part of the document, unnamed and without the version.
    void EncodeProperties() override;

    // ---- Template
    // Reads the report's properties and child objects; the decoder stands after the opening of
    // the report's object.
    bool DecodeReport();
    // Writes the report's part of the document through the encoder in use: the report object
    // (named "Report" when `withName`), "Version" first when `withVersion`, then the keys that
    // differ from their defaults and the parts.
    void EncodeReport(bool withVersion, bool withName);
    // Back to an empty template with default properties.
    void ResetToEmpty();
    // ResetToEmpty, unless a run is in progress and reloading is not allowed (language text
    // 26542 is shown then and nothing changes).
    void Clear();
    // No detail grid, page header, page footer, report header, report footer or parameter.
    bool GetIsBlank() const;

    // ---- Template files (any form on loading; the form of SaveKind on saving)
    // From a file or a web address; false after a reported failure. Guarded,
    // "Report::LoadFromFile".
    bool LoadFromFile(const char16_t* pathOrUrl);
    // The same without guard: failures are reported as template load errors (26540, 26541).
    bool LoadFromURL(const char16_t* pathOrUrl);
    // A sub-report's template at a resolved location, loaded as LoadFromURL loads it but through
    // the run's budget (CvxRunBudget::LoadSubReportTemplate). Load failures are reported as by
    // LoadFromURL and give false; a stop of the run is thrown (CvxRunBudget::IsStopped).
    bool LoadSubReportTemplate(const std::u16string& location, CvxRunBudget& budget);
    // False after a reported failure ("Report::LoadFromMemory", "Report::LoadFromStr"), also for
    // no bytes and for a text that is no template. A null text clears the report (true).
    bool LoadFromMemory(const void* bytes, int32_t count);
    bool LoadFromStr(const char16_t* text);
    // The template held in a binary object's bytes; false after a reported failure
    // ("Report::LoadFromBinary").
    bool LoadFromBinary(const CVXBinaryObject* binary);
    // To a file or a web address (a null or empty name writes nothing and gives true); false
    // after a reported failure (26543, 26544).
    bool SaveToFile(const char16_t* pathOrUrl);
    // The template text; empty after a reported failure ("Report::SaveToStr").
    std::u16string SaveToStr();
    // The template bytes (UTF-8 with byte-order mark) handed over to the binary object, which
    // then holds them as its one item; false after a reported failure ("Report::SaveToBinary").
    bool SaveToBinary(CVXBinaryObject* binary);

    // Internal loading; failures are thrown. Each gives false when the document was found not
    // decodable (reported with text 26011; the report is then empty) and for no bytes at all
    // (reported the same way; the report stays as it was).
    bool LoadTemplateFile(std::u16string_view path);
    bool LoadTemplateBytes(const void* bytes, size_t count);
    bool LoadTemplateText(const char16_t* text, size_t length);
    // Makes the own decoder one of the kind (1 older text form, 2 plain JSON, 3 scrambled, -1
    // older scrambled form); throws "PrepareDecoder failed." for another kind.
    void PrepareDecoder(int32_t kind);
    // A plain JSON decoder reading the text (the designer pastes objects through it).
    void PrepareJsonDecoder(const char16_t* text, size_t length);
    // Whether the decoder in use has consumed its whole text.
    bool IsDecoderAtEnd() const;
    // The template text as UTF-8 with byte-order mark.
    void SaveTemplateBytes(marvane::CmvMemory& out);
    // Behind SaveToFile.
    bool SaveTemplateToFileOrUrl(const char16_t* name);

    // The report's own decoder (null when it has none); the report owns it.
    CvxPropertyDecoderDocBase* GetOwnDecoder() const { return decoder_.get(); }
    // The form of the template text the own decoder was made for (a kTemplateKind value of
    // templatefile.h: the form the last template loaded was in); 0 when none.
    int32_t GetOwnDecoderKind() const { return decoderKind_; }
    void SetOwnDecoder(std::unique_ptr<CvxPropertyDecoderDocBase> decoder);
    // The report's own encoder (null when it has none); the report owns it.
    CvxPropertyEncoderBase* GetOwnEncoder() const { return encoder_.get(); }
    // Makes the own encoder one of the kind (2 plain JSON, anything else the scrambled form),
    // keeping it when it already is.
    void PrepareEncoder(int32_t saveKind);
    // Makes the own encoder a plain JSON encoder (the designer copies objects through it).
    void PrepareJsonEncoder() { PrepareEncoder(kSaveKindPlainJson); }
    // Gives the text written so far by the encoder in use to the caller, then resets the report
    // to an empty template.
    void TakeEncodedText(std::u16string& out);
    // The whole template text in the form of SaveKind (the version written, the root unnamed).
    // An embedded report deletes its encoder afterwards.
    void WriteTemplateText(std::u16string& out);
    // An embedded report (a sub-report's) points at the report of the sub-report's owner.
    CVXReport* GetParentReport() const { return parentReport_; }
    void SetParentReport(CVXReport* parent) { parentReport_ = parent; }
    // The sub-report box that holds this report without owning it (a program's report attached
    // to the box); null when none does. A report destroyed while held detaches itself first.
    CVXSubReport* GetHoldingBox() const { return holdingBox_; }
    void SetHoldingBox(CVXSubReport* box) { holdingBox_ = box; }
    // The connection string in effect: the report's own, else its detail grid recordset's, else
    // the same search up the parent reports; null when none has one.
    const char16_t* FindConnectionString() const;

    static const VXPropertyTable& GetPropertyTable();
    static void InitPropertyTable();

    // Setters behind the property table.
    void SetAlternateFontsProp(const std::u16string& text);
    void SetBackImageProp(marvane::CmvMemory& bytes);
    void SetWatermarkProp(marvane::CmvMemory& bytes);
    void SetShowMoneyDigitProp(int32_t digits);
    void SetShowMoneyWidthProp(double width);
    void SetShowMoneyLineColorProp(uint32_t colour);
    void SetShowMoneySepLineColorProp(uint32_t colour);

    // ---- Parts
    CVXDetailGrid* InsertDetailGrid();  // guarded, "Report::InsertDetailGrid"
    CVXPageHeader* InsertPageHeader();  // guarded, "Report::InsertPageHeader"
    CVXPageFooter* InsertPageFooter();  // guarded, "Report::InsertPageFooter"
    CVXDetailGrid* EnsureDetailGrid();  // the same without guard
    CVXPageHeader* EnsurePageHeader();
    CVXPageFooter* EnsurePageFooter();
    // Each is refused while the report runs, which walks the part, for every caller (a
    // handler of the run's events above all); "Report::DeleteDetailGrid" and so on.
    void DeleteDetailGrid();
    void DeletePageHeader();
    void DeletePageFooter();
    // Whether a part of the report may not be deleted now: it runs. Reports the refusal under
    // `task`.
    bool RefusePartDeletion(const char* task) const;
    // Every deletion of an object of the report's tree tells the report's script host first
    // (ReportScriptHost::ObjectDestroyed), then the receiver of the report's events (the host
    // link of this report or of the nearest parent report that has one); nothing happens for
    // null or without them. A chart takes its recordset along and a sub-report box its report
    // (and a sub-report's report goes), which data load targets may point at: the targets go.
    void NotifyObjectDestroyed(CVXObject* object) {
        if (!object) return;
        if (object->GetTypeCode() == kObjectControlBase + 11 ||
            object->GetTypeCode() == kObjectControlBase + 9 ||
            object->GetTypeCode() == kObjectReport)
            DestroyLoadTargets();
        if (scriptHost_) scriptHost_->ObjectDestroyed(*object);
        if (IvxReportHost* host = FindDeletionReceiver()) host->ObjectDestroyed(*object);
    }
    void NotifyStorageDestroyed(const void* begin, size_t size) {
        if (!begin) return;
        if (scriptHost_) scriptHost_->StorageDestroyed(begin, size);
        if (IvxReportHost* host = FindDeletionReceiver()) host->StorageDestroyed(begin, size);
    }
    // The receiver told of deletions: FindEventSink's, found without passing the event barrier;
    // none while the report is destroyed (whoever destroys it knows, and the receiver and the
    // parent report may be gone already).
    IvxReportHost* FindDeletionReceiver() const {
        if (destroying_) return nullptr;
        const CVXReport* holder = FindEventSinkHolder();
        return holder ? holder->hostLink_ : nullptr;
    }
    CVXDetailGrid* GetDetailGrid() const { return detailGrid_.get(); }
    CVXPageHeader* GetPageHeader() const { return pageHeader_.get(); }
    CVXPageFooter* GetPageFooter() const { return pageFooter_.get(); }
    CVXReportHeaders& GetReportHeaders() { return reportHeaders_; }
    CVXReportFooters& GetReportFooters() { return reportFooters_; }
    CVXParameters& GetParameters() { return parameters_; }
    CVXPrinter& GetPrinter() { return printer_; }
    const CVXPrinter& GetPrinter() const { return printer_; }
    CVXImageList& GetImageList() { return imageList_; }
    CvxPageEngine& GetPageEngine() { return *pageEngine_; }
    CreatedObjectList& GetCreatedObjects() { return createdObjects_; }
    // Whether the created-object list still takes objects over (false only while a report whose
    // reset failed is destroyed).
    bool KeepsCreatedObjects() const { return !createdListClosed_; }
    // The font pool shared by equal font data of all objects of the report.
    marvane::FontCache& GetFontPool() { return *fontPool_; }

    // The floating controls, created when missing (guarded, "Report::FloatControls Read").
    CVXControls* GetFloatControls();
    CVXControls* EnsureFloatControls();
    bool GetHasFloatControl() const;

    // A new parameter with the name (null gives an empty name) and the data type; null after a
    // reported failure ("Report::AddParameter").
    CVXParameter* AddParameter(const char16_t* name, int32_t dataType);
    CVXUtility* GetUtility();          // guarded, "RReport::Utility Read"
    CVXGraphics* GetGraphics();        // guarded, "Report::Graphics Read"
    CVXGraphics* GetGraphicsObject();  // the same without guard
    ReportScriptHost* GetScriptHost() const { return scriptHost_.get(); }
    void SetScriptHost(std::unique_ptr<ReportScriptHost> host) { scriptHost_ = std::move(host); }

    // Appends every report header, every report footer, the page header and the page footer.
    void CollectSections(std::vector<CVXSection*>& out);

    // ---- Fields of the running data (the running detail grid's recordset, else the report's own
    // grid's); null when nothing matches or there is no data.
    CVXField* FieldByName(const char16_t* name);    // guarded, "Report::FieldByName"
    CVXField* FieldByDBName(const char16_t* name);  // guarded, "Report::FieldByDBName"
    CVXField* FindDetailField(const char16_t* name);
    // The recordset those fields belong to; null without a detail grid.
    CVXRecordset* GetDetailRecordset();

    // The detail grid in effect: the running grid (a cross table's generated grid) while there
    // is one, else the report's own; null without either.
    CVXDetailGrid* GetDetailGridInEffect() const {
        return runningGrid_ ? runningGrid_.get() : detailGrid_.get();
    }
    // Installs the grid that runs now in place of the report's own (a cross table's generated
    // grid; null: the own grid runs again). A grid it replaces stops running: its records are
    // closed and a run row layout of its own is dropped.
    void SetRunningDetailGrid(std::shared_ptr<CVXDetailGrid> grid);

    // ---- Lookups (null when nothing matches)
    // The own detail grid's column of the name, ASCII case ignored; null without a grid.
    CVXColumn* ColumnByName(const char16_t* name);  // guarded, "Report::ColumnByName"
    CVXControl* ControlByName(const char16_t* name);  // guarded, "Report::ControlByName"
    CVXControl* FindControlByName(const char16_t* name);
    // Compared ignoring ASCII letter case; null for a null or empty name.
    CVXParameter* ParameterByName(const char16_t* name);  // guarded
    CVXParameter* FindParameterByName(const char16_t* name);
    // A walk over all controls: the first control of a new walk, then the next ones; null after
    // the last one and from then on until a new walk starts.
    CVXControl* FindFirstControl();  // guarded, "Report::FindFirstControl"
    CVXControl* FindNextControl();
    CVXControl* EnumFirstControl();  // the same without guard

    // ---- Pictures
    void LoadBackImageFromFile(const char16_t* path);
    void LoadWatermarkFromFile(const char16_t* path);
    void LoadBackImageFromMemory(const void* bytes, int32_t count);
    void LoadWatermarkFromMemory(const void* bytes, int32_t count);
    // Holds a shared picture (its use count is raised); null only releases the previous one.
    void SetBackImage(CVXPicture* picture);
    void SetWatermark(CVXPicture* picture);
    CVXPicture* GetBackImage() const { return backImage_.picture; }
    CVXPicture* GetWatermark() const { return watermark_.picture; }
    bool IsBackImageOwned() const { return backImage_.owned; }
    // The own background picture, else the one loaded from BackImageFile.
    CVXPicture* GetOwnBackgroundImage();
    // The background for screen preview / for printing, looked up through parent reports.
    CVXPicture* ResolveBackImage();
    CVXPicture* GetBackgroundImage();
    // Drops the picture loaded from BackImageFile.
    void OnBackImageFileChanged();
    // Pictures that picture boxes load from files during a run, by file name.
    std::map<std::u16string, std::unique_ptr<CVXPicture>>& GetPicturePathCache() {
        return picturePathCache_;
    }

    // ---- Per-report options and HTML options
    void SetOption(const char16_t* name, const char16_t* value) { options_.Set(name, value); }
    // The option's value (the report's own, else the default); empty for an unknown name.
    std::u16string GetOption(const char16_t* name) const { return options_.Get(name); }
    // As GetOption; null for an unknown name.
    const char16_t* FindOptionValue(const char16_t* name) const { return options_.Find(name); }
    int32_t GetBlankCharsAction() override;
    CVXPicture* GetImage(int32_t index) override { return imageList_.Item(index); }
    // Only when external HTML resources are allowed: a template from an untrusted source names
    // web addresses only (ResolveUntrustedLocation) under the Restricted data-location policy,
    // another reads files, "file:" URLs and web addresses under the process policy
    // (LoadDataLocationBytes). Each location is read once per run; a failure is logged once.
    bool LoadHtmlResource(const std::u16string& location, std::string& bytes) override;

    // ---- Export (reportexport.cpp). The report owns the prepared option object (at most one)
    // and the result of the last export into a binary object; callers borrow both.
    // A new option object of the kind (any type outside 1..6 gives an image option object)
    // replacing the prepared one.
    CVXExportOption* CreateExportOption(int32_t exportType);
    // CreateExportOption, then the ExportBegin event; the prepared object (also after a
    // reported failure of the event). Guarded, "Report::PrepareExport".
    CVXExportOption* PrepareExport(int32_t exportType);
    void UnprepareExport();
    CVXExportOption* GetPreparedExportOption() const { return exportOption_.get(); }
    // Exports with the prepared option object to its file; ExportEnd follows a success. Guarded,
    // "Report::Export".
    bool Export(bool doneOpen);
    // One export to a file with a new option object, deleted afterwards. Guarded,
    // "Report::ExportDirect".
    bool ExportDirect(int32_t exportType, const char16_t* fileName, bool showOptionDlg,
                      bool doneOpen);
    // One export into the report's export result with a new option object, between ExportBegin
    // and ExportEnd. Null after any failure, abort or exception; the previous result is
    // dropped then. Guarded, "Report::ExportDirectToBinaryObject".
    CVXBinaryObject* ExportDirectToBinaryObject(int32_t exportType);
    // The same with the prepared option object and no events; null without one. Guarded,
    // "Report::ExportToBinaryObject".
    CVXBinaryObject* ExportToBinaryObject();
    CVXBinaryObject* GetExportResult() const { return exportResult_.get(); }
    // Asks a running export to stop (at its next event check).
    void AbortExport() { AbortRequested = true; }
    // Completes FileName of the prepared option object: the folder (the mailing folder for
    // mail, else the remembered export folder, the documents folder or the current folder), the
    // name (the file name, the title without invalid characters, the local template's name or
    // "vexil7") and the kind's extension when FileName has none.
    void BuildExportFileName(bool forMail);
    // Runs the export of the prepared option object into the package through the installed
    // export service; false without a prepared object.
    bool ExportToPackage(marvane::CmvBinDataPackage& package);
    // Writes the prepared export to its file (several blocks to several files); ExportEnd fires
    // after a success. Then, in the desktop component, the engine UI opens the file when `open`
    // is asked and the option's AbortOpenFile is off, and mails it when MailExportFile is on
    // (from MailTo, MailSubject, MailText). False after a reported failure.
    bool DoExportToFile(bool open);

    // ---- Printing (printing.cpp). The pages come from the page engine and go to the printer
    // settings' print document; every operation reports its failures under its context text
    // and returns its neutral value. PrintAborted fires on every path that ends a request
    // without printing, PrintEnd only after a document was handed to the printer.
    // PrintEx with generate style 3.
    void Print(bool showPrintDialog);
    // Prints the pages the engine holds (a preview's, kept afterwards), else pages generated for
    // the job (released afterwards); style 4 prints freshly generated content pages and keeps
    // the previewed ones. Guarded, "Report::PrintEx" (the body reports under "Report::Print").
    void PrintEx(int32_t generateStyle, bool showPrintDialog);
    // Opens one print job that the runs of LoopPrint fill and EndLoopPrint sends. Refused (text
    // 26530) with ContinuePrint, during a data run or while the engine holds pages. Guarded,
    // "Report::BeginLoopPrint".
    bool BeginLoopPrint(int32_t generateStyle, bool showPrintDialog);
    // One run of the report into the open loop job; refused without one. Guarded,
    // "Report::LoopPrint".
    void LoopPrint();
    // Sends the pages gathered by the loop job and closes it; refused without one. Guarded,
    // "Report::EndLoopPrint".
    void EndLoopPrint();
    // Whether a loop job is open (BeginLoopPrint succeeded and EndLoopPrint has not run).
    bool IsLoopPrinting() const { return loopPrintJob_; }
    // The engine UI's print preview: style 3, maximised, or the three values given.
    void PrintPreview(bool modal);
    void PrintPreviewEx(int32_t generateStyle, bool modal, bool maximize);
    // The printer's design margins become its current margins.
    void ApplyDesignMargins();

    // ---- Other
    // Switches the language of the program's texts (0: the user's locale); guarded,
    // "Report::Language Write".
    void SetLanguage(int32_t languageId);
    // The about box of the engine UI for this report.
    void About();
    std::u16string GetReportVersion();
    std::u16string GetVersion() const { return kVersionText; }
    IvxReportHost* GetHostLink() const { return hostLink_; }
    // The host link about to be told an event (null: none): the thread's event barrier is
    // passed first, unless the host passes it itself before each handler it runs.
    IvxReportHost* GetHostLinkForEvent() const;
    void SetHostLink(IvxReportHost* host) { hostLink_ = host; }
    // The host link of this report, else of the nearest parent report that has one.
    IvxReportHost* FindEventSink() const;
    // The report whose host link FindEventSink gives (null: none), found without passing the
    // event barrier.
    const CVXReport* FindEventSinkHolder() const;
    // Whether the receiver FindEventSink gives hears the frequent event (an
    // IvxReportHost::HeardEvent bit); no receiver hears nothing.
    bool EventSinkHears(uint32_t event) const {
        for (const CVXReport* r = this; r; r = r->parentReport_)
            if (r->hostLink_) return r->hostLink_->Hears(event);
        return false;
    }
    // GetHostLinkForEvent for a frequent event: null (and no barrier passed) when this report's
    // own host link does not hear it.
    IvxReportHost* GetHostLinkFor(uint32_t event) const {
        return hostLink_ && hostLink_->Hears(event) ? GetHostLinkForEvent() : nullptr;
    }

    // ---- Run state (runstate.cpp). The grid of the run is the running detail grid, else the
    // report's own.
    // The value of a system variable (VXSystemVarType) for the 1-based group or bookmark index;
    // 0 for a code without a value.
    double GetSystemVarValue(int32_t systemVar, int32_t groupIndex);
    // A system variable by its code, older codes included (NormalizeSystemVar).
    double SystemVarValue(int32_t systemVar);
    // GetSystemVarValue in the guard ("Report::SystemVarValue2"; 0 after a failure).
    double SystemVarValue2(int32_t systemVar, int32_t groupIndex);
    // Maps an older code (5 to 7 and 10 to 18, 9 the innermost group) to its named code and
    // group index; other codes and the index stay. False only for 9 without a detail grid.
    bool NormalizeSystemVar(int32_t& systemVar, int32_t& groupIndex);
    // A text box or expression that uses the variable is being prepared.
    void NoteSystemVarUse(int32_t systemVar, int32_t groupIndex);
    std::u16string GetBookmarkText(int32_t index);
    // The 0-based current record of the grid of the run (0 without one).
    int32_t GetRunningRecordNo();
    // The 0-based position of the running detail grid's records (0 without data).
    int32_t GetDetailRecordNo();
    // Moves the grid of the run to the 1-based row entry; nothing for 0 or less.
    void MoveToDetailRow(int32_t row);
    // The row status list that row numbers are read from: the one a page generator or viewer
    // set for the time it lays rows out, else the running grid's own (null without a grid).
    CvxDetailRowStatusList* GetCurrentRowStatusList();
    void SetCurrentRowStatusList(CvxDetailRowStatusList* list) { rowStatusList_ = list; }
    // The group variables of GetSystemVarValue for one group of the grid of the run.
    double GroupNumber(CVXGroup* group, bool count);
    double GroupRowNumber(CVXDetailGrid& grid, CVXGroup& group, bool count);
    double GroupPageNumber(CVXGroup& group, bool count);
    // While the page engine is not in its final pass.
    bool GetFirstPass();
    // The height still free on the page being generated, in the report unit.
    double GetPageBlankHeight();
    // The offset of the drawing origin on the paper, in drawing coordinates.
    void GetPageOffset(int32_t& x, int32_t& y);
    // While pages are generated for print (DisplayMode 2), a new page at once; else nothing.
    // Guarded, "Report::ForceNewPage".
    void ForceNewPage();
    // Asks the run to stop; may be called from any thread. The run stops at its next CheckAbort;
    // a database statement the run is waiting for is cancelled.
    void Abort();
    // The database statement the run is waiting for: `cancel(context)` is called by Abort from
    // any thread until it is cleared (null). Clearing waits for a cancel under way.
    void SetStatementCancel(void (*cancel)(void*), void* context);
    // A pending abort request is cleared and thrown as "report running has aborted by call Abort
    // method at <event name>.".
    void CheckAbort(const char16_t* eventName) {
        // The plain read spares the locked exchange on every event of a run nobody aborts.
        if (AbortRequested.load(std::memory_order_relaxed)) ConsumeAbortRequest(eventName);
    }
    // The progress window of the engine UI with a language text, while ShowProgressUI is on.
    void BeginProgressUI(int32_t textId);
    void EndProgressUI();
    bool GetShowProgressUI() const { return ShowProgressUI; }
    void SetShowProgressUI(bool on) { ShowProgressUI = on; }
    // Whether the first part of the report (report header, else detail grid, else report footer)
    // breaks the page before it; whether the last part (report footer, else grid, else header)
    // breaks it after.
    bool StartsWithNewPage() const;
    bool EndsWithNewPage() const;
    // The printable width and height of the paper (orientation applied, margins taken off), in
    // the report unit.
    void GetPaperSizeInUnit(double& width, double& height);
    // Title, or language text 29023 when it is empty.
    std::u16string GetTitleOrDefault() const;
    // After Unit was changed from `previousUnit`: pixels per unit recomputed and every stored
    // length (printer settings, detail grid, sections and their controls, floating controls)
    // converted. Units other than 1 (centimetre) and 2 (inch) are refused with a CvxException
    // and nothing changes.
    void SetUnit(int32_t previousUnit);
    // The Unit property setter: stores the unit and converts the lengths (SetUnit); false after a
    // reported failure ("Report::Unit Write").
    bool ChangeUnit(int32_t unit);

    // ---- Pictures that picture boxes hold for a run, per box and record number
    CVXPicture* FindRunPicture(const CVXControl* box, int32_t recordNo) const;
    // Enters or replaces the picture of a box and record (the picture stays owned elsewhere).
    void SetRunPicture(const CVXControl* box, int32_t recordNo, CVXPicture* picture);
    // Keeps a picture made for the run until the run's pictures are released; returns it.
    CVXPicture* KeepRunPicture(std::unique_ptr<CVXPicture> picture);
    // Forgets every run picture entry of the box (the box is going away).
    void ForgetRunPictures(const CVXControl* box);
    // Frees the run's pictures: the entries, the pictures made for the run and the path cache.
    void ReleaseRunPictures();
    // ---- Events. Each fire function runs the event's script (when its text is not empty,
    // through ExecuteEventScript), tells the receiver found by FindEventSink (when there is one)
    // and then checks for an abort request (CheckAbort with the script name), in the order of
    // the event; the comments name the exceptions. A report without scripts and receiver pays
    // a text check and a pointer check per event.
    // Clears the abort request first.
    void FireInitialize();
    void FireProcessBegin();
    void FireProcessEnd();
    void FirePageStart();
    void FirePageEnd();
    void FireGeneratePagesBegin();
    void FireGeneratePagesEnd();
    // The report's BeforeSortScript for any recordset; the receiver only for the recordset of
    // the report's own detail grid.
    void FireBeforeSort(CVXRecordset* recordset, const char16_t* sortFields);
    // The receiver first (when `notifyHost`), then the recordset's FetchRecordScript.
    void FireFetchRecord(CVXRecordset* recordset, bool notifyHost);
    // Script and receiver only while no detail grid copy runs; the receiver only for the own
    // grid's recordset; the check always.
    void FireBeforePostRecord(CVXRecordset* recordset);
    void FireProcessRecord(CVXRecordset* recordset);
    void FirePageProcessRecord(CVXRecordset* recordset);
    // The receiver only for fields of the running detail grid's recordset (the own grid's
    // while none runs).
    void FireFieldGetDisplayText(CVXField* field);
    void FireTextBoxGetDisplayText(CVXTextBox* box);
    // The report's Graphics object is bound to the surface for the event and restored after it
    // in every case; the receiver is skipped when the script failed, and failures of the script
    // and of the receiver do not end the drawing.
    // Binds the graphics object to the surface and the control's drawing area (drawing
    // coordinates) for the control's script and the host's event.
    void FireControlCustomDraw(CVXControl* control, IvxGraphics* surface,
                               const VXRect& area = VXRect{});
    void FireSectionFormat(CVXSection* section);
    // A group's GroupBeginScript / GroupEndScript with the group as Sender, then the receiver.
    void FireGroupBegin(CVXGroup* group);
    void FireGroupEnd(CVXGroup* group);
    // Clear the abort request first; the option is the script's Sender.
    void FireExportBegin(CVXExportOption* option);
    void FireExportEnd(CVXExportOption* option);
    // Nothing while the report initializes; otherwise the abort request is cleared and the
    // script and the receiver run with Initializing set.
    void FirePrintBegin();
    // The receiver first, then the script.
    void FirePrintEnd();
    void FirePrintPage(int32_t pageNo);
    // Receiver only, then the check.
    void FireChartRequestData(CVXChart* chart);
    // Receiver only, no check.
    void FirePrintAborted();
    void FireSectionFormatHostEvent(CVXSection* section);
    void FireShowPreviewWnd();

    // Runs the handler of one event script: makes the script host when the report has none,
    // then lets it run the handler of (owner, script name) (a null owner is the report) with
    // the sender. A script failure is shown once per data preparation (language text 26548,
    // with the owner's name, the script name and the failure); with AbortOnError it is raised
    // again and reported under "Report::ExecuteEventScript". Never throws; 0 when the script
    // failed, else 1.
    int32_t ExecuteEventScript(const char16_t* scriptName, const CVXObject* owner,
                               const VXScriptSender& sender);
    // Releases the run's script host (the report calls it when it is destroyed; the data run
    // calls it when it releases its data).
    void DestroyScriptHost();
    // The ErrorProcessed property: a process-wide flag that nothing in the engine reads.
    static void SetErrorProcessed(bool processed);
    static bool GetErrorProcessed();

    // ---- Untrusted sources. A report loaded from a web address (or under one), or every report
    // while the process-wide switch is on, runs its scripts under the untrusted-source profile:
    // script members that reach files or the network refuse, and pictures named by report data
    // are read under the restricted data-location policy.
    bool IsUntrustedSource() const;
    void SetUntrustedSource(bool untrusted) { untrustedSource_ = untrusted; }
    // The rules of the web requests made for this report's template (its data, pictures,
    // sub-reports, HTML resources): for an untrusted source, public addresses only, its own
    // origin (that of GetTemplateLocation, at the address the template came from) excepted; no
    // rule for a trusted one.
    void FillWebGuard(VXWebGuard& guard) const;
    static void SetAllSourcesUntrusted(bool on);
    static bool AreAllSourcesUntrusted();
    // Where the template came from: the location of the last template file loaded by this
    // report or, when it has none, by the nearest report above it; empty when none has one.
    const std::u16string& GetTemplateLocation() const;
    // The bytes at a location the template's own properties name (a picture box's ImageFile,
    // BackImageFile). Under the untrusted-source profile the location follows the rule of the
    // report's data (ResolveUntrustedLocation): a refused one throws CvxException naming it;
    // otherwise it is read as LoadBinDataFromFileOrURL reads it (regular files only). Bytes
    // fetched from web addresses count against the run's budget.
    void LoadTemplateNamedBytes(const std::u16string& location, marvane::CmvMemory& out);
    // The text of a refused location (a sub-report's, a picture's).
    static std::u16string RefusedLocationText(const std::u16string& location);
    // The budget of the run this report takes part in: the one of the topmost report above it.
    // Made on first use; released when the topmost report's data is released.
    CvxRunBudget& GetRunBudget();

    // Recomputes the pixels per unit from Unit.
    void UpdatePixelsPerUnit();

    // ---- Test data and error reports (reportdump.cpp). While the debug option is on (until
    // CVXUtility::DisableDebug), failures of runs, printing, exporting and page generation offer
    // to save the report's template with its detail data, so that the report can be looked at
    // offline; only an interactive engine UI is asked, the headless one writes the plain record.
    //
    // Writes "vexil7.txt" (the detail recordset's rows as JSON) and "vexil7.vxf" (a copy of the
    // template reading its detail rows from that file; other connection strings without their
    // credentials) into `folder`, created when missing; an empty folder or "d:" is the private
    // test-data folder of the user's state (0700, files 0600). Then tells the user. False
    // (reported with 26532) while pages are being generated; file failures are thrown.
    bool SaveTestData(const std::u16string& folder, bool plainJson);
    // Asks for a folder (the engine UI's folder dialog) and saves there; a failure is shown with
    // the folder. False when nothing was saved.
    bool SaveTestDataWithDialog();
    // While the debug option is on: saves into the private test-data folder, or, when that
    // fails, asks for a folder. False when nothing was saved.
    bool QuickSaveTestData(bool plainJson);
    // Language text 26552 with the task name, or the text of `textId` with the detail: asked
    // with the offer to save the test data (26547) while the debug option is on and the engine
    // UI is interactive, else shown as an error.
    void ReportUnknownError(const char16_t* taskName);
    void ReportGenerateError(int textId, const std::u16string& detail);

    // ---- The data run (reportdata.cpp). GenerateData and DestroyData bracket every use of the
    // report's data (page generation, printing, exporting, viewing): RunCounter nests them, the
    // data is prepared at the outermost level and released when the counter is back at 0. Each
    // public operation reports its own failures under "Report::<name>".
    // Raises RunCounter; at the outermost level, unless the data is generated already: fires
    // Initialize and runs the report's own query (unless data was loaded before), fetches the
    // detail recordset, fires ProcessBegin, sorts the recordset and lays out the grid's rows.
    // `reload` lets the Initialize event load another template. False when fetching or laying
    // out failed; the level is then ended already (no DestroyData is owed).
    bool GenerateData(bool reload = true);
    bool GenerateDataNoReload() { return GenerateData(false); }
    bool ReloadData() { return GenerateData(true); }
    // GenerateData with reload for a designer's preview, then RunCounter lowered by one again:
    // the data stays generated until the next DestroyData at counter 0.
    bool GenerateDataForDesigner();
    // Lowers RunCounter (never below 0); at 0 releases the run's data: the detail recordset's
    // records, the row layout, the running grid copy, the run's pictures, the load targets, the
    // script host and the created objects that can go, and the data of sub-reports deferred to
    // this run.
    void DestroyData();
    // For a program that fills the recordsets itself: prepares the report for loaded data
    // (PrepareForLoad) unless a run uses the data. False after a reported failure.
    bool PrepareLoadData();
    // Releases data loaded by program (a level raised and ended at once); nothing when no data
    // is loaded.
    void CancelLoadData();
    // Loads an XML, JSON or CSV text (recognised by its content) into the report and its detail
    // recordset; a null text gives true. False after a reported failure.
    bool LoadDataFromXML(const char16_t* text);
    // The same for the text at a file path or web address.
    bool LoadDataFromURL(const char16_t* url);
    // The text at a file path or web address, only fetched; empty after a reported failure.
    std::u16string ExtractXMLFromURL(const char16_t* url);
    // 100 sample records for a designer's preview of a report whose detail recordset is empty:
    // group fields run in groups of 1 to 10 records ("Region 0", "Region 1" ...), the other
    // fields get pseudo-random values.
    void GenerateSampleData();
    // The designer showing this report or a report above it (a host link that is a designer);
    // null when none does.
    IvxReportHost* FindHostingDesigner() const;
    // The row layout of the running detail grid while the data is generated; null otherwise.
    CvxDetailRowLayout* GetRunRowLayout() const;

    // ---- Data texts: named values and load targets (engine/data: namedvalues.cpp, loadtargets.cpp)
    // Readies the report for data loaded by a data text or by program, unless a run is using the
    // data (RunCounter at least 1 and not Initializing): raises PreparationNumber, marks the
    // data fetched (firing Initialize the first time, unless initializing) and opens the detail
    // grid's record store. Failures are thrown.
    void PrepareForLoad();
    // A value for the parameter of that name, else the static box, memo box, barcode or picture
    // box of that name; anything else is ignored.
    void SetNamedValue(const char16_t* name, const CvxVariant& value);
    // The form for values read from data texts. While the image list loads only "image" counts:
    // its Base64 text becomes a picture of the image list ("Failed to load ImageList item" when
    // it does not decode).
    void SetNamedValueText(const char16_t* name, const char16_t* text);
    // Builds the load targets when there are none.
    void BuildLoadTargets();
    // The first target bound to the table name (case ignored); null when none, and then the
    // name "~imagelist~" switches the report into image-list loading (emptying the image list).
    DataLoadTarget* FindLoadTarget(const std::u16string& tableName);
    // Binds the tables of a data text to the load targets.
    void MatchLoadTargets(XmlTableMap& tables);
    // Releases the load targets and leaves image-list loading.
    void DestroyLoadTargets();
    DataLoadTargetList* GetLoadTargets() const { return loadTargets_.get(); }
    bool IsLoadingImageList() const { return imageListLoading_; }

    // ---- Template properties
    std::u16string Title;
    std::u16string Author;
    std::u16string Description;
    std::u16string BackImageFile;
    bool BackImagePreview = false;
    bool BackImagePrint = false;
    int32_t WatermarkAlignment = 3;
    int32_t WatermarkSizeMode = 1;
    bool AlignToGrid = true;
    int32_t GridColsPerUnit = 5;
    int32_t GridRowsPerUnit = 5;
    bool ShowGrid = true;
    int32_t Unit = 1;  // 1 centimetre, 2 inch
    int32_t CodePage = 65001;
    uint32_t BackColor = 0xFFFFFF;
    CVXFont Font;
    int32_t PageDivideCount = 1;
    double PageDivideSpacing = 0;
    bool PageDivideLine = false;
    bool PrintAsDesignPaper = true;
    bool MonoPrint = false;
    bool MirrorMargins = false;
    bool AbortOnError = false;
    bool ContinuePrint = false;
    std::u16string GlobalScript;
    std::u16string InitializeScript;
    std::u16string ProcessBeginScript;
    std::u16string ProcessEndScript;
    std::u16string PageStartScript;
    std::u16string PageEndScript;
    std::u16string BeforeSortScript;
    std::u16string ExportBeginScript;
    std::u16string ExportEndScript;
    std::u16string PrintBeginScript;
    std::u16string PrintEndScript;
    std::u16string PrintPageScript;
    std::u16string GeneratePagesBeginScript;
    std::u16string GeneratePagesEndScript;
    std::u16string ShowPreviewWndScript;
    std::u16string ConnectionString;
    std::u16string QuerySQL;
    std::u16string XmlTableName;
    bool SkipQuery = false;
    std::u16string TOCReportHeader;
    int32_t TOCColumnCount = 1;

    // ---- Texts kept by the report
    std::u16string LatestLoadedFile;
    std::u16string ReportVersion;

    // Child reports whose run data is released with this report's (sub-reports that fetched
    // their own data).
    void DeferDataRelease(CVXReport* child);
    const std::vector<CVXReport*>& GetDeferredDataReleases() const { return deferredReleases_; }
    // While set, DestroyData releases the run but keeps the detail recordset's records: a
    // sub-report whose parent selects its records per parent record runs over them again.
    bool KeepRecordsOnRelease = false;

    // ---- Run state
    bool PageCountUsed = false;
    // The report's data was fetched (or loaded by program) for the current run.
    bool DataFetched = false;
    // The run's sorting, grouping and row layout are prepared.
    bool DataGenerated = false;
    int32_t PreparationNumber = 0;
    // Set by Abort (from any thread), consumed by CheckAbort.
    std::atomic<bool> AbortRequested{false};
    // The running statement's cancel (SetStatementCancel), guarded by its lock.
    std::mutex statementCancelLock_;
    void (*statementCancel_)(void*) = nullptr;
    void* statementCancelContext_ = nullptr;
    // Set while GenerateData runs the Initialize event and the report's own query (and while
    // PrintBegin runs): data loaded then prepares the report although a run is in progress.
    bool Initializing = false;
    // Raised while the ProcessBegin event (script and handler) runs: like Initialize, it comes
    // before the run uses any part of the report, so parts may still be deleted.
    int32_t InProcessBegin = 0;
    bool ShowProgressUI = false;
    // While set, a template may be loaded into the report although a run is in progress (the
    // Initialize event of GenerateData with reload).
    bool ReloadAllowed = false;
    int32_t DisplayMode = kDisplayIdle;
    int32_t RunCounter = 0;  // data runs in progress
    int32_t SaveKind = kSaveKindScrambled;
    double PixelsPerUnitX = 96.0 / 2.54;
    double PixelsPerUnitY = 96.0 / 2.54;

private:
    // CheckAbort once a request is seen.
    void ConsumeAbortRequest(const char16_t* eventName);
    // The frequent events once a script or a receiver wants them (the Fire functions test
    // that first).
    void RaiseBeforePostRecord(CVXRecordset* recordset);
    void RaiseProcessRecord(CVXRecordset* recordset);
    void RaiseFieldGetDisplayText(CVXField* field);
    void RaiseTextBoxGetDisplayText(CVXTextBox* box);
    void RaiseSectionFormat(CVXSection* section);
    // A picture the report holds: owned (deleted when replaced) or shared (its use count is
    // raised while held).
    struct PictureSlot {
        CVXPicture* picture = nullptr;
        bool owned = false;
        void Release();
        // Replaces the picture by an owned one; null keeps the current picture.
        void Adopt(std::unique_ptr<CVXPicture> newPicture);
        void HoldShared(CVXPicture* shared);
        // An owned copy of another slot's picture bytes (none when it holds no picture).
        void CopyFrom(CVXReport* owner, const PictureSlot& other);
    };
    void ResetPropertiesToDefaults();
    void CollectControls(std::vector<CVXControl*>& out);
    bool DecodeChildObject(CvxPropertyDecoderDocBase& decoder, const std::u16string& name);
    bool DecodeChildArray(CvxPropertyDecoderDocBase& decoder, const std::u16string& name);
    bool DecodeImageListArray(CvxPropertyDecoderDocBase& decoder);
    bool DecodeSectionArray(CvxPropertyDecoderDocBase& decoder);
    void ApplyDefaultFont();
    // Printing steps (printing.cpp).
    void PrintBody(int32_t generateStyle, bool showPrintDialog);
    bool StartPrintDoc();
    void EndPrintDoc();
    void CancelPrintDoc();
    bool DoPrint();
    static bool IsOwnGridRecordset(const CVXRecordset* recordset, const CVXObject* grid);

    std::unique_ptr<CVXDetailGrid> detailGrid_;
    std::unique_ptr<CVXPageHeader> pageHeader_;
    std::unique_ptr<CVXPageFooter> pageFooter_;
    CVXReportHeaders reportHeaders_;
    CVXReportFooters reportFooters_;
    CVXParameters parameters_;
    std::unique_ptr<CVXControls> floatControls_;
    PictureSlot backImage_;
    PictureSlot watermark_;
    CVXPrinter printer_;
    CVXImageList imageList_;
    std::shared_ptr<CVXDetailGrid> runningGrid_;
    CvxDetailRowStatusList* rowStatusList_ = nullptr;
    CVXReport* parentReport_ = nullptr;
    CVXSubReport* holdingBox_ = nullptr;
    IvxReportHost* hostLink_ = nullptr;
    bool destroying_ = false;
    CreatedObjectList createdObjects_;
    bool createdListClosed_ = false;
    std::unique_ptr<CvxPropertyDecoderDocBase> decoder_;
    int32_t decoderKind_ = 0;  // the kind the own decoder was prepared for
    std::unique_ptr<CvxPropertyEncoderBase> encoder_;
    std::unique_ptr<CvxPageEngine> pageEngine_;
    std::unique_ptr<CVXExportOption> exportOption_;  // the prepared export
    std::unique_ptr<CVXBinaryObject> exportResult_;  // the last binary export's result
    // Deletes the last binary export's result, telling the script host first.
    void ReleaseExportResult();
    // Frees the prepared option object, telling the script host first.
    void ReleaseExportOption();
    std::unique_ptr<ReportScriptHost> scriptHost_;
    // Handlers running now; a host released meanwhile waits here until they return.
    int32_t scriptRunDepth_ = 0;
    std::unique_ptr<ReportScriptHost> retiredScriptHost_;
    // Set while the host is being made (its global script may fire events).
    bool makingScriptHost_ = false;
    bool untrustedSource_ = false;
    // The numeric address a template loaded from a web address came from.
    std::string templateAddress_;
    // LoadFromURL, or with a budget LoadSubReportTemplate.
    bool LoadFromLocation(const char16_t* pathOrUrl, CvxRunBudget* budget);
    std::unique_ptr<CvxRunBudget> runBudget_;
    std::unique_ptr<CVXGraphics> graphics_;
    std::unique_ptr<CVXUtility> utility_;
    std::unique_ptr<CVXPicture> fileBackImage_;
    bool fileBackImageTried_ = false;
    std::map<std::u16string, std::unique_ptr<CVXPicture>> picturePathCache_;
    // HTML resources read during a run, by location (null: the location failed); layouts may
    // be built on more than one thread.
    std::mutex htmlResourcesLock_;
    std::map<std::u16string, std::shared_ptr<const std::string>> htmlResources_;
    struct RunPictureEntry {
        const CVXControl* box;
        int32_t recordNo;
        CVXPicture* picture;
    };
    // Ordered by box, then record number.
    std::vector<RunPictureEntry> runPictures_;
    std::vector<std::unique_ptr<CVXPicture>> runPictureStore_;
    std::vector<CVXReport*> deferredReleases_;
    VXReportOptions options_;
    std::vector<CVXControl*> controlWalk_;
    size_t controlWalkNext_ = 0;
    std::unique_ptr<marvane::FontCache> fontPool_;
    std::unique_ptr<DataLoadTargetList, DataLoadTargetListDeleter> loadTargets_;
    bool imageListLoading_ = false;
    // A loop print job is open.
    bool loopPrintJob_ = false;
    // The grid whose row layout the data run prepared (the grid owns the layout), and the two
    // steps that prepare and drop it.
    CVXDetailGrid* runLayoutGrid_ = nullptr;
    void PrepareRunRowLayout(CVXDetailGrid* grid);
    void ReleaseRunRowLayout();
};

}  // namespace vexil
