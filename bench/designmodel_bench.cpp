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
// - BM_CopyInOut: a generated template of 200 report sections and 1,000 parameters loaded by the
//   engine (LoadFromFile), then copied into a design report and out into a fresh engine report;
//   the two times and their ratio (goal: the copies within 2 times the load).
// - BM_AutoGenerateFields: 2,000 fields generated from a data source's query into an empty
//   recordset, in one undo macro (goal: under 100 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "core/encodings.h"
#include "core/strings.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/undo.h"
#include "designtest.h"
#include "engine/model/report/parameter.h"
#include "engine/model/report/report.h"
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

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The generated template, saved once in plain JSON: 100 report headers and 100 report footers
// with a bookmark and a script each, 1,000 parameters of every data type.
std::u16string GeneratedTemplate() {
    static const std::u16string path = [] {
        CVXReport report;
        report.Title = u"200 sections, 1000 parameters";
        for (int i = 0; i < 100; ++i) {
            CVXReportHeader* h = report.GetReportHeaders().Add();
            h->Name = u"Header" + marvane::IntToString(i);
            h->BookmarkText = u"Header bookmark " + marvane::IntToString(i);
            h->FormatScript = u"Sender.Visible = true;";
            h->Height = 1 + i % 5;
            CVXReportFooter* f = report.GetReportFooters().Add();
            f->Name = u"Footer" + marvane::IntToString(i);
            f->PrintAtBottom = i % 2 == 0;
            f->BackColor = 0xE0E0E0;
        }
        const int32_t types[] = {1, 2, 3, 5, 6, 7};
        for (int i = 0; i < 1000; ++i) {
            CVXParameter* p =
                report.AddParameter((u"Parameter" + marvane::IntToString(i)).c_str(), types[i % 6]);
            p->Format = i % 6 == 1 ? u"#,##0" : u"";
            p->SetValueProp(i % 6 == 4 ? u"2024-03-05 08:07:06" : marvane::IntToString(i));
        }
        const std::string file =
            (std::filesystem::temp_directory_path() / "bench_designmodel_sections.json").string();
        report.SaveKind = CVXReport::kSaveKindPlainJson;
        report.SaveToFile(marvane::Utf8ToUtf16(file).c_str());
        return marvane::Utf8ToUtf16(file);
    }();
    return path;
}

void BM_CopyInOut(benchmark::State& state) {
    InitDesignTestEnvironment();
    BuildDesignPropertyTables();
    const std::u16string file = GeneratedTemplate();
    double loadMs = 0, copyMs = 0;
    int runs = 0;
    for (auto _ : state) {
        CVXReport engine;
        auto start = std::chrono::steady_clock::now();
        if (!engine.LoadFromFile(file.c_str())) {
            state.SkipWithError("the generated template did not load");
            break;
        }
        loadMs += MillisecondsSince(start);
        start = std::chrono::steady_clock::now();
        CDSReport design(nullptr, &engine);
        design.ReloadFromEngine(engine, 1);
        CVXReport posted;
        design.SaveToEngine(posted, 1);
        copyMs += MillisecondsSince(start);
        ++runs;
        if (posted.GetParameters().Count() != 1000 || posted.GetReportHeaders().GetCount() != 100)
            state.SkipWithError("the copy lost objects");
    }
    state.counters["load_ms"] = loadMs / std::max(runs, 1);
    state.counters["copy_in_out_ms"] = copyMs / std::max(runs, 1);
    state.counters["copy_over_load"] = loadMs > 0 ? copyMs / loadMs : 0;
    if (loadMs > 0 && copyMs > 2 * loadMs)
        state.SkipWithError("copying in and out took more than twice the load");
}
BENCHMARK(BM_CopyInOut)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_AutoGenerateFields(benchmark::State& state) {
    InitDesignTestEnvironment();
    BuildDesignPropertyTables();
    FakeSchemes schemes;
    for (int i = 0; i < 2000; ++i)
        schemes.fields.push_back({u"Column" + marvane::IntToString(i), 1 + i % 7});
    double worstMs = 0;
    for (auto _ : state) {
        RecordingHost host;
        host.schemes = &schemes;
        CDSReport report(&host, nullptr);
        host.root = &report;
        CDSRecordset recordset(report, report);
        recordset.ConnectionString = u"DSN=bench";
        recordset.QuerySQL = u"select * from t";
        const auto start = std::chrono::steady_clock::now();
        if (!recordset.AutoGenerateFields() || recordset.GetFieldCount() != 2000)
            state.SkipWithError("the fields were not generated");
        worstMs = std::max(worstMs, MillisecondsSince(start));
        host.root = nullptr;
    }
    state.counters["worst_ms"] = worstMs;
    if (worstMs > 100) state.SkipWithError("generating 2,000 fields took more than 100 ms");
}
BENCHMARK(BM_AutoGenerateFields)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
