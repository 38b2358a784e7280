/*
 * Takes requests from web pages and start commands, and turns them into previews, prints, exports
 * and function replies on one report. A text message goes from OnTextMessage through executor_ to
 * RunPeerMessage; ProcessRequestPackage then parses its options, loads a template and data carried
 * in the message, and ExecuteRequest fetches what is named by address and runs the output. The
 * parsed options and the page's origin are members without a lock, so requests must run one at a
 * time. The current peer and the server are also used from other threads and have a mutex each.
 * Failures come back as an error text, which RunPeerMessage sends to the page.
 */
#include "apps/webhost/webhost.h"

#include "apps/webhost/exportfiles.h"
#include "apps/webhost/requesttext.h"
#include "apps/webhost/weblog.h"
#include "apps/webhost/weburl.h"
#include "core/encodings.h"
#include "core/exceptions.h"
#include "core/json.h"
#include "engine/model/report/binaryio.h"

namespace vexil::webhost {

using marvane::CmvJsonObjectNode;
using marvane::CvxException;

namespace {

// The texts of request processing (the client's own).
constexpr char16_t kTextNoOptions[] = u"报表数据包格式错误，查找选项参数失败。";
constexpr char16_t kTextJsonFailed[] = u"解析JSON参数包失败，原因：";
constexpr char16_t kTextNoTemplate[] = u"参数中没有指定报表模板(report)。";
constexpr char16_t kTextTemplateUrlFailed[] = u"载入报表模板失败，报表模板URL：";
constexpr char16_t kTextDataUrlFailed[] = u"载入报表数据失败，报表数据URL：";
constexpr char16_t kTextBadType[] = u"参数 'type' 不正确，不能为：";
constexpr char16_t kTextUnknownRunError[] = u"发生未知的错误，生成报表失败！";
constexpr char16_t kTextUnknownParseError[] = u"发生未知的错误，解析报表数据包失败！";
constexpr char16_t kTextNoPapers[] =
    u"指定的打印机没有获取到纸张信息，可能是打印机(printer)参数错误!";
constexpr char16_t kTextBadFunction[] = u"没有指定函数fun)，或函数名称错误!";
constexpr char16_t kTextBadScheme[] = u"参数中的URL协议名称不对。";
constexpr char16_t kTextStartFailed[] = u"启动程序的参数不正确，请联系软件开发者！";
constexpr char16_t kTextSocketFailed[] = u"启动WEB报表客户端的 SOCKET 服务失败！";
constexpr char16_t kTextNoPreview[] =
    u"The preview is not available: this web print client runs without its print viewer "
    u"window. Print or export the report instead.";
constexpr char16_t kTextExportFailed[] = u"The export did not write a file.";

// The text of a message that is posted instead of sent.
constexpr std::string_view kUpdatePrefix = "{\"type\":\"update\"";

struct ExportWord {
    const char16_t* type;
    int32_t number;
};
// The number is the export type given to ExportDirect. None of them is 0, which ExecuteRequest
// uses for "no export word".
constexpr ExportWord kExportWords[] = {{u"xls", 1}, {u"txt", 2}, {u"htm", 3}, {u"rtf", 4},
                                       {u"pdf", 5}, {u"csv", 6}, {u"img", 7}};

// A text of the page cut for the log: at most 64 characters, as the page sent them.
std::string ShortForLog(const std::u16string& text) {
    std::u16string cut = text.substr(0, 64);
    // The cut at 64 units can fall inside a surrogate pair, and the half left over has no valid
    // UTF-8 form.
    marvane::ReplaceUnpairedSurrogates(cut);
    return marvane::Utf16ToUtf8(cut);
}

// Folds only the letters A to Z, which is enough for a URL scheme and does not depend on the
// locale.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t a = text[i], b = prefix[i];
        if (a >= u'A' && a <= u'Z') a = char16_t(a - u'A' + u'a');
        if (b >= u'A' && b <= u'Z') b = char16_t(b - u'A' + u'a');
        if (a != b) return false;
    }
    return true;
}

}  // namespace

// The settings are copied, so the export folder filled in here does not reach the caller's struct.
// The report must outlive the host, because the destructor still calls it. The viewer and the log
// may be null and are tested before each use.
WebHost::WebHost(const WebHostSettings& settings, IWebReport& report, IWebViewer* viewer,
                 IWebFrame& frame, WebLog* log)
    : settings_(settings),
      report_(report),
      viewer_(viewer),
      frame_(frame),
      log_(log),
      request_(std::make_unique<marvane::CmvObjectJson>()) {
    if (settings_.exportFolder.empty()) settings_.exportFolder = DefaultExportFolder();
    report_.SetEventSink(this);
}

// Work is stopped before the sink is taken away, so that a request still running keeps its event
// handler. Without the last step the report would hold a pointer to a destroyed host.
WebHost::~WebHost() {
    Shutdown();
    report_.SetEventSink(nullptr);
}

void WebHost::StartRequestThread() { executor_.Start(); }

void WebHost::Shutdown() {
    // The server goes first so that it stops bringing in messages before the executor ends. Its
    // Stop runs without serverLock_, which Server() has already released.
    if (WebSocketServer* server = Server()) server->Stop();
    executor_.Stop();
}

bool WebHost::StartSocketService() {
    // Held for the whole start, so two callers at once cannot both create a server. A second call
    // finds the running one and returns true.
    std::lock_guard<std::mutex> guard(serverLock_);
    if (server_ && server_->IsRunning()) return true;
    auto server = std::make_unique<WebSocketServer>(settings_, *this, log_);
    std::string error;
    if (!server->Start(error)) {
        if (log_) log_->Exception(error);
        return false;
    }
    // An old server that no longer runs is replaced only once the new one has started, so a failed
    // start leaves the old object in place.
    if (server_) server_->Stop();
    server_ = std::move(server);
    return true;
}

// The lock covers only the reading of the pointer. The object lives until StartSocketService
// replaces it or the host is destroyed, so the pointer should not be kept.
WebSocketServer* WebHost::Server() {
    std::lock_guard<std::mutex> guard(serverLock_);
    return server_.get();
}

bool WebHost::IsSocketServiceRunning() const {
    std::lock_guard<std::mutex> guard(serverLock_);
    return server_ && server_->IsRunning();
}

uint16_t WebHost::SocketPort() const {
    std::lock_guard<std::mutex> guard(serverLock_);
    return server_ ? server_->Port() : 0;
}

// The reference is valid until request_ is replaced, which parsing a request does even on failure.
// ExecuteRequest holds it for its whole run, so nothing called from there may parse another
// request.
const CmvJsonObjectNode& WebHost::CurrentRequest() const { return request_->object(); }

// Hands out a shared pointer, so a session that ends during a reply stays alive as an object until
// the caller is done with it.
std::shared_ptr<IWebPeer> WebHost::CurrentPeer() const {
    std::lock_guard<std::mutex> guard(peerLock_);
    return currentPeer_;
}

void WebHost::ForgetPeer(const IWebPeer* peer) {
    std::lock_guard<std::mutex> guard(peerLock_);
    // Compares identity, so the end of one session does not take the reply target away from a
    // request of another.
    if (currentPeer_.get() == peer) currentPeer_.reset();
}

// ---- Session messages ---------------------------------------------------------------------------

void WebHost::OnTextMessage(const std::shared_ptr<WebSession>& session, std::string&& utf8) {
    // The session validated the text as UTF-8.
    std::u16string text = ValidUtf8ToUtf16(utf8);
    // The task keeps this pointer, so the session object outlives its connection while the request
    // waits in the queue.
    std::shared_ptr<IWebPeer> peer = session;
    // An exact comparison of bytes: a space after the colon or another key in front makes the
    // message an ordinary one. It has to come before the text is cleared.
    const bool posted = utf8.compare(0, kUpdatePrefix.size(), kUpdatePrefix) == 0;
    utf8.clear();
    // Frees the UTF-8 copy before the request runs, as a message with a template and data can be
    // large and would otherwise be held twice.
    utf8.shrink_to_fit();
    auto task = [this, peer, text = std::move(text)] { RunPeerMessage(peer, text); };
    const bool queued = posted ? executor_.Post(std::move(task)) : executor_.Send(std::move(task));
    if (!queued && log_)
        log_->Step("SessionID=" + std::to_string(session->Id()) +
                   " request dropped: the client is ending");
}

void WebHost::OnSessionEnded(const std::shared_ptr<WebSession>& session) {
    ForgetPeer(session.get());
}

void WebHost::RunPeerMessage(const std::shared_ptr<IWebPeer>& peer, const std::u16string& text) {
    {
        // The lock is dropped right after the assignment. CurrentPeer() takes the same mutex
        // during the request, and std::mutex may not be locked twice by one thread.
        std::lock_guard<std::mutex> guard(peerLock_);
        currentPeer_ = peer;
    }
    // The origin decides which addresses this request may fetch from. It is set anew for each
    // message, and is empty without a peer, so that no request inherits the origin of the one
    // before.
    requestOrigin_ = peer ? peer->PeerOrigin() : std::string();
    std::u16string error;
    bool ok = false;
    try {
        ok = ProcessRequestPackage(text, error);
    } catch (const std::exception& e) {
        // Exceptions end here as error texts, so one failed request does not break the thread that
        // runs the next.
        error = marvane::BuildExceptionMessage(e);
    } catch (...) {
        error = kTextUnknownParseError;
    }
    if (!ok) {
        // Only the length of the error is logged, since its text can hold parts of the page's
        // data.
        if (log_)
            log_->Step("SessionID=" + std::to_string(peer ? peer->PeerId() : 0) +
                       " request failed, reportid=" +
                       ShortForLog(ReadTextOption(CurrentRequest(), u"reportid")) +
                       ", error length=" + std::to_string(error.size()));
        SendErrorReply(error);
    }
}

// ---- Replies -------------------------------------------------------------------------------------

bool WebHost::SendReply(CmvJsonObjectNode& reply, const char16_t* key, const std::u16string& text) {
    // A page that has gone away gets no reply, and the caller sees false. The reportid of the
    // request is sent back so that the page can match the reply to its request.
    std::shared_ptr<IWebPeer> peer = CurrentPeer();
    if (!peer) return false;
    reply.SetString(key, text);
    const std::u16string reportId = ReadTextOption(CurrentRequest(), u"reportid");
    if (!reportId.empty()) reply.SetString(u"reportid", reportId);
    std::u16string json;
    reply.Write(json, nullptr, nullptr);
    // Texts from the page or the report can hold half a surrogate pair, which must be replaced
    // before the conversion to UTF-8.
    marvane::ReplaceUnpairedSurrogates(json);
    return peer->SendMessage(marvane::Utf16ToUtf8(json));
}

void WebHost::SendErrorReply(const std::u16string& error) {
    CmvJsonObjectNode reply;
    reply.SetString(u"error", error);
    SendReply(reply, u"type", u"error");
}

bool WebHost::RunFunctionCall(std::u16string& error) {
    const std::u16string fun = ReadTextOption(CurrentRequest(), u"fun");
    CmvJsonObjectNode reply;
    reply.SetString(u"fun", fun);
    if (fun == u"Printers") {
        const int32_t count = report_.GetPrinterCount();
        reply.SetInteger(u"count", count);
        marvane::CmvJsonArrayNode* list = reply.AddArrayNode(u"printers");
        // Printers, like the papers below, are numbered from 1 to count inclusive.
        for (int32_t i = 1; i <= count; ++i)
            list->AddObjectNode()->SetString(u"name", report_.GetPrinterName(i));
    } else if (fun == u"PrinterPapers") {
        const int32_t count =
            report_.GetPrinterPaperCount(ReadTextOption(CurrentRequest(), u"printer"));
        // No papers is treated as an error, most likely a wrong printer name. The names are then
        // asked for by index alone, so they must follow the count call that names the printer.
        if (count < 1) {
            error = kTextNoPapers;
            reply.SetString(u"error", error);
        } else {
            reply.SetInteger(u"count", count);
            marvane::CmvJsonArrayNode* list = reply.AddArrayNode(u"papers");
            for (int32_t i = 1; i <= count; ++i)
                list->AddObjectNode()->SetString(u"name", report_.GetPrinterPaperName(i));
        }
    } else if (fun == u"StopPreview") {
        // The viewer stops before the report is cleared, so that it does not show a report that is
        // being emptied.
        if (viewer_) viewer_->Stop();
        report_.Clear();
        frame_.HideProgram();
    } else {
        error = kTextBadFunction;
        reply.SetString(u"error", error);
    }
    // The reply carries any error itself.
    SendReply(reply, u"type", u"fun");
    // True even for an unknown function or missing papers: with false, RunPeerMessage would send a
    // second reply of type "error" for the same request.
    return true;
}

// ---- Requests ------------------------------------------------------------------------------------

bool WebHost::ParseRequestJson(std::u16string_view text, std::u16string& error) {
    auto parsed = std::make_unique<marvane::CmvObjectJson>();
    try {
        if (!parsed->Parse(text)) {
            // The old options are dropped on failure. Otherwise the error reply would carry the
            // reportid of the previous request.
            request_ = std::make_unique<marvane::CmvObjectJson>();
            error = std::u16string(kTextJsonFailed) + u"no JSON object";
            return false;
        }
    } catch (const marvane::CmvException& e) {
        request_ = std::make_unique<marvane::CmvObjectJson>();
        error = std::u16string(kTextJsonFailed) + e.message();
        return false;
    }
    request_ = std::move(parsed);
    return true;
}

// The message starts with a JSON object of options. Behind it may follow a template and data, or a
// '[' that opens a report set. An option "report" or "data" means that the part is fetched by
// address in ExecuteRequest and not taken from the message.
bool WebHost::ProcessRequestPackage(const std::u16string& text, std::u16string& error) {
    const std::u16string_view view(text);
    const size_t start = SkipWhiteSpace(view, 0);
    // The end is one past the closing brace. For {"type":"pdf"} without leading blanks, start is 0
    // and end is 14, so the options are the 14 characters between them and the rest begins at 14.
    const size_t end = FindJsonObjectEnd(view, start);
    if (end == std::u16string_view::npos) {
        request_ = std::make_unique<marvane::CmvObjectJson>();
        error = kTextNoOptions;
        return false;
    }
    if (!ParseRequestJson(view.substr(start, end - start), error)) return false;
    const std::u16string type = ReadTextOption(CurrentRequest(), u"type", u"preview");
    if (log_) {
        const std::shared_ptr<IWebPeer> peer = CurrentPeer();
        log_->Step("SessionID=" + std::to_string(peer ? peer->PeerId() : 0) +
                   " request type=" + ShortForLog(type) +
                   " reportid=" + ShortForLog(ReadTextOption(CurrentRequest(), u"reportid")) +
                   " length=" + std::to_string(text.size()));
    }
    if (type == u"fun") return RunFunctionCall(error);
    // Function calls, "ui" and "update" leave before the viewer is stopped, so they can be sent
    // while a preview is open. The other types take over the report, and the viewer has to let go
    // of it first.
    if (type == u"ui" || type == u"update") return ExecuteRequest(error);
    if (viewer_) viewer_->Stop();
    try {
        const size_t after = SkipWhiteSpace(view, end);
        if (after < view.size() && view[after] == u'[') {
            LoadReportSet(view, after);
        } else {
            // Data begins right after the options unless a template stands there; then
            // LoadTemplatePackage returns the place where the data begins.
            size_t dataStart = end;
            // A message with nothing behind its options names no template: the executor
            // uses the one loaded, or says that none is given.
            if (!HasOption(CurrentRequest(), u"report") && after < view.size()) {
                dataStart = LoadTemplatePackage(report_, view, end, view.size());
                // Scripts go in before the data is read, as they do for a template loaded by
                // address.
                InjectEventScripts(report_);
            }
            if (!HasOption(CurrentRequest(), u"data"))
                LoadReportData(report_, view, dataStart, view.size());
        }
    } catch (const marvane::CmvException& e) {
        error = e.message();
        return false;
    } catch (...) {
        error = kTextUnknownParseError;
        return false;
    }
    return ExecuteRequest(error);
}

// Throws when the address is refused, so callers need no test of their own. ExecuteRequest turns
// the exception into the error of the request. The address is shown in the form AddressForLog
// gives it.
void WebHost::CheckFetchAddress(const std::u16string& url, const char* what) {
    const std::string utf8 = marvane::Utf16ToUtf8(url);
    if (IsFetchAllowed(utf8, requestOrigin_, settings_.templateHosts)) return;
    throw CvxException(marvane::Utf8ToUtf16(
        std::string("The ") + what + " location '" + AddressForLog(utf8) +
        "' is refused: a page may name only http or https addresses of its own origin or of "
        "the hosts in the TemplateHosts setting."));
}

// Passes on the hosts this page may use for data locations that the report opens by itself, beside
// the two addresses CheckFetchAddress tests. The list depends on the page's origin, so it is set
// for each request before anything is fetched.
void WebHost::ApplyDataLocationPolicy() {
    VXDataLocationPolicy policy;
    policy.mode = kDataLocationRestricted;
    policy.hosts = AllowedFetchHosts(requestOrigin_, settings_.templateHosts);
    SetDataLocationPolicy(policy);
}

// Runs the request held in request_. Steps go in a fixed order: template, scripts, data, printer
// options, output. An early return with false has the reason in the error text.
bool WebHost::ExecuteRequest(std::u16string& error) {
    const CmvJsonObjectNode& request = CurrentRequest();
    if (!IsSocketServiceRunning() && !ReadBoolOption(request, u"disableWebsocket", false))
        StartSocketService();
    // With no data loaded and no options there is nothing to do, which counts as success.
    if (!report_.GetDataLoaded() && request.Count() == 0) return true;
    // Placed before the "ui" and "update" exits so that these requests can change which events the
    // page gets. For "update" this is all that happens.
    UpdateEventSubscription();
    const std::u16string type = ReadTextOption(request, u"type", u"preview");
    try {
        if (type == u"ui") {
            ApplyUiOptions();
            return true;
        }
        if (type == u"update") return true;
        const std::u16string base = ReadTextOption(request, u"baseurl");
        std::u16string reportText = ReadTextOption(request, u"report");
        std::u16string dataText = ReadTextOption(request, u"data");
        // The base is simply put in front, without adding a slash: "rep/" and "a.json" give
        // "rep/a.json". Empty values stay empty, or a base alone would look like a named template.
        if (!reportText.empty()) reportText = base + reportText;
        if (!dataText.empty()) dataText = base + dataText;
        ApplyDataLocationPolicy();
        if (reportText.empty()) {
            // Without an address the report already loaded is used, be it from this message or an
            // earlier one. Only a blank report is an error.
            if (report_.IsBlank()) {
                error = kTextNoTemplate;
                return false;
            }
        } else {
            // Tests the joined address, so a foreign host in "baseurl" is refused as well.
            CheckFetchAddress(reportText, "template");
            if (!report_.LoadFromURL(reportText)) {
                error = std::u16string(kTextTemplateUrlFailed) +
                        marvane::Utf8ToUtf16(AddressForLog(marvane::Utf16ToUtf8(reportText)));
                return false;
            }
            // Only a template loaded by address gets its scripts here; one carried in the message
            // has them from ProcessRequestPackage.
            InjectEventScripts(report_);
        }
        if (!dataText.empty()) {
            CheckFetchAddress(dataText, "data");
            if (ReadBoolOption(request, u"selfsql", false)) {
                std::u16string first = report_.GetQuerySQL();
                std::u16string second = report_.GetDetailQuerySQL();
                // When only the detail query exists it moves to the first place, so the server
                // finds it under QuerySQL, and QuerySQL2 is sent only when there are two.
                if (first.empty()) first.swap(second);
                if (!first.empty()) {
                    std::u16string encoded;
                    if (!PercentEncodeComponent(first, encoded))
                        throw CvxException(u"The report's query text cannot be sent: it holds half "
                                           u"of a surrogate pair.");
                    dataText += (dataText.find(u'?') == std::u16string::npos ? u"?" : u"&");
                    dataText += u"QuerySQL=" + encoded;
                    if (!second.empty()) {
                        if (!PercentEncodeComponent(second, encoded))
                            throw CvxException(u"The report's query text cannot be sent: it holds "
                                               u"half of a surrogate pair.");
                        dataText += u"&QuerySQL2=" + encoded;
                    }
                }
            }
            std::u16string params = ReadTextOption(request, u"dataUrlParams");
            // Leading marks are dropped because the right one is added below. With "?id=5", the
            // address "d.json" becomes "d.json?id=5" and "d.json?a=1" becomes "d.json?a=1&id=5".
            while (!params.empty() && (params.front() == u'?' || params.front() == u'&'))
                params.erase(0, 1);
            if (!params.empty())
                dataText += (dataText.find(u'?') == std::u16string::npos ? u"?" : u"&") + params;
            if (!report_.LoadDataFromURL(dataText)) {
                error = std::u16string(kTextDataUrlFailed) +
                        marvane::Utf8ToUtf16(AddressForLog(marvane::Utf16ToUtf8(dataText)));
                return false;
            }
        }
        const bool showOptionDlg = ReadBoolOption(request, u"showOptionDlg", true);
        ApplyPrinterOptions();
        if (type == u"preview") {
            // A preview returns here without clearing the report, since the viewer goes on showing
            // it. The next request that loads or prints stops the viewer first.
            if (!viewer_ || !viewer_->Start()) {
                error = kTextNoPreview;
                return false;
            }
            frame_.ShowProgram();
            return true;
        }
        int32_t exportType = 0;
        // Compared with case, so "PDF" is no export word. The number stays 0 for it, and the
        // request fails unless the type is "print".
        for (const ExportWord& w : kExportWords)
            if (type == w.type) exportType = w.number;
        if (type != u"print" && exportType == 0) {
            error = std::u16string(kTextBadType) + type;
            return false;
        }
        frame_.HideProgram();
        if (type == u"print") {
            report_.Print(showOptionDlg);
        } else {
            openWhenExported_ = ReadBoolOption(request, u"open", true);
            // Both are emptied before the export and tested after it, so what they hold then comes
            // from this run and not from an earlier one.
            exportError_.clear();
            runningExportPath_.clear();
            const bool exported = report_.ExportDirect(exportType, u"", showOptionDlg);
            // Reset at once, so the wish to open the file applies only to this export.
            openWhenExported_ = false;
            // Cleanup comes before the returns below, so that a failed export does not leave an
            // empty file behind.
            if ((!exported || !exportError_.empty()) && !runningExportPath_.empty())
                RemoveEmptyFile(runningExportPath_);  // the name reserved for it
            // Tested even when ExportDirect returned true, because an error noted during the
            // export counts as a failure too. It goes first as it says more than the general text.
            if (!exportError_.empty()) {
                error = marvane::Utf8ToUtf16(exportError_);
                return false;
            }
            if (!exported) {
                error = kTextExportFailed;
                return false;
            }
        }
        report_.CancelLoadData();
        // After a successful print or export the report is emptied, so the next request has to
        // bring its own template.
        report_.Clear();
        return true;
    } catch (const marvane::CmvException& e) {
        error = e.message();
    } catch (...) {
        error = kTextUnknownRunError;
    }
    return false;
}

// ---- Start commands -------------------------------------------------------------------------------

bool WebHost::RunStartCommand(std::u16string_view text, bool withProgramPath) {
    const std::u16string command(text);
    bool ok = false;
    std::u16string error;
    // The task writes to ok and error on this stack frame, so Send has to finish it before it
    // returns. Post would leave it with dangling references.
    auto task = [&] {
        // The stripped form is worked out in both cases because the failure message shows it.
        // ParseStartCommand gets the full command line, as it strips the program path itself.
        const std::u16string arguments =
            withProgramPath ? StartCommandArguments(command) : command;
        ok = withProgramPath ? ParseStartCommand(command, error) : [&] {
            if (IsExitCommand(arguments)) {
                exitRequested_.store(true);
                frame_.RequestExit();
                return true;
            }
            return RunProtocolUrl(arguments, error);
        }();
        if (!ok)
            frame_.ShowFailure(arguments, std::u16string(kTextStartFailed) + u"\r\n" + error);
    };
    // When the executor takes no work, the command runs on the calling thread, so it is still
    // carried out.
    if (!executor_.Send(task)) task();
    return ok;
}

// An exit command is tested first and needs no socket service. All other arguments are treated as
// a protocol URL.
bool WebHost::ParseStartCommand(std::u16string_view commandLine, std::u16string& error) {
    const std::u16string arguments = StartCommandArguments(commandLine);
    if (IsExitCommand(arguments)) {
        exitRequested_.store(true);
        frame_.RequestExit();
        return true;
    }
    return RunProtocolUrl(arguments, error);
}

bool WebHost::RunProtocolUrl(std::u16string_view arguments, std::u16string& error) {
    std::u16string_view a = arguments;
    if (!a.empty() && a.front() == u'"') a.remove_prefix(1);
    while (!a.empty() && (a.front() == u' ' || a.front() == u'\t')) a.remove_prefix(1);
    // A quote may stand before or after the blanks, so both places are tried. Arguments that are
    // empty after this only start the service.
    if (!a.empty() && a.front() == u'"') a.remove_prefix(1);
    auto startService = [&] {
        if (StartSocketService()) return true;
        error = kTextSocketFailed;
        return false;
    };
    if (a.empty()) return startService();
    if (!StartsWithNoCase(a, u"vxwebhost://")) {
        error = kTextBadScheme;
        return false;
    }
    std::u16string_view payload = a.substr(12);
    // The quote is taken off before the slash because it stands outside: in x/" the slash is last
    // only once the quote is gone. One of each is removed at most.
    if (!payload.empty() && payload.back() == u'"') payload.remove_suffix(1);
    if (!payload.empty() && payload.back() == u'/') payload.remove_suffix(1);
    if (payload.empty()) return startService();
    const std::u16string decoded = PercentDecode(payload);
    // A payload that is no JSON object fails here, before the service is started.
    if (!ParseRequestJson(decoded, error)) return false;
    // A URL can be opened by any page without asking: it starts the service, and the page then
    // sends its request over the WebSocket, where its origin is checked.
    if (log_)
        log_->Step("request by URL not run, type=" +
                   ShortForLog(ReadTextOption(CurrentRequest(), u"type", u"preview")) +
                   ", length=" + std::to_string(payload.size()));
    return startService();
}

}  // namespace vexil::webhost
