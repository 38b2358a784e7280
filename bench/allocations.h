// The heap allocations of a benchmark program, counted by its own operator new (allocations.cpp,
// linked into the program), which the calls into the shared libraries reach too; and the run of
// one call over a fixture with the counter `allocations` per call.
#pragma once

#include <benchmark/benchmark.h>

long AllocationCount();

// Makes the fixture, calls once (buffers that grow to their size grow here), then times the
// calls and sets the counter `allocations` to the heap allocations per call.
template <class Fixture, class F>
void RunCountingAllocations(benchmark::State& state, F&& call) {
    Fixture f;
    call(f);
    const long before = AllocationCount();
    for (auto _ : state) call(f);
    state.counters["allocations"] = benchmark::Counter(
        static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations()));
}
