// The layout controller (Release tree):
// - BM_Broadcast10: one object-less change word to ten observers; the counter "allocations" is
//   the heap allocations per broadcast (goal: 0).
// - BM_LockedBroadcast10: a lock, three words about objects and three object-less ones, the
//   unlock that delivers them to ten observers (goal: no allocation once the queue has grown).
// - BM_SelectControls/10 and /500: that many controls selected as one change (one broadcast).
// - BM_ActionTable/10 and /500: a selection change of that many controls, then every action
//   code asked whether it is enabled (goal: under 50 us with 10, under 0.5 ms with 500).
// - BM_AlignLeft200: 200 controls aligned left to the first in one undo step (goal: under
//   30 ms); the undo that puts them back is not timed.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "allocations.h"
#include "core/fonts.h"
#include "core/strings.h"
#include "designclip.h"
#include "designer/controller.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "designer/model/undo.h"
#include "designer/model/textboxes.h"
#include "designer/selection.h"
#include "designview.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enums.h"

using namespace designtest;

namespace {

void Start() {
    static const bool started = [] {
        InitDesignTestEnvironment();
        RegisterDesignControls();
        return true;
    }();
    (void)started;
}

class CountingObserver : public CdsObserverBase {
public:
    void OnSelectionChanged() override { ++calls; }
    void OnPropertyChanged() override { ++calls; }
    void OnChildrenChanged() override { ++calls; }
    void OnObjectRenamed() override { ++calls; }
    long calls = 0;
};

struct Broadcast {
    Broadcast() {
        for (CountingObserver& o : observers) c.AddObserver(o, 0x7F);
    }
    RecordingView view;
    RecordingEvents events;
    MemoryClipboard clipboard;
    CLayoutController c{view, events, clipboard};
    CountingObserver observers[10];
    std::unique_ptr<ClipDesigner> d;
};

void BM_Broadcast10(benchmark::State& state) {
    RunCountingAllocations<Broadcast>(state, [](Broadcast& b) { b.c.Notify(0x20); });
}
BENCHMARK(BM_Broadcast10);

void BM_LockedBroadcast10(benchmark::State& state) {
    Start();
    RunCountingAllocations<Broadcast>(state, [](Broadcast& b) {
        if (!b.d) b.d = std::make_unique<ClipDesigner>(b.clipboard);
        CDSObject* header = b.d->header;
        b.c.LockNotifications();
        b.c.NotifyObject(0x08, header);
        b.c.Notify(0x10);
        b.c.NotifyObject(0x02, &b.d->report);
        b.c.Notify(0x20);
        b.c.NotifyObject(0x08, header);
        b.c.Notify(0x10);
        b.c.UnlockNotifications();
    });
}
BENCHMARK(BM_LockedBroadcast10);

void BM_SelectControls(benchmark::State& state) {
    Start();
    MemoryClipboard clipboard;
    ClipDesigner d(clipboard);
    d.header->SetHeightValue(20.0);
    d.header->LayoutCells(true);
    std::vector<CDSObject*> controls;
    for (int64_t i = 0; i < state.range(0); ++i)
        controls.push_back(&d.AddControl(vxctStaticBox, u"Box" + marvane::IntToString(static_cast<int32_t>(i)),
                                         static_cast<int32_t>(i % 10) * 2600,
                                         static_cast<int32_t>(i / 10) * 1300, 2500, 1200));
    RecordingView view;
    RecordingEvents events;
    CLayoutController c(view, events, clipboard);
    c.SetDesignReport(&d.report);
    for (auto _ : state) {
        c.GetSelection().SelectList(controls);
        benchmark::DoNotOptimize(c.GetSelection().GetCount());
    }
    if (c.GetSelection().GetCount() != controls.size()) state.SkipWithError("not all selected");
}
BENCHMARK(BM_SelectControls)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);

// A designer whose controller hosts a report header holding `count` static boxes in rows of
// ten.
struct ControlGrid {
    explicit ControlGrid(int64_t count) {
        Start();
        report = std::make_unique<CDSReport>(&c, nullptr);
        SetA4Paper(*report);
        CDSReportHeader& header = report->AddReportHeader();
        header.SetHeightValue(20.0);
        header.LayoutCells(true);
        for (int64_t i = 0; i < count; ++i) {
            CDSControl& box = header.GetTrickCell().AddControl(vxctStaticBox, false);
            box.SetName(u"Box" + marvane::IntToString(static_cast<int32_t>(i)));
            box.SetBounds(static_cast<int32_t>(i % 10) * 2600 + static_cast<int32_t>(i % 7) * 10,
                          static_cast<int32_t>(i / 10) * 1300, 2500, 1200);
            controls.push_back(&box);
        }
        c.SetDesignReport(report.get());
        c.GetUndoManager().Clear();
    }
    ~ControlGrid() {
        c.ClearMouseState();
        report.reset();
    }
    MemoryClipboard clipboard;
    RecordingView view;
    RecordingEvents events;
    CLayoutController c{view, events, clipboard};
    std::unique_ptr<CDSReport> report;
    std::vector<CDSObject*> controls;
};

void BM_ActionTable(benchmark::State& state) {
    ControlGrid g(state.range(0));
    std::vector<CDSObject*> fewer(g.controls.begin(), g.controls.end() - 1);
    int64_t enabled = 0;
    bool flip = false;
    for (auto _ : state) {
        g.c.GetSelection().SelectList(flip ? fewer : g.controls);
        flip = !flip;
        for (int32_t code = 100; code < 700; ++code) enabled += g.c.IsActionEnabled(code);
    }
    benchmark::DoNotOptimize(enabled);
    if (enabled == 0) state.SkipWithError("no action enabled");
}
BENCHMARK(BM_ActionTable)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_AlignLeft200(benchmark::State& state) {
    ControlGrid g(200);
    CLayoutController& c = g.c;
    for (auto _ : state) {
        state.PauseTiming();
        c.GetSelection().SelectList(g.controls);
        state.ResumeTiming();
        c.DoAction(501);
        state.PauseTiming();
        c.DoAction(101);
        state.ResumeTiming();
    }
    if (c.GetUndoManager().GetStepCount() != 1) state.SkipWithError("not one undo step");
}
BENCHMARK(BM_AlignLeft200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
