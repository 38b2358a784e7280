// Image surfaces drawing the test page (paths, dashes, gradients, arcs, glyph runs) on 1 to N
// threads at once: the pages per second should grow with the threads, since surfaces on
// different threads do not wait for each other.
#include <benchmark/benchmark.h>

#include <thread>

#include "render/bridge/environment.h"
#include "render/graphics/cairographics.h"
#include "support/referencepage.h"

namespace {

void DrawPageOnImageSurface(benchmark::State& state) {
    for (auto _ : state) {
        vexil::CvxCairoImageGraphics g(nullptr, vxtest::kReferencePageWidth,
                                       vxtest::kReferencePageHeight);
        vxtest::DrawReferencePage(g);
        benchmark::DoNotOptimize(g.surface());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(DrawPageOnImageSurface)->ThreadRange(1, 8)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    vxtest::EnsureDrawingEnvironment();
    vxtest::GetReferenceFonts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vexil::ShutdownDrawingEnvironment();
    return 0;
}
