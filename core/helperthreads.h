// The helper threads of the process: the work an export runs beside its own thread (playing its
// pages, preparing their texts, compressing them) runs on threads of one pool, shared by every
// report of the process and sized to its cores. A thread whose job has ended waits a few seconds
// for the next one before it ends.
//
// Shares (cores: UsableCores()): while K exports run (an ExportRun each), at most cores - K helpers work at once, and
// one export's at most (cores - K) / K of them (rounded up; the whole rest for a single export):
// N reports exported on N threads then take about as many processors as the machine has, not N
// times what one export takes alone. A helper's own helpers are its export's. Work started
// outside an export counts as an export of its own.
//
// Failures: StartHelper returns false when the export's share or the pool is used up, or when
// the system gives no thread; the caller then does the work itself. A job must not throw (one
// that does ends the process, as a thread's would).
#pragma once

#include <functional>
#include <memory>

namespace marvane {

struct ExportShare;

// Marks the calling thread as running one export for the scope's life; the scope ends once the
// jobs of the export's helpers have returned.
class ExportRun {
public:
    ExportRun();
    ~ExportRun();
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

private:
    std::shared_ptr<ExportShare> share_;
    std::shared_ptr<ExportShare> previous_;
};

// The processors the process may run on (its affinity, as `taskset` sets it), at least 1; read
// once.
int UsableCores();

// Runs `job` on a helper thread of the calling thread's export; false when none is to be had.
bool StartHelper(std::function<void()> job);

// The helpers the calling thread's export may still start now (a hint: another export may take
// them first).
int HelpersAvailable();

// Ends the helper threads that wait for work and waits until they have ended, their thread-local
// objects destroyed; those at work go on. Run when a thread that ran an export ends (the one that
// ends the process does so before the process's end handlers), at process end and by the
// module's take-down, before what those objects may refer to goes.
void EndHelperThreads();

// The helpers at work at once in the process, at most (0: the cores, the default); for
// benchmarks and tests.
void SetHelperThreadLimit(int count);

}  // namespace marvane
