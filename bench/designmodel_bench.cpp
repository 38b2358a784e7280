// The designer's undo history and state texts:
// - BM_PushAndTrim: 10,000 steps each holding a 64 KB state text pushed into one history; the
//   time of each push (with the trimming it does and the steps it frees), apart from making the
//   text, and the most bytes the history held after a push (goal: under 1 us a push, never more
//   than 2 MiB plus five steps).
// - BM_StateTextRoundTrip: a small object's state saved and restored through the scratch report
//   (goal: under 50 us), 10,000 times, with the scratch report's sections and the resident size
//   after the first 1,000 and after all (goal: no growth).
// - BM_PropertyStep: a pen width written through its descriptor (which records a step) and
//   undone, 10,000 times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "designer/model/properties.h"
#include "designer/model/undo.h"
#include "designtest.h"
#include "peakmemory.h"

using namespace designtest;

namespace {

constexpr int kSteps = 10000;
constexpr size_t kTextUnits = 32768;  // 64 KB of UTF-16

// A step that only holds its text.
class TextStep : public CObjectMemento {
public:
    explicit TextStep(std::u16string text) { stateText = std::move(text); }
    void UndoChange(IDesignerHost&) override {}
};

void BM_PushAndTrim(benchmark::State& state) {
    InitDesignTestEnvironment();
    const std::u16string text(kTextUnits, u'x');
    const int64_t limit = CUndoManager::kByteBudget + 5 * 2 * static_cast<int64_t>(kTextUnits);
    double pushNs = 0, worstNs = 0;
    int64_t heldMax = 0;
    for (auto _ : state) {
        RecordingHost host;
        std::vector<double> times;
        times.reserve(kSteps);
        for (int i = 0; i < kSteps; ++i) {
            auto step = std::make_unique<TextStep>(text);  // making the text is not timed
            auto start = std::chrono::steady_clock::now();
            host.history.AddMemento(std::move(step));
            auto stop = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::nano>(stop - start).count());
            heldMax = std::max(heldMax, host.history.GetByteTotal());
        }
        std::sort(times.begin(), times.end());
        double sum = 0;
        for (double t : times) sum += t;
        pushNs = sum / kSteps;
        worstNs = times[times.size() * 99 / 100];
        if (heldMax > limit) state.SkipWithError("the history held more than its budget");
    }
    state.counters["push_ns"] = pushNs;
    state.counters["push_p99_ns"] = worstNs;
    state.counters["held_bytes_max"] = static_cast<double>(heldMax);
    state.counters["held_limit"] = static_cast<double>(limit);
}
BENCHMARK(BM_PushAndTrim)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StateTextRoundTrip(benchmark::State& state) {
    InitDesignTestEnvironment();
    RecordingHost host;
    TestDesign design(&host);
    TestBox& box = design.AddBox(u"Box1");
    box.Tag = u"a small object";
    box.pen = {2, 0xFF, 1};
    std::u16string text;
    long rssAfterFirst = 0;
    int runs = 0;
    for (auto _ : state) {
        box.SaveStateText(text);
        box.LoadStateText(text);
        if (++runs == 1000) rssAfterFirst = benchutil::StatusKb("VmRSS:");
    }
    state.counters["us_per_roundtrip"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["scratch_sections"] = host.scratch.GetReportHeaders().GetCount();
    state.counters["rss_growth_kb"] =
        static_cast<double>(benchutil::StatusKb("VmRSS:") - rssAfterFirst);
    state.counters["text_units"] = static_cast<double>(text.size());
}
BENCHMARK(BM_StateTextRoundTrip)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

void BM_PropertyStep(benchmark::State& state) {
    InitDesignTestEnvironment();
    RecordingHost host;
    TestDesign design(&host);
    TestBox& box = design.AddBox(u"Box1");
    CDesignPropertyList pens;
    DSPropertyBuilder builder(pens);
    CNormalGroupProperty& group =
        builder.Add(builder.Make<CNormalGroupProperty>(u"Pen", 22356, 24385, 67, 4, 0));
    AddPenProperties(builder, 67, group);
    const auto& width = static_cast<const CFloatProperty&>(pens.at(1));
    double value = 1;
    for (auto _ : state) {
        value = value == 2 ? 3 : 2;
        width.Write(box, value);
        host.history.Undo();
    }
    state.counters["us_per_step"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["steps_held"] = static_cast<double>(host.history.GetStepCount());
    state.counters["scratch_sections"] = host.scratch.GetReportHeaders().GetCount();
}
BENCHMARK(BM_PropertyStep)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
