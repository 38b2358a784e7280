// vxwebhost: the web print client. Started by the desktop for a vxwebhost:// URL, by the user, or
// with the argument exit. The first start per user serves web pages on 127.0.0.1 (the port of
// the settings file, see apps/webhost/settings.h) until it is asked to end; a later start hands
// its argument to the first and ends with 0. Exit codes: 0 after a normal end or a hand-over, 1
// when the program cannot start (its place is another user's, the engine cannot start).
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "apps/webhost/enginereport.h"
#include "apps/webhost/program/frame.h"
#include "apps/webhost/requesttext.h"
#include "apps/webhost/settings.h"
#include "apps/webhost/webhost.h"
#include "apps/webhost/weblog.h"
#include "core/encodings.h"
#include "platform/printing.h"
#include "ui/services/singleinstance.h"

using namespace vexil;
using namespace vexil::webhost;

namespace {

// How long a later start waits for the first instance's socket and for its answer.
constexpr int kConnectWaitMs = 5000;
constexpr int kAnswerWaitMs = 120000;

std::string Join(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments) {
        if (!text.empty()) text += ' ';
        text += a;
    }
    return text;
}

void PrintUsage() {
    std::puts(
        "Usage: vxwebhost [vxwebhost://... | exit]\n"
        "Serves web pages that print and export reports, on 127.0.0.1 (port 22337 unless the\n"
        "settings file vxwebhost.json in $XDG_CONFIG_HOME/marvane/vexil/ says otherwise).\n"
        "A second start hands its argument to the running one; \"vxwebhost exit\" ends it.");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        PrintUsage();
        return 0;
    }
    // The signals that end the program go to a thread of their own.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    ui::SingleInstance instance("vxwebhost");
    std::string error;
    switch (instance.Acquire(error)) {
        case ui::SingleInstance::Role::kFailed:
            std::fprintf(stderr, "vxwebhost: %s\n", error.c_str());
            return 1;
        case ui::SingleInstance::Role::kLater: {
            int32_t answer = 0;
            if (!instance.HandOver(arguments, kConnectWaitMs, kAnswerWaitMs, answer, error)) {
                std::fprintf(stderr, "vxwebhost: %s\n", error.c_str());
                return 1;
            }
            return 0;
        }
        case ui::SingleInstance::Role::kFirst:
            break;
    }

    WebHostSettings settings;
    std::string notes;
    LoadWebHostSettings(DefaultSettingsPath(), settings, notes);
    if (!notes.empty()) std::fputs(notes.c_str(), stderr);
    std::unique_ptr<EngineWebReport> report = CreateEngineWebReport();
    if (!report) {
        std::fputs("vxwebhost: the report engine cannot start\n", stderr);
        return 1;
    }
    if (!settings.printFolder.empty())
        platform::SetPrintBackend(platform::CreateFileSinkPrintBackend(settings.printFolder));
    // After the engine, whose language texts the log's first record takes.
    WebLog log;
    log.Open({}, settings.log);
    HeadlessFrame frame(&log);
    WebHost host(settings, *report, nullptr, frame, &log);
    host.StartRequestThread();

    std::thread signals([&] {
        int signal = 0;
        sigwait(&endSignals, &signal);
        frame.RequestExit();
    });
    instance.Serve([&](const std::vector<std::string>& handed) {
        return host.RunStartCommand(Utf8ToUtf16Leniently(Join(handed)), false) ? 0 : 1;
    });
    host.RunStartCommand(Utf8ToUtf16Leniently(Join(arguments)), false);
    if (host.IsSocketServiceRunning()) {
        std::printf("vxwebhost: serving on 127.0.0.1:%u\n", unsigned(host.SocketPort()));
        std::fflush(stdout);
    }
    frame.WaitForExit();

    instance.Release();
    host.Shutdown();
    log.Finish();
    // The signal thread waits for a signal that will not come now: send it one.
    pthread_kill(signals.native_handle(), SIGTERM);
    signals.join();
    return 0;
}
