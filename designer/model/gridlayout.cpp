// The detail grid's bands laid out across the design surface: the grid's border widths, the
// cells of the column bands and the multi-level title, the group bands, scrolling by whole
// columns and the hit test of column edges for resizing.
#include <algorithm>
#include <cmath>

#include "designer/model/controls.h"
#include "designer/model/detailgrid.h"
#include "designer/model/host.h"
#include "engine/model/values/enums.h"
#include "render/graphics/graphics.h"

namespace vexil {

namespace gridlayout_detail {

// Pen widths and indents are pixels at zoom 1: units = round(width x 256).
int32_t Units(double pixels) {
    // Adding a half and truncating rounds to nearest for widths of zero or more: 1 pixel gives 256
    // units, 1.5 gives 384. The callers pass pen widths, indents and the shadow width, so the
    // measuring and painting code here share one rounding and their edges meet.
    return static_cast<int32_t>(pixels * 256.0 + 0.5);
}

// In design units, because HitColumnEdge compares after taking the zoom out of the mouse position.
// The reach on screen therefore grows with the zoom: 6 pixels at zoom 2.
constexpr int32_t kEdgeReach = 768;  // 3 pixels at zoom 1

// Lays out a title cell at (x, y) over `height`; the width it takes.
int32_t LayoutTitleCell(CDSColumnTitle& band, CDSColumnTitleCell& cell, int32_t height, int32_t x,
                        int32_t y, bool force) {
    // A leaf fills all the height left to it, so a column without a group above it spans every
    // title row. A leaf with no column gets width 0 and does not move its neighbours.
    if (!cell.IsGroup()) {
        const int32_t width = cell.GetColumn() ? cell.GetColumn()->Width.device : 0;
        cell.SetCellRect(x, y, width, height, force);
        return width;
    }
    // A group takes its own height when one is set, otherwise an equal share of the band: 1536
    // units over 3 title rows give 512. The max keeps the division valid when the row count is 0.
    const int32_t own = cell.Height.device > 0
                            ? cell.Height.device
                            : band.Height.device / std::max(1, band.GetTitleRowCount());
    int32_t width = 0;
    // Children stand side by side below the group's own strip, each starting where the previous
    // one ended. A group at x 256 over columns of 1000 and 600 puts them at 256 and 1256 and
    // returns 1600.
    for (CDSColumnTitleCell* child : cell.Children())
        width += LayoutTitleCell(band, *child, height - own, x + width, y + own, force);
    // Placed after the children, since a group's width is only known as the sum of theirs.
    cell.SetCellRect(x, y, width, own, force);
    return width;
}

CVXPen PenOf(const DSPen& pen) {
    CVXPen p;
    CopyPenToEngine(pen, p);
    return p;
}

// The right edge of the content band's last cell; 0 without cells.
int32_t ContentRight(const CDSDetailGrid& grid) {
    // Reads the rectangle of the last cell, so the content band must have been laid out before
    // anything is painted against this edge. The value already includes the horizontal scrolling,
    // because LayoutCells starts its cells at the scrolled position.
    const CDSColumnContent& band = grid.GetContentBand();
    const int32_t count = band.GetCellCount();
    return count == 0 ? 0
                      : static_cast<CDSCellBase*>(band.GetCell(count - 1))->GetOuterRect().right;
}

// Design units as window pixels at the zoom (rounded half up).
int32_t ToPixels(int32_t units, double zoom) {
    return static_cast<int32_t>(units / 256.0 * zoom + 0.5);
}

// Used directly in window pixels and never multiplied by the zoom, so the ruler keeps its height
// while its columns scale.
constexpr int32_t kRulerHeight = 24;  // pixels

// The band's window rectangle with the width of `units` design units.
VXRect WithWidth(VXRect rect, int32_t units, const CDSReport& report) {
    rect.right = rect.left + ToPixels(units, report.GetZoom());
    return rect;
}

}  // namespace gridlayout_detail

using namespace gridlayout_detail;

// ---- The grid's measures ------------------------------------------------------------------------

int32_t CDSDetailGrid::GetLeftBorderWidth() const {
    // Bit 1 of each style mask stands for the left side. The inner indent counts only together
    // with the inner line: an outer pen of 1 pixel, an indent of 2 and an inner pen of 1 make 256
    // + 512 + 256 = 1024 units. PaintGridBorders must place its lines by the same sums.
    int32_t width = 0;
    if (Border.styles & 1) width += Units(Border.pen.width);
    if (Border.innerStyles & 1) width += Units(Border.innerIndent) + Units(Border.innerPen.width);
    return width;
}

// Bit 4 is the right side. The shadow is added here and not on the left, because it is painted
// along the right edge only.
int32_t CDSDetailGrid::GetRightBorderWidth() const {
    int32_t width = 0;
    if (Border.styles & 4) width += Units(Border.pen.width);
    if (Border.innerStyles & 4) width += Units(Border.innerIndent) + Units(Border.innerPen.width);
    if (Border.shadow) width += Units(Border.shadowWidth);
    return width;
}

// The unscrolled width over all columns, hidden ones included, since Visible is not looked at. One
// column line comes off the sum whatever the number of columns: two of 1000 with a 256 line and no
// borders make 1744.
int32_t CDSDetailGrid::GetTotalWidth() const {
    int32_t width = GetLeftBorderWidth() + GetRightBorderWidth();
    for (const auto& column : columns_) width += column->Width.device;
    if (ShowColLine) width -= Units(ColLinePen.width);
    return width;
}

// Sums the columns standing before the first visible one, in the order of the content cells. The
// min keeps the loop within the band when the index is beyond its cells. With widths 1000, 600 and
// 800 and index 2 the result is 1600, which the layout code subtracts from its starting x.
int32_t CDSDetailGrid::GetScrolledWidth() const {
    const int32_t count = std::min(firstVisibleColumn_, content_->GetCellCount());
    int32_t width = 0;
    for (int32_t i = 0; i < count; ++i)
        if (CDSColumn* column = static_cast<CDSColumnCell*>(content_->GetCell(i))->GetColumn())
            width += column->Width.device;
    return width;
}

// A LayoutWidth of zero or more replaces the paper's measure, so 0 is a real width; only a
// negative value means paper less margins.
int32_t CDSDetailGrid::GetUsablePageWidth() const {
    return report_.LayoutWidth >= 0
               ? report_.LayoutWidth
               : report_.GetHorizontalPaperExtent() - report_.GetLayoutLeftMargin() -
                     report_.GetLayoutRightMargin();
}

// The gaps lie between the columns, one fewer than the columns: 10000 usable units, 3 columns and
// a spacing of 200 give (10000 - 400) / 3 = 3200. The max guards the division against a count of
// 0.
int32_t CDSDetailGrid::GetPageColumnWidth() const {
    const int32_t count = std::max(1, PageColumnCount);
    return (GetUsablePageWidth() - (count - 1) * PageColumnSpacing.device) / count;
}

int32_t CDSDetailGrid::GetGroupBandWidth() const {
    return PageColumnGroupNA ? GetUsablePageWidth() : GetPageColumnWidth();
}

// Scrolls by whole columns and as little as it can. A column cut off on the left becomes the first
// visible one; one past the right edge makes leading columns give way until enough width is freed.
// A column without a content cell in the band changes nothing.
void CDSDetailGrid::EnsureColumnVisible(const CDSColumn& column) {
    const CDSColumnContentCell* cell = column.GetContentCell();
    const int32_t position = cell ? content_->IndexOfCell(*cell) : -1;
    if (position < 0) return;
    const int32_t left = GetLeftBorderWidth();
    const int32_t cellLeft = left - GetScrolledWidth() + column.GetLeftOffset();
    const int32_t cellRight = cellLeft + column.Width.device;
    int32_t first = firstVisibleColumn_;
    if (left > cellLeft) {
        first = position;
    } else if (const int32_t width = GetPageColumnWidth(); width < cellRight) {
        // Stops at the last column, so at least one stays in view. With a view of 5000, four
        // columns of 2000, no border and no scrolling, showing the fourth needs 8000 - 5000 =
        // 3000; two columns free 4000, so the first visible index becomes 2.
        const int32_t last = content_->GetCellCount() - 1;
        for (int32_t sum = 0; sum < cellRight - width && first < last; ++first)
            if (CDSColumn* c = static_cast<CDSColumnCell*>(content_->GetCell(first))->GetColumn())
                sum += c->Width.device;
    }
    SetFirstVisibleColumn(first);
}

// The ruler adds its height only when the host's option is on and the grid is expanded; without a
// host there is no ruler. The test has to agree with PlaceColumnRuler, or space and ruler part.
int32_t CDSDetailGrid::GetBandHeight() const {
    const bool ruler = GetHost() && (GetHost()->GetOptions() & vxdoShowDetailGridColumnRuler);
    return GetTitleBarHeight() + (ruler && IsExpanded() ? kRulerHeight : 0);
}

// In page design view the ruler starts at the left margin, directly at y, and shows even for a
// collapsed grid. Otherwise it sits below the title bar: y 100 with a bar of 20 gives 120 to 144.
// The placement is stored and returned even while no ruler view exists.
DSWindowPlacement CDSDetailGrid::PlaceColumnRuler(int32_t y) {
    rulerTop_ = y;
    const bool pageDesign = InPageDesignView();
    const int32_t x = pageDesign ? ToPixels(report_.GetLayoutLeftMargin(), report_.GetZoom()) : 0;
    const int32_t top = y + (pageDesign ? 0 : GetTitleBarHeight());
    const bool ruler = GetHost() && (GetHost()->GetOptions() & vxdoShowDetailGridColumnRuler);
    const DSWindowPlacement placement{
        {x, top, x + ToPixels(GetPageColumnWidth(), report_.GetZoom()), top + kRulerHeight},
        ruler && (IsExpanded() || pageDesign)};
    SetPlacement(placement);
    if (rulerView_) rulerView_->SetPlacement(placement.rect, placement.shown);
    return placement;
}

// Computes the column's left edge as LayoutCells does, border less scrolling plus offset, so the
// strip repainted on the ruler matches the cell beneath it.
void CDSDetailGrid::InvalidateColumnOnRuler(const CDSColumn& column) const {
    if (!rulerView_) return;
    const double zoom = report_.GetZoom();
    const int32_t left = GetLeftBorderWidth() - GetScrolledWidth() + column.GetLeftOffset();
    rulerView_->InvalidateRect(
        {ToPixels(left, zoom), 0, ToPixels(left + column.Width.device, zoom), kRulerHeight}, false);
}

void CDSColumn::RepaintSelection() {
    grid_.InvalidateColumnOnRuler(*this);
}

// The inner max makes the upper bound 0 for a grid without columns, as clamp needs a bound not
// below the lower one. With 5 columns an index of 9 becomes 4. An unchanged index returns early
// and repaints nothing.
void CDSDetailGrid::SetFirstVisibleColumn(int32_t index) {
    const int32_t clamped = std::clamp(index, 0, std::max(0, GetColumnCount() - 1));
    if (clamped == firstVisibleColumn_) return;
    firstVisibleColumn_ = clamped;
    InvalidateBands();
}

// ---- Column bands -------------------------------------------------------------------------------

int32_t CDSColumnSection::GetTitleBarHeight() const {
    return grid_.IsExpanded() ? CDSWinSection::GetTitleBarHeight() : 0;
}

bool CDSColumnSection::IsWindowShown() const {
    return (IsExpanded() && grid_.IsExpanded()) || InPageDesignView();
}

VXRect CDSColumnSection::ComputeWindowRect(int32_t y) const {
    return WithWidth(CDSWinSection::ComputeWindowRect(y), grid_.GetPageColumnWidth(), GetReport());
}

// Starts left of the window when scrolled: a border of 256 and 1600 scrolled put the first cell at
// -1344. Path kind 13 is laid out as a flat row of cells; any other kind is cast to the title band
// and laid out as a tree, so this must run on those two bands only.
void CDSColumnSection::LayoutCells(bool force) {
    int32_t x = grid_.GetLeftBorderWidth() - grid_.GetScrolledWidth();
    if (GetPathKind() == 13) {
        for (auto& cell : cells_) {
            auto& c = static_cast<CDSColumnCell&>(*cell);
            const int32_t width = c.GetColumn() ? c.GetColumn()->Width.device : 0;
            c.SetCellRect(x, 0, width, Height.device, force);
            x += width;
        }
    } else {
        auto& band = static_cast<CDSColumnTitle&>(*this);
        for (CDSColumnTitleCell* cell : band.TopLevel())
            x += LayoutTitleCell(band, *cell, Height.device, x, 0, force);
    }
    // Cleared last, once the cells stand at their new places.
    ClearRelayoutMark();
}

// Rounds the height down to a multiple of the title rows, so that the equal shares in
// LayoutTitleCell leave no remainder: 1000 over 3 rows becomes 999. The base class is called
// afterwards and so sees the final height.
void CDSColumnTitle::OnHeightChanged() {
    const int32_t rows = std::max(1, rowCount_);
    if (Height.device % rows != 0)
        Height.SetDeviceY(Height.device - Height.device % rows, GetReport().GetUnitFactors());
    CDSSection::OnHeightChanged();
}

// Takes window pixels and turns them into design units: x 100 at zoom 2 is 12800. The cells are
// searched from the last to the first, so where edges coincide the later cell wins; a content
// column of width 0 can thus still be grabbed and widened.
CDSColumnCell* CDSColumnSection::HitColumnEdge(int32_t x, int32_t y) const {
    if (grid_.IsLayoutLocked()) return nullptr;
    const double zoom = GetReport().GetZoom();
    const auto ux = static_cast<int32_t>(x * 256.0 / zoom + 0.5);
    const auto uy = static_cast<int32_t>(y * 256.0 / zoom + 0.5);
    for (auto it = cells_.rbegin(); it != cells_.rend(); ++it) {
        const VXRect r = (*it)->GetRect();
        if (ux >= r.right - kEdgeReach && ux <= r.right + kEdgeReach && uy >= r.top &&
            uy <= r.bottom)
            return static_cast<CDSColumnCell*>(it->get());
    }
    return nullptr;
}

// A title group has no column of its own, so the search goes down through the last child each
// time: the group's right edge is that of its last leaf. Null for a group without children.
CDSColumn* CDSColumnCell::GetCellColumn() const {
    if (column_) return column_;
    const auto* cell = static_cast<const CDSColumnTitleCell*>(this);
    while (cell && cell->IsGroup()) {
        if (cell->Children().empty()) return nullptr;
        cell = cell->Children().back();
    }
    return cell ? cell->GetColumn() : nullptr;
}

// Measures from the content cell, so dragging a title group's edge resizes only its last column.
// The line is held at the cell's left edge before snapping, and the width at 0 after it, because
// snapping may still move the line further left. False means there was no column to resize.
bool CDSColumnSection::ResizeColumnAt(CDSColumnCell& edge, int32_t lineX) {
    CDSColumn* column = edge.GetCellColumn();
    if (!column || !column->GetContentCell()) return false;
    const int32_t left = column->GetContentCell()->GetRect().left;
    const int32_t line = std::max(lineX, left);
    const int32_t width = std::max(0, GetReport().SnapToGridX(line) - left);
    column->SetWidthWithUndo(width);
    return true;
}

// ---- Painting -----------------------------------------------------------------------------------

void CDSDetailGrid::PaintGridBorders(int32_t width, int32_t height, int32_t contentRight,
                                     bool draw) const {
    // Works in the band's own coordinates. `draw` switches the border lines and the shadow, while
    // the background right of the cells is filled either way. The fill comes before the right-hand
    // lines, which would otherwise be painted over.
    CvxGraphicsBase* g = report_.GetPaintSurface();
    if (!g) return;
    const int32_t pen = Units(Border.pen.width);
    const int32_t inner = Units(Border.innerIndent) + Units(Border.innerPen.width);
    if (draw) {
        if (Border.styles & 1) {
            g->SetPen(PenOf(Border.pen));
            g->DrawInnerVertLine(0, 0, height);
        }
        if (Border.innerStyles & 1) {
            g->SetPen(PenOf(Border.innerPen));
            // The inner line moves in by the outer pen only when that line is drawn: pen 256 and
            // indent 512 put it at 768, or at 512 without the outer line.
            g->DrawInnerVertLine((Border.styles & 1 ? pen : 0) + Units(Border.innerIndent), 0,
                                 height);
        }
    }
    if (!report_.IsPageDesignView() && contentRight < width)
        g->FillRect({contentRight, 0, width, height}, BackColor);
    if (!draw) return;
    // The right side is built inwards from the edge: width 10000 less a shadow of 768 puts the
    // outer 256 line at 8976, and an indent of 512 with a 256 inner pen puts the inner line at
    // 8208.
    int32_t x = width;
    if (Border.shadow) {
        const int32_t shadow = Units(Border.shadowWidth);
        g->FillRect({width - shadow, 0, width, height}, Border.shadowColor);
        x -= shadow;
    }
    if (Border.styles & 4) {
        x -= pen;
        g->SetPen(PenOf(Border.pen));
        g->DrawInnerVertLine(x, 0, height);
    }
    if (Border.innerStyles & 4) {
        x -= inner;
        g->SetPen(PenOf(Border.innerPen));
        g->DrawInnerVertLine(x, 0, height);
    }
}

void CDSColumnSection::PaintContent() {
    // The grid's borders stand right of the last cell: the band's own window ends there.
    const int32_t width = grid_.GetPageColumnWidth();
    CvxGraphicsBase* g = GetReport().GetPaintSurface();
    if (g) g->PushClipRect({0, 0, width, Height.device});  // the band's window
    // Borders and background go first, so that the cells are drawn over them. The clip pushed
    // before must be popped on the same condition, a non-null surface.
    grid_.PaintGridBorders(width, Height.device, ContentRight(grid_), true);
    CDSMultiCellSection::PaintContent();
    if (g) g->PopClipRect();
}

// Paints in layers: the lines closing the cell on the right and below, then the grid's borders,
// then the cell's content. The lines stand just outside the cell's rectangle, and each is
// lengthened by the other's width so that the corner is filled.
void CDSGroupSection::PaintContent() {
    CDSDetailGrid& grid = group_.GetGrid();
    CvxGraphicsBase* g = GetReport().GetPaintSurface();
    const int32_t width = grid.GetGroupBandWidth();
    if (g) g->PushClipRect({0, 0, width, Height.device});  // the band's window
    if (g && PrintGridBorder) {
        const VXRect r = cell_->GetRect();
        const int32_t a = grid.ShowColLine ? Units(grid.ColLinePen.width) : 0;
        const int32_t c = grid.ShowRowLine ? Units(grid.RowLinePen.width) : 0;
        if (a > 0) {
            // A pen that is not solid leaves gaps, so white is laid beneath it first and nothing
            // painted earlier shows through.
            if (grid.ColLinePen.style != vxpsSolid)
                g->FillRect({r.right, r.top, r.right + a, r.bottom + c}, 0xFFFFFF);
            g->SetPen(PenOf(grid.ColLinePen));
            g->DrawInnerVertLine(r.right, r.top, r.bottom + c);
        }
        if (c > 0) {
            if (grid.RowLinePen.style != vxpsSolid)
                g->FillRect({r.left, r.bottom, r.right + a, r.bottom + c}, 0xFFFFFF);
            g->SetPen(PenOf(grid.RowLinePen));
            g->DrawInnerHorzLine(r.bottom, r.left, r.right + a);
        }
    }
    // A band across several page columns ends at the page's width less the scrolling; any other
    // ends with the last column.
    const int32_t right = grid.PageColumnGroupNA && grid.PageColumnCount > 1
                              ? width - grid.GetScrolledWidth()
                              : ContentRight(grid);
    grid.PaintGridBorders(width, Height.device, right, PrintGridBorder);
    CDSSingleCellSection::PaintContent();
    if (g) g->PopClipRect();
}

// Returns false when the header does not occupy columns or belongs to a page group, and has then
// drawn nothing. True without a surface, as there is nothing to draw on.
bool CDSGroupHeader::PaintOccupiedColumns() {
    if (!OccupyColumn || group_.PageGroup) return false;
    CvxGraphicsBase* g = GetReport().GetPaintSurface();
    if (!g) return true;
    CDSTrickCell& cell = GetTrickCell();
    const VXRect r = cell.GetRect();
    CDSDetailGrid& grid = group_.GetGrid();
    IDesignerHost* host = GetHost();
    const uint32_t grey = host ? host->GetSystemColor(17) : 0x6D6D6D;
    const RECT clip{r.left, r.top, r.right, r.bottom};
    // With SameAsColumn the whole cell is grey. Otherwise each column gets a strip over the cell's
    // height, in the header's back colour if it is in the list and grey if not. The clip keeps
    // scrolled columns from painting outside the cell.
    if (SameAsColumn) {
        g->FillRect(clip, grey);
    } else {
        g->PushClipRect(clip);
        const int32_t line = grid.ShowColLine ? Units(grid.ColLinePen.width) : 0;
        for (int32_t i = 0; i < grid.GetColumnCount(); ++i) {
            CDSColumn& column = grid.GetColumn(i);
            const CDSColumnContentCell* content = column.GetContentCell();
            if (!content) continue;
            bool occupied = false;
            for (const DSRelItem& item : OccupiedColumns.Items())
                if (item.target == &column) occupied = true;
            const VXRect c = content->GetRect();
            g->FillRect({c.left, r.top, c.right + line, r.bottom}, occupied ? BackColor : grey);
        }
        g->PopClipRect();
        cell.DrawDesignGridDots();
    }
    g->PushClipRect(clip);
    // The surface's font is shared state, so the previous one is kept and put back after the
    // controls are drawn.
    marvane::CmvFont* previousFont = g->state().font;
    if (const marvane::CmvFont* font = cell.GetCellFont())
        g->state().font = const_cast<marvane::CmvFont*>(font);
    for (size_t i = 0; i < cell.GetControlCount(); ++i) cell.GetControl(i).DrawWithSelection();
    g->state().font = previousFont;
    g->PopClipRect();
    return true;
}

// ---- Group bands --------------------------------------------------------------------------------

int32_t CDSGroupSection::GetTitleBarHeight() const {
    return group_.GetGrid().IsExpanded() ? CDSWinSection::GetTitleBarHeight() : 0;
}

bool CDSGroupSection::IsWindowShown() const {
    return (IsExpanded() && group_.GetGrid().IsExpanded()) || InPageDesignView();
}

// Takes the group band's width, which spans the whole page rather than one page column when
// PageColumnGroupNA is set.
VXRect CDSGroupSection::ComputeWindowRect(int32_t y) const {
    return WithWidth(CDSWinSection::ComputeWindowRect(y), group_.GetGrid().GetGroupBandWidth(),
                     GetReport());
}

// The single cell covers the columns. With a left border of 256, a right one of 512 and columns of
// 3000 in all, it runs from 256 to 3256 when the grid's borders are printed, and from 0 to 3512
// when they are not, taking in the border's space. Scrolling shifts both ends.
void CDSGroupSection::LayoutCells(bool force) {
    CDSDetailGrid& grid = group_.GetGrid();
    VXRect rect{-grid.GetScrolledWidth(), 0, 0, Height.device};
    if (PrintGridBorder) {
        rect.left += grid.GetLeftBorderWidth();
        if (grid.ShowRowLine) rect.bottom += Units(grid.RowLinePen.width);
    }
    // Without columns there is nothing to sum, so the usable page width keeps the cell from
    // collapsing.
    if (grid.GetColumnCount() == 0) {
        rect.right = grid.GetUsablePageWidth();
    } else if (grid.PageColumnGroupNA && grid.PageColumnCount > 1) {
        rect.right = rect.left + grid.GetUsablePageWidth();
        if (PrintGridBorder) rect.right -= grid.GetRightBorderWidth();
    } else {
        int32_t widths = 0;
        for (int32_t i = 0; i < grid.GetColumnCount(); ++i)
            widths += grid.GetColumn(i).Width.device;
        rect.right = rect.left + widths;
        if (!PrintGridBorder) rect.right += grid.GetRightBorderWidth();
    }
    ApplyCellRect(rect, force);
    ClearRelayoutMark();
}

}  // namespace vexil
