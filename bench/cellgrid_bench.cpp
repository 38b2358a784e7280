// The cell export of the 7-column grouped list of bench_pages (listreport.h), 10k and 100k rows,
// as a CSV export without page breaks (one endless page) into a writer that drops everything:
//   BM_CellRecording  the run through the cell recorder (compare bench_pages' streamed
//                     generation of the same rows);
//   BM_CellGridSweep  building the grid of the recorded cells and sweeping it;
//   BM_CellExport     both, for the peak memory of a whole export.
// Counters: time per row, cells, cell record bytes per cell, and the peak resident memory the
// measured part added (the peak is reset through /proc/self/clear_refs before it; 0 where that
// is not available). Time per row should stay flat from 10k to 100k rows.
#include <benchmark/benchmark.h>

#include <memory>

#include "benchmodule.h"
#include "core/package.h"
#include "engine/model/values/enumtables.h"
#include "engine/model/report/exportoption.h"
#include "engine/model/report/object.h"
#include "engine/model/report/report.h"
#include "engine/pages/metafile.h"
#include "engine/pages/metaplayer.h"
#include "engine/pages/pageengine.h"
#include "export/cellwriter.h"
#include "listreport.h"
#include "peakmemory.h"
#include "support/referencepage.h"

using namespace vexil;

namespace {

// Takes the sweep's calls and writes nothing; counts the cells.
class DroppingWriter : public CvxE2CellWriter {
public:
    using CvxE2CellWriter::CvxE2CellWriter;
    void EndDocument() override {}
    void WriteCell() override { ++cells; }
    int64_t cells = 0;
};

enum class Part { Recording, GridSweep, Both };

void Run(benchmark::State& state, Part part) {
    benchmodule::StartModule();
    const int32_t rows = static_cast<int32_t>(state.range(0));
    int64_t cells = 0, bytes = 0;
    long peakKb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CVXReport> report = benchlist::BuildListReport(rows);
        auto* engine = dynamic_cast<CvxPageEngineImpl*>(&report->GetPageEngine());
        std::unique_ptr<CVXExportOption> option(CVXExportOption::Create(6, report.get()));
        marvane::CmvBinDataPackage package;
        DroppingWriter writer(*option->GetAsE2CellOption(), package, false, false, false);
        engine->SetCellUnit(2048);
        writer.SetCurrentEngine(engine);
        writer.Prepare();
        engine->SetExportWriter(&writer);
        long before = benchutil::StatusKb("VmRSS:");
        bool peakReset = benchutil::ResetPeak();
        if (part != Part::GridSweep) state.ResumeTiming();
        const bool ok = engine->GeneratePagesForExport(3);
        if (part != Part::GridSweep) state.PauseTiming();
        if (!ok || !engine->GetCellMetafile()) {
            state.SkipWithError("generation failed");
            break;
        }
        if (part == Part::GridSweep) {
            before = benchutil::StatusKb("VmRSS:");
            peakReset = benchutil::ResetPeak();
        }
        if (part != Part::Recording) {
            state.ResumeTiming();
            writer.WriteAllPages(*engine->GetCellMetafile());
            state.PauseTiming();
        }
        peakKb = peakReset ? benchutil::StatusKb("VmHWM:") - before : 0;
        const PageMetafile& pages = *engine->GetCellMetafile();
        cells = bytes = 0;
        for (int32_t p = 0; p < pages.GetPageCount(); ++p) {
            const MetafilePage& page = *pages.PageAt(p);
            bytes += page.GetRecordsSize();
            MetafileRecordReader reader(page.GetRecords(), page.GetRecordsSize(), nullptr);
            MetafileRecordView r;
            while (reader.Next(r)) cells += IsCellRecordType(r.type) ? 1 : 0;
        }
        engine->SetExportWriter(nullptr);
        engine->FreeGeneratorObjects();
        report.reset();
        state.ResumeTiming();
    }
    state.counters["time_per_row"] = benchmark::Counter(
        static_cast<double>(rows),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["bytes_per_cell"] = cells ? static_cast<double>(bytes) / cells : 0;
    state.counters["peak_added_MB"] = peakKb / 1024.0;
}

void BM_CellRecording(benchmark::State& state) {
    Run(state, Part::Recording);
}
void BM_CellGridSweep(benchmark::State& state) {
    Run(state, Part::GridSweep);
}
void BM_CellExport(benchmark::State& state) {
    Run(state, Part::Both);
}

}  // namespace

BENCHMARK(BM_CellRecording)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CellGridSweep)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CellExport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
