// The file dialog over a folder of 10,000 files: BM_FileDialogTenThousandFiles opens it on the
// test desktop, lists the folder (read, filtered, ordered, put into the list), paints it and
// cancels it (100 ms wanted per dialog).
// Build in a Release tree: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   -DVEXIL_BENCH=ON && cmake --build build-bench --target bench_ui_filedialog
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/encodings.h"
#include "ui/controls/controls.h"
#include "ui/core/input.h"
#include "ui/core/paint.h"
#include "ui/core/window.h"
#include "ui/dialogs/commdlg.h"
#include "ui/dialogs/dialog.h"
#include "ui/testkit/testdesktop.h"

namespace {

using namespace vexil::ui;
namespace fs = std::filesystem;

constexpr int kFiles = 10000;

// A folder of 10,000 small files of three kinds, made once and removed at exit.
const std::string& Folder() {
    static const std::string path = [] {
        std::string t = (fs::temp_directory_path() / "vxfiledlgbenchXXXXXX").string();
        if (!mkdtemp(t.data())) return std::string();
        for (int i = 0; i < kFiles; ++i) {
            const char* ext = i % 3 == 0 ? ".pdf" : i % 3 == 1 ? ".PDF" : ".txt";
            std::ofstream(t + "/report " + std::to_string(i * 7919 % kFiles) + ext);
        }
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Folder(), ec);
        });
        return t;
    }();
    return path;
}

void BM_FileDialogTenThousandFiles(benchmark::State& state) {
    if (Folder().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    TestDesktop desktop;
    int64_t rows = 0;
    for (auto _ : state) {
        desktop.WhenIdle([&] {
            const HWnd dlg = GetActiveWindow();
            UpdateWindow(dlg);
            desktop.PumpUntilIdle();
            rows = SendDlgItemMessage(dlg, kFileDlgList, LB_GETCOUNT, 0, 0);
            InjectKey(VK_ESCAPE, true);
            InjectKey(VK_ESCAPE, false);
        });
        OpenFileName ofn;
        ofn.initialDir = marvane::Utf8ToUtf16(Folder());
        ofn.filterText = std::u16string(u"All files\0*.*\0\0", 15);
        GetOpenFileName(ofn);
        if (rows != kFiles) {
            state.SkipWithError("the list does not hold every file");
            break;
        }
    }
}
BENCHMARK(BM_FileDialogTenThousandFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
