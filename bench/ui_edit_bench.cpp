// The edit control with a long text:
//   - BM_TypeMidway/N: a character typed in the middle of an N-line multi-line edit and taken
//     back with Backspace, each through WM_CHAR, with the EN_CHANGE it sends to its parent and
//     the repaint of what changed (UpdateWindow); the time per character is reported (`per_char`).
//     Wanted: under 1 ms at 100,000 lines, and within 1.5 times the cost at 100 lines;
//   - BM_SetText/N: WM_SETTEXT of N lines and the repaint of the edit (wanted: under 100 ms at
//     100,000 lines).
// Build in a Release tree: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   -DVEXIL_BENCH=ON && cmake --build build-bench --target bench_ui_edit
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ui/backend/headless/headless.h"
#include "ui/controls/edit.h"
#include "ui/core/input.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"

namespace {

using namespace vexil::ui;

// The edit's parent: counts the changes the edit reports.
class Parent : public Window {
public:
    int changes = 0;

protected:
    LResult OnMessage(const MessageArgs& args, bool& handled) override {
        if (args.message == WM_COMMAND && HiWord(args.wParam) == EN_CHANGE) {
            ++changes;
            return 0;
        }
        handled = false;
        return 0;
    }
};

std::u16string Lines(int64_t n) {
    std::u16string text;
    text.reserve(static_cast<size_t>(n) * 40);
    for (int64_t i = 0; i < n; ++i) {
        text += u"Line ";
        text += std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
        text += u" of the report text, 报表 ";
        text += std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        text += u"\r\n";
    }
    return text;
}

void Settle() {
    Msg m;
    while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE)) {
        TranslateMessage(m);
        DispatchMessage(m);
    }
}

struct Fixture {
    Parent parent;
    HWnd edit;

    Fixture() {
        SetBackend(std::make_unique<HeadlessBackend>());
        RegisterEditClass();
        WindowClass cls;
        cls.name = u"VxBenchEditParent";
        cls.background = 0xFFFFFF;
        RegisterClass(cls);
        CreateParams p;
        p.className = u"VxBenchEditParent";
        p.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN;
        p.Place(Rect::FromSize(0, 0, 640, 480));
        HWnd top = parent.Create(p);
        CreateParams e;
        e.className = u"Edit";
        e.style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
        e.Place(Rect::FromSize(0, 0, 640, 480));
        e.parent = top;
        e.id = 1;
        edit = CreateWindowEx(e);
        SendMessage(edit, EM_LIMITTEXT, 0, 0);
        SetFocus(edit);
        Settle();
    }
    ~Fixture() {
        DestroyWindow(parent.hwnd());
        Settle();
    }
};

void BM_TypeMidway(benchmark::State& state) {
    Fixture f;
    SetWindowText(f.edit, Lines(state.range(0)));
    const LResult at =
        SendMessage(f.edit, EM_LINEINDEX, static_cast<WParam>(state.range(0) / 2), 0) + 12;
    SendMessage(f.edit, EM_SETSEL, static_cast<WParam>(at), at);
    SendMessage(f.edit, EM_SCROLLCARET, 0, 0);
    UpdateWindow(f.edit);
    f.parent.changes = 0;
    for (auto _ : state) {
        SendMessage(f.edit, WM_CHAR, u'x', 0);
        UpdateWindow(f.edit);
        SendMessage(f.edit, WM_CHAR, u'\b', 0);
        UpdateWindow(f.edit);
    }
    if (f.parent.changes != 2 * static_cast<int>(state.iterations()))
        state.SkipWithError("the edit did not report every change");
    state.counters["per_char"] =
        benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TypeMidway)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_SetText(benchmark::State& state) {
    Fixture f;
    const std::u16string text = Lines(state.range(0));
    for (auto _ : state) {
        SetWindowText(f.edit, text);
        UpdateWindow(f.edit);
    }
    if (GetWindowTextLength(f.edit) != static_cast<int32_t>(text.size()))
        state.SkipWithError("the text did not arrive whole");
}
BENCHMARK(BM_SetText)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
