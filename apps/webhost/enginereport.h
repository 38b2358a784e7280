// IWebReport on the engine's own report (CVXReport of the server-flavoured engine): the web
// print client's report for as long as the desktop component is not there.
//
// The report and every report below it run as untrusted sources: their scripts get no file
// access, their data and pictures come from the hosts the data-location policy allows, and a
// database connection is refused. Failures are reported by the engine (its log) and answered
// with the neutral values.
#pragma once

#include <memory>
#include <vector>

#include "apps/webhost/host.h"

namespace vexil {
class CVXReport;
}

namespace vexil::webhost {

class EngineWebReport;

// Starts the server engine's module once; false (with the module's own report on stdout) when
// it cannot start.
bool StartWebEngine();

// A new report of the started engine, with the client's event link; null when the engine cannot
// start.
std::unique_ptr<EngineWebReport> CreateEngineWebReport();

class EngineWebReport final : public IWebReport {
public:
    // Over `report`, owned when `owned` (a sub-report's report is its box's).
    EngineWebReport(CVXReport* report, bool owned);
    ~EngineWebReport() override;
    EngineWebReport(const EngineWebReport&) = delete;
    EngineWebReport& operator=(const EngineWebReport&) = delete;

    CVXReport* Engine() const { return report_; }

    void SetEventSink(IWebReportEvents* sink) override;
    void Clear() override;
    bool IsBlank() override;
    bool GetDataLoaded() override;
    std::u16string GetTitle() override;
    void SetLanguage(int32_t language) override;
    bool LoadFromURL(const std::u16string& url) override;
    bool LoadFromStr(const std::u16string& text) override;
    bool LoadDataFromXML(const std::u16string& text) override;
    bool LoadDataFromURL(const std::u16string& url) override;
    void CancelLoadData() override;
    std::u16string GetQuerySQL() override;
    std::u16string GetDetailQuerySQL() override;
    IWebReport* AddSubReportHeader(int32_t n) override;
    IWebReport* FindSubReport(const std::u16string& name) override;
    bool HasDetailGrid() override;
    WebScriptResult SetScript(WebScriptTarget target, const std::u16string& name,
                              const std::u16string& property, const std::u16string& code) override;
    void Print(bool showPrintDialog) override;
    bool ExportDirect(int32_t exportType, const std::u16string& fileName,
                      bool showOptionDialog) override;
    IWebProperties& Printer() override;
    int32_t GetPrinterCount() override;
    std::u16string GetPrinterName(int32_t index) override;
    int32_t GetPrinterPaperCount(const std::u16string& printer) override;
    std::u16string GetPrinterPaperName(int32_t index) override;
    std::u16string TransferResponse() override;

private:
    class HostLink;
    class PrinterProperties;
    IWebReport* Wrap(CVXReport* child);

    CVXReport* report_;
    bool owned_;
    std::unique_ptr<HostLink> link_;
    std::unique_ptr<PrinterProperties> printer_;
    // Wrappers of sub-reports' reports handed out; dropped when the report is cleared.
    std::vector<std::unique_ptr<EngineWebReport>> children_;
};

}  // namespace vexil::webhost
