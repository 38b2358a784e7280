// The design detail grid:
// - BM_GridCopyInOut: a template with a detail grid of 300 columns under three title levels
//   (every 10 columns under a group cell, every 3 of those under another) and 20 groups, copied
//   into a design report and out into a fresh engine report; beside it, in the same run, the
//   engine's own decode of the template text and its plain-JSON encode as the anchor (goal: the
//   copies under 20 ms and within 3 times the anchor).
// - BM_InsertColumn: InsertColumn with its notifications on that grid (goal: under 0.5 ms); the
//   column is deleted again outside the measured time.
// - BM_Generate500: columns generated from a recordset of 500 fields into an empty grid (goal:
//   under 50 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/fonts.h"
#include "designer/model/controls.h"
#include "designer/model/detailgrid.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designtest.h"
#include "engine/model/report/report.h"

using namespace designtest;

namespace {

std::u16string Numbered(const char16_t* prefix, int number) {
    const std::string digits = std::to_string(number);
    return prefix + std::u16string(digits.begin(), digits.end());
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A hosted design report on A4 with a detail grid.
struct HostedGrid {
    HostedGrid() {
        InitDesignTestEnvironment();
        RegisterDesignControls();
        RegisterDesignDetailGrid();
        host.root = &report;
        SetA4Paper(report);
        grid = static_cast<CDSDetailGrid*>(&report.CreateDetailGrid());
    }
    ~HostedGrid() { host.root = nullptr; }

    // 300 columns bound to fields, title groups of 10 under groups of 3 such, 20 groups.
    void Fill() {
        CDSRecordset& recordset = grid->GetDesignRecordset();
        for (int i = 0; i < 30; ++i) recordset.AppendField(Numbered(u"f", i));
        for (int i = 0; i < 300; ++i) {
            CDSColumn& column = grid->InsertColumn(false);
            column.GetContentCell()->GetControl(0).SetDataField(
                recordset.GetField(i % 30).GetName());
        }
        std::vector<CDSColumnTitleCell*> middle;
        for (int i = 0; i < 30; ++i) {
            CDSColumnTitleCell& cell = grid->AddTitleGroupCell();
            std::vector<CDSColumnTitleCell*> leaves;
            for (int j = 0; j < 10; ++j)
                leaves.push_back(grid->GetColumn(i * 10 + j).GetTitleCell());
            grid->SetTitleChildren(cell, leaves);
            middle.push_back(&cell);
        }
        for (int i = 0; i < 10; ++i) {
            CDSColumnTitleCell& cell = grid->AddTitleGroupCell();
            grid->SetTitleChildren(cell, {middle[i * 3], middle[i * 3 + 1], middle[i * 3 + 2]});
        }
        for (int i = 0; i < 20; ++i) {
            CDSGroup& group = grid->AddGroup();
            group.ByFields.Assign(grid->GetRecordset(), recordset.GetField(i % 30).GetName());
        }
        grid->UpdateColumnLayout();
    }

    RecordingHost host;
    CDSReport report{&host, nullptr};
    CDSDetailGrid* grid = nullptr;
};

void BM_GridCopyInOut(benchmark::State& state) {
    HostedGrid source;
    source.Fill();
    // The template as the engine reads it from its own text.
    CVXReport made;
    source.report.SaveToEngine(made, 1);
    CVXReport engine;
    if (!engine.LoadFromStr(PlainTemplateText(made).c_str())) {
        state.SkipWithError("the engine does not read the grid's template");
        return;
    }
    const std::u16string text = PlainTemplateText(engine);
    // What is measured is a full round trip: the copies give the engine's own text back.
    {
        RecordingHost host;
        CDSReport design(&host, &engine);
        host.root = &design;
        design.ReloadFromEngine(engine, 1);
        CVXReport out;
        design.SaveToEngine(out, 1);
        host.root = nullptr;
        if (PlainTemplateText(out) != text) {
            state.SkipWithError("the grid does not come back as the engine saves it");
            return;
        }
    }
    double copies = 0, anchor = 0;
    int64_t n = 0;
    int32_t columns = 0, titleRows = 0;
    for (auto _ : state) {
        RecordingHost host;
        auto start = std::chrono::steady_clock::now();
        {
            CDSReport design(&host, &engine);
            host.root = &design;
            design.ReloadFromEngine(engine, 1);
            CVXReport out;
            design.SaveToEngine(out, 1);
            auto& grid = static_cast<CDSDetailGrid&>(*design.GetDetailGrid());
            columns = grid.GetColumnCount();
            titleRows = grid.GetTitleBand().GetTitleRowCount();
            host.root = nullptr;
        }
        copies += Ms(std::chrono::steady_clock::now() - start);
        start = std::chrono::steady_clock::now();
        {
            CVXReport decoded;
            decoded.LoadFromStr(text.c_str());
            benchmark::DoNotOptimize(PlainTemplateText(decoded));
        }
        anchor += Ms(std::chrono::steady_clock::now() - start);
        ++n;
    }
    state.counters["copies_ms"] = copies / static_cast<double>(n);
    state.counters["anchor_ms"] = anchor / static_cast<double>(n);
    state.counters["ratio"] = anchor > 0 ? copies / anchor : 0;
    state.counters["columns"] = columns;
    state.counters["title_rows"] = titleRows;
}
BENCHMARK(BM_GridCopyInOut)->Unit(benchmark::kMillisecond);

void BM_InsertColumn(benchmark::State& state) {
    HostedGrid h;
    h.Fill();
    double ms = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        CDSColumn& column = h.grid->InsertColumn(true);
        ms += Ms(std::chrono::steady_clock::now() - start);
        ++n;
        state.PauseTiming();
        h.grid->DeleteColumn(column, false);
        h.host.TakeDelivered();
        state.ResumeTiming();
    }
    state.counters["insert_ms"] = ms / static_cast<double>(n);
}
BENCHMARK(BM_InsertColumn)->Unit(benchmark::kMicrosecond);

void BM_Generate500(benchmark::State& state) {
    double ms = 0;
    int64_t n = 0;
    int32_t columns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto h = std::make_unique<HostedGrid>();
        CDSRecordset& recordset = h->grid->GetDesignRecordset();
        for (int i = 0; i < 500; ++i) recordset.AppendField(Numbered(u"Field", i)).Type = 1 + i % 3;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        h->grid->AutoGenerateColumns();
        ms += Ms(std::chrono::steady_clock::now() - start);
        ++n;
        columns = h->grid->GetColumnCount();
        state.PauseTiming();
        h.reset();
        state.ResumeTiming();
    }
    state.counters["generate_ms"] = ms / static_cast<double>(n);
    state.counters["columns"] = columns;
}
BENCHMARK(BM_Generate500)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
