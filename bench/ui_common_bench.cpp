// The desktop side's common services: the settings file of 10,000 keys (three values each, a
// text, a dword and a binary) read whole (BM_SettingsLoad) and one changed value merged into it
// and written back (BM_SettingsSave, under its lock, synced and renamed), also when another
// program wrote the file meanwhile (BM_SettingsSaveMerged); each under 20 ms wanted. The font
// dialog opened and closed (BM_FontDialogOpen, 50 ms wanted).
// Build in a Release tree: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   -DVEXIL_BENCH=ON && cmake --build build-bench --target bench_ui_common
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/fonts.h"
#include "platform/settings.h"
#include "ui/controls/controls.h"
#include "ui/core/input.h"
#include "ui/dialogs/commdlg.h"
#include "ui/dialogs/dialog.h"
#include "ui/gdi/uifonts.h"
#include "ui/testkit/testdesktop.h"

namespace {

using vexil::platform::Settings;
using vexil::platform::SettingsRoot;
using vexil::platform::SettingsType;

constexpr int kKeys = 10000;

// A temporary folder, removed at the end.
struct BenchFolder {
    std::string path = (std::filesystem::temp_directory_path() / "vxbench-XXXXXX").string();
    bool made = mkdtemp(path.data()) != nullptr;
    ~BenchFolder() {
        std::error_code ec;
        if (made) std::filesystem::remove_all(path, ec);
    }
};

// A settings file of kKeys keys in a temporary folder, written once.
const std::string& SettingsFile() {
    static BenchFolder folderOwner;
    static const std::string file = [] {
        if (!folderOwner.made) return std::string();
        const std::string& folder = folderOwner.path;
        const std::string path = folder + "/settings.json";
        Settings s(path);
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = "Software\\Marvane\\Vexil\\Recent\\Item" + std::to_string(i);
            s.SetString(SettingsRoot::kCurrentUser, key, "Path", "/home/user/reports/report " + std::to_string(i) + ".vxf");
            s.SetDword(SettingsRoot::kCurrentUser, key, "Opened", uint32_t(i * 7));
            s.Set(SettingsRoot::kCurrentUser, key, "Place", {std::string("\x01\x02\x03\x04\x00\x10", 6), SettingsType::kBinary});
        }
        std::string error;
        return s.Save(error) ? path : std::string();
    }();
    return file;
}

void BM_SettingsLoad(benchmark::State& state) {
    const std::string& file = SettingsFile();
    if (file.empty()) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    for (auto _ : state) {
        Settings s(file);
        benchmark::DoNotOptimize(s.Store().Keys().size());
        if (!s.Message().empty()) state.SkipWithError(s.Message().c_str());
    }
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMillisecond);

void BM_SettingsSave(benchmark::State& state) {
    const std::string& file = SettingsFile();
    if (file.empty()) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    Settings s(file);
    uint32_t n = 0;
    for (auto _ : state) {
        s.SetDword(SettingsRoot::kCurrentUser, "Software\\Marvane\\Vexil", "Saves", ++n);
        std::string error;
        if (!s.Save(error)) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond);

// The same save after another program changed the file: it is read again and the change merged.
void BM_SettingsSaveMerged(benchmark::State& state) {
    const std::string& file = SettingsFile();
    if (file.empty()) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    Settings s(file), other(file);
    uint32_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        other.SetDword(SettingsRoot::kCurrentUser, "Software\\Marvane\\Vexil", "Other", ++n);
        if (!other.Save(error)) state.SkipWithError(error.c_str());
        state.ResumeTiming();
        s.SetDword(SettingsRoot::kCurrentUser, "Software\\Marvane\\Vexil", "Saves", n);
        if (!s.Save(error)) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_SettingsSaveMerged)->Unit(benchmark::kMillisecond);

// The font dialog opened on a LOGFONT of 宋体 9 (the families listed, the face resolved, the
// dialog shown and painted) and closed with Esc at once (50 ms wanted).
void BM_FontDialogOpen(benchmark::State& state) {
    vexil::ui::TestDesktop desktop;
    vexil::ui::RegisterDialogClass();
    vexil::ui::EnsureUiFonts();
    marvane::LOGFONTW lf;
    const std::u16string face = u"宋体";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    lf.lfHeight = -12;
    // The hook counts the openings and the faces listed, so that a dialog that did not open
    // cannot pass for a fast one.
    struct Seen {
        int opened = 0;
        long faces = 0;
    } seen;
    auto hook = [](void* context, vexil::ui::HWnd dlg, uint32_t message, vexil::ui::WParam, vexil::ui::LParam) -> intptr_t {
        if (message != vexil::ui::WM_INITDIALOG) return 0;
        auto* s = static_cast<Seen*>(context);
        ++s->opened;
        s->faces += static_cast<long>(vexil::ui::SendDlgItemMessage(dlg, vexil::ui::kFontFaceList, vexil::ui::LB_GETCOUNT, 0, 0));
        return 1;
    };
    for (auto _ : state) {
        vexil::ui::ChooseFontParams p;
        p.logFont = &lf;
        p.flags = vexil::ui::CF_INITTOLOGFONTSTRUCT | vexil::ui::CF_EFFECTS | vexil::ui::CF_TTONLY |
                  vexil::ui::CF_ENABLEHOOK;
        p.hook = vexil::ui::CommonDialogHook{hook, &seen};
        // Injected, not pumped: the dialog's own loop takes the key.
        desktop.WhenIdle([] {
            vexil::ui::InjectKey(vexil::ui::VK_ESCAPE, true);
            vexil::ui::InjectKey(vexil::ui::VK_ESCAPE, false);
        });
        benchmark::DoNotOptimize(vexil::ui::ChooseFont(p));
    }
    if (seen.opened != static_cast<int>(state.iterations()) || seen.faces == 0)
        state.SkipWithError("the font dialog did not open with its faces");
    state.counters["faces"] = seen.opened ? double(seen.faces) / seen.opened : 0;
}
BENCHMARK(BM_FontDialogOpen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
