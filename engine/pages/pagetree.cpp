/*
 * Takes one report section from its format event to its place on one or more pages, and decides
 * how controls cut by a page edge are drawn. Generate drives the work: BeforePlace settles height
 * and page, PlaceSplit places the band whole or in slices, and AfterPlace handles the break that
 * follows. The same path runs in the measuring pass, which records bookmarks, and in the output
 * pass, which draws. What ties the passes together is the height cache keyed by record: output
 * reuses measured heights instead of measuring again, unless remeasureInOutput_ is set. The engine
 * holds the current position and the open page, and the generator holds the page-empty flag that
 * suppresses needless breaks.
 */
#include "engine/pages/pagetree.h"

#include <algorithm>

#include "engine/model/controls/controltypes.h"
#include "engine/model/expr/expressions.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/pages/controlgen.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/pagemath.h"
#include "engine/pages/subreportgen.h"

namespace vexil {

CpgObject::~CpgObject() = default;

CvxMetaPageGraphics* CpgObject::GetRecorder() const {
    return engine_.GetRecorder();
}

CpgReport* CpgObject::GetGenerator() const {
    return engine_.GetGenerator();
}

bool CpgObject::IntersectsBandClip(const RECT& r) const {
    return engine_.IntersectsBandClip(r);
}

// With a cell from 0 to 1000 and a control from 550 to 650, a clip of 0 to 600 gives 1: the
// middle, 600, is not above the cut and the 400 units below can hold the control. A clip of 600 to
// 1000 then gives 2 with shift 50, so the control is drawn once, at 600 to 700. Both branches must
// treat the middle consistently, or a control would appear twice or not at all.
int32_t CpgCellRoot::CheckSplitAtBand(int32_t t, int32_t b, int32_t& shift) const {
    const RECT& clip = engine().GetBandClip();
    shift = 0;
    if (!(clip.top < b && t < clip.bottom)) return 1;
    const int64_t cellTop = rect.top, cellBottom = rect.bottom, h = int64_t{b} - t;
    const int64_t v1 = std::max<int64_t>(cellTop, clip.top);
    const int64_t v2 = std::min<int64_t>(clip.bottom, cellBottom);
    // The control stays in place when it lies wholly in the visible part, when it sticks out at
    // both ends, or when the cell is less than twice its height and leaves too little space to
    // move it.
    if ((t < v1 && v2 < b) || (t >= v1 && v2 >= b) || cellBottom - cellTop < 2 * h) return 0;
    const int64_t m = (int64_t{t} + b) / 2;
    int64_t s = 0;
    if (t < v1) {
        // Cut at the top: the earlier part of the cell drew it, or it moves down.
        if (m < v1 && clip.top - cellTop >= h) return 1;
        s = v1 - t;
    } else if (b > v2) {
        // Cut at the bottom: the next page draws it, or it moves up.
        if (m >= v2 && (cellBottom - v2) + (v1 - clip.top) >= h) return 1;
        s = v2 - b;
    }
    shift = static_cast<int32_t>(s);
    // A move helps only if the visible part of the cell can hold the whole control; otherwise it
    // is skipped here.
    return v2 - v1 >= h ? 2 : 1;
}

// ---- Sections ---------------------------------------------------------------------------------

CpgSection::CpgSection(CpgObject* parent, CVXSection* templ, CvxPageEngineImpl& engine)
    : CpgObject(parent, templ, engine), section_(templ) {
    if (templ) {
        visible = templ->Visible;
        keepTogether = templ->KeepTogether;
        const CVXReport* report = templ->GetOwnerReport();
        const double factor = report ? report->PixelsPerUnitY : 96.0 / 2.54;
        designHeight_ = height_ = ToLengthUnits(templ->Height, factor);
        bookmarkText = templ->BookmarkText;
    }
}

// Defined here because the header only forward-declares CvxMemoText, and deleting bookmark_ needs
// the complete type.
CpgSection::~CpgSection() = default;

void CpgSection::FinishPage() {
    engine().FinishPage();
}

void CpgSection::BreakBefore() {
    CpgReport* generator = GetGenerator();
    if (generator && generator->IsPageEmpty()) return;
    engine().StartNewPage();
    // Marking the new page empty keeps the checks that follow from breaking again before anything
    // is placed on it.
    if (generator) generator->SetPageEmpty(true);
}

int32_t CpgSection::GetRoom() {
    return engine().GetRemainingPageHeight();
}

void CpgSection::NewPage() {
    engine().StartNewPage();
}

// phase_ is 1 while the section is prepared, 2 while it is placed, 3 in AfterPlace and 0 outside
// this call.
void CpgSection::Generate() {
    phase_ = 1;
    if (!ShouldGenerate()) {
        phase_ = 0;
        return;
    }
    // A band whose only control is a subreport hidden on empty data takes no space when the
    // child has nothing to show.
    CpgCompositControl* hiding = nullptr;
    if (hasCompositeControls && GetCellCount() == 1)
        if (CpgCellRoot* cell = GetCell(0); cell && cell->controls.size() == 1)
            if (auto* sub = dynamic_cast<CpgSubReport*>(cell->controls[0].get());
                sub && static_cast<const CVXSubReport&>(sub->control()).HideOnRecordsetEmpty)
                hiding = sub;
    if (hiding) {
        UpdateHeight();
        if (!hiding->HasSubPages()) {
            // The skipped band never reaches BeforePlace, so no format event fires for it, but a
            // page break after it still applies.
            phase_ = 3;
            AfterPlace();
            phase_ = 0;
            return;
        }
    }
    roomKnown_ = false;
    BeforePlace();
    if (hiding) {
        roomKnown_ = false;
        UpdateHeight();
    }
    // Read only now, because the format event in BeforePlace may have changed it.
    if (visible) {
        phase_ = 2;
        if (GetHeight() > 0) PlaceSplit();
        // Repeated parts leave the flag alone, so a page holding nothing but those still counts as
        // empty. A visible section of zero height does clear it.
        if (!IsRepeatedPart())
            if (CpgReport* generator = GetGenerator()) generator->SetPageEmpty(false);
    }
    roomKnown_ = false;
    phase_ = 3;
    AfterPlace();
    phase_ = 0;
}

void CpgSection::BeforePlace() {
    CVXReport& report = GetGenerator() ? GetGenerator()->report() : *engine().GetOwner();
    if (section_) {
        report.FireSectionFormat(section_);
    } else {
        if (IvxReportHost* host = report.GetHostLinkFor(IvxReportHost::kHearsSectionFormat))
            host->OnSectionFormat(&report, section_);
        report.CheckAbort(u"SectionFormat");
    }
    const bool output = engine().IsOutputPass();
    // In the output pass a section without a record key has no cache entry to restore from. Its
    // height_ still holds the measured value, which the template height would overwrite.
    if (!output || GetRecordKey() != 0) TakeTemplateHeight();
    if (!visible) return;
    CpgReport* generator = GetGenerator();
    const bool pageEmpty = generator && generator->IsPageEmpty();
    if ((newPageStyle == kNewPageBefore || newPageStyle == kNewPageBeforeAfter) &&
        !IsRepeatedPart() && !pageEmpty) {
        BreakBefore();
        // The height was measured at the old position. The output pass keeps the entry, since it
        // is the measuring pass's result.
        if (!output || remeasureInOutput_) DropCachedHeight();
    }
    // A page must be open before measuring, because a position-dependent height is stored with the
    // current position.
    if (measuredHeight) {
        if (!engine().IsPageOpen()) engine().StartNewPage();
        UpdateHeight();
    }
    SettleHeight();
    const int32_t h = GetHeight();
    if (h <= 0) return;
    if (!engine().IsPageOpen()) {
        NewPage();
        return;
    }
    // Another new page would offer no more room, so a section on an empty page starts here
    // whatever its height.
    if (generator && generator->IsPageEmpty()) return;
    int32_t room = 0;
    if (!CheckRoom(h, room)) {
        if (RoomHoldsUntilPlaced()) {
            knownRoom_ = room;
            roomKnown_ = true;
        }
        return;
    }
    NewPage();
    // Content hosted or continued by its controls may lay out differently at a page top: it is
    // measured again there (a subreport's pages and bookmarks then belong to the new page).
    if (!(hasCompositeControls || hasPageSpanningControls) || (output && !remeasureInOutput_))
        return;
    DropCachedHeight();
    UpdateHeight();
    if (measuredHeight && GetHeight() < room) {
        // The output pass meets the same room and must break here too.
        height_ = room == INT32_MAX ? room : room + 1;
        if (const int64_t key = GetRecordKey(); key != 0) {
            const auto it = heightCache_.find(key);
            if (it != heightCache_.end()) it->second.height = height_;
        }
    }
}

void CpgSection::TakeTemplateHeight() {
    if (!section_) return;
    const CVXReport* report = section_->GetOwnerReport();
    const int32_t h =
        ToLengthUnits(section_->Height, report ? report->PixelsPerUnitY : 96.0 / 2.54);
    // Prepare runs only on a real change. For measured sections this resets height_ to the
    // template's value until UpdateHeight replaces it.
    if (h != height_) {
        height_ = h;
        Prepare();
    }
    designHeight_ = h;
    visible = section_->Visible;
}

bool CpgSection::CheckRoom(int32_t h, int32_t& room) {
    room = GetRoom();
    // Without any room the section moves on even if it need not be kept together.
    if (room <= 0) return true;
    CpgReport* generator = GetGenerator();
    if ((generator && generator->IsPageEmpty()) || !keepTogether ||
        int64_t{h} - kFitTolerance <= room)
        return false;
    // A section taller than a fresh page starts here when a third of a page is left.
    const int32_t usable =
        engine().GetPrintableHeight() - (generator ? generator->GetAlwaysPlacedHeight() : 0);
    // With 9000 usable units, a section of 5000 that does not fit moves to a new page. One of
    // 10000 starts here and is split if 4000 units are left, but moves if only 2000 are.
    return room < usable / 3 || h < usable;
}

void CpgSection::AfterPlace() {
    // BreaksAfter is false by default, so the style alone ends no page unless a subclass agrees.
    if ((newPageStyle == kNewPageAfter || newPageStyle == kNewPageBeforeAfter) &&
        !IsRepeatedPart() && BreaksAfter())
        FinishPage();
}

void CpgSection::PlaceWhole() {
    BeforeBand();
    // Read after BeforeBand, so a height changed there is the one placed.
    const int32_t h = GetHeight();
    engine().PlaceBand(h, NeedsClip());
    if (engine().IsOutputPass())
        Draw();
    else
        RecordPlacement(h, false);
}

void CpgSection::RecordPlacement(int32_t height, bool aboutToStart) {
    CvxPageEngineImpl& e = engine();
    PageMetafile* metafile = e.GetRecordingMetafile();
    if (!bookmarkText.empty() && metafile && section_) {
        CVXReport* report = e.GetOwner();
        if (!bookmark_) bookmark_ = std::make_unique<CvxMemoText>();
        // Field terms are bound to the data of one preparation: a new one parses again.
        if (bookmark_->GetText().empty() || bookmarkVersion_ != report->PreparationNumber) {
            bookmark_->Parse(bookmarkText, report);
            bookmarkVersion_ = report->PreparationNumber;
        }
        const std::u16string text = bookmark_->BuildText();
        // The band is already placed, so its top is the current position less its height: 1000 -
        // 300 = 700. The clamp keeps the level within 0 to 255 before it is narrowed.
        metafile->AddBookmark(static_cast<int16_t>(std::clamp(GetOutlineLevel(), 0, 255)),
                              e.GetSectionPageNumber(aboutToStart),
                              e.GetCurrentPosition() - height, height, text.c_str(),
                              static_cast<int32_t>(text.size()));
    }
    if (!hasCompositeControls) return;
    for (int32_t i = 0; i < GetCellCount(); ++i) {
        CpgCellRoot* cell = GetCell(i);
        if (!cell) continue;
        for (const auto& control : cell->controls)
            if (auto* composite = dynamic_cast<CpgCompositControl*>(control.get()))
                composite->MergeSubBookmarks();
    }
}

int32_t CpgSection::GetOutlineLevel() {
    if (!section_) return 0;
    const int32_t level =
        section_->BookmarkLevel > 0 ? section_->BookmarkLevel : GetDefaultOutlineLevel();
    return bookmarkText.empty() ? level - 1 : level;
}

void CpgSection::PlaceSplit() {
    int32_t a = GetHeight();
    if (a < 1) return;
    int32_t b = roomKnown_ ? knownRoom_ : GetRoom();
    roomKnown_ = false;
    if (int64_t{b} >= int64_t{GetPlacedHeight()} - kFitTolerance) {
        PlaceWhole();
        return;
    }
    splitIndex_ = 0;
    int32_t c = a;
    // a is the full height, c what is left and b the room. A section of 2500 on pages with 1000
    // units of room gives slices of 1000, 1000 and 500, shifted by a - c = 0, 1000 and 2000.
    for (;;) {
        BeforeBand();
        const int32_t m = std::min(b, c);
        // The whole section is drawn, moved up by what earlier pages took, clipped to the slice.
        engine().PlaceBandShifted(m, a, NeedsClip(), a - c);
        // Only the first slice is recorded, so a split section gets one bookmark, on the page
        // where it starts.
        if (engine().IsOutputPass())
            Draw();
        else if (splitIndex_ == 0)
            RecordPlacement(m, false);
        // A remainder within the tolerance gets no page of its own: with 1050 left and 1000
        // placed, the loop ends.
        if (int64_t{m} >= int64_t{c} - kFitTolerance) break;
        NewPage();
        b = GetRoom();
        // A slice without height would never reduce c, so a new page without room ends the loop.
        if (b < 1) break;
        ++splitIndex_;
        c -= m;
        ContinueOnNewPage(c, b);
        // What the section grew by on this page lies below the rest.
        if (const int32_t grown = GetHeight() - a; grown > 0) {
            // Both grow by the same amount, so a - c still equals what earlier pages took.
            a += grown;
            c += grown;
        }
    }
    splitIndex_ = -1;
}

void CpgSection::Draw() {
    CvxMetaPageGraphics* g = GetRecorder();
    marvane::CmvFont* font = section_ && g ? section_->Font.GetEffectiveFont() : nullptr;
    if (!font) {
        DrawContent();
        return;
    }
    marvane::CmvFont* previous = g->state().font;
    g->state().font = font;
    try {
        DrawContent();
    } catch (...) {
        // The recorder's state outlives this section, so the font is put back even when drawing
        // throws.
        g->state().font = previous;
        throw;
    }
    g->state().font = previous;
}

void CpgSection::LayoutCells() {
    for (int32_t i = 0; i < GetCellCount(); ++i)
        if (CpgCellRoot* cell = GetCell(i); cell && cell->hasGrowingControls)
            cell->LayoutGrowingControls();
}

void CpgSection::NoteControlFlags() {
    for (int32_t i = 0; i < GetCellCount(); ++i) {
        CpgCellRoot* cell = GetCell(i);
        if (!cell) continue;
        if (cell->hasGrowingControls) measuredHeight = true;
        for (const auto& c : cell->controls)
            if (c->CanSpanPages()) positionDependentHeight = true;
    }
}

// Forgets the controls' sizes and the current record's entry; other records keep theirs, and
// height_ is untouched.
void CpgSection::DropCachedHeight() {
    if (!measuredHeight) return;
    for (int32_t i = 0; i < GetCellCount(); ++i)
        if (CpgCellRoot* cell = GetCell(i))
            for (const auto& c : cell->controls) c->ForgetCachedSize();
    const int64_t key = GetRecordKey();
    if (key != 0) heightCache_.erase(key);
}

// Never measures. When fromCache comes back false, the result is just the last height_ and may
// belong to another record or position.
int32_t CpgSection::LookupHeight(bool& fromCache) {
    if (!measuredHeight) {
        fromCache = true;
        return designHeight_;
    }
    const int64_t key = GetRecordKey();
    if (key == 0) {
        fromCache = engine().IsOutputPass();
        return height_;
    }
    const auto it = heightCache_.find(key);
    // The output pass accepts an entry whatever its position, so it keeps to the measured height.
    if (it != heightCache_.end() &&
        (engine().IsOutputPass() || !positionDependentHeight ||
         it->second.position == engine().GetCurrentPosition())) {
        fromCache = true;
        return it->second.height;
    }
    fromCache = false;
    return height_;
}

void CpgSection::UpdateHeight() {
    if (!measuredHeight) return;
    BeforeMeasure();
    const bool output = engine().IsOutputPass();
    const int64_t key = GetRecordKey();
    if (key == 0) {
        if (!output || remeasureInOutput_) {
            DropCachedHeight();
            Measure();
        }
        return;
    }
    // Heights that do not depend on position are stored under 0, so their entries match anywhere
    // on a page.
    const int32_t position = positionDependentHeight ? engine().GetCurrentPosition() : 0;
    const auto it = heightCache_.find(key);
    if (it != heightCache_.end() &&
        ((output && !remeasureInOutput_) || it->second.position == position)) {
        height_ = it->second.height;
        // height_ may have changed since this record was measured, so the section is prepared
        // again for the cached value.
        Prepare();
        return;
    }
    if (it != heightCache_.end()) DropCachedHeight();
    Measure();
    // Measure leaves its result in height_, so the entry can be written only after it.
    heightCache_[key] = CachedHeight{position, height_};
}

}  // namespace vexil
