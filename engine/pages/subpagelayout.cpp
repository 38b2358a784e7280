/*
 * Computes where the content of a composite control begins and how tall it is over its sub pages,
 * and finds and checks the template location of a subreport. The layout functions work in 64 bits
 * and clamp their results to 32. The location functions walk from a report up through its parents,
 * once to find a base folder and once to detect nesting. A caller resolves a ReportFile first and
 * passes the result to the chain check before loading it.
 */
#include "engine/pages/subpagelayout.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/encodings.h"
#include "core/exceptions.h"
#include "engine/model/report/binaryio.h"
#include "engine/model/report/report.h"
#include "engine/model/report/templatefile.h"
#include "engine/pages/pagemath.h"
#include "engine/pages/pagetexts.h"

namespace vexil {

namespace {

bool IsSeparator(char16_t c) {
    return c == u'/' || c == u'\\';
}

// The location in a form two names of one template compare equal in: a local path made absolute
// and normal (links resolved where the file exists), a web address as it stands.
std::u16string ComparableLocation(const std::u16string& location) {
    std::u16string path;
    bool local = true;
    if (!ResolveFileOrUrl(location.c_str(), path, local)) return location;
    if (!local) return path;
    std::u16string slashed = path;
    std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
    const std::filesystem::path p(marvane::Utf16ToUtf8(slashed));
    std::error_code error;
    // weakly_canonical also accepts a path whose last parts do not exist. If it fails, the
    // absolute path is normalised as text, and if that fails too, the path as given; both are
    // normalised without following links.
    std::filesystem::path normal = std::filesystem::weakly_canonical(p, error);
    if (error) normal = std::filesystem::absolute(p, error).lexically_normal();
    if (error) normal = p.lexically_normal();
    const std::string text = normal.string();
    return marvane::Utf8ToUtf16(text);
}

}  // namespace

// With limit 9000, page height 10000 and margins of 1000, the body is 8000. A start of 26500 lies
// 17500 below the limit: two whole bodies and 1500 more. So start becomes 2500 and 3 pages are
// passed, the first page included.
int32_t SkipSubPages(int32_t& start, int32_t limit, int32_t subPageHeight, int32_t topMargin,
                     int32_t bottomMargin) {
    // Tested before the body, so a sub page without one throws only when pages have to be skipped.
    if (start < limit) return 0;
    const int64_t body = int64_t{subPageHeight} - bottomMargin - topMargin;
    if (body <= 0) throw marvane::CvxException(kTextPageTooSmall);
    const int64_t distance = int64_t{start} - limit;
    const int64_t q = distance / body;
    start = Clamp32(distance % body + topMargin);
    return Clamp32(q + 1);
}

int32_t CompositeContentHeight(int32_t pages, int32_t body, int32_t topInset, int32_t bottomInset,
                               int32_t startY, int32_t endY, int32_t breakAllowance) {
    if (pages <= 0) return 0;
    const int64_t n = pages;
    // Three pages of body 8000 with insets of 100 and 100, start 3000, end 2000 and allowance 256
    // give 24600 - 8000 - 1000 + 512 = 16112. For one page the body cancels out, leaving the
    // insets plus endY - startY.
    const int64_t h = (int64_t{body} + topInset + bottomInset) * n - body +
                      (int64_t{endY} - startY) + int64_t{breakAllowance} * (n - 1);
    return Clamp32(std::max<int64_t>(h, 0));
}

std::u16string ResolveSubReportFile(const CVXReport& parent, const std::u16string& reportFile) {
    if (parent.IsUntrustedSource()) {
        std::u16string url;
        if (!ResolveUntrustedLocation(reportFile, parent.GetTemplateLocation(), url))
            throw marvane::CvxException(CVXReport::RefusedLocationText(reportFile));
        return url;
    }
    std::u16string path;
    bool local = true;
    if (!ResolveFileOrUrl(reportFile.c_str(), path, local)) return reportFile;
    if (!local || IsSeparator(path.front())) return path;
    // The nearest report with a loaded location supplies the folder: "/r/main" and "sub" give
    // "/r/sub". A location without a separator ends the search, and the path stays relative.
    for (const CVXReport* r = &parent; r; r = r->GetParentReport()) {
        const std::u16string& base = r->LatestLoadedFile;
        if (base.empty()) continue;
        const size_t cut = base.find_last_of(u"/\\");
        if (cut == std::u16string::npos) return path;
        return base.substr(0, cut + 1) + path;
    }
    return path;
}

void CheckSubReportChain(const CVXReport& parent, const std::u16string& location) {
    int32_t depth = 0;
    // Counts the reports above `parent`. A parent at depth 15 may still load a child at depth 16;
    // a parent at depth 16 is refused.
    for (const CVXReport* r = parent.GetParentReport(); r; r = r->GetParentReport()) ++depth;
    if (depth >= kMaxSubReportDepth)
        throw marvane::CvxException(u"The sub-report template \"" + location +
                                    u"\" is not loaded: sub-reports nest more than 16 levels "
                                    u"deep.");
    const std::u16string wanted = ComparableLocation(location);
    for (const CVXReport* r = &parent; r; r = r->GetParentReport()) {
        // A report that was not loaded from a location has nothing to compare.
        if (r->LatestLoadedFile.empty()) continue;
        if (ComparableLocation(r->LatestLoadedFile) == wanted)
            throw marvane::CvxException(u"The sub-report template \"" + location +
                                        u"\" is not loaded: it is the template of the report "
                                        u"that holds it, or of a report above that one.");
    }
}

}  // namespace vexil
