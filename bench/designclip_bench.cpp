// The designer's clipboard and undo steps (Release tree):
// - BM_CopyPaste200: 200 text boxes copied and pasted into another designer's report header
//   (goal: under 30 ms), and as the anchor, run alongside, the engine's own plain-JSON encode
//   and decode of the same 200 engine controls; the counter "ratio" is copy and paste over the
//   anchor (goal: within 3).
// - BM_PropertyUndoRedo/50 and /500: one property step of a control undone and redone in a report
//   of 50 and of 500 controls (goal: under 0.5 ms each, the 500 within 20 % of the 50).
// - BM_DetailGridStep: the detail grid's snapshot step (20 columns) undone and redone beside the
//   500 controls (goal: under 20 ms each).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/strings.h"
#include "designclip.h"
#include "designer/model/detailgrid.h"
#include "designer/model/mementos.h"
#include "designer/model/properties.h"
#include "designer/model/textboxes.h"
#include "engine/model/controls/control.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enums.h"

using namespace designtest;

namespace {

void Start() {
    static const bool started = [] {
        InitDesignTestEnvironment();
        BuildDesignPropertyTables();
        RegisterDesignControls();
        RegisterDesignDetailGrid();
        return true;
    }();
    (void)started;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// `count` text boxes in the designer's report header, in rows of ten.
void AddBoxes(ClipDesigner& d, int count) {
    d.header->SetHeightValue(20.0);
    d.header->LayoutCells(true);
    for (int i = 0; i < count; ++i) {
        CDSControl& c = d.AddControl(i % 2 ? vxctFieldBox : vxctStaticBox,
                                     u"Box" + marvane::IntToString(i), (i % 10) * 2600,
                                     (i / 10) * 1300, 2500, 1200);
        c.Tag = u"tag " + marvane::IntToString(i);
    }
}

void BM_CopyPaste200(benchmark::State& state) {
    Start();
    MemoryClipboard clipboard;
    ClipDesigner from(clipboard);
    AddBoxes(from, 200);
    std::vector<CDSObject*> all;
    for (size_t i = 0; i < from.cell->GetControlCount(); ++i) all.push_back(&from.cell->GetControl(i));
    double copyPaste = 0, anchor = 0;
    for (auto _ : state) {
        ClipDesigner to(clipboard);
        from.host.SelectObject(*all.front(), false);
        for (size_t i = 1; i < all.size(); ++i) from.host.SelectObject(*all[i], true);
        to.host.SelectObject(*to.header, false);
        const auto start = std::chrono::steady_clock::now();
        from.context.Copy();
        to.context.Paste();
        const double ms = MillisecondsSince(start);
        copyPaste += ms;
        state.SetIterationTime(ms / 1000);
        if (to.cell->GetControlCount() != 200) state.SkipWithError("not every control was pasted");

        // The engine's own: the same controls as engine controls encoded and decoded.
        CVXReport engine;
        std::vector<CVXObject*> controls;
        for (CDSObject* o : all) {
            auto& c = static_cast<CDSControl&>(*o);
            CVXControl* e = engine.GetReportHeaders().Add()->GetControls()->Add(c.GetControlType());
            c.CopyToEngine(*e, 1);
            controls.push_back(e);
        }
        const auto anchorStart = std::chrono::steady_clock::now();
        engine.PrepareJsonEncoder();
        for (CVXObject* e : controls) e->EncodeProperties();
        std::u16string text;
        engine.TakeEncodedText(text);
        CVXReport back;
        back.PrepareJsonDecoder(text.data(), text.size());
        CVXControls& into = *back.GetReportHeaders().Add()->GetControls();
        for (CDSObject* o : all) {
            CVXControl* e = into.Add(static_cast<CDSControl*>(o)->GetControlType());
            if (!DecodeNextEngineObject(back, *e)) state.SkipWithError("the anchor did not read");
        }
        anchor += MillisecondsSince(anchorStart);
    }
    state.counters["copy_paste_ms"] = copyPaste / static_cast<double>(state.iterations());
    state.counters["anchor_ms"] = anchor / static_cast<double>(state.iterations());
    state.counters["ratio"] = anchor > 0 ? copyPaste / anchor : 0;
}
BENCHMARK(BM_CopyPaste200)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PropertyUndoRedo(benchmark::State& state) {
    Start();
    MemoryClipboard clipboard;
    ClipDesigner d(clipboard);
    AddBoxes(d, static_cast<int>(state.range(0)));
    CDSControl& box = d.cell->GetControl(d.cell->GetControlCount() / 2);
    d.host.SelectObject(box, false);
    box.AddPropertyMemento(1, 0);
    box.Tag = u"changed";
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        d.host.history.Undo();
        d.host.history.Redo();
        const double ms = MillisecondsSince(start);
        worst = std::max(worst, ms / 2);
        state.SetIterationTime(ms / 2000);  // one of the two
    }
    if (box.Tag != u"changed") state.SkipWithError("the step did not swap");
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_PropertyUndoRedo)
    ->Arg(50)
    ->Arg(500)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_DetailGridStep(benchmark::State& state) {
    Start();
    MemoryClipboard clipboard;
    ClipDesigner d(clipboard);
    AddBoxes(d, 500);
    auto& grid = static_cast<CDSDetailGrid&>(d.report.CreateDetailGrid());
    for (int i = 0; i < 20; ++i) grid.InsertColumn(true).Width.SetUnitsX(0.7, d.report.GetUnitFactors());
    d.host.history.AddMemento(std::make_unique<CDetailGridMemento>(grid));
    static_cast<CDSDetailGrid&>(*d.report.GetDetailGrid()).InsertColumn(true);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        d.host.history.Undo();
        d.host.history.Redo();
        state.SetIterationTime(MillisecondsSince(start) / 2000);
    }
    if (static_cast<CDSDetailGrid&>(*d.report.GetDetailGrid()).GetColumnCount() != 21)
        state.SkipWithError("the step did not swap");
}
BENCHMARK(BM_DetailGridStep)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
