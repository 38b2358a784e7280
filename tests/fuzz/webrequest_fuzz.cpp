// The web print client's readers of outside text: the opening handshake, the URL payload's
// decoding and start commands, and WebSocket messages taken apart and run against test doubles
// (options, template packages, report sets, scripts, export names). Nothing may crash, hang or
// write outside the export folder; a handshake that is accepted must carry an allowed origin.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "apps/webhost/handshake.h"
#include "apps/webhost/requesttext.h"
#include "apps/webhost/weburl.h"
#include "core/encodings.h"
#include "core/report.h"
#include "webhost/webhost_doubles.h"

using namespace vexil::webhost;

namespace {

struct Context {
    Context() {
        marvane::SetNormalMessagesDisabled(true);
        marvane::SetExceptionMessagesDisabled(true);
        char pattern[] = "/tmp/vxfuzz-web-XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        settings.port = 0;
        settings.exportFolder = marvane::Utf8ToUtf16(folder + "/exports");
        host = std::make_unique<WebHost>(settings, report, &viewer, frame, nullptr);
    }
    std::string folder;
    WebHostSettings settings;
    webhost_doubles::FakeReport report;
    webhost_doubles::FakeViewer viewer;
    webhost_doubles::FakeFrame frame;
    std::unique_ptr<WebHost> host;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Context* context = new Context();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> origins{"http://127.0.0.1", "http://localhost:8080"};
    const HandshakeResult r = CheckUpgradeRequest(bytes, 22337, origins);
    if (r.status == 101 && !IsOriginAllowed(r.origin, origins)) std::abort();
    (void)IsFetchAllowed(bytes, "http://127.0.0.1:8080", {"t.example"});
    (void)AddressForLog(bytes);

    const std::u16string text = Utf8ToUtf16Leniently(bytes);
    (void)PercentDecode(text);
    std::u16string error;
    context->host->ParseStartCommand(u"vxwebhost " + text, error);
    // A message as a page sends it; its export files stay in the export folder.
    auto peer = std::make_shared<webhost_doubles::RecordingPeer>();
    context->report.exportedName.clear();
    context->report.calls.clear();
    context->report.urls.clear();
    context->report.headers.clear();
    context->viewer.calls.clear();
    context->frame.calls.clear();
    context->host->RunPeerMessage(peer, text);
    const std::u16string& written = context->report.exportedName;
    if (!written.empty()) {
        if (written.rfind(context->settings.exportFolder + u"/", 0) != 0 ||
            written.find(u'/', context->settings.exportFolder.size() + 1) != std::u16string::npos)
            std::abort();
        ::unlink(marvane::Utf16ToUtf8(written).c_str());
    }
    return 0;
}
