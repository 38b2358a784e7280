// Report sections: page header and footer, report headers and footers, the float section and
// the watermark layer.
#include "engine/pages/reportsections.h"

#include "engine/pages/subreportgen.h"

#include <algorithm>

#include "engine/model/controls/control.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/pages/adaptstrategy.h"
#include "engine/pages/cellgraphics.h"
#include "engine/pages/controlgen.h"
#include "engine/pages/gridgeometry.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/subreportgen.h"

namespace vexil {

namespace {
// Compared with a control's Center in CpgRHFSectionBase::Prepare; a match there counts the control
// by its width alone, whatever its left edge.
constexpr int32_t kCenterHorizontal = 1;

// Adds in 64 bits and stops at the int32_t limits, so the callers' casts back to int32_t keep the
// value. 2147483000 + 1000 gives 2147483647 instead of wrapping to a negative height.
int64_t Sum32(int64_t a, int64_t b) {
    return std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX);
}
}  // namespace

// ---- CpgReportSection -------------------------------------------------------------------------

CpgReportSection::CpgReportSection(CpgReport& generator, CVXSection* templ)
    : CpgSection(nullptr, templ, generator.engine()),
      generator_(generator),
      cell_(this, templ, generator.engine()) {}

CpgReportSection::~CpgReportSection() = default;

// Visible is read after the event has fired, so a handler that hides or shows the section decides
// about the band now being generated. Callers test `visible` straight after this call.
void CpgReportSection::FireFormat() {
    if (section_) generator_.report().FireSectionFormat(section_);
    if (section_) visible = section_->Visible;
}

// A section without a template keeps its defaults and gets no controls, but its control flags are
// still noted.
void CpgReportSection::PrepareBand(const char16_t* name, bool onlyNamed) {
    if (CVXSection* s = section_) {
        keepTogether = s->KeepTogether;
        bookmarkText = s->BookmarkText;
        visible = s->Visible;
        // A template that is not a CVXReportSection leaves these three fields at their defaults.
        if (auto* rs = dynamic_cast<CVXReportSection*>(s)) {
            newPageStyle = rs->NewPage;
            repeatOnPage = rs->RepeatOnPage;
            centerWithGrid = rs->CenterWithDetailGrid;
        }
        cell_.CreateControls(s->GetControls(), name, onlyNamed);
    }
    NoteControlFlags();
}

// Growth is measured against the design height, not the current one, so measuring for a new record
// key replaces the growth of the previous key instead of adding to it.
void CpgReportSection::MeasureIn(const RECT& r, int32_t allowance) {
    const int32_t growth = cell_.ComputeGrowth(r, allowance, false);
    // The second test undoes growth left by an earlier key. With a design height of 5000, growth
    // 1200 gives 6200; when the next key grows by 0, 6200 still differs from 5000, so the height
    // returns to 5000 and the controls are arranged again.
    if (growth != 0 || height_ != designHeight_) {
        height_ = static_cast<int32_t>(Sum32(designHeight_, growth));
        Prepare();
    }
}

// ---- Page header and footer ---------------------------------------------------------------------

CpgPHFSectionBase::CpgPHFSectionBase(CpgReport& generator, CVXSection* templ, bool header)
    : CpgReportSection(generator, templ), header_(header) {}

// Gives each page of each part its own measurement. With 10 pages in total, page 3 has key -3 in
// part 0, -13 in part 1 and -23 in part 2.
int64_t CpgPHFSectionBase::GetRecordKey() {
    const CvxPageEngineImpl& e = engine();
    return -(int64_t{e.GetPartIndex()} * e.GetTotalPageCount()) - e.GetPassPageCount();
}

void CpgPHFSectionBase::Generate() {
    CvxPageEngineImpl& e = engine();
    if (e.IsFixedColumnPass()) return;
    // Stacked parts share one set of page bands, generated with part 0.
    if (e.IsStacked() && e.GetPartIndex() > 0) return;
    FireFormat();
    if (!visible) return;
    // Inside a control's pages a report shows its own page bands only as a subreport of a root
    // report that has none.
    if (const IvxEngineHost* host = e.GetHost(); host && !host->IsSoloHost()) {
        // Either band on the root is enough to suppress both here: a root with only a page header
        // also keeps the child's page footer out. A solo host does not reach this test.
        const CVXReport& root = *e.GetTopEngine().GetOwner();
        if (!host->IsSubReportHost() || root.GetPageHeader() || root.GetPageFooter()) return;
    }
    // The height is settled before the band is placed, and drawing comes last because
    // RecordBandBox takes its width from the engine's current band rectangle.
    UpdateHeight();
    PlaceOnPage();
    Draw();
}

void CpgPHFSectionBase::PlaceOnPage() {
    if (header_)
        engine().PlacePageHeaderBand();
    else
        engine().PlacePageFooterBand();
}

// The last argument passes on the growth since design time. MeasureIn calls this again after a
// height change, so it has to work from the current height_.
void CpgPHFSectionBase::Prepare() {
    const RECT r{0, 0, engine().GetPrintableWidth(), height_};
    cell_.ArrangeControls(r, engine().GetWidthDelta(), height_ - designHeight_);
}

// Uses the same width and width delta as Prepare, so growth is measured on the layout that will be
// drawn, but with the design height as the base.
void CpgPHFSectionBase::Measure() {
    MeasureIn(RECT{0, 0, engine().GetPrintableWidth(), designHeight_}, engine().GetWidthDelta());
}

// Only the width comes from the engine's band rectangle. The box starts at 0,0 and its height is
// the section's own measured height. Without a cell recorder or a template nothing is recorded.
void CpgReportSection::RecordBandBox() {
    CvxMetaCellGraphics* cells = engine().GetCellRecorder();
    if (!cells || !section_) return;
    const RECT& band = engine().GetBandRect();
    cells->AddBox(section_, RECT{0, 0, band.right - band.left, height_}, section_->BackColor);
}

// A page that is not kept gets no content, although Generate has already placed the band. The
// background box is recorded ahead of the controls.
void CpgPHFSectionBase::DrawContent() {
    if (!engine().IsPageKeptInParts()) return;
    RecordBandBox();
    cell_.DrawWithFont();
}

// ---- Report headers and footers -----------------------------------------------------------------

CpgRHFSectionBase::CpgRHFSectionBase(CpgReport& generator, CVXSection* templ, bool header)
    : CpgReportSection(generator, templ), header_(header) {}

// Returning false tells the caller not to generate the band itself, so the format event has to
// fire here for a solo band. A hidden solo band also returns false and inserts nothing.
bool CpgRHFSectionBase::ShouldGenerate() {
    CpgSubReport* solo = FindSoloSubReport(cell_);
    if (!solo) return true;
    FireFormat();
    if (visible) GenerateSoloBand(*this, *solo);
    return false;
}

// Room is the rest of the page less the repeated footers that must still fit below this band. A
// repeated footer itself gets the whole rest.
int32_t CpgRHFSectionBase::GetRoom() {
    int64_t room = engine().GetRemainingPageHeight();
    const std::vector<CpgSection*>& footers = generator_.reportFooters;
    if (header_) {
        room -= generator_.SumRepeatedFooterHeights();
    } else if (!repeatOnPage) {
        // Only repeated footers after this one are deducted. With footers A (repeated, 300), B
        // (plain) and C (repeated, 500) and 4000 left on the page, B gets 3500. If this section is
        // not in the list, `me` is the end and nothing is deducted.
        const auto me = std::find(footers.begin(), footers.end(), this);
        for (auto it = me == footers.end() ? me : me + 1; it != footers.end(); ++it)
            if ((*it)->repeatOnPage) room -= (*it)->GetVisibleHeight();
    }
    return static_cast<int32_t>(std::clamp<int64_t>(room, INT32_MIN, INT32_MAX));
}

// A plain band keeps key 0 for the whole run and is measured once; a repeated one has a new key on
// each page.
int64_t CpgRHFSectionBase::GetRecordKey() {
    return repeatOnPage ? -int64_t{engine().GetPassPageCount()} : 0;
}

// CpgCompositeRun::SetupSubPageLayout adds this to the top margin of a subreport's pages, so
// content running over several pages stays clear of the repeated headers.
int32_t CpgRHFSectionBase::GetTopReserve() {
    return generator_.SumRepeatedHeaderHeights();
}

// The counterpart at the bottom: a subreport's pages end above the repeated footers.
int32_t CpgRHFSectionBase::GetBottomReserve() {
    return generator_.SumRepeatedFooterHeights();
}

// Tells whether more content follows this band. Repeated sections are left out of the sequence,
// because they come back on each page and do not mark its end.
bool CpgRHFSectionBase::BreaksAfter() {
    std::vector<CpgSection*> plain;
    const std::vector<CpgSection*>& all = header_ ? generator_.reportHeaders
                                                  : generator_.reportFooters;
    for (CpgSection* s : all)
        if (!s->repeatOnPage) plain.push_back(s);
    // Of the plain headers only the last can answer false, and only when the report has neither a
    // detail grid in effect nor footers. With plain headers H1 and H2 and nothing else, H1 gives
    // true and H2 false, so no page is broken after the last content.
    if (header_)
        return generator_.report().GetDetailGridInEffect() != nullptr ||
               !generator_.reportFooters.empty() || plain.empty() || plain.back() != this;
    return !plain.empty() && plain.back() != this;
}

// Adapt modes 5 and 7 clip the band even when no control overflows its cell.
bool CpgRHFSectionBase::NeedsClip() {
    if (cell_.controlsOverflow) return true;
    const IpgGridGeometry* grid = generator_.GetGridGeometry();
    return grid && (grid->GetAdaptMode() == 5 || grid->GetAdaptMode() == 7);
}

// Sets bandLeft, bandRight and bandAllowance, which Measure reads, so it has to run before
// Measure. The values start afresh on each call because MeasureIn may call it again.
void CpgRHFSectionBase::Prepare() {
    CvxPageEngineImpl& e = engine();
    const int32_t width = e.GetPrintableWidth();
    bandLeft = 0;
    bandRight = width;
    bandAllowance = e.GetWidthDelta();
    splitToParts = false;
    if (const IpgGridGeometry* grid = generator_.GetGridGeometry()) {
        adaptRepeat = grid->GetAdaptRepeat();
        const int32_t offset = grid->GetGridLeft();
        // The band follows the grid's centring only when the grid is inset from the left edge and
        // is not laid out in several page columns.
        if (centerWithGrid && offset > 0 && grid->GetPageColumnCount() <= 1) {
            // The extent of the controls that follow the grid's centring.
            int64_t extent = 1;
            // Centred controls count by width alone, as their left edge will move. Controls tied
            // to a column or docked are skipped because their place does not come from their left
            // edge. The others count up to their right edge.
            for (const auto& c : cell_.controls) {
                const CVXControl& t = c->control();
                if (t.Center == kCenterHorizontal || t.Center == 3)
                    extent = std::max<int64_t>(extent, c->width);
                else if (t.AlignColumn.empty() && t.AlignColumnEx.empty() && t.Dock == 0)
                    extent = std::max<int64_t>(extent, int64_t{c->left} + c->width);
            }
            // The inset at which the widest content still fits. With width 10000 and extent 6000,
            // free is 2000.
            const int64_t free = (int64_t{width} - extent) / 2;
            if (free > 0) {
                // With free 2000 and a grid inset of 3000, taking over the grid's inset would
                // squeeze the controls, so the band becomes 2000 to 8000 and the allowance drops
                // by 4000. With a grid inset of 1500 the band starts at 1500, spans the grid's
                // width on the page, and the allowance drops by 3000.
                if (free < offset) {
                    bandLeft = static_cast<int32_t>(free);
                    bandRight = static_cast<int32_t>(width - free);
                    bandAllowance = static_cast<int32_t>(bandAllowance - 2 * free);
                } else {
                    bandLeft = offset;
                    bandRight = static_cast<int32_t>(Sum32(offset, grid->GetWidthOnPage()));
                    bandAllowance = static_cast<int32_t>(bandAllowance - 2 * int64_t{offset});
                }
            }
        } else if (grid->GetAdaptMode() == 5) {
            // One control reaching past the printable width is enough to lay the band over the
            // grid's full width; DrawContent then shifts it for the current part.
            for (const auto& c : cell_.controls)
                if (int64_t{c->left} + c->width > width) splitToParts = true;
            if (splitToParts) bandRight = grid->GetFullWidth();
        }
    }
    cell_.ArrangeControls(RECT{bandLeft, 0, bandRight, height_}, bandAllowance,
                          height_ - designHeight_);
}

// Relies on the edges and allowance left by the last Prepare.
void CpgRHFSectionBase::Measure() {
    MeasureIn(RECT{bandLeft, 0, bandRight, designHeight_}, bandAllowance);
}

// The order differs by side. A header notes the start page after the breaks, so it is the page the
// header lies on; a footer notes the end page before BreakAroundSubReport can finish that page.
void CpgRHFSectionBase::BeforePlace() {
    CvxPageEngineImpl& e = engine();
    if (header_) {
        BreakAroundSubReport(true);
        CpgSection::BeforePlace();
        if (repeatOnPage || adaptRepeat) e.NoteRepeatStartPage();
    } else {
        if (!(repeatOnPage && adaptRepeat)) e.NoteRepeatEndPage();
        BreakAroundSubReport(true);
        CpgSection::BeforePlace();
    }
}

void CpgRHFSectionBase::AfterPlace() {
    CpgSection::AfterPlace();
    BreakAroundSubReport(false);
}

void CpgRHFSectionBase::BreakAroundSubReport(bool before) {
    if (!hasCompositeControls || !engine().IsPageOpen()) return;
    CpgReport* generator = GetGenerator();
    // Finishing a page that holds nothing yet would put a blank one into the output.
    if (generator && generator->IsPageEmpty()) return;
    for (const auto& control : cell_.controls) {
        auto* sub = dynamic_cast<CpgSubReport*>(control.get());
        if (!sub) continue;
        const CVXReport* child = sub->childReport();
        if (child && (before ? child->StartsWithNewPage() : child->EndsWithNewPage()))
            FinishPage();
        // The return stands outside the test, so a first subreport that asks for no break ends the
        // search as well.
        return;
    }
}

bool CpgRHFSectionBase::IsShownInPart() {
    const IpgGridGeometry* grid = generator_.GetGridGeometry();
    const CvxPageAdaptStrategy* strategy = engine().GetAdaptStrategy();
    const AdaptGridView* view = grid ? grid->GetAdaptView() : nullptr;
    // Without an adapt strategy or a grid view there are no parts to choose between, and the band
    // shows.
    if (!strategy || !view) return true;
    return header_ ? strategy->PrintsLeadingParts(*view) : strategy->PrintsTrailingParts(*view);
}

void CpgRHFSectionBase::DrawContent() {
    // A repeated band is drawn in each part, even where IsShownInPart says no.
    if (!IsShownInPart() && !repeatOnPage) return;
    if (splitToParts) {
        const IpgGridGeometry* grid = generator_.GetGridGeometry();
        CvxPageAdaptStrategy* strategy = engine().GetAdaptStrategy();
        if (grid && strategy && grid->GetAdaptView())
            strategy->ApplyPartOffset(*grid->GetAdaptView());
    }
    // This test follows the part offset, so the offset is applied in the fixed-column pass too,
    // although nothing is drawn there.
    if (engine().IsFixedColumnPass()) return;
    RecordBandBox();
    cell_.DrawWithFont();
}

// A template that is not a report footer, or none at all, leaves printAtBottom false.
void CpgReportFooter::PrepareBand(const char16_t* name, bool onlyNamed) {
    CpgReportSection::PrepareBand(name, onlyNamed);
    auto* rs = dynamic_cast<CVXReportFooter*>(section_);
    printAtBottom = rs && rs->PrintAtBottom && !generator_.report().ContinuePrint;
}

// ---- Float section ------------------------------------------------------------------------------

CpgFloatSection::CpgFloatSection(CpgReport& generator)
    : CpgSection(nullptr, nullptr, generator.engine()),
      generator_(generator),
      cell_(this, generator.engine()) {}

CpgFloatSection::~CpgFloatSection() = default;

// One measurement per page; unlike the page header and footer, the part index plays no role.
int64_t CpgFloatSection::GetRecordKey() {
    return -int64_t{engine().GetPassPageCount()};
}

RECT CpgFloatSection::PaperRect() const {
    const MetafilePageInfo& info = engine().PageInfo();
    return RECT{0, 0, info.paperWidth, info.paperHeight};
}

// The design height is the full paper height, and it is set even when the report has no float
// controls.
void CpgFloatSection::PrepareBand(const char16_t* name, bool onlyNamed) {
    CVXReport& report = generator_.report();
    if (report.GetHasFloatControl())
        cell_.CreateControls(report.GetFloatControls(), name, onlyNamed);
    SetDesignHeight(PaperRect().bottom);
    NoteControlFlags();
}

// The width stays that of the paper, hence the width allowance of 0; only the bottom follows the
// measured height.
void CpgFloatSection::Prepare() {
    RECT r = PaperRect();
    r.bottom = height_;
    cell_.ArrangeControls(r, 0, height_ - designHeight_);
}

// Works like CpgReportSection::MeasureIn, which this class does not inherit, with the paper as the
// rectangle.
void CpgFloatSection::Measure() {
    RECT r = PaperRect();
    r.bottom = designHeight_;
    const int32_t growth = cell_.ComputeGrowth(r, 0, false);
    if (growth != 0 || height_ != designHeight_) {
        height_ = static_cast<int32_t>(Sum32(designHeight_, growth));
        Prepare();
    }
}

// There is no template here, so no format event fires and no Visible setting is consulted.
void CpgFloatSection::Generate() {
    UpdateHeight();
    engine().PlaceLogicalPageBand(NeedsClip());
    Draw();
}

void CpgFloatSection::DrawContent() {
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g) return;
    // The recorder goes on to serve other sections, so its font is saved here and put back on both
    // the normal and the throwing path. A cell without an effective font draws with the one
    // already set.
    marvane::CmvFont* previous = g->state().font;
    if (cell_.font)
        if (marvane::CmvFont* f = cell_.font->GetEffectiveFont()) g->state().font = f;
    try {
        cell_.Draw();
    } catch (...) {
        g->state().font = previous;
        throw;
    }
    g->state().font = previous;
}

}  // namespace vexil
