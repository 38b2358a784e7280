// Control generators: placement (dock, anchor, centre, column anchors), measuring with the size
// cache, output with the split decision, and the factory.
#include "engine/pages/controlgen.h"

#include <algorithm>
#include <cmath>

#include "engine/model/chart/chart.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/values/enums.h"
#include "engine/model/controls/placement.h"
#include "engine/model/report/report.h"
#include "engine/pages/cellgraphics.h"
#include "engine/pages/cellsink.h"
#include "engine/pages/freegridgen.h"
#include "engine/pages/gridgeometry.h"
#include "engine/pages/metafile.h"
#include "engine/pages/metagraphics.h"
#include "engine/pages/pageengine.h"
#include "engine/pages/pagemath.h"
#include "engine/pages/subreportgen.h"
#include "engine/pages/textgen.h"
#include "render/bridge/modelgraphics.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/image.h"

namespace vexil {

namespace {
// Sums in pixels what the border draws on one side (outer pen, then inner indent and inner pen,
// then the shadow if asked for) and converts to page units, 256 to the pixel, rounding once at the
// end. An outer pen of 1, an indent of 2 and an inner pen of 1 give 4 * 256 = 1024. A side whose
// bit is missing from both style sets adds nothing but a requested shadow.
int32_t SideWidth(const CVXBorder& b, int32_t side, bool withShadow) {
    double w = 0;
    if (b.Styles & side) w += b.Pen.Width;
    if (b.InnerStyles & side) w += b.InnerIndent + b.InnerPen.Width;
    if (withShadow && b.Shadow) w += b.ShadowWidth;
    return static_cast<int32_t>(w * 256 + 0.5);
}

// The line widths of the free grid a free grid cell belongs to (0 when it has none).
void FreeGridLineWidths(const CpgCellBase& cell, int32_t& colLine, int32_t& rowLine) {
    // Both outputs are zeroed first, so a caller can add them unchecked when no free grid row is
    // found, either as the owner section or as the parent.
    colLine = rowLine = 0;
    const auto* row = dynamic_cast<const CpgFreeGridRowBase*>(cell.GetOwnerSection());
    if (!row) row = dynamic_cast<const CpgFreeGridRowBase*>(cell.parent());
    if (!row) return;
    colLine = row->grid().columnLineWidth();
    rowLine = row->grid().rowLineWidth();
}
}  // namespace

IpgGridGeometry::~IpgGridGeometry() = default;

// ---- CpgControl ---------------------------------------------------------------------------------

CpgControl::CpgControl(CpgCellRoot& cell, CVXControl& control)
    : CpgObject(&cell, &control, cell.engine()), cell_(cell), control_(control) {
    // A control without a report is converted at 96 / 2.54, about 37.8 pixels per centimetre at 96
    // dpi.
    const CVXReport* report = control.GetOwnerReport();
    const double fx = report ? report->PixelsPerUnitX : 96.0 / 2.54;
    const double fy = report ? report->PixelsPerUnitY : 96.0 / 2.54;
    left = ToLengthUnits(control.Left, fx);
    top = ToLengthUnits(control.Top, fy);
    width = ToLengthUnits(control.GetWidth(), fx);
    // currentHeight follows the measuring; designHeight is the baseline that Measure, Place and
    // ResetLayout go back to.
    designHeight = currentHeight = ToLengthUnits(control.GetHeight(), fy);
    control.GetCanGrowShrink(canGrow, canShrink);
}

CpgControl::~CpgControl() = default;

// Null means there is no picture of this control; OutputCells passes it on to the cell recorder as
// a null image. Graphic controls override this.
std::unique_ptr<CvxImage> CpgControl::RenderToImage() {
    return nullptr;
}

// The key of the record the section stands on. 0 stands for "no key": Measure and
// RestoreCachedHeight then leave the size cache alone.
int64_t CpgControl::GetCacheKey() const {
    CpgSection* s = section();
    return s ? s->GetRecordKey() : 0;
}

int32_t CpgControl::GetObjectKind() const {
    return control_.GetControlType() + 9;
}

int32_t CpgControl::LeftBorderWidth() const {
    return SideWidth(control_.Border, CVXBorder::kSideLeft, false);
}

// The right side includes the shadow and the left side does not, so the two widths differ even for
// a border with equal pens.
int32_t CpgControl::RightBorderWidth() const {
    return SideWidth(control_.Border, CVXBorder::kSideRight, true);
}

// A style bit with a pen of zero width does not count as a border, while a shadow alone does.
bool CpgControl::HasBorder() const {
    const CVXBorder& b = control_.Border;
    return (b.Styles != 0 && b.Pen.Width > 0) || (b.InnerStyles != 0 && b.InnerPen.Width > 0) ||
           b.Shadow;
}

IpgGridGeometry* CpgControl::GridGeometry() const {
    CpgReport* generator = GetGenerator();
    return generator ? generator->GetGridGeometry() : nullptr;
}

// The map is created on first use, so a control that is not measured under a key carries no cache.
std::unordered_map<int64_t, int32_t>& CpgControl::SizeCache() {
    if (!sizeCache_) sizeCache_ = std::make_unique<std::unordered_map<int64_t, int32_t>>();
    return *sizeCache_;
}

// On a miss, height keeps the caller's value; callers must test the result before using it.
bool CpgControl::HasCachedSize(int64_t key, int32_t& height) const {
    if (!sizeCache_) return false;
    const auto it = sizeCache_->find(key);
    if (it == sizeCache_->end()) return false;
    height = it->second;
    return true;
}

// Drops the height of the current record alone, and just for controls that can span pages, so that
// the next Measure under that key works it out again.
void CpgControl::ForgetCachedSize() {
    if (CanSpanPages() && sizeCache_) sizeCache_->erase(GetCacheKey());
}

// Turns the two column names into grid column indexes, once per control: the flag is set before
// any exit, so a failed lookup is not repeated by later Place calls.
void CpgControl::ResolveColumnAnchors() {
    anchorsResolved_ = true;
    if (control_.AlignColumn.empty() && control_.AlignColumnEx.empty()) return;
    IpgGridGeometry* grid = GridGeometry();
    CpgGridColumnView view;
    bool missing = grid == nullptr;
    if (grid && !control_.AlignColumn.empty()) {
        if (grid->FindAlignColumn(control_.AlignColumn, view))
            anchorColumn = view.index;
        else
            missing = true;
    }
    if (grid && !control_.AlignColumnEx.empty()) {
        if (grid->FindAlignColumn(control_.AlignColumnEx, view))
            anchorColumn2 = view.index;
        else
            missing = true;
    }
    // One unknown name is enough to take the control off the page, even if the other was found. A
    // control that names a column but has no grid ends here too.
    if (missing) {
        // A column the grid does not have: the control lies outside every page.
        left = kOffPageLeft;
        anchorColumn = anchorColumn2 = -1;
        return;
    }
    // With just the second name given, its index moves to the first slot, so PlaceByColumns can
    // rely on anchorColumn being the valid one.
    if (anchorColumn < 0) std::swap(anchorColumn, anchorColumn2);
    hasColumnAnchor = anchorColumn >= 0;
}

// Sets the left and right edges of rect from the anchor columns; top and bottom stay as Place made
// them. False means that the columns lie outside the current segment and rect was emptied
// horizontally, so Place must stop there.
bool CpgControl::PlaceByColumns(IpgGridGeometry& grid) {
    CpgGridColumnView a, b;
    if (!grid.GetColumnView(anchorColumn, a)) return true;
    // With one usable anchor both edges come from the same column. The next two lines order the
    // pair by position, so the names may be given in either order.
    if (anchorColumn2 < 0 || !grid.GetColumnView(anchorColumn2, b)) b = a;
    const CpgGridColumnView& lc = b.left < a.left ? b : a;
    const CpgGridColumnView& rc = b.left < a.left ? a : b;
    const int64_t lbw = LeftBorderWidth(), rbw = RightBorderWidth();
    const int64_t line = grid.GetColumnLineWidth(), gl = grid.GetLeftBorderWidth(),
                  gr = grid.GetRightBorderWidth();
    const int32_t adapt = grid.GetAdaptMode();
    int64_t x0 = lc.left, x1 = rc.right;
    CpgSection* s = section();
    // When the section prints the grid's border, the first column's left edge moves out by the
    // narrower of the two borders. With a control border of 256 and a grid border of 512, x0 moves
    // by 256; in a later column it moves by the column line width.
    if (gr > 0 && s && grid.SectionPrintsGridBorder(s)) {
        if (lbw > 0) x0 -= lc.first ? std::min(lbw, gl) : line;
        if (rbw == 0)
            x1 -= std::min(gr, line);
        else if (rc.last)
            x1 += adapt != 3 ? rbw : std::max(gr, line);
    } else {
        // The control's border lines fall on the grid lines.
        if (lbw > 0) x0 -= lc.first ? gl : line;
        // Without a right border of its own, the control stops short of the column line: with a
        // line of 256, a right edge at 5120 becomes 4864. The last column has no such line to its
        // right and keeps its edge.
        if (rbw == 0) {
            if (!rc.last) x1 -= line;
        } else if (rc.last && adapt != 3) {
            // Adds just what the grid's right border has beyond a column line: 512 against 256
            // gives 256, and a border no wider than the line gives 0.
            x1 += gr - std::min(gr, line);
        }
    }
    const bool outsideGrid = !control_.IsInsideDetailGrid();
    // Column positions count from the grid's left edge, so a control outside the grid needs that
    // edge added to share the page's coordinates.
    if (outsideGrid) {
        x0 += grid.GetGridLeft();
        x1 += grid.GetGridLeft();
    }
    // The width is taken before either edge moves; sides 1 and 2 keep it and move the control to
    // one column edge, while the default stretches the control over the columns.
    const int64_t w = int64_t{rect.right} - rect.left;
    switch (control_.AlignColumnSide) {
    case 1:
        rect.left = static_cast<int32_t>(x0);
        rect.right = static_cast<int32_t>(x0 + w);
        break;
    case 2:
        rect.right = static_cast<int32_t>(x1);
        rect.left = static_cast<int32_t>(x1 - w);
        break;
    default:
        rect.left = static_cast<int32_t>(x0);
        rect.right = static_cast<int32_t>(x1);
        // In these modes the grid's columns are spread over segments. One anchor column in the
        // current segment is enough to show the control, moved left by the part offset. Otherwise
        // it is emptied, except in modes 7 and 8 when its left column is a fixed one, where it
        // stays unmoved.
        if (adapt >= 5 && adapt <= 8 && outsideGrid && grid.HasSegments()) {
            if (grid.IsColumnInCurrentSegment(lc.index) ||
                grid.IsColumnInCurrentSegment(rc.index)) {
                const int32_t offset = grid.GetPartOffset();
                rect.left -= offset;
                rect.right -= offset;
            } else if (!((adapt == 7 || adapt == 8) && lc.index < grid.GetFixCols())) {
                rect.left = rect.right = 0;
                return false;
            }
        }
        break;
    }
    return true;
}

// Works out rect within the cell rectangle c in a fixed order: design position, then column
// anchors or docking, then anchor resizing, then centring. Later steps start from the rectangle
// the earlier ones left.
void CpgControl::Place(const RECT& c, int32_t allowance, int32_t growth, RECT* dockArea) {
    // Must come before left is read, since an unresolved column name replaces left with the
    // off-page position.
    if (!anchorsResolved_) ResolveColumnAnchors();
    // The sum is made in 64 bits and clamped because left may be the off-page position; a plain
    // 32-bit addition could overflow.
    rect.left = static_cast<int32_t>(std::clamp<int64_t>(int64_t{c.left} + left, INT32_MIN,
                                                         INT32_MAX));
    rect.right = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t{rect.left} + width, INT32_MIN, INT32_MAX));
    // The current shift is part of the top, so placing a shifted control again does not lose its
    // displacement.
    rect.top = c.top + shift + top;
    rect.bottom = rect.top + currentHeight;
    const int32_t dock = control_.Dock;
    if (!hasColumnAnchor) {
        if (dock != 0) {
            RECT local = c;
            // The area left after docking is written back at the end, so controls placed one after
            // another with the same dockArea share the space. Without one, a local copy takes the
            // change and c stays intact.
            RECT& area = dockArea ? *dockArea : local;
            VXRect vr = ToVXRect(rect), va = ToVXRect(area);
            DockControlRect(vr, dock, va);
            rect = ToRect(vr);
            area = ToRect(va);
        }
    } else if (IpgGridGeometry* grid = GridGeometry()) {
        if (!PlaceByColumns(*grid)) return;
    }
    if (dock != vxdsFill) {
        VXRect vr = ToVXRect(rect);
        // Anchor resizing waits until a height has been recorded, which the first full Place does
        // at its end. A growing control is also skipped once its own growth reaches the cell's:
        // grown by 512 in a cell grown by 512, it needs no further stretching.
        if (control_.Anchor > 3 && measuredHeight != kUnmeasured &&
            (!canGrow || int64_t{currentHeight} - designHeight < growth))
            ApplyAnchorResize(vr, control_.Anchor, dock, allowance, growth);
        if (control_.Center != 0 && !hasColumnAnchor)
            CenterRectIn(vr, control_.Center, false, ToVXRect(c));
        rect = ToRect(vr);
    }
    if (measuredHeight == kUnmeasured) measuredHeight = rect.bottom - rect.top;
}

void CpgControl::Shift(int32_t dy) {
    // A docked control is placed in the grown cell already: moving it again would push a
    // control docked to the bottom out of its cell.
    if (control_.Dock != 0) return;
    // dy is the total displacement, not a step: after Shift(256), Shift(640) moves the control by
    // 384, and repeating Shift(640) moves it by nothing.
    const int32_t delta = dy - shift;
    rect.top += delta;
    rect.bottom += delta;
    shift = dy;
}

// Takes the shift back out of rect and returns both heights to the design height. The size cache
// stays, so a record measured before can still be restored by its key.
void CpgControl::ResetLayout() {
    rect.top -= shift;
    rect.bottom -= shift;
    shift = 0;
    measuredHeight = designHeight;
    currentHeight = designHeight;
}

// Takes over a height an earlier Measure stored for the current record, without measuring the
// content; with no key or no entry, nothing changes.
void CpgControl::RestoreCachedHeight() {
    int32_t h = 0;
    const int64_t key = GetCacheKey();
    if (key != 0 && HasCachedSize(key, h)) {
        currentHeight = h;
        rect.bottom = rect.top + h;
    }
}

// Sets the control's height for the current record: from the cache if possible, else from the
// content. A control that can neither grow nor shrink returns at once with rect untouched.
void CpgControl::Measure() {
    if (!canGrow && !canShrink) return;
    const int64_t key = GetCacheKey();
    int32_t cached = 0;
    if (key != 0 && HasCachedSize(key, cached)) {
        currentHeight = cached;
        rect.bottom = rect.top + currentHeight;
        return;
    }
    // Without a key the output pass cannot look up the earlier result, so it keeps the current
    // height instead of measuring again.
    if (key == 0 && engine().IsOutputPass()) {
        rect.bottom = rect.top + currentHeight;
        return;
    }
    // Starts from the base height rather than the last record's result, so growth does not carry
    // over from one record to the next.
    currentHeight = measuredHeight == kUnmeasured ? designHeight : measuredHeight;
    if (control_.Visible) {
        const CpgSize size = MeasureContent();
        // Growing and shrinking are allowed separately. From a base of 5120, content of 7680 needs
        // canGrow to take effect; content of 2560 leaves 5120 standing unless canShrink is set.
        if ((canGrow && size.height > currentHeight) || (canShrink && size.height < currentHeight))
            currentHeight = size.height;
        if (size.width > 0) rect.right = rect.left + size.width;
    }
    rect.bottom = rect.top + currentHeight;
    // Hidden controls are stored too, with their base height.
    if (key != 0) SizeCache()[key] = currentHeight;
}

// Clips to the band vertically and leaves the sides alone. For a control wholly outside the band,
// bottom comes out above top, so callers must compare the two.
RECT CpgControl::GetVisibleRect() const {
    RECT r = rect;
    const RECT& clip = engine().GetBandClip();
    r.top = std::max(r.top, clip.top);
    r.bottom = std::min(r.bottom, clip.bottom);
    return r;
}

bool CpgControl::IsShownInPass() const {
    // A PrintType equal to the pass's generate style is enough by itself; Visible counts just in
    // passes that draw everything.
    return (control_.Visible && engine().DrawsEverything()) ||
           engine().GetGenerateStyle() == control_.PrintType;
}

void CpgControl::DrawContent() {
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g) return;
    CvxModelGraphics model(*g);
    auto drawDefault = [&] { control_.DrawContent(model, control_.CalcContentRect(ToVXRect(rect))); };
    if (control_.CustomDraw) {
        // The template's custom draw event draws in place of the control; its script may ask
        // for the default drawing.
        if (CVXReport* report = control_.GetOwnerReport()) {
            // The scope makes drawDefault available to the script and has to live until the event
            // returns. The lambda refers to the local model, so it must not be kept beyond this
            // call.
            CVXGraphics::DefaultDrawingScope scope(*report->GetGraphicsObject(), &control_,
                                                   drawDefault);
            report->FireControlCustomDraw(&control_, &model, ToVXRect(rect));
        }
        return;
    }
    drawDefault();
}

void CpgControl::DrawBorderAround(const RECT& r) {
    if (CvxMetaPageGraphics* g = GetRecorder()) g->DrawBorder(r, control_.Border);
}

// Draws background, content and border with the recorder's state changed for the time of the call.
// A decision of 2 moves the band by offset while drawing; both the normal and the exception path
// must undo the move and the colours, or what is drawn next would inherit them.
inline void CpgControl::DrawFramed(bool split, int32_t decision, int32_t offset) {
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g) return;
    if (decision == 2) engine().ShiftBand(0, offset);
    VXDrawingState& state = g->state();
    const COLORREF savedText = state.textColor;
    const COLORREF savedFill = state.fillColor;
    // The page recorder paints the background and the border; the cell recorder takes the
    // back colour as the colour of the control's cell.
    const bool page = g->GetDeviceType() == kDevicePageRecorder;
    try {
        if (control_.BackStyle != vxbkTransparent) {
            if (page)
                g->FillBackRect(ToRect(control_.GetInnerRect(ToVXRect(rect))), control_.BackColor);
            else
                state.fillColor = control_.BackColor;
        }
        // A fore colour of 0 leaves the recorder's text colour in force.
        if (control_.ForeColor != 0) state.textColor = control_.ForeColor;
        DrawContent();
        if (page && HasBorder()) {
            if (split && decision != 2) {
                // Each page shows a closed frame around its part of the control.
                const RECT v = GetVisibleRect();
                // The frame is left out where the visible part has no room between its edges: with
                // 256 above and 256 below, a part of 512 or less gets none. With decision 2 the
                // border goes around the whole rectangle instead.
                if (int64_t{v.bottom} - v.top > int64_t{control_.Border.GetTopWidth()} +
                                                     control_.Border.GetBottomExtent())
                    DrawBorderAround(v);
            } else {
                DrawBorderAround(rect);
            }
        }
    } catch (...) {
        state.textColor = savedText;
        if (!page) state.fillColor = savedFill;
        if (decision == 2) engine().ShiftBand(0, -offset);
        throw;
    }
    state.textColor = savedText;
    if (!page) state.fillColor = savedFill;
    if (decision == 2) engine().ShiftBand(0, -offset);
}

// Draws the control if it touches the band. The split decision is needed just for the single
// control of a grid cell in a split section, if it cannot span pages; the others are drawn where
// they stand.
void CpgControl::Output() {
    if (!IntersectsBandClip(rect)) return;
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g) return;
    CpgSection* s = section();
    const bool split = s && s->splitIndex() >= 0;
    if (split && cell_.IsGridCell() && cell_.controls.size() == 1 && !CanSpanPages() &&
        g->GetDeviceType() == 0) {
        int32_t offset = 0, decision;
        // A control taller than half its cell is tested by itself, a smaller one through its cell.
        // In a cell of 10240, a height of 6000 takes the first way and 5000 the second.
        if (2 * (int64_t{rect.bottom} - rect.top) > int64_t{cell_.rect.bottom} - cell_.rect.top)
            decision = CheckFitOnPage(offset);
        else
            decision = cell_.CheckSplitAtBand(rect.top, rect.bottom, offset);
        // With a decision of 1 nothing is drawn in this band.
        if (decision == 1) return;
        DrawFramed(true, decision, offset);
        return;
    }
    DrawFramed(split, 0, 0);
}

void CpgControl::OutputInCell() {
    if (!IsShownInPass()) return;
    const int64_t key = GetCacheKey();
    // Counts repeated outputs under one record key: 0 for the first, 1 for the second, and back to
    // 0 when the key changes.
    if (key == lastKey) {
        ++outputCount;
    } else {
        lastKey = key;
        outputCount = 0;
    }
    CvxMetaCellGraphics* cells = engine().GetCellRecorder();
    if (!cells) {
        Output();
        return;
    }
    // The cell recorder records what it is told this control draws.
    CpgControl* previous = cells->currentPageObject();
    // The former object is put back afterwards, also on an exception, so that a control drawn
    // inside another's output hands the recorder back to the outer one.
    cells->SetCurrentPageObject(this);
    try {
        OutputCells(*cells);
    } catch (...) {
        cells->SetCurrentPageObject(previous);
        throw;
    }
    cells->SetCurrentPageObject(previous);
}

void CpgControl::OutputCells(CvxMetaCellGraphics& cells) {
    // Mode 0 goes the ordinary way through Output, where the recorder turns the drawing calls into
    // cells.
    if (GetCellExportMode() == 0) {
        Output();
        return;
    }
    // A graphic control is a picture cell, for writers that take pictures.
    if (!cells.writer().PictureCells() || !IntersectsBandClip(rect)) return;
    if (CVXPictureBox* box = control_.AsPictureBox()) {
        int32_t systemImage = 0;
        CVXPicture* picture = box->GetRecordPicture(systemImage);
        // A system image counts as type 0, so it is not passed on as bytes but drawn into an image
        // below.
        const int32_t type = picture && systemImage == 0 ? picture->GetImageType() : 0;
        // JPEG and PNG bytes go to the writer unchanged, metafile bytes just when it takes them;
        // that avoids drawing and encoding the picture again.
        if (type == 3 || type == 4 || (type == 10 && cells.writer().TakesMetafiles())) {
            cells.AddPictureDataCell(picture->GetBytes(), picture->GetByteCount(), type);
            return;
        }
    }
    // A pure text export skips the drawing but still reports the cell, with a null image.
    const std::unique_ptr<CvxImage> image =
        cells.writer().options().onlyExportPureText ? nullptr : RenderToImage();
    cells.AddPictureCell(image.get());
}

bool CpgControl::IsSoleFillControl() const {
    return cell_.IsGridCell() && cell_.SingleFillControl() == this;
}

RECT CpgControl::GetExportRect() const {
    RECT r = rect;
    if (!IsSoleFillControl()) return r;
    // The sole control filling a grid cell takes the cell's lines: its cell's own border, or
    // the grid's column line on its left and row line below.
    const auto* gridCell = dynamic_cast<const CpgCellBase*>(&cell_);
    const CVXCellBase* model = gridCell ? gridCell->cellTemplate() : nullptr;
    const CVXBorder* own = model && model->BorderCustom ? model->GetBorder() : nullptr;
    // The cell's own border replaces the grid lines instead of adding to them. Right and bottom
    // include the shadow: a pen of 1 with a shadow of 3 moves the right edge by 1024.
    if (own) {
        const CVXBorder& b = *own;
        r.left -= SideWidth(b, CVXBorder::kSideLeft, false);
        r.top -= SideWidth(b, CVXBorder::kSideTop, false);
        r.right += SideWidth(b, CVXBorder::kSideRight, true);
        r.bottom += SideWidth(b, CVXBorder::kSideBottom, true);
    } else if (gridCell && gridCell->IsFreeGridCell()) {
        int32_t colLine = 0, rowLine = 0;
        FreeGridLineWidths(*gridCell, colLine, rowLine);
        r.left -= colLine;
        r.bottom += rowLine;
    } else if (const IpgGridGeometry* grid = GridGeometry()) {
        r.left -= std::max(0, grid->GetColumnLineWidth());
        r.bottom += grid->GetRowLineWidth();
    }
    return r;
}

// ---- Graphic controls ---------------------------------------------------------------------------

std::unique_ptr<CvxImage> CpgGraphicControl::RenderToImage() {
    // In a split section the image is sized by the part visible in this band, otherwise by the
    // whole control. An empty rectangle falls back to GetDrawRect, which gives it some extent.
    CpgSection* s = section();
    RECT r = s && s->splitIndex() >= 0 ? GetVisibleRect() : rect;
    if (r.left >= r.right || r.top >= r.bottom) r = GetDrawRect();
    // One image pixel per page pixel, scaled down to the largest image the image kit makes.
    const double w = std::max(1.0, std::floor((int64_t{r.right} - r.left) / 256.0 + 0.5));
    const double h = std::max(1.0, std::floor((int64_t{r.bottom} - r.top) / 256.0 + 0.5));
    // The first limit keeps both sides within the largest side, the second keeps the area within
    // the pixel limit. The root is taken because the scale applies to both sides: four times too
    // many pixels give 0.5.
    double scale = std::min({1.0, CvxImage::kMaxSide / w, CvxImage::kMaxSide / h});
    scale = std::min(scale, std::sqrt(static_cast<double>(CvxImage::kMaxPixels) / (w * h)));
    const int iw = std::max(1, static_cast<int>(w * scale));
    const int ih = std::max(1, static_cast<int>(h * scale));
    CVXReport* report = control().GetOwnerReport();
    CvxCairoImageGraphics g(report ? &report->GetFontPool() : nullptr, iw, ih);
    if (scale < 1.0) g.Scale(scale, scale);
    // The rectangle is in unscaled page units; the scale set above brings it down to the image
    // size.
    g.FillBackRect(RECT{0, 0, static_cast<int32_t>(w * 256), static_cast<int32_t>(h * 256)},
                   control().GetEffectiveBackColor());
    CVXControl& templ = control();
    const VXRect inner = templ.GetInnerRect(ToVXRect(rect));
    // Moves the origin so that the control's inner top left corner falls on the image's corner,
    // since the content is drawn in page coordinates.
    g.OffsetOrigin(-inner.left, -inner.top);
    if (marvane::CmvFont* f = templ.Font.GetEffectiveFont()) g.state().font = f;
    CvxModelGraphics model(g);
    templ.DrawContent(model, templ.CalcContentRect(ToVXRect(rect)));
    return g.CopyToCxImage();
}

RECT CpgGraphicControl::GetDrawRect() const {
    RECT r = rect;
    // At least 8 units, 1/32 of a pixel, in both directions, so that the result is not empty.
    r.right = std::max(r.right, r.left + 8);
    r.bottom = std::max(r.bottom, r.top + 8);
    return r;
}

CpgSize CpgPictureBox::MeasureContent() {
    CVXPictureBox* box = control().AsPictureBox();
    // Reporting the present size makes Measure see no reason to change the width.
    if (!box) return {rect.right - rect.left, rect.bottom - rect.top};
    const VXSize size = box->CalcGrowSize(VXRect{rect.left, rect.top, rect.right, rect.bottom});
    return {size.cx, size.cy};
}

RECT CpgLine::GetDrawRect() const {
    RECT r = rect;
    const CVXLine* line = control().AsLine();
    // A pen of 0.5 gives 128 units; a pen of zero still gives 1, and without a line model one
    // pixel is assumed.
    const int32_t pen = line ? std::max(1, static_cast<int32_t>(line->Pen.Width * 256 + 0.5)) : 256;
    // A line along one axis has a flat rectangle: it grows by the pen width.
    if (r.right - r.left < pen) r.right = r.left + pen;
    if (r.bottom - r.top < pen) r.bottom = r.top + pen;
    return r;
}

// Replaces the base output: no split decision, background, frame or custom draw event. The
// rectangle is grown by one unit for the band test because a horizontal or vertical line may have
// no extent in one direction.
void CpgLine::Output() {
    const RECT grown{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
    if (!IntersectsBandClip(grown)) return;
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g) return;
    CvxModelGraphics model(*g);
    control().DrawContent(model, VXRect{rect.left, rect.top, rect.right, rect.bottom});
}

void CpgBarcode::DrawContent() {
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g) return;
    marvane::CmvFont* previous = g->state().font;
    // The font has to be in the recorder's state before the base draws, and is put back on both
    // paths so that later controls do not pick it up.
    if (marvane::CmvFont* f = control().Font.GetEffectiveFont()) g->state().font = f;
    try {
        CpgControl::DrawContent();
    } catch (...) {
        g->state().font = previous;
        throw;
    }
    g->state().font = previous;
}

CpgChart::~CpgChart() {
    // The generator closes the chart's recordset when it goes, so it must not outlive the chart's
    // model.
    if (CVXChart* chart = control().AsChart()) chart->CloseRecordset();
}

void CpgChart::Prepare() {
    control().EnsurePrepared();
}

void CpgChart::DrawContent() {
    // The reset comes before the base drawing so that each draw starts without the index cached by
    // the last one.
    if (CVXChart* chart = control().AsChart()) chart->ResetCachedIndex();
    CpgControl::DrawContent();
}

void CpgNullControl::DrawContent() {
    CvxMetaPageGraphics* g = GetRecorder();
    if (!g) return;
    CVXTextBox* box = control().AsTextBox();
    if (!box) return;
    marvane::CmvFont* previous = g->state().font;
    if (marvane::CmvFont* f = ResolveTextBoxFont(*box)) g->state().font = f;
    const VXRect content = control().CalcContentRect(VXRect{rect.left, rect.top, rect.right,
                                                            rect.bottom});
    // Sends an empty text, so the recorder still gets the box's rectangle, font and format
    // although there is nothing to read.
    g->DrawFormatText(u"", 0, RECT{content.left, content.top, content.right, content.bottom},
                      box->TextFormat);
    g->state().font = previous;
}

// ---- Composites ---------------------------------------------------------------------------------

CpgCompositControl::CpgCompositControl(CpgCellRoot& cell, CVXControl& control)
    : CpgControl(cell, control) {}

CpgCompositControl::~CpgCompositControl() = default;

CpgSimpleCompositControl::CpgSimpleCompositControl(CpgCellRoot& cell, CVXControl& control)
    : CpgCompositControl(cell, control) {}

CpgSimpleCompositControl::~CpgSimpleCompositControl() = default;

// ---- Factory ------------------------------------------------------------------------------------

std::unique_ptr<CpgControl> CreateControlGenerator(CpgCellRoot& cell, CVXControl& control) {
    // Chooses the generator by the model's type number. An unlisted type, such as 6, gives null,
    // which the caller has to handle.
    switch (control.GetControlType()) {
    case 1:  // static box
    case 3:  // system variable box
    case 4:  // field box
    case 5:  // summary box
        return std::make_unique<CpgTextBox>(cell, control);
    case 2: return std::make_unique<CpgShapeBox>(cell, control);
    case 7: return std::make_unique<CpgPictureBox>(cell, control);
    case 8: return std::make_unique<CpgMemoBox>(cell, control);
    case 10: return std::make_unique<CpgLine>(cell, control);
    case 11: return std::make_unique<CpgChart>(cell, control);
    case 12: return std::make_unique<CpgBarcode>(cell, control);
    case 14: return std::make_unique<CpgCharGridBox>(cell, control);
    case 9: return std::make_unique<CpgSubReport>(cell, control);
    case 13: return std::make_unique<CpgFreeGrid>(cell, control);
    default: return nullptr;
    }
}

}  // namespace vexil
