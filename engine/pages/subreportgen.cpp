/*
 * Runs a child report inside a control of its parent and places the resulting pages. An embedded
 * child is laid out on sub pages cut from the parent's page: the layout is set up, the child
 * engine generates, and the pages are kept under the control's cache key for measuring and
 * drawing. A solo child, alone in its report band, has its pages inserted whole between the
 * parent's, counted in the measuring pass and moved over in the drawing pass. Both ways pass
 * parameters before the data is prepared, and test for empty data only after that. A null child_
 * marks a subreport that cannot run.
 */
#include "engine/pages/subreportgen.h"

#include <algorithm>
#include <exception>

#include "core/exceptions.h"
#include "core/report.h"
#include "engine/data/field.h"
#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/report/report.h"
#include "engine/model/report/runbudget.h"
#include "engine/pages/gridgeometry.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/pagemath.h"
#include "engine/pages/subpagelayout.h"

namespace vexil {

namespace {

// One side's frame inset in length units: padding (pixels), the border's part and, on the right
// and bottom, the shadow.
int32_t SideInset(const CVXControl& c, int32_t side) {
    // Padding 2, an outer border of width 1 and a shadow of 3 on the right side give 6 pixels,
    // which is 1536 units at 256 per pixel. Adding 0.5 before the cast rounds to the nearest unit.
    double inset = side == CVXBorder::kSideLeft    ? c.PaddingLeft
                   : side == CVXBorder::kSideTop   ? c.PaddingTop
                   : side == CVXBorder::kSideRight ? c.PaddingRight
                                                   : c.PaddingBottom;
    // A border counts only on the sides its style bits name; an inner border brings its indent as
    // well as its pen.
    if (c.Border.Styles & side) inset += c.Border.Pen.Width;
    if (c.Border.InnerStyles & side) inset += c.Border.InnerIndent + c.Border.InnerPen.Width;
    if (c.Border.Shadow && (side == CVXBorder::kSideRight || side == CVXBorder::kSideBottom))
        inset += c.Border.ShadowWidth;
    return Clamp32(static_cast<int64_t>(inset * 256 + 0.5));
}

// Where the control's section lies on the page; it decides how SetupSubPageLayout derives the
// vertical margins.
enum class HostSection { Body, PageHeader, PageFooter, Float };

// A section without a template is taken for the float section, which is built with none. No
// section at all, report bands and grid sections count as body.
HostSection KindOf(const CpgSection* section, const CVXReport& report) {
    if (!section) return HostSection::Body;
    const CVXSection* t = section->sectionTemplate();
    if (!t) return HostSection::Float;
    if (t == report.GetPageHeader()) return HostSection::PageHeader;
    if (t == report.GetPageFooter()) return HostSection::PageFooter;
    return HostSection::Body;
}

// The bookmark level of the section holding the control: the child's bookmarks go below it.
int16_t BookmarkLevelOf(CpgSection* section) {
    return static_cast<int16_t>(std::clamp(section ? section->GetOutlineLevel() : 0, 0, 255));
}

}  // namespace

// ---- CpgCompositeRun ----------------------------------------------------------------------------

int32_t CpgCompositeRun::TopInset() const {
    return SideInset(control_.control(), CVXBorder::kSideTop);
}

int32_t CpgCompositeRun::BottomInset() const {
    return SideInset(control_.control(), CVXBorder::kSideBottom);
}

// Derives the sub page's margins so that its printable area matches the control's rectangle across
// the page and, down the page, the space the control may fill. Leaves firstPage, skippedPages and
// startY in the control, where GenerateForKey picks them up, so it has to run first.
void CpgCompositeRun::SetupSubPageLayout(int32_t parentY) {
    CvxPageEngineImpl& parent = control_.engine();
    CVXReport& report = *parent.GetOwner();
    CpgSection* section = control_.section();
    const HostSection kind = KindOf(section, report);
    const bool repeated = section && section->IsRepeatedPart();
    MetafilePageInfo info = parent.PageInfo();
    const int32_t pageHeight = parent.GetLogicalPageHeight();
    // The sub page is as high as one logical page, which need not be the whole sheet.
    info.paperHeight = pageHeight;
    switch (kind) {
        case HostSection::PageHeader:
            // The header ends at the parent's top margin, so its own top lies one height above: a
            // margin of 3000 and a header of 1200 give 1800.
            info.topMargin = Clamp32(int64_t{info.topMargin} - section->GetHeight());
            break;
        case HostSection::PageFooter:
            // The footer begins where the parent's bottom margin begins and may reach down to the
            // paper's edge.
            info.topMargin = Clamp32(int64_t{pageHeight} - info.bottomMargin);
            info.bottomMargin = 0;
            break;
        case HostSection::Float:
            info.leftMargin = info.rightMargin = info.topMargin = info.bottomMargin = 0;
            break;
        case HostSection::Body:
            if (section && !repeated) {
                // Body content can continue on further pages, where repeated headers and footers
                // take their place again, so their heights are added to the margins.
                info.topMargin = Clamp32(int64_t{info.topMargin} + section->GetTopReserve());
                info.bottomMargin =
                    Clamp32(int64_t{info.bottomMargin} + section->GetBottomReserve());
            }
            break;
    }
    // The control's rectangle in page coordinates sets the side margins.
    int32_t leftEdge = 0, rightEdge = 0;
    if (kind != HostSection::Float) parent.GetHorizontalContentEdges(leftEdge, rightEdge);
    const RECT& r = control_.rect;
    info.leftMargin = Clamp32(int64_t{leftEdge} + r.left);
    // r.right is measured from the left content edge, which is why leftEdge appears again and
    // rightEdge does not. On paper 20000 wide with left edge 1000, a rectangle from 500 to 8500
    // gives margins of 1500 and 10500.
    info.rightMargin = Clamp32(int64_t{info.paperWidth} - leftEdge - r.right);

    // A page has to be open before the page count and the logical page band are read below.
    if (!parent.IsPageOpen()) parent.StartNewPage();
    control_.firstPage = parent.GetPassPageCount();
    control_.skippedPages = 0;
    const int32_t logicalTop = parent.GetLogicalPageBand().top;
    // parentY counts from the top of the sheet; taking off the logical page's top makes the start
    // relative to the sub page.
    int64_t start = kind == HostSection::Body ? int64_t{parentY} - logicalTop : info.topMargin;
    if (kind == HostSection::Body) {
        int32_t down = 0, marginUp = 0;
        if (IpgGridGeometry* grid = control_.GridGeometry();
            grid && grid->GetSectionStartCorrection(section, down, marginUp)) {
            start += down;
            info.topMargin = Clamp32(int64_t{info.topMargin} - marginUp);
        }
    }
    // Taken before the control's own offset is added, so the sub page of a repeated band begins
    // with the band and not with the control.
    if (repeated) info.topMargin = Clamp32(start);
    start += TopInset() + int64_t{control_.top} + control_.shift;
    if (section) start += section->GetExtraBottomReserve();
    // A repeated band's sub page ends with the band, unless its bottom is fixed (the page
    // footer's lies on the paper's edge, the float section's is the paper's).
    const bool bottomFixed = kind == HostSection::PageFooter || kind == HostSection::Float;
    // For a page 30000 high, a top margin of 1800 and a band of 1200, the bottom margin becomes
    // 27000, leaving a body as high as the band.
    if (repeated && !bottomFixed && section)
        info.bottomMargin = Clamp32(int64_t{pageHeight} - info.topMargin - section->GetHeight());
    info.leftMargin = Clamp32(int64_t{info.leftMargin} + SideInset(control_.control(),
                                                                  CVXBorder::kSideLeft));
    info.rightMargin = Clamp32(int64_t{info.rightMargin} + SideInset(control_.control(),
                                                                    CVXBorder::kSideRight));
    // The frame insets come last because the band-based bottom margin above is worked out from the
    // margin without them. TopInset also went into start, so start and margin keep their distance.
    info.topMargin = Clamp32(int64_t{info.topMargin} + TopInset());
    info.bottomMargin = Clamp32(int64_t{info.bottomMargin} + BottomInset());
    int32_t startY = Clamp32(start);
    // A repeated band is generated anew for its page and does not pass on to later ones, so it
    // skips nothing.
    if (!repeated) {
        // A start below the parent's body passes whole sub pages.
        const MetafilePageInfo& p = parent.PageInfo();
        const int64_t parentBody = int64_t{pageHeight} - p.topMargin - p.bottomMargin;
        // The parent's margins and body add up to the page height, so the limit is the bottom edge
        // of the sub page's content.
        const int32_t limit =
            Clamp32(int64_t{p.topMargin} + parentBody + p.bottomMargin - info.bottomMargin);
        const int32_t skipped =
            SkipSubPages(startY, limit, pageHeight, info.topMargin, info.bottomMargin);
        control_.skippedPages = skipped;
        // If the control sits on page 4 and two sub pages are passed, its content begins on page
        // 6.
        control_.firstPage = Clamp32(int64_t{control_.firstPage} + skipped);
    }
    control_.startY = startY;
    // Stored only once the margins are final; a throw from SkipSubPages leaves the previous layout
    // in place.
    subPage_ = info;
}

void CpgCompositeRun::GenerateForKey(const std::function<bool()>& generate) {
    const int64_t key = control_.GetCacheKey();
    // Content is generated once per key. To generate again, the entry must first be dropped with
    // ForgetEntry.
    if (control_.subPages.count(key)) return;
    CvxPageEngineImpl* sub = control_.subEngine;
    if (!sub) return;
    sub->ResetCounters();
    // A failed run stores no entry, so a later call for the same key tries again.
    if (!generate()) {
        sub->ReleasePageMetafile();
        return;
    }
    // The position is copied into the entry because the control's own fields are overwritten by
    // the layout for the next key.
    CpgCompositControl::SubPageEntry entry;
    entry.firstPage = control_.firstPage;
    entry.skippedPages = control_.skippedPages;
    entry.startY = control_.startY;
    // Ownership of the pages moves from the child engine to the entry, leaving the engine free for
    // the next key. An entry whose pages are null is stored too and records that the run yielded
    // nothing.
    entry.pages = sub->DetachPageMetafile();
    entry.endY = sub->GetCurrentPosition();
    if (entry.pages) {
        CvxPageEngineImpl& top = control_.engine().GetTopEngine();
        // Objects kept by the sub pages go over to the top engine's recording, since the entry
        // itself may be dropped by ForgetEntry or ReleaseSubPages.
        if (PageMetafile* into = top.GetRecordingMetafile()) into->AdoptKeptObjects(*entry.pages);
    }
    control_.subPages.emplace(key, std::move(entry));
}

CpgCompositControl::SubPageEntry* CpgCompositeRun::CurrentEntry() const {
    const auto it = control_.subPages.find(control_.GetCacheKey());
    return it == control_.subPages.end() ? nullptr : &it->second;
}

// An entry may exist without pages, for a child hidden by empty data, so this is a stricter test
// than CurrentEntry.
bool CpgCompositeRun::HasSubPages() const {
    const CpgCompositControl::SubPageEntry* e = CurrentEntry();
    return e && e->pages && e->pages->GetPageCount() > 0;
}

int32_t CpgCompositeRun::GetContentHeight(int32_t breakAllowance) const {
    const CpgCompositControl::SubPageEntry* e = CurrentEntry();
    if (!e || !e->pages || e->pages->GetPageCount() == 0) return 0;
    // The first page stands for the rest, as one layout serves the whole generation. No entry or
    // no pages gives height 0.
    const MetafilePageInfo& info = e->pages->PageInfoAt(0);
    const int32_t body = Clamp32(int64_t{info.paperHeight} - info.topMargin - info.bottomMargin);
    return CompositeContentHeight(e->pages->GetPageCount(), body, TopInset(), BottomInset(),
                                  e->startY, e->endY, breakAllowance);
}

void CpgCompositeRun::DrawSubPage(CVXReport* pageReport) {
    CvxPageEngineImpl& parent = control_.engine();
    CvxMetaPageGraphics* g = parent.GetRecorder();
    const CpgCompositControl::SubPageEntry* e = CurrentEntry();
    if (!g || !e || !e->pages) return;
    // Picks the sub page that belongs to the parent's current page: content that begins on page 6
    // shows its second page, index 1, on page 7. Pages before the start or after the end draw
    // nothing.
    const int64_t i = int64_t{parent.GetPassPageCount()} - e->firstPage;
    if (i < 0 || i >= e->pages->GetPageCount()) return;
    MetafilePage* page = e->pages->PageAt(static_cast<int32_t>(i));
    if (pageReport) page->SetReport(pageReport);
    // Sub pages are recorded in page coordinates (the recorder's band origin does not move
    // inserted records): only the logical page's place on its sheet moves them.
    const int32_t dx = 0;
    const int32_t dy = parent.GetLogicalPageBand().top;
    const RECT& r = control_.rect;
    const RECT& clip = parent.GetBandClip();
    // A clip is pushed only when the control reaches beyond the band's clip or below its cell; the
    // same flag pops it, so the recorder's clip stack stays balanced.
    const bool clipped = r.bottom > clip.bottom || r.top < clip.top ||
                         r.bottom > control_.cell().rect.bottom;
    if (clipped) g->PushClipRect(r);
    g->InsertRecordedPage(*page, dx, dy);
    if (clipped) g->PopClipRect();
}

void CpgCompositeRun::ForgetEntry() {
    control_.subPages.erase(control_.GetCacheKey());
}

void CpgCompositeRun::MergeSubBookmarks(int16_t levelOffset) {
    const CpgCompositControl::SubPageEntry* e = CurrentEntry();
    PageMetafile* into = control_.engine().GetRecordingMetafile();
    if (e && e->pages && into) into->MergeBookmarks(*e->pages, levelOffset);
}

void CpgCompositeRun::ReleaseSubPages() {
    control_.subPages.clear();
}

// ---- CpgSubReport -------------------------------------------------------------------------------

CpgSubReport::CpgSubReport(CpgCellRoot& cell, CVXControl& control)
    : CpgCompositControl(cell, control), box_(static_cast<CVXSubReport&>(control)), run_(*this) {
    CVXReport* parent = control.GetOwnerReport();
    child_ = box_.GetReport();
    if (!child_ || !parent) return;
    // A child that already has content is used as it is; only a blank one with a ReportFile is
    // loaded.
    if (child_->GetIsBlank() && !box_.ReportFile.empty()) {
        // The child's template comes through the report's template loader, found beside the
        // parent's template; a template already open above it would nest without end. Loads
        // count against the run's budget, which ends the whole run when it is spent.
        bool loaded = false;
        try {
            const std::u16string location = ResolveSubReportFile(*parent, box_.ReportFile);
            // The chain is checked on the resolved location and before loading, because the load
            // itself could otherwise begin the endless nesting.
            CheckSubReportChain(*parent, location);
            loaded = child_->LoadSubReportTemplate(location, parent->GetRunBudget());
        } catch (const std::exception& e) {
            // A spent budget has to end the whole run, so it passes through. Other failures are
            // reported, and the subreport stays without a child.
            if (parent->GetRunBudget().IsStopped()) throw;
            marvane::ShowTaskException(e, "SubReport");
        }
        // Covers a load that returned false as well as one that threw.
        if (!loaded) {
            child_ = nullptr;
            return;
        }
    }
    subEngine = dynamic_cast<CvxPageEngineImpl*>(&child_->GetPageEngine());
    if (!subEngine) {
        child_ = nullptr;
        return;
    }
    const CVXDetailGrid* grid = parent->GetDetailGrid();
    // Turns off the child's background when it lies in a cell of a cross-tab grid; DrawContent
    // then inserts its pages without naming the child as their report.
    if (InGridSection() && grid && grid->GetIsCrossTab()) subEngine->SetNoBackground(true);
    box_.BuildRelationIndex();
}

CpgSubReport::~CpgSubReport() {
    run_.ReleaseSubPages();
    // The child's engine may outlive this generator and must not keep a pointer to it. A host set
    // by another generator in the meantime is left alone.
    if (subEngine && subEngine->GetHost() == this) subEngine->SetHost(nullptr);
}

// Decided by elimination: a section with a template that is neither page band nor among the report
// headers and footers belongs to the grid. PassParameters builds its order of precedence on this.
bool CpgSubReport::InGridSection() const {
    const CpgSection* s = section();
    if (!s || !s->sectionTemplate()) return false;
    const CVXReport& report = *engine().GetOwner();
    const CVXSection* t = s->sectionTemplate();
    if (t == report.GetPageHeader() || t == report.GetPageFooter()) return false;
    // The collection getters are called on a non-const report; the loops only compare pointers and
    // end at the first null.
    CVXReport& r = const_cast<CVXReport&>(report);
    for (int32_t i = 0; CVXSection* h = r.GetReportHeaders().GetAt(i); ++i)
        if (h == t) return false;
    for (int32_t i = 0; CVXSection* f = r.GetReportFooters().GetAt(i); ++i)
        if (f == t) return false;
    return true;
}

bool CpgSubReport::ResetsPageNumber() const {
    return box_.ResetPageNumber;
}

// With firstPage 5, a solo child's first page is the parent's page 6 (offset 5), an embedded one's
// is page 5 (offset 4).
int32_t CpgSubReport::GetHostPageOffset() const {
    // A solo child starts after the parent's pages; an embedded one lies on the parent's page.
    return solo_ ? firstPage : firstPage - 1;
}

void CpgSubReport::PassParameters() {
    if (!child_) return;
    CVXReport& parent = *engine().GetOwner();
    // A running child keeps its values.
    if (child_->RunCounter > 0) return;
    // In a grid section the current record's field wins over a report parameter of the same name,
    // so each row can feed its own child; elsewhere the parameter wins. A name found in neither
    // keeps its value.
    const bool fieldFirst = InGridSection();
    CVXParameters& params = child_->GetParameters();
    // The collection counts from 1.
    for (int32_t i = 1; i <= params.Count(); ++i) {
        CVXParameter* p = params.ItemAt(i);
        if (!p || p->Name.empty()) continue;
        CVXParameter* fromParam = parent.FindParameterByName(p->Name.c_str());
        CVXField* fromField = parent.FindDetailField(p->Name.c_str());
        if (fieldFirst && fromField)
            p->SetValue(fromField->GetValue());
        else if (fromParam)
            p->SetValue(fromParam->GetValue());
        else if (fromField)
            p->SetValue(fromField->GetValue());
    }
}

// Meaningful only while the child's data is prepared, which is why callers ask after PrepareData.
// A child without a grid or recordset is not hidden.
bool CpgSubReport::IsHiddenByEmptyData() const {
    if (!box_.HideOnRecordsetEmpty || !child_) return false;
    const CVXDetailGrid* grid = child_->GetDetailGrid();
    CVXRecordset* rs = grid ? grid->GetRecordset() : nullptr;
    return rs && rs->GetRecordCount() == 0;
}

bool CpgSubReport::RunChild() {
    if (!child_ || !subEngine) return false;
    // Parameters come before the data, so that the child's data is prepared with the values of the
    // current parent record.
    PassParameters();
    // The child's data run for this generation (narrowed to the parent's record by
    // RelationFields); a run that fails generates nothing.
    if (!box_.PrepareData()) {
        subEngine->ReleasePageMetafile();
        return false;
    }
    if (IsHiddenByEmptyData()) {
        // Nothing to show: no pages (none of an earlier run either).
        subEngine->ReleasePageMetafile();
        box_.ReleaseData(false);
        // True although nothing was produced: GenerateForKey then stores an entry without pages,
        // the content height is 0, and the key is not tried again.
        return true;
    }
    // The host is set before generation so that the child's engine can refer to this control while
    // it runs. It stays set afterwards; the destructor clears it.
    subEngine->SetHost(this);
    CvxPageEngineImpl& top = engine().GetTopEngine();
    CvxMetaPageGraphics* g = top.GetRecorder();
    // The child's data is released also when a stopped run passes through.
    struct Release {
        CVXSubReport& box;
        ~Release() { box.ReleaseData(false); }
    } release{box_};
    return subEngine->GeneratePages(top.GetGenerateStyle(), top.IsCellRun(),
                                    g && g->keepEmptyText(), false);
}

void CpgSubReport::GenerateSubPages() {
    run_.GenerateForKey([this] { return RunChild(); });
}

void CpgSubReport::MergeSubBookmarks() {
    run_.MergeSubBookmarks(BookmarkLevelOf(section()));
}

// The cached size was worked out from the kept pages, so both are dropped together.
void CpgSubReport::ForgetCachedSize() {
    CpgCompositControl::ForgetCachedSize();
    run_.ForgetEntry();
}

CpgSize CpgSubReport::MeasureContent() {
    CvxPageEngineImpl& parent = engine();
    // Laid out before a pass runs (section preparation): the content is generated in the pass.
    if (!parent.IsRunning()) return CpgSize{rect.right - rect.left, designHeight};
    // A measuring pass drops what it finds and generates again for the current position. The
    // output pass uses an entry already stored for the key.
    const bool output = parent.IsOutputPass();
    if (!output) run_.ForgetEntry();
    if (!output || !run_.HasSubPages()) {
        // Tests for the entry and not for pages, so a child hidden by empty data is not run a
        // second time.
        if (!run_.CurrentEntry()) {
            run_.SetupSubPageLayout(parent.GetCurrentPosition());
            GenerateSubPages();
        }
    }
    return CpgSize{rect.right - rect.left, run_.GetContentHeight(256)};
}

void CpgSubReport::DrawContent() {
    // SetupSubPageLayout adds the control's top and shift itself, so both are taken off rect.top
    // here to give the position of the section instead of the control.
    if (!run_.CurrentEntry() && child_) {
        // A subreport that is never measured (it can neither grow nor shrink) generates here,
        // starting where its band was placed.
        run_.SetupSubPageLayout(Clamp32(int64_t{engine().GetPageOffsetY()} + rect.top -
                                        top - shift));
        GenerateSubPages();
    }
    const bool withReport = subEngine && !subEngine->GetNoBackground();
    run_.DrawSubPage(withReport ? child_ : nullptr);
}

bool CpgSubReport::IsToNewSheet() const {
    return solo_ && child_ && box_.ToNewExcelSheet;
}

// The first half of a solo run: prepares the child, finds its page count and leaves both data and
// host in place for GenerateSoloPagesDrawing. A return of 0 means no pages are to be inserted.
int32_t CpgSubReport::GenerateSoloPagesMeasuring() {
    if (!child_ || !subEngine) return 0;
    CvxPageEngineImpl& parent = engine();
    CvxPageEngineImpl& top = parent.GetTopEngine();
    subEngine->SetHost(this);
    subEngine->ResetCounters();
    firstPage = top.GetPassPageCount();
    PassParameters();
    // A child without page bands of its own takes the root report's.
    CVXReport& root = *top.GetOwner();
    // Done before the pages are counted, because page bands belong to the child's page layout and
    // the count has to match what is drawn later.
    if (!child_->GetPageHeader() && root.GetPageHeader()) {
        if (CVXPageHeader* h = child_->InsertPageHeader()) {
            h->Assign(*root.GetPageHeader());
            addedPageHeader_ = true;
        }
    }
    if (!child_->GetPageFooter() && root.GetPageFooter()) {
        if (CVXPageFooter* f = child_->InsertPageFooter()) {
            f->Assign(*root.GetPageFooter());
            addedPageFooter_ = true;
        }
    }
    // The data stays prepared for the drawing pass, which releases it.
    if (!box_.PrepareData() || IsHiddenByEmptyData()) return 0;
    bool ok;
    // A child with its own page numbers is generated in full now, and the drawing pass takes those
    // pages over. Otherwise the pages are only counted here and generated while drawing.
    if (box_.ResetPageNumber)
        ok = subEngine->GeneratePages(top.GetGenerateStyle(), top.IsCellRun(), false, false);
    else
        ok = subEngine->CountPages(top.IsCellRun()) > 0;
    if (!ok) return 0;
    if (PageMetafile* sub = subEngine->GetPageMetafile()) {
        if (PageMetafile* into = top.GetRecordingMetafile())
            into->MergeBookmarks(*sub, BookmarkLevelOf(section()));
    }
    return subEngine->GetTotalPageCount();
}

// The second half of a solo run: moves the child's pages into the top engine's recording, then
// releases the data and the host that the measuring pass left behind.
int32_t CpgSubReport::GenerateSoloPagesDrawing() {
    if (!child_ || !subEngine) return 0;
    CvxPageEngineImpl& top = engine().GetTopEngine();
    firstPage = top.GetPassPageCount();
    // The measuring pass prepared the data; without it (a failed run) nothing was counted.
    if (!box_.IsDataPrepared()) {
        subEngine->SetHost(nullptr);
        return 0;
    }
    // Stays 0 for a hidden child or a failed run, so no pages are announced that were not moved.
    int32_t count = 0;
    const bool hidden = IsHiddenByEmptyData();
    bool ok = true;
    // With ResetPageNumber the pages already exist from the measuring pass and are not generated
    // twice.
    if (!hidden && !box_.ResetPageNumber)
        ok = subEngine->GeneratePages(top.GetGenerateStyle(), top.IsCellRun(), false, false);
    if (!hidden && ok) {
        // The count is read while the engine still owns the pages, before they are detached.
        count = subEngine->GetTotalPageCount();
        std::unique_ptr<PageMetafile> pages = subEngine->DetachPageMetafile();
        if (pages)
            if (PageMetafile* into = top.GetRecordingMetafile()) into->AdoptPages(*pages, child_);
    }
    box_.ReleaseData(false);
    // A page band copied from the root stays in the child: the moved pages keep text layouts
    // that refer to its controls' formats, and the pages outlive this run's page objects.
    addedPageHeader_ = addedPageFooter_ = false;
    subEngine->SetHost(nullptr);
    return count;
}

CpgSubReport* FindSoloSubReport(CpgCellRoot& cell) {
    if (cell.controls.size() != 1) return nullptr;
    auto* sub = dynamic_cast<CpgSubReport*>(cell.controls[0].get());
    // With ParentPageSettings the child stays embedded in the band even when it is the only
    // control.
    if (!sub || static_cast<const CVXSubReport&>(sub->control()).ParentPageSettings) return nullptr;
    // A lasting side effect of the search: the mark changes GetHostPageOffset and allows
    // IsToNewSheet.
    sub->SetSolo(true);
    return sub;
}

void GenerateSoloBand(CpgSection& band, CpgSubReport& solo) {
    CvxPageEngineImpl& e = band.engine();
    const CVXDetailGrid* grid = e.GetOwner()->GetDetailGridInEffect();
    // The band is then left out altogether, since ShouldGenerate returns false either way.
    if (grid && grid->PrintAdaptMethod > 4) return;
    // Inserted pages are whole pages, so the parent's current one has to be finished before they
    // follow.
    e.FinishPage();
    const int32_t count =
        e.IsOutputPass() ? solo.GenerateSoloPagesDrawing() : solo.GenerateSoloPagesMeasuring();
    // Both passes announce their count through this call, so the parent's page numbers move on by
    // the same amount when both halves agree; 0 leaves them as they are.
    e.AddInsertedPages(count);
}

}  // namespace vexil
