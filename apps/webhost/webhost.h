// The web print client's requests: start commands, WebSocket messages taken apart into options,
// templates and data, function calls, previews, prints and exports, the report events sent back
// to the page, and the replies.
//
// Threads: every request runs on the one request thread (executor.h), in the order requests
// come; a session's message is sent there and its session waits, except a message beginning
// with {"type":"update", which is posted with its own copy of the text. Each request is parsed
// into an object of its own, which becomes the current request (the report events of later
// runs use it). The current session (where replies and events go) is guarded; a reply to a
// session that has ended is dropped.
//
// Safety: a request's "report", "data" and "baseurl" may only name http or https addresses of
// the requesting page's own origin or of the TemplateHosts setting; templates run as untrusted
// sources (their data and pictures from those hosts only, scripts without file access); exports
// are written only into the export folder under a plain file name and opened by the desktop
// only when asked and when they are what the export wrote. A failed WebSocket request is
// answered {"type":"error","error":...,"reportid":...}; a failed start command goes to the
// frame's failure display.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "apps/webhost/executor.h"
#include "apps/webhost/host.h"
#include "apps/webhost/settings.h"
#include "apps/webhost/wsserver.h"

namespace marvane {
class CmvObjectJson;
class CmvJsonObjectNode;
}  // namespace marvane

namespace vexil::webhost {

class WebLog;

class WebHost final : public IWebMessageHandler, public IWebReportEvents {
public:
    WebHost(const WebHostSettings& settings, IWebReport& report, IWebViewer* viewer,
            IWebFrame& frame, WebLog* log);
    ~WebHost() override;
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    // Starts the request thread. Requests may be run on the calling thread without it (tests).
    void StartRequestThread();
    // Stops the socket service (its sessions first), then the request thread.
    void Shutdown();

    // The WebSocket service (started once; later calls do nothing). False when it cannot listen.
    bool StartSocketService();
    bool IsSocketServiceRunning() const;
    uint16_t SocketPort() const;
    WebSocketServer* Server();

    // Runs a start command (a program's argument text, or a whole command line with
    // `withProgramPath`) on the request thread and returns its result. The exit command asks the
    // frame to end the program; a vxwebhost:// URL only starts the socket service.
    bool RunStartCommand(std::u16string_view text, bool withProgramPath);
    bool ExitRequested() const { return exitRequested_.load(); }

    // Runs one WebSocket message from `peer` as the request thread does (on the calling thread).
    void RunPeerMessage(const std::shared_ptr<IWebPeer>& peer, const std::u16string& text);
    // Forgets the peer as the current session when it is.
    void ForgetPeer(const IWebPeer* peer);

    // The parts of a request, on the request thread (public for tests).
    bool ProcessRequestPackage(const std::u16string& text, std::u16string& error);
    bool ExecuteRequest(std::u16string& error);
    bool ParseStartCommand(std::u16string_view commandLine, std::u16string& error);
    bool RunProtocolUrl(std::u16string_view arguments, std::u16string& error);
    bool ParseRequestJson(std::u16string_view text, std::u16string& error);
    const marvane::CmvJsonObjectNode& CurrentRequest() const;
    // The name of an export file: the request's "filename", else the title,
    // else "vexil", made plain, with the extension unless it ends with it; not yet placed.
    std::u16string BuildExportFileName(const std::u16string& extension);
    uint32_t EventMask() const { return eventMask_; }
    bool EndMessageFlag() const { return endMessageFlag_; }
    // The path of the last export written, empty when none.
    const std::u16string& LastExportPath() const { return lastExportPath_; }

    // IWebMessageHandler (session threads).
    void OnTextMessage(const std::shared_ptr<WebSession>& session, std::string&& utf8) override;
    void OnSessionEnded(const std::shared_ptr<WebSession>& session) override;

    // IWebReportEvents (request thread, inside the report's runs).
    void OnInitialize() override;
    void OnGeneratePagesBegin() override;
    void OnGeneratePagesEnd() override;
    void OnPrintBegin() override;
    void OnPrintEnd() override;
    void OnExportBegin(IWebExportOption& option) override;
    void OnExportEnd(IWebExportOption& option) override;

private:
    // Replies: the object with `key` = `text` and the request's "reportid", to the current
    // session; false when there is none or it has gone.
    bool SendReply(marvane::CmvJsonObjectNode& reply, const char16_t* key, const std::u16string& text);
    void SendErrorReply(const std::u16string& error);
    bool RunFunctionCall(std::u16string& error);
    void UpdateEventSubscription();
    void SendEventMessage(const char16_t* name, uint32_t bit);
    // Options (options.cpp).
    void ApplyExportOptions(IWebExportOption& option);
    void ApplyPrinterOptions();
    void ApplyUiOptions();
    void ApplyViewerOptions();
    // Scripts (scripts.cpp): raises CvxException with the injection's message.
    void InjectEventScripts(IWebReport& target);
    // Template packages (package.cpp).
    size_t LoadTemplatePackage(IWebReport& report, std::u16string_view text, size_t start,
                               size_t end);
    void LoadReportData(IWebReport& report, std::u16string_view text, size_t start, size_t end);
    void LoadReportSet(std::u16string_view text, size_t arrayStart);
    // The address rules for "report", "data" and "baseurl"; throws CvxException when refused.
    void CheckFetchAddress(const std::u16string& url, const char* what);
    // Exports (exportfiles.cpp).
    std::u16string MakeExportFileName(IWebExportOption& option);
    // Hands a finished export to the desktop when it is a plain file of the export folder.
    void OpenExportedFile(const std::u16string& path);
    void ApplyDataLocationPolicy();
    std::shared_ptr<IWebPeer> CurrentPeer() const;

    WebHostSettings settings_;
    IWebReport& report_;
    IWebViewer* viewer_;
    IWebFrame& frame_;
    WebLog* log_;
    WebExecutor executor_;
    mutable std::mutex serverLock_;  // the server's pointer (started on the request thread)
    std::unique_ptr<WebSocketServer> server_;
    std::unique_ptr<marvane::CmvObjectJson> request_;
    // The current session and the origin of the request that runs.
    mutable std::mutex peerLock_;
    std::shared_ptr<IWebPeer> currentPeer_;
    std::string requestOrigin_;
    uint32_t eventMask_ = 0;
    bool endMessageFlag_ = true;
    bool trayIconShown_ = true;
    std::atomic<bool> exitRequested_{false};
    // The export that runs: the path it was given and whether it is to be opened.
    std::u16string lastExportPath_;
    std::u16string runningExportPath_;
    bool openWhenExported_ = false;
    std::string exportError_;
};

}  // namespace vexil::webhost
