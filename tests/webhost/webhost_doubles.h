// Test doubles of what the web print client drives (apps/webhost/host.h), a peer that records
// the replies, and a client end of a WebSocket over a socket pair.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/webhost/host.h"
#include "apps/webhost/webhost.h"
#include "apps/webhost/wsserver.h"
#include "core/encodings.h"
#include "core/json.h"

namespace webhost_doubles {

using namespace vexil::webhost;

// Properties kept in a map of name to text ("b:1", "i:42", "n:2.5", "t:text"), on top of any
// of the interfaces with properties.
template <class Interface>
class PropertyMap : public Interface {
public:
    // The prefix is the value's type and a getter checks it: after SetInt stores "i:42", GetInt
    // gives 42, while GetBool and GetText return false and leave `out` untouched. Nothing is
    // converted between types.
    std::map<std::u16string, std::string> values;
    // A name set twice appears twice here, while `values` keeps just the last text.
    std::vector<std::u16string> order;  // names in the order they were set
    bool SetBool(std::u16string_view n, bool v) override { return Put(n, v ? "b:1" : "b:0"); }
    bool SetInt(std::u16string_view n, int32_t v) override {
        return Put(n, "i:" + std::to_string(v));
    }
    bool SetNumber(std::u16string_view n, double v) override {
        char text[64];
        // %g keeps six significant digits, so 0.1234567 is stored as "n:0.123457"; expected texts
        // must be written in that rounded form.
        std::snprintf(text, sizeof text, "n:%g", v);
        return Put(n, text);
    }
    bool SetText(std::u16string_view n, const std::u16string& v) override {
        return Put(n, "t:" + marvane::Utf16ToUtf8(v));
    }
    bool GetBool(std::u16string_view n, bool& out) override {
        auto it = values.find(std::u16string(n));
        // rfind with position 0 can match only at the very start, which makes it a prefix test
        // that doesn't search the rest of the text.
        if (it == values.end() || it->second.rfind("b:", 0) != 0) return false;
        out = it->second == "b:1";
        return true;
    }
    bool GetInt(std::u16string_view n, int32_t& out) override {
        auto it = values.find(std::u16string(n));
        if (it == values.end() || it->second.rfind("i:", 0) != 0) return false;
        // Text stored by SetInt always parses. A test that writes `values` directly must put a
        // decimal number after "i:", or stoi throws.
        out = std::stoi(it->second.substr(2));
        return true;
    }
    bool GetText(std::u16string_view n, std::u16string& out) override {
        auto it = values.find(std::u16string(n));
        if (it == values.end() || it->second.rfind("t:", 0) != 0) return false;
        out = marvane::Utf8ToUtf16(it->second.substr(2));
        return true;
    }
    // Returns the raw text with its prefix, so a test checks type and value in one comparison. The
    // "<unset>" answer can't be mistaken for a value stored through the setters, since those start
    // with a letter and a colon.
    std::string Get(const std::u16string& n) const {
        auto it = values.find(n);
        return it == values.end() ? std::string("<unset>") : it->second;
    }

private:
    bool Put(std::u16string_view n, std::string v) {
        values[std::u16string(n)] = std::move(v);
        order.emplace_back(n);
        return true;
    }
};

using FakeProperties = PropertyMap<IWebProperties>;

class FakeExportOption : public PropertyMap<IWebExportOption> {
public:
    explicit FakeExportOption(int32_t type) : type_(type) {}
    int32_t GetExportType() override { return type_; }
    bool IsCellOption() override { return type_ != 5 && type_ != 7; }

private:
    int32_t type_;
};

// A report that records what it is asked; exports write the file named by the options.
class FakeReport : public IWebReport {
public:
    std::vector<std::string> calls;
    // Borrowed, not owned: the sink must outlive the report's use of it or be reset to null. With
    // null, Print and ExportDirect run without events.
    IWebReportEvents* sink = nullptr;
    // `loadOk` and `dataOk` are set by a test beforehand and decide what the load methods return;
    // `blank` and `dataLoaded` are state that the methods change as they go.
    bool blank = true, dataLoaded = false, loadOk = true, dataOk = true, detailGrid = true;
    std::u16string title, query, detailQuery, response;
    std::u16string templateText, dataText;
    std::vector<std::u16string> urls;
    FakeProperties printer;
    // The target is the enum's number in decimal. Setting the same target, name and property again
    // replaces the code.
    std::map<std::string, std::u16string> scripts;  // "target|name|property" -> code
    std::map<std::u16string, std::unique_ptr<FakeReport>> subReports;
    // Held through unique_ptr so that the pointers AddSubReportHeader has handed out stay valid
    // when the vector grows.
    std::vector<std::unique_ptr<FakeReport>> headers;
    std::vector<std::u16string> controls{u"text1"}, textBoxes{u"text1"}, fields{u"amount"},
        groups{u"g1"}, sections{u"reportheader1", u"footerA"};
    std::vector<std::u16string> printers{u"PDF File", u"Laser"};
    std::vector<std::u16string> papers{u"A4", u"Letter"};
    std::u16string exportedName;       // the FileName the option had at the end
    std::unique_ptr<FakeExportOption> lastOption;
    // When false, ExportDirect still raises OnExportBegin, then fails without writing a file.
    bool writeExport = true;

    void SetEventSink(IWebReportEvents* s) override { sink = s; }
    // Resets just the two state flags; the recorded calls, texts, scripts and sub-reports remain
    // for the test to inspect.
    void Clear() override {
        calls.push_back("Clear");
        blank = true;
        dataLoaded = false;
    }
    bool IsBlank() override { return blank; }
    bool GetDataLoaded() override { return dataLoaded; }
    std::u16string GetTitle() override { return title; }
    void SetLanguage(int32_t l) override { calls.push_back("SetLanguage " + std::to_string(l)); }
    bool LoadFromURL(const std::u16string& url) override {
        urls.push_back(url);
        calls.push_back("LoadFromURL");
        // A failed load leaves `blank` as it was, so a report that was already loaded still counts
        // as loaded. The address and the call are recorded either way.
        if (loadOk) blank = false;
        return loadOk;
    }
    bool LoadFromStr(const std::u16string& text) override {
        templateText = text;
        calls.push_back("LoadFromStr");
        if (loadOk) blank = false;
        return loadOk;
    }
    bool LoadDataFromXML(const std::u16string& text) override {
        dataText = text;
        calls.push_back("LoadDataFromXML");
        if (dataOk) dataLoaded = true;
        return dataOk;
    }
    // Unlike LoadDataFromXML, this leaves `dataLoaded` alone; a test that needs it true after this
    // call sets it itself.
    bool LoadDataFromURL(const std::u16string& url) override {
        urls.push_back(url);
        calls.push_back("LoadDataFromURL");
        return dataOk;
    }
    void CancelLoadData() override { calls.push_back("CancelLoadData"); }
    std::u16string GetQuerySQL() override { return query; }
    std::u16string GetDetailQuerySQL() override { return detailQuery; }
    IWebReport* AddSubReportHeader(int32_t n) override {
        calls.push_back("AddSubReportHeader " + std::to_string(n));
        blank = false;
        headers.push_back(std::make_unique<FakeReport>());
        return headers.back().get();
    }
    IWebReport* FindSubReport(const std::u16string& name) override {
        auto it = subReports.find(name);
        return it == subReports.end() ? nullptr : it->second.get();
    }
    bool HasDetailGrid() override { return detailGrid; }
    // Checks the name against the list for its target and stores the code only when that passes,
    // so a rejected script leaves no entry in `scripts`. Targets that reach the default case
    // accept any name.
    WebScriptResult SetScript(WebScriptTarget target, const std::u16string& name,
                              const std::u16string& property, const std::u16string& code) override {
        auto has = [&](const std::vector<std::u16string>& list) {
            for (const auto& x : list)
                if (x == name) return true;
            return false;
        };
        switch (target) {
            case WebScriptTarget::kField:
                if (!has(fields)) return WebScriptResult::kNotFound;
                break;
            case WebScriptTarget::kGroup:
            case WebScriptTarget::kGroupHeader:
            case WebScriptTarget::kGroupFooter:
                if (!has(groups)) return WebScriptResult::kNotFound;
                break;
            case WebScriptTarget::kControl:
                if (!has(controls)) return WebScriptResult::kNotFound;
                break;
            case WebScriptTarget::kTextBox:
                // The order of the two checks decides the answer. With controls {text1, pic1} and
                // textBoxes {text1}, "pic1" gives kWrongKind and "other" gives kNotFound; a name
                // listed only in `textBoxes` is also kNotFound.
                if (!has(controls)) return WebScriptResult::kNotFound;
                if (!has(textBoxes)) return WebScriptResult::kWrongKind;
                break;
            case WebScriptTarget::kNamedSection:
                if (!has(sections)) return WebScriptResult::kNotFound;
                break;
            default:
                break;
        }
        scripts[std::to_string(int(target)) + "|" + marvane::Utf16ToUtf8(name) + "|" +
                marvane::Utf16ToUtf8(property)] = code;
        return WebScriptResult::kDone;
    }
    void Print(bool dlg) override {
        calls.push_back(std::string("Print ") + (dlg ? "dialog" : "direct"));
        // Both events arrive before Print returns, so a sink must cope with being called back
        // while its own call to Print is still running.
        if (sink) {
            sink->OnPrintBegin();
            sink->OnPrintEnd();
        }
    }
    bool ExportDirect(int32_t type, const std::u16string& file, bool dlg) override {
        calls.push_back("ExportDirect " + std::to_string(type) + (dlg ? " dialog" : " direct"));
        // Replaces the option of the previous export, so a reference kept from an earlier event
        // dangles from here on. The new one stays alive after the call for the test to read.
        lastOption = std::make_unique<FakeExportOption>(type);
        lastOption->SetText(u"FileName", file);
        try {
            if (sink) sink->OnExportBegin(*lastOption);
        } catch (...) {
            return false;  // the engine's guard
        }
        // Read back after OnExportBegin because the handler may have changed FileName; the file is
        // written under the handler's name, not under the `file` argument.
        lastOption->GetText(u"FileName", exportedName);
        if (writeExport && !exportedName.empty()) {
            FILE* f = std::fopen(marvane::Utf16ToUtf8(exportedName).c_str(), "wb");
            if (f) {
                std::fputs("exported", f);
                std::fclose(f);
            }
        }
        if (!writeExport) return false;  // a failed export fires no end
        if (sink) sink->OnExportEnd(*lastOption);
        return true;
    }
    IWebProperties& Printer() override { return printer; }
    int32_t GetPrinterCount() override { return int32_t(printers.size()); }
    std::u16string GetPrinterName(int32_t i) override {
        // Indexes start at 1: here 1 is "PDF File", 2 is "Laser", and 0 or 3 gives an empty name.
        // The lower bound is tested before the cast, so a negative index can't turn into a huge
        // size_t.
        return i >= 1 && size_t(i) <= printers.size() ? printers[size_t(i) - 1] : u"";
    }
    int32_t GetPrinterPaperCount(const std::u16string& p) override {
        // Only "Laser" and the empty name report papers; for another printer, "PDF File" included,
        // the count is 0.
        return p == u"Laser" || p.empty() ? int32_t(papers.size()) : 0;
    }
    std::u16string GetPrinterPaperName(int32_t i) override {
        return i >= 1 && size_t(i) <= papers.size() ? papers[size_t(i) - 1] : u"";
    }
    std::u16string TransferResponse() override {
        // The response is handed out once: the first call returns and clears it, and later calls
        // give "{}" until a test sets it again.
        std::u16string r = response.empty() ? u"{}" : response;
        response.clear();
        return r;
    }
    // Compares whole entries, arguments included: "Print dialog" matches, "Print" alone does not.
    bool Called(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
};

class FakeViewer : public PropertyMap<IWebViewer> {
public:
    std::vector<std::string> calls;
    bool running = false, startOk = true;
    bool Start() override {
        calls.push_back("Start");
        // A failed start also clears `running`, even if the viewer was running before.
        running = startOk;
        return startOk;
    }
    void Stop() override {
        calls.push_back("Stop");
        running = false;
    }
    bool IsRunning() override { return running; }
    void UpdateLanguage() override { calls.push_back("UpdateLanguage"); }
    void ResetToolbar() override { calls.push_back("ResetToolbar"); }
    void AddToolbarControl(int32_t c) override { calls.push_back("Add " + std::to_string(c)); }
    void RemoveToolbarControl(int32_t c) override {
        calls.push_back("Remove " + std::to_string(c));
    }
    void UpdateToolbar() override { calls.push_back("UpdateToolbar"); }
};

class FakeFrame : public IWebFrame {
public:
    std::vector<std::string> calls;
    std::vector<int32_t> greyed;
    std::u16string title, failure;
    std::vector<std::u16string> opened;
    void ShowProgram() override { calls.push_back("ShowProgram"); }
    void HideProgram() override { calls.push_back("HideProgram"); }
    void SetTitle(const std::u16string& t) override { title = t; }
    void SetMenu(bool shown) override { calls.push_back(shown ? "Menu on" : "Menu off"); }
    // Ids from successive calls accumulate, so `greyed` holds everything greyed so far, repeats
    // included.
    void GreyMenuItems(const int32_t* ids, int n) override { greyed.insert(greyed.end(), ids, ids + n); }
    void InstallTrayIcon() override { calls.push_back("InstallTrayIcon"); }
    void RemoveTrayIcon() override { calls.push_back("RemoveTrayIcon"); }
    void ShowFailure(const std::u16string&, const std::u16string& e) override { failure = e; }
    bool OpenDocument(const std::u16string& p) override {
        opened.push_back(p);
        return true;
    }
    void RequestExit() override { calls.push_back("RequestExit"); }
};

// A peer that keeps every message it is sent.
class RecordingPeer : public IWebPeer {
public:
    explicit RecordingPeer(std::string origin = "http://127.0.0.1:8080", int id = 1)
        : origin_(std::move(origin)), id_(id) {}
    int PeerId() const override { return id_; }
    const std::string& PeerOrigin() const override { return origin_; }
    bool SendMessage(std::string_view utf8) override {
        // Once a test sets `gone`, messages are refused and not recorded, as for a peer that has
        // left.
        if (gone) return false;
        sent.emplace_back(utf8);
        return true;
    }
    std::vector<std::string> sent;
    bool gone = false;

private:
    std::string origin_;
    int id_;
};

// ---- A client end of a WebSocket on a socket ----

inline std::string ClientFrame(uint8_t firstByte, std::string_view payload, bool masked = true,
                               const uint8_t mask[4] = nullptr) {
    // A fixed mask gives the same frame bytes on every run; a test that needs another passes its
    // own four bytes.
    static const uint8_t kMask[4] = {0x37, 0xFA, 0x21, 0x3D};
    if (!mask) mask = kMask;
    std::string f;
    // The caller supplies the final bit and opcode together, for example 0x81 for a complete text
    // message, which also allows fragments and invalid opcodes to be built.
    f.push_back(char(firstByte));
    const uint64_t n = payload.size();
    const uint8_t maskBit = masked ? 0x80 : 0;
    // The shortest length form that fits is used. A masked payload of 200 bytes starts its length
    // with 0xFE (0x80 | 126), then 0x00 0xC8, high byte first; above 65535 the marker is 127 and
    // eight bytes follow.
    if (n <= 125) {
        f.push_back(char(maskBit | n));
    } else if (n <= 0xFFFF) {
        f.push_back(char(maskBit | 126));
        f.push_back(char(n >> 8));
        f.push_back(char(n & 0xFF));
    } else {
        f.push_back(char(maskBit | 127));
        for (int i = 7; i >= 0; --i) f.push_back(char((n >> (8 * i)) & 0xFF));
    }
    if (masked) f.append(reinterpret_cast<const char*>(mask), 4);
    // Byte i is XORed with mask byte i mod 4. With the default mask, a leading 'H' (0x48) is sent
    // as 0x48 ^ 0x37 = 0x7F.
    for (size_t i = 0; i < payload.size(); ++i)
        f.push_back(masked ? char(payload[i] ^ mask[i & 3]) : payload[i]);
    return f;
}

inline std::string UpgradeRequest(uint16_t port, const std::string& origin = "http://127.0.0.1:8080",
                                  const std::string& extra = {}) {
    // An empty origin drops the Origin line altogether. `extra` must consist of whole header
    // lines, each ending in CRLF, because the last CRLF here is the blank line that closes the
    // request.
    return "GET /vexil HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           (origin.empty() ? std::string() : "Origin: " + origin + "\r\n") + extra + "\r\n";
}

inline bool WriteAll(int fd, std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed socket into an error return; otherwise SIGPIPE would end the test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// Reads until `predicate(buffer)` holds, the peer closes or the time is up.
template <class P>
std::string ReadUntil(int fd, P predicate, int timeoutMs = 5000) {
    std::string buffer;
    // The predicate is first asked about an empty buffer, so it must accept one.
    while (!predicate(buffer)) {
        pollfd p{fd, POLLIN, 0};
        // The time limit applies to each wait, not to the whole read, so a peer that keeps sending
        // small pieces can extend it. On timeout the bytes so far are returned, and the caller has
        // to check whether they suffice.
        if (::poll(&p, 1, timeoutMs) <= 0) break;
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        // A chunk may reach past what the predicate wanted, for example frames that directly
        // follow the handshake reply; they stay in the returned buffer.
        buffer.append(chunk, size_t(n));
    }
    return buffer;
}

// One server frame at the start of `bytes`: its opcode, payload and length; false when it is
// not complete.
struct ServerFrame {
    // The whole first byte, final bit included: a complete text frame has 0x81 here, not 1.
    uint8_t first = 0;
    std::string payload;
    size_t length = 0;    // bytes of the whole frame
    std::string header;   // the frame's header bytes
};
inline bool ParseServerFrame(std::string_view bytes, ServerFrame& out) {
    if (bytes.size() < 2) return false;
    const uint8_t b1 = uint8_t(bytes[1]);
    // A masked frame gives the same false as an incomplete one, and `out` is left unchanged in
    // both cases.
    if (b1 & 0x80) return false;  // servers do not mask
    size_t at = 2;
    uint64_t n = b1 & 0x7F;
    if (n == 126) {
        if (bytes.size() < 4) return false;
        // The casts to uint8_t matter where char is signed: 0xC8 would otherwise widen to a
        // negative number. Bytes 0x00 0xC8 give 200.
        n = (uint64_t(uint8_t(bytes[2])) << 8) | uint8_t(bytes[3]);
        at = 4;
    } else if (n == 127) {
        if (bytes.size() < 10) return false;
        n = 0;
        for (int i = 0; i < 8; ++i) n = (n << 8) | uint8_t(bytes[2 + i]);
        at = 10;
    }
    if (bytes.size() < at + n) return false;
    out.first = uint8_t(bytes[0]);
    out.header = std::string(bytes.substr(0, at));
    out.payload = std::string(bytes.substr(at, n));
    out.length = at + n;
    return true;
}

inline std::vector<ServerFrame> ParseServerFrames(std::string_view bytes) {
    std::vector<ServerFrame> frames;
    ServerFrame f;
    // Stops at the first frame that is incomplete or masked and drops the remaining bytes without
    // notice, so a test should compare the number of frames it got. Only the local view advances;
    // the caller's bytes are untouched.
    while (ParseServerFrame(bytes, f)) {
        bytes.remove_prefix(f.length);
        frames.push_back(f);
    }
    return frames;
}

}  // namespace webhost_doubles
