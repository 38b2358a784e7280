// Event scripts of reports, run by JavaScriptCore. Each thread that runs scripts gets its own
// script runtime (a context group with its global contexts and the 78 script classes), made on
// the thread's first need and freed on that thread when it ends (the main thread's is left to the
// process). InitScriptHost installs the report script host into the object model at module
// start-up; from then on a report with event scripts compiles them on its first event of a run.
//
// Failures: these functions never throw.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexil {

// Installs the report script host factory into the object model (idempotent).
void InitScriptHost();
// Frees every runtime that no report uses (tests); runtimes still in use stay. Does nothing once
// the process has begun to exit.
void ShutdownScriptHost();

// The time one evaluation (a report's script text, one handler call) may run, in seconds; 0
// means no limit. Default 10. A script that runs longer is stopped, also inside try/catch, and
// fails as a script error naming the script and the limit.
void SetScriptTimeLimit(double seconds);
double GetScriptTimeLimit();
// The time the event scripts of one run (a report and its sub-reports, from the preparation of
// its data to its release) may run in all, in seconds: 0 means no budget, a negative value (the
// default) three times the time limit. A script still running when the budget is spent is
// stopped like one past the time limit, and no further script of the run runs. A handler
// stopped by the time limit (or the memory limit) is reported once and not run again in its run.
void SetScriptRunTimeBudget(double seconds);
// The budget in effect, in seconds (0: none).
double GetScriptRunTimeBudget();
// How much the process may grow while one evaluation runs, in bytes, for the scripts of reports
// from untrusted sources (default 256 MB) and for the others (default 0, no limit). An
// evaluation that makes it grow more is stopped (looked at every 20 ms) and fails as a script
// error naming the limit.
void SetScriptMemoryLimit(bool untrusted, int64_t bytes);
int64_t GetScriptMemoryLimit(bool untrusted);

// The number of runtimes in the table.
size_t GetScriptRuntimeCount();
// The table size at which a new thread's runtime first frees the oldest unused runtime
// (default 256; tests lower it).
void SetScriptRuntimeTableLimit(size_t limit);

}  // namespace vexil
