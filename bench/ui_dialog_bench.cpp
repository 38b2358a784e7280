// Dialogs and combo boxes: BM_HundredControlDialog makes a dialog of 100 controls from its
// template (statics, edits, buttons, check boxes, combo boxes and list boxes in dialog units),
// paints it once and destroys it (20 ms wanted per dialog); BM_ComboSortedAdd fills a sorted
// drop-down list box with 10,000 texts in a scattered order by CB_ADDSTRING (50 ms wanted).
// Build in a Release tree: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   -DVEXIL_BENCH=ON && cmake --build build-bench --target bench_ui_dialog
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/backend/headless/headless.h"
#include "ui/controls/combobox.h"
#include "ui/controls/controls.h"
#include "ui/controls/edit.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/resources.h"
#include "ui/core/window.h"
#include "ui/dialogs/dialog.h"

namespace {

using namespace vexil::ui;

void Start() {
    static const bool started = [] {
        SetBackend(std::make_unique<HeadlessBackend>());
        return RegisterDialogClass();
    }();
    (void)started;
}

void Pump() {
    Msg m;
    while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE)) DispatchMessage(m);
}

std::u16string Number(int i) {
    const std::string s = std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

// Ten rows of ten controls: a label, an edit, a button, a check box, a combo box, a list box
// and four more labels and edits.
DialogTemplate HundredControls() {
    DialogTemplate t;
    t.id = 100;
    t.caption = u"One hundred controls";
    t.size = Size{600, 300};
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME;
    struct Kind {
        const char16_t* cls;
        uint32_t style;
        int32_t width, height;
    };
    const Kind kinds[10] = {
        {u"STATIC", SS_LEFT, 50, 10},
        {u"EDIT", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 60, 12},
        {u"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 50, 14},
        {u"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 60, 10},
        {u"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 60, 100},
        {u"LISTBOX", WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 60, 24},
        {u"STATIC", SS_RIGHT, 40, 10},
        {u"EDIT", WS_TABSTOP | WS_BORDER, 50, 12},
        {u"STATIC", SS_CENTER, 40, 10},
        {u"EDIT", WS_TABSTOP | WS_BORDER | ES_NUMBER, 40, 12},
    };
    for (int row = 0; row < 10; ++row) {
        int32_t x = 4;
        for (int col = 0; col < 10; ++col) {
            const Kind& k = kinds[col];
            DialogControl c;
            c.id = 1000 + row * 10 + col;
            c.className = k.cls;
            c.text = u"Item " + Number(c.id);
            c.rect = Rect::FromSize(x, 4 + row * 29, k.width, k.height);
            c.style = WS_VISIBLE | k.style;
            t.controls.push_back(c);
            x += k.width + 4;
        }
    }
    return t;
}

void BM_HundredControlDialog(benchmark::State& state) {
    Start();
    const DialogTemplate t = HundredControls();
    for (auto _ : state) {
        const HWnd dialog = CreateDialogIndirectParam(t, HWnd{}, DialogProcedure{}, 0);
        if (!dialog) {
            state.SkipWithError("the dialog was not made");
            break;
        }
        UpdateWindow(dialog);
        Pump();
        if (!IsWindowVisible(dialog) || !GetWindowSurface(dialog) ||
            GetWindow(dialog, GW_CHILD) == HWnd{}) {
            state.SkipWithError("the dialog did not show");
            break;
        }
        DestroyWindow(dialog);
        Pump();
    }
}
BENCHMARK(BM_HundredControlDialog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

constexpr int kComboItems = 10000;

// The texts in a scattered order (a fixed linear congruential sequence), mixed case.
const std::vector<std::u16string>& Texts() {
    static const std::vector<std::u16string> texts = [] {
        std::vector<std::u16string> out;
        uint32_t seed = 4242;
        for (int i = 0; i < kComboItems; ++i) {
            std::u16string t;
            const int length = 5 + static_cast<int>(i % 7);
            for (int k = 0; k < length; ++k) {
                seed = seed * 1664525u + 1013904223u;
                const char16_t base = (seed >> 28) & 1 ? u'A' : u'a';
                t.push_back(static_cast<char16_t>(base + (seed >> 16) % 26));
            }
            out.push_back(std::move(t));
        }
        return out;
    }();
    return texts;
}

void BM_ComboSortedAdd(benchmark::State& state) {
    Start();
    static const HWnd host = [] {
        WindowClass c;
        c.name = u"VxBenchComboHost";
        c.background = 0xFFFFFF;
        RegisterClass(c);
        CreateParams p;
        p.className = c.name;
        p.style = WS_POPUP | WS_VISIBLE;
        p.Place(Rect::FromSize(0, 0, 400, 300));
        return CreateWindowEx(p);
    }();
    const std::vector<std::u16string>& texts = Texts();
    for (auto _ : state) {
        state.PauseTiming();
        CreateParams p;
        p.className = WC_COMBOBOX;
        p.style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS | CBS_SORT;
        p.Place(Rect::FromSize(10, 10, 200, 300));
        p.parent = host;
        const HWnd box = CreateWindowEx(p);
        Pump();
        state.ResumeTiming();
        for (const std::u16string& t : texts)
            SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LParam>(t.c_str()));
        state.PauseTiming();
        if (SendMessage(box, CB_GETCOUNT, 0, 0) != kComboItems) state.SkipWithError("items lost");
        DestroyWindow(box);
        Pump();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ComboSortedAdd)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
