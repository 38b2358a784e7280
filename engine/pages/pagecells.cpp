// Cells: building their control generators, arranging them (placing, growth with the ShiftMode
// rule) and drawing them.
#include "engine/pages/pagecells.h"

#include <algorithm>
#include <climits>

#include "engine/model/controls/cell.h"
#include "engine/model/controls/control.h"
#include "engine/model/values/enums.h"
#include "engine/model/report/report.h"
#include "engine/model/controls/section.h"
#include "engine/pages/controlgen.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/pageengine.h"

namespace vexil {

namespace {
// A ShiftMode other than these two makes a control follow the controls above it that overlap it
// horizontally; see ShiftAndMeasure.
constexpr int32_t kShiftNever = 1, kShiftAlways = 2;
// Controls whose tops differ by at most this much form one row for the ShiftMode rule.
constexpr int32_t kRowTolerance = 3;
constexpr int32_t kFreeGridKind = 22, kSubReportKind = 18;

// Half-open horizontal ranges not yet covered by a nearer control above.
using Ranges = std::vector<std::pair<int64_t, int64_t>>;

// Cuts l to r out of the ranges. A cut inside a range leaves two pieces: 0 to 100 without 30 to 50
// becomes 0 to 30 and 50 to 100.
void RemoveRange(Ranges& ranges, int64_t l, int64_t r) {
    Ranges out;
    for (const auto& [a, b] : ranges) {
        if (r <= a || b <= l) {
            out.emplace_back(a, b);
            continue;
        }
        if (a < l) out.emplace_back(a, l);
        if (r < b) out.emplace_back(r, b);
    }
    ranges.swap(out);
}

// Ranges that merely touch do not overlap: 0 to 100 and 100 to 200 give false.
bool OverlapsAny(const Ranges& ranges, int64_t l, int64_t r) {
    for (const auto& [a, b] : ranges)
        if (l < b && a < r) return true;
    return false;
}
}  // namespace

// ---- CpgCellRoot ------------------------------------------------------------------------------

CpgCellRoot::CpgCellRoot(CpgObject* parent, CVXObject* templ, CvxPageEngineImpl& engine,
                         uint8_t kind)
    : CpgObject(parent, templ, engine), cellKind(kind) {}

CpgCellRoot::~CpgCellRoot() = default;

// The cell owns the new generator and the caller gets a borrowed pointer, or null when the control
// has no generator. The pointer stays good while `controls` grows, because the vector moves the
// unique_ptr and not the object.
CpgControl* CpgCellRoot::CreateControl(CVXControl& control) {
    std::unique_ptr<CpgControl> generator = CreateControlGenerator(*this, control);
    if (!generator) return nullptr;
    controls.push_back(std::move(generator));
    return controls.back().get();
}

// A null `name` takes the whole list. With a name, `onlyNamed` true takes the controls of that
// name and false takes the others. FinishControls runs even for a null source.
void CpgCellRoot::CreateControls(CVXControls* source, const char16_t* name, bool onlyNamed) {
    if (source) {
        for (int32_t i = 0; i < source->GetCount(); ++i) {
            CVXControl* c = source->GetAt(i);
            if (!c) continue;
            if (name && (c->Name == name) != onlyNamed) continue;
            CreateControl(*c);
        }
    }
    FinishControls();
}

// Call this once the cell's controls exist. Prepare comes first because the growth flags are read
// after it. The cell and section flags are merely raised here, so one cell cannot clear what
// another has set.
void CpgCellRoot::FinishControls() {
    CpgSection* section = GetOwnerSection();
    for (auto& c : controls) {
        c->Prepare();
        if (c->canGrow || c->canShrink) hasGrowingControls = true;
        if (section) {
            if (c->IsComposite()) section->hasCompositeControls = true;
            if (c->CanSpanPages()) section->hasPageSpanningControls = true;
        }
    }
    // A cell that follows its single fill control also takes over that control's canGrow;
    // canShrink stays as the cell has it.
    if (followSingleControl && !canGrow)
        if (const CpgControl* only = SingleFillControl()) canGrow = only->canGrow;
}

CpgControl* CpgCellRoot::SingleFillControl() const {
    if (controls.size() != 1 || controls[0]->control().Dock != vxdsFill) return nullptr;
    return controls[0].get();
}

// A single fill control gets the cell rectangle directly and cannot overflow. Otherwise the
// controls are placed in list order with one shared `area`, passed by address, so the list order
// can matter. controlsOverflow tells DrawWithFont whether a control sticks out of the cell.
void CpgCellRoot::LayoutControls(const RECT& r, int32_t dx, int32_t dy) {
    rect = r;
    controlsOverflow = false;
    if (CpgControl* only = SingleFillControl()) {
        CpgControl& c = *only;
        c.rect = r;
        if (c.measuredHeight == CpgControl::kUnmeasured) c.measuredHeight = r.bottom - r.top;
        return;
    }
    RECT area = r;
    for (auto& c : controls) {
        c->Place(r, dx, dy, &area);
        const RECT& cr = c->rect;
        if (cr.left < r.left || cr.right > r.right || cr.top < r.top || cr.bottom > r.bottom)
            controlsOverflow = true;
    }
}

// Needs `byTop` sorted by template top and the controls already placed. Going downwards, a control
// is shifted first and measured second, so its shift and height are final when lower controls look
// at it. Example: a control of design height 50 that measures 80 moves an overlapping control
// below it by 30.
void CpgCellRoot::ShiftAndMeasure(const std::vector<CpgControl*>& byTop) {
    for (size_t i = 0; i < byTop.size(); ++i) {
        CpgControl* c = byTop[i];
        const int32_t mode = c->control().ShiftMode;
        if (i > 0 && mode != kShiftNever) {
            // The nearest rows above first: a control counts while it overlaps a part of the
            // range that no nearer control above covers.
            Ranges open;
            // The unbounded range makes the whole nearest row above count, wherever its controls
            // lie horizontally.
            if (mode == kShiftAlways)
                open.emplace_back(INT64_MIN, INT64_MAX);
            else
                open.emplace_back(c->rect.left, c->rect.right);
            const int32_t myTop = c->top;
            bool found = false;
            int64_t best = 0;
            size_t j = i;
            while (j > 0 && !open.empty()) {
                // One row: the controls above whose tops are within the tolerance of each other.
                const int32_t rowTop = byTop[j - 1]->top;
                // The template top is compared, not the shifted one, so growth cannot change which
                // controls form a row. Tops 100 and 102 are one row.
                if (myTop - rowTop <= kRowTolerance) {
                    --j;
                    continue;  // same row as this control: not above it
                }
                // The row reaches up from its lowest top. With tops 40, 42 and 45 the row of 45
                // takes in 42 but not 40, which starts the next row up.
                size_t k = j;
                while (k > 0 && rowTop - byTop[k - 1]->top <= kRowTolerance)
                    --k;
                for (size_t m = k; m < j; ++m) {
                    const CpgControl* a = byTop[m];
                    if (!OverlapsAny(open, a->rect.left, a->rect.right)) continue;
                    // How far the bottom edge of the upper control moved: a shift of 20 and a
                    // growth from 50 to 80 give 50. The sum is formed in 64 bits so it cannot
                    // overflow.
                    const int64_t change =
                        int64_t{a->shift} + a->currentHeight - a->designHeight;
                    // The first hit is taken whatever its sign, so a control can move up when what
                    // lies above it shrank. After that the largest change wins.
                    if (!found || change > best) best = change;
                    found = true;
                }
                // The row is removed after all its controls were compared, so neighbours in one
                // row do not hide each other.
                for (size_t m = k; m < j; ++m) RemoveRange(open, byTop[m]->rect.left,
                                                           byTop[m]->rect.right);
                j = k;
            }
            c->Shift(found ? static_cast<int32_t>(best) : 0);
        }
        c->Measure();
    }
}

// The pointers are borrowed from the cell. The sort is stable, so controls with equal tops keep
// their order in the list.
static std::vector<CpgControl*> ByTop(const std::vector<std::unique_ptr<CpgControl>>& controls) {
    std::vector<CpgControl*> order;
    order.reserve(controls.size());
    for (auto& c : controls) order.push_back(c.get());
    // In the order of their template tops: where the controls are before anything grows.
    std::stable_sort(order.begin(), order.end(),
                     [](const CpgControl* a, const CpgControl* b) { return a->top < b->top; });
    return order;
}

// LayoutControls must have run before, since the shift rule reads the placed rectangles. A single
// control has nothing above it and is just measured.
void CpgCellRoot::LayoutGrowingControls() {
    if (controls.empty()) return;
    if (controls.size() == 1) {
        controls[0]->Measure();
        return;
    }
    ShiftAndMeasure(ByTop(controls));
}

// With several controls the reset comes before placing, because ShiftAndMeasure builds on shift
// and currentHeight and must not start from an earlier arrangement.
void CpgCellRoot::ArrangeControls(const RECT& r, int32_t dx, int32_t dy) {
    if (hasGrowingControls && controls.size() > 1)
        for (auto& c : controls) c->ResetLayout();
    LayoutControls(r, dx, dy);
    if (hasGrowingControls) LayoutGrowingControls();
}

// Returns how much taller (positive) or shorter (negative) the cell should become, or 0 when
// canGrow or canShrink does not allow that direction. With `gap` the free room below the controls
// is taken off as well. The controls are left laid out in `r`, so arrange them again for the final
// rectangle.
int32_t CpgCellRoot::ComputeGrowth(const RECT& r, int32_t offset, bool gap) {
    if (r.left >= r.right || controls.empty()) return 0;
    int64_t growth = 0;
    if (controls.size() == 1) {
        CpgControl& c = *controls[0];
        c.ResetLayout();
        // A control that fills the cell is as tall as the cell before it measures, whatever
        // height its template keeps.
        const bool fills = c.control().Dock == vxdsFill;
        const int32_t base = fills ? r.bottom - r.top : c.designHeight;
        if (fills) c.measuredHeight = c.currentHeight = base;
        LayoutControls(r, offset, 0);
        c.Measure();
        growth = int64_t{c.currentHeight} - base;
        // Example: design height 20 at top 5 in a cell ending at 40 leaves 15 free. A control
        // measured at 30 grows by 10, so the result is -5 and the cell may shrink.
        if (gap) growth -= std::max<int64_t>(0, int64_t{r.bottom} - (c.rect.top + base));
    } else {
        for (auto& c : controls) c->ResetLayout();
        LayoutControls(r, offset, 0);
        const std::vector<CpgControl*> order = ByTop(controls);
        ShiftAndMeasure(order);
        bool first = true;
        int64_t lowestDesignBottom = INT64_MIN;
        for (const CpgControl* c : order) {
            // The cell has to follow the control whose bottom moved furthest down, counting both
            // its shift and its own growth.
            const int64_t g = int64_t{c->currentHeight} + c->shift - c->designHeight;
            if (first || g > growth) growth = g;
            first = false;
            lowestDesignBottom = std::max<int64_t>(
                lowestDesignBottom, int64_t{c->rect.top} - c->shift + c->designHeight);
        }
        // A free grid that comes last by top and still reaches below the cell adds the part that
        // sticks out.
        const CpgControl* last = order.back();
        if (last->GetObjectKind() == kFreeGridKind && last->rect.bottom > r.bottom)
            growth += int64_t{last->rect.bottom} - r.bottom;
        if (gap) growth -= std::max<int64_t>(0, int64_t{r.bottom} - lowestDesignBottom);
    }
    // Clamped before the narrowing cast, as the 64-bit sum may lie outside int32.
    growth = std::clamp<int64_t>(growth, INT32_MIN, INT32_MAX);
    if ((growth > 0 && canGrow) || (growth < 0 && canShrink)) return static_cast<int32_t>(growth);
    return 0;
}

// Gives the first matching control in list order, or null; the pointer is borrowed.
CpgControl* CpgCellRoot::FindHostedSubReport() const {
    for (const auto& c : controls)
        if (c->GetObjectKind() == kSubReportKind && !c->IsSimpleComposite()) return c.get();
    return nullptr;
}

void CpgCellRoot::DrawBackground() {
    if (CvxMetaPageGraphics* g = GetRecorder()) g->FillBackRect(rect, GetBackColor());
}

// The background is left out under generate style 2 or when the cell lies outside the band's clip,
// but the controls are still asked to output themselves. Without a recorder nothing happens.
void CpgCellRoot::Draw() {
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g) return;
    if (engine().GetGenerateStyle() != 2 && IntersectsBandClip(rect)) {
        // The cell recorder takes the back colour as the colour of the cells that follow.
        if (g->GetDeviceType() == kDeviceCellRecorder)
            g->state().fillColor = GetBackColor();
        else
            g->FillBackRect(rect, GetBackColor());
    }
    for (auto& c : controls) c->OutputInCell();
}

// The font is state of the recorder, which outlives the cell, so it is put back on the normal and
// on the exception path. An empty rectangle draws nothing.
void CpgCellRoot::DrawWithFont() {
    if (rect.left >= rect.right || rect.top >= rect.bottom) return;
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g) return;
    marvane::CmvFont* previous = g->state().font;
    if (cellKind == kCellBase && font)
        if (marvane::CmvFont* f = font->GetEffectiveFont()) g->state().font = f;
    // Clipping is limited to grid cells that follow their single control and whose last layout
    // overflowed.
    const bool clip = cellKind == kCellBase && followSingleControl && controlsOverflow;
    if (clip) g->PushClipRect(rect);
    try {
        Draw();
    } catch (...) {
        if (clip) g->PopClipRect();
        g->state().font = previous;
        throw;
    }
    if (clip) g->PopClipRect();
    g->state().font = previous;
}

// ---- Cells of grids and sections ----------------------------------------------------------------

CpgCellBase::CpgCellBase(CpgObject* parent, CVXCellBase* templ, CvxPageEngineImpl& engine)
    : CpgCellRoot(parent, templ, engine, kCellBase), cell_(templ) {
    if (templ) {
        canGrow = templ->GetCanGrow();
        canShrink = templ->GetCanShrink();
    }
}

CpgCellBase::~CpgCellBase() = default;

uint32_t CpgCellBase::GetBackColor() const {
    return cell_ ? cell_->GetHostBackColor() : 0xFFFFFF;
}

// The template reference is fetched before the old generator is replaced; it refers to the
// report's control, which does not go away with the generator.
void CpgCellBase::ReplaceByNullControls() {
    for (auto& c : controls) {
        CVXControl& templ = c->control();
        c = std::make_unique<CpgNullControl>(*this, templ);
    }
    hasGrowingControls = false;
    canGrow = false;
    canShrink = false;
}

CpgReportSectionCell::CpgReportSectionCell(CpgSection* section, CVXSection* templ,
                                           CvxPageEngineImpl& engine)
    : CpgCellRoot(section, templ, engine, kReportSectionCell), sectionTemplate_(templ) {
    ownerSection = section;
    if (templ) {
        // Other section types have no growth settings here, so their cells keep the default flags.
        if (auto* normal = dynamic_cast<CVXNormalSection*>(templ)) {
            canGrow = normal->CanGrow;
            canShrink = normal->CanShrink;
        }
        font = &templ->Font;
    }
}

uint32_t CpgReportSectionCell::GetBackColor() const {
    return sectionTemplate_ ? sectionTemplate_->BackColor : 0xFFFFFF;
}

// The report itself serves as the template object, and its font is borrowed by address.
CpgFloatCell::CpgFloatCell(CpgSection* section, CvxPageEngineImpl& engine)
    : CpgCellRoot(section, engine.GetOwner(), engine, kFloatCell) {
    ownerSection = section;
    if (CVXReport* report = engine.GetOwner()) font = &report->Font;
}

}  // namespace vexil
