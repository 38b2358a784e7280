// The viewers' own combo box and numeric edit: BM_FontNamesFill fills a font name box with 2,000
// font entries, each measured for the list's width (20 ms wanted); BM_OpenAndPaintList opens the
// 20-row list of 25 items, paints it and closes it again (2 ms wanted); BM_NumericEditRefusedChar
// sends a refused letter through the numeric edit's subclass (no allocation wanted: the counter
// `allocations` per call), BM_NumericEditPassedChar a digit and a backspace, which allocate what
// the plain edit allocates for them (BM_PlainEditChar) and no more.
// Build in a Release tree: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   -DVEXIL_BENCH=ON && cmake --build build-bench --target bench_viewercommon
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "allocations.h"
#include "ui/backend/headless/headless.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"
#include "viewer/common/combobox.h"
#include "viewer/common/numericedit.h"

namespace {

using namespace vexil;
namespace ui = vexil::ui;

ui::HWnd Top() {
    static const ui::HWnd top = [] {
        ui::SetBackend(std::make_unique<ui::HeadlessBackend>());
        ui::RegisterControlClasses();
        ui::WindowClass cls;
        cls.name = u"VxBenchTop";
        cls.background = 0xFFFFFF;
        ui::RegisterClass(cls);
        ui::CreateParams p;
        p.className = cls.name;
        p.style = ui::WS_POPUP | ui::WS_VISIBLE;
        p.Place(ui::Rect::FromSize(0, 0, 800, 600));
        return ui::CreateWindowEx(p);
    }();
    return top;
}

void Pump() {
    ui::Msg m;
    while (ui::PeekMessage(&m, ui::HWnd{}, 0, 0, ui::PM_REMOVE)) ui::DispatchMessage(m);
}

class NoHelper : public viewer::CvxFontUIHelper {
public:
    void ApplyFontName(const char16_t*) override {}
    void ApplyFontSize(double) override {}
    void RunListCommand(int) override {}
};

void BM_FontNamesFill(benchmark::State& state) {
    NoHelper helper;
    viewer::CvxFontNameComboBox box;
    if (!box.Create(&helper, Top())) {
        state.SkipWithError("no box");
        return;
    }
    for (int i = 0; i < 2000; ++i) {
        const std::string s = "Font Family " + std::to_string((i * 7919) % 2000);
        const std::u16string u(s.begin(), s.end());
        box.Entries().push_back({u, u});
    }
    for (auto _ : state) {
        box.FillList();
        if (box.GetCount() != 2000) state.SkipWithError("not filled");
    }
}
BENCHMARK(BM_FontNamesFill)->Unit(benchmark::kMillisecond);

void BM_OpenAndPaintList(benchmark::State& state) {
    viewer::CvxComboBox box;
    if (!box.Create(Top(), 8)) {
        state.SkipWithError("no box");
        return;
    }
    for (int i = 0; i < 25; ++i)
        box.AddString(u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    ui::MoveWindow(box.hwnd(), 20, 20, 160, 22, true);
    ui::ShowWindow(box.hwnd(), ui::SW_SHOW);
    Pump();
    for (auto _ : state) {
        box.ToggleDropDown();
        if (!box.IsDroppedDown()) state.SkipWithError("not open");
        ui::UpdateWindow(box.PopupWindow());
        ui::UpdateWindow(box.ListWindow());
        box.CloseDropDown(false);
        Pump();
    }
}
BENCHMARK(BM_OpenAndPaintList)->Unit(benchmark::kMicrosecond);

struct EditFixture {
    EditFixture() {
        ui::CreateParams p;
        p.className = ui::WC_EDIT;
        p.style = ui::WS_CHILD | ui::WS_VISIBLE;
        p.Place(ui::Rect::FromSize(10, 10, 200, 24));
        p.parent = Top();
        plain = ui::CreateWindowEx(p);
        edit.SubclassWindow(ui::CreateWindowEx(p));
    }
    ~EditFixture() { ui::DestroyWindow(plain); }
    ui::HWnd plain;
    viewer::CvxNumericEdit edit;
};

// A refused letter goes through the subclass alone.
void BM_NumericEditRefusedChar(benchmark::State& state) {
    if (!EditFixture().edit.hwnd()) {
        state.SkipWithError("no edit");
        return;
    }
    RunCountingAllocations<EditFixture>(
        state, [](EditFixture& f) { ui::SendMessage(f.edit.hwnd(), ui::WM_CHAR, u'x', 0); });
}
BENCHMARK(BM_NumericEditRefusedChar);

// A digit typed and taken back: the same allocations as the plain edit's below (the edit's own).
void BM_NumericEditPassedChar(benchmark::State& state) {
    RunCountingAllocations<EditFixture>(state, [](EditFixture& f) {
        ui::SendMessage(f.edit.hwnd(), ui::WM_CHAR, u'5', 0);
        ui::SendMessage(f.edit.hwnd(), ui::WM_CHAR, 8, 0);
    });
}
BENCHMARK(BM_NumericEditPassedChar);

void BM_PlainEditChar(benchmark::State& state) {
    RunCountingAllocations<EditFixture>(state, [](EditFixture& f) {
        ui::SendMessage(f.plain, ui::WM_CHAR, u'5', 0);
        ui::SendMessage(f.plain, ui::WM_CHAR, 8, 0);
    });
}
BENCHMARK(BM_PlainEditChar);

}  // namespace

BENCHMARK_MAIN();
