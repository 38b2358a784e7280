// The display grid on screen: drawing through the engine's graphics, hit tests, the selected
// cell (mouse, keys, highlight) and the two scroll bars (placement, ranges, scrolling).
#include <algorithm>
#include <climits>

#include "engine/data/recordset.h"
#include "engine/model/controls/controltypes.h"
#include "engine/model/grid/detailgrid.h"
#include "engine/model/grid/groups.h"
#include "engine/model/grid/rowlayout.h"
#include "engine/model/report/report.h"
#include "engine/model/values/values.h"
#include "include/vexil/enums.h"
#include "render/graphics/graphics.h"
#include "viewer/display/dispcontrols.h"
#include "viewer/display/dispgrid.h"
#include "viewer/display/displayhost.h"
#include "viewer/display/dispreport.h"
#include "viewer/display/pagehelper.h"
#include "viewer/display/reportbox.h"

namespace vexil {

namespace {

// The values are Windows virtual-key codes. HandleKey uses them to move the selection and open the
// search, ScrollKey to move the view.
enum : int32_t {
    kKeyPageUp = 0x21,
    kKeyPageDown = 0x22,
    kKeyEnd = 0x23,
    kKeyHome = 0x24,
    kKeyLeft = 0x25,
    kKeyUp = 0x26,
    kKeyRight = 0x27,
    kKeyDown = 0x28,
    kKeyF = 0x46,
    kKeyF3 = 0x72,
};

// Lightens each 8-bit channel by 50 and stops at 255; the test against 205 keeps a sum from
// carrying into the next channel. 0x0A64D2 becomes 0x3C96FF: 10 gives 60, 100 gives 150 and 210 is
// held at 255. Bits above the three channels are dropped.
uint32_t RaiseChannels(uint32_t c) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t v = (c >> shift) & 0xFF;
        out |= (v > 205 ? 255u : v + 50) << shift;
    }
    return out;
}

// Takes each channel to 80 percent, rounded down: 255 becomes 204 and 33 becomes 26. Black stays
// black.
uint32_t DimChannels(uint32_t c) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t v = (c >> shift) & 0xFF;
        out |= static_cast<uint32_t>(v * 0.8) << shift;
    }
    return out;
}

// The colours of a highlight kind; false when the kind paints nothing of its own.
bool HighlightColours(CDispDetailGrid& grid, int32_t kind, uint32_t& back, uint32_t& text) {
    const VXDisplaySettings& s = grid.GetSettings();
    switch (kind) {
    case kDispHighlightFocused:
        back = s.SelectionBackColor;
        text = s.SelectionForeColor;
        return true;
    case kDispHighlightUnfocused:
        // Without AlwaysShowSelection a grid that lost the keyboard shows no selection at all, and
        // the caller goes on with the cell's own colour. Otherwise the selection colours are used
        // in a weaker form.
        if (!s.AlwaysShowSelection) return false;
        back = RaiseChannels(s.SelectionBackColor);
        text = DimChannels(s.SelectionForeColor);
        return true;
    case kDispHighlightFound:
        back = grid.GetHost().GetSysColor(kDispColorHighlight);
        text = grid.GetHost().GetSysColor(kDispColorHighlightText);
        return true;
    default:
        return false;
    }
}

// As in the report's section test, the right and bottom edges are outside, so neighbours that
// touch do not both claim a point.
bool Contains(const RECT& r, int32_t x, int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

// ---- Colours ------------------------------------------------------------------------------------

uint32_t CDispColumnContentCell::GetBackColor() {
    CDispDetailGrid& grid = GetGrid();
    uint32_t back = 0, text = 0;
    // More than a query: it also sets `highlighted` and the two highlight colours of the
    // container. One cell object serves the rows of its column in turn, so these fields hold for
    // the row being drawn and must be set again for the next.
    highlighted = HighlightColours(grid, grid.GetHighlightKind(), back, text);
    if (highlighted) {
        highlightBackColor = back;
        highlightTextColor = text;
        return back;
    }
    const uint32_t own = GetCell().BackColor;
    const CDispColumnContent& content = grid.GetContent();
    // Alternating applies just to a cell whose colour equals that of the whole content row; a cell
    // given its own colour keeps it in each row. Occupy headers, which draw these same cells over
    // several rows, are left out too.
    if (own == content.backColor && content.alternatingBackColor != content.backColor &&
        !grid.IsDrawingOccupy()) {
        const int32_t current = grid.GetEngineGrid().GetCurrentRowEntry();
        const int32_t record = grid.GetRowRecord(current);
        // Counting starts at the header record of the innermost group's instance, so each instance
        // begins with the plain colour. In an instance that starts at record 7, records 7 and 9
        // are plain and 8 alternates. The group must be moved to the record's instance before its
        // header record is read.
        int32_t start = 0;
        if (CDispGroup* g = grid.GetInnermostGroup()) {
            g->GetGroup().SeekInstanceForRecord(record);
            start = g->GetGroup().GetHeaderRecordNo();
        }
        if (record >= 0 && (record - start) % 2 != 0) return content.alternatingBackColor;
    }
    return own;
}

uint32_t CDispGroupSection::GetBackColor() {
    CDispDetailGrid& grid = GetGrid();
    uint32_t back = 0, text = 0;
    highlighted = HighlightColours(grid, grid.GetHighlightKind(), back, text);
    if (highlighted) {
        highlightBackColor = back;
        highlightTextColor = text;
        return back;
    }
    return GetSection().BackColor;
}

uint32_t CDispColumnTitleCell::GetBackColor() {
    const uint32_t own = GetCell().BackColor;
    CDispDetailGrid& grid = *GetDisplayReport()->GetGrid();
    // The 3D look replaces white only; a title with another colour keeps it.
    if (own == 0xFFFFFF && grid.GetSettings().GridTitle3D)
        return grid.GetHost().GetSysColor(kDispColorBtnFace);
    return own;
}

// ---- Drawing ------------------------------------------------------------------------------------

int32_t CDispDetailGrid::FocusKind() const {
    // Both conditions are needed: the window must have the focus, and among the grids it shows
    // this one must be the one that takes the keys.
    IvxDisplayHost& host = GetHost();
    return host.HasFocus() && host.IsKeyboardGrid(this) ? kDispHighlightFocused
                                                        : kDispHighlightUnfocused;
}

// `r` is the cell without its lines: the row line runs along its bottom and the column line along
// its right edge. Each is lengthened by the other's width so that the corner between cells is
// closed; for the last column the row line stops at the cell.
void CDispDetailGrid::DrawCellLines(const RECT& r, bool last) {
    CvxGraphicsBase& g = *GetGraphics();
    const int32_t colLine = GetColLineWidth(), rowLine = GetRowLineWidth();
    if (grid_->ShowRowLine && grid_->RowLinePen.Width > 0) {
        const int32_t x2 = r.right + (!last && grid_->ShowColLine ? colLine : 0);
        // A pen with a style other than 0 is laid over a white line of the same width, so that
        // what the pattern leaves open shows white instead of the colours painted there before.
        if (grid_->RowLinePen.Style != 0) {
            CVXPen white;
            white.Width = grid_->RowLinePen.Width;
            white.Color = 0xFFFFFF;
            g.SetPen(white);
            g.DrawInnerHorzLine(r.bottom, r.left, x2);
        }
        g.SetPen(grid_->RowLinePen);
        g.DrawInnerHorzLine(r.bottom, r.left, x2);
    }
    if (grid_->ShowColLine && grid_->ColLinePen.Width > 0) {
        const bool lastInView = !columnsInView_.empty() && columnsInView_.back() == columns_.back();
        // The last column normally leaves its right side to the grid's border. It draws the line
        // itself only in the viewer's own report, with a BorderStyle other than 3, and when the
        // grid's last column is in view.
        if (last && !(IsOwnReport() && GetSettings().BorderStyle != 3 && lastInView)) return;
        if (grid_->ColLinePen.Style != 0) {
            CVXPen white;
            white.Width = grid_->ColLinePen.Width;
            white.Color = 0xFFFFFF;
            g.SetPen(white);
            g.DrawInnerVertLine(r.right, r.top, r.bottom + rowLine);
        }
        g.SetPen(grid_->ColLinePen);
        g.DrawInnerVertLine(r.right, r.top, r.bottom + rowLine);
    }
}

void CDispDetailGrid::DrawOwnBorder(CDispCellRoot& cell, const RECT& r) {
    const CVXCellBase& engine = *static_cast<const CVXCellBase*>(cell.GetEngineObject());
    const CVXBorder* b = engine.GetBorder();
    // A cell with a custom border has no other lines, because the callers choose between this and
    // DrawCellLines. If nothing of the border is visible, the cell stays without any.
    if (!b || !DispBorderVisible(*b)) return;
    RECT br = r;
    br.right += DispBorderSide(*b, CVXBorder::kSideRight, true);
    br.bottom += GetRowLineWidth() - DispBorderSide(*b, CVXBorder::kSideBottom, true);
    GetGraphics()->DrawBorder(br, *b);
}

void CDispColumnTitleCell::Draw() {
    if (!onScreen) return;
    CvxGraphicsBase* g = GetGraphics();
    if (!g) return;
    CDispDetailGrid& grid = *GetDisplayReport()->GetGrid();
    const RECT saved = rect;
    // For the painting, the cell shrinks to the part that is not hidden at its sides. The full
    // rectangle is saved first, because layout and hit tests go on using it.
    rect.left += hiddenLeft;
    rect.right -= hiddenRight;
    // The context carries the sort entry while this one title paints. A title that spans several
    // columns has no column of its own and leaves the entry as it is.
    if (column) context_->drawingSortEntry = grid.FindSortEntry(column);
    const bool clip = grid.GetTitle().levels >= 2;
    if (clip) g->PushClipRect(rect);
    // Undoes the narrowed rectangle, the sort entry and the clip on each way out, including the
    // early returns below and a failure thrown by a control or script. The clip is popped only if
    // it was pushed, since pushes and pops must stay in pairs.
    struct Restore {
        CDispColumnTitleCell& cell;
        CvxGraphicsBase& g;
        RECT rect;
        bool clip;
        ~Restore() {
            cell.rect = rect;
            cell.GetContext()->drawingSortEntry = nullptr;
            if (clip) g.PopClipRect();
        }
    } restore{*this, *g, saved, clip};
    PaintCell();
    context_->drawingSortEntry = nullptr;
    if (grid.GetSettings().GridTitle3D) return;
    if (GetCell().BorderCustom) {
        const CVXBorder* b = GetCell().GetBorder();
        if (b && DispBorderVisible(*b)) g->DrawBorder(rect, *b);
        return;
    }
    // A title over several columns counts as the last one when the last column it shows is the
    // grid's last column.
    const CDispColumn* lastColumn = LastShownColumn();
    const bool last = lastColumn && !grid.GetColumns().empty() && grid.GetColumns().back() == lastColumn;
    grid.DrawCellLines(rect, last);
}

void CDispDetailGrid::DrawTitles() {
    for (CDispColumnTitleCell* cell : laidOutTitles_) cell->Draw();
}

void CDispDetailGrid::DrawDetailRow(const VXDispRow& r, int32_t focusKind) {
    CvxGraphicsBase& g = *GetGraphics();
    // The order matters: first the data moves to the row, then the format script runs with that
    // data, and only then are visibility, font and colours read, so that the script can set them
    // for this row.
    grid_->MoveToRow(r.row);
    if (CVXReport* report = GetReport()) report->FireSectionFormat(&grid_->ColumnContent);
    if (!grid_->ColumnContent.Visible) return;
    marvane::CmvFont* saved = g.state().font;
    grid_->ColumnContent.Font.ApplyPendingData();
    if (marvane::CmvFont* f = grid_->ColumnContent.Font.GetEffectiveFont()) g.state().font = f;
    const int32_t colLine = GetColLineWidth(), rowLine = GetRowLineWidth();
    const int32_t a = r.height - rowLine;
    const VXDisplaySettings& s = GetSettings();
    for (CDispColumn* c : columnsInView_) {
        // These columns belong to a group header that spans rows; DrawOccupyHeaders paints them
        // after the rows.
        if (c->occupyHeader) continue;
        const int32_t index = ColumnIndex(c);
        // A search hit takes the place of the selection: as long as foundRow_ is set, only the
        // found cell is highlighted and the selected one looks plain. Without a hit, the selection
        // covers the whole row with RowSelection and otherwise a single cell.
        if (foundRow_ < 0)
            highlightKind_ = r.row == selectedRow_ && (s.RowSelection || index == selectedColumn_)
                                 ? focusKind
                                 : kDispHighlightNone;
        else
            highlightKind_ = r.row == foundRow_ && index == foundColumn_ ? kDispHighlightFound
                                                                         : kDispHighlightNone;
        CDispColumnContentCell& cell = *c->contentCell;
        const bool own = cell.GetCell().BorderCustom;
        const bool last = c == columns_.back();
        const int32_t h = a + (own ? colLine : 0);
        // A cell leaves room for the column line at its right. The last column keeps its full
        // width unless it has a border of its own.
        const RECT cr{c->left, r.top, c->left + c->width - (last && !own ? 0 : colLine), r.top + h};
        cell.Arrange(cr, c->width - c->templateWidth, rowLine + h - content_->height);
        cell.PaintCell();
        if (own)
            DrawOwnBorder(cell, cr);
        else
            DrawCellLines(RECT{cr.left, cr.top, cr.right, r.top + a}, last);
    }
    // The kind is shared state that the GetBackColor methods read, so it must not outlast the row.
    highlightKind_ = kDispHighlightNone;
    g.state().font = saved;
}

void CDispDetailGrid::DrawGroupRow(const VXDispRow& r, int32_t focusKind) {
    const int32_t group = GetRowGroup(r.row);
    // A row entry whose group index is out of range, or whose group has no display object, is left
    // unpainted.
    if (group < 0 || group >= static_cast<int32_t>(groups_.size())) return;
    CDispGroup* g = groups_[static_cast<size_t>(group)].get();
    if (!g) return;
    CDispGroupSection& band = GetRowKind(r.row) == kRowEntryGroupHeader
                                  ? static_cast<CDispGroupSection&>(*g->header)
                                  : static_cast<CDispGroupSection&>(*g->footer);
    // A group row has no cells, so the column plays no part: the whole band is highlighted as soon
    // as its row matches.
    if (foundRow_ < 0)
        highlightKind_ = r.row == selectedRow_ ? focusKind : kDispHighlightNone;
    else
        highlightKind_ = r.row == foundRow_ ? kDispHighlightFound : kDispHighlightNone;
    grid_->MoveToRow(r.row);
    CVXGroupSection& section = band.GetSection();
    if (CVXReport* report = GetReport()) report->FireSectionFormat(&section);
    if (!section.Visible) {
        highlightKind_ = kDispHighlightNone;
        return;
    }
    const int32_t colLine = GetColLineWidth(), rowLine = GetRowLineWidth();
    const int32_t a = r.height - rowLine;
    // The band keeps its horizontal extent and takes its vertical position from the row entry; one
    // band object is placed again for each instance of the group that is in view.
    const RECT full{band.rect.left, r.top, band.rect.right, r.top + a};
    if (band.canGrow || band.canShrink)
        band.LayoutGrow(full, 0);
    else
        band.Layout(full, 0, rowLine + a - band.height);
    // The children were laid out over the full band, which is then painted once for each span with
    // the rectangle cut down to it. The spans leave free the parts of the row that the band must
    // not cover. Between spans a column line is drawn, so each one except the last gives up that
    // width.
    for (size_t i = 0; i < band.spans.size(); ++i) {
        const bool last = i + 1 == band.spans.size();
        band.rect.left = band.spans[i].first;
        band.rect.right = band.spans[i].second;
        band.PaintCell();
        RECT lines = band.rect;
        if (!last) lines.right -= colLine;
        DrawCellLines(lines, last);
    }
    // Puts back the full width, since the loop leaves the rectangle at the last span.
    band.rect = full;
    highlightKind_ = kDispHighlightNone;
}

void CDispDetailGrid::DrawRows() {
    CvxDetailRowLayout& layout = grid_->GetRowLayout();
    // Asked once for the whole pass, so that the rows of one paint agree on whether the grid has
    // the focus.
    const int32_t focusKind = FocusKind();
    for (const VXDispRow& r : visibleRows_) {
        // Entries without height are hidden rows; no script runs for them and the data does not
        // move to them.
        if (r.height <= 0) continue;
        layout.SetCurrentRowEntry(r.row);
        if (GetRowKind(r.row) == kRowEntryDetail)
            DrawDetailRow(r, focusKind);
        else
            DrawGroupRow(r, focusKind);
    }
}

void CDispDetailGrid::DrawOccupyEntry(CDispGroup& group,
                                      const CDispOccupyColumnGroupHeader::DrawEntry& entry, bool) {
    CvxGraphicsBase& g = *GetGraphics();
    CDispOccupyColumnGroupHeader& header = *group.occupyHeader;
    CVXReport* report = GetReport();
    if (report) report->FireSectionFormat(&header.GetSection());
    if (!header.GetSection().Visible) return;
    const int32_t T = entry.top, H = entry.height;
    // `e` is the height the header's content is drawn with, which can be less than the entry. It
    // becomes the full entry height when one of the occupied columns can grow or has a single
    // filling child, since such content is meant to use the room.
    int32_t e = header.height;
    if (header.sameAsColumn)
        for (CDispColumn* c : header.occupiedColumns)
            if (c->contentCell->canGrow || c->contentCell->HasSingleFillChild()) {
                e = H;
                break;
            }
    // Places the content in the entry. With T = 1000, H = 5000 and e = 2000, vAlign 2 gives 1000 +
    // 3000 / 2 = 2500, vAlign 3 gives 4000, and other values leave it at the top.
    int32_t top = T;
    if (header.vAlign == 2) top = T + (H - e) / 2;
    if (header.vAlign == 3) top = T + H - e;
    const int32_t colLine = GetColLineWidth(), rowLine = GetRowLineWidth();
    for (CDispColumn* c : header.occupiedColumns) {
        if (!c->inView) continue;
        const RECT cr{c->left, top, c->left + c->width, top + e};
        uint32_t back = 0xFFFFFF;
        if (header.sameAsColumn) {
            if (report) report->FireSectionFormat(&grid_->ColumnContent);
            CDispColumnContentCell& cell = *c->contentCell;
            CVXTextFormat* format = cell.GetCell().GetFreeCell() ? nullptr : cell.GetCell().GetTextFormat();
            // The text format belongs to the template cell, which the ordinary rows use as well.
            // Its vertical alignment is therefore replaced for this one painting and put back
            // afterwards. The mask 0x70 clears the three vertical bits (0x10, 0x20, 0x40) and
            // keeps the horizontal ones. A free cell has no text format of this kind.
            const int32_t savedAlign = format ? format->GetTextAlign() : 0;
            if (format) {
                const int32_t v = header.vAlign == 1 ? 0x10 : header.vAlign == 2 ? 0x20 : 0x40;
                format->SetTextAlign((savedAlign & ~0x70) | v);
            }
            cell.Arrange(cr, c->width - c->templateWidth, e - content_->height);
            cell.PaintCell();
            back = cell.GetBackColor();
            if (format) format->SetTextAlign(savedAlign);
        } else {
            header.rect = cr;
            header.Layout(cr, 0, e - header.height);
            header.PaintCell();
            back = header.GetBackColor();
        }
        // The content may cover only part of the entry, so the strips above and below it get the
        // same colour. White is skipped, as it is already the base of the paint.
        if (back != 0xFFFFFF) {
            if (top > T) g.FillRect(RECT{c->left, T, c->left + c->width, top}, back);
            if (top + e < T + H) g.FillRect(RECT{c->left, top + e, c->left + c->width, T + H}, back);
        }
        // Lines and border go round the full entry and not round the content, which may be
        // shorter.
        const RECT lines{c->left, T, c->left + c->width - colLine, T + H - rowLine};
        if (c->contentCell->GetCell().BorderCustom)
            DrawOwnBorder(*c->contentCell, lines);
        else
            DrawCellLines(lines, c == columns_.back());
        // When the header reaches over the footer row too, the column line to the left is carried
        // on through the footer's height. The first column has no neighbour on that side.
        if (header.includeFooter && grid_->ShowColLine && grid_->ColLinePen.Width > 0 &&
            c != columns_.front()) {
            g.SetPen(grid_->ColLinePen);
            g.DrawInnerVertLine(c->left - colLine, T, T + H + group.footer->height);
        }
    }
}

void CDispDetailGrid::DrawOccupyHeaders() {
    if (occupyGroups_.empty()) return;
    CvxGraphicsBase& g = *GetGraphics();
    const RECT inner = GetInnerRect();
    // An entry can reach beyond the data area, for instance when its group starts above the first
    // visible row. The clip keeps it from painting over the titles.
    g.PushClipRect(RECT{inner.left, inner.top + GetTitleHeight(), inner.right, inner.bottom});
    // While this flag is set, content cells do not alternate their colour. The highlight is off as
    // well, since no single row is being drawn.
    drawingOccupy_ = true;
    highlightKind_ = kDispHighlightNone;
    for (CDispGroup* group : occupyGroups_) {
        const auto& list = group->occupyHeader->drawList;
        for (size_t i = 0; i < list.size(); ++i) {
            const auto& block = group->occupyHeader->blocks[static_cast<size_t>(list[i].block)];
            // Recordset and grid are both moved to the start of the block, so that fields and
            // scripts see the values of this group instance and not of the row painted last.
            if (CVXRecordset* rs = group->GetGroup().GetRecordset(); rs && rs->GetStore())
                rs->MoveToRecord(block.recordNo);
            grid_->MoveToRow(block.firstRow);
            grid_->GetRowLayout().SetCurrentRowEntry(block.firstRow);
            DrawOccupyEntry(*group, list[i], i == 0);
        }
    }
    drawingOccupy_ = false;
    g.PopClipRect();
}

void CDispDetailGrid::Draw() {
    CvxGraphicsBase* g = GetGraphics();
    if (!g) return;
    const RECT R = GetInnerRect();
    const int32_t le = BorderLeft(), re = BorderRight(), be = BorderBottom();
    // `C` is the grid's rectangle without the scroll bars that are shown; `R` is the inner area,
    // inside the border and the bars.
    RECT C = rect_;
    IvxDisplayHost& host = GetHost();
    if (hShown_) C.bottom -= host.GetSystemMetric(kDispCyHScroll) * 256;
    if (vShown_) C.right -= host.GetSystemMetric(kDispCxVScroll) * 256;
    const VXDisplaySettings& s = GetSettings();
    const uint32_t background = s.BackgroundColor;
    // White needs no fill, because the report root has painted the view white before the grid is
    // drawn.
    auto fill = [&](const RECT& r) {
        if (!IsRectEmpty(r) && background != 0xFFFFFF) g->FillRect(r, background);
    };
    const bool rowsShown = !visibleRows_.empty() && visibleRows_.back().height > 0;
    const int32_t rowsBottom =
        rowsShown ? visibleRows_.back().top + visibleRows_.back().height : R.top + GetTitleHeight();
    if (columnsInView_.empty()) {
        fill(R);
    } else {
        // The background is painted only where no column or row will cover it: to the left and
        // right of the columns down to the end of the rows, and below the rows over the full
        // width.
        const int32_t L = std::min(rowsBottom, R.bottom) + be;
        const CDispColumn& lastColumn = *columnsInView_.back();
        fill(RECT{R.left - le, C.top, columnsInView_.front()->left, L});
        fill(RECT{lastColumn.left + lastColumn.width, C.top, R.right + re, L});
        if (rowsBottom < R.bottom) fill(RECT{R.left - le, rowsBottom, R.right + re, C.bottom});
    }
    marvane::CmvFont* savedFont = g->state().font;
    g->PushClipRect(R);
    // Pop is called by hand before the border is drawn, and again by the destructor, where the
    // `popped` flag prevents a second PopClipRect. If a script or control throws, the destructor
    // alone restores clip and font.
    struct Restore {
        CvxGraphicsBase& g;
        marvane::CmvFont* font;
        bool popped = false;
        void Pop() {
            if (!popped) g.PopClipRect();
            popped = true;
            g.state().font = font;
        }
        ~Restore() { Pop(); }
    } restore{*g, savedFont};
    grid_->Font.ApplyPendingData();
    if (marvane::CmvFont* f = grid_->Font.GetEffectiveFont()) g->state().font = f;
    if (title_->visible && !columnsInView_.empty()) {
        if (CVXReport* report = GetReport()) report->FireSectionFormat(&grid_->ColumnTitle);
        // The title font replaces the grid font just for the titles; the rows below start from the
        // grid font again.
        marvane::CmvFont* gridFont = g->state().font;
        grid_->ColumnTitle.Font.ApplyPendingData();
        if (marvane::CmvFont* f = grid_->ColumnTitle.Font.GetEffectiveFont()) g->state().font = f;
        DrawTitles();
        g->state().font = gridFont;
    }
    if (pageHelper_->GetPageRowCount() > 0 && !columnsInView_.empty()) {
        // No entry is current until DrawRows names the first one. The occupy headers follow the
        // rows because their columns were left open there.
        grid_->GetRowLayout().SetCurrentRowEntry(-1);
        DrawRows();
        DrawOccupyHeaders();
    }
    if (s.ShowPreviewLine && !columnsInView_.empty()) {
        double pw = 0, ph = 0;
        if (CVXReport* report = GetReport()) report->GetPaperSizeInUnit(pw, ph);
        // The line marks where the paper ends, measured from the first column. The widths of the
        // columns scrolled out on the left are taken off: a paper width of 200000, a first column
        // in view at 1000 and 50000 scrolled out give x = 151000.
        int32_t before = 0;
        for (CDispColumn* c : columns_) {
            if (c == columnsInView_.front()) break;
            before += c->width;
        }
        const int32_t x = ToDispX(pw) + columnsInView_.front()->left - before;
        CVXPen dotted;
        dotted.Width = 1.0;
        dotted.Color = 0;
        dotted.Style = 2;
        g->SetPen(dotted);
        g->DrawLine(x, R.top, x, R.bottom);
    }
    // The border lies outside the inner area, so the clip has to go before it is drawn.
    restore.Pop();
    RECT B = C;
    if (!columnsInView_.empty()) {
        const CDispColumn& lastColumn = *columnsInView_.back();
        const int32_t lastRight = lastColumn.left + lastColumn.width + re;
        // The border follows the columns when they are centred and leave room. Otherwise its right
        // side moves in to the last column only if the grid is not the viewer's own or no right
        // gap is set.
        if (s.GridCenterView && SumColumnWidths() < R.right - R.left) {
            B.left = columnsInView_.front()->left - le;
            B.right = lastRight;
        } else if ((!IsOwnReport() || s.RightGap == 0) && lastRight < C.right) {
            B.right = lastRight;
        }
        // The bottom side moves up to the rows only when no footer follows and the last row entry
        // is in view; with more rows to come, the border stays at the foot of the grid.
        CDispReport* root = GetDisplayReport();
        const int32_t lastEntry = GetRowEntryCount() - 1;
        if (root && root->GetFooters().empty() && lastEntry >= 0 && FindVisibleRow(lastEntry) >= 0)
            B.bottom = std::min(C.bottom, rowsBottom + be - GetRowLineWidth());
    }
    if (DispBorderVisible(grid_->Border)) g->DrawBorder(B, grid_->Border);
    // Drawing has moved the data through the visible rows; this puts it back on the selected row,
    // which code outside the paint expects to be current.
    if (selectedRow_ >= 0) grid_->MoveToRow(selectedRow_);
}

// ---- Hit tests ----------------------------------------------------------------------------------

bool CDispDetailGrid::ContainsPoint(int32_t x, int32_t y) const {
    // Tests the whole rectangle, border and scroll bars included, whereas HitTest works on the
    // inner area.
    return Contains(rect_, x * 256, y * 256);
}

int32_t CDispDetailGrid::ColumnInViewAt(int32_t x) const {
    const int32_t colLine = GetColLineWidth();
    for (size_t i = 0; i < columnsInView_.size(); ++i) {
        const CDispColumn& c = *columnsInView_[i];
        // The line to the right counts as part of its column. The result is an index into
        // columnsInView_, which differs from the one in columns_ once the grid is scrolled;
        // ColumnIndex converts it.
        if (x >= c.left && x < c.left + c.width + colLine) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t CDispDetailGrid::VisibleRowAt(int32_t y) const {
    for (size_t i = 0; i < visibleRows_.size(); ++i) {
        const VXDispRow& r = visibleRows_[i];
        // Rows without height cannot be hit. The result is an index into visibleRows_, not a row
        // entry.
        if (r.height > 0 && y >= r.top && y < r.top + r.height) return static_cast<int32_t>(i);
    }
    return -1;
}

// The codes are: 0 a title cell, 1 a title group, 2 and 3 the right edge of these two, 4 a content
// cell, 5 a group header, 6 a group footer, 7 an occupy header, 8 outside the inner area. `row` is
// 1-based, so callers subtract 1 to get the row entry.
VXDispHit CDispDetailGrid::HitTest(int32_t px, int32_t py) {
    VXDispHit hit;
    if (columns_.empty()) return hit;
    const int32_t x = px * 256, y = py * 256;
    const RECT inner = GetInnerRect();
    if (!Contains(inner, x, y)) {
        hit.code = 8;
        return hit;
    }
    if (y < inner.top + GetTitleHeight()) {
        for (CDispColumnTitleCell* c : laidOutTitles_) {
            if (y < c->top || y >= c->top + c->height) continue;
            const int32_t right = c->left + c->width;
            // 512 units are 2 pixels, so the edge zone covers 2 pixels on either side of the
            // title's right edge. For an edge at pixel 100 these are pixels 98 to 101. The last
            // two pixels inside a title therefore count as edge.
            if (x >= c->left && x < right - 512) {
                hit.code = c->IsGroup() ? 1 : 0;
                hit.object = c;
                return hit;
            }
            if (x >= right - 512 && x < right + 512) {
                hit.code = c->IsGroup() ? 3 : 2;
                hit.object = c;
                return hit;
            }
        }
        return hit;
    }
    const int32_t colLine = GetColLineWidth();
    // Occupy headers are tested before the rows, because they are painted over the rows and a
    // point on them would otherwise give the content cell beneath.
    for (CDispGroup* g : occupyGroups_) {
        CDispOccupyColumnGroupHeader& header = *g->occupyHeader;
        for (CDispColumn* c : header.occupiedColumns) {
            if (!c->inView || !(c->left < x && x < c->left + c->width + colLine)) continue;
            for (const auto& entry : header.drawList)
                if (y >= entry.top && y < entry.top + entry.height) {
                    hit.code = 7;
                    hit.object = &header;
                    hit.row = header.blocks[static_cast<size_t>(entry.block)].firstRow + 1;
                    return hit;
                }
        }
    }
    const int32_t i = VisibleRowAt(y);
    if (i < 0) return hit;
    const VXDispRow& r = visibleRows_[static_cast<size_t>(i)];
    const int32_t kind = GetRowKind(r.row);
    if (kind == kRowEntryDetail) {
        const int32_t column = ColumnInViewAt(x);
        if (column < 0) return hit;
        hit.code = 4;
        hit.object = columnsInView_[static_cast<size_t>(column)]->contentCell.get();
        hit.row = r.row + 1;
        return hit;
    }
    const int32_t group = GetRowGroup(r.row);
    if (group < 0 || group >= static_cast<int32_t>(groups_.size()) || !groups_[static_cast<size_t>(group)])
        return hit;
    CDispGroup& g = *groups_[static_cast<size_t>(group)];
    hit.code = kind == kRowEntryGroupHeader ? 5 : 6;
    hit.object = kind == kRowEntryGroupHeader ? static_cast<CDispObject*>(g.header.get())
                                              : static_cast<CDispObject*>(g.footer.get());
    hit.row = r.row + 1;
    return hit;
}

// ---- Selection ----------------------------------------------------------------------------------

std::u16string CDispDetailGrid::GetCellText(int32_t column) {
    if (column < 0 || column >= static_cast<int32_t>(columns_.size())) return std::u16string();
    CDispColumnContentCell& cell = *columns_[static_cast<size_t>(column)]->contentCell;
    // Only a cell whose first control is a text box has a text; other cells give an empty string.
    if (cell.children.empty() || !cell.children.front()->IsTextBox()) return std::u16string();
    if (selectedRow_ >= 0) grid_->MoveToRow(selectedRow_);
    // The text is evaluated outside a paint, so this grid's row list and the selected entry have
    // to be made current here, as row-counting variables would otherwise read another state.
    CvxScreenViewScope scope(GetReport(), rowStatus_.get());
    grid_->GetRowLayout().SetCurrentRowEntry(selectedRow_);
    return static_cast<CDispTextBox&>(*cell.children.front()).GetDisplayText();
}

bool CDispDetailGrid::IsColumnFullyInView(int32_t column) const {
    if (column < 0 || column >= static_cast<int32_t>(columns_.size())) return false;
    auto it = std::find(columnsInView_.begin(), columnsInView_.end(),
                        columns_[static_cast<size_t>(column)]);
    if (it == columnsInView_.end()) return false;
    // Only the last column in view can be cut off at the right; one with a successor in view is
    // complete.
    if (it + 1 != columnsInView_.end()) return true;
    return (*it)->left + (*it)->width <= GetInnerRect().right;
}

RECT CDispDetailGrid::GetSelectedRect() const {
    const int32_t i = FindVisibleRow(selectedRow_);
    if (i < 0 || columnsInView_.empty()) return RECT{};
    const VXDispRow& r = visibleRows_[static_cast<size_t>(i)];
    // With row selection, and for a group row in either mode, the rectangle spans the columns in
    // view. It is empty when the row or column is not in view, and callers take that as nothing to
    // repaint.
    if (GetSettings().RowSelection || GetRowKind(selectedRow_) != kRowEntryDetail) {
        const CDispColumn& last = *columnsInView_.back();
        return RECT{columnsInView_.front()->left, r.top, last.left + last.width, r.top + r.height};
    }
    if (selectedColumn_ < 0 || selectedColumn_ >= static_cast<int32_t>(columns_.size())) return RECT{};
    const CDispColumn& c = *columns_[static_cast<size_t>(selectedColumn_)];
    if (!c.inView) return RECT{};
    return RECT{c.left, r.top, c.left + c.width, r.top + r.height};
}

void CDispDetailGrid::InvalidateSelection() {
    if (selectedRow_ < 0) return;
    if (selectedColumn_ >= 0 && selectedColumn_ < static_cast<int32_t>(columns_.size())) {
        // The cached texts are dropped even if the row is out of view, so that they are fresh when
        // it is scrolled back. The data is moved to the row first.
        grid_->MoveToRow(selectedRow_);
        columns_[static_cast<size_t>(selectedColumn_)]->contentCell->ForgetRowTexts();
    }
    const RECT r = GetSelectedRect();
    if (!IsRectEmpty(r) && context_) context_->InvalidateRect(r);
}

void CDispDetailGrid::InvalidateSelectedRow() {
    if (selectedRow_ < 0) return;
    grid_->MoveToRow(selectedRow_);
    for (CDispColumn* c : columns_) c->contentCell->ForgetRowTexts();
    const int32_t i = FindVisibleRow(selectedRow_);
    if (i < 0 || columnsInView_.empty() || !context_) return;
    const VXDispRow& r = visibleRows_[static_cast<size_t>(i)];
    const CDispColumn& last = *columnsInView_.back();
    context_->InvalidateRect(
        RECT{columnsInView_.front()->left, r.top, last.left + last.width, r.top + r.height});
}

void CDispDetailGrid::SelectCell(int32_t row, int32_t column, bool scroll) {
    // A new selection ends a search hit. The whole inner area is repainted because the hit had
    // also suppressed the highlight of the selected row.
    if (foundRow_ >= 0) {
        foundRow_ = foundColumn_ = -1;
        if (context_) context_->InvalidateRect(GetInnerRect());
    }
    const int32_t count = GetRowEntryCount();
    if (count == 0 || columns_.empty()) return;
    column = std::clamp(column, 0, static_cast<int32_t>(columns_.size()) - 1);
    const int32_t first = pageHelper_->GetPageFirstRow();
    const int32_t end = std::min(pageHelper_->GetPageEndRow(), count);
    if (first >= end) return;
    // Brings the row to one that is shown on the current page. With a page of entries 20 to 39,
    // row 5 becomes the first shown row from 20 on, and row 50 the last shown row up to 39. If the
    // page shows no row, nothing is selected.
    if (row >= end) {
        row = PrevShownRow(end - 1);
    } else {
        row = NextShownRow(std::max(row, first));
        if (row >= end) row = PrevShownRow(end - 1);
    }
    if (row < first || row >= end) return;
    ShowRow(row);
    const bool groupRow = GetRowKind(row) != kRowEntryDetail;
    // Selecting the same cell again still brings its row into view through ShowRow, but causes no
    // repaint and no event.
    if (row == selectedRow_ && column == selectedColumn_ && (groupRow || IsColumnFullyInView(column)))
        return;
    if (scroll && !groupRow && !IsColumnFullyInView(column)) ScrollColumnIntoView(column);
    // Read after ShowRow, since scrolling can itself change the selection when
    // SelectionFollowScroll is on.
    const int32_t oldRow = selectedRow_, oldColumn = selectedColumn_;
    const VXDisplaySettings& s = GetSettings();
    // A white background with black text looks like no selection, so the repaint is saved.
    const bool coloured = s.SelectionBackColor != 0xFFFFFF || s.SelectionForeColor != 0;
    if (coloured && context_) {
        // The old rectangle must be asked for before the fields change, because GetSelectedRect
        // reads them.
        const RECT old = GetSelectedRect();
        if (!IsRectEmpty(old)) context_->InvalidateRect(old);
    }
    selectedRow_ = row;
    selectedColumn_ = column;
    if (coloured && context_) {
        const RECT now = GetSelectedRect();
        if (!IsRectEmpty(now)) context_->InvalidateRect(now);
    }
    grid_->MoveToRow(row);
    if (IsOwnReport()) GetHost().FireSelectionCellChange(oldRow, oldColumn);
}

void CDispDetailGrid::SelectAtPoint(int32_t px, int32_t py) {
    const int32_t i = VisibleRowAt(py * 256);
    if (i < 0) {
        // Below the rows the old selection is kept and, if need be, scrolled into view again.
        SelectCell(selectedRow_, selectedColumn_, true);
        return;
    }
    const int32_t inView = ColumnInViewAt(px * 256);
    const int32_t column = inView < 0 ? selectedColumn_
                                      : ColumnIndex(columnsInView_[static_cast<size_t>(inView)]);
    SelectCell(visibleRows_[static_cast<size_t>(i)].row, column, true);
}

void CDispDetailGrid::ShowRow(int32_t row) {
    // Changing the page lays out other rows, so it has to come before visibleRows_ is read.
    if (GetSettings().RowsPerPage != 0 && IsOwnReport()) MoveToPageOfRow(row);
    const size_t n = visibleRows_.size();
    if (n >= 2) {
        const VXDispRow& firstRow = visibleRows_.front();
        const VXDispRow& lastRow = visibleRows_.back();
        const RECT inner = GetInnerRect();
        // A first row that is partly covered by the titles needs one row up, a last row that is
        // cut off one row down. Rows outside the view move by their distance. With 10 to 19
        // visible, row 25 scrolls by 25 - 19 + 1 = 7, so that row 17 becomes the first.
        if (row == firstRow.row && firstRow.top < inner.top + GetTitleHeight()) {
            VScrollRows(-1);
        } else if (row == lastRow.row) {
            if (lastRow.top + lastRow.height > inner.bottom) VScrollRows(1);
        } else if (row < firstRow.row) {
            VScrollRows(row - firstRow.row);
        } else if (row > lastRow.row) {
            VScrollRows(row - lastRow.row + 1);
        }
    } else if (n == 1) {
        VScrollRows(row - visibleRows_.front().row);
    }
}

// Returns whether the key was used; on false the caller is free to treat it otherwise. Bit 4 of
// `flags` is the Ctrl key. Keys that move between cells work only on a detail row and without row
// selection.
bool CDispDetailGrid::HandleKey(int32_t key, int32_t flags) {
    if (pageHelper_->GetPageRowCount() <= 0 || columns_.empty()) return false;
    const VXDisplaySettings& s = GetSettings();
    const bool ctrl = (flags & 4) != 0;
    const int32_t row = selectedRow_ < 0 ? 0 : selectedRow_;
    const bool cellKeys = !ctrl && !s.RowSelection && GetRowKind(row) == kRowEntryDetail;
    const int32_t last = static_cast<int32_t>(columns_.size()) - 1;
    switch (key) {
    case kKeyHome:
        if (!cellKeys) return false;
        SelectCell(row, 0, true);
        return true;
    case kKeyEnd:
        if (!cellKeys) return false;
        SelectCell(row, last, true);
        return true;
    case kKeyLeft:
        if (!cellKeys) return false;
        // Left and Right wrap round within the row: Left in the first column goes to the last, and
        // Right in the last goes to the first.
        SelectCell(row, selectedColumn_ <= 0 ? last : selectedColumn_ - 1, true);
        return true;
    case kKeyRight:
        if (!cellKeys) return false;
        SelectCell(row, selectedColumn_ >= last ? 0 : selectedColumn_ + 1, true);
        return true;
    case kKeyUp: {
        if (ctrl || selectedRow_ <= 0) return false;
        const int32_t prev = PrevShownRow(selectedRow_ - 1);
        if (prev < 0) return true;
        SelectCell(prev, selectedColumn_, true);
        return true;
    }
    case kKeyDown: {
        if (ctrl) return false;
        const int32_t end = pageHelper_->GetPageEndRow();
        // Hidden rows are skipped when looking for a next row. At the end of the page the key is
        // passed back if there is a vertical bar, and swallowed if there is none.
        const bool lastOfPage = NextShownRow(selectedRow_ + 1) >= end;
        if (lastOfPage && vShown_) return false;
        if (lastOfPage) return true;
        SelectCell(NextShownRow(selectedRow_ + 1), selectedColumn_, true);
        return true;
    }
    case kKeyF:
        if (!ctrl || !s.Searchable) return false;
        GetHost().OpenSearch(std::u16string());
        return true;
    case kKeyF3:
        if (!s.Searchable) return false;
        GetHost().SearchAgain(true);
        return true;
    default:
        return false;
    }
}

// ---- Scroll bars --------------------------------------------------------------------------------

int32_t CDispDetailGrid::LastScreenRows() const {
    auto* self = const_cast<CDispDetailGrid*>(this);
    const int32_t first = pageHelper_->GetPageFirstRow();
    const int32_t end = std::min(pageHelper_->GetPageEndRow(), GetRowEntryCount());
    // One row line is added because the line under the last row may fall outside the data area.
    const int64_t room = int64_t{GetDataHeight()} + GetRowLineWidth();
    int64_t sum = 0;
    int32_t rows = 0;
    for (int32_t r = end - 1; r >= first; --r) {
        sum += self->GetRowHeight(r);
        if (sum > room) break;
        ++rows;
    }
    for (CDispGroup* g : occupyGroups_)
        if (!g->occupyHeader->sameAsColumn) return 1;
    return std::max(rows, 1);
}

void CDispDetailGrid::UpdateScrollBars() {
    if (!hBar_ || !vBar_ || !pageHelper_) return;
    const VXDisplaySettings& s = GetSettings();
    IvxDisplayHost& host = GetHost();
    const int32_t cx = host.GetSystemMetric(kDispCxVScroll), cy = host.GetSystemMetric(kDispCyHScroll);
    // The two bars depend on each other: each takes room that can make the other necessary. With
    // an inner width of 100000, columns of 98000 and a bar of 17 pixels (4352 units), the columns
    // fit until the vertical bar appears and leaves 95648; then the horizontal bar is needed as
    // well. Hence `h` is computed a second time when `v` turns on.
    bool h = s.AlwaysShowHScrollBar;
    // While batches are still to come and there is no paging, the bar is shown in any case,
    // because more rows will follow.
    bool v = s.AlwaysShowVScrollBar || (!s.BatchFinished && s.RowsPerPage == 0);
    const int32_t sum = SumColumnWidths();
    // GetInnerRect reads hShown_ and vShown_, so the state to be tried is written to them before
    // the width is taken. Both get their final values further down.
    auto innerWidth = [&](bool withV) {
        hShown_ = h;
        vShown_ = withV;
        const RECT r = GetInnerRect();
        return r.right - r.left;
    };
    if (!s.AlwaysShowHScrollBar) h = sum > innerWidth(v);
    if (!v) {
        hShown_ = h;
        vShown_ = false;
        if (!occupyGroups_.empty()) {
            v = GetRowEntryCount() >= 2;
        } else {
            const int64_t room = int64_t{GetDataHeight()} + GetRowLineWidth();
            const int32_t first = pageHelper_->GetPageFirstRow();
            const int32_t end = std::min(pageHelper_->GetPageEndRow(), GetRowEntryCount());
            CvxScreenViewScope scope(GetReport(), rowStatus_.get());
            int64_t heights = 0;
            // Stops at the first row that goes beyond the room, so a long report is not measured
            // to its end.
            for (int32_t r = first; r < end && !v; ++r) {
                heights += GetRowHeight(r);
                v = heights > room;
            }
        }
        if (v && !s.AlwaysShowHScrollBar) h = sum > innerWidth(true);
    }
    hShown_ = h;
    vShown_ = v;
    const bool own = IsOwnReport();
    const int32_t leftGap = own ? s.LeftGap : 0, rightGap = own ? s.RightGap : 0,
                  bottomGap = own ? s.BottomGap : 0;
    const RECT view = context_ ? DispToPixels(context_->GetRect()) : RECT{};
    const RECT grid = DispToPixels(rect_);
    // The horizontal bar sits at the foot of the view and not of the grid, with footers between
    // the two; the vertical bar runs along the grid only. The coordinates are pixels, unlike in
    // the rest of the layout.
    hBar_->Place(view.left - leftGap, view.bottom + bottomGap - cy,
                 leftGap + rightGap + (grid.right - grid.left) - (v ? cx : 0), cy);
    vBar_->Place(view.right + rightGap - cx, grid.top, cx, (grid.bottom - grid.top) - (h ? cy : 0));
    hBar_->Show(h);
    vBar_->Show(v);
    const int32_t count = static_cast<int32_t>(columns_.size());
    if (!h) {
        hBar_->SetRange(0, 0, 0);
        hBar_->SetPos(0);
    } else {
        const RECT inner = GetInnerRect();
        const int32_t fixedWidth = FixedColumnsWidth();
        const int32_t room = inner.right - inner.left - cx * 256 - fixedWidth;
        // The position is read before the range is set and written back after it. It counts
        // scrolled columns, not pixels.
        const int32_t pos = hBar_->GetPos();
        int32_t page = 0, used = 0;
        for (int32_t i = fixedCount_ + pos; i < count; ++i) {
            used += columns_[static_cast<size_t>(i)]->width;
            if (used > room) break;
            ++page;
        }
        // The page is the number of whole columns that fit beside the fixed ones. With 10 columns,
        // 2 of them fixed, and a page of 3, the maximum is 7 and the largest position 7 - 3 + 1 =
        // 5, at which the last three columns are shown.
        hBar_->SetRange(0, std::max(count - fixedCount_ - 1, 0), std::max(page, 1));
        hBar_->SetPos(pos);
    }
    if (!v) {
        vBar_->SetRange(0, 0, 0);
        vBar_->SetPos(0);
    } else {
        const int32_t dataHeight = GetDataHeight();
        // The page is estimated from the template height of a row, with 8 as a stand-by when that
        // height is 0.
        const int32_t n = content_->height > 0 ? std::max(1, dataHeight / content_->height) : 8;
        const int32_t rows = pageHelper_->GetPageRowCount();
        int32_t maximum;
        if (!occupyGroups_.empty()) {
            maximum = rows - 2;
        } else {
            CvxScreenViewScope scope(GetReport(), rowStatus_.get());
            // Chosen so that the largest position shows the last screen exactly. With 100 rows, 20
            // on the last screen and n = 18, the maximum is 79 + 18 = 97 and the largest position
            // 97 - 18 + 1 = 80. If all rows fit, -1 leads to a largest position of 0.
            maximum = rows - (LastScreenRows() + 1);
            if (maximum < 0) maximum = -1;
        }
        if (s.BatchFinished || s.RowsPerPage != 0)
            maximum += n;
        else
            maximum += 5 * n;
        const int32_t pos = vBar_->GetPos();
        vBar_->SetRange(0, std::max(maximum, 0), n);
        vBar_->SetPos(pos);
    }
}

int32_t CDispDetailGrid::FixedColumnsWidth() const {
    int32_t width = 0;
    for (int32_t i = 0; i < fixedCount_; ++i) width += columns_[static_cast<size_t>(i)]->width;
    return width;
}

namespace {

// A hidden bar reads position 0 and ignores new positions; its largest position is its range's
// maximum less the page plus 1.
int32_t BarPos(bool shown, const IvxDispScrollBar* bar) {
    return shown && bar ? bar->GetPos() : 0;
}
void SetBarPos(bool shown, IvxDispScrollBar* bar, int32_t pos) {
    if (shown && bar) bar->SetPos(pos);
}
int32_t BarMaxPos(bool shown, const IvxDispScrollBar* bar) {
    return shown && bar ? std::max(bar->GetMaximum() - bar->GetPage() + 1, 0) : 0;
}

}  // namespace

int32_t CDispDetailGrid::GetHorzPos() const {
    return BarPos(hShown_, hBar_.get());
}

void CDispDetailGrid::SetHorzPos(int32_t pos) {
    SetBarPos(hShown_, hBar_.get(), pos);
}

int32_t CDispDetailGrid::GetMaxHorzPos() const {
    return BarMaxPos(hShown_, hBar_.get());
}

int32_t CDispDetailGrid::GetPageRightColumns() const {
    const int32_t count = static_cast<int32_t>(columns_.size());
    const int32_t start = fixedCount_ + GetHorzPos();
    if (start >= count - 1) return 1;
    const RECT inner = GetInnerRect();
    const int32_t fixedWidth = FixedColumnsWidth();
    const int32_t room = inner.right - inner.left - fixedWidth;
    int32_t used = 0, n = 0;
    for (int32_t i = start; i < count; ++i) {
        used += columns_[static_cast<size_t>(i)]->width;
        if (used > room) break;
        ++n;
    }
    // At least 1, so that a column wider than the room can still be scrolled past.
    return std::max(n, 1);
}

int32_t CDispDetailGrid::GetPageLeftColumns() const {
    const RECT inner = GetInnerRect();
    const int32_t fixedWidth = FixedColumnsWidth();
    const int32_t room = inner.right - inner.left - fixedWidth;
    int32_t used = 0, n = 0;
    // Walks left from the column before the first scrolled one, down to the first column that is
    // not fixed, and counts how many fit on one screen.
    for (int32_t i = fixedCount_ + GetHorzPos() - 1; i >= fixedCount_; --i) {
        used += columns_[static_cast<size_t>(i)]->width;
        if (used > room) break;
        ++n;
    }
    return std::max(n, 1);
}

// The argument is not used: the new position is already in the bar, so SetHorzPos must come before
// this call. The whole report is laid out again because centred sections follow the position of
// the first column in view.
void CDispDetailGrid::HScrollBy(int32_t) {
    LayoutColumns();
    if (CDispReport* root = GetDisplayReport()) root->Relayout();
    if (context_) context_->InvalidateAll();
}

void CDispDetailGrid::HScrollByColumns(int32_t delta) {
    const int32_t pos = GetHorzPos();
    const int32_t next = std::clamp(pos + delta, 0, GetMaxHorzPos());
    if (next == pos) return;
    SetHorzPos(next);
    HScrollBy(next - pos);
}

void CDispDetailGrid::ScrollColumnIntoView(int32_t column) {
    const int32_t count = static_cast<int32_t>(columns_.size());
    // Fixed columns do not scroll, so there is nothing to do for them.
    if (column < fixedCount_ || column >= count) return;
    const int32_t pos = GetHorzPos();
    int32_t next = pos;
    if (column < fixedCount_ + pos) {
        next = column - fixedCount_;
    } else if (!IsColumnFullyInView(column)) {
        const RECT inner = GetInnerRect();
        const int32_t fixedWidth = FixedColumnsWidth();
        const int32_t room = inner.right - inner.left - fixedWidth;
        const int32_t colLine = GetColLineWidth();
        // Walks back from the wanted column as long as the columns fit, to scroll no further than
        // needed. With a room of 1000 and columns of 400 plus a line of 10, column 7 takes 410,
        // column 6 makes 820 and column 5 would make 1230, so column 6 becomes the first. The
        // wanted column is taken even if it alone is too wide.
        int32_t used = 0, firstIndex = column;
        for (int32_t i = column; i >= fixedCount_; --i) {
            used += columns_[static_cast<size_t>(i)]->width + colLine;
            if (used > room && i != column) break;
            firstIndex = i;
        }
        next = firstIndex - fixedCount_;
    }
    next = std::clamp(next, 0, GetMaxHorzPos());
    if (next == pos) return;
    SetHorzPos(next);
    HScrollBy(next - pos);
}

void CDispDetailGrid::RefreshColumnVisibility() {
    // The position counts columns, so it is reset before the set of shown columns changes. The
    // bars come last, since their ranges are taken from the new layout.
    SetHorzPos(0);
    CollectShowOrder();
    LayoutColumns();
    if (CDispReport* root = GetDisplayReport()) root->Relayout();
    if (context_) context_->InvalidateAll();
    if (IsOwnReport()) GetHost().FireColumnLayoutChange();
    UpdateScrollBars();
}

int32_t CDispDetailGrid::GetVertPos() const {
    return BarPos(vShown_, vBar_.get());
}

void CDispDetailGrid::SetVertPos(int32_t pos) {
    SetBarPos(vShown_, vBar_.get(), pos);
}

int32_t CDispDetailGrid::GetMaxVertPos() const {
    return BarMaxPos(vShown_, vBar_.get());
}

int32_t CDispDetailGrid::GetVertTrackPos() const {
    return vBar_ ? vBar_->GetTrackPos() : 0;
}

void CDispDetailGrid::InvalidateRows() {
    if (!context_) return;
    const RECT inner = GetInnerRect();
    const int32_t lastEntry = std::min(pageHelper_->GetPageEndRow(), GetRowEntryCount()) - 1;
    const bool lastShown = lastEntry >= 0 && FindVisibleRow(lastEntry) >= 0;
    // The bottom border moves with the last row, so its strip is repainted only when that row is
    // in view.
    context_->InvalidateRect(RECT{inner.left - BorderLeft(), inner.top + GetTitleHeight(),
                                  inner.right + BorderRight(),
                                  inner.bottom + (lastShown ? BorderBottom() : 0)});
}

// Expects the new position to be in the bar already; `delta` mostly tells the direction.
void CDispDetailGrid::VScrollBy(int32_t delta) {
    const int32_t pageFirst = pageHelper_->GetPageFirstRow();
    const int32_t pageEnd = std::min(pageHelper_->GetPageEndRow(), GetRowEntryCount());
    int32_t first = GetVertPos() + pageFirst;
    {
        CvxScreenViewScope scope(GetReport(), rowStatus_.get());
        // A hidden row cannot be the first in view. The next shown row in the scroll direction is
        // taken or, if the page ends there, the nearest one the other way, and the bar is
        // corrected to match.
        if (first < pageEnd && GetRowHeight(first) <= 0) {
            int32_t moved = delta > 0 ? NextShownRow(first) : PrevShownRow(first);
            if (moved < pageFirst || moved >= pageEnd) moved = delta > 0 ? PrevShownRow(first) : NextShownRow(first);
            if (moved >= pageFirst && moved < pageEnd) {
                delta += moved - first;
                first = moved;
                SetVertPos(first - pageFirst);
            }
        }
    }
    LayoutRows(first);
    InvalidateRows();
    const VXDisplaySettings& s = GetSettings();
    if (s.SelectionFollowScroll && !visibleRows_.empty() && visibleRows_.front().height > 0) {
        int32_t target = visibleRows_.front().row;
        // When scrolling down, the selection goes to the last row that is completely visible, and
        // when scrolling up to the first row in view. `scroll` is false so that the columns stay
        // where they are.
        if (delta > 0) {
            const VXDispRow& last = visibleRows_.back();
            target = last.row;
            if (last.top + last.height > GetInnerRect().bottom && visibleRows_.size() > 1)
                target = visibleRows_[visibleRows_.size() - 2].row;
        }
        SelectCell(target, selectedColumn_, false);
    }
    if (!s.BatchFinished && s.RowsPerPage == 0 && IsOwnReport()) {
        const VXDispRow& last = visibleRows_.back();
        if (last.top + last.height < GetInnerRect().bottom) GetHost().FetchNextBatch();
    }
}

// Clamps the target and passes on the distance really moved. With a hidden bar both the position
// and its largest value are 0, so nothing happens.
void CDispDetailGrid::VScrollRows(int32_t delta) {
    const int32_t pos = GetVertPos();
    const int32_t next = std::clamp(pos + delta, 0, GetMaxVertPos());
    if (next == pos) return;
    SetVertPos(next);
    VScrollBy(next - pos);
}

int32_t CDispDetailGrid::GetLineDownRows() {
    if (!vShown_) return 0;
    const int32_t pageEnd = std::min(pageHelper_->GetPageEndRow(), GetRowEntryCount());
    const int32_t first = GetVertPos() + pageHelper_->GetPageFirstRow();
    if (first >= pageEnd - 1) return 0;
    CvxScreenViewScope scope(GetReport(), rowStatus_.get());
    // Hidden rows are counted in the distance: from row 4 with rows 5 and 6 hidden, the result is
    // 3. It is 0 when no shown row follows on the page.
    const int32_t next = NextShownRow(first + 1);
    return next >= pageEnd ? 0 : next - first;
}

int32_t CDispDetailGrid::GetLineUpRows() {
    const int32_t pageFirst = pageHelper_->GetPageFirstRow();
    const int32_t first = GetVertPos() + pageFirst;
    if (first <= pageFirst) return 0;
    CvxScreenViewScope scope(GetReport(), rowStatus_.get());
    const int32_t prev = PrevShownRow(first - 1);
    // If no shown row comes before, the distance leads to the start of the page.
    return prev < pageFirst ? first - pageFirst : first - prev;
}

int32_t CDispDetailGrid::GetPageDownRows() const {
    if (visibleRows_.size() < 2) return 1;
    // The last visible row may be cut off, so it becomes the first row of the next screen: with 10
    // to 19 visible, 18 + 1 - 10 = 9 rows are scrolled and row 19 stands at the top.
    return visibleRows_[visibleRows_.size() - 2].row + 1 - visibleRows_.front().row;
}

int32_t CDispDetailGrid::GetPageUpRows() {
    const int32_t pageFirst = pageHelper_->GetPageFirstRow();
    const int32_t first = visibleRows_.empty() ? pageFirst : visibleRows_.front().row;
    const int64_t room = GetDataHeight();
    CvxScreenViewScope scope(GetReport(), rowStatus_.get());
    int64_t used = 0;
    int32_t n = 0;
    // Adds up the real heights of the rows above the first visible one, because rows can differ in
    // height. The result is at least 1, so a row higher than the screen does not block the way.
    for (int32_t r = first - 1; r >= pageFirst; --r) {
        used += GetRowHeight(r);
        if (used > room) break;
        ++n;
    }
    return std::max(n, 1);
}

// The request numbers follow the Windows scroll bar codes: 0 and 1 one line back or on, 2 and 3
// one page, 5 dragging the thumb, 6 and 7 the two ends. Others, such as 4, are ignored. Targets
// may lie outside the range here, since VScrollRows and HScrollByColumns clamp them.
void CDispDetailGrid::ScrollRequest(bool vertical, int32_t request) {
    if (vertical) {
        const int32_t pos = GetVertPos();
        int32_t next = pos;
        switch (request) {
        case 0: next = pos - GetLineUpRows(); break;
        case 1: next = pos + GetLineDownRows(); break;
        case 2: next = pos - GetPageUpRows(); break;
        case 3: next = pos + GetPageDownRows(); break;
        case 5: next = GetVertTrackPos(); break;
        case 6: next = 0; break;
        case 7: next = GetMaxVertPos(); break;
        default: return;
        }
        VScrollRows(next - pos);
        return;
    }
    const int32_t pos = GetHorzPos();
    int32_t next = pos;
    switch (request) {
    case 0: next = pos - 1; break;
    case 1: next = pos + 1; break;
    case 2: next = pos - GetPageLeftColumns(); break;
    case 3: next = pos + GetPageRightColumns(); break;
    case 5: next = hBar_ ? hBar_->GetTrackPos() : pos; break;
    case 6: next = 0; break;
    case 7: next = GetMaxHorzPos(); break;
    default: return;
    }
    HScrollByColumns(next - pos);
}

// Moves the view, not the selection. Ctrl turns the page keys to the horizontal direction and Home
// and End to the vertical one; with the arrow keys it scrolls by a page instead of a line.
bool CDispDetailGrid::ScrollKey(int32_t key, bool ctrl) {
    switch (key) {
    case kKeyPageUp: ScrollRequest(ctrl ? false : true, 2); return true;
    case kKeyPageDown: ScrollRequest(ctrl ? false : true, 3); return true;
    case kKeyHome: ScrollRequest(ctrl, 6); return true;
    case kKeyEnd: ScrollRequest(ctrl, 7); return true;
    case kKeyLeft: ScrollRequest(false, ctrl ? 2 : 0); return true;
    case kKeyRight: ScrollRequest(false, ctrl ? 3 : 1); return true;
    case kKeyUp: ScrollRequest(true, ctrl ? 2 : 0); return true;
    case kKeyDown: ScrollRequest(true, ctrl ? 3 : 1); return true;
    default: return false;
    }
}

void CDispDetailGrid::MouseWheel(int32_t delta) {
    // With -1 a wheel step scrolls a whole page, with another value one shown row. Only the sign
    // of `delta` counts, not its size; a positive one scrolls up.
    const bool page = wheelScrollLines == -1;
    ScrollRequest(true, delta > 0 ? (page ? 2 : 0) : (page ? 3 : 1));
}

}  // namespace vexil
