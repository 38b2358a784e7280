// The free grid on the design surface: what lies under the mouse, the cursor, what a click
// selects, the marks drawn over the grid (selected columns and rows, the move handle, the lock
// marks, the frame of a selected grid) and what they repaint, and a cell's text edited in place
// or in the memo dialog.
#include <algorithm>
#include <climits>
#include <memory>

#include "platform/cairolibrary.h"

#include "designer/model/controldraw.h"
#include "designer/model/freegrid.h"
#include "designer/model/quickedit.h"
#include "designer/model/report.h"
#include "engine/model/values/enums.h"
#include "render/graphics/cairographics.h"
#include "render/graphics/graphics.h"

namespace vexil {

namespace freegridedit_detail {

// Both distances are in design units, 256 to a pixel at zoom 1, and are not divided by the zoom:
// the 768 units are 3 window pixels at zoom 1 and 6 at zoom 2. The move handle, by contrast, keeps
// its size in window pixels.
constexpr int32_t kBorderZone = 768;   // 3 pixels
constexpr int32_t kLockOffset = 1792;  // 7 pixels
// The colour the highlight of selected columns and rows inverts with (0x00BBGGRR).
constexpr uint32_t kHighlight = 0x202040;

// Callers divide by the result, so a zoom of zero or below counts as 1.
double ZoomOf(const CDSReport& report) {
    const double z = report.GetZoom();
    return z > 0 ? z : 1.0;
}

// A window point as design units (section coordinates).
VXPoint ToDesign(const CDSReport& report, const VXPoint& p) {
    // At zoom 1.5, window pixel 10 gives 10 * 256 / 1.5 = 1706.67 and so 1707. Halves round away
    // from zero, so -10 gives -1707 and points left of or above the origin mirror those on the
    // other side.
    const double z = ZoomOf(report);
    const auto conv = [z](int32_t v) {
        const double d = v * 256.0 / z;
        return static_cast<int32_t>(d >= 0 ? d + 0.5 : d - 0.5);
    };
    return {conv(p.x), conv(p.y)};
}

// The right and bottom edges are outside, so a point on the edge shared by two rectangles lies in
// one of them, and an empty rectangle contains no point.
bool Contains(const VXRect& r, const VXPoint& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The frame of a selected grid: seven rings of one window pixel, from 2 pixels inside to 4
// outside the grid's rectangle (section units), each white under a dotted line.
void DrawSelectionFrame(CvxCairoGraphics& g, const VXRect& r, double zoom) {
    g.FlushSurface();
    cairo_t* cr = g.context();
    cairo_save(cr);
    const double px = 1.0 / zoom;  // a window pixel in the context's units
    // The edges are rounded to whole window pixels before the rings are laid out, so that each
    // ring falls on whole pixels at broken zooms too: 2600 units at zoom 1.5 are 15.23 and become
    // pixel 15.
    const auto win = [zoom](int32_t v) { return static_cast<int32_t>(v / 256.0 * zoom + 0.5); };
    const int32_t left = win(r.left), top = win(r.top), right = win(r.right),
                  bottom = win(r.bottom);
    cairo_set_line_width(cr, px);
    for (int32_t k = -2; k <= 4; ++k) {
        // The ring's pixels: columns left - k and right + k - 1, rows likewise.
        const double x0 = (left - k + 0.5) * px, y0 = (top - k + 0.5) * px;
        // The half pixels put the one-pixel stroke on pixel centres. With left at 10 and right at
        // 50, ring -2 runs through pixel columns 12 and 47, and ring 4 through columns 6 and 53.
        const double x1 = (right + k - 0.5) * px, y1 = (bottom + k - 0.5) * px;
        // The inner rings of a very small grid would turn inside out: at 3 pixels wide, ring -2
        // would start at left + 2.5 and end at left + 0.5.
        if (x1 < x0 || y1 < y0) continue;
        for (int pass = 0; pass < 2; ++pass) {
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            if (pass == 0) {
                cairo_set_source_rgb(cr, 1, 1, 1);
                // The dash pattern stays set in the context, so the white pass has to clear what
                // the previous ring's dotted pass left there.
                cairo_set_dash(cr, nullptr, 0, 0);
            } else {
                cairo_set_source_rgb(cr, 0, 0, 0);
                // Started half a pixel into the pattern, the dashes cover whole pixels.
                cairo_set_dash(cr, &px, 1, px / 2 + ((k & 1) ? px : 0));
            }
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
    g.FlushSurface();
}

// The text quick editor over a cell that is not a free cell.
class CFreeGridCellQuickEditor : public CTextAttacheeQuickEditor {
public:
    // The editor keeps a reference to the cell and so must not outlive it; the cell's destructor
    // closes an editor still open on it.
    explicit CFreeGridCellQuickEditor(CDSFreeGridCell& cell)
        : CTextAttacheeQuickEditor(cell), cell_(cell) {}

private:
    std::u16string GetStartText() const override { return cell_.GetText(); }
    // Committing goes through the undoable setter, so an unchanged text leaves no undo step.
    void CommitText(const std::u16string& text) override { cell_.SetTextWithUndo(text); }
    void ContinueInDialog() override { cell_.EditTextInDialog(); }

    CDSFreeGridCell& cell_;
};

}  // namespace freegridedit_detail

using namespace freegridedit_detail;

void CDSFreeGrid::InvalidateWithMargin() {
    // 4096 units are 16 pixels at zoom 1; dividing by the zoom keeps the margin at 16 window
    // pixels, for instance 2048 units at zoom 2.
    const auto m = static_cast<int64_t>(4096 / ZoomOf(GetReport()));
    const VXRect r = GetRect();
    // The margin is added in 64 bits and the result clamped, so a grid near the limits of the
    // 32-bit range cannot wrap round to a wrong rectangle.
    const auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    GetCell().InvalidateObjectRect(
        {clamp(r.left - m), clamp(r.top - m), clamp(r.right + m), clamp(r.bottom + m)});
}

void CDSFreeGrid::InvalidateBand(const VXRect& sectionRect) {
    if (RectIsEmpty(sectionRect)) return;
    const VXRect& holder = GetCell().GetRect();
    // The band comes in section coordinates, while the holding cell repaints in its own. With the
    // cell's left at 5120, a band starting at 7680 is passed on as 2560.
    GetCell().InvalidateObjectRect({sectionRect.left - holder.left, sectionRect.top - holder.top,
                                    sectionRect.right - holder.left,
                                    sectionRect.bottom - holder.top});
}

bool CDSFreeGridCell::StartQuickEdit() {
    if (FreeCell || IsDataLocked()) return false;
    CDSWinSection* window = GetSectionWindow();
    if (!window) return false;
    auto editor = std::make_unique<CFreeGridCellQuickEditor>(*this);
    // The editor is started before it is made current. If it does not start, it is destroyed on
    // return and the editor that was current has not been touched.
    if (!editor->Start(*window, ToWindowRect({0, 0, GetRect().Width(), GetRect().Height()})))
        return false;
    MakeCurrentQuickEditor(std::move(editor));
    return true;
}

bool CDSFreeGridCell::EditTextInDialog() {
    IDesignerHost* host = GetHost();
    if (FreeCell || IsDataLocked() || !host || !(host->GetOptions() & vxdoEnableQuickEdit))
        return false;
    IDesignDialogs* dialogs = host->GetDialogs();
    if (!dialogs) return false;
    const DSDialogResult result = dialogs->ShowMemoTextDialog(GetText());
    if (result.accepted) {
        SetTextWithUndo(result.text);
        Invalidate();
    }
    // The focus goes back after a cancelled dialog as well, and the method then still returns
    // true, since the result tells that the dialog was shown and not that the text changed.
    if (IDSQuickEditWindows* windows = host->GetQuickEditWindows()) windows->FocusLayoutWindow();
    return true;
}

bool CDSFreeGrid::IsBeingEdited() const {
    // With no host, or a host that does not implement the editing interface, the cast gives null
    // and the grid counts as not being edited.
    auto* editing = dynamic_cast<IDSFreeGridEditing*>(GetHost());
    return editing && editing->GetEditedFreeGrid() == this;
}

VXRect CDSFreeGrid::GetMoveHandleRect() const {
    const double zoom = ZoomOf(GetReport());
    const auto side = static_cast<int32_t>(4096 / zoom + 0.5);
    const VXRect& cell = GetCell().GetRect();
    VXRect r = GetSectionRect();
    r = {std::max(r.left, cell.left), std::max(r.top, cell.top), std::min(r.right, cell.right),
         std::min(r.bottom, cell.bottom)};
    // The handle sits half its height above the grid's top unless the holding cell's top stops it.
    // At zoom 1 the side is 4096: a grid top of 10000 gives 7952, which a cell top of 9000 raises
    // to 9000.
    int32_t top = std::max(r.top - side / 2, cell.top);
    top = std::min(top, cell.bottom - side);
    int32_t left = std::max(r.left, cell.left);
    left = std::min(left, cell.right - side);
    return {left, top, left + side, top + side};
}

// The band takes its left and width from the last UpdateLayout and its height from the whole grid,
// so it runs straight through merged cells.
VXRect CDSFreeGrid::GetColumnBand(int32_t index) const {
    VXRect r = GetSectionRect();
    r.left = GetColumnLeft(index);
    r.right = r.left + GetColumnWidth(index);
    return r;
}

VXRect CDSFreeGrid::GetRowBand(int32_t index) const {
    VXRect r = GetSectionRect();
    r.top = GetRowTop(index);
    r.bottom = r.top + GetRowHeight(index);
    return r;
}

CDSFreeGridCell* CDSFreeGrid::HitTestResizeBorder(const VXPoint& p, bool& columnBorder) {
    columnBorder = true;
    if (IsLayoutLocked()) return nullptr;
    // The counts come from the laid-out geometry, which has two entries more than there are
    // columns or rows, and not from ColumnCount and RowCount. Before the first layout the vectors
    // are empty, the result is -2 and no border is found.
    const int32_t columns = static_cast<int32_t>(columnLefts_.size()) - 2;
    const int32_t rows = static_cast<int32_t>(rowTops_.size()) - 2;
    if (columns < 1 || rows < 1) return nullptr;
    // The first column whose right edge + 3 pixels is at or right of x, then over the
    // zero-width columns after it.
    int32_t c = 0;
    // The added zone gives a point just past a border to the column before it. With column 1
    // ending at 10000, x = 10500 still finds column 1, and x = 10800 finds column 2.
    for (int32_t i = 1; i <= columns; ++i)
        if (GetColumnLeft(i) + GetColumnWidth(i) + kBorderZone >= p.x) {
            c = i;
            break;
        }
    int32_t r = 0;
    for (int32_t i = 1; i <= rows; ++i)
        if (GetRowTop(i) + GetRowHeight(i) + kBorderZone >= p.y) {
            r = i;
            break;
        }
    if (c == 0 || r == 0) return nullptr;
    while (c < columns && GetColumnWidth(c + 1) <= 0) ++c;
    while (r < rows && GetRowHeight(r + 1) <= 0) ++r;
    // This may create and store the cell, which is why a mere hit test cannot be const.
    CDSFreeGridCell& owner = OwnerCellAt(r, c);
    int32_t right = GetColumnLeft(c) + GetColumnWidth(c);
    int32_t bottom = GetRowTop(r) + GetRowHeight(r);
    const int32_t colLine = PixelsToDesignUnits(ColLine.width), rowLine = PixelsToDesignUnits(RowLine.width);
    const int32_t rightExtent = GetRightBorderWidth(), bottomExtent = GetBottomBorderWidth();
    // The last column ends in the grid's outer border instead of a column line. With the column
    // ending at 50000, a border of 1280 and a line of 512, right becomes 50768 and the tolerance
    // 1280, so dragging starts beyond 49488.
    if (c == columns) right += rightExtent - colLine;
    if (r == rows) bottom += bottomExtent - rowLine;
    const int32_t colEdge = c == columns ? rightExtent : colLine;
    const int32_t rowEdge = r == rows ? bottomExtent : rowLine;
    const int32_t colTolerance = colEdge <= kBorderZone ? kBorderZone : colEdge;
    const int32_t rowTolerance = rowEdge <= kBorderZone ? kBorderZone : rowEdge;
    // Null means that nothing is stored for the index; such a column or row is a default one and
    // has no lock of its own.
    const CDSFreeGridColumn* column = FindColumn(c);
    const CDSFreeGridRow* row = FindRow(r);
    // The column is tested first and wins where both borders meet. Inside a merged area there is
    // nothing to drag: an anchor in column 2 with ColSpan 3 answers at the border of column 4, but
    // columns 2 and 3 give null without the row being tried. A locked column passes the point on
    // to the row test.
    if (p.x > right - colTolerance && !(column && column->IsLayoutLocked()))
        return owner.GetLastColumn() == c ? &owner : nullptr;
    if (p.y > bottom - rowTolerance && !(row && row->IsLayoutLocked())) {
        columnBorder = false;
        return owner.GetLastRow() == r ? &owner : nullptr;
    }
    return nullptr;
}

DSFreeGridHit CDSFreeGrid::HitTestPart(const VXPoint& windowPoint, CDSObject*& object) {
    object = nullptr;
    const VXPoint p = ToDesign(GetReport(), windowPoint);
    // The handle is tested before the grid's rectangle because it may reach above the grid, and it
    // takes precedence over the cells beneath it.
    if (IsBeingEdited() && Contains(GetMoveHandleRect(), p)) {
        object = this;
        return DSFreeGridHit::MoveHandle;
    }
    if (!Contains(GetSectionRect(), p)) return DSFreeGridHit::None;
    bool columnBorder = true;
    // Borders come before the strips, so a column can still be resized with the mouse in the
    // narrow zone along the top that otherwise selects columns.
    if (CDSFreeGridCell* cell = HitTestResizeBorder(p, columnBorder)) {
        object = cell;
        return columnBorder ? DSFreeGridHit::ColumnBorder : DSFreeGridHit::RowBorder;
    }
    const int32_t columns = static_cast<int32_t>(columnLefts_.size()) - 2;
    const int32_t rows = static_cast<int32_t>(rowTops_.size()) - 2;
    // The strip reaches 3 pixels into row 1. It is tested before the row strip, so the top-left
    // corner selects a column.
    if (rows >= 1 && p.y < GetRowTop(1) + kBorderZone)
        for (int32_t c = 1; c <= columns; ++c)
            if (GetColumnLeft(c) + GetColumnWidth(c) >= p.x) {
                // A default column gets its object here, since the caller needs something to
                // select; moving the mouse along the strip is enough to store it.
                object = &ColumnAt(c);
                return DSFreeGridHit::ColumnStrip;
            }
    if (columns >= 1 && p.x < GetColumnLeft(1) + kBorderZone)
        for (int32_t r = 1; r <= rows; ++r)
            if (GetRowTop(r) + GetRowHeight(r) >= p.y) {
                object = &RowAt(r);
                return DSFreeGridHit::RowStrip;
            }
    if (CDSFreeGridCell* cell = CellFromPoint(p)) {
        const VXRect& cr = cell->GetRect();
        // The search wants a point relative to the cell. In a cell that does not show controls, a
        // control found there is ignored and the hit is the cell itself.
        if (CDSControl* control = cell->FindControlAt({p.x - cr.left, p.y - cr.top}, nullptr);
            control && cell->ShowsControls()) {
            object = control;
            return DSFreeGridHit::Control;
        }
        object = cell;
        return DSFreeGridHit::Cell;
    }
    return DSFreeGridHit::None;
}

bool CDSFreeGrid::HitTestWindow(const VXPoint& windowPoint) const {
    const VXPoint p = ToDesign(GetReport(), windowPoint);
    // The handle's square counts here whether or not the grid is being edited, unlike in
    // HitTestPart, which may therefore answer None for a point accepted here.
    return Contains(GetMoveHandleRect(), p) || Contains(GetSectionRect(), p);
}

bool CDSFreeGrid::SetMoveCursor(const VXPoint& windowPoint, DSCursor& cursor) {
    CDSObject* object = nullptr;
    switch (HitTestPart(windowPoint, object)) {
        case DSFreeGridHit::MoveHandle:
        case DSFreeGridHit::Control:
            cursor = DSCursor::SizeAll;
            return true;
        case DSFreeGridHit::ColumnBorder:
            cursor = DSCursor::SizeWE;
            return true;
        case DSFreeGridHit::RowBorder:
            cursor = DSCursor::SizeNS;
            return true;
        case DSFreeGridHit::ColumnStrip:
            cursor = DSCursor::SelectColumn;
            return true;
        case DSFreeGridHit::RowStrip:
            cursor = DSCursor::SelectRow;
            return true;
        case DSFreeGridHit::Cell:
            cursor = DSCursor::Arrow;
            return true;
        case DSFreeGridHit::None:
            break;
    }
    return false;
}

void CDSFreeGrid::SelectByMouse(uint32_t keys, const VXPoint& windowPoint) {
    const bool extend = (keys & (kKeyShift | kKeyCtrl)) != 0;
    CDSObject* object = nullptr;
    const DSFreeGridHit hit = HitTestPart(windowPoint, object);
    IDesignerHost* host = GetHost();
    // Every hit except None comes with an object of the matching type, which the casts and calls
    // below rely on.
    switch (hit) {
        case DSFreeGridHit::MoveHandle:
        case DSFreeGridHit::ColumnBorder:
        case DSFreeGridHit::RowBorder:
            Select(false);
            return;
        case DSFreeGridHit::ColumnStrip:
        case DSFreeGridHit::RowStrip: {
            const bool columns = hit == DSFreeGridHit::ColumnStrip;
            const int32_t to = columns ? static_cast<CDSFreeGridColumn*>(object)->GetIndex()
                                       : static_cast<CDSFreeGridRow*>(object)->GetIndex();
            // The primary selection among this grid's columns (rows) starts a Shift range.
            int32_t from = 0;
            if (keys & kKeyShift) {
                if (columns) {
                    // A selection mark of 1 denotes the primary selection. When none is found,
                    // from stays 0 and the click is handled as an ordinary extending one.
                    for (auto& [i, c] : columns_)
                        if (c->GetSelectionMark() == 1) from = i;
                } else {
                    for (auto& [i, r] : rows_)
                        if (r->GetSelectionMark() == 1) from = i;
                }
            }
            if (from > 0 && host) {
                // The range alone, in index order, as one batch.
                host->BeginSelectionUpdate();
                // The destructor closes the batch on every way out, including an exception while a
                // column is created or selected.
                struct EndBatch {
                    IDesignerHost& host;
                    ~EndBatch() { host.EndSelectionUpdate(); }
                } end{*host};
                for (int32_t i = std::min(from, to); i <= std::max(from, to); ++i) {
                    CDSObject& o = columns ? static_cast<CDSObject&>(ColumnAt(i))
                                           : static_cast<CDSObject&>(RowAt(i));
                    // Only the first one replaces the former selection; the others extend it. With
                    // the primary at 5 and a click on 2, column 2 is selected alone and then 3, 4
                    // and 5 are added.
                    o.Select(i != std::min(from, to));
                }
                return;
            }
            object->Select(extend);
            return;
        }
        case DSFreeGridHit::Control:
            // A click on a control that is already selected leaves the selection alone, so several
            // selected controls stay selected together.
            if (object->GetSelectionMark() == 0) object->Select(extend);
            return;
        case DSFreeGridHit::Cell:
            object->Select(extend);
            return;
        case DSFreeGridHit::None:
            return;
    }
}

bool CDSFreeGrid::DropObjectsAtPoint(const std::vector<CDSObject*>& nodes, const VXPoint& point,
                                     bool testOnly) {
    CDSFreeGridCell* cell = CellFromPoint(point);
    if (!cell) return false;
    if (!cell->ShowsControls()) {
        bool any = false;
        // Each node is offered even after one was taken, and a single taker is enough for true.
        for (CDSObject* n : nodes)
            if (n) any |= cell->TakeDataNode(*n, testOnly);
        return any;
    }
    return cell->DropObjectsAtPoint(nodes, point, testOnly);
}

void CDSFreeGrid::Draw() {
    CDSControl::Draw();
    CvxGraphicsBase* g = GetReport().GetPaintSurface();
    if (!g) return;
    // Selected columns or rows: their bands inverted with the highlight colour, which drawing
    // the same once more takes away again.
    if (auto* cairo = dynamic_cast<CvxCairoGraphics*>(g)) {
        std::vector<VXRect> bands;
        // Lowering the count can leave columns stored beyond it; they have no place in the current
        // geometry and must not be drawn.
        for (auto& [i, c] : columns_)
            if (c->GetSelectionMark() != 0 && i <= ColumnCount) bands.push_back(GetColumnBand(i));
        for (auto& [i, r] : rows_)
            if (r->GetSelectionMark() != 0 && i <= RowCount) bands.push_back(GetRowBand(i));
        if (!bands.empty()) {
            cairo->FlushSurface();
            cairo_t* cr = cairo->context();
            cairo_save(cr);
            // The operator leaves the difference between the band's colour and what is already
            // painted, so the cells' content stays readable. It is set between save and restore,
            // as otherwise it would apply to later drawing too.
            cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
            // The low byte is red, so red is 0x40 and green and blue are 0x20: a white background
            // becomes 255 - 64 = 191 in red and 255 - 32 = 223 in the other two.
            cairo_set_source_rgb(cr, (kHighlight & 0xFF) / 255.0, ((kHighlight >> 8) & 0xFF) / 255.0,
                                 ((kHighlight >> 16) & 0xFF) / 255.0);
            for (const VXRect& b : bands) {
                cairo->Rectangle({b.left, b.top, b.right, b.bottom});
                cairo_fill(cr);
            }
            cairo_restore(cr);
            cairo->FlushSurface();
        }
    }
    const VXRect r = GetSectionRect();
    // Outside editing, only the selection frame may be added; the handle and the lock marks below
    // belong to the edited grid.
    if (!IsBeingEdited()) {
        if (GetSelectionMark() != 0)
            if (auto* cairo = dynamic_cast<CvxCairoGraphics*>(g))
                DrawSelectionFrame(*cairo, r, ZoomOf(GetReport()));
        return;
    }
    if (!IsLayoutLocked()) {
        // The move handle: a square with a four-way arrow.
        const VXRect h = GetMoveHandleRect();
        const int32_t w = h.right - h.left;
        const RECT square{h.left, h.top, h.right, h.bottom};
        g->FillRect(square, 0xFFFFFF);
        CVXPen pen;
        pen.Width = 1.0 / ZoomOf(GetReport());
        pen.Color = 0x404040;
        g->SetPen(pen);
        g->DrawBorderSides(square, 15, pen);
        // At zoom 1 the square is 4096 units, so each arm is 1536 (6 pixels) and each arrow tip
        // 512 (2 pixels). The loop draws the tips at both ends of both lines, s choosing the end.
        const int32_t cx = h.left + w / 2, cy = h.top + w / 2, arm = w * 3 / 8;
        g->DrawLine(cx - arm, cy, cx + arm, cy);
        g->DrawLine(cx, cy - arm, cx, cy + arm);
        const int32_t tip = w / 8;
        for (int32_t s : {-1, 1}) {
            g->DrawLine(cx + s * arm, cy, cx + s * (arm - tip), cy - tip);
            g->DrawLine(cx + s * arm, cy, cx + s * (arm - tip), cy + tip);
            g->DrawLine(cx, cy + s * arm, cx - tip, cy + s * (arm - tip));
            g->DrawLine(cx, cy + s * arm, cx + tip, cy + s * (arm - tip));
        }
    } else if (GetSelectionMark() == 0) {
        DrawLockMark(*g, r.left - kLockOffset, r.top - kLockOffset);
    }
    // Locked columns and rows of a grid that is not locked itself.
    if (!IsLayoutLocked()) {
        const VXRect content = GetPaddedRect();
        // A mark is drawn only where the column's own Lock setting is not the inherited one,
        // centred over the column and 7 pixels above the content. The rows below follow the same
        // rule at the left side.
        for (auto& [i, c] : columns_)
            if (i <= ColumnCount && c->IsLayoutLocked() && c->Lock != kDSLockInherited)
                DrawLockMark(*g, GetColumnLeft(i) + GetColumnWidth(i) / 2 - kLockMarkWidth / 2,
                             content.top - kLockOffset);
        for (auto& [i, row] : rows_)
            if (i <= RowCount && row->IsLayoutLocked() && row->Lock != kDSLockInherited)
                DrawLockMark(*g, content.left - kLockOffset,
                             GetRowTop(i) + GetRowHeight(i) / 2 - kLockMarkHeight / 2);
    }
}

}  // namespace vexil
