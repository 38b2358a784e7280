// The budget of one run: what a report and the sub-reports below it may spend between the start
// of the run and the release of its data. Sub-report templates are loaded through it (each
// distinct location read or fetched once per run), bytes fetched from web addresses for what a
// template names are counted, and the event scripts keep their spent time and the handlers that
// were stopped. The root report of a sub-report chain owns the run's budget
// (CVXReport::GetRunBudget).
//
// Failure rules: a load or a count past a limit stops the run: it throws CvxException, whose text
// names the limit and its setting, and from then on every load and count of the run throws the
// same failure again. Code that catches failures to go on without a part (a sub-report, a
// picture) passes them on once the run is stopped (IsStopped), so the run ends as a whole and
// its outermost page run reports the stop once.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/exceptions.h"

namespace marvane {
class CmvMemory;
}

namespace vexil {

struct VXWebGuard;

// The process-wide limits of a run (set by the host, read when a run counts).
struct VXRunLimits {
    // Sub-report templates loaded in one run (every sub-report that loads its ReportFile).
    int32_t maxSubReportLoads = 256;
    // Bytes fetched from web addresses for sub-report templates and the pictures templates name.
    int64_t maxFetchedBytes = int64_t{64} * 1024 * 1024;
    // Milliseconds all the resources (pictures, style sheets) of a run's HTML texts may take.
    int64_t maxHtmlResourceMs = 4000;
};
void SetRunLimits(const VXRunLimits& limits);
VXRunLimits GetRunLimits();

class CvxRunBudget {
public:
    // The bytes of a sub-report template: one load counted; a location loaded before in this run
    // gives its bytes again, any other is read (`local`) or fetched and its bytes kept for the
    // rest of the run (fetched bytes counted). Stops the run past a limit; throws the reading's
    // or fetching's failures.
    // A fetch follows the guard's rules (none without one) and tells back the address the
    // bytes came from (also for a location fetched before).
    void LoadSubReportTemplate(const std::u16string& location, bool local, marvane::CmvMemory& out,
                               VXWebGuard* guard = nullptr);
    // Counts bytes fetched from a web address for the run; stops the run past the limit.
    void CountFetchedBytes(int64_t bytes);
    // Whether a limit stopped the run, and the stop thrown again when it did.
    bool IsStopped() const { return !stopped_.empty(); }
    void ThrowIfStopped() const;

    // ---- HTML resources: the time they took in this run, and the time left for the next one
    // (0 once the budget is spent).
    int64_t HtmlResourceTimeLeftMs() const;
    void CountHtmlResourceTime(int64_t ms) { htmlResourceMs_ += ms > 0 ? ms : 0; }
    // True once, at the first resource refused for the budget (that one is logged).
    bool TakeHtmlResourceTimeNotice() {
        const bool first = !htmlTimeNoticed_;
        htmlTimeNoticed_ = true;
        return first;
    }

    int32_t SubReportLoads() const { return loads_; }
    int64_t FetchedBytes() const { return fetched_; }

    // ---- Event scripts: the seconds they ran in this run, and the handlers stopped by a limit
    // (by report, owner object and script name), which are not run again in this run.
    double scriptSeconds = 0;
    bool scriptTimeSpent = false;
    bool IsScriptStopped(const void* report, const void* owner, const std::u16string& name) const;
    void StopScript(const void* report, const void* owner, const std::u16string& name);

private:
    [[noreturn]] void Stop(std::u16string text);

    int32_t loads_ = 0;
    int64_t fetched_ = 0;
    int64_t htmlResourceMs_ = 0;
    bool htmlTimeNoticed_ = false;
    struct FetchedTemplate {
        std::vector<uint8_t> bytes;
        std::string address;
    };
    std::map<std::u16string, FetchedTemplate> templates_;
    std::set<std::tuple<const void*, const void*, std::u16string>> stoppedScripts_;
    std::u16string stopped_;
};

}  // namespace vexil
