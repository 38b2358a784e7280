/*
 * Enforces the spending limits of one run on top of a process-wide set of limits that a mutex
 * guards. Loads and fetched bytes are checked against the limits in force at that moment, so a
 * change applies to runs already under way. The first breach stores its text in stopped_ and
 * throws; later loads and counts begin by throwing that text again.
 */
#include "engine/model/report/runbudget.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/files.h"
#include "core/memory.h"
#include "core/strings.h"
#include "engine/model/report/templatefile.h"

namespace vexil {

namespace {

std::mutex g_limitsLock;
VXRunLimits g_limits;

std::u16string Number(int64_t n) {
    return marvane::AsciiToUtf16(std::to_string(n).c_str());
}

}  // namespace

void SetRunLimits(const VXRunLimits& limits) {
    std::lock_guard<std::mutex> lock(g_limitsLock);
    g_limits = limits;
}

VXRunLimits GetRunLimits() {
    std::lock_guard<std::mutex> lock(g_limitsLock);
    return g_limits;
}

// The text must not be empty, since an empty stopped_ means that the run goes on.
void CvxRunBudget::Stop(std::u16string text) {
    stopped_ = std::move(text);
    throw marvane::CvxException(stopped_);
}

void CvxRunBudget::ThrowIfStopped() const {
    if (!stopped_.empty()) throw marvane::CvxException(stopped_);
}

void CvxRunBudget::CountFetchedBytes(int64_t bytes) {
    ThrowIfStopped();
    const int64_t limit = GetRunLimits().maxFetchedBytes;
    // A negative count adds nothing, so the total never falls. Reaching the limit exactly is
    // allowed; one byte more stops the run.
    fetched_ += bytes > 0 ? bytes : 0;
    if (fetched_ > limit)
        Stop(u"The run is stopped: it fetched more than " + Number(limit) +
             u" bytes from web addresses for its templates and pictures (the budget "
             u"SubReport.MaxFetchedBytes).");
}

void CvxRunBudget::LoadSubReportTemplate(const std::u16string& location, bool local,
                                         marvane::CmvMemory& out, VXWebGuard* guard) {
    out.Free();
    ThrowIfStopped();
    const int32_t limit = GetRunLimits().maxSubReportLoads;
    if (loads_ >= limit)
        Stop(u"The run is stopped: its sub-reports would load more than " + Number(limit) +
             u" templates (the budget SubReport.MaxLoads).");
    // Counted before the read, so a load that fails still uses up one. With a limit of 256 the
    // 257th call stops the run.
    ++loads_;
    if (local) {
        marvane::ReadFileToMemory(location, out);
        return;
    }
    // A web template is fetched once per run, whatever number of sub-reports name it.
    auto kept = templates_.find(location);
    if (kept == templates_.end()) {
        marvane::CmvMemory fetched;
        FetchTemplateUrl(location, fetched, guard);
        // Counting comes before keeping, so a template that breaks the limit is not stored.
        CountFetchedBytes(fetched.size);
        FetchedTemplate entry{std::vector<uint8_t>(fetched.data(), fetched.data() + fetched.size),
                              guard ? guard->connectedAddress : std::string()};
        kept = templates_.emplace(location, std::move(entry)).first;
    }
    if (guard) guard->connectedAddress = kept->second.address;
    const std::vector<uint8_t>& bytes = kept->second.bytes;
    // An empty template leaves `out` freed, as it was at the start.
    if (bytes.empty()) return;
    out.SetSize(static_cast<int32_t>(bytes.size()));
    std::memcpy(out.data(), bytes.data(), bytes.size());
}

int64_t CvxRunBudget::HtmlResourceTimeLeftMs() const {
    // Resources may overrun the budget: 4500 ms spent of 4000 gives 0, not -500.
    return std::max<int64_t>(GetRunLimits().maxHtmlResourceMs - htmlResourceMs_, 0);
}

bool CvxRunBudget::IsScriptStopped(const void* report, const void* owner,
                                   const std::u16string& name) const {
    return stoppedScripts_.count(std::make_tuple(report, owner, name)) > 0;
}

void CvxRunBudget::StopScript(const void* report, const void* owner, const std::u16string& name) {
    // The two pointers serve only as keys and are not dereferenced. Stopping the same handler
    // twice changes nothing.
    stoppedScripts_.emplace(report, owner, name);
}

}  // namespace vexil
