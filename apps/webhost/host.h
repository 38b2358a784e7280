// What the web print client drives, as three interfaces: the report (IWebReport, with the export
// option objects of its exports and the events it raises), the print viewer that previews it
// (IWebViewer) and the client's own frame window (IWebFrame). The request code of the client
// sees nothing else of the engine or the window system, so it runs on test doubles as on the
// engine's report (enginereport.h).
//
// All calls come from the request thread, and so do the report's events (they are raised inside
// the report's runs that the request thread starts). Properties are set by their object-model
// names ("MinColumnWidth", "PrinterName"); a setter answers false for a name the object does not
// have. Nothing here throws; failures answer false, empty texts or null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexil::webhost {

// Properties set and read by name.
class IWebProperties {
public:
    virtual ~IWebProperties() = default;
    virtual bool SetBool(std::u16string_view name, bool value) = 0;
    virtual bool SetInt(std::u16string_view name, int32_t value) = 0;
    virtual bool SetNumber(std::u16string_view name, double value) = 0;
    virtual bool SetText(std::u16string_view name, const std::u16string& value) = 0;
    // False (and `out` untouched) for a name the object does not have.
    virtual bool GetBool(std::u16string_view name, bool& out) = 0;
    virtual bool GetInt(std::u16string_view name, int32_t& out) = 0;
    virtual bool GetText(std::u16string_view name, std::u16string& out) = 0;
};

// The option object of one export, handed to the export events.
class IWebExportOption : public IWebProperties {
public:
    // tagVXExportType: 1 spreadsheet, 2 text, 3 HTML, 4 RTF, 5 PDF, 6 CSV, 7 image.
    virtual int32_t GetExportType() = 0;
    // Whether the option has the cell-grid properties (every type but PDF and image).
    virtual bool IsCellOption() = 0;
};

// The events the client reports to the page, raised during the report's runs.
class IWebReportEvents {
public:
    virtual ~IWebReportEvents() = default;
    virtual void OnInitialize() = 0;
    virtual void OnGeneratePagesBegin() = 0;
    virtual void OnGeneratePagesEnd() = 0;
    virtual void OnPrintBegin() = 0;
    virtual void OnPrintEnd() = 0;
    virtual void OnExportBegin(IWebExportOption& option) = 0;
    virtual void OnExportEnd(IWebExportOption& option) = 0;
};

// The objects of a report that receive event scripts (see scripts.h).
enum class WebScriptTarget {
    kReport,           // the report itself; `name` unused
    kDetailRecordset,  // the detail grid's recordset
    kField,            // the field the report's FieldByName finds for `name`
    kGroup,            // the detail grid's group of that name
    kControl,          // the control of that name
    kTextBox,          // the control of that name, which must be a text box
    kPageHeader,
    kPageFooter,
    kColumnTitle,      // the detail grid's column title section
    kColumnContent,    // the detail grid's column content section
    kGroupHeader,      // the header section of the detail grid's group `name`
    kGroupFooter,
    kNamedSection,     // the report header of that name, else the report footer of that name
};

enum class WebScriptResult { kDone, kNotFound, kWrongKind };

class IWebReport {
public:
    virtual ~IWebReport() = default;
    // The receiver of the report's events (null: none); borrowed.
    virtual void SetEventSink(IWebReportEvents* sink) = 0;

    virtual void Clear() = 0;
    virtual bool IsBlank() = 0;
    virtual bool GetDataLoaded() = 0;
    virtual std::u16string GetTitle() = 0;
    virtual void SetLanguage(int32_t language) = 0;

    // A template from a web address (already judged by the client's address rules), from a text
    // the page sent, data text, data from a web address.
    virtual bool LoadFromURL(const std::u16string& url) = 0;
    virtual bool LoadFromStr(const std::u16string& text) = 0;
    virtual bool LoadDataFromXML(const std::u16string& text) = 0;
    virtual bool LoadDataFromURL(const std::u16string& url) = 0;
    virtual void CancelLoadData() = 0;
    // The report's QuerySQL, and that of its detail grid's recordset (empty without one).
    virtual std::u16string GetQuerySQL() = 0;
    virtual std::u16string GetDetailQuerySQL() = 0;

    // Report sets: adds the report header "reportheader<n>" holding the sub-report
    // "subreport<n>" that fills it (its own page settings, a new worksheet in spreadsheets) and
    // returns the sub-report's report (borrowed from this report); null on failure.
    virtual IWebReport* AddSubReportHeader(int32_t n) = 0;
    // The report of the sub-report control of that name; null when there is none.
    virtual IWebReport* FindSubReport(const std::u16string& name) = 0;

    // Event scripts: sets the script `property` ("InitializeScript", "FormatScript" ...) of the
    // target object (an empty code clears it).
    virtual bool HasDetailGrid() = 0;
    virtual WebScriptResult SetScript(WebScriptTarget target, const std::u16string& name,
                                      const std::u16string& property,
                                      const std::u16string& code) = 0;

    // Runs: printing (without dialogs in this build) and exports into a file.
    virtual void Print(bool showPrintDialog) = 0;
    virtual bool ExportDirect(int32_t exportType, const std::u16string& fileName,
                              bool showOptionDialog) = 0;

    // The report's printer object (PrinterName, Collate, Copies, PaperName, PaperSize ...).
    virtual IWebProperties& Printer() = 0;

    // The utility object's printer lists (1-based) and the scripts' response object.
    virtual int32_t GetPrinterCount() = 0;
    virtual std::u16string GetPrinterName(int32_t index) = 0;
    virtual int32_t GetPrinterPaperCount(const std::u16string& printer) = 0;
    virtual std::u16string GetPrinterPaperName(int32_t index) = 0;
    // The compact JSON text of the response object; the object is empty afterwards.
    virtual std::u16string TransferResponse() = 0;
};

// The print viewer control (EditMode, GenerateStyle, ShowToolbar ... as properties).
class IWebViewer : public IWebProperties {
public:
    // Generates and shows the report's pages; false when the preview cannot run.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() = 0;
    virtual void UpdateLanguage() = 0;
    virtual void ResetToolbar() = 0;
    virtual void AddToolbarControl(int32_t controlType) = 0;
    virtual void RemoveToolbarControl(int32_t controlType) = 0;
    virtual void UpdateToolbar() = 0;
};

// The client's frame: its window, tray icon and the desktop services it starts.
class IWebFrame {
public:
    virtual ~IWebFrame() = default;
    virtual void ShowProgram() = 0;
    virtual void HideProgram() = 0;
    virtual void SetTitle(const std::u16string& title) = 0;
    // The window menu shown or not; the command ids greyed (the print and export items).
    virtual void SetMenu(bool shown) = 0;
    virtual void GreyMenuItems(const int32_t* ids, int count) = 0;
    virtual void InstallTrayIcon() = 0;
    virtual void RemoveTrayIcon() = 0;
    // A start command that failed (no page to tell): the failure dialog's texts.
    virtual void ShowFailure(const std::u16string& parameterText,
                             const std::u16string& errorText) = 0;
    // Opens a finished export file (an absolute path inside the export folder) with the
    // desktop's application for its type; false when it cannot.
    virtual bool OpenDocument(const std::u16string& path) = 0;
    // The program is asked to end.
    virtual void RequestExit() = 0;
};

}  // namespace vexil::webhost
