/*
 * Lays out a grid's columns when they may not fit the printable width: cut off, wrapped, scaled,
 * or spread over several page parts. The factory at the end maps a method number to a strategy,
 * whose Adapt sets column positions and the grid's segments, each a width with a first and a last
 * column. The to-new-page strategies also keep a column range per part in parts_ and report the
 * count to the engine. Adapt has to run before their part methods, which look up the engine's part
 * index in parts_. BeginPart then narrows the segments to that part, and ApplyPartOffset shifts
 * the band to match.
 */
#include "engine/pages/adaptstrategy.h"

#include <algorithm>

#include "core/exceptions.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/pagemath.h"
#include "engine/pages/pagetexts.h"

namespace vexil {

namespace {

// A part may be this much wider than its room before a repeat-fixed-columns run breaks it.
constexpr int64_t kPartTolerance = 512;

int32_t ColumnCount(const AdaptGridView& grid) {
    return static_cast<int32_t>(grid.columns.size());
}


// Closes parts over the columns from `first`: a column starts a new part when `breaks` says so
// for the running sum including it and it is not the part's first. Every part but the last is
// then 1 unit narrower.
template <class Breaks>
std::vector<AdaptSegment> SplitParts(const AdaptGridView& grid, int32_t first, Breaks breaks) {
    // Widths 400, 400, 400 with a break at 1000 give the sums 400, 800, 1200. The third column
    // breaks, so the parts are 800 (columns 0 to 1) and 400 (column 2), and the first is then cut
    // to 799.
    std::vector<AdaptSegment> parts;
    const int32_t count = ColumnCount(grid);
    int64_t sum = 0;
    int32_t partFirst = first;
    for (int32_t i = first; i < count; ++i) {
        const int64_t with = sum + grid.columns[i].width;
        // A part's first column is not tested, so a column wider than the page still gets a part
        // and no part is without columns. parts holds the closed parts, so its size is the index
        // of the one being filled.
        if (i != partFirst && breaks(with, static_cast<int32_t>(parts.size()))) {
            parts.push_back({Clamp32(sum), partFirst, i - 1});
            partFirst = i;
            sum = grid.columns[i].width;
        } else {
            sum = with;
        }
    }
    // Nothing is left when first lies past the last column; a remainder of zero width is dropped
    // as well.
    if (partFirst < count && sum > 0) parts.push_back({Clamp32(sum), partFirst, count - 1});
    // Written as k + 1 because size() - 1 would wrap around for an empty list.
    for (size_t k = 0; k + 1 < parts.size(); ++k) parts[k].width -= 1;
    return parts;
}

}  // namespace

CvxPageAdaptStrategy::~CvxPageAdaptStrategy() = default;

int32_t CvxPageAdaptStrategy::GetLastPartWidth(const AdaptGridView& grid) const {
    return grid.segments.empty() ? 0 : grid.segments.back().width;
}

bool CvxPageAdaptStrategy::DrawsGridBorder(const AdaptGridView& grid) const {
    // Style 4 shows what style 3 shows.
    return engine_.DrawsEverything() || engine_.GetGenerateStyle() == grid.borderPrintType;
}

void CvxPageAdaptStrategy::PlaceColumns(AdaptGridView& grid) {
    int64_t x = grid.leftBorderWidth;
    for (AdaptColumn& c : grid.columns) {
        c.x = Clamp32(x);
        x += c.width;
    }
}

void CvxPageAdaptStrategy::SetSingleSegment(AdaptGridView& grid) {
    grid.segments.clear();
    // Without columns the last index would be -1, so the grid gets no segment.
    if (grid.columns.empty()) return;
    int64_t sum = 0;
    for (const AdaptColumn& c : grid.columns) sum += c.width;
    grid.segments.push_back({Clamp32(sum), 0, ColumnCount(grid) - 1});
}

void CvxPageNormalStrategy::Adapt(AdaptGridView& grid) {
    if (!grid.groupPageColumns && grid.pageRecorder) {
        int64_t sum = 0;
        for (const AdaptColumn& c : grid.columns) sum += c.width;
        // On a width of 1000, columns of 800 give an offset of 100, and columns of 1200 give -100,
        // which splits the overhang between both sides.
        grid.leftOffset = grid.centerView ? Clamp32((grid.printableWidth - sum) / 2) : 0;
    }
    PlaceColumns(grid);
    SetSingleSegment(grid);
}

void CvxPageDiscardStrategy::Adapt(AdaptGridView& grid) {
    PlaceColumns(grid);
    grid.segments.clear();
    if (grid.columns.empty()) return;
    int64_t sum = 0;
    for (int32_t i = 0; i < ColumnCount(grid); ++i) {
        sum += grid.columns[i].width;
        if (sum >= grid.printableWidth) {
            // The column that reaches the limit still belongs to the segment, whose width is cut
            // to the printable width. Widths 400, 700, 300 on 1000 give one segment of 1000 over
            // columns 0 to 1; column 2 is in none.
            grid.segments.push_back({grid.printableWidth, 0, i});
            return;
        }
    }
    grid.segments.push_back({Clamp32(sum), 0, ColumnCount(grid) - 1});
}

void CvxPageWrapStrategy::Adapt(AdaptGridView& grid) {
    PlaceColumns(grid);
    grid.segments.clear();
    // The wrapped segments leave out the fixed columns, so each has just the width beside them.
    const int64_t room = int64_t{grid.printableWidth} - grid.fixedColumnsWidth;
    const int32_t count = ColumnCount(grid);
    const int32_t first = std::max(grid.fixCols, 0);
    if (first >= count) return;
    int64_t sum = 0;
    int32_t segmentFirst = first;
    for (int32_t i = first; i < count; ++i) {
        const int64_t with = sum + grid.columns[i].width;
        // A sum that exactly fills the room breaks too. With a room of 800, widths 300, 300, 300
        // give segments of 600 and 300, and widths 400, 400 give two of 400.
        if (with >= room && i != segmentFirst) {
            grid.segments.push_back({Clamp32(sum), segmentFirst, i - 1});
            segmentFirst = i;
            sum = grid.columns[i].width;
        } else {
            sum = with;
        }
    }
    if (sum > 0) grid.segments.push_back({Clamp32(sum), segmentFirst, count - 1});
}

void CvxPageResizeToFitStrategy::Adapt(AdaptGridView& grid) {
    const int32_t w = grid.printableWidth;
    grid.segments.clear();
    if (!grid.columns.empty()) grid.segments.push_back({w, 0, ColumnCount(grid) - 1});
    int64_t resizable = 0, fixed = 0;
    for (const AdaptColumn& c : grid.columns) (c.fixedWidth ? fixed : resizable) += c.width;
    const int64_t room = int64_t{w} - fixed;
    // With no resizable width (every column fixed) the widths stay as they are.
    if (room > 0 && resizable > 0) {
        int64_t d = 0, previous = 0;
        for (AdaptColumn& c : grid.columns) {
            if (c.fixedWidth) continue;
            d += c.width;
            // Scaling the running sum and taking differences keeps rounding losses from adding up.
            // Three columns of 10 in a room of 100 scale to 33, 66 and 100, so the widths 33, 33,
            // 34 fill the room exactly.
            const int64_t scaled = room * d / resizable;
            c.width = Clamp32(scaled - previous);
            previous = scaled;
        }
    }
    // Has to come last, because the positions follow from the new widths.
    PlaceColumns(grid);
}

// ---- To new page ------------------------------------------------------------------------------

const AdaptSegment* CvxPageToNewPageStrategy::CurrentPart() const {
    // The pointer returned leads into parts_ and holds only until the next Adapt replaces the
    // list.
    const int32_t index = engine_.GetPartIndex();
    if (index < 0 || index >= static_cast<int32_t>(parts_.size())) return nullptr;
    return &parts_[static_cast<size_t>(index)];
}

void CvxPageToNewPageStrategy::Adapt(AdaptGridView& grid) {
    // The whole grid is one segment at first; in the output pass BeginPart replaces it with the
    // current part.
    SetSingleSegment(grid);
    PlaceColumns(grid);
    const int64_t w = grid.printableWidth;
    parts_ = SplitParts(grid, 0, [w](int64_t with, int32_t) { return with >= w; });
    engine_.SetPartCount(static_cast<int32_t>(parts_.size()));
}

// Reads parts_ because grid.segments holds the whole grid or the current part, not necessarily the
// last one.
int32_t CvxPageToNewPageStrategy::GetLastPartWidth(const AdaptGridView&) const {
    return parts_.empty() ? 0 : parts_.back().width;
}

void CvxPageToNewPageStrategy::BeginPart(AdaptGridView& grid) {
    if (!engine_.IsOutputPass()) return;
    if (const AdaptSegment* part = CurrentPart()) grid.segments = {*part};
}

void CvxPageToNewPageStrategy::ApplyPartOffset(const AdaptGridView& grid) {
    const AdaptSegment* part = CurrentPart();
    if (engine_.GetPartIndex() < 1 || !part) return;
    // Moves the part's first column to the left border: with a border of 10 and a column at 810,
    // the band shifts by -800. Part 0 starts there already and returns above.
    engine_.ShiftBand(Clamp32(int64_t{grid.leftBorderWidth} - grid.columns[part->first].x), 0);
}

// The shift of ApplyPartOffset with its sign turned, 800 in the example there.
int32_t CvxPageToNewPageStrategy::GetPartOffset(const AdaptGridView& grid) const {
    const AdaptSegment* part = CurrentPart();
    if (engine_.GetPartIndex() == 0 || !part) return 0;
    return Clamp32(int64_t{grid.columns[part->first].x} - grid.leftBorderWidth);
}

// Leading parts belong to the first page part and trailing parts to the last, unless adaptRepeat
// puts them on each one.
bool CvxPageToNewPageStrategy::PrintsLeadingParts(const AdaptGridView& grid) const {
    return engine_.GetPartIndex() == 0 || grid.adaptRepeat;
}

bool CvxPageToNewPageStrategy::PrintsTrailingParts(const AdaptGridView& grid) const {
    return engine_.GetPartIndex() == engine_.GetPartCount() - 1 || grid.adaptRepeat;
}

// ---- To new page, repeating the fixed columns -------------------------------------------------

CvxPageToNewPageRFCStrategy::~CvxPageToNewPageRFCStrategy() = default;

void CvxPageToNewPageRFCStrategy::Adapt(AdaptGridView& grid) {
    SetSingleSegment(grid);
    PlaceColumns(grid);
    const int64_t w = grid.printableWidth, f = grid.fixedColumnsWidth;
    // Fixed columns as wide as the page leave no room beside them. When this throws, segments and
    // positions are already set, but parts_ and the engine's part count are still the former ones.
    if (f >= w) throw marvane::CvxException(kTextPageTooSmall);
    const int32_t step = std::max(grid.rfcStep, 1);
    parts_ = SplitParts(grid, std::max(grid.fixCols, 0), [&](int64_t with, int32_t part) {
        // The room of the part being filled: parts that repeat the fixed columns have less.
        const int64_t room = part % step == 0 ? w - f : w;
        // With w 10000, f 2000 and a step of 2, part 0 closes once its sum would pass 8512 and
        // part 1 once it would pass 10512.
        return with - kPartTolerance > room;
    });
    engine_.SetPartCount(static_cast<int32_t>(parts_.size()));
}

int32_t CvxPageToNewPageRFCStrategy::GetLastPartWidth(const AdaptGridView& grid) const {
    return Clamp32(int64_t{grid.fixedColumnsWidth} + (parts_.empty() ? 0 : parts_.back().width));
}

void CvxPageToNewPageRFCStrategy::BeginPart(AdaptGridView& grid) {
    if (engine_.IsFixedColumnPass()) {
        // The fixed-column pass shows columns 0 to fixCols - 1; the max keeps the last index at 0
        // when fixCols is 0 or less.
        grid.segments = {{grid.fixedColumnsWidth, 0, std::max(grid.fixCols, 1) - 1}};
        return;
    }
    CvxPageToNewPageStrategy::BeginPart(grid);
}

void CvxPageToNewPageRFCStrategy::ApplyPartOffset(const AdaptGridView& grid) {
    if (engine_.IsFixedColumnPass()) return;
    const AdaptSegment* part = CurrentPart();
    if (!part) return;
    const int32_t step = std::max(grid.rfcStep, 1);
    // A part that repeats the fixed columns starts to their right, the others at the border. With
    // a border of 10, fixed columns of 200 and a first column at 1010, the shift is -800 or -1000.
    const int64_t f = engine_.GetPartIndex() % step == 0 ? grid.fixedColumnsWidth : 0;
    engine_.ShiftBand(Clamp32(grid.leftBorderWidth + f - grid.columns[part->first].x), 0);
}

int32_t CvxPageToNewPageRFCStrategy::GetPartOffset(const AdaptGridView& grid) const {
    const AdaptSegment* part = CurrentPart();
    if (engine_.GetPartIndex() == 0 || !part) return 0;
    return Clamp32(int64_t{grid.columns[part->first].x} - grid.leftBorderWidth -
                  grid.fixedColumnsWidth);
}

bool CvxPageToNewPageRFCStrategy::PrintsLeadingParts(const AdaptGridView& grid) const {
    // Repeated leading parts are left to the fixed-column pass, so the other passes print them
    // with the first part only.
    if (engine_.IsFixedColumnPass()) return grid.adaptRepeat;
    return engine_.GetPartIndex() == 0;
}

bool CvxPageToNewPageRFCStrategy::PrintsTrailingParts(const AdaptGridView& grid) const {
    if (engine_.IsFixedColumnPass()) return false;
    return CvxPageToNewPageStrategy::PrintsTrailingParts(grid);
}

bool CvxPageToNewPageRFCStrategy::DrawsGridBorder(const AdaptGridView& grid) const {
    // The border is left to the other passes, so the fixed-column pass does not draw it as well.
    return !engine_.IsFixedColumnPass() && CvxPageAdaptStrategy::DrawsGridBorder(grid);
}

MetafilePage* CvxPageToNewPageRFCStrategy::GetFixedColumnsSheet(const AdaptGridView& grid) const {
    if (!odd_) return nullptr;
    const int32_t perSheet = std::max(engine_.GetPagesPerSheet(), 1);
    // Pages 1 to 4 at two per sheet give the indexes 0, 0, 1, 1.
    const int32_t s = (engine_.GetPassPageCount() - 1) / perSheet;
    if (s < 0 || s >= odd_->GetPageCount()) return nullptr;
    if (!even_) return odd_->PageAt(s);
    const int32_t part = engine_.GetPartIndex();
    if (grid.templateMethod == 8) {
        const int64_t c = odd_->GetPageCount();
        const int64_t a = s + int64_t{part} * c;
        // a / c is the part and a % c is s, so the parts of one sheet lie side by side at part +
        // partCount * s. With c = 3, two parts and s = 1, part 0 lands at 2, an odd distance from
        // s, and takes even_; part 1 lands at 3 and takes odd_.
        const int64_t finalPosition = a / c + int64_t{engine_.GetPartCount()} * (a % c);
        if ((finalPosition - s) % 2 != 0) return even_->PageAt(s);
        return odd_->PageAt(s);
    }
    // Here the parts follow one another as whole runs, at s + part * count. That differs from s by
    // an odd number only when part and count are both odd.
    if (even_->GetPageCount() % 2 == 1 && part % 2 == 1) return even_->PageAt(s);
    return odd_->PageAt(s);
}

std::unique_ptr<CvxPageAdaptStrategy> CreatePageAdaptStrategy(CvxPageEngineImpl& engine,
                                                              int32_t method) {
    // Methods 2 and 9 share the wrapping strategy, and a number without a case gets the normal
    // one, so the result is not null.
    switch (method) {
        case 1: return std::make_unique<CvxPageDiscardStrategy>(engine);
        case 2:
        case 9: return std::make_unique<CvxPageWrapStrategy>(engine);
        case 3: return std::make_unique<CvxPageResizeToFitStrategy>(engine);
        case 5: return std::make_unique<CvxPageToNewPageStrategy>(engine);
        case 7: return std::make_unique<CvxPageToNewPageRFCStrategy>(engine);
        default: return std::make_unique<CvxPageNormalStrategy>(engine);
    }
}

}  // namespace vexil
