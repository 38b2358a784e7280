/*
 * Keeps the controls of one section cell and carries them through layout, painting, hit testing,
 * drops, ordering and copying from and to the engine. A new rectangle goes from SetRect through
 * OnResize to ArrangeControls and ComputeGridDots, and the dot positions stored there are what
 * Paint draws later. The order of controls_ is shared state: docking and painting run through it
 * forwards, hit tests backwards, so the control drawn last is hit first. Controls live in
 * coordinates relative to the cell, so each conversion to or from the window also involves the
 * position of rect_. The section-bound cells at the end forward name, font, colour and window to
 * their owner, while the float cell reads its controls from the report.
 */
#include "designer/model/cells.h"

#include <algorithm>

#include "core/exceptions.h"
#include "core/fonts.h"
#include "core/strings.h"
#include "designer/model/controls.h"
#include "designer/model/parameters.h"
#include "designer/model/recordset.h"
#include "designer/model/report.h"
#include "designer/model/textboxes.h"
#include "designer/model/undo.h"
#include "designer/model/sections.h"
#include "engine/model/controls/control.h"
#include "engine/model/controls/section.h"
#include "engine/model/report/report.h"
#include "engine/model/values/enums.h"
#include "render/graphics/graphics.h"

namespace vexil {

namespace cells_detail {

// A design length as window pixels: int(value / 256 x zoom + 0.5).
int32_t ToWindow(double units, double zoom) {
    // The cast truncates, so the added half rounds lengths from zero up to the nearest pixel: 2560
    // units at zoom 1.5 are 10 x 1.5 + 0.5 = 15.5, which gives 15.
    return static_cast<int32_t>(units / 256.0 * zoom + 0.5);
}

// A window pixel as design units: int(pixel x 256 / zoom + 0.5).
int32_t ToUnits(int32_t pixel, double zoom) {
    // The zoom is a divisor and must not be zero. 100 pixels at zoom 1.5 give 17067 units, and
    // ToWindow turns those back into 100.
    return static_cast<int32_t>(pixel * 256.0 / zoom + 0.5);
}

// The copy of a collection's controls, which the controls part of the design model does; while
// it is not there only an empty collection copies (nothing to copy).
void RefuseControlsWithoutPart() {
    throw marvane::CvxException(
        u"The designer cannot design the controls of sections yet: the template's section "
        u"controls are left as they are.");
}

// A new box at a dropped point: 100 by 20 units.
constexpr int32_t kDropWidth = 100;
constexpr int32_t kDropHeight = 20;

// The alignment a dropped field or parameter gets: middle right for numbers, else middle left.
int32_t DropAlignment(const CDSObject& node) {
    // Stays 0 for a node that is neither a field nor a parameter. The range test below relies on
    // the numeric types lying side by side in the enum.
    int32_t type = 0;
    if (auto* field = dynamic_cast<const CDSField*>(&node)) type = field->Type;
    if (auto* parameter = dynamic_cast<const CDSParameter*>(&node)) type = parameter->DataType;
    return type >= vxftInteger && type <= vxftCurrency ? vxtaMiddleRight : vxtaMiddleLeft;
}

}  // namespace cells_detail

// ---- CDSCellRoot --------------------------------------------------------------------------------

CDSCellRoot::CDSCellRoot(CDSSection& section, int32_t cellKind, int32_t imageIndex)
    : CDSObject(&section, section.GetRoot(), imageIndex), section_(section), cellKind_(cellKind) {}

// Clears the list in the body, while the cell's other members still exist; the controls were
// created with a reference to this cell. The derived part of the cell is already gone here.
CDSCellRoot::~CDSCellRoot() {
    controls_.clear();
}

DSClassId CDSCellRoot::GetClassId() const {
    return dsclass::kObject;
}

CDSReport& CDSCellRoot::GetReport() const {
    return section_.GetReport();
}

// The rectangle starts at 0, 0 because InvalidateObjectRect expects cell coordinates and adds the
// cell's position itself.
void CDSCellRoot::Invalidate() {
    InvalidateObjectRect({0, 0, rect_.Width(), rect_.Height()});
}

void CDSCellRoot::AddChildrenToExplorerTree(DSTreeItem parentItem) {
    if (!ShowsControls()) return;
    for (auto& control : controls_) control->AddToExplorerTree(parentItem);
}

void CDSCellRoot::AddChildrenToInspectorList() {
    if (!ShowsControls()) return;
    for (auto& control : controls_) control->AddToInspectorList();
}

void CDSCellRoot::Select(bool extend) {
    if (CDSObject* parent = GetParentObject()) parent->Select(extend);
}

// Clamps instead of failing: a negative position gives the first control, and position 7 among
// three controls gives the last. Null comes back only for an empty cell.
CDSObject* CDSCellRoot::FindChildByPathStep(const PathStep& step) {
    if (controls_.empty()) return nullptr;
    size_t at = step.position < 0 ? 0 : static_cast<size_t>(step.position);
    return controls_[std::min(at, controls_.size() - 1)].get();
}

void CDSCellRoot::Paint() {
    CDSReport& report = GetReport();
    CvxGraphicsBase* g = report.GetPaintSurface();
    if (!g) return;
    const bool ownWindow = GetSectionWindow() == &section_;
    const RECT r{rect_.left, rect_.top, rect_.right, rect_.bottom};
    // 1. The back colour; the page-design view shows the page through a white cell.
    const uint32_t back = GetBackColor();
    // A white cell is filled only in its section's own window and outside the page-design view;
    // any other colour is filled everywhere.
    if ((!report.IsPageDesignView() && ownWindow) || back != 0xFFFFFF) g->FillRect(r, back);
    // 2. The dots.
    if (ownWindow) DrawDesignGridDots();
    // 3. The cell's clip, with its font.
    g->PushClipRect(r);
    // The surface keeps a plain pointer to the font, so the previous one is remembered and put
    // back at the end. Otherwise later painting would go on with this cell's font.
    marvane::CmvFont* previousFont = g->state().font;
    if (const marvane::CmvFont* font = GetPaintFont())
        g->state().font = const_cast<marvane::CmvFont*>(font);
    // 4. The controls in list order; then the overlay.
    for (auto& control : controls_) control->DrawWithSelection();
    // Drawn after the controls and before the clip is popped, so the overlay lies on top of them
    // and is cut at the cell's edges.
    DrawOverlay();
    // 5.
    g->state().font = previousFont;
    g->PopClipRect();
}

// Both steps read rect_, so it must hold the new size already. Changes of 0, 0 arrange the
// controls again without reporting growth.
void CDSCellRoot::OnResize(int32_t widthChange, int32_t heightChange) {
    ArrangeControls(widthChange, heightChange);
    ComputeGridDots();
}

void CDSCellRoot::DrawOverlay() {}

// By default every insertion may go ahead. InsertControlWithUndo asks this last, so an override
// can still refuse.
bool CDSCellRoot::EnsureFreeCellForInsert() {
    return true;
}

bool CDSCellRoot::TakeDataNode(CDSObject&, bool) {
    return false;
}

// One control that is docked, centred or anchored other than 0 or 3 is enough to arrange the whole
// cell, once, because docked controls share one area. Without such a control nothing happens.
void CDSCellRoot::RealignControls() {
    for (auto& c : controls_)
        if ((c->Anchor != 0 && c->Anchor != 3) || c->Center != 0 || c->Dock != 0) {
            ArrangeControls(0, 0);
            return;
        }
}

// An unchanged rectangle causes no layout. Going from 1000 by 400 to 1200 by 300 reports 200 and
// -100; a cell that was empty before reports 0, 0, so its first sizing does not count as growth.
void CDSCellRoot::SetRect(const VXRect& rect, bool reportSizeChange) {
    if (rect == rect_) return;
    int32_t dw = 0, dh = 0;
    if (reportSizeChange && !RectIsEmpty(rect_)) {
        dw = rect.Width() - rect_.Width();
        dh = rect.Height() - rect_.Height();
    }
    // Must come before OnResize, since the layout and the grid dots are computed from rect_.
    rect_ = rect;
    OnResize(dw, dh);
}

VXRect CDSCellRoot::ToWindowRect(const VXRect& cellRect) const {
    const double zoom = GetReport().GetZoom();
    return {cells_detail::ToWindow(cellRect.left + rect_.left, zoom),
            cells_detail::ToWindow(cellRect.top + rect_.top, zoom),
            cells_detail::ToWindow(cellRect.right + rect_.left, zoom),
            cells_detail::ToWindow(cellRect.bottom + rect_.top, zoom)};
}

// The inverse of ToWindowRect for a point: first to design units, then less the cell's position. A
// point left of or above the cell gives negative coordinates.
VXPoint CDSCellRoot::WindowToCell(const VXPoint& windowPoint) const {
    const double zoom = GetReport().GetZoom();
    return {cells_detail::ToUnits(windowPoint.x, zoom) - rect_.left,
            cells_detail::ToUnits(windowPoint.y, zoom) - rect_.top};
}

// Does nothing while the section has no window or the window no view.
void CDSCellRoot::InvalidateObjectRect(const VXRect& cellRect) {
    CDSWinSection* window = GetSectionWindow();
    IDSSectionView* view = window ? window->GetView() : nullptr;
    if (!view) return;
    VXRect r = ToWindowRect(cellRect);
    IDesignerHost* host = GetHost();
    // In the page-design view the panel is repainted instead of the section's view, so the
    // rectangle moves by the view's origin: with an origin of 40, a left edge of 10 becomes 50.
    if (host && GetReport().IsPageDesignView()) {
        const VXPoint origin = view->GetOriginInPanel();
        host->InvalidatePanelRect(
            {r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y}, true);
        return;
    }
    view->InvalidateRect(r, false);
}

void CDSCellRoot::ArrangeControls(int32_t widthChange, int32_t heightChange) {
    // The free area the docked controls share, in list order.
    VXRect area{0, 0, rect_.Width(), rect_.Height()};
    for (auto& control : controls_) {
        // Lives for one pass of the loop, so its destructor runs before the next control is
        // arranged.
        DSDeferredBounds deferred(*control);
        control->ArrangeInCell(area, widthChange, heightChange);
    }
    Invalidate();
}

// The dots are worked out from the unit factors the report holds at this moment, so the report's
// unit should be settled before this call.
void CDSCellRoot::ConvertLengthUnits(int32_t fromUnit, int32_t toUnit) {
    for (auto& control : controls_) control->ConvertLengthUnits(fromUnit, toUnit);
    ComputeGridDots();
}

// Empties the stored dots first, so every early return leaves a cell without dots rather than with
// those of an old size or zoom.
void CDSCellRoot::ComputeGridDots() {
    dotX_.clear();
    dotY_.clear();
    dotColumns_ = dotRows_ = 0;
    CDSReport& report = GetReport();
    if (!report.ShowGrid) {
        Invalidate();
        return;
    }
    const double cols = report.GridColsPerUnit, rows = report.GridRowsPerUnit;
    const double fx = report.GetUnitFactors().horizontal, fy = report.GetUnitFactors().vertical;
    const double zoom = report.GetZoom();
    if (cols <= 0 || rows <= 0 || fx <= 0 || fy <= 0) return;
    const double nx = static_cast<double>(rect_.Width()) / fx * cols;
    // Written as a negation so that NaN returns as well, not just a cell narrower than one grid
    // column.
    if (!(nx >= 1)) return;
    // The cap keeps the cast within int32_t and bounds the memory for the dots of a huge cell.
    dotColumns_ = static_cast<int32_t>(std::min(nx, 1e6));
    const double ny = static_cast<double>(rect_.Height()) / fy * rows;
    if (!(ny >= 1)) return;
    dotRows_ = static_cast<int32_t>(std::min(ny, 1e6));
    dotX_.reserve(static_cast<size_t>(dotColumns_));
    dotY_.reserve(static_cast<size_t>(dotRows_));
    // Counts from 1, so no dot is computed for the left edge itself. With 12 columns per unit, a
    // factor of 1000 and the cell at 0, the second dot lies at 166.67: rounded to 167 here, but
    // truncated to 166 by the vertical rule below.
    for (int32_t m = 1; m <= dotColumns_; ++m) {
        // The horizontal offset is rounded together with the cell's left.
        double x = static_cast<int64_t>(m / cols * fx + rect_.left + 0.5);
        dotX_.push_back(cells_detail::ToWindow(x, zoom));
    }
    for (int32_t i = 1; i <= dotRows_; ++i) {
        // The vertical one is truncated before the cell's top is added.
        double y = rect_.top + static_cast<double>(static_cast<int64_t>(i / rows * fy));
        dotY_.push_back(cells_detail::ToWindow(y, zoom));
    }
    Invalidate();
}

// Draws what ComputeGridDots stored. It tests the lists and not the counts, because a cell too low
// for one row has a column count but no dots.
void CDSCellRoot::DrawDesignGridDots() {
    CDSReport& report = GetReport();
    CvxGraphicsBase* g = report.GetPaintSurface();
    if (!g || !report.IsGridVisible() || dotX_.empty() || dotY_.empty()) return;
    IDesignerHost* host = GetHost();
    const uint32_t colour = host ? host->GetGridDotColor() : 0x808080;
    // The dots are window pixels of the device: the surface's zoom is taken off for them.
    const double zoom = report.GetZoom();
    // Kept apart from Save and Restore and put back by hand, so the caller's pen does not depend
    // on what those two cover.
    const CVXPen pen = g->state().pen;
    g->Save();
    // The stored positions already contain the zoom; without this it would be applied twice.
    if (zoom > 0 && zoom != 1.0) g->Scale(1.0 / zoom, 1.0 / zoom);
    // Turns a pixel into design units and aims at its middle: pixel 10 becomes 10 x 256 + 128 =
    // 2688, which is 10.5 pixels.
    for (int32_t y : dotY_)
        for (int32_t x : dotX_) g->DrawPixel(x * 256 + 128, y * 256 + 128, colour);
    g->Restore();
    g->state().pen = pen;
}

// x is already in window pixels and only needs the view's origin, while the cell's left edge is
// converted from design units first. A negative x is ignored.
void CDSCellRoot::MarkOnHorzRuler(int32_t x) {
    if (x < 0) return;
    CDSWinSection* window = GetSectionWindow();
    IDSSectionView* view = window ? window->GetView() : nullptr;
    IDesignerHost* host = GetHost();
    if (!view || !host) return;
    const VXPoint origin = view->GetOriginInPanel();
    const int32_t left = cells_detail::ToWindow(rect_.left, GetReport().GetZoom());
    host->MarkOnHorzRuler(left + origin.x, x + origin.x);
}

// Compares addresses, not names. The -1 for a control of another cell is what makes DeleteControl
// and SetControlOrder do nothing for it.
int32_t CDSCellRoot::GetControlIndex(const CDSObject& control) const {
    for (size_t i = 0; i < controls_.size(); ++i)
        if (controls_[i].get() == &control) return static_cast<int32_t>(i);
    return -1;
}

// Gives 1 when a comes first in the list and -1 when b does, the reverse of the usual comparison
// sign. If only one of the two is in this cell, that one counts as first; if neither is, the
// result is 0.
int32_t CDSCellRoot::CompareControlOrder(const CDSObject& a, const CDSObject& b) const {
    if (&a == &b) return 0;
    for (const auto& control : controls_) {
        if (control.get() == &a) return 1;
        if (control.get() == &b) return -1;
    }
    return 0;
}

void CDSCellRoot::CopyControlsFromEngine(CVXControls& engine) {
    const DSControlsPart* part = GetControlsPart();
    if (!part || !part->copyIn) {
        // Throws before the list is cleared, so a refused copy leaves the cell's present controls
        // in place.
        if (engine.GetCount() > 0) cells_detail::RefuseControlsWithoutPart();
        controls_.clear();
        return;
    }
    part->copyIn(*this, engine, controls_);
}

void CDSCellRoot::CopyControlsToEngine(CVXControls& engine) {
    // An empty cell leaves the engine collection untouched and needs no controls part.
    if (controls_.empty()) return;
    const DSControlsPart* part = GetControlsPart();
    // The refusal always throws, so part is not null below.
    if (!part || !part->copyOut) cells_detail::RefuseControlsWithoutPart();
    part->copyOut(controls_, engine);
}

// Adds the control at the end, which is on top, without a name, notice or undo step. The reference
// stays valid while the list grows, because the list holds pointers, not the controls themselves.
CDSControl& CDSCellRoot::CreateControl(int32_t controlType) {
    controls_.push_back(CreateDesignControl(*this, controlType));
    return *controls_.back();
}

CDSControl& CDSCellRoot::AddControl(int32_t controlType, bool giveName) {
    CDSControl& control = CreateControl(controlType);
    if (giveName) control.SetName(GetReport().NewControlName(controlType));
    return control;
}

CDSControl& CDSCellRoot::InsertControlAt(int32_t controlType, int32_t position) {
    std::unique_ptr<CDSControl> control = CreateDesignControl(*this, controlType);
    // Clamped to the list: among four controls, -3 inserts at the front and 9 appends.
    const size_t at = std::min(static_cast<size_t>(std::max(position, 0)), controls_.size());
    // Taken before the move, which leaves the unique_ptr empty.
    CDSControl& made = *control;
    controls_.insert(controls_.begin() + static_cast<ptrdiff_t>(at), std::move(control));
    return made;
}

// Destroys the control, so the caller's reference is dead afterwards. No undo step is recorded
// here, and the host is told only when the cell shows its controls.
void CDSCellRoot::DeleteControl(CDSControl& control) {
    const int32_t at = GetControlIndex(control);
    if (at < 0) return;
    controls_.erase(controls_.begin() + at);
    if (ShowsControls()) NotifyHost(kChangeLayout, this);
}

// The position counts in the list without the moved control: moving A in A, B, C, D to 2 gives B,
// C, A, D.
void CDSCellRoot::SetControlOrder(CDSControl& control, int32_t position) {
    if (controls_.size() == 1) return;
    const int32_t from = GetControlIndex(control);
    if (from < 0) return;
    // Ownership is taken out first, so the erase removes an empty pointer and not the control.
    std::unique_ptr<CDSControl> taken = std::move(controls_[static_cast<size_t>(from)]);
    controls_.erase(controls_.begin() + from);
    const size_t at = std::min(static_cast<size_t>(std::max(position, 0)), controls_.size());
    controls_.insert(controls_.begin() + static_cast<ptrdiff_t>(at), std::move(taken));
    NotifyHost(kChangeLayout, this);
    Invalidate();
}

// Walks from the end because later controls are painted over earlier ones. With skip, the search
// can find what lies beneath that control.
CDSControl* CDSCellRoot::FindControlAt(const VXPoint& point, const CDSControl* skip) const {
    if (!ShowsControls()) return nullptr;
    for (size_t i = controls_.size(); i > 0; --i) {
        CDSControl* control = controls_[i - 1].get();
        if (control != skip && control->HitTest(point)) return control;
    }
    return nullptr;
}

CDSControl* CDSCellRoot::FindObjectAt(const VXPoint& windowPoint, const CDSControl* skip) const {
    return FindControlAt(WindowToCell(windowPoint), skip);
}

// Ignores case and returns the first match in list order. It also searches cells that do not show
// their controls.
CDSControl* CDSCellRoot::FindControlByName(const std::u16string& name) const {
    for (const auto& control : controls_)
        if (marvane::StringEqualNoCase(control->GetName(), name)) return control.get();
    return nullptr;
}

// Moves the top left corner only and keeps the size; SnapControlRectToGrid snaps all four edges.
void CDSCellRoot::SnapControlToGrid(CDSControl& control) {
    const CDSReport& report = GetReport();
    control.SetBounds(report.SnapX(control.Left.device), report.SnapY(control.Top.device),
                      control.Width.device, control.Height.device);
}

void CDSCellRoot::SnapControlRectToGrid(CDSControl& control) {
    const CDSReport& report = GetReport();
    const VXRect r = control.GetRect();
    const int32_t left = report.SnapX(r.left), top = report.SnapY(r.top);
    int32_t right = report.SnapX(r.right), bottom = report.SnapY(r.bottom);
    // Keeps a small control from collapsing: if both edges snap to 100 and the grid step is 100,
    // the right edge becomes 200 and the width 100.
    if (left >= right) right += report.GridLineStepX();
    if (top >= bottom) bottom += report.GridLineStepY();
    control.SetBounds(left, top, right - left, bottom - top);
}

// The lock and the type are checked before EnsureFreeCellForInsert, so the user is not asked about
// a control that would be refused anyway. Null means nothing was inserted.
CDSControl* CDSCellRoot::InsertControlWithUndo(const VXRect& rect, int32_t controlType) {
    if (!IsUnlocked() || !CanAcceptControl(controlType) || !EnsureFreeCellForInsert())
        return nullptr;
    CDSControl& control = AddControl(controlType, true);
    control.SetBounds(rect.left, rect.top, rect.Width(), rect.Height());
    if (GetReport().IsSnapping()) SnapControlRectToGrid(control);
    // Recorded after naming, placing and snapping, so the step sees the control in its final
    // state.
    RecordStep(DSStepKind::Add, control);
    NotifyHost(kChangeLayout, this);
    control.Select(false);
    return &control;
}

// Returns true as soon as one node is acceptable. With testOnly the loop merely checks each node
// and neither creates nor changes a control here.
bool CDSCellRoot::DropObjectsAtPoint(const std::vector<CDSObject*>& nodes, const VXPoint& point,
                                     bool testOnly) {
    // From the section's coordinates to the cell's, which FindControlAt and the inserted rectangle
    // both expect.
    const VXPoint at{point.x - rect_.left, point.y - rect_.top};
    // A free grid takes drops through its own cells, which come with the free grid.
    if (CDSControl* hit = FindControlAt(at, nullptr); hit && hit->GetControlType() == vxctFreeGrid)
        return false;
    bool placed = false;
    for (CDSObject* node : nodes) {
        const int32_t kind = node->GetDragKind();
        if (kind != 1 && kind != 2) continue;
        // A cell that hides its controls gets no new box; TakeDataNode decides what the node does
        // to the cell.
        if (!ShowsControls()) {
            if (TakeDataNode(*node, testOnly)) placed = true;
            continue;
        }
        const int32_t type = kind == 1 ? vxctFieldBox : vxctMemoBox;
        if (!IsUnlocked() || !CanAcceptControl(type)) continue;
        placed = true;
        if (testOnly) continue;
        const std::u16string& name = node->GetName();
        CDSControl* control = FindControlAt(at, nullptr);
        const int32_t hitType = control ? control->GetControlType() : 0;
        // A box under the point is filled again only if it can hold the node: a memo box takes
        // both kinds, a field box only fields, a static box only parameters. Over anything else a
        // new box is inserted.
        const bool reuse = hitType == vxctMemoBox || (hitType == vxctFieldBox && kind == 1) ||
                           (hitType == vxctStaticBox && kind == 2);
        if (reuse) {
            // Must come before the change, so that undo gets the old values.
            control->AddPropertyMemento(kRefreshRedraw, 0);
            if (hitType == vxctMemoBox)
                static_cast<CDSMemoBox&>(*control).SetText(node->GetNameReference());
            else if (hitType == vxctFieldBox)
                control->TrySetDataField(*control->GetDataFieldBinding(), name);
            else
                static_cast<CDSStaticBox&>(*control).SetParameterName(name);
            NotifyHost(kChangeUndo, nullptr);
        } else {
            control = InsertControlWithUndo(
                {at.x, at.y, at.x + cells_detail::kDropWidth, at.y + cells_detail::kDropHeight},
                type);
            if (!control) continue;
            if (type == vxctFieldBox)
                control->TrySetDataField(*control->GetDataFieldBinding(), name);
            else
                static_cast<CDSMemoBox&>(*control).SetText(node->GetNameReference());
        }
        // The cast holds because the control is a memo, field or static box on both paths.
        auto& box = static_cast<CDSTextBox&>(*control);
        const int32_t alignment = cells_detail::DropAlignment(*node);
        if (box.GetShownTextAlign() != alignment) box.SetTextAlign(alignment);
        control->Select(false);
    }
    return placed;
}

// ---- CDSTrickCell -------------------------------------------------------------------------------

CDSTrickCell::CDSTrickCell(CDSSingleCellSection& section, int32_t cellKind, int32_t imageIndex)
    : CDSCellRoot(section, cellKind, imageIndex), owner_(section) {}

std::u16string CDSTrickCell::GetTypeText() const {
    return owner_.GetTypeText();
}

DSClassId CDSTrickCell::GetClassId() const {
    return dsclass::kTrickCell;
}

// The cell adds no step of its own, so paths to its controls run straight through the section.
void CDSTrickCell::AppendObjectPath(ObjectPath& path) const {
    owner_.AppendObjectPath(path);
}

const std::u16string& CDSTrickCell::GetName() const {
    return owner_.GetName();
}

std::u16string CDSTrickCell::GetNameOrTypeName() const {
    return {};
}

CDSObject* CDSTrickCell::GetExplorerObject() {
    return &owner_;
}

// An engine object that is not a section gives null. The flag for writing matters only in the
// float cell's override.
CVXControls* CDSTrickCell::EngineControlsOf(CVXObject& engine, bool) const {
    auto* section = dynamic_cast<CVXSection*>(&engine);
    return section ? section->GetControls() : nullptr;
}

// Any scope other than 1 leaves the controls alone. In scope 1 an engine object without a
// collection empties the cell.
void CDSTrickCell::CopyFromEngine(CVXObject& engine, int32_t copyScope) {
    if (copyScope != 1) return;
    if (CVXControls* controls = EngineControlsOf(engine, false))
        CopyControlsFromEngine(*controls);
    else
        controls_.clear();
}

void CDSTrickCell::CopyToEngine(CVXObject& engine, int32_t copyScope) {
    // Returning early for an empty cell means the collection is requested for writing only when
    // there is something to write.
    if (copyScope != 1 || controls_.empty()) return;
    if (CVXControls* controls = EngineControlsOf(engine, true)) CopyControlsToEngine(*controls);
}

void CDSTrickCell::EnableCanGrow() {
    owner_.CanGrow = true;
}

int32_t CDSTrickCell::GetControlPathKind() const {
    return owner_.GetSectionKind();
}

bool CDSTrickCell::CanAcceptControl(int32_t controlType) const {
    return owner_.AcceptsControlType(controlType);
}

// Being the owner's window makes the own-window test in Paint true, so these cells draw grid dots
// and, outside the page-design view, fill even a white background.
CDSWinSection* CDSTrickCell::GetSectionWindow() const {
    return &owner_;
}

const marvane::CmvFont* CDSTrickCell::GetCellFont() const {
    return owner_.GetEffectiveFont();
}

uint32_t CDSTrickCell::GetBackColor() const {
    return owner_.BackColor;
}

CDSGeneralSectionCell::CDSGeneralSectionCell(CDSSingleCellSection& section)
    : CDSTrickCell(section, kGeneralSectionCell, 0) {}

DSClassId CDSGeneralSectionCell::GetClassId() const {
    return dsclass::kGeneralSectionCell;
}

CDSFloatCell::CDSFloatCell(CDSSingleCellSection& section) : CDSTrickCell(section, kFloatCell, 0) {}

DSClassId CDSFloatCell::GetClassId() const {
    return dsclass::kFloatCell;
}

// Replaces the owner's path with a single fixed step, since these controls belong to the report
// and not to the section.
void CDSFloatCell::AppendObjectPath(ObjectPath& path) const {
    path.push_back({8, 0, 0});
}

CDSObject* CDSFloatCell::GetExplorerObject() {
    return &GetReport().GetFloatControlsRoot();
}

// Expects the report, not a section, as the engine object. Reading checks for float controls
// first, so a report without them gives null and CopyFromEngine empties the cell; writing skips
// that check, so the first float controls can be stored too.
CVXControls* CDSFloatCell::EngineControlsOf(CVXObject& engine, bool forWriting) const {
    auto* report = dynamic_cast<CVXReport*>(&engine);
    if (!report || (!forWriting && !report->GetHasFloatControl())) return nullptr;
    return report->EnsureFloatControls();
}

}  // namespace vexil
