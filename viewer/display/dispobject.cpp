/*
 * Holds the shared base of the display tree and the cells that contain controls. A cell builds one
 * display child per engine control, lays the children out, lets them grow or push each other down,
 * and then paints them or finds the one under a point. The order of the child list matters
 * throughout: painting runs forwards and hit testing backwards, so the child drawn on top is hit
 * first. Graphics, report and host are reached through the context, which may be null. Rectangles
 * are in 1/256 pixel, while points for hit testing arrive in pixels.
 */
#include "viewer/display/dispobject.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/model/controls/cell.h"
#include "engine/model/controls/control.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "include/vexil/enums.h"
#include "render/graphics/graphics.h"
#include "viewer/display/dispcontrols.h"
#include "viewer/display/dispfreegrid.h"
#include "viewer/display/displayhost.h"
#include "viewer/display/dispreport.h"
#include "viewer/display/reportbox.h"

namespace vexil {

int32_t DispRound(double value) {
    const double v = value + 0.5;
    // The negated test also catches NaN, which compares false with everything and becomes 0.
    // Casting a double outside the int32_t range is undefined, so both ends are limited before the
    // cast.
    if (!(v < 2147483647.0)) return v != v ? 0 : INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

namespace {

int32_t FloorDiv256(int32_t v) {
    // Integer division would round towards zero: -1 must give pixel -1, not 0.
    return static_cast<int32_t>(std::floor(v / 256.0));
}
int32_t CeilDiv256(int32_t v) {
    return static_cast<int32_t>(std::ceil(v / 256.0));
}

}  // namespace

RECT DispToPixels(const RECT& r) {
    // Rounds outwards so that partly covered pixels are included: left 300 becomes 1 and right 600
    // becomes 3.
    return RECT{FloorDiv256(r.left), FloorDiv256(r.top), CeilDiv256(r.right),
                CeilDiv256(r.bottom)};
}

int32_t LoadDisplayCursor(int32_t value) {
    return value >= kDispCursorArrow && value <= kDispCursorNegative ? value : kDispCursorNone;
}

// Gives the thickness of one side in display units. An outer pen of 1, an indent of 2 and an inner
// pen of 1 add up to 4 pixels, or 1024. The shadow adds only to the right and bottom sides.
int32_t DispBorderSide(const CVXBorder& b, int32_t side, bool withShadow) {
    double w = 0;
    if (b.Styles & side) w += b.Pen.Width;
    if (b.InnerStyles & side) w += b.InnerIndent + b.InnerPen.Width;
    if (withShadow && b.Shadow &&
        (side == CVXBorder::kSideRight || side == CVXBorder::kSideBottom))
        w += b.ShadowWidth;
    return DispRound(w * 256);
}

bool DispBorderVisible(const CVXBorder& b) {
    return (b.Styles != 0 && b.Pen.Width > 0) || (b.InnerStyles != 0 && b.InnerPen.Width > 0) ||
           b.Shadow;
}

// Remembers the current font and puts it back on destruction, so fonts selected in between do not
// leak into later drawing.
CvxDispFontScope::CvxDispFontScope(CvxGraphicsBase& graphics)
    : graphics_(graphics), saved_(graphics.state().font) {}

CvxDispFontScope::~CvxDispFontScope() {
    graphics_.state().font = saved_;
}

void CvxDispFontScope::Select(marvane::CmvFont* font) {
    // A null font leaves the current one selected.
    if (font) graphics_.state().font = font;
}

// ---- CDispObject ------------------------------------------------------------------------------

CDispObject::CDispObject(CDispObject* parent, CVXObject* engineObject, CGDReportBox* context)
    : engine_(engineObject),
      parent_(parent),
      context_(parent && !context ? parent->context_ : context) {}

CDispObject::~CDispObject() = default;

CvxGraphicsBase* CDispObject::GetGraphics() const {
    return context_ ? context_->GetGraphics() : nullptr;
}

IvxGraphics* CDispObject::GetModelGraphics() const {
    return context_ ? context_->GetModelGraphics() : nullptr;
}

CDispReport* CDispObject::GetDisplayReport() const {
    return context_ ? context_->GetRoot() : nullptr;
}

CVXReport* CDispObject::GetReport() const {
    return context_ ? context_->GetReport() : nullptr;
}

double CDispObject::ScaleX() const {
    CVXReport* report = GetReport();
    // Without a report the scale falls back to about 37.8 pixels per unit.
    return report ? report->PixelsPerUnitX : 96.0 / 2.54;
}

double CDispObject::ScaleY() const {
    CVXReport* report = GetReport();
    return report ? report->PixelsPerUnitY : 96.0 / 2.54;
}

// ---- CDispCellRoot ----------------------------------------------------------------------------

CDispCellRoot::CDispCellRoot(CDispObject* parent, CVXObject* engineObject, int32_t kind_)
    : CDispObject(parent, engineObject), kind(kind_) {}

CDispCellRoot::~CDispCellRoot() = default;

void CDispCellRoot::CreateChildren(CVXControls& controls) {
    // The engine collection counts from 1.
    for (int32_t i = 1; i <= controls.GetCount(); ++i) {
        CVXControl* control = controls.Item(i);
        if (!control) continue;
        std::unique_ptr<CDispControl> child;
        switch (control->GetControlType()) {
        case vxctStaticBox:
        case vxctSystemVarBox:
        case vxctFieldBox:
        case vxctSummaryBox:
        case vxctMemoBox:
            child = std::make_unique<CDispTextBox>(this, control);
            break;
        case vxctShapeBox:
            child = std::make_unique<CDispShapeBox>(this, control);
            break;
        case vxctPictureBox:
            child = std::make_unique<CDispPictureBox>(this, control);
            break;
        case vxctSubReport:
            // In these two kinds of cell a subreport gets the disabled display object instead of a
            // working one.
            if (kind == kDispGroupSection || kind == kDispContentCell)
                child = std::make_unique<CDispDisabledSubReport>(this, control);
            else
                child = std::make_unique<CDispSubReport>(this, control);
            break;
        case vxctLine:
            child = std::make_unique<CDispLine>(this, control);
            break;
        case vxctChart:
            child = std::make_unique<CDispChart>(this, control);
            break;
        case vxctBarcode:
            child = std::make_unique<CDispBarcode>(this, control);
            break;
        case vxctFreeGrid:
            child = std::make_unique<CDispFreeGrid>(this, control);
            break;
        case vxctCharGridBox:
            child = std::make_unique<CDispCharGridBox>(this, control);
            break;
        default:
            // Goes on with the next control, so the code after the switch never sees a null child.
            continue;
        }
        if (child->canGrow || child->canShrink) hasSizingChild = true;
        children.push_back(std::move(child));
    }
}

namespace {

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

}  // namespace

void CDispCellRoot::Layout(const RECT& r, int32_t dx, int32_t dy) {
    rect = r;
    clipChildren = false;
    if (!freeLayout) {
        // Outside free layout a lone child fills the whole cell; with any other number of children
        // no child is placed.
        if (children.size() == 1) {
            CDispControl& child = *children.front();
            child.rect = r;
            // INT_MAX marks a size not yet laid out. Only the first layout sets it, so it stays
            // the base that later growth is measured from.
            if (child.laidOutWidth == INT_MAX) child.laidOutWidth = r.right - r.left;
            if (child.laidOutHeight == INT_MAX) child.laidOutHeight = r.bottom - r.top;
        }
        return;
    }
    RECT remaining = r;
    for (auto& child : children) {
        child->Layout(remaining, dx, dy);
        if (child->GetControl().GetControlType() == vxctFreeGrid)
            static_cast<CDispFreeGrid&>(*child).RelayoutRows();
    }
    for (auto& child : children)
        if (!Inside(child->rect, rect)) {
            // One child reaching outside the cell is enough to make PaintCell clip.
            clipChildren = true;
            break;
        }
}

// Lays out the cell, sizes its children and returns the height change it needs, negative for
// shrinking. Children are handled from top to bottom, so the height and shift of those above are
// final before the ones below use them.
int32_t CDispCellRoot::LayoutGrow(const RECT& r, int32_t dx) {
    for (auto& child : children) child->shift = 0;
    Layout(r, dx, 0);
    // order.back() below needs at least one child.
    if (children.empty()) return 0;
    std::vector<CDispControl*> order;
    order.reserve(children.size());
    for (auto& child : children) order.push_back(child.get());
    // Sorts a separate list of pointers, because the order of children itself decides painting.
    // Equal tops keep their list order.
    std::stable_sort(order.begin(), order.end(), [](const CDispControl* a, const CDispControl* b) {
        return a->rect.top < b->rect.top;
    });
    int32_t extra = 0;
    CDispControl* lowest = order.back();
    if (lowest->GetControl().GetControlType() == vxctFreeGrid) {
        // Counts how far a free grid with the greatest top reaches past the cell: top 1000, offset
        // 800, height 500 and bottom 2000 give 300. The sum is 64-bit since the height may still
        // be INT_MAX.
        const int64_t over =
            int64_t{r.top} + lowest->top + lowest->laidOutHeight - int64_t{r.bottom};
        if (over > 0) extra = static_cast<int32_t>(std::min<int64_t>(over, INT32_MAX));
    }
    for (size_t i = 0; i < order.size(); ++i) {
        CDispControl& s = *order[i];
        int32_t shiftBy = 0;
        const int32_t mode = s.GetControl().ShiftMode;
        if (mode != vxsmNever) {
            for (size_t j = 0; j < i; ++j) {
                const CDispControl& m = *order[j];
                // Taking off the shift compares tops as they were before shifting. A control
                // pushes only those starting more than 3 units below its own top.
                if (m.rect.top - m.shift >= s.rect.top - 3) continue;
                // In this mode controls that do not share a horizontal stretch leave each other
                // alone.
                if (mode == vxsmWhenOverLapped &&
                    !(m.rect.right > s.rect.left && s.rect.right >= m.rect.left))
                    continue;
                if (m.laidOutHeight == INT_MAX) continue;
                // A control above that grew from 512 to 768 and was itself shifted by 256 pushes
                // this one by 512. The largest push wins, and as the maximum starts at 0,
                // shrinking above never pulls a control up.
                shiftBy = std::max(shiftBy, m.height - m.laidOutHeight + m.shift);
            }
        }
        s.ApplyShift(shiftBy);
        s.CalcAutoSize();
    }
    const CDispControl* bottom = nullptr;
    for (auto& child : children)
        if (!bottom || child->rect.bottom > bottom->rect.bottom) bottom = child.get();
    int32_t growth = extra;
    if (bottom && bottom->laidOutHeight != INT_MAX)
        growth += bottom->height - bottom->laidOutHeight + bottom->shift;
    // The cell's own flags have the last word, whatever its children needed.
    if (growth > 0 && !canGrow) growth = 0;
    if (growth < 0 && !canShrink) growth = 0;
    return growth;
}

marvane::CmvFont* CDispCellRoot::ResolveFont() const {
    if (!font) return nullptr;
    // Pending font data has to be applied before the effective font is read.
    font->ApplyPendingData();
    return font->GetEffectiveFont();
}

void CDispCellRoot::PaintCell() {
    if (IsRectEmpty(rect)) return;
    CvxGraphicsBase* g = GetGraphics();
    if (!g) return;
    if (clipChildren) g->PushClipRect(rect);
    // Removes the clip on leaving the function. It is declared before the font scope, so the font
    // is restored first.
    struct PopClip {
        CvxGraphicsBase& g;
        bool clip;
        ~PopClip() {
            if (clip) g.PopClipRect();
        }
    } popClip{*g, clipChildren};
    CvxDispFontScope font_(*g);
    CDispReport* root = GetDisplayReport();
    // A background picture must stay visible, so the cell is not filled over it.
    if (!root || !root->GetBackgroundPicture()) FillBackRect(rect, GetBackColor());
    font_.Select(ResolveFont());
    for (auto& child : children) child->Paint();
}

void CDispCellRoot::FillBackRect(const RECT& r, uint32_t colour) {
    // White is not drawn; whatever lies beneath the cell stays as it is.
    if (colour == 0xFFFFFF) return;
    if (CvxGraphicsBase* g = GetGraphics()) g->FillRect(r, colour);
}

CDispControl* CDispCellRoot::ChildAt(int32_t x, int32_t y, int32_t row) {
    // The children must stand at the given row's position before their rectangles are tested.
    PlaceInRow(row);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if ((*it)->HitTest(x * 256, y * 256)) return it->get();
    return nullptr;
}

CDispControl* CDispCellRoot::ControlAt(int32_t x, int32_t y, int32_t row) {
    if (!freeLayout) return nullptr;
    CDispControl* child = ChildAt(x, y, row);
    if (child && child->GetControl().GetControlType() == vxctFreeGrid) {
        auto& grid = static_cast<CDispFreeGrid&>(*child);
        // A control inside the free grid is preferred; if none is hit, the grid itself is the
        // answer.
        if (CDispControl* inner = grid.ControlAt(x * 256, y * 256, GetRowNo())) return inner;
    }
    return child;
}

bool CDispCellRoot::SetCursorAt(int32_t x, int32_t y, int32_t row) {
    if (freeLayout) {
        PlaceInRow(row);
        // The topmost child hit decides alone, even when it sets no cursor. The cell's own cursor
        // is used only where no child is hit.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if ((*it)->HitTest(x * 256, y * 256)) return (*it)->SetCursor(x, y, row);
    }
    return SetCursor();
}

void CDispCellRoot::Offset(int32_t dx, int32_t dy) {
    // Positive distances move the cell left and up, as when a view scrolls forward.
    rect = OffsetRect(rect, -dx, -dy);
    for (auto& child : children) child->Offset(dx, dy);
}

bool CDispCellRoot::FindText(const std::u16string& text, bool matchCase, bool wholeWord) {
    for (auto& child : children)
        if (child->FindText(text, matchCase, wholeWord)) return true;
    return false;
}

void CDispCellRoot::ForgetRowTexts() {
    for (auto& child : children) child->ForgetRowText();
}

void CDispCellRoot::ClearTextCaches() {
    for (auto& child : children) child->ClearTextCache();
}

CDispControl* CDispCellRoot::FindChildFor(const CVXControl* control) const {
    if (!freeLayout) return nullptr;
    // Compares addresses, so it finds the child made for this very control, not for an equal one.
    for (auto& child : children)
        if (&child->GetControl() == control) return child.get();
    return nullptr;
}

bool CDispCellRoot::HasSingleFillChild() const {
    return children.size() == 1 && children.front()->GetControl().Dock == vxdsFill;
}

bool CDispCellBase::SetCursor() {
    const int32_t kind_ = LoadDisplayCursor(static_cast<CVXCellBase*>(engine_)->GetCursor());
    // False tells the caller that the cursor was left unchanged.
    if (kind_ == kDispCursorNone || !context_ || !context_->GetHost()) return false;
    context_->GetHost()->SetCursor(kind_);
    return true;
}

}  // namespace vexil
