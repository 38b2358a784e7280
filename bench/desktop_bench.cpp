// The desktop component's start beside the server library's, and the template font scan.
//
// Start: each library is opened in a fresh process of its own (this program, run again as a
// child) and timed from dlopen to its first report made and released: libvxdesktop.so through
// DllGetClassObject and the class factory (the module start with its engine UI, language texts
// of the locale, the class object), libvxsrvlib.so through VXReportCreate (the server's start
// with its configuration and log). The children of both libraries take turns in one run; the
// counters are the medians of each and their ratio. Goal: the desktop start within 20 % of the
// server library's.
//
// Scan: FindUsedFontsInFolder over folders of 50, 100 and 200 copies of samples/orders.vxf
// (plain JSON): the time per template stays the same as the folder grows (a linear scan).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchmodule.h"
#include "core/encodings.h"
#include "vexil/vxdesktop.h"
#include "vexil/vxsrvlib.h"
#include "viewer/engineui/fontscan.h"

namespace {

const char* g_self = nullptr;

template <class F>
bool Bind(void* library, const char* name, F& slot) {
    void* found = dlsym(library, name);
    std::memcpy(&slot, &found, sizeof found);
    return found != nullptr;
}

// The child: opens the library, makes and releases one report; prints the microseconds taken.
int RunStartChild(const char* kind, const char* path) {
    const auto begin = std::chrono::steady_clock::now();
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    bool made = false;
    if (std::strcmp(kind, "desktop") == 0) {
        HRESULT (*getClassObject)(REFCLSID, REFIID, void**) = nullptr;
        IClassFactory* factory = nullptr;
        IDispatch* report = nullptr;
        if (Bind(library, "DllGetClassObject", getClassObject) &&
            getClassObject(CLSID_VXReport, IID_IClassFactory,
                           reinterpret_cast<void**>(&factory)) == S_OK) {
            made = factory->CreateInstance(nullptr, IID_IDispatch,
                                           reinterpret_cast<void**>(&report)) == S_OK;
            if (report) report->Release();
            factory->Release();
        }
    } else {
        VXReportHandle (*create)() = nullptr;
        void (*release)(VXReportHandle) = nullptr;
        if (Bind(library, "VXReportCreate", create) && Bind(library, "VXReportRelease", release)) {
            VXReportHandle report = create();
            made = report != nullptr;
            if (report) release(report);
        }
    }
    const auto end = std::chrono::steady_clock::now();
    if (!made) return 1;
    std::printf("%lld\n", static_cast<long long>(
                              std::chrono::duration_cast<std::chrono::microseconds>(end - begin)
                                  .count()));
    return 0;
}

// One child's start time in microseconds; -1 when it failed.
double StartInFreshProcess(const char* kind, const char* library) {
    const std::string command =
        std::string("'") + g_self + "' --start-child " + kind + " '" + library + "'";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return -1;
    long long us = -1;
    if (std::fscanf(child, "%lld", &us) != 1) us = -1;
    return pclose(child) == 0 ? static_cast<double>(us) : -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StartInFreshProcess(benchmark::State& state) {
    std::vector<double> desktop, server;
    for (auto _ : state) {
        const double d = StartInFreshProcess("desktop", VX_DESKTOP_LIBRARY);
        const double s = StartInFreshProcess("server", VX_SERVER_LIBRARY);
        if (d < 0 || s < 0) {
            state.SkipWithError("a child failed to start its library");
            return;
        }
        desktop.push_back(d);
        server.push_back(s);
        state.SetIterationTime(d / 1e6);
    }
    state.counters["desktop_ms"] = Median(desktop) / 1000;
    state.counters["server_ms"] = Median(server) / 1000;
    state.counters["desktop/server"] = Median(desktop) / Median(server);
}
BENCHMARK(BM_StartInFreshProcess)->UseManualTime()->Iterations(25)->Unit(benchmark::kMillisecond);

// A folder of `count` copies of the sample template, made once per count.
std::string TemplateFolder(int count) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vx_desktop_bench_" + std::to_string(count));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ifstream in(std::string(VX_SOURCE_DIR) + "/samples/orders.vxf", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "t%04d.vxf", i);
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
    return folder.string() + "/";
}

void BM_ScanTemplates(benchmark::State& state) {
    benchmodule::StartModule();
    const int count = static_cast<int>(state.range(0));
    const std::u16string folder = marvane::Utf8ToUtf16(TemplateFolder(count));
    std::u16string json;
    for (auto _ : state) {
        json = vexil::engineui::FindUsedFontsInFolder(folder, u"*.vxf", false);
        benchmark::DoNotOptimize(json);
    }
    // Every template is listed with its fonts.
    int listed = 0;
    for (size_t at = json.find(u"\"Report\""); at != std::u16string::npos;
         at = json.find(u"\"Report\"", at + 1))
        ++listed;
    if (listed != count || json.find(u"\"File\"") == std::u16string::npos)
        state.SkipWithError("not every template was listed with its fonts");
    state.counters["templates"] = count;
    state.counters["per_template"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                        benchmark::Counter::kInvert);
    std::filesystem::remove_all(marvane::Utf16ToUtf8(folder));
}
BENCHMARK(BM_ScanTemplates)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--start-child") == 0)
        return RunStartChild(argv[2], argv[3]);
    g_self = argv[0];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
