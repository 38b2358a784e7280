// The report generator: the pass over report headers, body and report footers, and the work of
// every page start and end.
#include <algorithm>

#include "core/exceptions.h"
#include "engine/model/report.h"
#include "engine/model/detailgrid.h"
#include "engine/pages/gridgen.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/pagetree.h"

namespace vexil {

namespace {

constexpr int32_t kFitTolerance = 64;
constexpr int32_t kTextPageTooSmall = 26534;

void FirePageEvent(CVXReport& report, bool start) {
    if (IvxReportHost* host = report.GetHostLink()) {
        if (start)
            host->OnPageStart(&report);
        else
            host->OnPageEnd(&report);
    }
    report.CheckAbort(start ? u"PageStart" : u"PageEnd");
}

bool BreaksBefore(const CpgSection* s) {
    return s->newPageStyle == CpgSection::kNewPageBefore ||
           s->newPageStyle == CpgSection::kNewPageBeforeAfter;
}

bool BreaksAfterStyle(const CpgSection* s) {
    return s->newPageStyle == CpgSection::kNewPageAfter ||
           s->newPageStyle == CpgSection::kNewPageBeforeAfter;
}

// The heights of the footers from `from` on that share a page bottom: up to (not including) one
// that breaks before, up to (including) one that breaks after.
int64_t BottomGroupHeight(const std::vector<CpgSection*>& footers, size_t from, bool repeatedOnly) {
    int64_t sum = 0;
    for (size_t i = from; i < footers.size(); ++i) {
        CpgSection* f = footers[i];
        if (repeatedOnly && !f->repeatOnPage) continue;
        if (i > from && BreaksBefore(f)) break;
        f->UpdateHeight();
        sum += f->GetVisibleHeight();
        if (BreaksAfterStyle(f)) break;
    }
    return sum;
}

}  // namespace

CpgReport::CpgReport(CvxPageEngineImpl& engine, CVXReport& report)
    : engine_(engine), report_(report) {}

CpgReport::~CpgReport() = default;

void CpgReport::BuildTree() {
    CVXDetailGrid* grid = report_.GetDetailGrid();
    if (!grid || grid->Columns.GetCount() == 0) return;
    detailGrid = std::make_unique<CpgDetailGrid>(*this, *grid, engine_);
    detailGrid->Prepare();
}

void CpgReport::PrepareSections() {
    for (auto& s : ownedSections) s->Prepare();
    if (detailGrid) detailGrid->LayoutColumns();
}

void CpgReport::GenerateBody() {
    if (detailGrid) detailGrid->Generate();
}

IpgGridGeometry* CpgReport::GetGridGeometry() const {
    return detailGrid.get();
}

int32_t CpgReport::GetPrintAdaptMethod() const {
    return detailGrid ? detailGrid->adaptMethod : -1;
}

int32_t CpgReport::GetPageHeaderHeight() const {
    return pageHeader ? pageHeader->GetVisibleHeight() : 0;
}

int32_t CpgReport::GetPageFooterHeight() const {
    return pageFooter ? pageFooter->GetVisibleHeight() : 0;
}

bool CpgReport::PageHeaderNeedsClip() const {
    return pageHeader && pageHeader->NeedsClip();
}

bool CpgReport::PageFooterNeedsClip() const {
    return pageFooter && pageFooter->NeedsClip();
}

int32_t CpgReport::SumRepeatedHeaderHeights() const {
    int64_t sum = 0;
    for (CpgSection* h : reportHeaders)
        if (h->repeatOnPage) sum += h->GetVisibleHeight();
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

int32_t CpgReport::SumRepeatedFooterHeights() const {
    int64_t sum = 0;
    for (CpgSection* f : reportFooters)
        if (f->repeatOnPage) sum += f->GetVisibleHeight();
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

int32_t CpgReport::GetAlwaysPlacedHeight() const {
    return static_cast<int32_t>(
        std::min<int64_t>(int64_t{SumRepeatedHeaderHeights()} + SumRepeatedFooterHeights(),
                          INT32_MAX));
}

void CpgReport::Generate() {
    CvxPageEngineImpl& e = engine_;
    footersBegun_ = false;
    stillOnFirstPage_ = true;
    for (CpgSection* h : reportHeaders) {
        // Once the first page has ended, repeated headers are placed by the page start.
        if (h->repeatOnPage && !stillOnFirstPage_) continue;
        h->Generate();
    }
    e.NoteRepeatStartPage();
    GenerateBody();
    footersBegun_ = true;
    bool bottomDone = false;
    for (size_t i = 0; i < reportFooters.size(); ++i) {
        CpgSection* f = reportFooters[i];
        if (f->repeatOnPage && !e.IsPageOpen()) continue;
        if (f->printAtBottom && !bottomDone) {
            bottomDone = true;
            const int64_t sum = BottomGroupHeight(reportFooters, i, false);
            if (!e.IsPageOpen()) e.StartNewPage();
            if (e.GetRemainingPageHeight() < sum - kFitTolerance) e.StartNewPage();
            const int64_t remaining = e.GetRemainingPageHeight();
            if (remaining > sum) {
                // An empty band pushes the footers to the bottom of the page.
                e.PlaceBand(static_cast<int32_t>(remaining - sum), false);
                if (!e.IsOutputPass())
                    for (size_t k = i + 1; k < reportFooters.size(); ++k)
                        reportFooters[k]->DropCachedHeight();
            }
        }
        f->Generate();
    }
    e.NoteRepeatEndPage();
}

void CpgReport::StartPage() {
    CvxPageEngineImpl& e = engine_;
    FirePageEvent(report_, true);
    if (e.IsOutputPass() && pageHeader) {
        e.PlacePageHeaderBand();
        if (pageHeader->visible) pageHeader->Draw();
    }
    if (!stillOnFirstPage_)
        for (CpgSection* h : reportHeaders)
            if (h->repeatOnPage && h->phase() == 0) h->Generate();
    pageEmpty_ = true;
}

void CpgReport::EndPage() {
    CvxPageEngineImpl& e = engine_;
    stillOnFirstPage_ = false;
    FirePageEvent(report_, false);
    if (!e.IsOutputPass()) return;
    if (!footersBegun_) {
        bool bottomDone = false;
        for (size_t i = 0; i < reportFooters.size(); ++i) {
            CpgSection* f = reportFooters[i];
            if (!f->repeatOnPage || !f->visible) continue;
            if (e.GetRemainingPageHeight() < int64_t{f->GetHeight()} - kFitTolerance)
                throw marvane::CvxException(kTextPageTooSmall);
            if (f->printAtBottom && !bottomDone) {
                bottomDone = true;
                const int64_t sum = BottomGroupHeight(reportFooters, i, true);
                const int64_t remaining = e.GetRemainingPageHeight();
                if (remaining < sum - kFitTolerance) throw marvane::CvxException(kTextPageTooSmall);
                if (remaining > sum) e.PlaceBand(static_cast<int32_t>(remaining - sum), false);
            }
            f->Generate();
        }
    }
    if (pageFooter) {
        e.PlacePageFooterBand();
        if (pageFooter->visible) pageFooter->Draw();
    }
    if (floatSection) {
        e.PlaceLogicalPageBand(floatSection->NeedsClip());
        if (floatSection->visible) floatSection->Draw();
    }
    if (e.IsStacked()) e.PlaceLogicalPageBand(false);
}

}  // namespace vexil
