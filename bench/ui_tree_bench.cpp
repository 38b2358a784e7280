// The tree view and the toolbar: BM_TreeInsert fills a tree (lines, buttons, check boxes, shown)
// with 100,000 items, a thousand groups of a hundred, and paints it once (100 ms wanted);
// BM_TreeExpand expands all thousand groups of such a tree and paints (50 ms wanted);
// BM_TreeScroll scrolls a page and repaints, for trees of 1,000 and 100,000 expanded items
// (5 ms wanted, whatever the count); BM_ToolbarRebuild deletes a toolbar's 32 buttons and adds
// them again, as the viewer's toolbar is rebuilt (1 ms wanted).
// Build in a Release tree: cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   -DVEXIL_BENCH=ON && cmake --build build-bench --target bench_ui_tree
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/backend/headless/headless.h"
#include "ui/controls/commoncontrols.h"
#include "ui/controls/controls.h"
#include "ui/core/paint.h"
#include "ui/core/queue.h"
#include "ui/core/window.h"

namespace {

using namespace vexil::ui;

constexpr int kGroups = 1000;
constexpr int kPerGroup = 99;  // with its group, a hundred items

HWnd Top() {
    static HWnd top = [] {
        SetBackend(std::make_unique<HeadlessBackend>());
        RegisterControlClasses();
        RegisterCommonControlClasses();
        WindowClass c;
        c.name = u"VxBenchTreeHost";
        c.background = 0xFFFFFF;
        RegisterClass(c);
        CreateParams p;
        p.className = u"VxBenchTreeHost";
        p.style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
        p.Place(Rect::FromSize(0, 0, 400, 700));
        return CreateWindowEx(p);
    }();
    return top;
}

void Pump() {
    Msg m;
    while (PeekMessage(&m, HWnd{}, 0, 0, PM_REMOVE)) DispatchMessage(m);
}

HWnd MakeTree() {
    CreateParams p;
    p.className = WC_TREEVIEW;
    p.style = WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES;
    p.Place(Rect::FromSize(10, 10, 360, 640));
    p.parent = Top();
    return CreateWindowEx(p);
}

HTreeItem Insert(HWnd tree, HTreeItem parent, std::u16string& text) {
    TvInsertStruct is;
    is.parent = parent;
    is.insertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT;
    is.item.text = text.data();
    return HTreeItem{static_cast<uint64_t>(SendMessage(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LParam>(&is)))};
}

// The groups of a filled tree.
std::vector<HTreeItem> Fill(HWnd tree, int groups) {
    std::vector<HTreeItem> out;
    std::u16string text = u"Group 0000";
    for (int g = 0; g < groups; ++g) {
        text[9] = static_cast<char16_t>(u'0' + g % 10);
        const HTreeItem group = Insert(tree, TVI_ROOT, text);
        out.push_back(group);
        std::u16string field = u"Field 00";
        for (int k = 0; k < kPerGroup; ++k) {
            field[7] = static_cast<char16_t>(u'0' + k % 10);
            Insert(tree, group, field);
        }
    }
    return out;
}

void BM_TreeInsert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const HWnd tree = MakeTree();
        Pump();
        state.ResumeTiming();
        Fill(tree, kGroups);
        UpdateWindow(tree);
        Pump();
        state.PauseTiming();
        if (SendMessage(tree, TVM_GETCOUNT, 0, 0) != kGroups * (kPerGroup + 1)) state.SkipWithError("items lost");
        DestroyWindow(tree);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeInsert)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TreeExpand(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const HWnd tree = MakeTree();
        const std::vector<HTreeItem> groups = Fill(tree, kGroups);
        UpdateWindow(tree);
        Pump();
        state.ResumeTiming();
        for (HTreeItem g : groups) SendMessage(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LParam>(g.value));
        UpdateWindow(tree);
        Pump();
        state.PauseTiming();
        ScrollInfo bar;
        bar.mask = SIF_RANGE;
        if (!GetScrollInfo(tree, SB_VERT, &bar) || bar.max != kGroups * (kPerGroup + 1) - 1)
            state.SkipWithError("rows lost");
        DestroyWindow(tree);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeExpand)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TreeScroll(benchmark::State& state) {
    const HWnd tree = MakeTree();
    for (HTreeItem g : Fill(tree, static_cast<int>(state.range(0))))
        SendMessage(tree, TVM_EXPAND, TVE_EXPAND, static_cast<LParam>(g.value));
    UpdateWindow(tree);
    Pump();
    bool down = true;
    for (auto _ : state) {
        SendMessage(tree, WM_VSCROLL, down ? SB_PAGEDOWN : SB_PAGEUP, 0);
        down = !down;
        UpdateWindow(tree);
        Pump();
    }
    DestroyWindow(tree);
}
BENCHMARK(BM_TreeScroll)->Arg(10)->Arg(kGroups)->Unit(benchmark::kMicrosecond);

void BM_ToolbarRebuild(benchmark::State& state) {
    CreateParams p;
    p.className = TOOLBARCLASSNAME;
    p.style = WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NODIVIDER | CCS_NORESIZE;
    p.Place(Rect::FromSize(0, 0, 900, 26));
    p.parent = Top();
    const HWnd tb = CreateWindowEx(p);
    SendMessage(tb, TB_BUTTONSTRUCTSIZE, kTbButtonVersion, 0);
    std::vector<TbButton> buttons(32);
    for (int i = 0; i < 32; ++i) {
        buttons[static_cast<size_t>(i)].command = 25000 + i;
        buttons[static_cast<size_t>(i)].image = i % 18;
        if (i % 6 == 5) buttons[static_cast<size_t>(i)].style = TBSTYLE_SEP;
    }
    for (auto _ : state) {
        for (LResult n = SendMessage(tb, TB_BUTTONCOUNT, 0, 0); n > 0; --n) SendMessage(tb, TB_DELETEBUTTON, 0, 0);
        for (const TbButton& b : buttons) SendMessage(tb, TB_ADDBUTTONSW, 1, reinterpret_cast<LParam>(&b));
        UpdateWindow(tb);
        Pump();
    }
    if (SendMessage(tb, TB_BUTTONCOUNT, 0, 0) != 32) state.SkipWithError("buttons lost");
    DestroyWindow(tb);
}
BENCHMARK(BM_ToolbarRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
