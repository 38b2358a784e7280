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
// - BM_ControlsCopyInOut: a generated template of 500 controls of every box type in 10 report
//   headers loaded by the engine, copied into a design report and out (goal: within 2 times the
//   load, measured in the same run).
// - BM_ControlPropertyStep: one property step of a text box among the 500 (ForeColor) and one of
//   its section (BackColor), written and undone: the state text each step holds (goal: under
//   4 KB) and the time of each write (goal: under 100 us).
// - BM_PaintControls: the 500 controls painted onto a 1920 x 1080 image, their text layouts kept
//   from the first paint (goal: under 16 ms a paint on average in the Release tree; the worst
//   paint is shown too).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/encodings.h"
#include "core/strings.h"
#include "designer/model/controls.h"
#include "designer/model/properties.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/sections.h"
#include "engine/model/controls/controltypes.h"
#include "render/graphics/cairographics.h"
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

// Loads the file with the engine and copies it into a design report and out, each iteration;
// `complete` judges the posted report. The mean times and their ratio (goal: within 2 times).
void MeasureCopyInOut(benchmark::State& state, const std::u16string& file,
                      bool (*complete)(CVXReport& posted)) {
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
        if (!complete(posted)) state.SkipWithError("the copy lost objects");
    }
    state.counters["load_ms"] = loadMs / std::max(runs, 1);
    state.counters["copy_in_out_ms"] = copyMs / std::max(runs, 1);
    state.counters["copy_over_load"] = loadMs > 0 ? copyMs / loadMs : 0;
    if (loadMs > 0 && copyMs > 2 * loadMs)
        state.SkipWithError("copying in and out took more than twice the load");
}

void BM_CopyInOut(benchmark::State& state) {
    InitDesignTestEnvironment();
    BuildDesignPropertyTables();
    MeasureCopyInOut(state, GeneratedTemplate(), [](CVXReport& posted) {
        return posted.GetParameters().Count() == 1000 && posted.GetReportHeaders().GetCount() == 100;
    });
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

// 10 report headers of 50 controls each, every box type in turn, saved once in plain JSON.
std::u16string GeneratedControlsTemplate() {
    static const std::u16string path = [] {
        const int32_t types[] = {vxctStaticBox, vxctShapeBox,   vxctSystemVarBox, vxctFieldBox,
                                 vxctSummaryBox, vxctPictureBox, vxctMemoBox,      vxctLine,
                                 vxctSubReport,  vxctCharGridBox, vxctBarcode};
        CVXReport report;
        report.Title = u"500 controls";
        int n = 0;
        for (int s = 0; s < 10; ++s) {
            CVXReportHeader* h = report.GetReportHeaders().Add();
            h->Name = u"Header" + marvane::IntToString(s);
            h->Height = 4;
            for (int i = 0; i < 50; ++i, ++n) {
                CVXControl* c = h->Controls.Add(types[n % 11]);
                c->Name = u"Control" + marvane::IntToString(n);
                c->Left = 0.1 + (i % 10) * 1.6;
                c->Top = 0.1 + (i / 10) * 0.75;
                c->SetWidth(1.5);
                c->SetHeight(0.7);
                if (CVXStaticBox* b = c->AsStaticBox()) b->Text = u"Text " + marvane::IntToString(n);
                if (auto* m = dynamic_cast<CVXMemoBox*>(c)) m->Text = u"Memo [#Amount#]";
                if (auto* b = dynamic_cast<CVXBarcode*>(c)) b->Text = u"1234567890";
            }
        }
        const std::string file =
            (std::filesystem::temp_directory_path() / "bench_designmodel_controls.json").string();
        report.SaveKind = CVXReport::kSaveKindPlainJson;
        report.SaveToFile(marvane::Utf8ToUtf16(file).c_str());
        return marvane::Utf8ToUtf16(file);
    }();
    return path;
}

size_t CountControls(CVXReport& report) {
    size_t n = 0;
    for (int32_t i = 0; i < report.GetReportHeaders().GetCount(); ++i)
        n += static_cast<size_t>(report.GetReportHeaders().GetAt(i)->Controls.GetCount());
    return n;
}

void BM_ControlsCopyInOut(benchmark::State& state) {
    InitDesignTestEnvironment();
    BuildDesignPropertyTables();
    RegisterDesignControls();
    MeasureCopyInOut(state, GeneratedControlsTemplate(),
                     [](CVXReport& posted) { return CountControls(posted) == 500; });
}
BENCHMARK(BM_ControlsCopyInOut)->Iterations(20)->Unit(benchmark::kMillisecond);

// The design report of the generated template, with a host.
struct DesignedControls {
    DesignedControls() {
        InitDesignTestEnvironment();
        BuildDesignPropertyTables();
        RegisterDesignControls();
        engine.LoadFromFile(GeneratedControlsTemplate().c_str());
        report = std::make_unique<CDSReport>(&host, &engine);
        host.root = report.get();
        report->ReloadFromEngine(engine, 1);
    }
    ~DesignedControls() { host.root = nullptr; }
    RecordingHost host;
    CVXReport engine;
    std::unique_ptr<CDSReport> report;
};

const CPropertyBase* PropertyNamed(const char16_t* name, DSClassId classId) {
    const CDesignPropertyList& list = GetDesignPropertyList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list.at(i).GetEnglishName() == name && list.at(i).GetClassId() == classId)
            return &list.at(i);
    return nullptr;
}

void BM_ControlPropertyStep(benchmark::State& state) {
    DesignedControls d;
    CDSReportHeader& section = d.report->GetReportHeader(5);
    CDSCellRoot& cell = section.GetTrickCell();
    size_t first = 0;
    while (first < cell.GetControlCount() && cell.GetControl(first).GetControlType() != vxctStaticBox)
        ++first;
    if (first == cell.GetControlCount()) {
        state.SkipWithError("no static box");
        return;
    }
    CDSControl& box = cell.GetControl(first);
    const auto* fore =
        static_cast<const CTypedProperty<uint32_t>*>(PropertyNamed(u"ForeColor", dsclass::kControl));
    const auto* back =
        static_cast<const CTypedProperty<uint32_t>*>(PropertyNamed(u"BackColor", dsclass::kSection));
    if (!fore || !back) {
        state.SkipWithError("no descriptor");
        return;
    }
    double worstUs[2] = {0, 0};
    int64_t largest[2] = {0, 0};
    uint32_t colour = 1;
    for (auto _ : state) {
        for (int which = 0; which < 2; ++which) {
            const auto start = std::chrono::steady_clock::now();
            if (which == 0)
                fore->Write(box, colour);
            else
                back->Write(section, colour);
            worstUs[which] = std::max(worstUs[which], MillisecondsSince(start) * 1000);
            const CMemento& step = d.host.history.GetStep(d.host.history.GetStepCount() - 1);
            largest[which] = std::max(largest[which], step.GetSize());
            d.host.history.Undo();
        }
        ++colour;
    }
    state.counters["box_worst_us"] = worstUs[0];
    state.counters["section_worst_us"] = worstUs[1];
    state.counters["box_state_bytes"] = static_cast<double>(largest[0]);
    state.counters["section_state_bytes"] = static_cast<double>(largest[1]);
    const std::string figures = " (box " + std::to_string(largest[0]) + " bytes, " +
                                std::to_string(worstUs[0]) + " us; section " +
                                std::to_string(largest[1]) + " bytes, " +
                                std::to_string(worstUs[1]) + " us)";
    if (largest[0] >= 4096 || largest[1] >= 4096)
        state.SkipWithError(("a state text of 4 KB or more" + figures).c_str());
    else if (worstUs[0] > 100 || worstUs[1] > 100)
        state.SkipWithError(("a step took over 100 us" + figures).c_str());
}
BENCHMARK(BM_ControlPropertyStep)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_PaintControls(benchmark::State& state) {
    DesignedControls d;
    CvxCairoImageGraphics g(&d.report->GetFontPool(), 1920, 1080);
    const auto paint = [&] {
        d.report->SetPaintSurface(&g);
        int32_t y = 0;
        for (size_t i = 0; i < d.report->GetReportHeaderCount(); ++i) {
            CDSReportHeader& h = d.report->GetReportHeader(i);
            g.Save();
            g.Translate(0, y * 256);
            h.PaintContent();
            g.Restore();
            y += 100;
        }
        d.report->SetPaintSurface(nullptr);
        g.FlushSurface();
    };
    paint();  // the layouts are made once
    double worstMs = 0, totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        paint();
        const double ms = MillisecondsSince(start);
        worstMs = std::max(worstMs, ms);
        totalMs += ms;
        ++runs;
    }
    const double meanMs = totalMs / std::max(runs, 1);
    state.counters["mean_ms"] = meanMs;
    state.counters["worst_ms"] = worstMs;
    if (meanMs > 16)
        state.SkipWithError(("painting took " + std::to_string(meanMs) + " ms, over 16 ms").c_str());
}
BENCHMARK(BM_PaintControls)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
