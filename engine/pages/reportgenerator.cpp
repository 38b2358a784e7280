// The report generator: the pass over report headers, body and report footers, and the work of
// every page start and end.
#include <algorithm>

#include "core/exceptions.h"
#include "engine/data/recordset.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/controls/picture.h"
#include "engine/model/report/report.h"
#include "engine/pages/cellsink.h"
#include "engine/pages/gridgen.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/pagemath.h"
#include "engine/pages/pagetexts.h"
#include "engine/pages/pagetree.h"
#include "engine/pages/reportsections.h"
#include "engine/pages/tocgen.h"
#include "engine/pages/subreportgen.h"

namespace vexil {

namespace {

void FirePageEvent(CVXReport& report, bool start) {
    if (IvxReportHost* host = report.GetHostLinkForEvent()) {
        if (start)
            host->OnPageStart(&report);
        else
            host->OnPageEnd(&report);
    }
    report.CheckAbort(start ? u"PageStart" : u"PageEnd");
}

bool SectionBreaksBefore(const CpgSection* s) {
    return s->newPageStyle == CpgSection::kNewPageBefore ||
           s->newPageStyle == CpgSection::kNewPageBeforeAfter;
}

bool SectionBreaksAfter(const CpgSection* s) {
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
        if (i > from && SectionBreaksBefore(f)) break;
        f->UpdateHeight();
        sum += f->GetVisibleHeight();
        if (SectionBreaksAfter(f)) break;
    }
    return sum;
}

}  // namespace

CpgReport::CpgReport(CvxPageEngineImpl& engine, CVXReport& report)
    : engine_(engine), report_(report) {}

CpgReport::~CpgReport() = default;

namespace {
constexpr char16_t kWatermarkName[] = u"WATERMARK";
// Page header and footer controls of this exact name belong to the table of contents' pages.
constexpr char16_t kTableOfContentsName[] = u"__TOC__";

// The outermost report of a subreport chain has a table of contents when its TOCReportHeader
// names one of its report headers.
bool RootHasTableOfContents(CVXReport& report) {
    CVXReport* root = &report;
    while (CVXReport* parent = root->GetParentReport()) root = parent;
    return !root->TOCReportHeader.empty() &&
           root->GetReportHeaders().FindByName(root->TOCReportHeader.c_str()) != nullptr;
}
}  // namespace

void CpgReport::BuildTree() {
    CVXReport& r = report_;
    // A cell export builds the sections its writer exports; a spreadsheet export writes the
    // solo subreports marked ToNewExcelSheet on sheets of their own, after the report.
    CvxCellSink* writer = engine_.IsCellRun() ? engine_.GetTopExportWriter() : nullptr;
    const int32_t flags = writer ? writer->GetSectionFlags(r) : kSectionAll;
    const bool separateSheets = writer && writer->IsSpreadsheetExport();
    // Whether a prepared report band goes to a sheet of its own instead of the pages.
    auto exportedApart = [&](CpgReportSection& band) {
        if (!separateSheets) return false;
        CpgSubReport* solo = FindSoloSubReport(band.cell());
        if (!solo || !solo->IsToNewSheet()) return false;
        if (band.sectionTemplate() && band.sectionTemplate()->Visible && solo->childReport())
            writer->AddSeparateSubReport(solo->childReport());
        return true;
    };
    CVXReportHeaders& headers = r.GetReportHeaders();
    // The table of contents: only on pages (the page recorder) of a report paged by itself.
    int32_t tocHost = -1;
    if (!engine_.IsCellRun() && !engine_.GetHost() && (flags & kSectionReportHeaders) &&
        !r.TOCReportHeader.empty())
        for (int32_t i = 0; i < headers.GetCount(); ++i)
            if (headers.GetAt(i)->Name == r.TOCReportHeader) {
                tocHost = i;
                break;
            }
    if (tocHost >= 0) toc_ = std::make_unique<CpgTOC>(*this);
    for (int32_t i = 0; (flags & kSectionReportHeaders) && i < headers.GetCount(); ++i) {
        if (i == tocHost) {
            toc_->BuildHeader(*headers.GetAt(i));
            continue;
        }
        auto h = std::make_unique<CpgReportHeader>(*this, headers.GetAt(i));
        h->PrepareBand();
        // The headers before the table of contents' header are laid out with it.
        if (i < tocHost) {
            toc_->AddPreHeader(std::move(h));
            continue;
        }
        if (exportedApart(*h)) continue;
        reportHeaders.push_back(h.get());
        ownedSections.push_back(std::move(h));
    }
    CVXReportFooters& footers = r.GetReportFooters();
    for (int32_t i = 0; (flags & kSectionReportFooters) && i < footers.GetCount(); ++i) {
        auto f = std::make_unique<CpgReportFooter>(*this, footers.GetAt(i));
        f->PrepareBand();
        if (exportedApart(*f)) continue;
        reportFooters.push_back(f.get());
        ownedSections.push_back(std::move(f));
    }
    // With a table of contents the report's pages leave out the controls named "__TOC__";
    // without one every control shows.
    const char16_t* reportPagesSkip = RootHasTableOfContents(r) ? kTableOfContentsName : nullptr;
    if (CVXPageHeader* templ = r.GetPageHeader(); templ && (flags & kSectionPageHeader)) {
        auto ph = std::make_unique<CpgPageHeader>(*this, templ);
        ph->PrepareBand(reportPagesSkip, false);
        pageHeader = ph.get();
        ownedSections.push_back(std::move(ph));
    }
    if (CVXPageFooter* templ = r.GetPageFooter(); templ && (flags & kSectionPageFooter)) {
        auto pf = std::make_unique<CpgPageFooter>(*this, templ);
        pf->PrepareBand(reportPagesSkip, false);
        pageFooter = pf.get();
        ownedSections.push_back(std::move(pf));
    }
    if (toc_) {
        // The table of contents' pages show the page bands' controls named "__TOC__".
        std::unique_ptr<CpgSection> tocHeader, tocFooter;
        if (CVXPageHeader* templ = r.GetPageHeader()) {
            auto ph = std::make_unique<CpgPageHeader>(*this, templ);
            ph->PrepareBand(kTableOfContentsName, true);
            tocHeader = std::move(ph);
        }
        if (CVXPageFooter* templ = r.GetPageFooter()) {
            auto pf = std::make_unique<CpgPageFooter>(*this, templ);
            pf->PrepareBand(kTableOfContentsName, true);
            tocFooter = std::move(pf);
        }
        toc_->SetPageBands(std::move(tocHeader), std::move(tocFooter));
    }
    if (r.GetHasFloatControl() && (flags & kSectionFloat)) {
        // Controls named exactly "WATERMARK" form the watermark layer; the float section keeps
        // the others and is not made when none is left.
        auto fs = std::make_unique<CpgFloatSection>(*this);
        fs->PrepareBand(kWatermarkName, false);
        if (!fs->cell().controls.empty()) {
            floatSection = fs.get();
            ownedSections.push_back(std::move(fs));
        }
        auto ws = std::make_unique<CpgFloatSection>(*this);
        ws->PrepareBand(kWatermarkName, true);
        if (!ws->cell().controls.empty()) {
            watermarkSection = ws.get();
            ownedSections.push_back(std::move(ws));
        }
    }
    // A cross table's generated grid is laid out in place of the template grid; pages made
    // outside a data run expand the cross table first.
    CVXDetailGrid* grid = (flags & kSectionDetailGrid) ? r.GetDetailGridInEffect() : nullptr;
    if (grid && grid->GetIsCrossTab()) {
        grid->PrepareRowLayout();
        grid = r.GetDetailGridInEffect();
    }
    if (grid && grid->Columns.GetCount() > 0) {
        detailGrid = std::make_unique<CpgDetailGrid>(*this, *grid, engine_);
        detailGrid->Prepare();
    }
    // On an endless page (which the grid's preparation may have asked for) nothing asks for a
    // page break.
    if (const PageMetafile* recording = engine_.GetRecordingMetafile();
        recording && recording->IsUnbounded()) {
        for (CpgSection* h : reportHeaders) h->newPageStyle = CpgSection::kNewPageNone;
        for (CpgSection* f : reportFooters) {
            f->newPageStyle = CpgSection::kNewPageNone;
            f->printAtBottom = false;
        }
    }
}

void CpgReport::PrepareSections() {
    // The grid first: the report sections centre on it and split with its parts.
    if (detailGrid) detailGrid->LayoutColumns();
    for (auto& s : ownedSections) s->Prepare();
    if (toc_) toc_->PrepareSections();
}

void CpgReport::GenerateBody() {
    if (detailGrid) detailGrid->Generate();
}

IpgGridGeometry* CpgReport::GetGridGeometry() const {
    return detailGrid.get();
}

void CpgReport::ForEachSection(const std::function<void(CpgSection&)>& f, int32_t flags) {
    if (flags & kSectionReportHeaders)
        for (CpgSection* h : reportHeaders) f(*h);
    if ((flags & kSectionDetailGrid) && detailGrid) {
        f(detailGrid->title);
        f(detailGrid->content);
        for (auto& g : detailGrid->groups) {
            f(*g->header);
            f(*g->footer);
        }
    }
    if (flags & kSectionReportFooters)
        for (CpgSection* s : reportFooters) f(*s);
    if ((flags & kSectionPageHeader) && pageHeader) f(*pageHeader);
    if ((flags & kSectionPageFooter) && pageFooter) f(*pageFooter);
    if ((flags & kSectionFloat) && !engine_.IsHostedByComposite()) {
        if (floatSection) f(*floatSection);
        if (watermarkSection) f(*watermarkSection);
    }
}

int32_t CpgReport::GetPrintAdaptMethod() const {
    return detailGrid ? detailGrid->adaptMethod : -1;
}

CpgSection* CpgReport::CurrentPageHeader() const {
    return inTOC_ ? toc_->pageHeader() : pageHeader;
}

CpgSection* CpgReport::CurrentPageFooter() const {
    return inTOC_ ? toc_->pageFooter() : pageFooter;
}

int32_t CpgReport::GetPageHeaderHeight() const {
    CpgSection* s = CurrentPageHeader();
    return s ? s->GetVisibleHeight() : 0;
}

int32_t CpgReport::GetPageFooterHeight() const {
    CpgSection* s = CurrentPageFooter();
    return s ? s->GetVisibleHeight() : 0;
}

bool CpgReport::PageHeaderNeedsClip() const {
    CpgSection* s = CurrentPageHeader();
    return s && s->NeedsClip();
}

bool CpgReport::PageFooterNeedsClip() const {
    CpgSection* s = CurrentPageFooter();
    return s && s->NeedsClip();
}

// ---- Table of contents ------------------------------------------------------------------------

void CpgReport::GenerateTOC() {
    if (!toc_) return;
    inTOC_ = true;
    try {
        toc_->Generate();
    } catch (...) {
        inTOC_ = false;
        throw;
    }
    inTOC_ = false;
}

void CpgReport::PlaceTOCPages(int32_t firstSheet, int32_t linkStart, bool sheetsHandedOver) {
    const int32_t count = GetTOCPageCount();
    PageMetafile* metafile = engine_.GetRecordingMetafile();
    if (!toc_ || count <= 0 || !metafile || !engine_.IsOutputPass()) return;
    if (sheetsHandedOver)
        metafile->RenumberForPagesMovedToFront(count, toc_->GetStartPage(),
                                               toc_->GetBookmarkLength(), linkStart);
    else
        metafile->MovePagesToFront(GetTOCSheetCount(), count, firstSheet, toc_->GetStartPage(),
                                   toc_->GetBookmarkLength(), linkStart);
}

int32_t CpgReport::GetTOCPageCount() const {
    return toc_ ? toc_->GetPageCount() : 0;
}

int32_t CpgReport::GetTOCSheetCount() const {
    // Its pages fill whole sheets: the last one is ended when the contents end.
    const int64_t perSheet = std::max(engine_.GetPagesPerSheet(), 1);
    return static_cast<int32_t>((int64_t{GetTOCPageCount()} + perSheet - 1) / perSheet);
}

int32_t CpgReport::GetTOCStartPage() const {
    return toc_ ? toc_->GetStartPage() : 0;
}

int32_t CpgReport::GetBookmarkNo(int32_t n) const {
    return toc_ ? toc_->GetBookmarkNo(n) : 0;
}

int32_t CpgReport::GetBookmarkPageNo(int32_t n) const {
    return toc_ ? toc_->GetBookmarkPageNo(n) : 0;
}

std::u16string CpgReport::GetBookmarkText(int32_t n) const {
    return toc_ ? toc_->GetBookmarkText(n) : std::u16string();
}

// ---- Sections after the detail grid -----------------------------------------------------------

std::vector<CpgSection*> CpgReport::GetFollowingSections() const {
    std::vector<CpgSection*> out;
    if (detailGrid && (detailGrid->newPage == CpgSection::kNewPageAfter ||
                       detailGrid->newPage == CpgSection::kNewPageBeforeAfter))
        return out;
    for (CpgSection* f : reportFooters)
        if (!f->repeatOnPage) out.push_back(f);
    return out;
}

int32_t CpgReport::GetFollowingSectionsHeight() {
    int64_t sum = 0;
    const std::vector<CpgSection*> following = GetFollowingSections();
    for (size_t i = 0; i < following.size(); ++i) {
        CpgSection* f = following[i];
        if (SectionBreaksBefore(f)) break;
        f->UpdateHeight();
        sum += f->GetVisibleHeight();
        if (SectionBreaksAfter(f)) break;
    }
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

int32_t CpgReport::GetFollowingSectionsReserve() {
    int64_t sum = 0;
    for (CpgSection* f : GetFollowingSections()) {
        if (SectionBreaksBefore(f)) break;
        if (engine_.IsPageOpen()) f->UpdateHeight();
        sum += f->GetVisibleHeight();
    }
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

int32_t CpgReport::SumRepeatedHeaderHeights() const {
    int64_t sum = 0;
    for (CpgSection* h : reportHeaders)
        if (h->repeatOnPage) sum += h->GetVisibleHeight();
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

int32_t CpgReport::SumRepeatedFooterHeights() {
    // Asked at every row: without repeated footers there is nothing to format or add.
    if (!HasRepeatedFooters()) return 0;
    if (!summingFooters_) {
        summingFooters_ = true;
        try {
            for (CpgSection* f : reportFooters) {
                if (!f->repeatOnPage) continue;
                if (CVXSection* t = f->sectionTemplate()) {
                    report_.FireSectionFormat(t);
                    f->TakeTemplateHeight();
                }
                if (f->visible && f->measuredHeight && !f->hasCompositeControls &&
                    engine_.IsPageOpen())
                    f->UpdateHeight();
            }
        } catch (...) {
            summingFooters_ = false;
            throw;
        }
        summingFooters_ = false;
    }
    int64_t sum = 0;
    for (CpgSection* f : reportFooters)
        if (f->repeatOnPage) sum += f->GetVisibleHeight();
    return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

bool CpgReport::HasRepeatedFooters() const {
    for (const CpgSection* f : reportFooters)
        if (f->repeatOnPage) return true;
    return false;
}

int32_t CpgReport::GetAlwaysPlacedHeight() {
    return static_cast<int32_t>(
        std::min<int64_t>(int64_t{SumRepeatedHeaderHeights()} + SumRepeatedFooterHeights(),
                          INT32_MAX));
}

void CpgReport::Generate() {
    CvxPageEngineImpl& e = engine_;
    footersBegun_ = false;
    stillOnFirstPage_ = true;
    // The report headers show the first record: the cursor may stand anywhere after the data
    // was loaded or an earlier pass walked the rows.
    if (detailGrid)
        if (CVXRecordset* rs = detailGrid->model.GetRecordset()) rs->MoveTo(0);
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
    // A free grid's engine places only its rows: no events, bands or repeated parts.
    if (e.IsHostedByComposite()) {
        pageEmpty_ = true;
        return;
    }
    FirePageEvent(report_, true);
    if (e.IsOutputPass() && !e.IsFixedColumnPass()) {
        // The watermark picture over the page's content area, then the watermark layer.
        CvxMetaPageGraphics* g = e.GetRecorder();
        if (CVXPicture* mark = report_.GetWatermark(); mark && g) {
            e.PlaceLogicalPageBand(false);
            RECT r = e.GetPageContentRect();
            const RECT& band = e.GetBandRect();
            r = RECT{r.left - band.left, r.top - band.top, r.right - band.left,
                     r.bottom - band.top};
            g->DrawPicture(mark, report_.WatermarkAlignment, report_.WatermarkSizeMode, r,
                           0xFFFFFF, 2, 0, 0);
        }
        if (watermarkSection) watermarkSection->Generate();
    }
    if (CpgSection* header = CurrentPageHeader(); e.IsOutputPass() && header) {
        if (dynamic_cast<CpgPHFSectionBase*>(header)) {
            header->Generate();
        } else {
            e.PlacePageHeaderBand();
            if (header->visible) header->Draw();
        }
    }
    // The table of contents' pages show no repeated report headers.
    if (!stillOnFirstPage_ && !inTOC_)
        for (CpgSection* h : reportHeaders)
            if (h->repeatOnPage && h->phase() == 0) h->Generate();
    pageEmpty_ = true;
}

void CpgReport::EndPage() {
    CvxPageEngineImpl& e = engine_;
    if (e.IsHostedByComposite()) return;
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
    if (CpgSection* footer = CurrentPageFooter()) {
        if (dynamic_cast<CpgPHFSectionBase*>(footer)) {
            footer->Generate();
        } else {
            e.PlacePageFooterBand();
            if (footer->visible) footer->Draw();
        }
    }
    if (floatSection) {
        if (dynamic_cast<CpgFloatSection*>(floatSection)) {
            floatSection->Generate();
        } else {
            e.PlaceLogicalPageBand(floatSection->NeedsClip());
            if (floatSection->visible) floatSection->Draw();
        }
    }
    if (e.IsStacked()) e.PlaceLogicalPageBand(false);
}

}  // namespace vexil
